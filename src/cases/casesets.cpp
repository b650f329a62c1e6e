// Casesets: the object, its text case files and their layout, the kinds of
// data source, and the ten exported caseset functions.
#include <cstring>
#include <memory>
#include <utility>

#include "jovira.h"
#include "cases/caselists.h"
#include "cases/casesapi.h"
#include "cases/caseset.h"
#include "cases/dbmgr.h"
#include "cases/setting.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/liveset.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "core/typed.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "model/bnet.h"
#include "model/bnodes.h"
#include "model/ownedhooks.h"
#include "tables/pottable.h"
#include "textio/filenames.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

namespace {

// Made on first use and never destroyed, like the other kinds' sets.
LiveSet_hv& LiveCasesets() {
    static LiveSet_hv* set = new LiveSet_hv;
    return *set;
}

// The handle registry passes an untyped pointer, so this casts it back. It reads the mutex field,
// so the object must still exist when it is called.
Mutex_hv* CasesetMutex(const void* object) { return static_cast<const Caseset*>(object)->mutex; }

// The ID field of a line while counting positions: an optional sign and
// digits (what follows them is ignored); no digits gives 0, a number past
// the 64-bit range -1 (no ID).
int64_t CountedID(const char* t) {
    // Digits are gathered as an unsigned magnitude and the sign is applied at the end, which
    // leaves room for the one negative value whose magnitude has no signed counterpart.
    bool neg = false;
    // The sign is stepped over in both cases, but only '-' sets neg.
    if (*t == '+' || *t == '-') neg = *t++ == '-';
    uint64_t v = 0;
    // The largest magnitude allowed is one greater for negative numbers: 9223372036854775808
    // against 9223372036854775807.
    const uint64_t limit = neg ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
    for (; *t >= '0' && *t <= '9'; ++t) {
        const unsigned d = (unsigned)(*t - '0');
        // The test comes before the multiplication, so v cannot wrap. For a positive number with v
        // = 922337203685477580, a next digit of 7 gives (limit - 7) / 10 = 922337203685477580 and
        // is accepted. A digit of 8 gives 922337203685477579, which v exceeds, so the result is
        // -1.
        if (v > (limit - d) / 10) return -1;
        v = v * 10 + d;
    }
    if (!neg) return (int64_t)v;
    // A magnitude of 2^63 does not fit in int64_t and cannot be negated there, so INT64_MIN is
    // returned directly.
    return v == (uint64_t)INT64_MAX + 1 ? INT64_MIN : -(int64_t)v;
}

}  // namespace

// The live set and the mutex getter are what the handle checks need for this kind. The live set is
// created here if nothing has used it yet.
void RegisterCasesetKind_hv() { RegisterHandleKind_hv(CASESET_TYPE, &LiveCasesets(), nullptr, CasesetMutex); }

void RegisterNetCasesetHooks_hv() {
    // The hook runs the full destructor, so a caseset deleted through it also leaves the live set
    // and gives up its mutex. Null is harmless, since delete ignores it.
    NetOwnedHooks.deleteCaseset = [](Caseset* cs) { delete cs; };
}

// ---- Layout of a text case file ---------------------------------------------------------------

void CaseFileInfo_hv::readColInfo(InChannel_hv& chan, Bnet_bn* net, AddCaseNewEN policy, char** unmatched) {
    // The heading is read into locals and the fields are set only afterwards, so an exception from
    // the reader leaves the earlier layout untouched. A column number of -1 means that the heading
    // has no such column.
    BndList_bn cols;
    int idCol = -1, freqCol = -1;
    ReadCaseFileHeading(chan, hasHeading, net, cols, &idCol, &freqCol, policy, unmatched, nullptr);
    columns = cols;
    numCols = cols.num();
    idnumCol = idCol;
    numcasesCol = freqCol;
}

// Expects the channel to stand just past the heading and idnumCol to be set already, so
// readColInfo has to run first. It records the start offset of each data line it meets and, where
// there is an ID column, the line's ID at the same index.
void CaseFileInfo_hv::readCasePosns(InChannel_hv& chan) {
    numCases = 0;
    casePosns.clear();
    posnsDefined = true;
    // Without an ID column, caseIDs and idsDefined are left as they were, so a reader has to
    // consult idsDefined before using the IDs.
    if (idnumCol >= 0) {
        caseIDs.clear();
        idsDefined = true;
    }
    strin_hv line, token;
    CaseFileControl control;
    control.blankSeparates = BlanksSeparateIn(chan.name);
    for (;;) {
        int64_t lineStart = 0;
        const char* p = NextDataLine(chan, line, &lineStart, nullptr);
        if (!p) break;
        casePosns.push_back(lineStart);
        ++numCases;
        // The interrupt flag is tested here as well as at the end of the loop, because a file
        // without an ID column skips the rest of the body. What was counted up to this point is
        // kept.
        if (rex_hv != 0) break;
        if (idnumCol < 0) continue;
        // Each line starts from its own copy of the settings, so a change made while splitting one
        // line cannot carry over to the next.
        CaseFileControl fresh = control;
        int64_t id = -1;
        // Fields can only be reached in order, so the ones before the ID are read and dropped.
        // With idnumCol = 2 the third token is converted. If the line ends earlier, p becomes
        // null, the loop stops and id stays -1.
        for (int c = 0; p && c <= idnumCol; ++c) {
            p = GetCaseFileToken(token, p, nullptr, fresh);
            if (c == idnumCol) id = CountedID(token.getCStr());
        }
        caseIDs.push_back(id);
        if (rex_hv != 0) break;
    }
}

// Describes a file as holding one case without reading it. The special columns are cleared and the
// positions are marked undefined, so the offsets and IDs of an earlier scan cannot be taken for
// this layout.
void CaseFileInfo_hv::setToSingleCase(int numColumns, const BndList_bn& cols) {
    numCols = numColumns;
    columns = cols;
    idnumCol = numcasesCol = -1;
    numCases = 1;
    posnsDefined = idsDefined = false;
    casePosns.clear();
    caseIDs.clear();
}

// Takes ownership of the stream; the layout stays empty until readAndFillInfo or
// Caseset::setToSingleCase creates it.
CaseTextFile::CaseTextFile(FileSpec_hv* stream) : file(stream) {}
CaseTextFile::~CaseTextFile() = default;

const char* CaseTextFile::getFileName() const { return file ? file->path : nullptr; }

CaseFileInfo_hv* CaseTextFile::readAndFillInfo(InChannel_hv& chan, Bnet_bn* net, char** unmatched) {
    if (!info) info.reset(new CaseFileInfo_hv);
    CaseFileInfo_hv& in = *info;
    // A known, non-zero case count without positions still calls for a scan; this is the state
    // that setToSingleCase leaves. A count of 0 needs none, as there are no rows to locate.
    const bool posnsMissing = !in.posnsDefined && in.numCases != 0;
    if (in.numCols == -1 || in.numCases == -1 || posnsMissing) {
        // The heading goes first because it sets the ID column that the scan uses and brings the
        // channel to the first row. If only the columns were unknown, the rows are not scanned.
        // The result stays owned by this object.
        in.readColInfo(chan, net, DONT_ADD_NEW, unmatched);
        if (in.numCases == -1 || posnsMissing) in.readCasePosns(chan);
    }
    return info.get();
}

// ---- The caseset ---------------------------------------------------------------------------------

Caseset::Caseset(char* nm) : tag(UNINIT_TAG_hv), name(nm) {
    // The tag changes from its uninitialized value only once the mutex exists, and the caseset
    // joins the live set last, so it cannot be found there half built. It takes ownership of the
    // name, which must come from new[] or be null.
    mutex = CreateMutex_fc();
    tag = CASESET_TAG_hv;
    LiveCasesets().add(this);
}

namespace {

// The weight of a source added to a caseset multiplies the count of each of
// its cases, and those counts end in float table entries: it must be a
// count a table entry can hold (CountFitsEntry).  The stream is
// deleted when the weight is refused, and nothing is added.  (The library's
// own steps that make a caseset with its source may pass a negative degree,
// to take learned cases back by counting.)
void RefuseUnfitWeight(double weight, FileSpec_hv* stream) {
    // Returns without touching the stream when the weight fits, so ownership stays with the
    // caller. Otherwise the stream is freed as the exception leaves, after its path has been used
    // for the message.
    if (CountFitsEntry(weight)) return;
    std::unique_ptr<FileSpec_hv> dropped(stream);
    ThrowRept(newerr_hv(-5942,
                        "can't add file '%s' to a >-Caseset with degree %g, because the degree must be a number of "
                        "cases from 0 to %g",
                        GetFileName_hv(stream && stream->path ? stream->path : ""), weight,
                        (double)LargestCount_bn));
}

}  // namespace

Caseset::Caseset(char* nm, FileSpec_hv* stream, double weight) : Caseset(nm) {
    // The three lists get one entry each, so a single index finds the stream, the text file and
    // the weight of the same source. A null entry marks the form that is absent. The weight is not
    // checked here.
    streams.emplace_back(stream);
    textFiles.emplace_back(nullptr);
    weights.push_back(weight);
}

Caseset::~Caseset() {
    // Leaving the live set comes first, so that handle checks stop finding the caseset before its
    // parts go away. The mutex is deleted last.
    LiveCasesets().remove(this);
    tag = DELETED_TAG_hv;
    cases.reset();
    textFiles.clear();
    streams.clear();
    delete[] name;
    DeleteMutex_fc(mutex);
}

namespace {

[[noreturn]] void RefuseSecondFile(int number, FileSpec_hv* stream) {
    // Both callers hand over the stream, so it is owned here and freed when the throw unwinds.
    std::unique_ptr<FileSpec_hv> dropped(stream);
    ThrowRept(newerr_hv(number, "with this version of >-Jovira, you can only add 1 file to a >-Caseset, so can't add file '%s'",
                        GetFileName_hv(stream && stream->path ? stream->path : "")));
}

}  // namespace

int Caseset::addCasesTextFile(FileSpec_hv* stream, double weight) {
    // Both refusals come before the lists are touched, so a rejected file leaves the caseset as it
    // was. The two functions also free the stream, which is why ownership is taken only after
    // them.
    if (numSources() > 0) RefuseSecondFile(-3368, stream);
    RefuseUnfitWeight(weight, stream);
    std::unique_ptr<FileSpec_hv> held(stream);
    textFiles.emplace_back(new CaseTextFile(held.release()));
    streams.emplace_back(nullptr);
    weights.push_back(weight);
    return 0;
}

int Caseset::addCasesFile(FileSpec_hv* stream, double weight) {
    if (numSources() > 0) RefuseSecondFile(-2670, stream);
    RefuseUnfitWeight(weight, stream);
    // The mirror of addCasesTextFile: here the plain stream is filled and the text file entry is
    // null, which keeps the lists equally long.
    streams.emplace_back(stream);
    textFiles.emplace_back(nullptr);
    weights.push_back(weight);
    return 0;
}

void Caseset::setCasesFile(int index, FileSpec_hv* stream) {
    // Ownership is taken before the index check, so a failed check does not leak the stream. Only
    // the plain stream of the source is replaced; its text file and weight remain.
    std::unique_ptr<FileSpec_hv> held(stream);
    if (!(index >= 0 && index < (int)textFiles.size())) FailAssert_hv("index < text_files.num()", __FILE__, __LINE__);
    streams[(size_t)index] = std::move(held);
}

void Caseset::setCasesTextFile(int index, FileSpec_hv* stream) {
    std::unique_ptr<FileSpec_hv> held(stream);
    if (!(index >= 0 && index < (int)textFiles.size())) FailAssert_hv("index < text_files.num()", __FILE__, __LINE__);
    // A null stream removes the text form of the source. A new CaseTextFile starts without layout
    // information, so what was known about the previous file's columns and positions is dropped
    // with it.
    textFiles[(size_t)index].reset(held ? new CaseTextFile(held.release()) : nullptr);
}

// Returns a borrowed pointer, taking the text file's stream if there is one and the plain stream
// otherwise. The weight is written only when a file is found, so a caller can preset a default, as
// derive does with 1.0.
FileSpec_hv* Caseset::getFileFavorText(int index, double* weight) const {
    if (index < 0 || index >= numSources()) return nullptr;
    const CaseTextFile* ct = textFiles[(size_t)index].get();
    FileSpec_hv* f = ct && ct->file ? ct->file.get() : streams[(size_t)index].get();
    if (f && weight) *weight = weights[(size_t)index];
    return f;
}

// Has the same contract as getFileFavorText but tries the plain stream first. The order matters
// only for a source holding both forms, which setToSingleCase can produce.
FileSpec_hv* Caseset::getFileFavorDB(int index, double* weight) const {
    if (index < 0 || index >= numSources()) return nullptr;
    const CaseTextFile* ct = textFiles[(size_t)index].get();
    FileSpec_hv* f = streams[(size_t)index] ? streams[(size_t)index].get() : ct ? ct->file.get() : nullptr;
    if (f && weight) *weight = weights[(size_t)index];
    return f;
}

const char* Caseset::getFileName(int index) const {
    FileSpec_hv* f = getFileFavorDB(index, nullptr);
    return f ? f->path : nullptr;
}

// This overload only looks: it returns null for a bad index, for a source without a text file, or
// when the layout has not been filled yet. The overload taking a channel reads the layout if
// needed.
CaseFileInfo_hv* Caseset::getFileInfo(int index) const {
    if (index < 0 || index >= (int)textFiles.size() || !textFiles[(size_t)index]) return nullptr;
    return textFiles[(size_t)index]->info.get();
}

CaseFileInfo_hv* Caseset::getFileInfo(int index, InChannel_hv& chan, Bnet_bn* netp, char** unmatched) {
    CaseTextFile* ct = index >= 0 && index < (int)textFiles.size() ? textFiles[(size_t)index].get() : nullptr;
    if (!ct) FailAssert_hv("ct", __FILE__, __LINE__);
    return ct->readAndFillInfo(chan, netp, unmatched);
}

namespace {

// An open descriptor decides the matter alone: different numbers mean different streams, and equal
// ones other than -1 mean the same. Without descriptors, a stream in memory matches only itself,
// and others match by path, so two streams without a path do not match.
bool SameStream(const FileSpec_hv& given, const FileSpec_hv& held) {
    if (given.fd != held.fd) return false;
    if (given.fd != -1) return true;
    if (given.inMemory)
        return &given == &held && given.contentsLen == held.contentsLen && given.buffer.num() == held.buffer.num();
    return given.path && held.path && EqlStr_hv(given.path, held.path);
}

}  // namespace

bool Caseset::isForFile(const FileSpec_hv& stream) const {
    // With no source or several, the answer is false, which also makes index 0 valid in the lines
    // below.
    if (numSources() != 1) return false;
    if (streams[0] && SameStream(stream, *streams[0])) return true;
    const CaseTextFile* ct = textFiles[0].get();
    return ct && ct->file && SameStream(stream, *ct->file);
}

void Caseset::setToSingleCase(int numColumns, const BndList_bn& cols) {
    ASSERT_hv(numSources() >= 1);
    if (!textFiles[0]) {
        ASSERT_hv(streams[0]);
        // The layout lives in a CaseTextFile, so a source that has only a plain stream gets one
        // over a copy of that stream. The original stays in streams[0], and each entry owns its
        // own object.
        textFiles[0].reset(new CaseTextFile(new FileSpec_hv(*streams[0])));
    }
    CaseTextFile& ct = *textFiles[0];
    if (!ct.info) ct.info.reset(new CaseFileInfo_hv);
    ct.info->setToSingleCase(numColumns, cols);
}

void Caseset::write(FileSpec_hv& dest) {
    // An empty caseset leaves the destination untouched and reports nothing.
    if (numSources() == 0) return;
    if (numSources() > 1)
        ThrowRept(newerr_hv(-2662, "this version of >-Jovira can not write >-caseset_cs-s consisting of more than one file"));
    FileSpec_hv* f = getFileFavorText(0, nullptr);
    if (f) dest.appendContents(*f);
}

// Fills the in-memory cases from the first source and remembers the nodes and net they are over.
// Earlier cases are dropped. The report from the reader is returned for the caller to deal with,
// and the weight and clean-up steps are carried out either way.
rept_hv* Caseset::derive(const BndList_bn& list, Bnet_bn* netp) {
    double weight = 1.0;
    FileSpec_hv* f = getFileFavorText(0, &weight);
    if (!f) ThrowRept(NoReq_rept_hv);
    nodes = list;
    net = netp;
    cases.reset(new Cases(nodes));
    rept_hv* r = cases->addCasesFromFile(*f, netp, false, nullptr);
    // The degree given with the source becomes a multiplier for the whole list rather than a
    // change to the individual cases.
    cases->freqMult = weight;
    cases->removeEmpties();
    return r;
}

// ---- Data sources ----------------------------------------------------------------------------------

int GetDataSourceOfFile(const FileSpec_hv& stream) {
    // The extension alone decides and the contents are not looked at. Case is ignored, so
    // "DATA.CSV" gives 1; a missing path or an unlisted extension gives 0. Callers treat 3 and 4
    // as databases.
    const char* ext = GetFileExtension_hv(stream.path ? stream.path : "");
    static const struct {
        const char* ext;
        int kind;
    } kinds[] = {{"cas", 1}, {"uvf", 1}, {"csv", 1}, {"tsv", 1},   {"tab", 1}, {"txt", 1},
                 {"kbc", 2}, {"mdb", 3}, {"accdb", 3}, {"xls", 4}, {"xlsx", 4}};
    for (const auto& k : kinds)
        if (strcasecmp_hv(ext, k.ext) == 0) return k.kind;
    return 0;
}

Caseset* NewCasesetFromFile(FileSpec_hv* stream, const BndList_bn& list, double weight) {
    std::unique_ptr<FileSpec_hv> held(stream);
    const int kind = GetDataSourceOfFile(*stream);
    // The call does not return, because ConnectToDatabase always throws; held then frees the
    // stream. Kinds 0, 1 and 2 go on to an ordinary caseset, whose constructor accepts a negative
    // weight.
    if (kind == 3 || kind == 4) NewCasesetFromDatabase(*stream, list, weight);
    return new Caseset(nullptr, held.release(), weight);
}

void RefuseDatabaseSource(const FileSpec_hv& stream) {
    const int kind = GetDataSourceOfFile(stream);
    if (kind != 3 && kind != 4) return;
    DBmgr_hv* mgr = nullptr;
    // Called only for its exception. The const_cast changes nothing, since ConnectToDatabase
    // leaves its stream argument unused.
    ConnectToDatabase(const_cast<FileSpec_hv&>(stream), mgr, nullptr, nullptr);
}

void NewCasesetFromDatabase(FileSpec_hv& stream, const BndList_bn&, double) {
    DBmgr_hv* mgr = nullptr;
    ConnectToDatabase(stream, mgr, nullptr, nullptr);
}

// ---- Exported functions --------------------------------------------------------------------------

namespace {

Mutex_hv* APICasesetMutex(const Caseset* cs) { return APIObjectMutex_hv(cs, CASESET_TYPE); }

// What the six functions that only check their arguments report after the
// checks pass, so that no host takes "nothing done" for success.
[[noreturn]] void NotAvailable() {
    ThrowRept(newerr_hv(-2195, "that is not yet available with this version of >-Jovira"));
}

// A net argument (checked from level 2).
void CheckNetArg(const Bnet_bn* net, int level) {
    // Below level 2 the net is not examined at all.
    if (level >= 2) APICheckNet_hv(net, level);
}

}  // namespace

JOVIRA_API caseset_cs* NewCaseset_cs(const char* name, environ_hv* env) {
    return APIFrame_hv<Caseset*>("NewCaseset_cs", APILOCK_SERIAL3, nullptr, true, nullptr, [&]() -> Caseset* {
        const int level = APICheckLevel_hv();
        env = APICheckEnv_hv(env, level);
        APIText_hv nm(name, -5182, "in argument 'name', ");
        const char* text = nm.get();
        // A null or empty name makes an unnamed caseset. This also ensures n is at least 1 below,
        // so text[n - 1] is a valid character.
        const bool named = text && text[0];
        if (named && level >= 3) APICheck_namestring(text, true);
        char* own = nullptr;
        if (named) {
            const int n = (int)std::strlen(text);
            // A trailing '*' asks for a unique name built on the part before it: for "run*", n is
            // 4 and the first 3 characters are passed on. Otherwise the text is copied, because
            // the caseset frees its name with delete[].
            own = text[n - 1] == '*' ? MakeUniqueName_hv(text, n - 1) : NewStrCopy_hv(text);
        }
        return new Caseset(own);
    });
}

JOVIRA_API void DeleteCaseset_cs(caseset_cs* cases) {
    // Deleting null does nothing, and the frame is not even entered. For the rest, the frame is
    // given no object mutex, since the destructor deletes the caseset's own.
    if (!cases) return;
    APIFrameVoid_hv("DeleteCaseset_cs", APILOCK_SERIAL3, nullptr, false, [&] {
        APICheckCaseset_hv(cases, APICheckLevel_hv());
        // Unchecked, the host vouches for the handle.
        delete cases;
    });
}

JOVIRA_API void AddFileToCaseset_cs(caseset_cs* cases, stream_hv* file, double degree, const char* options) {
    APIFrameVoid_hv("AddFileToCaseset_cs", APILOCK_OBJECT, APICasesetMutex(cases), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv opts(options, -5182, OptionsArgPrefix_hv);
        if (level >= 2) APICheckCaseset_hv(cases, level);
        APICheckStream_hv(file, level);
        CheckOptionsEmpty_hv(opts, level, -5239);
        // Below level 2 a null caseset has not been refused, so it ends here with nothing added.
        if (!cases) return;
        // The file's mutex is held while its path is examined and while it is copied. A database
        // file is turned away before a copy is made.
        MutexLock_hv lock(file->mutex);
        RefuseDatabaseSource(*file);
        // The caseset gets a copy: the host's stream stays the host's.
        cases->addCasesTextFile(new FileSpec_hv(*file), degree);
    });
}

JOVIRA_API void WriteCaseset_cs(const caseset_cs* cases, stream_hv* file, const char* options) {
    APIFrameVoid_hv("WriteCaseset_cs", APILOCK_OBJECT, APICasesetMutex(cases), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv opts(options, -5182, OptionsArgPrefix_hv);
        if (level >= 2) APICheckCaseset_hv(cases, level);
        APICheckStream_hv(file, level);
        CheckOptionsEmpty_hv(opts, level, -5240);
        if (!cases) return;
        MutexLock_hv lock(file->mutex);
        // The cast is needed because write is not a const member, though it only reads the caseset
        // and appends to the destination.
        const_cast<Caseset*>(cases)->write(*file);
    });
}

JOVIRA_API int GetNthCase_cs(caseset_cs* cases, int index, const char* options) {
    return APIFrame_hv<int>("GetNthCase_cs", APILOCK_NONE, nullptr, false, 0, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) {
            APICheckCaseset_hv(cases, level);
            if (index < 0) APIArgError_hv(-5251, "argument 'index' is negative (%d)", index);
        }
        CheckOptionsEmpty_hv(options, level, -5707);
        // Does not return. The statement after it gives the lambda its int result type, which the
        // frame expects.
        NotAvailable();
        return 0;
    });
}

JOVIRA_API int GetNumberCases_cs(const caseset_cs* cases) {
    return APIFrame_hv<int>("GetNumberCases_cs", APILOCK_NONE, nullptr, false, -1, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) APICheckCaseset_hv(cases, level);
        // As in GetNthCase_cs, the return below serves only to fix the lambda's type.
        NotAvailable();
        return -1;
    });
}

JOVIRA_API caseset_cs* CopyToMemoryCaseset_cs(caseset_cs* cases, net_bn* net, const char* options) {
    return APIFrame_hv<Caseset*>("CopyToMemoryCaseset_cs", APILOCK_OBJECT, APINetMutex_hv(net), true, nullptr,
                                 [&]() -> Caseset* {
        const int level = APICheckLevel_hv();
        // The frame locks the net rather than the caseset, and the net is checked first, so with
        // two bad arguments the net is the one reported.
        CheckNetArg(net, level);
        if (level >= 2) APICheckCaseset_hv(cases, level);
        CheckOptionsEmpty_hv(options, level, -5706);
        NotAvailable();
    });
}

JOVIRA_API void AddCaseToCaseset_cs(caseset_cs* cases, const setting_bn* setting, const char* options) {
    APIFrameVoid_hv("AddCaseToCaseset_cs", APILOCK_OBJECT, APISettingMutex_hv(setting), true, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) APICheckCaseset_hv(cases, level);
        // The setting is passed to its check at every level, while the caseset is examined only
        // from level 2.
        APICheckSetting_hv(setting, level, true, false, true);
        APIText_hv opts(options, -5182, OptionsArgPrefix_hv);
        CheckOptionsEmpty_hv(opts, level, -5708);
        NotAvailable();
    });
}

JOVIRA_API setting_bn* GetFindingsCase_bn(net_bn* net, const char* options) {
    return APIFrame_hv<icase3_bn*>("GetFindingsCase_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, nullptr,
                                   [&]() -> icase3_bn* {
        const int level = APICheckLevel_hv();
        CheckNetArg(net, level);
        CheckOptionsEmpty_hv(options, level, -5710);
        // The lambda names its result type, so no return is needed after a call that cannot come
        // back.
        NotAvailable();
    });
}

JOVIRA_API void EnterCase_bn(net_bn* net, const setting_bn* setting, const char* options) {
    APIFrameVoid_hv("EnterCase_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        const int level = APICheckLevel_hv();
        CheckNetArg(net, level);
        APICheckSetting_hv(setting, level, true, false, true);
        APIText_hv opts(options, -5182, OptionsArgPrefix_hv);
        CheckOptionsEmpty_hv(opts, level, -5709);
        NotAvailable();
    });
}

// Net files through streams: ReadNet_bn and WriteNet_bn.
#include "formats/netfile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/questions.h"
#include "crypto/container.h"
#include "crypto/cryptosettings.h"
#include "crypto/passwordkey.h"
#include "editing/checks.h"
#include "editing/delays.h"
#include "model/nodeops.h"
#include "equations/refresh.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "formats/askpassword.h"
#include "formats/netread.h"
#include "formats/netwrite.h"
#include "formats/propcopy.h"
#include "foundation/names.h"
#include "foundation/stredit.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/dagorder.h"
#include "model/graphwalk.h"
#include "textio/filenames.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"
#include "textio/stream.h"
#include "visual/filehooks.h"
#include "visual/vnkept.h"
#include "visual/vnet.h"

namespace {

// The visual nets of a net just read: each is written again at the next
// save and counts as saved.  In mode 2 a net read without one gets a new
// one for its window, whose display is not written unless asked for: a
// copy of the preferences visual net, whose visual nodes the check that
// follows makes, sizes and lays out.
void SetUpReadVnets(Bnet_bn& net, int mode) {
    for (Vnet_hv* vn : net.vnets)
        if (vn) vn->saveDisplay = true;
    if (net.vnets.num() == 0 && mode == 2) {
        Vnet_hv* vn = new Vnet_hv(&net, net.name);
        vn->saveDisplay = false;
        net.vnets.add(vn);
    }
    for (Vnet_hv* vn : net.vnets)
        if (vn) vn->savedTick = vn->latestTick;
}

// The net text of a container, and the key it was read with.
struct BinaryNetText {
    char* text = nullptr;   // library allocator; two NULs after the text
    int64_t length = 0;
    PasswordKey* key = nullptr;
    ~BinaryNetText() {
        if (text) {
            WipeErase(text, length);
            xfree_hv(text);
        }
        delete key;
    }
};

// Reads the whole container of `stream` and decrypts and inflates it into
// `out`; false (the report pending) when it cannot.
bool ReadBinaryNet(FileSpec_hv& stream, const char* path, BinaryNetText& out) {
    try {
        // The first read stopped at the first NUL: a container is read whole.
        if (!stream.inMemory) stream.readIntoString(0, -3907, false);
    } catch (rept_hv*) {
        return false;
    }
    int64_t n = 0;
    const char* bytes = stream.getString(&n);
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;   // the header then fails to fit
    int lineLen = 0, textLen = 0;
    long long binLen = 0;
    // Lengths that differ are warned about once, by the container reader.
    const int code = Get_Halbin_File_Part_Lengths_hv(reinterpret_cast<const unsigned char*>(bytes), (int)n, &lineLen,
                                                     &textLen, nullptr, &binLen, false);
    if (code < 0) {
        newerr_hv(-2622, "file is corrupted or of unrecognized format (%d)", code);
        return false;
    }
    if (binLen > HALBIN_MAX_CONTENTS) {
        newerr_hv(-3756, "file is too large for this version (expands to %lld)", binLen);
        return false;
    }
    const int digit = FindHalbinEncryptDigit(bytes + lineLen, textLen);
    if (digit < 0) {
        newerr_hv(-3774,
                  "the file encryption (%c) is not one readable by this version of Jovira, so can't read encrypted "
                  "file '%s'",
                  (char)-digit, path);
        return false;
    }
    // A host that gave a strong password expects a file only that password
    // opens: one with no encryption could have been put in its place by
    // anyone.  Only a stream without a password reads such a file.
    if (digit == 0 && stream.key && stream.key->strong) {
        newerr_hv(-5979,
                  "file '%s' is not encrypted, but a strong password was given to read it, so it may have been "
                  "replaced; to read it anyway, remove the stream's password",
                  path);
        return false;
    }
    // A simple file's key is made from the password's text, which a strong
    // key does not keep; nor is a file only the simple method protects what
    // a host that gave a strong password expects.
    if (digit == 1 && stream.key && stream.key->strong) {
        newerr_hv(-5980,
                  "file '%s' is encrypted with the simple method, but its password was given for strong encryption; "
                  "to read it, give the password with the method \"simple\"",
                  path);
        return false;
    }
    if (digit > 0) {
        if (stream.key) {
            // The key the file asks for: a plain key's password also makes
            // the strong key of a strongly encrypted file.
            out.key = digit == 2 ? stream.key->newStrongKey() : new PasswordKey(*stream.key);
        } else if (QuestionsAllowed_hv()) {
            char typed[MAX_STRONG_PASSWORD_LEN + 1] = {0};
            try {
                AskStringCancelThrows_fc(typed, digit == 2 ? MAX_STRONG_PASSWORD_LEN : MAX_PLAIN_PASSWORD_LEN, 0, 0,
                                         "This file is encrypted.  Enter password:");
            } catch (...) {
                WipeErase(typed, sizeof typed);
                throw;
            }
            NewPasswordKey(&out.key, typed, digit == 2);   // a refused text stays pending, with no key
            WipeErase(typed, sizeof typed);
        } else {
            newerr_hv(-2606, "no password entered, so can't read encrypted file '%s'", path);
            return false;
        }
    }
    // The container reader allocates the contents as they prove to inflate:
    // what the header claims takes no memory of its own.
    unsigned char material[KEY_MATERIAL_BYTES];
    const int materialLen = PrepareKeyMaterial(out.key, material, CryptoSettings().builtinKeyText);
    unsigned char* block = nullptr;
    int blockLen = 0;
    // A file stream's contents are its own and are released after reading:
    // decrypted in place.  A memory stream keeps its contents byte for byte
    // (the reader also clears the tag field): it reads from a copy.
    unsigned char* in = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes));
    if (stream.inMemory) {
        in = static_cast<unsigned char*>(xmallocf_hv(n > 0 ? n : 1));
        if (!in) {
            WipeErase(material, sizeof material);
            newerr_mem_hv(-2607, (double)n, "to read binary file '%s'", path);
            return false;
        }
        std::memcpy(in, bytes, (size_t)n);
    }
    rept_hv* r = Decrypt_Decompress_And_Null_Term_Halbin_File(in, (int)n, false, material, materialLen, digit, &block,
                                                              &blockLen);
    WipeErase(material, sizeof material);
    // What was decrypted in place is wiped, in the copy and in a file
    // stream's own contents alike (those are released after the reading).
    WipeErase(in, n);
    if (stream.inMemory) xfree_hv(in);
    out.text = reinterpret_cast<char*>(block);
    if (r && r != Okay_rept_hv && r->severity >= ERROR_ERR) {
        out.length = block ? (int64_t)blockLen + 2 : 0;   // all of it is wiped
        return false;
    }
    out.length = blockLen;
    return true;
}

// The calling thread's reports, to tell those a reading adds.
std::unordered_set<const rept_hv*> ReportsNow() {
    std::unordered_set<const rept_hv*> seen;
    if (const rept_hv* root = Errs_TLS)
        for (int i = 0; i < root->subs.N; ++i) seen.insert(root->subs.arr[i]);
    return seen;
}

// A net read is returned only with warnings: the errors the reading added
// (a short table, an equation that does not parse: faults of the file that
// the reader went past) become warnings, keeping their numbers and texts.
// False, leaving them errors, when one of them is a failure no net may
// survive: memory ran out, the user halted, an internal error, or a shared
// report stands for the failure.
bool ErrorsToWarnings(const std::unordered_set<const rept_hv*>& before) {
    rept_hv* root = Errs_TLS;
    if (!root) return true;
    std::vector<rept_hv*> added;
    for (int i = 0; i < root->subs.N; ++i) {
        rept_hv* r = root->subs.arr[i];
        if (r->severity < ERROR_ERR || before.count(r)) continue;
        if (r->severity > ERROR_ERR || r->isGeneric() || r->isInCategory(OUT_OF_MEMORY_COND) ||
            r->isInCategory(USER_HALTED_COND))
            return false;
        added.push_back(r);
    }
    for (rept_hv* r : added) r->severity = WARNING_ERR;
    int highest = 0;
    for (int i = 0; i < root->subs.N; ++i) highest = std::max(highest, root->subs.arr[i]->severity);
    root->severity = highest;
    return true;
}

}  // namespace

Bnet_bn* ReadBnet(FileSpec_hv& stream, int mode, bool showProblems, bool fixOption) {
    const std::unordered_set<const rept_hv*> before = ReportsNow();
    const char* path = stream.path ? stream.path : "";
    if (stream.fd >= 0) {
        newerr_hv(-3340, "this version of >-Jovira does not support previously opened files");
        return nullptr;
    }
    try {
        // As a text: a NUL ends the reading (the reader refuses it), so a
        // file of zeros of any size is never read whole.
        stream.readIntoString(0, -3907, true);
    } catch (rept_hv*) {
        return nullptr;
    }
    int64_t n = 0;
    const char* text = stream.getString(&n);
    int kind = 0, version = 0, container = -1, encoding = ASCII_ENCODING;
    FindFileTypeFromContents_hv(text, n, &kind, &version, &container, &encoding, nullptr, path);
    Bnet_bn* net = nullptr;
    auto release = [&] {
        if (!stream.inMemory) stream.setOwnedContents(nullptr, 0);
    };
    // A host that gave a strong password reads only a container sealed with
    // it: a file in any other form (the text form, another format, anything)
    // could have been put in its place by anyone, and is not looked into.
    if (container != 1 && stream.key && stream.key->strong) {
        newerr_hv(-5979,
                  "file '%s' is not encrypted, but a strong password was given to read it, so it may have been "
                  "replaced; to read it anyway, remove the stream's password",
                  path);
        release();
        return nullptr;
    }
    const bool bom = n >= 2 && (((unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE) ||
                                ((unsigned char)text[0] == 0xFE && (unsigned char)text[1] == 0xFF));
    if (bom || encoding == UTF16LE_ENCODING || encoding == UTF16BE_ENCODING) {
        newerr_hv(-3897,
                  "non-binary Bayes net files must be in ASCII character encoding but this file has a %s encoding "
                  "(file %s)",
                  "UTF-16 BOM", path);
        release();
        return nullptr;
    }
    // A container: its contents, decrypted and inflated, are the text.
    BinaryNetText binary;
    if (container == 1) {
        if (!ReadBinaryNet(stream, path, binary)) {
            release();
            return nullptr;
        }
        text = binary.text;
        n = binary.length;
    } else {
        // Recognition looks at the start only: the whole text decides.
        const int whole = FindCharEncoding(text, n > 0x7FFFFFFF ? 0x7FFFFFFF : (int)n);
        if (whole == UTF8_ENCODING || whole == INVALID_UTF8_ENCODING)
            newwarn_hv(whole == UTF8_ENCODING ? -3930 : -3899,
                       "non-binary Bayes net files must be in ASCII character encoding but this file has a %s "
                       "encoding, which may cause problems (file %s)",
                       whole == UTF8_ENCODING ? "UTF-8" : "other", path);
    }
    // Nothing after the first net is read, so what follows it may be
    // anything, NUL bytes too: the text is read up to the first NUL, which
    // is refused only when the net is not complete before it.
    const void* nulAt = n > 0 ? std::memchr(text, 0, (size_t)n) : nullptr;
    const int64_t textLen = nulAt ? static_cast<const char*>(nulAt) - text : n;
    try {
        InChannel_CString_hv channel(text, textLen, path);
        BNParseControl control;
        control.skip_visual = mode == 0;
        control.inherit_first = true;
        control.copy_inherited = true;
        net = ParseBnetFile(channel, control, stream.env ? stream.env : CurEnv_hv);
        if (nulAt && (!net || !control.net_closed)) {
            delete net;
            net = nullptr;
            NewNulByteError(path, textLen);
        } else if (net && !control.net_closed) {
            // A text that ends inside the net's block is cut short: what was
            // read of it is not the net the file held, so none is returned
            // (the reader's -2927 stays pending).
            delete net;
            net = nullptr;
        }
    } catch (rept_hv*) {
        net = nullptr;
    }
    release();
    if (!net) {
        if (!GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1)) ThrowRept(Fail_rept_hv);
        return nullptr;
    }
    // From here on a step that fails leaves the net whole: it is returned
    // with the report pending, and the later steps still run.
    auto step = [](auto&& work) {
        try {
            work();
        } catch (rept_hv*) {
        }
    };
    step([&] {
        delete[] net->filename;
        net->filename = nullptr;
        net->filename = NewStrCopy_hv(path);
        net->savedTick = net->modelTick;
    });
    // The key a binary file was read with becomes the net's password, so
    // that the next binary save encrypts with it again.
    if (binary.key)
        step([&] {
            net->setPasswordDirect(binary.key);
            binary.key = nullptr;
        });
    step([&] {
        rept_hv* r = RefreshEqns(net->nodes);
        if (r && r != Okay_rept_hv && r->isInCategory(USER_HALTED_COND)) return;
        EvalDelayEqnsCalcPersists(*net);
    });
    step([&] { SetUpReadVnets(*net, mode); });
    // A net that fails the check is still returned, its reports pending.
    step([&] {
        CheckBNetFix(net, showProblems ? DIALOG_ERR : NOTDISP_ERR, fixOption, true, true, false, false, true);
    });
    step([&] {
        // The file's order is kept when it is already grouped and
        // parents-first, so that a net read and written again is written in
        // the same order.
        if (KeepOrderAsItStands(*net)) return;
        GroupSubconnected(*net);
        IntoDagOrder(*net);
    });
    if (!ErrorsToWarnings(before)) {
        delete net;
        return nullptr;
    }
    net->exposeToApi();
    return net;
}

namespace {

// The errors made since `before` (the newest pending then), newest first.
std::vector<rept_hv*> ErrorsSince(rept_hv* before) {
    std::vector<rept_hv*> made;
    for (rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1); r && r != before;
         r = GetLatestError(ERROR_ERR, CurEnv_hv, r, 0, NUM_DISPLAY_ERR, -1))
        made.push_back(r);
    return made;
}

// Whether a new file can be made in the directory of the stream's file (one
// is made and removed again): a save replacing that file needs one.
bool FreshFileCanBeMadeBeside(const FileSpec_hv& stream) {
    std::string dir(stream.path);
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    rept_hv* before = GetLatestError(NOTICE_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
    int fd = -1;
    char* name = NewUniqueFileName_hv(dir.c_str(), "Backup", GetFileExtensionDot_hv(stream.path), &fd);
    // What the attempt posted gives way to the report of the save.
    std::vector<rept_hv*> posted;
    for (rept_hv* r = GetLatestError(NOTICE_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1); r && r != before;
         r = GetLatestError(NOTICE_ERR, CurEnv_hv, r, 0, NUM_DISPLAY_ERR, -1))
        posted.push_back(r);
    for (rept_hv* r : posted)
        if (!r->isGeneric()) r->clear();
    if (!name) return false;
    ::close(fd);
    ::unlink(name);
    delete[] name;
    return true;
}

bool Repaired(const rept_hv* r) {
    return r->fixed == ERR_FIXED || r->fixed == ERR_PATCHED || r->fixed == ERR_COVERED;
}

}  // namespace

void SaveBnet(Bnet_bn& net, FileSpec_hv& stream, bool visual) {
    rept_hv* errorsBefore = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
    // The file gets the drawings as the check settles them (nodes placed
    // and measured, links laid on their nodes' edges); the net keeps its
    // own, so that writing changes nothing undo and redo give back.
    DrawingsKept drawings(net);
    // Likewise the file says the net compiles automatically when it is
    // compiled and updates automatically, while the net keeps its own
    // setting: were it kept, undoing the compile would compile again.
    struct AutoCompileKept {
        Bnet_bn& net;
        const bool was;
        ~AutoCompileKept() { net.autocompile = was; }
    } autoCompile{net, net.autocompile};
    // A node whose CPT is deterministic is written by its state table, which
    // settling its chance kind makes from the CPT; the table is the file's
    // only.  Kept in the net, it would outlive a later change of the CPT and
    // be written in its place.
    struct StateTablesDropped {
        BndList_bn made;
        ~StateTablesDropped() {
            for (Bnode_bn* nd : made) {
                Reln_bn& rel = nd->rel;
                if (!rel.determin || !rel.hasCPT()) continue;
                if (rel.ownsTable(OWN_DETERMIN_BIT)) delete[] rel.determin;
                rel.determin = nullptr;
                rel.ownbits &= ~OWN_DETERMIN_BIT;
            }
        }
    } stateTables;
    const int prepared = net.prepareForSaving(&stateTables.made);
    const bool named = !stream.inMemory && stream.fd < 0 && stream.path;
    if (named && net.filename && std::strcmp(stream.path, net.filename) == 0 && prepared < 0)
        ThrowRept(newerr_hv(-2620, "This >-net may be corrupted, so it must be saved under a different file name "
                                   "(e.g. using 'Save As'), so it doesn't overwrite the previous version"));
    // Saving over the net's own file goes through a fresh file beside it,
    // never in place: when none can be made there, the save is refused and
    // the file stays whole.
    if (named && net.filename && std::strcmp(stream.path, net.filename) == 0 && !FreshFileCanBeMadeBeside(stream))
        ThrowRept(newerr_hv(-2013, "couldn't create new file '%s'", stream.path));
    // A save that fails leaves the file as it was: when the check before
    // saving leaves an error it could not repair, no file is written, under
    // any name (what it repaired is written repaired).
    if (!stream.inMemory)
        for (rept_hv* e : ErrorsSince(errorsBefore))
            if (!e->isGeneric() && !Repaired(e)) ThrowRept(e);
    // A named file, the net's own included, is replaced whole through a
    // fresh file beside it (which keeps the old file's permissions and
    // writes through a link), so a failed save leaves the old file as it was.
    rept_hv* r = PrintNetFile(net, stream, visual);
    if (r != Okay_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
    // A save that succeeds reports no failure: what the check repaired on
    // the way (and so wrote repaired) is told as a warning.
    if (!stream.inMemory) {
        const std::vector<rept_hv*> made = ErrorsSince(errorsBefore);
        for (rept_hv* e : made) {
            if (e->isGeneric() || !Repaired(e)) continue;
            const int number = e->number;
            const std::string mesg = e->mesg ? e->mesg : "";
            e->clear();
            newwarn_hv(number, "%s", mesg.c_str());
        }
    }
    if (!visual) {
        delete[] net.filename;
        net.filename = NewStrCopy_hv(stream.path ? stream.path : "");
        net.savedTick = net.modelTick;
    }
}

bool Change_bn_name_when_saved_to_new_file_name_pref_bn = true;

Bnet_bn* ReadBnetDisplay(FileSpec_hv& stream, int mode) { return ReadBnet(stream, mode, true, true); }

Bnet_bn* ReadBnetAsk_hv(const char* prompt) {
    std::unique_ptr<FileSpec_hv> stream(
        AskOpenFile_fc_hv(nullptr, "%s", prompt && *prompt ? prompt : "Choose net file to read"));
    if (!stream) return nullptr;
    return ReadBnet(*stream, 2, true, true);
}

Bnet_bn* ReadBnetDisplayAsk_hv() { return ReadBnetAsk_hv(nullptr); }

namespace {

// The file name of `path` without its last extension.
std::string BaseName(const char* path) {
    if (!path || !*path) return std::string();
    std::string name(GetFileName_hv(path));
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

std::string LegalName(std::string text) {
    if (text.empty()) return "_";
    ToLegalName_hv(text.data());
    return std::string(text.c_str());
}

// A net saved under a new file name takes that name (made legal) as its own
// when its name was still the default one or followed its old file's name.
void RenameAfterFile(Bnet_bn& net, const char* newPath) {
    if (!Change_bn_name_when_saved_to_new_file_name_pref_bn) return;
    const std::string oldBase = BaseName(net.filename);
    const std::string newBase = BaseName(newPath);
    if (newBase.empty() || oldBase == newBase) return;
    const char* name = net.name;
    const bool followsFile = !oldBase.empty() && LegalName(oldBase) == name;
    if (std::strncmp(name, "Untitled_", 9) != 0 && !followsFile) return;
    const std::string fresh = LegalName(newBase);
    if (fresh != name) net.setName(fresh.c_str(), REGULAR_CHECK);
}

}  // namespace

void SaveBnetAsk(Bnet_bn& net, char* nameBuffer, bool saveAs) {
    // The first file name: the caller's, the net's own, or the net's name as
    // a binary file in the user's directory.
    std::string first;
    if (nameBuffer && *nameBuffer) first = nameBuffer;
    else if (net.filename && *net.filename) first = net.filename;
    else {
        char dir[MAX_FILE_PATH_STR + 1];
        GetCurDirUser_hv(CurEnv_hv, dir);
        first = std::string(dir) + (net.name[0] ? net.name : "Untitled") + ".jova";
    }
    if (std::strncmp(GetFileName_hv(first.c_str()), "Untitled", 8) == 0) saveAs = true;
    std::unique_ptr<FileSpec_hv> stream(new FileSpec_hv(NewStrCopy_hv(first.c_str()), CurEnv_hv));
    if (!saveAs) {
        if (net.password && stream->isEncryptableFormat()) stream->setPassword(new PasswordKey(*net.password));
    } else {
        // The kinds of file offered, the current one's first.
        const bool binary = stream->isEncryptableFormat();
        FileSpec_hv* chosen = AskSaveFileOfKinds_fc_hv(stream.release(),
                                                       binary ? "JOVA DNET BNET ALLL" : "DNET JOVA BNET ALLL",
                                                       binary ? ".jova" : ".dne", "Save Bayes Net as");
        if (!chosen) ThrowRept(Abort_rept_hv);
        stream.reset(chosen);
        if (stream->isEncryptableFormat() && net.password) {
            if (AskSetBnetPassword(net, true)) ThrowRept(Abort_rept_hv);
            if (net.password) stream->setPassword(new PasswordKey(*net.password));
        }
        if (rept_hv* r = DuplicatePropertiesFile(first.c_str(), stream->path); r && r != Okay_rept_hv)
            ThrowRept(r);
        RenameAfterFile(net, stream->path);
    }
    if (!stream->isEncryptableFormat() && net.password) {
        // The user may halt at this warning: nothing is written then.
        rept_hv* w = newwarn_hv(-2621, ASK_HALT,
                                "although there is an encryption password entered for this >-net, the file won't be "
                                "encrypted, since the >-net is not being saved in .jova format >-cr-(to remove the "
                                "password use: File->Encryption Password)");
        if (w && w->didUserAbort()) ThrowRept(Abort_rept_hv);
    }
    SaveBnet(net, *stream, false);
    if (nameBuffer) {
        // A path too long for the buffer is cut on a whole character.
        Snprintf8_hv(nameBuffer, (size_t)MAX_FILE_PATH_STR + 1, "%s", stream->path ? stream->path : "");
    }
}

JOVIRA_API net_bn* ReadNet_bn(stream_hv* stream, int options) {
    return APIFrame_hv<net_bn*>("ReadNet_bn", APILOCK_SERIAL3, nullptr, true, nullptr, [&]() -> net_bn* {
        const int level = APICheckLevel_hv();
        APICheckStream_hv(stream, level);
        if (level >= 2) {
            if (options != 0 && options != 1 && options != 16 && options != 48 && options != 112)
                APIArgError_hv(-5524,
                               "argument 'options' is %d, but it should be NO_VISUAL_INFO (%d), NO_WINDOW (%d), "
                               "MINIMIZED_WINDOW (%d) or REGULAR_WINDOW (%d)",
                               options, 0, 16, 48, 112);
        }
        const int mode = options == 0 ? 0 : (options == 1 || options == 16) ? 1 : 2;
        return ReadBnetDisplay(*stream, mode);
    });
}

JOVIRA_API void WriteNet_bn(const net_bn* net, stream_hv* stream) {
    APIFrameVoid_hv("WriteNet_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) APICheckNet_hv(net, level);
        else if (!net) APIArgError_hv(-5104, "NULL passed for >-net");
        APICheckStream_hv(stream, level);
        SaveBnet(*const_cast<Bnet_bn*>(net), *stream, false);
    });
}

void RegisterVisualFileHooks_hv() {
    VnFileHooks.readBnet = &ReadBnet;
    VnFileHooks.askSetBnetPassword = &AskSetBnetPassword;
}

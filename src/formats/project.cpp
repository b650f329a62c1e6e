// Project files: net projects and project cores, their writers and readers,
// and the current projects.
#include "formats/project.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "core/questions.h"
#include "core/console.h"
#include "formats/netfile.h"
#include "formats/netwrite.h"
#include "foundation/names.h"
#include "foundation/unicode.h"
#include "model/bnet.h"
#include "textio/FileStr.h"
#include "textio/Parser.h"
#include "textio/filenames.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"
#include "textio/stream.h"
#include "visual/vnet.h"
#include "foundation/stredit.h"

namespace {

constexpr int TOKEN_MAX = 1023;
constexpr int LINE_WIDTH = 100;
constexpr int FILE_FORMAT_VERSION = 1;

JovaProject* CurProject = nullptr;
ProjectCore_hv* CurCore = nullptr;
int ProjectCounter = 0;
int CoreCounter = 0;

// The entries of a net's project list point at this view of a project, so
// that the kind of project can be told from its tag.
struct ProjectTag {
    uint16_t tag;
};

const char* PuncName(int c, char* buf) {
    if (!c) return "end of file";
    buf[0] = (char)c;
    buf[1] = 0;
    return buf;
}

bool Failing(Parser_hv& ps) { return ps.kept && ps.kept != Okay_rept_hv && ps.kept->severity >= ERROR_ERR; }

bool IsLegal(const char* name) {
    return CheckLegalName_hv(name, NAME_EMPTY | NAME_TOO_LONG | NAME_ILLEGAL_CHAR | NAME_NONALPHA_START) == 0;
}

void CopyName(char* dst, const char* src) {
    Snprintf8_hv(dst, PROJECT_NAME_MAX + 1, "%s", src ? src : "");
}

// The legal form of the file's base name (without directory and extension).
void NameFromFile(char* name, const char* path) {
    std::string base = GetFileName_hv(path ? path : "");
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    strin_hv legal(base.c_str());
    ToLegalName_hv(legal);
    CopyName(name, legal.getCStr());
}

bool Lists(const Bnet_bn& net, const void* project) {
    for (void* p : net.projs)
        if (p == project) return true;
    return false;
}

// The head shared by both models: the stamp line and the creation comment.
void WriteHead(FileStr& t, const Enviro_hv* env) {
    t < "// ~->[JVPR-";
    t.add(FILE_FORMAT_VERSION);
    t < "]->~\n\n";
    StampFile(t, env, true, "File created");
}

void Tabs(FileStr& t, int level) {
    t.indent = StrTabs_hv - level;
    t < t.indent;
}

void QuotedField(FileStr& t, int level, const char* field, const char* value) {
    Tabs(t, level);
    t < field;
    t < " = ";
    t.indent = StrTabs_hv - (level + 1);
    // Paths are 8-bit texts: one that begins with the UTF-16 mark is still
    // written byte by byte to its end.
    t.addText(value, (int)std::strlen(value));
    t < ";\n";
}

// Puts the composed text in the stream: a memory stream's contents become
// it; a file is replaced only once the whole text is written.
rept_hv* PutText(FileSpec_hv& stream, const FileStr& text) {
    const char* path = stream.path ? stream.path : "";
    const int64_t n = text.num();
    if (stream.inMemory) {
        stream.open("w", nullptr);
        stream.buffer.clear();
        stream.write(text.start, n);
        return Okay_rept_hv;
    }
    if (stream.fd >= 0) {
        try {
            stream.open("w", nullptr);
        } catch (rept_hv*) {
            return newerr_hv(-2887, "couldn't open file '%s' for writing", path);
        }
        bool ok = true;
        PipeSignalGuard_hv noSignal;   // a reader that left fails the write
        try {
            stream.write(text.start, n);
            if (stream.file && fflush(stream.file) != 0) ok = false;
            if (ok) stream.close();
        } catch (rept_hv*) {
            ok = false;
        }
        if (!ok) {
            stream.discard();
            return newerr_hv(-2888, "disk error writing to file '%s' (is disk full or write protected?)", path);
        }
        return Okay_rept_hv;
    }
    FileReplacement_hv replacement;
    if (replacement.begin(path, "w", -2887) != 0) {
        rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -2887);
        return r ? r : newerr_hv(-2887, "couldn't open file '%s' for writing", path);
    }
    PipeSignalGuard_hv noSignal;
    const bool wrote = n == 0 || std::fwrite(text.start, 1, (size_t)n, replacement.file) == (size_t)n;
    if (!wrote || std::fflush(replacement.file) != 0) {
        replacement.discard();
        return newerr_hv(-2888, "disk error writing to file '%s' (is disk full or write protected?)", path);
    }
    if (replacement.commit(-2888) != 0) {
        rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
        return r ? r : newerr_hv(-2888, "disk error writing to file '%s' (is disk full or write protected?)", path);
    }
    return Okay_rept_hv;
}

// Reads the name token that follows; false (with `number` reported) when it
// is not a legal name.
bool ReadName(Parser_CString_hv& ps, char* buf, int number, const char* what) {
    buf[0] = 0;
    ps.skipSpaces();
    const int c = ps.peekChar();
    if (c && !(ps.control->classes[c & 0xFF] & PUNC_CHAR_PROP)) ps.readToken(buf, TOKEN_MAX);
    if (!IsLegal(buf)) {
        ps.makeError(number, "illegal name '%s' for %s", buf, what);
        return false;
    }
    return true;
}

// Skips the text up to the next "{" and that block.
void SkipObject(Parser_CString_hv& ps) {
    for (;;) {
        const int c = ps.NextNonWhite();
        if (!c) return;
        if (c == '{') {
            ps.skipStructure('{', '}', true);
            return;
        }
        if (c == '"') ps.readQuotedText(nullptr, 0);
        if (c == ';' || c == '}') {
            ps.returnChar(c);
            return;
        }
    }
}

// Skips the rest of a block whose "{" has been read.
void SkipRestOfBlock(Parser_CString_hv& ps) {
    if (!ps.isAtEnd()) ps.skipStructure('{', '}', true);
}

// Reads a text value (quoted, or a plain token).
void ReadTextValue(Parser_CString_hv& ps, strin_hv& out) {
    char buf[TOKEN_MAX + 1];
    ps.skipSpaces();
    const int c = ps.peekChar();
    buf[0] = 0;
    if (c == '"' || (c && !(ps.control->classes[c & 0xFF] & PUNC_CHAR_PROP))) ps.readToken(buf, TOKEN_MAX);
    out.clear();
    out.add8(buf);
}

// The statements common to the top level of both parsers.  `block` reads a
// project's block after its "{" and returns the project made.
template <class P, class Block>
P* ParseProjects(InChannel_CString_hv& channel, const char* path, Block block) {
    std::unique_ptr<Parser_hv> base(channel.newParser(ProjectParseControl_hv()));
    Parser_CString_hv& ps = static_cast<Parser_CString_hv&>(*base);
    char token[TOKEN_MAX + 1];
    char b[4];
    P* result = nullptr;
    try {
        while (!ps.isAtEnd()) {
            const int c = ps.peekChar();
            if (ps.control->classes[c & 0xFF] & PUNC_CHAR_PROP) {
                ps.removeChar();
                ps.makeError(-2896, "unexpected symbol read: '%s'", PuncName(c, b));
                ps.clearError();
                continue;
            }
            ps.readToken(token, TOKEN_MAX);
            if (std::strcmp(token, "Project") != 0) {
                ps.makeWarning(-2897, "unknown object type '%s'", token);
                SkipObject(ps);
                if (ps.readPunc() != ';') ps.clearError();
                ps.clearError();
                continue;
            }
            char name[TOKEN_MAX + 1];
            if (!ReadName(ps, name, -2889, "Project")) {
                ps.clearError();
                SkipObject(ps);
                if (ps.readPunc() != ';') ps.clearError();
                continue;
            }
            P* project = new P(name);
            project->filePath.clear();
            project->filePath.add8(path);
            delete result;
            result = project;
            ps.kind = "Project";
            ps.name = project->name;
            const int open = ps.readPunc();
            if (open != '{') {
                ps.makeError(-2890, "missing open brace");
                if (open) ps.returnChar(open);
                ps.clearError();
            } else {
                block(ps, *project);
                ps.clearError();
            }
            ps.kind = nullptr;
            ps.name = nullptr;
            const int semi = ps.readPunc();
            if (semi != ';') {
                ps.makeError(-2898, "unexpected symbol read: '%s'", PuncName(semi ? semi : ps.peekChar(), b));
                if (semi) ps.returnChar(semi);
                ps.clearError();
            }
        }
    } catch (rept_hv*) {
        // What was made so far stays; the report is pending.
        ps.kind = nullptr;
        ps.name = nullptr;
    }
    return result;
}

// After a statement: ";" must follow.  True when a "}" in its place ends
// the block.
bool StatementEnd(Parser_CString_hv& ps, int number) {
    const int semi = ps.readPunc();
    if (semi == ';') return false;
    ps.makeWarning(number, "missing semicolon at end");
    if (semi == '}') return true;
    if (semi) ps.returnChar(semi);
    return false;
}

// The fields of a net block or a part block, from its "{" to its "}":
// `field` reads the value after "token =", and returns false for a field it
// does not know (warned of and skipped).
template <class Field>
void ReadFieldBlock(Parser_CString_hv& ps, Field field) {
    const int open = ps.readPunc();
    if (open != '{') {
        ps.makeError(-2905, "missing open brace");
        if (open) ps.returnChar(open);
        ps.clearError();
        SkipObject(ps);
        return;
    }
    char token[TOKEN_MAX + 1];
    char b[4];
    for (;;) {
        if (ps.isAtEnd()) {
            ps.makeNotice(-2910, "missing '}' at end");
            break;
        }
        const int c = ps.peekChar();
        if (c == '}') {
            ps.removeChar();
            break;
        }
        if (ps.control->classes[c & 0xFF] & PUNC_CHAR_PROP) {
            ps.removeChar();
            ps.makeError(-2906, "unexpected punctuation %s", PuncName(c, b));
        } else {
            ps.readToken(token, TOKEN_MAX);
            const int eq = ps.readPunc();
            if (eq != '=') {
                ps.makeError(-2907, "missing '=' after field name");
                if (eq) ps.returnChar(eq);
                ps.skipStatement();
            } else if (!field(token)) {
                ps.makeWarning(-2908, "unknown or ignored field");
                ps.skipStatement();
            }
            if (!Failing(ps) && StatementEnd(ps, -2909)) break;
        }
        if (Failing(ps)) {
            ps.clearError();
            SkipRestOfBlock(ps);
            break;
        }
    }
}

// A net block of a net project, after "BNet".
void ReadNetBlock(Parser_CString_hv& ps, JovaProject& project) {
    char name[TOKEN_MAX + 1];
    const char* kind = ps.kind;
    const char* pname = ps.name;
    ps.kind = "BNet";
    if (!ReadName(ps, name, -2882, "BNet")) {
        ps.clearError();
        SkipObject(ps);
    } else {
        ps.name = name;
        ReadFieldBlock(ps, [&](const char* token) {
            if (std::strcmp(token, "FileName") != 0) return false;
            strin_hv path;
            ReadTextValue(ps, path);
            Bnet_bn* net = nullptr;
            try {
                FileSpec_hv stream(path);
                net = ReadBnet(stream, 2, true, true);
            } catch (rept_hv*) {
                net = nullptr;   // left out; its errors are pending
            }
            if (net) project.addNet(*net);
            return true;
        });
    }
    ps.kind = kind;
    ps.name = pname;
}

// The head of a block's statement loop: Ended at the end of the text (a
// notice `missingNum`) or after the block's '}'; Skipped after a stray
// punctuation mark (a warning `puncNum`); Statement when a statement begins.
enum class BlockStep { Ended, Skipped, Statement };
BlockStep NextInBlock(Parser_CString_hv& ps, int missingNum, int puncNum) {
    if (ps.isAtEnd()) {
        ps.makeNotice(missingNum, "missing '}' at end");
        return BlockStep::Ended;
    }
    const int c = ps.peekChar();
    if (c == '}') {
        ps.removeChar();
        return BlockStep::Ended;
    }
    if (ps.control->classes[c & 0xFF] & PUNC_CHAR_PROP) {
        char b[4];
        ps.removeChar();
        ps.makeWarning(puncNum, "unexpected punctuation %s", PuncName(c, b));
        return BlockStep::Skipped;
    }
    return BlockStep::Statement;
}

// The statements of a project's block after its "{", for both models:
// `field` reads the value after "token =", `object` the object that a token
// without punctuation begins (false when it knows no such object).
template <class Field, class Object>
void ReadBlockStatements(Parser_CString_hv& ps, Field field, Object object) {
    char token[TOKEN_MAX + 1];
    for (;;) {
        const BlockStep step = NextInBlock(ps, -2895, -2891);
        if (step == BlockStep::Ended) return;
        if (step == BlockStep::Skipped) continue;
        ps.readToken(token, TOKEN_MAX);
        const int p = ps.readPunc();
        if (p == '=') {
            field(token);
        } else if (p) {
            ps.makeError(-2892, "unexpected punctuation '%c' (expecting '=' or '{')", p);
            ps.returnChar(p);
            ps.skipStatement();
        } else if (!object(token)) {
            ps.makeWarning(-2911, "unknown or ignored object");
            SkipObject(ps);
        }
        if (Failing(ps)) {
            ps.clearError();
            SkipRestOfBlock(ps);
            return;
        }
        if (StatementEnd(ps, -2894)) return;
    }
}

// The block of a net project, after its "{".
void ReadNetProjectBlock(Parser_CString_hv& ps, JovaProject& project) {
    ReadBlockStatements(
        ps,
        [&](const char* token) {
            if (std::strcmp(token, "dummy") != 0) ps.makeWarning(-2893, "unknown or ignored field");
            ps.skipStatement();
        },
        [&](const char* token) {
            if (std::strcmp(token, "BNet") != 0) return false;
            ReadNetBlock(ps, project);
            return true;
        });
}

// The parts block of a project core, after its "{".
void ReadPartsBlock(Parser_CString_hv& ps, ProjectCore_hv& project) {
    char type[TOKEN_MAX + 1];
    char b[4];
    for (;;) {
        const BlockStep step = NextInBlock(ps, -3684, -3680);
        if (step == BlockStep::Ended) return;
        if (step == BlockStep::Skipped) continue;
        ps.readToken(type, TOKEN_MAX);
        const int p = ps.readPunc();
        if (p) ps.makeWarning(-3681, "unexpected punctuation %s", PuncName(p, b));
        if (std::strcmp(type, "BNet") == 0) {
            ProjectPart_hv* part = new BnetProjectPart_hv(&project, (const char*)nullptr, nullptr);
            part->parse(ps);
        } else {
            ps.makeWarning(-3682, "unknown Project part '%s'", type);
            SkipObject(ps);
        }
        ps.clearError();
        if (StatementEnd(ps, -3683)) return;
    }
}

// The block of a project core, after its "{".
void ReadCoreBlock(Parser_CString_hv& ps, ProjectCore_hv& project) {
    ReadBlockStatements(
        ps,
        [&](const char* token) {
            if (std::strcmp(token, "Version") == 0 || strcasecmp(token, "VersionFileFormat") == 0) {
                ps.skipSpaces();
                (void)ps.readNumber();   // read and not kept
            } else {
                ps.makeWarning(-2893, "unknown or ignored field");
                ps.skipStatement();
            }
        },
        [&](const char* token) {
            if (std::strcmp(token, "Parts") != 0) return false;
            char name[TOKEN_MAX + 1];
            if (!ReadName(ps, name, -3678, "Parts")) {
                SkipObject(ps);
                return true;
            }
            const int open = ps.readPunc();
            if (open != '{') {
                ps.makeError(-3679, "missing open brace");
                if (open) ps.returnChar(open);
                SkipObject(ps);
            } else {
                ReadPartsBlock(ps, project);
            }
            return true;
        });
}

// The reading steps shared by both models.
template <class P, class Parse>
P* ReadProjectFile(FileSpec_hv& stream, Parse parse) {
    const char* path = stream.path ? stream.path : "";
    try {
        stream.readIntoString(0, 0);
    } catch (rept_hv*) {
        return nullptr;
    }
    int64_t n = 0;
    const char* text = stream.getString(&n);
    auto release = [&] {
        if (!stream.inMemory) stream.setOwnedContents(nullptr, 0);
    };
    int kind = UNKNOWN_FILETYPE, version = 0, container = -1, encoding = ASCII_ENCODING;
    FindFileTypeFromContents_hv(text, n, &kind, &version, &container, &encoding, nullptr, path);
    const char* display = FileTypeStr_hv[PROJECT_FILETYPE];
    if (container == 1)
        newwarn_hv(-2900, "'%s' files must not be binary, but this file is indicated to be", display);
    const bool bom = n >= 2 && (((unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE) ||
                                ((unsigned char)text[0] == 0xFE && (unsigned char)text[1] == 0xFF));
    if (bom || encoding == UTF16LE_ENCODING || encoding == UTF16BE_ENCODING) {
        newwarn_hv(-3898, "'%s' files must be in ASCII character encoding, but this file is in %s encoding", display,
                   "UTF-16 BOM");
    } else if (FindCharEncoding(text, n > 0x7FFFFFFF ? 0x7FFFFFFF : (int)n) == INVALID_UTF8_ENCODING) {
        newwarn_hv(-3898, "'%s' files must be in ASCII character encoding, but this file is in %s encoding", display,
                   "other");
    }
    if (kind != PROJECT_FILETYPE) {
        newerr_hv(-2901, "not a %s file (it is a %s file)", display,
                  FileTypeStr_hv[kind >= 0 && kind < NUM_FILETYPES ? kind : UNKNOWN_FILETYPE]);
        release();
        return nullptr;
    }
    if (version != FILE_FORMAT_VERSION)
        newwarn_hv(-2902, "this Project was stored using a %s version of file format (=%d). It may not read correctly",
                   version == 0 ? "unknown" : version < 1 ? "old" : "new", version);
    if (rex_hv == -4) {
        release();
        return nullptr;
    }
    P* project = nullptr;
    try {
        InChannel_CString_hv channel(text, n, path);
        project = parse(channel, path);
    } catch (rept_hv*) {
        project = nullptr;
    }
    release();
    if (project) {
        project->filePath.clear();
        project->filePath.add8(path);
    }
    return project;
}

bool AnyPartNamed(const ProjectCore_hv& project, const ProjectPart_hv* except, const char* name) {
    for (const ProjectPart_hv* p : project.parts)
        if (p != except && std::strcmp(p->name, name) == 0) return true;
    return false;
}

bool SameText(const strin_hv& a, const strin_hv& b) {
    return a.num() == b.num() && (a.num() == 0 || std::memcmp(a.start, b.start, (size_t)a.num()) == 0);
}

void SetText(strin_hv& s, const char* text) {
    s.clear();
    s.add8(text ? text : "");
}

// What differs between the two models where their code is the same: the
// tag in a net's project list, the current project and the counter of
// untitled names.
template <class P>
struct ProjectModel;
template <>
struct ProjectModel<JovaProject> {
    static constexpr uint16_t tag = JOVA_PROJECT_TAG;
    static JovaProject*& current() { return CurProject; }
    static int& counter() { return ProjectCounter; }
};
template <>
struct ProjectModel<ProjectCore_hv> {
    static constexpr uint16_t tag = PROJECT_CORE_TAG;
    static ProjectCore_hv*& current() { return CurCore; }
    static int& counter() { return CoreCounter; }
};

template <class P>
P* CurrentProject() {
    MutexLock_hv lock(MainProject_mutx);
    return ProjectModel<P>::current();
}

template <class P>
void SetCurrentProject(P* project) {
    MutexLock_hv lock(MainProject_mutx);
    ProjectModel<P>::current() = project;
}

// A project going away stops being the current one.
template <class P>
void ForgetCurrentProject(const P* project) {
    MutexLock_hv lock(MainProject_mutx);
    if (ProjectModel<P>::current() == project) ProjectModel<P>::current() = nullptr;
}

// The net's project of the model, from the tags in its project list.
template <class P>
P* ProjectOfNet(const Bnet_bn* net) {
    if (!net) return nullptr;
    for (void* p : net->projs)
        if (p && static_cast<ProjectTag*>(p)->tag == ProjectModel<P>::tag) return static_cast<P*>(p);
    return nullptr;
}

// Asks on the console for the name of a new project (offering the next
// untitled name) and makes it; null when cancelled or not a legal name.
template <class P>
P* AskNewProject() {
    MutexLock_hv lock(MainProject_mutx);
    char name[64];
    Snprintf8_hv(name, sizeof name, "Untitled_%d", ProjectModel<P>::counter()++);
    if (AskIDName_hv(name, false, "Enter ID name of new >-Jovira project:")) return nullptr;
    if (!IsLegal(name)) return nullptr;
    return new P(name);
}

rept_hv* NoProjectOpen() {
    return newerr_hv(-2884,
                     "can't add net to project, because there is no project open (create one with File -> New Project)");
}

// Writes either model's file: an untitled project first takes the legal
// form of the file's base name.  The project's file path is the new one
// while the text is composed (a core's parts are written relative to it),
// and stays so only when the file is written.
template <class P>
rept_hv* WriteProjectFile(P& project, FileSpec_hv& stream, const Enviro_hv* env) {
    const char* path = stream.path ? stream.path : "";
    if (std::strcmp(project.name, "Untitled") == 0) NameFromFile(project.name, path);
    const std::string former = project.filePath.getCStr();
    SetText(project.filePath, path);
    FileStr text(0, LINE_WIDTH);
    WriteHead(text, env);
    rept_hv* r = Okay_rept_hv;
    if constexpr (std::is_same_v<P, JovaProject>) project.writeToString(text);
    else r = project.writeToString(text);
    if (r == Okay_rept_hv || r->severity < ERROR_ERR) r = PutText(stream, text);
    if (r != Okay_rept_hv) SetText(project.filePath, former.c_str());
    return r;
}

}  // namespace

const ParseControl& ProjectParseControl_hv() {
    static CharProps_hv* classes = [] {
        CharProps_hv* t = MakeStdCharProps_hv();
        AddCharProp_hv(t, "\"(){}[]<>=,;:|", PUNC_CHAR_PROP);
        AddCharProp_hv(t, "/", COMMENT_CHAR_PROP);
        return t;
    }();
    static ParseControl control = SlashCommentControl(classes, 0);
    return control;
}

// ---- Net projects --------------------------------------------------------------

JovaProject::JovaProject(const char* nameA) {
    ASSERT_hv(nameA && IsLegal(nameA));
    CopyName(name, nameA);
    env = CurEnv_hv;
    tag = JOVA_PROJECT_TAG;
}

JovaProject::~JovaProject() {
    ForgetCurrentProject(this);
    void* self = static_cast<ProjectTag*>(static_cast<void*>(this));
    // Take the project out of every net's list first: a net that outlives
    // this call (its owner refused to close it) must not point here.
    for (Bnet_bn* net : nets)
        while (net->projs.removeOne(self)) {
        }
    std::vector<Bnet_bn*> closing;
    closing.swap(nets);
    for (Bnet_bn* net : closing) CloseBnetAndFree(net);
    tag = 0;
}

// The net destructor's hook (model/bnet.cpp).
extern void (*NetLeavingProjects_bn)(Bnet_bn& net);

namespace {

// A net closed on its own goes out of its projects' lists.
void LeaveProjects(Bnet_bn& net) {
    for (void* p : net.projs)
        if (p && static_cast<ProjectTag*>(p)->tag == JOVA_PROJECT_TAG) {
            std::vector<Bnet_bn*>& nets = static_cast<JovaProject*>(p)->nets;
            for (size_t i = 0; i < nets.size();)
                if (nets[i] == &net) nets.erase(nets.begin() + (long)i);
                else ++i;
        }
    net.projs.clear();
}

// Installed when the library is loaded, before any thread can close a net.
[[maybe_unused]] const bool HookInstalled = (NetLeavingProjects_bn = LeaveProjects, true);

}  // namespace

void JovaProject::addNet(Bnet_bn& net) {
    void* self = static_cast<ProjectTag*>(static_cast<void*>(this));
    ASSERT_hv(!Lists(net, self));
    nets.push_back(&net);
    net.projs.add(self);
}

void JovaProject::writeToString(FileStr& t) {
    void* self = static_cast<ProjectTag*>(static_cast<void*>(this));
    Tabs(t, 0);
    t < "Project ";
    t < name;
    t < " {\n";
    for (Bnet_bn* net : nets) {
        ASSERT_hv(Lists(*net, self));
        Tabs(t, 1);
        t < "BNet ";
        t < net->name;
        t < " {\n";
        QuotedField(t, 2, "FileName", net->filename ? net->filename : "");
        Tabs(t, 2);
        t < "};\n";
    }
    Tabs(t, 1);
    t < "};\n";
    t.indent = StrTabs_hv;
}

rept_hv* JovaProject::writeToFile(FileSpec_hv& stream) { return WriteProjectFile(*this, stream, env); }

JovaProject* ReadProject_to_write(FileSpec_hv& stream, int) {
    return ReadProjectFile<JovaProject>(stream, [](InChannel_CString_hv& channel, const char* path) {
        return ParseProjects<JovaProject>(channel, path, ReadNetProjectBlock);
    });
}

JovaProject* GetProject_Jova() { return CurrentProject<JovaProject>(); }

JovaProject* GetProject_Jova(const Bnet_bn* net) { return ProjectOfNet<JovaProject>(net); }

JovaProject* GetProject_Jova(const Vnet_hv* vnet) { return vnet ? GetProject_Jova(vnet->getBnet()) : nullptr; }

void SetProject(JovaProject* project) { SetCurrentProject(project); }

rept_hv* AddNetToProject(Bnet_bn* net) {
    JovaProject* current = GetProject_Jova();
    if (!current) return NoProjectOpen();
    JovaProject* own = GetProject_Jova(net);
    if (own == current) return newerr_hv(-2885, "net is already part of current project");
    if (own)
        return newerr_hv(-2886, "can't add net to current project, because it is already part of another project (%s)",
                         own->name);
    if (net) current->addNet(*net);
    return Okay_rept_hv;
}

rept_hv* AddNetToProject(Vnet_hv* vnet) { return AddNetToProject(vnet ? vnet->getBnet() : nullptr); }

JovaProject* NewProject(Vnet_hv*) { return AskNewProject<JovaProject>(); }

// ---- Project cores -------------------------------------------------------------

ProjectCore_hv::ProjectCore_hv(const char* nameA) {
    ASSERT_hv(nameA && IsLegal(nameA));
    CopyName(name, nameA);
}

ProjectCore_hv::~ProjectCore_hv() {
    ForgetCurrentProject(this);
    std::vector<ProjectPart_hv*> owned;
    owned.swap(parts);
    for (ProjectPart_hv* p : owned) {
        p->project = nullptr;
        delete p;
    }
    tag = 0;
}

rept_hv* ProjectCore_hv::writeToString(FileStr& t) {
    Tabs(t, 0);
    t < "Project ";
    t < name;
    t < " {\n";
    Tabs(t, 1);
    char num[32];
    Snprintf8_hv(num, sizeof num, "%g", 0.5);
    t < "Version = ";
    t < num;
    t < ";\n";
    Tabs(t, 1);
    t < "Parts P1 {\n";
    // Every part is written, also one whose only user is the project file, so
    // that a file read and written again keeps all its parts.
    for (ProjectPart_hv* part : parts) part->writeCoreToFile(t);
    Tabs(t, 2);
    t < "};\n";
    Tabs(t, 1);
    t < "};\n";
    t.indent = StrTabs_hv;
    return Okay_rept_hv;
}

rept_hv* ProjectCore_hv::writeToFile(FileSpec_hv& stream) { return WriteProjectFile(*this, stream, CurEnv_hv); }

ProjectPart_hv* ProjectCore_hv::addPart(ProjectPart_hv* part, void* user) {
    ASSERT_hv(part);
    part->addRef(user);
    bool listed = false;
    for (ProjectPart_hv* p : parts) listed = listed || p == part;
    if (!listed) parts.push_back(part);
    part->project = this;
    return part;
}

void ProjectCore_hv::releasePart(ProjectPart_hv* part, void* user) {
    if (!part || !part->removeRef(user)) return;
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i] == part) {
            parts.erase(parts.begin() + (long)i);
            break;
        }
    part->project = nullptr;
    delete part;
}

ProjectPart_hv* ProjectCore_hv::getPartNamed(const char* nameA, const char*) const {
    if (!nameA) return nullptr;
    for (ProjectPart_hv* p : parts)
        if (std::strcmp(p->name, nameA) == 0) return p;
    return nullptr;
}

ProjectPart_hv* ProjectCore_hv::getPartForObj(const void* object) const {
    for (ProjectPart_hv* p : parts)
        if (p->getObj() == object) return p;
    return nullptr;
}

ProjectCore_hv* ReadProject(FileSpec_hv& stream, int) {
    return ReadProjectFile<ProjectCore_hv>(stream, [](InChannel_CString_hv& channel, const char* path) {
        return ParseProjects<ProjectCore_hv>(channel, path, ReadCoreBlock);
    });
}

ProjectCore_hv* GetProject_hv() { return CurrentProject<ProjectCore_hv>(); }

ProjectCore_hv* GetProject_hv(const Bnet_bn* net) { return ProjectOfNet<ProjectCore_hv>(net); }

ProjectCore_hv* GetProject_hv(const Vnet_hv* vnet) { return vnet ? GetProject_hv(vnet->getBnet()) : nullptr; }

void SetProject(ProjectCore_hv* project) { SetCurrentProject(project); }

Bnet_bn* AddNetToProjectCore(Vnet_hv* vnet) {
    if (!GetProject_hv()) {
        NoProjectOpen();
        return nullptr;
    }
    return vnet ? vnet->getBnet() : nullptr;
}

ProjectCore_hv* NewProjectCore(Vnet_hv*) { return AskNewProject<ProjectCore_hv>(); }

// ---- Parts ------------------------------------------------------------------------

ProjectPart_hv::ProjectPart_hv(ProjectCore_hv* projectA, const char* path, void* user) {
    SetText(absPath, path);
    if (projectA) projectA->addPart(this, user);
    else users.push_back(user);
}

ProjectPart_hv::~ProjectPart_hv() = default;

int ProjectPart_hv::addRef(void* user) {
    users.push_back(user);
    return (int)users.size();
}

bool ProjectPart_hv::removeRef(void* user) {
    for (size_t i = 0; i < users.size(); ++i)
        if (users[i] == user) {
            users.erase(users.begin() + (long)i);
            break;
        }
    return users.empty();
}

void ProjectPart_hv::setName(const char* nameA) {
    char base[PROJECT_NAME_MAX + 1];
    CopyName(base, nameA);
    if (!project || !AnyPartNamed(*project, this, base)) {
        CopyName(name, base);
        return;
    }
    // The name is the base, shortened as far as the number needs so that
    // it fits the 30 characters of a name, then '_' and the first number no
    // other part carries after that base.  The numbers taken are found in
    // one pass over the parts (a project of thousands of parts of one name
    // must not search them all again for every number tried); the first free
    // one is at most the number of other parts, so the search always ends.
    const int baseLen = (int)std::strlen(base);
    auto keepFor = [baseLen](size_t k) {
        int len = 2;   // '_' and the first digit
        for (size_t v = k; v >= 10; v /= 10) ++len;
        return baseLen < PROJECT_NAME_MAX - len ? baseLen : PROJECT_NAME_MAX - len;
    };
    const size_t limit = project->parts.size() + 1;
    std::vector<char> taken(limit, 0);
    for (const ProjectPart_hv* p : project->parts) {
        if (p == this) continue;
        const char* under = std::strrchr(p->name, '_');
        if (!under || !under[1] || (under[1] == '0' && under[2])) continue;
        size_t k = 0;
        const char* d = under + 1;
        for (; *d >= '0' && *d <= '9' && k < limit; ++d) k = k * 10 + (size_t)(*d - '0');
        if (*d || k >= limit) continue;
        const int keep = (int)(under - p->name);
        if (keep == keepFor(k) && std::strncmp(p->name, base, (size_t)keep) == 0) taken[k] = 1;
    }
    size_t k = 0;
    while (taken[k]) ++k;
    char candidate[PROJECT_NAME_MAX + 1];
    Snprintf8_hv(candidate, sizeof candidate, "%.*s_%zu", keepFor(k), base, k);
    CopyName(name, candidate);
}

void BnetProjectPart_hv::setName(const char* nameA) { ProjectPart_hv::setName(nameA ? nameA : "Net"); }

BnetProjectPart_hv::BnetProjectPart_hv(ProjectCore_hv* projectA, Bnet_bn* netA, void* user)
    : ProjectPart_hv(projectA, (const char*)nullptr, user), net(netA) {
    if (!net) {
        setName(nullptr);
        return;
    }
    if (!net->filename && QuestionsAllowed_hv()) {
        try {
            SaveBnetAsk(*net, nullptr, true);
        } catch (rept_hv*) {
            // The report is pending (a cancelled save leaves none); the part
            // has no file.
        }
    }
    SetText(absPath, net->filename);
    setName(net->name);
}

void ProjectPart_hv::writeCoreToFile(FileStr& t) {
    const char* reference = project ? project->filePath.getCStr() : "";
    if (relPath.empty() && !absPath.empty()) FindRelativePath(relPath, absPath.getCStr(), reference);
    if (absPath.empty() && !relPath.empty()) {
        try {
            ResolveRelativePath(absPath, relPath.getCStr(), reference);
        } catch (rept_hv*) {
            absPath.clear();   // a path above the top of the directory tree stays unknown
        }
    }
    Tabs(t, 2);
    t < getTypeName();
    t < " ";
    t < name;
    t < " {\n";
    QuotedField(t, 3, "FileRel", relPath.getCStr());
    QuotedField(t, 3, "FileAbs", absPath.getCStr());
    Tabs(t, 3);
    t < "FileRequired = ";
    t < (required ? "TRUE" : "FALSE");
    t < ";\n";
    writeToFile(t);
    Tabs(t, 3);
    t < "};\n";
}

void ProjectPart_hv::parse(Parser_hv& parser) {
    Parser_CString_hv& ps = static_cast<Parser_CString_hv&>(parser);
    const char* kind = ps.kind;
    const char* pname = ps.name;
    ps.kind = getTypeName();
    char token[TOKEN_MAX + 1];
    if (!ReadName(ps, token, -2882, getTypeName())) {
        // The part stays, under the default name, so that it is written
        // back with a name that reads.
        setName(nullptr);
        ps.clearError();
        SkipObject(ps);
    } else {
        setName(token);
        ps.name = name;
        ReadFieldBlock(ps, [&](const char* field) {
            if (!std::strcmp(field, "FileAbs") || !std::strcmp(field, "FileAbsolute")) {
                ReadTextValue(ps, absPath);
            } else if (!std::strcmp(field, "FileRel") || !std::strcmp(field, "FileRelative")) {
                ReadTextValue(ps, relPath);
            } else if (!std::strcmp(field, "FileRequired")) {
                ps.skipSpaces();
                const bool value = ps.readBool();
                if (!Failing(ps)) required = value;
            } else {
                return false;
            }
            return true;
        });
    }
    ps.kind = kind;
    ps.name = pname;
    verifyFileExists();
}

rept_hv* ProjectPart_hv::verifyFileExists() {
    const char* P = project ? project->filePath.getCStr() : "";
    if (!relPath.empty()) {
        strin_hv x;
        bool resolved = true;
        try {
            ResolveRelativePath(x, relPath.getCStr(), P);
        } catch (rept_hv*) {
            resolved = false;
        }
        if (resolved && DoesFileExist_hv(x)) {
            if (!SameText(absPath, x)) {
                if (!absPath.empty())
                    Printf_hv("Changing part file's absolute path '%s' to '%s' based on its relative path '%s'.\n",
                              absPath.getCStr(), x.getCStr(), relPath.getCStr());
                absPath.copy(x);
            }
            return Okay_rept_hv;
        }
    }
    if (!relPath.empty() || !absPath.empty()) {
        if (!absPath.empty() && DoesFileExist_hv(absPath)) {
            strin_hv r;
            FindRelativePath(r, absPath.getCStr(), P);
            if (!SameText(r, relPath)) {
                if (!relPath.empty())
                    Printf_hv("Changing part file's relative path '%s' to '%s' based on its absolute path '%s'.\n",
                              relPath.getCStr(), r.getCStr(), absPath.getCStr());
                relPath.copy(r);
            }
            return Okay_rept_hv;
        }
        strin_hv dir;
        strin_hv projectPath(P);
        GetDirPath_hv<true>(dir, projectPath);
        strin_hv y;
        y.add(dir);
        y.add8(GetFileName_hv(relPath.empty() ? absPath.getCStr() : relPath.getCStr()));
        if (DoesFileExist_hv(y)) {
            strin_hv r;
            FindRelativePath(r, y.getCStr(), P);
            Printf_hv("Changing part file's relative path '%s' to '%s' because file wasn't there, but one was found "
                      "in directory of project file '%s'.\n",
                      relPath.getCStr(), r.getCStr(), dir.getCStr());
            absPath.copy(y);
            relPath.copy(r);
            return Okay_rept_hv;
        }
    }
    if (!required) {
        Printf_hv("File '%s' was not found.\n", absPath.getCStr());
        return NoReq_rept_hv;
    }
    const char* shown = relPath.empty() ? absPath.getCStr() : relPath.getCStr();
    if (QuestionsAllowed_hv()) {
        bool cancelled = false;
        if (AskYesOrNoC_hv(0, 0, bool3(1), &cancelled, "Can't find %s part file '%s'.  Would you like to locate it?",
                           getTypeName(), shown) &&
            !cancelled) {
            const char* types = !std::strcmp(getTypeName(), "BNet")       ? "BNET ALLL"
                                : !std::strcmp(getTypeName(), "GisImage") ? "GISI ALLL"
                                                                           : "ALLL";
            (void)types;   // the console prompt offers every file
            FileSpec_hv* start = new FileSpec_hv(NewStrCopy_hv(P), CurEnv_hv);
            std::unique_ptr<FileSpec_hv> chosen(
                AskOpenFile_fc_hv(start, "Locate %s part file that was '%s'", getTypeName(), shown));
            if (chosen && chosen->path && *chosen->path) {
                SetText(absPath, chosen->path);
                FindRelativePath(relPath, absPath.getCStr(), P);
                return Okay_rept_hv;
            }
        }
    }
    return newerr_hv(-3698, "can't find %s part file '%s'", getTypeName(), shown);
}

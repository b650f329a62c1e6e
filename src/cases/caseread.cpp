// Reading case data files: opening a stream's input channel, finding the
// heading past stamps, empty lines and comments, mapping its columns to
// nodes (adding nodes when asked), and reading rows into case records, with
// the policies for labels and numbers the net does not hold.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "cases/casefile.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "editing/newnodes.h"
#include "editing/statelists.h"
#include "editing/undo.h"
#include "foundation/arrays.h"
#include "foundation/geometry.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/Print.h"
#include "textio/fileutil.h"
#include "textio/filenames.h"
#include "textio/inchannel.h"
#include "textio/stream.h"
#include "foundation/stredit.h"

bool Case_file_read_likelihoods_pref = true;
bool Case_file_quoted_is_always_state_label_pref = true;
bool Case_file_accepts_indexed_nodes_pref = true;
double Added_nodes_posn_of_first_pref[2] = {100, 70};
double Added_nodes_spacing_offset_pref[2] = {220, 150};

namespace {

bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }

// ---- Lines ----------------------------------------------------------------------------------

}  // namespace

namespace {
bool IsUtf8Mark(const char* p) {
    return (unsigned char)p[0] == 0xEF && (unsigned char)p[1] == 0xBB && (unsigned char)p[2] == 0xBF;
}
}  // namespace

// Reads lines until one holds data outside comments ("//" and '|' end a
// line, "/*" to "*/" may span lines; blanks are skipped).  Returns the first
// data character in `line` with the line's start in *lineStart, or null at
// the end of the input.  Each line end read is entered in the channel's
// line table, so that the line number of any position read is a lookup.
const char* NextDataLine(InChannel_hv& chan, strin_hv& line, int64_t* lineStart, int* lineNum) {
    bool inComment = false;
    for (;;) {
        int64_t posn = 0;
        const bool more = chan.readLine(line, &posn);
        // Read in order, each line's start is the table's last entry: its
        // number is the table's length, with no search.
        vect_hv<int64_t>& starts = chan.lineStarts;
        if (starts.num() == 0 && posn == 0) starts.addOne(0);
        const bool inOrder = starts.num() > 0 && starts[starts.num() - 1] == posn;
        // Going on from a saved position, the channel knows the number; a
        // line the table already reaches is looked up in it.  Else the
        // number is counted only when asked for (see below).
        int num = inOrder ? starts.num() : posn == chan.knownLineStart ? chan.knownLineNum : 0;
        if (num == 0 && starts.num() > 0 && posn <= starts[starts.num() - 1]) num = chan.lineNumOf(posn, nullptr);
        if (more && inOrder) starts.addOne(chan.getCurPosn());
        if (num > 0) {
            chan.readLineStart = posn;
            chan.readLineNum = num;
            chan.knownLineStart = more ? chan.getCurPosn() : -1;
            chan.knownLineNum = more ? num + 1 : 0;
        }
        const char* p = line.getCStr();
        // A UTF-8 byte-order mark before the first line is no text of it.
        if (posn == 0 && IsUtf8Mark(p)) p += 3;
        while (*p) {
            if (inComment) {
                if (p[0] == '*' && p[1] == '/') {
                    inComment = false;
                    p += 2;
                } else {
                    ++p;
                }
                continue;
            }
            if (*p == ' ') ++p;
            else if (p[0] == '/' && p[1] == '/') break;
            else if (p[0] == '/' && p[1] == '*') {
                inComment = true;
                p += 2;
            } else if (*p == '|') break;
            else {
                *lineStart = posn;
                // A line met at a position the channel knows nothing of (a
                // host's kept position) has no number here (0): counting
                // the lines before it would make reading there cost the
                // length of the file.  A message about it counts them then.
                if (lineNum) *lineNum = num;
                return p;
            }
        }
        if (!more && line.empty()) return nullptr;
        if (!more) return nullptr;
    }
}

namespace {

// "case 7 on line 3 (char 5) of file 'x.cas'": where a position lies.
const char* WhereText(strin_hv& out, InChannel_hv& chan, long long caseID, int64_t posn) {
    out.clear();
    if (caseID >= 0) out.printf(60, "case %lld on ", caseID);
    int col = 0;
    const int line = posn >= 0 ? chan.lineNumOf(posn, &col) : 0;
    out.printf(80, "line %d (char %d)", line, col);
    if (chan.name[0]) {
        out.add(" of file '");
        out.add(chan.name);
        out.addch('\'');
    }
    return out.getCStr();
}

// Notices about values are posted while the thread holds fewer than half
// the environment's report limit; past that they would only flood it.
bool MayPostNotice() {
    const Enviro_hv* env = CurEnv_hv;
    return !env || Num_repts_TLS < env->floodLimit / 2;
}

// The undo command of what reading a case file adds to a net (nodes,
// states, a wider range): each addition is one undoable step.
constexpr int ADD_FROM_CASE_FILE_UNDO = 630;

bool IsSepChar(char c) { return c == '\t' || c == ','; }
// ASCII classes, without the locale's table lookups of <cctype>.
bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Copies a quoted text starting after its opening quote, translating
// escapes; returns the position after the closing quote, or null when the
// quote is left open.  With `keepQuotes` the quotes are copied too.
const char* CopyQuoted(strin_hv& token, const char* p, bool keepQuotes) {
    if (keepQuotes) token.addch('"');
    while (*p && *p != '"') {
        if (*p == '\\' && p[1]) {
            token.addch((char)CharFromNameArr_hv[(unsigned char)p[1]]);
            p += 2;
        } else {
            token.addch(*p++);
        }
    }
    if (!*p) return nullptr;
    if (keepQuotes) token.addch('"');
    return p + 1;
}

bool IsOpener(char c) { return c == '{' || c == '(' || c == '['; }
char CloserOf(char c) { return c == '{' ? '}' : c == '(' ? ')' : ']'; }

// Copies a bracketed group starting at its opener, nested groups and
// quoted texts whole; returns the position after its closer, or null when
// the group is left open.
const char* CopyGroup(strin_hv& token, const char* p) {
    char stack[64];
    int depth = 0;
    while (*p) {
        const char c = *p;
        if (c == '"') {
            p = CopyQuoted(token, p + 1, true);
            if (!p) return nullptr;
            continue;
        }
        token.addch(c);
        ++p;
        if (IsOpener(c)) {
            if (depth == (int)sizeof stack) return nullptr;   // nesting this deep is no value
            stack[depth++] = CloserOf(c);
        } else if (depth > 0 && c == stack[depth - 1]) {
            if (--depth == 0) return p;
        }
    }
    return nullptr;
}

// After a field: skips blanks and comments, takes one separator, and gives
// the start of the next field, or null when the line ends.  A separator at
// the end of the line gives the line's end: an empty field follows, which a
// row reads when it still has a column for it.
const char* AfterField(const char* p) {
    bool separated = false;
    for (;;) {
        while (*p == ' ') ++p;
        if (p[0] == '/' && p[1] == '*') {
            const char* close = std::strstr(p + 2, "*/");
            if (!close) {
                newerr_hv(-2626, "multi-line comment found starting on a line which has case information");
                return nullptr;
            }
            p = close + 2;
            continue;
        }
        if (!separated && IsSepChar(*p)) {
            separated = true;
            ++p;
            continue;
        }
        break;
    }
    if (*p == 0 || *p == '\r' || (p[0] == '/' && p[1] == '/')) return separated ? p : nullptr;
    return p;
}


}  // namespace

bool BlanksSeparateIn(const char* path) {
    if (!path) return true;
    // The text after the last '.' of the last path component; every row
    // asks, so this is done by hand rather than through the file-name code.
    const char* dot = nullptr;
    for (const char* q = path; *q; ++q) {
        if (*q == '.') dot = q;
        else if (*q == '/') dot = nullptr;
    }
    if (!dot) return true;
    const char* ext = dot + 1;
    static const char* const noBlanks[] = {"csv", "tsv", "data", "test", "all"};
    for (const char* e : noBlanks)
        if (strcasecmp(ext, e) == 0) return false;
    return true;
}

const char* GetCaseFileToken(strin_hv& token, const char* from, bool* quoted, CaseFileControl& control) {
    token.clear();
    if (quoted) *quoted = false;
    if (!from) return nullptr;
    const char* p = from;
    const char c = *p;
    if (c == 0 || c == '\r' || c == '\n') return nullptr;
    if (c == '"') {
        if (quoted) *quoted = true;
        p = CopyQuoted(token, p + 1, false);
        return p ? AfterField(p) : nullptr;
    }
    if (IsOpener(c) || (c == '~' && (p[1] == '{' || p[1] == '('))) {
        if (c == '~') {
            token.addch('~');
            ++p;
        }
        p = CopyGroup(token, p);
        return p ? AfterField(p) : nullptr;
    }
    const char* s = p;
    while (*p) {
        const char d = *p;
        if (IsSepChar(d)) break;
        if (d == ' ' && control.blankSeparates) break;
        if (d != ' ' && IsAsciiSpace(d)) break;
        if (control.lastColumn && d == '|') break;
        if (d == '/' && (p[1] == '*' || p[1] == '/')) break;
        ++p;
    }
    int n = (int)(p - s);
    // Where blanks do not separate, those before a separator are no part of
    // the field, as those after it are not: "a0 ,b1" reads as "a0 , b1" does.
    if (!control.blankSeparates)
        while (n > 0 && s[n - 1] == ' ') --n;
    if (control.lastColumn && n > 0 && s[n - 1] == '.') --n;
    token.add(s, n);
    if (control.lastColumn && *p == '|') return nullptr;   // the rest of the line is a comment
    return AfterField(p);
}

// ---- Channel ---------------------------------------------------------------------------------

// A stream whose answer is unknown (-1) is taken to have a heading.
bool3 DoesCaseFileHaveHeading(const FileSpec_hv& file) { return file.hasHeading == 0 ? 0 : 1; }

InChannel_hv* OpenCaseFileChan(FileSpec_hv& file, bool forWriting) {
    if (file.channel) return file.channel;
    const bool wasOpen = file.isOpen();
    const char* path = file.path ? file.path : "";
    std::unique_ptr<InChannel_hv> chan;
    int kind = 0, version = 0, container = -1, encoding = ASCII_ENCODING;
    if (file.inMemory || file.fd >= 0) {
        // A descriptor is read whole, so that the channel can move back and
        // forth in it as in a file.
        if (!file.inMemory) file.readIntoString(0, -3907, true);
        int64_t n = 0;
        const char* text = file.getString(&n);
        // Recognised before the channel is made: a text in memory marked as
        // 16-bit is refused by the channel itself, with a vaguer message.
        // A UTF-8 mark is skipped (the line reader passes over it): the
        // text after it decides.
        const int mark = n >= 3 && IsUtf8Mark(text) ? 3 : 0;
        if (!wasOpen)
            FindFileTypeFromContents_hv(text + mark, n - mark, &kind, &version, &container, &encoding, nullptr, path);
        // A NUL byte is refused when a reading reaches it: reading one row
        // of a long text looks at that row only.
        if (wasOpen || encoding == ASCII_ENCODING) chan.reset(new InChannel_CString_hv(text, n, path, true));
    } else {
        chan.reset(new InChannel_File_hv(path, forWriting ? "rb+" : "rb"));
        if (!wasOpen) {
            char start[5] = {};
            const bool mark = chan->readNChars(start, 3) == 3 && IsUtf8Mark(start);
            chan->gotoPosn(mark ? 3 : 0);
            FindFileTypeFromContents_hv(*chan, &kind, &version, &container, &encoding, nullptr);
            chan->gotoPosn(0);
        }
    }
    if (!wasOpen) {
        if (encoding != ASCII_ENCODING) {
            const char* what = encoding == UTF8_ENCODING                                        ? "UTF-8"
                               : encoding == UTF16LE_ENCODING || encoding == UTF16BE_ENCODING ? "UTF-16 BOM"
                                                                                               : "other";
            ThrowRept(newerr_hv(-3893, "the case data file must be an ASCII file, but it is %s character encoded, in file %s",
                                what, path));
        }
        if (kind != UNKNOWN_FILETYPE && kind != CASE_FILETYPE && kind != KBCASE_FILETYPE &&
            kind != TEXT_DATA_FILETYPE && kind != DATABASE_FILETYPE)
            newwarn_hv(-2081, "not a case data file (it is a %s file), for file %s",
                       kind > 0 && kind < NUM_FILETYPES ? FileTypeStr_hv[kind] : "unknown", path);
        if (kind == CASE_FILETYPE) {
            if (version == 0) newnotice_hv(-2450, "case file doesn't indicate format version, for file %s", path);
            else if (version < 0 || version > 2)
                newwarn_hv(-2082,
                           "these cases were stored using a %s version of file format (%d), in file %s. They may not "
                           "read correctly",
                           version < 0 ? "old" : "new", version, path);
        }
    }
    file.channel = chan.release();
    return file.channel;
}

// ---- Heading ---------------------------------------------------------------------------------

void NextAddedNodePlace(double place[2], double startY) {
    place[1] += Added_nodes_spacing_offset_pref[1];
    if (place[1] > 700) {
        place[0] += Added_nodes_spacing_offset_pref[0];
        place[1] = startY;
    }
}

void ReadCaseFileHeading(InChannel_hv& chan, bool3 hasHeading, Bnet_bn* net, BndList_bn& columns, int* idnumCol,
                         int* numcasesCol, AddCaseNewEN addNodes, char** unmatchedNames, const coord_hv* firstPosn) {
    ASSERT_hv(addNodes == DONT_ADD_NEW || addNodes == QUERY_ADD_NEW || addNodes == PRINT_AND_ADD_NEW ||
              addNodes == QUIETLY_ADD_NEW);
    double place[2] = {firstPosn ? (double)firstPosn->x : Added_nodes_posn_of_first_pref[0],
                       firstPosn ? (double)firstPosn->y : Added_nodes_posn_of_first_pref[1]};
    const double startY = place[1];
    *idnumCol = -1;
    *numcasesCol = -1;
    columns.clear();
    if (unmatchedNames) *unmatchedNames = nullptr;
    chan.rewind();
    strin_hv line, token, unmatched;
    int64_t lineStart = 0;
    const char* p = NextDataLine(chan, line, &lineStart, nullptr);
    if (!p) return;
    CaseFileControl control;
    control.blankSeparates = BlanksSeparateIn(chan.name);
    for (int i = 0; p; ++i) {
        const char* before = p;
        p = GetCaseFileToken(token, p, nullptr, control);
        ASSERT_hv(!p || p > before);
        if (hasHeading == 0) {
            token.clear();
            token.printf(20, "X%d", i);
        }
        const char* text = token.getCStr();
        Bnode_bn* node = nullptr;
        if (std::strcmp(text, "IDnum") == 0) {
            if (*idnumCol < 0) {
                *idnumCol = i;
                columns.add(nullptr);
                continue;
            }
            newwarnbeep_hv(-2274, "multiple IDnum columns in case file '%s'", chan.name);
        } else if (std::strcmp(text, "NumCases") == 0) {
            if (*numcasesCol < 0) {
                *numcasesCol = i;
                columns.add(nullptr);
                continue;
            }
            newwarnbeep_hv(-2275, "multiple NumCases columns in case file '%s'", chan.name);
        }
        int cut = 0;
        // hasSuffixIndex gives the position after the opening bracket.
        if (Case_file_accepts_indexed_nodes_pref && token.num() >= 3 && token.hasSuffixIndex(&cut) && cut > 1) {
            token.setLength(cut - 1);
            text = token.getCStr();
        }
        if (net && text[0]) node = net->findNodeLabeled(text);
        if (node && columns.indexOf(node) >= 0) {
            if (hasHeading != -1)
                newwarn_hv(-2277,
                           "more than 1 column for variable '%s' in case file '%s' (only first column will be used)",
                           node->getName(), chan.name);
            node = nullptr;
        } else if (!node && net) {
            if (text[0] == 0 || std::strcmp(text, "*") == 0 || text[0] == '{' || text[0] == '(') {
                columns.add(nullptr);
                continue;
            }
            unmatched.add(text);
            unmatched.add(", ");
            bool add = addNodes == PRINT_AND_ADD_NEW || addNodes == QUIETLY_ADD_NEW;
            if (addNodes == QUERY_ADD_NEW) {
                bool3 yes = 1;
                add = AskYesOrNo_hv(-9032, 0, yes, nullptr, "Add node '%s' from case file '%s'?", text, chan.name);
            }
            if (add) {
                UndoGroupScope group(&net->undoer, net, ADD_FROM_CASE_FILE_UNDO);
                node = AddNewNode(net, BnodeModelAddFromCases_bn, text, place);
                if (node && std::strcmp(node->getName(), text) != 0) (void)node->setTitle(NewStrCopy_hv(text));
                NextAddedNodePlace(place, startY);
                if (!SpareReserveExists_hv()) {
                    newerr_mem_hv(-2276, 0, "to add all the >-node-s from file '%s'", chan.name);
                    columns.add(node);
                    break;
                }
            }
        }
        columns.add(node);
    }
    if (hasHeading == 0) chan.rewind();
    if (unmatchedNames && unmatched.num() >= 2) {
        unmatched.setLength(unmatched.num() - 2);
        *unmatchedNames = NewStrCopy_hv(unmatched.getCStr());
    }
}

void ReadCaseFileHeading(FileSpec_hv& file, Bnet_bn* net, BndList_bn& columns, int* idnumCol, int* numcasesCol,
                         AddCaseNewEN addNodes, char** unmatchedNames, const coord_hv* firstPosn) {
    ASSERT_hv(file.channel);   // chanp
    ReadCaseFileHeading(*file.channel, DoesCaseFileHaveHeading(file), net, columns, idnumCol, numcasesCol, addNodes,
                        unmatchedNames, firstPosn);
}

// ---- Rows -----------------------------------------------------------------------------------

namespace {

// What one row's reading knows about where it is, for messages.
struct RowPlace {
    InChannel_hv& chan;
    long long caseID;
    int64_t lineStart;
    const char* lineText;   // the line buffer's text
    strin_hv& scratch;
    // The position text of a point of the line.
    const char* at(const char* p) {
        return WhereText(scratch, chan, caseID, lineStart + (p ? p - lineText : 0));
    }
};

// The answer to a question about a value: 'A' add this one, 'L' add all,
// 'S' skip this one, 'K' skip all, 'H' halt.
char Ask(AddCaseNewEN policy, const char* choicesAdd, const char* mesg) {
    const char* choices = policy == QUERY_ADD_NEW ? choicesAdd : "Skip,Skip All,Halt";
    std::unique_ptr<strin_hv> answer(AskChoice_hv(0, 0, choices, "Skip", "%s", mesg));
    const char* a = answer ? answer->getCStr() : "Skip";
    if (std::strcmp(a, "Halt") == 0) return 'H';
    if (std::strcmp(a, "Skip All") == 0) return 'K';
    if (std::strcmp(a, "Skip") == 0) return 'S';
    if (std::strcmp(a, "Add All States") == 0 || std::strcmp(a, "Expand All") == 0) return 'L';
    if (std::strcmp(a, "Add State") == 0 || std::strcmp(a, "Expand Bounds") == 0) return 'A';
    ASSERT_hv(0);
    return 'S';
}

// Reports an edit's failure re-worded with the position; -4 when it carries
// the user-halted category, else 0.
int Reword(rept_hv* r, RowPlace& place, const char* p) {
    if (!r || r == NoReq_rept_hv || r->severity < ERROR_ERR) return 0;
    const bool halted = r->didUserAbort();
    std::unique_ptr<char[]> mesg(NewStrCopy_hv(r->mesg ? r->mesg : ""));
    const int number = r->number;
    if (!r->isGeneric()) r->clear();
    newerr_hv(number, "%s, in %s", mesg.get(), place.at(p));
    return halted ? -4 : 0;
}

// The parent configurations of a node, as a double (no overflow).
double ParentConfigs(const Bnode_bn& nd) {
    double n = 1;
    for (const Bnode_bn* p : nd.preds)
        if (p && p->getNumStates() > 0) n *= p->getNumStates();
    return n;
}

// The bytes each state of a node takes besides table entries: its belief,
// a likelihood entry, a level, a name, title and comment pointer, and what
// inference keeps per state.
constexpr double BytesPerStateBesidesTables = 64;

}  // namespace

double MostStatesFromData(const Bnode_bn& nd) {
    double perState = 4.0 * ParentConfigs(nd) + BytesPerStateBesidesTables;
    for (const Bnode_bn* child : nd.succs) {
        if (!child) continue;
        double rest = child->getNumStates() > 0 ? child->getNumStates() : 1;
        for (const Bnode_bn* p : child->preds)
            if (p && p != &nd && p->getNumStates() > 0) rest *= p->getNumStates();
        perState += 4.0 * rest;
    }
    const double room = MaxMemoryLimit - (double)MemoryInUse_hv();
    const double most = room > 0 ? std::floor(room / perState) : 0;
    return most < (double)INT_MAX ? most : (double)(INT_MAX - 1);
}

namespace {

// Gives the node a state for label T (policy 4 or 5); the new state's index,
// or -1 when refused (an error posted), or -4 when the user halted.
int AddStateForLabel(Bnode_bn& nd, const char* T, AddCaseNewEN policy, RowPlace& place, const char* p) {
    Varbl_bn& var = nd.var;
    UndoGroupScope group(nd.net ? &nd.net->undoer : nullptr, nd.net, ADD_FROM_CASE_FILE_UNDO);
    if (T[0] == '#') {
        const char* stop = nullptr;
        const long long k = ParseInteger<long long>(T + 1, nullptr, &stop);
        // Digits only: "#-" or "#+" is no index (read as 0 it would cut the
        // node down to one state).  Never fewer states than the node has.
        const bool digits = T[1] >= '0' && T[1] <= '9';
        const bool grows = var.discrete == CONTINUOUS_VAR || k >= var.numstates;
        if (!(digits && grows && stop && *stop == 0 && k >= 0)) {
            newerr_hv(-2084, "unknown value '%.80s' for variable '%s', appears in %s", T, nd.getName(), place.at(p));
            return -1;
        }
        // The whole count is made in one step below: refused here first
        // when the memory limit could not hold it.
        const double most = MostStatesFromData(nd);
        if (k >= INT_MAX || (double)k + 1 > most) {
            newerr_hv(-2084,
                      "unknown value '%.80s' for variable '%s' (a state index past the %.0f states a node made from "
                      "data may have under the memory limit), appears in %s",
                      T, nd.getName(), most, place.at(p));
            return -1;
        }
        if (var.discrete != CONTINUOUS_VAR && var.statenames && (void*)var.statenames != UNDEF_PTR)
            newwarn_hv(-2785, ">-node '%s' is losing its state names because a state with no name (just called #%d) is being added",
                       nd.getName(), (int)k);
        if (var.discrete == CONTINUOUS_VAR) {
            rept_hv* r = nd.setDiscrete(DISCRETE_VAR, false, REGULAR_CHECK);
            if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return Reword(r, place, p) == -4 ? -4 : -1;
        }
        rept_hv* r = nd.setStates((int)k + 1, nullptr, nullptr, nullptr, nullptr, false, REGULAR_CHECK);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return Reword(r, place, p) == -4 ? -4 : -1;
        if (var.numstates != (int)k + 1) return -1;
    } else {
        if ((double)var.numstates + 1 > MostStatesFromData(nd)) {
            newerr_hv(-2084, "unknown value '%.80s' for variable '%s' (no room for another state under the memory "
                             "limit), appears in %s", T, nd.getName(), place.at(p));
            return -1;
        }
        if (var.discrete == CONTINUOUS_VAR) {
            rept_hv* r = nd.setDiscrete(DISCRETE_VAR, false, REGULAR_CHECK);
            if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return Reword(r, place, p) == -4 ? -4 : -1;
            r = var.numstates > 0 ? SetStateLabel(nd, 0, T, false)
                                  : InsertNodeStateLabelled(nd, -1, T, UndefDbl_hv, 1.0f, REGULAR_CHECK);
            if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return Reword(r, place, p) == -4 ? -4 : -1;
        } else {
            if (!(var.statenames && (void*)var.statenames != UNDEF_PTR)) {
                newwarn_hv(-2786,
                           "trying to add named states (e.g. '%.80s') to >-node '%s' whose states were not named, so "
                           "perhaps some of the new names actually refer to existing states",
                           T, nd.getName());
                if (var.numstates > 0 && var.numstates <= 20 && Integer_StateNames_bn)
                    (void)nd.setStateNames(Integer_StateNames_bn, NO_CHECK);
            }
            rept_hv* r = InsertNodeStateLabelled(nd, -1, T, UndefDbl_hv, 1.0f, REGULAR_CHECK);
            if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return Reword(r, place, p) == -4 ? -4 : -1;
        }
    }
    if (policy != QUIETLY_ADD_NEW && MayPostNotice())
        newnotice_hv(-2452, "state '%.80s' added to variable '%s' to read %s", T, nd.getName(), place.at(p));
    return var.numstates - 1;
}

// Gives a discrete node a state with level x (policy 4 or 5); its index, or
// -1 when refused.
int AddStateForNumber(Bnode_bn& nd, double x, AddCaseNewEN policy, RowPlace& place, const char* p) {
    Varbl_bn& var = nd.var;
    if ((double)var.numstates + 1 > MostStatesFromData(nd)) {
        newerr_hv(-2084, "unknown value %g for variable '%s' (no room for another state under the memory limit), "
                         "appears in %s", x, nd.getName(), place.at(p));
        return -1;
    }
    UndoGroupScope group(nd.net ? &nd.net->undoer : nullptr, nd.net, ADD_FROM_CASE_FILE_UNDO);
    const int at = var.levelsOrdered() && var.levels
                       ? FindIndexToAddNewElementToOrderedArray(x, var.levels, var.numstates, -1)
                       : var.numstates;
    rept_hv* r = InsertNodeState(nd, at, nullptr, x, 1.0f, REGULAR_CHECK);
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return Reword(r, place, p) == -4 ? -4 : -1;
    const int st = var.findStateWithLevel(x);
    if (st < 0) return -1;
    if (policy != QUIETLY_ADD_NEW && MayPostNotice())
        newnotice_hv(-2455, "added state %d to variable '%s', with level %g, to read %s", st, nd.getName(), x,
                     place.at(p));
    return st;
}

// What reading one value did: read (or missing), the case to be skipped
// (a notice said why), a value that could not be read (its error pending,
// the value left out), or a halt.
enum ValueResult { VALUE_OK = 0, VALUE_SKIPPED = -1, VALUE_BAD = -2, VALUE_HALT = -4 };

// Under an asking policy, the answer to `mesg` among `choices` decides the
// action for this value (add or skip) and, for the "All" answers, the
// policy for the rest of the reading.  False for a halt.
bool Decide(AddCaseNewEN& act, AddCaseNewEN& policy, const char* choices, const char* mesg) {
    const char a = Ask(act, choices, mesg);
    if (a == 'H') return false;
    if (a == 'K') policy = DONT_ADD_NEW;
    if (a == 'L') policy = PRINT_AND_ADD_NEW;
    act = a == 'A' || a == 'L' ? PRINT_AND_ADD_NEW : DONT_ADD_NEW;
    return true;
}

// A label that names no state of the node.
int UnknownLabel(Valu2_bn& v, Bnode_bn& nd, const char* T, AddCaseNewEN& policy, RowPlace& place, const char* p) {
    v.setState(UNDEF_STATE, nd.var);
    AddCaseNewEN act = policy;
    if (act == ASK_SKIP_NEW || act == QUERY_ADD_NEW) {
        char mesg[400];
        Snprintf8_hv(mesg, sizeof mesg, "value '%.80s' is not one of the possible states of variable '%s', in %s", T,
                 nd.getName(), place.at(p));
        if (!Decide(act, policy, "Add State,Add All States,Skip,Skip All,Halt", mesg)) return VALUE_HALT;
    }
    switch (act) {
        case REPORT_NEW:
            newerr_hv(-2084, "unknown value '%.80s' for variable '%s', appears in %s", T, nd.getName(), place.at(p));
            return VALUE_BAD;
        case DONT_ADD_NEW:
            if (MayPostNotice())
                newnotice_hv(-2453, "unknown value '%.80s' for variable '%s', so case is skipped, in %s", T,
                             nd.getName(), place.at(p));
            return VALUE_SKIPPED;
        default: {
            const int st = AddStateForLabel(nd, T, act, place, p);
            if (st == -4) return VALUE_HALT;
            if (st < 0) return VALUE_BAD;   // refused: reported, the value stays missing
            v.setState(st, nd.var);
            return VALUE_OK;
        }
    }
}

// A number that matches no state of a node with states, or lies outside a
// continuous node's range.
int UnknownNumber(Valu2_bn& v, Bnode_bn& nd, double x, AddCaseNewEN& statePolicy, AddCaseNewEN& rangePolicy,
                  RowPlace& place, const char* p) {
    Varbl_bn& var = nd.var;
    const bool range = var.discrete == CONTINUOUS_VAR;
    AddCaseNewEN& policy = range ? rangePolicy : statePolicy;
    AddCaseNewEN act = policy;
    if (act == ASK_SKIP_NEW || act == QUERY_ADD_NEW) {
        char mesg[400];
        if (range)
            Snprintf8_hv(mesg, sizeof mesg, "value %g for variable '%s' is out of bounds (as defined in node properties), in %s",
                     x, nd.getName(), place.at(p));
        else
            Snprintf8_hv(mesg, sizeof mesg, "value %g does not correspond to any state of variable '%s', in %s", x,
                     nd.getName(), place.at(p));
        if (!Decide(act, policy,
                    range ? "Expand Bounds,Expand All,Skip,Skip All,Halt" : "Add State,Add All States,Skip,Skip All,Halt",
                    mesg))
            return VALUE_HALT;
    }
    switch (act) {
        case REPORT_NEW:
            if (range)
                newerr_hv(-2086, "value %g for variable '%s' is out of bounds (as defined in node properties), in %s", x,
                          nd.getName(), place.at(p));
            else
                newerr_hv(-2086, "value %g is not one of the possibilities for variable '%s', in %s", x, nd.getName(),
                          place.at(p));
            return VALUE_BAD;
        case DONT_ADD_NEW:
            if (MayPostNotice()) {
                if (range)
                    newnotice_hv(-2456,
                                 "skipping value %g for variable '%s' because it is out of bounds (as defined in node "
                                 "properties), in %s",
                                 x, nd.getName(), place.at(p));
                else
                    newnotice_hv(-2456,
                                 "skipping value %g for variable '%s' because it is not one of the possibilities, in %s",
                                 x, nd.getName(), place.at(p));
            }
            return VALUE_SKIPPED;
        default:
            if (range) {
                {
                    UndoGroupScope group(nd.net ? &nd.net->undoer : nullptr, nd.net, ADD_FROM_CASE_FILE_UNDO);
                    var.expandRangeToInclude(x, false);
                }
                if (act != QUIETLY_ADD_NEW && MayPostNotice())
                    newnotice_hv(-2454, "range of variable '%s' expanded to include %g, to read %s", nd.getName(), x,
                                 place.at(p));
                const int st = var.numstates > 0 ? var.toStateFromRealModify(x, OUTBOUNDS_QUIET) : UNDEF_STATE;
                v.setStateReal(st >= 0 ? st : UNDEF_STATE, x, var);
            } else {
                const int st = AddStateForNumber(nd, x, act, place, p);
                if (st == -4) return VALUE_HALT;
                if (st < 0) return VALUE_BAD;
                v.setStateReal(st, x, var);
            }
            return VALUE_OK;
    }
}

// A field holds one value: text after it (past blanks) is refused, rather
// than the value read and the rest dropped ("<2 3", "1 +- 0.5x").
int WholeFieldRead(Valu2_bn& v, Bnode_bn& nd, const char* T, int n, const char* stop, RowPlace& place,
                   const char* p) {
    while (stop < T + n && IsAsciiSpace(*stop)) ++stop;
    if (stop >= T + n) return VALUE_OK;
    v.setState(UNDEF_STATE, nd.var);   // the value read is dropped with the field
    newerr_hv(-2787, "illegal value '%.80s' for variable '%s' (it goes on after the value, with '%.20s'), in %s", T,
              nd.getName(), stop, place.at(p));
    return VALUE_BAD;
}

bool IsMissingWord(const char* T, int n) {
    if (n == 0) return true;
    if (n == 1) return T[0] == '*' || T[0] == '?' || T[0] == ' ';
    return (n == 2 && T[0] == 'N' && T[1] == 'A') || (n == 3 && std::strcmp(T, "N/A") == 0);
}

int SetFromLabel(Valu2_bn& v, Bnode_bn& nd, const char* T, int n, AddCaseNewEN& statePolicy, RowPlace& place,
                 const char* p) {
    const int st = FindStateLabeled_Other(T, T + n, nd.var);
    if (st >= 0 && st < nd.var.numstates) {
        v.setState(st, nd.var);
        return VALUE_OK;
    }
    return UnknownLabel(v, nd, T, statePolicy, place, p);
}

// Sets value v of node nd from the field text T (quoted when Q).
int SetValueFromField(Valu2_bn& v, Bnode_bn& nd, strin_hv& token, bool Q, AddCaseNewEN& statePolicy,
                      AddCaseNewEN& rangePolicy, RowPlace& place, const char* p) {
    Varbl_bn& var = nd.var;
    const char* T = token.getCStr();
    int n = token.num();
    if (!Case_file_read_likelihoods_pref && n > 0 && std::strchr("<>[{(~", T[0])) {
        token.clear();
        token.addch('?');
        T = token.getCStr();
        n = 1;
    }
    if (!Q && IsMissingWord(T, n)) {
        const bool titled = var.statetitles && var.findStateTitled(T) >= 0;
        const bool named = n >= 2 && var.statenames && (void*)var.statenames != UNDEF_PTR && var.findStateNamed(T) >= 0;
        if (!titled && !named) {
            v.setState(UNDEF_STATE, var);
            return VALUE_OK;
        }
        // A state titled so: the word names it.
        return SetFromLabel(v, nd, T, n, statePolicy, place, p);
    }
    const char c = n > 0 ? T[0] : 0;
    // Value texts outside the range: refused under the policies that add
    // nothing, stretched under the others.
    const bool stretch =
        rangePolicy == QUERY_ADD_NEW || rangePolicy == PRINT_AND_ADD_NEW || rangePolicy == QUIETLY_ADD_NEW;
    const OutBoundsEN bounds = stretch ? OUTBOUNDS_STRETCH : OUTBOUNDS_ERROR;
    if (!Q && (c == '<' || c == '>' || c == '[' || c == '{' || c == '(' || c == '~')) {
        const char* stop = T;
        rept_hv* r = v.fromStringm(T, T + n, var, bounds, &stop);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return Reword(r, place, p) == -4 ? VALUE_HALT : VALUE_BAD;
        return WholeFieldRead(v, nd, T, n, stop, place, p);
    }
    if (IsAsciiLetter(c) || c == '#' || c == '_' ||
        (Q && Case_file_quoted_is_always_state_label_pref) ||
        (var.discrete != CONTINUOUS_VAR && !var.levels))
        return SetFromLabel(v, nd, T, n, statePolicy, place, p);
    if (!(IsAsciiDigit(c) || c == '-' || c == '.' || c == '$' || c == '+')) {
        newerr_hv(-2787, "illegal value '%.80s' for variable '%s', in %s", T, nd.getName(), place.at(p));
        return VALUE_BAD;
    }
    v.setState(UNDEF_STATE, var);
    double x = UndefDbl_hv;
    rept_hv* r = str_to_double_hv(&x, c == '$' ? T + 1 : T);
    if (r && r != NoReq_rept_hv) {
        std::unique_ptr<char[]> numMesg(NewStrCopy_hv(r->mesg ? r->mesg : ""));
        if (!r->isGeneric()) r->clear();
        if (std::strstr(T, "+-")) {
            const char* stop = T;
            rept_hv* g = v.fromStringm(T, T + n, var, bounds, &stop);
            if (g && g != NoReq_rept_hv && g->severity >= ERROR_ERR) {
                const int number = g->number;
                if (!g->isGeneric()) g->clear();
                newerr_hv(number, "%s, in %s", numMesg.get(), place.at(p));
                return VALUE_BAD;
            }
            return WholeFieldRead(v, nd, T, n, stop, place, p);
        }
        return SetFromLabel(v, nd, T, n, statePolicy, place, p);
    }
    if (var.numstates > 0) {
        const int st = var.toStateFromRealModify(x, OUTBOUNDS_QUIET);
        if (st >= 0 && st < var.numstates) {
            v.setStateReal(st, x, var);
            return VALUE_OK;
        }
    } else {
        bool inside = !Defined(x) || !var.levels;
        if (!inside) {
            double lo = 0, hi = 0;
            var.findMinMaxValue(lo, hi);
            inside = x >= lo && x <= hi;
        }
        if (inside) {
            v.setStateReal(UNDEF_STATE, x, var);
            return VALUE_OK;
        }
    }
    return UnknownNumber(v, nd, x, statePolicy, rangePolicy, place, p);
}

// An ID field: a 64-bit decimal integer filling the field, or followed only
// by "." or ".0"; -1 for anything else, a negative number or one past the
// 64-bit range.  An empty field gives 0.
long long ParseIDnum(const char* T, int n) {
    if (n == 0) return 0;
    const char* stop = nullptr;
    const char* end = T + n;
    const char* digits = T + (T[0] == '-' || T[0] == '+' ? 1 : 0);
    if (digits == end || !std::isdigit((unsigned char)*digits)) return -1;
    const long long id = ParseInteger<long long>(T, end, &stop);
    if (stop < end && std::isdigit((unsigned char)*stop)) return -1;   // past the 64-bit range
    const long long rest = end - stop;
    if (!(rest == 0 || (rest == 1 && stop[0] == '.') || (rest == 2 && stop[0] == '.' && stop[1] == '0'))) return -1;
    return id < 0 ? -1 : id;
}

thread_local strin_hv RowToken;    // the field being read; kept to spare an allocation per row
thread_local strin_hv RowScratch;  // position texts of messages

}  // namespace

int ReadCase(icase_bn& cs, InChannel_hv& chan, const BndList_bn& columns, const vect_hv<int>* columnToValue,
             int idnumCol, int numcasesCol, long long* rowPosn, AddCaseNewEN& statePolicy,
             AddCaseNewEN& rangePolicy, strin_hv& lineBuffer) {
    int64_t lineStart = 0;
    int lineNum = 0;
    const char* p = NextDataLine(chan, lineBuffer, &lineStart, &lineNum);
    if (!p) return -13;
    const char* lineText = lineBuffer.getCStr();
    const int64_t rowStart = lineStart + (p - lineText);
    if (rowPosn) *rowPosn = rowStart;
    cs.rowIndex = lineNum > 0 ? lineNum : -1;
    RowPlace place{chan, -1, lineStart, lineText, RowScratch};
    CaseFileControl control;
    control.blankSeparates = BlanksSeparateIn(chan.name);
    strin_hv& token = RowToken;
    const int ncols = columns.num();
    bool skipped = false, bad = false;
    int c = 0;
    for (; c < ncols && p; ++c) {
        control.lastColumn = c == ncols - 1;
        const char* fieldAt = p;
        bool quoted = false;
        p = GetCaseFileToken(token, p, &quoted, control);
        ASSERT_hv(!p || p > fieldAt || *fieldAt == 0);
        if (c == idnumCol) {
            cs.IDnum = ParseIDnum(token.getCStr(), token.num());
            place.caseID = cs.IDnum;
            continue;
        }
        if (c == numcasesCol) {
            const char* T = token.getCStr();
            double f = UndefDbl_hv;
            rept_hv* r = IsMissingWord(T, token.num()) ? nullptr : str_to_double_hv(&f, T);
            if (r && r != NoReq_rept_hv) {
                if (!r->isGeneric()) r->clear();
                newerr_hv(-2083, "illegal number '%.80s' for NumCases, in %s", T, place.at(fieldAt));
                return -3;
            }
            if (!Defined(f)) f = 1.0;
            // The library's infinity is a number near the largest double.
            if (IsPosInfinity_hv(f) || f < 0) {
                newerr_hv(-2083, "illegal number '%.80s' for NumCases, in %s", T, place.at(fieldAt));
                return -3;
            }
            cs.freq = f;
            continue;
        }
        Bnode_bn* nd = columns[c];
        if (!nd) continue;
        const int iv = columnToValue ? (*columnToValue)[c] : c;
        ASSERT_hv(0 <= iv && iv < cs.numVars() && cs.getVar(iv) == &nd->var);
        const int res = SetValueFromField(cs.values[(size_t)iv], *nd, token, quoted, statePolicy, rangePolicy,
                                          place, fieldAt);
        if (res == VALUE_HALT) return -4;
        if (res == VALUE_SKIPPED) skipped = true;
        if (res == VALUE_BAD) bad = true;
    }
    if (c < ncols) {
        newerr_hv(-2088, "too few entries (%d, but preceeding row had %d), in %s", c, ncols, place.at(lineText + (rowStart - lineStart)));
        return -3;
    }
    // An empty field after a trailing separator is no extra entry.
    if (p && *p && *p != '\r' && !(p[0] == '/' && p[1] == '/')) {
        newerr_hv(-2087, "too many entries (the preceeding row only had %d, but this has more), in %s", ncols,
                  place.at(p));
        return -3;
    }
    return bad ? -2 : skipped ? -1 : 0;
}

bool UpdateProgressBar(Userwait_hv*, FileSpec_hv& file, int total, int done, double* fraction) {
    if (fraction) *fraction = total == -1 ? file.getFractionRead() : total > 0 ? (double)done / total : 0;
    return false;
}

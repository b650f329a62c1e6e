// Reading the visual section of text net files: the visual net blocks of
// the net block, the visual blocks of node blocks with their link
// sub-blocks, fonts, nodeset styles and page setups.
//
// Each reader reports through the parser, with its context (the object, its
// name and the keyword being read), and goes on after each fault.  Values
// are checked for range as they are read: one out of range is reported and
// the field keeps its value, so whatever was read can be written again.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/strin.h"
#include "foundation/names.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/Parser.h"
#include "textio/Print.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"
#include "visual/vnet.h"

namespace {

// Longest token taken. Buffers are one larger, for the closing zero.
constexpr int TOKEN_MAX = 1023;
constexpr int MAX_COORD = 16383;

// A word's index is stored as the form itself, so the order here must match the display form
// constants: "LABELBOX" is 5 and "BELIEFBARS" is 7.
const char* const DispFormWords[10] = {"DEFAULT", "ABSENT",    "POINT",      "SHAPE",      "LABEL",
                                       "LABELBOX", "ICON",     "BELIEFBARS", "BELIEFLINE", "BELIEFMETER"};
const char* const LabelingWords[5] = {"DEFAULT", "NAME", "TITLE", "NAMETITLE", "TITLENAME"};
const char* const JoinWords[3] = {"NONE", "BALL", "MERGE"};

// The keywords of a visual net block that are read (in table order).
enum VnetField {
    VF_NAME, VF_REALNET, VF_NODES, VF_DISPFORM, VF_DEFDISPFORM, VF_LABELING, VF_MAXENTRIES, VF_NODEFONT,
    VF_LINKFONT, VF_HIDELINKS, VF_LINKSTRENGTHS, VF_LINKJOIN, VF_BACKCOLOR, VF_PAGEBREAKCOLOR, VF_FILEHASVIS,
    VF_VISATEND, VF_PARTS, VF_WINDOWPOSN, VF_SCROLLPOSN, VF_COMMENTSHOWING, VF_COMMENTWINDOWPOSN, VF_RESOLUTION,
    VF_MAGNIFICATION, VF_DRAWINGBOUNDS, VF_SHOWPAGEBREAKS, VF_USEGRID, VF_GRIDSPACE, NUM_VNET_FIELDS
};
// Runs parallel to VnetField, and the index found here selects the reader. A new keyword needs the
// same place in both, or its value goes to another field. The comparison minds upper and lower
// case.
const char* const VnetFieldNames[NUM_VNET_FIELDS] = {
    "name",         "realnet",           "nodes",         "dispform",      "defdispform",    "nodelabeling",
    "NodeMaxNumEntries", "nodefont",     "linkfont",      "hidelinks",     "ShowLinkStrengths", "linkjoin",
    "backcolor",    "pagebreakcolor",    "filehasvis",    "visatend",      "parts",          "windowposn",
    "scrollposn",   "CommentShowing",    "CommentWindowPosn", "resolution", "magnification", "drawingbounds",
    "showpagebreaks", "usegrid",         "gridspace"};

enum VnodeField {
    NF_CENTER, NF_SIZE, NF_NOTDEFN, NF_DISPFORM, NF_FONT, NF_MAXENTRIES, NF_HIDDEN, NF_HEIGHT, NF_LINKS, NF_PARTS,
    NUM_VNODE_FIELDS
};
const char* const VnodeFieldNames[NUM_VNODE_FIELDS] = {"center", "size",  "<NotDefn>", "dispform", "font",
                                                       "MaxNumEntries", "hidden", "height", "links", "parts"};

// Field statuses while a block is read.
constexpr int NOT_READ = 1, WAS_READ = 3, READ_ILLEGAL = 0;

// Keywords written by no writer of this format, which have no reader:
// followed by "=" they are unknown fields.
bool HasNoReader(int f, bool node) {
    // "links" with "=" is refused here, while a link's data comes in "link N" sub-blocks, which
    // ReadVnodeBlock handles itself.
    if (node) return f == NF_LINKS || f == NF_PARTS;
    return f == VF_NAME || f == VF_NODES || f == VF_FILEHASVIS || f == VF_VISATEND || f == VF_PARTS;
}

// A keyword's index, searching from just after the last one found.
int Lookup(const char* word, const char* const* names, int n, int& last) {
    // Files that give their fields in table order are matched after few comparisons. After "size"
    // (1), "dispform" (3) is found on the second try. The index wraps round, so any order still
    // works, and the word just found is tried last. A failed search leaves `last` as it was.
    for (int k = 0; k < n; ++k) {
        const int i = (last + 1 + k) % n;
        if (std::strcmp(word, names[i]) == 0) return last = i;
    }
    return -1;
}

int WordIndex(const char* word, const char* const* words, int n) {
    for (int i = 0; i < n; ++i)
        if (std::strcmp(word, words[i]) == 0) return i;
    return -1;
}

// The reading loops test this on each pass so that they stop soon after a halt. The value -5 does
// not stop them as long as the spare reserve exists.
bool Halting() { return rex_hv == -4 || (rex_hv == -5 && !SpareReserveExists_hv()); }

// What the start of a statement in a visual block was.
enum class StatementHead { TOKEN, BLOCK_END, AGAIN };

// Reads the start of the next statement of a visual block: its first token
// into `token` (quoted or not, `quoted` telling) and the punctuation after it
// into `p`.  BLOCK_END at the block's closing brace, at the end of the text
// (reported with `noEndNumber`) or on a halt; AGAIN after stray punctuation
// (reported with `punctNumber` and `punctFormat`, and always passed over so
// that reading moves on).
StatementHead ReadStatementHead(Parser_CString_hv& ps, char* token, char& p, bool& quoted, int noEndNumber,
                                int punctNumber, const char* punctFormat) {
    // Tested before the end of the text, so that a halt is not reported as a block without its
    // closing brace.
    if (Halting()) return StatementHead::BLOCK_END;
    if (ps.isAtEnd()) {
        ps.makeError(noEndNumber, "no terminating '}' for %s", "visual");
        return StatementHead::BLOCK_END;
    }
    const int64_t before = ps.getCurPosn();
    // Failed looks at the report the parser keeps, so an error left from the last statement would
    // make a good value in this one look refused.
    ps.clearError();
    ps.skipSpaces();
    // Has to be seen before the token is read. It lets an empty quoted token count as a token,
    // where an empty unquoted one means that punctuation came first.
    quoted = ps.peekChar() == '"';
    p = ps.readTokenPunc(token, TOKEN_MAX);
    if (token[0] || quoted) return StatementHead::TOKEN;
    if (p == '}') return StatementHead::BLOCK_END;
    // A lone ';' passes without a report, so an extra semicolon between statements does no harm.
    if (p && p != ';') ps.makeError(punctNumber, punctFormat, CharName_hv((unsigned char)p));
    // If nothing was taken in, one character is removed. Without this the caller's loop would meet
    // the same character again for ever.
    if (ps.getCurPosn() == before) ps.removeChar();
    return StatementHead::AGAIN;
}

using Context = ParserContext_hv;

// Passes over the rest of a statement, up to its ';' or the block's '}'.
// Only braces and quotes nest: a parenthesis or bracket left open in a
// faulty statement must not take in the rest of the file.
void SkipStatement(Parser_hv& ps) {
    // The ';' or '}' that ends the skip is put back for the caller. Braced and quoted parts are
    // taken whole, so the semicolons in {a; b;} or "x;y" do not end the statement.
    while (!ps.isAtEnd()) {
        const int c = ps.NextNonWhite();
        if (c == '{') {
            ps.skipStructure('{', '}', true);
        } else if (c == '"') {
            ps.readQuotedText(nullptr, 0);
        } else if (c == ';' || c == '}') {
            ps.returnChar(c);
            return;
        }
    }
}

// A reader failed when it posted an error or worse.
bool Failed(const Parser_hv& ps) { return ps.kept && ps.kept != Okay_rept_hv && ps.kept->severity >= ERROR_ERR; }

void OutOfRange(Parser_hv& ps, const char* key, const char* value) {
    ps.makeError(-5940, "`%s` is out of range (%s)", key, value);
}

bool CoordsInRange(Parser_hv& ps, const char* key, const int* v, int n) {
    // Stops at the first number out of range, so a point or rectangle gives one such report.
    for (int i = 0; i < n; ++i)
        if (v[i] < -MAX_COORD || v[i] > MAX_COORD) {
            char buf[16];
            SPrintf(buf, (int)sizeof buf, "%d", v[i]);
            OutOfRange(ps, key, buf);
            return false;
        }
    return true;
}

// A list of n numbers "(a, b, ...)" (the parentheses may be left out),
// read strictly: a fault is reported where it stands, and nothing past it
// is taken in, so that an unclosed list cannot swallow what follows.
template <class T>
bool ReadNumbers(Parser_CString_hv& ps, T* v, int n) {
    // Both "(10, 20)" and "10, 20" are read, but a parenthesis once opened must be closed.
    char p = ps.readPunc();
    const bool paren = p == '(';
    if (!paren && p) ps.returnChar(p);
    for (int i = 0; i < n; ++i) {
        if (i) {
            p = ps.readPunc();
            if (p != ',') {
                if (p) ps.returnChar(p);
                ps.makeError(-3324, "missing ','");
                return false;
            }
        }
        // The numbers go straight into `v`, so after a failure it may be partly filled. Callers
        // pass a local array and copy it when the whole list was good.
        if constexpr (std::is_same_v<T, int>) v[i] = ps.readInt();
        else v[i] = ps.readNumber();
        // Leaves at once, so that a bad number is not followed by a second report about the comma
        // after it.
        if (Failed(ps)) return false;
    }
    if (paren) {
        p = ps.readPunc();
        if (p != ')') {
            if (p) ps.returnChar(p);
            ps.makeError(-3326, "missing ')'");
            return false;
        }
    }
    return true;
}

// A point, stored only when read whole and in range.
bool ReadPoint(Parser_CString_hv& ps, const char* key, coord_hv& dst) {
    int v[2];
    // The order matters: the range is checked after both numbers were read, and a halt is tested
    // last, since it can come during the reading. On failure `dst` is untouched.
    if (!ReadNumbers(ps, v, 2) || !CoordsInRange(ps, key, v, 2) || Halting()) return false;
    dst = coord_hv(v[0], v[1]);
    return true;
}

bool ReadRectangle(Parser_CString_hv& ps, const char* key, rect_hv& dst) {
    int v[4];
    if (!ReadNumbers(ps, v, 4) || !CoordsInRange(ps, key, v, 4) || Halting()) return false;
    dst = rect_hv(v[0], v[1], v[2], v[3]);
    return true;
}

// An int in lo..hi (or exactly `also`), stored only when read and in range.
void ReadIntIn(Parser_CString_hv& ps, const char* key, int& dst, int lo, int hi, int also) {
    const int v = ps.readInt();
    if (Failed(ps) || Halting()) return;
    // `also` admits one special value outside the range: with 0..1000000 and also = -1, the value
    // -1 passes and -2 is reported.
    if ((v < lo || v > hi) && v != also) {
        char buf[16];
        SPrintf(buf, (int)sizeof buf, "%d", v);
        OutOfRange(ps, key, buf);
        return;
    }
    dst = v;
}

bool Finite(Parser_hv& ps, const char* key, double v) {
    if (std::isfinite(v)) return true;
    // The test v != v is true for NaN alone.
    OutOfRange(ps, key, v != v ? "NaN" : v > 0 ? "INFINITY" : "-INFINITY");
    return false;
}

void ReadDouble(Parser_CString_hv& ps, const char* key, double& dst) {
    const double v = ps.readNumber();
    if (Failed(ps) || Halting() || !Finite(ps, key, v)) return;
    dst = v;
}

void ReadBoolInto(Parser_CString_hv& ps, bool& dst) {
    const bool v = ps.readBool();
    if (!Failed(ps) && !Halting()) dst = v;
}

// After a statement's value: its ';'.  Anything else is reported and the
// rest of the statement passed over, so that one fault gives one report.
void EndOfStatement(Parser_CString_hv& ps, int number, const char* format, const char* key) {
    // Reads the ';' if it is there. After a fault the skip stops at a ';', which is removed, or at
    // the block's '}', which is left so that the caller still finds the end of its block.
    const char p = ps.readPunc();
    if (p == ';') return;
    if (p) ps.returnChar(p);
    ps.makeError(number, format, key ? key : "");
    SkipStatement(ps);
    if (ps.peekChar() == ';') ps.removeChar();
}

// A font's name: printable characters other than the double quote and the
// backslash, which would not read back as written.
bool PlainFontName(const char* name) {
    // Compared as unsigned characters, so bytes above 127 are refused by the upper bound instead
    // of turning negative. An empty name passes.
    for (const unsigned char* s = (const unsigned char*)name; *s; ++s)
        if (*s < 0x20 || *s >= 0x7F || *s == '"' || *s == '\\') return false;
    return true;
}

void ReadFontField(Parser_CString_hv& ps, Vnet_hv& vn, FontSpec_hv& font) {
    // Read into a copy that starts from the present font, so a statement that gives just a size
    // keeps the name. A size of 0 means no font is set, and then the copy starts from the default.
    // The copy replaces the font after a full success, because ParseFont can fail halfway.
    FontSpec_hv desc = font.size != 0 ? font : FontSpec_hv();
    ps.clearError();
    ParseFont(ps, desc);
    if (!Failed(ps) && !Halting()) font = desc;
    (void)vn;
}

// ---- Link sub-blocks ----------------------------------------------------------

// The points of a path "((x, y), (x, y), ...)"; false when malformed (reported).
bool ReadPath(Parser_CString_hv& ps, vec_hv<coord_hv>& path) {
    path.clear();
    char p = ps.readPunc();
    if (p != '(') {
        if (p) ps.returnChar(p);
        ps.makeError(-3322, "missing '('");
        return false;
    }
    p = ps.readPunc();
    // An empty list "()" is well formed and gives true with no points; ParseLink then reports that
    // there are too few.
    if (p == ')') return true;
    if (p) ps.returnChar(p);
    for (;;) {
        coord_hv c(0, 0);
        if (!ReadPoint(ps, "path", c)) return false;
        path.add(c);
        p = ps.readPunc();
        if (p == ',') continue;
        if (p == ')') return true;
        if (p) ps.returnChar(p);
        ps.makeError(-3326, "missing ')'");
        return false;
    }
}

// Reads a link sub-block after "link N"; 0 keeps the link, -4 drops it.
int ParseLink(Parser_CString_hv& ps, VnLink_hv& link, int i) {
    // `i` counts from 0, but the file counts links from 1, and the reports use the file's number.
    char what[64];
    SPrintf(what, (int)sizeof what, "%s #%d of %s", "link", i + 1, "visual");
    Context context(ps, what, nullptr);
    char token[TOKEN_MAX + 1];
    char p = ps.readPunc();
    if (p != '{') {
        if (p) ps.returnChar(p);
        ps.makeError(-3105, "missing '{'");
        if (!Halting()) SkipStatement(ps);
        return -4;
    }
    for (;;) {
        // A halt drops the link, whereas the end of the text is reported and what was read so far
        // is kept.
        if (Halting()) return -4;
        if (ps.isAtEnd()) {
            ps.makeError(-3109, "no terminating '} for %s'", "link");
            return 0;
        }
        const int64_t before = ps.getCurPosn();
        ps.clearError();
        p = ps.readTokenPunc(token, TOKEN_MAX);
        if (!token[0]) {
            if (p == '}') return 0;
            if (p != ';') ps.makeError(-3106, "unexpected punctuation '%s'", CharName_hv((unsigned char)p));
            // The same guard as in ReadStatementHead: at least one character goes on each pass, or
            // the loop would not end.
            if (ps.getCurPosn() == before) ps.removeChar();
            continue;
        }
        if (p != '=') {
            if (p) ps.returnChar(p);
            ps.makeError(-3107, "missing '=' for '%s' statement", token);
            SkipStatement(ps);
            if (ps.peekChar() == ';') ps.removeChar();
            continue;
        }
        // Points into the local buffer, so it is cleared at the end of the pass, before the next
        // token overwrites the text it names.
        ps.field = token;
        bool known = true;
        try {
            if (!std::strcmp(token, "path")) {
                vec_hv<coord_hv> path;
                // Read into a path of its own, so a malformed one leaves the link's path as it
                // was.
                if (ReadPath(ps, path)) {
                    if (path.num() < 2) {
                        // A link is drawn by two points at least; a shorter
                        // path leaves the link to be laid anew.
                        ps.makeError(-3360, "not enough coordinates for a link path (there were %d)", path.num());
                        link.path.clear();
                    } else {
                        link.path = path;
                    }
                }
            } else if (!std::strcmp(token, "labelposn")) {
                rect_hv r = link.labelRect;
                if (ReadRectangle(ps, "labelposn", r)) {
                    link.labelRect = r;
                    // hasLabel is tested before it is set, so the segment goes to 0 for the first
                    // label position and a later one leaves it alone.
                    if (!link.hasLabel) link.labelSeg = 0;
                    link.hasLabel = true;
                }
            } else if (!std::strcmp(token, "linewidth")) {
                // The number is read to get past it, and is not stored.
                ps.readInt();
            } else if (!std::strcmp(token, "sharedsegments")) {
                int v = link.shareseg;
                // The range is 0 to 0, so 0 is the one value accepted; another number is reported
                // and shareseg keeps its value.
                ReadIntIn(ps, "sharedsegments", v, 0, 0, 0);
                link.shareseg = v;
            } else {
                known = false;
                ps.makeWarningUnknown(token, -3361, "unknown field '%s'", token);
                SkipStatement(ps);
            }
        } catch (rept_hv* r) {
            // A halt by the user or a lack of memory must end the whole reading, so it is thrown
            // on. Other thrown reports refuse this statement alone.
            if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
            SkipStatement(ps);
        }
        // For an unknown field this is a second skip, which does nothing more: SkipStatement puts
        // the ';' back and so stops at once when called again.
        if (Failed(ps) || !known) SkipStatement(ps);
        EndOfStatement(ps, -3108, "missing semicolon after %s statement", token);
        ps.field = nullptr;
    }
}

// A block after a word refused before its '{' was read: its braces.
void SkipBlock(Parser_CString_hv& ps, char p) {
    // `p` is the punctuation read after the word. If it was the '{', the structure is already open
    // and is skipped to its matching '}'. Otherwise `p` is put back, and the statement is passed
    // over up to its ';'.
    if (p == '{') ps.skipStructure('{', '}', true);
    else {
        if (p) ps.returnChar(p);
        SkipStatement(ps);
    }
}

// ---- Visual node fields -----------------------------------------------------------

void ReadVnodeField(Parser_CString_hv& ps, Vnode_hv& vn, int f, int& status) {
    const char* key = VnodeFieldNames[f];
    char word[TOKEN_MAX + 1];
    switch (f) {
        // The result can be ignored, as ReadPoint leaves the centre alone on failure.
        case NF_CENTER: ReadPoint(ps, key, vn.centre); break;
        case NF_SIZE: {
            coord_hv s = vn.size;
            if (ReadPoint(ps, key, s)) {
                vn.size = s;
                // Set together with the size, so a size that could not be read does not fix the
                // node at its old one.
                vn.size_fixed = true;
            }
            break;
        }
        case NF_DISPFORM: {
            ps.readToken(word, TOKEN_MAX);
            const int i = WordIndex(word, DispFormWords, 10);
            if (i < 0) {
                ps.makeError(-3117, "illegal value '%s'", word);
                // The illegal word leaves dispForm unchanged. The status is no longer NOT_READ, so
                // a second such statement is still reported as a duplicate.
                status = READ_ILLEGAL;
            } else {
                vn.dispForm = i;
            }
            break;
        }
        case NF_FONT: ReadFontField(ps, *vn.vnet, vn.font); break;
        // -1 is let through because it stands for "use the visual net's limit" when the parts are
        // laid out.
        case NF_MAXENTRIES: ReadIntIn(ps, key, vn.maxStates, 0, 1000000, -1); break;
        case NF_HIDDEN: ReadBoolInto(ps, vn.hidden); break;
        case NF_HEIGHT: ReadIntIn(ps, key, vn.height, 1, 1000000000, 1); break;
        // "<NotDefn>" ends up here; "links" and "parts" have been turned away before by
        // HasNoReader.
        default:
            ps.makeNotice(-3116, "parsing `%s` as a %s field is not implemented in this version of >-Jovira", key,
                          "visual");
            SkipStatement(ps);
            break;
    }
}

// ---- Visual net fields ---------------------------------------------------------

void ReadVnetField(Parser_CString_hv& ps, Vnet_hv& vn, Bnet_bn* net, int f, int& status) {
    const char* key = VnetFieldNames[f];
    char word[TOKEN_MAX + 1];
    // Looks a word up and stores its index. For an illegal word the fallback is stored instead,
    // unless it is negative: a bad "dispform" gives the label box, while a bad "linkjoin" leaves
    // the field alone.
    auto readWord = [&](const char* const* words, int n, int number, int& dst, int fallback) {
        ps.readToken(word, TOKEN_MAX);
        const int i = WordIndex(word, words, n);
        if (i < 0) {
            ps.makeError(number, "illegal value '%s'", word);
            status = READ_ILLEGAL;
            if (fallback >= 0) dst = fallback;
        } else {
            dst = i;
        }
    };
    switch (f) {
        case VF_REALNET:
            ps.readToken(word, TOKEN_MAX);
            if (!net || std::strcmp(word, net->name) != 0) {
                ps.makeError(-3111, "`%s` statement is '%s', which does not match the name of any %s already read",
                             key, word, "bnet");
                // ParseVnet_hv later reports a block without a net when this status is NOT_READ.
                // Marking it illegal here keeps a wrong name from being reported twice.
                status = READ_ILLEGAL;
            } else if (!vn.bnet) {
                // A block after the net block names the net it draws here.
                vn.linkWithReal(nullptr, *net);
            }
            break;
        case VF_DISPFORM: readWord(DispFormWords, 10, -3112, vn.forcedForm, LABELBOX_NODEDISP); break;
        case VF_DEFDISPFORM: readWord(DispFormWords, 10, -3113, vn.dispForm, LABELBOX_NODEDISP); break;
        case VF_LABELING: readWord(LabelingWords, 5, -3114, vn.labeling, LABEL_TITLE); break;
        case VF_LINKJOIN: readWord(JoinWords, 3, -3115, vn.linkjoin, -1); break;
        case VF_MAXENTRIES: ReadIntIn(ps, key, vn.maxStates, 0, 1000000, 0); break;
        case VF_NODEFONT: ReadFontField(ps, vn, vn.nodeFont); break;
        case VF_LINKFONT: ReadFontField(ps, vn, vn.linkFont); break;
        case VF_HIDELINKS: {
            // Starts from the present value, so a failed read writes the same setting back, as 0
            // or 1.
            bool b = vn.hideLinks != 0;
            ReadBoolInto(ps, b);
            vn.hideLinks = b ? 1 : 0;
            break;
        }
        // The range covers the whole int type, so a number that can be read is not refused for its
        // size.
        case VF_LINKSTRENGTHS: ReadIntIn(ps, key, vn.showLinkStrengths, INT32_MIN, INT32_MAX, 0); break;
        case VF_WINDOWPOSN: ReadRectangle(ps, key, vn.windowposn); break;
        case VF_SCROLLPOSN: ReadPoint(ps, key, vn.scrollposn); break;
        case VF_COMMENTSHOWING: ReadBoolInto(ps, vn.CommentShowing); break;
        case VF_COMMENTWINDOWPOSN: ReadRectangle(ps, key, vn.CommentWindowPosn); break;
        case VF_RESOLUTION: ReadDouble(ps, key, vn.resolution); break;
        case VF_MAGNIFICATION: ReadDouble(ps, key, vn.magnification); break;
        case VF_DRAWINGBOUNDS: {
            // The statement gives the lower right corner; the left and top of the bounds are not
            // touched. `c` starts from the present corner, so a failed read stores the same values
            // again.
            coord_hv c(vn.bounds.right, vn.bounds.bottom);
            ReadPoint(ps, key, c);
            vn.bounds.right = c.x;
            vn.bounds.bottom = c.y;
            break;
        }
        case VF_SHOWPAGEBREAKS: ReadBoolInto(ps, vn.showpagebreaks); break;
        case VF_USEGRID: ReadBoolInto(ps, vn.gridSnap); break;
        case VF_GRIDSPACE: {
            double g[2];
            // Both spacings must be good before either is stored, so the grid cannot end up half
            // old and half new.
            if (ReadNumbers(ps, g, 2) && Finite(ps, key, g[0]) && Finite(ps, key, g[1]) && !Halting()) {
                vn.gridH = g[0];
                vn.gridV = g[1];
            }
            break;
        }
        default:   // backcolor, pagebreakcolor
            ps.makeNotice(-3110, "parsing `%s` as a %s field is not implemented in this version of >-Jovira", key,
                          "visual");
            SkipStatement(ps);
            break;
    }
}

// Runs a field reader: a value its reader refuses by throwing (a word that
// is no boolean) fails the statement as a reported error does.
template <class F>
void Guarded(Parser_CString_hv& ps, F&& read) {
    // The reader runs inside the try, so a refused value does not end the block: the caller goes
    // on with the next statement. Halts and lack of memory are passed on, which lets ParseVnet_hv
    // delete its half-read net.
    try {
        read();
    } catch (rept_hv* r) {
        if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
    }
    // A value that failed leaves the rest of its statement unread.
    if (Failed(ps)) SkipStatement(ps);
}

}  // namespace

// ---- Fonts, nodeset styles and page setups -------------------------------------

void ParseFont(Parser_CString_hv& ps, FontSpec_hv& desc) {
    // Reads "font {shape = name; size = 12;}" into `desc` directly. What the text does not mention
    // keeps the caller's value, and after a fault `desc` may be partly changed, which is why
    // ReadFontField hands in a copy.
    char token[TOKEN_MAX + 1];
    const char* key = ps.field ? ps.field : "font";
    // `opened` tells whether the '{' has been read. If so, the rest of the structure is passed
    // over here; if not, the caller has to skip the statement.
    auto illegal = [&](bool opened) {
        ps.makeError(-3118, "illegal `%s` statement", key);
        if (opened && !ps.isAtEnd()) ps.skipStructure('{', '}', true);
    };
    char p = ps.readTokenPunc(token, TOKEN_MAX);
    if (std::strcmp(token, "font") != 0 || p != '{') {
        // A '{' after the wrong word is put back, so that the caller's SkipStatement sees it and
        // takes the braces as one piece.
        if (p) ps.returnChar(p);
        illegal(false);
        return;
    }
    for (;;) {
        if (ps.isAtEnd() || Halting()) return;
        // An empty quoted keyword must not be taken for the closing brace, so quotes are looked
        // for before the token is read.
        const bool quoted = (ps.skipSpaces(), ps.peekChar() == '"');
        p = ps.readTokenPunc(token, TOKEN_MAX);
        if (!token[0] && !quoted) {
            if (p == '}') return;
            if (p) ps.returnChar(p);
            illegal(true);
            return;
        }
        if (p != '=') {
            if (p) ps.returnChar(p);
            illegal(true);
            return;
        }
        if (!std::strcmp(token, "shape")) {
            char name[TOKEN_MAX + 1];
            // Cleared first, so that afterwards it tells whether this token was cut short. A cut
            // name could otherwise pass as a shorter, legal one.
            ps.cut = false;
            ps.readToken(name, TOKEN_MAX);
            // The ">=" leaves room for the closing zero, on which the memcpy below relies.
            if (ps.cut || std::strlen(name) >= sizeof desc.name || !PlainFontName(name)) {
                illegal(true);
                return;
            }
            std::memcpy(desc.name, name, std::strlen(name) + 1);
        } else if (!std::strcmp(token, "size")) {
            const int v = ps.readInt();
            // The number reader has already reported the fault, so the structure is skipped
            // without calling `illegal`, which would add a second report.
            if (Failed(ps)) {
                if (!ps.isAtEnd()) ps.skipStructure('{', '}', true);
                return;
            }
            if (v < 0 || v > 10000) {
                char buf[16];
                SPrintf(buf, (int)sizeof buf, "%d", v);
                OutOfRange(ps, "size", buf);
                if (!ps.isAtEnd()) ps.skipStructure('{', '}', true);
                return;
            }
            desc.size = v;
        } else {
            illegal(true);
            return;
        }
        p = ps.readPunc();
        if (p != ';') {
            if (p) ps.returnChar(p);
            illegal(true);
            return;
        }
    }
}

// Returns null on success, else the report. The style is added in one piece at the end, so a
// refused block leaves `styles` as it was. With `wordRead` the caller has already taken the word
// "NodeSet".
rept_hv* ParseNodeset(Parser_CString_hv& ps, bool wordRead, vec_hv<NodesetStyle>& styles) {
    char token[TOKEN_MAX + 1];
    if (!wordRead) {
        ps.readToken(token, 60);
        if (std::strcmp(token, "NodeSet") != 0)
            return ps.makeError(-4123, "Expecting to read 'Nodeset', but instead read '%s'", token);
    }
    ps.skipSpaces();
    // strchr also finds the closing zero of its own list, so the second test is needed to keep the
    // end of the text from counting as punctuation.
    if (std::strchr("{}()[];,=", ps.peekChar()) && ps.peekChar()) {
        // The report is made before the skip, while the offending character is still the next one.
        rept_hv* r = ps.makeError(-4124, "unexpected punctuation read: '%s'", CharName_hv((unsigned char)ps.peekChar()));
        SkipStatement(ps);
        return r;
    }
    char name[TOKEN_MAX + 1];
    const bool quoted = ps.peekChar() == '"';
    char p = ps.readTokenPunc(name, TOKEN_MAX);
    // The name goes into an array of fixed size, so it must be shorter than the array. That is
    // what makes the memcpy at the end fit.
    if (quoted || std::strlen(name) >= sizeof(NodesetStyle{}.name) || CheckLegalName_hv(name, 0xFFFF) != 0) {
        rept_hv* r = ps.makeError(-4145, "'%s' is not a legal name for a Nodeset", name);
        SkipBlock(ps, p);
        return r;
    }
    if (p != '{') {
        rept_hv* r = p ? ps.makeError(-4125, "expecting '{', but got symbol '%s'", CharName_hv((unsigned char)p))
                       : ps.makeError(-4125, "expecting '{', but got symbol '%s'", "");
        SkipBlock(ps, p);
        return r;
    }
    // These values stand for whatever the block leaves out.
    color4_hv colour = DefaultNodesetColor;
    bool builtin = false, disabled = false;
    // The argument is evaluated before the call, so the report is made at the place of the fault
    // and the rest of the block is skipped afterwards.
    auto fail = [&](rept_hv* r) {
        if (!ps.isAtEnd()) ps.skipStructure('{', '}', true);
        return r;
    };
    for (;;) {
        // The end of the text ends the block like a '}' does, and the style is still added with
        // what was read.
        if (ps.isAtEnd() || Halting()) break;
        p = ps.readTokenPunc(token, TOKEN_MAX);
        if (!token[0] && p == '}') break;
        if (p != '=') {
            if (p) ps.returnChar(p);
            return fail(p ? ps.makeError(-4126, "expecting '=' or '}', but got symbol '%s'",
                                         CharName_hv((unsigned char)p))
                          : ps.makeError(-4126, "expecting '=' or '}', but there was no punctuation"));
        }
        ps.clearError();
        if (!std::strcmp(token, "Color")) {
            const unsigned v = (unsigned)ps.readInt();
            if (Failed(ps)) return fail(ps.kept);
            // The number holds red, green and blue from the high byte down: 0x336699 gives 0x33,
            // 0x66 and 0x99. The casts drop whatever stands above these 24 bits.
            colour = color4_hv((unsigned char)(v >> 16), (unsigned char)(v >> 8), (unsigned char)v, 255);
        } else if (!std::strcmp(token, "BuiltIn")) {
            builtin = ps.readInt() != 0;
            if (Failed(ps)) return fail(ps.kept);
        } else if (!std::strcmp(token, "Disabled")) {
            disabled = ps.readInt() != 0;
            if (Failed(ps)) return fail(ps.kept);
        } else {
            // An unknown keyword is passed over without a report.
            SkipStatement(ps);
        }
        p = ps.readPunc();
        if (p != ';') {
            if (p) ps.returnChar(p);
            return fail(p ? ps.makeError(-4127, "expecting ';', but got symbol '%s'", CharName_hv((unsigned char)p))
                          : ps.makeError(-4127, "expecting ';', but there was no punctuation"));
        }
    }
    NodesetStyle st;
    st.color[0] = colour.red;
    st.color[1] = colour.green;
    st.color[2] = colour.blue;
    // The style "Finding" in exactly this grey takes its colour from the default style instead, if
    // there is one. Another grey, or another name, keeps the colour as read.
    if (colour.red == 0xA0 && colour.green == 0xA0 && colour.blue == 0xA0 && !std::strcmp(name, "Finding"))
        if (const NodesetStyle* def = GetDefaultNodesetStyle("Finding"))
            std::memcpy(st.color, def->color, 3);
    // The fourth byte carries the on/off state: PrintStyle writes "Disabled = 1" for values below
    // 2, so a disabled style is disabled again when read back.
    st.color[3] = disabled ? 1 : 255;
    st.builtin = builtin ? 1 : 0;
    std::memcpy(st.name, name, std::strlen(name) + 1);
    styles.add(st);
    return nullptr;
}

rept_hv* ParseNodesetStr(const char* text, bool many, const char** end, vec_hv<NodesetStyle>& styles) {
    if (!text) text = "";
    // Looking at the second byte is in bounds, since a first byte of 0xFF is not the closing zero.
    // This fault is thrown and not returned like those of ParseNodeset.
    if ((unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE)
        ThrowRept(newerr_hv(-4136, "nodeset style text is in UTF-16, but it must be 8-bit text"));
    const int64_t n = (int64_t)std::strlen(text);
    InChannel_CString_hv ch(text, n, "parsing Nodeset");
    Parser_CString_hv ps(NetParseControl_bn(), ch);
    rept_hv* last = nullptr;
    for (;;) {
        last = ParseNodeset(ps, false, styles);
        // Without `many`, reading ends after one style and needs no ';'. A refused style also ends
        // it, and the styles added before it stay in the list.
        if (!many || last || Halting()) break;
        const char p = ps.readPunc();
        if (p != ';') {
            if (p) ps.returnChar(p);
            // A missing ';' between two styles is a warning, and reading goes on with the next
            // one.
            p ? ps.makeWarning(-3766, "expecting ';', but got symbol '%s'", CharName_hv((unsigned char)p))
              : ps.makeWarning(-3766, "expecting ';', but there was no punctuation");
        }
        if (ps.isAtEnd()) break;
    }
    // Points into the caller's text at the place where reading stopped, also after a failure.
    if (end) *end = text + ps.getCurPosn();
    return last;
}

// Gives its outcome through the parser's kept report, which the caller tests with Failed. Settings
// read before a fault stay in `set`.
void ParsePrinterSettings(Parser_CString_hv& ps, PrinterSettings_hv& set, bool wordRead) {
    char token[TOKEN_MAX + 1];
    auto illegal = [&](bool opened) {
        ps.makeError(-4021, "illegal 'PrinterSettings' object");
        if (opened && !ps.isAtEnd()) ps.skipStructure('{', '}', true);
    };
    if (!wordRead) {
        ps.readToken(token, TOKEN_MAX);
        if (std::strcmp(token, "PrinterSetting") != 0) return illegal(false);
    }
    char p = ps.readTokenPunc(token, TOKEN_MAX);
    // A name has to stand before the '{', though it is not kept. Without one the structure is
    // already open and is skipped inside `illegal`.
    if (!token[0] || p != '{') {
        if (p == '{') return illegal(true);
        if (p) ps.returnChar(p);
        SkipStatement(ps);
        return illegal(false);
    }
    // The caller hands in the same object for a second block, so these values are put back to
    // their defaults first. The margins are not, and keep what they had.
    set.PagesHorizontal = set.PagesVertical = set.magnify = 0;
    set.landscape = false;
    for (;;) {
        if (ps.isAtEnd() || Halting()) return;
        p = ps.readTokenPunc(token, TOKEN_MAX);
        if (!token[0] && p == '}') return;
        if (p != '=') {
            if (p) ps.returnChar(p);
            return illegal(true);
        }
        ps.clearError();
        try {
            if (!std::strcmp(token, "margins")) {
                ReadRectangle(ps, "margins", set.margins);
            } else if (!std::strcmp(token, "landscape")) {
                ReadBoolInto(ps, set.landscape);
            } else if (!std::strcmp(token, "PagesHorizontal")) {
                ReadDouble(ps, token, set.PagesHorizontal);
            } else if (!std::strcmp(token, "PagesVertical")) {
                ReadDouble(ps, token, set.PagesVertical);
            } else if (!std::strcmp(token, "magnify")) {
                ReadDouble(ps, token, set.magnify);
            } else {
                // Stricter than ParseNodeset: an unknown keyword makes the whole object illegal.
                return illegal(true);
            }
        } catch (rept_hv* r) {
            if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
            return illegal(true);
        }
        // The value's own fault has been reported, so the rest is skipped without the general
        // report.
        if (Failed(ps)) {
            if (!ps.isAtEnd()) ps.skipStructure('{', '}', true);
            return;
        }
        p = ps.readPunc();
        if (p != ';') {
            if (p) ps.returnChar(p);
            return illegal(true);
        }
    }
}

// ---- Visual node blocks ------------------------------------------------------------

// Reads the statements of a visual node's block, its '{' read, up to its
// '}' or the end of the text.
void ReadVnodeBlock(Parser_CString_hv& ps, Vnode_hv* vn) {
    char token[TOKEN_MAX + 1];
    char p = 0;
    // The statuses stay with the visual node after reading. ParseVnode_hv takes a non-null array
    // as the sign that the node was read from a block.
    vn->fields = new int[NUM_VNODE_FIELDS];
    for (int i = 0; i < NUM_VNODE_FIELDS; ++i) vn->fields[i] = NOT_READ;
    int last = -1;
    const char* lastKey = nullptr;
    for (;;) {
        bool quotedToken = false;
        const StatementHead head =
            ReadStatementHead(ps, token, p, quotedToken, -3104, -3099, "unexpected punctuation '%s'");
        if (head == StatementHead::BLOCK_END) break;
        if (head == StatementHead::AGAIN) continue;
        if (p == '=') {
            const int f = Lookup(token, VnodeFieldNames, NUM_VNODE_FIELDS, last);
            if (f < 0 || HasNoReader(f, true)) {
                ps.makeWarningUnknown(token, -3359, "unknown field '%s'", token);
                SkipStatement(ps);
                lastKey = nullptr;
            } else if (vn->fields[f] != NOT_READ) {
                ps.makeError(-3102, "more than one `%s` statement", token);
                SkipStatement(ps);
                lastKey = VnodeFieldNames[f];
            } else {
                lastKey = VnodeFieldNames[f];
                ps.field = lastKey;
                // Assumed to be read; the field reader lowers it to READ_ILLEGAL for a word it
                // does not know.
                int s = WAS_READ;
                Guarded(ps, [&] { ReadVnodeField(ps, *vn, f, s); });
                vn->fields[f] = s;
            }
        } else if (!std::strcmp(token, "link") && !quotedToken) {
            if (p) ps.returnChar(p);
            lastKey = "links";
            ps.clearError();
            int n = ps.readInt();
            // 0 is outside the range below, so an unreadable number is reported there as a wrong
            // link number.
            if (Failed(ps)) n = 0;
            ps.clearError();
            const int preds = vn->getNumPreds();
            // Link n belongs to parent n - 1: with 2 parents, 1 and 2 are accepted, while 0 and 3
            // are refused. The list is then filled up to the number of parents, so the index
            // exists whatever order the sub-blocks come in.
            if (n - 1 < 0 || n - 1 >= preds) {
                ps.makeError(-3100,
                             "link number is %d, but must be between 1 and the number of parent >-node-s (%d)", n,
                             preds);
                SkipStatement(ps);
            } else {
                while (vn->links.num() < preds) vn->links.add(VnLink_hv{});
                // Starts empty, so nothing from an earlier sub-block of the same number is mixed
                // in, and a sub-block that fails leaves the earlier one standing.
                VnLink_hv link;
                // A second sub-block of the number replaces the first.
                if (ParseLink(ps, link, n - 1) == 0) vn->links[n - 1] = link;
            }
        } else {
            if (p) ps.returnChar(p);
            // A separate variable, so that this check does not move `last`. A known keyword
            // without "=" is an error, an unknown word just a warning.
            int probe = -1;
            if (Lookup(token, VnodeFieldNames, NUM_VNODE_FIELDS, probe) >= 0)
                ps.makeError(-3101, "missing '=' for `%s` statement", token);
            else
                ps.makeWarningUnknown(token, -3358, "unknown object '%s'", token);
            SkipStatement(ps);
        }
        ps.field = nullptr;
        if (Halting()) break;
        ps.skipSpaces();
        // The brace is not taken in: the next ReadStatementHead reads it and ends the block.
        // Passing it to EndOfStatement would give the same report and leave the brace too.
        if (ps.peekChar() == '}') {
            ps.makeError(-3103, "missing semicolon after `%s` statement", lastKey ? lastKey : "visual");
            continue;
        }
        EndOfStatement(ps, -3103, "missing semicolon after `%s` statement", lastKey ? lastKey : "visual");
    }
}

// A visual node block standing in the block of visual net `vnet` of `net`:
// the model node of its name gets a visual node in `vnet`.  Null when the
// block names no model node (-3097), or one already drawn there (-3948).
Vnode_hv* ParseVnodeInVnet(Parser_CString_hv& ps, Vnet_hv& vnet, Bnet_bn* net) {
    Context context(ps, "visual", nullptr);
    char name[TOKEN_MAX + 1];
    const char p = ps.readTokenPunc(name, TOKEN_MAX);
    if (Halting()) return nullptr;
    // A null net finds no node, and the report then gives an empty net name.
    Bnode_bn* real = net ? FindRlNodeByName(name, *net) : nullptr;
    if (!real) {
        ps.makeError(-3097, "%s name '%s' does not match the name of any %s in %s '%s'", "visual", name, "node", "bnet",
                     net ? net->name : "");
        SkipBlock(ps, p);
        return nullptr;
    }
    // From here on reports name the model node. The caller puts its own name back when this
    // returns.
    ps.name = real->getName();
    if (p != '{') {
        ps.makeError(-3098, "missing '{'");
        SkipBlock(ps, p);
        return nullptr;
    }
    // The '{' has been read, so the block is skipped as an open structure, and the earlier drawing
    // stays.
    if (GetVnode(real, &vnet)) {
        ps.makeError(-3948, "%s '%s' has multiple definitions of %s '%s'", "node", real->getName(), "visual",
                     vnet.name ? vnet.name : "");
        ps.skipStructure('{', '}', true);
        return nullptr;
    }
    Vnode_hv* vn = new Vnode_hv(&vnet, real);
    // Linked before its statements are read. Faults among them are reported but do not undo the
    // link, so the node remains with the values that were good.
    vn->linkWithNetAndReal();
    ReadVnodeBlock(ps, vn);
    return vn;
}

// ---- Visual nets -------------------------------------------------------------------

Vnet_hv* ParseVnet_hv(Parser_CString_hv& ps, Bnet_bn* net, bool inNet) {
    // Returns the new visual net linked to its model net, or null when the block is refused. A net
    // made here is deleted again on a throw, or if no model net was found for it, so the caller
    // gets a pointer just for a finished one.
    Context context(ps, "visual", nullptr);
    char name[TOKEN_MAX + 1], token[TOKEN_MAX + 1];
    ps.skipSpaces();
    const bool quoted = ps.peekChar() == '"';
    char p = ps.readTokenPunc(name, TOKEN_MAX);
    if (Halting()) return nullptr;
    ps.name = name;
    if (p != '{') {
        // Read on as if the brace were there would take the rest of the net
        // block for the visual net's: the statement is passed over.
        ps.makeError(-3043, "missing '{' to start %s", "visual");
        if (p) ps.returnChar(p);
        SkipStatement(ps);
        return nullptr;
    }
    // The mask leaves out NAME_TOO_LONG, so a name is not refused for its length.
    if (quoted || CheckLegalName_hv(name, 0xFFFF & ~NAME_TOO_LONG) != 0) {
        // A name that needs quotes would not read back as one word, nor
        // would one with other characters than a legal name's (a bracket
        // opens a structure where a node's statements are passed over).
        ps.makeError(-5941, "'%s' is not a legal name for a %s", name, "visual");
        ps.skipStructure('{', '}', true);
        return nullptr;
    }
    // The net that already has this name stays, and the new block is skipped whole.
    if (net && FindVnetByName(*net, name)) {
        ps.makeError(-3947, "multiple %s info with the same name ('%.30s')", "visual", name);
        ps.skipStructure('{', '}', true);
        return nullptr;
    }
    // Built from the empty visual net, so fields the block does not mention keep that net's
    // values. The name is a fresh copy, because `name` is a local buffer.
    Vnet_hv* vn = new Vnet_hv(&EmptyVnet_hv(), NewStrCopy_hv(name));
    vn->tick = vn->latestTick = NextTik_hv();
    // A block read after the net block is written there again.
    vn->visatend = !inNet;
    ps.name = vn->name;
    // Inside a net block the model net is known, so the link is made at once. Otherwise it waits
    // for the "realnet" statement.
    if (inNet && net) vn->linkWithReal(nullptr, *net);
    int status[NUM_VNET_FIELDS];
    for (int& s : status) s = NOT_READ;
    int last = -1;
    const char* lastKey = nullptr;
    try {
        for (;;) {
            bool quotedToken = false;
            const StatementHead head =
                ReadStatementHead(ps, token, p, quotedToken, -3049, -3044, "illegal symbol read: '%s'");
            if (head == StatementHead::BLOCK_END) break;
            if (head == StatementHead::AGAIN) continue;
            if (p == '=') {
                const int f = Lookup(token, VnetFieldNames, NUM_VNET_FIELDS, last);
                if (f < 0 || HasNoReader(f, false)) {
                    // "commentfont" is skipped like an unknown field, but without the warning.
                    if (std::strcmp(token, "commentfont") != 0)
                        ps.makeWarningUnknown(token, -3355, "unknown field '%s'", token);
                    SkipStatement(ps);
                    lastKey = nullptr;
                } else if (status[f] != NOT_READ) {
                    ps.makeError(-3046, "more than one `%s` statement", token);
                    SkipStatement(ps);
                    lastKey = VnetFieldNames[f];
                } else {
                    lastKey = VnetFieldNames[f];
                    ps.field = lastKey;
                    int s = WAS_READ;
                    Guarded(ps, [&] { ReadVnetField(ps, *vn, net, f, s); });
                    status[f] = s;
                }
            } else if (!std::strcmp(token, "NodeSet") && !quotedToken) {
                if (p) ps.returnChar(p);
                ps.field = "NodeSet";
                lastKey = "NodeSet";
                rept_hv* r = nullptr;
                try {
                    r = ParseNodeset(ps, true, vn->nodesetStyles);
                } catch (rept_hv* e) {
                    if (e && (e->isInCategory(USER_HALTED_COND) || e->isInCategory(OUT_OF_MEMORY_COND))) throw;
                    r = e;
                }
                // The fault has been reported already. Clearing it keeps the visual net going, and
                // the ';' check below then applies as after other statements.
                if (r) ps.clearError();
            } else if (!std::strcmp(token, "PrinterSetting") && !quotedToken) {
                if (p) ps.returnChar(p);
                ps.field = "PrinterSetting";
                lastKey = "PrinterSetting";
                // A second block reuses the object made for the first.
                if (!vn->PrinterSetting) vn->PrinterSetting = new PrinterSettings_hv;
                ParsePrinterSettings(ps, *vn->PrinterSetting, true);
                if (Failed(ps)) ps.clearError();
            } else if (!std::strcmp(token, "node") && !quotedToken) {
                // A node's drawing in this visual net, named by its model node.
                if (p) ps.returnChar(p);
                const Vnode_hv* got = ParseVnodeInVnet(ps, *vn, net);
                ps.clearError();
                // ParseVnodeInVnet set this to the model node's name.
                ps.name = vn->name;
                lastKey = "visual";
                if (Halting()) break;
                ps.skipSpaces();
                // This branch checks its own ';' and goes on with `continue`, so the general check
                // at the loop's end does not run a second time.
                const char semi = ps.readPunc();
                if (semi != ';') {
                    ps.makeError(-3047, "missing semicolon at end of %s '%s'", "visual",
                                 got && got->node ? got->node->getName() : "");
                    if (semi) ps.returnChar(semi);
                }
                continue;
            } else {
                if (p) ps.returnChar(p);
                // As in ReadVnodeBlock, a variable of its own keeps `last` from moving.
                int probe = -1;
                if (Lookup(token, VnetFieldNames, NUM_VNET_FIELDS, probe) >= 0)
                    ps.makeError(-3045, "missing '=' for `%s` statement", token);
                else
                    ps.makeWarningUnknown(token, -3354, "unknown object '%s'", token);
                SkipStatement(ps);
            }
            ps.field = nullptr;
            if (Halting()) break;
            if (ps.peekChar() == '}' || (ps.skipSpaces(), ps.peekChar() == '}')) {
                // The block ends without a ';' after its last statement.
                ps.makeError(-3048, "missing semicolon after `%s` statement", lastKey ? lastKey : "visual");
                continue;
            }
            EndOfStatement(ps, -3048, "missing semicolon after `%s` statement", lastKey ? lastKey : "visual");
        }
    } catch (...) {
        // No pointer has reached the caller yet, so the half-read net must be deleted here before
        // the exception goes on.
        delete vn;
        throw;
    }
    // The block's closing brace must be followed by a semicolon, which is
    // left for the reader of the enclosing block.
    if (!Halting()) {
        const char semi = ps.readPunc();
        // Whatever was read is put back afterwards, the right ';' included, since the enclosing
        // reader wants to see it.
        if (semi != ';') ps.makeError(-3001, "missing semicolon after %s", "visual");
        if (semi) ps.returnChar(semi);
    }
    // Faults inside the block have been reported; left in place, they would make the enclosing
    // statement look failed.
    ps.clearError();
    vn->completeNodeColors();
    vn->completeLinkColors();
    // Happens when "realnet" was absent or named another net, or when no net was passed in. The
    // report is made for the absent statement alone, as a wrong name was reported when it was
    // read.
    if (!vn->bnet) {
        if (!inNet && status[VF_REALNET] == NOT_READ)
            ps.makeError(-3003, "missing %s for %s '%s', resulting in its disposal", "bnet", "visual", name);
        delete vn;
        return nullptr;
    }
    return vn;
}

// ---- Visual nodes ------------------------------------------------------------------

Vnode_hv* ParseVnode_hv(Parser_CString_hv& ps, Bnet_bn& net, Bnode_bn& node, bool firstPass) {
    Context context(ps, "visual", nullptr);
    char name[TOKEN_MAX + 1];
    // The name here is that of the visual net; in ParseVnodeInVnet, where the block stands the
    // other way round, it is the model node's.
    char p = ps.readTokenPunc(name, TOKEN_MAX);
    if (Halting()) return nullptr;
    ps.name = node.getName();
    Vnet_hv* vnet = FindVnetByName(net, name);
    if (p != '{') {
        // Later passes meet the same text again, so the fault is reported in the first pass and
        // then skipped in silence.
        if (firstPass) ps.makeError(-3098, "missing '{'");
        SkipBlock(ps, p);
        return nullptr;
    }
    if (!vnet) {
        if (firstPass)
            ps.makeError(-3356, "%s refers to %s '%s' that has not yet been defined", "visual", "visual", name);
        ps.skipStructure('{', '}', true);
        return nullptr;
    }
    // A visual node found without `fields` was not read by ReadVnodeBlock, so the block is
    // reported as a duplicate even in a later pass.
    if (Vnode_hv* had = GetVnode(&node, vnet)) {
        // A block met again in a later pass was read in the first.
        if (firstPass || !had->fields)
            ps.makeError(-3948, "%s '%s' has multiple definitions of %s '%s'", "node", node.getName(), "visual",
                         name);
        ps.skipStructure('{', '}', true);
        return nullptr;
    }
    Vnode_hv* vn = new Vnode_hv(vnet, &node);
    vn->linkWithNetAndReal();
    ReadVnodeBlock(ps, vn);
    // Faults in the drawing do not count against the node block around it, and the visual node is
    // returned with what could be read.
    ps.clearError();
    return vn;
}

// Reading the nodeset and visual statements of text net files.
#include "formats/netreadblocks.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "formats/netread.h"
#include "model/bnet.h"
#include "model/nodesets.h"
#include "textio/Parser.h"
#include "textio/listread.h"
#include "visual/vnet.h"

namespace {

constexpr int TOKEN_MAX = 1023;
constexpr int PARENTS_FIELD = 11;
// The most visual nets one net file may give.
constexpr int MAX_VISUAL_NETS = 1000;   // the `parents` field of the node field tables

const char* const DispFormWords[10] = {"DEFAULT", "ABSENT",    "POINT",      "SHAPE",      "LABEL",
                                       "LABELBOX", "ICON",     "BELIEFBARS", "BELIEFLINE", "BELIEFMETER"};
const char* const LabelingWords[5] = {"DEFAULT", "NAME", "TITLE", "NAMETITLE", "TITLENAME"};

int WordIndex(const char* word, const char* const* words, int n) {
    for (int i = 0; i < n; ++i)
        if (std::strcmp(word, words[i]) == 0) return i;
    return -1;
}

const char* PuncName(char c, char* buf) {
    if (!c) return "end of file";
    buf[0] = c;
    buf[1] = 0;
    return buf;
}

// The parser's context for the length of a block.
struct Context {
    Parser_hv& ps;
    const char* kind;
    const char* name;
    const char* field;
    Context(Parser_hv& p, const char* k, const char* n) : ps(p), kind(p.kind), name(p.name), field(p.field) {
        p.kind = k;
        p.name = n;
        p.field = nullptr;
    }
    ~Context() {
        ps.kind = kind;
        ps.name = name;
        ps.field = field;
    }
};

// From just after a '{': moves past its matching '}', over comments and
// quoted texts.  False when the text ends first.
bool ScanToClose(Parser_CString_hv& ps) {
    int depth = 1;
    for (;;) {
        ps.skipSpaces();
        const int c = ps.peekChar();
        if (c <= 0) return false;
        ps.removeChar();
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) return true;
        } else if (c == '"') {
            ps.readQuotedText(nullptr, 0);
            if (ps.isAtEndNoSkip()) return false;
        }
    }
}

char* CopyText(Parser_CString_hv& ps, int64_t from, int64_t to) {
    const int64_t n = to - from;
    // Ended by three zero bytes, as NewStrCopy_hv ends its copies.
    return NewStrCopy_hv(ps.ch.start + from, n);
}

// Ends a statement of a block: up to its ';' (or the block's '}'), the ';'
// read.  Reports that the statement made are dropped: the block is kept as
// text whatever its values.  True when the statement has no end of its own
// within the block (an unclosed parenthesis or quote), which is then left at
// the block's end: skipping on would take in the text after the block, which
// is not the block's and is not written with it.
bool EndStatement(Parser_CString_hv& ps, int64_t closeAt) {
    ps.clearError();
    bool failed = false;
    if (ps.getCurPosn() < closeAt) {
        try {
            ps.skipStatement();
            failed = ps.kept != nullptr || ps.getCurPosn() > closeAt;
        } catch (rept_hv* r) {
            // A structure that never closes: the statement runs to the
            // block's end.
            if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
            failed = true;
            ps.gotoPosn(closeAt);
        }
        if (ps.getCurPosn() > closeAt) ps.gotoPosn(closeAt);
    }
    ps.clearError();
    if (ps.getCurPosn() < closeAt && ps.peekChar() == ';') ps.removeChar();
    return failed;
}

// Reads the statements of a block between the parser's position and the
// block's closing brace at `closeAt`, handing each "word =" to `field`, and
// each word followed by '{' to `block` (with the '{' read).  The spans of
// "word =" statements that failed, and of any statement with no end within
// the block, go to `failed` when given.
template <class Field, class Block>
void ReadStatements(Parser_CString_hv& ps, int64_t closeAt, Field&& field, Block&& block,
                    std::vector<std::pair<int64_t, int64_t>>* failed = nullptr) {
    char token[TOKEN_MAX + 1];
    for (;;) {
        ps.skipSpaces();
        const int64_t at = ps.getCurPosn();
        if (at >= closeAt || ps.isAtEndNoSkip()) return;
        ps.readToken(token, TOKEN_MAX);
        const char p = ps.readPunc();
        if (ps.getCurPosn() > closeAt) return;
        if (!token[0]) {
            if (!p) ps.removeChar();
            continue;
        }
        bool bad = false;
        if (p == '=') {
            // A value the field's reader refuses by throwing (a word that is
            // no boolean, a number that is no integer) fails the statement
            // as a reported error does.
            try {
                field(token, at);
            } catch (rept_hv* r) {
                if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
                ps.field = nullptr;
                bad = true;
            }
            bad = ps.kept != nullptr || bad;
        } else if (p == '{') {
            try {
                block(token);
            } catch (rept_hv* r) {
                if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
                bad = true;
                ps.gotoPosn(closeAt + 1);   // the nested block runs to the end: so does the statement
            }
        } else if (p) {
            ps.returnChar(p);
        }
        if (ps.getCurPosn() > closeAt) {
            // The value ran on past the block's end (an unclosed
            // parenthesis): the statement has no end within the block and
            // fails up to it.
            ps.clearError();
            ps.gotoPosn(closeAt);
            if (failed) failed->emplace_back(at, closeAt);
            return;
        }
        bad = EndStatement(ps, closeAt) || bad;
        if (bad && failed) failed->emplace_back(at, ps.getCurPosn());
    }
}

using Spans = std::vector<std::pair<int64_t, int64_t>>;

// The positions between `open` (just after a block's '{') and its closing
// brace at `closeAt` where the brace scan of ScanToClose stands at the
// block's own level, outside any quoted text: each place its loop begins
// (`tops`) and each character it then looks at (`looks`), both ascending.
struct BlockLevel {
    std::vector<int64_t> tops, looks;
    static bool holds(const std::vector<int64_t>& v, int64_t at) {
        return std::binary_search(v.begin(), v.end(), at);
    }
};

BlockLevel ScanBlockLevel(Parser_CString_hv& ps, int64_t open, int64_t closeAt) {
    BlockLevel level;
    const int64_t was = ps.getCurPosn();
    ps.gotoPosn(open);
    int depth = 1;
    for (;;) {
        const int64_t top = ps.getCurPosn();
        ps.skipSpaces();
        const int64_t at = ps.getCurPosn();
        if (depth == 1) {
            level.tops.push_back(top);
            level.looks.push_back(at);
        }
        const int c = ps.peekChar();
        if (c <= 0 || at >= closeAt) break;
        ps.removeChar();
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) break;
        } else if (c == '"') {
            ps.readQuotedText(nullptr, 0);
            if (ps.isAtEndNoSkip()) break;
        }
    }
    ps.clearError();
    ps.gotoPosn(was);
    return level;
}

// The text of the block from `from` to `end` (its '{' just before `open`,
// its '}' at `end` - 1) without the statements that failed (given in file
// order): a block is written again as it was read, and a statement that
// failed would fail again when the file is read.  A cut must leave the
// braces and quotes of the rest as they were, or the block read back would
// end elsewhere: a statement that does not begin and end at the block's
// own level is cut with all that follows it to the block's end, and when
// even its start is inside a quoted text or a nested block, every
// statement of the block goes.  Each stretch in `offsets` (an offset from
// `from`, -1 for none, and a length) that lies after a cut moves back with
// the text; one that a cut meets becomes -1.
char* TextWithoutFailed(Parser_CString_hv& ps, int64_t from, int64_t open, int64_t end, Spans failed,
                        std::initializer_list<std::pair<int*, int>> offsets) {
    const int64_t closeAt = end - 1;
    const BlockLevel level = ScanBlockLevel(ps, open, closeAt);
    Spans cuts;
    for (auto [a, b] : failed) {
        if (a < open || b > closeAt || a > b) continue;
        if (!cuts.empty() && a < cuts.back().second) continue;   // within the last cut
        if (!BlockLevel::holds(level.looks, a)) {
            cuts.clear();
            cuts.emplace_back(open, closeAt);
            break;
        }
        if (!BlockLevel::holds(level.tops, b) && !BlockLevel::holds(level.looks, b) && b != closeAt) {
            cuts.emplace_back(a, closeAt);
            break;
        }
        cuts.emplace_back(a, b);
    }
    std::string kept;
    int64_t at = from;
    for (const auto& [o, len] : offsets) {
        if (*o < 0) continue;
        const int64_t lo = from + *o, hi = lo + len;
        int64_t shift = 0;
        for (const auto& [a, b] : cuts) {
            if (lo >= b) {
                shift += b - a;
            } else if (hi > a || lo >= a) {
                shift = -1;
                break;
            }
        }
        *o = shift < 0 ? -1 : (int)(*o - shift);
    }
    for (const auto& [a, b] : cuts) {
        kept.append(ps.ch.start + at, (size_t)(a - at));
        at = b;
    }
    kept.append(ps.ch.start + at, (size_t)(end - at));
    return NewStrCopy_hv(kept.c_str(), (int64_t)kept.size());
}

bool ReadWord(Parser_CString_hv& ps, char* buf) {
    ps.readToken(buf, TOKEN_MAX);
    return buf[0] != 0;
}

// A nodeset style statement "NodeSet name {BuiltIn = 1; Disabled = 1;
// Color = 0x00rrggbb;}", after its word.  False when one of its values
// failed: the style is not taken, and the statement is cut from the block.
bool ReadNodesetStyle(Parser_CString_hv& ps, Vnet_hv& vnet, int64_t closeAt) {
    char name[TOKEN_MAX + 1];
    ReadWord(ps, name);
    if (ps.readPunc() != '{') return true;
    const int64_t open = ps.getCurPosn();
    if (!ScanToClose(ps)) return true;
    const int64_t end = ps.getCurPosn();
    if (end > closeAt) return true;
    NodesetStyle st;
    Spans failed;
    st.color[3] = 255;
    if (name[0] && std::strlen(name) < sizeof st.name) {
        std::memcpy(st.name, name, std::strlen(name) + 1);
        ps.gotoPosn(open);
        ReadStatements(
            ps, end - 1,
            [&](const char* word, int64_t) {
                if (std::strcmp(word, "BuiltIn") == 0) {
                    st.builtin = ps.readInt() != 0;
                } else if (std::strcmp(word, "Disabled") == 0) {
                    if (ps.readInt() != 0) st.color[3] = 0;
                } else if (std::strcmp(word, "Color") == 0) {
                    const unsigned v = (unsigned)ps.readInt();
                    st.color[0] = (unsigned char)(v >> 16);
                    st.color[1] = (unsigned char)(v >> 8);
                    st.color[2] = (unsigned char)v;
                }
            },
            [&](const char*) { ps.skipStructure('{', '}', true); }, &failed);
        if (failed.empty()) vnet.nodesetStyles.add(st);
    }
    ps.gotoPosn(end);
    return failed.empty();
}

void ReadVnetFields(Parser_CString_hv& ps, Vnet_hv& vn, int64_t closeAt, Spans* failed) {
    char word[TOKEN_MAX + 1];
    ReadStatements(
        ps, closeAt,
        [&](const char* key, int64_t) {
            ps.field = key;
            if (!std::strcmp(key, "nodelabeling")) {
                ReadWord(ps, word);
                const int i = WordIndex(word, LabelingWords, 5);
                if (i < 0) ps.makeError(-3114, "illegal value '%s'", word);
                else if (i > 0) vn.labeling = i;
            } else if (!std::strcmp(key, "defdispform")) {
                ReadWord(ps, word);
                const int i = WordIndex(word, DispFormWords, 10);
                if (i < 0) ps.makeError(-3113, "illegal value '%s'", word);
                else if (i > 0) vn.dispForm = i;
            } else if (!std::strcmp(key, "NodeMaxNumEntries")) {
                vn.maxStates = ps.readInt();
            } else if (!std::strcmp(key, "hidelinks")) {
                vn.hideLinks = ps.readBool();
            } else if (!std::strcmp(key, "ShowLinkStrengths")) {
                vn.showLinkStrengths = ps.readInt();
            } else if (!std::strcmp(key, "magnification")) {
                const double m = ps.readNumber();
                if (m > 0 && m < 1e6) vn.magnification = m;
            } else if (!std::strcmp(key, "drawingbounds")) {
                coord_hv corner;
                ReadCoord(ps, corner);
                vn.bounds.right = corner.x;
                vn.bounds.bottom = corner.y;
            } else if (!std::strcmp(key, "usegrid")) {
                vn.gridSnap = ps.readBool();
            } else if (!std::strcmp(key, "gridspace")) {
                dcoord_hv g;
                ReadCoordD(ps, g);
                if (g.x > 0 && g.y > 0) {
                    vn.gridH = g.x;
                    vn.gridV = g.y;
                }
            }
            ps.field = nullptr;
        },
        [&](const char*) { ps.skipStructure('{', '}', true); }, failed);
}

// The nodeset styles of a visual block: its top-level "NodeSet" statements,
// which have no '=' and so are passed over by the field reader.  When they
// stand on consecutive lines of their own (or, with none, when a page setup
// block begins a line), that place is noted so that changed styles can be
// written there.
void ReadVnetStyles(Parser_CString_hv& ps, Vnet_hv& vn, int64_t from, int64_t open, int64_t closeAt,
                    Spans* failed) {
    char token[TOKEN_MAX + 1];
    const char* text = ps.ch.start;
    // The start of the line that holds only blanks before `at`; -1 if none.
    auto lineStart = [&](int64_t at) -> int64_t {
        int64_t i = at;
        while (i > from && (text[i - 1] == ' ' || text[i - 1] == '\t')) --i;
        return i > from && text[i - 1] == '\n' ? i : -1;
    };
    int64_t spanStart = -1, spanEnd = -1, setupLine = -1;
    bool lines = true;
    vn.nodesetStyles.clear();
    ps.gotoPosn(open);
    for (;;) {
        ps.skipSpaces();
        const int64_t at = ps.getCurPosn();
        if (at >= closeAt || ps.isAtEndNoSkip()) break;
        ps.readToken(token, TOKEN_MAX);
        char p = ps.readPunc();
        if (ps.getCurPosn() > closeAt) break;
        if (!token[0]) {
            if (!p) ps.removeChar();
            continue;
        }
        const bool style = std::strcmp(token, "NodeSet") == 0 && !p;
        bool styleFailed = false;
        if (style) {
            styleFailed = !ReadNodesetStyle(ps, vn, closeAt);
        } else if (p == '{') {
            if (std::strcmp(token, "PrinterSetting") == 0 && setupLine < 0) setupLine = lineStart(at);
            ps.skipStructure('{', '}', true);
        } else if (p) {
            ps.returnChar(p);
        }
        if (ps.getCurPosn() > closeAt) break;
        // A statement read from another place than the field reader read
        // it (after a style's name) may fail only here.
        styleFailed = EndStatement(ps, closeAt) || styleFailed;
        if (styleFailed) {
            failed->emplace_back(at, ps.getCurPosn());
            lines = false;
            continue;
        }
        if (style && lines) {
            int64_t end = ps.getCurPosn();
            while (end < closeAt && (text[end] == ' ' || text[end] == '\t')) ++end;
            const int64_t begin = lineStart(at);
            if (begin < 0 || end >= closeAt || text[end] != '\n' || (spanEnd >= 0 && begin != spanEnd)) {
                lines = false;
            } else {
                if (spanStart < 0) spanStart = begin;
                spanEnd = end + 1;
            }
        }
    }
    vn.completeNodeColors();
    vn.fileStyles = vn.nodesetStyles;
    vn.stylesAt = -1;
    vn.stylesLen = 0;
    if (lines && spanStart >= 0) {
        vn.stylesAt = (int)(spanStart - from);
        vn.stylesLen = (int)(spanEnd - spanStart);
    } else if (lines && spanStart < 0 && setupLine >= 0) {
        vn.stylesAt = (int)(setupLine - from);
    }
}

namespace {

// The nodesets of the net being read, by name, so that a file of many
// nodesets is read in time linear in their count.  The reader only appends
// to the net's list: the index takes in what was appended since it last
// looked, and starts afresh for another net or a list that shrank.  A hit
// is checked against the nodeset, and a miss against the list's last
// entries the index did not see, so an edit it did not foresee costs a
// rebuild, never a wrong answer.
class NodesetNameIndex {
public:
    nodeset_bn* find(const Bnet_bn& net, const char* name) {
        if (&net != net_ || net.nodesets.num() < indexed_) {
            map_.clear();
            indexed_ = 0;
            net_ = &net;
        }
        for (; indexed_ < net.nodesets.num(); ++indexed_)
            if (nodeset_bn* ns = net.nodesets[indexed_])
                if (ns->name) map_.emplace(ns->name, ns);
        const auto it = map_.find(name);
        if (it == map_.end()) return nullptr;
        nodeset_bn* ns = it->second;
        for (int i = net.nodesets.num() - 1; i >= 0; --i)   // usually the last one or near it
            if (net.nodesets[i] == ns)
                return ns->name && std::strcmp(ns->name, name) == 0 ? ns : net.findNodesetNamed(name);
        return net.findNodesetNamed(name);
    }
    // This thread's index.
    static NodesetNameIndex& mine() {
        thread_local NodesetNameIndex index;
        return index;
    }
private:
    std::unordered_map<std::string, nodeset_bn*> map_;
    int indexed_ = 0;
    const Bnet_bn* net_ = nullptr;
};

}  // namespace

void ReadNodeset(Parser_CString_hv& ps, Bnet_bn& net) {
    char name[TOKEN_MAX + 1], token[TOKEN_MAX + 1], b[4];
    ReadWord(ps, name);
    const char c = ps.readPunc();
    Context context(ps, "NodeSet", name);
    if (c != '{') {
        ps.makeError(-4115, "missing '{' to start %s", "NodeSet");
        if (c) ps.returnChar(c);
        ps.skipStatement();
        return;
    }
    char why[160] = {0};
    if (NodesetNameIndex::mine().find(net, name)) {
        ps.makeError(-4116, "more than one %s with the name '%s'", "NodeSet", name);
        ps.skipStructure('{', '}', true);
        return;
    }
    if (!IsLegalNodesetName(name, why, (int)sizeof why)) {
        ps.makeError(-4143, "'%s' is not a legal name for a %s", name, "NodeSet");
        ps.skipStructure('{', '}', true);
        return;
    }
    // Reading is no change of the net: its change stamps stay as read.
    const auto building = net.building;
    net.building = true;
    nodeset_bn* ns = nullptr;
    try {
        ns = net.newNodeset(name, nullptr, nullptr, false);
    } catch (...) {
        net.building = building;
        throw;
    }
    net.building = building;
    for (;;) {
        if (ps.isAtEnd()) {
            ps.makeError(-5823, "no terminating '}' for %s", "NodeSet");
            return;
        }
        const int64_t before = ps.getCurPosn();
        ps.readToken(token, TOKEN_MAX);
        char p = ps.readPunc();
        if (!token[0]) {
            if (p == '}') return;
            if (p == '{') ps.skipStructure('{', '}', true);
            if (ps.getCurPosn() == before) ps.removeChar();
            continue;
        }
        // Words other than "Nodes" are passed over.
        if (std::strcmp(token, "Nodes") != 0) {
            if (p == '}') return;
            if (p == '{' || p == '(') ps.skipStructure(p, p == '{' ? '}' : ')', true);
            continue;
        }
        if (p != '=') {
            ps.makeError(-4117, "missing '='");
            if (p) ps.returnChar(p);
            continue;
        }
        ps.field = "Nodes";
        // The member list: every name must be a node of the net; a name
        // given twice makes one member.
        BndList_bn members;
        std::unordered_set<const Bnode_bn*> seen;
        bool whole = true;
        p = ps.readPunc();
        if (p != '(') {
            ps.makeError(-3293, "illegal punctuation '%s'", PuncName(p, b));
            if (p) ps.returnChar(p);
            whole = false;
        } else {
            for (;;) {
                if (ps.isAtEnd()) {
                    ps.makeError(-3298, "missing close parenthesis, starting");
                    whole = false;
                    break;
                }
                const int64_t at = ps.getCurPosn();
                ReadWord(ps, token);
                if (token[0]) {
                    // A node of the net's own list, found through its name
                    // index (a define node of the name is no member); a name
                    // the index misses is looked for in the list itself.
                    Bnode_bn* found = net.findNodeNamed(token);
                    if (found && (found->net != &net || found->deleted || net.definenodes.indexOf(found) >= 0))
                        found = nullptr;
                    if (!found)
                        for (Bnode_bn* n : net.nodes)
                            if (std::strcmp(n->getName(), token) == 0) {
                                found = n;
                                break;
                            }
                    if (!found) {
                        ps.makeError(-3295, "undefined >-node '%s'", token);
                        whole = false;
                    } else if (seen.insert(found).second) {
                        members.add(found);
                    }
                }
                p = ps.readPunc();
                if (p == ')') break;
                if (p == ';' || p == '}') {
                    ps.returnChar(p);
                    ps.makeError(-3298, "missing close parenthesis, starting");
                    whole = false;
                    break;
                }
                if (p && p != ',') ps.makeWarning(-3296, "illegal punctuation '%s'", PuncName(p, b));
                if (ps.getCurPosn() == at) ps.removeChar();
            }
        }
        ps.field = nullptr;
        ps.clearError();
        if (whole) ns->setNodes(members, true);
        p = ps.readPunc();
        if (p != ';') {
            ps.makeError(-4118, "missing ';'");
            if (p) ps.returnChar(p);
        }
        ps.clearError();
        if (ps.getCurPosn() == before) ps.removeChar();
    }
}

void ReadNetVisual(Parser_CString_hv& ps, Bnet_bn& net, BNParseControl& ctl, int64_t from) {
    char name[TOKEN_MAX + 1], b[4];
    ReadWord(ps, name);   // "visual"
    char p = ps.readPunc();
    if (p) {
        if (ctl.pass == 1) ps.makeError(-2921, "unexpected punctuation '%s'", PuncName(p, b));
        ps.returnChar(p);
        ps.skipStatement();
        return;
    }
    if (ctl.skip_visual) {
        ps.skipStatement();
        return;
    }
    ReadWord(ps, name);
    p = ps.readPunc();
    Context context(ps, "visual", name);
    if (p != '{') {
        ps.makeError(-3043, "missing '{' to start %s", "visual");
        if (p) ps.returnChar(p);
        ps.skipStatement();
        return;
    }
    const int64_t open = ps.getCurPosn();
    if (!ScanToClose(ps)) {
        ps.makeErrorAt(open, -3049, "no terminating '}' for %s", "visual");
        return;
    }
    const int64_t end = ps.getCurPosn();
    if (FindVnetByName(net, name)) {
        ps.makeError(-3947, "multiple %s info with the same name ('%.30s')", "visual", name);
        return;
    }
    if (net.vnets.num() >= MAX_VISUAL_NETS) {
        // Each visual net holds far more than its block's text; a file
        // cannot make the reader hold more than this many.
        ps.makeError(-5824, "more than %d %s blocks; the others are skipped", MAX_VISUAL_NETS, "visual");
        return;
    }
    Vnet_hv* vn = new Vnet_hv(&net, name);
    net.vnets.add(vn);
    vn->fileText = CopyText(ps, from, end);
    ps.gotoPosn(open);
    Spans failed;
    ReadVnetFields(ps, *vn, end - 1, &failed);
    ReadVnetStyles(ps, *vn, from, open, end - 1, &failed);
    std::sort(failed.begin(), failed.end());
    ps.clearError();
    ps.gotoPosn(end);
    if (!failed.empty()) {
        delete[] vn->fileText;
        vn->fileText = TextWithoutFailed(ps, from, open, end, failed, {{&vn->stylesAt, vn->stylesLen}});
    }
}

}  // namespace

void ReadNetBlockStatement(Parser_CString_hv& ps, Bnet_bn& net, BNParseControl& ctl, int64_t start) {
    char word[TOKEN_MAX + 1];
    ps.gotoPosn(start);
    ps.skipSpaces();
    const int64_t from = ps.getCurPosn();
    ps.readToken(word, TOKEN_MAX);
    if (std::strcmp(word, "visual") == 0) {
        ps.gotoPosn(from);
        try {
            ReadNetVisual(ps, net, ctl, from);
        } catch (rept_hv* r) {
            if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
            ps.clearError();
        }
    } else {
        ReadNodeset(ps, net);
    }
}

void ReadNodeVisualStatement(Parser_CString_hv& ps, Bnet_bn& net, Bnode_bn& node, BNParseControl& ctl,
                             int64_t start, int parentsCheck) {
    char name[TOKEN_MAX + 1];
    ps.gotoPosn(start);
    ps.skipSpaces();
    const int64_t from = ps.getCurPosn();
    ReadWord(ps, name);   // "visual"
    ps.readPunc();
    if (parentsCheck != 0) {
        // A parents statement still waiting for its parents' blocks is
        // read in a later pass, and this statement with it.
        const bool waiting = node.fields && node.fields[PARENTS_FIELD] == DEFERRED_FIELD;
        if (parentsCheck == 1 && ctl.pass == 1 && !waiting)
            ps.makeError(-2932, "`%s` statement should appear after PREDS statement", "visual");
        ps.skipStatement();
        return;
    }
    ReadWord(ps, name);
    const char p = ps.readPunc();
    Context context(ps, "visual", node.getName());
    if (p != '{') {
        if (ctl.pass == 1) ps.makeError(-3098, "missing '{'");
        if (p) ps.returnChar(p);
        ps.skipStatement();
        return;
    }
    const int64_t open = ps.getCurPosn();
    if (!ScanToClose(ps)) {
        if (ctl.pass == 1) ps.makeErrorAt(open, -3104, "no terminating '}' for %s", "visual");
        return;
    }
    const int64_t end = ps.getCurPosn();
    Vnet_hv* vn = FindVnetByName(net, name);
    if (!vn) {
        if (ctl.pass == 1)
            ps.makeError(-3356, "%s refers to %s '%s' that has not yet been defined", "visual", "visual", name);
        return;
    }
    Vnode_hv* had = GetVnode(&node, vn);
    if (had && had->fileText) {
        // A block revisited in a later pass was read in its first.
        if (ctl.pass == 1)
            ps.makeError(-3948, "%s '%s' has multiple definitions of %s '%s'", "node", node.getName(), "visual",
                         name);
        return;
    }
    Vnode_hv* vnode = GetOrMakeVnode(&node, vn, coord_hv(-1, -1));
    vnode->fileText = CopyText(ps, from, end);
    ps.gotoPosn(open);
    std::vector<std::pair<int64_t, int64_t>> failed;
    try {
        char word[TOKEN_MAX + 1];
        ReadStatements(
            ps, end - 1,
            [&](const char* key, int64_t at) {
                ps.field = key;
                if (!std::strcmp(key, "center")) {
                    coord_hv c;
                    ReadCoord(ps, c);
                    ps.skipSpaces();
                    if (!ps.kept && ps.peekChar() == ';' && ps.getCurPosn() < end - 1) {
                        vnode->centre = vnode->fileCentre = c;
                        vnode->centreAt = (int)(at - from);
                        vnode->centreLen = (int)(ps.getCurPosn() + 1 - at);
                    }
                } else if (!std::strcmp(key, "size")) {
                    coord_hv s;
                    ReadCoord(ps, s);
                    if (!ps.kept && s.x > 0 && s.y > 0) {
                        vnode->size = s;
                        vnode->size_fixed = true;
                    }
                } else if (!std::strcmp(key, "dispform")) {
                    ReadWord(ps, word);
                    const int i = WordIndex(word, DispFormWords, 10);
                    if (i < 0) ps.makeError(-3117, "illegal value '%s'", word);
                    else vnode->dispForm = i;
                } else if (!std::strcmp(key, "MaxNumEntries")) {
                    vnode->maxStates = ps.readInt();
                }
                ps.field = nullptr;
            },
            [&](const char*) { ps.skipStructure('{', '}', true); }, &failed);
    } catch (rept_hv* r) {
        if (r && (r->isInCategory(USER_HALTED_COND) || r->isInCategory(OUT_OF_MEMORY_COND))) throw;
    }
    ps.clearError();
    ps.gotoPosn(end);
    if (!failed.empty()) {
        delete[] vnode->fileText;
        vnode->fileText = TextWithoutFailed(ps, from, open, end, failed, {{&vnode->centreAt, vnode->centreLen}});
    }
}

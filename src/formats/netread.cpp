// The text net reader: the stamp, the net block read in passes, node
// blocks, the field readers and the table reader.
#include "formats/netread.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "equations/eqncontext.h"
#include "equations/exprparse.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "model/condtext.h"
#include "model/netnames.h"
#include "formats/netreadblocks.h"
#include "formats/netwrite.h"
#include "formats/numcheck.h"
#include "tables/tableprint.h"
#include "foundation/ProbUtils.h"
#include "inference/beliefsvc.h"
#include "model/bnet.h"
#include "model/fieldtables.h"
#include "model/userfields.h"
#include "tables/pottable.h"
#include "textio/Parser.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

// These values are indexes: BNodeFieldNames_bn gives each field's keyword, a node's `fields` array
// its read status and dup_bnodefield the copier used by inheritance, so the order must stay in
// step with those tables. propagateInheritance also goes through the fields from 0 up and needs
// the state count and parents settled before the tables they size. There are 32 fields, exactly
// the bits of a `noSource` mask; a 33rd would need a wider mask.
enum NodeField {
    F_NAME = 0, F_DISCRETE, F_MEASURE, F_NUMSTATES, F_STATES, F_STATETITLES, F_STATECOMMENTS, F_LEVELS, F_UNITS,
    F_KIND, F_CHANCE, F_PARENTS, F_INPUTS, F_FUNCTABLE, F_PROBS, F_NUMCASES, F_EXPERBASE, F_EQUATION, F_EQNDIRTY,
    F_DELAYS, F_PERSIST, F_POSITION, F_TITLE, F_COMMENT, F_AUTHOR, F_WHOCHANGED, F_WHENCHANGED, F_EVIDENCE,
    F_VALUE, F_LIKELIHOOD, F_FINDING, F_BELIEF, NUM_READ_NODE_FIELDS
};
// Indexes into BNetFieldNames_bn and the net's fieldStatus array, so the order must match both.
// readNet looks a keyword up among these, leaving out N_NAME, which comes from the head of the
// block, and N_NODESET, whose statement has a branch of its own.
enum NetField {
    N_NAME = 0, N_NODES, N_NUMDIMNS, N_EQNCONTEXT, N_AUTOCOMPILE, N_AUTOUPDATE, N_NODESET, N_ELIMORDER, N_TITLE,
    N_COMMENT, N_AUTHOR, N_WHOCHANGED, N_WHENCHANGED, NUM_READ_NET_FIELDS
};

// Longest word taken from the file. Every token buffer is one byte longer, which leaves room for
// the closing zero.
constexpr int TOKEN_MAX = 1023;
// A table of more bytes than this is refused as too large to read.
constexpr double MAX_TABLE_BYTES = 2147483647.0;

// Turns a punctuation character into text for a message, with 0 standing for the end of the text.
// `buf` needs at least two bytes and must outlive the use of the result, since the result usually
// points into it.
const char* PuncName(char c, char* buf) {
    if (!c) return "end of file";
    buf[0] = c;
    buf[1] = 0;
    return buf;
}

// Only a kept report of error severity stops a reader. Kept warnings and notices, and the shared
// Okay report, let reading go on, so callers test this instead of testing `kept` for null.
bool Failing(Parser_hv& ps) { return ps.kept && ps.kept != Okay_rept_hv && ps.kept->severity >= ERROR_ERR; }

// ---- The state of one read -----------------------------------------------------------

struct ExprnFree {
    void operator()(exprn_hv* e) const { delete e; }
};
using ExprnPtr = std::unique_ptr<exprn_hv, ExprnFree>;

// Scratch data about a node that is needed only while the file is read. Link names and delay lists
// may come before the parents they belong to, so the parent count they imply is remembered here
// and compared once the parents are known.
struct NodeExtra {
    int impliedParents = -1;   // parents implied by inputs or delays (-1 unknown)
    bool isNew = true;
    // Link delays read before the node's parents were known: one row per
    // parent, `delayDims` expressions each.  They go into the node once its
    // parents match (the node's arrays are always sized by its parents).
    std::vector<ExprnPtr> pendingDelays;
    // The shape of `pendingDelays`: it holds delayRows * delayDims expressions, row after row, so
    // the expression for parent r and dimension d is at r * delayDims + d.
    int delayRows = 0, delayDims = 0;
};

// Finds the nodes of one of the net's lists by name while a file is read,
// without scanning the list for each name (a net of many nodes was read in
// quadratic time).  The reader adds nodes at the end of the lists, and the
// copies of placeholders it splits at the front, so the index takes in what
// was added at either end since it last looked; a list that shrank is indexed afresh, and a hit is checked against the node's name, so an edit it did
// not foresee costs a scan, never a wrong node.  The first node of a name
// is the one found, as by a scan.
class ListNameIndex {
public:
    // Brings the index up to date with the list first, then looks the name up. For example, with A
    // and B indexed and the list now P, A, B, C, the old first node A is found at place 1, P is
    // added and `indexed_` becomes 3, and the loop over the tail then adds C at place 3.
    Bnode_bn* find(const BndList_bn& list, const char* name) {
        if (list.num() < indexed_) reset();
        if (indexed_ > 0 && list[0] != first_) {
            // Placeholder copies go in at the front of a net's list
            // (Bnet_bn::addNode_), the others at the end: the nodes before
            // the first one indexed are new.  Anything else: index afresh.
            int p = 0;
            while (p < list.num() && list[p] != first_) ++p;
            // Either the old first node has left the list, or fewer nodes follow it than were
            // indexed, so something was removed. The offsets can no longer be trusted and the
            // index is built again from nothing.
            if (p == list.num() || list.num() - p < indexed_) {
                reset();
            } else {
                for (int i = 0; i < p; ++i)
                    if (Bnode_bn* n = list[i]) map_.emplace(n->getName(), n);
                // The nodes that came in at the front shift all the others up, so the count grows
                // by as many. `indexed_` then again marks the first entry at the tail that has not
                // been looked at.
                indexed_ += p;
            }
        }
        // Goes on from the first entry not yet covered, so looking up names while a net grows
        // costs one step per new node and not one per node for each lookup. After a reset it
        // starts from 0 and covers the whole list.
        for (; indexed_ < list.num(); ++indexed_)
            if (Bnode_bn* n = list[indexed_]) map_.emplace(n->getName(), n);
        first_ = list.num() > 0 ? list[0] : nullptr;
        const auto it = map_.find(name);
        if (it == map_.end()) return nullptr;
        // The map keeps the name a node had when it was indexed. If the node was renamed since
        // then, the hit does not count and the list itself is searched.
        if (std::strcmp(it->second->getName(), name) == 0) return it->second;
        for (Bnode_bn* n : list)
            if (n && std::strcmp(n->getName(), name) == 0) return n;
        return nullptr;
    }

private:
    // `first_` may keep its old value here: it is compared only while `indexed_` is above 0, and
    // `find` sets it again before it returns.
    void reset() {
        map_.clear();
        indexed_ = 0;
    }
    // The keys are copies of the names, but the nodes are borrowed from the net. The map must not
    // be asked for a name after one of its nodes has been deleted.
    std::unordered_map<std::string, Bnode_bn*> map_;
    // How many entries of the list the index has covered, null entries among them, so it can be
    // used directly as a place in the list.
    int indexed_ = 0;
    const Bnode_bn* first_ = nullptr;   // the list's first node when last indexed
};

// Reads one `bnet` block. readNet goes through the block once and gathers the positions of the
// node statements that had to wait for something defined further on; it then goes back to just
// those, pass after pass, until none is left or a pass brings no progress. Each node carries a
// status per field, which keeps a statement from being applied twice when its block is read again.
// When the passes are over, inheritance, defaults and child lists are settled and the status
// arrays of the net's nodes are freed.
class NetReader {
public:
    NetReader(Parser_CString_hv& ps, BNParseControl& ctl, Enviro_hv* env) : ps(ps), ctl(ctl), env(env) {}
    Bnet_bn* readNet();

private:
    Parser_CString_hv& ps;
    BNParseControl& ctl;
    Enviro_hv* env;
    // Belongs to the reader until readNet returns it. When a report is thrown, readNet deletes the
    // net and sets this to null.
    Bnet_bn* net = nullptr;
    // Keyed by address, so a node that is deleted during the read must have its entry erased too,
    // as readNodeStatement does when a new node's block throws.
    std::unordered_map<Bnode_bn*, NodeExtra> extra;
    // Per node of an inherit list, the fields found to have no source
    // anywhere along its own list (bit per field), so that no list is
    // searched twice for the same field.
    std::unordered_map<const Bnode_bn*, uint32_t> noSource;
    std::vector<int64_t> deferred;   // node blocks to read again in the next pass
    std::vector<PendingNodeset> nodesetsLater;   // nodesets whose members are read after the block
    // One buffer shared by nearly all the readers. A nested read overwrites it, so a word needed
    // after another reader was called must be kept elsewhere; readNodeBlock remembers the field
    // number for that reason.
    char token[TOKEN_MAX + 1];

    // Statements.
    void readNodeStatement(bool isDefine, bool isParam);
    void readNodeBlock(Bnode_bn& node);
    void readNetField(int field);
    void readNodeField(Bnode_bn& node, int field);
    // Gives the status itself, so callers can read and set it. The node must still have its
    // `fields` array; checkField tests for that before it comes here.
    int& st(Bnode_bn& node, int field) { return node.fields[field]; }
    int checkField(Bnode_bn& node, int field, int reading);
    // A field's status through the node's inherit list; an inherited value
    // is copied into the node when the control asks.
    int inheritField(Bnode_bn& node, int field, int depth = 0);
    void propagateInheritance(Bnode_bn& node);
    void settleNode(Bnode_bn& node);
    void dropStrayLinkNames(Bnode_bn& node);
    void splitPlaceholders();

    // Value readers.
    bool readWord(char* buf);
    bool readText(char*& out);
    bool readNumber(double& x);
    bool readInt(int& n);
    // A parenthesised list of names or texts; entries may be empty (null).
    // Reads the '(' opening a list: -1 when it is missing (reported), 0 for
    // an empty list (its ')' read too), 1 when entries follow.
    int openList();
    bool readNameList(std::vector<char*>& out, bool quoted);
    bool readNumberList(std::vector<double>& out);
    // A node list: found nodes (null for unknown names); -1 when it failed.
    int readNodeList(std::vector<Bnode_bn*>& out, const BndList_bn* a, const BndList_bn* b, int mode);
    Bnode_bn* findNode(const char* name);
    // The node of the name in one of the net's lists (a scan for any other
    // list); null when none.
    Bnode_bn* findIn(const BndList_bn& list, const char* name);
    // Each list has its own index, since the order in which the lists are searched decides which
    // node a name held by both of them means.
    ListNameIndex nodesIndex, definesIndex;
    // Ends a field that cannot be read: the status stays FAILED_FIELD, which readNodeBlock leaves
    // alone, and the rest of the statement is passed over so that its remains are not taken for a
    // new one. It makes no report itself; callers that have something to say do so first.
    void failField(Bnode_bn& node, int field) {
        st(node, field) = FAILED_FIELD;
        if (!ps.isAtEnd()) ps.skipStatement();
    }

    // Node field readers.
    void readDiscrete(Bnode_bn& n);
    void readNumstates(Bnode_bn& n);
    void readStateTexts(Bnode_bn& n, int field);
    void readLevels(Bnode_bn& n);
    void readParents(Bnode_bn& n);
    void readInputs(Bnode_bn& n);
    void readTable(Bnode_bn& n, int field);
    void readFinding(Bnode_bn& n, int field);
    void readBelief(Bnode_bn& n);
    void readPosition(Bnode_bn& n);
    void readDelays(Bnode_bn& n);
    void readPersist(Bnode_bn& n);
    void readFindingText(Bnode_bn& n);
    // One expression of a delays or persist list, up to the ',' or ')' that
    // ends it; null after a report.
    exprn_hv* readExprn(int syntaxNumber, int typeNumber);
    bool readOpenParen(int number, const char* mesg);
    bool readExprnList(std::vector<ExprnPtr>& out, int puncNumber, int syntaxNumber, int typeNumber);
    // Whether a list of `len` expressions per dimension fits the net's
    // dimension count (settling it when nothing has).
    bool dimsFit(int len, int number, const char* format);
    // Pending delays of a node go in when they match its parents; otherwise
    // they are dropped.
    void settleDelays(Bnode_bn& n);
    bool countFits(Bnode_bn& n, int count, int number, const char* format);
    // Whether a likelihood entry is one entering it would refuse (negative,
    // or above 1: an infinity among them); the error is made when it is.
    bool refusedLikelihoodEntry(const Bnode_bn& n, double x, int i);

    // Tables.
    rept_hv* parseMultiDimn(Bnode_bn& node, void*& out, int type, bool own, bool belvec);
};

// Null entries, which stand for empty places in a name list, are fine here, as delete[] ignores
// them.
void FreeTexts(std::vector<char*>& v) {
    for (char* s : v) delete[] s;
    v.clear();
}

// Hands the strings over without copying them and empties the vector, so that a later FreeTexts on
// it cannot free them twice. An empty vector still gives an array of one slot, which is left
// unset.
char** ToArray(std::vector<char*>& v) {
    char** a = new char*[v.size() ? v.size() : 1];
    for (size_t i = 0; i < v.size(); ++i) a[i] = v[i];
    v.clear();
    return a;
}

// ---- Value readers -----------------------------------------------------------------

bool NetReader::readWord(char* buf) {
    ps.readToken(buf, TOKEN_MAX);
    return buf[0] != 0;
}

// An empty text, "", succeeds with `out` null, so callers must go by the result and not by the
// pointer to see a failure. A text that is not empty is a new array which the caller owns and
// frees with delete[].
bool NetReader::readText(char*& out) {
    out = nullptr;
    ps.skipSpaces();
    if (ps.peekChar() != '"') {
        char b[4];
        ps.makeError(-2945, "illegal value '%s'", PuncName((char)ps.peekChar(), b));
        return false;
    }
    ps.removeChar();
    strin_hv text;
    ps.readQuotedText(text);
    if (Failing(ps)) return false;
    if (text.num() > 0) out = NewTextCopy(text);
    return true;
}

bool NetReader::readNumber(double& x) {
    ps.skipSpaces();
    x = ps.readNumber();
    if (Failing(ps)) return false;
    // The library's infinities are finite numbers with names of their own;
    // a true infinity or a NaN is never a value of a net file.
    if (!std::isfinite(x)) {
        ps.makeError(UnfitNumberError, UNFIT_NUMBER_FORMAT, x, "is not a finite number");
        return false;
    }
    return true;
}

// The range is tested before the value is converted, because converting a double that does not fit
// an int is undefined. So 3.0 gives 3, while 2.5 and 3000000000 are both reported as not an
// integer, and `n` is left as it was.
bool NetReader::readInt(int& n) {
    double x;
    if (!readNumber(x)) return false;
    if (!(x >= -2147483648.0 && x <= 2147483647.0) || x != std::floor(x)) {
        ps.makeError(-3753, "'%g' is not an integer", x);
        return false;
    }
    n = (int)x;
    return true;
}

int NetReader::openList() {
    char b[4];
    const char c = ps.readPunc();
    if (c != '(') {
        ps.makeError(-3293, "illegal punctuation '%s'", PuncName(c, b));
        return -1;
    }
    ps.skipSpaces();
    if (ps.peekChar() == ')') {
        ps.removeChar();
        return 0;
    }
    return 1;
}

// An empty place gives a null entry, so `(a,,b)` yields a, null, b and the entries keep their
// places. With `quoted`, each entry that is present must be a quoted text, and "" is kept as an
// empty string so that it differs from a place left empty. On success the caller owns the strings;
// on failure they have been freed.
bool NetReader::readNameList(std::vector<char*>& out, bool quoted) {
    char b[4];
    char c = 0;
    const int opened = openList();
    if (opened <= 0) return opened == 0;
    for (;;) {
        if (ps.isAtEnd()) {
            ps.makeError(-3298, "missing close parenthesis, starting");
            FreeTexts(out);
            return false;
        }
        char* entry = nullptr;
        ps.skipSpaces();
        if (ps.peekChar() == '"') {
            if (!readText(entry)) {
                FreeTexts(out);
                return false;
            }
            if (!entry && quoted) entry = NewStrCopy_hv("");
        } else if (quoted && ps.peekChar() != ',' && ps.peekChar() != ')') {
            ps.makeError(-2945, "illegal value '%s'", PuncName((char)ps.peekChar(), b));
            FreeTexts(out);
            return false;
        } else {
            readWord(token);
            if (token[0]) entry = NewStrCopy_hv(token);
        }
        out.push_back(entry);
        c = ps.readPunc();
        if (c == ')') return true;
        if (c == ',') continue;
        // No punctuation follows the entry, so the next word is taken as another entry: `(a b)`
        // reads as two names. If the text has ended instead, the test at the top of the loop
        // reports the missing parenthesis.
        if (c == 0) {
            if (ps.isAtEnd()) continue;
            continue;   // a missing comma is tolerated
        }
        ps.makeWarning(-3296, "illegal punctuation '%s'", PuncName(c, b));
        // A ';' or '}' belongs to the statement or block around the list. It is given back so that
        // recovery finds it, and the list fails; any other stray character is dropped with the
        // warning and reading goes on.
        if (c == ';' || c == '}') {
            ps.returnChar(c);
            ps.makeError(-3298, "missing close parenthesis, starting");
            FreeTexts(out);
            return false;
        }
    }
}

// An empty place counts as an undefined number, so `(1,,3)` gives 1, UndefDbl_hv and 3. The escape
// @undef gives the same and @imposs gives ImpossDbl_hv; any other word starting with '@' fails the
// list. On failure `out` may hold the entries read so far.
bool NetReader::readNumberList(std::vector<double>& out) {
    char b[4];
    char c = 0;
    const int opened = openList();
    if (opened <= 0) return opened == 0;
    for (;;) {
        if (ps.isAtEnd()) {
            ps.makeError(-3298, "missing close parenthesis, starting");
            return false;
        }
        ps.skipSpaces();
        double x = UndefDbl_hv;
        const int p = ps.peekChar();
        if (p != ',' && p != ')') {
            if (p == '@') {
                readWord(token);
                if (std::strcmp(token, "@imposs") == 0) x = ImpossDbl_hv;
                else if (std::strcmp(token, "@undef") != 0) {
                    ps.makeError(-2979, "unknown escape name '%s'", token);
                    return false;
                }
            } else if (!readNumber(x)) {
                return false;
            }
        }
        // Stops a runaway list before it uses up the memory, and keeps the count well inside an
        // int, to which the callers convert it.
        if (out.size() >= 100000000) {
            ps.makeError(-2974, "list too long");
            return false;
        }
        out.push_back(x);
        c = ps.readPunc();
        if (c == ')') return true;
        if (c == ',') continue;
        if (c == 0) continue;
        ps.makeWarning(-3296, "illegal punctuation '%s'", PuncName(c, b));
        if (c == ';' || c == '}') {
            ps.returnChar(c);
            ps.makeError(-3298, "missing close parenthesis, starting");
            return false;
        }
    }
}

// The list is recognised by its address: the net's own two lists go through their indexes, and any
// other list is scanned from the front.
Bnode_bn* NetReader::findIn(const BndList_bn& list, const char* name) {
    if (&list == &net->nodes) return nodesIndex.find(list, name);
    if (&list == &net->definenodes) return definesIndex.find(list, name);
    for (Bnode_bn* n : list)
        if (n && std::strcmp(n->getName(), name) == 0) return n;
    return nullptr;
}

// Ordinary nodes come before define nodes, so a name known to both lists means the ordinary one.
Bnode_bn* NetReader::findNode(const char* name) {
    if (Bnode_bn* n = findIn(net->nodes, name)) return n;
    return findIn(net->definenodes, name);
}

// `mode` says what an unknown name does: 1 only counts it, 2 reports each one and goes on, 3
// reports the first and gives up with -1. An empty place counts as unknown too. In modes 1 and 2
// `out` keeps one entry per name, null where nothing was found, and the result is the number of
// those nulls.
int NetReader::readNodeList(std::vector<Bnode_bn*>& out, const BndList_bn* a, const BndList_bn* b, int mode) {
    std::vector<char*> names;
    if (!readNameList(names, false)) return -1;
    int unknown = 0;
    for (char* nm : names) {
        Bnode_bn* found = nullptr;
        if (nm) {
            // List `a` is searched before `b`, so the caller's order settles a name that both
            // hold. Inherit lists pass the define nodes first for this reason, while parents pass
            // the ordinary nodes first.
            for (const BndList_bn* l : {a, b})
                if (l && !found) found = findIn(*l, nm);
        }
        if (!found) {
            ++unknown;
            if (mode == 2) ps.makeError(-3295, "undefined >-node '%s'", nm ? nm : "");
            else if (mode == 3) {
                ps.makeError(-3294, "undefined >-node '%s'", nm ? nm : "");
                FreeTexts(names);
                return -1;
            }
        }
        out.push_back(found);
    }
    FreeTexts(names);
    return unknown;
}

// ---- Prerequisites -------------------------------------------------------------------

bool IsRequired(const Bnode_bn& n, int field) {
    switch (field) {
        case F_DISCRETE:
        case F_KIND: return true;
        case F_NUMSTATES: return n.var.discrete == DISCRETE_VAR;
        case F_CHANCE: return n.rel.chance != UNKNOWN_CHANCE;
        case F_PARENTS: return n.kind != DISCONNECTED_NODE;
        default: return false;
    }
}

// Tells the reader of the statement `reading` whether it may rely on `field`: 0 when the field is
// settled, 1 when the reader should wait for a later pass, 2 when it cannot be had. Callers turn 1
// into ctl.deferred and a skipped statement, and 2 into a failed field. `reading` serves only the
// messages.
int NetReader::checkField(Bnode_bn& node, int field, int reading) {
    if (!node.fields) return 2;
    int& s = st(node, field);
    switch (s) {
        case UNSET_FIELD:
            // The inherit list is asked before the field is called missing. A source that failed
            // makes this field unobtainable, a source still waiting makes the asker wait as well,
            // and an inherited value settles it.
            if (ctl.inheriting && node.inherits.num() > 0) {
                const int t = inheritField(node, field);
                if (t == FAILED_FIELD) return 2;
                if (t == DEFERRED_FIELD) return 1;
                if (t != UNSET_FIELD) return 0;
            }
            // In the first of several passes the statement may simply stand further down the file,
            // so the asker waits. The next pass, or a single pass, cannot hope for that and has to
            // decide.
            if (ctl.pass == 1 && !ctl.single_pass && !ctl.no_defer && !ctl.last_pass) return 1;
            if (!IsRequired(node, field)) {
                // Nothing gives the field and the node can do without it, so it is closed with the
                // value it has now. Readers that come later then build on the same value, and
                // readNodeBlock refuses a statement for it that turns up after this.
                s = INHERITED;
                return 0;
            }
            if (ctl.pass == 1)
                ps.makeError(-2940, "missing `%s` statement before `%s` statement", BNodeFieldNames_bn[field],
                             BNodeFieldNames_bn[reading]);
            else
                ps.makeError(-2941, "can't read `%s` statement, because there is no `%s` statement",
                             BNodeFieldNames_bn[reading], BNodeFieldNames_bn[field]);
            return 2;
        case FAILED_FIELD:
        case DEFERRED_FIELD:
            // A waiting prerequisite may still come, so the asker waits with it until the last
            // pass. A failed one will not, and the asker fails at once.
            if (s == DEFERRED_FIELD && !ctl.last_pass) return 1;
            // In the last pass a prerequisite that never came is reported.
            if (ctl.last_pass && ctl.pass > 1)
                ps.makeError(-2941, "can't read `%s` statement, because there is no `%s` statement",
                             BNodeFieldNames_bn[reading], BNodeFieldNames_bn[field]);
            return 2;
        default: return 0;
    }
}

// ---- Field readers -----------------------------------------------------------------

void NetReader::readDiscrete(Bnode_bn& n) {
    readWord(token);
    Varbl_bn& v = n.var;
    int d = -1;
    if (std::strcmp(token, "TRUE") == 0) d = DISCRETE_VAR;
    else if (std::strcmp(token, "FALSE") == 0) d = CONTINUOUS_VAR;
    else
        for (int i = 0; i < 3; ++i)
            if (std::strcmp(token, Discrete_Strs_bn[i]) == 0) d = i;
    if (d < 0) {
        ps.makeError(-2945, "illegal value '%s'", token);
        d = DISCRETE_VAR;
        st(n, F_DISCRETE) = FAILED_FIELD;
    }
    v.discrete = (VarDiscreteEN)d;
    if (d == DISCRETE_VAR && v.numstates == 0) {
        if (st(n, F_NUMSTATES) != UNSET_FIELD && std::strcmp(token, "TRUE") == 0) {
            ps.makeError(-4137, "'%s' field declared '%s', incompatible with '%s' declared 0", "discrete", token,
                         "numstates");
            st(n, F_NUMSTATES) = FAILED_FIELD;
        }
        // A discrete variable has at least one state. The count is raised from 0 to 1 only while
        // no levels or state texts exist, since those arrays are sized by the count.
        if (!v.levels && !v.statenames && !v.statetitles && !v.statecomments) v.numstates = 1;
    }
    if (st(n, F_DISCRETE) == FAILED_FIELD && !ps.isAtEnd()) ps.skipStatement();
}

// Whether a list of `count` entries fits the node's state count: when the
// count is not yet settled the list settles it.
bool NetReader::countFits(Bnode_bn& n, int count, int number, const char* format) {
    // For example, three state names on a fresh node set the count to 3 with status IMPLIED_FIELD,
    // and two state titles after them are then refused. The implied status still lets a
    // `numstates` statement through in the first pass, which readNumstates checks against the 3.
    int& s = st(n, F_NUMSTATES);
    Varbl_bn& v = n.var;
    // The count may be settled here only if nothing sized by it exists yet: levels, state texts, a
    // likelihood and beliefs all hold entries per state, and a new count would no longer match
    // them.
    if (s == UNSET_FIELD && !v.levels && !v.statenames && !v.statetitles && !v.statecomments &&
        !n.finding.hasLikeli() && !n.beliefs) {
        v.numstates = count;
        s = IMPLIED_FIELD;
        return true;
    }
    if (count == v.numstates) return true;
    ps.makeError(number, format, v.numstates, count);
    return false;
}

void NetReader::readNumstates(Bnode_bn& n) {
    // A failed statement leaves a count that earlier statements settled (a
    // list of state names implies one) as it was, settled: the node keeps
    // that count, and so does the file written from it, which states it.
    const auto fail = [&] {
        // This relies on the order of the status values: the settled ones compare at or above
        // READ_FIELD. The statement is passed over but the field is not marked failed, so the
        // count that was implied stays in force.
        if (st(n, F_NUMSTATES) >= READ_FIELD) {
            if (!ps.isAtEnd()) ps.skipStatement();
            return;
        }
        failField(n, F_NUMSTATES);
    };
    int k = 0;
    if (!readInt(k)) return fail();
    Varbl_bn& v = n.var;
    if (k < 1) {
        ps.makeError(-2948, "`%s` stated to be %d, but it must not be less than 1", "numstates", k);
        return fail();
    }
    // The same limit as NewNode_bn's: every vector of the node has an entry
    // per state, and no table holds more entries than this.
    if (k > MaxTableEntries_bn) {
        ps.makeError(-2977, "`%s` stated to be %d, but a node can have at most %d states", "numstates", k,
                     MaxTableEntries_bn);
        return fail();
    }
    // The count may not change once something has been sized by it. After `states = (a, b)` a
    // statement of 2 is accepted and one of 3 is reported, and the node keeps 2.
    if (k != v.numstates && (st(n, F_NUMSTATES) == IMPLIED_FIELD || v.levels || v.statenames || v.statetitles ||
                             v.statecomments || n.finding.hasLikeli() || n.beliefs)) {
        ps.makeError(-2949, "`%s` stated to be %d, but other statements imply it is %d", "numstates", k,
                     v.numstates);
        return fail();
    }
    v.numstates = k;
}

// Serves state names, titles and comments alike. Names may be bare words, while titles and
// comments have to be quoted. The strings go into the node only after the count fits; until then
// each way out frees them.
void NetReader::readStateTexts(Bnode_bn& n, int field) {
    std::vector<char*> list;
    if (!readNameList(list, field != F_STATES)) return failField(n, field);
    const int count = (int)list.size();
    Varbl_bn& v = n.var;
    // An empty list is accepted and leaves the node as it was, without implying a state count of
    // 0.
    if (count == 0) return;
    static const int numbers[3] = {-2950, -2951, -2952};
    const int which = field == F_STATES ? 0 : field == F_STATETITLES ? 1 : 2;
    // A reference to the pointer in the variable, so that the one assignment at the end fills
    // whichever of the three arrays was meant.
    char**& slot = which == 0 ? v.statenames : which == 1 ? v.statetitles : v.statecomments;
    // The node already has such an array, so this one is refused instead of replacing it.
    // UNDEF_PTR is a marker and not an array, and does not count as one.
    if (slot && (void*)slot != UNDEF_PTR) {
        FreeTexts(list);
        return failField(n, field);
    }
    if (!countFits(n, count, numbers[which], "there are %d states, but %d names")) {
        FreeTexts(list);
        return failField(n, field);
    }
    // An empty place in the list becomes an empty string, so that code comparing state names never
    // meets a null entry. Titles and comments keep their nulls.
    if (which == 0)
        for (char*& s : list)
            if (!s) s = NewStrCopy_hv("");
    slot = ToArray(list);
}

// How many states a list of levels means depends on whether the variable is discrete, so that has
// to be settled first. While it is not, the statement is skipped and ctl.deferred makes
// readNodeBlock queue the whole node for the next pass.
void NetReader::readLevels(Bnode_bn& n) {
    const int c = checkField(n, F_DISCRETE, F_LEVELS);
    if (c == 1) {
        ctl.deferred = true;
        ps.skipStatement();
        return;
    }
    if (c == 2) return failField(n, F_LEVELS);
    std::vector<double> list;
    if (!readNumberList(list)) return failField(n, F_LEVELS);
    Varbl_bn& v = n.var;
    const bool disc = v.discrete == DISCRETE_VAR;
    const int cnt = (int)list.size();
    // A discrete variable has one level per state; a continuous one has the limits of its
    // intervals, one more than it has states. So the four levels (0, 1, 5, 10) are four states of
    // a discrete variable and three intervals of a continuous one, and a continuous list needs at
    // least two entries.
    const int k = disc ? cnt : cnt - 1;
    if (k < 1) {
        ps.makeError(-2953, "has %d entries, but minimum is %d, because %s is %s", cnt, disc ? 1 : 2, "node",
                     disc ? "DISCRETE" : "CONTINUOUS");
        return failField(n, F_LEVELS);
    }
    if (v.levels) return failField(n, F_LEVELS);
    int& s = st(n, F_NUMSTATES);
    if (s == UNSET_FIELD && !v.statenames && !v.statetitles && !v.statecomments && !n.finding.hasLikeli() &&
        !n.beliefs) {
        v.numstates = k;
        s = IMPLIED_FIELD;
    } else if (k != v.numstates) {
        ps.makeError(-2954, "has %d entries, but there should be %d, because %s has %d states and is %s", cnt,
                     v.numstates + (disc ? 0 : 1), "node", v.numstates, disc ? "DISCRETE" : "CONTINUOUS");
        return failField(n, F_LEVELS);
    }
    v.setLevels(list.data(), cnt);
}

// Before the last pass an unknown parent is taken for a node that comes later, so nothing is
// reported and the statement waits. In the last pass it is an error. A node joins the net only
// after its block was read, so a node that names itself as parent is also unknown in the first
// pass and gets the link in the second.
void NetReader::readParents(Bnode_bn& n) {
    std::vector<Bnode_bn*> list;
    const int unknown = readNodeList(list, &net->nodes, &net->definenodes, ctl.last_pass ? 3 : 1);
    if (unknown > 0 && !ctl.last_pass) {
        ctl.deferred = true;
        return;
    }
    if (unknown != 0) return failField(n, F_PARENTS);
    for (Bnode_bn* p : list) {
        if (p->isdef) {
            ps.makeError(-2957, "a >-node meant only for defining others (declared with 'define') '%s' appears",
                         p->getName());
            return failField(n, F_PARENTS);
        }
        // A node may be its own parent (a cycle that check-and-fix reports,
        // as the link editor does): what the editor can make, a file holds.
    }
    NodeExtra& x = extra[&n];
    // The parent list wins over what the link names or delays implied earlier. Two link names
    // followed by one parent, for example, lose both names: they are freed by the old count of 2,
    // their field is marked failed, and delays still waiting are dropped in the same way.
    if (x.impliedParents >= 0 && x.impliedParents != (int)list.size()) {
        ps.makeError(-3403, "the number of parents (%d) does not match the number of link names (%d)",
                     (int)list.size(), x.impliedParents);
        if (n.rel.linknames) {
            for (int i = 0; i < x.impliedParents; ++i) delete[] n.rel.linknames[i];
            delete[] n.rel.linknames;
            n.rel.linknames = nullptr;
        }
        st(n, F_INPUTS) = FAILED_FIELD;
        if (!x.pendingDelays.empty()) {
            x.pendingDelays.clear();
            st(n, F_DELAYS) = FAILED_FIELD;
        }
        // From here on the recorded count agrees with the parents, so that the later checks, which
        // compare the two, do not go by the old number.
        x.impliedParents = (int)list.size();
    }
    // The list is started again with the node alone before the parents are added, so nothing from
    // an earlier state of the node is left among them.
    n.preds_self.clear();
    n.preds_self.add(&n);
    n.syncPreds_();
    for (Bnode_bn* p : list) n.addParent_(p);
    // Delays read before the parents were waiting for this count and can go into the node now.
    settleDelays(n);
}

// Link names are matched with the parents by place, one name each. If the parents are settled the
// count must equal theirs; if not, it must agree with what the delays implied, and is kept for
// readParents to check. A second list, or one of the wrong length, fails and is freed.
void NetReader::readInputs(Bnode_bn& n) {
    std::vector<char*> list;
    if (!readNameList(list, false)) return failField(n, F_INPUTS);
    const int cnt = (int)list.size();
    const int p = n.preds.num();
    NodeExtra& x = extra[&n];
    const int ps_ = st(n, F_PARENTS);
    bool ok = true;
    if (ps_ == READ_FIELD || ps_ == IMPLIED_FIELD || ps_ == INHERITED) {
        if (cnt != p) {
            ps.makeError(-2956, "there are %d input names, but require %d (one for each parent)", cnt, p);
            ok = false;
        }
    } else if (x.impliedParents >= 0 && x.impliedParents != cnt) {
        ps.makeError(-3402, "there are %d input names but other indications (e.g. delay equations) are for %d parents",
                     cnt, x.impliedParents);
        ok = false;
    }
    if (!ok || n.rel.linknames) {
        FreeTexts(list);
        return failField(n, F_INPUTS);
    }
    if (cnt == 0) return;
    // Recorded even when the parents are already known, since dropStrayLinkNames compares this
    // count with the number of parents and uses it to free the array.
    x.impliedParents = cnt;
    n.rel.linknames = ToArray(list);
}

// Reads the `evidence`, `value` and `likelihood` statements, which all add to the one finding of
// the node. Each checks its value against the node and lets the finding refuse what contradicts an
// earlier statement, so their order in the file does not matter to that check.
void NetReader::readFinding(Bnode_bn& n, int field) {
    Varbl_bn& v = n.var;
    if (field == F_EVIDENCE) {
        // The finding names its state: it waits for the state names too
        // (which may come from a define node), not only for their count.
        int c = checkField(n, F_NUMSTATES, F_EVIDENCE);
        if (!c) c = checkField(n, F_STATES, F_EVIDENCE);
        if (c == 1) {
            ctl.deferred = true;
            ps.skipStatement();
            return;
        }
        if (c == 2) return failField(n, field);
        if (v.numstates <= 0) {
            ps.makeError(-2969,
                         "there should not be an `%s` statement for this %s because it is not a discrete or "
                         "discretized variable",
                         "evidence", "node");
            return failField(n, field);
        }
        readWord(token);
        const int s = FindStateNamed(token, v);
        if (s < 0) {
            ps.makeError(-2970, "unknown state '%s'", token);
            return failField(n, field);
        }
        if (n.finding.addState(s, v) != 0) {
            ps.makeError(-4139, "'%s' is inconsistent with real value or likelihood of this %s", token, "node");
            return failField(n, field);
        }
        return;
    }
    if (field == F_VALUE) {
        double x;
        if (!readNumber(x)) return failField(n, field);
        // The range is tested only for a variable with levels and a defined number; the smallest
        // and largest levels themselves are allowed.
        if (x != UndefDbl_hv && v.levels) {
            double lo, hi;
            v.findMinMaxValue(lo, hi);
            if (x < lo || x > hi) {
                ps.makeError(-2853, "'%g' is out-of-range for this >-node", x);
                return failField(n, field);
            }
        }
        // With a state already entered, a real number can be compared with it only through the
        // levels. Without levels there is nothing to match the two by, and the number is refused.
        if (n.finding.state >= 0 && !v.levels) {
            ps.makeError(-4138, "'%g' is inconsistent with state value or likelihood of this >-node", x);
            return failField(n, field);
        }
        if (n.finding.addReal(x, v) != 0) {
            ps.makeError(-4138, "'%g' is inconsistent with state value or likelihood of this >-node", x);
            return failField(n, field);
        }
        return;
    }
    // likelihood
    std::vector<double> list;
    if (!readNumberList(list)) return failField(n, field);
    if (!countFits(n, (int)list.size(),
                   -2971, "there are %d entries, but there should be %d, because this node has that many states") ||
        list.empty()) {
        return failField(n, field);
    }
    // What entering the likelihood refuses, the file may not hold either: a
    // negative entry or one above 1 (an infinity among them).  Empty entries
    // are undefined.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] != UndefDbl_hv && refusedLikelihoodEntry(n, list[i], (int)i)) return failField(n, field);
    // The vector comes from new[] and is handed to the finding, whose entries are floats. From the
    // call of addLikeli on it is no longer this function's to free.
    float* p = new float[list.size()];
    for (size_t i = 0; i < list.size(); ++i) p[i] = ToFloatFromDblRx_hv(list[i]);
    if (n.finding.hasLikeli()) delete[] p;   // a second likelihood: refused below
    // addLikeli takes the vector over, or frees it when it refuses it.
    if (n.finding.hasLikeli() || n.finding.addLikeli(p, v) != 0) {
        ps.makeError(-4140, "likelihood is inconsistent with previously stated finding for this %s", "node");
        return failField(n, field);
    }
}

// Accepts 0 and 1 themselves; anything outside is reported with its index. Undefined entries are
// the caller's business: readFinding tests for them before it asks. The library's infinity, which
// is a finite number, is printed as a real infinity so that the message reads sensibly.
bool NetReader::refusedLikelihoodEntry(const Bnode_bn& n, double x, int i) {
    if (x >= 0 && x <= 1) return false;
    char reason[120];
    Snprintf8_hv(reason, sizeof reason,
                  x < 0 ? "it has a negative value (%g) at index %d" : "it is greater than one (%g) at index %d",
                  x == InfinityDbl_hv ? HUGE_VAL : x, i);
    ps.makeError(-3318, "can't enter that negative or likelihood finding for >-node '%s', because %s", n.getName(),
                 reason);
    return true;
}

// Takes a belief vector of one entry per state, which may also settle the state count. The numbers
// are checked as doubles before they are made floats, and the vector is then checked as a whole.
// Until the last line a smart pointer holds the array, so each earlier way out frees it.
void NetReader::readBelief(Bnode_bn& n) {
    std::vector<double> list;
    if (!readNumberList(list)) return failField(n, F_BELIEF);
    if (n.beliefs || list.empty() ||
        !countFits(n, (int)list.size(), -3019,
                   "there are %d entries, but there should be %d, because node has that many states"))
        return failField(n, F_BELIEF);
    for (double x : list)
        if (const char* why = UnfitFloatEntry(x, true)) {
            ps.makeError(UnfitEntryError, UNFIT_ENTRY_FORMAT, x, n.getName(), why);
            return failField(n, F_BELIEF);
        }
    std::unique_ptr<float[]> b(new float[list.size()]);
    for (size_t i = 0; i < list.size(); ++i) b[i] = ToFloatFromDblRx_hv(list[i]);
    // A belief vector is a probability vector: rounding off 1 is mended
    // silently; undefined entries may stand; anything else (a negative
    // entry, a sum well off 1, all zeros, impossible markers) fails it.
    const int flags = CheckBelvecFix_hv(b.get(), (int)list.size(), 1) & ~(BELVEC_UNDEF_ONE | BELVEC_UNDEF_SOME);
    if (flags) {
        char mesg[CheckBelvecMesgLen_hv];
        ps.makeError(-3020, "%s", CheckBelvecMesg_hv(flags, false, mesg));
        return failField(n, F_BELIEF);
    }
    n.beliefs = b.release();
}

// The number of coordinates is a property of the whole net. The first position read settles it
// while no statement has, and the positions after it must have as many: once (10, 20) was read, a
// node with (1, 2, 3) is reported and gets no position.
void NetReader::readPosition(Bnode_bn& n) {
    std::vector<double> list;
    if (!readNumberList(list)) return failField(n, F_POSITION);
    const int cnt = (int)list.size();
    int& ns = net->fieldStatus[N_NUMDIMNS];
    if (ns == UNSET_FIELD || ns == DEFERRED_FIELD) {
        // If the count differs from the net's and another node already holds a position, changing
        // the count would leave that array at the wrong length, so the new position is refused.
        if (net->numdimensions != cnt) {
            // Positions of other nodes were read for another count.
            bool others = false;
            for (Bnode_bn* o : net->nodes) others = others || (o->position && o != &n);
            if (others) {
                ps.makeError(-2968, "%d entries, but %d dimensions in >-net '%s'", cnt, net->numdimensions,
                             net->name);
                return;
            }
        }
        net->numdimensions = cnt;
        ns = IMPLIED_FIELD;
    } else if (cnt != net->numdimensions) {
        ps.makeError(-2968, "%d entries, but %d dimensions in >-net '%s'", cnt, net->numdimensions, net->name);
        return;
    }
    // A position that is already there is kept, and an empty list adds none, but the dimension
    // count above has been settled either way.
    if (n.position || cnt == 0) return;
    n.position = new double[(size_t)cnt];
    for (int i = 0; i < cnt; ++i) n.position[i] = list[(size_t)i];
}

// ---- Delays, persistence, findings as text ---------------------------------------------

exprn_hv* NetReader::readExprn(int syntaxNumber, int typeNumber) {
    ps.skipSpaces();
    // The expression's text: up to a ',' or ')' outside its own parentheses;
    // a ';' or brace always ends it (they belong to the statement).  File
    // comments count as blanks.
    const char* p = ps.ch.current;
    std::string text;
    int depth = 0;
    for (; *p; ++p) {
        const char c = *p;
        if (c == ';' || c == '{' || c == '}') break;
        if (c == '/' && p[1] == '/') {
            while (p[1] && p[1] != '\n') ++p;
            // A comment becomes a single blank, so that the words on either side of it do not run
            // together. The scan stops just before the line end, which the loop then copies like
            // any other blank.
            text += ' ';
            continue;
        }
        // A quoted text is copied whole, so a ';', ',' or ')' inside it does not end the
        // expression. After a backslash the next character is copied along with it, which keeps an
        // escaped quote from closing the text.
        if (c == '"') {
            text += c;
            while (p[1] && p[1] != '"') {
                if (p[1] == '\\' && p[2]) text += *++p;
                text += *++p;
            }
            if (p[1]) text += *++p;
            continue;
        }
        // `depth` counts the parentheses opened within the expression. A ')' met at depth 0
        // belongs to the list around it and ends the expression; at a greater depth it only closes
        // one of the expression's own. A ',' likewise ends it only at depth 0.
        if (c == '(') ++depth;
        else if (c == ')' && depth-- == 0) break;
        else if (c == ',' && depth == 0) break;
        text += c;
    }
    ps.ch.current = p;
    exprn_hv* e = nullptr;
    int type = NONE_ETYPE;
    // Names not yet known become constants of the net: the constant nodes a
    // delay names may come later in the file.
    rept_hv* r = ParseExprn(text.c_str(), net->eqncontext, &e, &type, true);
    if (e) KeepNumbersExact(e);
    if (r && r != Okay_rept_hv && r->severity >= ERROR_ERR) {
        // The message is copied before the report is deleted, because the text goes with the
        // report. Generic reports are shared and must not be deleted. The error is then made anew
        // through the parser, under the number the caller gave for its own statement.
        const std::string mesg = r->mesg ? r->mesg : "";
        if (!r->isGeneric()) {
            r->uninstall();
            r->deleteThis();
        }
        ps.makeError(syntaxNumber, "%s", mesg.c_str());
        return nullptr;
    }
    if (!e) {
        ps.makeError(syntaxNumber, "%s", "no expression");
        return nullptr;
    }
    // Numeric kinds lie between INTEGER_ETYPE and ANY_ETYPE in the order of the type values, so
    // one range test covers them. An expression that parsed but gives another kind is deleted
    // here, as nobody else holds it.
    if (type < INTEGER_ETYPE || type > ANY_ETYPE) {
        delete e;
        ps.makeError(typeNumber, "should give a numeric value, but this gives a %s value",
                     Etype_Strs_hv[type >= 0 && type < 7 ? type : 0]);
        return nullptr;
    }
    return e;
}

// Reads the punctuation that opens a list; false, with the error `number`,
// when it is not '('.
bool NetReader::readOpenParen(int number, const char* mesg) {
    const char c = ps.readPunc();
    if (c == '(') return true;
    ps.makeError(number, "%s", mesg);
    // The character is given back because it may be the ';' that ends the statement; skipping the
    // statement would otherwise run on into the next one.
    if (c) ps.returnChar(c);
    return false;
}

// Reads expressions separated by commas up to the ')' that ends their list
// (its '(' already read), appending them to `out`; false, with the error
// `puncNumber`, on other punctuation, or when an expression fails.
bool NetReader::readExprnList(std::vector<ExprnPtr>& out, int puncNumber, int syntaxNumber, int typeNumber) {
    char b[4];
    for (;;) {
        exprn_hv* e = readExprn(syntaxNumber, typeNumber);
        if (!e) return false;
        out.emplace_back(e);
        const char c = ps.readPunc();
        if (c == ')') return true;
        if (c != ',') {
            ps.makeError(puncNumber, "illegal punctuation '%s'", PuncName(c, b));
            if (c) ps.returnChar(c);
            return false;
        }
    }
}

// Delays and persistences share the net's dimension count with positions. If nothing has settled
// it, this list does and later lists must follow; `format` takes the length found, the length
// required and the net's name, in that order.
bool NetReader::dimsFit(int len, int number, const char* format) {
    int& ds = net->fieldStatus[N_NUMDIMNS];
    if (ds == UNSET_FIELD || ds == DEFERRED_FIELD) {
        net->numdimensions = len;
        ds = IMPLIED_FIELD;
        return true;
    }
    if (len == net->numdimensions) return true;
    ps.makeError(number, format, len, net->numdimensions, net->name);
    return false;
}

// The form is a list of vectors, one vector per parent with one expression per dimension: with two
// parents and one dimension, `((2), (3))` is two rows of length 1. The expressions are gathered in
// `all` and reach the node only through settleDelays, so a failure part way leaves the node
// without any.
void NetReader::readDelays(Bnode_bn& n) {
    char b[4];
    NodeExtra& x = extra[&n];
    if (n.delayeqns || !x.pendingDelays.empty()) return failField(n, F_DELAYS);
    auto fail = [&] { failField(n, F_DELAYS); };
    if (!readOpenParen(-2958, "missing open parenthesis")) return fail();
    ps.skipSpaces();
    if (ps.peekChar() == ')') {   // no delays
        ps.removeChar();
        return;
    }
    std::vector<ExprnPtr> all;
    int rows = 0, len = -1;
    for (;;) {
        if (!readOpenParen(-2959, "missing 2nd open parenthesis (it should be a list of vectors)")) return fail();
        // All rows go into one vector, so the length of this row is the growth since here. Rows
        // must agree in length, as the node's array has a fixed width and is found by row and
        // column.
        const size_t before = all.size();
        if (!readExprnList(all, -2960, -3342, -3024)) return fail();
        const int k = (int)(all.size() - before);
        if (len >= 0 && k != len) {
            ps.makeError(-2961, "vectors of different lengths (%d and %d)", len, k);
            return fail();
        }
        len = k;
        ++rows;
        const char c = ps.readPunc();
        if (c == ')') break;
        if (c != ',') {
            ps.makeError(-2962, "illegal punctuation '%s'", PuncName(c, b));
            if (c) ps.returnChar(c);
            return fail();
        }
    }
    if (!dimsFit(len, -2963, "there are %d entries, but %d dimensions in >-net '%s'")) return fail();
    const int ps_ = st(n, F_PARENTS);
    const bool parentsKnown = ps_ == READ_FIELD || ps_ == IMPLIED_FIELD || ps_ == INHERITED;
    // With the parents known there must be a row for each. Otherwise the rows are compared with
    // the count the link names gave, or, if there is none, they set the count that a later parent
    // list is checked against.
    if (parentsKnown) {
        if (rows != n.preds.num()) {
            ps.makeError(-2964, "there are %d vectors but there should be %d (because thats how many parents it has)",
                         rows, n.preds.num());
            return fail();
        }
    } else if (x.impliedParents >= 0 && x.impliedParents != rows) {
        ps.makeError(-3404, "there are %d vectors but other indications (e.g. input names) are for %d parents", rows,
                     x.impliedParents);
        return fail();
    } else {
        x.impliedParents = rows;
    }
    x.pendingDelays = std::move(all);
    x.delayRows = rows;
    x.delayDims = len;
    if (parentsKnown) settleDelays(n);
}

// Moves waiting delays into the node once their rows match its parents and their width matches the
// net's dimensions. Where they do not match, clearing the vector frees them. readNet calls this
// again at the end for each node, so delays whose parents never came do not outlive the read
// unnoticed.
void NetReader::settleDelays(Bnode_bn& n) {
    auto it = extra.find(&n);
    if (it == extra.end() || it->second.pendingDelays.empty()) return;
    NodeExtra& x = it->second;
    const int D = net->numdimensions;
    if (!n.delayeqns && x.delayRows == n.preds.num() && x.delayDims == D && D > 0) {
        // The node's array is flat: parent r and dimension d are at r * D + d, the same order the
        // waiting list has. Each expression is released from its smart pointer, as the node owns
        // it from here on.
        const size_t total = (size_t)x.delayRows * (size_t)D;
        n.delayeqns = new exprn_hv*[total];
        for (size_t i = 0; i < total; ++i) n.delayeqns[i] = x.pendingDelays[i].release();
    }
    x.pendingDelays.clear();
}

// One expression for each dimension of the net, in a single list, and no wait for the parents as
// with delays. An empty list means no persistence and leaves the node without an array.
void NetReader::readPersist(Bnode_bn& n) {
    if (n.persisteqns) return failField(n, F_PERSIST);
    auto fail = [&] { failField(n, F_PERSIST); };
    if (!readOpenParen(-2965, "missing open parenthesis")) return fail();
    ps.skipSpaces();
    if (ps.peekChar() == ')') {   // no persistence
        ps.removeChar();
        return;
    }
    std::vector<ExprnPtr> all;
    if (!readExprnList(all, -2966, -3343, -3026)) return fail();
    if (!dimsFit((int)all.size(), -2967, "%d entries, but %d dimensions in >-net '%s'")) return fail();
    n.persisteqns = new exprn_hv*[all.size()];
    for (size_t i = 0; i < all.size(); ++i) n.persisteqns[i] = all[i].release();
}

// Reads a finding written as free text: the extent of the value is found first, the text in it is
// parsed against the node's variable, and the result is then joined with whatever finding the node
// has. The state count must be settled before, since the value is read in terms of the variable.
void NetReader::readFindingText(Bnode_bn& n) {
    const int c = checkField(n, F_NUMSTATES, F_FINDING);
    if (c == 1) {
        ctl.deferred = true;
        ps.skipStatement();
        return;
    }
    if (c == 2) return failField(n, F_FINDING);
    // The rest of the statement is the value's text.
    ps.skipSpaces();
    const char* start = ps.ch.current;
    const char* end = start;
    // Up to the ';', or a '}' that no '{' of the value opened.
    for (int braces = 0; *end && *end != ';' && !(*end == '}' && braces == 0); ++end) {
        if (*end == '{') ++braces;
        else if (*end == '}') --braces;
    }
    // Blanks before the end are not part of the value. They are taken off so that they are not
    // handed to the parser or counted as text left over.
    const char* last = end;
    while (last > start && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\r' || last[-1] == '\n')) --last;
    const char* stop = start;
    Valu2_bn value;
    std::string mesg;
    rept_hv* r = value.fromStringm(start, last, n.var, OUTBOUNDS_ERROR, &stop);
    if (r && r != Okay_rept_hv && r->severity >= ERROR_ERR) {
        mesg = r->mesg ? r->mesg : "";
        if (!r->isGeneric()) {
            r->uninstall();
            r->deleteThis();
        }
    } else {
        while (stop < last && (*stop == ' ' || *stop == '\t' || *stop == '\r' || *stop == '\n')) ++stop;
        // The parser stopped before the end of the text, so there is something after the value. Up
        // to 30 characters of it are quoted in the message.
        if (stop < last)
            mesg = std::string("unexpected text '") + std::string(stop, (size_t)std::min<ptrdiff_t>(last - stop, 30)) +
                   "' after the value";
    }
    // The position moves to the end of the value before any error is made, so that skipping a
    // failed statement starts at its ';' and not inside the text.
    ps.ch.current = end;
    if (!mesg.empty()) {
        ps.makeError(-3344, "%s", mesg.c_str());
        return failField(n, F_FINDING);
    }
    if (!value.isSet()) return;
    // A likelihood in the text is held to what the `likelihood` field and
    // entering it allow.
    if (value.hasLikeli())
        for (int i = 0; i < n.var.numstates; ++i)
            if (refusedLikelihoodEntry(n, value.likeli[i], i)) return failField(n, F_FINDING);
    // A node without a finding simply takes this one. The swap moves the contents without copying,
    // and the empty finding goes away with `value`.
    if (!n.finding.isSet()) {
        SWAPc(n.finding, value);
        return;
    }
    // A second finding is merged only if it can hold together with the first. The message quotes
    // at most 60 characters; the temporary string it is built from lives until the call returns.
    if (n.finding.isValuU() || value.isValuU() || !n.finding.isConsistentWith(value, n.var)) {
        ps.makeError(-4139, "'%s' is inconsistent with real value or likelihood of this %s",
                     std::string(start, (size_t)std::min<ptrdiff_t>(last - start, 60)).c_str(), "node");
        return failField(n, F_FINDING);
    }
    n.finding.add(value, n.var);
}

// ---- Tables ------------------------------------------------------------------------

void NetReader::readTable(Bnode_bn& n, int field) {
    const bool own = field == F_PROBS;
    // The order of these checks matters: the parents must be settled before the loop may go
    // through them and ask for their state counts. The first answer other than 0 ends the checks
    // and decides between waiting and failing.
    int c = checkField(n, F_DISCRETE, field);
    if (!c && own) c = checkField(n, F_NUMSTATES, field);
    if (!c) c = checkField(n, F_PARENTS, field);
    for (int i = 0; !c && i < n.preds.num(); ++i) c = checkField(*n.preds[i], F_NUMSTATES, field);
    if (c == 1) {
        ctl.deferred = true;
        ps.skipStatement();
        return;
    }
    if (c == 2) return failField(n, field);
    Reln_bn& rel = n.rel;
    if (field == F_PROBS && rel.hasCPT()) return failField(n, field);
    if (field == F_NUMCASES && rel.numcases) return failField(n, field);
    if (field == F_FUNCTABLE && (rel.determin || rel.determinv)) return failField(n, field);
    int type = TABLE_FLOAT;
    // A function table holds either states or real numbers, and the array has to be made before it
    // is read. The first proper entry decides, passing over punctuation and escapes: `(@undef,
    // 2.5)` is a real table and `(#0, #1)` a table of states. One with nothing but escapes counts
    // as states. The position is then set back to the start.
    if (field == F_FUNCTABLE) {
        // Look ahead: a first entry that is a number makes a real table.
        const char* p = ps.ch.current;
        type = TABLE_INT32;
        for (;;) {
            ps.skipSpaces();
            const int ch = ps.peekChar();
            if (!ch || ch == ';') break;
            if (ch == '(' || ch == ',' || ch == ')') {
                ps.removeChar();
                continue;
            }
            if (ch == '@') {
                readWord(token);
                continue;
            }
            if ((ch >= '0' && ch <= '9') || ch == '-' || ch == '.') type = TABLE_FLOAT;
            break;
        }
        ps.ch.current = p;
    }
    void* out = nullptr;
    rept_hv* r = parseMultiDimn(n, out, type, own, own);
    if (r != Okay_rept_hv || !out) {
        // Not every failure leaves its report with the parser, so one that came back only as a
        // result is handed over here. The result may be a warning, but without an array the field
        // fails all the same.
        if (!ps.kept && r) ps.setError(r);
        return failField(n, field);
    }
    // Installing a table resets the chance kind and the equation-dirty
    // flag; what the file stated stands.
    const int keepChance = rel.chance, keepDirty = rel.EqnDirty;
    const bool chanceStated = st(n, F_CHANCE) != UNSET_FIELD;
    if (field == F_PROBS) {
        rel.setProbsTable((float*)out, true);
        rel.complete = -1;
        if (st(n, F_CHANCE) == UNSET_FIELD) {
            rel.chance = UNKNOWN_CHANCE;
            st(n, F_CHANCE) = IMPLIED_FIELD;
        }
    } else if (field == F_NUMCASES) {
        rel.numcases = (float*)out;
        rel.ownbits |= OWN_EXPER_BIT;
    } else {
        if (type == TABLE_INT32) rel.setDeterminTable((int*)out);
        else {
            float* f = (float*)out;
            // Entries marked impossible are replaced by a tiny positive number before the table is
            // installed, so a real table never holds the ImpossFloat_hv marker.
            for (int i = 0, m = rel.numConfigs(); i < m; ++i)
                if (f[i] == ImpossFloat_hv) f[i] = 1e-32f;
            rel.setRealTable(f);
        }
        if (st(n, F_CHANCE) == UNSET_FIELD) st(n, F_CHANCE) = IMPLIED_FIELD;
    }
    if (chanceStated) rel.chance = keepChance;
    if (st(n, F_EQNDIRTY) != UNSET_FIELD) rel.EqnDirty = keepDirty;
}

// The table syntax: flat or nested parentheses over the parents (the last
// fastest), with the node's states innermost when `own`.
rept_hv* NetReader::parseMultiDimn(Bnode_bn& node, void*& out, int type, bool own, bool belvec) {
    out = nullptr;
    const BndList_bn& parents = node.preds;
    const int np = parents.num();
    char b[4];
    for (int i = 0; i < np; ++i)
        if (parents[i]->getNumStates() <= 0)
            return ps.makeError(-2972,
                                "can't have a table for >-node %s because it has a parent (%s) which is not a "
                                "discrete or discretized variable",
                                node.getName(), parents[i]->getName());
    const int ns = node.getNumStates();
    if (own && ns <= 0)
        return ps.makeWarning(-2973, "can't have a table for >-node %s because it is not a discrete or discretized "
                                     "variable",
                              node.getName());
    const int esize = 4;
    // The size is worked out in doubles, because the product over many parents could run past an
    // integer before it was compared with the limit. Below the limit the total fits the integer
    // types used for it afterwards.
    double entries = 1;
    for (int i = 0; i < np; ++i) entries *= parents[i]->getNumStates();
    const int W = own ? ns : 1;
    const double bytes = entries * W * esize;
    if (bytes >= MAX_TABLE_BYTES)
        return ps.makeError(-2974, "to read table of >-node %s (%.0f bytes)", node.getName(), bytes);
    const long long total = (long long)entries * W;
    std::unique_ptr<float[]> fdata;
    std::unique_ptr<int[]> idata;
    try {
        if (type == TABLE_INT32) idata.reset(new int[(size_t)(total > 0 ? total : 1)]);
        else fdata.reset(new float[(size_t)(total > 0 ? total : 1)]);
    } catch (...) {
        return ps.makeError(-2974, "to read table of >-node %s (%.0f bytes)", node.getName(), bytes);
    }
    // `scene` holds the state of each parent for the entry being read. It steers the count of
    // closing parentheses and lets messages name the entry at fault.
    std::vector<int> scene((size_t)np, 0);
    long long pos = 0;         // write position, in elements
    bool flat = false;
    int expected = 0;
    bool first = true;
    std::vector<float> vec((size_t)W);
    strin_hv sceneText;
    auto sceneStr = [&]() -> const char* {
        sceneText.clear();
        SceneToStr(scene.data(), parents, sceneText);
        return sceneText.getCStr();
    };
    bool complete = total == 0;
    while (!complete) {
        if (ps.isAtEnd()) break;
        // The run of '(' opening this entry.
        int e = 0;
        char c = 0;
        for (;;) {
            ps.skipSpaces();
            if (ps.peekChar() == '(') {
                ps.removeChar();
                // Counts the '(' in front of the entry; the number tells how many levels of
                // nesting open here.
                ++e;
                continue;
            }
            const int pk = ps.peekChar();
            c = pk && (ps.control->classes[pk & 0xFF] & PUNC_CHAR_PROP) && pk != '"' ? (char)pk : 0;
            break;
        }
        if (first) {
            // The first entry fixes the style of the whole table. Exactly one '(' means a flat
            // list, with all numbers in a row and one ')' at the end; any other number means
            // nested lists, with a level for each parent and, for probabilities, one more for the
            // states.
            flat = e == 1;
            expected = flat ? 1 : np + (own ? 1 : 0);
            first = false;
        }
        if (!flat && e > expected)
            return ps.makeError(-2975, "too many open parenthesis (are %d, but should be %d) within table of >-node %s",
                                e, expected, node.getName());
        if (c)
            return ps.makeError(-2976, "unexpected punctuation %s in table entry [%s] of >-node %s", PuncName(c, b),
                                sceneStr(), node.getName());
        // The block this entry covers: the parents it leaves out.
        int inner = flat ? 0 : expected - e;
        if (inner < 0) inner = 0;
        if (inner > np)
            return ps.makeError(-2975, "too many open parenthesis (are %d, but should be %d) within table of >-node %s",
                                e, expected, node.getName());
        // The number of configurations this entry is written to: the product of the state counts
        // of the parents it leaves out, or 1 when it leaves none out, as in a flat table.
        long long block = 1;
        for (int i = np - inner; i < np; ++i) block *= parents[i]->getNumStates();
        const int outer = np - inner;
        // Read the entry.
        if (own) {
            int got = 0;
            bool stop = false;
            for (int k = 0; k < W && !stop; ++k) {
                ps.skipSpaces();
                const int pk = ps.peekChar();
                if (pk == '@') {
                    readWord(token);
                    if (std::strcmp(token, "@imposs") == 0) vec[(size_t)k] = ImpossFloat_hv;
                    else if (std::strcmp(token, "@undef") == 0) vec[(size_t)k] = UndefFloat_hv;
                    else
                        return ps.makeError(-2979, "unknown escape name '%s' in table entry [%s] of >-node %s",
                                            token, sceneStr(), node.getName());
                } else if (pk == ')' || pk == ';' || pk == 0 || pk == '}') {
                    break;
                } else {
                    double x;
                    if (!readNumber(x)) return ps.kept;
                    // A number run into letters or digits ("0x10") is one
                    // entry that is no number, not several entries.
                    const int after = ps.peekChar();
                    // The number reader stops at the first character that is not part of a number,
                    // so "0x10" would give 0 and leave "x10" for the next entry. Such a run is
                    // reported as one bad entry instead of shifting the values after it.
                    if (after > 0 && after < 128 && (std::isalnum(after) || after == '_' || after == '.')) {
                        readWord(token);
                        const std::string what = std::string("entry that is not a number (a number run into '") +
                                                 token + "')";
                        return ps.makeError(-2978, "%s in table entry [%s] of >-node %s", what.c_str(), sceneStr(),
                                            node.getName());
                    }
                    if (const char* why = UnfitFloatEntry(x, belvec))
                        return ps.makeError(UnfitEntryError, UNFIT_ENTRY_FORMAT, x, node.getName(), why);
                    vec[(size_t)k] = ToFloatFromDblRx_hv(x);
                }
                ++got;
                // The comma between two states is optional, and a closing parenthesis or the end
                // of the statement ends the list early. After the last state the comma is left in
                // place, since it separates this entry from the next one.
                if (k + 1 < W) {
                    ps.skipSpaces();
                    if (ps.peekChar() == ',') ps.removeChar();
                    else if (ps.peekChar() == ')' || ps.peekChar() == ';' || ps.peekChar() == 0) stop = true;
                }
            }
            const bool firstImposs = got > 0 && vec[0] == ImpossFloat_hv;
            // A list shorter than the number of states is filled up from its first entry: after
            // @imposs the rest is impossible too, so `(@imposs)` covers a whole configuration.
            // Otherwise the rest is undefined, which a probability table does not accept.
            for (int k = got; k < W; ++k) vec[(size_t)k] = firstImposs ? ImpossFloat_hv : UndefFloat_hv;
            if (belvec && got < W && !firstImposs)
                return ps.makeError(-2978, "%s in table entry [%s] of >-node %s", "fewer entries than states",
                                    sceneStr(), node.getName());
            if (belvec) {
                for (int k = 0; k < W; ++k) {
                    const float v = vec[(size_t)k];
                    // The undefined and impossible markers are floats of their own and are let
                    // through before the sign is tested. `v != v` is true only for a NaN.
                    if (v != UndefFloat_hv && v != ImpossFloat_hv && (v < 0 || v != v))
                        return ps.makeError(-2978, "%s in table entry [%s] of >-node %s",
                                            v != v ? "probability that is not a number (NaN)" : "negative probability",
                                            sceneStr(), node.getName());
                }
            }
            for (long long r = 0; r < block && pos < total; ++r)
                for (int k = 0; k < W && pos < total; ++k) fdata[(size_t)pos++] = vec[(size_t)k];
        } else {
            ps.skipSpaces();
            const int pk = ps.peekChar();
            int iv = 0;
            float fv = 0;
            if (pk == '@') {
                readWord(token);
                // Only one of the two values is used, depending on the type of the table, so an
                // escape sets both.
                if (std::strcmp(token, "@imposs") == 0) iv = IMPOSS_STATE, fv = ImpossFloat_hv;
                else if (std::strcmp(token, "@undef") == 0) iv = UNDEF_STATE, fv = UndefFloat_hv;
                else
                    return ps.makeError(-2979, "unknown escape name '%s' in table entry [%s] of >-node %s", token,
                                        sceneStr(), node.getName());
            } else if (type == TABLE_INT32) {
                readWord(token);
                if (token[0] == '#') {
                    // `#n` names a state by its number, counted from 0. For a node of 3 states #0
                    // to #2 are legal; #3, # alone and #1x are refused, the last because the
                    // number must take up the whole word.
                    char* end = nullptr;
                    const long v = std::strtol(token + 1, &end, 10);
                    if (!token[1] || *end || v < 0 || v >= node.getNumStates())
                        return ps.makeError(-2980, "unknown state name '%s' in table entry [%s] of >-node %s",
                                            token, sceneStr(), node.getName());
                    iv = (int)v;
                } else {
                    // A legal name starts with a letter or '_'.
                    const bool letter = (token[0] >= 'a' && token[0] <= 'z') || (token[0] >= 'A' && token[0] <= 'Z') ||
                                        token[0] == '_';
                    iv = letter ? node.var.findStateNamed(token) : UNDEF_STATE;
                    if (!letter || iv < 0)
                        return ps.makeError(-2980, "unknown state name '%s' in table entry [%s] of >-node %s",
                                            token, sceneStr(), node.getName());
                }
            } else {
                double x;
                if (!readNumber(x)) return ps.kept;
                if (const char* why = UnfitFloatEntry(x, false))
                    return ps.makeError(UnfitEntryError, UNFIT_ENTRY_FORMAT, x, node.getName(), why);
                fv = ToFloatFromDblRx_hv(x);
            }
            for (long long r = 0; r < block && pos < total; ++r) {
                if (type == TABLE_INT32) idata[(size_t)pos++] = iv;
                else fdata[(size_t)pos++] = fv;
            }
        }
        // Advance the scene over the outer parents.
        int f = 0;
        {
            int i = outer - 1;
            while (i >= 0 && scene[(size_t)i] + 1 >= parents[i]->getNumStates()) {
                ++f;
                --i;
            }
            if (i < 0) f = outer + 1;
            else ++f;
        }
        complete = pos >= total;
        // For probabilities the innermost list is that of the states, so the count holds as it is:
        // one ')' after (0, 1) and three after (1, 2). A table with single values has no such list
        // and needs one fewer. A flat table is closed once, after its last entry.
        int closes = flat ? (complete ? 1 : 0) : (own ? f : f - 1);
        if (closes < 0) closes = 0;
        for (int k = 0; k < closes; ++k) {
            const char pc = ps.readPunc();
            if (pc != ')') {
                if (pc) ps.returnChar(pc);
                if (k == 0)
                    return ps.makeError(-2981, "too many items in list, or missing ')', within table entry [%s] of "
                                               ">-node %s",
                                        sceneStr(), node.getName());
                return ps.makeError(-2982, "only %d close parenthesis (but should be %d) within table entry [%s] of "
                                           ">-node %s",
                                    k, closes, sceneStr(), node.getName());
            }
        }
        if (!flat) expected = closes;
        // The array is full, so another ')' means the text has one level too many. Whatever else
        // follows, normally the ';', is given back for readNodeBlock.
        if (complete) {
            const char pc = ps.readPunc();
            if (pc == ')')
                return ps.makeError(-2986, "extra close parenthesis at end of table entry [%s] of >-node %s",
                                    sceneStr(), node.getName());
            if (pc) ps.returnChar(pc);
            break;
        }
        const char pc = ps.readPunc();
        // The closing parentheses due here were read above, so one more means the list ended while
        // entries are still missing, or that there are too many of them.
        if (pc == ')') {
            if (flat) return ps.makeError(-3609, "not enough table entries");
            return ps.makeError(-2983, "too many close parenthesis (should be %d) within table entry [%s] of >-node %s",
                                closes, sceneStr(), node.getName());
        }
        if (pc == ';' || pc == '}') {
            ps.returnChar(pc);
            return ps.makeError(-2984, "not enough elements in table entry [%s] of >-node %s", sceneStr(),
                                node.getName());
        }
        // Between entries the comma is optional unless the text's lists are
        // read strictly.
        if (pc != ',' && ps.control->listStrictness > 1 && !(!pc && ps.isAtEnd())) {
            if (pc) ps.returnChar(pc);
            return ps.makeError(-2985, "missing comma (,) in table entry [%s] of >-node %s", sceneStr(),
                                node.getName());
        }
        if (pc && pc != ',') ps.returnChar(pc);
        // The text ended after a complete entry. Reading stops without an error and the loop below
        // fills the places that are left.
        if (!pc && ps.isAtEnd()) break;
        // Next configuration of the outer parents.
        for (int i = outer - 1; i >= 0; --i) {
            if (++scene[(size_t)i] < parents[i]->getNumStates()) break;
            scene[(size_t)i] = 0;
        }
    }
    // A table cut off by the end of the text is completed with undefined entries.
    for (; pos < total; ++pos) {
        if (type == TABLE_INT32) idata[(size_t)pos] = UNDEF_STATE;
        else fdata[(size_t)pos] = UndefFloat_hv;
    }
    out = type == TABLE_INT32 ? (void*)idata.release() : (void*)fdata.release();
    return Okay_rept_hv;
}

// ---- Node fields ---------------------------------------------------------------------

void NetReader::readNodeField(Bnode_bn& n, int field) {
    switch (field) {
        case F_DISCRETE: return readDiscrete(n);
        case F_MEASURE: {
            readWord(token);
            int m = -1;
            for (int i = 0; i < 6; ++i)
                if (std::strcmp(token, Measure_Strs_bn[i]) == 0) m = i;
            // LOCAL and RATIONAL are other words for two of the measures. They are tested apart
            // because the list of names holds only one word for each.
            if (std::strcmp(token, "LOCAL") == 0) m = PROXIMAL_MEASURE;
            if (std::strcmp(token, "RATIONAL") == 0) m = RATIO_MEASURE;
            if (m < 0) {
                ps.makeError(-2946, "illegal value '%s'", token);
                return failField(n, field);
            }
            n.var.measure = (VarMeasureEN)m;
            return;
        }
        case F_NUMSTATES: return readNumstates(n);
        case F_STATES:
        case F_STATETITLES:
        case F_STATECOMMENTS: return readStateTexts(n, field);
        case F_LEVELS: return readLevels(n);
        case F_UNITS: ps.skipStatement(); return;   // units are not read from net files
        case F_DELAYS: return readDelays(n);
        case F_PERSIST: return readPersist(n);
        case F_FINDING: return readFindingText(n);
        case F_KIND: {
            readWord(token);
            int k = -1;
            for (int i = 0; i < 7; ++i)
                if (std::strcmp(token, Kind_Strs_bn[i]) == 0) k = i;
            // INPUT and ASSUME are other words for a disconnected and a constant node, accepted in
            // files next to the names in Kind_Strs_bn.
            if (std::strcmp(token, "INPUT") == 0) k = DISCONNECTED_NODE;
            if (std::strcmp(token, "ASSUME") == 0) k = CONSTANT_NODE;
            if (k < 0) {
                ps.makeError(-2955, "illegal value '%s'", token);
                // The kind is set even though the field fails, so the node does not stay without
                // one; what is required of it later depends on the kind.
                n.kind = NATURE_NODE;
                return failField(n, field);
            }
            n.kind = (NodeKindEN)k;
            return;
        }
        case F_CHANCE: {
            readWord(token);
            int k = -1;
            for (int i = 0; i < 4; ++i)
                if (std::strcmp(token, Chance_Strs_bn[i]) == 0) k = i;
            if (k < 0) {
                ps.makeError(-2947, "illegal value '%s'", token);
                return failField(n, field);
            }
            n.rel.chance = k;
            return;
        }
        case F_PARENTS: return readParents(n);
        case F_INPUTS: return readInputs(n);
        case F_FUNCTABLE:
        case F_PROBS:
        case F_NUMCASES: return readTable(n, field);
        case F_EXPERBASE: {
            double x;
            if (!readNumber(x)) return failField(n, field);
            if (x < 0 && x != UndefDbl_hv) {
                ps.makeError(-3597, "'%g' is less than zero", x);
                return failField(n, field);
            }
            n.rel.ExperBase = x;
            return;
        }
        case F_EQUATION: {
            char* t;
            if (!readText(t)) return failField(n, field);
            // The new text is read before the old one is freed, so a statement that fails leaves
            // the earlier equation in place. An empty text gives null, which means no equation.
            delete[] n.rel.eqntext;
            n.rel.eqntext = t;
            return;
        }
        case F_EQNDIRTY: {
            readWord(token);
            // The flag has three states: 1 for TRUE, 0 for FALSE and -1 for MAYBE.
            if (std::strcmp(token, "TRUE") == 0) n.rel.EqnDirty = 1;
            else if (std::strcmp(token, "FALSE") == 0) n.rel.EqnDirty = 0;
            else if (std::strcmp(token, "MAYBE") == 0) n.rel.EqnDirty = -1;
            else {
                ps.makeError(-2945, "illegal value '%s'", token);
                return failField(n, field);
            }
            return;
        }
        case F_POSITION: return readPosition(n);
        case F_TITLE:
        case F_COMMENT: {
            char* t;
            if (!readText(t)) return failField(n, field);
            char*& slot = field == F_TITLE ? n.docn.title : n.docn.comment;
            delete[] slot;
            slot = t;
            return;
        }
        case F_AUTHOR:
        case F_WHOCHANGED: {
            char* t;
            if (!readText(t)) return failField(n, field);
            (field == F_AUTHOR ? n.docn.author : n.docn.whochanged) = t ? CommonizeAuthor_hv(t) : nullptr;
            return;
        }
        case F_WHENCHANGED: {
            double x;
            if (!readNumber(x)) return failField(n, field);
            x = std::nearbyint(x);
            // The time is rounded to a whole number and held within 32 unsigned bits: -5 becomes
            // 0, and 5000000000 becomes 4294967295.
            n.docn.whenchanged = x < 0 ? 0 : x > 4294967295.0 ? (int64_t)4294967295LL : (int64_t)x;
            return;
        }
        case F_EVIDENCE:
        case F_VALUE:
        case F_LIKELIHOOD: return readFinding(n, field);
        case F_BELIEF: return readBelief(n);
        default: ps.skipStatement(); return;
    }
}

// ---- Net fields --------------------------------------------------------------------

void NetReader::readNetField(int field) {
    int* st = net->fieldStatus;
    auto fail = [&] {
        st[field] = FAILED_FIELD;
        if (!ps.isAtEnd()) ps.skipStatement();
    };
    switch (field) {
        case N_NUMDIMNS: {
            // Positions, delays and persistences read before this statement
            // are sized by the count they implied: it stays.
            const bool implied = st[field] == IMPLIED_FIELD;
            int k = 0;
            if (!readInt(k) || k < 0 || k > 1000) {
                // readInt makes its own report when the text is not an integer, so this one is
                // made only when the number was read but lies outside 0 to 1000.
                if (!Failing(ps)) ps.makeError(-5716, "illegal number of dimensions (%d)", k);
                if (!implied) net->numdimensions = 0;
                return fail();
            }
            // Arrays sized by the implied count already exist, so the statement may confirm that
            // count but not change it. After a position of two entries, `numdimensions = 3` is
            // reported and 2 stays.
            if (implied && k != net->numdimensions) {
                ps.makeError(-5815, "`%s` stated to be %d, but other statements imply it is %d", "numdimensions", k,
                             net->numdimensions);
                return fail();
            }
            net->numdimensions = k;
            return;
        }
        case N_AUTOCOMPILE:
        case N_AUTOUPDATE: {
            readWord(token);
            bool v;
            if (std::strcmp(token, "TRUE") == 0) v = true;
            else if (std::strcmp(token, "FALSE") == 0) v = false;
            else {
                ps.makeError(-2945, "illegal value '%s'", token);
                return fail();
            }
            (field == N_AUTOCOMPILE ? net->autocompile : net->autoupdate) = v;
            return;
        }
        case N_NODES:
        case N_EQNCONTEXT:
            ps.makeNotice(-2943, "parsing `%s` as a %s field is not implemented in this version of >-Jovira",
                          BNetFieldNames_bn[field], "bnet");
            ps.skipStatement();
            return;
        case N_ELIMORDER: {
            std::vector<Bnode_bn*> list;
            // Mode 2 reports each unknown name and still reads the list to its end. Nodes must
            // have been read before the order that names them, as this statement is not read
            // again.
            const int unknown = readNodeList(list, &net->nodes, &net->definenodes, 2);
            bool ok = unknown == 0;
            for (Bnode_bn* nd : list)
                if (ok && nd && nd->isdef) {
                    ps.makeError(-2944, "a DEFINED %s '%s' appears", "node", nd->getName());
                    ok = false;
                }
            // The old order is given up before the new one is known to be good, so a list that
            // fails leaves the order undefined and not half filled.
            net->elimOrder.setUndef();
            if (!ok) return fail();
            net->elimOrder.freeArr();
            for (Bnode_bn* nd : list) net->elimOrder.add(nd);
            return;
        }
        case N_TITLE:
        case N_COMMENT: {
            char* t;
            if (!readText(t)) return fail();
            char*& slot = field == N_TITLE ? net->docn.title : net->docn.comment;
            delete[] slot;
            slot = t;
            return;
        }
        case N_AUTHOR:
        case N_WHOCHANGED: {
            char* t;
            if (!readText(t)) return fail();
            (field == N_AUTHOR ? net->docn.author : net->docn.whochanged) = t ? CommonizeAuthor_hv(t) : nullptr;
            return;
        }
        case N_WHENCHANGED: {
            double x;
            if (!readNumber(x)) {
                net->docn.whenchanged = 0;
                return fail();
            }
            x = std::nearbyint(x);
            net->docn.whenchanged = x < 0 ? 0 : x > 4294967295.0 ? (int64_t)4294967295LL : (int64_t)x;
            return;
        }
        default: ps.skipStatement(); return;
    }
}

// ---- Blocks --------------------------------------------------------------------------

void NetReader::readNodeBlock(Bnode_bn& node) {
    char b[4];
    const int64_t start = ps.getCurPosn();
    char c = ps.readPunc();
    if (c == '(') {
        // Inherit lists name define nodes or nodes read before.
        if (ctl.pass == 1) {
            ps.returnChar(c);
            std::vector<Bnode_bn*> list;
            // Define nodes are searched first, since they exist to be inherited from. One unknown
            // name drops the whole inherit list, and the error is cleared so that the block itself
            // is still read.
            const int unknown = readNodeList(list, &net->definenodes, &net->nodes, 3);
            ps.clearError();
            node.inherits.clear();
            if (unknown == 0)
                for (Bnode_bn* from : list)
                    if (from && from != &node && node.inherits.indexOf(from) < 0) node.inherits.add(from);
            if (node.inherits.num() > 0) net->mayHoldInherits = true;
        } else {
            while (!ps.isAtEnd() && ps.peekChar() != '{') ps.removeChar();
        }
        c = ps.readPunc();
    }
    if (c != '{') {
        if (ctl.pass == 1) ps.makeError(-2930, "missing '{' to start %s", "node");
        if (c) ps.returnChar(c);
        ps.skipStatement();
        return;
    }
    // The last field read, for the message about a missing semicolon; `token` may hold something
    // else by then.
    int prev = -1;
    for (;;) {
        if (ps.isAtEnd()) {
            if (ctl.pass == 1) ps.makeErrorAt(start, -2939, "no closing '}' for %s, starting", "node");
            return;
        }
        const int64_t before = ps.getCurPosn();
        ps.readToken(token, TOKEN_MAX);
        char p = ps.readPunc();
        if (!token[0]) {
            if (p == '}') return;
            if (ctl.pass == 1) ps.makeError(-2931, "unexpected punctuation '%s'", PuncName(p, b));
            if (p != ';') {
                if (p) ps.returnChar(p);
                ps.skipStatement();
            } else {
                // A ';' on its own is an empty statement. It has been read already, so the loop
                // goes straight to the next one without looking for another.
                continue;
            }
        } else if (std::strcmp(token, "user") == 0) {
            if (p) ps.returnChar(p);
            if (ctl.pass == 1) ReadUser(ps, node.userFields, "node", node.getName());
            else ps.skipStatement();
        } else if (std::strcmp(token, "visual") == 0 && !p && !ctl.skip_visual && !ctl.node_deferred) {
            ReadNodeVisualStatement(ps, *net, node, ctl, before, checkField(node, F_PARENTS, 36 /* visual */));
        } else if (std::strcmp(token, "visual") == 0) {
            if (p) ps.returnChar(p);
            ps.skipStatement();
        } else {
            int f = -1;
            // Starts at 1 because the name belongs to the head of the block and is not a statement
            // in it.
            for (int i = 1; i < NUM_READ_NODE_FIELDS; ++i)
                if (std::strcmp(token, BNodeFieldNames_bn[i]) == 0) f = i;
            if (f < 0) {
                if (ctl.pass == 1)
                    ps.makeWarningUnknown(token, -3292, "unknown %s '%s'", p == '=' ? "field" : "object", token);
                // The ';' is given back because the end of the loop expects to read one after each
                // statement.
                if (p == ';') ps.returnChar(p);
                else ps.skipStatement();
            } else {
                int& s = st(node, f);
                if (p != '=') {
                    if (ctl.pass == 1) ps.makeError(-2934, "missing '=' for `%s` statement", token);
                    if (p) ps.returnChar(p);
                    ps.skipStatement();
                } else if (s == INHERITED) {
                    // Inheritance already filled this field, so the node's own
                    // statement comes too late to count: the field is marked
                    // failed and the statement skipped.
                    s = FAILED_FIELD;
                    if (ctl.inherit_first)
                        ps.makeError(-2935, "`%s` statement should appear earlier.  Or reread with 'Inherit in First Pass' off",
                                     token);
                    else
                        ps.makeError(-2936, "`%s` statement already inherited", token);
                    ps.skipStatement();
                } else if (ctl.pass == 1 && s != UNSET_FIELD && s != IMPLIED_FIELD) {
                    ps.makeError(-2937, "more than one `%s` statement for %s '%s'", token, "node", node.getName());
                    ps.skipStatement();
                } else if (s == UNSET_FIELD || s == DEFERRED_FIELD || (s == IMPLIED_FIELD && ctl.pass == 1)) {
                    ctl.deferred = false;
                    ps.field = BNodeFieldNames_bn[f];
                    readNodeField(node, f);
                    ps.field = nullptr;
                    if (s != FAILED_FIELD) {
                        // The reader found a prerequisite missing. Except in the last pass this
                        // also marks the node, whose statement readNodeStatement then puts on the
                        // list for the next pass.
                        if (ctl.deferred) {
                            s = DEFERRED_FIELD;
                            if (!ctl.last_pass) ctl.node_deferred = true;
                        } else {
                            s = READ_FIELD;
                        }
                    }
                } else {
                    ps.skipStatement();
                }
                prev = f;
            }
        }
        if (Failing(ps)) {
            // The report has been made and must not count against the next statement. Moving to
            // the end of this one lets the block go on from a known place.
            ps.clearError();
            if (!ps.isAtEnd()) ps.skipStatement();
        }
        const char semi = ps.readPunc();
        if (semi != ';') {
            if (ctl.pass == 1)
                ps.makeError(-2938, "missing semicolon after `%s` statement", prev >= 0 ? BNodeFieldNames_bn[prev] : "??");
            if (semi) ps.returnChar(semi);
            ps.clearError();
            // No progress at all: step over one character so that reading ends.
            if (ps.getCurPosn() == before) ps.removeChar();
        }
    }
}

// Finds or makes the node named by the statement and reads its block. In the first pass the node
// is new and enters the net only after its block is complete; in later passes the name finds the
// node made before, and its block is read again to fill the fields that waited.
void NetReader::readNodeStatement(bool isDefine, bool isParam) {
    char b[4];
    ctl.node_deferred = false;
    ps.readToken(token, TOKEN_MAX);
    // The position of the whole statement, including a leading `define`, saved now because reading
    // moves on. The next pass starts from it, and so sees the statement in its full form.
    const int64_t at = ctl.stmt_posn;
    char mesg[LEGAL_NAME_MESG_LEN] = {0};
    if (!token[0] || CheckLegalName_hv(token, 0x3FF & ~0x380, mesg)) {
        if (ctl.pass == 1) {
            if (token[0]) ps.makeError(-4143, "'%s' is not a legal name for a %s", token, "node");
            else ps.makeError(-2919, "unexpected punctuation '%s'", PuncName((char)ps.peekChar(), b));
        }
        ps.skipStatement();
        return;
    }
    Bnode_bn* node = findNode(token);
    bool made = false;
    if (node) {
        // In the first pass a known name is a second node of that name. In later passes it is the
        // node being completed, unless it has no status array, in which case this read did not
        // make it.
        if (ctl.pass == 1 || !node->fields) {
            ps.makeError(-2928, "duplicate %s name '%s'", "node", token);
            ps.skipStatement();
            return;
        }
    } else {
        node = new Bnode_bn(nullptr, token, -1, isParam ? DISCONNECTED_NODE : UNKNOWN_KIND);
        node->net = net;
        node->rel.chance = UNKNOWN_CHANCE;
        node->docn.whenchanged = EmptyNode_bn ? EmptyNode_bn->docn.whenchanged : 0;
        node->fields = new int[NUM_BNODE_FIELDS];
        for (int i = 0; i < NUM_BNODE_FIELDS; ++i) node->fields[i] = UNSET_FIELD;
        node->fields[F_NAME] = READ_FIELD;
        // A `param` is a disconnected node by its keyword. The status is only implied, so that a
        // `kind` statement in the block can still be read in the first pass.
        if (isParam) node->fields[F_KIND] = IMPLIED_FIELD;
        extra[node] = NodeExtra{};
        made = true;
    }
    const char* oldKind = ps.kind;
    const char* oldName = ps.name;
    ps.kind = "node";
    // These names appear in messages made while the block is read. The old ones are put back on
    // both ways out, since the node's own name would dangle if the node were deleted.
    ps.name = node->getName();
    try {
        readNodeBlock(*node);
    } catch (...) {
        ps.kind = oldKind;
        ps.name = oldName;
        // Link names read for parents the node did not get are freed by the
        // count they were read with, before the node goes or the failed read
        // deletes the net (the relation frees them by its parents).
        dropStrayLinkNames(*node);
        // A node made here is not in any list yet, so nobody else would free it. One from an
        // earlier pass belongs to the net and goes with it in readNet.
        if (made) {
            extra.erase(node);
            delete[] node->fields;
            node->fields = nullptr;
            // The delay and persistence equations are sized by the net's
            // dimensions, which the node no longer sees once it leaves.
            const int dims = net->numdimensions;
            DeleteArrEqn(node->delayeqns, node->preds.num() * dims);
            DeleteArrEqn(node->persisteqns, dims);
            node->delayeqns = node->persisteqns = nullptr;
            node->net = nullptr;
            delete node;
        }
        throw;
    }
    ps.kind = oldKind;
    ps.name = oldName;
    // Only the position is kept. The node stays in the net with the fields it has so far, and
    // other nodes can already name it as a parent.
    if (ctl.node_deferred) deferred.push_back(at);
    if (made) {
        if (isDefine) {
            node->isdef = true;
            net->definenodes.add(node);
        } else {
            // An input placeholder stands where the file puts it, as every
            // other node does: put at the front, two placeholders would swap
            // places at each reading, and one written after its child
            // (linked with a delay, which the order does not follow) would
            // move, so the text written again would differ.
            net->addNode_(*node, true);
        }
    }
}

}  // namespace

// Whether the shape of `dst` takes the field's value in `src`: state texts,
// levels and findings need the same states, tables the same states and
// parent shape, link data the same number of parents.
bool InheritShapeFits(const Bnode_bn& dst, const Bnode_bn& src, int field) {
    auto sameStates = [&] {
        return dst.var.numstates == src.var.numstates && dst.var.discrete == src.var.discrete;
    };
    auto sameParents = [&] {
        if (dst.preds.num() != src.preds.num()) return false;
        // The parents need not be the same nodes, but each pair must agree in the number of
        // states, since the size and layout of a table follow from those numbers in order.
        for (int i = 0; i < dst.preds.num(); ++i)
            if (!dst.preds[i] || !src.preds[i] || dst.preds[i]->getNumStates() != src.preds[i]->getNumStates())
                return false;
        return true;
    };
    switch (field) {
        case F_STATES: case F_STATETITLES: case F_STATECOMMENTS: case F_LEVELS: case F_LIKELIHOOD:
        case F_BELIEF: case F_EVIDENCE: case F_FINDING:
            return sameStates();
        case F_INPUTS: case F_DELAYS:
            return dst.preds.num() == src.preds.num();
        case F_FUNCTABLE: case F_PROBS: case F_NUMCASES:
            return sameStates() && sameParents();
        default:
            return true;
    }
}

namespace {

// Whether a field's value in `src` fits `dst` as it stands: its shape takes
// it, and `dst` holds nothing of its own that the value would replace.
bool InheritFits(const Bnode_bn& dst, const Bnode_bn& src, int field) {
    if (!InheritShapeFits(dst, src, field)) return false;
    switch (field) {
        case F_PARENTS:
            // Only a node without parents of its own takes a list.
            return dst.preds.num() == 0;
        // A node that has any table of its own takes none from a source, of whichever kind, so its
        // tables do not come from two places.
        case F_FUNCTABLE: case F_PROBS: case F_NUMCASES:
            return !dst.rel.hasCPT() && !dst.rel.determin && !dst.rel.determinv && !dst.rel.numcases;
        case F_PERSIST: case F_POSITION:
            return !dst.persist && !dst.position;
        case F_EQUATION:
            return !dst.rel.eqntext;
        default:
            return true;
    }
}

// Finds a field along the inherit lists and gives the status it ends up with. The sign of `depth`
// tells who asks: 0 is a node asking for itself, a positive value is a node asked by one that
// inherits from it, and a negative value is an ordinary node settling its own field for such an
// asker. The limit of 32 ends the search when lists name each other in a circle.
int NetReader::inheritField(Bnode_bn& node, int field, int depth) {
    // An ordinary node named in an inherit list counts as having every
    // field set; a define node answers through its own statuses and list.
    if (!node.fields) return READ_FIELD;
    if (!node.isdef && depth > 0) {
        // Its own inheritance is settled first, so that it gives what it
        // will hold once read.
        if (node.fields[field] == UNSET_FIELD && node.inherits.num() > 0 && depth <= 32)
            inheritField(node, field, -depth - 1);
        return READ_FIELD;
    }
    if (depth < 0) depth = -depth;   // an ordinary node settling its own field for an asker
    const int s = node.fields[field];
    // A field with any status but unset is already decided, and the lists are not searched for it.
    if (s != UNSET_FIELD || depth > 32) return s;
    const uint32_t bit = 1u << field;
    if (noSource[&node] & bit) return UNSET_FIELD;
    // The sources are tried in order, and one without the field is passed over. The first that has
    // it decides: a failed or waiting status is passed on to the asker, and a value that does not
    // fit this node ends the search with nothing inherited, without trying the sources after it.
    for (Bnode_bn* from : node.inherits) {
        if (!from || from == &node) continue;
        const int t = inheritField(*from, field, depth + 1);
        if (t == UNSET_FIELD) continue;
        if (t == FAILED_FIELD || t == DEFERRED_FIELD) return t;
        if (!InheritFits(node, *from, field)) return UNSET_FIELD;
        // The status is set even when the value is not copied; the inherit list itself still shows
        // where the value comes from.
        if (ctl.copy_inherited) dup_bnodefield[field](node, *from);
        node.fields[field] = INHERITED;
        return INHERITED;
    }
    // Inherit lists only grow in the first pass, before anyone asks.
    noSource[&node] |= bit;
    return UNSET_FIELD;
}

// Takes over each field that was never stated. The order of NodeField makes this work:
// discreteness, state count and parents come before the texts and tables, so InheritShapeFits
// compares shapes that are already settled.
void NetReader::propagateInheritance(Bnode_bn& node) {
    if (!node.fields || node.inherits.num() == 0) return;
    for (int field = 0; field < NUM_READ_NODE_FIELDS; ++field)
        if (node.fields[field] == UNSET_FIELD) inheritField(node, field);
}

// After every pass: required fields, parents never read, placeholders
// split, children lists, statuses freed.
void NetReader::settleNode(Bnode_bn& node) {
    int* f = node.fields;
    // The order matters, because IsRequired goes by values set in earlier rounds: whether a state
    // count is needed depends on the discreteness, and whether parents are needed depends on the
    // kind.
    for (int field : {F_DISCRETE, F_KIND, F_NUMSTATES, F_CHANCE, F_PARENTS}) {
        if (f[field] != UNSET_FIELD || !IsRequired(node, field)) continue;
        ps.makeErrorAt(-1, -2942, "missing `%s` statement for %s '%s'", BNodeFieldNames_bn[field], "node",
                       node.getName());
        ps.clearError();
        // A discrete node without any count gets two states, but only if nothing was stored that
        // is sized by the present count; such arrays would be too short for the new one.
        if (field == F_NUMSTATES && node.var.numstates <= 1 && !node.var.statenames && !node.var.levels &&
            !node.var.statetitles && !node.var.statecomments && !node.finding.hasLikeli() && !node.beliefs &&
            !node.rel.hasTables())
            node.var.numstates = 2;
        if (field == F_KIND) node.kind = NATURE_NODE;
        if (field == F_DISCRETE) {
            node.var.discrete = DISCRETE_VAR;
            if (node.var.numstates == 0) node.var.numstates = 1;
            // Now of a settled shape, the node takes what its inherit list
            // gives that shape (state names of a discrete source), as the
            // file written from it, which states its discreteness, will.
            propagateInheritance(node);
        }
    }
    // The parent statement was never read to the end, so any parents the node holds are removed
    // and it is left with itself alone.
    if (f[F_PARENTS] <= DEFERRED_FIELD && node.preds.num() > 0) {
        node.preds_self.clear();
        node.preds_self.add(&node);
        node.syncPreds_();
    }
    // Link names and delays that do not match the parents are dropped.
    settleDelays(node);
    dropStrayLinkNames(node);
}

// Link names read for a number of parents the node did not get are freed
// here, by the count they were read with (the relation frees by parents).
void NetReader::dropStrayLinkNames(Bnode_bn& node) {
    if (node.rel.linknames && extra[&node].impliedParents != node.preds.num()) {
        for (int i = 0; i < extra[&node].impliedParents; ++i) delete[] node.rel.linknames[i];
        delete[] node.rel.linknames;
        node.rel.linknames = nullptr;
    }
}

// Each input placeholder feeds one node: a placeholder that is a parent of
// several nodes is copied for each further one.
void NetReader::splitPlaceholders() {
    const int64_t label = net->newKlabel();
    for (int i = 0; i < net->nodes.num(); ++i) {
        Bnode_bn* node = net->nodes[i];
        for (int k = 0; k < node->preds.num(); ++k) {
            Bnode_bn* p = node->preds[k];
            if (p->kind != DISCONNECTED_NODE) continue;
            if (p->klabel == label) {
                // The copy owns its state names (a built-in set stays shared).
                Bnode_bn* copy = new Bnode_bn(*p, net, 0, false, false, false, false, NodesetXferEN{}, false,
                                              false, 0);
                // The copy starts with no parents and no children. It is linked to its one node
                // below, and readNet builds the child lists afterwards.
                copy->preds_self.clear();
                copy->preds_self.add(copy);
                copy->syncPreds_();
                copy->succs.clear();
                copy->kind = DISCONNECTED_NODE;
                net->addNode_(*copy);
                // If the copy went in at the front of the list, all the nodes moved up by one. The
                // index moves with them, so the walk stays on the same node.
                if (net->nodes[0] == copy) ++i;
                node->preds_self[k] = copy;
                node->syncPreds_();
                // The probability table refers to its inputs by node, so it has to be told of the
                // copy as well, or the table and the parent list would name different nodes.
                if (node->rel.hasCPT()) node->rel.probs->switchInput(k, copy);
                p = copy;
            }
            p->klabel = label;
        }
    }
}

// Reads the net after the word `bnet`: name, block, the further passes, and then the settling that
// needs all nodes present. It returns the net, which the caller then owns, or null after a thrown
// report, in which case the net is already deleted. Reports made along the way for single
// statements do not stop it.
Bnet_bn* NetReader::readNet() {
    char b[4];
    ps.readToken(token, TOKEN_MAX);
    char c = ps.readPunc();
    // The net needs a name before the one in the file has been checked; this one stays if the file
    // gives none.
    net = new Bnet_bn("error", env);
    try {
        if (token[0]) net->setName(token, REGULAR_CHECK);
        if (EmptyNet_bn) net->docn.whenchanged = EmptyNet_bn->docn.whenchanged;
        net->fieldStatus = new int[NUM_BNET_FIELDS];
        for (int i = 0; i < NUM_BNET_FIELDS; ++i) net->fieldStatus[i] = UNSET_FIELD;
        ps.kind = "bnet";
        ps.name = net->name;
        if (c != '{') {
            ps.makeError(-2916, "missing '{' to start %s", "bnet");
            if (c) ps.returnChar(c);
        }
        const int64_t blockStart = ps.getCurPosn();
        ctl.pass = 1;
        ctl.last_pass = ctl.single_pass;
        // Whether inherited values are looked up during the first pass. By default they wait until
        // the second, when all define nodes and the node's own statements have been seen.
        ctl.inheriting = ctl.single_pass || ctl.inherit_first;
        std::vector<int64_t> visit;
        size_t visitAt = 0;
        // No real count equals this value, so the first comparison cannot be taken for a lack of
        // progress.
        size_t prevCount = (size_t)-1;
        // The position behind the closing brace. The later passes jump back into the block, and
        // reading has to go on from here when they are done.
        int64_t afterClose = -1;
        int prevField = 0;
        for (;;) {
            bool closed = false;
            // After the first pass the block is not read through again; only the node statements
            // that waited are visited, each by its saved position.
            if (ctl.pass > 1) {
                if (visitAt >= visit.size()) closed = true;
                else ps.gotoPosn(visit[visitAt++]);
            }
            if (!closed) {
                if (ps.isAtEnd()) {
                    ps.makeErrorAt(blockStart, -2927, "no terminating '}' for %s", "bnet");
                    ps.clearError();
                    break;
                }
                ctl.stmt_posn = ps.getCurPosn();
                const int64_t before = ctl.stmt_posn;
                ps.readToken(token, TOKEN_MAX);
                char p = ps.readPunc();
                if (!token[0]) {
                    if (p == '}') {
                        closed = true;
                        afterClose = ps.getCurPosn();
                        ctl.net_closed = true;
                    } else {
                        ps.makeError(-2917, "unexpected punctuation '%s'", PuncName(p, b));
                        if (p == ';') continue;
                        if (p) ps.returnChar(p);
                        ps.skipStatement();
                    }
                } else if (!std::strcmp(token, "define") || !std::strcmp(token, "node") ||
                           !std::strcmp(token, "param")) {
                    bool isDefine = false;
                    if (!std::strcmp(token, "define")) {
                        if (p && ctl.pass == 1) ps.makeError(-2918, "unexpected punctuation '%s'", PuncName(p, b));
                        isDefine = true;
                        ps.readToken(token, TOKEN_MAX);
                        p = 0;
                    }
                    if (!std::strcmp(token, "node") || !std::strcmp(token, "param")) {
                        if (p && ctl.pass == 1) ps.makeError(-2919, "unexpected punctuation '%s'", PuncName(p, b));
                        const bool isParam = !std::strcmp(token, "param");
                        readNodeStatement(isDefine, isParam);
                    } else {
                        ps.makeError(-2919, "unexpected punctuation '%s'", token);
                        ps.skipStatement();
                    }
                } else if (!std::strcmp(token, "user")) {
                    if (p) ps.returnChar(p);
                    ReadUser(ps, net->userFields, "bnet", net->name);
                } else if (!std::strcmp(token, "visual") || !std::strcmp(token, "NodeSet")) {
                    ReadNetBlockStatement(ps, *net, ctl, before, nodesetsLater);
                } else {
                    int f = -1;
                    // The search starts after the field found last and wraps around at the end, so
                    // keywords that come in the order of the list are found at the first
                    // comparison.
                    for (int k = 0; k < NUM_READ_NET_FIELDS && f < 0; ++k) {
                        const int i = (prevField + 1 + k) % NUM_READ_NET_FIELDS;
                        if (i != N_NAME && i != N_NODESET && std::strcmp(token, BNetFieldNames_bn[i]) == 0) f = i;
                    }
                    if (f < 0) {
                        if (std::strcmp(token, "elimorder") != 0)
                            ps.makeWarningUnknown(token, -3291, "unknown %s '%s'", p == '=' ? "field" : "object",
                                                  token);
                        if (p == ';') ps.returnChar(p);
                        else ps.skipStatement();
                    } else if (p != '=') {
                        ps.makeError(-2922, "missing '=' for `%s` statement", token);
                        if (p) ps.returnChar(p);
                        ps.skipStatement();
                    } else {
                        int& s = net->fieldStatus[f];
                        prevField = f;
                        if (ctl.pass == 1 && s != UNSET_FIELD && s != IMPLIED_FIELD) {
                            ps.makeError(-2923, "more than one `%s` statement", token);
                            ps.skipStatement();
                        } else if (s == UNSET_FIELD || s == DEFERRED_FIELD || s == IMPLIED_FIELD) {
                            ps.field = BNetFieldNames_bn[f];
                            readNetField(f);
                            ps.field = nullptr;
                            if (s != FAILED_FIELD) s = READ_FIELD;
                        } else {
                            ps.skipStatement();
                        }
                    }
                }
                if (!closed) {
                    if (Failing(ps)) {
                        ps.clearError();
                        if (!ps.isAtEnd()) ps.skipStatement();
                    }
                    const char semi = ps.readPunc();
                    if (semi != ';') {
                        if (ctl.pass == 1) {
                            if (token[0] && (!std::strcmp(token, "node") || !std::strcmp(token, "param")))
                                ps.makeError(-2925, "missing semicolon at end of %s '%s'", "node", "...");
                            // (The visual net's reader reports its own, -3001.)
                            else if (std::strcmp(token, "visual") != 0)
                                ps.makeError(-2926, "missing semicolon after `%s` statement", token);
                        }
                        if (semi) ps.returnChar(semi);
                        ps.clearError();
                        // If the position has not moved since the start of the statement, one
                        // character is dropped. Without that, the same faulty text would be met
                        // again without end.
                        if (ps.getCurPosn() == before) ps.removeChar();
                    }
                    continue;
                }
            }
            // Pass change.
            if (deferred.empty()) break;
            const size_t count = deferred.size();
            // The positions gathered in this pass become the visits of the next one, and the list
            // is emptied to gather what still waits after that.
            visit.swap(deferred);
            deferred.clear();
            visitAt = 0;
            if (ctl.last_pass) break;   // nothing may defer in the last pass
            // As many nodes wait as after the pass before, so another pass would bring nothing
            // new. The next one is made the last, in which missing prerequisites are reported and
            // nothing waits any more. With 3, then 1, then 1 nodes waiting, the fourth pass is the
            // last.
            if (count == prevCount) ctl.last_pass = true;
            prevCount = count;
            ++ctl.pass;
            ctl.inheriting = true;
        }
        // Every node block has been read: the nodesets' members can be
        // found, wherever their statements stand in the block.
        ReadNodesetMembers(ps, *net, nodesetsLater);
        nodesetsLater.clear();
        if (afterClose >= 0) ps.gotoPosn(afterClose);
        ps.kind = nullptr;
        ps.name = nullptr;
        // Delays and link names of define nodes are matched with their parents before anything
        // inherits from them, so that a source does not hand on arrays of the wrong length.
        for (Bnode_bn* node : net->definenodes) {
            settleDelays(*node);
            dropStrayLinkNames(*node);
        }
        // This has to come before settleNode, which fills in defaults: a field that a source can
        // give must not be reported as missing first. Define nodes go first, as they are the usual
        // sources.
        for (Bnode_bn* node : net->definenodes) propagateInheritance(*node);
        for (Bnode_bn* node : net->nodes) propagateInheritance(*node);
        for (Bnode_bn* node : net->nodes) settleNode(*node);
        splitPlaceholders();
        // Children lists.
        for (Bnode_bn* node : net->nodes) node->succs.clear();
        for (Bnode_bn* node : net->nodes) {
            const int64_t label = net->newKlabel();
            for (Bnode_bn* p : node->preds)
                if (p->klabel != label) {
                    p->klabel = label;
                    p->succs.add(node);
                }
        }
        // A nature node's belief that is certain at the state of its
        // finding is what entering that finding made, valid then as now:
        // it stays valid, so the net is written as it was read.  A
        // likelihood with one possible state is such a finding too, as
        // entering it makes the belief certain.
        for (Bnode_bn* node : net->nodes) {
            const int n = node->getNumStates(), st = node->finding.state;
            if (node->kind == NATURE_NODE && node->beliefs && n > 0 && st >= 0 && st < n &&
                node->beliefs[st] == 1 && IsDeterminBelvec_hv(node->beliefs, n))
                SetBeliefsValid_bn(*node);
        }
        for (Bnode_bn* node : net->nodes) {
            delete[] node->fields;
            node->fields = nullptr;
        }
        delete[] net->fieldStatus;
        net->fieldStatus = nullptr;
    } catch (rept_hv* r) {
        ps.kind = nullptr;
        ps.name = nullptr;
        // Nodes not settled yet may hold link names for parents they did
        // not get: freed by the count they were read with.
        for (Bnode_bn* node : net->nodes) dropStrayLinkNames(*node);
        for (Bnode_bn* node : net->definenodes) dropStrayLinkNames(*node);
        delete net;
        net = nullptr;
        // A halt asked for by the user needs no further explanation. Any other thrown report gets
        // this one on top, which says that the net was given up.
        if (r && !r->isInCategory(USER_HALTED_COND))
            newerr_hv(-3877, "internal failure while reading a net");
        return nullptr;
    }
    return net;
}

}  // namespace

// Reads one net from a text in memory: it checks the stamp at the start, makes a parser for the
// text, passes over unknown objects up to the first `bnet` block, and lets NetReader read that
// block. It returns the net for the caller to own, or null with an error made. After the net only
// the trailing visual part is read, so a second net in the same text is not looked at.
Bnet_bn* ParseBnetFile(InChannel_CString_hv& channel, BNParseControl& control, Enviro_hv* env) {
    // The stamp: "~->[DNET-" version "]->~" near the start of the text.
    const char* text = channel.start;
    const char* open = nullptr;
    // Only the first 256 characters are searched, so the stamp may follow a little other text,
    // while the same characters deep inside a long file do not make it a net file.
    for (const char* p = text; *p && p - text < 256; ++p)
        if (std::strncmp(p, "~->[DNET-", 9) == 0) {
            open = p;
            break;
        }
    long version = 0;
    bool stamped = false;
    if (open) {
        const char* q = open + 9;
        bool neg = *q == '-';
        if (neg) ++q;
        const char* digits = q;
        while (*q >= '0' && *q <= '9' && q - digits < 9) version = version * 10 + (*q++ - '0');
        if (neg) version = -version;
        // The stamp counts only if at least one digit was read and the closing mark follows
        // directly. "~->[DNET-1]->~" gives version 1, while a stamp without a number is treated as
        // none.
        stamped = q > digits && std::strncmp(q, "]->~", 4) == 0;
    }
    if (!stamped) {
        // Say what the text is, as far as can be told: empty, another
        // program's net file (by its contents), or a file named as a net
        // file that lacks the stamp line.
        strin_hv mesg;
        const char* first = text;
        while (*first && std::isspace((unsigned char)*first)) ++first;
        mesg.add("'");
        mesg.add(channel.name);
        if (!*first) {
            mesg.add("' is empty, so it holds no net");
        } else {
            mesg.add("' is not a ");
            mesg.add(FileTypeStr_hv[BNET_TEXT_FILETYPE]);
            mesg.add(" file");
            const int byExt = FindFileTypeFromExtension(channel.name, nullptr);
            int byContents = UNKNOWN_FILETYPE;
            FindFileTypeFromContents_hv(text, (int64_t)std::strlen(text), &byContents, nullptr, nullptr, nullptr,
                                        nullptr, channel.name);
            // The contents test takes any text holding the word "network"
            // for a DSC file; only a text that begins "belief network" is one.
            if (byContents == DSC_FILETYPE && std::strncmp(first, "belief", 6) != 0) byContents = UNKNOWN_FILETYPE;
            // What the contents show is preferred to the file's extension, which is used only when
            // the contents point to no other known type.
            if (byContents > 0 && byContents < NUM_FILETYPES && byContents != BNET_TEXT_FILETYPE) {
                mesg.add(" (by its contents it looks like a ");
                mesg.add(FileTypeStr_hv[byContents]);
                mesg.add(" file)");
            } else if (byExt == BNET_TEXT_FILETYPE) {
                mesg.add(": its name says it is one, but it does not begin with the line \"// ~->[DNET-1]->~\"");
            } else if (byExt > 0 && byExt < NUM_FILETYPES) {
                mesg.add(" (by its name it looks like a ");
                mesg.add(FileTypeStr_hv[byExt]);
                mesg.add(" file)");
            } else {
                mesg.add(": it does not begin with the line \"// ~->[DNET-1]->~\"");
            }
        }
        newerr_hv(-4109, mesg);
        return nullptr;
    }
    // Another version is only warned about. Reading goes on by the same rules, so much of such a
    // file may still be understood.
    if (version != 1)
        newwarn_hv(-2912, "this >-net was stored using a %s version of file format (=%ld). It may not read correctly",
                   version == 0 ? "unknown" : version < 1 ? "old" : "new", version);
    // The smart pointer keeps the parser alive until the function returns, by whichever way. The
    // cast relies on a channel over a text in memory giving a parser of the matching class.
    std::unique_ptr<Parser_hv> base(channel.newParser(control.text_control ? *control.text_control : NetParseControl_bn()));
    Parser_CString_hv& ps = static_cast<Parser_CString_hv&>(*base);
    char token[TOKEN_MAX + 1];
    char b[4];
    Bnet_bn* net = nullptr;
    try {
        for (;;) {
            if (ps.isAtEnd()) break;
            const int64_t before = ps.getCurPosn();
            ps.readToken(token, TOKEN_MAX);
            char p = ps.readPunc();
            if (token[0]) {
                if (std::strcmp(token, "bnet") == 0) {
                    if (p) ps.returnChar(p);
                    NetReader reader(ps, control, env);
                    net = reader.readNet();
                    // readNet has deleted its net and made the error already, so nothing is left
                    // to do here.
                    if (!net) return nullptr;
                } else {
                    ps.makeWarningUnknown(token, -3341, "unknown object '%s'", token);
                    if (p == ';') ps.returnChar(p);
                    else if (p && p != '{' && p != '(') ps.returnChar(p);
                    else if (p) ps.returnChar(p);
                    ps.skipStatement();
                }
                if (Failing(ps)) {
                    ps.clearError();
                    if (!ps.isAtEnd()) ps.skipStatement();
                }
                const char semi = ps.readPunc();
                // The net has been read at this point, so a missing semicolon is reported and
                // cleared but does not cost the net. The character found instead is given back for
                // what comes next.
                if (semi != ';') {
                    if (net) ps.makeError(-2914, "missing semicolon at end of %s '%s'", "bnet", net->name);
                    else ps.makeError(-2915, "missing semicolon");
                    if (semi) ps.returnChar(semi);
                    ps.clearError();
                }
                if (net) {
                    ReadEndVnets(ps, *net, control);
                    break;
                }
            } else if (p) {
                ps.makeError(-2913, "illegal symbol read: '%s' in %s file", PuncName(p, b),
                             FileTypeStr_hv[BNET_TEXT_FILETYPE]);
                ps.clearError();
            }
            // Nothing was used up in this round, so one character is dropped. This makes sure that
            // the loop reaches the end of the text whatever it contains.
            if (ps.getCurPosn() == before) ps.removeChar();
        }
    } catch (rept_hv* r) {
        // `net` is set only once readNet has returned it; if the report was thrown before that,
        // this deletes a null pointer, which does nothing.
        delete net;
        if (r && !r->isInCategory(USER_HALTED_COND)) newerr_hv(-3876, "internal failure while reading a net");
        return nullptr;
    }
    // A text that has the first line of a net file but no net in it says
    // what is missing, rather than failing with no reason.
    if (!net)
        newerr_hv(-2903, "file '%s' holds no net: after its first line a net file needs a block "
                         "\"bnet name { ... };\"", channel.name);
    return net;
}

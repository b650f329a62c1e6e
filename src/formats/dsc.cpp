// DSC net files: a `network` header, `node` blocks (title, discrete or
// continuous type with state names, position, label, category) and
// `probability` blocks (child, parents, rows of probabilities indexed by the
// parents' states, and a default row).  One read at a time
// (ReadForeignFileMutex), as the other readers of the family.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "editing/linkedits.h"
#include "editing/newnodes.h"
#include "foundation/ProbUtils.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "formats/foreign.h"
#include "formats/numcheck.h"
#include "model/bnet.h"
#include "model/nodesets.h"
#include "tables/bnmultiarray.h"
#include "textio/Parser.h"
#include "textio/Print.h"
#include "textio/listread.h"
#include "textio/parsecontrol.h"
#include "visual/vnet.h"

namespace {

// Stands in a row's index list for a parent whose state does not matter. The default row fills all
// its slots with it, and storeRow exempts it from the range check that other negative indexes
// fail.
constexpr int EVERY_PARENT_STATE = -5;

// A null report and the NoReq_rept_hv marker both count as success, and so does a plain warning.
// Failure starts at severity ERROR_ERR.
bool Failed(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// The loop stops at the end of the shorter text, so the final comparison is true when both ended
// together: "Node" matches "node" but not "nodes". The casts matter because tolower is undefined
// for negative char values.
bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
    return *a == *b;
}

// Holds the state of one read. run() finds the header and hands blocks to readNodeBlock and
// readProbabilityBlock in file order. A probability block looks its nodes up in the net, so their
// node blocks must come first. Problems are recorded in the parser as errors or warnings. A thrown
// report ends at the nearest block, which skips its own remainder so that the next block can still
// be read.
struct DscReader {
    Parser_hv& ps;
    Bnet_bn& net;
    Vnet_hv& vnet;
    // Backs ps.name while a block is read. The parser holds a bare pointer into this string, so it
    // has to live in the reader rather than in a local of the inner scope.
    std::string nameText;

    DscReader(Parser_hv& p, Bnet_bn& n, Vnet_hv& v) : ps(p), net(n), vnet(v) {}

    // Passes on a report returned by an editing call, dropping notices and the two forms of
    // success.
    void keep(rept_hv* r) {
        if (r && r != NoReq_rept_hv && r->severity > NOTICE_ERR) ps.setError(r);
    }
    // Puts the node into the nodeset that `text` names once made legal.  A
    // name the nodesets refuse (a built-in one) costs only that membership:
    // its report becomes a warning and reading goes on.
    void joinNodeset(Bnode_bn& node, const std::string& text) {
        if (text.empty()) return;
        std::string name = text;
        ToLegalName_hv(name.data());
        // The latest error is noted before the call so that an old one can be told from a new one
        // afterwards. If the same report comes back, the failed call added nothing and there is
        // nothing to turn into a warning.
        rept_hv* before = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
        if (AddNodeToNodeset_ibn(&node, name.c_str()) >= 0) return;
        rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
        if (!r || r == before || r->isGeneric()) return;
        // Number and message are copied out first because the report is cleared before the warning
        // is made from them.
        const int number = r->number;
        const std::string mesg = r->mesg ? r->mesg : "";
        r->clear();
        ps.makeWarning(number, "%s", mesg.c_str());
    }
    std::string readText() {
        // The text is built from start and length, so a text without a buffer gives an empty
        // string instead of a null pointer reaching std::string.
        strin_hv t;
        ps.readString(t);
        return std::string(t.start ? t.start : "", (size_t)t.num());
    }
    // To the next '{' and over the structure it opens.
    void skipBlock() {
        if (ps.skipToString("{")) ps.skipStructure('{', '}', true);
    }
    const char* punc(char c) { return c ? CharName_hv((unsigned char)c) : "end-of-input"; }

    // ---- node blocks ----
    void readNodeBlock() {
        // Works in two stages. The attributes are first gathered into locals, and the node is made
        // once the block has been read through. A report thrown among the attributes therefore
        // leaves no half-built node in the net. The parser's kind and name, used as context for
        // messages, are put back on each way out.
        const char* savedKind = ps.kind;
        const char* savedName = ps.name;
        ps.kind = "node block";
        ps.name = nullptr;
        std::string name;
        std::string title;
        bool hasTitle = false;
        // Two states unless a type attribute says otherwise. A continuous type sets this to 0,
        // which the creation stage below tests.
        int numStates = 2;
        std::vector<std::string> texts;
        bool hasTexts = false;
        coord_hv pos(100, 100);
        std::string label, category;
        try {
            name = readText();
            // The length is cut before the name is made legal, so the legalizing step works on at
            // most 255 bytes.
            if (name.size() > 255) name.resize(255);
            strin_hv legal(name.c_str());
            ToLegalName_hv(legal);
            name = legal.getCStr();
            // The member is assigned first and the pointer taken from it afterwards; assigning to
            // nameText later could move its buffer and leave ps.name dangling.
            nameText = name;
            ps.name = nameText.c_str();
        } catch (rept_hv* r) {
            // Without a name no node can be made, so the body is passed over and reading resumes
            // with the next block.
            ps.setError(r);
            skipBlock();
            ps.kind = savedKind;
            ps.name = savedName;
            return;
        }
        if (ps.readPunc() != '{') {
            ps.makeError(-4005, "missing '{'");
            ps.skipStructure('{', '}', true);
            ps.kind = savedKind;
            ps.name = savedName;
            return;
        }
        try {
            for (;;) {
                if (ps.isAtEnd()) {
                    ps.makeWarning(-4014, "missing '}' at end");
                    break;
                }
                char c = ps.readPunc();
                if (c == '}') break;
                // A zero from readPunc means that no punctuation comes next, so an attribute name
                // can be read. Stray marks are warned about and dropped one at a time.
                if (c) {
                    char s[2] = {c, 0};
                    ps.makeWarning(-4006, "unexpected punctuation '%s'", s);
                    continue;
                }
                std::string attr = readText();
                char sep = ps.readPunc();
                if (sep != ':' && sep != '=') {
                    ps.makeWarning(-4007, "missing colon ':' after attribute name");
                    ps.skipStatement();
                } else if (EqualNoCase(attr.c_str(), "name")) {
                    title = readText();
                    hasTitle = true;
                } else if (EqualNoCase(attr.c_str(), "type")) {
                    std::string kind = readText();
                    if (EqualNoCase(kind.c_str(), "discrete")) {
                        if (ps.readPunc() != '[') {
                            ps.makeWarning(-4008, "missing [ after type:discrete");
                            ps.skipStatement();
                        } else {
                            int n = ps.readInt();
                            char a = ps.readPunc();
                            // The second mark is read only when the first was ']'. Otherwise b
                            // stays 0, the test below fails, and no further punctuation is used up
                            // before the statement is skipped.
                            char b = a == ']' ? ps.readPunc() : 0;
                            if (a != ']' || b != '=') {
                                ps.makeWarning(-4009, "missing ]= after type:discrete");
                                ps.skipStatement();
                            } else {
                                int count = 0;
                                const char saved = ps.listOpenChar;
                                // State names stand in braces, so the list reader is told to
                                // expect '{' for this one call and the parser's former setting is
                                // put back after it.
                                ps.listOpenChar = '{';
                                char** list = ReadListStrings<Parser_hv, true, true, 1, false>(ps, &count);
                                ps.listOpenChar = saved;
                                std::vector<std::string> got;
                                // The names move into std::string so that the array and its texts,
                                // which belong to this code, can be freed at once. A null array or
                                // entry becomes an empty name.
                                for (int i = 0; i < count; ++i) got.emplace_back(list && list[i] ? list[i] : "");
                                if (list) {
                                    for (int i = 0; i < count; ++i) delete[] list[i];
                                    delete[] list;
                                }
                                // One empty name too many at the end is forgiven. With 2 states
                                // declared and the names "yes", "no" and "" read, the last is
                                // dropped and the counts agree.
                                if ((int)got.size() == n + 1 && got.back().empty()) got.pop_back();
                                // A count outside 0 to 100000 is not believed, and the number of
                                // names read replaces it. A declared -3 with two names gives a
                                // warning, then n = 2, and both names are kept because the
                                // comparison below now holds.
                                if (n < 0 || n > 100000) {
                                    ps.makeWarning(-4010, "supposed to be %d states, but there are %d state names", n,
                                                   (int)got.size());
                                    n = (int)got.size();
                                }
                                // The declared count wins over the names. With 3 states declared
                                // and 2 names read, the node gets 3 states and the names are
                                // discarded, since there is no telling which states they belong
                                // to.
                                numStates = n;
                                texts.clear();
                                hasTexts = false;
                                if ((int)got.size() != n) {
                                    ps.makeWarning(-4010, "supposed to be %d states, but there are %d state names", n,
                                                   (int)got.size());
                                } else {
                                    texts = got;
                                    hasTexts = true;
                                }
                            }
                        }
                    } else if (EqualNoCase(kind.c_str(), "continuous")) {
                        // Names from an earlier discrete type must go as well: the creation stage
                        // tests hasTexts before it looks at a state count of 0.
                        numStates = 0;
                        texts.clear();
                        hasTexts = false;
                    } else {
                        ps.makeWarning(-4011, "unknown or ignored >-node type '%s'", kind.c_str());
                        ps.skipStatement();
                    }
                } else if (EqualNoCase(attr.c_str(), "position")) {
                    ReadCoord(ps, pos);
                } else if (EqualNoCase(attr.c_str(), "label")) {
                    label = readText();
                } else if (EqualNoCase(attr.c_str(), "category")) {
                    category = readText();
                } else {
                    ps.makeWarning(-4012, "unknown or ignored attribute '%s'", attr.c_str());
                    ps.skipStatement();
                }
                // The attribute branches meet here to take the closing semicolon. If a '}' was
                // read in its place, the block ends now, because that brace is used up and the top
                // of the loop would not see it again.
                char s = ps.readPunc();
                if (s != ';') {
                    ps.makeWarning(-4013, "missing semicolon at end");
                    if (s == '}') break;
                }
            }
        } catch (rept_hv* r) {
            ps.setError(r);
            // The attributes gathered so far are given up with the block, and the return comes
            // before any node is made.
            ps.skipStructure('{', '}', true);
            ps.kind = savedKind;
            ps.name = savedName;
            return;
        }
        try {
            const double at[2] = {(double)pos.x, (double)pos.y};
            // The node starts with 2 states and gets its real type below. A null result means it
            // could not be made, and the latest error is recorded instead.
            Bnode_bn* node = NewNode_ibn(name.c_str(), 2, &net, at);
            if (!node) {
                if (rept_hv* r = LatestForeignError()) ps.setError(r);
            } else {
                SetNodeVisPosition_ibn(*node, pos, &vnet);
                if (hasTitle) keep(node->setTitle(NewTextCopy(strin_hv(title.c_str()))));
                std::vector<char*> ptrs;
                // These pointers lead into the strings of texts, which must stay unchanged until
                // the labels have been set.
                for (std::string& t : texts) ptrs.push_back(t.data());
                // Names decide first, then a count of 0 makes the node continuous, and otherwise
                // the states are made by number without names.
                if (hasTexts) {
                    keep(ForeignStatesToLabels(*node, ptrs.data(), numStates,
                                           Read_BNIF_creates_state_names_if_titles_not_legal_IDnames_pref));
                } else if (numStates == 0) {
                    keep(node->setDiscrete(CONTINUOUS_VAR, false, REGULAR_CHECK));
                } else {
                    keep(node->setStates(numStates, nullptr, nullptr, nullptr, nullptr, false, REGULAR_CHECK));
                }
                // A label and a category each name a nodeset (made legal)
                // that the node joins, made when missing.
                joinNodeset(*node, label);
                joinNodeset(*node, category);
            }
        } catch (rept_hv* r) {
            ps.setError(r);
        }
        ps.kind = savedKind;
        ps.name = savedName;
    }

    // ---- probability blocks ----
    // One probability vector of m entries up to ';' (not read); the check
    // flags of what was found.
    int readBelVec(std::vector<float>& vec, int m) {
        // Reads entries until a ';' or '}', which is left for the caller, or until the text ends.
        // All entries are counted but only the first m are stored, so vec leaves with exactly m
        // elements whatever the file held. The result combines the count flags with those of the
        // final check.
        vec.clear();
        int count = 0;
        for (;;) {
            if (ps.isAtEnd()) break;
            int c = ps.peekChar();
            if (c == ';' || c == '}') break;
            char p = ps.readPunc();
            // Commas separate but do not count, so "0.2,,0.8" holds two entries, as does "0.2
            // 0.8".
            if (p == ',') continue;
            if (p) {
                // Other punctuation ends the row and is given back, so that the caller's semicolon
                // check can report it.
                ps.returnChar(p);
                break;
            }
            float v;
            // Escapes start with '@' and give the special float marks instead of a number.
            if (c == '@') {
                std::string w = readText();
                if (w == "@imposs") v = ImpossFloat_hv;
                else {
                    // An escape this reader does not know leaves the entry
                    // undefined; the row is read on.
                    if (w != "@undef") ps.makeWarning(-3006, "unknown escape name '%s'", w.c_str());
                    v = UndefFloat_hv;
                }
            } else {
                // A failed number shows in one of two ways: the parser keeps a new error report,
                // or its position has not moved. The earlier report is remembered so that an old
                // error is not thrown again for a good number.
                rept_hv* before = ps.kept;
                const int64_t at = ps.getCurPosn();
                double d = ps.readNumber();
                if (ps.kept != before && Failed(ps.kept)) ThrowRept(ps.kept);
                if (ps.getCurPosn() == at) {
                    // Not a number: the reader must not stand still.
                    std::string w = readText();
                    if (w.empty()) ps.readChar();
                    ThrowRept(ps.makeError(-4022, "unexpected token '%s'", w.c_str()));
                }
                // The check is made on the double, before it is narrowed to float, so the message
                // can show the number as read.
                if (const char* why = UnfitFloatEntry(d, true))
                    ThrowRept(ps.makeError(UnfitNumberError, UNFIT_NUMBER_FORMAT, d, why));
                v = ToFloatFromDblRx_hv(d);
            }
            // Surplus entries are still read and counted. That raises the flag below and brings
            // the parser to the end of the row.
            if (count < m) vec.push_back(v);
            ++count;
        }
        int flags = 0;
        if (count > m) flags |= BELVEC_TOO_MANY;
        // Missing entries of a row that begins impossible are impossible too.
        const float fill = !vec.empty() && vec[0] == ImpossFloat_hv ? ImpossFloat_hv : UndefFloat_hv;
        // For m = 3, the row "0.2, 0.3" becomes 0.2, 0.3, undefined, while a lone "@imposs"
        // becomes three impossible entries. A row without entries is filled with undefined ones.
        while ((int)vec.size() < m) {
            flags |= BELVEC_TOO_FEW;
            vec.push_back(fill);
        }
        // The row is repaired rather than refused, so that the rest of the
        // block is read: a negative entry becomes undefined, a row marked
        // impossible becomes all zeros, and small sum errors are fixed.
        return flags | CheckBelvecFix_hv(vec.data(), m, 1);
    }
    // The special marks are compared by value besides the finite test, because normalizing a row
    // must not treat them as probabilities.
    bool ordinary(float v) { return std::isfinite(v) && v != UndefFloat_hv && v != ImpossFloat_hv; }

    // Stores one row under the parent states in idx, which must hold one index for each parent in
    // the order of child.preds. The indexes come from the file, so they are checked here before
    // they are used to address the table.
    void storeRow(Bnode_bn& child, const std::vector<int>& idx, std::vector<float>& vec) {
        const int np = child.preds.num();
        for (int i = 0; i < np; ++i) {
            const int s = idx[(size_t)i];
            if (s != EVERY_PARENT_STATE && (s < 0 || s >= child.preds[i]->getNumStates()))
                ThrowRept(ps.makeError(-5735, "state index %d of parent '%s' is out of range (it has %d states)", s,
                                       child.preds[i]->getName(), child.preds[i]->getNumStates()));
        }
        // The first row stored makes the table, with undefined entries throughout, so that parent
        // combinations for which the file gives no row stay undefined.
        if (!child.rel.hasCPT()) {
            float* fresh = child.rel.newCPTable(UndefFloat_hv);
            if (!fresh) ThrowRept(LatestForeignError() ? LatestForeignError() : NoMem_rept_hv);
            rept_hv* r = child.setProbsTable(fresh, true, REGULAR_CHECK);
            if (Failed(r)) {
                // The node did not take the new table, so it is still owned here and has to be
                // freed before the throw.
                delete[] fresh;
                ThrowRept(r);
            }
        }
        rept_hv* r = child.setProbsEntry(idx.data(), vec.data(), true, REGULAR_CHECK);
        if (Failed(r)) ThrowRept(r);
    }

    // Reads the header first, linking parents to the child as their names appear, and then the
    // rows. The links have to be in place before the rows, since the number of parents fixes how
    // many indexes a row needs and storeRow works from the child's parent list.
    void readProbabilityBlock() {
        const char* savedKind = ps.kind;
        const char* savedName = ps.name;
        ps.kind = "probability block";
        ps.name = nullptr;
        Bnode_bn* child = nullptr;
        // Becomes true only once the opening brace has been read. In other cases, a thrown report
        // included, the body is passed over as a whole.
        bool headerOk = false;
        try {
            if (ps.readPunc() != '(') {
                ps.makeError(-4015, "missing '('");
            } else {
                std::string w = readText();
                child = net.findNodeLabeled(w.c_str());
                if (!child) {
                    ps.makeError(-4016, "undeclared >-node '%s'", w.c_str());
                } else {
                    nameText = child->getName();
                    ps.name = nameText.c_str();
                    char c = ps.readPunc();
                    bool ok = true;
                    if (c == '|') {
                        // Limits the repeated-parent warning to one for each header: "(A | B, B,
                        // B)" links B once and warns once.
                        bool warnedTwice = false;
                        for (;;) {
                            if (ps.isAtEnd()) {
                                ps.makeError(-4108, "unexpected end-of-input");
                                ok = false;
                                break;
                            }
                            char p = ps.readPunc();
                            if (p == ')') break;
                            if (p == ',') continue;
                            if (p) {
                                ps.makeWarning(-4017, "unexpected punctuation %s", punc(p));
                                continue;
                            }
                            std::string pn = readText();
                            Bnode_bn* parent = net.findNodeLabeled(pn.c_str());
                            if (!parent) {
                                ps.makeError(-4018, "unknown >-node '%s'", pn.c_str());
                                ok = false;
                                break;
                            }
                            // A second link from the same parent would double the
                            // child's table; named again (here or in another block
                            // for the child), it is linked once.
                            if (child->preds.indexOf(parent) >= 0) {
                                if (!warnedTwice)
                                    ps.makeWarning(-5865,
                                                   "the link from >-node '%s' to >-node '%s' already exists, so it is "
                                                   "not added again",
                                                   parent->getName(), child->getName());
                                warnedTwice = true;
                                continue;
                            }
                            rept_hv* r = AddLink_ibn(parent, child);
                            if (Failed(r)) {
                                keep(r);
                                ok = false;
                                break;
                            }
                        }
                    } else if (c != ')') {
                        ps.makeError(-4019, "unexpected punctuation %s", punc(c));
                        ok = false;
                    }
                    if (ok) {
                        if (ps.readPunc() != '{') ps.makeError(-4020, "missing '{'");
                        else headerOk = true;
                    }
                }
            }
        } catch (rept_hv* r) {
            ps.setError(r);
        }
        if (!headerOk) {
            skipBlock();
            ps.kind = savedKind;
            ps.name = savedName;
            return;
        }
        try {
            // Both sizes are taken after the header, so parents linked by an earlier block for the
            // same child count too, and a row must give indexes for them as well.
            const int np = child->preds.num();
            const int m = child->getNumStates();
            std::vector<int> idx((size_t)np, 0);
            std::vector<float> vec;
            for (;;) {
                if (ps.isAtEnd()) break;
                char c = ps.readPunc();
                if (c == '}') break;
                if (np > 0) {
                    if (c == '(') {
                        // The list reader takes the opening mark itself, so the one read to
                        // recognize the row is given back, and listOpenChar is set to match it.
                        ps.returnChar('(');
                        rept_hv* before = ps.kept;
                        const char saved = ps.listOpenChar;
                        ps.listOpenChar = '(';
                        int got = ReadArray<Parser_hv, int, true, false, false, false>(ps, idx.data(), np);
                        ps.listOpenChar = saved;
                        if (ps.kept != before && Failed(ps.kept)) ThrowRept(ps.kept);
                        // The number of indexes must match exactly. "(0, 1)" for a child with
                        // three parents ends the block, since the row could not be placed in the
                        // table.
                        if (got != np)
                            ThrowRept(ps.makeError(-5735, "%d state indexes for %d parents", got, np));
                    } else if (c) {
                        ThrowRept(ps.makeError(-4023, "unexpected punctuation %s", punc(c)));
                    } else {
                        std::string w = readText();
                        if (!EqualNoCase(w.c_str(), "default")) ThrowRept(ps.makeError(-4022, "unexpected token '%s'", w.c_str()));
                        // The default row has no index list; marking each parent this way lets
                        // storeRow handle it like other rows.
                        for (int& i : idx) i = EVERY_PARENT_STATE;
                    }
                    char colon = ps.readPunc();
                    if (colon != ':') {
                        ps.makeWarning(-4024, "expecting colon (:), but read %s", punc(colon));
                        // A missing colon costs a warning only. The mark found in its place is
                        // returned, and the row's entries are tried next.
                        if (colon) ps.returnChar(colon);
                    }
                } else if (c) {
                    // Punctuation before the numbers of a parentless child is passed over.
                }
                int flags = readBelVec(vec, m);
                // Flags in this mask are passed over silently; a warning is made when others
                // remain.
                int left = flags & ~(0x2 | 0x4 | 0x8 | 0x10 | 0x80 | 0x100 | 0x4000);
                if (left) {
                    char buf[CheckBelvecMesgLen_hv];
                    ps.makeWarning(-4034, "%s", CheckBelvecMesg_hv(left, true, buf));
                }
                if (!(flags & BELVEC_ALL_ZERO)) {
                    // A row of plain numbers is scaled to sum to 1: entries 0.2, 0.2, 0.4 have the
                    // sum 0.8 and become 0.25, 0.25, 0.5. A row holding an undefined or impossible
                    // mark is left as it is, and an all-zero row never gets here, which avoids
                    // dividing by zero.
                    double sum = 0;
                    bool plain = true;
                    for (float v : vec) {
                        if (!ordinary(v)) plain = false;
                        else sum += v;
                    }
                    if (plain && sum > 0)
                        for (float& v : vec) v = (float)(v / sum);
                }
                // A child with no states, such as a continuous one, has its rows read to keep the
                // parser in step, but nothing is stored.
                if (m > 0) storeRow(*child, idx, vec);
                char s = ps.readPunc();
                if (s != ';') {
                    ps.makeWarning(-3611, "expected semicolon (;) after probablity vector, but read %s", punc(s));
                    // The brace has already been read, so the block must end here.
                    if (s == '}') break;
                }
            }
        } catch (rept_hv* r) {
            ps.setError(r);
            // Rows stored before the error stay in the table; what is left of the block is
            // skipped.
            ps.skipStructure('{', '}', true);
        }
        ps.kind = savedKind;
        ps.name = savedName;
    }

    // Finds the keyword, takes the optional net name and opening brace, and then reads blocks
    // until the text ends. The blocks deal with their own reports, so one caught here comes from
    // the text between them and ends the read.
    void run() {
        if (!ps.skipToString("network")) {
            ps.makeError(-4025, "keyword 'network' not found");
            return;
        }
        try {
            std::string name;
            if (!ps.isAtEnd()) {
                const int c = ps.peekChar();
                // The net may have no name. A quote belongs to the punctuation class too, so it is
                // tested first; otherwise a quoted name would be taken for the absence of one.
                if (c == '"' || !(ps.control->classes[c & 0xFF] & PUNC_CHAR_PROP)) name = readText();
            }
            if (!name.empty()) ForeignNetLabel(net, name.c_str());
            char p = ps.readPunc();
            if (p && p != '{') ps.makeWarning(-4026, "unexpected punctuation %s", punc(p));
            if (ps.isAtEnd()) {
                ps.makeError(-4108, "unexpected end-of-input");
                return;
            }
            while (!ps.isAtEnd()) {
                const int64_t before = ps.getCurPosn();
                std::string w = readText();
                if (EqualNoCase(w.c_str(), "node")) readNodeBlock();
                else if (EqualNoCase(w.c_str(), "probability")) readProbabilityBlock();
                else if (!w.empty()) {
                    ps.makeWarningUnknown(w.c_str(), -4027, "unknown block type '%s'", w.c_str());
                    // The body of an unknown block is skipped whole, so that words inside it are
                    // not taken for block types.
                    skipBlock();
                }
                while (char c = ps.readPunc()) ps.makeNotice(-4028, "unexpected punctuation %s", punc(c));
                if (ps.getCurPosn() == before) ps.readChar();   // never stand still
            }
        } catch (rept_hv* r) {
            ps.setError(r);
        }
    }
};

}   // namespace

// Reads the whole file into net and vnet under the shared mutex and returns the report the parser
// kept, which is null if it kept none. Errors do not empty the net: nodes made before one remain,
// and their positions are still adjusted.
rept_hv* ParseDscFile(InChannel_hv& channel, Bnet_bn& net, Vnet_hv& vnet) {
    MutexLock_hv lock(ReadForeignFileMutex());
    // The parser works through a bare pointer to this table. Declared before the parser, the table
    // is destroyed after it.
    std::unique_ptr<CharProps_hv[]> classes(MakeStdCharProps_hv());
    AddCharProp_hv(classes.get(), "\"(){}[]=,;:|", PUNC_CHAR_PROP);
    AddCharProp_hv(classes.get(), "/", COMMENT_CHAR_PROP);
    ParseControl control;
    control.classes = classes.get();
    // Two slashes start a comment that runs to the end of the line.
    control.lineComment[0] = '/';
    control.lineComment[1] = '/';
    control.listStrictness = 2;
    control.boolLeniency = 1;
    std::unique_ptr<Parser_hv> ps(channel.newParser(control));
    vnet.dispForm = BELIEF_BARS_DISPLAY;
    DscReader reader(*ps, net, vnet);
    try {
        reader.run();
    } catch (rept_hv* r) {
        ps->setError(r);
    }
    try {
        FixNodePositions(vnet, 1.0, false);
    } catch (rept_hv* r) {
        ps->setError(r);
    }
    rept_hv* kept = ps->kept;
    // The name may point into the reader, which is destroyed before the parser, so the context
    // pointers are cleared while both still exist.
    ps->kind = ps->name = ps->field = nullptr;
    return kept;
}

// XML BIF 0.3 net files: one BIF element holding one NETWORK, with the
// net's NAME, a VARIABLE per node (kind, name, outcomes, position) and a
// DEFINITION per node (child, parents, probability table).  Elements and
// keywords match exactly, with case.  All state is local, so reads on
// several threads need no lock.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "editing/newnodes.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "formats/foreign.h"
#include "formats/numcheck.h"
#include "model/netnames.h"
#include "model/bnet.h"
#include "tables/bnmultiarray.h"
#include "textio/Parser.h"
#include "textio/config.h"
#include "textio/parsecontrol.h"
#include "visual/vnet.h"

namespace {

// Null and NoReq_rept_hv both count as success here, and so does a report below ERROR_ERR. Callers
// that free an array on failure rely on that cut-off.
bool Failed(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// Reads the text tag by tag, changing the net as it goes. run() walks the frame and hands each
// VARIABLE and DEFINITION to its reader, which consumes everything up to and including its own
// closing tag. The parser's name and field point into strings held here, so they must be cleared
// before this object goes.
struct XmlReader {
    Parser_CString_hv& ps;
    Bnet_bn& net;
    Vnet_hv& vnet;
    // Count of usable position properties; placeNodes chooses between the file's layout and a
    // generated one by it.
    int positionsRead = 0;
    // Backing store for ps.name, which is a bare pointer; change it through setName so that the
    // two stay in step.
    std::string nameText;

    XmlReader(Parser_CString_hv& p, Bnet_bn& n, Vnet_hv& v) : ps(p), net(n), vnet(v) {}

    std::string fieldText;   // the element named in messages

    // Reads one tag.  The parser's field context names the element opened
    // through a copy this reader keeps, so no message reads a freed name.
    bool readTag(strin_hv& name, strin_hv& attrName, strin_hv& attrValue) {
        // Set afresh on each call, because a closing tag nulls the field. While the next tag is
        // being read, the field names the element opened most recently.
        ps.field = fieldText.empty() ? nullptr : fieldText.c_str();
        const bool closing = ReadElementTag(ps, name, attrName, attrValue);
        if (closing) {
            ps.field = nullptr;
        } else {
            // Assigning may move the string's buffer, so ps.field has to be taken again
            // afterwards.
            fieldText.assign(name.start ? name.start : "", (size_t)name.num());
            ps.field = fieldText.c_str();
        }
        return closing;
    }
    // Passes a report to the parser if it is graver than a notice. Callers that can't go on after
    // a failure use ThrowRept instead.
    void keep(rept_hv* r) {
        if (r && r != NoReq_rept_hv && r->severity > NOTICE_ERR) ps.setError(r);
    }
    void setName(const char* name) {
        nameText = name ? name : "";
        ps.name = nameText.c_str();
    }

    // The text of the element just opened, up to its closing tag (read too).
    // Comments inside are dropped; character references are converted.
    std::string elementText(const strin_hv& name) {
        // A pending close means the element just opened has no body. Its close must still be
        // consumed here, or the caller would meet it as a closing tag of its own.
        if (ps.hasPendingClose) {
            strin_hv closeName, a, v;
            readTag(closeName, a, v);
            return std::string();
        }
        strin_hv text;
        for (;;) {
            ps.readToChar("<", text);
            if (ps.isAtEndNoSkip()) break;
            if (ps.peekChar() == '!' && ps.peekAheadChar(1) == '-' && ps.peekAheadChar(2) == '-') {
                // The opener goes first so that its own dashes can't serve as the end mark: in
                // "<!-->" the search for "-->" would otherwise match at once.
                ps.removeChars(3);
                ps.skipToString("-->");
                continue;
            }
            // This '<' begins a tag and not a comment, so it goes back for readTag below.
            ps.returnChar('<');
            break;
        }
        // Done after the scan for '<', so a character reference that stands for '<' is text and
        // can't be taken for the start of a tag.
        ConvertAmps(text);
        std::string s(text.start ? text.start : "", (size_t)text.num());
        strin_hv closeName, a, v;
        bool closing = readTag(closeName, a, v);
        // Another element nested in the text fails here as well: in <NAME>a<B> the next tag is an
        // opening one, which gives error -3460.
        if (!closing || closeName.num() != name.num() ||
            std::memcmp(closeName.start, name.start ? name.start : "", (size_t)name.num()) != 0)
            ThrowRept(ps.makeError(-3460, "expecting close of %s element", std::string(name.start ? name.start : "", (size_t)name.num()).c_str()));
        return s;
    }
    // Skips the element just opened, with everything inside it.
    void skipElement() {
        // Counts nesting without comparing names. For <A><B/></A>, entered after <A>, B raises the
        // depth to 2, its pending close brings it back to 1, and </A> ends the loop at 0.
        int depth = 1;
        while (depth > 0) {
            // With a close pending there is no body to scan, and searching for the next '<' would
            // run past the element.
            if (!ps.hasPendingClose) {
                strin_hv dropped;
                for (;;) {
                    ps.readToChar("<", dropped);
                    dropped.clear();
                    // The text ended inside the element. No error is raised here; the caller's own
                    // end test stops its loop.
                    if (ps.isAtEndNoSkip()) return;
                    // Comments, declarations and processing instructions have no closing tag, so
                    // counting them as elements would upset the depth.
                    if (ps.peekChar() == '!' || ps.peekChar() == '?') {
                        ps.skipStructure('<', '>', true);
                        continue;
                    }
                    ps.returnChar('<');
                    break;
                }
            }
            strin_hv n, a, v;
            if (readTag(n, a, v)) --depth;
            else ++depth;
        }
    }
    // Skips white space and comments; true at the end of the text.
    bool atEnd() { return ps.isAtEnd(); }
    // Comparing lengths first keeps a mere prefix from matching, and s needs no terminating NUL.
    static bool Is(const strin_hv& s, const char* t) {
        size_t n = std::strlen(t);
        return (size_t)s.num() == n && std::memcmp(s.start, t, n) == 0;
    }
    // Makes a terminated copy for %s, since a strin_hv carries its length separately.
    static std::string Str(const strin_hv& s) { return std::string(s.start ? s.start : "", (size_t)s.num()); }

    // ---- VARIABLE ----
    void readVariable(const strin_hv& attrName, const strin_hv& attrValue) {
        const double origin[2] = {0, 0};
        // The node enters the net before its name, kind or outcomes are known, with two
        // provisional states; the steps below alter it in place.
        Bnode_bn* node = NewNode_ibn(nullptr, 2, &net, origin);
        if (!node) {
            if (rept_hv* r = LatestForeignError()) ThrowRept(r);
            ThrowRept(Fail_rept_hv);
        }
        SetNodeVisPosition_ibn(*node, coord_hv(0, 0), &vnet);
        // Messages go by the provisional name until a NAME element is read.
        setName(node->getName());
        if (attrName.num() > 0) {
            if (Is(attrName, "TYPE")) {
                if (Is(attrValue, "nature")) keep(node->setKind(NATURE_NODE, REGULAR_CHECK));
                else if (Is(attrValue, "decision")) keep(node->setKind(DECISION_NODE, REGULAR_CHECK));
                else if (Is(attrValue, "utility")) keep(node->setKind(UTILITY_NODE, REGULAR_CHECK));
                else ps.makeWarning(-3481, "unknown %s TYPE %.*s", "VARIABLE", attrValue.num(), attrValue.start);
            } else {
                ps.makeWarning(-3482, "unknown %s attribute %.*s", "VARIABLE", attrName.num(), attrName.start);
            }
        }
        // Gathered first and applied after the closing tag, because setStates needs the whole list
        // to tell numbers from names.
        std::vector<std::string> outcomes;
        for (;;) {
            strin_hv tag, an, av;
            // Text that ends inside the element is accepted, and the outcomes read so far are
            // still applied.
            if (atEnd()) break;
            bool closing = readTag(tag, an, av);
            if (closing) {
                if (Is(tag, "VARIABLE")) break;
                ThrowRept(ps.makeError(-3483, "must close element '%s' before closing </%s>", "VARIABLE", Str(tag).c_str()));
            }
            if (Is(tag, "NAME")) {
                std::string label = elementText(tag);
                if (ForeignNodeLabel(*node, label.c_str()))
                    Printf_hv("Node renamed:  %.200s  ->  %s   (but it is titled with the old name)\n", label.c_str(),
                              node->getName());
                // Labelling may have changed the node's name, so the copy used by messages is
                // renewed.
                setName(node->getName());
            } else if (Is(tag, "OUTCOME")) {
                outcomes.push_back(elementText(tag));
            } else if (Is(tag, "PROPERTY")) {
                readProperty(*node, elementText(tag));
            } else {
                // The unknown element is skipped whole, so a NAME or OUTCOME nested in it isn't
                // taken for this variable's.
                ps.makeWarning(-3484, "unknown element type %s", Str(tag).c_str());
                skipElement();
            }
        }
        setStates(*node, outcomes);
    }
    // Takes a property such as "position = (73, 165)", where ':' may replace '=' or the sign may
    // be left out. Other properties, and positions that don't parse, are passed over without a
    // message, leaving the node where it was.
    void readProperty(Bnode_bn& node, const std::string& text) {
        const char* p = text.c_str();
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        const char* nameStart = p;
        while (*p && !std::strchr(" =:\t\r\n", *p)) ++p;
        std::string name(nameStart, (size_t)(p - nameStart));
        while (*p == ' ') ++p;
        if (*p == '=' || *p == ':') ++p;
        if (name != "position") return;
        // A point of two ints in parentheses.
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != '(') return;
        ++p;
        char* end = nullptr;
        long x = std::strtol(p, &end, 10);
        // When strtol finds no digits it leaves end at p; the node then keeps its earlier place.
        if (end == p) return;
        p = end;
        while (*p == ' ' || *p == ',') ++p;
        long y = std::strtol(p, &end, 10);
        if (end == p) return;
        // Adds the offset and holds the sum within 1000000000 either way, so a sum of 2000000000
        // comes out as 1000000000.
        auto clampAdd = [](long v, int d) {
            long long s = (long long)v + d;
            return (int)(s > 1000000000 ? 1000000000 : s < -1000000000 ? -1000000000 : s);
        };
        SetNodeVisPosition_ibn(node, coord_hv(clampAdd(x, ForeignSafety.x), clampAdd(y, ForeignSafety.y)), &vnet);
        ++positionsRead;
    }
    static const char* SkipBlanks(const char* p) {
        while (*p == ' ' || *p == '\t') ++p;
        return p;
    }
    // Chooses among three readings of the outcomes by how many numbers it can collect: n + 1 make
    // thresholds, n plain ones make state values, anything else makes names. "(0 to 1)", "(1 to
    // 5)" collects 0, 1 and 5, which is n + 1 for n = 2. "1", "2", "5" collects n values, and
    // "low", "high" collects none.
    void setStates(Bnode_bn& node, std::vector<std::string>& outcomes) {
        const int n = (int)outcomes.size();
        std::vector<double> kept;
        // Once one outcome opens with a bracket, this stays set for the rest of the list.
        bool interval = false;
        for (int i = 0; i < n; ++i) {
            const char* p = outcomes[(size_t)i].c_str();
            if (*p == '"' || *p == '\'') ++p;
            if (*p == '(' || *p == '[') {
                ++p;
                interval = true;
            }
            double v = 0;
            const char* end = nullptr;
            // Stopping early leaves too few numbers, which sends the whole list to the names
            // branch below.
            if (strtodouble2_hv(&v, p, &end) != 0 || !end || end == p) break;
            p = end;
            if (!interval) {
                if (*p == '"' || *p == '\'') ++p;
                // A plain number must fill the whole outcome: "3 dogs" stops the loop, and the
                // outcomes become names.
                if (*p) break;
                kept.push_back(v);
                continue;
            }
            kept.push_back(v);
            // Lower bounds are taken from every interval but an upper bound just from the last, so
            // adjoining intervals are assumed to meet: each one ends where the next begins.
            if (i == n - 1) {
                p = SkipBlanks(p);
                if (*p == ',' || *p == '-') p = SkipBlanks(p + 1);
                else if (p[0] == 't' && p[1] == 'o') p = SkipBlanks(p + 2);
                double hi = 0;
                if (strtodouble2_hv(&hi, p, &end) != 0 || !end || end == p) {
                    kept.clear();
                    break;
                }
                kept.push_back(hi);
            }
        }
        if (n > 0 && (int)kept.size() == n + 1) {
            keep(node.setDiscrete(CONTINUOUS_VAR, false, REGULAR_CHECK));
            // setStates takes over the array when it succeeds, so it is freed here after a failure
            // alone. A report that is merely a warning must not free it.
            double* th = new double[(size_t)n + 1];
            for (int i = 0; i <= n; ++i) th[i] = kept[(size_t)i];
            rept_hv* r = node.setStates(n, nullptr, th, nullptr, nullptr, false, REGULAR_CHECK);
            if (Failed(r)) delete[] th;
            keep(r);
        } else if (n > 0 && (int)kept.size() == n && !interval) {
            // Goes in by the same argument as the thresholds, but with n values instead of n + 1
            // and without making the variable continuous. Ownership passes in the same way.
            double* lv = new double[(size_t)n];
            for (int i = 0; i < n; ++i) lv[i] = kept[(size_t)i];
            rept_hv* r = node.setStates(n, nullptr, lv, nullptr, nullptr, false, REGULAR_CHECK);
            if (Failed(r)) delete[] lv;
            keep(r);
        } else if (n == 0) {
            // Replaces the two provisional states with none.
            keep(node.setStates(0, nullptr, nullptr, nullptr, nullptr, false, REGULAR_CHECK));
        } else {
            // The pointers lead into the strings of outcomes, so that vector must not change until
            // the call returns.
            std::vector<char*> ptrs;
            for (std::string& s : outcomes) ptrs.push_back(s.data());
            keep(ForeignStatesToLabels(node, ptrs.data(), n, Read_XMLBif_creates_state_names_if_titles_not_legal_IDnames_pref));
        }
    }

    // ---- DEFINITION ----
    // The numbers of a table's text.  An entry no float table can hold (not
    // finite, or past the float range) is refused: the read fails there.
    void parseNumbers(const std::string& text, std::vector<float>& out, const Bnode_bn* child) {
        const char* p = text.c_str();
        for (;;) {
            while (*p && (std::strchr(" \t\r\n,", *p))) ++p;
            // Runs of separators are skipped together, so "0.2,,0.8" gives two numbers. An
            // unreadable word still fills a place: "0.2 x 0.8" gives three entries with the middle
            // one undefined, which keeps later entries in position.
            if (!*p) return;
            double v = 0;
            const char* end = nullptr;
            if (strtodouble2_hv(&v, p, &end) != 0 || !end || end == p) {
                // An unreadable entry is undefined; the next one follows a separator.
                out.push_back(UndefFloat_hv);
                while (*p && !std::strchr(" \t\r\n,", *p)) ++p;
                continue;
            }
            // child is null when TABLE comes before FOR. The check then runs as for a node without
            // states, and the message can't name the node.
            if (const char* why = UnfitFloatEntry(v, child && child->getNumStates() > 0)) {
                if (child) ThrowRept(ps.makeError(UnfitEntryError, UNFIT_ENTRY_FORMAT, v, child->getName(), why));
                ThrowRept(ps.makeError(UnfitNumberError, UNFIT_NUMBER_FORMAT, v, why));
            }
            out.push_back(ToFloatFromDblRx_hv(v));
            p = end;
        }
    }
    // Gathers the child, the parents and the numbers in whatever order the elements come, then
    // links the parents before sizing and installing the table.
    void readDefinition(const strin_hv& attrName) {
        if (attrName.num() > 0)
            ps.makeWarning(-3473, "unknown %s attribute %.*s", "DEFINITION", attrName.num(), attrName.start);
        Bnode_bn* child = nullptr;
        BndList_bn parents;
        // Numbers from several TABLE elements run on into this one list.
        std::vector<float> table;
        for (;;) {
            strin_hv tag, an, av;
            if (atEnd()) break;
            bool closing = readTag(tag, an, av);
            if (closing) {
                if (Is(tag, "DEFINITION")) break;
                ThrowRept(ps.makeError(-3472, "must close element '%s' before closing </%s>", "DEFINITION", Str(tag).c_str()));
            }
            if (Is(tag, "FOR")) {
                std::string t = elementText(tag);
                // Nodes are looked up as the text is read, so a VARIABLE must come before any
                // DEFINITION that mentions it.
                child = net.findNodeLabeled(t.c_str());
                if (!child) ThrowRept(ps.makeError(-3474, "unknown variable '%s' in FOR element", t.c_str()));
                setName(child->getName());
            } else if (Is(tag, "GIVEN")) {
                std::string t = elementText(tag);
                Bnode_bn* p = net.findNodeLabeled(t.c_str());
                if (!p) ThrowRept(ps.makeError(-3475, "unknown variable '%s' in GIVEN element", t.c_str()));
                parents.add(p);
            } else if (Is(tag, "TABLE")) {
                parseNumbers(elementText(tag), table, child);
            } else {
                ps.makeWarning(-3476, "unknown element type %s", Str(tag).c_str());
                skipElement();
            }
        }
        if (!child) ThrowRept(ps.makeError(-3477, "missing 'FOR' element in %s", "DEFINITION"));
        // A separate copy, so the warning below can list the parents as the file gave them,
        // whatever changePreds does to its list.
        BndList_bn names;
        for (Bnode_bn* p : parents) names.add(p);
        rept_hv* r = child->changePreds(parents, nullptr, true, 2, 2, false);
        // Without its links the table has no meaning, so this failure ends the read instead of
        // being kept.
        if (Failed(r)) ThrowRept(r);
        // A definition without numbers still sets the links.
        if (table.empty()) return;
        // Uses child->preds, so it must follow changePreds. With parents of 2 and 3 states and a
        // child of 4, it asks for 2 * 3 * 4 = 24 numbers; a child without states needs one number
        // per parent configuration. Held as a double because the product may exceed an int.
        const double need = NumProductBig(child->preds) * (child->getNumStates() > 0 ? child->getNumStates() : 1);
        if ((double)table.size() != need) {
            char buf[64 + 8];
            NodeNamesToStr(names, buf, ", ", 60);
            // A wrong count drops the table but keeps the links. A required count of 2e9 or more
            // is shown as -1, as it may not fit the int that %d expects.
            ps.makeWarning(-3478, "%d numbers read in 'TABLE', but %d required (since parents are: %s)", (int)table.size(),
                           need < 2e9 ? (int)need : -1, buf);
            return;
        }
        // Ownership passes to the node with the table call, so the array is freed here just when
        // that call fails.
        float* cpt = new float[table.size()];
        std::memcpy(cpt, table.data(), table.size() * sizeof(float));
        if (child->getNumStates() <= 0) {
            r = child->setRealTable(cpt, REGULAR_CHECK);
            if (Failed(r)) delete[] cpt;
            keep(r);
            return;
        }
        r = child->setProbsTable(cpt, false, REGULAR_CHECK);
        // Returns before the normalising step, which needs the table to be in place.
        if (Failed(r)) {
            delete[] cpt;
            keep(r);
            return;
        }
        // Rows that sum to 1 within rounding come out as plain
        // probabilities; others keep their totals as experience.
        Reln_bn& rel = child->rel;
        if (!rel.probs_norm) {
            rel.normalize_();
            if (float* ex = rel.numcases) {
                const int rows = rel.numConfigs();
                // The tolerance decides what counts as rounding: a row of three 0.333 totals 0.999
                // and is within 0.004 of 1, while three 0.33 total 0.99 and are not.
                SnapToInteger_hv(ex, rows, 0.004);
                bool allOne = true;
                for (int i = 0; i < rows; ++i)
                    if (ex[i] != 1) allOne = false;
                // The totals are dropped together or not at all: a single row with a total other
                // than 1 keeps the whole array.
                if (allOne) rel.setExperTable(nullptr);
            }
        }
    }

    // ---- Frame ----
    void placeNodes() {
        // One position read is enough to keep the file's layout for the whole net; nodes without a
        // position then start from the (0, 0) they were given.
        if (positionsRead > 0) {
            FixNodePositions(vnet, 1.5, false);
            return;
        }
        const int n = vnet.vnodes.num();
        if (n == 0) return;
        // Rows of nodes filling the rectangle from (30, 10), 200 sqrt(n)
        // wide and 100 sqrt(n) high.
        const double root = std::sqrt((double)n);
        // For n = 5 the width is 447 and the height 224, with 3 columns and 2 rows. Node 4 falls
        // in column 1, row 1, and its centre goes to (30 + 223, 10 + 168) = (253, 178).
        const int width = (int)std::floor(200 * root + 0.5), height = (int)std::floor(100 * root + 0.5);
        const int cols = std::max(1, (int)std::ceil(root));
        const int rows = (n + cols - 1) / cols;
        for (int i = 0; i < n; ++i) {
            Vnode_hv* vn = vnet.vnodes[i];
            const int c = i % cols, r = i / cols;
            coord_hv at(30 + (int)((c + 0.5) * width / cols), 10 + (int)((r + 0.5) * height / rows));
            // shiftBy takes a displacement, so the present centre is subtracted from the target.
            vn->shiftBy(coord_hv(at.x - vn->centre.x, at.y - vn->centre.y));
        }
        vnet.reformAllAndRedraw(true, true, -1);
    }

    // Checks the BIF and NETWORK opening tags, reads the network's elements in file order, lays
    // the nodes out, then looks at what follows. Errors leave as thrown reports for ParseXMLFile
    // to catch.
    void run() {
        // The declaration, when there is one.
        ps.skipSpaces();
        // Looks ahead without consuming, so a file that has no declaration loses nothing.
        if (std::strncmp(ps.ch.current, "<?xml", 5) == 0) ReadXMLVersion(ps);
        for (;;) {
            // A text that is empty, or holds nothing but comments and declarations, ends here
            // without an error.
            if (ps.isAtEnd()) return;
            int c = ps.readChar();
            if (c != '<') ThrowRept(ps.makeError(-3493, "expecting '<', but instead there is '%c'", (char)c));
            int d = ps.peekChar();
            // A closing tag goes on to the tag reader, which names it.
            if (d && d != '/' && (ps.control->classes[d] & PUNC_CHAR_PROP)) {
                if (d == '!' || d == '?') {
                    ps.skipStructure('<', '>', true);
                    continue;
                }
                ThrowRept(ps.makeError(-3494, "unexpected punctuation '%c'", (char)d));
            }
            break;
        }
        strin_hv bif, an, av;
        ps.kind = "BIF";
        if (readTag(bif, an, av))
            ThrowRept(ps.makeError(-3489, "close element </%s> seen without open", Str(bif).c_str()));
        // The version is compared as text, so "0.30" is refused although the number is the same.
        if (!Is(bif, "BIF") || !Is(an, "VERSION") || !Is(av, "0.3"))
            ThrowRept(ps.makeError(-3490, "can only read BIF VERSION 0.3 XML files, not %s %s %s", Str(bif).c_str(),
                                   Str(an).c_str(), Str(av).c_str()));
        strin_hv network, nan, nav;
        if (readTag(network, nan, nav))
            ThrowRept(ps.makeError(-3485, "close element </%s> seen without open", Str(network).c_str()));
        if (!Is(network, "NETWORK") || nan.num() > 0)
            ThrowRept(ps.makeError(-3486, "expecting %s element with no attributes but encountered '%s %s'", "NETWORK",
                                   Str(network).c_str(), Str(nan).c_str()));
        ps.kind = "NETWORK";
        // Layout must happen on the error path too: nodes read before the failure are already in
        // the net, and they are placed before the report travels on.
        try {
            for (;;) {
                // A missing </NETWORK> at the end of the text is accepted.
                if (atEnd()) break;
                strin_hv tag, tan, tav;
                bool closing = readTag(tag, tan, tav);
                if (closing) {
                    if (Is(tag, "NETWORK")) break;
                    ThrowRept(ps.makeError(-3487, "must close element '%s' before closing </%s>", "NETWORK", Str(tag).c_str()));
                }
                if (Is(tag, "NAME")) {
                    std::string label = elementText(tag);
                    ForeignNetLabel(net, label.c_str());
                    // Uses the name the net ended up with, which may differ from the label.
                    setName(net.name);
                } else if (Is(tag, "VARIABLE")) {
                    ps.kind = "VARIABLE";
                    readVariable(tan, tav);
                    // Not reached after a throw, so ps.kind keeps the inner element until
                    // ParseXMLFile clears it.
                    ps.kind = "NETWORK";
                } else if (Is(tag, "DEFINITION")) {
                    ps.kind = "DEFINITION";
                    readDefinition(tan);
                    ps.kind = "NETWORK";
                } else {
                    ps.makeWarningUnknown(Str(tag).c_str(), -3488, "unknown element type %s", Str(tag).c_str());
                    skipElement();
                }
            }
        } catch (rept_hv*) {
            placeNodes();
            throw;
        }
        // Comes before the checks on the rest of the text, since an error there is raised outside
        // the try and would leave the nodes unplaced.
        placeNodes();
        if (atEnd()) return;
        strin_hv last, lan, lav;
        bool closing = readTag(last, lan, lav);
        // A lone closing tag at the very end must be </BIF>. Anything more, such as a second
        // network, draws just a warning, and the net already read stands.
        if (closing && atEnd()) {
            if (!Is(last, "BIF"))
                ThrowRept(ps.makeError(-3492, "expecting close tag for 'BIF', but instead there is close of '%s'",
                                       Str(last).c_str()));
            return;
        }
        ps.makeWarning(-3491, "can only read a single Bayes net from the file, so ignoring everything after");
    }
};

}   // namespace

// Turns thrown reports and memory failure into a returned one. The net may hold nodes and links
// from before an error, so a caller must look at the result before relying on it.
rept_hv* ParseXMLFile(InChannel_CString_hv& channel, Bnet_bn& net, Vnet_hv& vnet) {
    // control holds a bare pointer to this array, so it is declared before the parser and outlives
    // it.
    std::unique_ptr<CharProps_hv[]> classes(MakeXMLCharProps());
    ParseControl control;
    control.classes = classes.get();
    control.xmlComments = true;
    // A second conversion would alter the text: "&amp;lt;" should give "&lt;", and converting that
    // again would give "<".
    control.xmlEntities = false;   // converted once per element text
    Parser_CString_hv ps(control, channel);
    XmlReader reader(ps, net, vnet);
    try {
        reader.run();
    } catch (rept_hv* r) {
        ps.setError(r);
    } catch (std::bad_alloc&) {
        ps.setError(NoMem_rept_hv);
    }
    rept_hv* kept = ps.kept;
    // name and field point into the reader's strings, and the reader is destroyed before the
    // parser, so the pointers are cleared while those strings still exist.
    ps.kind = ps.name = ps.field = nullptr;
    return kept;
}

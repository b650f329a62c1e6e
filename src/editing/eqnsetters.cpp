// Setters of a node's equation text and of the names under which it knows
// its parent links.
#include <cstring>
#include <utility>

#include "core/errors.h"
#include "core/memory.h"
#include "editing/eqnhooks.h"
#include "foundation/stredit.h"
#include "tables/legal.h"
#include "editing/setters.h"
#include "foundation/names.h"
#include "foundation/strsearch.h"
#include "foundation/unicode.h"

namespace {

// Holds the equation text and dirty flag that the node does not have at present, and owns that
// text. undo() exchanges them with the node's, so one record serves for going back and forth.
class undo_BnodeEquation : public NodeUndoRec {
public:
    char* kept = nullptr;
    int dirty = 0;
    explicit undo_BnodeEquation(Bnode_bn& nd) : NodeUndoRec(4430, nd) {}
    ~undo_BnodeEquation() override { delete[] kept; }
    void undo() override {
        Bnode_bn& nd = *node;
        DropProbBound(nd);
        // The compiled form was built from the text about to be swapped out, so it must not
        // outlive it.
        nd.rel.invalidateCompiledEqn();
        std::swap(nd.rel.eqntext, kept);
        std::swap(nd.rel.EqnDirty, dirty);
        // Results computed from the old equation are dropped for the net and for the nodes
        // connected with this one; a node in no net has none to drop.
        if (nd.net) {
            InvalidateJuncTables(*nd.net);
            InvalidateConnectedBeliefs(nd);
        }
        RetractNodeCalcvalRecurse(nd);
    }
};

// Holds the node's other whole array of link names, or null for none. The parent count is stored
// at construction because the destructor needs the length of the kept array and should not depend
// on the node at that later time.
class undo_BnodeLinkNames : public NodeUndoRec {
public:
    char** kept = nullptr;
    int n;
    explicit undo_BnodeLinkNames(Bnode_bn& nd) : NodeUndoRec(4155, nd), n(nd.preds.num()) {}
    ~undo_BnodeLinkNames() override { FreeLinkNames_bn(kept, n); }
    void undo() override {
        DropProbBound(*node);
        node->rel.invalidateCompiledEqn();   // it reads the inputs by their link names
        std::swap(node->rel.linknames, kept);
        UndoChangeShape(*this);
    }
};

// Exchanges a single name in place, so the node must have a name array with this index when the
// record runs. The kept name may be null, meaning the link had none.
class undo_BnodeLinkName : public NodeUndoRec {
public:
    int index;
    char* kept = nullptr;
    undo_BnodeLinkName(Bnode_bn& nd, int i) : NodeUndoRec(4150, nd), index(i) {}
    ~undo_BnodeLinkName() override { delete[] kept; }
    void undo() override {
        DropProbBound(*node);
        node->rel.invalidateCompiledEqn();
        std::swap(node->rel.linknames[index], kept);
        UndoChangeShape(*this);
    }
};

// Least form of the equation parser's check until equations compile: a
// text with unbalanced parentheses does not parse.  Its number is this
// check's own, in no other family.
rept_hv* ParseCheck(const char* text) {
    // Precondition: text is not null; setEquation checks this before it calls.
    int depth = 0;
    for (const char* p = text; *p; ++p) {
        // Stops at the first ')' without an opener: in "a)(" the depth falls to -1, and the later
        // '(' must not bring it back to 0. "f(x" runs to the end with depth 1 and is reported as
        // missing ')'.
        if (*p == '(') ++depth;
        else if (*p == ')' && --depth < 0) break;
    }
    if (depth == 0) return nullptr;
    return newerrwait_hv(-5790, "%s", depth > 0 ? "missing ')'" : "unmatched ')'");
}

}  // namespace

// A text equal to the current one, or blank, is freed here; a refused text is not freed; an
// accepted one goes to setEqnText. Refusals and the no-change returns come before the record is
// made, so they leave the node as it was.
rept_hv* Bnode_bn::setEquation(char* text, EqnConx_hv* context, int mode, int check) {
    if (IsUtf16Text(text)) {
        // Refused whatever the check mode: equations are ASCII.
        char32_t c = 0;
        // Skips the first two bytes and reads low byte first up to a zero unit. Bytes 41 00 give
        // 0x41 and pass; E9 00 give 0xE9, which is the character reported.
        const char* p = text + 2;
        while (p[0] || p[1]) {
            const unsigned u = (unsigned char)p[0] | ((unsigned)(unsigned char)p[1] << 8);
            if (u >= 0x80) {
                c = u;
                break;
            }
            p += 2;
        }
        return newerrwait_hv(-3095, "equation for >-node %s has invalid character U+%04X", getName(), (unsigned)c);
    }
    // A blank text means no equation and is turned into null, so the tests below have a single
    // form of "none" to handle.
    if (text && IsWhitespaceOnly_hv(text)) {
        delete[] text;
        text = nullptr;
    }
    if (!text && !rel.eqntext) return NoReq_rept_hv;
    if (text && rel.eqntext && streql_hv(text, rel.eqntext)) {
        delete[] text;
        return NoReq_rept_hv;
    }
    if (check != NO_CHECK && text) {
        // A node of a net is read against its inputs in the net's context
        // (or the one given); a node without a net only for balance.
        EqnConx_hv* cx = context ? context : net ? net->eqncontext : nullptr;
        rept_hv* r = cx && EqnEditHooks.checkNodeEqn ? EqnEditHooks.checkNodeEqn(*this, text, cx) : ParseCheck(text);
        if (r && r->severity >= ERROR_ERR) {
            // The message is copied out first because it becomes an argument in rewording the very
            // report that holds it; it is cut at 599 characters.
            char mesg[600];
            Snprintf8_hv(mesg, sizeof mesg, "%s", r->mesg ? r->mesg : "");
            // Mode 0 names the node and quotes up to 80 characters of the text, mode 1 adds only
            // the node, and any other mode returns the parser's report unchanged.
            if (mode == 0)
                return RewordRept(r, "couldn't set the equation of >-node '%s', because %s (in '%.80s')", getName(),
                                  mesg, text);
            if (mode == 1) return RewordRept(r, "%s, in equation of >-node %s", mesg, getName());
            return r;
        }
    }
    // When a record is made, the old text moves into it and the node's pointer is cleared, which
    // leaves the record as its only owner before setEqnText runs.
    auto* rec = NewNodeRec<undo_BnodeEquation>(*this, *this);
    if (rec) {
        rel.invalidateCompiledEqn();
        rec->kept = rel.eqntext;
        rec->dirty = rel.EqnDirty;   // undo brings the flag back with the text
        rel.eqntext = nullptr;
        rel.EqnDirty = 0;
        rec->memsize = 128 + TextSize(rec->kept);
    }
    DropProbBound(*this);
    rel.setEqnText(text);
    if (net) {
        InvalidateJuncTables(*net);
        InvalidateConnectedBeliefs(*this);
        RetractNodeCalcvalRecurse(*this);
    }
    noteChange(CHANGE_TABLES, 0);
    return Okay_rept_hv;
}

// Replaces all names at once and owns the array passed in; null removes the names. The array must
// have one entry per parent, with null for a link without a name.
rept_hv* Bnode_bn::setLinkNames(char** names, int check) {
    const int n = preds.num();
    // Unchanged names end here, before any record, so they leave no undo step.
    if (SameTextArrays(names, rel.linknames, n)) {
        FreeLinkNames_bn(names, n);
        return NoReq_rept_hv;
    }
    names = NormTextArray(names, n);
    if (check != NO_CHECK && names) {
        char mesg[LEGAL_NAMES_MESG_LEN] = {0};
        if (LegalLinknames(names, n, mesg, false))
            return RefuseCheck(check, -3057, "couldn't change the link names of >-node '%s', because new %s", getName(),
                               mesg);
    }
    auto* rec = NewNodeRec<undo_BnodeLinkNames>(*this, *this);
    if (rec) {
        // The old array goes to the record if there is one and is freed otherwise, so it has
        // exactly one owner when the pointer is overwritten below.
        rec->kept = rel.linknames;
        rec->memsize = 128 + 38LL * n;
    } else FreeLinkNames_bn(rel.linknames, n);
    DropProbBound(*this);
    rel.invalidateCompiledEqn();   // it reads the inputs by their link names
    rel.linknames = CommonizeLinkNames_hv(names, n);
    ChangeShape(*this, rec, SHAPE_LINK_NAMES);
    noteChange(CHANGE_DOCN, 0);
    return Okay_rept_hv;
}

// Changes one name in place when the node has a name array. Creating the array and removing its
// last name both go through setLinkNames, whose record holds whole arrays.
rept_hv* Bnode_bn::setLinkName(int index, char* name, int flags, int check) {
    const int n = preds.num();
    ASSERT_hv(index >= 0 && index < n);
    name = NormText(name);
    if (rel.linknames) {
        const char* current = rel.linknames[index];
        if (SameText(name, current)) {
            delete[] name;
            return NoReq_rept_hv;
        }
        if (!name) {
            bool others = false;
            for (int i = 0; i < n; ++i)
                if (i != index && rel.linknames[i]) others = true;
            // An array with no names left is given up entirely: clearing index 1 of {null, "x",
            // null} leaves the node with a null array, not three nulls.
            if (!others) return setLinkNames(nullptr, REGULAR_CHECK);
        }
    } else if (!name) return NoReq_rept_hv;
    if (name && check != NO_CHECK) {
        char mesg[LEGAL_NAME_MESG_LEN] = {0};
        if (LegalLinkName(name, *this, index, flags, mesg)) {
            if (flags) return RefuseCheck(check, -2002, "'%s' cannot be a link name, because it %s", name, mesg);
            return RefuseCheck(check, -3070,
                               "can't change the name of link %d of >-node %s to '%.80s', because that %s", index,
                               getName(), name, mesg);
        }
    }
    // The first name for this node: the trailing () zeroes the new array, so the other links are
    // unnamed. setLinkNames then takes over the array and the name in it.
    if (!rel.linknames) {
        char** fresh = new char*[(size_t)n]();
        fresh[index] = name;
        return setLinkNames(fresh, REGULAR_CHECK);
    }
    // Must come before the record is filled, so that the kept name and the slot written below
    // belong to the same array.
    rel.linknames = UnCommonizeLinkNames_hv(rel.linknames, n);
    auto* rec = NewNodeRec<undo_BnodeLinkName>(*this, *this, index);
    if (rec) {
        rec->kept = rel.linknames[index];
        rec->memsize = 158;
    } else delete[] rel.linknames[index];
    DropProbBound(*this);
    rel.invalidateCompiledEqn();
    rel.linknames[index] = name;
    ChangeShape(*this, rec, SHAPE_LINK_NAMES);
    noteChange(CHANGE_DOCN, 0);
    return Okay_rept_hv;
}

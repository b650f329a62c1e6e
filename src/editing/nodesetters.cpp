// Setters of a node's documentation, user data and fields, measurement
// level, state names, titles and comments, name, kind and discreteness,
// each with its undo record.
//
// Every setter follows one pattern: normalise what it is handed, compare
// with the current value (equal: NoReq_rept_hv, nothing else happens),
// validate as the check mode says (a refusal changes nothing and leaves
// what was handed over with the caller), make the undo record when the
// node's net records, store, let the visual nets follow, note the change.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/HashTable.h"
#include "editing/commands.h"
#include "editing/copynodes.h"
#include "editing/eqnhooks.h"
#include "tables/legal.h"
#include "editing/setters.h"
#include "model/userfields.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "foundation/utils.h"
#include "textio/Print.h"

bool Bnode_bn::recordsUndo() const {
    return net && net->undoer.records();
}

namespace {

// ---- Records ----

// Keeps one owned text of a node and swaps it with the current one.
class NodeTextRec : public NodeUndoRec {
public:
    char* kept = nullptr;
    int shape;
    NodeTextRec(int code, Bnode_bn& nd, int shapeKind) : NodeUndoRec(code, nd), shape(shapeKind) {}
    ~NodeTextRec() override { delete[] kept; }
    virtual char*& slot() = 0;
    void undo() override {
        std::swap(slot(), kept);
        if (shape) UndoChangeShape(*this);
    }
};

class undo_BnodeTitle : public NodeTextRec {
public:
    explicit undo_BnodeTitle(Bnode_bn& nd) : NodeTextRec(4300, nd, SHAPE_NAME) {}
    char*& slot() override { return node->docn.title; }
};
class undo_BnodeComment : public NodeTextRec {
public:
    explicit undo_BnodeComment(Bnode_bn& nd) : NodeTextRec(4310, nd, 0) {}
    char*& slot() override { return node->docn.comment; }
};
// One entry of a per-state array, found by index when run (the array may
// have been replaced in between by a record of the whole array).
class undo_BnodeStateText : public NodeTextRec {
public:
    int state;
    char** Varbl_0_bn::*array;
    bool dropBounds;
    undo_BnodeStateText(int code, Bnode_bn& nd, int st, char** Varbl_0_bn::*arr, bool bounds)
        : NodeTextRec(code, nd, SHAPE_STATE_TEXTS), state(st), array(arr), dropBounds(bounds) {}
    char*& slot() override { return (node->var.*array)[state]; }
    void undo() override {
        if (dropBounds) DropProbBound(*node);
        NodeTextRec::undo();
    }
};

// Keeps a whole per-state array (titles, comments or names).
class undo_BnodeStateArray : public NodeUndoRec {
public:
    char** kept = nullptr;
    int n;
    char** Varbl_0_bn::*array;
    bool names;
    undo_BnodeStateArray(int code, Bnode_bn& nd, char** Varbl_0_bn::*arr, bool isNames)
        : NodeUndoRec(code, nd), n(nd.var.numstates), array(arr), names(isNames) {}
    ~undo_BnodeStateArray() override {
        if ((void*)kept == UNDEF_PTR) return;
        if (names) FreeStateNames_bn(kept, n);
        else FreeTextArray(kept, n);
    }
    void undo() override {
        if (names) DropProbBound(*node);
        std::swap(node->var.*array, kept);
        UndoChangeShape(*this);
    }
};

// Keeps a plain value of a node.
template <class T>
class NodeValueRec : public NodeUndoRec {
public:
    T kept;
    T& (*slot)(Bnode_bn&);
    NodeValueRec(int code, Bnode_bn& nd, T& (*slotFn)(Bnode_bn&)) : NodeUndoRec(code, nd), kept(slotFn(nd)), slot(slotFn) {}
    void undo() override { std::swap(slot(*node), kept); }
};
const char*& AuthorSlot(Bnode_bn& n) { return n.docn.author; }
void*& UserDataSlot(Bnode_bn& n) { return n.userData; }
VarMeasureEN& MeasureSlot(Bnode_bn& n) { return n.var.measure; }

// Whether a node is a title or note documentation node by a given name.
bool IsDocnName(const Bnode_bn& nd, const char* name) {
    if (nd.kind != CONSTANT_NODE || !name) return false;
    for (const char* prefix : {"TITLE", "NOTE"}) {
        const size_t k = std::strlen(prefix);
        if (std::strncmp(name, prefix, k) != 0 || !name[k]) continue;
        const char* p = name + k;
        while (*p >= '0' && *p <= '9') ++p;
        if (!*p) return true;
    }
    return false;
}

// Moves the node's entry in the net's name index from one name to another.
void Reindex(Bnode_bn& nd, const char* oldName, const char* newName) {
    Bnet_bn* net = nd.net;
    if (!net || !net->nameTable) return;
    net->forgetNodeName(nd, oldName);
    net->nameTable->enter(newName, &nd, RETURN_DUP_HASH);
}

void NameChanged(Bnode_bn& nd, const char* oldName, const char* newName) {
    if (nd.net && IsDocnName(nd, oldName) != IsDocnName(nd, newName)) nd.net->nodelistsReset = false;
    // A constant node is a named constant of its net's equations.
    if (nd.net && nd.kind == CONSTANT_NODE) nd.net->constantNamesChanged();
}

class undo_BnodeName : public NodeUndoRec {
public:
    char* kept = nullptr;
    explicit undo_BnodeName(Bnode_bn& nd) : NodeUndoRec(4100, nd) {}
    ~undo_BnodeName() override { delete[] kept; }
    void undo() override {
        // Equation texts rewritten for the new name have records of their
        // own in the same undo step.
        char* current = node->var.name;
        NameChanged(*node, current, kept);
        node->var.name = kept;
        Reindex(*node, current, kept);
        kept = current;
        UndoChangeShape(*this);
    }
};

// A copy of at most 30 characters of a name (node names are never longer).
char* CopyName30(const char* name) {
    const size_t n = std::min<size_t>(std::strlen(name), NAME_MAX_bn);
    char* out = new char[n + 1];
    std::memcpy(out, name, n);
    out[n] = 0;
    return out;
}

// Finishes a setter that stored its value: visual follow-up and note.
rept_hv* Finish(Bnode_bn& nd, UndoRecBN_bn* rec, int shape, ChangeLevelEN level) {
    if (shape) ChangeShape(nd, rec, shape);
    nd.noteChange(level, 0);
    return Okay_rept_hv;
}

// The common path of a setter of one owned text of the node.
template <class R, class... Extra>
rept_hv* StoreText(Bnode_bn& nd, char*& slot, char* text, int shape, ChangeLevelEN level, Extra... extra) {
    R* rec = NewNodeRec<R>(nd, nd, extra...);
    if (rec) {
        rec->kept = slot;
        rec->memsize = 120 + TextSize(slot);
    } else delete[] slot;
    slot = text;
    return Finish(nd, rec, shape, level);
}

}  // namespace

// ---- Documentation and user data ----

rept_hv* Bnode_bn::setTitle(char* text) {
    text = NormText(text);
    if (SameText(text, docn.title)) {
        delete[] text;
        return NoReq_rept_hv;
    }
    return StoreText<undo_BnodeTitle>(*this, docn.title, text, SHAPE_NAME, CHANGE_DOCN);
}

rept_hv* Bnode_bn::setComment(char* text) {
    text = NormText(text);
    if (SameText(text, docn.comment)) {
        delete[] text;
        return NoReq_rept_hv;
    }
    return StoreText<undo_BnodeComment>(*this, docn.comment, text, 0, CHANGE_DOCN);
}

rept_hv* Bnode_bn::setAuthor(char* text) {
    const char* shared = CommonizeAuthor_hv(NormText(text));
    if (shared == docn.author) return NoReq_rept_hv;
    auto* rec = NewNodeRec<NodeValueRec<const char*>>(*this, 4320, *this, AuthorSlot);
    if (rec) rec->memsize = 120;
    docn.author = shared;
    return Finish(*this, rec, 0, CHANGE_DOCN);
}

rept_hv* Bnode_bn::setUserData(void* data) {
    if (data == userData) return NoReq_rept_hv;
    auto* rec = NewNodeRec<NodeValueRec<void*>>(*this, 4365, *this, UserDataSlot);
    if (rec) rec->memsize = 120;
    userData = data;
    return Finish(*this, rec, 0, CHANGE_NONE);
}

rept_hv* Bnode_bn::setUserField(const char* fieldName, const char* bytes, int length) {
    ASSERT_hv(fieldName != nullptr);
    if (length < 0 && bytes) return newerr_hv(-5175, "argument 'length' is negative (%lld)", (long long)length);
    SetUserField_bn(userFields, fieldName, bytes, length, net ? &net->undoer : nullptr, net, this);
    return Okay_rept_hv;
}

rept_hv* Bnode_bn::setMeasure(VarMeasureEN measure, int check) {
    if (measure == var.measure) return NoReq_rept_hv;
    if (check != NO_CHECK && var.discrete == CONTINUOUS_VAR &&
        (measure == NOMINAL_MEASURE || measure == PROXIMAL_MEASURE))
        return RefuseCheck(check, -3055,
                           "can't change the 'measure' indicator of >-node '%s' to %d, because it is a >-continuous "
                           ">-node, and so its measure must be at least %s",
                           getName(), (int)measure, "ORDINAL");
    auto* rec = NewNodeRec<NodeValueRec<VarMeasureEN>>(*this, 4110, *this, MeasureSlot);
    if (rec) rec->memsize = 120;
    var.measure = measure;
    return Finish(*this, rec, 0, CHANGE_STRUCTURE);
}

// ---- State titles and comments ----

namespace {

// The shared path of setStateTitle and setStateComment.
rept_hv* SetStateText(Bnode_bn& nd, int state, char* text, int check, bool title) {
    text = NormText(text);
    const int n = nd.var.numstates;
    if (state < 0 || state >= n) {
        if (check == QUICK_CHECK) return Fail_rept_hv;
        if (n <= 0)
            return title ? newerrwait_hv(-3092,
                                         "can't set a state title of >-node %s, because it is an undiscretized "
                                         "continuous >-node with no states",
                                         nd.getName())
                         : newerrwait_hv(-3093,
                                         "can't change the comment of state %d of >-node %s, because its state "
                                         "indexes must be between 0 and %d",
                                         state, nd.getName(), n - 1);
        return title ? newerrwait_hv(-3092,
                                     "can't set the title of state %d of >-node %s, because its state indexes must "
                                     "be between 0 and %d",
                                     state, nd.getName(), n - 1)
                     : newerrwait_hv(-3093,
                                     "can't change the comment of state %d of >-node %s, because its state indexes "
                                     "must be between 0 and %d",
                                     state, nd.getName(), n - 1);
    }
    char** Varbl_0_bn::*member = title ? &Varbl_0_bn::statetitles : &Varbl_0_bn::statecomments;
    char**& arr = nd.var.*member;
    if (arr && (void*)arr != UNDEF_PTR) {
        if (SameText(text, arr[state])) {
            delete[] text;
            return NoReq_rept_hv;
        }
    } else {
        if (!text) return NoReq_rept_hv;
        char** fresh = new (std::nothrow) char*[(size_t)n]();
        if (!fresh) {
            if (check == QUICK_CHECK) return NoMem_rept_hv;
            return newerr_mem_hv(title ? -3087 : -3094, 8.0 * n,
                                 title ? "for list of >-node '%s' state titles" : "for list of >-node '%s' state comments",
                                 nd.getName());
        }
        // The array made for the text goes again with undo: the record keeps
        // the node's former (absent) array.
        auto* whole = NewNodeRec<undo_BnodeStateArray>(nd, title ? 4132 : 4134, nd, member, false);
        if (whole) whole->kept = arr;
        arr = fresh;
        arr[state] = text;
        if (whole) whole->memsize = 128 + 8LL * n;
        return Finish(nd, whole, SHAPE_STATE_TEXTS, CHANGE_DOCN);
    }
    auto* rec = NewNodeRec<undo_BnodeStateText>(nd, title ? 4132 : 4134, nd, state, member, false);
    if (rec) {
        rec->kept = arr[state];
        rec->memsize = 128 + TextSize(arr[state]);
    } else delete[] arr[state];
    arr[state] = text;
    return Finish(nd, rec, SHAPE_STATE_TEXTS, CHANGE_DOCN);
}

rept_hv* SetStateTexts(Bnode_bn& nd, char** texts, bool titles) {
    const int n = nd.var.numstates;
    texts = NormTextArray(texts, n);
    char** Varbl_0_bn::*member = titles ? &Varbl_0_bn::statetitles : &Varbl_0_bn::statecomments;
    char**& arr = nd.var.*member;
    char** current = (void*)arr == UNDEF_PTR ? nullptr : arr;
    if (SameTextArrays(texts, current, n)) {
        FreeTextArray(texts, n);
        return NoReq_rept_hv;
    }
    auto* rec = NewNodeRec<undo_BnodeStateArray>(nd, titles ? 4130 : 4133, nd, member, false);
    if (rec) {
        rec->kept = current;
        rec->memsize = 128 + TextArraySize(current, n);
    } else FreeTextArray(current, n);
    arr = texts;
    return Finish(nd, rec, SHAPE_STATE_TEXTS, CHANGE_DOCN);
}

}  // namespace

rept_hv* Bnode_bn::setStateTitle(int state, char* text, int check) {
    return SetStateText(*this, state, text, check, true);
}
rept_hv* Bnode_bn::setStateComment(int state, char* text) {
    return SetStateText(*this, state, text, REGULAR_CHECK, false);
}
rept_hv* Bnode_bn::setStateTitles(char** titles) {
    return SetStateTexts(*this, titles, true);
}
rept_hv* Bnode_bn::setStateComments(char** comments) {
    return SetStateTexts(*this, comments, false);
}

// ---- State names ----

rept_hv* Bnode_bn::setStateNames(char** names, int check) {
    const int n = var.numstates;
    if (names && !IsCommonStateNames(names)) names = NormTextArray(names, n);
    char** current = (void*)var.statenames == UNDEF_PTR ? nullptr : var.statenames;
    if (SameTextArrays(names, current, n)) {
        FreeStateNames_bn(names, n);
        return NoReq_rept_hv;
    }
    if (check != NO_CHECK && names) {
        char mesg[LEGAL_NAMES_MESG_LEN];
        if (CheckStateNames(names, n, mesg, false)) {
            if (check == QUICK_CHECK) return Fail_rept_hv;
            return newerrwait_hv(-3053, "couldn't change the state names of >-node '%s', because new %s", getName(),
                                 mesg);
        }
    }
    auto* rec = NewNodeRec<undo_BnodeStateArray>(*this, 4125, *this, &Varbl_0_bn::statenames, true);
    if (rec) {
        rec->kept = current;
        rec->memsize = 128 + 38LL * n;
    } else FreeStateNames_bn(current, n);
    DropProbBound(*this);
    var.statenames = CommonizeStateNames_hv(names, n);
    return Finish(*this, rec, SHAPE_STATE_TEXTS, CHANGE_DOCN);
}

rept_hv* Bnode_bn::setStateName(int state, char* name, int flags, int check) {
    const int n = var.numstates;
    if (check != NO_CHECK && (state < 0 || state >= n)) {
        if (check == QUICK_CHECK) return Fail_rept_hv;
        return newerrwait_hv(-3091,
                             "can't change the name of state with index %d of >-node %s, because its state indexes "
                             "must be between 0 and %d",
                             state, getName(), n - 1);
    }
    ASSERT_hv(state >= 0 && state < n);
    char** names = (void*)var.statenames == UNDEF_PTR ? nullptr : var.statenames;
    const char* current = names ? names[state] : nullptr;
    if (name == current || (name && current && streql_hv(name, current))) {
        if (name != current) delete[] name;
        return NoReq_rept_hv;
    }
    if (name) {
        if (check != NO_CHECK) {
            char mesg[LEGAL_NAME_MESG_LEN] = {0};
            if (CheckNodeStateName(name, *this, state, flags, mesg)) {
                if (check == QUICK_CHECK) return Fail_rept_hv;
                if (flags)
                    return newerrwait_hv(-2231, "'%s' cannot be a state name, because it %s",
                                         IsUtf16Text(name) ? "(unicode name)" : name, mesg);
                char ord[32];
                return newerrwait_hv(-3065, "can't set the name of the %s state of >-node '%s', because %s",
                                     GetOrdinalStrNumeric_0_Based_hv(state, ord), getName(), mesg);
            }
        }
        if (!names) {
            // Every state gets a default name built from "s", this one the new name.
            char** fresh = new char*[(size_t)n]();
            for (int i = 0; i < n; ++i) {
                char buf[32];
                fresh[i] = i == state ? name : NewStrCopy_hv(DefaultStateName(i, buf));
            }
            return setStateNames(fresh, NO_CHECK);
        }
    } else {
        if (!names) return NoReq_rept_hv;
        bool othersNamed = false;
        for (int i = 0; i < n; ++i)
            if (i != state && names[i]) othersNamed = true;
        if (flags == 0 || !othersNamed) return setStateNames(nullptr, REGULAR_CHECK);
    }
    var.statenames = UnCommonizeStateNames_hv(var.statenames, n);
    auto* rec = NewNodeRec<undo_BnodeStateText>(*this, 4127, *this, state, &Varbl_0_bn::statenames, true);
    if (rec) {
        rec->kept = var.statenames[state];
        rec->memsize = 158;
    } else delete[] var.statenames[state];
    DropProbBound(*this);
    var.statenames[state] = name;
    return Finish(*this, rec, SHAPE_STATE_TEXTS, CHANGE_DOCN);
}

// ---- Name ----

rept_hv* Bnode_bn::setName(const char* name, int check) {
    if (!name) name = "";
    if (streql_hv(name, getName())) return NoReq_rept_hv;
    if (check != NO_CHECK) {
        char mesg[LEGAL_NAME_MESG_LEN] = {0};
        std::vector<char> tmp(name, name + std::strlen(name) + 1);
        if (LegalNodeName(tmp.data(), this, mesg, false))
            return RefuseCheck(REGULAR_CHECK, -3063,
                               "couldn't change the name of >-node %s because new name %s.  Perhaps change title "
                               "instead",
                               getName(), mesg);
    }
    char* copy = CopyName30(name);
    char* old = var.name;
    // The rename and the equation texts it rewrites are undone as one step.
    OneUndoStep step(net);
    // Equations that name the node follow it; they are read under the old
    // name, so this comes before the new one is stored.  A rename that
    // would change what an equation means is refused before anything
    // changes.
    if (net && Adjust_eqn_when_name_changes_pref && EqnEditHooks.nameChange) {
        rept_hv* r = EqnEditHooks.nameChange(*this, copy);
        if (r && r != Okay_rept_hv && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            delete[] copy;
            return r;
        }
    }
    Reindex(*this, old, copy);
    NameChanged(*this, old, copy);
    auto* rec = NewNodeRec<undo_BnodeName>(*this, *this);
    var.name = copy;
    if (rec) {
        rec->kept = old;
        rec->memsize = 150;
    } else if (!var.sharesubs) delete[] old;
    return Finish(*this, rec, SHAPE_NAME, CHANGE_DOCN);
}

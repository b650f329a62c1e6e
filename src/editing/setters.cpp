// What the setters of nodes and nets share (see setters.h).
#include "editing/setters.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/env.h"
#include "foundation/stredit.h"
#include "tables/legal.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "model/eqnhooks.h"
#include "model/inferhooks.h"
#include "model/visualhooks.h"

// ---- Records ----

void DelNewUndo(UndoRecBN_bn* rec, bool run) {
    if (!rec) return;
    UndoList& list = rec->undos->undos;
    if (list.newest() == rec) list.pop();
    else ASSERT_hv(list.findUndo(rec) < 0 && "a record dropped after newer ones were made");
    if (run) {
        // The visual operations made since go back first, then the record
        // puts the node or net back (and the net's change stamp).
        std::unique_ptr<UndoRecBN_bn> own(rec);
        if (rec->net)
            for (Vnet_hv* vn : rec->net->vnets)
                if (VisualHooks.undoDownTo) VisualHooks.undoDownTo(*vn, rec->tick);
        (void)rec->undoBN();
        own.release();
    }
    DeleteUndoRec(rec);
}

// ---- Visual follow-up ----

void ChangeShape(Bnode_bn& node, UndoRecBN_bn* rec, int kind) {
    // Every visual node of the node is reformed for what changed; with a
    // model record, each keeps its shape in a sub-record that the model
    // record replays on undo.  Without one, a change made while a record
    // runs leaves the drawing's stamp to that record.
    const bool undoing = node.net && node.net->undoer.nowUndoing;
    // A change whose visual steps already stamped the drawing (links
    // changed or switched) keeps that one stamp, which the steps give back.
    bool stepped = false;
    for (int age = 0; rec && age < rec->vnStuff.num(); ++age)
        if (IsVisualStepRecord(rec->vnStuff.at(age))) stepped = true;
    for (Vnode_hv* vn : node.vns) {
        // A visual node never measured yet (a reader's fresh node, left where
        // the reader put it) has no shape to reform: the drawing passes over
        // it, and measures it when it is first laid out or checked.
        if (!vn || !VisualHooks.reformShape) continue;
        UndoRec_hv* sub = nullptr;
        VisualHooks.reformShape(*vn, rec ? &sub : nullptr, kind, rec ? stepped : undoing);
        if (sub && !PushVNStuff(rec, sub)) delete sub;
    }
    ReverseVNStuff(rec);
}

bool IsVisualStepRecord(const UndoRec_hv* rec) {
    return rec && (rec->code == 5000 || rec->code == 5020 || rec->code == 5600 || rec->code == 5700);
}

void UndoChangeShape(UndoRecBN_bn& rec) {
    ReverseVNStuff(&rec);
    // The visual steps of adding, removing and re-linking nodes are replayed
    // by their model records themselves, at their places in the change.
    for (int age = 0; age < rec.vnStuff.num(); ++age)
        if (!IsVisualStepRecord(rec.vnStuff.at(age))) rec.vnStuff.at(age)->undoSub();
}

// ---- Net services ----

void DropProbBound(Bnode_bn& node) {
    if (EqnModelHooks.deleteProbBound) EqnModelHooks.deleteProbBound(node.probbound);
    node.probbound = nullptr;
}

void InvalidateAllBeliefs(Bnet_bn& net) {
    // A finding that fixes a node's state fixes its belief too: that belief
    // stays valid whatever else changes (as every other invalidation of the
    // net's beliefs leaves it), so that a change and its undo give the
    // belief back as it was.
    for (Bnode_bn* nd : net.nodes)
        if (nd->kind == DECISION_NODE || !nd->hasFinding() || nd->finding.state < 0) nd->beliefsValid = 0;
    net.allBeliefsValid = 0;
}

void InvalidateConnectedBeliefs(Bnode_bn& node) {
    if (node.net) InvalidateAllBeliefs(*node.net);
    else node.beliefsValid = 0;
}

void Uncompile(Bnet_bn& net) {
    if (InferHooks.deleteJuncTree) InferHooks.deleteJuncTree(&net);
}

void InvalidateJuncTables(Bnet_bn& net) {
    if (net.junc_step > JS_TREE) net.junc_step = JS_TREE;
}

namespace {

bool HasCalcval(const Valu2_bn& v) {
    return v.state >= 0 || !(v.real == UndefDbl_hv) || v.hasLikeli();
}

void RetractCalcval(Bnode_bn& node) {
    if (node.net && node.net->junc_step > TABLES_ALLOC_JS) node.net->invalidateJuncTablesInit();
    // Interval and Gaussian values hold a number, not an owned vector.
    if (!node.calcval.isValuU()) node.calcval.deleteLikeli_();
    else node.calcval.likeli = nullptr;
    node.calcval.state = UNDEF_STATE;
    node.calcval.real = UndefDbl_hv;
}

void RetractChildren(Bnode_bn& node, int depth) {
    // A cycle of calculated values is impossible through links, but a
    // corrupt net must not recurse without end.
    if (depth > 100000) return;
    for (Bnode_bn* child : node.succs) {
        if (!child || child->finding.state >= 0 || !(child->finding.real == UndefDbl_hv)) continue;
        if (!HasCalcval(child->calcval)) continue;
        RetractCalcval(*child);
        RetractChildren(*child, depth + 1);
    }
}

}  // namespace

void RetractNodeCalcvalRecurse(Bnode_bn& node) {
    if (!HasCalcval(node.calcval)) return;
    RetractCalcval(node);
    RetractChildren(node, 0);
}

// ---- Link names ----

const char* GetInputName(int i, const Bnode_bn& node) {
    // Past the last parent stands the node itself, which has no link name.
    if (i >= node.preds.num()) return node.getName();
    const char* link = node.rel.linknames ? node.rel.linknames[i] : nullptr;
    if (link && link != UNDEF_PTR) return link;
    return node.preds[i] ? node.preds[i]->getName() : "";
}

// ---- Legality checks of a node ----

int LegalNodeName(char* name, const Bnode_bn* node, char* buf, bool fix) {
    const Bnet_bn* net = node ? node->net : nullptr;
    return LegalNodeName(name,
                         [net, node](const char* nm) {
                             if (!net) return false;
                             const Bnode_bn* other = net->findNodeNamed(nm);
                             return other && other != node;
                         },
                         buf, fix);
}

int LegalLinkName(const char* name, const Bnode_bn& node, int predn, int skip, char* buf) {
    const int n = node.preds.num();
    std::vector<const char*> inputs((size_t)(n > 0 ? n : 1));
    for (int i = 0; i < n; ++i) inputs[(size_t)i] = GetInputName(i, node);
    return LegalLinkName(name, predn, inputs.data(), n, node.rel.linknames != nullptr, skip, buf);
}

int CheckNodeStateName(const char* name, const Bnode_bn& node, int state, int skip, char* buf) {
    char** names = node.var.statenames == (char**)UNDEF_PTR ? nullptr : node.var.statenames;
    return CheckStateName(name, state, names, node.var.numstates, skip, buf);
}

namespace {

// The shape of a node's tables as the array checks see it.
struct NodeShape {
    std::vector<int> counts;
    std::vector<const char*> names;
    TableShape shape;
    explicit NodeShape(const Bnode_bn& node) {
        const int n = node.preds.num();
        for (int i = 0; i < n; ++i) {
            counts.push_back(node.preds[i]->getNumStates());
            names.push_back(node.preds[i]->getName());
        }
        counts.push_back(0);
        names.push_back(nullptr);
        shape.nodeName = node.getName();
        shape.numStates = node.getNumStates();
        shape.numParents = n;
        shape.parentStates = counts.data();
        shape.parentNames = names.data();
    }
};

}  // namespace

rept_hv* CheckDetermin(int* table, const Bnode_bn& node, bool named, bool fix) {
    NodeShape s(node);
    return CheckDetermin(table, s.shape, named, fix);
}

rept_hv* CheckDeterminv(float* table, Bnode_bn& node, bool named, bool fix) {
    NodeShape s(node);
    const bool continuous = node.var.discrete != DISCRETE_VAR;
    if (!continuous && fix) {
        delete[] node.rel.determinv;
        node.rel.determinv = nullptr;
    }
    double* levels = node.var.hasLevels() && continuous ? node.var.levels : nullptr;
    return CheckDeterminv(table, s.shape, continuous, levels, levels ? node.var.numLevels() : 0, named, fix);
}

rept_hv* CheckProbabs(float* probs, const Bnode_bn& node, bool normalized, bool named, bool fix, bool fixSmall,
                      bool zeroOk, bool undefOk, bool* hadUndef) {
    NodeShape s(node);
    return CheckProbabs(probs, s.shape, normalized, named, fix, fixSmall, zeroOk, undefOk, hadUndef);
}

void PredStatesToStr(const Bnode_bn& node, const int* states, char* buf, int size) {
    strin_hv text;
    for (int i = 0; i < node.preds.num(); ++i) {
        if (i) text.add8(",");
        const Bnode_bn* p = node.preds[i];
        text.add8(p->getName()).add8("=");
        const int s = states[i];
        char** names = p->var.statenames;
        if (s >= 0 && s < p->getNumStates() && names && names != (char**)UNDEF_PTR && names[s])
            text.add(names[s]);
        else {
            char num[16];
            Snprintf8_hv(num, sizeof num, "%d", s);
            text.add8(num);
        }
    }
    Snprintf8_hv(buf, (size_t)size, "%s", text.getCStr());
}

// The case record: making, resetting, copying values to and from the nodes,
// states in bulk, the comparisons, and the guard that puts findings back.
#include "model/caserecord.h"

#include <climits>
#include <cmath>

#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"

namespace {

const BndList_bn NoNodes;

bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }

// Whether a value holds a state, a real or a vector.
bool Informative(const Valu2_bn& v) { return v.state >= 0 || Defined(v.real) || v.hasLikeli(); }

// A fresh label on every non-null node of the case, each node also told its
// position in the case (its working index).
int64_t LabelNodes(const icase_bn& c) {
    Bnet_bn* net = nullptr;
    if (c.numVars() > 0 && c.nodes[0]) net = c.nodes[0]->net;
    const int64_t label = net ? net->newKlabel() : New_BN_Klabel();
    for (int i = 0; i < c.numVars(); ++i) {
        Bnode_bn* nd = c.nodes[i];
        if (!nd) continue;
        nd->klabel = label;
        nd->index = i;
    }
    return label;
}

// The position of `nd` in a case whose nodes carry `label`, or -1.
int PositionIn(const icase_bn& c, const Bnode_bn* nd, int64_t label) {
    if (!nd || nd->klabel != label) return -1;
    const int i = nd->index;
    return i >= 0 && i < c.numVars() && c.nodes[i] == nd ? i : -1;
}

}  // namespace

icase_bn EmptyCase;

icase_bn::icase_bn(const BndList_bn& list, bool load) {
    const int n = list.num();
    ASSERT_hv(n >= 0);
    if (n > 0) {
        nodes = &list[0];
        values.reset(new Valu2_bn[(size_t)n]);
        numVals_ = n;
    }
    if (load) loadFromFindings();
}

Bnode_bn* icase_bn::getNode(int i) const {
    ASSERT_hv(0 <= i && i < numVars());
    return nodes[i];
}

Varbl_bn* icase_bn::getVar(int i) const {
    Bnode_bn* nd = getNode(i);
    return nd ? &nd->var : nullptr;
}

Valu2_bn& icase_bn::getValue(int i) {
    ASSERT_hv(0 <= i && i < numVars());
    return values[(size_t)i];
}

const Valu2_bn& icase_bn::getValue(int i) const {
    ASSERT_hv(0 <= i && i < numVars());
    return values[(size_t)i];
}

void icase_bn::reset() {
    IDnum = -1;
    rowIndex = -1;
    values.reset();
    nodes = nullptr;
    numVals_ = 0;
}

void icase_bn::loadFromFindings() {
    for (int i = 0; i < numVals_; ++i)
        if (Bnode_bn* nd = nodes[i]) values[(size_t)i].dup(nd->finding, nd->getNumStates());
}

void icase_bn::loadFromCalcVals() {
    for (int i = 0; i < numVals_; ++i)
        if (Bnode_bn* nd = nodes[i]) values[(size_t)i].dup(nd->calcval, nd->getNumStates());
}

void icase_bn::applyToCalcVals() const {
    for (int i = 0; i < numVals_; ++i)
        if (Bnode_bn* nd = nodes[i]) nd->calcval.dup(values[(size_t)i], nd->getNumStates());
}

void icase_bn::loadWith(const icase_bn& other) {
    if (numVals_ == 0) return;
    int next = 0;   // where the search for the next node starts
    for (int j = 0; j < other.numVars(); ++j) {
        Bnode_bn* nd = other.nodes[j];
        if (!nd) continue;
        int found = -1;
        for (int k = 0; k < numVals_ && found < 0; ++k) {
            const int i = (next + k) % numVals_;
            if (nodes[i] == nd) found = i;
        }
        if (found < 0) continue;
        values[(size_t)found].dup(other.values[(size_t)j], nd->getNumStates());
        next = found + 1 < numVals_ ? found + 1 : 0;
    }
}

int* icase_bn::toStateArray(int* buffer, int capacity) const {
    int* out = capacity < numVals_ ? new int[(size_t)numVals_] : buffer;
    for (int i = 0; i < numVals_; ++i) out[i] = values[(size_t)i].state;
    return out;
}

void icase_bn::fromStateArray(const int* states) {
    for (int i = 0; i < numVals_; ++i) {
        Bnode_bn* nd = nodes[i];
        if (!nd) continue;
        const Varbl_bn& var = nd->var;
        const int st = states[i];
        ASSERT_hv(st == UNDEF_STATE || (0 <= st && st < var.getNumStates()));
        values[(size_t)i].setState(st, var);
    }
}

void icase_bn::setUnknownToZero() {
    for (int i = 0; i < numVals_; ++i) {
        Bnode_bn* nd = nodes[i];
        Valu2_bn& v = values[(size_t)i];
        if (!nd || v.state >= 0) continue;
        ASSERT_hv(0 < nd->var.getNumStates());
        v.setState(0, nd->var);
    }
}

int icase_bn::getMultiDimnIndex() const {
    long long index = 0;
    for (int i = 0; i < numVals_; ++i) {
        const int st = values[(size_t)i].state;
        if (st < 0 || !nodes[i]) return -1;
        index = index * nodes[i]->getNumStates() + st;
        // Each factor is below 2^31, so the product stays within 64 bits as
        // long as the index so far is an int.
        if (index > INT_MAX) return -1;
    }
    return (int)index;
}

bool icase_bn::hasInfo() const {
    for (int i = 0; i < numVals_; ++i)
        if (Informative(values[(size_t)i])) return true;
    return false;
}

bool icase_bn::isConsistentWith(const icase_bn& other) const {
    const int64_t label = LabelNodes(other);
    for (int i = 0; i < numVals_; ++i) {
        const Valu2_bn& v = values[(size_t)i];
        if (!Informative(v)) continue;
        const int j = PositionIn(other, nodes[i], label);
        if (j < 0) continue;
        if (!v.isConsistentWith(other.values[(size_t)j], nodes[i]->var)) return false;
    }
    return true;
}

namespace {

bool SameValue(const Valu2_bn& a, const Valu2_bn& b, int numstates) {
    if (a.state != b.state) return false;
    if (a.real != b.real && !(std::isnan(a.real) && std::isnan(b.real))) return false;
    if (a.isValuU() || b.isValuU()) return a.upper == b.upper;
    if (a.likeli == b.likeli) return true;
    if (!a.likeli || !b.likeli) return false;
    return AreEqualBelvecs_hv(a.likeli, b.likeli, numstates);
}

}  // namespace

bool icase_bn::equals(const icase_bn& other) const {
    const int64_t label = LabelNodes(other);
    int left = 0;   // informative values of other not yet matched
    for (int j = 0; j < other.numVars(); ++j)
        if (other.nodes[j] && Informative(other.values[(size_t)j])) ++left;
    for (int i = 0; i < numVals_; ++i) {
        const Valu2_bn& v = values[(size_t)i];
        if (!nodes[i] || !Informative(v)) continue;
        const int j = PositionIn(other, nodes[i], label);
        if (j < 0) return false;
        const Valu2_bn& w = other.values[(size_t)j];
        if (!Informative(w) || !SameValue(v, w, nodes[i]->getNumStates())) return false;
        --left;
    }
    return left == 0;
}

void icase_bn::print(strin_hv& out, const char* separator) const {
    bool first = true;
    for (int i = 0; i < numVals_; ++i) {
        const Bnode_bn* nd = nodes[i];
        const Valu2_bn& v = values[(size_t)i];
        if (!nd || !Informative(v)) continue;
        if (!first && separator) out.add(separator);
        first = false;
        out.add(nd->getName());
        out.addch('=');
        v.toStringm(out, nd->var);
    }
}

KeptChangeStamps::KeptChangeStamps(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes) {
        if (!nd) continue;
        if (!net_ && nd->net) net_ = nd->net;
        stamps_.push_back({&nd->docn, nd->docn.whenchanged, nd->docn.whochanged});
    }
    if (net_) {
        modelTick_ = net_->modelTick;
        stamps_.push_back({&net_->docn, net_->docn.whenchanged, net_->docn.whochanged});
    }
}

KeptChangeStamps::~KeptChangeStamps() {
    // A change to anything but findings moves the model's tick (and may
    // have deleted a listed node): its stamps are the ones to keep.
    if (!net_ || net_->modelTick != modelTick_) return;
    for (const Stamp& s : stamps_) {
        s.docn->whenchanged = s.when;
        s.docn->whochanged = s.who;
    }
}

RestoreFindingsOnExit::RestoreFindingsOnExit(Bnet_bn& net) : nodes_(net.nodes), stamps_(nodes_), saved_(nodes_, true) {}

RestoreFindingsOnExit::~RestoreFindingsOnExit() {
    try {
        saved_.applyToFindings();
    } catch (...) {
        // A report thrown while putting findings back is in the thread's list.
    }
}

// Cases over node lists and the findings they are exchanged with: the net's
// case index and its undo record, and making the case slots of nodes their
// findings.
#include "cases/caseset.h"

#include <cmath>
#include <utility>

#include "core/errors.h"
#include "editing/setters.h"
#include "foundation/numparse.h"
#include "inference/beliefsvc.h"
#include "inference/infhooks.h"
#include "model/bnet.h"

namespace {

bool AllIn(const BndList_bn& nodes, const vec_hv<Bnode_bn*>& set) {
    for (Bnode_bn* nd : nodes) {
        if (!nd) continue;
        bool found = false;
        for (Bnode_bn* o : set)
            if (o == nd) {
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

// What a change of the findings of many nodes makes stale: the beliefs
// d-connected to them (also of nodes holding a finding, such as a
// likelihood), a belief cache keyed on other nodes, and the net's change
// stamp.
void AfterFindingsSwapped(Bnet_bn* net, const BndList_bn& nodes) {
    BndList_bn present;
    for (Bnode_bn* nd : nodes)
        if (nd) present.add(nd);
    net->invalidateBeliefsOf_D_Connected(present, true);
    if (net->beliefCache && net->beliefCache->observable.num() > 0 && !AllIn(present, net->beliefCache->observable))
        DeleteBnetCache(net);
    net->noteChange(CHANGE_FINDINGS, 0);
}

}  // namespace

// ---- Node lists --------------------------------------------------------------------------------

namespace {

class undo_BnetCaseIndex : public NetUndoRec {
public:
    int kept;
    explicit undo_BnetCaseIndex(Bnet_bn& net) : NetUndoRec(625, net), kept(net.caseIndex) { memsize = 120; }
    void undo() override { std::swap(net->caseIndex, kept); }
};

}  // namespace

void Bnet_bn::setCaseIndex(int index) {
    if (recordsUndo()) (void)NewUndoRec<undo_BnetCaseIndex>(*this);
    caseIndex = index;
}

namespace {

// The state whose level equals `x` within relative 1e-5, or -1.
int StateOfLevel(const Varbl_bn& var, double x) {
    const int n = var.numstates;
    if (!var.levels || n <= 0) return -1;
    if (!var.isDiscrete()) {
        // Thresholds: the interval holding x.
        for (int s = 0; s < n; ++s) {
            const double lo = var.levels[s], hi = var.levels[s + 1];
            const double a = lo < hi ? lo : hi, b = lo < hi ? hi : lo;
            if (x >= a && (x < b || (s == n - 1 && x == b))) return s;
        }
        return -1;
    }
    int best = -1;
    double bestDist = 0;
    for (int s = 0; s < n; ++s) {
        const double d = std::fabs(var.levels[s] - x);
        if (best < 0 || d < bestDist) {
            best = s;
            bestDist = d;
        }
    }
    const double scale = std::fabs(x) > 1 ? std::fabs(x) : 1;
    return bestDist <= 1e-5 * scale ? best : -1;
}

}  // namespace

void Case39ToFindings(const BndList_bn& nodes, bool skipConstants, bool* anyFinding, bool* anyChanged) {
    if (anyFinding) *anyFinding = false;
    if (anyChanged) *anyChanged = false;
    if (nodes.num() == 0) return;
    Bnet_bn* net = FirstNetOf(nodes);
    if (!net) return;
    net->invalidateJuncTablesInit();
    net->hasFindings = -1;
    for (Bnode_bn* nd : nodes) {
        if (!nd || (skipConstants && nd->kind == CONSTANT_NODE)) continue;
        const int n = nd->getNumStates();
        int st = nd->state39 >= 0 && nd->state39 < (n > 0 ? n : 1) ? nd->state39 : UNDEF_STATE;
        double x = nd->value39;
        if (std::isnan(x)) x = UndefDbl_hv;
        const bool realKnown = x != UndefDbl_hv;
        if (st < 0 && realKnown && nd->var.levels && n > 0) {
            st = StateOfLevel(nd->var, x);
            if (st < 0) st = UNDEF_STATE;
        }
        else if (st >= 0 && !realKnown && nd->var.isDiscrete() && nd->var.levels) x = nd->var.levels[st];
        if (st >= 0 || realKnown) {
            if (anyFinding) *anyFinding = true;
        }
        Valu2_bn& f = nd->finding;
        const bool changed = f.hasLikeli() || f.isValuU() || f.state != st ||
                             (f.real == UndefDbl_hv) != (x == UndefDbl_hv) || (x != UndefDbl_hv && f.real != x);
        if (changed && anyChanged) *anyChanged = true;
        f.deleteLikeli_();
        f.state = st;
        f.real = x;
        if (n > 0) {
            if (!nd->beliefs) {
                nd->beliefs = new float[(size_t)n];
                for (int s = 0; s < n; ++s) nd->beliefs[s] = 1.0f / (float)n;
            }
            if (st >= 0)
                for (int s = 0; s < n; ++s) nd->beliefs[s] = s == st ? 1.0f : 0.0f;
        }
        if (changed && nd->kind == CONSTANT_NODE) NotifyConstNodeChanged_bn(*nd);
    }
    AfterFindingsSwapped(net, nodes);
}

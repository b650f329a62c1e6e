// Scene helpers: odometer walks over state arrays, mixed-radix indexes, and
// assignments read from findings, calculated values and beliefs.
#include "inference/scene.h"

#include "core/errors.h"

#include "model/bnode.h"
#include "tables/variable.h"

namespace {

// A null entry counts as having no states, so the walks below step over it, while the index and
// product functions give -1 and 0 for it.
int NumStatesOf(const Bnode_bn* node) { return node ? node->var.numstates : 0; }
int NumStatesOf(const Varbl_bn* var) { return var ? var->numstates : 0; }

// Adds one to the last entry and carries leftwards, resetting each entry that runs over. With
// counts 2 and 3, {0,2} becomes {1,0} and gives false; {1,2} becomes {0,0} and gives true. A loop
// that starts from zeros and tests after its body therefore visits each assignment once, and runs
// once for an empty list.
template <class List>
bool NextSceneOver(int* states, const List& list) {
    for (int i = list.num() - 1; i >= 0; --i) {
        if (++states[i] < NumStatesOf(list[i])) return false;
        states[i] = 0;
    }
    return true;
}

// The mixed-radix index of `count` states over variables given by `varAt`;
// -1 when a state is negative or out of its variable's range, or the index
// leaves the int range.
template <class VarAt, class StateAt>
int MixedRadix(int count, VarAt varAt, StateAt stateAt) {
    // Multiply by the count, add the state: counts 2, 3, 4 with states 1, 2, 3 give 1, then 1*3+2
    // = 5, then 5*4+3 = 23.
    long long index = 0;
    for (int i = 0; i < count; ++i) {
        const int n = NumStatesOf(varAt(i));
        const int s = stateAt(i);
        if (s < 0 || s >= n) return -1;
        index = index * n + s;
        // Tested in every round, not once at the end: while the index fits an int, the next
        // product of two ints fits in 64 bits.
        if (index > 0x7fffffff) return -1;
    }
    return (int)index;
}

}  // namespace

Scene_bn::Scene_bn(const Varbls& v) : vars() {
    vars.add(v.arr, v.num() > 0 ? v.num() : 0);
    // At least one element is allocated, so `states` is not null even for an empty scene; the `()`
    // zeroes the array.
    states = new int[vars.num() > 0 ? vars.num() : 1]();
}

int Scene_bn::getMultiDimnIndex() const {
    return MixedRadix(vars.num(), [&](int i) { return vars[i]; }, [&](int i) { return states[i]; });
}

// The order of `over` sets the digits, not the scene's order. For variables of 2 and 3 states
// holding 1 and 0, the scene's own index is 1*3+0 = 3; with the two swapped in `over` it is 0*2+1
// = 1. Variables are matched by pointer.
int Scene_bn::getMultiDimnIndex(const Varbls& over) const {
    return MixedRadix(
        over.num(), [&](int i) { return over[i]; },
        [&](int i) {
            for (int k = 0; k < vars.num(); ++k)
                if (vars[k] == over[i]) return states[k];
            // A missing variable yields a negative state, which MixedRadix turns into a result of
            // -1.
            return -1;
        });
}

bool Scene_bn::setFromMultiIndex(int index) {
    if (index < 0) return false;
    // The last variable is the lowest digit, so digits are split off from the end: for counts 2,
    // 3, 4 the index 23 gives 3, then 2, then 1, leaving 0.
    for (int i = vars.num() - 1; i >= 0; --i) {
        const int n = NumStatesOf(vars[i]);
        // Avoids a division by zero. Such a scene can be filled from an index, but
        // getMultiDimnIndex answers -1 for it.
        if (n <= 0) {
            states[i] = 0;
            continue;
        }
        states[i] = index % n;
        index /= n;
    }
    // A remainder means the index was past the space: 24 over counts 2, 3, 4 leaves 1, with all
    // states 0.
    return index == 0;
}

Scene2_bn::Scene2_bn(const BndList_bn& list) {
    nodes.add(list.arr, list.num() > 0 ? list.num() : 0);
    const int n = nodes.num() > 0 ? nodes.num() : 1;
    states = new int[n]();
    reals = new double[n]();
}

int* NewSceneStates(const BndList_bn& nodes) { return new int[nodes.num() > 0 ? nodes.num() : 1](); }
int* NewSceneStates(const Varbls& vars) { return new int[vars.num() > 0 ? vars.num() : 1](); }

void ZeroScene(int* states, const Varbls& vars) {
    for (int i = 0; i < vars.num(); ++i) states[i] = 0;
}

bool NextScene(int* states, const BndList_bn& nodes) { return NextSceneOver(states, nodes); }
bool NextScene(int* states, const Varbls& vars) { return NextSceneOver(states, vars); }

// Must use the same limit test as NextSceneOver to predict it. With counts 2 and 3, {0,1} gives 1,
// {0,2} gives 2 and {1,2} gives 3.
int NextSceneNumWouldChange(const int* states, const BndList_bn& nodes) {
    int changed = 1;
    for (int i = nodes.num() - 1; i >= 0; --i, ++changed)
        if (states[i] + 1 < NumStatesOf(nodes[i])) return changed;
    return changed;
}

template <bool calcVal>
double NumProductDyn(const BndList_bn& nodes) {
    double product = 1;
    for (const Bnode_bn* node : nodes) {
        const int n = NumStatesOf(node);
        // Tested before the known state, so a node without states gives 0 even if it has a
        // finding.
        if (n <= 0) return 0;
        const int known = calcVal ? node->calcval.state : node->finding.state;
        if (known >= 0) continue;
        product *= n;
        // Also catches a product that has become infinite, so the result stays finite. Nodes after
        // this point are not looked at, even ones without states.
        if (product >= MaxSceneProduct_bn) return MaxSceneProduct_bn;
    }
    return product;
}
// The template's body is only in this file, so both versions the header offers are instantiated
// here.
template double NumProductDyn<false>(const BndList_bn&);
template double NumProductDyn<true>(const BndList_bn&);

bool GetEvidObsv(int* states, const BndList_bn& nodes) {
    bool all = true;
    for (int i = 0; i < nodes.num(); ++i) {
        const int st = nodes[i] ? nodes[i]->finding.state : UNDEF_STATE;
        if (st >= 0)
            states[i] = st;
        else
            all = false;
    }
    // The loop does not stop at a gap, so on false every known state has still been written.
    return all;
}

bool GetCalcValStates(int* states, const BndList_bn& nodes) {
    for (int i = 0; i < nodes.num(); ++i) {
        const int st = nodes[i] ? nodes[i]->calcval.state : UNDEF_STATE;
        // Entries before this node have already been overwritten, and later ones are untouched.
        if (st < 0) return false;
        states[i] = st;
    }
    return true;
}

namespace {
// The state that holds all of the node's belief (every other state exactly
// 0), or -1.
int CertainBeliefState(const Bnode_bn& node) {
    const float* b = node.beliefs;
    const int n = node.var.numstates;
    if (!b || n <= 0) return -1;
    int found = -1;
    for (int s = 0; s < n; ++s) {
        // Exact comparison: {0, 0.5, 0} gives state 1, but a tiny positive value in a second state
        // means no certain state.
        if (b[s] == 0) continue;
        // The negated test also turns away negative values and NaN.
        if (found >= 0 || !(b[s] > 0)) return -1;
        found = s;
    }
    return found;
}
}  // namespace

bool GetBeliefCase(int* states, const BndList_bn& nodes) {
    bool all = true;
    for (int i = 0; i < nodes.num(); ++i) {
        const Bnode_bn* node = nodes[i];
        if (!node) {
            all = false;
            continue;
        }
        int st = node->finding.state;
        // Beliefs are consulted only without a finding, and are read as stored: nothing here
        // updates them or looks at their validity.
        if (st < 0) st = CertainBeliefState(*node);
        if (st >= 0)
            states[i] = st;
        else
            all = false;
    }
    return all;
}

// ---- Scenes as findings ----------------------------------------------------------------------

rept_hv* Scene_bn::applyToFindings() const {
    // What an empty scene returns.
    rept_hv* last = Okay_rept_hv;
    for (int i = 0; i < vars.num(); ++i) {
        Bnode_bn* nd = vars[i] ? vars[i]->bnode : nullptr;
        ASSERT_hv(nd);
        last = nd->enterFinding(states[i], false, 3);
    }
    return last;
}

rept_hv* ApplyToFindings(const Scene2_bn& scene, bool add) {
    rept_hv* last = Okay_rept_hv;
    for (int i = 0; i < scene.nodes.num(); ++i) {
        Bnode_bn* nd = scene.nodes[i];
        ASSERT_hv(nd);
        last = nd->enterFinding(scene.states[i], add, 0);
    }
    return last;
}

// Operations on two or three tables: products and quotients, sums and
// differences, marginalising and maximising onto fewer nodes, copying data
// between layouts and slices, and removing the nodes a table doesn't depend
// on.  Each settles the result's scale factor.
//
// Equal node lists take flat loops; a table without nodes is a scalar; every
// other combination is one pass of an iterator kernel.  Nodes of an operand
// that the result lacks are read at their scratch state `state39`.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "tables/bnmultiarray.h"
#include "tables/multiarray.h"
#include "tables/pottable.h"

// An internal check whose report names the condition by `text`.
#define CHECK_TEXT(cond, text) \
    do { if (!(cond)) FailAssert_hv(text, __FILE__, __LINE__); } while (0)

namespace {

bool SameLists(const BndList_bn& a, const BndList_bn& b) {
    if (a.num() != b.num()) return false;
    if (a.arr == b.arr) return true;
    for (int i = 0; i < a.num(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The cell that the scratch states of the table's nodes pick.
float ScratchCell(const PotTable0_bn& t) {
    int index = MultiArrState39ToIndex(t.nodes);
    ASSERT_hv(0 <= index && index < t.numEntries);
    return t.data[index];
}

// The true value of an entry: markers pass unscaled.
double TrueValue(float e, double factor) { return IsTableMarker_bn(e) ? (double)e : e * factor; }

// An ordinary value stored as float, saturating rather than becoming an
// infinity or falling among the negative markers.
float StoreScaled(double v) {
    if (v > FLT_MAX) return FLT_MAX;
    if (v < (double)MinRealFloat_hv) return MinRealFloat_hv;
    return (float)v;
}

// Multiplies the factor by num / den, moving into the entries what the
// double can't carry.
void ScaleFactor(PotTable0_bn& t, double num, double den) {
    double r = num / den;
    if (r > 0 && std::isfinite(r)) {
        t.multBy(r);
    } else {
        t.multBy(num);
        t.multBy(1 / den);
    }
}

// Whether some node of `t` is missing from `from` (it is then held).
bool HasNodeOutside(const BndList_bn& t, const BndList_bn& from) {
    for (int i = 0; i < t.num(); ++i)
        if (from.indexOf(t[i]) < 0) return true;
    return false;
}

// Zeroes every entry whose true value is below the tolerance in magnitude.
void ZeroBelow(PotTable0_bn& t, double tolerance) {
    if (tolerance == 0) return;
    double lim = tolerance / t.factor;
    for (int i = 0; i < t.numEntries; ++i) {
        float e = t.data[i];
        if (std::fabs((double)e) < lim && !IsTableMarker_bn(e)) t.data[i] = 0;
    }
}

// The -2240 report of a non-zero entry over a zero divisor, made by the
// checked division, which finds the same entry and divides nothing.
rept_hv* DivisionFault(PotTable0_bn& t, const PotTable0_bn& other) {
    rept_hv* r = DivideProbsArrays(t.data, t.nodes, other.data, other.nodes);
    ASSERT_hv(r != Okay_rept_hv);
    return r;
}

}  // namespace

// ---- Products and quotients ---------------------------------------------------------

double PotTable0_bn::multBy39(const PotTable0_bn& other) {
    ASSERT_hv(isAllocated());
    ASSERT_hv(other.isAllocated());
    if (nodes.num() == 0) {
        data[0] = (float)((double)data[0] * ScratchCell(other));
    } else if (other.nodes.num() == 0) {
        multBy(other.data[0]);
    } else if (SameLists(nodes, other.nodes)) {
        MultiplyArrFloats_hv(data, data, other.data, numEntries);
    } else {
        MultProbsArrays(data, nodes, other.data, other.nodes);
    }
    ScaleFactor(*this, other.factor, 1);
    factor_fixes_underflow_();
    return factor;
}

double PotTable0_bn::divideBy39(const PotTable0_bn& other, rept_hv** err) {
    ASSERT_hv(isAllocated());
    ASSERT_hv(other.isAllocated());
    if (err) *err = Okay_rept_hv;
    rept_hv* fault = Okay_rept_hv;
    if (nodes.num() == 0) {
        float c = ScratchCell(other);
        if (c != 0) data[0] = (float)((double)data[0] / c);
        else if (data[0] != 0) fault = DivisionFault(*this, other);
    } else if (other.nodes.num() == 0) {
        float d = other.data[0];
        if (d != 0) multBy(1.0 / d);
        else if (!isAllZeros()) fault = DivisionFault(*this, other);
    } else if (SameLists(nodes, other.nodes)) {
        bool bad = false;
        for (int i = 0; i < numEntries && !bad; ++i) bad = other.data[i] == 0 && data[i] != 0;
        if (bad) fault = DivisionFault(*this, other);
        else DivideByArrFloats(data, other.data, numEntries);
    } else {
        fault = DivideProbsArrays(data, nodes, other.data, other.nodes);
    }
    if (fault != Okay_rept_hv) {
        if (err) *err = fault;
        return factor;   // nothing was divided
    }
    ScaleFactor(*this, 1, other.factor);
    if (factor < 1) checkOverflow();
    factor_fixes_underflow_();
    return factor;
}

double PotTable0_bn::makeProductOf(const PotTable0_bn& t1, const PotTable0_bn& t2) {
    CHECK_TEXT(t1.isAllocated(), "pot1.isAllocated()");
    CHECK_TEXT(t2.isAllocated(), "pot2.isAllocated()");
    allocateOrThrow();
    bool same1 = SameLists(nodes, t1.nodes), same2 = SameLists(nodes, t2.nodes);
    if (same1 && same2) {
        MultiplyArrFloats_hv(data, t1.data, t2.data, numEntries);
        factor = t1.factor;
        ScaleFactor(*this, t2.factor, 1);
        factor_fixes_underflow_();
        return factor;
    }
    if (same1 || same2) {
        const PotTable0_bn& whole = same1 ? t1 : t2;
        const PotTable0_bn& part = same1 ? t2 : t1;
        if (data != whole.data) std::memcpy(data, whole.data, 4 * (size_t)numEntries);
        factor = whole.factor;
        return multBy39(part);
    }
    // t2 may be this table: it is then over this table's list (handled
    // above), so the move below never overwrites an operand still needed.
    MoveMultiDimn(data, nodes, t1.data, t1.nodes, nullptr, 4);
    factor = t1.factor;
    return multBy39(t2);
}

double PotTable0_bn::quotientOf(const PotTable0_bn& t1, const PotTable0_bn& t2, rept_hv** err) {
    CHECK_TEXT(isAllocated(), "isAllocated()");
    CHECK_TEXT(t1.isAllocated(), "pot1.isAllocated()");
    CHECK_TEXT(t2.isAllocated(), "pot2.isAllocated()");
    if (err) *err = Okay_rept_hv;
    bool same1 = SameLists(nodes, t1.nodes);
    if (same1 && SameLists(nodes, t2.nodes)) {
        DivideArrFloats_hv(data, t1.data, t2.data, numEntries);
        factor = t1.factor;
        ScaleFactor(*this, 1, t2.factor);
        if (factor < 1) checkOverflow();
        factor_fixes_underflow_();
        return factor;
    }
    ASSERT_hv(&t2 != this);   // t2 over another list than this table's
    if (same1) {
        if (data != t1.data) std::memcpy(data, t1.data, 4 * (size_t)numEntries);
    } else {
        MoveMultiDimn(data, nodes, t1.data, t1.nodes, nullptr, 4);
    }
    factor = t1.factor;
    return divideBy39(t2, err);
}

// ---- Sums and differences ------------------------------------------------------------

void PotTable0_bn::addOn39(const PotTable0_bn& other, bool lastMatches) {
    ASSERT_hv(isAllocated());
    ASSERT_hv(other.isAllocated());
    if (nodes.num() == 0) {
        data[0] = StoreScaled(data[0] + TrueValue(ScratchCell(other), other.factor) / factor);
        return;
    }
    if (other.nodes.num() == 0) {
        addNum(TrueValue(other.data[0], other.factor));
        return;
    }
    if (SameLists(nodes, other.nodes)) {
        if (factor < other.factor) {
            make_factor_do_(other.factor);
            AddArr(data, data, other.data, numEntries);
        } else {
            AddArrWeighted(data, data, other.data, numEntries, other.factor / factor);
        }
        return;
    }
    if (factor != other.factor) make_factor_do_(other.factor);
    if (lastMatches) {
        // Walk with other's last node in place of this table's, so that the
        // two last dimensions are aligned; this table's list is not touched.
        ASSERT_hv(other.nodes.num() >= 1);
        Bnode_bn* mine = nodes[nodes.num() - 1];
        Bnode_bn* theirs = other.nodes[other.nodes.num() - 1];
        ASSERT_hv(mine->getNumStates() == theirs->getNumStates());
        BndList_bn aligned(nodes);
        aligned[aligned.num() - 1] = theirs;
        AddProbsArrays(data, aligned, other.data, other.nodes);
        return;
    }
    AddProbsArrays(data, nodes, other.data, other.nodes);
}

void PotTable0_bn::subtractOff39(const PotTable0_bn& other, double tolerance) {
    ASSERT_hv(isAllocated());
    ASSERT_hv(other.isAllocated());
    if (nodes.num() == 0) {
        float g = data[0];
        float h = (float)(TrueValue(ScratchCell(other), other.factor) / factor);
        float d = g - h;
        if (std::fabs(d) < tolerance * std::fmin(std::fabs(g), std::fabs(h))) d = 0;
        data[0] = d;
        return;
    }
    if (SameLists(nodes, other.nodes)) {
        if (factor != other.factor) make_factor_do_(other.factor);
        SubtractArrFloats1_hv(data, data, other.data, numEntries, (float)tolerance);
        return;
    }
    if (other.nodes.num() == 0) {
        addNum(-TrueValue(other.data[0], other.factor));
    } else {
        // this − other = −((−this) + other); multBy(-1) negates the entries
        // and keeps the factor positive, so the zeroing below applies.
        multBy(-1);
        addOn39(other, false);
        multBy(-1);
    }
    ZeroBelow(*this, tolerance);
}

void PotTable0_bn::calcSubtraction(PotTable0_bn& t1, PotTable0_bn& t2, double tolerance) {
    CHECK_TEXT(t1.isAllocated(), "pot1.isAllocated()");
    CHECK_TEXT(t2.isAllocated(), "pot2.isAllocated()");
    t1.make_factors_same_(t2);
    if (&t2 == this && !SameLists(nodes, t1.nodes)) {
        // The layout move below would overwrite t2 before it is read.
        PotTable_bn keep;
        if (keep.copy(t2)) ThrowRept(newerr_mem_hv(-2717, t2.getRequiredBytes(), "to make full %d dimensional table",
                                                   t2.nodes.num()));
        calcSubtraction(t1, keep, tolerance);
        return;
    }
    allocateOrThrow();
    bool same1 = SameLists(nodes, t1.nodes);
    if (same1 && SameLists(nodes, t2.nodes)) {
        SubtractArrFloats1_hv(data, t1.data, t2.data, numEntries, (float)tolerance);
        factor = t1.factor;
        return;
    }
    if (same1) {
        if (data != t1.data) std::memcpy(data, t1.data, 4 * (size_t)numEntries);
    } else {
        MoveMultiDimn(data, nodes, t1.data, t1.nodes, nullptr, 4);
    }
    factor = t1.factor;
    subtractOff39(t2, tolerance);
}

// ---- Marginalisation and maximisation --------------------------------------------------

void PotTable0_bn::marginalizeFrom(const PotTable0_bn& source, const int* reorder) {
    CHECK_TEXT(source.isAllocated(), "pot.isAllocated()");
    bool fresh = !data;
    allocateOrThrow();
    if (nodes.num() == 0) {
        data[0] = (float)SumOf_hv(source.data, source.numEntries);
        factor = source.factor;
    } else if (source.nodes.num() == 0) {
        int index = MultiArrState39ToIndex(nodes);
        ASSERT_hv(0 <= index && index < numEntries);
        data[index] = StoreScaled(TrueValue(source.data[0], source.factor) / factor);
    } else if (!reorder && SameLists(nodes, source.nodes)) {
        if (data != source.data) std::memcpy(data, source.data, 4 * (size_t)numEntries);
        factor = source.factor;
    } else {
        MakeMaiter it(source.nodes);
        constexpr int STACK_NODES = 20;
        int stack[STACK_NODES];
        vec_hv<int> heap;
        int* ro = nullptr;
        if (reorder) {   // the setup rewrites it
            ro = stack;
            if (source.nodes.num() > STACK_NODES) {
                heap.realloc_(source.nodes.num());
                ro = heap.arr;
            }
            std::memcpy(ro, reorder, sizeof(int) * (size_t)source.nodes.num());
        }
        int numinner = 0;
        int off = it->setupInner(source.nodes, nodes, ro, 4, &numinner, false);
        bool held = false;
        for (int j = 0; j < nodes.num() && !held; ++j) held = it->dimof2[j] < 0;
        // Only the held slice is written: the other cells keep their true
        // values when the table takes the source's factor by rescaling.
        if (held && !fresh) make_factor_do_(source.factor);
        else factor = source.factor;
        SumFloatMulti_hv(*it, source.data, data + off / 4, numinner);
    }
    if (!ownsData) make_factor_do_(1);
}

void PotTable0_bn::maxOf(const PotTable0_bn& source, int* argmax) {
    if (!data && !argmax) return;
    CHECK_TEXT(source.isAllocated(), "pot.isAllocated()");
    if (nodes.num() == 0) {
        int i = MaxArrIndex_hv(source.data, source.numEntries);
        if (data) {
            data[0] = source.data[i];
            factor = source.factor;
        }
        // The states of the source's nodes at its largest entry (for one
        // node, its index).
        if (argmax) MultiArrSceneBN_bn(argmax, source.nodes, i);
        return;
    }
    if (source.nodes.num() == 0) {
        if (data) {
            int index = MultiArrState39ToIndex(nodes);
            ASSERT_hv(0 <= index && index < numEntries);
            data[index] = StoreScaled(TrueValue(source.data[0], source.factor) / factor);
        }
        return;   // no node is maximised out: the arg-max holds nothing
    }
    if (SameLists(nodes, source.nodes)) {
        if (data) {
            if (data != source.data) std::memcpy(data, source.data, 4 * (size_t)numEntries);
            factor = source.factor;
        }
        return;
    }
    if (data) {
        if (HasNodeOutside(nodes, source.nodes)) make_factor_do_(source.factor);
        else factor = source.factor;
    }
    MaxProbsArray(data, nodes, source.data, source.nodes, argmax);
}

// ---- Copying data between layouts -------------------------------------------------------

void PotTable0_bn::copyDataFrom(const PotTable0_bn& source, const int* reorder) {
    CHECK_TEXT(source.isAllocated(), "pot.isAllocated()");
    CHECK_TEXT(&source != this || !reorder, "&pot != this || !reorder");
    allocateOrThrow();
    if (nodes.num() == 0) {
        data[0] = ScratchCell(source);
    } else if (source.nodes.num() == 0) {
        float v = source.data[0];
        for (int i = 0; i < numEntries; ++i) data[i] = v;
    } else if (!reorder && SameLists(nodes, source.nodes)) {
        if (data != source.data) std::memcpy(data, source.data, 4 * (size_t)numEntries);
    } else {
        MoveMultiDimn(data, nodes, source.data, source.nodes, reorder, 4);
    }
    factor = source.factor;
}

void PotTable0_bn::copyMultDataFrom39(const PotTable0_bn& source, const BndList_bn& fixed) {
    ASSERT_hv(isAllocated());
    CHECK_TEXT(source.isAllocated(), "pot.isAllocated()");
    if (factor != source.factor) make_factor_do_(source.factor);
    MoveMultiDimn3(data, nodes, source.data, source.nodes, fixed, 4);
}

void PotTable0_bn::copyMultDataFrom39(const BndList_bn& layout, const float* block, int n,
                                      const BndList_bn& slice) {
    ASSERT_hv(isAllocated());
    ASSERT_hv(n >= 1 && (long long)NumProductBig(layout) * n == numEntries);
    make_factor_do_(1);
    StoreMultiDimn(data, layout, slice, block, 4 * n);
}

namespace {
// The state at which the scene holds the node, or -1 when it doesn't hold
// it or holds it at a state the node lacks (an unknown state leaves the
// node free rather than sending the kernels outside the table).
int SceneStateOf(const SceneH& scene, const Bnode_bn* node) {
    if (!node) return -1;
    const int slot = scene.retrieveIndex(&node->var);
    if (slot < 0) return -1;
    const int st = scene.getValue(slot);
    return st >= 0 && st < node->var.numstates ? st : -1;
}

// Puts the scene's state of each listed node's variable into its state39;
// nodes the scene doesn't hold keep theirs.
void Set39FromSceneNodes(const SceneH& scene, const BndList_bn& nodes) {
    if (scene.getNum() == 0) return;
    for (Bnode_bn* node : nodes) {
        const int st = SceneStateOf(scene, node);
        if (st >= 0) node->state39 = st;
    }
}
}  // namespace

double PotTable0_bn::multBy(const PotTable0_bn& other, const SceneH& scene) {
    Set39FromSceneNodes(scene, nodes);
    Set39FromSceneNodes(scene, other.nodes);
    return multBy39(other);
}

double PotTable0_bn::divideBy(const PotTable0_bn& other, const SceneH& scene, rept_hv** err) {
    Set39FromSceneNodes(scene, nodes);
    Set39FromSceneNodes(scene, other.nodes);
    return divideBy39(other, err);
}

void PotTable0_bn::addOn(const PotTable0_bn& other, const SceneH& scene, bool lastMatches) {
    Set39FromSceneNodes(scene, nodes);
    Set39FromSceneNodes(scene, other.nodes);
    addOn39(other, lastMatches);
}

void PotTable0_bn::subtractOff(const PotTable0_bn& other, const SceneH& scene, double tolerance) {
    Set39FromSceneNodes(scene, nodes);
    Set39FromSceneNodes(scene, other.nodes);
    subtractOff39(other, tolerance);
}

void PotTable0_bn::copyMultDataFrom(const PotTable0_bn& source, const SceneH& scene) {
    ASSERT_hv(isAllocated());
    CHECK_TEXT(source.isAllocated(), "pot.isAllocated()");
    BndList_bn fixed;
    if (scene.getNum() > 0) {
        for (Bnode_bn* node : nodes) {
            const int st = SceneStateOf(scene, node);
            if (st < 0) continue;
            node->state39 = st;
            fixed.add(node);
        }
        Set39FromSceneNodes(scene, source.nodes);
    }
    copyMultDataFrom39(source, fixed);
}

void PotTable0_bn::putDataFrom(const PotTable0_bn& source, const int* states) {
    CHECK_TEXT(source.isAllocated(), "pot.isAllocated()");
    CHECK_TEXT(source.nodes.num() == nodes.num() - 1, "pot.getNodes().num() == getNodes().num() - 1");
    if (!data) {
        allocateOrThrow();
        factor = source.factor;
    } else {
        make_factor_do_(source.factor);
    }
    PutMultiDimn(data, nodes, source.data, source.nodes, states, 4);
}

void PotTable0_bn::pickDataFrom(const PotTable0_bn& source, const int* states) {
    CHECK_TEXT(source.isAllocated(), "pot.isAllocated()");
    CHECK_TEXT(source.nodes.num() == nodes.num() + 1, "pot.getNodes().num() == getNodes().num() + 1");
    allocateOrThrow();
    PickMultiDimn(data, nodes, source.data, source.nodes, states, 4);
    factor = source.factor;
}

rept_hv* PotTable_bn::changeInputs(const BndList_bn& list, const int* reorder, bool dropData,
                                   const PotTable0_bn& old) {
    if (&old == this) {
        // Keep the old entries aside while the table is rebuilt.
        PotTable_bn keep;
        keep.moveInit_(*this);
        ownsData = false;
        return changeInputs(list, reorder, dropData, keep);
    }
    reset(list);
    if (dropData || !old.isAllocated()) return Okay_rept_hv;
    if (rept_hv* r = allocate()) return r;
    copyDataFrom(old, reorder);
    return Okay_rept_hv;
}

// ---- Vacuous nodes -----------------------------------------------------------------------

bool IsVacuousLinkOf(const BndList_bn& nodes, int position, const float* entries, bool cross) {
    ASSERT_hv(0 <= position && position < nodes.num());
    int before = 0, block = 0, own = 0, after = 0;
    GetSizesForStateDecomp(nodes, position, nullptr, &before, &block, &own, &after);
    const double bound = 1.00002;
    for (int b = 0; b < before; ++b) {
        const float* base = entries + (long long)b * block;
        for (int a = 0; a < after; ++a) {
            double lo = base[a], hi = lo;
            for (int s = 1; s < own; ++s) {
                double e = base[(long long)s * after + a];
                if (e < lo) lo = e;
                if (e > hi) hi = e;
            }
            double f = cross ? crossratio_hv(lo, hi) : absratio_hv(lo, hi);
            if (!(f >= 0 && f <= bound)) return false;
        }
    }
    return true;
}

int PotTable0_bn::removeVacuousLinks(BndList_bn* remaining, bool keepLast, bool cross) {
    if (!data) return 0;
    if (cross && factor != 1) make_factor_do_(1);   // odds ratios read probabilities
    int removed = 0;
    int i = 0;
    while (i < nodes.num() - (keepLast ? 1 : 0)) {
        if (!IsVacuousLinkOf(nodes, i, data, cross)) {
            ++i;
            continue;
        }
        BndList_bn rest;
        for (int j = 0; j < nodes.num(); ++j)
            if (j != i) rest.add(nodes[j]);
        PotTable_bn smaller(rest);
        if (smaller.allocate()) {   // the report -2183 is made
            if (remaining) *remaining = nodes;
            return removed;
        }
        nodes[i]->state39 = 0;   // the slice at state 0 (any state would do)
        smaller.copyDataFrom(*this);
        swap(smaller, false);
        ++removed;   // node i is examined again: it is now the next node
    }
    if (removed > 0 && remaining) *remaining = nodes;
    return removed;
}

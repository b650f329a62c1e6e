// Flat indexes over node lists and the node-list front ends of the kernels.
#include "tables/bnmultiarray.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "model/bnet.h"
#include "model/graphwalk.h"
#include "tables/multiarray.h"

// An internal check whose report names the condition by `text`.
#define CHECK_TEXT(cond, text) \
    do { if (!(cond)) FailAssert_hv(text, __FILE__, __LINE__); } while (0)

// ---- Flat indexes and sizes ------------------------------------------------------

int MultiArrIndexBN_bn(const int* states, const BndList_bn& nodes) {
    // Unsigned, so that wild states wrap instead of overflowing.
    unsigned index = 0;
    // Horner's scheme, with the last node fastest: state counts 2, 3, 4 and states 1, 2, 3 take
    // the index through 1, 5 and 23.
    for (int i = 0; i < nodes.num(); ++i)
        index = index * (unsigned)nodes[i]->getNumStates() + (unsigned)states[i];
    return (int)index;
}

// Inverse of MultiArrIndexBN_bn: it peels the states off the flat index from the last node to the
// first.
bool MultiArrSceneBN_bn(int* states, const BndList_bn& nodes, int index) {
    if (index < 0) return false;
    // This pass runs before the split, so a node without states leaves the output untouched and
    // the modulo below never divides by zero.
    for (int i = 0; i < nodes.num(); ++i)
        if (nodes[i]->getNumStates() <= 0) return false;   // no cell at all
    // With counts 2, 3, 4, index 23 gives 23 % 4 = 3 and leaves 5, then 5 % 3 = 2 and leaves 1,
    // then 1 % 2 = 1 and leaves 0.
    for (int i = nodes.num() - 1; i >= 0; --i) {
        int n = nodes[i]->getNumStates();
        states[i] = index % n;
        index /= n;
    }
    // A quotient left over means the index lies past the last cell: for counts 2, 3, 4, index 24
    // ends with 1. The states have been written by then, as the index modulo the number of cells.
    // For an empty list only index 0 passes.
    return index == 0;
}

// Same split as MultiArrSceneBN_bn, but the result lands in the nodes themselves. It therefore
// also changes where the front ends below hold these nodes when they lie outside a walk.
bool MultiArrIndexToState39(int index, const BndList_bn& nodes) {
    if (index < 0) return false;
    for (int i = 0; i < nodes.num(); ++i)
        if (nodes[i]->getNumStates() <= 0) return false;
    for (int i = nodes.num() - 1; i >= 0; --i) {
        int n = nodes[i]->getNumStates();
        nodes[i]->state39 = index % n;
        index /= n;
    }
    return index == 0;
}

int MultiArrState39ToIndex(const BndList_bn& nodes) {
    long long index = 0;
    for (int i = 0; i < nodes.num(); ++i) {
        const Bnode_bn* nd = nodes[i];
        // Tested before the range check, so a node with no state chosen is an ordinary -1 result
        // and not a failed assertion.
        if (nd->state39 < 0) return -1;
        ASSERT_hv(0 <= nd->state39 && nd->state39 < nd->getNumStates());
        index = index * nd->getNumStates() + nd->state39;
        // Checking after each step also protects the 64-bit arithmetic: an index within int range
        // times an int state count plus a state cannot overflow a long long.
        ASSERT_hv(index <= INT_MAX);
    }
    return (int)index;
}

int MultiArrCalcValToIndex(const BndList_bn& nodes) {
    long long index = 0;
    for (int i = 0; i < nodes.num(); ++i) {
        const Bnode_bn* nd = nodes[i];
        // A null entry in the list counts as an unknown state, unlike in MultiArrState39ToIndex,
        // which dereferences each node it reaches.
        if (!nd) return -1;
        const int s = nd->calcval.state;
        if (s < 0) return -1;
        CHECK_TEXT(s < nd->getNumStates(), "0 <= nd->calcval.getState() && nd->calcval.getState() < nd->getNumStates()");
        index = index * nd->getNumStates() + s;
        ASSERT_hv(index <= INT_MAX);
    }
    return (int)index;
}

int NumProduct(const BndList_bn& nodes) {
    int num = 1;
    for (int i = 0; i < nodes.num(); ++i) {
        int m = nodes[i]->getNumStates();
        if (m <= 0) return 0;
        // Dividing first keeps the test itself from overflowing, and m is positive here because of
        // the line above. The comparison is strict, so a product very close to INT_MAX is refused
        // even where it would just fit: 1073741823 times 2 does not pass.
        CHECK_TEXT(num < INT_MAX / m, "num < INT_MAX / nd->var.getNumStates()");
        num *= m;
    }
    return num;
}

int NumProductChecked(const BndList_bn& nodes) {
    int num = 1;
    for (int i = 0; i < nodes.num(); ++i) {
        int m = nodes[i]->getNumStates();
        if (m <= 0) return 0;
        // Same boundary as in NumProduct, but a product that is too large becomes a return value
        // here, so a caller can ask about a huge space without tripping a check.
        if (INT_MAX / m <= num) return INT_MAX;
        num *= m;
    }
    return num;
}

double NumProductBig(const BndList_bn& nodes) {
    const double limit = 1.7976931348623156e305;
    double num = 1;
    for (int i = 0; i < nodes.num(); ++i) {
        int m = nodes[i]->getNumStates();
        if (m <= 0) return 0;
        // Comparing with limit / m avoids forming a product that could exceed the range of a
        // double.
        if (num >= limit / m) return limit;
        num *= m;
    }
    return num;
}

int SizeSubSpace(const int* states, const BndList_bn& nodes) {
    double num = 1;
    for (int i = 0; i < nodes.num(); ++i) {
        // Only entries of -5 multiply the count; a fixed state contributes a factor of one. States
        // -5, 1, -5 over counts 2, 3, 4 stand for 2 * 4 = 8 configurations, and an array without
        // -5 stands for one.
        if (states[i] != -5) continue;
        const Bnode_bn* nd = nodes[i];
        if (nd->getNumStates() <= 0) return 0;   // "every state" of none
        ASSERT_hv(num < INT_MAX / nd->getNumStates());
        num *= nd->getNumStates();
    }
    return (int)num;
}

int SpacingMultiArr(int of_ndn, const BndList_bn& nds) {
    ASSERT_hv(0 <= of_ndn && of_ndn < nds.num());
    int num = 1;
    // For counts 2, 3, 4 the strides are 12, 4 and 1: the node's own count plays no part, and the
    // last node has stride 1 because the loop does not run.
    for (int i = of_ndn + 1; i < nds.num(); ++i) {
        int m = nds[i]->getNumStates();
        if (m <= 0) return 0;
        CHECK_TEXT(num < INT_MAX / m, "num < INT_MAX / nd->var.getNumStates()");
        num *= m;
    }
    return num;
}

void GetSizesForStateDecomp(const BndList_bn& nodes, int ip, int* total, int* before, int* block,
                            int* own, int* after) {
    ASSERT_hv(0 <= ip && ip < nodes.num());
    long long a = 1, b = 1;
    for (int i = ip + 1; i < nodes.num(); ++i) a *= nodes[i]->getNumStates();
    for (int i = 0; i < ip; ++i) b *= nodes[i]->getNumStates();
    // With counts 2, 3, 4 and ip = 1: after is 4, before is 2, own is 3, block is 12 and total is
    // 24.
    long long o = nodes[ip]->getNumStates(), blk = o * a, tot = blk * b;
    ASSERT_hv(tot <= INT_MAX);
    if (after) *after = (int)a;
    if (before) *before = (int)b;
    if (own) *own = (int)o;
    if (block) *block = (int)blk;
    if (total) *total = (int)tot;
}

// ---- Front ends ------------------------------------------------------------------------

namespace {

// The iterator setups return offsets in bytes, hence the char pointer. The float front ends divide
// by 4 instead and add to a float pointer.
inline const char* At(const void* base, int offset) { return static_cast<const char*>(base) + offset; }
inline char* At(void* base, int offset) { return static_cast<char*>(base) + offset; }

// Takes bare node arrays with counts instead of lists, so that MoveMultiDimn can pass only the
// leading part of its lists. The source goes first into setupTwo, which makes the returned offset
// belong to the source array.
void Move1(Maiter_hv& it, void* probs2, Bnode_bn* const* nds2, int num2, const void* probs1,
           Bnode_bn* const* nds1, int num1, const int* reorder, int elemsize) {
    ASSERT_hv(probs1 != probs2);
    int off = it.setupTwo(nds1, num1, nds2, num2, reorder, elemsize);
    MoveMulti_hv(it, At(probs1, off), probs2);
}

// The configuration as node=state pairs joined by commas, null entries
// skipped.  The stand-in node model names no states, so states are numbers.
std::string SceneText(const int* states, const BndList_bn& nodes) {
    std::string text;
    for (int i = 0; i < nodes.num(); ++i) {
        if (!nodes[i]) continue;
        // Testing the text and not the position keeps a skipped null at the front from leaving a
        // leading comma.
        if (!text.empty()) text += ',';
        text += nodes[i]->getName();
        text += '=';
        text += std::to_string(states[i]);
    }
    return text;
}

// Checks that every state handed to Put/Pick names a state of the extra node.
void CheckStates(const int* states, int count, int numStates) {
    // Each state is later multiplied by a stride to reach a cell, so one out of range would
    // address another configuration's cell or memory outside the table.
    for (int k = 0; k < count; ++k) ASSERT_hv(0 <= states[k] && states[k] < numStates);
}

}  // namespace

void StoreMultiDimn(void* array, const BndList_bn& nodes, const BndList_bn& slice, const void* element,
                    int elemsize) {
    MakeMaiter it(nodes);
    // The full list is list 1, so the offset places the slice within `array`, according to the
    // state39 of the nodes that `slice` lacks. The caller must have set those before the call.
    int off = it->setupTwo(nodes, slice, nullptr, elemsize);
    StoreMulti_hv(*it, At(array, off), element);
}

void MoveMultiDimn1(void* dest, const BndList_bn& destnodes, const void* source,
                    const BndList_bn& sourcenodes, const int* reorder, int elemsize) {
    MakeMaiter it(sourcenodes);
    Move1(*it, dest, destnodes.arr, destnodes.num(), source, sourcenodes.arr, sourcenodes.num(), reorder,
          elemsize);
}

void MoveMultiDimn(void* dest, const BndList_bn& destnodes, const void* source,
                   const BndList_bn& sourcenodes, const int* reorder, int elemsize) {
    MakeMaiter it(sourcenodes);
    const int ns = sourcenodes.num(), nd = destnodes.num();
    constexpr int STACK_NODES = 20;
    int stack[STACK_NODES];
    // Declared at function level because `reorder` may point into it until the final move; up to
    // 20 source nodes need no heap memory.
    vec_hv<int> heap;
    if (!reorder) {
        int* m = stack;
        if (ns > STACK_NODES) {
            heap.realloc_(ns);
            m = heap.arr;
        }
        // The map is built here even though the setup accepts a null one, since the loop below
        // reads it to find the trailing nodes.
        MakeReorder(sourcenodes, destnodes, m);
        reorder = m;
    }
    // Trailing nodes in the same place in both lists move as one element,
    // unless an earlier source node also maps into them (a repeated node).
    long long size = elemsize;
    int i = ns, j = nd;
    // For source A, B, C and destination D, B, C, where B has 3 states and C has 4, an element of
    // 4 bytes grows to 16 and then 48. The walk that remains has A against D only.
    while (i > 0 && j > 0 && reorder[i - 1] == j - 1) {
        bool shared = false;
        for (int x = 0; x < i - 1 && !shared; ++x) shared = reorder[x] == j - 1;
        if (shared) break;
        size *= sourcenodes[i - 1]->getNumStates();
        ASSERT_hv(size <= INT_MAX);
        --i;
        --j;
    }
    // The cut lists can still use the full map: the `shared` test ensured that no remaining source
    // node maps to a destination node that was folded into the element. When all nodes fold away,
    // both counts are 0 and one element holds the whole table.
    Move1(*it, dest, destnodes.arr, j, source, sourcenodes.arr, i, reorder, (int)size);
}

void MoveMultiDimn3(void* dest, const BndList_bn& destnodes, const void* source,
                    const BndList_bn& sourcenodes, const BndList_bn& fixed, int elemsize) {
    MakeMaiter it(sourcenodes);
    int off1 = 0, off2 = 0;
    // Both arrays can have nodes outside the walk, so each gets an offset of its own, whereas the
    // other moves need one for the source alone.
    it->setupGeneral(sourcenodes, destnodes, fixed, elemsize, nullptr, nullptr, &off1, &off2);
    MoveMulti_hv(*it, At(source, off1), At(dest, off2));
}

void PutMultiDimn(void* probs2, const BndList_bn& nds2, const void* probs1, const BndList_bn& nds1,
                  const int* states, int elemsize) {
    ASSERT_hv(probs1 != probs2);
    ASSERT_hv(nds1.num() == nds2.num() - 1);
    MakeMaiter it(nds1);
    int ib = 0;
    // Stops at the first destination node that the source lacks. The nodes are matched by pointer,
    // so the two lists may be in different orders.
    while (ib < nds2.num()) {
        bool found = false;
        for (int k = 0; k < nds1.num() && !found; ++k) found = nds1[k] == nds2[ib];
        if (!found) break;
        ++ib;
    }
    ASSERT_hv(ib < nds2.num());
    Bnode_bn* extra = nds2[ib];
    // State 0 makes the extra node add nothing to the offset from setupTwo, because the kernel
    // adds its state cell by cell. This must come before the setup, and the node's former state39
    // is not restored.
    extra->state39 = 0;
    int spacing = SpacingMultiArr(ib, nds2);
    CheckStates(states, NumProduct(nds1), extra->getNumStates());
    // Byte distance between neighbouring states of the extra node. With float elements,
    // destination counts 2, 3, 4 and the middle node as the extra one, spacing is 4 and scale is
    // 16, so state 2 lies 32 bytes beyond state 0.
    long long scale = (long long)elemsize * spacing;
    ASSERT_hv(scale <= INT_MAX);
    // The larger list comes first because the offset is wanted for the destination array.
    int off = it->setupTwo(nds2, nds1, nullptr, elemsize);
    PutMulti_ar(*it, At(probs2, off), probs1, states, (int)scale);
}

void PickMultiDimn(void* probs2, const BndList_bn& nds2, const void* probs1, const BndList_bn& nds1,
                   const int* states, int elemsize) {
    ASSERT_hv(probs1 != probs2);
    ASSERT_hv(nds1.num() == nds2.num() + 1);
    MakeMaiter it(nds1);
    int ib = 0;
    // Mirror of the search in PutMultiDimn: here the source has the additional node.
    while (ib < nds1.num()) {
        bool found = false;
        for (int k = 0; k < nds2.num() && !found; ++k) found = nds2[k] == nds1[ib];
        if (!found) break;
        ++ib;
    }
    ASSERT_hv(ib < nds1.num());
    Bnode_bn* extra = nds1[ib];
    // Cleared for the same reason as in PutMultiDimn, and likewise left at 0 afterwards.
    extra->state39 = 0;
    int spacing = SpacingMultiArr(ib, nds1);
    CheckStates(states, NumProduct(nds2), extra->getNumStates());
    long long scale = (long long)elemsize * spacing;
    ASSERT_hv(scale <= INT_MAX);
    // The source is the larger table here, so the offset is applied to it, while `states` has one
    // entry per destination cell.
    int off = it->setupTwo(nds1, nds2, nullptr, elemsize);
    PickMulti_ar(*it, At(probs1, off), probs2, states, (int)scale);
}

void MultProbsArrays(float* probs1, const BndList_bn& nodes1, const float* probs2, const BndList_bn& nodes2) {
    ASSERT_hv(probs1);
    ASSERT_hv(probs2);
    MakeMaiter it(nodes1);
    int numinner = 0;
    // Nodes of list 2 that list 1 lacks stay at their state39, and `off` leads to that slice of
    // array 2. Array 1 is walked whole and needs no offset.
    int off = it->setupInner(nodes1, nodes2, nullptr, 4, &numinner, false);
    // The setup was given 4-byte elements and returned bytes, so dividing by 4 turns the offset
    // into floats.
    MultFloatMulti_hv(*it, probs1, probs2 + off / 4, numinner);
}

void AddProbsArrays(float* probs1, const BndList_bn& nodes1, const float* probs2, const BndList_bn& nodes2) {
    ASSERT_hv(probs1);
    ASSERT_hv(probs2);
    MakeMaiter it(nodes1);
    int numinner = 0;
    int off = it->setupInner(nodes1, nodes2, nullptr, 4, &numinner, false);
    AddFloatMulti_hv(*it, probs1, probs2 + off / 4, numinner);
}

rept_hv* DivideProbsArrays(float* probs1, const BndList_bn& nodes1, const float* probs2,
                           const BndList_bn& nodes2) {
    ASSERT_hv(probs1);
    ASSERT_hv(probs2);
    MakeMaiter it(nodes1);
    int numinner = 0;
    int off = it->setupInner(nodes1, nodes2, nullptr, 4, &numinner, false);
    const float* divisor = probs2 + off / 4;
    // Blocks over a zero divisor are checked before anything is divided, so
    // that an impossible case leaves the table as it was.
    if (const int* at = FindNonzeroOverZeroMulti_hv(*it, probs1, divisor, numinner)) {
        vec_hv<int> states;
        // Asks for at least one element, even for an empty node list.
        states.realloc_(nodes1.num() > 0 ? nodes1.num() : 1);
        // The kernel reports states in the iterator's own dimension order; reorder1 leads from a
        // list position to its dimension, which restores the order that SceneText expects.
        for (int i = 0; i < nodes1.num(); ++i) states[i] = at[it->reorder1[i]];
        std::string text = SceneText(states.arr, nodes1);
        return newerr_hv(-2240, "a case declared (or deduced) impossible, has a subcase declared possible elsewhere: %s",
                         text.c_str());
    }
    DivFloatMulti_hv(*it, probs1, divisor, numinner);
    return Okay_rept_hv;
}

void NormalizeConditionals(float* array, const BndList_bn& nodes, const BndList_bn& condnodes,
                           double* commonsum) {
    MakeMaiter it(nodes);
    int numinner = 0;
    // There is no second array, so the returned offset is dropped. `condnodes` only separates the
    // nodes that select a block from those summed within it.
    it->setupInner(nodes, condnodes, nullptr, 4, &numinner, true);
    NormalizeFloatMulti_hv(*it, array, numinner, commonsum);
}

void MaxProbsArray(float* dest, const BndList_bn& destnodes, const float* source,
                   const BndList_bn& sourcenodes, int* argmax) {
    if (!dest && !argmax) return;
    MakeMaiter it(sourcenodes);
    int numinner = 0;
    int off = it->setupInner(sourcenodes, destnodes, nullptr, 4, &numinner, false);
    if (argmax)
        for (int d = 0; d < it->numdimns; ++d) {
            // Each destination cell owns numinner consecutive ints of the arg-max, so its strides
            // are the destination's stretched by that number: with two ints per cell, cell 5
            // begins at int 10. The kernel walks it as a third array, which is why these steps
            // must be set before it runs.
            long long step = (long long)it->steps2[d] * numinner, back = (long long)it->backs2[d] * numinner;
            ASSERT_hv(step <= INT_MAX && back <= INT_MAX);
            it->steps3[d] = (int)step;
            it->backs3[d] = (int)back;
        }
    // A null `dest` is passed on as null and not as null plus an offset, so the arg-max can be
    // asked for alone.
    MaxFloatMulti_hv(*it, source, dest ? dest + off / 4 : nullptr, argmax, numinner);
}

int DrawFromProbs(const float* array, const BndList_bn& nodes, const BndList_bn& slice, double target,
                  int* position) {
    MakeMaiter it(nodes);
    int off = it->setupTwo(nodes, slice, nullptr, 4);
    // With slice entries 0.2, 0.5, 0.3 and target 0.6, the running sums are 0.2 and 0.7, so the
    // result is 1. The order of `slice` decides the order of summing.
    return DrawFromFloatsMulti_ar_hv(*it, array + off / 4, target, position);
}

void MuxTable(const BndList_bn& nds, const BndList_bn& addrs, int* table) {
    // Address nodes with 2 and 3 states have 6 configurations and so need 6 data nodes, 8 nodes in
    // all. The sum is taken in 64 bits because the product alone may be near the int limit.
    CHECK_TEXT((long long)NumProduct(addrs) + addrs.num() == nds.num(), "NumProduct (addrs) + addrs.num() == nds.num()");
    MakeMaiter it(nds);
    int numinner = 0;
    // The addresses act as the conditioning nodes and the data nodes form the inner block. The
    // whole table is filled, so the offset is not needed.
    it->setupInner(nds, addrs, nullptr, 4, &numinner, true);
    MakeMuxTable_hv(*it, table, numinner);
}

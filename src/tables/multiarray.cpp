// The multi-dimensional iterator, its setups from node lists, and the kernels.
//
// The kernels do not walk the iterator's dimensions one by one.  Before a walk
// they compile the dimensions they cover into "runs": dimensions of one state
// are dropped and neighbouring dimensions along which every array walked is
// contiguous (the outer step equals the inner step times the inner size) are
// merged into one.  The innermost run is then a plain strided loop and the
// carry over the other runs happens once per run, not once per element.  The
// order in which elements are visited is exactly the odometer order of the
// iterator's dimensions; merged runs only make the counting cheaper.
#include "tables/multiarray.h"
#include "model/bnodes.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/graphwalk.h"

// ---- The iterator ---------------------------------------------------------------

namespace {

// Sizes a growable int vector to exactly n entries, keeping its room.
void SizeVec(vec_hv<int>& v, int n) {
    if (n > v.capacity()) v.realloc_(n);
    v.N = n;
}

// A node's state count, checked to be usable as a dimension size.
int DimSize(const Bnode_bn* node) {
    ASSERT_hv(node != nullptr);
    int n = node->getNumStates();
    ASSERT_hv(n >= 0);
    return n;
}

// The running step after a dimension of n states, which must stay an int:
// every array walked is smaller than 2^31 bytes.
long long NextStep(long long step, int n) {
    long long next = step * n;
    ASSERT_hv(next <= INT_MAX);
    return next;
}

// The scratch state of a node held fixed, checked against its states.
int HeldState(const Bnode_bn& nd) {
    ASSERT_hv(0 <= nd.state39 && nd.state39 < nd.getNumStates());
    return nd.state39;
}

}  // namespace

Maiter_hv::~Maiter_hv() {
    setNumDimns(-1);
    reorder1.freeArr();
    dimof2.freeArr();
}

void Maiter_hv::setNumDimns(int n) {
    ASSERT_hv(n >= -1);
    if (n == -1 || n > allocdimns) {
        if (allocdimns != 0) {
            int** arrays[] = {&sizes, &steps1, &backs1, &steps2, &backs2, &steps3, &backs3};
            for (int** a : arrays) {
                delete[] *a;
                *a = nullptr;
            }
            allocdimns = 0;
        }
        for (int i = 0; i < counters.num(); ++i) delete[] counters[i];
        counters.freeArr();
    }
    if (n > allocdimns) {
        int** arrays[] = {&sizes, &steps1, &backs1, &steps2, &backs2, &steps3, &backs3};
        for (int** a : arrays) *a = new int[(size_t)n]();
        allocdimns = n;
    }
    if (n == -1) {
        numdimns = -1;
        return;
    }
    if (counters.num() == 0) setNumThreads(1);
    numdimns = n;
}

void Maiter_hv::setNumThreads(int n) {
    // A counter array has at least one entry, so that even an iterator with
    // no dimensions hands out a non-null one.
    int len = allocdimns > 0 ? allocdimns : 1;
    while (counters.num() < n) {
        int* c = new int[(size_t)len]();
        try {
            counters.addOne(c);
        } catch (...) {
            delete[] c;
            throw;
        }
    }
}

int Maiter_hv::setupInner(const BndList_bn& nds1, const BndList_bn& nds2, int* reorder, int esize,
                          int* numinner, bool only1) {
    return setupInner(nds1.arr, nds1.num(), nds2.arr, nds2.num(), reorder, esize, numinner, only1);
}

int Maiter_hv::setupInner(Bnode_bn* const* nds1, int num1, Bnode_bn* const* nds2, int num2,
                          int* reorder, int esize, int* numinner, bool only1) {
    ASSERT_hv(num1 >= 0 && num2 >= 0 && esize >= 0);
    setNumDimns(num1);
    elemsize = esize;
    int* ro = reorder;
    if (!ro) {
        SizeVec(reorder1, num1);
        MakeReorder(nds1, num1, nds2, num2, reorder1.arr);
        ro = reorder1.arr;
    }
    SizeVec(dimof2, num2);
    for (int j = 0; j < num2; ++j) dimof2[j] = -1;
    // Pair each list-1 node with its list-2 position; a position claimed
    // twice (a repeated node) pairs only with the first claim.
    for (int i = 0; i < num1; ++i) {
        int r = ro[i];
        ASSERT_hv(-1 <= r && r < num2);
        if (r == -1) continue;
        if (dimof2[r] != -1)
            ro[i] = -1;
        else
            dimof2[r] = i;
    }
    // The common nodes become the leading dimensions, in list 2's order.
    int k = 0;
    for (int j = 0; j < num2; ++j) {
        int i = dimof2[j];
        if (i == -1) continue;
        ro[i] = k;
        dimof2[j] = k;
        ++k;
    }
    if (numinner) *numinner = num1 - k;
    for (int i = 0; i < num1; ++i)
        if (ro[i] == -1) ro[i] = k++;
    long long s = esize;
    for (int i = num1 - 1; i >= 0; --i) {
        int n = DimSize(nds1[i]);
        int d = ro[i];
        sizes[d] = n;
        steps1[d] = (int)s;
        s = NextStep(s, n);
        backs1[d] = (int)(s - steps1[d]);
    }
    if (only1) return 0;
    for (int d = 0; d < num1; ++d) steps2[d] = backs2[d] = 0;
    long long offset = 0;
    s = esize;
    for (int j = num2 - 1; j >= 0; --j) {
        int n = DimSize(nds2[j]);
        int d = dimof2[j];
        if (d == -1) {
            offset += (long long)HeldState(*nds2[j]) * s;
        } else {
            steps2[d] = (int)s;
            backs2[d] = (int)(s * n - s);
        }
        s = NextStep(s, n);
    }
    return (int)offset;
}

// Lays out an array over `nds` against the dimensions set up in `sizes`:
// reorder entry r ≥ 0 puts the node on dimension r (a dimension met twice
// walks the diagonal), -1 holds it at its scratch state.  The steps and backs
// must be cleared before.  Returns the held nodes' offset.
int Maiter_hv::layoutHeld(Bnode_bn* const* nds, int num, const int* reorder, int* steps, int* backs) {
    long long s = elemsize, offset = 0;
    for (int i = num - 1; i >= 0; --i) {
        int n = DimSize(nds[i]);
        int r = reorder[i];
        ASSERT_hv(-1 <= r && r < numdimns);
        if (r == -1) {
            offset += (long long)HeldState(*nds[i]) * s;
        } else {
            ASSERT_hv(sizes[r] == n);
            long long step = (long long)steps[r] + s, back = (long long)backs[r] + s * n - s;
            ASSERT_hv(step <= INT_MAX && back <= INT_MAX);
            steps[r] = (int)step;
            backs[r] = (int)back;
        }
        s = NextStep(s, n);
    }
    ASSERT_hv(offset <= INT_MAX);
    return (int)offset;
}

int Maiter_hv::setupTwo(const BndList_bn& nds1, const BndList_bn& nds2, const int* reorder, int esize) {
    return setupTwo(nds1.arr, nds1.num(), nds2.arr, nds2.num(), reorder, esize);
}

int Maiter_hv::setupTwo(Bnode_bn* const* nds1, int num1, Bnode_bn* const* nds2, int num2,
                        const int* reorder, int esize) {
    ASSERT_hv(num1 >= 0 && num2 >= 0 && esize >= 0);
    setNumDimns(num2);
    elemsize = esize;
    if (!reorder) {
        SizeVec(reorder1, num1);
        MakeReorder(nds1, num1, nds2, num2, reorder1.arr);
        reorder = reorder1.arr;
    }
    long long s = esize;
    for (int j = num2 - 1; j >= 0; --j) {
        int n = DimSize(nds2[j]);
        steps2[j] = (int)s;
        sizes[j] = n;
        s = NextStep(s, n);
        backs2[j] = (int)(s - steps2[j]);
        steps1[j] = backs1[j] = 0;
    }
    return layoutHeld(nds1, num1, reorder, steps1, backs1);
}

void Maiter_hv::setupGeneral(const BndList_bn& nds1, const BndList_bn& nds2, const BndList_bn& nds3,
                             int esize, const int* ro1, const int* ro2, int* offset1, int* offset2) {
    ASSERT_hv(esize >= 0);
    BndList_bn dims;
    SubtractNodeLists(dims, nds2, nds3);
    // A reorder the caller did not give is computed into room on the stack
    // for up to 20 nodes, on the heap beyond.
    constexpr int STACK_NODES = 20;
    int stack1[STACK_NODES], stack2[STACK_NODES];
    vec_hv<int> heap1, heap2;
    auto reorderOf = [&dims](const BndList_bn& nds, const int* given, int* stack, vec_hv<int>& heap) -> const int* {
        if (given) return given;
        int* m = stack;
        if (nds.num() > STACK_NODES) {
            SizeVec(heap, nds.num());
            m = heap.arr;
        }
        MakeReorder(nds, dims, m);
        return m;
    };
    ro1 = reorderOf(nds1, ro1, stack1, heap1);
    ro2 = reorderOf(nds2, ro2, stack2, heap2);
    setNumDimns(dims.num());
    elemsize = esize;
    long long span = esize;
    for (int d = 0; d < dims.num(); ++d) {
        sizes[d] = DimSize(dims[d]);
        span = NextStep(span, sizes[d]);
        steps1[d] = backs1[d] = steps2[d] = backs2[d] = 0;
    }
    int off1 = layoutHeld(nds1.arr, nds1.num(), ro1, steps1, backs1);
    int off2 = layoutHeld(nds2.arr, nds2.num(), ro2, steps2, backs2);
    if (offset1) *offset1 = off1;
    if (offset2) *offset2 = off2;
}

int Maiter_hv::calcTableIndex(const int* indexes) const {
    long long index = 0;
    for (int d = 0; d < numdimns; ++d) index = index * sizes[d] + indexes[d];
    return (int)(index * elemsize);
}

int Maiter_hv::calcTableIndex1(const int* indexes) const {
    long long off = 0;
    for (int d = 0; d < numdimns; ++d) off += (long long)indexes[d] * steps1[d];
    return (int)off;
}

int Maiter_hv::calcTableIndex2(const int* indexes) const {
    long long off = 0;
    for (int d = 0; d < numdimns; ++d) off += (long long)indexes[d] * steps2[d];
    return (int)off;
}

bool Maiter_hv::calcVarIndexesFromTableIndex(int* indexes, int offset) const {
    int index = elemsize > 0 ? offset / elemsize : 0;
    for (int d = numdimns - 1; d >= 0; --d) {
        int n = sizes[d];
        if (n <= 0) {   // a dimension without states holds no cell
            indexes[d] = 0;
            continue;
        }
        indexes[d] = index % n;
        index /= n;
    }
    return index == 1;
}

namespace {

int SizeSpace(const int* steps, const int* backs, int n, int numdimns) {
    if (n < 0) n = numdimns;
    if (n <= 0) return 0;
    int best = 0;
    for (int d = 1; d < n; ++d)
        if (backs[d] > backs[best]) best = d;
    return backs[best] + steps[best];
}

}  // namespace

int Maiter_hv::calcSizeSpace1(int n) const { return SizeSpace(steps1, backs1, n, numdimns); }
int Maiter_hv::calcSizeSpace2(int n) const { return SizeSpace(steps2, backs2, n, numdimns); }
int Maiter_hv::calcSizeSpace3(int n) const { return SizeSpace(steps3, backs3, n, numdimns); }

int Maiter_hv::calcNumOps2(int n) const {
    if (n < 0) n = numdimns;
    if (n <= 0) return 0;
    int span = SizeSpace(steps2, backs2, n, numdimns);
    // The smallest step taken; a broadcast dimension (step 0) takes none.
    int smallest = 0;
    for (int d = 0; d < n; ++d)
        if (steps2[d] > 0 && (smallest == 0 || steps2[d] < smallest)) smallest = steps2[d];
    return smallest > 0 ? span / smallest : 0;
}

// ---- Choosing the iterator --------------------------------------------------------

Bnode_bn* FirstNode_hv(const BndList_bn& nodes) {
    for (int i = 0; i < nodes.num(); ++i)
        if (nodes[i]) return nodes[i];
    return nullptr;
}

MakeMaiter::MakeMaiter(const Bnode_bn* first)
    : iter_(first && first->net ? &first->net->maiter : &temp_) {}

MakeMaiter::MakeMaiter(const BndList_bn& nodes) : MakeMaiter(FirstNode_hv(nodes)) {}

// ---- Walks ---------------------------------------------------------------------------

namespace {

constexpr int MAX_RUNS = 64;

// A stretch of the iterator's dimensions compiled for walking.
struct Plan {
    int lo = 0, hi = 0;        // the iterator dimensions covered
    int nr = 0;                // number of runs, outermost first
    bool empty = false;        // a dimension without states: nothing to walk
    ptrdiff_t n[MAX_RUNS];     // elements in each run
    ptrdiff_t s[3][MAX_RUNS];  // byte step of each array along each run
    int first[MAX_RUNS], last[MAX_RUNS];   // the dimensions each run merges
};

void BuildPlan(const Maiter_hv& it, int lo, int hi, int narrays, Plan& p) {
    const int* steps[3] = {it.steps1, it.steps2, it.steps3};
    p.lo = lo;
    p.hi = hi;
    p.nr = 0;
    p.empty = false;
    for (int d = lo; d < hi; ++d) {
        ptrdiff_t n = it.sizes[d];
        if (n <= 0) {
            p.empty = true;
            continue;
        }
        if (n == 1) continue;
        if (p.nr > 0) {
            int r = p.nr - 1;
            bool merge = true;
            for (int a = 0; a < narrays; ++a) merge = merge && (ptrdiff_t)steps[a][d] * n == p.s[a][r];
            if (merge) {
                p.n[r] *= n;
                for (int a = 0; a < narrays; ++a) p.s[a][r] = steps[a][d];
                p.last[r] = d;
                continue;
            }
        }
        ASSERT_hv(p.nr < MAX_RUNS);
        int r = p.nr++;
        p.n[r] = n;
        for (int a = 0; a < 3; ++a) p.s[a][r] = a < narrays ? steps[a][d] : 0;
        p.first[r] = p.last[r] = d;
    }
}

// Writes the index of each dimension of the plan from the run counters.
void RunsToIndexes(const Maiter_hv& it, const Plan& p, const ptrdiff_t* cnt, int* indexes) {
    for (int d = p.lo; d < p.hi; ++d) indexes[d] = 0;
    for (int r = 0; r < p.nr; ++r) {
        ptrdiff_t c = cnt[r];
        for (int d = p.last[r]; d >= p.first[r]; --d) {
            int n = it.sizes[d];
            indexes[d] = (int)(c % n);
            c /= n;
        }
    }
}

// Splits an element number of a walk in odometer order into indexes.
void NumberToIndexes(const Maiter_hv& it, int lo, int hi, ptrdiff_t number, int* indexes) {
    for (int d = hi - 1; d >= lo; --d) {
        int n = it.sizes[d];
        indexes[d] = n > 0 ? (int)(number % n) : 0;
        if (n > 0) number /= n;
    }
}

// Calls run(o1, o2, o3, n, s1, s2, s3) for every innermost run of the plan in
// walk order, the positions being byte offsets; run answers how many of its
// n elements it handled, and fewer than n stops the walk with cnt holding the
// run counters of the element it stopped at.  Answers whether the walk ended.
template <class F>
bool ForEachRun(const Plan& p, ptrdiff_t o1, ptrdiff_t o2, ptrdiff_t o3, ptrdiff_t* cnt, F&& run) {
    if (p.empty) return true;
    if (p.nr == 0) return run(o1, o2, o3, (ptrdiff_t)1, (ptrdiff_t)0, (ptrdiff_t)0, (ptrdiff_t)0) >= 1;
    for (int r = 0; r < p.nr; ++r) cnt[r] = 0;
    const int L = p.nr - 1;
    const ptrdiff_t nL = p.n[L], a1 = p.s[0][L], a2 = p.s[1][L], a3 = p.s[2][L];
    for (;;) {
        ptrdiff_t done = run(o1, o2, o3, nL, a1, a2, a3);
        if (done < nL) {
            cnt[L] = done;
            return false;
        }
        int r = L - 1;
        for (;;) {
            if (r < 0) return true;
            if (++cnt[r] < p.n[r]) {
                o1 += p.s[0][r];
                o2 += p.s[1][r];
                o3 += p.s[2][r];
                break;
            }
            cnt[r] = 0;
            o1 -= p.s[0][r] * (p.n[r] - 1);
            o2 -= p.s[1][r] * (p.n[r] - 1);
            o3 -= p.s[2][r] * (p.n[r] - 1);
            --r;
        }
    }
}

// Calls elem(o1, o2, o3) for every element of the plan in walk order; a false
// answer stops the walk there.
template <class F>
bool ForEachElem(const Plan& p, ptrdiff_t o1, ptrdiff_t o2, ptrdiff_t o3, ptrdiff_t* cnt, F&& elem) {
    return ForEachRun(p, o1, o2, o3, cnt,
                      [&](ptrdiff_t q1, ptrdiff_t q2, ptrdiff_t q3, ptrdiff_t n, ptrdiff_t s1,
                          ptrdiff_t s2, ptrdiff_t s3) -> ptrdiff_t {
                          for (ptrdiff_t i = 0; i < n; ++i, q1 += s1, q2 += s2, q3 += s3)
                              if (!elem(q1, q2, q3)) return i;
                          return n;
                      });
}

// Calls run(o, n, s) for the runs of array 1 inside one inner block.
template <class F>
void BlockRuns(const Plan& in, ptrdiff_t o, F&& run) {
    if (in.nr == 0) {
        run(o, (ptrdiff_t)1, (ptrdiff_t)0);
    } else if (in.nr == 1) {
        run(o, in.n[0], in.s[0][0]);
    } else {
        ptrdiff_t cnt[MAX_RUNS];
        ForEachRun(in, o, 0, 0, cnt,
                   [&](ptrdiff_t q, ptrdiff_t, ptrdiff_t, ptrdiff_t n, ptrdiff_t s, ptrdiff_t,
                       ptrdiff_t) -> ptrdiff_t {
                       run(q, n, s);
                       return n;
                   });
    }
}

inline float LoadF(const char* base, ptrdiff_t off) {
    float x;
    std::memcpy(&x, base + off, sizeof x);
    return x;
}
inline void StoreF(char* base, ptrdiff_t off, float x) { std::memcpy(base + off, &x, sizeof x); }

// The common start of the blocked kernels: the checks, then the plans of the
// outer dimensions (over `narrays` arrays) and of the inner block (array 1).
// Answers false when there is nothing to walk.
bool BlockPlans(const Maiter_hv& it, int numinner, int narrays, Plan& outer, Plan& inner) {
    ASSERT_hv(numinner >= 0);
    ASSERT_hv(numinner <= it.numdimns);
    ASSERT_hv(it.elemsize == 4);
    BuildPlan(it, 0, it.numdimns - numinner, narrays, outer);
    BuildPlan(it, it.numdimns - numinner, it.numdimns, 1, inner);
    return !outer.empty && !inner.empty;
}

// Walks the inner blocks of array 1 beside the element of array 2 each one
// goes with: block(inner, q1, v) for the block at byte offset q1, v being
// that element; a false answer stops the walk, `cnt` then holding the
// counters of `outer` where it stopped.  Answers whether the walk ended
// (also when there is nothing to walk).
template <class F>
bool ForEachBlockBy(const Maiter_hv& it, const float* array2, int numinner, Plan& outer, ptrdiff_t* cnt, F&& block) {
    Plan inner;
    if (!BlockPlans(it, numinner, 2, outer, inner)) return true;
    const char* a2 = reinterpret_cast<const char*>(array2);
    return ForEachElem(outer, 0, 0, 0, cnt, [&](ptrdiff_t q1, ptrdiff_t q2, ptrdiff_t) {
        const double v = LoadF(a2, q2);
        return block(static_cast<const Plan&>(inner), q1, v);
    });
}

}  // namespace

// ---- Element copies --------------------------------------------------------------------

namespace {

// Copies one element of `size` bytes; 4- and 8-byte elements as words.
inline void CopyElem(char* dst, const char* src, int size) {
    if (size == 4)
        std::memcpy(dst, src, 4);
    else if (size == 8)
        std::memcpy(dst, src, 8);
    else
        std::memcpy(dst, src, (size_t)size);
}

// Copies elements between array 2, at its walk positions, and array 1, at
// its walk positions moved by `scale` times the next of `offsets`: into
// array 1 when `intoFirst`, else out of it (only the target is written).
template <bool intoFirst>
void CopyOffsetElems(Maiter_hv& it, char* a1, char* a2, const int* offsets, int scale) {
    const int size = it.elemsize;
    if (size <= 0) return;
    Plan p;
    BuildPlan(it, 0, it.numdimns, 2, p);
    ptrdiff_t cnt[MAX_RUNS], k = 0;
    ForEachElem(p, 0, 0, 0, cnt, [&](ptrdiff_t q1, ptrdiff_t q2, ptrdiff_t) {
        char* at1 = a1 + q1 + (ptrdiff_t)scale * offsets[k++];
        if constexpr (intoFirst)
            CopyElem(at1, a2 + q2, size);
        else
            CopyElem(a2 + q2, at1, size);
        return true;
    });
}

}  // namespace

void PutMulti_ar(Maiter_hv& it, void* array1, const void* array2, const int* offsets, int scale) {
    CopyOffsetElems<true>(it, static_cast<char*>(array1), const_cast<char*>(static_cast<const char*>(array2)),
                          offsets, scale);
}

void PickMulti_ar(Maiter_hv& it, const void* array1, void* array2, const int* offsets, int scale) {
    CopyOffsetElems<false>(it, const_cast<char*>(static_cast<const char*>(array1)), static_cast<char*>(array2),
                           offsets, scale);
}

void StoreMulti_hv(Maiter_hv& it, void* array1, const void* value) {
    const int size = it.elemsize;
    if (size <= 0) return;
    Plan p;
    BuildPlan(it, 0, it.numdimns, 1, p);
    char* a1 = static_cast<char*>(array1);
    const char* v = static_cast<const char*>(value);
    ptrdiff_t cnt[MAX_RUNS];
    ForEachRun(p, 0, 0, 0, cnt,
               [&](ptrdiff_t q, ptrdiff_t, ptrdiff_t, ptrdiff_t n, ptrdiff_t s, ptrdiff_t,
                   ptrdiff_t) -> ptrdiff_t {
                   if (size == 4) {
                       uint32_t w;
                       std::memcpy(&w, v, 4);
                       for (ptrdiff_t i = 0; i < n; ++i, q += s) std::memcpy(a1 + q, &w, 4);
                   } else if (size == 8) {
                       uint64_t w;
                       std::memcpy(&w, v, 8);
                       for (ptrdiff_t i = 0; i < n; ++i, q += s) std::memcpy(a1 + q, &w, 8);
                   } else {
                       for (ptrdiff_t i = 0; i < n; ++i, q += s) std::memcpy(a1 + q, v, (size_t)size);
                   }
                   return n;
               });
}

void MoveMulti_hv(Maiter_hv& it, const void* array1, void* array2) {
    const int size = it.elemsize;
    if (size <= 0) return;
    Plan p;
    BuildPlan(it, 0, it.numdimns, 2, p);
    const char* a1 = static_cast<const char*>(array1);
    char* a2 = static_cast<char*>(array2);
    ptrdiff_t cnt[MAX_RUNS];
    ForEachRun(p, 0, 0, 0, cnt,
               [&](ptrdiff_t q1, ptrdiff_t q2, ptrdiff_t, ptrdiff_t n, ptrdiff_t s1, ptrdiff_t s2,
                   ptrdiff_t) -> ptrdiff_t {
                   if (s1 == size && s2 == size) {   // both contiguous: one block
                       std::memmove(a2 + q2, a1 + q1, (size_t)n * (size_t)size);
                   } else if (size == 4) {
                       for (ptrdiff_t i = 0; i < n; ++i, q1 += s1, q2 += s2) std::memcpy(a2 + q2, a1 + q1, 4);
                   } else if (size == 8) {
                       for (ptrdiff_t i = 0; i < n; ++i, q1 += s1, q2 += s2) std::memcpy(a2 + q2, a1 + q1, 8);
                   } else {
                       for (ptrdiff_t i = 0; i < n; ++i, q1 += s1, q2 += s2)
                           std::memmove(a2 + q2, a1 + q1, (size_t)size);
                   }
                   return n;
               });
}

// ---- Blocked float kernels -----------------------------------------------------------

void SumFloatMulti_hv(Maiter_hv& it, const float* array1, float* array2, int numinner) {
    SumFloatMultiST_ar(it, array1, array2, numinner);
}

void SumFloatMultiST_ar(Maiter_hv& it, const float* array1, float* array2, int numinner) {
    Plan outer, inner;
    if (!BlockPlans(it, numinner, 2, outer, inner)) return;
    const char* a1 = reinterpret_cast<const char*>(array1);
    char* a2 = reinterpret_cast<char*>(array2);
    ptrdiff_t cnt[MAX_RUNS];
    if (inner.nr <= 1) {
        // One run per block: several blocks are summed side by side, each in
        // its own walk order, so that the additions do not wait on each other.
        const ptrdiff_t bn = inner.nr == 0 ? 1 : inner.n[0], bs = inner.nr == 0 ? 0 : inner.s[0][0];
        ForEachRun(outer, 0, 0, 0, cnt,
                   [&](ptrdiff_t q1, ptrdiff_t q2, ptrdiff_t, ptrdiff_t n, ptrdiff_t s1, ptrdiff_t s2,
                       ptrdiff_t) -> ptrdiff_t {
                       ptrdiff_t k = 0;
                       for (; k + 4 <= n; k += 4) {
                           const char* p = a1 + q1 + k * s1;
                           double x0 = LoadF(p, 0), x1 = LoadF(p, s1), x2 = LoadF(p, 2 * s1),
                                  x3 = LoadF(p, 3 * s1);
                           p += bs;
                           for (ptrdiff_t i = 1; i < bn; ++i, p += bs) {
                               x0 += LoadF(p, 0);
                               x1 += LoadF(p, s1);
                               x2 += LoadF(p, 2 * s1);
                               x3 += LoadF(p, 3 * s1);
                           }
                           ptrdiff_t o = q2 + k * s2;
                           StoreF(a2, o, (float)x0);
                           StoreF(a2, o + s2, (float)x1);
                           StoreF(a2, o + 2 * s2, (float)x2);
                           StoreF(a2, o + 3 * s2, (float)x3);
                       }
                       for (; k < n; ++k) {
                           const char* p = a1 + q1 + k * s1;
                           double x = LoadF(p, 0);
                           p += bs;
                           for (ptrdiff_t i = 1; i < bn; ++i, p += bs) x += LoadF(p, 0);
                           StoreF(a2, q2 + k * s2, (float)x);
                       }
                       return n;
                   });
        return;
    }
    ForEachElem(outer, 0, 0, 0, cnt, [&](ptrdiff_t q1, ptrdiff_t q2, ptrdiff_t) {
        double sum = 0;
        bool started = false;
        BlockRuns(inner, q1, [&](ptrdiff_t q, ptrdiff_t n, ptrdiff_t s) {
            ptrdiff_t i = 0;
            if (!started) {
                sum = LoadF(a1, q);
                started = true;
                i = 1;
                q += s;
            }
            for (; i < n; ++i, q += s) sum += LoadF(a1, q);
        });
        StoreF(a2, q2, (float)sum);
        return true;
    });
}

void MaxFloatMulti_hv(Maiter_hv& it, const float* array1, float* array2, int* array3, int numinner) {
    Plan outer, inner;
    if (!BlockPlans(it, numinner, array3 ? 3 : 2, outer, inner)) return;
    if (!array2 && !array3) return;
    const char* a1 = reinterpret_cast<const char*>(array1);
    char* a2 = reinterpret_cast<char*>(array2);
    char* a3 = reinterpret_cast<char*>(array3);
    const int lo = it.numdimns - numinner;
    int* idx = it.counters[0];
    ptrdiff_t cnt[MAX_RUNS];
    ForEachElem(outer, 0, 0, 0, cnt, [&](ptrdiff_t q1, ptrdiff_t q2, ptrdiff_t q3) {
        float best = 0;
        ptrdiff_t at = 0, number = 0;
        BlockRuns(inner, q1, [&](ptrdiff_t q, ptrdiff_t n, ptrdiff_t s) {
            for (ptrdiff_t i = 0; i < n; ++i, q += s, ++number) {
                float x = LoadF(a1, q);
                if (number == 0 || x > best) {
                    best = x;
                    at = number;
                }
            }
        });
        if (a2) StoreF(a2, q2, best);
        if (a3) {
            NumberToIndexes(it, lo, it.numdimns, at, idx);
            std::memcpy(a3 + q3, idx + lo, sizeof(int) * (size_t)numinner);
        }
        return true;
    });
}

void MaxValFloatMulti_hv(Maiter_hv& it, const float* array1, float* array2, int numinner) {
    MaxFloatMulti_hv(it, array1, array2, nullptr, numinner);
}

void MaxAtFloatMulti_hv(Maiter_hv& it, const float* array1, int* array3, int numinner) {
    MaxFloatMulti_hv(it, array1, nullptr, array3, numinner);
}

namespace {

// The walk of the division up to the first non-zero element over a zero
// divisor.  With `write` the blocks are divided as they are passed; without,
// nothing is written.  Returns the first counter array holding that
// element's indexes, or null when there is none.
int* DivideWalk(Maiter_hv& it, float* array1, const float* array2, int numinner, bool write) {
    Plan outer;
    char* a1 = reinterpret_cast<char*>(array1);
    ptrdiff_t cnt[MAX_RUNS], stopAt = -1;
    bool finished = ForEachBlockBy(it, array2, numinner, outer, cnt, [&](const Plan& inner, ptrdiff_t q1, double v) {
        if (v == 1) return true;
        if (v != 0) {   // NaN included
            if (write)
                BlockRuns(inner, q1, [&](ptrdiff_t q, ptrdiff_t n, ptrdiff_t s) {
                    for (ptrdiff_t i = 0; i < n; ++i, q += s) {
                        float x = LoadF(a1, q);
                        if (x != 0) StoreF(a1, q, (float)(x / v));
                    }
                });
            return true;
        }
        ptrdiff_t number = 0;
        bool allZero = true;
        BlockRuns(inner, q1, [&](ptrdiff_t q, ptrdiff_t n, ptrdiff_t s) {
            for (ptrdiff_t i = 0; i < n && allZero; ++i, q += s, ++number) {
                if (LoadF(a1, q) != 0) {
                    allZero = false;
                    stopAt = number;
                    return;
                }
                if (write) StoreF(a1, q, 0.0f);
            }
        });
        return allZero;
    });
    if (finished) return nullptr;
    int* idx = it.counters[0];
    RunsToIndexes(it, outer, cnt, idx);
    NumberToIndexes(it, it.numdimns - numinner, it.numdimns, stopAt, idx);
    return idx;
}

}  // namespace

int* DivFloatMulti_hv(Maiter_hv& it, float* array1, const float* array2, int numinner) {
    return DivideWalk(it, array1, array2, numinner, true);
}

int* FindNonzeroOverZeroMulti_hv(Maiter_hv& it, const float* array1, const float* array2, int numinner) {
    return DivideWalk(it, const_cast<float*>(array1), array2, numinner, false);
}

void MultFloatMulti_hv(Maiter_hv& it, float* array1, const float* array2, int numinner) {
    Plan outer;
    char* a1 = reinterpret_cast<char*>(array1);
    ptrdiff_t cnt[MAX_RUNS];
    ForEachBlockBy(it, array2, numinner, outer, cnt, [&](const Plan& inner, ptrdiff_t q1, double v) {
        if (v == 1) return true;
        BlockRuns(inner, q1, [&](ptrdiff_t q, ptrdiff_t n, ptrdiff_t s) {
            if (v == 0) {
                for (ptrdiff_t i = 0; i < n; ++i, q += s) StoreF(a1, q, 0.0f);
                return;
            }
            for (ptrdiff_t i = 0; i < n; ++i, q += s) {
                float x = LoadF(a1, q);
                if (x != 0) StoreF(a1, q, (float)(x * v));
            }
        });
        return true;
    });
}

void AddFloatMulti_hv(Maiter_hv& it, float* array1, const float* array2, int numinner) {
    Plan outer;
    char* a1 = reinterpret_cast<char*>(array1);
    ptrdiff_t cnt[MAX_RUNS];
    ForEachBlockBy(it, array2, numinner, outer, cnt, [&](const Plan& inner, ptrdiff_t q1, double v) {
        if (v == 0) return true;
        BlockRuns(inner, q1, [&](ptrdiff_t q, ptrdiff_t n, ptrdiff_t s) {
            for (ptrdiff_t i = 0; i < n; ++i, q += s) StoreF(a1, q, (float)(LoadF(a1, q) + v));
        });
        return true;
    });
}

void NormalizeFloatMulti_hv(Maiter_hv& it, float* array1, int numinner, double* commonsum) {
    Plan outer, inner;
    ASSERT_hv(numinner >= 0);
    if (commonsum) *commonsum = UndefDbl_hv;
    if (!BlockPlans(it, numinner, 1, outer, inner)) return;
    char* a1 = reinterpret_cast<char*>(array1);
    ptrdiff_t cnt[MAX_RUNS];
    ForEachElem(outer, 0, 0, 0, cnt, [&](ptrdiff_t q1, ptrdiff_t, ptrdiff_t) {
        double sum = 0;
        BlockRuns(inner, q1, [&](ptrdiff_t q, ptrdiff_t n, ptrdiff_t s) {
            for (ptrdiff_t i = 0; i < n; ++i, q += s) sum += LoadF(a1, q);
        });
        if (commonsum) {
            if (*commonsum == UndefDbl_hv)
                *commonsum = sum;
            else if (*commonsum == BadDbl_hv || !eqf_hv(*commonsum, sum, 1e-6))
                *commonsum = BadDbl_hv;
        }
        if (sum == 0 || (sum > 0.999999 && sum < 1.000001)) return true;
        const double recip = 1 / sum;
        BlockRuns(inner, q1, [&](ptrdiff_t q, ptrdiff_t n, ptrdiff_t s) {
            for (ptrdiff_t i = 0; i < n; ++i, q += s) {
                float x = LoadF(a1, q);
                if (x != 0) StoreF(a1, q, (float)(recip * x));
            }
        });
        return true;
    });
}

// ---- Whole walks ------------------------------------------------------------------------

int DrawFromFloatsMulti_ar_hv(Maiter_hv& it, const float* array1, double target, int* position) {
    ASSERT_hv(it.elemsize == 4);
    Plan p;
    BuildPlan(it, 0, it.numdimns, 2, p);
    const char* a1 = reinterpret_cast<const char*>(array1);
    ptrdiff_t cnt[MAX_RUNS], at1 = 0, at2 = 0;
    double sum = 0;
    bool finished = ForEachElem(p, 0, 0, 0, cnt, [&](ptrdiff_t q1, ptrdiff_t q2, ptrdiff_t) {
        sum += LoadF(a1, q1);
        if (sum >= target) {
            at1 = q1;
            at2 = q2;
            return false;
        }
        return true;
    });
    if (finished) return -1;
    if (position) *position = (int)(at1 / 4);
    return (int)(at2 / 4);
}

void MakeMuxTable_hv(Maiter_hv& it, int* array1, int numinner) {
    ASSERT_hv(numinner >= 0);
    ASSERT_hv(numinner <= it.numdimns);
    ASSERT_hv(it.elemsize == 4);
    const int lo = it.numdimns - numinner;
    // Configuration k reads inner dimension k, so there must be one for each.
    long long configs = 1;
    for (int d = 0; d < lo; ++d) configs *= it.sizes[d];
    ASSERT_hv(configs <= numinner);
    Plan outer, inner;
    BuildPlan(it, 0, lo, 1, outer);
    BuildPlan(it, lo, it.numdimns, 1, inner);
    if (outer.empty || inner.empty) return;
    char* a1 = reinterpret_cast<char*>(array1);
    int* idx = it.counters[0];
    ptrdiff_t cnt[MAX_RUNS];
    int k = 0;
    ForEachElem(outer, 0, 0, 0, cnt, [&](ptrdiff_t q1, ptrdiff_t, ptrdiff_t) {
        // Walk the block dimension by dimension, the counters in idx.
        const int dk = lo + k;
        for (int d = lo; d < it.numdimns; ++d) idx[d] = 0;
        ptrdiff_t q = q1;
        for (;;) {
            int v = idx[dk];
            std::memcpy(a1 + q, &v, sizeof v);
            int d = it.numdimns - 1;
            for (;;) {
                if (d < lo) break;
                if (++idx[d] < it.sizes[d]) {
                    q += it.steps1[d];
                    break;
                }
                idx[d] = 0;
                q -= it.backs1[d];
                --d;
            }
            if (d < lo) break;
        }
        ++k;
        return true;
    });
}

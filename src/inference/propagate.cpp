// Clique tables and belief propagation: the tables start as the product of
// the CPTs homed in each clique (and, in decision nets, the sum of the
// utility tables homed there), evidence is multiplied into home cliques, and
// messages pass through the separators towards the root and back out again
// (ratios of new to old separator marginals).  Only cliques that changed
// send, and a message whose ratio is all ones stops there, so entering one
// more finding updates only what it reaches.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <unordered_map>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "inference/beliefs.h"
#include "inference/detupdate.h"   // deterministic updating before evidence
#include "inference/clique.h"
#include "inference/impossible.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "inference/samplinghook.h"
#include "inference/tablewalk.h"
#include "model/bnet.h"
#include "tables/pottable.h"

// Decision nets (decisions.cpp).
bool SendUtilityMessage(Clique_bn& c, int ni);
double AveragingDivisor(const Clique_bn& c, const Clique_bn& sep);
void RootTotals(const Clique_bn& root, double& prob, double& eu);

namespace {

// The clique the messages flow towards and back out from: the one ShapeTree
// chose, which every clique of the tree points to once it is shaped.
Clique_bn* Root(Bnet_bn* net) {
    if (net->junctree.num() == 0) return nullptr;
    Clique_bn* first = net->junctree[0];
    return first->treeRoot ? first->treeRoot : first;
}

bool IsSpecial(float x) {
    return x < MinRealFloat_hv || x == InfinityFloat_hv;
}

// Whether the product r of two cells a and b (none negative) fell below
// the float range although neither factor was 0: mass lost to underflow.
inline bool Underflowed(float r, float a, float b) {
    return (r < FLT_MIN) & (a != 0) & (b != 0);
}

// Calls f(cell) for each cell of the probability table's held slice; with
// no member held that is every cell, walked as one plain run.
template <class F>
void ForSlice(Clique_bn& c, F&& f) {
    if (c.numHeld == 0) {
        const int n = c.prob.size;
        for (int i = 0; i < n; ++i) f(i);
        return;
    }
    c.slice().walkRuns([&](int a, int, int n, int la, int) {
        for (int j = 0; j < n; ++j, a += la) f(a);
    });
}

// The offsets of the inner blocks of a walk (see WalkSliceBlocks), kept per
// thread so that a walk allocates nothing once it has grown.
thread_local std::vector<int> BlockScratch;

// Whether multiplying a table whose positive cells are at least `floor` by
// factors whose positive ones are at least `least` may fall below the
// float range.
inline bool MayUnderflow(float floor, float least) {
    return (double)floor * (double)least < (double)FLT_MIN;
}

// The floor of a table after its cells were multiplied by factors whose
// positive ones are at least `least` (with a margin for rounding).
inline float FloorTimes(float floor, double least) {
    return (float)((double)floor * least * (1 - 1e-6));
}

#if defined(__SSE2__)
// The largest lane of m, or mx if larger.  The lanes hold running maxima
// taken as max(cells, lanes), which pass a NaN cell over as the loop cell by
// cell does, so none of them is a NaN.
inline float LanesMax4(__m128 m, float mx) {
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    const float v = _mm_cvtss_f32(m);
    return v > mx ? v : mx;
}
#endif

#if defined(__x86_64__)
// Eight cells at a time where the processor has AVX2 (the same products,
// sums and maxima cell by cell as the two- and four-wide steps).

// LanesMax4 over eight lanes.
__attribute__((target("avx2"))) inline float LanesMax(__m256 m, float mx) {
    return LanesMax4(_mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1)), mx);
}

// d[j] *= f[j] (Each) or d[j] *= x for n cells in a row, returning the
// largest product (or mx); without Max the largest isn't looked for (mx
// is returned as it came).
template <bool Each, bool Max>
__attribute__((target("avx2"))) float RunProductAvx2(float* d, const float* f, float x, int n, float mx) {
    int j = 0;
    const __m256 xv = _mm256_set1_ps(x);
    __m256 m = _mm256_setzero_ps();
    for (; j + 8 <= n; j += 8) {
        const __m256 v = _mm256_mul_ps(_mm256_loadu_ps(d + j), Each ? _mm256_loadu_ps(f + j) : xv);
        _mm256_storeu_ps(d + j, v);
        if (Max) m = _mm256_max_ps(v, m);
    }
    if (Max) mx = LanesMax(m, mx);
    for (; j < n; ++j) {
        const float v = d[j] * (Each ? f[j] : x);
        d[j] = v;
        if (Max) mx = v > mx ? v : mx;
    }
    return mx;
}

// a[i] += v[i] in double for a chunk of eight cells, each sum one add.
__attribute__((target("avx2"))) inline void AddChunk(double* a, __m256 v) {
    _mm256_storeu_pd(a, _mm256_add_pd(_mm256_loadu_pd(a), _mm256_cvtps_pd(_mm256_castps256_ps128(v))));
    _mm256_storeu_pd(a + 4, _mm256_add_pd(_mm256_loadu_pd(a + 4), _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1))));
}

__attribute__((target("avx2"))) void RunAddIntoAvx2(double* acc, const float* d, int n) {
    int j = 0;
    for (; j + 8 <= n; j += 8) AddChunk(acc + j, _mm256_loadu_ps(d + j));
    for (; j < n; ++j) acc[j] += d[j];
}
#else
template <bool Each, bool Max>
float RunProductAvx2(float*, const float*, float, int, float mx) {
    return mx;
}
void RunAddIntoAvx2(double*, const float*, int) {}
#endif

// The largest of n cells (0 when none is above 0); NaN cells are passed over.
inline float RunMax(const float* d, int n, float mx) {
    int j = 0;
#if defined(__SSE2__)
    // Short runs (a clique's last members) are left to the plain loop.
    if (n >= 16) {
        __m128 m = _mm_set1_ps(mx);
        for (; j + 4 <= n; j += 4) m = _mm_max_ps(_mm_loadu_ps(d + j), m);
        mx = LanesMax4(m, mx);
    }
#endif
    for (; j < n; ++j) mx = d[j] > mx ? d[j] : mx;
    return mx;
}

// d[j] *= f[j] (Each) or d[j] *= x for n cells in a row, returning the
// largest product (or mx); without Max the largest isn't looked for.
template <bool Each, bool Max = true>
inline float RunProduct(float* d, const float* f, float x, int n, float mx) {
    if (n >= 16 && UseAvx2) return RunProductAvx2<Each, Max>(d, f, x, n, mx);
    int j = 0;
#if defined(__SSE2__)
    // Short runs (a clique's last members) are left to the plain loop.
    if (n >= 16) {
        const __m128 xv = _mm_set1_ps(x);
        __m128 m = _mm_setzero_ps();
        for (; j + 4 <= n; j += 4) {
            const __m128 v = _mm_mul_ps(_mm_loadu_ps(d + j), Each ? _mm_loadu_ps(f + j) : xv);
            _mm_storeu_ps(d + j, v);
            if (Max) m = _mm_max_ps(v, m);
        }
        if (Max) mx = LanesMax4(m, mx);
    }
#endif
    for (; j < n; ++j) {
        const float v = d[j] * (Each ? f[j] : x);
        d[j] = v;
        if (Max) mx = v > mx ? v : mx;
    }
    return mx;
}

template <bool Max = true>
inline float RunScale(float* d, int n, float x, float mx) {
    return RunProduct<false, Max>(d, nullptr, x, n, mx);
}

template <bool Max = true>
inline float RunTimes(float* d, const float* f, int n, float mx) {
    return RunProduct<true, Max>(d, f, 0, n, mx);
}

// d[j] *= f[q[j]] (with Set: d[j] = f[q[j]]) for n cells in a row, four
// at a time through vector stores (so that a vector read of the cells just
// after finds them whole), returning the largest product (or mx); without
// Max the largest isn't looked for.
template <bool Set, bool Max = true>
inline float GatherTimes(float* d, const float* f, const int* q, int n, float mx) {
    int j = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        __m128 m = _mm_setzero_ps();
        for (; j + 4 <= n; j += 4) {
            const __m128 g = _mm_setr_ps(f[q[j]], f[q[j + 1]], f[q[j + 2]], f[q[j + 3]]);
            const __m128 v = Set ? g : _mm_mul_ps(_mm_loadu_ps(d + j), g);
            _mm_storeu_ps(d + j, v);
            if (Max) m = _mm_max_ps(v, m);
        }
        if (Max) mx = LanesMax4(m, mx);
    }
#endif
    for (; j < n; ++j) {
        const float v = Set ? f[q[j]] : d[j] * f[q[j]];
        d[j] = v;
        if (Max) mx = v > mx ? v : mx;
    }
    return mx;
}

// The largest cell of the probability table's held slice.
float SliceMax(Clique_bn& c) {
    const float* d = c.prob.data;
    if (c.numHeld == 0) return RunMax(d, c.prob.size, 0);
    float mx = 0;
    c.slice().walkRuns([&](int a, int, int n, int la, int) {
        if (la == 1) mx = RunMax(d + a, n, mx);
        else
            for (int j = 0; j < n; ++j, a += la) mx = d[a] > mx ? d[a] : mx;
    });
    return mx;
}

// Keeps the probability table's entries in float range by moving their
// scale into the factor; only the held slice is read (the rest is 0).  `mx`
// is the slice's largest cell.
void KeepInRange(Clique_bn& c, float mx) {
    CliqTable_bn& t = c.prob;
    if (!(mx > 0 && (mx < 1e-12f || mx > 1e12f))) return;
    // In double: the float reciprocal of a denormal maximum is infinite, and
    // would turn the zero cells into NaN.
    const double inv = 1.0 / mx;
    float* w = t.data;
    bool lost = false;
    ForSlice(c, [&](int i) {
        const float a = w[i];
        w[i] = (float)(a * inv);
        lost |= Underflowed(w[i], a, 1);
    });
    if (lost) c.noteLoss();
    t.factor *= mx;
    t.floor = FloorTimes(t.floor, inv);
}

void KeepInRange(Clique_bn& c) {
    KeepInRange(c, SliceMax(c));
}

// One checked product r = x * y: notes r below the float range although
// neither factor was 0, and keeps the least positive and the largest.
inline float CheckedProduct(float x, float y, bool& fell, float& lo, float& hi) {
    const float r = x * y;
    fell |= Underflowed(r, x, y);
    lo = r > 0 && r < lo ? r : lo;
    hi = r > hi ? r : hi;
    return r;
}

// The checked products of n cells in a row: d[j] = x * y with x = d[j]
// (with Set, 1) and y = f[q[j]] (q given), f[j] (step 1) or f[0] (step 0);
// notes a product that fell below the float range although neither factor
// was 0, and keeps the least positive and the largest product.  Four cells
// at a time, with the same operations on each cell as one at a time.
template <bool Set>
inline void CheckedProducts(float* d, const float* f, const int* q, int step, int n, bool& lost, float& mn,
                            float& mx) {
    int j = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        const __m128 fmin = _mm_set1_ps(FLT_MIN), zero = _mm_setzero_ps(), top = _mm_set1_ps(FLT_MAX);
        __m128 lostMask = zero, mnv = top, mxv = _mm_set1_ps(mx);
        for (; j + 4 <= n; j += 4) {
            const __m128 x = Set ? _mm_set1_ps(1.0f) : _mm_loadu_ps(d + j);
            const __m128 y = q ? _mm_setr_ps(f[q[j]], f[q[j + 1]], f[q[j + 2]], f[q[j + 3]])
                               : step ? _mm_loadu_ps(f + j) : _mm_set1_ps(f[0]);
            const __m128 r = _mm_mul_ps(x, y);
            _mm_storeu_ps(d + j, r);
            lostMask = _mm_or_ps(lostMask, _mm_and_ps(_mm_cmplt_ps(r, fmin),
                                                      _mm_and_ps(_mm_cmpneq_ps(x, zero), _mm_cmpneq_ps(y, zero))));
            const __m128 positive = _mm_cmpgt_ps(r, zero);
            mnv = _mm_min_ps(_mm_or_ps(_mm_and_ps(positive, r), _mm_andnot_ps(positive, top)), mnv);
            mxv = _mm_max_ps(r, mxv);
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, mnv);
        for (float v : lanes) mn = v < mn ? v : mn;
        _mm_store_ps(lanes, mxv);
        for (float v : lanes) mx = v > mx ? v : mx;
        lost = lost || _mm_movemask_ps(lostMask) != 0;
    }
#endif
    float lo = mn, hi = mx;
    bool fell = false;
    for (; j < n; ++j) d[j] = CheckedProduct(Set ? 1.0f : d[j], q ? f[q[j]] : f[step ? j : 0], fell, lo, hi);
    lost = lost || fell;
    mn = lo;
    mx = hi;
}

// Multiplies the probability table's cells by factor[other] through the
// slice `sl` (walked in runs), noting underflow: only where the table's
// floor times the least positive factor could fall below the float range
// are the products checked, and then the floor is found afresh.  Returns
// the largest product, the slice's largest cell.  With `Set` the slice is
// taken to hold exactly 1 (not yet written): the factors are copied in,
// which is the same product without reading the table.
template <bool Set = false, class S>
float MultiplyChecked(Clique_bn& c, const S& sl, const float* factor, double least) {
    CliqTable_bn& t = c.prob;
    float* d = t.data;
    float mx = 0;
    if (!MayUnderflow(t.floor, (float)std::min(least, 1e30))) {
        if (sl.shortRuns()) {
            bool shaped = false, aRun = false;
            sl.walkBlocks(BlockScratch, [&](int a, int b, int n, const int* oa, const int* ob) {
                float* da = d + a;
                const float* fb = factor + b;
                if (!shaped) {
                    // The block's shape is the same at every outer position.
                    shaped = true;
                    aRun = true;
                    for (int j = 0; j < n && aRun; ++j) aRun = oa[j] == j;
                }
                if (aRun) {
                    mx = GatherTimes<Set>(da, fb, ob, n, mx);
                    return;
                }
                // The largest in a local: a store to the table can't be
                // taken to change it, so it stays in a register.
                float m = mx;
                for (int j = 0; j < n; ++j) {
                    const float v = Set ? fb[ob[j]] : da[oa[j]] * fb[ob[j]];
                    da[oa[j]] = v;
                    m = v > m ? v : m;
                }
                mx = m;
            });
            t.floor = FloorTimes(t.floor, least);
            return mx;
        }
        sl.walkRuns([&](int a, int b, int n, int la, int lb) {
            if constexpr (Set) {
                float m = mx;
                if (la == 1 && lb == 0) {
                    // One entry over the run.
                    const float v = factor[b];
                    FillFloats(d + a, n, v);
                    m = n > 0 && v > m ? v : m;
                } else {
                    for (int j = 0; j < n; ++j, a += la, b += lb) {
                        const float v = factor[b];
                        d[a] = v;
                        m = v > m ? v : m;
                    }
                }
                mx = m;
            } else if (la == 1 && lb == 0) {
                mx = RunScale(d + a, n, factor[b], mx);
            } else if (la == 1 && lb == 1) {
                mx = RunTimes(d + a, factor + b, n, mx);
            } else {
                float m = mx;
                for (int j = 0; j < n; ++j, a += la, b += lb) {
                    const float v = d[a] * factor[b];
                    d[a] = v;
                    m = v > m ? v : m;
                }
                mx = m;
            }
        });
        t.floor = FloorTimes(t.floor, least);
        return mx;
    }
    bool lost = false;
    float mn = FLT_MAX;
    if (sl.shortRuns()) {
        bool shaped = false, aRun = false;
        sl.walkBlocks(BlockScratch, [&](int a, int b, int n, const int* oa, const int* ob) {
            if (!shaped) {
                shaped = true;
                aRun = true;
                for (int j = 0; j < n && aRun; ++j) aRun = oa[j] == j;
            }
            float* da = d + a;
            const float* fb = factor + b;
            if (aRun) {
                CheckedProducts<Set>(da, fb, ob, 0, n, lost, mn, mx);
                return;
            }
            float lo = mn, hi = mx;
            for (int j = 0; j < n; ++j) {
                float* cell = da + oa[j];
                *cell = CheckedProduct(Set ? 1.0f : *cell, fb[ob[j]], lost, lo, hi);
            }
            mn = lo;
            mx = hi;
        });
    } else {
        sl.walkRuns([&](int a, int b, int n, int la, int lb) {
            if (la == 1 && (lb == 0 || lb == 1)) {
                CheckedProducts<Set>(d + a, factor + b, nullptr, lb, n, lost, mn, mx);
                return;
            }
            float lo = mn, hi = mx;
            for (int j = 0; j < n; ++j, a += la, b += lb)
                d[a] = CheckedProduct(Set ? 1.0f : d[a], factor[b], lost, lo, hi);
            mn = lo;
            mx = hi;
        });
    }
    if (lost) c.noteLoss();
    t.floor = mn;
    return mx;
}

inline void RunSumInto(double* ab, const float* d, int n);

// The sum of the probability table's held slice times its factor: each run
// of cells in a row summed in partial sums (see RunSumInto), since one
// chain of adds over the root's table would wait on each add in turn.
double SliceSum(Clique_bn& c) {
    double s = 0;
    const float* d = c.prob.data;
    if (c.numHeld == 0) {
        RunSumInto(&s, d, c.prob.size);
    } else {
        c.slice().walkRuns([&](int a, int, int n, int la, int) {
            if (la == 1) {
                RunSumInto(&s, d + a, n);
                return;
            }
            for (int j = 0; j < n; ++j, a += la) s += d[a];
        });
    }
    return s * c.prob.factor;
}

// Fills the probability table with `v` on its held slice and 0 elsewhere.
void FillSlice(Clique_bn& c, float v) {
    CliqTable_bn& t = c.prob;
    if (c.numHeld == 0) {
        t.fill(v);
        return;
    }
    t.fill(0);
    float* d = t.data;
    ForSlice(c, [&](int i) { d[i] = v; });
    t.floor = v > 0 ? v : 0;
}

// ---- Shapes ----

// The strides in `sep` of each member of `c` (0 for members outside it).
void SepStridesFor(const Clique_bn& c, const Clique_bn& sep, std::vector<int>& out) {
    out.assign((size_t)c.num(), 0);
    for (int j = 0; j < sep.num(); ++j) {
        const int at = c.indexOf(sep[j]);
        ASSERT_hv(at >= 0);
        out[(size_t)at] = sep.strides[(size_t)j];
    }
}

// The root that leaves the least to walk twice.  Every clique between a
// finding and the root is walked on the way in and again on the way out,
// the root once: so the root is the clique that makes the expected cells of
// those paths least, as if four findings were entered on nodes drawn at
// random.  A finding on node x is entered into the clique holding x nearest
// the root, so a clique v (not the root) is on its path when x is in v's
// subtree (seen from the root) but not in its separator towards the root.
// The expectation for every root comes from one walk of the tree from
// clique 0 and one back.  Decision nets keep clique 0, which their
// elimination order made the root; a tree too small to matter as well.
Clique_bn* PickRoot(Bnet_bn* net) {
    Clique_bn* first = net->junctree[0];
    const int nc = net->junctree.num();
    if (nc < 3 || net->isDecnNet() || !ChooseTreeRoot) return first;
    // The tree from clique 0: its order and each clique's parent.
    std::vector<Clique_bn*> order{first};
    std::vector<int> parent((size_t)nc, -2), sepUp((size_t)nc, 0);
    parent[0] = -1;
    for (size_t at = 0; at < order.size(); ++at) {
        Clique_bn* c = order[at];
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            Clique_bn* o = c->neighs[i];
            if (o->number < 0 || o->number >= nc || parent[(size_t)o->number] != -2) continue;
            parent[(size_t)o->number] = c->number;
            sepUp[(size_t)o->number] = c->seps[i]->num();
            order.push_back(o);
        }
    }
    if ((int)order.size() != nc) return first;
    // Per clique, the nodes whose clique nearest clique 0 it is (own), and
    // how many such lie in its subtree (below).
    std::unordered_map<const Bnode_bn*, int> nearest;
    std::vector<double> own((size_t)nc, 0), below((size_t)nc, 0);
    for (Clique_bn* c : order)
        for (int m = 0; m < c->num(); ++m)
            if (nearest.emplace((*c)[m], c->number).second) own[(size_t)c->number] += 1;
    const double n = (double)nearest.size();
    if (n == 0) return first;
    for (size_t i = order.size(); i-- > 0;) {
        const int v = order[i]->number;
        below[(size_t)v] += own[(size_t)v];
        if (parent[(size_t)v] >= 0) below[(size_t)parent[(size_t)v]] += below[(size_t)v];
    }
    // The chance that one of four findings' paths takes in a clique whose
    // subtree holds `count` nodes that its separator towards the root doesn't.
    auto taken = [n](double count) {
        const double miss = 1 - count / n;
        return 1 - miss * miss * miss * miss;
    };
    // A clique's share of the paths with clique 0 the root: the nodes of its
    // subtree (the below[v] whose nearest clique lies there, and its members
    // nearest elsewhere) less those of its separator towards clique 0.
    auto downward = [&](const Clique_bn* c) {
        const int v = c->number;
        return c->sizespace * taken(below[(size_t)v] + c->num() - own[(size_t)v] - sepUp[(size_t)v]);
    };
    double base = 0;
    for (size_t i = 1; i < order.size(); ++i) base += downward(order[i]);
    std::vector<double> change((size_t)nc, 0);
    Clique_bn* best = first;
    double bestCost = base;
    // change[v]: the cost with root v less that with root 0.  Moving the
    // root from p to its child v takes v's share out, and brings p's in as
    // seen from v: p's subtree then holds every node but the below[v] whose
    // cliques all lie in v's subtree, and p's separator towards v is v's.
    for (size_t i = 1; i < order.size(); ++i) {
        const Clique_bn* c = order[i];
        const int v = c->number, p = parent[(size_t)v];
        const Clique_bn* up = net->junctree[p];
        change[(size_t)v] = change[(size_t)p] - downward(c) + up->sizespace * taken(n - below[(size_t)v] - sepUp[(size_t)v]);
        if (base + change[(size_t)v] < bestCost * (1 - 1e-9)) {
            bestCost = base + change[(size_t)v];
            best = net->junctree[v];
        }
    }
    return best;
}

// Builds the walk order from the root (PickRoot) and every stride table.
void ShapeTree(Bnet_bn* net) {
    if (net->junctree.num() == 0) return;
    Clique_bn* root = PickRoot(net);
    for (Clique_bn* c : net->junctree) {
        c->shape();
        c->sepStrides.resize(c->neighs.size());
        c->sepSlices.assign(c->neighs.size(), SliceCache_bn());
        c->backIndex.resize(c->neighs.size());
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            c->seps[i]->shape();
            SepStridesFor(*c, *c->seps[i], c->sepStrides[i]);
            Clique_bn* o = c->neighs[i];
            for (size_t j = 0; j < o->neighs.size(); ++j)
                if (o->neighs[j] == c && o->seps[j] == c->seps[i]) c->backIndex[i] = (int)j;
        }
        c->up = nullptr;
        c->upIndex = -1;
    }
    root->treeOrder.clear();
    root->treeOrder.push_back(root);
    for (size_t at = 0; at < root->treeOrder.size(); ++at) {
        Clique_bn* c = root->treeOrder[at];
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            Clique_bn* o = c->neighs[i];
            if (o == c->up) continue;
            o->up = c;
            o->upIndex = c->backIndex[i];
            root->treeOrder.push_back(o);
        }
    }
    std::vector<Clique_bn*> all;
    for (Clique_bn* c : net->junctree) {
        all.push_back(c);
        for (size_t i = 0; i < c->neighs.size(); ++i)
            if (c->number < c->neighs[i]->number) all.push_back(c->seps[i]);
    }
    ShapeKnownStates(*root, all);
}

// ---- Table fills ----

// Mixes v into the stamp h (a 64-bit finaliser, so that every bit of both
// moves the result).
inline uint64_t MixStamp(uint64_t h, uint64_t v) {
    uint64_t x = h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

using FillScan_bn = Clique_bn::FillScan_bn;

// The entries' bits in four lanes: eight entries at a time, then the last
// cells % 8 one at a time, lane after lane.
void FoldEntries(const float* table, int cells, uint64_t* lane) {
    lane[0] = 0x243f6a8885a308d3ull, lane[1] = 0x13198a2e03707344ull;
    lane[2] = 0xa4093822299f31d0ull, lane[3] = 0x082efa98ec4e6c89ull;
    auto fold = [](uint64_t& l, uint64_t w) {
        l = (l ^ w) * 0x9e3779b97f4a7c15ull;
        l ^= l >> 32;
    };
    int i = 0;
    for (; i + 8 <= cells; i += 8) {
        uint64_t w[4];
        std::memcpy(w, table + i, sizeof w);
        for (int k = 0; k < 4; ++k) fold(lane[k], w[k]);
    }
    for (int k = 0; i < cells; ++i, ++k) {
        uint32_t w;
        std::memcpy(&w, table + i, sizeof w);
        fold(lane[k % 4], w);
    }
}

// Whether every whole row of n entries of the table has clean entries,
// none below 0, that sum to 1 (within 1e-5).
bool RowsOfOne(const float* table, int cells, int n) {
    for (int r = 0; r + n <= cells; r += n) {
        double sum = 0;
        for (int j = 0; j < n; ++j) {
            const float e = table[r + j];
            if (IsSpecial(e) || e < 0) return false;
            sum += e;
        }
        if (std::fabs(sum - 1) > 1e-5) return false;
    }
    return true;
}

// Scans a table's entries into s (its lanes folded already); rows of n.
void ScanEntries(const float* table, int cells, int n, FillScan_bn& s) {
    s.clean = true;
    for (int i = 0; s.clean && i < cells; ++i) s.clean = !IsSpecial(table[i]) && table[i] >= 0;
    float least = FLT_MAX, top = 0, lowRow = FLT_MAX;
    for (int i = 0; i < cells; ++i)
        if (table[i] > 0 && table[i] < least) least = table[i];
    if (n > 0 && cells % n == 0) {
        for (int r = 0; r < cells; r += n) {
            float rowTop = 0;
            for (int j = 0; j < n; ++j) rowTop = table[r + j] > rowTop ? table[r + j] : rowTop;
            top = rowTop > top ? rowTop : top;
            lowRow = rowTop < lowRow ? rowTop : lowRow;
        }
    }
    s.least = least;
    s.top = top;
    s.lowRow = lowRow;
    s.rowsOne = s.clean && n > 0 && cells % n == 0 && RowsOfOne(table, cells, n);
}

// The scan of a table into slot s: kept from the last fill where the slot
// holds the same entries, length and lanes.
const FillScan_bn& ScanOfTable(const float* table, int cells, int n, FillScan_bn& s) {
    uint64_t lane[4];
    FoldEntries(table, cells, lane);
    if (s.data == table && s.cells == cells && s.rowLength == n && std::memcmp(lane, s.lane, sizeof lane) == 0) return s;
    s.data = table;
    s.cells = cells;
    s.rowLength = n;
    s.ordered.clear();
    std::memcpy(s.lane, lane, sizeof lane);
    ScanEntries(table, cells, n, s);
    return s;
}

// Mixes into h the stamp of a node's table multiplied into clique c as
// MultiplyInto reads it: the node, the table's nodes (with the state of
// each one outside the clique) and the bits of its entries, as `scan` folded them.
uint64_t StampOfFill(uint64_t h, const Clique_bn& c, const Bnode_bn& node, const BndList_bn& nodes,
                     const FillScan_bn& scan) {
    h = MixStamp(h, (uint64_t)(uintptr_t)&node);
    int cells = 1;
    for (Bnode_bn* nd : nodes) {
        h = MixStamp(h, (uint64_t)(uintptr_t)nd);
        if (c.indexOf(nd) < 0) h = MixStamp(h, (uint64_t)(int64_t)nd->state39);
        cells *= nd->getNumStates();
    }
    h = MixStamp(h, (uint64_t)cells);
    for (uint64_t l : scan.lane) h = MixStamp(h, l);
    return h;
}

// Multiplies `table` (over `nodes`, last fastest) into the clique's table;
// nodes outside the clique are read at their scratch state.  A probability
// table is kept in float range after.
// With `onesPending` the probability table's slice is taken to be all ones
// not yet written (the first table multiplied into a fresh clique), and the
// flag is cleared.
// `least`, when known, is the least positive entry among the table's first
// `leastCells`.
void MultiplyInto(Clique_bn& c, CliqTable_bn& dest, const BndList_bn& nodes, const float* table, bool add,
                  bool* onesPending = nullptr, float least = 0, int leastCells = 0) {
    const int k = c.num();
    int sub[64];
    std::vector<int> bigsub;
    int* s = sub;
    if (k > 64) {
        bigsub.assign((size_t)k, 0);
        s = bigsub.data();
    } else {
        for (int i = 0; i < k; ++i) s[i] = 0;
    }
    int stride = 1, base = 0;
    for (int j = nodes.num() - 1; j >= 0; --j) {
        Bnode_bn* nd = nodes[j];
        const int at = c.indexOf(nd);
        if (at >= 0) s[at] += stride;
        else base += (nd->state39 > 0 ? nd->state39 : 0) * stride;
        stride *= nd->getNumStates();
    }
    float* d = dest.data;
    // Utility tables are added whole; probabilities only on the held slice.
    if (add) {
        WalkMapped(k, c.dims.data(), s, dest.size, base, [&](int i, int t) { d[i] += table[t]; });
        return;
    }
    TableSlice_bn sl;
    sl.build(c, [s](int m) { return s[m]; }, base);
    if (leastCells != stride) {
        least = FLT_MAX;
        for (int i = 0; i < stride; ++i)
            if (table[i] > 0 && table[i] < least) least = table[i];
    }
    if (onesPending && *onesPending) {
        *onesPending = false;
        KeepInRange(c, MultiplyChecked<true>(c, sl, table, least));
    } else {
        KeepInRange(c, MultiplyChecked(c, sl, table, least));
    }
}

// The node's CPT as plain probabilities: rows with undefined entries become
// uniform, markers and negative entries 0.  Returns the data directly when
// nothing needs changing.  `scan` is set to the scan of the table returned:
// `kept` (kept from the last fill where the entries are the same), or
// `spare` for a copy.
const float* CPTForInference(Bnode_bn& node, std::vector<float>& copy, FillScan_bn& kept, FillScan_bn& spare,
                             const FillScan_bn*& scan) {
    PotTable_bn* p = node.rel.probs;
    const int n = node.getNumStates();
    const int total = p->numEntries;
    scan = &ScanOfTable(p->data, total, n, kept);
    if (p->factor == 1 && scan->clean) return p->data;
    // The copy's memory counts against the library's limit; null when it
    // cannot be had.
    if ((size_t)total > copy.capacity() && !WorkingMemoryFits(4.0 * total)) return nullptr;
    copy.assign((size_t)total, 0);
    for (int r = 0; r + n <= total; r += n) {
        bool undef = false;
        for (int j = 0; j < n; ++j) undef = undef || p->data[r + j] == UndefFloat_hv;
        for (int j = 0; j < n; ++j) {
            const float e = p->data[r + j];
            copy[(size_t)(r + j)] = undef ? 1.0f / (float)n : (IsSpecial(e) || e < 0) ? 0 : (float)(e * p->factor);
        }
    }
    FoldEntries(copy.data(), total, spare.lane);
    ScanEntries(copy.data(), total, n, spare);
    scan = &spare;
    return copy.data();
}

bool HasUsableCPT(const Bnode_bn& node) {
    const PotTable_bn* p = node.rel.probs;
    return p && p->data && p->numEntries > 0 && p->nodes.num() == node.preds.num() + 1;
}

rept_hv* AllocateTables(Bnet_bn* net) {
    const bool decn = net->isDecnNet();
    for (Clique_bn* c : net->junctree) {
        const int cells = c->numCells();
        if (cells < 0 || !c->prob.alloc(cells) || (decn && !c->util.alloc(cells))) goto fail;
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            if (c->number > c->neighs[i]->number) continue;
            Clique_bn* s = c->seps[i];
            const int sc = s->numCells();
            s->kept.reset();
            s->oldAt = nullptr;
            if (sc < 0 || !s->prob.alloc(sc) || !s->prob2.alloc(sc)) goto fail;
            if (decn && (!s->util.alloc(sc) || !s->util2.alloc(sc))) goto fail;
        }
    }
    return Okay_rept_hv;
fail:
    DeAllocateCliquePotentials(net);
    return newerr_mem_hv(-2698, 4 * TotalCliqueSizes(net, false, nullptr, nullptr, nullptr), "to do >-exact_inference");
}

}  // namespace

void DeAllocateCliquePotentials(Bnet_bn* net) {
    for (Clique_bn* c : net->junctree) {
        c->prob.free();
        c->prob2.free();
        c->util.free();
        c->util2.free();
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            if (c->number > c->neighs[i]->number) continue;
            Clique_bn* s = c->seps[i];
            s->prob.free();
            s->prob2.free();
            s->util.free();
            s->util2.free();
            s->acc = nullptr;
            s->kept.reset();
            s->oldAt = nullptr;
        }
    }
}

namespace {

// Each node's table is multiplied into its clique from objects of its own
// scattered in memory, which a round's walks over the large tables have
// pushed out of the caches: waiting for them one after another costs more
// than the small tables' products.  So the fill asks for them ahead, in
// steps that follow the pointers: a node's object eight nodes ahead, its
// table and clique objects four ahead, their arrays two ahead.
void AskAheadForFill(const BndList_bn& nodes, int at) {
    const int n = nodes.num();
    if (at + 8 < n) {
        const char* o = (const char*)nodes[at + 8];
        for (size_t l = 0; l < sizeof(Bnode_bn); l += 64) __builtin_prefetch(o + l);
    }
    if (at + 4 < n) {
        const Bnode_bn* x = nodes[at + 4];
        if (x->rel.probs) __builtin_prefetch(x->rel.probs);
        if (const char* h = (const char*)x->homecliq)
            for (size_t l = 0; l < 256; l += 64) __builtin_prefetch(h + l);
    }
    if (at + 2 < n) {
        const Bnode_bn* x = nodes[at + 2];
        if (const PotTable_bn* p = x->rel.probs) {
            __builtin_prefetch(p->data);
            __builtin_prefetch(p->nodes.arr);
        }
        if (const Clique_bn* h = x->homecliq) {
            __builtin_prefetch(h->prob.data, 1);
            __builtin_prefetch(h->dims.data());
            __builtin_prefetch(h->strides.data());
            __builtin_prefetch(h->held.data());
            __builtin_prefetch(h->arr);
        }
    }
}

// What a fill knows of the node tables it leaves to a clique's first walk:
// whether it may still leave them (`open`), a lower bound on the largest
// cell of their product and an upper bound on it.
struct LeftFills_bn {
    bool open = false;
    double low = 1, high = 1;
};

// The node table (over `nodes`, last fastest; its scan in `scan`) laid out
// with its nodes in the clique's order, where they come in another order
// and the table is small beside the clique; else the table itself.  With
// the nodes in the clique's order, every eight cells in a row of the
// clique's table meet cells of the copy at most eight apart, which the
// walks read in one vector each; in another order they may lie far apart.
// The copy is kept in the scan until the entries change; `strides` (each
// member's stride in the table) become those of the copy.
const float* InCliqueOrder(const Clique_bn& c, const BndList_bn& nodes, const float* table, int cells, FillScan_bn& scan,
                           std::vector<int>& strides) {
    const int m = nodes.num();
    if (m > 64 || (double)cells * 32 > (double)c.prob.size) return table;
    int at[64];
    bool inOrder = true;
    for (int j = 0; j < m; ++j) {
        at[j] = c.indexOf(nodes[j]);
        for (int i = 0; i < j; ++i)
            if (at[i] == at[j]) return table;   // a member twice over: left as it is
        inOrder = inOrder && (j == 0 || at[j] > at[j - 1]);
    }
    if (inOrder) return table;
    // Each member's stride in the copy: the product of the states of the
    // members after it in the clique.
    int copyStride[64];
    for (int j = 0; j < m; ++j) {
        int st = 1;
        for (int i = 0; i < m; ++i)
            if (at[i] > at[j]) st *= nodes[i]->getNumStates();
        copyStride[j] = st;
    }
    if (scan.ordered.size() != (size_t)cells || !std::equal(at, at + m, scan.orderedAt.begin(), scan.orderedAt.end())) {
        scan.ordered.resize((size_t)cells);
        scan.orderedAt.assign(at, at + m);
        // Odometer over the table's cells in its own order.
        int idx[64] = {};
        int to = 0;
        for (int i = 0; i < cells; ++i) {
            scan.ordered[(size_t)to] = table[i];
            for (int j = m - 1; j >= 0; --j) {
                to += copyStride[j];
                if (++idx[j] < nodes[j]->getNumStates()) break;
                to -= copyStride[j] * idx[j];
                idx[j] = 0;
            }
        }
    }
    for (int j = 0; j < m; ++j) strides[(size_t)at[j]] = copyStride[j];
    return scan.ordered.data();
}

// Leaves the node's table (its CPT's own entries) to the clique's first
// walk, where that walk makes the same cells as multiplying it in now:
// every member of the table is in the clique, no product can fall below the
// float range (as MultiplyChecked finds it), and the largest cell of the
// product stays well within range, so that keeping it in range moves
// nothing (at least the product of the least row maxima: picking the
// nodes' states parents first, each row at its largest, gives a cell that
// large).  The clique's floor becomes what the product would leave.
bool LeaveToWalk(Clique_bn& c, const Bnode_bn& node, const float* table, FillScan_bn& scan, LeftFills_bn& lf) {
    const BndList_bn& nodes = node.rel.probs->nodes;
    const int n = node.getNumStates();
    const int cells = node.rel.probs->numEntries;
    if (n <= 0 || cells % n != 0 || nodes.num() == 0 || nodes[nodes.num() - 1] != &node) return false;
    const float least = scan.least, top = scan.top, lowRow = scan.lowRow;
    const double low = lf.low * lowRow, high = lf.high * top;
    if (MayUnderflow(c.prob.floor, (float)std::min((double)least, 1e30)) || !(low >= 2e-12) || !(high <= 1e11))
        return false;
    if ((size_t)c.numFillLeft >= c.fillLeft.size()) c.fillLeft.resize((size_t)c.numFillLeft + 1);
    Clique_bn::FillLeft_bn& f = c.fillLeft[(size_t)c.numFillLeft];
    f.strides.assign((size_t)c.num(), 0);
    int stride = 1;
    for (int j = nodes.num() - 1; j >= 0; --j) {
        const int at = c.indexOf(nodes[j]);
        if (at < 0) return false;
        f.strides[(size_t)at] += stride;
        stride *= nodes[j]->getNumStates();
    }
    if (stride != cells) return false;
    f.table = InCliqueOrder(c, nodes, table, cells, scan, f.strides);
    f.cells = cells;
    f.least = least;
    ++c.numFillLeft;
    c.onesLeft = true;
    c.prob.floor = FloorTimes(c.prob.floor, least);
    lf.low = low;
    lf.high = high;
    return true;
}

}  // namespace

rept_hv* InitCliquesPotentials(Bnet_bn* net, bool leaveOnes) {
    if (net->junctree.num() == 0) return Okay_rept_hv;
    const bool decn = net->isDecnNet();
    // Every table starts held at the states known now: 1 on that slice and 0
    // elsewhere, which is the evidence of those states already in.
    ResetKnownStates(*Root(net));
    Root(net)->lostMass = false;
    // The ones of a clique's slice are written by the first table multiplied
    // into it (as that table's entries), or filled in at the end for a
    // clique that takes none; cells outside the slice are zeroed now.
    // Kept per thread between calls: a belief update per case allocates
    // nothing here once the largest tree has been seen.
    thread_local std::vector<char> pending;
    pending.assign((size_t)net->junctree.num(), 0);
    // Large unheld cliques may leave their node tables to their first walk
    // (see LeaveToWalk).
    thread_local std::vector<LeftFills_bn> left;
    left.assign((size_t)net->junctree.num(), LeftFills_bn{});
    for (Clique_bn* c : net->junctree) {
        c->onesLeft = false;
        c->numFillLeft = 0;
        c->holdKnown();
        c->fillStamp = MixStamp((uint64_t)c->number, (uint64_t)c->prob.size);
        left[(size_t)c->number].open =
            leaveOnes && LeaveFillsToWalks && c->numHeld == 0 && c->prob.size >= FusedWalkMinCells;
        if (c->prob.size > 0) {
            if (c->numHeld > 0) c->prob.fill(0);
            c->prob.factor = 1;
            c->prob.floor = 1;
            pending[(size_t)c->number] = 1;
        } else {
            FillSlice(*c, 1);
        }
        if (c->util.isAllocated()) c->util.fill(0);
        c->pending.clear();
        c->status = CLIQ_NEWS;
        std::fill(c->msgflags.begin(), c->msgflags.end(), 0);
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            if (c->number > c->neighs[i]->number) continue;
            Clique_bn& sep = *c->seps[i];
            sep.holdKnown();
            // An unheld separator's ones are read by nobody: a message over
            // ones skips dividing by them and writes every cell (see
            // FinishMessage), so they are only noted.
            if (sep.numHeld > 0) {
                FillSlice(sep, 1);
            } else {
                sep.prob.factor = 1;
                sep.prob.floor = 1;
            }
            sep.oldAt = nullptr;
            sep.onesMessage = true;
            if (c->seps[i]->util.isAllocated()) c->seps[i]->util.fill(0);
        }
    }
    // Constant parents are read at their values.
    for (Bnode_bn* nd : net->nodes)
        if (nd->kind == CONSTANT_NODE) nd->state39 = nd->finding.state;
    std::vector<float> copy;
    FillScan_bn spare;
    // The tables each clique has taken so far: its slot in fillScans.
    thread_local std::vector<int> fillsTaken;
    fillsTaken.assign((size_t)net->junctree.num(), 0);
    for (int at = 0; at < net->nodes.num(); ++at) {
        AskAheadForFill(net->nodes, at);
        Bnode_bn* nd = net->nodes[at];
        if (nd->kind == NATURE_NODE || nd->kind == DISCONNECTED_NODE) {
            Clique_bn* h = nd->homecliq;
            ASSERT_hv(h != nullptr);
            if (!nd->rel.probs_norm && nd->rel.probs) nd->rel.normalize_();
            const bool hp = h->number >= 0 && h->number < (int)pending.size() && pending[(size_t)h->number];
            // Open while nothing has been written into the clique's table.
            LeftFills_bn* lf = left[(size_t)h->number].open ? &left[(size_t)h->number] : nullptr;
            if (HasUsableCPT(*nd)) {
                const size_t slot = (size_t)fillsTaken[(size_t)h->number]++;
                if (slot >= h->fillScans.size()) h->fillScans.resize(slot + 1);
                const FillScan_bn* found = nullptr;
                const float* cpt = CPTForInference(*nd, copy, h->fillScans[slot], spare, found);
                if (!cpt) {
                    // The tables are freed, as after any failure to make
                    // them: the next update makes them afresh.
                    rept_hv* r = newerr_mem_hv(-2699, 4.0 * nd->rel.probs->numEntries,
                                               "to handle incomplete >-CPTable-s for inference");
                    DeAllocateCliquePotentials(net);
                    if (net->junc_step > JS_TREE) net->junc_step = JS_TREE;
                    return r;
                }
                FillScan_bn& scan = h->fillScans[slot];
                h->fillStamp = StampOfFill(h->fillStamp, *h, *nd, nd->rel.probs->nodes, *found);
                if (lf && cpt == nd->rel.probs->data && LeaveToWalk(*h, *nd, cpt, scan, *lf)) {
                    pending[(size_t)h->number] = 0;
                    continue;
                }
                // The tables left so far are written before this one.
                if (lf) lf->open = false;
                WriteOnesLeft(*h);
                bool ones = pending[(size_t)h->number] != 0;
                MultiplyInto(*h, h->prob, nd->rel.probs->nodes, cpt, false, &ones, found->least,
                             nd->rel.probs->numEntries);   // kept in range there
                pending[(size_t)h->number] = 0;
            } else if (lf) {
                // Uniform: its scale alone (a table left to the walk has its
                // largest cell well within range, so nothing moves).
                if (nd->getNumStates() > 1) h->prob.factor /= nd->getNumStates();
                h->fillStamp = MixStamp(MixStamp(h->fillStamp, (uint64_t)(uintptr_t)nd), (uint64_t)nd->getNumStates());
            } else {
                if (hp) {
                    FillSlice(*h, 1);
                    pending[(size_t)h->number] = 0;
                }
                if (nd->getNumStates() > 1) h->prob.factor /= nd->getNumStates();   // uniform
                h->fillStamp = MixStamp(MixStamp(h->fillStamp, (uint64_t)(uintptr_t)nd), (uint64_t)nd->getNumStates());
                KeepInRange(*h);
            }
        } else if (nd->kind == UTILITY_NODE && decn) {
            Clique_bn* h = nd->homecliq;
            ASSERT_hv(h != nullptr);
            if (!h->util.isAllocated()) continue;
            if (nd->calcval.real != UndefDbl_hv) {
                for (int i = 0; i < h->util.size; ++i) h->util.data[i] += (float)nd->calcval.real;
            } else if (nd->rel.determinv) {
                const int configs = nd->rel.numConfigs();
                copy.assign((size_t)(configs > 0 ? configs : 1), 0);
                for (int i = 0; i < configs; ++i) {
                    const float e = nd->rel.determinv[i];
                    copy[(size_t)i] = IsSpecial(e) ? 0 : e;
                }
                MultiplyInto(*h, h->util, nd->preds, copy.data(), true);
            }
        }
    }
    // A clique that took no table is all ones on its slice: unheld, it may
    // be left unwritten for its first message to be copied into.
    for (Clique_bn* c : net->junctree) {
        if (!pending[(size_t)c->number]) continue;
        if (leaveOnes && c->numHeld == 0) {
            c->onesLeft = true;
        } else if (c->numHeld > 0) {
            // Zeroed above: only its slice is written.
            float* d = c->prob.data;
            ForSlice(*c, [d](int i) { d[i] = 1; });
        } else {
            FillSlice(*c, 1);
        }
    }
    Clique_bn* root = Root(net);
    root->mpeTables = net->mpeMode;
    return Okay_rept_hv;
}

rept_hv* VastTablesRept() {
    rept_hv* r = newerr_hv(-3765,
                           "compiled successfully, but will not be able to do >-exact_inference because the "
                           "tables would be vastly too large (unless significant findings are entered)");
    if (r) r->addCategory(OUT_OF_MEMORY_COND);
    return r;
}

rept_hv* OverMemoryLimitRept(Bnet_bn* net, double bytes) {
    return newerr_mem_hv(-3632, bytes, "to compile/update >-net '%s' (see >-LimitMemoryUsage_hv)", net->name);
}

rept_hv* MakeCliquesPotentials(Bnet_bn* net, bool leaveOnes) {
    const double bytes = 4 * TotalCliqueSizes(net, true, nullptr, nullptr, nullptr);
    const bool inside = CurrentAPIFuncName != nullptr;
    if (bytes > 1e13) {
        if (inside) return VastTablesRept();
        return newerr_mem_hv(-2759, bytes, "to compile/update this >-net");
    }
    if (inside && bytes > MaxMemoryLimit) return OverMemoryLimitRept(net, bytes);
    ShapeTree(net);
    // Decisions start undecided: their policy tables are remade, unless
    // they hold decision optimisation's answer, which stands until a change.
    const bool keepPolicies = net->holdsOptimizedAnswer();
    for (Bnode_bn* nd : net->nodes)
        if (nd->kind == DECISION_NODE && !keepPolicies) {
            const int configs = nd->rel.numConfigs();
            int* t = new int[(size_t)(configs > 0 ? configs : 1)];
            for (int i = 0; i < configs; ++i) t[i] = -3;
            nd->rel.setDeterminTable(t);
        }
    if (rept_hv* r = AllocateTables(net)) return r;
    return InitCliquesPotentials(net, leaveOnes);
}

// ---- Evidence ----------------------------------------------------------------------------------

void FindingsToCalcVal(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes) {
        if (!nd) continue;
        if (nd->calcval.isValuU()) nd->calcval.likeli = nullptr;
        else nd->calcval.deleteLikeli_();
        nd->calcval.state = nd->finding.state;
        nd->calcval.real = nd->finding.real;
        if (nd->finding.isValuU()) nd->calcval.upper = nd->finding.upper;
        else if (nd->finding.likeli) {
            const int n = nd->getNumStates();
            nd->calcval.likeli = new float[(size_t)(n > 0 ? n : 1)];
            std::memcpy(nd->calcval.likeli, nd->finding.likeli, sizeof(float) * (size_t)n);
        }
    }
}

void EvidenceToPotential(Bnode_bn& node, const float* likelihood) {
    ASSERT_hv(node.kind != CONSTANT_NODE && node.kind != UTILITY_NODE);
    ASSERT_hv(node.homecliq != nullptr);
    ASSERT_hv(node.net && node.net->junc_step >= TABLES_ALLOC_JS);
    // From stage 4 on every node's calculated value is in its home clique
    // already: multiplying the whole of it again would count an earlier
    // likelihood twice, so the tables are filled afresh at the next update.
    if (!likelihood && node.net->junc_step >= JS_EVIDENCE) {
        if (node.calcval.state >= 0 || node.calcval.hasLikeli()) node.net->invalidateJuncTablesInit();
        return;
    }
    const float* vec = likelihood;
    if (!vec && node.calcval.hasLikeli()) vec = node.calcval.likeli;
    const int known = KnownState(node);
    if (!vec && known < 0) return;
    // A known state is taken by holding the home clique at it: its table is
    // zeroed outside that state once, and later operations walk only the
    // slice.  A vector is multiplied into the slice.
    Clique_bn& c = *node.homecliq;
    const int at = c.indexOf(&node);
    ASSERT_hv(at >= 0);
    if (!NoteKnownState(c, at) || c.collapse() < 0) {
        node.net->invalidateJuncTablesInit();
        return;
    }
    if (vec && at >= 0) {
        WriteOnesLeft(c);
        bool lost = false;
        if (c.held[(size_t)at] >= 0) {
            const float w = vec[c.held[(size_t)at]];
            if (w != 1) {
                float* d = c.prob.data;
                ForSlice(c, [&](int i) {
                    const float a = d[i];
                    d[i] = a * w;
                    lost |= Underflowed(d[i], a, w);
                });
            }
        } else {
            TableSlice_bn sl;
            sl.build(c, [at](int m) { return m == at ? 1 : 0; }, 0);
            float* d = c.prob.data;
            sl.walk([&](int i, int t) {
                const float a = d[i];
                d[i] = a * vec[t];
                lost |= Underflowed(d[i], a, vec[t]);
            });
        }
        if (lost) c.noteLoss();
        c.prob.floor = 0;   // found afresh by the next product
        KeepInRange(c);
    }
    c.status = CLIQ_NEWS;
    std::fill(c.msgflags.begin(), c.msgflags.end(), 0);
}

void EvidenceToPotentials(Bnet_bn* net) {
    for (Bnode_bn* nd : net->nodes) {
        if (nd->kind != NATURE_NODE && nd->kind != DISCONNECTED_NODE && nd->kind != DECISION_NODE) continue;
        if (nd->calcval.state >= 0 || nd->calcval.hasLikeli()) EvidenceToPotential(*nd, nullptr);
    }
}

// ---- Messages ----------------------------------------------------------------------------------

namespace {

// Adds the run's cells da[oa[j]] into the separator cells ab[ob[j]], j < n,
// each add in the walk's order; the sum of the separator cell being added
// to is kept in a register while the cells meet it in a row.
inline void AddRunToSeparator(double* ab, const float* da, const int* oa, const int* ob, int n) {
    int cur = ob[0];
    double sum = ab[cur];
    for (int j = 0; j < n; ++j) {
        if (ob[j] != cur) {
            ab[cur] = sum;
            cur = ob[j];
            sum = ab[cur];
        }
        sum += da[oa[j]];
    }
    ab[cur] = sum;
}

// A separator holds the double sums of a message only from its clique's
// walk to the end of the message: they go in the thread's scratch, one
// stretch per separator the clique is about to send to (each a whole
// number of cache lines), so the tree keeps no double table per separator.
thread_local std::vector<double> SumScratch;

// Gives the separators at the clique's `count` neighbour indexes `nis`
// their stretches of the scratch, valid until the next call.
void BindSums(Clique_bn& c, const int* nis, int count) {
    auto stretch = [&](int i) { return ((size_t)c.seps[(size_t)nis[i]]->prob.size + 7) & ~(size_t)7; };
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += stretch(i);
    if (SumScratch.size() < total) SumScratch.resize(total);
    double* at = SumScratch.data();
    for (int i = 0; i < count; ++i) {
        c.seps[(size_t)nis[i]]->acc = at;
        at += stretch(i);
    }
}

// Marginal of `src` (a table of clique c) on the separator at neighbour
// index `ni`, by sums or by maxima, into the separator's accumulator.
void Marginal(Clique_bn& c, const CliqTable_bn& src, int ni, bool byMax) {
    Clique_bn& sep = *c.seps[(size_t)ni];
    double* acc = sep.acc;
    ForSlice(sep, [&](int i) { acc[i] = 0; });
    const float* d = src.data;
    const SliceCache_bn& sl = c.sepSlice(ni);
    if (byMax) sl.walk([&](int i, int t) {
        if (d[i] > acc[t]) acc[t] = d[i];
    });
    else if (sl.shortRuns()) sl.walkBlocks(BlockScratch, [&](int a, int b, int n, const int* oa, const int* ob) {
        AddRunToSeparator(acc + b, d + a, oa, ob, n);
    });
    else sl.walkRuns([&](int a, int b, int n, int la, int lb) { AddRunInto(acc, d, a, b, n, la, lb); });
}

#if defined(__SSE2__)
// The two floats at p as two doubles.
inline __m128d PairAsDoubles(const float* p) {
    return _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*)p));
}

// Keeps two cells of a new message: keep[0..1] = (float)a; a positive sum
// that falls below the float range there is noted in lostMask.
inline void KeepTwo(float* keep, __m128d a, __m128d& lostMask) {
    const __m128 f = _mm_cvtpd_ps(a);
    _mm_storel_pi((__m64*)keep, f);
    lostMask = _mm_or_pd(lostMask, _mm_and_pd(_mm_cmplt_pd(_mm_cvtps_pd(f), _mm_set1_pd((double)FLT_MIN)),
                                              _mm_cmpgt_pd(a, _mm_setzero_pd())));
}
#endif

#if defined(__x86_64__)
// KeepTwo for four cells (AVX2).
__attribute__((target("avx2"))) inline void KeepFour(float* keep, __m256d a, __m256d& lostMask) {
    const __m128 f = _mm256_cvtpd_ps(a);
    _mm_storeu_ps(keep, f);
    lostMask = _mm256_or_pd(lostMask, _mm256_and_pd(_mm256_cmp_pd(_mm256_cvtps_pd(f), _mm256_set1_pd((double)FLT_MIN),
                                                                  _CMP_LT_OS),
                                                    _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_GT_OS)));
}

// What the steps of RatiosInFours gather over the cells: the largest and
// the least positive ratio per lane, whether a ratio fell below the float
// range, whether one is off 1, and whether a cell of the message kept in
// the same pass fell below the float range.
struct RatioLanes_bn {
    __m256d top, low, lostMask, offMask, keptLostMask;
};

// The steps of RatiosInFours over cells i to end (a multiple of four
// apart); with Ones, the test whether each ratio is 1 besides.
template <bool OldOnes, bool Ones>
__attribute__((target("avx2"))) inline void RatioSteps(int i, int end, const double* acc, const float* oldm,
                                                      float* ratio, double rf, float* keep, RatioLanes_bn& rl) {
    const __m256d zero = _mm256_setzero_pd(), big = _mm256_set1_pd(1e30), rfv = _mm256_set1_pd(rf);
    const __m256d one = _mm256_set1_pd(1.0), tol = _mm256_set1_pd(5e-6), huge = _mm256_set1_pd(HUGE_VAL);
    const __m256d fmin = _mm256_set1_pd((double)FLT_MIN);
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    __m256d top = rl.top, low = rl.low, lostMask = rl.lostMask, offMask = rl.offMask, keptLostMask = rl.keptLostMask;
    for (; i < end; i += 4) {
        const __m256d o = OldOnes ? one : _mm256_cvtps_pd(_mm_loadu_ps(oldm + i));
        const __m256d a = _mm256_loadu_pd(acc + i);
        const __m256d r = OldOnes ? a : _mm256_and_pd(_mm256_div_pd(a, o), _mm256_cmp_pd(o, zero, _CMP_NEQ_UQ));
        const __m128 rf4 = _mm256_cvtpd_ps(_mm256_min_pd(r, big));
        _mm_storeu_ps(ratio + i, rf4);
        if (OldOnes && keep) _mm_storeu_ps(keep + i, _mm256_cvtpd_ps(a));
        if (!OldOnes && keep) KeepFour(keep + i, a, keptLostMask);
        const __m256d positive = _mm256_cmp_pd(r, zero, _CMP_GT_OS);
        lostMask = _mm256_or_pd(lostMask, _mm256_and_pd(_mm256_cmp_pd(_mm256_cvtps_pd(rf4), fmin, _CMP_LT_OS), positive));
        top = _mm256_max_pd(r, top);
        low = _mm256_min_pd(_mm256_or_pd(_mm256_and_pd(positive, r), _mm256_andnot_pd(positive, huge)), low);
        if (Ones) {
            const __m256d bothZero =
                _mm256_and_pd(_mm256_cmp_pd(o, zero, _CMP_EQ_OQ), _mm256_cmp_pd(a, zero, _CMP_EQ_OQ));
            const __m256d off =
                _mm256_cmp_pd(_mm256_and_pd(absMask, _mm256_sub_pd(_mm256_mul_pd(r, rfv), one)), tol, _CMP_GT_OS);
            offMask = _mm256_or_pd(offMask, _mm256_andnot_pd(bothZero, off));
        }
    }
    rl = {top, low, lostMask, offMask, keptLostMask};
}

// RatiosInPairs four cells at a time, where the processor has AVX2: the
// same steps cell by cell, in lanes twice as wide.
template <bool OldOnes>
__attribute__((target("avx2"))) int RatiosInFours(int n, const double* acc, const float* oldm, float* ratio,
                                                 double rf, bool& ones, bool& lost, double& largest, double& least,
                                                 float* keep, bool& keptLost) {
    const __m256d zero = _mm256_setzero_pd();
    RatioLanes_bn rl{_mm256_set1_pd(largest), _mm256_set1_pd(least), zero, zero, zero};
    const int whole = n - n % 4;
    int i = 0;
    // Once a ratio is off 1 the message is not all ones: the cells after
    // the stretch of 64 where that was found go without the test.
    while (ones && i < whole && !_mm256_movemask_pd(rl.offMask)) {
        const int end = std::min(whole, i + 64);
        RatioSteps<OldOnes, true>(i, end, acc, oldm, ratio, rf, keep, rl);
        i = end;
    }
    RatioSteps<OldOnes, false>(i, whole, acc, oldm, ratio, rf, keep, rl);
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, rl.top);
    for (double v : lanes) largest = v > largest ? v : largest;
    _mm256_store_pd(lanes, rl.low);
    for (double v : lanes) least = v < least ? v : least;
    if (_mm256_movemask_pd(rl.lostMask)) lost = true;
    if (_mm256_movemask_pd(rl.offMask)) ones = false;
    if (_mm256_movemask_pd(rl.keptLostMask)) keptLost = true;
    return whole;
}

// KeepMessage four cells at a time (AVX2).
__attribute__((target("avx2"))) bool KeepMessageInFours(const double* acc, float* oldm, int n, int& done) {
    int i = 0;
    __m256d lostMask = _mm256_setzero_pd();
    for (; i + 4 <= n; i += 4) KeepFour(oldm + i, _mm256_loadu_pd(acc + i), lostMask);
    done = i;
    return _mm256_movemask_pd(lostMask) != 0;
}
#endif

// The ratios of new to old message for the first cells of a separator
// with nothing held, two cells at a time: the same ratios, flags, largest
// and least as the loop cell by cell (every step is per cell, or a
// maximum, minimum or "or" that doesn't depend on the order).  Returns
// how many cells it did.
// With OldOnes the old message is 1 on every cell (a separator as filled):
// the quotient is the new message itself, exactly as the division gives it;
// with `keep` too, the new message is kept there in the same pass
// (keep[i] = (float)acc[i], as KeepMessage keeps it).  Without OldOnes, a
// `keep` apart from oldm takes the new message in the same pass, and
// `keptLost` notes a positive sum that fell below the float range there.
template <bool OldOnes>
int RatiosInPairs(int n, const double* acc, const float* oldm, float* ratio, double rf, bool& ones, bool& lost,
                  double& largest, double& least, float* keep = nullptr, bool* keptLost = nullptr) {
    bool keptLostHere = false;
#if defined(__x86_64__)
    if (UseAvx2) {
        const int done =
            RatiosInFours<OldOnes>(n, acc, oldm, ratio, rf, ones, lost, largest, least, keep, keptLostHere);
        if (keptLost && keptLostHere) *keptLost = true;
        return done;
    }
#endif
    int i = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd(), big = _mm_set1_pd(1e30), rfv = _mm_set1_pd(rf);
    const __m128d one = _mm_set1_pd(1.0), tol = _mm_set1_pd(5e-6), huge = _mm_set1_pd(HUGE_VAL);
    const __m128d fmin = _mm_set1_pd((double)FLT_MIN);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    __m128d top = _mm_set1_pd(largest), low = _mm_set1_pd(least);
    __m128d lostMask = zero, offMask = zero, keptLostMask = zero;
    for (; i + 2 <= n; i += 2) {
        const __m128d o = OldOnes ? one : PairAsDoubles(oldm + i);
        const __m128d a = _mm_loadu_pd(acc + i);
        // 0 where the old message is 0 (the quotient is masked out).
        const __m128d r = OldOnes ? a : _mm_and_pd(_mm_div_pd(a, o), _mm_cmpneq_pd(o, zero));
        // A NaN ratio becomes 1e30 as below, since the minimum then takes
        // its second operand.
        const __m128 rf2 = _mm_cvtpd_ps(_mm_min_pd(r, big));
        _mm_storel_pi((__m64*)(ratio + i), rf2);
        if (OldOnes && keep) _mm_storel_pi((__m64*)(keep + i), _mm_cvtpd_ps(a));
        if (!OldOnes && keep) KeepTwo(keep + i, a, keptLostMask);
        const __m128d positive = _mm_cmpgt_pd(r, zero);
        lostMask = _mm_or_pd(lostMask, _mm_and_pd(_mm_cmplt_pd(_mm_cvtps_pd(rf2), fmin), positive));
        top = _mm_max_pd(r, top);
        low = _mm_min_pd(_mm_or_pd(_mm_and_pd(positive, r), _mm_andnot_pd(positive, huge)), low);
        const __m128d bothZero = _mm_and_pd(_mm_cmpeq_pd(o, zero), _mm_cmpeq_pd(a, zero));
        const __m128d off = _mm_cmpgt_pd(_mm_and_pd(absMask, _mm_sub_pd(_mm_mul_pd(r, rfv), one)), tol);
        offMask = _mm_or_pd(offMask, _mm_andnot_pd(bothZero, off));
    }
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, top);
    for (double v : lanes) largest = v > largest ? v : largest;
    _mm_store_pd(lanes, low);
    for (double v : lanes) least = v < least ? v : least;
    if (_mm_movemask_pd(lostMask)) lost = true;
    if (_mm_movemask_pd(offMask)) ones = false;
    if (_mm_movemask_pd(keptLostMask)) keptLostHere = true;
#else
    (void)n, (void)acc, (void)oldm, (void)ratio, (void)rf, (void)ones, (void)lost, (void)largest, (void)least,
        (void)keep;
#endif
    if (keptLost && keptLostHere) *keptLost = true;
    return i;
}

// Keeps the new message: oldm[i] = (float)acc[i] for n cells, two at a time;
// true when a positive sum fell below the float range.
bool KeepMessage(const double* acc, float* oldm, int n) {
    int i = 0;
    bool lost = false;
#if defined(__x86_64__)
    if (UseAvx2) lost = KeepMessageInFours(acc, oldm, n, i);
#endif
#if defined(__SSE2__)
    __m128d lostMask = _mm_setzero_pd();
    for (; i + 2 <= n; i += 2) KeepTwo(oldm + i, _mm_loadu_pd(acc + i), lostMask);
    lost = lost || _mm_movemask_pd(lostMask) != 0;
#endif
    for (; i < n; ++i) {
        oldm[i] = (float)acc[i];
        lost |= Underflowed(oldm[i], (float)(acc[i] > 0), 1);
    }
    return lost;
}

// The cells of a pending message's ratio.
inline const float* RatioOf(const Clique_bn& c, const PendingMsg_bn& p) {
    return p.ratio ? p.ratio : c.seps[(size_t)p.ni]->prob2.data;
}

// Holds the sending clique, the separator and the target at the states
// known now before they are read; true when the separator or the target
// had to be held anew (it has changed, whatever the ratio says).
bool HoldForMessage(Clique_bn& c, int ni) {
    (void)c.collapse();
    bool collapsed = c.seps[(size_t)ni]->collapse() > 0;
    collapsed = c.neighs[(size_t)ni]->collapse() > 0 || collapsed;
    return collapsed;
}

// What FinishMessage found of a message: `plain` when it is a message over
// a separator as filled, kept as it was summed (no cell cut or rescaled,
// none fallen below the float range), so that its ratio is the new message
// itself on the separator's slice (and the message 0 off it, as filled);
// `ones` when it was 1 on every cell.
struct MessageNote_bn {
    bool plain = false;
    bool ones = false;
};

// The rest of a message whose marginal is in the separator's accumulator:
// the ratio of new to old marginal, kept as the separator's new message, is
// multiplied into the target at once, or with `defer` noted in the
// target's pending list to be multiplied in by the target's next walk.
// 1 when the target learned nothing new, 0 when it changed; `note`, when
// given, takes what was found of the message.
int FinishMessage(Clique_bn& c, int ni, bool collapsed, bool defer, MessageNote_bn* note = nullptr) {
    Clique_bn& target = *c.neighs[(size_t)ni];
    Clique_bn& sep = *c.seps[(size_t)ni];
    double* acc = sep.acc;
    bool utilChanged = false;
    if (c.util.data) {
        utilChanged = SendUtilityMessage(c, ni);
        const double div = AveragingDivisor(c, sep);
        if (div != 1) ForSlice(sep, [&](int i) { acc[i] /= div; });
    }
    float* oldm = sep.prob.data;
    // The old message's cells: the separator's, or a kept message's that
    // was sent again (the new message is kept in the separator's below).
    const float* old = sep.oldAt ? sep.oldAt : oldm;
    sep.oldAt = nullptr;
    float* ratio = sep.prob2.data;
    const double rf = c.prob.factor / sep.prob.factor;
    bool ones = true;
    bool lost = false;
    double largest = 0, least = HUGE_VAL;
    // A separator still as filled holds 1 on its slice: dividing by it
    // changes nothing, so it is skipped (the same quotients bit for bit).
    const bool oldOnes = sep.onesMessage && sep.prob.factor == 1;
    // Over ones with nothing held, the new message is kept by the same pass
    // that makes the ratios (the old one is 1 wherever it is needed again);
    // a positive cell that fell below the float range then falls there in
    // both, unless its ratio was cut at 1e30, where the kept cell is above.
    const bool keepNow = oldOnes && sep.numHeld == 0;
    // An old message apart from the separator's own cells (a kept message
    // sent again) stays where it is whatever the pass writes: the new one
    // is kept by the same pass too.
    const bool keepApart = !oldOnes && sep.numHeld == 0 && old != oldm;
    bool apartLost = false;
    float* keep = keepNow || keepApart ? oldm : nullptr;
    auto ratioAt = [&](int i) {
        if (keep) oldm[i] = (float)acc[i];
        if (keepApart) apartLost |= Underflowed(oldm[i], (float)(acc[i] > 0), 1);
        const double o = oldOnes ? 1.0 : old[i];
        const double r = oldOnes ? acc[i] : o == 0 ? 0 : acc[i] / o;
        ratio[i] = (float)(r < 1e30 ? r : 1e30);   // made again below when above
        lost |= Underflowed(ratio[i], (float)(r > 0), 1);
        if (r > largest) largest = r;
        if (r > 0 && r < least) least = r;
        if (ones && !(o == 0 && acc[i] == 0) && std::fabs(r * rf - 1) > 5e-6) ones = false;
    };
    if (sep.numHeld == 0) {
        const int n = sep.prob.size;
        const int done = oldOnes ? RatiosInPairs<true>(n, acc, oldm, ratio, rf, ones, lost, largest, least, keep)
                                 : RatiosInPairs<false>(n, acc, old, ratio, rf, ones, lost, largest, least, keep,
                                                        &apartLost);
        for (int i = done; i < n; ++i) ratioAt(i);
    } else {
        ForSlice(sep, ratioAt);
    }
    // A ratio near or past the float range (a new message far above a tiny
    // old one) would become infinite, and the zero cells it meets NaN; one
    // near its bottom (evidence that leaves little mass) would underflow.
    // Then the ratios are made again scaled by the largest, and the scale
    // goes to the factor.  The old message is kept until this is known.
    double scale = 1;
    const bool keptLost = lost;
    if (largest > 1e30 || (largest > 0 && largest < 1e-30)) {
        scale = largest;
        lost = false;
        ForSlice(sep, [&](int i) {
            const double o = oldOnes ? 1.0 : old[i];
            const double r = (o == 0 ? 0 : acc[i] / o) / scale;
            ratio[i] = (float)r;
            lost |= Underflowed(ratio[i], (float)(r > 0), 1);
        });
    }
    if (keepNow) {
        lost |= keptLost;
    } else if (keepApart) {
        lost |= apartLost;
    } else if (sep.numHeld == 0) {
        lost |= KeepMessage(acc, oldm, sep.prob.size);
    } else {
        ForSlice(sep, [&](int i) {
            oldm[i] = (float)acc[i];
            lost |= Underflowed(oldm[i], (float)(acc[i] > 0), 1);
        });
    }
    sep.onesMessage = false;
    sep.prob.factor = c.prob.factor;
    const int bi = c.backIndex[(size_t)ni];
    if (lost) c.noteLoss();
    if (defer) {
        const double top = scale == 1 ? std::min(largest, 1e30) : 1;
        target.pending.push_back({bi, least / scale, rf * scale, top});
    } else {
        WriteOnesLeft(target);
        const SliceCache_bn& tsl = target.sepSlice(bi);
        const float mx = MultiplyChecked(target, tsl, ratio, least / scale);
        target.prob.factor *= rf * scale;
        KeepInRange(target, mx);
    }
    c.msgflags[(size_t)ni] = 1;
    if (note) {
        note->plain = oldOnes && scale == 1 && !lost && largest <= 1e30;
        note->ones = ones;
    }
    if (ones && !utilChanged && !collapsed) return 1;
    for (size_t j = 0; j < target.msgflags.size(); ++j)
        if ((int)j != bi) target.msgflags[j] = 0;
    target.status = CLIQ_NEWS;
    return 0;
}

// Sends the message of clique `c` to its neighbour at index `ni`: 1 when the
// target learned nothing new, 0 when it changed.
int SendMessage(Clique_bn& c, int ni, bool byMax) {
    if (c.msgflags[(size_t)ni]) return 1;
    const bool collapsed = HoldForMessage(c, ni);
    WriteOnesLeft(c);
    BindSums(c, &ni, 1);
    Marginal(c, c.prob, ni, byMax);
    return FinishMessage(c, ni, collapsed, false);
}

// ---- One walk per clique ----
//
// A clique's messages in, noted in its pending list while its neighbours
// send, are multiplied into its table in one walk that also adds the
// table's marginals on the separators it sends to next: each cell is read
// and written once where a message at a time would walk the table once per
// separator.  The products are made in the order the messages came, and
// each separator cell sums its cells in the table's order, as message by
// message; only when a product could fall below the float range are the
// messages multiplied in one at a time as they would have been.

thread_local MultiSlice_bn FusedSlice;
thread_local MultiScratch_bn FusedScratch;
thread_local std::vector<const float*> FusedRatios;
thread_local std::vector<double*> FusedAccs;
thread_local std::vector<int> FusedSizes;
thread_local std::vector<const int*> FusedStrides;
thread_local std::vector<uint64_t> FusedStamps;

// The slice of the clique's probability table walked together with
// `count` tables whose strides per member are listed.
void BuildFused(Clique_bn& c, const int* const* strides, int count) {
    MultiSlice_bn& ms = FusedSlice;
    const int n = c.num();
    ms.start(n, count);
    for (int m = 0; m < n; ++m) {
        const int h = c.held[(size_t)m];
        if (h >= 0) {
            ms.a0 += h * c.strides[(size_t)m];
            for (int t = 0; t < count; ++t) ms.b0[(size_t)t] += h * strides[t][m];
        } else if (c.dims[(size_t)m] > 1) {
            const int d = ms.k++;
            ms.dims[(size_t)d] = c.dims[(size_t)m];
            ms.sa[(size_t)d] = c.strides[(size_t)m];
            for (int t = 0; t < count; ++t) ms.strideIn(t, d) = strides[t][m];
        }
    }
    ms.coalesce();
    ms.widenBlock(WALK_BLOCK);
}

// A separator's cells within one inner block of a walk, grouped: the
// block's cells fall on `groups` separator cells (their offsets in `cell`)
// with `per` cells each; row l of `at` holds the l-th cell of every group
// (offsets in the clique's table), in the walk's order.  Summing row by
// row adds each separator cell's cells in the walk's order while the
// groups' sums are independent of one another.
// Per four groups from group 0 on, `run4` notes whether their separator
// cells are four in a row and so are their cells in each row of `at` (then
// they are summed four at a time as one vector); `run8` the same for the
// eight groups from each fourth group on (the eights are met from wherever
// the fours summed first leave off, which need not be a multiple of
// eight), and `fours` how many groups from group 0 on are such
// fours, one after another; `pairs` that every two groups from group 0 on
// are such a run of two (the last group may be left alone).  `stretch` is
// 8 (or 4, or 2) where every group's cells come in stretches of eight (or
// four, or two) in a row, in rows 8m to 8m + 7 of `at`.
struct BlockGroups_bn {
    int groups = 0, per = 0, stretch = 0, fours = 0;
    bool anyRun = false, pairs = false;
    std::vector<int> cell, at;
    std::vector<uint8_t> run8, run4;
};

thread_local std::vector<int> GroupIndex;
thread_local std::vector<int> GroupSeen;

// Groups the n cells of a block (clique offsets oa, separator offsets q)
// by separator cell; false when the groups are not all of one size.
bool GroupBlock(int n, const int* oa, const int* q, BlockGroups_bn& g) {
    // The distinct separator offsets, sorted: group r is the r-th.
    g.cell.assign(q, q + n);
    std::sort(g.cell.begin(), g.cell.end());
    g.cell.erase(std::unique(g.cell.begin(), g.cell.end()), g.cell.end());
    g.groups = (int)g.cell.size();
    g.per = g.groups > 0 ? n / g.groups : 0;
    if (g.per * g.groups != n) return false;
    std::vector<int>& index = GroupIndex;
    index.resize((size_t)n);
    std::vector<int>& seen = GroupSeen;
    seen.assign((size_t)g.groups, 0);
    for (int j = 0; j < n; ++j) {
        const int r = (int)(std::lower_bound(g.cell.begin(), g.cell.end(), q[j]) - g.cell.begin());
        if (seen[(size_t)r] >= g.per) return false;
        index[(size_t)j] = r;
        ++seen[(size_t)r];
    }
    g.at.assign((size_t)n, 0);
    seen.assign((size_t)g.groups, 0);
    for (int j = 0; j < n; ++j) {
        const int r = index[(size_t)j];
        g.at[(size_t)seen[(size_t)r]++ * (size_t)g.groups + (size_t)r] = oa[j];
    }
    auto inRow = [&](int r, int width) {
        bool run = true;
        for (int w = 1; w < width && run; ++w) run = g.cell[(size_t)(r + w)] == g.cell[(size_t)r] + w;
        for (int l = 0; l < g.per && run; ++l) {
            const int* row = g.at.data() + (size_t)l * (size_t)g.groups + r;
            for (int w = 1; w < width && run; ++w) run = row[w] == row[0] + w;
        }
        return run;
    };
    g.run8.assign((size_t)(g.groups / 4), 0);
    for (int r = 0; r + 8 <= g.groups; r += 4) g.run8[(size_t)(r / 4)] = inRow(r, 8);
    g.run4.assign((size_t)(g.groups / 4), 0);
    for (int r = 0; r + 4 <= g.groups; r += 4) g.run4[(size_t)(r / 4)] = inRow(r, 4);
    g.anyRun = std::find(g.run4.begin(), g.run4.end(), 1) != g.run4.end();
    g.fours = 0;
    while (g.fours + 4 <= g.groups && g.run4[(size_t)(g.fours / 4)]) g.fours += 4;
    g.pairs = g.groups >= 8;
    for (int r = 0; r + 2 <= g.groups && g.pairs; r += 2) g.pairs = inRow(r, 2);
    // Whether each group's cells are `width` in a row from each row that is
    // a multiple of `width` on.
    auto inStretches = [&](int width) {
        if (g.per % width != 0) return false;
        for (int r = 0; r < g.groups; ++r)
            for (int l = 0; l < g.per; l += width) {
                const int first = g.at[(size_t)l * (size_t)g.groups + (size_t)r];
                for (int w = 1; w < width; ++w)
                    if (g.at[(size_t)(l + w) * (size_t)g.groups + (size_t)r] != first + w) return false;
            }
        return true;
    };
    g.stretch = inStretches(8) ? 8 : inStretches(4) ? 4 : inStretches(2) ? 2 : 0;
    return true;
}

// How a table's cells meet the cells of an inner block: in one run
// alongside them, all at one cell, or in some other pattern.
enum BlockPatternEN { BLOCK_GENERAL = 0, BLOCK_RUN = 1, BLOCK_ONE = 2 };

int BlockPattern(int n, const int* q, bool aRun) {
    bool run = aRun, one = true;
    for (int j = 0; j < n && (run || one); ++j) {
        run = run && q[j] == j;
        one = one && q[j] == 0;
    }
    return one ? BLOCK_ONE : run ? BLOCK_RUN : BLOCK_GENERAL;
}

// acc[j] += d[j] for n cells in a row (each sum in double as one add).
inline void RunAddInto(double* acc, const float* d, int n) {
    if (n >= 8 && UseAvx2) return RunAddIntoAvx2(acc, d, n);
    int j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= n; j += 4) {
        const __m128 v = _mm_loadu_ps(d + j);
        _mm_storeu_pd(acc + j, _mm_add_pd(_mm_loadu_pd(acc + j), _mm_cvtps_pd(v)));
        _mm_storeu_pd(acc + j + 2, _mm_add_pd(_mm_loadu_pd(acc + j + 2), _mm_cvtps_pd(_mm_movehl_ps(v, v))));
    }
#endif
    for (; j < n; ++j) acc[j] += d[j];
}

// Sums the groups of a block (see BlockGroups_bn) W at a time from group r
// on, up to group `end`, each group's sum in a register and its cells added
// in the walk's order; returns the first group left.
template <int W>
inline int SumGroups(double* ab, const float* da, const int* cell, const int* at, int R, int per, int r, int end) {
    // Unrolled whole, so that the W sums stay in registers.
    for (; r + W <= end; r += W) {
        double s[W];
#pragma GCC unroll 8
        for (int w = 0; w < W; ++w) s[w] = ab[cell[r + w]];
        const int* row = at + r;
        for (int l = 0; l < per; ++l, row += R) {
#pragma GCC unroll 8
            for (int w = 0; w < W; ++w) s[w] += da[row[w]];
        }
#pragma GCC unroll 8
        for (int w = 0; w < W; ++w) ab[cell[r + w]] = s[w];
    }
    return r;
}

// Eight groups whose separator cells, and cells in every row, are eight in
// a row (BlockGroups_bn::run8): their sums as vectors, four or two doubles
// wide, each adding its cells in the walk's order as SumGroups does.
#if defined(__x86_64__)
__attribute__((target("avx2"))) void SumRun8Avx2(double* s, const float* da, const int* row, int R, int per) {
    __m256d s0 = _mm256_loadu_pd(s), s1 = _mm256_loadu_pd(s + 4);
    for (int l = 0; l < per; ++l, row += R) {
        const __m256 v = _mm256_loadu_ps(da + row[0]);
        s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm256_castps256_ps128(v)));
        s1 = _mm256_add_pd(s1, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
    }
    _mm256_storeu_pd(s, s0);
    _mm256_storeu_pd(s + 4, s1);
}

__attribute__((target("avx2"))) void SumRun4Avx2(double* s, const float* da, const int* row, int R, int per) {
    __m256d s0 = _mm256_loadu_pd(s);
    for (int l = 0; l < per; ++l, row += R) s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm_loadu_ps(da + row[0])));
    _mm256_storeu_pd(s, s0);
}

// Groups r to end - 1 (a multiple of four), each four of them a run
// (BlockGroups_bn::run4), as SumRun4 sums them, sixteen groups at a time:
// four independent sums per row, so that each row's adds need not wait on
// the row before as one four's would, and one call for the block.  Each
// group still adds its cells in the walk's order, so the sums are the same.
__attribute__((target("avx2"))) void SumFoursAvx2(double* ab, const float* da, const int* cell, const int* at, int R,
                                                 int per, int r, int end) {
    for (; r + 16 <= end; r += 16) {
        double* t0 = ab + cell[r];
        double* t1 = ab + cell[r + 4];
        double* t2 = ab + cell[r + 8];
        double* t3 = ab + cell[r + 12];
        __m256d s0 = _mm256_loadu_pd(t0), s1 = _mm256_loadu_pd(t1);
        __m256d s2 = _mm256_loadu_pd(t2), s3 = _mm256_loadu_pd(t3);
        const int* row = at + r;
        for (int l = 0; l < per; ++l, row += R) {
            s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm_loadu_ps(da + row[0])));
            s1 = _mm256_add_pd(s1, _mm256_cvtps_pd(_mm_loadu_ps(da + row[4])));
            s2 = _mm256_add_pd(s2, _mm256_cvtps_pd(_mm_loadu_ps(da + row[8])));
            s3 = _mm256_add_pd(s3, _mm256_cvtps_pd(_mm_loadu_ps(da + row[12])));
        }
        _mm256_storeu_pd(t0, s0);
        _mm256_storeu_pd(t1, s1);
        _mm256_storeu_pd(t2, s2);
        _mm256_storeu_pd(t3, s3);
    }
    for (; r + 8 <= end; r += 8) {
        double* t0 = ab + cell[r];
        double* t1 = ab + cell[r + 4];
        __m256d s0 = _mm256_loadu_pd(t0), s1 = _mm256_loadu_pd(t1);
        const int* row = at + r;
        for (int l = 0; l < per; ++l, row += R) {
            s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm_loadu_ps(da + row[0])));
            s1 = _mm256_add_pd(s1, _mm256_cvtps_pd(_mm_loadu_ps(da + row[4])));
        }
        _mm256_storeu_pd(t0, s0);
        _mm256_storeu_pd(t1, s1);
    }
    if (r < end) SumRun4Avx2(ab + cell[r], da, at + r, R, per);
}

// Two pairs of cells, the first at p and the second at q, as four doubles.
__attribute__((target("avx2"), always_inline)) inline __m256d TwoPairs(const float* p, const float* q) {
    return _mm256_cvtps_pd(_mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*)p), (const __m64*)q));
}

// Two pairs of sums, the first at p and the second at q, in one vector and
// back.
__attribute__((target("avx2"), always_inline)) inline __m256d LoadPairs(const double* p, const double* q) {
    return _mm256_set_m128d(_mm_loadu_pd(q), _mm_loadu_pd(p));
}

__attribute__((target("avx2"), always_inline)) inline void StorePairs(double* p, double* q, __m256d v) {
    _mm_storeu_pd(p, _mm256_castpd256_pd128(v));
    _mm_storeu_pd(q, _mm256_extractf128_pd(v, 1));
}

// Groups r to end - 1 (an even number), each two of them a run
// (BlockGroups_bn::pairs): four pairs at a time, each pair's two sums side
// by side in a vector; each group adds its cells in the walk's order, as
// SumGroups does, so the sums are the same.
__attribute__((target("avx2"))) void SumPairsAvx2(double* ab, const float* da, const int* cell, const int* at, int R,
                                                 int per, int r, int end) {
    for (; r + 8 <= end; r += 8) {
        double *t0 = ab + cell[r], *t1 = ab + cell[r + 2], *t2 = ab + cell[r + 4], *t3 = ab + cell[r + 6];
        __m256d s0 = LoadPairs(t0, t1), s1 = LoadPairs(t2, t3);
        const int* row = at + r;
        for (int l = 0; l < per; ++l, row += R) {
            s0 = _mm256_add_pd(s0, TwoPairs(da + row[0], da + row[2]));
            s1 = _mm256_add_pd(s1, TwoPairs(da + row[4], da + row[6]));
        }
        StorePairs(t0, t1, s0);
        StorePairs(t2, t3, s1);
    }
    for (; r + 2 <= end; r += 2) {
        double* t = ab + cell[r];
        __m128d s0 = _mm_loadu_pd(t);
        const int* row = at + r;
        for (int l = 0; l < per; ++l, row += R)
            s0 = _mm_add_pd(s0, PairAsDoubles(da + row[0]));
        _mm_storeu_pd(t, s0);
    }
}
#else
void SumRun8Avx2(double*, const float*, const int*, int, int) {}
void SumRun4Avx2(double*, const float*, const int*, int, int) {}
void SumFoursAvx2(double*, const float*, const int*, const int*, int, int, int, int) {}
void SumPairsAvx2(double*, const float*, const int*, const int*, int, int, int, int) {}
#endif

inline void SumRun4(double* s, const float* da, const int* row, int R, int per) {
    if (UseAvx2) return SumRun4Avx2(s, da, row, R, per);
#if defined(__SSE2__)
    __m128d s0 = _mm_loadu_pd(s), s1 = _mm_loadu_pd(s + 2);
    for (int l = 0; l < per; ++l, row += R) {
        const __m128 a = _mm_loadu_ps(da + row[0]);
        s0 = _mm_add_pd(s0, _mm_cvtps_pd(a));
        s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(a, a)));
    }
    _mm_storeu_pd(s, s0);
    _mm_storeu_pd(s + 2, s1);
#else
    for (int l = 0; l < per; ++l, row += R)
        for (int w = 0; w < 4; ++w) s[w] += da[row[0] + w];
#endif
}

inline void SumRun8(double* s, const float* da, const int* row, int R, int per) {
    if (UseAvx2) return SumRun8Avx2(s, da, row, R, per);
    // Each lane's sum is its own: the two halves one after the other.
    SumRun4(s, da, row, R, per);
    SumRun4(s + 4, da + 4, row, R, per);
}

// Sums groups r to end - 1 whose cells come in stretches of `W` (8, 4 or 2)
// in a row (BlockGroups_bn::stretch) onto their separator cells: per group,
// W partial sums, one per cell of a stretch (as SumRun8 or SumRun4 add a row
// of cells), added pairwise as RunSumInto adds its eight and then to the
// separator cell's sum.  The AVX2 and SSE2 forms make the same adds.
#if defined(__x86_64__)
// The total of eight partial sums (p0-p3 in s0, p4-p7 in s1), added pairwise:
// p0+p1, p4+p5, p2+p3, p6+p7; then (p0+p1)+(p2+p3), (p4+p5)+(p6+p7).
__attribute__((target("avx2"), always_inline)) inline double StretchTotal8(__m256d s0, __m256d s1) {
    const __m256d h = _mm256_hadd_pd(s0, s1);
    const __m128d q = _mm_add_pd(_mm256_castpd256_pd128(h), _mm256_extractf128_pd(h, 1));
    return _mm_cvtsd_f64(_mm_add_sd(q, _mm_unpackhi_pd(q, q)));
}

// The total of four partial sums: p0+p1, p2+p3; then (p0+p1)+(p2+p3).
__attribute__((target("avx2"), always_inline)) inline double StretchTotal4(__m256d s0) {
    const __m256d h = _mm256_hadd_pd(s0, s0);
    return _mm_cvtsd_f64(_mm_add_sd(_mm256_castpd256_pd128(h), _mm256_extractf128_pd(h, 1)));
}

// The totals p0 + p1 of four groups' two partial sums, x holding those of
// the first two and y of the last two, added to their separator cells.
__attribute__((target("avx2"), always_inline)) inline void AddPairTotals(double* ab, const int* cell, __m256d x,
                                                                         __m256d y) {
    alignas(32) double t[4];
    _mm256_store_pd(t, _mm256_hadd_pd(x, y));   // groups 0, 2, 1, 3
    ab[cell[0]] += t[0];
    ab[cell[1]] += t[2];
    ab[cell[2]] += t[1];
    ab[cell[3]] += t[3];
}

template <int W>
__attribute__((target("avx2"))) void SumStretchesAvx2(double* ab, const float* da, const int* cell, const int* at,
                                                      int R, int per, int r, int end) {
    const __m256d zero = _mm256_setzero_pd();
    // Four groups side by side: their partial sums are independent chains
    // of adds, where one group's would wait on each add in turn.  Each
    // group's adds are those of the loop below, in the same order.
    // Pairs: two groups' two partial sums in a vector; eight groups side by
    // side, then four.
    for (; W == 2 && r + 8 <= end; r += 8) {
        const int* row = at + r;
        __m256d x0 = zero, y0 = zero, x1 = zero, y1 = zero;
        for (int l = 0; l < per; l += 2, row += 2 * R) {
            x0 = _mm256_add_pd(x0, TwoPairs(da + row[0], da + row[1]));
            y0 = _mm256_add_pd(y0, TwoPairs(da + row[2], da + row[3]));
            x1 = _mm256_add_pd(x1, TwoPairs(da + row[4], da + row[5]));
            y1 = _mm256_add_pd(y1, TwoPairs(da + row[6], da + row[7]));
        }
        AddPairTotals(ab, cell + r, x0, y0);
        AddPairTotals(ab, cell + r + 4, x1, y1);
    }
    for (; W == 2 && r + 4 <= end; r += 4) {
        const int* row = at + r;
        __m256d x = zero, y = zero;
        for (int l = 0; l < per; l += 2, row += 2 * R) {
            x = _mm256_add_pd(x, TwoPairs(da + row[0], da + row[1]));
            y = _mm256_add_pd(y, TwoPairs(da + row[2], da + row[3]));
        }
        AddPairTotals(ab, cell + r, x, y);
    }
    for (; W != 2 && r + 4 <= end; r += 4) {
        const int* row = at + r;
        if (W == 8) {
            __m256d a0 = zero, a1 = zero, b0 = zero, b1 = zero, c0 = zero, c1 = zero, d0 = zero, d1 = zero;
            for (int l = 0; l < per; l += 8, row += 8 * R) {
                const __m256 va = _mm256_loadu_ps(da + row[0]), vb = _mm256_loadu_ps(da + row[1]);
                const __m256 vc = _mm256_loadu_ps(da + row[2]), vd = _mm256_loadu_ps(da + row[3]);
                a0 = _mm256_add_pd(a0, _mm256_cvtps_pd(_mm256_castps256_ps128(va)));
                a1 = _mm256_add_pd(a1, _mm256_cvtps_pd(_mm256_extractf128_ps(va, 1)));
                b0 = _mm256_add_pd(b0, _mm256_cvtps_pd(_mm256_castps256_ps128(vb)));
                b1 = _mm256_add_pd(b1, _mm256_cvtps_pd(_mm256_extractf128_ps(vb, 1)));
                c0 = _mm256_add_pd(c0, _mm256_cvtps_pd(_mm256_castps256_ps128(vc)));
                c1 = _mm256_add_pd(c1, _mm256_cvtps_pd(_mm256_extractf128_ps(vc, 1)));
                d0 = _mm256_add_pd(d0, _mm256_cvtps_pd(_mm256_castps256_ps128(vd)));
                d1 = _mm256_add_pd(d1, _mm256_cvtps_pd(_mm256_extractf128_ps(vd, 1)));
            }
            ab[cell[r]] += StretchTotal8(a0, a1);
            ab[cell[r + 1]] += StretchTotal8(b0, b1);
            ab[cell[r + 2]] += StretchTotal8(c0, c1);
            ab[cell[r + 3]] += StretchTotal8(d0, d1);
        } else {
            __m256d a = zero, b = zero, c = zero, d = zero;
            for (int l = 0; l < per; l += 4, row += 4 * R) {
                a = _mm256_add_pd(a, _mm256_cvtps_pd(_mm_loadu_ps(da + row[0])));
                b = _mm256_add_pd(b, _mm256_cvtps_pd(_mm_loadu_ps(da + row[1])));
                c = _mm256_add_pd(c, _mm256_cvtps_pd(_mm_loadu_ps(da + row[2])));
                d = _mm256_add_pd(d, _mm256_cvtps_pd(_mm_loadu_ps(da + row[3])));
            }
            ab[cell[r]] += StretchTotal4(a);
            ab[cell[r + 1]] += StretchTotal4(b);
            ab[cell[r + 2]] += StretchTotal4(c);
            ab[cell[r + 3]] += StretchTotal4(d);
        }
    }
    for (; r < end; ++r) {
        const int* row = at + r;
        if (W == 8) {
            __m256d s0 = zero, s1 = zero;   // partial sums 0-3 and 4-7
            for (int l = 0; l < per; l += 8, row += 8 * R) {
                const __m256 v = _mm256_loadu_ps(da + row[0]);
                s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm256_castps256_ps128(v)));
                s1 = _mm256_add_pd(s1, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
            }
            ab[cell[r]] += StretchTotal8(s0, s1);
        } else if (W == 4) {
            __m256d s0 = zero;
            for (int l = 0; l < per; l += 4, row += 4 * R)
                s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm_loadu_ps(da + row[0])));
            ab[cell[r]] += StretchTotal4(s0);
        } else {
            __m128d s0 = _mm_setzero_pd();
            for (int l = 0; l < per; l += 2, row += 2 * R)
                s0 = _mm_add_pd(s0, PairAsDoubles(da + row[0]));
            ab[cell[r]] += _mm_cvtsd_f64(_mm_add_sd(s0, _mm_unpackhi_pd(s0, s0)));
        }
    }
}
#else
template <int W>
void SumStretchesAvx2(double*, const float*, const int*, const int*, int, int, int, int) {}
#endif

template <int W>
inline void SumStretches(double* ab, const float* da, const int* cell, const int* at, int R, int per, int r, int end) {
    if (UseAvx2) return SumStretchesAvx2<W>(ab, da, cell, at, R, per, r, end);
    for (; r < end; ++r) {
        const int* row = at + r;
        double p[W] = {};
#if defined(__SSE2__)
        __m128d s[W / 2];
        for (int h = 0; h < W / 2; ++h) s[h] = _mm_setzero_pd();
        for (int l = 0; l < per; l += W, row += W * R) {
            if (W == 2) s[0] = _mm_add_pd(s[0], PairAsDoubles(da + row[0]));
            for (int h = 0; h < W / 4; ++h) {
                const __m128 a = _mm_loadu_ps(da + row[0] + 4 * h);
                s[2 * h] = _mm_add_pd(s[2 * h], _mm_cvtps_pd(a));
                s[2 * h + 1] = _mm_add_pd(s[2 * h + 1], _mm_cvtps_pd(_mm_movehl_ps(a, a)));
            }
        }
        for (int h = 0; h < W / 2; ++h) _mm_storeu_pd(p + 2 * h, s[h]);
#else
        for (int l = 0; l < per; l += W, row += W * R)
            for (int w = 0; w < W; ++w) p[w] += da[row[0] + w];
#endif
        if (W == 8) ab[cell[r]] += ((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
        else if (W == 4) ab[cell[r]] += (p[0] + p[1]) + (p[2] + p[3]);
        else ab[cell[r]] += p[0] + p[1];
    }
}

inline void SumGroupStretches(double* ab, const float* da, const BlockGroups_bn& g, int r, int end) {
    if (g.stretch == 8) SumStretches<8>(ab, da, g.cell.data(), g.at.data(), g.groups, g.per, r, end);
    else if (g.stretch == 4) SumStretches<4>(ab, da, g.cell.data(), g.at.data(), g.groups, g.per, r, end);
    else SumStretches<2>(ab, da, g.cell.data(), g.at.data(), g.groups, g.per, r, end);
}

// Sums a block's groups onto their separator cells: sixteen at a time
// while the fours of groups in a row run on from group 0, then eight at a
// time, four, two and one (as vectors where eight or four lie in a row, or
// in partial sums per group where their cells come in stretches: in one
// call for the block where no four lies in a row).
inline void SumBlockGroups(double* ab, const float* da, const BlockGroups_bn& g) {
    const int R = g.groups, per = g.per;
    const int* cell = g.cell.data();
    const int* at = g.at.data();
    int r = 0;
    if (UseAvx2 && g.fours >= 8) {
        SumFoursAvx2(ab, da, cell, at, R, per, 0, g.fours);
        r = g.fours;
    }
    if (g.stretch && !g.anyRun) return SumGroupStretches(ab, da, g, r, R);
    if (UseAvx2 && g.pairs && !g.anyRun) {
        SumPairsAvx2(ab, da, cell, at, R, per, 0, R - R % 2);
        r = R - R % 2;
    }
    for (; r + 8 <= R; r += 8) {
        if (g.run8[(size_t)(r / 4)]) {
            SumRun8(ab + cell[r], da, at + r, R, per);
        } else if (g.run4[(size_t)(r / 4)] && g.run4[(size_t)(r / 4 + 1)]) {
            SumRun4(ab + cell[r], da, at + r, R, per);
            SumRun4(ab + cell[r + 4], da, at + r + 4, R, per);
        } else if (g.stretch) {
            SumGroupStretches(ab, da, g, r, r + 8);
        } else {
            (void)SumGroups<8>(ab, da, cell, at, R, per, r, r + 8);
        }
    }
    if (r + 4 <= R) {
        if (g.run4[(size_t)(r / 4)]) SumRun4(ab + cell[r], da, at + r, R, per);
        else if (g.stretch) SumGroupStretches(ab, da, g, r, r + 4);
        else (void)SumGroups<4>(ab, da, cell, at, R, per, r, r + 4);
        r += 4;
    }
    if (g.stretch) return SumGroupStretches(ab, da, g, r, R);
    r = SumGroups<2>(ab, da, cell, at, R, per, r, R);
    (void)SumGroups<1>(ab, da, cell, at, R, per, r, R);
}

// How a table's cells meet a block laid out in one run, eight cells at a
// time: per eight cells the least offset among them (`base`) and each
// cell's offset less it (`lane`), and whether all eight fall among the
// eight table cells from `base` on (`near`; then one vector read and a
// permutation of its lanes gathers them).  `reach` is one past the last
// table cell such reads touch, from the block's offset in the table.
// Per eight chunks, `tile` says how far they agree (TileLanesEN).
enum TileLanesEN : uint8_t {
    TILE_APART,   // some chunk is neither near nor two runs
    TILE_TWO,     // every chunk near or two runs
    TILE_NEAR,    // every chunk near
    TILE_SAME,    // every chunk near, with the same lanes
    TILE_STEP,    // the same lanes, and bases a constant step apart
};
// A chunk not near whose cells are two runs, the second starting at cell w
// (1 to 7), has split = w and `second` = the second run's first offset
// less w (split 0 elsewhere): two reads, each of its own cells only.
struct BlockLanes_bn {
    std::vector<int> base, lane;
    std::vector<uint8_t> near;
    std::vector<uint8_t> tile;
    std::vector<uint8_t> split;
    std::vector<int> second;
    int reach = 0;
};

void LanesOfBlock(int n, const int* q, BlockLanes_bn& bl) {
    const int chunks = n / 8;
    bl.base.assign((size_t)chunks, 0);
    bl.lane.assign((size_t)chunks * 8, 0);
    bl.near.assign((size_t)chunks, 0);
    bl.split.assign((size_t)chunks, 0);
    bl.second.assign((size_t)chunks, 0);
    bl.reach = 0;
    for (int k = 0; k < chunks; ++k) {
        const int* qk = q + 8 * k;
        int lo = qk[0], hi = qk[0];
        for (int w = 1; w < 8; ++w) {
            lo = qk[w] < lo ? qk[w] : lo;
            hi = qk[w] > hi ? qk[w] : hi;
        }
        bl.base[(size_t)k] = lo;
        for (int w = 0; w < 8; ++w) bl.lane[(size_t)(8 * k + w)] = qk[w] - lo;
        bl.near[(size_t)k] = hi - lo < 8;
        if (hi - lo < 8 && lo + 8 > bl.reach) bl.reach = lo + 8;
        if (hi - lo >= 8) {
            int at = 0, breaks = 0;
            for (int w = 1; w < 8; ++w)
                if (qk[w] != qk[w - 1] + 1) at = w, ++breaks;
            if (breaks == 1) {
                bl.split[(size_t)k] = (uint8_t)at;
                bl.second[(size_t)k] = qk[at] - at;
            }
        }
    }
    bl.tile.assign((size_t)(chunks / 8), TILE_APART);
    for (int t = 0; t < chunks / 8; ++t) {
        const int k = 8 * t;
        bool near = true, same = true, step = true, two = true;
        for (int i = 0; i < 8; ++i) {
            near = near && bl.near[(size_t)(k + i)];
            two = two && (bl.near[(size_t)(k + i)] || bl.split[(size_t)(k + i)]);
            if (i == 0) continue;
            same = same && std::equal(&bl.lane[(size_t)(8 * k)], &bl.lane[(size_t)(8 * k + 8)], &bl.lane[(size_t)(8 * (k + i))]);
            step = step && bl.base[(size_t)(k + i)] - bl.base[(size_t)(k + i - 1)] == bl.base[(size_t)(k + 1)] - bl.base[(size_t)k];
        }
        bl.tile[(size_t)t] = !near ? (two ? TILE_TWO : TILE_APART) : !same ? TILE_NEAR : !step ? TILE_SAME : TILE_STEP;
    }
}

#if defined(__x86_64__)
// The eight cells of table f that chunk k of the block (cells 8k to 8k + 7)
// meets, where they are near: one read and a permutation.
__attribute__((target("avx2"))) inline __m256 NearChunk(const float* f, const BlockLanes_bn& bl, int k) {
    return _mm256_permutevar8x32_ps(_mm256_loadu_ps(f + bl.base[(size_t)k]),
                                    _mm256_loadu_si256((const __m256i*)(bl.lane.data() + 8 * k)));
}

// Lanes below w set (rows w = 0 to 8), for reading the first of two runs.
alignas(32) constexpr int32_t FirstRunLanes[9][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},        {-1, 0, 0, 0, 0, 0, 0, 0},     {-1, -1, 0, 0, 0, 0, 0, 0},
    {-1, -1, -1, 0, 0, 0, 0, 0},     {-1, -1, -1, -1, 0, 0, 0, 0},  {-1, -1, -1, -1, -1, 0, 0, 0},
    {-1, -1, -1, -1, -1, -1, 0, 0},  {-1, -1, -1, -1, -1, -1, -1, 0}, {-1, -1, -1, -1, -1, -1, -1, -1}};

// A chunk of two runs (BlockLanes_bn::split): each run read with a mask of
// its own lanes, so that no cell outside the table is touched, the two put
// together bit for bit (the other lanes read as 0).
__attribute__((target("avx2"))) inline __m256 TwoRunsChunk(const float* f, const int* q, const BlockLanes_bn& bl, int k) {
    const __m256i first = _mm256_load_si256((const __m256i*)FirstRunLanes[bl.split[(size_t)k]]);
    const __m256 a = _mm256_maskload_ps(f + q[8 * k], first);
    const __m256 b = _mm256_maskload_ps(f + bl.second[(size_t)k], _mm256_xor_si256(first, _mm256_set1_epi32(-1)));
    return _mm256_or_ps(a, b);
}

#endif

// One table multiplied into an inner block by ProductsAvx2: its cells for
// the block start at `r`; `kind` says how the block's cells meet them.
enum FactorKindEN : uint8_t { FACTOR_RUN, FACTOR_ONE, FACTOR_LANES, FACTOR_GATHER };
struct BlockFactor_bn {
    const float* r = nullptr;
    const int* q = nullptr;                  // the block's offsets in the table
    const BlockLanes_bn* lanes = nullptr;    // with FACTOR_LANES
    uint8_t kind = FACTOR_GATHER;
};

#if defined(__x86_64__)
// The eight cells of a factor met through lanes or offsets (FACTOR_LANES,
// FACTOR_GATHER) that chunk k of the block (cells 8k to 8k + 7) meets: one
// read and a permutation where they are near and the lanes' reads stay in
// the table (FACTOR_LANES), two masked runs, else gathered.
__attribute__((target("avx2"))) inline __m256 FactorLanes(const BlockFactor_bn& f, int k) {
    const BlockLanes_bn& bl = *f.lanes;
    if (f.kind == FACTOR_LANES && bl.near[(size_t)k]) return NearChunk(f.r, bl, k);
    if (bl.split[(size_t)k]) return TwoRunsChunk(f.r, f.q, bl, k);
    return _mm256_i32gather_ps(f.r, _mm256_loadu_si256((const __m256i*)(f.q + 8 * k)), 4);
}

// The eight cells of factor f for chunk k.
__attribute__((target("avx2"))) inline __m256 FactorChunk(const BlockFactor_bn& f, int k) {
    if (f.kind == FACTOR_RUN) return _mm256_loadu_ps(f.r + 8 * k);
    if (f.kind == FACTOR_ONE) return _mm256_set1_ps(f.r[0]);
    return FactorLanes(f, k);
}

constexpr int TILE_CHUNKS = 8;

// Hides where p came from, so that the compiler reads a tile's cells at
// fixed offsets from p rather than keeping a running offset per read (more
// than it has registers for: they would be reloaded from the stack).
template <class T>
inline void Opaque(T*& p) {
    asm("" : "+r"(p));
}

// LanesTile where some chunk is neither near nor two runs, chunk by chunk
// (the spread ones gathered): kept out of line, so that the tiles' common
// ways keep their registers.
template <bool Times>
__attribute__((target("avx2"), noinline)) void LanesTileApart(const BlockFactor_bn& f, int k, __m256* v) {
#pragma GCC unroll 8
    for (int i = 0; i < TILE_CHUNKS; ++i) {
        const __m256 g = FactorLanes(f, k + i);
        v[i] = Times ? _mm256_mul_ps(v[i], g) : g;
    }
}

// v[i] = (with Times, v[i] times) the cells of a factor met through lanes
// or offsets for chunks k to k + 7: where all eight are near, without a
// test per chunk, and where they share their lanes (and the step between
// their bases), with the lanes (and the base) read once.
template <bool Times>
__attribute__((target("avx2"), always_inline)) inline void LanesTile(const BlockFactor_bn& f, int k, __m256* v) {
    const BlockLanes_bn& bl = *f.lanes;
    const int tile = f.kind == FACTOR_LANES ? (int)bl.tile[(size_t)(k / TILE_CHUNKS)] : (int)TILE_APART;
    if (tile >= TILE_SAME) {
        const __m256i lanes = _mm256_loadu_si256((const __m256i*)(bl.lane.data() + 8 * k));
        if (tile == TILE_STEP) {
            const float* p = f.r + bl.base[(size_t)k];
            const ptrdiff_t step = bl.base[(size_t)(k + 1)] - bl.base[(size_t)k];
#pragma GCC unroll 8
            for (int i = 0; i < TILE_CHUNKS; ++i) {
                const __m256 g = _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + i * step), lanes);
                v[i] = Times ? _mm256_mul_ps(v[i], g) : g;
            }
            return;
        }
#pragma GCC unroll 8
        for (int i = 0; i < TILE_CHUNKS; ++i) {
            const __m256 g = _mm256_permutevar8x32_ps(_mm256_loadu_ps(f.r + bl.base[(size_t)(k + i)]), lanes);
            v[i] = Times ? _mm256_mul_ps(v[i], g) : g;
        }
        return;
    }
    if (tile == TILE_NEAR) {
#pragma GCC unroll 8
        for (int i = 0; i < TILE_CHUNKS; ++i) {
            const __m256 g = NearChunk(f.r, bl, k + i);
            v[i] = Times ? _mm256_mul_ps(v[i], g) : g;
        }
        return;
    }
    if (tile == TILE_TWO) {
#pragma GCC unroll 8
        for (int i = 0; i < TILE_CHUNKS; ++i) {
            const __m256 g = bl.near[(size_t)(k + i)] ? NearChunk(f.r, bl, k + i) : TwoRunsChunk(f.r, f.q, bl, k + i);
            v[i] = Times ? _mm256_mul_ps(v[i], g) : g;
        }
        return;
    }
    // Through a copy: v's own address never escapes, so that v stays in
    // registers on the other ways.
    __m256 apart[TILE_CHUNKS];
    if (Times) {
#pragma GCC unroll 8
        for (int i = 0; i < TILE_CHUNKS; ++i) apart[i] = v[i];
    }
    LanesTileApart<Times>(f, k, apart);
#pragma GCC unroll 8
    for (int i = 0; i < TILE_CHUNKS; ++i) v[i] = apart[i];
}

// The block's n cells in a row times the nm factors, one factor after
// another on each cell (with Set the first factor's cells are copied in
// instead), the block read and written once: the same products in the same
// order as multiplying the factors in one walk over the block each.  The
// products are added into the ns separator sums whose cells meet the
// block's in a row (sums[u][j] += cell j, as RunAddInto adds them) while
// they are at hand.  Returns the largest product (0 when none is above 0)
// with Max.  The `aheadBytes` from `ahead` on (the next block) are asked
// for a tile at a time.
template <bool Set, bool Max>
__attribute__((target("avx2"))) float ProductsAvx2(float* d, int n, const BlockFactor_bn* f, int nm, double* const* sums,
                                                   int ns, const char* ahead = nullptr, int aheadBytes = 0) {
    __m256 m = _mm256_setzero_ps();
    const int chunks = n / 8;
    int k = 0;
    // Eight chunks at a time held in registers, each factor's kind looked
    // at once per eight chunks.
    for (; k + TILE_CHUNKS <= chunks; k += TILE_CHUNKS) {
        float* dk = d + 8 * k;
        if (ahead) {
            const int off = 32 * k;
            for (int l = 0; l < 256; l += 64)
                if (off + l < aheadBytes) __builtin_prefetch(ahead + off + l, 1, 3);
        }
        __m256 v[TILE_CHUNKS];
        const BlockFactor_bn& f0 = f[0];
        if (f0.kind == FACTOR_RUN) {
            const float* rk = f0.r + 8 * k;
            Opaque(rk);
#pragma GCC unroll 8
            for (int i = 0; i < TILE_CHUNKS; ++i) v[i] = _mm256_loadu_ps(rk + 8 * i);
        } else if (f0.kind == FACTOR_ONE) {
#pragma GCC unroll 8
            for (int i = 0; i < TILE_CHUNKS; ++i) v[i] = _mm256_set1_ps(f0.r[0]);
        } else {
            LanesTile<false>(f0, k, v);
        }
        if (!Set) {
#pragma GCC unroll 8
            for (int i = 0; i < TILE_CHUNKS; ++i) v[i] = _mm256_mul_ps(_mm256_loadu_ps(dk + 8 * i), v[i]);
        }
        for (int t = 1; t < nm; ++t) {
            const BlockFactor_bn& g = f[t];
            if (g.kind == FACTOR_RUN) {
                const float* rk = g.r + 8 * k;
                Opaque(rk);
#pragma GCC unroll 8
                for (int i = 0; i < TILE_CHUNKS; ++i) v[i] = _mm256_mul_ps(v[i], _mm256_loadu_ps(rk + 8 * i));
            } else if (g.kind == FACTOR_ONE) {
                const __m256 x = _mm256_set1_ps(g.r[0]);
#pragma GCC unroll 8
                for (int i = 0; i < TILE_CHUNKS; ++i) v[i] = _mm256_mul_ps(v[i], x);
            } else {
                LanesTile<true>(g, k, v);
            }
        }
#pragma GCC unroll 8
        for (int i = 0; i < TILE_CHUNKS; ++i) _mm256_storeu_ps(dk + 8 * i, v[i]);
        if (Max) {
            // A tree of maxima, one step onto m per tile: a chain of eight
            // would make each tile wait on the last (the cells are finite,
            // so the order of the maxima does not matter).
            const __m256 a = _mm256_max_ps(_mm256_max_ps(v[0], v[1]), _mm256_max_ps(v[2], v[3]));
            const __m256 b = _mm256_max_ps(_mm256_max_ps(v[4], v[5]), _mm256_max_ps(v[6], v[7]));
            m = _mm256_max_ps(_mm256_max_ps(a, b), m);
        }
        for (int u = 0; u < ns; ++u) {
            double* ak = sums[u] + 8 * k;
#pragma GCC unroll 8
            for (int i = 0; i < TILE_CHUNKS; ++i) AddChunk(ak + 8 * i, v[i]);
        }
    }
    for (; k < chunks; ++k) {
        float* dk = d + 8 * k;
        __m256 v = FactorChunk(f[0], k);
        if (!Set) v = _mm256_mul_ps(_mm256_loadu_ps(dk), v);
        for (int t = 1; t < nm; ++t) v = _mm256_mul_ps(v, FactorChunk(f[t], k));
        _mm256_storeu_ps(dk, v);
        if (Max) m = _mm256_max_ps(v, m);
        for (int u = 0; u < ns; ++u) AddChunk(sums[u] + 8 * k, v);
    }
    if (ahead)
        for (int off = 32 * (chunks / TILE_CHUNKS * TILE_CHUNKS); off < aheadBytes; off += 64) __builtin_prefetch(ahead + off, 1, 3);
    float mx = 0;
    if (Max) mx = LanesMax(m, mx);
    for (int j = 8 * chunks; j < n; ++j) {
        auto cell = [&](const BlockFactor_bn& g) {
            return g.kind == FACTOR_RUN ? g.r[j] : g.kind == FACTOR_ONE ? g.r[0] : g.r[g.q[j]];
        };
        float v = cell(f[0]);
        if (!Set) v = d[j] * v;
        for (int t = 1; t < nm; ++t) v = v * cell(f[t]);
        d[j] = v;
        if (Max) mx = v > mx ? v : mx;
        for (int u = 0; u < ns; ++u) sums[u][j] += v;
    }
    return mx;
}
#else
template <bool Set, bool Max>
float ProductsAvx2(float*, int, const BlockFactor_bn*, int, double* const*, int, const char* = nullptr, int = 0) {
    return 0;
}
#endif

// d[oa[j]] *= r[q[j]] (with Set: d[oa[j]] = r[q[j]]) for the n cells of a
// block that is not a run of the table; returns the largest product (0 when
// none is above 0), kept in four running maxima so that each cell does not
// wait on the one before.
template <bool Set>
float ScatterTimes(float* d, const int* oa, const float* r, const int* q, int n) {
    float m[4] = {0, 0, 0, 0};
    int j = 0;
    auto cell = [&](int at, float& mw) {
        const float v = Set ? r[q[at]] : d[oa[at]] * r[q[at]];
        d[oa[at]] = v;
        mw = v > mw ? v : mw;
    };
    for (; j + 4 <= n; j += 4) {
        cell(j, m[0]);
        cell(j + 1, m[1]);
        cell(j + 2, m[2]);
        cell(j + 3, m[3]);
    }
    for (; j < n; ++j) cell(j, m[0]);
    const float a = m[0] > m[1] ? m[0] : m[1], b = m[2] > m[3] ? m[2] : m[3];
    return a > b ? a : b;
}

thread_local std::vector<BlockFactor_bn> FusedFactors;
thread_local std::vector<double*> FusedRunSums;

// The sum of n cells in a row added into *ab, in double: eight partial
// sums (cell j into sum j mod 8, as SumRun8 adds eight cells in a row)
// added pairwise, then the last n mod 8 cells one by one.  One chain of
// adds would wait on each add in turn; this order is the same at every
// vector width.
inline void RunSumInto(double* ab, const float* d, int n) {
    if (n < 8) {
        double s = *ab;
        for (int j = 0; j < n; ++j) s += d[j];
        *ab = s;
        return;
    }
    // The offsets of 64 rows of eight cells.
    static constexpr std::array<int, 64> rows = [] {
        std::array<int, 64> at{};
        for (int l = 0; l < 64; ++l) at[(size_t)l] = 8 * l;
        return at;
    }();
    double part[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const int eights = n / 8;
    for (int l = 0; l < eights; l += 64) SumRun8(part, d + 8 * l, rows.data(), 1, std::min(64, eights - l));
    double s = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
    for (int j = n - n % 8; j < n; ++j) s += d[j];
    *ab += s;
}

// How the inner block of a fused walk meets each of its tables: the
// block's offsets (MultiBlockOffsets), each table's pattern, the lanes of
// the tables multiplied in (read where the processor has AVX2) and the
// groups of the separators summed.  They depend only on the inner
// dimensions and their strides (`key`), which a clique's walks repeat from
// round to round, while working them out (sorting each separator's cells
// into groups) costs as much as a large walk's first blocks: they are kept
// per thread and looked up by key.
struct BlockShape_bn {
    std::vector<int> key;
    std::vector<int> offs;
    int n = 0, inner = 0;   // the block's cells and dimensions
    bool aRun = false;
    std::vector<uint8_t> pattern, byGroups;
    std::vector<BlockLanes_bn> lanes;
    std::vector<BlockGroups_bn> groups;

    size_t bytes() const {
        size_t b = sizeof(*this) + 4 * (key.capacity() + offs.capacity()) + pattern.capacity() + byGroups.capacity();
        for (const BlockLanes_bn& l : lanes)
            b += sizeof(l) + 4 * (l.base.capacity() + l.lane.capacity() + l.second.capacity()) + l.near.capacity() +
                 l.tile.capacity() + l.split.capacity();
        for (const BlockGroups_bn& g : groups)
            b += sizeof(g) + 4 * (g.cell.capacity() + g.at.capacity()) + g.run8.capacity() + g.run4.capacity();
        return b;
    }
};

struct BlockShapes_bn {
    std::unordered_map<uint64_t, std::vector<std::unique_ptr<BlockShape_bn>>> byKey;
    size_t bytes = 0;
};

thread_local BlockShapes_bn KeptShapes;
thread_local std::vector<int> ShapeKey;

// The most bytes of shapes a thread keeps; past it they are all dropped.
constexpr size_t KEPT_SHAPES_BYTES = (size_t)8 << 20;

// The shape of the inner block of the walk over `ms`, whose first nm
// tables are multiplied in and the others summed into.
const BlockShape_bn& ShapeOfBlock(const MultiSlice_bn& ms, int nm) {
    std::vector<int>& key = ShapeKey;
    key.clear();
    long long cells = 0;
    const int split = ms.k > 0 ? ms.innerSplit(WALK_BLOCK, cells) : 0;
    key.push_back(nm);
    key.push_back(ms.nt);
    key.push_back(ms.k - split);
    for (int d = split; d < ms.k; ++d) {
        key.push_back(ms.dims[(size_t)d]);
        key.push_back(ms.sa[(size_t)d]);
        for (int t = 0; t < ms.nt; ++t) key.push_back(ms.strideIn(t, d));
    }
    uint64_t h = 0;
    for (int v : key) h = MixStamp(h, (uint64_t)(uint32_t)v);
    BlockShapes_bn& kept = KeptShapes;
    auto found = kept.byKey.find(h);
    if (found != kept.byKey.end())
        for (const auto& sh : found->second)
            if (sh->key == key) return *sh;
    auto sh = std::make_unique<BlockShape_bn>();
    sh->key = key;
    sh->inner = ms.k - MultiBlockOffsets(ms, FusedScratch, sh->offs, sh->n);
    const int n = sh->n, all = ms.nt, na = all - nm;
    const int* oa = sh->offs.data();
    const int* ob = oa + n;
    bool aRun = true;
    for (int j = 0; j < n && aRun; ++j) aRun = oa[j] == j;
    sh->aRun = aRun;
    sh->pattern.assign((size_t)(all > 0 ? all : 1), BLOCK_GENERAL);
    for (int t = 0; t < all; ++t) sh->pattern[(size_t)t] = (uint8_t)BlockPattern(n, ob + (size_t)t * (size_t)n, aRun);
    sh->lanes.resize((size_t)(nm > 0 ? nm : 0));
    // Worked out whether or not the processor has AVX2 (tests switch the
    // vector steps between updates, and a shape serves them all).
    for (int t = 0; t < nm; ++t)
        if (aRun && sh->pattern[(size_t)t] == BLOCK_GENERAL)
            LanesOfBlock(n, ob + (size_t)t * (size_t)n, sh->lanes[(size_t)t]);
    sh->groups.resize((size_t)(na > 0 ? na : 0));
    sh->byGroups.assign((size_t)(na > 0 ? na : 1), 0);
    for (int t = 0; t < na; ++t)
        if (sh->pattern[(size_t)(nm + t)] == BLOCK_GENERAL)
            sh->byGroups[(size_t)t] = GroupBlock(n, oa, ob + (size_t)(nm + t) * (size_t)n, sh->groups[(size_t)t]);
    const size_t bytes = sh->bytes();
    if (kept.bytes + bytes > KEPT_SHAPES_BYTES) {
        kept.byKey.clear();
        kept.bytes = 0;
    }
    std::vector<std::unique_ptr<BlockShape_bn>>& list = kept.byKey[h];
    list.push_back(std::move(sh));
    kept.bytes += bytes;
    return *list.back();
}

// The product of the first tables multiplied into a table left unwritten,
// over the free members they meet (the member order kept, the last member
// changing fastest), and its strides per member (0 for the others).
thread_local std::vector<float> MergedTable;
thread_local std::vector<int> MergedStrides;
thread_local std::vector<int> MergedDims;
thread_local std::vector<int> MergedOffs;
thread_local std::vector<uint8_t> MergedIn;
thread_local std::vector<int> MergedSteps;
thread_local std::vector<int> MergedCoords;

// The most cells a product of leading tables is made over: it stays in the
// nearer caches while the walk reads it.
constexpr double MERGED_MAX_CELLS = 1 << 18;

// Products of leading tables kept from earlier walks, for walks that take
// the same tables again: node tables and messages kept from subtrees, which
// most rounds from retraction multiply in unchanged.  `key` holds what the
// product was made from: the clique, its members' state counts and held
// states, and per table its stamp and strides.
struct KeptProduct_bn {
    std::vector<uint64_t> key;
    std::vector<float> table;
};
struct KeptProducts_bn {
    std::unordered_map<uint64_t, std::unique_ptr<KeptProduct_bn>> byKey;
    size_t bytes = 0;
};
thread_local KeptProducts_bn KeptProducts;
thread_local std::vector<uint64_t> ProductKey;

// The most bytes of products a thread keeps; past it they are all dropped.
constexpr size_t KEPT_PRODUCTS_BYTES = (size_t)4 << 20;

// Where the first j (2 or more) of the nm tables to be multiplied into the
// clique's free cells (the first copied in) meet members whose cells make
// at most a quarter of the free cells, multiplies them together over those
// members (each cell's product taken in the tables' order, as the walk
// would take it, so that the walk's products come out the same), points
// `product` at the result (of `cellsOut` cells) and returns j, the largest
// such; 0 where none is.
// The walk then makes those products once per cell of the members they
// meet rather than once per free cell.  A table whose `stamps` entry is not
// 0 has cells that entry stands for: where all j have one, the product is
// kept, and taken again by a later walk with the same tables.
int MergeLeadingTables(const Clique_bn& c, const int* const* strides, const float* const* tables,
                       const uint64_t* stamps, int nm, const float*& product, int& cellsOut) {
    const int n = c.num();
    if (nm < 2 || n == 0) return 0;
    double cells = 1;
    for (int m = 0; m < n; ++m)
        if (c.held[(size_t)m] < 0) cells *= c.dims[(size_t)m];
    // The members the first tables meet (`in`), table by table while they
    // fit.
    std::vector<uint8_t>& in = MergedIn;
    in.assign((size_t)n, 0);
    auto meets = [&](int t, int m) {
        return !in[(size_t)m] && c.held[(size_t)m] < 0 && c.dims[(size_t)m] > 1 && strides[t][m] != 0;
    };
    double u = 1;
    int best = 0;
    for (int t = 0; t < nm; ++t) {
        double more = 1;
        for (int m = 0; m < n; ++m)
            if (meets(t, m)) more *= c.dims[(size_t)m];
        if (u * more * 4 > cells || u * more > MERGED_MAX_CELLS) break;
        for (int m = 0; m < n; ++m)
            if (meets(t, m)) in[(size_t)m] = 1;
        u *= more;
        best = t + 1;
    }
    if (best < 2) return 0;
    // Their strides in the product.
    MergedStrides.assign((size_t)n, 0);
    int size = 1;
    for (int m = n - 1; m >= 0; --m)
        if (in[(size_t)m]) {
            MergedStrides[(size_t)m] = size;
            size *= c.dims[(size_t)m];
        }
    cellsOut = size;
    // A product kept from the same tables.
    bool keep = true;
    for (int t = 0; t < best && keep; ++t) keep = stamps[t] != 0;
    uint64_t h = 0;
    if (keep) {
        std::vector<uint64_t>& key = ProductKey;
        key.clear();
        key.push_back((uint64_t)(uintptr_t)&c);
        key.push_back((uint64_t)best);
        for (int m = 0; m < n; ++m)
            key.push_back(((uint64_t)(uint32_t)c.dims[(size_t)m] << 32) | (uint32_t)c.held[(size_t)m]);
        for (int t = 0; t < best; ++t) {
            key.push_back(stamps[t]);
            key.push_back((uint64_t)(uintptr_t)tables[t]);
            for (int m = 0; m < n; ++m) key.push_back((uint64_t)(uint32_t)strides[t][m]);
        }
        for (uint64_t v : key) h = MixStamp(h, v);
        auto found = KeptProducts.byKey.find(h);
        if (found != KeptProducts.byKey.end() && found->second->key == key) {
            product = found->second->table.data();
            return best;
        }
    }
    // Each table's offset at the held states and member coordinates 0.
    std::vector<int>& off = MergedOffs;
    off.assign((size_t)best, 0);
    for (int m = 0; m < n; ++m)
        if (c.held[(size_t)m] >= 0)
            for (int t = 0; t < best; ++t) off[(size_t)t] += c.held[(size_t)m] * strides[t][m];
    // The members met, as dimensions of the product: neighbours that make
    // one run in every table are taken as one.  The last is walked as the
    // inner run.
    std::vector<int>& dim = MergedDims;
    std::vector<int>& step = MergedSteps;
    dim.clear();
    step.clear();
    for (int m = 0; m < n; ++m) {
        if (!in[(size_t)m]) continue;
        bool joins = !dim.empty();
        int* last = step.data() + step.size() - (size_t)(joins ? best : 0);
        for (int t = 0; t < best && joins; ++t)
            joins = (long long)last[t] == (long long)strides[t][m] * c.dims[(size_t)m];
        if (joins) {
            dim.back() *= c.dims[(size_t)m];
            for (int t = 0; t < best; ++t) last[t] = strides[t][m];
            continue;
        }
        dim.push_back(c.dims[(size_t)m]);
        for (int t = 0; t < best; ++t) step.push_back(strides[t][m]);
    }
    // Tables that meet no free member: one cell.
    if (dim.empty()) {
        dim.push_back(1);
        step.assign((size_t)best, 0);
    }
    const int k = (int)dim.size();
    const int run = dim[(size_t)k - 1];
    const int* inner = step.data() + (size_t)(k - 1) * (size_t)best;
    std::vector<int>& coord = MergedCoords;
    coord.assign((size_t)k, 0);
    MergedTable.resize((size_t)size);
    float* out = MergedTable.data();
    for (int done = 0; done < size; done += run, out += run) {
        const float* f0 = tables[0] + off[0];
        const int s0 = inner[0];
        if (s0 == 1)
            std::memcpy(out, f0, sizeof(float) * (size_t)run);
        else
            for (int j = 0; j < run; ++j) out[j] = f0[j * s0];
        for (int t = 1; t < best; ++t) {
            const float* f = tables[t] + off[(size_t)t];
            const int st = inner[t];
            if (st == 1)
                for (int j = 0; j < run; ++j) out[j] = out[j] * f[j];
            else if (st == 0)
                for (int j = 0; j < run; ++j) out[j] = out[j] * f[0];
            else
                for (int j = 0; j < run; ++j) out[j] = out[j] * f[j * st];
        }
        // The next run: the dimensions before the last, the last of them
        // moving first.
        for (int i = k - 2; i >= 0; --i) {
            const int* st = step.data() + (size_t)i * (size_t)best;
            if (++coord[(size_t)i] < dim[(size_t)i]) {
                for (int t = 0; t < best; ++t) off[(size_t)t] += st[t];
                break;
            }
            coord[(size_t)i] = 0;
            for (int t = 0; t < best; ++t) off[(size_t)t] -= (dim[(size_t)i] - 1) * st[t];
        }
    }
    product = MergedTable.data();
    if (!keep) return best;
    try {
        const size_t bytes = sizeof(float) * (size_t)size + sizeof(uint64_t) * ProductKey.size();
        if (KeptProducts.bytes + bytes > KEPT_PRODUCTS_BYTES) {
            KeptProducts.byKey.clear();
            KeptProducts.bytes = 0;
        }
        auto kp = std::make_unique<KeptProduct_bn>();
        kp->key = ProductKey;
        kp->table = MergedTable;
        std::unique_ptr<KeptProduct_bn>& slot = KeptProducts.byKey[h];
        if (slot) KeptProducts.bytes -= sizeof(float) * slot->table.size() + sizeof(uint64_t) * slot->key.size();
        slot = std::move(kp);
        KeptProducts.bytes += bytes;
    } catch (const std::bad_alloc&) {
        // Only a saving lost: the product is made again next time.
    }
    return best;
}

// Multiplies the ratios of `nr` pending messages (in their order) into the
// clique's probability table and adds the result into the accumulators of
// the separators at the following neighbour indexes (zeroed first): `nis`
// lists `count` neighbour indexes, ratios first.  With `copyFirst` the
// table is left unwritten (Clique_bn::onesLeft): the node tables left to
// it are multiplied in first.  Each inner block is multiplied by its tables
// (by all of them in one pass where the block is a run of the table, with
// AVX2; else one table after another) and then summed into one separator
// after another while it is in the nearest cache, each with the loop its
// pattern allows.  Returns the largest product (0 with no ratios).
float FusedWalk(Clique_bn& c, int nr, const int* nis, int count, bool copyFirst = false) {
    // With the table left unwritten, the node tables left to it come first
    // (the first of all copied in), then the ratios.
    const int nf = copyFirst ? c.numFillLeft : 0;
    int nm = nf + nr;
    FusedStrides.resize((size_t)(nf + count > 0 ? nf + count : 1));
    FusedRatios.resize((size_t)(nm > 0 ? nm : 1));
    FusedSizes.resize((size_t)(nm > 0 ? nm : 1));
    FusedStamps.resize((size_t)(nm > 0 ? nm : 1));
    for (int t = 0; t < nf; ++t) {
        FusedStrides[(size_t)t] = c.fillLeft[(size_t)t].strides.data();
        FusedRatios[(size_t)t] = c.fillLeft[(size_t)t].table;
        FusedSizes[(size_t)t] = c.fillLeft[(size_t)t].cells;
        // The fill's stamp stands for the entries of all its node tables.
        FusedStamps[(size_t)t] = MixStamp(c.fillStamp, (uint64_t)t) | 1;
    }
    for (int t = 0; t < count; ++t) FusedStrides[(size_t)(nf + t)] = c.sepStrides[(size_t)nis[t]].data();
    for (int t = 0; t < nr; ++t) {
        const PendingMsg_bn& p = c.pending[(size_t)t];
        FusedRatios[(size_t)(nf + t)] = RatioOf(c, p);
        FusedSizes[(size_t)(nf + t)] = c.seps[(size_t)nis[t]]->prob2.size;
        // A message kept from a subtree: its stamp stands for its cells.
        const KeptMessage_bn* pm = c.seps[(size_t)p.ni]->kept.get();
        FusedStamps[(size_t)(nf + t)] = pm && p.ratio && p.ratio == pm->message.data() ? MixStamp(pm->stamp, 2) | 1 : 0;
    }
    // Into a table left unwritten, the first tables may be multiplied
    // together beforehand (MergeLeadingTables): the walk then takes their
    // product as its first table.
    int from = 0;
    if (copyFirst && MultiplyLeadingTablesFirst) {
        const float* product = nullptr;
        int cells = 0;
        const int merged =
            MergeLeadingTables(c, FusedStrides.data(), FusedRatios.data(), FusedStamps.data(), nm, product, cells);
        if (merged > 0) {
            from = merged - 1;
            FusedStrides[(size_t)from] = MergedStrides.data();
            FusedRatios[(size_t)from] = product;
            FusedSizes[(size_t)from] = cells;
            nm -= from;
        }
    }
    const int all = nm + count - nr;
    BuildFused(c, FusedStrides.data() + from, all);
    float* d = c.prob.data;
    FusedAccs.resize((size_t)(count - nr > 0 ? count - nr : 1));
    const int* sizes = FusedSizes.data() + from;
    for (int t = nr; t < count; ++t) {
        Clique_bn& sep = *c.seps[(size_t)nis[t]];
        double* acc = sep.acc;
        ForSlice(sep, [&](int i) { acc[i] = 0; });
        FusedAccs[(size_t)(t - nr)] = acc;
    }
    const float* const* ratios = FusedRatios.data() + from;
    double* const* accs = FusedAccs.data();
    const int na = count - nr;
    // The block's shape is the same at every outer position.
    const BlockShape_bn& shape = ShapeOfBlock(FusedSlice, nm);
    const bool aRun = shape.aRun;
    const uint8_t* pattern = shape.pattern.data();
    const uint8_t* byGroups = shape.byGroups.data();
    const BlockLanes_bn* lanes = shape.lanes.data();
    const BlockGroups_bn* groups = shape.groups.data();
    float mx = 0;
    // Where the block is a run of the table, all its factors are multiplied
    // in by one pass over it (see ProductsAvx2).
    const bool onePass = UseAvx2 && aRun && nm >= 1;
    if (onePass) {
        FusedFactors.resize((size_t)nm);
        for (int t = 0; t < nm; ++t) {
            BlockFactor_bn& f = FusedFactors[(size_t)t];
            f.lanes = &lanes[t];
            f.kind = pattern[(size_t)t] == BLOCK_RUN   ? FACTOR_RUN
                     : pattern[(size_t)t] == BLOCK_ONE ? FACTOR_ONE
                                                       : FACTOR_LANES;
        }
    }
    BlockFactor_bn* factors = FusedFactors.data();
    // The separators whose cells meet the block's in a row take their sums
    // in the same pass.
    int runSums = 0;
    if (onePass)
        for (int t = 0; t < na; ++t) runSums += pattern[(size_t)(nm + t)] == BLOCK_RUN;
    FusedRunSums.resize((size_t)(runSums > 0 ? runSums : 1));
    double** sumsNow = FusedRunSums.data();
    const char* pfNext = nullptr;
    int pfBytes = 0;
    auto walk = [&](int a, const int* b, int n, const int* oa, const int* ob) {
        float* da = d + a;
        float m = 0;
        if (onePass) {
            for (int t = 0; t < nm; ++t) {
                BlockFactor_bn& f = factors[t];
                f.r = ratios[t] + b[t];
                f.q = ob + (size_t)t * (size_t)n;
                // The lanes read eight cells from their base: only where
                // those stay within the table.
                if (f.kind >= FACTOR_LANES) f.kind = lanes[t].reach <= sizes[t] - b[t] ? FACTOR_LANES : FACTOR_GATHER;
            }
            int u = 0;
            for (int t = 0; t < na && u < runSums; ++t)
                if (pattern[(size_t)(nm + t)] == BLOCK_RUN) sumsNow[u++] = accs[t] + b[nm + t];
            m = copyFirst ? ProductsAvx2<true, true>(da, n, factors, nm, sumsNow, runSums, pfNext, pfBytes)
                          : ProductsAvx2<false, true>(da, n, factors, nm, sumsNow, runSums, pfNext, pfBytes);
            pfNext = nullptr;
        }
        for (int t = 0; t < nm && !onePass; ++t) {
            const float* r = ratios[t] + b[t];
            const int* q = ob + (size_t)t * (size_t)n;
            // Only the last table's products are the table's new cells:
            // the largest is looked for among those alone.
            const bool last = t == nm - 1;
            m = 0;
            if (t == 0 && copyFirst) {
                // Into ones: the products are the ratios themselves.
                if (aRun && pattern[0] == BLOCK_RUN) {
                    std::memcpy(da, r, sizeof(float) * (size_t)n);
                    if (last) m = RunMax(da, n, 0);
                } else if (aRun && pattern[0] == BLOCK_ONE) {
                    FillFloats(da, n, r[0]);
                    m = n > 0 && r[0] > 0 ? r[0] : 0;
                } else if (aRun) {
                    m = last ? GatherTimes<true, true>(da, r, q, n, 0) : GatherTimes<true, false>(da, r, q, n, 0);
                } else {
                    m = ScatterTimes<true>(da, oa, r, q, n);
                }
                continue;
            }
            switch (pattern[(size_t)t]) {
            case BLOCK_RUN:
                m = last ? RunTimes(da, r, n, 0) : RunTimes<false>(da, r, n, 0);
                break;
            case BLOCK_ONE:
                if (aRun) {
                    m = last ? RunScale(da, n, r[0], 0) : RunScale<false>(da, n, r[0], 0);
                    break;
                }
                [[fallthrough]];
            default:
                if (aRun) {
                    m = last ? GatherTimes<false, true>(da, r, q, n, 0) : GatherTimes<false, false>(da, r, q, n, 0);
                    break;
                }
                m = ScatterTimes<false>(da, oa, r, q, n);
            }
        }
        mx = m > mx ? m : mx;
        for (int t = 0; t < na; ++t) {
            double* ab = accs[t] + b[nm + t];
            const int* q = ob + (size_t)(nm + t) * (size_t)n;
            const int pat = pattern[(size_t)(nm + t)];
            if (pat == BLOCK_RUN) {
                if (!onePass) RunAddInto(ab, da, n);
                continue;
            }
            if (byGroups[t] && groups[t].per == 1) {
                // Every cell on a separator cell of its own.
                for (int j = 0; j < n; ++j) ab[q[j]] += da[oa[j]];
                continue;
            }
            if (byGroups[t] && groups[t].groups >= 2) {
                // Several groups at a time, their sums in registers:
                // independent chains of adds.
                SumBlockGroups(ab, da, groups[t]);
                continue;
            }
            if (aRun && pat == BLOCK_ONE) {
                // The whole block onto one separator cell.
                RunSumInto(ab, da, n);
                continue;
            }
            AddRunToSeparator(ab, da, oa, q, n);
        }
    };
    WalkMultiBlocksAt(FusedSlice, FusedScratch, shape.offs.data(), shape.n, FusedSlice.k - shape.inner, walk, [&](int next, int span) {
        // The blocks of a held slice lie apart, where the processor's own
        // look-ahead loses the stream.
        const char* p = (const char*)(d + next);
        if (onePass) {
            // Asked for by the one-pass products a tile at a time, spread
            // over the block: all at once, the requests would wait on one
            // another.
            pfNext = p;
            pfBytes = 4 * span;
            return;
        }
        for (int off = 0; off < 4 * span; off += 64) __builtin_prefetch(p + off, 1, 3);
    });
    return mx;
}

// Multiplies the clique's pending messages in one at a time, as sending
// them would have (the way taken where one walk can't serve).
void MultiplyPendingOneByOne(Clique_bn& c) {
    for (const PendingMsg_bn& p : c.pending) {
        const float mx = MultiplyChecked(c, c.sepSlice(p.ni), RatioOf(c, p), p.least);
        c.prob.factor *= p.factor;
        KeepInRange(c, mx);
    }
    c.pending.clear();
}

thread_local std::vector<int> FusedList;

// Sums onto a separator whose members all lie in another separator summed
// in the same walk are made from that one's sums, by a walk over the
// larger separator instead of a pass over the clique: each of its cells
// is the sum of the clique cells it stands for.  The sums come out the
// same but for the order of their double adds (far below the float
// rounding of the messages).  `Derived` lists the pairs (separator summed
// this way, separator summed from) by neighbour index.
struct DerivedSum_bn {
    int ni, from;
};
thread_local std::vector<DerivedSum_bn> Derived;
thread_local std::vector<int> DirectSends;

// Whether every member of `small` is a member of `big`.
bool MembersWithin(const Clique_bn& small, const Clique_bn& big) {
    for (Bnode_bn* nd : small)
        if (big.indexOf(nd) < 0) return false;
    return true;
}

// Splits the separators at neighbour indexes `sends` into those summed by
// the clique's walk (DirectSends, in their order) and those summed from one
// of them (Derived): taken larger first, each from the smallest of the
// walk's separators so far that holds all its members, where that one is
// at most half the clique.
thread_local std::vector<int> SendsBySize;

void SplitSends(Clique_bn& c, const int* sends, int numSends) {
    DirectSends.assign(sends, sends + numSends);
    Derived.clear();
    if (numSends < 2) return;
    std::vector<int>& order = SendsBySize;
    order.assign(sends, sends + numSends);
    const auto cells = [&c](int ni) { return c.seps[(size_t)ni]->prob.size; };
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return cells(x) > cells(y); });
    int kept = 0;
    for (int i = 0; i < numSends; ++i) {
        const int ni = order[(size_t)i];
        int from = -1;
        for (int j = 0; j < kept; ++j) {
            const int big = order[(size_t)j];
            if (2LL * cells(big) > c.prob.size || !MembersWithin(*c.seps[(size_t)ni], *c.seps[(size_t)big])) continue;
            if (from < 0 || cells(big) < cells(from)) from = big;
        }
        if (from >= 0) Derived.push_back({ni, from});
        else order[(size_t)kept++] = ni;
    }
    if (Derived.empty()) return;
    DirectSends.clear();
    for (int i = 0; i < numSends; ++i)
        if (std::find(order.begin(), order.begin() + kept, sends[i]) != order.begin() + kept) DirectSends.push_back(sends[i]);
}

// Makes the sums of each derived separator from those of its source.
void SumDerived(Clique_bn& c) {
    for (const DerivedSum_bn& d : Derived) {
        Clique_bn& sep = *c.seps[(size_t)d.ni];
        const Clique_bn& big = *c.seps[(size_t)d.from];
        double* acc = sep.acc;
        const double* src = big.acc;
        ForSlice(sep, [acc](int i) { acc[i] = 0; });
        TableSlice_bn sl;
        sl.build(big, [&](int m) {
            const int at = sep.indexOf(big[m]);
            return at >= 0 ? sep.strides[(size_t)at] : 0;
        }, 0);
        sl.walkRuns([&](int a, int b, int n, int la, int lb) { AddRunInto(acc, src, a, b, n, la, lb); });
    }
}

// One walk over the clique's table with the ratios of its `nr` pending
// messages and the sums onto the separators at `sends` (those within
// another summed from its sums after the walk); returns the walk's
// largest product.
float WalkAndSum(Clique_bn& c, int nr, const int* sends, int numSends, bool copyFirst) {
    std::vector<int>& list = FusedList;
    list.clear();
    for (int i = 0; i < nr; ++i) list.push_back(c.pending[(size_t)i].ni);
    SplitSends(c, sends, numSends);
    list.insert(list.end(), DirectSends.begin(), DirectSends.end());
    if (list.empty()) return 0;
    const float mx = FusedWalk(c, nr, list.data(), (int)list.size(), copyFirst);
    SumDerived(c);
    return mx;
}

// Brings the clique's table up to date with its pending messages and, in
// the same walk, adds its marginals on the separators at neighbour indexes
// `sends` into their accumulators.  The clique and the separators are held
// already.
void MultiplyPendingAndMarginals(Clique_bn& c, const int* sends, int numSends) {
    const int nr = (int)c.pending.size();
    // Checked products, and chains of messages whose product could pass
    // the float range before the table is kept in range, go one message at
    // a time as they always did.
    bool oneByOne = false;
    float floor = c.prob.floor;
    double top = 1;
    for (const PendingMsg_bn& p : c.pending) {
        if (MayUnderflow(floor, (float)std::min(p.least, 1e30))) oneByOne = true;
        floor = FloorTimes(floor, p.least);
        top *= std::max(p.top, 1.0);
    }
    if (nr > 1 && top > 1e24) oneByOne = true;
    // A table left unwritten takes its node tables and its first message
    // (the first of them by copy) in the walk where one walk serves;
    // otherwise it is written now.
    if (c.onesLeft && (c.prob.size < FusedWalkMinCells || oneByOne || (nr == 0 && c.numFillLeft == 0))) WriteOnesLeft(c);
    // A small table is walked message by message: setting up one walk
    // for several tables costs more than the walks it saves.
    if (c.prob.size < FusedWalkMinCells) {
        MultiplyPendingOneByOne(c);
        for (int i = 0; i < numSends; ++i) Marginal(c, c.prob, sends[i], false);
        return;
    }
    if (oneByOne) {
        MultiplyPendingOneByOne(c);
        if (numSends == 0) return;
        (void)WalkAndSum(c, 0, sends, numSends, false);
        return;
    }
    if (nr + numSends == 0) {
        WriteOnesLeft(c);
        return;
    }
    const float mx = WalkAndSum(c, nr, sends, numSends, c.onesLeft);
    c.onesLeft = false;
    c.numFillLeft = 0;
    if (nr == 0) return;
    for (const PendingMsg_bn& p : c.pending) c.prob.factor *= p.factor;
    c.prob.floor = floor;
    c.pending.clear();
    const bool moved = mx > 0 && (mx < 1e-12f || mx > 1e12f);
    KeepInRange(c, mx);
    // Moved into range: the marginals are summed again from the cells as
    // they now are.
    if (moved && numSends > 0) (void)WalkAndSum(c, 0, sends, numSends, false);
}

}  // namespace

void WriteOnesLeft(Clique_bn& c) {
    if (!c.onesLeft) return;
    c.onesLeft = false;
    const int nf = c.numFillLeft;
    c.numFillLeft = 0;
    if (nf == 0) {
        FillSlice(c, 1);
        return;
    }
    // The node tables as the fill would have multiplied them in, the first
    // copied; the floor comes out as it was set when they were left.
    c.prob.floor = 1;
    for (int f = 0; f < nf; ++f) {
        const Clique_bn::FillLeft_bn& t = c.fillLeft[(size_t)f];
        TableSlice_bn sl;
        sl.build(c, [&t](int m) { return t.strides[(size_t)m]; }, 0);
        if (f == 0) (void)MultiplyChecked<true>(c, sl, t.table, t.least);
        else (void)MultiplyChecked(c, sl, t.table, t.least);
    }
}

// Whether the probability table's held slice has a cell above 0.
bool HasMass(Clique_bn& c) {
    bool mass = false;
    const float* d = c.prob.data;
    ForSlice(c, [&](int i) { mass = mass || d[i] > 0; });
    return mass;
}

namespace {

thread_local std::vector<int> SendList;
thread_local std::vector<uint8_t> SendCollapsed;

// Holds the clique's neighbours at index other than `skip` whose message
// is not sent yet, listing them in SendList (and whether each had to be
// held anew in SendCollapsed).
void ListSends(Clique_bn& c, int skip) {
    SendList.clear();
    SendCollapsed.clear();
    for (int ni = 0; ni < (int)c.neighs.size(); ++ni) {
        if (ni == skip || c.msgflags[(size_t)ni]) continue;
        SendList.push_back(ni);
        SendCollapsed.push_back(HoldForMessage(c, ni) ? 1 : 0);
    }
}

void FinishSends(Clique_bn& c) {
    for (size_t i = 0; i < SendList.size(); ++i) FinishMessage(c, SendList[i], SendCollapsed[i] != 0, true);
}

// Whether the node's CPT rows each sum to 1 (to float rounding), read as
// they stand: then summing the node out of a product that holds its CPT
// leaves 1.  A node without a usable CPT is uniform, which sums to 1 too.
bool RowsSumToOne(const Bnode_bn& node) {
    if (!HasUsableCPT(node)) return true;
    const PotTable_bn* p = node.rel.probs;
    const int n = node.getNumStates();
    return p->factor == 1 && n > 0 && RowsOfOne(p->data, p->numEntries, n);
}

// RowsSumToOne as the fill of this propagation found it: from the scan of
// the node's table in slot `slot` of its home clique where that is the
// scan of this table.
bool RowsSumToOneAsFilled(const Bnode_bn& node, const Clique_bn& home, int slot) {
    if (!HasUsableCPT(node)) return true;
    const PotTable_bn* p = node.rel.probs;
    if (slot >= 0 && (size_t)slot < home.fillScans.size()) {
        const Clique_bn::FillScan_bn& s = home.fillScans[(size_t)slot];
        if (s.data == p->data && s.cells == p->numEntries && s.rowLength == node.getNumStates())
            return p->factor == 1 && s.rowsOne;
    }
    return RowsSumToOne(node);
}

// Per clique (by number), whether its message towards the root is 1 on
// every cell whatever its subtree's tables, so that it needn't be summed
// nor sent while the separator still holds the ones it was filled with.
// The message sums the product of the subtree's node tables over the
// members the subtree holds alone: when every such member has its CPT in
// the subtree (always: it is in no other clique), no member of the
// separator has its CPT there, no such member has evidence and every CPT
// there sums to 1 over its node, the members are summed out child before
// parent and each sum leaves 1.
void MarkOnesUp(Bnet_bn* net, std::vector<uint8_t>& onesUp, bool filledNow) {
    onesUp.assign((size_t)net->junctree.num(), 1);
    Clique_bn* root = Root(net);
    if (!root) return;
    // Cliques whose subtree holds evidence or a CPT that doesn't sum to 1:
    // with a clique, all the way to the root.
    thread_local std::vector<uint8_t> reached;
    reached.assign(onesUp.size(), 0);
    auto contains = [](const Clique_bn* c, Bnode_bn* x) { return c && c->indexOf(x) >= 0; };
    // Every clique on the way from c to the root (c included).
    auto markToRoot = [&](Clique_bn* c) {
        for (; c && !reached[(size_t)c->number]; c = c->up) reached[(size_t)c->number] = 1;
    };
    // Filled in this propagation, each node table's sums are known from
    // the fill's scans, taken in the fill's order (see
    // InitCliquesPotentials).
    thread_local std::vector<int> slots;
    slots.assign(onesUp.size(), 0);
    for (Bnode_bn* nd : net->nodes) {
        Clique_bn* h = nd->homecliq;
        if (!h || h->number < 0 || h->number >= (int)onesUp.size()) continue;
        int slot = -1;
        if ((nd->kind == NATURE_NODE || nd->kind == DISCONNECTED_NODE) && HasUsableCPT(*nd))
            slot = slots[(size_t)h->number]++;
        if (!filledNow) slot = -1;
        // A member of the separators from its home up to the topmost clique
        // holding it: the messages through them hold its CPT.
        Clique_bn* top = h;
        while (contains(top->up, nd)) {
            onesUp[(size_t)top->number] = 0;
            top = top->up;
        }
        const bool evidence = nd->calcval.state >= 0 || nd->calcval.hasLikeli();
        // Evidence on a member is in every message from the subtree of its
        // topmost clique on; a CPT that doesn't sum to 1 in every message
        // from the subtree of its home on.
        if (evidence) markToRoot(top);
        if (!reached[(size_t)h->number] && !RowsSumToOneAsFilled(*nd, *h, slot)) markToRoot(h);
    }
    for (size_t i = 0; i < onesUp.size(); ++i)
        if (reached[i]) onesUp[i] = 0;
    onesUp[(size_t)root->number] = 0;
}

thread_local std::vector<uint8_t> OnesUp;

// Notes as sent (the separator holding the ones it was filled with) the
// message of a clique whose message is 1 on every cell (MarkOnesUp): true
// when it is skipped.
bool SkipOnesUp(Clique_bn& c) {
    const int ni = c.upIndex;
    if (ni < 0 || c.msgflags[(size_t)ni] || (size_t)c.number >= OnesUp.size() || !OnesUp[(size_t)c.number]) return false;
    const Clique_bn& sep = *c.seps[(size_t)ni];
    if (!sep.onesMessage || sep.prob.factor != 1) return false;
    c.msgflags[(size_t)ni] = 1;
    return true;
}

// ---- Messages kept from subtrees ----

// Per clique (by number), for the propagation under way from freshly filled
// tables: whether no likelihood was multiplied into its table or any below
// it (known states are taken by holding them, which the fill does): 0 when
// one was, 2 when moreover no member of the subtree has a finding, 1
// otherwise; and a stamp of its subtree's fills and held states.  Empty
// when the tables were not filled afresh.
thread_local std::vector<uint8_t> Clean;
thread_local std::vector<uint64_t> SubtreeStamp;
// The same stamp of the subtree's fills alone (its held states left out).
thread_local std::vector<uint64_t> SubtreeFills;
// Per clique (by number), while the walk towards the root runs: whether
// neither its walk nor one below it moved its table's scale or lost a cell
// below the float range (a kept message sent again stands for such walks).
// Only then does the walk back out, taking the messages in together, make
// the same cells as the two walks would have.
thread_local std::vector<uint8_t> Steady;

void MarkClean(Bnet_bn* net, Clique_bn& root) {
    const size_t n = (size_t)net->junctree.num();
    Clean.assign(n, 1);
    SubtreeStamp.assign(n, 0);
    SubtreeFills.assign(n, 0);
    Steady.assign(n, 1);
    auto inRange = [n](const Clique_bn* c) { return c && c->number >= 0 && (size_t)c->number < n; };
    // Per node of the tree, whether it has a finding; a likelihood marks
    // its home clique.
    thread_local std::vector<uint8_t> found;
    found.assign(root.treeNodes.size(), 0);
    for (size_t i = 0; i < root.treeNodes.size(); ++i) {
        const Bnode_bn* nd = root.treeNodes[i];
        found[i] = nd->hasFinding();
        if (nd->calcval.hasLikeli() && inRange(nd->homecliq)) Clean[(size_t)nd->homecliq->number] = 0;
    }
    const std::vector<int>& held = root.treeHeld;
    const std::vector<Clique_bn*>& order = root.treeOrder;
    for (size_t i = order.size(); i-- > 0;) {
        Clique_bn& c = *order[i];
        if (!inRange(&c)) continue;
        uint8_t clean = Clean[(size_t)c.number] ? 2 : 0;
        // The states its members are held at (the fill zeroed the rest).
        uint64_t stamp = c.fillStamp, fills = c.fillStamp;
        for (int m = 0; m < c.num(); ++m) {
            const int at = (size_t)m < c.memberAt.size() ? c.memberAt[(size_t)m] : -1;
            const bool known = at >= 0 && (size_t)at < held.size();
            stamp = MixStamp(stamp, known ? (uint64_t)(int64_t)held[(size_t)at] : ~0ull);
            if (clean == 2 && (!known || found[(size_t)at])) clean = 1;
        }
        for (size_t j = 0; j < c.neighs.size(); ++j) {
            const Clique_bn* child = c.neighs[j];
            if ((int)j == c.upIndex) continue;
            if (!inRange(child)) {
                clean = 0;
                continue;
            }
            clean = std::min(clean, Clean[(size_t)child->number]);
            stamp = MixStamp(stamp, SubtreeStamp[(size_t)child->number]);
            fills = MixStamp(fills, SubtreeFills[(size_t)child->number]);
        }
        Clean[(size_t)c.number] = clean;
        SubtreeStamp[(size_t)c.number] = stamp;
        SubtreeFills[(size_t)c.number] = fills;
    }
}

bool IsClean(const Clique_bn& c) {
    return c.number >= 0 && (size_t)c.number < Clean.size() && Clean[(size_t)c.number];
}

// Sends again the message kept from the clique's subtree (as FinishMessage
// would have sent it, the clique's own messages in staying pending for its
// walk back out): true when the subtree is clean and its fills and held
// states are those the message was made from.
bool SendKept(Clique_bn& c) {
    const int ni = c.upIndex;
    if (!SendKeptMessages || ni < 0 || !IsClean(c)) return false;
    Clique_bn& sep = *c.seps[(size_t)ni];
    const KeptMessage_bn* pm = sep.kept.get();
    if (!pm || pm->stamp != SubtreeStamp[(size_t)c.number] || (int)pm->message.size() != sep.prob.size ||
        !sep.onesMessage || sep.prob.factor != 1)
        return false;
    const bool collapsed = HoldForMessage(c, ni);
    // The kept cells serve as the ratio, and as the old message the way
    // back out divides by.
    sep.oldAt = pm->message.data();
    sep.onesMessage = false;
    sep.prob.factor = pm->sepFactor;
    Clique_bn& target = *c.neighs[(size_t)ni];
    const int bi = c.backIndex[(size_t)ni];
    target.pending.push_back({bi, pm->least, pm->factor, pm->top, pm->message.data()});
    c.msgflags[(size_t)ni] = 1;
    if (pm->ones && !collapsed) return true;
    for (size_t j = 0; j < target.msgflags.size(); ++j)
        if ((int)j != bi) target.msgflags[j] = 0;
    target.status = CLIQ_NEWS;
    return true;
}

// Keeps the message the clique just sent up (FinishMessage, deferred) when
// its subtree is clean and steady and the message plain; a kept message
// stays when the subtree isn't clean.
void KeepSent(Clique_bn& c, int ni, const MessageNote_bn& note, bool steady) {
    if (!IsClean(c)) return;
    for (size_t j = 0; j < c.neighs.size() && steady; ++j)
        if ((int)j != c.upIndex) steady = Steady[(size_t)c.neighs[j]->number] != 0;
    Steady[(size_t)c.number] = steady;
    Clique_bn& sep = *c.seps[(size_t)ni];
    const Clique_bn& target = *c.neighs[(size_t)ni];
    // A message from a subtree without findings is what most later rounds
    // can send again.  One made under findings is kept only where none is
    // kept from the same node tables: those findings may come again, but
    // copying every such message would cost more than the rare reuse.
    const bool findingFree = Clean[(size_t)c.number] == 2;
    const uint64_t fills = SubtreeFills[(size_t)c.number];
    if (!findingFree && sep.kept && sep.kept->fills == fills) return;
    if (!note.plain || !steady || target.pending.empty()) {
        sep.kept.reset();
        return;
    }
    const PendingMsg_bn& p = target.pending.back();
    try {
        if (!sep.kept) sep.kept = std::make_unique<KeptMessage_bn>();
        KeptMessage_bn& pm = *sep.kept;
        pm.message.assign(sep.prob.data, sep.prob.data + sep.prob.size);
        pm.least = p.least;
        pm.factor = p.factor;
        pm.top = p.top;
        pm.sepFactor = sep.prob.factor;
        pm.ones = note.ones;
        pm.stamp = SubtreeStamp[(size_t)c.number];
        pm.fills = fills;
    } catch (const std::bad_alloc&) {
        // Only a saving lost: the subtree is walked again next time.
        sep.kept.reset();
    }
}

// UpdateCliques by sums without utilities: each clique's table is walked
// once towards the root (the messages from its children multiplied in,
// its marginal towards its parent added up) and once back out (its
// parent's message multiplied in, its marginals towards its children
// added up).  The messages, their order and their products are those of
// sending them one at a time.
int UpdateCliquesFused(Bnet_bn* net, Clique_bn& root, bool filledNow) {
    const std::vector<Clique_bn*>& order = root.treeOrder;
    // From freshly filled tables, a subtree without likelihoods sends the
    // message it sent the last time its fills and held states were the
    // same, instead of being walked.
    if (filledNow) MarkClean(net, root);
    else Clean.clear();
    for (size_t i = order.size(); i-- > 1;) {
        Clique_bn& c = *order[i];
        const int ni = c.upIndex;
        // Its messages in are multiplied in by its walk back out.
        if (SkipOnesUp(c)) continue;
        if (c.msgflags[(size_t)ni]) {
            MultiplyPendingAndMarginals(c, nullptr, 0);
            continue;
        }
        if (SendKept(c)) continue;
        const bool collapsed = HoldForMessage(c, ni);
        // The factor the walk gives the table unless it moves its scale.
        double factor = c.prob.factor;
        for (const PendingMsg_bn& p : c.pending) factor *= p.factor;
        const bool lostBefore = !c.treeRoot || c.treeRoot->lostMass;
        BindSums(c, &ni, 1);
        MultiplyPendingAndMarginals(c, &ni, 1);
        const bool steady = !lostBefore && !c.treeRoot->lostMass && factor > 0 && factor < HUGE_VAL &&
                            c.prob.factor == factor;
        MessageNote_bn note;
        FinishMessage(c, ni, collapsed, true, &note);
        KeepSent(c, ni, note, steady);
    }
    ListSends(root, -1);
    BindSums(root, SendList.data(), (int)SendList.size());
    MultiplyPendingAndMarginals(root, SendList.data(), (int)SendList.size());
    const double total = SliceSum(root);
    // Findings of vanishing but real probability: no update can be told
    // apart from a failed one from here on, so the caller starts afresh.
    if (total == 0 && root.prob.factor == 0 && HasMass(root)) return -12;
    net->probFindings = total;
    FinishSends(root);
    for (size_t i = 1; i < order.size(); ++i) {
        Clique_bn& c = *order[i];
        ListSends(c, c.upIndex);
        BindSums(c, SendList.data(), (int)SendList.size());
        MultiplyPendingAndMarginals(c, SendList.data(), (int)SendList.size());
        FinishSends(c);
    }
    for (Clique_bn* c : net->junctree) c->status = CLIQ_QUIET;
    return total == 0 ? -11 : 0;
}

}  // namespace

// Passes messages towards the root and back out; returns 1 when no clique
// had news, 0 when done, -11 when the root's total came out 0, -12 when it
// came out 0 only because the product of the scale factors fell below the
// double range (the cells themselves are kept in range).
int UpdateCliques(Bnet_bn* net, bool filledNow) {
    Clique_bn* root = Root(net);
    if (!root) return 1;
    bool news = false;
    for (Clique_bn* c : net->junctree) news = news || c->status == CLIQ_NEWS;
    if (!news) return 1;
    const bool byMax = net->mpeMode;
    const std::vector<Clique_bn*>& order = root->treeOrder;
    // By sums without utilities, messages that are 1 on every cell are not
    // made.
    const bool sums = !byMax && !root->util.data;
    if (sums) MarkOnesUp(net, OnesUp, filledNow);
    else OnesUp.clear();
    // Sums without utilities go one walk per clique and direction; maxima
    // and decision nets message by message.
    if (sums) return UpdateCliquesFused(net, *root, filledNow);
    // The utility half of a message works on copies of the sending clique's
    // tables (three doubles per cell): when those of the largest clique that
    // sends cannot be had under the memory limit, no message is passed and
    // the tables stay as they are.
    if (root->util.data) {
        double cells = 0;
        for (Clique_bn* c : net->junctree)
            if (c->util.data && !c->neighs.empty() && c->prob.size > cells) cells = c->prob.size;
        if (!WorkingMemoryFits(24.0 * cells)) {
            newerr_mem_hv(-2367, 4.0 * cells, "for clique updating");
            return -5;
        }
    }
    for (size_t i = order.size(); i-- > 1;) {
        Clique_bn* c = order[i];
        if (SkipOnesUp(*c)) continue;
        SendMessage(*c, c->upIndex, byMax);
    }
    double total = SliceSum(*root);
    // Findings of vanishing but real probability: no update can be told
    // apart from a failed one from here on, so the caller starts afresh.
    if (total == 0 && root->prob.factor == 0 && HasMass(*root)) return -12;
    if (root->util.data) {
        double eu = 0;
        RootTotals(*root, total, eu);
        net->expUtility = eu;
    }
    net->probFindings = total;
    for (size_t i = 1; i < order.size(); ++i) {
        Clique_bn* c = order[i];
        SendMessage(*c->up, c->backIndex[(size_t)c->upIndex], byMax);
    }
    for (Clique_bn* c : net->junctree) c->status = CLIQ_QUIET;
    return total == 0 ? -11 : 0;
}

// ---- The update driver ---------------------------------------------------------------------------

namespace {

rept_hv* InconsistentFindings(Bnet_bn* net, int number) {
    rept_hv* r = newerr_hv(number, "according to this model, the >-finding-(s) entered are inconsistent%s",
                           NetHasImposs(*net) ? " (or a condition declared impossible is actually possible)" : "");
    if (r) r->addCategory(INCONSIS_FINDINGS_COND);
    return r;
}

// The propagation-mode word of the net while an update runs.
thread_local int PropagationMode = 0;

}  // namespace

namespace {

// Whether an answer may hang on cells lost to underflow: some were lost
// since the tables were filled, and what remains is too small to tell them
// from nothing (inconsistent, or a probability of the findings so small
// that a lost cell, below 1e-26 of its table, may have been part of it).
bool MassLossMatters(Bnet_bn* net, double probFindings, bool refilled) {
    Clique_bn* root = Root(net);
    return !refilled && root && root->lostMass && probFindings < 1e-9;
}

// Brings the tables up to date with the findings, passes the messages and
// computes the beliefs: Okay_rept_hv or a failure.  Null, with `refill`
// set, when the tables must be filled afresh and everything done again
// (only when `refilled` is false).
rept_hv* PropagateOnce(Bnet_bn* net, bool refilled, bool& refill) {
    refill = false;
    auto again = [&]() -> rept_hv* {
        refill = true;
        return nullptr;
    };
    // Where the messages go one walk per clique (sums, no utilities), a
    // clique that takes no node table is left at ones unwritten for its
    // first message to be copied into.  Any still unwritten when this
    // returns are written; should it throw, the tables are filled afresh
    // by the next update.
    const bool leaveOnes = !net->mpeMode && !net->isDecnNet();
    struct OnesGuard {
        Bnet_bn* net;
        ~OnesGuard() {
            bool left = false;
            for (Clique_bn* c : net->junctree) {
                left = left || c->onesLeft;
                c->onesLeft = false;
                c->numFillLeft = 0;
            }
            if (left) net->invalidateJuncTablesInit();
        }
    } guard{net};
    // Whether the tables are filled by this call (not left filled by an
    // earlier one), so that nothing but the evidence below has touched them.
    bool filledNow = false;
    if (net->junc_step == JS_TREE) {
        if (rept_hv* r = MakeCliquesPotentials(net, leaveOnes)) return r;
        net->junc_step = JS_INITIALIZED;
        filledNow = true;
    } else if (net->junc_step == TABLES_ALLOC_JS) {
        if (rept_hv* r = InitCliquesPotentials(net, leaveOnes)) return r;
        net->junc_step = JS_INITIALIZED;
        filledNow = true;
    }
    if (net->junc_step == JS_INITIALIZED) {
        net->probFindings = 1;
        net->expUtility = UndefDbl_hv;
        if (Root(net)) EvidenceToPotentials(net);
        net->junc_step = JS_EVIDENCE;
    }
    const bool hasFindings = net->updateHasFinding_();
    if (net->junc_step == JS_EVIDENCE) {
        const int rc = UpdateCliques(net, filledNow);
        for (Clique_bn* c : net->junctree) WriteOnesLeft(*c);
        if (rc == -5)   // nothing was passed: the net stays where it was
            return newerr_mem_hv(-2698, 4 * TotalCliqueSizes(net, false, nullptr, nullptr, nullptr),
                                 "to do >-exact_inference");
        if ((rc == -11 || rc == -12) && MassLossMatters(net, 0, refilled)) return again();
        if (rc == -12) {
            // The tables hold half a propagation: they are filled afresh
            // next time, and the findings stay as they are.
            net->probFindings = 0;
            net->invalidateJuncTablesInit();
            return newerr_hv(-5862,
                             "can't update the beliefs of >-net '%s', because the probability of the findings entered "
                             "is below the smallest number a double can hold (they are not inconsistent, only very "
                             "improbable)",
                             net->name);
        }
        if (rc == -11) net->probFindings = 0;
        else if (net->probFindings > 1) net->probFindings = 1;
        if (rc == 1 && !Root(net)) net->probFindings = 1;
        if (rc == -11 || (hasFindings && net->probFindings == 0)) {
            net->probFindings = 0;
            // A total of 0 is a failure whether or not there are findings.
            return InconsistentFindings(net, hasFindings ? -2078 : -2378);
        }
        if (MassLossMatters(net, net->probFindings, refilled)) return again();
        net->junc_step = JS_PROPAGATED;
    }
    double normaliser = 1;
    const bool decn = net->isDecnNet();
    if (decn) {
        // A decision's expected utilities and policy are worked out on
        // copies of its home clique's tables (three doubles per cell): when
        // one cannot be had under the memory limit, no belief is computed,
        // and the next update computes them from the propagated tables.
        for (Bnode_bn* nd : net->theNodes<11>()) {
            if (nd->kind != DECISION_NODE || !nd->homecliq) continue;
            const double cells = nd->homecliq->prob.size;
            if (WorkingMemoryFits(24.0 * cells)) continue;
            net->junc_step = JS_EVIDENCE;
            return newerr_mem_hv(-2368, 4.0 * cells, "for clique updating");
        }
    }
    for (Bnode_bn* nd : net->theNodes<11>()) {
        // Beliefs that no change since the last update reached are still
        // right.  Max-marginals are not: a finding d-separated from a node
        // still moves the best configuration it is maximised over.
        if (!decn && !net->mpeMode && nd->beliefsValid == 2 && nd->beliefs) continue;
        CalcBeliefFromPotential(*nd, normaliser);
        if (normaliser == 0) break;
    }
    if (normaliser == 0) {
        if (MassLossMatters(net, 0, refilled)) {
            // Beliefs read from these tables are made again from the new ones.
            for (Bnode_bn* nd : net->theNodes<11>()) SetNodeBeliefsInvalid(*nd);
            return again();
        }
        net->probFindings = 0;
        return InconsistentFindings(net, -2378);
    }
    return Okay_rept_hv;
}

}  // namespace

int FusedWalkMinCells = 4096;
bool SendKeptMessages = true;
bool MultiplyLeadingTablesFirst = true;
bool LeaveFillsToWalks = true;
bool ChooseTreeRoot = true;
#if defined(__x86_64__)
bool UseAvx2 = __builtin_cpu_supports("avx2");
#else
bool UseAvx2 = false;
#endif

bool Allow_infer_by_sampling_pref = false;
rept_hv* (*UpdateBySamplingHook)(Bnet_bn* net, bool mpe, bool display) = nullptr;

rept_hv* UpdateBeliefsNoImpossCheck(Bnet_bn* net, bool3 mode, bool /*flag*/, bool display) {
    if (net->junc_step > JS_EVIDENCE) {
        if (net->isDecnNet()) return NoReq_rept_hv;
        if (net->allBeliefsValid < 0) net->updateAllBeliefsValid_();
        if (net->allBeliefsValid == 1) return NoReq_rept_hv;
    }
    const int savedMode = PropagationMode;
    PropagationMode = mode > 0 ? 2 : mode == 0 ? 0 : (PropagationMode == 2 ? 2 : 0);
    struct Restore {
        int saved;
        ~Restore() { PropagationMode = saved; }
    } restore{savedMode};
    // Without a junction tree the beliefs can only be sampled, when the host allows it.
    if (net->junc_step < JS_TREE && Allow_infer_by_sampling_pref && UpdateBySamplingHook)
        return UpdateBySamplingHook(net, PropagationMode == 2, display);
    if (net->junc_step < JS_TREE || (net->junctree.num() == 0 && net->theNodes<14>().num() > 0))
        return newerr_hv(-2077, "can't update beliefs because >-net '%s' needs to be compiled", net->name);
    // Tables propagated the other way (sums against maxima) are remade.
    if (net->junc_step > TABLES_ALLOC_JS && Root(net) && Root(net)->mpeTables != net->mpeMode)
        net->invalidateJuncTablesInit();
    if (net->junc_step < JS_EVIDENCE) FindingsToCalcVal(net->nodes);
    // Values that follow from the findings through functions go in as
    // evidence too (and a finding that contradicts one is refused here).
    if (Do_deterministic_updating_before_every_belief_updating_pref) {
        rept_hv* r = DoDeterministicUpdating(*net);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return r;
    }
    // States that became known are held from here on; tables held at a
    // state that has since been withdrawn or changed can't be mended in
    // place: they are filled afresh.
    if (net->junc_step >= JS_INITIALIZED && Root(net) && !NoteKnownStates(*Root(net)))
        net->invalidateJuncTablesInit();
    // An update stopped half way by an exception (memory running out)
    // leaves messages and beliefs that no later pass can finish: the tables
    // are filled afresh and every belief made again by the next update.
    struct HalfWayGuard {
        Bnet_bn* net;
        int entered = std::uncaught_exceptions();
        ~HalfWayGuard() {
            if (std::uncaught_exceptions() <= entered) return;
            net->invalidateJuncTablesInit();
            for (Bnode_bn* nd : net->nodes) SetNodeBeliefsInvalid(*nd);
        }
    } halfWay{net};
    // Cells that underflowed may be all that later evidence leaves: when the
    // findings come out inconsistent or of vanishing probability after such
    // a loss, the tables are filled once more from the tables of the nodes,
    // now with the findings held, so that only the cells they allow are
    // multiplied (and kept in range) and the answer does not depend on
    // whether the findings came before or after the tables were made.
    for (int attempt = 0;; ++attempt) {
        bool refill = false;
        rept_hv* r = PropagateOnce(net, attempt > 0, refill);
        if (!refill) {
            if (r != Okay_rept_hv) return r;
            break;
        }
        net->invalidateJuncTablesInit();
    }
    IncrCacheCount(*net, "infers_computed");
    (void)StoreBeliefsInCache(*net);
    return Okay_rept_hv;
}

rept_hv* UpdateBeliefs(Bnet_bn* net, bool3 mode, bool flag, bool display) {
    const bool saved = net->updating;
    net->updating = true;
    net->impossCondsMatter = false;
    rept_hv* r = nullptr;
    try {
        r = UpdateBeliefsNoImpossCheck(net, mode, flag, display);
    } catch (...) {
        net->updating = saved;
        throw;
    }
    net->updating = saved;
    const bool failed = r && r != NoReq_rept_hv && r->severity >= ERROR_ERR;
    // A total of 0 without findings fails too, and still has the check run.
    if (failed && !(r->number == -2378 && !net->updateHasFinding_())) return r;
    if (!net->updateHasFinding_() && net->probFindings >= 0 && net->probFindings < 0.999998) {
        rept_hv* ri = UpdateTriggersImpossCheck(net);
        if (!failed && ri) return ri;
    }
    return r;
}

// Shared by the files of belief propagation (propagate*.cpp): the arithmetic
// on a clique table's held slice (products kept in the float range, sums
// in double, the SSE2 and AVX2 runs they use), and the few message steps
// that the table fills, the walks and the update of the tree all call.
#pragma once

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

// A clique or separator table in double: the true value of a cell is
// cell × 2^exp.
struct DoubleTable_bn {
    std::vector<double> v;
    int exp = 0;
};

// Fills and propagates the tree's probability tables in double and writes
// the float tables from the result (propagate_double.cpp); the net's
// probability of the findings is set.  `outcome`: 0 done, 1 the findings
// have probability 0, 2 nothing done (the tree isn't shaped for it).  With
// `keep`, a pass that answers (outcome 0) also hands over the double
// tables, by clique number, for a caller that reads cells the float tables
// lose (decision nets).
rept_hv* PropagateInDouble(Bnet_bn* net, int& outcome, std::vector<DoubleTable_bn>* keep = nullptr);

// Solves a decision net in double after a float pass that lost cells
// (decisions.cpp): the probability tables by PropagateInDouble, then the
// utility messages, every decision's expected utilities and policy and the
// net's expected utility from them.  `outcome` as for PropagateInDouble.
rept_hv* SolveDecisionsInDouble(Bnet_bn* net, int& outcome);


namespace {

// The clique the messages flow towards and back out from: the one ShapeTree
// chose, which every clique of the tree points to once it is shaped.
inline Clique_bn* Root(Bnet_bn* net) {
    if (net->junctree.num() == 0) return nullptr;
    Clique_bn* first = net->junctree[0];
    return first->treeRoot ? first->treeRoot : first;
}

inline bool IsSpecial(float x) {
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

__attribute__((target("avx2"))) inline void RunAddIntoAvx2(double* acc, const float* d, int n) {
    int j = 0;
    for (; j + 8 <= n; j += 8) AddChunk(acc + j, _mm256_loadu_ps(d + j));
    for (; j < n; ++j) acc[j] += d[j];
}
#else
template <bool Each, bool Max>
float RunProductAvx2(float*, const float*, float, int, float mx) {
    return mx;
}
inline void RunAddIntoAvx2(double*, const float*, int) {}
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
inline float SliceMax(Clique_bn& c) {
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
inline void KeepInRange(Clique_bn& c, float mx) {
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

inline void KeepInRange(Clique_bn& c) {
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
inline double SliceSum(Clique_bn& c) {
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
inline void FillSlice(Clique_bn& c, float v) {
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

// Eight groups whose separator cells, and cells in every row, are eight in
// a row (BlockGroups_bn::run8): their sums as vectors, four or two doubles
// wide, each adding its cells in the walk's order as SumGroups does.
#if defined(__x86_64__)
__attribute__((target("avx2"))) inline void SumRun8Avx2(double* s, const float* da, const int* row, int R, int per) {
    __m256d s0 = _mm256_loadu_pd(s), s1 = _mm256_loadu_pd(s + 4);
    for (int l = 0; l < per; ++l, row += R) {
        const __m256 v = _mm256_loadu_ps(da + row[0]);
        s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm256_castps256_ps128(v)));
        s1 = _mm256_add_pd(s1, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
    }
    _mm256_storeu_pd(s, s0);
    _mm256_storeu_pd(s + 4, s1);
}

__attribute__((target("avx2"))) inline void SumRun4Avx2(double* s, const float* da, const int* row, int R, int per) {
    __m256d s0 = _mm256_loadu_pd(s);
    for (int l = 0; l < per; ++l, row += R) s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm_loadu_ps(da + row[0])));
    _mm256_storeu_pd(s, s0);
}

#else
inline void SumRun8Avx2(double*, const float*, const int*, int, int) {}
inline void SumRun4Avx2(double*, const float*, const int*, int, int) {}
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

// The cells of a pending message's ratio.
inline const float* RatioOf(const Clique_bn& c, const PendingMsg_bn& p) {
    return p.ratio ? p.ratio : c.seps[(size_t)p.ni]->prob2.data;
}

#if defined(__SSE2__)
// The two floats at p as two doubles.
inline __m128d PairAsDoubles(const float* p) {
    return _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*)p));
}

#endif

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

// Whether every whole row of n entries of the table has clean entries,
// none below 0, that sum to 1 (within 1e-5).
inline bool RowsOfOne(const float* table, int cells, int n) {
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

}  // namespace

// What FinishMessage found of a message: `plain` when it is a message over
// a separator as filled, kept as it was summed (no cell cut or rescaled,
// none fallen below the float range), so that its ratio is the new message
// itself on the separator's slice (and the message 0 off it, as filled);
// `ones` when it was 1 on every cell.
struct MessageNote_bn {
    bool plain = false;
    bool ones = false;
};

// Messages (propagate_messages.cpp).
void BindSums(Clique_bn& c, const int* nis, int count);
void Marginal(Clique_bn& c, const CliqTable_bn& src, int ni, bool byMax);
bool HoldForMessage(Clique_bn& c, int ni);
int FinishMessage(Clique_bn& c, int ni, bool collapsed, bool defer, MessageNote_bn* note = nullptr);
int SendMessage(Clique_bn& c, int ni, bool byMax);

// Table fills (propagate_fill.cpp).
bool HasUsableCPT(const Bnode_bn& node);

// One walk per clique (propagate_fused.cpp).
void MultiplyPendingAndMarginals(Clique_bn& c, const int* sends, int numSends);

// The walks over the tree (propagate_walks.cpp).
bool HasMass(Clique_bn& c);
int UpdateCliques(Bnet_bn* net, bool filledNow);

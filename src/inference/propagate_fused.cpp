// One walk per clique: the messages pending for a clique multiplied into
// its table in one walk that also sums the marginals it sends next, with
// the block sums and products that walk is made of and the products of
// leading tables kept between walks.

#include "inference/propagate_internal.h"

namespace {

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

#if defined(__x86_64__)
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
void SumFoursAvx2(double*, const float*, const int*, const int*, int, int, int, int) {}
void SumPairsAvx2(double*, const float*, const int*, const int*, int, int, int, int) {}
#endif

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

}  // namespace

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

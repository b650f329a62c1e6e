// The walk shared by every clique-table kernel: visit the cells of a table
// (last dimension fastest) together with the matching cell of a smaller
// table whose dimensions are a subset, given per dimension of the big table
// its stride in the small one (0 for dimensions the small one lacks).
#pragma once
#include <type_traits>
#include <utility>
#include <vector>

// Calls f(cell, subCell) for each of the `total` cells; `base` is the
// small table's offset for dimensions fixed outside the walk.
template <class F>
inline void WalkMapped(int k, const int* dims, const int* sub, int total, int base, F&& f) {
    if (total <= 0) return;
    if (k == 0) {
        f(0, base);
        return;
    }
    int small[64];
    std::vector<int> big;
    int* cnt = small;
    if (k > 64) {
        big.assign((size_t)k, 0);
        cnt = big.data();
    } else {
        for (int d = 0; d < k; ++d) cnt[d] = 0;
    }
    const int last = dims[k - 1];
    const int ls = sub[k - 1];
    int s = base;
    int i = 0;
    while (i < total) {
        int t = s;
        for (int j = 0; j < last; ++j, ++i, t += ls) f(i, t);
        int d = k - 2;
        while (d >= 0) {
            s += sub[d];
            if (++cnt[d] < dims[d]) break;
            s -= sub[d] * dims[d];
            cnt[d] = 0;
            --d;
        }
        if (d < 0) break;
    }
}

// Merges neighbouring dimensions of a slice that are laid out in one run in
// both tables (the outer stride is the inner stride times the inner count,
// in A and in B), so the walks below make longer inner runs.  The cells are
// visited in the same order, paired the same way.  Returns the new count.
inline int CoalesceSlice(int k, int* dims, int* sa, int* sb) {
    if (k <= 1) return k;
    int out = 0;
    for (int d = 1; d < k; ++d) {
        if ((long long)sa[out] == (long long)sa[d] * dims[d] && (long long)sb[out] == (long long)sb[d] * dims[d] &&
            (long long)dims[out] * dims[d] <= 2147483647LL) {
            dims[out] *= dims[d];
            sa[out] = sa[d];
            sb[out] = sb[d];
        } else {
            ++out;
            dims[out] = dims[d];
            sa[out] = sa[d];
            sb[out] = sb[d];
        }
    }
    return out + 1;
}

// The walk over a slice in runs along its last (fastest) dimension: calls
// run(a, b, n, la, lb) for the cells a + j*la of table A paired with
// b + j*lb of table B, j = 0 .. n-1, runs in walk order.  The k free
// dimensions have strides sa in A and sb in B; a0 and b0 are the offsets
// of the held coordinates.
template <class R>
inline void WalkSliceRuns(int k, const int* dims, const int* sa, const int* sb, int a0, int b0, R&& run) {
    if (k <= 0) {
        run(a0, b0, 1, 0, 0);
        return;
    }
    int cnt[64];
    for (int d = 0; d < k && d < 64; ++d) cnt[d] = 0;
    const int last = dims[k - 1];
    const int la = sa[k - 1], lb = sb[k - 1];
    int a = a0, b = b0;
    for (;;) {
        run(a, b, last, la, lb);
        int d = k - 2;
        while (d >= 0) {
            a += sa[d];
            b += sb[d];
            if (++cnt[d] < dims[d]) break;
            a -= sa[d] * dims[d];
            b -= sb[d] * dims[d];
            cnt[d] = 0;
            --d;
        }
        if (d < 0) return;
    }
}

// The walk over a slice: the cells of table A where some of its dimensions
// are held at fixed coordinates, together with the matching cell of table B.
// Only the k free dimensions are walked (last fastest); sa and sb are their
// strides in A and B, a0 and b0 the offsets of the held coordinates.  Calls
// f(cellA, cellB) for each cell of the slice.
template <class F>
inline void WalkSlice(int k, const int* dims, const int* sa, const int* sb, int a0, int b0, F&& f) {
    WalkSliceRuns(k, dims, sa, sb, a0, b0, [&](int a, int b, int n, int la, int lb) {
        for (int j = 0; j < n; ++j, a += la, b += lb) f(a, b);
    });
}

// Adds the run of n cells src[a + j*la] into acc[b + j*lb], in double: all
// onto one cell (lb 0) as one chain of adds in the run's order, else each
// onto its own.
template <class T>
inline void AddRunInto(double* acc, const T* src, int a, int b, int n, int la, int lb) {
    if (lb == 0) {
        double sum = acc[b];
        for (int j = 0; j < n; ++j, a += la) sum += src[a];
        acc[b] = sum;
    } else {
        for (int j = 0; j < n; ++j, a += la, b += lb) acc[b] += src[a];
    }
}

// The largest part of a dimension of `whole` states, 2 or more of them,
// that divides it and fits `room` times: 0 when there is none.
inline int PartThatFits(int whole, long long room) {
    for (long long f = room < whole ? room : whole; f >= 2; --f)
        if (whole % f == 0) return (int)f;
    return 0;
}

// The walk over a slice in blocks: the last dimensions, while together they
// make at most BLOCK cells, form an inner block whose offsets in A and in B
// are listed once (in `scratch`); the outer dimensions are walked as
// WalkSlice walks them.  Calls block(a, b, n, offA, offB) for the cells
// a + offA[j] of A with b + offB[j] of B, j = 0 .. n-1: every cell in the
// order WalkSlice visits it.  Meant for short last dimensions, where runs
// would be too short to pay for their step.
template <class F>
inline void WalkSliceBlocks(int k, const int* dims, const int* sa, const int* sb, int a0, int b0,
                            std::vector<int>& scratch, F&& block) {
    constexpr long long BLOCK = 256;
    if (k <= 0) {
        const int zero = 0;
        block(a0, b0, 1, &zero, &zero);
        return;
    }
    int split = k - 1;
    long long cells = dims[k - 1];
    while (split > 0 && cells * dims[split - 1] <= BLOCK) {
        --split;
        cells *= dims[split];
    }
    if (split > 0 && cells * 2 <= BLOCK && k < 64 && sa[split - 1] == cells) {
        // A block less than half full whose next dimension continues it in
        // A: that dimension is split in two, an outer one and an inner part
        // that fits, so that the same cells, in the same order, go in
        // larger blocks.
        bool inOne = true;
        long long span = 1;
        for (int e = k - 1; e >= split && inOne; --e) {
            inOne = sa[e] == span;
            span *= dims[e];
        }
        const int d = split - 1, whole = dims[d];
        const int part = inOne ? PartThatFits(whole, BLOCK / cells) : 0;
        if (part > 0) {
            int wd[65], wa[65], wb[65];
            for (int e = 0, o = 0; e < k; ++e, ++o) {
                wd[o] = dims[e];
                wa[o] = sa[e];
                wb[o] = sb[e];
                if (e != d) continue;
                wd[o] = whole / part;
                wa[o] = sa[e] * part;
                wb[o] = sb[e] * part;
                ++o;
                wd[o] = part;
                wa[o] = sa[e];
                wb[o] = sb[e];
            }
            WalkSliceBlocks(k + 1, wd, wa, wb, a0, b0, scratch, block);
            return;
        }
    }
    const int n = (int)cells;
    scratch.resize((size_t)(2 * n));
    int* oa = scratch.data();
    int* ob = oa + n;
    int at = 0;
    WalkSlice(k - split, dims + split, sa + split, sb + split, 0, 0, [&](int x, int y) {
        oa[at] = x;
        ob[at] = y;
        ++at;
    });
    if (split == 0) {
        block(a0, b0, n, (const int*)oa, (const int*)ob);
        return;
    }
    WalkSlice(split, dims, sa, sb, a0, b0, [&](int a, int b) { block(a, b, n, (const int*)oa, (const int*)ob); });
}

// A slice of table A walked together with several other tables at once
// (`nt` of them), so that one pass over A serves every one.  Per free
// dimension of the slice: its count, its stride in A, and its stride in
// each other table (row t of sb holds table t's strides).  Neighbouring
// dimensions laid out in one run in A and in every other table are merged.
struct MultiSlice_bn {
    int k = 0;
    int nt = 0;
    int a0 = 0;
    std::vector<int> dims, sa, sb, b0;

    // Starts a slice over up to `maxDims` free dimensions and `tables` tables
    // (with room for one more, see widenBlock).
    void start(int maxDims, int tables) {
        k = 0;
        nt = tables;
        a0 = 0;
        ++maxDims;
        dims.resize((size_t)maxDims);
        sa.resize((size_t)maxDims);
        sb.resize((size_t)maxDims * (size_t)(tables > 0 ? tables : 1));
        b0.assign((size_t)(tables > 0 ? tables : 1), 0);
    }
    int& strideIn(int t, int d) { return sb[(size_t)t * dims.size() + (size_t)d]; }
    int strideIn(int t, int d) const { return sb[(size_t)t * dims.size() + (size_t)d]; }

    // Merges neighbouring dimensions that form one run in every table.
    void coalesce() {
        if (k <= 1) return;
        int out = 0;
        for (int d = 1; d < k; ++d) {
            bool run = (long long)sa[(size_t)out] == (long long)sa[(size_t)d] * dims[(size_t)d] &&
                       (long long)dims[(size_t)out] * dims[(size_t)d] <= 2147483647LL;
            for (int t = 0; run && t < nt; ++t)
                run = (long long)strideIn(t, out) == (long long)strideIn(t, d) * dims[(size_t)d];
            if (run) {
                dims[(size_t)out] *= dims[(size_t)d];
                sa[(size_t)out] = sa[(size_t)d];
                for (int t = 0; t < nt; ++t) strideIn(t, out) = strideIn(t, d);
            } else {
                ++out;
                dims[(size_t)out] = dims[(size_t)d];
                sa[(size_t)out] = sa[(size_t)d];
                for (int t = 0; t < nt; ++t) strideIn(t, out) = strideIn(t, d);
            }
        }
        k = out + 1;
    }

    // The last dimensions that together make at most `block` cells: the
    // first of them (k when none fits) and their cells.
    int innerSplit(long long block, long long& cells) const {
        int split = k - 1;
        cells = dims[(size_t)(k - 1)];
        while (split > 0 && cells * dims[(size_t)(split - 1)] <= block) {
            --split;
            cells *= dims[(size_t)split];
        }
        return split;
    }

    // Where the inner block of `block` cells (see WalkMultiBlocks) is less
    // than half full because the next dimension doesn't fit in it whole,
    // splits that dimension in two, an outer one and an inner part that
    // fits: the same cells in the same order, walked in larger blocks.
    void widenBlock(long long block) {
        if (k <= 0 || k >= (int)dims.size()) return;
        long long cells = 0;
        const int split = innerSplit(block, cells);
        if (split == 0 || cells * 2 > block) return;
        const int d = split - 1;
        const int whole = dims[(size_t)d];
        const int part = PartThatFits(whole, block / cells);
        if (part == 0) return;
        for (int e = k; e > d + 1; --e) {
            dims[(size_t)e] = dims[(size_t)(e - 1)];
            sa[(size_t)e] = sa[(size_t)(e - 1)];
            for (int t = 0; t < nt; ++t) strideIn(t, e) = strideIn(t, e - 1);
        }
        ++k;
        dims[(size_t)d] = whole / part;
        dims[(size_t)(d + 1)] = part;
        sa[(size_t)(d + 1)] = sa[(size_t)d];
        sa[(size_t)d] *= part;
        for (int t = 0; t < nt; ++t) {
            strideIn(t, d + 1) = strideIn(t, d);
            strideIn(t, d) *= part;
        }
    }
};

// The most cells of the inner block of a multi-table walk.
constexpr long long WALK_BLOCK = 512;

// Scratch of a multi-table walk, kept by the caller so that a walk
// allocates nothing once it has grown.
struct MultiScratch_bn {
    std::vector<int> offs;   // the inner block's offsets: A's, then each table's
    std::vector<int> at;     // the outer position's offsets in the other tables
    std::vector<int> cnt;
    std::vector<int> run;
};

// The walk over a multi-table slice in blocks: the last dimensions, while
// together they make at most WALK_BLOCK cells (or the last one alone when it is
// longer), form an inner block whose offsets are listed once.  Calls
// block(a, b, n, oa, ob) for the cells a + oa[j] of A, j = 0 .. n-1, whose
// cell in table t is b[t] + ob[t * n + j]: every cell of the slice once,
// in A's order (last dimension fastest).
struct NoLookAhead_bn {
    void operator()(int, int) const {}
};

// The inner block of a multi-table walk (see WalkMultiBlocks): its first
// dimension (k when the slice has none) and its cells n, with the cells'
// offsets in `offs`: n of A's, then n of each table's.  They depend only on
// the inner dimensions and their strides, so that a walk whose inner block
// is known may take them from an earlier one.
inline int MultiBlockOffsets(const MultiSlice_bn& ms, MultiScratch_bn& s, std::vector<int>& offs, int& n) {
    const int k = ms.k, nt = ms.nt;
    if (k <= 0) {
        n = 1;
        offs.assign((size_t)(1 + nt), 0);
        return 0;
    }
    long long cells = 0;
    const int split = ms.innerSplit(WALK_BLOCK, cells);
    n = (int)cells;
    offs.resize((size_t)n * (size_t)(1 + nt));
    s.cnt.assign((size_t)k, 0);
    int* oa = offs.data();
    int* b = oa + n;   // per table the running offset kept in b[t*n + j]
    int a = 0;
    std::vector<int>& cnt = s.cnt;
    std::vector<int>& run = s.run;
    run.assign((size_t)(nt > 0 ? nt : 1), 0);
    for (int j = 0; j < n; ++j) {
        oa[j] = a;
        for (int t = 0; t < nt; ++t) b[(size_t)t * (size_t)n + (size_t)j] = run[(size_t)t];
        int d = k - 1;
        while (d >= split) {
            a += ms.sa[(size_t)d];
            for (int t = 0; t < nt; ++t) run[(size_t)t] += ms.strideIn(t, d);
            if (++cnt[(size_t)d] < ms.dims[(size_t)d]) break;
            a -= ms.sa[(size_t)d] * ms.dims[(size_t)d];
            for (int t = 0; t < nt; ++t) run[(size_t)t] -= ms.strideIn(t, d) * ms.dims[(size_t)d];
            cnt[(size_t)d] = 0;
            --d;
        }
    }
    return split;
}

// WalkMultiBlocks over an inner block whose offsets are known (`offs`, as
// MultiBlockOffsets gives them for this slice, with n cells from dimension
// `split` on).
template <class F, class G = NoLookAhead_bn>
inline void WalkMultiBlocksAt(const MultiSlice_bn& ms, MultiScratch_bn& s, const int* offs, int n, int split, F&& block,
                              G&& ahead = G()) {
    const int k = ms.k, nt = ms.nt;
    s.at.assign((size_t)(nt > 0 ? nt : 1), 0);
    for (int t = 0; t < nt; ++t) s.at[(size_t)t] = ms.b0[(size_t)t];
    if (k <= 0) {
        block(ms.a0, (const int*)s.at.data(), 1, offs, offs + 1);
        return;
    }
    const int* oa = offs;
    const int* ob = offs + n;
    s.cnt.assign((size_t)k, 0);
    s.run.assign((size_t)(nt > 0 ? nt : 1), 0);
    // The outer odometer is moved on before each block is handed over, so
    // that the look-ahead names the next block: the block gets the position
    // it had (`cur`, `curAt`).
    int a = ms.a0;
    int* at = s.at.data();
    int* cnt = s.cnt.data();
    int* curAt = s.run.data();   // free again (at least nt long)
    const int span = oa[n - 1] + 1;
    const bool looks = !std::is_same_v<std::decay_t<G>, NoLookAhead_bn> && split > 0 && span <= 2 * n;
    for (;;) {
        const int cur = a;
        for (int t = 0; t < nt; ++t) curAt[t] = at[t];
        int d = split - 1;
        while (d >= 0) {
            a += ms.sa[(size_t)d];
            for (int t = 0; t < nt; ++t) at[t] += ms.strideIn(t, d);
            if (++cnt[d] < ms.dims[(size_t)d]) break;
            a -= ms.sa[(size_t)d] * ms.dims[(size_t)d];
            for (int t = 0; t < nt; ++t) at[t] -= ms.strideIn(t, d) * ms.dims[(size_t)d];
            cnt[d] = 0;
            --d;
        }
        if (looks && d >= 0) ahead(a, span);
        block(cur, (const int*)curAt, n, (const int*)oa, (const int*)ob);
        if (d < 0) return;
    }
}

// With `ahead`, ahead(a, span) is called before each block but the last with
// the offset in A of the next block and the cells it spans there (for the
// caller to ask for them from memory while this block is worked on), where
// blocks span no more than twice their cells.
template <class F, class G = NoLookAhead_bn>
inline void WalkMultiBlocks(const MultiSlice_bn& ms, MultiScratch_bn& s, F&& block, G&& ahead = G()) {
    int n = 0;
    const int split = MultiBlockOffsets(ms, s, s.offs, n);
    WalkMultiBlocksAt(ms, s, s.offs.data(), n, split, std::forward<F>(block), std::forward<G>(ahead));
}

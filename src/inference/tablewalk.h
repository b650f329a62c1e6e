// The walk shared by every clique-table kernel: visit the cells of a table
// (last dimension fastest) together with the matching cell of a smaller
// table whose dimensions are a subset, given per dimension of the big table
// its stride in the small one (0 for dimensions the small one lacks).
#pragma once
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

// The walk over a slice: the cells of table A where some of its dimensions
// are held at fixed coordinates, together with the matching cell of table B.
// Only the k free dimensions are walked (last fastest); sa and sb are their
// strides in A and B, a0 and b0 the offsets of the held coordinates.  Calls
// f(cellA, cellB) for each cell of the slice.
template <class F>
inline void WalkSlice(int k, const int* dims, const int* sa, const int* sb, int a0, int b0, F&& f) {
    if (k <= 0) {
        f(a0, b0);
        return;
    }
    int cnt[64];
    for (int d = 0; d < k && d < 64; ++d) cnt[d] = 0;
    const int last = dims[k - 1];
    const int la = sa[k - 1], lb = sb[k - 1];
    int a = a0, b = b0;
    for (;;) {
        int x = a, y = b;
        for (int j = 0; j < last; ++j, x += la, y += lb) f(x, y);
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

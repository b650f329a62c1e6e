// The slice walks of the clique kernels: merging dimensions laid out in one
// run must visit the same cells, paired the same way, in the same order as
// a plain odometer over the unmerged dimensions, and the walks in runs and
// in blocks must visit exactly what the cell walk visits, in its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "inference/tablewalk.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// The oracle: every coordinate vector of the dimensions in order, last
// fastest, without merging anything.
Pairs Odometer(const std::vector<int>& dims, const std::vector<int>& sa, const std::vector<int>& sb, int a0, int b0) {
    Pairs out;
    const size_t k = dims.size();
    std::vector<int> c(k, 0);
    for (;;) {
        int a = a0, b = b0;
        for (size_t d = 0; d < k; ++d) a += c[d] * sa[d], b += c[d] * sb[d];
        out.emplace_back(a, b);
        size_t d = k;
        while (d > 0) {
            if (++c[d - 1] < dims[d - 1]) break;
            c[d - 1] = 0;
            --d;
        }
        if (d == 0) return out;
    }
}

struct Shape {
    std::vector<int> dims, sa, sb;
    int a0 = 0, b0 = 0;
};

// A table over `n` members of 1 to 4 states, some held, walked against a
// second table over a random subset of the members (both last fastest), as
// a clique is walked against a separator or a node's marginal.
Shape RandomShape(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> states(1, 4), coin(0, 3);
    std::vector<int> dims((size_t)n), inB((size_t)n), held((size_t)n, -1);
    for (int m = 0; m < n; ++m) {
        dims[(size_t)m] = states(rng);
        inB[(size_t)m] = coin(rng) != 0;
        if (coin(rng) == 0) held[(size_t)m] = (int)(rng() % (unsigned)dims[(size_t)m]);
    }
    std::vector<int> strideA((size_t)n), strideB((size_t)n, 0);
    int s = 1, t = 1;
    for (int m = n - 1; m >= 0; --m) {
        strideA[(size_t)m] = s;
        s *= dims[(size_t)m];
        if (inB[(size_t)m]) {
            strideB[(size_t)m] = t;
            t *= dims[(size_t)m];
        }
    }
    Shape sh;
    for (int m = 0; m < n; ++m) {
        if (held[(size_t)m] >= 0) {
            sh.a0 += held[(size_t)m] * strideA[(size_t)m];
            sh.b0 += held[(size_t)m] * strideB[(size_t)m];
        } else if (dims[(size_t)m] > 1) {
            sh.dims.push_back(dims[(size_t)m]);
            sh.sa.push_back(strideA[(size_t)m]);
            sh.sb.push_back(strideB[(size_t)m]);
        }
    }
    return sh;
}

TEST(SliceWalkTest, MergedDimensionsWalkTheSameCellsInTheSameOrder) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const Shape sh = RandomShape(rng, 1 + trial % 9);
        const Pairs want = Odometer(sh.dims, sh.sa, sh.sb, sh.a0, sh.b0);
        std::vector<int> dims = sh.dims, sa = sh.sa, sb = sh.sb;
        const int k = CoalesceSlice((int)dims.size(), dims.data(), sa.data(), sb.data());
        ASSERT_LE(k, (int)sh.dims.size());
        Pairs cells, runs;
        WalkSlice(k, dims.data(), sa.data(), sb.data(), sh.a0, sh.b0, [&](int a, int b) { cells.emplace_back(a, b); });
        WalkSliceRuns(k, dims.data(), sa.data(), sb.data(), sh.a0, sh.b0, [&](int a, int b, int n, int la, int lb) {
            for (int j = 0; j < n; ++j) runs.emplace_back(a + j * la, b + j * lb);
        });
        std::vector<int> scratch;
        Pairs blocks;
        WalkSliceBlocks(k, dims.data(), sa.data(), sb.data(), sh.a0, sh.b0, scratch,
                        [&](int a, int b, int n, const int* oa, const int* ob) {
                            for (int j = 0; j < n; ++j) blocks.emplace_back(a + oa[j], b + ob[j]);
                        });
        EXPECT_EQ(cells, want);
        EXPECT_EQ(runs, want);
        EXPECT_EQ(blocks, want);
    }
}

// The walk in blocks takes part of the next dimension into a block less
// than half full, where the block and that dimension lie in one run in A:
// the same cells, paired the same way, in the same order, in larger blocks.
TEST(SliceWalkTest, ShortBlocksTakeAPartOfTheNextDimension) {
    const auto walk = [](const Shape& sh, std::vector<int>& sizes) {
        std::vector<int> scratch;
        Pairs got;
        WalkSliceBlocks((int)sh.dims.size(), sh.dims.data(), sh.sa.data(), sh.sb.data(), sh.a0, sh.b0, scratch,
                        [&](int a, int b, int n, const int* oa, const int* ob) {
                            sizes.push_back(n);
                            for (int j = 0; j < n; ++j) got.emplace_back(a + oa[j], b + ob[j]);
                        });
        return got;
    };
    // A clique of 3 x 112 x 4 against a table over its middle member: four
    // cells a block before, 56 x 4 now.
    Shape hand{{3, 112, 4}, {448, 4, 1}, {0, 1, 0}, 2, 1};
    std::vector<int> sizes;
    EXPECT_EQ(walk(hand, sizes), Odometer(hand.dims, hand.sa, hand.sb, hand.a0, hand.b0));
    EXPECT_EQ(sizes, std::vector<int>(6, 224));
    // The same with a gap in A after the last member: no larger blocks.
    Shape gap{{3, 112, 4}, {1344, 12, 1}, {0, 1, 0}, 0, 0};
    sizes.clear();
    EXPECT_EQ(walk(gap, sizes), Odometer(gap.dims, gap.sa, gap.sb, gap.a0, gap.b0));
    EXPECT_EQ(sizes.front(), 4);
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> states(2, 40), count(1, 5), coin(0, 2);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const int n = count(rng);
        Shape sh;
        sh.dims.resize((size_t)n);
        sh.sa.resize((size_t)n);
        sh.sb.assign((size_t)n, 0);
        int s = 1, t = 1;
        for (int m = n - 1; m >= 0; --m) {
            // At most about 40000 cells in all (members of one state are
            // left out of a walk).
            sh.dims[(size_t)m] = 2;
            for (int tries = 0; tries < 8; ++tries) {
                const int d = states(rng);
                if (s * d <= 40000) {
                    sh.dims[(size_t)m] = d;
                    break;
                }
            }
            // Now and then a held member between two free ones.
            if (coin(rng) == 0) s *= 2;
            sh.sa[(size_t)m] = s;
            s *= sh.dims[(size_t)m];
            if (coin(rng) != 0) {
                sh.sb[(size_t)m] = t;
                t *= sh.dims[(size_t)m];
            }
        }
        sh.a0 = trial % 3;
        sh.b0 = trial % 5;
        sizes.clear();
        EXPECT_EQ(walk(sh, sizes), Odometer(sh.dims, sh.sa, sh.sb, sh.a0, sh.b0));
        for (int z : sizes) EXPECT_EQ(z, sizes.front());
        EXPECT_TRUE(sizes.front() <= 256 || sizes.front() == sh.dims.back());
    }
}

// What merging must and must not do, on hand-made layouts.
TEST(SliceWalkTest, MergesOnlyRunsContiguousInBothTables) {
    struct Case {
        const char* what;
        std::vector<int> dims, sa, sb;
        std::vector<int> wantDims;
    } cases[] = {
        {"whole table against itself: one run", {2, 3, 4}, {12, 4, 1}, {12, 4, 1}, {24}},
        {"trailing members outside B: one run summed", {2, 3, 4}, {12, 4, 1}, {1, 0, 0}, {2, 12}},
        {"a gap in A (held member between)", {2, 3}, {6, 1}, {3, 1}, {2, 3}},
        {"B's layout reversed against A's", {2, 3}, {3, 1}, {1, 2}, {2, 3}},
        {"members of B alternate", {2, 2, 2, 2}, {8, 4, 2, 1}, {2, 0, 1, 0}, {2, 2, 2, 2}},
        {"nothing to walk", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> dims = c.dims, sa = c.sa, sb = c.sb;
        const int k = CoalesceSlice((int)dims.size(), dims.data(), sa.data(), sb.data());
        dims.resize((size_t)k);
        EXPECT_EQ(dims, c.wantDims);
        if (!c.dims.empty()) {
            Pairs got;
            WalkSlice(k, dims.data(), sa.data(), sb.data(), 5, 7, [&](int a, int b) { got.emplace_back(a, b); });
            EXPECT_EQ(got, Odometer(c.dims, c.sa, c.sb, 5, 7));
        }
    }
}

// A merged count that would pass the int range is not merged.
TEST(SliceWalkTest, NeverMergesPastTheIntRange) {
    std::vector<int> dims = {65536, 65536}, sa = {65536, 1}, sb = {0, 0};
    EXPECT_EQ(CoalesceSlice(2, dims.data(), sa.data(), sb.data()), 2);
    EXPECT_EQ(dims[0], 65536);
    EXPECT_EQ(dims[1], 65536);
}

// The walk of several tables in blocks, with a dimension too long for the
// block split in two: every cell once, in the order of the plain odometer,
// paired with the same cells of each table; and the block then holds more
// than half the cells it may.
TEST(SliceWalkTest, SplitDimensionWalksTheSameCellsInLargerBlocks) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> states(1, 40), count(1, 5), coin(0, 2);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const int n = count(rng), nt = 2;
        std::vector<int> dims((size_t)n), sa((size_t)n), sb((size_t)(n * nt), 0);
        int s = 1;
        for (int m = n - 1; m >= 0; --m) {
            // At most about 20000 cells in all.
            do dims[(size_t)m] = states(rng);
            while (dims[(size_t)m] > 1 && s * dims[(size_t)m] > 20000);
            sa[(size_t)m] = s;
            s *= dims[(size_t)m];
        }
        for (int t = 0; t < nt; ++t) {
            int st = 1;
            for (int m = n - 1; m >= 0; --m)
                if (coin(rng) != 0) {
                    sb[(size_t)(t * n + m)] = st;
                    st *= dims[(size_t)m];
                }
        }
        std::vector<Pairs> want;
        for (int t = 0; t < nt; ++t)
            want.push_back(Odometer(dims, sa, std::vector<int>(sb.begin() + t * n, sb.begin() + (t + 1) * n), 3, 5 + t));
        MultiSlice_bn ms;
        ms.start(n, nt);
        for (int m = 0; m < n; ++m) {
            if (dims[(size_t)m] == 1) continue;
            const int d = ms.k++;
            ms.dims[(size_t)d] = dims[(size_t)m];
            ms.sa[(size_t)d] = sa[(size_t)m];
            for (int t = 0; t < nt; ++t) ms.strideIn(t, d) = sb[(size_t)(t * n + m)];
        }
        ms.a0 = 3;
        for (int t = 0; t < nt; ++t) ms.b0[(size_t)t] = 5 + t;
        ms.coalesce();
        long long before = 0;
        const int splitBefore = ms.k > 0 ? ms.innerSplit(WALK_BLOCK, before) : 0;
        ms.widenBlock(WALK_BLOCK);
        MultiScratch_bn scratch;
        std::vector<Pairs> got((size_t)nt);
        int blockCells = 0;
        // Where each block starts in A, and the next block's start as told
        // before each block (by the block it was told before).
        std::vector<int> starts;
        std::vector<std::pair<size_t, int>> told;
        WalkMultiBlocks(
            ms, scratch,
            [&](int a, const int* b, int cells, const int* oa, const int* ob) {
                blockCells = cells;
                starts.push_back(a);
                for (int j = 0; j < cells; ++j)
                    for (int t = 0; t < nt; ++t) got[(size_t)t].emplace_back(a + oa[j], b[t] + ob[t * cells + j]);
            },
            [&](int next, int span) {
                told.emplace_back(starts.size(), next);
                EXPECT_GE(span, 1);
            });
        for (int t = 0; t < nt; ++t) EXPECT_EQ(got[(size_t)t], want[(size_t)t]) << "table " << t;
        // The look-ahead names the next block's start before every block but
        // the last, or (blocks spread too wide) before none.
        if (!told.empty()) {
            EXPECT_EQ(told.size() + 1, starts.size());
        }
        for (const auto& [i, next] : told) {
            ASSERT_LT(i + 1, starts.size());
            EXPECT_EQ(next, starts[i + 1]) << "before block " << i;
        }
        // (A last dimension longer than a block is a block alone.)
        EXPECT_LE(blockCells, std::max(WALK_BLOCK, before));
        EXPECT_GE(blockCells, before);
        // A block less than half full had a next dimension with no part
        // that fits.
        if (splitBefore > 0 && blockCells * 2 <= WALK_BLOCK && before * 2 <= WALK_BLOCK) {
            long long cells = 0;
            const int split = ms.innerSplit(WALK_BLOCK, cells);
            const int next = ms.dims[(size_t)(split - 1)];
            for (long long f = 2; f * cells <= WALK_BLOCK; ++f) EXPECT_NE(next % f, 0) << "part " << f << " fits";
        }
    }
}

}  // namespace

// Position maps between node lists.
#include <gtest/gtest.h>

#include <vector>

#include "tables/multiarray_fixture.h"
#include "model/graphwalk.h"

namespace {

class ReorderTest : public NetNodesTest {};

TEST_F(ReorderTest, PairsRepeatedNodesByOccurrence) {
    struct Case {
        std::vector<Bnode_bn*> from, to;
        std::vector<int> want;
    };
    const std::vector<Case> cases = {
        {{A, B, A, C}, {B, A, A}, {1, 0, 2, -1}},
        {{A, A}, {A}, {0, -1}},
        {{A, A, B}, {A, B}, {0, 0, 1}},
        {{A, A}, {A, A}, {0, 1}},
        {{A, B}, {B}, {-1, 0}},
        {{A}, {B, A, A}, {1}},
        {{A, B}, {}, {-1, -1}},
        {{C, B, A}, {A, B, C}, {2, 1, 0}},
        {{A, A, A}, {A, B, A}, {0, 2, -1}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        std::vector<int> map(c.from.size() + 1, 99);
        MakeReorder(c.from.data(), (int)c.from.size(), c.to.data(), (int)c.to.size(), map.data());
        EXPECT_EQ(std::vector<int>(map.begin(), map.end() - 1), c.want) << "case " << k;
        EXPECT_EQ(map.back(), 99) << "case " << k;
    }
    int untouched = 5;
    MakeReorder(nullptr, 0, nullptr, 0, &untouched);
    EXPECT_EQ(untouched, 5);
}

TEST_F(ReorderTest, LongListsPairTheSameWayAsShortOnes) {
    // Past the size where pairing switches from scanning to a map.
    std::vector<Bnode_bn*> pool = {A, B, C, D, E};
    std::vector<Bnode_bn*> from, to;
    for (int i = 0; i < 90; ++i) from.push_back(pool[(i * 7) % 5]);
    for (int i = 0; i < 80; ++i) to.push_back(pool[(i * 3) % 4]);
    std::vector<int> map(from.size());
    MakeReorder(from.data(), (int)from.size(), to.data(), (int)to.size(), map.data());
    for (size_t i = 0; i < from.size(); ++i) {
        int earlier = 0, count = 0, kth = -1;
        for (size_t j = 0; j < i; ++j) earlier += from[j] == from[i];
        for (size_t j = 0; j < to.size(); ++j)
            if (to[j] == from[i] && count++ == earlier) kth = (int)j;
        EXPECT_EQ(map[i], kth) << i;
    }
}

}  // namespace

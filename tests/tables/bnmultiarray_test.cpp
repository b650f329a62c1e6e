// Flat indexes over node lists and the node-list front ends of the kernels,
// each front end checked against plain nested loops over a table of layouts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "tables/multiarray_fixture.h"
#include "foundation/numparse.h"
#include "tables/bnmultiarray.h"
#include "tables/multiarray.h"

namespace {

using Nodes = std::vector<Bnode_bn*>;
using Config = std::map<Bnode_bn*, int>;

BndList_bn ToList(const Nodes& nodes) {
    BndList_bn list;
    for (Bnode_bn* nd : nodes) list.add(nd);
    return list;
}

// An empty list gives 1, the single cell of a table over no nodes, so the layouts with an empty
// list still have one value to work on.
int Cells(const Nodes& l) {
    int n = 1;
    for (Bnode_bn* nd : l) n *= nd->getNumStates();
    return n;
}

// The configuration of cell `index` of a table over l.
Config Split(const Nodes& l, int index) {
    Config c;
    // The last node varies fastest, so states are peeled off from the end of the list. Over A, B,
    // C with 2, 3 and 4 states, index 17 gives C = 17 % 4 = 1, then 4 % 3 = 1 for B, then 1 for A.
    for (int i = (int)l.size() - 1; i >= 0; --i) {
        c[l[i]] = index % l[i]->getNumStates();
        index /= l[i]->getNumStates();
    }
    return c;
}

// The cell of a table over l in configuration c, nodes outside c at state39.
int IndexOf(const Nodes& l, const Config& c) {
    int index = 0;
    for (Bnode_bn* nd : l) {
        auto f = c.find(nd);
        // This undoes Split, with held states filling the gaps. In a table over A, C, B, E with A
        // and E held at 1, B = 2 and C = 3 give ((1 * 4 + 3) * 3 + 2) * 3 + 1 = 70.
        index = index * nd->getNumStates() + (f != c.end() ? f->second : nd->state39);
    }
    return index;
}

bool Has(const Nodes& l, Bnode_bn* nd) { return std::find(l.begin(), l.end(), nd) != l.end(); }

// The states of the nodes of l that `other` lacks, in l's order.
std::vector<int> OwnStates(const Nodes& l, const Nodes& other, const Config& c) {
    // The configuration must cover each node of l that `other` lacks, since at() throws on a
    // missing one.
    std::vector<int> s;
    for (Bnode_bn* nd : l)
        if (!Has(other, nd)) s.push_back(c.at(nd));
    return s;
}

std::vector<float> Random(std::mt19937& rng, int n) {
    std::vector<float> v(n);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_real_distribution<float> val(0.01f, 2.0f);
    for (float& x : v) {
        // About one entry in six is exactly 0 and one in six exactly 1, so zero products, blocks
        // that sum to zero and tied maxima can come up. No entry is negative, which lets the tests
        // use -1 as the mark of an unwritten cell.
        int k = kind(rng);
        x = k == 0 ? 0.0f : k == 1 ? 1.0f : val(rng);
    }
    return v;
}

// Supplies two pools with equal state counts: the nodes A to E of the base fixture's net, and la
// to le without a net. The same checks can then run through the iterator kept by a net and through
// a temporary one.
class FrontEndTest : public NetNodesTest {
protected:
    // The same state counts on nodes that belong to no net.
    std::unique_ptr<Bnode_bn> la{new Bnode_bn(nullptr, "A", 2, NATURE_NODE)}, lb{new Bnode_bn(nullptr, "B", 3, NATURE_NODE)},
        lc{new Bnode_bn(nullptr, "C", 4, NATURE_NODE)}, ld{new Bnode_bn(nullptr, "D", 2, NATURE_NODE)}, le{new Bnode_bn(nullptr, "E", 3, NATURE_NODE)};

    void HoldAll(const Nodes& nodes) {
        // There are five states, one for each of A to E in that order, each below its node's count
        // of 2, 3, 4, 2 and 3. A longer or reordered list would read past the array or hold a node
        // out of range.
        const int held[] = {1, 2, 3, 0, 1};
        for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->state39 = held[i];
    }
};

// Two node lists to pair up. No position may occur twice within a list, because a configuration
// keeps one state for each node.
struct Layout {
    const char* name;
    std::vector<int> l1, l2;   // positions in A..E
};

// A node that only l1 has is broadcast over or summed out, and one that only l2 has stays at its
// held state. The cases put such nodes at the front, in the middle and at the end, and include
// lists with no node at all.
const Layout kLayouts[] = {
    {"same order", {0, 1, 2}, {0, 1, 2}},
    {"permuted", {0, 1, 2}, {2, 0, 1}},
    {"subset", {0, 1, 2, 3}, {3, 1}},
    {"trailing subset", {0, 1, 2, 3}, {2, 3}},
    {"leading subset", {0, 1, 2, 3}, {0, 1}},
    {"superset with held nodes", {1, 2}, {0, 2, 1, 4}},
    {"overlap with a held node", {0, 1, 2, 3}, {2, 4, 0}},
    {"empty list 2", {1, 2}, {}},
    {"empty list 1", {}, {1, 4}},
};

TEST_F(FrontEndTest, KernelsMatchPlainLoopsOverEveryLayout) {
    std::mt19937 rng(12);
    for (bool onNet : {true, false}) {
        const Nodes pool = onNet ? Nodes{A, B, C, D, E} : Nodes{la.get(), lb.get(), lc.get(), ld.get(), le.get()};
        // The held states must be set before the kernels run, because both the kernels and IndexOf
        // read them for nodes a list lacks.
        HoldAll(pool);
        for (const Layout& lay : kLayouts) {
            SCOPED_TRACE(std::string(lay.name) + (onNet ? " on a net" : " without a net"));
            Nodes n1, n2;
            for (int i : lay.l1) n1.push_back(pool[i]);
            for (int i : lay.l2) n2.push_back(pool[i]);
            BndList_bn l1 = ToList(n1), l2 = ToList(n2);
            const int c1 = Cells(n1), c2 = Cells(n2);

            // Products, sums and quotients with array 2 broadcast.
            std::vector<float> a1 = Random(rng, c1), a2 = Random(rng, c2);
            std::vector<float> mult = a1, add = a1, div = a1;
            std::vector<float> nonzero = a2;
            // A non-zero entry over a zero divisor is refused with a report, so zeros become 0.5
            // here and each division must succeed. The refusal has its own test below.
            for (float& x : nonzero) x = x == 0 ? 0.5f : x;
            MultProbsArrays(mult.data(), l1, a2.data(), l2);
            AddProbsArrays(add.data(), l1, a2.data(), l2);
            EXPECT_EQ(DivideProbsArrays(div.data(), l1, nonzero.data(), l2), nullptr);
            for (int c = 0; c < c1; ++c) {
                Config cfg = Split(n1, c);
                // The expected values are worked out in double, rounded once to float and compared
                // exactly, without a tolerance.
                double v = a2[IndexOf(n2, cfg)], w = nonzero[IndexOf(n2, cfg)], x = a1[c];
                EXPECT_EQ(mult[c], v == 0 ? 0.0f : (float)(x * v)) << c;
                EXPECT_EQ(add[c], (float)(x + v)) << c;
                EXPECT_EQ(div[c], (float)(x / w)) << c;
            }

            // Sums, maxima and arg-maxima onto list 2.
            std::vector<float> sum(c2, -1), mx(c2, -1);
            const int numinner = (int)OwnStates(n1, n2, Split(n1, 0)).size();
            // Each destination cell gets one state for each node summed out. For the layout
            // "subset", D and B remain and A and C go, so the 6 cells take 2 states each, 12 in
            // all. The minimum of 1 keeps the pointer usable when no node goes.
            std::vector<int> at(std::max(1, c2 * numinner), -1);
            {
                MakeMaiter it(l1);
                int inner = -1;
                // The result is an offset in bytes, for elements of 4, to the destination cell
                // where the held nodes have their states. With A and E held at 1 in a table over
                // A, C, B, E it is cell 36 + 1 = 37, byte 148, hence the division by 4 below.
                int off = it->setupInner(l1, l2, nullptr, 4, &inner, false);
                EXPECT_EQ(inner, numinner);
                SumFloatMulti_hv(*it, a1.data(), sum.data() + off / 4, inner);
            }
            MaxProbsArray(mx.data(), l2, a1.data(), l1, at.data());
            std::vector<double> wantSum(c2, 0);
            std::vector<float> wantMax(c2, -1);
            std::vector<int> wantAt(at.size(), -1), seen(c2, 0);
            for (int c = 0; c < c1; ++c) {
                Config cfg = Split(n1, c);
                int d = IndexOf(n2, cfg);
                wantSum[d] += a1[c];
                // The first visit always takes the value, and the strict comparison then keeps the
                // earliest configuration in list 1's order when maxima tie.
                if (!seen[d]++ || a1[c] > wantMax[d]) {
                    wantMax[d] = a1[c];
                    // The arg-max takes no held-node offset: it is laid out
                    // as the destination with its held nodes at state 0.
                    Config at0 = cfg;
                    for (Bnode_bn* nd : n2)
                        if (!Has(n1, nd)) at0[nd] = 0;
                    std::vector<int> own = OwnStates(n1, n2, cfg);
                    // In the layout "overlap with a held node", list 2 is C, E, A with E held at
                    // 1. For C = 2 and A = 1 the maximum is in cell (2 * 3 + 1) * 2 + 1 = 15, but
                    // its states of B and D start at 13 * 2 = 26, since E counts as 0.
                    std::copy(own.begin(), own.end(), wantAt.begin() + (ptrdiff_t)IndexOf(n2, at0) * numinner);
                }
            }
            for (int d = 0; d < c2; ++d) {
                // Cells whose held nodes are in other states are never reached and must keep their
                // -1. Reached cells are summed in double and rounded at the end; adding in float
                // could differ in the last place.
                EXPECT_EQ(sum[d], seen[d] ? (float)wantSum[d] : -1.0f) << d;
                EXPECT_EQ(mx[d], wantMax[d]) << d;
            }
            if (c2 * numinner > 0) {
                EXPECT_EQ(at, wantAt);
            }

            // Conditionals over the shared nodes.
            std::vector<float> norm = a1;
            double common = 0;
            NormalizeConditionals(norm.data(), l1, l2, &common);
            // A block is the set of cells that agree on the shared nodes. In the layout "subset"
            // the states of B and D make 6 blocks of 8 cells, each scaled by its own sum.
            std::map<std::vector<int>, double> blockSum;
            for (int c = 0; c < c1; ++c) {
                Config cfg = Split(n1, c);
                std::vector<int> key;
                for (Bnode_bn* nd : n1)
                    if (Has(n2, nd)) key.push_back(cfg[nd]);
                blockSum[key] += a1[c];
            }
            for (int c = 0; c < c1; ++c) {
                Config cfg = Split(n1, c);
                std::vector<int> key;
                for (Bnode_bn* nd : n1)
                    if (Has(n2, nd)) key.push_back(cfg[nd]);
                double s = blockSum[key];
                // A block that sums to zero, or to one within a millionth, stays as it is. Other
                // entries are multiplied by the reciprocal, not divided by the sum, as the two can
                // round differently.
                bool left = s == 0 || (s > 0.999999 && s < 1.000001) || a1[c] == 0;
                EXPECT_EQ(norm[c], left ? a1[c] : (float)((1 / s) * a1[c])) << c;
            }

            // Moves both ways, stores and draws over a slice.
            std::vector<float> moved(c2, -1), back(c1, -1), stored = a1;
            // Each destination cell is filled, and source nodes missing from the destination are
            // read at their held states. For the layout "subset", D = 1 and B = 1 make cell 4,
            // which reads source cell ((1 * 3 + 1) * 4 + 3) * 2 + 1 = 39, with A held at 1 and C
            // at 3.
            MoveMultiDimn(moved.data(), l2, a1.data(), l1, nullptr, 4);
            MoveMultiDimn1(back.data(), l1, a2.data(), l2, nullptr, 4);
            for (int d = 0; d < c2; ++d) EXPECT_EQ(moved[d], a1[IndexOf(n1, Split(n2, d))]) << d;
            for (int c = 0; c < c1; ++c) EXPECT_EQ(back[c], a2[IndexOf(n2, Split(n1, c))]) << c;
            const float seven = 7;
            // The single value goes into each cell of the slice where the nodes that list 2 lacks
            // are at their held states. For "subset" that is 6 cells of 48, and the rest must not
            // change.
            StoreMultiDimn(stored.data(), l1, l2, &seven, 4);
            for (int c = 0; c < c1; ++c) {
                Config cfg = Split(n1, c);
                bool inSlice = true;
                for (Bnode_bn* nd : n1) inSlice = inSlice && (Has(n2, nd) || cfg[nd] == nd->state39);
                EXPECT_EQ(stored[c], inSlice ? 7.0f : a1[c]) << c;
            }
            double total = 0;
            for (int d = 0; d < c2; ++d) total += a1[IndexOf(n1, Split(n2, d))];
            // A draw returns the first cell, in list 2's order, at which the running sum reaches
            // the target. Target 0 therefore gives cell 0 even if its entry is zero. The full
            // total is still reached, because it was added up in the same order.
            for (double target : {0.0, total / 3, total / 2, total}) {
                double run = 0;
                int want = -1;
                for (int d = 0; d < c2 && want < 0; ++d)
                    if ((run += a1[IndexOf(n1, Split(n2, d))]) >= target) want = d;
                EXPECT_EQ(DrawFromProbs(a1.data(), l1, l2, target, nullptr), want) << target;
            }
        }
    }
}

// ---- Flat indexes and sizes --------------------------------------------------------

TEST_F(FrontEndTest, ProductsSaturateOrCheck) {
    Bnode_bn big(nullptr, "Big", 2000, NATURE_NODE), huge(nullptr, "Huge", 1000, NATURE_NODE), none(nullptr, "None", 0, NATURE_NODE);
    // 2000 cubed is 8e9, past the int range, so the result stops at the largest int; two factors
    // still fit.
    EXPECT_EQ(NumProductChecked(List({&big, &big, &big})), 2147483647);
    EXPECT_EQ(NumProductChecked(List({&big, &big})), 4000000);
    BndList_bn many;
    for (int i = 0; i < 110; ++i) many.add(&huge);
    // 1000 to the power 110 is past the range of a double, so the product stops at a finite
    // ceiling and does not become infinity.
    EXPECT_EQ(NumProductBig(many), 1.7976931348623156e305);
    EXPECT_EQ(NumProductBig(List({A, B, C})), 24.0);
    EXPECT_EQ(NumProductBig(List({})), 1.0);
    EXPECT_EQ(NumProduct(List({})), 1);
    // Once the node without states has made the product 0, the large counts after it cannot
    // overflow, so neither the check nor the ceiling applies.
    EXPECT_EQ(NumProduct(List({A, &none, &big, &big, &big})), 0);
    EXPECT_EQ(NumProductChecked(List({&none, &big, &big, &big})), 0);
    EXPECT_NE(FailureText([&] { NumProduct(List({&big, &big, &big})); })
                  .find("(num < INT_MAX / nd->var.getNumStates())"),
              std::string::npos);
}

TEST_F(FrontEndTest, SubSpacesAndDecomposition) {
    const int every[] = {-5, 1, -5}, none[] = {0, 1, 2};
    // The entry -5 stands for every state, so B and C count with 3 * 4 = 12 cells while A, fixed
    // at 1, adds no factor.
    EXPECT_EQ(SizeSubSpace(every, List({B, A, C})), 12);
    EXPECT_EQ(SizeSubSpace(none, List({B, A, C})), 1);
    EXPECT_EQ(SizeSubSpace(nullptr, List({})), 1);

    int total = 0, before = 0, block = 0, own = 0, after = 0;
    // For B at position 1, the 2 states of A come before it and the 4 of C after it. A block is B
    // with what follows, 3 * 4 = 12, and the whole is 2 * 12 = 24.
    GetSizesForStateDecomp(List({A, B, C}), 1, &total, &before, &block, &own, &after);
    EXPECT_EQ(before, 2);
    EXPECT_EQ(own, 3);
    EXPECT_EQ(after, 4);
    EXPECT_EQ(block, 12);
    EXPECT_EQ(total, 24);
    EXPECT_EQ(SpacingMultiArr(0, List({A, B, C})), 12);
    EXPECT_NE(FailureText([&] { GetSizesForStateDecomp(List({A}), 1, &total, nullptr, nullptr, nullptr, nullptr); })
                  .find("(0 <= ip && ip < nodes.num())"),
              std::string::npos);
    EXPECT_NE(FailureText([&] { SpacingMultiArr(-1, List({A})); }).find("(0 <= of_ndn && of_ndn < nds.num())"),
              std::string::npos);
}

TEST_F(FrontEndTest, IndexesAndScenesInvertEachOther) {
    BndList_bn l = List({A, B, C});
    int states[3];
    for (int index = 0; index < 24; ++index) {
        ASSERT_TRUE(MultiArrSceneBN_bn(states, l, index));
        EXPECT_EQ(MultiArrIndexBN_bn(states, l), index);
        ASSERT_TRUE(MultiArrIndexToState39(index, l));
        EXPECT_EQ(MultiArrState39ToIndex(l), index);
    }
    // Indexes run from 0 to 23, so the cell count itself is already refused.
    EXPECT_FALSE(MultiArrSceneBN_bn(states, l, 24));
    int untouched = 77;
    BndList_bn none;
    // An empty list has exactly one cell, index 0, and no state is read or written for it, so a
    // null array will do.
    EXPECT_EQ(MultiArrIndexBN_bn(nullptr, none), 0);
    EXPECT_TRUE(MultiArrSceneBN_bn(&untouched, none, 0));
    EXPECT_FALSE(MultiArrSceneBN_bn(&untouched, none, 1));
    // The list needs three states and the array has room for one, so the index must be refused
    // before anything is written.
    EXPECT_FALSE(MultiArrSceneBN_bn(&untouched, l, -1));
    EXPECT_EQ(untouched, 77);
    // A negative state means no cell and gives -1, while a state at or past the node's count is an
    // internal error.
    B->state39 = -3;
    EXPECT_EQ(MultiArrState39ToIndex(l), -1);
    B->state39 = 3;
    EXPECT_NE(FailureText([&] { MultiArrState39ToIndex(l); })
                  .find("(0 <= nd->state39 && nd->state39 < nd->getNumStates())"),
              std::string::npos);
}

// The calculated states pick the same cell as the scratch states; one
// unknown state gives no cell, one out of range is an internal error.
TEST_F(FrontEndTest, CalcValIndexMatchesTheScratchStateIndex) {
    BndList_bn l = List({A, B, C});
    for (int index = 0; index < 24; ++index) {
        ASSERT_TRUE(MultiArrIndexToState39(index, l));
        for (Bnode_bn* nd : l) nd->calcval.state = nd->state39;
        EXPECT_EQ(MultiArrCalcValToIndex(l), index);
    }
    EXPECT_EQ(MultiArrCalcValToIndex(BndList_bn()), 0);
    for (int unknown : {-1, -3, -4}) {
        B->calcval.state = unknown;
        EXPECT_EQ(MultiArrCalcValToIndex(l), -1) << unknown;
    }
    B->calcval.state = B->getNumStates();
    EXPECT_NE(FailureText([&] { MultiArrCalcValToIndex(l); })
                  .find("0 <= nd->calcval.getState() && nd->calcval.getState() < nd->getNumStates()"),
              std::string::npos);
    // B was left at 3, outside its range, so the calculated states go back to an unknown value
    // before the fixture is taken down.
    for (Bnode_bn* nd : l) nd->calcval.state = -3;
}

// ---- Front ends ------------------------------------------------------------------------

TEST_F(FrontEndTest, PutThenPickGivesBackTheSource) {
    BndList_bn small = List({A, C}), big = List({A, B, C});
    std::vector<float> src(8), full(24, -1), back(8, -1);
    for (int i = 0; i < 8; ++i) src[i] = (float)(i + 1);
    const int states[8] = {0, 2, 1, 1, 2, 0, 0, 2};
    // The array gives the state of B, the node `small` lacks, for each source cell. Cell 6 (A = 1,
    // C = 2) holds 7 and has B = 0, so it lands in cell (1 * 3 + 0) * 4 + 2 = 14.
    PutMultiDimn(full.data(), big, src.data(), small, states, 4);
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(full[(a * 3 + states[a * 4 + c]) * 4 + c], src[a * 4 + c]);
    PickMultiDimn(back.data(), small, full.data(), big, states, 4);
    EXPECT_EQ(back, src);

    EXPECT_NE(FailureText([&] { PutMultiDimn(src.data(), big, src.data(), small, states, 4); })
                  .find("(probs1 != probs2)"),
              std::string::npos);
    EXPECT_NE(FailureText([&] { PutMultiDimn(full.data(), small, src.data(), small, states, 4); })
                  .find("(nds1.num() == nds2.num() - 1)"),
              std::string::npos);
    // Listing A twice gives the right number of nodes, but none that the small list lacks, so a
    // later check has to stop it.
    EXPECT_NE(FailureText([&] { PutMultiDimn(full.data(), List({A, C, A}), src.data(), small, states, 4); })
                  .find("(ib < nds2.num())"),
              std::string::npos);
    EXPECT_NE(FailureText([&] { PickMultiDimn(back.data(), small, full.data(), small, states, 4); })
                  .find("(nds1.num() == nds2.num() + 1)"),
              std::string::npos);
    // The second entry puts B at 3, although its states end at 2. The first entry is valid, so a
    // check made cell by cell while writing would already have changed the table.
    const int wild[8] = {0, 3, 0, 0, 0, 0, 0, 0};
    std::vector<float> before = full;
    EXPECT_TRUE(Asserts([&] { PutMultiDimn(full.data(), big, src.data(), small, wild, 4); }));
    EXPECT_EQ(full, before) << "a state outside the extra node is refused before writing";
}

TEST_F(FrontEndTest, MovesMergeTrailingNodesInPlace) {
    BndList_bn abc = List({A, B, C}), bac = List({B, A, C}), cba = List({C, B, A});
    std::vector<float> src(24), dst(24, -1);
    for (int i = 0; i < 24; ++i) src[i] = (float)i;
    MoveMultiDimn(dst.data(), abc, src.data(), abc, nullptr, 4);
    EXPECT_EQ(dst, src);
    // The net's iterator keeps the setup of the last call, which shows how the move was split up.
    // Equal layouts merge into one element of 24 floats, 96 bytes.
    EXPECT_EQ(net->maiter.numdimns, 0) << "identical layouts: one element";
    EXPECT_EQ(net->maiter.elemsize, 96);
    // The two orders share only the last node, C, so its 4 floats move as one element of 16 bytes
    // and A and B are stepped through.
    MoveMultiDimn(dst.data(), bac, src.data(), abc, nullptr, 4);
    EXPECT_EQ(net->maiter.numdimns, 2) << "rows of C move as units";
    EXPECT_EQ(net->maiter.elemsize, 16);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(dst[(b * 2 + a) * 4 + c], src[(a * 3 + b) * 4 + c]);
    // The lists end in different nodes, so nothing merges and three dimensions remain.
    MoveMultiDimn(dst.data(), cba, src.data(), abc, nullptr, 4);
    EXPECT_EQ(net->maiter.numdimns, 3);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(dst[(c * 3 + b) * 2 + a], src[(a * 3 + b) * 4 + c]);
    EXPECT_NE(FailureText([&] { MoveMultiDimn(src.data(), abc, src.data(), abc, nullptr, 4); }).find("(probs1 != probs2)"),
              std::string::npos);
}

TEST_F(FrontEndTest, SlicedMoveHoldsTheFixedNodes) {
    // Source over A, B; destination over B, C, A with C fixed at 2.
    C->state39 = 2;
    std::vector<float> src(6), dst(24, -1);
    for (int i = 0; i < 6; ++i) src[i] = (float)i;
    // Six cells of the 24 are written. B = 1 and A = 1 take source cell 1 * 3 + 1 = 4 to
    // destination cell (1 * 4 + 2) * 2 + 1 = 13.
    MoveMultiDimn3(dst.data(), List({B, C, A}), src.data(), List({A, B}), List({C}), 4);
    for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 4; ++c)
            for (int a = 0; a < 2; ++a)
                EXPECT_EQ(dst[(b * 4 + c) * 2 + a], c == 2 ? src[a * 3 + b] : -1.0f);
}

TEST_F(FrontEndTest, NonZeroOverZeroLeavesTheTableAndNamesTheCase) {
    std::vector<float> t(6), div = {2, 0};
    for (int i = 0; i < 6; ++i) t[i] = (float)(i + 1);
    // Zero over zero is allowed, so A=1,B=0 passes and the first conflict is 5 over 0 at A=1,B=1.
    // The cells of A = 0 could be divided and come earlier, yet they too must stay unchanged.
    t[3] = 0;
    const std::vector<float> before = t;
    rept_hv* r = DivideProbsArrays(t.data(), List({A, B}), div.data(), List({A}));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2240);
    EXPECT_EQ(Mesg(r), "a case declared (or deduced) impossible, has a subcase declared possible elsewhere: A=1,B=1");
    EXPECT_EQ(t, before) << "nothing divided";
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Permuted list 2: the configuration is still given in list 1's order.
    std::vector<float> u(24, 1), z(8, 1);
    z[1 * 2 + 1] = 0;   // C = 1, A = 1
    // The cells with B at 0 and 1 are zeroed so that the first conflict lies at B = 2, which tells
    // the reported configuration apart from the start of the slice.
    u[(1 * 3 + 0) * 4 + 1] = 0;
    u[(1 * 3 + 1) * 4 + 1] = 0;
    r = DivideProbsArrays(u.data(), List({A, B, C}), z.data(), List({C, A}));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Mesg(r), "a case declared (or deduced) impossible, has a subcase declared possible elsewhere: A=1,B=2,C=1");
}

TEST_F(FrontEndTest, DrawAboveTheSumAndMaxWithoutOutputs) {
    std::vector<float> p = {0.1f, 0.2f, 0.3f, 0.1f, 0.1f, 0.2f};
    int pos = -4;
    // The entries add up to about 1, so 1.5 is never reached: no state is drawn and the position
    // is not written.
    EXPECT_EQ(DrawFromProbs(p.data(), List({A, B}), List({A, B}), 1.5, &pos), -1);
    EXPECT_EQ(pos, -4);
    A->state39 = 1;
    // With A held at 1 the row is 0.1, 0.1, 0.2, and the running sum passes 0.15 at B = 1. The
    // position is 1 within that row, not 4 within the table.
    EXPECT_EQ(DrawFromProbs(p.data(), List({A, B}), List({B}), 0.15, &pos), 1);
    EXPECT_EQ(pos, 1) << "counted from the held nodes' offset";

    // Either output may be null, and so may both. With just the second one given, each state of A
    // gets the state of B at its maximum, here 2 for 0.3 and 2 for 0.2.
    MaxProbsArray(nullptr, List({A}), p.data(), List({A, B}), nullptr);
    std::vector<float> mx = {-1, -1};
    std::vector<int> at = {-1, -1};
    MaxProbsArray(nullptr, List({A}), p.data(), List({A, B}), at.data());
    EXPECT_EQ(at, (std::vector<int>{2, 2}));
    EXPECT_EQ(mx, (std::vector<float>{-1, -1}));
}

TEST_F(FrontEndTest, MuxTableChecksItsLists) {
    std::vector<int> table(18, -1);
    // A selects whose state the table gives: B for state 0, E for state 1. With B = 2 and E = 1,
    // cell 16 (A = 1) holds 1 and cell 7 (A = 0) holds 2.
    MuxTable(List({A, B, E}), List({A}), table.data());
    EXPECT_EQ(table[(1 * 3 + 2) * 3 + 1], 1);
    EXPECT_EQ(table[(0 * 3 + 2) * 3 + 1], 2);
    // The list must hold the address nodes and one node for each address configuration, here 1 + 2
    // = 3, so two nodes are refused.
    EXPECT_NE(FailureText([&] { MuxTable(List({A, B}), List({A}), table.data()); })
                  .find("(NumProduct (addrs) + addrs.num() == nds.num())"),
              std::string::npos);
}

TEST_F(FrontEndTest, TemporaryIteratorsAreFreedOnFailure) {
    // Nodes without a net walk with a temporary iterator; a held node out of
    // range fails inside the setup, and the sanitizer sees no leak.
    std::vector<float> a(6, 1), b(2, 1);
    // B has 3 states, so 5 is out of range. In both calls below B is missing from one of the two
    // lists, which makes its held state matter.
    lb->state39 = 5;
    BndList_bn l1 = List({la.get(), lc.get()}), l2 = List({la.get(), lb.get()});
    std::vector<float> big(8, 1);
    EXPECT_TRUE(Asserts([&] { MultProbsArrays(big.data(), l1, a.data(), l2); }));
    EXPECT_TRUE(Asserts([&] { DrawFromProbs(a.data(), l2, l1, 0.5, nullptr); }));
    EXPECT_NE(FailureText([&] { MultProbsArrays(nullptr, l1, a.data(), l2); }).find("(probs1)"), std::string::npos);
    // On a net the net's iterator keeps its room for the next call.
    MultProbsArrays(a.data(), List({A, B}), b.data(), List({A}));
    EXPECT_GE(net->maiter.allocdimns, 2);
}

}  // namespace

// Scene helpers: odometer walks, mixed-radix indexes, and assignments read
// from findings, calculated values and beliefs.
#include <gtest/gtest.h>

#include <vector>

#include "support/net_fixture.h"
#include "inference/infhooks.h"
#include "inference/scene.h"
#include "model/bnode.h"

namespace {

// Cases build small nets of given state counts with FreshNodes and compare whole state arrays. V
// copies the first n entries into a vector, so one EXPECT_EQ checks every entry and a failure
// prints them all; n must not exceed the array's length.
class SceneTest : public NetTest {
protected:
    SceneTest() : NetTest("scene") {}
    static std::vector<int> V(const int* s, int n) { return std::vector<int>(s, s + n); }
};

TEST_F(SceneTest, OdometerWalksEveryAssignmentLastEntryFastest) {
    BndList_bn nodes = FreshNodes({2, 3});
    int* s = NewSceneStates(nodes);
    EXPECT_EQ(V(s, 2), (std::vector<int>{0, 0}));
    std::vector<std::vector<int>> seen;
    bool wrapped = false;
    // The state is recorded before the step, so the all-zero start is counted and the wrapped
    // state is not. The bound of 10, above the 2 * 3 = 6 assignments, ends a walk that never
    // wraps, and the check on wrapped then fails.
    do {
        seen.push_back(V(s, 2));
    } while (!(wrapped = NextScene(s, nodes)) && seen.size() < 10);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(V(s, 2), (std::vector<int>{0, 0})) << "wrapped round to all zeros";

    // The count is of entries the next step would touch: from {0, 2} the last entry returns to 0
    // and the first moves up, so 2. At the final assignment {1, 2} no entry can move up, and the
    // answer is one more than the number of nodes, 3.
    struct Case {
        int a, b, would;
    } cases[] = {{0, 0, 1}, {0, 2, 2}, {1, 1, 1}, {1, 2, 3}};
    for (const Case& c : cases) {
        s[0] = c.a;
        s[1] = c.b;
        EXPECT_EQ(NextSceneNumWouldChange(s, nodes), c.would) << c.a << c.b;
    }
    delete[] s;

    // With no nodes there is a single, empty assignment, so the first step already wraps. The 42
    // shows that the array is not written.
    int none[1] = {42};
    EXPECT_TRUE(NextScene(none, EmptyBNodes));
    EXPECT_EQ(NextSceneNumWouldChange(none, EmptyBNodes), 1);
    EXPECT_EQ(none[0], 42);

    Varbls vars(nodes);
    int* t = NewSceneStates(vars);
    // {1, 2} is the last assignment, so one step must wrap. Afterwards an entry is made nonzero
    // again to give ZeroScene something to clear.
    t[0] = 1;
    t[1] = 2;
    EXPECT_TRUE(NextScene(t, vars));
    t[1] = 1;
    ZeroScene(t, vars);
    EXPECT_EQ(V(t, 2), (std::vector<int>{0, 0}));
    delete[] t;
}

TEST_F(SceneTest, MixedRadixIndexesBothWays) {
    BndList_bn nodes = FreshNodes({2, 3});
    Varbls vars(nodes);
    Scene_bn scene(vars);
    // The last variable is the lowest digit: 5 = 1 * 3 + 2.
    EXPECT_TRUE(scene.setFromMultiIndex(5));
    EXPECT_EQ(V(scene.states, 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(scene.getMultiDimnIndex(), 5);
    // A refused index can still write: 7 is 1 past the 6 assignments, and the states end at {0,
    // 1}. Callers must check the result before using them.
    EXPECT_FALSE(scene.setFromMultiIndex(7)) << "past the space";
    EXPECT_EQ(V(scene.states, 2), (std::vector<int>{0, 1}));
    EXPECT_FALSE(scene.setFromMultiIndex(-1));
    EXPECT_EQ(V(scene.states, 2), (std::vector<int>{0, 1})) << "a negative index writes nothing";

    // Over the variables in another order, each found in the scene.
    scene.states[0] = 1;
    scene.states[1] = 0;
    Varbls reversed;
    reversed.add(vars[1]);
    reversed.add(vars[0]);
    // In scene order {1, 0} gives 1 * 3 + 0 = 3; with the list reversed the 3-state variable
    // leads, giving 0 * 2 + 1 = 1.
    EXPECT_EQ(scene.getMultiDimnIndex(), 3);
    EXPECT_EQ(scene.getMultiDimnIndex(reversed), 1);
    EXPECT_EQ(scene.getMultiDimnIndex(Varbls()), 0);
    BndList_bn other = FreshNodes({2});
    reversed.add(&other[0]->var);
    EXPECT_EQ(scene.getMultiDimnIndex(reversed), -1) << "a variable the scene lacks";

    // Valid states here are 0 and 1, so 2 is the first value too large.
    for (int bad : {-3, 2}) {
        scene.states[0] = bad;
        EXPECT_EQ(scene.getMultiDimnIndex(), -1) << bad;
    }
    Scene_bn empty{Varbls()};
    EXPECT_EQ(empty.getMultiDimnIndex(), 0);
    EXPECT_TRUE(empty.setFromMultiIndex(0));
    EXPECT_FALSE(empty.setFromMultiIndex(1));

    // An index past the int range is refused rather than wrapped.
    BndList_bn big = FreshNodes({50000, 50000, 50000});
    Scene_bn huge{Varbls(big)};
    // Two of these variables already span 2.5e9 assignments, more than an int can count.
    huge.states[0] = huge.states[1] = huge.states[2] = 49999;
    EXPECT_EQ(huge.getMultiDimnIndex(), -1);
}

// The template argument picks what closes a node: false looks at findings, true at calculated
// values. A closed node counts as a factor of 1, so a finding on the 3-state node leaves 2 * 4 =
// 8.
TEST_F(SceneTest, ProductsOfTheStatesStillOpen) {
    BndList_bn nodes = FreshNodes({2, 3, 4});
    EXPECT_EQ(NumProductDyn<false>(nodes), 24);
    nodes[1]->finding.state = 2;
    EXPECT_EQ(NumProductDyn<false>(nodes), 8);
    EXPECT_EQ(NumProductDyn<true>(nodes), 24) << "the calculated values are still unknown";
    nodes[2]->calcval.state = 0;
    EXPECT_EQ(NumProductDyn<true>(nodes), 6);
    BndList_bn withEmpty = nodes;
    // A node with 0 states makes the whole product 0, while an empty list gives 1.
    withEmpty.add(net->newNode("Cont", 0));
    EXPECT_EQ(NumProductDyn<false>(withEmpty), 0);
    EXPECT_EQ(NumProductDyn<false>(EmptyBNodes), 1);

    BndList_bn wide;
    // 1000 to the power 110 is 1e330, beyond the largest double, so the result must stop at the
    // cap.
    for (int i = 0; i < 110; ++i) wide.add(net->newNode("W", 1000));
    EXPECT_EQ(NumProductDyn<false>(wide), MaxSceneProduct_bn);
}

TEST_F(SceneTest, AssignmentsFromFindingsCalculatedValuesAndCertainBeliefs) {
    BndList_bn nodes = FreshNodes({2, 3, 2});
    // No node here has a state 7, so an entry still at 7 was not written.
    int s[3] = {7, 7, 7};
    nodes[1]->finding.state = 2;
    EXPECT_FALSE(GetEvidObsv(s, nodes));
    EXPECT_EQ(V(s, 3), (std::vector<int>{7, 2, 7}));
    nodes[0]->finding.state = 1;
    nodes[2]->finding.state = 0;
    EXPECT_TRUE(GetEvidObsv(s, nodes));
    EXPECT_EQ(V(s, 3), (std::vector<int>{1, 2, 0}));

    int c[3] = {7, 7, 7};
    nodes[0]->calcval.state = 1;
    nodes[2]->calcval.state = 1;
    // Unlike GetEvidObsv, which goes on past an unknown node, this leaves the third entry at 7
    // although that node has a calculated value.
    EXPECT_FALSE(GetCalcValStates(c, nodes)) << "stops at the second node";
    EXPECT_EQ(V(c, 3), (std::vector<int>{1, 7, 7}));
    nodes[1]->calcval.state = 0;
    EXPECT_TRUE(GetCalcValStates(c, nodes));
    EXPECT_EQ(V(c, 3), (std::vector<int>{1, 0, 1}));

    // Beliefs: a finding first, else a belief vector certain of one state.
    nodes[0]->finding.state = UNDEF_STATE;
    nodes[1]->finding.state = UNDEF_STATE;
    nodes[0]->beliefs = new float[2]{0, 1};
    nodes[1]->beliefs = new float[3]{0.5f, 0.5f, 0};
    int b[3] = {7, 7, 7};
    EXPECT_FALSE(GetBeliefCase(b, nodes));
    // The third node still has its finding, which supplies the 0; the undecided second node keeps
    // its 7 without ending the walk.
    EXPECT_EQ(V(b, 3), (std::vector<int>{1, 7, 0}));
    nodes[1]->beliefs[0] = 0;
    nodes[1]->beliefs[1] = 1;
    EXPECT_TRUE(GetBeliefCase(b, nodes));
    EXPECT_EQ(V(b, 3), (std::vector<int>{1, 1, 0}));
    nodes[1]->beliefs[1] = -1;   // a damaged vector is not certain
    EXPECT_FALSE(GetBeliefCase(b, nodes));
    for (int i = 0; i < 2; ++i) {
        delete[] nodes[i]->beliefs;
        nodes[i]->beliefs = nullptr;
    }
}

// The two questions treat UNDEF_STATE differently: HasInfoOn ignores such an entry, while
// GetUnsetVars counts its variable as set.
TEST_F(SceneTest, QuestionsAskedOfAVariableToStateMap) {
    BndList_bn nodes = FreshNodes({2, 3, 2});
    Varbls vars(nodes);
    SceneH scene(0.35, 3.0);
    EXPECT_FALSE(HasInfoOn(scene, vars));
    vec_hv<Varbl_bn*> unset;
    unset.add(vars[2]);   // emptied first
    GetUnsetVars(unset, vars, scene);
    EXPECT_EQ(unset.num(), 3);

    scene.enter(vars[1], UNDEF_STATE);
    scene.enter(nullptr, 1);   // a null key is kept apart from empty slots
    EXPECT_FALSE(HasInfoOn(scene, vars)) << "an unknown state is no information";
    GetUnsetVars(unset, vars, scene);
    ASSERT_EQ(unset.num(), 2) << "held at any state, it is set";
    EXPECT_EQ(unset[0], vars[0]);
    EXPECT_EQ(unset[1], vars[2]);

    scene.enter(vars[2], 0);
    EXPECT_TRUE(HasInfoOn(scene, vars));
    Varbls firstTwo;
    firstTwo.add(vars[0]);
    firstTwo.add(vars[1]);
    // The first variable is absent and the second is held at UNDEF_STATE; the known state of the
    // third must not count, as it is not in this list.
    EXPECT_FALSE(HasInfoOn(scene, firstTwo));
    // Enough entries to make the map grow keep every answer.
    BndList_bn many = FreshNodes({2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    // Ten keys join the three already entered; none of them is in vars, so the first variable must
    // remain the only unset one.
    for (Bnode_bn* n : many) scene.enter(&n->var, 1);
    EXPECT_TRUE(HasInfoOn(scene, vars));
    GetUnsetVars(unset, vars, scene);
    ASSERT_EQ(unset.num(), 1);
    EXPECT_EQ(unset[0], vars[0]);
}

// Both arrays start at zero, checked at the last entry.
TEST_F(SceneTest, NodeScenesOwnTheirArrays) {
    BndList_bn nodes = FreshNodes({2, 2});
    Scene2_bn scene(nodes);
    EXPECT_EQ(scene.nodes.num(), 2);
    EXPECT_EQ(scene.states[1], 0);
    EXPECT_EQ(scene.reals[1], 0);
    nodes.clear();
    EXPECT_EQ(scene.nodes.num(), 2) << "a copy of the list";
}

}  // namespace

// Fading, softening and hardening of tables: counts against the formulas by
// hand, the exported function's refusals, the interactive commands with and
// without user input, and one undo reversing each command byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analyses/fading.h"
#include "editing/commands.h"
#include "foundation/numparse.h"
#include "jovira.h"
#include "model/bnode.h"
#include "support/net_fixture.h"
#include "support/net_text.h"
#include "support/question_feed.h"

namespace {

// Gives each test a two-node net, A to B, whose rows are easy to turn into counts: a count is
// probability times experience. A has counts 2 and 8, B's rows have 2 and 2, then 18 and 2. The
// tests state their expectations by changing these counts and normalising again.
class FadingTest : public NetTest {
protected:
    FadingTest() : NetTest("Faded") {}
    Bnode_bn *a = nullptr, *b = nullptr;
    // A (0.2, 0.8) with experience 10; B | A rows (0.5, 0.5) with 4 and
    // (0.9, 0.1) with 20.
    void SetUp() override {
        NetTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the lines below would go on with a net that may not exist.
        if (HasFatalFailure()) return;
        a = net->newNode("A", 2);
        b = net->newNode("B", 2);
        ASSERT_GE(AddLink_bn(a, b), 0);
        const float pa[2] = {0.2f, 0.8f}, r0[2] = {0.5f, 0.5f}, r1[2] = {0.9f, 0.1f};
        SetNodeProbs_bn(a, nullptr, pa);
        SetNodeExperience_bn(a, nullptr, 10);
        // s is the state of B's only parent and picks the row to set; A has no parents and takes a
        // null pointer instead.
        int s = 0;
        SetNodeProbs_bn(b, &s, r0);
        SetNodeExperience_bn(b, &s, 4);
        s = 1;
        SetNodeProbs_bn(b, &s, r1);
        SetNodeExperience_bn(b, &s, 20);
        net->undoer.setNumUndos(100, 0);
        // The setters' results aren't looked at above, so a failure in any of them shows up here,
        // through the error number.
        ASSERT_EQ(LastErrorNumber(), 0);
    }
    // (probabilities, experience) of one row.
    std::pair<std::vector<double>, double> Row(Bnode_bn* nd, int parent) {
        // For a node without parents the parent argument is ignored. The two probabilities are
        // copied out, so the node must have two states and at most one parent.
        const int* ps = nd->preds.num() ? &parent : nullptr;
        const float* p = GetNodeProbs_bn(nd, ps);
        return {{p[0], p[1]}, GetNodeExperience_bn(nd, ps)};
    }
    // The row that counts c0, c1 give after x -> f(x).
    template <class F>
    static std::pair<std::vector<double>, double> Expected(double c0, double c1, F f) {
        // The new counts give both parts of the row: their shares are the probabilities and their
        // sum is the experience. With f leaving x as it is, counts 2 and 8 give (0.2, 0.8) and 10.
        const double n0 = f(c0), n1 = f(c1);
        return {{n0 / (n0 + n1), n1 / (n0 + n1)}, n0 + n1};
    }
    static void Near(const std::pair<std::vector<double>, double>& got,
                     const std::pair<std::vector<double>, double>& want, const char* what) {
        EXPECT_NEAR(got.first[0], want.first[0], 1e-6) << what;
        EXPECT_NEAR(got.first[1], want.first[1], 1e-6) << what;
        EXPECT_NEAR(got.second, want.second, 1e-4) << what;
    }
};

TEST_F(FadingTest, FadingMovesCountsTowardTheBaseExperience) {
    const double base = a->rel.getExperBase();
    const std::string before = WrittenNetText(env, net);
    for (double d : {0.25, 1.0}) {
        FadeCPTable_bn(a, d);
        ASSERT_EQ(LastErrorNumber(), 0);
        // Each count moves the fraction d of the way to the base. At 0.25 the counts 2 and 8
        // become 1.5 and 6, each plus a quarter of the base; at 1 both equal the base, so the row
        // is uniform with experience twice the base.
        auto f = [&](double x) { return (1 - d) * x + d * base; };
        Near(Row(a, 0), Expected(2, 8, f), "A");
        if (d == 1) {
            EXPECT_NEAR(Row(a, 0).first[0], 0.5, 1e-7);   // every row uniform
        }
        // The undo also puts A back to counts 2 and 8, which the next degree in the loop starts
        // from.
        ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(WrittenNetText(env, net), before) << d;
    }
    // Degree 0 changes nothing and records nothing.
    FadeCPTable_bn(a, 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    // Both rows of B in one list.
    BndList_bn list = List({b});
    // The list form fades each row from its own counts: 4 times (0.5, 0.5) is 2 and 2, and 20
    // times (0.9, 0.1) is 18 and 2.
    FadeCPTable_ibn(list, 0.5);
    auto half = [&](double x) { return 0.5 * x + 0.5 * b->rel.getExperBase(); };
    Near(Row(b, 0), Expected(2, 2, half), "B|a0");
    Near(Row(b, 1), Expected(18, 2, half), "B|a1");
}

TEST_F(FadingTest, ExportedRefusals) {
    struct Case {
        node_bn* node;
        double degree;
        int error;
        // A null text means that only the error number is compared.
        const char* text;
    };
    Bnode_bn* bare = net->newNode("Bare", 2);
    // Probabilities without experience, and a CPT given for one row of two.
    Bnode_bn* plain = net->newNode("Plain", 2);
    const float p[2] = {0.3f, 0.7f};
    SetNodeProbs_bn(plain, nullptr, p);
    Bnode_bn* part = net->newNode("Part", 2);
    ASSERT_GE(AddLink_bn(a, part), 0);
    const int s0 = 0;
    // Only the row for A's first state is given, so the table exists but its other row has no
    // probabilities.
    SetNodeProbs_bn(part, &s0, p);
    SetNodeExperience_bn(part, &s0, 3);
    ASSERT_EQ(LastErrorNumber(), 0);
    const Case cases[] = {
        {a, 1.5, -5516, "argument 'degree' is 1.5, but it should be within 0 to 1 inclusive"},
        {a, -0.1, -5516, "argument 'degree' is -0.1, but it should be within 0 to 1 inclusive"},
        {a, std::nan(""), -5516, nullptr},
        {bare, 0.5, -5518, ">-Bnode 'Bare' doesnt have any >-CPTable"},
        {nullptr, 0.5, -5105, nullptr},
        {plain, 0.5, -2474, "for >-node 'Plain', can't learn revised >-CPTable, because >-node already has a >-CPTable "
                            "but not its confidence (experience)."},
        {part, 0.5, -2473, "for >-node 'Part', can't learn revised >-CPTable, because some probabilities"},
    };
    // A refusal leaves the net's text and its undo list as they were.
    const std::string before = WrittenNetText(env, net);
    const int undos = net->undoer.undos.num();
    for (const Case& c : cases) {
        // Without clearing, a case that raised no error could pass on the number left by the case
        // before it.
        ClearErrors_ihv(*env, XXX_ERR, false);
        FadeCPTable_bn(c.node, c.degree);
        EXPECT_EQ(LastErrorNumber(), c.error) << c.degree;
        if (c.text) {
            EXPECT_NE(LastErrorMesg().find(c.text), std::string::npos) << LastErrorMesg();
        }
        EXPECT_EQ(WrittenNetText(env, net), before) << c.error;
        EXPECT_EQ(net->undoer.undos.num(), undos) << c.error;
    }
    // At the lowest checking level the degree is still checked.
    SetAPICheckLevel_hv(1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    FadeCPTable_bn(a, 2);
    EXPECT_EQ(LastErrorNumber(), -5516);
    EXPECT_EQ(WrittenNetText(env, net), before);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(FadingTest, SofteningAndHardening) {
    const std::string before = WrittenNetText(env, net);
    // Read before the call, because softening changes the base itself, while the expected counts
    // need the old one.
    const double base = a->rel.getExperBase();
    BndList_bn list = List({a});
    // Softening by 1 adds one whole base to each count, giving 2 + base and 8 + base, and the
    // node's base doubles along with them.
    SoftenProbs_ibn(list, 1);
    EXPECT_NEAR(a->rel.getExperBase(), 2 * base, 1e-12);
    Near(Row(a, 0), Expected(2, 8, [&](double x) { return x + base; }), "softened");
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    // Hardening by 1 takes the whole base out; a count not above it is 0.
    SetNodeExperience_bn(a, nullptr, 1.5 * base);
    SoftenProbs_ibn(list, -1);
    EXPECT_EQ(a->rel.getExperBase(), 0);
    const double c0 = 0.2 * 1.5 * base, c1 = 0.8 * 1.5 * base;
    // A remainder under 4e-6 of the base also counts as zero, so rounding can't leave a tiny count
    // behind.
    auto hard = [&](double x) { return x - base < 4e-6 * base ? 0.0 : x - base; };
    Near(Row(a, 0), Expected(c0, c1, hard), "hardened");
}

TEST_F(FadingTest, CommandsTakeTheirDefaultsWithoutUserInputAndUndoWhole) {
    // C has a table but no experience: the command gives it 100 first.
    Bnode_bn* c = net->newNode("C", 2);
    const float pc[2] = {0.4f, 0.6f};
    SetNodeProbs_bn(c, nullptr, pc);
    const std::string before = WrittenNetText(env, net);
    // With user input off the command can't ask for a degree and uses its default, which the 0.99
    // and 0.01 below show to be 0.01.
    env->userInputMode = 0;
    BndList_bn list = List({a, c});
    FadeSoftHardCPTsAsk(list, FADE_CPT_CMND);
    const double base = a->rel.getExperBase();
    auto f = [&](double x) { return 0.99 * x + 0.01 * base; };
    Near(Row(a, 0), Expected(2, 8, f), "A");
    // The added experience of 100 turns (0.4, 0.6) into counts 40 and 60 before the fade; A keeps
    // its own 10.
    Near(Row(c, 0), Expected(40, 60, f), "C");
    // One undo must reverse the fading of both nodes and the experience table given to C.
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    EXPECT_FALSE(c->rel.numcases) << "the experience table it added is gone too";
    // A node without any table is passed over with -2075; nothing changes.
    Bnode_bn* bare = net->newNode("Bare", 2);
    const std::string withBare = WrittenNetText(env, net);
    FadeSoftHardCPTsAsk(List({bare}), SOFTEN_CPT_CMND);
    EXPECT_EQ(LastErrorNumber(), -2075);
    EXPECT_NE(LastErrorMesg().find("can't soften probabilities for >-node 'Bare'"), std::string::npos);
    EXPECT_EQ(WrittenNetText(env, net), withBare);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(FadingTest, ExperienceForNodes) {
    env->userInputMode = 1;
    env->consoleOutputMode = 1;
    QuestionFeed input;
    const std::string before = WrittenNetText(env, net);
    // The answer is queued before the command runs, so it is there when the question comes.
    ASSERT_TRUE(input.feed("30\n"));
    StartOutput();
    EnterExperAsk(List({a, b}));
    const std::string out = Output();
    EXPECT_NE(out.find("Enter experience for selected nodes:"), std::string::npos) << out;
    // One answer serves all the selected nodes and replaces what they had: A goes from 10 to 30,
    // and B's second row from 20 to 30.
    EXPECT_NEAR(GetNodeExperience_bn(a, nullptr), 30, 1e-6);
    int s = 1;
    EXPECT_NEAR(GetNodeExperience_bn(b, &s), 30, 1e-6);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    // "undefined" removes the experience tables.
    ASSERT_TRUE(input.feed("undefined\n"));
    StartOutput();
    EnterExperAsk(List({a, b}));
    Output();
    EXPECT_FALSE(a->rel.numcases);
    EXPECT_FALSE(b->rel.numcases);
    input.close();
}

TEST_F(FadingTest, ProbabilityOfAScene) {
    a->state39 = 1;
    b->state39 = 0;
    // The product of each node's probability given its parents' states: A in state 1 has 0.8, and
    // that state picks B's second row, where state 0 has 0.9, so the result is 0.72.
    EXPECT_NEAR(GetProbScene39(List({a, b})), 0.8 * 0.9, 1e-7);
    b->state39 = -1;
    // One node without a state is enough to leave the whole product undefined. The result is a
    // marker value, so it is compared exactly.
    EXPECT_EQ(GetProbScene39(List({a, b})), UndefDbl_hv);
}

}  // namespace

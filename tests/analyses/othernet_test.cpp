// Tables from another net checked against enumeration of the source's
// joint distribution, with its edge cases and undo; states ranked by their
// effect on a target.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analyses/othernet.h"
#include "jovira.h"
#include "model/bnode.h"
#include "support/net_fixture.h"
#include "support/net_text.h"

namespace {

class OtherNetTest : public NetTest {
protected:
    OtherNetTest() : NetTest("Target") {}
    Bnet_bn* source = nullptr;
    void TearDown() override {
        delete source;
        NetTest::TearDown();
    }
    // Sets every row of the node's table from the generator.
    static void RandomTable(Bnode_bn* nd, std::mt19937& gen) {
        const int m = nd->getNumStates();
        int rows = 1;
        for (Bnode_bn* p : nd->preds) rows *= p->getNumStates();
        std::uniform_real_distribution<float> u(0.05f, 1.0f);
        for (int r = 0; r < rows; ++r) {
            std::vector<int> st((size_t)nd->preds.num());
            int left = r;
            for (int k = nd->preds.num() - 1; k >= 0; --k) {
                st[(size_t)k] = left % nd->preds[k]->getNumStates();
                left /= nd->preds[k]->getNumStates();
            }
            std::vector<float> row((size_t)m);
            float sum = 0;
            for (float& x : row) sum += (x = u(gen));
            for (float& x : row) x /= sum;
            SetNodeProbs_bn(nd, st.empty() ? nullptr : st.data(), row.data());
        }
    }
    // The joint probability of a full assignment of the source's nodes.
    static double Joint(Bnet_bn& net, const std::vector<int>& at) {
        double p = 1;
        for (int i = 0; i < net.nodes.num(); ++i) {
            Bnode_bn* nd = net.nodes[i];
            std::vector<int> ps;
            for (Bnode_bn* par : nd->preds) ps.push_back(at[(size_t)net.nodes.indexOf(par)]);
            p *= GetNodeProbs_bn(nd, ps.empty() ? nullptr : ps.data())[at[(size_t)i]];
        }
        return p;
    }
    // P(node = s | parents = config) in the source, by enumeration.
    static std::vector<double> Conditional(Bnet_bn& net, int node, const std::vector<int>& parents,
                                           const std::vector<int>& config) {
        const int n = net.nodes.num();
        std::vector<int> at((size_t)n, 0);
        std::vector<double> out((size_t)net.nodes[node]->getNumStates(), 0.0);
        for (;;) {
            bool match = true;
            for (size_t k = 0; k < parents.size(); ++k) match &= at[(size_t)parents[k]] == config[k];
            if (match) out[(size_t)at[(size_t)node]] += Joint(net, at);
            int i = n - 1;
            while (i >= 0 && ++at[(size_t)i] == net.nodes[i]->getNumStates()) at[(size_t)i--] = 0;
            if (i < 0) break;
        }
        double sum = 0;
        for (double x : out) sum += x;
        for (double& x : out) x = sum > 0 ? x / sum : 0;
        return out;
    }
};

TEST_F(OtherNetTest, RowsEqualTheSourceConditionalsByEnumeration) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 gen(seed);
        delete source;
        source = new Bnet_bn("Source", env);
        Bnet_bn* target = new Bnet_bn("Tgt", env);
        const int n = 5;
        std::vector<int> states;
        for (int i = 0; i < n; ++i) {
            states.push_back(2 + (int)(gen() % 2));
            const std::string nm = "N" + std::to_string(i);
            source->newNode(nm.c_str(), states.back());
            target->newNode(nm.c_str(), states.back());
        }
        for (int c = 1; c < n; ++c)
            for (int p = 0; p < c; ++p) {
                if (gen() % 2) {
                    ASSERT_GE(AddLink_bn(source->nodes[p], source->nodes[c]), 0);
                }
            }
        for (Bnode_bn* nd : source->nodes) RandomTable(nd, gen);
        // The target's structure is its own: each node over two others.
        for (int c = 2; c < n; ++c) {
            ASSERT_GE(AddLink_bn(target->nodes[c - 2], target->nodes[c]), 0);
            ASSERT_GE(AddLink_bn(target->nodes[c - 1], target->nodes[c]), 0);
        }
        BndList_bn all;
        for (Bnode_bn* nd : target->nodes) all.add(nd);
        BuildTablesUsingOtherNet(all, *source);
        ASSERT_EQ(LastErrorNumber(), 0) << seed << ": " << LastErrorMesg();
        for (int c = 0; c < n; ++c) {
            Bnode_bn* nd = target->nodes[c];
            // Positions in the source's list (compiling may reorder it).
            auto at = [&](const Bnode_bn* t) { return source->nodes.indexOf(source->findNodeNamed(t->getName())); };
            std::vector<int> parents;
            for (Bnode_bn* p : nd->preds) parents.push_back(at(p));
            std::vector<int> config(parents.size(), 0);
            for (;;) {
                const std::vector<double> want = Conditional(*source, at(nd), parents, config);
                const float* got = GetNodeProbs_bn(nd, config.empty() ? nullptr : config.data());
                ASSERT_NE(got, nullptr);
                for (size_t s = 0; s < want.size(); ++s) EXPECT_NEAR(got[s], want[s], 1e-5) << seed << " N" << c;
                int k = (int)config.size() - 1;
                while (k >= 0 && ++config[(size_t)k] == nd->preds[k]->getNumStates()) config[(size_t)k--] = 0;
                if (k < 0) break;
            }
        }
        delete target;
    }
}

TEST_F(OtherNetTest, EdgeCasesAndOneUndo) {
    source = new Bnet_bn("Source", env);
    Bnode_bn* sa = source->newNode("A", 2);
    Bnode_bn* sb = source->newNode("B", 2);
    source->newNode("C", 3);
    ASSERT_GE(AddLink_bn(sa, sb), 0);
    const float pa[2] = {0.3f, 0.7f}, b0[2] = {1, 0}, b1[2] = {1, 0};
    SetNodeProbs_bn(sa, nullptr, pa);
    int s = 0;
    SetNodeProbs_bn(sb, &s, b0);
    s = 1;
    SetNodeProbs_bn(sb, &s, b1);
    const float pc[3] = {0.2f, 0.3f, 0.5f};
    SetNodeProbs_bn(source->nodes[2], nullptr, pc);
    EnterFinding_bn(source->nodes[2], 1);
    source->autoupdate = true;
    CompileNet_bn(source);   // the build compiles it
    // Target: A (no parents), A under B (B = 1 is impossible in the source),
    // and C of two states.
    Bnode_bn* ta = net->newNode("A", 2);
    Bnode_bn* tb = net->newNode("B", 2);
    Bnode_bn* tc = net->newNode("C", 2);
    Bnode_bn* td = net->newNode("D", 2);
    ASSERT_GE(AddLink_bn(tb, td), 0);
    const float half[2] = {0.5f, 0.5f};
    SetNodeProbs_bn(tc, nullptr, half);
    net->undoer.setNumUndos(100, 0);
    const std::string sourceBefore = WrittenNetText(env, source);
    const std::string before = WrittenNetText(env, net);
    // D has no counterpart; C's state count differs.
    ASSERT_GE(AddLink_bn(tb, ta), 0);
    const std::string linked = WrittenNetText(env, net);
    BuildTablesUsingOtherNet(List({ta, tc, td}), *source);
    EXPECT_NE(LatestReport(ERROR_ERR, -3423), nullptr);
    EXPECT_NE(LatestReport(ERROR_ERR, -3422), nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A | B = 0 is A's prior given B = 0: (0.3, 0.7); B = 1 never happens.
    s = 0;
    EXPECT_NEAR(GetNodeProbs_bn(ta, &s)[0], 0.3, 1e-6);
    s = 1;
    EXPECT_EQ(GetNodeProbs_bn(ta, &s)[0], 0);
    EXPECT_EQ(GetNodeProbs_bn(ta, &s)[1], 0);
    EXPECT_EQ(GetNodeProbs_bn(tc, nullptr)[0], 0.5f) << "C keeps its table";
    // The source as it was: findings, automatic updating, no records.
    EXPECT_EQ(WrittenNetText(env, source), sourceBefore);
    EXPECT_TRUE(source->autoupdate);
    EXPECT_EQ(GetNodeFinding_bn(source->nodes[2]), 1);
    // One undo reverses the whole build.
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), linked);
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    // A parentless node gets one row: the source's beliefs (B's finding
    // free, C's finding kept).
    BuildTablesUsingOtherNet(List({tb}), *source);
    EXPECT_NEAR(GetNodeProbs_bn(tb, nullptr)[0], 1.0, 1e-6);
}

TEST_F(OtherNetTest, StatesRankedByTheirEffectOnATarget) {
    Bnode_bn* x = net->newNode("X", 3);
    Bnode_bn* t = net->newNode("T", 3);
    Bnode_bn* cont = net->newNode("R", 0);
    SetNodeKind_bn(cont, CONSTANT_NODE);   // a continuous node the net compiles with
    ASSERT_GE(AddLink_bn(x, t), 0);
    const float px[3] = {0.2f, 0.3f, 0.5f};
    SetNodeProbs_bn(x, nullptr, px);
    // Expected T index given X: 2, 0.5, 0.5 (equal values: distinct places).
    const float r0[3] = {0, 0, 1}, r1[3] = {0.5f, 0.5f, 0}, r2[3] = {0.5f, 0.5f, 0};
    int s = 0;
    SetNodeProbs_bn(t, &s, r0);
    s = 1;
    SetNodeProbs_bn(t, &s, r1);
    s = 2;
    SetNodeProbs_bn(t, &s, r2);
    vec_hv<int> order;
    rept_hv* r = ReorderStatesByTargetNode(order, *x, *t);
    EXPECT_EQ(r ? r->number : 0, -3372);
    ClearErrors_ihv(*env, XXX_ERR, false);
    CompileNet_bn(net);
    r = ReorderStatesByTargetNode(order, *cont, *t);
    EXPECT_EQ(r ? r->number : 0, -3373);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EnterFinding_bn(x, 2);
    ScreenOn();
    env->userInputMode = 0;   // the question about findings takes its default, yes
    StartOutput();
    r = ReorderStatesByTargetNode(order, *x, *t);
    const std::string out = Output();
    EXPECT_TRUE(r == Okay_rept_hv);
    EXPECT_EQ(out, "\nState Values:  0.5  0.5  2\n");
    ASSERT_EQ(order.num(), 3);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1] + order[2], 1);
    EXPECT_NE(order[1], order[2]);
    EXPECT_EQ(GetNodeFinding_bn(x), 2) << "the finding as it was";
}

}  // namespace

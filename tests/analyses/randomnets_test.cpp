// Generated nets and random tables: the shapes the generators promise, a
// seed repeating a net, the refusals, and randomizing a list of nodes as one
// undoable step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "analyses/randomnets.h"
#include "foundation/random.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/net_fixture.h"
#include "support/net_text.h"

namespace {

// Exercises three generators: RandomNet, which builds nets laid out in rows, MakeHypercubeBnet,
// which builds grids, and RandomizeNodesRelns, which fills the tables of nodes that already exist.
// The first fixture only starts the library and seeds a generator, so each test deletes the nets
// it asks for; RandomizeRelnsTest, further down, works on the net its base class provides.
// Structure is checked through parent lists and node names, while whole nets are compared as
// written text, which covers links and tables in one comparison. Draws from a shared generator
// depend on the calls before them, so the test of seeds makes its own.
class RandomNetsTest : public StartedLibraryTest {
protected:
    RandGen_hv* gen = nullptr;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested for here before env is used.
        if (HasFatalFailure()) return;
        gen = NewRandGen("7", env, false);
    }
    void TearDown() override {
        DeleteRandGen(gen);
        StartedLibraryTest::TearDown();
    }
    // Joins the parents' names in list order, so the expectations fix the order of the parents as
    // well as the set. A root gives an empty string.
    static std::string Parents(const Bnode_bn* nd) {
        std::string s;
        for (const Bnode_bn* p : nd->preds) s += std::string(s.empty() ? "" : ",") + p->getName();
        return s;
    }
    // The net read back from its own text, written again.
    std::string ReadBackText(Bnet_bn* net) {
        const std::string text = WrittenNetText(env, net);
        stream_hv* in = NewMemoryStream_hv("gen.dne", env, nullptr);
        SetStreamContents_hv(in, text.data(), (long long)text.size(), 1);
        net_bn* back = ReadNet_bn(in, 0);
        DeleteStream_hv(in);
        // ASSERT_NE cannot be used in a function that returns a value. The empty string returned
        // instead makes the caller's comparison with the written text fail too.
        EXPECT_NE(back, nullptr) << LastErrorMesg();
        if (!back) return "";
        const std::string again = WrittenNetText(env, (Bnet_bn*)back);
        DeleteNet_bn(back);
        return again;
    }
};

TEST_F(RandomNetsTest, RandomNetGivesParentsOnlyFromTheSecondRowOn) {
    // Three parents are asked for, but the first row holds 27 nodes, so all five of these fall in
    // it and have nothing above them to link from.
    Bnet_bn* small = RandomNet(5, 2, 3, false, false, *gen);
    ASSERT_NE(small, nullptr);
    EXPECT_STREQ(small->name, "rand");
    ASSERT_EQ(small->nodes.num(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(small->nodes[i]->getName(), "N" + std::to_string(i));
        EXPECT_EQ(small->nodes[i]->getNumStates(), 2);
        EXPECT_EQ(small->nodes[i]->preds.num(), 0);
    }
    DeleteNet_bn((net_bn*)small);

    // With 40 nodes some lie beyond the first row, so here the missing links come from the parent
    // count of 0.
    Bnet_bn* none = RandomNet(40, 3, 0, false, false, *gen);
    ASSERT_NE(none, nullptr);
    for (const Bnode_bn* nd : none->nodes) EXPECT_EQ(nd->preds.num(), 0) << nd->getName();
    DeleteNet_bn((net_bn*)none);

    Bnet_bn* net = RandomNet(40, 2, 3, true, false, *gen);
    ASSERT_NE(net, nullptr);
    for (int i = 0; i < 40; ++i) {
        const Bnode_bn* nd = net->nodes[i];
        // N0 to N26 form the first row. N27 to N39 each take three parents, all from that row, so
        // no cycle can arise.
        EXPECT_EQ(nd->preds.num(), i < 27 ? 0 : 3) << nd->getName();
        for (const Bnode_bn* p : nd->preds) EXPECT_LT(net->nodes.indexOf((Bnode_bn*)p), 27);
        // Each row of a randomized table is a probability vector.
        ASSERT_TRUE(nd->rel.hasCPT());
        const int rows = nd->rel.numConfigs(), ns = nd->getNumStates();
        for (int r = 0; r < rows; ++r) {
            double sum = 0;
            // The table is flat, row after row: state k of row r is at r * ns + k, so with two
            // states, row 3, state 1 is entry 7. Entries are stored unscaled and become
            // probabilities only when multiplied by factor.
            for (int k = 0; k < ns; ++k) sum += nd->rel.probs->data[(size_t)r * ns + k] * nd->rel.probs->factor;
            ASSERT_NEAR(sum, 1, 1e-5) << nd->getName();
        }
    }
    // A generated net starts with an empty undo list: its construction cannot be undone step by
    // step.
    EXPECT_EQ(net->undoer.undos.num(), 0);
    // The net written out reads back the same, its "def" prototype included.
    const std::string text = WrittenNetText(env, net);
    EXPECT_NE(text.find("define node def"), std::string::npos);
    EXPECT_EQ(ReadBackText(net), text);
    DeleteNet_bn((net_bn*)net);
}

TEST_F(RandomNetsTest, ASeedRepeatsTheNetAndItsTables) {
    // Each call seeds a generator of its own, so the draws start from the same point whatever ran
    // before. Sharing gen would make the second net continue the sequence of the first.
    auto make = [&](const char* seed) {
        RandGen_hv* g = NewRandGen(seed, env, false);
        Bnet_bn* net = RandomNet(-45, -4, -5, true, false, *g);
        DeleteRandGen(g);
        std::string text = net ? WrittenNetText(env, net) : "";
        if (net) DeleteNet_bn((net_bn*)net);
        // When each net was made is written once it falls in a later second
        // than the library's empty net: the clock, not the seed, decides.
        std::string kept;
        size_t at = 0;
        while (at < text.size()) {
            // A last line without a newline makes find return npos, and the min then ends it at
            // the end of the text. For "ab\ncd" the lines end at 3 and 5; at grows on each pass,
            // so the loop finishes.
            const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
            const std::string line = text.substr(at, end - at);
            if (line.find("whenchanged = ") == std::string::npos) kept += line;
            at = end;
        }
        return kept;
    };
    const std::string a = make("11"), b = make("11"), c = make("12");
    // Two failed builds would both give an empty text and compare equal, so this has to hold for
    // the next check to mean anything.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(RandomNetsTest, MoreParentsThanCandidatesTakesAllOfThemWithOneWarning) {
    // N27 to N29 ask for 40 parents and get the 27 there are. The tables must stay off: 27 parents
    // of two states would need 2^27 = 134217728 rows.
    Bnet_bn* net = RandomNet(30, 2, 40, false, false, *gen);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(LatestNumber(WARNING_ERR), -5957);
    for (int i = 27; i < 30; ++i) EXPECT_EQ(net->nodes[i]->preds.num(), 27);
    DeleteNet_bn((net_bn*)net);
}

TEST_F(RandomNetsTest, VisualRandomNetKeepsEveryNodeInsideTheDrawing) {
    Bnet_bn* net = RandomNet(300, 2, 1, false, true, *gen);
    ASSERT_NE(net, nullptr);
    ASSERT_GT(net->vnets.num(), 0);
    for (const Bnode_bn* nd : net->nodes) {
        double x = 0, y = 0;
        if (!nd->position) continue;
        x = nd->position[0];
        y = nd->position[1];
        EXPECT_LE(x, 16383) << nd->getName();
        EXPECT_GE(y, 0);
    }
    DeleteNet_bn((net_bn*)net);
}

TEST_F(RandomNetsTest, HypercubeLinksEachPointToItsPredecessors) {
    // Two dimensions of three points each give 3 * 3 = 9 nodes. With no shape array, the second
    // argument is the size of every dimension.
    Bnet_bn* net = MakeHypercubeBnet(2, 3, nullptr, 2, false);
    ASSERT_NE(net, nullptr);
    EXPECT_STREQ(net->name, "Hyper");
    ASSERT_EQ(net->nodes.num(), 9);
    const char* names[9] = {"N00", "N01", "N02", "N10", "N11", "N12", "N20", "N21", "N22"};
    for (const char* n : names) EXPECT_NE(net->findNodeNamed(n), nullptr) << n;
    EXPECT_EQ(Parents(net->findNodeNamed("N00")), "");
    EXPECT_EQ(Parents(net->findNodeNamed("N10")), "N00");
    EXPECT_EQ(Parents(net->findNodeNamed("N01")), "N00");
    // A parent is the point one step back along one dimension, the last digit being lowered first:
    // N11 gives N10, then N01. A digit of 0 gives no parent, so N10 has only N00.
    EXPECT_EQ(Parents(net->findNodeNamed("N11")), "N10,N01");
    EXPECT_EQ(Parents(net->findNodeNamed("N22")), "N21,N12");
    for (const Bnode_bn* nd : net->nodes) EXPECT_FALSE(nd->rel.hasTables());
    const std::string text = WrittenNetText(env, net);
    EXPECT_EQ(ReadBackText(net), text);
    DeleteNet_bn((net_bn*)net);

    // Shapes per dimension, and no dimension at all.
    const int shape[3] = {2, 1, 3};
    // The shape array replaces the common size, given as 0 here, and 2 * 1 * 3 = 6 nodes result.
    // Digits run from the last dimension to the first: N201 is point 2 of the size 3 dimension, 0
    // of size 1 and 1 of size 2.
    Bnet_bn* odd = MakeHypercubeBnet(3, 0, shape, 3, true);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->nodes.num(), 6);
    EXPECT_NE(odd->findNodeNamed("N201"), nullptr);
    DeleteNet_bn((net_bn*)odd);
    // With no dimensions the product of sizes is empty, hence 1: a single node whose name has no
    // digits.
    Bnet_bn* point = MakeHypercubeBnet(0, 1, nullptr, 2, false);
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(point->nodes.num(), 1);
    EXPECT_STREQ(point->nodes[0]->getName(), "N");
    if (point->nodes[0]->position) {
        EXPECT_EQ(point->nodes[0]->position[0], 100);
        EXPECT_EQ(point->nodes[0]->position[1], 100);
    }
    DeleteNet_bn((net_bn*)point);
}

TEST_F(RandomNetsTest, HypercubeRefusesShapesItsNamesCannotExpress) {
    EXPECT_EQ(MakeHypercubeBnet(1, 61, nullptr, 2, false), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5958);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Thirty dimensions of size 1 are still a single point, so it is the name that is too long:
    // "N" and 30 digits make 31 characters. The 29 dimensions below give 30 characters and are
    // accepted.
    EXPECT_EQ(MakeHypercubeBnet(30, 1, nullptr, 2, false), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5958);
    ClearErrors_ihv(*env, XXX_ERR, false);
    Bnet_bn* net = MakeHypercubeBnet(29, 1, nullptr, 2, false);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(std::string(net->nodes[0]->getName()).size(), 30u);
    DeleteNet_bn((net_bn*)net);
}

class RandomizeRelnsTest : public NetTest {
protected:
    RandGen_hv* gen = nullptr;
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        gen = NewRandGen("3", env, false);
        // Undo records must be enabled before the test edits the net, since it later reverses and
        // repeats the randomizing.
        net->undoer.setNumUndos(100, 0);
    }
    void TearDown() override {
        DeleteRandGen(gen);
        NetTest::TearDown();
    }
};

TEST_F(RandomizeRelnsTest, MixedNodesAreOneUndoableStep) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 3);
    Bnode_bn* c = net->newNode("C", 2);
    Bnode_bn* u = net->newNode("U", 0);
    ASSERT_GE(AddLink_bn((node_bn*)a, (node_bn*)b), 0);
    ASSERT_GE(AddLink_bn((node_bn*)b, (node_bn*)c), 0);
    // B has three states, so C has three rows, each naming one state of C instead of holding
    // probabilities. This gives the list a node with a function table beside A and B, which have
    // no table yet, and U, which has no states.
    const int st[3] = {0, 1, 1};
    for (int s = 0; s < 3; ++s) {
        int row = s;
        SetNodeFuncState_bn((node_bn*)c, &row, st[s]);
    }
    ASSERT_NE(c->rel.determin, nullptr);
    const std::string before = WrittenNetText(env, net);
    RandomizeNodesRelns(List({a, b, c, u}), SHARP_RANDOMIZE, 4, *gen);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string after = WrittenNetText(env, net);
    EXPECT_NE(before, after);
    // C keeps a function table; A and B get CPTs whose rows sum to 1.
    EXPECT_NE(c->rel.determin, nullptr);
    EXPECT_FALSE(c->rel.hasCPT());
    for (Bnode_bn* nd : {a, b}) {
        ASSERT_TRUE(nd->rel.hasCPT()) << nd->getName();
        const int rows = nd->rel.numConfigs(), ns = nd->getNumStates();
        for (int r = 0; r < rows; ++r) {
            double sum = 0;
            for (int k = 0; k < ns; ++k) sum += nd->rel.probs->data[(size_t)r * ns + k] * nd->rel.probs->factor;
            EXPECT_NEAR(sum, 1, 1e-5);
        }
    }
    // A single undo has to restore all the listed nodes, and the redo has to bring back the very
    // tables that were drawn: drawing again would give a different text.
    ASSERT_EQ(UndoNetLastOper_bn((net_bn*)net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    ASSERT_EQ(RedoNetOper_bn((net_bn*)net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), after);
    // An empty list does nothing and records nothing.
    const int undos = net->undoer.undos.num();
    RandomizeNodesRelns(BndList_bn(), UNIFORM_RANDOMIZE, 0, *gen);
    EXPECT_EQ(net->undoer.undos.num(), undos);
}

}  // namespace

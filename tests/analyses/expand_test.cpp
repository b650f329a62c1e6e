// Time-slice expansion: the copies, their links, positions, titles and
// names, the burn-in, the lookup by time, the refusals, and the beliefs of
// an unrolled chain against a hand computation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "inference/infer_fixture.h"
#include "analyses/expand.h"
#include "analyses/linkdelays.h"
#include "jovira.h"
#include "foundation/numparse.h"

namespace {

using S = std::vector<std::string>;

S Names(const BndList_bn& list) {
    S out;
    for (Bnode_bn* nd : list) out.push_back(nd->getName());
    return out;
}

class ExpandTest : public InferTest {
protected:
    Bnet_bn* expanded = nullptr;
    void TearDown() override {
        delete expanded;
        InferTest::TearDown();
    }
    // X with persistence 1 and a link from itself of delay 1; Y (when asked)
    // a child of X without delay.
    Bnode_bn* Chain(bool withY) {
        Bnode_bn* x = Node("X", 2);
        AddLink_bn(x, x);
        EXPECT_NE(SetNodeInputDelay_bn(x, 0, 0, "1"), APIErrRetStr);
        EXPECT_EQ(SetNodePersistence_bn(x, 0, "1"), nullptr);
        float* t = new float[4]{0.9f, 0.1f, 0.3f, 0.7f};
        x->setProbsTable(t, true, NO_CHECK);
        if (withY) {
            Bnode_bn* y = Node("Y", 2);
            AddLink_bn(x, y);
            float* ty = new float[4]{0.8f, 0.2f, 0.25f, 0.75f};
            y->setProbsTable(ty, true, NO_CHECK);
        }
        return x;
    }
    Bnode_bn* Named(const char* name) { return expanded->findNodeNamed(name); }
};

TEST_F(ExpandTest, ASelfLinkUnrollsIntoSlices) {
    Chain(false);
    expanded = (Bnet_bn*)ExpandNet_bn(net, 0, 3, 0, nullptr);
    ASSERT_NE(expanded, nullptr) << LastErrorMesg();
    EXPECT_STREQ(expanded->name, "Inf_exp");
    S copies;
    for (Bnode_bn* nd : expanded->nodes)
        if (!nd->isStub()) copies.push_back(nd->getName());
    EXPECT_EQ(copies, (S{"X", "X1", "X2", "X3"}));
    const char* prev = nullptr;
    for (int t = 0; t <= 3; ++t) {
        Bnode_bn* nd = Named(copies[(size_t)t].c_str());
        SCOPED_TRACE(nd->getName());
        ASSERT_EQ(nd->preds.num(), 1);
        if (prev) EXPECT_STREQ(nd->preds[0]->getName(), prev);
        else EXPECT_TRUE(nd->preds[0]->isStub());
        EXPECT_EQ(nd->position[0], t);
        EXPECT_EQ(std::string(nd->docn.title), "X  [" + std::to_string(t) + "]");
        EXPECT_EQ(nd->delays, nullptr);
        prev = nd->getName();
    }
    // The copy valid at 2.5 is that of time 2, valid until 3.
    double time = 2.5;
    node_bn* at = GetNodeAtTime_bn(expanded, "X", &time);
    ASSERT_NE(at, nullptr);
    EXPECT_STREQ(at->getName(), "X2");
    EXPECT_EQ(time, 3);
    time = 7;
    EXPECT_EQ(GetNodeAtTime_bn(expanded, "X", &time), nullptr);
    EXPECT_EQ(time, 7);
    // The name may come as UTF-16; a character outside ASCII is refused.
    time = 0.5;
    const std::string wide = Utf16(u"X");
    at = GetNodeAtTime_bn(expanded, wide.c_str(), &time);
    ASSERT_NE(at, nullptr);
    EXPECT_STREQ(at->getName(), "X");
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string bad = Utf16(u"X\u00e9");
    EXPECT_EQ(GetNodeAtTime_bn(expanded, bad.c_str(), &time), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5182);
    // A failure gives the time no end of validity.
    EXPECT_EQ(time, UndefDbl_hv);
    ClearErrors_ihv(*env, XXX_ERR, false);
    time = 0.5;
    EXPECT_EQ(GetNodeAtTime_bn(expanded, nullptr, &time), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5266);
    EXPECT_EQ(time, UndefDbl_hv);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// A horizon no memory could hold is refused at once, with nothing built.
TEST_F(ExpandTest, AHugeHorizonIsRefused) {
    Chain(false);
    EXPECT_EQ(ExpandNet_bn(net, 0, 1e300, 0, nullptr), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2093);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// With a burn-in of 1 the first slice (and its stub) is absorbed away and
// the times start again at 0; the beliefs of the slices are those of the
// chain worked out by hand from a uniform past.
TEST_F(ExpandTest, BurnInAbsorbsTheFirstSliceAndKeepsTheChain) {
    Chain(true);
    expanded = (Bnet_bn*)ExpandNet_bn(net, 0, 3, 1, nullptr);
    ASSERT_NE(expanded, nullptr) << LastErrorMesg();
    S names = Names(expanded->nodes);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (S{"X1", "X2", "X3", "X4", "Y1", "Y2", "Y3", "Y4"}));
    // By hand: X0 from a uniform past, then X(t+1) = X(t) times the table.
    const double T[2][2] = {{0.9, 0.1}, {0.3, 0.7}};
    const double Yt[2][2] = {{0.8, 0.2}, {0.25, 0.75}};
    double px[2] = {(0.9 + 0.3) / 2, (0.1 + 0.7) / 2};
    delete net;
    net = expanded;
    expanded = nullptr;
    ASSERT_EQ(CompileAndUpdate(), nullptr) << LastErrorMesg();
    for (int t = 1; t <= 4; ++t) {
        const double nx[2] = {px[0] * T[0][0] + px[1] * T[1][0], px[0] * T[0][1] + px[1] * T[1][1]};
        px[0] = nx[0], px[1] = nx[1];
        Bnode_bn* x = net->findNodeNamed(("X" + std::to_string(t)).c_str());
        Bnode_bn* y = net->findNodeNamed(("Y" + std::to_string(t)).c_str());
        ASSERT_TRUE(x && y);
        EXPECT_EQ(x->position[0], t - 1);
        EXPECT_VEC_NEAR(Bel(x), (std::vector<double>{px[0], px[1]}), 1e-5);
        EXPECT_VEC_NEAR(Bel(y), (std::vector<double>{px[0] * Yt[0][0] + px[1] * Yt[1][0],
                                                     px[0] * Yt[0][1] + px[1] * Yt[1][1]}),
                        1e-5);
    }
}

TEST_F(ExpandTest, NamesAndFileNames) {
    std::strcpy(net->name, "A_twenty_eight_letters_name_");
    Chain(false);
    net->filename = new char[32];
    std::strcpy(net->filename, "/tmp/dir/net.dne");
    expanded = (Bnet_bn*)ExpandNet_bn(net, 0, 0, 0, nullptr);
    ASSERT_NE(expanded, nullptr) << LastErrorMesg();
    EXPECT_EQ(std::string(expanded->name).size(), 30u);
    EXPECT_STREQ(expanded->filename, "/tmp/dir/net.exp.dne");
}

TEST_F(ExpandTest, Refusals) {
    Chain(false);
    struct Case {
        int dimn;
        double result, burn;
        int number;
        const char* mesg;
    } cases[] = {
        {-1, 1, 0, -5256, "argument 'dimn' must not be negative (it is -1)"},
        {1, 1, 0, -5257, "argument 'dimn' (= 1) must be less than the number of dimensions of the net (= 1)"},
        {0, -2.5, 0, -5258, "argument 'result_time' must not be negative (it is -2)"},
        {0, NAN, 0, -5258, "argument 'result_time' must not be negative (it is 0)"},
        {0, 1, -1e300, -5259, "argument 'burn_time' must not be negative (it is -2147483648)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(ExpandNet_bn(net, k.dimn, k.result, k.burn, nullptr), nullptr);
        EXPECT_EQ(LastErrorNumber(), k.number);
        EXPECT_EQ(LastErrorMesg(), k.mesg);
    }
    SetAPICheckLevel_hv(4);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ExpandNet_bn(net, 0, 1, 0, "fast"), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5260);
    SetAPICheckLevel_hv(3);
    ClearErrors_ihv(*env, XXX_ERR, false);
    double t = 1;
    EXPECT_EQ(GetNodeAtTime_bn(net, nullptr, &t), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5266);
    EXPECT_EQ(GetNodeAtTime_bn(net, "X", nullptr), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5267);
    // A cycle without delays can't be unrolled.
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    AddLink_bn(a, b);
    AddLink_bn(b, a);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(ExpandNet_bn(net, 0, 1, 0, nullptr), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2660);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace

// Link delays and persistence worked out over time-delay nets, and the
// value sequences that map times to slots.
#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "inference/infer_fixture.h"
#include "analyses/linkdelays.h"
#include "editing/delays.h"
#include "model/graphwalk.h"
#include "foundation/numparse.h"

namespace {

class LinkDelaysTest : public InferTest {
protected:
    void Persist(Bnode_bn* nd, const char* text) { ASSERT_EQ(SetNodePersistence_bn(nd, 0, text), nullptr); }
    void Delay(Bnode_bn* child, Bnode_bn* parent, const char* text) {
        const int j = child->preds.indexOf(parent);
        ASSERT_GE(j, 0);
        ASSERT_NE(SetNodeInputDelay_bn(child, j, 0, text), APIErrRetStr);
    }
    static double P(const Bnode_bn* nd) { return NodePersist(*nd, 0); }
};

// A stated persistence passes down to descendants that state none, stops at
// one that states its own, and a delayed self-loop limits its node.
TEST_F(LinkDelaysTest, PersistencePassesDownAndStopsAtAStatedOne) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Bnode_bn* c = Node("C", 2);
    Bnode_bn* d = Node("D", 2);
    Bnode_bn* e = Node("E", 2);
    Bnode_bn* s = Node("S", 2);
    Bnode_bn* free = Node("F", 2);
    Link(a, b);
    Link(b, c);
    Link(c, d);
    Link(s, s);
    Link(s, e);
    Persist(a, "3");
    Persist(c, "1");
    Delay(s, s, "2");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EvalDelayEqnsCalcPersists(*net);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(P(a), 3);
    EXPECT_EQ(P(b), 3);   // passed from A
    EXPECT_EQ(P(c), 1);   // its own
    EXPECT_EQ(P(d), 1);   // passed from C, not A
    EXPECT_EQ(P(s), 2);   // the delayed self-loop
    EXPECT_EQ(P(e), 2);   // and below it
    EXPECT_EQ(P(free), InfinityDbl_hv);
    // persist_longer orders by the doubles (a strict weak order).
    EXPECT_EQ(persist_longer(c, a, 0), -1);
    EXPECT_EQ(persist_longer(a, c, 0), 1);
    EXPECT_EQ(persist_longer(a, b, 0), 0);
    EXPECT_EQ(persist_longer(free, a, 0), 1);
    // Expired by time 2.5 (no positions: start 0): those of persistence 1 and 2.
    BndList_bn expired;
    GetNodesExpiredAfterTime(expired, *net, 0, 2.5);
    EXPECT_EQ(expired.num(), 4);
    for (Bnode_bn* nd : {c, d, s, e}) EXPECT_GE(expired.indexOf(nd), 0) << nd->getName();
}

// Against a second computation on random nets without cycles: a node's
// persistence is its own, else the least of its parents', else infinite.
TEST_F(LinkDelaysTest, PersistenceEqualsTheLeastOfTheParentsOnRandomNets) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("T", env);
        const int n = 2 + (int)(rng() % 8);
        std::vector<Bnode_bn*> nodes;
        std::vector<double> own;
        for (int i = 0; i < n; ++i) {
            nodes.push_back(Node(("N" + std::to_string(i)).c_str(), 2));
            for (int j = 0; j < i; ++j)
                if (rng() % 3 == 0) Link(nodes[(size_t)j], nodes.back());
        }
        for (int i = 0; i < n; ++i) {
            own.push_back(rng() % 3 == 0 ? 1 + (double)(rng() % 9) : -1);
            if (own.back() > 0) Persist(nodes[(size_t)i], std::to_string((int)own.back()).c_str());
        }
        if (net->numdimensions == 0) continue;
        EvalDelayEqnsCalcPersists(*net);
        std::vector<double> want(n);
        for (int i = 0; i < n; ++i) {
            double v = InfinityDbl_hv;
            if (own[(size_t)i] > 0) v = own[(size_t)i];
            else
                for (Bnode_bn* p : nodes[(size_t)i]->preds) {
                    const int k = (int)(std::find(nodes.begin(), nodes.end(), p) - nodes.begin());
                    v = std::min(v, want[(size_t)k]);
                }
            want[(size_t)i] = v;
            EXPECT_EQ(P(nodes[(size_t)i]), v) << nodes[(size_t)i]->getName();
        }
    }
}

TEST_F(LinkDelaysTest, ProblemsAreReportedAndTheWorkGoesOn) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Bnode_bn* c = Node("C", 2);
    Link(a, b);
    Link(b, a);
    Link(a, c);
    Persist(c, "4");
    Delay(c, a, "2");
    // A negative delay is refused with the old value kept.
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNodeInputDelay_bn(c, 0, 0, "-1");
    EXPECT_EQ(LastErrorNumber(), -2531);
    EXPECT_EQ(LastErrorMesg(), "link delays must not be negative, but delay for link A -> C is -1");
    EXPECT_EQ(c->delays[0], 2);
    // A cycle without delays: reported, and its nodes keep the infinity value.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EvalDelayEqnsCalcPersists(*net);
    rept_hv* r = LatestReport(ERROR_ERR, -2850);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Mesg(r), ">-node 'B' is in a directed cycle with no time delays");
    EXPECT_EQ(P(a), InfinityDbl_hv);
    EXPECT_EQ(P(b), InfinityDbl_hv);
    EXPECT_EQ(P(c), 4);
    // A zero delay on a self-loop is only a warning.
    ASSERT_GE(AddLink_bn(c, c), 0);   // through the editing layer, which resizes the delays
    ClearErrors_ihv(*env, XXX_ERR, false);
    Delay(c, c, "0+0");
    EXPECT_EQ(LatestNumber(WARNING_ERR), -2530);
    // An ordinary net is left alone.
    delete net;
    net = new Bnet_bn("T", env);
    Bnode_bn* x = Node("X", 2);
    EvalDelayEqnsCalcPersists(*net);
    EXPECT_EQ(x->persist, nullptr);
}

// Clearing one dimension's delays frees the arrays only once nothing is left.
TEST_F(LinkDelaysTest, NullifyingADimensionFreesEmptyArrays) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Bnode_bn* c = Node("C", 2);
    Link(a, c);
    Link(b, c);
    Delay(c, b, "1");
    ASSERT_NE(c->delays, nullptr);
    EXPECT_EQ(c->delays[1], 1);
    EXPECT_TRUE(IsDelayLink(*c, 1));
    NullifyDelayDimn(*c, 0);
    EXPECT_EQ(c->delays, nullptr);
    EXPECT_EQ(c->delayeqns, nullptr);
    EXPECT_FALSE(IsDelayLink(*c, 1));
    NullifyDelayDimn(*c, 3);   // no such dimension: nothing
    Persist(c, "2");
    NullifyPersistDimn(*c, 0);
    EXPECT_EQ(c->persist, nullptr);
    EXPECT_EQ(c->persisteqns, nullptr);
}

TEST_F(LinkDelaysTest, ValueSequenceSlots) {
    ValSeq_bn seq(nullptr, 2);
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    EXPECT_EQ(GetValseqNode(seq, 0), NoSuchSlot_bn);
    SetValseqNode(seq, 0, a);
    SetValseqNode(seq, 3.9, b);   // slot 1
    EXPECT_EQ(seq.numslots, 2);
    EXPECT_EQ(GetValseqNode(seq, 3.9), b);
    EXPECT_EQ(GetValseqNode(seq, 1.99), a);
    EXPECT_EQ(GetValseqNode(seq, -0.1), nullptr);
    EXPECT_EQ(GetValseqNode(seq, 4), NoSuchSlot_bn);
    SetValseqNode(seq, 5, a);
    EXPECT_EQ(seq.numslots, 3);
    EXPECT_EQ(GetValseqNode(seq, 2.5), b);
    // Huge and undefined times have no slot rather than a wrapped one.
    EXPECT_EQ(GetValseqNode(seq, 1e300), NoSuchSlot_bn);
    EXPECT_EQ(GetValseqNode(seq, -1e300), nullptr);
    EXPECT_TRUE(Asserts([&] { SetValseqNode(seq, -0.5, a); }));
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Values and their running sums.
    seq.setVal(0, 2);
    seq.setVal(4.5, 3);
    seq.setVal(0.5, 5);   // replaces the first
    double v = 0;
    seq.getVal(1, &v);
    EXPECT_EQ(v, 5);
    seq.getVal(2.2, &v);
    EXPECT_EQ(v, UndefDbl_hv);
    EXPECT_EQ(seq.sum, 8);
    EXPECT_EQ(seq.sumsq, 34);
}

}  // namespace

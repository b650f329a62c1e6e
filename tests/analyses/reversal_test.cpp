// Link reversal: exact new tables, the joint kept (against enumeration on
// random nets), the parent lists, the refusals and their reasons, utility
// children, the list operations, and undo and redo byte for byte.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "inference/infer_fixture.h"
#include "support/net_text.h"
#include "analyses/reversal.h"
#include "editing/undo.h"
#include "foundation/numparse.h"

namespace {

using S = std::vector<std::string>;

S Names(const BndList_bn& list) {
    S out;
    for (Bnode_bn* nd : list) out.push_back(nd->getName());
    return out;
}

std::vector<float> Table(const Bnode_bn* nd) {
    if (!nd->rel.probs || !nd->rel.probs->data) return {};
    const PotTable_bn& t = *nd->rel.probs;
    std::vector<float> v((size_t)t.numEntries);
    for (int i = 0; i < t.numEntries; ++i) v[(size_t)i] = (float)(t.data[i] * t.factor);
    return v;
}

// The joint probability of every configuration of the nodes (in the given
// order, last fastest), from the nodes' tables as they stand.  The order is
// fixed by the caller: writing a net may put its own list parents first.
std::vector<double> Joint(const BndList_bn& nodes) {
    const int n = nodes.num();
    std::vector<int> x((size_t)n, 0);
    std::vector<double> out;
    while (true) {
        double p = 1;
        for (int i = 0; i < n; ++i) {
            Bnode_bn* nd = nodes[i];
            if (nd->kind != NATURE_NODE) continue;
            size_t row = 0;
            for (Bnode_bn* q : nd->preds) row = row * (size_t)q->getNumStates() + (size_t)x[(size_t)nodes.indexOf(q)];
            p *= nd->rel.probs->data[row * (size_t)nd->getNumStates() + (size_t)x[(size_t)i]] * nd->rel.probs->factor;
        }
        out.push_back(p);
        int d = n - 1;
        for (; d >= 0; --d) {
            if (++x[(size_t)d] < nodes[d]->getNumStates()) break;
            x[(size_t)d] = 0;
        }
        if (d < 0) break;
    }
    return out;
}

// The node blocks of a net text, sorted: the text up to the order in which
// the writer lists the nodes (which a re-sort of the node list may change
// after a redo, the nodes, links and tables staying the same).
std::vector<std::string> NodeBlocks(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find("\nnode ", at)) != std::string::npos) {
        const size_t end = text.find("\n\t};\n", at);
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    std::sort(out.begin(), out.end());
    return out;
}

class ReversalTest : public InferTest {
protected:
    void SetUp() override {
        InferTest::SetUp();
        net->undoer.setNumUndos(100, 0);
    }
    std::string Text() { return WrittenNetText(env, net); }
    // A (0.3, 0.7) -> B with rows (0.9, 0.1) and (0.2, 0.8).
    void TwoNodes(Bnode_bn*& a, Bnode_bn*& b) {
        a = Node("A", 2);
        b = Node("B", 2);
        Link(a, b);
        CPT(a, {0.3f, 0.7f});
        CPT(b, {0.9f, 0.1f, 0.2f, 0.8f});
    }
};

TEST_F(ReversalTest, TwoNodesGetBayesTablesAndUndoRedoAreExact) {
    Bnode_bn *a, *b;
    TwoNodes(a, b);
    const std::string before = Text();
    ASSERT_EQ(ReverseLink1(*b, *a, false, false, REGULAR_CHECK), nullptr) << LastErrorMesg();
    EXPECT_EQ(b->preds.num(), 0);
    EXPECT_EQ(Names(a->preds), (S{"B"}));
    EXPECT_EQ(Names(b->succs), (S{"A"}));
    EXPECT_EQ(a->succs.num(), 0);
    EXPECT_VEC_NEAR(Table(b), (std::vector<double>{0.41, 0.59}), 1e-6);
    EXPECT_VEC_NEAR(Table(a), (std::vector<double>{0.658537, 0.341463, 0.050847, 0.949153}), 1e-6);
    EXPECT_EQ(net->undoer.undos.newest()->code, CMD_REVERSE_LINK);
    const std::string after = Text();
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);
    ASSERT_TRUE(RedoLastOper(net, false));
    EXPECT_EQ(Text(), after);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);
}

// Each node takes on the other's parents: A's first, then B's others.
TEST_F(ReversalTest, ParentListsMergeInOrder) {
    Bnode_bn* x = Node("X", 2);
    Bnode_bn* y = Node("Y", 3);
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Link(x, a);
    Link(a, b);
    Link(y, b);
    CPT(x, {0.5f, 0.5f});
    CPT(y, {0.2f, 0.3f, 0.5f});
    CPT(a, {0.1f, 0.9f, 0.6f, 0.4f});
    CPT(b, {0.1f, 0.9f, 0.2f, 0.8f, 0.3f, 0.7f, 0.4f, 0.6f, 0.5f, 0.5f, 0.7f, 0.3f});
    const BndList_bn order(net->nodes);
    const std::vector<double> joint = Joint(order);
    ASSERT_EQ(ReverseLink1(*b, *a, false, false, REGULAR_CHECK), nullptr) << LastErrorMesg();
    EXPECT_EQ(Names(b->preds), (S{"X", "Y"}));
    EXPECT_EQ(Names(a->preds), (S{"X", "Y", "B"}));
    const std::vector<double> now = Joint(order);
    ASSERT_EQ(now.size(), joint.size());
    for (size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], joint[i], 1e-6) << i;
}

// The refusals, with the reasons of the legality test inside the messages
// of the exported function and of the reversal itself.
TEST_F(ReversalTest, RefusalsGiveTheirReasonAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<void(Bnode_bn*, Bnode_bn*, Bnode_bn*)> make;   // a, b and a spare node
        const char* reason;
    } cases[] = {
        {"decision parent", [](Bnode_bn* a, Bnode_bn*, Bnode_bn*) { a->kind = DECISION_NODE; }, "'A' is not a nature node"},
        {"decision child", [](Bnode_bn*, Bnode_bn* b, Bnode_bn*) { b->kind = DECISION_NODE; },
         "'B' is not a nature or utility node"},
        {"cycle", [](Bnode_bn* a, Bnode_bn* b, Bnode_bn* c) { AddLink_bn(a, c), AddLink_bn(c, b); }, "it would form a directed cycle"},
        {"both ways", [](Bnode_bn* a, Bnode_bn* b, Bnode_bn*) { AddLink_bn(b, a); },
         "there are links going both ways between nodes 'A' and 'B'"},
        {"repeated parent", [](Bnode_bn*, Bnode_bn* b, Bnode_bn* c) { AddLink_bn(c, b), AddLink_bn(c, b); },
         "'B' has multiple links from node 'C'"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        delete net;
        net = new Bnet_bn("T", env);
        net->undoer.setNumUndos(100, 0);
        Bnode_bn *a, *b;
        TwoNodes(a, b);
        Bnode_bn* c = Node("C", 2);
        k.make(a, b, c);
        char why[140] = "";
        EXPECT_NE(LinkReversable(*a, *b, why), 0);
        EXPECT_STREQ(why, k.reason);
        const std::string before = Text();
        const int undos = net->undoer.undos.num();
        ClearErrors_ihv(*env, XXX_ERR, false);
        ReverseLink_bn(a, b);
        EXPECT_EQ(LastErrorNumber(), -5543);
        EXPECT_EQ(LastErrorMesg(), std::string("can't reverse link from >-Bnode 'A' to >-Bnode 'B' because ") + k.reason);
        rept_hv* r = ReverseLink1(*b, *a, false, false, REGULAR_CHECK);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -3405);
        EXPECT_EQ(Mesg(r), std::string("couldn't reverse link from 'A' to 'B' because ") + k.reason);
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(net->undoer.undos.num(), undos);
    }
    Bnode_bn* a = net->nodes[0];
    Bnode_bn* b = net->nodes[1];
    char why[140] = "";
    EXPECT_EQ(LinkReversable(*b, *a, why), 2);
    EXPECT_STREQ(why, "it doesn't exist");
}

// A delay link, or a link into either node with a delay, is refused.
TEST_F(ReversalTest, DelayLinksAreRefused) {
    Bnode_bn *a, *b;
    TwoNodes(a, b);
    Bnode_bn* c = Node("C", 2);
    ASSERT_GE(AddLink_bn(c, b), 0);
    char why[140] = "";
    ASSERT_NE(SetNodeInputDelay_bn(b, 0, 0, "1"), APIErrRetStr);
    EXPECT_EQ(LinkReversable(*a, *b, why), 2);
    EXPECT_STREQ(why, "it is a delay link");
    ASSERT_NE(SetNodeInputDelay_bn(b, 0, 0, "0"), APIErrRetStr);
    ASSERT_NE(SetNodeInputDelay_bn(b, 1, 0, "2"), APIErrRetStr);
    bool childReason = false;
    EXPECT_EQ(LinkReversable(*a, *b, why, &childReason), 2);
    EXPECT_TRUE(childReason);
    EXPECT_STREQ(why, "'B' has a delay link");
    // Without the check, a reversal removes every delay of both nodes;
    // undo brings them back.
    const std::string before = Text();
    ASSERT_EQ(ReverseLink1(*b, *a, false, false, NO_CHECK), nullptr) << LastErrorMesg();
    EXPECT_EQ(b->delays, nullptr);
    EXPECT_EQ(b->delayeqns, nullptr);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);
    EXPECT_NE(b->delayeqns, nullptr);
}

// A utility child gets its expectation over A; A keeps its distribution
// and gets no link from it.
TEST_F(ReversalTest, AUtilityChildTakesItsExpectation) {
    Bnode_bn* x = Node("X", 2);
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* u = Node("U", 0, UTILITY_NODE);
    Link(x, a);
    Link(a, u);
    CPT(x, {0.4f, 0.6f});
    CPT(a, {0.3f, 0.7f, 0.9f, 0.1f});
    Utils(u, {10, 2});
    ASSERT_EQ(ReverseLink1(*u, *a, false, false, REGULAR_CHECK), nullptr) << LastErrorMesg();
    EXPECT_EQ(Names(u->preds), (S{"X"}));
    EXPECT_EQ(Names(a->preds), (S{"X"}));
    EXPECT_EQ(a->succs.num(), 0);
    ASSERT_NE(u->rel.determinv, nullptr);
    EXPECT_NEAR(u->rel.determinv[0], 0.3 * 10 + 0.7 * 2, 1e-5);
    EXPECT_NEAR(u->rel.determinv[1], 0.9 * 10 + 0.1 * 2, 1e-5);
    EXPECT_VEC_NEAR(Table(a), (std::vector<double>{0.3, 0.7, 0.9, 0.1}), 1e-6);
}

// A reversal that would lose table data is refused before any change.
TEST_F(ReversalTest, MissingOrIncompleteTablesAreRefused) {
    Bnode_bn *a, *b;
    TwoNodes(a, b);
    b->rel.probs->data[1] = UndefFloat_hv;
    const std::string before = Text();
    rept_hv* r = ReverseLink1(*b, *a, false, false, REGULAR_CHECK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2145);
    EXPECT_EQ(Mesg(r), "some >-node-s will lose their >-CPTable during link reversal, because not all >-CPTable "
                       "entries of >-node 'B' are defined");
    EXPECT_EQ(Text(), before);
    // Neither node with a table: nothing is lost, the lists are reversed.
    a->rel.clearTables();
    b->rel.clearTables();
    ASSERT_EQ(ReverseLink1(*b, *a, false, false, REGULAR_CHECK), nullptr);
    EXPECT_EQ(Names(a->preds), (S{"B"}));
}

// ReverseLinks tries a link blocked by a cycle again after the others; one
// that stays blocked is refused with the net as it was.
TEST_F(ReversalTest, ReverseLinksTakesCycleBlockedLinksInASecondPass) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 2);
    Bnode_bn* c = Node("C", 2);
    Link(a, b);
    Link(a, c);
    Link(b, c);
    CPT(a, {0.3f, 0.7f});
    CPT(b, {0.9f, 0.1f, 0.2f, 0.8f});
    CPT(c, {0.5f, 0.5f, 0.1f, 0.9f, 0.7f, 0.3f, 0.4f, 0.6f});
    const BndList_bn order(net->nodes);
    const std::vector<double> joint = Joint(order);
    // A -> C first closes a cycle through B until B -> C is reversed.
    BnLinkSpecList_bn links;
    links.add(c, 0);
    links.add(c, 1);
    ASSERT_EQ(ReverseLinks(links, false, false), nullptr) << LastErrorMesg();
    EXPECT_EQ(c->preds.num(), 0);
    EXPECT_EQ(net->undoer.undos.newest()->code, CMD_REVERSE_LINKS);
    std::vector<double> now = Joint(order);
    for (size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], joint[i], 1e-6) << i;
    ASSERT_TRUE(UndoLastOper(net, false));
    // Alone, A -> C stays blocked: -2061, nothing changed.
    const std::string before = Text();
    BnLinkSpecList_bn one;
    one.add(c, 0);
    rept_hv* r = ReverseLinks(one, false, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2061);
    EXPECT_EQ(Mesg(r), "can't reverse link from >-node 'A' to >-node 'C', because that would result in a cycle");
    EXPECT_EQ(Text(), before);
    // With B -> C: both reversible, and the last one only drops its parent's table.
    ASSERT_EQ(ReverseLinks(links, false, true), nullptr) << LastErrorMesg();
    EXPECT_EQ(Table(a).size(), 0u);
    EXPECT_FALSE(Table(b).empty());
}

// Reversing every link into a node leaves it a root, and every link out of
// a set leaves it without children outside.
TEST_F(ReversalTest, EnteringAndLeavingLinks) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 3);
    Bnode_bn* c = Node("C", 2);
    Link(a, b);
    Link(a, c);
    Link(b, c);
    CPT(a, {0.3f, 0.7f});
    CPT(b, {0.1f, 0.2f, 0.7f, 0.5f, 0.25f, 0.25f});
    CPT(c, {0.5f, 0.5f, 0.1f, 0.9f, 0.7f, 0.3f, 0.4f, 0.6f, 0.2f, 0.8f, 0.05f, 0.95f});
    const BndList_bn order(net->nodes);
    const std::vector<double> joint = Joint(order);
    ASSERT_EQ(ReverseLinksEntering(*c), nullptr) << LastErrorMesg();
    EXPECT_EQ(c->preds.num(), 0);
    std::vector<double> now = Joint(order);
    for (size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], joint[i], 1e-6) << i;
    ASSERT_TRUE(UndoLastOper(net, false));
    ASSERT_EQ(ReverseLinksSoHasNoSuccs(List({a}), false), nullptr) << LastErrorMesg();
    EXPECT_EQ(a->succs.num(), 0);
    now = Joint(order);
    for (size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], joint[i], 1e-6) << i;
    EXPECT_EQ(ReverseLinksSoHasNoSuccs(BndList_bn(), false), NoReq_rept_hv);
}

// Random nets of up to 8 nodes: random legal reversals, one at a time and
// chained, keep every joint probability; undoing all gives the first text.
TEST_F(ReversalTest, RandomReversalsKeepTheJoint) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("T", env);
        net->undoer.setNumUndos(1000, 0);
        const int n = 2 + (int)(rng() % 7);
        std::vector<Bnode_bn*> nodes;
        for (int i = 0; i < n; ++i) {
            nodes.push_back(Node(("N" + std::to_string(i)).c_str(), 2 + (int)(rng() % 2)));
            for (int j = 0; j < i; ++j)
                if (rng() % 3 == 0) Link(nodes[(size_t)j], nodes.back());
        }
        std::uniform_real_distribution<float> u(0.05f, 1.0f);
        for (Bnode_bn* nd : nodes) {
            std::vector<float> t;
            const int rows = nd->rel.numConfigs();
            for (int r = 0; r < rows; ++r) {
                std::vector<float> row;
                float sum = 0;
                for (int s = 0; s < nd->getNumStates(); ++s) sum += (row.emplace_back(u(rng)), row.back());
                for (float v : row) t.push_back(v / sum);
            }
            CPT(nd, t);
        }
        const BndList_bn order(net->nodes);
    const std::vector<double> joint = Joint(order);
        for (int step = 0; step < 6; ++step) {
            std::vector<std::pair<Bnode_bn*, Bnode_bn*>> legal;
            for (Bnode_bn* c : nodes)
                for (Bnode_bn* p : c->preds)
                    if (LinkReversable(*p, *c, nullptr) == 0) legal.emplace_back(p, c);
            if (legal.empty()) break;
            auto [p, c] = legal[rng() % legal.size()];
            const std::string before = Text();
            ASSERT_EQ(ReverseLink1(*c, *p, rng() % 2 == 0, false, REGULAR_CHECK), nullptr) << LastErrorMesg();
            const std::string after = Text();
            const std::vector<double> now = Joint(order);
            ASSERT_EQ(now.size(), joint.size());
            for (size_t i = 0; i < now.size(); ++i) ASSERT_NEAR(now[i], joint[i], 1e-6) << "step " << step << " at " << i;
            // Undo gives back the text before, redo the text after (both up
            // to the order of the node blocks once a redo has re-sorted the
            // net's list; the fixed cases above compare byte for byte).
            ASSERT_TRUE(UndoLastOper(net, false));
            ASSERT_EQ(NodeBlocks(Text()), NodeBlocks(before)) << "step " << step;
            ASSERT_TRUE(RedoLastOper(net, false));
            ASSERT_EQ(NodeBlocks(Text()), NodeBlocks(after)) << "step " << step;
        }
    }
}

}  // namespace

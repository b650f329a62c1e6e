// Compiling: elimination orders, cliques and their tree, home cliques,
// decision nets' no-forgetting parents, refusals, sizes and reports.
#include <algorithm>
#include <random>
#include <cstring>
#include <functional>
#include <string>

#include "infer_fixture.h"
#include "core/memory.h"
#include "foundation/random.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "jovira.h"
#include "editing/linkedits.h"
#include "inference/elimorder.h"
#include "model/dconnect.h"

namespace {

std::vector<std::string> Names(const BndList_bn& list) {
    std::vector<std::string> out;
    for (Bnode_bn* nd : list) out.push_back(nd->getName());
    return out;
}

using S = std::vector<std::string>;

class CompileTest : public InferTest {
protected:
    bool InTree(const Clique_bn* c) const {
        for (const Clique_bn* t : net->junctree)
            if (t == c) return true;
        return false;
    }
};

TEST_F(CompileTest, GreedyOrderOfAChainTakesTheCheapEndFirst) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 2);
    Bnode_bn* C = Node("C", 2);
    Link(A, B);
    Link(B, C);
    BndList_bn all = List({A, B, C});
    FillMarkovBlanketFields(all, true);
    BndList_bn order;
    double cost = 0;
    ASSERT_EQ(Heuristic_Search_Elim_Order(order, &cost, all), nullptr);
    EXPECT_EQ(Names(order), (S{"A", "B", "C"}));
    EXPECT_EQ(cost, 4 + 4 + 0);   // A {A,B}, then B {B,C}, then C inside a stored set
}

// The cost of an order is the total size of the maximal cliques it makes:
// checked against the cliques themselves on random nets and random orders.
TEST_F(CompileTest, OrderCostIsTheTotalCliqueSize) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("Inf", env);
        const int n = 2 + (int)(rng() % 9);
        std::vector<Bnode_bn*> nodes;
        for (int i = 0; i < n; ++i) {
            nodes.push_back(Node(("N" + std::to_string(i)).c_str(), 2 + (int)(rng() % 3)));
            for (int j = 0; j < i; ++j)
                if (rng() % 4 == 0) Link(nodes[(size_t)j], nodes.back());
        }
        BndList_bn all;
        for (Bnode_bn* nd : nodes) all.add(nd);
        FillMarkovBlanketFields(all, true);
        std::shuffle(nodes.begin(), nodes.end(), rng);
        BndList_bn order;
        for (Bnode_bn* nd : nodes) order.add(nd);
        std::vector<std::vector<int>> triang;
        TriangFillin(order, triang);
        std::vector<Clique_bn*> cliques;
        FindCliques(order, triang, cliques);
        // The clique search may leave a clique inside a later, larger one;
        // the cost counts each maximal clique once.
        double total = 0;
        for (Clique_bn* c : cliques) {
            bool inside = false;
            for (Clique_bn* o : cliques) {
                if (o == c || o->num() <= c->num()) continue;
                bool all = true;
                for (Bnode_bn* nd : *c) all = all && o->indexOf(nd) >= 0;
                inside = inside || all;
            }
            if (!inside) total += c->sizespace;
        }
        vec_hv<Clique_bn*> owned;
        for (Clique_bn* c : cliques) owned.add(c);
        DeleteCliques(owned);
        EXPECT_EQ(EvalElimOrder(order), total);
    }
}

// The randomized search returns an order of every node no worse than the
// greedy one, shows what it needs on the console, and does not start when
// the thread is asked to halt.
TEST_F(CompileTest, RandomizedOrderSearch) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 3);
    Bnode_bn* C = Node("C", 2);
    Bnode_bn* D = Node("D", 4);
    Link(A, B);
    Link(B, C);
    Link(A, D);
    Link(C, D);
    BndList_bn all = List({A, B, C, D});
    FillMarkovBlanketFields(all, true);
    BndList_bn greedy;
    double greedyCost = 0;
    ASSERT_EQ(Heuristic_Search_Elim_Order(greedy, &greedyCost, all), Okay_rept_hv);
    EXPECT_EQ(EvalElimOrder(greedy), greedyCost);
    RandGen_hv* gen = NewRandGen("12345", env, false);
    ASSERT_NE(gen, nullptr);
    ScreenOn();
    BndList_bn order;
    StartOutput();
    EXPECT_EQ(Stochastic_Search_Elim_Order(order, all, *gen), Okay_rept_hv);
    const std::string out = Output();
    EXPECT_NE(out.find("Max Required:  Memory = "), std::string::npos) << out;
    ASSERT_EQ(order.num(), 4);
    std::vector<std::string> names = Names(order);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (S{"A", "B", "C", "D"}));
    EXPECT_LE(EvalElimOrder(order), greedyCost);
    // Through the driver, with the net's generator.
    net->setRand(gen, true);
    BndList_bn viaDriver = SearchForElimOrder(all, true);
    EXPECT_EQ(viaDriver.num(), 4);
    // Asked to halt: nothing is searched, and the request stays for the caller.
    rex_hv = -4;
    EXPECT_EQ(Stochastic_Search_Elim_Order(order, all, *gen), Abort_rept_hv);
    EXPECT_EQ(rex_hv, -4);
    rex_hv = 0;
}

TEST_F(CompileTest, ChainGivesTwoCliquesJoinedByTheMiddleNode) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 2);
    Bnode_bn* C = Node("C", 2);
    Link(A, B);
    Link(B, C);
    ASSERT_EQ(CompileNetCliq(net, false, false, false, false), nullptr);
    EXPECT_EQ(net->junc_step, JS_TREE);
    ASSERT_EQ(net->junctree.num(), 2);
    EXPECT_EQ(Names(*net->junctree[0]), (S{"B", "C"}));
    EXPECT_EQ(Names(*net->junctree[1]), (S{"A", "B"}));
    ASSERT_EQ(net->junctree[0]->seps.size(), 1u);
    EXPECT_EQ(Names(*net->junctree[0]->seps[0]), (S{"B"}));
    EXPECT_EQ(A->homecliq, net->junctree[1]);
    EXPECT_EQ(B->homecliq, net->junctree[1]);
    EXPECT_EQ(C->homecliq, net->junctree[0]);
    EXPECT_EQ(Names(net->elimOrder), (S{"A", "B", "C"}));
}

TEST_F(CompileTest, ShapesOfSmallNets) {
    struct Case {
        const char* name;
        int cliques;
        double sepSize;   // of the first separator, -1 for none
    };
    // A v-structure marries the parents; unconnected nodes join through an empty separator.
    {
        Bnode_bn* A = Node("A", 2);
        Bnode_bn* B = Node("B", 2);
        Bnode_bn* C = Node("C", 2);
        Link(A, B);
        Link(C, B);
        ASSERT_EQ(CompileNetCliq(net, false, false, false, false), nullptr);
        ASSERT_EQ(net->junctree.num(), 1);
        EXPECT_EQ(net->junctree[0]->num(), 3);
    }
    delete net;
    net = new Bnet_bn("U", env);
    Node("X", 2);
    Node("Y", 3);
    ASSERT_EQ(CompileNetCliq(net, false, false, false, false), nullptr);
    ASSERT_EQ(net->junctree.num(), 2);
    ASSERT_EQ(net->junctree[0]->seps.size(), 1u);
    EXPECT_EQ(net->junctree[0]->seps[0]->num(), 0);
    EXPECT_EQ(net->junctree[0]->neighs[0], net->junctree[1]);
}

TEST_F(CompileTest, EmptyNetCompilesToEmptyTree) {
    ASSERT_EQ(CompileNetCliq(net, false, true, false, false), nullptr);
    EXPECT_EQ(net->junc_step, JS_TREE);
    EXPECT_EQ(net->junctree.num(), 0);
}

// A net that never had nodes, and one whose nodes were all deleted after it
// was compiled with a finding: the junction tree has no clique, and every
// query through the interface answers without reaching for one.
TEST_F(CompileTest, QueriesOnANetWithoutNodes) {
    for (int emptied = 0; emptied < 2; ++emptied) {
        SCOPED_TRACE(emptied ? "emptied" : "never had nodes");
        net_bn* n = NewNet_bn("Bare", env);
        if (emptied) {
            node_bn* a = NewNode_bn("A", 2, n);
            node_bn* b = NewNode_bn("B", 2, n);
            AddLink_bn(a, b);
            CompileNet_bn(n);
            EnterFinding_bn(b, 1);
            (void)FindingsProbability_bn(n);
            DeleteNode_bn(a);
            DeleteNode_bn(b);
        }
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        CompileNet_bn(n);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_EQ(FindingsProbability_bn(n), 1);
        (void)GetNetExpectedUtility_bn(n);
        (void)SizeCompiledNet_bn(n, 0);
        RetractNetFindings_bn(n);
        nodelist_bn* none = NewNodeList2_bn(0, n);
        (void)JointProbability_bn(none, nullptr);
        GenerateRandomCase_bn(none, 1, 10, nullptr);
        GenerateRandomCase_bn(none, 0, 10, nullptr);
        ControlNetCaching_bn(n, "on", nullptr, nullptr);
        CompileNet_bn(n);
        EXPECT_EQ(FindingsProbability_bn(n), 1);
        DeleteNodeList_bn(none);
        ClearErrors_hv(env, XXX_ERR);
        DeleteNet_bn(n);
    }
}

TEST_F(CompileTest, DecisionComesAfterNothingAndBeforeItsParent) {
    Bnode_bn* X = Node("X", 2);
    Bnode_bn* D = Node("D", 2, DECISION_NODE);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Link(X, D);
    Link(X, U);
    Link(D, U);
    CPT(X, {0.4f, 0.6f});
    Utils(U, {100, 0, 0, 50});
    ASSERT_EQ(CompileNetCliq(net, false, false, false, false), nullptr);
    EXPECT_EQ(Names(net->elimOrder), (S{"D", "X"}));
    EXPECT_EQ(Names(D->preds), (S{"X"}));
}

TEST_F(CompileTest, NoForgettingKeepsTheObservedParentOfTheLaterDecision) {
    Bnode_bn* D1 = Node("D1", 2, DECISION_NODE);
    Bnode_bn* X = Node("X", 2);
    Bnode_bn* D2 = Node("D2", 2, DECISION_NODE);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Link(D1, X);
    Link(X, D2);
    Link(X, U);
    Link(D2, U);
    CPT(X, {0.5f, 0.5f, 0.2f, 0.8f});
    Utils(U, {1, 2, 3, 4});
    ASSERT_EQ(CompileNetCliq(net, false, false, false, false), nullptr);
    EXPECT_EQ(Names(D2->preds), (S{"X"}));
    EXPECT_EQ(D1->preds.num(), 0);
    EXPECT_GE(X->succs.indexOf(D2), 0);
}

// The no-forgetting parents are ordinary link changes: X, seen before D1,
// is known at D2, and D1 (which no utility depends on) drops out of both
// decisions.  Undone, the decisions get their old parents back and the tree
// built on the new ones goes.
TEST_F(CompileTest, NoForgettingParentsAreUndoableLinkChangesThatKeepTheTree) {
    Bnode_bn* X = Node("X", 2);
    Bnode_bn* D1 = Node("D1", 2, DECISION_NODE);
    Bnode_bn* D2 = Node("D2", 2, DECISION_NODE);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Link(X, D1);
    Link(D1, D2);
    Link(X, U);
    Link(D2, U);
    CPT(X, {0.3f, 0.7f});
    Utils(U, {1, 0, 0, 1});   // (x, d2): matching pays
    net->undoer.setNumUndos(100, 0);
    ASSERT_EQ(CompileNetCliq(net, false, false, false, false), nullptr);
    EXPECT_EQ(net->junc_step, JS_TREE);
    EXPECT_EQ(Names(D1->preds), S{});
    EXPECT_EQ(Names(D2->preds), (S{"X"}));
    EXPECT_GE(X->succs.indexOf(D2), 0);
    EXPECT_LT(X->succs.indexOf(D1), 0);
    for (Bnode_bn* nd : {X, D1, D2, U}) {
        ASSERT_NE(nd->homecliq, nullptr) << nd->getName();
        EXPECT_TRUE(InTree(nd->homecliq)) << nd->getName();
    }
    EXPECT_FALSE(net->elimOrder.isUndef());
    // D2 sees X, so it matches it: EU 1.
    ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
    EXPECT_NEAR(NetExpectedUtility(*net), 1, 1e-6);
    // The compile's records, newest first: two link changes, the order.
    ASSERT_EQ(net->undoer.undos.num(), 3);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(net->undoer.undos.at(i)->code, CMD_CHANGE_LINKS);
        RunUndoRec(net->undoer.undos.at(i));
    }
    EXPECT_EQ(Names(D1->preds), (S{"X"}));
    EXPECT_EQ(Names(D2->preds), (S{"D1"}));
    EXPECT_LT(X->succs.indexOf(D2), 0);
    EXPECT_EQ(net->junc_step, JS_NONE);
    EXPECT_EQ(net->junctree.num(), 0);
}

// With automatic compiling, a change that compiles a decision net builds
// its tree once: the parent changes made while compiling start no update
// of their own (a nested compile would leave a second tree behind).
TEST_F(CompileTest, AutomaticCompileOfADecisionNetBuildsOneTree) {
    Bnode_bn* X = Node("X", 2);
    Bnode_bn* D1 = Node("D1", 2, DECISION_NODE);
    Bnode_bn* D2 = Node("D2", 2, DECISION_NODE);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Link(X, D1);
    Link(D1, D2);
    Link(X, U);
    Link(D2, U);
    CPT(X, {0.3f, 0.7f});
    Utils(U, {1, 0, 0, 1});
    net->autocompile = true;
    net->autoupdate = true;
    ASSERT_EQ(CheckAutoUpdating(net, -1), Okay_rept_hv);
    EXPECT_EQ(net->junc_step, JS_PROPAGATED);
    EXPECT_EQ(net->junctree.num(), 2);   // {D1} and {D2, X}
    for (Bnode_bn* nd : {X, D1, D2, U}) {
        ASSERT_NE(nd->homecliq, nullptr) << nd->getName();
        EXPECT_TRUE(InTree(nd->homecliq)) << nd->getName();
    }
    EXPECT_NEAR(NetExpectedUtility(*net), 1, 1e-6);
}

// Links into decisions from disconnected nodes go, as undoable link changes;
// an elimination order that still fits the net stays.
TEST_F(CompileTest, DisconnectedParentsOfDecisionsAreDropped) {
    Bnode_bn* X = Node("X", 2);
    Bnode_bn* S1 = Node("S1", 2, DISCONNECTED_NODE);
    Bnode_bn* D = Node("D", 2, DECISION_NODE);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Bnode_bn* Y = Node("Y", 2);
    Link(S1, D);
    Link(X, D);
    Link(S1, Y);   // S1 keeps a child, so it stays in the net
    Link(X, U);
    Link(D, U);
    CPT(X, {0.4f, 0.6f});
    CPT(S1, {0.5f, 0.5f});
    CPT(Y, {0.5f, 0.5f, 0.5f, 0.5f});
    Utils(U, {100, 0, 0, 50});
    BndList_bn order = List({Y, S1, D, X});
    ASSERT_EQ(net->setElimOrder(&order, CHANGE_NONE, 0), Okay_rept_hv);
    net->undoer.setNumUndos(100, 0);
    ASSERT_EQ(CompileNetCliq(net, false, false, false, false), nullptr);
    EXPECT_EQ(Names(D->preds), (S{"X"}));
    EXPECT_LT(S1->succs.indexOf(D), 0);
    EXPECT_EQ(Names(net->elimOrder), (S{"Y", "S1", "D", "X"}));
    ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
    EXPECT_NEAR(NetExpectedUtility(*net), 70, 1e-4);
    RunUndoRec(net->undoer.undos.newest());
    EXPECT_EQ(Names(D->preds), (S{"S1", "X"}));
    EXPECT_EQ(net->junc_step, JS_NONE);
}

TEST_F(CompileTest, RefusalsNameTheNetAndTheReason) {
    struct Case {
        const char* what;
        int number;
        const char* text;
    };
    auto compileFails = [&](int number, const char* text) {
        rept_hv* r = CompileNetCliq(net, false, false, false, false);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, number);
        EXPECT_STREQ(r->mesg, text);
        EXPECT_EQ(net->junc_step, JS_NONE);
    };
    {
        Bnode_bn* U = Node("U", 0, UTILITY_NODE);
        Bnode_bn* A = Node("A", 2);
        Link(U, A);
        compileFails(-2408, "can't compile >-net 'Inf', because >-node 'U' is a >-utility_node with a child");
    }
    delete net;
    net = new Bnet_bn("Inf", env);
    {
        Node("U", 0, UTILITY_NODE);   // a utility node without states is fine
        Node("C", 0);
        compileFails(-2549, "can't compile >-net 'Inf', because >-node 'C' is a continuous >-node that has not been "
                            "discretized");
    }
    delete net;
    net = new Bnet_bn("Inf", env);
    {
        Bnode_bn* A = Node("A", 2);
        Bnode_bn* B = Node("B", 2);
        Link(A, B);
        Link(B, A);
        compileFails(-2228, "can't compile >-net 'Inf', because there is a cycle (containing link B -> A)");
    }
    delete net;
    net = new Bnet_bn("Inf", env);
    {
        Bnode_bn* A = Node("A", 2);
        Bnode_bn* B = Node("B", 2);
        Link(A, B);
        Link(A, B);
        compileFails(-2266, "can't compile >-net 'Inf', because there is more than one link from >-node 'A' to "
                            ">-node 'B' (possibly superimposed)");
    }
    delete net;
    net = new Bnet_bn("Inf", env);
    {
        Bnode_bn* K = Node("K", 2, CONSTANT_NODE);
        Bnode_bn* B = Node("B", 2);
        Link(K, B);
        compileFails(-2398, "can't compile >-net 'Inf', because constant >-node 'K' (a parent of >-node B) does not "
                            "have its value set");
    }
}

// The table checks, by mode: 0 strict, 2 accepting missing tables (the
// question about an unconverted equation answered no, as without input).
TEST_F(CompileTest, TableChecksByMode) {
    struct Case {
        const char* what;
        std::function<void(Bnode_bn*, Bnode_bn*)> make;   // a nature node A (parent P), a utility node U (parent P)
        int mode;
        int number;   // 0: passes
        const char* text;
    };
    const Case cases[] = {
        {"no CPT", [](Bnode_bn*, Bnode_bn* U) { U->rel.setRealTable(new float[2]{1, 2}); }, 0, -2229,
         ">-node 'A' doesn't have a >-CPTable"},
        {"no CPT, accepted", [](Bnode_bn*, Bnode_bn* U) { U->rel.setRealTable(new float[2]{1, 2}); }, 2, 0, ""},
        {"a missing entry",
         [](Bnode_bn* A, Bnode_bn* U) {
             CPT(A, {0.5f, 0.5f, UndefFloat_hv, UndefFloat_hv});
             U->rel.setRealTable(new float[2]{1, 2});
         },
         0, -2230, ">-node 'A' doesn't have a complete >-CPTable (e.g., missing P(A=0|P=1))"},
        {"only a state table: its CPT is built",
         [](Bnode_bn* A, Bnode_bn* U) {
             A->rel.setDeterminTable(new int[2]{1, 0});
             U->rel.setRealTable(new float[2]{1, 2});
         },
         0, 0, ""},
        {"an equation only",
         [](Bnode_bn* A, Bnode_bn* U) {
             A->rel.setEqnText(NewStrCopy_hv("P(A | P) = 0.5"));
             U->rel.setRealTable(new float[2]{1, 2});
         },
         2, -2065, "some >-node(s) haven't had their equation converted to a >-CPTable (e.g. A)"},
        {"no utility table", [](Bnode_bn* A, Bnode_bn*) { CPT(A, {0.5f, 0.5f, 0.5f, 0.5f}); }, 0, -2215,
         ">-node 'U' doesn't have a >-functable"},
        {"no utility table, accepted", [](Bnode_bn* A, Bnode_bn*) { CPT(A, {0.5f, 0.5f, 0.5f, 0.5f}); }, 2, 0, ""},
        {"a utility equation only",
         [](Bnode_bn* A, Bnode_bn* U) {
             CPT(A, {0.5f, 0.5f, 0.5f, 0.5f});
             U->rel.setEqnText(NewStrCopy_hv("U (P) = 1"));
         },
         2, -2214, ">-node 'U' hasn't had its equation converted to a table"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        delete net;
        net = new Bnet_bn("Inf", env);
        Bnode_bn* P = Node("P", 2);
        Bnode_bn* A = Node("A", 2);
        Bnode_bn* U = Node("U", 0, UTILITY_NODE);
        Link(P, A);
        Link(P, U);
        CPT(P, {0.5f, 0.5f});
        k.make(A, U);
        rept_hv* r = CanCompileNet(List({P, A, U}), k.mode, false);
        if (k.number == 0) {
            EXPECT_EQ(r, Okay_rept_hv) << Mesg(r);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, k.number);
        EXPECT_EQ(Mesg(r), k.text);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // The CPT built from the state table stays.
    EXPECT_NE(net->nodes[1]->rel.probs, nullptr);
}

// Questions at the console: going on past incomplete tables (asked once in
// mode 1), past an unconverted equation (mode 2), and whether to rebuild
// tables that may not follow their equation (cancelling stops the compile).
TEST_F(CompileTest, CompilingAsksAtTheConsole) {
    FILE* in = nullptr;
    auto feed = [&](const char* text) {
        SetQuestionInput_hv(nullptr);
        if (in) std::fclose(in);
        in = fmemopen(const_cast<char*>(text), std::strlen(text), "r");
        SetQuestionInput_hv(in);
    };
    ScreenOn();
    env->HasGUI = 0;   // answers come from the input
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Link(A, U);
    const BndList_bn all = List({A, U});
    feed("y\n");
    StartOutput();
    EXPECT_EQ(CanCompileNet(all, 1, false), Okay_rept_hv);
    EXPECT_EQ(Output(), "Won't be able to finish compiling, because node 'A' doesn't have a complete CPT table.  "
                        "Continue? (yes/NO) ");
    // The answer is remembered as the next default; a no stops at the table.
    feed("n\n");
    StartOutput();
    rept_hv* r = CanCompileNet(all, 1, false);
    EXPECT_EQ(Output().rfind("Won't be able to finish compiling, because node 'A' doesn't have a complete CPT table.  "
                             "Continue? (YES/no) ", 0),
              0u);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2229);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Mode 2: a yes passes a node whose equation has not been converted.
    A->rel.setEqnText(NewStrCopy_hv("P(A | ) = 0.5"));
    U->rel.setRealTable(new float[2]{1, 2});
    feed("y\n");
    StartOutput();
    EXPECT_EQ(CanCompileNet(all, 2, false), Okay_rept_hv);
    EXPECT_NE(Output().find("Node 'A' has not yet had its equation converted to a CPT table (so entries will just "
                            "be considered uniform).  Continue?"),
              std::string::npos);
    feed("n\n");   // back to no, for whatever runs next on this thread
    StartOutput();
    EXPECT_NE(CanCompileNet(all, 2, false), Okay_rept_hv);
    Output();
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Tables that may not follow the equation: 3 ignores (and marks) them, 4 cancels.
    CPT(A, {0.5f, 0.5f});
    A->rel.EqnDirty = 1;
    feed("4\n");
    StartOutput();
    EXPECT_EQ(CompileNetCliq(net, false, false, true, false), Abort_rept_hv);
    EXPECT_NE(Output().find("The tables for some node(s) (e.g. A) may not match their equation."), std::string::npos);
    EXPECT_EQ(net->junc_step, JS_NONE);
    feed("3\n");
    StartOutput();
    EXPECT_EQ(CompileNetCliq(net, false, false, true, false), nullptr);
    Output();
    EXPECT_EQ(A->rel.EqnDirty, -1);
    EXPECT_EQ(net->junc_step, JS_TREE);
    SetQuestionInput_hv(nullptr);
    std::fclose(in);
}

TEST_F(CompileTest, ConstantParentIsReadAtItsValue) {
    Bnode_bn* K = Node("K", 2, CONSTANT_NODE);
    Bnode_bn* B = Node("B", 2);
    Link(K, B);
    CPT(B, {0.9f, 0.1f, 0.3f, 0.7f});
    K->finding.setState(1, K->var);
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    EXPECT_VEC_NEAR(Bel(B), (std::vector<double>{0.3, 0.7}), 1e-6);
}

TEST_F(CompileTest, MissingCPTIsUniformAndWarnsOnce) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 3);
    Link(A, B);
    CPT(A, {0.2f, 0.8f});
    ClearErrors_ihv(*env, XXX_ERR, false);
    ASSERT_EQ(CompileNetCliq(net, false, true, false, false), nullptr);
    EXPECT_NE(LatestReport(WARNING_ERR, -2760), nullptr);
    ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
    EXPECT_VEC_NEAR(Bel(B), (std::vector<double>{1 / 3.0, 1 / 3.0, 1 / 3.0}), 1e-6);
    EXPECT_NEAR(net->probFindings, 1, 1e-6);
}

TEST_F(CompileTest, ReinitialisingEqualsAFreshBuild) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 2);
    Link(A, B);
    CPT(A, {0.2f, 0.8f});
    CPT(B, {0.9f, 0.1f, 0.3f, 0.7f});
    Finding(B, 0);
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    const std::vector<float> first(net->junctree[0]->prob.data, net->junctree[0]->prob.data + 4);
    const double f1 = net->junctree[0]->prob.factor;
    net->invalidateJuncTablesInit();
    ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(net->junctree[0]->prob.data[i] * net->junctree[0]->prob.factor, first[i] * f1);
    EXPECT_EQ(net->junctree[0]->util.data, nullptr);   // no utility tables without decisions
}

// ---- Exported functions ----

TEST_F(CompileTest, ElimOrderThroughTheInterface) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 2);
    Link(A, B);
    EXPECT_EQ(GetNetElimOrder_bn(net), nullptr);
    CompileNet_bn(net);
    const nodelist_bn* order = GetNetElimOrder_bn(net);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->nodes.num(), 2);

    struct Case {
        std::vector<Bnode_bn*> nodes;
        int number;
        const char* text;
    } cases[] = {
        {{A}, -3277, "couldn't set the elimination order of >-net 'Inf', because new list is missing a >-node (named 'B')"},
        {{A, A, B}, -3277, "couldn't set the elimination order of >-net 'Inf', because new list contains a duplicate >-node (named 'A')"},
        {{A, nullptr}, -3556, "couldn't set the elimination order of >-net 'Inf', because new list contains a NULL"},
    };
    for (const Case& k : cases) {
        BnodesAPI list(net, false);
        for (Bnode_bn* nd : k.nodes) list.nodes.add(nd);
        ClearErrors_ihv(*env, XXX_ERR, false);
        SetNetElimOrder_bn(net, &list);
        rept_hv* r = LastError();
        ASSERT_NE(r, nullptr) << k.text;
        EXPECT_EQ(r->number, k.number);
        EXPECT_STREQ(r->mesg, k.text);
    }
    BnodesAPI good(net, false);
    good.nodes.add(B);
    good.nodes.add(A);
    SetNetElimOrder_bn(net, &good);
    EXPECT_EQ(net->junc_step, JS_NONE);
    CompileNet_bn(net);
    EXPECT_EQ(Names(net->elimOrder), (S{"B", "A"}));
    // A node added later makes the stored order stale: it is dropped and a new one searched.
    Node("C", 2);
    UncompileNet_bn(net);
    CompileNet_bn(net);
    EXPECT_GE(net->junc_step, JS_TREE);
    EXPECT_EQ(net->elimOrder.num(), 3);
}

TEST_F(CompileTest, SizesAndReport) {
    Bnode_bn* A = Node("A", 2);
    Bnode_bn* B = Node("B", 2);
    Link(A, B);
    CPT(A, {0.5f, 0.5f});
    CPT(B, {0.5f, 0.5f, 0.5f, 0.5f});
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(SizeCompiledNet_bn(net, 0), -2);
    EXPECT_EQ(LastError(), nullptr);
    EXPECT_STREQ(ReportJunctionTree_bn(net), "Net 'Inf' has no junction tree (it is not yet compiled)\n");
    net->autoupdate = false;
    CompileNet_bn(net);
    EXPECT_EQ(SizeCompiledNet_bn(net, 0), 4);
    EXPECT_STREQ(ReportJunctionTree_bn(net),
                 "Clique [Joined To]  Size   Member nodes (* means home)\n"
                 " 0  []                 4  (*A, *B)\n"
                 "Sum of clique sizes = 4  (with sepsets = 4)\n");
    Finding(A, 0);
    ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
    EXPECT_EQ(SizeCompiledNet_bn(net, 0), 2);
    const std::string report = ReportJunctionTree_bn(net);
    EXPECT_NE(report.find("Sum of clique sizes = 4  (with sepsets = 4)\n(but under current findings = 2)\n"),
              std::string::npos);
    EXPECT_EQ(SizeCompiledNet_bn(net, 2), -1);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5609);
}

// The largest clique under the findings: sizes count only members without
// a finding, the first clique wins a tie, and no cliques give none.
TEST_F(CompileTest, LargestCliqueUnderFindings) {
    double size = -1;
    EXPECT_EQ(FindLargestClique(net->junctree, &size), nullptr);
    EXPECT_EQ(size, 0);
    Bnode_bn* A = Node("A", 3);
    Bnode_bn* B = Node("B", 2);
    Bnode_bn* C = Node("C", 4);
    Link(A, B);
    Link(B, C);
    ASSERT_EQ(CompileNetCliq(net, false, false, false, false), nullptr);
    ASSERT_EQ(net->junctree.num(), 2);
    Clique_bn* bc = net->junctree[0];   // {B, C}: 8 cells
    Clique_bn* ab = net->junctree[1];   // {A, B}: 6 cells
    ASSERT_EQ(Names(*bc), (S{"B", "C"}));
    struct Case {
        Bnode_bn* found;
        Clique_bn* want;
        double size;
    } cases[] = {{nullptr, bc, 8}, {C, ab, 6}, {A, bc, 8}, {B, bc, 4}};
    for (const Case& c : cases) {
        RetractAll();
        if (c.found) Finding(c.found, 0);
        EXPECT_EQ(FindLargestClique(net->junctree, &size), c.want) << (c.found ? c.found->getName() : "none");
        EXPECT_EQ(size, c.size);
    }
    // {A, B} at 2 x 2 ties {B, C} at 2 x 2: the first in the tree wins.
    RetractAll();
    Finding(A, 0);
    Finding(C, 0);
    EXPECT_EQ(FindLargestClique(net->junctree, nullptr), bc);
    RetractAll();
}

TEST_F(CompileTest, AutoUpdateSwitch) {
    net->autoupdate = false;
    EXPECT_EQ(SetNetAutoUpdate_bn(net, 1), 0);
    EXPECT_EQ(GetNetAutoUpdate_bn(net), 256);
    EXPECT_EQ(SetNetAutoUpdate_bn(net, 0), 256);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(SetNetAutoUpdate_bn(net, 3), -1);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5241);
}

TEST_F(CompileTest, AutoUpdateWithAutoCompileCompilesAndUpdates) {
    Bnode_bn* A = Node("A", 2);
    CPT(A, {0.25f, 0.75f});
    net->autoupdate = true;
    net->autocompile = true;
    EXPECT_EQ(CheckAutoUpdating(net, -1), nullptr);
    EXPECT_EQ(net->junc_step, JS_PROPAGATED);
    EXPECT_EQ(NodeBeliefsValidity(*A), 2);
    // Without auto-compile an uncompiled net is left alone.
    net->removeJuncTree();
    net->autocompile = false;
    EXPECT_EQ(CheckAutoUpdating(net, -1), NoReq_rept_hv);
    EXPECT_EQ(net->junc_step, JS_NONE);
    // A failing compile says why.
    net->autocompile = true;
    Bnode_bn* C = Node("C", 0);
    (void)C;
    rept_hv* r = CheckAutoUpdating(net, -1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->mesg).rfind("can't update net because can't compile it: can't compile >-net 'Inf', because", 0), 0u);
}

TEST_F(CompileTest, HugeTablesRefusedAfterCompilingWithAutoUpdateOff) {
    // 40 nodes of 4 states joined to one child: one clique of 4^41 cells.
    Bnode_bn* child = Node("Child", 4);
    char name[16];
    for (int i = 0; i < 40; ++i) {
        std::snprintf(name, sizeof name, "P%d", i);
        Link(Node(name, 4), child);
    }
    net->autoupdate = false;
    ClearErrors_ihv(*env, XXX_ERR, false);
    CompileNet_bn(net);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3765);
    EXPECT_EQ(net->junc_step, JS_TREE);
}

}  // namespace

namespace {

// The exported functions given no net, a deleted net, or nodes of another net.
TEST_F(CompileTest, HostileArgumentsAreRefused) {
    struct Case {
        const char* name;
        std::function<void()> call;
        int number;
    } cases[] = {
        {"CompileNet_bn", [] { CompileNet_bn(nullptr); }, -5104},
        {"UncompileNet_bn", [] { UncompileNet_bn(nullptr); }, -5104},
        {"GetNetElimOrder_bn", [] { EXPECT_EQ(GetNetElimOrder_bn(nullptr), nullptr); }, -5104},
        {"SizeCompiledNet_bn", [] { EXPECT_EQ(SizeCompiledNet_bn(nullptr, 0), -1); }, -5104},
        {"ReportJunctionTree_bn", [] { EXPECT_STREQ(ReportJunctionTree_bn(nullptr), "error"); }, -5104},
        {"SetNetAutoUpdate_bn", [] { EXPECT_EQ(SetNetAutoUpdate_bn(nullptr, 0), -1); }, -5104},
        {"GetNetAutoUpdate_bn", [] { EXPECT_EQ(GetNetAutoUpdate_bn(nullptr), -1); }, -5104},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ClearErrors_ihv(*env, XXX_ERR, false);
        k.call();
        EXPECT_EQ(LastErrorNumber(), k.number);
    }
    // A node of another net in the order.
    Bnode_bn* A = Node("A", 2);
    Bnet_bn other("Other", env);
    Bnode_bn* B = other.newNode("B", 2);
    (void)A;
    BnodesAPI list(net, false);
    list.nodes.add(B);
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNetElimOrder_bn(net, &list);
    EXPECT_EQ(LastErrorNumber(), -3277);
    EXPECT_EQ(LastErrorMesg(), "couldn't set the elimination order of >-net 'Inf', because new list contains a >-node "
                               "not in the >-net (>-node 'B' of >-net 'Other')");
    EXPECT_TRUE(net->elimOrder.isUndef());
    // A damaged list handle.
    BnodesAPI damaged(net, false);
    damaged.tag = 1;
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNetElimOrder_bn(net, &damaged);
    EXPECT_EQ(LastErrorNumber(), -5180);
    damaged.tag = BNODES_API_TAG_bn;
}

}  // namespace

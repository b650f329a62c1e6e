// A case applied as findings: which nodes receive and lose findings, the
// one undo record and the net written out after undo and redo, the belief
// cache and the junction tree, beliefs against enumeration and against the
// same findings entered node by node, and entering node by node through
// the nodes' own finding entry.
#include <random>
#include <string>
#include <vector>

#include "cases/caseset.h"
#include "inference/beliefcache.h"
#include "inference/chain_fixture.h"
#include "inference/random_net.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "support/net_text.h"

namespace {

// The chain A -> B -> C with a constant K beside it, compiled and updated,
// recording undo.
class ApplyCaseTest : public ChainNetTest {
protected:
    Bnode_bn* K = nullptr;
    void SetUp() override {
        ChainNetTest::SetUp();
        if (HasFatalFailure()) return;
        K = Node("K", 2, CONSTANT_NODE);
        K->finding.setState(1, K->var);
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        net->undoer.setNumUndos(100, 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // A case over the nodes with these states (-3 for an empty value).
    struct Case {
        BndList_bn nodes;
        icase_bn cs;
        Case(std::initializer_list<Bnode_bn*> list, std::initializer_list<int> states)
            : nodes(List(list)), cs(nodes, false) {
            int i = 0;
            for (int st : states) {
                if (st >= 0) cs.values[(size_t)i].setState(st, nodes[i]->var);
                ++i;
            }
        }
    };
    struct Flags {
        bool any = false, changed = false;
    };
    static Flags Apply(const icase_bn& cs, const BndList_bn* list, bool3 undo = -1, bool spare = false) {
        Flags f;
        f.any = f.changed = true;   // cleared by the call
        cs.applyToFindings(list, undo, spare, &f.any, &f.changed);
        return f;
    }
};

TEST_F(ApplyCaseTest, ListNodesOutsideTheCaseLoseTheirFindings) {
    EnterFinding_bn(C, 1);
    Case c({A, B}, {1, 0});
    const BndList_bn abc = List({A, B, C});
    Flags f = Apply(c.cs, &abc);
    EXPECT_TRUE(f.any);
    EXPECT_TRUE(f.changed);
    EXPECT_EQ(A->finding.state, 1);
    EXPECT_EQ(B->finding.state, 0);
    EXPECT_FALSE(C->hasFinding());
    // The same case again changes nothing.
    f = Apply(c.cs, &abc);
    EXPECT_TRUE(f.any);
    EXPECT_FALSE(f.changed);
    // A node of the case outside the list keeps its finding.
    Case d({A, B}, {0, 1});
    const BndList_bn a = List({A});
    f = Apply(d.cs, &a);
    EXPECT_TRUE(f.changed);
    EXPECT_EQ(A->finding.state, 0);
    EXPECT_EQ(B->finding.state, 0);
    // All values empty: nothing informative, the nodes' findings retracted.
    Case empty({A, B}, {-3, -3});
    f = Apply(empty.cs, nullptr);
    EXPECT_FALSE(f.any);
    EXPECT_TRUE(f.changed);
    EXPECT_FALSE(A->hasFinding());
    EXPECT_FALSE(B->hasFinding());
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ApplyCaseTest, SparedConstantsAreNeitherReplacedNorRetracted) {
    Case inCase({A, K}, {0, 0});
    Flags f = Apply(inCase.cs, nullptr, -1, true);
    EXPECT_EQ(K->finding.state, 1);
    EXPECT_EQ(A->finding.state, 0);
    const BndList_bn withK = List({A, K});
    Case outside({A}, {1});
    Apply(outside.cs, &withK, -1, true);
    EXPECT_EQ(K->finding.state, 1);
    // Not spared, the constant takes the case's value and the net is told.
    f = Apply(inCase.cs, nullptr, -1, false);
    EXPECT_TRUE(f.changed);
    EXPECT_EQ(K->finding.state, 0);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ApplyCaseTest, OneUndoTakesBackTheWholeCaseAndRedoAppliesIt) {
    EnterFinding_bn(C, 1);
    const float like[2] = {0.25f, 0.5f};
    EnterNodeLikelihood2_bn(B, like, 2);
    ASSERT_EQ(TakeError(), 0);
    const std::string before = WrittenNetText(env, net);
    const int undos = net->undoer.undos.num();
    Case c({A, B}, {1, 0});
    const BndList_bn abc = List({A, B, C});
    Apply(c.cs, &abc, -1);
    ASSERT_EQ(net->undoer.undos.num(), undos + 1);
    EXPECT_EQ(net->undoer.undos.newest()->code, 5800);
    const std::string after = WrittenNetText(env, net);
    ASSERT_NE(after, before);
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    ASSERT_TRUE(B->finding.hasLikeli());
    EXPECT_EQ(B->finding.likeli[0], 0.25f);
    EXPECT_EQ(C->finding.state, 1);
    EXPECT_FALSE(A->hasFinding());
    EXPECT_EQ(RedoNetOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), after);
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    // Beliefs after the undo are those of the findings it gave back.
    const std::vector<float> restored = ApiBelOf(A);
    RetractNetFindings_bn(net);
    EnterFinding_bn(C, 1);
    EnterNodeLikelihood2_bn(B, like, 2);
    EXPECT_EQ(ApiBelOf(A), restored);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ApplyCaseTest, UndoArgumentDecidesTheRecord) {
    Case c({A}, {1});
    const int undos = net->undoer.undos.num();
    Apply(c.cs, nullptr, 0);
    EXPECT_EQ(net->undoer.undos.num(), undos);
    Case d({A}, {0});
    Apply(d.cs, nullptr, 1);
    EXPECT_EQ(net->undoer.undos.num(), undos + 1);
    // A net that records nothing keeps nothing, whatever is asked.
    net->undoer.setUndoing(false);
    Apply(c.cs, nullptr, -1);
    Apply(d.cs, nullptr, 1);
    EXPECT_EQ(net->undoer.undos.num(), 0);
    EXPECT_EQ(A->finding.state, 0);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ApplyCaseTest, BeliefCacheKeyedOnTheCaseNodesSurvives) {
    const BndList_bn ab = List({A, B});
    CreateBnetCache(*net, &ab, nullptr);
    ASSERT_NE(net->beliefCache, nullptr);
    Case first({A, B}, {0, 1});
    Case second({A, B}, {1, 0});
    Apply(first.cs, nullptr);
    Apply(second.cs, nullptr);
    EXPECT_NE(net->beliefCache, nullptr);
    // An unchanged node outside the keys does not drop it either.
    Case sameC({A, C}, {0, -3});
    Apply(sameC.cs, nullptr);
    EXPECT_NE(net->beliefCache, nullptr);
    // A finding at a node outside the keys does.
    Case withC({A, C}, {0, 1});
    Apply(withC.cs, nullptr);
    EXPECT_EQ(net->beliefCache, nullptr);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ApplyCaseTest, JunctionTreeStaysAndBeliefsFollowTheFindings) {
    ASSERT_GT(net->junctree.num(), 0);
    Clique_bn* const firstClique = net->junctree[0];
    const int cliques = net->junctree.num();
    for (int round = 0; round < 4; ++round) {
        Case c({A, C}, {round & 1, round >> 1});
        Apply(c.cs, nullptr);
        EXPECT_GE(net->junc_step, JS_TREE);
        const std::vector<float> applied = ApiBelOf(B);
        EXPECT_EQ(net->junctree.num(), cliques);
        EXPECT_EQ(net->junctree[0], firstClique);
        // The same findings entered node by node.
        RetractNetFindings_bn(net);
        EnterFinding_bn(A, round & 1);
        EnterFinding_bn(C, round >> 1);
        const std::vector<float> entered = ApiBelOf(B);
        EXPECT_VEC_NEAR(applied, std::vector<double>(entered.begin(), entered.end()), 1e-6);
    }
    EXPECT_EQ(TakeError(), 0);
}

// ---- Against enumeration and node-by-node entry on random nets -------------------

class ApplyCaseRandomTest : public RandomNetTest {};

TEST_F(ApplyCaseRandomTest, BeliefsMatchEnumerationAndEntryNodeByNode) {
    std::mt19937 rng(20261215);
    for (int trial = 0; trial < 25; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("Rand", env);
        net->autoupdate = false;
        RandomNet rn = Make(rng, 0, 20000, 8);
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        BndList_bn all;
        for (Bnode_bn* nd : rn.nodes) all.add(nd);
        const size_t n = rn.nodes.size();
        for (int round = 0; round < 3; ++round) {
            // A case of states, likelihoods and empty values over a random
            // subset in a random order.
            std::vector<int> order(n);
            for (size_t i = 0; i < n; ++i) order[i] = (int)i;
            std::shuffle(order.begin(), order.end(), rng);
            BndList_bn caseNodes;
            for (int i : order)
                if (rng() % 3 != 0) caseNodes.add(rn.nodes[(size_t)i]);
            icase_bn cs(caseNodes, false);
            std::vector<int> state(n, -1);
            std::vector<std::vector<float>> lik(n);
            for (int i = 0; i < caseNodes.num(); ++i) {
                Bnode_bn* nd = caseNodes[i];
                const size_t k = (size_t)(std::find(rn.nodes.begin(), rn.nodes.end(), nd) - rn.nodes.begin());
                const int ns = nd->getNumStates();
                switch (rng() % 3) {
                case 0: {
                    const int st = (int)(rng() % (unsigned)ns);
                    cs.values[(size_t)i].setState(st, nd->var);
                    state[k] = st;
                    break;
                }
                case 1: {
                    float* v = new float[(size_t)ns];
                    for (int s = 0; s < ns; ++s) v[s] = 0.1f + (float)(rng() % 90) / 100.0f;
                    cs.values[(size_t)i].likeli = v;
                    lik[k].assign(v, v + ns);
                    break;
                }
                default: break;
                }
            }
            std::vector<std::vector<double>> marg;
            const double pf = Enumerate(rn, state, lik, marg);
            if (pf <= 1e-12) continue;
            cs.applyToFindings(&all, -1, false, nullptr, nullptr);
            ASSERT_EQ(UpdateBeliefs(net, -1, false, false), nullptr);
            std::vector<std::vector<float>> applied;
            for (size_t i = 0; i < n; ++i) {
                applied.push_back(Bel(rn.nodes[i]));
                EXPECT_VEC_NEAR(applied.back(), marg[i], 2e-5);
            }
            // The same findings through the exported entry functions.
            RetractNetFindings_bn(net);
            for (size_t i = 0; i < n; ++i) {
                if (state[i] >= 0) EnterFinding_bn(rn.nodes[i], state[i]);
                else if (!lik[i].empty())
                    EnterNodeLikelihood2_bn(rn.nodes[i], lik[i].data(), (int)lik[i].size());
            }
            ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            for (size_t i = 0; i < n; ++i) {
                const float* b = GetNodeBeliefs_bn(rn.nodes[i]);
                ASSERT_NE(b, nullptr);
                const std::vector<float> entered(b, b + rn.nodes[i]->getNumStates());
                EXPECT_VEC_NEAR(entered, std::vector<double>(applied[i].begin(), applied[i].end()), 1e-6);
            }
        }
    }
}

TEST_F(ApplyCaseRandomTest, EveryStepUndoesAndRedoesToTheNetWrittenBefore) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("Rand", env);
        net->undoer.setNumUndos(1000, 0);
        // Left uncompiled, so that the text holds the model and the findings
        // only: beliefs recomputed after an undo may take another path and
        // differ in the last bit.
        net->autoupdate = false;
        RandomNet rn = Make(rng, 0, 5000, 10);
        std::vector<std::string> texts{WrittenNetText(env, net)};
        for (int step = 0; step < 12; ++step) {
            // Each case over a random part of the net, with a random list.
            BndList_bn caseNodes, list;
            for (Bnode_bn* nd : rn.nodes) {
                if (rng() % 2) caseNodes.add(nd);
                if (rng() % 4) list.add(nd);
            }
            icase_bn cs(caseNodes, false);
            for (int i = 0; i < caseNodes.num(); ++i) {
                const int ns = caseNodes[i]->getNumStates();
                if (rng() % 3 == 0) {
                    float* v = new float[(size_t)ns];
                    for (int s = 0; s < ns; ++s) v[s] = (float)(1 + rng() % 9) / 10.0f;
                    cs.values[(size_t)i].likeli = v;
                } else if (rng() % 2) {
                    cs.values[(size_t)i].setState((int)(rng() % (unsigned)ns), caseNodes[i]->var);
                }
            }
            const int undos = net->undoer.undos.num();
            cs.applyToFindings(step % 3 == 0 ? nullptr : &list, -1, false, nullptr, nullptr);
            // A list or case without nodes does nothing and records nothing.
            if (net->undoer.undos.num() == undos) {
                EXPECT_EQ(WrittenNetText(env, net), texts.back());
                continue;
            }
            ASSERT_EQ(net->undoer.undos.num(), undos + 1);
            texts.push_back(WrittenNetText(env, net));
        }
        for (size_t k = texts.size() - 1; k > 0; --k) {
            ASSERT_TRUE(UndoLastOper(net, false));
            ASSERT_EQ(WrittenNetText(env, net), texts[k - 1]) << "after undoing step " << k;
        }
        for (size_t k = 1; k < texts.size(); ++k) {
            ASSERT_TRUE(RedoLastOper(net, false));
            ASSERT_EQ(WrittenNetText(env, net), texts[k]) << "after redoing step " << k;
        }
        EXPECT_EQ(LastErrorNumber(), 0);
    }
}

// ---- Node by node -----------------------------------------------------------------------

TEST_F(ApplyCaseTest, SlowFormCombinesWithFindingsAndStopsAtAContradiction) {
    const float like[2] = {0.5f, 0.25f};
    EnterNodeLikelihood2_bn(B, like, 2);
    EnterFinding_bn(C, 0);
    ASSERT_EQ(TakeError(), 0);
    // Added to B's likelihood, the state keeps only that state's weight.
    Case addB({B}, {1});
    EXPECT_EQ(addB.cs.applyToFindingsSlow(true, nullptr), Okay_rept_hv);
    EXPECT_EQ(B->finding.state, 1);
    // C holds state 0; adding state 1 contradicts it, which stops the loop
    // before A.
    Case clash({C, A}, {1, 1});
    rept_hv* r = clash.cs.applyToFindingsSlow(true, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_GE(r->severity, ERROR_ERR);
    EXPECT_FALSE(A->hasFinding());
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Replacing instead, with a list that leaves C out.
    const BndList_bn onlyA = List({A});
    EXPECT_EQ(clash.cs.applyToFindingsSlow(false, &onlyA), Okay_rept_hv);
    EXPECT_EQ(A->finding.state, 1);
    EXPECT_EQ(C->finding.state, 0);
    // An empty value retracts when replacing, and does nothing when adding.
    Case emptyA({A}, {-3});
    EXPECT_EQ(emptyA.cs.applyToFindingsSlow(true, nullptr), Okay_rept_hv);
    EXPECT_EQ(A->finding.state, 1);
    emptyA.cs.applyToFindingsSlow(false, nullptr);
    EXPECT_FALSE(A->hasFinding());
    // Nothing to apply.
    icase_bn none;
    EXPECT_EQ(none.applyToFindingsSlow(false, nullptr), NoReq_rept_hv);
    const BndList_bn nulls = List({nullptr});
    EXPECT_EQ(clash.cs.applyToFindingsSlow(false, &nulls), NoReq_rept_hv);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ApplyCaseTest, ANodeHoldingALikelihoodHearsOfOtherNodesFindings) {
    const float like[2] = {0.7f, 0.6f};
    EnterNodeLikelihood2_bn(A, like, 2);
    const std::vector<float> alone = ApiBelOf(A);
    Case c({C}, {1});
    Apply(c.cs, nullptr);
    const std::vector<float> applied = ApiBelOf(A);
    EXPECT_NE(applied, alone);
    // The same through the undo record, which exchanges the findings back.
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_VEC_NEAR(ApiBelOf(A), std::vector<double>(alone.begin(), alone.end()), 1e-6);
    RetractNetFindings_bn(net);
    EnterFinding_bn(C, 1);
    EnterNodeLikelihood2_bn(A, like, 2);
    const std::vector<float> entered = ApiBelOf(A);
    EXPECT_VEC_NEAR(applied, std::vector<double>(entered.begin(), entered.end()), 1e-6);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ApplyCaseTest, CaseSlotsMadeFindingsReachANodeHoldingALikelihood) {
    const float like[2] = {0.7f, 0.6f};
    EnterNodeLikelihood2_bn(A, like, 2);
    const std::vector<float> alone = ApiBelOf(A);
    C->state39 = 1;
    C->value39 = UndefDbl_hv;
    Case39ToFindings(List({C}), true, nullptr, nullptr);
    const std::vector<float> slots = ApiBelOf(A);
    EXPECT_NE(slots, alone);
    RetractNetFindings_bn(net);
    EnterFinding_bn(C, 1);
    EnterNodeLikelihood2_bn(A, like, 2);
    const std::vector<float> entered = ApiBelOf(A);
    EXPECT_VEC_NEAR(slots, std::vector<double>(entered.begin(), entered.end()), 1e-6);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(ApplyCaseTest, LikelihoodsEqualWithinToleranceAreNoChange) {
    const BndList_bn b = List({B});
    icase_bn first(b, false), close(b, false), apart(b, false);
    first.values[0].likeli = new float[2]{0.3f, 0.6f};
    close.values[0].likeli = new float[2]{0.3f * (1 + 1e-7f), 0.6f};
    apart.values[0].likeli = new float[2]{0.31f, 0.6f};
    Flags f = Apply(first, nullptr);
    EXPECT_TRUE(f.changed);
    EXPECT_NE(B->finding.likeli, first.values[0].likeli);   // the node has its own copy
    EXPECT_FALSE(Apply(close, nullptr).changed);
    EXPECT_TRUE(Apply(apart, nullptr).changed);
    EXPECT_EQ(TakeError(), 0);
}

// Interval and Gaussian values keep their second number where a vector
// would be: applying, undoing and redoing them must never free it.
class ApplyIntervalTest : public NetTest {};

TEST_F(ApplyIntervalTest, IntervalAndGaussianValuesSurviveUndoAndRedo) {
    Bnode_bn* x = net->newNode("X", 0);
    net->undoer.setNumUndos(100, 0);
    const BndList_bn list = List({x});
    icase_bn interval(list, false), gauss(list, false);
    interval.values[0].makeInterval(1, 2);
    gauss.values[0].makeGaussian(3, 0.5);
    interval.applyToFindings(nullptr, -1, false, nullptr, nullptr);
    EXPECT_EQ(x->finding.state, VALU_INTERVAL);
    EXPECT_EQ(x->finding.upper, 2);
    bool any = false, changed = false;
    gauss.applyToFindings(nullptr, -1, false, &any, &changed);
    EXPECT_TRUE(any);
    EXPECT_TRUE(changed);
    EXPECT_EQ(x->finding.state, VALU_GAUSSIAN);
    EXPECT_EQ(x->finding.upper, 0.5);
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(x->finding.state, VALU_INTERVAL);
    EXPECT_EQ(x->finding.real, 1);
    EXPECT_EQ(x->finding.upper, 2);
    ASSERT_TRUE(RedoLastOper(net, false));
    EXPECT_EQ(x->finding.upper, 0.5);
    ASSERT_TRUE(UndoLastOper(net, false));
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_FALSE(x->hasFinding());
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(ApplyCaseTest, CasesWithoutANetOrNodesDoNothing) {
    icase_bn none;
    bool any = true, changed = true;
    none.applyToFindings(nullptr, 1, false, &any, &changed);
    EXPECT_FALSE(any);
    EXPECT_FALSE(changed);
    // Null entries are skipped, in the case and in the list.
    const BndList_bn withNull = List({nullptr, A});
    icase_bn cs(withNull, false);
    cs.values[1].setState(1, A->var);
    const BndList_bn listWithNull = List({nullptr, A, nullptr});
    cs.applyToFindings(&listWithNull, -1, false, &any, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(A->finding.state, 1);
    // A node taken out of every net receives nothing.
    Bnode_bn loose(nullptr, "Loose", 2, NATURE_NODE);
    const BndList_bn looseList = List({&loose});
    icase_bn lc(looseList, false);
    lc.values[0].setState(1, loose.var);
    lc.applyToFindings(nullptr, 1, false, &any, &changed);
    EXPECT_FALSE(loose.hasFinding());
    EXPECT_EQ(TakeError(), 0);
}

}  // namespace

// Decision optimisation against brute force over policies, and against the
// other way to solve a decision net (compiling and updating).
//
// The oracle enumerates every policy of every decision (a state for each
// configuration of the decision's parents), computes the expected utility
// of each combination exactly by summing over every configuration of the
// chance nodes, and keeps the largest.  It uses nothing of the library but
// the tables the test wrote.  What the net reports after optimising (the
// policies read through GetNodeFuncState_bn and the expected utility read
// through GetNetExpectedUtility_bn) is then checked against it, compiled or
// not, and after the reads that update the net.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "inference/decision_tree.h"
#include "inference/infer_fixture.h"
#include "analyses/absorb.h"
#include "foundation/numparse.h"
#include "foundation/utils.h"
#include "jovira.h"

namespace {

struct SmallID {
    std::vector<Bnode_bn*> nodes;            // chance and decision nodes, parents first
    std::vector<std::vector<int>> parents;   // by position in `nodes`
    std::vector<bool> decision;
    std::vector<std::vector<float>> cpt;     // chance nodes: rows by parent configuration
    std::vector<int> uparents;               // the one utility node
    std::vector<float> utable;
    Bnode_bn* util = nullptr;
};

// A decision's policy as a function of the values of all nodes.
using PolicyFn = std::function<int(size_t decisionAt, const std::vector<int>& x)>;

// The expected utility of following `policy`, by summing over every
// configuration of the chance nodes (decisions set by the policy in order).
double ExpectedUtility(const SmallID& id, const PolicyFn& policy) {
    const size_t n = id.nodes.size();
    std::vector<int> x(n, 0);
    std::vector<size_t> chance;
    for (size_t i = 0; i < n; ++i)
        if (!id.decision[i]) chance.push_back(i);
    double eu = 0;
    while (true) {
        double p = 1;
        for (size_t i = 0; i < n; ++i) {
            if (id.decision[i]) {
                x[i] = policy(i, x);
                continue;
            }
            int row = 0;
            for (int q : id.parents[i]) row = row * id.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
            p *= id.cpt[i][(size_t)(row * id.nodes[i]->getNumStates() + x[i])];
        }
        int row = 0;
        for (int q : id.uparents) row = row * id.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
        eu += p * id.utable[(size_t)row];
        size_t d = chance.size();
        while (d-- > 0) {
            if (++x[chance[d]] < id.nodes[chance[d]]->getNumStates()) break;
            x[chance[d]] = 0;
        }
        if (d == (size_t)-1) break;
    }
    return eu;
}

// The row of node i's table (over its parents as the test made them) for x.
int RowOf(const SmallID& id, size_t i, const std::vector<int>& x) {
    int row = 0;
    for (int q : id.parents[i]) row = row * id.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
    return row;
}

// The largest expected utility over every combination of policies.
double BruteForceBest(const SmallID& id) {
    std::vector<size_t> decs;
    std::vector<int> rows;
    for (size_t i = 0; i < id.nodes.size(); ++i)
        if (id.decision[i]) {
            int r = 1;
            for (int q : id.parents[i]) r *= id.nodes[(size_t)q]->getNumStates();
            decs.push_back(i);
            rows.push_back(r);
        }
    // One digit per (decision, row), in base the decision's state count.
    std::vector<std::vector<int>> pol(decs.size());
    for (size_t k = 0; k < decs.size(); ++k) pol[k].assign((size_t)rows[k], 0);
    double best = -HUGE_VAL;
    while (true) {
        best = std::max(best, ExpectedUtility(id, [&](size_t i, const std::vector<int>& x) {
                            const size_t k = (size_t)(std::find(decs.begin(), decs.end(), i) - decs.begin());
                            return pol[k][(size_t)RowOf(id, i, x)];
                        }));
        size_t k = 0;
        for (; k < decs.size(); ++k) {
            size_t r = 0;
            const int ns = id.nodes[decs[k]]->getNumStates();
            for (; r < pol[k].size(); ++r) {
                if (++pol[k][r] < ns) break;
                pol[k][r] = 0;
            }
            if (r < pol[k].size()) break;
        }
        if (k == decs.size()) break;
    }
    return best;
}

class OptimizeOracleTest : public InferTest {
protected:
    // A small influence diagram with no-forgetting links: chance nodes and
    // one or two decisions in a random sequence, one utility node hanging
    // on some decision or its descendants.  Null when the policies would be
    // too many to enumerate.
    bool Make(std::mt19937& rng, SmallID& id) {
        std::uniform_int_distribution<int> nChance(1, 4), nDec(1, 2), states(2, 3);
        std::uniform_real_distribution<float> prob(0.05f, 1.0f), util(-20.0f, 100.0f);
        const int chance = nChance(rng), decisions = nDec(rng);
        std::vector<bool> kinds((size_t)(chance + decisions), false);
        for (int k = 0; k < decisions; ++k) kinds[(size_t)k] = true;
        std::shuffle(kinds.begin(), kinds.end(), rng);
        std::vector<int> known;   // everything seen or decided before the next decision
        double combos = 1;
        char name[32];
        for (size_t i = 0; i < kinds.size(); ++i) {
            const bool dec = kinds[i];
            std::snprintf(name, sizeof name, dec ? "D%zu" : "X%zu", i);
            const int ns = dec ? 2 + (int)(rng() % 2) : states(rng);
            id.nodes.push_back(Node(name, ns, dec ? DECISION_NODE : NATURE_NODE));
            id.decision.push_back(dec);
            std::vector<int> ps;
            if (dec) {
                ps = known;
                // Perhaps one more chance node seen just before deciding.
                if (i > 0 && rng() % 2) {
                    const int q = (int)(rng() % i);
                    if (!id.decision[(size_t)q] && std::find(ps.begin(), ps.end(), q) == ps.end()) ps.push_back(q);
                }
                std::sort(ps.begin(), ps.end());
                known = ps;
                known.push_back((int)i);
            } else {
                const int more = (int)(rng() % 3);
                for (int t = 0; t < more && i > 0; ++t) {
                    const int q = (int)(rng() % i);
                    if (std::find(ps.begin(), ps.end(), q) == ps.end()) ps.push_back(q);
                }
            }
            for (int q : ps) Link(id.nodes[(size_t)q], id.nodes[i]);
            id.parents.push_back(ps);
            int rows = 1;
            for (int q : ps) rows *= id.nodes[(size_t)q]->getNumStates();
            std::vector<float> t;
            if (dec) {
                combos *= std::pow((double)ns, (double)rows);
            } else {
                for (int r = 0; r < rows; ++r) {
                    std::vector<float> row;
                    float sum = 0;
                    for (int s = 0; s < ns; ++s) sum += row.emplace_back(prob(rng));
                    for (float v : row) t.push_back(v / sum);
                }
                CPT(id.nodes[i], t);
            }
            id.cpt.push_back(t);
        }
        if (combos > 5000) return false;
        id.util = Node("U", 0, UTILITY_NODE);
        const int count = 1 + (int)(rng() % 3);
        for (int t = 0; t < count; ++t) {
            const int q = (int)(rng() % id.nodes.size());
            if (std::find(id.uparents.begin(), id.uparents.end(), q) == id.uparents.end()) id.uparents.push_back(q);
        }
        // The utility hangs on some decision.
        if (std::none_of(id.uparents.begin(), id.uparents.end(), [&](int q) { return id.decision[(size_t)q]; })) {
            std::vector<int> decs;
            for (size_t i = 0; i < id.nodes.size(); ++i)
                if (id.decision[i]) decs.push_back((int)i);
            id.uparents.push_back(decs[rng() % decs.size()]);
        }
        std::sort(id.uparents.begin(), id.uparents.end());
        int rows = 1;
        for (int q : id.uparents) {
            Link(id.nodes[(size_t)q], id.util);
            rows *= id.nodes[(size_t)q]->getNumStates();
        }
        for (int r = 0; r < rows; ++r) id.utable.push_back(util(rng));
        Utils(id.util, id.utable);
        net->autoupdate = false;
        return true;
    }
    static void Utils(Bnode_bn* nd, const std::vector<float>& values) {
        float* a = new float[values.size()];
        std::copy(values.begin(), values.end(), a);
        nd->rel.setRealTable(a);
    }

    // The policies the net reports now, read through the interface, as a
    // function of the values of all nodes (the decision's parents as they
    // stand, which compiling may have thinned).
    PolicyFn ReportedPolicies(const SmallID& id) {
        return [this, &id](size_t i, const std::vector<int>& x) {
            Bnode_bn* d = id.nodes[i];
            std::vector<int> ps;
            for (Bnode_bn* p : d->preds) {
                const size_t at = (size_t)(std::find(id.nodes.begin(), id.nodes.end(), p) - id.nodes.begin());
                ps.push_back(at < x.size() ? x[at] : 0);
            }
            const int s = GetNodeFuncState_bn(d, ps.data());
            EXPECT_GE(s, 0) << d->getName() << " has no policy for some configuration";
            return s < 0 ? 0 : s;
        };
    }
    // Every decision's policy table as it stands.
    std::vector<std::vector<int>> PolicyTables(const SmallID& id) {
        std::vector<std::vector<int>> out;
        for (size_t i = 0; i < id.nodes.size(); ++i) {
            if (!id.decision[i]) continue;
            const Bnode_bn* d = id.nodes[i];
            out.emplace_back();
            if (d->rel.determin) out.back().assign(d->rel.determin, d->rel.determin + d->rel.numConfigs());
        }
        return out;
    }
    void Optimize(Bnode_bn* any) {
        nodelist_bn* list = NewNodeList2_bn(0, net);
        AddNodeToList_bn(any, list, -10);
        ClearErrors_ihv(*env, XXX_ERR, false);
        OptimizeDecisions_bn(list);
        DeleteNodeList_bn(list);
    }
};

TEST_F(OptimizeOracleTest, RandomDiagramsMatchBruteForceOverPolicies) {
    std::mt19937 rng(20261217);
    int done = 0;
    for (int trial = 0; done < 120 && trial < 1000; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("ID", env);
        SmallID id;
        if (!Make(rng, id)) continue;
        ++done;
        const double best = BruteForceBest(id);
        const double tol = 1e-3 * (1 + std::fabs(best));
        const bool compileFirst = trial % 2 == 1;
        if (compileFirst) {
            // Compiling may thin the decisions' parents; the net it leaves
            // is one the optimiser takes.
            CompileNet_bn(net);
            ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            // Compiling and updating solves the net too: its expected
            // utility and its policies (of every decision, the later ones
            // while the earlier are not yet made) are the best.
            EXPECT_NEAR(GetNetExpectedUtility_bn(net), best, tol);
            EXPECT_NEAR(ExpectedUtility(id, ReportedPolicies(id)), best, tol) << "policies of compiling";
        }
        Optimize(id.nodes[0]);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const std::vector<std::vector<int>> policies = PolicyTables(id);
        EXPECT_NEAR(ExpectedUtility(id, ReportedPolicies(id)), best, tol) << "policies of optimising";
        // What the net reports, read twice (the first read may update a
        // compiled net): the expected utility found and the same policies.
        for (int read = 0; read < 2; ++read) {
            SCOPED_TRACE(read);
            EXPECT_NEAR(GetNetExpectedUtility_bn(net), best, tol);
            EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            // A later decision's utilities wait for the earlier ones to be
            // made (-2366); asking for them updates the net all the same.
            if (compileFirst)
                for (size_t i = 0; i < id.nodes.size(); ++i)
                    if (id.decision[i]) GetNodeExpectedUtils_bn(id.nodes[i]);
            ClearErrors_ihv(*env, XXX_ERR, false);
            EXPECT_EQ(PolicyTables(id), policies);
        }
        EXPECT_EQ(net->junc_step >= JS_TREE, compileFirst) << "reading compiled the net, or uncompiled it";
        if (!compileFirst) {
            // Compiling after optimising: the update's answer is the same.
            CompileNet_bn(net);
            ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
            EXPECT_NEAR(GetNetExpectedUtility_bn(net), best, tol);
            EXPECT_NEAR(ExpectedUtility(id, ReportedPolicies(id)), best, tol) << "policies after compiling";
        }
        if (HasFailure()) return;
    }
    EXPECT_EQ(done, 120);
}

// W -> X -> Y, U(W, X, D), D with no parents, Y seen at state 0: the
// utility is averaged over P(W, X | Y = 0), which makes D = 0 best (7.425
// against 6.187).  Averaging over P(X | W) with P(W | Y = 0) (the finding
// not carried to X) makes D = 1 look best (6.719).  Optimising, compiling,
// and compiling again after optimising give the first.
TEST_F(OptimizeOracleTest, AFindingBelowAUtilityParentConditionsIt) {
    Bnode_bn* W = Node("W", 2);
    Bnode_bn* X = Node("X", 2);
    Bnode_bn* Y = Node("Y", 2);
    Bnode_bn* D = Node("D", 2, DECISION_NODE);
    Bnode_bn* U = Node("U", 0, UTILITY_NODE);
    Link(W, X);
    Link(X, Y);
    Link(W, U);
    Link(X, U);
    Link(D, U);
    CPT(W, {0.3f, 0.7f});
    CPT(X, {0.9f, 0.1f, 0.2f, 0.8f});
    CPT(Y, {0.1f, 0.9f, 0.8f, 0.2f});
    OptimizeOracleTest::Utils(U, {3, 8, 6, 6, 0, 9, 8, 6});   // (w, x, d)
    net->autoupdate = false;
    EnterFinding_bn(Y, 0);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    // Enumeration: P(w, x, y0) x U(w, x, d), over P(y0).
    const double pw[2] = {0.3, 0.7}, px[2][2] = {{0.9, 0.1}, {0.2, 0.8}}, py0[2] = {0.1, 0.8};
    const double u[2][2][2] = {{{3, 8}, {6, 6}}, {{0, 9}, {8, 6}}};
    double total = 0, eu[2] = {0, 0};
    for (int w = 0; w < 2; ++w)
        for (int x = 0; x < 2; ++x) {
            const double p = pw[w] * px[w][x] * py0[x];
            total += p;
            for (int d = 0; d < 2; ++d) eu[d] += p * u[w][x][d];
        }
    const double best = std::max(eu[0], eu[1]) / total;
    ASSERT_GT(eu[0], eu[1] + 0.5 * total);
    const int none[1] = {0};
    enum Way { OPTIMISING, COMPILING, COMPILING_AFTER_OPTIMISING };
    for (Way way : {OPTIMISING, COMPILING, COMPILING_AFTER_OPTIMISING}) {
        SCOPED_TRACE(way);
        if (way != COMPILING) {
            Optimize(W);
            ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        }
        if (way != OPTIMISING) {
            CompileNet_bn(net);
            ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        }
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), best, 1e-4);
        EXPECT_EQ(GetNodeFuncState_bn(D, none), 0);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        // The next way starts from a net that holds no earlier answer.
        UncompileNet_bn(net);
        net->changeTick = NextTik_hv();
    }
}

// X -> D1 -> Y -> D2 -> Z -> U, with the no-forgetting links X -> D2 and
// D1 -> D2; X tells D2 nothing that Y does not.
class TwoDecisionChainTest : public OptimizeOracleTest {
protected:
    Bnode_bn *X = nullptr, *D1 = nullptr, *Y = nullptr, *D2 = nullptr, *Z = nullptr, *U = nullptr;
    void SetUp() override {
        OptimizeOracleTest::SetUp();
        X = Node("X", 2);
        D1 = Node("D1", 2, DECISION_NODE);
        Y = Node("Y", 2);
        D2 = Node("D2", 2, DECISION_NODE);
        Z = Node("Z", 2);
        U = Node("U", 0, UTILITY_NODE);
        Link(X, D1);
        Link(X, Y);
        Link(D1, Y);
        Link(X, D2);
        Link(D1, D2);
        Link(Y, D2);
        Link(Y, Z);
        Link(D2, Z);
        Link(D1, U);
        Link(Z, U);
        CPT(X, {0.3f, 0.7f});
        CPT(Y, {0.9f, 0.1f, 0.2f, 0.8f, 0.6f, 0.4f, 0.1f, 0.9f});   // (x, d1)
        CPT(Z, {0.8f, 0.2f, 0.3f, 0.7f, 0.25f, 0.75f, 0.9f, 0.1f});   // (y, d2)
        std::vector<float> u = {0, 10, -2, 7};   // (d1, z)
        OptimizeOracleTest::Utils(U, u);
        net->autoupdate = false;
    }
    // D2's policy at these values, its parents taken as they stand.
    int D2At(int x, int d1, int y) {
        std::vector<int> ps;
        for (Bnode_bn* p : D2->preds) ps.push_back(p == X ? x : p == D1 ? d1 : y);
        return GetNodeFuncState_bn(D2, ps.data());
    }
};

// On a compiled net, the update after optimising keeps every policy the
// optimiser installed, the later decision's among them.
TEST_F(TwoDecisionChainTest, AnUpdateAfterOptimisingKeepsEveryPolicy) {
    net->undoer.setNumUndos(100, 0);
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    // Compiling removes X -> D2, which D2 does not need.
    EXPECT_LT(D2->preds.indexOf(X), 0);
    Optimize(X);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::vector<int> d2(D2->rel.determin, D2->rel.determin + D2->rel.numConfigs());
    const std::vector<int> d1(D1->rel.determin, D1->rel.determin + D1->rel.numConfigs());
    for (int s : d2) EXPECT_GE(s, 0);
    const double eu = GetNetExpectedUtility_bn(net);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(eu, net->expUtility);
    EXPECT_EQ(std::vector<int>(D2->rel.determin, D2->rel.determin + D2->rel.numConfigs()), d2);
    EXPECT_EQ(std::vector<int>(D1->rel.determin, D1->rel.determin + D1->rel.numConfigs()), d1);
}

// Uncompiled: the expected utility found is read without compiling, and
// the policies are those of the compiled net's update.
TEST_F(TwoDecisionChainTest, TheExpectedUtilityFoundIsReadWithoutCompiling) {
    Optimize(X);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    std::vector<int> found;
    for (int x = 0; x < 2; ++x)
        for (int d1 = 0; d1 < 2; ++d1)
            for (int y = 0; y < 2; ++y) found.push_back(D2At(x, d1, y));
    const double eu = GetNetExpectedUtility_bn(net);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_LT(net->junc_step, JS_TREE);
    EXPECT_NE(eu, UndefDbl_hv);
    // Something that changes the net ends what optimising found.
    EnterFinding_bn(X, 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GetNetExpectedUtility_bn(net), UndefDbl_hv);
    EXPECT_EQ(LastErrorNumber(), -2077);
    RetractNodeFindings_bn(X);
    // The other way to solve it gives the same answer.
    ClearErrors_ihv(*env, XXX_ERR, false);
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_NEAR(GetNetExpectedUtility_bn(net), eu, 1e-4 * (1 + std::fabs(eu)));
    for (int x = 0; x < 2; ++x)
        for (int d1 = 0; d1 < 2; ++d1)
            for (int y = 0; y < 2; ++y) EXPECT_EQ(D2At(x, d1, y), found[(size_t)(x * 4 + d1 * 2 + y)]) << x << d1 << y;
}

// A decision that lacks a link it needs is still refused.
TEST_F(TwoDecisionChainTest, AMissingLinkThatMattersIsStillRefused) {
    // What D1 chose weighs in U with what D2 brings about.
    DeleteLink_bn(D2->preds.indexOf(D1), D2);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    Optimize(X);
    EXPECT_EQ(LastErrorNumber(), -2263);
    EXPECT_EQ(D2->rel.determin, nullptr);
}

// Three decisions in sequence, X0 -> D1 -> X1 -> D2 -> X2 -> D3 -> U, each
// seeing everything earlier (every no-forgetting link present), and one
// utility node over several of them: the optimiser's answer is the
// decision tree's and compiling's.  Resolving a decision once wrote the
// table of best utilities past its end when the utility node had more
// parent configurations than the decision.
class SequenceTest : public OptimizeOracleTest {
protected:
    // Node i of the sequence X0 D1 X1 D2 X2 D3 with `states[i]` states, X1
    // and X2 over the positions in `x1` and `x2`, the utility over those in
    // `uparents`.
    RandomID Make(std::mt19937& rng, const std::vector<int>& states, const std::vector<int>& x1,
                  const std::vector<int>& x2, const std::vector<int>& uparents) {
        RandomID id;
        std::uniform_real_distribution<float> prob(0.05f, 1.0f), util(-20.0f, 100.0f);
        const char* names[] = {"X0", "D1", "X1", "D2", "X2", "D3"};
        for (size_t i = 0; i < 6; ++i) {
            const bool dec = i % 2 == 1;
            id.nodes.push_back(Node(names[i], states[i], dec ? DECISION_NODE : NATURE_NODE));
            id.decision.push_back(dec);
            std::vector<int> ps;
            if (dec) {
                for (size_t q = 0; q < i; ++q) ps.push_back((int)q);   // everything earlier
                id.decisions.push_back((int)i);
            } else if (i > 0) {
                ps = i == 2 ? x1 : x2;
            }
            for (int q : ps) Link(id.nodes[(size_t)q], id.nodes[i]);
            id.parents.push_back(ps);
            std::vector<float> t;
            if (!dec) {
                int rows = 1;
                for (int q : ps) rows *= states[(size_t)q];
                for (int r = 0; r < rows; ++r) {
                    std::vector<float> row;
                    float sum = 0;
                    for (int k = 0; k < states[i]; ++k) sum += row.emplace_back(prob(rng));
                    for (float v : row) t.push_back(v / sum);
                }
                CPT(id.nodes[i], t);
            }
            id.cpt.push_back(t);
        }
        Bnode_bn* u = Node("U", 0, UTILITY_NODE);
        int rows = 1;
        for (int q : uparents) {
            Link(id.nodes[(size_t)q], u);
            rows *= states[(size_t)q];
        }
        std::vector<float> t;
        for (int r = 0; r < rows; ++r) t.push_back(std::round(util(rng)));
        Utils(u, t);
        id.uparents.push_back(uparents);
        id.utable.push_back(t);
        net->autoupdate = false;
        return id;
    }
    // Optimises the net and compiles it afresh: both answers are the
    // tree's, and they agree.
    void Check(const RandomID& id) {
        const DecisionTree tree(id, {});
        const double meu = tree.maxExpectedUtility();
        const double tol = 1e-3 * (1 + std::fabs(meu));
        Optimize(id.nodes[0]);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), meu, tol);
        const std::vector<int> byOptimising = ExpectOptimalPolicies(id, tree, tol, "optimising");
        // Compiling on its own (optimising's answer ended by a change of
        // the net) solves it the same way.
        net->changeTick = NextTik_hv();
        ClearErrors_ihv(*env, XXX_ERR, false);
        CompileNet_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), meu, tol);
        const std::vector<int> byCompiling = ExpectOptimalPolicies(id, tree, tol, "compiling");
        ExpectSameChoices(id, tree, tol, byOptimising, byCompiling);
        // With X0 observed, the two still agree on the expected utility.
        EnterFinding_bn(id.nodes[0], 0);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const double given = GetNetExpectedUtility_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        Optimize(id.nodes[0]);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        EXPECT_NEAR(GetNetExpectedUtility_bn(net), given, tol) << "with a finding";
    }
};

TEST_F(SequenceTest, ThreeDecisionsMatchTheTreeAndCompiling) {
    // Positions: X0 0, D1 1, X1 2, D2 3, X2 4, D3 5.
    struct Case {
        std::vector<int> states;
        std::vector<int> x1, x2, uparents;
    } cases[] = {
        {{2, 2, 2, 2, 2, 2}, {0, 1}, {2, 3}, {5, 4}},
        {{3, 2, 2, 2, 2, 2}, {0, 1}, {2, 3}, {0, 1, 4, 5}},
        {{3, 2, 3, 2, 2, 3}, {0, 1}, {2, 3}, {5, 4, 2, 0}},
        {{3, 3, 2, 3, 2, 2}, {0, 1}, {2, 3}, {4, 5, 0, 1, 2, 3}},
        // The table of best utilities for D1 (3 configurations of X0) was
        // filled over X0 and X1 (6) and written past its end.
        {{3, 3, 2, 2, 3, 3}, {0, 1}, {3}, {5, 1, 2}},
        // Nets absorbing does not finish: a link into a decision would
        // have to turn (-2060), or turning X0's links would close a cycle
        // (-2061, -2062).  The junction tree solves them.
        {{3, 2, 2, 3, 2, 3}, {1}, {0, 1, 3}, {0, 5}},
        {{3, 2, 2, 3, 3, 3}, {1}, {0, 3}, {4, 5, 0, 2}},
        {{2, 3, 3, 2, 2, 3}, {0, 1}, {2, 3}, {0, 1, 5, 4}},
    };
    std::mt19937 rng(841);
    int n = 0;
    for (const Case& c : cases) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << "case " << n << " round " << round);
            delete net;
            net = new Bnet_bn("Seq", env);
            Check(Make(rng, c.states, c.x1, c.x2, c.uparents));
            if (HasFailure()) return;
        }
        ++n;
    }
}

// The same sequence with random tables, state counts, parents of X1 and X2
// and parents of U: about one net in six is one absorbing cannot finish.
TEST_F(SequenceTest, RandomSequencesMatchTheTreeAndCompiling) {
    std::mt19937 rng(84);
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("Seq", env);
        std::vector<int> states, x1, x2, uparents;
        for (int i = 0; i < 6; ++i) states.push_back(2 + (int)(rng() % 2));
        for (int q = 0; q < 2; ++q)
            if (q == 1 || rng() % 2) x1.push_back(q);
        for (int q = 0; q < 4; ++q)
            if (q == 3 || rng() % 2) x2.push_back(q);
        for (int q = 0; q < 6; ++q)
            if (q == 5 || rng() % 2) uparents.push_back(q);
        std::shuffle(uparents.begin(), uparents.end(), rng);
        Check(Make(rng, states, x1, x2, uparents));
        if (HasFailure()) return;
    }
}

}  // namespace

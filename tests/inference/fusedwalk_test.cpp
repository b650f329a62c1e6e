// Propagation in one walk per clique and direction against message by
// message: two copies of each random net take the same sequence of
// findings (states, likelihoods, retractions, changes), one with every
// clique walked once per direction and one with every message walked on
// its own.  Their beliefs and probabilities of the findings must agree bit
// for bit at every step, and both with the enumeration of the joint
// distribution.  (A block summed onto one separator cell, and the cells of
// a separator cell that come in stretches of eight or four in a row, go in
// partial sums in one walk per clique, and a separator within another one
// summed in the same walk is summed from that one's sums: reorderings of
// double sums far below the float rounding of the messages; on these nets
// the bits agree.)
// Some nets have extreme table entries, so that products fall below the
// float range and the checked products are taken.
// A subtree's message kept from an earlier propagation and sent again
// instead of walking the subtree is checked the same way, against a twin
// that walks every subtree; and node tables left to a clique's first walk
// against a twin that writes them into the table first; and the first of
// those tables multiplied together before the walk, where they meet few of
// the clique's members, against a twin whose walk multiplies them in one
// by one.
#include <climits>
#include <cmath>
#include <fstream>
#include <memory>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "formats/foreign.h"
#include "inference/random_net.h"

namespace {

class FusedWalkTest : public RandomNetTest {
protected:
    Bnet_bn* twin = nullptr;
    int savedMin = FusedWalkMinCells;
    bool savedAvx2 = UseAvx2;
    bool savedKept = SendKeptMessages;
    bool savedLeave = LeaveFillsToWalks;
    bool savedLeading = MultiplyLeadingTablesFirst;
    bool savedRoot = ChooseTreeRoot;

    void TearDown() override {
        ChooseTreeRoot = savedRoot;
        MultiplyLeadingTablesFirst = savedLeading;
        FusedWalkMinCells = savedMin;
        UseAvx2 = savedAvx2;
        SendKeptMessages = savedKept;
        LeaveFillsToWalks = savedLeave;
        delete twin;
        twin = nullptr;
        RandomNetTest::TearDown();
    }

    // Updates `n` walking cliques of at least `minCells` cells once per
    // direction; false when the update failed.
    static bool UpdateWith(Bnet_bn* n, int minCells) {
        FusedWalkMinCells = minCells;
        rept_hv* r = UpdateBeliefs(n, -1, false, false);
        return r == nullptr || r == NoReq_rept_hv || r->severity < ERROR_ERR;
    }

    // The same random net twice, compiled, from the same draws: `net`
    // (nodes in rn) and `twin` (nodes in rt); the nets before are deleted.
    void MakeTwins(std::mt19937& rng, double tiny, double maxSpace, int maxNodes, RandomNet& rn, RandomNet& rt) {
        delete twin;
        twin = nullptr;
        delete net;
        net = new Bnet_bn("F", env);
        std::mt19937 copy = rng;
        rn = Make(rng, tiny, maxSpace, maxNodes);
        Bnet_bn* first = net;
        net = new Bnet_bn("G", env);
        rt = Make(copy, tiny, maxSpace, maxNodes);
        twin = net;
        net = first;
        for (Bnet_bn* n : {net, twin}) {
            n->autoupdate = false;
            rept_hv* r = CompileNetCliq(n, false, false, false, false);
            ASSERT_FALSE(r && r->severity >= ERROR_ERR) << r->mesg;
        }
    }

    // Updates `wide` with the eight-wide vector steps and `narrow` (a twin
    // with the same findings) with the narrow ones, the narrow first every
    // other time (the walks' block shapes, kept from the first, serve
    // both): both fail, or both give the same bits.
    int widthUpdates = 0;
    void UpdateBothWidths(Bnet_bn* wide, Bnet_bn* narrow, int minCells) {
        const bool narrowFirst = widthUpdates++ % 2 == 1;
        bool okWide = false, okNarrow = false;
        if (narrowFirst) {
            UseAvx2 = false;
            okNarrow = UpdateWith(narrow, minCells);
        }
        UseAvx2 = true;
        okWide = UpdateWith(wide, minCells);
        if (!narrowFirst) {
            UseAvx2 = false;
            okNarrow = UpdateWith(narrow, minCells);
        }
        ASSERT_EQ(okWide, okNarrow);
        if (!okWide) {
            ClearErrors_ihv(*env, XXX_ERR, false);
            return;
        }
        double peWide = 0, peNarrow = 0;
        ASSERT_EQ(Bits(wide, peWide), Bits(narrow, peNarrow));
        ASSERT_EQ(peWide, peNarrow);
    }

    // A state of node i entered in both nets, noted for the enumeration
    // (`state`, `lik`) and in `log`; the same for a likelihood.
    static void EnterState(RandomNet& rn, RandomNet& rt, size_t i, int s, std::vector<int>& state,
                           std::vector<std::vector<float>>& lik, std::string& log) {
        Finding(rn.nodes[i], s);
        Finding(rt.nodes[i], s);
        state[i] = s;
        lik[i].clear();
        log += " state " + std::to_string(i) + "=" + std::to_string(s);
    }
    static void EnterLikelihood(RandomNet& rn, RandomNet& rt, size_t i, const std::vector<float>& l,
                                std::vector<int>& state, std::vector<std::vector<float>>& lik, std::string& log) {
        Likelihood(rn.nodes[i], l);
        Likelihood(rt.nodes[i], l);
        state[i] = -1;
        lik[i] = l;
        log += " likelihood " + std::to_string(i);
    }

    // Zero to two findings entered in both nets: mostly states, now and
    // then a likelihood.
    static void EnterSomeFindings(std::mt19937& rng, RandomNet& rn, RandomNet& rt, std::vector<int>& state,
                                  std::vector<std::vector<float>>& lik, std::string& log) {
        std::uniform_real_distribution<float> u(0.05f, 1.0f);
        const int findings = (int)(rng() % 3);
        for (int f = 0; f < findings; ++f) {
            const size_t i = rng() % rn.nodes.size();
            const int ns = rn.nodes[i]->getNumStates();
            if (rng() % 4) {
                EnterState(rn, rt, i, (int)(rng() % (unsigned)ns), state, lik, log);
            } else {
                std::vector<float> l;
                for (int s = 0; s < ns; ++s) l.push_back(u(rng));
                EnterLikelihood(rn, rt, i, l, state, lik, log);
            }
        }
    }

    // One row of node i's table moved in place, in both nets (the table's
    // array stays the same).
    static void MoveTableRow(RandomNet& rn, RandomNet& rt, size_t i, std::string& log) {
        for (RandomNet* r : {&rn, &rt}) {
            Bnode_bn* nd = r->nodes[i];
            float* d = nd->rel.probs->data;
            std::swap(d[0], d[nd->getNumStates() - 1]);
            nd->adjustForRelnChange(false, false);
        }
        log += " table " + std::to_string(i);
    }

    // Every finding of both nets retracted.
    void RetractBoth() {
        RetractAll();
        std::swap(net, twin);
        RetractAll();
        std::swap(net, twin);
    }
    // Writes node i's table entries `e` in place (same address) in both.
    static void TableInPlace(RandomNet& rn, RandomNet& rt, size_t i, const std::vector<float>& e) {
        for (RandomNet* r : {&rn, &rt}) {
            Bnode_bn* nd = r->nodes[i];
            std::memcpy(nd->rel.probs->data, e.data(), sizeof(float) * e.size());
            nd->adjustForRelnChange(false, false);
        }
    }
    // One update from retraction, with node `found` (when not -1) in state
    // 1: the net leaving its node tables to the walks against the twin
    // writing them first, bit for bit, and against the enumeration.
    void LeftAgainstWritten(RandomNet& rn, RandomNet& rt, int found) {
        RetractBoth();
        std::vector<int> state(rn.nodes.size(), -1);
        if (found >= 0) {
            Finding(rn.nodes[(size_t)found], 1);
            Finding(rt.nodes[(size_t)found], 1);
            state[(size_t)found] = 1;
        }
        LeaveFillsToWalks = true;
        const bool okLeft = UpdateWith(net, 0);
        LeaveFillsToWalks = false;
        const bool okWritten = UpdateWith(twin, 0);
        ASSERT_TRUE(okLeft);
        ASSERT_NO_FATAL_FAILURE(AgreeWithTwinAndEnumeration(okLeft, okWritten, rn, state,
                                                            std::vector<std::vector<float>>(rn.nodes.size()), true));
    }
    // Random twins (from `seed`: `trials` nets of up to `maxNodes` nodes
    // whose cliques make up to `maxSpace` cells, a quarter of them with
    // extreme entries) through `steps` updates each, before each update a
    // retraction (two times in three), findings (one time in `findingsOneIn`)
    // and a table row moved in place (one time in `moveOneIn`): `net`
    // updated with `flag` on and `twin` with it off, bit for bit against each
    // other (cells of a product fallen below the float range noted alike)
    // and against the enumeration.
    void SwitchAgainstTwin(unsigned seed, int trials, double maxSpace, int maxNodes, int steps, unsigned findingsOneIn,
                           unsigned moveOneIn, bool& flag) {
        std::mt19937 rng(seed);
        for (int trial = 0; trial < trials; ++trial) {
            SCOPED_TRACE(trial);
            const bool extreme = trial % 4 == 1;
            RandomNet rn, rt;
            ASSERT_NO_FATAL_FAILURE(MakeTwins(rng, extreme ? 0.2 : 0, maxSpace, maxNodes, rn, rt));
            const size_t count = rn.nodes.size();
            std::vector<int> state(count, -1);
            std::vector<std::vector<float>> lik(count);
            std::string log;
            for (int step = 0; step < steps; ++step) {
                if (rng() % 3) RetractBoth(state, lik, log, " |");
                if (findingsOneIn == 1 || rng() % findingsOneIn == 0) EnterSomeFindings(rng, rn, rt, state, lik, log);
                if (rng() % moveOneIn == 0) MoveTableRow(rn, rt, rng() % count, log);
                SCOPED_TRACE(log);
                flag = true;
                const bool okOn = UpdateWith(net, 0);
                flag = false;
                const bool okOff = UpdateWith(twin, 0);
                ASSERT_NO_FATAL_FAILURE(AgreeWithTwinAndEnumeration(okOn, okOff, rn, state, lik, true));
                ASSERT_EQ(LostMass(net), LostMass(twin));
            }
        }
    }
    // The net in the file at `path` read twice, each copy compiled, with
    // no update of its own accord.
    static void ReadCompiledTwice(const std::string& path, std::unique_ptr<Bnet_bn>& a, std::unique_ptr<Bnet_bn>& b) {
        a.reset(ReadForeignNetFile_hv(path.c_str(), 12, false));
        b.reset(ReadForeignNetFile_hv(path.c_str(), 12, false));
        ASSERT_TRUE(a && b);
        for (Bnet_bn* n : {a.get(), b.get()}) {
            n->autoupdate = false;
            rept_hv* r = CompileNetCliq(n, false, false, false, false);
            ASSERT_FALSE(r && r->severity >= ERROR_ERR) << r->mesg;
        }
    }
    // The same, forgotten for the enumeration too and noted in `log`.
    void RetractBoth(std::vector<int>& state, std::vector<std::vector<float>>& lik, std::string& log, const char* note) {
        RetractBoth();
        state.assign(state.size(), -1);
        for (auto& l : lik) l.clear();
        log += note;
    }

    // After `net` and `twin` updated (okNet, okTwin) with the same findings
    // (`state`, `lik` as the enumeration takes them): both failed, the
    // findings being all but impossible, or both give the same bits (with
    // `tables`, in every clique table too) and `net` the enumeration's
    // beliefs.
    void AgreeWithTwinAndEnumeration(bool okNet, bool okTwin, RandomNet& rn, const std::vector<int>& state,
                                     const std::vector<std::vector<float>>& lik, bool tables) {
        ASSERT_EQ(okNet, okTwin);
        std::vector<std::vector<double>> marg;
        const double pe = Enumerate(rn, state, lik, marg);
        if (!okNet) {
            ClearErrors_ihv(*env, XXX_ERR, false);
            EXPECT_LT(pe, 1e-30);
            return;
        }
        double peNet = 0, peTwin = 0;
        ASSERT_EQ(Bits(net, peNet), Bits(twin, peTwin));
        ASSERT_EQ(peNet, peTwin);
        if (tables) {
            ASSERT_EQ(TableBits(net), TableBits(twin));
        }
        if (pe < 1e-290) return;
        EXPECT_NEAR(peNet / pe, 1, 1e-4);
        for (size_t j = 0; j < rn.nodes.size(); ++j)
            for (int s = 0; s < rn.nodes[j]->getNumStates(); ++s)
                ASSERT_NEAR(rn.nodes[j]->beliefs[s], marg[j][(size_t)s], 2e-5) << "node " << j << " state " << s;
    }

    // The clique the net's messages flow towards.
    static Clique_bn* RootOf(const Bnet_bn* n) {
        Clique_bn* first = n->junctree[0];
        return first->treeRoot ? first->treeRoot : first;
    }

    // The cells a round rooted at r is expected to walk twice, counted path
    // by path: node x's path runs from r (left out) to the clique holding x
    // nearest r; a clique on the paths of a share p of the nodes is on the
    // path of one of four findings on nodes drawn at random with chance
    // 1 - (1 - p)^4.
    static double TwiceWalked(const Bnet_bn* n, const Clique_bn* r) {
        std::vector<int> parent((size_t)n->junctree.num(), -2);
        std::vector<const Clique_bn*> order{r};
        parent[(size_t)r->number] = -1;
        for (size_t at = 0; at < order.size(); ++at)
            for (const Clique_bn* o : order[at]->neighs)
                if (parent[(size_t)o->number] == -2) {
                    parent[(size_t)o->number] = order[at]->number;
                    order.push_back(o);
                }
        std::set<Bnode_bn*> nodes;
        for (const Clique_bn* c : n->junctree)
            for (int m = 0; m < c->num(); ++m) nodes.insert((*c)[m]);
        std::vector<double> on(parent.size(), 0);
        for (Bnode_bn* x : nodes) {
            const Clique_bn* nearest = nullptr;
            for (size_t at = 0; at < order.size() && !nearest; ++at)
                if (order[at]->indexOf(x) >= 0) nearest = order[at];
            for (int v = nearest->number; v != r->number; v = parent[(size_t)v]) on[(size_t)v] += 1;
        }
        double cost = 0;
        for (const Clique_bn* c : n->junctree)
            if (c != r) cost += c->sizespace * (1 - std::pow(1 - on[(size_t)c->number] / (double)nodes.size(), 4));
        return cost;
    }

    // body(rng, trial, rn, rt) for `trials` random twins from `seed`, of up
    // to `maxNodes` nodes with cliques up to 40000 cells (one in four with
    // extreme entries, where `extremes`); returns in how many of them `net`
    // has its root elsewhere than clique 0.
    template <class F>
    int OverRootTwins(unsigned seed, int trials, int maxNodes, bool extremes, F&& body) {
        std::mt19937 rng(seed);
        int elsewhere = 0;
        for (int trial = 0; trial < trials; ++trial) {
            SCOPED_TRACE(trial);
            RandomNet rn, rt;
            MakeTwins(rng, extremes && trial % 4 == 1 ? 0.2 : 0, 40000, maxNodes, rn, rt);
            if (HasFatalFailure()) return elsewhere;
            body(rng, trial, rn, rt);
            if (HasFatalFailure()) return elsewhere;
            elsewhere += RootOf(net) != net->junctree[0];
        }
        return elsewhere;
    }

    // Whether the tree's root notes cells lost below the float range.
    static bool LostMass(const Bnet_bn* n) {
        return RootOf(n)->lostMass;
    }

    // Every belief's bits, and P(findings), of a net's nodes in order.
    static std::vector<uint32_t> Bits(Bnet_bn* n, double& pe) {
        std::vector<uint32_t> out;
        for (Bnode_bn* nd : n->nodes) {
            const float* b = nd->beliefs;
            for (int s = 0; b && s < nd->getNumStates(); ++s) {
                uint32_t u;
                std::memcpy(&u, &b[s], 4);
                out.push_back(u);
            }
        }
        pe = n->probFindings;
        return out;
    }

    // Every clique table's cells and factor, bit for bit.
    static std::vector<uint64_t> TableBits(Bnet_bn* n) {
        std::vector<uint64_t> out;
        for (Clique_bn* c : n->junctree) {
            for (int i = 0; i < c->prob.size; ++i) {
                uint32_t u;
                std::memcpy(&u, &c->prob.data[i], 4);
                out.push_back(u);
            }
            uint64_t f;
            std::memcpy(&f, &c->prob.factor, 8);
            out.push_back(f);
        }
        return out;
    }

    // The same net twice, `net` (nodes in rn) and `twin` (nodes in rt):
    // nodes of the given state counts and parents (by index), tables drawn
    // from a fixed seed, compiled with the given elimination order.
    void MakeTwinsOf(const std::vector<int>& states, const std::vector<std::vector<int>>& parents,
                     const std::vector<int>& order, RandomNet& rn, RandomNet& rt) {
        delete twin;
        twin = nullptr;
        delete net;
        net = nullptr;
        ASSERT_NO_FATAL_FAILURE(BuildOf("R", states, parents, order, rn));
        Bnet_bn* first = net;
        ASSERT_NO_FATAL_FAILURE(BuildOf("S", states, parents, order, rt));
        twin = net;
        net = first;
    }
    void BuildOf(const char* name, const std::vector<int>& states, const std::vector<std::vector<int>>& parents,
                 const std::vector<int>& order, RandomNet& r) {
        net = new Bnet_bn(name, env);
        net->autoupdate = false;
        for (size_t i = 0; i < states.size(); ++i) r.nodes.push_back(Node(("N" + std::to_string(i)).c_str(), states[i]));
        r.parents = parents;
        for (size_t i = 0; i < states.size(); ++i)
            for (int p : parents[i]) Link(r.nodes[(size_t)p], r.nodes[i]);
        std::uniform_real_distribution<float> u(0.05f, 1.0f);
        std::mt19937 draws(5);
        for (size_t i = 0; i < states.size(); ++i) {
            Bnode_bn* nd = r.nodes[i];
            int rows = 1;
            for (int p : parents[i]) rows *= r.nodes[(size_t)p]->getNumStates();
            std::vector<float> t;
            for (int row = 0; row < rows; ++row) {
                std::vector<float> cells;
                float sum = 0;
                for (int st = 0; st < nd->getNumStates(); ++st) sum += cells.emplace_back(u(draws));
                for (float v : cells) t.push_back(v / sum);
            }
            CPT(nd, t);
        }
        BndList_bn elim;
        for (int i : order) elim.add(r.nodes[(size_t)i]);
        ASSERT_EQ(net->setElimOrder(&elim, CHANGE_NONE, 0), nullptr);
        rept_hv* rep = CompileNetCliq(net, false, false, false, false);
        ASSERT_FALSE(rep && rep->severity >= ERROR_ERR) << rep->mesg;
    }

    // Rounds of one finding (a state or a likelihood) after retracting all:
    // one walk per clique against message by message, bit for bit, and
    // both against the enumeration.
    void RoundsAgainstMessageByMessage(RandomNet& rn, RandomNet& rt, int rounds, unsigned seed) {
        std::mt19937 rng(seed);
        const size_t count = rn.nodes.size();
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            RetractBoth();
            std::vector<int> state(count, -1);
            std::vector<std::vector<float>> lik(count);
            const size_t i = rng() % count;
            if (round % 2) {
                const int st = (int)(rng() % (unsigned)rn.nodes[i]->getNumStates());
                Finding(rn.nodes[i], st);
                Finding(rt.nodes[i], st);
                state[i] = st;
            } else {
                std::vector<float> l;
                for (int st = 0; st < rn.nodes[i]->getNumStates(); ++st) l.push_back(0.1f + 0.2f * (float)st);
                Likelihood(rn.nodes[i], l);
                Likelihood(rt.nodes[i], l);
                lik[i] = l;
            }
            ASSERT_TRUE(UpdateWith(net, 0));
            ASSERT_TRUE(UpdateWith(twin, INT_MAX));
            double peFused = 0, peSingly = 0;
            ASSERT_EQ(Bits(net, peFused), Bits(twin, peSingly));
            ASSERT_EQ(peFused, peSingly);
            std::vector<std::vector<double>> marg;
            const double pe = Enumerate(rn, state, lik, marg);
            EXPECT_NEAR(peFused / pe, 1, 1e-5);
            for (size_t j = 0; j < count; ++j)
                for (int st = 0; st < rn.nodes[j]->getNumStates(); ++st)
                    EXPECT_NEAR(rn.nodes[j]->beliefs[st], marg[j][(size_t)st], 2e-6) << "node " << j << " state " << st;
        }
    }
};

TEST_F(FusedWalkTest, OneWalkPerCliqueMatchesMessageByMessageBitForBit) {
    std::mt19937 rng(551);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        const bool extreme = trial % 3 == 1;
        RandomNet rn, rt;
        ASSERT_NO_FATAL_FAILURE(MakeTwins(rng, extreme ? 0.2 : 0, 20000, 11, rn, rt));
        const size_t count = rn.nodes.size();
        std::vector<int> state(count, -1);
        std::vector<std::vector<float>> lik(count);
        std::string log;
        std::uniform_real_distribution<float> u(0.05f, 1.0f);
        for (int step = 0; step < 12; ++step) {
            const size_t i = rng() % count;
            const int ns = rn.nodes[i]->getNumStates();
            const int action = (int)(rng() % 6);
            if (action == 0) {
                RetractBoth(state, lik, log, " retract-all");
            } else if (action <= 3) {
                EnterState(rn, rt, i, (int)(rng() % (unsigned)ns), state, lik, log);
            } else {
                std::vector<float> l;
                for (int s = 0; s < ns; ++s) l.push_back(u(rng));
                EnterLikelihood(rn, rt, i, l, state, lik, log);
            }
            SCOPED_TRACE(log);
            const bool okFused = UpdateWith(net, 0);
            const bool okSingly = UpdateWith(twin, INT_MAX);
            ASSERT_NO_FATAL_FAILURE(AgreeWithTwinAndEnumeration(okFused, okSingly, rn, state, lik, false));
        }
    }
}

// The vector steps eight cells wide against two and four wide: the same
// operations on every cell, so the same bits, on random nets large enough
// for long runs, with and without one walk per clique.
TEST_F(FusedWalkTest, WideAndNarrowVectorStepsGiveTheSameBits) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(909);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        const bool extreme = trial % 3 == 1;
        const int minCells = trial % 2 ? 0 : savedMin;
        RandomNet rn, rt;
        ASSERT_NO_FATAL_FAILURE(MakeTwins(rng, extreme ? 0.2 : 0, 4e6, 18, rn, rt));
        const size_t count = rn.nodes.size();
        for (int step = 0; step < 8; ++step) {
            const size_t i = rng() % count;
            if (step % 4 == 0) {
                RetractBoth();
            }
            if (step % 2) {
                const int st = (int)(rng() % (unsigned)rn.nodes[i]->getNumStates());
                Finding(rn.nodes[i], st);
                Finding(rt.nodes[i], st);
            } else {
                std::vector<float> l;
                for (int st = 0; st < rn.nodes[i]->getNumStates(); ++st) l.push_back(0.05f + 0.3f * (float)(st % 3));
                Likelihood(rn.nodes[i], l);
                Likelihood(rt.nodes[i], l);
            }
            ASSERT_NO_FATAL_FAILURE(UpdateBothWidths(net, twin, minCells));
        }
    }
}

// The same on public nets: water, whose cliques run to 589824 cells, where
// most walks go in long runs, and munin3, whose walks sum blocks onto
// separators by groups of every kind (fours in a row, then eights, pairs,
// stretches) (a net that is absent fails the test).
TEST_F(FusedWalkTest, WideAndNarrowVectorStepsGiveTheSameBitsOnLargeNets) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
    for (const char* name : {"water", "munin3"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(JOVIRA_NETS_DIR) + "/net/" + name + ".net";
        ASSERT_TRUE(std::ifstream(path).good()) << path << " is absent";
        std::unique_ptr<Bnet_bn> ownWide, ownNarrow;
        ASSERT_NO_FATAL_FAILURE(ReadCompiledTwice(path, ownWide, ownNarrow));
        Bnet_bn* wide = ownWide.get();
        Bnet_bn* narrow = ownNarrow.get();
        std::mt19937 rng(4);
        const int count = wide->nodes.num();
        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE(step);
            if (step % 3 == 0)
                for (Bnet_bn* n : {wide, narrow})
                    for (Bnode_bn* nd : n->nodes) nd->retractFindings();
            const int i = (int)(rng() % (unsigned)count);
            const int st = (int)(rng() % (unsigned)wide->nodes[i]->getNumStates());
            wide->nodes[i]->enterFinding(st, false, 0);
            narrow->nodes[i]->enterFinding(st, false, 0);
            ASSERT_NO_FATAL_FAILURE(UpdateBothWidths(wide, narrow, savedMin));
        }
    }
}

// A clique that takes no node table starts as ones and, walked once per
// direction, takes its first message by copy: a ring of six nodes whose
// triangulation makes such a clique, against message by message and the
// enumeration, after every retraction.
TEST_F(FusedWalkTest, CliqueWithoutTablesTakesItsFirstMessageByCopy) {
    RandomNet rn, rt;
    // Eliminating B, C and F first joins A to D and E: clique {A, D, E}
    // holds no family but A's, and A goes to a smaller clique.
    ASSERT_NO_FATAL_FAILURE(MakeTwinsOf({2, 2, 2, 3, 3, 2}, {{}, {0}, {0}, {1}, {2}, {3, 4}}, {1, 2, 5, 0, 3, 4}, rn, rt));
    // The ring's triangulation leaves some clique without a node table.
    int bare = 0;
    for (Clique_bn* c : net->junctree) {
        bool homes = false;
        for (Bnode_bn* nd : net->nodes) homes = homes || nd->homecliq == c;
        bare += !homes;
    }
    ASSERT_GT(bare, 0);
    RoundsAgainstMessageByMessage(rn, rt, 20, 77);
}

// A clique that sends to two separators, one within the other, in the same
// walk sums the smaller from the larger one's sums: three nodes A, B, D
// with two children each of all three (cliques {A, B, D, E} and
// {A, B, D, F}, the first the root), a child of A and B and a child each
// of A and of B alone: the second large clique sends to {A, B}, {A} and
// {B} in one walk.
TEST_F(FusedWalkTest, SumsOntoASeparatorWithinAnotherAreMadeFromItsSums) {
    RandomNet rn, rt;
    ASSERT_NO_FATAL_FAILURE(MakeTwinsOf({3, 3, 3, 3, 4, 2, 3, 2},
                                        {{}, {0}, {0, 1}, {0, 1, 2}, {0, 1, 2}, {0, 1}, {0}, {1}},
                                        {5, 6, 7, 3, 4, 0, 1, 2}, rn, rt));
    // Some clique has a separator within another of its separators that
    // is at most half the clique.
    bool nested = false;
    for (Clique_bn* c : net->junctree)
        for (size_t i = 0; i < c->seps.size(); ++i)
            for (size_t j = 0; j < c->seps.size(); ++j) {
                if (i == j || 2 * c->seps[j]->numCells() > c->numCells()) continue;
                bool within = true;
                for (Bnode_bn* nd : *c->seps[i]) within = within && c->seps[j]->indexOf(nd) >= 0;
                nested = nested || within;
            }
    ASSERT_TRUE(nested);
    RoundsAgainstMessageByMessage(rn, rt, 40, 91);
}

// The shape of a walk's inner block is kept and serves every later walk
// with the same inner dimensions, though the walk has fewer or more outer
// ones: a family of six nodes (clique {A, B, C, D, E, F} of 2880 cells, its
// inner block C to F) and a child of A, E and F (so that A and B stay two
// outer dimensions of the walk), rounds of one finding; a state of A or B
// takes that member out of the walk's outer dimensions.
TEST_F(FusedWalkTest, BlockShapesKeptServeWalksWithOtherOuterDimensions) {
    RandomNet rn, rt;
    ASSERT_NO_FATAL_FAILURE(MakeTwinsOf({3, 3, 4, 4, 4, 5, 2}, {{}, {}, {}, {}, {}, {0, 1, 2, 3, 4}, {0, 4, 5}},
                                        {6, 0, 1, 2, 3, 4, 5}, rn, rt));
    int large = 0;
    for (Clique_bn* c : net->junctree) large += c->numCells() == 2880;
    ASSERT_EQ(large, 1);
    // With the node tables written by the fill, the walk towards the root
    // is the same (one sum, nothing multiplied) whether A is held or not.
    LeaveFillsToWalks = false;
    RoundsAgainstMessageByMessage(rn, rt, 30, 5);
}

// A subtree without likelihoods sends again the message kept from the last
// propagation whose fills and held states it shared, instead of being
// walked: against a twin that walks every subtree, bit for bit, and the
// enumeration, over rounds that each start from retraction (so the tables
// are filled afresh) and enter a few findings, and that now and then
// change a table entry in place (the tables' pointers stay the same), so
// that a message kept from the old tables would be wrong.
TEST_F(FusedWalkTest, KeptMessagesOfSubtreesGiveTheSameBitsAsTheirWalks) {
    std::mt19937 rng(907);
    for (int trial = 0; trial < 50; ++trial) {
        SCOPED_TRACE(trial);
        const bool extreme = trial % 4 == 1;
        RandomNet rn, rt;
        ASSERT_NO_FATAL_FAILURE(MakeTwins(rng, extreme ? 0.2 : 0, 20000, 12, rn, rt));
        const size_t count = rn.nodes.size();
        const int minCells = trial % 2 ? 0 : INT_MAX;
        std::string log;
        for (int step = 0; step < 14; ++step) {
            RetractBoth();
            std::vector<int> state(count, -1);
            std::vector<std::vector<float>> lik(count);
            log += " |";
            EnterSomeFindings(rng, rn, rt, state, lik, log);
            if (rng() % 4 == 0) MoveTableRow(rn, rt, rng() % count, log);
            SCOPED_TRACE(log);
            SendKeptMessages = true;
            const bool okKept = UpdateWith(net, minCells);
            SendKeptMessages = false;
            const bool okWalked = UpdateWith(twin, minCells);
            ASSERT_NO_FATAL_FAILURE(AgreeWithTwinAndEnumeration(okKept, okWalked, rn, state, lik, true));
        }
    }
}

// A kept message is sent again only where taking the subtree's messages in
// by the walk back out makes the same cells: not where a walk towards
// clique 0 moved its table's scale into the factor (a rescaling between
// the products).  A chain A -> B -> C -> D whose tables make C = 1 and
// D = 1 each about 1e-10 likely: with both found, the middle clique's
// product of its table and the message from below is about 1e-20 and is
// moved back into range; the same findings round after round, against a
// twin that walks every subtree.
TEST_F(FusedWalkTest, KeptMessagesAreNotSentWhereAWalkMovedItsScale) {
    for (const std::vector<int>& order : {std::vector<int>{3, 2, 1, 0}, std::vector<int>{0, 1, 2, 3}}) {
        RandomNet rn, rt;
        ASSERT_NO_FATAL_FAILURE(MakeTwinsOf({3, 4, 3, 4}, {{}, {0}, {1}, {2}}, order, rn, rt));
        for (RandomNet* r : {&rn, &rt}) {
            // State 1 of C and of D about 1e-10 likely whatever the parent.
            for (int node : {2, 3}) {
                Bnode_bn* nd = r->nodes[(size_t)node];
                float* t = nd->rel.probs->data;
                const int ns = nd->getNumStates(), rows = nd->rel.probs->numEntries / ns;
                for (int row = 0; row < rows; ++row) {
                    float* p = t + row * ns;
                    const float tiny = 1e-10f * (float)(row + 1) / 3;
                    p[0] += p[1] - tiny;
                    p[1] = tiny;
                }
                nd->adjustForRelnChange(false, false);
            }
        }
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            RetractBoth();
            for (RandomNet* r : {&rn, &rt}) {
                Finding(r->nodes[2], 1);
                Finding(r->nodes[3], 1);
            }
            SendKeptMessages = true;
            const bool okKept = UpdateWith(net, 0);
            SendKeptMessages = false;
            const bool okWalked = UpdateWith(twin, 0);
            ASSERT_TRUE(okKept);
            ASSERT_NO_FATAL_FAILURE(AgreeWithTwinAndEnumeration(okKept, okWalked, rn, {-1, -1, 1, 1},
                                                                std::vector<std::vector<float>>(4), true));
        }
    }
}

// Kept messages follow tables replaced through the node's relation (a new
// array) and states made certain by a table (held without a finding): a
// chain A -> B -> C with a second child D of B and a child E of D; E's
// table is made certain of state 0, then soft again, while A takes and
// loses a finding; against a twin that walks every subtree and the
// enumeration.
TEST_F(FusedWalkTest, KeptMessagesFollowReplacedTablesAndStatesMadeCertain) {
    RandomNet rn, rt;
    ASSERT_NO_FATAL_FAILURE(
        MakeTwinsOf({3, 3, 2, 3, 2}, {{}, {0}, {1}, {1}, {3}}, {0, 2, 1, 3, 4}, rn, rt));
    const std::vector<float> soft{0.3f, 0.7f, 0.6f, 0.4f, 0.9f, 0.1f};
    const std::vector<float> certain{1, 0, 1, 0, 1, 0};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        if (round == 3 || round == 6) {
            for (RandomNet* r : {&rn, &rt}) CPT(r->nodes[4], round == 3 ? certain : soft);
        }
        RetractBoth();
        std::vector<int> state(5, -1);
        if (round % 2) {
            Finding(rn.nodes[0], round % 3);
            Finding(rt.nodes[0], round % 3);
            state[0] = round % 3;
        }
        SendKeptMessages = true;
        const bool okKept = UpdateWith(net, 0);
        SendKeptMessages = false;
        const bool okWalked = UpdateWith(twin, 0);
        ASSERT_TRUE(okKept);
        ASSERT_NO_FATAL_FAILURE(AgreeWithTwinAndEnumeration(okKept, okWalked, rn, state, std::vector<std::vector<float>>(5), true));
    }
}

// A large clique's node tables left to its first walk (multiplied in
// before its messages, the first copied) against a twin whose fill writes
// them first: bit for bit in beliefs, P(findings) and every clique table,
// and against the enumeration.  Rounds start from retraction or add
// findings to the last ones (states, which hold cliques the next fill
// leaves out, and likelihoods, which write the table of their home clique
// before any walk); now and then a table entry changes in place.  A
// quarter of the nets have extreme entries, where products may fall below
// the float range and the fill keeps such tables to itself, some after
// others were left.
TEST_F(FusedWalkTest, NodeTablesLeftToTheFirstWalkGiveTheSameBits) {
    ASSERT_NO_FATAL_FAILURE(SwitchAgainstTwin(1213, 50, 20000, 12, 14, 1, 5, LeaveFillsToWalks));
}

// The first tables of a clique's first walk multiplied together over the
// members they meet, before the walk, against a twin whose walk multiplies
// them in one by one: sequences of retractions, findings (before one update
// in two) and table rows moved in place (before one in three) as above,
// both nets leaving their node tables to the walks, bit for bit in every
// belief and clique table.  Nets of up to 13
// nodes with cliques up to 40000 cells, many of whose members are met by
// no node table of the clique (their tables are homed elsewhere).
TEST_F(FusedWalkTest, LeadingTablesMultipliedBeforeTheWalkGiveTheSameBits) {
    LeaveFillsToWalks = true;
    ASSERT_NO_FATAL_FAILURE(SwitchAgainstTwin(2026, 40, 40000, 13, 16, 2, 3, MultiplyLeadingTablesFirst));
}

// The same on a public net (failing when absent) whose cliques are large
// enough to be walked once per direction, where most leading tables are
// node tables and messages kept from subtrees, whose products are kept for
// later walks.  Findings are states of a configuration drawn from the net's
// tables, one more at each step, retracted every second step: messages
// kept from subtrees under findings give way to those made without, in
// the arrays that held them, and the other way round.
TEST_F(FusedWalkTest, LeadingTablesMultipliedBeforeTheWalkGiveTheSameBitsOnALargeNet) {
    const std::string path = std::string(JOVIRA_NETS_DIR) + "/net/munin3.net";
    ASSERT_TRUE(std::ifstream(path).good()) << path << " is absent";
    std::unique_ptr<Bnet_bn> ownFirst, ownOneByOne;
    ASSERT_NO_FATAL_FAILURE(ReadCompiledTwice(path, ownFirst, ownOneByOne));
    Bnet_bn* first = ownFirst.get();
    Bnet_bn* oneByOne = ownOneByOne.get();
    LeaveFillsToWalks = true;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0, 1);
    const int count = first->nodes.num();
    // A configuration drawn from the tables, parents before children.
    std::vector<int> value;
    auto draw = [&] {
        value.assign((size_t)count, -1);
        std::vector<int> ps;
        for (bool progress = true; progress;) {
            progress = false;
            for (int i = 0; i < count; ++i) {
                Bnode_bn* nd = first->nodes[i];
                if (value[(size_t)i] >= 0) continue;
                ps.clear();
                bool ready = true;
                for (Bnode_bn* p : nd->preds) {
                    ps.push_back(value[(size_t)first->nodes.indexOf(p)]);
                    ready = ready && ps.back() >= 0;
                }
                if (!ready) continue;
                const float* row = GetNodeProbs_bn(nd, ps.data());
                ASSERT_NE(row, nullptr);
                const double x = u(rng);
                double acc = 0;
                int st = nd->getNumStates() - 1;
                for (int k = 0; k < nd->getNumStates(); ++k)
                    if (x < (acc += row[k])) {
                        st = k;
                        break;
                    }
                value[(size_t)i] = st;
                progress = true;
            }
        }
    };
    int compared = 0;
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        if (step % 2 == 0) {
            for (Bnet_bn* n : {first, oneByOne})
                for (Bnode_bn* nd : n->nodes) nd->retractFindings();
            ASSERT_NO_FATAL_FAILURE(draw());
        }
        const int i = (int)(rng() % (unsigned)count);
        first->nodes[i]->enterFinding(value[(size_t)i], false, 0);
        oneByOne->nodes[i]->enterFinding(value[(size_t)i], false, 0);
        MultiplyLeadingTablesFirst = true;
        const bool okFirst = UpdateWith(first, savedMin);
        MultiplyLeadingTablesFirst = false;
        const bool okOneByOne = UpdateWith(oneByOne, savedMin);
        ASSERT_EQ(okFirst, okOneByOne);
        if (!okFirst) {
            // Of vanishing probability in float: both refuse them alike.
            ClearErrors_ihv(*env, XXX_ERR, false);
            continue;
        }
        ++compared;
        double peFirst = 0, peOneByOne = 0;
        ASSERT_EQ(Bits(first, peFirst), Bits(oneByOne, peOneByOne));
        ASSERT_EQ(peFirst, peOneByOne);
        ASSERT_EQ(TableBits(first), TableBits(oneByOne));
    }
    EXPECT_GE(compared, 9);
}

// The root the tables are shaped around against the cells walked twice
// counted path by path for every clique as root: random nets of up to 16
// nodes, whose trees often have their cheapest root elsewhere than clique
// 0.  With the choice switched off, clique 0 stays the root.
TEST_F(FusedWalkTest, TheRootPickedLeavesTheLeastToWalkTwice) {
    const int elsewhere = OverRootTwins(1717, 80, 16, false, [&](std::mt19937&, int, RandomNet&, RandomNet&) {
        ChooseTreeRoot = true;
        ASSERT_TRUE(UpdateWith(net, 0));
        ChooseTreeRoot = false;
        ASSERT_TRUE(UpdateWith(twin, 0));
        EXPECT_EQ(RootOf(twin), twin->junctree[0]);
        const Clique_bn* root = RootOf(net);
        double least = HUGE_VAL;
        for (const Clique_bn* c : net->junctree) least = std::min(least, TwiceWalked(net, c));
        EXPECT_LE(TwiceWalked(net, root), least * (1 + 1e-9) + 1e-9);
        if (net->junctree.num() < 3) {
            EXPECT_EQ(root, net->junctree[0]);
        }
        for (const Clique_bn* c : net->junctree) ASSERT_EQ(c->treeRoot, root);
    });
    EXPECT_GE(elsewhere, 10);
}

// Twins, one rooted where the choice puts it and one at clique 0, through
// retractions, findings, likelihoods and table rows moved in place: both
// fail or both give the enumeration's beliefs and probability of the
// findings (the products come in another order, so the bits may differ).
// One net in four passes maxima, whose max-marginals go message by message.
TEST_F(FusedWalkTest, TheRootPickedGivesTheEnumerationsBeliefs) {
    const int elsewhere = OverRootTwins(4242, 40, 14, true, [&](std::mt19937& rng, int trial, RandomNet& rn, RandomNet& rt) {
        const bool byMax = trial % 4 == 3;
        net->mpeMode = twin->mpeMode = byMax;
        const size_t count = rn.nodes.size();
        std::vector<int> state(count, -1);
        std::vector<std::vector<float>> lik(count);
        std::string log;
        for (int step = 0; step < 12; ++step) {
            if (step > 0 && rng() % 3) RetractBoth(state, lik, log, " |");
            EnterSomeFindings(rng, rn, rt, state, lik, log);
            if (rng() % 4 == 0) MoveTableRow(rn, rt, rng() % count, log);
            SCOPED_TRACE(log);
            ChooseTreeRoot = true;
            const bool okPicked = UpdateWith(net, 0);
            ChooseTreeRoot = false;
            const bool okFirst = UpdateWith(twin, 0);
            ASSERT_EQ(okPicked, okFirst);
            std::vector<std::vector<double>> marg, sums;
            const double pe = Enumerate(rn, state, lik, sums);
            if (byMax) (void)Enumerate(rn, state, lik, true, marg);
            else marg = sums;
            if (!okPicked) {
                ClearErrors_ihv(*env, XXX_ERR, false);
                EXPECT_LT(pe, 1e-30);
                continue;
            }
            if (pe < 1e-290) continue;
            if (!byMax) {
                EXPECT_NEAR(net->probFindings / pe, 1, 1e-4);
                EXPECT_NEAR(twin->probFindings / pe, 1, 1e-4);
            }
            for (size_t j = 0; j < count; ++j)
                for (int s = 0; s < rn.nodes[j]->getNumStates(); ++s) {
                    ASSERT_NEAR(rn.nodes[j]->beliefs[s], marg[j][(size_t)s], 2e-5) << "node " << j << " state " << s;
                    ASSERT_NEAR(rt.nodes[j]->beliefs[s], marg[j][(size_t)s], 2e-5) << "node " << j << " state " << s;
                }
        }
    });
    EXPECT_GE(elsewhere, 5);
}

// A product of node tables that falls below the float range is left to
// no walk: the fill makes it, checked, and notes the lost cell.  A chain
// A -> B -> C whose tables make A = 0 and then B = 0 about 1e-25 and 1e-20
// likely: the cell (A = 0, B = 0) of clique {A, B} comes to about 1e-45.
TEST_F(FusedWalkTest, NodeTablesWhoseProductUnderflowsAreNotLeftToTheWalk) {
    RandomNet rn, rt;
    ASSERT_NO_FATAL_FAILURE(MakeTwinsOf({2, 2, 3}, {{}, {0}, {1}}, {2, 1, 0}, rn, rt));
    for (RandomNet* r : {&rn, &rt}) {
        CPT(r->nodes[0], {1e-25f, 1.0f});
        CPT(r->nodes[1], {1e-20f, 1.0f, 0.5f, 0.5f});
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(LeftAgainstWritten(rn, rt, round % 2 ? 2 : -1));
        EXPECT_TRUE(LostMass(net));
        ASSERT_EQ(LostMass(net), LostMass(twin));
    }
}

// A node table with a row of zeros (a parent configuration that table makes
// impossible) sums to 0 there, not to 1: the message from its subtree is not
// 1 on every cell and must be sent.  A -> B -> C, C's row for B = 1 all
// zeros, under both elimination orders of the chain: the probability of the
// findings and every belief against the enumeration, as findings on A come
// and go.
TEST_F(FusedWalkTest, ARowOfZerosKeepsTheMessageFromItsSubtree) {
    for (const std::vector<int>& order : {std::vector<int>{2, 1, 0}, std::vector<int>{0, 1, 2}}) {
        RandomNet rn, rt;
        ASSERT_NO_FATAL_FAILURE(MakeTwinsOf({2, 2, 2}, {{}, {0}, {1}}, order, rn, rt));
        for (RandomNet* r : {&rn, &rt}) {
            CPT(r->nodes[0], {0.4f, 0.6f});
            CPT(r->nodes[1], {0.3f, 0.7f, 0.8f, 0.2f});
            CPT(r->nodes[2], {0.5f, 0.5f, 0.0f, 0.0f});
        }
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            ASSERT_NO_FATAL_FAILURE(LeftAgainstWritten(rn, rt, round % 2 ? 0 : -1));
        }
    }
}

// The fill keeps what it found of each node table (its least and largest
// entries) between updates: a table changed in place, at the same address
// and length, is looked at again.  The chain of the test above starts with
// plain tables, left to the walk; then their entries become the extreme
// ones in place, and the fill must keep them to itself and note the lost
// cell; then plain again.
TEST_F(FusedWalkTest, NodeTablesChangedInPlaceAreLookedAtAgain) {
    RandomNet rn, rt;
    ASSERT_NO_FATAL_FAILURE(MakeTwinsOf({2, 2, 3}, {{}, {0}, {1}}, {2, 1, 0}, rn, rt));
    const std::vector<std::vector<float>> plain{{0.4f, 0.6f}, {0.3f, 0.7f, 0.5f, 0.5f}};
    const std::vector<std::vector<float>> extreme{{1e-25f, 1.0f}, {1e-20f, 1.0f, 0.5f, 0.5f}};
    for (RandomNet* r : {&rn, &rt})
        for (int i = 0; i < 2; ++i) CPT(r->nodes[(size_t)i], plain[(size_t)i]);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const bool low = round == 2 || round == 3;
        if (round == 2 || round == 4)
            for (size_t i = 0; i < 2; ++i) TableInPlace(rn, rt, i, low ? extreme[i] : plain[i]);
        ASSERT_NO_FATAL_FAILURE(LeftAgainstWritten(rn, rt, round % 2 ? 2 : -1));
        EXPECT_EQ(LostMass(net), low);
        ASSERT_EQ(LostMass(net), LostMass(twin));
    }
}

// A small node table whose nodes come in another order than its clique's
// is left to the walk as a copy in the clique's order, kept while its
// entries stay the same.  N5's parents make one clique of all six nodes;
// N1 | N3 and N4 | N2 run opposite ways, so at least one of them is out of
// the clique's order.  Their entries change in place now and then: the
// copy must follow, bit for bit with a twin that writes its tables first.
TEST_F(FusedWalkTest, NodeTablesCopiedInTheCliquesOrderFollowTheirEntries) {
    RandomNet rn, rt;
    ASSERT_NO_FATAL_FAILURE(
        MakeTwinsOf({3, 3, 3, 3, 3, 2}, {{}, {3}, {}, {}, {2}, {0, 1, 2, 3, 4}}, {5, 4, 3, 2, 1, 0}, rn, rt));
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(0.05f, 1.0f);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        if (round % 3 == 2) {
            const size_t i = round % 2 ? 1 : 4;
            std::vector<float> e(9);
            for (int row = 0; row < 3; ++row) {
                float sum = 0;
                for (int j = 0; j < 3; ++j) sum += e[(size_t)(3 * row + j)] = u(rng);
                for (int j = 0; j < 3; ++j) e[(size_t)(3 * row + j)] /= sum;
            }
            TableInPlace(rn, rt, i, e);
        }
        ASSERT_NO_FATAL_FAILURE(LeftAgainstWritten(rn, rt, round % 2 ? 5 : -1));
    }
}

// A fill leaves the ones of an unheld separator unwritten: nothing reads
// them before a message writes every cell.  Every separator cell is made
// NaN before each update that fills the tables afresh (a reader of the
// unwritten ones would carry it into the beliefs); one walk per clique and
// message by message, against the enumeration.
TEST_F(FusedWalkTest, SeparatorOnesLeftUnwrittenAreNeverRead) {
    std::mt19937 rng(4421);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        RandomNet rn, rt;
        ASSERT_NO_FATAL_FAILURE(MakeTwins(rng, trial % 3 == 1 ? 0.2 : 0, 20000, 10, rn, rt));
        const size_t count = rn.nodes.size();
        std::string log;
        for (int step = 0; step < 8; ++step) {
            RetractBoth();
            std::vector<int> state(count, -1);
            std::vector<std::vector<float>> lik(count);
            log += " |";
            const int findings = (int)(rng() % 3);
            for (int f = 0; f < findings; ++f) {
                const size_t i = rng() % count;
                EnterState(rn, rt, i, (int)(rng() % (unsigned)rn.nodes[i]->getNumStates()), state, lik, log);
            }
            SCOPED_TRACE(log);
            for (Bnet_bn* n : {net, twin})
                for (Clique_bn* c : n->junctree)
                    for (Clique_bn* sep : c->seps)
                        for (int k = 0; sep->prob.data && k < sep->prob.size; ++k) sep->prob.data[k] = NAN;
            const bool okFused = UpdateWith(net, 0);
            const bool okSingly = UpdateWith(twin, INT_MAX);
            ASSERT_NO_FATAL_FAILURE(AgreeWithTwinAndEnumeration(okFused, okSingly, rn, state, lik, true));
        }
    }
}

}  // namespace

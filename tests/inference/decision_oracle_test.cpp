// Random influence diagrams against a decision tree solved by brute force.
//
// Each diagram has 1 to 3 decisions in a fixed sequence (each a parent of
// the next), chance nodes before, between and after them, and utility
// nodes over any of these.  Every decision remembers all that was seen and
// decided before it (no forgetting).  The oracle enumerates the whole joint
// table over the variables in the order they become known (what is seen
// before the first decision, the first decision, what is seen next, ...,
// what is never seen), sums out what is seen and maximises over each
// decision from the back: the maximal expected utility, each decision's
// expected utility per state with the earlier decisions made, and the best
// states for every history.  It uses nothing of the library but the nodes'
// tables as the test wrote them.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "infer_fixture.h"
#include "foundation/numparse.h"

namespace {

struct RandomID {
    // Chance and decision nodes in the order made (parents first).
    std::vector<Bnode_bn*> nodes;
    std::vector<bool> decision;
    std::vector<std::vector<int>> parents;
    std::vector<std::vector<float>> cpt;
    // Utility nodes: parents and tables.
    std::vector<std::vector<int>> uparents;
    std::vector<std::vector<float>> utable;
    std::vector<int> decisions;   // positions of the decisions, in their sequence
};

// The brute-force solution of a diagram with some decisions already made.
class DecisionTree {
public:
    DecisionTree(const RandomID& id, const std::vector<int>& made) : id_(id) {
        // Variables in the order they become known.
        const size_t n = id.nodes.size();
        std::vector<int> seenAt(n, (int)id.decisions.size());   // before which decision a chance node is seen
        for (size_t k = 0; k < id.decisions.size(); ++k)
            for (int p : id.parents[(size_t)id.decisions[k]])
                if (!id.decision[(size_t)p]) seenAt[(size_t)p] = std::min(seenAt[(size_t)p], (int)k);
        for (size_t k = 0; k <= id.decisions.size(); ++k) {
            for (size_t i = 0; i < n; ++i)
                if (!id.decision[i] && seenAt[i] == (int)k) vars_.push_back((int)i);
            if (k < id.decisions.size()) vars_.push_back(id.decisions[k]);
        }
        dims_.clear();
        for (int v : vars_) dims_.push_back(id.nodes[(size_t)v]->getNumStates());
        // The joint: P(chance | decisions) and P x U.
        size_t cells = 1;
        for (int d : dims_) cells *= (size_t)d;
        std::vector<double> p(cells), pu(cells);
        std::vector<int> x(n, 0), at(vars_.size(), 0);
        for (size_t c = 0; c < cells; ++c) {
            size_t rem = c;
            for (size_t j = vars_.size(); j-- > 0;) {
                x[(size_t)vars_[j]] = (int)(rem % (size_t)dims_[j]);
                rem /= (size_t)dims_[j];
            }
            double pr = 1;
            for (size_t i = 0; i < n; ++i) {
                if (id.decision[i]) continue;
                int row = 0;
                for (int q : id.parents[i]) row = row * id.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
                pr *= id.cpt[i][(size_t)(row * id.nodes[i]->getNumStates() + x[i])];
            }
            double u = 0;
            for (size_t k = 0; k < id.uparents.size(); ++k) {
                int row = 0;
                for (int q : id.uparents[k]) row = row * id.nodes[(size_t)q]->getNumStates() + x[(size_t)q];
                u += id.utable[k][(size_t)row];
            }
            p[c] = pr;
            pu[c] = pr * u;
        }
        // From the back: sum what is seen, maximise or read each decision.
        std::vector<int> dims = dims_;
        atDecision_.assign(id.decisions.size(), {});
        for (size_t j = vars_.size(); j-- > 0;) {
            const int v = vars_[j];
            const int nd = dims[j];
            if (id.decision[(size_t)v]) {
                const size_t k = (size_t)(std::find(id.decisions.begin(), id.decisions.end(), v) - id.decisions.begin());
                atDecision_[k] = {p, pu, dims};
            }
            const size_t outer = p.size() / (size_t)nd;
            std::vector<double> p2(outer, 0), pu2(outer, 0);
            int pick = -1;
            if (id.decision[(size_t)v]) {
                const size_t k = (size_t)(std::find(id.decisions.begin(), id.decisions.end(), v) - id.decisions.begin());
                if (k < made.size()) pick = made[k];
            }
            for (size_t o = 0; o < outer; ++o) {
                if (!id.decision[(size_t)v]) {
                    for (int s = 0; s < nd; ++s) {
                        p2[o] += p[o * (size_t)nd + (size_t)s];
                        pu2[o] += pu[o * (size_t)nd + (size_t)s];
                    }
                } else if (pick >= 0) {
                    p2[o] = p[o * (size_t)nd + (size_t)pick];
                    pu2[o] = pu[o * (size_t)nd + (size_t)pick];
                } else {
                    // What came before does not hang on this decision.
                    p2[o] = p[o * (size_t)nd];
                    double best = -HUGE_VAL;
                    for (int s = 0; s < nd; ++s) best = std::max(best, pu[o * (size_t)nd + (size_t)s]);
                    pu2[o] = best;
                }
            }
            p.swap(p2);
            pu.swap(pu2);
            dims.pop_back();
        }
        meu_ = pu[0] / p[0];
    }

    double maxExpectedUtility() const { return meu_; }

    // Decision k's expected utility per state, the earlier ones made as
    // given: its history averaged by its probability.
    std::vector<double> expectedUtilities(size_t k, const std::vector<int>& made) const {
        const Table& t = atDecision_[k];
        const int nd = t.dims.back();
        std::vector<double> num((size_t)nd, 0), den((size_t)nd, 0);
        forHistories(k, made, [&](size_t h, const std::vector<int>&) {
            for (int s = 0; s < nd; ++s) {
                num[(size_t)s] += t.pu[h * (size_t)nd + (size_t)s];
                den[(size_t)s] += t.p[h * (size_t)nd + (size_t)s];
            }
        });
        std::vector<double> eu((size_t)nd);
        for (int s = 0; s < nd; ++s) eu[(size_t)s] = num[(size_t)s] / den[(size_t)s];
        return eu;
    }

    // Calls f(history, values) for every history of decision k that agrees
    // with the decisions made; values holds each node's state (-1: not yet
    // known).
    template <class F>
    void forHistories(size_t k, const std::vector<int>& made, F&& f) const {
        const Table& t = atDecision_[k];
        const size_t len = t.dims.size() - 1;
        size_t histories = 1;
        for (size_t j = 0; j < len; ++j) histories *= (size_t)t.dims[j];
        std::vector<int> values(id_.nodes.size(), -1);
        for (size_t h = 0; h < histories; ++h) {
            size_t rem = h;
            for (size_t j = len; j-- > 0;) {
                values[(size_t)vars_[j]] = (int)(rem % (size_t)t.dims[j]);
                rem /= (size_t)t.dims[j];
            }
            bool agrees = true;
            for (size_t e = 0; e < made.size() && e < k; ++e)
                agrees = agrees && values[(size_t)id_.decisions[e]] == made[e];
            if (agrees) f(h, values);
        }
    }

    // The probability of a history and the expected utility of each state
    // of decision k after it.
    void history(size_t k, size_t h, double& prob, std::vector<double>& eu) const {
        const Table& t = atDecision_[k];
        const int nd = t.dims.back();
        prob = t.p[h * (size_t)nd];
        eu.assign((size_t)nd, 0);
        for (int s = 0; s < nd; ++s)
            eu[(size_t)s] = prob > 0 ? t.pu[h * (size_t)nd + (size_t)s] / prob : 0;
    }

private:
    struct Table {
        std::vector<double> p, pu;
        std::vector<int> dims;
    };
    const RandomID& id_;
    std::vector<int> vars_, dims_;
    std::vector<Table> atDecision_;
    double meu_ = 0;
};

class DecisionOracleTest : public InferTest {
protected:
    RandomID Make(std::mt19937& rng) {
        RandomID id;
        std::uniform_int_distribution<int> nChance(2, 6), nDec(1, 3), states(2, 3);
        std::uniform_real_distribution<float> prob(0.05f, 1.0f);
        std::uniform_int_distribution<int> util(-20, 100);
        const int chance = nChance(rng), decisions = nDec(rng);
        // Where the decisions stand among the chance nodes.
        std::vector<bool> kinds((size_t)(chance + decisions), false);
        for (int k = 0; k < decisions; ++k) kinds[(size_t)k] = true;
        std::shuffle(kinds.begin(), kinds.end(), rng);
        char name[32];
        for (size_t i = 0; i < kinds.size(); ++i) {
            const bool dec = kinds[i];
            std::snprintf(name, sizeof name, dec ? "D%zu" : "X%zu", i);
            id.nodes.push_back(Node(name, states(rng), dec ? DECISION_NODE : NATURE_NODE));
            id.decision.push_back(dec);
            id.parents.emplace_back();
            std::vector<int>& ps = id.parents.back();
            if (dec && !id.decisions.empty()) ps.push_back(id.decisions.back());
            // Up to two more parents among the nodes before (chance nodes
            // only for a decision: the earlier decisions are linked above).
            const int more = (int)(rng() % 3);
            for (int t = 0; t < more && i > 0; ++t) {
                const int q = (int)(rng() % i);
                if (dec && id.decision[(size_t)q]) continue;
                if (std::find(ps.begin(), ps.end(), q) != ps.end()) continue;
                ps.push_back(q);
            }
            for (int q : ps) Link(id.nodes[(size_t)q], id.nodes[i]);
            if (dec) id.decisions.push_back((int)i);
        }
        for (size_t i = 0; i < id.nodes.size(); ++i) {
            std::vector<float> t;
            if (!id.decision[i]) {
                int rows = 1;
                for (int q : id.parents[i]) rows *= id.nodes[(size_t)q]->getNumStates();
                const int ns = id.nodes[i]->getNumStates();
                for (int r = 0; r < rows; ++r) {
                    std::vector<float> row;
                    float sum = 0;
                    for (int s = 0; s < ns; ++s) {
                        row.push_back(prob(rng));
                        sum += row.back();
                    }
                    for (float v : row) t.push_back(v / sum);
                }
                CPT(id.nodes[i], t);
            }
            id.cpt.push_back(t);
        }
        const int utilities = 1 + (int)(rng() % 2);
        for (int k = 0; k < utilities; ++k) {
            std::snprintf(name, sizeof name, "U%d", k);
            Bnode_bn* u = Node(name, 0, UTILITY_NODE);
            std::vector<int> ps;
            const int count = 1 + (int)(rng() % 3);
            for (int t = 0; t < count; ++t) {
                const int q = (int)(rng() % id.nodes.size());
                if (std::find(ps.begin(), ps.end(), q) == ps.end()) ps.push_back(q);
            }
            // Every diagram's utility hangs on some decision.
            if (k == 0 && std::none_of(ps.begin(), ps.end(), [&](int q) { return id.decision[(size_t)q]; }))
                ps.push_back(id.decisions[rng() % id.decisions.size()]);
            int rows = 1;
            for (int q : ps) {
                Link(id.nodes[(size_t)q], u);
                rows *= id.nodes[(size_t)q]->getNumStates();
            }
            std::vector<float> t;
            for (int r = 0; r < rows; ++r) t.push_back((float)util(rng));
            float* a = new float[t.size()];
            std::copy(t.begin(), t.end(), a);
            u->rel.setRealTable(a);
            id.uparents.push_back(ps);
            id.utable.push_back(t);
        }
        net->autoupdate = false;
        return id;
    }

    // The state the decision's policy table gives for these values of the
    // nodes, or -2 when the table reads a node not yet known.
    static int PolicyFor(const RandomID& id, Bnode_bn* d, const std::vector<int>& values) {
        if (!d->rel.determin) return -2;
        int idx = 0;
        for (int j = 0; j < d->preds.num(); ++j) {
            Bnode_bn* p = d->preds[j];
            const auto it = std::find(id.nodes.begin(), id.nodes.end(), p);
            if (it == id.nodes.end()) return -2;
            const int v = values[(size_t)(it - id.nodes.begin())];
            if (v < 0) return -2;
            idx = idx * p->getNumStates() + v;
        }
        return d->rel.determin[idx];
    }
};

TEST_F(DecisionOracleTest, RandomDiagramsMatchTheDecisionTree) {
    std::mt19937 rng(20261215);
    for (int trial = 0; trial < 250; ++trial) {
        SCOPED_TRACE(trial);
        delete net;
        net = new Bnet_bn("ID", env);
        const RandomID id = Make(rng);
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        std::vector<int> made;
        for (size_t k = 0; k <= id.decisions.size(); ++k) {
            SCOPED_TRACE("decisions made: " + std::to_string(k));
            const DecisionTree tree(id, made);
            const double meu = tree.maxExpectedUtility();
            const double tol = 2e-3 * (1 + std::fabs(meu)) + 1e-3;
            EXPECT_NEAR(NetExpectedUtility(*net), meu, tol);
            if (k == id.decisions.size()) break;
            Bnode_bn* d = id.nodes[(size_t)id.decisions[k]];
            const std::vector<double> want = tree.expectedUtilities(k, made);
            const std::vector<float> got = EU(d);
            ASSERT_EQ(got.size(), want.size());
            for (size_t s = 0; s < want.size(); ++s) EXPECT_NEAR(got[s], want[s], tol) << d->getName() << " state " << s;
            // The policy picks a best state for every history that can
            // happen, reading only nodes already known.
            tree.forHistories(k, made, [&](size_t h, const std::vector<int>& values) {
                double prob = 0;
                std::vector<double> eu;
                tree.history(k, h, prob, eu);
                if (prob < 1e-9) return;
                const int chosen = PolicyFor(id, d, values);
                ASSERT_GE(chosen, 0) << d->getName() << " reads a node not known when it is made";
                const double best = *std::max_element(eu.begin(), eu.end());
                EXPECT_GE(eu[(size_t)chosen], best - tol) << d->getName() << " history " << h;
            });
            if (HasFailure()) return;
            const int s = (int)(rng() % (unsigned)d->getNumStates());
            made.push_back(s);
            Finding(d, s);
        }
        if (HasFailure()) return;
    }
}

}  // namespace

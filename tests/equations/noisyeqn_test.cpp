// Noisy-max and noisy-OR equations: their texts byte for byte, texts that
// do not fit their buffer, the parameters read back, the distributions the
// equations give against the noisy-max and noisy-OR formulas computed here,
// and the splitting of noisy-OR nodes into chains (checked against the
// formula, against its undo, and against failures half way).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "support/net_text.h"
#include "editing/linkedits.h"
#include "equations/eqneval.h"
#include "equations/eqntable.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "equations/noisymax.h"
#include "foundation/strin.h"
#include "foundation/vect.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "visual/vnet.h"

namespace {

char** Names(std::initializer_list<const char*> names) {
    char** out = new char*[names.size()];
    size_t i = 0;
    for (const char* n : names) out[i++] = n ? NewStrCopy_hv(n) : nullptr;
    return out;
}

class NoisyEqnTest : public NetTest {
protected:
    Bnode_bn* Node(const char* name, int states, std::initializer_list<const char*> stateNames = {}) {
        Bnode_bn* nd = net->newNode(name, states);
        if (stateNames.size()) nd->var.statenames = Names(stateNames);
        return nd;
    }
    static std::string Eqn(const Bnode_bn* node) { return node->rel.eqntext ? node->rel.eqntext : ""; }

    // The value of the node's compiled equation for its own value `self`
    // and the parents' values `parents` (in link order).
    double Eval(Bnode_bn* node, const std::vector<double>& parents, double self) {
        ProbFunc_hv* pf = node->rel.getEqnCompiled();
        EXPECT_NE(pf, nullptr) << Eqn(node);
        if (!pf) return NAN;
        std::vector<double> in(parents);
        in.push_back(self);
        vec_hv<double> scratch;
        const double* args = ReorderArgs_hv(in.data(), node->rel.argorder, (int)in.size(), scratch);
        double result = 0;
        rept_hv* r = eval_num_eqn(pf->func->body.tree, net->eqncontext, args, &result);
        EXPECT_EQ(r, nullptr) << Mesg(r);
        return result;
    }
};

// ---- Texts ---------------------------------------------------------------------------------

TEST_F(NoisyEqnTest, TextsAreWrittenByteForByteAndReadBack) {
    Bnode_bn* a = Node("A", 2, {"a0", "a1"});
    Bnode_bn* x = Node("X", 2, {"false", "true"});
    Bnode_bn* y = Node("Y", 2, {"false", "true"});   // no parents
    Bnode_bn* z = Node("Z", 2, {"false", "true"});
    Bnode_bn* b = Node("B", 2);
    ASSERT_EQ(AddLink_ibn(a, x), nullptr);
    ASSERT_EQ(AddLink_ibn(a, z), nullptr);
    ASSERT_EQ(AddLink_ibn(b, z), nullptr);
    const double maxParams[] = {0.9, 0.1, 1, 0, 0.2, 0.8};
    struct Case {
        const char* what;
        Bnode_bn* node;
        bool noisyOr;
        std::vector<double> params;
        bool condense;
        const char* text;
    } cases[] = {
        {"noisy-max", x, false, {maxParams, maxParams + 6}, false,
         "P (X | A) = \n"
         "NoisyMaxTableDist (X,  2,\n"
         "\n"
         "   1,     0,          A == a0,\n"
         "   0.2,   0.8,        A == a1,\n"
         "\n"
         "   0.9,   0.1,        true)"},
        {"noisy-max, no-effect rows left out", x, false, {maxParams, maxParams + 6}, true,
         "P (X | A) = \n"
         "NoisyMaxTableDist (X,  2,\n"
         "\n"
         "   0.2,   0.8,        A == a1,\n"
         "\n"
         "   0.9,   0.1,        true)"},
        {"noisy-max without parents", y, false, {0.25, 0.75}, false,
         "P (Y | ) = \nNoisyMaxTableDist (Y,  2,\n\n   0.25,  0.75,       true)"},
        {"noisy-max, unnamed parent states and wide values", z, false,
         {0.5, 0.5, 1, 0, 1e-300, 1, 0.125, 0.875, 1, 0}, true,
         "P (Z | A, B) = \n"
         "NoisyMaxTableDist (Z,  2,\n"
         "\n"
         "   1e-300, 1,         A == a1,\n"
         "\n"
         "   0.125, 0.875,      B == #0,\n"
         "\n"
         "   0.5,   0.5,        true)"},
        {"noisy-OR", z, true, {0.01, 0.9, 0.8}, false,
         "P (Z | A, B) = \nNoisyOrDist (Z, 0.01,\n   A, 0.9,\n   B, 0.8)"},
        {"noisy-OR without parents", y, true, {0.3}, false, "P (Y | ) = \nNoisyOrDist (Y, 0.3)"},
        // Values six digits can't hold are written in full, so that they
        // read back as the same numbers.
        {"noisy-OR of long values", z, true, {1.0 / 3, 0.1 + 0.2, 2.0 / 3}, false,
         "P (Z | A, B) = \nNoisyOrDist (Z, 0.3333333333333333,\n   A, 0.30000000000000004,\n   B, 0.6666666666666666)"},
    };
    for (const Case& c : cases) {
        rept_hv* r = c.noisyOr ? c.node->makeIntoNoisyOr(c.params.data())
                               : c.node->makeIntoNoisyMax(c.params.data(), c.condense);
        EXPECT_EQ(r, nullptr) << c.what << ": " << Mesg(r);
        EXPECT_EQ(Eqn(c.node), c.text) << c.what;
        // What was written compiles against the node's parents.
        EXPECT_NE(c.node->rel.getEqnCompiled(), nullptr) << c.what;
        if (c.noisyOr) {
            std::vector<double> back(c.params.size(), -1);
            ASSERT_TRUE(GetNoisyOrParams(*c.node, back.data())) << c.what;
            EXPECT_EQ(back, c.params) << c.what;
        } else {
            EXPECT_FALSE(GetNoisyOrParams(*c.node, std::vector<double>(3).data())) << c.what;
        }
    }
    // The buffer form of the header takes p as probabilistic too and is
    // bounded; the string form only P.
    char buf[64];
    EXPECT_EQ(std::string(buf, MakeEqnHeader(*z, 'p', buf, sizeof buf)), "p (Z | A, B)");
    strin_hv header;
    MakeEqnHeader(*z, 'p', header);
    EXPECT_EQ(Text(header), "Z (A, B)");
    EXPECT_EQ(std::string(buf, MakeEqnHeader(*z, 'f', buf, sizeof buf)), "Z (A, B)");
    EXPECT_EQ(std::string(buf, MakeEqnHeader(*z, 'P', buf, 5)), "P (Z");
}

// A text is never cut to fit: for every buffer size it is whole or an
// error with an empty buffer, and nothing past the buffer is written.  The
// size the makers allocate is enough for long names and wide numbers.
TEST_F(NoisyEqnTest, NoisyMaxTextNeverPassesItsBuffer) {
    const std::string longName(30, 'q');
    Bnode_bn* p = Node(longName.c_str(), 3);
    p->var.statenames = Names({longName.c_str(), "s", longName.c_str()});
    Bnode_bn* x = Node("X", 3);
    ASSERT_EQ(AddLink_ibn(p, x), nullptr);
    std::vector<double> params((size_t)NumCIParams(*x));
    for (size_t i = 0; i < params.size(); ++i) params[i] = -1.2345678901234e-300 * (double)(i + 1);
    const long long max = MaxSizeNoisyMaxEqn(*x);
    std::vector<char> whole((size_t)max + 1);
    ASSERT_EQ(MakeNoisyMaxEqn(*x, params.data(), whole.data(), max + 1, true, false), nullptr);
    const std::string full(whole.data());
    ASSERT_LE((long long)full.size() + 1, max + 1);
    for (long long size = 0; size <= (long long)full.size() + 2; ++size) {
        std::vector<char> buf((size_t)size + 8, '#');
        rept_hv* r = MakeNoisyMaxEqn(*x, params.data(), buf.data(), size, true, false);
        for (size_t k = (size_t)size; k < buf.size(); ++k) ASSERT_EQ(buf[k], '#') << "size " << size;
        if (size >= (long long)full.size() + 1) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(std::string(buf.data()), full);
        } else {
            ASSERT_NE(r, nullptr) << "size " << size;
            EXPECT_EQ(r->number, -5870);
            if (size > 0) {
                EXPECT_EQ(buf[0], 0);
            }
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// ---- Parameter routines -------------------------------------------------------------------------

TEST_F(NoisyEqnTest, ParameterRoutinesAgreeWithEnumeration) {
    Bnode_bn* x = Node("X", 3);
    ASSERT_EQ(AddLink_ibn(Node("A", 2), x), nullptr);
    ASSERT_EQ(AddLink_ibn(Node("B", 4), x), nullptr);
    EXPECT_EQ(NumCIParams(*x), 21);
    std::vector<double> fill(21, -1);
    FillCIParams(*x, fill.data());
    for (int i = 0; i < 21; ++i) EXPECT_EQ(fill[(size_t)i], i % 3 == 0 ? 1 : 0) << i;

    double b2[] = {0.2, 0.8, 0};
    const double a2[] = {0.5, 0.5, 0};
    MultCIMaxVects(*x, a2, b2);
    EXPECT_NEAR(b2[0], 0.1, 1e-15);
    EXPECT_NEAR(b2[1], 0.9, 1e-15);
    // The distribution of the larger of two independent draws, enumerated.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int round = 0; round < 20; ++round) {
        double a[3], b[3], sa = 0, sb = 0;
        for (int i = 0; i < 3; ++i) sa += a[i] = u(gen), sb += b[i] = u(gen);
        for (int i = 0; i < 3; ++i) a[i] /= sa, b[i] /= sb;
        double expect[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) expect[std::max(i, j)] += a[i] * b[j];
        MultCIMaxVects(*x, a, b);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], expect[i], 1e-12);
    }
}

// P(X <= x) is the product of the cumulative sums of the leak row and of
// each parent's row for its state; the equation's probabilities are the
// differences.
TEST_F(NoisyEqnTest, NoisyMaxEquationGivesTheNoisyMaxFormula) {
    Bnode_bn* a = Node("A", 2);
    Bnode_bn* b = Node("B", 3, {"lo", "mid", "hi"});
    Bnode_bn* x = Node("X", 3);
    ASSERT_EQ(AddLink_ibn(a, x), nullptr);
    ASSERT_EQ(AddLink_ibn(b, x), nullptr);
    const int S = 3;
    std::vector<double> params((size_t)NumCIParams(*x));
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(0.05, 1);
    for (size_t row = 0; row < params.size() / S; ++row) {
        double s = 0;
        for (int k = 0; k < S; ++k) s += params[row * S + k] = u(gen);
        for (int k = 0; k < S; ++k) params[row * S + k] /= s;
    }
    // One parent row with no effect, left out of the condensed text.
    params[3] = 1, params[4] = 0, params[5] = 0;
    for (bool condense : {false, true}) {
        ASSERT_EQ(x->makeIntoNoisyMax(params.data(), condense), nullptr);
        std::vector<double> cpt(18);
        for (int sa = 0; sa < 2; ++sa)
            for (int sb = 0; sb < 3; ++sb) {
                const double* rows[] = {&params[0], &params[(size_t)(1 + sa) * S], &params[(size_t)(3 + sb) * S]};
                double prevCum = 0;
                for (int k = 0; k < S; ++k) {
                    double cum = 1;
                    for (const double* row : rows) {
                        double c = 0;
                        for (int j = 0; j <= k; ++j) c += row[j];
                        cum *= c;
                    }
                    EXPECT_NEAR(Eval(x, {(double)sa, (double)sb}, k), cum - prevCum, 1e-12)
                        << "condense " << condense << " A=" << sa << " B=" << sb << " X=" << k;
                    cpt[(size_t)((sa * 3 + sb) * S + k)] = cum - prevCum;
                    prevCum = cum;
                }
            }
        // The table built from the equation holds the same rows.
        ASSERT_EQ(EqnToTable(*x, 1, false, true, nullptr), nullptr) << LastErrorMesg();
        ASSERT_TRUE(x->rel.hasCPT());
        for (size_t i = 0; i < cpt.size(); ++i) EXPECT_NEAR(x->rel.probs->data[i], cpt[i], 1e-6) << i;
    }
}

// ---- Decomposition ---------------------------------------------------------------------------------

class NoisyDecompTest : public NoisyEqnTest {
protected:
    Bnode_bn* x = nullptr;
    std::vector<Bnode_bn*> parents;
    Vnet_hv* vn = nullptr;

    // X over `n` parents P1 ... Pn (or A, B, C for three), noisy-OR with the
    // leak and probabilities given, shown in a visual net.
    void Build(const std::vector<double>& params) {
        const int n = (int)params.size() - 1;
        for (int i = 0; i < n; ++i) {
            std::string name = n == 3 ? std::string(1, (char)('A' + i)) : "P" + std::to_string(i + 1);
            parents.push_back(Node(name.c_str(), 2, {"false", "true"}));
        }
        x = Node("X", 2, {"false", "true"});
        for (Bnode_bn* p : parents) ASSERT_EQ(AddLink_ibn(p, x), nullptr);
        ASSERT_EQ(x->makeIntoNoisyOr(params.data()), nullptr);
        vn = new Vnet_hv(nullptr, NewStrCopy_hv("V1"));
        vn->linkWithReal(nullptr, *net);
        GetOrMakeVnode(x, vn, coord_hv(300, 200));
        ClearErrors_ihv(*env, XXX_ERR, false);
    }

    // P(X = true | parents) over the decomposed chain, by summing out each
    // new node in turn (each node's equation evaluated directly).
    double ChainProb(Bnode_bn* node, const std::vector<int>& states) {
        std::vector<double> in;
        double p = 1;
        // Each parent of a chain node is an original parent (its state) or
        // a new node (summed over).
        std::vector<Bnode_bn*> inner;
        for (Bnode_bn* pr : node->preds)
            if (std::find(parents.begin(), parents.end(), pr) == parents.end()) inner.push_back(pr);
        if (inner.empty()) {
            for (Bnode_bn* pr : node->preds) in.push_back(states[(size_t)(std::find(parents.begin(), parents.end(), pr) - parents.begin())]);
            return Eval(node, in, 1);
        }
        EXPECT_EQ(inner.size(), 1u);
        const double pm = ChainProb(inner[0], states);
        double total = 0;
        for (int m = 0; m < 2; ++m) {
            in.clear();
            for (Bnode_bn* pr : node->preds)
                in.push_back(pr == inner[0] ? m
                                            : states[(size_t)(std::find(parents.begin(), parents.end(), pr) - parents.begin())]);
            total += (m ? pm : 1 - pm) * Eval(node, in, 1);
        }
        (void)p;
        return total;
    }
};

TEST_F(NoisyDecompTest, ThreeParentsBecomeAChainWithTheSameDistribution) {
    Build({0.01, 0.9, 0.8, 0.7});
    ASSERT_EQ(DecomposeEqn(*x), nullptr) << LastErrorMesg();
    ASSERT_EQ(net->nodes.num(), 5);
    Bnode_bn* m = net->nodes[4];
    EXPECT_STREQ(m->getName(), "X_1s");
    EXPECT_EQ(Eqn(m), "P (X_1s | A, B) = \nNoisyOrDist (X_1s, 0,\n   A, 0.9,\n   B, 0.8)");
    EXPECT_EQ(Eqn(x), "P (X | X_1s, C) = \nNoisyOrDist (X, 0.01,\n   X_1s, 1,\n   C, 0.7)");
    ASSERT_EQ(x->preds.num(), 2);
    EXPECT_EQ(x->preds[0], m);
    EXPECT_EQ(x->preds[1], parents[2]);
    // Shown above the node, as a shape.
    ASSERT_EQ(m->vns.num(), 1);
    EXPECT_EQ(m->vns[0]->dispForm, SHAPE_NODEDISP);
    EXPECT_EQ(m->vns[0]->centre, coord_hv(300, 170));
    for (int s = 0; s < 8; ++s) {
        const std::vector<int> st = {s >> 2 & 1, s >> 1 & 1, s & 1};
        double off = 1 - 0.01;
        const double q[] = {0.9, 0.8, 0.7};
        for (int i = 0; i < 3; ++i)
            if (st[(size_t)i]) off *= 1 - q[i];
        EXPECT_NEAR(ChainProb(x, st), 1 - off, 1e-6) << s;
    }
}

// The chain's tables, compiled, give P(X | A, B, C) of the original
// node's table.
TEST_F(NoisyDecompTest, InferenceOverTheChainGivesTheOriginalTable) {
    Build({0.01, 0.9, 0.8, 0.7});
    ASSERT_EQ(EqnToTable(*x, 1, false, true, nullptr), nullptr) << LastErrorMesg();
    const std::vector<float> original(x->rel.probs->data, x->rel.probs->data + 16);
    ASSERT_EQ(x->clearTables(), Okay_rept_hv);
    ASSERT_EQ(DecomposeEqn(*x), nullptr) << LastErrorMesg();
    for (Bnode_bn* p : parents) ASSERT_EQ(p->setProbsTable(new float[2]{0.5f, 0.5f}, true, REGULAR_CHECK), nullptr);
    BndList_bn chain;
    for (Bnode_bn* nd : net->nodes)
        if (nd->rel.eqntext) chain.add(nd);
    ASSERT_EQ(chain.num(), 2);
    ASSERT_EQ(EqnsToTables(chain, 1, false, true, nullptr), nullptr) << LastErrorMesg();
    CompileNet_bn(net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    for (int s = 0; s < 8; ++s) {
        RetractNetFindings_bn(net);
        for (int i = 0; i < 3; ++i) EnterFinding_bn(parents[(size_t)i], s >> (2 - i) & 1);
        const float* bel = GetNodeBeliefs_bn(x);
        ASSERT_NE(bel, nullptr) << LastErrorMesg();
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(bel[k], original[(size_t)(s * 2 + k)], 1e-6) << s << " " << k;
    }
}

TEST_F(NoisyDecompTest, ManyParentsInAnyHeaderOrderKeepTheFormula) {
    const std::vector<double> params = {0.05, 0.3, 0.5, 0.25, 0.9, 0.6};
    Build(params);
    // The same relation written with the parents listed in another order
    // than the links.
    ASSERT_EQ(x->setEquation(NewCopy("P (X | P5, P3, P1, P2, P4) = NoisyOrDist (X, 0.05, P5, 0.6, P3, 0.25, P1, 0.3, "
                                     "P2, 0.5, P4, 0.9)"),
                             nullptr, 0, REGULAR_CHECK),
              nullptr);
    ASSERT_EQ(DecomposeEqns(List({x})), nullptr) << LastErrorMesg();
    EXPECT_EQ(net->nodes.num(), 6 + 3);
    for (int s = 0; s < 32; ++s) {
        std::vector<int> st;
        double off = 1 - params[0];
        for (int i = 0; i < 5; ++i) {
            st.push_back(s >> i & 1);
            if (st.back()) off *= 1 - params[(size_t)i + 1];
        }
        EXPECT_NEAR(ChainProb(x, st), 1 - off, 1e-6) << s;
    }
}

TEST_F(NoisyDecompTest, RefusalsAndNodesLeftAlone) {
    Build({0.01, 0.9, 0.8, 0.7});
    net->undoer.setNumUndos(100, 0);
    const std::string before = WrittenNetText(env, net);
    struct Case {
        const char* what;
        const char* eqn;   // null: a node of two parents
        rept_hv* expect;   // null: -2291
    } cases[] = {
        {"a named constant as probability", "P (X | A, B, C) = NoisyOrDist (X, 0.01, A, pi / 4, B, 0.8, C, 0.7)",
         nullptr},
        {"a negated trigger", "P (X | A, B, C) = NoisyOrDist (X, 0.01, !A, 0.9, B, 0.8, C, 0.7)", nullptr},
        {"a repeated trigger", "P (X | A, B, C) = NoisyOrDist (X, 0.01, A, 0.9, A, 0.8, C, 0.7)", nullptr},
        {"another distribution", "P (X | A, B, C) = A && B ? 0.3 : 0.4", nullptr},
        {"a number as trigger", "P (X | A, B, C) = NoisyOrDist (X, 0.01, A, 0.9, 1, 0.5, B, 0.8, C, 0.7)", nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(x->setEquation(NewCopy(c.eqn), nullptr, 0, REGULAR_CHECK), nullptr) << c.what;
        const std::string text = WrittenNetText(env, net);
        rept_hv* r = DecomposeEqn(*x);
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(r->number, -2291) << c.what;
        EXPECT_EQ(WrittenNetText(env, net), text) << c.what;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // Two parents: nothing to do.
    Bnode_bn* y = Node("Y", 2, {"false", "true"});
    ASSERT_EQ(AddLink_ibn(parents[0], y), nullptr);
    ASSERT_EQ(AddLink_ibn(parents[1], y), nullptr);
    const double two[] = {0.1, 0.2, 0.3};
    ASSERT_EQ(y->makeIntoNoisyOr(two), nullptr);
    const std::string text = WrittenNetText(env, net);
    EXPECT_EQ(DecomposeEqn(*y), NoReq_rept_hv);
    EXPECT_EQ(DecomposeEqns(BndList_bn()), NoReq_rept_hv);
    EXPECT_EQ(WrittenNetText(env, net), text);
}

// The whole decomposition is one undo step; undoing it gives back the net
// byte for byte.
TEST_F(NoisyDecompTest, UndoGivesBackTheNetByteForByte) {
    Build({0.01, 0.9, 0.8, 0.7, 0.6});
    // The node had a table and link names, which decomposition drops.
    ASSERT_EQ(x->setLinkName(1, NewCopy("second"), 0, REGULAR_CHECK), nullptr);
    ASSERT_EQ(x->setEquation(NewCopy("P (X | P1, second, P3, P4) = NoisyOrDist (X, 0.01, P1, 0.9, second, 0.8, P3, "
                                     "0.7, P4, 0.6)"),
                             nullptr, 0, REGULAR_CHECK),
              nullptr);
    std::vector<float> cpt(32, 0.5f);
    float* table = new float[32];
    std::copy(cpt.begin(), cpt.end(), table);
    ASSERT_EQ(x->setProbsTable(table, true, REGULAR_CHECK), nullptr);
    net->undoer.setNumUndos(100, 0);
    net->docn.whenchanged = 1000000000;
    for (Bnode_bn* nd : net->nodes) nd->docn.whenchanged = 1000000000;
    const std::string before = WrittenNetText(env, net);
    ASSERT_EQ(DecomposeEqns(List({x})), nullptr) << LastErrorMesg();
    const std::string after = WrittenNetText(env, net);
    EXPECT_NE(after, before);
    ASSERT_EQ(UndoNetLastOper_bn(reinterpret_cast<net_bn*>(net), -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    ASSERT_EQ(RedoNetOper_bn(reinterpret_cast<net_bn*>(net), -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), after);
}

// A failure at any edit of a decomposition leaves the net as it was,
// byte for byte, whether or not it records undo; undoing the failed
// operation's group changes nothing more.
TEST_F(NoisyDecompTest, AFailureAtAnyEditGivesTheNetBack) {
    for (bool undo : {false, true}) {
        int failures = 0;
        for (int step = 0;; ++step) {
            NetTest::TearDown();
            NetTest::SetUp();
            parents.clear();
            Build({0.01, 0.9, 0.8, 0.7, 0.6, 0.5});
            ASSERT_EQ(x->setLinkName(2, NewCopy("third"), 0, REGULAR_CHECK), nullptr);
            ASSERT_EQ(x->setEquation(NewCopy("P (X | P1, P2, third, P4, P5) = NoisyOrDist (X, 0.01, P1, 0.9, P2, 0.8, "
                                             "third, 0.7, P4, 0.6, P5, 0.5)"),
                                     nullptr, 0, REGULAR_CHECK),
                      nullptr);
            float* table = new float[64];
            for (int i = 0; i < 64; ++i) table[i] = i % 2 ? 0.25f : 0.75f;
            ASSERT_EQ(x->setProbsTable(table, true, REGULAR_CHECK), nullptr);
            if (undo) net->undoer.setNumUndos(1000, 0);
            // Changed long ago, so that a change stamped now shows.
            net->docn.whenchanged = 1000000000;
            for (Bnode_bn* nd : net->nodes) nd->docn.whenchanged = 1000000000;
            const std::string before = WrittenNetText(env, net);
            DecomposeFailAfter_TLS = step;
            rept_hv* r = DecomposeEqns(List({x}));
            const bool stopped = DecomposeFailAfter_TLS < 0;
            DecomposeFailAfter_TLS = -1;
            if (!stopped) {
                EXPECT_EQ(r, nullptr) << Mesg(r);
                break;
            }
            ++failures;
            ASSERT_NE(r, nullptr) << step;
            EXPECT_EQ(r->number, -5871);
            EXPECT_EQ(net->nodes.num(), 6) << step;
            EXPECT_EQ(WrittenNetText(env, net), before) << "edit " << step << ", undo " << undo;
            if (undo) {
                UndoNetLastOper_bn(reinterpret_cast<net_bn*>(net), -1);
                EXPECT_EQ(WrittenNetText(env, net), before) << "edit " << step << " undone";
            }
            ClearErrors_ihv(*env, XXX_ERR, false);
        }
        // Two edits before the chain, four for each new node (made, two
        // links, its equation) and four for the node itself.
        EXPECT_EQ(failures, 2 + 3 * 4 + 4) << undo;
    }
}

}  // namespace

// The conditioning sampler: its mixture equals exact inference, the second
// pass converges to it line by line, the visiting order repeats, impossible
// configurations add nothing, and the net's findings, modes and undo
// history come back as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/jtsampler.h"
#include "inference/junctree.h"
#include "jovira.h"
#include "model/bnode.h"
#include "support/net_fixture.h"
#include "support/net_text.h"

namespace {

class JuncSamplerTest : public NetTest {
protected:
    JuncSamplerTest() : NetTest("Sampled") {}
    std::vector<Bnode_bn*> n;
    // A B -> C D -> E -> F, with E also under A: loops that make cliques of
    // three and four, random tables from a fixed seed.
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        const char* names[] = {"A", "B", "C", "D", "E", "F"};
        for (const char* nm : names) n.push_back(net->newNode(nm, 2));
        auto link = [&](int p, int c) { ASSERT_GE(AddLink_bn(n[(size_t)p], n[(size_t)c]), 0); };
        link(0, 2), link(1, 2), link(0, 3), link(1, 3), link(2, 4), link(3, 4), link(0, 4), link(4, 5);
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> u(0.05f, 0.95f);
        for (Bnode_bn* nd : n) {
            const int rows = 1 << nd->preds.num();
            for (int r = 0; r < rows; ++r) {
                std::vector<int> st((size_t)nd->preds.num());
                for (int k = 0; k < nd->preds.num(); ++k) st[(size_t)k] = (r >> (nd->preds.num() - 1 - k)) & 1;
                const float p = u(gen);
                const float row[2] = {p, 1 - p};
                SetNodeProbs_bn(nd, st.empty() ? nullptr : st.data(), row);
            }
        }
        ASSERT_EQ(LastErrorNumber(), 0);
        ScreenOn();
    }
    // Exact beliefs of every node with the present findings.
    std::vector<std::vector<float>> Exact() {
        CompileNet_bn(net);
        std::vector<std::vector<float>> out;
        for (Bnode_bn* nd : n) {
            const float* b = GetNodeBeliefs2_bn(nd, nullptr);
            out.emplace_back(b, b + 2);
        }
        return out;
    }
    std::string Run() {
        StartOutput();
        rept_hv* r = ApproxUpdateBeliefsNoImpossCheck(net, false, false, false);
        const std::string out = Output();
        EXPECT_TRUE(r == Okay_rept_hv) << (r ? Mesg(r) : "null");
        return out;
    }
    // The text without its "whenchanged" lines (putting findings back
    // stamps the time of the change) and belief lines (the mixture agrees
    // with exact inference to rounding, checked apart).
    static std::string WithoutChangeTimes(const std::string& text) {
        std::string out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.find("whenchanged =") == std::string::npos && line.find("\tbelief =") == std::string::npos)
                out += line + "\n";
        return out;
    }
    // The lines holding `head`, each from there on (an inconsistency
    // question shown on the console may stand before it).
    static std::vector<std::string> Lines(const std::string& text, const std::string& head) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (const size_t at = line.find(head); at != std::string::npos) out.push_back(line.substr(at));
        return out;
    }
};

TEST_F(JuncSamplerTest, MixtureEqualsExactInferenceAndTheSecondPassConverges) {
    EnterFinding_bn(n[5], 1);
    const std::vector<std::vector<float>> exact = Exact();
    const double pf = GetFindingsProbab_bn(net);
    net->undoer.setNumUndos(100, 0);
    SetNetAutoUpdate_bn(net, 1);
    SetNodeTitle_bn(n[0], "edited");   // one record to find again
    const std::string before = WrittenNetText(env, net);
    const std::string out = Run();
    for (size_t i = 0; i < n.size(); ++i)
        for (int s = 0; s < 2; ++s) EXPECT_NEAR(n[i]->beliefs[s], exact[i][(size_t)s], 2e-6) << i;
    EXPECT_NEAR(net->probFindings, pf, 1e-9);
    // Both passes print one line per configuration; four nodes were picked
    // (two iterated, two sampled): 16 lines each.
    EXPECT_NE(out.find("Sample nodes:  (space = 4) "), std::string::npos) << out;
    EXPECT_NE(out.find("Iter nodes:    (space = 4) "), std::string::npos) << out;
    const std::vector<std::string> lines = Lines(out, "s=  ");
    ASSERT_EQ(lines.size(), 32u) << out;
    const std::vector<std::string> kl = Lines(out, "KL avg = ");
    ASSERT_EQ(kl.size(), 16u);
    double klAvg = -1, klMax = -1, dAvg = -1, dMax = -1, rAvg = -1, rMin = -1;
    ASSERT_EQ(std::sscanf(kl.back().c_str(),
                          "KL avg = %lg    KL max = %lg    delta avg = %lg    delta max = %lg    ratio avg = %lg    ratio "
                          "min = %lg",
                          &klAvg, &klMax, &dAvg, &dMax, &rAvg, &rMin),
              6);
    EXPECT_NEAR(klAvg, 0, 1e-5);
    EXPECT_NEAR(dMax, 0, 1e-5);
    EXPECT_NEAR(rMin, 1, 1e-5);
    // Findings, modes and undo history as before; the beliefs valid.
    EXPECT_EQ(GetNodeFinding_bn(n[5]), 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetNodeFinding_bn(n[(size_t)i]), -3) << i;
    EXPECT_TRUE(net->autoupdate);
    EXPECT_FALSE(net->mpeMode);
    EXPECT_TRUE(IsBeliefUpdated_bn(n[0]));
    EXPECT_EQ(WithoutChangeTimes(WrittenNetText(env, net)), WithoutChangeTimes(before));
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_STREQ(GetNodeTitle_bn(n[0]), "");
}

TEST_F(JuncSamplerTest, VisitingOrderRepeats) {
    Exact();
    auto order = [&] {
        std::vector<std::string> fs;
        for (const std::string& l : Lines(Run(), "s=  ")) fs.push_back(l.substr(0, l.find("   k=")));
        return fs;
    };
    const std::vector<std::string> first = order();
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(order(), first);
    // The sample configurations are not visited in plain counting order.
    bool shuffled = false;
    for (size_t i = 0; i < 16; i += 4) shuffled |= first[i].find("f=   " + std::to_string(i / 4)) == std::string::npos;
    EXPECT_TRUE(shuffled);
}

TEST_F(JuncSamplerTest, ImpossibleConfigurationsAddNothing) {
    // F certain given E: a finding on F rules out half of E's configurations.
    const float yes[2] = {1, 0}, no[2] = {0, 1};
    int e = 0;
    SetNodeProbs_bn(n[5], &e, yes);
    e = 1;
    SetNodeProbs_bn(n[5], &e, no);
    EnterFinding_bn(n[5], 0);
    const std::vector<std::vector<float>> exact = Exact();
    const std::string out = Run();
    int zero = 0;
    for (const std::string& l : Lines(out, "s=  ")) zero += l.find("prob= 0 ") != std::string::npos;
    EXPECT_GT(zero, 0) << out;
    for (size_t i = 0; i < n.size(); ++i)
        for (int s = 0; s < 2; ++s) EXPECT_NEAR(n[i]->beliefs[s], exact[i][(size_t)s], 2e-6) << i;
}

TEST_F(JuncSamplerTest, AccuracySummary) {
    ProbabAccuracySummary sum;
    const float e[3] = {0.5f, 0.5f, 0}, a[3] = {0.25f, 0.75f, 0};
    sum.testProbabDist(e, e, 3);
    EXPECT_EQ(sum.count, 1);
    EXPECT_EQ(sum.klSum, 0);
    EXPECT_EQ(sum.ratioMin, 1);
    sum.testProbabDist(e, a, 3);
    // KL = 0.5 log2(2) + 0.5 log2(2/3); delta 0.25; ratios 0.5, 2/3, 1.
    EXPECT_NEAR(sum.klMax, 0.5 + 0.5 * std::log2(2.0 / 3), 1e-6);
    EXPECT_NEAR(sum.deltaSum, 0.25, 1e-7);
    EXPECT_NEAR(sum.deltaMax, 0.25, 1e-7);
    EXPECT_NEAR(sum.ratioMin, 0.5, 1e-7);
    EXPECT_NEAR(sum.ratioSum, 1 + (0.5 + 2.0 / 3 + 1) / 3, 1e-6);
    // Zero where the exact is not: infinite from then on.
    const float z[3] = {1, 0, 0};
    sum.testProbabDist(e, z, 3);
    sum.testProbabDist(e, e, 3);
    strin_hv text;
    sum.printResults(text);
    EXPECT_EQ(std::string(text.getCStr()).rfind("KL avg = inf    KL max = inf", 0), 0u) << text.getCStr();
    sum.testProbabDist(e, e, 0);
    EXPECT_EQ(sum.count, 5);
}

}  // namespace

namespace {

class SmallSamplerTest : public NetTest {
protected:
    SmallSamplerTest() : NetTest("Small") {}
};

// Two nodes pick at most two: one sample configuration, no permutation; a
// net that can't compile stops the run with its findings and modes back.
TEST_F(SmallSamplerTest, OneSampleConfigurationAndAStoppedRun) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 3);
    ASSERT_GE(AddLink_bn(a, b), 0);
    const float pa[2] = {0.3f, 0.7f};
    SetNodeProbs_bn(a, nullptr, pa);
    const float r0[3] = {0.2f, 0.3f, 0.5f}, r1[3] = {0.6f, 0.1f, 0.3f};
    int s = 0;
    SetNodeProbs_bn(b, &s, r0);
    s = 1;
    SetNodeProbs_bn(b, &s, r1);
    EnterFinding_bn(b, 2);
    CompileNetCliq(net, false, false, true, true);
    StartOutput();
    rept_hv* r = ApproxUpdateBeliefsNoImpossCheck(net, false, false, false);
    Output();
    ASSERT_TRUE(r == Okay_rept_hv);
    // P(A | B = 2) = (0.3 * 0.5, 0.7 * 0.3) / 0.36.
    EXPECT_NEAR(a->beliefs[0], 0.15 / 0.36, 1e-6);
    EXPECT_NEAR(net->probFindings, 0.36, 1e-7);
    // A continuous child that is not discretized: compiling fails and
    // nothing changes.
    Bnode_bn* c = net->newNode("C", 0);
    ASSERT_GE(AddLink_bn(b, c), 0);
    net->autoupdate = true;
    net->mpeMode = true;
    StartOutput();
    r = ApproxUpdateBeliefsNoImpossCheck(net, false, false, false);
    Output();
    EXPECT_TRUE(r && r != Okay_rept_hv && r->severity >= ERROR_ERR);
    EXPECT_EQ(GetNodeFinding_bn(b), 2);
    EXPECT_EQ(GetNodeFinding_bn(a), -3);
    EXPECT_TRUE(net->autoupdate);
    EXPECT_TRUE(net->mpeMode);
    net->mpeMode = false;
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace

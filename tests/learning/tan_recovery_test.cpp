// Recovery of a known tree-augmented classifier from cases drawn from it:
// the structure learned is exactly the generating tree, and a whole
// learning run from an empty net classifies test cases about as well as
// the generating net does (its error rate worked out through inference).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cases/caseset.h"
#include "foundation/strin.h"
#include "learning/counting.h"
#include "learning/learnrun_fixture.h"
#include "learning/learnruns.h"
#include "learning/tan.h"
#include "textio/stream.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces sanitizers through its own macros and Clang through __has_feature; both roads lead
// to the smaller case counts.
#define JOVIRA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define JOVIRA_SANITIZED 1
#endif
#endif

namespace {

constexpr int kAttrs = 6;
// Each attribute's tree parent (-1 for A0): A0-A1, A1-A2, A1-A3, A3-A4, A4-A5.
constexpr int kTreeParent[kAttrs] = {-1, 0, 1, 1, 3, 4};

#ifdef JOVIRA_SANITIZED
constexpr int kLearnCases = 20000, kTestCases = 4000;
#else
constexpr int kLearnCases = 100000, kTestCases = 10000;
#endif

// The generating net's tables: P(c), and for each attribute P(x | c, parent)
// as a row per (c, parent state): strongly favouring (c + parent) mod 3.
struct TrueNet {
    std::array<double, 3> prior{0.3, 0.3, 0.4};
    std::vector<double> row(int i, int c, int parent) const {
        // Even attributes count the parent twice, odd ones once: for A2 with c = 1 and parent
        // state 2, (1 + 2 * 2) % 3 = 2, giving the row {0.1, 0.1, 0.8}. The root passes -1, which
        // counts as 0, so A0 favours the state numbered like the class.
        const int favoured = (c + (parent < 0 ? 0 : parent) * (i % 2 ? 1 : 2)) % 3;
        std::vector<double> p(3, 0.1);
        p[(size_t)favoured] = 0.8;
        return p;
    }
};

int Draw(std::mt19937& gen, const std::vector<double>& p) {
    return std::discrete_distribution<int>(p.begin(), p.end())(gen);
}

// Each case is one line of fixed width, six times "sK" and a tab, then "cK" and a newline.
// TrueErrorRate picks states out by position, so the two must change together.
std::string DrawCases(std::mt19937& gen, const TrueNet& tn, int n) {
    std::string text;
    for (int i = 0; i < kAttrs; ++i) text += "A" + std::to_string(i) + "\t";
    text += "Cls\n";
    const char* names[3] = {"s0", "s1", "s2"};
    std::vector<int> x(kAttrs);
    for (int k = 0; k < n; ++k) {
        const int c = Draw(gen, std::vector<double>(tn.prior.begin(), tn.prior.end()));
        // Each parent has a lower number than its child, so x already holds this case's parent
        // state and not the one left from the case before.
        for (int i = 0; i < kAttrs; ++i) x[(size_t)i] = Draw(gen, tn.row(i, c, kTreeParent[i] < 0 ? -1 : x[(size_t)kTreeParent[i]]));
        for (int i = 0; i < kAttrs; ++i) {
            text += names[x[(size_t)i]];
            text += '\t';
        }
        text += std::string("c") + std::to_string(c) + "\n";
    }
    return text;
}

class TanRecoveryTest : public LearnRunTest {
protected:
    TrueNet tn;
    // The fixed seed makes a run repeatable, but discrete_distribution may turn the same engine
    // output into different cases under another standard library.
    std::mt19937 gen{20261215};
};

TEST_F(TanRecoveryTest, LearnsTheGeneratingTree) {
    const std::string path = File("learn.cas", DrawCases(gen, tn, kLearnCases));
    Bnode_bn* C = Node("Cls", "c0,c1,c2");
    BndList_bn nodes;
    nodes.add(C);
    std::vector<Bnode_bn*> A;
    for (int i = 0; i < kAttrs; ++i) {
        A.push_back(Node(("A" + std::to_string(i)).c_str(), "s0,s1,s2"));
        nodes.add(A.back());
    }
    std::unique_ptr<Caseset> cs(NewCasesetFromFile(new FileSpec_hv(NewStrCopy_hv(path.c_str()), env), nodes, 1.0));
    StartOutput();
    LearnTAN(*C, nodes, *cs, nullptr);
    Output();
    for (int i = 0; i < kAttrs; ++i) {
        std::vector<std::string> want{"Cls"};
        // The comparison is ordered: class first, then tree parent, so A3 must give {"Cls", "A1"}.
        // Mutual information has no direction; the arrows can match because the generating tree is
        // rooted at A0, the lowest attribute.
        if (kTreeParent[i] >= 0) want.push_back("A" + std::to_string(kTreeParent[i]));
        EXPECT_EQ(ParentNames(A[(size_t)i]), want) << "A" << i;
    }
}

// The generating net built through the interface; its error rate on the
// test cases by inference (the most probable class against the true one).
double TrueErrorRate(Enviro_hv* env, const TrueNet& tn, const std::string& testText) {
    net_bn* g = NewNet_bn("Gen", env);
    node_bn* C = NewNode_bn("Cls", 3, g);
    std::vector<node_bn*> A;
    for (int i = 0; i < kAttrs; ++i) A.push_back(NewNode_bn(("A" + std::to_string(i)).c_str(), 3, g));
    for (int i = 0; i < kAttrs; ++i) {
        // The class is linked first, so it is parent 0 and the tree parent is parent 1, the order
        // in which ps gives their states below.
        AddLink_bn(C, A[(size_t)i]);
        if (kTreeParent[i] >= 0) AddLink_bn(A[(size_t)kTreeParent[i]], A[(size_t)i]);
    }
    const float prior[3] = {(float)tn.prior[0], (float)tn.prior[1], (float)tn.prior[2]};
    SetNodeProbs_bn(C, nullptr, prior);
    for (int i = 0; i < kAttrs; ++i)
        for (int c = 0; c < 3; ++c)
            for (int p = 0; p < (kTreeParent[i] >= 0 ? 3 : 1); ++p) {
                const int ps[2] = {c, p};
                const std::vector<double> r = tn.row(i, c, kTreeParent[i] >= 0 ? p : -1);
                const float row[3] = {(float)r[0], (float)r[1], (float)r[2]};
                SetNodeProbs_bn(A[(size_t)i], ps, row);
            }
    CompileNet_bn(g);
    int wrong = 0, total = 0;
    size_t pos = testText.find('\n') + 1;
    while (pos < testText.size()) {
        const size_t eol = testText.find('\n', pos);
        const std::string line = testText.substr(pos, eol - pos);
        // This needs a newline after every line, the last included; with none found, npos + 1
        // would wrap to 0 and the loop would start over.
        pos = eol + 1;
        RetractNetFindings_bn(g);
        // Attribute i takes three characters, so its digit is at i * 3 + 1: for A2, position 7.
        // The class gets no finding, which leaves its belief to be inferred from all six
        // attributes.
        for (int i = 0; i < kAttrs; ++i) EnterFinding_bn(A[(size_t)i], line[(size_t)i * 3 + 1] - '0');
        const int truth = line.back() - '0';
        const float* b = GetNodeBeliefs_bn(C);
        int best = 0;
        // The comparison is strict, so a tie goes to the lower state.
        for (int c = 1; c < 3; ++c)
            if (b[c] > b[best]) best = c;
        wrong += best != truth;
        ++total;
    }
    DeleteNet_bn(g);
    return (double)wrong / total;
}

TEST_F(TanRecoveryTest, WholeRunClassifiesAsWellAsTheGeneratingNet) {
    const std::string learnText = DrawCases(gen, tn, kLearnCases);
    // Drawn from the same generator after the learning cases, so the test cases are a fresh
    // sample.
    const std::string testText = DrawCases(gen, tn, kTestCases);
    LearnControl control;
    control.learnFile = File("learn.cas", learnText);
    control.testFile = File("test.cas", testText);
    LearnWork work(control);
    StartOutput();
    LearnComplete(*net, work, BndList_bn());
    Output();
    Bnode_bn* C = GetNodeNamed_bn("Cls", net);
    ASSERT_NE(C, nullptr);
    ASSERT_EQ(work.testVars.num(), 1);
    EXPECT_EQ(work.testVars[0], &C->var);
    const double truth = TrueErrorRate(env, tn, testText);
    // Both rates come from the same test cases, so luck in drawing them largely cancels. The
    // margin is 100 cases in 10000, or 40 in 4000 in a sanitized build.
    EXPECT_NEAR(work.errorRate, truth, 0.01) << "learned " << work.errorRate << ", generating net " << truth;
}

}  // namespace

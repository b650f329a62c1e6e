// The belief statement of the text net format: written exactly when the
// node's beliefs are valid, and read back so that writing again gives the
// same text.
#include <gtest/gtest.h>

#include <string>

#include "support/net_text.h"
#include "support/undated_streams.h"
#include "jovira.h"

namespace {

class BeliefLineTest : public UndatedStreamsTest {
protected:
    // Reads the text and writes it again.
    std::string Again(const std::string& text) {
        net_bn* net = Read(text);
        EXPECT_NE(net, nullptr) << LastErrorMesg();
        if (!net) return "";
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        std::string out = Write(net);
        DeleteNet_bn(net);
        return out;
    }
};

// Findings entered by calls on an uncompiled net, on a root and on a child,
// as a state and as a likelihood: what is written reads back to the same
// text, belief lines included.
TEST_F(BeliefLineTest, FindingsOfAnUncompiledNetReadBackToTheSameText) {
    struct Case {
        const char* what;
        bool onRoot, likelihood;
    } cases[] = {
        {"state on a root", true, false},
        {"state on a child", false, false},
        {"likelihood on a root", true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        net_bn* net = NewNet_bn("Calls", env);
        node_bn* a = NewNode_bn("A", 2, net);
        node_bn* b = NewNode_bn("B", 2, net);
        AddLink_bn(a, b);
        const float pa[2] = {0.4f, 0.6f};
        SetNodeProbs_bn(a, nullptr, pa);
        const float pb0[2] = {0.9f, 0.1f}, pb1[2] = {0.2f, 0.8f};
        const int s0[1] = {0}, s1[1] = {1};
        SetNodeProbs_bn(b, s0, pb0);
        SetNodeProbs_bn(b, s1, pb1);
        node_bn* at = k.onRoot ? a : b;
        if (k.likelihood) {
            const float lik[2] = {1, 0.5f};
            EnterNodeLikelihood_bn(at, lik);
        } else {
            EnterFinding_bn(at, 0);
        }
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        const std::string first = Write(net);
        DeleteNet_bn(net);
        if (!k.likelihood) {
            EXPECT_NE(first.find("belief = (1, 0);"), std::string::npos) << first;
        }
        const std::string second = Again(first);
        EXPECT_EQ(second, first);
        EXPECT_EQ(Again(second), first);
    }
}

// A belief line that the finding does not bear out (a file edited by hand,
// or written by another program) is read but not taken as valid beliefs.
TEST_F(BeliefLineTest, ABeliefLineAtOddsWithTheFindingIsNotWrittenAgain) {
    const std::string text =
        "// ~->[DNET-1]->~\n\n"
        "bnet Odd {\n"
        "node A {\n"
        "\tkind = NATURE;\n"
        "\tdiscrete = TRUE;\n"
        "\tchance = CHANCE;\n"
        "\tstates = (a0, a1);\n"
        "\tparents = ();\n"
        "\tprobs = (0.4, 0.6);\n"
        "\tevidence = a0;\n"
        "\tbelief = (0.4, 0.6);\n"
        "\t};\n"
        "};\n";
    const std::string out = Again(text);
    EXPECT_EQ(out.find("belief ="), std::string::npos) << out;
    EXPECT_NE(out.find("evidence = a0;"), std::string::npos) << out;
}

}  // namespace

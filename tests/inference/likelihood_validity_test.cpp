// A node whose finding is a likelihood keeps no fixed belief: when evidence
// elsewhere goes (a node with a finding deleted, a finding retracted, a
// table changed), its belief follows, as its own table and likelihood give
// it.  A state finding still fixes the belief.
#include <gtest/gtest.h>

#include <string>

#include "jovira.h"
#include "support/library_fixture.h"

namespace {

class LikelihoodValidityTest : public StartedLibraryTest {
protected:
    node_bn* a = nullptr;
    node_bn* b = nullptr;
    // A -> B with P(A) = (0.3, 0.7), compiled.
    net_bn* MakeNet() {
        net_bn* n = NewNet_bn("E", env);
        a = NewNode_bn("A", 2, n);
        b = NewNode_bn("B", 2, n);
        AddLink_bn(a, b);
        const float pa[2] = {0.3f, 0.7f};
        SetNodeProbs_bn(a, nullptr, pa);
        const float pb[4] = {0.9f, 0.1f, 0.2f, 0.8f};
        SetNodeProbs_bn(b, nullptr, pb);
        CompileNet_bn(n);
        return n;
    }
};

// A -> B.  A's likelihood (1, 0.5) stays; B's finding goes by one of the
// edits below, each with automatic updating on and off.  A's belief is then
// P(A) times its likelihood, normalised.
TEST_F(LikelihoodValidityTest, ABeliefUnderALikelihoodFollowsEvidenceThatGoes) {
    enum Edit { DELETE_CHILD, RETRACT_CHILD, CHILD_TABLE };
    for (Edit edit : {DELETE_CHILD, RETRACT_CHILD, CHILD_TABLE})
        for (int autoUpdate : {0, 1})
            for (bool childLikelihood : {false, true}) {
                SCOPED_TRACE(std::to_string((int)edit) + " auto " + std::to_string(autoUpdate) + " likelihood " +
                             std::to_string(childLikelihood));
                net_bn* n = MakeNet();
                SetNetAutoUpdate_bn(n, 1);
                const float la[2] = {1.0f, 0.5f};
                EnterNodeLikelihood_bn(a, la);
                const float lb[2] = {1.0f, 0.5f};
                if (childLikelihood) EnterNodeLikelihood_bn(b, lb);
                else EnterFinding_bn(b, 0);
                ASSERT_NE(GetNodeBeliefs_bn(a), nullptr);   // beliefs with B's evidence
                SetNetAutoUpdate_bn(n, autoUpdate);
                switch (edit) {
                    case DELETE_CHILD: DeleteNode_bn(b); break;
                    case RETRACT_CHILD: RetractNodeFindings_bn(b); break;
                    case CHILD_TABLE: {
                        // B's rows made alike: its evidence says nothing of A.
                        const float same[4] = {0.6f, 0.4f, 0.6f, 0.4f};
                        SetNodeProbs_bn(b, nullptr, same);
                        break;
                    }
                }
                CompileNet_bn(n);
                const float* bel = GetNodeBeliefs_bn(a);
                ASSERT_NE(bel, nullptr);
                const double want = 0.3 / (0.3 + 0.7 * 0.5);
                EXPECT_NEAR(bel[0], want, 1e-6);
                EXPECT_NEAR(bel[1], 1 - want, 1e-6);
                EXPECT_EQ(GetError_hv(env, ERROR_ERR, nullptr), nullptr);
                DeleteNet_bn(n);
            }
}

// A state finding keeps its certain belief through the same edits.
TEST_F(LikelihoodValidityTest, AStateFindingKeepsItsCertainBelief) {
    net_bn* n = MakeNet();
    EnterFinding_bn(a, 1);
    EnterFinding_bn(b, 0);
    DeleteNode_bn(b);
    CompileNet_bn(n);
    const float* bel = GetNodeBeliefs_bn(a);
    ASSERT_NE(bel, nullptr);
    EXPECT_EQ(bel[0], 0.0f);
    EXPECT_EQ(bel[1], 1.0f);
    DeleteNet_bn(n);
}

}  // namespace

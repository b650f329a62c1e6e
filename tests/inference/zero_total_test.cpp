// A net whose tables give every configuration probability 0, with no
// finding entered: the update says so once, in words that do not blame
// findings, and names the row of zeros that a possible condition meets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_fixture.h"

namespace {

using ZeroTotalTest = StartedLibraryTest;

TEST_F(ZeroTotalTest, TablesGivingProbabilityZeroAreReportedOnceAndNotAsInconsistentFindings) {
    net_bn* net = NewNet_bn("Zero", CurEnv_hv);
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* b = NewNode_bn("B", 2, net);
    AddLink_bn(a, b);
    const float pa[] = {1, 0}, pb[] = {0, 0, 0.3f, 0.7f};
    SetNodeProbs_bn(a, nullptr, pa);
    SetNodeProbs_bn(b, nullptr, pb);
    CompileNet_bn(net);
    ASSERT_EQ(GetError_hv(CurEnv_hv, ERROR_ERR, nullptr), nullptr);
    (void)GetNodeBeliefs_bn(b);
    std::vector<std::string> errs;
    std::vector<int> numbers;
    while (report_hv* e = GetError_hv(CurEnv_hv, ERROR_ERR, nullptr)) {
        errs.push_back(ErrorMessage_hv(e));
        numbers.push_back(ErrorNumber_hv(e));
        ClearError_hv(e);
    }
    ASSERT_FALSE(errs.empty());
    int zeroTotals = 0;
    for (size_t i = 0; i < errs.size(); ++i) {
        EXPECT_EQ(errs[i].find("finding(s) entered are inconsistent"), std::string::npos) << errs[i];
        if (errs[i].find("has probability 0") != std::string::npos) ++zeroTotals;
    }
    EXPECT_EQ(zeroTotals, 1);
    // The row to blame is named.
    bool named = false;
    for (const std::string& e : errs) named = named || e.find("A=") != std::string::npos;
    EXPECT_TRUE(named) << errs.front();
    DeleteNet_bn(net);
}

}  // namespace

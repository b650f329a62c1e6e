// The table of start-up and close steps, and what the composition root
// connects when the environment is made.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "support/library_fixture.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/stages.h"
#include "core/typed.h"

namespace {

// The walk up and down relies on these: the steps of a stage are contiguous
// and the stages ascend; each direction a step runs in has its call text.
TEST(StagesTest, TheTableAscendsThroughTheStagesAndNamesItsCalls) {
    const std::set<int> stages = {ENV_STAGE_10, ENV_STAGE_20, ENV_STAGE_25, ENV_STAGE_27, ENV_STAGE_30, ENV_READY};
    const EnvStartup_hv& table = JoviraStartup_hv;
    ASSERT_GT(table.count, 0);
    ASSERT_TRUE(table.connect && table.closeAllNets);
    std::set<int> seen;
    std::set<std::string> calls;
    for (int i = 0; i < table.count; ++i) {
        const EnvStep_hv& step = table.steps[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(stages.count(step.stage));
        if (i > 0) {
            EXPECT_LE(table.steps[i - 1].stage, step.stage);
        }
        EXPECT_TRUE(step.flags & (STEP_START | STEP_CLOSE));
        EXPECT_EQ((step.flags & STEP_START) != 0, step.startCall != nullptr);
        EXPECT_EQ((step.flags & STEP_CLOSE) != 0, step.closeCall != nullptr);
        ASSERT_NE(step.run, nullptr);
        seen.insert(step.stage);
        // A call listed twice in one direction would run twice.
        if (step.startCall) {
            EXPECT_TRUE(calls.insert(std::string("up ") + step.startCall).second) << step.startCall;
        }
        if (step.closeCall) {
            EXPECT_TRUE(calls.insert(std::string("down ") + step.closeCall).second) << step.closeCall;
        }
    }
    EXPECT_EQ(seen, stages);
}

// Making the environment registers the kinds of handle the frame checks; a
// kind nobody registered a live set for refuses every handle unread.
TEST(StagesTest, MakingTheEnvironmentRegistersTheKindsOfHandle) {
    ASSERT_TRUE(StartLibrary());
    for (int type : {BNET_TYPE, BNODE_TYPE, BNODES_TYPE}) {
        SCOPED_TRACE(type);
        EXPECT_NE(HandleKinds_hv[type].live, nullptr);
        EXPECT_NE(HandleKinds_hv[type].mutexOf, nullptr);
    }
    EXPECT_NE(HandleKinds_hv[BNET_TYPE].deepCheck, nullptr);
    EXPECT_NE(HandleKinds_hv[BNODE_TYPE].deepCheck, nullptr);
    EXPECT_NE(HandleKinds_hv[BNODE_TYPE].check, nullptr);
    EXPECT_NE(HandleKinds_hv[BNODES_TYPE].check, nullptr);

    // Registering again (a second environment) changes nothing.
    HandleKind_hv before = HandleKinds_hv[BNODE_TYPE];
    JoviraStartup_hv.connect();
    EXPECT_EQ(HandleKinds_hv[BNODE_TYPE].live, before.live);
    EXPECT_EQ(HandleKinds_hv[BNODE_TYPE].check, before.check);
    EXPECT_EQ(HandleKinds_hv[BNODE_TYPE].mutexOf, before.mutexOf);
    EXPECT_EQ(HandleKinds_hv[BNODE_TYPE].deepCheck, before.deepCheck);

    uint16_t tagged = TypeTag_hv(GISPROJ_TYPE);
    EXPECT_TRUE(IsOfType(&tagged, GISPROJ_TYPE));
    EXPECT_FALSE(IsLiveOfType_hv(&tagged, GISPROJ_TYPE));
    uint16_t fakeNet = TypeTag_hv(BNET_TYPE);
    EXPECT_FALSE(IsLiveOfType_hv(&fakeNet, BNET_TYPE));
}

}  // namespace

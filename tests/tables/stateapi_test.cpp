// The state and level functions of the interface over a parent p (3 states
// "lo", "mid", "hi") of a child c (2 states), and a continuous node t.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "core/ApiCheck.h"
#include "foundation/numparse.h"
#include "jovira.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

class StateApiTest : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;
    Bnode_bn* p = nullptr;
    Bnode_bn* c = nullptr;
    Bnode_bn* t = nullptr;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        net = new Bnet_bn("S", env);
        p = net->newNode("p", 3);
        c = net->newNode("c", 2);
        t = net->newNode("t", 0);
        c->addParent_(p);
        p->succs.add(c);
        SetNodeStateNames_bn(p, "lo, mid hi");
        const float probs[6] = {0.1f, 0.9f, 0.5f, 0.5f, 1, 0};
        SetNodeProbs_bn(c, nullptr, probs);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    void TearDown() override {
        delete net;
        StartedLibraryTest::TearDown();
    }
    void Clear() { ClearErrors_ihv(*env, XXX_ERR, false); }
    std::vector<float> ChildCPT() const {
        return std::vector<float>(c->rel.probs->data, c->rel.probs->data + c->rel.probs->numEntries);
    }
};

// A name that names no state is an answer, UNDEF_STATE with no report; a
// call then given that answer as a state says what -3 is and where it
// likely came from, whichever function checks the state.
TEST_F(StateApiTest, AnUnknownStateNamePassedOnIsExplained) {
    const int st = GetStateNamed_bn("nothing", p);
    EXPECT_EQ(st, UNDEF_STATE);
    EXPECT_EQ(GetError_hv(env, WARNING_ERR, nullptr), nullptr);
    nodelist_bn* list = NewNodeList2_bn(0, net);
    AddNodeToList_bn(p, list, -10);
    setting_bn* setting = NewSetting_bn(list, false);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::function<void()> calls[] = {
        [&] { EnterFinding_bn(p, st); },
        [&] { GetNodeStateName_bn(p, st); },
        [&] { SetSettingState_bn(setting, p, st); },
    };
    for (const auto& call : calls) {
        call();
        report_hv* r = GetError_hv(env, ERROR_ERR, nullptr);
        ASSERT_NE(r, nullptr);
        const std::string text = ErrorMessage_hv(r);
        EXPECT_EQ(ErrorNumber_hv(r), 5106) << text;
        EXPECT_NE(text.find("-3 is UNDEF_STATE, which GetStateNamed_bn answers for a name that names no state"),
                  std::string::npos)
            << text;
        Clear();
    }
    // Another state out of range is told plainly.
    EnterFinding_bn(p, 3);
    EXPECT_EQ(LastErrorMesg().find("UNDEF_STATE"), std::string::npos) << LastErrorMesg();
    Clear();
    DeleteSetting_bn(setting);
    DeleteNodeList_bn(list);
}

TEST_F(StateApiTest, ReadersAndTheirRefusals) {
    EXPECT_EQ(GetNodeNumberStates_bn(p), 3);
    EXPECT_STREQ(GetNodeStateName_bn(p, 1), "mid");
    EXPECT_EQ(GetStateNamed_bn("hi", p), 2);
    EXPECT_EQ(GetStateNamed_bn("#1", p), 1);
    EXPECT_EQ(GetStateNamed_bn("@imposs", p), UNDEF_STATE);
    EXPECT_EQ(GetStateNamed_bn("nothing", p), UNDEF_STATE);
    EXPECT_STREQ(GetNodeStateName_bn(c, 0), "") << "unnamed states";
    EXPECT_STREQ(GetNodeStateTitle_bn(p, 0), "");
    EXPECT_EQ(LastErrorNumber(), 0);
    // No name at all is the host's fault: the same answer, with an error.
    EXPECT_EQ(GetStateNamed_bn(nullptr, p), UNDEF_STATE);
    EXPECT_EQ(LastErrorNumber(), -5705);
    Clear();

    struct Case {
        const char* what;
        std::function<bool()> call;
        int number;
    };
    const Case cases[] = {
        {"name past the last", [&] { return std::string(GetNodeStateName_bn(p, 3)) == "error"; }, -5106},
        {"no states", [&] { return std::string(GetNodeStateComment_bn(t, 0)) == "error"; }, -5152},
        {"intervals of a discrete", [&] { return GetNodeIntervals_bn(p, nullptr) == nullptr; }, -5282},
        {"state-numbers of a continuous", [&] { return GetNodeStateNumbers_bn(t, nullptr) == nullptr; }, -5281},
        {"null node", [&] { return GetNodeNumberStates_bn(nullptr) == -1; }, -5105},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Clear();
        EXPECT_TRUE(k.call());
        EXPECT_EQ(LastErrorNumber(), k.number) << LastErrorMesg();
    }
}

TEST_F(StateApiTest, LevelsThroughTheThreeSetters) {
    const double nums[3] = {1, 2, 3};
    SetNodeStateNumbers_bn(p, 3, nums);
    int n = 0;
    const double* got = GetNodeStateNumbers_bn(p, &n);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(got[2], 3);
    EXPECT_EQ(GetNodeLevels_bn(p), got);
    // A discrete node can't change its number of states this way.
    Clear();
    const double four[4] = {1, 2, 3, 4};
    SetNodeLevels_bn(p, 4, four);
    EXPECT_EQ(LastErrorNumber(), -5503);
    EXPECT_EQ(GetNodeNumberStates_bn(p), 3);
    Clear();
    SetNodeIntervals_bn(p, 3, four);
    EXPECT_EQ(LastErrorNumber(), -3941);
    EXPECT_NE(LastErrorMesg().find("DISCRETE"), std::string::npos) << LastErrorMesg();

    // Continuous: the range, then states, then more states (tables cleared).
    Clear();
    const double range[2] = {0, 100};
    SetNodeIntervals_bn(t, 0, range);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    got = GetNodeIntervals_bn(t, &n);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(got[1], 100);
    const double th[4] = {0, 10, 20, 30};
    SetNodeLevels_bn(t, 3, th);
    EXPECT_EQ(GetNodeNumberStates_bn(t), 3);
    t->rel.setProbsTable(new float[3]{0.2f, 0.3f, 0.5f}, true);
    const double th5[5] = {0, 10, 20, 30, 40};
    SetNodeLevels_bn(t, 4, th5);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(GetNodeNumberStates_bn(t), 4);
    EXPECT_FALSE(t->rel.hasTables()) << "new states clear the tables";
    EXPECT_EQ(GetNodeIntervals_bn(t, &n)[4], 40);
    EXPECT_EQ(n, 5);
    Clear();
    SetNodeLevels_bn(t, -1, th5);
    EXPECT_EQ(LastErrorNumber(), -5502);
    // A refused level array is not kept.
    Clear();
    const double bad[5] = {0, 30, 20, 10, 40};
    SetNodeLevels_bn(t, 4, bad);
    EXPECT_NE(LastErrorNumber(), 0);
    EXPECT_EQ(GetNodeIntervals_bn(t, &n)[1], 10);
}

TEST_F(StateApiTest, AddRemoveReorderKeepTheChildInStep) {
    AddNodeStates_bn(p, 1, "new1", 1, -1);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(GetNodeNumberStates_bn(p), 4);
    EXPECT_STREQ(GetNodeStateName_bn(p, 1), "new1");
    EXPECT_EQ(ChildCPT(), (std::vector<float>{0.1f, 0.9f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0}));
    RemoveNodeState_bn(p, 1);
    EXPECT_EQ(ChildCPT(), (std::vector<float>{0.1f, 0.9f, 0.5f, 0.5f, 1, 0}));
    const int rot[3] = {1, 2, 0};
    ReorderNodeStates_bn(p, rot);
    EXPECT_STREQ(GetNodeStateName_bn(p, 0), "hi");
    EXPECT_EQ(ChildCPT(), (std::vector<float>{1, 0, 0.1f, 0.9f, 0.5f, 0.5f}));
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();

    struct Case {
        const char* what;
        std::function<void()> call;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {"index past numstates", [&] { AddNodeStates_bn(p, 4, nullptr, 1, -1); }, -5644,
         "passed state index should be -1, or between 0 and 3, but it is 4"},
        {"fill 0.5", [&] { AddNodeStates_bn(p, -1, nullptr, 1, 0.5); }, -5644,
         "passed cpt_fill should be -1, 0, or UNDEF_DBL, but it is 0.5"},
        {"huge count", [&] { AddNodeStates_bn(p, -1, nullptr, 2000000000, 0); }, -5644, nullptr},
        {"negative count", [&] { AddNodeStates_bn(p, -1, nullptr, -2, 0); }, -2689, nullptr},
        {"2 entries for 3 states", [&] { ReorderNodeStates2_bn(p, rot, 2); }, -3939, nullptr},
        {"null order", [&] { ReorderNodeStates_bn(p, nullptr); }, -5651, "argument 'order' is NULL"},
        {"null order 2", [&] { ReorderNodeStates2_bn(p, nullptr, 3); }, -5651, nullptr},
        {"remove past the last", [&] { RemoveNodeState_bn(p, 3); }, -5106, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Clear();
        k.call();
        EXPECT_EQ(LastErrorNumber(), k.number) << LastErrorMesg();
        if (k.text) {
            EXPECT_EQ(LastErrorMesg(), k.text);
        }
        EXPECT_EQ(GetNodeNumberStates_bn(p), 3);
        EXPECT_STREQ(GetNodeStateName_bn(p, 0), "hi");
    }
    // At checking level 1 the checks are skipped, but nothing is read past
    // what the caller gave or sized by a negative count.
    const int savedLevel = APICheckLevel_hv();
    SetAPICheckLevel_hv(1);
    Clear();
    ReorderNodeStates_bn(p, nullptr);
    EXPECT_NE(LastErrorNumber(), 0);
    Clear();
    const double lv[1] = {0};
    SetNodeLevels_bn(t, -5, lv);
    EXPECT_EQ(LastErrorNumber(), -5502);
    SetNodeStateNames_bn(p, "one two three four");
    EXPECT_STREQ(GetNodeStateName_bn(p, 2), "three");
    SetAPICheckLevel_hv(savedLevel);
    EXPECT_EQ(GetNodeNumberStates_bn(p), 3);
    // Merging and splitting are not offered: each is refused with the
    // report for what the library does not offer, and the node is unchanged.
    const std::vector<float> cpt = ChildCPT();
    const std::string first = GetNodeStateName_bn(p, 0), second = GetNodeStateName_bn(p, 1);
    auto unchanged = [&] {
        EXPECT_EQ(GetNodeNumberStates_bn(p), 3);
        EXPECT_EQ(GetNodeStateName_bn(p, 0), first);
        EXPECT_EQ(GetNodeStateName_bn(p, 1), second);
        EXPECT_EQ(ChildCPT(), cpt);
    };
    Clear();
    MergeNodeStates_bn(p, 0, 2, "x");
    EXPECT_EQ(LastErrorNumber(), -2195);
    unchanged();
    Clear();
    SplitNodeState_bn(p, 0, 2, "x y");
    EXPECT_EQ(LastErrorNumber(), -2195);
    unchanged();
    Clear();
    MergeNodeStates_bn(nullptr, 0, 2, nullptr);
    EXPECT_EQ(LastErrorNumber(), -2195);
}

TEST_F(StateApiTest, NamesTitlesAndHostileTexts) {
    Clear();
    SetNodeStateNames_bn(p, nullptr);
    EXPECT_EQ(LastErrorNumber(), -5645);
    Clear();
    SetNodeStateName_bn(p, 0, "");
    EXPECT_EQ(LastErrorNumber(), -5142);
    Clear();
    SetNodeStateName_bn(p, 0, "bad name");
    EXPECT_EQ(LastErrorNumber(), -5118);
    SetNodeStateName_bn(p, 0, "low");
    EXPECT_STREQ(GetNodeStateName_bn(p, 0), "low");
    SetNodeStateName_bn(p, 0, nullptr);
    EXPECT_STREQ(GetNodeStateName_bn(p, 2), "") << "null removes all names";

    // Titles: UTF-16 that is all ASCII becomes 8-bit text; other UTF-16
    // stays as it is; "" removes.
    const char ascii16[] = "\xFF\xFE" "A\0b\0\0";
    SetNodeStateTitle_bn(p, 1, ascii16);
    EXPECT_STREQ(GetNodeStateTitle_bn(p, 1), "Ab");
    const char wide16[] = "\xFF\xFE" "A\0\xE9\0\0";
    SetNodeStateTitle_bn(p, 1, wide16);
    const char* back = GetNodeStateTitle_bn(p, 1);
    EXPECT_EQ(std::memcmp(back, wide16, 7), 0);
    SetNodeStateTitle_bn(p, 1, "");
    EXPECT_STREQ(GetNodeStateTitle_bn(p, 1), "");
    // An odd-length marked text is read to its zero unit only.
    Clear();
    char* odd = new char[7]{'\xFF', '\xFE', 'a', 'b', 0, 0, 0};
    SetNodeStateComment_bn(p, 2, odd);
    delete[] odd;
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    // A UTF-16 name with a non-ASCII character is refused.
    Clear();
    SetNodeStateName_bn(p, 1, wide16);
    EXPECT_EQ(LastErrorNumber(), -5183);
    EXPECT_NE(LastErrorMesg().find("in argument 'state_name', "), std::string::npos) << LastErrorMesg();
    Clear();
    EXPECT_EQ(GetStateNamed_bn(wide16, p), UNDEF_STATE);
    EXPECT_EQ(LastErrorNumber(), -5182);
    // A piece of an 8-bit list that begins with the UTF-16 marker is an
    // illegal name, refused without reading past the piece (exact-size heap
    // copy, so the address sanitizer sees any over-read).
    Clear();
    const char list[] = "one, \xFF\xFE, three";
    char* heap = new char[sizeof list];
    std::memcpy(heap, list, sizeof list);
    SetNodeStateNames_bn(p, heap);
    delete[] heap;
    EXPECT_LT(LastErrorNumber(), 0);
    EXPECT_STREQ(GetNodeStateName_bn(p, 0), "") << "the names stay as they were";
}

}  // namespace

// Settings through the interface: the odometer against an enumeration of
// the configurations, starting from findings, appending nodes, and the
// argument errors, including handles that outlive what they point at.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "cases/setting.h"
#include "jovira.h"
#include "foundation/numparse.h"
#include "model/bnet.h"

namespace {

class SettingFnTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;
    node_bn *X = nullptr, *Y = nullptr, *Z = nullptr;   // 2, 3 and 4 states
    std::vector<nodelist_bn*> lists;
    std::vector<setting_bn*> settings;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        net = NewNet_bn("Settings", env);
        X = NewNode_bn("X", 2, net);
        Y = NewNode_bn("Y", 3, net);
        Z = NewNode_bn("Z", 4, net);
        const double levels[4] = {10, 20, 30, 40};
        SetNodeLevels_bn(Z, 4, levels);
        ASSERT_EQ(LastErrorNumber(), 0);
    }
    void TearDown() override {
        for (setting_bn* s : settings) DeleteSetting_bn(s);
        for (nodelist_bn* l : lists) DeleteNodeList_bn(l);
        if (net) DeleteNet_bn(net);
        StartedLibraryTest::TearDown();
    }
    nodelist_bn* ApiList(std::initializer_list<node_bn*> nodes) {
        nodelist_bn* l = NewNodeList2_bn(0, net);
        for (node_bn* nd : nodes) AddNodeToList_bn(nd, l, -10);
        lists.push_back(l);
        return l;
    }
    setting_bn* Setting(std::initializer_list<node_bn*> nodes, bool_hv load = false) {
        setting_bn* s = NewSetting_bn(ApiList(nodes), load);
        if (s) settings.push_back(s);
        return s;
    }
    static std::vector<int> States(const setting_bn* s, std::initializer_list<node_bn*> nodes) {
        std::vector<int> out;
        for (node_bn* nd : nodes) out.push_back(GetSettingState_bn(s, nd));
        return out;
    }
    int TakeError() {
        const int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
};

using V = std::vector<int>;

TEST_F(SettingFnTest, StepsOverTwoAndThreeStatesLastNodeFastest) {
    setting_bn* s = Setting({X, Y});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(States(s, {X, Y}), (V{0, 0}));
    const V expected[5] = {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
    for (const V& e : expected) {
        EXPECT_FALSE(NextSetting_bn(s));
        EXPECT_EQ(States(s, {X, Y}), e);
    }
    EXPECT_TRUE(NextSetting_bn(s));
    EXPECT_EQ(States(s, {X, Y}), (V{0, 0}));
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(SettingFnTest, WalkVisitsEveryConfigurationOnceInTableOrder) {
    // The odometer against the mixed-radix enumeration of the table index,
    // with the real of the node with levels following its state.
    setting_bn* s = Setting({Z, X, Y});
    ASSERT_NE(s, nullptr);
    const Bnode_bn* z = Z;
    int index = 0;
    bool wrapped = false;
    while (!wrapped) {
        const int expect[3] = {index / 6, index / 3 % 2, index % 3};
        EXPECT_EQ(States(s, {Z, X, Y}), (V{expect[0], expect[1], expect[2]})) << "row " << index;
        EXPECT_EQ(s->value(0).real, z->var.levels[expect[0]]);
        EXPECT_EQ(s->value(1).real, UndefDbl_hv);
        wrapped = NextSetting_bn(s);
        ++index;
        ASSERT_LE(index, 24);
    }
    EXPECT_EQ(index, 24);
    EXPECT_EQ(States(s, {Z, X, Y}), (V{0, 0, 0}));
}

TEST_F(SettingFnTest, StartsFromFindingsWhenAsked) {
    EnterFinding_bn(Y, 2);
    EnterFinding_bn(Z, 3);
    const float likeli[2] = {0.2f, 1.0f};
    EnterNodeLikelihood2_bn(X, likeli, 2);
    ASSERT_EQ(TakeError(), 0);
    setting_bn* loaded = Setting({X, Y, Z}, true);
    ASSERT_NE(loaded, nullptr);
    // A likelihood-only finding starts at 0, with no vector kept.
    EXPECT_EQ(States(loaded, {X, Y, Z}), (V{0, 2, 3}));
    EXPECT_FALSE(loaded->value(0).hasLikeli());
    EXPECT_EQ(loaded->value(2).real, 40);
    // Only the low byte of the flag counts.
    setting_bn* plain = Setting({X, Y, Z}, false);
    EXPECT_EQ(States(plain, {X, Y, Z}), (V{0, 0, 0}));
    EXPECT_EQ(States(Setting({X, Y, Z}, 0x100), {X, Y, Z}), (V{0, 0, 0}));
    // The setting keeps its own copy of the list.
    nodelist_bn* host = ApiList({X});
    setting_bn* own = NewSetting_bn(host, false);
    settings.push_back(own);
    AddNodeToList_bn(Y, host, -10);
    EXPECT_EQ(GetSettingState_bn(own, Y), UNDEF_STATE);
    // Zeroing takes every node back to 0 and Z's real to its first level.
    ZeroSetting_bn(loaded);
    EXPECT_EQ(States(loaded, {X, Y, Z}), (V{0, 0, 0}));
    EXPECT_EQ(loaded->value(2).real, 10);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(SettingFnTest, AbsentNodeIsAppendedAndMovesFastest) {
    setting_bn* s = Setting({X});
    SetSettingState_bn(s, Y, 1);
    SetSettingState_bn(s, Z, 2);   // the array grows past its first size
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(States(s, {X, Y, Z}), (V{0, 1, 2}));
    EXPECT_EQ(s->value(2).real, 30);
    EXPECT_FALSE(NextSetting_bn(s));
    EXPECT_EQ(States(s, {X, Y, Z}), (V{0, 1, 3}));
    EXPECT_FALSE(NextSetting_bn(s));
    EXPECT_EQ(States(s, {X, Y, Z}), (V{0, 2, 0}));
    // A node already in the setting is set in place.
    SetSettingState_bn(s, X, 1);
    EXPECT_EQ(States(s, {X, Y, Z}), (V{1, 2, 0}));
    EXPECT_EQ(s->num(), 3);
    // The empty setting wraps at once and holds no node.
    setting_bn* empty = Setting({});
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(NextSetting_bn(empty));
    EXPECT_EQ(GetSettingState_bn(empty, X), UNDEF_STATE);
    EXPECT_EQ(LastReportNumber(), 0);
}

TEST_F(SettingFnTest, ArgumentErrors) {
    setting_bn* s = Setting({X, Y});
    node_bn* cont = NewNode_bn("Cont", 0, net);
    struct Case {
        const char* what;
        std::function<void()> call;
        int number;
        std::string mesg;
    };
    const Case cases[] = {
        {"state past the last", [&] { SetSettingState_bn(s, Y, 3); }, -5106,
         "passed >-int_state (=3) for >-Bnode 'Y' is out of bounds (it must be between 0 and 2 inclusive)"},
        {"negative state", [&] { SetSettingState_bn(s, Y, -1); }, -5106,
         "passed >-int_state (=-1) for >-Bnode 'Y' is out of bounds (it must be between 0 and 2 inclusive)"},
        {"node without states", [&] { SetSettingState_bn(s, cont, 0); }, -5106,
         "passed >-int_state (=0) is illegal (can't use this function with >-Bnode 'Cont' since it isn't "
         "continuous, and hasn't been discretized)"},
        {"null setting", [&] { NextSetting_bn(nullptr); }, -5157, "NULL passed for the >-icase"},
        {"null setting to zero", [&] { ZeroSetting_bn(nullptr); }, -5157, "NULL passed for the >-icase"},
        {"null node", [&] { GetSettingState_bn(s, nullptr); }, -5105, "NULL passed for >-Bnode"},
        {"null list", [&] { EXPECT_EQ(NewSetting_bn(nullptr, false), nullptr); }, -5110,
         "NULL passed for the >-Bnodes"},
        {"not a list", [&] { EXPECT_EQ(NewSetting_bn(reinterpret_cast<nodelist_bn*>(X), false), nullptr); },
         -5180, "deleted or damaged >-Bnodes passed"},
        {"not a setting", [&] { NextSetting_bn(reinterpret_cast<setting_bn*>(X)); }, -5172,
         "deleted or damaged >-icase passed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearErrors_ihv(*env, XXX_ERR, false);
        c.call();
        EXPECT_EQ(LastErrorNumber(), c.number);
        EXPECT_EQ(LastErrorMesg(), c.mesg);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(States(s, {X, Y}), (V{0, 0}));
    // Reading an absent node and deleting null report nothing.
    EXPECT_EQ(GetSettingState_bn(s, Z), UNDEF_STATE);
    DeleteSetting_bn(nullptr);
    EXPECT_EQ(LastReportNumber(), 0);
    // A list holding a node without states makes no setting: the failed
    // internal check frees what was built.
    EXPECT_EQ(NewSetting_bn(ApiList({X, cont}), false), nullptr);
    EXPECT_EQ(TakeError(), 1000);
    // A setting holding a node without states is refused from level 3.
    ArgumentChecking_hv(1, env);
    SetSettingState_bn(s, cont, 0);
    ArgumentChecking_hv(3, env);
    EXPECT_FALSE(NextSetting_bn(s));
    EXPECT_EQ(TakeError(), -5165);
}

TEST_F(SettingFnTest, RandomCallsAgreeWithAPlainOdometer) {
    // A setting driven by random calls against a model of its own: a list
    // of (node, state) pairs, stepped from the back.
    std::mt19937 rng(99);
    node_bn* all[3] = {X, Y, Z};
    for (int trial = 0; trial < 20; ++trial) {
        setting_bn* s = Setting({});
        std::vector<std::pair<node_bn*, int>> model;
        for (int call = 0; call < 60; ++call) {
            switch (rng() % 4) {
            case 0: {
                node_bn* nd = all[rng() % 3];
                const int st = (int)(rng() % (unsigned)GetNodeNumberStates_bn(nd));
                SetSettingState_bn(s, nd, st);
                bool found = false;
                for (auto& e : model) {
                    if (e.first != nd) continue;
                    e.second = st;
                    found = true;
                }
                if (!found) model.emplace_back(nd, st);
                break;
            }
            case 1: {
                bool wrapped = true;
                for (size_t i = model.size(); i-- > 0;) {
                    if (++model[i].second < GetNodeNumberStates_bn(model[i].first)) {
                        wrapped = false;
                        break;
                    }
                    model[i].second = 0;
                }
                EXPECT_EQ(NextSetting_bn(s) != 0, wrapped);
                break;
            }
            case 2:
                ZeroSetting_bn(s);
                for (auto& e : model) e.second = 0;
                break;
            default: break;
            }
            for (node_bn* nd : all) {
                int expect = UNDEF_STATE;
                for (auto& e : model)
                    if (e.first == nd) expect = e.second;
                ASSERT_EQ(GetSettingState_bn(s, nd), expect) << "trial " << trial << " call " << call;
            }
            const int z = GetSettingState_bn(s, Z);
            if (z >= 0) {
                EXPECT_EQ(s->value(s->indexOf(Z)).real, 10.0 * (z + 1));
            }
        }
    }
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(SettingFnTest, UncheckedStatesAreStoredAndPassedOver) {
    setting_bn* s = Setting({X, Y});
    ArgumentChecking_hv(1, env);
    SetSettingState_bn(s, Y, -5);
    EXPECT_EQ(GetSettingState_bn(s, Y), -5);
    EXPECT_FALSE(NextSetting_bn(s));
    EXPECT_EQ(States(s, {X, Y}), (V{1, -5}));
    EXPECT_TRUE(NextSetting_bn(s));
    EXPECT_EQ(States(s, {X, Y}), (V{0, -5}));
    // Zeroing resets it too.
    ZeroSetting_bn(s);
    EXPECT_EQ(States(s, {X, Y}), (V{0, 0}));
    ArgumentChecking_hv(3, env);
    EXPECT_EQ(TakeError(), 0);
}

TEST_F(SettingFnTest, HandlesThatOutliveWhatTheyHold) {
    // A deleted setting is known gone without its memory being read.
    setting_bn* gone = NewSetting_bn(ApiList({X}), false);
    DeleteSetting_bn(gone);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(GetSettingState_bn(gone, X), UNDEF_STATE);
    EXPECT_EQ(TakeError(), -5172);
    DeleteSetting_bn(gone);
    EXPECT_EQ(TakeError(), -5172);
    // A node of another net is not appended: the frame locks one net.
    net_bn* other = NewNet_bn("Other", env);
    node_bn* foreign = NewNode_bn("F", 2, other);
    setting_bn* s = Setting({X});
    SetSettingState_bn(s, foreign, 1);
    EXPECT_EQ(TakeError(), -5912);
    EXPECT_EQ(GetSettingState_bn(s, foreign), UNDEF_STATE);
    // A setting whose net was deleted is refused, and can still be deleted.
    setting_bn* orphan = NewSetting_bn(ApiList({X}), false);
    nodelist_bn* otherList = NewNodeList2_bn(0, other);
    AddNodeToList_bn(foreign, otherList, -10);
    setting_bn* orphan2 = NewSetting_bn(otherList, false);
    DeleteNodeList_bn(otherList);
    DeleteNet_bn(other);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_FALSE(NextSetting_bn(orphan2));
    EXPECT_EQ(TakeError(), -5911);
    DeleteSetting_bn(orphan2);
    EXPECT_EQ(TakeError(), 0);
    DeleteSetting_bn(orphan);
}

// Every function that takes a setting refuses one over a node deleted since
// (freed with its net, freed alone, or kept for undo) before reading the
// node; deleting the setting still works.
TEST_F(SettingFnTest, EveryFunctionRefusesASettingOverADeletedNode) {
    enum Gone { NET, NODE_FREED, NODE_KEPT };
    for (Gone gone : {NET, NODE_FREED, NODE_KEPT}) {
        SCOPED_TRACE((int)gone);
        net_bn* other = NewNet_bn("Other", env);
        SetNetNumUndos_bn(other, gone == NODE_KEPT ? 10 : 0, -1, nullptr);
        node_bn* a = NewNode_bn("A", 2, other);
        node_bn* b = NewNode_bn("B", 2, other);
        CompileNet_bn(other);
        nodelist_bn* list = NewNodeList2_bn(0, other);
        AddNodeToList_bn(a, list, -10);
        AddNodeToList_bn(b, list, -10);
        setting_bn* s = NewSetting_bn(list, false);
        DeleteNodeList_bn(list);
        ASSERT_EQ(TakeError(), 0);
        if (gone == NET) DeleteNet_bn(other);
        else DeleteNode_bn(b);
        ASSERT_EQ(TakeError(), 0);
        const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"MostProbableSetting_bn", [&] { MostProbableSetting_bn(nullptr, s, 0); }},
            {"NextSetting_bn", [&] { EXPECT_FALSE(NextSetting_bn(s)); }},
            {"ZeroSetting_bn", [&] { ZeroSetting_bn(s); }},
            {"GetSettingState_bn", [&] { EXPECT_EQ(GetSettingState_bn(s, X), UNDEF_STATE); }},
            {"SetSettingState_bn", [&] { SetSettingState_bn(s, X, 0); }},
        };
        for (const auto& c : calls) {
            c.second();
            EXPECT_EQ(TakeError(), -5911) << c.first;
        }
        DeleteSetting_bn(s);
        EXPECT_EQ(TakeError(), 0);
        if (gone != NET) DeleteNet_bn(other);
    }
}

}  // namespace

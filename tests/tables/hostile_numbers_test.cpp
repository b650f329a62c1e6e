// The table, state and node-list functions given numbers no host should pass:
// NaN, true infinities, values past the float range, denormals, and counts
// and state numbers at the ends of the int range.  Each is refused with its
// own error and leaves the tables as they were (the leak checker sees any
// table copy a refusal forgets to free), or has the documented result.
// Over a child c (3 states) of p (2), a continuous child y of p, and a
// continuous x with three intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "jovira.h"
#include "tables/pottable.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
const float NaNf = std::numeric_limits<float>::quiet_NaN();
const float Inff = std::numeric_limits<float>::infinity();

class HostileNumbersTest : public NetTest {
protected:
    node_bn* p = nullptr;
    node_bn* c = nullptr;
    node_bn* y = nullptr;
    node_bn* x = nullptr;
    const int s0[1] = {0};

    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        p = NewNode_bn("p", 2, net);
        c = NewNode_bn("c", 3, net);
        y = NewNode_bn("y", 0, net);
        x = NewNode_bn("x", 0, net);
        AddLink_bn(p, c);
        AddLink_bn(p, y);
        const float t[6] = {0.2f, 0.3f, 0.5f, 0, 1, 0};
        SetNodeProbs_bn(c, nullptr, t);
        const double thresholds[4] = {0, 1, 2, 3};
        SetNodeLevels_bn(x, 3, thresholds);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    // The error number f leaves (0: none), cleared afterwards.
    int ErrorOf(const std::function<void()>& f) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        f();
        const int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
    // The message of the error f leaves ("" when none), cleared afterwards.
    std::string MesgOf(const std::function<void()>& f) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        f();
        const std::string m = LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return m;
    }
    std::vector<float> CPT() {
        const float* t = GetNodeProbs_bn(c, nullptr);
        return t ? std::vector<float>(t, t + 6) : std::vector<float>();
    }
};

// A table with a bad entry is refused whole or by the row, through every way
// in, and the CPT keeps its entries; a whole table refused by the node's
// checks used to stay allocated.
TEST_F(HostileNumbersTest, CPTEntriesThatAreNoProbabilitiesAreRefused) {
    const float den = std::numeric_limits<float>::denorm_min();
    const struct {
        const char* what;
        std::vector<float> row;   // the first row; the second stays 0 1 0
    } cases[] = {
        {"NaN", {NaNf, 0.5f, 0.5f}},         {"negative", {-0.5f, 1, 0.5f}},
        {"+infinity", {Inff, 0, 0}},         {"-infinity", {-Inff, 1, 1}},
        {"past one", {3e38f, 3e38f, 3e38f}}, {"all NaN", {NaNf, NaNf, NaNf}},
        {"a denormal alone", {den, 0, 0}},
    };
    const std::vector<float> before = CPT();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<float> whole = k.row;
        whole.insert(whole.end(), {0, 1, 0});
        EXPECT_EQ(ErrorOf([&] { SetNodeProbs_bn(c, nullptr, whole.data()); }), -3261);
        EXPECT_EQ(ErrorOf([&] { SetNodeTable_bn(c, "cpt", nullptr, 0, whole.data(), 6); }), -3261);
        EXPECT_EQ(ErrorOf([&] { SetNodeProbs_bn(c, s0, k.row.data()); }), -5133);
        EXPECT_EQ(ErrorOf([&] { SetNodeTable_bn(c, "cpt", s0, 1, k.row.data(), 3); }), -5133);
        // Below the full check the row still goes through the node's own.
        SetAPICheckLevel_hv(2);
        EXPECT_EQ(ErrorOf([&] { SetNodeProbs_bn(c, s0, k.row.data()); }), -3072);
        SetAPICheckLevel_hv(3);
        EXPECT_EQ(CPT(), before);
        // Each refusal says what the entry is: a NaN is no negative number.
        if (k.row[0] != k.row[0]) {
            SetAPICheckLevel_hv(2);
            const std::string low = MesgOf([&] { SetNodeProbs_bn(c, s0, k.row.data()); });
            SetAPICheckLevel_hv(3);
            for (const std::string& m : {MesgOf([&] { SetNodeProbs_bn(c, nullptr, whole.data()); }),
                                         MesgOf([&] { SetNodeProbs_bn(c, s0, k.row.data()); }), low}) {
                EXPECT_NE(m.find("not a number"), std::string::npos) << m;
                EXPECT_EQ(m.find("negative"), std::string::npos) << m;
            }
        }
    }
    // A row of zeros is an impossible parent configuration, and is kept.
    const float zeros[3] = {0, 0, 0};
    EXPECT_EQ(ErrorOf([&] { SetNodeProbs_bn(c, s0, zeros); }), 0);
    EXPECT_EQ(CPT(), (std::vector<float>{0, 0, 0, 0, 1, 0}));
}

// Real function values: the library's own marks are finite and round-trip;
// a NaN or a true infinity is refused before it reaches the table (a NaN was
// stored as is, or on a node with levels quietly dropped), and a value past
// the float range is clipped instead of turning into an infinity.
TEST_F(HostileNumbersTest, RealFunctionValuesMustBeFinite) {
    const double levels[3] = {1, 2, 3};
    SetNodeStateNumbers_bn(c, 3, levels);
    SetNodeFuncReal_bn(y, s0, 1.5);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    for (double v : {NaN, Inf, -Inf}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(ErrorOf([&] { SetNodeFuncReal_bn(y, s0, v); }), -5856);
        EXPECT_EQ(ErrorOf([&] { SetNodeFuncReal_bn(c, s0, v); }), -5856);
        const float f = (float)v;
        EXPECT_EQ(ErrorOf([&] { SetNodeTable_bn(y, "function", s0, 1, &f, 1); }), -5856);
    }
    EXPECT_EQ(GetNodeFuncReal_bn(y, s0), 1.5);
    EXPECT_EQ(CPT()[0], 0.2f) << "the discrete child's row is untouched";

    const struct {
        double in, out;
    } stored[] = {
        {GetInfinityDbl_hv(), GetInfinityDbl_hv()},
        {-GetInfinityDbl_hv(), -GetInfinityDbl_hv()},
        {GetUndefDbl_hv(), GetUndefDbl_hv()},
        {1e300, FLT_MAX},
        {-1e300, -FLT_MAX},
        {1e-300, FLT_MIN},
        {-2.5, -2.5},
    };
    for (const auto& k : stored) {
        SCOPED_TRACE(k.in);
        EXPECT_EQ(ErrorOf([&] { SetNodeFuncReal_bn(y, s0, k.in); }), 0);
        EXPECT_EQ(GetNodeFuncReal_bn(y, s0), k.out);
    }
}

// Experience is a count: NaN and negatives are refused as before, and an
// infinite one, or one the float table would make infinite, now as well.
TEST_F(HostileNumbersTest, ExperienceMustBeAFiniteCount) {
    SetNodeExperience_bn(c, s0, 7);
    const struct {
        double value;
        int number;
    } cases[] = {{NaN, -5506}, {-Inf, -5506}, {-2, -5506}, {Inf, -5857}, {1e300, -5857}, {1e39, -5857}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        EXPECT_EQ(ErrorOf([&] { SetNodeExperience_bn(c, s0, k.value); }), k.number);
        const float f = (float)k.value;
        const int viaTable = std::isinf(f) && k.value > 0 ? -5857 : k.number;
        EXPECT_EQ(ErrorOf([&] { SetNodeTable_bn(c, "exper", s0, 1, &f, 1); }), viaTable);
        EXPECT_EQ(GetNodeExperience_bn(c, s0), 7);
    }
    EXPECT_EQ(ErrorOf([&] { SetNodeExperience_bn(c, s0, FLT_MAX); }), 0);
    EXPECT_EQ(GetNodeExperience_bn(c, s0), FLT_MAX);
}

// A node whose parents have 2^40 configurations can hold no table: every
// table function says so at once (they failed an internal check before), and
// the edits that need no table still work.
TEST_F(HostileNumbersTest, ATableOfTwoToTheFortyCellsIsRefusedNotAllocated) {
    node_bn* ch = NewNode_bn("ch", 2, net);
    std::vector<node_bn*> parents;
    for (int i = 0; i < 40; ++i) {
        parents.push_back(NewNode_bn(nullptr, 2, net));
        AddLink_bn(parents.back(), ch);
    }
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::vector<int> zeros(40, 0), every(40, -5);
    const float row[2] = {0.5f, 0.5f};
    const struct {
        const char* what;
        std::function<void()> call;
    } calls[] = {
        {"GetNodeProbs_bn", [&] { GetNodeProbs_bn(ch, nullptr); }},
        {"SetNodeProbs_bn row", [&] { SetNodeProbs_bn(ch, zeros.data(), row); }},
        {"SetNodeProbs_bn every row", [&] { SetNodeProbs_bn(ch, every.data(), row); }},
        {"SetNodeFuncState_bn", [&] { SetNodeFuncState_bn(ch, zeros.data(), 1); }},
        {"GetNodeFuncState_bn", [&] { GetNodeFuncState_bn(ch, zeros.data()); }},
        {"SetNodeExperience_bn", [&] { SetNodeExperience_bn(ch, zeros.data(), 2); }},
        {"GetNodeExperience_bn", [&] { GetNodeExperience_bn(ch, zeros.data()); }},
        {"SetNodeTable_bn", [&] { SetNodeTable_bn(ch, "function.state", zeros.data(), 40, nullptr, 0); }},
        {"GetNodeTable_bn", [&] { GetNodeTable_bn(ch, "cpt", nullptr); }},
    };
    for (const auto& k : calls) {
        SCOPED_TRACE(k.what);
        ClearErrors_ihv(*env, XXX_ERR, false);
        k.call();
        EXPECT_EQ(LastErrorNumber(), -5855);
        EXPECT_NE(LastErrorMesg().find("1099511627776 configurations"), std::string::npos) << LastErrorMesg();
    }
    EXPECT_FALSE(HasNodeTable_bn(ch, nullptr));
    // Edits of states, copies and compiling give results or clear errors.
    EXPECT_EQ(ErrorOf([&] { AddNodeStates_bn(ch, -1, nullptr, 1, -1); }), 0);
    EXPECT_EQ(ErrorOf([&] { AddNodeStates_bn(parents[0], -1, nullptr, 1, -1); }), 0);
    EXPECT_EQ(ErrorOf([&] { RemoveNodeState_bn(parents[0], 2); }), 0);
    EXPECT_EQ(GetNodeNumberStates_bn(ch), 3);
    net_bn* copy = nullptr;
    EXPECT_EQ(ErrorOf([&] { copy = CopyNet_bn(net, "Copy", env, nullptr); }), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(LengthNodeList_bn(GetNodeParents_bn(GetNode_bn(copy, "ch"))), 40);
    DeleteNet_bn(copy);
    DeleteNode_bn(y);   // continuous without intervals: no compile at all
    // Too large to update: refused outright, or compiled with that warning.
    const int compiled = ErrorOf([&] { CompileNet_bn(net); });
    EXPECT_TRUE(compiled == -3632 || compiled == -3765) << compiled;
}

// Counts that size the arrays of a node are refused before anything is read
// or allocated: a node of INT_MAX states overflowed the vectors of constant
// beliefs, and a level count of INT_MAX asked to read INT_MAX + 1 levels.
TEST_F(HostileNumbersTest, StateCountsPastTheLargestTableAreRefused) {
    const int tooMany = MaxTableEntries_bn + 1;
    for (int n : {INT_MAX, tooMany}) {
        SCOPED_TRACE(n);
        node_bn* made = reinterpret_cast<node_bn*>(1);
        EXPECT_EQ(ErrorOf([&] { made = NewNode_bn("Huge", n, net); }), -5860);
        EXPECT_EQ(made, nullptr);
        const double three[4] = {0, 1, 2, 3};   // far fewer than the count claims
        EXPECT_EQ(ErrorOf([&] { SetNodeLevels_bn(x, n, three); }), -5860);
        EXPECT_EQ(ErrorOf([&] { SetNodeIntervals_bn(x, n, three); }), -5860);
        EXPECT_EQ(ErrorOf([&] { AddNodeStates_bn(c, -1, nullptr, n, -1); }), -5644);
    }
    EXPECT_EQ(GetNodeNumberStates_bn(x), 3);
    EXPECT_EQ(GetNodeNumberStates_bn(c), 3);
    EXPECT_EQ(GetNodeNamed_bn("Huge", net), nullptr);
    // A million states is allowed.
    node_bn* big = NewNode_bn("Big", 1000000, net);
    ASSERT_NE(big, nullptr) << LastErrorMesg();
    EXPECT_EQ(GetNodeNumberStates_bn(big), 1000000);
}

// Levels: NaN inside, disorder, and counts at both ends of the int range.
// The two ends of a continuous node's range may be true infinities (an open
// interval, as with the library's own infinity); an all-undefined range
// removes it, as documented.
TEST_F(HostileNumbersTest, LevelsWithHostileNumbers) {
    const struct {
        const char* what;
        node_bn* node;
        int count;
        std::vector<double> levels;
        int number;
    } cases[] = {
        {"NaN threshold", x, 3, {0, NaN, 2, 3}, -3281},
        {"NaN last threshold", x, 3, {0, 1, 2, NaN}, -3282},
        {"thresholds out of order", x, 3, {0, 2, 1, 3}, -3284},
        {"negative count", x, -1, {0, 1}, -5502},
        {"INT_MIN count", x, INT_MIN, {0, 1}, -5502},
        {"infinite state-number", c, 3, {0, 1, Inf}, -3283},
        {"NaN state-number", c, 3, {0, NaN, 2}, -3280},
        {"discrete count changed", c, 2, {0, 1}, -5503},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        node_bn* nd = k.node;
        const std::vector<double> before(GetNodeLevels_bn(nd) ? GetNodeLevels_bn(nd) : nullptr,
                                         GetNodeLevels_bn(nd) ? GetNodeLevels_bn(nd) + 4 : nullptr);
        EXPECT_EQ(ErrorOf([&] { SetNodeLevels_bn(nd, k.count, k.levels.data()); }), k.number);
        const double* after = GetNodeLevels_bn(nd);
        if (!before.empty()) {
            EXPECT_EQ(std::vector<double>(after, after + 4), before);
        }
    }
    const double open[4] = {-Inf, 1, 2, Inf};
    EXPECT_EQ(ErrorOf([&] { SetNodeIntervals_bn(x, 3, open); }), 0);
    int n = 0;
    const double* got = GetNodeIntervals_bn(x, &n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(got[3], Inf);
}

// A node list is made whole at once: a length past the memory limit is
// refused instead of taking gigabytes.
TEST_F(HostileNumbersTest, NodeListLongerThanMemoryAllowsIsRefused) {
    for (int length : {INT_MAX, INT_MAX / 8}) {
        SCOPED_TRACE(length);
        nodelist_bn* list = reinterpret_cast<nodelist_bn*>(1);
        EXPECT_EQ(ErrorOf([&] { list = NewNodeList2_bn(length, net); }), -5861);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(ErrorOf([&] { list = NewNodeList_bn(length, env); }), -5861);
        EXPECT_EQ(list, nullptr);
    }
    nodelist_bn* list = NewNodeList2_bn(1000, net);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(LengthNodeList_bn(list), 1000);
    DeleteNodeList_bn(list);
}

}  // namespace

namespace {

class TableLimitTest : public MemoryLimitNetTest {
protected:
    TableLimitTest() : MemoryLimitNetTest("L") {}
};

// Table edits that would grow a table past the memory limit are refused and
// leave the links, states and entries as they were; with the limit raised
// the same edits work.
TEST_F(TableLimitTest, GrowingATablePastTheLimitChangesNothing) {
    node_bn* ch = NewNode_bn("ch", 10, net);
    std::vector<node_bn*> parents;
    for (int i = 0; i < 4; ++i) {
        parents.push_back(NewNode_bn(nullptr, 10, net));
        AddLink_bn(parents.back(), ch);
    }
    std::vector<float> table(100000);
    for (size_t i = 0; i < table.size(); ++i) table[i] = i % 10 == 3 ? 1.0f : 0.0f;
    SetNodeProbs_bn(ch, nullptr, table.data());
    node_bn* extra = NewNode_bn("extra", 10, net);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();

    MaxMemoryLimit = (double)MemoryInUse_hv() + 300000;   // each grown table needs 800 KB or more
    const struct {
        const char* what;
        std::function<void()> edit;
        int number;
    } edits[] = {
        {"a fifth parent", [&] { AddLink_bn(extra, ch); }, -2183},
        {"states of the child", [&] { AddNodeStates_bn(ch, -1, nullptr, 10, -1); }, -2835},
        {"states of a parent", [&] { AddNodeStates_bn(parents[0], -1, nullptr, 10, -1); }, -2835},
    };
    for (const auto& k : edits) {
        SCOPED_TRACE(k.what);
        ClearErrors_ihv(*env, XXX_ERR, false);
        k.edit();
        EXPECT_EQ(LastErrorNumber(), k.number) << LastErrorMesg();
        EXPECT_EQ(LengthNodeList_bn(GetNodeParents_bn(ch)), 4);
        EXPECT_EQ(GetNodeNumberStates_bn(ch), 10);
        EXPECT_EQ(GetNodeNumberStates_bn(parents[0]), 10);
        const float* now = GetNodeProbs_bn(ch, nullptr);
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(std::equal(table.begin(), table.end(), now));
    }
    MaxMemoryLimit = savedLimit;
    ClearErrors_ihv(*env, XXX_ERR, false);
    for (const auto& k : edits) k.edit();
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(LengthNodeList_bn(GetNodeParents_bn(ch)), 5);
    EXPECT_EQ(GetNodeNumberStates_bn(ch), 20);
    EXPECT_EQ(GetNodeNumberStates_bn(parents[0]), 20);
}

}  // namespace

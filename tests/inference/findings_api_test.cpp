// The findings functions of the interface: their own checks, what they
// enter, and what they leave after a refusal.
#include <cmath>
#include <ostream>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "inference/findings_fixture.h"
#include "foundation/ProbUtils.h"

namespace {

class FindingsApiTest : public FindingsTest {
protected:
    Bnode_bn* a = nullptr;   // 3 states
    void SetUp() override {
        FindingsTest::SetUp();
        a = Node("A", 3);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    int TakeError() {
        const int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
};

TEST_F(FindingsApiTest, EnterFindingAddsAndADifferentStateNeedsRetractionFirst) {
    EnterFinding_bn(a, 1);
    EXPECT_EQ(TakeError(), 0);
    EnterFinding_bn(a, 2);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3310);
    EXPECT_EQ(Mesg(r), "can't enter finding for >-node 'A', because new finding 'state2' contradicts previous finding "
                       "'state1' for this >-node");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(GetNodeFinding_bn(a), 1);
    RetractNodeFindings_bn(a);
    EnterFinding_bn(a, 2);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(GetNodeFinding_bn(a), 2);
    // The value text with "retract_existing" replaces what EnterFinding_bn refuses.
    EnterUvfFinding_bn(a, "#0", nullptr, "retract_existing");
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(GetNodeFinding_bn(a), 0);
    EnterUvfFinding_bn(a, "#1", nullptr, nullptr);
    EXPECT_EQ(TakeError(), -3310);
    EXPECT_EQ(GetNodeFinding_bn(a), 0);
}

// The checks of each function: number, and the finding left alone.
struct ApiCheckCase {
    const char* what;
    void (*call)(Bnode_bn* node);
    int number;
};

// Cases print as their names.
void PrintTo(const ApiCheckCase& c, std::ostream* os) { *os << c.what; }

class FindingsApiChecks : public FindingsApiTest, public ::testing::WithParamInterface<ApiCheckCase> {};

TEST_P(FindingsApiChecks, RefusedAndNothingChanges) {
    const ApiCheckCase& c = GetParam();
    EnterFinding_bn(a, 1);
    ASSERT_EQ(TakeError(), 0);
    const int64_t tick = net->changeTick;
    c.call(a);
    EXPECT_EQ(TakeError(), c.number) << c.what;
    EXPECT_EQ(a->finding.state, 1) << c.what;
    EXPECT_FALSE(a->finding.hasLikeli()) << c.what;
    EXPECT_EQ(net->changeTick, tick) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Checks, FindingsApiChecks,
    ::testing::Values(
        ApiCheckCase{"state out of range", [](Bnode_bn* n) { EnterFinding_bn(n, 3); }, -5106},
        ApiCheckCase{"negative state", [](Bnode_bn* n) { EnterFinding_bn(n, -3); }, -5106},
        ApiCheckCase{"action with -3", [](Bnode_bn* n) { EnterAction_bn(n, -3); }, -5106},
        ApiCheckCase{"randomized action, wrong count", [](Bnode_bn* n) {
                         const float p[3] = {0.2f, 0.3f, 0.5f};
                         EnterActionRandomized_bn(n, p, 2);
                     }, -5690},
        ApiCheckCase{"calibration NULL", [](Bnode_bn* n) { EnterNodeCalibration_bn(n, nullptr, 3); }, -5701},
        ApiCheckCase{"likelihood NULL", [](Bnode_bn* n) { EnterNodeLikelihood_bn(n, nullptr); }, -5514},
        ApiCheckCase{"likelihood2 NULL", [](Bnode_bn* n) { EnterNodeLikelihood2_bn(n, nullptr, 3); }, -5720},
        ApiCheckCase{"likelihood2 huge count", [](Bnode_bn* n) {
                         const float p[3] = {1, 1, 1};
                         EnterNodeLikelihood2_bn(n, p, 0x7FFFFFFF);
                     }, -3942},
        ApiCheckCase{"likelihood2 negative count", [](Bnode_bn* n) {
                         const float p[3] = {1, 1, 1};
                         EnterNodeLikelihood2_bn(n, p, -1);
                     }, -3942},
        ApiCheckCase{"interval low above high", [](Bnode_bn* n) { EnterIntervalFinding_bn(n, 2, 1); }, -5674},
        ApiCheckCase{"interval NaN", [](Bnode_bn* n) { EnterIntervalFinding_bn(n, NAN, 1); }, -5674},
        ApiCheckCase{"interval low 2.5", [](Bnode_bn* n) { EnterIntervalFinding_bn(n, 2.5, 3); }, -5678},
        ApiCheckCase{"interval high 1.5", [](Bnode_bn* n) { EnterIntervalFinding_bn(n, 1, 1.5); }, -5679},
        ApiCheckCase{"interval negative low", [](Bnode_bn* n) { EnterIntervalFinding_bn(n, -1, 1); }, -5676},
        ApiCheckCase{"interval high past the states", [](Bnode_bn* n) { EnterIntervalFinding_bn(n, 0, 4); }, -5677},
        ApiCheckCase{"interval huge", [](Bnode_bn* n) { EnterIntervalFinding_bn(n, 0, 1e300); }, -5677},
        ApiCheckCase{"interval excluding the finding", [](Bnode_bn* n) { EnterIntervalFinding_bn(n, 2, 3); }, -3306},
        ApiCheckCase{"gaussian NaN deviation", [](Bnode_bn* n) { EnterGaussianFinding_bn(n, 1, NAN); }, -5671},
        ApiCheckCase{"gaussian on a discrete node", [](Bnode_bn* n) { EnterGaussianFinding_bn(n, 1, 1); }, -5672},
        ApiCheckCase{"value text negative count", [](Bnode_bn* n) {
                         int count = -4;
                         EnterUvfFinding_bn(n, "#1", &count, "");
                     }, -5721},
        ApiCheckCase{"finding not, out of range", [](Bnode_bn* n) { EnterFindingNot_bn(n, 7); }, -5106},
        ApiCheckCase{"value without levels", [](Bnode_bn* n) { EnterNodeValue_bn(n, 1.0); }, -3317}),
    [](const ::testing::TestParamInfo<ApiCheckCase>& info) {
        std::string s = info.param.what;
        for (char& ch : s)
            if (!std::isalnum((unsigned char)ch)) ch = '_';
        return s;
    });

TEST_F(FindingsApiTest, UnknownValueTextIsAnErrorThatChangesNothing) {
    EnterUvfFinding_bn(a, "nosuch", nullptr, "");
    EXPECT_NE(TakeError(), 0);
    EXPECT_FALSE(a->hasFinding());
}

// A likelihood list names each state (by name or number) and then its
// weight, a blank between them.  A state number run into what follows is
// refused with the item named, not split into a state and a weight ("0.2"
// would be state 0 with weight .2); the node keeps the finding it had.
TEST_F(FindingsApiTest, LikelihoodItemsNeedABlankAfterAStateNumber) {
    struct Case {
        const char* text;
        std::vector<float> want;   // empty: refused
        const char* item;          // the item a refusal names
    };
    const Case cases[] = {
        {"{0 0.2, 1 0.8}", {0.2f, 0.8f, 0}, ""}, {"{#0 0.2, #2 0.8}", {0.2f, 0, 0.8f}, ""},
        {"~{1 0.25}", {1, 0.25f, 1}, ""},        {"{0, 2}", {1, 0, 1}, ""},
        {"{0.2, 0.8}", {}, "0.2"},               {"{1, 0.25}", {}, "0.25"},
        {"{#0.2}", {}, "#0.2"},                  {"~{1.5}", {}, "1.5"},
        {"{2e1}", {}, "2e1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RetractNodeFindings_bn(a);
        EnterFinding_bn(a, 1);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EnterUvfFinding_bn(a, c.text, nullptr, "retract_existing");
        if (c.want.empty()) {
            rept_hv* r = LastError();
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->number, -2819);
            // The message names the item as written.
            EXPECT_NE(std::string(r->mesg).find(std::string("'") + c.item + "'"), std::string::npos) << r->mesg;
            EXPECT_EQ(GetNodeFinding_bn(a), 1);
        } else {
            EXPECT_EQ(TakeError(), 0);
            const float* got = GetNodeLikelihood_bn(a);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(std::vector<float>(got, got + 3), c.want);
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// The count of characters read is written on every way out: none read when
// a check refuses the call before the text is read.
TEST_F(FindingsApiTest, ValueTextCountIsWrittenOnFailure) {
    struct Case {
        const char* what;
        node_bn* node;
        const char* text;
        int count;
    };
    const Case cases[] = {
        {"NULL node", nullptr, "#1", 99},
        {"a net as the node", (node_bn*)(void*)net, "#1", 99},
        {"negative count", a, "#1", -4},
        {"NULL text", a, nullptr, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int count = c.count;
        EnterUvfFinding_bn(c.node, c.text, &count, "");
        EXPECT_NE(TakeError(), 0);
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(a->hasFinding());
    }
    int count = 0;
    EnterUvfFinding_bn(a, "#1", &count, "");
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(FindingsApiTest, LikelihoodOneShortIsRefusedBeforeTheVectorIsRead) {
    // Exactly two floats: reading a third would be caught by the address sanitizer.
    std::unique_ptr<float[]> two(new float[2]{1, 0.5f});
    EnterNodeLikelihood2_bn(a, two.get(), 2);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3942);
    EXPECT_EQ(Mesg(r), "the likelihood vector passed has 2 entries, but it must have one for each state (i.e. 3 entries) "
                       "of >-Bnode 'A'");
    EXPECT_FALSE(a->hasFinding());
}

TEST_F(FindingsApiTest, IntervalHighEqualToTheStateCountIsTheLastState) {
    EnterIntervalFinding_bn(a, 1, 3);
    EXPECT_EQ(TakeError(), 0);
    ASSERT_TRUE(a->finding.hasLikeli());
    EXPECT_EQ(a->finding.likeli[0], 0);
    EXPECT_EQ(a->finding.likeli[1], 1);
    EXPECT_EQ(a->finding.likeli[2], 1);
    EXPECT_EQ(GetNodeFinding_bn(a), -7);
}

TEST_F(FindingsApiTest, IntervalAndGaussianOnAContinuousNode) {
    Bnode_bn* c = Continuous("C", {0, 10, 20, 30});
    EnterIntervalFinding_bn(c, 5, 15);
    EXPECT_EQ(TakeError(), 0);
    ASSERT_TRUE(c->finding.hasLikeli());
    EXPECT_FLOAT_EQ(c->finding.likeli[0], 0.5f);
    EXPECT_FLOAT_EQ(c->finding.likeli[1], 0.5f);
    EXPECT_EQ(c->finding.likeli[2], 0);
    RetractNodeFindings_bn(c);
    EnterGaussianFinding_bn(c, 15, 0);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(GetNodeFinding_bn(c), 1);
    Bnode_bn* raw = Node("Raw", 0);
    EnterIntervalFinding_bn(raw, 0, 1);
    EXPECT_EQ(TakeError(), -5675);
    EnterGaussianFinding_bn(raw, 0, 1);
    EXPECT_EQ(TakeError(), -5673);
    EXPECT_EQ(GetNodeFinding_bn(raw), UNDEF_STATE);
    EXPECT_EQ(TakeError(), -5515);
}

TEST_F(FindingsApiTest, LikelihoodsReadBack) {
    const float* ones = GetNodeLikelihood_bn(a);
    ASSERT_NE(ones, nullptr);
    EXPECT_EQ(ones[0], 1);
    EXPECT_EQ(ones[2], 1);
    EnterFinding_bn(a, 2);
    const float* at2 = GetNodeLikelihood_bn(a);
    EXPECT_EQ(at2[0], 0);
    EXPECT_EQ(at2[1], 0);
    EXPECT_EQ(at2[2], 1);
    int n = 99;
    const float* none = GetNodeLikelihood2_bn(nullptr, &n);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(none, BelvecXXX);
    EXPECT_EQ(TakeError(), -5105);
    const float lik[3] = {0.5f, 1, 1};
    RetractNodeFindings_bn(a);
    EnterNodeLikelihood2_bn(a, lik, 3);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(GetNodeFinding_bn(a), -6);
    EXPECT_EQ(GetNodeLikelihood2_bn(a, &n)[0], 0.5f);
    EXPECT_EQ(n, 3);
}

TEST_F(FindingsApiTest, RetractNetFindingsLeavesConstants) {
    Bnode_bn* b = Node("B", 2);
    Bnode_bn* k = Node("K", 2);
    EnterFinding_bn(a, 0);
    EnterFinding_bn(b, 1);
    ASSERT_EQ(k->setKind(CONSTANT_NODE, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(k->enterFinding(1, false, NO_CHECK), Okay_rept_hv);
    RetractNetFindings_bn(net);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_FALSE(a->hasFinding());
    EXPECT_FALSE(b->hasFinding());
    EXPECT_EQ(k->finding.state, 1);
}

TEST_F(FindingsApiTest, ValuesAndCalculatedValues) {
    Bnode_bn* c = Continuous("C", {0, 10, 20});
    EnterNodeValue_bn(c, 12.5);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(GetNodeValueEntered_bn(c), 12.5);
    EXPECT_EQ(GetNodeFinding_bn(c), 1);
    EXPECT_EQ(CalcNodeValue_bn(c), 12.5);
    EXPECT_EQ(CalcNodeState_bn(c), 1);
    EXPECT_EQ(GetNodeValueEntered_bn(a), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5578);
    EXPECT_EQ(CalcNodeValue_bn(a), UndefDbl_hv);
    EXPECT_EQ(TakeError(), -5564);
    EXPECT_EQ(CalcNodeState_bn(Node("Raw", 0)), UNDEF_STATE);
    EXPECT_EQ(TakeError(), -5579);
}

TEST_F(FindingsApiTest, MarkedUtf16ValueTexts) {
    // "#2" as marked UTF-16, ended by a zero unit.
    const char text[] = "\xFF\xFE#\0" "2\0\0";
    int count = 0;
    EnterUvfFinding_bn(a, text, &count, "");
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(GetNodeFinding_bn(a), 2);
    EXPECT_EQ(count, 2);
    // An odd number of bytes: the unit "1", the zero unit, and the literal's own zero.
    const char odd[] = "\xFF\xFE" "1\0\0\0";
    static_assert(sizeof odd == 7);
    EnterUvfFinding_bn(a, odd, nullptr, "retract_existing");
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(GetNodeFinding_bn(a), 1);
    // A non-ASCII character is refused and changes nothing.
    const char wide[] = "\xFF\xFE\xE9\0\0";
    EnterUvfFinding_bn(a, wide, nullptr, "retract_existing");
    EXPECT_EQ(TakeError(), -5722);
    EXPECT_EQ(GetNodeFinding_bn(a), 1);
}

}  // namespace

// Entering, combining, refusing and retracting findings at node level, and
// their undo records.
#include <cmath>
#include <ostream>
#include <functional>
#include <string>

#include "inference/findings_fixture.h"
#include "editing/undo.h"
#include "foundation/ProbUtils.h"

namespace {

// ---- Adding, not replacing ------------------------------------------------------------------------

TEST_F(FindingsTest, AddingADifferentStateIsRefusedAndTheOldFindingStays) {
    Bnode_bn* a = Node("A", 3);
    ASSERT_EQ(a->enterFinding(1, true, REGULAR_CHECK), Okay_rept_hv);
    rept_hv* r = a->enterFinding(2, true, REGULAR_CHECK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3310);
    EXPECT_EQ(Mesg(r), "can't enter finding for >-node 'A', because new finding 'state2' contradicts previous finding "
                       "'state1' for this >-node");
    EXPECT_EQ(a->finding.state, 1);
    ASSERT_EQ(a->retractFindings(), Okay_rept_hv);
    EXPECT_FALSE(a->hasFinding());
    EXPECT_EQ(a->enterFinding(2, true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(a->finding.state, 2);
    // Replacing needs no retraction.
    EXPECT_EQ(a->enterFinding(0, false, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(a->finding.state, 0);
}

// ---- Refusals: reason, wrapper, and nothing changed -------------------------------------------------

struct RefusalCase {
    const char* what;
    std::function<void(FindingsTest&, Bnode_bn*)> setup;
    std::function<rept_hv*(Bnode_bn*)> enter;
    int number;
    const char* message;
};

// Cases print as their names.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class FindingRefusals : public FindingsTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FindingRefusals, RefusedWithTheReasonAndLeavesNoTrace) {
    const RefusalCase& c = GetParam();
    Bnode_bn* a = Node("A", 3);
    if (c.setup) c.setup(*this, a);
    RecordUndo();
    const int oldState = a->finding.state;
    const bool hadLikeli = a->finding.hasLikeli();
    const int64_t tick = net->changeTick;
    net->junc_step = JS_PROPAGATED;   // a refusal must not lower it
    rept_hv* r = c.enter(a);
    ASSERT_NE(r, nullptr) << c.what;
    ASSERT_NE(r, NoReq_rept_hv) << c.what;
    EXPECT_EQ(r->number, c.number) << c.what;
    EXPECT_EQ(Mesg(r), c.message) << c.what;
    EXPECT_EQ(a->finding.state, oldState) << c.what;
    EXPECT_EQ(a->finding.hasLikeli(), hadLikeli) << c.what;
    EXPECT_EQ(net->changeTick, tick) << c.what;
    EXPECT_EQ(NumUndos(), 0) << c.what;
    EXPECT_EQ(net->junc_step, JS_PROPAGATED) << c.what;
    net->junc_step = JS_NONE;
}

void ZeroPrior(FindingsTest&, Bnode_bn* a) {
    ASSERT_EQ(a->setProbsTable(FindingsTest::Vec({0.5f, 0.0f, 0.5f}), true, REGULAR_CHECK), Okay_rept_hv);
}

void WithLevels(FindingsTest&, Bnode_bn* a) {
    const double levels[] = {1, 2, 3};
    a->var.setLevels(levels, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FindingRefusals,
    ::testing::Values(
        RefusalCase{"state too large", nullptr, [](Bnode_bn* a) { return a->enterFinding(5, true, REGULAR_CHECK); },
                    -3300,
                    "can't enter finding for >-node 'A', because new finding is too large (5, but states are "
                    "numbered from 0 to 2)"},
        RefusalCase{"negative state", nullptr, [](Bnode_bn* a) { return a->enterFinding(-2, false, REGULAR_CHECK); },
                    -3301,
                    "can't enter finding for >-node 'A', because new finding is negative (-2), and is not UNDEF_STATE "
                    "(-3)"},
        RefusalCase{"all zeros", nullptr,
                    [](Bnode_bn* a) { return a->enterLikeli(FindingsTest::Vec({0, 0, 0}), true, REGULAR_CHECK); },
                    -3303,
                    "can't enter that negative or likelihood finding for >-node 'A', because it consists of all zeros"},
        RefusalCase{"negative entry", nullptr,
                    [](Bnode_bn* a) { return a->enterLikeli(FindingsTest::Vec({1, -0.5f, 1}), true, REGULAR_CHECK); },
                    -3318,
                    "can't enter that negative or likelihood finding for >-node 'A', because it has a negative value "
                    "(-0.5) at index 1"},
        RefusalCase{"entry above one", nullptr,
                    [](Bnode_bn* a) { return a->enterLikeli(FindingsTest::Vec({1, 1, 2}), false, REGULAR_CHECK); },
                    -3318,
                    "can't enter that negative or likelihood finding for >-node 'A', because it is greater than one "
                    "(2) at index 2"},
        RefusalCase{"NaN entry", nullptr,
                    [](Bnode_bn* a) { return a->enterLikeli(FindingsTest::Vec({1, NAN, 1}), false, REGULAR_CHECK); },
                    -3318,
                    "can't enter that negative or likelihood finding for >-node 'A', because it has a negative value "
                    "(nan) at index 1"},
        RefusalCase{"zero prior with auto-update on", ZeroPrior,
                    [](Bnode_bn* a) { return a->enterFinding(1, true, REGULAR_CHECK); }, -3315,
                    "can't enter finding for >-node 'A', because new finding 'state1' is inconsistent with the model's "
                    "stated value for this >-node"},
        RefusalCase{"state against a likelihood", [](FindingsTest&, Bnode_bn* a) {
                        ASSERT_EQ(a->enterLikeli(FindingsTest::Vec({1, 0, 1}), true, REGULAR_CHECK), Okay_rept_hv);
                    },
                    [](Bnode_bn* a) { return a->enterFinding(1, true, REGULAR_CHECK); }, -3313,
                    "can't enter finding for >-node 'A', because new finding 'state1' contradicts previous negative "
                    "or likelihood findings for this >-node"},
        RefusalCase{"likelihood against a state", [](FindingsTest&, Bnode_bn* a) {
                        ASSERT_EQ(a->enterFinding(1, true, REGULAR_CHECK), Okay_rept_hv);
                    },
                    [](Bnode_bn* a) { return a->enterLikeli(FindingsTest::Vec({1, 0, 1}), true, REGULAR_CHECK); },
                    -3306,
                    "can't enter that negative or likelihood finding for >-node 'A', because it is inconsistent with "
                    "previous finding (state1) for this >-node"},
        RefusalCase{"real without levels", nullptr,
                    [](Bnode_bn* a) { return a->enterReal(2.5, true, REGULAR_CHECK); }, -3317,
                    "can't enter numeric finding 2.5 for node 'A', because the >-node is discrete without any numbers "
                    "attached to states"},
        RefusalCase{"real naming no state", WithLevels,
                    [](Bnode_bn* a) { return a->enterReal(2.5, true, REGULAR_CHECK); }, -3314,
                    "can't enter numeric finding 2.5 for node 'A', because there is no state labeled with that number"},
        // Found when the real is combined: tried on a copy, so the finding,
        // stage, record list and change tick stay as they were.
        RefusalCase{"real against a likelihood", [](FindingsTest& t, Bnode_bn* a) {
                        WithLevels(t, a);
                        ASSERT_EQ(a->enterLikeli(FindingsTest::Vec({1, 0, 1}), true, REGULAR_CHECK), Okay_rept_hv);
                    },
                    [](Bnode_bn* a) { return a->enterReal(2, true, NO_CHECK); }, -3321,
                    "can't enter numeric finding 2 for node 'A', because it is inconsistent with findings previously "
                    "entered for this node"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        std::string s = info.param.what;
        for (char& ch : s)
            if (!std::isalnum((unsigned char)ch)) ch = '_';
        return s;
    });

TEST_F(FindingsTest, ZeroPriorIsAcceptedWhileAutoUpdateIsOffUnlessThePreferenceSaysSo) {
    Bnode_bn* a = Node("A", 3);
    ZeroPrior(*this, a);
    net->autoupdate = false;
    EXPECT_EQ(a->enterFinding(1, true, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(a->retractFindings(), Okay_rept_hv);
    Inconsistency_errors_possible_when_autoupdate_is_off_pref = true;
    rept_hv* r = a->enterFinding(1, true, REGULAR_CHECK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3315);
}

TEST_F(FindingsTest, NegativeFindings) {
    Bnode_bn* one = Node("One", 1);
    Bnode_bn* two = Node("Two", 2);
    Bnode_bn* three = Node("Three", 3);
    rept_hv* r = EnterFindingNot_ibn(*one, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2327);
    EXPECT_EQ(Mesg(r), "can't enter a negative finding for >-node 'One', since it has only 1 state");
    EXPECT_FALSE(one->hasFinding());
    EXPECT_EQ(EnterFindingNot_ibn(*two, 0), Okay_rept_hv);
    EXPECT_EQ(two->finding.state, 1);
    EXPECT_EQ(EnterFindingNot_ibn(*three, 1), Okay_rept_hv);
    EXPECT_EQ(GetNodeFinding_ibn(*three), -7);
    // Adding a second negative narrows to one state.
    EXPECT_EQ(EnterFindingNot_ibn(*three, 0), Okay_rept_hv);
    EXPECT_EQ(GetNodeFinding_ibn(*three), 2);
}

// ---- No change is no change --------------------------------------------------------------------

TEST_F(FindingsTest, TheSameFindingByReplacementMakesNoRecordAndNoNote) {
    Bnode_bn* a = Node("A", 3);
    const double levels[] = {1, 2, 3};
    Bnode_bn* b = Node("B", 3);
    b->var.setLevels(levels, 3);
    Bnode_bn* c = Continuous("C", {0, 10, 20});
    RecordUndo();
    ASSERT_EQ(a->enterFinding(1, false, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(b->enterFinding(2, false, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(c->enterReal(3.5, false, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(NumUndos(), 3);
    const int64_t tick = net->changeTick;
    EXPECT_EQ(a->enterFinding(1, false, REGULAR_CHECK), NoReq_rept_hv);
    EXPECT_EQ(a->enterFinding(1, true, REGULAR_CHECK), NoReq_rept_hv);
    EXPECT_EQ(b->enterFinding(2, false, REGULAR_CHECK), NoReq_rept_hv);   // its real is the state's level
    EXPECT_EQ(c->enterReal(3.5, false, REGULAR_CHECK), NoReq_rept_hv);
    EXPECT_EQ(a->enterLikeli(Vec({0, 1, 0}), false, REGULAR_CHECK), Okay_rept_hv);   // a vector is a change of form
    const int64_t tick2 = net->changeTick;
    EXPECT_NE(tick2, tick);
    EXPECT_EQ(a->enterLikeli(Vec({0, 1, 0}), false, REGULAR_CHECK), NoReq_rept_hv);
    EXPECT_EQ(net->changeTick, tick2);
    EXPECT_EQ(NumUndos(), 4);
}

TEST_F(FindingsTest, AllOnesRetractByReplacementAndDoNothingByAdding) {
    Bnode_bn* a = Node("A", 3);
    ASSERT_EQ(a->enterFinding(2, true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(a->enterLikeli(Vec({1, 1, 1}), true, REGULAR_CHECK), NoReq_rept_hv);
    EXPECT_EQ(a->finding.state, 2);
    EXPECT_EQ(a->enterLikeli(Vec({1, 1, 1}), false, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_FALSE(a->hasFinding());
    EXPECT_EQ(a->enterLikeli(nullptr, false, REGULAR_CHECK), NoReq_rept_hv);
    EXPECT_EQ(a->retractFindings(), NoReq_rept_hv);
}

TEST_F(FindingsTest, ReadingTheFindingBackByItsShape) {
    Bnode_bn* a = Node("A", 3);
    const double levels[] = {10, 20, 30};
    a->var.setLevels(levels, 3);
    struct Case {
        std::vector<float> v;
        int expect;
    };
    for (const Case& c : {Case{{0, 0.3f, 0}, 1}, Case{{0.5f, 1, 1}, -6}, Case{{1, 1, 0}, -7},
                          Case{{0.5f, 0.5f, 0.5f}, -3}}) {
        (void)a->retractFindings();
        (void)a->enterLikeli(Vec(c.v), false, REGULAR_CHECK);
        EXPECT_EQ(GetNodeFinding_ibn(*a), c.expect);
    }
    // A single nonzero entry is a state finding, with the state's level.
    ASSERT_EQ(a->enterLikeli(Vec({0, 0, 0.2f}), false, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(a->finding.state, 2);
    EXPECT_EQ(a->finding.real, 30);
}

// ---- Undo -------------------------------------------------------------------------------------------

TEST_F(FindingsTest, ARecordSwapsTheWholeFindingBothWays) {
    Bnode_bn* a = Node("A", 3);
    RecordUndo();
    ASSERT_EQ(a->enterLikeli(Vec({1, 0.5f, 0}), false, REGULAR_CHECK), Okay_rept_hv);
    ASSERT_EQ(NumUndos(), 1);
    EXPECT_EQ(net->undoer.undos.newest()->code, 4417);
    EXPECT_EQ(net->undoer.undos.newest()->memsize, 144);
    ASSERT_EQ(a->enterFinding(1, false, REGULAR_CHECK), Okay_rept_hv);
    UndoRec_hv* rec = net->undoer.undos.newest();
    EXPECT_EQ(rec->code, 4410);
    EXPECT_EQ(rec->memsize, 144 + 4 * 3);   // it holds a copy of the vector
    rec->undo();
    ASSERT_TRUE(a->finding.hasLikeli());
    EXPECT_EQ(a->finding.likeli[1], 0.5f);
    EXPECT_EQ(a->finding.state, UNDEF_STATE);
    EXPECT_EQ(a->calcval.state, UNDEF_STATE);
    rec->undo();   // redo
    EXPECT_EQ(a->finding.state, 1);
    EXPECT_FALSE(a->finding.hasLikeli());
    EXPECT_EQ(a->calcval.state, 1);
    EXPECT_EQ(a->beliefs[1], 1.0f);
}

TEST_F(FindingsTest, NoRecordsUntilALimitIsSet) {
    Bnode_bn* a = Node("A", 2);
    ASSERT_EQ(a->enterFinding(1, true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(NumUndos(), 0);
    RecordUndo();
    ASSERT_EQ(a->retractFindings(), Okay_rept_hv);
    EXPECT_EQ(NumUndos(), 1);
}

// ---- Stages and beliefs ------------------------------------------------------------------------

TEST_F(FindingsTest, AStateFindingIsItsOwnBelief) {
    Bnode_bn* a = Node("A", 3);
    Bnode_bn* b = Node("B", 2);
    Link(a, b);
    ASSERT_EQ(a->enterFinding(2, false, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(net->hasFindings, -1);
    ASSERT_NE(a->beliefs, nullptr);
    EXPECT_EQ(a->beliefs[2], 1.0f);
    EXPECT_EQ(a->beliefs[0], 0.0f);
    EXPECT_EQ(a->beliefsValid, 2);
    EXPECT_EQ(b->beliefsValid, 0);
    EXPECT_EQ(a->calcval.state, 2);
}

TEST_F(FindingsTest, RetractionEndsAnAction) {
    Bnode_bn* a = Node("A", 2);
    ASSERT_EQ(a->enterFinding(0, true, REGULAR_CHECK), Okay_rept_hv);
    a->isaction = true;
    ASSERT_EQ(a->retractFindings(), Okay_rept_hv);
    EXPECT_FALSE(a->isaction);
    EXPECT_FALSE(a->hasFinding());
}

TEST_F(FindingsTest, RealsOnContinuousNodes) {
    Bnode_bn* c = Continuous("C", {0, 10, 20});
    ASSERT_EQ(c->enterReal(12, true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(c->finding.state, 1);
    // Within the tolerance: accepted, the first value kept.
    EXPECT_EQ(c->enterReal(12.000001, true, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_EQ(c->finding.real, 12);
    rept_hv* r = c->enterReal(13, true, REGULAR_CHECK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3311);
    EXPECT_EQ(Mesg(r), "can't enter numeric finding 13 for node 'C', because it contradicts previously entered value 12");
    r = c->enterReal(25, false, REGULAR_CHECK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3309);
    EXPECT_EQ(Mesg(r), "can't enter numeric finding 25 for node 'C', because it is higher than highest allowable (20)");
    r = c->enterReal(-1, false, REGULAR_CHECK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3308);
    EXPECT_EQ(c->finding.real, 12);
    EXPECT_EQ(c->enterReal(UndefDbl_hv, false, REGULAR_CHECK), Okay_rept_hv);
    EXPECT_FALSE(c->hasFinding());
    Bnode_bn* plain = Node("P", 0);   // continuous without states
    EXPECT_EQ(plain->enterReal(1e300, false, REGULAR_CHECK), Okay_rept_hv);
    r = plain->enterFinding(0, false, REGULAR_CHECK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3316);
}

}  // namespace

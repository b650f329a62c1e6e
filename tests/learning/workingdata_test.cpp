// Working sets and likelihood scores: divisions for cross-validation, the
// score trackers, and the mean negative log-likelihood against values worked
// out by hand and by enumeration, with impossible and failing cases, and the
// findings put back however the score ends.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>

#include "learning/learning_fixture.h"
#include "cases/caselists.h"
#include "model/caserecord.h"
#include "cases/caseset.h"
#include "foundation/numparse.h"
#include "learning/workingdata.h"

namespace {

// The indexes (into `all`) of the cases of a working set.
std::vector<int> Indexes(const WorkingData& d, const std::vector<icase_bn>& all) {
    std::vector<int> out;
    for (int i = 0; i < d.numCases(); ++i) out.push_back((int)(d.caseAt(i) - all.data()));
    return out;
}

class WorkingDataTest : public LearningTest {};

TEST_F(WorkingDataTest, DivisionsCutInOrderAndLeaveTheRemainder) {
    std::vector<icase_bn> all(10);
    const BndList_bn none;
    WorkingData d(none, 1.0);
    for (icase_bn& c : all) d.addCase(&c);
    EXPECT_EQ(d.numberDivisions(), 5);
    d.setNumberDivisions(3);
    EXPECT_EQ(d.divisionSize(), 3);
    struct Want {
        int division;
        std::vector<int> at, rest;
    } wants[] = {
        {0, {0, 1, 2}, {3, 4, 5, 6, 7, 8, 9}},
        {1, {3, 4, 5}, {0, 1, 2, 6, 7, 8, 9}},
        {2, {6, 7, 8}, {0, 1, 2, 3, 4, 5, 9}},
    };
    for (const Want& w : wants) {
        d.setCurrentDivisionNumber(w.division);
        WorkingData at(none, 1.0), rest(none, 1.0);
        d.getDataAtCurrentDivision(at);
        d.getRemainingData(rest);
        EXPECT_EQ(Indexes(at, all), w.at) << w.division;
        EXPECT_EQ(Indexes(rest, all), w.rest) << w.division;
    }
    // Two cases in five divisions: every division empty, all remaining.
    WorkingData two(none, 1.0);
    two.addCase(&all[0]);
    two.addCase(&all[1]);
    EXPECT_EQ(two.divisionSize(), 0);
    EXPECT_EQ(two.currentDivisionStart(), 0);
    EXPECT_EQ(two.currentDivisionEnd(), -1);
    for (int k = 0; k < 5; ++k) {
        two.setCurrentDivisionNumber(k);
        WorkingData at(none, 1.0), rest(none, 1.0);
        two.getDataAtCurrentDivision(at);
        two.getRemainingData(rest);
        EXPECT_EQ(at.numCases(), 0);
        EXPECT_EQ(Indexes(rest, all), (std::vector<int>{0, 1}));
    }
    // Out of range is an internal failure, not a read past the end.
    EXPECT_NE(FailureText([&] { two.setCurrentDivisionNumber(5); }), "");
    EXPECT_NE(FailureText([&] { two.setNumberDivisions(0); }), "");
}

TEST_F(WorkingDataTest, ScoreTrackers) {
    BestScore b;
    EXPECT_EQ(b.getIterationNumber(), -1);
    EXPECT_EQ(b.best, DBL_MAX);
    const double scores[] = {5, 3, 3, 4};
    for (int i = 0; i < 4; ++i) b.update(i, scores[i]);
    EXPECT_EQ(b.getIterationNumber(), 1);

    ScoreStats s;
    s.update(2);
    EXPECT_EQ(s.stdDev, DBL_MAX);
    s.update(4);
    EXPECT_EQ(s.mean, 3);
    EXPECT_DOUBLE_EQ(s.stdDev, std::sqrt(2.0));
    EXPECT_EQ(s.minimum, 2);
    EXPECT_EQ(s.maximum, 4);
}

class ScoreTest : public LearningTest {
protected:
    Bnode_bn *X = nullptr, *Y = nullptr;
    void SetUp() override {
        LearningTest::SetUp();
        X = Node("X", "x0,x1,x2,x3");
        Y = Node("Y", "y0,y1");
        Link(X, Y);
        const float px[4] = {0.5f, 0.25f, 0.25f, 0};
        SetNodeProbs_bn(X, nullptr, px);
        const float py[4][2] = {{0.5f, 0.5f}, {0.9f, 0.1f}, {0.2f, 0.8f}, {1, 0}};
        for (int x = 0; x < 4; ++x) SetNodeProbs_bn(Y, &x, py[x]);
        CompileNet_bn(net);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    double Score(const std::string& text, double* zero, const BndList_bn* nodes = nullptr) {
        Caseset cs(nullptr, new FileSpec_hv(*Mem("s.cas", text)), 1.0);
        const BndList_bn all = List({X, Y});
        return CalcMeanNegLogLikeli(cs, *net, nodes ? nodes : &all, zero);
    }
};

// Frequencies weight the mean; cases of frequency 0 count for nothing.
TEST_F(ScoreTest, FrequenciesWeightTheMean) {
    const double want = (std::log(2.0) + 3 * std::log(4.0)) / 4;
    EXPECT_NEAR(want, 1.2130076, 1e-7);
    EXPECT_NEAR(Score("X NumCases\nx0 1\nx1 3\nx3 0\n", nullptr), want, 1e-6);
    double zero = -1;
    EXPECT_NEAR(Score("X NumCases\nx0 1\nx1 3\n", &zero), want, 1e-6);
    EXPECT_EQ(zero, 0);
}

// An impossible case makes the score infinite, or is left out with its
// weight returned; all impossible gives 0.
TEST_F(ScoreTest, ImpossibleCases) {
    EXPECT_EQ(Score("X NumCases\nx0 1\nx3 2\nx1 3\n", nullptr), InfinityDbl_hv);
    double zero = -1;
    EXPECT_NEAR(Score("X NumCases\nx0 1\nx3 2\nx1 3\n", &zero), (std::log(2.0) + 3 * std::log(4.0)) / 4, 1e-6);
    EXPECT_EQ(zero, 2);
    EXPECT_EQ(Score("X Y NumCases\nx3 y1 2\nx3 * 1\n", &zero), 0);
    EXPECT_EQ(zero, 3);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

// Against enumeration of the joint distribution, over cases that give one
// node or both, and whatever findings were there before stay.
TEST_F(ScoreTest, AgreesWithEnumeration) {
    const double px[4] = {0.5, 0.25, 0.25, 0};
    const double py[4][2] = {{0.5, 0.5}, {0.9, 0.1}, {0.2, 0.8}, {1, 0}};
    std::mt19937 rng(3);
    std::string text = "X Y\n";
    double sum = 0;
    int n = 0;
    for (int i = 0; i < 40; ++i) {
        const int x = (int)(rng() % 4) - 1, y = (int)(rng() % 3) - 1;
        if (x == 2 || (x < 0 && y < 0)) continue;   // keep clear of impossible and empty cases
        double p = 0;
        for (int xx = 0; xx < 4; ++xx)
            for (int yy = 0; yy < 2; ++yy)
                if ((x < 0 || xx == x) && (y < 0 || yy == y)) p += px[xx] * py[xx][yy];
        if (p == 0) continue;
        text += (x < 0 ? std::string("*") : "x" + std::to_string(x)) + " " +
                (y < 0 ? std::string("*") : "y" + std::to_string(y)) + "\n";
        sum -= std::log(p);
        ++n;
    }
    EnterFinding_bn(Y, 1);
    EXPECT_NEAR(Score(text, nullptr), sum / n, 1e-6);
    EXPECT_EQ(Y->finding.state, 1);
    EXPECT_EQ(X->finding.state, UNDEF_STATE);
    // Scoring again gives the same value: the cases are left as they were.
    EXPECT_NEAR(Score(text, nullptr), sum / n, 1e-6);
}

// The cases scored keep their ID and line number (past comment lines).
TEST_F(ScoreTest, CasesKeepTheirPlaces) {
    Caseset cs(nullptr, new FileSpec_hv(*Mem("f.cas", "// two lines\n// of comments\nIDnum X Y\n7 x0 y1\n")), 1.0);
    const BndList_bn all = List({X, Y});
    EXPECT_NEAR(CalcMeanNegLogLikeli(cs, *net, &all, nullptr), -std::log(0.25), 1e-6);
    ASSERT_EQ(cs.cases->cases.num(), 1);
    EXPECT_EQ(cs.cases->cases[0]->IDnum, 7);
    EXPECT_EQ(cs.cases->cases[0]->rowIndex, 4);
    EXPECT_EQ(cs.cases->cases[0]->getState(1), 1);
}

// Cases the net gives no probability for (likelihoods that are not numbers,
// negative or infinite) fail the score with -2602; likelihoods of all zeros
// are an impossible case.  The findings before are put back either way, and
// the cases are left as they were.
TEST_F(ScoreTest, CasesWithoutAProbability) {
    const BndList_bn nodes = List({X, Y});
    WorkingData data(nodes, 1.0);
    icase_bn good(nodes, false), bad(nodes, false);
    good.values[0].state = 1;
    bad.values[0].likeli = new float[4];
    bad.IDnum = 4;
    data.addCase(&good);
    data.addCase(&bad);
    EnterFinding_bn(Y, 1);
    struct Case {
        float value;
        int error;
    } cases[] = {{NAN, -2602}, {-1.0f, -2602}, {INFINITY, -2602}, {0.0f, 0}};
    for (const Case& c : cases) {
        for (int s = 0; s < 4; ++s) bad.values[0].likeli[s] = c.value;
        ClearErrors_ihv(*env, XXX_ERR, false);
        double got = 0;
        rept_hv* thrown = ThrownReport([&] { got = CalcMeanNegLogLikeli(data, *net, nullptr); });
        EXPECT_EQ(thrown ? thrown->number : 0, c.error) << c.value;
        if (thrown) {
            EXPECT_EQ(Mesg(thrown),
                      "couldn't calculate log likelihood, because couldn't calculate joint probability of findings for "
                      ">-net Learn");
        } else {
            EXPECT_EQ(got, InfinityDbl_hv);
        }
        EXPECT_EQ(Y->finding.state, 1);
        EXPECT_EQ(X->finding.state, UNDEF_STATE);
        EXPECT_FALSE(X->finding.hasLikeli());
        EXPECT_EQ(bad.IDnum, 4);
        const float kept = bad.values[0].likeli[0];
        EXPECT_TRUE(std::isnan(c.value) ? std::isnan(kept) : kept == c.value);
    }
}

}  // namespace

namespace {

// A net not compiled yet (automatic updating off) is compiled for the
// score, instead of every case failing for want of it.
TEST_F(ScoreTest, UncompiledNet) {
    net->removeJuncTree();
    SetNetAutoUpdate_bn(net, 0);
    double zero = -1;
    double got = 0;
    rept_hv* thrown = ThrownReport([&] { got = Score("X NumCases\nx0 1\nx1 3\n", &zero); });
    EXPECT_EQ(thrown, nullptr) << Mesg(thrown) << " " << LastErrorMesg();
    EXPECT_NEAR(got, (std::log(2.0) + 3 * std::log(4.0)) / 4, 1e-6);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
}

}  // namespace

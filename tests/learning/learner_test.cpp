// The learner and trainer: how many iterations the algorithm is given, which
// cases each division trains and tests on, and training without data.  The
// algorithm is a stand-in that records what it was handed.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "learning/iterative_fixture.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "learning/em.h"
#include "learning/learner.h"

namespace {

// The IDs of a working set's cases (rows are numbered from 1).
std::vector<long long> IDs(const WorkingData* d) {
    // A null set gives an empty list, so explore() can record its test data whether or not there
    // is any.
    std::vector<long long> out;
    if (d)
        for (int i = 0; i < d->numCases(); ++i) out.push_back(d->caseAt(i)->IDnum);
    return out;
}

// The limits and case IDs are copied at each call, because the learner changes numberIterations
// and the data between calls. learn() returns a fixed 7, so a 7 coming out of a learner or trainer
// shows that the algorithm's own result was passed on.
class StandIn : public LearningAlgo {
public:
    // The answers explore() gives, taken from the front, one a call; once they run out it answers
    // 0.
    std::deque<int> explorations;
    std::vector<int> learnLimits, exploreLimits;
    std::vector<std::vector<long long>> learnedOn, exploredOn, testedOn;
    int starts = 0;
    // Belongs to the test, not to this object, and so can still be read after the learner has
    // deleted the algorithm.
    std::vector<std::string>* log;
    StandIn(const BndList_bn& nodes, std::vector<std::string>* l) : LearningAlgo(nodes, nodes), log(l) {}
    double learn() override {
        log->push_back("learn");
        learnLimits.push_back(numberIterations);
        learnedOn.push_back(IDs(data));
        return 7;
    }
    int explore() override {
        log->push_back("explore");
        exploreLimits.push_back(numberIterations);
        exploredOn.push_back(IDs(data));
        testedOn.push_back(IDs(testData));
        const int e = explorations.empty() ? 0 : explorations.front();
        if (!explorations.empty()) explorations.pop_front();
        return e;
    }
};

// A net A -> B with uniform tables, compiled so that a test can also score cases on it. The
// generator is the fixture's: learners and trainers only get a reference to it.
class TrainerTest : public IterativeTest {
protected:
    Bnode_bn *A = nullptr, *B = nullptr;
    RandGen_hv* gen = nullptr;
    std::vector<std::string> log;
    void SetUp() override {
        IterativeTest::SetUp();
        A = Node("A", "a0,a1");
        B = Node("B", "b0,b1");
        Link(A, B);
        SetCPT(A, {0.5f, 0.5f}, 1);
        SetCPT(B, {0.5f, 0.5f, 0.5f, 0.5f}, 1);
        CompileNet_bn(net);
        gen = NewRandGen("1", env, false);
    }
    void TearDown() override {
        DeleteRandGen(gen);
        IterativeTest::TearDown();
    }
    // Cases alternate, starting with a0 b1 as case 1. The reference stays good when more sets are
    // made, since the fixture keeps each set behind its own pointer.
    WorkingData& Rows(int n) {
        std::string text = "A B\n";
        for (int i = 0; i < n; ++i) text += i % 2 ? "a1 b0\n" : "a0 b1\n";
        return DataOf(List({A, B}), text);
    }
    // Replaces the algorithm the learner made for itself. The learner owns the new one, so the
    // returned pointer is good only while the learner lives.
    StandIn* Stand(qel::Learner_bn& l) {
        StandIn* s = new StandIn(List({A, B}), &log);
        l.algorithm.reset(s);
        return s;
    }
};

// Each division is explored with the full limit of 9, and the mean of the answers becomes the
// limit for one final run over all the cases: (4 + 5 + 5) / 3 is 14 / 3, cut to 4 and not rounded
// to 5.
TEST_F(TrainerTest, CrossExplorationAveragesInIntegers) {
    qel::Learner_bn learner(List({A, B}), List({A, B}), EM_LEARN);
    StandIn* s = Stand(learner);
    s->explorations = {4, 5, 5};
    learner.numberDivisions = 3;
    learner.numberIterations = 9;
    learner.data = &Rows(6);
    EXPECT_EQ(learner.learn(*gen), 7);
    EXPECT_EQ(s->learnLimits, std::vector<int>({4}));
    EXPECT_EQ(s->exploreLimits, std::vector<int>({9, 9, 9}));
    using V = std::vector<long long>;
    // Six cases in three divisions make two cases each. A division is tested on while the other
    // four cases are explored, so no case is on both sides at once.
    EXPECT_EQ(s->testedOn, std::vector<V>({{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(s->exploredOn, std::vector<V>({{3, 4, 5, 6}, {1, 2, 5, 6}, {1, 2, 3, 4}}));
    EXPECT_EQ(s->learnedOn, std::vector<V>({{1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(s->testData, nullptr) << "the parts of a division are not kept";
}

// With one division and no test data there is nothing to explore against, and numberIterations
// (12) is the limit itself. Given test data, the learner explores once and learns with the answer,
// 3, as its limit.
TEST_F(TrainerTest, IterationLimitByDivisionsAndTestData) {
    WorkingData& data = Rows(4);
    WorkingData& test = Rows(2);
    {
        qel::Learner_bn learner(List({A, B}), List({A, B}), EM_LEARN);
        StandIn* s = Stand(learner);
        learner.numberDivisions = 1;
        learner.numberIterations = 12;
        learner.data = &data;
        learner.learn(*gen);
        EXPECT_EQ(log, std::vector<std::string>({"learn"}));
        EXPECT_EQ(s->learnLimits, std::vector<int>({12}));
    }
    // The log is shared by both learners of this test, so the first one's entry has to go.
    log.clear();
    {
        qel::Learner_bn learner(List({A, B}), List({A, B}), EM_LEARN);
        StandIn* s = Stand(learner);
        s->explorations = {3};
        learner.numberDivisions = 1;
        learner.numberIterations = 12;
        learner.data = &data;
        learner.testData = &test;
        learner.learn(*gen);
        EXPECT_EQ(log, std::vector<std::string>({"explore", "learn"}));
        EXPECT_EQ(s->learnLimits, std::vector<int>({3}));
    }
}

// The learner is held to one division so that it doesn't split the training cases again. Exactly
// two runs are expected, with none over all the cases afterwards, and train() returns 0 here, not
// the algorithm's 7.
TEST_F(TrainerTest, CrossTrainingHoldsOutEachDivisionInTurn) {
    Trainer_bn trainer(List({A, B}), List({A, B}), EM_LEARN);
    StandIn* s = Stand(*trainer.learner);
    trainer.learner->numberDivisions = 1;
    trainer.learner->numberIterations = 5;
    trainer.numberDivisions = 2;
    trainer.trainingData = &Rows(5);
    EXPECT_EQ(trainer.train(*gen), 0);
    using V = std::vector<long long>;
    // Divisions of 5 / 2 = 2 cases: case 5 is in neither.
    EXPECT_EQ(s->learnedOn, std::vector<V>({{3, 4, 5}, {1, 2, 5}}));
    // One score for each division held out.
    EXPECT_EQ(trainer.statistics->count, 2);
}

TEST_F(TrainerTest, SimpleTrainingScoresTestDataOnlyWhenGiven) {
    Trainer_bn trainer(List({A, B}), List({A, B}), EM_LEARN);
    Stand(*trainer.learner);
    trainer.learner->numberDivisions = 1;
    trainer.learner->numberIterations = 5;
    trainer.numberDivisions = 1;
    trainer.trainingData = &Rows(3);
    EXPECT_EQ(trainer.train(*gen), 7);
    EXPECT_EQ(trainer.statistics->count, 0);
    WorkingData& test = Rows(2);
    trainer.testData = &test;
    EXPECT_EQ(trainer.train(*gen), 7);
    EXPECT_EQ(trainer.statistics->count, 1);
    // StandIn changes no table, so scoring the same cases now must give the mean that train()
    // recorded.
    EXPECT_NEAR(trainer.statistics->mean, CalcMeanNegLogLikeli(test, *net, nullptr), 1e-12);
}

TEST_F(TrainerTest, TrainingWithoutDataIsRefused) {
    Trainer_bn trainer(List({A, B}), List({A, B}), EM_LEARN);
    StandIn* s = Stand(*trainer.learner);
    EXPECT_EQ(trainer.train(*gen), UndefDbl_hv);
    EXPECT_EQ(LastErrorNumber(), -2588);
    EXPECT_EQ(LastErrorMesg(), "trainingData is not specified");
    // The refusal comes before the algorithm is called at all.
    EXPECT_TRUE(log.empty());
    (void)s;
}

TEST_F(TrainerTest, MethodsChooseTheirAlgorithm) {
    EXPECT_NE(dynamic_cast<EMAlgo*>(qel::Learner_bn(List({A}), List({A}), EM_LEARN).algorithm.get()), nullptr);
    EXPECT_EQ(dynamic_cast<EMAlgo*>(qel::Learner_bn(List({A}), List({A}), GRADIENT_LEARN).algorithm.get()),
              nullptr);
    // The cast above would also give null for a missing algorithm; this shows that gradient ascent
    // does have one. Counting and MINDEP_LEARN leave the pointer null, so it must be tested before
    // use.
    EXPECT_NE(qel::Learner_bn(List({A}), List({A}), GRADIENT_LEARN).algorithm, nullptr);
    EXPECT_EQ(qel::Learner_bn(List({A}), List({A}), COUNTING_LEARN).algorithm, nullptr);
    EXPECT_EQ(qel::Learner_bn(List({A}), List({A}), MINDEP_LEARN).algorithm, nullptr);
}

}  // namespace

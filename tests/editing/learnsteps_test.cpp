// The learning steps of node editing: single increments of a CPT cell and
// revising a list's CPTs, with their undo and redo.  Over a (2 states) and
// its child b (3 states).
#include <gtest/gtest.h>

#include <vector>

#include "support/library_fixture.h"
#include "editing/setters.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

class LearnStepsTest : public StartedLibraryTest {
public:
    Bnet_bn* net = nullptr;
    Bnode_bn* a = nullptr;
    Bnode_bn* b = nullptr;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        net = new Bnet_bn("Steps", CurEnv_hv);
        a = net->newNode("A", 2);
        b = net->newNode("B", 3);
        b->addParent_(a);
        a->succs.add(b);
        net->undoer.setNumUndos(100, 0);
    }
    void TearDown() override {
        CloseBnetAndFree(net);
        StartedLibraryTest::TearDown();
    }
    UndoRec_hv* newest() const { return net->undoer.undos.newest(); }
    void runNewest() const {
        UndoRec_hv* rec = newest();
        if (rec->members)
            for (int i = 0; i < rec->members->num(); ++i) rec->members->at(i)->undo();
        rec->undo();
    }
    static std::vector<float> Cells(const Bnode_bn* nd) {
        std::vector<float> out;
        if (!nd->rel.hasCPT()) return out;
        for (int i = 0; i < nd->rel.probs->numEntries; ++i)
            out.push_back((float)(nd->rel.probs->data[i] * nd->rel.probs->factor));
        return out;
    }
};

// Counting into a node that has only a state table folds it into a CPT; undo
// brings the state table back (it is not lost with the CPT), redo counts again.
TEST_F(LearnStepsTest, IncrementOnAStateTableIsUndoneWhole) {
    ASSERT_EQ(b->setDeterminTable(new int[2]{2, 0}, 3), Okay_rept_hv);
    const int states[2] = {0, 1};
    EXPECT_EQ(b->incrProbEntry(states, 2), 0);
    EXPECT_EQ(b->rel.determin, nullptr);
    EXPECT_EQ(Cells(b), (std::vector<float>{0, 2, 1, 1, 0, 0}));
    runNewest();
    EXPECT_FALSE(b->rel.hasCPT());
    ASSERT_NE(b->rel.determin, nullptr);
    EXPECT_EQ(b->rel.determin[0], 2);
    EXPECT_EQ(b->rel.determin[1], 0);
    runNewest();   // the same record redoes
    EXPECT_EQ(b->rel.determin, nullptr);
    EXPECT_EQ(Cells(b), (std::vector<float>{0, 2, 1, 1, 0, 0}));
}

// On a node with a CPT and experience the record keeps only the cell.
TEST_F(LearnStepsTest, IncrementKeepsOnlyTheCell) {
    ASSERT_EQ(b->setProbsTable(new float[6]{0.5f, 0.5f, 0, 0, 0, 1}, true, 3), Okay_rept_hv);
    b->rel.setExperTable(new float[2]{2, 2});
    const int states[2] = {1, 0};
    EXPECT_EQ(b->incrProbEntry(states, 1), 0);
    EXPECT_EQ(Cells(b), (std::vector<float>{1, 1, 0, 1, 0, 2}));
    EXPECT_LT(newest()->getMemSize(), 400);
    runNewest();
    EXPECT_EQ(Cells(b), (std::vector<float>{1, 1, 0, 0, 0, 2}));
    runNewest();
    EXPECT_EQ(Cells(b)[3], 1);
    // Half-given CPTs are refused, with the node named.
    ASSERT_EQ(b->setProbsTable(new float[6]{0.5f, 0.5f, 0, UndefFloat_hv, UndefFloat_hv, UndefFloat_hv}, true, NO_CHECK),
              Okay_rept_hv);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(b->incrProbEntry(states, 1), -3);
    EXPECT_EQ(LastErrorNumber(), -2473);
    EXPECT_EQ(LastErrorMesg().rfind("for >-node B, can't learn revised", 0), 0u) << LastErrorMesg();
}

TEST_F(LearnStepsTest, RevisingIsUndoneExactly) {
    ASSERT_EQ(b->setProbsTable(new float[6]{0.1f, 0.2f, 0.7f, 0.3f, 0.3f, 0.4f}, true, 3), Okay_rept_hv);
    b->rel.setExperTable(new float[2]{10, 20});
    const std::vector<float> before = Cells(b);
    BndList_bn list;
    list.add(a);
    list.add(b);
    StartReviseCPTs(list, FILL_BASE_EXPERIENCE);
    ASSERT_EQ(list.num(), 2);
    EXPECT_FALSE(b->rel.probs_norm);
    EXPECT_NEAR(Cells(b)[3] + Cells(b)[4] + Cells(b)[5], 20, 1e-4);
    EXPECT_EQ(Cells(a), (std::vector<float>{1, 1})) << "absent: the base experience";
    EndReviseCPTs(list);
    runNewest();
    EXPECT_EQ(Cells(b), before);
    EXPECT_TRUE(b->rel.probs_norm);
    EXPECT_EQ(b->rel.numcases[1], 20);
    EXPECT_FALSE(a->rel.hasCPT());
    list.freeArr();
}

}  // namespace

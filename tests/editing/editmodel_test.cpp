// Random sequences of edits through the exported functions, each checked
// against its undo and redo (see support/edit_steps.h): one call is one undo
// step, undo gives back the net text before it byte for byte, and undoing
// and redoing everything gives back the first and the last net.  Seeds run
// in several cases so that they run side by side.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/edit_steps.h"
#include "support/library_fixture.h"

namespace {

class EditModelTest : public StartedLibraryTest {
protected:
    class Run : public editsteps::EditRun {
    public:
        using EditRun::EditRun;
        void fail(const std::string& what) override { ADD_FAILURE() << what; }
    };

    // The kinds of runs: the model's edits (with link delays), and with the
    // drawing's steps, equations and link reversals (`drawing`), compared
    // in their written order when `written`, with positions and styles
    // when `visual` (odd seeds start from a net with a drawing).
    // With `wide`, the wider set of calls, failed ones included; with
    // `fewerWrites`, each seed runs again writing after one call in four,
    // and must give the texts of the run that wrote after each.
    struct Kind {
        bool delays = false, drawing = false, written = false, visual = false, wide = false, edges = false,
             fewerWrites = false;
    };
    void Seeds(uint32_t from, uint32_t to, int steps, bool delays = false) {
        Kind k;
        k.delays = delays;
        Seeds(from, to, steps, k);
    }
    void Seeds(uint32_t from, uint32_t to, int steps, const Kind& kind) {
        for (uint32_t seed = from; seed < to; ++seed) {
            if (std::getenv("EDIT_STEPS_TRACE")) fprintf(stderr, "seed %u\n", seed);
            net_bn* net = editsteps::MakeStartNet(env, kind.visual && seed % 2 == 1);
            editsteps::SeededChooser ch(seed, steps);
            Run run(net, env, ch);
            run.delaySteps = kind.delays;
            run.drawingSteps = kind.drawing;
            run.visualSteps = kind.visual;
            run.writtenOrder = kind.written;
            run.wideSteps = kind.wide;
            run.edgePlaces = kind.edges;
            const bool ok = run.run([&] { ch.step(); });
            DeleteNet_bn(net);
            ClearErrors_ihv(*env, XXX_ERR, false);
            ASSERT_TRUE(ok) << "seed " << seed;
            if (!kind.fewerWrites) continue;
            net = editsteps::MakeStartNet(env, kind.visual && seed % 2 == 1);
            editsteps::SeededChooser ch2(seed, steps);
            Run twin(net, env, ch2);
            twin.delaySteps = kind.delays;
            twin.drawingSteps = kind.drawing;
            twin.visualSteps = kind.visual;
            twin.writtenOrder = kind.written;
            twin.wideSteps = kind.wide;
            twin.edgePlaces = kind.edges;
            twin.writeEvery = 4;
            twin.expected = &run.perCall;
            twin.expectedLine = &run.timeLine();
            twin.expectedPos = run.timePos();
            const bool same = twin.run([&] { ch2.step(); });
            DeleteNet_bn(net);
            ClearErrors_ihv(*env, XXX_ERR, false);
            ASSERT_TRUE(same) << "seed " << seed << " writing after one call in four";
        }
    }
};

TEST_F(EditModelTest, Seeds0To50) { Seeds(0, 50, 70); }
TEST_F(EditModelTest, Seeds50To100) { Seeds(50, 100, 70); }
TEST_F(EditModelTest, Seeds100To150) { Seeds(100, 150, 70); }
TEST_F(EditModelTest, Seeds150To200) { Seeds(150, 200, 70); }
TEST_F(EditModelTest, Seeds200To250) { Seeds(200, 250, 70); }
TEST_F(EditModelTest, Seeds250To300) { Seeds(250, 300, 70); }
// With link delays and persistence among the edits.
TEST_F(EditModelTest, DelaySeeds0To50) { Seeds(0, 50, 70, true); }
TEST_F(EditModelTest, DelaySeeds50To100) { Seeds(50, 100, 70, true); }
// With equations (whose chance kind each write settles) and link
// reversals among the edits, the net written between every two steps and
// compared in its written order.
TEST_F(EditModelTest, EquationAndReversalSeeds0To100) {
    Kind k;
    k.drawing = k.written = true;
    Seeds(0, 100, 70, k);
}
// The same with the drawing's positions and styles, compared byte for byte
// in the written order (among them state changes that resize a drawn node
// near the drawing's edge, a copied node or a node linked to itself).
TEST_F(EditModelTest, DrawingSeeds0To150) {
    Kind k;
    k.drawing = k.visual = k.written = true;
    Seeds(0, 150, 70, k);
}
// Seeds far from the runs above whose steps leave a node linked to itself
// with an unnamed input beside inputs named after it: writing the net
// repaired those names differently each time until the repair left names
// that pass the next check.
TEST_F(EditModelTest, SeedsWhoseWritesRepairTheLinkNamesOfASelfLink) {
    for (uint32_t seed : {6464u, 9162u, 10613u, 12590u, 13553u, 16657u}) Seeds(seed, seed + 1, 70);
}
// Seeds of drawing runs whose undo or redo reformed a node whose links the
// edit's own steps had exchanged (a node deleted, a parent deleted or
// added): laying its links again for the size it was measured at moved a
// link end or label by a unit, or a placeholder's link at the drawing's
// edge; and one whose undo of an added link gave back a kept link as the
// reforming after the change had laid it.
TEST_F(EditModelTest, DrawingSeedsWhoseUndoReformedANodeWithExchangedLinks) {
    Kind k;
    k.drawing = k.visual = k.written = true;
    for (uint32_t seed : {1787u, 1853u, 2854u, 2986u}) Seeds(seed, seed + 1, 70, k);
}

// A seed whose long redo chain moved a node whose children had come back
// to its child list in another order: the move gave each child's link the
// path saved from another child's.
TEST_F(EditModelTest, DrawingSeedWhoseRedoMovedANodeWithItsChildrenReordered) {
    Kind k;
    k.drawing = k.visual = k.written = true;
    Seeds(3539, 3540, 70, k);
}

// Wide seeds whose compile took away a decision's link to a placeholder:
// the drawing's step of the link was a second step of the call, and a
// compile that failed left its records as a step.
TEST_F(EditModelTest, WideSeedsWhoseCompileLeftTwoStepsOrAFailedOneAStep) {
    Kind k;
    k.drawing = k.visual = k.wide = k.edges = k.fewerWrites = true;
    for (uint32_t seed : {175u, 223u, 246u, 258u}) Seeds(seed, seed + 1, 70, k);
}

// The wider calls (nodesets, user fields, levels, copies both ways between
// nets, every kind of learning, fading, absorbing, compiling, findings and
// node kinds, failed calls among them) with the drawing's steps, positions
// past the edges and equations and reversals; each seed again writing after
// one call in four only.  Not yet in the suite: they still find faults
// (a chance kind a write settles stays in the net, so a run that writes
// less often writes another kind or none; a node added to a drawing is
// drawn only when next checked; absorbing a decision whose placeholder
// parent goes with it reads the freed placeholder, seed 12).  Run them
// with --gtest_also_run_disabled_tests, or many seeds with EDIT_WIDE_SEEDS.
TEST_F(EditModelTest, DISABLED_WideSeeds0To60) {
    Kind k;
    k.drawing = k.visual = k.wide = k.edges = k.fewerWrites = true;
    Seeds(0, 60, 70, k);
}
TEST_F(EditModelTest, DISABLED_WideSeeds60To120) {
    Kind k;
    k.drawing = k.visual = k.wide = k.edges = k.fewerWrites = true;
    Seeds(60, 120, 70, k);
}
TEST_F(EditModelTest, DISABLED_WideModelSeeds0To60) {
    Kind k;
    k.wide = k.fewerWrites = true;
    Seeds(0, 60, 70, k);
}

}  // namespace

namespace {

// Many more seeds of the wide runs, outside the suite: EDIT_WIDE_SEEDS=from:to
// (skipped when unset).  Every seed runs, whatever the ones before gave.
TEST(EditModelManyTest, WideSeedsFromTheEnvironment) {
    const char* range = std::getenv("EDIT_WIDE_SEEDS");
    if (!range) GTEST_SKIP() << "EDIT_WIDE_SEEDS not set";
    unsigned from = 0, to = 0;
    ASSERT_EQ(std::sscanf(range, "%u:%u", &from, &to), 2);
    struct Many : EditModelTest {
        void TestBody() override {}
        void All(unsigned from, unsigned to) {
            Kind k;
            k.drawing = k.visual = k.wide = k.edges = k.fewerWrites = true;
            SetUp();
            int passed = 0;
            for (unsigned seed = from; seed < to; ++seed) {
                const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
                Seeds(seed, seed + 1, 70, k);
                const int after = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
                if (after == before) ++passed;
                else fprintf(stderr, "wide seed %u failed\n", seed);
            }
            fprintf(stderr, "wide seeds %u to %u: %d of %u passed\n", from, to - 1, passed, to - from);
            TearDown();
        }
    };
    Many m;
    m.All(from, to);
}

}  // namespace

// Learner settings: a new learner's defaults, the phases, the generator it
// may own, and how the learning file, the testing file and each step's file
// are found (a path, the learning file, a question, or a refusal).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <unistd.h>

#include "support/library_fixture.h"
#include "core/questions.h"
#include "foundation/numparse.h"
#include "core/typed.h"
#include "foundation/random.h"
#include "learning/learncontrol.h"
#include "textio/fileutil.h"
#include "textio/stream.h"

namespace {

// User input is switched off for each test's start, so a setting that would need a question is
// refused instead of waiting on a terminal; a test that wants questions turns the mode on itself.
class LearnControlTest : public StartedLibraryTest {
protected:
    // The mode found in SetUp. It is put back after the test, since AskedFiles leaves it at 1 and
    // env may be read by what runs next.
    int savedInput = 0;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        savedInput = env->userInputMode;
        env->userInputMode = 0;
    }
    void TearDown() override {
        // Restored before the base TearDown, while the fixture still holds env.
        env->userInputMode = savedInput;
        StartedLibraryTest::TearDown();
    }
    // The number and message of the report f throws (0 when none).
    static int Thrown(const std::function<void()>& f, std::string* mesg = nullptr) {
        // The message is written even when nothing was thrown; the tables below count on it then
        // being empty.
        rept_hv* r = ThrownReport(f);
        if (mesg) *mesg = Mesg(r);
        return r ? r->number : 0;
    }
};

TEST_F(LearnControlTest, NewControlHoldsTheDefaults) {
    LearnControl c;
    EXPECT_EQ(c.tag, 38068);
    EXPECT_EQ(c.learnFile, "[ask]");
    EXPECT_EQ(c.testFile, "[ask]");
    EXPECT_EQ(c.randGen, nullptr);
    EXPECT_FALSE(c.ownsRandGen);
    for (int i = 0; i < NUM_LEARN_PHASES; ++i) EXPECT_TRUE(c.isPhaseEnabled(i)) << i;
    EXPECT_EQ(c.addNodesFileChoice, "[learning]");
    EXPECT_FALSE(c.askNumStates);
    EXPECT_EQ(c.numStates, 3);
    EXPECT_EQ(c.structFileChoice, "[learning]");
    EXPECT_EQ(c.learnNodesChoice, "[all]");
    EXPECT_EQ(c.targetNodesChoice, "[last_var]");
    EXPECT_EQ(c.removeTables, 1);
    EXPECT_EQ(c.cptFileChoice, "[learning]");
    EXPECT_EQ(c.degree, 1.0);
    EXPECT_EQ(c.method, COUNTING_LEARN);
    EXPECT_EQ(c.maxIters, 1000);
    EXPECT_EQ(c.tolerance, 1e-5);
    // Both arrays must keep the same order, because only the index is printed on a failure. Index
    // 3, for example, pairs smoothUniformStateFactor with 1.0, and index 7 pairs
    // smoothMarginalStateFactor with 0.
    const double smoothing[8] = {c.smoothUniformFixed,    c.smoothUniformFixedFactor,  c.smoothUniformPerState,
                                 c.smoothUniformStateFactor, c.smoothMarginalFixed,    c.smoothMarginalFixedFactor,
                                 c.smoothMarginalPerState, c.smoothMarginalStateFactor};
    const double want[8] = {2.0, 0, 0.5, 1.0, 2.0, 0, 0.5, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(smoothing[i], want[i]) << i;
    EXPECT_TRUE(c.smoothFromConditionals);
    EXPECT_EQ(c.testFileChoice, "[testing]");
    EXPECT_EQ(c.testNodesChoice, "[default]");
    EXPECT_EQ(c.testNewStates, DONT_ADD_NEW);
    EXPECT_EQ(c.testOutOfBounds, QUIETLY_ADD_NEW);

    // The work refers to the control instead of copying it, as the equal addresses show, so a
    // control has to outlive the works made from it. The work's degree starts at -1 although the
    // control's is 1.0: construction doesn't carry the setting over.
    LearnWork w(c);
    EXPECT_EQ(&w.control, &c);
    EXPECT_EQ(w.degree, -1.0);
    EXPECT_EQ(w.discretizeResult, -10);
    EXPECT_FALSE(w.nodesAdded || w.tablesRemoved || w.discretized);
    EXPECT_EQ(w.errorRate, UndefDbl_hv);
    EXPECT_EQ(w.learnStream, nullptr);
}

// Both ends of the range are included: (2, 4) enables phases 2, 3 and 4. An index outside the
// phases, such as 7 or -1, answers false and is no error.
TEST_F(LearnControlTest, PhasesAreARange) {
    LearnControl c;
    c.setPhasesToDo(2, 4);
    const bool want[7] = {false, false, true, true, true, false, false};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(c.isPhaseEnabled(i), want[i]) << i;
    EXPECT_FALSE(c.isPhaseEnabled(7));
    EXPECT_FALSE(c.isPhaseEnabled(-1));
    // A first phase above the last makes an empty range. It also replaces the range set before, so
    // phases 2 to 4 go off again.
    c.setPhasesToDo(5, 1);
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(c.isPhaseEnabled(i)) << i;
}

// A generator the control owns goes when it is replaced or the control
// goes (the sanitizer build catches a leak or a double delete).
TEST_F(LearnControlTest, OwnedGeneratorsAreDeleted) {
    RandGen_hv* host = NewRandGen("1", env, false);
    {
        LearnControl c;
        // The flag says whether the control takes the generator over. Here "2" goes when "3" is
        // set and "3" goes when host is set; setting "4" must leave host alone, and "4" goes with
        // the control at the end of the block.
        c.setRand(NewRandGen("2", env, false), true);
        c.setRand(NewRandGen("3", env, false), true);
        c.setRand(host, false);
        EXPECT_EQ(c.randGen, host);
        EXPECT_FALSE(c.ownsRandGen);
        c.setRand(NewRandGen("4", env, false), true);
    }
    // Read after the block, so that both the replacement by "4" and the control's destruction have
    // had their chance to delete host.
    EXPECT_EQ(host->tag, RandGenTag_hv) << "the host's generator stays the host's";
    DeleteRandGen(host);
}

// Where the learning and testing files come from: a path, "[ask]" (refused
// with the setting's own error when no question may be put), anything else
// beginning with '[' refused.
TEST_F(LearnControlTest, LearningAndTestingFiles) {
    struct Case {
        const char* setting;
        bool testing;
        int error;
    } cases[] = {
        {"[learning]", false, -3563}, {"[ask]", false, -3563}, {"", false, -3563},     {"[testing]", true, -3564},
        {"[ask]", true, -3564},       {"[x", true, -3564},     {"/tmp/l.cas", false, 0}, {"t.cas", true, 0},
    };
    for (const Case& k : cases) {
        LearnControl c;
        (k.testing ? c.testFile : c.learnFile) = k.setting;
        // Declared after the control it refers to, and so destroyed before it.
        LearnWork w(c);
        std::string mesg;
        // Neither function's result is used: the file found is left in the work as testStream or
        // learnStream, which is what gets checked below.
        const int got = Thrown([&] { k.testing ? GetTestingFile(w) : GetLearningFile(w); }, &mesg);
        EXPECT_EQ(got, k.error) << k.setting;
        if (k.error == -3563) {
            EXPECT_EQ(mesg, "no learning file specified");
        }
        if (k.error == -3564) {
            EXPECT_EQ(mesg, "no testing file specified");
        }
        const auto& held = k.testing ? w.testStream : w.learnStream;
        if (k.error == 0) {
            ASSERT_NE(held, nullptr);
            // The stream's path has only to contain the setting, so a relative name such as
            // "t.cas" passes even if a directory is put before it.
            EXPECT_NE(std::strstr(held->path, k.setting), nullptr) << held->path;
        } else {
            EXPECT_EQ(held, nullptr);
        }
        // The errors are cleared after each row so that none is carried into the next.
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// The expected error follows the step, not the choice: "[ask]" and "" both give -3562 for the CPT
// step. A "[learning]" choice without a work is refused even though the control names a learning
// file, while a plain path such as "s.cas" needs no work.
TEST_F(LearnControlTest, EachStepHasItsOwnFileAndError) {
    struct Case {
        LearnStepFileEN step;
        const char* choice;
        bool withWork;
        int error;
        const char* words;
    } cases[] = {
        {ADD_NODES_STEP, "[bad]", true, -3561, "missing file name for case data to add variables"},
        {LEARN_STRUCT_STEP, "[testing]", true, -3573, "missing file name for data to learn structure"},
        {LEARN_CPTS_STEP, "", true, -3562, "missing file name for data to learn CPTs"},
        {LEARN_CPTS_STEP, "[ask]", true, -3562, "missing file name for data to learn CPTs"},
        {ADD_NODES_STEP, "[learning]", false, -3561, "missing file name for case data to add variables"},
        {LEARN_STRUCT_STEP, "s.cas", false, 0, ""},
        {LEARN_CPTS_STEP, "[learning]", true, 0, ""},
    };
    for (const Case& k : cases) {
        LearnControl c;
        // A real path, so that "[learning]" can be resolved without a question.
        c.learnFile = "learn.cas";
        (k.step == ADD_NODES_STEP ? c.addNodesFileChoice
         : k.step == LEARN_STRUCT_STEP ? c.structFileChoice
                                       : c.cptFileChoice) = k.choice;
        LearnWork w(c);
        FileSpec_hv* got = nullptr;
        std::string mesg;
        EXPECT_EQ(Thrown([&] { got = GetStepCaseFile(c, k.withWork ? &w : nullptr, k.step, env); }, &mesg), k.error)
            << k.choice;
        EXPECT_EQ(mesg, k.words);
        if (!k.error) {
            ASSERT_NE(got, nullptr);
            // The one bracketed choice that succeeds is "[learning]", which must lead to the
            // control's learnFile; a plain choice must lead to itself.
            const char* want = k.choice[0] == '[' ? "learn.cas" : k.choice;
            EXPECT_NE(std::strstr(got->path, want), nullptr) << got->path;
            // When a work is given, the path used for learning CPTs is also recorded in it. The
            // only row that succeeds with a work is of that step, so cptFileName is the right
            // field to look at.
            if (k.withWork) {
                EXPECT_EQ(w.cptFileName, got->path);
            }
        }
        // The returned spec belongs to the caller. After a refusal got is still null, and deleting
        // null does nothing.
        delete got;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// With user input, "[ask]" takes the typed path; end of input cancels the
// whole step.
TEST_F(LearnControlTest, AskedFiles) {
    // A writable array, because mkdtemp puts the directory's real name over the X's.
    char dir[] = "/tmp/jovira_ask_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/typed.cas";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("A\n", f);
    fclose(f);
    env->userInputMode = 1;
    // The newline ends the typed answer and must not show up in the path. The string has to live
    // until the stream is closed, since fmemopen reads from this buffer.
    std::string typed = path + "\n";
    FILE* in = fmemopen(typed.data(), typed.size(), "r");
    SetQuestionInput_hv(in);
    LearnControl c;
    LearnWork w(c);
    EXPECT_EQ(Thrown([&] { GetLearningFile(w); }), 0);
    ASSERT_NE(w.learnStream, nullptr);
    EXPECT_EQ(std::string(w.learnStream->path), path);
    // The question input is detached before fclose, so that no later question can read from a
    // closed stream.
    SetQuestionInput_hv(nullptr);
    fclose(in);

    std::string none;
    in = fmemopen(none.data(), 0, "r");
    SetQuestionInput_hv(in);
    // The control still has its default "[learning]" choice, and with no work this ends in a
    // question that finds no input. A cancel is known by the identity of the one Abort_rept_hv
    // report, hence the comparison of pointers. The delete frees the spec should the call return
    // one after all.
    rept_hv* r = ThrownReport([&] { delete GetStepCaseFile(c, nullptr, LEARN_CPTS_STEP, env); });
    EXPECT_EQ(r, Abort_rept_hv);
    SetQuestionInput_hv(nullptr);
    // fmemopen may refuse a size of zero and return null, which fclose doesn't accept.
    if (in) fclose(in);
    // The file goes first, because rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

// A file question put anyway, with user input off, answers as cancelled.
TEST_F(LearnControlTest, FileQuestionWithoutInputIsCancelled) {
    ASSERT_FALSE(QuestionsAllowed_hv());
    // A cancelled question gives null and registers no error, so a caller has to test the pointer
    // and can't rely on the error list.
    EXPECT_EQ(AskOpenFile_fc_hv(nullptr, "Case file to learn from"), nullptr);
    EXPECT_EQ(LatestNumber(XXX_ERR), 0) << "no internal failure";
}

}  // namespace

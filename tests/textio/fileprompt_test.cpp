// The console prompts for a file to open or to save as, answered through a
// stream of typed lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/library_fixture.h"
#include "core/questions.h"
#include "textio/fileutil.h"
#include "textio/stream.h"

namespace {

class FilePromptTest : public FilesTest {
protected:
    FILE* typed = nullptr;
    std::string answers;
    int savedInput = 0;

    void Type(const std::string& lines) {
        answers = lines;
        typed = fmemopen(answers.data(), answers.size(), "r");
        ASSERT_NE(typed, nullptr);
        SetQuestionInput_hv(typed);
    }
    void SetUp() override {
        FilesTest::SetUp();
        savedInput = env->userInputMode;
        env->userInputMode = 1;
    }
    void TearDown() override {
        SetQuestionInput_hv(nullptr);
        if (typed) fclose(typed);
        env->userInputMode = savedInput;
        FilesTest::TearDown();
    }
};

TEST_F(FilePromptTest, OpenAsksUntilAFileExists) {
    std::string there = Path("there.dne");
    WriteFile(there, "x");
    Type(Path("missing.dne") + "\n" + there + "\n");
    FileSpec_hv* s = AskOpenFile_fc_hv(nullptr, "Open net %d", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->path, there.c_str());
    delete s;
}

TEST_F(FilePromptTest, EndOfInputCancels) {
    Type(Path("missing.dne") + "\n");
    char* p = new char[5];
    snprintf(p, 5, "%s", "x.dn");
    FileSpec_hv* given = new FileSpec_hv(p, env);
    EXPECT_EQ(AskOpenFile_fc_hv(given, nullptr), nullptr);   // the stream passed in is deleted
}

TEST_F(FilePromptTest, SaveAsksBeforeOverwriting) {
    std::string there = Path("there.dne");
    WriteFile(there, "x");
    std::string fresh = Path("fresh.dne");
    // An existing file: "no" asks again; a new name is taken at once.
    Type(there + "\nn\n" + fresh + "\n");
    FileSpec_hv* s = AskSaveFile_fc_hv(nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->path, fresh.c_str());
    delete s;

    Type(there + "\ny\n");
    s = AskSaveFile_fc_hv(nullptr, "Save %s", "net");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->path, there.c_str());
    delete s;
}

}  // namespace

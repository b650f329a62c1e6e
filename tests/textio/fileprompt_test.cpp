// The console prompts for a file to open or to save as, answered through a
// stream of typed lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "support/library_fixture.h"
#include "core/questions.h"
#include "textio/filenames.h"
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

// The save question of given kinds lists them before its prompt (a code it
// has no words for as it is), gives a bare name the default extension before
// asking whether to overwrite, and leaves a name with an extension, or one
// in a dotted directory, as typed up to its own extension.
TEST_F(FilePromptTest, SaveOfKindsListsThemAndAddsTheDefaultExtension) {
    env->consoleOutputMode = 1;   // the list and the prompt are printed
    WriteFile(Path("there.dne"), "x");
    ASSERT_EQ(mkdir(Path("d.v2").c_str(), 0700), 0);
    const struct {
        std::string typed;      // the lines typed
        std::string chosen;     // the file the stream names after
    } cases[] = {
        {Path("there") + "\nn\n" + Path("fresh") + "\n", Path("fresh.dne")},
        {Path("there") + "\ny\n", Path("there.dne")},
        {Path("named.txt") + "\n", Path("named.txt")},
        {Path("d.v2/inner") + "\n", Path("d.v2/inner.dne")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (typed) fclose(typed);
        Type(c.typed);
        StartOutput();
        FileSpec_hv* s = AskSaveFileOfKinds_fc_hv(nullptr, "DNET ODDX ALLL", ".dne", "Save %s", "it");
        const std::string printed = Output();
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->path, c.chosen.c_str());
        EXPECT_EQ(printed.find("File types: net text (*.dne, *.dnet), ODDX, any file (*)\nSave it:"), 0u) << printed;
        delete s;
    }
    // A name at the longest a path may be is taken as typed.
    const std::string longest = "/" + std::string(MAX_FILE_PATH_STR - 1, 'n');
    if (typed) fclose(typed);
    Type(longest + "\n");
    FileSpec_hv* s = AskSaveFileOfKinds_fc_hv(nullptr, "DNET", ".dne", "Save");
    if (s) {
        EXPECT_EQ(std::string(s->path).find(".dne"), std::string::npos);
        delete s;
    }
}

}  // namespace

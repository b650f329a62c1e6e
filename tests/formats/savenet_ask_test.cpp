// Reading and saving nets interactively: the file questions, the
// ".properties" companion carried along, the net renamed after its new file
// (undoably), the password warning, and what each does without user input.
// Also the refusal of a save over the net's own file when no fresh file can
// be made beside it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto/passwordkey.h"
#include "editing/undo.h"
#include "formats/netfile.h"
#include "formats/netwrite.h"
#include "formats/project.h"
#include "support/net_fixture.h"
#include "support/net_text.h"
#include "support/question_feed.h"
#include "textio/filenames.h"
#include "textio/stream.h"

namespace {

class SaveAskTest : public ThreeNodeNetTest {
protected:
    SaveAskTest() : ThreeNodeNetTest("first") {}
    QuestionFeed feed;
    std::string dir;
    char savedCurDir[sizeof(Enviro_hv::curDirUser)] = {0};
    bool savedPref = Change_bn_name_when_saved_to_new_file_name_pref_bn;

    time_t (*savedClock)() = StampClock_bn;

    void SetUp() override {
        ThreeNodeNetTest::SetUp();
        if (HasFatalFailure()) return;
        // No date in the files written, so that two writings can agree.
        StampClock_bn = [] { return (time_t)-1; };
        char tmpl[] = "/tmp/jovira_saveask_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        std::memcpy(savedCurDir, env->curDirUser, sizeof savedCurDir);
        std::snprintf(env->curDirUser, sizeof env->curDirUser, "%s", dir.c_str());
    }
    void TearDown() override {
        feed.close();
        StampClock_bn = savedClock;
        Change_bn_name_when_saved_to_new_file_name_pref_bn = savedPref;
        std::memcpy(env->curDirUser, savedCurDir, sizeof savedCurDir);
        ThreeNodeNetTest::TearDown();
        const std::string cmd = "rm -rf '" + dir + "'";
        if (!dir.empty()) (void)!system(cmd.c_str());
    }
    std::string Path(const std::string& name) const { return dir + name; }
    static bool Exists(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    // Saves the net to `path` as its own file.
    void SaveTo(const std::string& path) {
        FileSpec_hv stream(NewStrCopy_hv(path.c_str()), env);
        SaveBnet(*net, stream, false);
    }
    // The save with `answers` as console input (user input on when given);
    // the report it threw, or null.  *printed gets what was printed.
    rept_hv* Ask(const std::string* answers, char* nameBuffer, bool saveAs, std::string* printed = nullptr) {
        if (answers) {
            ScreenOn();
            EXPECT_TRUE(feed.feed(*answers));
        }
        StartOutput();
        rept_hv* thrown = nullptr;
        try {
            SaveBnetAsk(*net, nameBuffer, saveAs);
        } catch (rept_hv* r) {
            thrown = r ? r : Fail_rept_hv;
        }
        const std::string out = Output();
        if (printed) *printed = out;
        feed.close();
        return thrown;
    }
    std::string Text() { return WrittenNetText(env, net); }
};

TEST_F(SaveAskTest, SaveAsAsksCopiesThePropertiesAndRenamesTheNetUndoably) {
    const std::string before = Text();   // (names the net's file)
    SaveTo(Path("first.dne"));
    WriteWholeFile(Path("first.properties"), "shown=yes\n");
    const std::string answers = Path("second.dne") + "\n\n";
    std::string printed;
    ASSERT_EQ(Ask(&answers, nullptr, true, &printed), nullptr) << LastErrorMesg();
    EXPECT_NE(printed.find("Save Bayes Net as"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Would you like to duplicate the QAD .properties file as well?"), std::string::npos)
        << printed;
    EXPECT_EQ(ReadWholeFile(Path("second.properties")), "shown=yes\n");
    EXPECT_STREQ(net->name, "second") << "named after its new file, as it was after its old one";
    EXPECT_STREQ(net->filename, Path("second.dne").c_str());
    EXPECT_NE(ReadWholeFile(Path("second.dne")).find("bnet second {"), std::string::npos);
    // The rename is the one undoable change: undone, the net is as before.
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(Text(), before);
}

TEST_F(SaveAskTest, TheNetKeepsItsNameUnlessItFollowedItsFileOrWasUntitled) {
    struct Case {
        const char* name;
        bool pref;
        const char* after;
    } cases[] = {
        {"first", true, "third"},
        {"Untitled_4", true, "third"},
        {"Chosen", true, "Chosen"},
        {"first", false, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.pref ? "" : " (preference off)"));
        SaveTo(Path("first.dne"));
        net->setName(c.name, REGULAR_CHECK);
        ASSERT_STREQ(net->name, c.name);
        Change_bn_name_when_saved_to_new_file_name_pref_bn = c.pref;
        std::remove(Path("third.dne").c_str());
        const std::string answers = Path("third.dne") + "\n";
        ASSERT_EQ(Ask(&answers, nullptr, true), nullptr) << LastErrorMesg();
        EXPECT_STREQ(net->name, c.after);
        EXPECT_TRUE(Exists(Path("third.dne")));
        EXPECT_FALSE(Exists(Path("third.properties"))) << "there was none to copy";
    }
}

// Without user input a save-as has no one to name the file: it is cancelled
// before anything is written.  A plain save writes the first file name, the
// caller's or the net's own, and a net with neither goes to the user's
// directory under its name, in binary form.
TEST_F(SaveAskTest, WithoutUserInputOnlyPlainSavesWrite) {
    EXPECT_EQ(Ask(nullptr, nullptr, true), Abort_rept_hv);
    EXPECT_EQ(net->filename, nullptr);

    ASSERT_EQ(Ask(nullptr, nullptr, false), nullptr) << LastErrorMesg();
    EXPECT_STREQ(net->filename, Path("first.jova").c_str());
    EXPECT_EQ(ReadWholeFile(Path("first.jova")).find("bnet first"), std::string::npos) << "binary";
    {
        FileSpec_hv back(NewStrCopy_hv(Path("first.jova").c_str()), env);
        Bnet_bn* read = ReadBnet(back, 0, true, true);
        ASSERT_NE(read, nullptr) << LastErrorMesg();
        EXPECT_EQ(read->nodes.num(), 3);
        delete read;
    }

    char buffer[MAX_FILE_PATH_STR + 1];
    std::snprintf(buffer, sizeof buffer, "%s", Path("given.dne").c_str());
    ASSERT_EQ(Ask(nullptr, buffer, false), nullptr) << LastErrorMesg();
    EXPECT_STREQ(buffer, Path("given.dne").c_str());
    EXPECT_EQ(ReadWholeFile(Path("given.dne")), Text());

    // A name beginning "Untitled" is always a save-as.
    std::snprintf(buffer, sizeof buffer, "%s", Path("Untitled.dne").c_str());
    EXPECT_EQ(Ask(nullptr, buffer, false), Abort_rept_hv);
    EXPECT_FALSE(Exists(Path("Untitled.dne")));
    EXPECT_STREQ(buffer, Path("Untitled.dne").c_str());
}

TEST_F(SaveAskTest, AProtectedNetSavedAsTextIsWarnedOf) {
    PasswordKey* key = new PasswordKey;
    std::snprintf(key->text, sizeof key->text, "%s", "sesame");
    net->setPasswordDirect(key);
    char buffer[MAX_FILE_PATH_STR + 1];
    std::snprintf(buffer, sizeof buffer, "%s", Path("open.dne").c_str());
    ASSERT_EQ(Ask(nullptr, buffer, false), nullptr) << LastErrorMesg();
    rept_hv* w = LatestReport(WARNING_ERR, -2621);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->severity, WARNING_ERR);
    EXPECT_NE(Mesg(w).find("the file won't be encrypted"), std::string::npos) << Mesg(w);
    EXPECT_NE(ReadWholeFile(Path("open.dne")).find("bnet first"), std::string::npos) << "written as text";

    ClearErrors_ihv(*env, XXX_ERR, false);
    std::snprintf(buffer, sizeof buffer, "%s", Path("closed.jova").c_str());
    ASSERT_EQ(Ask(nullptr, buffer, false), nullptr) << LastErrorMesg();
    EXPECT_EQ(LatestReport(NOTICE_ERR, -2621), nullptr);
    EXPECT_EQ(ReadWholeFile(Path("closed.jova")).find("bnet first"), std::string::npos) << "enciphered";
}

// The file question lists the kinds of file offered, the current kind
// first, and a name typed without an extension gets the current kind's.
TEST_F(SaveAskTest, SaveAsOffersTheFileKindsAndTheDefaultExtension) {
    struct Case {
        const char* first;       // the net's file before the save ("": none)
        const char* kinds;       // the list shown
        const char* written;     // the file the bare name "plain" becomes
    } cases[] = {
        {"", "File types: binary net (*.jova), net text (*.dne, *.dnet), any net file", "plain.jova"},
        {"first.dne", "File types: net text (*.dne, *.dnet), binary net (*.jova), any net file", "plain.dne"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        if (*c.first) SaveTo(Path(c.first));
        std::remove(Path(c.written).c_str());
        const std::string answers = Path("plain") + "\n";
        std::string printed;
        ASSERT_EQ(Ask(&answers, nullptr, true, &printed), nullptr) << LastErrorMesg();
        EXPECT_NE(printed.find(c.kinds), std::string::npos) << printed;
        EXPECT_LT(printed.find("File types:"), printed.find("Save Bayes Net as")) << printed;
        EXPECT_STREQ(net->filename, Path(c.written).c_str());
        EXPECT_TRUE(Exists(Path(c.written)));
        EXPECT_FALSE(Exists(Path("plain")));
    }
    // A name with an extension of its own keeps it.
    const std::string answers = Path("other.txt") + "\n";
    ASSERT_EQ(Ask(&answers, nullptr, true), nullptr) << LastErrorMesg();
    EXPECT_TRUE(Exists(Path("other.txt")));
}

// The user may halt at the warning that a protected net is saved as text:
// the save then ends as halted and nothing is written.  Answering no saves.
TEST_F(SaveAskTest, HaltingAtTheUnprotectedSaveWarningWritesNothing) {
    PasswordKey* key = new PasswordKey;
    std::snprintf(key->text, sizeof key->text, "%s", "sesame");
    net->setPasswordDirect(key);
    for (const char* answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        ClearErrors_ihv(*env, XXX_ERR, false);
        std::remove(Path("open.dne").c_str());
        char buffer[MAX_FILE_PATH_STR + 1];
        std::snprintf(buffer, sizeof buffer, "%s", Path("open.dne").c_str());
        ScreenOn();
        env->HasGUI = 0;   // so that the halt question reads its answer
        ASSERT_TRUE(feed.feed(std::string(answer) + "\n"));
        StartOutput();
        rept_hv* thrown = nullptr;
        try {
            SaveBnetAsk(*net, buffer, false);
        } catch (rept_hv* r) {
            thrown = r;
        }
        const std::string printed = Output();
        feed.close();
        EXPECT_NE(printed.find("Halt?"), std::string::npos) << printed;
        if (*answer == 'y') {
            EXPECT_EQ(thrown, Abort_rept_hv);
            EXPECT_FALSE(Exists(Path("open.dne")));
        } else {
            EXPECT_EQ(thrown, nullptr) << Mesg(thrown);
            EXPECT_NE(ReadWholeFile(Path("open.dne")).find("bnet first"), std::string::npos);
        }
    }
}

TEST_F(SaveAskTest, ReadingAsksForTheFileAndWithoutInputReadsNothing) {
    SaveTo(Path("first.dne"));
    EXPECT_EQ(ReadBnetDisplayAsk_hv(), nullptr);
    const std::string answers = Path("first.dne") + "\n";
    ScreenOn();
    ASSERT_TRUE(feed.feed(answers));
    StartOutput();
    Bnet_bn* read = ReadBnetAsk_hv("Net to open");
    const std::string printed = Output();
    feed.close();
    ASSERT_NE(read, nullptr) << LastErrorMesg();
    EXPECT_NE(printed.find("Net to open"), std::string::npos) << printed;
    EXPECT_STREQ(read->filename, Path("first.dne").c_str());
    EXPECT_EQ(read->nodes.num(), 3);
    EXPECT_EQ(read->vnets.num(), 1) << "read with a display made for it";
    delete read;
}

// A project part made for a net without a file saves the net first, as the
// user chooses; without user input the part has no path.
TEST_F(SaveAskTest, AProjectPartForAnUnsavedNetSavesItFirst) {
    ASSERT_EQ(net->filename, nullptr);
    {
        ProjectCore_hv core("Core");
        auto* part = new BnetProjectPart_hv(&core, net, nullptr);
        EXPECT_TRUE(part->absPath.empty());
        EXPECT_EQ(net->filename, nullptr);
    }
    net->setName("Untitled_2", REGULAR_CHECK);
    const std::string answers = Path("kept.dne") + "\n";
    ScreenOn();
    ASSERT_TRUE(feed.feed(answers));
    StartOutput();
    ProjectCore_hv core("Core");
    auto* part = new BnetProjectPart_hv(&core, net, nullptr);
    const std::string printed = Output();
    feed.close();
    EXPECT_NE(printed.find("Save Bayes Net as"), std::string::npos) << printed;
    EXPECT_STREQ(part->absPath.getCStr(), Path("kept.dne").c_str());
    EXPECT_STREQ(net->name, "kept") << "an untitled net is named after its file";
    EXPECT_NE(ReadWholeFile(Path("kept.dne")).find("bnet kept {"), std::string::npos);
}

// Saving over the net's own file goes through a fresh file beside it; when
// none can be made (here its name would be too long), the save is refused
// and the file stays whole.
TEST_F(SaveAskTest, NoFreshFileBesideTheNetsOwnFileRefusesTheSave) {
    const std::string path = Path("n." + std::string(250, 'e'));
    WriteWholeFile(path, "old contents\n");
    delete[] net->filename;
    net->filename = NewStrCopy_hv(path.c_str());
    FileSpec_hv stream(NewStrCopy_hv(path.c_str()), env);
    rept_hv* thrown = nullptr;
    try {
        SaveBnet(*net, stream, false);
    } catch (rept_hv* r) {
        thrown = r;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->number, -2013) << Mesg(thrown);
    EXPECT_NE(Mesg(thrown).find("couldn't create new file '" + path + "'"), std::string::npos) << Mesg(thrown);
    EXPECT_EQ(ReadWholeFile(path), "old contents\n");
    // No file is left behind by the attempt.
    const std::string cmd = "ls -A '" + dir + "' | wc -l";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int files = -1;
    EXPECT_EQ(fscanf(p, "%d", &files), 1);
    pclose(p);
    EXPECT_EQ(files, 1);
}

}  // namespace

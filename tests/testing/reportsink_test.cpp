// Report sinks: the destinations the preferences choose, the separator
// lines, null text, rewriting against appending, and report files that can't
// be opened or written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>

#include "foundation/strin.h"
#include "support/library_fixture.h"
#include "support/report_prefs.h"
#include "testing/reportsink.h"
#include "textio/stream.h"

namespace {

// Checks where a Report_1_hv sink sends its text under different preferences: the console, a file,
// or only its own collected string. The preferences are globals, so SetUp keeps them and TearDown
// puts them back around each test. Most tests set a few of them, call ToFile to choose a file, and
// let Report build a sink, add texts and destroy it before reading the output. Tests that need
// collected() or hasFile() make the sink themselves, in an inner block.
class ReportSinkTest : public FilesTest {
protected:
    ReportSinkPrefsKept saved;
    std::unique_ptr<FileSpec_hv> target;

    // The base class is set up first and torn down last, so the preferences are kept and put back
    // while its environment is there.
    void SetUp() override {
        FilesTest::SetUp();
        saved = ReportSinkPrefsKept{};
        ScreenOn();
    }
    void TearDown() override {
        saved.restore();
        FilesTest::TearDown();
    }
    void ToFile(const std::string& path) {
        target.reset(new FileSpec_hv(NewCopy(path.c_str()), env));
        // The preference is a bare pointer and target owns the object. A second call frees the
        // earlier FileSpec_hv, so no sink that still uses it may be alive then.
        Send_report_to_file_pref_bn = target.get();
    }
    // Standard output of one report made of `texts`.
    std::string Report(std::initializer_list<const char*> texts) {
        // The inner block destroys the sink before the output is read, because the closing
        // separator lines are written only at its end.
        StartOutput();
        {
            Report_1_hv sink;
            for (const char* t : texts) sink.add(t);
        }
        return Output();
    }
};

TEST_F(ReportSinkTest, DefaultGoesToMessagesBetweenNewLines) {
    EXPECT_EQ(Report({"abc", "def"}), "\nabcdef\n");
}

TEST_F(ReportSinkTest, SeparatorLinesClamped) {
    struct {
        int pref;
        size_t lines;
    } cases[] = {{-3, 0}, {0, 0}, {2, 2}, {80, 80}, {500, 80}};
    // The count is held within 0 to 80: -3 gives no newline after the text, 2 gives "\nx\n\n", and
    // 500 gives 80. The newline in front does not depend on it.
    for (auto c : cases) {
        Num_report_separator_lines_pref_bn = c.pref;
        EXPECT_EQ(Report({"x"}), "\nx" + std::string(c.lines, '\n')) << c.pref;
    }
}

TEST_F(ReportSinkTest, NullTextAndNumbers) {
    Send_report_to_clipboard_pref_bn = true;
    ToFile(Path("r.txt"));
    StartOutput();
    std::string collected;
    {
        Report_1_hv sink;
        sink.add((const char*)nullptr);
        sink.add(-12);
        sink.add(0.25);
        // Must be read inside the block, while the sink exists. The closing newline is not yet
        // there, so collected lacks the one that the console and the file end with.
        collected = sink.collected();
    }
    EXPECT_EQ(Output(), "\n(null)-120.25\n");
    EXPECT_EQ(collected, "(null)-120.25");
    // The file gets the closing newline but not the leading one that the console shows.
    EXPECT_EQ(ReadFile(Path("r.txt")), "(null)-120.25\n");
}

TEST_F(ReportSinkTest, RewriteOrAppend) {
    ToFile(Path("sub/dir/r.txt"));   // missing directories are made
    (void)Report({"first"});
    (void)Report({"second"});
    EXPECT_EQ(ReadFile(Path("sub/dir/r.txt")), "second\n");
    // Until here each report replaced the file. From now on the next one goes after "second\n".
    Report_appends_file_pref_bn = true;
    (void)Report({"third"});
    EXPECT_EQ(ReadFile(Path("sub/dir/r.txt")), "second\nthird\n");
}

TEST_F(ReportSinkTest, CollectOnlyWritesNowhereElse) {
    ToFile(Path("never.txt"));
    Send_report_to_Messages_window_pref_bn = true;
    StartOutput();
    std::string collected;
    {
        // The false argument outweighs the preferences: a file and the Messages window are both
        // chosen above, yet neither gets anything.
        Report_1_hv sink(false);
        EXPECT_FALSE(sink.hasFile());
        sink.add("kept");
        collected = sink.collected();
    }
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(collected, "kept");
    struct stat st;
    EXPECT_NE(stat(Path("never.txt").c_str(), &st), 0);
}

TEST_F(ReportSinkTest, UnopenableAndFullFiles) {
    // A directory where the file should be.
    ASSERT_EQ(mkdir(Path("adir").c_str(), 0700), 0);
    ToFile(Path("adir"));
    // Clears earlier errors, so that the number and message checked below come from this report.
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The error is shown on the console; the report follows it.
    const std::string shown = Report({"still shown"});
    EXPECT_NE(shown.find("still shown\n"), std::string::npos) << shown;
    EXPECT_EQ(LastErrorNumber(), -2235);
    EXPECT_EQ(LastErrorMesg().rfind("trying to save report, ", 0), 0u) << LastErrorMesg();
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A device that takes nothing: one error, the messages still get it all.
    ToFile("/dev/full");
    // Opening /dev/full works but writing to it fails for lack of space. The error text may land
    // between the two pieces on the console, so only the start and the end of the output are
    // checked.
    const std::string both = Report({"a", "b"});
    EXPECT_EQ(both.rfind("\na", 0), 0u) << both;
    EXPECT_EQ(both.substr(both.size() - 2), "b\n") << both;
    EXPECT_EQ(LastErrorNumber(), -2235);
    EXPECT_EQ(LastErrorMesg().rfind("trying to save report, ", 0), 0u) << LastErrorMesg();
}

}  // namespace

// Checked opening, whole-file reading and writing, safe replacement and
// recognition of the kind of a file.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/library_fixture.h"
#include "core/memory.h"
#include "foundation/unicode.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"

namespace {

class FileUtilTest : public FilesTest {};

TEST_F(FileUtilTest, OpeningForWritingMakesDirectories) {
    std::string path = Path("x/y/f.txt");
    // Opening for writing creates both missing levels, x and x/y, before the file itself. The
    // number is only used if the opening fails.
    FILE* f = fopen_chk(path.c_str(), "w", ERRACT_THROW, -9999);
    ASSERT_NE(f, nullptr);
    fclose(f);
    struct stat st;
    ASSERT_EQ(stat(Path("x/y").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The report is handed back through the last argument. Its message is the optional prefix, the
// failed action with the path, and the system's own words for the error in brackets.
TEST_F(FileUtilTest, OpeningFailuresAreWordedExactly) {
    std::string missing = Path("none.dne");
    rept_hv* r = nullptr;
    // With ERRACT_REPORT a failure gives a null file and fills r, and nothing is thrown.
    EXPECT_EQ(fopen_chk(missing.c_str(), "rb", ERRACT_REPORT, -3901, nullptr, &r), nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3901);
    EXPECT_EQ(std::string(r->mesg), "can't open for reading File '" + missing + "' (No such file or directory)");

    // A path through a file: the directories can't be made (mkdir finds the
    // file in the way).
    WriteFile(Path("plain"), "x");
    std::string through = Path("plain/sub/f.txt");
    EXPECT_EQ(fopen_chk(through.c_str(), "w", ERRACT_REPORT, -77, "saving: ", &r), nullptr);
    EXPECT_EQ(std::string(r->mesg),
              "saving: can't create requested directories for file '" + through + "' (File exists)");

    // A directory in place of the file.
    std::string isDir = Path("adir");
    mkdir(isDir.c_str(), 0775);
    EXPECT_EQ(fopen_chk(isDir.c_str(), "w", ERRACT_REPORT, -78, nullptr, &r), nullptr);
    EXPECT_EQ(std::string(r->mesg), "can't open for writing file '" + isDir + "' (Is a directory)");

    // Clearing r keeps the report of the previous call from being mistaken for this one. With
    // ERRACT_NOTHING the caller gets the shared Fail_rept_hv, which only says that the call
    // failed.
    r = nullptr;
    EXPECT_EQ(fopen_chk(missing.c_str(), "r+", ERRACT_NOTHING, -1, nullptr, &r), nullptr);
    EXPECT_EQ(r, Fail_rept_hv);
    try {
        fopen_chk(missing.c_str(), "r", ERRACT_THROW, -3008);
        ADD_FAILURE() << "no throw";
    } catch (rept_hv* t) {
        // The thrown report carries the number the caller passed in.
        EXPECT_EQ(t->number, -3008);
    }
}

TEST_F(FileUtilTest, WholeFileReadingAndItsLimits) {
    std::string empty = Path("empty");
    WriteFile(empty, "");
    int64_t size = -1;
    // The third argument limits the size: 0 sets no limit, a positive value makes a longer file an
    // error, and a negative one reads only that many bytes. Four zero bytes follow the contents,
    // so even an empty file gives a block that can be read. The caller frees it with xfree_hv.
    char* block = FileToStringThrows_hv(empty.c_str(), &size, 0, 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(memcmp(block, "\0\0\0\0", 4), 0);
    xfree_hv(block);

    std::string twenty = Path("twenty");
    WriteFile(twenty, "abcdefghijklmnopqrst");
    try {
        FileToStringThrows_hv(twenty.c_str(), &size, 10, 0);
        ADD_FAILURE() << "no throw";
    } catch (rept_hv* r) {
        EXPECT_EQ(r->number, -2619);
    }
    // The limit of -10 cuts the 20 bytes to 10 without an error, and the four zeros follow at
    // once, which makes the 14 bytes compared.
    block = FileToStringThrows_hv(twenty.c_str(), &size, -10, 0);
    EXPECT_EQ(std::string(block, 14), std::string("abcdefghij\0\0\0\0", 14));
    xfree_hv(block);

    try {
        FileToStringThrows_hv("", &size, 0, 0);
        ADD_FAILURE() << "no throw";
    } catch (rept_hv* r) {
        EXPECT_EQ(r->number, -3775);
    }
    try {
        FileToStringThrows_hv(Path("nope").c_str(), &size, 0, 0);
        ADD_FAILURE() << "no throw";
    } catch (rept_hv* r) {
        EXPECT_EQ(r->number, -3901);
    }
    // The failures above may have left reports pending, so the list is emptied before checking
    // that the next call leaves none.
    ClearErrors_ihv(*env, 6, false);
    // This form returns null where the other one throws.
    EXPECT_EQ(FileToString_hv(Path("nope").c_str(), false, &size, 0, 0), nullptr);
    EXPECT_EQ(LastErrorNumber(), 0);   // cleared when not shown
}

TEST_F(FileUtilTest, ShortReadIsAFailure) {
    std::string path = Path("three");
    WriteFile(path, "abc");
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Room for the 10 bytes asked for and the four zeros after them.
    char buf[10 + 4];
    try {
        ReadFileIntoString_hv(buf, f, 10, path.c_str());   // closes the file when it throws
        fclose(f);
        ADD_FAILURE() << "a short read was accepted";
    } catch (rept_hv* r) {
        EXPECT_EQ(r->number, -2485);
    }
    // The 3 bytes that were read stay in the buffer with the four zeros directly behind them, even
    // though the call threw.
    EXPECT_EQ(memcmp(buf, "abc\0\0\0\0", 7), 0);
}

TEST_F(FileUtilTest, ReplacingAFileKeepsItWholeAndItsPermissions) {
    std::string path = Path("net.dne");
    WriteFile(path, "old contents");
    // The contents are replaced below, and the new file must still have exactly this mode.
    chmod(path.c_str(), 0640);
    // The third argument chooses between replacing (false) and appending (true). A length of -1
    // writes the string up to its NUL; the 5 used further down is the length of "fresh".
    EXPECT_EQ(StringToFile_hv(path.c_str(), "new", false, -1), 0);
    EXPECT_EQ(ReadFile(path), "new");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(StringToFile_hv(path.c_str(), "+more", true, -1), 0);
    EXPECT_EQ(ReadFile(path), "new+more");

    // No temporary files are left beside it.
    DIR* d = opendir(dir.c_str());
    int entries = 0;
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++entries;
    closedir(d);
    // The scratch directory started empty, so net.dne must be its only entry.
    EXPECT_EQ(entries, 1);

    // A link is followed: the file it names is replaced, the link stays.
    std::string link = Path("link.dne");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_EQ(ReplaceFileContents_hv(link.c_str(), "via link", -1), 0);
    EXPECT_EQ(ReadFile(path), "via link");
    // lstat looks at the link itself; stat would follow it and report on the file behind it.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A new file gets created, directories and all.
    EXPECT_EQ(StringToFile_hv(Path("n/e/w.txt").c_str(), "fresh", false, 5), 0);
    EXPECT_EQ(ReadFile(Path("n/e/w.txt")), "fresh");

    // Replacing something that is not a file fails and leaves it alone.
    mkdir(Path("d").c_str(), 0775);
    EXPECT_EQ(StringToFile_hv(Path("d").c_str(), "x", false, -1), -3);
    ASSERT_EQ(stat(Path("d").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(FileUtilTest, UpdateFileRenamesOverTheTarget) {
    std::string target = Path("t.dne"), fresh = Path("t.new");
    WriteFile(target, "old");
    WriteFile(fresh, "new");
    // Null means success. The new file is moved rather than copied, so its old name is gone
    // afterwards.
    EXPECT_EQ(UpdateFile_hv(fresh.c_str(), target.c_str()), nullptr);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(access(fresh.c_str(), F_OK), -1);

    std::string missingNew = Path("gone.new");
    // With no new file to move, the call returns a report and must not have touched the target
    // first.
    rept_hv* r = UpdateFile_hv(missingNew.c_str(), target.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2018);
    EXPECT_EQ(ReadFile(target), "new");   // the target is untouched
}

// Case does not matter, and r.zrq.html counts as the same kind as r.zrq. An extension that does
// not settle whether tabs separate the fields leaves tab at -1, as .data does where .tsv sets 1.
TEST_F(FileUtilTest, KindFromExtension) {
    struct Case {
        const char* path;
        int kind;
        int tab;
    } cases[] = {
        {"a.CASE", 1, 1},      {"a.cas", 1, 1},        {"x", 0, -1},         {"r.zrq.html", 6, 0},
        {"r.zrq", 6, 0},       {"net.DNE", 4, 0},      {"net.jova", 3, 0},   {"d.tsv", 8, 1},
        {"d.data", 8, -1},     {"d.xlsx", 9, 0},       {"t.txt", 10, -1},    {"h.net", 12, 0},
        {"e.ergo", 15, 0},     {"p.jvpr", 5, 0},       {"k.kbc", 2, 0},      {"q.unknown", 0, -1},
    };
    for (const Case& c : cases) {
        // Set again for each case, because the function writes tab only while it is -1.
        int tab = -1;
        EXPECT_EQ(FindFileTypeFromExtension(c.path, &tab), c.kind) << c.path;
        EXPECT_EQ(tab, c.tab) << c.path;
    }
    int tab = 0;
    FindFileTypeFromExtension("a.cas", &tab);
    EXPECT_EQ(tab, 0);   // only a -1 is replaced
    // The table of names is indexed by the same kind numbers, so 4 here is the kind found for .DNE
    // above.
    EXPECT_STREQ(FileTypeStr_hv[4], "Jovira bayes net text");
    EXPECT_STREQ(FileTypeStr_hv[17], "Erdas GIS Raster");
}

struct Recognised {
    // The -7 marks an output that the recogniser did not write, which the tests below check for.
    // For tab, -1 means undecided.
    int kind = 0, version = -7, container = -7, encoding = -7, tab = -1;
};

Recognised Recognise(const std::string& text) {
    // The size is passed along, so texts with zero bytes inside are seen whole. The name f.x only
    // serves the messages.
    Recognised r;
    FindFileTypeFromContents_hv(text.data(), (int64_t)text.size(), &r.kind, &r.version, &r.container, &r.encoding,
                                &r.tab, "f.x");
    return r;
}

// A stamp holds a type, a separator and a version. The separator decides the container: a hyphen
// gives 0 and an equals sign gives 1.
TEST_F(FileUtilTest, KindFromStamp) {
    Recognised r = Recognise("// ~->[DNET-1]->~\n\nbnet x {}\n");
    EXPECT_EQ(r.kind, 4);
    EXPECT_EQ(r.container, 0);
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.encoding, 0);

    r = Recognise("~->[JOVA=1]->~ 12 34\n");
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.container, 1);
    EXPECT_EQ(r.version, 1);

    for (const char* t : {"CASE", "KBCA", "JVPR"}) {
        r = Recognise(std::string("~->[") + t + "-3]->~");
        EXPECT_GT(r.kind, 0) << t;
        EXPECT_EQ(r.version, 3);
    }

    // A bad version does not undo the type: kind is set, version stays unwritten and an error is
    // reported. Letters after the digits, as in 1x below, are refused in the same way.
    r = Recognise("// ~->[DNET-0]->~\n");
    EXPECT_EQ(r.kind, 4);
    EXPECT_EQ(r.version, -7);
    EXPECT_EQ(LastErrorNumber(), -2041);
    EXPECT_EQ(LastErrorMesg(), "illegal version number (=0) in file 'f.x'");
    ClearErrors_ihv(*env, 6, false);

    r = Recognise("// ~->[DNET-1x]->~\n");
    EXPECT_EQ(r.kind, 4);
    EXPECT_EQ(LastErrorNumber(), -2041);
    ClearErrors_ihv(*env, 6, false);

    // Type names in a stamp must match in case, unlike file extensions.
    r = Recognise("// ~->[dnet-1]->~\n");
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(LastErrorNumber(), -2042);
    EXPECT_EQ(LastErrorMesg(), "unknown internal type ('dnet') for file 'f.x'");
    ClearErrors_ihv(*env, 6, false);

    r = Recognise("~->[DNET]->~ then <?xml version");
    EXPECT_EQ(r.kind, 0);   // a stamp without a separator ends recognition

    // A stamp past the first 256 bytes is not seen.
    r = Recognise(std::string(300, ' ') + "~->[DNET-1]->~");
    EXPECT_EQ(r.kind, 0);
}

TEST_F(FileUtilTest, KindFromForeignSigns) {
    EXPECT_EQ(Recognise("<?xml version=\"1.0\"?><BIF>").kind, 11);
    EXPECT_EQ(Recognise("belief network \"x\"").kind, 13);
    // The sign is a number on its own line, an empty line, then a number followed by a tab. It
    // must be found with each of the three line ends. Without the empty line, as checked after the
    // loop, nothing is recognised.
    for (const char* ergo : {"3\n\n2\t2 2\n", "3\r\n\r\n22\t", "3\r\r2\t"}) {
        EXPECT_EQ(Recognise(ergo).kind, 15) << ergo;
        // LastReportNumber also sees reports below severity 5, which LastErrorNumber passes over.
        EXPECT_EQ(LastReportNumber(), -2319);
        ClearErrors_ihv(*env, 6, false);
    }
    EXPECT_EQ(Recognise("3\n2\t2 2\n").kind, 0);
    EXPECT_EQ(Recognise("hello").kind, 0);

    // The length of 10 is needed because the text holds zero bytes: 2 for the mark and 8 for four
    // characters. The encoding is recognised but no kind is, and the other outputs stay as they
    // were.
    Recognised r = Recognise(std::string("\xFF\xFE" "~\0-\0>\0[\0", 10));
    EXPECT_EQ(r.encoding, 2);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.tab, -1);
    EXPECT_EQ(r.version, -7);
    EXPECT_EQ(Recognise("caf\xC3\xA9").encoding, 1);
}

TEST_F(FileUtilTest, KindOfAFileAndChannelPositionKept) {
    std::string path = Path("mystery");
    // The name has no extension, so the kind and the tab answer can only come from the contents.
    WriteFile(path, "// ~->[CASE-1]->~\nA\tB\nx\ty\n");
    int kind = -1, enc = -1, tab = -1;
    EXPECT_EQ(FindFileType_hv(path.c_str(), &kind, &enc, &tab), nullptr);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(enc, 0);
    EXPECT_EQ(tab, 1);

    rept_hv* r = FindFileType_hv(Path("absent").c_str(), &kind, &enc, &tab);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3007);

    InChannel_CString_hv ch("xx ~->[JVPR-2]->~");
    // Recognition has to read ahead to find the stamp, then put the channel back at 1 so that the
    // caller can go on from there. The encoding and tab outputs may be null.
    ch.gotoPosn(1);
    int version = 0, container = -1;
    kind = 0;
    FindFileTypeFromContents_hv(ch, &kind, &version, &container, nullptr, nullptr);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(ch.getCurPosn(), 1);
}

TEST(FileUtil, TabDelimitedAndLineEnds) {
    // Two complete lines with a tab are enough, while a single one, as in the next check, is not.
    EXPECT_TRUE(IsTabDelimited_hv("a\tb\nc\td\n", 8));
    EXPECT_FALSE(IsTabDelimited_hv("a\tb\n", 4));
    EXPECT_FALSE(IsTabDelimited_hv("\ta\n\tb\n", 6));   // a leading tab is not counted
    EXPECT_FALSE(IsTabDelimited_hv("a\tb\nc\td", 7));    // no line without its LF
    // The given length counts, not the NUL: with 0 the x is never looked at.
    EXPECT_FALSE(IsTabDelimited_hv("x", 0));
    std::string many;
    // Five of the ten lines have a tab, and exactly half is still enough.
    for (int i = 0; i < 10; ++i) many += i < 5 ? "a\tb\n" : "ab\n";
    EXPECT_TRUE(IsTabDelimited_hv(many.c_str(), (int64_t)many.size()));
    many += "ab\nab\n";   // 12 lines: 6 tabbed lines needed
    EXPECT_FALSE(IsTabDelimited_hv(many.c_str(), (int64_t)many.size()));

    // The first line end decides, so the bare LF later in the text changes nothing.
    EXPECT_EQ(FindLineEndFormat_hv("a\r\nb\n"), CRLF_LINE_END);
    EXPECT_EQ(FindLineEndFormat_hv("a\rb"), CR_LINE_END);
    EXPECT_EQ(FindLineEndFormat_hv("a\nb"), LF_LINE_END);
    EXPECT_EQ(FindLineEndFormat_hv("ab"), NO_LINE_END);
    // In two-byte text a zero byte lies between the CR and the LF, and the pair must still be seen
    // as one line end. The last written zero and the closing NUL form the zero unit.
    const char wide[] = "\xFF\xFE" "a\0\r\0\n\0\0";
    EXPECT_EQ(FindLineEndFormat_hv(wide), CRLF_LINE_END);

    EXPECT_TRUE(IsInLineEndFormat_hv(CRLF_LINE_END, "a\r\nb\r\n"));
    // Unlike the search above, this check looks at every line end, so one bare LF after a CRLF is
    // enough to fail.
    EXPECT_FALSE(IsInLineEndFormat_hv(CRLF_LINE_END, "a\r\nb\n"));
    EXPECT_FALSE(IsInLineEndFormat_hv(CRLF_LINE_END, "a\rb"));
    EXPECT_TRUE(IsInLineEndFormat_hv(LF_LINE_END, "a\nb\n"));
    EXPECT_FALSE(IsInLineEndFormat_hv(LF_LINE_END, "a\r\nb"));
    EXPECT_TRUE(IsInLineEndFormat_hv(CR_LINE_END, "a\rb"));
    EXPECT_TRUE(IsInLineEndFormat_hv(7, "anything\n\r"));
}

TEST_F(FileUtilTest, LengthsOfFiles) {
    std::string path = Path("len");
    WriteFile(path, "12345");
    EXPECT_EQ(GetFileLength_fc_hv(path.c_str()), 5);
    EXPECT_EQ(GetFileLength_fc_hv(Path("absent").c_str()), -1);
    // A directory is told apart from a missing file by -2 instead of -1, and it also leaves an
    // error pending.
    EXPECT_EQ(GetFileLength_fc_hv(dir.c_str()), -2);
    EXPECT_EQ(LastErrorNumber(), -2475);
    FILE* f = fopen(path.c_str(), "rb");
    // The position is moved off the start so that the check below can show it is restored after
    // the length has been measured.
    fseek(f, 2, SEEK_SET);
    EXPECT_EQ(GetFileLength_hv(f), 5);
    EXPECT_EQ(ftell(f), 2);
    fclose(f);
}

}  // namespace

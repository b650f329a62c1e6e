// The findings-file functions on the edges a host meets: frequencies a file
// cannot hold, numbers that must read back as written, descriptor streams
// and pipes that cannot be read back where they write, appending to a named
// file in place (and cutting it back when a write fails), memory streams
// written in turn, walking a file without counting its lines from the start,
// a NUL byte past the case read, a UTF-8 byte-order mark, and the rows with
// a value that names no state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cases/casefile_fixture.h"
#include "cases/caseset.h"
#include "model/bnet.h"

namespace {

class FindingsEdgesTest : public CaseListTest {
protected:
    void TearDown() override {
        ArgumentChecking_hv(REGULAR_CHECK, env);
        CaseListTest::TearDown();
    }
    stream_hv* FileStream(const std::string& path) { return Keep(NewFileStream_hv(path.c_str(), env, nullptr)); }
    // Row r's findings: A and B by state, C a real value.
    void EnterRow(int r) {
        RetractNetFindings_bn(net);
        EnterFinding_bn(A, r % 2);
        EnterFinding_bn(B, r % 3);
        EnterNodeValue_bn(C, 0.5 + r);
    }
    static int CountOf(const std::string& text, const std::string& word) {
        int n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    }
    // Walks the stream from its first case; the number of cases read.
    int Walk(stream_hv* s) {
        int n = 0;
        for (long long p = ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, list, nullptr, nullptr); p >= 0;
             p = ReadNetFindings3_bn(CASE_POSN_NEXT, s, 0, list, nullptr, nullptr))
            ++n;
        return n;
    }
};

// A frequency is written only when the reader takes it back: the library's
// infinity (a finite number near the largest double), anything above it,
// true infinity and NaN are refused at every checking level and the file
// stays as it was; the largest number below the library's infinity is
// written and read back exactly.
TEST_F(FindingsEdgesTest, FrequencyTheReaderRefusesIsNeverWritten) {
    const double libInf = GetInfinityDbl_hv();
    ASSERT_TRUE(std::isfinite(libInf));
    for (int level : {REGULAR_CHECK, NO_CHECK}) {
        ArgumentChecking_hv(level, env);
        for (double freq : {HUGE_VAL, libInf, DBL_MAX, std::nan(""), -0.5}) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", freq " << freq);
            stream_hv* s = MemStream("f.cas", "NumCases\tA\n2\tyes\n");
            EnterFinding_bn(A, 1);
            EXPECT_EQ(WriteNetFindings_bn(list, s, -1, freq), -1);
            EXPECT_EQ(TakeError(), -5523);
            EXPECT_EQ(Contents(s), "NumCases\tA\n2\tyes\n");
        }
    }
    ArgumentChecking_hv(REGULAR_CHECK, env);
    const double largest = std::nextafter(libInf, 0.0);
    stream_hv* s = MemStream("f.cas", "");
    EnterFinding_bn(A, 1);
    ASSERT_GE(WriteNetFindings_bn(list, s, -1, largest), 0);
    double back = 0;
    ASSERT_GE(ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, list, nullptr, &back), 0) << LastErrorMesg();
    EXPECT_EQ(back, largest);
    EXPECT_EQ(TakeError(), 0);
}

// Numbers written to a case file read back as the same doubles, frequencies
// and real values alike.
TEST_F(FindingsEdgesTest, NumbersReadBackAsWritten) {
    const double values[] = {12.345678901234567, 1.0 / 3, 0.1, 19.999999999999996, 1e-300, 5e-324, 0.0};
    const double freqs[] = {123456.789, 1.0 / 3, 1e300, 2.5e-310, 7.0};
    for (size_t i = 0; i < std::size(values); ++i) {
        const double x = values[i], f = freqs[i % std::size(freqs)];
        SCOPED_TRACE(testing::Message() << "value " << x << ", freq " << f);
        stream_hv* s = MemStream("n.cas", "");
        RetractNetFindings_bn(net);
        EnterNodeValue_bn(C, x);
        ASSERT_EQ(TakeError(), 0);
        ASSERT_GE(WriteNetFindings_bn(list, s, 4, f), 0);
        RetractNetFindings_bn(net);
        double back = 0;
        long long id = -1;
        ASSERT_GE(ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, list, &id, &back), 0) << Contents(s);
        EXPECT_EQ(TakeError(), 0);
        EXPECT_EQ(back, f) << Contents(s);
        EXPECT_EQ(id, 4);
        EXPECT_EQ(GetNodeValueEntered_bn(C), x) << Contents(s);
    }
}

// A stream over the host's descriptor cannot be read back where it writes:
// the heading it wrote is kept with it, so rows follow one heading, for a
// regular file, a pipe, and a file that had a heading of its own.
TEST_F(FindingsEdgesTest, DescriptorStreamWritesOneHeading) {
    const std::string path = Path("fd.cas");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    stream_hv* s = OpenedFileDescriptor_hv(fd, "fd.cas", env);
    ASSERT_NE(s, nullptr);
    for (int r = 0; r < 5; ++r) {
        EnterRow(r);
        EXPECT_GE(WriteNetFindings_bn(list, s, r, -1), 0);
    }
    DeleteStream_hv(s);
    close(fd);
    const std::string text = ReadFile(path);
    EXPECT_EQ(CountOf(text, "\n"), 6) << text;
    EXPECT_EQ(CountOf(text, "IDnum"), 1) << text;
    EXPECT_EQ(Walk(FileStream(path)), 5);
    EXPECT_EQ(TakeError(), 0);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    s = OpenedFileDescriptor_hv(ends[1], "pipe.cas", env);
    for (int r = 0; r < 3; ++r) {
        EnterRow(r);
        EXPECT_GE(WriteNetFindings_bn(list, s, r, 2), 0);
    }
    DeleteStream_hv(s);
    close(ends[1]);
    std::string piped;
    char buf[512];
    for (ssize_t got; (got = read(ends[0], buf, sizeof buf)) > 0;) piped.append(buf, (size_t)got);
    close(ends[0]);
    EXPECT_EQ(CountOf(piped, "\n"), 4) << piped;
    EXPECT_EQ(CountOf(piped, "NumCases"), 1) << piped;

    // A file with a heading of its own (C not in it): the row follows it.
    const std::string own = Path("own.cas");
    WriteFile(own, "IDnum\tB\tA\n1\tlo\tno\n");
    const int fd2 = open(own.c_str(), O_RDWR | O_APPEND);
    ASSERT_GE(fd2, 0);
    s = OpenedFileDescriptor_hv(fd2, "own.cas", env);
    EnterRow(7);
    EXPECT_GE(WriteNetFindings_bn(list, s, 7, -1), 0);
    EnterRow(8);
    EXPECT_GE(WriteNetFindings_bn(list, s, 8, -1), 0);
    DeleteStream_hv(s);
    close(fd2);
    EXPECT_EQ(ReadFile(own), "IDnum\tB\tA\n1\tlo\tno\n7\tmid\tno\n8\thi\tyes\n");
    EXPECT_EQ(TakeError(), 0);
}

// Rows are appended to a named file where it stands: the same file (no copy
// renamed over it, nothing left beside it), and a write that fails cuts the
// file back to what it held.
TEST_F(FindingsEdgesTest, AppendingKeepsTheFileInPlace) {
    const std::string path = Path("rows.cas");
    stream_hv* s = FileStream(path);
    EnterRow(0);
    ASSERT_GE(WriteNetFindings_bn(list, s, 0, -1), 0);
    struct stat first {};
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    for (int r = 1; r < 4; ++r) {
        EnterRow(r);
        const long long end = (long long)ReadFile(path).size();
        EXPECT_EQ(WriteNetFindings_bn(list, s, r, -1), end);
    }
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, first.st_ino);
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"rows.cas"});
    const std::string before = ReadFile(path);
    EXPECT_EQ(CountOf(before, "\n"), 5) << before;
    EXPECT_EQ(Walk(FileStream(path)), 4);
    EXPECT_EQ(TakeError(), 0);

    // A full disk, as a file-size limit a few bytes past the file's end.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = (rlim_t)before.size() + 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    EnterRow(4);
    const long long res = WriteNetFindings_bn(list, s, 4, -1);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(res, -1);
    EXPECT_EQ(TakeError(), -2634);
    EXPECT_EQ(ReadFile(path), before);
    // The stream still appends once the disk has room.
    EXPECT_EQ(WriteNetFindings_bn(list, s, 4, -1), (long long)before.size());
    EXPECT_EQ(Walk(FileStream(path)), 5);
}

// Two memory streams written in turn: each keeps its own rows, and the net's
// caseset names the stream last written without copying its text (a copy
// per row would cost the whole text each time).
TEST_F(FindingsEdgesTest, MemoryStreamsWrittenInTurnCopyNoText) {
    stream_hv* one = MemStream("one.cas", "");
    stream_hv* two = MemStream("two.cas", "");
    for (int r = 0; r < 200; ++r) {
        EnterRow(r);
        ASSERT_GE(WriteNetFindings_bn(list, r % 2 ? two : one, r, -1), 0);
    }
    EXPECT_EQ(CountOf(Contents(one), "\n"), 101);
    EXPECT_EQ(CountOf(Contents(two), "\n"), 101);
    ASSERT_NE(net->casefile, nullptr);
    const FileSpec_hv* held = net->casefile->getFileFavorDB(0, nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held->path, "two.cas");
    int64_t n = -1;
    (void)held->textBytes(&n);
    EXPECT_EQ(n, 0);
    // Reading a case makes no copy of a long text either.
    EXPECT_EQ(Walk(one), 100);
    held = net->casefile->getFileFavorDB(0, nullptr);
    ASSERT_NE(held, nullptr);
    (void)held->textBytes(&n);
    EXPECT_EQ(n, 0);
}

// Walking with CASE_POSN_NEXT goes on from the position and line number the
// stream kept, so each case costs alike however far into the file it lies
// (counting lines from the start made a case at 8,000 cost seven times one
// at 1,000), and the line numbers of messages stay right.
TEST_F(FindingsEdgesTest, WalkDoesNotCountLinesFromTheStart) {
    auto text = [](int rows) {
        std::string t = "IDnum\tA\tB\n";
        for (int r = 0; r < rows; ++r) t += std::to_string(r) + (r % 2 ? "\tyes\tlo\n" : "\tno\thi\n");
        return t;
    };
    stream_hv* s = MemStream("walk.cas", text(1000) + "1000\tyes\n");   // too few entries, on line 1002
    FileSpec_hv* f = (FileSpec_hv*)s;
    long long p = ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, list, nullptr, nullptr);
    int read = 0;
    for (; p >= 0; p = ReadNetFindings3_bn(CASE_POSN_NEXT, s, 0, list, nullptr, nullptr)) {
        if (++read == 500) {
            EXPECT_EQ(f->afterLastCaseLine, 502);
        }
    }
    EXPECT_EQ(read, 1000);
    std::string mesg;
    EXPECT_EQ(TakeError(&mesg), -2088);
    EXPECT_NE(mesg.find("line 1002"), std::string::npos) << mesg;

    // The cost of a case: the best of three walks of a short and a long file.
    auto perCase = [&](int rows) {
        stream_hv* w = MemStream("cost.cas", text(rows));
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(Walk(w), rows);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best / rows;
    };
    const double shortFile = perCase(200), longFile = perCase(8000);
    EXPECT_LT(longFile, 3 * shortFile) << shortFile * 1e6 << " us a case at 200, " << longFile * 1e6 << " at 8000";
    EXPECT_EQ(TakeError(), 0);
}

// Reading a case reads what the case needs: a NUL byte further on in a
// memory stream is refused only when the walk reaches it.
TEST_F(FindingsEdgesTest, NulByteRefusedWhenTheWalkReachesIt) {
    const std::string text = std::string("A\tB\nyes\tlo\nno\thi\n") + '\0' + "junk\n";
    stream_hv* s = MemStream("nul.cas", text);
    long long p = ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, list, nullptr, nullptr);
    EXPECT_EQ(p, 4);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(A->finding.state, 0);
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_NEXT, s, 0, list, nullptr, nullptr), 11);
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_NEXT, s, 0, list, nullptr, nullptr), NO_MORE_CASES);
    EXPECT_EQ(TakeError(), -3906);
}

// A UTF-8 byte-order mark before the heading is skipped, in memory and in a
// file; the rest of the file decides its encoding as before.
TEST_F(FindingsEdgesTest, ByteOrderMarkIsSkipped) {
    const std::string marked = "\xEF\xBB\xBF" "A\tB\nno\tmid\n";
    WriteFile(Path("bom.cas"), marked);
    for (stream_hv* s : {MemStream("bom.cas", marked), FileStream(Path("bom.cas"))}) {
        RetractNetFindings_bn(net);
        EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, list, nullptr, nullptr), 7);
        EXPECT_EQ(TakeError(), 0);
        EXPECT_EQ(A->finding.state, 1);
        EXPECT_EQ(B->finding.state, 1);
        // Appending follows the heading after the mark.
        EnterRow(2);
        EXPECT_GE(WriteNetFindings_bn(list, s, -1, -1), 0);
        EXPECT_EQ(TakeError(), 0);
    }
    EXPECT_EQ(ReadFile(Path("bom.cas")), marked + "yes\thi\n");
    stream_hv* wide = MemStream("wide.cas", "\xEF\xBB\xBF" "A\tB\n\xC3\xA9t\xC3\xA9\tmid\n");
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, wide, 0, list, nullptr, nullptr), NO_MORE_CASES);
    EXPECT_EQ(TakeError(), -3893);
}

// What the header says of rows: a value naming no state leaves its node
// without a finding, the row's other findings are entered and its position
// returned with -2084 pending; a row that cannot be read ends the walk.
TEST_F(FindingsEdgesTest, RowWithUnknownValueIsReadWithoutIt) {
    stream_hv* s = MemStream("rows.cas", "A\tB\nmaybe\thi\nyes\n");
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, list, nullptr, nullptr), 4);
    EXPECT_EQ(TakeError(), -2084);
    EXPECT_EQ(A->finding.state, UNDEF_STATE);
    EXPECT_EQ(B->finding.state, 2);
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_NEXT, s, 0, list, nullptr, nullptr), NO_MORE_CASES);
    EXPECT_EQ(TakeError(), -2088);
}

}  // namespace

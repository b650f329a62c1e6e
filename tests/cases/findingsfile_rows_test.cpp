// Rows appended to case files a host or another program wrote: a last line
// without its line end or ending in a comment, rows that must be in the file
// when the call returns, findings the file has no column for, blanks around
// separators in comma-separated files, and reading at a kept position, which
// must cost alike at any file size.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "cases/casefile_fixture.h"

namespace {

class FindingsRowsTest : public CaseListTest {
protected:
    stream_hv* FileStream(const std::string& path) { return Keep(NewFileStream_hv(path.c_str(), env, nullptr)); }
    // A's and B's findings (C none): A = no, B = hi.
    void EnterNoHi() {
        RetractNetFindings_bn(net);
        EnterFinding_bn(A, 1);
        EnterFinding_bn(B, 2);
    }
    // The cases of the text, read from a fresh memory stream: A's and B's
    // states, one pair per case.
    std::vector<std::pair<int, int>> Cases(const std::string& name, const std::string& text) {
        std::vector<std::pair<int, int>> out;
        stream_hv* s = MemStream(name.c_str(), text);
        for (long long p = ReadNetFindings3_bn(CASE_POSN_FIRST, s, 0, list, nullptr, nullptr); p >= 0;
             p = ReadNetFindings3_bn(CASE_POSN_NEXT, s, 0, list, nullptr, nullptr))
            out.emplace_back(A->finding.state, B->finding.state);
        return out;
    }
    // The numbers of the reports of `severity` in the list (as the host
    // sees them, without their sign), oldest first; the list is cleared.
    std::vector<int> Reports(int severity) {
        std::vector<int> out;
        for (report_hv* r = GetError_hv(env, severity, nullptr); r; r = GetError_hv(env, severity, r))
            if (ErrorSeverity_hv(r) == severity) out.push_back(ErrorNumber_hv(r));
        ClearErrors_hv(env, XXX_ERR);
        std::reverse(out.begin(), out.end());
        return out;
    }
};

// A row appended to a file starts a line of its own, whatever the file's
// last line is; its position reads it back.  Memory streams, named files and
// descriptor streams alike.
TEST_F(FindingsRowsTest, AppendStartsALineOfItsOwn) {
    struct Case {
        const char* text;       // the file before
        const char* expected;   // after the append
        int cases;              // cases read back, the last (no, hi)
    };
    const Case table[] = {
        {"A\tB\nyes\tlo", "A\tB\nyes\tlo\nno\thi\n", 2},
        {"A\tB\nyes\tlo\n// last words", "A\tB\nyes\tlo\n// last words\nno\thi\n", 2},
        {"A\tB\nyes\tlo\n/* a note */", "A\tB\nyes\tlo\n/* a note */\nno\thi\n", 2},
        {"A\tB", "A\tB\nno\thi\n", 1},
        {"A\tB\nyes\tlo\n", "A\tB\nyes\tlo\nno\thi\n", 2},
        {"A\tB\r\nyes\tlo\r\n", "A\tB\r\nyes\tlo\r\nno\thi\n", 2},
        {"A\tB\ryes\tlo\r", "A\tB\ryes\tlo\rno\thi\n", 2},
        // A comment left open at the end is closed before the row, which it
        // would take in otherwise; one closed, or hidden in a line comment,
        // is left alone.
        {"A\tB\nyes\tlo\n/* open", "A\tB\nyes\tlo\n/* open */\nno\thi\n", 2},
        {"A\tB\nyes\tlo\n/* open\n", "A\tB\nyes\tlo\n/* open\n*/\nno\thi\n", 2},
        {"A\tB\n/* a\nyes\tlo\n", "A\tB\n/* a\nyes\tlo\n*/\nno\thi\n", 1},
        {"A\tB\r\n/**/ /* a **\r\n", "A\tB\r\n/**/ /* a **\r\n*/\nno\thi\n", 1},
        {"A\tB\nyes\tlo\n/* a */ /*/", "A\tB\nyes\tlo\n/* a */ /*/ */\nno\thi\n", 2},
        {"A\tB\nyes\tlo\n/* a\n*/", "A\tB\nyes\tlo\n/* a\n*/\nno\thi\n", 2},
        {"A\tB\nyes\tlo\n// no /* here", "A\tB\nyes\tlo\n// no /* here\nno\thi\n", 2},
        {"A\tB\nyes\tlo\n| no /* here\n", "A\tB\nyes\tlo\n| no /* here\nno\thi\n", 2},
        {"\xEF\xBB\xBF" "A\tB\nyes\tlo\n/*", "\xEF\xBB\xBF" "A\tB\nyes\tlo\n/* */\nno\thi\n", 2},
    };
    int n = 0;
    for (const Case& c : table) {
        const std::string before = c.text;
        const std::string name = "t" + std::to_string(n++) + ".cas";
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(std::string(kind == 0 ? "memory " : kind == 1 ? "named " : "descriptor ") + name + ": " + before);
            stream_hv* s = nullptr;
            int fd = -1;
            const std::string path = Path(std::to_string(kind) + name);
            if (kind == 0) {
                s = MemStream(name.c_str(), before);
            } else {
                WriteFile(path, before);
                if (kind == 1) {
                    s = FileStream(path);
                } else {
                    fd = open(path.c_str(), O_RDWR | O_APPEND);
                    ASSERT_GE(fd, 0);
                    s = OpenedFileDescriptor_hv(fd, name.c_str(), env);
                }
            }
            EnterNoHi();
            const long long posn = WriteNetFindings_bn(list, s, -1, -1);
            const std::string after = kind == 0 ? Contents(s) : ReadFile(path);
            EXPECT_EQ(after, c.expected);
            EXPECT_EQ(posn, (long long)after.size() - 6);
            EXPECT_EQ(Reports(ERROR_ERR), std::vector<int>{});
            // A descriptor stream reads on from where its descriptor is (here
            // its end), so only the others read the row at its position.
            if (kind < 2) {
                RetractNetFindings_bn(net);
                EXPECT_EQ(ReadNetFindings3_bn(posn, s, 0, list, nullptr, nullptr), posn);
                EXPECT_EQ(A->finding.state, 1);
                EXPECT_EQ(B->finding.state, 2);
            }
            const auto read = Cases(name, after);
            ASSERT_EQ((int)read.size(), c.cases);
            EXPECT_EQ(read.back(), std::make_pair(1, 2));
            EXPECT_EQ(Reports(ERROR_ERR), std::vector<int>{});
            if (kind == 2) {
                DeleteStream_hv(s);
                close(fd);
            }
        }
    }
}

// When the call returns the row is in the file: a reader (or a crash) never
// finds a descriptor stream's file a case short.
TEST_F(FindingsRowsTest, DescriptorRowIsInTheFileWhenTheCallReturns) {
    const std::string path = Path("fd.cas");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    stream_hv* s = OpenedFileDescriptor_hv(fd, "fd.cas", env);
    for (int r = 0; r < 3; ++r) {
        EnterNoHi();
        ASSERT_GE(WriteNetFindings_bn(list, s, r, -1), 0);
        EXPECT_EQ((int)Cases("now.cas", ReadFile(path)).size(), r + 1);
    }
    EXPECT_EQ(ReadFile(path), " IDnum\tA\tB\tC\n0\tno\thi\t*\n1\tno\thi\t*\n2\tno\thi\t*\n");
    EXPECT_EQ(Reports(ERROR_ERR), std::vector<int>{});

    // Through a pipe: the row can be read at once.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    stream_hv* p = OpenedFileDescriptor_hv(ends[1], "pipe.cas", env);
    EnterNoHi();
    ASSERT_GE(WriteNetFindings_bn(list, p, -1, -1), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    char buf[256];
    const ssize_t got = read(ends[0], buf, sizeof buf);
    EXPECT_EQ(std::string(buf, got > 0 ? (size_t)got : 0), "A\tB\tC\nno\thi\t*\n");
    DeleteStream_hv(p);
    DeleteStream_hv(s);
    close(ends[0]);
    close(ends[1]);
    close(fd);
}

// What the file's heading has no column for is not written, and the host is
// told so with a warning; what is lost nothing of (a node without a finding,
// a weight of 1) is no warning.
TEST_F(FindingsRowsTest, FindingsWithoutAColumnAreToldOf) {
    struct Case {
        const char* name;
        const char* heading;
        long long id;
        double freq;
        const char* row;   // as written
        int warnings;      // -2089 reports
    };
    const Case table[] = {
        {"semi.csv", "A;B\n", -1, -1, "*\n", 1},          // one column, named "A;B": A and B lost
        {"ab.cas", "A\tB\n", -1, -1, "no\thi\n", 0},       // C has no finding
        {"a.cas", "A\n", -1, -1, "no\n", 1},               // B lost
        {"w.cas", "A\tB\n", -1, 2.5, "no\thi\n", 1},       // the weight lost
        {"w1.cas", "A\tB\n", -1, 1, "no\thi\n", 0},        // a weight of 1 is the file's own
        {"id.cas", "A\tB\n", 7, -1, "no\thi\n", 1},        // the ID number lost
        {"late.cas", "A\tNumCases\tB\n", -1, 2, "no\t*\thi\n", 1},   // its column is not at the start
        {"all.cas", "IDnum\tNumCases\tA\tB\n", 7, 2, "7\t2\tno\thi\n", 0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        stream_hv* s = MemStream(c.name, c.heading);
        EnterNoHi();
        const long long posn = WriteNetFindings_bn(list, s, c.id, c.freq);
        EXPECT_EQ(posn, (long long)std::strlen(c.heading));
        EXPECT_EQ(Contents(s), std::string(c.heading) + c.row);
        std::vector<int> warned = Reports(WARNING_ERR);
        EXPECT_EQ((int)warned.size(), c.warnings);
        for (int w : warned) EXPECT_EQ(w, 2089);
    }
    // The message names a node that lost its finding.
    stream_hv* s = MemStream("named.cas", "A\n");
    EnterNoHi();
    ASSERT_GE(WriteNetFindings_bn(list, s, -1, -1), 0);
    report_hv* r = GetError_hv(env, WARNING_ERR, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(std::string(ErrorMessage_hv(r)).find("'B'"), std::string::npos) << ErrorMessage_hv(r);
    ClearErrors_hv(env, XXX_ERR);
}

// In a comma-separated file blanks on either side of a value are no part of
// it, as in a file whose blanks separate; inside a value they stay.
TEST_F(FindingsRowsTest, BlanksAroundCommaSeparatedValues) {
    for (const char* row : {"no,hi", "no ,hi", " no , hi ", "no  ,  hi  ", "no /* c */ ,hi"}) {
        for (const char* heading : {"A,B\n", "A ,B \n", " A , B\n"}) {
            SCOPED_TRACE(std::string(heading) + row);
            const auto read = Cases("blanks.csv", std::string(heading) + row + "\n");
            ASSERT_EQ(read.size(), 1u);
            EXPECT_EQ(read[0], std::make_pair(1, 2));
            EXPECT_EQ(Reports(ERROR_ERR), std::vector<int>{});
        }
    }
    // The same rows with tabs in a .cas file read the same.
    EXPECT_EQ(Cases("blanks.cas", "A\tB\nno \thi\n"), (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(Reports(ERROR_ERR), std::vector<int>{});
    // A blank inside a comma-separated value is kept: "n o" names no state.
    EXPECT_TRUE(Cases("inner.csv", "A,B\nn o,hi\n").size() == 1);
    EXPECT_EQ(Reports(ERROR_ERR), std::vector<int>{2084});
}

// Reading at a position kept from an earlier read costs alike at the start
// of a long file, at its end and in a short file: the reader goes to the
// position without counting the lines before it.  A message about a bad row
// read there still names its line.
TEST_F(FindingsRowsTest, ReadingAtAKeptPositionCostsAlikeAtAnySize) {
    auto text = [](int rows) {
        std::string t = "IDnum\tA\tB\n";
        for (int r = 0; r < rows; ++r) t += std::to_string(r) + (r % 2 ? "\tyes\tlo\n" : "\tno\thi\n");
        return t;
    };
    const std::string bad = "1000\tyes\n";   // too few entries, on line 1002
    stream_hv* s = MemStream("kept.cas", text(1000) + bad);
    const long long badAt = (long long)text(1000).size();
    EXPECT_EQ(ReadNetFindings3_bn(badAt, s, 0, list, nullptr, nullptr), NO_MORE_CASES);
    std::string mesg;
    EXPECT_EQ(TakeError(&mesg), -2088);
    EXPECT_NE(mesg.find("line 1002"), std::string::npos) << mesg;

    // The best time of a read at the last case's position, over a few rounds.
    // It is the thread's own CPU time, so that other work on a loaded machine
    // does not count; a read that counted the lines before the position would
    // cost some 50 times more at 5000 cases than at 100.
    auto cpuNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
    };
    auto perRead = [&](stream_hv* st, long long rows) {
        long long last = -1, id = -1;
        for (long long p = ReadNetFindings3_bn(CASE_POSN_FIRST, st, 0, list, nullptr, nullptr); p >= 0;
             p = ReadNetFindings3_bn(CASE_POSN_NEXT, st, 0, list, nullptr, nullptr))
            last = p;
        double best = 1e9;
        for (int round = 0; round < 7; ++round) {
            const double t0 = cpuNow();
            for (int i = 0; i < 50; ++i) EXPECT_EQ(ReadNetFindings3_bn(last, st, 0, list, &id, nullptr), last);
            best = std::min(best, cpuNow() - t0);
        }
        EXPECT_EQ(id, rows - 1);
        return best / 50;
    };
    WriteFile(Path("short.cas"), text(100));
    WriteFile(Path("long.cas"), text(5000));
    const double memShort = perRead(MemStream("short.cas", text(100)), 100);
    const double memLong = perRead(MemStream("long.cas", text(5000)), 5000);
    const double fileShort = perRead(FileStream(Path("short.cas")), 100);
    const double fileLong = perRead(FileStream(Path("long.cas")), 5000);
    EXPECT_LT(memLong, 5 * memShort) << memShort * 1e6 << " us a read at 100 cases, " << memLong * 1e6 << " at 5000";
    EXPECT_LT(fileLong, 5 * fileShort) << fileShort * 1e6 << " us a read at 100 cases, " << fileLong * 1e6
                                       << " at 5000";
    EXPECT_EQ(TakeError(), 0);
}

// A last row the reader cannot take (a quote or a comment left open on a
// data line) is the file's own fault: the row appended after it starts a
// line of its own and reads back at its position, and a second append
// through the stream follows the first.
TEST_F(FindingsRowsTest, AppendAfterARowLeftOpen) {
    for (const char* before : {"A\tB\nyes\t\"lo", "A\tB\nyes\tlo /* open"}) {
        SCOPED_TRACE(before);
        stream_hv* s = MemStream("open.cas", before);
        EnterNoHi();
        const long long posn = WriteNetFindings_bn(list, s, -1, -1);
        EXPECT_EQ(Contents(s), std::string(before) + "\nno\thi\n");
        EXPECT_EQ(Reports(ERROR_ERR), std::vector<int>{});
        RetractNetFindings_bn(net);
        EXPECT_EQ(ReadNetFindings3_bn(posn, s, 0, list, nullptr, nullptr), posn);
        EXPECT_EQ(A->finding.state, 1);
        EXPECT_EQ(B->finding.state, 2);
        EXPECT_EQ(Reports(ERROR_ERR), std::vector<int>{});
    }
    // An open comment closed by the first append is not closed again.
    stream_hv* s = MemStream("twice.cas", "A\tB\n/* open\n");
    for (int i = 0; i < 2; ++i) {
        EnterNoHi();
        EXPECT_GE(WriteNetFindings_bn(list, s, -1, -1), 0);
    }
    EXPECT_EQ(Contents(s), "A\tB\n/* open\n*/\nno\thi\nno\thi\n");
    EXPECT_EQ(Cases("twice.cas", Contents(s)).size(), 2u);
    EXPECT_EQ(Reports(ERROR_ERR), std::vector<int>{});
}

// A row at a kept position whose value names no state is read without that
// finding, with error -2084 naming its line; the line is counted from one
// the stream kept from its earlier reading, so the message costs alike
// near the start of a long file and in a short one.
TEST_F(FindingsRowsTest, AMessageAtAKeptPositionCostsAlikeAtAnySize) {
    auto text = [](int rows) {
        std::string t = "IDnum\tA\tB\n";
        for (int r = 0; r < rows; ++r) t += std::to_string(r) + (r % 2 ? "\tyes\tlo\n" : "\tno\thi\n");
        return t + std::to_string(rows) + "\tmaybe\thi\n";   // on line rows + 2
    };
    auto cpuNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
    };
    auto perRead = [&](stream_hv* st, int rows) {
        long long last = -1;
        for (long long p = ReadNetFindings3_bn(CASE_POSN_FIRST, st, 0, list, nullptr, nullptr); p >= 0;
             p = ReadNetFindings3_bn(CASE_POSN_NEXT, st, 0, list, nullptr, nullptr))
            last = p;
        ClearErrors_hv(env, XXX_ERR);
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {
            const double t0 = cpuNow();
            for (int i = 0; i < 20; ++i) {
                long long id = -1;
                EXPECT_EQ(ReadNetFindings3_bn(last, st, 0, list, &id, nullptr), last);
                EXPECT_EQ(id, rows);
                EXPECT_EQ(B->finding.state, 2);
                std::string mesg;
                EXPECT_EQ(TakeError(&mesg), -2084);
                EXPECT_NE(mesg.find("line " + std::to_string(rows + 2) + " "), std::string::npos) << mesg;
            }
            best = std::min(best, cpuNow() - t0);
        }
        return best / 20;
    };
    WriteFile(Path("short.cas"), text(2000));
    WriteFile(Path("long.cas"), text(20000));
    const double memShort = perRead(MemStream("short.cas", text(2000)), 2000);
    const double memLong = perRead(MemStream("long.cas", text(20000)), 20000);
    const double fileShort = perRead(FileStream(Path("short.cas")), 2000);
    const double fileLong = perRead(FileStream(Path("long.cas")), 20000);
    EXPECT_LT(memLong, 4 * memShort) << memShort * 1e6 << " us a read at 2000 cases, " << memLong * 1e6 << " at 20000";
    EXPECT_LT(fileLong, 4 * fileShort) << fileShort * 1e6 << " us a read at 2000 cases, " << fileLong * 1e6
                                       << " at 20000";
}

}  // namespace

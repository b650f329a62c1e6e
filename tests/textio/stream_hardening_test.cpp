// Streams under hostile or unlucky input: lengths no allocation can hold,
// odd-sized 16-bit texts, paths refused at low checking levels, many streams
// left open at close, and writes that fail part-way.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "support/library_fixture.h"
#include "support/file_guards.h"
#include "support/stream_fixture.h"
#include "textio/stream.h"

namespace {

// Pushes streams to their limits and checks both the error reported and what survives it. The
// tests run from setting contents with huge or odd lengths, through path checks and bulk closing,
// to a write cut short by a size limit and a stream over a host descriptor. Errors stay recorded
// in the environment until cleared, so a test that provokes several clears between them, either
// directly or through TakeError, which has to read the number before it wipes it. Streams passed
// to Keep are left to the fixture, while those of the bulk test are deleted by the close step it
// measures.
class StreamHardeningTest : public StreamsMadeTest {
protected:
    int TakeError() {
        int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
};

TEST_F(StreamHardeningTest, LengthsBeyondAnyAllocationAreRefused) {
    const long long biggest = 1LL << 40;
    // The literal is split after the byte order mark because a hex escape takes every hex digit
    // that follows: "\xFEa" would be read as one oversized character.
    const char wide[] = "\xFF\xFE" "a\0b\0";
    // The buffers hold only a few bytes, so the length has to be refused before anything is read
    // or allocated. The value biggest + 1 (1099511627777) tests the exact bound, and LLONG_MAX
    // would expose any addition to the length that overflows.
    struct Case {
        const char* buffer;
        long long length;
        int copy;
    } cases[] = {
        {"abc", LLONG_MAX, 1}, {"abc", LLONG_MAX, 0}, {"abc", biggest + 1, 0},
        {wide, LLONG_MAX, 1},  {wide, biggest + 1, 0},
    };
    stream_hv* s = Keep(NewMemoryStream_hv("m", env, nullptr));
    for (int level : {1, 3}) {
        SetAPICheckLevel_hv(level);
        for (const Case& c : cases) {
            SetStreamContents_hv(s, "old", 3, 1);
            ASSERT_EQ(TakeError(), 0);
            SetStreamContents_hv(s, c.buffer, c.length, c.copy);
            EXPECT_EQ(LastErrorNumber(), -5185) << c.length << " level " << level;
            EXPECT_EQ(LastErrorMesg(),
                      "argument 'length' is too large (" + std::to_string(c.length) + " bytes, but max is " +
                          std::to_string(biggest) + ")");
            ClearErrors_ihv(*env, XXX_ERR, false);
            // The old contents stay.
            long long n = -1;
            EXPECT_STREQ(GetStreamContents_hv(s, &n), "old");
            EXPECT_EQ(n, 3);
        }
    }
}

TEST_F(StreamHardeningTest, SixteenBitContentsCountWholeUnitsOnly) {
    // With the mark, two units, the stray byte and the literal's own terminator the array has 8
    // bytes, so the longest case, 7, stays inside it.
    const char wide[] = "\xFF\xFE" "a\0b\0c";   // a stray byte after two whole units
    struct Case {
        long long length;
        const char* text;
    } cases[] = {{2, ""}, {3, ""}, {4, "a"}, {5, "a"}, {6, "ab"}, {7, "ab"}};
    // Length 5 shows the rule: 2 bytes of mark leave 3, which make one whole unit and a stray
    // byte, so the text is "a". A dropped byte is not an error.
    stream_hv* s = Keep(NewMemoryStream_hv("m", env, nullptr));
    for (const Case& c : cases) {
        SetStreamContents_hv(s, wide, c.length, 1);
        long long n = -1;
        const char* got = GetStreamContents_hv(s, &n);
        EXPECT_EQ(n, (long long)strlen(c.text)) << "length " << c.length;
        EXPECT_EQ(std::string(got, (size_t)n), c.text) << "length " << c.length;
        EXPECT_EQ(TakeError(), 0);
    }
}

TEST_F(StreamHardeningTest, UnacceptablePathsAreRefusedAtEveryLevel) {
    // The first path is 258 characters long and fails for its 256-character last part. The third
    // is a single name of 300, yet the report is about the whole path, so that check takes
    // precedence.
    struct Case {
        std::string path;
        const char* mesg;
    } cases[] = {
        {"d/" + std::string(256, 'n'), "bad file name passed; it has a file name too long"},
        {"", "bad file name passed; it is empty"},
        {std::string(300, 'p'), "bad file name passed; it is too long"},
    };
    for (int level = 1; level <= 4; ++level) {
        SetAPICheckLevel_hv(level);
        for (const Case& c : cases) {
            EXPECT_EQ(NewFileStream_hv(c.path.c_str(), env, nullptr), nullptr) << c.mesg << " level " << level;
            EXPECT_EQ(LastErrorNumber(), -5537) << c.mesg << " level " << level;
            EXPECT_EQ(LastErrorMesg(), c.mesg) << "level " << level;
            ClearErrors_ihv(*env, XXX_ERR, false);
        }
        // An acceptable path still makes a stream.
        stream_hv* ok = Keep(NewFileStream_hv(Path("ok.dne").c_str(), env, nullptr));
        EXPECT_NE(ok, nullptr) << "level " << level;
    }
}

TEST_F(StreamHardeningTest, ClosingManyStreamsTakesLinearTime) {
    // Deleting the streams left open used to rescan the table from its start
    // after each deletion: 50,000 streams took several seconds.
    const int count = 50000;
    std::vector<stream_hv*> streams;
    streams.reserve(count);
    for (int i = 0; i < count; ++i) {
        stream_hv* s = NewMemoryStream_hv(nullptr, env, nullptr);
        ASSERT_NE(s, nullptr);
        streams.push_back(s);
    }
    // Timing starts after the streams are made, so the bound covers the deletions alone.
    auto start = std::chrono::steady_clock::now();
    InitStream_hv(false, 2, env);   // the first close step
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(env->streamsCount, 0);
    EXPECT_LT(seconds, 3.0);
    // These handles now dangle; they may be looked up but not dereferenced.
    EXPECT_EQ(FindRegisteredStream_hv(streams.front()), nullptr);
    EXPECT_EQ(FindRegisteredStream_hv(streams.back()), nullptr);
}

TEST_F(StreamHardeningTest, FailedReplacementLeavesTheFileWhole) {
    std::string path = Path("keep.txt");
    std::string old(3000, 'o');
    WriteFile(path, old);
    FileSpec_hv mem(MemoryStreamTag_hv{}, nullptr, env, nullptr);
    std::string fresh(10000, 'n');
    mem.write(fresh.data(), (int64_t)fresh.size());
    char* p = new char[path.size() + 1];
    strcpy(p, path.c_str());
    FileSpec_hv file(p, env);
    {
        // The limit of 4096 lies between the old size, 3000, and the new one, 10000, so the write
        // fails part-way. It must end with this block, since the same append has to succeed
        // further down.
        FileSizeLimit limit(4096);
        rept_hv* r = ThrownReport([&] { file.appendContents(mem); });
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -2634);
        EXPECT_EQ(Mesg(r), "couldn't write to file '" + path + "'");
    }
    std::string after = ReadFile(path);
    EXPECT_EQ(after.size(), old.size());
    EXPECT_TRUE(after == old);
    // Nothing is left beside it.
    std::string cmd = "test $(ls -A '" + dir + "' | wc -l) -eq 1";
    // The -A option lists dot files too, so a hidden temporary file would also raise the count
    // above 1.
    EXPECT_EQ(system(cmd.c_str()), 0);
    // Without the limit the contents are replaced.
    file.appendContents(mem);
    EXPECT_TRUE(ReadFile(path) == fresh);
}

TEST_F(StreamHardeningTest, DescriptorStreamWritesToItsDescriptor) {
    std::string target = Path("target.txt"), label = Path("label.txt");
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // These five bytes move the descriptor's offset, so "head:body" shows that the stream carries
    // on from there without truncating or rewinding.
    ASSERT_EQ(write(fd, "head:", 5), 5);
    stream_hv* s = Keep(OpenedFileDescriptor_hv(fd, label.c_str(), env));
    ASSERT_NE(s, nullptr);
    FileSpec_hv mem(MemoryStreamTag_hv{}, nullptr, env, nullptr);
    mem.write("body", 4);
    s->appendContents(mem);
    EXPECT_EQ(ReadFile(target), "head:body");
    EXPECT_EQ(ReadFile(label), "<missing>");
    EXPECT_NE(fcntl(fd, F_GETFD), -1);   // the host's descriptor stays open
    close(fd);
}

}  // namespace

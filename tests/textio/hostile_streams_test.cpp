// Streams as a careless or hostile host hands them over: handles deleted
// (once or twice) or never made, lengths that lie about the buffer, buffers
// changed or never ended after they were given, and descriptors that are no
// descriptors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "support/stream_fixture.h"
#include "model/bnet.h"

namespace {

const char* const kNet =
    "// ~->[DNET-1]->~\n\nbnet Small {\nautoupdate = TRUE;\n\n"
    "node A {\n\tdiscrete = TRUE;\n\tstates = (yes, no);\n\tkind = NATURE;\n\tparents = ();\n"
    "\tprobs = \n\t\t  (0.2,         0.8);\n\t};\n};\n";

class HostileStreamsTest : public StreamsMadeTest {
protected:
    stream_hv* Memory(const char* bytes, long long length, int copy) {
        stream_hv* s = Keep(NewMemoryStream_hv("mem.dne", env, nullptr));
        SetStreamContents_hv(s, bytes, length, copy);
        return s;
    }
    int TakeError() {
        int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
};

TEST_F(HostileStreamsTest, StaleAndForeignHandlesAreRefusedByEveryFunctionAtEveryLevel) {
    stream_hv* good = Memory(kNet, (long long)strlen(kNet), 1);
    net_bn* net = ReadNet_bn(good, 0);
    ASSERT_NE(net, nullptr) << LastErrorMesg();
    int local[64] = {};
    for (int level = 1; level <= 4; ++level) {
        SetAPICheckLevel_hv(level);
        stream_hv* gone = NewMemoryStream_hv(nullptr, env, nullptr);
        ASSERT_NE(gone, nullptr);
        DeleteStream_hv(gone);
        ASSERT_EQ(TakeError(), 0);
        for (stream_hv* bad : {gone, reinterpret_cast<stream_hv*>(local)}) {
            const bool deleted = bad == gone;
            if (deleted) {
                DeleteStream_hv(bad);
                EXPECT_EQ(TakeError(), -5141) << level;
            }
            EXPECT_EQ(ReadNet_bn(bad, 0), nullptr) << level;
            EXPECT_EQ(TakeError(), -5141) << "read, level " << level << (deleted ? " deleted" : " foreign");
            WriteNet_bn(net, bad);
            EXPECT_EQ(TakeError(), -5141) << "write, level " << level << (deleted ? " deleted" : " foreign");
            long long n = 7;
            EXPECT_STREQ(GetStreamContents_hv(bad, &n), "error") << level;
            EXPECT_EQ(TakeError(), -5141) << level;
            SetStreamContents_hv(bad, "x", 1, 1);
            EXPECT_EQ(TakeError(), -5141) << level;
            SetStreamPassword_hv(bad, "secret");
            EXPECT_EQ(TakeError(), -5141) << level;
        }
        // The foreign block was never written.
        for (int v : local) ASSERT_EQ(v, 0);
    }
    SetAPICheckLevel_hv(3);
    CloseBnetAndFree(net);
}

TEST_F(HostileStreamsTest, LengthsThatDoNotFitTheBuffer) {
    struct Case {
        const char* what;
        const char* buffer;
        long long length;
        int level;
        int error;            // of the setter
        const char* after;    // the contents after it
    } cases[] = {
        {"negative, checked", "abc", -1, 3, -5175, "old"},
        {"most negative, checked", "abc", LLONG_MIN, 2, -5175, "old"},
        {"negative, unchecked", "abc", -5, 1, 0, ""},
        {"null buffer, positive length", nullptr, 100, 3, 0, ""},
        {"null buffer, huge length", nullptr, 1LL << 50, 3, -5185, "old"},
        {"shorter than the text", "abcdef", 3, 3, 0, "abc"},
        {"zero", "abc", 0, 3, 0, ""},
    };
    for (int copy : {1, 0}) {
        for (const Case& c : cases) {
            SetAPICheckLevel_hv(c.level);
            stream_hv* s = Memory("old", 3, 1);
            SetStreamContents_hv(s, c.buffer, c.length, copy);
            EXPECT_EQ(TakeError(), c.error) << c.what << " copy " << copy;
            long long n = -1;
            const char* text = GetStreamContents_hv(s, &n);
            EXPECT_EQ(std::string(text, (size_t)n), c.after) << c.what << " copy " << copy;
            // Reading a net from it fails cleanly (none of these is a net).
            EXPECT_EQ(ReadNet_bn(s, 0), nullptr) << c.what;
            ClearErrors_ihv(*env, XXX_ERR, false);
        }
    }
}

TEST_F(HostileStreamsTest, TheHostsBufferIsReadOnlyToItsLengthAndCopiesStayAsGiven) {
    const size_t n = strlen(kNet);
    // Not ended by a NUL, and followed by nothing the stream may read.
    std::unique_ptr<char[]> exact(new char[n]);
    memcpy(exact.get(), kNet, n);
    stream_hv* borrowed = Memory(exact.get(), (long long)n, 0);
    net_bn* net = ReadNet_bn(borrowed, 0);
    ASSERT_NE(net, nullptr) << LastErrorMesg();
    CloseBnetAndFree(net);
    long long got = 0;
    const char* kept = GetStreamContents_hv(borrowed, &got);
    EXPECT_EQ(std::string(kept, (size_t)got), kNet);
    // A copy does not see the host's later changes, nor its freeing.
    std::unique_ptr<char[]> changing(new char[n]);
    memcpy(changing.get(), kNet, n);
    stream_hv* copied = Memory(changing.get(), (long long)n, 1);
    memset(changing.get(), 0, n);
    changing.reset();
    net = ReadNet_bn(copied, 0);
    ASSERT_NE(net, nullptr) << LastErrorMesg();
    EXPECT_STREQ(net->name, "Small");
    CloseBnetAndFree(net);
    // A text with a NUL inside its length is no net, and says so.
    std::string nul(kNet);
    nul[20] = 0;
    EXPECT_EQ(ReadNet_bn(Memory(nul.data(), (long long)nul.size(), 1), 0), nullptr);
    EXPECT_LT(TakeError(), 0);
    EXPECT_EQ(GetStreamContents_hv(Memory(nul.data(), (long long)nul.size(), 1), nullptr), std::string("error"));
    EXPECT_EQ(TakeError(), -5269);
}

TEST_F(HostileStreamsTest, DescriptorsThatAreNoDescriptorsAreRefused) {
    int closed = open("/dev/null", O_RDONLY);
    ASSERT_GE(closed, 0);
    close(closed);
    for (int fd : {-1, -1000, closed, 1 << 30}) {
        EXPECT_EQ(OpenedFileDescriptor_hv(fd, "fd", env), nullptr) << fd;
        EXPECT_EQ(TakeError(), -3873) << fd;
    }
}

// The text the stream handed out, given back to it (whole or in part, to
// be borrowed or copied), stays readable: it is the stream's own memory,
// which setting new contents frees.
TEST_F(HostileStreamsTest, ItsOwnTextGivenBackToTheStream) {
    net_bn* net = ReadNet_bn(Memory(kNet, (long long)strlen(kNet), 1), 0);
    ASSERT_NE(net, nullptr);
    struct Case {
        long long from, length;
        int copy;
    } cases[] = {{0, -1, 0}, {0, -1, 1}, {5, 10, 0}, {5, 10, 1}};
    for (bool written : {false, true}) {
        for (const Case& c : cases) {
            stream_hv* s = Keep(NewMemoryStream_hv("own.dne", env, nullptr));
            // Its text in the write buffer (a net written to it) or in set contents.
            if (written) WriteNet_bn(net, s);
            else SetStreamContents_hv(s, kNet, (long long)strlen(kNet), 1);
            long long n = 0;
            const char* own = GetStreamContents_hv(s, &n);
            ASSERT_GT(n, 20);
            const std::string expected(own + c.from, (size_t)(c.length < 0 ? n : c.length));
            SetStreamContents_hv(s, own + c.from, c.length < 0 ? n : c.length, c.copy);
            EXPECT_EQ(TakeError(), 0);
            long long m = 0;
            const char* now = GetStreamContents_hv(s, &m);
            EXPECT_EQ(std::string(now, (size_t)m), expected) << written << " " << c.from << " " << c.copy;
        }
    }
    // A length past the end of its own text is refused; the text stays.
    stream_hv* s = Memory("hello", 5, 1);
    long long n = 0;
    const char* own = GetStreamContents_hv(s, &n);
    SetStreamContents_hv(s, own + 1, 100, 0);
    EXPECT_EQ(LastErrorNumber(), -5835);
    EXPECT_EQ(LastErrorMesg(),
              "argument 'buffer' is within the >-FileSpec's own contents, but 'length' (100) runs 96 bytes past their end");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_STREQ(GetStreamContents_hv(s, &n), "hello");
    CloseBnetAndFree(net);
}

}  // namespace

// The binary writer's text is what an encrypted file protects: every buffer
// it lets go, the smaller copies left behind while it grew and its last, is
// wiped before it is freed.  Watched through the text buffers' freeing hook;
// a text file's writer, which protects nothing, serves as the control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jovira.h"
#include "crypto/container.h"
#include "foundation/wipetext.h"
#include "support/library_fixture.h"

namespace {

const char Secret[] = "ConfidentialRemarkOnTheNet";
int Holding = 0;   // buffers freed that still held the secret
int Seen = 0;
size_t LargestZlibBlock = 0;   // the compressor's window is the largest
int ZlibHolding = 0;

void Watch(const char* buffer, size_t room) {
    ++Seen;
    if (std::string(buffer, room).find(Secret) != std::string::npos) ++Holding;
}

void WatchZlib(const unsigned char* block, size_t n) {
    if (n > LargestZlibBlock) LargestZlibBlock = n;
    if (std::string(reinterpret_cast<const char*>(block), n).find(Secret) != std::string::npos) ++ZlibHolding;
}

class WriterWipeTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        net = NewNet_bn("Wiped", env);
        // Enough nodes and a long comment that the text grows many times.
        std::string comment;
        for (int i = 0; i < 40; ++i) comment += std::string(Secret) + " ";
        SetNetComment_bn(net, comment.c_str());
        for (int i = 0; i < 30; ++i) {
            node_bn* nd = NewNode_bn(("N" + std::to_string(i)).c_str(), 3, net);
            SetNodeComment_bn(nd, Secret);
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    void TearDown() override {
        TextBufferFreedHook_hv = nullptr;
        ZlibBlockFreedHook_hv = nullptr;
        DeleteNet_bn(net);
        StartedLibraryTest::TearDown();
    }
    // Writes the net to a memory stream named `name`, watching the buffers
    // freed meanwhile.
    void Write(const char* name, const char* method) {
        stream_hv* s = NewMemoryStream_hv(name, env, nullptr);
        if (method) SetStreamEncryption_hv(s, method, "pass words");
        Holding = Seen = ZlibHolding = 0;
        LargestZlibBlock = 0;
        TextBufferFreedHook_hv = Watch;
        ZlibBlockFreedHook_hv = WatchZlib;
        WriteNet_bn(net, s);
        TextBufferFreedHook_hv = nullptr;
        ZlibBlockFreedHook_hv = nullptr;
        EXPECT_EQ(LastErrorNumber(), 0) << name << ": " << LastErrorMesg();
        writeWindow = LargestZlibBlock;
        if (read) {
            // Read back: the inflater's window held the text too.
            LargestZlibBlock = 0;
            ZlibBlockFreedHook_hv = WatchZlib;
            net_bn* back = ReadNet_bn(s, 0);
            ZlibBlockFreedHook_hv = nullptr;
            EXPECT_NE(back, nullptr) << LastErrorMesg();
            if (back) DeleteNet_bn(back);
        }
        DeleteStream_hv(s);
    }
    bool read = false;
    size_t writeWindow = 0;
};

TEST_F(WriterWipeTest, TheBinaryWritersTextLeavesNoCopyBehind) {
    Write("w.dne", nullptr);
    ASSERT_GT(Holding, 0) << "the text writer's growth copies hold the comment";
    for (const char* method : {(const char*)nullptr, "simple"}) {
        Write("w.jova", method);
        EXPECT_GT(Seen, 0);
        EXPECT_EQ(Holding, 0) << (method ? method : "no password");
    }
}

// zlib's blocks, the compressor's 64 KB window first among them, are wiped
// before they are freed, in writing and in reading back, with every key.
TEST_F(WriterWipeTest, ZlibsBlocksAreWipedBeforeTheyAreFreed) {
    read = true;
    for (const char* method : {(const char*)nullptr, "simple", "strong"}) {
        Write("z.jova", method);
        EXPECT_GE(writeWindow, (size_t)65536) << (method ? method : "no password");
        EXPECT_EQ(ZlibHolding, 0) << (method ? method : "no password");
    }
}

}  // namespace

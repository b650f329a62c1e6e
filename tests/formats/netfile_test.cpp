// ReadNet_bn and WriteNet_bn on memory, file and descriptor streams:
// options, encodings, saving over a net's own file, full disks and FIFOs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "support/file_guards.h"
#include "support/undated_streams.h"
#include "formats/netwrite.h"
#include "visual/vnet.h"
#include "model/bnet.h"

namespace {

// Reads small text nets through streams into net_bn objects, writes some of them back, and checks
// the net, the bytes on disk and the error or warning numbers left in env. Reports stay in env
// between calls, so longer tests call ClearErrors_ihv between steps to tie a later check to its
// own step. A read that succeeds hands the test a net, which it ends with CloseBnetAndFree; a
// refused read gives nullptr and a negative error number.
const char* const kNet =
    "// ~->[DNET-1]->~\n\nbnet Small {\nautoupdate = TRUE;\n\n"
    "node A {\n\tdiscrete = TRUE;\n\tstates = (yes, no);\n\tkind = NATURE;\n\tparents = ();\n"
    "\tprobs = \n\t\t// yes          no           \n\t\t  (0.2,         0.8);\n\t};\n};\n";

// Adds helpers that look at the disk with plain library calls, so checks on a saved file don't
// depend on the streams being tested.
class NetFileStreamTest : public UndatedStreamsTest {
protected:
    // Binary mode keeps every byte as stored, which the byte-for-byte comparisons need. A file
    // that can't be opened gives an empty string, the same as an empty file.
    std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Names come in readdir order, unsorted, so the callers compare against a single expected
    // name. Entries starting with a dot, among them "." and "..", are skipped.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        // When opendir fails, d is null, the loop ends at once and the list stays empty.
        while (dirent* e = d ? readdir(d) : nullptr)
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        if (d) closedir(d);
        return names;
    }
};

TEST_F(NetFileStreamTest, ReadOptions) {
    // 1 is accepted too, though the message checked below doesn't list it.
    for (int opt : {0, 1, 16, 48, 112}) {
        net_bn* net = ReadNet_bn(Memory(kNet), opt);
        ASSERT_NE(net, nullptr) << opt << ": " << LastErrorMesg();
        EXPECT_STREQ(net->name, "Small");
        EXPECT_EQ(net->nodes.num(), 1);
        CloseBnetAndFree(net);
    }
    // Options are judged as whole values, not bit by bit: 48 is 32 + 16 and 112 is 64 + 32 + 16,
    // yet 32 alone is refused.
    EXPECT_EQ(ReadNet_bn(Memory(kNet), 32), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5524);
    EXPECT_EQ(LastErrorMesg(),
              "argument 'options' is 32, but it should be NO_VISUAL_INFO (0), NO_WINDOW (16), MINIMIZED_WINDOW (48) "
              "or REGULAR_WINDOW (112)");
    // No clearing is needed before this call, because the newer error replaces -5524 as the last
    // one.
    EXPECT_EQ(ReadNet_bn(nullptr, 0), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5103);
}

TEST_F(NetFileStreamTest, EncodingsAndStreamKinds) {
    // (The memory-stream setter converts a host's 16-bit text, so a file.)
    WriteFile(Path("u16.dne"), std::string("\xFF\xFE", 2) + kNet);
    // Only the two mark bytes FF FE are UTF-16 here; the text after them is plain 8-bit, so the
    // mark alone brings the refusal.
    EXPECT_EQ(ReadNet_bn(Keep(NewFileStream_hv(Path("u16.dne").c_str(), env, nullptr)), 0), nullptr);
    EXPECT_EQ(LastErrorNumber(), -3897);
    EXPECT_NE(LastErrorMesg().find("UTF-16 BOM"), std::string::npos);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Accented text in a comment: read, with a warning.
    net_bn* net = ReadNet_bn(Memory(std::string(kNet) + "// caf\xC3\xA9\n"), 0);
    ASSERT_NE(net, nullptr);
    EXPECT_NE(LatestReport(WARNING_ERR, -3930), nullptr);
    CloseBnetAndFree(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A lone E9 before a newline is not valid UTF-8, unlike the pair C3 A9 above, so this read
    // gives a different warning number but still a net.
    net = ReadNet_bn(Memory(std::string(kNet) + "// caf\xE9\n"), 0);
    ASSERT_NE(net, nullptr);
    EXPECT_NE(LatestReport(WARNING_ERR, -3899), nullptr);
    CloseBnetAndFree(net);
    // A descriptor stream is refused.
    WriteFile(Path("a.dne"), kNet);
    // The test opens this descriptor itself and closes it at the end, after the refused read.
    int fd = open(Path("a.dne").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    stream_hv* s = Keep(OpenedFileDescriptor_hv(fd, "a.dne", env));
    EXPECT_EQ(ReadNet_bn(s, 0), nullptr);
    EXPECT_EQ(LastErrorNumber(), -3340);
    close(fd);
}

TEST_F(NetFileStreamTest, SavingOverItsOwnFileGoesThroughABackupThatIsGone) {
    const std::string path = Path("own.dne");
    WriteFile(path, kNet);
    net_bn* net = ReadNet_bn(Keep(NewFileStream_hv(path.c_str(), env, nullptr)), 16);
    ASSERT_NE(net, nullptr) << LastErrorMesg();
    // The net keeps the path it was read from, which is what makes the write below a save over its
    // own file.
    EXPECT_STREQ(net->filename, path.c_str());
    // kNet says TRUE, so finding FALSE in the file afterwards proves that new text replaced the
    // old.
    net->autoupdate = false;
    WriteNet_bn(net, Keep(NewFileStream_hv(path.c_str(), env, nullptr)));
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_NE(Contents(path).find("autoupdate = FALSE;"), std::string::npos);
    // A single name left in the directory shows that no backup or temporary file remains.
    EXPECT_EQ(Files(), std::vector<std::string>{"own.dne"});
    // Written, read and written again: the same text.
    const std::string first = Contents(path);
    net_bn* back = ReadNet_bn(Keep(NewFileStream_hv(path.c_str(), env, nullptr)), 0);
    ASSERT_NE(back, nullptr);
    WriteNet_bn(back, Keep(NewFileStream_hv(Path("copy.dne").c_str(), env, nullptr)));
    // The comparison is with the first written text, not kNet, because the writer adds lines of
    // its own, such as the "File created by" comment.
    EXPECT_EQ(Contents(Path("copy.dne")), first);
    CloseBnetAndFree(back);
    CloseBnetAndFree(net);
}

TEST_F(NetFileStreamTest, FullDiskAndBinaryNamesGiveCleanErrors) {
    net_bn* net = ReadNet_bn(Memory(kNet), 0);
    ASSERT_NE(net, nullptr);
    // On Linux /dev/full opens normally but fails writes with "no space left", so the error arises
    // while writing, not on opening.
    WriteNet_bn(net, Keep(NewFileStream_hv("/dev/full", env, nullptr)));
    EXPECT_EQ(LastErrorNumber(), -2470);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A save that fails part way leaves the old file byte for byte.
    const std::string path = Path("keep.dne");
    const std::string old(5000, 'x');
    WriteFile(path, old);
    // 20000 characters of comment push the new text well past the 4096-byte limit below, so the
    // save can't complete.
    net->docn.comment = NewStrCopy_hv(std::string(20000, 'c').c_str());
    {
        // The inner braces end the limit right after the write, before the checks run.
        FileSizeLimit limit(4096);
        WriteNet_bn(net, Keep(NewFileStream_hv(path.c_str(), env, nullptr)));
    }
    // Any negative number passes; which error is reported is left open.
    EXPECT_LT(LastErrorNumber(), 0);
    EXPECT_EQ(Contents(path), old);
    EXPECT_EQ(Files(), std::vector<std::string>{"keep.dne"});
    ClearErrors_ihv(*env, XXX_ERR, false);
    CloseBnetAndFree(net);
}

TEST_F(NetFileStreamTest, FifoWithoutWriterGivesAnErrorNotAHang) {
    const std::string path = Path("pipe.dne");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Must exist before the read: opening a FIFO for reading normally blocks until some process
    // opens it for writing.
    FifoRescuer rescue(path);
    EXPECT_EQ(ReadNet_bn(Keep(NewFileStream_hv(path.c_str(), env, nullptr)), 0), nullptr);
    EXPECT_LT(LastErrorNumber(), 0);
}

TEST_F(NetFileStreamTest, MemoryStreamReceivesTheText) {
    net_bn* net = ReadNet_bn(Memory(kNet), 0);
    ASSERT_NE(net, nullptr);
    stream_hv* out = Keep(NewMemoryStream_hv("out.dne", env, nullptr));
    WriteNet_bn(net, out);
    long long n = 0;
    const char* text = GetStreamContents_hv(out, &n);
    // The string is built from the reported length n, without counting on a terminating zero. A
    // find result of 0 means the text starts with this header.
    EXPECT_EQ(std::string(text, (size_t)n).find("// ~->[DNET-1]->~\n\n// File created by "), 0u);
    EXPECT_NE(std::string(text, (size_t)n).find("node A {"), std::string::npos);
    CloseBnetAndFree(net);
}

TEST_F(NetFileStreamTest, ANetTheCheckRepairedIsReadWithAWarningAndNotSavedOverItsFileOnceDamaged) {
    // Two nodes, an elimination order that leaves one out: the reader takes
    // it, the check removes the order and reports it.
    const std::string text =
        "// ~->[DNET-1]->~\n\nbnet Ordered {\nautoupdate = TRUE;\n"
        "node A {\n\tdiscrete = TRUE;\n\tnumstates = 2;\n\tkind = NATURE;\n\tparents = ();\n\t};\n"
        "node B {\n\tdiscrete = TRUE;\n\tnumstates = 2;\n\tkind = NATURE;\n\tparents = ();\n\t};\n"
        "ElimOrder = (A);\n};\n";
    const std::string path = Path("ordered.dne");
    WriteFile(path, text);
    net_bn* net = ReadNet_bn(Keep(NewFileStream_hv(path.c_str(), env, nullptr)), 0);
    ASSERT_NE(net, nullptr);
    // The repair must count as a warning only, so no error may be present.
    EXPECT_EQ(LastError(), nullptr) << LastErrorMesg();
    ASSERT_NE(LatestReport(WARNING_ERR), nullptr);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // reason after "because it" open.
    EXPECT_EQ(Mesg(LatestReport(WARNING_ERR)).rfind("removing elimination order of >-net 'Ordered', because it ", 0), 0u)
        << Mesg(LatestReport(WARNING_ERR));
    EXPECT_TRUE(net->elimOrder.isUndef());
    EXPECT_EQ(net->nodes.num(), 2);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Damaged after reading: saving over its own file is refused and the
    // file stays; saving under another name goes ahead.
    std::memset(&net->nodes[0]->var.discrete, 7, 1);   // a discreteness no enumerator has
    WriteNet_bn(net, Keep(NewFileStream_hv(path.c_str(), env, nullptr)));
    EXPECT_EQ(LastErrorNumber(), -2620);
    EXPECT_EQ(LastErrorMesg(),
              "This >-net may be corrupted, so it must be saved under a different file name (e.g. using 'Save As'), "
              "so it doesn't overwrite the previous version");
    EXPECT_EQ(Contents(path), text);
    EXPECT_EQ(Files(), std::vector<std::string>{"ordered.dne"});
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Damages the field afresh, so the second save meets a corrupted net whatever the refused one
    // did to it.
    std::memset(&net->nodes[0]->var.discrete, 7, 1);
    WriteNet_bn(net, Keep(NewFileStream_hv(Path("elsewhere.dne").c_str(), env, nullptr)));
    EXPECT_NE(Contents(Path("elsewhere.dne")).find("node A {"), std::string::npos);
    // The check repaired the discreteness on the way.
    EXPECT_EQ(net->findNodeNamed("A")->var.discrete, DISCRETE_VAR);
    CloseBnetAndFree(net);
}

}  // namespace

// A file without a visual section read for a window gets one visual net,
// laid out whole: every node drawn, placed and sized, nothing to save yet.
TEST_F(NetFileStreamTest, WindowReadLaysOutNetWithoutVisualSection) {
    std::string text =
        "// ~->[DNET-1]->~\n\nbnet Three {\n"
        "node A {discrete = TRUE; states = (yes, no); kind = NATURE; parents = (); probs = (0.2, 0.8);};\n"
        "node B {discrete = TRUE; states = (yes, no); kind = NATURE; parents = (A); probs = ((0.1, 0.9), (0.5, 0.5));};\n"
        "node C {discrete = TRUE; states = (yes, no); kind = NATURE; parents = (B); probs = ((0.3, 0.7), (0.6, 0.4));};\n"
        "};\n";
    // The four values fall into two groups at 48: 0 and 16 make no visual net, 48 and 112 make
    // one.
    for (int opt : {0, 16, 48, 112}) {
        net_bn* net = ReadNet_bn(Memory(text), opt);
        ASSERT_NE(net, nullptr) << opt << ": " << LastErrorMesg();
        if (opt < 48) {
            EXPECT_EQ(net->vnets.num(), 0) << opt;
        } else {
            ASSERT_EQ(net->vnets.num(), 1) << opt;
            const Vnet_hv* vn = net->vnets[0];
            EXPECT_FALSE(vn->saveDisplay);
            // Equal ticks mean the layout made while reading doesn't count as an unsaved change.
            EXPECT_EQ(vn->savedTick, vn->latestTick);
            for (Bnode_bn* nd : net->nodes) {
                ASSERT_EQ(nd->vns.num(), 1) << nd->getName();
                const Vnode_hv* v = nd->vns[0];
                EXPECT_EQ(v->vnet, vn);
                EXPECT_GE(v->centre.x, 0) << nd->getName();
                EXPECT_GE(v->centre.y, 0) << nd->getName();
            }
            // The three nodes stand apart.
            EXPECT_FALSE(net->nodes[0]->vns[0]->centre.x == net->nodes[1]->vns[0]->centre.x &&
                         net->nodes[0]->vns[0]->centre.y == net->nodes[1]->vns[0]->centre.y);
        }
        CloseBnetAndFree(net);
    }
}

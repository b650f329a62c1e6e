// Net files as a hostile file system and a hostile host would offer them:
// devices, FIFOs, directories, loops of links, sparse and cut-short files to
// read, and full disks, missing or read-only directories, FIFOs without a
// reader and odd names to write.  Every case ends in a net or a clean error,
// soon, and a failed write leaves the old file byte for byte.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/file_guards.h"
#include "core/console.h"
#include "core/memory.h"
#include "support/stream_fixture.h"
#include "formats/foreign.h"
#include "model/bnet.h"
#include "textio/fileutil.h"

namespace {

// Two nodes, a link, a title with quotes, a comment and a visual block: a
// small text that still passes through most of the reader.
const char* const kNet =
    "// ~->[DNET-1]->~\n\nbnet Pair {\nautoupdate = TRUE;\ncomment = \"two \\\"nodes\\\"\";\n\n"
    "node A {\n\tdiscrete = TRUE;\n\tstates = (yes, no);\n\tkind = NATURE;\n\tparents = ();\n"
    "\tprobs = \n\t\t  (0.25,        0.75);\n\ttitle = \"the \\\"A\\\"\";\n\tvisual V1 {\n\t\tcenter = (60, 40);\n\t\t};\n\t};\n"
    "node B {\n\tdiscrete = TRUE;\n\tstates = (lo, hi);\n\tkind = NATURE;\n\tparents = (A);\n"
    "\tprobs = \n\t\t  ((0.1, 0.9), (0.5, 0.5));\n\t};\n};\n";

// Keeps a FIFO's read end open and drained while alive, so that a writer
// blocked in opening it is freed after 3 s instead of hanging.
class FifoReader {
    std::string path_;
    std::atomic<bool> done_{false};
    std::thread thread_;

public:
    explicit FifoReader(std::string path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            for (int i = 0; i < 300 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (done_) return;
            int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            char buf[4096];
            while (!done_) {
                if (fd >= 0) while (read(fd, buf, sizeof buf) > 0) {}
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (fd >= 0) close(fd);
        });
    }
    ~FifoReader() {
        done_ = true;
        thread_.join();
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class HostileFilesTest : public StreamsMadeTest {
protected:
    stream_hv* FileStream(const std::string& path) { return Keep(NewFileStream_hv(path.c_str(), env, nullptr)); }
    std::vector<std::string> Entries(const std::string& in) const {
        std::vector<std::string> names;
        DIR* d = opendir(in.c_str());
        while (dirent* e = d ? readdir(d) : nullptr)
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        if (d) closedir(d);
        return names;
    }
    net_bn* ReadGood() {
        stream_hv* s = Keep(NewMemoryStream_hv("good.dne", env, nullptr));
        SetStreamContents_hv(s, kNet, (long long)strlen(kNet), 1);
        net_bn* net = ReadNet_bn(s, 0);
        EXPECT_NE(net, nullptr) << LastErrorMesg();
        return net;
    }
};

// ---- Reading -------------------------------------------------------------------

TEST_F(HostileFilesTest, ReadingWhatIsNoNetFileFailsSoonAndCleanly) {
    // Whatever has no length of its own (a FIFO, a device) is refused as
    // such: a device that never ends is never read, nor one that reads as
    // empty whatever it is.
    struct Case {
        const char* what;
        int error;                           // of the net reader
        std::function<std::string()> make;   // the path to read
    } cases[] = {
        {"directory", -2618, [&] { return dir; }},
        {"missing file", -3907, [&] { return Path("none.dne"); }},
        {"empty file", -4109, [&] { WriteFile(Path("empty.dne"), ""); return Path("empty.dne"); }},
        {"one byte", -4109, [&] { WriteFile(Path("one.dne"), "b"); return Path("one.dne"); }},
        {"NUL in the middle", -3906,
         [&] {
             std::string t = kNet;
             t[t.size() / 2] = 0;
             WriteFile(Path("nul.dne"), t);
             return Path("nul.dne");
         }},
        {"FIFO without writer", -2618,
         [&] {
             EXPECT_EQ(mkfifo(Path("fifo.dne").c_str(), 0600), 0);
             return Path("fifo.dne");
         }},
        {"/dev/zero", -2618, [] { return std::string("/dev/zero"); }},
        {"/dev/urandom", -2618, [] { return std::string("/dev/urandom"); }},
        {"/dev/null", -2618, [] { return std::string("/dev/null"); }},
        {"loop of links", -3907,
         [&] {
             EXPECT_EQ(symlink("loop2.dne", Path("loop1.dne").c_str()), 0);
             EXPECT_EQ(symlink("loop1.dne", Path("loop2.dne").c_str()), 0);
             return Path("loop1.dne");
         }},
        {"dangling link", -3907,
         [&] {
             EXPECT_EQ(symlink("gone.dne", Path("dangling.dne").c_str()), 0);
             return Path("dangling.dne");
         }},
        {"sparse 10 GB file", -3906,
         [&] {
             int fd = open(Path("sparse.dne").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
             EXPECT_GE(fd, 0);
             EXPECT_EQ(ftruncate(fd, 10LL << 30), 0);
             close(fd);
             return Path("sparse.dne");
         }},
        {"sparse 10 GB file starting with half a net", -3906,
         [&] {
             int fd = open(Path("sparse2.dne").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
             EXPECT_GE(fd, 0);
             EXPECT_EQ(write(fd, kNet, strlen(kNet) / 2), (ssize_t)(strlen(kNet) / 2));
             EXPECT_EQ(ftruncate(fd, 10LL << 30), 0);
             close(fd);
             return Path("sparse2.dne");
         }},
    };
    const int nets = AllBnets_bn.num();
    for (const Case& c : cases) {
        std::string path = c.make();
        stream_hv* s = FileStream(path);
        ASSERT_NE(s, nullptr) << c.what;
        FifoRescuer rescue(path);   // frees a reader that waits for a writer
        auto start = std::chrono::steady_clock::now();
        net_bn* net = ReadNet_bn(s, 0);
        EXPECT_LT(SecondsSince(start), 2.5) << c.what;
        EXPECT_EQ(net, nullptr) << c.what;
        EXPECT_EQ(LastErrorNumber(), c.error) << c.what << ": " << LastErrorMesg();
        EXPECT_EQ(AllBnets_bn.num(), nets) << c.what;
        ClearErrors_ihv(*env, XXX_ERR, false);
        // The foreign reader meets the same files.
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadForeignNetFile_hv(path.c_str(), HUGIN_FILETYPE, false), nullptr) << c.what;
        EXPECT_LT(SecondsSince(start), 2.5) << c.what;
        EXPECT_LT(LastErrorNumber(), 0) << c.what;
        EXPECT_EQ(AllBnets_bn.num(), nets) << c.what;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// Nothing after the first net is read, NUL bytes no more than text: a
// complete net followed by zeros (a file padded by a crash, or a sparse
// file) is read, soon; zeros before the net's end are still refused.
TEST_F(HostileFilesTest, NulBytesAfterACompleteNetAreNotRead) {
    const std::string net = kNet;
    const size_t close = net.rfind("};");
    struct Case {
        const char* what;
        std::string text;
        bool read;
        int error;   // the error pending (a warning when the net is read), or 0
    } cases[] = {
        {"net then NULs", net + std::string(64, '\0'), true, 0},
        {"net then NUL then junk", net + std::string(1, '\0') + "\xFF\xFEjunk {", true, 0},
        // As where the text itself ends there.
        {"NUL right after the closing brace", net.substr(0, close + 1) + std::string(3, '\0'), true, -2914},
        {"NUL just before the closing brace", net.substr(0, close) + std::string(3, '\0'), false, -3906},
        {"NUL inside the last node", net.substr(0, close - 5) + std::string(1, '\0') + net.substr(close - 4), false,
         -3906},
    };
    for (const Case& c : cases) {
        WriteFile(Path("padded.dne"), c.text);
        net_bn* got = ReadNet_bn(FileStream(Path("padded.dne")), 0);
        // A net returned leaves its faults as warnings only.
        if (!c.read) {
            EXPECT_EQ(LastErrorNumber(), c.error) << c.what << ": " << LastErrorMesg();
        } else if (c.error) {
            EXPECT_NE(LatestReport(WARNING_ERR, c.error), nullptr) << c.what;
        }
        if (c.read) {
            EXPECT_EQ(LastError(), nullptr) << c.what << ": " << LastErrorMesg();
            ASSERT_NE(got, nullptr) << c.what << ": " << LastErrorMesg();
            EXPECT_EQ(LengthNodeList_bn(GetNetNodes2_bn(got, nullptr)), 2) << c.what;
            DeleteNet_bn(got);
        } else {
            EXPECT_EQ(got, nullptr) << c.what;
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // A sparse file of 10 GB that starts with the net: read at once.
    const std::string path = Path("sparse3.dne");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, kNet, net.size()), (ssize_t)net.size());
    ASSERT_EQ(ftruncate(fd, 10LL << 30), 0);
    ::close(fd);
    const auto start = std::chrono::steady_clock::now();
    net_bn* got = ReadNet_bn(FileStream(path), 0);
    EXPECT_LT(SecondsSince(start), 2.5);
    ASSERT_NE(got, nullptr) << LastErrorMesg();
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    DeleteNet_bn(got);
}

TEST_F(HostileFilesTest, EveryPrefixOfANetFileReadsOrFailsCleanly) {
    const std::string text = kNet;
    const std::string path = Path("cut.dne");
    const int nets = AllBnets_bn.num();
    for (size_t k = 0; k <= text.size(); ++k) {
        WriteFile(path, text.substr(0, k));
        net_bn* net = ReadNet_bn(FileStream(path), 0);
        // A text that ends inside the net's block is refused with an error;
        // one that ends after its closing brace is read, with a warning when
        // the closing semicolon is missing.  Only the whole text (or one
        // short of its last line end) reads without a word.
        const bool whole = k + 1 >= text.size();
        const bool closed = k > text.rfind('}');
        if (net) CloseBnetAndFree(net);
        if (whole) EXPECT_NE(net, nullptr) << k;
        else if (closed) {
            EXPECT_NE(net, nullptr) << k;
            EXPECT_EQ(LastError(), nullptr) << k << ": " << LastErrorMesg();
            EXPECT_LT(LatestNumber(WARNING_ERR), 0) << k << ": " << text.substr(0, k);
        } else {
            EXPECT_EQ(net, nullptr) << k << ": " << text.substr(0, k);
            EXPECT_LT(LastErrorNumber(), 0) << k << ": " << text.substr(0, k);
        }
        EXPECT_EQ(AllBnets_bn.num(), nets) << k;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

TEST_F(HostileFilesTest, AFileNameGivenAsSixteenBitTextNamesTheSameFile) {
    net_bn* net = ReadGood();
    ASSERT_NE(net, nullptr);
    const std::string path = Path("wide.dne");
    std::string wide("\xFF\xFE", 2);
    for (char c : path) wide += std::string{c, '\0'};
    wide += std::string(2, '\0');
    WriteNet_bn(net, FileStream(wide));
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"wide.dne"});
    net_bn* back = ReadNet_bn(FileStream(wide), 0);
    ASSERT_NE(back, nullptr) << LastErrorMesg();
    EXPECT_STREQ(back->filename, path.c_str());
    CloseBnetAndFree(back);
    CloseBnetAndFree(net);
}

// ---- Writing -------------------------------------------------------------------

TEST_F(HostileFilesTest, WritingWhereNoFileCanGoFailsAndLeavesWhatWasThere) {
    net_bn* net = ReadGood();
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
    WriteFile(Path("plain.txt"), "plain");
    ASSERT_EQ(mkfifo(Path("fifo.dne").c_str(), 0600), 0);
    ASSERT_EQ(symlink("loop2.dne", Path("loop1.dne").c_str()), 0);
    ASSERT_EQ(symlink("loop1.dne", Path("loop2.dne").c_str()), 0);
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"a directory", Path("sub")},
        {"a directory, with its slash", Path("sub/")},
        {"beneath a plain file", Path("plain.txt/net.dne")},
        {"a FIFO without reader", Path("fifo.dne")},
        {"a loop of links", Path("loop1.dne")},
        {"a full device", "/dev/full"},
    };
    for (const Case& c : cases) {
        stream_hv* s = FileStream(c.path);
        if (!s) {
            EXPECT_LT(LastErrorNumber(), 0) << c.what;
            ClearErrors_ihv(*env, XXX_ERR, false);
            continue;
        }
        auto start = std::chrono::steady_clock::now();
        {
            FifoReader rescue(Path("fifo.dne"));
            WriteNet_bn(net, s);
        }
        EXPECT_LT(SecondsSince(start), 2.5) << c.what;
        EXPECT_LT(LastErrorNumber(), 0) << c.what;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    EXPECT_EQ(ReadFile(Path("plain.txt")), "plain");
    EXPECT_EQ(Entries(Path("sub")).size(), 0u);
    std::vector<std::string> left = Entries(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"fifo.dne", "loop1.dne", "loop2.dne", "plain.txt", "sub"}));
    CloseBnetAndFree(net);
}

TEST_F(HostileFilesTest, OddButLegalPathsAreWritten) {
    net_bn* net = ReadGood();
    ASSERT_NE(net, nullptr);
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"a missing directory", Path("new/deeper/net.dne")},
        {"a newline in the name", Path("two\nlines.dne")},
        {"spaces and quotes", Path("it's a \"net\".dne")},
    };
    for (const Case& c : cases) {
        WriteNet_bn(net, FileStream(c.path));
        EXPECT_EQ(LastErrorNumber(), 0) << c.what << ": " << LastErrorMesg();
        ClearErrors_ihv(*env, XXX_ERR, false);
        net_bn* back = ReadNet_bn(FileStream(c.path), 0);
        ASSERT_NE(back, nullptr) << c.what << ": " << LastErrorMesg();
        EXPECT_STREQ(back->filename, c.path.c_str());
        CloseBnetAndFree(back);
    }
    // A path far longer than any the system takes is refused when the
    // stream is made, whatever it names.
    std::string longest = dir;
    while (longest.size() < 5000) longest += "d/";
    longest += "net.dne";
    EXPECT_EQ(NewFileStream_hv(longest.c_str(), env, nullptr), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5537);
    ClearErrors_ihv(*env, XXX_ERR, false);
    CloseBnetAndFree(net);
}

TEST_F(HostileFilesTest, AFailedSaveLeavesTheOldFileByteForByte) {
    // Over a file of another name, and over the net's own file (which goes
    // through a fresh file of its own).
    net_bn* net = ReadGood();
    ASSERT_NE(net, nullptr);
    delete[] net->docn.comment;
    net->docn.comment = NewStrCopy_hv(std::string(20000, 'c').c_str());
    const std::string other = Path("other.dne"), own = Path("own.dne");
    std::string old(6000, 'x');
    old[100] = 0;
    old += "\r\n\xFF";
    WriteFile(other, old);
    WriteFile(own, kNet);
    net_bn* mine = ReadNet_bn(FileStream(own), 0);
    ASSERT_NE(mine, nullptr);
    delete[] mine->docn.comment;
    mine->docn.comment = NewStrCopy_hv(std::string(20000, 'c').c_str());
    {
        FileSizeLimit limit(4096);
        WriteNet_bn(net, FileStream(other));
        EXPECT_LT(LastErrorNumber(), 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
        WriteNet_bn(mine, FileStream(own));
        EXPECT_LT(LastErrorNumber(), 0);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    EXPECT_TRUE(ReadFile(other) == old);
    EXPECT_EQ(ReadFile(own), kNet);
    std::vector<std::string> left = Entries(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other.dne", "own.dne"}));
    CloseBnetAndFree(mine);
    CloseBnetAndFree(net);
}

// Root may write in any directory, so a read-only one is tried as an
// unprivileged user in a child process.
// A directory the caller may not write takes no new file; a file in it that
// the caller may write is written in place (no file can be made beside it
// for the replacement), and one it may not write is kept.  Run as root, the
// saves are made by a child that has become an ordinary user, for whom the
// directory's permissions hold.
TEST_F(HostileFilesTest, AReadOnlyDirectoryTakesNoNewFileButAWritableFileIsWrittenInPlace) {
    net_bn* net = ReadGood();
    ASSERT_NE(net, nullptr);
    const std::string ro = Path("ro"), path = Path("ro/net.dne"), locked = Path("ro/locked.dne");
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    WriteFile(path, "kept");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    WriteFile(locked, "kept");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    }
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes name the first check that failed.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        stream_hv* s = NewFileStream_hv(path.c_str(), env, nullptr);
        if (!s) _exit(11);
        WriteNet_bn(net, s);
        if (LastErrorNumber() != 0) _exit(13);
        DeleteStream_hv(s);
        for (const std::string& p : {locked, ro + "/fresh.dne"}) {
            s = NewFileStream_hv(p.c_str(), env, nullptr);
            if (!s) _exit(11);
            WriteNet_bn(net, s);
            if (LastErrorNumber() >= 0) _exit(12);
            ClearErrors_ihv(*env, XXX_ERR, false);
            DeleteStream_hv(s);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The same file, holding the whole net, which reads back.
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("// ~->[DNET-1]->~", 0), 0u) << text;
    EXPECT_NE(text.find("node B {"), std::string::npos) << text;
    net_bn* again = ReadNet_bn(FileStream(path), 0);
    EXPECT_NE(again, nullptr) << LastErrorMesg();
    if (again) DeleteNet_bn(again);
    EXPECT_EQ(ReadFile(locked), "kept");
    std::vector<std::string> entries = Entries(ro);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"locked.dne", "net.dne"}));
    chmod(ro.c_str(), 0755);
    CloseBnetAndFree(net);
}

// A descriptor that cannot take the text fails the write.  A reader that
// has gone does so as a full disk does; without a guard the system's signal
// for it would end the whole process.
TEST_F(HostileFilesTest, DescriptorsThatCannotTakeTheTextFailTheWrite) {
    net_bn* net = ReadGood();
    ASSERT_NE(net, nullptr);
    struct Case {
        const char* what;
        std::function<int()> make;   // the host's descriptor
    } cases[] = {
        {"a pipe whose reader left",
         [] {
             int ends[2];
             EXPECT_EQ(pipe(ends), 0);
             close(ends[0]);
             return ends[1];
         }},
        {"a full device", [] { return open("/dev/full", O_WRONLY); }},
        {"a descriptor open for reading only", [&] {
             WriteFile(Path("ro.dne"), "kept");
             return open(Path("ro.dne").c_str(), O_RDONLY);
         }},
    };
    for (const Case& c : cases) {
        int fd = c.make();
        ASSERT_GE(fd, 0) << c.what;
        stream_hv* s = Keep(OpenedFileDescriptor_hv(fd, "host", env));
        ASSERT_NE(s, nullptr) << c.what;
        WriteNet_bn(net, s);
        EXPECT_LT(LastErrorNumber(), 0) << c.what;
        ClearErrors_ihv(*env, XXX_ERR, false);
        close(fd);
    }
    EXPECT_EQ(ReadFile(Path("ro.dne")), "kept");
    // The thread's signal mask is as it was, and no signal waits.
    sigset_t mask, pending;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
    EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    CloseBnetAndFree(net);
}

// A pipe named through the links the system makes for descriptors (as
// /dev/stdout is, when the output goes to a pipe) is written in place.
TEST_F(HostileFilesTest, APipeNamedByItsDescriptorIsWrittenInPlace) {
    net_bn* net = ReadGood();
    ASSERT_NE(net, nullptr);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string path = "/proc/self/fd/" + std::to_string(ends[1]);
    WriteNet_bn(net, FileStream(path));
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    close(ends[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(ends[0], buf, sizeof buf)) > 0) got.append(buf, (size_t)n);
    close(ends[0]);
    EXPECT_NE(got.find("bnet Pair {"), std::string::npos);
    EXPECT_NE(got.find("node B {"), std::string::npos);
    CloseBnetAndFree(net);
}

TEST_F(HostileFilesTest, ALogThatIsAFifoNobodyReadsNeverHolds) {
    const std::string fifo = Path("log.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    char* savedName = LogFileName_hv;
    const bool savedOn = LoggingToFileOn_hv;
    LogFileName_hv = NewCopy(fifo.c_str());
    LoggingToFileOn_hv = true;
    auto start = std::chrono::steady_clock::now();
    {
        FifoReader rescue(fifo);
        Printf_hv("to the log\n");
    }
    EXPECT_LT(SecondsSince(start), 2.5);
    CloseMessageLog_hv();
    delete[] LogFileName_hv;
    LogFileName_hv = savedName;
    LoggingToFileOn_hv = savedOn;
}

// Saving a net over the file it was read from replaces that file as any
// other save does: its permissions stay, and a link to it stays a link.
TEST_F(HostileFilesTest, SavingOverItsOwnFileKeepsPermissionsAndLinks) {
    const std::string real = Path("real.dne"), link = Path("link.dne");
    for (const std::string& path : {real, link}) {
        WriteFile(real, kNet);
        ASSERT_EQ(chmod(real.c_str(), 0644), 0);
        if (path == link) {
            ASSERT_EQ(symlink("real.dne", link.c_str()), 0);
        }
        net_bn* net = ReadNet_bn(FileStream(path), 0);
        ASSERT_NE(net, nullptr) << LastErrorMesg();
        net->autoupdate = false;
        WriteNet_bn(net, FileStream(path));
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), path == link) << path;
        ASSERT_EQ(stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << path;
        EXPECT_NE(ReadFile(real).find("autoupdate = FALSE;"), std::string::npos) << path;
        EXPECT_EQ(Entries(dir).size(), path == link ? 2u : 1u) << path;
        CloseBnetAndFree(net);
    }
}

// Even where the host lets the library take far more memory than the file
// holds, a sparse file is never read whole: its zeros end the text at once.
TEST_F(HostileFilesTest, ASparseFileIsNotReadWholeUnderAHighMemoryLimit) {
    const std::string path = Path("sparse.dne");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, kNet, 40), 40);
    ASSERT_EQ(ftruncate(fd, 64LL << 30), 0);
    close(fd);
    const double saved = MaxMemoryLimit;
    MaxMemoryLimit = 1e15;
    const long long before = MemoryInUse_hv();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadNet_bn(FileStream(path), 0), nullptr);
    EXPECT_LT(SecondsSince(start), 2.5);
    EXPECT_EQ(LastErrorNumber(), -3906);
    EXPECT_EQ(LastErrorMesg(), "file '" + path + "' holds a NUL byte at position 40, where text was expected");
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The foreign reader too.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadForeignNetFile_hv(path.c_str(), HUGIN_FILETYPE, false), nullptr);
    EXPECT_LT(SecondsSince(start), 2.5);
    EXPECT_LT(LastErrorNumber(), 0);
    MaxMemoryLimit = saved;
    EXPECT_LE(MemoryInUse_hv(), before + (1 << 20));
}

// Another process rewrites the file while it is read, cutting it short and
// filling it again: each read gives a net or a clean error, never more than
// the file held.
TEST_F(HostileFilesTest, AFileChangingWhileItIsReadGivesANetOrACleanError) {
    const std::string path = Path("changing.dne");
    WriteFile(path, kNet);
    const size_t n = strlen(kNet);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls that are safe after fork; stopped by the parent.
        for (int i = 0; i < 2000000; ++i) {
            int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) continue;
            if (i % 2) {
                if (ftruncate(fd, (off_t)(n / 3)) != 0) _exit(1);
            } else if (pwrite(fd, kNet, n, 0) != (ssize_t)n) {
                _exit(1);
            }
            close(fd);
        }
        _exit(0);
    }
    const int nets = AllBnets_bn.num();
    for (int i = 0; i < 200; ++i) {
        net_bn* net = ReadNet_bn(FileStream(path), 0);
        if (net) {
            EXPECT_STREQ(net->name, "Pair");
            CloseBnetAndFree(net);
        } else {
            EXPECT_LT(LastErrorNumber(), 0);
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    EXPECT_EQ(AllBnets_bn.num(), nets);
}

}  // namespace

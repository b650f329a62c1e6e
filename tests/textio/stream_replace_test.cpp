// Writing named files through streams as a full disk, a hostile directory and
// an unprivileged user would meet it: the old file stays whole until the new
// one is finished, every write is checked, links, owners and permissions are
// respected, and the fresh file is never reopened by name.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/library_fixture.h"
#include "support/file_guards.h"
#include "support/stream_fixture.h"
#include "textio/fileutil.h"
#include "textio/stream.h"

namespace {

class StreamReplaceTest : public StreamsMadeTest {
protected:
    // The names in the scratch directory.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (struct dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
        return names;
    }
    // The fresh file a stream is writing, found beside its target.
    std::string FreshFile() const {
        for (const std::string& n : Entries())
            if (n.rfind("Backup", 0) == 0) return Path(n);
        return "";
    }
    stream_hv* FileStream(const std::string& path) { return Keep(NewFileStream_hv(path.c_str(), env, nullptr)); }
};

TEST_F(StreamReplaceTest, TheOldFileStaysWholeUntilCloseFinishesTheNewOne) {
    struct Case {
        const char* mode;
        const char* expected;
    } cases[] = {{"w", "NEW"}, {"wb", "NEW"}, {"a", "old textNEW"}, {"r+", "NEW text"}, {"w+", "NEW"}};
    for (const Case& c : cases) {
        std::string path = Path("net.dne");
        WriteFile(path, "old text");
        stream_hv* s = FileStream(path);
        s->open(c.mode, nullptr);
        s->write("NEW", 3);
        // Nothing has touched the file yet.
        EXPECT_EQ(ReadFile(path), "old text") << c.mode;
        s->close();
        EXPECT_EQ(ReadFile(path), c.expected) << c.mode;
        EXPECT_EQ(Entries().size(), 1u) << c.mode;
    }
}

TEST_F(StreamReplaceTest, AFullDiskIsReportedAndLeavesTheOldFileWhole) {
    std::string path = Path("net.dne");
    std::string old(20000, 'o');
    WriteFile(path, old);
    stream_hv* s = FileStream(path);
    {
        FileSizeLimit limit(4096);
        // A short text sits in the C library's buffer: only the flush at close
        // meets the full disk.
        s->open("w", nullptr);
        std::string text(5000, 'n');
        s->write(text.data(), 100);
        s->write(text.data() + 100, 4000);
        rept_hv* r = ThrownReport([&] { s->close(); });
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -2634);
        EXPECT_EQ(Mesg(r), "couldn't write to file '" + path + "'");
        EXPECT_FALSE(s->isOpen());
        ClearErrors_ihv(*env, XXX_ERR, false);

        // A long one fails in write itself; deleting the stream then drops it.
        s->open("w", nullptr);
        rept_hv* w = ThrownReport([&] { s->write(old.data(), 10000); });
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->number, -2634);
        ClearErrors_ihv(*env, XXX_ERR, false);
        DeleteStream_hv(s);
        Forget(s);
    }
    EXPECT_TRUE(ReadFile(path) == old);
    EXPECT_EQ(Entries().size(), 1u);   // no fresh file is left beside it
}

TEST_F(StreamReplaceTest, WritesToAFullDeviceAreReported) {
    // By name (a device is written in place) and through a descriptor.
    int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    stream_hv* streams[] = {FileStream("/dev/full"), Keep(OpenedFileDescriptor_hv(fd, "full", env))};
    for (stream_hv* s : streams) {
        ASSERT_NE(s, nullptr);
        s->open("w", nullptr);
        s->write("some text", 9);
        rept_hv* r = ThrownReport([&] { s->close(); });
        ASSERT_NE(r, nullptr) << s->path;
        EXPECT_EQ(r->number, -2634);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    close(fd);
    // Appending another stream's text meets the same check.
    FileSpec_hv mem(MemoryStreamTag_hv{}, nullptr, env, nullptr);
    mem.write("text", 4);
    FileSpec_hv full(NewCopy("/dev/full"), env);
    rept_hv* r = ThrownReport([&] { full.appendContents(mem); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2634);
}

TEST_F(StreamReplaceTest, DanglingLinksAreWrittenThroughAndStayLinks) {
    std::string link = Path("link.dne"), real = Path("sub/real.dne");
    ASSERT_EQ(symlink("sub/real.dne", link.c_str()), 0);   // relative, and dangling
    stream_hv* s = FileStream(link);
    s->open("w", nullptr);
    s->write("through the link", 16);
    s->close();
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(real), "through the link");
    // The whole-text writer does the same.
    ASSERT_EQ(unlink(real.c_str()), 0);
    EXPECT_EQ(ReplaceFileContents_hv(link.c_str(), "again", -1), 0);
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(real), "again");
}

TEST_F(StreamReplaceTest, OwnerGroupAndPermissionsAreKept) {
    std::string path = Path("net.dne");
    // Through a stream, and through the whole-text writer.
    for (int way = 0; way < 2; ++way) {
        WriteFile(path, "old");
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        // Only a privileged process can give a file to another owner;
        // otherwise the file keeps the process's own, which is what it had.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        struct stat before, after;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        if (way == 0) {
            stream_hv* s = FileStream(path);
            s->open("w", nullptr);
            s->write("new", 3);
            s->close();
        } else {
            ASSERT_EQ(ReplaceFileContents_hv(path.c_str(), "new", -1), 0);
        }
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(ReadFile(path), "new");
        EXPECT_EQ(after.st_mode & 07777, 0640u) << way;
        EXPECT_EQ(after.st_uid, before.st_uid) << way;
        EXPECT_EQ(after.st_gid, before.st_gid) << way;
    }
}

// Opening a file the caller may not write fails the same way whether the
// stream opens it or replaces it.  Root may write any file, so the refusal
// is tried as an unprivileged user in a child process (a file root may
// write, mode 0444 or not, is replaced and keeps its mode).
TEST_F(StreamReplaceTest, AFileTheCallerMayNotWriteIsRefused) {
    std::string path = Path("ro.dne");
    WriteFile(path, "read only");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    if (geteuid() == 0) {
        stream_hv* s = FileStream(path);
        s->open("w", nullptr);
        s->write("root", 4);
        s->close();
        EXPECT_EQ(ReadFile(path), "root");
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        WriteFile(path, "read only");
        // The directory and the file go to an unprivileged user, who may
        // rename within the directory but not write the file.
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes name the first check that failed.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        FILE* direct = fopen(path.c_str(), "w");
        if (direct) _exit(11);
        std::string expected = "can't open for writing file '" + path + "' (" + strerror(errno) + ")";
        FileSpec_hv s(NewCopy(path.c_str()), env);
        rept_hv* r = ThrownReport([&] { s.open("w", nullptr); });
        if (!r || r->number != -3421) _exit(12);
        if (Mesg(r) != expected) _exit(13);
        if (ReplaceFileContents_hv(path.c_str(), "x", 1) != -3 || LastErrorNumber() != -2245) _exit(14);
        if (LastErrorMesg() != expected) _exit(15);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(path), "read only");
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(StreamReplaceTest, TheFreshFileIsWrittenThroughItsOwnDescriptor) {
    std::string path = Path("net.dne"), victim = Path("victim.txt");
    WriteFile(path, "old");
    WriteFile(victim, "victim");
    stream_hv* s = FileStream(path);
    s->open("w", nullptr);
    std::string fresh = FreshFile();
    ASSERT_FALSE(fresh.empty());
    struct stat st;
    ASSERT_EQ(lstat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);   // private while it is written
    // Another process swaps a link to another file in place of the fresh one.
    ASSERT_EQ(unlink(fresh.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), fresh.c_str()), 0);
    s->write("secret", 6);
    rept_hv* r = ThrownReport([&] { s->close(); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2634);
    EXPECT_EQ(ReadFile(victim), "victim");
    EXPECT_EQ(ReadFile(path), "old");
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(StreamReplaceTest, AppendingFromADescriptorStreamReadsTheDescriptor) {
    std::string source = Path("source.txt"), label = Path("label.txt");
    WriteFile(source, "from the descriptor");
    WriteFile(label, "from the label");
    int fd = open(source.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    stream_hv* from = Keep(OpenedFileDescriptor_hv(fd, label.c_str(), env));
    ASSERT_NE(from, nullptr);
    FileSpec_hv mem(MemoryStreamTag_hv{}, nullptr, env, nullptr);
    mem.appendContents(*from);
    EXPECT_STREQ(mem.getString(), "from the descriptor");
    // Into a file stream too.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    FileSpec_hv out(NewCopy(Path("out.txt").c_str()), env);
    out.appendContents(*from);
    EXPECT_EQ(ReadFile(Path("out.txt")), "from the descriptor");
    close(fd);
}

}  // namespace

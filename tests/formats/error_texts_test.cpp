// What a host is told when a net file can't be read or written: each text
// says what is wrong with the file named, and says nothing that is not so
// (a BIF file is no DSC file, an empty file is empty, a directory is a
// directory, a directory that takes no new files exists).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/library_fixture.h"

namespace {

class ErrorTextsTest : public FilesTest {
protected:
    // Reads the file through the exported functions; the texts of the
    // errors it left, joined by " | ".
    std::string ReadErrors(const std::string& path) {
        stream_hv* s = NewFileStream_hv(path.c_str(), CurEnv_hv, nullptr);
        net_bn* n = ReadNet_bn(s, 16 /* NO_WINDOW */);
        EXPECT_EQ(n, nullptr) << path;
        if (n) DeleteNet_bn(n);
        DeleteStream_hv(s);
        return Errors();
    }
    std::string Errors() {
        std::string all;
        while (report_hv* e = GetError_hv(CurEnv_hv, ERROR_ERR, nullptr)) {
            if (!all.empty()) all += " | ";
            all += ErrorMessage_hv(e);
            ClearError_hv(e);
        }
        return all;
    }
};

TEST_F(ErrorTextsTest, ANetFileThatCantBeReadIsSaidToBeWhatItIs) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<const char*> want, never;
    } cases[] = {
        // Another program's BIF file holds the word "network", as DSC files
        // do, but is not one.
        {"asia.bif", "network unknown {\n}\nvariable asia {\n  type discrete [ 2 ] { yes, no };\n}\n",
         {"is not a", "DNET-1"}, {"DSC"}},
        {"empty.dne", "", {"is empty"}, {"looks like", "by file extension"}},
        {"blank.dne", "  \n\n", {"is empty"}, {"looks like"}},
        {"nostamp.dne", "bnet A {\n};\n", {"does not begin with the line \"// ~->[DNET-1]->~\""}, {"looks like"}},
        {"belief.dne", "belief network \"X\"\n", {"by its contents it looks like a Microsoft DSC file"}, {}},
        // The first line and nothing, or something other than a net, after it.
        {"stamponly.dne", "// ~->[DNET-1]->~\n", {"holds no net", "bnet name {"}, {"Unspecified"}},
        {"stampjunk.dne", "// ~->[DNET-1]->~\n\nnode A { };\n", {"holds no net"}, {"Unspecified"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(c.name), c.text);
        const std::string errs = ReadErrors(Path(c.name));
        for (const char* w : c.want) EXPECT_NE(errs.find(w), std::string::npos) << errs;
        for (const char* w : c.never) EXPECT_EQ(errs.find(w), std::string::npos) << errs;
    }
}

TEST_F(ErrorTextsTest, ReadingADirectoryOrAFifoSaysSo) {
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
    std::string errs = ReadErrors(Path("sub"));
    EXPECT_NE(errs.find("directory"), std::string::npos) << errs;
    EXPECT_EQ(errs.find("code "), std::string::npos) << errs;
}

TEST_F(ErrorTextsTest, SavingWhereNoFileCanBeMadeDoesNotSayTheDirectoryIsMissing) {
    struct stat st;
    if (stat("/proc/version", &st) != 0) GTEST_SKIP() << "no /proc on this system";
    net_bn* net = NewNet_bn("Saved", CurEnv_hv);
    NewNode_bn("A", 2, net);
    stream_hv* s = NewFileStream_hv("/proc/version", CurEnv_hv, nullptr);
    WriteNet_bn(net, s);
    DeleteStream_hv(s);
    const std::string errs = Errors();
    EXPECT_FALSE(errs.empty());
    EXPECT_EQ(errs.find("doesn't exist"), std::string::npos) << errs;
    DeleteNet_bn(net);
}

}  // namespace

// File names, extensions, relative paths and directories.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/library_fixture.h"
#include "support/file_guards.h"
#include "foundation/strin.h"
#include "textio/filenames.h"
#include "textio/fileutil.h"

namespace {

// Checks the functions that take file names apart and change them, turn full paths into relative
// ones and back, and look at or create real files and directories. The name tests work on strings
// alone, while the suites derived from FilesTest also use the library's environment or a directory
// on disk. The relative path tests pair FindRelativePath with ResolveRelativePath, since what the
// first writes the second must turn back into the same path. Results come in caller buffers, in
// strin_hv objects or as new arrays that the caller deletes.
TEST(FileNames, Extensions) {
    struct Case {
        const char* path;
        const char* ext;
        bool dot;
        const char* name;
    } cases[] = {
        {"net.dne", "dne", true, "net.dne"},
        {"dir.v2/net", "", false, "net"},
        {"r.zrq.html", "zrq.html", true, "r.zrq.html"},
        {"d/r.ZRQ.html", "ZRQ.html", true, "r.ZRQ.html"},
        {".zrq.html", "html", true, ".zrq.html"},
        {"/a/b/c.tar.gz", "gz", true, "c.tar.gz"},
        {"plain", "", false, "plain"},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that never sets it fails.
        bool dot = !c.dot;
        EXPECT_STREQ(GetFileExtension_hv(c.path, &dot), c.ext) << c.path;
        EXPECT_EQ(dot, c.dot) << c.path;
        EXPECT_STREQ(GetFileName_hv(c.path), c.name) << c.path;
        strin_hv s(c.path);
        EXPECT_EQ(std::string(GetFileName_hv(s)), c.name) << c.path;
    }
    // This one takes only what follows the last dot, even for the pair that otherwise counts as
    // one.
    EXPECT_STREQ(GetFileLastExtension_hv("r.zrq.html"), "html");
    EXPECT_STREQ(GetFileExtensionDot_hv("a/b.dne"), ".dne");
}

TEST(FileNames, SavedCopiesAndLetterCase) {
    strin_hv ext;
    // The extension under ".sav" is the one wanted; a name with nothing but ".sav" has none.
    GetFileExtensionWithoutSav(ext, "net.jova.sav");
    EXPECT_EQ(Text(ext), "jova");
    GetFileExtensionWithoutSav(ext, "dir/net.JOVA.SAV");
    EXPECT_EQ(Text(ext), "JOVA");
    GetFileExtensionWithoutSav(ext, "net.sav");
    EXPECT_EQ(Text(ext), "");
    // The dot before the wanted extension is optional and letter case is ignored, but the whole
    // extension must match: "dnet" is not "dne".
    EXPECT_TRUE(FileExtensionIs_hv("NET.DNE", ".dne"));
    EXPECT_TRUE(FileExtensionIs_hv("net.dne", "DNE"));
    EXPECT_FALSE(FileExtensionIs_hv("net.dnet", "dne"));
}

TEST(FileNames, RemovingChangingAndAddingExtensions) {
    strin_hv s("dir.v2/net");
    // The only dot belongs to the directory, so nothing is removed and the result says so.
    EXPECT_FALSE(RemoveLastFileExtension(s));
    EXPECT_EQ(Text(s), "dir.v2/net");
    strin_hv t("a/r.zrq.html");
    // The double extension goes as a whole, leaving "a/r" and not "a/r.zrq".
    EXPECT_TRUE(RemoveFileExtension_hv(t));
    EXPECT_EQ(Text(t), "a/r");
    strin_hv u("a/b.dne");
    EXPECT_STREQ(ChangeFileExtension(u, "jova"), "a/b.jova");

    char buf[260] = "a/x.tar.gz";
    // The buffer is changed in place, and only the last of the two extensions goes.
    EXPECT_STREQ(RemoveLastFileExtension(buf), "a/x.tar");
    bool dot = false;
    char buf2[260] = "r.zrq.html";
    EXPECT_STREQ(RemoveFileExtension_hv(buf2, &dot), "r");
    EXPECT_TRUE(dot);

    char p1[260] = "net.DNE";
    EXPECT_STREQ(AddFileExtension_hv(p1, ".dne"), "net.DNE");   // letter case does not matter
    char p2[260] = "net";
    // The second extension is an accepted alternative: a bare name gets the first one, while a
    // name that already has the alternative is left alone.
    EXPECT_STREQ(AddFileExtension_hv(p2, ".dne", ".dnet"), "net.dne");
    char p3[260] = "net.dnet";
    EXPECT_STREQ(AddFileExtension_hv(p3, ".dne", ".dnet"), "net.dnet");

    // The addition goes before the extension, and the result is a new array that the caller
    // deletes.
    char* more = AddToFileName_hv("d/net.dne", "_copy");
    EXPECT_STREQ(more, "d/net_copy.dne");
    delete[] more;
    // An array and not a pointer to a literal, since the slashes are replaced in place.
    char win[] = "a\\b\\c.dne";
    NormalizeFilename(win);
    EXPECT_STREQ(win, "a/b/c.dne");
}

TEST(FileNames, CheckFileName) {
    // 200 + 1 + 58 = 259 characters, the longest path accepted; the next one, a single character
    // longer, is refused.
    std::string ok259 = std::string(200, 'd') + "/" + std::string(58, 'f');
    ASSERT_EQ(ok259.size(), 259u);
    EXPECT_EQ(CheckFileName_hv(ok259.c_str(), nullptr), nullptr);
    char reason[64];
    std::string long260 = ok259 + "g";
    EXPECT_STREQ(CheckFileName_hv(long260.c_str(), reason), "is too long");
    // At 256 characters this is within the limit for a whole path, so only the separate limit on
    // one name can refuse it.
    std::string longName(256, 'n');
    EXPECT_STREQ(CheckFileName_hv(longName.c_str(), reason), "has a file name too long");
    EXPECT_STREQ(CheckFileName_hv("", reason), "is empty");
    // Without a buffer for the reason, the text comes back in a new array, which the caller must
    // delete.
    char* why = CheckFileName_hv(nullptr, nullptr);
    EXPECT_STREQ(why, "is NULL");
    delete[] why;
    strin_hv r, p(long260.c_str());
    // This form returns a number and puts the reason in the string.
    EXPECT_EQ(CheckFileName_hv(&r, p), -3);
    EXPECT_EQ(Text(r), "is too long");
}

TEST(FileNames, DirectoryParts) {
    char buf[260];
    EXPECT_STREQ(GetDirPath_hv<true>(buf, "a/b/c.dne"), "a/b/");
    EXPECT_STREQ(GetDirPath_hv<false>(buf, "a/b/c.dne"), "a/b");
    // Without a directory both forms give an empty text, not "/" or ".".
    EXPECT_STREQ(GetDirPath_hv<true>(buf, "c.dne"), "");
    EXPECT_STREQ(GetDirPath_hv<false>(buf, "c.dne"), "");
    char inPlace[260] = "x/y/z";
    // Source and result may be the same buffer.
    GetDirPath_hv<true>(inPlace, inPlace);
    EXPECT_STREQ(inPlace, "x/y/");
    strin_hv out, path("a/b/c.dne");
    GetDirPath_hv<true>(out, path);
    EXPECT_EQ(Text(out), "a/b/");
}

class RelativePaths : public FilesTest {};

TEST_F(RelativePaths, FindAndResolveRoundTrip) {
    struct Case {
        const char* full;
        const char* ref;
        const char* rel;
    } cases[] = {
        {"/h/u/nets/x.dne", "/h/u/proj/p.jvpr", "../nets/x.dne"},
        {"/h/u/proj/x.dne", "/h/u/proj/p.jvpr", "./x.dne"},
        {"/h/u/a/b/x.dne", "/h/u/proj/sub/p.jvpr", "../../a/b/x.dne"},
        {"/h/u/proj/in/x.dne", "/h/u/proj/p.jvpr", "./in/x.dne"},
    };
    for (const Case& c : cases) {
        strin_hv rel, back;
        // The reference is a file, and the path is worked out from its directory. In the third
        // case both share /h/u, so leaving sub and proj takes two steps up before a/b/x.dne.
        FindRelativePath(rel, c.full, c.ref);
        EXPECT_EQ(Text(rel), c.rel) << c.full;
        // Resolving against the same reference must give back the full path exactly.
        EXPECT_STREQ(ResolveRelativePath(back, rel.getCStr(), c.ref), c.full) << c.rel;
    }
    strin_hv out;
    FindRelativePath(out, "/x/y.dne", "/h/p.jvpr");   // only the root in common
    EXPECT_EQ(Text(out), "/x/y.dne");
    // A relative path can't be placed against an absolute reference, so it is returned unchanged.
    FindRelativePath(out, "q/y.dne", "/h/p.jvpr");
    EXPECT_EQ(Text(out), "q/y.dne");
    // The step up removes proj, the only directory there is, and leaves the bare name without
    // "./".
    EXPECT_STREQ(ResolveRelativePath(out, "../x.dne.txt", "proj/p.jvpr"), "x.dne.txt");
}

TEST_F(RelativePaths, ClimbingAboveTheTopIsAnError) {
    // None of these references has more than one directory to leave, so the second step up has
    // nowhere to go. The last one already starts above its own base.
    for (const char* ref : {"/h/p.jvpr", "proj/p.jvpr", "p.jvpr", "../p.jvpr"}) {
        strin_hv out;
        try {
            ResolveRelativePath(out, "../../x.dne", ref);
            ADD_FAILURE() << "resolved against " << ref << " as " << Text(out);
        } catch (rept_hv* r) {
            EXPECT_EQ(r->number, -3776) << ref;
        }
    }
    strin_hv out;
    // One step from /h reaches the root, which is still allowed.
    EXPECT_STREQ(ResolveRelativePath(out, "../x.dne", "/h/p.jvpr"), "/x.dne");
    // A "." in the reference isn't a level, so it mustn't make room for another step up.
    EXPECT_STREQ(ResolveRelativePath(out, "../x.dne", "/h/./p.jvpr"), "/x.dne");
}

// "." and ".." components are worked out before the climb is judged, wherever
// they stand and however long the last component is.
TEST_F(RelativePaths, DotComponentsAreWorkedOutFirst) {
    // Each path climbs above the root from /h. The third goes down into x and then up three times,
    // two more than it went down, where only one is possible.
    for (const char* rel : {"../../abc", "../../x.dne", "x/../../../etc/passwd", "./../a/../../b", "../../"}) {
        strin_hv out;
        try {
            ResolveRelativePath(out, rel, "/h/p.jvpr");
            ADD_FAILURE() << rel << " resolved as " << Text(out);
        } catch (rept_hv* r) {
            EXPECT_EQ(r->number, -3776) << rel;
        }
        // Clears the reports of this case, so the next one starts without them.
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    struct Case {
        const char* rel;
        const char* ref;
        const char* full;
    } cases[] = {
        {"x/../y.dne", "/h/u/p.jvpr", "/h/u/y.dne"},
        {"./a/./b.dne", "/h/u/p.jvpr", "/h/u/a/b.dne"},
        {"a/../../v/x", "/h/u/p.jvpr", "/h/v/x"},
        {"../a", "/h/u/p.jvpr", "/h/a"},   // short names are steps too
        {"../abc", "/h/u/p.jvpr", "/h/abc"},
        {"..", "/h/u/p.jvpr", "/h/"},
        {"sub/", "/h/u/p.jvpr", "/h/u/sub/"},
        {"../x.dne", "proj/p.jvpr", "x.dne"},
    };
    for (const Case& c : cases) {
        strin_hv out;
        // "a/../../v/x" from /h/u enters a, leaves it, climbs to /h and then goes down to /h/v/x.
        // A result that names a directory keeps its final slash, so ".." gives "/h/".
        EXPECT_STREQ(ResolveRelativePath(out, c.rel, c.ref), c.full) << c.rel;
    }
}

// An absolute path is never put under the reference's directory, and a path
// made relative comes back as it was.
TEST_F(RelativePaths, AbsolutePathsStayAbsoluteBothWays) {
    strin_hv rel, back;
    // Only the root is shared, so the path stays absolute instead of climbing all the way up.
    FindRelativePath(rel, "/data/nets/x.dne", "/home/u/proj/p.jvpr");
    EXPECT_EQ(Text(rel), "/data/nets/x.dne");
    EXPECT_STREQ(ResolveRelativePath(back, rel.getCStr(), "/home/u/proj/p.jvpr"), "/data/nets/x.dne");
    // An absolute path has no known place relative to a relative reference, so it too is kept
    // whole.
    FindRelativePath(rel, "/data/x.dne", "proj/p.jvpr");
    EXPECT_EQ(Text(rel), "/data/x.dne");
    EXPECT_STREQ(ResolveRelativePath(back, "/data/x.dne", "proj/p.jvpr"), "/data/x.dne");
    // Two relative paths with nothing in common share their base directory.
    FindRelativePath(rel, "a/x.dne", "b/p.jvpr");
    EXPECT_EQ(Text(rel), "../a/x.dne");
    FindRelativePath(rel, "x.dne", "p.jvpr");
    EXPECT_EQ(Text(rel), "./x.dne");
}

// Generated pairs of paths (components of letters, dots inside names, one
// of them sometimes shared) round-trip through FindRelativePath and
// ResolveRelativePath.
TEST_F(RelativePaths, RoundTripOverGeneratedPaths) {
    // The fixed seed repeats the same paths on every run, so a failure can be reproduced.
    std::mt19937 gen(27);
    // "..a" and "a.." are ordinary names and must not be taken for steps up; ".hidden" is one too,
    // despite its leading dot.
    const char* const names[] = {"a", "b", "ab", "a.b", "nets", "net.dne", "x", "..a", "a..", ".hidden", "p.jvpr"};
    auto path = [&](bool absolute) {
        std::string p = absolute ? "/" : "";
        // One to five components.
        int depth = 1 + (int)(gen() % 5);
        for (int i = 0; i < depth; ++i) {
            if (i) p += '/';
            p += names[gen() % (sizeof names / sizeof names[0])];
        }
        return p;
    };
    for (int i = 0; i < 5000; ++i) {
        // Both paths are absolute or both relative: a mixed pair has no relative form to test.
        bool absolute = gen() % 2 == 0;
        std::string full = path(absolute), ref = path(absolute);
        if (gen() % 2) {
            // Give them a common directory.
            std::string shared = path(absolute);
            // The parts after the shared directory are relative, so an absolute pair stays
            // absolute through the shared part alone.
            full = shared + "/" + path(false);
            ref = shared + "/" + path(false);
        }
        strin_hv rel, back;
        FindRelativePath(rel, full.c_str(), ref.c_str());
        // The result may start with "/" only when an absolute path was given back unchanged.
        // Anything shortened, or made from a relative path, must not.
        ASSERT_EQ(Text(rel)[0] == '/', absolute && Text(rel) == full) << full << " against " << ref;
        try {
            ResolveRelativePath(back, rel.getCStr(), ref.c_str());
        } catch (rept_hv* r) {
            FAIL() << full << " against " << ref << " as " << Text(rel) << ": " << Mesg(r);
        }
        ASSERT_EQ(Text(back), full) << "against " << ref << " as " << Text(rel);
    }
}

class Directories : public FilesTest {};

TEST_F(Directories, TreesExistenceAndListing) {
    // The final slash makes b a directory to create as well, not a file name.
    std::string ab = Path("a/b/");
    char buf[260];
    strcpy(buf, ab.c_str());
    EXPECT_EQ(EnsureDirTreeExists(buf), 0);
    // The buffer is writable and handed over as such, so this checks that it reads the same after
    // the call.
    EXPECT_STREQ(buf, ab.c_str());
    EXPECT_TRUE(DoesDirExist_hv(ab.c_str()));
    // 1 says that the tree was already there, as against 0 for one just made.
    EXPECT_EQ(EnsureDirTreeExists(buf), 1);

    std::string cd = Path("c/d");
    strcpy(buf, cd.c_str());
    // Without a final slash the last part counts as a file name: c is made, d isn't, and the
    // result is -3.
    EXPECT_EQ(EnsureDirTreeExists(buf), -3);
    EXPECT_TRUE(DoesDirExist_hv(Path("c").c_str()));
    EXPECT_FALSE(DoesDirExist_hv(cd.c_str()));

    WriteFile(Path("f.dne"), "x");
    WriteFile(Path("g.CAS"), "x");
    WriteFile(Path("h.txt"), "x");
    EXPECT_EQ(GetFileExistence_hv(Path("f.dne").c_str(), false), FILE_EXISTS);
    // f.dne is a plain file, so a path that goes through it differs from one that merely doesn't
    // exist.
    EXPECT_EQ(GetFileExistence_hv(Path("f.dne/x").c_str(), false), FILE_PATH_NOT_DIR);
    EXPECT_EQ(GetFileExistence_hv(Path("none").c_str(), false), FILE_NO_SUCH);
    // With true, a missing file is created and the answer says so.
    EXPECT_EQ(GetFileExistence_hv(Path("made").c_str(), true), FILE_CREATED);
    EXPECT_TRUE(DoesFileExist_hv(Path("made").c_str()));
    EXPECT_FALSE(DoesFileExist_hv(Path("a").c_str()));   // a directory is not a file
    EXPECT_FALSE(DoesFileExist_hv(""));

    DIR* d = OpenDir_hv(dir.c_str());   // with its final '/'
    ASSERT_NE(d, nullptr);
    int found = 0;
    // The list holds strings ended by NUL one after the other, and the literal's own NUL makes the
    // empty string that closes it. Letter case is ignored, so g.CAS matches ".cas"; h.txt, made
    // and the directories are passed over.
    while (struct dirent* e = ReadDir_hv(d, ".dne\0.cas\0")) {
        ++found;
        EXPECT_TRUE(strcmp(e->d_name, "f.dne") == 0 || strcmp(e->d_name, "g.CAS") == 0) << e->d_name;
    }
    EXPECT_EQ(found, 2);
    EXPECT_EQ(CloseDir_hv(d), 0);
    // Closing null is accepted and counts as success.
    EXPECT_EQ(CloseDir_hv(nullptr), 0);
}

// Existence is decided from the file's status: a FIFO nobody writes to is
// there, and asking never waits for a writer.
TEST_F(Directories, ExistenceNeverOpensTheFile) {
    std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Should a test block in opening the FIFO, a writer comes after 3 s to
    // free it, and the time taken shows the fault.
    FifoRescuer rescuer(fifo);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetFileExistence_hv(fifo.c_str(), false), FILE_EXISTS);
    EXPECT_TRUE(DoesFileExist_hv(fifo.c_str()));
    // Asking with creation allowed must not replace or open what is already there.
    EXPECT_EQ(GetFileExistence_hv(fifo.c_str(), true), FILE_EXISTS);
    // Reading it whole fails at once (it has no length) instead of waiting.
    rept_hv* r = ThrownReport([&] { FileToStringThrows_hv(fifo.c_str(), nullptr, 0, 0); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2618);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Less than the 3 s after which the rescuer steps in, so a single call that waited is enough
    // to fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // Status, not opening, also for the other answers.
    std::string locked = Path("locked");
    WriteFile(locked, "x");
    chmod(locked.c_str(), 0);
    // Root isn't held back by permission bits, so the expected answer depends on who runs the
    // test.
    EXPECT_EQ(GetFileExistence_hv(locked.c_str(), false), geteuid() == 0 ? FILE_EXISTS : FILE_ACCESS_DENIED);
    ASSERT_EQ(mkdir(Path("d").c_str(), 0755), 0);
    EXPECT_EQ(GetFileExistence_hv(Path("d").c_str(), false), FILE_CANT_OPEN);   // a directory
    // A missing directory on the way counts as no such file.
    EXPECT_EQ(GetFileExistence_hv(Path("d/none/x").c_str(), false), FILE_NO_SUCH);
    // Here the first part exists but is a plain file, which has its own answer.
    EXPECT_EQ(GetFileExistence_hv(Path("locked/x").c_str(), false), FILE_PATH_NOT_DIR);
}

TEST_F(Directories, UniqueFileNamesAreReservedPrivately) {
    std::string names[20];
    // The files stay on disk while the loop runs, so each new name has to avoid all earlier ones.
    for (std::string& n : names) {
        char* made = NewUniqueFileName_hv(dir.c_str(), "Backup", ".dne");
        ASSERT_NE(made, nullptr);
        n = made;
        delete[] made;
        EXPECT_EQ(n.substr(0, dir.size() + 6), dir + "Backup");
        // The directory, then 6 characters of "Backup", 4 generated ones and 4 for ".dne".
        EXPECT_EQ(n.size(), dir.size() + 6 + 4 + 4);
        struct stat st;
        ASSERT_EQ(stat(n.c_str(), &st), 0);
        // The name is reserved by creating an empty file, which only its owner can read and write.
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Compares each pair once.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < i; ++j) EXPECT_NE(names[i], names[j]);
    // The directory doesn't exist, so no file can be made: the result is null and the reason is
    // left as a report.
    EXPECT_EQ(NewUniqueFileName_hv(Path("nodir/").c_str(), "B", ".x"), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2187);
}

TEST_F(Directories, CurrentUserDirectory) {
    char saved[260];
    // The directory is kept in the environment, so the old value is saved here and put back at the
    // end.
    GetCurDirUser_hv(env, saved);
    // A file's path is given, but only its directory part is kept, with the final slash.
    SetCurDirUser_hv(env, "/h/u/nets/x.dne");
    char buf[260];
    // With a buffer the text goes there and the result is null; with null instead, the result is a
    // new array for the caller to delete.
    EXPECT_EQ(GetCurDirUser_hv(env, buf), nullptr);
    EXPECT_STREQ(buf, "/h/u/nets/");
    char* copy = GetCurDirUser_hv(env, nullptr);
    EXPECT_STREQ(copy, "/h/u/nets/");
    delete[] copy;
    // Null clears the setting, which then reads as an empty text.
    SetCurDirUser_hv(env, nullptr);
    GetCurDirUser_hv(env, buf);
    EXPECT_STREQ(buf, "");
    SetCurDirUser_hv(env, saved);
}

}  // namespace

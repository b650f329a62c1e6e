// Project files: writing and reading net projects and project cores, the
// current projects, part names and the repair of part paths.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/file_guards.h"
#include "support/library_fixture.h"
#include "core/env.h"
#include "formats/netwrite.h"
#include "formats/project.h"
#include "formats/propcopy.h"
#include "model/bnet.h"
#include "textio/stream.h"

using ::testing::HasSubstr;

namespace {

// A complete net of one two-state node without parents; the name is the one thing that varies
// between the nets made here.
std::string NetText(const char* name) {
    return std::string("// ~->[DNET-1]->~\n\nbnet ") + name +
           " {\nautoupdate = TRUE;\n\nnode A {\n\tdiscrete = TRUE;\n\tstates = (yes, no);\n\tkind = NATURE;\n"
           "\tparents = ();\n\tprobs = (0.2, 0.8);\n\t};\n};\n";
}

// Fixes the clock for the length of a test and clears both current projects afterwards, so that
// neither a date nor a project carries over into the next test. The helpers pair a writer with a
// reader for the two kinds of project, JovaProject and ProjectCore_hv.
class ProjectTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        savedClock_ = StampClock_bn;
        // -1 is the value time() returns when it has no time, and the stamp then leaves out its
        // date. Without this the exact comparisons with Head() could differ from one second to the
        // next.
        StampClock_bn = [] { return (time_t)-1; };
    }
    void TearDown() override {
        // The casts choose between the two overloads; a bare nullptr would fit both. Both projects
        // are unset while the base fixture is still up.
        SetProject((JovaProject*)nullptr);
        SetProject((ProjectCore_hv*)nullptr);
        StampClock_bn = savedClock_;
        FilesTest::TearDown();
    }
    // The head every project file begins with (no clock, so no date).
    std::string Head() const {
        strin_hv t;
        // Made with the library's own StampFile instead of a literal, because the line holds the
        // user name of the machine.
        StampFile(t, env, true, "File created");
        return "// ~->[JVPR-1]->~\n\n" + Text(t);
    }
    rept_hv* Write(JovaProject& p, const std::string& path) {
        FileSpec_hv s{strin_hv(path.c_str())};
        return p.writeToFile(s);
    }
    rept_hv* Write(ProjectCore_hv& p, const std::string& path) {
        FileSpec_hv s{strin_hv(path.c_str())};
        return p.writeToFile(s);
    }
    // The project returned belongs to the caller, and the tests delete it. It is null when the
    // file is refused.
    JovaProject* ReadNets(const std::string& path) {
        FileSpec_hv s{strin_hv(path.c_str())};
        return ReadProject_to_write(s, 0);
    }
    ProjectCore_hv* ReadCore(const std::string& path) {
        FileSpec_hv s{strin_hv(path.c_str())};
        return ReadProject(s, 0);
    }
    // A project file of the given body, and the project read from it.
    JovaProject* NetsFrom(const std::string& body) {
        // The same name is overwritten on every call, so a project read this way has p.jvpr as its
        // path and a test can read many bodies in turn.
        WriteFile(Path("p.jvpr"), Head() + body);
        return ReadNets(Path("p.jvpr"));
    }
    ProjectCore_hv* CoreFrom(const std::string& body) {
        WriteFile(Path("c.jvpr"), Head() + body);
        return ReadCore(Path("c.jvpr"));
    }
    // Keeps the exact tabs and field order of the writer, so the same text serves as input for the
    // reader and as the expected output of a round trip.
    static std::string Part(const std::string& type, const std::string& name, const std::string& rel,
                            const std::string& abs, const char* required = "TRUE") {
        return "\t\t" + type + " " + name + " {\n\t\t\tFileRel = \"" + rel + "\";\n\t\t\tFileAbs = \"" + abs +
               "\";\n\t\t\tFileRequired = " + required + ";\n\t\t\t};\n";
    }
    // An empty parts string gives a Parts block with nothing in it, which is enough for the tests
    // of the version field.
    static std::string Core(const std::string& parts, const std::string& version = "Version = 0.5;") {
        return "Project Pc {\n\t" + version + "\n\tParts P1 {\n" + parts + "\t\t};\n\t};\n";
    }
    // Asks for a report by severity and number instead of looking at the last one, since a single
    // fault in a file can leave further reports behind it.
    bool Pending(int severity, int number) { return LatestReport(severity, number) != nullptr; }

private:
    time_t (*savedClock_)() = nullptr;
};

// ---- Net projects ------------------------------------------------------------------

TEST_F(ProjectTest, EmptyNetProjectIsHeadAndBlock) {
    JovaProject p("Rain");
    ASSERT_EQ(Write(p, Path("rain.jvpr")), Okay_rept_hv) << LastErrorMesg();
    EXPECT_EQ(ReadFile(Path("rain.jvpr")), Head() + "Project Rain {\n\t};\n");
    // A successful write also records the path in the project; the failed writes further down
    // check that it is left alone then.
    EXPECT_EQ(Text(p.filePath), Path("rain.jvpr"));
}

TEST_F(ProjectTest, UntitledTakesTheFilesName) {
    struct Case {
        const char* name;
        const char* file;
        // Only the bare name "Untitled" is replaced; "Untitled_3" counts as a chosen name and
        // stays. The last extension is dropped and characters that a name can't hold are
        // exchanged: the space of "My Model" becomes '_' and the inner dot of "a.b" becomes 'o'.
        const char* expect;
    } cases[] = {{"Untitled", "My Model.jvpr", "My_Model"},
                 {"Untitled_3", "My Model.jvpr", "Untitled_3"},
                 {"Untitled", "a.b.jvpr", "aob"}};
    for (const Case& c : cases) {
        JovaProject p(c.name);
        ASSERT_EQ(Write(p, Path(c.file)), Okay_rept_hv) << LastErrorMesg();
        EXPECT_STREQ(p.name, c.expect) << c.name << " " << c.file;
        EXPECT_THAT(ReadFile(Path(c.file)), HasSubstr(std::string("Project ") + c.expect + " {\n"));
        // The same file is written over by a project core, which has to follow the same naming
        // rule.
        ProjectCore_hv core(c.name);
        ASSERT_EQ(Write(core, Path(c.file)), Okay_rept_hv) << LastErrorMesg();
        EXPECT_STREQ(core.name, c.expect);
    }
}

TEST_F(ProjectTest, NetProjectRoundTripAndDeleteOfTwoNets) {
    WriteFile(Path("a.dne"), NetText("Alpha"));
    WriteFile(Path("b.dne"), NetText("Beta"));
    JovaProject* p = NetsFrom("Project Pair {\n\tBNet Alpha {\n\t\tFileName = \"" + Path("a.dne") +
                              "\";\n\t\t};\n\tBNet Beta {\n\t\tFileName = \"" + Path("b.dne") + "\";\n\t\t};\n\t};\n");
    ASSERT_NE(p, nullptr) << LastErrorMesg();
    ASSERT_EQ(p->nets.size(), 2u);
    EXPECT_STREQ(p->nets[0]->name, "Alpha");
    EXPECT_STREQ(p->nets[1]->name, "Beta");
    // The link runs both ways: the project lists the net, and the net leads back to the project
    // that holds it.
    EXPECT_EQ(GetProject_Jova(p->nets[1]), p);
    EXPECT_EQ(Text(p->filePath), Path("p.jvpr"));
    // Written again, the file names the same two nets in order.
    ASSERT_EQ(Write(*p, Path("q.jvpr")), Okay_rept_hv) << LastErrorMesg();
    EXPECT_EQ(ReadFile(Path("q.jvpr")), Head() + "Project Pair {\n\tBNet Alpha {\n\t\tFileName = \"" + Path("a.dne") +
                                            "\";\n\t\t};\n\tBNet Beta {\n\t\tFileName = \"" + Path("b.dne") +
                                            "\";\n\t\t};\n\t};\n");
    // Deleting takes the project out of its nets' lists and closes them.
    const int before = AllBnets_bn.num();
    // Made current first, so that the delete also has to clear the current project, as the last
    // check shows.
    SetProject(p);
    delete p;
    // Both nets have to leave the list of all nets, which is two entries shorter than before.
    EXPECT_EQ(AllBnets_bn.num() + 2, before);
    EXPECT_EQ(GetProject_Jova(), nullptr);
}

TEST_F(ProjectTest, MissingNetFileLeavesItOutWithItsError) {
    WriteFile(Path("a.dne"), NetText("Alpha"));
    JovaProject* p = NetsFrom("Project Pair {\n\tBNet Alpha {\n\t\tFileName = \"" + Path("a.dne") +
                              "\";\n\t\t};\n\tBNet Gone {\n\t\tFileName = \"" + Path("gone.dne") + "\";\n\t\t};\n\t};\n");
    // The faulty entry costs one net and not the project: the result is still a project, with the
    // error left pending beside it.
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->nets.size(), 1u);
    EXPECT_STREQ(p->nets[0]->name, "Alpha");
    EXPECT_THAT(LastErrorMesg(), HasSubstr("gone.dne"));
    delete p;
}

TEST_F(ProjectTest, NetClosedOnItsOwnLeavesItsProject) {
    JovaProject* p = new JovaProject("Rain");
    Bnet_bn* a = new Bnet_bn("A", env);
    Bnet_bn* b = new Bnet_bn("B", env);
    p->addNet(*a);
    p->addNet(*b);
    // Closing must also take the net out of the project's list. Otherwise the write below would
    // use a freed net, and deleting the project would close it a second time.
    CloseBnetAndFree(a);
    ASSERT_EQ(p->nets.size(), 1u);
    EXPECT_EQ(p->nets[0], b);
    ASSERT_EQ(Write(*p, Path("r.jvpr")), Okay_rept_hv);
    EXPECT_THAT(ReadFile(Path("r.jvpr")), HasSubstr("BNet B {"));
    delete p;   // closes b only
}

TEST_F(ProjectTest, FileChecksBeforeParsing) {
    // A text net file is not a project.
    WriteFile(Path("n.jvpr"), NetText("Alpha"));
    EXPECT_EQ(ReadNets(Path("n.jvpr")), nullptr);
    // Both readers make this check on the stamp before they parse, and the message names the kind
    // of file that was found.
    EXPECT_EQ(LastErrorNumber(), -2901);
    EXPECT_EQ(LastErrorMesg(), "not a Jovira Project file (it is a Jovira bayes net text file)");
    EXPECT_EQ(ReadCore(Path("n.jvpr")), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2901);
    // Clearing after each step makes sure that the next check can't be met by a report left over
    // from this one.
    ClearErrors_ihv(*env, XXX_ERR, false);

    // A newer format version warns and reads.
    WriteFile(Path("v2.jvpr"), "// ~->[JVPR-2]->~\n\nProject Rain {\n\t};\n");
    JovaProject* p = ReadNets(Path("v2.jvpr"));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Rain");
    rept_hv* w = LatestReport(WARNING_ERR, -2902);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Mesg(w), "this Project was stored using a new version of file format (=2). It may not read correctly");
    delete p;
    ClearErrors_ihv(*env, XXX_ERR, false);

    // A container stamp warns; a UTF-16 text warns and is refused by the channel.
    WriteFile(Path("bin.jvpr"), "// ~->[JVPR=1]->~\n\nProject Rain {\n\t};\n");
    p = ReadNets(Path("bin.jvpr"));
    EXPECT_TRUE(Pending(WARNING_ERR, -2900));
    // This result isn't asserted, so it may be null, which delete accepts.
    delete p;
    ClearErrors_ihv(*env, XXX_ERR, false);
    // FF FE is the little-endian UTF-16 byte order mark. The loop then puts a zero byte after each
    // ASCII character, which is how UTF-16 stores it in that byte order.
    std::string wide("\xFF\xFE", 2);
    for (char c : std::string("// ~->[JVPR-1]->~\n")) wide += std::string(1, c) + std::string(1, '\0');
    WriteFile(Path("u16.jvpr"), wide);
    EXPECT_EQ(ReadNets(Path("u16.jvpr")), nullptr);
    EXPECT_TRUE(Pending(WARNING_ERR, -3898));
    ClearErrors_ihv(*env, XXX_ERR, false);
    // An odd-length text after the mark, and bytes that are not UTF-8.
    WriteFile(Path("odd.jvpr"), std::string("\xFF\xFE\x41", 3));
    EXPECT_EQ(ReadNets(Path("odd.jvpr")), nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // C3 opens a two-byte UTF-8 sequence, but 28 is '(' and can't continue it. The bytes stand in
    // a comment line, so the project itself can still be read and a warning is enough.
    WriteFile(Path("bad8.jvpr"), "// ~->[JVPR-1]->~\n\n// \xC3\x28\nProject Rain {\n\t};\n");
    p = ReadNets(Path("bad8.jvpr"));
    ASSERT_NE(p, nullptr);
    rept_hv* enc = LatestReport(WARNING_ERR, -3898);
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(Mesg(enc), "'Jovira Project' files must be in ASCII character encoding, but this file is in other encoding");
    delete p;
    ClearErrors_ihv(*env, XXX_ERR, false);

    // A missing file, a FIFO nobody writes to, and a directory.
    EXPECT_EQ(ReadNets(Path("none.jvpr")), nullptr);
    EXPECT_NE(LastErrorNumber(), 0);
    // Opening a FIFO for reading normally blocks until a writer opens it, so the reader has to
    // refuse it without waiting.
    ASSERT_EQ(mkfifo(Path("fifo.jvpr").c_str(), 0600), 0);
    {
        // Scoped to this one read, so the guard is gone before the directory is tried.
        FifoRescuer rescue(Path("fifo.jvpr"));
        EXPECT_EQ(ReadNets(Path("fifo.jvpr")), nullptr);
    }
    // The directory of the test itself is given as the file to read.
    EXPECT_EQ(ReadCore(dir), nullptr);
}

TEST_F(ProjectTest, NetProjectParserMessages) {
    struct Case {
        const char* body;
        int severity;
        int number;
        // Whether a project comes back in spite of the report. Of these cases just "3Rain" gives
        // none, because a name can't begin with a digit; the other faults are skipped and the
        // project is kept.
        bool made;
    } cases[] = {
        {"Project Rain {\n\tcolor = 3;\n\t};\n", WARNING_ERR, -2893, true},
        {"Project 3Rain {\n\t};\n", ERROR_ERR, -2889, false},
        {"Project Rain ;\n", ERROR_ERR, -2890, true},
        {"Project Rain {\n\t, dummy = 1;\n\t};\n", WARNING_ERR, -2891, true},
        {"Project Rain {\n\tcolor ; \n\t};\n", ERROR_ERR, -2892, true},
        {"Project Rain {\n\tdummy = 1\n\t};\n", WARNING_ERR, -2894, true},
        {"Project Rain {\n\tdummy = 1;\n", NOTICE_ERR, -2895, true},
        {"; Project Rain {\n\t};\n", ERROR_ERR, -2896, true},
        {"Thing X { a = 1; };\nProject Rain {\n\t};\n", WARNING_ERR, -2897, true},
        {"Project Rain {\n\t} x\n", ERROR_ERR, -2898, true},
        {"Project Rain {\n\tWidget W { a = 1; };\n\t};\n", WARNING_ERR, -2911, true},
        {"Project Rain {\n\tBNet 9 { FileName = \"x\"; };\n\t};\n", ERROR_ERR, -2882, true},
        {"Project Rain {\n\tBNet N FileName = \"x\"; };\n\t};\n", ERROR_ERR, -2905, true},
        {"Project Rain {\n\tBNet N { , };\n\t};\n", ERROR_ERR, -2906, true},
        {"Project Rain {\n\tBNet N { FileName \"x\"; };\n\t};\n", ERROR_ERR, -2907, true},
        {"Project Rain {\n\tBNet N { Color = 1; };\n\t};\n", WARNING_ERR, -2908, true},
        {"Project Rain {\n\tBNet N { Color = 1 };\n\t};\n", WARNING_ERR, -2909, true},
        {"Project Rain {\n\tBNet N { Color = 1;", NOTICE_ERR, -2910, true},
    };
    for (const Case& c : cases) {
        JovaProject* p = NetsFrom(c.body);
        // The number of the last report is printed on failure, to show what the parser complained
        // about instead.
        EXPECT_TRUE(Pending(c.severity, c.number)) << c.body << " last: " << LastReportNumber();
        EXPECT_EQ(p != nullptr, c.made) << c.body;
        if (p) {
            // Whatever was skipped in the body or around it, the project must have kept its own
            // name.
            EXPECT_STREQ(p->name, "Rain");
        }
        delete p;
        // Several cases share a severity, and a report left pending could satisfy a later case, so
        // each starts with none.
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // "dummy" is read without a message; the last project of the text is the one returned.
    JovaProject* p = NetsFrom("Project A {\n\tdummy = 1;\n\t};\nProject B {\n\t};\n");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "B");
    // Zero means that nothing at all was reported, not even a notice.
    EXPECT_EQ(LastReportNumber(), 0);
    delete p;
}

TEST_F(ProjectTest, AddNetToProjectChecks) {
    Bnet_bn* a = new Bnet_bn("A", env);
    Bnet_bn* b = new Bnet_bn("B", env);
    // Nothing is current yet, so the call fails before it looks at the net, which still belongs to
    // nobody and can be added below.
    EXPECT_NE(AddNetToProject(a), Okay_rept_hv);
    EXPECT_EQ(LastErrorNumber(), -2884);
    EXPECT_EQ(LastErrorMesg(),
              "can't add net to project, because there is no project open (create one with File -> New Project)");
    JovaProject* other = new JovaProject("Other");
    other->addNet(*b);
    JovaProject* current = new JovaProject("Current");
    // AddNetToProject takes no project: it works on the current one, so this has to come before
    // the calls that should succeed.
    SetProject(current);
    EXPECT_EQ(AddNetToProject(a), Okay_rept_hv);
    EXPECT_EQ(GetProject_Jova(a), current);
    // A second add of the same net is refused, and the sizes checked below show that neither the
    // project's list nor the net's own gained a duplicate.
    EXPECT_NE(AddNetToProject(a), Okay_rept_hv);
    EXPECT_EQ(LastErrorNumber(), -2885);
    EXPECT_EQ(LastErrorMesg(), "net is already part of current project");
    EXPECT_EQ(current->nets.size(), 1u);
    EXPECT_EQ(a->projs.num(), 1);
    // A net can be in one project at a time through this call; the message names the project that
    // already has it.
    EXPECT_NE(AddNetToProject(b), Okay_rept_hv);
    EXPECT_EQ(LastErrorNumber(), -2886);
    EXPECT_EQ(LastErrorMesg(), "can't add net to current project, because it is already part of another project (Other)");
    EXPECT_EQ(current->nets.size(), 1u);
    // There is no current project core either, and that is reported with the same number as for a
    // net project.
    EXPECT_EQ(AddNetToProjectCore(nullptr), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2884);
    // Deleting the current project also unsets it, so no pointer to freed memory stays behind as
    // the current one.
    delete current;   // closes a
    EXPECT_EQ(GetProject_Jova(), nullptr);
    delete other;     // closes b
}

TEST_F(ProjectTest, NewProjectsTakeTheDefaultNameAndBelongToTheCaller) {
    JovaProject* p = NewProject(nullptr);
    ASSERT_NE(p, nullptr);
    // The default name carries a number, which is what lets two new projects made in a row differ.
    EXPECT_THAT(std::string(p->name), ::testing::MatchesRegex("Untitled_[0-9]+"));
    JovaProject* q = NewProject(nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_STRNE(p->name, q->name);
    EXPECT_EQ(GetProject_Jova(), nullptr);   // not made current
    delete p;
    delete q;
    ProjectCore_hv* c = NewProjectCore(nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_THAT(std::string(c->name), ::testing::MatchesRegex("Untitled_[0-9]+"));
    // The core is never made current or handed on, so the test has to delete it.
    delete c;
}

TEST_F(ProjectTest, FailedWriteLeavesTheOldFileWhole) {
    JovaProject p("Rain");
    ASSERT_EQ(Write(p, Path("rain.jvpr")), Okay_rept_hv);
    const std::string old = ReadFile(Path("rain.jvpr"));
    // Holds the bare default name and has no path yet, so a path recorded by the failed write
    // would show.
    JovaProject q("Untitled");
    {
        // Far less than the stamp line alone needs, so the write is sure to fail part way. The
        // limit ends with the block, since the checks after it need normal files again.
        FileSizeLimit limit(8);
        EXPECT_NE(Write(q, Path("rain.jvpr")), Okay_rept_hv);
    }
    EXPECT_EQ(LastErrorNumber(), -2888);
    // Byte for byte the old project: a write that fails must not have truncated or partly replaced
    // the target.
    EXPECT_EQ(ReadFile(Path("rain.jvpr")), old);
    EXPECT_TRUE(q.filePath.empty());   // keeps its previous path
    ClearErrors_ihv(*env, XXX_ERR, false);
    ProjectCore_hv core("Core");
    {
        FileSizeLimit limit(8);
        EXPECT_NE(Write(core, Path("rain.jvpr")), Okay_rept_hv);
    }
    EXPECT_EQ(ReadFile(Path("rain.jvpr")), old);
    EXPECT_TRUE(core.filePath.empty()) << "a core too keeps its previous path";
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A full disk, and a directory that cannot be made.
    EXPECT_NE(Write(p, "/dev/full"), Okay_rept_hv);
    EXPECT_NE(LastErrorNumber(), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A plain file stands where the path needs a directory, so the directory can't be made. This
    // has its own number, apart from the -2888 of a write that failed.
    WriteFile(Path("plain"), "x");
    EXPECT_NE(Write(p, Path("plain/sub.jvpr")), Okay_rept_hv);
    EXPECT_EQ(LastErrorNumber(), -2887);
}

// ---- Project cores ------------------------------------------------------------------

TEST_F(ProjectTest, PartNamesStayUniqueAndFit) {
    ProjectCore_hv core("Core");
    // Constructing a part with the core already puts it in core.parts, without a call to addPart;
    // the six parts counted at the end came in this way.
    auto* a = new BnetProjectPart_hv(&core, "/x/a.dne", nullptr);
    auto* b = new BnetProjectPart_hv(&core, "/x/b.dne", nullptr);
    auto* c = new BnetProjectPart_hv(&core, "/x/c.dne", nullptr);
    // The first to take a name keeps it bare. The later ones get _0 and _1, so the numbers run one
    // behind the order of the parts.
    a->setName("Sensor");
    b->setName("Sensor");
    c->setName("Sensor");
    EXPECT_STREQ(a->name, "Sensor");
    EXPECT_STREQ(b->name, "Sensor_0");
    EXPECT_STREQ(c->name, "Sensor_1");
    // A taken name of 30 characters is shortened so the number fits.
    const std::string longName(30, 'L');
    auto* d = new BnetProjectPart_hv(&core, "/x/d.dne", nullptr);
    auto* e = new BnetProjectPart_hv(&core, "/x/e.dne", nullptr);
    d->setName(longName.c_str());
    e->setName(longName.c_str());
    // 28 characters of the name and the two of "_0" make 30 again, the length that is known to
    // fit.
    EXPECT_EQ(std::string(e->name), longName.substr(0, 28) + "_0");
    auto* f = new BnetProjectPart_hv(&core, "/x/f.dne", nullptr);
    // A null name falls back on the default for this type of part.
    f->setName(nullptr);
    EXPECT_STREQ(f->name, "Net");
    EXPECT_EQ(core.getPartNamed("Sensor_1", "BNet"), c);
    // Asked for a null object, the core gives the first part in its list.
    EXPECT_EQ(core.getPartForObj(nullptr), a);
    EXPECT_EQ(core.parts.size(), 6u);
}

TEST_F(ProjectTest, ThousandsOfPartsOfOneNameAreNumberedPromptly) {
    // A few tens of kilobytes of parts all named alike once took minutes to
    // read: each part searched all the others again for every number tried.
    const int n = 2000;
    std::string body = "Project P {\n\tParts P1 {\n";
    // No number is given in the text, so finding a free one for every part is left entirely to the
    // reader.
    for (int i = 0; i < n; ++i) body += "\t\tBNet S {\n\t\t\tFileRel = \"./s.dne\";\n\t\t\t};\n";
    body += "\t\t};\n\t};\n";
    // Owned by a smart pointer, so the core is freed even when an assertion below leaves the test
    // early.
    std::unique_ptr<ProjectCore_hv> core(CoreFrom(body));
    ASSERT_TRUE(core);
    ASSERT_EQ(core->parts.size(), (size_t)n);
    EXPECT_STREQ(core->parts[0]->name, "S");
    EXPECT_STREQ(core->parts[1]->name, "S_0");
    // Part 0 is "S" and part i is "S_" with i - 1, so the last of 2000, at index 1999, ends in
    // 1998.
    EXPECT_EQ(std::string(core->parts[n - 1]->name), "S_" + std::to_string(n - 2));
}

TEST_F(ProjectTest, PartUsersAndRelease) {
    ProjectCore_hv core("Core");
    // Only the addresses matter: they stand for two distinct users of a part.
    int u1 = 0, u2 = 0;
    auto* part = new BnetProjectPart_hv(&core, "/x/a.dne", &u1);
    // Adding a part that the core already lists just records one more user and hands back the same
    // part.
    EXPECT_EQ(core.addPart(part, &u2), part);
    EXPECT_EQ(core.parts.size(), 1u);   // listed once
    EXPECT_EQ(part->users.size(), 2u);
    // The result tells whether the part has no users left. Both are still there, so it is false.
    EXPECT_FALSE(part->removeRef(nullptr));   // not a user, others remain
    core.releasePart(part, &u1);
    EXPECT_EQ(core.parts.size(), 1u);
    // From here on the pointer is dangling and must not be used again.
    core.releasePart(part, &u2);   // its last user: deleted
    EXPECT_TRUE(core.parts.empty());
    auto* lone = new BnetProjectPart_hv(&core, "/x/b.dne", &u1);
    // Unlike releasePart, removeRef doesn't delete the part even when it reports the last user
    // gone, which is why it can be called again on the next line.
    EXPECT_TRUE(lone->removeRef(&u1));
    EXPECT_TRUE(lone->removeRef(&u2));   // not a user, and the list is empty
    // A null part is accepted and ignored.
    core.releasePart(nullptr, &u1);
}

TEST_F(ProjectTest, CoreRoundTripKeepsEveryPart) {
    WriteFile(Path("a.dne"), NetText("Alpha"));
    WriteFile(Path("b.dne"), NetText("Beta"));
    // The two parts differ in FileRequired, so a reader or writer that fell back on one value for
    // both would be noticed.
    ProjectCore_hv* core = CoreFrom(Core(Part("BNet", "Alpha", "./a.dne", Path("a.dne")) +
                                         Part("BNet", "Beta", "./b.dne", Path("b.dne"), "FALSE")));
    ASSERT_NE(core, nullptr) << LastErrorMesg();
    ASSERT_EQ(core->parts.size(), 2u);
    // Both paths of each part lead to the same existing file, so there is nothing to repair or
    // report.
    EXPECT_EQ(LastReportNumber(), 0);
    ASSERT_EQ(Write(*core, Path("c2.jvpr")), Okay_rept_hv) << LastErrorMesg();
    EXPECT_EQ(ReadFile(Path("c2.jvpr")),
              Head() + Core(Part("BNet", "Alpha", "./a.dne", Path("a.dne")) +
                            Part("BNet", "Beta", "./b.dne", Path("b.dne"), "FALSE")));
    // Deleted before the second reading, so what follows can come from the written file alone.
    delete core;
    // Read again, the written file gives the same parts.
    core = ReadCore(Path("c2.jvpr"));
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(core->parts.size(), 2u);
    EXPECT_STREQ(core->parts[1]->name, "Beta");
    EXPECT_FALSE(core->parts[1]->required);
    delete core;
    // An empty path is filled from the other when written.
    ProjectCore_hv made("Made");
    // Just the absolute path is given. On writing, the relative one is worked out from the
    // directory of m.jvpr, where a.dne lies as well.
    new BnetProjectPart_hv(&made, Path("a.dne").c_str(), nullptr);
    ASSERT_EQ(Write(made, Path("m.jvpr")), Okay_rept_hv);
    EXPECT_THAT(ReadFile(Path("m.jvpr")), HasSubstr("FileRel = \"./a.dne\";"));
}

TEST_F(ProjectTest, CoreVersionFieldsAndPartTypes) {
    // The long field name is taken in these three spellings of upper and lower case, and values
    // above 0.5 raise no message.
    for (const char* v : {"Version = 0.5;", "VersionFileFormat = 0.5;", "VERSIONFILEFORMAT = 1;",
                          "versionfileformat = 2;"}) {
        ProjectCore_hv* core = CoreFrom(Core("", v));
        ASSERT_NE(core, nullptr) << v;
        EXPECT_EQ(LastReportNumber(), 0) << v;
        delete core;
    }
    // The short name has to be written "Version"; in lower case it is an unknown field, which
    // warns but still gives a core.
    ProjectCore_hv* core = CoreFrom(Core("", "version = 0.5;"));
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(Pending(WARNING_ERR, -2893));
    delete core;
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A part of another type is skipped; the next is read.
    WriteFile(Path("b.dne"), NetText("Beta"));
    // The whole block of the unknown part has to be passed over, or its fields would be taken for
    // the start of the next part. Beta has an empty FileAbs, which is filled from its relative
    // path.
    core = CoreFrom(Core(Part("GisImage", "Map", "./m.img", "/no/m.img") + Part("BNet", "Beta", "./b.dne", "")));
    ASSERT_NE(core, nullptr);
    rept_hv* r = LatestReport(WARNING_ERR, -3682);
    ASSERT_NE(r, nullptr);
    EXPECT_THAT(Mesg(r), HasSubstr("unknown Project part 'GisImage'"));
    ASSERT_EQ(core->parts.size(), 1u);
    EXPECT_STREQ(core->parts[0]->name, "Beta");
    EXPECT_EQ(Text(core->parts[0]->absPath), Path("b.dne"));
    delete core;
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Two parts of one name in the file.
    core = CoreFrom(Core(Part("BNet", "Sensor", "./b.dne", "") + Part("BNet", "Sensor", "./b.dne", "") +
                         Part("BNet", "Sensor", "./b.dne", "")));
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(core->parts.size(), 3u);
    // Names from a file follow the rule of setName: Sensor, Sensor_0, Sensor_1.
    EXPECT_STREQ(core->parts[2]->name, "Sensor_1");
    delete core;
}

TEST_F(ProjectTest, PartPathsAreRepaired) {
    ScreenOn();
    WriteFile(Path("b.dne"), NetText("Beta"));
    // An existing FileRel corrects FileAbs, with a message.
    StartOutput();
    // When both paths are given and disagree, the relative one is tried first, so a project moved
    // together with its nets keeps working.
    ProjectCore_hv* core = CoreFrom(Core(Part("BNet", "Beta", "./b.dne", "/elsewhere/b.dne")));
    std::string out = Output();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(Text(core->parts[0]->absPath), Path("b.dne"));
    EXPECT_THAT(out, HasSubstr("Changing part file's absolute path '/elsewhere/b.dne' to '" + Path("b.dne") +
                               "' based on its relative path './b.dne'.\n"));
    delete core;
    // An existing FileAbs corrects FileRel.
    StartOutput();
    // Here the relative path leads nowhere, so the absolute one decides and the relative one is
    // made anew from the project's directory.
    core = CoreFrom(Core(Part("BNet", "Beta", "./gone/b.dne", Path("b.dne"))));
    out = Output();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(Text(core->parts[0]->relPath), "./b.dne");
    EXPECT_THAT(out, HasSubstr("Changing part file's relative path './gone/b.dne' to './b.dne' based on its absolute "
                               "path '" + Path("b.dne") + "'.\n"));
    delete core;
    // Neither exists, but the file is beside the project file.
    StartOutput();
    // The last resort uses the bare file name: b.dne is looked for next to the project file, and
    // then both paths are replaced.
    core = CoreFrom(Core(Part("BNet", "Beta", "../old/b.dne", "/old/b.dne")));
    out = Output();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(Text(core->parts[0]->absPath), Path("b.dne"));
    EXPECT_EQ(Text(core->parts[0]->relPath), "./b.dne");
    EXPECT_THAT(out, HasSubstr("because file wasn't there, but one was found in directory of project file '" + dir +
                               "'.\n"));
    delete core;
    // A missing part that is not required stays, with a message.
    StartOutput();
    // FileRequired is FALSE, so the missing file gives a line of output and the part keeps its
    // place in the list.
    core = CoreFrom(Core(Part("BNet", "Gone", "", "/no/where/gone.dne", "FALSE")));
    out = Output();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->parts.size(), 1u);
    EXPECT_THAT(out, HasSubstr("File '/no/where/gone.dne' was not found.\n"));
    delete core;
}

TEST_F(ProjectTest, PathsBeginningWithTheUtf16MarkStayBytes) {
    // Paths are 8-bit texts: bytes FF FE at their start are not read as a
    // 16-bit text running past the path's end.
    const std::string odd = "\xFF\xFEx";
    // Neither path exists, and the part isn't required, so it is kept with the paths just as they
    // were read.
    ProjectCore_hv* core = CoreFrom(Core(Part("BNet", "U", odd, odd + "/y", "FALSE")));
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(core->parts.size(), 1u);
    EXPECT_EQ(Text(core->parts[0]->relPath), odd);
    ASSERT_EQ(Write(*core, Path("u.jvpr")), Okay_rept_hv);
    delete core;
    core = ReadCore(Path("u.jvpr"));   // written escaped, read back as the same bytes
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(core->parts.size(), 1u);
    EXPECT_EQ(Text(core->parts[0]->absPath), odd + "/y");
    delete core;
}

TEST_F(ProjectTest, RequiredPartMissingWithoutUserInput) {
    // With no user to ask for the file, a missing required part becomes an error report instead of
    // a question.
    env->userInputMode = 0;
    ProjectCore_hv* core = CoreFrom(Core(Part("BNet", "Gone", "./gone.dne", "/no/where/gone.dne") +
                                         Part("BNet", "Also", "", "")));
    ASSERT_NE(core, nullptr);
    // Even a required part that can't be found stays in the list, so writing the core again
    // wouldn't lose it.
    EXPECT_EQ(core->parts.size(), 2u);
    rept_hv* r = LatestReport(ERROR_ERR, -3698);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Mesg(r), "can't find BNet part file ''");   // the last, with no paths at all
    EXPECT_EQ(Text(core->parts[0]->absPath), "/no/where/gone.dne");   // keeps its paths
    EXPECT_NE(core->parts[0]->verifyFileExists(), Okay_rept_hv);
    // The message quotes the relative path although the part has an absolute one too.
    EXPECT_EQ(LastErrorMesg(), "can't find BNet part file './gone.dne'");
    delete core;
}

TEST_F(ProjectTest, CoreParserMessages) {
    struct Case {
        // The cases below put one fault each into the Parts block or beside it. Where a part is
        // read in full it has FileRequired = FALSE, so that a missing file isn't an error on top
        // of the fault being tested.
        std::string body;
        int severity;
        int number;
    } cases[] = {
        {"Project Pc {\n\tParts 1P {\n\t\t};\n\t};\n", ERROR_ERR, -3678},
        {"Project Pc {\n\tParts P1 ;\n\t};\n", ERROR_ERR, -3679},
        {"Project Pc {\n\tParts P1 {\n\t\t, };\n\t};\n", WARNING_ERR, -3680},
        {"Project Pc {\n\tParts P1 {\n\t\tBNet , N { };\n\t\t};\n\t};\n", WARNING_ERR, -3681},
        {"Project Pc {\n\tParts P1 {\n\t\tBNet N { FileRequired = FALSE; }\n\t\t};\n\t};\n", WARNING_ERR, -3683},
        {"Project Pc {\n\tParts P1 {\n", NOTICE_ERR, -3684},
        {"Project Pc {\n\tThing T { };\n\t};\n", WARNING_ERR, -2911},
        {"Project Pc {\n\tParts P1 {\n\t\tBNet N { FileRequired = FALSE; Color = 2; };\n\t\t};\n\t};\n", WARNING_ERR,
         -2908},
    };
    for (const Case& c : cases) {
        ProjectCore_hv* core = CoreFrom(c.body);
        EXPECT_TRUE(Pending(c.severity, c.number)) << c.body << " last: " << LastReportNumber();
        // Stricter than the table for net projects: there is no case here in which the core may be
        // lost.
        ASSERT_NE(core, nullptr) << c.body;
        EXPECT_STREQ(core->name, "Pc");
        delete core;
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // A part whose name is illegal takes the default name, so that the file
    // written from it reads back with every part.
    ProjectCore_hv* core =
        CoreFrom(Core("\t\tBNet Sensor$ {\n\t\t\tFileRequired = FALSE;\n\t\t\t};\n" + Part("BNet", "B", "", "", "FALSE")));
    ASSERT_NE(core, nullptr);
    // Reported as an error, yet the part is kept. '$' can't stand in a name, and a part written
    // back with it would be refused again.
    EXPECT_TRUE(Pending(ERROR_ERR, -2882));
    ASSERT_EQ(core->parts.size(), 2u);
    EXPECT_STREQ(core->parts[0]->name, "Net");
    ASSERT_EQ(Write(*core, Path("w.jvpr")), Okay_rept_hv);
    delete core;
    ClearErrors_ihv(*env, XXX_ERR, false);
    core = ReadCore(Path("w.jvpr"));
    ASSERT_NE(core, nullptr);
    // Both parts come back, which shows that the replacement name was written in a form the reader
    // accepts.
    EXPECT_EQ(core->parts.size(), 2u);
    delete core;
}

}  // namespace

namespace {

// ---- The .properties companion of a net saved under a new name -----------------------

TEST_F(ProjectTest, PropertiesFileIsDuplicated) {
    WriteFile(Path("net.dne"), NetText("Alpha"));
    WriteFile(Path("net.properties"), "color=blue\n");
    // An older companion already stands at the target, so the copy has to replace it and not
    // merely create a file.
    WriteFile(Path("copy.properties"), "old\n");
    env->userInputMode = 0;   // the default, yes, is taken
    // The arguments are the paths of the nets; the companions are found by putting .properties in
    // place of the extension. copy.dne itself needn't exist.
    EXPECT_EQ(DuplicatePropertiesFile(Path("net.dne").c_str(), Path("copy.dne").c_str()), Okay_rept_hv);
    EXPECT_EQ(ReadFile(Path("copy.properties")), "color=blue\n");
    // No companion: nothing is made.
    EXPECT_EQ(DuplicatePropertiesFile(Path("other.dne").c_str(), Path("new.dne").c_str()), Okay_rept_hv);
    // "<missing>" is what ReadFile gives here for a file that doesn't exist, which tells it apart
    // from an empty one.
    EXPECT_EQ(ReadFile(Path("new.properties")), "<missing>");
    // A failed copy leaves the target whole.
    WriteFile(Path("big.properties"), std::string(4096, 'x'));
    {
        // 4096 bytes against a limit of 64, so the copy breaks off after it has begun, and the
        // target must still hold the text of the first copy.
        FileSizeLimit limit(64);
        EXPECT_NE(DuplicatePropertiesFile(Path("big.dne").c_str(), Path("copy.dne").c_str()), Okay_rept_hv);
    }
    EXPECT_EQ(ReadFile(Path("copy.properties")), "color=blue\n");
}

}  // namespace

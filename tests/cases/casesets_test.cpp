// Casesets: the data-source kind of a path, names made unique, the one file
// a caseset holds (copied from the host's stream, written back out), the
// check-only functions and their argument errors, and the layout of a text
// case file (positions and IDs of its cases) against the cases the row
// reader finds in the same file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cases/caselists.h"
#include "cases/caseset.h"
#include "cases/setting.h"
#include "cases/casefile_fixture.h"
#include "textio/filenames.h"

namespace {

// Exercises casesets at two levels: through the handle functions, where a failure shows up as an
// error number fetched with TakeError, and directly on Caseset objects, where it shows up as a
// returned or thrown report. Handles made with NewCs collect in one list that TearDown empties,
// while the layout tests own their Caseset objects themselves. Most inputs are memory streams
// whose name supplies the extension and whose text supplies the cases; real paths appear where a
// device, a vanished file or path comparison matters. The API check level is shared state, so
// tests that change it put it back to 3 before they end.
class CasesetTest : public CaseFileTest {
protected:
    std::vector<caseset_cs*> made;

    void TearDown() override {
        // The casesets go before the base fixture's own teardown, so they never outlive what that
        // releases.
        for (caseset_cs* c : made) DeleteCaseset_cs(c);
        CaseFileTest::TearDown();
    }
    caseset_cs* NewCs(const char* name) {
        caseset_cs* c = NewCaseset_cs(name, env);
        // A refused name gives a null handle, which is returned for the test to check but not kept
        // for deletion.
        if (c) made.push_back(c);
        return c;
    }
    // A kept memory stream holding `text`, set even when it is empty.
    stream_hv* MemStream(const char* name, const std::string& text) {
        stream_hv* s = Keep(NewMemoryStream_hv(name, env, nullptr));
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        return s;
    }
};

TEST_F(CasesetTest, DataSourceKindByExtension) {
    // Case is ignored, and only the last extension of the last path component counts: "x.txt.bak"
    // and "dir.txt/file" are both kind 0 although each contains ".txt".
    struct Case {
        const char* path;
        int kind;
    } cases[] = {
        {"a/b.TXT", 1}, {"x.cas", 1}, {"x.Csv", 1}, {"x.tsv", 1}, {"x.tab", 1}, {"x.uvf", 1},
        {"x.KBC", 2},   {"x.accdb", 3}, {"x.mdb", 3}, {"x.xlsx", 4}, {"x.XLS", 4},
        {"x.case", 0},  {"noext", 0},   {"dir.txt/file", 0}, {"x.txt.bak", 0}, {"x.", 0},
    };
    for (const Case& c : cases) {
        // The stream is empty, so the kind can come from nothing but the name.
        auto s = Mem(c.path, "");
        EXPECT_EQ(GetDataSourceOfFile(*s), c.kind) << c.path;
    }
}

TEST_F(CasesetTest, NamesStarMadeUniqueIllegalRefusedFromLevelThree) {
    caseset_cs* a = NewCs("cs*");
    caseset_cs* b = NewCs("cs*");
    ASSERT_TRUE(a && b);
    const std::string na = a->name, nb = b->name;
    // rfind with position 0 can match only at the start, so this is a prefix test: the star is
    // replaced and the "cs" before it stays.
    EXPECT_EQ(na.rfind("cs", 0), 0u);
    EXPECT_EQ(nb.rfind("cs", 0), 0u);
    EXPECT_NE(na, nb);
    EXPECT_GT(na.size(), 2u);
    EXPECT_EQ(std::string(NewCs("plain")->name), "plain");
    // A null name and an empty one both leave the caseset unnamed, with a null name and no error.
    EXPECT_EQ(NewCs(nullptr)->name, nullptr);
    EXPECT_EQ(NewCs("")->name, nullptr);
    EXPECT_EQ(TakeError(), 0);
    // The same illegal name is tried at each level. At 1 and 2 the caseset is made and keeps "9
    // bad name" as given; at 3 and 4 the result is null and the error is -5118.
    for (int level : {1, 2, 3, 4}) {
        SetAPICheckLevel_hv(level);
        caseset_cs* bad = NewCs("9 bad name");
        EXPECT_EQ(TakeError(), level >= 3 ? -5118 : 0) << level;
        EXPECT_EQ(bad == nullptr, level >= 3);
        if (bad) {
            EXPECT_EQ(std::string(bad->name), "9 bad name");
        }
    }
    SetAPICheckLevel_hv(3);
}

TEST_F(CasesetTest, DeleteTwiceAndOtherHandles) {
    DeleteCaseset_cs(nullptr);
    EXPECT_EQ(TakeError(), 0);
    // Made without NewCs on purpose: in the list it would be deleted once more by TearDown.
    caseset_cs* c = NewCaseset_cs("gone", env);
    DeleteCaseset_cs(c);
    EXPECT_EQ(TakeError(), 0);
    DeleteCaseset_cs(c);   // looked up, never read
    EXPECT_EQ(TakeError(), -5177);
    stream_hv* s = MemStream("x.cas", "A\nyes\n");
    AddFileToCaseset_cs(c, s, 1, nullptr);
    EXPECT_EQ(TakeError(), -5177);
    // A live handle of another kind gives the same error as a deleted caseset, so the lookup
    // checks what a handle stands for and not only that it exists.
    AddFileToCaseset_cs(reinterpret_cast<caseset_cs*>(s), s, 1, nullptr);
    EXPECT_EQ(TakeError(), -5177);
}

TEST_F(CasesetTest, OneFileCopiedFromTheHostAndWrittenBack) {
    caseset_cs* c = NewCs("cs");
    stream_hv* out = MemStream("out.cas", "");
    // Writing a caseset that has no file yet is no error and writes nothing.
    WriteCaseset_cs(c, out, nullptr);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(Contents(out), "");

    const std::string first = "A\tB\nyes\tlo\nno\thi\n";
    stream_hv* host = NewMemoryStream_hv("first.cas", env, nullptr);
    SetStreamContents_hv(host, first.data(), (long long)first.size(), 1);
    // The weight 2.5 is stored with the file and comes back through the second argument of
    // getFileFavorText at the end of the test.
    AddFileToCaseset_cs(c, host, 2.5, nullptr);
    EXPECT_EQ(TakeError(), 0);
    DeleteStream_hv(host);   // the caseset holds its own copy

    stream_hv* second = MemStream("second.cas", "A\nyes\n");
    std::string mesg;
    AddFileToCaseset_cs(c, second, 1, nullptr);
    EXPECT_EQ(TakeError(&mesg), -3368);
    EXPECT_EQ(mesg, "with this version of >-Jovira, you can only add 1 file to a >-Caseset, so can't add file 'second.cas'");
    EXPECT_EQ(Contents(second), "A\nyes\n");   // still the host's, unchanged

    WriteCaseset_cs(c, out, nullptr);
    // TakeError also clears what it returns: the -3368 taken above is gone, so 0 here speaks for
    // this write alone.
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(Contents(out), first);
    double w = 0;
    EXPECT_NE(c->getFileFavorText(0, &w), nullptr);
    EXPECT_EQ(w, 2.5);
}

TEST_F(CasesetTest, WrittenToFilesFullDevicesAndVanishedFiles) {
    const std::string text = "A\nyes\nno\n";
    caseset_cs* c = NewCs("cs");
    AddFileToCaseset_cs(c, MemStream("in.cas", text), 1, nullptr);
    stream_hv* f = NewFileStream_hv(Path("out.cas").c_str(), env, nullptr);
    streams.push_back(f);
    WriteCaseset_cs(c, f, nullptr);
    EXPECT_EQ(TakeError(), 0);
    // The file is read while its stream still exists, so the write must have put the bytes on disk
    // without waiting for the stream to be deleted.
    EXPECT_EQ(ReadFile(Path("out.cas")), text);
    // A full device: the error of the write, and nothing pretended.
    stream_hv* full = NewFileStream_hv("/dev/full", env, nullptr);
    streams.push_back(full);
    // On Linux, /dev/full can be opened but answers writes with "no space left on device".
    WriteCaseset_cs(c, full, nullptr);
    EXPECT_LT(TakeError(), 0);
    // A caseset whose file is gone: the read error, the destination untouched.
    caseset_cs* d = NewCs("cs");
    WriteFile(Path("tmp.cas"), text);
    stream_hv* tmp = NewFileStream_hv(Path("tmp.cas").c_str(), env, nullptr);
    streams.push_back(tmp);
    AddFileToCaseset_cs(d, tmp, 1, nullptr);
    // The order matters: the file exists when it is added and is gone before the write, so it is
    // the write that has to find it missing.
    std::remove(Path("tmp.cas").c_str());
    // The old contents "keep" would be lost if the destination were cleared before the source had
    // been read.
    stream_hv* out = MemStream("o.cas", "keep");
    WriteCaseset_cs(d, out, nullptr);
    EXPECT_LT(TakeError(), 0);
    EXPECT_EQ(Contents(out), "keep");
}

TEST_F(CasesetTest, CheckOnlyFunctionsCheckThenSayNotAvailable) {
    caseset_cs* c = NewCs("cs");
    nodelist_bn* list = NewNodeList2_bn(0, net);
    AddNodeToList_bn(A, list, -10);
    setting_bn* s = NewSetting_bn(list, false);
    const std::string empty16 = Utf16(u"");
    struct Case {
        const char* what;
        std::function<void()> call;
        // The errors expected at check levels 3 and 4. They differ where an option string "x" is
        // passed, because only level 4 rejects it: "copy" gives -2195 at 3 but -5706 at 4. Null
        // handles and a negative index fail alike at both.
        int level3, level4;
    } cases[] = {
        {"nth", [&] { EXPECT_EQ(GetNthCase_cs(c, 5, nullptr), 0); }, -2195, -2195},
        {"nth negative", [&] { EXPECT_EQ(GetNthCase_cs(c, -1, nullptr), 0); }, -5251, -5251},
        {"nth null", [&] { EXPECT_EQ(GetNthCase_cs(nullptr, 0, nullptr), 0); }, -5176, -5176},
        {"nth options", [&] { GetNthCase_cs(c, 0, "x"); }, -2195, -5707},
        {"nth empty utf16", [&] { GetNthCase_cs(c, 0, empty16.c_str()); }, -2195, -2195},
        {"count", [&] { EXPECT_EQ(GetNumberCases_cs(c), -1); }, -2195, -2195},
        {"count null", [&] { EXPECT_EQ(GetNumberCases_cs(nullptr), -1); }, -5176, -5176},
        {"copy net first", [&] { EXPECT_EQ(CopyToMemoryCaseset_cs(nullptr, nullptr, nullptr), nullptr); }, -5104, -5104},
        {"copy", [&] { EXPECT_EQ(CopyToMemoryCaseset_cs(c, net, "x"), nullptr); }, -2195, -5706},
        {"add case", [&] { AddCaseToCaseset_cs(c, s, "x"); }, -2195, -5708},
        {"add null setting", [&] { AddCaseToCaseset_cs(c, nullptr, nullptr); }, -5157, -5157},
        {"findings case", [&] { EXPECT_EQ(GetFindingsCase_bn(net, "x"), nullptr); }, -2195, -5710},
        {"enter case", [&] { EnterCase_bn(net, s, "x"); }, -2195, -5709},
        {"enter null net", [&] { EnterCase_bn(nullptr, s, nullptr); }, -5104, -5104},
        {"add file options", [&] { AddFileToCaseset_cs(c, MemStream("x.cas", ""), 1, "x"); }, -3368, -5239},
        {"write options", [&] { WriteCaseset_cs(c, MemStream("y.cas", ""), "x"); }, 0, -5240},
        {"add null stream", [&] { AddFileToCaseset_cs(c, nullptr, 1, nullptr); }, -5103, -5103},
    };
    // The caseset holds a file first, so that adding one more is refused.
    AddFileToCaseset_cs(c, MemStream("held.cas", "A\nyes\n"), 1, nullptr);
    for (int level : {3, 4}) {
        SetAPICheckLevel_hv(level);
        // Two rows differ from the usual -2195 at level 3: "add file options" gets -3368 because
        // the caseset already holds a file, and "write options" gets 0 because the write goes
        // through. At level 4 the options are rejected before either point is reached.
        for (const Case& k : cases) {
            k.call();
            // Taking the error after each call leaves none behind for the next row.
            EXPECT_EQ(TakeError(), level == 3 ? k.level3 : k.level4) << k.what << " at level " << level;
        }
    }
    SetAPICheckLevel_hv(3);
    // A setting holding an impossible condition is refused, and no finding
    // is entered either way.
    SetSettingState_bn(s, A, 1);
    EnterCase_bn(net, s, nullptr);
    EXPECT_EQ(TakeError(), -2195);
    // The state is set directly in the setting, without going through SetSettingState_bn. The
    // changed error shows that the conditions are checked before the call answers that it is not
    // available.
    s->value(0).state = IMPOSS_STATE_bn;
    EnterCase_bn(net, s, nullptr);
    EXPECT_EQ(TakeError(), -5169);
    EXPECT_EQ(GetNodeFinding_bn(A), UNDEF_STATE);
    DeleteSetting_bn(s);
    DeleteNodeList_bn(list);
}

// ---- Layout ---------------------------------------------------------------------------------------

// The layout of a text held as the caseset's file, read through a channel.
struct Layout {
    std::unique_ptr<Caseset> cs;
    // Belongs to the caseset, which keeps its layout, so it may be used only as long as cs lives.
    CaseFileInfo_hv* info = nullptr;
};

// Works on Caseset objects directly, so nothing here enters the list of handles that TearDown
// deletes.
class CaseLayoutTest : public CasesetTest {
protected:
    Layout LayoutOf(const char* name, const std::string& text) {
        Layout out;
        out.cs.reset(new Caseset(nullptr));
        // release() hands the stream over to the caseset, which owns it from here on; the file is
        // then fetched back by index to open its channel.
        out.cs->addCasesTextFile(Mem(name, text).release(), 1.0);
        FileSpec_hv* f = out.cs->getFileFavorText(0, nullptr);
        InChannel_hv* chan = OpenCaseFileChan(*f, false);
        out.info = out.cs->getFileInfo(0, *chan, net, nullptr);
        return out;
    }
    // The row reader's positions of the same text (an oracle independent of
    // the counting).
    std::vector<int64_t> RowPositions(const char* name, const std::string& text) {
        auto f = Mem(name, text);
        InChannel_hv* chan = OpenCaseFileChan(*f, false);
        BndList_bn cols;
        int id = -1, nc = -1;
        // The heading is read first so that the loop below starts at the first case and the
        // heading's own line yields no position.
        ReadCaseFileHeading(*f, net, cols, &id, &nc, DONT_ADD_NEW, nullptr, nullptr);
        std::vector<int64_t> posns;
        strin_hv line;
        int64_t start = 0;
        // Each call sets start to the offset where the line it returns begins.
        while (const char* p = NextDataLine(*chan, line, &start, nullptr)) {
            (void)p;
            posns.push_back(start);
        }
        return posns;
    }
};

TEST_F(CaseLayoutTest, PositionsCountOnlyDataLines) {
    const std::string text =
        "// stamp\n"
        "\n"
        "A\tB\n"
        "\n"
        "// a comment line\n"
        "yes\tlo\n"
        "| a bar comment\n"
        "   /* opened here\n"
        " still inside */ \n"
        "/* inline */ no\tmid\n"
        "\tlo\n"          // a tab-led line holds a case
        "  // indented comment\n"
        "yes\thi";          // no final line end
    Layout l = LayoutOf("lay.cas", text);
    ASSERT_NE(l.info, nullptr);
    EXPECT_EQ(l.info->numCols, 2);
    EXPECT_EQ(l.info->numCases, 4);
    // The first case is at offset 33: 9 for the stamp line, 1 for the blank, 4 for the heading, 1
    // for the blank and 18 for the comment. A case after an inline comment starts at the comment,
    // not at its first value. The tab-led line is searched with its preceding line end, since
    // "\tlo\n" alone would match inside the first case; the 1 added steps over that line end.
    const std::vector<int64_t> want = {(int64_t)text.find("yes\tlo"), (int64_t)text.find("/* inline"),
                                       (int64_t)text.find("\n\tlo\n") + 1, (int64_t)text.find("yes\thi")};
    EXPECT_EQ(l.info->casePosns, want);
    EXPECT_EQ(l.info->casePosns, RowPositions("lay.cas", text));
    EXPECT_FALSE(l.info->idsDefined);
    // Asked again, nothing is read: the layout is kept.
    CaseFileInfo_hv* again = l.cs->getFileInfo(0);
    // Equal pointers, not just equal contents: the second call passes no channel and gets the same
    // object.
    EXPECT_EQ(again, l.info);
}

TEST_F(CaseLayoutTest, IdsFromTheIdColumn) {
    const std::string text =
        "A B IDnum\n"
        "yes lo 17\n"
        "no mid x\n"                       // no digits: 0
        "yes hi -5\n"
        "no lo 99999999999999999999\n"     // past the 64-bit range: no ID
        "no lo 9223372036854775807\n"
        "yes\n";                           // too short a line: no ID
    Layout l = LayoutOf("ids.txt", text);
    ASSERT_NE(l.info, nullptr);
    // Columns count from 0, so IDnum is the third.
    EXPECT_EQ(l.info->idnumCol, 2);
    EXPECT_EQ(l.info->numCases, 6);
    ASSERT_TRUE(l.info->idsDefined);
    // An ID of -1 means none. The largest 64-bit value is still kept as an ID, while the 20-digit
    // number above it is out of range and gives -1.
    EXPECT_EQ(l.info->caseIDs, (std::vector<int64_t>{17, 0, -5, -1, INT64_MAX, -1}));
}

TEST_F(CaseLayoutTest, AccessorsOutsideTheSources) {
    Caseset none(nullptr);
    // A marker value: a lookup that finds no source must leave the weight argument untouched, so
    // it is still -7 after each failed call.
    double w = -7;
    EXPECT_EQ(none.getFileFavorText(0, &w), nullptr);
    EXPECT_EQ(none.getFileFavorDB(0, &w), nullptr);
    EXPECT_EQ(none.getFileName(0), nullptr);
    EXPECT_EQ(w, -7);
    // Without a source derive throws, whereas a bad row is reported through its return value.
    EXPECT_THROW(none.derive(List({A}), net), rept_hv*);
    auto f = Mem("one.cas", "A\nyes\n");
    FileSpec_hv* held = new FileSpec_hv(*f);
    Caseset one(nullptr, held, 3.0);
    // With one source, index 0 is the only valid one; -1 and 1 test just outside each end.
    for (int i : {-1, 1}) {
        EXPECT_EQ(one.getFileFavorText(i, &w), nullptr);
        EXPECT_EQ(one.getFileFavorDB(i, &w), nullptr);
        EXPECT_EQ(one.getFileName(i), nullptr);
    }
    EXPECT_EQ(w, -7);
    EXPECT_EQ(one.getFileFavorDB(0, &w), held);
    EXPECT_EQ(w, 3.0);
    // No channel has been passed and no layout read so far, so there is none to return.
    EXPECT_EQ(one.getFileInfo(0), nullptr);
    EXPECT_FALSE(none.isForFile(*f));
    EXPECT_TRUE(one.isForFile(*held));
    EXPECT_FALSE(one.isForFile(*f));   // another memory stream, equal contents
    // Confirms that nothing is pending, so the -2670 below can come only from the refused second
    // source.
    EXPECT_EQ(TakeReport(), 0);
    // A second source of either kind is refused and deleted.
    EXPECT_THROW(one.addCasesFile(new FileSpec_hv(*f), 1), rept_hv*);
    EXPECT_EQ(TakeReport(), -2670);
    EXPECT_EQ(one.numSources(), 1);
}

TEST_F(CaseLayoutTest, SameFileByPath) {
    WriteFile(Path("f.cas"), "A\nyes\n");
    FileSpec_hv* held = new FileSpec_hv(NewCopy(Path("f.cas").c_str()), env);
    Caseset cs(nullptr, held, 1.0);
    FileSpec_hv same(NewCopy(Path("f.cas").c_str()), env);
    FileSpec_hv other(NewCopy(Path("g.cas").c_str()), env);
    // Two separate FileSpec_hv objects match because their paths are equal, unlike memory streams.
    // The path g.cas is never created, so the comparison works without the file existing.
    EXPECT_TRUE(cs.isForFile(same));
    EXPECT_FALSE(cs.isForFile(other));
}

TEST_F(CaseLayoutTest, DeriveDropsEmptyCasesAndTakesTheWeight) {
    // Ten cases; the third and the eighth hold nothing for A and B.
    const std::string text =
        "A\tB\tD\n"
        "yes\tlo\t*\n"
        "no\tmid\t*\n"
        "*\t*\t#1\n"
        "yes\t*\t*\n"
        "*\thi\t*\n"
        "no\tlo\t*\n"
        "yes\tmid\t*\n"
        "*\t*\t*\n"
        "no\thi\t*\n"
        "yes\tlo\t*\n";
    Caseset cs(nullptr);
    cs.addCasesTextFile(Mem("ten.cas", text).release(), 4.0);
    EXPECT_EQ(cs.derive(List({A, B}), net), nullptr);
    ASSERT_NE(cs.cases, nullptr);
    // Ten rows less the third and the eighth. The third does hold a value, but for D, which is not
    // among the nodes asked for.
    EXPECT_EQ(cs.cases->cases.num(), 8);
    // The weight given with the file becomes the frequency multiplier of the whole list.
    EXPECT_EQ(cs.cases->freqMult, 4.0);
    // Index 2 is the fourth row because the dropped third row leaves no gap.
    EXPECT_EQ(cs.cases->cases[2]->getState(0), 0);   // the fourth row: yes, *
    EXPECT_EQ(cs.cases->cases[2]->getState(1), UNDEF_STATE);
    // Derived again over other nodes, the list is replaced.
    EXPECT_EQ(cs.derive(List({D}), net), nullptr);
    // Over D alone only the third row, with its #1, has anything to say; the other nine are
    // dropped.
    EXPECT_EQ(cs.cases->cases.num(), 1) << TakeReport();
    // A bad row ends the reading with its error passed on.
    Caseset bad(nullptr);
    // The second row has three values under a heading of two columns.
    bad.addCasesTextFile(Mem("bad.cas", "A\tB\nyes\tlo\nyes\tlo\textra\n").release(), 1.0);
    rept_hv* r = bad.derive(List({A, B}), net);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2087);
    // The row read before the bad one stays in the list, so after an error the list may be partly
    // filled.
    EXPECT_EQ(bad.cases->cases.num(), 1);
    TakeReport();
}

}  // namespace

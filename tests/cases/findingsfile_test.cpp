// The findings-file functions: the two setters and the rules binding them,
// walking a case file into findings by position codes (against the rows the
// file holds, read back from the findings), one undo taking back a case,
// bad rows and files ending the walk with an error pending, and rows
// appended from findings that read back as the findings written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cases/caseset.h"
#include "cases/casefile_fixture.h"
#include "cases/findingsfile.h"
#include "editing/undo.h"
#include "support/net_text.h"
#include "tables/value.h"

namespace {

class FindingsFileTest : public CaseListTest {
protected:
    // The findings of A, B and C as states (C by its real value's state).
    std::vector<int> States() { return {A->finding.state, B->finding.state, C->finding.state}; }
};

using V = std::vector<int>;
constexpr int U = UNDEF_STATE;

TEST_F(FindingsFileTest, SettersQueryAndGuardEachOther) {
    EXPECT_EQ(SetMissingDataChar_hv(-1, env), '*');
    EXPECT_EQ(SetMissingDataChar_hv('?', env), '*');
    EXPECT_EQ(SetMissingDataChar_hv(-1, env), '?');
    EXPECT_EQ(SetCaseFileDelimChar_hv(-1, env), '\t');
    std::string mesg;
    EXPECT_EQ(SetMissingDataChar_hv(0, env), '?');
    EXPECT_EQ(TakeError(&mesg), -5577);
    EXPECT_NE(mesg.find("unless the delimeter is a comma"), std::string::npos);
    EXPECT_EQ(SetMissingDataChar_hv(-1, env), '?');
    EXPECT_EQ(SetCaseFileDelimChar_hv(',', env), '\t');
    EXPECT_EQ(SetMissingDataChar_hv(0, env), '?');
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(SetCaseFileDelimChar_hv('\t', env), ',');
    EXPECT_EQ(TakeError(), -5575);
    EXPECT_EQ(SetCaseFileDelimChar_hv(-1, env), ',');
    struct Case {
        int (*fn)(int, environ_hv*);
        int arg, error;
    } bad[] = {
        {SetMissingDataChar_hv, 'x', -5576}, {SetMissingDataChar_hv, 300, -5576}, {SetMissingDataChar_hv, -2, -5576},
        {SetCaseFileDelimChar_hv, ';', -5574}, {SetCaseFileDelimChar_hv, 0, -5574},
    };
    for (const Case& c : bad) {
        const int before = c.fn(-1, env);
        EXPECT_EQ(c.fn(c.arg, env), before);
        EXPECT_EQ(TakeError(), c.error) << c.arg;
        EXPECT_EQ(c.fn(-1, env), before);
    }
    // Below level 2 anything is stored.
    SetAPICheckLevel_hv(1);
    EXPECT_EQ(SetMissingDataChar_hv('x', env), 0);
    SetAPICheckLevel_hv(3);
    EXPECT_EQ(SetMissingDataChar_hv(-1, env), 'x');
}

const std::string Three =
    "IDnum\tA\tB\tC\n"
    "11\tyes\tlo\t5\n"
    "// a comment between rows\n"
    "12\tno\t*\t15\n"
    "13\t*\thi\t*\n";

TEST_F(FindingsFileTest, WalkByPositionCodes) {
    stream_hv* f = MemStream("three.cas", Three);
    long long id = 0;
    double freq = 0;
    // The first case twice.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, f, 0, list, &id, &freq), (long long)Three.find("11\t"));
        EXPECT_EQ(id, 11);
        EXPECT_EQ(freq, 1.0);
        EXPECT_EQ(States(), (V{0, 0, 0}));
    }
    // Then the rest in order, then the end with the last findings kept.
    const V want[2] = {{1, U, 1}, {U, 2, U}};
    std::vector<long long> posns;
    for (const V& w : want) {
        posns.push_back(ReadNetFindings3_bn(CASE_POSN_NEXT, f, 0, list, &id, nullptr));
        EXPECT_EQ(States(), w);
    }
    EXPECT_EQ(posns, (std::vector<long long>{(long long)Three.find("12\t"), (long long)Three.find("13\t")}));
    EXPECT_EQ(id, 13);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_NEXT, f, 0, list, &id, &freq), NO_MORE_CASES);
        EXPECT_EQ(id, -1);
        EXPECT_EQ(States(), (V{U, 2, U}));
    }
    EXPECT_EQ(TakeError(), 0);
    // A position returned reads its case again.
    EXPECT_EQ(ReadNetFindings3_bn(posns[0], f, 0, list, &id, nullptr), posns[0]);
    EXPECT_EQ(States(), (V{1, U, 1}));
    EXPECT_EQ(id, 12);
    // The net's caseset is now this file, its case index -1 after a later case.
    ASSERT_NE(net->casefile, nullptr);
    EXPECT_STREQ(net->casefile->getFileName(0), "three.cas");
    EXPECT_EQ(net->caseIndex, -1);
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, f, 0, list, nullptr, nullptr), (long long)Three.find("11\t"));
    EXPECT_EQ(net->caseIndex, 0);
    // NO_MORE_CASES passed in is an error, and the end again.
    long long p = NO_MORE_CASES;
    ReadNetFindings_bn(&p, f, list, nullptr, nullptr);
    EXPECT_EQ(p, NO_MORE_CASES);
    EXPECT_EQ(TakeError(), -2358);
}

// A call refused before any case is read writes its ID and frequency
// outputs as none (-1), in each of the three readers.
TEST_F(FindingsFileTest, RefusedReadsWriteNoIdAndNoFrequency) {
    stream_hv* f = MemStream("three.cas", Three);
    stream_hv* gone = NewMemoryStream_hv("gone.cas", env, nullptr);
    DeleteStream_hv(gone);
    for (stream_hv* file : {(stream_hv*)nullptr, gone, (stream_hv*)(void*)net}) {
        for (int reader = 0; reader < 3; ++reader) {
            SCOPED_TRACE(reader);
            long long id = 77, posn = CASE_POSN_FIRST;
            double freq = 7;
            if (reader == 0) {
                ReadNetFindings_bn(&posn, file, list, &id, &freq);
            } else if (reader == 1) {
                ReadNetFindings2_bn(&posn, file, 0, list, &id, &freq);
            } else {
                EXPECT_EQ(ReadNetFindings3_bn(posn, file, 0, list, &id, &freq), -1);
            }
            EXPECT_NE(TakeError(), 0);
            EXPECT_EQ(id, -1);
            EXPECT_EQ(freq, -1);
            EXPECT_EQ(States(), (V{U, U, U}));
        }
    }
    // The same reader reads the file when given it.
    long long id = 0;
    double freq = 0;
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, f, 0, list, &id, &freq), (long long)Three.find("11\t"));
    EXPECT_EQ(id, 11);
    EXPECT_EQ(freq, 1.0);
}

TEST_F(FindingsFileTest, NextBeforeAnyReadIsTheFirstCase) {
    stream_hv* f = MemStream("three.cas", Three);
    long long id = 0;
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_NEXT, f, 0, list, &id, nullptr), (long long)Three.find("11\t"));
    EXPECT_EQ(id, 11);
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_NEXT, f, 0, list, &id, nullptr), (long long)Three.find("12\t"));
}

TEST_F(FindingsFileTest, OnlyListedNodesAndAddingToFindings) {
    stream_hv* f = MemStream("three.cas", Three);
    nodelist_bn* onlyA = NewNodeList2_bn(0, net);
    AddNodeToList_bn(A, onlyA, -10);
    B->finding.state = 1;
    ReadNetFindings3_bn(CASE_POSN_FIRST, f, 0, onlyA, nullptr, nullptr);
    EXPECT_EQ(States(), (V{0, 1, U}));
    // Added: A's finding stays where the row has none.
    B->finding.state = U;
    long long p = (long long)Three.find("13\t");
    ReadNetFindings2_bn(&p, f, 1, list, nullptr, nullptr);
    EXPECT_EQ(States(), (V{0, 2, U}));
    EXPECT_EQ(TakeError(), 0);
    DeleteNodeList_bn(onlyA);
}

TEST_F(FindingsFileTest, OneUndoTakesBackACase) {
    net->undoer.setNumUndos(100, 0);
    stream_hv* f = MemStream("three.cas", Three);
    ReadNetFindings3_bn(CASE_POSN_FIRST, f, 0, list, nullptr, nullptr);
    const std::string before = WrittenNetText(env, net);
    const int undos = net->undoer.undos.num();
    ReadNetFindings3_bn(CASE_POSN_NEXT, f, 0, list, nullptr, nullptr);
    ASSERT_EQ(net->undoer.undos.num(), undos + 1);
    EXPECT_EQ(net->undoer.undos.newest()->code, 260);
    EXPECT_NE(WrittenNetText(env, net), before);
    EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(WrittenNetText(env, net), before);
    EXPECT_EQ(States(), (V{0, 0, 0}));
}

TEST_F(FindingsFileTest, BadFilesAndRowsEndWithAnErrorPending) {
    std::string mesg;
    // A heading and no rows, and no position to say so.
    stream_hv* empty = MemStream("empty.cas", "A\tB\n");
    ReadNetFindings_bn(nullptr, empty, list, nullptr, nullptr);
    EXPECT_EQ(TakeError(&mesg), -2359);
    EXPECT_EQ(mesg, "file 'empty.cas' has no cases (and called with argument case_posn = NULL)");
    long long p = CASE_POSN_FIRST;
    ReadNetFindings_bn(&p, empty, list, nullptr, nullptr);
    EXPECT_EQ(p, NO_MORE_CASES);
    EXPECT_EQ(TakeError(), 0);
    // A state the node lacks: its finding retracted, the row still read.
    A->finding.state = 1;
    stream_hv* unknown = MemStream("u.cas", "A\tB\nmaybe\tmid\n");
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, unknown, 0, list, nullptr, nullptr), 4);
    EXPECT_EQ(TakeError(), -2084);
    EXPECT_EQ(States(), (V{U, 1, U}));
    // A row with too many fields: the end, the findings untouched, the error
    // pending; the walk can't go past it.
    stream_hv* bad = MemStream("bad.cas", "A\tB\nyes\tlo\nno\thi\textra\nyes\thi\n");
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, bad, 0, list, nullptr, nullptr), 4);
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_NEXT, bad, 0, list, nullptr, nullptr), NO_MORE_CASES);
    EXPECT_EQ(TakeError(), -2087);
    EXPECT_EQ(States(), (V{0, 0, U}));
    // A text that begins FF FE: the stream holds it as its 8-bit characters.
    const std::string utf16 = Utf16(u"A\nno\n");
    stream_hv* wide = MemStream("wide.cas", utf16.substr(0, utf16.size() - 2));
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, wide, 0, list, nullptr, nullptr), 2) << Contents(wide);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(States(), (V{1, 0, U}));   // B is no column of this file
    // A file that doesn't exist, a FIFO nobody writes is not waited on here.
    stream_hv* none = NewFileStream_hv(Path("none.cas").c_str(), env, nullptr);
    streams.push_back(none);
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, none, 0, list, nullptr, nullptr), NO_MORE_CASES);
    std::string m2;
    EXPECT_LT(TakeError(&m2), 0) << LastReportNumber();
    // Argument errors give -1 and no ID (-1).
    long long id = 77;
    EXPECT_EQ(ReadNetFindings3_bn(-7, bad, 0, list, &id, nullptr), -1);
    EXPECT_EQ(TakeError(), -5643);
    EXPECT_EQ(ReadNetFindings3_bn(CASE_POSN_FIRST, nullptr, 0, list, &id, nullptr), -1);
    EXPECT_EQ(TakeError(), -5103);
    EXPECT_EQ(id, -1);
}

TEST_F(FindingsFileTest, WrittenRowsReadBackAsTheFindings) {
    stream_hv* f = MemStream("new.cas", "");
    A->finding.state = 1;
    B->finding.state = 2;
    const long long first = WriteNetFindings_bn(list, f, 5, -1);
    EXPECT_EQ(TakeError(), 0);
    const std::string head = " IDnum\tA\tB\tC\n";
    EXPECT_EQ(first, (long long)head.size());
    EXPECT_EQ(Contents(f), head + "5\tno\thi\t*\n");
    // The file is now the net's caseset.
    ASSERT_NE(net->casefile, nullptr);
    EXPECT_STREQ(net->casefile->getFileName(0), "new.cas");
    A->finding.state = U;
    B->finding.state = 0;
    const long long second = WriteNetFindings_bn(list, f, 6, -1);
    EXPECT_EQ(second, (long long)(head.size() + 10));
    // Read back, each row gives the findings written.
    long long id = 0;
    EXPECT_EQ(ReadNetFindings3_bn(first, f, 0, list, &id, nullptr), first);
    EXPECT_EQ(States(), (V{1, 2, U}));
    EXPECT_EQ(id, 5);
    EXPECT_EQ(ReadNetFindings3_bn(second, f, 0, list, &id, nullptr), second);
    EXPECT_EQ(States(), (V{U, 0, U}));
    EXPECT_EQ(id, 6);
}

TEST_F(FindingsFileTest, AppendedRowsFollowTheFileHeading) {
    // A heading with the ID and frequency columns first, a node not given
    // (D), and a column of no node.
    stream_hv* f = MemStream("old.cas", "IDnum\tNumCases\tB\tD\tZ\tA\n");
    A->finding.state = 0;
    B->finding.state = 1;
    D->finding.state = 1;
    const long long p = WriteNetFindings_bn(list, f, -1, 2);
    EXPECT_EQ(p, 23);
    EXPECT_EQ(Contents(f).substr(23), "*\t2\tmid\t*\t*\tyes\n");
    EXPECT_EQ(WriteNetFindings_bn(list, f, 9, -1), 23 + 16);
    EXPECT_EQ(Contents(f).substr(23 + 16), "9\t*\tmid\t*\t*\tyes\n");
    // A file where the ID column is not first: no ID written.
    stream_hv* g = MemStream("late.cas", "A\tIDnum\n");
    WriteNetFindings_bn(list, g, 4, -1);
    EXPECT_EQ(Contents(g), "A\tIDnum\nyes\t*\n");
    EXPECT_EQ(TakeError(), 0);
    // Argument errors.
    struct Case {
        long long id;
        double freq;
        int error;
    } bad[] = {{-2, -1, -5522}, {0, -0.5, -5523}, {0, std::nan(""), -5523}};
    for (const Case& c : bad) {
        EXPECT_EQ(WriteNetFindings_bn(list, f, c.id, c.freq), -1);
        EXPECT_EQ(TakeError(), c.error);
    }
}

TEST_F(FindingsFileTest, WritingToFilesAndAFullDevice) {
    const std::string path = Path("rows.cas");
    stream_hv* f = NewFileStream_hv(path.c_str(), env, nullptr);
    streams.push_back(f);
    A->finding.state = 0;
    EXPECT_EQ(WriteNetFindings_bn(list, f, -1, -1), 6);
    EXPECT_EQ(WriteNetFindings_bn(list, f, -1, -1), 14);
    EXPECT_EQ(ReadFile(path), "A\tB\tC\nyes\t*\t*\nyes\t*\t*\n");
    EXPECT_EQ(TakeError(), 0);
    stream_hv* full = NewFileStream_hv("/dev/full", env, nullptr);
    streams.push_back(full);
    EXPECT_EQ(WriteNetFindings_bn(list, full, -1, -1), -1);
    EXPECT_LT(TakeError(), 0);
}

}  // namespace

// Reading case data files: finding the heading, separators by file kind,
// ID and frequency fields, rows too short or too long, missing words, value
// forms, the policies for labels and numbers the net lacks, position texts,
// hostile files, and rows written by the writer read back to the same
// values.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "cases/casefile_fixture.h"
#include "foundation/strarray.h"
#include "support/file_guards.h"
#include "support/net_text.h"

namespace {

class CaseReadTest : public CaseFileTest {
protected:
    BndList_bn columns;
    int idCol = -1, freqCol = -1;
    AddCaseNewEN statePolicy = REPORT_NEW, rangePolicy = REPORT_NEW;
    strin_hv line;
    std::unique_ptr<FileSpec_hv> stream;
    InChannel_hv* chan = nullptr;

    // Opens `text` as a file named `name` and reads its heading.
    void Open(const char* name, const std::string& text, AddCaseNewEN addNodes = DONT_ADD_NEW,
              char** unmatched = nullptr) {
        stream = Mem(name, text);
        chan = OpenCaseFileChan(*stream, false);
        ReadCaseFileHeading(*stream, net, columns, &idCol, &freqCol, addNodes, unmatched, nullptr);
    }
    // Reads the next row into `c` (a case over the column nodes, as given).
    int Row(icase_bn& c) {
        return ReadCase(c, *chan, columns, nullptr, idCol, freqCol, nullptr, statePolicy, rangePolicy, line);
    }
};

TEST_F(CaseReadTest, HeadingFoundAfterStampEmptyLinesAndComments) {
    Open("x.cas",
         "// ~->[CASE-1]->~\n\n// a comment\n/* one comment\n over two lines */  IDnum\tA\tB\n| a bar comment\n"
         "7\tyes\thi\n");
    EXPECT_EQ(TakeReport(), 0);
    ASSERT_EQ(columns.num(), 3);
    EXPECT_EQ(idCol, 0);
    EXPECT_EQ(columns[0], nullptr);
    EXPECT_EQ(columns[1], A);
    EXPECT_EQ(columns[2], B);
    icase_bn c(columns, false);
    EXPECT_EQ(Row(c), 0);
    EXPECT_EQ(c.IDnum, 7);
    EXPECT_EQ(c.rowIndex, 7);   // the row's line number
    EXPECT_EQ(c.values[1].state, 0);
    EXPECT_EQ(c.values[2].state, 2);
    EXPECT_EQ(Row(c), -13);
}

TEST_F(CaseReadTest, StampVersionsAndEncodings) {
    Open("x.cas", "// ~->[CASE-3]->~\nA\nyes\n");
    std::string mesg;
    EXPECT_EQ(TakeReport(&mesg), -2082);
    EXPECT_NE(mesg.find("a new version of file format (3)"), std::string::npos) << mesg;
    EXPECT_EQ(columns.num(), 1);
    struct Enc {
        std::string text;
        const char* word;
    } encs[] = {{"A\tB\nyes\t\xC3\xA9t\xC3\xA9\n", "UTF-8"},
                {std::string("\xFF\xFE" "A\0\n\0", 6), "UTF-16 BOM"},
                {"A\nyes\xFF\xFE\n", "other"}};
    for (const Enc& e : encs) {
        SCOPED_TRACE(e.word);
        auto s = Mem("x.cas", e.text);
        rept_hv* thrown = nullptr;
        try {
            OpenCaseFileChan(*s, false);
        } catch (rept_hv* r) {
            thrown = r;
        }
        ASSERT_NE(thrown, nullptr);
        EXPECT_EQ(thrown->number, -3893);
        EXPECT_NE(Mesg(thrown).find(std::string("it is ") + e.word + " character encoded, in file x.cas"),
                  std::string::npos)
            << Mesg(thrown);
        EXPECT_EQ(s->channel, nullptr);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // Another kind of file is read with a warning.
    Open("x.cas", "// ~->[DNET-1]->~\nA\nyes\n");
    EXPECT_EQ(TakeReport(), -2081);
    // A stamp without a readable version: a notice.
    Open("x.cas", "// ~->[CASE-x]->~\nA\nyes\n");
    EXPECT_NE(LatestReport(NOTICE_ERR, -2450), nullptr);
    EXPECT_EQ(columns.num(), 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Second special columns are ordinary columns, with warnings.
    Open("x.cas", "IDnum\tNumCases\tIDnum\tNumCases\tA\n");
    EXPECT_NE(LatestReport(WARNING_ERR, -2274), nullptr);
    EXPECT_NE(LatestReport(WARNING_ERR, -2275), nullptr);
    EXPECT_EQ(idCol, 0);
    EXPECT_EQ(freqCol, 1);
    EXPECT_EQ(columns[4], A);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(CaseReadTest, BlanksSeparateExceptInSpreadsheetFiles) {
    Open("x.cas", "A B\tC\n");
    EXPECT_EQ(columns.num(), 3);
    char* unmatched = nullptr;
    Open("x.csv", "A B\tC\n", DONT_ADD_NEW, &unmatched);
    ASSERT_EQ(columns.num(), 2);
    EXPECT_EQ(columns[0], nullptr);   // "A B" names no node
    EXPECT_EQ(columns[1], C);
    ASSERT_NE(unmatched, nullptr);
    EXPECT_STREQ(unmatched, "A B");
    delete[] unmatched;
    for (const char* name : {"x.tsv", "x.data", "x.test", "x.ALL"}) EXPECT_FALSE(BlanksSeparateIn(name)) << name;
    for (const char* name : {"x.cas", "x.txt", "x.case", "x"}) EXPECT_TRUE(BlanksSeparateIn(name)) << name;
}

TEST_F(CaseReadTest, IdAndFrequencyFields) {
    struct IdCase {
        const char* field;
        long long id;
    } ids[] = {{"7", 7},   {"7.0", 7}, {"7.", 7},  {"7.5", -1}, {"-3", -1}, {"", 0},
               {"x7", -1}, {"7x", -1}, {"99999999999999999999", -1}, {"9223372036854775807", 9223372036854775807LL}};
    std::string text = "IDnum\tNumCases\tA\n";
    for (const IdCase& ic : ids) text += std::string(ic.field) + "\t2.5\tyes\n";
    Open("x.cas", text);
    for (const IdCase& ic : ids) {
        SCOPED_TRACE(ic.field);
        icase_bn c(columns, false);
        EXPECT_EQ(Row(c), 0);
        EXPECT_EQ(c.IDnum, ic.id);
        EXPECT_EQ(c.freq, 2.5);
        EXPECT_EQ(c.values[2].state, 0);
    }
    // Frequencies: missing or empty is 1; negative, infinite or not a number is a bad row.
    struct FreqCase {
        const char* field;
        double freq;   // -1: a bad row
    } freqs[] = {{"*", 1}, {"", 1}, {"?", 1}, {"0", 0}, {"3e2", 300}, {"-1", -1}, {"INFINITY", -1}, {"-inf", -1}, {"abc", -1},
                 {"1e999", -1}};
    text = "NumCases,A\n";
    for (const FreqCase& fc : freqs) text += std::string(fc.field) + ",no\n";
    Open("x.csv", text);
    for (const FreqCase& fc : freqs) {
        SCOPED_TRACE(fc.field);
        icase_bn c(columns, false);
        c.freq = 9;
        const int res = Row(c);
        if (fc.freq < 0) {
            std::string mesg;
            EXPECT_EQ(res, -3);
            EXPECT_EQ(TakeReport(&mesg), -2083);
            EXPECT_NE(mesg.find("illegal number '" + std::string(fc.field) + "' for NumCases, in line "),
                      std::string::npos)
                << mesg;
        } else {
            EXPECT_EQ(res, 0);
            EXPECT_EQ(c.freq, fc.freq);
        }
    }
}

TEST_F(CaseReadTest, RowsTooShortOrTooLong) {
    Open("x.cas", "IDnum\tA\tB\n7\tyes\n8\tyes\thi\tlo\n9\tno\thi\t\n10,no,lo.\n");
    icase_bn c(columns, false);
    std::string mesg;
    EXPECT_EQ(Row(c), -3);
    EXPECT_EQ(TakeReport(&mesg), -2088);
    EXPECT_EQ(mesg, "too few entries (2, but preceeding row had 3), in case 7 on line 2 (char 1) of file 'x.cas'");
    EXPECT_EQ(Row(c), -3);
    EXPECT_EQ(TakeReport(&mesg), -2087);
    EXPECT_EQ(mesg,
              "too many entries (the preceeding row only had 3, but this has more), in case 8 on line 3 (char 10) "
              "of file 'x.cas'");
    // A trailing separator is no extra entry; a final period is dropped.
    EXPECT_EQ(Row(c), 0);
    EXPECT_EQ(Row(c), 0);
    EXPECT_EQ(c.IDnum, 10);
    EXPECT_EQ(c.values[2].state, 0);
    EXPECT_EQ(TakeReport(), 0);
}

TEST_F(CaseReadTest, FinalPeriodOfTheLastField) {
    Open("x.csv", "B,C,D\n1,2,3.\n1,2,3.5.\n");
    // D has unnamed states: 3 is not one of them, so read through the C column.
    // The row is read without it, its error pending.
    icase_bn c(columns, false);
    EXPECT_EQ(Row(c), -2);
    EXPECT_EQ(c.values[1].real, 2);
    EXPECT_EQ(c.values[1].state, 0);
    EXPECT_EQ(TakeReport(), -2084);   // "3" names no state of D
    columns[2] = C;
    columns[1] = nullptr;
    EXPECT_EQ(Row(c), 0);
    EXPECT_EQ(c.values[2].real, 3.5);
}

TEST_F(CaseReadTest, MissingWordsUnlessAStateIsTitledSo) {
    const char* words[] = {"*", "?", "NA", "N/A", ""};
    for (const char* w : words) {
        SCOPED_TRACE(w);
        Open("x.cas", std::string("A\tB\n") + "yes\t" + w + "\n");
        icase_bn c(columns, false);
        c.values[1].state = 1;
        EXPECT_EQ(Row(c), 0);
        EXPECT_EQ(c.values[0].state, 0);
        EXPECT_EQ(c.values[1].state, UNDEF_STATE);
        EXPECT_EQ(c.values[1].real, UndefDbl_hv);
    }
    // A blank between tabs, in a file where blanks do not separate.
    Open("x.tsv", "A\tB\nno\t \n");
    icase_bn c(columns, false);
    EXPECT_EQ(Row(c), 0);
    EXPECT_EQ(c.values[1].state, UNDEF_STATE);
    // Titled so: the word is that state.
    SetNodeStateTitle_bn(B, 1, "NA");
    SetNodeStateTitle_bn(B, 2, "?");
    Open("x.cas", "B\nNA\n?\n");
    icase_bn d(columns, false);
    EXPECT_EQ(Row(d), 0);
    EXPECT_EQ(d.values[0].state, 1);
    EXPECT_EQ(Row(d), 0);
    EXPECT_EQ(d.values[0].state, 2);
    EXPECT_EQ(TakeReport(), 0);
}

TEST_F(CaseReadTest, LikelihoodsIntervalsAndQuotedLabels) {
    SetNodeStateTitle_bn(A, 0, "Yes, \"really\"");
    Open("x.cas", "A\tC\n{#0 0.25, 1}\t[2, 18]\n\"Yes, \\\"really\\\"\"\t<5\n");
    icase_bn c(columns, false);
    EXPECT_EQ(Row(c), 0);
    ASSERT_TRUE(c.values[0].hasLikeli());
    EXPECT_EQ(c.values[0].likeli[0], 0.25f);
    // An interval over a node with states: a likelihood over the states it meets.
    ASSERT_TRUE(c.values[1].hasLikeli());
    EXPECT_GT(c.values[1].likeli[0], 0);
    EXPECT_GT(c.values[1].likeli[1], 0);
    EXPECT_EQ(Row(c), 0);
    EXPECT_EQ(c.values[0].state, 0);
    EXPECT_EQ(TakeReport(), 0);
    Case_file_read_likelihoods_pref = false;
    Open("x.cas", "A\n{0.25, 1}\n");
    icase_bn d(columns, false);
    EXPECT_EQ(Row(d), 0);
    EXPECT_FALSE(d.values[0].hasLikeli());
    EXPECT_EQ(d.values[0].state, UNDEF_STATE);
}

TEST_F(CaseReadTest, UnknownLabelsByPolicy) {
    // Skipped: notice, row -1, the later fields still read.
    statePolicy = DONT_ADD_NEW;
    Open("x.cas", "IDnum\tA\tB\n7\tmaybe\thi\n");
    icase_bn c(columns, false);
    EXPECT_EQ(Row(c), -1);
    EXPECT_EQ(c.values[1].state, UNDEF_STATE);
    EXPECT_EQ(c.values[2].state, 2);
    std::string mesg;
    EXPECT_EQ(TakeReport(&mesg), -2453);
    EXPECT_EQ(mesg, "unknown value 'maybe' for variable 'A', so case is skipped, in case 7 on line 2 (char 3) of file "
                    "'x.cas'");
    // Added quietly: the net gets the state, the value takes it.
    statePolicy = QUIETLY_ADD_NEW;
    Open("x.cas", "A\tB\nmaybe\thi\n");
    icase_bn d(columns, false);
    EXPECT_EQ(Row(d), 0);
    EXPECT_EQ(A->getNumStates(), 3);
    EXPECT_STREQ(A->var.statenames[2], "maybe");
    EXPECT_EQ(d.values[0].state, 2);
    EXPECT_EQ(TakeReport(), 0);
    // Errors under policy 0; the value stays missing, the row tells of it.
    statePolicy = REPORT_NEW;
    Open("x.cas", "A\nperhaps\n");
    icase_bn e(columns, false);
    EXPECT_EQ(Row(e), -2);
    EXPECT_EQ(e.values[0].state, UNDEF_STATE);
    EXPECT_EQ(TakeReport(), -2084);
    // Asking without user input takes "Skip".
    statePolicy = QUERY_ADD_NEW;
    Open("x.cas", "A\nperhaps\n");
    icase_bn f(columns, false);
    EXPECT_EQ(Row(f), -1);
    EXPECT_EQ(A->getNumStates(), 3);
    EXPECT_EQ(TakeReport(), -2453);
}

TEST_F(CaseReadTest, IndexLabelsAddStatesOnlyWhenTheyFit) {
    statePolicy = QUIETLY_ADD_NEW;
    for (const char* label : {"#2000000000", "#-1", "#99999999999999999999", "#", "#-", "#+"}) {
        SCOPED_TRACE(label);
        Open("x.cas", std::string("D\n") + label + "\n");
        icase_bn c(columns, false);
        Row(c);
        EXPECT_EQ(c.values[0].state, UNDEF_STATE);
        EXPECT_EQ(D->getNumStates(), 2);
        EXPECT_EQ(TakeReport(), -2084);
    }
    Open("x.cas", "D\n#4\n");
    icase_bn c(columns, false);
    EXPECT_EQ(Row(c), 0);
    EXPECT_EQ(D->getNumStates(), 5);
    EXPECT_EQ(c.values[0].state, 4);
}

TEST_F(CaseReadTest, NumbersMatchingNoStateByPolicy) {
    statePolicy = PRINT_AND_ADD_NEW;
    Open("x.cas", "IDnum\tB\n7\t7\n8\t2\n");
    icase_bn c(columns, false);
    EXPECT_EQ(Row(c), 0);
    ASSERT_EQ(B->getNumStates(), 4);
    EXPECT_EQ(B->var.levels[3], 7);
    EXPECT_EQ(c.values[1].state, 3);
    EXPECT_EQ(c.values[1].real, 7);
    std::string mesg;
    EXPECT_EQ(TakeReport(&mesg), -2455);
    EXPECT_EQ(mesg, "added state 3 to variable 'B', with level 7, to read case 7 on line 2 (char 3) of file 'x.cas'");
    EXPECT_EQ(Row(c), 0);
    EXPECT_EQ(c.values[1].state, 1);
    // Out of a continuous node's range: skipped, or the range stretched.
    rangePolicy = DONT_ADD_NEW;
    Open("x.cas", "C\n25\n");
    icase_bn d(columns, false);
    EXPECT_EQ(Row(d), -1);
    EXPECT_EQ(TakeReport(), -2456);
    rangePolicy = PRINT_AND_ADD_NEW;
    Open("x.cas", "C\n25\n");
    EXPECT_EQ(Row(d), 0);
    EXPECT_EQ(TakeReport(), -2454);
    EXPECT_EQ(d.values[0].real, 25);
    EXPECT_EQ(d.values[0].state, 1);
    EXPECT_GE(C->var.levels[2], 25);
}

TEST_F(CaseReadTest, HeadingColumnsForOneNodeAndAddedNodes) {
    Open("x.cas", "Age[1]\tAge[2]\nB[1]\tB(2)\n");
    std::string mesg;
    EXPECT_EQ(columns.num(), 2);
    Open("x.cas", "B[1]\tB(2)\n");
    EXPECT_EQ(columns[0], B);
    EXPECT_EQ(columns[1], nullptr);
    EXPECT_EQ(TakeReport(&mesg), -2277);
    EXPECT_EQ(mesg, "more than 1 column for variable 'B' in case file 'x.cas' (only first column will be used)");
    // Without user input, asking takes "yes": six new nodes.
    const int before = net->nodes.num();
    Open("x.cas", "A\tP1\tP2\tP3\tP4\tP5\tP6\t*\t{q}\n", QUERY_ADD_NEW);
    EXPECT_EQ(net->nodes.num(), before + 6);
    ASSERT_EQ(columns.num(), 9);
    EXPECT_EQ(columns[7], nullptr);
    EXPECT_EQ(columns[8], nullptr);
    ASSERT_NE(columns[1], nullptr);
    EXPECT_STREQ(columns[1]->getName(), "P1");
    // The places they were put at.
    double place[2] = {Added_nodes_posn_of_first_pref[0], Added_nodes_posn_of_first_pref[1]};
    const double expected[6][2] = {{100, 70}, {100, 220}, {100, 370}, {100, 520}, {100, 670}, {320, 70}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(place[0], expected[i][0]) << i;
        EXPECT_EQ(place[1], expected[i][1]) << i;
        NextAddedNodePlace(place, 70);
    }
}

TEST_F(CaseReadTest, WithoutHeadingTheFirstLineIsACase) {
    stream = Mem("x.cas", "yes\tlo\nno\thi\n");
    stream->hasHeading = 0;
    chan = OpenCaseFileChan(*stream, false);
    ReadCaseFileHeading(*stream, net, columns, &idCol, &freqCol, DONT_ADD_NEW, nullptr, nullptr);
    ASSERT_EQ(columns.num(), 2);
    EXPECT_EQ(columns[0], nullptr);   // X0 names no node
    columns[0] = A;
    columns[1] = B;
    icase_bn c(columns, false);
    EXPECT_EQ(Row(c), 0);
    EXPECT_EQ(c.values[0].state, 0);
    EXPECT_EQ(c.rowIndex, 1);
    EXPECT_EQ(Row(c), 0);
    EXPECT_EQ(c.values[1].state, 2);
}

TEST_F(CaseReadTest, FieldTokens) {
    struct TokCase {
        const char* line;
        bool blanks;
        bool last;
        const char* token;
        const char* rest;   // null: the line has no more fields
        bool quoted;
    } toks[] = {
        {"abc\tdef", true, false, "abc", "def", false},
        {"abc  ,  def", true, false, "abc", "def", false},
        {"a b,c", false, false, "a b", "c", false},
        {"a b,c", true, false, "a", "b,c", false},
        {"\"x\\\"y\"\tz", true, false, "x\"y", "z", true},
        {"\"open", true, false, "open", nullptr, true},
        {"{a, (b, \"}\")}\tz", true, false, "{a, (b, \"}\")}", "z", false},
        {"~(a b) x", true, false, "~(a b)", "x", false},
        {"[1, 2", true, false, "[1, 2", nullptr, false},
        {"a /* note */ , b", true, false, "a", "b", false},
        {"a\t\tb", true, false, "a", "\tb", false},
        {"a // rest", true, false, "a", nullptr, false},
        {"a|b", true, true, "a", nullptr, false},
        {"3.", true, true, "3", nullptr, false},
        {"a\t", true, false, "a", "", false},
    };
    for (const TokCase& tc : toks) {
        SCOPED_TRACE(tc.line);
        strin_hv token;
        bool quoted = false;
        CaseFileControl control;
        control.blankSeparates = tc.blanks;
        control.lastColumn = tc.last;
        const char* rest = GetCaseFileToken(token, tc.line, &quoted, control);
        EXPECT_EQ(Str(token), tc.token);
        EXPECT_EQ(quoted, tc.quoted);
        if (!tc.rest) {
            EXPECT_EQ(rest, nullptr);
        } else {
            ASSERT_NE(rest, nullptr);
            EXPECT_STREQ(rest, tc.rest);
        }
    }
    // An open comment after a field ends the line with an error.
    strin_hv token;
    CaseFileControl control;
    EXPECT_EQ(GetCaseFileToken(token, "a /* open", nullptr, control), nullptr);
    EXPECT_EQ(TakeReport(), -2626);
}

struct RoundCase {
    const char* what;
    int pref;
    int delim;
    int missing;
};

TEST_F(CaseReadTest, WrittenRowsReadBackToTheSameValues) {
    SetNodeStateTitle_bn(A, 0, "Yes, \"really\"");
    SetNodeStateTitle_bn(A, 1, "No\tway");
    SetNodeStateTitle_bn(B, 1, "middle");
    const BndList_bn nodes = List({A, B, C, D});
    // Each node's values: every state, missing, and for C reals of 6 digits.
    auto fill = [&](icase_bn& c, int k) {
        c.IDnum = 1000 + k;
        c.freq = 1 + k % 4;
        const int sa = k % 3 - 1, sb = k % 4 - 1, sd = k % 3 - 1;
        c.values[0].setState(sa < 0 ? UNDEF_STATE : sa, A->var);
        c.values[1].setState(sb < 0 ? UNDEF_STATE : sb, B->var);
        if (k % 5 == 0) c.values[2].setState(UNDEF_STATE, C->var);
        else {
            const double x = 0.123456 * k + 1.5;
            c.values[2].setStateReal(C->var.toStateFromReal(x), x, C->var);
        }
        c.values[3].setState(sd < 0 ? UNDEF_STATE : sd, D->var);
    };
    const RoundCase rounds[] = {{"names, tabs", 0, '\t', '*'},
                                {"titles, commas", 1, ',', '?'},
                                {"levels, blanks", 2, ' ', '*'},
                                {"indexes, commas, empty missing", 3, ',', 0}};
    for (const RoundCase& rc : rounds) {
        SCOPED_TRACE(rc.what);
        Case_file_print_name_title_level_index_pref = rc.pref;
        CaseFileDelimitChar = rc.delim;
        CaseFileMissingChar = rc.missing;
        FileStr text;
        MakeCaseFileHeader(text, env, nodes, true, true);
        for (int k = 0; k < 24; ++k) {
            icase_bn c(nodes, false);
            fill(c, k);
            WriteCase(c, text, true);
        }
        Open("x.cas", Str(text));
        ASSERT_EQ(columns.num(), 6);
        vec_hv<int> toValue;
        for (int i : {-1, -1, 0, 1, 2, 3}) toValue.add(i);
        for (int k = 0; k < 24; ++k) {
            SCOPED_TRACE(k);
            icase_bn want(nodes, false), got(nodes, false);
            fill(want, k);
            ASSERT_EQ(ReadCase(got, *chan, columns, &toValue, idCol, freqCol, nullptr, statePolicy, rangePolicy,
                               line),
                      0)
                << LastErrorMesg();
            EXPECT_EQ(got.IDnum, want.IDnum);
            EXPECT_EQ(got.freq, want.freq);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(got.values[i].state, want.values[i].state) << i;
                if (i == 2) {
                    EXPECT_NEAR(got.values[i].real, want.values[i].real, 1e-5 * (1 + std::fabs(want.values[i].real)));
                }
            }
        }
        icase_bn end(nodes, false);
        EXPECT_EQ(ReadCase(end, *chan, columns, &toValue, idCol, freqCol, nullptr, statePolicy, rangePolicy, line),
                  -13);
        EXPECT_EQ(TakeReport(), 0);
    }
}

TEST_F(CaseReadTest, HostileFiles) {
    // A NUL inside a file in memory is refused when the reading reaches it
    // (before that row is taken), not read as its end.
    {
        rept_hv* thrown = nullptr;
        try {
            Open("x.cas", std::string("A\nyes\0no\n", 9));
            icase_bn row(columns, false);
            (void)Row(row);
        } catch (rept_hv* r) {
            thrown = r;
        }
        ASSERT_NE(thrown, nullptr);
        EXPECT_EQ(thrown->number, -3906);
        stream->close();
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // A huge field and a huge heading read whole, as one value.
    std::string big(1 << 20, 'q');
    Open("x.cas", "A\tB\n" + big + "\thi\n");
    icase_bn c(columns, false);
    EXPECT_EQ(Row(c), -2);
    EXPECT_EQ(c.values[0].state, UNDEF_STATE);
    EXPECT_EQ(c.values[1].state, 2);
    EXPECT_EQ(TakeReport(), -2084);
    Open("x.cas", std::string(100000, '{') + "\n1\n");
    EXPECT_EQ(columns.num(), 1);
    EXPECT_EQ(columns[0], nullptr);
    // Deep nesting and lone brackets never overrun.
    Open("x.cas", "A\tB\n" + std::string(200, '(') + "\t" + std::string(200, ')') + "\n");
    EXPECT_EQ(Row(c), -3);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A file that does not exist, and a directory.
    FileSpec_hv missing(NewCopy(Path("none.cas").c_str()), env);
    EXPECT_THROW(OpenCaseFileChan(missing, false), rept_hv*);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A FIFO nobody writes to, and a directory: an error, or no rows, never a hang.
    const std::string fifo = Path("pipe.cas");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& odd : {fifo, dir}) {
        SCOPED_TRACE(odd);
        FifoRescuer rescue(fifo);
        FileSpec_hv f(NewCopy(odd.c_str()), env);
        try {
            chan = OpenCaseFileChan(f, false);
            ReadCaseFileHeading(f, net, columns, &idCol, &freqCol, DONT_ADD_NEW, nullptr, nullptr);
            icase_bn none(columns, false);
            EXPECT_EQ(Row(none), -13);
        } catch (rept_hv* r) {
            EXPECT_LT(r->number, 0);
        }
        f.close();
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // A real file read through its channel, with CR LF line ends.
    const std::string path = Path("crlf.cas");
    WriteFile(path, "IDnum\tA\r\n5\tno\r\n\r\n6\tyes");
    FileSpec_hv file(NewCopy(path.c_str()), env);
    chan = OpenCaseFileChan(file, false);
    ReadCaseFileHeading(file, net, columns, &idCol, &freqCol, DONT_ADD_NEW, nullptr, nullptr);
    icase_bn d(columns, false);
    EXPECT_EQ(Row(d), 0);
    EXPECT_EQ(d.IDnum, 5);
    EXPECT_EQ(d.rowIndex, 2);
    EXPECT_EQ(Row(d), 0);
    EXPECT_EQ(d.IDnum, 6);
    EXPECT_EQ(d.rowIndex, 4);
    EXPECT_EQ(d.values[1].state, 0);
    EXPECT_EQ(Row(d), -13);
    file.close();
}

}  // namespace

namespace {

// Every change a reading makes to the net is undone by one undo, after which
// the net writes out as before, byte for byte.
TEST_F(CaseReadTest, EachAdditionIsUndoneToTheSameNet) {
    net->undoer.setNumUndos(100, 0);
    struct Addition {
        const char* what;
        const char* text;
        AddCaseNewEN heading, states, range;
    } adds[] = {
        {"a state for a label", "A\nmaybe\n", DONT_ADD_NEW, QUIETLY_ADD_NEW, REPORT_NEW},
        {"a state for a label of unnamed states", "D\nodd\n", DONT_ADD_NEW, QUIETLY_ADD_NEW, REPORT_NEW},
        {"a state for a number", "B\n7\n", DONT_ADD_NEW, QUIETLY_ADD_NEW, REPORT_NEW},
        {"states for an index", "D\n#3\n", DONT_ADD_NEW, QUIETLY_ADD_NEW, REPORT_NEW},
        {"a wider range", "C\n-25\n", DONT_ADD_NEW, REPORT_NEW, QUIETLY_ADD_NEW},
        {"a node", "A\tNew\nyes\t1\n", QUIETLY_ADD_NEW, REPORT_NEW, REPORT_NEW},
    };
    for (const Addition& ad : adds) {
        SCOPED_TRACE(ad.what);
        const std::string before = WrittenNetText(env, net);
        statePolicy = ad.states;
        rangePolicy = ad.range;
        Open("x.cas", ad.text, ad.heading);
        icase_bn c(columns, false);
        EXPECT_GE(Row(c), -1);
        EXPECT_NE(WrittenNetText(env, net), before);
        EXPECT_EQ(UndoNetLastOper_bn(net, -1), 0);
        EXPECT_EQ(WrittenNetText(env, net), before);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

}  // namespace

namespace {

// Answers to the questions about values the net lacks: "Add All States"
// turns the policy to adding for the rest of the reading, "Skip All" to
// skipping, and "Halt" ends the row.
TEST_F(CaseReadTest, AnswersChangeThePolicyForTheRestOfTheReading) {
    ScreenOn();
    char answers[] = "2\n4\n5\n";
    FILE* in = fmemopen(answers, sizeof answers - 1, "r");
    ASSERT_NE(in, nullptr);
    SetQuestionInput_hv(in);
    StartOutput();
    statePolicy = QUERY_ADD_NEW;
    rangePolicy = QUERY_ADD_NEW;
    Open("x.cas", "A\tC\nmaybe\t5\nperhaps\t50\nyes\t-50\n");
    icase_bn c(columns, false);
    EXPECT_EQ(Row(c), 0);   // "Add All States"
    EXPECT_EQ(statePolicy, PRINT_AND_ADD_NEW);
    EXPECT_EQ(A->getNumStates(), 3);
    EXPECT_EQ(Row(c), -1);   // "perhaps" added without a question; 50: "Skip All"
    EXPECT_EQ(A->getNumStates(), 4);
    EXPECT_EQ(rangePolicy, DONT_ADD_NEW);
    EXPECT_EQ(Row(c), -1);   // skipped without a question
    rangePolicy = QUERY_ADD_NEW;
    Open("x.cas", "C\n70\n");
    icase_bn d(columns, false);
    EXPECT_EQ(Row(d), -4);   // "Halt"
    const std::string out = Output();
    SetQuestionInput_hv(nullptr);
    std::fclose(in);
    EXPECT_NE(out.find("alue 'maybe' is not one of the possible states of variable 'A'"), std::string::npos) << out;
    EXPECT_NE(out.find("alue 50 for variable 'C' is out of bounds"), std::string::npos) << out;
}

}  // namespace

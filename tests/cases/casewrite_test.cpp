// Writing case data files: the heading with and without the stamp, the
// text of each kind of value under each state preference, missing marks
// and delimiters, rows from case slots with values left out at random, and
// a full disk.
#include <gtest/gtest.h>

#include "cases/casefile_fixture.h"
#include "foundation/random.h"

#include <sys/stat.h>

namespace {

class CaseWriteTest : public CaseFileTest {};

TEST_F(CaseWriteTest, HeadingWithAndWithoutTheStamp) {
    // Tab even in a .csv file; one LF per line; a blank before IDnum.
    const std::string path = Path("out.csv");
    FileSpec_hv file(NewCopy(path.c_str()), env);
    bool wasOpen = true;
    StartCaseFile(file, List({A, B}), true, true, &wasOpen);
    EXPECT_FALSE(wasOpen);
    file.close();
    EXPECT_EQ(ReadFile(path), " IDnum\tNumCases\tA\tB\n");

    Put_case_file_header_pref = true;
    FileStr text;
    MakeCaseFileHeader(text, env, List({A, nullptr, B}), false, false);
    const std::string t = Str(text);
    EXPECT_EQ(t.rfind("// ~->[CASE-1]->~\n\n// File created by ", 0), 0u) << t;
    EXPECT_NE(t.find(" UTC.\n\nA\t\tB\n"), std::string::npos) << t;
    // Without an environment there is no creation line.
    FileStr bare;
    MakeCaseFileHeader(bare, nullptr, List({A}), false, true);
    EXPECT_EQ(Str(bare), "// ~->[CASE-1]->~\n\nNumCases\tA\n");
    EXPECT_EQ(text.num() > 0 && t.find('\r') == std::string::npos, true);
}

struct FieldCase {
    const char* what;
    char node;      // 'A' named, 'B' named with levels, 'C' continuous, 'D' unnamed
    int pref;
    int state;
    double real;
    int value;      // 0 plain, 1 interval [real, real+4], 2 likelihood (0.25, 1, ...)
    const char* expected;
};

TEST_F(CaseWriteTest, FieldTextByKindAndPreference) {
    SetNodeStateTitle_bn(A, 0, "Yes \"really\"");
    const double U = UndefDbl_hv;
    const FieldCase cases[] = {
        {"name", 'A', 0, 1, U, 0, "no"},
        {"index", 'A', 3, 1, U, 0, "#1"},
        {"title, quoted with escapes", 'A', 1, 0, U, 0, "\"Yes \\\"really\\\"\""},
        {"no title: level, no levels: index", 'A', 1, 1, U, 0, "#1"},
        {"level", 'B', 2, 2, U, 0, "5"},
        {"name over a defined real", 'B', 0, 2, 5, 0, "hi"},
        {"preference 2 writes the real", 'B', 2, 0, 1.5, 0, "1.5"},
        {"continuous real", 'C', 0, 1, 12.5, 0, "12.5"},
        {"continuous state only", 'C', 0, 1, U, 0, "#1"},
        {"large real, every digit kept", 'C', 0, UNDEF_STATE, 1234567, 0, "1234567"},
        {"real with the digits that read back the same", 'C', 0, UNDEF_STATE, 0.1 + 0.2, 0, "0.30000000000000004"},
        {"huge real in exponent form", 'C', 0, UNDEF_STATE, 1.5e20, 0, "1.5e+20"},
        {"interval of a continuous node: its lower end", 'C', 0, VALU_INTERVAL, 3, 1, "3"},
        {"unnamed states", 'D', 0, 0, U, 0, "#0"},
        {"unnamed states with a real", 'D', 0, UNDEF_STATE, 0.001, 0, "0.001"},
        {"missing", 'A', 0, UNDEF_STATE, U, 0, "*"},
        {"likelihood", 'A', 0, UNDEF_STATE, U, 2, "{yes 0.25, no}"},
    };
    for (const FieldCase& fc : cases) {
        SCOPED_TRACE(fc.what);
        Bnode_bn* nd = fc.node == 'A' ? A : fc.node == 'B' ? B : fc.node == 'C' ? C : D;
        Case_file_print_name_title_level_index_pref = fc.pref;
        const BndList_bn one = List({nd});
        icase_bn c(one, false);
        Valu2_bn& v = c.values[0];
        if (fc.value == 1) {
            v.makeInterval(fc.real, fc.real + 4);
        } else if (fc.value == 2) {
            v.setLikeli(new float[2]{0.25f, 1}, nd->var);
        } else {
            v.state = fc.state;
            v.real = fc.real;
        }
        FileStr text;
        WriteCase(c, text, false);
        EXPECT_EQ(Str(text), std::string(fc.expected) + "\n");
    }
    // Without likelihood forms a likelihood is the missing mark.
    Case_file_print_name_title_level_index_pref = 0;
    Case_file_put_likelihoods_pref = false;
    const BndList_bn one = List({A});
    icase_bn c(one, false);
    c.values[0].setLikeli(new float[2]{0.25f, 1}, A->var);
    FileStr text;
    WriteCase(c, text, false);
    EXPECT_EQ(Str(text), "*\n");
}

TEST_F(CaseWriteTest, MissingMarksDelimitersAndSpecialColumns) {
    const BndList_bn nodes = List({A, B, C});
    icase_bn c(nodes, false);
    c.IDnum = 12;
    c.freq = 2.5;
    FileStr text;
    WriteCase(c, text, true);
    EXPECT_EQ(Str(text), "12\t2.5\t*\t*\t*\n");
    CaseFileMissingChar = 0;
    CaseFileDelimitChar = ',';
    c.IDnum = -1;
    text.clear();
    WriteCase(c, text, false);
    EXPECT_EQ(Str(text), ",,\n");
    // Findings: the leading column entries stand for the ID and frequency.
    EnterFinding_bn(A, 0);
    EnterFinding_bn(B, 1);
    text.clear();
    const double freq = 3;
    SaveCase(List({nullptr, nullptr, A, B, nullptr}), text, 7, &freq);
    EXPECT_EQ(Str(text), "7,3,yes,mid,\n");
}

TEST_F(CaseWriteTest, CaseSlotRowsWithValuesLeftOutAtRandom) {
    const BndList_bn nodes = List({A, B, C});
    A->state39 = 1;
    A->value39 = UndefDbl_hv;
    B->state39 = 0;
    B->value39 = 1;
    C->state39 = UNDEF_STATE;
    C->value39 = 4.5;
    FileStr full, none, all, some;
    const double freq = 2;
    SaveCase39(nodes, full, 3, &freq);
    EXPECT_EQ(Str(full), "3\t2\tno\tlo\t4.5\n");
    RandGen_hv gen0("17", false, env), gen1("17", false, env), genHalf("17", false, env);
    SaveCase39Missing(nodes, none, 3, &freq, 0, gen0);
    EXPECT_EQ(Str(none), Str(full));
    SaveCase39Missing(nodes, all, 3, &freq, 1, gen1);
    EXPECT_EQ(Str(all), "3\t2\t*\t*\t*\n");
    // One draw per node: the generator moved three steps either way.
    EXPECT_EQ(NewRandomFrac_hv(gen0), NewRandomFrac_hv(gen1));
    // A null entry is missing and takes no draw.
    SaveCase39Missing(List({A, nullptr}), some, -1, nullptr, 0, genHalf);
    EXPECT_EQ(Str(some), "no\t*\n");
    // A null entry is refused by the plain case-slot writer.
    EXPECT_NE(FailureText([&] {
                  FileStr t;
                  SaveCase39(List({A, nullptr}), t, -1, nullptr);
              }),
              "");
}

TEST_F(CaseWriteTest, FullDiskIsReportedAtClose) {
    FileSpec_hv file(NewCopy("/dev/full"), env);
    StartCaseFile(file, List({A, B}), true, false, nullptr);
    const BndList_bn nodes = List({A, B});
    icase_bn c(nodes, false);
    FileStr text;
    for (int i = 0; i < 20000; ++i) WriteCase(c, text, false);
    rept_hv* thrown = nullptr;
    try {
        file.write(text.data(), text.num());
        file.close();
    } catch (rept_hv* r) {
        thrown = r;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->number, -2634);
}

TEST_F(CaseWriteTest, FifoWithoutReaderIsRefusedNotAHang) {
    const std::string fifo = Path("pipe.cas");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FileSpec_hv file(NewCopy(fifo.c_str()), env);
    rept_hv* thrown = nullptr;
    try {
        StartCaseFile(file, List({A}), false, false, nullptr);
        file.close();
    } catch (rept_hv* r) {
        thrown = r;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_LT(thrown->number, 0);
    file.discard();
}

}  // namespace

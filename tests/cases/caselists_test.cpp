// In-memory case lists: IDs by row, columns naming nothing, a refused row
// that ends the reading with its error, the node list without constants,
// dropping empty cases, and the state names of value texts.
#include <gtest/gtest.h>

#include "cases/caselists.h"
#include "cases/casefile_fixture.h"
#include "foundation/strarray.h"

namespace {

class CaseListsTest : public CaseFileTest {};

TEST_F(CaseListsTest, RowsGetTheirCountAsIdAndForeignColumnsAreNamed) {
    auto s = Mem("x.cas", "A\tZeta\tB\nyes\t1\tlo\nno\t2\thi\n*\t3\t*\n");
    Cases cases(List({A, B}));
    EXPECT_EQ(cases.addCasesFromFile(*s, net, false, nullptr), nullptr);
    ASSERT_EQ(cases.cases.num(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cases.cases[i]->IDnum, i + 1);
    EXPECT_EQ(cases.cases[1]->values[0].state, 1);
    EXPECT_EQ(cases.cases[1]->values[1].state, 2);
    std::string mesg;
    EXPECT_EQ(TakeReport(&mesg), -2683);
    EXPECT_EQ(mesg, "case file 'x.cas' referred to these >-node-s not in >-net 'Cases':  Zeta");
    // The stream was not open before: it is closed after.
    EXPECT_FALSE(s->isOpen());
    cases.removeEmpties();
    EXPECT_EQ(cases.cases.num(), 2);
}

TEST_F(CaseListsTest, ARefusedRowEndsTheReadingWithItsError) {
    auto s = Mem("x.cas", "IDnum\tA\tB\n1\tyes\tlo\n2\tno\tlo\n3\tyes\thi\n4\tno\tmid\n5\tyes\n6\tno\thi\n");
    Cases cases(List({A, B}));
    rept_hv* r = cases.addCasesFromFile(*s, net, false, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2088);
    EXPECT_EQ(cases.cases.num(), 4);
    EXPECT_EQ(cases.cases[3]->IDnum, 4);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A bad frequency too.
    auto t = Mem("x.cas", "NumCases\tA\n2\tyes\n-1\tno\n");
    Cases more(List({A}));
    r = more.addCasesFromFile(*t, net, false, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2083);
    ASSERT_EQ(more.cases.num(), 1);
    EXPECT_EQ(more.cases[0]->freq, 2);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A file that is not there: the thrown report comes back.
    FileSpec_hv none(NewCopy(Path("none.cas").c_str()), env);
    r = more.addCasesFromFile(none, net, false, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3007);
    EXPECT_EQ(more.cases.num(), 1);
}

TEST_F(CaseListsTest, HeadingNodesAndTheNodeList) {
    SetNodeKind_bn(D, CONSTANT_NODE);
    Cases cases(List({A, nullptr, D, B}));
    ASSERT_EQ(cases.nodes.num(), 2);
    EXPECT_EQ(cases.nodes[0], A);
    EXPECT_EQ(cases.nodes[1], B);
    // Taking the heading's nodes: B, C in file order; A's column is not in the file.
    auto s = Mem("x.cas", "B\tIDnum\tC\nhi\t9\t4.5\n");
    Cases taken(BndList_bn{});
    EXPECT_EQ(taken.addCasesFromFile(*s, net, true, nullptr), nullptr);
    ASSERT_EQ(taken.nodes.num(), 2);
    EXPECT_EQ(taken.nodes[0], B);
    EXPECT_EQ(taken.nodes[1], C);
    ASSERT_EQ(taken.cases.num(), 1);
    EXPECT_EQ(taken.cases[0]->IDnum, 9);
    EXPECT_EQ(taken.cases[0]->values[1].real, 4.5);
    // A list that holds cases may not take other nodes: nothing changes.
    auto again = Mem("x.cas", "A\nyes\n");
    EXPECT_NE(taken.addCasesFromFile(*again, net, true, nullptr), nullptr);
    EXPECT_EQ(taken.cases.num(), 1);
    EXPECT_EQ(taken.nodes.num(), 2);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A column of a node outside the list is read past.
    auto other = Mem("x.cas", "A\tB\nmaybe\tmid\n");
    Cases justB(List({B}));
    EXPECT_EQ(justB.addCasesFromFile(*other, net, false, nullptr), nullptr);
    ASSERT_EQ(justB.cases.num(), 1);
    EXPECT_EQ(justB.cases[0]->values[0].state, 1);
    EXPECT_EQ(TakeReport(), 0);
}

TEST_F(CaseListsTest, RemoveEmptiesOnAllEmptyCases) {
    auto s = Mem("x.cas", "A\tB\n*\t*\n?\t\n");
    Cases cases(List({A, B}));
    EXPECT_EQ(cases.addCasesFromFile(*s, net, false, nullptr), nullptr);
    EXPECT_EQ(cases.cases.num(), 2);
    cases.removeEmpties();
    EXPECT_EQ(cases.cases.num(), 0);
}

TEST_F(CaseListsTest, StateNamesOfValueTexts) {
    struct NamesCase {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"{a, b,c,  d}", {"a", "b", "c", "d"}},
        {"[lo, hi]", {"lo", "hi"}},
        {"<hi", {"hi"}},
        {"~{x,y}", {"x", "y"}},
        {"#3", {}},
        {"*", {}},
        {"?", {}},
        {"", {}},
        {"plain", {"plain"}},
        {"{\"a b\", c}", {"a b", "c"}},
        {"[#2, top]", {"top"}},
    };
    for (const NamesCase& nc : cases) {
        SCOPED_TRACE(nc.text);
        vec_strings names;
        std::string copy = nc.text;
        ExtractStateNames(names, copy.data());
        ASSERT_EQ(names.num(), (int)nc.names.size());
        for (int i = 0; i < names.num(); ++i) EXPECT_EQ(names[i], nc.names[(size_t)i]);
    }
    // A name given twice is added once.
    vec_strings names;
    std::string one = "same", two = "same";
    ExtractStateNames(names, one.data());
    ExtractStateNames(names, two.data());
    EXPECT_EQ(names.num(), 1);
}

}  // namespace

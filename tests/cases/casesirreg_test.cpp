// Irregular case lists: each case over nodes of its own, cases without
// information dropped in order, the list freeing what it owns, and case
// files refused with an internal error and nothing added.
#include <gtest/gtest.h>

#include "cases/casefile_fixture.h"
#include "cases/casesirreg.h"

namespace {

class CasesIrregTest : public CaseFileTest {
protected:
    // A case owned by a list: its own arrays, made with new[].
    icase2_bn* Case(std::initializer_list<Bnode_bn*> nodes, std::initializer_list<int> states) {
        auto* cs = new icase2_bn;
        cs->numVars = (int)nodes.size();
        cs->nodes = new Bnode_bn*[nodes.size()];
        cs->states = new int[states.size()];
        int i = 0;
        for (Bnode_bn* nd : nodes) cs->nodes[i++] = nd;
        i = 0;
        for (int s : states) cs->states[i++] = s;
        return cs;
    }
};

TEST_F(CasesIrregTest, RemoveEmptiesKeepsInformativeCasesInOrder) {
    CasesIrreg list;
    EXPECT_EQ(list.cases.num(), 0);
    EXPECT_EQ(list.freqMult, 1.0);
    icase2_bn* first = Case({A, B}, {1, -3});
    icase2_bn* second = Case({D}, {0});
    list.cases.add(Case({A}, {-3}));          // nothing known
    list.cases.add(first);
    list.cases.add(nullptr);
    list.cases.add(Case({nullptr, B}, {1, -5}));   // a state only where there is no node
    list.cases.add(Case({}, {}));              // over no nodes
    list.cases.add(second);
    list.cases.add(Case({C}, {-4}));           // impossible is no known state
    list.removeEmpties();
    ASSERT_EQ(list.cases.num(), 2);
    EXPECT_EQ(list.cases[0], first);
    EXPECT_EQ(list.cases[1], second);
    list.removeEmpties();   // nothing more to drop
    EXPECT_EQ(list.cases.num(), 2);
    // The destructor frees the rest with their arrays (the leak checker of
    // the sanitizing build watches this).
}

TEST_F(CasesIrregTest, DeleteCase2FreesAndNullsThePointer) {
    icase2_bn* cs = new icase2_bn;
    DeleteCase2(cs);
    EXPECT_EQ(cs, nullptr);
    DeleteCase2(cs);   // null: nothing to do
    EXPECT_EQ(cs, nullptr);
}

TEST_F(CasesIrregTest, CaseFilesAreRefusedWithAnInternalErrorAndNothingAdded) {
    auto s = Mem("x.cas", "A\tB\nyes\tlo\n");
    CasesIrreg list;
    list.cases.add(Case({A}, {0}));
    ClearErrors_ihv(*env, XXX_ERR, false);
    StartOutput();
    EXPECT_NO_THROW(list.addCasesFromFile(*s, net, nullptr));
    Output();
    rept_hv* r = LatestReport(XXX_ERR, 1000);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(Mesg(r).find("(0)"), std::string::npos) << Mesg(r);
    EXPECT_EQ(list.cases.num(), 1);
    // It was not open before: its channel is closed again.
    EXPECT_FALSE(s->isOpen());
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace

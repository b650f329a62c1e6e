// The table functions of the interface, over a child c (3 states) of a
// parent p (2 states).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/ProbUtils.h"
#include "foundation/numparse.h"
#include "jovira.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

// Writes CPTs, function tables and experience through the interface and checks them through its
// getters, the tables in c's rel and the library's error number. The array of parent states picks
// the row: null stands for the whole table, and -5 in a setter's array for each state of that
// parent. The tests mix whole, single-row and wildcard writes, because a node can hold a CPT, a
// function table or both and the getters must agree on them. An error stays reported until
// ClearErrors_ihv, so tests that provoke one clear it before they expect 0 again.
class TableApiTest : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;
    Bnode_bn* p = nullptr;
    Bnode_bn* c = nullptr;
    // The base set-up has to come first, since the net is built with env.
    void SetUp() override {
        StartedLibraryTest::SetUp();
        net = new Bnet_bn("T", env);
        p = net->newNode("p", 2);
        c = net->newNode("c", 3);
        c->addParent_(p);
        // Building the net counts as a change, so the ticks are made equal here; a later isSaved()
        // of false then comes from the test's own writes.
        net->savedTick = net->modelTick;
    }
    // Reverse order of SetUp: the net goes while the library is still up. p and c need no delete
    // of their own, as the net created them.
    void TearDown() override {
        delete net;
        StartedLibraryTest::TearDown();
    }
    // Rows follow the parent's state: p = 0 gives {0.2, 0.3, 0.5} and p = 1 gives {0, 1, 0}. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    void SetCPT() {
        const float t[6] = {0.2f, 0.3f, 0.5f, 0, 1, 0};
        SetNodeProbs_bn(c, nullptr, t);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
};

TEST_F(TableApiTest, SetAndGetProbsMakeTheNetUnsaved) {
    SetCPT();
    EXPECT_FALSE(net->isSaved());
    const int s1[1] = {1};
    const float* row = GetNodeProbs_bn(c, s1);
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row[1], 1);
    const float r[3] = {1, 0, 0};
    const int every[1] = {-5};
    SetNodeProbs_bn(c, every, r);
    // Index 3 is the first entry of row 1 (1 * 3 states + 0). It was 0 in SetCPT, so a 1 shows
    // that the wildcard reached the second row too.
    EXPECT_FLOAT_EQ(GetNodeProbs_bn(c, nullptr)[3], 1);
    // NULL removes CPT, function and experience tables.
    SetNodeExperience_bn(c, s1, 4);
    SetNodeFuncState_bn(c, s1, 2);
    SetNodeProbs_bn(c, nullptr, nullptr);
    EXPECT_FALSE(c->rel.hasTables());
    // A node without tables gives null with error number 0, so a caller has to look at the error
    // number to tell this from a failed call.
    EXPECT_EQ(GetNodeProbs_bn(c, nullptr), nullptr);
    EXPECT_EQ(LastErrorNumber(), 0);
}

// Writing one CPT row over a function table first expands the function: row 0, state 2, becomes
// {0, 0, 1}. Row 1 then takes the given {0.5, 0.5, 0} in place of its state 0.
TEST_F(TableApiTest, ProbsRowOnAStateFunctionBuildsTheCPT) {
    const int s0[1] = {0}, s1[1] = {1};
    SetNodeFuncState_bn(c, s0, 2);
    SetNodeFuncState_bn(c, s1, 0);
    ASSERT_NE(c->rel.determin, nullptr);
    ASSERT_FALSE(c->rel.hasCPT());
    const float r[3] = {0.5f, 0.5f, 0};
    SetNodeProbs_bn(c, s1, r);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const float* t = GetNodeProbs_bn(c, nullptr);
    const float want[6] = {0, 0, 1, 0.5f, 0.5f, 0};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(t[i], want[i]) << i;
}

TEST_F(TableApiTest, ErrorsAndFailureValues) {
    // With no states there is no row to fill, so the setter has to refuse the array.
    Bnode_bn* x = net->newNode("x", 0);
    const float r[1] = {1};
    SetNodeProbs_bn(x, nullptr, r);
    EXPECT_EQ(LastErrorNumber(), -5504);
    EXPECT_EQ(LastErrorMesg().find("can't set probability array for"), 0u) << LastErrorMesg();
    ClearErrors_ihv(*env, XXX_ERR, false);

    const int s1[1] = {1};
    // -1 is accepted and reads back as undefined, while -2 is an error: the limit for negative
    // experience lies between them.
    SetNodeExperience_bn(c, s1, -1);
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(GetNodeExperience_bn(c, s1), UndefDbl_hv);
    SetNodeExperience_bn(c, s1, -2);
    EXPECT_EQ(LastErrorNumber(), -5506);
    EXPECT_NE(LastErrorMesg().find("is negative (-2)"), std::string::npos);
    ClearErrors_ihv(*env, XXX_ERR, false);

    SetCPT();
    const float t[6] = {0};
    SetNodeTable_bn(c, "CPT", nullptr, 0, t, 6);
    EXPECT_EQ(LastErrorNumber(), -5280);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A failing getter gives NULL with its error, not zeros that would read
    // as the row's entries.
    const int bad[1] = {7};
    EXPECT_EQ(GetNodeProbs_bn(c, bad), nullptr);
    EXPECT_NE(LastErrorNumber(), 0);
    // -3 is also what an unset row of a state table holds, so the return value alone does not tell
    // a failure from an undefined entry.
    EXPECT_EQ(GetNodeFuncState_bn(c, nullptr), -3);
}

TEST_F(TableApiTest, FunctionStateOverCPTAndWithoutTables) {
    const int s0[1] = {0}, s1[1] = {1};
    SetNodeFuncState_bn(c, s0, 1);  // no tables: a state table of -3s
    ASSERT_NE(c->rel.determin, nullptr);
    EXPECT_EQ(c->rel.determin[0], 1);
    EXPECT_EQ(c->rel.determin[1], -3);
    SetNodeProbs_bn(c, nullptr, nullptr);

    SetCPT();
    // Row 1 changes from {0, 1, 0} to {0, 0, 1} inside the CPT, and determin stays null.
    SetNodeFuncState_bn(c, s1, 2);  // CPT only: a 0/1 row, no function table
    EXPECT_EQ(c->rel.determin, nullptr);
    const float* row = GetNodeProbs_bn(c, s1);
    EXPECT_FLOAT_EQ(row[2], 1);
    EXPECT_FLOAT_EQ(row[0], 0);
    SetNodeFuncState_bn(c, s1, -3);  // undefined: a row of undefined floats
    EXPECT_EQ(GetNodeProbs_bn(c, s1)[0], UndefFloat_hv);
    // Starts as the opposite of the expected answer, so the check passes only if the call really
    // writes the flag.
    bool complete = true;
    EXPECT_TRUE(HasNodeTable_bn(c, &complete));
    EXPECT_FALSE(complete);

    const float half[3] = {0.5f, 0.5f, 0};
    SetNodeProbs_bn(c, s0, half);
    // {0.5, 0.5, 0} names no single state, and the getter says so with -5. As a return value this
    // does not mean the wildcard that -5 is in a parent state array.
    EXPECT_EQ(GetNodeFuncState_bn(c, s0), -5);
    // determin is null here, so the state cannot be read from a stored function table; it is
    // worked out from the CPT row.
    const int* cell = static_cast<const int*>(GetNodeTable_bn(c, "function.state", s0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(*cell, -5);
}

TEST_F(TableApiTest, SetNodeTableWords) {
    SetCPT();
    const int s0[1] = {0};
    const float e[1] = {7};
    SetNodeTable_bn(c, "exper", s0, 1, e, 99);  // size_table ignored
    EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    EXPECT_EQ(GetNodeExperience_bn(c, s0), 7);
    const float* got = static_cast<const float*>(GetNodeTable_bn(c, "exper", s0));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, 7);
    const float row[3] = {0, 0, 1};
    // One row of c is 3 floats, so a size of 4 is refused with -5278. The experience call above
    // passes 99 without an error.
    SetNodeTable_bn(c, "cpt", s0, 1, row, 4);
    EXPECT_EQ(LastErrorNumber(), -5278);
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNodeTable_bn(c, "cpt", s0, 1, row, 3);
    EXPECT_FLOAT_EQ(GetNodeProbs_bn(c, s0)[2], 1);
    DeleteNodeTables_bn(c);
    bool complete = true;
    EXPECT_FALSE(HasNodeTable_bn(c, &complete));
    EXPECT_FALSE(IsNodeDeterministic_bn(c));
}

// Complete means every row holds a valid entry, however the rows were set:
// whole, row by row, through the wildcard, or as a function table by states
// or by real values.  One row left unset reads incomplete in each way.
TEST_F(TableApiTest, CompleteHoweverTheRowsWereSet) {
    const int s0[1] = {0}, s1[1] = {1}, every[1] = {-5};
    const float r0[3] = {0.2f, 0.3f, 0.5f}, r1[3] = {0, 1, 0};
    // The levels 0, 1, 2 cut y into two states, 0 to 1 and 1 to 2. The reals 0.5 and 1.5 used
    // below therefore fall in different states.
    Bnode_bn* y = net->newNode("y", 2);
    y->var.discrete = CONTINUOUS_VAR;
    const double th[3] = {0, 1, 2};
    y->var.setLevels(th, 3);
    y->addParent_(p);
    // A way to fill a table in two steps: first sets only the row for p = 0, and rest completes
    // it. These are plain function pointers, so the lambdas can capture nothing and get the node,
    // both parent states and both rows as arguments.
    struct Way {
        const char* name;
        Bnode_bn* node;
        void (*first)(Bnode_bn*, const int*, const int*, const float*, const float*);
        void (*rest)(Bnode_bn*, const int*, const int*, const float*, const float*);
    };
    const Way ways[] = {
        {"CPT row by row", c, [](Bnode_bn* n, const int* a, const int*, const float* ra, const float*) {
             SetNodeProbs_bn(n, a, ra);
         },
         [](Bnode_bn* n, const int*, const int* b, const float*, const float* rb) { SetNodeProbs_bn(n, b, rb); }},
        {"CPT row then every row", c,
         [](Bnode_bn* n, const int* a, const int*, const float* ra, const float*) { SetNodeProbs_bn(n, a, ra); },
         [](Bnode_bn* n, const int*, const int*, const float*, const float* rb) {
             // Declared again inside, because using the outer array would need a capture and the
             // lambda would no longer convert to a function pointer. This write also replaces row
             // 0.
             const int all[1] = {-5};
             SetNodeProbs_bn(n, all, rb);
         }},
        {"CPT rows by SetNodeTable_bn", c,
         [](Bnode_bn* n, const int* a, const int*, const float* ra, const float*) {
             SetNodeTable_bn(n, "cpt", a, 1, ra, 3);
         },
         [](Bnode_bn* n, const int*, const int* b, const float*, const float* rb) {
             SetNodeTable_bn(n, "cpt", b, 1, rb, 3);
         }},
        {"function states row by row", c,
         [](Bnode_bn* n, const int* a, const int*, const float*, const float*) { SetNodeFuncState_bn(n, a, 2); },
         [](Bnode_bn* n, const int*, const int* b, const float*, const float*) { SetNodeFuncState_bn(n, b, 0); }},
        {"function values row by row", y,
         [](Bnode_bn* n, const int* a, const int*, const float*, const float*) { SetNodeFuncReal_bn(n, a, 0.5); },
         [](Bnode_bn* n, const int*, const int* b, const float*, const float*) { SetNodeFuncReal_bn(n, b, 1.5); }},
    };
    (void)every;
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        // Four of the ways share c, so what the previous one left must go before a half-filled
        // table can be checked.
        DeleteNodeTables_bn(w.node);
        w.first(w.node, s0, s1, r0, r1);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        bool complete = true;
        EXPECT_TRUE(HasNodeTable_bn(w.node, &complete));
        EXPECT_FALSE(complete) << "one row of two set";
        w.rest(w.node, s0, s1, r0, r1);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        complete = false;
        EXPECT_TRUE(HasNodeTable_bn(w.node, &complete));
        EXPECT_TRUE(complete) << "every row set";
        // The same table set whole reads the same.
        const float* whole = GetNodeProbs_bn(w.node, nullptr);
        ASSERT_NE(whole, nullptr);
        // Copied because the tables are deleted on the next line. The size is 2 parent states
        // times the node's states: 6 floats for c, 4 for y.
        std::vector<float> copy(whole, whole + 2 * GetNodeNumberStates_bn(w.node));
        DeleteNodeTables_bn(w.node);
        SetNodeProbs_bn(w.node, nullptr, copy.data());
        complete = false;
        EXPECT_TRUE(HasNodeTable_bn(w.node, &complete));
        EXPECT_TRUE(complete) << "set whole";
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
}

// A CPT row set beside a function table leaves the node with both; a later
// function entry must reach the CPT too, which is what GetNodeProbs_bn and
// inference read, and completeness follows the CPT.  Undo takes the function
// entry and the CPT row back together.
TEST_F(TableApiTest, FunctionEntriesBesideACPTReachTheCPT) {
    // Undo has to be set up before the edits, or there would be no step to take back further down.
    net->undoer.setNumUndos(100, 0);
    const int s0[1] = {0}, s1[1] = {1}, every[1] = {-5};
    const float half[3] = {0.5f, 0.5f, 0};
    SetNodeFuncState_bn(c, s0, UNDEF_STATE);
    SetNodeProbs_bn(c, s1, half);  // the CPT is built from the function table, row 0 undefined
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    ASSERT_NE(c->rel.determin, nullptr);
    bool complete = true;
    EXPECT_TRUE(HasNodeTable_bn(c, &complete));
    EXPECT_FALSE(complete);

    // Row 0 goes from undefined to {0, 0, 1} in the CPT, while row 1 keeps its {0.5, 0.5, 0}. With
    // both rows valid the node now reads complete.
    SetNodeFuncState_bn(c, s0, 2);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const float* row0 = GetNodeProbs_bn(c, s0);
    ASSERT_NE(row0, nullptr);
    EXPECT_EQ(row0[0], 0);
    EXPECT_EQ(row0[2], 1);
    EXPECT_EQ(GetNodeFuncState_bn(c, s0), 2);
    complete = false;
    EXPECT_TRUE(HasNodeTable_bn(c, &complete));
    EXPECT_TRUE(complete);
    EXPECT_FLOAT_EQ(GetNodeProbs_bn(c, s1)[0], 0.5f);

    // One undo step takes both back: row 0 undefined again in the CPT.
    ASSERT_EQ(UndoNetLastOper_bn(net, -1), 0);
    EXPECT_EQ(GetNodeProbs_bn(c, s0)[0], UndefFloat_hv);
    EXPECT_TRUE(HasNodeTable_bn(c, &complete));
    EXPECT_FALSE(complete);
    ASSERT_EQ(RedoNetOper_bn(net, -1), 0);
    EXPECT_EQ(GetNodeProbs_bn(c, s0)[2], 1);

    // The wildcard writes every row of both tables.
    SetNodeFuncState_bn(c, every, 1);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    for (const int* st : {s0, s1}) {
        const float* row = GetNodeProbs_bn(c, st);
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[1], 1);
        EXPECT_EQ(GetNodeFuncState_bn(c, st), 1);
    }
    EXPECT_TRUE(HasNodeTable_bn(c, &complete));
    EXPECT_TRUE(complete);
}

}  // namespace

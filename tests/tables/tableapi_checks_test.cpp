// The argument checks of the table functions, the range check of parent
// states at every checking level, and that every change leaves the net
// unsaved.  Over a child c (3 states) of p (2), a continuous x and a
// continuous child y of p.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/library_fixture.h"
#include "foundation/numparse.h"
#include "jovira.h"
#include "model/bnet.h"
#include "tables/pottable.h"

namespace {

// Calls the table getters and setters of the interface on one small net, then compares the
// reported error and the node's own relation with what should have happened. SetUp gives c the
// rows (0.2, 0.3, 0.5) and (0, 1, 0), and later checks look for those numbers in c->rel.probs to
// tell whether a refused call wrote anything. Errors gather in env, so the loops over refused
// calls clear them before each call; otherwise an earlier report could pass for a new one. The
// last two tests follow how a relation answers whether it is complete and deterministic as its
// contents change.
class TableApiChecks : public StartedLibraryTest {
protected:
    Bnet_bn* net = nullptr;
    Bnode_bn* p = nullptr;
    Bnode_bn* c = nullptr;
    Bnode_bn* x = nullptr;
    Bnode_bn* y = nullptr;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        net = new Bnet_bn("T", env);
        p = net->newNode("p", 2);
        c = net->newNode("c", 3);
        c->addParent_(p);
        x = net->newNode("x", 0);
        y = net->newNode("y", 0);
        y->addParent_(p);
        const float t[6] = {0.2f, 0.3f, 0.5f, 0, 1, 0};
        SetNodeProbs_bn(c, nullptr, t);
        ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    }
    void TearDown() override {
        // The net was made with env after the base SetUp, so it is taken down in the reverse
        // order, before the base TearDown.
        delete net;
        StartedLibraryTest::TearDown();
    }
};

TEST_F(TableApiChecks, RefusedArguments) {
    const int s0[1] = {0};
    const float row[3] = {0, 0, 1};
    const float whole[6] = {0, 0, 1, 0, 0, 1};
    // For c a whole table has 2 * 3 = 6 entries and one row has 3. The extreme sizes, such as
    // 2147483647 with a 3-entry array, must be refused by comparing the size alone, as reading
    // that many entries would run past the array.
    struct Case {
        int number;
        const char* text;   // the start of the message
        std::function<void()> call;
    } cases[] = {
        {-5113, "NULL passed for probability vector", [&] { SetNodeProbs_bn(c, s0, nullptr); }},
        {-5112, "NULL passed for the vector of parent states", [&] { GetNodeExperience_bn(c, nullptr); }},
        {-5112, "NULL passed for the vector of parent states", [&] { SetNodeFuncState_bn(c, nullptr, 1); }},
        {-5508, "argument 'state' is 3, but it should be between 0 and 2", [&] { SetNodeFuncState_bn(c, s0, 3); }},
        {-5508, "argument 'state' is -4", [&] { SetNodeFuncState_bn(c, s0, -4); }},
        {-5606, "can't use this function on >-Bnode 'x'", [&] { SetNodeFuncState_bn(x, nullptr, 0); }},
        {-5607, "can't use this function on >-Bnode 'c', because that >-node is discrete and has no output levels",
         [&] { SetNodeFuncReal_bn(c, s0, 1.0); }},
        {-5287, "argument 'which_table' is NULL", [&] { SetNodeTable_bn(c, nullptr, s0, 1, row, 3); }},
        {-5285, "argument 'which_table' is NULL", [&] { GetNodeTable_bn(c, nullptr, s0); }},
        {-5286, "argument 'which_table' must be one of", [&] { GetNodeTable_bn(c, "Exper", s0); }},
        {-5276, "argument 'parent_states' is NULL, so 'size_parent_states' should be 0, but it is 1",
         [&] { SetNodeTable_bn(c, "cpt", nullptr, 1, whole, 6); }},
        {-5277, "size_parent_states is 2, but it should be the number of parents of >-Bnode 'c', which is 1",
         [&] { SetNodeTable_bn(c, "cpt", s0, 2, row, 3); }},
        {-5279, "argument 'size_table' is 5, but since 'parent_states' is NULL",
         [&] { SetNodeTable_bn(c, "cpt", nullptr, 0, whole, 5); }},
        {-5279, "argument 'size_table' is -6", [&] { SetNodeTable_bn(c, "cpt", nullptr, 0, whole, -6); }},
        {-5277, "size_parent_states is -1", [&] { SetNodeTable_bn(c, "cpt", s0, -1, row, 3); }},
        {-5276, "argument 'parent_states' is NULL, so 'size_parent_states' should be 0, but it is -2147483648",
         [&] { SetNodeTable_bn(c, "exper", nullptr, -2147483647 - 1, row, 1); }},
        {-5278, "argument 'size_table' is 2147483647", [&] { SetNodeTable_bn(c, "cpt", s0, 1, row, 2147483647); }},
        {-5275, "can't set cpt table for >-Bnode 'x'", [&] { SetNodeTable_bn(x, "cpt", nullptr, 0, whole, 6); }},
        {-5504, "can't set probability array for >-Bnode 'y' because it is not discrete or discretized",
         [&] { SetNodeProbs_bn(y, s0, row); }},
    };
    // The 6 floats of the table take 24 bytes. Comparing them as raw bytes catches the smallest
    // change, without any tolerance.
    const std::string before = std::string(reinterpret_cast<const char*>(c->rel.probs->data), 24);
    for (const Case& k : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        k.call();
        EXPECT_EQ(LastErrorNumber(), k.number) << k.text << ": " << LastErrorMesg();
        // Only the start of the message is compared, so an entry may leave off the rest of a long
        // text.
        EXPECT_EQ(LastErrorMesg().rfind(k.text, 0), 0u) << LastErrorMesg();
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->rel.probs->data), 24), before) << "nothing changed";
}

// A parent state past the parent's states never indexes a table, whatever
// the checking level.
TEST_F(TableApiChecks, ParentStatesAreRangeCheckedAtEveryLevel) {
    // The states of p are 0 and 1, so 2 is the first one past the end. The -7 is negative and
    // differs from the -5 that the last test passes to mean every state.
    const int bad[1] = {2}, neg[1] = {-7};
    const float row[3] = {1, 0, 0};
    for (int level : {1, 2, 3}) {
        SetAPICheckLevel_hv(level);
        for (const int* states : {bad, neg}) {
            // The calls are built anew in each pass because their lambdas use the current states
            // pointer.
            struct Call {
                const char* name;
                std::function<void()> run;
            } calls[] = {
                {"GetNodeProbs_bn", [&] { GetNodeProbs_bn(c, states); }},
                {"SetNodeProbs_bn", [&] { SetNodeProbs_bn(c, states, row); }},
                {"GetNodeExperience_bn", [&] { GetNodeExperience_bn(c, states); }},
                {"SetNodeExperience_bn", [&] { SetNodeExperience_bn(c, states, 3); }},
                {"GetNodeFuncState_bn", [&] { GetNodeFuncState_bn(c, states); }},
                {"SetNodeFuncState_bn", [&] { SetNodeFuncState_bn(c, states, 1); }},
                {"GetNodeFuncReal_bn", [&] { GetNodeFuncReal_bn(c, states); }},
                {"GetNodeTable_bn", [&] { GetNodeTable_bn(c, "function.state", states); }},
                {"SetNodeTable_bn", [&] { SetNodeTable_bn(c, "cpt", states, 1, row, 3); }},
            };
            for (const Call& k : calls) {
                ClearErrors_ihv(*env, XXX_ERR, false);
                k.run();
                // Any error will do here, as the point is that the call is refused at this level
                // and not which number it reports.
                EXPECT_NE(LastErrorNumber(), 0) << k.name << " at level " << level << " state " << states[0];
            }
        }
    }
    SetAPICheckLevel_hv(3);
    // Entry 4 is row 1, state 1 (1 * 3 + 1). Had a bad state been clamped to the last row, writing
    // (1, 0, 0) there would have made it 0.
    EXPECT_FLOAT_EQ(c->rel.probs->data[4], 1) << "no write landed";
    // No experience was given to c before, so a table here could only come from one of the refused
    // SetNodeExperience_bn calls.
    EXPECT_EQ(c->rel.numcases, nullptr);
}

TEST_F(TableApiChecks, EveryChangeLeavesTheNetUnsaved) {
    const int s0[1] = {0};
    const float row[3] = {0, 1, 0};
    const float e[1] = {5};
    // The cases share one net and run in this order, with the deletion last so that it has the
    // tables written before it to remove.
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"SetNodeProbs_bn row", [&] { SetNodeProbs_bn(c, s0, row); }},
        {"SetNodeExperience_bn", [&] { SetNodeExperience_bn(c, s0, 4); }},
        {"SetNodeFuncState_bn", [&] { SetNodeFuncState_bn(c, s0, 2); }},
        {"SetNodeFuncReal_bn", [&] { SetNodeFuncReal_bn(y, s0, 2.5); }},
        {"SetNodeTable_bn exper", [&] { SetNodeTable_bn(c, "exper", s0, 1, e, 1); }},
        {"DeleteNodeTables_bn", [&] { DeleteNodeTables_bn(c); }},
    };
    for (const Case& k : cases) {
        // Equal ticks are what isSaved takes as saved, so each case starts from a saved net and
        // cannot pass on the change made by the one before.
        net->savedTick = net->modelTick;
        ASSERT_TRUE(net->isSaved());
        k.change();
        EXPECT_EQ(LastErrorNumber(), 0) << k.name << ": " << LastErrorMesg();
        EXPECT_FALSE(net->isSaved()) << k.name;
    }
    // Deleting the tables of c must leave those of y alone, so the value set two cases earlier is
    // still there.
    EXPECT_EQ(GetNodeFuncReal_bn(y, s0), 2.5);
}

TEST_F(TableApiChecks, DeterministicAndCompleteComeFromTheRelation) {
    // The first row spreads its probability over three states, which is enough to make the node
    // not deterministic.
    EXPECT_FALSE(IsNodeDeterministic_bn(c));
    bool complete = false;
    EXPECT_TRUE(HasNodeTable_bn(c, &complete));
    EXPECT_TRUE(complete);
    // A real table is deterministic and complete when every entry is given.
    const int s0[1] = {0}, s1[1] = {1};
    SetNodeFuncReal_bn(y, s0, 1.5);
    // One value of two is enough for this answer. Only completeness waits for the value of the
    // other parent state.
    EXPECT_TRUE(IsNodeDeterministic_bn(y));
    EXPECT_TRUE(HasNodeTable_bn(y, &complete));
    EXPECT_FALSE(complete);
    SetNodeFuncReal_bn(y, s1, -2);
    EXPECT_TRUE(HasNodeTable_bn(y, &complete));
    EXPECT_TRUE(complete);
    // A probabilistic equation without tables.
    EXPECT_FALSE(HasNodeTable_bn(x, &complete));
    // With no table on x the answer comes from the form of the equation: a distribution P(x) is
    // not deterministic, while an assignment to x is.
    x->rel.setEqnText(NewStrCopy_hv("P(x) = NormalDist(x, 0, 1)"));
    EXPECT_FALSE(IsNodeDeterministic_bn(x));
    x->rel.setEqnText(NewStrCopy_hv("x = 3"));
    EXPECT_TRUE(IsNodeDeterministic_bn(x));
    // A refused node answers no table, and `complete` is written false; its
    // probabilities are NULL with the error, not a vector that reads as one.
    for (node_bn* bad : {(node_bn*)nullptr, (node_bn*)(void*)net}) {
        // Set to true first, so that the false seen below can only have been written by the
        // refused call.
        complete = true;
        EXPECT_FALSE(HasNodeTable_bn(bad, &complete));
        EXPECT_FALSE(complete);
        EXPECT_NE(LastErrorNumber(), 0);
        ClearErrors_hv(env, XXX_ERR);
        EXPECT_EQ(GetNodeProbs_bn(bad, nullptr), nullptr);
        EXPECT_NE(LastErrorNumber(), 0);
        ClearErrors_hv(env, XXX_ERR);
    }
    const int past[1] = {7};
    EXPECT_EQ(GetNodeProbs_bn(c, past), nullptr);
    EXPECT_NE(LastErrorNumber(), 0);
    ClearErrors_hv(env, XXX_ERR);
}

// The completeness the relation caches never outlives a change of the CPT,
// whether by a wildcard write or by undoing one row.
TEST_F(TableApiChecks, CompleteFlagFollowsRowWritesAndTheirUndo) {
    // Undo records have to be kept from here on, as the steps below take the newest one and run
    // it.
    net->undoer.setNumUndos(100, 0);
    // This call works out the answer and caches it in rel.complete. With the 1 in place before the
    // write, an answer that was not refreshed would show up below as true.
    ASSERT_TRUE(c->rel.isCPTableComplete());
    ASSERT_EQ(c->rel.complete, 1);
    const int every[1] = {-5}, s1[1] = {1};
    // The -5 stands for every state of the parent, so this one call makes both rows undefined.
    SetNodeFuncState_bn(c, every, UNDEF_STATE);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    bool complete = true;
    EXPECT_TRUE(HasNodeTable_bn(c, &complete));
    EXPECT_FALSE(complete);

    const float row[3] = {0, 0, 1};
    SetNodeProbs_bn(c, every, row);
    ASSERT_TRUE(c->rel.isCPTableComplete());
    // Only row 1 is made undefined, and the check after it caches the answer false. Undoing the
    // write must then drop that false as well as bring the row back.
    SetNodeFuncState_bn(c, s1, UNDEF_STATE);
    ASSERT_FALSE(c->rel.isCPTableComplete());
    net->undoer.undos.newest()->undo();
    EXPECT_TRUE(HasNodeTable_bn(c, &complete));
    EXPECT_TRUE(complete);
    net->undoer.undos.newest()->undo();   // redo: undefined again
    EXPECT_TRUE(HasNodeTable_bn(c, &complete));
    EXPECT_FALSE(complete);
    // Row 0 puts everything on one state, but row 1 is undefined again, and that alone keeps the
    // node from being deterministic.
    EXPECT_FALSE(IsNodeDeterministic_bn(c));
}

}  // namespace

// The compare and copy functions of the numbered node and net fields.
#include <gtest/gtest.h>

#include <cstring>

#include "support/net_fixture.h"
#include "foundation/numparse.h"
#include "model/fieldtables.h"
#include "tables/pottable.h"

namespace {

// Drives the tables equal_bnodefield, dup_bnodefield and equal_bnetfield by plain index, on nodes
// and nets built for the purpose. A test sets up a pair, changes one part directly in the record,
// and checks that the entry for that part notices the change or carries it over. Because entries
// are picked by number, these tests also pin the order of the tables: moving an entry breaks them.
class FieldTablesTest : public NetTest {
protected:
    FieldTablesTest() : NetTest("Fields") {}
    // Each call allocates a new array and new strings, so two nodes given the same words never
    // share a pointer and can only match by text.
    static char** Names(std::initializer_list<const char*> names) {
        char** a = new char*[names.size()];
        int i = 0;
        for (const char* s : names) a[i++] = NewCopy(s);
        return a;
    }
    bool Eq(int field, const Bnode_bn* x, const Bnode_bn* y) { return equal_bnodefield[field](*x, *y); }
};

TEST_F(FieldTablesTest, StateNamesCompareByTextNotByArray) {
    Bnode_bn* x = net->newNode("X", 2);
    Bnode_bn* y = net->newNode("Y", 2);
    EXPECT_TRUE(Eq(4, x, y));   // neither has names
    x->var.statenames = Names({"lo", "hi"});
    EXPECT_FALSE(Eq(4, x, y));
    y->var.statenames = Names({"lo", "hi"});
    EXPECT_TRUE(Eq(4, x, y));
    // Overwriting in place fits because "HI" is as long as "hi".
    std::strcpy(y->var.statenames[1], "HI");
    EXPECT_FALSE(Eq(4, x, y));
    EXPECT_FALSE(Eq(0, x, y));
    EXPECT_TRUE(Eq(3, x, y));
}

TEST_F(FieldTablesTest, LevelsCompareAsManyValuesAsTheVariableKeeps) {
    Bnode_bn* x = net->newNode("X", 3);
    Bnode_bn* y = net->newNode("Y", 3);
    // Set before setLevels: three states of a continuous variable lie between four thresholds, so
    // levels[3] exists.
    x->var.discrete = y->var.discrete = CONTINUOUS_VAR;
    const double four[4] = {0, 1, 2, 3};
    x->var.setLevels(four, 4);
    y->var.setLevels(four, 4);
    EXPECT_TRUE(Eq(7, x, y));
    y->var.levels[3] = 9;   // the fourth threshold counts
    EXPECT_FALSE(Eq(7, x, y));
    // With no states, the range: two values.
    Bnode_bn* p = net->newNode("P", 0);
    Bnode_bn* q = net->newNode("Q", 0);
    const double range[2] = {0, 10};
    p->var.setLevels(range, 2);
    q->var.setLevels(range, 2);
    EXPECT_TRUE(Eq(7, p, q));
    q->var.levels[1] = 11;
    EXPECT_FALSE(Eq(7, p, q));
}

TEST_F(FieldTablesTest, FindingsOfDifferentSizesAreEqualOnlyWhenEmpty) {
    Bnode_bn* x = net->newNode("X", 2);
    Bnode_bn* y = net->newNode("Y", 3);
    EXPECT_TRUE(Eq(30, x, y));
    EXPECT_TRUE(Eq(28, x, y));   // two undefined reals
    x->finding.state = 1;
    EXPECT_FALSE(Eq(30, x, y));
    EXPECT_FALSE(Eq(27, x, y));
}

TEST_F(FieldTablesTest, CopiedParentsEndWithTheNewNodeAndCopiedTablesAreItsOwn) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* src = net->newNode("S", 2);
    src->addParent_(a);
    a->succs.add(src);
    // Two states of A times two of S make four numbers, one row per state of A, and each row sums
    // to 1.
    src->rel.setProbsTable(new float[4]{0.1f, 0.9f, 0.5f, 0.5f}, true);
    src->docn.title = NewCopy("the source");
    // Built without a net, so the test owns this node and deletes it at the end.
    Bnode_bn* dst = new Bnode_bn(nullptr, "D", 2, NATURE_NODE);
    for (int f : {11, 14, 22}) dup_bnodefield[f](*dst, *src);
    ASSERT_EQ(dst->preds.num(), 1);
    EXPECT_EQ(dst->preds[0], a);
    // preds_self holds the parents followed by the node itself, so with one parent the node stands
    // at index 1.
    EXPECT_EQ(dst->preds_self[1], dst);
    ASSERT_TRUE(dst->rel.hasCPT());
    EXPECT_NE(dst->rel.probs->data, src->rel.probs->data);
    EXPECT_EQ(dst->rel.probs->nodes[1], dst);   // the table's list is the new node's
    EXPECT_TRUE(Eq(11, dst, src));
    EXPECT_TRUE(Eq(22, dst, src));
    EXPECT_NE(dst->docn.title, src->docn.title);
    dup_bnodefield[0](*dst, *src);
    EXPECT_STREQ(dst->getName(), "S");
    delete dst;
}

TEST_F(FieldTablesTest, CopiedFindingPartsCombineAndAConflictLeavesTheFindingAlone) {
    Bnode_bn* src = net->newNode("S", 3);
    Bnode_bn* dst = net->newNode("D", 3);
    src->finding.state = 2;
    dup_bnodefield[27](*dst, *src);
    EXPECT_EQ(dst->finding.state, 2);
    src->finding.state = 0;
    dup_bnodefield[27](*dst, *src);   // contradicts state 2
    EXPECT_EQ(dst->finding.state, 2);
    dup_bnodefield[30](*dst, *src);   // the whole finding replaces
    EXPECT_EQ(dst->finding.state, 0);
    EXPECT_TRUE(Eq(30, dst, src));
}

TEST_F(FieldTablesTest, NetFieldsAndFieldsWithoutAFunction) {
    // Takes the name of the fixture's net, so nothing the test sets differs until autoupdate is
    // flipped.
    Bnet_bn other("Fields", env);
    EXPECT_TRUE(equal_bnetfield[0](*net, other));
    EXPECT_TRUE(equal_bnetfield[5](*net, other));
    other.autoupdate = !net->autoupdate;
    EXPECT_FALSE(equal_bnetfield[5](*net, other));
    EXPECT_STREQ(BNetFieldName(13), "<dummy>");
    // Entries without a field fail an internal check.
    EXPECT_NE(FailureText([&] { equal_bnetfield[1](*net, other); }), "");
    Bnode_bn* x = net->newNode("X", 2);
    EXPECT_NE(FailureText([&] { equal_bnodefield[34](*x, *x); }), "");
    EXPECT_NE(FailureText([&] { dup_bnodefield[35](*x, *x); }), "");
}

}  // namespace

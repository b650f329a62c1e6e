// Shared-table marks of nodes ("CPT_ID" user fields) and the start-up hook
// of the net utilities.
#include <gtest/gtest.h>

#include "support/net_fixture.h"
#include "core/hooks.h"
#include "model/bnet.h"
#include "model/listeners.h"
#include "model/netqueries.h"

namespace {

class CPTableIDTest : public NetTest {
protected:
    CPTableIDTest() : NetTest("ids") {}
};

TEST_F(CPTableIDTest, NodesShareATableWhenTheirIdsAreEqualTexts) {
    Bnode_bn* a = net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    Bnode_bn* c = net->newNode("C", 2);
    Bnode_bn* d = net->newNode("D", 2);
    EXPECT_FALSE(HasCPTableID(*a));
    EXPECT_FALSE(HasSameCPTable(*a, *b)) << "neither has an id";
    a->userFields.set("CPT_ID", "t1", 2);
    b->userFields.set("CPT_ID", "t1xyz", 2);     // the same two bytes
    c->userFields.set("CPT_ID", "t2", 2);
    d->userFields.set("cpt_id", "t1", 2);        // names compare exactly
    EXPECT_TRUE(HasCPTableID(*a));
    EXPECT_FALSE(HasCPTableID(*d));
    EXPECT_TRUE(HasSameCPTable(*a, *b));
    EXPECT_TRUE(HasSameCPTable(*a, *a));
    EXPECT_FALSE(HasSameCPTable(*a, *c));
    EXPECT_FALSE(HasSameCPTable(*a, *d));
    EXPECT_FALSE(HasSameCPTable(*d, *a));

    // Empty ids are equal texts; a value without storage is no id at all.
    a->userFields.set("CPT_ID", "", 0);
    c->userFields.set("CPT_ID", "", 0);
    EXPECT_TRUE(HasCPTableID(*a));
    EXPECT_TRUE(HasSameCPTable(*a, *c));
    UserValue_bn none;
    d->userFields.swap("CPT_ID", none);
    EXPECT_FALSE(HasCPTableID(*d));
    EXPECT_FALSE(HasSameCPTable(*d, *d));
    // The ids compare as texts: bytes after a zero byte don't count.
    b->userFields.set("CPT_ID", "x\0y", 3);
    c->userFields.set("CPT_ID", "x\0z", 3);
    EXPECT_TRUE(HasSameCPTable(*b, *c));
}

class NetUtilsHookTest : public StartedLibraryTest {};

TEST_F(NetUtilsHookTest, StartReservesTheListenerTablesAndCloseFreesThem) {
    ASSERT_EQ(NetListeners.num(), 0);
    ASSERT_EQ(NodeListeners.num(), 0);
    EXPECT_GE(NetListeners.capacity(), MAX_GLOBAL_LISTENERS_bn);
    EXPECT_GE(NodeListeners.capacity(), MAX_GLOBAL_LISTENERS_bn);

    // With a net still open its entry in the list of nets survives the close.
    Bnet_bn* open = new Bnet_bn("Open", env);
    InitBNUtils_bn(false);
    EXPECT_EQ(NetListeners.arr, nullptr);
    EXPECT_EQ(NodeListeners.arr, nullptr);
    ASSERT_EQ(AllBnets_bn.num(), 1);
    EXPECT_EQ(AllBnets_bn[0], open);
    delete open;
    ASSERT_EQ(AllBnets_bn.num(), 0);
    InitBNUtils_bn(false);
    EXPECT_EQ(AllBnets_bn.arr, nullptr);
    EXPECT_EQ(AllBnets_bn.capacity(), 0);

    InitBNUtils_bn(true);
    EXPECT_EQ(NetListeners.capacity(), MAX_GLOBAL_LISTENERS_bn);
    EXPECT_EQ(NodeListeners.capacity(), MAX_GLOBAL_LISTENERS_bn);
    InitBNUtils_bn(true);    // twice keeps the same storage
    EXPECT_EQ(NetListeners.capacity(), MAX_GLOBAL_LISTENERS_bn);
    Bnet_bn* again = new Bnet_bn("Again", env);
    EXPECT_EQ(AllBnets_bn.num(), 1) << "the list of nets works again after its storage went";
    delete again;
}

}  // namespace

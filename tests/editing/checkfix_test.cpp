// Check-and-fix of nodes and nets: each fault planted in a small net, found
// with its number, repaired only when asked, and a consistent net left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/net_fixture.h"
#include "editing/checks.h"
#include "tables/pottable.h"
#include "visual/vnet.h"

namespace {

// Plants faults in a small net of two linked nodes and asserts on what the check-and-fix functions
// report and change. SetUp links and fills A and B for each test and then clears the reports, so
// what a test reads back comes from its own checks. Single faults are rows of a table: each row
// holds one function that does the damage and another that tells whether it is gone, and one
// parameterised test runs them through CheckNet or CheckNode. The tests after the table cover what
// does not fit that pattern, such as message texts, null arguments, display mode and beliefs.
class CheckFixTest : public NetTest {
public:
    // The fault table plants its faults through these.
    using NetTest::env;
    using NetTest::net;
    Bnode_bn* a = nullptr;   // A -> B, both two states with tables
    Bnode_bn* b = nullptr;
    Bnet_bn* other = nullptr;   // a second net, when a test makes one

protected:
    CheckFixTest() : NetTest("Checked") {}

    void TearDown() override {
        // The second net was made in the fixture's environment, so it goes before the base class
        // tears down. Deleting null does nothing, so tests without a second net need no flag.
        delete other;
        NetTest::TearDown();
    }
    void SetUp() override {
        NetTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // test the lines below could run with no net.
        if (HasFatalFailure()) return;
        a = net->newNode("A", 2);
        b = net->newNode("B", 2);
        b->addParent_(a);
        // A link is recorded at both ends, in B's parents and in A's children. Clearing this one
        // end is the fault reported as -3239.
        a->succs.add(b);
        a->rel.setProbsTable(new float[2]{0.3f, 0.7f}, true);
        // One row of B's two states for each state of A, 2 x 2 = 4 values: (0.1, 0.9) for A's
        // first state and (0.6, 0.4) for its second. Each row sums to 1.
        b->rel.setProbsTable(new float[4]{0.1f, 0.9f, 0.6f, 0.4f}, true);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    bool CheckNet(bool fix) { return CheckBNetFix(net, 0, fix, false, true, false, false, true); }
    bool CheckNode(Bnode_bn* nd, bool fix) { return CheckBNodeFix(nd, 0, fix, false, false, false); }
};

TEST_F(CheckFixTest, ConsistentNetPassesWithoutAReport) {
    EXPECT_TRUE(CheckNet(true));
    EXPECT_TRUE(CheckNet(false));
    EXPECT_TRUE(CheckNode(b, true));
    EXPECT_EQ(CheckBnet(net, 0), nullptr);
    EXPECT_EQ(CheckBnode(b, 0), nullptr);
    EXPECT_EQ(LatestReport(FALSE_ALERT_ERR), nullptr) << Mesg(LatestReport(FALSE_ALERT_ERR));
    // The check built the name index and it finds both nodes.
    EXPECT_EQ(net->findNodeNamed("B"), b);
}

// One planted fault: how it is made, what the check reports, and what
// holds afterwards with and without fix.
struct Fault {
    const char* what;
    bool netCheck;                                   // the net check, else B's node check
    // The row exists before any fixture does, so the function captures nothing and gets the
    // running test as its argument.
    std::function<void(CheckFixTest&)> plant;
    int number;
    int fixedStatus;                                 // the report's status after fixing (-1: not looked at)
    // Compared directly with the fix flag, so it must also return false while the fault is still
    // in place.
    std::function<bool(CheckFixTest&)> repaired;     // true once fixed
};

class CheckFixFaults : public CheckFixTest, public ::testing::WithParamInterface<int> {};

// Declared ahead of the table so that the test body can come first; the test parameter is just a
// row index.
const Fault& FaultCase(int i);

TEST_P(CheckFixFaults, FoundAlwaysRepairedOnlyWithFix) {
    const Fault& f = FaultCase(GetParam());
    SCOPED_TRACE(f.what);
    // The order matters. The fault is planted in the pass without fix and must survive it, because
    // the second pass repairs that same fault and plants nothing new.
    for (bool fix : {false, true}) {
        SCOPED_TRACE(fix ? "with fix" : "without fix");
        ClearErrors_ihv(*env, XXX_ERR, false);
        if (!fix) f.plant(*this);
        const bool ok = f.netCheck ? CheckNet(fix) : CheckNode(b, fix);
        // The check returns false even when it has repaired the fault, so the result tells whether
        // something was found, not whether it remains.
        EXPECT_FALSE(ok);
        // Looked up by number, so another report made in the same check cannot be mistaken for
        // this one.
        rept_hv* r = LatestReport(WARNING_ERR, f.number);
        ASSERT_NE(r, nullptr) << "latest: " << LastErrorNumber() << " " << LastErrorMesg();
        if (fix && f.fixedStatus >= 0) {
            EXPECT_EQ(r->fixed, f.fixedStatus);
        }
        EXPECT_EQ(f.repaired(*this), fix);
    }
    // Once repaired, a second look finds nothing.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_TRUE(f.netCheck ? CheckNet(true) : CheckNode(b, true)) << LastErrorNumber() << " " << LastErrorMesg();
}

const Fault kFaults[] = {
    {"a blank in a name", false, [](CheckFixTest& t) { t.b->var.setName("B x"); }, -3219, ERR_PATCHED,
     [](CheckFixTest& t) { return std::string(t.b->getName()) == "B_x"; }},
    {"a parent whose children list lacks the node", false, [](CheckFixTest& t) { t.a->succs.clear(); }, -3239,
     ERR_FIXED, [](CheckFixTest& t) { return t.a->succs.indexOf(t.b) >= 0; }},
    {"a discrete node with no states", false,
     [](CheckFixTest& t) {
         // The table goes along with the states, so that no table sized for two states is left
         // beside a count of 0. The repair is expected to leave B with one state.
         t.b->rel.clearTables();
         t.b->var.numstates = 0;
     },
     -3230, ERR_COVERED, [](CheckFixTest& t) { return t.b->getNumStates() == 1; }},
    {"a table under an undiscretized continuous parent", false,
     [](CheckFixTest& t) {
         // A's own table is cleared too, which leaves B's table, whose rows were laid out by A's
         // two states, as the thing to be reported and removed.
         t.a->rel.clearTables();
         t.a->var.discrete = CONTINUOUS_VAR;
         t.a->var.numstates = 0;
     },
     -3245, ERR_COVERED, [](CheckFixTest& t) { return !t.b->rel.hasCPT(); }},
    {"a child that does not have the node as parent", false,
     [](CheckFixTest& t) { t.b->succs.add(t.a); }, -3244, ERR_PATCHED,
     [](CheckFixTest& t) { return t.b->succs.num() == 0; }},
    {"a continuous node measured as nominal", false,
     [](CheckFixTest& t) {
         t.b->var.discrete = CONTINUOUS_VAR;
         t.b->var.measure = NOMINAL_MEASURE;
         // The array behind the braces lives until the end of this full expression, so the pointer
         // stays valid throughout the call.
         t.b->var.setLevels(std::initializer_list<double>{0, 1, 2}.begin(), 3);
     },
     -3227, ERR_FIXED, [](CheckFixTest& t) { return t.b->var.measure == ORDINAL_MEASURE; }},
    {"two nodes of one name", true,
     [](CheckFixTest& t) {
         // B leaves the net under its old name and returns through the bare node list, so two
         // entries are called A when the check runs.
         t.net->removeNode_(*t.b);
         t.b->var.setName("A");
         t.net->nodes.add(t.b);
     },
     -3193, ERR_COVERED, [](CheckFixTest& t) { return std::string(t.b->getName()) == "Fix1"; }},
    {"a node listed twice", true, [](CheckFixTest& t) { t.net->nodes.add(t.a); }, -3194, ERR_PATCHED,
     [](CheckFixTest& t) { return t.net->nodes.num() == 2; }},
    {"a defining node with children", true,
     [](CheckFixTest& t) {
         Bnode_bn* d = new Bnode_bn(nullptr, "Proto", 2, NATURE_NODE);
         d->intrans = false;
         d->net = t.net;
         d->isdef = true;
         // The field list is filled in because a defining node without one is a different fault,
         // -3216. The child added below is then the one to be found.
         d->fields = new int[40];
         for (int i = 0; i < 40; ++i) d->fields[i] = 1;
         d->succs.add(t.b);
         t.net->definenodes.add(d);
     },
     -3198, ERR_PATCHED, [](CheckFixTest& t) { return t.net->definenodes[0]->succs.num() == 0; }},
    {"an elimination order naming another net's node", true,
     [](CheckFixTest& t) {
         // Kept in the fixture's member so that TearDown deletes it.
         t.other = new Bnet_bn("Other", t.env);
         t.net->elimOrder.N = 0;
         // A belongs to this net and Z does not, so a single foreign entry must be enough to have
         // the whole order dropped.
         t.net->elimOrder.add(t.a);
         t.net->elimOrder.add(t.other->newNode("Z", 2));
     },
     -3277, ERR_PATCHED, [](CheckFixTest& t) { return t.net->elimOrder.isUndef(); }},
    {"two visual nets of one name", true,
     [](CheckFixTest& t) {
         t.net->vnets.add(new Vnet_hv(t.net, "View"));
         t.net->vnets.add(new Vnet_hv(t.net, "View"));
     },
     -3949, ERR_PATCHED, [](CheckFixTest& t) { return std::string(t.net->vnets[1]->name) == "View1"; }},
    {"a null entry among the define nodes it takes fields from", false,
     [](CheckFixTest& t) { t.b->inherits.add(nullptr); }, -3251, ERR_PATCHED,
     [](CheckFixTest& t) { return t.b->inherits.num() == 0; }},
    {"two visual nodes in one visual net", false,
     [](CheckFixTest& t) {
         AddVnet(t.net);
         // A failed ASSERT leaves only this function, not the test, which would then go on with no
         // fault planted.
         ASSERT_EQ(t.b->vns.num(), 1);
         t.b->vns.add(t.b->vns[0]);
     },
     -3254, ERR_PATCHED, [](CheckFixTest& t) { return t.b->vns.num() == 1; }},
    {"a node whose define flag contradicts its list", true, [](CheckFixTest& t) { t.a->isdef = true; }, -3196,
     ERR_FIXED, [](CheckFixTest& t) { return !t.a->isdef; }},
};

const Fault& FaultCase(int i) {
    // There is no bounds check here; the range given to the instantiation below keeps the index
    // inside the table.
    return kFaults[i];
}

// The end of the range is exclusive and computed from the array, so a new row becomes a test
// without a change here. This has to follow the table, whose size it needs.
INSTANTIATE_TEST_SUITE_P(Table, CheckFixFaults,
                         ::testing::Range(0, (int)(sizeof kFaults / sizeof kFaults[0])));

TEST_F(CheckFixTest, MessagesSayWhatAndWhere) {
    b->var.setName("B x");
    EXPECT_FALSE(CheckNode(b, true));
    rept_hv* r = LatestReport(ERROR_ERR, -3219);
    ASSERT_NE(r, nullptr);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the message begins with this text.
    EXPECT_EQ(Mesg(r).rfind("node has bad `name` - ", 0), 0u) << Mesg(r);

    other = new Bnet_bn("Other", env);
    net->elimOrder.N = 0;
    net->elimOrder.add(other->newNode("Z", 2));
    EXPECT_FALSE(CheckNet(false));
    EXPECT_EQ(Mesg(LastError()).rfind("the elimination order of >-net 'Checked' ", 0), 0u) << LastErrorMesg();
    // The check without fix reports the order but must leave it, so that the next call still has
    // it to remove, with a different message.
    EXPECT_FALSE(net->elimOrder.isUndef());
    EXPECT_FALSE(CheckNet(true));
    EXPECT_EQ(Mesg(LastError()).rfind("removing elimination order of >-net 'Checked', because it ", 0), 0u)
        << LastErrorMesg();
}

TEST_F(CheckFixTest, OutOfRangeDiscretenessIsRepairedEvenWithoutFix) {
    // Writing the byte directly puts 7 in the field without converting it to the enumeration.
    std::memset(&b->var.discrete, 7, 1);   // a value no enumerator has
    EXPECT_FALSE(CheckNode(b, false));
    EXPECT_EQ(LastErrorNumber(), -3225);
    EXPECT_EQ(LastErrorMesg(), "discrete is out of range (it is 7), so it is being changed to DISCRETE");
    EXPECT_EQ(b->var.discrete, DISCRETE_VAR);
}

TEST_F(CheckFixTest, NullAndDamagedObjectsEndTheCheck) {
    EXPECT_FALSE(CheckBNodeFix(nullptr, 0, true, true, true, true));
    EXPECT_NE(LatestReport(ERROR_ERR, -3217), nullptr);
    EXPECT_FALSE(CheckBNetFix(nullptr, 0, true, true, true, false, true, true));
    EXPECT_EQ(LastErrorMesg(), "Bnet is NULL");
    // A zeroed block in place of a node must give -3218, distinct from the -3217 of a null
    // pointer.
    int notANode[16] = {0};
    EXPECT_FALSE(CheckBNodeFix(reinterpret_cast<Bnode_bn*>(notANode), 0, true, true, true, true));
    EXPECT_EQ(LastErrorNumber(), -3218);
    // A defining node without its field list.
    a->isdef = true;
    EXPECT_FALSE(CheckBNodeFix(a, 0, false, false, false, false));
    EXPECT_EQ(LastErrorNumber(), -3216);
    ASSERT_NE(CheckBnode(a, 0), nullptr);
    // Put back so that teardown meets A as an ordinary node again.
    a->isdef = false;
}

TEST_F(CheckFixTest, DisplayModeIsRestored) {
    const unsigned char before = Err_Disp_TLS;
    b->var.setName("B x");
    // B's bad name makes the check produce a report while the other display mode is passed in. The
    // result is ignored, since only the restored mode matters here.
    CheckBNetFix(net, DIALOG_ERR, false, false, true, false, false, true);
    EXPECT_EQ(Err_Disp_TLS, before);
}

TEST_F(CheckFixTest, BeliefsMarkedValidAreChecked) {
    // A is marked as having valid beliefs but has been given no array; the repair lowers the mark.
    a->beliefsValid = 1;
    EXPECT_FALSE(CheckBNodeFix(a, 0, true, false, true, false));
    EXPECT_EQ(LastErrorNumber(), -3257);
    EXPECT_EQ(a->beliefsValid, 0);
    // These sum to 1.2 instead of 1, which is reported as -3258 only when the fifth argument is
    // true.
    a->beliefs = new float[2]{0.5f, 0.7f};
    a->beliefsValid = 1;
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_FALSE(CheckBNodeFix(a, 0, false, false, true, false));
    EXPECT_EQ(LastErrorNumber(), -3258);
    // Without the values check the same node passes.
    EXPECT_TRUE(CheckBNodeFix(a, 0, false, false, false, false));
}

}  // namespace

// The link functions of the interface as a host calls them: links made,
// removed and switched, parents and children read back, link names, delays
// and persistence, node deletion with its undo, and hostile arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "core/ApiCheck.h"
#include "editing/linkedits.h"
#include "editing/nodedelete.h"
#include "equations/eqncontext.h"
#include "jovira.h"
#include "model/stubs.h"
#include "tables/pottable.h"

namespace {

// Drives the link functions on a net of three nodes, a, b and c, which start without links. A call
// answers with a link index, -1, a former text or the word error, and the reason for a refusal is
// read from the environment's error reports, so a test clears those before it provokes the next
// one. The helpers turn lists and tables into plain vectors, which compare by value and outlive a
// change to the node. Undo is tested by running a record of the net's undoer: the first run takes
// the change back and the second makes it again.
class LinkApiTest : public ThreeNodeNetTest {
protected:
    LinkApiTest() : ThreeNodeNetTest("Api") {}
    void TearDown() override {
        // ChecksOffAtLevelOne lowers the level through a call that names no net or environment.
        // Putting it back here rather than in that test also covers the case where an ASSERT ends
        // the test early.
        SetAPICheckLevel_hv(3);
        NetTest::TearDown();
    }
    std::vector<std::string> names(const nodelist_bn* list) {
        std::vector<std::string> out;
        // A null list becomes a text of its own, so it fails a comparison with N{} instead of
        // passing for an empty list or crashing.
        if (!list) return {"(null list)"};
        for (Bnode_bn* nd : list->nodes) out.push_back(nd ? nd->getName() : "(null)");
        return out;
    }
    std::vector<float> cpt(Bnode_bn* nd) {
        if (!nd->rel.hasCPT()) return {};
        // The entries are copied, so a result taken before a change can still be compared after
        // the node has replaced its table.
        return std::vector<float>(nd->rel.probs->data, nd->rel.probs->data + nd->rel.probs->numEntries);
    }
    // Index 0 of the undo list is the record made last, so at(1) in the tests below is the one
    // before it. Running a record leaves it in its place, which lets the same index serve for undo
    // and then redo.
    UndoRec_hv* newest() { return net->undoer.undos.newest(); }
    bool inNet(Bnode_bn* nd) { return net->nodes.indexOf(nd) >= 0; }
};

using N = std::vector<std::string>;
using V = std::vector<float>;

TEST_F(LinkApiTest, LinksAndTheParentListFollowEveryChange) {
    // Fetched before the first link exists and read again after two links are made, which shows
    // that a host may hold on to the list and see later changes through it.
    const nodelist_bn* parents = GetNodeParents_bn(c);
    ASSERT_NE(parents, nullptr);
    EXPECT_EQ(names(parents), N{});
    EXPECT_EQ(AddLink_bn(a, c), 0);
    EXPECT_EQ(AddLink_bn(b, c), 1);
    EXPECT_EQ(GetNodeParents_bn(c), parents);   // the same list object
    EXPECT_EQ(names(parents), (N{"A", "B"}));
    EXPECT_EQ(names(GetNodeChildren_bn(a)), N{"C"});
    // A cycle and a second link are made with warnings.
    EXPECT_EQ(AddLink_bn(c, a), 0);
    EXPECT_NE(LatestReport(WARNING_ERR, -3200), nullptr);
    // A is already parent 0, yet the second link from it gets a position of its own, index 2, so
    // one node can fill several places in the list.
    EXPECT_EQ(AddLink_bn(a, c), 2);
    EXPECT_NE(LatestReport(WARNING_ERR, -3208), nullptr);
    EXPECT_EQ(names(GetNodeParents_bn(c)), (N{"A", "B", "A"}));
    // The higher index goes first because a removal moves the later parents down. From A, B, A,
    // deleting 2 and then 0 leaves B; in the other order index 2 would no longer exist.
    DeleteLink_bn(2, c);
    DeleteLink_bn(0, c);
    EXPECT_EQ(names(GetNodeParents_bn(c)), N{"B"});
    // A null parent disconnects the link without removing it: position 0 stays and is filled by a
    // stub named after B. The next switch puts B back in the same position.
    SwitchNodeParent_bn(0, c, nullptr);
    EXPECT_EQ(names(GetNodeParents_bn(c)), N{"X_B_1"});
    SwitchNodeParent_bn(0, c, b);
    EXPECT_EQ(names(GetNodeParents_bn(c)), N{"B"});
}

TEST_F(LinkApiTest, RefusalsNameTheirArguments) {
    struct Case {
        const char* what;
        std::function<void()> call;
        int number;
        // Null where only the error number is compared.
        const char* mesg;
    };
    ASSERT_EQ(AddLink_bn(a, c), 0);
    // Makes the stub X_A_1 that the rows below pass as an argument. C keeps one parent, so for C
    // index 0 is valid and index 1 is the first one out of bounds.
    SwitchNodeParent_bn(0, c, nullptr);
    Bnode_bn* stub = c->preds[0];
    Case cases[] = {
        {"null parent", [&] { EXPECT_EQ(AddLink_bn(nullptr, c), -1); }, -5105, "NULL passed for >-Bnode"},
        {"stub parent", [&] { EXPECT_EQ(AddLink_bn(stub, b), -1); }, -5694,
         "passed >-Bnode 'X_A_1' for argument 'pred' is a DISCONNECTED_NODE, so a link cannot be made from it to "
         "another node (use >-SwitchNodeParent_bn instead?)"},
        {"stub child", [&] { EXPECT_EQ(AddLink_bn(b, stub), -1); }, -5695,
         "passed >-Bnode 'X_A_1' for argument 'succ' is a DISCONNECTED_NODE, so a link cannot be made to it from "
         "another node"},
        {"index", [&] { DeleteLink_bn(1, c); }, -5109,
         "passed parent_index (=1) for >-Bnode 'C' is out of bounds (>-Bnode has 1 parents, so it must be between 0 "
         "and 0 inclusive)"},
        {"negative index", [&] { SwitchNodeParent_bn(-1, c, a); }, -5109, nullptr},
        {"stub newpred", [&] { SwitchNodeParent_bn(0, b, stub); }, -5109, nullptr},
        {"stub newpred with a parent", [&] {
             // B has no parent until this row, which is why the row before it is refused for its
             // index (-5109) and never gets as far as the stub. With A linked, index 0 is valid
             // and the stub itself is the reason. The two rows must stay in this order.
             ASSERT_EQ(AddLink_bn(a, b), 0);
             SwitchNodeParent_bn(0, b, stub);
         },
         -5696,
         "passed >-Bnode 'X_A_1' for argument 'newpred' is a DISCONNECTED_NODE, so a link cannot be made from it to "
         "another node (pass NULL instead to disconnect a link)"},
        {"persistence dimension", [&] { EXPECT_STREQ(SetNodePersistence_bn(c, -1, "1"), "error"); }, -5284,
         "argument 'dimension' must be 0 or greater, but it is -1"},
        {"delay dimension 1", [&] { EXPECT_STREQ(SetNodeInputDelay_bn(c, 0, 1, "1"), "error"); }, -5283,
         "argument 'dimension' is 1, but with this version of >-Jovira it must be 0"},
        {"empty link name", [&] { SetNodeInputName_bn(c, 0, ""); }, -5142, "empty string passed for name"},
        {"bad link name", [&] { SetNodeInputName_bn(c, 0, "two words"); }, -5118, nullptr},
        {"utf16 link name", [&] { SetNodeInputName_bn(c, 0, "\xFF\xFE\xE9\x00\x00\x00"); }, -5183, nullptr},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Without this, a call that files no error would leave the report of the row before to be
        // found, and could pass on it.
        ClearErrors_ihv(*env, XXX_ERR, false);
        k.call();
        rept_hv* r = LastError();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, k.number);
        if (k.mesg) {
            EXPECT_EQ(Mesg(r), k.mesg);
        }
    }
    // The refused deletes and switches on C left its one link as it was.
    EXPECT_EQ(c->preds[0], stub);
}

TEST_F(LinkApiTest, AddLinkGivesMinusOneWhenNoLinkWasMade) {
    // A second net in the same environment. It is destroyed at the end of the test body, before
    // the fixture takes down the main net, so a link left between the two would point at a freed
    // node.
    Bnet_bn other("Other", env);
    Bnode_bn* x = other.newNode("X", 2);
    ASSERT_EQ(AddLink_bn(a, c), 0);
    EXPECT_EQ(AddLink_bn(x, c), -1);
    EXPECT_EQ(LastErrorNumber(), -3212);
    EXPECT_EQ(c->preds.num(), 1);
    ClearErrors_ihv(*env, XXX_ERR, false);
    // The result of a switch is not looked at here: the refusal shows in the error number and in
    // both ends of the link, where C still has A and X has gained no child.
    SwitchNodeParent_bn(0, c, x);
    EXPECT_EQ(LastErrorNumber(), -3213);
    EXPECT_EQ(c->preds[0], a);
    EXPECT_EQ(x->succs.num(), 0);
}

TEST_F(LinkApiTest, LinkNames) {
    ASSERT_EQ(AddLink_bn(a, c), 0);
    ASSERT_EQ(AddLink_bn(b, c), 1);
    // A link that was never named reads as an empty string, not as null, while an index out of
    // range reads as the word error, as the last line of this test shows.
    EXPECT_STREQ(GetNodeInputName_bn(c, 1), "");
    EXPECT_EQ(GetInputNamed_bn("x1", c), -1);
    SetNodeInputName_bn(c, 0, "x0");
    SetNodeInputName_bn(c, 1, "x1");
    EXPECT_EQ(GetInputNamed_bn("x1", c), 1);
    // The lookup is case-sensitive, and an empty or null name finds no link.
    EXPECT_EQ(GetInputNamed_bn("X1", c), -1);
    EXPECT_EQ(GetInputNamed_bn("", c), -1);
    EXPECT_EQ(GetInputNamed_bn(nullptr, c), -1);
    // The literal is split because \0 followed directly by 1 would be read as the single octal
    // escape \01. After the byte-order mark the text is x1 in UTF-16, and it finds the same link
    // as the plain text.
    EXPECT_EQ(GetInputNamed_bn("\xFF\xFE" "x\0" "1\0\0", c), 1);
    // A new parent of a node with link names is named after the parent.
    Bnode_bn* d = net->newNode("D", 2);
    ASSERT_EQ(AddLink_bn(d, c), 2);
    EXPECT_STREQ(GetNodeInputName_bn(c, 2), "D");
    // Removing a link keeps the others' names in place.
    DeleteLink_bn(0, c);
    // The names move with their links: before the removal they are x0, x1 and D, and afterwards x1
    // is at 0 and D at 1. The null set next therefore clears the name D.
    EXPECT_STREQ(GetNodeInputName_bn(c, 0), "x1");
    SetNodeInputName_bn(c, 1, nullptr);
    EXPECT_STREQ(GetNodeInputName_bn(c, 1), "");
    EXPECT_STREQ(GetNodeInputName_bn(c, 5), "error");
}

TEST_F(LinkApiTest, DelaysAndPersistence) {
    ASSERT_EQ(AddLink_bn(a, c), 0);
    ASSERT_EQ(AddLink_bn(b, c), 1);
    EXPECT_EQ(SetNodeInputDelay_bn(c, 0, 0, "~query_only~"), nullptr);
    // A query for dimension 3 returns null and files no error, whereas setting a delay in
    // dimension 1 is refused with -5283.
    EXPECT_EQ(SetNodeInputDelay_bn(c, 0, 3, "~query_only~"), nullptr);
    EXPECT_EQ(LastError(), nullptr);
    // Zero everywhere leaves no arrays and no dimension.
    EXPECT_EQ(SetNodeInputDelay_bn(c, 0, 0, "0"), nullptr);
    EXPECT_EQ(c->delayeqns, nullptr);
    EXPECT_EQ(c->delays, nullptr);
    EXPECT_EQ(net->numdimensions, 0);
    // The first delay raises the dimensions; undo lowers them.
    const int before = net->undoer.undos.num();
    EXPECT_EQ(SetNodeInputDelay_bn(c, 1, 0, "2"), nullptr);
    EXPECT_EQ(net->numdimensions, 1);
    ASSERT_NE(c->delays, nullptr);
    // Once one link has a delay the array covers both links, and the link without one reads 0.
    EXPECT_EQ(c->delays[0], 0);
    EXPECT_EQ(c->delays[1], 2);
    EXPECT_STREQ(SetNodeInputDelay_bn(c, 1, 0, "2"), "2");
    EXPECT_EQ(net->undoer.undos.num(), before + 1);   // the same text again records nothing
    EXPECT_EQ(newest()->code, 4260);
    EXPECT_STREQ(SetNodeInputDelay_bn(c, 1, 0, "~query_only~"), "2");
    // A second change, on the other link, gives a second record. Undoing it must take away only
    // the delay of link 0 and leave the 2 on link 1.
    EXPECT_EQ(SetNodeInputDelay_bn(c, 0, 0, "1"), nullptr);
    RunUndoRec(newest());
    EXPECT_EQ(c->delayeqns[0], nullptr);
    EXPECT_EQ(c->delayeqns[1]->getNum()->value, 2);
    // The record of the first delay, now second from the newest. Undoing it takes away the last
    // delay, so the equations go and the dimensions fall back to 0; running the same record again
    // restores both.
    RunUndoRec(net->undoer.undos.at(1));
    EXPECT_EQ(net->numdimensions, 0);
    EXPECT_EQ(c->delayeqns, nullptr);
    RunUndoRec(net->undoer.undos.at(1));
    EXPECT_EQ(net->numdimensions, 1);
    EXPECT_EQ(c->delayeqns[1]->getNum()->value, 2);
    // Refusals.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_STREQ(SetNodeInputDelay_bn(c, 0, 0, "true"), "error");
    EXPECT_EQ(LastErrorNumber(), -3613);
    EXPECT_EQ(LastErrorMesg(), "equation for DELAY should give a numeric value, but this gives a boolean value in 'true'");
    // An expression that does not parse is refused in the same way as one of the wrong type.
    EXPECT_STREQ(SetNodeInputDelay_bn(c, 0, 0, "3 +"), "error");
    // Null here means that link 0 had no former delay: its 1 was undone above, and the two refused
    // texts stored nothing.
    EXPECT_STREQ(SetNodeInputDelay_bn(c, 0, 0, "\xFF\xFE\x31\x00\x00\x00"), nullptr);   // "1" in UTF-16
    EXPECT_EQ(c->delayeqns[0]->getNum()->value, 1);

    struct Case {
        const char* text;
        int number;
    } persist[] = {{"0", -3616}, {"-2", -3617}, {"false", -3620}, {"", -2492}};
    for (const Case& k : persist) {
        SCOPED_TRACE(k.text);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_STREQ(SetNodePersistence_bn(c, 0, k.text), "error");
        EXPECT_EQ(LastErrorNumber(), k.number);
        // The refusal must come before anything is stored, so the node still has no persistence
        // equations at all.
        EXPECT_EQ(c->persisteqns, nullptr);
    }
    EXPECT_EQ(SetNodePersistence_bn(c, 0, "5"), nullptr);
    ASSERT_NE(c->persist, nullptr);
    EXPECT_EQ(c->persist[0], 5);
    // Infinity is kept as the absence of an equation: the call returns the former 5, and the array
    // is gone rather than holding an entry for it.
    EXPECT_STREQ(SetNodePersistence_bn(c, 0, "infinity"), "5");
    EXPECT_EQ(c->persisteqns, nullptr);
    // The second spelling of the setter must act on the same field and make the same check of the
    // dimension.
    SetNodePersistance_bn(c, 0, "4");
    EXPECT_EQ(c->persisteqns[0]->getNum()->value, 4);
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNodePersistance_bn(c, -1, "4");
    EXPECT_EQ(LastErrorNumber(), -5284);
}

// The former text a setter returns may be passed straight back as the host's
// own undo: it is read before the node replaces it, and it stays valid
// through calls on other nodes (each node keeps its own).  The language
// setter of the environment returns and takes its former text alike.
TEST_F(LinkApiTest, AFormerTextPassedBackInIsReadBeforeItIsReplaced) {
    ASSERT_EQ(AddLink_bn(a, c), 0);
    // B needs a parent of its own, since a delay belongs to a link.
    ASSERT_EQ(AddLink_bn(a, b), 0);
    EXPECT_EQ(SetNodeInputDelay_bn(c, 0, 0, "1"), nullptr);
    const char* former = SetNodeInputDelay_bn(c, 0, 0, "2");
    ASSERT_STREQ(former, "1");
    // A call on another node leaves this node's text alone.
    EXPECT_EQ(SetNodeInputDelay_bn(b, 0, 0, "7"), nullptr);
    EXPECT_STREQ(SetNodeInputDelay_bn(b, 0, 0, "8"), "7");
    EXPECT_STREQ(former, "1");
    // Passed back: "1" is set, and "2" is the new former text.
    EXPECT_STREQ(SetNodeInputDelay_bn(c, 0, 0, former), "2");
    EXPECT_EQ(c->delayeqns[0]->getNum()->value, 1);
    EXPECT_EQ(LastError(), nullptr) << LastErrorMesg();

    EXPECT_EQ(SetNodePersistence_bn(c, 0, "5"), nullptr);
    const char* persist = SetNodePersistence_bn(c, 0, "6");
    ASSERT_STREQ(persist, "5");
    EXPECT_STREQ(SetNodePersistence_bn(c, 0, persist), "6");
    EXPECT_EQ(c->persist[0], 5);
    // The delay text handed out before belongs to the same node: passing it
    // to the persistence setter reads it before it goes.
    const char* delay = SetNodeInputDelay_bn(c, 0, 0, "3");
    ASSERT_STREQ(delay, "1");
    EXPECT_STREQ(SetNodePersistence_bn(c, 0, delay), "5");
    EXPECT_EQ(c->persist[0], 1);
    EXPECT_EQ(LastError(), nullptr) << LastErrorMesg();

    const char* lang = SetLanguage_hv(env, "Java");
    ASSERT_NE(lang, nullptr);
    // Copied because the next call takes this text as its argument and may replace it, while the
    // comparison two calls later still needs it.
    const std::string first = lang;
    const char* java = SetLanguage_hv(env, lang);
    EXPECT_STREQ(java, "Java");
    EXPECT_STREQ(SetLanguage_hv(env, nullptr), first.c_str());
    EXPECT_EQ(LastError(), nullptr) << LastErrorMesg();
}

// Each former text stays while its own expression is unchanged: asking for
// another link's delay, the persistence, or the same delay again frees none
// of the texts the host already holds (each used to replace the node's one
// text, freeing the one read before).
TEST_F(LinkApiTest, FormerTextsOfOneNodeStayWhileTheirExpressionsDoNot) {
    ASSERT_EQ(AddLink_bn(a, c), 0);
    ASSERT_EQ(AddLink_bn(b, c), 1);
    SetNodeInputDelay_bn(c, 0, 0, "1");
    SetNodeInputDelay_bn(c, 1, 0, "2");
    SetNodePersistence_bn(c, 0, "3");
    ASSERT_EQ(LastError(), nullptr) << LastErrorMesg();
    const char* query = "~query_only~";
    const char* d0 = SetNodeInputDelay_bn(c, 0, 0, query);
    const char* d1 = SetNodeInputDelay_bn(c, 1, 0, query);
    const char* p0 = SetNodePersistence_bn(c, 0, query);
    const char* again = SetNodeInputDelay_bn(c, 0, 0, query);
    const char* set = SetNodeInputDelay_bn(c, 1, 0, "2");   // set to what it was: no change
    // All five pointers are collected before the first is read. Reading each one straight after
    // its call would not notice a later call that freed or overwrote it.
    ASSERT_TRUE(d0 && d1 && p0 && again && set);
    EXPECT_STREQ(d0, "1");
    EXPECT_STREQ(d1, "2");
    EXPECT_STREQ(p0, "3");
    EXPECT_STREQ(again, "1");
    EXPECT_STREQ(set, "2");
    EXPECT_EQ(LastError(), nullptr) << LastErrorMesg();
}

TEST_F(LinkApiTest, DeletingANodeLeavesItsChildrenStubsAndUndoBringsItBack) {
    ASSERT_EQ(AddLink_bn(a, c), 0);
    ASSERT_EQ(AddLink_bn(b, c), 1);
    // Gives A a second child, so its deletion has to leave a stub in two nodes.
    ASSERT_EQ(AddLink_bn(a, b), 0);
    std::vector<float> t;
    // C has 3 states and its parents 2 each, which makes 2 x 2 x 3 = 12 entries. Each group of
    // three is 0.5, 0.25, 0.25 and sums to 1.
    for (int i = 0; i < 12; ++i) t.push_back(i % 3 == 0 ? 0.5f : 0.25f);
    SetNodeProbs_bn(c, nullptr, t.data());
    ASSERT_EQ(LastError(), nullptr);
    DeleteNode_bn(a);
    ASSERT_EQ(LastError(), nullptr);
    EXPECT_FALSE(inNet(a));
    ASSERT_TRUE(c->preds[0]->isStub());
    ASSERT_TRUE(b->preds[0]->isStub());
    // The stub's title keeps the plain name of the deleted node, whereas its own name carries a
    // prefix.
    EXPECT_STREQ(c->preds[0]->docn.title, "A");
    EXPECT_NE(c->preds[0], b->preds[0]);   // one stub per position
    // The stub has as many states as A had, so C's table keeps its size and its numbers.
    EXPECT_EQ(cpt(c), t);
    EXPECT_EQ(newest()->code, 5010);
    // The stubs refuse the link functions as stubs.
    EXPECT_EQ(AddLink_bn(c->preds[0], c), -1);
    ClearErrors_ihv(*env, XXX_ERR, false);

    // Remembered before the undo, which takes the stub out of C's parents, so that the redo can be
    // checked against the same object.
    Bnode_bn* stub = c->preds[0];
    RunUndoRec(newest());
    ASSERT_TRUE(inNet(a));
    EXPECT_EQ(c->preds[0], a);
    EXPECT_EQ(b->preds[0], a);
    N kids = names(GetNodeChildren_bn(a));
    // The links were made to C first and then to B. Sorting keeps the test independent of the
    // order in which undo joins the children again.
    std::sort(kids.begin(), kids.end());
    EXPECT_EQ(kids, (N{"B", "C"}));
    EXPECT_FALSE(inNet(stub));
    EXPECT_EQ(cpt(c), t);
    // Redo deletes it again.
    RunUndoRec(newest());
    EXPECT_FALSE(inNet(a));
    // Redo puts the very same stub back rather than a new one, so a stub taken out by undo has to
    // stay alive for as long as its record can be run.
    EXPECT_EQ(c->preds[0], stub);
    EXPECT_TRUE(inNet(stub));
}

TEST_F(LinkApiTest, DeletingAStubCutsItsLink) {
    ASSERT_EQ(AddLink_bn(a, c), 0);
    SwitchNodeParent_bn(0, c, nullptr);
    Bnode_bn* stub = c->preds[0];
    DeleteNode_bn(stub);
    EXPECT_EQ(LastError(), nullptr);
    // Deleting an ordinary parent leaves a stub in its position, but deleting a stub leaves
    // nothing behind: the position itself goes and C has no parents.
    EXPECT_EQ(c->preds.num(), 0);
    EXPECT_FALSE(inNet(stub));
}

TEST_F(LinkApiTest, HostileTextsLeaveTheNodeSound) {
    ASSERT_EQ(AddLink_bn(a, c), 0);
    // Among these are UTF-16 texts that are cut short, an integer beyond 64 bits, a number below
    // the smallest double, bytes that are not valid UTF-8, and null. They go to the same node one
    // after another, so each meets whatever the one before left.
    const char* texts[] = {"\xFF\xFE\0", "\xFF\xFE\0\x4E\0", "\xFF\xFE\xE9\x00\x00\x00", "\xFF\xFE\x31\x00\x32\x00\x00", "9999999999999999999999",
                           "-0", "1e-400", "\x80\x81", nullptr};
    for (const char* t : texts) {
        SCOPED_TRACE(t ? t : "(null)");
        ClearErrors_ihv(*env, XXX_ERR, false);
        // A returned text lasts until the next such call: keep copies.
        const char* got1 = SetNodeInputDelay_bn(c, 0, 0, t);
        const std::string s1 = got1 ? got1 : "";
        const char* r1 = got1 ? s1.c_str() : nullptr;
        const char* got2 = SetNodePersistence_bn(c, 0, t);
        const std::string s2 = got2 ? got2 : "";
        const char* r2 = got2 ? s2.c_str() : nullptr;
        SetNodeInputName_bn(c, 0, t);
        (void)GetInputNamed_bn(t, c);
        // Either refused, or the node holds what it reads back.
        if (!(r1 && std::strcmp(r1, "error") == 0) && c->delayeqns) {
            EXPECT_NE(c->delayeqns[0], nullptr);
        }
        if (!(r2 && std::strcmp(r2, "error") == 0) && c->persisteqns) {
            // The equations and the values worked out from them must exist together.
            EXPECT_NE(c->persist, nullptr);
        }
        EXPECT_EQ(c->preds.num(), 1);
    }
}

TEST_F(LinkApiTest, ALinkFromANodeToItselfIsACycleThatCanBeUndone) {
    float p[3] = {0.2f, 0.3f, 0.5f};
    SetNodeProbs_bn(c, nullptr, p);
    EXPECT_EQ(AddLink_bn(c, c), 0);
    EXPECT_NE(LatestReport(WARNING_ERR, -3200), nullptr);
    // The node stands in its own list of parents and in its own list of children, so removing the
    // link has to clear both.
    EXPECT_EQ(names(GetNodeParents_bn(c)), N{"C"});
    EXPECT_EQ(names(GetNodeChildren_bn(c)), N{"C"});
    DeleteLink_bn(0, c);
    EXPECT_EQ(names(GetNodeParents_bn(c)), N{});
    EXPECT_EQ(names(GetNodeChildren_bn(c)), N{});
    // The link is taken back by deleting it, not by running an undo record. The table is again one
    // entry for each of C's 3 states; its values are not compared.
    EXPECT_EQ(cpt(c).size(), 3u);
}

TEST_F(LinkApiTest, DeletingWithoutUndoFreesAtOnce) {
    // With undo off no record keeps a deleted node alive, so from here on a deleted pointer must
    // not be read. The checks look only at C and its remaining parent.
    net->undoer.setUndoing(false);
    ASSERT_EQ(AddLink_bn(a, c), 0);
    ASSERT_EQ(AddLink_bn(b, c), 1);
    SwitchNodeParent_bn(1, c, nullptr);
    Bnode_bn* stub = c->preds[1];
    // Deleting the stub cuts position 1, while deleting A leaves a new stub titled A at position
    // 0. One parent therefore remains.
    DeleteNode_bn(stub);
    DeleteNode_bn(a);
    EXPECT_EQ(LastError(), nullptr);
    ASSERT_EQ(c->preds.num(), 1);
    EXPECT_TRUE(c->preds[0]->isStub());
    EXPECT_STREQ(c->preds[0]->docn.title, "A");
    DeleteNode_bn(c);
    EXPECT_EQ(LastError(), nullptr);
}

TEST_F(LinkApiTest, ChecksOffAtLevelOne) {
    // Valid calls must do the same work at the lower level. Only valid arguments are passed here.
    SetAPICheckLevel_hv(1);
    ASSERT_EQ(AddLink_bn(a, c), 0);
    DeleteLink_bn(0, c);
    EXPECT_EQ(c->preds.num(), 0);
}

TEST_F(LinkApiTest, DuplicatingAListRewiresTheCopies) {
    ASSERT_EQ(AddLink_bn(a, b), 0);
    float p[4] = {0.1f, 0.9f, 0.8f, 0.2f};
    SetNodeProbs_bn(b, nullptr, p);
    Bnet_bn dest("Dest", env);
    BndList_bn copies = DupBnodes(List({a, b}), dest, 2, true, true, NODESET_XFER_EXISTING);
    ASSERT_EQ(copies.num(), 2);
    EXPECT_EQ(copies[1]->preds.num(), 1);
    EXPECT_EQ(copies[1]->preds[0], copies[0]);
    // The table has its own list of nodes, which must be moved to the copies along with the parent
    // list; otherwise B's copy would still refer to the original A.
    EXPECT_EQ(copies[1]->rel.probs->nodes[0], copies[0]);
    EXPECT_EQ(cpt(copies[1]), (V{0.1f, 0.9f, 0.8f, 0.2f}));
    // B alone keeps A as its parent.
    BndList_bn alone = DupBnodes(List({b}), dest, 2, true, true, NODESET_XFER_EXISTING);
    EXPECT_EQ(alone[0]->preds[0], a);
    // Names are never given twice within a call, nor taken from the net.
    for (Bnode_bn* nd : copies) dest.addNode_(*nd);
    BndList_bn again = DupBnodes(List({a, b}), dest, 2, true, true, NODESET_XFER_EXISTING);
    EXPECT_STREQ(again[0]->getName(), "A1");
    EXPECT_STREQ(again[1]->getName(), "B1");
    // These copies were never added to dest, unlike the first ones, so the test has to free them
    // itself. The call also empties the list it is given.
    FreeNodes(again, false);
    FreeNodes(alone, false);
    EXPECT_EQ(again.num(), 0);
}

TEST_F(LinkApiTest, StubNames) {
    struct Case {
        const char* parent;
        // The name is X_, the parent's name and a number, cut to 30 characters. The second parent
        // has 30 characters itself, so only 28 fit after X_ and the number is lost as well.
        const char* stub;
    } cases[] = {{"A", "X_A_1"}, {"Abcdefghijklmnopqrstuvwxyz0123", "X_Abcdefghijklmnopqrstuvwxyz01"}};
    for (const Case& k : cases) {
        Bnode_bn* p = net->newNode(k.parent, 2);
        Bnode_bn* s1 = p->newStubFor(net, false, true);
        Bnode_bn* s2 = p->newStubFor(net, false, true);
        EXPECT_STREQ(s1->getName(), k.stub);
        // A second stub of the same parent must differ within the same limit, so for the long name
        // the difference has to fit inside the 30 characters.
        EXPECT_LE(std::strlen(s2->getName()), 30u);
        EXPECT_STRNE(s1->getName(), s2->getName());
        EXPECT_STREQ(s1->docn.title, k.parent);
        EXPECT_FALSE(s1->rel.hasCPT());   // no beliefs
        EXPECT_EQ(net->nodes[0], s2);     // stubs go first
    }
    Bnode_bn* stub = net->nodes[0];
    // A stub cannot have a stub of its own; a text that is not empty shows that the call failed.
    EXPECT_NE(FailureText([&] { stub->newStubFor(net, true, true); }), "");
}

}  // namespace

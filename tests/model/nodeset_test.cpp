// Nodesets in the model: members with their undo records, creation by name
// and its refusals, removal and its undo, the built-in categories, reports,
// renaming, and nodesets following nodes that leave a net or are copied.
#include <gtest/gtest.h>

#include "editing/undo.h"

#include <string>
#include <vector>

#include "support/net_fixture.h"
#include "editing/addnodes.h"
#include "foundation/strin.h"
#include "model/nodesets.h"
#include "textio/FileStr.h"
#include "visual/vnet.h"

namespace {

using Names = std::vector<std::string>;

// Tests in this fixture work on a net with the nodes a, b and c, named A, B and C. Membership is
// stored twice, in the nodeset's members and in each node's nodesets, so there is a helper for
// each side: members() reads the first and setsOf() the second. A change that updates one side and
// forgets the other shows up as soon as a test compares both. undoOne() and redoOne() move records
// between the two stacks by hand.
class NodesetTest : public ThreeNodeNetTest {
protected:
    NodesetTest() : ThreeNodeNetTest("T") {}

    Names members(const nodeset_bn* ns) {
        Names out;
        for (Bnode_bn* nd : ns->members) out.push_back(nd->getName());
        return out;
    }
    Names setsOf(const Bnode_bn* nd) {
        Names out;
        for (nodeset_bn* ns : nd->nodesets) out.push_back(ns->name);
        return out;
    }
    std::vector<int> codes() {
        std::vector<int> out;
        for (int age = net->undoer.undos.num() - 1; age >= 0; --age) out.push_back(net->undoer.undos.at(age)->code);
        return out;
    }
    // Gives 0 when no record exists, so a comparison with an expected code fails in the ordinary
    // way instead of reading through null.
    int newestCode() {
        UndoRec_hv* r = net->undoer.undos.newest();
        return r ? r->code : 0;
    }
    // Runs the newest record and keeps it for redo.
    void undoOne() {
        // Between the pop and the push the record is on neither stack. The ASSERT leaves this
        // helper alone: the calling test goes on after a failure here.
        UndoRec_hv* r = net->undoer.undos.pop();
        ASSERT_NE(r, nullptr);
        r->undo();
        net->undoer.redos.push(r);
    }
    void redoOne() {
        UndoRec_hv* r = net->undoer.redos.pop();
        ASSERT_NE(r, nullptr);
        // Redo also calls undo(): a record exchanges its stored state with the present one, so
        // running it a second time brings the change back.
        r->undo();
        net->undoer.undos.push(r);
    }
};

TEST_F(NodesetTest, AddingCountsOnlyNewMembersAndRemovingNonMembersNotesNothing) {
    nodeset_bn* s = net->newNodeset("S", nullptr, nullptr, false);
    EXPECT_EQ(newestCode(), NODESET_NEW_CODE);
    // The result counts nodes that really joined: a is listed twice but counted once, which with b
    // makes 2.
    EXPECT_EQ(s->addNodes(List({a, a, b}), false), 2);
    EXPECT_EQ(newestCode(), NODESET_ADD_CODE);
    // b is a member already and the null entry is skipped, so c alone counts. The existing members
    // keep their places and C goes to the end.
    EXPECT_EQ(s->addNodes(List({b, c, nullptr}), false), 1);
    EXPECT_EQ(members(s), (Names{"A", "B", "C"}));
    EXPECT_EQ(setsOf(a), Names{"S"});
    EXPECT_EQ(setsOf(c), Names{"S"});

    EXPECT_EQ(s->removeNodes(List({b}), false), 1);
    EXPECT_EQ(members(s), (Names{"A", "C"}));
    EXPECT_EQ(setsOf(b), Names{});
    const int64_t tick = net->modelTick;
    const int undos = net->undoer.undos.num();
    // Removing a non-member still leaves a record, because the record is made before the nodeset
    // is looked at. That empty record is now the newest, so the undo sequence below has to run it
    // before it reaches B's removal.
    EXPECT_EQ(s->removeNodes(List({b}), false), 0);
    EXPECT_EQ(net->modelTick, tick) << "nothing removed, no change noted";
    EXPECT_EQ(net->undoer.undos.num(), undos + 1) << "the record is made before the change";
    EXPECT_EQ(newestCode(), NODESET_REMOVE_CODE);

    // Each record swaps the members back, and serves for redo.
    undoOne();   // the empty removal
    undoOne();   // B's removal: the members as they were, in their order
    EXPECT_EQ(members(s), (Names{"A", "B", "C"}));
    EXPECT_EQ(setsOf(b), Names{"S"});
    undoOne();   // C added
    EXPECT_EQ(members(s), (Names{"A", "B"}));
    EXPECT_EQ(setsOf(c), Names{});
    // The record of C's addition was the last one undone, so it lies on top of the redo stack and
    // is the one run here.
    redoOne();
    EXPECT_EQ(members(s), (Names{"A", "B", "C"}));
    EXPECT_EQ(setsOf(c), Names{"S"});
}

// The second argument of addNodes and removeNodes makes a change quiet: the members change and the
// counts are returned as usual, but neither an undo record nor a new modelTick results.
TEST_F(NodesetTest, QuietChangesRecordNothing) {
    nodeset_bn* s = net->newNodeset("S", nullptr, nullptr, false);
    const int undos = net->undoer.undos.num();
    const int64_t tick = net->modelTick;
    EXPECT_EQ(s->addNodes(List({a, b}), true), 2);
    EXPECT_EQ(s->removeNodes(List({a}), true), 1);
    EXPECT_EQ(net->undoer.undos.num(), undos);
    EXPECT_EQ(net->modelTick, tick);
    EXPECT_EQ(members(s), Names{"B"});
}

TEST_F(NodesetTest, AddingByAMissingNameCreatesTheNodesetWithAGreyDisabledStyle) {
    // The visual net has to exist before the nodeset is made, since the new style is looked for in
    // its list.
    Vnet_hv* vn = AddVnet(net);
    const int before = vn->nodesetStyles.num();
    // The result tells three outcomes apart: 0 when the node joined, 1 when it was a member
    // already, -3 when the name was refused.
    EXPECT_EQ(AddNodeToNodeset_ibn(a, "Group"), 0);
    nodeset_bn* g = net->findNodesetNamed("Group");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(members(g), Names{"A"});
    // One step: the nodeset made, then the node put in it.
    UndoRec_hv* step = net->undoer.undos.newest();
    ASSERT_NE(step, nullptr);
    ASSERT_NE(step->members, nullptr);
    ASSERT_EQ(step->members->num(), 2);
    // The parts of a compound record are kept newest first: index 0 is the addition, index 1 the
    // creation before it. Undone from index 0 on, the node leaves before its nodeset does.
    EXPECT_EQ(step->members->at(1)->code, NODESET_NEW_CODE);
    EXPECT_EQ(step->members->at(0)->code, NODESET_ADD_CODE);
    ASSERT_EQ(vn->nodesetStyles.num(), before + 1);
    // The style is appended, so its index equals the earlier count. The first four numbers
    // compared below are its colour, 200, 200, 200 and 1; the last is the builtin flag, 0 for a
    // user's nodeset.
    const NodesetStyle& st = vn->nodesetStyles[before];
    EXPECT_STREQ(st.name, "Group");
    EXPECT_EQ((std::vector<int>{st.color[0], st.color[1], st.color[2], st.color[3], st.builtin}),
              (std::vector<int>{200, 200, 200, 1, 0}));
    EXPECT_EQ(AddNodeToNodeset_ibn(a, "Group"), 1);
    EXPECT_EQ(AddNodeToNodeset_ibn(b, "Group"), 0);
    EXPECT_EQ(members(g), (Names{"A", "B"}));
    // Undoing the creation takes the nodeset and its style out together.
    ASSERT_TRUE(UndoLastOper(net, false));
    ASSERT_TRUE(UndoLastOper(net, false));
    EXPECT_EQ(net->findNodesetNamed("Group"), nullptr);
    EXPECT_EQ(FindStyleNamed("Group", vn->nodesetStyles), nullptr);
    EXPECT_EQ(setsOf(a), Names{});
}

// Refused names fall into two groups. Names with a colon, names of built-in categories and names
// ending in HV are reserved and give -2743. Names that start with a digit, contain a space, are
// empty or null, or have 31 characters are illegal and give -2880. In both groups the call returns
// -3.
TEST_F(NodesetTest, ReservedAndIllegalNamesAreRefused) {
    struct Case {
        const char* name;
        int error;
    };
    const Case cases[] = {{":Finding", -2743}, {"Finding", -2743}, {"MineHV", -2743}, {"Node", -2743},
                          {"1abc", -2880},     {"a b", -2880},     {"", -2880},       {nullptr, -2880},
                          {"abcdefghijabcdefghijabcdefghijX", -2880}};
    for (const Case& k : cases) {
        // Clearing first makes sure that the number read below comes from this name and not from
        // the one before.
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(AddNodeToNodeset_ibn(a, k.name), -3) << (k.name ? k.name : "(null)");
        EXPECT_EQ(LastErrorNumber(), k.error) << (k.name ? k.name : "(null)");
    }
    // None of the refused calls left a nodeset behind.
    EXPECT_EQ(net->nodesets.num(), 0);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(AddNodeToNodeset_ibn(a, ":Finding"), -3);
    EXPECT_EQ(LastErrorMesg(),
              "couldn't add >-node to >-nodeset ':Finding', since it is a built-in system-defined >-nodeset");
    // Removal reports a category under its own number, -2744 instead of -2743. A legal name that
    // no nodeset has is not refused: the result is 1.
    EXPECT_EQ(RemoveNodeFromNodeset_ibn(a, ":Finding"), -3);
    EXPECT_EQ(LastErrorNumber(), -2744);
    EXPECT_EQ(RemoveNodeFromNodeset_ibn(a, "Nobody"), 1);
    // A name may begin with '_'.
    EXPECT_EQ(AddNodeToNodeset_ibn(a, "_under"), 0);
    // The reserved-name errors of creation itself.
    ClearErrors_ihv(*env, XXX_ERR, false);
    // Creation separates what the addition above reports as one number: -2585 for the HV ending
    // and -2762 for the name of a category.
    EXPECT_EQ(UserCreatesNodeset("OwnHV", net), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2585);
    EXPECT_EQ(UserCreatesNodeset("Decision", net), nullptr);
    EXPECT_EQ(LastErrorNumber(), -2762);
}

TEST_F(NodesetTest, UndoingARemovalBringsTheNodesetBackAndDroppingTheRecordDestroysIt) {
    nodeset_bn* s = net->newNodeset("S", nullptr, nullptr, false);
    s->addNodes(List({a, c}), false);
    // The result says who owns the nodeset afterwards. True means the undo record holds it and s
    // stays valid as long as that record does; false means the caller must delete it, as with T2
    // at the end.
    EXPECT_TRUE(net->removeNodeset(s));
    EXPECT_EQ(newestCode(), NODESET_DELETE_CODE);
    EXPECT_EQ(net->findNodesetNamed("S"), nullptr);
    EXPECT_EQ(setsOf(a), Names{});
    // While the nodeset is out, the two sides differ on purpose: the nodes have dropped their
    // links to it, but it still lists them, and undo uses that list to link them again.
    EXPECT_EQ(members(s), (Names{"A", "C"})) << "kept while out";
    undoOne();
    // Undo puts the same object back, not a copy, so pointers to it held elsewhere work again.
    EXPECT_EQ(net->findNodesetNamed("S"), s);
    EXPECT_EQ(setsOf(a), Names{"S"});
    EXPECT_EQ(setsOf(c), Names{"S"});
    redoOne();
    EXPECT_EQ(net->findNodesetNamed("S"), nullptr);
    // Dropping every record destroys the nodeset that the record held
    // (the sanitizer sees a leak or a second free otherwise).
    net->undoer.setUndoing(false);
    EXPECT_EQ(net->nodesets.num(), 0);
    EXPECT_EQ(setsOf(a), Names{});
    // Without undo the caller keeps the object.
    nodeset_bn* t = net->newNodeset("T2", nullptr, nullptr, false);
    EXPECT_FALSE(net->removeNodeset(t));
    delete t;
}

// A name with a colon asks for a category, worked out from the node's present state; a name
// without one asks for a user nodeset, looked up in the net. The same word can therefore give two
// answers for one node.
TEST_F(NodesetTest, CategoriesFollowTheNodesState) {
    EXPECT_FALSE(IsMemberOfNodeset_ibn(a, ":Finding"));
    a->finding.setState(1, a->var);
    EXPECT_TRUE(IsMemberOfNodeset_ibn(a, ":Finding"));
    EXPECT_FALSE(IsMemberOfNodeset_ibn(a, "Finding")) << "without a colon: a user nodeset name";
    // A user nodeset of that name, as read from a file.
    nodeset_bn* f = net->newNodeset("Finding", nullptr, nullptr, false);
    EXPECT_FALSE(IsMemberOfNodeset_ibn(a, "Finding"));
    f->addNodes(List({a}), true);
    EXPECT_TRUE(IsMemberOfNodeset_ibn(a, "Finding"));
    EXPECT_FALSE(IsMemberOfNodeset_ibn(b, "Finding"));

    // title and con are both constants without states. The name TITLE1 is what sets title apart:
    // it counts as :Title and :Documentation, while K does not.
    Bnode_bn* title = net->newNode("TITLE1", 0);
    title->kind = CONSTANT_NODE;
    Bnode_bn* dec = net->newNode("D", 2);
    dec->kind = DECISION_NODE;
    Bnode_bn* con = net->newNode("K", 0);
    con->kind = CONSTANT_NODE;
    struct Case {
        Bnode_bn* node;
        const char* category;
        bool in;
    };
    // Some answers are easy to get wrong. title has no links, yet is neither :Parentless nor
    // :Childless. b, which has no table, is :TableIncomplete, but the decision and the two
    // constants are not. a has a finding on a single state, which does not make it a
    // :LikelihoodFinding.
    const Case cases[] = {
        {title, ":Title", true},          {title, ":Documentation", true},   {title, ":Parentless", false},
        {title, ":Childless", false},     {title, ":Constant", true},       {title, ":TableIncomplete", false},
        {dec, ":TableIncomplete", false}, {dec, ":Decision", true},         {dec, ":DecisionSolved", false},
        {con, ":TableIncomplete", false}, {con, ":Documentation", false},   {b, ":TableIncomplete", true},
        {b, ":Parentless", true},         {b, ":TwoState", true},           {c, ":TwoState", false},
        {b, ":Discrete", true},           {title, ":Continuous", true},     {b, ":Nature", true},
        {b, ":HasTable", false},          {b, ":Unknown", false},           {b, ":Boolean", false},
        {a, ":LikelihoodFinding", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(IsMemberOfNodeset_ibn(k.node, k.category), k.in) << k.node->getName() << " " << k.category;
    // Without the colon a category name is a user nodeset's name.
    EXPECT_FALSE(IsMemberOfNodeset_ibn(title, "Documentation"));
    // IsNodeInCategory takes the category's name without the colon, unlike the call above it.
    EXPECT_TRUE(IsNodeInCategory(title, "Documentation"));
    for (Bnode_bn* nd : {a, b, c, title, dec, con}) EXPECT_TRUE(IsMemberOfNodeset_ibn(nd, ":Node"));
    EXPECT_FALSE(IsMemberOfNodeset_ibn(a, nullptr));

    BndList_bn out;
    // title and con are the two constants. Further down, Finding gives 1 because a was put in that
    // nodeset, and an unknown name gives an empty result.
    GetNodesInNodeset(out, ":Constant", net->nodes);
    EXPECT_EQ(out.num(), 2);
    out.clear();
    GetNodesInNodeset(out, "Finding", net->nodes);
    EXPECT_EQ(out.num(), 1);
    out.clear();
    GetNodesInNodeset(out, "Nobody", net->nodes);
    EXPECT_EQ(out.num(), 0);
    out.freeArr();
}

TEST_F(NodesetTest, ReportsOnOneLineAndOnePerLine) {
    nodeset_bn* s = net->newNodeset("S", nullptr, nullptr, false);
    s->addNodes(List({a, c}), true);
    struct Case {
        bool oneLine;
        const char* separator;
        const char* text;
    };
    // The separator stands between members on one line and is not used when each has its own line.
    // A null separator runs the names together. A tab also replaces the colon after the nodeset's
    // name, in both layouts, so that the line splits cleanly into columns.
    const Case cases[] = {{true, ", ", "S: A, C\n"},
                          {false, ", ", "S:\nA\nC\n"},
                          {true, nullptr, "S: AC\n"},
                          {true, "\t", "S\tA\tC\n"},
                          {false, "\t", "S\nA\nC\n"}};
    for (const Case& k : cases) {
        strin_hv text;
        s->report(text, k.oneLine, k.separator);
        EXPECT_EQ(Text(text), k.text);
    }
    nodeset_bn* e = net->newNodeset("E", nullptr, nullptr, false);
    strin_hv text;
    e->report(text, true, ", ");
    // An empty nodeset still gets its heading and line end, including the space after the colon.
    EXPECT_EQ(Text(text), "E: \n");
}

TEST_F(NodesetTest, TheHtmlReportEscapesNamesLetThroughUnchecked) {
    nodeset_bn* s = net->newNodeset("S", nullptr, nullptr, false);
    s->addNodes(List({a, b}), true);
    FileStr out;
    // A null class name falls back to "table", which gives the class tableHeader. With true, each
    // member gets a cell of its own.
    s->reportHTML(out, nullptr, true);
    EXPECT_EQ(Text(out),
              "<td class=\"tableHeader\" style=\"border-right:solid black 1px; border-bottom:none\">S</td><td>A</td>"
              "<td>B</td>");
    // newNodeset takes this name as it stands, so the report must escape it. Markup characters
    // come out as numeric references: < as &#60;, > as &#62; and the quote in the class name as
    // &#34;. With false, the members follow the heading in one cell, separated by line ends.
    nodeset_bn* bad = net->newNodeset("x<script>", nullptr, nullptr, false);
    bad->addNodes(List({a}), true);
    FileStr html;
    bad->reportHTML(html, "c\"s", false);
    const std::string t = Text(html);
    EXPECT_EQ(t.find("<script>"), std::string::npos) << t;
    EXPECT_NE(t.find("x&#60;script&#62;\nA</td>"), std::string::npos) << t;
    EXPECT_NE(t.find("class=\"c&#34;sHeader\""), std::string::npos) << t;
    EXPECT_EQ(html.mode, 0) << "the writer's mode is left as it was";
}

TEST_F(NodesetTest, RenamingFollowsToTheStyleAndUndoes) {
    Vnet_hv* vn = AddVnet(net);
    ASSERT_EQ(AddNodeToNodeset_ibn(a, "Old"), 0);
    // The new name comes first, the old one second. One record covers both the nodeset and its
    // style, so a single undo or redo renames the two together.
    net->setNodesetName("New", "Old", nullptr);
    EXPECT_EQ(newestCode(), NODESET_RENAME_CODE);
    EXPECT_NE(net->findNodesetNamed("New"), nullptr);
    EXPECT_NE(FindStyleNamed("New", vn->nodesetStyles), nullptr);
    EXPECT_EQ(FindStyleNamed("Old", vn->nodesetStyles), nullptr);
    undoOne();
    EXPECT_NE(net->findNodesetNamed("Old"), nullptr);
    EXPECT_NE(FindStyleNamed("Old", vn->nodesetStyles), nullptr);
    redoOne();
    EXPECT_NE(net->findNodesetNamed("New"), nullptr);
    // The second argument limits how many characters of the given text count. "Newer" with 3 is
    // read as "New" and found; "Ne" with 2 is not, because the whole stored name has to match, not
    // just its beginning.
    EXPECT_EQ(net->findNodesetNamed("New", 3), net->findNodesetNamed("New"));
    EXPECT_EQ(net->findNodesetNamed("Newer", 3), net->findNodesetNamed("New"));
    EXPECT_EQ(net->findNodesetNamed("Ne", 2), nullptr);
}

// b is put in two nodesets so that one removal has to update both, and one undo has to restore
// both.
TEST_F(NodesetTest, NodesLeavingTheNetLeaveTheirNodesetsAndComeBackWithUndo) {
    nodeset_bn* s = net->newNodeset("S", nullptr, nullptr, false);
    nodeset_bn* t = net->newNodeset("T2", nullptr, nullptr, false);
    s->addNodes(List({a, b, c}), false);
    t->addNodes(List({b}), false);
    BndList_bn gone = List({b});
    ASSERT_EQ(net->removeNodes(gone), Okay_rept_hv);
    EXPECT_EQ(members(s), (Names{"A", "C"}));
    EXPECT_EQ(members(t), Names{});
    // The removal's record brings back the node and its memberships. B returns between A and C;
    // adding it anew would have put it last.
    undoOne();
    EXPECT_EQ(members(s), (Names{"A", "B", "C"})) << "back in its place";
    EXPECT_EQ(members(t), Names{"B"});
    EXPECT_EQ(setsOf(b), (Names{"S", "T2"}));
    redoOne();
    EXPECT_EQ(members(s), (Names{"A", "C"}));
    EXPECT_EQ(setsOf(a), Names{"S"});
    // Without undo the node is freed at once and no nodeset keeps it.
    net->undoer.setUndoing(false);
    BndList_bn more = List({c});
    // c is freed by this call and must not be read afterwards, so the check looks only at what s
    // still lists.
    ASSERT_EQ(net->removeNodes(more), Okay_rept_hv);
    EXPECT_EQ(members(s), Names{"A"});
}

TEST_F(NodesetTest, CopiedNetsKeepNodesetsUnlessAskedNot) {
    AddVnet(net);
    nodeset_bn* s = net->newNodeset("S", nullptr, nullptr, false);
    s->addNodes(List({a, c}), true);
    net->newNodeset("Empty", nullptr, nullptr, false);
    // The last argument decides whether nodesets are left out: false here, true for the bare copy
    // below, with the other arguments alike.
    Bnet_bn* copy = new Bnet_bn(*net, "Copy", nullptr, false, false, false, false, false, false, false);
    nodeset_bn* cs = copy->findNodesetNamed("S");
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(members(cs), (Names{"A", "C"}));
    // The copied nodeset must list the copy's own nodes. Pointers to the source's nodes would have
    // the same names and pass the comparison above.
    EXPECT_EQ(cs->members[0]->net, copy);
    EXPECT_NE(copy->findNodesetNamed("Empty"), nullptr);
    EXPECT_EQ(setsOf(copy->findNodeNamed("B")), Names{});
    delete copy;
    Bnet_bn* bare = new Bnet_bn(*net, "Bare", nullptr, false, false, false, false, false, false, true);
    EXPECT_EQ(bare->nodesets.num(), 0);
    // Leaving nodesets out has to hold on the nodes' side too, or they would point at nodesets the
    // net does not have.
    for (Bnode_bn* nd : bare->nodes) EXPECT_EQ(nd->nodesets.num(), 0);
    delete bare;
    EXPECT_EQ(members(s), (Names{"A", "C"})) << "the source is untouched";
}

// The last argument is the mode: 2 joins nodesets the target net already has, 3 also makes the
// missing ones. Nodesets are matched by name across nets, so x can join a nodeset S of its own net
// because a is in one called S.
TEST_F(NodesetTest, CopiedNodesJoinNodesetsByMode) {
    nodeset_bn* s = net->newNodeset("S", nullptr, nullptr, false);
    s->addNodes(List({a}), true);
    Bnet_bn other("Other", env);
    Bnode_bn* x = other.newNode("A", 2);
    nodeset_bn::CopyNodesetsToNewNode(x, a, 2);
    EXPECT_EQ(x->nodesets.num(), 0) << "mode 2 joins only nodesets that exist";
    nodeset_bn::CopyNodesetsToNewNode(x, a, 3);
    nodeset_bn* made = other.findNodesetNamed("S");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(members(made), Names{"A"});
    nodeset_bn::CopyNodesetsToNewNode(x, a, 3);
    EXPECT_EQ(members(made), Names{"A"}) << "never twice";
    // Within one net the copy takes the source's memberships.
    Bnode_bn* y = net->newNode("Y", 2);
    // Mode 2 is enough here, because S exists in the net that both nodes belong to.
    nodeset_bn::CopyNodesetsToNewNode(y, a, 2);
    EXPECT_EQ(members(s), (Names{"A", "Y"}));
    EXPECT_EQ(setsOf(y), Names{"S"});
}

TEST_F(NodesetTest, SettingAllMembersReplacesThemAndUndoes) {
    nodeset_bn* s = net->newNodeset("S", nullptr, nullptr, false);
    s->addNodes(List({a}), true);
    BndList_bn fresh = List({b, c});
    // The call empties the list it is given, so fresh cannot be used again for the same nodes. The
    // whole replacement is one record: a leaves, b and c join, and a single undo reverses all of
    // it on both sides.
    s->setNodes(fresh, false);
    EXPECT_EQ(fresh.num(), 0);
    EXPECT_EQ(members(s), (Names{"B", "C"}));
    EXPECT_EQ(setsOf(a), Names{});
    EXPECT_EQ(newestCode(), NODESET_DEFINE_CODE);
    undoOne();
    EXPECT_EQ(members(s), Names{"A"});
    EXPECT_EQ(setsOf(b), Names{});
    EXPECT_EQ(setsOf(a), Names{"S"});
}

}  // namespace

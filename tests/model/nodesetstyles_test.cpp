// Nodeset styles in a visual net: the listing of all nodesets, the order a
// host asks for, colours with their undo, and the styles that follow
// nodesets in and out of the net.
#include <gtest/gtest.h>

#include <string>

#include "support/net_fixture.h"
#include "model/nodesets.h"
#include "visual/vnet.h"

namespace {

// The first ten names are the built-in styles in the order of their table. The other twelve are
// categories without a style, which the listing adds at the end.
const char BuiltinListing[] =
    ":Title,:Documentation,:Decision,:Utility,:ConstantValue,:Constant,:Finding,:Deterministic,:Nature,:Node,"
    ":LikelihoodFinding,:Boolean,:TwoState,:Discrete,:Continuous,:DecisionSolved,:Adversary,:Equation,"
    ":TableIncomplete,:HasTable,:Parentless,:Childless";

// Each test starts with a visual net that holds just the built-in styles. Styles and nodesets are
// separate lists tied together by name, so a style can exist without a nodeset and a nodeset
// without a style.
class NodesetStyleTest : public ThreeNodeNetTest {
protected:
    Vnet_hv* vn = nullptr;
    NodesetStyleTest() : ThreeNodeNetTest("Styled") {}
    void SetUp() override {
        ThreeNodeNetTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked before net is used.
        if (HasFatalFailure()) return;
        vn = AddVnet(net);
    }
    std::string listing(bool builtin = true) { return net->getAllNodesets(builtin, nullptr); }
    std::vector<int> colour(const char* name) {
        const NodesetStyle* st = FindStyleNamed(name, vn->nodesetStyles);
        // A missing style gives an empty vector, which differs from any four-part colour and fails
        // the comparison without reading through null.
        if (!st) return {};
        return {st->color[0], st->color[1], st->color[2], st->color[3]};
    }
};

TEST_F(NodesetStyleTest, BuiltinStylesListInTableOrderThenTheOtherCategories) {
    EXPECT_EQ(vn->nodesetStyles.num(), 10);
    EXPECT_EQ(listing(), BuiltinListing);
    EXPECT_EQ(listing(false), "");
    const char* first = net->getAllNodesets(true, nullptr);
    EXPECT_EQ(net->getAllNodesets(true, nullptr), first) << "the same text while nothing changed";
    // A net without a visual net lists its nodesets and the categories.
    Bnet_bn bare("Bare", env);
    bare.newNodeset("S", nullptr, nullptr, false);
    EXPECT_EQ(std::string(bare.getAllNodesets(false, nullptr)), "S");
    // With no visual net there are no built-in styles to list, so the first category after S is
    // :LikelihoodFinding, the eleventh name in BuiltinListing.
    EXPECT_EQ(std::string(bare.getAllNodesets(true, nullptr)).substr(0, 22), "S,:LikelihoodFinding,:");
}

TEST_F(NodesetStyleTest, NewNodesetsListFirstAndAnOrderPutsItsNamesFirst) {
    ASSERT_EQ(AddNodeToNodeset_ibn(a, "A1"), 0);
    ASSERT_EQ(AddNodeToNodeset_ibn(a, "B1"), 0);
    EXPECT_EQ(listing(false), "B1,A1");
    ReorderNodesets_ibn(net, "A1, B1");
    EXPECT_EQ(listing(false), "A1,B1");
    // An order gives built-in names without a colon, though the listing shows them with one. Named
    // entries go to the front in the order given; the rest keep their order, so A1,B1 still stand
    // before :Title.
    ReorderNodesets_ibn(net, "Finding,Fresh");
    EXPECT_EQ(listing().substr(0, 24), ":Finding,Fresh,A1,B1,:Ti");
    EXPECT_NE(FindStyleNamed("Fresh", vn->nodesetStyles), nullptr) << "an unknown legal name gets a style";
}

TEST_F(NodesetStyleTest, AnIllegalNameInAnOrderMovesNothing) {
    ASSERT_EQ(AddNodeToNodeset_ibn(a, "A1"), 0);
    ASSERT_EQ(AddNodeToNodeset_ibn(a, "B1"), 0);
    const std::string before = listing();
    // The bad entries are a name with a colon, alone and between legal names, an empty name
    // between two commas, one that starts with a digit and one of 31 characters. A1 stands first
    // in most of them, so a reorder that moved names while still checking would show in the
    // listing.
    for (const char* order : {":Finding", "A1, :Finding, B1", "A1,,B1", "A1 9x", "A1 abcdefghijabcdefghijabcdefghijk"}) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        ReorderNodesets_ibn(net, order);
        EXPECT_EQ(LastErrorNumber(), -2881) << order;
        EXPECT_EQ(listing(), before) << order;
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    ReorderNodesets_ibn(net, ":Finding");
    EXPECT_EQ(LastErrorMesg().rfind("':Finding' can't be the name of a >-Nodeset, because ", 0), 0u)
        << LastErrorMesg();
    ReorderNodesets_ibn(net, nullptr);
    EXPECT_EQ(listing(), before);
}

TEST_F(NodesetStyleTest, AReorderMakesTheNetUnsaved) {
    // Making the two ticks equal marks the net as saved. The order then moves a built-in style,
    // and even that counts as a change to the net.
    net->savedTick = net->modelTick;
    ASSERT_TRUE(net->isSaved());
    ReorderNodesets_ibn(net, "Node");
    EXPECT_FALSE(net->isSaved());
}

TEST_F(NodesetStyleTest, ColoursAreSetReadAndReturnedToTheDefault) {
    ASSERT_EQ(AddNodeToNodeset_ibn(a, "S"), 0);
    // With this flag off the visual net would keep no records, and the counts and the pop below
    // depend on them.
    vn->recordsUndo = true;
    // The number packs red, green and blue: 16711680 is 0xFF0000, stored as 255, 0, 0. Setting a
    // colour also raises the fourth part from 1 to 255.
    EXPECT_EQ(SetNodesetColor_ibn("S", 16711680, net, nullptr), -2) << "a new nodeset's colour is disabled";
    EXPECT_EQ(colour("S"), (std::vector<int>{255, 0, 0, 255}));
    // Passing -2 restores the disabled default grey; the result is still the colour held before,
    // 16711680.
    EXPECT_EQ(SetNodesetColor_ibn("S", -2, net, nullptr), 16711680);
    EXPECT_EQ(colour("S"), (std::vector<int>{200, 200, 200, 1}));
    const int records = vn->undos.num();
    EXPECT_EQ(SetNodesetColor_ibn("S", -1, net, nullptr), -2);
    EXPECT_EQ(vn->undos.num(), records) << "a read records nothing";
    EXPECT_EQ(colour("S"), (std::vector<int>{200, 200, 200, 1}));
    // The record of the last change brings its colour back, and serves for redo.
    UndoRec_hv* r = vn->undos.pop();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code, 9020);
    r->undo();
    EXPECT_EQ(colour("S"), (std::vector<int>{255, 0, 0, 255}));
    r->undo();
    EXPECT_EQ(colour("S"), (std::vector<int>{200, 200, 200, 1}));
    delete r;
    // A built-in style.
    EXPECT_EQ(SetNodesetColor_ibn("Finding", -1, net, nullptr), 200 * 65536 + 200 * 256 + 200);
}

TEST_F(NodesetStyleTest, AUserNodesetWithoutAStyleGetsOneAndAnUnknownNameIsAnError) {
    net->newNodeset("U", nullptr, nullptr, false);
    EXPECT_EQ(FindStyleNamed("U", vn->nodesetStyles), nullptr);
    // newNodeset makes no style by itself, so the colour call adds one at the end of the list.
    // 0x112233 splits into 0x11, 0x22 and 0x33. An unknown name, tried next, must not add a style.
    EXPECT_EQ(SetNodesetColor_ibn("U", 0x112233, net, nullptr), -2);
    EXPECT_EQ(colour("U"), (std::vector<int>{0x11, 0x22, 0x33, 255}));
    EXPECT_STREQ(vn->nodesetStyles[vn->nodesetStyles.num() - 1].name, "U");
    const int n = vn->nodesetStyles.num();
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(SetNodesetColor_ibn("Nobody", 0x112233, net, nullptr), -1);
    EXPECT_EQ(LastErrorNumber(), -2761);
    EXPECT_EQ(LastErrorMesg(), ">-net 'Styled' does not have a >-Nodeset called 'Nobody'");
    EXPECT_EQ(vn->nodesetStyles.num(), n);
    EXPECT_EQ(SetNodesetColor_ibn(nullptr, 1, net, nullptr), -1);
}

TEST_F(NodesetStyleTest, ANetWithoutAVisualNetGetsOneForColoursAndOrder) {
    Bnet_bn bare("Bare", env);
    bare.newNodeset("S", nullptr, nullptr, false);
    EXPECT_EQ(SetNodesetColor_ibn("S", 5, &bare, nullptr), -2);
    ASSERT_EQ(bare.vnets.num(), 1);
    // The visual net made on demand comes with the ten built-in styles, and S adds the eleventh.
    EXPECT_EQ(bare.vnets[0]->nodesetStyles.num(), 11);
}

TEST_F(NodesetStyleTest, StyleRecordsTakeStylesOutAndPutThemBackInPlace) {
    const NodesetStyle red{{255, 0, 0, 255}, 0, "Red"};
    UndoRec_hv* add = nullptr;
    AddNodeset_vn(*vn, "Red", &red, &add);
    ASSERT_NE(add, nullptr);
    // Later is added behind Red so that position matters: Red belongs at index 10, after the ten
    // built-in styles, and would land at 11 if undo merely appended it.
    AddNodeset_vn(*vn, "Later", nullptr, nullptr);
    EXPECT_EQ(add->code, 9000);
    add->undo();
    EXPECT_EQ(FindStyleNamed("Red", vn->nodesetStyles), nullptr);
    // Running the record turns it into its opposite: the code changes from 9000 to 9600 once the
    // style is out, and the next undo() puts it in again.
    EXPECT_EQ(add->code, 9600);
    add->undo();
    ASSERT_NE(FindStyleNamed("Red", vn->nodesetStyles), nullptr);
    EXPECT_STREQ(vn->nodesetStyles[10].name, "Red") << "back at its place";
    delete add;
    UndoRec_hv* del = nullptr;
    RemoveNodeset_vn(*vn, "Red", &del);
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(FindStyleNamed("Red", vn->nodesetStyles), nullptr);
    del->undo();
    EXPECT_STREQ(vn->nodesetStyles[10].name, "Red");
    delete del;
    UndoRec_hv* none = nullptr;
    // With nothing to remove no record is made, and the caller's pointer stays null.
    RemoveNodeset_vn(*vn, "Nobody", &none);
    EXPECT_EQ(none, nullptr);
    // Replacing the whole list is recorded and undone.
    vn->recordsUndo = true;
    vec_hv<NodesetStyle> one;
    one.add(red);
    vn->setNodesetStyles(one, nullptr);
    EXPECT_EQ(vn->nodesetStyles.num(), 1);
    UndoRec_hv* r = vn->undos.pop();
    ASSERT_NE(r, nullptr);
    r->undo();
    // The whole former list returns: ten built-in styles, Red and Later.
    EXPECT_EQ(vn->nodesetStyles.num(), 12);
    delete r;
}

TEST_F(NodesetStyleTest, BuiltinStylesCannotBeRenamed) {
    // An unknown old name is no failure, just nothing to do; a built-in one fails, and FailureText
    // returns the message of that failure.
    EXPECT_EQ(vn->setNodesetName("X", "Nobody"), NoReq_rept_hv);
    EXPECT_NE(FailureText([&] { vn->setNodesetName("X", "Finding"); }), "");
}

}  // namespace

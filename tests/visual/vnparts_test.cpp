// Display parts and the sizes they give: the part for each form and kind,
// limited belief rows and the "other" row, meter targets, hover texts, the
// link display settings, and a golden table of sizes at three font sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/net_fixture.h"
#include "tables/variable.h"
#include "visual/vnet.h"
#include "visual/vnparts.h"

namespace {

// Each test builds nodes in the net from NetTest and reads the display parts that a drawing of
// that net gives them. Make joins the two sides by creating the model node, setting its kind and
// fetching its visual node. A test then usually sets the fields that steer the layout, calls
// setNodeDisp to apply a form, and gets the part with findPart to check its numbers. Changes to
// limits, fonts or state names therefore come before the setNodeDisp call whose result is checked.
class VnPartsTest : public NetTest {
protected:
    VnPartsTest() : NetTest("Parts") {}
    Vnet_hv* vn = nullptr;
    void SetUp() override {
        NetTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check
        // AddVnet would run on a net that may not exist.
        if (HasFatalFailure()) return;
        vn = AddVnet(net);
    }
    Vnode_hv* Make(const char* name, int states, NodeKindEN kind) {
        Bnode_bn* nd = net->newNode(name, states);
        if (kind != NATURE_NODE) {
            EXPECT_EQ(nd->setKind(kind, REGULAR_CHECK), nullptr) << name;
        }
        return GetVnodeMake(*nd, vn, true);
    }
    // No count goes to setStateNames, so names must hold one entry for each state of the node. The
    // array and the copies are handed over and not freed here.
    static void Names(Bnode_bn* nd, std::vector<const char*> names) {
        char** arr = new char*[names.size()];
        for (size_t i = 0; i < names.size(); ++i) arr[i] = NewStrCopy_hv(names[i]);
        ASSERT_EQ(nd->setStateNames(arr, NO_CHECK), nullptr);
    }
    // Only the size is set and the rest of the font stays at its defaults, so widths measured here
    // match a part only while its font keeps those defaults too.
    static int W(const char* text, int size) {
        FontSpec_hv desc;
        desc.size = size;
        fontobjv f{FONT_TAG, desc};
        return StringWidthFont_fc(nullptr, text, &f);
    }
};

TEST_F(VnPartsTest, PartForEachFormAndKind) {
    Vnode_hv* chance = Make("Chance", 3, NATURE_NODE);
    Vnode_hv* contin = Make("Contin", 0, NATURE_NODE);
    Vnode_hv* decn = Make("Decn", 2, DECISION_NODE);
    Vnode_hv* util = Make("Util", 0, UTILITY_NODE);
    struct Case {
        Vnode_hv* node;
        int form;
        int part;
    };
    // A form that does not suit a node falls back to another part. The belief line gives
    // BELLINE_PART for Contin, which has no states, but bars for Chance and Decn, and a meter on
    // Decn becomes a label box. Absent, shape and icon have no part, hence -1.
    const Case cases[] = {
        {chance, LABELBOX_NODEDISP, LABELBOX_PART},   {chance, BELIEFBARS_NODEDISP, BELBARS_PART},
        {util, BELIEFBARS_NODEDISP, LABELBOX_PART},   {chance, BELIEFLINE_NODEDISP, BELBARS_PART},
        {contin, BELIEFLINE_NODEDISP, BELLINE_PART},  {decn, BELIEFLINE_NODEDISP, BELBARS_PART},
        {decn, BELIEFMETER_NODEDISP, LABELBOX_PART},  {chance, BELIEFMETER_NODEDISP, BELMETER_PART},
        {contin, BELIEFBARS_NODEDISP, LABELBOX_PART}, {chance, ABSENT_NODEDISP, -1},
        {chance, SHAPE_NODEDISP, -1},                 {chance, ICON_NODEDISP, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.node->getNameReal()) + " form " + std::to_string(k.form));
        EXPECT_EQ(k.node->toParttypeFromDispform(k.form), k.part);
    }
    // The default form has to be resolved by getDispForm first; handed over as it is, it must
    // raise a failure, which shows as a text that is not empty.
    EXPECT_NE(FailureText([&] { chance->toParttypeFromDispform(DEFAULT_NODEDISP); }), "");
    // The form resolves: forced, own, the net's default, else a label box.
    vn->dispForm = DEFAULT_NODEDISP;
    EXPECT_EQ(chance->getDispForm(), LABELBOX_NODEDISP);
    vn->dispForm = BELIEFMETER_NODEDISP;
    EXPECT_EQ(chance->getDispForm(), BELIEFMETER_NODEDISP);
    // The weaker settings stay in place as each stronger one is added, so the last check has all
    // three set: meter for the net, shape for the node and absent forced, and absent wins.
    chance->dispForm = SHAPE_NODEDISP;
    EXPECT_EQ(chance->getDispForm(), SHAPE_NODEDISP);
    vn->forcedForm = ABSENT_NODEDISP;
    EXPECT_EQ(chance->getDispForm(), ABSENT_NODEDISP);
}

TEST_F(VnPartsTest, LimitedRowsEndInAnOtherRow) {
    Vnode_hv* v = Make("Five", 5, NATURE_NODE);
    v->maxStates = 2;
    v->setNodeDisp(BELIEFBARS_NODEDISP);
    auto* bars = static_cast<DispBelBars_hv*>(v->findPart(BELBARS_PART));
    ASSERT_NE(bars, nullptr);
    // Two states of five are allowed, and the remaining three share one more row: 2 + 1 = 3.
    EXPECT_EQ(bars->rows, 3);
    EXPECT_TRUE(bars->otherRow);
    const rect_hv& b = v->bounds;
    const int top = b.top + bars->titleHeight;
    // Rows are stacked below the title, each rowHeight high, so one pixel past a row's top edge
    // lies inside that row. The third row stands for several states and so answers with no state.
    EXPECT_EQ(bars->getStateAt(coord_hv(b.left + 2, top + 1), nullptr, nullptr), 0);
    EXPECT_EQ(bars->getStateAt(coord_hv(b.left + 2, top + bars->rowHeight + 1), nullptr, nullptr), 1);
    EXPECT_EQ(bars->getStateAt(coord_hv(b.left + 2, top + 2 * bars->rowHeight + 1), nullptr, nullptr),
              NO_STATE_AT_POINT) << "the other row";
    EXPECT_EQ(bars->getStateAt(coord_hv(b.left - 1, top + 1), nullptr, nullptr), NO_STATE_AT_POINT);
    // Every row shown: the last row is the last state.
    v->maxStates = 9;
    // The new limit is followed by another setNodeDisp and a fresh findPart, so the checks rest
    // neither on the old layout nor on the old pointer.
    v->setNodeDisp(BELIEFBARS_NODEDISP);
    bars = static_cast<DispBelBars_hv*>(v->findPart(BELBARS_PART));
    EXPECT_EQ(bars->rows, 5);
    EXPECT_FALSE(bars->otherRow);
    // The last pixel line of the row block must still belong to the last state, index 4 of five.
    EXPECT_EQ(bars->getStateAt(coord_hv(v->bounds.left + 2, v->bounds.top + bars->titleHeight + bars->rowsBlock - 1),
                               nullptr, nullptr),
              4);
    // No row count goes below one, whatever the setting.
    for (int m : {1, 0, -5}) {
        SCOPED_TRACE(m);
        // The node's limit and the net's are both set to m, so neither can stand in for the other.
        // A limit of 1 gives a single row, without the added row that a limit of 2 gets.
        v->maxStates = m;
        vn->maxStates = m;
        v->setNodeDisp(BELIEFBARS_NODEDISP);
        bars = static_cast<DispBelBars_hv*>(v->findPart(BELBARS_PART));
        EXPECT_EQ(bars->rows, 1);
        EXPECT_GT(bars->rowsBlock, 0);
        EXPECT_GT(v->size.y, bars->titleHeight);
    }
}

TEST_F(VnPartsTest, MeterTargetsTheTellingState) {
    struct Case {
        const char* s0;
        const char* s1;
        int target;
    };
    // The target is a state index. It follows the word and not the position: no/yes gives 1 while
    // yes/no gives 0. The pair low/high gives the first state.
    const Case cases[] = {{"absent", "present", 1}, {"no", "yes", 1}, {"false", "true", 1}, {"None", "some", 1},
                          {"ok", "Faulty", 1},      {"yes", "no", 0}, {"low", "high", 0}};
    int i = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.s1);
        // The nodes of all cases stay in one net, so the counter gives each its own name, M0 to
        // M6.
        Vnode_hv* v = Make(("M" + std::to_string(i++)).c_str(), 2, NATURE_NODE);
        Names(v->node, {k.s0, k.s1});
        v->setNodeDisp(BELIEFMETER_NODEDISP);
        auto* meter = static_cast<DispBelMeter_hv*>(v->findPart(BELMETER_PART));
        ASSERT_NE(meter, nullptr);
        EXPECT_EQ(meter->target, k.target);
        bool left = false;
        // The point is one pixel inside the dial's left edge and on its last pixel line, which
        // belongs to the left side of the dial. As left starts out false, the check below proves
        // that the call wrote it.
        const coord_hv inDial(v->bounds.left + meter->dialOffset + 1, v->bounds.top + meter->dialHeight - 1);
        EXPECT_EQ(meter->getStateAt(inDial, &left, nullptr), k.target);
        EXPECT_TRUE(left);
    }
}

TEST_F(VnPartsTest, HoverTextsBetweenTheMarkers) {
    struct Case {
        const char* text;
        const char* want;   // null: none
    };
    // At most one blank is dropped next to each marker, so two blanks on either side leave one. A
    // closing marker counts only after an opening one. Empty markers give an empty text, which is
    // not the same as null.
    const Case cases[] = {
        {"see [* Important note *] here", "Important note"},
        {"[*x*]", "x"},
        {"[*  two blanks  *]", " two blanks "},
        {"open [* only", nullptr},
        {"no markers", nullptr},
        {"*] before [* after", nullptr},
        {"[**]", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // Starting at -1 shows that the length is written even when no text is found.
        int len = -1;
        const char* got = GetHoverText(k.text, &len);
        if (!k.want) {
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(len, 0);
        } else {
            ASSERT_NE(got, nullptr);
            // The text found is given by its start and length, so the string is built from both
            // and does not look for a terminator.
            EXPECT_EQ(std::string(got, (size_t)len), k.want);
        }
    }
    int len = -1;
    EXPECT_EQ(GetHoverText(nullptr, &len), nullptr);
    EXPECT_EQ(len, 0);
    // The label box shows the node's comment hover text over its bounds.
    Vnode_hv* v = Make("Commented", 2, NATURE_NODE);
    ASSERT_EQ(v->node->setComment(NewStrCopy_hv("a [* tip *] b")), nullptr);
    v->setNodeDisp(LABELBOX_NODEDISP);
    strin_hv text;
    rect_hv area;
    v->findPart(LABELBOX_PART)->getHoverText(v->centre, 1, text, area);
    EXPECT_STREQ(text.getCStr(), "tip");
    EXPECT_EQ(area, v->bounds);
}

TEST_F(VnPartsTest, LinkDisplaySettingsRecordOnlyChanges) {
    net->undoer.setNumUndos(100, 0);
    vn->doHideLinks(true);
    vn->doHideLinks(true);
    // The second call asks for what is already set, so two calls leave one record.
    EXPECT_EQ(vn->undos.num(), 1);
    vn->doShowLinkStrengths(true);   // already on
    EXPECT_EQ(vn->undos.num(), 1);
    vn->doShowLinkStrengths(false);
    EXPECT_EQ(vn->undos.num(), 2);
    // Undo takes the newest record first: link strengths come back on, then links are shown again.
    ASSERT_TRUE(vn->undoLastOp());
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(vn->hideLinks, 0);
    EXPECT_EQ(vn->showLinkStrengths, 1);
}

// Sizes worked by hand from the Arial metrics of size 10 (ascent 13,
// descent 3, leading 0, width 35; a line is 16 high): a chance node "Hi" in
// a label box is 12 + 4 + 2 x 8 + 2 wide and 0 + 3 + 16 high; as belief
// bars over two states "a" and "b" the title is 21 high, the rows 33, and
// the width follows the formula with measured widths.
TEST_F(VnPartsTest, SizesWorkedByHand) {
    // If this fails, the font metrics have changed, and the sizes below will fail for that reason
    // and not because of the layout.
    EXPECT_EQ(W("Hi", 10), 12);
    Vnode_hv* v = Make("Hi", 2, NATURE_NODE);
    Names(v->node, {"a", "b"});
    v->setNodeDisp(LABELBOX_NODEDISP);
    EXPECT_EQ(v->size, coord_hv(34, 19));
    v->setNodeDisp(BELIEFBARS_NODEDISP);
    const int s = 10, bw = 64, numW = W("9.99", 10), labelCol = std::max(W("a", 10), W("b", 10));
    // This is the width without the label column: 19 + 10 + 4 + 64 = 97, plus the number's width.
    // Labels may widen the row up to 288 in all. The floor of 32 has no effect here, as need alone
    // is larger.
    const int need = 19 + s + numW + 4 + bw;
    const int width = std::max(32, need + std::min(labelCol, 288 - need));
    EXPECT_EQ(v->size, coord_hv(width + 2, 21 + 33 + 2));
}

// The sizes of each part and node kind at node font sizes 9, 10 and 16,
// pinned so that a change of the metrics or the layouts shows.
TEST_F(VnPartsTest, GoldenSizes) {
    struct Kind {
        const char* name;
        int states;
        NodeKindEN kind;
    };
    const Kind kinds[] = {{"Weather", 3, NATURE_NODE}, {"Cost", 0, NATURE_NODE}, {"Choose", 2, DECISION_NODE},
                          {"Gain", 0, UTILITY_NODE},   {"Rate", 0, CONSTANT_NODE}, {"TITLE1", 0, CONSTANT_NODE}};
    // Each node adds six sizes in this order, so a golden line holds 36. For Weather at size 9
    // they start with 69x18 for the label box and 150x67 for the bars. The last two, 2x2 and
    // 16x16, are the same at every font size.
    const int forms[] = {LABELBOX_NODEDISP, BELIEFBARS_NODEDISP, BELIEFLINE_NODEDISP, BELIEFMETER_NODEDISP,
                         ABSENT_NODEDISP, SHAPE_NODEDISP};
    std::vector<Vnode_hv*> nodes;
    for (const Kind& k : kinds) nodes.push_back(Make(k.name, k.states, k.kind));
    std::string got;
    for (int size : {9, 10, 16}) {
        // The font is changed on the drawing alone; the setNodeDisp calls below must pick up the
        // new size.
        vn->nodeFont.size = size;
        got += "size " + std::to_string(size) + ":";
        for (Vnode_hv* v : nodes)
            for (int form : forms) {
                v->setNodeDisp(form);
                got += " " + std::to_string(v->size.x) + "x" + std::to_string(v->size.y);
            }
        got += "\n";
    }
    // The numbers can be checked against each other: at size 10 the bars of Choose, with two
    // states, are 56 high, as worked by hand above, and those of Weather, with three, are 71, one
    // row of 15 more.
    const char* const golden =
        "size 9: 69x18 150x67 150x67 97x94 2x2 16x16 47x18 47x18 46x21 47x18 2x2 16x16 62x18 171x53 171x53 62x18 "
        "2x2 16x16 56x19 56x19 56x19 56x19 2x2 16x16 50x20 50x20 50x20 50x20 2x2 16x16 59x16 59x16 59x16 59x16 "
        "2x2 16x16\n"
        "size 10: 74x19 162x71 162x71 104x100 2x2 16x16 50x19 50x19 49x22 50x19 2x2 16x16 67x19 185x56 185x56 67x19 "
        "2x2 16x16 61x19 61x19 61x19 61x19 2x2 16x16 53x21 53x21 53x21 53x21 2x2 16x16 64x17 64x17 64x17 64x17 "
        "2x2 16x16\n"
        "size 16: 118x29 252x103 252x103 156x148 2x2 16x16 79x29 79x29 78x30 79x29 2x2 16x16 107x29 288x80 288x80 "
        "107x29 2x2 16x16 98x29 98x29 98x29 98x29 2x2 16x16 82x31 82x31 82x31 82x31 2x2 16x16 102x27 102x27 "
        "102x27 102x27 2x2 16x16\n";
    EXPECT_EQ(got, golden);
}

}  // namespace

// The visual node functions of the exported interface: positions and style
// words, their argument checks, and the drawn width of links.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>
#include <string>
#include <utility>

#include "support/drawn_net.h"
#include "editing/linkstrength.h"
#include "inference/linkinfo.h"
#include "model/bnet.h"

namespace {

// These tests drive the exported calls that get and set a node's position and style word, then
// compare the results with the fields of the fixture's visual node vc and visual net vn. Changes
// show up in two more places: the undo records in vn->undos and the environment's error list,
// which is cleared wherever a later check depends on it. Other tests cover the net's default
// style, a net that starts without a drawing, and link width, which needs probability tables, a
// compile and beliefs before it means anything.
class VnApiTest : public DrawnNetTest {
protected:
    // The number and message of the last error, cleared first.
    template <class F>
    std::pair<int, std::string> ErrorOf(F&& f) {
        // Without this clearing, a call that reports nothing would seem to return the number left
        // by the previous one.
        ClearErrors_ihv(*env, XXX_ERR, false);
        f();
        return {LastErrorNumber(), LastErrorMesg()};
    }
    // A DISCONNECTED node: the stub that takes A's place as C's parent.
    Bnode_bn* Stub() {
        // Parent 0 of C is A. Switching it to null leaves the stub in the same slot, so it is read
        // back from preds[0].
        SwitchNodeParent_bn(0, c, nullptr);
        return c->preds[0];
    }
};

TEST_F(VnApiTest, PositionIsTruncatedAndKeptOnTheDrawing) {
    // Both fractions are chosen to tell truncation from rounding: 212.9 would round to 213, yet
    // 212 is expected.
    SetNodeVisPosition_bn(c, nullptr, 212.9, 300.5);
    double x = -1, y = -1;
    GetNodeVisPosition_bn(c, nullptr, &x, &y);
    EXPECT_EQ(x, 212);
    EXPECT_EQ(y, 300);
    GetNodeVisPosition_bn(c, nullptr, nullptr, &y);   // null outputs are skipped
    // (12, 0) goes to the move, which keeps the node on the drawing.
    SetNodeVisPosition_bn(c, nullptr, 12.9, 0.5);
    // The centre can come no nearer to the left or upper edge than half the node's size, rounded
    // up. A node 41 wide would stop at x = 21, since 12 is less; y = 0 always gives way to half
    // the height.
    EXPECT_EQ(vc->centre, coord_hv(std::max(12, (vc->size.x + 1) / 2), (vc->size.y + 1) / 2));
    // Huge and infinite coordinates are clamped to the largest drawing.
    for (double big : {1e20, std::numeric_limits<double>::infinity()}) {
        SetNodeVisPosition_bn(c, nullptr, big, big);
        EXPECT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
        // The limit applies to the node's far edges, not its centre, so the whole box still fits
        // on the largest drawing.
        EXPECT_EQ(vc->bounds.right, MaxDrawCoord_hv);
        EXPECT_EQ(vc->bounds.bottom, MaxDrawCoord_hv);
    }
    EXPECT_NE(vn->tick, vn->savedTick);
}

TEST_F(VnApiTest, ArgumentChecksReportTheirOwnNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int dummy = 0;
    // The stub must exist before the table is built, because the expected text contains its name.
    Bnode_bn* stub = Stub();
    struct Case {
        const char* what;
        std::function<void()> call;
        int number;
        std::string text;
    };
    const std::string visText = "argument 'vis' must be 0 with this version of >-Jovira";
    const std::string disc = "passed >-Bnode '" + std::string(stub->getName()) +
                             "' is a DISCONNECTED_NODE, which is not allowed with this function";
    double x, y;
    // The sign is tested on the double but the message shows the integer: -0.5 is refused yet
    // printed as 0, and -1e30 is printed as the lowest int. NaN is refused too, though a plain
    // comparison with 0 would let it through. When both coordinates are negative, x is the one
    // reported. Style words are case-sensitive, and "Belief" fails because the argument must
    // contain a whole style name, not just the start of one.
    const Case cases[] = {
        {"x below 0", [&] { SetNodeVisPosition_bn(c, nullptr, -0.5, 3); }, -5568, "argument 'x' is less than 0 (it is 0)"},
        {"both below 0", [&] { SetNodeVisPosition_bn(c, nullptr, -7.9, -3); }, -5568, "argument 'x' is less than 0 (it is -7)"},
        {"y below 0", [&] { SetNodeVisPosition_bn(c, nullptr, 5, -2.5); }, -5688, "argument 'y' is less than 0 (it is -2)"},
        {"NaN", [&] { SetNodeVisPosition_bn(c, nullptr, nan, 3); }, -5568, "argument 'x' is less than 0 (it is 0)"},
        {"-1e30", [&] { SetNodeVisPosition_bn(c, nullptr, -1e30, 3); }, -5568, "argument 'x' is less than 0 (it is -2147483648)"},
        {"vis get position", [&] { GetNodeVisPosition_bn(c, &dummy, &x, &y); }, -5570, visText},
        {"vis set position", [&] { SetNodeVisPosition_bn(c, &dummy, 1, 1); }, -5567, visText},
        {"vis get style", [&] { EXPECT_STREQ(GetNodeVisStyle_bn(c, &dummy), "error"); }, -5649, visText},
        {"vis set style", [&] { SetNodeVisStyle_bn(c, &dummy, "Shape"); }, -5650, visText},
        {"stub get position", [&] { GetNodeVisPosition_bn(stub, nullptr, &x, &y); }, -5697, disc},
        {"stub get style", [&] { GetNodeVisStyle_bn(stub, nullptr); }, -5698, disc},
        {"stub set position", [&] { SetNodeVisPosition_bn(stub, nullptr, 1, 1); }, -5699, disc},
        {"stub set style", [&] { SetNodeVisStyle_bn(stub, nullptr, "Shape"); }, -5700, disc},
        {"unknown style", [&] { SetNodeVisStyle_bn(c, nullptr, "meter"); }, -2747,
         "unknown >-node style 'meter'.  Should be one of:  Default, Absent, Shape, LabeledBox, BeliefBars, "
         "BeliefLine, Meter"},
        {"too short a style", [&] { SetNodeVisStyle_bn(c, nullptr, "Belief"); }, -2747,
         "unknown >-node style 'Belief'.  Should be one of:  Default, Absent, Shape, LabeledBox, BeliefBars, "
         "BeliefLine, Meter"},
        {"non-ASCII style", [&] { SetNodeVisStyle_bn(c, nullptr, Utf16(u"Sh\u00e4pe").c_str()); }, -5182, ""},
    };
    // Taken after the stub was made, so that any difference found in the loop comes from a refused
    // call.
    const coord_hv centre = vc->centre;
    const int form = vc->dispForm;
    for (const Case& k : cases) {
        auto [number, text] = ErrorOf(k.call);
        EXPECT_EQ(number, k.number) << k.what;
        // An empty expected text means that only the start of the message is checked; rfind at
        // position 0 is a prefix test.
        if (!k.text.empty()) EXPECT_EQ(text, k.text) << k.what;
        else EXPECT_EQ(text.rfind("in argument 'style', ", 0), 0u) << k.what << ": " << text;
        EXPECT_EQ(vc->centre, centre) << k.what;
        EXPECT_EQ(vc->dispForm, form) << k.what;
    }
    // A read that fails leaves the undefined value in x and y, never what
    // the host's variables held.
    for (Bnode_bn* node : {(Bnode_bn*)nullptr, stub, c}) {
        // 7 is neither a real result nor the undefined value, so outputs left untouched would be
        // noticed. The three rounds fail for different reasons: a null node, a disconnected node
        // and a non-null vis.
        x = y = 7;
        EXPECT_NE(ErrorOf([&] { GetNodeVisPosition_bn(node, node == c ? &dummy : nullptr, &x, &y); }).first, 0);
        EXPECT_EQ(x, GetUndefDbl_hv());
        EXPECT_EQ(y, GetUndefDbl_hv());
    }
}

TEST_F(VnApiTest, StyleWordsArePrefixesAndReadBack) {
    struct Case {
        const char* set;
        int form;
        const char* read;
    };
    const Case cases[] = {
        {"Meterxyz", BELIEFMETER_NODEDISP, "Meter"},   {"BeliefBars and more", BELIEFBARS_NODEDISP, "BeliefBars"},
        {"BeliefLine", BELIEFLINE_NODEDISP, "BeliefLine"}, {"Absent", ABSENT_NODEDISP, "Absent"},
        {"LabeledBox", LABELBOX_NODEDISP, "LabeledBox"}, {"Shape", SHAPE_NODEDISP, "Shape"},
        {"Default", DEFAULT_NODEDISP, "Default"},
    };
    for (const Case& k : cases) {
        SetNodeVisStyle_bn(c, nullptr, k.set);
        EXPECT_EQ(vc->dispForm, k.form) << k.set;
        EXPECT_STREQ(GetNodeVisStyle_bn(c, nullptr), k.read) << k.set;
    }
    // A UTF-16 word is collapsed first.
    SetNodeVisStyle_bn(c, nullptr, Utf16(u"Shape").c_str());
    // The table ended with Default, so Shape can only have come from the UTF-16 call.
    EXPECT_EQ(vc->dispForm, SHAPE_NODEDISP);
    // "None" and null change nothing and report nothing.
    for (const char* none : {"None", (const char*)nullptr}) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        const int records = vn->undos.num();
        SetNodeVisStyle_bn(c, nullptr, none);
        EXPECT_EQ(vc->dispForm, SHAPE_NODEDISP);
        EXPECT_EQ(vn->undos.num(), records);
        EXPECT_EQ(LastReportNumber(), 0);
    }
    // ICON and POINT read as Default.
    for (int form : {ICON_NODEDISP, POINT_NODEDISP}) {
        // No style word names these two forms, so they are set directly on the visual node.
        vc->setNodeDisp(form);
        EXPECT_STREQ(GetNodeVisStyle_bn(c, nullptr), "Default");
    }
    // Each change is one record under its code.
    vn->discardOldUndosAndAllRedos(MaxTik);
    // The form is POINT at this stage, so Meter is a real change, and the emptied undo list makes
    // the count of one exact.
    SetNodeVisStyle_bn(c, nullptr, "Meter");
    ASSERT_EQ(vn->undos.num(), 1);
    EXPECT_EQ(vn->undos.newest()->code, 855);
}

TEST_F(VnApiTest, DefaultStyleOfTheNetIsNeverDefault) {
    // With a null node list the command changes the net's own default form instead of any node's.
    vn->doSetNodeStyle(nullptr, 830);
    EXPECT_EQ(vn->dispForm, LABELBOX_NODEDISP);
    vn->doSetNodeStyle(nullptr, 852);
    EXPECT_EQ(vn->dispForm, BELIEFLINE_NODEDISP);
    ASSERT_TRUE(vn->undoLastOp());
    EXPECT_EQ(vn->dispForm, LABELBOX_NODEDISP);
    const int n = vn->undos.num();
    StartOutput();
    vn->doSetNodeStyle(nullptr, 831);   // no such style: not available, nothing recorded
    Output();
    EXPECT_EQ(vn->undos.num(), n);
}

TEST_F(VnApiTest, NetsAndNodesWithoutDrawingsReadZeroAndGetOneWhenSet) {
    Bnet_bn* plain = new Bnet_bn("Plain", env);
    Bnode_bn* p = plain->newNode("P", 2);
    Bnode_bn* q = plain->newNode("Q", 2);
    double x = 5, y = 5;
    GetNodeVisPosition_bn(p, nullptr, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_STREQ(GetNodeVisStyle_bn(p, nullptr), "None");
    SetNodeVisStyle_bn(p, nullptr, "Shape");
    // Setting the style of P was enough to give the net its first visual net.
    ASSERT_EQ(plain->vnets.num(), 1);
    EXPECT_STREQ(GetNodeVisStyle_bn(p, nullptr), "Shape");
    // Q has not been given a style or position before, so this covers placing a node whose net
    // already has a drawing.
    SetNodeVisPosition_bn(q, nullptr, 300, 200);
    GetNodeVisPosition_bn(q, nullptr, &x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    delete plain;
}

// A link's strength is only known from the beliefs of a compiled net: the
// fixture gets its tables, is compiled and updated.
TEST_F(VnApiTest, WeakLinkIsDrawnOneUnitWide) {
    // C follows A closely and ignores B; A and B are even.
    const float even[2] = {0.5f, 0.5f};
    SetNodeProbs_bn(a, nullptr, even);
    SetNodeProbs_bn(b, nullptr, even);
    for (state_bn sa = 0; sa < 2; ++sa)
        for (state_bn sb = 0; sb < 2; ++sb) {
            // Parent states go in link order, A then B. The row depends on sa alone, which makes B
            // irrelevant to C.
            const int parents[2] = {sa, sb};
            const float row0[3] = {0.8f, 0.1f, 0.1f}, row1[3] = {0.1f, 0.1f, 0.8f};
            SetNodeProbs_bn(c, parents, sa == 0 ? row0 : row1);
        }
    for (state_bn sc = 0; sc < 3; ++sc) {
        const int parents[1] = {sc};
        SetNodeProbs_bn(d, parents, even);
    }
    SetNodeProbs_bn(e, nullptr, even);
    CompileNet_bn(net);
    ASSERT_NE(GetNodeBeliefs_bn(c), nullptr);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const double s = DispLinkStrength(c, 0);
    // The mutual information of A and C over the entropy of C, by hand:
    // P(C) = (0.45, 0.1, 0.45) and H(C | A) = H(0.8, 0.1, 0.1).
    const auto h = [](std::initializer_list<double> p) {
        // The probabilities must be above 0: a zero would give 0 times minus infinity, which is
        // NaN.
        double sum = 0;
        for (double x : p) sum -= x * std::log2(x);
        return sum;
    };
    // In numbers: H(C) is about 1.369 and H(C | A) about 0.922, so the strength is about 0.447 /
    // 1.369 = 0.327.
    const double hc = h({0.45, 0.1, 0.45});
    EXPECT_NEAR(s, (hc - h({0.8, 0.1, 0.1})) / hc, 1e-5);
    // The strength is a divisor below, so the test stops here if it is not positive.
    ASSERT_TRUE(s > 0) << s;
    EXPECT_NEAR(DispLinkStrength(c, 1), 0.0, 1e-6) << "B is ignored";
    vn->showLinkStrengths = 1;
    // Strength times maximum width is 0.3 here, below one unit, and the width is raised to 1. With
    // 3 / s the product is 3 and is used as it is.
    vn->max_link_width = (float)(0.3 / s);
    EXPECT_EQ(CalcLinkWidth(VnLinkSpec_hv{vc, 0}), 1.0);
    vn->max_link_width = (float)(3 / s);
    EXPECT_NEAR(CalcLinkWidth(VnLinkSpec_hv{vc, 0}), 3.0, 1e-5);
    vn->showLinkStrengths = 0;
    // The maximum width is still 3 / s, so the result of 1 shows that the strength is ignored when
    // the setting is off.
    EXPECT_EQ(CalcLinkWidth(VnLinkSpec_hv{vc, 0}), 1.0);
}

}  // namespace

// Texts of conditions, scenes and node lists, and the display texts of
// beliefs and expected utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../model/graph_fixture.h"
#include "jovira.h"
#include "core/errors.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/condtext.h"
#include "model/bnodes.h"

namespace {

// Small nets are built by hand here, and the texts for parent names, scenes, table entries, node
// lists, beliefs and utilities are compared with exact strings. The order of the Link calls sets
// the order of parents, which the labels and the arrays of states, values and delays follow.
// Output goes to a strin_hv, a caller's buffer or a returned array. Some tests write fields of a
// node or the net directly to reach a condition without running inference, so the order of those
// writes matters.
class CondTextTest : public GraphTest {
protected:
    // A node with named states.
    Bnode_bn* Named(const char* name, std::vector<const char*> states) {
        Bnode_bn* node = net->newNode(name, (int)states.size());
        char** names = new char*[states.size()];
        // Each name is a separate heap copy, so the node is never handed the caller's string
        // literals.
        for (size_t i = 0; i < states.size(); ++i) names[i] = NewCopy(states[i]);
        EXPECT_EQ(node->setStateNames(names, 0), nullptr);
        return node;
    }
    std::string Param(int n, const Bnode_bn* node) {
        char buf[ParamNameRoom_bn];
        // The conversion to std::string copies the text before buf goes out of scope.
        return ParamToStr(n, *node, buf);
    }
};

TEST_F(CondTextTest, ParentNamesFromLinkNamesPlaceholdersAndParents) {
    Bnode_bn* child = Node("Child");
    std::vector<Bnode_bn*> parents;
    for (int i = 0; i < 12; ++i) {
        Bnode_bn* p = Node("Placeholder");
        p->kind = DISCONNECTED_NODE;
        Link(p, child);
    }
    // Inputs with no parent to take a name from: the default names, also
    // past the shared table's ten.
    EXPECT_EQ(Param(0, child), "Arg0");
    EXPECT_EQ(Param(9, child), "Arg9");
    EXPECT_EQ(Param(11, child), "Arg11");

    Bnode_bn* weather = Node("Weather");
    Bnode_bn* w = Node("W");
    Link(w, weather);
    // W stays undecorated although linked three times, because this test does not set
    // numdimensions; the next one sets it to 1 and gets rank suffixes.
    Link(w, weather);
    Link(w, weather);
    EXPECT_EQ(Param(2, weather), "W");
    // One slot for each of the three links; a null slot counts as unset.
    weather->rel.linknames = new char*[3]{nullptr, nullptr, NewCopy("Rate")};
    EXPECT_EQ(Param(2, weather), "Rate") << "a set link name wins whatever the parent";
    EXPECT_EQ(Param(1, weather), "W") << "an unset one leaves the parent's name";

    // With three parents, -1 and 3 are the nearest indexes outside the range. The match is on the
    // text of the failed condition, so rewording that check in the library breaks this test.
    for (int bad : {-1, 3})
        EXPECT_NE(FailureText([&] { Param(bad, weather); }).find("0 <= predn && predn < nd.preds.num()"),
                  std::string::npos)
            << bad;
}

TEST_F(CondTextTest, ParentLinkedTwiceInATimeDelayNetNamesEachLinkByItsDelayRank) {
    net->numdimensions = 1;
    struct Case {
        int nameLength;
        // The suffix adds two characters: 28 letters make 30 with it, while 29 would make 31, and
        // then the suffix is left out rather than the name cut.
        bool decorated;
    } cases[] = {{4, true}, {28, true}, {29, false}};
    for (const Case& c : cases) {
        std::string name(c.nameLength, 'T');
        Bnode_bn* temp = Node(name.c_str());
        Bnode_bn* other = Node("Other");
        Bnode_bn* child = Node("C");
        Link(temp, child);
        Link(other, child);
        Link(temp, child);
        // Delays go by link position: Temp has 3 and 2, Other has 1. If Other's delay were
        // counted, Temp's would rank third and second instead of second and first.
        SetDelays(child, {3, 1, 2});
        // Ranks among the links from Temp: delay 3 is second, delay 2 first.
        EXPECT_EQ(Param(0, child), c.decorated ? name + "_2" : name) << c.nameLength;
        EXPECT_EQ(Param(2, child), c.decorated ? name + "_1" : name) << c.nameLength;
        EXPECT_EQ(Param(1, child), "Other") << "linked once: never decorated";
    }
    // Outside a net the plain name is used.
    Bnode_bn* loose = new Bnode_bn(nullptr, "Loose", 2, NATURE_NODE);
    Bnode_bn* p = Node("P");
    loose->addParent_(p);
    loose->addParent_(p);
    // Inside a time-delay net these delays would make the second link "P_2".
    loose->delays = new double[2]{1, 2};
    EXPECT_EQ(Param(1, loose), "P");
    // No net holds this node, so the test deletes it itself.
    delete loose;
}

TEST_F(CondTextTest, ScenesSkipNullEntriesButConsumeTheirStates) {
    Bnode_bn* A = Named("A", {"a0", "a1"});
    Bnode_bn* C = Named("C", {"c0", "c1", "c2"});
    BndList_bn nodes = List({A, nullptr, C});
    // States match list positions: the middle 0 belongs to the null entry, so C takes the 2.
    const int states[] = {1, 0, 2};
    // Text already in the strin_hv is kept and the scene is appended to it.
    strin_hv text("<");
    EXPECT_STREQ(SceneToStr(states, nodes, text), "<A=a1,C=c2");
    char buf[3 * ConditionRoom_bn + 1];
    char* end = nullptr;
    EXPECT_STREQ(SceneToStr(states, nodes, buf, &end), "A=a1,C=c2");
    EXPECT_EQ(end, buf + std::strlen(buf));

    // Nothing for all-null or empty lists; unknown and hostile states read
    // as unknown, never as an index past the state names.
    strin_hv none;
    EXPECT_STREQ(SceneToStr(states, List({nullptr, nullptr}), none), "");
    EXPECT_STREQ(SceneToStr(states, EmptyBNodes, buf, &end), "");
    const int odd[] = {-3, 7};
    strin_hv unknown;
    EXPECT_STREQ(SceneToStr(odd, List({A, C}), unknown), "A=@undef,C=@undef");
    // -4 is the impossible state; -99, like -3 and 7 above, reads as undefined.
    const int imposs[] = {-4, -99};
    strin_hv imp;
    EXPECT_STREQ(SceneToStr(imposs, List({A, C}), imp), "A=@imposs,C=@undef");
}

TEST_F(CondTextTest, Utf16StateNamesAreAppendedAsUtf8) {
    Bnode_bn* S = net->newNode("S", 2);
    // The first two bytes mark little-endian UTF-16. The last written zero and the literal's own
    // terminator together form the two-byte end.
    static const char wet[] = "\xFF\xFEw\0e\0t\0\0";
    char** names = new char*[2];
    names[0] = NewCopy("dry");
    names[1] = new char[sizeof wet];
    // A copy that stops at a zero byte would end right after the w, hence memcpy over the full
    // size.
    std::memcpy(names[1], wet, sizeof wet);
    ASSERT_EQ(S->setStateNames(names, 0), nullptr);
    const int states[] = {1};
    strin_hv text;
    EXPECT_STREQ(SceneToStr(states, List({S}), text), "S=wet");
    const int dry[] = {0};
    strin_hv plain;
    EXPECT_STREQ(SceneToStr(dry, List({S}), plain), "S=dry");
}

TEST_F(CondTextTest, ConditionalProbabilityLabelsOfTableEntries) {
    Bnode_bn* season = Named("Season", {"dry", "wet"});
    Bnode_bn* wind = Named("Wind", {"low", "high"});
    Bnode_bn* rain = Named("Rain", {"none", "light", "heavy"});
    Link(season, rain);
    Link(wind, rain);
    // An index counts the node's own state fastest, then the last parent's: Season 1, Wind 1, Rain
    // 2 gives (1*2+1)*3+2 = 11, the last of 12 entries.
    struct Case {
        int index;
        const char* text;
    } cases[] = {
        {-1, "?+"},
        {-2, "??"},
        {0, "P(Rain=none|Season=dry,Wind=low)"},
        {(1 * 2 + 1) * 3 + 2, "P(Rain=heavy|Season=wet,Wind=high)"},
        {12, "P(Rain=none|Season=dry,Wind=low)"},   // past the table: wraps round
        {-7, "P(Rain=@undef|Season=@undef,Wind=@undef)"},
    };
    for (const Case& c : cases) {
        // The returned array belongs to the caller, who frees it with delete[].
        char* text = AddrToCondProbStr(c.index, *rain);
        EXPECT_STREQ(text, c.text) << c.index;
        delete[] text;
    }
    // A missing parent: the entry's states stay unknown.
    Bnode_bn* lost = Named("Lost", {"l0", "l1"});
    lost->addParent_(nullptr);
    char* partial = AddrToCondProbStr(1, *lost);
    EXPECT_STREQ(partial, "P(Lost=@undef|)") << "a null entry of a scene is skipped";
    delete[] partial;
    // Having no parents is different from having a null one: here index 1 still resolves to r1.
    Bnode_bn* root = Named("Root", {"r0", "r1"});
    char* text = AddrToCondProbStr(1, *root);
    EXPECT_STREQ(text, "P(Root=r1|)");
    delete[] text;

    const int ps[] = {1, 0};
    strin_hv s;
    EXPECT_STREQ(PredStatesToStr(ps, *rain, s), "Season=wet,Wind=low");
    char buf[2 * ConditionRoom_bn + 1];
    EXPECT_STREQ(PredStatesToStr(ps, *root, buf), "");
}

TEST_F(CondTextTest, ParentValueTexts) {
    Bnode_bn* x = Node("X");
    Bnode_bn* y = Node("Y");
    Bnode_bn* f = Node("F");
    Link(x, f);
    Link(y, f);
    // Two parents and the node itself: the third value is F's own when the flag is false. When it
    // is true, F takes the second, Y drops out and 0.25 goes unused.
    const double v[] = {1.5, -2, 0.25};
    strin_hv a;
    EXPECT_STREQ(PredValsToStr(v, *f, a, "none"), "X=1.5,Y=-2");
    strin_hv b;
    EXPECT_STREQ(PredValsToStr1(v, *f, false, b), "F=0.25|X=1.5,Y=-2");
    strin_hv c;
    EXPECT_STREQ(PredValsToStr1(v, *f, true, c), "F=-2|X=1.5") << "the own value sits at the last parent's place";
    strin_hv d, e;
    EXPECT_STREQ(PredValsToStr(v, *x, d, nullptr), "");
    EXPECT_STREQ(PredValsToStr(v, *x, e, "(none)"), "(none)");
    strin_hv g;
    // Without parents the own value is the first one, and no bar is written.
    EXPECT_STREQ(PredValsToStr1(v, *x, false, g), "X=1.5");
}

TEST_F(CondTextTest, NodeListTexts) {
    Bnode_bn* A = Node("A");
    Bnode_bn* B = Node("B");
    strin_hv a, b, c, d, e;
    EXPECT_STREQ(EmptyBNodes.printToString(a), "()");
    EXPECT_STREQ(List({A, B}).printToString(b), "(A, B)");
    EXPECT_STREQ(List({A, nullptr, B}).printToString(c), "(A, , B)");
    EXPECT_STREQ(List({A, B, A}).print(d, "+"), "A+B+A");
    EXPECT_STREQ(List({A, B}).print(e, nullptr), "AB");
}

TEST_F(CondTextTest, BeliefPercentages) {
    Bnode_bn* A = Node("A");
    char buf[BeliefPercentRoom_bn];
    EXPECT_STREQ(BeliefPercentStr(0.5, *A, 3, buf), "") << "no belief vector";
    // The vector only has to exist; the percentages come from the first argument.
    A->beliefs = new float[2]{0.5f, 0.5f};
    EXPECT_STREQ(BeliefPercentStr(0.000001, *A, 3, buf), " 0 +");
    EXPECT_STREQ(BeliefPercentStr(0.5, *A, 3, buf), "50.0");
    EXPECT_STREQ(BeliefPercentStr(1, *A, 3, buf), " 100");
    EXPECT_STREQ(BeliefPercentStr(0.005, *A, 3, buf), "0.50") << "0.1 % to 1 %: one digit fewer";
    EXPECT_STREQ(BeliefPercentStr(0, *A, 3, buf), "   0");
    // Below 0.1 %: a column wider, its first character dropped.
    EXPECT_STREQ(BeliefPercentStr(0.0002, *A, 3, buf), ".020");
    EXPECT_STREQ(BeliefPercentStr(0.00005, *A, 3, buf), ".005");
    EXPECT_EQ(std::strlen(BeliefPercentStr(0.00002, *A, 3, buf)), 4u);
    for (double bad : {std::nan(""), -1.0 / 0.0}) EXPECT_STREQ(BeliefPercentStr(bad, *A, 3, buf), "");
    // A finite negative gets the text of a tiny positive belief, unlike minus infinity, which
    // gives nothing.
    EXPECT_STREQ(BeliefPercentStr(-0.5, *A, 3, buf), " 0 +");
    for (int digits : {-5, 0, 1, 40}) EXPECT_LT(std::strlen(BeliefPercentStr(0.123456, *A, digits, buf)), 16u);
    delete[] A->beliefs;
    // The node lives on in the net, so it must not keep a pointer to the freed array.
    A->beliefs = nullptr;
}

TEST_F(CondTextTest, ExpectedUtilityTexts) {
    Bnode_bn* D = Node("D");
    D->kind = DECISION_NODE;
    Bnode_bn* U = Node("U");
    U->kind = UTILITY_NODE;
    Link(D, U);
    char buf[64];
    EXPECT_STREQ(DecnUtilStr(70, *U, 6, buf), "") << "beliefs not valid";
    // The two requirements are met one at a time, so each empty text has a single cause.
    U->beliefsValid = 1;
    EXPECT_STREQ(DecnUtilStr(70, *U, 6, buf), "") << "the decision before it is undecided";
    D->finding.state = 1;
    // Width 6 gives seven characters; with the terminator that is the width + 2 bytes a buffer
    // needs.
    EXPECT_STREQ(DecnUtilStr(70, *U, 6, buf), "70.0000") << "trailing zeros fill the width";
    EXPECT_STREQ(DecnUtilStr(UndefDbl_hv, *U, 6, buf), "");
    EXPECT_STREQ(DecnUtilStr(-12.5, *U, 0, buf), "*") << "too narrow";
    char small[4];
    EXPECT_LE(std::strlen(DecnUtilStr(123456, *U, 2, small)), 3u) << "width + 2 bytes are all it writes";
    std::vector<char> wide(MaxUtilWidth_bn + 2);
    EXPECT_EQ(std::strlen(DecnUtilStr(70, *U, 2147483647, wide.data())), (size_t)MaxUtilWidth_bn + 1)
        << "a huge width is capped, not overflowed";
    EXPECT_STREQ(DecnUtilStr(70, *D, 6, buf), "") << "a decision needs a propagated tree";
    // Set by hand, with no propagation run, and put back below so that the net does not go on
    // claiming a propagated tree.
    net->junc_step = JS_PROPAGATED;
    EXPECT_STREQ(DecnUtilStr(70, *D, 6, buf), "70.0000");
    net->junc_step = JS_NONE;
    D->finding.state = UNDEF_STATE;
}

TEST_F(CondTextTest, ExportedSceneTextChecksItsArguments) {
    Bnode_bn* A = Named("A", {"a0", "a1"});
    Bnode_bn* B = Named("B", {"b0", "b1"});
    BndList_bn list = List({A, nullptr, B});
    nodelist_bn* nodes = MakeAPI_nodelist(list, net);
    // The 9 falls on the null entry and is skipped, though it is out of range for both nodes.
    const int states[] = {0, 9, 1};
    char buf[3 * ConditionRoom_bn + 1];
    char* end = nullptr;
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_STREQ(C_SceneToStr_bn(states, nodes, buf, &end), "A=a0,B=b1");
    EXPECT_EQ(end, buf + 9);
    EXPECT_EQ(C_SceneToStr_bn(nullptr, nodes, buf, &end), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5111);
    // Cleared so that the next number read can come only from the next call.
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(C_SceneToStr_bn(states, nullptr, buf, &end), nullptr);
    EXPECT_EQ(LastErrorNumber(), -5110);
    EXPECT_EQ(C_SceneToStr_bn(states, nodes, nullptr, &end), nullptr);
    // A failed call also resets end, which the first call had pointed into buf.
    EXPECT_EQ(end, nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    DeleteNodeList_bn(nodes);
}

}  // namespace

// Node and state labels through a visual net: the labeling forms, cuts to
// the buffers, UTF-16 titles, printable forms, the triangulated view, and
// the grouping order of nodes by their states.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/net_fixture.h"
#include "visual/vnet.h"
#include "visual/vnlabels.h"

namespace {

class VnLabelTest : public NetTest {
protected:
    VnLabelTest() : NetTest("Labels") {}
    Vnet_hv* vn = nullptr;
    void SetUp() override {
        NetTest::SetUp();
        if (HasFatalFailure()) return;
        vn = AddVnet(net);
    }
    // A title given as bytes (a UTF-16 one with its two ending zero bytes).
    static void Title(Bnode_bn* nd, const std::string& bytes) {
        char* t = new char[bytes.size() + 2];
        std::memcpy(t, bytes.data(), bytes.size());
        t[bytes.size()] = t[bytes.size() + 1] = 0;
        ASSERT_EQ(nd->setTitle(t), nullptr);
    }
    std::string Label(Bnode_bn* nd, const Vnet_hv* v, bool printable = false, int unicode = UNICODE_NO) {
        // A guard after the buffer shows any write past its end.
        char buf[NODE_LABEL_BUF + 8];
        std::memset(buf, 'G', sizeof buf);
        std::string out = GetNodeLabel(*nd, v, printable, unicode, buf);
        EXPECT_EQ(std::string(buf + NODE_LABEL_BUF, 8), std::string(8, 'G'));
        return out;
    }
};

TEST_F(VnLabelTest, LabelingForms) {
    Bnode_bn* a = net->newNode("Rain", 2);
    Bnode_bn* bare = net->newNode("Bare", 2);
    Title(a, "Is it raining");
    struct Case {
        int labeling;
        Bnode_bn* node;
        const char* want;
    };
    const Case cases[] = {
        {LABEL_NAME, a, "Rain"},
        {LABEL_DEFAULT, a, "Rain"},
        {LABEL_TITLE, a, "Is it raining"},
        {LABEL_NAME_TITLE, a, "Rain: Is it raining"},
        {LABEL_TITLE_NAME, a, "Is it raining (Rain)"},
        {LABEL_TITLE, bare, "Bare"},
        {LABEL_NAME_TITLE, bare, "Bare"},
        {LABEL_TITLE_NAME, bare, "Bare"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.want);
        vn->labeling = k.labeling;
        EXPECT_EQ(Label(k.node, vn), k.want);
    }
    vn->labeling = LABEL_NAME;
    EXPECT_EQ(Label(a, nullptr), "Is it raining") << "without a visual net the title";
    EXPECT_TRUE(HasMachineReadableLabelStyle(vn));
    EXPECT_FALSE(HasMachineReadableLabelStyle(nullptr));
    vn->labeling = 9;
    EXPECT_NE(FailureText([&] { Label(a, vn); }), "");
}

TEST_F(VnLabelTest, LongTitlesAreCutToFitTheBuffer) {
    Bnode_bn* a = net->newNode("Name_of_thirty_characters_abc", 2);
    Title(a, std::string(400, 't'));
    vn->labeling = LABEL_NAME_TITLE;
    const std::string nt = Label(a, vn);
    EXPECT_EQ(nt, std::string("Name_of_thirty_characters_abc: ") + std::string(256, 't'));
    vn->labeling = LABEL_TITLE_NAME;
    EXPECT_EQ(Label(a, vn), std::string(256, 't') + " (Name_of_thirty_characters_abc)");
    // The plain title is the node's own text, returned whole.
    vn->labeling = LABEL_TITLE;
    EXPECT_EQ(Label(a, vn).size(), 400u);
    // A printable form copies into the buffer: cut to it.
    Title(a, "x\t" + std::string(400, 't'));
    EXPECT_EQ(Label(a, vn, true).size(), (size_t)NODE_LABEL_BUF - 2);
}

// A UTF-8 title cut for a label of name and title, and a printable label
// cut to the buffer, keep whole characters: a three-byte character the cut
// would split is left out whole, at each byte of it around the limit.
TEST_F(VnLabelTest, LabelsOfUtf8TitlesAreCutBetweenCharacters) {
    const std::string euro = "\xE2\x82\xAC";
    Bnode_bn* a = net->newNode("N", 2);
    for (int lead = 253; lead <= 256; ++lead) {
        SCOPED_TRACE(lead);
        Title(a, std::string((size_t)lead, 't') + euro + std::string(60, 'u'));
        const std::string kept = std::string((size_t)lead, 't') + (lead + 3 <= 256 ? euro : "");
        const std::string tail = lead + 3 <= 256 ? std::string((size_t)(256 - lead - 3), 'u') : "";
        vn->labeling = LABEL_NAME_TITLE;
        EXPECT_EQ(Label(a, vn), "N: " + kept + tail);
        vn->labeling = LABEL_TITLE_NAME;
        EXPECT_EQ(Label(a, vn), kept + tail + " (N)");
    }
    // Printable: control characters become blanks and the copy is cut to
    // the buffer, between characters.
    vn->labeling = LABEL_TITLE;
    const size_t n = NODE_LABEL_BUF - 2;
    for (size_t lead = n - 4; lead <= n + 1; ++lead) {
        SCOPED_TRACE(lead);
        Title(a, "\t" + std::string(lead - 1, 't') + euro + "zz");
        const std::string full = " " + std::string(lead - 1, 't') + euro + "zz";
        // The character begins at byte `lead`: cut there when the limit
        // falls inside it.
        const std::string want = lead < n && lead + 3 > n ? full.substr(0, lead) : full.substr(0, n);
        EXPECT_EQ(Label(a, vn, true), want);
    }
}

TEST_F(VnLabelTest, Utf16TitlesAndPrintableForms) {
    Bnode_bn* a = net->newNode("Wide", 2);
    Title(a, std::string("\xFF\xFE" "A\0B\0", 6));
    vn->labeling = LABEL_TITLE;
    EXPECT_EQ(Label(a, vn, false, UNICODE_NO), "Wide");
    char buf[NODE_LABEL_BUF];
    EXPECT_EQ(GetNodeLabel(*a, vn, false, UNICODE_YES, buf), a->docn.title);
    vn->labeling = LABEL_NAME_TITLE;
    EXPECT_EQ(Label(a, vn, false, UNICODE_YES), "Wide");

    Bnode_bn* b = net->newNode("Tabbed", 2);
    Title(b, "one\t\ntwo\x01three");
    vn->labeling = LABEL_TITLE;
    EXPECT_EQ(Label(b, vn, true), "one two three");
    EXPECT_EQ(Label(b, vn, false), "one\t\ntwo\x01three");
}

TEST_F(VnLabelTest, TriangulatedViewAppendsTheEliminationPosition) {
    BndList_bn nodes = FreshNodes({2, 2, 2, 2});
    BndList_bn* order = new BndList_bn;
    for (int i = 3; i >= 0; --i) order->add(nodes[i]);
    ASSERT_EQ(net->setElimOrder(order, CHANGE_NONE, NO_CHECK), nullptr);
    delete order;
    vn->labeling = LABEL_NAME;
    vn->view = 2;
    const std::string name = nodes[0]->getName();
    EXPECT_EQ(Label(nodes[0], vn), name + "/3");
    vn->view = 0;
    EXPECT_EQ(Label(nodes[0], vn), name);
}

TEST_F(VnLabelTest, StateLabels) {
    Bnode_bn* a = net->newNode("A", 3);
    char** names = new char*[3]{NewStrCopy_hv("lo"), NewStrCopy_hv("mid"), NewStrCopy_hv("hi")};
    ASSERT_EQ(a->setStateNames(names, NO_CHECK), nullptr);
    char** titles = new char*[3]{NewStrCopy_hv("Low\tvalue"), nullptr, NewStrCopy_hv("High")};
    ASSERT_EQ(a->setStateTitles(titles), nullptr);
    char buf[STATE_LABEL_BUF];
    vn->labeling = LABEL_NAME;
    EXPECT_STREQ(GetStateLabel(*a, 0, vn, UNICODE_NO, buf), "lo");
    vn->labeling = LABEL_TITLE;
    EXPECT_STREQ(GetStateLabel(*a, 0, vn, UNICODE_NO, buf), "Low value");
    EXPECT_STREQ(GetStateLabel(*a, 1, vn, UNICODE_NO, buf), "mid");
    EXPECT_STREQ(GetStateLabel(*a, 2, vn, UNICODE_NO, buf), "High");
}

TEST_F(VnLabelTest, ByStateGroupsNodesWithTheSameStates) {
    Bnode_bn* two = net->newNode("AAA", 2);
    Bnode_bn* three = net->newNode("ZZZ", 3);
    Bnode_bn* twoB = net->newNode("BBB", 2);
    EXPECT_LT(bystate(&three, &two, vn), 0);
    EXPECT_GT(bystate(&two, &three, vn), 0);
    vn->labeling = LABEL_NAME;
    EXPECT_LT(bystate(&two, &twoB, vn), 0) << "same states: by label";
    EXPECT_EQ(bystate(&two, &two, vn), 0);
    BndList_bn list = List({three, twoB, two});
    SortNodesByLabel(list, vn);
    EXPECT_EQ(list[0], two);
    EXPECT_EQ(list[1], twoB);
    EXPECT_EQ(list[2], three);
}

}  // namespace

// Nets and nodes made, named, found and mapped through the interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "model/bnet.h"
#include "model/naming.h"
#include "model/nodelookup.h"

namespace {

// Checks the calls that make, name, copy, list, rename and delete nets and nodes, and the naming
// and lookup helpers beneath them. Each fixture test gets a started library and an empty net T;
// afterwards the net is deleted while the library is still up. A failing call leaves its number in
// the shared error state, and Err() reads and clears it, so a check sees just what was raised
// since the last clearing. The usual order is therefore to act, look at the result, then take the
// number. The field name checks stand apart and need no net.
class NetNodeApiTest : public StartedLibraryTest {
protected:
    net_bn* net = nullptr;
    void SetUp() override {
        StartedLibraryTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the net would be made in a library that failed to start.
        if (HasFatalFailure()) return;
        net = NewNet_bn("T", nullptr);
        ASSERT_NE(net, nullptr);
    }
    void TearDown() override {
        DeleteNet_bn(net);
        StartedLibraryTest::TearDown();
    }
    // The number has to be read before the clearing wipes it. A second call gives 0 unless
    // something new was raised, so a test that wants the message text must fetch the report itself
    // first.
    int Err() {
        const int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
};

TEST_F(NetNodeApiTest, NetNamesAreCheckedByLevel) {
    // One character past the limit of 30. At the starting check level the name is refused with
    // -5118; at level 2 it is cut to its first 30 characters and the net is made.
    const std::string n31(31, 'a');
    EXPECT_EQ(NewNet_bn(n31.c_str(), nullptr), nullptr);
    EXPECT_EQ(Err(), -5118);
    EXPECT_EQ(NewNet_bn("", nullptr), nullptr);
    EXPECT_EQ(Err(), -5142);
    SetAPICheckLevel_hv(2);
    net_bn* cut = NewNet_bn(n31.c_str(), nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::string(GetNetName_bn(cut)), n31.substr(0, 30));
    DeleteNet_bn(cut);
    DeleteNet_bn(nullptr);
    // Covers everything since the last Err(): neither the shortened name nor deleting a null net
    // raises an error.
    EXPECT_EQ(Err(), 0);
}

TEST_F(NetNodeApiTest, NthNetCountsOnlyHostNetsAndCopiesFollowTheirOptions) {
    EXPECT_EQ(GetNthNet_bn(-1, nullptr), nullptr);
    EXPECT_EQ(Err(), -5222);
    Bnet_bn hidden("Hidden", env);   // made inside, never shown to the host
    // The position of the net is searched for, not assumed to be 0. The loop also stops at the
    // first null, so a net that is missing fails the next check instead of looping forever.
    int k = 0;
    while (GetNthNet_bn(k, nullptr) && GetNthNet_bn(k, nullptr) != net) ++k;
    EXPECT_EQ(GetNthNet_bn(k, nullptr), net);
    // Hidden was made after the net, so it would turn up here if inside nets were counted.
    EXPECT_EQ(GetNthNet_bn(k + 1, nullptr), nullptr);

    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* b = NewNode_bn("B", 2, net);
    // Both ends of the link are set by hand: A in B's parents, then B in A's children.
    b->addParent_(a);
    a->succs.add(b);
    const float probs[2] = {0.5f, 0.5f};
    SetNodeProbs_bn(a, nullptr, probs);
    net_bn* copy = CopyNet_bn(net, nullptr, nullptr, "no_tables no_visual");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(GetNetName_bn(copy), "T");
    node_bn* b2 = GetNode_bn(copy, "B");
    ASSERT_NE(b2, nullptr);
    ASSERT_EQ(b2->preds.num(), 1);
    // The link must lead to the copy's own A. A pointer to the A of the source net would tie the
    // copy to nodes it does not hold.
    EXPECT_EQ(b2->preds[0], GetNode_bn(copy, "A"));
    EXPECT_FALSE(GetNode_bn(copy, "A")->rel.hasCPT());
    EXPECT_EQ(copy->vnets.num(), 0);
    // Unlike Hidden, a copy made through the interface is a host net and takes the next position.
    EXPECT_EQ(GetNthNet_bn(k + 1, nullptr), copy);
    DeleteNet_bn(copy);
}

TEST_F(NetNodeApiTest, NodeListsByOption) {
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* c = NewNode_bn("C", 2, net);
    SetNodeKind_bn(c, 2);
    const nodelist_bn* consts = GetNetNodes2_bn(net, "CONSTANT_NODE");
    ASSERT_EQ(LengthNodeList_bn(consts), 1);
    EXPECT_EQ(NthNode_bn(consts, 0), c);
    EXPECT_EQ(Err(), 0);
    // An option it doesn't know: the failure value with its error, and the
    // list the last call gave is left as it was.
    for (const char* bad : {"CONSTANT_NODES", "include", "nature_node"}) {
        SCOPED_TRACE(bad);
        // "CONSTANT_NODES" is a known option with one letter more, so matching just the beginning
        // of an option would wrongly accept it.
        EXPECT_EQ(GetNetNodes2_bn(net, bad), nullptr);
        EXPECT_EQ(Err(), -5255);
        ASSERT_EQ(LengthNodeList_bn(consts), 1);
        EXPECT_EQ(NthNode_bn(consts, 0), c);
    }
    // No option means no filter, so both A and C are counted.
    EXPECT_EQ(LengthNodeList_bn(GetNetNodes2_bn(net, nullptr)), 2);
    EXPECT_EQ(Err(), 0);
    (void)a;
}

TEST_F(NetNodeApiTest, NewNodeNames) {
    node_bn* n1 = NewNode_bn(nullptr, 2, net);
    node_bn* n2 = NewNode_bn(nullptr, 2, net);
    ASSERT_TRUE(n1 && n2);
    EXPECT_STREQ(GetNodeName_bn(n1), "N1");
    EXPECT_STREQ(GetNodeName_bn(n2), "N2");
    // The star is replaced by the lowest free number. "Temp" itself stays unused, so the next line
    // can take it, and only the second "Temp" is a duplicate.
    EXPECT_STREQ(GetNodeName_bn(NewNode_bn("Temp*", 2, net)), "Temp1");
    ASSERT_NE(NewNode_bn("Temp", 2, net), nullptr);
    EXPECT_EQ(NewNode_bn("Temp", 2, net), nullptr);
    EXPECT_EQ(Err(), -5512);
    // Zero states is a legal count and gives a node of type 1; a negative count is refused.
    node_bn* cont = NewNode_bn("Level", 0, net);
    ASSERT_NE(cont, nullptr);
    EXPECT_EQ(GetNodeType_bn(cont), 1);
    EXPECT_EQ(NewNode_bn("Neg", -1, net), nullptr);
    EXPECT_EQ(Err(), -5513);
    // A model too long for a name is refused, not copied into fixed room.
    const std::string longModel = std::string(40, 'x') + "*";
    EXPECT_EQ(NewNode_bn(longModel.c_str(), 2, net), nullptr);
    EXPECT_EQ(Err(), -5118);
}

TEST_F(NetNodeApiTest, RenamingKindsAndLabels) {
    NewNode_bn("Tank1", 2, net);
    node_bn* t = NewNode_bn("T", 2, net);
    // Tank1 is taken, so the star becomes 2. Giving the node the name it already has is no error,
    // while the name of another node is refused as a duplicate.
    SetNodeName_bn(t, "Tank*");
    EXPECT_STREQ(GetNodeName_bn(t), "Tank2");
    SetNodeName_bn(t, "Tank2");
    EXPECT_EQ(Err(), 0);
    SetNodeName_bn(t, "Tank1");
    EXPECT_EQ(Err(), -5512);

    SetNodeKind_bn(t, 5);
    rept_hv* r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5505);
    // The text is copied before the clearing, as r points into the reports being cleared. Kinds 5
    // and 6 share the number -5505, so only their texts can tell them apart.
    const std::string m5 = Mesg(r);
    ClearErrors_ihv(*env, XXX_ERR, false);
    SetNodeKind_bn(t, 6);
    r = LastError();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -5505);
    EXPECT_NE(Mesg(r), m5);
    ClearErrors_ihv(*env, XXX_ERR, false);
    for (int bad : {7, -1}) {
        SetNodeKind_bn(t, bad);
        EXPECT_EQ(Err(), -5501) << bad;
    }
    EXPECT_EQ(GetNodeKind_bn(nullptr), 1);
    EXPECT_EQ(Err(), -5105);

    SetNodeTitle_bn(t, "Twelve chars");
    unsigned short label[8];
    // The result is the length of the whole title, not of what was stored. Room for 5 units takes
    // "Twel" and the closing zero, yet 12 comes back, so a caller can detect a cut title.
    EXPECT_EQ(GetNodeFullTitle_bn(t, label, 5, nullptr), 12);
    EXPECT_EQ(label[0], 'T');
    EXPECT_EQ(label[3], 'l');
    EXPECT_EQ(label[4], 0);
    // A null buffer with size 0 just asks for the length; null with any room claimed, as in the
    // next call, is an error and gives 0.
    EXPECT_EQ(GetNodeFullTitle_bn(t, nullptr, 0, nullptr), 12);
    EXPECT_EQ(GetNodeFullTitle_bn(t, nullptr, 3, nullptr), 0);
    EXPECT_EQ(Err(), -5683);
    // Two states have the indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(GetNodeStateFullTitle_bn(t, 2, label, 8, nullptr), 0);
    EXPECT_EQ(Err(), -5106);
}

// A state's UTF-16 title as its full title: every unit, those after a unit
// with a zero byte too; at most 128 characters; non-printing ones as spaces
// unless "multi_line" is asked.
TEST_F(NetNodeApiTest, StateFullTitlesOfUtf16Titles) {
    node_bn* t = NewNode_bn("T", 2, net);
    // Builds the byte form of a title: the marker FF FE, each unit low byte first, then a zero
    // unit. U+4E2D becomes 2D 4E, and 'T' becomes 54 00, so the end can only be told by a whole
    // zero unit, not by the first zero byte.
    auto Marked = [](const std::u16string& units) {
        std::string out("\xFF\xFE", 2);
        for (char16_t u : units) {
            out += (char)(u & 0xFF);
            out += (char)(u >> 8);
        }
        return out.append(2, '\0');
    };
    struct Case { std::u16string title; std::u16string shown; std::u16string multi; };
    const std::u16string longTitle = u"\u00E9" + std::u16string(299, u'\u4E2D');
    // Each non-printing unit becomes one space, so the length is kept: the second title has 5
    // units either way, with CR and LF giving two spaces. The third has 300 units and is cut to
    // 128.
    const Case cases[] = {
        {u"Temp\u00E9rature", u"Temp\u00E9rature", u"Temp\u00E9rature"},
        {u"\u00E9\r\n\u4E2D\x7F", u"\u00E9  \u4E2D ", u"\u00E9\r\n\u4E2D\x7F"},
        {longTitle, longTitle.substr(0, 128), longTitle.substr(0, 128)},
    };
    for (const Case& c : cases) {
        const std::string title = Marked(c.title);
        SetNodeStateTitle_bn(t, 1, title.c_str());
        ASSERT_EQ(Err(), 0);
        for (bool multi : {false, true}) {
            const std::u16string& want = multi ? c.multi : c.shown;
            // Exactly enough room for the text and its closing zero. The 0xFFFF filling makes a
            // zero that was never written show up in the last check.
            std::vector<unsigned short> label(want.size() + 1, 0xFFFF);
            EXPECT_EQ(GetNodeStateFullTitle_bn(t, 1, label.data(), (int)label.size(), multi ? "multi_line" : nullptr),
                      (int)want.size());
            EXPECT_EQ(std::u16string(label.begin(), label.end() - 1), want) << multi;
            EXPECT_EQ(label.back(), 0);
        }
    }
}

// A name of the longest length ending in '*' gets a number in place of the
// star that keeps it at most 30 characters and unique, however many digits.
TEST_F(NetNodeApiTest, LongestStarNamesStayLegalAndUnique) {
    // 30 characters with the star, so 29 remain and one digit fits. The twelve rounds make 18
    // names from this model, which runs into two digits, where the text must give up a character
    // to stay within 30.
    const std::string model = "N" + std::string(28, 'x') + "*";
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        node_bn* n = i % 2 ? NewNode_bn(model.c_str(), 2, net) : NewNode_bn("Other*", 2, net);
        ASSERT_NE(n, nullptr) << i << ": " << LastErrorMesg();
        // R is renamed in the same round, which frees the name for the next one.
        node_bn* r = NewNode_bn("R", 2, net);
        SetNodeName_bn(r, model.c_str());
        ASSERT_EQ(Err(), 0) << i;
        for (node_bn* m : {n, r}) {
            const std::string nm = GetNodeName_bn(m);
            EXPECT_LE(nm.size(), 30u) << nm;
            for (const std::string& before : names) EXPECT_NE(nm, before);
            names.push_back(nm);
        }
    }
}

TEST_F(NetNodeApiTest, NamingMethods) {
    for (const char* nm : {"A", "B", "C"}) NewNode_bn(nm, 2, net);
    // Method 0 goes on to the next free letter. The returned text belongs to the caller, who
    // releases it with delete[].
    char* d = NewBnodeName("A", net, 0);
    EXPECT_STREQ(d, "D");
    delete[] d;
    char* n1 = NewBnodeName("Node", net, 2);
    EXPECT_STREQ(n1, "Node1");
    node_bn* node1 = NewNode_bn(n1, 2, net);
    char* n2 = NewBnodeName("Node", net, 2);
    EXPECT_STREQ(n2, "Node2");
    NewNode_bn(n2, 2, net);
    BndList_bn gone;
    gone.add(node1);
    ASSERT_EQ(net->removeNodes(gone), Okay_rept_hv);
    // Node1 is free again after the removal, but numbering of "Node" carries on from the net's
    // counter and does not reuse it.
    char* n3 = NewBnodeName("Node", net, 2);
    EXPECT_STREQ(n3, "Node3");
    delete[] n1;
    delete[] n2;
    delete[] n3;
    NewNode_bn("Sensor7", 2, net);
    // Method 5 counts on from the number already at the end of the name, so Sensor7 leads to
    // Sensor8 and not Sensor71.
    char* s8 = NewBnodeName("Sensor7", net, 5);
    EXPECT_STREQ(s8, "Sensor8");
    delete[] s8;
    const std::string m30(30, 'm');
    NewNode_bn(m30.c_str(), 2, net);
    // With no room left for a digit, the 1 takes the place of the last m.
    char* cut = NewBnodeName(m30.c_str(), net, 2);
    EXPECT_EQ(std::string(cut), m30.substr(0, 29) + "1");
    delete[] cut;
    char legal[60] = "x";
    // The search starts at the largest int, which is free, so it must be returned without counting
    // past it. The text in the buffer reads as before.
    EXPECT_EQ(LowestAvailNum(legal, 2147483647, *net), 2147483647);
    EXPECT_STREQ(legal, "x");
}

TEST_F(NetNodeApiTest, LooseLookupAndStateMapping) {
    node_bn* rain = NewNode_bn("Rain", 2, net);
    node_bn* rainfall = NewNode_bn("Rainfall", 2, net);
    // Case is ignored, and a full match wins although Rainfall begins the same way. "rai" fits
    // both, so the first is returned and the second is reported through other.
    EXPECT_EQ(FindNodeDenoted("rain", net), rain);
    Bnode_bn* other = nullptr;
    EXPECT_EQ(FindNodeDenoted("rai", net, &other), rain);
    EXPECT_EQ(other, rainfall);
    EXPECT_EQ(GetNode_bn(net, "nothing"), nullptr);
    EXPECT_EQ(Err(), 0);

    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* b = NewNode_bn("B", 2, net);
    node_bn* c = NewNode_bn("C", 2, net);
    nodelist_bn* src = NewNodeList2_bn(0, net);
    nodelist_bn* dst = NewNodeList2_bn(0, net);
    AddNodeToList_bn(a, src, -10);
    AddNodeToList_bn(b, src, -10);
    for (node_bn* n : {b, c, a}) AddNodeToList_bn(n, dst, -10);
    const int states[2] = {1, 0};
    int out[3] = {9, 9, 9};
    // States follow the node, not the position: src gives A state 1 and B state 0, so dst, filled
    // as B, C, A, receives 0, -5, 1. The -5 marks C, which src lacks.
    MapStateList_bn(states, src, out, dst);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], -5);
    EXPECT_EQ(out[2], 1);
    int untouched[3] = {9, 9, 9};
    // dst holds three nodes but room for two is given, so the call fails before writing anything.
    MapStateList2_bn(states, 2, src, untouched, 2, dst);
    EXPECT_EQ(Err(), -3946);
    EXPECT_EQ(untouched[0], 9);
    EXPECT_EQ(a->state39, -1) << "no node's scratch state is written";
    DeleteNodeList_bn(src);
    DeleteNodeList_bn(dst);

    // A parent by name, by link name or by an index in range only.
    b->addParent_(a);
    a->succs.add(b);
    EXPECT_EQ(FindPredDenoted("A", *b), 0);
    // B has one parent, so 0 is the only valid index, and "7x" is neither a name nor a whole
    // number.
    EXPECT_EQ(FindPredDenoted("0", *b), 0);
    EXPECT_EQ(FindPredDenoted("7", *b), -1);
    EXPECT_EQ(FindPredDenoted("7x", *b), -1);
}

}  // namespace

#include "model/fieldtables.h"

namespace {

TEST(FieldTables, NamesByNumber) {
    // A number without a name gives a text, never null, whether it is negative or falls in a gap,
    // as 34 does between 30 and 39.
    EXPECT_STREQ(BNodeFieldName(34), "<NotDefn>");
    EXPECT_STREQ(BNetFieldName(13), "<dummy>");
    EXPECT_STREQ(BNodeFieldName(30), "Finding");
    EXPECT_STREQ(BNodeFieldName(27), "evidence");
    EXPECT_STREQ(BNodeFieldName(39), "fields");
    EXPECT_STREQ(BNodeFieldName(40), "<NotDefn>");
    EXPECT_STREQ(BNetFieldName(-1), "<NotDefn>");
    EXPECT_EQ(NoBnodeFields_bn[39], 1);
    EXPECT_EQ(AllBnetFields_bn[14], 3);
}

}  // namespace

namespace {

// A non-zero result refuses the event; other events get 0 and go ahead.
int Veto(const void*, int event, void*, void*) { return event == REMOVE_EVENT ? -1003 : 0; }

TEST_F(NetNodeApiTest, AVetoedDeletionKeepsTheNetWithAWarning) {
    net_bn* kept = NewNet_bn("Kept", nullptr);
    ASSERT_NE(kept, nullptr);
    int tag = 0;
    AddNetListener_bn(kept, Veto, &tag, -1);
    DeleteNet_bn(kept);
    rept_hv* w = LatestReport(WARNING_ERR);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->number, -5717);
    EXPECT_NE(Mesg(w).find("'Kept'"), std::string::npos);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_STREQ(GetNetName_bn(kept), "Kept");
    // A null callback with the same tag address takes the listener off. Without this the second
    // deletion would be vetoed as well and the net would outlive the test.
    AddNetListener_bn(kept, nullptr, &tag, -1);
    DeleteNet_bn(kept);
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(NetNodeApiTest, Utf16TitlesStayUtf16AndCountInUnits) {
    node_bn* a = NewNode_bn("A", 2, net);
    // "Aé" in UTF-16 after the marker: kept as UTF-16, two units long.
    const char title[] = {'\xFF', '\xFE', 'A', 0, '\xE9', 0, 0, 0};
    SetNodeTitle_bn(a, title);
    unsigned short label[4];
    // The marker is not counted: the two units are 'A' and 0xE9.
    EXPECT_EQ(GetNodeFullTitle_bn(a, label, 4, nullptr), 2);
    EXPECT_EQ(label[1], 0xE9);
    // An all-ASCII UTF-16 title becomes 8-bit text.
    const char ascii[] = {'\xFF', '\xFE', 'O', 0, 'k', 0, 0, 0};
    SetNodeTitle_bn(a, ascii);
    EXPECT_STREQ(GetNodeTitle_bn(a), "Ok");
    EXPECT_EQ(Err(), 0);
}

}  // namespace

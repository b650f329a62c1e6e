// Copying nodes into their own net and into other nets, through the
// interface and the workers; adding one net onto another.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "support/net_text.h"
#include "foundation/numparse.h"
#include "editing/copynodes.h"
#include "model/bnet.h"
#include "foundation/strin.h"
#include "model/nodesets.h"
#include "model/stubs.h"
#include "tables/pottable.h"
#include "visual/vnet.h"

namespace {

class CopyNodesTest : public StartedLibraryTest {
protected:
    net_bn* src = nullptr;
    net_bn* dst = nullptr;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        src = NewNet_bn("Src", nullptr);
        dst = NewNet_bn("Dst", nullptr);
        ASSERT_NE(src, nullptr);
        ASSERT_NE(dst, nullptr);
    }
    void TearDown() override {
        DeleteNet_bn(src);
        DeleteNet_bn(dst);
        StartedLibraryTest::TearDown();
    }
    int Err() {
        const int n = LastErrorNumber();
        ClearErrors_ihv(*env, XXX_ERR, false);
        return n;
    }
    static node_bn* Node(net_bn* net, const char* name, int states = 2) {
        node_bn* n = NewNode_bn(name, states, net);
        EXPECT_NE(n, nullptr) << name;
        return n;
    }
    static void Probs(node_bn* node, std::initializer_list<float> all) {
        std::vector<float> v(all);
        const int m = node->getNumStates();
        const int rows = (int)v.size() / m;
        std::vector<int> states(node->preds.num(), 0);
        for (int r = 0; r < rows; ++r) {
            // Parent states of row r, last parent fastest.
            int k = r;
            for (int i = node->preds.num() - 1; i >= 0; --i) {
                const int n = node->preds[i]->getNumStates();
                states[i] = k % n;
                k /= n;
            }
            SetNodeProbs_bn(node, states.data(), v.data() + r * m);
        }
    }
    static nodelist_bn* ListOf(net_bn* net, std::initializer_list<node_bn*> nodes) {
        nodelist_bn* list = NewNodeList2_bn(0, net);
        for (node_bn* n : nodes) AddNodeToList_bn(n, list, -10);
        return list;
    }
    // Copies and returns the copies as a vector (the host's list deleted).
    std::vector<node_bn*> Copy(std::initializer_list<node_bn*> nodes, net_bn* into, const char* options = nullptr) {
        nodelist_bn* list = ListOf(nodes.size() ? (*nodes.begin())->net : src, nodes);
        nodelist_bn* copies = CopyNodes_bn(list, into, options);
        std::vector<node_bn*> out;
        if (copies) {
            for (int i = 0; i < LengthNodeList_bn(copies); ++i) out.push_back(NthNode_bn(copies, i));
            DeleteNodeList_bn(copies);
        }
        DeleteNodeList_bn(list);
        return out;
    }
    static std::string Name(const node_bn* n) { return n ? GetNodeName_bn(n) : "<null>"; }
    static std::vector<float> Table(node_bn* n) {
        if (!n->rel.probs) return {};
        const int size = n->rel.numConfigs() * n->getNumStates();
        return std::vector<float>(n->rel.probs->data, n->rel.probs->data + size);
    }
};

// ---- Options ---------------------------------------------------------------------------

TEST(CopyNodesOptionsTest, WordsAndShiftForms) {
    const CopyNodesOptions none = ParseCopyNodesOptions(nullptr);
    EXPECT_TRUE(none.links && none.tables && none.returnList);
    EXPECT_EQ(none.nodesets, NODESET_XFER_EXISTING);
    EXPECT_EQ(none.shift, coord_hv(0, 0));

    for (const char* text : {"shift_x=5", "shift_x 5", "shift_x = 5", "shift_x5", "no_tables,shift_x==  5"})
        EXPECT_EQ(ParseCopyNodesOptions(text).shift, coord_hv(5, 0)) << text;
    EXPECT_EQ(ParseCopyNodesOptions("shift_y=-12 shift_x 3").shift, coord_hv(3, -12));
    EXPECT_EQ(ParseCopyNodesOptions("shift_x").shift, coord_hv(0, 0));
    EXPECT_EQ(ParseCopyNodesOptions("shift_x=99999999999999999999999").shift.x, MaxDrawCoord_hv);
    EXPECT_EQ(ParseCopyNodesOptions("shift_y=-99999999999999999999999").shift.y, -MaxDrawCoord_hv);

    const CopyNodesOptions noLinks = ParseCopyNodesOptions("no_links");
    EXPECT_FALSE(noLinks.links);
    EXPECT_FALSE(noLinks.tables);
    const CopyNodesOptions noTables = ParseCopyNodesOptions("xno_tablesx");
    EXPECT_TRUE(noTables.links);
    EXPECT_FALSE(noTables.tables);
    EXPECT_FALSE(ParseCopyNodesOptions("dont_return_list").returnList);

    const struct {
        const char* text;
        NodesetXferEN mode;
    } sets[] = {{"no_node_sets", NODESET_XFER_NONE},
                {"existing_nodesets", NODESET_XFER_EXISTING},
                {"new_nodesets_too", NODESET_XFER_NEW},
                {"all_nodesets", NODESET_XFER_ALL},
                {"all_nodesets no_node_sets", NODESET_XFER_NONE},
                {"new_nodesets_too existing_nodesets", NODESET_XFER_EXISTING}};
    for (const auto& c : sets) EXPECT_EQ(ParseCopyNodesOptions(c.text).nodesets, c.mode) << c.text;
}

// ---- Names ------------------------------------------------------------------------------

TEST_F(CopyNodesTest, CopiesTakeFreeNamesCountingEarlierCopies) {
    node_bn* rain = Node(src, "Rain");
    node_bn* rain1 = Node(src, "Rain1");
    node_bn* rain3 = Node(src, "Rain3");
    node_bn* sun = Node(src, "Sun");
    Node(dst, "Rain");
    Node(dst, "Rain3");
    Node(dst, "Rain4");
    const std::vector<node_bn*> c = Copy({rain, rain1, rain3, sun}, dst);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(Name(c[0]), "Rain1");   // Rain taken
    EXPECT_EQ(Name(c[1]), "Rain2");   // Rain1 taken by the copy just made
    EXPECT_EQ(Name(c[2]), "Rain5");   // the lowest free from Rain4
    EXPECT_EQ(Name(c[3]), "Sun");
    for (node_bn* n : c) EXPECT_EQ(GetNodeNet_bn(n), dst);
    EXPECT_EQ(Err(), 0);
}

// Copies carry the source's delay dimensions: a destination without any
// takes the source's number (one, or the two of a net read with two-number
// positions), with every array of the copies laid out by it, and one undo
// gives the destination back as it was written.  So does a destination
// with dimensions but fewer than the source; one with more takes copies of
// a net with fewer.
TEST_F(CopyNodesTest, DelayDimensionsFollowTheSource) {
    node_bn* temp = Node(src, "Temp");
    node_bn* ice = Node(src, "Ice");
    ASSERT_EQ(AddLink_bn(temp, ice), 0);
    SetNodeInputDelay_bn(ice, 0, 0, "1");
    ASSERT_EQ(src->numdimensions, 1);
    ASSERT_EQ(Copy({temp, ice}, dst).size(), 2u);
    EXPECT_EQ(dst->numdimensions, 1);
    EXPECT_EQ(Err(), 0);

    const std::string text = "// ~->[DNET-1]->~\nbnet Wide {\n"
                             "node A {discrete = TRUE; states = (a0, a1); kind = NATURE; position = (3, 4);\n"
                             "  persist = (2, 5); probs = (0.3, 0.7);};\n"
                             "node B {discrete = TRUE; states = (b0, b1); kind = NATURE; parents = (A);\n"
                             "  delays = ((1, 2)); position = (5, 6); probs = ((0.9, 0.1), (0.2, 0.8));};\n};\n";
    stream_hv* in = NewMemoryStream_hv("wide.dne", env, nullptr);
    SetStreamContents_hv(in, text.c_str(), (long long)text.size(), 1);
    net_bn* wide = ReadNet_bn(in, 0);
    DeleteStream_hv(in);
    ASSERT_NE(wide, nullptr) << LastErrorMesg();
    ASSERT_EQ(wide->numdimensions, 2);
    node_bn* a = wide->findNodeNamed("A");
    node_bn* b = wide->findNodeNamed("B");
    ASSERT_TRUE(a && b);

    // Into a fresh net: two dimensions, positions, persistences and delays
    // as in the source; undo, redo, and undo again, then a new step drops
    // the copies undone (their arrays freed by the number they were laid
    // out by).
    net_bn* fresh = NewNet_bn("Fresh", nullptr);
    SetNetNumUndos_bn(fresh, 100, -1, nullptr);
    const std::string before = WrittenNetText(env, fresh);
    const std::vector<node_bn*> c = Copy({a, b}, fresh);
    ASSERT_EQ(c.size(), 2u) << LastErrorMesg();
    EXPECT_EQ(Err(), 0);
    EXPECT_EQ(fresh->numdimensions, 2);
    ASSERT_TRUE(c[0]->position && c[1]->position && c[0]->persist && c[1]->delays);
    EXPECT_EQ(std::vector<double>(c[0]->position, c[0]->position + 2), (std::vector<double>{3, 4}));
    EXPECT_EQ(std::vector<double>(c[1]->position, c[1]->position + 2), (std::vector<double>{5, 6}));
    EXPECT_EQ(std::vector<double>(c[0]->persist, c[0]->persist + 2), (std::vector<double>{2, 5}));
    EXPECT_EQ(std::vector<double>(c[1]->delays, c[1]->delays + 2), (std::vector<double>{1, 2}));
    const std::string after = WrittenNetText(env, fresh);
    EXPECT_NE(after.find("delays = "), std::string::npos) << after;
    EXPECT_EQ(UndoNetLastOper_bn(fresh, -1), 0);
    EXPECT_EQ(WrittenNetText(env, fresh), before);
    EXPECT_EQ(RedoNetOper_bn(fresh, -1), 0);
    EXPECT_EQ(WrittenNetText(env, fresh), after);
    EXPECT_EQ(UndoNetLastOper_bn(fresh, -1), 0);
    EXPECT_EQ(WrittenNetText(env, fresh), before);
    ASSERT_NE(Node(fresh, "Later"), nullptr);
    EXPECT_EQ(Err(), 0);
    DeleteNet_bn(fresh);
    // The child alone (its delays and position laid out by two, its parent
    // a stub of the fresh net): undone and dropped the same way.
    fresh = NewNet_bn("Fresh", nullptr);
    SetNetNumUndos_bn(fresh, 100, -1, nullptr);
    const std::string second = WrittenNetText(env, fresh);   // made in another second, perhaps
    ASSERT_EQ(Copy({b}, fresh).size(), 1u) << LastErrorMesg();
    EXPECT_EQ(fresh->numdimensions, 2);
    ASSERT_EQ(fresh->nodes.num(), 2);
    EXPECT_EQ(UndoNetLastOper_bn(fresh, -1), 0);
    EXPECT_EQ(WrittenNetText(env, fresh), second);
    ASSERT_NE(Node(fresh, "Later"), nullptr);
    EXPECT_EQ(Err(), 0);
    DeleteNet_bn(fresh);

    // Into a net of one dimension: it takes two, its own nodes' arrays laid
    // out anew (the second dimension at its defaults), and drops the steps
    // it kept before (their nodes are laid out by one); the copy is one
    // step, whose undo gives the net back as it was written.
    SetNetNumUndos_bn(dst, 100, -1, nullptr);
    ASSERT_NE(Node(dst, "Old"), nullptr);
    const std::string dstText = WrittenNetText(env, dst);
    ASSERT_EQ(Copy({a, b}, dst).size(), 2u) << LastErrorMesg();
    EXPECT_EQ(Err(), 0);
    EXPECT_EQ(dst->numdimensions, 2);
    node_bn* ice1 = dst->findNodeNamed("Ice");
    ASSERT_TRUE(ice1 && ice1->delays && ice1->delayeqns);
    EXPECT_EQ(std::vector<double>(ice1->delays, ice1->delays + 2), (std::vector<double>{1, 0}));
    EXPECT_NE(ice1->delayeqns[0], nullptr);
    EXPECT_EQ(ice1->delayeqns[1], nullptr);
    const std::string dstAfter = WrittenNetText(env, dst);
    {
        // What was written reads back as the same net.
        stream_hv* back = NewMemoryStream_hv("dst.dne", env, nullptr);
        SetStreamContents_hv(back, dstAfter.c_str(), (long long)dstAfter.size(), 1);
        net_bn* again = ReadNet_bn(back, 0);
        DeleteStream_hv(back);
        ASSERT_NE(again, nullptr) << LastErrorMesg() << dstAfter;
        EXPECT_EQ(WrittenNetText(env, again), dstAfter);
        DeleteNet_bn(again);
    }
    EXPECT_EQ(UndoNetLastOper_bn(dst, -1), 0);
    EXPECT_EQ(WrittenNetText(env, dst), dstText);
    EXPECT_EQ(dst->numdimensions, 1);
    EXPECT_EQ(UndoNetLastOper_bn(dst, -1), -1) << "the older step was dropped";
    EXPECT_EQ(RedoNetOper_bn(dst, -1), 0);
    EXPECT_EQ(WrittenNetText(env, dst), dstAfter);
    EXPECT_EQ(UndoNetLastOper_bn(dst, -1), 0);
    ASSERT_NE(Node(dst, "Later"), nullptr);
    EXPECT_EQ(LatestReport(XXX_ERR, 1000), nullptr);
    EXPECT_EQ(Err(), 0);

    // Into the net of two from nets of fewer: a node of a plain net, and
    // nodes of one dimension whose arrays gain the second at its default.
    net_bn* plain = NewNet_bn("Plain", nullptr);
    ASSERT_EQ(Copy({Node(plain, "P")}, wide).size(), 1u);
    EXPECT_EQ(Err(), 0);
    temp->position = new double[1]{7};
    const std::vector<node_bn*> d = Copy({temp, ice}, wide);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(Err(), 0);
    EXPECT_EQ(wide->numdimensions, 2);
    ASSERT_TRUE(d[0]->position && d[1]->delays);
    EXPECT_EQ(d[0]->position[0], 7);
    EXPECT_EQ(d[0]->position[1], UndefDbl_hv);
    EXPECT_EQ(std::vector<double>(d[1]->delays, d[1]->delays + 2), (std::vector<double>{1, 0}));
    DeleteNet_bn(plain);
    DeleteNet_bn(wide);
}

// ---- Links, stubs and tables ---------------------------------------------------------------

TEST_F(CopyNodesTest, ChildWithoutParentGetsStubWithParentsBeliefs) {
    node_bn* a = Node(src, "A");
    node_bn* b = Node(src, "B");
    node_bn* c = Node(src, "C");
    ASSERT_GE(AddLink_bn(a, b), 0);
    ASSERT_GE(AddLink_bn(b, c), 0);
    Probs(a, {0.3f, 0.7f});
    Probs(b, {0.9f, 0.1f, 0.2f, 0.8f});
    Probs(c, {0.6f, 0.4f, 0.5f, 0.5f});
    CompileNet_bn(src);
    const float* bel = GetNodeBeliefs_bn(b);
    ASSERT_NE(bel, nullptr);
    const float b0 = bel[0], b1 = bel[1];   // 0.41, 0.59: not a row of B's table

    const std::vector<node_bn*> copies = Copy({c}, dst);
    ASSERT_EQ(copies.size(), 1u);
    node_bn* cc = copies[0];
    ASSERT_EQ(cc->preds.num(), 1);
    Bnode_bn* stub = cc->preds[0];
    EXPECT_TRUE(stub->isStub());
    EXPECT_EQ(stub->net, dst);
    EXPECT_NE(stub, b);
    EXPECT_GE(stub->succs.indexOf(cc), 0);
    const std::vector<float> st = Table(stub);
    ASSERT_EQ(st.size(), 2u);
    EXPECT_NEAR(st[0], b0, 1e-6);
    EXPECT_NEAR(st[1], b1, 1e-6);
    EXPECT_NEAR(b0, 0.41f, 1e-5);
    EXPECT_EQ(Table(cc), Table(c));
    EXPECT_EQ(dst->nodes.num(), 2);   // the stub and the copy
    // The source is untouched.
    EXPECT_EQ(b->succs.num(), 1);
    EXPECT_EQ(c->preds[0], b);
    EXPECT_EQ(Err(), 0);
}

TEST_F(CopyNodesTest, StubHasNoTableWhenSourceBeliefsAreNotValid) {
    node_bn* a = Node(src, "A");
    node_bn* b = Node(src, "B");
    ASSERT_GE(AddLink_bn(a, b), 0);
    Probs(a, {0.3f, 0.7f});
    Probs(b, {0.9f, 0.1f, 0.2f, 0.8f});
    const std::vector<node_bn*> copies = Copy({b}, dst);
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_EQ(copies[0]->preds.num(), 1);
    EXPECT_TRUE(copies[0]->preds[0]->isStub());
    EXPECT_TRUE(Table(copies[0]->preds[0]).empty());
    EXPECT_EQ(Table(copies[0]), Table(b));
}

TEST_F(CopyNodesTest, WithinOneNetTheCopyKeepsTheOriginalsParents) {
    node_bn* a = Node(src, "A");
    node_bn* b = Node(src, "B");
    ASSERT_GE(AddLink_bn(a, b), 0);
    Probs(a, {0.3f, 0.7f});
    Probs(b, {0.9f, 0.1f, 0.2f, 0.8f});
    const std::vector<node_bn*> copies = Copy({b}, src);
    ASSERT_EQ(copies.size(), 1u);
    node_bn* bc = copies[0];
    EXPECT_EQ(Name(bc), "B1");
    ASSERT_EQ(bc->preds.num(), 1);
    EXPECT_EQ(bc->preds[0], a);
    ASSERT_EQ(a->succs.num(), 2);
    EXPECT_EQ(a->succs[1], bc);
    EXPECT_EQ(Table(bc), Table(b));
    EXPECT_EQ(src->nodes.num(), 3);
}

TEST_F(CopyNodesTest, LinkAndTableOptions) {
    node_bn* a = Node(src, "A");
    node_bn* b = Node(src, "B");
    ASSERT_GE(AddLink_bn(a, b), 0);
    Probs(a, {0.3f, 0.7f});
    Probs(b, {0.9f, 0.1f, 0.2f, 0.8f});
    const struct {
        const char* options;
        bool linked, tabled;
    } cases[] = {{nullptr, true, true}, {"no_tables", true, false}, {"no_links", false, false},
                 {"no_links no_tables", false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.options ? k.options : "(null)");
        net_bn* into = NewNet_bn("Into", nullptr);
        const std::vector<node_bn*> c = Copy({a, b}, into, k.options);
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[1]->preds.num(), k.linked ? 1 : 0);
        if (k.linked) {
            EXPECT_EQ(c[1]->preds[0], c[0]);
        }
        EXPECT_EQ(c[0]->succs.num(), k.linked ? 1 : 0);
        EXPECT_EQ(!Table(c[0]).empty(), k.tabled);
        EXPECT_EQ(!Table(c[1]).empty(), k.tabled);
        if (k.tabled) {
            EXPECT_EQ(Table(c[1]), Table(b));
        }
        EXPECT_EQ(into->nodes.num(), 2);   // never a stub: the parent came along
        DeleteNet_bn(into);
        EXPECT_EQ(Err(), 0);
    }
}

TEST_F(CopyNodesTest, StubParentsAreCopiedAndEquationsFollowNewNames) {
    node_bn* a = Node(src, "A");
    node_bn* b = Node(src, "B");
    ASSERT_GE(AddLink_bn(a, b), 0);
    // The equation is read, and only the names standing for the copied
    // nodes follow, not a constant.
    b->rel.setEqnText(NewStrCopy_hv("B (A) = A + pi > A"));
    // A stub parent in the source: copied as it is, not stubbed again.
    node_bn* c = Node(src, "C");
    ASSERT_GE(AddLink_bn(a, c), 0);
    ChangePredToStub(*c, 0, false, true);
    a->succs.removeOne(c);
    c->preds[0]->succs.add(c);
    Bnode_bn* srcStub = c->preds[0];
    Node(dst, "A");
    Node(dst, "B");
    const std::vector<node_bn*> cp = Copy({a, b, c}, dst);
    ASSERT_EQ(cp.size(), 3u);
    EXPECT_EQ(Name(cp[0]), "A1");
    EXPECT_EQ(Name(cp[1]), "B1");
    EXPECT_STREQ(cp[1]->rel.eqntext, "B1 (A1) = A1 + pi > A1");
    ASSERT_EQ(cp[2]->preds.num(), 1);
    Bnode_bn* stub = cp[2]->preds[0];
    EXPECT_TRUE(stub->isStub());
    EXPECT_NE(stub, srcStub);
    EXPECT_EQ(stub->net, dst);
    EXPECT_EQ(dst->nodes.num(), 6);
    EXPECT_EQ(Err(), 0);
}

// ---- Undo, the returned list, listeners -------------------------------------------------------

TEST_F(CopyNodesTest, OneUndoRemovesEveryCopyOfACall) {
    node_bn* a = Node(src, "A");
    node_bn* b = Node(src, "B");
    node_bn* c = Node(src, "C");
    ASSERT_GE(AddLink_bn(a, b), 0);
    ASSERT_GE(AddLink_bn(b, c), 0);
    SetNetNumUndos_bn(src, 50, 0, nullptr);
    SetNetNumUndos_bn(dst, 50, 0, nullptr);
    Node(dst, "Keep");
    EXPECT_EQ(Copy({b, c}, dst).size(), 2u);   // b's parent becomes a stub
    EXPECT_EQ(dst->nodes.num(), 4);
    EXPECT_EQ(UndoNetLastOper_bn(dst, -1), 0);
    ASSERT_EQ(dst->nodes.num(), 1);
    EXPECT_EQ(Name(dst->nodes[0]), "Keep");

    // Within one net: the kept parent loses its extra child again.
    EXPECT_EQ(Copy({b, c}, src).size(), 2u);
    EXPECT_EQ(a->succs.num(), 2);
    EXPECT_EQ(UndoNetLastOper_bn(src, -1), 0);
    EXPECT_EQ(src->nodes.num(), 3);
    EXPECT_EQ(a->succs.num(), 1);
    EXPECT_EQ(Err(), 0);
}

TEST_F(CopyNodesTest, ReturnedListBelongsToTheHostAndKeepsNullPositions) {
    node_bn* a = Node(src, "A");
    node_bn* b = Node(src, "B");
    nodelist_bn* list = NewNodeList2_bn(3, src);
    SetNthNode_bn(list, 0, a);
    SetNthNode_bn(list, 2, b);
    nodelist_bn* copies = CopyNodes_bn(list, dst, nullptr);
    ASSERT_NE(copies, nullptr);
    ASSERT_EQ(LengthNodeList_bn(copies), 3);
    EXPECT_EQ(Name(NthNode_bn(copies, 0)), "A");
    EXPECT_EQ(NthNode_bn(copies, 1), nullptr);
    EXPECT_EQ(Name(NthNode_bn(copies, 2)), "B");
    EXPECT_FALSE(copies->isConst);
    EXPECT_EQ(copies->net, dst);
    DeleteNodeList_bn(copies);
    EXPECT_EQ(Err(), 0);

    EXPECT_EQ(CopyNodes_bn(list, dst, "dont_return_list"), nullptr);
    EXPECT_EQ(Err(), 0);
    EXPECT_EQ(dst->nodes.num(), 4);
    EXPECT_NE(GetNodeNamed_bn("A1", dst), nullptr);
    EXPECT_EQ(CopyNodes_bn(nullptr, dst, nullptr), nullptr);
    EXPECT_EQ(Err(), 0);
    DeleteNodeList_bn(list);
}

TEST_F(CopyNodesTest, EmptyListCopiesNothing) {
    nodelist_bn* list = NewNodeList2_bn(2, src);   // two nulls
    nodelist_bn* copies = CopyNodes_bn(list, dst, nullptr);
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(LengthNodeList_bn(copies), 2);
    EXPECT_EQ(NthNode_bn(copies, 0), nullptr);
    EXPECT_EQ(dst->nodes.num(), 0);
    DeleteNodeList_bn(copies);
    DeleteNodeList_bn(list);
    EXPECT_EQ(Err(), 0);
}

int Duplicates = 0, Creates = 0;
int CountEvents(const void*, int event, void*, void*) {
    if (event == DUPLICATE_EVENT) ++Duplicates;
    if (event == CREATE_EVENT) ++Creates;
    return 0;
}

TEST_F(CopyNodesTest, ListenersHearOfTheCopies) {
    node_bn* a = Node(src, "A");
    AddNodeListener_bn(a, CountEvents, nullptr, -1);
    Duplicates = Creates = 0;
    EXPECT_EQ(Copy({a}, dst).size(), 1u);
    EXPECT_EQ(Duplicates, 1);
    EXPECT_EQ(Creates, 1);   // the copy inherits the listener and is told it was made
}

// ---- Errors -----------------------------------------------------------------------------

TEST_F(CopyNodesTest, ArgumentErrors) {
    node_bn* a = Node(src, "A");
    nodelist_bn* list = ListOf(src, {a});
    const char16_t wide[] = u"\xFEFFno_links \x00E9";
    std::string utf16 = "\xFF\xFE";
    for (char16_t ch : std::u16string(wide + 1)) {
        utf16 += (char)(ch & 0xFF);
        utf16 += (char)(ch >> 8);
    }
    utf16.append(4, '\0');
    const struct {
        const char* what;
        nodelist_bn* list;
        net_bn* net;
        const char* options;
        int number;
    } cases[] = {
        {"null net", list, nullptr, nullptr, -5104},
        {"damaged net", list, reinterpret_cast<net_bn*>(a), nullptr, -5143},
        {"not a list", reinterpret_cast<nodelist_bn*>(src), dst, nullptr, -5180},
        {"non-ASCII UTF-16 options", list, dst, utf16.c_str(), -5182},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(CopyNodes_bn(k.list, k.net, k.options), nullptr) << k.what;
        EXPECT_EQ(Err(), k.number) << k.what;
    }
    EXPECT_EQ(dst->nodes.num(), 0);

    // ASCII options as UTF-16 are read as the 8-bit text.
    std::string ascii = "\xFF\xFE";
    for (char ch : std::string("no_links")) {
        ascii += ch;
        ascii += '\0';
    }
    ascii.append(4, '\0');
    nodelist_bn* copies = CopyNodes_bn(list, dst, ascii.c_str());
    EXPECT_NE(copies, nullptr);
    EXPECT_EQ(Err(), 0);
    DeleteNodeList_bn(copies);

    // A list of nodes from two nets is refused at level 3 before anything is copied.
    node_bn* other = Node(dst, "Other");
    nodelist_bn* mixed = NewNodeList2_bn(2, src);
    ASSERT_NE(mixed, nullptr);
    mixed->nodes[0] = a;
    mixed->nodes[1] = other;
    EXPECT_EQ(CopyNodes_bn(mixed, dst, nullptr), nullptr);
    EXPECT_EQ(Err(), -5121);
    EXPECT_EQ(dst->nodes.num(), 2);
    DeleteNodeList_bn(mixed);
    DeleteNodeList_bn(list);
}

// ---- Nodesets and positions -----------------------------------------------------------------

TEST_F(CopyNodesTest, NodesetMembershipsFollowTheMode) {
    node_bn* a = Node(src, "A");
    AddNodeToNodeset_bn(a, "Sensors");
    ASSERT_TRUE(IsNodeInNodeset_bn(a, "Sensors"));
    const struct {
        const char* options;
        bool member;
    } cases[] = {{nullptr, false}, {"no_node_sets", false}, {"new_nodesets_too", true}, {"all_nodesets", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.options ? k.options : "(null)");
        net_bn* into = NewNet_bn("Into", nullptr);
        const std::vector<node_bn*> c = Copy({a}, into, k.options);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(IsNodeInNodeset_bn(c[0], "Sensors"), k.member);
        EXPECT_EQ(into->findNodesetNamed("Sensors") != nullptr, k.member);
        DeleteNet_bn(into);
    }
    // An existing nodeset of the same name is joined by default.
    node_bn* d = Node(dst, "D");
    AddNodeToNodeset_bn(d, "Sensors");
    std::vector<node_bn*> c = Copy({a}, dst);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(IsNodeInNodeset_bn(c[0], "Sensors"));
    // Within one net the memberships are copied exactly, and "new" makes none.
    c = Copy({a}, src, "new_nodesets_too");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(IsNodeInNodeset_bn(c[0], "Sensors"));
    EXPECT_EQ(Err(), 0);
}

TEST_F(CopyNodesTest, CopiesStandWhereTheirSourcesStandMovedByTheShift) {
    AddVnet(src);
    node_bn* a = Node(src, "A");
    node_bn* b = Node(src, "B");
    SetNodeVisPosition_ibn(*a, coord_hv(200, 150), nullptr);
    SetNodeVisPosition_ibn(*b, coord_hv(400, 300), nullptr);
    // An empty destination gets a visual net, which goes with the copies'
    // undo and comes back with their redo.
    SetNetNumUndos_bn(dst, 100, -1, nullptr);
    const std::string empty = WrittenNetText(env, dst);
    std::vector<node_bn*> c = Copy({a, b}, dst, "shift_x = 5 shift_y=-20");
    ASSERT_EQ(c.size(), 2u);
    ASSERT_EQ(dst->vnets.num(), 1);
    const std::string drawn = WrittenNetText(env, dst);
    EXPECT_EQ(UndoNetLastOper_bn(dst, -1), 0);
    EXPECT_EQ(dst->vnets.num(), 0);
    EXPECT_EQ(WrittenNetText(env, dst), empty);
    EXPECT_EQ(RedoNetOper_bn(dst, -1), 0);
    EXPECT_EQ(WrittenNetText(env, dst), drawn);
    ASSERT_EQ(dst->vnets.num(), 1);
    Vnode_hv* va = GetVnode(c[0], dst->vnets[0]);
    Vnode_hv* vb = GetVnode(c[1], dst->vnets[0]);
    ASSERT_NE(va, nullptr);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(va->centre, coord_hv(205, 130));
    EXPECT_EQ(vb->centre, coord_hv(405, 280));
    // A copy placed far out grows the drawing, within the largest size.
    SetNodeVisPosition_ibn(*a, coord_hv(2000, 100), nullptr);
    c = Copy({a}, dst, "shift_x9000");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(GetVnode(c[0], dst->vnets[0])->centre, coord_hv(11000, 100));
    EXPECT_GT(dst->vnets[0]->drawSize().x, 11000);
    EXPECT_LE(dst->vnets[0]->drawSize().x, MaxDrawCoord_hv);
    EXPECT_EQ(dst->vnets[0]->bounds.left, 0);   // the drawing starts at the origin
    // A destination with nodes and no visual net gets none.
    net_bn* plain = NewNet_bn("Plain", nullptr);
    Node(plain, "Z");
    c = Copy({a}, plain);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(plain->vnets.num(), 0);
    EXPECT_EQ(c[0]->vns.num(), 0);
    DeleteNet_bn(plain);
    EXPECT_EQ(Err(), 0);
}

// A copy is drawn as the destination draws it: a node drawn as a label box
// in its source, copied into a new drawing that shows belief bars, is
// measured there, and its links (a delayed loop to itself, a stub from the
// parent left behind) are laid on that size.  So the text written reads
// back as the same net and is written again the same, and one undo gives
// the destination back as it was written.
TEST_F(CopyNodesTest, ACopyWithADrawnSelfLinkReadsBackAsItWasWritten) {
    const std::string text =
        "// ~->[DNET-1]->~\nbnet S {\nvisual V1 {drawingbounds = (1200, 900);};\n"
        "node A {discrete = TRUE; states = (a0, a1); kind = NATURE; parents = ();\n"
        "  visual V1 {center = (100, 50); height = 1;};};\n"
        "node B {discrete = TRUE; states = (b0, b1); kind = NATURE; parents = (A, B); delays = ((0), (1));\n"
        "  visual V1 {center = (200, 150); height = 2;\n"
        "    link 2 {path = ((190, 140), (150, 60), (250, 60), (210, 140));};};};\n};\n";
    stream_hv* in = NewMemoryStream_hv("loop.dne", env, nullptr);
    SetStreamContents_hv(in, text.c_str(), (long long)text.size(), 1);
    net_bn* drawn = ReadNet_bn(in, 16);
    DeleteStream_hv(in);
    ASSERT_NE(drawn, nullptr) << LastErrorMesg();
    ASSERT_EQ(Err(), 0);
    node_bn* a = GetNodeNamed_bn("A", drawn);
    node_bn* b = GetNodeNamed_bn("B", drawn);
    ASSERT_TRUE(a && b);
    for (const bool withParent : {false, true}) {
        const char* what = withParent ? "with its parent" : "alone";
        net_bn* into = NewNet_bn("Into", nullptr);
        SetNetNumUndos_bn(into, 100, -1, nullptr);
        const std::string before = WrittenNetText(env, into);
        const std::vector<node_bn*> c = withParent ? Copy({a, b}, into) : Copy({b}, into);
        ASSERT_FALSE(c.empty()) << what << ": " << LastErrorMesg();
        ASSERT_EQ(into->vnets.num(), 1) << what;
        const std::string written = WrittenNetText(env, into);
        EXPECT_NE(written.find("link 2 {"), std::string::npos) << what << "\n" << written;
        stream_hv* back = NewMemoryStream_hv("into.dne", env, nullptr);
        SetStreamContents_hv(back, written.c_str(), (long long)written.size(), 1);
        net_bn* again = ReadNet_bn(back, 16);
        DeleteStream_hv(back);
        ASSERT_NE(again, nullptr) << what << ": " << LastErrorMesg();
        EXPECT_EQ(Err(), 0) << what;
        EXPECT_EQ(WrittenNetText(env, again), written) << what;
        DeleteNet_bn(again);
        EXPECT_EQ(UndoNetLastOper_bn(into, -1), 0) << what;
        EXPECT_EQ(WrittenNetText(env, into), before) << what;
        DeleteNet_bn(into);
        EXPECT_EQ(Err(), 0) << what;
    }
    DeleteNet_bn(drawn);
}

TEST_F(CopyNodesTest, NetCopiesKeepNamesLinksAndPositions) {
    AddVnet(src);
    node_bn* a = Node(src, "A");
    node_bn* b = Node(src, "B7");
    ASSERT_GE(AddLink_bn(a, b), 0);
    SetNodeVisPosition_ibn(*a, coord_hv(300, 200), nullptr);
    net_bn* copy = CopyNet_bn(src, "Copy", nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    node_bn* ca = GetNodeNamed_bn("A", copy);
    node_bn* cb = GetNodeNamed_bn("B7", copy);
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->preds.num(), 1);
    EXPECT_EQ(cb->preds[0], ca);
    ASSERT_EQ(copy->vnets.num(), 1);
    ASSERT_NE(GetVnode(ca, copy->vnets[0]), nullptr);
    EXPECT_EQ(GetVnode(ca, copy->vnets[0])->centre, coord_hv(300, 200));
    EXPECT_EQ(copy->undoer.undos.num(), 0);
    DeleteNet_bn(copy);
    net_bn* bare = CopyNet_bn(src, "Bare", nullptr, "no_visual");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->vnets.num(), 0);
    EXPECT_EQ(GetNodeNamed_bn("A", bare)->vns.num(), 0);
    DeleteNet_bn(bare);
    EXPECT_EQ(Err(), 0);
}

// ---- Adding a net onto another ----------------------------------------------------------------

class AddOnNetTest : public CopyNodesTest {
protected:
    // A -> B in a net, B's rows given, every row with experience 10.
    void Build(net_bn* net, float b00, float b10) {
        node_bn* a = Node(net, "A");
        node_bn* b = Node(net, "B");
        ASSERT_GE(AddLink_bn(a, b), 0);
        Probs(a, {0.5f, 0.5f});
        Probs(b, {b00, 1 - b00, b10, 1 - b10});
        for (int s = 0; s < 2; ++s) SetNodeExperience_bn(b, &s, 10);
        SetNodeExperience_bn(a, nullptr, 10);
    }
};

TEST_F(AddOnNetTest, NodesWhoseNamesAllExistMergeAndAddNoNode) {
    Build(src, 0.9f, 0.2f);
    Build(dst, 0.5f, 0.6f);
    SetNetNumUndos_bn(dst, 50, 0, nullptr);
    node_bn* a = GetNodeNamed_bn("A", dst);
    node_bn* b = GetNodeNamed_bn("B", dst);
    EXPECT_EQ(AddOnNet(dst, 1, src->nodes, 1), nullptr);
    EXPECT_EQ(Err(), 0);
    ASSERT_EQ(dst->nodes.num(), 2);
    EXPECT_EQ(dst->nodes[0], a);
    EXPECT_EQ(dst->nodes[1], b);
    ASSERT_EQ(b->preds.num(), 1);
    EXPECT_EQ(b->preds[0], a);
    ASSERT_EQ(a->succs.num(), 1);
    // The counts add: (5, 5) + (9, 1) and (6, 4) + (2, 8).
    int s0 = 0, s1 = 1;
    const float* row0 = GetNodeProbs_bn(b, &s0);
    ASSERT_NE(row0, nullptr);
    EXPECT_NEAR(row0[0], 0.7, 1e-5);
    const float* row1 = GetNodeProbs_bn(b, &s1);
    ASSERT_NE(row1, nullptr);
    EXPECT_NEAR(row1[0], 0.4, 1e-5);
    EXPECT_NEAR(GetNodeExperience_bn(b, &s0), 20, 1e-4);
    // The source is as it was.
    EXPECT_EQ(src->nodes.num(), 2);
    EXPECT_NEAR(GetNodeProbs_bn(src->nodes[1], &s0)[0], 0.9, 1e-6);
    // One undo takes the whole operation back.
    EXPECT_EQ(UndoNetLastOper_bn(dst, -1), 0);
    EXPECT_EQ(dst->nodes.num(), 2);
    EXPECT_NEAR(GetNodeProbs_bn(b, &s0)[0], 0.5, 1e-6);
    EXPECT_EQ(Err(), 0);
}

TEST_F(AddOnNetTest, NewNodesJoinTheirParentsNamesakes) {
    Build(dst, 0.5f, 0.6f);
    node_bn* a = Node(src, "A");
    node_bn* c = Node(src, "C");
    node_bn* a1 = Node(src, "A1");   // the copy of A would take this name first
    ASSERT_GE(AddLink_bn(a, c), 0);
    ASSERT_GE(AddLink_bn(a1, c), 0);
    nodelist_bn* list = ListOf(src, {c});   // A and A1 come along as ancestors
    EXPECT_EQ(AddOnNet(dst, 1, list->nodes, 1), nullptr);
    DeleteNodeList_bn(list);
    EXPECT_EQ(Err(), 0);
    // A, B, the new C, and the copy of A1, numbered past the name that the
    // copy of A held until it merged into A.
    ASSERT_EQ(dst->nodes.num(), 4);
    node_bn* cc = GetNodeNamed_bn("C", dst);
    node_bn* ca1 = GetNodeNamed_bn("A2", dst);
    EXPECT_EQ(GetNodeNamed_bn("A1", dst), nullptr);
    ASSERT_NE(cc, nullptr);
    ASSERT_NE(ca1, nullptr);
    ASSERT_EQ(cc->preds.num(), 2);
    EXPECT_EQ(cc->preds[0], GetNodeNamed_bn("A", dst));
    EXPECT_EQ(cc->preds[1], ca1);
    EXPECT_FALSE(ca1->isStub());
}

TEST_F(AddOnNetTest, UnansweredExperienceLeavesTheNetAsItWas) {
    node_bn* a = Node(dst, "A");
    Probs(a, {0.3f, 0.7f});
    node_bn* sa = Node(src, "A");
    Probs(sa, {0.6f, 0.4f});
    Node(src, "Z");
    EXPECT_EQ(AddOnNet(dst, 1, src->nodes, 1), Abort_rept_hv);   // no user to ask
    EXPECT_EQ(dst->nodes.num(), 1);
    EXPECT_NEAR(GetNodeProbs_bn(a, nullptr)[0], 0.3, 1e-6);
    EXPECT_EQ(AddOnNet(dst, 1, BndList_bn(), 1), NoReq_rept_hv);
    EXPECT_EQ(AddOnNet(dst, 1, dst->nodes, 1), NoReq_rept_hv);   // its own nodes
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace

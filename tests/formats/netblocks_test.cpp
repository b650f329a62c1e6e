// Nodesets and visual blocks in net files: written, read back, and written
// again to the same text; the readers' refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "netfile_fixture.h"
#include "formats/netread.h"
#include "model/nodesets.h"
#include "textio/inchannel.h"
#include "visual/vnet.h"

namespace {

// Feeds net texts from memory to the parser and checks the model that results, the error numbers
// reported and the text written from it again. The fixture holds one parsed net, read: Read fills
// it, and Node, Reported and RoundTrip work on the outcome of that last parse. Pointers and
// references into the net therefore die at the next Read or RoundTrip. Refusal tests are tables of
// statements with the expected error and what must survive it. The visual tests share one file
// text laid out as the writer lays it out.
class NetBlocksTest : public NetFileTest {
protected:
    std::unique_ptr<Bnet_bn> read;

    // Old errors are cleared first, so that Reported sees those of this parse and not of an
    // earlier one in the same test. The new net is parsed before reset deletes the previous one.
    // Null is returned when the parser gives no net, hence the ASSERT_NE around the calls.
    Bnet_bn* Read(const std::string& text, bool skipVisual = false) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        InChannel_CString_hv ch(text.c_str(), (int64_t)text.size(), "test.dne");
        BNParseControl control;
        control.skip_visual = skipVisual;
        read.reset(ParseBnetFile(ch, control, env));
        return read.get();
    }
    // Supplies the header line and the closing brace, so the body holds only statements of the net
    // block. Tests of blocks that end too early write their text out in full instead.
    static std::string Net(const std::string& body) { return "// ~->[DNET-1]->~\nbnet N {\n" + body + "};\n"; }
    bool Reported(int number) { return LatestReport(NOTICE_ERR, number) != nullptr; }
    // Looks in the net last read and gives null for an unknown name; it needs a net in read.
    Bnode_bn* Node(const char* name) {
        for (Bnode_bn* n : read->nodes)
            if (std::strcmp(n->getName(), name) == 0) return n;
        return nullptr;
    }
    // Joins the names in the set's own order, so a changed order or a doubled member shows in the
    // comparison: C then A gives "C,A". A set without members gives "".
    static std::string Members(const nodeset_bn* ns) {
        std::string s;
        for (const Bnode_bn* n : ns->members) s += std::string(s.empty() ? "" : ",") + n->getName();
        return s;
    }
    // Writes the net read, reads that text and writes it again: both texts.
    std::pair<std::string, std::string> RoundTrip() {
        // Taken as a copy before Read replaces the net it was written from.
        const std::string first = Text(*read);
        // An ASSERT macro returns without a value and so can't be used in a function that returns
        // one. If the second read fails, the second text is "" and the caller's comparison fails
        // as well.
        EXPECT_NE(Read(first), nullptr);
        return {first, read ? Text(*read) : ""};
    }
};

// One node to a line, in the order A, B, C: the test of statement order splits this text at its
// first line break.
const char* const kNodes =
    "node A {discrete = TRUE; states = (a0, a1); kind = NATURE; parents = (); probs = (0.3, 0.7);};\n"
    "node B {discrete = TRUE; states = (b0, b1); kind = NATURE; parents = (); probs = (0.2, 0.8);};\n"
    "node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (); probs = (0.5, 0.5);};\n";

TEST_F(NetBlocksTest, NodesetsAreWrittenAndReadBackInOrder) {
    Bnode_bn* a = net->newNode("A", 2);
    net->newNode("B", 2);
    Bnode_bn* c = net->newNode("C", 2);
    // C before A, the reverse of their order in the net, so that "C,A" can only come from the
    // order of the list.
    BndList_bn members = List({c, a});
    net->newNodeset("Sensors", nullptr, nullptr, false)->setNodes(members, true);
    net->newNodeset("Empty", nullptr, nullptr, false);
    const std::string text = Text(*net);
    // The text searched for starts with the end of the last node block and ends with the end of
    // the net, which pins the nodesets between the two with nothing else there. A nodeset without
    // nodes is written too.
    EXPECT_NE(text.find("\t};\nNodeSet Sensors {Nodes = (C, A);};\nNodeSet Empty {Nodes = ();};\n};\n"),
              std::string::npos)
        << text;
    ASSERT_NE(Read(text), nullptr);
    ASSERT_EQ(read->nodesets.num(), 2);
    EXPECT_STREQ(read->nodesets[0]->getName(), "Sensors");
    EXPECT_EQ(Members(read->nodesets[0]), "C,A");
    EXPECT_TRUE(read->nodesets[0]->isMember(Node("A")));
    // Membership is held on both sides: the node lists its nodesets as well, and reading must fill
    // that list.
    EXPECT_EQ(Node("A")->nodesets.num(), 1);
    EXPECT_EQ(Members(read->nodesets[1]), "");
    EXPECT_EQ(Text(*read), text);
}

TEST_F(NetBlocksTest, NodesetStatementRefusals) {
    struct Case {
        const char* statements;
        int error;            // reported (0: none)
        const char* members;  // of the nodeset S afterwards (null: no S)
    };
    // A fault in the head (missing brace, name in use, illegal name) makes no new nodeset; for the
    // repeated S the first one keeps its A. A fault inside the braces leaves S in the net. An
    // unknown or unclosed member list is dropped whole, so (A, Nope) gives "" and not "A", while a
    // list that was complete before the fault, as in (A) Other, stays.
    const Case cases[] = {
        {"NodeSet S {Nodes = (A, B);};", 0, "A,B"},
        {"NodeSet S {Color = 5; Nodes = (B, A, B); Other = (X);};", 0, "B,A"},   // words passed over, B once
        {"NodeSet S {Nodes = (A B);};", 0, "A,B"},                                // missing comma tolerated
        {"NodeSet S Nodes = (A);", -4115, nullptr},
        {"NodeSet S {Nodes = (A);}; NodeSet S {Nodes = (B);};", -4116, "A"},
        {"NodeSet 9x {Nodes = (A);};", -4143, nullptr},
        {"NodeSet S {Nodes = (A, Nope);};", -3295, ""},
        {"NodeSet S {Nodes (A);};", -4117, ""},
        {"NodeSet S {Nodes = (A) Other = 1;};", -4118, "A"},
        {"NodeSet S {Nodes = (A, B;};", -3298, ""},
    };
    for (const Case& k : cases) {
        ASSERT_NE(Read(Net("whenchanged = 12345;\n" + std::string(kNodes) + k.statements + "\n")), nullptr)
            << k.statements;
        EXPECT_EQ(read->docn.whenchanged, 12345) << k.statements;   // reading changes nothing
        // A row with 0 is judged by its members alone; the reports are not looked at.
        if (k.error) {
            EXPECT_TRUE(Reported(k.error)) << k.statements;
        }
        nodeset_bn* s = read->findNodesetNamed("S");
        if (!k.members) {
            EXPECT_EQ(s, nullptr) << k.statements;
        } else {
            ASSERT_NE(s, nullptr) << k.statements;
            EXPECT_EQ(Members(s), k.members) << k.statements;
        }
        EXPECT_EQ(Node("C")->getName(), std::string("C")) << k.statements;   // reading went on
    }
}

// The statements of the net block may come in any order: a NodeSet
// statement before the blocks of its members (or between them) finds each
// member, keeps its place among the nodesets, and the net reads as the same
// net written with its nodesets last.
TEST_F(NetBlocksTest, NodesetStatementsBeforeTheirNodesFindEveryMember) {
    // The two pointers copy the characters up to and including the first line break, that is node
    // A's line; rest gets the lines of B and C.
    const std::string nodeA(kNodes, std::strchr(kNodes, '\n') + 1);
    const std::string rest(std::strchr(kNodes, '\n') + 1);
    struct Case {
        const char* where;
        // A string and not a pointer, because the bodies are joined from temporaries that are gone
        // once the table is built.
        std::string body;
    };
    const Case cases[] = {
        {"first", "NodeSet S {Nodes = (C, A);};\nNodeSet T {Nodes = (B);};\n" + std::string(kNodes)},
        {"between", nodeA + "NodeSet S {Nodes = (C, A);};\n" + rest + "NodeSet T {Nodes = (B);};\n"},
        {"after a node's title field", "title = \"x\";\nNodeSet S {Nodes = (C, A);};\n" + std::string(kNodes) +
                                           "NodeSet T {Nodes = (B);};\n"},
    };
    // The reference net, with its nodesets after the nodes; its text must be taken before the loop
    // reads over it.
    ASSERT_NE(Read(Net(std::string(kNodes) + "NodeSet S {Nodes = (C, A);};\nNodeSet T {Nodes = (B);};\n")), nullptr);
    const std::string expected = Text(*read);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        ASSERT_NE(Read(Net(k.body)), nullptr);
        EXPECT_FALSE(Reported(-3295)) << LatestReport(NOTICE_ERR, 0)->mesg;
        ASSERT_EQ(read->nodesets.num(), 2);
        EXPECT_STREQ(read->nodesets[0]->getName(), "S");
        EXPECT_EQ(Members(read->nodesets[0]), "C,A");
        EXPECT_EQ(Members(read->nodesets[1]), "B");
        EXPECT_EQ(Node("A")->nodesets.num(), 1);
        // This body has a title statement that the reference net lacks, so its text is not
        // compared; the checks above still hold for it.
        if (std::strcmp(k.where, "after a node's title field") != 0) {
            EXPECT_EQ(Text(*read), expected);
        }
    }
    // A name that is no node anywhere in the block is still refused, and
    // refusals of the statement's head are reported where they stand.
    ASSERT_NE(Read(Net("NodeSet S {Nodes = (A, Nope);};\nNodeSet S {Nodes = (B);};\n" + std::string(kNodes))),
              nullptr);
    EXPECT_TRUE(Reported(-3295));
    EXPECT_TRUE(Reported(-4116));
    // The second S is refused for its name although the members of the first are not settled until
    // later, and its B must not end up in the first S, whose own list falls because of Nope.
    ASSERT_EQ(read->nodesets.num(), 1);
    EXPECT_EQ(Members(read->nodesets[0]), "");
    // A block that ends without its '}' still gets the members.
    ASSERT_NE(Read("// ~->[DNET-1]->~\nbnet N {\nNodeSet S {Nodes = (B, A);};\n" + std::string(kNodes)), nullptr);
    ASSERT_NE(read->findNodesetNamed("S"), nullptr);
    EXPECT_EQ(Members(read->findNodesetNamed("S")), "B,A");
}

// Tabs, spacing and order are those of the writer, since the text written back is compared with
// this one byte for byte. Other tests search for single lines of it, so a changed value has to be
// changed there too.
const char* const kVisualNet =
    "visual V1 {\n"
    "\tdefdispform = LABELBOX;\n"
    "\tnodelabeling = NAMETITLE;\n"
    "\tNodeMaxNumEntries = 30;\n"
    "\tnodefont = font {shape= \"Arial\"; size= 9;};\n"
    "\tlinkfont = font {shape= \"Arial\"; size= 9;};\n"
    "\tresolution = 72;\n"
    "\tdrawingbounds = (1200, 900);\n"
    "\tshowpagebreaks = FALSE;\n"
    "\tusegrid = TRUE;\n"
    "\tgridspace = (6, 8);\n"
    "\tNodeSet Sensors {Color = 0x00ff0000;};\n"
    "\tNodeSet Node {BuiltIn = 1; Disabled = 1; Color = 0x00c0c0c0;};\n"
    "\tPrinterSetting A {\n"
    "\t\tmargins = (1270, 1270, 1270, 1270);\n"
    "\t\t};\n"
    "\t};\n";

const char* const kVisualA =
    "\tvisual V1 {\n"
    "\t\tcenter = (100, 50);\n"
    "\t\theight = 1;\n"
    "\t\t};\n";

// The link's path runs from A's centre (100, 50) to B's own centre (200, 150). Unlike A, this node
// sets a dispform of its own.
const char* const kVisualB =
    "\tvisual V1 {\n"
    "\t\tcenter = (200, 150);\n"
    "\t\tdispform = BELIEFBARS;\n"
    "\t\theight = 2;\n"
    "\t\tlink 1 {\n"
    "\t\t\tpath = ((100, 50), (200, 150));\n"
    "\t\t\t};\n"
    "\t\t};\n";

// The file as the writer would give it, but for the "File created by" line and the built-in styles
// other than Node, which the comparing test inserts. The block named V1 in each node refers to the
// net's visual V1, and the style Sensors comes before the nodeset of that name.
std::string VisualText() {
    return std::string("// ~->[DNET-1]->~\n\nbnet N {\nautoupdate = TRUE;\n\n") + kVisualNet +
           "\nnode A {\n\tdiscrete = TRUE;\n\tstates = (a0, a1);\n\tkind = NATURE;\n\tparents = ();\n" + kVisualA +
           "\t};\n\nnode B {\n\tdiscrete = TRUE;\n\tstates = (b0, b1);\n\tkind = NATURE;\n\tparents = (A);\n" +
           kVisualB + "\t};\nNodeSet Sensors {Nodes = (B);};\n};\n";
}

TEST_F(NetBlocksTest, VisualBlocksAreKeptAndTheirSettingsRead) {
    ASSERT_NE(Read(VisualText()), nullptr);
    ASSERT_EQ(read->vnets.num(), 1);
    // Refers into the net held by read, so the checks through vn, and through the style and node
    // pointers below, have to come before RoundTrip.
    const Vnet_hv& vn = *read->vnets[0];
    EXPECT_STREQ(vn.name, "V1");
    EXPECT_EQ(vn.labeling, LABEL_NAME_TITLE);
    EXPECT_EQ(vn.dispForm, 5);
    EXPECT_EQ(vn.maxStates, 30);
    EXPECT_EQ(vn.bounds.right, 1200);
    EXPECT_EQ(vn.bounds.bottom, 900);
    EXPECT_EQ(vn.gridH, 6);
    EXPECT_EQ(vn.gridV, 8);
    const NodesetStyle* s = FindStyleNamed("Sensors", vn.nodesetStyles);
    ASSERT_NE(s, nullptr);
    // The number in the text is red, green, blue from the high end: 0x00ff0000 gives color[0] =
    // 255 and color[1] = 0. The fourth value does not follow the leading 00: it is 255 here and
    // below 2 for the style with Disabled = 1.
    EXPECT_EQ(s->color[0], 255);
    EXPECT_EQ(s->color[1], 0);
    EXPECT_EQ(s->color[3], 255);
    const NodesetStyle* builtin = FindStyleNamed("Node", vn.nodesetStyles);
    ASSERT_NE(builtin, nullptr);
    EXPECT_LT(builtin->color[3], 2);   // disabled
    const Vnode_hv* a = GetVnode(Node("A"), read->vnets[0]);
    const Vnode_hv* b = GetVnode(Node("B"), read->vnets[0]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->centre, coord_hv(100, 50));
    EXPECT_EQ(b->centre, coord_hv(200, 150));
    EXPECT_EQ(b->dispForm, BELIEF_BARS_DISPLAY);
    // Written back with the built-in styles in front of those read, and the
    // same again after another read.
    const auto [first, second] = RoundTrip();
    // userName may be null, and a std::string must not be built from a null pointer.
    const std::string user = env->userName ? env->userName : "";
    std::string expected = VisualText();
    expected.insert(expected.find("bnet N"), "// File created by " + user + " using Jovira 6.07.\n\n");
    std::string builtins;
    // The writer puts the default styles out from last to first, so the loop runs backwards. Node
    // is left out because the text read already has a style of that name, which keeps its place
    // after Sensors.
    for (int i = DefaultNodesetStyles.num() - 1; i >= 0; --i)
        if (const NodesetStyle& st = DefaultNodesetStyles[i]; std::strcmp(st.name, "Node") != 0) {
            // Besides the name a line takes 46 characters, so names of up to 49 fit; a longer one
            // would be cut off and the comparison would fail.
            char line[96];
            std::snprintf(line, sizeof line, "\tNodeSet %s {BuiltIn = 1; Color = 0x00%02x%02x%02x;};\n", st.name,
                          st.color[0], st.color[1], st.color[2]);
            builtins += line;
        }
    // The leading tab matters: it finds the style inside the visual block and not the NodeSet
    // statement at the end of the net, which has no tab.
    expected.insert(expected.find("\tNodeSet Sensors"), builtins);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, first);
}

TEST_F(NetBlocksTest, MovedNodeWritesItsNewCentre) {
    ASSERT_NE(Read(VisualText()), nullptr);
    SetNodeVisPosition_ibn(*Node("A"), coord_hv(300, 40), read->vnets[0]);
    const std::string text = Text(*read);
    // Only the centre differs from the block that was read; the height line must come through
    // unchanged.
    EXPECT_NE(text.find("\tvisual V1 {\n\t\tcenter = (300, 40);\n\t\theight = 1;\n\t\t};\n"), std::string::npos)
        << text;
    ASSERT_NE(Read(text), nullptr);
    EXPECT_EQ(GetVnode(Node("A"), read->vnets[0])->centre, coord_hv(300, 40));
}

TEST_F(NetBlocksTest, ChangedNodesetStylesAreWrittenInPlaceOfTheReadOnes) {
    ASSERT_NE(Read(VisualText()), nullptr);
    // The colour is given as the same red, green, blue number: 0x00ff00 is written as 0x0000ff00
    // and read back with color[1] = 255.
    SetNodesetColor_ibn("Sensors", 0x00ff00, read.get(), read->vnets[0]);
    const std::string text = Text(*read);
    // The styles must start right after gridspace, where those read stood, and the next check has
    // Node end them right before PrinterSetting. Nothing may be left at the old place or written
    // twice.
    EXPECT_NE(text.find("\tgridspace = (6, 8);\n\tNodeSet "), std::string::npos) << text;
    EXPECT_NE(text.find("\tNodeSet Sensors {Color = 0x0000ff00;};\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tNodeSet Node {BuiltIn = 1; Disabled = 1; Color = 0x00c0c0c0;};\n\tPrinterSetting A {"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("0x00ff0000"), std::string::npos) << text;
    ASSERT_NE(Read(text), nullptr);
    const NodesetStyle* s = FindStyleNamed("Sensors", read->vnets[0]->nodesetStyles);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->color[1], 255);
    EXPECT_EQ(Text(*read), text);
}

TEST_F(NetBlocksTest, VisualReadingSkippedOnRequest) {
    // Skipping applies to the visual blocks of the net and of its nodes alike, while the nodes
    // themselves are still read.
    ASSERT_NE(Read(VisualText(), true), nullptr);
    EXPECT_EQ(read->vnets.num(), 0);
    EXPECT_EQ(Node("A")->vns.num(), 0);
    EXPECT_EQ(Text(*read).find("visual"), std::string::npos);
}

TEST_F(NetBlocksTest, VisualBlockRefusals) {
    const std::string vnet = "visual V1 {nodelabeling = NAME;};\n";
    // Puts the visual block after the node's other fields; the row that needs it ahead of states
    // spells its node out.
    auto node = [](const std::string& inside) {
        return "node A {discrete = TRUE; states = (a0, a1); kind = NATURE; parents = (); " + inside + "};\n";
    };
    struct Case {
        std::string body;
        int error;
        int vnets;        // visual nets read
        bool nodeShown;   // A has a visual node
    };
    // A visual block in a node is refused if its name is not that of a visual net read before, if
    // the name is repeated in the node (the first block stays), or if it comes ahead of the
    // states. Faults inside the braces, such as a link 7 on a node without parents, an unknown
    // word or a broken centre, still leave the node shown.
    const Case cases[] = {
        {vnet + node("visual V2 {center = (1, 2);};"), -3356, 1, false},
        {vnet + node("visual V1 {center = (1, 2);}; visual V1 {center = (3, 4);};"), -3948, 1, true},
        {vnet + vnet + node(""), -3947, 1, false},
        {vnet + "node A {discrete = TRUE; visual V1 {center = (1, 2);}; states = (a0, a1); kind = NATURE; "
                "parents = ();};\n",
         -2932, 1, false},
        {vnet + node("visual V1 center = (1, 2);"), -3098, 1, false},
        {"visual V1 nodelabeling = NAME;\n" + node(""), -3043, 0, false},
        {"visual = 3;\n" + node(""), -2921, 0, false},
        // A name that is no legal name (here one a node's visual block
        // would read as "V1" and the start of a bracket) is refused.
        {"visual V1[{nodelabeling = NAME;};\n" + node("visual V1 {center = (1, 2);};"), -5941, 0, false},
        {vnet + node("visual V1 {center = (1, 2); link 7 {path = ();}; bogus = 1;};"), 0, 1, true},
        {vnet + node("visual V1 {center = (zz;};"), 0, 1, true},
    };
    for (const Case& k : cases) {
        ASSERT_NE(Read(Net(k.body)), nullptr) << k.body;
        if (k.error) {
            EXPECT_TRUE(Reported(k.error)) << k.body;
        }
        EXPECT_EQ(read->vnets.num(), k.vnets) << k.body;
        ASSERT_NE(Node("A"), nullptr) << k.body;
        // Exactly one visual node counts as shown, so a repeated block that added a second would
        // fail its row.
        EXPECT_EQ(Node("A")->vns.num() == 1, k.nodeShown) << k.body;
        // Whatever was kept writes back and reads back to the same text.
        const auto [first, second] = RoundTrip();
        EXPECT_EQ(second, first) << k.body;
    }
}

TEST_F(NetBlocksTest, VisualNetsOfOneFileAreLimited) {
    std::string body;
    // The names differ, V0 to V1004, so that the refusal of repeated names plays no part. Five
    // blocks go past the limit of 1000, and the net is still returned.
    for (int i = 0; i < 1005; ++i) body += "visual V" + std::to_string(i) + " {};\n";
    ASSERT_NE(Read(Net(body)), nullptr);
    EXPECT_EQ(read->vnets.num(), 1000);
    EXPECT_TRUE(Reported(-5824));
}

TEST_F(NetBlocksTest, UnterminatedNodesetKeepsItsMembers) {
    // The text stops before the nodeset's own closing brace as well as the net's, but after a
    // complete member list.
    ASSERT_NE(Read("// ~->[DNET-1]->~\nbnet N {\n" + std::string(kNodes) + "NodeSet S {Nodes = (A, C);"), nullptr);
    EXPECT_TRUE(Reported(-5823));
    ASSERT_NE(read->findNodesetNamed("S"), nullptr);
    EXPECT_EQ(Members(read->findNodesetNamed("S")), "A,C");
}

TEST_F(NetBlocksTest, UnterminatedVisualBlockKeepsWhatWasRead) {
    ASSERT_NE(Read("// ~->[DNET-1]->~\nbnet N {\nvisual V1 {nodelabeling = NAME;\n"), nullptr);
    EXPECT_TRUE(Reported(-3049));
    ASSERT_EQ(read->vnets.num(), 1);
    EXPECT_EQ(read->vnets[0]->labeling, LABEL_NAME);
    // The writer closes the blocks that the text left open, so the second read gets a complete
    // file.
    const auto [first, second] = RoundTrip();
    EXPECT_EQ(second, first);
}

}  // namespace

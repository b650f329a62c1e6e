// Reading other programs' net files: the entry (files, UTF-16, naming, partial
// reads, position normalising) and the XML BIF, Hugin and DSC readers, each
// on small texts that show one behaviour.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "formats/foreign.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/nodesets.h"
#include "model/userfields.h"
#include "tables/pottable.h"
#include "textio/fileutil.h"
#include "visual/vnet.h"

namespace {

// Owns the net a reader returns and deletes it when the scope ends, so an ASSERT that leaves the
// test early still frees it. Holding null is fine, since deleting null does nothing. Both copies
// of a holder would delete the same net, so each net gets one named holder.
struct NetHolder {
    Bnet_bn* net = nullptr;
    explicit NetHolder(Bnet_bn* n) : net(n) {}
    ~NetHolder() { delete net; }
    Bnet_bn* operator->() const { return net; }
    // Lets ASSERT_TRUE(net) ask whether a net came back. Being explicit, it can't turn a holder
    // into a number by accident, so tests reach the raw pointer through net.net.
    explicit operator bool() const { return net != nullptr; }
};

class ForeignTest : public FilesTest {
protected:
    // Passes pointer and length rather than a C string, so a text with zero bytes in it reaches
    // the reader whole. The caller owns the result, which is null when no net was made.
    static Bnet_bn* Read(const std::string& text, int kind, const char* name = "test.x") {
        return ReadForeignNetText_hv(text.data(), (int64_t)text.size(), name, kind);
    }
    static Bnode_bn* Node(Bnet_bn* net, const char* name) { return net->findNodeNamed(name); }
    // The pending report with this number, or null.
    static rept_hv* Report(int number) { return LatestReport(FALSE_ALERT_ERR, number); }
    // Flattens a node's table into one vector, a row of state values for each parent
    // configuration, with the stored numbers multiplied by the table's common factor. A null node
    // or one without a table gives an empty vector, so a comparison then fails on size instead of
    // crashing. With parents A (2 states) and B (3), the row for (1, 0) is 1 * 3 + 0 = 3, and for
    // a two-state child it starts at index 6.
    static std::vector<float> Cpt(Bnode_bn* n) {
        if (!n || !n->rel.probs) return {};
        const PotTable_bn& t = *n->rel.probs;
        int count = n->rel.numConfigs() * n->getNumStates();
        std::vector<float> v((size_t)count);
        for (int i = 0; i < count; ++i) v[(size_t)i] = (float)(t.data[i] * t.factor);
        return v;
    }
    // Gives "" both when the node has no name array and when this one state has no name, so tests
    // can compare without checking for null first. The caller must keep i below the number of
    // states.
    static std::string StateName(Bnode_bn* n, int i) {
        return n->var.statenames && n->var.statenames[i] ? n->var.statenames[i] : "";
    }
    static std::string StateTitle(Bnode_bn* n, int i) {
        return n->var.statetitles && n->var.statetitles[i] ? n->var.statetitles[i] : "";
    }
    // Takes the centre from the node's first visual node. A node without one gives (-1, -1), a
    // point that lies outside the drawing range starting at 0.
    static coord_hv Centre(Bnode_bn* n) { return n->vns.num() ? n->vns[0]->centre : coord_hv(-1, -1); }
};

// A macro rather than a function so that the ASSERT on the sizes returns from the test itself,
// before the loop could index past the shorter vector. Callers wrap a braced list in parentheses,
// because the preprocessor would otherwise split it into several arguments at its commas.
#define EXPECT_FLOATS_NEAR(actual, expected)                                            \
    do {                                                                                \
        const std::vector<float> a_ = (actual);                                         \
        const std::vector<float> e_ = expected;                                         \
        ASSERT_EQ(a_.size(), e_.size());                                                \
        for (size_t i_ = 0; i_ < a_.size(); ++i_) EXPECT_NEAR(a_[i_], e_[i_], 1e-6) << i_; \
    } while (0)

// ---- The entry ----------------------------------------------------------------

// The styles of a visual net other than the built-in categories', in order.
std::vector<NodesetStyle> UserStyles(const Vnet_hv* v) {
    // Copies the styles instead of pointing into the visual net. The filter keeps their order, so
    // group i of a Hugin file is expected at index i of the result.
    std::vector<NodesetStyle> out;
    for (const NodesetStyle& st : v->nodesetStyles)
        if (!st.builtin) out.push_back(st);
    return out;
}

TEST_F(ForeignTest, MissingFileFIFOAndDirectoryGiveCouldntRead) {
    // A path that doesn't exist, a null path, a directory and a FIFO must all end in the same
    // error and a null net.
    EXPECT_EQ(ReadForeignNetFile_hv(Path("none.net").c_str(), HUGIN_FILETYPE, false), nullptr);
    EXPECT_EQ(LastErrorNumber(), -3468);
    EXPECT_NE(LastErrorMesg().find("couldn't read file '"), std::string::npos);
    EXPECT_EQ(ReadForeignNetFile_hv(nullptr, HUGIN_FILETYPE, false), nullptr);
    EXPECT_EQ(LastErrorNumber(), -3468);
    EXPECT_EQ(ReadForeignNetFile_hv(dir.c_str(), HUGIN_FILETYPE, false), nullptr);
    EXPECT_EQ(LastErrorNumber(), -3468);
    // Opening a FIFO for reading normally blocks until some process opens it for writing. Nobody
    // writes to this one, so a reader that simply opened the path would hang the test here instead
    // of failing it.
    const std::string fifo = Path("pipe.net");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadForeignNetFile_hv(fifo.c_str(), HUGIN_FILETYPE, false), nullptr);
    EXPECT_EQ(LastErrorNumber(), -3468);
}

TEST_F(ForeignTest, Utf16TextIsRefusedBeforeAnyNetIsMade) {
    // The count of all nets is taken first, so the check in the loop shows that a refused text
    // leaves no half-made net behind.
    const int before = AllBnets_bn.num();
    // Three texts that begin with the UTF-16 marker: whole two-byte units, a unit cut in half, and
    // the marker alone. The lengths are explicit because the first holds zero bytes, which would
    // end a plain C string. The literal before "a" is split because a is a hex digit and would be
    // taken into the \xFE escape.
    for (std::string text : {std::string("\xFF\xFEn\0e\0t\0", 8), std::string("\xFF\xFE" "a", 3), std::string("\xFF\xFE", 2)}) {
        WriteFile(Path("u16.net"), text);
        EXPECT_EQ(ReadForeignNetFile_hv(Path("u16.net").c_str(), HUGIN_FILETYPE, false), nullptr);
        EXPECT_EQ(LastErrorNumber(), -4136);
        EXPECT_EQ(AllBnets_bn.num(), before);
        // The same bytes go in through the text entry and under another kind, so the refusal is
        // shown to depend neither on the file path nor on one format's reader.
        EXPECT_EQ(Read(text, DSC_FILETYPE), nullptr);
        EXPECT_EQ(LastErrorNumber(), -4136);
    }
}

TEST_F(ForeignTest, NetNamedFromFileNameAndSavedAsBinaryBeside) {
    // The file name has two dots and a hyphen. Only the last extension comes off, leaving
    // my-net.v2, which still has to be made legal before it can name a net.
    WriteFile(Path("my-net.v2.net"), "net { }\nnode A { states = (\"a\" \"b\"); }\n");
    NetHolder net(ReadForeignNetFile_hv(Path("my-net.v2.net").c_str(), HUGIN_FILETYPE, true));
    ASSERT_TRUE(net);
    strin_hv legal("my-net.v2");   // the file name without its last extension, made legal
    ToLegalName_hv(legal);
    EXPECT_STREQ(net->name, legal.getCStr());
    // The net's file name keeps the directory and the unaltered stem and takes the binary
    // extension, so a later save goes beside the source file and doesn't overwrite it. The net
    // still counts as unsaved, because nothing has been written under that name.
    EXPECT_EQ(std::string(net->filename), Path("my-net.v2.jova"));
    EXPECT_TRUE(net->exposed);
    EXPECT_FALSE(net->isSaved());
    EXPECT_EQ(net->vnets.num(), 1);
}

TEST_F(ForeignTest, KindOutsideTheReadersIsRefused) {
    // The text starts just as the accepted Hugin texts do, so the refusal has to come from the
    // kind. The values are taken below, above and between the ones that have a reader.
    for (int kind : {0, 10, 16, -1}) {
        EXPECT_EQ(Read("net { }", kind), nullptr);
        EXPECT_EQ(LastErrorNumber(), -5731);
    }
}

TEST_F(ForeignTest, ReadFailingAfterSomeNodesKeepsThemWithErrorPending) {
    // Both nodes exist by the time the potential names the unknown child Zed. The caller then gets
    // a net and a pending error together, so a non-null result alone doesn't mean that the whole
    // text was read.
    NetHolder net(Read("net { }\nnode A { states = (\"y\" \"n\"); }\nnode B { }\n"
                       "potential (Zed) { data = (0.5 0.5); }\n", HUGIN_FILETYPE));
    ASSERT_TRUE(net);
    EXPECT_EQ(net->nodes.num(), 2);
    EXPECT_EQ(LastErrorNumber(), -3030);
    // A failure before any node is made gives no net.
    EXPECT_EQ(Read("potential (Zed) { data = (0.5 0.5); }", HUGIN_FILETYPE), nullptr);
    EXPECT_EQ(LastErrorNumber(), -4004);
}

TEST_F(ForeignTest, TextWithNulByteOrOnlyJunkGivesNoNet) {
    // The explicit length of 7 keeps the zero byte and the closing brace in the string; without it
    // the text would end at the open brace. Which error is given is left open here, only that
    // there is one.
    EXPECT_EQ(Read(std::string("net {\0}", 7), HUGIN_FILETYPE), nullptr);
    EXPECT_NE(LastErrorNumber(), 0);
    EXPECT_EQ(Read("", HUGIN_FILETYPE), nullptr);
    EXPECT_EQ(LastErrorNumber(), -4004);
}

// Gives each test a visual net whose bounds span the whole drawing range and three nodes at known
// centres. N0 at (500, 300) is leftmost, N1 at (700, 100) has the smallest y and N2 at (600, 900)
// the largest. The distances the tests expect all come from these numbers.
class FixPositionsTest : public ForeignTest {
protected:
    Bnet_bn* net = nullptr;
    Vnet_hv* vnet = nullptr;
    std::vector<Vnode_hv*> vns;
    void SetUp() override {
        ForeignTest::SetUp();
        net = NewVBNet("fix", false, false);
        vnet = net->vnets[0];
        vnet->bounds = rect_hv(0, 0, MaxDrawCoord_hv, MaxDrawCoord_hv);
        const coord_hv at[3] = {{500, 300}, {700, 100}, {600, 900}};
        for (int i = 0; i < 3; ++i) {
            Bnode_bn* n = net->newNode(("N" + std::to_string(i)).c_str(), 2);
            vns.push_back(GetOrMakeVnode(n, vnet, at[i]));
        }
    }
    // Undoes SetUp in reverse: the net goes first, while what the base fixture set up still
    // stands. The vnet and vns pointers are borrowed and aren't deleted one by one.
    void TearDown() override {
        delete net;
        ForeignTest::TearDown();
    }
};

TEST_F(FixPositionsTest, ExtentCornerLandsAt40AndScaleStretchesDistances) {
    // A scale of 1 only moves the drawing, so the 200 between N0 and N1 stays. That lets the
    // second call, which works on the already moved centres, be checked against the starting
    // distances: 200 * 2 = 400 in x and (900 - 100) * 2 = 1600 in y.
    FixNodePositions(*vnet, 1.0, false);
    rect_hv e;
    vnet->findExtent(e);
    EXPECT_EQ(e.left, 40);
    EXPECT_EQ(e.top, 40);
    EXPECT_EQ(vns[1]->centre.x - vns[0]->centre.x, 200);
    // The size is noted between the calls because scaling is meant to spread the centres apart and
    // leave the nodes themselves as large as they were.
    const coord_hv size = vns[0]->size;
    FixNodePositions(*vnet, 2.0, false);
    EXPECT_EQ(vns[1]->centre.x - vns[0]->centre.x, 400);
    EXPECT_EQ(vns[2]->centre.y - vns[1]->centre.y, 1600);
    EXPECT_EQ(vns[0]->size, size);
}

TEST_F(FixPositionsTest, FlipReversesTheOrderAlongY) {
    // The starting order by y is N1 (100), N0 (300), N2 (900), and the flip must turn it round
    // completely. The x axis isn't flipped: N0 stays leftmost with its left edge at 40, so its
    // centre lies half its width further right.
    FixNodePositions(*vnet, 1.0, true);
    EXPECT_GT(vns[1]->centre.y, vns[0]->centre.y);
    EXPECT_GT(vns[0]->centre.y, vns[2]->centre.y);
    EXPECT_EQ(vns[0]->centre.x, 40 + vns[0]->getRect().width() / 2);
}

TEST_F(FixPositionsTest, HugeScaleIsHeldInRange) {
    // Distances of 100 or 200 times 1e300 are far beyond any drawing coordinate. The centres must
    // still come out between 0 and MaxDrawCoord_hv, so the positions have to be clamped and not
    // merely multiplied.
    FixNodePositions(*vnet, 1e300, false);
    for (Vnode_hv* vn : vns) {
        EXPECT_GE(vn->centre.x, 0);
        EXPECT_LE(vn->centre.x, MaxDrawCoord_hv);
    }
}

// ---- XML BIF -----------------------------------------------------------------

std::string Xml(const std::string& body, const char* version = "0.3") {
    // Wraps the body in a declaration, a comment and one BIF and NETWORK frame, so every test
    // built on it also needs the reader to pass over the first two. The version can be set so that
    // a test may ask for a refused one.
    return std::string("<?xml version=\"1.0\"?>\n<!-- a comment -->\n<BIF VERSION=\"") + version + "\">\n<NETWORK>\n" +
           body + "</NETWORK>\n</BIF>\n";
}
std::string Var(const char* name, std::initializer_list<const char*> outcomes, const char* extra = "") {
    // The extra text goes in after the outcomes and before the closing tag, which is where tests
    // add a position property. Nothing is escaped, so names and outcomes must not hold markup
    // characters.
    std::string s = std::string("<VARIABLE TYPE=\"nature\"><NAME>") + name + "</NAME>";
    for (const char* o : outcomes) s += std::string("<OUTCOME>") + o + "</OUTCOME>";
    return s + extra + "</VARIABLE>\n";
}

TEST_F(ForeignTest, XmlEmptyOrDeclarationOnlyGivesEmptyNet) {
    // An XML text with no network in it is a valid empty net without an error. The Hugin reader
    // differs: it answers the empty text with no net and error -4004.
    for (const char* text : {"", "  \n", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n"}) {
        NetHolder net(Read(text, XML_BNET_FILETYPE));
        ASSERT_TRUE(net) << text;
        EXPECT_EQ(net->nodes.num(), 0);
        EXPECT_EQ(LastErrorNumber(), 0);
    }
}

TEST_F(ForeignTest, XmlFrameErrors) {
    // Each text breaks one rule: the version, the nesting and names of the frame's tags, stray or
    // malformed text, or a definition's links. Variables must be declared before a definition uses
    // them, so a child declared later gives -3474 and a parent declared later -3475. A definition
    // that names no child gives -3477.
    struct Case {
        std::string text;
        int number;
    } cases[] = {
        {Xml(Var("A", {"a", "b"}), "0.4"), -3490},
        {"<?xml version=\"1.0\"?>\n</BIF>", -3489},
        {"<BIF VERSION=\"0.3\"></NETWORK>", -3485},
        {"<BIF VERSION=\"0.3\"><NET></NET></BIF>", -3486},
        {"hello", -3493},
        {"<=x>", -3494},
        {Xml("<DEFINITION><FOR>A</FOR></DEFINITION>" + Var("A", {"a", "b"})), -3474},
        {Xml(Var("A", {"a", "b"}) + "<DEFINITION><FOR>A</FOR><GIVEN>B</GIVEN></DEFINITION>" + Var("B", {"a", "b"})), -3475},
        {Xml(Var("A", {"a", "b"}) + "<DEFINITION><TABLE>1 0</TABLE></DEFINITION>"), -3477},
    };
    for (const Case& c : cases) {
        // The holder is here only to free whatever comes back; whether a net is returned isn't
        // part of these cases.
        NetHolder net(Read(c.text, XML_BNET_FILETYPE));
        EXPECT_EQ(LastErrorNumber(), c.number) << c.text;
        // Cleared after each case so that the next number can only come from the next text.
        ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    }
    // Read again because the loop has cleared the errors. The message must quote both the version
    // that can be read and the one that was found.
    NetHolder ignored(Read(Xml(Var("A", {"a", "b"}), "0.4"), XML_BNET_FILETYPE));
    EXPECT_NE(LastErrorMesg().find("can only read BIF VERSION 0.3 XML files, not BIF VERSION 0.4"), std::string::npos);
}

TEST_F(ForeignTest, XmlOutcomesBecomeLevelsThresholdsOrLabels) {
    // One variable for each way a list of outcomes can be taken. It depends on the whole list: all
    // numbers make levels, intervals that join end to end make thresholds, and a single outcome
    // that fits neither turns the list into labels, as "1 a" does for Mix.
    NetHolder net(Read(Xml(Var("Lev", {"1", "2", "5"}) + Var("Thr", {"[0, 1)", "[1, 5)", "[5 to 10]"}) +
                           Var("Lab", {"low", "high"}) + Var("Mix", {"1 a", "2"}) + Var("Bad", {"a b", "c"})),
                       XML_BNET_FILETYPE));
    ASSERT_TRUE(net);
    Bnode_bn* lev = Node(net.net, "Lev");
    ASSERT_EQ(lev->getNumStates(), 3);
    EXPECT_EQ(lev->var.discrete, DISCRETE_VAR);
    EXPECT_EQ(StateName(lev, 0), "");
    ASSERT_NE(lev->var.levels, nullptr);
    EXPECT_EQ(lev->var.levels[0], 1);
    EXPECT_EQ(lev->var.levels[1], 2);
    EXPECT_EQ(lev->var.levels[2], 5);
    Bnode_bn* thr = Node(net.net, "Thr");
    ASSERT_EQ(thr->getNumStates(), 3);
    EXPECT_EQ(thr->var.discrete, CONTINUOUS_VAR);
    ASSERT_NE(thr->var.levels, nullptr);
    // Three intervals need four thresholds, one more than there are states: the starts 0, 1 and 5
    // and then the last end, 10. Reading levels[3] is therefore in range for a three-state
    // continuous node, though it wouldn't be for Lev.
    EXPECT_EQ(thr->var.levels[0], 0);
    EXPECT_EQ(thr->var.levels[1], 1);
    EXPECT_EQ(thr->var.levels[2], 5);
    EXPECT_EQ(thr->var.levels[3], 10);
    Bnode_bn* lab = Node(net.net, "Lab");
    EXPECT_EQ(StateName(lab, 0), "low");
    EXPECT_EQ(StateName(lab, 1), "high");
    Bnode_bn* mix = Node(net.net, "Mix");
    ASSERT_EQ(mix->getNumStates(), 2);
    EXPECT_EQ(StateTitle(mix, 0), "1 a");
    Bnode_bn* bad = Node(net.net, "Bad");
    EXPECT_EQ(StateTitle(bad, 0), "a b");
    // The label c would do as a name by itself, but once "a b" needs a title the other state's
    // label is given as a title too.
    EXPECT_EQ(StateTitle(bad, 1), "c");
}

TEST_F(ForeignTest, XmlTableInFileOrderAndShortTableRefused) {
    const std::string ab = Var("A", {"a0", "a1"}) + Var("B", {"b0", "b1", "b2"});
    // In C's table the child's state runs fastest, then the last GIVEN, so the 2 * 3 * 2 = 12
    // numbers are stored in the order they are written. B has one parent with 2 states and 3
    // states of its own, so it needs 6 numbers and gets 3.
    NetHolder net(Read(Xml(ab + Var("C", {"c0", "c1"}) +
                           "<DEFINITION><FOR>C</FOR><GIVEN>A</GIVEN><GIVEN>B</GIVEN>"
                           "<TABLE>0.1 0.9 0.2 0.8 0.3 0.7 0.4 0.6 0.5 0.5 0.6 0.4</TABLE></DEFINITION>"
                           "<DEFINITION><FOR>B</FOR><GIVEN>A</GIVEN><TABLE>1 0 0</TABLE></DEFINITION>"),
                       XML_BNET_FILETYPE));
    ASSERT_TRUE(net);
    Bnode_bn* c = Node(net.net, "C");
    ASSERT_EQ(c->preds.num(), 2);
    EXPECT_STREQ(c->preds[0]->getName(), "A");
    EXPECT_FLOATS_NEAR(Cpt(c), (std::vector<float>{0.1f, 0.9f, 0.2f, 0.8f, 0.3f, 0.7f, 0.4f, 0.6f, 0.5f, 0.5f, 0.6f, 0.4f}));
    rept_hv* w = Report(-3478);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(Mesg(w).find("3 numbers read in 'TABLE', but 6 required (since parents are: A)"), std::string::npos);
    Bnode_bn* b = Node(net.net, "B");
    // The short table costs B only its numbers. The link to A was made from GIVEN and stays, and
    // the problem counts as a warning, so no error is pending at the end.
    EXPECT_EQ(b->preds.num(), 1);
    EXPECT_FALSE(b->rel.hasCPT());
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(ForeignTest, XmlIllegalNameTitlesNodeAndSecondNetworkIgnored) {
    // The unknown FOO holds a nested element, so skipping it has to take in the whole element and
    // not just its opening tag. The second NETWORK comes after the BIF element has closed. Both
    // are passed over with reports, and the node and the net's name are kept.
    std::string text = Xml(Var("my node", {"a", "b"}) + "<NAME>The Net</NAME>" + "<FOO><BAR/></FOO>");
    text += "<NETWORK></NETWORK>";
    NetHolder net(Read(text, XML_BNET_FILETYPE));
    ASSERT_TRUE(net);
    ASSERT_EQ(net->nodes.num(), 1);
    Bnode_bn* n = net->nodes[0];
    EXPECT_STREQ(n->getName(), "my_node");
    ASSERT_NE(n->docn.title, nullptr);
    EXPECT_STREQ(n->docn.title, "my node");
    EXPECT_STREQ(net->name, "The_Net");
    EXPECT_NE(Report(-3488), nullptr);
    EXPECT_NE(Report(-3491), nullptr);
}

TEST_F(ForeignTest, XmlPositionsNormalisedAndUnplacedNodesAtCorner) {
    NetHolder net(Read(Xml(Var("A", {"a", "b"}, "<PROPERTY>position = (100, 200)</PROPERTY>") +
                           Var("B", {"a", "b"}, "<PROPERTY>position = (300, 400)</PROPERTY>") + Var("C", {"a", "b"})),
                       XML_BNET_FILETYPE));
    ASSERT_TRUE(net);
    coord_hv a = Centre(Node(net.net, "A")), b = Centre(Node(net.net, "B")), c = Centre(Node(net.net, "C"));
    // The scale holds for both axes, and the positive y difference shows that XML positions aren't
    // flipped: B had the larger y and keeps it.
    EXPECT_EQ(b.x - a.x, 300);   // 200 apart, times 1.5
    EXPECT_EQ(b.y - a.y, 300);
    // C stayed at the origin, the extent's corner: 40 plus its half size
    // times 1.5.
    const rect_hv rc = GetVnode(Node(net.net, "C"), nullptr)->getRect();
    EXPECT_EQ(c, coord_hv(40 + (int)std::lround(1.5 * (rc.width() / 2)), 40 + (int)std::lround(1.5 * (rc.height() / 2))));
}

// ---- Hugin -------------------------------------------------------------------

TEST_F(ForeignTest, HuginNotAHuginFile) {
    // The word network begins with the letters net, so this shows that the Hugin reader wants the
    // whole word and doesn't settle for a prefix.
    EXPECT_EQ(Read("network { }", HUGIN_FILETYPE), nullptr);
    EXPECT_EQ(LastErrorNumber(), -4004);
    EXPECT_NE(LastErrorMesg().find("this is not a Hugin file, or is in an unknown format (can read version 4.* (1995) to "
                                   "6.* (2006) of Hugin .net files)"),
              std::string::npos);
}

TEST_F(ForeignTest, HuginVersion5ReadsTablesTitlesAndKinds) {
    // Covers most of the version 5 form in one text, so a change to one field can be seen to
    // disturb another. The potentials come after all the nodes they name, since a child has to be
    // known when its table is read.
    NetHolder net(Read("net { HR_Desc = \"About\"; node_size = (80 40); }\n"
                       "% a comment\n"
                       "node A { label = \"The A\"; states = (\"low\" \"1-5\" \"low\"); position = (100 100); }\n"
                       "decision D { states = (\"go\" \"stop\"); position = (300 50); }\n"
                       "utility U { }\n"
                       "node B { states = (\"y\" \"n\"); subtype = \"x\"; mycomment = \"text\"; HR_State_1 = \"second\"; }\n"
                       "potential (A) { data = (0.2 0.3 0.5); }\n"
                       "potential (B | A) { data = ((2 2) (1 0) (0 1)); }\n"
                       "potential (U | B) { data = (5 -5); }\n",
                       HUGIN_FILETYPE));
    ASSERT_TRUE(net);
    EXPECT_STREQ(net->docn.comment, "About");
    Bnode_bn* a = Node(net.net, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->docn.title, "The A");
    ASSERT_EQ(a->getNumStates(), 3);
    EXPECT_EQ(StateName(a, 0), "low");
    // A label that isn't legal as a name, such as 1-5, or that repeats an earlier one gets a
    // made-up name. The original text is then kept as the state's title, so nothing from the file
    // is lost.
    EXPECT_EQ(StateName(a, 1)[0], 'N');
    EXPECT_NE(StateName(a, 2), "low");
    EXPECT_EQ(StateTitle(a, 1), "1-5");
    EXPECT_EQ(StateTitle(a, 2), "low");
    EXPECT_EQ(Node(net.net, "D")->kind, DECISION_NODE);
    Bnode_bn* u = Node(net.net, "U");
    EXPECT_EQ(u->kind, UTILITY_NODE);
    // A utility node's numbers are values and not probabilities, so they are stored one for each
    // state of its parent B, keep their sign and aren't normalised.
    ASSERT_NE(u->rel.determinv, nullptr);
    EXPECT_EQ(u->rel.determinv[1], -5);
    Bnode_bn* b = Node(net.net, "B");
    // Rows of counts are normalised: (2 2) has the total 4 and becomes 0.5 0.5, while the two rows
    // that already total 1 stay as written.
    EXPECT_FLOATS_NEAR(Cpt(b), (std::vector<float>{0.5f, 0.5f, 1, 0, 0, 1}));
    ASSERT_NE(b->rel.numcases, nullptr);   // the first row's total of 4 is kept as experience
    EXPECT_EQ(b->rel.numcases[0], 4);
    EXPECT_NE(Report(-3037), nullptr);   // subtype is skipped
    // Starts at -1 so that a length of 4 must have been set by the call. The text is then built
    // from pointer and length, so the check doesn't count on a terminating zero.
    int len = -1;
    const char* bytes = UserValueBytes_bn(b->userFields.lookup("mycomment"), &len);
    ASSERT_EQ(len, 4);
    EXPECT_EQ(std::string(bytes, 4), "text");
    // The number in HR_State_1 counts from zero, so the comment belongs to the second state, n.
    EXPECT_STREQ(b->var.statecomments ? b->var.statecomments[1] : "", "second");
    // Version 5 flips y: the node with the smaller y lies lower.
    EXPECT_GT(Centre(Node(net.net, "D")).y, Centre(a).y);
    EXPECT_EQ(LastErrorNumber(), 0);
}

TEST_F(ForeignTest, HuginNetFieldsAndErrors) {
    // Some of these values are unfit and give warnings, but each field stands alone and the ones
    // after it are still applied. A zoom of 200 is a percentage and becomes a magnification of
    // 2.0, and the last field has a different prefix yet must be recognised as well.
    NetHolder net(Read("net {\n HR_Propagate_Auto = \"2\";\n HR_Grid_X = \"abc\";\n HR_Font_Size = \"12\";\n"
                       " HR_Zoom_ZoomFactor = \"200\";\n HR_Node_Label_Style = \"1\";\n HRUNTIME_Grid_GridShow = \"1\";\n}\n"
                       "node A { states = (\"y\" \"n\"); }\n",
                       HUGIN_FILETYPE));
    ASSERT_TRUE(net);
    EXPECT_NE(Report(-3027), nullptr);
    EXPECT_TRUE(net->autoupdate);
    EXPECT_NE(Report(-3028), nullptr);
    Vnet_hv* v = net->vnets[0];
    EXPECT_EQ(v->nodeFont.size, 12);
    EXPECT_DOUBLE_EQ(v->magnification, 2.0);
    EXPECT_EQ(v->labeling, LABEL_NAME);
    EXPECT_TRUE(v->gridShown);
}

TEST_F(ForeignTest, HuginGroupsBecomeColouredNodesetStyles) {
    // Naming group 3 in the net block makes groups 0 to 3, so there are four styles. Group numbers
    // count from zero while the generated names count from one, which is why group 3 is called
    // Group_04.
    NetHolder net(Read("net { HR_Group_3_Color = \"12\"; }\n"
                       "node A { states = (\"y\" \"n\"); HR_Group = \"3\"; }\n"
                       "node B { states = (\"y\" \"n\"); HR_Group = \"9\"; }\n",
                       HUGIN_FILETYPE));
    ASSERT_TRUE(net);
    const std::vector<NodesetStyle> styles = UserStyles(net->vnets[0]);
    ASSERT_EQ(styles.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(styles[(size_t)i].name), "Group_0" + std::to_string(i + 1));
    const NodesetStyle& s3 = styles[3];
    EXPECT_EQ(s3.color[0], 0x00);
    EXPECT_EQ(s3.color[1], 0xFF);
    EXPECT_EQ(s3.color[2], 0xFF);
    // A node can't create a group by asking for it: B's group 9 is an error, and the four groups
    // stay as they were. The net is returned all the same.
    EXPECT_EQ(LastErrorNumber(), -4142);
    EXPECT_NE(LastErrorMesg().find("group index 9 for node 'B' is too high (there are 4 groups)"), std::string::npos);
}

TEST_F(ForeignTest, HuginGroupNamesAndHostileGroupNumbers) {
    // The names are separated by a tab, so this list sets up two groups. The huge group number
    // doesn't fit 32 bits, and the huge count would ask for two billion styles, so both have to be
    // refused before anything is sized by them.
    NetHolder net(Read("net { HR_Groups_GroupNames = \"First\tSecond one\"; HR_Group_99999999999_Name = \"x\";"
                       " HR_Groups_UserGroupsNo = \"2000000000\"; HR_Group_Name = \"y\"; HR_Group_1_Color = \"77\"; }\n"
                       "node A { states = (\"y\" \"n\"); HR_Group = \"2\"; HR_Grp = \"-1\"; }\n"
                       "node B { HR_Grp = \"x1\"; }\n",
                       HUGIN_FILETYPE));
    ASSERT_TRUE(net);
    const std::vector<NodesetStyle> styles = UserStyles(net->vnets[0]);
    // Still two: neither the huge number nor the huge count has added a style. The valid indexes
    // are 0 and 1, which makes A's group 2 the first one out of range.
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_STREQ(styles[0].name, "First");
    EXPECT_STREQ(styles[1].name, "Second_one");
    EXPECT_NE(Report(-5733), nullptr);   // the group number and count beyond 1000
    EXPECT_NE(Report(-2866), nullptr);
    EXPECT_NE(Report(-2868), nullptr);
    EXPECT_NE(Report(-4141), nullptr);
    EXPECT_NE(Report(-4131), nullptr);
    EXPECT_NE(Report(-4142), nullptr);   // group 2 of two groups
}

TEST_F(ForeignTest, HuginRepeatedStateAndGroupNamesAreNumberedPromptly) {
    // A few kilobytes of one repeated state name or group name once took
    // minutes: each repeat searched all the names before it for every number
    // it tried.
    const int n = 3000, groups = 1000;
    std::string states, names;
    for (int i = 0; i < n; ++i) states += " \"s\"";
    // The tab stands between names only. Putting one before the first would start the list with an
    // empty name.
    for (int i = 0; i < groups; ++i) names += i ? "\tg" : "g";
    std::string groupNames;
    for (int i = 0; i < 3; ++i) groupNames += "HR_Group_" + std::to_string(i) + "_Name = \"h\"; ";
    NetHolder net(Read("net { HR_Groups_GroupNames = \"" + names + "\"; " + groupNames + "}\n" +
                       "node A { states = (" + states + " ); }\n",
                       HUGIN_FILETYPE));
    ASSERT_TRUE(net);
    Bnode_bn* a = Node(net.net, "A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getNumStates(), n);
    // The first use keeps the plain name and numbering starts at 0 with the second, so state i is
    // called s followed by i - 1. The last, at index 2999, is s2998.
    EXPECT_EQ(StateName(a, 0), "s");
    EXPECT_EQ(StateName(a, 1), "s0");
    EXPECT_EQ(StateName(a, n - 1), "s" + std::to_string(n - 2));
    const std::vector<NodesetStyle> styles = UserStyles(net->vnets[0]);
    ASSERT_EQ(styles.size(), (size_t)groups);
    // Groups 0 to 2 renamed one by one: each unique among all the others.
    EXPECT_STREQ(styles[0].name, "h");
    EXPECT_STREQ(styles[1].name, "h0");
    EXPECT_STREQ(styles[2].name, "h1");
    // The names from the list were numbered before the three renames, so group 3 keeps the number
    // it got as the fourth g. Freeing g, g0 and g1 doesn't renumber the others.
    EXPECT_STREQ(styles[3].name, "g2");
    EXPECT_STREQ(styles[groups - 1].name, "g998");
}

TEST_F(ForeignTest, HuginTextsBeginningFFFEAreKeptInsideTheirCopies) {
    // A comment, label, state label and state comment of just the bytes FF FE:
    // the net takes such a text as UTF-16, so its copy must end with a whole
    // zero unit (a copy with one zero byte was read past).
    const std::string ff = "\xFF\xFE";
    NetHolder net(Read("net { HR_Desc = \"" + ff + "\"; }\nnode A { label = \"" + ff + "\"; states = (\"y\" \"" + ff +
                           "\"); HR_Desc = \"" + ff + "\"; HR_State_1 = \"" + ff + "\"; }\n",
                       HUGIN_FILETYPE));
    ASSERT_TRUE(net);
    Bnode_bn* a = Node(net.net, "A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->getNumStates(), 2);
    // The label has no character that could go into a name, yet the state must still end up with a
    // legal one, since other code finds states by their names.
    EXPECT_EQ(CheckLegalName_hv(a->var.statenames[1], 0xFF), 0) << StateName(a, 1);
}

TEST_F(ForeignTest, ParentsNamedAgainForAChildAreLinkedOnce) {
    // Each second link from one parent doubled the child's table: a header
    // of two dozen repeats, or as many blocks for one child, asked for
    // hundreds of megabytes from a few hundred bytes.
    std::string repeats;
    // With 24 separate links from a two-state parent the table would have 2 to the power 24, that
    // is 16777216 rows. Linked once, it has two.
    for (int i = 0; i < 24; ++i) repeats += i ? ", A" : "A";
    NetHolder dsc(Read("network N {\nnode A { type : discrete [2] = { \"y\", \"n\" }; }\n"
                       "node B { type : discrete [2] = { \"y\", \"n\" }; }\n"
                       "probability ( B | " + repeats + " ) { default : 0.5, 0.5; }\n"
                       "probability ( B | A ) { (0) : 0.1, 0.9; (1) : 0.2, 0.8; }\n"
                       "probability ( B | A ) { (1) : 0.3, 0.7; }\n}\n",
                       DSC_FILETYPE));
    ASSERT_TRUE(dsc);
    Bnode_bn* b = Node(dsc.net, "B");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->preds.num(), 1);
    EXPECT_NE(Report(-5865), nullptr);
    // Later blocks for the same child write into the same table. The second block replaces the
    // default in both rows and the third replaces only row (1), so row (0) keeps 0.1, 0.9 from the
    // second.
    EXPECT_FLOATS_NEAR(Cpt(b), (std::vector<float>{0.1f, 0.9f, 0.3f, 0.7f}));
    // Without this the -5865 from the DSC net would still be pending and would satisfy the same
    // check for the Hugin net below.
    ClearErrors_ihv(*env, XXX_ERR, false);

    std::string potentials;
    for (int i = 0; i < 24; ++i) potentials += "potential (B | A) { data = ((0.1 0.9) (0.2 0.8)); }\n";
    NetHolder hugin(Read("net { }\nnode A { states = (\"y\" \"n\"); }\nnode B { states = (\"y\" \"n\"); }\n" + potentials,
                         HUGIN_FILETYPE));
    ASSERT_TRUE(hugin);
    b = Node(hugin.net, "B");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->preds.num(), 1);
    EXPECT_NE(Report(-5865), nullptr);
    EXPECT_FLOATS_NEAR(Cpt(b), (std::vector<float>{0.1f, 0.9f, 0.2f, 0.8f}));
}

TEST_F(ForeignTest, HuginUserFieldNamesBeginningWithTheMarkerAreLeftOut) {
    // A node attribute becomes a user field of its name; a name that begins
    // with the bytes FF FE would be taken for UTF-16 by the net and read past
    // its one zero byte (and one that begins FE FF could not be read back
    // from a net file).  Such a field is left out with a warning; the fields
    // around it are read.
    const char* names[] = {"\xFF\xFEq", "\xFF\xFE", "\xFE\xFFqr", "\xFF\xFE\xFF\xFE"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        NetHolder net(Read(std::string("net { }\nnode A { states = (\"y\" \"n\"); before = \"1\"; ") + name +
                               " = \"v\"; after = \"2\"; }\n",
                           HUGIN_FILETYPE));
        ASSERT_TRUE(net);
        Bnode_bn* a = Node(net.net, "A");
        ASSERT_NE(a, nullptr);
        EXPECT_NE(Report(-5925), nullptr);
        EXPECT_EQ(a->userFields.num(), 2);
        EXPECT_NE(a->userFields.lookup("before"), nullptr);
        EXPECT_NE(a->userFields.lookup("after"), nullptr);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    // Found by fuzzing: such names among texts of only the marker bytes.
    const std::string found =
        "net { comme'nt = \"\xFF\xFE\"\"\xFF\xFE\"); HR_Desc = \"\xFF\xFE\xCC; HR_State_0 = \xFF\xFF\xFF(?\"; }\n"
        "node A { labe. = \"\xFF\xFEy\" \"\xFF\xFEzzzzzzzzzzzzzzzzzzzzzzzHR_State_0 = \xFF\xFF\xFF(?\"\xFF\xFE\"; }\n";
    // The quotes in this text don't balance, so what is read from it isn't pinned down and the net
    // isn't checked; the holder copes with null. What matters is that reading comes to an end and
    // gives the warning.
    NetHolder net(Read(found, HUGIN_FILETYPE));
    EXPECT_NE(Report(-5925), nullptr);
}

TEST_F(ForeignTest, HuginUnknownChildSkipsBlockAndReadsOn) {
    // Three separate faults, each followed by something sound: a table for an unknown child, a
    // block of an unknown kind and a table with a row too many. The reader has to find the end of
    // each faulty block correctly, or B or A's last table would be lost.
    NetHolder net(Read("net { }\nnode A { states = (\"y\" \"n\"); }\n"
                       "potential (Q | A) { data = ((0.5 0.5) (0.5 0.5)); }\n"
                       "widget W { a = \"1\"; }\n"
                       "node B { states = (\"y\" \"n\"); }\n"
                       "potential (B | A) { data = ((0.1 0.9) (0.2 0.8) (0.3 0.7)); }\n"
                       "potential (A) { data = (0.3 0.7); }\n",
                       HUGIN_FILETYPE));
    ASSERT_TRUE(net);
    EXPECT_NE(Report(-3030), nullptr);
    EXPECT_NE(Report(-3040), nullptr);
    EXPECT_NE(Report(-5734), nullptr);   // three rows for two
    EXPECT_NE(Node(net.net, "B"), nullptr);
    // A table with the wrong number of rows is dropped as a whole; its first two rows aren't used
    // even though they would fit.
    EXPECT_FALSE(Node(net.net, "B")->rel.hasCPT());
    EXPECT_FLOATS_NEAR(Cpt(Node(net.net, "A")), (std::vector<float>{0.3f, 0.7f}));
}

TEST_F(ForeignTest, HuginVersion6ClassBlock) {
    // Here the nodes and potentials stand inside the class block's own braces, whereas in the net
    // form they follow the block. The class name becomes the net's name.
    NetHolder net(Read("class Cls {\n inputs = ();\n node_size = (80 40);\n"
                       " node X { states = (\"a\" \"b\"); position = (0 0); }\n"
                       " node Y { states = (\"a\" \"b\"); position = (100 200); }\n"
                       " potential (Y | X) { data = ((0.9 0.1) (0.4 0.6)); }\n}\n",
                       HUGIN_FILETYPE));
    ASSERT_TRUE(net);
    EXPECT_STREQ(net->name, "Cls");
    EXPECT_EQ(net->nodes.num(), 2);
    // Version 6 does not flip: the larger y lies lower.
    EXPECT_GT(Centre(Node(net.net, "Y")).y, Centre(Node(net.net, "X")).y);
    EXPECT_FLOATS_NEAR(Cpt(Node(net.net, "Y")), (std::vector<float>{0.9f, 0.1f, 0.4f, 0.6f}));
}

// ---- DSC ---------------------------------------------------------------------

TEST_F(ForeignTest, DscWithoutNetworkKeyword) {
    // The node is well formed by itself, so the refusal comes from the absent opening keyword, and
    // it comes before any net is made.
    EXPECT_EQ(Read("node A { type : discrete [2] = {\"a\", \"b\"}; }", DSC_FILETYPE), nullptr);
    EXPECT_EQ(LastErrorNumber(), -4025);
}

TEST_F(ForeignTest, DscNodesStatesAndWarnings) {
    // This header has no braces at all, and the nodes simply follow it. A's list of states ends in
    // a comma, which must not count as a fourth, empty state.
    NetHolder net(Read("belief network \"Small one\"\n"
                       "node A { name: \"Alpha\"; type : discrete [ 3 ] = { \"a\", \"b\", \"c\", }; }\n"
                       "node B { type : discrete [ 3 ] = { \"a\", \"b\" }; position = (10, 20); label = L1; }\n"
                       "node C { type : continuous; colour = red; }\n"
                       "node D { type : discrete [2] = { \"x y\", \"z\" }; }\n",
                       DSC_FILETYPE));
    ASSERT_TRUE(net);
    EXPECT_STREQ(net->name, "Small_one");
    Bnode_bn* a = Node(net.net, "A");
    ASSERT_EQ(a->getNumStates(), 3);
    EXPECT_EQ(StateName(a, 2), "c");
    EXPECT_STREQ(a->docn.title, "Alpha");
    Bnode_bn* b = Node(net.net, "B");
    ASSERT_EQ(b->getNumStates(), 3);
    // When the declared count and the list of names disagree, the count wins and all the names are
    // dropped, since it isn't known which state lacks one.
    EXPECT_EQ(StateName(b, 0), "");
    rept_hv* w = Report(-4010);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(Mesg(w).find("supposed to be 3 states, but there are 2 state names"), std::string::npos);
    EXPECT_EQ(Node(net.net, "C")->var.discrete, CONTINUOUS_VAR);
    EXPECT_NE(Report(-4012), nullptr);
    EXPECT_EQ(StateTitle(Node(net.net, "D"), 0), "x y");
}

TEST_F(ForeignTest, DscRowsNormalisedAndDefaultFillsTheRest) {
    // A's 0.2, 0.6 totals 0.8 and becomes 0.25, 0.75. In C's table the rows are given out of order
    // and two of the six are named: (0, 2) is row 0 * 3 + 2 = 2 and (1, 0) is row 3. The other
    // four take the default.
    NetHolder net(Read("network N {\n"
                       "node A { type : discrete [2] = { \"a0\", \"a1\" }; }\n"
                       "node B { type : discrete [3] = { \"b0\", \"b1\", \"b2\" }; }\n"
                       "node C { type : discrete [2] = { \"c0\", \"c1\" }; }\n"
                       "probability ( A ) { 0.2, 0.6; }\n"
                       "probability ( C | A, B ) {\n default : 0.5, 0.5;\n (1, 0) : 0.1, 0.9;\n (0, 2) : 3, 1;\n }\n"
                       "probability ( Q | A ) { (0) : 1, 0; }\n"
                       "probability ( B | A ) { (0) : 1, 0, 0; (5) : 0, 1, 0; (1) : 0, 0, 1; }\n"
                       "}\n",
                       DSC_FILETYPE));
    ASSERT_TRUE(net);
    EXPECT_FLOATS_NEAR(Cpt(Node(net.net, "A")), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_FLOATS_NEAR(Cpt(Node(net.net, "C")),
                       (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.25f, 0.1f, 0.9f, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_NE(Report(-4016), nullptr);
    EXPECT_NE(Report(-5735), nullptr);   // the row (5) lies outside A's two states
    EXPECT_NE(Report(-4028), nullptr);   // the network's closing brace
    // The out-of-range row ends its block: the row after it is not read.
    std::vector<float> b = Cpt(Node(net.net, "B"));
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[0], 1);
}

TEST_F(ForeignTest, DscBadRowsAreReportedAndReadingGoesOn) {
    // The faults are too many entries for A, a row without its colon, a row with a negative entry
    // and a header without the bar between child and parents. Each has to leave its report, so
    // none of them may stop the reading of the blocks after it.
    NetHolder net(Read("network N { }\n"
                       "node A { type : discrete [2] = { \"a0\", \"a1\" }; }\n"
                       "node B { type : discrete [2] = { \"b0\", \"b1\" }; }\n"
                       "probability ( A ) { 0.5, 0.5, 0.1; }\n"
                       "probability ( B | A ) { (0) 0.5, 0.5; (1) : -1, 2; }\n"
                       "probability ( B A ) { }\n",
                       DSC_FILETYPE));
    ASSERT_TRUE(net);
    EXPECT_NE(Report(-4034), nullptr);   // too many entries; a negative entry
    EXPECT_NE(Report(-4024), nullptr);
    EXPECT_NE(Report(-4019), nullptr);
}

// A row with a negative entry or an impossibility marker is repaired, not
// refused: the negative entry becomes undefined (the others normalised), a
// row marked impossible becomes zeros, each with warning -4034 where the row
// was faulty, and the rows after it in the block are read.
TEST_F(ForeignTest, DscNegativeAndImpossibleRowsAreRepairedAndTheBlockReadOn) {
    struct Case {
        const char* row;             // the row for A = 0
        std::vector<float> stored;   // what it becomes
        bool warned;                 // whether -4034 is given
    };
    // A short name for the marker that stands for an undefined entry. In the first case the other
    // two entries total 3, so 2 and 1 become 2/3 and 1/3.
    const float U = UndefFloat_hv;
    const Case cases[] = {
        {"-1, 2, 1", {U, 2.f / 3, 1.f / 3}, true},
        {"0.5, -0.5, 0.2", {0.5f / 0.7f, U, 0.2f / 0.7f}, true},
        {"@imposs, @imposs, @imposs", {0, 0, 0}, false},
        {"@imposs", {0, 0, 0}, true},               // too few entries, filled impossible
        {"@imposs, 0.5, 0.5", {0, 0, 0}, true},     // impossible mixed with probabilities
        {"-0.0, 0, 1", {0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Clears the previous case's -4034, which would otherwise make a case that expects no
        // warning fail.
        ClearErrors_hv(CurEnv_hv, XXX_ERR);
        NetHolder net(Read(std::string("network N {\n"
                                       "node A { type : discrete [2] = { \"a0\", \"a1\" }; }\n"
                                       "node B { type : discrete [3] = { \"b0\", \"b1\", \"b2\" }; }\n"
                                       "probability ( B | A ) { (0) : ") +
                               c.row + "; (1) : 0.2, 0.3, 0.5; }\n"
                                       "probability ( A ) { 0.4, 0.6; }\n}\n",
                           DSC_FILETYPE));
        ASSERT_TRUE(net);
        EXPECT_EQ(LastError(), nullptr) << LastErrorMesg();
        const std::vector<float> b = Cpt(Node(net.net, "B"));
        ASSERT_EQ(b.size(), 6u);
        for (size_t i = 0; i < 3; ++i) {
            // The undefined marker must match exactly; a tolerance makes sense only for real
            // probabilities.
            if (c.stored[i] == U) {
                EXPECT_EQ(b[i], U) << i;
            } else {
                EXPECT_NEAR(b[i], c.stored[i], 1e-6) << i;
            }
        }
        // The row for A = 1 and the separate block for A both come after the faulty row, so right
        // values here show that reading went on within the block and past it.
        EXPECT_FLOATS_NEAR(std::vector<float>(b.begin() + 3, b.end()), (std::vector<float>{0.2f, 0.3f, 0.5f}));
        EXPECT_FLOATS_NEAR(Cpt(Node(net.net, "A")), (std::vector<float>{0.4f, 0.6f}));
        rept_hv* w = Report(-4034);
        EXPECT_EQ(w != nullptr, c.warned);
        if (w) {
            EXPECT_EQ(w->severity, WARNING_ERR);
        }
    }
}

// A node's label and category each name a nodeset (made legal) that the node
// joins; a name the nodesets refuse costs only that membership.
TEST_F(ForeignTest, DscLabelAndCategoryPutTheNodeIntoNodesets) {
    // Label and category are given with and without quotes, and both forms must work. C has a
    // refused label and a usable category, which shows that the refusal doesn't also cost the
    // other membership.
    NetHolder net(Read("network N {\n"
                       "node A { type : discrete [2] = { \"a0\", \"a1\" }; label = \"Risk factor\"; "
                       "category = Inputs; }\n"
                       "node B { type : discrete [2] = { \"b0\", \"b1\" }; category = \"Inputs\"; }\n"
                       "node C { type : discrete [2] = { \"c0\", \"c1\" }; label = SystemHV; category = \"2nd\"; }\n"
                       "node D { type : discrete [2] = { \"d0\", \"d1\" }; }\n"
                       "}\n",
                       DSC_FILETYPE));
    ASSERT_TRUE(net);
    Bnode_bn *a = Node(net.net, "A"), *b = Node(net.net, "B"), *c = Node(net.net, "C"), *d = Node(net.net, "D");
    ASSERT_TRUE(a && b && c && d);
    EXPECT_TRUE(IsMemberOfNodeset_ibn(a, "Risk_factor"));
    EXPECT_TRUE(IsMemberOfNodeset_ibn(a, "Inputs"));
    EXPECT_TRUE(IsMemberOfNodeset_ibn(b, "Inputs"));
    EXPECT_FALSE(IsMemberOfNodeset_ibn(b, "Risk_factor"));
    EXPECT_TRUE(IsMemberOfNodeset_ibn(c, "_nd")) << "a leading digit is made legal";
    EXPECT_FALSE(IsMemberOfNodeset_ibn(d, "Inputs"));
    // The refused name must not leave an empty nodeset behind, and the checks below pin the report
    // as a warning and not an error.
    EXPECT_EQ(net.net->findNodesetNamed("SystemHV"), nullptr);
    rept_hv* w = Report(-2743);
    ASSERT_NE(w, nullptr) << "a built-in nodeset name is refused";
    EXPECT_EQ(w->severity, WARNING_ERR);
    EXPECT_EQ(LatestReport(ERROR_ERR, -2743), nullptr);
}

// An escape word the reader does not know leaves its entry undefined with a
// warning; the row and the blocks after it are read on.
TEST_F(ForeignTest, DscUnknownEscapeInARowLeavesTheEntryUndefined) {
    // One row has an unknown escape and another the known @undef, so the two can be told apart:
    // both entries end up undefined, but only the first word is reported.
    NetHolder net(Read("network N {\n"
                       "node A { type : discrete [3] = { \"a0\", \"a1\", \"a2\" }; }\n"
                       "node B { type : discrete [2] = { \"b0\", \"b1\" }; }\n"
                       "probability ( A ) { 0.2, @maybe, 0.3; }\n"
                       "probability ( B | A ) { (0) : 0.1, 0.9; (1) : @undef, 0.8; (2) : 0.3, 0.7; }\n"
                       "}\n",
                       DSC_FILETYPE));
    ASSERT_TRUE(net);
    rept_hv* w = Report(-3006);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->severity, WARNING_ERR);
    EXPECT_NE(Mesg(w).find("@maybe"), std::string::npos) << Mesg(w);
    EXPECT_EQ(Report(-4022), nullptr);
    const std::vector<float> a = Cpt(Node(net.net, "A"));
    ASSERT_EQ(a.size(), 3u);
    // The entries around the undefined one stay as written, 0.2 and 0.3. This differs from a row
    // with a negative entry, whose remaining entries are normalised.
    EXPECT_FLOAT_EQ(a[0], 0.2f);
    EXPECT_EQ(a[1], UndefFloat_hv);
    EXPECT_FLOAT_EQ(a[2], 0.3f);
    const std::vector<float> b = Cpt(Node(net.net, "B"));
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[2], UndefFloat_hv) << "@undef is no unknown escape";
    EXPECT_FLOAT_EQ(b[4], 0.3f) << "the rows after it are read";
    EXPECT_FLOAT_EQ(b[5], 0.7f);
}

}   // namespace

namespace {

TEST_F(ForeignTest, ALabelTakenByAnotherNodeBecomesTheTitleOfTheRenamedNode) {
    Bnet_bn* net = NewVBNet("Labels", false, false);
    net->newNode("A", 2);
    Bnode_bn* b = net->newNode("B", 2);
    // A true result says that the label couldn't simply become the name and was kept as the title.
    // B must get some new name here, as two nodes of one net can't both be called A.
    EXPECT_TRUE(ForeignNodeLabel(*b, "A"));
    EXPECT_STRNE(b->getName(), "A");
    ASSERT_NE(b->docn.title, nullptr);
    EXPECT_STREQ(b->docn.title, "A");
    EXPECT_FALSE(ForeignNodeLabel(*b, "Free")) << "a free legal label is just the name";
    EXPECT_STREQ(b->getName(), "Free");
    delete net;
}

}  // namespace

namespace {

// A heap block of exactly these bytes: the address sanitizer sees any read
// past it, and any use after the reader frees it.
char* Exact(const char* bytes, size_t n) {
    // Here n counts the terminating zero, so "low" needs 4. The block has no spare bytes behind
    // it, and the caller frees it with delete[].
    char* out = new char[n];
    std::memcpy(out, bytes, n);
    return out;
}

TEST_F(ForeignTest, LabelFormsLeaveTheReadersTextsWithTheReader) {
    Bnet_bn* net = NewVBNet("Labels", false, false);
    Bnode_bn* a = net->newNode("A", 2);
    // The null entry stands for a state without a label. It still counts, so the node ends up with
    // three states.
    char* texts[3] = {Exact("low", 4), Exact("high one", 9), nullptr};
    ASSERT_EQ(ForeignStatesToLabels(*a, texts, 3, true), Okay_rept_hv);
    // Freed before any check, so a title or name that merely pointed into these texts would be
    // read after its memory is gone. The node must hold its own copies.
    delete[] texts[0];
    delete[] texts[1];
    ASSERT_EQ(a->getNumStates(), 3);
    ASSERT_NE(a->var.statetitles, nullptr);
    EXPECT_STREQ(a->var.statetitles[1], "high one");
    EXPECT_STREQ(a->var.statenames[1], "high_one");
    // An 8-bit label that happens to begin with the UTF-16 marker is read to
    // its own end, and gives a legal name and a title.
    char* odd = Exact("\xFF\xFE" "z", 4);
    EXPECT_TRUE(ForeignNodeLabel(*a, odd));
    delete[] odd;
    EXPECT_STREQ(a->getName(), "z");
    ASSERT_NE(a->docn.title, nullptr);
    EXPECT_STREQ(a->docn.title, "z");
    char* label = Exact("my net", 7);
    ForeignNetLabel(*net, label);
    delete[] label;
    EXPECT_STREQ(net->name, "my_net");
    ASSERT_NE(net->docn.title, nullptr);
    EXPECT_STREQ(net->docn.title, "my net");
    // A null label must be accepted and leave the name set just before as it is.
    ForeignNetLabel(*net, nullptr);
    EXPECT_STREQ(net->name, "my_net") << "no label, no change";
    delete net;
}

}  // namespace

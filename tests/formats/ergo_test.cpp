// Reading the first, simple Ergo format: sections of counts, parents,
// tables, names, state names and positions; the errors that end a read and
// the counts that no text could hold.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "formats/foreign.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/pottable.h"
#include "foundation/names.h"
#include "textio/inchannel.h"
#include "visual/vnet.h"

namespace {

class ErgoTest : public StartedLibraryTest {
protected:
    std::unique_ptr<Bnet_bn> net;
    rept_hv* result = nullptr;
    std::string printed;

    // Reads `text` into a fresh net; the parser's result is kept.
    Bnet_bn& Read(const std::string& text) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        ScreenOn();
        net.reset(NewVBNet("ergo", false, false));
        InChannel_CString_hv ch(text.c_str(), (int64_t)text.size(), "test.erg");
        StartOutput();
        result = ParseErgoFile(ch, *net);
        printed = Output();
        return *net;
    }
    Bnode_bn* Node(int i) { return net->nodes.num() > i ? net->nodes[i] : nullptr; }
    int ResultNumber() const { return result ? result->number : 0; }
    std::string ResultMesg() const { return result && result->mesg ? result->mesg : ""; }
    static std::vector<float> Table(const Bnode_bn& n, int count) {
        const float* t = n.rel.probs ? n.rel.probs->data : nullptr;
        return t ? std::vector<float>(t, t + count) : std::vector<float>{};
    }
};

// Two variables of 2 and 3 states, the second a child of the first, with
// comments, names, state names and positions.
const char* const kTwo =
    "/* a small net */ 2\n"
    "2 3\n"
    "0\n"
    "1 1\n"
    "2 1 3\n"
    "6 1 1 2 0 0 5\n"
    "Rain Wet\n"
    "yes no  dry damp soaked\n"
    "100 50  300 250\n";

TEST_F(ErgoTest, ReadsNodesLinksNormalisedRowsNamesAndPositions) {
    Bnet_bn& n = Read(kTwo);
    ASSERT_EQ(n.nodes.num(), 2);
    EXPECT_FALSE(result && result->severity >= ERROR_ERR) << ResultMesg();
    Bnode_bn* rain = Node(0);
    Bnode_bn* wet = Node(1);
    EXPECT_STREQ(rain->getName(), "Rain");
    EXPECT_STREQ(wet->getName(), "Wet");
    ASSERT_EQ(wet->preds.num(), 1);
    EXPECT_EQ(wet->preds[0], rain);
    ASSERT_EQ(wet->getNumStates(), 3);
    EXPECT_STREQ(wet->var.statenames[2], "soaked");
    EXPECT_STREQ(rain->var.statenames[0], "yes");
    // Read as two rows of three, each divided by its sum.
    std::vector<float> expected = {0.25f, 0.25f, 0.5f, 0, 0, 1};
    std::vector<float> got = Table(*wet, 6);
    ASSERT_EQ(got.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[(size_t)i], expected[(size_t)i], 1e-6) << i;
    std::vector<float> root = Table(*rain, 2);
    ASSERT_EQ(root.size(), 2u);
    EXPECT_NEAR(root[0], 0.25, 1e-6);
    Vnode_hv* vn = GetVnode(wet, nullptr);
    ASSERT_NE(vn, nullptr);
    EXPECT_EQ(vn->centre, coord_hv(300, 250));
    EXPECT_EQ(printed, "");
}

TEST_F(ErgoTest, ErrorsEndTheReadAndKeepTheNodesMadeSoFar) {
    struct Case {
        const char* text;
        int number;
        int nodes;
        const char* mesg;   // a part of the message
    } cases[] = {
        {"Ergo 1.0\n", -3469, 0, "File does not start in the original simple Ergo format"},
        {"-2\n", -3469, 0, "newer Ergo format (.ent)"},
        {"2\n2 2\n0\n1 0\n", -2316, 2, "parent is declared as 0, but that is out-of-bounds"},
        {"2\n2 2\n0\n1 3\n", -2316, 2, "parent is declared as 3, but that is out-of-bounds"},
        {"2\n2 3\n0\n1 1\n2 .5 .5\n5 1 1 1 1 1\n", -2317, 2, "5 probabilities for >-node 1, but expected 6"},
    };
    for (const Case& c : cases) {
        Bnet_bn& n = Read(c.text);
        EXPECT_EQ(ResultNumber(), c.number) << c.text;
        EXPECT_NE(ResultMesg().find(c.mesg), std::string::npos) << c.text << ": " << ResultMesg();
        EXPECT_EQ(n.nodes.num(), c.nodes) << c.text;
    }
    // The out-of-bounds parent names the child.
    Read("2\n2 2\n0\n1 3\n");
    EXPECT_NE(ResultMesg().find(Node(1)->getName()), std::string::npos) << ResultMesg();
}

TEST_F(ErgoTest, IllegalAndRepeatedNamesBecomeLegalAndUniqueKeepingTheTextAsTitle) {
    Bnet_bn& n = Read("2\n2 2\n0 0\n2 1 1 2 1 1\nRain \"Wet Grass\"\nyes yes  1st 2nd\n0 0 0 0\n");
    ASSERT_EQ(n.nodes.num(), 2);
    Bnode_bn* rain = Node(0);
    Bnode_bn* grass = Node(1);
    EXPECT_STREQ(grass->docn.title, "Wet Grass");
    EXPECT_NE(std::string(grass->getName()), "Wet Grass");
    EXPECT_EQ(CheckLegalName_hv(grass->getName(), 0xFF), 0) << grass->getName();
    EXPECT_NE(printed.find(std::string("Node renamed:  Wet Grass  ->  ") + grass->getName() +
                           "   (but it is titled with the old name)\n"),
              std::string::npos)
        << printed;
    // Two states both called yes: the second gets a unique name and the title.
    EXPECT_STREQ(rain->var.statenames[0], "yes");
    ASSERT_NE(rain->var.statenames[1], nullptr);
    EXPECT_STRNE(rain->var.statenames[1], "yes");
    ASSERT_NE(rain->var.statetitles, nullptr);
    EXPECT_STREQ(rain->var.statetitles[1], "yes");
    EXPECT_NE(printed.find(std::string("State of node Rain renamed:  yes  ->  ") + rain->var.statenames[1]),
              std::string::npos)
        << printed;
    // States that begin with a digit are made legal too.
    EXPECT_STREQ(grass->var.statetitles[0], "1st");
}

TEST_F(ErgoTest, ManyRepeatedStateNamesAreNumberedInTurnPromptly) {
    // A few kilobytes naming thousands of states alike once took minutes:
    // each repeat searched all the names before it for every number tried.
    const int n = 3000;
    std::string text = "1\n" + std::to_string(n) + "\n0\n" + std::to_string(n);
    for (int i = 0; i < n; ++i) text += " 1";
    text += "\nA\n";
    for (int i = 0; i < n; ++i) text += " s";
    text += "\n0 0\n";
    Bnet_bn& net = Read(text);
    ASSERT_EQ(net.nodes.num(), 1);
    Bnode_bn* a = Node(0);
    ASSERT_EQ(a->getNumStates(), n);
    EXPECT_STREQ(a->var.statenames[0], "s");
    EXPECT_STREQ(a->var.statenames[1], "s0");
    EXPECT_STREQ(a->var.statenames[n - 1], ("s" + std::to_string(n - 2)).c_str());
    EXPECT_STREQ(a->var.statetitles[n - 1], "s");
}

// Words that begin with the bytes FF FE, as UTF-16 texts do, become titles
// (never names) and are read inside their copies.
TEST_F(ErgoTest, WordsBeginningLikeUtf16BecomeTitlesSafely) {
    Bnet_bn& n = Read("1\n2\n0\n2 1 1\n\xFF\xFE\n\xFF\xFE ok\n0 0\n");
    ASSERT_EQ(n.nodes.num(), 1);
    EXPECT_EQ(CheckLegalName_hv(Node(0)->getName(), 0xFF), 0) << Node(0)->getName();
    EXPECT_STREQ(Node(0)->var.statenames[1], "ok");
}

TEST_F(ErgoTest, UnreadableTableNumberIsUndefinedAndItsRowLeftAsRead) {
    // A word that is no number, and the number reader's special words for
    // impossible and undefined, which are no probabilities either.
    for (const char* word : {"zz", "x", "?"}) {
        Bnet_bn& n = Read(std::string("2\n2 2\n0\n1 1\n2 1 3\n4 1 ") + word + " 2 2\nA B\na b c d\n0 0 0 0\n");
        ASSERT_EQ(n.nodes.num(), 2) << word;
        std::vector<float> t = Table(*Node(1), 4);
        ASSERT_EQ(t.size(), 4u) << word;
        EXPECT_FLOAT_EQ(t[0], 1) << word;
        EXPECT_EQ(t[1], UndefFloat_hv) << word;
        EXPECT_FLOAT_EQ(t[2], 0.5f) << word;
        EXPECT_FLOAT_EQ(t[3], 0.5f) << word;
        // The names after the table are read in their places.
        EXPECT_STREQ(Node(1)->getName(), "B") << word;
    }
    Read("2\n2 2\n0\n1 1\n2 1 3\n4 1 zz 2 2\nA B\na b c d\n0 0 0 0\n");
    EXPECT_NE(LatestReport(ERROR_ERR), nullptr);
}

TEST_F(ErgoTest, CountsNoTextCouldHoldAreRefusedAtOnce) {
    const char* texts[] = {
        "2000000000\n2 2\n",                    // variables
        "1\n2000000000\n",                      // states
        "2\n2 2\n2000000000 1 1\n",             // parents
        "1\n2\n0\n2000000000 1 1\n",            // probabilities that cannot be there
    };
    for (const char* text : texts) {
        auto start = std::chrono::steady_clock::now();
        Bnet_bn& n = Read(text);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(secs, 2.0) << text;
        ASSERT_NE(result, nullptr) << text;
        EXPECT_GE(result->severity, ERROR_ERR) << text;
        EXPECT_LE(n.nodes.num(), 2) << text;
    }
    // The probabilities one declares to be there but are not are an error
    // only where the count is wrong; a right count with the text ended early
    // leaves the rest undefined.
    Bnet_bn& n = Read("1\n2\n0\n2 1");
    ASSERT_EQ(n.nodes.num(), 1);
    std::vector<float> t = Table(*Node(0), 2);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1], UndefFloat_hv);
}

TEST_F(ErgoTest, EmptyOrCountOnlyTextsMakeNoNodes) {
    Read("");
    EXPECT_EQ(ResultNumber(), -3469);
    EXPECT_EQ(net->nodes.num(), 0);
    Read("0\n");
    EXPECT_EQ(net->nodes.num(), 0);
    EXPECT_FALSE(result && result->severity >= ERROR_ERR);
}

// Through the foreign-file entry: a text with no node gives no net, a read
// that failed after nodes were made keeps them with the error pending.
TEST_F(ErgoTest, EntryKeepsPartialNetsAndRefusesEmptyOnes) {
    const std::string word = "Ergo 1.0\n";
    EXPECT_EQ(ReadForeignNetText_hv(word.c_str(), (int64_t)word.size(), "/tmp/x.erg", 15), nullptr);
    EXPECT_NE(LatestReport(ERROR_ERR, -3469), nullptr);

    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string partial = "2\n2 2\n0\n1 3\n";
    Bnet_bn* kept = ReadForeignNetText_hv(partial.c_str(), (int64_t)partial.size(), "/tmp/two.parts.erg", 15);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->nodes.num(), 2);
    EXPECT_NE(LatestReport(ERROR_ERR, -2316), nullptr);
    CloseBnetAndFree(kept);

    ClearErrors_ihv(*env, XXX_ERR, false);
    Bnet_bn* whole = ReadForeignNetText_hv(kTwo, (int64_t)std::strlen(kTwo), "/tmp/rain.erg", 15);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->nodes.num(), 2);
    EXPECT_EQ(LatestReport(ERROR_ERR), nullptr) << LastErrorMesg();
    CloseBnetAndFree(whole);
}

}  // namespace

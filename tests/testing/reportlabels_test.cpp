// Labels in reports: state error texts, the labelings by name and title,
// HTML escaping of users' texts, state label lists with their separators,
// and link labels with delay ranks and placeholder parents.
#include <gtest/gtest.h>

#include <string>

#include "model/bnode.h"
#include "support/net_fixture.h"
#include "testing/reportlabels.h"
#include "textio/FileStr.h"

namespace {

class ReportLabelsTest : public NetTest {
protected:
    ReportLabelsTest() : NetTest("L") {}
    static std::string Str(const FileStr& s) { return std::string(s.start ? s.start : "", (size_t)s.num()); }
    template <class F>
    static std::string Plain(F&& write) {
        FileStr out;
        write(out);
        return Str(out);
    }
    template <class F>
    static std::string Html(F&& write) {
        FileStr out;
        out.mode = HTML_FILESTR_MODE;
        write(out);
        return Str(out);
    }
};

TEST_F(ReportLabelsTest, BadStates) {
    Bnode_bn* n = net->newNode("N", 3);
    Bnode_bn* cont = net->newNode("K", 0);
    struct {
        const Bnode_bn* node;
        int state;
        const char* text;
    } cases[] = {{n, -1, "err_oor"}, {n, 3, "err_oor"}, {cont, 0, "err_cont"}};
    for (auto c : cases) {
        EXPECT_EQ(Plain([&](FileStr& o) { ReportStateLabel(o, *c.node, c.state, REPORT_LABEL_NAME, nullptr); }), c.text);
        EXPECT_EQ(Plain([&](FileStr& o) { ReportStateLabel2(o, *c.node, c.state, REPORT_LABEL_NAME, nullptr); }), "");
    }
}

TEST_F(ReportLabelsTest, NamesAndTitles) {
    Bnode_bn* named = net->newNode("Named", 2);
    SetNodeStateNames_bn(named, "lo,hi");
    SetNodeStateTitle_bn(named, 0, "Low one");
    Bnode_bn* bare = net->newNode("Bare", 2);
    SetNodeStateTitle_bn(bare, 1, "Second");
    ClearErrors_ihv(*env, XXX_ERR, false);
    auto state = [](const Bnode_bn* nd, int s, int labeling) {
        return Plain([&](FileStr& o) { ReportStateLabel(o, *nd, s, labeling, nullptr); });
    };
    EXPECT_EQ(state(named, 0, REPORT_LABEL_NAME_TITLE), "lo");
    EXPECT_EQ(state(bare, 1, REPORT_LABEL_NAME_TITLE), "Second");
    EXPECT_EQ(state(named, 0, REPORT_LABEL_TITLE), "Low one");
    EXPECT_EQ(state(named, 1, REPORT_LABEL_TITLE), "");
    // Labeling 3 is the default for the variant without error texts.
    EXPECT_EQ(Plain([&](FileStr& o) { ReportStateLabel2(o, *named, 0, REPORT_LABEL_NAME_TITLE, nullptr); }),
              state(named, 0, REPORT_LABEL_DEFAULT));
    // A node without a title writes nothing, in HTML too.
    EXPECT_EQ(Html([&](FileStr& o) { ReportNodeLabel(o, *bare, REPORT_LABEL_TITLE, nullptr); }), "");
}

TEST_F(ReportLabelsTest, TitlesEscapedOnlyInHtml) {
    Bnode_bn* n = net->newNode("N", 2);
    SetNodeTitle_bn(n, "a<b & c");
    SetNodeStateTitle_bn(n, 0, "x<y");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(Html([&](FileStr& o) { ReportNodeLabel(o, *n, REPORT_LABEL_TITLE, nullptr); }), "a&#60;b &#38; c");
    EXPECT_EQ(Plain([&](FileStr& o) { ReportNodeLabel(o, *n, REPORT_LABEL_TITLE, nullptr); }), "a<b & c");
    EXPECT_EQ(Html([&](FileStr& o) { ReportStateLabel(o, *n, 0, REPORT_LABEL_TITLE, nullptr); }), "x&#60;y");
    EXPECT_EQ(Plain([&](FileStr& o) { ReportStateLabel(o, *n, 0, REPORT_LABEL_TITLE, nullptr); }), "x<y");
}

TEST_F(ReportLabelsTest, StateLabelLists) {
    Bnode_bn* n = net->newNode("N", 3);
    SetNodeStateNames_bn(n, "a,b,c");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(Plain([&](FileStr& o) { ReportStateLabels(o, *n, nullptr, REPORT_LABEL_NAME, nullptr); }), "a  b  c");
    EXPECT_EQ(Plain([&](FileStr& o) { ReportStateLabels(o, *n, ",", REPORT_LABEL_NAME, nullptr); }), "a,b,c");
    const char wide[] = "\xFF\xFE;\0-\0\0";
    EXPECT_EQ(Plain([&](FileStr& o) { ReportStateLabels(o, *n, wide, REPORT_LABEL_NAME, nullptr); }), "a;-b;-c");
    EXPECT_EQ(Plain([&](FileStr& o) { ReportStateLabels(o, *net->newNode("K", 0), nullptr, 1, nullptr); }), "");
}

TEST_F(ReportLabelsTest, LinkLabels) {
    net->numdimensions = 1;
    Bnode_bn* A = net->newNode("A", 2);
    Bnode_bn* B = net->newNode("B", 2);
    Bnode_bn* C = net->newNode("C", 2);
    Bnode_bn* stub = net->newNode("S", 2);
    stub->kind = DISCONNECTED_NODE;
    for (Bnode_bn* p : {A, A, B, stub}) C->addParent_(p);
    delete[] C->delays;
    C->delays = new double[4]{2, 1, 0, 0};
    auto link = [&](int i) { return Plain([&](FileStr& o) { ReportLinkLabel(o, i, C, REPORT_LABEL_NAME, nullptr); }); };
    EXPECT_EQ(link(0), "A_2");
    EXPECT_EQ(link(1), "A_1");
    EXPECT_EQ(link(2), "B");   // linked once: no suffix
    EXPECT_EQ(link(3), "Arg3");
    EXPECT_EQ(Plain([&](FileStr& o) { ReportLinkLabel(o, 7, nullptr, REPORT_LABEL_NAME, nullptr); }), "Arg7");
    // Without delays two links from A are not told apart.
    delete[] C->delays;
    C->delays = nullptr;
    EXPECT_EQ(link(0), "A");
    EXPECT_NE(FailureText([&] { (void)link(4); }), "");
}

}  // namespace

namespace {

// Without a visual net the default state label is the variable's own, and
// in an HTML text it is escaped like every other user text.
TEST_F(ReportLabelsTest, DefaultStateLabelEscapedInHtml) {
    Bnode_bn* n = net->newNode("N", 2);
    SetNodeStateTitle_bn(n, 0, "a<b&c");
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(Html([&](FileStr& o) { ReportStateLabel(o, *n, 0, REPORT_LABEL_DEFAULT, nullptr); }), "a&#60;b&#38;c");
    EXPECT_EQ(Plain([&](FileStr& o) { ReportStateLabel(o, *n, 0, REPORT_LABEL_DEFAULT, nullptr); }), "a<b&c");
}

// A state title longer than the 128 characters a label holds is cut between
// characters: a character of several UTF-8 bytes that the limit would
// split is left out whole, in the text (no broken bytes) and in HTML (no
// references to the bytes of half a character).  Titles that end at each
// byte of such a character around the limit.
TEST_F(ReportLabelsTest, LongTitlesAreCutBetweenCharacters) {
    const std::string euro = "\xE2\x82\xAC";   // three bytes
    Bnode_bn* n = net->newNode("N", 1);
    for (int lead = 125; lead <= 128; ++lead) {
        SCOPED_TRACE(lead);
        const std::string title = std::string((size_t)lead, 'x') + euro + "tail";
        SetNodeStateTitle_bn(n, 0, title.c_str());
        ClearErrors_ihv(*env, XXX_ERR, false);
        const std::string kept = lead + 3 <= 128 ? std::string((size_t)lead, 'x') + euro : std::string((size_t)lead, 'x');
        const std::string plain = Plain([&](FileStr& o) { ReportStateLabel(o, *n, 0, REPORT_LABEL_DEFAULT, nullptr); });
        EXPECT_EQ(plain, kept);
        const std::string html = Html([&](FileStr& o) { ReportStateLabel(o, *n, 0, REPORT_LABEL_DEFAULT, nullptr); });
        EXPECT_EQ(html.find("&#226;"), std::string::npos) << html;
        EXPECT_EQ(html.find("&#130;"), std::string::npos) << html;
        // The full title the exported interface gives (its 8-bit text unit
        // by unit) is cut the same way.
        unsigned short units[300] = {0};
        const int got = GetNodeStateFullTitle_bn(n, 0, units, 300, nullptr);
        ClearErrors_ihv(*env, XXX_ERR, false);
        ASSERT_EQ(got, (int)kept.size());
        for (int i = 0; i < got; ++i) EXPECT_EQ(units[i], (unsigned char)kept[(size_t)i]) << i;
    }
    // A UTF-16 title whose cut falls inside a surrogate pair leaves the pair
    // out whole.
    std::string wide = "\xFF\xFE";
    for (int i = 0; i < 127; ++i) wide += std::string("y\0", 2);
    wide += std::string("\x3D\xD8\x00\xDE", 4);   // U+1F600
    wide += std::string("z\0\0\0", 4);
    char buf[2 * 128 + 4];
    SetNodeStateTitle_bn(n, 0, wide.c_str());
    ClearErrors_ihv(*env, XXX_ERR, false);
    const char* cut = n->var.getStateLabel3(0, 128, buf);
    ASSERT_NE(cut, nullptr);
    int units = 0;
    while (cut[2 + 2 * units] || cut[3 + 2 * units]) ++units;
    EXPECT_EQ(units, 127);
}

}  // namespace

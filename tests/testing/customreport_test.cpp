// Custom report templates: copying and line ends, comments and escapes,
// loops over nodes and nodesets, the errors that stop a report and those
// that are only posted, node items with their argument complaints, the caps
// on the work a template may ask for, and the exported frame.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "analyses/sensitivity.h"
#include "core/settings.h"
#include "jovira.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "support/library_fixture.h"
#include "support/net_text.h"
#include "testing/template_net_fixture.h"
#include "testing/customreport.h"
#include "textio/FileStr.h"

namespace {

// A net "Tmpl": A (lo, hi) -> B (no, yes), and C continuous; nodeset "grp"
// holds A and B; A and B are selected.
class CustomReportTest : public TemplateNetTest {
protected:
    void SetUp() override {
        TemplateNetTest::SetUp();
        if (HasFatalFailure()) return;
        MakeNet("Tmpl", "lo,hi", "no,yes", 0);
        const float pa[] = {0.3f, 0.7f};
        SetNodeProbs_bn(a, nullptr, pa);
        const int s0[] = {0}, s1[] = {1};
        const float pb0[] = {0.9f, 0.1f}, pb1[] = {0.2f, 0.8f};
        SetNodeProbs_bn(b, s0, pb0);
        SetNodeProbs_bn(b, s1, pb1);
        AddNodeToNodeset_bn(a, "grp");
        AddNodeToNodeset_bn(b, "grp");
        Select({a, b});
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    std::string Run(const std::string& templat, const char* options = "", bool selected = true) {
        const char* r = CreateCustomReport_bn(net, selected ? sel : nullptr, templat.c_str(), options);
        return r ? r : "<null>";
    }
};

TEST_F(CustomReportTest, TextCopiedWithLineEndsOfTheFirstLine) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain text\nsecond\n", "plain text\nsecond\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\r\nb\nc\n", "a\r\nb\r\nc\r\n"},
        {"a\nb\r\n", "a\nb\n"},
        {"a\rb\n", "a\rb\n"},
        {"no line end", "no line end"},
        {"single [x] bracket [", "single [x] bracket "},
        {"[[^Net.Name]]", "[[Net.Name]]"},
        {"x[[# a comment ]]\ny", "x\ny"},
        {"x[[* block ]] still *]]\ny", "x\ny"},
        {"[[Net.Name]]", "Tmpl"},
        {"[[Net.BenefitTable(Absent=none)]]", "none"},
        {"[[Net.ConflictTable]]|", "|"},
        {"[[ Net . Name  ]]", "Tmpl"},
        {"[[/Net.Name]]", "Tmpl"},
        {"[[Net.Title(Absent=\"no title\")]]", "no title"},
    };
    for (auto& t : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(Run(t.in), t.out) << t.in;
        EXPECT_EQ(LastError(), nullptr) << t.in << ": " << LastErrorMesg();
    }
}

TEST_F(CustomReportTest, VersionCodeIsEightCharacters) {
    EXPECT_EQ(Run("[[Vers]]").size(), 8u);
    AddProgramSetting("Report_version_code", "AB", nullptr);
    EXPECT_EQ(Run("<[[Vers ]]>"), "<AB000000>");
    AddProgramSetting("Report_version_code", "ABCDEFGHIJK", nullptr);
    EXPECT_EQ(Run("[[Vers]]"), "ABCDEFGH");
    AddProgramSetting("Report_version_code", "JVR06100", nullptr);
}

TEST_F(CustomReportTest, Loops) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"[[foreach V of Nodes]]\n[[Node(V).Name]]\n[[/foreach]]\nend\n", "A\nB\nC\nend\n"},
        // With CR LF ends only the CR after a loop tag is passed over.
        {"[[foreach V of Nodes]]\r\n[[Node(V).Name]]\r\n[[/foreach]]\r\n",
         "\r\nA\r\n\r\nB\r\n\r\nC\r\n\r\n"},
        {"[[foreach V of Nodeset(grp)]][[foreach W of Nodes]][[Node(V).Name]][[Node(W).Name]],[[/foreach]];"
         "[[/foreach]]",
         "AA,AB,AC,;BA,BB,BC,;"},
        {"[[foreach V of Nodeset(grp)]][[Node(V).Name]]=[[Node(V).NumberStates]] [[/foreach]]", "A=2 B=2 "},
        // An empty loop skips its body with nested loops and comments in it.
        {"x[[foreach V of Nodeset(empty)]]body[[foreach W of Nodes]][[* [[/foreach]] *]][[/foreach]]"
         "[[Node(V).Name]][[/foreach]]y",
         "xy"},
        {"[[foreach V of Nodes]][[Node(1).Name]][[/foreach]]", "BBB"},
    };
    AddNodeToNodeset_bn(c, "empty");
    RemoveNodeFromNodeset_bn(c, "empty");
    for (auto& t : cases) EXPECT_EQ(Run(t.in), t.out) << t.in;
}

// Reports that let the report go on are warnings: a call fails exactly when
// it leaves a report of error severity.
TEST_F(CustomReportTest, PostedErrorsLetTheReportGoOn) {
    struct {
        const char* in;
        const char* out;
        int number;
    } cases[] = {
        {"x[[foreach V of Nodeset(nosuch)]]body[[Node(V).Name]][[/foreach]]y", "xy", -3671},
        {"[[foreach V of Nodeset(grp]][[Node(V).Name]][[/foreach]]", "AB", -3670},
        // The inner loop's V names the outer loop's node.
        {"[[foreach V of Nodeset(grp)]][[foreach V of Nodeset(grp)]][[Node(V).Name]][[/foreach]]|[[/foreach]]",
         "AA|BB|", -3673},
    };
    for (auto& t : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(Run(t.in), t.out) << t.in;
        EXPECT_NE(LatestReport(WARNING_ERR, t.number), nullptr) << t.in;
        EXPECT_EQ(LastError(), nullptr) << t.in << ": " << LastErrorMesg();
    }
}

TEST_F(CustomReportTest, ErrorsThatStopTheReport) {
    struct {
        const char* in;
        int number;
        const char* mesg;
    } cases[] = {
        {"[[SelNode(2).Name]]", -3520, "you must select at least 3 nodes before making this type of report\n"},
        {"[[Net Name]]", -3515, "expected '.' following 'Net'"},
        {"[[SelNode.Name]]", -3516, "expected '(' following 'SelNode'"},
        {"[[SelNode(x).Name]]", -3518, nullptr},
        {"[[SelNode(-1).Name]]", -3519, nullptr},
        {"[[SelNode(99999999999).Name]]", -3518, nullptr},
        {"[[Node(nosuch).Name]]", -3522, "no node named nosuch"},
        {"[[Node(0.Name]]", -3523, nullptr},
        {"[[Node(0)Name]]", -3524, nullptr},
        {"[[Node Name]]", -3524, nullptr},
        {"[[Bogus.Name]]", -3525, "Unknown object type 'Bogus' (should be 'Net', 'Node' or 'SelNode')"},
        {"[[.Name]]", -3527, nullptr},
        {"[[TargetNode(0).Name]]", -3532, "this bayes net has no 'target' nodeset"},
        {"[[foreach 9x of Nodes]][[/foreach]]", -3667, nullptr},
        // A name beginning with the UTF-16 marker is read as the bytes it is.
        {"[[foreach \xff\xfeV of Nodes]][[/foreach]]", -3667, nullptr},
        {"[[foreach V in Nodes]]", -3668, "missing 'of' in 'foreach' tag"},
        {"[[foreach V of Nodeset grp]]", -3669, nullptr},
        {"[[foreach V of Things]]", -3672, nullptr},
        {"[[/foreach]]", -3674, nullptr},
        // Unknown items are refused like unknown objects.
        {"[[Net.NoSuchProperty]]", -3525, "Unknown item 'NoSuchProperty' of 'Net'"},
        {"[[Node.Foo]]", -3525, "Unknown item 'Foo' of a node"},
        {"[[Node(A).Foo(TextFormat)]]", -3525, nullptr},
        // Mistakes that once made a report without a word: a misspelt or
        // unknown argument, text after the item inside a tag, and a last
        // tag left open, of a node item, a net item and the version.
        {"[[Node(A).StateLabel(Stat=hi)]]", -3525, "Unknown argument 'Stat'"},
        {"[[Net.FindingsList(Seperator=\";\")]]", -3525, "Unknown argument 'Seperator'"},
        {"[[Net.Name Net.Title]]", -3525, "unexpected text 'Net.Title'"},
        {"[[Node(A).Name extra ]]", -3525, "unexpected text 'extra '"},
        {"[[ Net . Name  junk ]]", -3525, "unexpected text 'junk '"},
        {"[[Vers x]]", -3525, nullptr},
        {"Report on [[Net.Name", -3525, "not closed"},
        {"[[Node(A).StateLabel(State=hi)", -3525, "not closed"},
        {"[[Vers", -3525, "not closed"},
        // A template that ends inside a tag of any other kind: an empty one,
        // a comment of either form, and a loop's opening or closing tag.
        {"text [[", -3525, "not closed with ']]'"},
        {"text [[   ", -3525, "not closed with ']]'"},
        {"[[# a comment", -3525, "not closed with ']]'"},
        {"[[* a comment ]]", -3525, "not closed with '*]]'"},
        {"[[*", -3525, "not closed with '*]]'"},
        {"[[foreach V of Nodes", -3525, "not closed with ']]'"},
        {"[[foreach V of Nodes]]x[[/foreach", -3525, "not closed with ']]'"},
        // A loop that is never closed, with nodes or without.
        {"x[[foreach V of Nodes]][[Node(V).Name]]", -3675, "without a closing '/foreach'"},
        {"[[foreach V of Nodes]][[foreach W of Nodes]][[/foreach]]", -3675, nullptr},
        {"[[foreach V of Nodeset(nosuch)]]body", -3675, nullptr},
    };
    for (auto& t : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_STREQ(CreateCustomReport_bn(net, sel, t.in, nullptr), "error") << t.in;
        EXPECT_EQ(LastErrorNumber(), t.number) << t.in << ": " << LastErrorMesg();
        if (t.mesg) {
            EXPECT_NE(LastErrorMesg().find(t.mesg), std::string::npos) << LastErrorMesg();
        }
    }
}

TEST_F(CustomReportTest, TargetNodes) {
    AddNodeToNodeset_bn(b, "target");
    EXPECT_EQ(Run("[[TargetNode(0).Name]]"), "B");
    EXPECT_EQ(Run("[[TargetNode(1).Name]]"), "error");
    EXPECT_EQ(LastErrorNumber(), -3536);
    EXPECT_EQ(Run("[[Node.MutualInfo(Node=\"TargetNode(5)\", IndicatesUnknown=u)]]"), "u");
}

TEST_F(CustomReportTest, NodeWithoutSelectionEmptiesTheReport) {
    EXPECT_EQ(Run("before [[Node.Name]] after", "", false), "error");
    EXPECT_EQ(LastErrorNumber(), -3545);
    EXPECT_EQ(std::string(net->reportText ? net->reportText : "x"), "");
    EXPECT_EQ(Run("[[SelNode(0).Name]]", "", false), "error");
    EXPECT_EQ(LastErrorNumber(), -3517);
}

TEST_F(CustomReportTest, NodeItems) {
    SetNodeStateTitle_bn(a, 1, "High");
    SetNodeTitle_bn(a, "Alpha");
    SetNodeComment_bn(a, "about [*hover me*] this");
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"[[Node.PercentileValue(Percentile=150)]]", "[Percentile is 150 which is above maximum 100]"},
        {"[[Node.PercentileValue(Percentile=-5)]]", "[Percentile is -5 which is below minimum 0]"},
        {"[[Node.PercentileValue(Percentile=abc)]]", "[illegal number abc for Percentile]"},
        {"[[Node.CredibleInterval]]", "[missing Level value]"},
        {"[[Node.RelativesList]]", "[missing Generation value]"},
        {"[[Node.RelativesList(Generation=x1)]]", "[illegal number x1 for Generation]"},
        {"[[Node.RelativesList(Generation=1000)]]", "[Generation is 1000 which is outside -100 to 100]"},
        {"[[Node.RelativesList(Generation=99999999999)]]", "[illegal number 99999999999 for Generation]"},
        {"[[SelNode(1).RelativesList(Generation=-1)]]", "A"},
        {"[[Node.StateName(State=nosuch)]]", ""},
        {"[[Node.StateName(State=nosuch, Absent=none)]]", "none"},
        {"[[Node.StateName(State=hi)]]", "hi"},
        {"[[Node.StateName(State=1)]]", "hi"},
        {"[[Node.StateTitle(State=hi)]]", "High"},
        {"[[Node(C).NumberStates]]", "continuous"},
        {"[[Node(C).Type]]|[[Node.Type]]", "CONTINUOUS|DISCRETE"},
        {"[[Node.Kind]]", "NATURE"},
        {"[[Node.Title]]", "Alpha"},
        {"[[Node(Alpha).Name]]", "A"},
        {"[[Node.HoverComment]]", "hover me"},
        {"[[Node.NumberStates]]", "2"},
        {"[[Node.IsDeterministic]]", "false"},
        {"[[Node.Equation(Absent=noeq)]]", "noeq"},
        {"[[Node.MutualInfo(Node=nosuch, IndicatesUnknown=unk)]]", "unk"},
        {"[[Node.MutualInfo]]|", "|"},
        {"[[Node.VisualPosition]]", "(0, 0)"},
    };
    for (auto& t : cases) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_EQ(Run(t.in), t.out) << t.in;
    }
}

// The mutual information between A and B by enumeration of their joint
// distribution, in bits.
double MutualInfoByEnumeration() {
    const double pa[2] = {0.3, 0.7};
    const double pb[2][2] = {{0.9, 0.1}, {0.2, 0.8}};
    double mb[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) mb[j] += pa[i] * pb[i][j];
    double mi = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double p = pa[i] * pb[i][j];
            mi += p * std::log2(p / (pa[i] * mb[j]));
        }
    return mi;
}

TEST_F(CustomReportTest, MutualInfoAgainstEnumeration) {
    DeleteNode_bn(c);
    CompileNet_bn(net);
    const std::string text = Run("[[Node.MutualInfo(Node=B)]]");
    ASSERT_FALSE(text.empty() || text == "error") << LastErrorMesg();
    const double plain = std::stod(text);
    EXPECT_NEAR(plain, MutualInfoByEnumeration(), 1e-4);
    const double fraction = CalcMutualInfo(a, b, true, nullptr);
    char want[40];
    std::snprintf(want, sizeof want, "%g", fraction * 100);
    EXPECT_EQ(Run("[[Node.MutualInfo(Node=B, Fraction=percent)]]"), want);
    EXPECT_EQ(Run("[[Node.MutualInfo(Node=\"SelNode(1)\", Fraction=percent)]]"), want);
}

TEST_F(CustomReportTest, SensitivityWarningOnlyWarns) {
    DeleteNode_bn(c);
    CompileNet_bn(net);
    const std::string out = Run("[[SelNode(1).SensitivityTable(Columns=\"Variable,VarianceReduction\")]]x");
    EXPECT_NE(out, "error") << LastErrorMesg();
    EXPECT_EQ(out.back(), 'x');
    EXPECT_EQ(LatestReport(WARNING_ERR, -3544) != nullptr, true);
}

TEST_F(CustomReportTest, HtmlItemsAreEscaped) {
    SetNetTitle_bn(net, "a<b & \"c\"");
    net->filename = NewStrCopy_hv("dir/x<y&z.dne");
    SetNodeEquation_bn(b, "B (A) = A == lo && 1 < 2 ? no : yes");
    const std::string html = Run("[[Net.Title]]|[[Net.FileName]]|[[SelNode(1).Equation]]", "HtmlFile");
    EXPECT_EQ(html.find('<'), std::string::npos) << html;
    EXPECT_NE(html.find("a&#60;b &#38; "), std::string::npos) << html;
    EXPECT_NE(html.find("x&#60;y&#38;z.dne"), std::string::npos) << html;
    const std::string text = Run("[[Net.Title]]|[[Net.FileName]]");
    EXPECT_EQ(text, "a<b & \"c\"|dir/x<y&z.dne");
    // An item asked to be text in an HTML report is still text in HTML.
    EXPECT_EQ(Run("[[Net.Title(TextFormat)]]", "HtmlFile"), "a&#60;b &#38; &#34;c&#34;");
    EXPECT_EQ(Run("[[Net.Title(HtmlFormat)]]").find('<'), std::string::npos);
}

// Every '&' of an HTML text begins a numeric reference, and no '<' is there.
::testing::AssertionResult PlainHtmlText(const std::string& html) {
    if (html.find('<') != std::string::npos) return ::testing::AssertionFailure() << "raw '<' in: " << html;
    for (size_t at = html.find('&'); at != std::string::npos; at = html.find('&', at + 1)) {
        size_t k = at + 1;
        if (k < html.size() && html[k] == '#') ++k;
        else return ::testing::AssertionFailure() << "raw '&' at " << at << " in: " << html;
        const size_t digits = k;
        while (k < html.size() && std::isdigit((unsigned char)html[k])) ++k;
        if (k == digits || k >= html.size() || html[k] != ';')
            return ::testing::AssertionFailure() << "raw '&' at " << at << " in: " << html;
    }
    return ::testing::AssertionSuccess();
}

// Items that write text (lists, equations, text tables) reach an HTML report
// through the escaping sink too, whatever the writer.
TEST_F(CustomReportTest, TextItemsOfAnHtmlReportAreEscaped) {
    DeleteNode_bn(c);
    SetNodeTitle_bn(a, "<script>alert(1)</script>");
    SetNodeStateTitle_bn(a, 1, "<b onmouseover=x>");
    SetNodeEquation_bn(b, "P (B | A) = A == lo ? 0.9 : 0.2 // <script>&");
    SetNetTitle_bn(net, "<i>&amp");
    CompileNet_bn(net);
    EnterFinding_bn(a, 1);
    for (const char* t : {"[[Net.FindingsList]]", "[[Net.Equations]]", "[[Net.Title(TextFormat=true)]]",
                          "[[Net.FindingsTable(TextFormat)]]", "[[Net.BeliefsTable(TextFormat)]]",
                          "[[Node(A).Title(TextFormat)]]", "[[Node(A).StateLabelsList(TextFormat)]]",
                          "[[Node(B).Equation]]", "[[Node(A).CPTable(TextFormat)]]",
                          "[[Node(A).Finding(TextFormat)]]", "[[Net.Title(Absent=\"<x>\")]]"}) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        const std::string html = Run(t, "HtmlFile");
        EXPECT_NE(html, "error") << t << ": " << LastErrorMesg();
        EXPECT_TRUE(PlainHtmlText(html)) << t;
    }
    EXPECT_EQ(Run("[[Net.FindingsList]]", "HtmlFile"),
              "&#60;script&#62;alert(1)&#60;/script&#62; = &#60;b onmouseover=x&#62;");
    // The same items in a text report keep the texts as they are.
    EXPECT_EQ(Run("[[Net.FindingsList]]"), "<script>alert(1)</script> = <b onmouseover=x>");
}

// Letters beyond ASCII: one reference per character in HTML, the letters
// themselves in text, in titles and in default state labels alike (with a
// drawing and without).
TEST_F(CustomReportTest, LettersBeyondAsciiSurvive) {
    const std::string word = "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80";
    const std::string escaped = "Gr&#246;&#223;e &#8364; &#128512;";
    DeleteNode_bn(c);
    SetNetTitle_bn(net, word.c_str());
    SetNodeTitle_bn(a, word.c_str());
    SetNodeStateTitle_bn(a, 1, word.c_str());
    CompileNet_bn(net);
    EnterFinding_bn(a, 1);
    for (int drawing = 0; drawing < 2; ++drawing) {
        if (drawing) SetNodeVisStyle_bn(a, nullptr, "Default");
        EXPECT_EQ(Run("[[Net.Title]]"), word);
        EXPECT_EQ(Run("[[Net.Title]]", "HtmlFile"), escaped);
        EXPECT_EQ(Run("[[Node(A).StateLabel(State=1)]]"), word) << drawing;
        EXPECT_EQ(Run("[[Node(A).StateLabel(State=1)]]", "HtmlFile"), escaped) << drawing;
        EXPECT_EQ(Run("[[Node(A).StateLabelsList(Separator=\"|\")]]"), "lo|" + word) << drawing;
        EXPECT_EQ(Run("[[Net.FindingsList]]"), word + " = " + word) << drawing;
        EXPECT_EQ(Run("[[Net.FindingsList]]", "HtmlFile"), escaped + " = " + escaped) << drawing;
        for (const char* table : {"[[Net.FindingsTable]]", "[[Net.BeliefsTable]]", "[[Node(A).CPTable]]"}) {
            EXPECT_NE(Run(table).find(word), std::string::npos) << table << drawing;
            EXPECT_NE(Run(table, "HtmlFile").find(escaped), std::string::npos) << table << drawing;
        }
    }
    // A byte that begins no UTF-8 character stands for itself.
    SetNetTitle_bn(net, "caf\xe9 \xc3");
    EXPECT_EQ(Run("[[Net.Title]]", "HtmlFile"), "caf&#233; &#195;");
}

// The report's cap is checked as an item writes, not only after it: a list
// with a long separator stops soon after passing the cap.
TEST_F(CustomReportTest, CapIsCheckedWhileAnItemWrites) {
    node_bn* many = NewNode_bn("Many", 2000, net);
    ASSERT_NE(many, nullptr);
    AddProgramSetting("Custom_report_max_bytes", "100000", nullptr);
    const std::string sep(10000, '-');
    for (const char* opts : {"", "HtmlFile"}) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_STREQ(CreateCustomReport_bn(net, sel, ("[[Node(Many).StateLabelsList(Separator=\"" + sep + "\")]]").c_str(),
                                           opts),
                     "error");
        EXPECT_EQ(LastErrorNumber(), -5966);
        // What was written stays near the cap: one separator past it at most.
        ASSERT_NE(net->reportText, nullptr);
        EXPECT_LT(std::strlen(net->reportText), 100000u + 2 * sep.size()) << opts;
    }
    AddProgramSetting("Custom_report_max_bytes", "67108864", nullptr);
}

// At every checking level that checks a node passed alone, the entries of a
// node list passed are checked too: a deleted node in the list is refused
// before anything reads it.
TEST_F(CustomReportTest, ListHoldingADeletedNodeIsRefusedAtEveryLevel) {
    for (checking_hv level : {2, 3, 4}) {   // QUICK_CHECK, REGULAR_CHECK, COMPLETE_CHECK
        nodelist_bn* list = NewNodeList2_bn(0, net);
        node_bn* gone = NewNode_bn("Gone", 2, net);
        AddNodeToList_bn(gone, list, -10);
        DeleteNode_bn(gone);
        ArgumentChecking_hv(level, env);
        ClearErrors_ihv(*env, XXX_ERR, false);
        EXPECT_STREQ(CreateCustomReport_bn(net, list, "[[Node.Name]]", nullptr), "error") << level;
        EXPECT_EQ(LastErrorNumber(), -5145) << level << ": " << LastErrorMesg();
        ArgumentChecking_hv(REGULAR_CHECK, env);
        DeleteNodeList_bn(list);
    }
}

TEST_F(CustomReportTest, CapsStopTheReport) {
    AddProgramSetting("Custom_report_max_bytes", "1000", nullptr);
    std::string big(2000, 'x');
    EXPECT_EQ(Run(big), "error");
    EXPECT_EQ(LastErrorNumber(), -5966);
    AddProgramSetting("Custom_report_max_bytes", "67108864", nullptr);

    AddProgramSetting("Custom_report_max_loop_runs", "5", nullptr);
    EXPECT_EQ(Run("[[foreach V of Nodes]][[foreach W of Nodes]].[[/foreach]][[/foreach]]"), "error");
    EXPECT_EQ(LastErrorNumber(), -5968);
    AddProgramSetting("Custom_report_max_loop_runs", "10000000", nullptr);

    std::string deep, close;
    for (int i = 0; i < 17; ++i) {
        deep += "[[foreach V" + std::to_string(i) + " of Nodes]]";
        close += "[[/foreach]]";
    }
    EXPECT_EQ(Run(deep + close), "error");
    EXPECT_EQ(LastErrorNumber(), -5967);
}

TEST_F(CustomReportTest, ExportedArguments) {
    EXPECT_STREQ(CreateCustomReport_bn(net, sel, nullptr, nullptr), "error");
    EXPECT_EQ(LastErrorNumber(), -5964);
    EXPECT_EQ(LastErrorMesg().find("argument 'templat' is NULL") != std::string::npos, true) << LastErrorMesg();
    EXPECT_STREQ(CreateCustomReport_bn(nullptr, sel, "x", nullptr), "error");

    // Developer reports only when the setting allows them; the template is then not read.
    EXPECT_STREQ(CreateCustomReport_bn(net, sel, "x", "Developer: errors report"), "error");
    EXPECT_EQ(LastErrorNumber(), -5965);
    AddProgramSetting("Allow_developer_reports", "true", nullptr);
    const char* dev = CreateCustomReport_bn(net, sel, nullptr, "Developer: errors report");
    AddProgramSetting("Allow_developer_reports", "false", nullptr);
    ASSERT_NE(dev, nullptr);
    EXPECT_STRNE(dev, "error");

    // UTF-16 templates: ASCII collapses, anything else is refused.
    EXPECT_EQ(Run(Utf16(u"[[Net.Name]]!")), "Tmpl!");
    EXPECT_EQ(Run(Utf16(u"caf\u00e9")), "error");
    EXPECT_EQ(LastErrorNumber(), -5182);
    // An 8-bit text with bytes above 127 is copied as it stands.
    EXPECT_EQ(Run("caf\xc3\xa9"), "caf\xc3\xa9");
}

TEST_F(CustomReportTest, ReportFile) {
    SetNetTitle_bn(net, "a<b");
    char dir[] = "/tmp/jovira_tmplXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string tpl = std::string(dir) + "/t.zrq";
    FILE* f = fopen(tpl.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("[[Net.Title]]\n", f);
    fclose(f);
    for (const char* ext : {".HTML", ".htm", ".txt"}) {
        const std::string out = std::string(dir) + "/r" + ext;
        EXPECT_EQ(MakeCustomReportFile(out.c_str(), tpl.c_str(), *net), nullptr);
        f = fopen(out.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char buf[64] = {0};
        size_t n = fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        EXPECT_EQ(std::string(buf, n), std::string(ext) == ".txt" ? "a<b\n" : "a&#60;b\n") << ext;
        unlink(out.c_str());
    }
    rept_hv* r = MakeCustomReportFile("/dev/full", tpl.c_str(), *net);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3816);
    unlink(tpl.c_str());
    rmdir(dir);
}

// One template using every net item and a set of node items, in text and
// HTML, on a net whose texts hold '<', '&', '"' and a non-ASCII letter.
class CustomReportGoldenTest : public CustomReportTest {
protected:
    // Writing the net names it after the stream; the report's file name is put back.
    void SetFileName() {
        delete[] net->filename;
        net->filename = NewStrCopy_hv("nets/a<b&\"\xc3\xa9\".dne");
    }
    std::string GoldenPath(const char* name) { return std::string(JOVIRA_TEST_DATA_DIR) + "/reports/" + name; }
    static std::string Slurp(const std::string& path) {
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return "<missing " + path + ">";
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
        return s;
    }
};

TEST_F(CustomReportGoldenTest, TextAndHtml) {
    DeleteNode_bn(c);
    SetNetTitle_bn(net, "Rain <&> \"Caf\xc3\xa9\"");
    SetNetComment_bn(net, "A net for \"reports\" & <tests> \xc3\xa9t\xc3\xa9");
    SetFileName();
    SetNodeTitle_bn(a, "Alpha <&> \xc3\xa9");
    SetNodeComment_bn(a, "see [*x < y & \"z\" \xc3\xa9*] here");
    SetNodeStateTitle_bn(a, 0, "Low <&> \"\xc3\xa9\"");
    SetNodeStateTitle_bn(a, 1, "High");
    SetNodeEquation_bn(b, "P (B | A) = A == lo && 1 < 2 ? 0.9 : 0.2 // \"\xc3\xa9\"");
    AddNodeToNodeset_bn(a, "target");
    CompileNet_bn(net);
    EnterFinding_bn(a, 1);
    net->docn.whenchanged = 0;   // no time of change: the date items write "?"
    const std::string templat = Slurp(GoldenPath("every_item.tmpl"));
    ASSERT_EQ(templat.rfind("<missing", 0), std::string::npos) << templat;
    struct {
        const char* options;
        const char* golden;
    } runs[] = {{"", "every_item.txt"}, {"HtmlFile", "every_item.html"}};
    // A report reads the net and changes nothing of it: the net written
    // out before and after is the same, byte for byte (beliefs brought up
    // to date first, as the belief tables do).
    GetNodeBeliefs_bn(a);
    GetNodeBeliefs_bn(b);
    const std::string before = WrittenNetText(env, net);
    SetFileName();
    for (auto& r : runs) {
        ClearErrors_ihv(*env, XXX_ERR, false);
        const std::string got = Run(templat, r.options);
        EXPECT_EQ(WrittenNetText(env, net), before) << r.golden;
        SetFileName();
        if (getenv("JOVIRA_WRITE_GOLDEN")) {
            FILE* f = fopen(GoldenPath(r.golden).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fwrite(got.data(), 1, got.size(), f);
            fclose(f);
        }
        EXPECT_EQ(got, Slurp(GoldenPath(r.golden))) << r.golden;
        EXPECT_EQ(LastError(), nullptr) << LastErrorMesg();
    }
}

}  // namespace

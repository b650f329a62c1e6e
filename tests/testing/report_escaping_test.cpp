// A scan of every template item, in text and in HTML reports, with the
// labelings and formats an item may be asked for, over a net whose every
// text (titles, comments, state titles and comments, user fields,
// equations, the file name) holds '<', '&', both quotes and letters beyond
// ASCII: an HTML report holds no raw '<' or '&' of a user's text, and every
// letter survives, as itself in text and as one reference per character in
// HTML.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jovira.h"
#include "model/bnet.h"
#include "support/library_fixture.h"
#include "testing/template_net_fixture.h"

namespace {

// The users' text: markup characters, then letters of two and three bytes.
const char* const Hostile = "<q&\"' Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac";
const char* const Word = "Gr\xc3\xbc\xc3\x9f" "e";
const char* const WordHtml = "Gr&#252;&#223;e";

// A UTF-8 text is well formed.
bool WellFormedUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (int k = 1; k < n; ++k)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
        i += (size_t)n;
    }
    return true;
}

// HTML with no text of the users unescaped: no "<q" (the users' '<'), every
// '&' beginning a reference, no byte beyond ASCII, no letter read as Latin-1
// bytes.
::testing::AssertionResult SafeHtml(const std::string& html) {
    if (html.find("<q") != std::string::npos) return ::testing::AssertionFailure() << "raw '<'";
    for (size_t at = html.find('&'); at != std::string::npos; at = html.find('&', at + 1)) {
        size_t k = at + 1;
        const bool numeric = k < html.size() && html[k] == '#';
        if (numeric) ++k;
        const size_t from = k;
        while (k < html.size() && (numeric ? std::isdigit((unsigned char)html[k]) : std::isalpha((unsigned char)html[k])))
            ++k;
        if (k == from || k >= html.size() || html[k] != ';')
            return ::testing::AssertionFailure() << "raw '&' at " << at << ": " << html.substr(at, 12);
    }
    for (unsigned char c : html)
        if (c >= 0x80) return ::testing::AssertionFailure() << "byte " << (int)c << " beyond ASCII";
    for (const char* mangled : {"&#195;", "&#194;", "&#226;", "Gr e", "Gr  e"})
        if (html.find(mangled) != std::string::npos) return ::testing::AssertionFailure() << "mangled: " << mangled;
    return ::testing::AssertionSuccess();
}

class ReportEscapingTest : public TemplateNetTest {
protected:
    void SetUp() override {
        TemplateNetTest::SetUp();
        if (HasFatalFailure()) return;
        MakeNet("Scan", "a0,a1", "b0,b1", 3);
        SetNodeStateNames_bn(c, "c0,c1,c2");
        const double levels[] = {0, 1, 2, 3};
        SetNodeLevels_bn(c, 3, levels);
        AddLink_bn(a, c);
        SetNetTitle_bn(net, Hostile);
        SetNetComment_bn(net, Hostile);
        SetNetUserField_bn(net, "f", Hostile, (int)std::strlen(Hostile), 0);
        net->filename = NewStrCopy_hv((std::string("dir/") + Hostile + ".dne").c_str());
        for (node_bn* n : {a, b, c}) {
            SetNodeTitle_bn(n, (std::string(Hostile) + " " + GetNodeName_bn(n)).c_str());
            SetNodeComment_bn(n, (std::string("see [*") + Hostile + "*] here").c_str());
            SetNodeUserField_bn(n, "f", Hostile, (int)std::strlen(Hostile), 0);
            for (int s = 0; s < GetNodeNumberStates_bn(n); ++s) {
                SetNodeStateTitle_bn(n, s, (std::string(Hostile) + " " + std::to_string(s)).c_str());
                SetNodeStateComment_bn(n, s, Hostile);
            }
        }
        const float pa[] = {0.3f, 0.7f};
        SetNodeProbs_bn(a, nullptr, pa);
        SetNodeEquation_bn(b, (std::string("P (B | A) = A == a0 ? 0.9 : 0.2 // ") + Hostile).c_str());
        EquationToTable_bn(b, 1, false, true);
        SetNodeEquation_bn(c, (std::string("P (C | A) = A == a0 ? 0.2 : 0.5 // ") + Hostile).c_str());
        EquationToTable_bn(c, 1, false, true);
        AddNodeToNodeset_bn(a, "grp");
        AddNodeToNodeset_bn(b, "target");
        SetNodeVisStyle_bn(a, nullptr, "LabeledBox");
        CompileNet_bn(net);
        EnterFinding_bn(a, 1);
        Select({a, c});
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
};

TEST_F(ReportEscapingTest, EveryItemInTextAndHtml) {
    // Whether an item must show the users' letters: 'a' always, 't' when
    // nodes are labelled by title, '-' never.
    struct Item {
        std::string tag;
        char letters;
    };
    std::vector<Item> items = {
        {"Net.Name", '-'}, {"Net.Title", 'a'}, {"Net.Label", 'a'}, {"Net.Comment", 'a'},
        {"Net.FileName", 'a'}, {"Net.User(Field=f)", 'a'}, {"Net.ModifyDate", '-'},
        {"Net.OverallTable", '-'}, {"Net.NodesetTable", '-'}, {"Net.Graphic", '-'},
        {"Net.Equations", 'a'}, {"Net.Equations(Compiled)", '-'}, {"Net.EliminationOrderList", '-'},
        {"Net.JunctionTreeTable", '-'}, {"Net.FindingsList", 'a'}, {"Net.FindingsList(DataOnly)", 'a'},
        {"Net.FindingsTable", 'a'}, {"Net.FindingsTable(VerticalFormat)", 'a'}, {"Net.CaseID", '-'},
        {"Net.CaseProbability", '-'}, {"Net.CaseExpectedUtility", '-'}, {"Net.BeliefsTable", 'a'},
        {"Net.BeliefsTable(VerticalFormat)", 'a'}, {"Net.UtilitiesTable", '-'}, {"Net.BenefitTable", '-'},
        {"Net.ConflictTable", '-'},
    };
    const Item nodeItems[] = {
        {"Name", '-'}, {"Title", 'a'}, {"Label", '-'}, {"Comment", 'a'}, {"HoverComment", 'a'}, {"Kind", '-'},
        {"Type", '-'}, {"NumberStates", '-'}, {"StateName(State=1)", '-'}, {"StateTitle(State=1)", 'a'},
        {"StateLabel(State=1)", 'a'}, {"StateComment(State=1)", 'a'}, {"StateLabelsList", 'a'},
        {"Real(State=1)", '-'}, {"ThresholdLower(State=1)", '-'}, {"ThresholdUpper(State=1)", '-'},
        {"IsDeterministic", '-'}, {"InputName(Parent=0)", '-'}, {"VisualPosition", '-'}, {"VisualStyle", '-'},
        {"User(Field=f)", 'a'}, {"RelativesList(Generation=-1)", '-'}, {"RelativesTable", 't'},
        {"Equation", 'e'}, {"Equation(Compiled)", '-'}, {"CPTable", 'a'}, {"CPTable(Experience)", '-'},
        {"Finding", 'f'}, {"Belief(State=1)", '-'}, {"BeliefsList", '-'}, {"ExpectedValue", '-'},
        {"StandardDeviation", '-'}, {"Variance", '-'}, {"MedianValue", '-'},
        {"PercentileValue(Percentile=50)", '-'}, {"CredibleWidth(Level=90)", '-'},
        {"CredibleInterval(Level=90)", '-'}, {"ExpectedUtility(State=0)", '-'}, {"ExpectedUtilitiesList", '-'},
        {"BestChoice", '-'}, {"MutualInfo(Node=B)", '-'}, {"VarianceReduction(Node=B)", '-'},
        {"SensitivityTable", '-'},
    };
    // A has the finding, B and C (the second selected node) the equations.
    for (const Item& ni : nodeItems)
        for (const char* node : {"Node(A).", "Node(B).", "SelNode(1)."}) {
            const bool isA = std::strcmp(node, "Node(A).") == 0;
            char letters = ni.letters;
            if (letters == 'f') letters = isA ? 'a' : '-';
            if (letters == 'e') letters = isA ? '-' : 'a';
            items.push_back({node + ni.tag, letters});
        }
    // Each item with the labelings and both formats it may be asked for.
    const char* variants[] = {"", "NodeLabeling=ByTitle, StateLabeling=ByTitle", "NodeLabeling=ByName",
                              "HtmlFormat", "TextFormat", "Separator=\"<q&\", Absent=\"<q&\", Empty=\"<q&\""};
    for (const Item& item : items) {
        for (const char* variant : variants) {
            std::string tag = item.tag;
            if (*variant) {
                if (tag.back() == ')') tag.insert(tag.size() - 1, std::string(", ") + variant);
                else tag += std::string("(") + variant + ")";
            }
            const std::string templat = "[[" + tag + "]]";
            const bool byTitle = std::strstr(variant, "ByTitle") != nullptr;
            const bool byName = std::strstr(variant, "ByName") != nullptr;
            const bool letters = item.letters == 'a' ? !byName : item.letters == 't' && byTitle;
            for (const char* options : {"", "HtmlFile"}) {
                ClearErrors_ihv(*env, XXX_ERR, false);
                const char* got = CreateCustomReport_bn(net, sel, templat.c_str(), options);
                ASSERT_NE(got, nullptr);
                const std::string out = got;
                ASSERT_NE(out, "error") << templat << " " << options << ": " << LastErrorMesg();
                // The relatives table is HTML in any report.
                const bool html = *options || std::strcmp(variant, "HtmlFormat") == 0 ||
                                  item.tag.find("RelativesTable") != std::string::npos;
                if (html) {
                    EXPECT_TRUE(SafeHtml(out)) << templat << " " << options << ":\n" << out;
                    if (letters) {
                        EXPECT_NE(out.find(WordHtml), std::string::npos) << templat << ":\n" << out;
                    }
                } else {
                    EXPECT_TRUE(WellFormedUtf8(out)) << templat << ":\n" << out;
                    if (letters) {
                        EXPECT_NE(out.find(Word), std::string::npos) << templat << ":\n" << out;
                    }
                    EXPECT_EQ(out.find("Gr e"), std::string::npos) << templat << ":\n" << out;
                }
            }
        }
    }
}

}  // namespace

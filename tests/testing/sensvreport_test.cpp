// Sensitivity reports: the text and HTML tables and the console report of a
// small fixed net whose titles hold '<', '&', '"', a tab and a non-ASCII
// letter, byte for byte against golden files (JOVIRA_WRITE_GOLDEN=1
// rewrites them), the fixed texts of the writers, and the scan for raw
// user text in HTML.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "analyses/sensitivity.h"
#include "foundation/numparse.h"
#include "inference/infer_fixture.h"
#include "testing/reportlabels.h"
#include "testing/sensvreport.h"
#include "textio/FileStr.h"

namespace {

constexpr int ALL_SENSV = BELIEF_SENSV | ENTROPY_SENSV | REAL_SENSV | NODEVAR_SENSV | RATIO_SENSV | VARIANCE_SENSV |
                          RANGE_SENSV;
const char* const HtmlColumns =
    "Node, VarianceReduction%,VarianceReduction,MutualInfo%,MutualInfo,BeliefVarianceReduction%,"
    "BeliefVarianceReduction,Unknown";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Compares with the golden file of that name (rewritten on request).
void ExpectGolden(const std::string& text, const char* name) {
    const std::string path = std::string(JOVIRA_TEST_DATA_DIR) + "/testing/" + name;
    if (std::getenv("JOVIRA_WRITE_GOLDEN")) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    EXPECT_EQ(text, ReadFile(path)) << name;
}

// Every '<' of the HTML starts a tag of the writer and every '&' an entity.
void ExpectNoRawUserText(const std::string& html) {
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '<') {
            const std::string rest = html.substr(i, 10);
            const bool tag = rest.rfind("<table", 0) == 0 || rest.rfind("</table", 0) == 0 ||
                             rest.rfind("<tr", 0) == 0 || rest.rfind("</tr", 0) == 0 || rest.rfind("<th", 0) == 0 ||
                             rest.rfind("</th", 0) == 0 || rest.rfind("<td", 0) == 0 || rest.rfind("</td", 0) == 0 ||
                             rest.rfind("<tbody", 0) == 0 || rest.rfind("</tbody", 0) == 0 ||
                             rest.rfind("<br/>", 0) == 0;
            EXPECT_TRUE(tag) << "raw '<' at " << i << ": " << rest;
        }
        if (html[i] == '&') {
            size_t j = i + 1;
            const bool numeric = j < html.size() && html[j] == '#';
            if (numeric) ++j;
            const size_t start = j;
            while (j < html.size() && (numeric ? std::isdigit((unsigned char)html[j]) : std::isalpha((unsigned char)html[j])))
                ++j;
            EXPECT_TRUE(j > start && j < html.size() && html[j] == ';') << "raw '&' at " << i;
        }
    }
}

// Risk (3 states, levels 0, 10, 50) <- Cause (2); Risk -> Sign (2); Other
// (2) unlinked.  Titles and state titles carry the awkward characters.
class SensvReportTest : public InferTest {
protected:
    Bnode_bn *risk = nullptr, *cause = nullptr, *sign = nullptr, *other = nullptr;

    void SetUp() override {
        InferTest::SetUp();
        if (HasFatalFailure()) return;
        cause = Node("Cause", 2);
        risk = Node("Risk", 3);
        sign = Node("Sign", 2);
        other = Node("Other", 2);
        Link(cause, risk);
        Link(risk, sign);
        CPT(cause, {0.4f, 0.6f});
        CPT(risk, {0.7f, 0.2f, 0.1f, 0.1f, 0.3f, 0.6f});
        CPT(sign, {0.95f, 0.05f, 0.5f, 0.5f, 0.05f, 0.95f});
        CPT(other, {0.5f, 0.5f});
        ASSERT_TRUE(Entered(risk->setLevels(new double[3]{0, 10, 50}, REGULAR_CHECK)));
        ASSERT_TRUE(Entered(risk->setTitle(NewCopy("Risk <&\"\tÉ level"))));
        ASSERT_TRUE(Entered(cause->setTitle(NewCopy("Cause & <b>effect</b>"))));
        ASSERT_TRUE(Entered(sign->setComment(NewCopy("a \"sign\" & <more>"))));
        ASSERT_TRUE(Entered(risk->setStateTitle(0, NewCopy("low <1"), REGULAR_CHECK)));
        Finding(other, 1);
        ASSERT_EQ(CompileAndUpdate(), nullptr);
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    BndList_bn Wiggle() { return List({cause, sign, other}); }
};

TEST_F(SensvReportTest, TextTable) {
    std::unique_ptr<Sensv1_bn> s(NewSensv(risk, Wiggle(), ALL_SENSV, nullptr));
    strin_hv all, some;
    ReportSensitivityTable(all, risk, s->nodes, *s, true, true, true, true, false, nullptr);
    ReportSensitivityTable(some, risk, s->nodes, *s, false, true, false, false, false, nullptr);
    const std::string a = Text(all), b = Text(some);
    EXPECT_EQ(a.substr(0, a.find('\n') + 1),
              "Node                     Variance    Percent   Mutual      Percent   Variance of \n");
    // Other is independent: left out unless all rows are asked for.
    EXPECT_NE(a.find("Other"), std::string::npos);
    EXPECT_EQ(b.find("Other"), std::string::npos);
    ExpectGolden(a + "----\n" + b, "sensv_table.txt");
}

// A target with a finding: every measure 0, so only the heading lines stay.
TEST_F(SensvReportTest, TargetWithAFindingGivesTheHeadingsOnly) {
    Finding(risk, 1);
    std::unique_ptr<Sensv1_bn> s(NewSensv(risk, Wiggle(), ALL_SENSV, nullptr));
    strin_hv out;
    ReportSensitivityTable(out, risk, s->nodes, *s, true, true, true, false, false, nullptr);
    EXPECT_EQ(Text(out),
              "Node                     Variance    Percent   Mutual      Percent   Variance of \n"
              "----                     Reduction             Info                  Beliefs     \n");
}

// A continuous target open at an end has no real measures: "undef" and
// "<td>Undef</td>".
TEST_F(SensvReportTest, UndefinedMeasures) {
    Bnode_bn* cont = Node("Cont", 0);
    const double lv[3] = {-INFINITY, 0, 5};
    SetNodeLevels_bn(cont, 2, lv);
    ASSERT_EQ(cont->getNumStates(), 2) << LastErrorMesg();
    Link(cause, cont);
    CPT(cont, {0.5f, 0.5f, 0.2f, 0.8f});
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    std::unique_ptr<Sensv1_bn> s(NewSensv(cont, List({cause}), ALL_SENSV, nullptr));
    EXPECT_EQ(LastReportNumber(), -2332);
    strin_hv text;
    ReportSensitivityTable(text, cont, s->nodes, *s, true, false, false, true, false, nullptr);
    EXPECT_NE(Text(text).find("undef               "), std::string::npos) << Text(text);
    FileStr html;
    ReportSensitivityTableHtml(html, nullptr, cont, s->nodes, *s, "VarianceReduction", true, false, 1, nullptr);
    EXPECT_NE(Text(html).find("<td>Undef</td>"), std::string::npos) << Text(html);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

TEST_F(SensvReportTest, HtmlTablesByNameAndByTitle) {
    std::unique_ptr<Sensv1_bn> s(NewSensv(risk, Wiggle(), ALL_SENSV, nullptr));
    FileStr byName, byTitle, indep;
    ReportSensitivityTableHtml(byName, "sv<&\"", risk, s->nodes, *s, HtmlColumns, false, false, REPORT_LABEL_NAME,
                               nullptr);
    ReportSensitivityTableHtml(byTitle, nullptr, risk, s->nodes, *s, HtmlColumns, true, false, REPORT_LABEL_TITLE,
                               nullptr);
    ReportSensitivityTableHtml(indep, nullptr, risk, List({other}), *s, "Nothing,Else", false, false, 1, nullptr);
    const std::string html = Text(byName) + Text(byTitle);
    ExpectNoRawUserText(html);
    ExpectNoRawUserText(Text(indep));
    EXPECT_EQ(Text(byName).find("Other"), std::string::npos);   // independent, left out
    EXPECT_NE(Text(byTitle).find("Cause &#38; &#60;b&#62;effect&#60;/b&#62;"), std::string::npos);
    // No recognised column: an empty header row, and no rows for independent nodes.
    EXPECT_EQ(Text(indep),
              "<table class=\"table\"  cellspacing=0 cellpadding=4>\n"
              "\t\t\t\t<tr class=\"tableHeader\">\n"
              "\t\t\t\t\t\t\t\t</tr>\n"
              "\t\t\t\t<tbody class=\"tableData\">\n"
              "\t\t\t\t</tbody>\n"
              "</table>\n");
    ExpectGolden(html, "sensv_table.html");
}

// The console report, verbose and plain, and the ratio matrix.
TEST_F(SensvReportTest, ConsoleReport) {
    ScreenOn();
    env->userInputMode = 0;
    Print_sensitivity_matrix_with_regular_report_pref = true;
    StartOutput();
    rept_hv* r1 = CalcAndPrintSensv(risk, Wiggle(), true, nullptr);
    rept_hv* r2 = CalcAndPrintSensv(risk, List({sign}), false, nullptr);
    rept_hv* r3 = CalcAndPrintSensv(risk, List({sign}), true, nullptr);
    const std::string out = Output();
    Print_sensitivity_matrix_with_regular_report_pref = false;
    EXPECT_EQ(r1, Okay_rept_hv);
    EXPECT_EQ(r2, Okay_rept_hv);
    EXPECT_EQ(r3, Okay_rept_hv);
    const std::string dashes(73, '-');
    EXPECT_NE(out.find(dashes + "\n"), std::string::npos);
    ExpectGolden(out, "sensv_console.txt");
    // A single node in verbose mode: the detailed section, no summary table.
    StartOutput();
    (void)CalcAndPrintSensv(risk, List({sign}), true, nullptr);
    const std::string single = Output();
    EXPECT_EQ(single.find("to a finding at another node"), std::string::npos);
    EXPECT_NE(single.find("Probability ranges:"), std::string::npos);
}

// A target name longer than the matrix is wide gets no dots.
TEST_F(SensvReportTest, MatrixHeadingDots) {
    ScreenOn();
    env->userInputMode = 0;
    std::unique_ptr<Sensv1_bn> s(NewSensv(risk, Wiggle(), ALL_SENSV, nullptr));
    StartOutput();
    PrintSensitivityMatrix(s->SRatioMatrix(sign), risk, sign);
    std::string out = Output();
    // 9 * 3 - 4 - 2 = 21 dots: 11 before, 10 after.
    EXPECT_EQ(out.substr(0, out.find('\n')), "  ..........." "Risk" "..........");
    Bnode_bn* longName = Node("A_very_long_target_name_here", 2);
    CPT(longName, {0.5f, 0.5f});
    const double m[4] = {1, 1, 1, UndefDbl_hv};
    StartOutput();
    PrintSensitivityMatrix(m, longName, sign);
    out = Output();
    EXPECT_EQ(out.substr(0, out.find('\n')), "  A_very_long_target_name_here");
    EXPECT_NE(out.find("        -"), std::string::npos);   // the undefined entry
}

TEST_F(SensvReportTest, TargetWithoutStatesIsRefused) {
    Bnode_bn* cont = Node("Cont", 0);
    rept_hv* r = CalcAndPrintSensv(cont, Wiggle(), false, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3664);
    ClearErrors_ihv(*env, XXX_ERR, false);
}

}  // namespace

// Belief, value and utility reports: the known answers of the single-node
// writers, the summary values against a distribution worked out by hand,
// the layouts of the text belief table, the HTML table's frame, the entropy
// table and the link formulas' quoting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/numparse.h"
#include "testing/beliefreport.h"
#include "testing/report_fixture.h"
#include "testing/reportlabels.h"

namespace {

class BeliefReportTest : public ReportNetTest {};

template <class F>
std::string Out(F&& write) {
    FileStr o;
    write(o);
    return Text(o);
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

// Act's expected utilities are 10·P(Risk=0) − 20·P(Risk=2) for go and 3
// for stay; the best choice follows them, and the scan's rules decide ties
// and undefined entries.
TEST_F(BeliefReportTest, BestChoice) {
    ASSERT_NE(act->utils, nullptr);
    struct {
        float u0, u1;
        const char* best;
    } cases[] = {{3, 5, "stay"}, {5, 5, "go"}, {5, 3, "go"}, {UndefFloat_hv, 5, "?"}, {3, UndefFloat_hv, "?"}};
    for (auto c : cases) {
        act->utils[0] = c.u0;
        act->utils[1] = c.u1;
        EXPECT_EQ(Out([&](FileStr& o) { ReportBestChoice(o, *act, REPORT_LABEL_NAME, nullptr); }), c.best)
            << c.u0 << " " << c.u1;
    }
    // Not a decision: nothing.
    EXPECT_EQ(Out([&](FileStr& o) { ReportBestChoice(o, *risk, REPORT_LABEL_NAME, nullptr); }), "");
}

TEST_F(BeliefReportTest, BestChoiceOfThreeStates) {
    Bnode_bn* d = Node("D", 3, DECISION_NODE);
    Bnode_bn* u = Node("U", 0, UTILITY_NODE);
    Link(d, u);
    Utils(u, {3, 5, 5});
    RetractAll();
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    // Gain adds the same expected utility to each of D's states.
    const std::string eu = Out([&](FileStr& o) { ReportExpectedUtilities(o, *d, " "); });
    double u0 = 0, u1 = 0, u2 = 0;
    ASSERT_EQ(std::sscanf(eu.c_str(), "%lf %lf %lf", &u0, &u1, &u2), 3) << eu;
    EXPECT_NEAR(u1 - u0, 2, 1e-5);
    EXPECT_EQ(u1, u2);
    EXPECT_EQ(Out([&](FileStr& o) { ReportBestChoice(o, *d, REPORT_LABEL_DEFAULT, nullptr); }), "state1");
    d->utils[1] = UndefFloat_hv;
    EXPECT_EQ(Out([&](FileStr& o) { ReportBestChoice(o, *d, REPORT_LABEL_DEFAULT, nullptr); }), "?");
    // Beliefs of a decision are never written, valid or not.
    EXPECT_EQ(Out([&](FileStr& o) { ReportBeliefs(o, *d, "|"); }), "?|?|?");
    // Expected utilities of a nature node are "?".
    EXPECT_EQ(Out([&](FileStr& o) { ReportExpectedUtilities(o, *cause, nullptr); }), "?  ?");
}

// Risk's distribution by hand: 0.4·(0.7, 0.2, 0.1) + 0.6·(0.1, 0.3, 0.6)
// over the levels 0, 10, 50 (Other's finding and Act's are unrelated).
TEST_F(BeliefReportTest, SummaryValuesAgainstHandComputedDistribution) {
    const double p[3] = {0.4 * 0.7 + 0.6 * 0.1, 0.4 * 0.2 + 0.6 * 0.3, 0.4 * 0.1 + 0.6 * 0.6};
    const double lv[3] = {0, 10, 50};
    double mean = 0, sq = 0;
    for (int i = 0; i < 3; ++i) mean += p[i] * lv[i];
    for (int i = 0; i < 3; ++i) sq += p[i] * (lv[i] - mean) * (lv[i] - mean);
    auto num = [](const std::string& s) { return std::strtod(s.c_str(), nullptr); };
    EXPECT_NEAR(num(Out([&](FileStr& o) { ReportExpectedValue(o, *risk, false); })), mean, 1e-4 * mean);
    EXPECT_NEAR(num(Out([&](FileStr& o) { ReportStandardDeviation(o, *risk, false); })), std::sqrt(sq), 1e-3);
    EXPECT_NEAR(num(Out([&](FileStr& o) { ReportStandardDeviation(o, *risk, true); })), sq, 1e-2);
    // Cumulative 0.34, 0.6, 1: the median is where it passes 0.5, the 10th
    // percentile where it passes 0.1 and the 90th where it passes 0.9.
    const std::string median = Out([&](FileStr& o) { ReportMedianValue(o, *risk, false); });
    EXPECT_EQ(median, "10");
    EXPECT_EQ(Out([&](FileStr& o) { ReportPercentileValue(o, *risk, 0.5); }), median);
    EXPECT_EQ(Out([&](FileStr& o) { ReportPercentileValue(o, *risk, 0.1); }), "0");
    EXPECT_EQ(Out([&](FileStr& o) { ReportPercentileValue(o, *risk, 0.9); }), "50");
    EXPECT_EQ(Out([&](FileStr& o) { ReportCredibleInterval(o, *risk, 0.8, "abcdefgh"); }), "0abcdef50");
    EXPECT_EQ(Out([&](FileStr& o) { ReportCredibleWidth(o, *risk, 0.8); }), "50");
    EXPECT_EQ(Out([&](FileStr& o) { ReportMedianAndInterval(o, *risk, 0.95, true, true); }),
              "10  [0, 50] (95.000000% conf)");
    EXPECT_EQ(Out([&](FileStr& o) { ReportMedianAndInterval(o, *risk, 0.95, false, false); }), "10 ~ 50");
    // The bad-value marker of a missing level writes nothing.
    EXPECT_EQ(Out([&](FileStr& o) { ReportCredibleWidth(o, *risk, BadDbl_hv); }), "");
    EXPECT_EQ(Out([&](FileStr& o) { ReportMedianAndInterval(o, *risk, BadDbl_hv, true, true); }), "");
    // Beliefs out of date: the summary writers do not update, so "?".
    net->invalidateBeliefs();
    EXPECT_EQ(Out([&](FileStr& o) { ReportExpectedValue(o, *risk, true); }), "?");
    EXPECT_EQ(Out([&](FileStr& o) { ReportMedianValue(o, *risk, true); }), "?");
    // ReportBeliefs brings them up to date.
    EXPECT_EQ(Out([&](FileStr& o) { ReportBeliefs(o, *cause, nullptr); }), "0.4  0.6");
}

TEST_F(BeliefReportTest, LevelOutsideZeroToOneIsAnInternalError) {
    EXPECT_NE(FailureText([&] {
                  FileStr o;
                  ReportMedianAndInterval(o, *risk, 1.5, true, true);
              }).find("0 <= level && level <= 1"),
              std::string::npos);
}

TEST_F(BeliefReportTest, EntropyTableAndGraphic) {
    BndList_bn l = List({other, cause, sign});
    {
        NoAutoUpdate hold(net);
        ASSERT_TRUE(Entered(other->retractFindings()));
    }
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    BndList_bn one = List({other});
    EXPECT_EQ(Out([&](FileStr& o) { ReportEntropyTable(o, one, true, false, true, true, true, nullptr); }),
              "   1\nSum of entropies = 1\n");
    BndList_bn none;
    EXPECT_EQ(Out([&](FileStr& o) { ReportEntropyTable(o, none, false, true, false, false, false, nullptr); }), "");
    // A node whose beliefs are out of date is left out.
    sign->beliefsValid = 0;
    const std::string t = Out([&](FileStr& o) { ReportEntropyTable(o, l, false, true, false, false, false, nullptr); });
    EXPECT_EQ(t.find("Sign"), std::string::npos);
    EXPECT_NE(t.find("Sum of entropies = "), std::string::npos);
    EXPECT_EQ(Out([&](FileStr& o) { ReportNetGraphic(o, *net, true, nullptr, "x"); }),
              "This version does not have drawing capability\n");
}

TEST_F(BeliefReportTest, HorizontalTableSharesHeadersOfEqualStates) {
    Bnode_bn* twin = Node("Twin", 2);
    CPT(twin, {0.25f, 0.75f});
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    // Cause, Twin and Sign have two unnamed states; Risk three.
    BndList_bn l = List({risk, cause, twin});
    const std::string t =
        Out([&](FileStr& o) { ReportBeliefsTable(o, l, false, true, true, false, false, nullptr); });
    // Risk's header, then one header shared by Cause and Twin, after an empty line.
    EXPECT_EQ(Count(t, "low <1"), 1u) << t;
    EXPECT_EQ(Count(t, "state0"), 1u) << t;
    EXPECT_NE(t.find("\n\n                       state0      state1      \nCause"), std::string::npos) << t;
    // Without labels and with tabs: values only, tab after each, a line a node.
    BndList_bn two = List({twin, cause});
    EXPECT_EQ(Out([&](FileStr& o) { ReportBeliefsTable(o, two, false, false, true, false, true, nullptr); }),
              "0.4\t0.6\t\n0.25\t0.75\t\n");
    // Vertical: the label, a line a state, an empty line.
    BndList_bn tw = List({twin});
    EXPECT_EQ(Out([&](FileStr& o) { ReportBeliefsTable(o, tw, false, true, false, false, false, nullptr); }),
              "Twin\nstate0   0.25\nstate1   0.75\n\n");
}

TEST_F(BeliefReportTest, SpreadsheetLinksQuoteTheFileName) {
    delete[] net->filename;
    net->filename = NewCopy("it's\ta.dne");
    BndList_bn l = List({risk});
    const std::string t =
        Out([&](FileStr& o) { ReportBeliefsTable(o, l, false, false, false, true, false, nullptr); });
    EXPECT_EQ(t, "=Jovira|'it''s a.dne'!'BEL(Risk,#0)'\n=Jovira|'it''s a.dne'!'BEL(Risk,#1)'\n"
                 "=Jovira|'it''s a.dne'!'BEL(Risk,#2)'\n"
                 "Expected Value\t=Jovira|'it''s a.dne'!'EXPECT(Risk)'\n"
                 "Std Deviation\t=Jovira|'it''s a.dne'!'STDDEV(Risk)'\n\n");
}

TEST_F(BeliefReportTest, HtmlTableFrame) {
    BndList_bn none;
    FileStr h;
    h.mode = HTML_FILESTR_MODE;
    ReportBeliefsTableHTML(h, none, false, 1, 1, nullptr, nullptr);
    EXPECT_EQ(Text(h), "");
    BndList_bn decisions = List({act});
    ReportBeliefsTableHTML(h, decisions, false, 1, 1, nullptr, nullptr);
    EXPECT_EQ(Text(h), "<table class=\"table\"  cellspacing=0 cellpadding=4>\n</table>\n");
    // Beliefs of out-of-date nodes are brought up to date for the table.
    net->invalidateBeliefs();
    FileStr g;
    g.mode = HTML_FILESTR_MODE;
    BndList_bn c = List({cause});
    ReportBeliefsTableHTML(g, c, false, 1, 1, nullptr, "t");
    EXPECT_NE(Text(g).find("<td class=\"tData\">0.4</td><td class=\"tData\">0.6</td>"), std::string::npos) << Text(g);
}

}  // namespace

namespace {

// Findings that contradict Sign's table: updating fails with a new error at
// the first node, and the list writer stops there, closing its table.
TEST_F(BeliefReportTest, ListWritersStopAtANewError) {
    CPT(sign, {1, 0, 1, 0, 1, 0});
    Finding(sign, 1);
    net->invalidateBeliefs();
    ClearErrors_ihv(*env, XXX_ERR, false);
    BndList_bn l = List({cause, risk});
    FileStr h;
    h.mode = HTML_FILESTR_MODE;
    ReportBeliefsTableHTML(h, l, false, 1, 1, nullptr, nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    const std::string t = Text(h);
    EXPECT_EQ(Count(t, "<tr> <th"), 1u) << t;
    EXPECT_EQ(t.substr(t.size() - 9), "</table>\n");
}

}  // namespace

// The overall net report and the case items: the count lines' alignment,
// the large-total format, the heading's date column, the HTML rows, and
// the texts for a missing elimination order, an uncompiled net and
// inconsistent findings.
#include <gtest/gtest.h>

#include <string>

#include "analyses/netstats.h"
#include "testing/netreport.h"
#include "testing/report_fixture.h"

namespace {

class NetReportTest : public ReportNetTest {
protected:
    static std::string Line(const std::string& text, const std::string& label) {
        const size_t p = text.find(label);
        if (p == std::string::npos) return "";
        const size_t s = text.rfind('\n', p) + 1;
        return text.substr(s, text.find('\n', p) - s);
    }
    std::string Overall() {
        strin_hv o;
        ReportOverallNet(o, *net, false);
        return Text(o);
    }
};

TEST_F(NetReportTest, CountLines) {
    const std::string t = Overall();
    // Each note ends at column 52.
    EXPECT_EQ(Line(t, "Nodes"), "        6   Nodes          (not including constants)");
    EXPECT_EQ(Line(t, "Loops"), "        0   Loops     (disregarding link directions)");
    EXPECT_EQ(Line(t, "Decision nodes"), "        1   Decision nodes");
    EXPECT_EQ(Line(t, "Findings nodes"), "        2   Findings nodes (not including constants)");
    EXPECT_EQ(t.substr(0, 53), std::string(52, '-') + "\n");
    EXPECT_NE(t.find("\n            ----------------------------------------\n"), std::string::npos);
    // Cause·Risk·Sign·Other: 2 + 6 + 6 + 2 = 16 probabilities; Act has 1 condition.
    EXPECT_EQ(Line(t, "Conditional probabilities total"), "       16   Conditional probabilities total");
    EXPECT_EQ(Line(t, "Decision conditions"), "        1   Decision conditions");
}

TEST_F(NetReportTest, LargeTotals) {
    // 1000 = 10 × 100 probabilities: an integer after five blanks.
    Bnode_bn* big = Node("Big", 10);
    Link(Node("Hund", 100), big);
    Bnode_bn* huge = Node("Huge", 3);
    for (int i = 0; i < 5; ++i) Link(Node("Q", 100), huge);   // 3e10
    strin_hv o;
    net->junc_step = JS_NONE;
    {
        BndList_bn l = List({big});
        double cpt;
        TotalProbs(l, &cpt, nullptr);
        EXPECT_EQ(cpt, 1000);
    }
    const std::string t = Overall();
    const std::string line = Line(t, "Conditional probabilities total");
    EXPECT_EQ(line, "3.0000e10   Conditional probabilities total");
    // Just the huge node's own count goes past the int range too.
    strin_hv h;
    FileStr f;
    ReportOverallNetHTML(f, *net, nullptr, false);
    EXPECT_NE(Text(f).find(">3.0000e10</td> <td><b>CPT Numbers</b></td> <td>(total number of conditional probabilities)"),
              std::string::npos)
        << Text(f);
}

TEST_F(NetReportTest, ThousandIsAnInteger) {
    Bnet_bn* small = new Bnet_bn("Small", env);
    Bnode_bn* big = small->newNode("Big", 10);
    Bnode_bn* h = small->newNode("Hund", 100);
    big->addParent_(h);
    h->succs.add(big);
    strin_hv o;
    ReportOverallNet(o, *small, false);
    delete small;
    EXPECT_EQ(Line(Text(o), "Conditional probabilities total"), "     1100   Conditional probabilities total");
}

TEST_F(NetReportTest, HeadingDateColumn) {
    // 1700000000 is 23/11/14 22:13 UTC.
    net->docn.whenchanged = 1700000000;
    EXPECT_EQ(Line(Overall(), "Last changed"), "Inf                      Last changed 23/11/14 22:13");
    ASSERT_TRUE(Entered(net->setName("N12345678901234567890123456789", REGULAR_CHECK)));
    net->docn.whenchanged = 1700000000;
    EXPECT_EQ(Line(Overall(), "23/11/14"), std::string(net->name) + "        23/11/14 22:13");
    net->docn.whenchanged = 0;
    EXPECT_EQ(Overall().substr(53, std::string(net->name).size() + 2), std::string(net->name) + "\n\n");
}

TEST_F(NetReportTest, CaseItemsAndOrder) {
    strin_hv o;
    ReportCaseID(o, *net);   // no case file: nothing
    EXPECT_EQ(Text(o), "");
    ReportElimOrder(o, *net, false, false, nullptr);
    EXPECT_NE(Text(o), "unknown");   // compiled: the order
    EXPECT_NE(Text(o).find('\n'), std::string::npos);
    strin_hv p;
    ReportCaseProbability(p, *net);
    EXPECT_NE(Text(p), "?");
    strin_hv q;
    Bnet_bn* bare = new Bnet_bn("Bare", env);
    ReportElimOrder(q, *bare, true, true, nullptr);
    q.add("|");
    ReportJuncTree(q, *bare, true);
    delete bare;
    EXPECT_EQ(Text(q), "unknown|Uncompiled Net");
}

TEST_F(NetReportTest, InconsistentFindingsHaveProbabilityZero) {
    // Sign = 1 and Cause's prior excluded: set Risk impossible by findings
    // on two states' evidence that cannot both hold.
    CPT(sign, {1, 0, 1, 0, 1, 0});
    ASSERT_EQ(CompileAndUpdate(), nullptr);
    Finding(sign, 1);
    strin_hv o;
    ReportCaseProbability(o, *net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(Text(o), "0");
}

}  // namespace

// Table, equation, relatives and nodeset reports: the failure texts of the
// table writers (no table, too big to print), the equation listing, the
// relatives by distance in text and as an HTML table, and the nodesets'
// order.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "model/nodesets.h"
#include "core/memory.h"
#include "support/net_fixture.h"
#include "testing/report_fixture.h"
#include "testing/structreport.h"

namespace {

// A -> B -> C -> D -> E, and A -> C.
class StructReportTest : public InferTest {
protected:
    // Null until SetUp has run, so a test that starts after a failed SetUp would find no nodes
    // here.
    Bnode_bn *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
    void SetUp() override {
        InferTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the nodes would be built on a fixture that isn't ready.
        if (HasFatalFailure()) return;
        a = Node("A", 2);
        b = Node("B", 2);
        c = Node("C", 2);
        d = Node("D", 2);
        e = Node("E", 2);
        Link(a, b);
        // B is linked to C before A is, and the relatives tests expect C's parents in this order,
        // B then A.
        Link(b, c);
        Link(a, c);
        Link(c, d);
        Link(d, e);
    }
    // Runs the writer on a new FileStr and returns what it wrote, so each expectation compares one
    // report with nothing left over from another.
    template <class F>
    static std::string Out(F&& write) {
        FileStr o;
        write(o);
        return Text(o);
    }
};

TEST_F(StructReportTest, NodeWithoutTable) {
    // An equation alone doesn't count as a table: B has one here, and the reports still say that
    // there is none.
    b->rel.setEqnText(NewCopy("P (B | A) = A ? 0.2 : 0.7"));
    EXPECT_EQ(Out([&](FileStr& o) { ReportNodeCPT(o, *b, false, true, false); }), "\nNo table for node B.\n\n");
    // The flag that picks the experience table makes no difference while the node has no table at
    // all.
    EXPECT_EQ(Out([&](FileStr& o) { ReportNodeCPT(o, *b, true, true, false); }), "\nNo table for node B.\n\n");
    EXPECT_EQ(Out([&](FileStr& o) { ReportNodeCPT_HTML(o, *b, false, nullptr, true, false, false, 1, 1, nullptr); }),
              "No table\n");
    // Now A has probabilities but no experience, so the same flag decides between a message and a
    // printed table.
    CPT(a, {0.25f, 0.75f});
    EXPECT_EQ(Out([&](FileStr& o) { ReportNodeCPT(o, *a, true, false, false); }),
              "\nNo experience table for node A.\n\n");
    EXPECT_EQ(Out([&](FileStr& o) { ReportNodeCPT_HTML(o, *a, true, nullptr, true, false, false, 1, 1, nullptr); }),
              "No experience table\n");
    const std::string t = Out([&](FileStr& o) { ReportNodeCPT(o, *a, false, false, false); });
    EXPECT_NE(t.find("0.25"), std::string::npos) << t;
}

// When the thread's allocator reports exhaustion during printing, the
// partial table gives way to one line.
TEST_F(StructReportTest, TooBigLeavesOneLine) {
    CPT(a, {0.25f, 0.75f});
    FileStr o, h;
    // Text already in the stream must survive: only what the table writer itself added is dropped.
    o.add("before|");
    h.mode = HTML_FILESTR_MODE;
    // The writers may move the indent and switch the mode while they print; giving up halfway must
    // still leave both as they were.
    const char* indent = h.indent;
    // Setting the state by hand makes both writers meet exhaustion without using up memory. It
    // goes back to 0 straight after them, so the rest of the test runs normally.
    rex_hv = -5;
    ReportNodeCPT(o, *a, false, true, false);
    ReportNodeCPT_HTML(h, *a, false, nullptr, true, false, false, 1, 1, nullptr);
    rex_hv = 0;
    ClearErrors_ihv(*env, XXX_ERR, false);
    EXPECT_EQ(Text(o), "before|\nTable for node 'A' is too big to print.\n");
    EXPECT_EQ(Text(h), "Table is too big to print\n");
    EXPECT_EQ(h.indent, indent);
    EXPECT_EQ(h.mode, HTML_FILESTR_MODE);
}

TEST_F(StructReportTest, Equations) {
    c->rel.setEqnText(NewCopy("P (C | A, B) = A && B ? 0.9 : 0.1"));
    // This equation breaks off after its "+", yet the plain listing prints it as it stands; only
    // the compiled listing below objects.
    a->rel.setEqnText(NewCopy("P (A |) = 0.5 +"));
    // The list is in reverse name order, so the sorting shows.
    BndList_bn l = List({e, c, a});
    // E has no equation: it is listed with the placeholder when one is given and left out when
    // that is null.
    EXPECT_EQ(Out([&](FileStr& o) { ReportEquations(o, l, false, "(none)"); }),
              "P (A |) = 0.5 +\n\nP (C | A, B) = A && B ? 0.9 : 0.1\n\nE (none)\n\n");
    EXPECT_EQ(l[0], a);   // sorted in place
    EXPECT_EQ(Out([&](FileStr& o) { ReportEquations(o, l, false, nullptr); }),
              "P (A |) = 0.5 +\n\nP (C | A, B) = A && B ? 0.9 : 0.1\n\n");
    ClearErrors_ihv(*env, XXX_ERR, false);
    StartOutput();
    const std::string compiled = Out([&](FileStr& o) { ReportEquations(o, l, true, nullptr); });
    Output();
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A sorts first, so its error line, 17 characters and two line ends, opens the report. C's
    // equation still follows, so one bad equation doesn't end the listing.
    EXPECT_EQ(compiled.substr(0, 19), "Error in equation\n\n") << compiled;
    EXPECT_NE(compiled.find("C | A, B"), std::string::npos) << compiled;
}

TEST_F(StructReportTest, Relatives) {
    struct {
        // Negative distances go to ancestors, positive ones to descendants, and 0 is the node
        // itself. Only the shortest distance counts: A is two links above C through B but also its
        // parent, so -2 finds nobody.
        int distance;
        bool horizontal, tabs;
        const char* text;
    } cases[] = {{0, false, false, "C"},      {-1, false, false, "B\nA"}, {-1, true, false, "B  A"},
                 {-1, true, true, "B\tA"},    {2, true, false, "E"},      {-2, true, false, "(none)"},
                 {3, true, false, "(none)"}};
    for (auto k : cases)
        EXPECT_EQ(Out([&](FileStr& o) { ReportRelatives(o, *c, k.distance, 7, k.horizontal, k.tabs, nullptr, "(none)"); }),
                  k.text)
            << k.distance;
    // A given separator takes the place of the two spaces, and the order of the parents stays the
    // same.
    EXPECT_EQ(Out([&](FileStr& o) { ReportRelatives(o, *c, -1, 0, true, false, ", ", nullptr); }), "B, A");
}

TEST_F(StructReportTest, RelativesTable) {
    FileStr o;
    // The indent is a pointer, so the check after the report compares addresses and not the text
    // pointed to.
    o.indent = StrTabs_hv - o.indentStep;
    const char* before = o.indent;
    // Distances -3 to 3 make seven columns. The longest column sets the number of rows, here two
    // for C's two parents.
    ReportRelativesTableHTML(o, *c, -3, 3, 1, nullptr, nullptr, 0, false, false);
    EXPECT_EQ(o.indent, before);
    EXPECT_EQ(o.mode, 0);
    const std::string t = Text(o);
    EXPECT_NE(t.find("<th style=\"border-bottom:solid black 1px\">Parents*3</th>"
                     "<th style=\"border-bottom:solid black 1px\">Grandparents</th>"
                     "<th style=\"border-bottom:solid black 1px\">Parents</th>"
                     "<th style=\"border-bottom:solid black 1px\">Node</th>"
                     "<th style=\"border-bottom:solid black 1px\">Children</th>"
                     "<th style=\"border-bottom:solid black 1px\">Grandchildren</th>"
                     "<th style=\"border-bottom:solid black 1px\">Children*3</th></tr>\n"),
              std::string::npos)
        << t;
    // Two rows (C's parents B and A; A is no grandparent, being a parent),
    // shorter columns padded.
    EXPECT_NE(t.find("<tr><td>&nbsp;</td><td>&nbsp;</td><td>B</td><td>C</td><td>D</td><td>E</td><td>&nbsp;</td></tr>\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("<tr><td>&nbsp;</td><td>&nbsp;</td><td>A</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td>"
                     "<td>&nbsp;</td></tr>\n"),
              std::string::npos)
        << t;
}

TEST_F(StructReportTest, NodesetsTextSortsTheNetsList) {
    for (const char* name : {"Mid", "Zed", "Abe"}) {
        // The names go in neither sorted nor reversed, so the net's own order can be told from the
        // sorted one.
        nodeset_bn* ns = new nodeset_bn(name, net);
        ns->addNodes(List({a}), true);
        ns->install();
    }
    FileStr h;
    ReportNodesetsHTML(h, *net, nullptr, nullptr, true, false);
    // HTML keeps the net's order.
    EXPECT_LT(Text(h).find("Mid"), Text(h).find("Abe"));
    // The HTML report has to run first: the text report sorts the net's own list in place, after
    // which the original order is gone.
    EXPECT_EQ(net->nodesets[0]->getName(), std::string("Mid"));
    const std::string t = Out([&](FileStr& o) { ReportNodesets(o, *net, nullptr, true, nullptr); });
    EXPECT_LT(t.find("Abe"), t.find("Mid"));
    EXPECT_LT(t.find("Mid"), t.find("Zed"));
    // Fatal on a mismatch, since the lines below index the list up to 2.
    ASSERT_EQ(net->nodesets.num(), 3);
    EXPECT_EQ(net->nodesets[0]->getName(), std::string("Abe"));
    EXPECT_EQ(net->nodesets[2]->getName(), std::string("Zed"));
    EXPECT_EQ(CompareObjsFunc<nodeset_bn*>(net->nodesets[0], net->nodesets[1]), -1);
    EXPECT_EQ(CompareObjsFunc<nodeset_bn*>(net->nodesets[1], net->nodesets[0]), 1);
    EXPECT_EQ(CompareObjsFunc<nodeset_bn*>(net->nodesets[1], net->nodesets[1]), 0);
}

}  // namespace

namespace {

// Distances at the ends of the int range: nothing related, no overflow,
// and a table whose range ends at the limit ends.
TEST_F(StructReportTest, DistancesAtTheIntLimits) {
    // From C the relatives reach one step up and two steps down, so all of these miss. INT_MIN is
    // in the list because its negation doesn't fit an int.
    for (int d : {INT_MIN, INT_MIN + 1, -6, 5, INT_MAX})
        EXPECT_EQ(Out([&](FileStr& o) { ReportRelatives(o, *c, d, 0, true, false, nullptr, "-"); }), "-") << d;
    FileStr o;
    // A loop that counts up to and including INT_MAX can't pass its end by adding 1, so the range
    // must stop some other way.
    ReportRelativesTableHTML(o, *c, INT_MAX - 1, INT_MAX, 1, nullptr, nullptr, 0, false, false);
    EXPECT_NE(Text(o).find(">Children*2147483647</th></tr>\n"), std::string::npos) << Text(o);
    FileStr p;
    ReportRelativesTableHTML(p, *c, INT_MIN, INT_MIN + 1, 1, nullptr, nullptr, 0, false, false);
    // 2147483648 is one more than the largest int, so the heading's number can't come from
    // negating the distance as an int.
    EXPECT_NE(Text(p).find(">Parents*2147483648</th>"), std::string::npos) << Text(p);
    // No rows when nothing lies at those distances.
    EXPECT_EQ(Text(p).find("<td>"), std::string::npos);
}

}  // namespace

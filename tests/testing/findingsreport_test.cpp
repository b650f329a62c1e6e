// Findings reports: the aligned horizontal listing, what a missing text
// and its absence list, and the HTML table's rows, blank cells, escaping
// and indent.
#include <gtest/gtest.h>

#include <string>

#include "testing/findingsreport.h"
#include "testing/report_fixture.h"

namespace {

// Sets up two two-state nodes, a with states xyz and uvw and b with pq and rs, and compares the
// text the report functions write for them, mostly as whole strings. Each test enters its findings
// first, then builds a node list, then passes a lambda to Out, which returns what that one call
// wrote. The findings and state titles live in the shared net, so later calls in a test see
// whatever earlier lines entered or retracted.
class FindingsReportTest : public InferTest {
protected:
    Bnode_bn *a = nullptr, *b = nullptr;
    void SetUp() override {
        InferTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the nodes would be built on a half-made fixture.
        if (HasFatalFailure()) return;
        a = Node("Abcdefg", 2);
        b = Node("B", 2);
        ASSERT_TRUE(Entered(a->setStateNames(new char*[2]{NewCopy("xyz"), NewCopy("uvw")}, REGULAR_CHECK)));
        ASSERT_TRUE(Entered(b->setStateNames(new char*[2]{NewCopy("pq"), NewCopy("rs")}, REGULAR_CHECK)));
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    template <class F>
    static std::string Out(F&& write, bool html = false) {
        FileStr o;
        // The mode must be set before write runs, since the text is produced during that call.
        if (html) o.mode = HTML_FILESTR_MODE;
        write(o);
        return Text(o);
    }
};

TEST_F(FindingsReportTest, TextLayouts) {
    Finding(a, 0);
    Finding(b, 0);
    // The list is given as b, a, yet Abcdefg is expected first, as it is for a, b in MissingTexts.
    BndList_bn l = List({b, a});
    // Columns as wide as the longer of label and value, plus 2: 9 and 4.
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindings(o, l, true, true, nullptr, false, nullptr, nullptr); }),
              "Abcdefg  B   \nxyz      pq  \n");
    // Without labels only the values set the widths: xyz takes 3 + 2 = 5 columns and pq 2 + 2 = 4.
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindings(o, l, false, true, nullptr, false, nullptr, nullptr); }),
              "xyz  pq  \n");
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindings(o, l, true, true, nullptr, true, nullptr, nullptr); }),
              "Abcdefg\tB\t\nxyz\tpq\t\n");
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindings(o, l, true, false, nullptr, false, nullptr, nullptr); }),
              "Abcdefg = xyz\nB = pq\n");
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindingsList(o, l, true, nullptr, nullptr, nullptr, nullptr); }),
              "Abcdefg = xyz, B = pq");
}

TEST_F(FindingsReportTest, MissingTexts) {
    Finding(b, 1);
    BndList_bn l = List({a, b});
    // Node a has no finding, so "*" fills its place; "none" stays unused because b has one.
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindings(o, l, true, false, "*", true, "none", nullptr); }),
              "Abcdefg\t*\nB\trs\n");
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindingsList(o, l, false, "*", "; ", nullptr, nullptr); }), "*; rs");
    RetractAll();
    // No finding at all: the none text alone, nothing from the list, no table.
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindings(o, l, true, true, nullptr, false, "none", nullptr); }), "none");
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindingsList(o, l, true, nullptr, nullptr, nullptr, nullptr); }), "");
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindingsHTML(o, l, nullptr, true, true, nullptr, 1, 1, nullptr); }, true),
              "");
    // The none text needs at least one node in the list: an empty list writes nothing, even with
    // both texts given.
    BndList_bn empty;
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindings(o, empty, true, true, "*", false, "none", nullptr); }), "");
}

TEST_F(FindingsReportTest, HtmlRowsBlanksAndIndent) {
    Finding(b, 1);
    ASSERT_TRUE(Entered(b->setStateTitle(1, NewCopy("r<&s"), REGULAR_CHECK)));
    BndList_bn l = List({a, b});
    for (bool labels : {false, true}) {
        for (bool horiz : {false, true}) {
            FileStr o;
            o.mode = HTML_FILESTR_MODE;
            o.indent = StrTabs_hv - 2 * o.indentStep;
            const char* before = o.indent;
            ReportFindingsHTML(o, l, "k", labels, horiz, " ", 1, 1, nullptr);
            const std::string t = Text(o);
            // Compares the pointer itself, so the call must leave the indent exactly where it
            // found it.
            EXPECT_EQ(o.indent, before);
            EXPECT_NE(t.find("&nbsp;"), std::string::npos) << t;
            EXPECT_EQ(t.find("<&"), std::string::npos) << t;
            ExpectNoRawUserText(t);
            if (!horiz) {
                // One row a node, each opened and closed.
                size_t opened = 0, closed = 0;
                for (size_t p = t.find("<tr>"); p != std::string::npos; p = t.find("<tr>", p + 1)) ++opened;
                for (size_t p = t.find("</tr>"); p != std::string::npos; p = t.find("</tr>", p + 1)) ++closed;
                EXPECT_EQ(opened, 2u) << t;
                EXPECT_EQ(closed, 2u) << t;
            }
        }
    }
    // With a null missing text a gets no row at all, where " " above gave it a blank cell.
    EXPECT_EQ(Out([&](FileStr& o) { ReportFindingsHTML(o, l, "k", true, false, nullptr, 1, 1, nullptr); }, true),
              "<table class=\"k\"  cellspacing=0 cellpadding=4>\n"
              "\t\t\t\t<tr><th class=\"kHeader\" style=\"border-right:solid black 1px; border-bottom:none\">B</th>"
              "  <td class=\"kData\">r&#60;&#38;s</td></tr>\n"
              "</table>\n");
}

}  // namespace

// Printing tables: the file form the net reader takes back, the human form
// of reports, and HTML tables with their labels escaped.
#include <gtest/gtest.h>

#include <string>

#include "netfile_fixture.h"
#include "tables/tableprint.h"
#include "testing/tablehtml.h"
#include "testing/reportlabels.h"

namespace {

// P (lo, hi) -> C (yes, no); P, Q -> W (soaked, damp, dry) with a state table.
class TablePrintTest : public NetFileTest {
protected:
    Bnode_bn* p = nullptr;
    Bnode_bn* q = nullptr;
    Bnode_bn* c = nullptr;
    Bnode_bn* w = nullptr;
    void SetUp() override {
        NetFileTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the code would go on to use a net that may not exist.
        if (HasFatalFailure()) return;
        p = net->newNode("P", 2);
        Names(p, {"lo", "hi"});
        q = net->newNode("Q", 2);
        Names(q, {"off", "on"});
        c = net->newNode("C", 2);
        Names(c, {"yes", "no"});
        Link(p, c);
        w = net->newNode("W", 3);
        Names(w, {"soaked", "damp", "dry"});
        // Linking P before Q makes Q the parent that changes fastest. The HTML printer is given no
        // list and takes the order from these links, so a swap would reorder its rows.
        Link(p, w);
        Link(q, w);
    }
    // The four flags in the order PrintMultiDimn takes them. The file form writes @undef and
    // @imposs where the human form writes a blank and x; compact drops leading zeros and the
    // blanks between entries.
    struct Form {
        bool comments, fileForm, tabs, compact;
    };
    // With own true the data holds one value per state of node for each combination of the list's
    // states; with own false, one value per combination. The text is taken by its count, and a
    // FileStr without a buffer gives an empty string.
    static std::string Print(const void* data, int type, bool own, const Bnode_bn& node, const BndList_bn& list,
                             int digits, Form f) {
        FileStr out;
        PrintMultiDimn(out, data, type, own, node, list, nullptr, digits, f.comments, f.fileForm, f.tabs,
                       f.compact);
        return std::string(out.start ? out.start : "", (size_t)out.num());
    }
    // Prints over the node's own parents, as no list is passed. The stream's mode must be the same
    // after the call as before it, which is checked for each caller.
    static std::string Html(const void* data, int type, bool own, const Bnode_bn& node, const char* cls,
                            bool header, int nodeLabeling, int stateLabeling, int mode = 0) {
        FileStr out;
        out.mode = mode;
        PrintMultiDimnPreds_HTML(out, data, type, own, node, cls, 4, header, false, nodeLabeling, stateLabeling,
                                 nullptr);
        EXPECT_EQ(out.mode, mode);
        return std::string(out.start ? out.start : "", (size_t)out.num());
    }
};

TEST_F(TablePrintTest, TextFormsOfProbabilityTables) {
    const float root[2] = {0.5f, 0.5f};
    const float cpt[4] = {0.8f, 0.2f, 0.1f, 0.9f};
    const float special[4] = {UndefFloat_hv, ImpossFloat_hv, 0.25f, -0.5f};
    const BndList_bn none;
    const BndList_bn parents = List({p});
    struct Case {
        const char* what;
        const float* data;
        const BndList_bn* list;
        Form form;
        // The whole text, blanks at line ends included. Where rows carry comments, the closing
        // bracket and semicolon come before the last comment, since after the slashes they would
        // be part of it. Without row comments the text ends at the bracket.
        const char* expected;
    };
    const Case cases[] = {
        {"root, file form with comments: labels only, no row comment", root, &none, {true, true, false, false},
         "// yes          no           \n"
         "  (0.5,         0.5)"},
        {"over a parent, file form with comments", cpt, &parents, {true, true, false, false},
         "// yes          no            // P  \n"
         "  (0.8,         0.2,          // lo \n"
         "   0.1,         0.9);         // hi "},
        {"binary form: no comments, compact", cpt, &parents, {false, true, false, true},
         "(.8,.2,\n.1,.9)"},
        {"file form, undefined and impossible entries", special, &parents, {false, true, false, true},
         "(@undef,@imposs,\n.25,-.5)"},
        {"human form with comments", cpt, &parents, {true, false, false, false},
         "C:\n"
         "yes          no           P  \n"
         "0.8          0.2          lo \n"
         "0.1          0.9          hi "},
        {"human form: blank for undefined, x for impossible", special, &parents, {false, false, false, false},
         ", x\n0.25, -0.5"},
        {"human form with tabs", cpt, &parents, {true, false, true, false},
         "C:\n"
         "yes\tno\tP\t\n"
         "0.8\t0.2\tlo\t\n"
         "0.1\t0.9\thi\t"},
    };
    // Seven digits hide the rounding of float: the float nearest 0.9 is about 0.89999998 and is
    // expected as 0.9.
    for (const Case& k : cases)
        EXPECT_EQ(Print(k.data, TABLE_FLOAT, true, *c, *k.list, 7, k.form), k.expected) << k.what;
}

TEST_F(TablePrintTest, TextFormsOfStateTables) {
    const int det[4] = {0, 1, UNDEF_STATE, 2};
    const BndList_bn parents = List({p, q});
    struct Case {
        const char* what;
        Form form;
        // In the human form "soaked" with its 6 letters is the longest label, so the column is 7
        // wide and the undefined row leaves 7 blanks there.
        const char* expected;
    };
    const Case cases[] = {
        {"file form with comments: names in a column of 15", {true, true, false, false},
         "                    // P  Q   \n"
         "  (soaked,          // lo off \n"
         "   damp,            // lo on  \n"
         "   @undef,          // hi off \n"
         "   dry);            // hi on  "},
        // Without comments the rows of the last parent run on one line.
        {"file form without comments", {false, true, false, false}, "(soaked, damp,\n@undef, dry)"},
        {"human form with comments: the longest label sets the column", {true, false, false, false},
         "W      P  Q   \n"
         "soaked lo off \n"
         "damp   lo on  \n"
         "       hi off \n"
         "dry    hi on  "},
        {"human form without comments", {false, false, false, false}, "soaked, damp\n , dry"},
    };
    for (const Case& k : cases) EXPECT_EQ(Print(det, TABLE_INT32, false, *w, parents, 10, k.form), k.expected) << k.what;
}

TEST_F(TablePrintTest, UnnamedStatesAndDoubles) {
    Bnode_bn* u = net->newNode("U", 3);   // no state names
    // The type code passed to the printer has to match the element type here, as the data goes in
    // through an untyped pointer.
    const int16_t det[2] = {2, IMPOSS_STATE};
    EXPECT_EQ(Print(det, TABLE_INT16, false, *u, List({p}), 10, {false, true, false, false}), "(#2, @imposs)");
    const double values[2] = {1234.5, UndefDbl_hv};
    EXPECT_EQ(Print(values, TABLE_DOUBLE, false, *u, List({p}), 7, {false, true, false, false}),
              "(1234.5, @undef)");
}

TEST_F(TablePrintTest, ListEndingInTheNodeDropsIt) {
    const float cpt[4] = {0.8f, 0.2f, 0.1f, 0.9f};
    FileStr a, b;
    // The list ends in C itself, so C is taken off it and supplies the columns: 2 states of P by 2
    // of C make the 4 values.
    PrintMultiDimnNodes(a, cpt, TABLE_FLOAT, true, *c, List({p, c}), 7, false, true, false, true);
    // C is not in this list, so it adds no dimension although the flag is true. P and Q account
    // for the 4 values; counting C too would need 8.
    PrintMultiDimnNodes(b, cpt, TABLE_FLOAT, true, *c, List({p, q}), 7, false, true, false, true);
    EXPECT_EQ(std::string(a.start, (size_t)a.num()), "(.8,.2,\n.1,.9)");
    // Another list: one value per row over both nodes.
    EXPECT_EQ(std::string(b.start, (size_t)b.num()), "(.8,.2,\n.1,.9)");
}

TEST_F(TablePrintTest, StateIndexPastTheCountIsAnInternalError) {
    // W has 3 states, so index 7 has no name to print; the failure must quote the index.
    const int det[4] = {0, 1, 7, 2};
    const std::string text = FailureText([&] {
        FileStr out;
        PrintMultiDimn(out, det, TABLE_INT32, false, *w, List({p, q}), nullptr, 10, true, true, false, false);
    });
    EXPECT_NE(text.find("state index 7"), std::string::npos) << text;
    EXPECT_NE(FailureText([&] {
                  FileStr out;
                  PrintMultiDimn(out, det, 11, false, *w, List({p, q}), nullptr, 10, true, true, false, false);
              }),
              "");
}

TEST_F(TablePrintTest, HtmlTableWithHeader) {
    // Each level goes one indent step (four tabs) deeper.
    const float cpt[4] = {0.8f, 0.2f, UndefFloat_hv, ImpossFloat_hv};
    // A null class gives "table", from which the header and body classes are made. The last
    // state's column has a right border to part the values from the parent labels. The undefined
    // entry is an empty cell and the impossible one an x.
    EXPECT_EQ(Html(cpt, TABLE_FLOAT, true, *c, nullptr, true, REPORT_LABEL_NAME, REPORT_LABEL_NAME),
              "<table class=\"table\"  cellspacing=0 cellpadding=4>\n"
              "\t\t\t\t<tr class=\"tableHeader\">\n"
              "\t\t\t\t\t\t\t\t<th style=\"border-bottom:solid black 1px\">yes</th>"
              "<th style=\"border-bottom:solid black 1px; border-right:solid black 1px\">no</th>"
              "<th style=\"border-bottom:solid black 1px\">P</th></tr>\n"
              "\t\t\t\t<tbody class=\"tableData\">\n"
              "\t\t\t\t\t\t\t\t<tr><td>0.8</td> <td style=\"border-right:solid black 1px\">0.2</td> <td>lo</td></tr>\n"
              "\t\t\t\t\t\t\t\t<tr><td></td> <td style=\"border-right:solid black 1px\">x</td> <td>hi</td></tr>\n"
              "\t\t\t\t</tbody>\n"
              "</table>\n");
}

TEST_F(TablePrintTest, HtmlStateTableWithoutHeaderIndented) {
    const int det[4] = {0, 1, UNDEF_STATE, 2};
    FileStr out;
    // The indent is a pointer into a run of tabs that ends at StrTabs_hv, so moving it back by 4
    // puts four more tabs before each line.
    out.indent = StrTabs_hv - 4;   // one step in
    // With these two flags the parent labels are gone as well as the header, leaving one cell per
    // row. An undefined state is written as a blank, unlike the empty cell of the probability
    // table.
    PrintMultiDimnPreds_HTML(out, det, TABLE_INT32, false, *w, "t", 4, false, true, REPORT_LABEL_NAME,
                             REPORT_LABEL_NAME, nullptr);
    EXPECT_EQ(out.indent, StrTabs_hv - 4);
    EXPECT_EQ(std::string(out.start, (size_t)out.num()),
              "\t\t\t\t<table class=\"t\"  cellspacing=0 cellpadding=3>\n"
              "\t\t\t\t\t\t\t\t<tbody class=\"tData\">\n"
              "\t\t\t\t\t\t\t\t\t\t\t\t<tr><td style=\"border-right:solid black 1px\">soaked</td></tr>\n"
              "\t\t\t\t\t\t\t\t\t\t\t\t<tr><td style=\"border-right:solid black 1px\">damp</td></tr>\n"
              "\t\t\t\t\t\t\t\t\t\t\t\t<tr><td style=\"border-right:solid black 1px\"> </td></tr>\n"
              "\t\t\t\t\t\t\t\t\t\t\t\t<tr><td style=\"border-right:solid black 1px\">dry</td></tr>\n"
              "\t\t\t\t\t\t\t\t</tbody>\n"
              "\t\t\t\t</table>\n");
}

TEST_F(TablePrintTest, HtmlEscapesTitlesClassesAndInputNames) {
    c->docn.title = NewStrCopy_hv("<b>&\"x\"");
    p->docn.title = NewStrCopy_hv("P<1>");
    const float root[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // Escaped even when the text is not in HTML mode.
    const std::string html = Html(root, TABLE_FLOAT, false, *c, "c\"><script>", true, REPORT_LABEL_DEFAULT,
                                  REPORT_LABEL_TITLE);
    EXPECT_EQ(html.find("<b>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
    // A raw quote would end the class attribute early, so the quote and the angle brackets are
    // written as decimal character references.
    EXPECT_NE(html.find("class=\"c&#34;&#62;&#60;script&#62;\""), std::string::npos) << html;
    EXPECT_NE(html.find(">&#60;b&#62;&#38;&#34;x&#34;</th>"), std::string::npos) << html;
    EXPECT_NE(html.find(">P&#60;1&#62;</th>"), std::string::npos) << html;
    // Title labeling of states without titles writes nothing in the row cells.
    EXPECT_NE(html.find("<td style=\"border-right:solid black 1px\">0.5</td> <td></td></tr>"), std::string::npos)
        << html;
}

TEST_F(TablePrintTest, ReportLabels) {
    FileStr plain, html;
    // For the label functions the stream's mode decides on escaping: the same title keeps its
    // bracket in plain and has it replaced in html.
    html.mode = HTML_FILESTR_MODE;
    c->docn.title = NewStrCopy_hv("a<b");
    ReportNodeLabel(plain, *c, REPORT_LABEL_TITLE, nullptr);
    ReportNodeLabel(html, *c, REPORT_LABEL_TITLE, nullptr);
    ReportStateLabel(plain, *c, -1, REPORT_LABEL_NAME, nullptr);
    ReportStateLabel(plain, *net->newNode("K", 0), 0, REPORT_LABEL_NAME, nullptr);
    ReportLinkLabel(plain, 2, nullptr, REPORT_LABEL_NAME, nullptr);
    ReportLinkLabel(plain, 0, c, REPORT_LABEL_NAME, nullptr);
    // Five labels run together: the title, err_oor for state -1, err_cont for a node with no
    // states, Arg2 for an input with no node to name it, and P for link 0 of C. A label that
    // cannot be found thus leaves a marker in the text instead of failing.
    EXPECT_EQ(std::string(plain.start, (size_t)plain.num()), "a<berr_oorerr_contArg2P");
    EXPECT_EQ(std::string(html.start, (size_t)html.num()), "a&#60;b");
}

}  // namespace

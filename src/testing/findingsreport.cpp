// Findings reports.
#include "testing/findingsreport.h"

#include <algorithm>
#include <string>

#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "model/netqueries.h"
#include "testing/reportlabels.h"
#include "textio/FileStr.h"
#include "testing/reportsink.h"
#include "visual/vnlabels.h"

namespace {

void Sort(BndList_bn& nodes, bool byLabel, const Vnet_hv* vnet) {
    if (byLabel) SortNodesByLabel(nodes, vnet);
    else SortNodesByName(nodes);
}

// Only the pointer is tested, so an empty missing text still lists nodes without a finding. The
// test of nd comes first, so null entries of the list are skipped before hasFinding is called.
bool Listed(const Bnode_bn* nd, const char* missing) { return nd && (missing || nd->hasFinding()); }

// The value text of a node's finding, `missing` when it has none.
std::string ValueText(const Bnode_bn& nd, const char* missing) {
    // The finding is put into words with the node's findvar when it has one, else with its own
    // var. An empty result may leave s.start null, which a std::string can't be built from, so ""
    // stands in with a length of 0.
    strin_hv s;
    nd.finding.toStringHuman(s, nd.findvar ? *nd.findvar : nd.var, missing);
    return std::string(s.start ? s.start : "", (size_t)s.num());
}

// The label is copied into a string because buf ends with this call; a null label becomes an empty
// one.
std::string Label(const Bnode_bn& nd, const Vnet_hv* vnet) {
    char buf[NODE_LABEL_BUF];
    const char* l = GetNodeLabel(nd, vnet, true, UNICODE_NO, buf);
    return l ? l : "";
}

// The indent is a pointer into a run of characters that ends at StrTabs_hv, so moving it back
// makes the indent longer. The step is cut to what is left of the run: with a step of 2 and 1
// character left it moves by 1.
void Deeper(FileStr& out) {
    const long room = (long)(out.indent - StrTabs0_hv);
    out.indent -= out.indentStep < room ? out.indentStep : room;
}
void Shallower(FileStr& out) {
    const long room = (long)(StrTabs_hv - out.indent);
    out.indent += out.indentStep < room ? out.indentStep : room;
}

}  // namespace

// A vertical listing goes straight into out, one node a line. A horizontal one gathers labels and
// values in two texts while it walks the nodes once, and writes them as two lines at the end.
void ReportFindings(strin_hv& out, BndList_bn& nodes, bool withLabels, bool horizontal, const char* missing,
                    bool tabs, const char* none, const Vnet_hv* vnet) {
    if (nodes.num() <= 0) return;
    Sort(nodes, withLabels, vnet);
    int listed = 0;
    strin_hv labels, values;
    for (const Bnode_bn* nd : nodes) {
        // In a horizontal listing out doesn't grow until the loop is over, so the gathered values
        // are checked as well. What was collected before the break is still written.
        if (ReportItemFull(out) || ReportItemFull(values)) break;
        if (!Listed(nd, missing)) continue;
        ++listed;
        const std::string value = ValueText(*nd, missing);
        const std::string label = withLabels ? Label(*nd, vnet) : std::string();
        if (!horizontal) {
            if (withLabels) {
                out.add8(label.c_str());
                out.add(tabs ? "\t" : " = ");
            }
            out.add8(value.c_str());
            out.addch('\n');
            continue;
        }
        if (withLabels) labels.add8(label.c_str());
        values.add8(value.c_str());
        if (tabs) {
            if (withLabels) labels.addch('\t');
            values.addch('\t');
        } else {
            // Both texts are padded to the longer one plus 2 blanks, so the columns line up. Label
            // "Rain" and value "yes" give a width of 6: the value gets 3 blanks and the label 2.
            const int width = (int)std::max(label.size(), value.size()) + 2;
            values.addch(' ', width - (int)value.size());
            if (withLabels) labels.addch(' ', width - (int)label.size());
        }
    }
    // Returning here keeps a horizontal listing from writing empty lines when no node was listed.
    if (listed == 0) {
        if (none) out.add(none);
        return;
    }
    if (horizontal) {
        if (withLabels) {
            out.add(labels);
            out.addch('\n');
        }
        out.add(values);
        out.addch('\n');
    }
}

void ReportFindingsList(strin_hv& out, BndList_bn& nodes, bool withLabels, const char* missing,
                        const char* separator, const char* equals, const Vnet_hv* vnet) {
    if (nodes.num() <= 0) return;
    Sort(nodes, withLabels, vnet);
    bool first = true;
    for (const Bnode_bn* nd : nodes) {
        if (ReportItemFull(out)) break;
        if (!Listed(nd, missing)) continue;
        // The separator goes before an item, and first changes only once a node is listed, so
        // skipped nodes leave no stray separator. With findings on A and C but not on B the list
        // reads "A = yes, C = no".
        if (!first) out.add(separator ? separator : ", ");
        first = false;
        if (withLabels) {
            out.add8(Label(*nd, vnet).c_str());
            out.add(equals ? equals : " = ");
        }
        out.add8(ValueText(*nd, missing).c_str());
    }
}

void ReportFindingsHTML(FileStr& out, BndList_bn& nodes, const char* cssClass, bool withLabels, bool horizontal,
                        const char* missing, int nodeLabeling, int, const Vnet_hv* vnet) {
    if (nodes.num() <= 0) return;
    const char* cls = cssClass ? cssClass : "table";
    // A blank missing text shows as a non-breaking space, written as markup.
    const bool blankMissing = missing && strcasecmp_hv(missing, " ") == 0;
    // This must come before any markup is written, or a table without entries would be left in the
    // report.
    if (!missing && !HasSomeFinding(nodes)) return;
    // The mode and indent belong to the caller and are put back at the end. In HTML mode the <
    // operator escapes what it writes, while add writes markup as it is.
    const int32_t mode = out.mode;
    const char* indent0 = out.indent;
    out.mode = HTML_FILESTR_MODE;
    auto addValue = [&](FileStr& to, const Bnode_bn& nd) {
        if (blankMissing && !nd.hasFinding()) to.add("&nbsp;");
        else to < ValueText(nd, missing).c_str();
    };
    out.add(out.indent);
    out.add("<table class=\"");
    out < cls;
    out.add("\"  cellspacing=0 cellpadding=4>\n");
    Deeper(out);
    // A horizontal table needs two rows from one pass: label cells go to out at once, and value
    // cells wait here until the label row is closed. It is made after the mode is switched, so its
    // values are escaped too.
    FileStr row(out.mode, 0, out.indent);
    Sort(nodes, withLabels, vnet);
    if (withLabels && horizontal) {
        out.add(out.indent);
        out.add("<tr class=\"");
        out < cls;
        out.add("Header\">\n");
        Deeper(out);
        out.add(out.indent);
    }
    for (const Bnode_bn* nd : nodes) {
        if (ReportItemFull(out) || ReportItemFull(row)) break;
        if (!Listed(nd, missing)) continue;
        if (!horizontal) {
            out.add(out.indent);
            out.add("<tr>");
            if (withLabels) {
                out.add("<th class=\"");
                out < cls;
                out.add("Header\" style=\"border-right:solid black 1px; border-bottom:none\">");
                ReportNodeLabel(out, *nd, nodeLabeling, vnet);
                out.add("</th>");
            }
            Deeper(out);
            out.add("  <td class=\"");
            out < cls;
            out.add("Data\">");
            addValue(out, *nd);
            out.add("</td></tr>\n");
            Shallower(out);
        } else {
            if (withLabels) {
                out.add("<th style=\"border-bottom:solid black 1px\">");
                ReportNodeLabel(out, *nd, nodeLabeling, vnet);
                out.add("</th>");
            }
            row.add("<td>");
            addValue(row, *nd);
            row.add("</td>");
        }
    }
    if (horizontal) {
        if (withLabels) {
            out.add("</tr>\n");
            Shallower(out);
        }
        out.add(out.indent);
        out.add("<tr class=\"");
        out < cls;
        out.add("Data\">");
        out.add(row);
        out.add("</tr>\n");
    }
    Shallower(out);
    // Where Deeper was cut short at the end of the run, Shallower can go back further than Deeper
    // went. The saved pointer gives the closing tag the indent of the opening one, whatever the
    // steps did.
    out.indent = indent0;
    out.add(out.indent);
    out.add("</table>\n");
    out.mode = mode;
}

// Printing tables as HTML.
#include "testing/tablehtml.h"

#include "core/errors.h"
#include "core/memory.h"
#include "model/bnode.h"
#include "tables/tablerows.h"
#include "testing/reportlabels.h"
#include "textio/FileStr.h"
#include "textio/Print.h"

namespace {

// Restores a FileStr's mode and indent when the HTML printer leaves.
struct HtmlScope {
    FileStr& out;
    int32_t mode;
    const char* indent;
    // The initializers save mode and indent before the body changes the mode, so the destructor
    // has the caller's values to put back.
    explicit HtmlScope(FileStr& o) : out(o), mode(o.mode), indent(o.indent) {
        // Every text taken from the net goes through the escaping append.
        out.mode = HTML_FILESTR_MODE;
    }
    // Also runs when a report is thrown through the printer, so the caller's mode and indent come
    // back then too.
    ~HtmlScope() {
        out.mode = mode;
        out.indent = indent;
    }
    // The indent `depth` steps deeper than the printer's start.
    void at(int depth) {
        // Depth is measured from the saved indent, not from the last line's, so clamping never
        // adds up. With an indent step of 2, depth 2 asks for 4 characters; if only 3 lie before
        // the start, it gets 3.
        const long room = (long)(indent - StrTabs0_hv);
        long step = (long)out.indentStep * depth;
        if (step > room) step = room;
        if (step < 0) step = 0;
        out.add(indent - step);
    }
};

}  // namespace

void PrintMultiDimn_HTML(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                         const BndList_bn& list, const char* cssClass, int digits, bool header, bool tight,
                         int nodeLabeling, int stateLabeling, const Vnet_hv* vnet) {
    ASSERT_hv(data);
    ASSERT_hv(type == TABLE_INT16 || type == TABLE_INT32 || type == TABLE_FLOAT || type == TABLE_DOUBLE);
    for (int i = 0; i < list.num(); ++i) ASSERT_hv(list[i]);
    HtmlScope h(out);
    const char* cls = cssClass ? cssClass : "table";
    const int n = list.num();
    // Number of entries in a row: one for each state of the node with `own`, else a single value.
    const int W = own ? node.getNumStates() : 1;
    char buf[80];
    h.at(0);
    out.add("<table class=\"");
    out < cls;
    out.add(tight ? "\"  cellspacing=0 cellpadding=3>\n" : "\"  cellspacing=0 cellpadding=4>\n");
    // With neither own states nor listed nodes the table is one lone value, and the header row is
    // left out.
    if (header && (own || n > 0)) {
        h.at(1);
        out.add("<tr class=\"");
        out < cls;
        out.add("Header\">\n");
        h.at(2);
        if (own) {
            for (int s = 0; s < W; ++s) {
                // The right border on the last value column separates the values from the
                // configuration labels that follow; the data cells repeat it.
                out.add(s + 1 < W ? "<th style=\"border-bottom:solid black 1px\">"
                                  : "<th style=\"border-bottom:solid black 1px; border-right:solid black 1px\">");
                ReportStateLabel(out, node, s, stateLabeling, vnet);
                out.add("</th>");
            }
        } else {
            out.add("<th style=\"border-bottom:solid black 1px; border-right:solid black 1px\">");
            ReportNodeLabel(out, node, nodeLabeling, vnet);
            out.add("</th>");
        }
        for (int i = 0; i < n; ++i) {
            out.add("<th style=\"border-bottom:solid black 1px\">");
            // A parent is labelled as an input of the node; a node of
            // another list by its own label.
            if (i < node.preds.num() && node.preds[i] == list[i]) ReportLinkLabel(out, i, &node, nodeLabeling, vnet);
            else ReportNodeLabel(out, *list[i], nodeLabeling, vnet);
            out.add("</th>");
        }
        out.add("</tr>\n");
    }
    h.at(1);
    out.add("<tbody class=\"");
    out < cls;
    out.add("Data\">\n");
    // A state entry: its report label, else the variable's label.
    auto stateCell = [&](int st) {
        if (st >= 0 && node.getNumStates() > 0) {
            // Comparing lengths shows whether the label wrote anything. If it didn't, the cell
            // falls through to statetostr1, as it does for a negative entry or a node without
            // states.
            const int mark = out.num();
            ReportStateLabel(out, node, st, stateLabeling, vnet);
            if (out.num() > mark) return;
        }
        out < statetostr1(st, &node.var, buf);
    };
    const long long rows = NumRows(list);
    // The state of each listed node for the current row, starting with all at 0.
    vec_hv<int> scene;
    for (int i = 0; i < n; ++i) scene.add(0);
    // Runs on through the whole table and is not reset for each row: with W = 3, row 2 reads
    // entries 6 to 8.
    long long k = 0;
    for (long long r = 0; r < rows; ++r) {
        h.at(2);
        out.add("<tr>");
        for (int v = 0; v < W; ++v, ++k) {
            if (v > 0) out.add(" ");
            out.add(v + 1 < W ? "<td>" : "<td style=\"border-right:solid black 1px\">");
            if (IsStateType(type)) stateCell(StateAt(data, type, k));
            else out < NumberText(data, type, k, digits, false, false, buf, (int)sizeof buf);
            out.add("</td>");
        }
        if (header)
            for (int i = 0; i < n; ++i) {
                out.add(" <td>");
                ReportStateLabel(out, *list[i], scene[i], stateLabeling, vnet);
                out.add("</td>");
            }
        out.add("</tr>\n");
        // Must come after the row's labels are written and once a row, even without a header, so
        // that `scene` stays in step with `k`.
        Advance(scene, list);
        // Tested between rows, so a stopped table ends after a whole row and still gets its
        // closing tags below.
        if (Stopping()) break;
    }
    h.at(1);
    out.add("</tbody>\n");
    h.at(0);
    out.add("</table>\n");
}

void PrintMultiDimnPreds_HTML(FileStr& out, const void* data, int type, bool own, const Bnode_bn& node,
                              const char* cssClass, int digits, bool header, bool tight, int nodeLabeling,
                              int stateLabeling, const Vnet_hv* vnet) {
    // Passing the node's own `preds` as the list makes each header cell match its parent there, so
    // all are labelled as inputs of the node.
    PrintMultiDimn_HTML(out, data, type, own, node, node.preds, cssClass, digits, header, tight, nodeLabeling,
                        stateLabeling, vnet);
}

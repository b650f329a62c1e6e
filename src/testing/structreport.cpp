// Table, equation, relatives and nodeset reports.
#include "testing/structreport.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/wording.h"
#include "equations/nodecompile.h"
#include "equations/nodeeqn.h"
#include "tables/tableprint.h"
#include "testing/tablehtml.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "model/dconnect.h"
#include "model/nodesets.h"
#include "tables/pottable.h"
#include "testing/reportlabels.h"
#include "testing/reportsink.h"
#include "textio/FileStr.h"

namespace {

// The indent is a pointer into a shared run of tabs, and the text from it to the end is what gets
// written. Moving it back therefore indents more, and the clamp stops it at the run's first
// character, StrTabs0_hv.
void Deeper(FileStr& out) {
    const long room = (long)(out.indent - StrTabs0_hv);
    out.indent -= out.indentStep < room ? out.indentStep : room;
}
// Moves the pointer forward, clamped at StrTabs_hv. After a clamped Deeper the two don't cancel:
// with 1 character of room and a step of 2, Deeper moves 1 and Shallower may move 2. The HTML
// reports therefore save the indent and restore it.
void Shallower(FileStr& out) {
    const long room = (long)(StrTabs_hv - out.indent);
    out.indent += out.indentStep < room ? out.indentStep : room;
}

// Without an environment the wording is that for GUI_CLIENT.
int ClientKind() { return CurEnv_hv ? CurEnv_hv->clientType.load() : GUI_CLIENT; }

// A message with its marked glossary words in the client's wording.
void AddWorded(FileStr& out, const char* mesg) {
    // The buffer is longer than the message, since the words put in can be longer than the marked
    // ones: a 20 character message gets 141 bytes.
    std::vector<char> buf(2 * std::strlen(mesg) + 101);
    out.add(TransMesg(mesg, buf.data(), ClientKind()));
}

// Matches both the shared NoMem_rept_hv and other reports in the memory category, so each gets the
// "too big" wording.
bool IsOutOfMemory(const rept_hv* r) {
    return r == NoMem_rept_hv || (r && r->isInCategory(OUT_OF_MEMORY_COND));
}

// Which table a node's report prints.
enum TableEN { TBL_NONE, TBL_STATES, TBL_REALS, TBL_PROBS, TBL_EXPER, TBL_NO_EXPER };

// The first match wins: a state table hides a real one, and either hides the probability table,
// even with `experience`. The choice can also change the node, because the probability table is
// normalized and rescaled here before the callers read it.
TableEN ChooseTable(Bnode_bn& node, bool experience) {
    Reln_bn& rel = node.rel;
    if (rel.determin) return TBL_STATES;
    if (rel.determinv) return TBL_REALS;
    if (!rel.hasCPT()) return TBL_NONE;
    if (!rel.probs_norm) rel.normalize_();
    // Returns before the rescaling below, as the experience table is read from `numcases` and not
    // from `probs`.
    if (experience) return rel.numcases ? TBL_EXPER : TBL_NO_EXPER;
    // The callers print `probs->data` directly without looking at the factor, so it is made 1
    // first.
    if (rel.probs->factor != 1) rel.probs->make_factor_do_(1);
    return TBL_PROBS;
}

// Runs `print`; a report it raises (or an exhausted allocator) cuts the
// text back to where it was and hands the report out, else null.
template <class F>
rept_hv* Guarded(FileStr& out, F&& print) {
    // The length is taken before `print` runs, so a failure removes just what `print` added and
    // keeps the caller's earlier text.
    const int start = out.num();
    rept_hv* failure = nullptr;
    try {
        print();
        // `print` can return normally with this flag set. Throwing inside the try sends that case
        // through the same catch and cut as a raised report.
        if (rex_hv == -5) ThrowRept(NoMem_rept_hv);
    } catch (rept_hv* r) {
        // A null return means success to the callers, so a thrown null is replaced by
        // Fail_rept_hv.
        failure = r ? r : Fail_rept_hv;
    } catch (const std::bad_alloc&) {
        failure = NoMem_rept_hv;
    }
    // Only the text is cut back. Mode and indent are left as `print` had them, so a caller that
    // cares restores them itself.
    if (failure) out.setLength(start);
    return failure;
}

}  // namespace

void ReportNodeCPT(FileStr& out, Bnode_bn& node, bool experience, bool flagA, bool flagB) {
    // ChooseTable runs inside the guard too, so a report raised while normalizing ends in the
    // failure line below and not in the caller.
    rept_hv* failure = Guarded(out, [&] {
        Reln_bn& rel = node.rel;
        switch (ChooseTable(node, experience)) {
        case TBL_STATES:
            PrintMultiDimnPreds(out, rel.determin, TABLE_INT32, false, node, 10, flagA, false, flagB, false);
            break;
        case TBL_REALS:
            PrintMultiDimnPreds(out, rel.determinv, TABLE_FLOAT, false, node, 6, flagA, false, flagB, false);
            break;
        case TBL_EXPER:
            PrintMultiDimnPreds(out, rel.numcases, TABLE_FLOAT, false, node, 6, flagA, false, flagB, false);
            break;
        case TBL_PROBS:
            // The only case that passes true for `own`: a probability row holds one number for
            // each state of the node, while the other tables hold one entry a row.
            PrintMultiDimnPreds(out, rel.probs->data, TABLE_FLOAT, true, node, 6, flagA, false, flagB, false);
            break;
        case TBL_NO_EXPER:
            AddWorded(out, "\nNo >-expertable for >-node ");
            out.add(node.getName());
            out.add(".\n");
            break;
        case TBL_NONE:
            AddWorded(out, "\nNo table for >-node ");
            out.add(node.getName());
            out.add(".\n");
            break;
        }
        out.addch('\n');
    });
    if (!failure) return;
    // Written after the partial table has been cut away, so this line takes its place. For a node
    // named A and a message "is halted" it reads: Table for node 'A' is halted.
    AddWorded(out, "\nTable for >-node '");
    out.add(node.getName());
    if (IsOutOfMemory(failure)) {
        out.add("' is too big to print.\n");
    } else {
        out.add("' ");
        out.add(failure->mesg ? failure->mesg : "");
        out.add(".\n");
    }
}

void ReportNodeCPT_HTML(FileStr& out, Bnode_bn& node, bool experience, const char* cssClass, bool withLabels, bool,
                        bool wordCompatible, int nodeLabeling, int stateLabeling, const Vnet_hv* vnet) {
    // Saved because Guarded restores only the text. Both are put back before the failure text is
    // written, whichever way the printing ended.
    const int32_t mode = out.mode;
    const char* indent = out.indent;
    rept_hv* failure = Guarded(out, [&] {
        Reln_bn& rel = node.rel;
        auto print = [&](const void* data, int type, bool own, int digits) {
            PrintMultiDimnPreds_HTML(out, data, type, own, node, cssClass, digits, withLabels, wordCompatible,
                                     nodeLabeling, stateLabeling, vnet);
        };
        switch (ChooseTable(node, experience)) {
        case TBL_STATES: print(rel.determin, TABLE_INT32, false, 10); break;
        case TBL_REALS: print(rel.determinv, TABLE_FLOAT, false, 6); break;
        case TBL_EXPER: print(rel.numcases, TABLE_FLOAT, false, 6); break;
        case TBL_PROBS: print(rel.probs->data, TABLE_FLOAT, true, 6); break;
        case TBL_NO_EXPER: out.add("No experience table\n"); break;
        case TBL_NONE: out.add("No table\n"); break;
        }
    });
    out.mode = mode;
    out.indent = indent;
    if (!failure) return;
    if (IsOutOfMemory(failure)) {
        out.add("Table is too big to print\n");
    } else {
        // The message may quote users' texts: escaped like them.
        const int32_t m = out.mode;
        out.mode = HTML_FILESTR_MODE;
        out < (failure->mesg ? failure->mesg : "");
        out.mode = m;
    }
}

void ReportEquations(strin_hv& out, BndList_bn& nodes, bool compiled, const char* noEquation) {
    if (compiled) {
        // Only a user abort ends the report. After other reports the loop goes on, and a node left
        // without a compiled form says so in its own entry.
        rept_hv* r = RefreshEqns(nodes);
        if (r && r->didUserAbort()) {
            out.add("Halted by user");
            return;
        }
    }
    // This reorders the caller's own list, and the order stays after the report.
    SortNodesByName(nodes);
    for (Bnode_bn* nd : nodes) {
        if (ReportItemFull(out)) break;
        if (!nd) continue;
        if (!nd->rel.eqntext) {
            // Skipped before anything is written, so such a node leaves no blank lines either.
            if (!noEquation) continue;
            out.add(nd->getName());
            out.addch(' ');
            out.add(noEquation);
        } else if (compiled) {
            ProbFunc_hv* f = nd->rel.getEqnCompiled();
            if (!f) {
                out.add("Error in equation");
            } else {
                Bnet_bn* net = nd->getNet();
                // Done before printing, as the compiled form is printed with this net's
                // `eqncontext`. A node without a net is printed with a null context.
                if (net) RegisterConstNodes(*net);
                f->print(out, net ? net->eqncontext : nullptr);
            }
        } else {
            out.add(nd->rel.eqntext);
        }
        out.add("\n\n");
    }
}

namespace {

// The nodes exactly |distance| links from the node.  No node of a net lies
// farther than its node count minus one, so farther distances (and those
// whose magnitude an int can't hold) give none without walking the net once
// per step.
void RelatedAt(BndList_bn& out, Bnode_bn& node, long long distance) {
    // Cleared before the range test, so an early return leaves an empty list and not the caller's
    // old nodes.
    out.clear();
    // A node outside a net has no count to go by, so a fixed limit stands in.
    const long long far = node.net ? node.net->nodes.num() : 1000000;
    // In a net of 5 nodes, distance 4 is looked up and 5 or -5 gives none. Negating in 64 bits is
    // exact even for the lowest int, and what passes the test fits the cast below.
    if (distance != 0 && (distance >= far || -distance >= far)) return;
    GetDirectlyRelatedNodes(out, &node, (int)distance);
}

}  // namespace

void ReportRelatives(strin_hv& out, Bnode_bn& node, int distance, int, bool horizontal, bool tabs,
                     const char* separator, const char* none) {
    BndList_bn related;
    RelatedAt(related, node, distance);
    if (related.num() <= 0) {
        if (none) out.add(none);
        return;
    }
    // A given separator overrides both flags, and `tabs` overrides `horizontal`; with none of them
    // the names go one a line.
    const char* sep = separator ? separator : tabs ? "\t" : horizontal ? "  " : "\n";
    AddNodeNames(out, related, sep);
}

namespace {

// Heads one column: 3 gives "Children*3" and -4 gives "Parents*4".
std::string RelativesHeading(long long j) {
    switch (j) {
    case 0: return "Node";
    case 1: return "Children";
    case 2: return "Grandchildren";
    case -1: return "Parents";
    case -2: return "Grandparents";
    default: return j > 0 ? "Children*" + std::to_string(j) : "Parents*" + std::to_string(-j);
    }
}

}  // namespace

void ReportRelativesTableHTML(FileStr& out, Bnode_bn& node, int from, int to, int nodeLabeling,
                              const Vnet_hv* vnet, const char* cssClass, int, bool, bool rowClass) {
    const char* cls = cssClass ? cssClass : "table";
    const int32_t mode = out.mode;
    const char* indent0 = out.indent;
    out.mode = HTML_FILESTR_MODE;
    // Lists are kept only for the distances at which nodes can lie; the
    // columns beyond them are empty.  Distances run in 64 bits, so that a
    // range ending at the int limits ends.
    const long long far = node.net ? node.net->nodes.num() : 1000000;
    // In a net of 5 nodes, a range from -10 to 2 gives lo = -5 and hi = 2, so 8 lists are built.
    // Distances -10 to -6 still get a heading and empty cells.
    const long long lo = std::max((long long)from, -far), hi = std::min((long long)to, far);
    std::vector<BndList_bn> columns;
    int rows = 0;
    for (long long j = lo; j <= hi; ++j) {
        columns.emplace_back();
        RelatedAt(columns.back(), node, j);
        // The longest column sets the row count; shorter ones are filled with blank cells.
        rows = std::max(rows, columns.back().num());
    }
    static const BndList_bn NoNodes;
    // Maps a distance to its list: with lo = -5, distance -3 is columns[2]. The references stay
    // good because `columns` no longer grows after the loop above.
    auto column = [&](long long j) -> const BndList_bn& {
        return j >= lo && j <= hi ? columns[(size_t)(j - lo)] : NoNodes;
    };
    out.add(out.indent);
    out.add("<table class=\"");
    out < cls;
    out.add("\"  cellspacing=0 cellpadding=4>\n");
    Deeper(out);
    out.add(out.indent);
    out.add("<tr class=\"");
    out < cls;
    out.add("Header\">\n");
    Deeper(out);
    // Runs over the whole requested range and not lo to hi. The cell loop below must use the same
    // bounds, or headings and cells would no longer line up.
    for (long long j = from; j <= to; ++j) {
        out.add("<th style=\"border-bottom:solid black 1px\">");
        out.add(RelativesHeading(j).c_str());
        out.add("</th>");
    }
    out.add("</tr>\n");
    Shallower(out);
    out.add(out.indent);
    out.add("<tbody class=\"");
    out < cls;
    out.add("Data\">\n");
    Deeper(out);
    for (int r = 0; r < rows; ++r) {
        out.add(out.indent);
        if (rowClass) {
            out.add("<tr class=\"");
            out < cls;
            out.add("Data\">");
        } else {
            out.add("<tr>");
        }
        for (long long j = from; j <= to; ++j) {
            const BndList_bn& col = column(j);
            out.add("<td>");
            if (r < col.num() && col[r]) ReportNodeLabel(out, *col[r], nodeLabeling, vnet);
            else out.add("&nbsp;");
            out.add("</td>");
        }
        out.add("</tr>\n");
    }
    Shallower(out);
    out.add(out.indent);
    out.add("</tbody>\n");
    Shallower(out);
    // Sets the starting indent exactly, since clamped steps may not have cancelled out.
    out.indent = indent0;
    out.add(out.indent);
    out.add("</table>\n");
    out.mode = mode;
}

template <>
int CompareObjsFunc<nodeset_bn*>(nodeset_bn* const& a, nodeset_bn* const& b) {
    // Reduces strcmp's result, whose size is unspecified, to -1, 0 or 1.
    const int c = std::strcmp(a->getName(), b->getName());
    return c > 0 ? 1 : c < 0 ? -1 : 0;
}

namespace {
// One nodeset: its name, then its members one a line, or on one line with
// the separator between them.
void ReportNodeset(strin_hv& out, const nodeset_bn& set, bool oneLine, const char* separator) {
    out.add(set.getName() ? set.getName() : "");
    if (separator && separator[0] == '\t') out.addch(oneLine ? '\t' : '\n');
    else out.add(oneLine ? ": " : ":\n");
    AddNodeNames(out, set.members, oneLine ? separator : "\n");
    out.addch('\n');
}
}  // namespace

void ReportNodesets(strin_hv& out, Bnet_bn& net, nodeset_bn* nodeset, bool oneLine, const char* separator) {
    if (nodeset) {
        ReportNodeset(out, *nodeset, oneLine, separator);
        return;
    }
    // Sorts the net's own list. Being stable, it keeps sets with equal names in their earlier
    // order.
    std::stable_sort(net.nodesets.begin(), net.nodesets.end(),
                     [](nodeset_bn* a, nodeset_bn* b) { return CompareObjsFunc<nodeset_bn*>(a, b) < 0; });
    for (nodeset_bn* ns : net.nodesets) {
        if (ReportItemFull(out)) break;
        ReportNodeset(out, *ns, oneLine, separator);
    }
}

void ReportNodesetsHTML(FileStr& out, Bnet_bn& net, nodeset_bn* nodeset, const char* cssClass, bool oneRow,
                        bool rowClass) {
    const char* cls = cssClass ? cssClass : "table";
    const int32_t mode = out.mode;
    const char* indent0 = out.indent;
    out.mode = HTML_FILESTR_MODE;
    out.add(out.indent);
    out.add("<table class=\"");
    out < cls;
    out.add("\"  cellspacing=0 cellpadding=4>\n");
    Deeper(out);
    out.add(out.indent);
    out.add("<tbody class=\"");
    out < cls;
    out.add("Data\">\n");
    Deeper(out);
    // Writes only the row's tags and indent; the cells come from the nodeset's own reportHTML.
    auto row = [&](const nodeset_bn& ns) {
        out.add(out.indent);
        if (rowClass) {
            out.add("<tr class=\"");
            out < cls;
            out.add("Data\">");
        } else {
            out.add("<tr>");
        }
        ns.reportHTML(out, cls, oneRow);
        out.add("</tr>\n");
    };
    if (nodeset) row(*nodeset);
    else
        for (const nodeset_bn* ns : net.nodesets) row(*ns);
    Shallower(out);
    out.add(out.indent);
    out.add("</tbody>\n");
    Shallower(out);
    out.indent = indent0;
    out.add(out.indent);
    out.add("</table>\n");
    out.mode = mode;
}

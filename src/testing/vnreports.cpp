// The text reports of the command layer: the elimination order, the current
// case, equations, entropies, beliefs, the belief table with spreadsheet
// links, and the selection.  Each goes through a report sink made as the
// report preferences say.  The visual net asks for them through its report
// hooks (visual/reporthooks.h), filled here at start-up.
#include "testing/vnreports.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "testing/beliefreport.h"
#include "testing/findingsreport.h"
#include "testing/netreport.h"
#include "testing/reportsink.h"
#include "testing/structreport.h"
#include "visual/reporthooks.h"
#include "visual/vncommands.h"
#include "visual/vnet.h"

namespace {

// Whether a sink made from the preferences sends its text anywhere.
bool HasDestination(const Report_1_hv& sink) {
    // The two preferences are global, while a file belongs to the sink itself, so the sink must
    // exist before this can be asked.
    return Send_report_to_Messages_window_pref_bn || Send_report_to_clipboard_pref_bn || sink.hasFile();
}

// Makes a sink, composes the report into a text when the sink has a
// destination, and hands the whole text over at once.
template <class F>
void SendReport(F&& compose) {
    // Nothing is composed when nobody would receive it, which spares the work of large tables.
    // Since the sink gets the text only at the end, an exception in `compose` leaves no partial
    // report behind.
    Report_1_hv sink;
    if (!HasDestination(sink)) return;
    strin_hv text;
    compose(text);
    sink.add(text.getCStr());
}

// The selected nodes (title and note nodes too), or all nodes without a selection.
void SelectedOrAll(const Vnet_hv& vn, BndList_bn& out) {
    (vn.selectnodes.num() > 0 ? vn.selectnodes : vn.vnodes).toReal(out);
}

// -2383 unless exact inference has made the beliefs valid.
bool BeliefsReady(Bnet_bn& net, const char* what) {
    bool ready;
    if (net.isDecnNet()) {
        // Decision nets are judged by the step their junction tree has reached, without a look at
        // allBeliefsValid.
        ready = net.junc_step > 4;
    } else {
        // Three states in one number: negative is not known yet and is settled here, zero is not
        // valid, positive is valid. It must be read again after the update.
        if (net.allBeliefsValid < 0) net.updateAllBeliefsValid_();
        ready = net.allBeliefsValid > 0;
    }
    if (!ready)
        newerr_hv(-2383, ">-exact_inference must be done for >-net '%s' before %s report can be made", net.name, what);
    return ready;
}

const char* InputName(const Bnode_bn& child, int i) {
    // A missing list, a missing name and an empty name all become null, so callers have one case
    // to test.
    const char* n = child.rel.linknames ? child.rel.linknames[i] : nullptr;
    return n && n[0] ? n : nullptr;
}

void ReportElimOrderOf(Vnet_hv& vn) {
    if (!vn.bnet) return;
    SendReport([&](strin_hv& text) {
        ReportElimOrder(text, *vn.bnet, Report_in_horiz_format_pref_bn, Report_uses_tabs_pref_bn, nullptr);
    });
}

void ReportCaseOf(Vnet_hv& vn) {
    if (!vn.bnet) return;
    SendReport([&](strin_hv& text) {
        ReportCaseID(text, *vn.bnet);
        BndList_bn nodes;
        SelectedOrAll(vn, nodes);
        // The blank text is passed only with a selection; without one it is null.
        // ReportEquationsOf makes the same distinction with "has no equation".
        ReportFindings(text, nodes, Report_has_names_pref_bn, Report_in_horiz_format_pref_bn,
                       vn.selectnodes.num() > 0 ? " " : nullptr, Report_uses_tabs_pref_bn, "No Findings", &vn);
    });
}

void ReportEquationsOf(Vnet_hv& vn) {
    if (!vn.bnet) return;
    SendReport([&](strin_hv& text) {
        BndList_bn nodes;
        SelectedOrAll(vn, nodes);
        ReportEquations(text, nodes, Report_in_horiz_format_pref_bn,
                        vn.selectnodes.num() > 0 ? "has no equation" : nullptr);
        // Judged after composing, so the message appears only when no node contributed a line.
        if (text.empty()) text.add("No nodes have equations.\n");
    });
}

void ReportEntropyOf(Vnet_hv& vn) {
    // The net is tested before it is dereferenced. The belief check stands outside SendReport, so
    // its error is installed even when the report has no destination.
    if (!vn.bnet || !BeliefsReady(*vn.bnet, "an entropy")) return;
    SendReport([&](strin_hv& text) {
        BndList_bn nodes;
        GetTargetNodes_vn(vn, nodes);
        ReportEntropyTable(text, nodes, false, Report_has_names_pref_bn, Report_in_horiz_format_pref_bn, false,
                           Report_uses_tabs_pref_bn, &vn);
    });
}

void ReportBeliefsOf(Vnet_hv& vn) {
    if (!vn.bnet || !BeliefsReady(*vn.bnet, "a belief")) return;
    SendReport([&](strin_hv& text) {
        BndList_bn nodes;
        GetTargetNodes_vn(vn, nodes);
        ReportBeliefsTable(text, nodes, false, Report_has_names_pref_bn, Report_in_horiz_format_pref_bn, false,
                           Report_uses_tabs_pref_bn, &vn);
    });
}

char* SpreadsheetLinksToBeliefOf(Vnet_hv& vn) {
    if (!vn.bnet) return nullptr;
    // This sink collects the text to be read back, so the preferences about destinations aren't
    // asked. Tabs are forced on in the table below, whatever the report preference says.
    Report_1_hv sink(true);
    strin_hv text;
    BndList_bn nodes;
    GetTargetNodes_vn(vn, nodes);
    ReportBeliefsTable(text, nodes, false, Report_has_names_pref_bn, Report_in_horiz_format_pref_bn, true, true, &vn);
    sink.add(text.getCStr());
    const char* got = sink.collected();
    // The collected text belongs to the local sink and would end with it, so the caller gets a
    // copy, to be freed with delete[]. Without a net the result is null.
    char* out = new char[std::strlen(got) + 1];
    std::strcpy(out, got);
    return out;
}

void ReportSelectionOf(Vnet_hv& vn) {
    const bool horiz = Report_in_horiz_format_pref_bn, tabs = Report_uses_tabs_pref_bn;
    SendReport([&](strin_hv& text) {
        // Selected links take precedence: with even one of them, the selected nodes aren't listed.
        if (vn.selectlinks.num() > 0) {
            const char* sep = !horiz ? "\n" : tabs ? "\t" : ", ";
            const Bnode_bn* prevChild = nullptr;
            for (int k = 0; k < vn.selectlinks.num(); ++k) {
                const VnLinkSpec_hv& l = vn.selectlinks[k];
                const Bnode_bn* child = l.node ? l.node->node : nullptr;
                // A link is named by its child and the index of its parent there. One without a
                // child or with an index out of range is passed over, and the chain goes on from
                // the last link written.
                if (!child || l.index < 0 || l.index >= child->preds.num()) continue;
                const Bnode_bn* parent = child->preds[l.index];
                // A missing or stub parent is a disconnected link. It is written " /-> " after the
                // input's name, if there is one, because there is no real parent to name.
                const bool stub = !parent || parent->isStub();
                const char* input = InputName(*child, l.index);
                // Only the horizontal form chains: links A to B and B to C give "A -> B -> C",
                // while A to B and C to D give "A -> B, C -> D" without tabs. In the vertical form
                // each link has its own line.
                if (horiz && prevChild && !stub && parent == prevChild) {
                    // The chain goes on from the previous link's child.
                    text.add(" -> ");
                } else {
                    // `prevChild` is null until a link has been written, so no separator leads the
                    // text even when the first links were passed over.
                    if (prevChild) text.add(sep);
                    if (stub) {
                        if (input) text.add("(").add(input).add(")");
                        text.add(" /-> ");
                    } else {
                        text.add(parent->getName());
                        if (input) text.add(" (").add(input).add(")");
                        text.add(" -> ");
                    }
                }
                text.add(child->getName());
                prevChild = child;
            }
            text.add("\n");
        } else {
            const char* sep = !horiz ? "\n" : tabs ? "\t" : " ";
            // Holds pointers to the nodes' own names, not copies; they are used up within this
            // call.
            std::vector<const char*> names;
            for (Vnode_hv* v : vn.selectnodes)
                if (v && v->node) names.push_back(v->node->getName());
            // Compares the texts, since the default order would sort the pointers by address. The
            // order is by bytes, with capitals before small letters.
            std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
            for (size_t k = 0; k < names.size(); ++k) {
                if (k) text.add(sep);
                text.add(names[k]);
            }
        }
    });
}

}  // namespace

void RegisterVnReports_hv() {
    VnReportHooks.elimOrder = &ReportElimOrderOf;
    VnReportHooks.currentCase = &ReportCaseOf;
    VnReportHooks.equations = &ReportEquationsOf;
    VnReportHooks.entropy = &ReportEntropyOf;
    VnReportHooks.beliefs = &ReportBeliefsOf;
    VnReportHooks.beliefLinks = &SpreadsheetLinksToBeliefOf;
    VnReportHooks.selection = &ReportSelectionOf;
}

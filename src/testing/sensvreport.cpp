// Sensitivity reports: the text and HTML tables of a sensitivity object, the
// console report of one target and the ratio matrix.
#include "testing/sensvreport.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>
#include <cstring>
#include <memory>
#include <string>

#include "analyses/sensitivity.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/questions.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/bnode.h"
#include "tables/variable.h"
#include "testing/reportlabels.h"
#include "textio/FileStr.h"
#include "visual/vnlabels.h"
#include "foundation/stredit.h"

// When on, CalcAndPrintSensv computes entropy reduction for continuous targets too; when off, only
// for discrete ones.
bool Find_mutual_info_even_for_continuous_vars_when_do_sensitivity_to_findings_pref = true;
// Adds RATIO_SENSV to the calculation, but the matrices are printed only in the per-node sections
// of a verbose report.
bool Print_sensitivity_matrix_with_regular_report_pref = false;
bool Always_make_senstivity_reports_verbose_pref = false;

namespace {

// A missing value can be the library's marker or a NaN; both have to be caught before a number is
// compared, divided or printed.
bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }

// 100 × part / whole: undefined when either is; 0 of a whole of 0 is 0.
double Percent(double part, double whole) {
    if (!Defined(part) || !Defined(whole)) return UndefDbl_hv;
    // A nonzero part of a zero whole has no finite percentage, so it is undefined instead of
    // infinite. Otherwise 0.5 of 2 gives 25.
    if (whole == 0) return part == 0 ? 0.0 : UndefDbl_hv;
    return 100 * part / whole;
}

// The columns of the HTML table, tested in this order: an item taken for
// the first whose name it begins with.
enum ColumnEN { COL_NODE, COL_VARIABLE, COL_VARRED_PCT, COL_VARRED, COL_MI_PCT, COL_MI, COL_BELVAR_PCT, COL_BELVAR };
// One column: its accepted spellings (the second may be null), the sensitivity flags that must all
// be set for it to appear, and its heading, which is markup and is written unescaped.
struct ColumnDef {
    const char* names[2];
    int needs;
    const char* header;
    ColumnEN col;
};
// The match is by prefix, so each "%" name must stand before its plain form: "VarianceReduction%"
// also begins with "VarianceReduction" and would otherwise become the plain column.
const ColumnDef Columns[] = {
    {{"Node", nullptr}, 0, "Node", COL_NODE},
    {{"Variable", nullptr}, 0, "Variable", COL_VARIABLE},
    {{"VarianceReduction%", "VarianceReal%"}, REAL_SENSV, "% Variance<br/> Reduction", COL_VARRED_PCT},
    {{"VarianceReduction", "VarianceReal"}, REAL_SENSV, "Variance<br/> Reduction", COL_VARRED},
    {{"MutualInfo%", nullptr}, ENTROPY_SENSV, "% Entropy<br/> Reduction", COL_MI_PCT},
    {{"MutualInfo", nullptr}, ENTROPY_SENSV, "Mutual<br/> Information", COL_MI},
    {{"BeliefVarianceReduction%", nullptr}, NODEVAR_SENSV, "% Variance of<br/> Beliefs", COL_BELVAR_PCT},
    {{"BeliefVarianceReduction", nullptr}, NODEVAR_SENSV, "Variance of<br/> Beliefs", COL_BELVAR},
};

bool BeginsWith(const char* item, size_t len, const char* name) {
    const size_t n = std::strlen(name);
    return len >= n && std::memcmp(item, name, n) == 0;
}

// The recognised columns of a column text, in its order.
std::vector<const ColumnDef*> ParseColumns(const char* text, int flags) {
    // Items are split at commas and leading blanks are skipped. "MutualInfo%, Node,Foo" with
    // ENTROPY_SENSV set gives the percent column, then the node column; "Foo" is ignored. Repeated
    // items give repeated columns, and a null text gives none. The pointers refer to the static
    // table, so they stay valid.
    std::vector<const ColumnDef*> out;
    if (!text) return out;
    const char* p = text;
    while (*p) {
        while (*p == ' ') ++p;
        const char* end = std::strchr(p, ',');
        const size_t len = end ? (size_t)(end - p) : std::strlen(p);
        for (const ColumnDef& c : Columns) {
            const bool match = BeginsWith(p, len, c.names[0]) || (c.names[1] && BeginsWith(p, len, c.names[1]));
            if (!match) continue;
            // The search ends at the first name that matches, even when the object lacks the
            // flags; such a column is dropped and not replaced by a later one.
            if ((c.needs & flags) == c.needs) out.push_back(&c);
            break;
        }
        if (!end) break;
        p = end + 1;
    }
    return out;
}

// The report text's indent moved one step deeper or shallower, within the
// run of indent characters; put back when the table is done.
struct IndentScope {
    // The indent is a pointer into a fixed run of characters, so a deeper level is a pointer
    // nearer the start, which leaves a longer string to print. The scope also switches the text to
    // HTML mode, on which the escaping of labels depends, and restores both settings however the
    // function is left.
    FileStr& out;
    const char* saved;
    int32_t savedMode;
    explicit IndentScope(FileStr& o) : out(o), saved(o.indent), savedMode(o.mode) { out.mode = HTML_FILESTR_MODE; }
    ~IndentScope() {
        out.indent = saved;
        out.mode = savedMode;
    }
    void in() {
        // Near the start of the run the step is cut to what is left, so very deep nesting stops
        // indenting further and the pointer stays inside the run.
        const long room = (long)(out.indent - StrTabs0_hv);
        out.indent -= out.indentStep < room ? out.indentStep : room;
    }
    void outStep() {
        const long room = (long)(StrTabs_hv - out.indent);
        out.indent += out.indentStep < room ? out.indentStep : room;
    }
    void indent() { out.add(out.indent); }
};

// The label of the console report: title, else name; every run of
// characters outside 32..126 one blank; at most 29 characters.
std::string ConsoleLabel(const Bnode_bn& node) {
    // An empty title counts as none. "Tax\t\nrate" becomes "Tax rate": a replaced character adds
    // no blank after an existing one, though blanks typed in the title are all kept.
    const char* t = node.docn.title && node.docn.title[0] ? node.docn.title : node.getName();
    std::string s;
    for (const unsigned char* p = (const unsigned char*)t; *p && s.size() < 29; ++p) {
        if (*p < 32 || *p > 126) {
            if (s.empty() || s.back() != ' ') s += ' ';
        } else {
            s += (char)*p;
        }
    }
    return s;
}

}  // namespace

// ---- Text table ---------------------------------------------------------------------------

void ReportSensitivityTable(strin_hv& out, const Bnode_bn*, const BndList_bn& nodes, Sensv1_bn& sensv,
                            bool varReduc, bool mutInfo, bool belVar, bool showAll, bool, const Vnet_hv* vnet) {
    // Each pair of columns is 22 characters wide in the headings, in the number formats (11 + 1 +
    // 9 + 1) and in the "undef" filler; the belief column is 12. Change them together or the table
    // loses its alignment.
    out.printf("%-24s %s%s%s\n", "Node", varReduc ? "Variance    Percent   " : "",
               mutInfo ? "Mutual      Percent   " : "", belVar ? "Variance of " : "");
    out.printf("%-24s %s%s%s\n", "----", varReduc ? "Reduction             " : "",
               mutInfo ? "Info                  " : "", belVar ? "Beliefs     " : "");
    // These are the wholes for the percentages. A measure that was not requested is neither asked
    // of the object nor printed.
    const double V = varReduc ? sensv.getVarianceRealCur() : 0;
    const double H = mutInfo ? sensv.getEntropy() : 0;
    const bool byName = HasMachineReadableLabelStyle(vnet);
    char buf[NODE_LABEL_BUF];
    for (Bnode_bn* nd : nodes) {
        const double vr = varReduc ? sensv.getVarianceReduction(nd) : 0;
        const double mi = mutInfo ? sensv.getMutualInfo(nd) : 0;
        const double bv = belVar ? sensv.getVarianceOfBeliefs(nd) : 0;
        // Measures that are switched off count as 0 here, so without showAll a row stays only if a
        // requested measure is nonzero.
        if (!showAll && vr == 0 && mi == 0 && bv == 0) continue;
        // Ordinary labels are cut at 24 characters to hold the columns; a machine-readable label
        // is printed whole, even if it pushes the row to the right, since a cut name would no
        // longer identify the node.
        out.printf(byName ? "%-24s " : "%-24.24s ", GetNodeLabel(nd, vnet, true, UNICODE_NO, buf));
        auto pair = [&](const char* fmt, double v, double whole) {
            const double pct = Percent(v, whole);
            // If either the value or its percentage is undefined, one "undef" fills both columns.
            // A reduction of 0.2 with a whole of 0 therefore shows "undef", while 0 of 0 shows two
            // zeros.
            if (!Defined(v) || !Defined(pct)) out.printf("%-20s  ", "undef");
            else out.printf(fmt, v, pct);
        };
        if (varReduc) pair("%-11.4g %-9.3g ", vr, V);
        if (mutInfo) pair("%-11.5f %-9.3g ", mi, H);
        if (belVar) {
            if (!Defined(bv)) out.printf("%-11s ", "undef");
            else out.printf("%-11.7f ", bv);
        }
        out.addch('\n');
    }
}

// ---- HTML table ---------------------------------------------------------------------------

FileStr& ReportSensitivityTableHtml(FileStr& out, const char* cssClass, const Bnode_bn* target,
                                    const BndList_bn& nodes, Sensv1_bn& sensv, const char* columns,
                                    bool includeIndep, bool, int labeling, const Vnet_hv* vnet) {
    // The class name is a prefix for the head row ("tableHeader") and the body ("tableData") as
    // well, and is escaped each time it is written.
    const char* cls = cssClass ? cssClass : "table";
    // Filtering by the object's own flags keeps the rows from asking for measures it was not set
    // up to calculate.
    const std::vector<const ColumnDef*> cols = ParseColumns(columns, sensv.flags);
    // Indent and mode return to the caller's values when this goes out of scope, so more can be
    // appended to the returned text as before.
    IndentScope h(out);
    h.indent();
    out.add("<table class=\"");
    out < cls;
    out.add("\"  cellspacing=0 cellpadding=4>\n");
    h.in();
    h.indent();
    out.add("<tr class=\"");
    out < cls;
    out.add("Header\">\n");
    h.in();
    h.indent();
    for (const ColumnDef* c : cols) {
        out.add("<th style=\"border-bottom:solid black 1px\">");
        out.add(c->header);
        out.add("</th>");
    }
    out.add("</tr>\n");
    h.outStep();
    h.indent();
    out.add("<tbody class=\"");
    out < cls;
    out.add("Data\">\n");
    h.in();
    // Used as the whole for two of the percent columns; without an explicit target it is the one
    // the object was made for. The cast only serves getters that take a non-const node.
    Bnode_bn* tgt = const_cast<Bnode_bn*>(target ? target : sensv.target);
    for (Bnode_bn* nd : nodes) {
        if (!includeIndep && sensv.isIndep(nd)) continue;
        h.indent();
        out.add("<tr>");
        for (const ColumnDef* c : cols) {
            double v = UndefDbl_hv;
            const char* fmt = "%.4g";
            switch (c->col) {
            case COL_NODE:
            case COL_VARIABLE:
                out.add("<td>");
                ReportNodeLabel(out, *nd, labeling, vnet);
                out.add("</td>");
                // Continues the column loop, not just the switch: a label cell is already complete
                // and must not reach the number formatting below.
                continue;
            case COL_VARRED_PCT:
                // The whole is the target's reduction by a finding at itself, so a row for the
                // target shows 100 if that value is defined and nonzero. The text table divides by
                // the current variance instead.
                v = Percent(sensv.getVarianceReduction(nd), sensv.getVarianceReduction(tgt));
                fmt = "%.3g";
                break;
            case COL_VARRED: v = sensv.getVarianceReduction(nd); break;
            case COL_MI_PCT:
                v = Percent(sensv.getMutualInfo(nd), sensv.getMutualInfo(tgt));
                fmt = "%.3g";
                break;
            case COL_MI:
                v = sensv.getMutualInfo(nd);
                fmt = "%.5f";
                break;
            case COL_BELVAR_PCT:
                v = Percent(sensv.getVarianceOfBeliefs(nd), sensv.getVarianceOfBeliefsCur());
                fmt = "%.3g";
                break;
            case COL_BELVAR:
                v = sensv.getVarianceOfBeliefs(nd);
                fmt = "%.7f";
                break;
            }
            if (!Defined(v)) {
                out.add("<td>Undef</td>");
                continue;
            }
            char num[31];
            Snprintf8_hv(num, sizeof num, fmt, v);
            out.add("<td>");
            out.add(num);
            out.add("</td>");
        }
        out.add("</tr>\n");
    }
    h.outStep();
    h.indent();
    out.add("</tbody>\n");
    h.outStep();
    h.indent();
    out.add("</table>\n");
    return out;
}

// Rewrites a column text in its normal form: unknown and unavailable columns drop out and second
// spellings become the first. With REAL_SENSV set, "VarianceReal%, Node,Foo" becomes
// "VarianceReduction%,Node".
void SensvColumnsText(const char* columns, int flags, strin_hv& out) {
    bool first = true;
    for (const ColumnDef* c : ParseColumns(columns, flags)) {
        if (!first) out.addch(',');
        out.add(c->names[0]);
        first = false;
    }
}

// ---- Ratio matrix -------------------------------------------------------------------------

void PrintSensitivityMatrix(const double* matrix, const Bnode_bn* target, const Bnode_bn* wiggle) {
    // A null matrix prints nothing, so a caller can pass on a result without testing it.
    if (!matrix || !target || !wiggle) return;
    const int nT = target->getNumStates();
    const int ny = wiggle->getNumStates();
    // Every target state takes 9 characters, and the dots centre the target's name over them.
    // Three states and the name "Rain" leave 27 - 4 - 2 = 21 dots, 11 before and 10 after; with
    // the two leading blanks the line is 27 wide. A name too long for the columns gets no dots.
    const int w = 9 * nT - (int)std::strlen(target->getName()) - 2;
    int before = w > 0 ? (w + 1) / 2 : 0, after = w > 0 ? w - (w + 1) / 2 : 0;
    if (before > 80) before = 80;
    if (after > 80) after = 80;
    const std::string dots1((size_t)before, '.'), dots2((size_t)after, '.');
    RawPrintf_hv("  %s%s%s\n", dots1.c_str(), target->getName(), dots2.c_str());
    char buf[STATE_LABEL_BUF];
    std::string line;
    for (int t = 0; t < nT; ++t) {
        char cell[16];
        // Cut and padded to 8 characters so that headings match the 9-wide cells. The label is
        // used up before the next call reuses buf.
        Snprintf8_hv(cell, sizeof cell, " %8.8s", statetostr1(t, &target->var, buf));
        line += cell;
    }
    RawPrintfCont_hv("%s    %s\n", line.c_str(), wiggle->getName());
    line.clear();
    for (int t = 0; t < nT; ++t) line += "  -------";
    const size_t nameLen = std::strlen(wiggle->getName());
    RawPrintfCont_hv("%s    %s\n", line.c_str(), std::string(nameLen < 80 ? nameLen : 80, '-').c_str());
    for (int y = 0; y < ny; ++y) {
        line.clear();
        for (int t = 0; t < nT; ++t) {
            char cell[40];
            // The target's states vary fastest: the matrix holds one run of nT values for each
            // state of the other node, nT * ny in all. With nT = 3, target state 1 and row 2 are
            // at index 7.
            const double v = matrix[t + y * nT];
            if (!Defined(v)) Snprintf8_hv(cell, sizeof cell, " %8.8s", "-");
            else Snprintf8_hv(cell, sizeof cell, " %8.4g", v);
            line += cell;
        }
        RawPrintfCont_hv("%s    %s\n", line.c_str(), statetostr1(y, &wiggle->var, buf));
    }
}

// ---- Console report -----------------------------------------------------------------------

namespace {

const char* const DashLine = "-------------------------------------------------------------------------\n";

// A realistic bound in place of an infinite end threshold of a continuous
// target, put back when the report ends.
struct BoundScope {
    // The thresholds are changed in the node itself, so the old values must come back on every way
    // out. Only an end that was really replaced is restored, and the node's state count and levels
    // array must not change during the scope.
    Bnode_bn& node;
    double first, last;
    bool changedFirst = false, changedLast = false;
    explicit BoundScope(Bnode_bn& nd) : node(nd), first(0), last(0) {}
    ~BoundScope() {
        double* L = node.var.levels;
        const int n = node.getNumStates();
        if (changedFirst) L[0] = first;
        if (changedLast) L[n] = last;
    }
};

// Offers a finite value for each infinite end of a continuous target; n states have n + 1
// thresholds, so the ends are L[0] and L[n]. Discrete nodes and nodes without levels are left
// alone.
void AskBounds(BoundScope& b, const std::string& label) {
    Bnode_bn& nd = b.node;
    if (nd.var.isDiscrete() || !nd.var.levels) return;
    double* L = nd.var.levels;
    const int n = nd.getNumStates();
    for (int end = 0; end < 2; ++end) {
        const int k = end == 0 ? 0 : n;
        if (!IsInfinity_hv(L[k])) continue;
        double proposal = UndefDbl_hv;
        // The proposal goes two widths of the neighbouring interval beyond the last finite
        // threshold: after 10 and 20 the lower one is 10 - 2 * 10 = -10. It needs two finite
        // thresholds, else the question has no proposal. The lower end is replaced first and can
        // help the upper: with -inf, 10, inf and the answer 0, the upper proposal is 10 + 2 * 10 =
        // 30.
        if (end == 0 && n >= 2 && !IsInfinity_hv(L[1]) && !IsInfinity_hv(L[2])) proposal = L[1] - 2 * (L[2] - L[1]);
        if (end == 1 && n >= 2 && !IsInfinity_hv(L[n - 1]) && !IsInfinity_hv(L[n - 2]))
            proposal = L[n - 1] + 2 * (L[n - 1] - L[n - 2]);
        const int other = end == 0 ? 1 : n - 1;
        // Thresholds may run downwards, so the word comes from comparing the end with its
        // neighbour and not from its position.
        const char* word = L[k] < L[other] ? "lower" : "upper";
        double v = proposal;
        if (AskNumber_hv(v, nullptr, -DBL_MAX, DBL_MAX, true, "Enter a realistic %s bound on the real value of %s:",
                         word, label.c_str()))
            ThrowRept(Abort_rept_hv);
        // Without a defined answer the end stays infinite and the report goes on; only a true
        // return from the question aborts it.
        if (!Defined(v)) continue;
        if (end == 0) {
            // The old value and its flag are recorded before the threshold is overwritten, for
            // BoundScope to put back.
            b.first = L[0];
            b.changedFirst = true;
            L[0] = v;
        } else {
            b.last = L[n];
            b.changedLast = true;
            L[n] = v;
        }
    }
}

}  // namespace

// Asks for bounds, calculates once for all nodes, then prints a section per dependent node if
// verbose, and a summary table. Errors come back as the returned report, not as an exception.
rept_hv* CalcAndPrintSensv(Bnode_bn* target, const BndList_bn& nodes, bool verbose, const Vnet_hv* vnet) {
    if (target->getNumStates() <= 0)
        return newerr_hv(-3664, ">-node '%s' must have discretization intervals for this operation",
                         target->getName());
    verbose = verbose || Always_make_senstivity_reports_verbose_pref;
    const bool doMI = Find_mutual_info_even_for_continuous_vars_when_do_sensitivity_to_findings_pref
                          ? target->getNumStates() > 0
                          : target->var.isDiscrete();
    ShowMessagesWindow_fc_hv();
    const bool hasLevels = target->var.levels != nullptr;
    const bool matrix = Print_sensitivity_matrix_with_regular_report_pref;
    int flags = BELIEF_SENSV | NODEVAR_SENSV | VARIANCE_SENSV | RANGE_SENSV;
    if (doMI) flags |= ENTROPY_SENSV;
    if (hasLevels) flags |= REAL_SENSV;
    if (matrix) flags |= RATIO_SENSV;
    const std::string tlabel = ConsoleLabel(*target);
    // Made outside the try block so that the thresholds are restored on success, on an error and
    // when the user aborts at the second question after answering the first.
    BoundScope bounds(*target);
    try {
        // Has to come before the calculation, which is to work with the finite bounds.
        AskBounds(bounds, tlabel);
        // The flags decide what may be asked later: REAL_SENSV only with levels, ENTROPY_SENSV
        // only with doMI, RATIO_SENSV only for the matrices. The calls below are guarded by the
        // same conditions.
        std::unique_ptr<Sensv1_bn> s(NewSensv(target, nodes, flags, nullptr));
        s->calculate();
        BndList_bn sorted(s->nodes);
        s->orderNodes(sorted, BELIEF_SENSV | ENTROPY_SENSV | REAL_SENSV | NODEVAR_SENSV | RATIO_SENSV);
        const int nT = target->getNumStates();
        char buf[STATE_LABEL_BUF];
        if (verbose) {
            for (Bnode_bn* nd : sorted) {
                // Independent nodes get no section of their own but do appear in the summary
                // table, which is called with showAll on.
                if (s->isIndep(nd)) continue;
                RawPrintf_hv("%s", DashLine);
                RawPrintfCont_hv("\nSensitivity of '%s' to findings at '%s':\n", tlabel.c_str(),
                                 ConsoleLabel(*nd).c_str());
                if (matrix) PrintSensitivityMatrix(s->SRatioMatrix(nd), target, nd);
                RawPrintfCont_hv("%s%-20.20s  %-10s  %-10s  %-10s  |  %-10s\n", "\n  ", "Probability ranges:", "Min",
                                 "Current", "Max", "RMS Change");
                for (int t = 0; t < nT; ++t) {
                    double var = 0, mn = 0, mx = 0, cur = 0;
                    s->getBeliefChange(nd, t, &var, &mn, &mx, &cur);
                    // The getter returns the variance of the belief; its square root is the RMS
                    // change in the last column.
                    RawPrintfCont_hv("  %-20.20s  %-10.4g  %-10.4g  %-10.4g  |  %-10.4g\n",
                                     statetostr1(t, &target->var, buf), mn, cur, mx, std::sqrt(var));
                }
                if (hasLevels) {
                    double vr = 0, mn = 0, mx = 0, mean = 0;
                    s->getRealChange(nd, &vr, &mn, &mx, &mean);
                    RawPrintfCont_hv("\n");
                    // An undefined variance is printed as it is, without taking its root, and the
                    // reduction line below is then left out.
                    RawPrintfCont_hv("  %-20.20s  %-10.4g  %-10.4g  %-10.4g  |  %-10.4g\n", "Mean of Real Value:", mn,
                                     mean, mx, Defined(vr) ? std::sqrt(vr) : vr);
                    if (Defined(vr))
                        RawPrintfCont_hv("%sVariance reduction = %.4g  (%.3g %%)\n", "\n  ", vr,
                                         Percent(vr, s->getVarianceRealCur()));
                }
                if (doMI) {
                    const double mi = s->getMutualInfo(nd);
                    if (Defined(mi))
                        RawPrintfCont_hv("%sEntropy reduction  = %.4g  (%.3g %%)\n", "\n  ", mi,
                                         Percent(mi, s->getEntropy()));
                }
                const double bv = s->getVarianceOfBeliefs(nd);
                RawPrintfCont_hv("%sBelief Variance    = %.4g  (%.3g %%)\n", "\n  ", bv,
                                 Percent(bv, s->getVarianceOfBeliefsCur()));
            }
        }
        RawPrintf_hv("%s", DashLine);
        // With at most one requested node the verbose section takes the place of the table. The
        // count is of the nodes passed in, before sorting.
        if (!(verbose && nodes.num() <= 1)) {
            strin_hv text;
            text.add("Sensitivity of '").add(tlabel.c_str()).add("' to a finding at another node:\n\n");
            ReportSensitivityTable(text, target, sorted, *s, hasLevels, doMI, true, true, false, vnet);
            // The finished table is passed as an argument and not as the format, so a percent sign
            // in a label is printed literally.
            RawPrintfCont_hv("\n%s\n", text.getCStr());
        }
    } catch (rept_hv* r) {
        return r ? r : Fail_rept_hv;
    }
    return Okay_rept_hv;
}

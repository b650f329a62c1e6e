// Belief, value and utility reports.
#include "testing/beliefreport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/env.h"
#include "core/errors.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "inference/junctree.h"
#include "inference/queries.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/variable.h"
#include "testing/reportlabels.h"
#include "textio/FileStr.h"
#include "testing/reportsink.h"
#include "visual/vnlabels.h"

namespace {

// Writes inference results as text appended to the caller's buffer. The single-node reports share
// one path: a node of the wrong kind or a state out of range writes nothing, then the values are
// fetched, and one that is undefined or out of date comes out as a question mark. The list reports
// sort the nodes, pass over those that do not fit the table, and write from the arrays the nodes
// hold. They note the newest error at the start and stop at a newer one, after finishing the node
// at hand.
bool Undefined(double x) { return x == UndefDbl_hv || std::isnan(x); }

// Beliefs valid for a nature node, utilities valid for a decision node.
bool IsValid(const Bnode_bn& node) {
    return node.kind == DECISION_NODE ? IsNodeUtilsValid(node) : node.beliefsValid != 0;
}

bool IsBeliefKind(const Bnode_bn& node) {
    return node.kind == NATURE_NODE || node.kind == DISCONNECTED_NODE || node.kind == DECISION_NODE;
}

bool IsNatureKind(const Bnode_bn& node) { return node.kind == NATURE_NODE || node.kind == DISCONNECTED_NODE; }

void AddG(strin_hv& out, double x) { out.printf("%.5g", x); }

// The newest error of severity 5 or more of this thread, to notice a new one.
rept_hv* LatestError() { return GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1); }

// One state's belief text: the float when valid (always "?" for a decision).
void AddBelief(strin_hv& out, const Bnode_bn& node, const float* bel, int s) {
    if (node.kind != DECISION_NODE && IsValid(node) && bel) out.addSpecial(bel[s]);
    else out.addch('?');
}

// Reads node.utils instead of taking an array as AddBelief does, so a caller must bring the
// utilities up to date first.
void AddUtility(strin_hv& out, const Bnode_bn& node, int s) {
    if (node.kind == DECISION_NODE && IsValid(node) && node.utils) out.addSpecial(node.utils[s]);
    else out.addch('?');
}

// The median, the width and low end of the central interval of `mass`.
double Median(Bnode_bn& node, double mass, double* width, double* low) {
    // Both start as undefined, so values the query leaves unset still meet the Undefined tests in
    // the reports.
    double w = UndefDbl_hv, l = UndefDbl_hv;
    const double m = GetNodeMedianValue_ibn(node, &w, &l, mass, BELIEFS_VALID_ONLY, nullptr);
    if (width) *width = w;
    if (low) *low = l;
    return m;
}

bool IsBad(double x) { return x == BadDbl_hv; }

}  // namespace

// ---- Single nodes ---------------------------------------------------------------------------

void ReportBeliefs(strin_hv& out, Bnode_bn& node, const char* separator) {
    const int n = node.getNumStates();
    if (!IsBeliefKind(node) || n <= 0) return;
    const float* bel = GetNodeBeliefs_ibn<false>(node, nullptr);
    // ReportItemFull can end the list early, so fewer than n entries may appear. The separator
    // goes before each entry but the first, which leaves none trailing.
    for (int s = 0; s < n && !ReportItemFull(out); ++s) {
        if (s) out.add(separator ? separator : "  ");
        AddBelief(out, node, bel, s);
    }
}

void ReportBelief(strin_hv& out, Bnode_bn& node, int state) {
    // A state out of range writes nothing at all; the question mark is kept for a real state whose
    // belief is not available.
    if (!IsBeliefKind(node) || state < 0 || state >= node.getNumStates()) return;
    const float* bel = GetNodeBeliefs_ibn<false>(node, nullptr);
    AddBelief(out, node, bel, state);
}

void ReportExpectedUtilities(strin_hv& out, Bnode_bn& node, const char* separator) {
    const int n = node.getNumStates();
    if (!IsBeliefKind(node) || n <= 0) return;
    (void)GetNodeBeliefs_ibn<true>(node, nullptr);
    for (int s = 0; s < n && !ReportItemFull(out); ++s) {
        if (s) out.add(separator ? separator : "  ");
        AddUtility(out, node, s);
    }
}

void ReportExpectedUtility(strin_hv& out, Bnode_bn& node, int state) {
    if (!IsBeliefKind(node) || state < 0 || state >= node.getNumStates()) return;
    (void)GetNodeBeliefs_ibn<true>(node, nullptr);
    AddUtility(out, node, state);
}

void ReportBestChoice(FileStr& out, Bnode_bn& node, int stateLabeling, const Vnet_hv* vnet) {
    const int n = node.getNumStates();
    if (node.kind != DECISION_NODE || n <= 0) return;
    (void)GetNodeBeliefs_ibn<true>(node, nullptr);
    if (!IsValid(node) || !node.utils) {
        out.addch('?');
        return;
    }
    int best = 0;
    float top = NegInfinityFloat_hv;
    for (int s = 0; s < n; ++s) {
        const float u = node.utils[s];
        // One undefined utility anywhere replaces the whole answer. Nothing has been written yet
        // at this point, because the label follows the loop.
        if (u == UndefFloat_hv || std::isnan(u)) {
            out.addch('?');
            return;
        }
        // Strictly greater, so the first of equal utilities wins: 3, 7, 7 gives state 1. If no
        // utility exceeds the start value, state 0 is reported.
        if (u > top) {
            top = u;
            best = s;
        }
    }
    ReportStateLabel(out, node, best, stateLabeling, vnet);
}

void ReportExpectedValue(strin_hv& out, Bnode_bn& node, bool withDeviation) {
    if (!IsNatureKind(node)) return;
    double dev = UndefDbl_hv;
    const double mean = GetNodeExpectedValue_ibn(node, &dev, BELIEFS_VALID_ONLY, nullptr);
    if (Undefined(mean)) out.addch('?');
    else if (withDeviation) out.printf("%.5g +/- %.5g", mean, dev);
    else AddG(out, mean);
}

void ReportStandardDeviation(strin_hv& out, Bnode_bn& node, bool asVariance) {
    if (!IsNatureKind(node)) return;
    double dev = UndefDbl_hv;
    (void)GetNodeExpectedValue_ibn(node, &dev, BELIEFS_VALID_ONLY, nullptr);
    // The test comes before the squaring, since a squared marker value would no longer be
    // recognized. A deviation of 1.5 gives the variance 2.25.
    if (Undefined(dev)) out.addch('?');
    else AddG(out, asVariance ? dev * dev : dev);
}

void ReportMedianValue(strin_hv& out, Bnode_bn& node, bool withWidth) {
    if (!IsNatureKind(node)) return;
    double width;
    // A mass of 0.5 makes the width that of the central half, from the 25th to the 75th
    // percentile.
    const double med = Median(node, 0.5, &width, nullptr);
    if (Undefined(med)) out.addch('?');
    else if (withWidth) out.printf("%.5g ~ %.5g", med, width);
    else AddG(out, med);
}

void ReportCredibleWidth(strin_hv& out, Bnode_bn& node, double level) {
    if (!IsNatureKind(node) || IsBad(level)) return;
    double width;
    (void)Median(node, level, &width, nullptr);
    if (Undefined(width)) out.addch('?');
    else AddG(out, width);
}

// The query gives a low end and a width, so the high end is their sum: low end 2 and width 3 are
// written as 2 and 5.
void ReportCredibleInterval(strin_hv& out, Bnode_bn& node, double level, const char* separator) {
    if (!IsNatureKind(node) || IsBad(level)) return;
    ASSERT_hv(separator);
    double width, low;
    (void)Median(node, level, &width, &low);
    if (Undefined(width) || Undefined(low)) out.addch('?');
    else out.printf("%.5g%.6s%.5g", low, separator, low + width);
}

void ReportPercentileValue(strin_hv& out, Bnode_bn& node, double fraction) {
    if (!IsNatureKind(node) || IsBad(fraction)) return;
    double width, low;
    // A percentile is one end of a central interval of mass |1 - 2 * fraction|. For 0.9 the mass
    // is 0.8, which leaves 0.1 on each side, so the high end is the answer; 0.1 gives the same
    // mass and takes the low end. At 0.5 the mass is 0 and the low end is used.
    const double med = Median(node, std::fabs(1 - 2 * fraction), &width, &low);
    if (Undefined(med) || Undefined(low)) out.addch('?');
    else AddG(out, fraction > 0.5 ? low + width : low);
}

void ReportMedianAndInterval(strin_hv& out, Bnode_bn& node, double level, bool withBounds, bool withConfidence) {
    if (!IsNatureKind(node) || IsBad(level)) return;
    ASSERT_hv(0 <= level && level <= 1);
    double width, low;
    const double med = Median(node, level, &width, &low);
    if (Undefined(med)) out.addch('?');
    else if (withBounds) out.printf("%.5g  [%.5g, %.5g]", med, low, low + width);
    else out.printf("%.5g ~ %.5g", med, width);
    if (withConfidence) out.printf(" (%f%% conf)", 100 * level);
}

// ---- Text belief table ----------------------------------------------------------------------

namespace {

// The net's file name for a link formula: single quotes doubled, control
// characters turned into blanks, so the formula's quoting holds.
std::string LinkFileName(const Bnode_bn& node) {
    const Bnet_bn* net = node.getNetOrOrigin();
    const char* name = net && net->filename ? net->filename : "";
    std::string s;
    // Read as unsigned so that bytes above 127, as in UTF-8 text, do not compare below 32 and turn
    // into blanks.
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p) {
        if (*p == '\'') s += "''";
        else if (*p < 32 || *p == 127) s += ' ';
        else s += (char)*p;
    }
    return s;
}

std::string Cut(const char* text, int limit) {
    std::string buf((size_t)limit + 4, '\0');
    CopyStrTruncDDD_hv(buf.data(), text ? text : "", limit);
    // Drops the unused zero bytes, so that size() is the length of the text; the column widths are
    // computed from it.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

std::string NodeLabel(const Bnode_bn& node, const Vnet_hv* vnet) {
    char buf[NODE_LABEL_BUF];
    const char* l = GetNodeLabel(node, vnet, true, UNICODE_NO, buf);
    return l ? l : "";
}

std::string StateText(const Bnode_bn& node, int s) {
    char buf[80];
    return Cut(statetostr1(s, &node.var, buf), 50);
}

// Decides which nodes get a row or block: decision nodes with utilities, otherwise nature and
// disconnected ones. Null entries are turned away here, so the loops can use a node that passes.
bool InTable(const Bnode_bn* nd, bool utilities) {
    if (!nd || nd->getNumStates() <= 0) return false;
    return utilities ? nd->kind == DECISION_NODE : IsNatureKind(*nd);
}

void AddCell(strin_hv& out, const Bnode_bn& node, int s, bool utilities, bool links, bool horizontal) {
    // A link holds only the file, node name and state number, so it is written whether or not the
    // node's values are valid.
    if (links) {
        out.printf("=Jovira|'%s'!'%s(%s,#%d)'", LinkFileName(node).c_str(), utilities ? "UTIL" : "BEL",
                   node.getName(), s);
        return;
    }
    const float* v = utilities ? node.utils : node.beliefs;
    // Without a valid value the cell stays empty, apart from one blank in the horizontal layout;
    // no question mark is written.
    if (IsValid(node) && v) out.addSpecial(v[s]);
    else if (horizontal) out.addch(' ');
}

}  // namespace

void ReportBeliefsTable(strin_hv& out, BndList_bn& nodes, bool utilities, bool withLabels, bool horizontal,
                        bool spreadsheetLinks, bool tabs, const Vnet_hv* vnet) {
    rept_hv* before = LatestError();
    auto newError = [&] { return LatestError() != before; };
    if (horizontal) {
        std::stable_sort(nodes.begin(), nodes.end(),
                         [vnet](Bnode_bn* a, Bnode_bn* b) { return bystate(&a, &b, vnet) < 0; });
        int width = 0;
        if (withLabels)
            for (const Bnode_bn* nd : nodes)
                if (nd) width = std::max(width, (int)NodeLabel(*nd, vnet).size());
        width = std::min(width, 30);
        // Where the last kept header starts, as an offset so that it does not depend on where the
        // buffer lies; -1 means none yet. Only this one is compared, so nodes share a header only
        // when the sort puts them together.
        int lastHeader = -1, lastHeaderLen = 0;
        for (Bnode_bn* nd : nodes) {
            if (!InTable(nd, utilities)) continue;
            const int n = nd->getNumStates();
            if (withLabels) {
                const int start = out.num();
                out.addch('\n');
                if (tabs) out.addch('\t');
                else out.addch(' ', width + 2);
                for (int s = 0; s < n; ++s) {
                    const std::string st = StateText(*nd, s);
                    const int col0 = out.num() - start - 1;
                    out.add8(st.c_str());
                    if (tabs) {
                        out.addch('\t');
                    } else {
                        out.addch(' ', 2);
                        const int col = out.num() - start - 1;
                        // A column takes the text plus two blanks, but at least 12: a state of 3
                        // letters gets 2 blanks and then 7 more, one of 20 letters takes 22. The
                        // cells below follow the same rule and must change with it.
                        if (col < col0 + 12) out.addch(' ', col0 + 12 - col);
                    }
                }
                out.addch('\n');
                const int len = out.num() - start;
                // The header is written first and then compared with the last one kept. On a
                // byte-for-byte match it is cut off again, and the row joins those above. Equal
                // lengths are required first, so memcmp stays within the written text.
                if (lastHeader >= 0 && len == lastHeaderLen &&
                    std::memcmp(out.start + lastHeader, out.start + start, (size_t)len) == 0) {
                    out.setLength(start);
                } else {
                    lastHeader = start;
                    lastHeaderLen = len;
                }
                out.add8(Cut(NodeLabel(*nd, vnet).c_str(), width).c_str());
                if (tabs) out.addch('\t');
                else out.addSpacesTo(width + 2);
            }
            for (int s = 0; s < n; ++s) {
                const int cellStart = out.num();
                AddCell(out, *nd, s, utilities, spreadsheetLinks, true);
                if (tabs) {
                    out.addch('\t');
                } else {
                    // As wide as the header's column above it.
                    int w = 12;
                    if (withLabels) w = std::max(12, (int)StateText(*nd, s).size() + 2);
                    const int used = out.num() - cellStart;
                    if (used < w) out.addch(' ', w - used);
                }
            }
            out.addch('\n');
            if (newError()) return;
        }
        return;
    }
    SortNodesByLabel(nodes, vnet);
    for (Bnode_bn* nd : nodes) {
        if (!InTable(nd, utilities)) continue;
        const int n = nd->getNumStates();
        if (withLabels) {
            out.add8(Cut(NodeLabel(*nd, vnet).c_str(), 50).c_str());
            out.addch('\n');
        }
        // The cap of 50 matches the limit in StateText. With a longest title of 5, the state "no"
        // gets 6 blanks, so its value starts after 8 characters.
        const int width = tabs ? 0 : std::min(50, MaxStateTitleLen(nd->var));
        for (int s = 0; s < n; ++s) {
            if (withLabels) {
                const int lineStart = out.num();
                out.add8(StateText(*nd, s).c_str());
                if (tabs) {
                    out.addch('\t');
                } else {
                    const int used = out.num() - lineStart;
                    if (used < width + 3) out.addch(' ', width + 3 - used);
                }
            }
            AddCell(out, *nd, s, utilities, spreadsheetLinks, false);
            out.addch('\n');
        }
        // A mean and deviation need numbers for the states, so these lines are kept to continuous
        // nodes and discrete ones with levels.
        if (spreadsheetLinks && (!nd->var.isDiscrete() || nd->var.hasLevels())) {
            const std::string file = LinkFileName(*nd);
            out.printf("Expected Value\t=Jovira|'%s'!'EXPECT(%s)'\n", file.c_str(), nd->getName());
            out.printf("Std Deviation\t=Jovira|'%s'!'STDDEV(%s)'\n", file.c_str(), nd->getName());
        }
        out.addch('\n');
        if (newError()) return;
    }
}

// ---- HTML belief table ----------------------------------------------------------------------

namespace {

// The indent is a pointer into a shared string, and moving it back toward StrTabs0_hv makes the
// text from there on longer. The step is cut to the room left: with 1 left and a step of 2, it
// moves by 1.
void Deeper(FileStr& out) {
    const long room = (long)(out.indent - StrTabs0_hv);
    out.indent -= out.indentStep < room ? out.indentStep : room;
}
// Moves forward, but not past StrTabs_hv. After a Deeper that was cut short this can land
// elsewhere than it began, so the table writer ends by restoring a saved pointer.
void Shallower(FileStr& out) {
    const long room = (long)(StrTabs_hv - out.indent);
    out.indent += out.indentStep < room ? out.indentStep : room;
}

}  // namespace

void ReportBeliefsTableHTML(FileStr& out, BndList_bn& nodes, bool utilities, int nodeLabeling, int stateLabeling,
                            const Vnet_hv* vnet, const char* cssClass) {
    if (nodes.num() <= 0) return;
    const char* cls = cssClass ? cssClass : "table";
    rept_hv* before = LatestError();
    const char* indent0 = out.indent;
    out.add(out.indent);
    out.add("<table class=\"");
    out < cls;
    out.add("\"  cellspacing=0 cellpadding=4>\n");
    Deeper(out);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [vnet](Bnode_bn* a, Bnode_bn* b) { return bystate(&a, &b, vnet) < 0; });
    int lastHeader = -1, lastHeaderLen = 0;
    for (Bnode_bn* nd : nodes) {
        if (!InTable(nd, utilities)) continue;
        (void)GetNodeBeliefs_ibn<false>(*nd, nullptr);
        const int n = nd->getNumStates();
        const int start = out.num();
        out.add(out.indent);
        out.add("<tr>\n");
        // Stays in force when the header is cut off again, so the row below has the same indent
        // either way; Shallower at the end of the node undoes it. The indent is part of the
        // compared text, so equal headers must also start equally deep.
        Deeper(out);
        out.add(out.indent);
        out.add("<th class=\"");
        out < cls;
        out.add("Header\" style=\"border-right: 1px solid black; border-bottom: none\">&nbsp;</th>");
        for (int s = 0; s < n; ++s) {
            out.add("<th class=\"");
            out < cls;
            out.add("Header\" style=\"border-bottom:solid black 1px\">");
            ReportStateLabel(out, *nd, s, stateLabeling, vnet);
            out.add("</th>");
        }
        out.add("</tr>\n");
        const int len = out.num() - start;
        if (lastHeader >= 0 && lastHeaderLen >= len &&
            std::memcmp(out.start + lastHeader, out.start + start, (size_t)len) == 0) {
            out.setLength(start);
        } else {
            lastHeader = start;
            lastHeaderLen = len;
        }
        out.add(out.indent);
        out.add("<tr> <th class=\"");
        out < cls;
        out.add("Header\" style=\"border-right: 1px solid black; border-bottom: none\">");
        ReportNodeLabel(out, *nd, nodeLabeling, vnet);
        out.add(out.indent);
        out.add("</th>");
        // Read after the update above, which can change the array and the valid flag.
        const float* v = utilities ? nd->utils : nd->beliefs;
        const bool valid = IsValid(*nd) && v;
        for (int s = 0; s < n; ++s) {
            out.add("<td class=\"");
            out < cls;
            out.add("Data\">");
            if (valid) out.addSpecial(v[s]);
            else out.add("&nbsp;");
            out.add("</td>");
        }
        out.add("</tr>\n");
        Shallower(out);
        // Leaves the loop instead of returning, so that the indent is restored and the table
        // closed.
        if (LatestError() != before) break;
    }
    out.indent = indent0;
    out.add(out.indent);
    out.add("</table>\n");
}

// ---- Entropy table --------------------------------------------------------------------------

void ReportEntropyTable(strin_hv& out, BndList_bn& nodes, bool, bool withLabels, bool, bool, bool,
                        const Vnet_hv* vnet) {
    if (nodes.num() <= 0) return;
    rept_hv* before = LatestError();
    SortNodesByLabel(nodes, vnet);
    double sum = 0;
    for (Bnode_bn* nd : nodes) {
        if (!nd || !IsNatureKind(*nd) || nd->getNumStates() <= 0 || !nd->beliefsValid || !nd->beliefs) continue;
        float h = 0;
        for (int s = 0; s < nd->getNumStates(); ++s) {
            const float p = nd->beliefs[s];
            // Entropy in bits: beliefs 0.5, 0.25, 0.25 give 0.5 + 0.5 + 0.5 = 1.5. A zero belief
            // is skipped, because 0 times an infinite logarithm would make the sum NaN.
            if (p != 0) h -= p * std::log2(p);
        }
        if (withLabels) out.add8(Cut(NodeLabel(*nd, vnet).c_str(), 50).c_str());
        out.add("   ");
        out.printf("%g\n", (double)h);
        sum += h;
        // The sum line is still written after this break, and covers the nodes listed so far.
        if (LatestError() != before) break;
    }
    out.printf("Sum of entropies = %g\n", sum);
}

void ReportNetGraphic(strin_hv& out, Bnet_bn&, bool, const Vnet_hv*, const char*) {
    out.add("This version does not have drawing capability\n");
}

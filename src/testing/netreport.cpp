// The overall net report and the short items about a net's current case.
#include "testing/netreport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "analyses/netstats.h"
#include "cases/caseset.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "inference/junctree.h"
#include "inference/queries.h"
#include "model/dagorder.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "testing/reportsink.h"
#include "textio/FileStr.h"
#include "textio/Print.h"
#include "textio/filenames.h"
#include "textio/stream.h"

namespace {

// Column of the end of the text, counted from its last new-line, a tab
// counting 4.
int Column(const strin_hv& out) {
    // The walk goes back from the end of the text and stops at a new-line or at the start, so an
    // empty text gives 0. A tab is a flat 4, not a jump to the next tab stop: "ab", a tab and "c"
    // give 2 + 4 + 1 = 7.
    int col = 0;
    for (const char* p = out.endText; p > out.start && p[-1] != '\n'; --p) col += p[-1] == '\t' ? 4 : 1;
    return col;
}

// Text already at or past the column is left as it is; nothing is cut and no blank is added.
void PadTo(strin_hv& out, int col) {
    const int c = Column(out);
    if (c < col) out.addch(' ', col - c);
}

// A count right-aligned in 9 characters; totals of 2^31 - 1 or more in the
// regular number format, padded to 9.
void AddCount(strin_hv& out, double count) {
    // The size is tested before the cast, because casting a double beyond the range of int is
    // undefined. Below the limit a fraction is dropped, so 12.7 shows as 12.
    if (count >= 2147483647.0) {
        NumFormat_hv f = RegularDblNF_hv;
        f.maxWidth = 9;
        f.padWidth = 9;
        char buf[64];
        out.add(PrintNumber_hv(buf, count, f));
    } else {
        out.printf("%*d", 9, (int)count);
    }
}

// Columns are counted from where the line starts, c0. The count fills 9, the label starts at 12,
// and the note is placed to end at 52, the width of the dashed lines. "(not including constants)"
// has 25 characters, so it starts at column 27. A label that reaches past that point pushes the
// note right, with one blank between them.
void AddLine(strin_hv& out, const char* label, double count, const char* note = nullptr) {
    const int c0 = Column(out);
    AddCount(out, count);
    out.addch(' ');
    PadTo(out, c0 + 12);
    out.add(label);
    if (note) {
        out.addch(' ');
        PadTo(out, c0 + 52 - (int)std::strlen(note));
        out.add(note);
    }
    out.addch('\n');
}

// The 12 blanks put the rule under the labels, and the 40 dashes end it at column 52 like the full
// lines.
void AddRule(strin_hv& out) {
    out.addch(' ', 12);
    out.addch('-', 40);
    out.addch('\n');
}

// The counts both summaries show, after AnalyzeBnet.
struct Summary {
    int nodes, decisions, utilities, constants, docs;
    int links, stubs, delays, cycles, loops, groups;
    double cpts, decns;
    int findings, likelis;
};

Summary Summarize(Bnet_bn& net) {
    // The statistics read below are filled in by this call, so it has to come first; the net is
    // therefore not const.
    AnalyzeBnet(net);
    Summary s;
    const int all = net.theNodes<6>().num();
    const int consts = net.theNodes<3>().num();
    int docs = 0;
    for (const Bnode_bn* nd : net.nodes)
        if (nd->isDocnNode()) ++docs;
    // Title and text notation nodes are counted among the constants, so they are taken out of that
    // count and shown on their own. With 10 nodes in all, 3 of them constants and 1 of those a
    // notation, the summary shows 7 nodes, 1 notation and 2 constants.
    s.nodes = all - consts;
    s.decisions = net.theNodes<8>().num();
    s.utilities = net.theNodes<9>().num();
    s.constants = consts - docs;
    s.docs = docs;
    s.links = net.statsInts[STATS_LINKS_bn];
    s.stubs = net.theNodes<5>().num();
    s.delays = net.statsInts[STATS_DELAY_LINKS_bn];
    s.cycles = net.statsInts[STATS_CYCLES_bn];
    s.loops = net.statsInts[STATS_LOOPS_bn];
    // A constant that stands alone would count as a network of its own, so those are subtracted.
    s.groups = net.statsInts[STATS_GROUPS_bn] - net.statsInts[STATS_LONE_CONSTANTS_bn];
    s.cpts = net.statsDbls[STATS_CPT_TOTAL_bn];
    s.decns = net.statsDbls[STATS_DECISION_TOTAL_bn];
    s.likelis = net.statsInts[STATS_LIKELI_FINDINGS_bn];
    // Likelihood findings are included in the total, so the line that shows them is a part of the
    // findings line and not an addition to it: 3 plain and 2 likelihood findings show as 5 and 2.
    s.findings = net.statsInts[STATS_FINDINGS_bn] + s.likelis;
    return s;
}

// The file-name part of the path of the caseset's first file, or
// "Case_File"; with `info` (when given) the layout of that file.
const char* CaseFileName(const Caseset& cs, const CaseFileInfo_hv** info) {
    const char* path = nullptr;
    // The layout is cleared first and comes only from a text file. A case set that has just
    // streams can still give a name, but leaves it null, and ReportCaseID then writes nothing.
    if (info) *info = nullptr;
    if (!cs.textFiles.empty() && cs.textFiles[0]) {
        const CaseTextFile& tf = *cs.textFiles[0];
        if (tf.file) path = tf.file->path;
        if (info) *info = tf.info.get();
    }
    if (!path && !cs.streams.empty() && cs.streams[0]) path = cs.streams[0]->path;
    return path && path[0] ? GetFileName_hv(path) : "Case_File";
}

}  // namespace

void ReportOverallNet(strin_hv& out, Bnet_bn& net, bool) {
    const Summary s = Summarize(net);
    out.addch('-', 52);
    out.addch('\n');
    out.add(net.name);
    // A time of 0 stands for no known change, and the heading then has the name alone.
    if (net.docn.whenchanged != 0) {
        const int c = Column(out);
        // The date takes 14 characters and starts at column 38, so that it ends at 52. A name
        // shorter than 21 leaves room for the 13 characters of "Last changed " from column 25; a
        // longer one, up to 37, gets the date without these words.
        if (c < 21) {
            PadTo(out, 25);
            out.add("Last changed ");
        } else if (c < 38) {
            PadTo(out, 38);
        }
        const time_t t = (time_t)net.docn.whenchanged;
        struct tm tmv;
        char buf[64] = "";
        // The buffer starts empty, so a time that can't be converted adds nothing. The date is in
        // local time.
        if (localtime_r(&t, &tmv)) std::strftime(buf, sizeof buf, "%y/%m/%d %H:%M", &tmv);
        out.add(buf);
    }
    out.add("\n\n");
    AddLine(out, "Nodes", s.nodes, "(not including constants)");
    AddLine(out, "Decision nodes", s.decisions);
    AddLine(out, "Utility nodes", s.utilities);
    AddLine(out, "Constant nodes", s.constants);
    AddLine(out, "Title or text notation entries", s.docs);
    AddRule(out);
    AddLine(out, "Links", s.links, "(not disconnected)");
    AddLine(out, "Disconnected links", s.stubs);
    AddLine(out, "Time delay links", s.delays);
    AddLine(out, "Directed cycles", s.cycles, "(without delays)");
    AddLine(out, "Loops", s.loops, "(disregarding link directions)");
    AddLine(out, "Separate networks", s.groups, "(ignoring constants)");
    AddRule(out);
    AddLine(out, "Conditional probabilities total", s.cpts);
    AddLine(out, "Decision conditions", s.decns);
    AddRule(out);
    // An index of -2 means that no case is current.
    if (net.caseIndex != -2 && net.casefile) {
        PadTo(out, 12);
        out.add("Case name: ");
        out.add8(CaseFileName(*net.casefile, nullptr));
        if (net.caseIndex > 0) out.printf(" [%d]", net.caseIndex);
        out.addch('\n');
    }
    AddLine(out, "Findings nodes", s.findings, "(not including constants)");
    AddLine(out, "Negative or likelihood findings nodes", s.likelis);
    out.addch('-', 52);
    out.addch('\n');
}

namespace {

// The report text's indent one nesting step deeper or shallower, within the
// run of indent characters.
void Deeper(FileStr& out) {
    const long room = (long)(out.indent - StrTabs0_hv);
    out.indent -= out.indentStep < room ? out.indentStep : room;
}
void Shallower(FileStr& out) {
    const long room = (long)(StrTabs_hv - out.indent);
    out.indent += out.indentStep < room ? out.indentStep : room;
}

// Label and note are added as markup, without escaping, which lets a label hold tags such as <b>.
// Callers here pass fixed texts; a user's text would have to go through the < operator.
void AddRow(FileStr& out, const char* label, double count, const char* note = nullptr) {
    out.add(out.indent);
    out.add("<tr><td align=right style=\"padding-left: 15px; padding-right: 15px;\">");
    // The blanks that AddCount pads with collapse in HTML, so the alignment comes from the cell's
    // align attribute.
    AddCount(out, count);
    out.add("</td> <td>");
    out.add(label);
    out.add("</td>");
    if (note) {
        out.add(" <td>");
        out.add(note);
        out.add("</td>");
    }
    out.add("</tr>\n");
}

void Spacer(FileStr& out) {
    out.add(out.indent);
    out.add("<tr><td>&nbsp;</td></tr>\n");
}

}  // namespace

void ReportOverallNetHTML(FileStr& out, Bnet_bn& net, const char* cssClass, bool) {
    const char* cls = cssClass ? cssClass : "table";
    const Summary s = Summarize(net);
    const int32_t mode = out.mode;
    // The mode is switched so that the class name is escaped inside its attribute, and the
    // caller's mode is put back at the end.
    out.mode = HTML_FILESTR_MODE;
    out.add(out.indent);
    out.add("<table class=\"");
    out < cls;
    out.add("\">\n");
    Deeper(out);
    out.add(out.indent);
    out.add("<tbody class=\"");
    out < cls;
    out.add("Data\">\n");
    Deeper(out);
    AddRow(out, "<b>Nodes</b>", s.nodes, "(not including constants)");
    AddRow(out, "Decision nodes", s.decisions);
    AddRow(out, "Utility nodes", s.utilities);
    AddRow(out, "Constant nodes", s.constants);
    AddRow(out, "Title or text notation entries", s.docs);
    Spacer(out);
    AddRow(out, "<b>Links</b>", s.links, "(not disconnected)");
    AddRow(out, "Disconnected links", s.stubs);
    AddRow(out, "Time delay links", s.delays);
    AddRow(out, "Directed cycles", s.cycles, "(without delays)");
    AddRow(out, "Loops", s.loops, "(disregarding link directions)");
    AddRow(out, "Separate networks", s.groups, "(ignoring constants)");
    Spacer(out);
    AddRow(out, "<b>CPT Numbers</b>", s.cpts, "(total number of conditional probabilities)");
    AddRow(out, "Decision conditions", s.decns);
    Spacer(out);
    AddRow(out, "<b>Findings nodes</b>", s.findings, "(not including constants)");
    AddRow(out, "Negative or likelihood findings", s.likelis);
    Shallower(out);
    out.add(out.indent);
    out.add("</tbody>\n");
    Shallower(out);
    out.add(out.indent);
    out.add("</table>\n");
    out.mode = mode;
}

void ReportCaseID(strin_hv& out, const Bnet_bn& net) {
    if (net.caseIndex == -2 || !net.casefile) return;
    const CaseFileInfo_hv* info = nullptr;
    const char* name = CaseFileName(*net.casefile, &info);
    if (!info) return;
    out.add8(name);
    // The index counts from 0 and is shown from 1, so index 0 of a file with several cases reads "
    // [1]".
    if (info->numCases > 1) out.printf(" [%d]", net.caseIndex + 1);
    // An ID is printed only when the file has an ID column, its IDs are defined and the index lies
    // inside the list; the check for a negative index comes before the cast to size_t, which would
    // turn it into a huge number.
    if (info->idnumCol >= 0 && info->idsDefined && net.caseIndex >= 0 &&
        (size_t)net.caseIndex < info->caseIDs.size())
        out.printf("  ID# %lld", (long long)info->caseIDs[(size_t)net.caseIndex]);
    out.addch('\n');
}

void ReportCaseProbability(strin_hv& out, Bnet_bn& net) {
    const double p = GetFindingsProbab_ibn(net, nullptr, false);
    // A negative result can't be a probability and marks a failure.
    if (p < 0) out.add("?");
    else out.printf("%.5g", p);
}

void ReportCaseExpectedUtility(strin_hv& out, Bnet_bn& net) {
    const double u = GetNetExpectedUtility_ibn(net);
    // Special values are sorted out before a number is printed. NaN needs its own test because it
    // compares unequal to everything, itself included.
    if (u == UndefDbl_hv || std::isnan(u)) out.add("?");
    else if (IsNegInfinity_hv(u)) out.add("-Inf");
    else if (IsPosInfinity_hv(u)) out.add("Inf");
    else if (u < MinRealDbl_hv) return;
    else out.printf("%.5g", u);
}

void ReportJuncTree(strin_hv& out, Bnet_bn& net, bool withFindings) {
    // Before this step there is no junction tree to print.
    if (net.junc_step < JS_TREE) {
        out.add("Uncompiled Net");
        return;
    }
    PrintJuncTree(&net, out, withFindings);
    PrintJuncTreeSize(&net, out);
}

void ReportElimOrder(strin_hv& out, const Bnet_bn& net, bool horizontal, bool tabs, const char* separator) {
    if (net.elimOrder.isUndef()) {
        out.add("unknown");
        return;
    }
    // A given separator wins, and the two flags then have no effect. Otherwise tabs counts only
    // for a horizontal list, since a vertical one puts each name on its own line.
    const char* sep = separator ? separator : !horizontal ? "\n" : tabs ? "\t" : " ";
    AddNodeNames(out, net.elimOrder, sep);
}

void ExplainBnet(strin_hv& out, const BndList_bn& nodes, double) {
    // The count is checked before the first entry is read, and a null first entry also writes
    // nothing.
    if (nodes.num() == 0 || !nodes[0]) return;
    out.add("Explanation of node '");
    out.add(nodes[0]->getName());
    out.add("'\n\n");
}

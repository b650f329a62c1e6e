// Test runs over a case file and the text test report of each test node,
// printed to the messages output.
#include "testing/testreport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cases/caseset.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/questions.h"
#include "learning/learncontrol.h"
#include "learning/testhook.h"
#include "textio/fileutil.h"
#include "foundation/numparse.h"
#include "model/bnode.h"
#include "model/userfields.h"
#include "tables/variable.h"
#include "textio/stream.h"
#include "foundation/stredit.h"

bool Ask_before_printing_large_confusion_matrix_pref = true;
const char* Target_State_Tag = "target_state";

namespace {

// A report text composed line by line, with padding to a column of the
// current line.
struct Text {
    std::string s;
    // Index in `s` of the current line's first character. Columns are counted from here, so text
    // must be appended through the methods below to keep it right.
    size_t lineStart = 0;

    // Counts bytes, so a label with multi-byte characters takes more columns here than it shows on
    // screen.
    int column() const { return (int)(s.size() - lineStart); }
    void add(const char* t) {
        s += t;
        // The last newline of the whole text is looked for, so a piece may hold several lines.
        // After "ab\ncd" the line starts at 3 and the column is 2.
        const size_t nl = s.rfind('\n');
        if (nl != std::string::npos && nl + 1 > lineStart) lineStart = nl + 1;
    }
    // One call formats into 512 bytes, so text of unbounded length belongs in add. The attribute
    // counts from 2 because the object itself is argument 1.
    void addf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buf[512];
        va_list args;
        va_start(args, format);
        Vsnprintf8_hv(buf, sizeof buf, format, args);
        va_end(args);
        add(buf);
    }
    // Blanks up to column c (at most 80; none when already there).
    void pad(int c) {
        const int n = std::min(80, c - column());
        if (n > 0) s.append((size_t)n, ' ');
    }
    void print() {
        // The text goes through "%s" because it holds percent signs of its own, which must not be
        // read as formats. Clearing it afterwards lets the same object go on with the next part.
        RawPrintfCont_hv("%s", s.c_str());
        s.clear();
        lineStart = 0;
    }
};

// Returns a string of its own because the label may lie in the local buffer, which ends with this
// call. A missing label becomes an empty one.
std::string StateLabel(const Bnode_bn& node, int s) {
    char buf[2 * 128 + 4];
    const char* label = node.var.getStateLabel3(s, 128, buf);
    return label ? label : "";
}

void PrintHeading(Text& out, const Bnode_bn& node) {
    out.addf("\nFor %s:", node.getName());
    const char* title = node.docn.title;
    // FF FE is the UTF-16 little-endian byte order mark; such a title can't be printed as a byte
    // string and is left out. The second byte is read only when the first isn't the terminator.
    if (title && title[0] && !((unsigned char)title[0] == 0xFF && (unsigned char)title[1] == 0xFE)) {
        char cut[31];
        Snprintf8_hv(cut, sizeof cut, "%.30s", title);
        // A newline in the title would break the heading line, so white space of every kind
        // becomes a blank, as do underscores. The cast is needed because isspace is undefined for
        // negative values.
        for (char* p = cut; *p; ++p)
            if (std::isspace((unsigned char)*p) || *p == '_') *p = ' ';
        out.addf("       %s\n", cut);
    } else {
        out.add("\n");
    }
    // The 4 stands for "For " before the name: a name of 5 letters gets 9 dashes, and the colon
    // isn't underlined.
    out.add((std::string(4 + std::strlen(node.getName()), '-') + "\n").c_str());
}

void PrintConfusion(Text& out, const Bnode_bn& node, const cumul& c) {
    const int n = c.numstates;
    if (n >= 41 && Ask_before_printing_large_confusion_matrix_pref) {
        // What is composed so far is printed first, so that the question appears after the node's
        // heading. A no skips only the matrix; the caller goes on with the other sections.
        out.print();
        if (!AskYesOrNoCancelThrowsC(-9031, 0, 1, "Print large %d x %d confusion matrix for '%s'?", n, n,
                                     node.getName()))
            return;
    }
    out.add("\nConfusion:\n");
    // Centres "Predicted" over columns of 8 characters. For 3 states there are 7 dots before and 6
    // after; with the 9 letters and 2 leading blanks that makes 24 = 3 * 8. The clamps keep a
    // single state from giving negative lengths and limit very wide matrices.
    const int half = (8 * n - 10) / 2;
    const int a = std::clamp(half, 0, 80), b = std::clamp(8 * n - 11 - half, 0, 80);
    out.addf("  %sPredicted%s\n", std::string((size_t)a, '.').c_str(), std::string((size_t)b, '.').c_str());
    for (int s = 0; s < n; ++s) out.addf("  %6.6s", StateLabel(node, s).c_str());
    out.add("    Actual\n");
    for (int s = 0; s < n; ++s) out.add("  ------");
    out.add("    ------\n");
    for (int r = 0; r < n; ++r) {
        for (int p = 0; p < n; ++p) {
            // Cells are sums of case weights and may be fractional; they are rounded with halves
            // going up, so 2.5 prints as 3. The asserts come before the cast because converting a
            // double outside the range of int is undefined.
            const double x = std::floor(c.confusion[(size_t)r * n + p] + 0.5);
            ASSERT_hv(x >= INT_MIN);
            ASSERT_hv(x <= INT_MAX);
            out.addf("  %6d", (int)x);
        }
        out.addf("    %s\n", StateLabel(node, r).c_str());
    }
}

void PrintRealValues(Text& out, const cumul& c) {
    const double Wr = c.realWeight;
    // Every mean below divides by this weight, so a node without real-valued cases gets no section
    // at all.
    if (Wr == 0) return;
    out.add("\nTesting Real Value");
    // The number of cases is shown only when it differs from the total that the other sections are
    // based on.
    if (Wr != c.total) out.addf("  (%.4g cases)", Wr);
    out.add(":\n");
    out.addf("%sAbsolute error:", "  ");
    out.pad(22);
    out.addf(" mean = %.4g", c.absErr / Wr);
    out.pad(42);
    out.addf(" max = %.4g", c.maxAbsErr);
    out.pad(62);
    out.addf(" rms = %.4g\n", std::sqrt(c.sqErr / Wr));
    // An infinite sum has no useful mean, so the whole line is left out. The line on standard
    // deviations follows the same rule.
    if (c.relErr != INFINITY) {
        out.addf("%sRelative error:", "  ");
        out.pad(22);
        out.addf(" mean = %.4g %%", 100 * c.relErr / Wr);
        out.pad(42);
        out.addf(" max = %.4g %%\n", 100 * c.maxRelErr);
    }
    if (c.stdErr != INFINITY) {
        out.addf("%sError / std dev:", "  ");
        out.pad(22);
        out.addf(" mean = %.4g %%", 100 * c.stdErr / Wr);
        out.pad(42);
        out.addf(" max = %.4g %%\n", 100 * c.maxStdErr);
    }
    out.add("  Distribution within:  0-1 std dev");
    out.pad(40);
    out.add(" 1-2 std dev");
    out.pad(56);
    out.add(" 2-3 std dev");
    out.pad(72);
    out.add(" >3 std dev\n");
    out.add("  ");
    out.pad(24);
    // The share within one deviation isn't stored but is what the other three leave. With a weight
    // of 20 and 4, 1 and 1 in the outer bands, it is 14 / 20 = 70 %.
    out.addf("%-.3g %%", 100 * (Wr - c.w12 - c.w23 - c.w3) / Wr);
    out.pad(40);
    out.addf(" %-.3g %%", 100 * c.w12 / Wr);
    out.pad(56);
    out.addf(" %-.3g %%", 100 * c.w23 / Wr);
    out.pad(72);
    out.addf(" %-.3g %%", 100 * c.w3 / Wr);
    out.add("\n");
}

// The calibration table: groups of bins of at least the least weight.
void PrintCalibration(Text& out, const Bnode_bn& node, cumul& c) {
    const int n = c.numstates;
    // The least weight of a group: a total of 25 gives 10, raised to 15, and a total of 400 gives
    // 40. It keeps percentages from resting on a handful of cases.
    const double m = std::max(15.0, 2 * std::sqrt(c.total));
    out.add("\nCalibration:\n");
    // Row n is the total over all states; finishProcessing must have filled it before this runs.
    for (int i = 0; i <= n; ++i) {
        out.addf("  %-10.10s ", i < n ? StateLabel(node, i).c_str() : "Total");
        int start = out.column();
        int g = 0;
        double hits = 0, tots = 0, low = 0;
        for (int j = 0; j < c.numbins; ++j) {
            hits += c.hit(i, j);
            tots += c.tot(i, j);
            // Bins are merged until the least weight is reached; the last bin closes whatever
            // remains, however light, unless it is empty. With a least weight of 15, bins of 6, 10
            // and 3 give one group of 16 and one of 3.
            if (!(tots >= m || (j == c.numbins - 1 && tots != 0))) continue;
            const double high = c.edges[j + 1];
            if (out.column() > 162) {
                out.addf("\n  %10s ", "");
                // Pads are measured from `start`, so it and the group counter must be set anew
                // together after a line break.
                start = out.column();
                g = 0;
            }
            out.addf("%g-%g:", low * 100, high * 100);
            out.pad(start + 17 * g + 10);
            // The share of the group's weight in which the state really occurred. For a well
            // calibrated net it lies within the printed range.
            out.addf("%.3g", 100 * hits / tots);
            out.pad(start + 17 * g + 15);
            out.add("|");
            out.pad(start + 17 * g + 17);
            ++g;
            low = high;
            hits = tots = 0;
        }
        out.add("\n");
    }
}

void PrintSurprises(Text& out, const Bnode_bn& node, cumul& c) {
    const int n = c.numstates;
    out.add("\nTimes Surprised (percentage):\n");
    out.add("               .................Predicted Probability....................\n");
    out.add("  State        < 1%             < 10%             > 90%             > 99%\n");
    out.add("  -----        ----             -----             -----             -----\n");
    for (int i = 0; i <= n; ++i) {
        // For each limit the total weight and its surprises: hits count where the state was held
        // unlikely, misses where it was held likely.
        double t1 = 0, h1 = 0, t10 = 0, h10 = 0, t90 = 0, m90 = 0, t99 = 0, m99 = 0;
        for (int j = 0; j < c.numbins; ++j) {
            const double lo = c.edges[j], hi = c.edges[j + 1];
            // A bin counts only when it lies wholly within the limit, so one that straddles it is
            // left out. The ranges are nested: what is under 1% is also counted under 10%.
            if (hi <= 0.01) t1 += c.tot(i, j), h1 += c.hit(i, j);
            if (hi <= 0.1) t10 += c.tot(i, j), h10 += c.hit(i, j);
            if (lo >= 0.9) t90 += c.tot(i, j), m90 += c.tot(i, j) - c.hit(i, j);
            if (lo >= 0.99) t99 += c.tot(i, j), m99 += c.tot(i, j) - c.hit(i, j);
        }
        out.addf("  %-10.10s", i < n ? StateLabel(node, i).c_str() : "Total");
        char col[4][80];
        const double pairs[4][2] = {{h1, t1}, {h10, t10}, {m90, t90}, {m99, t99}};
        // An empty range prints 0.00 and isn't divided by zero. The casts cut off the fraction of
        // a weight, while the percentage uses it in full.
        for (int k = 0; k < 4; ++k)
            Snprintf8_hv(col[k], sizeof col[k], "%6.2f (%d/%d)", pairs[k][1] ? 100 * pairs[k][0] / pairs[k][1] : 0.0,
                          (int)pairs[k][0], (int)pairs[k][1]);
        // Each column starts 18 characters after the previous one's start.
        const int D = 1 + (int)std::strlen(col[0]);
        // D, R and V are the widths already written, so the later columns begin at offsets 18, 36
        // and 54 behind the label. With a first text of 12 characters D is 13 and 4 more blanks
        // are needed. Too wide a text gives none, but the blank in the format still separates the
        // two.
        const int run1 = std::clamp(17 - D, 0, 80);
        const int R = 1 + run1 + (int)std::strlen(col[1]);
        const int run2 = std::clamp(35 - (D + R), 0, 80);
        const int V = 1 + run2 + (int)std::strlen(col[2]);
        const int run3 = std::clamp(53 - (D + R + V), 0, 80);
        out.addf(" %s", col[0]);
        out.addf(" %s%s", std::string((size_t)run1, ' ').c_str(), col[1]);
        out.addf(" %s%s", std::string((size_t)run2, ' ').c_str(), col[2]);
        out.addf(" %s%s\n", std::string((size_t)run3, ' ').c_str(), col[3]);
    }
}

void PrintSensitivity(Text& out, const Bnode_bn& node, cumul& c) {
    const int n = c.numstates;
    out.add("\nSensitivity of Test:\n");
    for (int s = 0; s < n; ++s) {
        // The weight of the cases whose actual state was `s`, summed over all bins; it is the 100
        // % of this row.
        double C = 0;
        for (int j = 0; j < c.numbins; ++j) C += c.hit(s, j);
        // A new point is printed only after a loss of this much weight: 8 for C = 100, 10 for C =
        // 400. A state with no more than one step of weight gets no row.
        const double step = std::max(8.0, 0.5 * std::sqrt(C));
        if (!(C > step)) continue;
        out.addf("  %-10.10s ", StateLabel(node, s).c_str());
        int start = out.column();
        int g = 0;
        auto point = [&](double cutoff, double remaining) {
            if (out.column() > 164) {
                out.addf("\n  %10s ", "");
                start = out.column();
                g = 0;
            }
            out.addf("%g ", cutoff * 100);
            out.pad(start + 15 * g + 6);
            out.addf("%.3g", 100 * remaining / C);
            out.pad(start + 15 * g + 13);
            out.add("|");
            out.pad(start + 15 * g + 15);
            ++g;
        };
        // `remaining` is the weight of the state's cases predicted at or above the cutoff. With
        // bins of 5, 10 and 85 and a step of 8, the first loss of 5 prints nothing, the second
        // brings it to 15 and prints 85 %, and the last bin always prints.
        double remaining = C, last = C;
        point(c.edges[0], remaining);
        for (int k = 0; k < c.numbins; ++k) {
            remaining -= c.hit(s, k);
            if (last - remaining >= step || k == c.numbins - 1) {
                point(c.edges[k + 1], remaining);
                last = remaining;
            }
        }
        out.add("\n");
    }
}

}  // namespace

// Prints one node's report from its record; the sections share one text, which also fills the
// total row of the bins on the way.
void NetTest_bn::finishProcessing(const Bnode_bn& node, cumul& c) {
    Text out;
    PrintHeading(out, node);
    const double W = c.total;
    // Everything after this divides by the total, so a node without cases ends here, without the
    // closing rule and the binary scores.
    if (W == 0) {
        out.add("\nNo applicable cases\n");
        out.print();
        return;
    }
    PrintConfusion(out, node, c);
    PrintRealValues(out, c);
    out.addf("\nError rate = %.4g%%\n", 100 * c.errors / W);
    out.add("\nScoring Rule Results:\n");
    if (c.logloss == INFINITY) out.add("  Logarithmic loss = INFINITY\n");
    else out.addf("  Logarithmic loss = %.4g\n", c.logloss / W);
    out.addf("  Quadratic loss   = %.4g\n", c.quadloss / W);
    out.addf("  Spherical payoff = %.4g\n", c.spherical / W);
    const int n = c.numstates;
    // Row n of the bins is set to the sum over the states, for the "Total" lines of the next two
    // tables. It is assigned and not added to, so a repeated report doesn't count it twice.
    for (int j = 0; j < c.numbins; ++j) {
        double h = 0, t = 0;
        for (int s = 0; s < n; ++s) h += c.hit(s, j), t += c.tot(s, j);
        c.hit(n, j) = h;
        c.tot(n, j) = t;
    }
    PrintCalibration(out, node, c);
    PrintSurprises(out, node, c);
    if (n > 2) PrintSensitivity(out, node, c);
    // Printed before the warning and the binary scores, which don't go through this text and would
    // otherwise come out ahead of it.
    out.print();
    // Negative means no positive state and so no binary scores. Without a user field, only a node
    // of two states gets one by default, state 0.
    int target = -1;
    const UserValue_bn* field = node.userFields.lookup(Target_State_Tag);
    if (field) {
        const std::string text(field->arr ? field->arr : "", (size_t)std::max(0, (int)field->N));
        target = node.var.findStateNamed(text.c_str());
        if (target < 0) {
            newwarnbeep_hv(-3742,
                           "Node '%s' has a %s user-field refering to state '%.40s', but it doesn't have a state with "
                           "that name",
                           node.getName(), Target_State_Tag, text.c_str());
            // After the warning, two states still fall back to state 0; with more there is no
            // natural choice and the binary scores are left out.
            if (n == 2) target = 0;
        }
    } else if (n == 2) {
        target = 0;
    }
    if (target >= 0) printBinaryTestScores(c, node, target);
    RawPrintfCont_hv("\n%s\n", std::string(79, '-').c_str());
}

rept_hv* TestNet(BndList_bn& nodes, FileSpec_hv& stream, Bnet_bn& net, bool higherRes, TestNetResults* results) {
    // Goes backwards because a removal shifts the later entries down, which a forward loop would
    // skip.
    for (int i = nodes.num() - 1; i >= 0; --i)
        if (nodes[i] && nodes[i]->kind == CONSTANT_NODE) nodes.removeAt(i);
    // Must come before MixedBreaks is loaded, as the edges are made on demand.
    EnsureNetTestBreaks_hv();
    const double* edges = higherRes ? MixedBreaks.load(std::memory_order_acquire) : DisplayBreaks;
    const int numEdges = higherRes ? MixedBreaksNum : DISPLAY_BREAKS_NUM;
    // The deleter ends the tester on each way out, the early returns and exceptions included.
    std::unique_ptr<NetTest_bn, void (*)(NetTest_bn*)> tester(StartTestingNet_ibn(nodes, nullptr, -1, edges, numEdges),
                                                              EndTestingNet_ibn);
    if (!tester) return Fail_rept_hv;
    tester->higherRes = higherRes;
    if (results) {
        tester->statePolicy = results->statePolicy;
        tester->numberPolicy = results->numberPolicy;
    }
    if (tester->nodes.num() == 0) return NoReq_rept_hv;
    // The caseset is made on a copy of the stream. It has to live until the reports are done,
    // because `file` is obtained from it.
    std::unique_ptr<Caseset> cases(NewCasesetFromFile(new FileSpec_hv(stream), net.nodes, 1.0));
    FileSpec_hv* file = cases ? cases->getFileFavorText(0, nullptr) : nullptr;
    if (!file) return NoReq_rept_hv;
    rept_hv* r = TestWithCaseFile(*tester, *file, nullptr, true);
    // A run stopped by the user still reports the cases scored up to then. Warnings count as
    // success; a null report is tested before its severity is read.
    const bool halted = r == Abort_rept_hv || (r && r->isInCategory(USER_HALTED_COND));
    const bool succeeded = !r || r == NoReq_rept_hv || r->severity <= WARNING_ERR;
    if (succeeded || halted)
        for (int i = 0; i < tester->nodes.num(); ++i)
            if (tester->nodes[i]) tester->finishProcessing(*tester->nodes[i], tester->cums[(size_t)i]);
    if (results && !succeeded && !halted) {
        // A failed run has no results to hand on.
        results->errorRate = results->logLoss = results->realError = UndefDbl_hv;
    } else if (results && tester->nodes.num() > 0) {
        const cumul& c = tester->cums[0];
        // Only the first test node's scores are handed on. The early returns above leave `results`
        // as it came in.
        results->errorRate = c.total != 0 ? c.errors / c.total : UndefDbl_hv;
        results->logLoss = c.logloss == INFINITY ? InfinityDbl_hv : c.total != 0 ? c.logloss / c.total : UndefDbl_hv;
        results->realError = UndefDbl_hv;
    }
    return r;
}

void TestNetAsk(BndList_bn& nodes, Bnet_bn& net, LearnWork* work) {
    const bool higherRes = false;   // no key can be held down in this library
    std::unique_ptr<FileSpec_hv> stream;
    const std::string choice = work ? work->control.testFileChoice : "[ask]";
    bool ask = !work;
    if (work) {
        // A choice beginning with a bracket is a keyword and anything else a file name, so a file
        // whose name begins with "[" can't be given this way.
        if (choice.empty() || choice[0] == '[') {
            if (choice == "[learning]") {
                // Settles the learning file in the work record first. The test then gets its own
                // copy, which this function frees, and the record keeps its stream.
                GetLearningFile(*work);
                stream.reset(new FileSpec_hv(*work->learnStream));
            } else if (choice == "[testing]") {
                GetTestingFile(*work);
                stream.reset(new FileSpec_hv(*work->testStream));
            } else if (choice == "[ask]") {
                ask = true;
            } else {
                ThrowRept(newerr_hv(-3559, "the file name for the testing data is missing (the choice is '%.40s')",
                                    choice.c_str()));
            }
        } else {
            stream.reset(new FileSpec_hv(NewStrCopy_hv(choice.c_str()), net.env));
        }
    }
    if (ask) {
        // No question can be put without user input: no file was chosen.
        if (!QuestionsAllowed_hv()) ThrowRept(newerr_hv(-3564, "%s", "no testing file specified"));
        stream.reset(AskOpenFile_fc_hv(nullptr, "%s", "Case file for testing"));
        if (!stream) ThrowRept(Abort_rept_hv);
    }
    TestNetResults results;
    if (work) {
        work->testFileName = stream->path ? stream->path : "";
        // Each policy goes to two places: into `results` for the run, and into the work record as
        // what was used.
        results.statePolicy = work->testNewStates = work->control.testNewStates;
        results.numberPolicy = work->testOutOfBounds = work->control.testOutOfBounds;
    }
    rept_hv* r = TestNet(nodes, *stream, net, higherRes, work ? &results : nullptr);
    // Both excluded reports are also those of TestNet's early returns, where the results still
    // hold their initial zeros and would read as perfect scores.
    if (work && nodes.num() > 0 && r != Fail_rept_hv && r != NoReq_rept_hv) {
        work->errorRate = results.errorRate;
        work->logLoss = results.logLoss;
        work->realError = results.realError;
    }
    // Thrown only after the scores are copied, so the work record of a halted run keeps what was
    // reached.
    if (r && r != NoReq_rept_hv && r->isInCategory(USER_HALTED_COND)) ThrowRept(r);
    if (r == Abort_rept_hv) ThrowRept(r);
}

void RegisterLearnTestHook_hv() { TestNetAskHook = &TestNetAsk; }

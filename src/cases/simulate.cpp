// Writers of simulated case files and the console command around them.
#include "cases/simulate.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "cases/casefile.h"
#include "model/caserecord.h"
#include "cases/sampling.h"
#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/questions.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "inference/jointprob.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/bnmultiarray.h"
#include "textio/FileStr.h"
#include "textio/fileutil.h"
#include "textio/stream.h"

namespace {

// The first entry that has a net speaks for the whole list; null entries and nodes without a net
// are skipped, and null comes back when none is left.
Bnet_bn* NetOfList(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) return nd->net;
    return nullptr;
}

// Null and the no-request report both count as success, whatever severity the latter carries, so
// callers can pass on any report they get.
bool Failed(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// The error a writer left pending, for a caller that returns reports.
rept_hv* LatestErrorOrFail() {
    // The writers return their failures as values, so when no error is pending the general failure
    // report stands in, and the caller doesn't take a null for success.
    rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
    return r ? r : Fail_rept_hv;
}

// Opens the stream for the writer (appending, or afresh with the heading),
// and closes it at the end unless it was open before.  Each line is composed
// in `text` and handed to the stream once complete.
class CaseFileOut {
public:
    FileStr text;
    // The stream is held by reference and must outlive this object. The reserve of 32 characters
    // per column plus 64 is only a starting capacity, so that a usual line needs no regrowth.
    CaseFileOut(FileSpec_hv& file, const BndList_bn& nodes, bool append, bool putID, bool putNumCases)
        : file_(file) {
        if (append) file.open("ab", &wasOpen_);
        else StartCaseFile(file, nodes, putID, putNumCases, &wasOpen_);
        text.reserveMore(32 * nodes.num() + 64);
    }
    // Clearing the text is what keeps the next case from repeating this one, so each composed line
    // needs exactly one call.
    void flushLine() {
        file_.write(text.data(), text.num());
        text.clear();
    }
    // Closes now, so that a failure to finish the file is the writer's.
    void finish() {
        if (done_) return;
        // Set before the close, so that when the close throws, the destructor doesn't try it a
        // second time.
        done_ = true;
        if (!wasOpen_) file_.close();
    }
    // Covers the early returns and exceptions that skip finish(); the lines written so far stay in
    // the file. The report is swallowed because an exception leaving a destructor ends the
    // program.
    ~CaseFileOut() {
        if (done_ || wasOpen_) return;
        try {
            file_.close();
        } catch (rept_hv*) {
            // Already in the thread's list.
        }
    }
    CaseFileOut(const CaseFileOut&) = delete;
    CaseFileOut& operator=(const CaseFileOut&) = delete;

private:
    FileSpec_hv& file_;
    bool wasOpen_ = false;
    bool done_ = false;
};

// The file's name without its directories.
const char* BaseName(const char* path) {
    // For "/data/run1.cas" this gives "run1.cas"; a path without a slash comes back whole. The
    // result points into `path` and lives no longer than it.
    if (!path) return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

// Rejection sampling: each try draws the relevant nodes in order, and a try that is rejected is
// thrown away whole. Only an accepted one is written, so the file's cases keep the right
// distribution.
int MakeCaseFileByForwardSampling(const BndList_bn& nodes, int numCases, FileSpec_hv& stream, long long firstID,
                                  double missing, bool append, RandGen_hv& gen) {
    if (nodes.num() == 0) return 1;
    Bnet_bn* net = NetOfList(nodes);
    try {
        Bnodes_bn relevant;
        if (PrepareForwardSampling(nodes, relevant) != Okay_rept_hv) return -3;
        // A fresh label marks the nodes of this run, so marks left by earlier runs don't match and
        // needn't be cleared.
        const int64_t label = net ? net->newKlabel() : New_BN_Klabel();
        for (Bnode_bn* nd : relevant) nd->klabel2 = label;
        // Findings the draws don't check that can't occur would give a file
        // of cases from a net that has none: refused before a line is written.
        if (net && numCases > 0 && CheckFindingsBeyondDraw(*net, label)) return -3;
        // Made only after the preparation and the findings check have passed, so a refusal there
        // leaves an existing file untouched.
        CaseFileOut out(stream, nodes, append, firstID >= 0, false);
        // A constant's value is its finding, which is the same for all cases, so it is copied once
        // here and not in each try.
        for (Bnode_bn* nd : nodes)
            if (nd && nd->kind == CONSTANT_NODE) {
                nd->state39 = nd->finding.state;
                nd->value39 = nd->finding.real;
            }
        if (numCases > 0) ASSERT_hv(relevant.num() > 0);
        SimScratch sc;
        const int64_t n = numCases > 0 ? numCases : 0;
        // The limit is for the whole run, not for one case: 10 cases allow 10000 tries, then 40000
        // and 160000 as the user goes on. It is 64-bit because 1000 times a large int count would
        // overflow an int.
        int64_t limit = 1000 * (n > 0 ? n : 1);
        int64_t tries = 0;
        for (int64_t i = 0; i < n; ++i) {
            for (;;) {
                if (tries > limit) {
                    bool cancelled = false;
                    // Dismissing the question counts as a yes. The halted category on the report
                    // tells a user's stop from a real failure.
                    if (AskYesOrNoC_hv(-9045, 0, 0, &cancelled, "Many cases are being rejected.  Cancel operation?") ||
                        cancelled) {
                        rept_hv* r = newerr_hv(-5917,
                                               "cancelled making the file of random cases, after %lld tries gave "
                                               "%lld accepted cases",
                                               (long long)tries, (long long)i);
                        if (r) r->addCategory(USER_HALTED_COND);
                        return -3;
                    }
                    limit *= 4;
                }
                ++tries;
                int res = 0;
                Bnode_bn* failed = nullptr;
                for (Bnode_bn* nd : relevant) {
                    res = SimulateNodeValue(*nd, label, sc, gen);
                    if (res < 0) {
                        failed = nd;
                        break;
                    }
                }
                // Rejected: start again from the first node. Redrawing only the node that failed
                // would keep the earlier draws and bias the sample.
                if (res == -13) continue;
                // Only this code gets a report made here, as the node's name is known at this
                // point; other negative codes just end the run.
                if (res == -12 && failed)
                    newerr_hv(-2101, "table (e.g. >-CPTable) missing for >-node '%s'", failed->getName());
                if (res < 0) return -3;
                break;
            }
            // Counted by accepted cases, so rejected tries leave no gaps: from 1 the IDs run 1, 2,
            // 3.
            const long long id = firstID >= 0 ? firstID + i : -1;
            if (missing != 0) SaveCase39Missing(nodes, out.text, id, nullptr, missing, gen);
            else SaveCase39(nodes, out.text, id, nullptr);
            out.flushLine();
        }
        // Printed only when some try was rejected: 50 cases in 200 tries give 25%. With no cases
        // both counts are 0, and the test also avoids dividing by zero.
        if (tries != n) RawPrintf_hv("Acceptance ratio = %g%%\n", n * 100.0 / (double)tries);
        // Inside the try block, so that a failed close is returned as -3 like any other failure.
        out.finish();
    } catch (rept_hv*) {
        return -3;
    }
    return 0;
}

// Draws from the compiled net, with no rejection loop of its own. Nothing is caught here: a report
// thrown while opening, writing or closing passes to the caller, while failed updates and draws
// are returned.
rept_hv* SimulateMakeCaseFile(const BndList_bn& nodes, int numCases, FileSpec_hv& stream, long long firstID,
                              double missing, bool append, RandGen_hv& gen) {
    if (nodes.num() == 0) return NoReq_rept_hv;
    Bnet_bn* net = NetOfList(nodes);
    ASSERT_hv(net && net->junc_step >= JS_TREE);
    // The cases go to the file, not into the net: its findings stay the
    // host's, and the mark set for the draws goes back as it was.
    struct KeepMark {
        Bnet_bn& net;
        bool was;
        // A destructor does this so that the mark is restored on the early returns and on
        // exceptions too.
        ~KeepMark() { net.findingsRandomCase = was; }
    } keep{*net, net->findingsRandomCase};
    net->findingsRandomCase = true;
    rept_hv* r = UpdateBeliefs(net, -1, false, false);
    if (Failed(r)) return r;
    CaseFileOut out(stream, nodes, append, firstID >= 0, false);
    for (int64_t i = 0; i < (int64_t)(numCases > 0 ? numCases : 0); ++i) {
        r = SimulateCaseJuncNet(nodes, gen);
        // A failed draw ends the file, and is what the writer returns.
        if (Failed(r)) return r;
        const long long id = firstID >= 0 ? firstID + i : -1;
        if (missing != 0) SaveCase39Missing(nodes, out.text, id, nullptr, missing, gen);
        else SaveCase39(nodes, out.text, id, nullptr);
        out.flushLine();
    }
    out.finish();
    return Okay_rept_hv;
}

// Steps through the states of the nodes without findings and weights each configuration by its
// joint probability. Nodes with findings keep them in each line, so they add no lines.
rept_hv* MakeCompleteCaseFile(const BndList_bn& nodes, double total, FileSpec_hv& stream, bool append) {
    if (nodes.num() == 0) return NoReq_rept_hv;
    Bnet_bn* net = NetOfList(nodes);
    BndList_bn freeNodes;
    for (Bnode_bn* nd : nodes)
        if (nd && !nd->finding.isSet()) freeNodes.add(nd);
    if (net) {
        rept_hv* r = UpdateBeliefs(net, -1, false, false);
        if (Failed(r)) return r;
    }
    CaseFileOut out(stream, nodes, append, false, true);
    // `whole` carries the findings and is what gets written; `freeCase` holds only the varying
    // nodes and is laid over it at each step.
    icase_bn whole(nodes, true);
    icase_bn freeCase(freeNodes, false);
    std::vector<int> states((size_t)freeNodes.num(), 0);
    // A double, since the product of state counts soon outgrows an int. Nodes of 2 and 3 states
    // give 6 passes.
    const double configs = NumProductBig(freeNodes);
    for (double k = 0; k < configs; ++k) {
        if (rex_hv == -4) return Abort_rept_hv;
        for (int i = 0; i < freeNodes.num(); ++i) {
            Valu2_bn& v = freeCase.getValue(i);
            const Bnode_bn* nd = freeNodes[i];
            v.state = states[(size_t)i];
            v.real = nd->var.isDiscrete() && nd->var.levels ? nd->var.levels[v.state] : UndefDbl_hv;
        }
        whole.loadWith(freeCase);
        // With no free node all the listed values are given, so the one line carries the full
        // total.
        const double p = freeNodes.num() > 0 ? GetJointProbability(freeCase) : 1.0;
        if (p == UndefDbl_hv) return LatestErrorOrFail();
        // An expected count, not rounded: probability 0.25 of a total of 200 gives 50.
        whole.freq = p * total;
        if (p != 0) {
            WriteCase(whole, out.text, true);
            out.flushLine();
        }
        // Odometer order, the last free node fastest.
        for (int i = freeNodes.num() - 1; i >= 0; --i) {
            // With 2 and 3 states, {0,2} wraps its last digit and carries to {1,0}. After {1,2}
            // all are back at 0, so it is the count `k` that ends the loop, not the states.
            if (++states[(size_t)i] < freeNodes[i]->getNumStates()) break;
            states[(size_t)i] = 0;
        }
    }
    out.finish();
    return Okay_rept_hv;
}

rept_hv* GenerateRandomCasesAsk_bn(const BndList_bn& nodes) {
    static int numCasesAnswer = 100;
    static bool3 compileAnswer = 1;
    static bool3 exhaustiveAnswer = 1;
    if (nodes.num() == 0) return newerr_hv(-2097, "no >-node-s selected to simulate values for");
    Bnet_bn* net = NetOfList(nodes);
    if (!net) return NoReq_rept_hv;
    int numCases = numCasesAnswer;
    if (AskInteger_hv(numCases, nullptr, 0, 2147483647, false, "Number of cases to be generated:"))
        return Abort_rept_hv;
    // Kept at once as the next default, even if a later question is cancelled.
    numCasesAnswer = numCases;
    std::unique_ptr<FileSpec_hv> file(AskSaveFile_fc_hv(nullptr, "Save cases as"));
    if (!file) {
        // No file means either that the user cancelled or that asking isn't allowed; the second is
        // reported as an error, since nobody chose it.
        if (!QuestionsAllowed_hv())
            return newerr_hv(-5916,
                             "can't ask for the file to save the random cases in, because user input is not allowed");
        return Abort_rept_hv;
    }
    double percent = 0;
    if (AskNumber_hv(percent, nullptr, 0, 100, false, "Percentage of case data to be missing:")) return Abort_rept_hv;
    // Answering no isn't a cancel: the net stays uncompiled and the cases are made by forward
    // sampling below.
    if (net->junc_step < JS_TREE) {
        bool cancelled = false;
        const bool yes = AskYesOrNo_hv(-9043, 0, compileAnswer, &cancelled, "Compile >-net first?");
        if (cancelled) return Abort_rept_hv;
        if (yes) {
            rept_hv* r = CompileNetCliq(net, true, true, false, true);
            if (Failed(r)) return r;
            if (net->isDecnNet()) {
                r = UpdateBeliefs(net, -1, false, false);
                if (Failed(r)) return r;
            }
        }
    }
    RandGen_hv* gen = NetRandGen(net);
    if (!gen) return newerr_hv(-5915, "there is no random generator to draw a case for >-net '%s' with", net->name);
    const double missing = percent / 100;
    rept_hv* r = Okay_rept_hv;
    // Read after the compile question, since compiling may have just raised the step.
    bool forward = net->junc_step < JS_TREE;
    if (!forward) {
        bool allStates = true;
        // Both compiled methods are kept for lists where every entry is a node with states; a null
        // entry or a node without states sends the list to forward sampling.
        for (Bnode_bn* nd : nodes) allStates = allStates && nd && nd->getNumStates() > 0;
        if (!allStates) forward = true;
        else {
            const double L = NumProductBig(nodes);
            bool exhaustive = false;
            // Offered only below ten million configurations: 20 two-state nodes give 1048576 and
            // are asked about, 24 give 16777216 and are not. Nodes with findings are counted too,
            // so the number shown is an upper bound.
            if (L < 10000000) {
                bool cancelled = false;
                exhaustive = AskYesOrNo_hv(-9044, 0, exhaustiveAnswer, &cancelled,
                                           "Do you want to make an exhaustive case file, \nlisting every possible case "
                                           "and its exact frequency of occurrence? \n(it would be max %g lines long)",
                                           L);
                if (cancelled) return Abort_rept_hv;
            }
            // In the exhaustive file the number of cases is the total shared out among the lines,
            // and the missing share isn't used.
            r = exhaustive ? MakeCompleteCaseFile(nodes, numCases, *file, false)
                           : SimulateMakeCaseFile(nodes, numCases, *file, 1, missing, false, *gen);
        }
    }
    if (forward && MakeCaseFileByForwardSampling(nodes, numCases, *file, 1, missing, false, *gen) < 0)
        r = LatestErrorOrFail();
    // The abort report is tested by itself, so that a stopped listing isn't announced as done
    // whatever its severity.
    if (Failed(r) || r == Abort_rept_hv) return r;
    RawPrintf_hv("Generated %d random cases, and put them in file '%s'.\n", numCases, BaseName(file->path));
    return Okay_rept_hv;
}

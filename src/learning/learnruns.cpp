// Learning runs and learning scripts.
#include "learning/learnruns.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/questions.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "inference/junctree.h"
#include "learning/cptsteps.h"
#include "learning/learncontrol.h"
#include "learning/nodesfromcases.h"
#include "learning/tan.h"
#include "learning/testhook.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/nodesets.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"
#include "model/visualhooks.h"

namespace {

// Null and the shared NoReq_rept_hv both count as success, and a report milder than ERROR_ERR
// doesn't stop a run.
bool Severe(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// False for null, so callers can pass the entries of net.nodes unchecked.
bool IsNatureLike(const Bnode_bn* nd) {
    return nd && (nd->kind == NATURE_NODE || nd->kind == DISCONNECTED_NODE);
}

// The class node or the test nodes from a choice text: the selected nodes
// for "[selected]"; else the nodeset "target"; else the last or first node
// to learn, or the node named by the text (failing with `number` when the
// net has none of that name).
void ResolveChoice(BndList_bn& out, const std::string& choice, const BndList_bn& selected, const BndList_bn& learn,
                   Bnet_bn& net, int number, const char* format) {
    // Nodes already in `out` on entry stay unless the choice is "[selected]", and a list that
    // isn't empty skips the nodeset and the rest of the text. An empty selection falls through to
    // the nodeset.
    if (choice == "[selected]") out.copy(selected);
    if (out.num() == 0) GetNodesInNodeset(out, "target", net.nodes);
    if (out.num() > 0) return;
    if (choice == "[last_var]") {
        if (learn.num() > 0) out.add(learn[learn.num() - 1]);
    } else if (choice == "[first_var]") {
        // With nothing to learn from, or with a bracketed word not handled here, `out` stays empty
        // and no error is raised; the callers test for that and throw.
        if (learn.num() > 0) out.add(learn[0]);
    } else if (!choice.empty() && choice[0] != '[') {
        Bnode_bn* nd = net.findNodeNamed(choice.c_str());
        if (!nd) ThrowRept(newerr_hv(number, format, choice.c_str()));
        out.add(nd);
    }
}

// The shared learn control of scripts, built on first use.
LearnControl& ScriptLearn() {
    // The control is never deleted, so settings made by one script are still there for the next;
    // call_once keeps two threads from building it twice.
    static LearnControl* control = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { control = new LearnControl(); });
    return *control;
}

// The file name without its directories (and, with `noExt`, its extension).
std::string BaseName(const std::string& path, bool noExt) {
    // For example "/data/a.b.cas" gives "a.b.cas", and "a.b" with `noExt`. A name whose only dot
    // comes first, such as ".cas", is kept whole.
    std::string name = path;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (noExt) {
        const size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && dot > 0) name.erase(dot);
    }
    return name;
}

// The next token of a script: a quoted text, or the characters up to the
// next white space (so that paths keep their slashes and dots).  False at
// the end.
bool NextScriptToken(Parser_CString_hv& ps, std::string& out) {
    // Cleared before anything else, so a missing token leaves an empty text and not the one from
    // an earlier call.
    out.clear();
    ps.skipSpaces();
    const char* p = ps.ch.current;
    if (!p || !*p) return false;
    if (*p == '"') {
        strin_hv text;
        ps.readString(text);
        out.assign(text.data() ? text.data() : "", (size_t)std::max(text.num(), 0));
        return true;
    }
    const char* q = p;
    while (*q && *q != ' ' && *q != '\t' && *q != '\n' && *q != '\r' && *q != '\f' && *q != '\v') ++q;
    out.assign(p, (size_t)(q - p));
    // The scan ran on a copy of the parser's position, so the position is moved past the token
    // here; otherwise the next call would read the same token again.
    ps.ch.current = q;
    return true;
}

void AddNumberAt(strin_hv& line, int col, double x) {
    char buf[40];
    Snprintf8_hv(buf, sizeof buf, "%g", x);
    line.addSpacesTo(col);
    line.add(buf);
}

}  // namespace

// While this is null, the test phase still compiles the net and resolves the test nodes, but
// LearnComplete runs no test on them.
void (*TestNetAskHook)(BndList_bn& nodes, Bnet_bn& net, LearnWork* work) = nullptr;

// Runs the enabled phases in order on one net. L (nodes to learn) and T (targets) are filled by
// the earlier phases and passed on to the later ones, and the choices made are written to the work
// record. Failures leave as thrown reports, so a failed phase keeps the later ones from running.
void LearnComplete(Bnet_bn& net, LearnWork& work, const BndList_bn& selected) {
    LearnControl& control = work.control;
    BndList_bn L, T;
    if (control.isPhaseEnabled(ADD_NODES_PHASE)) {
        AddNodesFromCaseFileAsk(net, &work);
        // This takes every nature node of the net, including those that were there before the
        // phase added any.
        for (Bnode_bn* nd : net.nodes)
            if (nd && nd->kind == NATURE_NODE) L.add(nd);
    }
    if (control.isPhaseEnabled(LEARN_STRUCT_PHASE)) {
        // Targets already in the record win over the control's choice.
        if (work.targetVars.num() > 0) {
            VarblsToNodes(T, work.targetVars);
        } else {
            work.targetText = control.targetNodesChoice;
            // L holds just what the add-nodes phase gave at this point, so "[first_var]" and
            // "[last_var]" pick from that list.
            ResolveChoice(T, work.targetText, selected, L, net, -3566, "target nodes %s not specified");
            NodesToVarbls(work.targetVars, T);
        }
        if (T.num() == 0) ThrowRept(newerr_hv(-3566, "target nodes %s not specified", work.targetText.c_str()));
        work.learnNodesText = control.learnNodesChoice;
        // A selection replaces what the add-nodes phase gathered. The nodeset "learn" is tried
        // only if L is still empty, and after it all nature and disconnected nodes of the net.
        if (work.learnNodesText == "[selected]") L.copy(selected);
        if (L.num() == 0) GetNodesInNodeset(L, "learn", net.nodes);
        if (L.num() == 0)
            for (Bnode_bn* nd : net.nodes)
                if (IsNatureLike(nd)) L.add(nd);
        NodesToVarbls(work.learnVars, L);
        if (L.num() == 0)
            ThrowRept(newerr_hv(-3567, "nodes to learn %s not specified", work.learnNodesText.c_str()));
        LearnStructAsk(L, T, &work);
    }
    if (control.isPhaseEnabled(LEARN_CPTS_PHASE)) LearnCPTsAsk(L, control.method, &work);
    if (control.isPhaseEnabled(SMOOTH_CPTS_PHASE)) {
        rept_hv* r = SmoothCPTsAsk(L, &work);
        // Smoothing hands its report back, so it is turned into a throw here to stop the run
        // before the net is tested.
        if (Severe(r)) ThrowRept(r);
    }
    if (control.isPhaseEnabled(TEST_NET_PHASE)) {
        rept_hv* r = CompileNetCliq(&net, true, true, false, true);
        if (Severe(r)) ThrowRept(r);
        BndList_bn tests;
        if (work.testVars.num() > 0) {
            VarblsToNodes(tests, work.testVars);
        } else {
            work.testNodesText = control.testNodesChoice;
            // Starting from the targets makes them the test nodes under "[default]". If the
            // structure phase didn't run, T is empty and ResolveChoice looks further.
            tests.copy(T);
            ResolveChoice(tests, work.testNodesText, selected, L, net, -3569, "test nodes %s not specified");
            NodesToVarbls(work.testVars, tests);
        }
        if (tests.num() == 0)
            ThrowRept(newerr_hv(-3569, "test nodes %s not specified", work.testNodesText.c_str()));
        if (TestNetAskHook) TestNetAskHook(tests, net, &work);
    }
}

// Reads the script as pairs of tokens, a learning file and then a testing file, and does one
// LearnComplete run for each pair. Each run that succeeds adds a line to `result`, and the means
// follow at the end. The shared control is changed for every pair and keeps the last pair's file
// names afterwards.
void RunLearningScript(Bnet_bn* net, const BndList_bn& selected, const char* script, strin_hv& result) {
    LearnControl& control = ScriptLearn();
    InChannel_CString_hv channel(script, "learning script");
    Parser_CString_hv ps(*EqnParseControl, channel);
    int runs = 0, realRuns = 0;
    double sumError = 0, sumLoss = 0, sumReal = 0;
    Bnet_bn* current = net;
    std::string learnFile, testFile;
    while (NextScriptToken(ps, learnFile)) {
        NextScriptToken(ps, testFile);
        control.learnFile = learnFile;
        control.testFile = testFile;
        // The record holds a reference to the control, and a new one is made for each pair so that
        // no variables or streams carry over from the run before.
        LearnWork work(control);
        const std::string name = BaseName(learnFile, true);
        try {
            // The first pair works on the caller's net if there is one. Otherwise a net is made
            // and named after the learning file, with the name made legal first.
            if (!current) {
                strin_hv legal;
                legal.add(name.c_str());
                ToLegalName_hv(legal);
                const std::string legalName(legal.data() ? legal.data() : "", (size_t)std::max(legal.num(), 0));
                current = VisualHooks.newVisualNet ? VisualHooks.newVisualNet(legalName.c_str(), false)
                                                   : new Bnet_bn(legalName.c_str(), CurEnv_hv);
                if (!current) ThrowLastError();
            }
            LearnComplete(*current, work, selected);
            strin_hv line;
            line.add(name.c_str());
            line.addSpacesTo(25);
            line.add(BaseName(testFile, false).c_str());
            AddNumberAt(line, 50, work.errorRate);
            AddNumberAt(line, 65, work.logLoss);
            // Runs without a real error are counted apart: if one run of two has a real error of
            // 4, the mean printed is 4, not 2.
            if (work.realError != UndefDbl_hv) {
                AddNumberAt(line, 80, work.realError);
                sumReal += work.realError;
                ++realRuns;
            }
            line.add("\n");
            result.add(line.data(), line.num());
            sumError += work.errorRate;
            sumLoss += work.logLoss;
            ++runs;
            // Makes the next pair build its own net. A run that throws doesn't get here, so the
            // pair after it goes on with the same net.
            current = nullptr;
        } catch (rept_hv* r) {
            if (r && r->severity >= ERROR_ERR) (void)r->displayIfHavent(0, false);
            bool3 dflt = 0;
            // Halting leaves only the loop, so the means of the runs already finished are still
            // written.
            if (AskYesOrNoC_hv(-9090, 0, dflt, nullptr, "Do you want to halt entire script?")) break;
        }
    }
    // Guards the divisions below: a script with no successful run gets no means, just the closing
    // line break.
    if (runs > 0) {
        char buf[200];
        Snprintf8_hv(buf, sizeof buf, "\nMean error rate = %g    Mean log loss = %g", sumError / runs, sumLoss / runs);
        result.add(buf);
        if (realRuns > 0) {
            Snprintf8_hv(buf, sizeof buf, "    Mean real error = %g", sumReal / realRuns);
            result.add(buf);
        }
    }
    result.add("\n");
    if (current && current != net) current->exposeToApi();
}

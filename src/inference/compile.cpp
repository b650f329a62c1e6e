// Compiling a net into a junction tree: the checks that refuse a net or an
// elimination order, the compile driver, the size check, and the exported
// compile and elimination-order functions.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/typed.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/condtext.h"
#include "editing/linkedits.h"
#include "editing/undo.h"
#include "inference/clique.h"
#include "inference/elimorder.h"
#include "inference/eqnrefresh.h"
#include "inference/infhooks.h"
#include "inference/junctree.h"
#include "model/bnet.h"
#include "model/dagorder.h"
#include "model/dconnect.h"
#include "model/graphwalk.h"
#include "model/netqueries.h"
#include "tables/pottable.h"

namespace {

// The format attribute has the compiler check each call's arguments against its text: the format
// is parameter 2 and the values start at parameter 3.
rept_hv* Refuse(int number, const char* format, ...) __attribute__((format(printf, 2, 3)));
rept_hv* Refuse(int number, const char* format, ...) {
    va_list args;
    va_start(args, format);
    rept_hv* r = vnewerr_hv(number, format, args);
    va_end(args);
    return r;
}

// Infinity needs a test of its own because it passes the lower bound. Utility entries that fail
// either test count as missing.
bool IsReal(float e) {
    return !(e < MinRealFloat_hv || e == InfinityFloat_hv);
}

// A node without a table is incomplete. With one, the first entry that is not real ends the scan,
// so the result covers one entry for each parent configuration.
bool UtilTableComplete(const Bnode_bn& node) {
    if (!node.rel.determinv) return false;
    const int n = node.rel.numConfigs();
    for (int i = 0; i < n; ++i)
        if (!IsReal(node.rel.determinv[i])) return false;
    return true;
}

}  // namespace

// ---- Checks ------------------------------------------------------------------------------------

rept_hv* CheckElimOrder(const BndList_bn& order, Bnet_bn* net) {
    // An undefined order is no error but "nothing to do", and NoReq_rept_hv is a report of its
    // own: callers must compare against it, since it doesn't test as null the way Okay_rept_hv
    // does.
    if (order.isUndef()) return NoReq_rept_hv;
    // Two fresh labels do the work of a set. A marks the net's nodes not yet met in the order, B
    // those already met. For the order X, Y, X the first X goes from A to B, so the second X is
    // found with B and reported as a duplicate.
    const int64_t A = net->newKlabel();
    for (Bnode_bn* nd : net->nodes) nd->klabel = A;
    const int64_t B = net->newKlabel();
    rept_hv* r = Okay_rept_hv;
    for (Bnode_bn* nd : order) {
        if (!nd) {
            r = Refuse(-3556, "contains a NULL");
            break;
        }
        // This test has to come before the one against A: a node met earlier no longer carries A
        // and would otherwise be reported as foreign to the net.
        if (nd->klabel == B) {
            r = Refuse(-3277, "contains a duplicate >-node (named '%s')", nd->getName());
            break;
        }
        if (nd->klabel != A) {
            r = Refuse(-3277, "contains a >-node not in the >-net (>-node '%s' of >-net '%s')", nd->getName(),
                       nd->net ? nd->net->name : "");
            break;
        }
        nd->klabel = B;
        if (nd->kind == UTILITY_NODE) {
            r = Refuse(-3277, "contains a >-utility_node (named '%s')", nd->getName());
            break;
        }
        if (nd->isDocnNode()) {
            r = Refuse(-3277, "contains a documentation node (named '%s')", nd->getName());
            break;
        }
    }
    // Looked at only when the list itself passed. A compiled node that still lacks label B was
    // never met in the order, so the order doesn't cover the net.
    if (!r)
        for (Bnode_bn* nd : net->nodes)
            if (IsCompiledNode_bn(*nd) && !nd->isDocnNode() && nd->klabel != B) {
                r = Refuse(-3277, "is missing a >-node (named '%s')", nd->getName());
                break;
            }
    // The errors above break out of their loops instead of returning, so the labels go back to 2
    // on failure too.
    for (Bnode_bn* nd : net->nodes) nd->klabel = 2;
    return r;
}

namespace {

// The answers remembered between questions: one for going on past an
// incomplete table, one for going on past an unconverted equation.  Both
// start at no, so without console input the answer is no.
thread_local bool3 GoOnPastIncompleteTable = 0;
thread_local bool3 GoOnPastUnconvertedEqn = 0;

// The table checks of CanCompileNet.  Mode 1 asks once, at the first
// incomplete table, whether to go on past every such table; mode 2 accepts
// missing tables and asks about unconverted equations.
rept_hv* CheckTables(const BndList_bn& nodes, int mode) {
    // The answer is kept for the rest of this call. After GO_ON later incomplete tables pass
    // without a question; after STOP the caller's refusal for the current node follows at once.
    // Outside mode 1 it stays NOT_ASKED, so askOnce gives false and the mode's own rules below
    // decide.
    enum { NOT_ASKED, GO_ON, STOP } walk = NOT_ASKED;
    auto askOnce = [&](const char* format, int question, const char* name) {
        if (mode != 1 || walk != NOT_ASKED) return walk == GO_ON;
        walk = AskYesOrNo_hv(question, 0, GoOnPastIncompleteTable, nullptr, format, name) ? GO_ON : STOP;
        return walk == GO_ON;
    };
    for (Bnode_bn* nd : nodes) {
        if (nd->kind == DECISION_NODE) continue;
        const char* name = nd->getName();
        if (nd->kind != UTILITY_NODE) {
            int where = -1;
            // A node with at most one state has nothing to be uncertain about and needs no table.
            // For the others `where` receives the place of a missing entry, which the refusal
            // further down turns into text.
            if (nd->getNumStates() <= 1 || nd->rel.isCPTableComplete(&where)) continue;
            if (askOnce("Won't be able to finish compiling, because >-node '%s' doesn't have a complete >-CPTable.  "
                        "Continue?",
                        -9037, name))
                continue;
            // An equation matters here only when there is no table at all. A node that has an
            // equation and a partly filled table is treated as having an incomplete table.
            const bool noTable = !nd->rel.hasCPT();
            if (noTable && nd->rel.eqntext) {
                if (mode == 2 &&
                    AskYesOrNo_hv(-9038, 0, GoOnPastUnconvertedEqn, nullptr,
                                  ">-Node '%s' has not yet had its equation converted to a >-CPTable (so entries will "
                                  "just be considered uniform).  Continue?",
                                  name))
                    continue;
                return Refuse(-2065, "some >-node(s) haven't had their equation converted to a >-CPTable (e.g. %s)",
                              name);
            }
            // Mode 2 lets missing and partial tables through without a word here; the compile
            // driver warns about them later through HasCompleteCPTs.
            if (mode == 2) continue;
            if (noTable) return Refuse(-2229, ">-node '%s' doesn't have a >-CPTable", name);
            // The text is allocated for us with new[], and the refusal is formatted from it, so it
            // can be deleted only after Refuse returns.
            char* entry = AddrToCondProbStr(where, *nd);
            rept_hv* r = Refuse(-2230, ">-node '%s' doesn't have a complete >-CPTable (e.g., missing %s)", name,
                                entry ? entry : "");
            delete[] entry;
            return r;
        }
        if (UtilTableComplete(*nd)) continue;
        // Read before askOnce, which changes `walk`: it tells whether the question was put for
        // this very node.
        const bool asked = mode == 1 && walk == NOT_ASKED;
        if (askOnce("Won't be able to finish compiling, because >-utility_node '%s' doesn't have a complete "
                    ">-functable.  Continue?",
                    -9035, name))
            continue;
        if (nd->rel.eqntext) {
            if (!asked && mode == 2 &&
                AskYesOrNo_hv(-9036, 0, GoOnPastUnconvertedEqn, nullptr,
                              ">-Node '%s' has not yet had its equation converted to a table (so entries will just be "
                              "considered 0).  Continue?",
                              name))
                continue;
            return Refuse(-2214, ">-node '%s' hasn't had its equation converted to a table", name);
        }
        // In mode 2 a utility node without an equation gets past this line and the loop goes on,
        // so its missing entries are accepted. In the other modes the first such node ends the
        // check.
        if (asked || mode != 2) return Refuse(-2215, ">-node '%s' doesn't have a >-functable", name);
    }
    return Okay_rept_hv;
}

}  // namespace

// Returns the first reason found why the nodes can't be compiled. The order of checks matters:
// node kinds and links first, then parents outside the set, then cycles, and tables last.
// `skipNodeChecks` leaves out the elimination order and the checks of single nodes, but delay
// links, utility parents, outside parents and cycles are still looked at.
rept_hv* CanCompileNet(const BndList_bn& nodes, int mode, bool skipNodeChecks) {
    if (nodes.num() == 0) return NoReq_rept_hv;
    Bnet_bn* net = nodes[0]->net;
    if (!skipNodeChecks && net && !net->elimOrder.isUndef()) {
        rept_hv* r = CheckElimOrder(net->elimOrder, net);
        if (r && r != NoReq_rept_hv) {
            // A stale order is dropped silently; compiling searches a new one.
            r->clear();
            // Leaving the order undefined is what makes CompileNetCliq search for a new one after
            // this check.
            net->elimOrder.freeArr();
            net->elimOrder.setUndef();
        }
    }
    for (Bnode_bn* nd : nodes) {
        if (!skipNodeChecks) {
            if (nd->isDocnNode()) return Refuse(-3593, ">-node '%s' is just a documentation node", nd->getName());
            if (nd->kind != NATURE_NODE && nd->kind != CONSTANT_NODE && nd->kind != DECISION_NODE &&
                nd->kind != UTILITY_NODE && nd->kind != DISCONNECTED_NODE)
                return Refuse(-2225, ">-node '%s' is not a nature, constant, decision, utility or disconnected node",
                              nd->getName());
            // Utility nodes are exempt, since their tables hold one value per parent configuration
            // and not one per state.
            if (nd->kind != UTILITY_NODE && nd->getNumStates() <= 0)
                return Refuse(-2549, ">-node '%s' is a continuous >-node that has not been discretized",
                              nd->getName());
            // Each pair of parents is compared once, with j below i. With parents P, Q, P the pair
            // i = 2, j = 0 matches, and the link from P is reported as doubled.
            for (int i = 0; i < nd->preds.num(); ++i)
                for (int j = 0; j < i; ++j)
                    if (nd->preds[i] == nd->preds[j])
                        return Refuse(-2266,
                                      "there is more than one link from >-node '%s' to >-node '%s' (possibly "
                                      "superimposed)",
                                      nd->preds[i]->getName(), nd->getName());
        }
        if (HasDelayLink(*nd))
            return Refuse(-3642, ">-node '%s' has a delay link (net must be time-expanded before compiling)",
                          nd->getName());
        for (Bnode_bn* p : nd->preds)
            if (p && p->kind == UTILITY_NODE)
                return Refuse(-2408, ">-node '%s' is a >-utility_node with a child", p->getName());
    }
    // A fresh label marks the nodes being compiled, so whether a parent belongs to them is a
    // single comparison. Without a net the label comes from the global source.
    const int64_t L = net ? net->newKlabel() : New_BN_Klabel();
    for (Bnode_bn* nd : nodes) nd->klabel = L;
    rept_hv* bad = Okay_rept_hv;
    for (Bnode_bn* nd : nodes) {
        for (Bnode_bn* p : nd->preds) {
            if (!p || p->klabel == L) continue;
            // Only a constant may stay outside the set, because its value is fixed and it needs no
            // place in a clique. CompileNetCliq relies on this: it leaves constants out of the
            // list it passes.
            if (p->kind != CONSTANT_NODE) {
                bad = Refuse(-2227, ">-node '%s' (a parent of >-node %s) is not included in the nodes being compiled",
                             p->getName(), nd->getName());
                break;
            }
            if (p->finding.state < 0) {
                bad = Refuse(-2398, "constant >-node '%s' (a parent of >-node %s) does not have its value set",
                             p->getName(), nd->getName());
                break;
            }
            // The constant's entered state is copied to where it is read as the node's state, so
            // children can use it although the constant itself isn't compiled.
            p->state39 = p->finding.state;
        }
        // The breaks above leave only the loop over parents; this one ends the loop over nodes, so
        // that the first refusal is kept and the labels are still reset below.
        if (bad) break;
    }
    for (Bnode_bn* nd : nodes) nd->klabel = 2;
    if (bad) return bad;
    Bnode_bn* child = nullptr;
    Bnode_bn* parent = nullptr;
    // The searches differ only in the second argument. A cycle also found with it false is an
    // ordinary one (-2228); one found only with it true is reported as time-delayed (-2312). The
    // search is then run once more, because the link it had found was cleared for the second
    // search.
    if (FindNumCycles(nodes, true, true, &child, &parent) > 0) {
        child = parent = nullptr;
        if (FindNumCycles(nodes, false, true, &child, &parent) > 0)
            return Refuse(-2228, "there is a cycle (containing link %s -> %s)", parent ? parent->getName() : "",
                          child ? child->getName() : "");
        child = parent = nullptr;
        FindNumCycles(nodes, true, true, &child, &parent);
        return Refuse(-2312, "there is a time-delayed cycle, containing link %s -> %s (>-net must be time-expanded first)",
                      parent ? parent->getName() : "", child ? child->getName() : "");
    }
    // Mode 3 is a check of structure alone and leaves the tables unread.
    if (mode == 3) return Okay_rept_hv;
    return CheckTables(nodes, mode);
}

// Stops at the first incomplete node, so a net with many of them gives one warning that names an
// example. Decision and constant nodes are not examined, nor are chance nodes with a single state.
rept_hv* HasCompleteCPTs(const BndList_bn& nodes, bool warn) {
    for (Bnode_bn* nd : nodes) {
        if ((nd->kind == NATURE_NODE || nd->kind == DISCONNECTED_NODE) && nd->getNumStates() > 1 &&
            !nd->rel.isCPTableComplete()) {
            if (!warn) continue;
            if (!nd->rel.hasCPT())
                return newwarnbeep_hv(-2760,
                                      "some >-node(s) (e.g. %s) don't have conditional probability tables (CPTs) "
                                      "(they will be taken as having uniform probabilities)",
                                      nd->getName());
            return newwarnbeep_hv(-2070,
                                  "some >-node(s) (e.g. %s) don't have complete conditional probability tables (CPTs) "
                                  "(missing entries will be taken as uniform probabilities)",
                                  nd->getName());
        }
        if (nd->kind == UTILITY_NODE && !UtilTableComplete(*nd) && warn)
            return newwarnbeep_hv(-2360,
                                  "some >-utility_node(s) (e.g. %s) doesnt have a complete utility table (missing "
                                  "entries will be considered zero)",
                                  nd->getName());
    }
    return Okay_rept_hv;
}

// ---- The compile driver ------------------------------------------------------------------------

namespace {

// Called between the costly stages of a compile, so that a halt or a lack of memory is noticed
// before the next one starts. Memory is tested first and wins when both hold. The halted report
// carries a category, so callers can tell it from a real error.
rept_hv* HaltOrMemory() {
    if (!SpareReserveExists_hv()) return newerr_mem_hv(-2073, 0, "to compile");
    if (rex_hv == -4) {
        rept_hv* r = newerr_hv(-2074, "compiling halted");
        if (r) r->addCategory(USER_HALTED_COND);
        return r;
    }
    return Okay_rept_hv;
}

// In a decision net, links into decisions from disconnected parents go,
// each decision's parents taken from the last to the first.
rept_hv* DropDisconnectedParentsOfDecisions(Bnet_bn* net) {
    // The decisions are collected first, so that no link is deleted while the net's own node list
    // is being walked.
    BndList_bn decisions;
    for (Bnode_bn* nd : net->nodes)
        if (nd->kind == DECISION_NODE) decisions.add(nd);
    for (Bnode_bn* nd : decisions)
        for (int i = nd->preds.num() - 1; i >= 0; --i) {
            // Going downwards, a removal at i can shift only parents already looked at. Going
            // upwards, removing parent 1 would move parent 2 into its place and the walk would
            // step over it.
            if (nd->preds[i]->kind != DISCONNECTED_NODE) continue;
            rept_hv* r = DeleteLinkWhileCompiling(i, nd);
            if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return r;
        }
    return nullptr;
}

// While the tree is built no automatic update may start: the parent
// changes of decisions note changes on the net as they go.
class NoAutoUpdate {
public:
    // The old value is saved, not assumed false, so a compile started while an update is already
    // running leaves the flag set when it ends. The destructor puts it back on every return and on
    // exceptions.
    explicit NoAutoUpdate(Bnet_bn* net) : net_(net), saved_(net->updating) { net->updating = true; }
    ~NoAutoUpdate() { net_->updating = saved_; }
    NoAutoUpdate(const NoAutoUpdate&) = delete;
    NoAutoUpdate& operator=(const NoAutoUpdate&) = delete;

private:
    Bnet_bn* net_;
    bool saved_;
};

// A tree whose building was cut short goes, whatever stopped it.
class TreeUnderConstruction {
public:
    explicit TreeUnderConstruction(Bnet_bn* net) : net_(net) {}
    // Runs on early returns and exceptions alike; only a call to done() beforehand keeps the tree.
    ~TreeUnderConstruction() {
        if (!done_) DeleteJuncTree(net_);
    }
    void done() { done_ = true; }
    TreeUnderConstruction(const TreeUnderConstruction&) = delete;
    TreeUnderConstruction& operator=(const TreeUnderConstruction&) = delete;

private:
    Bnet_bn* net_;
    bool done_ = false;
};

// Asks about the first node whose tables may no longer follow its
// equation; true when the user cancels the compile.  "Ignore any
// Discrepency" marks that node and the walk goes on to the next one.
bool AskAboutStaleTables(Bnet_bn* net) {
    for (Bnode_bn* nd : net->theNodes<4>()) {
        // Only a value of exactly 1 raises the question, so a node set to -1 by "Ignore any
        // Discrepency" is passed over by later compiles too, until something marks it 1 again.
        if (nd->rel.EqnDirty != 1 || !nd->rel.eqntext || !nd->rel.hasMainTable()) continue;
        strin_hv* answer = AskChoice_hv(-9004, 0, "Yes,Not Now,Ignore any Discrepency,Cancel", "Not Now",
                                        "The tables for some >-node(s) (e.g. %s) may not match their equation.  "
                                        ">-cr-Rebuild them?",
                                        nd->getName());
        // No answer counts as "Not Now". The text is copied because the answer object belongs to
        // us and is deleted on the next line.
        const std::string choice = answer && answer->data() ? answer->data() : "Not Now";
        delete answer;
        if (choice == "Cancel") return true;
        if (choice == "Ignore any Discrepency") {
            nd->rel.EqnDirty = -1;
            continue;
        }
        // "Yes": the out-of-date tables are built again from the equations.
        if (choice == "Yes" && EqnsToTablesQueryHook) {
            BndList_bn all;
            for (Bnode_bn* n : net->nodes) all.add(n);
            // The question names one node, but the whole net is handed over; the second argument
            // limits the rebuilding to tables that are out of date.
            EqnsToTablesQueryHook(all, true);
        }
        // After "Yes" or "Not Now" no further node is asked about, and the compile goes on.
        return false;
    }
    return false;
}

rept_hv* SizeCheck(Bnet_bn* net) {
    if (net->autoupdate) return Okay_rept_hv;
    // Four bytes for each float cell, counted under the current findings. A tree of 3e12 cells
    // needs 1.2e13 bytes, which is over the 1e13 limit below: an error inside an API call,
    // otherwise a warning, which doesn't stop CompileNetCliq.
    const double bytes = 4 * TotalCliqueSizes(net, true, nullptr, nullptr, nullptr);
    const bool inside = CurrentAPIFuncName != nullptr;
    if (bytes > 1e13) {
        if (inside) return VastTablesRept();
        return newwarn_hv(-2758,
                          "you will not be able to do >-exact_inference with this >-net unless you enter significant "
                          "findings first, because the tables would be vastly too large");
    }
    if (inside && bytes > MaxMemoryLimit) return OverMemoryLimitRept(net, bytes);
    return Okay_rept_hv;
}

}  // namespace

// Sets every decision's policy to undecided (-3 for each parent
// configuration) until propagation fills it; kept while the net holds
// decision optimisation's answer (decisions.cpp).
void MarkPoliciesUndecided(Bnet_bn* net);

// Builds the tree unless the net already has one; `optimize` removes the old tree first to force a
// new build. The size and table checks at the end run for an existing tree as well, since findings
// entered since the build can change the size.
rept_hv* CompileNetCliq(Bnet_bn* net, bool optimize, bool checkSize, bool askEqn, bool report) {
    if (optimize) net->removeJuncTree();
    if (net->junc_step < JS_TREE) {
        NoAutoUpdate quiet(net);
        net->updateWhetherDecnNet();
        const bool decn = net->isDecn;
        // Done before nodes are grouped and ordered, so that both work on the links that remain.
        if (decn) {
            if (rept_hv* r = DropDisconnectedParentsOfDecisions(net)) return r;
        }
        for (Bnode_bn* nd : net->nodes)
            if (!nd->isDocnNode()) nd->walkval = UndefDbl_hv;
        GroupSubconnected(*net);
        if (rept_hv* r = HaltOrMemory()) return r;
        IntoDagOrder(*net);
        BndList_bn all;
        for (Bnode_bn* nd : net->nodes)
            if (nd->kind != CONSTANT_NODE) all.add(nd);
        // Besides refusing bad nets, this call drops an elimination order that no longer fits the
        // net, so it has to come before the test for an undefined order below.
        if (rept_hv* r = CanCompileNet(all, 2, false); r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
            // The new report keeps the number of the old one and quotes its text, so the old one
            // may be cleared only afterwards.
            rept_hv* w = newerr_hv(r->number, "can't compile >-net '%s', because %s", net->name, r->mesg ? r->mesg : "");
            r->clear();
            return w;
        }
        if (optimize && decn)
            return newerr_hv(-2007, "can't use optimizing compiler for >-net '%s' because it has a >-decision_node(s)",
                             net->name);
        if (askEqn && AskAboutStaleTables(net)) return Abort_rept_hv;
        FillMarkovBlanketFields(net->theNodes<4>(), true);
        if (rept_hv* r = HaltOrMemory()) return r;
        BndList_bn compiled(net->theNodes<14>());
        if (net->elimOrder.isUndef() || optimize) {
            BndList_bn order = SearchForElimOrder(compiled, optimize);
            rept_hv* r = net->setElimOrder(&order, CHANGE_NONE, NO_CHECK);
            order.freeArr();
            if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return r;
        }
        if (rept_hv* r = HaltOrMemory()) return r;
        std::vector<std::vector<int>> triang;
        TriangFillin(net->elimOrder, triang);
        std::vector<Clique_bn*> cliques;
        // Maximising over a decision and summing over chance nodes can't be exchanged, so a
        // decision net needs a tree that respects the elimination order. Other nets only sum here
        // and may join their cliques more freely.
        if (decn) {
            MakeStrongJuncTree(net->elimOrder, triang, cliques);
        } else {
            FindCliques(net->elimOrder, triang, cliques);
            MakeJuncTree(cliques);
        }
        // The net holds the tree from here on, so it is freed however the
        // rest ends.
        TreeUnderConstruction building(net);
        // Clears any earlier tree and the nodes' home cliques before the new cliques go in. It
        // must come before the add loop, or it would delete the cliques just made.
        DeleteJuncTree(net);
        for (Clique_bn* c : cliques) net->junctree.add(c);
        if (rept_hv* r = AssignNodesToCliques(compiled, net->theNodes<9>(), cliques)) return r;
        // Reached only when the home cliques were assigned. On the return above, the guard deletes
        // the half-built tree and sets the step back to JS_NONE.
        building.done();
        net->junc_step = JS_TREE;
        // A policy worked out for the net before this compile is no answer
        // for the new tree: it reads undecided until propagation fills it.
        if (decn) MarkPoliciesUndecided(net);
        if (report) {
            const double total = TotalCliqueSizes(net, false, nullptr, nullptr, nullptr);
            const double dyn = TotalCliqueSizes(net, true, nullptr, nullptr, nullptr);
            std::printf("Compiled to %d cliques, with total table size (including sepsets) of %g", net->junctree.num(),
                        total);
            if (dyn != total) std::printf(" (but under current findings %g)", dyn);
            std::printf(".\n");
        }
    }
    if (!checkSize) return Okay_rept_hv;
    if (rept_hv* r = SizeCheck(net); r && r->severity >= ERROR_ERR) return r;
    BndList_bn all(net->theNodes<2>());
    // Incomplete tables give only warnings here, and this function doesn't return them: its result
    // is an error or Okay_rept_hv.
    rept_hv* w = HasCompleteCPTs(all, true);
    if (w && w->severity >= ERROR_ERR) return w;
    return Okay_rept_hv;
}

// ---- Tree removal (the net model's hook) --------------------------------------------------------

void DeleteJuncTree(Bnet_bn* net) {
    // Home cliques are set only while the net holds a tree, and cleared here
    // with it: a net without one has none to clear, and every edit of an
    // uncompiled net must not walk all its nodes.
    if (net->junctree.num() > 0 || net->junc_step != JS_NONE)
        for (Bnode_bn* nd : net->nodes) nd->homecliq = nullptr;
    DeleteCliques(net->junctree);
    net->junc_step = JS_NONE;
}

// ---- Exported --------------------------------------------------------------------------------------

namespace {

void CheckNet(const Bnet_bn* net) {
    const int level = APICheckLevel_hv();
    if (level >= 2) APICheckNet_hv(net, level);
}

// Warnings and NoReq_rept_hv pass silently; only a report of at least ERROR_ERR is thrown.
void ThrowIfFailed(rept_hv* r) {
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
}

}  // namespace

// Both hooks start null and are tested before each call, so a compile works without them:
// equations are then not refreshed and stale tables not rebuilt.
rept_hv* (*RefreshEqnsHook)(const BndList_bn& nodes) = nullptr;
void (*EqnsToTablesQueryHook)(BndList_bn& nodes, bool onlyOutOfDate) = nullptr;

JOVIRA_API void CompileNet_bn(net_bn* net) {
    APIFrameVoid_hv("CompileNet_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        CheckNet(net);
        // One step, the drawing's included (links the compile takes away);
        // a compile that fails runs back what it changed.
        const int64_t since = NextTik_hv();
        rept_hv* r = nullptr;
        try {
            OneUndoStep step(net);
            // The equations are compiled afresh; one that does not compile is
            // reported and the net is compiled all the same.
            if (RefreshEqnsHook) {
                // Only a halt by the user stops the compile here; other reports of the refresh are
                // not thrown.
                rept_hv* e = RefreshEqnsHook(net->nodes);
                if (e && e->isInCategory(USER_HALTED_COND)) ThrowRept(e);
            }
            // No optimising, the size checked, no question about stale tables and no printed
            // summary.
            r = CompileNetCliq(net, false, true, false, false);
        } catch (...) {
            // The undo step was opened inside the try block, so it is already closed when the
            // changes since `since` are run back. The exception then goes on to the API frame.
            RunBackSince(net, since);
            throw;
        }
        // A failure that is returned, not thrown, needs its own running back, and it has to happen
        // before ThrowIfFailed leaves the function.
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) RunBackSince(net, since);
        ThrowIfFailed(r);
        // Comes after the compile has succeeded and outside the try block, so an error in updating
        // is reported while the compiled tree stays.
        ThrowIfFailed(CheckAutoUpdating(net, true));
    });
}

JOVIRA_API void UncompileNet_bn(net_bn* net) {
    APIFrameVoid_hv("UncompileNet_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        CheckNet(net);
        net->removeJuncTree();
    });
}

// A null list takes the net's order away, so the next compile searches for one. A given list is
// checked in full before the net is touched, so a refused list leaves the old order in place.
JOVIRA_API void SetNetElimOrder_bn(net_bn* net, const nodelist_bn* elim_order) {
    APIFrameVoid_hv("SetNetElimOrder_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, [&] {
        CheckNet(net);
        const int level = APICheckLevel_hv();
        if (elim_order && level >= 2) {
            if (!IsLiveOfType_hv(elim_order, BNODES_TYPE)) APIArgError_hv(-5180, "deleted or damaged >-Bnodes passed");
            if (level >= 2) APICheckNodeList_hv(elim_order, level, false, true, true);
        }
        BndList_bn copy;
        if (elim_order) copy = elim_order->nodes;
        if (elim_order && copy.num() > 0) {
            rept_hv* r = CheckElimOrder(copy, net);
            if (r && r != NoReq_rept_hv) {
                rept_hv* w = newerr_hv(r->number, "couldn't set the elimination order of >-net '%s', because new list %s",
                                       net->name, r->mesg ? r->mesg : "");
                r->clear();
                ThrowRept(w);
            }
        } else if (elim_order) {
            // An empty list is an order only for a net without compiled nodes.
            rept_hv* r = CheckElimOrder(copy, net);
            if (r && r != NoReq_rept_hv) {
                rept_hv* w = newerr_hv(r->number, "couldn't set the elimination order of >-net '%s', because new list %s",
                                       net->name, r->mesg ? r->mesg : "");
                r->clear();
                ThrowRept(w);
            }
        }
        // NO_CHECK because CheckElimOrder has already passed the copy above, or there is no list
        // to check.
        rept_hv* r = net->setElimOrder(elim_order ? &copy : nullptr, CHANGE_NONE, NO_CHECK);
        copy.freeArr();
        ThrowIfFailed(r);
    });
}

// Gives null when the net has no order. Otherwise the list belongs to the net and the caller must
// not delete it: each call refills the same object, so a list obtained earlier shows the new
// contents.
JOVIRA_API const nodelist_bn* GetNetElimOrder_bn(net_bn* net) {
    return APIFrame_hv<const nodelist_bn*>("GetNetElimOrder_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, nullptr,
                                           [&]() -> const nodelist_bn* {
        CheckNet(net);
        if (net->elimOrder.isUndef()) return nullptr;
        net->elimOrderAPI.net = net;
        net->elimOrderAPI.nodes = net->elimOrder;
        return &net->elimOrderAPI;
    });
}

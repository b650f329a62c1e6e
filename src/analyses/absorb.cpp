// Node absorption and decision optimisation (see absorb.h).
#include "analyses/absorb.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analyses/barren.h"
#include "jovira.h"
#include "core/ApiCheck.h"
#include "analyses/reversal.h"
#include "core/errors.h"
#include "editing/linkedits.h"
#include "editing/newnodes.h"
#include "editing/nodedelete.h"
#include "editing/setters.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "foundation/utils.h"
#include "inference/beliefsvc.h"
#include "inference/junctree.h"
#include "inference/queries.h"
#include "model/dagorder.h"
#include "model/graphwalk.h"
#include "model/links.h"
#include "model/netqueries.h"
#include "tables/pottable.h"

namespace {

bool Failed(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

void ThrowIfFailed(rept_hv* r) {
    if (Failed(r)) ThrowRept(r);
}

int StateFinding(const Bnode_bn& nd) {
    const int s = nd.finding.state;
    return s >= 0 && s < nd.getNumStates() ? s : -1;
}

// The state a real-valued finding falls in, or -1.
int StateOfRealFinding(const Bnode_bn& nd) {
    if (nd.finding.real == UndefDbl_hv) return -1;
    BndList_bn one;
    one.add(const_cast<Bnode_bn*>(&nd));
    int s = -3;
    const double v = nd.finding.real;
    if (ValsToStates(&v, one, &s) != 0 || s < 0 || s >= nd.getNumStates()) return -1;
    return s;
}

// Removes the node from its net, its children keeping the slice of their
// tables at `state` (their link from it cut first).
rept_hv* RemoveNodeCollapse(Bnode_bn& nd, int state) {
    nd.state39 = state;
    BndList_bn children(nd.succs);
    for (Bnode_bn* c : children)
        for (int j = c->preds.num() - 1; j >= 0; --j)
            if (c->preds[j] == &nd) {
                nd.state39 = state;
                rept_hv* r = DeleteLink_ibn(j, c);
                if (Failed(r)) return newerr_hv(-2700, "couldn't collapse a >-CPTable");
            }
    BndList_bn self;
    self.add(&nd);
    RemoveNodes(self);
    return Okay_rept_hv;
}

// Sizes of the index of a list, and strides of `sub` laid over `over`.
std::vector<size_t> Strides(const BndList_bn& over, const BndList_bn& sub) {
    std::vector<size_t> st((size_t)over.num(), 0);
    size_t step = 1;
    for (int k = sub.num() - 1; k >= 0; --k) {
        const int at = over.indexOf(sub[k]);
        if (at >= 0) st[(size_t)at] += step;
        step *= (size_t)sub[k]->getNumStates();
    }
    return st;
}

// Calls f(config index over `over`, index into `sub`'s table) for every
// configuration of `over`, last node fastest.
template <class F>
void Walk(const BndList_bn& over, const BndList_bn& sub, F&& f) {
    const std::vector<size_t> st = Strides(over, sub);
    size_t total = 1;
    for (const Bnode_bn* nd : over) total *= (size_t)nd->getNumStates();
    std::vector<int> x((size_t)over.num(), 0);
    size_t at = 0;
    for (size_t c = 0; c < total; ++c) {
        f(c, at);
        for (int d = over.num() - 1; d >= 0; --d) {
            at += st[(size_t)d];
            if (++x[(size_t)d] < over[d]->getNumStates()) break;
            at -= st[(size_t)d] * (size_t)x[(size_t)d];
            x[(size_t)d] = 0;
        }
    }
}

double NumConfigs(const BndList_bn& list) {
    double n = 1;
    for (const Bnode_bn* nd : list) n *= nd->getNumStates();
    return n;
}

// Drops from `list` every node no longer in `net`.  Absorbing a node cuts
// links, and a stub whose last link is cut leaves the net with it (freed at
// once when the net keeps no undo): a list absorbing keeps may still hold
// it.  Only the addresses are compared, none is read.
void KeepNodesOfNet(BndList_bn& list, const std::unordered_set<const Bnode_bn*>& inNet) {
    int kept = 0;
    for (int i = 0; i < list.num(); ++i)
        if (inNet.contains(list[i])) list[kept++] = list[i];
    list.N = kept;
}

// The nodes of `net`, into a set kept from round to round (clearing keeps
// its buckets).
const std::unordered_set<const Bnode_bn*>& NodesOf(const Bnet_bn& net, std::unordered_set<const Bnode_bn*>& in) {
    in.clear();
    for (const Bnode_bn* nd : net.nodes) in.insert(nd);
    return in;
}

}  // namespace

bool DoesLinkConstrainDecn(int, const Bnode_bn&) { return false; }

// ---- Choosing ----------------------------------------------------------------------------

Bnode_bn* FindBestToAbsorb(const BndList_bn& nodes, int* index) {
    const double INF = std::numeric_limits<double>::infinity();
    const int n = nodes.num() > 0 && nodes[0]->net ? nodes[0]->net->nodes.num() : nodes.num();
    Bnode_bn* best = nullptr;
    int bestAt = -1;
    double bestCost = INF;
    for (int i = 0; i < nodes.num(); ++i) {
        Bnode_bn* nd = nodes[i];
        if (!nd) continue;
        if (nd->kind == DECISION_NODE) {
            if (nd->hasFinding() || IsReadyToDecide(*nd, BndList_bn(), nullptr)) {
                if (index) *index = i;
                return nd;
            }
            continue;
        }
        if (nd->kind == UTILITY_NODE) {
            if (IsSolitary(*nd)) {
                if (index) *index = i;
                return nd;
            }
            continue;
        }
        if (nd->kind != NATURE_NODE && nd->kind != DISCONNECTED_NODE) continue;
        double cost = INF;
        const int p = nd->index67;
        const bool state = StateFinding(*nd) >= 0;
        if (!nd->hasFinding()) {
            cost = 1000.0 * nd->succs.num() + 10.0 * (n - p);
            if (best && cost > bestCost) continue;
            if (AllLinksReversable(*nd, nullptr)) continue;
        } else if (!state) {
            cost = 1000000.0 + p;
        } else if (nd->preds.num() == 0) {
            cost = 1;
        } else {
            bool roots = true;
            double prod = 1;
            for (int j = 0; j < nd->preds.num() && roots; ++j) {
                Bnode_bn* q = nd->preds[j];
                if (q->preds.num() > 0 || q->hasFinding()) roots = false;
                else prod *= q->getNumStates();
            }
            if (roots) {
                bool legal = true;
                for (Bnode_bn* q : nd->preds)
                    if (LinkReversable1(*q, *nd, false, nullptr) != 0) legal = false;
                if (!legal) continue;
                cost = prod;
            }
        }
        if (cost == 0) {
            if (index) *index = i;
            return nd;
        }
        if (!best || cost < bestCost) {
            best = nd;
            bestAt = i;
            bestCost = cost;
        }
    }
    if (index) *index = bestAt;
    return best;
}

// ---- Likelihood nodes --------------------------------------------------------------------

rept_hv* AddLikeliNode(Bnode_bn& node, const float* likelihood, Bnode_bn** newNode) {
    *newNode = nullptr;
    Bnet_bn* net = node.net;
    const int ns = node.getNumStates();
    std::unique_ptr<float[]> table;
    try {
        table.reset(new float[(size_t)ns * 2]);
    } catch (const std::bad_alloc&) {
        return newerr_mem_hv(-2824, 8.0 * ns, "to create a likelihood node for node %s", node.getName());
    }
    for (int i = 0; i < ns; ++i) {
        table[(size_t)i * 2] = likelihood[i];
        table[(size_t)i * 2 + 1] = 1 - likelihood[i];
    }
    // Placed at the origin: the visual position of the node is for the
    // visual node functions to give (hook kept for them).
    Bnode_bn* L = NewNode_ibn("likelihood_finding*", 2, net, nullptr);
    if (!L) return GetLatestError(ERROR_ERR, net->env, nullptr, 0, NUM_DISPLAY_ERR, -1);
    rept_hv* r = AddLink_ibn(&node, L);
    if (Failed(r)) return r;
    r = L->setProbsTable(table.release(), true, NO_CHECK);
    if (Failed(r)) return r;
    r = L->enterFinding(0, false, NO_CHECK);
    if (Failed(r)) return r;
    *newNode = L;
    return Okay_rept_hv;
}

// ---- Decisions ---------------------------------------------------------------------------

rept_hv* ResolveDecnNode(Bnode_bn& D, Bnode_bn& U, bool dropIrrelevant, BndList_bn& dropped) {
    dropped.clear();
    // The best choice is read per configuration of what U depends on
    // besides D: only a decision that knows all of that when it is made can
    // be resolved into U (the policy, and the table of best utilities,
    // range over the decision's parents).  Checked before anything changes.
    for (Bnode_bn* p : U.preds)
        if (p != &D && D.preds.indexOf(p) < 0)
            return newerr_hv(-2058, "its child >-utility_node '%s' has parent >-node '%s', which it doesn't know",
                             U.getName(), p->getName());
    BndList_bn toAdd;
    for (int j = 0; j < D.preds.num(); ++j) {
        Bnode_bn* p = D.preds[j];
        if (U.preds.indexOf(p) >= 0) continue;
        if (dropIrrelevant && !DoesLinkConstrainDecn(j, D)) dropped.add(p);
        else toAdd.add(p);
    }
    if (dropped.num() > 0) ThrowIfFailed(D.removeLinksFrom(dropped));
    if (toAdd.num() > 0) ThrowIfFailed(AddLinks(toAdd, U));
    const int dAt = U.preds.indexOf(&D);
    if (U.rel.determinv && dAt >= 0) {
        const BndList_bn Dp(D.preds);
        const double m = NumConfigs(Dp);
        std::vector<int> policy;
        std::vector<float> maxv;
        try {
            policy.assign((size_t)m, 0);
            maxv.assign((size_t)m, 0);
        } catch (const std::bad_alloc&) {
            return newerr_mem_hv(-2141, 8.0 * m, "for decision table of >-node '%s'", D.getName());
        }
        // The largest utility over D's states for each configuration of its
        // parents, and the lowest state giving it.
        BndList_bn over(Dp);
        over.add(&D);
        const int nd = D.getNumStates();
        const float* table = U.rel.determinv;
        Walk(over, U.preds, [&](size_t c, size_t at) {
            const size_t cfg = c / (size_t)nd;
            const int s = (int)(c % (size_t)nd);
            const float v = table[at];
            if (s == 0 || v > maxv[cfg]) {
                maxv[cfg] = v;
                policy[cfg] = s;
            }
        });
        BndList_bn newU(U.preds);
        newU.removeAt(dAt);
        // The tables the two nodes take over, in U's parent order and D's;
        // made before U's tables are cleared, so running out of memory here
        // leaves both tables as they were.
        std::unique_ptr<float[]> maxTable;
        std::unique_ptr<int[]> pol;
        try {
            maxTable.reset(new float[(size_t)(m > 0 ? m : 1)]);
            pol.reset(new int[(size_t)(m > 0 ? m : 1)]);
        } catch (const std::bad_alloc&) {
            return newerr_mem_hv(-2302, 8.0 * m, "for decision table of >-node '%s'", D.getName());
        }
        Walk(newU, Dp, [&](size_t c, size_t at) { maxTable[c] = maxv[at]; });
        for (size_t i = 0; i < (size_t)m; ++i) pol[i] = policy[i];
        rept_hv* r = U.clearTables();
        if (Failed(r)) return r;
        r = DeleteLink_ibn(U.preds.indexOf(&D), &U);
        if (!Failed(r)) r = DisconnectNode(D, false);
        if (!Failed(r)) r = D.setDeterminTable(pol.release(), NO_CHECK);
        if (!Failed(r)) r = U.setRealTable(maxTable.release(), NO_CHECK);
        return Failed(r) ? r : Okay_rept_hv;
    }
    if (dAt >= 0) ThrowIfFailed(DeleteLink_ibn(dAt, &U));
    ThrowIfFailed(DisconnectNode(D, false));
    return Okay_rept_hv;
}

// ---- One node ----------------------------------------------------------------------------

rept_hv* AbsorbNode1(Bnode_bn& node, bool dropIrrelevant, BndList_bn& dropped) {
    if (node.kind != NATURE_NODE && IsSolitary(node)) {
        if (node.kind == UTILITY_NODE || node.kind == DECISION_NODE) {
            // Gone from the list; a solitary decision or utility stays in the net.
        }
        return Okay_rept_hv;
    }
    Bnet_bn* net = node.net;
    const std::string name = node.getName();
    rept_hv* result = Okay_rept_hv;
    try {
        UndoGroupScope group(&net->undoer, net, CMD_ABSORB_NODE);
        if (node.kind == DECISION_NODE) {
            const int s = StateFinding(node);
            if (s >= 0) {
                result = RemoveNodeCollapse(node, s);
            } else {
                for (Bnode_bn* c : node.succs)
                    if (c->kind == UTILITY_NODE) {
                        result = ResolveDecnNode(node, *c, dropIrrelevant, dropped);
                        break;
                    }
            }
        } else if (node.kind == NATURE_NODE || node.kind == DISCONNECTED_NODE) {
            int s = StateFinding(node);
            if (s < 0 && !node.finding.hasLikeli() && node.finding.real != UndefDbl_hv) {
                s = StateOfRealFinding(node);
                if (s < 0)
                    return newerr_hv(-5897, "couldn't absorb >-node %s, because its real finding %g is in none of its states",
                                     name.c_str(), node.finding.real);
            }
            if (s < 0) {
                if (node.finding.hasLikeli()) {
                    std::vector<float> lik(node.finding.likeli, node.finding.likeli + node.getNumStates());
                    Bnode_bn* L = nullptr;
                    rept_hv* r = AddLikeliNode(node, lik.data(), &L);
                    if (Failed(r)) ThrowRept(r);
                    {
                        LabelSaver_bn labels(net->nodes);
                        ThrowIfFailed(node.retractFindings());
                    }
                    BndList_bn none;
                    r = AbsorbNode1(*L, dropIrrelevant, none);
                    if (Failed(r)) ThrowRept(r);
                }
                BndList_bn self;
                self.add(&node);
                ThrowIfFailed(ReverseLinksSoHasNoSuccs(self, true));
                ThrowIfFailed(RemoveNode1(&node));
            } else {
                ThrowIfFailed(ReverseLinksEntering(node));
                if (node.rel.hasCPT() && node.rel.probs->data) {
                    PotTable_bn& t = *node.rel.probs;
                    const double p = t.data[s] * t.factor;
                    if (p > 0 && !IsTableMarker_bn(t.data[s])) {
                        result = RemoveNodeCollapse(node, s);
                    } else {
                        bool zeroRow = false;
                        const int ns = node.getNumStates();
                        for (int r0 = 0; r0 + ns <= t.numEntries && !zeroRow; r0 += ns) {
                            bool all = true;
                            for (int k = 0; k < ns; ++k) all = all && t.data[r0 + k] == 0;
                            zeroRow = all;
                        }
                        result = zeroRow ? NewError_ihv_hv(false, NOTDISP_ERR, ERROR_ERR, net->env, -2490,
                                                           "the >-CPTable of some >-node contains erroneous \"impossible "
                                                           "condition\" indicators (row of Xs, or vector of all zeros)")
                                         : NewError_ihv_hv(false, NOTDISP_ERR, ERROR_ERR, net->env, -2491,
                                                           "according to this model, the evidence entered is "
                                                           "inconsistent");
                    }
                } else {
                    result = RemoveNodeCollapse(node, s);
                }
            }
        }
    } catch (rept_hv* r) {
        result = r;
    }
    if (Failed(result) && result->number != -5897 && !result->isGeneric()) {
        const std::string why = result->mesg ? result->mesg : "";
        RewordRept(result, "couldn't absorb >-node %s, because %s", name.c_str(), why.c_str());
    }
    return result;
}

// ---- Lists -------------------------------------------------------------------------------

rept_hv* AbsorbNodes_ibn(BndList_bn& nds, bool dropIrrelevant) {
    if (nds.num() == 0) {
        nds.freeArr();
        return NoReq_rept_hv;
    }
    Bnet_bn* net = nds[0]->net;
    rept_hv* err = Okay_rept_hv;
    {
        UndoGroupScope group(&net->undoer, net, CMD_ABSORB_NODES);
        BndList_bn list;
        for (Bnode_bn* nd : nds)
            if (nd && nd->kind != CONSTANT_NODE) list.add(nd);
        AddStubNodes(list, BndList_bn(list));
        list.removeDups();
        BndList_bn sorted;
        SortDagOrder(sorted, list);
        list = sorted;
        Index67Nodes(list);
        BndList_bn barren;
        {
            const int64_t L = NewKlabel(list);
            LabelBarrenNodes1(list, L);
            for (Bnode_bn* nd : list)
                if (nd->klabel == L) barren.add(nd);
        }
        BndList_bn dropped;
        std::unordered_set<const Bnode_bn*> inNet;
        inNet.reserve((size_t)net->nodes.num() * 2);
        while (list.num() > 0) {
            if (barren.num() > 0) {
                list.remove(barren);
                // A stub stands in one parent position: removing its child
                // takes it out of the net too (and frees it when the net
                // keeps no undo), so it leaves the work list first.
                BndList_bn stubsGoing;
                for (Bnode_bn* nd : barren)
                    for (Bnode_bn* p : nd->preds)
                        if (p && p != nd && p->isStub()) stubsGoing.add(p);
                if (stubsGoing.num() > 0) list.remove(stubsGoing);
                RemoveNodes(barren);
                barren.clear();
                KeepNodesOfNet(list, NodesOf(*net, inNet));
                if (list.num() == 0) break;
            }
            int at = -1;
            Bnode_bn* best = FindBestToAbsorb(list, &at);
            if (!best) {
                Bnode_bn* X = list[list.num() - 1];
                char why[180] = "";
                if (X->kind == UTILITY_NODE) {
                    Bnode_bn* p = X->preds.num() > 0 ? X->preds[0] : nullptr;
                    if (p && list.indexOf(p) >= 0) {
                        best = p;
                        at = list.indexOf(p);
                    } else {
                        err = newerr_hv(-2402, "can't absorb >-utility_node '%s', because it has unabsorbed parent >-node '%s'",
                                        X->getName(), p ? p->getName() : "");
                        break;
                    }
                } else if (X->kind == DECISION_NODE) {
                    IsReadyToDecide(*X, barren, why);
                    err = newerr_hv(-2058, "can't absorb >-decision_node '%s', because %s", X->getName(), why);
                    break;
                } else {
                    AllLinksReversable(*X, why);
                    err = newerr_hv(-2059, "can't absorb >-nature_node '%s', because %s", X->getName(), why);
                    break;
                }
            }
            const bool decision = best->kind == DECISION_NODE;
            rept_hv* r = AbsorbNode1(*best, dropIrrelevant, dropped);
            if (Failed(r)) {
                err = r;
                break;
            }
            list[at] = list[list.num() - 1];
            list.N--;
            // The stubs that went with the node's links (those of the node
            // itself, and those a decision dropped) leave every list here.
            NodesOf(*net, inNet);
            KeepNodesOfNet(list, inNet);
            KeepNodesOfNet(dropped, inNet);
            if (decision) {
                const int64_t L = NewKlabel(list);
                NewlyBarrenNodes(dropped, L);
                for (Bnode_bn* nd : list)
                    if (nd->klabel == L) barren.add(nd);
            }
        }
        if (!Failed(err)) nds.clear();
    }
    if (Failed(err)) {
        err->displayIfHavent(0, false);
        return err;
    }
    nds.freeArr();
    return err;
}

// ---- Decision optimisation ---------------------------------------------------------------

namespace {

// Whether knowing `x` could change the best choice of decision `d` for the
// utility node `util`: util depends on d, and x is d-connected to util given
// d, d's parents and the nodes with a state finding (links into decisions
// count as links; a likelihood finding acts as an observed child).  A
// missing no-forgetting link from a node that fails this test carries
// nothing the decision needs (compiling leaves such links out), and the
// decision is solved as well without it.
bool InformsDecision(const BndList_bn& nodes, const Bnode_bn& x, const Bnode_bn& d, const Bnode_bn& util) {
    const size_t n = (size_t)nodes.num();
    std::unordered_map<const Bnode_bn*, size_t> at;
    at.reserve(n);
    for (size_t i = 0; i < n; ++i) at.emplace(nodes[(int)i], i);
    auto pos = [&](const Bnode_bn* nd) {
        const auto it = at.find(nd);
        return it == at.end() ? n : it->second;
    };
    std::vector<size_t> stack;
    // The utility must lie below the decision, or no choice of it matters.
    {
        std::vector<char> below(n, 0);
        stack.push_back(pos(&d));
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            if (i >= n || below[i]) continue;
            below[i] = 1;
            for (const Bnode_bn* c : nodes[(int)i]->succs) stack.push_back(pos(c));
        }
        const size_t u = pos(&util);
        if (u >= n || !below[u]) return false;
    }
    std::vector<char> observed(n, 0), evidenced(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (StateFinding(*nodes[(int)i]) >= 0) observed[i] = 1;
    observed[pos(&d)] = 1;
    for (const Bnode_bn* p : d.preds)
        if (pos(p) < n) observed[pos(p)] = 1;
    // The observed nodes and those with a likelihood, and their ancestors:
    // where a path may turn from going down to going up.
    for (size_t i = 0; i < n; ++i)
        if (observed[i] || nodes[(int)i]->finding.hasLikeli()) stack.push_back(i);
    while (!stack.empty()) {
        const size_t i = stack.back();
        stack.pop_back();
        if (i >= n || evidenced[i]) continue;
        evidenced[i] = 1;
        for (const Bnode_bn* p : nodes[(int)i]->preds) stack.push_back(pos(p));
    }
    // From the utility node: each node met going up (from a child) or going
    // down (from a parent), each way once.
    std::vector<char> metUp(n, 0), metDown(n, 0);
    std::vector<std::pair<size_t, bool>> walk;
    walk.emplace_back(pos(&util), true);
    const size_t target = pos(&x);
    while (!walk.empty()) {
        const auto [i, up] = walk.back();
        walk.pop_back();
        if (i >= n) continue;
        std::vector<char>& met = up ? metUp : metDown;
        if (met[i]) continue;
        met[i] = 1;
        if (!observed[i] && i == target) return true;
        const Bnode_bn* nd = nodes[(int)i];
        if (!observed[i]) {
            for (const Bnode_bn* c : nd->succs) walk.emplace_back(pos(c), false);
            if (up)
                for (const Bnode_bn* p : nd->preds) walk.emplace_back(pos(p), true);
        }
        if (!up && evidenced[i])
            for (const Bnode_bn* p : nd->preds) walk.emplace_back(pos(p), true);
    }
    return false;
}

// Each policy replaces its decision's function table (the node's chance
// kind stays as the host set it).  The net's change tick moves on, and the
// policies and the expected utility found are the net's answer until the
// next change.  Nothing else of the net changes: no undo record, no change
// stamp, no automatic update.
rept_hv* InstallPolicies(Bnet_bn& net, const BndList_bn& decisions, std::vector<std::unique_ptr<int[]>>& policies,
                         double eu) {
    for (size_t k = 0; k < policies.size(); ++k) {
        if (!policies[k]) continue;
        Bnode_bn* d = decisions[(int)k];
        const int chance = d->rel.chance;
        d->rel.setDeterminTable(policies[k].release());
        d->rel.chance = chance;
        d->adjustForRelnChange(true, true);
    }
    net.changeTick = NextTik_hv();
    net.expUtility = eu;
    net.optimizedUtility = eu;
    net.optimizedTick = net.changeTick;
    return Okay_rept_hv;
}

// The node of `net` named as `nd` (a node of a copy of it), or null.
Bnode_bn* Namesake(const Bnet_bn& net, const Bnode_bn& nd) {
    for (Bnode_bn* x : net.nodes)
        if (std::strcmp(x->getName(), nd.getName()) == 0) return x;
    return nullptr;
}

// Solves the net as compiling does, on a private copy: the copy is
// compiled into a strong junction tree and updated, and each decision's
// policy is read from its copy, over the parents compiling kept (those it
// drops tell the decision nothing), spread over the decision's own
// parents.  For decision nets the absorbing method cannot take: a decision
// that reaches the utility only through what a later decision knows, or a
// link that cannot be reversed.
rept_hv* SolveByJunctionTree(Bnet_bn& net, const BndList_bn& decisions, std::vector<std::unique_ptr<int[]>>& policies,
                             double& eu) {
    std::unique_ptr<Bnet_bn> copy(new Bnet_bn(net, net.name, net.env, false, true, true, false, false, false, true));
    copy->undoer.setUndoingXXX(false);
    copy->autoupdate = false;
    copy->optimizedTick = -1;   // the copy's answer is its own update's
    copy->removeJuncTree();
    rept_hv* r = CompileNetCliq(copy.get(), false, true, false, false);
    if (Failed(r)) return r;
    r = UpdateNetBeliefs_bn(*copy, false);
    if (Failed(r)) return r;
    eu = GetNetExpectedUtility_ibn(*copy);
    policies.clear();
    for (Bnode_bn* d : decisions) {
        const int m = d->rel.numConfigs();
        int* pol = new int[(size_t)(m > 0 ? m : 1)]();
        policies.emplace_back(pol);
        const Bnode_bn* cd = Namesake(*copy, *d);
        if (!cd || !cd->rel.determin) continue;
        BndList_bn sub;
        for (const Bnode_bn* p : cd->preds) {
            Bnode_bn* q = Namesake(net, *p);
            if (!q || d->preds.indexOf(q) < 0)
                return newerr_hv(-5898, "couldn't give >-decision_node '%s' its policy, because its parents changed "
                                        "while solving",
                                 d->getName());
            sub.add(q);
        }
        // A decision whose choice is entered keeps no policy of its own in
        // the update: it is the state entered, wherever it is.
        const int entered = StateFinding(*d) >= 0 ? StateFinding(*d) : 0;
        const int* from = cd->rel.determin;
        Walk(d->preds, sub, [&](size_t c, size_t at) { pol[c] = from[at] >= 0 ? from[at] : entered; });
    }
    return Okay_rept_hv;
}

}  // namespace

rept_hv* OptimizeDecisions_ibn(const BndList_bn& nodes) {
    if (nodes.num() == 0 || !nodes[0]) return NoReq_rept_hv;
    Bnet_bn& net = *nodes[0]->net;
    BndList_bn work;
    for (Bnode_bn* nd : net.nodes)
        if (nd->kind != CONSTANT_NODE) work.add(nd);
    Bnode_bn* util = nullptr;
    for (Bnode_bn* nd : work)
        if (nd->kind == UTILITY_NODE) {
            if (util)
                return newerr_hv(-2113, "there is more than one >-utility_node (e.g. '%s' and '%s')", util->getName(),
                                 nd->getName());
            util = nd;
        }
    if (!util) return newerr_hv(-2262, "there is no >-utility_node");
    rept_hv* r = CanCompileNet(work, 2, false);
    if (Failed(r)) {
        const std::string why = r->mesg ? r->mesg : "";
        return RewordRept(r, "can't optimize >-net '%s', because %s", net.name, why.c_str());
    }
    BndList_bn decisions;
    for (Bnode_bn* nd : work)
        if (nd->kind == DECISION_NODE) decisions.add(nd);
    if (decisions.num() == 0) return newerr_hv(-2105, "there are no >-decision_node-s");
    BndList_bn from, to;
    r = FindNoForgetLinks(net, from, to);
    if (Failed(r)) return r;
    // Only the missing links that could inform their decision count.
    {
        int kept = 0;
        for (int i = 0; i < from.num(); ++i)
            if (InformsDecision(work, *from[i], *to[i], *util)) {
                from[kept] = from[i];
                to[kept] = to[i];
                ++kept;
            }
        from.N = kept;
        to.N = kept;
    }
    if (from.num() == 1)
        return newerr_hv(-2263, "has a missing no-forgetting link ('%s' -> '%s')", from[0]->getName(), to[0]->getName());
    if (from.num() > 1)
        return newerr_hv(-2264, "has %d missing no-forgetting links (e.g., '%s' -> '%s')", from.num(),
                         from[0]->getName(), to[0]->getName());

    // The work is done on a private copy, without undo, so that the host's
    // net and its undo list see nothing but the result.
    std::unique_ptr<Bnet_bn> copy(new Bnet_bn(net, net.name, net.env, false, true, true, false, false, false, true));
    copy->undoer.setUndoingXXX(false);
    BndList_bn all;
    for (Bnode_bn* nd : copy->nodes)
        if (nd->kind != CONSTANT_NODE) all.add(nd);
    const rept_hv* before = GetLatestError(ERROR_ERR, net.env, nullptr, 0, NUM_DISPLAY_ERR, -1);
    auto solveByTree = [&]() {
        copy.reset();
        // The reports absorbing left (its own and those of the steps it
        // tried) go: the net is solved, or the junction tree says why not.
        for (int k = 0; k < 10000; ++k) {
            rept_hv* e = GetLatestError(ERROR_ERR, net.env, nullptr, 0, NUM_DISPLAY_ERR, -1);
            if (!e || e == before) break;
            e->clear();
        }
        std::vector<std::unique_ptr<int[]>> policies;
        double eu = UndefDbl_hv;
        rept_hv* jt = SolveByJunctionTree(net, decisions, policies, eu);
        if (Failed(jt)) return jt;
        return InstallPolicies(net, decisions, policies, eu);
    };
    r = AbsorbNodes_ibn(all, false);
    if (Failed(r)) {
        // What absorbing cannot take (a decision not ready when nothing else
        // can go, a link that cannot be reversed or would close a cycle),
        // the junction tree solves: the net was checked above to be a
        // decision net that compiling solves.
        const int why = r->number;
        const bool structural = why == -2058 || why == -2059 || why == -2060 || why == -2061 || why == -2062 ||
                                why == -2402;
        // Absorbing works in float: a finding whose probability lies below
        // the float range reads 0 there and is called inconsistent.  The
        // junction tree answers such findings in double, and calls them
        // inconsistent only when they are.
        const bool lostToFloat = why == -2491;
        if (!structural && !lostToFloat) return r;
        return solveByTree();
    }
    // Each decision's policy, by name, and the expected utility.
    Bnode_bn* cutil = nullptr;
    for (Bnode_bn* nd : copy->nodes)
        if (nd->kind == UTILITY_NODE && !nd->deleted) cutil = nd;
    ASSERT_hv(cutil && cutil->preds.num() == 0 && "util->preds.isEmpty()");
    ASSERT_hv(cutil->rel.determinv && "util->rel.determinv");
    const double eu = cutil->rel.determinv[0];
    // The policies, checked against their decisions before any is installed.
    std::vector<std::unique_ptr<int[]>> policies;
    for (Bnode_bn* d : decisions) {
        policies.emplace_back();
        Bnode_bn* cd = nullptr;
        for (Bnode_bn* nd : copy->nodes)
            if (std::strcmp(nd->getName(), d->getName()) == 0) cd = nd;
        if (!cd || !cd->rel.determin) {
            // Solving removed the decision as barren: nothing it can choose
            // changes the utility, and its policy is the lowest state.
            const int m = d->rel.numConfigs();
            policies.back().reset(new int[(size_t)(m > 0 ? m : 1)]());
            continue;
        }
        // The copy's parents are stubs standing, in order, for the parents
        // the policy was worked out over.
        bool same = cd->preds.num() == d->preds.num();
        for (int j = 0; same && j < d->preds.num(); ++j)
            same = cd->preds[j]->getNumStates() == d->preds[j]->getNumStates();
        // An observed parent absorbed away leaves a policy over fewer
        // parents: the junction tree gives one over them all.
        if (!same) return solveByTree();
        const int m = cd->rel.numConfigs();
        policies.back().reset(new int[(size_t)(m > 0 ? m : 1)]);
        std::memcpy(policies.back().get(), cd->rel.determin, sizeof(int) * (size_t)m);
    }
    return InstallPolicies(net, decisions, policies, eu);
}

// ---- The exported functions --------------------------------------------------------------

namespace {

// Absorbs the nodes in a private copy of their net, without undo: the
// failure absorbing them would meet (a node that can't go, a table that a
// reversal would lose), or null when they can all go.  Absorbing stops
// half-way at such a failure, so the host's net is only worked on once the
// copy has shown it goes through.
rept_hv* AbsorbFailureOnCopy(const BndList_bn& nodes) {
    Bnet_bn* net = nullptr;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) {
            net = nd->net;
            break;
        }
    if (!net) return nullptr;
    std::unique_ptr<Bnet_bn> copy(new Bnet_bn(*net, net->name, net->env, false, true, true, false, false, false, true));
    copy->undoer.setUndoingXXX(false);
    // The host's listeners of the net and its nodes are not told of the copy.
    copy->listeners.clear();
    for (Bnode_bn* nd : copy->nodes) nd->listeners.clear();
    BndList_bn list;
    for (Bnode_bn* nd : nodes)
        if (nd)
            if (Bnode_bn* c = copy->findNodeNamed(nd->getName())) list.add(c);
    const rept_hv* before = GetLatestError(FALSE_ALERT_ERR, net->env, nullptr, 0, NUM_DISPLAY_ERR, -1);
    rept_hv* r = AbsorbNodes_ibn(list, true);
    if (Failed(r)) return r;
    // The notes and warnings of a run that goes through come from the run on
    // the host's net; the copy's are dropped so that none is told twice.
    for (int k = 0; k < 10000; ++k) {
        rept_hv* e = GetLatestError(FALSE_ALERT_ERR, net->env, nullptr, 0, NUM_DISPLAY_ERR, -1);
        if (!e || e == before) break;
        e->clear();
    }
    return nullptr;
}

}  // namespace

JOVIRA_API void AbsorbNodes_bn(nodelist_bn* nodes) {
    if (!nodes) return;
    APIFrameVoid_hv("AbsorbNodes_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) APICheckNodeList_hv(nodes, level, true);
        // A failure leaves the net, its undo list and the host's list as
        // they were.
        if (AbsorbFailureOnCopy(nodes->nodes)) return;
        BndList_bn list(nodes->nodes);
        nodes->nodes.freeArr();
        // Memory running out on the net itself, after the copy went
        // through, still gives the host its list back.
        if (Failed(AbsorbNodes_ibn(list, true))) nodes->nodes = list;
    });
}

JOVIRA_API void OptimizeDecisions_bn(nodelist_bn* nodes) {
    APIFrameVoid_hv("OptimizeDecisions_bn", APILOCK_OBJECT, APINodeListMutex_hv(nodes), true, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) APICheckNodeList_hv(nodes, level, false);
        if (!nodes) return;
        ThrowIfFailed(OptimizeDecisions_ibn(nodes->nodes));
    });
}

// Cliques and separators of junction trees, and the steps that build a
// tree from an elimination order.
#include "inference/clique.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_map>

#include "core/errors.h"
#include "core/memory.h"
#include "editing/linkedits.h"
#include "model/bnet.h"

// Cliques keep no process-wide tables.
void InitClique(bool) {}

// ---- Tables ---------------------------------------------------------------------------------

bool CliqTable_bn::alloc(int n) {
    if (data && size == n) return true;
    free();
    void* block = xmallocf_hv((long long)(n > 0 ? n : 1) * (long long)sizeof(float));
    if (!block) return false;
    data = static_cast<float*>(block);
    size = n;
    factor = 1;
    floor = 0;
    return true;
}

void CliqTable_bn::free() {
    if (data) xfree_hv(data);
    data = nullptr;
    size = 0;
    factor = 1;
    floor = 0;
}

void CliqTable_bn::rescale() {
    float mx = 0;
    for (int i = 0; i < size; ++i)
        if (data[i] > mx) mx = data[i];
    if (mx <= 0 || mx == 1) return;
    // In double: the float reciprocal of a denormal maximum is infinite, and
    // would turn the zero cells into NaN.
    const double inv = 1.0 / mx;
    for (int i = 0; i < size; ++i) data[i] = (float)(data[i] * inv);
    factor *= mx;
}

double CliqTable_bn::sum() const {
    double s = 0;
    for (int i = 0; i < size; ++i) s += data[i];
    return s * factor;
}

// ---- Cliques --------------------------------------------------------------------------------

bool IsCompiledNode_bn(const Bnode_bn& node) {
    return node.kind != CONSTANT_NODE && node.kind != UTILITY_NODE;
}

int elim_order(const void* a, const void* b) {
    const Bnode_bn* x = *static_cast<Bnode_bn* const*>(a);
    const Bnode_bn* y = *static_cast<Bnode_bn* const*>(b);
    return x->triangint < y->triangint ? -1 : x->triangint > y->triangint ? 1 : 0;
}

Clique_bn::Clique_bn(const BndList_bn& nodes, int num) : number(num) {
    for (Bnode_bn* nd : nodes) add(nd);
    std::sort(begin(), end(), [](const Bnode_bn* x, const Bnode_bn* y) { return x->triangint < y->triangint; });
    for (Bnode_bn* nd : *this) sizespace *= nd->getNumStates();
    shape();
}

void Clique_bn::shape() {
    const int k = num();
    dims.assign((size_t)k, 0);
    strides.assign((size_t)k, 0);
    held.assign((size_t)k, -1);
    // Strides matter only for tables small enough to allocate.
    long long s = 1;
    for (int i = k - 1; i >= 0; --i) {
        dims[(size_t)i] = (*this)[i]->getNumStates();
        strides[(size_t)i] = s <= 2147483647LL ? (int)s : 0;
        s *= dims[(size_t)i] > 0 ? dims[(size_t)i] : 1;
        if (s > 2147483647LL) s = 2147483648LL;
    }
    heldChanged();
}

void Clique_bn::heldChanged() {
    ++heldVersion;
    if (heldVersion == 0) heldVersion = 1;   // 0 marks a slice never made
    int n = 0;
    for (int h : held) n += h >= 0;
    numHeld = n;
}

void Clique_bn::remakeSelfSlice() {
    TableSlice_bn sl;
    sl.build(*this);
    selfSlice.take(sl);
    selfSlice.at = heldVersion;
}

void Clique_bn::remakeSepSlice(int ni) {
    TableSlice_bn sl;
    const int* ss = sepStrides[(size_t)ni].data();
    sl.build(*this, [ss](int m) { return ss[m]; }, 0);
    SliceCache_bn& sc = sepSlices[(size_t)ni];
    sc.take(sl);
    sc.at = heldVersion;
}

int KnownState(const Bnode_bn& node) {
    const int s = node.calcval.state;
    return s >= 0 && s < node.getNumStates() ? s : -1;
}

void Clique_bn::holdKnown() {
    bool changed = held.size() != (size_t)num();
    held.resize((size_t)num(), -1);
    for (int m = 0; m < num(); ++m) {
        const int s = treeRoot ? treeRoot->treeHeld[(size_t)memberAt[(size_t)m]] : KnownState(*(*this)[m]);
        changed = changed || held[(size_t)m] != s;
        held[(size_t)m] = s;
    }
    if (treeRoot) heldGen = treeRoot->holdGen;
    // Tables filled afresh at the same held states keep their cached slices.
    if (changed) heldChanged();
}

int Clique_bn::collapseChanged() {
    // Cells are zeroed in the table as it stands.
    WriteOnesLeft(*this);
    heldGen = treeRoot->holdGen;
    int result = 0;
    bool changed = false;
    for (int m = 0; m < num(); ++m) {
        const int s = treeRoot->treeHeld[(size_t)memberAt[(size_t)m]];
        const int h = held[(size_t)m];
        if (h == s) continue;
        if (h >= 0) {
            // Cells already zeroed can't be brought back here.
            result = -1;
            continue;
        }
        if (prob.data) {
            // Zero the current slice where this member is not at its state.
            TableSlice_bn sl;
            sl.build(*this, [m](int j) { return j == m ? 1 : 0; }, 0);
            float* d = prob.data;
            sl.walk([&](int i, int t) {
                if (t != s) d[i] = 0;
            });
        }
        held[(size_t)m] = s;
        changed = true;
        if (result == 0) result = 1;
    }
    if (changed) heldChanged();
    return result;
}

void ShapeKnownStates(Clique_bn& root, const std::vector<Clique_bn*>& all) {
    root.treeNodes.clear();
    std::unordered_map<const Bnode_bn*, int> at;
    for (Clique_bn* c : all) {
        c->treeRoot = &root;
        c->memberAt.assign((size_t)c->num(), 0);
        for (int m = 0; m < c->num(); ++m) {
            Bnode_bn* nd = (*c)[m];
            auto found = at.emplace(nd, (int)root.treeNodes.size());
            if (found.second) root.treeNodes.push_back(nd);
            c->memberAt[(size_t)m] = found.first->second;
        }
    }
    root.treeHeld.assign(root.treeNodes.size(), -1);
    root.smallestHolding.assign(root.treeNodes.size(), nullptr);
    for (Clique_bn* c : all) {
        if (c->number < 0) continue;   // separators
        for (int m = 0; m < c->num(); ++m) {
            Clique_bn*& s = root.smallestHolding[(size_t)c->memberAt[(size_t)m]];
            if (!s || c->sizespace < s->sizespace) s = c;
        }
    }
    ++root.holdGen;
}

void ResetKnownStates(Clique_bn& root) {
    for (size_t i = 0; i < root.treeNodes.size(); ++i) root.treeHeld[i] = KnownState(*root.treeNodes[i]);
    ++root.holdGen;
}

bool NoteKnownStates(Clique_bn& root) {
    bool changed = false;
    for (size_t i = 0; i < root.treeNodes.size(); ++i) {
        const int s = KnownState(*root.treeNodes[i]);
        const int h = root.treeHeld[i];
        if (s == h) continue;
        if (h >= 0) return false;
        root.treeHeld[i] = s;
        changed = true;
    }
    if (changed) ++root.holdGen;
    return true;
}

bool NoteKnownState(Clique_bn& home, int member) {
    Clique_bn* root = home.treeRoot;
    if (!root || member < 0 || member >= home.num()) return true;
    const size_t i = (size_t)home.memberAt[(size_t)member];
    const int s = KnownState(*home[member]);
    const int h = root->treeHeld[i];
    if (s == h) return true;
    if (h >= 0) return false;
    root->treeHeld[i] = s;
    ++root->holdGen;
    return true;
}

int Clique_bn::numCells() const {
    return sizespace < 2147483647.0 ? (int)sizespace : -1;
}

void Clique_bn::joinWith(Clique_bn* other, const BndList_bn& sepNodes) {
    if (neighs.empty()) {
        neighs.reserve(4);
        seps.reserve(4);
        msgflags.reserve(4);
    }
    auto* sep = new Clique_bn(sepNodes, -1);
    neighs.push_back(other);
    other->neighs.push_back(this);
    seps.push_back(sep);
    other->seps.push_back(sep);
    msgflags.push_back(0);
    other->msgflags.push_back(0);
}

// ---- Fill-in ---------------------------------------------------------------------------------

void TriangFillin(const BndList_bn& order, std::vector<std::vector<int>>& triang) {
    const int n = order.num();
    triang.assign((size_t)n, {});
    for (int i = 0; i < n; ++i) order[i]->triangint = i;
    std::vector<int> follow((size_t)n), mark((size_t)n);
    for (int i = 0; i < n; ++i) {
        Bnode_bn* w = order[i];
        follow[(size_t)i] = i;
        mark[(size_t)i] = i;
        for (Bnode_bn* v : w->mblanket) {
            if (!v || !IsCompiledNode_bn(*v)) continue;
            int x = v->triangint;
            if (x < 0 || x >= n || order[x] != v || x >= i) continue;
            while (mark[(size_t)x] < i) {
                mark[(size_t)x] = i;
                triang[(size_t)i].push_back(x);
                triang[(size_t)x].push_back(i);
                x = follow[(size_t)x];
            }
            if (follow[(size_t)x] == x) follow[(size_t)x] = i;
        }
    }
}

// ---- Cliques ---------------------------------------------------------------------------------

void FindCliques(const BndList_bn& order, const std::vector<std::vector<int>>& triang,
                 std::vector<Clique_bn*>& cliques) {
    const int n = order.num();
    enum : uint8_t { NEUTRAL = 0, ELIM = 1, CUR = 2 };
    std::vector<uint8_t> label((size_t)n, NEUTRAL);
    BndList_bn membs;
    std::vector<int> adj;
    int made = 0;
    for (int h = 0; h < n; ++h) {
        if (label[(size_t)h] == ELIM) continue;
        label[(size_t)h] = ELIM;
        membs.clear();
        adj.clear();
        membs.add(order[h]);
        for (int a : triang[(size_t)h])
            if (label[(size_t)a] != ELIM) {
                label[(size_t)a] = CUR;
                membs.add(order[a]);
                adj.push_back(a);
            }
        cliques.push_back(new Clique_bn(membs, made++));
        // A neighbour whose whole neighbourhood is inside this clique makes
        // no clique of its own.
        for (int d : adj) {
            bool inside = true;
            for (int t : triang[(size_t)d])
                if (label[(size_t)t] != ELIM && label[(size_t)t] != CUR) { inside = false; break; }
            if (inside) label[(size_t)d] = ELIM;
        }
        for (int d : adj)
            if (label[(size_t)d] != ELIM) label[(size_t)d] = NEUTRAL;
    }
    std::reverse(cliques.begin(), cliques.end());
}

// ---- Joining ---------------------------------------------------------------------------------

void MakeJuncTree(std::vector<Clique_bn*>& cliques) {
    const int nc = (int)cliques.size();
    for (int i = 0; i < nc; ++i) cliques[(size_t)i]->number = i;
    if (nc == 0) return;
    Bnet_bn* net = nullptr;
    for (Clique_bn* c : cliques)
        if (c->num() > 0) { net = c->arr[0]->net; break; }
    const int64_t S = net ? net->newKlabel() : New_BN_Klabel();
    const int64_t P = net ? net->newKlabel() : New_BN_Klabel();
    BndList_bn sep;
    for (int i = 0; i < nc; ++i) {
        Clique_bn* c = cliques[(size_t)i];
        sep.clear();
        for (Bnode_bn* nd : *c) {
            if (nd->klabel == S) {
                sep.add(nd);
                nd->klabel = P;
            } else {
                nd->klabel = S;
            }
        }
        if (i > 0) {
            Clique_bn* mate = nullptr;
            auto fits = [&](Clique_bn* m) {
                if (m->num() < sep.num()) return false;
                int count = 0;
                for (Bnode_bn* nd : *m)
                    if (nd->klabel == P) ++count;
                return count == sep.num();
            };
            for (int j = i - 1; j >= 0 && !mate; --j)
                if (fits(cliques[(size_t)j])) mate = cliques[(size_t)j];
            ASSERT_hv(mate);
            c->joinWith(mate, sep);
        }
        for (Bnode_bn* nd : sep) nd->klabel = S;
    }
    for (Clique_bn* c : cliques)
        for (Bnode_bn* nd : *c) nd->klabel = 2;
}

// The strong tree of a decision net.  Each node v of the order has its
// elimination set F(v): v and its neighbours eliminated after it.  F(v)
// less v lies inside F(u), u the first of them eliminated, which makes u
// the parent of v (the elimination tree); a message from F(v) to F(u)
// removes v alone, and v goes before every node it leaves behind.  A set
// that is not a clique (F(v) inside F(c) for a child c one larger) is
// merged into that child's clique, so each clique holds a chain of nodes,
// each eliminated before the separator to its parent.  The root is the
// clique of the last node eliminated.  Messages towards the root thus sum
// out or maximise nodes only after every node that the elimination order
// puts later, which is what keeps each decision from being maximised with
// a node that is observed after it still in the table.
void MakeStrongJuncTree(const BndList_bn& order, const std::vector<std::vector<int>>& triang,
                        std::vector<Clique_bn*>& cliques) {
    const int n = order.num();
    if (n == 0) return;
    std::vector<std::vector<int>> later((size_t)n);
    std::vector<int> parent((size_t)n, -1), clique((size_t)n, -1);
    std::vector<std::vector<int>> children((size_t)n);
    for (int v = 0; v < n; ++v) {
        for (int a : triang[(size_t)v])
            if (a > v) later[(size_t)v].push_back(a);
        std::sort(later[(size_t)v].begin(), later[(size_t)v].end());
        if (!later[(size_t)v].empty()) {
            parent[(size_t)v] = later[(size_t)v][0];
            children[(size_t)parent[(size_t)v]].push_back(v);
        }
    }
    // Cliques by id, each with the last node of its chain (its top).
    std::vector<std::vector<int>> members;
    std::vector<int> top;
    for (int v = 0; v < n; ++v) {
        int k = -1;
        for (int c : children[(size_t)v])
            if (later[(size_t)c].size() == later[(size_t)v].size() + 1) {
                k = clique[(size_t)c];
                break;
            }
        if (k < 0) {
            k = (int)members.size();
            members.emplace_back();
            members.back().push_back(v);
            for (int a : later[(size_t)v]) members.back().push_back(a);
            top.push_back(v);
        }
        clique[(size_t)v] = k;
        top[(size_t)k] = v;
    }
    // Parents before children: by the top, last eliminated first.  The
    // clique of the last node comes first and is the root.
    const int nc = (int)members.size();
    std::vector<int> byTop((size_t)nc);
    for (int k = 0; k < nc; ++k) byTop[(size_t)k] = k;
    std::sort(byTop.begin(), byTop.end(), [&](int a, int b) { return top[(size_t)a] > top[(size_t)b]; });
    std::vector<Clique_bn*> made((size_t)nc, nullptr);
    BndList_bn membs;
    for (int at = 0; at < nc; ++at) {
        const int k = byTop[(size_t)at];
        membs.clear();
        for (int v : members[(size_t)k]) membs.add(order[v]);
        made[(size_t)k] = new Clique_bn(membs, at);
        cliques.push_back(made[(size_t)k]);
    }
    BndList_bn sep;
    for (int at = 1; at < nc; ++at) {
        const int k = byTop[(size_t)at];
        const int t = top[(size_t)k];
        sep.clear();
        Clique_bn* mate = cliques[0];
        if (parent[(size_t)t] >= 0) {
            mate = made[(size_t)clique[(size_t)parent[(size_t)t]]];
            for (int a : later[(size_t)t]) sep.add(order[a]);
        }
        // Another part of the net, not joined to the rest, hangs from the
        // root by an empty separator.
        made[(size_t)k]->joinWith(mate, sep);
    }
}

// ---- Home cliques ----------------------------------------------------------------------------

namespace {

bool FamilyInside(const Bnode_bn& node, int64_t label) {
    for (const Bnode_bn* p : node.preds)
        if (p && p->klabel != label && p->kind != CONSTANT_NODE) return false;
    return true;
}

void DFSDecisions(Clique_bn* c, std::vector<Clique_bn*>& visited) {
    std::vector<Clique_bn*> stack{c};
    c->status = CLIQ_DONE;
    while (!stack.empty()) {
        Clique_bn* x = stack.back();
        stack.pop_back();
        visited.push_back(x);
        for (auto it = x->neighs.rbegin(); it != x->neighs.rend(); ++it)
            if ((*it)->status != CLIQ_DONE) {
                (*it)->status = CLIQ_DONE;
                stack.push_back(*it);
            }
    }
}

}  // namespace

rept_hv* AssignNodesToCliques(const BndList_bn& compiled, const BndList_bn& utility, std::vector<Clique_bn*>& cliques) {
    if (cliques.empty()) return nullptr;
    for (Bnode_bn* nd : compiled) nd->homecliq = nullptr;
    for (Bnode_bn* nd : utility) nd->homecliq = nullptr;
    Bnet_bn* net = compiled.num() > 0 ? compiled[0]->net : nullptr;
    for (Clique_bn* c : cliques) {
        const int64_t L = net ? net->newKlabel() : New_BN_Klabel();
        for (Bnode_bn* nd : *c) nd->klabel = L;
        for (Bnode_bn* nd : *c) {
            if (nd->kind == DECISION_NODE || !FamilyInside(*nd, L)) continue;
            if (!nd->homecliq || nd->homecliq->sizespace > c->sizespace) nd->homecliq = c;
        }
        for (Bnode_bn* u : utility) {
            if (!FamilyInside(*u, L)) continue;
            if (!u->homecliq || u->homecliq->sizespace > c->sizespace) u->homecliq = c;
        }
        for (Bnode_bn* nd : *c) nd->klabel = 2;
    }
    for (Clique_bn* c : cliques) c->status = CLIQ_QUIET;
    // Decision nodes: the first clique holding them, depth first from the root.
    std::vector<Clique_bn*> visited;
    DFSDecisions(cliques[0], visited);
    for (Clique_bn* c : visited)
        for (Bnode_bn* nd : *c)
            if (nd->kind == DECISION_NODE && !nd->homecliq) nd->homecliq = c;
    for (Clique_bn* c : cliques) c->status = CLIQ_QUIET;
    // No-forgetting parents: the home clique's members eliminated later,
    // from the last back to the node; an ordinary link change.
    BndList_bn parents;
    for (Bnode_bn* nd : compiled) {
        if (nd->kind != DECISION_NODE) continue;
        Clique_bn* h = nd->homecliq;
        ASSERT_hv(h != nullptr);
        parents.clear();
        for (int i = h->num() - 1; i >= 0 && (*h)[i] != nd; --i) parents.add((*h)[i]);
        rept_hv* r = SetParentsWhileCompiling(*nd, parents);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) return r;
    }
    return nullptr;
}

// ---- Deleting --------------------------------------------------------------------------------

void DeleteCliques(vec_hv<Clique_bn*>& cliques) {
    for (Clique_bn* c : cliques) {
        for (size_t i = 0; i < c->neighs.size(); ++i) {
            ASSERT_hv(c->neighs[i] != c);
            if (c->number < c->neighs[i]->number) delete c->seps[i];
        }
    }
    for (Clique_bn* c : cliques) delete c;
    cliques.clear();
}

double TotalCliqueSizesOf(const std::vector<Clique_bn*>& cliques) {
    double total = 0;
    for (Clique_bn* c : cliques) {
        total += c->sizespace;
        for (size_t i = 0; i < c->neighs.size(); ++i)
            if (c->number < c->neighs[i]->number) total += c->seps[i]->sizespace;
    }
    return total;
}

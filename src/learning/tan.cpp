// Tree-augmented naive Bayes structure learning.
#include "learning/tan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "cases/caseset.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/questions.h"
#include "editing/autoupdate.h"
#include "editing/undo.h"
#include "foundation/strin.h"
#include "learning/counting.h"
#include "learning/learncontrol.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/pottable.h"
#include "textio/stream.h"
#include "model/visualhooks.h"
#include "foundation/stredit.h"

namespace {

constexpr int LEARN_STRUCTURE_UNDO = 3340;

// Null and NoReq_rept_hv both count as no failure, and a report below ERROR_ERR does not stop the
// learning.
bool Severe(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// I(Xk; Xl | C) in nats from the counts of a table over (Xk, Xl, C), the
// class fastest, summed in double.
double CondMutualInfo(const PotTable_bn& t, int nk, int nl, int nc) {
    const float* d = t.data;
    if (!d) return 0;
    // The class-conditional marginals must be complete before any ratio can be formed, so the
    // table is walked twice: once to sum, once to add up the logarithms.
    std::vector<double> nKC((size_t)nk * nc, 0), nLC((size_t)nl * nc, 0), nC((size_t)nc, 0);
    double total = 0;
    for (int k = 0; k < nk; ++k)
        for (int l = 0; l < nl; ++l)
            for (int c = 0; c < nc; ++c) {
                // With nl = 3 and nc = 2, the entry for k = 1, l = 2, c = 1 is at (1 × 3 + 2) × 2
                // + 1 = 11.
                const double x = d[((size_t)k * nl + l) * nc + c];
                // Written as a negated test so that a NaN is passed over together with zero and
                // negative entries. The second pass must skip the same entries, which also keeps
                // log and the divisors away from 0.
                if (!(x > 0)) continue;
                nKC[(size_t)k * nc + c] += x;
                nLC[(size_t)l * nc + c] += x;
                nC[(size_t)c] += x;
                total += x;
            }
    if (!(total > 0)) return 0;
    double h = 0;
    for (int k = 0; k < nk; ++k)
        for (int l = 0; l < nl; ++l)
            for (int c = 0; c < nc; ++c) {
                const double x = d[((size_t)k * nl + l) * nc + c];
                if (!(x > 0)) continue;
                // Raw counts suffice, because this equals P(k,l|c) / (P(k|c) × P(l|c)). With one
                // class state and counts 2, 0, 0, 2, each nonzero entry gives 2 × 4 / (2 × 2) = 2,
                // and the two terms of 0.5 × ln 2 sum to about 0.693.
                const double r = x * nC[(size_t)c] / (nKC[(size_t)k * nc + c] * nLC[(size_t)l * nc + c]);
                h += x / total * std::log(r);
            }
    // Rounding can leave a tiny negative for an independent pair.
    if (h < 0 || std::fabs(h) < 2e-7) return 0;
    return h;
}

// `tail` is used as a format string with `nodes` as its argument, so it must hold exactly one %d.
// A negative casesRead suppresses the whole line.
void PrintStats(const IncorpStats& st, const char* tail, int nodes) {
    if (st.casesRead < 0) return;
    Printf_hv("Used %g cases", (double)st.casesUsed);
    if (st.totalWeight != (double)st.casesUsed) PrintfCont(" (%g considering multiplicity)", st.totalWeight);
    if (st.casesRead != st.casesUsed) PrintfCont(" (%g cases skipped)", (double)(st.casesRead - st.casesUsed));
    PrintfCont(tail, nodes);
}

}  // namespace

int CompareLinksWeighted(const LinkWeighted* x, const LinkWeighted* y) {
    if (x->weight < y->weight) return 1;
    if (x->weight > y->weight) return -1;
    return 0;
}

void PrintMutInfo(strin_hv& text, const double* matrix, const BndList_bn& attributes) {
    const int n = attributes.num();
    char buf[64];
    // The 12.12 format both pads and cuts a name to 12 characters, which keeps the titles aligned
    // with the 12-wide numbers and within the buffer.
    Snprintf8_hv(buf, sizeof buf, "%12.12s ", "");
    text.add(buf);
    for (int i = 0; i < n; ++i) {
        Snprintf8_hv(buf, sizeof buf, "%12.12s ", attributes[i]->getName());
        text.add(buf);
    }
    text.add("\n");
    for (int i = 0; i < n; ++i) {
        Snprintf8_hv(buf, sizeof buf, "%12.12s ", attributes[i]->getName());
        text.add(buf);
        for (int j = 0; j < n; ++j) {
            Snprintf8_hv(buf, sizeof buf, "%12.5g ", matrix[(size_t)i * n + j]);
            text.add(buf);
        }
        text.add("\n");
    }
}

void PropagateLabel(int label, int index, vec_hv<vec_hv<int>>& adjacency, vec_hv<int>& labels) {
    // An explicit stack: a long chain of attributes needs no deep recursion.
    std::vector<int> stack{index};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        // An attribute can be pushed by more than one neighbour before it is popped. This test
        // also ends the walk at once when the start already carries the label.
        if (labels[i] == label) continue;
        labels[i] = label;
        for (int j : adjacency[i])
            if (labels[j] != label) stack.push_back(j);
    }
}

// Walks breadth first. The links must form a forest, so that the only visited neighbour of a
// reached attribute is its parent. For the chain 0-1-2 from root 0, the lists [1], [0,2], [1]
// become [], [0], [1].
void RemoveForwardLinks(int root, vec_hv<vec_hv<int>>& adjacency, vec_hv<char>& visited) {
    std::vector<int> queue{root};
    // Indexed rather than iterated, because push_back in the body may move the queue's storage.
    for (size_t head = 0; head < queue.size(); ++head) {
        const int a = queue[head];
        visited[a] = 1;
        vec_hv<int>& list = adjacency[a];
        int kept = 0;
        for (int i = 0; i < list.num(); ++i) {
            const int b = list[i];
            // Kept entries are compacted in place; `kept` never passes `i`, so nothing unread is
            // overwritten.
            if (visited[b]) list[kept++] = b;
            else queue.push_back(b);
        }
        if (list.num() > 0) list.N = kept;
    }
}

void LearnTAN(Bnode_bn& classNode, const BndList_bn& nodes, Caseset& caseset, IncorpStats* stats) {
    BndList_bn attrs;
    bool classSeen = false;
    for (Bnode_bn* nd : nodes) {
        if (nd == &classNode && !classSeen) {
            classSeen = true;
            continue;
        }
        if (nd) attrs.add(nd);
    }
    std::string names;
    for (int i = 0; i < attrs.num(); ++i) {
        if (i) names += ", ";
        names += attrs[i]->getName();
    }
    Printf_hv("\nLearning TAN structure to classify '%s' based on nodes: %s\n", classNode.getName(), names.c_str());
    const int N = attrs.num();
    // With no attributes, the net keeps its links and tables, the class's parents included.
    if (N == 0) return;
    Bnet_bn& net = *classNode.net;
    // Opened ahead of the first edit so that all later changes fall into one undo group; as
    // locals, both scopes also end when something below throws.
    UndoGroupScope group(&net.undoer, &net, LEARN_STRUCTURE_UNDO);
    AutoUpdateSuspension noUpdates(&net);

    // One table per pair (k, l), k > l, over (Xk, Xl, C): (1,0), (2,0), (2,1), ...
    std::vector<std::unique_ptr<PotTable_bn>> owned;
    vec_hv<PotTable_bn*> tables;
    // All N × (N − 1) / 2 tables exist at once, 6 for N = 4, so that a single call of DoCaseFile
    // fills them together.
    owned.reserve((size_t)N * (N - 1) / 2);
    for (int k = 1; k < N; ++k)
        for (int l = 0; l < k; ++l) {
            BndList_bn trio;
            trio.add(attrs[k]);
            trio.add(attrs[l]);
            trio.add(&classNode);
            auto t = std::make_unique<PotTable_bn>(trio);
            t->allocateOrThrow();
            std::fill(t->data, t->data + std::max(t->numEntries, 0), 0.0f);
            tables.add(t.get());
            owned.push_back(std::move(t));
        }
    BndList_bn counted;
    for (Bnode_bn* a : attrs) counted.add(a);
    counted.add(&classNode);
    rept_hv* r = DoCaseFile(net, counted, caseset, tables, stats);
    // For a report in this category the user decides: unless the answer is yes, learning goes on
    // with whatever the tables hold, and the report is not thrown however severe it is.
    if (IsInCategory_hv(r, 0x20)) {
        bool3 dflt = 0;
        if (AskYesOrNoC_hv(-9091, 0, dflt, nullptr, "Do you want to halt entire operation?")) ThrowRept(Abort_rept_hv);
    } else if (Severe(r)) {
        ThrowRept(r);
    }

    std::vector<double> mi((size_t)N * N, 0.0);
    const int nc = classNode.getNumStates();
    // `t` follows the order in which the tables were built, so pair (k, l) is at k × (k − 1) / 2 +
    // l; (3, 1) is table 4. Both loop nests must change together.
    size_t t = 0;
    for (int k = 1; k < N; ++k)
        for (int l = 0; l < k; ++l, ++t) {
            const double h = CondMutualInfo(*owned[t], attrs[k]->getNumStates(), attrs[l]->getNumStates(), nc);
            mi[(size_t)k * N + l] = mi[(size_t)l * N + k] = h;
        }
    // `tables` only borrows these pointers, so it is emptied as soon as their owner has freed
    // them.
    owned.clear();
    tables.freeArr();
    strin_hv text;
    PrintMutInfo(text, mi.data(), attrs);
    const std::string matrix(text.data() ? text.data() : "", (size_t)std::max(text.num(), 0));
    Printf_hv("\n\nMutual Information\n%s\n\n", matrix.c_str());

    std::vector<LinkWeighted> links;
    // Pairs with no information, including those CondMutualInfo rounded to 0, offer no link. The
    // result can therefore be a forest, and an attribute may end up with the class as its only
    // parent.
    for (int k = 1; k < N; ++k)
        for (int l = 0; l < k; ++l)
            if (mi[(size_t)k * N + l] > 0) links.push_back({mi[(size_t)k * N + l], k, l});
    // A stable sort keeps links of equal weight in (k, l) order, so ties are settled the same way
    // on each run.
    std::stable_sort(links.begin(), links.end(),
                     [](const LinkWeighted& x, const LinkWeighted& y) { return CompareLinksWeighted(&x, &y) < 0; });

    vec_hv<vec_hv<int>> adjacency;
    adjacency.realloc_(N);
    for (int i = 0; i < N; ++i) adjacency.add(vec_hv<int>());
    vec_hv<int> labels;
    for (int i = 0; i < N; ++i) labels.add(0);
    // Label 0 means not linked yet; trees are numbered from 1.
    int nextLabel = 0;
    // Greedy spanning tree, heaviest link first. If (1,0), (2,1), (2,0) come in that order, the
    // first labels 0 and 1 as tree 1, the second brings 2 into it, and the third is dropped
    // because both ends already have label 1.
    for (const LinkWeighted& lk : links) {
        const int a = lk.a, b = lk.b;
        const int A = labels[a], B = labels[b];
        DPrintf_hv(1, "%4d %4d %13.5g  |  %3d  %3d\n", a, b, lk.weight, A, B);
        // Two attributes labelled 0 are both still single, not in one tree, hence the second test.
        if (A == B && A != 0) continue;   // would close a cycle
        // Merging two trees relabels all of b's tree, not just b; otherwise a later link inside
        // the merged tree would pass the cycle test.
        if (A != 0 && B != 0) PropagateLabel(A, b, adjacency, labels);
        else if (A != 0) labels[b] = A;
        else if (B != 0) labels[a] = B;
        else labels[a] = labels[b] = ++nextLabel;
        adjacency[a].add(b);
        adjacency[b].add(a);
    }
    DPrintf_hv(1, "\nBi-directional Spanning Tree\n");
    for (int i = 0; i < N; ++i)
        for (int j : adjacency[i]) DPrintf_hv(1, "%d -> %d\n", i, j);
    // Each tree of the forest from its lowest attribute.
    vec_hv<char> visited;
    // The flags are shared by all the calls, so each tree is oriented once. An attribute without
    // links is its own root.
    for (int i = 0; i < N; ++i) visited.add(0);
    for (int i = 0; i < N; ++i)
        if (!visited[i]) RemoveForwardLinks(i, adjacency, visited);
    DPrintf_hv(1, "\nParent Links\n");
    for (int i = 0; i < N; ++i)
        for (int j : adjacency[i]) DPrintf_hv(1, "%d <- %d\n", i, j);

    // A CPT has one row per parent configuration, so the old tables would not fit the new parents.
    for (Bnode_bn* a : attrs) (void)a->clearTables();
    (void)classNode.clearTables();
    // Every old link among them goes first, so that no new link can meet an
    // old one in a cycle.
    {
        BndList_bn none;
        (void)classNode.changePreds(none, nullptr, true, 2, 2, false);
    }
    // Parents outside the learned set are dropped here too.
    for (Bnode_bn* a : attrs) {
        BndList_bn none;
        (void)a->changePreds(none, nullptr, true, 2, 2, false);
    }
    // Each list now holds at most one attribute, its tree parent. The class comes first and has no
    // parents itself, so these links cannot form a cycle.
    for (int i = 0; i < N; ++i) {
        BndList_bn preds;
        preds.add(&classNode);
        for (int j : adjacency[i]) preds.add(attrs[j]);
        (void)attrs[i]->changePreds(preds, nullptr, true, 2, 2, false);
    }
    for (vec_hv<int>& v : adjacency) v.freeArr();
}

void LearnStructAsk(BndList_bn& nodes, const BndList_bn& targets, LearnWork* work) {
    int kept = 0;
    for (int i = 0; i < nodes.num(); ++i)
        if (nodes[i] && nodes[i]->kind != CONSTANT_NODE) nodes[kept++] = nodes[i];
    if (nodes.num() > 0) nodes.N = kept;
    if (nodes.num() == 0) ThrowRept(newerr_hv(-3555, "no >-node-s selected to learn structure of"));
    Bnet_bn& net = *nodes[0]->net;
    if (targets.num() != 1 || !targets[0])
        ThrowRept(newerr_hv(-3572, "you must select a single node to classify, or there must be a node-set named "
                                   "'target' containing only it"));
    Bnode_bn& classNode = *targets[0];
    // Counted over the whole net, to tell at the end whether the learning covered all of it.
    int natureCount = 0;
    for (Bnode_bn* nd : net.nodes)
        if (nd && (nd->kind == NATURE_NODE || nd->kind == DISCONNECTED_NODE)) ++natureCount;
    if (nodes.num() == 1 && nodes[0] == &classNode) {
        nodes.clear();
        for (Bnode_bn* nd : net.nodes)
            if (nd && (nd->kind == NATURE_NODE || nd->kind == DISCONNECTED_NODE)) nodes.add(nd);
    }
    std::unique_ptr<FileSpec_hv> file;
    if (work) {
        file.reset(GetStepCaseFile(work->control, work, LEARN_STRUCT_STEP, net.env));
    } else {
        LearnControl defaults;
        defaults.structFileChoice = "[ask]";
        file.reset(GetStepCaseFile(defaults, nullptr, LEARN_STRUCT_STEP, net.env));
    }
    BndList_bn columns;
    // The caseset gets every non-constant node of the net as a column, not just those being
    // learned.
    for (Bnode_bn* nd : net.nodes)
        if (nd && nd->kind != CONSTANT_NODE) columns.add(nd);
    // `release` gives up ownership, so `file` does not delete the specification when it goes out
    // of scope.
    std::unique_ptr<Caseset> caseset(NewCasesetFromFile(file.release(), columns, 1.0));
    IncorpStats stats;
    LearnTAN(classNode, nodes, *caseset, &stats);
    PrintStats(stats, " to learn the TAN structure of %d nodes.\n", stats.nodes);
    // The new layout is applied only if the list is as long as the net's count of nature and
    // disconnected nodes, has fewer than 30 nodes, and a hook is set.
    if (nodes.num() == natureCount && nodes.num() < 30 && VisualHooks.layoutAsTAN) VisualHooks.layoutAsTAN(nodes);
}

// The walks over the junction tree: which cliques send, the cliques whose
// tables hold ones upward, messages kept from subtrees that did not change,
// and the passes towards the root and back out.

#include "inference/propagate_internal.h"


void WriteOnesLeft(Clique_bn& c) {
    if (!c.onesLeft) return;
    c.onesLeft = false;
    const int nf = c.numFillLeft;
    c.numFillLeft = 0;
    if (nf == 0) {
        FillSlice(c, 1);
        return;
    }
    // The node tables as the fill would have multiplied them in, the first
    // copied; the floor comes out as it was set when they were left.
    c.prob.floor = 1;
    for (int f = 0; f < nf; ++f) {
        const Clique_bn::FillLeft_bn& t = c.fillLeft[(size_t)f];
        TableSlice_bn sl;
        sl.build(c, [&t](int m) { return t.strides[(size_t)m]; }, 0);
        if (f == 0) (void)MultiplyChecked<true>(c, sl, t.table, t.least);
        else (void)MultiplyChecked(c, sl, t.table, t.least);
    }
}

// Whether the probability table's held slice has a cell above 0.
bool HasMass(Clique_bn& c) {
    bool mass = false;
    const float* d = c.prob.data;
    ForSlice(c, [&](int i) { mass = mass || d[i] > 0; });
    return mass;
}

namespace {

thread_local std::vector<int> SendList;
thread_local std::vector<uint8_t> SendCollapsed;

// Holds the clique's neighbours at index other than `skip` whose message
// is not sent yet, listing them in SendList (and whether each had to be
// held anew in SendCollapsed).
void ListSends(Clique_bn& c, int skip) {
    SendList.clear();
    SendCollapsed.clear();
    for (int ni = 0; ni < (int)c.neighs.size(); ++ni) {
        if (ni == skip || c.msgflags[(size_t)ni]) continue;
        SendList.push_back(ni);
        SendCollapsed.push_back(HoldForMessage(c, ni) ? 1 : 0);
    }
}

void FinishSends(Clique_bn& c) {
    for (size_t i = 0; i < SendList.size(); ++i) FinishMessage(c, SendList[i], SendCollapsed[i] != 0, true);
}

// Whether the node's CPT rows each sum to 1 (to float rounding), read as
// they stand: then summing the node out of a product that holds its CPT
// leaves 1.  A node without a usable CPT is uniform, which sums to 1 too.
bool RowsSumToOne(const Bnode_bn& node) {
    if (!HasUsableCPT(node)) return true;
    const PotTable_bn* p = node.rel.probs;
    const int n = node.getNumStates();
    return p->factor == 1 && n > 0 && RowsOfOne(p->data, p->numEntries, n);
}

// RowsSumToOne as the fill of this propagation found it: from the scan of
// the node's table in slot `slot` of its home clique where that is the
// scan of this table.
bool RowsSumToOneAsFilled(const Bnode_bn& node, const Clique_bn& home, int slot) {
    if (!HasUsableCPT(node)) return true;
    const PotTable_bn* p = node.rel.probs;
    if (slot >= 0 && (size_t)slot < home.fillScans.size()) {
        const Clique_bn::FillScan_bn& s = home.fillScans[(size_t)slot];
        if (s.data == p->data && s.cells == p->numEntries && s.rowLength == node.getNumStates())
            return p->factor == 1 && s.rowsOne;
    }
    return RowsSumToOne(node);
}

// Per clique (by number), whether its message towards the root is 1 on
// every cell whatever its subtree's tables, so that it needn't be summed
// nor sent while the separator still holds the ones it was filled with.
// The message sums the product of the subtree's node tables over the
// members the subtree holds alone: when every such member has its CPT in
// the subtree (always: it is in no other clique), no member of the
// separator has its CPT there, no such member has evidence and every CPT
// there sums to 1 over its node, the members are summed out child before
// parent and each sum leaves 1.
void MarkOnesUp(Bnet_bn* net, std::vector<uint8_t>& onesUp, bool filledNow) {
    onesUp.assign((size_t)net->junctree.num(), 1);
    Clique_bn* root = Root(net);
    if (!root) return;
    // Cliques whose subtree holds evidence or a CPT that doesn't sum to 1:
    // with a clique, all the way to the root.
    thread_local std::vector<uint8_t> reached;
    reached.assign(onesUp.size(), 0);
    auto contains = [](const Clique_bn* c, Bnode_bn* x) { return c && c->indexOf(x) >= 0; };
    // Every clique on the way from c to the root (c included).
    auto markToRoot = [&](Clique_bn* c) {
        for (; c && !reached[(size_t)c->number]; c = c->up) reached[(size_t)c->number] = 1;
    };
    // Filled in this propagation, each node table's sums are known from
    // the fill's scans, taken in the fill's order (see
    // InitCliquesPotentials).
    thread_local std::vector<int> slots;
    slots.assign(onesUp.size(), 0);
    for (Bnode_bn* nd : net->nodes) {
        Clique_bn* h = nd->homecliq;
        if (!h || h->number < 0 || h->number >= (int)onesUp.size()) continue;
        int slot = -1;
        if ((nd->kind == NATURE_NODE || nd->kind == DISCONNECTED_NODE) && HasUsableCPT(*nd))
            slot = slots[(size_t)h->number]++;
        if (!filledNow) slot = -1;
        // A member of the separators from its home up to the topmost clique
        // holding it: the messages through them hold its CPT.
        Clique_bn* top = h;
        while (contains(top->up, nd)) {
            onesUp[(size_t)top->number] = 0;
            top = top->up;
        }
        const bool evidence = nd->calcval.state >= 0 || nd->calcval.hasLikeli();
        // Evidence on a member is in every message from the subtree of its
        // topmost clique on; a CPT that doesn't sum to 1 in every message
        // from the subtree of its home on.
        if (evidence) markToRoot(top);
        if (!reached[(size_t)h->number] && !RowsSumToOneAsFilled(*nd, *h, slot)) markToRoot(h);
    }
    for (size_t i = 0; i < onesUp.size(); ++i)
        if (reached[i]) onesUp[i] = 0;
    onesUp[(size_t)root->number] = 0;
}

thread_local std::vector<uint8_t> OnesUp;

// Notes as sent (the separator holding the ones it was filled with) the
// message of a clique whose message is 1 on every cell (MarkOnesUp): true
// when it is skipped.
bool SkipOnesUp(Clique_bn& c) {
    const int ni = c.upIndex;
    if (ni < 0 || c.msgflags[(size_t)ni] || (size_t)c.number >= OnesUp.size() || !OnesUp[(size_t)c.number]) return false;
    const Clique_bn& sep = *c.seps[(size_t)ni];
    if (!sep.onesMessage || sep.prob.factor != 1) return false;
    c.msgflags[(size_t)ni] = 1;
    return true;
}

// ---- Messages kept from subtrees ----

// Per clique (by number), for the propagation under way from freshly filled
// tables: whether no likelihood was multiplied into its table or any below
// it (known states are taken by holding them, which the fill does): 0 when
// one was, 2 when moreover no member of the subtree has a finding, 1
// otherwise; and a stamp of its subtree's fills and held states.  Empty
// when the tables were not filled afresh.
thread_local std::vector<uint8_t> Clean;
thread_local std::vector<uint64_t> SubtreeStamp;
// The same stamp of the subtree's fills alone (its held states left out).
thread_local std::vector<uint64_t> SubtreeFills;
// Per clique (by number), while the walk towards the root runs: whether
// neither its walk nor one below it moved its table's scale or lost a cell
// below the float range (a kept message sent again stands for such walks).
// Only then does the walk back out, taking the messages in together, make
// the same cells as the two walks would have.
thread_local std::vector<uint8_t> Steady;

void MarkClean(Bnet_bn* net, Clique_bn& root) {
    const size_t n = (size_t)net->junctree.num();
    Clean.assign(n, 1);
    SubtreeStamp.assign(n, 0);
    SubtreeFills.assign(n, 0);
    Steady.assign(n, 1);
    auto inRange = [n](const Clique_bn* c) { return c && c->number >= 0 && (size_t)c->number < n; };
    // Per node of the tree, whether it has a finding; a likelihood marks
    // its home clique.
    thread_local std::vector<uint8_t> found;
    found.assign(root.treeNodes.size(), 0);
    for (size_t i = 0; i < root.treeNodes.size(); ++i) {
        const Bnode_bn* nd = root.treeNodes[i];
        found[i] = nd->hasFinding();
        if (nd->calcval.hasLikeli() && inRange(nd->homecliq)) Clean[(size_t)nd->homecliq->number] = 0;
    }
    const std::vector<int>& held = root.treeHeld;
    const std::vector<Clique_bn*>& order = root.treeOrder;
    for (size_t i = order.size(); i-- > 0;) {
        Clique_bn& c = *order[i];
        if (!inRange(&c)) continue;
        uint8_t clean = Clean[(size_t)c.number] ? 2 : 0;
        // The states its members are held at (the fill zeroed the rest).
        uint64_t stamp = c.fillStamp, fills = c.fillStamp;
        for (int m = 0; m < c.num(); ++m) {
            const int at = (size_t)m < c.memberAt.size() ? c.memberAt[(size_t)m] : -1;
            const bool known = at >= 0 && (size_t)at < held.size();
            stamp = MixStamp(stamp, known ? (uint64_t)(int64_t)held[(size_t)at] : ~0ull);
            if (clean == 2 && (!known || found[(size_t)at])) clean = 1;
        }
        for (size_t j = 0; j < c.neighs.size(); ++j) {
            const Clique_bn* child = c.neighs[j];
            if ((int)j == c.upIndex) continue;
            if (!inRange(child)) {
                clean = 0;
                continue;
            }
            clean = std::min(clean, Clean[(size_t)child->number]);
            stamp = MixStamp(stamp, SubtreeStamp[(size_t)child->number]);
            fills = MixStamp(fills, SubtreeFills[(size_t)child->number]);
        }
        Clean[(size_t)c.number] = clean;
        SubtreeStamp[(size_t)c.number] = stamp;
        SubtreeFills[(size_t)c.number] = fills;
    }
}

bool IsClean(const Clique_bn& c) {
    return c.number >= 0 && (size_t)c.number < Clean.size() && Clean[(size_t)c.number];
}

// Sends again the message kept from the clique's subtree (as FinishMessage
// would have sent it, the clique's own messages in staying pending for its
// walk back out): true when the subtree is clean and its fills and held
// states are those the message was made from.
bool SendKept(Clique_bn& c) {
    const int ni = c.upIndex;
    if (!SendKeptMessages || ni < 0 || !IsClean(c)) return false;
    Clique_bn& sep = *c.seps[(size_t)ni];
    const KeptMessage_bn* pm = sep.kept.get();
    if (!pm || pm->stamp != SubtreeStamp[(size_t)c.number] || (int)pm->message.size() != sep.prob.size ||
        !sep.onesMessage || sep.prob.factor != 1)
        return false;
    const bool collapsed = HoldForMessage(c, ni);
    // The kept cells serve as the ratio, and as the old message the way
    // back out divides by.
    sep.oldAt = pm->message.data();
    sep.onesMessage = false;
    sep.prob.factor = pm->sepFactor;
    Clique_bn& target = *c.neighs[(size_t)ni];
    const int bi = c.backIndex[(size_t)ni];
    target.pending.push_back({bi, pm->least, pm->factor, pm->top, pm->message.data()});
    c.msgflags[(size_t)ni] = 1;
    if (pm->ones && !collapsed) return true;
    for (size_t j = 0; j < target.msgflags.size(); ++j)
        if ((int)j != bi) target.msgflags[j] = 0;
    target.status = CLIQ_NEWS;
    return true;
}

// Keeps the message the clique just sent up (FinishMessage, deferred) when
// its subtree is clean and steady and the message plain; a kept message
// stays when the subtree isn't clean.
void KeepSent(Clique_bn& c, int ni, const MessageNote_bn& note, bool steady) {
    if (!IsClean(c)) return;
    for (size_t j = 0; j < c.neighs.size() && steady; ++j)
        if ((int)j != c.upIndex) steady = Steady[(size_t)c.neighs[j]->number] != 0;
    Steady[(size_t)c.number] = steady;
    Clique_bn& sep = *c.seps[(size_t)ni];
    const Clique_bn& target = *c.neighs[(size_t)ni];
    // A message from a subtree without findings is what most later rounds
    // can send again.  One made under findings is kept only where none is
    // kept from the same node tables: those findings may come again, but
    // copying every such message would cost more than the rare reuse.
    const bool findingFree = Clean[(size_t)c.number] == 2;
    const uint64_t fills = SubtreeFills[(size_t)c.number];
    if (!findingFree && sep.kept && sep.kept->fills == fills) return;
    if (!note.plain || !steady || target.pending.empty()) {
        sep.kept.reset();
        return;
    }
    const PendingMsg_bn& p = target.pending.back();
    try {
        if (!sep.kept) sep.kept = std::make_unique<KeptMessage_bn>();
        KeptMessage_bn& pm = *sep.kept;
        pm.message.assign(sep.prob.data, sep.prob.data + sep.prob.size);
        pm.least = p.least;
        pm.factor = p.factor;
        pm.top = p.top;
        pm.sepFactor = sep.prob.factor;
        pm.ones = note.ones;
        pm.stamp = SubtreeStamp[(size_t)c.number];
        pm.fills = fills;
    } catch (const std::bad_alloc&) {
        // Only a saving lost: the subtree is walked again next time.
        sep.kept.reset();
    }
}

// UpdateCliques by sums without utilities: each clique's table is walked
// once towards the root (the messages from its children multiplied in,
// its marginal towards its parent added up) and once back out (its
// parent's message multiplied in, its marginals towards its children
// added up).  The messages, their order and their products are those of
// sending them one at a time.
int UpdateCliquesFused(Bnet_bn* net, Clique_bn& root, bool filledNow) {
    const std::vector<Clique_bn*>& order = root.treeOrder;
    // From freshly filled tables, a subtree without likelihoods sends the
    // message it sent the last time its fills and held states were the
    // same, instead of being walked.
    if (filledNow) MarkClean(net, root);
    else Clean.clear();
    for (size_t i = order.size(); i-- > 1;) {
        Clique_bn& c = *order[i];
        const int ni = c.upIndex;
        // Its messages in are multiplied in by its walk back out.
        if (SkipOnesUp(c)) continue;
        if (c.msgflags[(size_t)ni]) {
            MultiplyPendingAndMarginals(c, nullptr, 0);
            continue;
        }
        if (SendKept(c)) continue;
        const bool collapsed = HoldForMessage(c, ni);
        // The factor the walk gives the table unless it moves its scale.
        double factor = c.prob.factor;
        for (const PendingMsg_bn& p : c.pending) factor *= p.factor;
        const bool lostBefore = !c.treeRoot || c.treeRoot->lostMass;
        BindSums(c, &ni, 1);
        MultiplyPendingAndMarginals(c, &ni, 1);
        const bool steady = !lostBefore && !c.treeRoot->lostMass && factor > 0 && factor < HUGE_VAL &&
                            c.prob.factor == factor;
        MessageNote_bn note;
        FinishMessage(c, ni, collapsed, true, &note);
        KeepSent(c, ni, note, steady);
    }
    ListSends(root, -1);
    BindSums(root, SendList.data(), (int)SendList.size());
    MultiplyPendingAndMarginals(root, SendList.data(), (int)SendList.size());
    const double total = SliceSum(root);
    // Findings of vanishing but real probability: no update can be told
    // apart from a failed one from here on, so the caller starts afresh.
    if (total == 0 && root.prob.factor == 0 && HasMass(root)) return -12;
    net->probFindings = total;
    FinishSends(root);
    for (size_t i = 1; i < order.size(); ++i) {
        Clique_bn& c = *order[i];
        ListSends(c, c.upIndex);
        BindSums(c, SendList.data(), (int)SendList.size());
        MultiplyPendingAndMarginals(c, SendList.data(), (int)SendList.size());
        FinishSends(c);
    }
    for (Clique_bn* c : net->junctree) c->status = CLIQ_QUIET;
    return total == 0 ? -11 : 0;
}

}  // namespace

// Passes messages towards the root and back out; returns 1 when no clique
// had news, 0 when done, -11 when the root's total came out 0, -12 when it
// came out 0 only because the product of the scale factors fell below the
// double range (the cells themselves are kept in range).
int UpdateCliques(Bnet_bn* net, bool filledNow) {
    Clique_bn* root = Root(net);
    if (!root) return 1;
    bool news = false;
    for (Clique_bn* c : net->junctree) news = news || c->status == CLIQ_NEWS;
    if (!news) return 1;
    const bool byMax = net->mpeMode;
    const std::vector<Clique_bn*>& order = root->treeOrder;
    // By sums without utilities, messages that are 1 on every cell are not
    // made.
    const bool sums = !byMax && !root->util.data;
    if (sums) MarkOnesUp(net, OnesUp, filledNow);
    else OnesUp.clear();
    // Sums without utilities go one walk per clique and direction; maxima
    // and decision nets message by message.
    if (sums) return UpdateCliquesFused(net, *root, filledNow);
    // The utility half of a message works on copies of the sending clique's
    // tables (three doubles per cell): when those of the largest clique that
    // sends cannot be had under the memory limit, no message is passed and
    // the tables stay as they are.
    if (root->util.data) {
        double cells = 0;
        for (Clique_bn* c : net->junctree)
            if (c->util.data && !c->neighs.empty() && c->prob.size > cells) cells = c->prob.size;
        if (!WorkingMemoryFits(24.0 * cells)) {
            newerr_mem_hv(-2367, 4.0 * cells, "for clique updating");
            return -5;
        }
    }
    for (size_t i = order.size(); i-- > 1;) {
        Clique_bn* c = order[i];
        if (SkipOnesUp(*c)) continue;
        SendMessage(*c, c->upIndex, byMax);
    }
    double total = SliceSum(*root);
    // Findings of vanishing but real probability: no update can be told
    // apart from a failed one from here on, so the caller starts afresh.
    if (total == 0 && root->prob.factor == 0 && HasMass(*root)) return -12;
    if (root->util.data) {
        double eu = 0;
        RootTotals(*root, total, eu);
        net->expUtility = eu;
    }
    net->probFindings = total;
    for (size_t i = 1; i < order.size(); ++i) {
        Clique_bn* c = order[i];
        SendMessage(*c->up, c->backIndex[(size_t)c->upIndex], byMax);
    }
    for (Clique_bn* c : net->junctree) c->status = CLIQ_QUIET;
    return total == 0 ? -11 : 0;
}

// Undo records, the ring list, groups, and the limits of a net's history.
#include "model/undo.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/errors.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/dagorder.h"

// ---- The ring list -----------------------------------------------------------------

UndoList::UndoList(int size) {
    ASSERT_hv(size >= 0);
    ASSERT_hv(size < INT_MAX);
    cap_ = size + 1;
}

UndoList::UndoList(UndoList& other, int n) {
    ASSERT_hv(n >= 0 && n <= other.num());
    cap_ = n + 1;
    if (n == 0) return;
    recs_ = new UndoRec_hv*[(size_t)cap_];
    // Popping gives the newest first, so fill from the back.
    for (int i = n - 1; i >= 0; --i) {
        UndoRec_hv* rec = other.pop();
        recs_[i] = rec;
        total_ += rec->getMemSize();
    }
    end_ = n;
    cursor_ = n;
}

UndoList::~UndoList() {
    delete[] recs_;
}

UndoRec_hv* UndoList::at(int age) const {
    ASSERT_hv(age >= 0 && age < num());
    int pos = end_ - 1 - age;
    if (pos < 0) pos += cap_;
    return recs_[pos];
}

int64_t UndoList::countMemory() {
    while (cursor_ != end_) {
        total_ += recs_[cursor_]->getMemSize();
        cursor_ = step(cursor_);
    }
    return total_;
}

void UndoList::push(UndoRec_hv* rec) {
    if (!recs_) recs_ = new UndoRec_hv*[(size_t)cap_];
    recs_[end_] = rec;
    end_ = step(end_);
    if (end_ == front_) {
        // Full: the slot just written is the one that must stay empty.
        end_ = back(end_);
        doubleSize();
        recs_[end_] = rec;
        end_ = step(end_);
    }
}

UndoRec_hv* UndoList::pop() {
    if (empty()) return nullptr;
    const bool counted = cursor_ == end_;
    end_ = back(end_);
    UndoRec_hv* rec = recs_[end_];
    if (counted) {
        total_ -= rec->getMemSize();
        cursor_ = end_;
    }
    if (empty()) total_ = 0;
    return rec;
}

UndoRec_hv* UndoList::popBack() {
    if (empty()) return nullptr;
    UndoRec_hv* rec = recs_[front_];
    if (cursor_ == front_) cursor_ = step(cursor_);
    else total_ -= rec->getMemSize();
    front_ = step(front_);
    if (empty()) total_ = 0;
    return rec;
}

int UndoList::findUndo(const UndoRec_hv* rec) const {
    const int n = num();
    for (int age = 0; age < n; ++age)
        if (at(age) == rec) return age;
    return -1;
}

int UndoList::getFrontN(int n) const {
    if (n >= num()) return front_;
    int pos = end_ - n;
    if (pos < 0) pos += cap_;
    return pos;
}

void UndoList::reverseList() {
    countMemory();
    int n = num();
    if (n < 2) return;
    int i = front_, j = back(end_);
    for (int k = 0; k < n / 2; ++k) {
        std::swap(recs_[i], recs_[j]);
        i = step(i);
        j = back(j);
    }
}

void UndoList::doubleSize() {
    countMemory();
    const int num_elems = num();
    const int len = cap_;
    ASSERT_hv(num_elems < len);
    ASSERT_hv(len != 0);
    if (len > INT_MAX / 2) ThrowRept(VecOver_rept_hv);
    UndoRec_hv** grown = new UndoRec_hv*[(size_t)len * 2];
    int pos = front_;
    for (int i = 0; i < num_elems; ++i) {
        grown[i] = recs_[pos];
        pos = step(pos);
    }
    delete[] recs_;
    recs_ = grown;
    cap_ = len * 2;
    front_ = 0;
    end_ = num_elems;
    cursor_ = num_elems;
}

int UndoList::determineDiscards(int64_t amount, int keep) {
    const int64_t remv_amt = amount;
    ASSERT_hv(remv_amt >= 0);
    if (remv_amt == 0) return -1;
    const int limit = getFrontN(keep < 0 ? 0 : keep);
    if (front_ == limit) return -1;
    if (recs_[front_]->status == OPEN_UNDO_GROUP) return -1;
    int pos = front_;
    int64_t sum = 0;
    for (;;) {
        sum += recs_[pos]->getMemSize();
        if (sum >= remv_amt) break;
        int next = step(pos);
        if (next == limit || recs_[next]->status == OPEN_UNDO_GROUP) break;
        pos = next;
    }
    int newer = end_ - 1 - pos;
    if (newer < 0) newer += cap_;
    return newer;
}

void UndoList::MoveList(UndoList& dst, UndoList& src) {
    while (UndoRec_hv* rec = src.popBack()) dst.push(rec);
}

void UndoList::DeleteAllReverse(UndoList& list) {
    // Take the records out first, so that a record's destructor never sees
    // the list half emptied.
    while (!list.empty()) {
        UndoRec_hv* rec = list.recs_[list.front_];
        list.front_ = list.step(list.front_);
        DeleteUndoRec(rec);
    }
    list.front_ = list.end_ = list.cursor_ = 0;
    list.total_ = 0;
}

// ---- Records -------------------------------------------------------------------

UndoRec_hv::UndoRec_hv(int code_) : code(code_), tick(NextTik_hv()) {}

UndoRec_hv::~UndoRec_hv() {
    if (members) {
        UndoList::DeleteAllReverse(*members);
        delete members;
    }
}

int64_t UndoRec_hv::getMemSize() {
    return members ? memsize + members->countMemory() : memsize;
}

void DeleteUndoRec(UndoRec_hv* rec) {
    if (!rec) return;
    if (rec->status == OPEN_UNDO_GROUP) {
        rec->status = ABORTED_UNDO_GROUP;
        return;
    }
    delete rec;
}

void UndoRec_hv::endUndoGroup(UndoList& list) {
    if (status == CLOSED_UNDO_GROUP) return;
    if (status == ABORTED_UNDO_GROUP) {
        delete this;
        return;
    }
    const int n = list.findUndo(this);
    ASSERT_hv(n != -1);
    // Make the members list before anything leaves the list, so that a
    // failed allocation leaves the group as it was.
    UndoList* taken = new UndoList(list, n);
    UndoRec_hv* th = list.pop();
    ASSERT_hv(th == this);
    list.push(this);   // cannot grow: a position was just freed
    members = taken;
    status = CLOSED_UNDO_GROUP;
}

UndoRecBN_bn::UndoRecBN_bn(int code_, NetUndos_bn& undos_, Bnet_bn* net_, Bnode_bn* node_)
    : UndoRec_hv(code_), net(net_), node(node_), undos(&undos_) {
    savedStamp = undos_.modelStamp ? *undos_.modelStamp : 0;
    if (net) {
        orderState = net->nodeOrderState;
        netWhen = net->docn.whenchanged;
        netWho = net->docn.whochanged;
    }
    if (node) {
        nodeWhen = node->docn.whenchanged;
        nodeWho = node->docn.whochanged;
    }
}

UndoRecBN_bn::~UndoRecBN_bn() {
    UndoList::DeleteAllReverse(vnStuff);
}

int64_t UndoRecBN_bn::getMemSize() {
    return UndoRec_hv::getMemSize() + vnStuff.countMemory() + 8 * (int64_t)nodeOrder.capacity() +
           16 * (int64_t)chanceKinds.capacity();
}

void KeepNodeOrderForUndo(Bnet_bn& net, const BndList_bn& next) {
    if (!net.undoer.records() || net.undoer.undos.empty() || net.undoer.nowUndoing) return;
    auto* rec = static_cast<UndoRecBN_bn*>(net.undoer.undos.newest());
    if (!rec->nodeOrder.empty()) return;
    bool same = next.num() == net.nodes.num();
    for (int i = 0; i < next.num() && same; ++i) same = next[i] == net.nodes[i];
    if (same) return;
    rec->nodeOrder.assign(net.nodes.arr, net.nodes.arr + net.nodes.num());
}

void KeepChanceForUndo(Bnet_bn& net, Bnode_bn& node, int next) {
    if (node.rel.chance == next) return;
    if (!net.undoer.records() || net.undoer.undos.empty() || net.undoer.nowUndoing) return;
    auto* rec = static_cast<UndoRecBN_bn*>(net.undoer.undos.newest());
    rec->chanceKinds.emplace_back(&node, (int)node.rel.chance);
}

void UndoRecBN_bn::exchangeSettled(bool undoing) {
    exchangeNodeOrder();
    // Newest first when undoing, so that each node ends with the kind it
    // had before the first save; oldest first when redoing.
    auto swapKind = [](std::pair<Bnode_bn*, int>& kept) {
        Reln_bn& rel = kept.first->rel;
        const int now = rel.chance;
        rel.chance = kept.second;
        kept.second = now;
    };
    if (undoing)
        for (auto it = chanceKinds.rbegin(); it != chanceKinds.rend(); ++it) swapKind(*it);
    else
        for (auto& kept : chanceKinds) swapKind(kept);
}

void UndoRecBN_bn::exchangeOrderState(int now) {
    if (!net) return;
    const int kept = orderState;
    orderState = now;
    if (kept == net->nodeOrderState) return;
    if (kept == 0 || !KeepOrderAsItStands(*net)) net->nodeOrderState = 0;
}

void UndoRecBN_bn::exchangeNodeOrder() {
    if (!net || nodeOrder.empty()) return;
    std::vector<Bnode_bn*> now(net->nodes.arr, net->nodes.arr + net->nodes.num());
    const int64_t inNet = net->newKlabel(), placed = net->newKlabel();
    for (Bnode_bn* nd : now) nd->klabel = inNet;
    BndList_bn order;
    order.realloc_((int)now.size());
    for (Bnode_bn* nd : nodeOrder)
        if (nd->klabel == inNet) {
            nd->klabel = placed;
            order.add(nd);
        }
    for (Bnode_bn* nd : now)
        if (nd->klabel == inNet) order.add(nd);
    bool same = true;
    for (int i = 0; i < order.num() && same; ++i) same = order[i] == now[(size_t)i];
    if (!same) {
        net->setNodes_(order);
        net->nodeOrderState = 0;
    }
    nodeOrder.swap(now);
}

bool PushVNStuff(UndoRecBN_bn* rec, UndoRec_hv* vn) {
    if (!rec || !vn) return false;
    rec->vnStuff.push(vn);
    return true;
}

void MoveIntoVNStuff(UndoRecBN_bn* rec, UndoList& list) {
    if (!rec) return;
    UndoList::MoveList(rec->vnStuff, list);
}

void ReverseVNStuff(UndoRecBN_bn* rec) {
    if (!rec) return;
    rec->vnStuff.reverseList();
}

undo_BnetGroup::undo_BnetGroup(int code_, NetUndos_bn& undos_, Bnet_bn* net_)
    : UndoRecBN_bn(code_, undos_, net_, nullptr) {
    memsize = UNDO_GROUP_SIZE;
}

undo_BnetGroup* StartUndoGroup(NetUndos_bn* undos, Bnet_bn* net, int code) {
    if (!undos || !undos->records()) return nullptr;
    undo_BnetGroup* group = NewUndoRec<undo_BnetGroup>(code, *undos, net);
    if (group) group->status = OPEN_UNDO_GROUP;
    return group;
}

OneUndoStep::OneUndoStep(Bnet_bn* net) : net_(net), since_(NextTik_hv()) {}

OneUndoStep::~OneUndoStep() {
    if (!net_ || !net_->undoer.records()) return;
    UndoList& list = net_->undoer.undos;
    int n = 0;
    while (n < list.num() && list.at(n)->tick > since_) {
        // A group still open belongs to a caller outside this one.
        if (list.at(n)->status == OPEN_UNDO_GROUP || list.at(n)->status == ABORTED_UNDO_GROUP) return;
        ++n;
    }
    // The call's steps of the drawings (a link the call laid anew or took
    // away) belong to the same step.
    std::vector<UndoList*> visual;
    if (net_->undoer.visualLists) net_->undoer.visualLists(visual);
    int drawn = 0;
    for (UndoList* l : visual)
        for (int age = 0; age < l->num() && l->at(age)->tick > since_; ++age) ++drawn;
    if (n == 0 || n + drawn < 2) return;
    auto* first = static_cast<UndoRecBN_bn*>(list.at(n - 1));
    std::unique_ptr<undo_BnetGroup> group;
    try {
        group.reset(new undo_BnetGroup(first->code, net_->undoer, net_));
        // The group stands where its first record stood on the time line,
        // and puts back what the net was before it.
        group->tick = first->tick;
        group->savedStamp = first->savedStamp;
        group->netWhen = first->netWhen;
        group->netWho = first->netWho;
        // The drawings' records, oldest first, as a group keeps its visual
        // records (each is still on its list until nothing can fail).
        std::vector<UndoRec_hv*> steps;
        steps.reserve((size_t)drawn);
        for (UndoList* l : visual)
            for (int age = 0; age < l->num() && l->at(age)->tick > since_; ++age) steps.push_back(l->at(age));
        std::sort(steps.begin(), steps.end(),
                  [](const UndoRec_hv* a, const UndoRec_hv* b) { return a->tick < b->tick; });
        for (UndoRec_hv* r : steps) group->vnStuff.push(r);
        UndoList* members = new UndoList(list, n);
        for (UndoList* l : visual)
            while (!l->empty() && l->newest()->tick > since_) l->pop();
        list.push(group.get());   // cannot grow: n >= 1 positions were just freed
        group->members = members;
        group->status = CLOSED_UNDO_GROUP;
        group.release();
    } catch (...) {
        // Left as separate records: each still undoes its own part.  The
        // group gives up the drawings' records it was handed (their lists
        // still hold them).
        if (group)
            while (!group->vnStuff.empty()) group->vnStuff.pop();
    }
}

void EndUndoGroup(undo_BnetGroup* group) {
    if (!group) return;
    if (group->status == ABORTED_UNDO_GROUP) {
        delete group;
        return;
    }
    // An open group is closed even while the net is being built: left open
    // it would stop every later trim.
    group->endUndoGroup(group->undos->undos);
}

// ---- The undo machinery of a net -------------------------------------------------

NetUndos_bn::~NetUndos_bn() {
    UndoList::DeleteAllReverse(redos);
    UndoList::DeleteAllReverse(undos);
}

void NetUndos_bn::copyLimits(const NetUndos_bn& src) {
    countLimit = src.countLimit;
    memoryLimit = src.memoryLimit;
    recording = countLimit != 0 || memoryLimit != 0;
}

namespace {

// The tick of the newest step to drop so that the steps dropped, oldest
// first across `lists` (merged by tick), free at least `amount` bytes while
// the `keep` newest steps and every open group (with all that is newer)
// stay; MinTik when nothing is to go.  At least one step goes when any may.
int64_t CutOnTimeLine(const std::vector<UndoList*>& lists, int64_t amount, int keep) {
    if (amount <= 0) return MinTik;
    int total = 0;
    for (const UndoList* l : lists) total += l->num();
    int mayGo = total - (keep < 0 ? 0 : keep);
    std::vector<int> taken(lists.size(), 0);   // records passed in each list, from its oldest
    int64_t cut = MinTik, sum = 0;
    while (mayGo-- > 0) {
        size_t best = lists.size();
        int64_t bestTick = MaxTik;
        for (size_t k = 0; k < lists.size(); ++k) {
            const int n = lists[k]->num();
            if (taken[k] >= n) continue;
            const int64_t t = lists[k]->at(n - 1 - taken[k])->tick;
            if (best == lists.size() || t < bestTick) {
                best = k;
                bestTick = t;
            }
        }
        if (best == lists.size()) break;
        UndoRec_hv* rec = lists[best]->at(lists[best]->num() - 1 - taken[best]);
        if (rec->status == OPEN_UNDO_GROUP) break;
        ++taken[best];
        cut = rec->tick;
        sum += rec->getMemSize();
        if (sum >= amount) break;
    }
    return cut;
}

}  // namespace

void NetUndos_bn::clearRedosAndExcessUndos(int64_t bytes) {
    if (!records()) {
        discardOldUndosAndAllRedos(MaxTik);
        return;
    }
    // The net's steps and its drawings' share one time line and one limit.
    std::vector<UndoList*> lists{&undos};
    if (visualLists) visualLists(lists);
    int64_t total = 0;
    for (UndoList* l : lists) total += l->countMemory();
    const double over = (double)bytes + (double)total - memoryLimit;
    // Truncated toward zero; beyond the 64-bit range it is simply huge.
    const int64_t excess = over >= 9.2e18 ? INT64_MAX : over <= 0 ? 0 : (int64_t)over;
    const int keep = countLimit - 1 > 0 ? countLimit - 1 : 0;
    discardOldUndosAndAllRedos(CutOnTimeLine(lists, excess, keep));
}

void NetUndos_bn::discardOldUndosAndAllRedos(int64_t tick) {
    if (discardVisual) discardVisual(tick);
    UndoList::DeleteAllReverse(redos);
    while (!undos.empty() && undos.oldest()->tick <= tick) DeleteUndoRec(undos.popBack());
}

bool NetUndos_bn::setUndoing(bool on) {
    const bool was = recording;
    if (!on && was) discardOldUndosAndAllRedos(MaxTik);
    if (on && countLimit == 0 && memoryLimit == 0) {
        newerr_hv(-3595,
                  "can't turn on undoing, because both the number of undos and the amount of undo memory are "
                  "set to zero");
        return was;
    }
    recording = on;
    return was;
}

bool NetUndos_bn::setUndoingXXX(bool on) {
    const bool was = recording;
    recording = on;
    return was;
}

void NetUndos_bn::setNumUndos(int count, double memory) {
    const double memory_limit = memory;
    ASSERT_hv(memory_limit == std::floor(memory_limit));
    ASSERT_hv(count >= -1 && memory_limit >= -1);
    const int oldCount = countLimit;
    const double oldMemory = memoryLimit;
    if (count != -1) countLimit = count;
    if (memory != -1) memoryLimit = memory;
    setUndoing(countLimit != 0 || memoryLimit != 0);
    if (countLimit < oldCount || memoryLimit < oldMemory) clearRedosAndExcessUndos(0);
}

bool NetUndos_bn::enter(UndoRecBN_bn* rec) {
    clearRedosAndExcessUndos(rec->getMemSize());
    if (!records()) return false;
    undos.push(rec);
    return true;
}

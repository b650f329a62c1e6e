// Adding nodes to a net and removing them, and the record that undoes both.
#include "editing/addnodes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/env.h"
#include "core/errors.h"
#include "editing/setters.h"
#include "foundation/HashTable.h"
#include "foundation/numparse.h"
#include "model/bnet.h"
#include "model/links.h"
#include "model/nodesets.h"
#include "model/ownedhooks.h"
#include "model/stubs.h"
#include "model/visualhooks.h"

namespace {

void SwapLists(BndList_bn& a, BndList_bn& b) {
    std::swap(a.arr, b.arr);
    std::swap(a.N, b.N);
    std::swap(a.cap, b.cap);
}

// Moves the storage of `from` into `to` (which is freed first); `from` is
// left empty.
void TakeList(BndList_bn& to, BndList_bn& from) {
    to.freeArr();
    SwapLists(to, from);
}

// Frees nodes that no net holds any more: their tables first, so that no
// node goes while the table of another still names it.
void FreeHeldNodes(BndList_bn& nodes) {
    ClearNodeRelns(nodes);
    for (Bnode_bn*& node : nodes) {
        delete node;
        node = nullptr;
    }
    nodes.freeArr();
}

// The labels of a list's nodes, written back when it goes (the list itself
// may move into a record meanwhile, so the nodes are copied).
class LabelKeeper {
public:
    explicit LabelKeeper(const BndList_bn& list) {
        for (Bnode_bn* node : list)
            if (node) kept_.emplace_back(node, node->klabel);
    }
    ~LabelKeeper() { restore(); }
    void restore() {
        for (auto& [node, label] : kept_) node->klabel = label;
        kept_.clear();
    }
    LabelKeeper(const LabelKeeper&) = delete;
    LabelKeeper& operator=(const LabelKeeper&) = delete;

private:
    std::vector<std::pair<Bnode_bn*, int64_t>> kept_;
};

// Whether a constant node is among the list: then the names the net's
// equations read have changed.
void NoteConstants(Bnet_bn& net, const BndList_bn& list) {
    for (const Bnode_bn* node : list)
        if (node && node->kind == CONSTANT_NODE) {
            net.constantNamesChanged();
            return;
        }
}

// The message of a report, copied (the report is about to be reworded).
std::string MessageOf(const rept_hv* r) {
    return r && r->mesg ? std::string(r->mesg) : std::string();
}

// The drawing follows the nodes: see VisualHooks_bn.
void TakeOutVisual(UndoRecBN_bn& rec, const BndList_bn& nodes) {
    if (VisualHooks.takeOutVisual) VisualHooks.takeOutVisual(rec, nodes);
}

void DrawNewNodes(Bnet_bn& net, UndoRecBN_bn& rec, const BndList_bn& nodes, int style, const double* point) {
    if (VisualHooks.drawNewNodes) VisualHooks.drawNewNodes(net, rec, nodes, style, point);
}

void PutBackVisual(UndoRecBN_bn& rec) {
    if (VisualHooks.putBackVisual) VisualHooks.putBackVisual(rec);
}

// Takes every entry naming one of the nodes labelled `label` out of the
// inherit lists of the net's other nodes, so that no node points at one
// that is no longer in the net.  The entries go to `saved` in the order
// they were taken, which PutBackInherits walks backwards.
void TakeOutOfInherits(Bnet_bn& net, int64_t label, std::vector<undo_BnodeAddNodes::InheritEntry>& saved) {
    saved.clear();
    // Most nets have no inherit lists: removing a node from them must not
    // walk every node.
    if (!net.mayHoldInherits) return;
    for (Bnode_bn* holder : net.nodes) {
        if (!holder || holder->klabel == label) continue;
        BndList_bn& list = holder->inherits;
        for (int i = list.num() - 1; i >= 0; --i)
            if (list[i] && list[i]->klabel == label) {
                saved.push_back({holder, i, list[i]});
                list.removeAt(i);
            }
    }
}

// Takes the nodes of `gone` (each labelled `label`) out of the net's list,
// keeping the order of the rest.  A few nodes are found by their pointers,
// so that deleting one node reads no other node's record; many at once are
// told by their labels in one pass.
void RemoveFromNodeList(BndList_bn& nodes, const BndList_bn& gone, int64_t label) {
    if (gone.num() > 8) {
        nodes.removeLabeled(label);
        return;
    }
    for (const Bnode_bn* node : gone) {
        const int i = nodes.indexOf(node);
        if (i >= 0) nodes.removeAt(i);
    }
}

// Puts the entries TakeOutOfInherits took back where they were.
void PutBackInherits(std::vector<undo_BnodeAddNodes::InheritEntry>& saved) {
    for (size_t k = saved.size(); k-- > 0;) {
        const undo_BnodeAddNodes::InheritEntry& e = saved[k];
        BndList_bn& list = e.holder->inherits;
        list.insert(e.index <= list.num() ? e.index : list.num(), e.from);
    }
    saved.clear();
}

}  // namespace

// ---- The record ------------------------------------------------------------------------------

undo_BnodeAddNodes::undo_BnodeAddNodes(Bnet_bn& net, int cd, BndList_bn& list)
    : UndoRecBN_bn(cd, net.undoer, &net, nullptr) {
    TakeList(nodes, list);
    SwapLists(order, net.elimOrder);
    net.elimOrder.freeArr();
    net.elimOrder.setUndef();
    if (cd == UNDO_REMOVE_NODES_CODE) {
        // The removed nodes are still in the list; their labels are the
        // remover's to restore.
        const int64_t label = net.newKlabel();
        for (Bnode_bn* node : nodes) node->klabel = label;
        for (int i = 0; i < net.nodes.num(); ++i)
            if (net.nodes[i]->klabel == label) places.emplace_back(i, net.nodes[i]);
    }
    memsize = estimate();
}

int64_t undo_BnodeAddNodes::estimate() const {
    int64_t size = 176 + 8LL * nodes.capacity() + 8LL * order.capacity();
    if (!nodesets.arr) return size;
    for (const BndList_bn& m : nodesetMembers) size += 8LL * m.capacity();
    return size + 16LL * (int64_t)nodesetMembers.capacity() + 8LL * nodesets.capacity();
}

undo_BnodeAddNodes::~undo_BnodeAddNodes() {
    if (code == UNDO_REMOVE_NODES_CODE) FreeHeldNodes(nodes);
    order.freeArr();
    nodesets.freeArr();
    for (BndList_bn& m : nodesetMembers) m.freeArr();
}

void undo_BnodeAddNodes::saveNodesets(int64_t label) {
    for (nodeset_bn* ns : net->nodesets)
        if (ns && ns->klabel == label) {
            nodesets.add(ns);
            nodesetMembers.emplace_back(ns->members);
        }
    memsize = estimate();
}

void undo_BnodeAddNodes::swapNodesetMembers() {
    for (int i = 0; i < nodesets.num(); ++i) nodesets[i]->setNodes(nodesetMembers[(size_t)i], true);
}

// The nodes back at the positions they had in the net's node list (they
// were appended); the other nodes keep their order.
void undo_BnodeAddNodes::putBackInPlace() {
    if (places.empty()) return;
    const int64_t label = net->newKlabel();
    for (const auto& p : places) p.second->klabel = label;
    BndList_bn order;
    order.realloc_(net->nodes.num());
    size_t next = 0;
    for (Bnode_bn* node : net->nodes) {
        if (node->klabel == label) continue;
        while (next < places.size() && places[next].first <= order.num()) order.add(places[next++].second);
        order.add(node);
    }
    while (next < places.size()) order.add(places[next++].second);
    if (order.num() != net->nodes.num()) return;   // not the nodes it removed
    net->setNodes_(order);
}

void undo_BnodeAddNodes::undo() {
    if (code == UNDO_ADD_NODES_CODE) {
        swapNodesetMembers();
        rept_hv* r = net->removeNodes(nodes, this);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
        SwapLists(order, net->elimOrder);
        code = UNDO_REMOVE_NODES_CODE;
    } else {
        for (Bnode_bn* node : nodes) node->deleted = false;
        rept_hv* r = net->addNodes(nodes, 0, nullptr, false, false, NO_CHECK, this);
        ASSERT_hv(!r || r == NoReq_rept_hv || r->severity < ERROR_ERR);
        putBackInPlace();
        PutBackInherits(inheritEntries);
        SwapLists(order, net->elimOrder);
        swapNodesetMembers();
        code = UNDO_ADD_NODES_CODE;
    }
}

// ---- Adding ----------------------------------------------------------------------------------

rept_hv* Bnet_bn::addNodes(BndList_bn& list, int layoutStyle, const double* point, bool linksInPlace,
                           bool callListeners, int check, UndoRec_hv* given) {
    auto* rec = static_cast<undo_BnodeAddNodes*>(given);
    BndList_bn& work = rec ? rec->nodes : list;
    if (check != NO_CHECK) {
        // Names new to the net and to each other; nodes not yet in any net's
        // list, and each listed once.
        // Each check costs time in the number of added nodes only: a node
        // of the net is known by its fields (the list is searched only when
        // they say it may be there), a repeated node by a label stamped on
        // the added ones, a repeated name by a set of the added names.
        const int64_t label = newKlabel();
        std::unordered_set<std::string_view> seen;
        for (int i = 0; i < work.num(); ++i) {
            Bnode_bn* node = work[i];
            ASSERT_hv(node != nullptr);
            ASSERT_hv(!(node->net == this && !node->deleted && this->nodes.indexOf(node) >= 0) &&
                      "a node already in the net");
            ASSERT_hv(node->klabel != label && "a node listed twice");
            node->klabel = label;
            if (!linksInPlace) ASSERT_hv(node->succs.num() == 0);
            const bool clash = findNodeNamed(node->getName()) != nullptr ||
                               (work.num() > 1 && !seen.insert(std::string_view(node->getName())).second);
            if (clash)
                return RefuseCheck(check, -3214,
                                   "can't add >-node %s to >-net %s because it already has a >-node with that name",
                                   node->getName(), name);
        }
    }
    // 2. What the new nodes make stale: with findings (a removal undone),
    // the beliefs of the others too.
    Uncompile(*this);
    for (Bnode_bn* node : work)
        if (node && (node->finding.state >= 0 || node->finding.likeli || !(node->finding.real == UndefDbl_hv))) {
            invalidateBeliefs();
            break;
        }
    hasFindings = -1;
    nodelistsReset = false;
    // 3. The record, the change note, the net's own cases (the record keeps
    // the node order state the net had, so the list is unordered after it).
    undo_BnodeAddNodes* made = nullptr;
    if (!rec) {
        made = new undo_BnodeAddNodes(*this, UNDO_ADD_NODES_CODE, list);
        beforeChange(CHANGE_4, 0);
        if (casefile && NetOwnedHooks.deleteCaseset) NetOwnedHooks.deleteCaseset(casefile);
        casefile = nullptr;
        caseIndex = -2;
        for (Bnode_bn* node : made->nodes) node->beliefsValid = 0;
        allBeliefsValid = 0;
    }
    BndList_bn& added = rec ? rec->nodes : made->nodes;
    // 4-5. Into the node list, the child lists of their parents and the name index.
    try {
        // Room by the growth rule: a node added one at a time must not copy
        // the whole array each time.
        if (this->nodes.num() + added.num() > this->nodes.capacity()) this->nodes.reallocX_(added.num());
        for (Bnode_bn* node : added) {
            node->net = this;
            node->deleted = false;
            this->nodes.add(node);
            if (node->inherits.num() > 0) mayHoldInherits = true;
        }
        if (!linksInPlace) AddToSuccsOfPreds(added);
        for (Bnode_bn* node : added) {
            if (!nameTable) break;
            const int r = nameTable->enter(node->getName(), node, RETURN_DUP_HASH);
            ASSERT_hv(r >= -1 && "a name already in the net's name index");
        }
    } catch (...) {
        if (made) {
            // Nothing is left half added: the nodes go back to the caller.
            for (Bnode_bn* node : made->nodes) {
                this->nodes.removeOne(node);
                forgetNodeName(*node, node->getName());
            }
            if (!linksInPlace) RemoveFromSuccsOfPreds(made->nodes);
            SwapLists(elimOrder, made->order);
            TakeList(list, made->nodes);
            delete made;
        }
        nodelistsReset = false;
        throw;
    }
    NoteConstants(*this, added);
    // 6.
    nodeOrderState = 0;
    nodelistsReset = false;
    // 7.
    if (callListeners && exposed) {
        // A listener may not remove an added node while the rest are still to be told.
        HoldNodesForListeners_bn hold(added);
        for (Bnode_bn* node : added) node->callUserCallbacks(CREATE_EVENT, nullptr);
    }
    if (rec) PutBackVisual(*rec);
    else if (made) DrawNewNodes(*this, *made, made->nodes, layoutStyle, point);
    // 8-9.
    if (made) {
        if (!undoer.enter(made)) delete made;   // the nodes stay in the net
        afterChange(CHANGE_4, 0);
    }
    return Okay_rept_hv;
}

// ---- Removing --------------------------------------------------------------------------------

rept_hv* AnnounceRemoval(Bnet_bn& net, const BndList_bn& list, bool reword) {
    if (!net.exposed) return nullptr;
    // Every node of the removal is held while they run, so a listener can't
    // remove one of them from under it.
    rept_hv* failure = nullptr;
    for (Bnode_bn* node : list) ++node->hearing;
    try {
        for (Bnode_bn* node : list) {
            const int answer = node->callUserCallbacks(REMOVE_EVENT, nullptr);
            if (answer < 0 && answer != LISTENER_VETO_bn) {
                failure = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
                if (!failure) failure = newerr_hv(-3204, "a listener of >-node '%s' failed", node->getName());
                break;
            }
        }
    } catch (...) {
        for (Bnode_bn* node : list) --node->hearing;
        throw;
    }
    for (Bnode_bn* node : list) --node->hearing;
    if (failure && reword && !failure->isGeneric()) {
        const std::string why = MessageOf(failure);
        RewordRept(failure, "couldn't remove nodes from >-net '%s', because %s", net.name, why.c_str());
        failure->display(3, NO_HALT, false);
    }
    return failure;
}

rept_hv* Bnet_bn::removeNodes(BndList_bn& list, UndoRec_hv* given, bool announced) {
    auto* rec = static_cast<undo_BnodeAddNodes*>(given);
    if (rec) {
        // Undoing an addition: the record's nodes, already checked.
        LabelKeeper keep(rec->nodes);
        Uncompile(*this);
        // Findings of the nodes leaving reached beliefs of the others.
        invalidateBeliefs();
        hasFindings = -1;
        nodelistsReset = false;
        // Any nodeset still holding a node lets it go (the record's saved
        // member lists have already been put back).
        {
            const int64_t setLabel = labelNodesetsContaining(rec->nodes, newKlabel());
            for (int i = nodesets.num() - 1; i >= 0; --i)
                if (nodesets[i]->klabel == setLabel) nodesets[i]->removeNodes(rec->nodes, true);
        }
        const int64_t label = newKlabel();
        for (Bnode_bn* node : rec->nodes) node->klabel = label;
        TakeOutOfInherits(*this, label, rec->inheritEntries);
        for (Bnode_bn* node : rec->nodes)
            forgetNodeName(*node, node->getName());
        RemoveFromNodeList(this->nodes, rec->nodes, label);
        RemoveFromSuccsOfPreds(rec->nodes);
        for (Bnode_bn* node : rec->nodes) {
            node->succs.clear();
            node->deleted = true;
        }
        keep.restore();
        nodeOrderState = 0;
        nodelistsReset = false;
        NoteConstants(*this, rec->nodes);
        TakeOutVisual(*rec, rec->nodes);
        return Okay_rept_hv;
    }
    // Each node once, no null entries: a node listed twice would be freed twice.
    {
        BndList_bn clean;
        for (Bnode_bn* node : list)
            if (node && clean.indexOf(node) < 0) clean.add(node);
        TakeList(list, clean);
    }
    if (list.num() == 0) {
        list.freeArr();
        return NoReq_rept_hv;
    }
    LabelKeeper keep(list);
    rept_hv* failure = nullptr;
    {
        const int64_t label = newKlabel();
        for (Bnode_bn* node : list) node->klabel = label;
        for (Bnode_bn* node : list) {
            for (Bnode_bn* child : node->succs)
                if (child && child->klabel != label) {
                    failure = newerr_hv(-3204, ">-node '%s' to be removed has child >-node '%s' which is not being removed",
                                        node->getName(), child->getName());
                    break;
                }
            if (failure) break;
        }
        if (!failure)
            for (Bnode_bn* node : list)
                if (node->net != this || node->deleted || this->nodes.indexOf(node) < 0) {
                    failure = newerr_hv(-3205, "trying to remove >-node '%s' that is not in this >-net (%s)",
                                        node->getName(), name);
                    break;
                }
    }
    // 3. The host's listeners hear of it; a failing one stops the removal.
    if (!failure && !announced) failure = AnnounceRemoval(*this, list, false);
    if (failure) {
        if (!failure->isGeneric()) {
            const std::string why = MessageOf(failure);
            RewordRept(failure, "couldn't remove nodes from >-net '%s', because %s", name, why.c_str());
            failure->display(3, NO_HALT, false);
        }
        keep.restore();
        list.freeArr();
        return failure;
    }
    // 4.  Findings of the nodes leaving reached beliefs of the others.
    Uncompile(*this);
    invalidateBeliefs();
    hasFindings = -1;
    nodelistsReset = false;
    // 5-6. The record takes the nodes (and the elimination order) and keeps
    // the member lists of the nodesets that lose nodes.
    const int64_t setLabel = labelNodesetsContaining(list, newKlabel());
    auto* made = new undo_BnodeAddNodes(*this, UNDO_REMOVE_NODES_CODE, list);
    made->saveNodesets(setLabel);
    if (casefile && NetOwnedHooks.deleteCaseset) NetOwnedHooks.deleteCaseset(casefile);
    casefile = nullptr;
    caseIndex = -2;
    beforeChange(CHANGE_5, 0);
    BndList_bn& gone = made->nodes;
    for (nodeset_bn* ns : made->nodesets) ns->removeNodes(gone, true);
    // 7-8. Out of the name index, the node list and the child lists.
    const int64_t label = newKlabel();
    for (Bnode_bn* node : gone) {
        node->klabel = label;
        forgetNodeName(*node, node->getName());
    }
    TakeOutOfInherits(*this, label, made->inheritEntries);
    RemoveFromNodeList(this->nodes, gone, label);
    RemoveFromSuccsOfPreds(gone);
    for (Bnode_bn* node : gone) node->succs.clear();
    // 9.
    keep.restore();
    nodeOrderState = 0;
    nodelistsReset = false;
    NoteConstants(*this, gone);
    // 10. Held by the record for undo, or freed now.
    for (Bnode_bn* node : gone) node->deleted = true;
    TakeOutVisual(*made, gone);
    if (!recordsUndo() || !undoer.enter(made)) delete made;
    // 11.
    afterChange(CHANGE_4, 0);
    return Okay_rept_hv;
}

// Copying nodes into a net and adding one net onto another.
//
// A copy operation runs as one undo group on the destination: the nodes are
// duplicated, renamed where their names are taken, relinked among
// themselves, given stubs for the parents left behind (or, within one net,
// kept on those parents), placed in the destination's visual net, and added
// to the net with one record.
#include "editing/copynodes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/questions.h"
#include "editing/checks.h"
#include "editing/commands.h"
#include "editing/eqnhooks.h"
#include "editing/linkedits.h"
#include "editing/nodedelete.h"
#include "editing/setters.h"
#include "editing/statelists.h"
#include "editing/undo.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/dagorder.h"
#include "model/edithooks.h"
#include "model/exprn.h"
#include "model/links.h"
#include "model/naming.h"
#include "model/netqueries.h"
#include "model/nodesets.h"
#include "model/stubs.h"
#include "tables/pottable.h"
#include "model/visualhooks.h"

bool Adjust_eqn_when_name_changes_pref = true;
EqnEditHooks_bn EqnEditHooks;
bool When_adding_on_net_shift_it_pref = true;

namespace {

constexpr int kDuplicateCommand = 350;   // "duplicate"
constexpr int kAddOnNetCommand = 661;    // "add-on another net"

// ---- Options ---------------------------------------------------------------------------

// The integer after an option word: blanks and '=' skipped, an optional
// sign, then digits (none: 0), kept within the drawing's coordinates.
int ReadShift(const char* after) {
    const char* p = after;
    while (*p == ' ' || *p == '\t' || *p == '=') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > MaxDrawCoord_hv) v = MaxDrawCoord_hv;
        ++p;
    }
    return (int)(negative ? -v : v);
}

// ---- Naming ----------------------------------------------------------------------------

// Gives the copy a name free in `net` (whose auxiliary list holds the copies
// made so far).
void NameCopy(Bnode_bn& copy, Bnet_bn& net) {
    if (!net.findNodeNamed(copy.getName())) return;
    char* fresh = NewBnodeName(copy.getName(), &net, NAME_SAME_OR_NEXT);
    delete[] copy.var.name;
    copy.var.name = fresh;
}

// ---- The copying steps -------------------------------------------------------------------

// Whether the source net's beliefs can serve as tables of new stubs.
bool SourceBeliefsValid(Bnet_bn& net) {
    if (net.isDecnNet()) return net.junc_step == JS_PROPAGATED;
    if (net.allBeliefsValid == -1) net.updateAllBeliefsValid_();
    return net.allBeliefsValid == 1;
}

// Replaces parent i of `copy` (its table following) by `node`.
void SetParentAt(Bnode_bn& copy, int i, Bnode_bn* node) {
    copy.preds_self[i] = node;
    copy.syncPreds_();
    if (copy.rel.probs) copy.rel.probs->switchInput(i, node);
}

// ---- Raising the destination's delay dimensions ------------------------------------------

// Lays the node's arrays that hold one entry per delay dimension out anew,
// from `from` dimensions to `to`: the entries of the dimensions both have
// are kept, a new dimension takes the default (delay 0, infinite
// persistence, undefined position) and a dropped one goes.
// The node's new arrays are all made before any old one changes, so running
// out of memory leaves the node as it was.
void RelayDims(Bnode_bn& nd, int from, int to) {
    if (from == to || from < 0 || to < 0) return;
    const int C = std::min(from, to);
    const int P = nd.preds.num();
    auto make = [&](const void* arr, int rows) { return arr != nullptr && to > 0 && rows > 0; };
    std::unique_ptr<double[]> delays(make(nd.delays, P) ? new double[(size_t)P * (size_t)to] : nullptr);
    std::unique_ptr<exprn_hv*[]> delayeqns(make(nd.delayeqns, P) ? new exprn_hv*[(size_t)P * (size_t)to]() : nullptr);
    std::unique_ptr<double[]> persist(make(nd.persist, 1) ? new double[(size_t)to] : nullptr);
    std::unique_ptr<exprn_hv*[]> persisteqns(make(nd.persisteqns, 1) ? new exprn_hv*[(size_t)to]() : nullptr);
    std::unique_ptr<double[]> position(make(nd.position, 1) ? new double[(size_t)to] : nullptr);
    auto values = [&](double*& arr, std::unique_ptr<double[]>& out, int rows, double fill) {
        if (!arr) return;
        for (int i = 0; out && i < rows; ++i)
            for (int j = 0; j < to; ++j) out[(size_t)i * to + j] = j < C ? arr[(size_t)i * from + j] : fill;
        delete[] arr;
        arr = out.release();
    };
    auto exprns = [&](exprn_hv**& arr, std::unique_ptr<exprn_hv*[]>& out, int rows) {
        if (!arr) return;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < from; ++j) {
                exprn_hv*& e = arr[(size_t)i * from + j];
                if (j < C && out) out[(size_t)i * to + j] = e;
                else delete e;
                e = nullptr;
            }
        delete[] arr;
        arr = out.release();
    };
    values(nd.delays, delays, P, 0);
    exprns(nd.delayeqns, delayeqns, P);
    values(nd.persist, persist, 1, InfinityDbl_hv);
    exprns(nd.persisteqns, persisteqns, 1);
    values(nd.position, position, 1, UndefDbl_hv);
}

// Every node of the net laid out from `from` dimensions to `to`; when memory
// runs out part way, the nodes done are laid out back before the failure
// goes on (a shrinking layout needs less than they held).
void RelayNetDims(Bnet_bn& net, int from, int to) {
    int done = 0;
    try {
        for (; done < net.nodes.num(); ++done)
            if (net.nodes[done]) RelayDims(*net.nodes[done], from, to);
    } catch (...) {
        for (int i = 0; i < done; ++i)
            if (net.nodes[i]) RelayDims(*net.nodes[i], to, from);
        throw;
    }
}

// The record of a destination whose delay dimensions were raised to the
// source's number.  It runs after the copies' own record (the last of the
// group): undone, the copies are out of the net, and the arrays they hold
// laid out by the raised number wait here until redo raises it again, so
// that no node is ever freed with arrays its net's number no longer
// describes; the nodes the net had before are laid out back.  A raise from
// one or more dimensions is made only with no older step kept (whose nodes
// would hold arrays of the old number).
class undo_RaiseDims : public NetUndoRec {
public:
    int kept;                        // the number the net does not have now
    std::vector<Bnode_bn*> copies;   // the nodes the operation added
    struct Held {
        Bnode_bn* node;
        int rows;
        double* delays;
        double* persist;
        double* position;
        exprn_hv** delayeqns;
        exprn_hv** persisteqns;
    };
    std::vector<Held> held;          // taken from the copies while undone

    undo_RaiseDims(Bnet_bn& n, int before) : NetUndoRec(kDuplicateCommand, n), kept(before) {}
    ~undo_RaiseDims() override {
        const int D = kept;   // held only while undone: the raised number is the kept one
        for (Held& h : held) {
            delete[] h.delays;
            delete[] h.persist;
            delete[] h.position;
            DeleteArrEqn(h.delayeqns, h.rows * D);
            DeleteArrEqn(h.persisteqns, D);
        }
    }
    void undo() override {
        const int now = net->numdimensions;
        if (now > kept) {
            for (Bnode_bn* c : copies) {
                held.push_back({c, c->preds.num(), c->delays, c->persist, c->position, c->delayeqns, c->persisteqns});
                c->delays = c->persist = c->position = nullptr;
                c->delayeqns = c->persisteqns = nullptr;
            }
            RelayNetDims(*net, now, kept);
        } else {
            RelayNetDims(*net, now, kept);
            for (Held& h : held) {
                h.node->delays = h.delays;
                h.node->persist = h.persist;
                h.node->position = h.position;
                h.node->delayeqns = h.delayeqns;
                h.node->persisteqns = h.persisteqns;
            }
            held.clear();
        }
        std::swap(net->numdimensions, kept);
        net->nodeOrderState = 0;
    }
};

// Raises the destination's number of delay dimensions to the source's for
// the length of one copy operation, the arrays of its nodes laid out anew:
// kept when the operation ends with `keep`, else given back (with its
// record, while that is the newest).
class DimsRaise {
public:
    DimsRaise(Bnet_bn& dest, int to) : dest_(dest), before_(dest.numdimensions) {
        if (to <= before_) return;
        RelayNetDims(dest, before_, to);
        dest.numdimensions = to;
        raised_ = true;
        if (dest.recordsUndo()) rec_ = NewUndoRec<undo_RaiseDims>(dest, before_);
    }
    ~DimsRaise() {
        if (!raised_ || kept_) return;
        if (rec_ && dest_.undoer.undos.newest() == rec_) {
            dest_.undoer.undos.pop();
            DeleteUndoRec(rec_);
        } else if (rec_) {
            rec_->kept = before_;   // newer records stand on it: it is left to run as nothing
        }
        try {
            RelayNetDims(dest_, dest_.numdimensions, before_);
        } catch (...) {
        }
        dest_.numdimensions = before_;
    }
    // The nodes the operation added (stubs and copies), whose arrays the
    // record takes care of.
    void keep(const BndList_bn& stubs, const BndList_bn& copies) {
        kept_ = true;
        if (!rec_) return;
        rec_->copies.assign(stubs.begin(), stubs.end());
        rec_->copies.insert(rec_->copies.end(), copies.begin(), copies.end());
    }
    DimsRaise(const DimsRaise&) = delete;
    DimsRaise& operator=(const DimsRaise&) = delete;

private:
    Bnet_bn& dest_;
    int before_;
    bool raised_ = false;
    bool kept_ = false;
    undo_RaiseDims* rec_ = nullptr;
};

// The copies' visual placement: the visual net they go in (null: none), and
// its bounds and drawing size before placing.
struct Placement {
    Vnet_hv* vnet = nullptr;
    rect_hv oldBounds;
    coord_hv oldSize;
    // The drawing's stamp before the copies were placed: the addition that
    // follows keeps it for its undo, which takes the placed copies away.
    int64_t oldStamp = 0;

    Placement(Bnet_bn& src, Bnet_bn& dest, bool3 choice) {
        if (src.vnets.num() == 0 || !src.vnets[0]) return;
        if (!VisualHooks.openDrawing || !VisualHooks.closeDrawing || !VisualHooks.vnetStamp) return;
        if (dest.vnets.num() > 0 && dest.vnets[0]) vnet = dest.vnets[0];
        else if ((choice == 1 || (choice != 0 && dest.nodes.num() == 0)) && VisualHooks.addVnet) {
            vnet = VisualHooks.addVnet(&dest);
            // The drawing made for the copies goes with their undo.
            if (vnet && VisualHooks.noteVnetMade) VisualHooks.noteVnetMade(dest, kDuplicateCommand);
        }
        if (!vnet) return;
        oldStamp = VisualHooks.vnetStamp(*vnet);
        VisualHooks.openDrawing(*vnet, oldBounds, oldSize);
    }
    // Puts the bounds back; with `fit` the drawing size grows to the content.
    void finish(bool fit) {
        if (!vnet) return;
        VisualHooks.closeDrawing(*vnet, oldBounds, oldSize, fit);
        vnet = nullptr;
    }
    ~Placement() { finish(false); }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;
};

// Gives the copy a visual node in `vnet` where its source stands in the
// source net's first visual net.
void PlaceCopy(Bnode_bn& copy, const Bnode_bn& src, Vnet_hv* vnet) {
    if (VisualHooks.placeCopy) VisualHooks.placeCopy(copy, src, vnet);
}

// The auxiliary list of the destination back to its length before the
// operation, on every way out.
class AuxGuard {
public:
    explicit AuxGuard(Bnet_bn& net) : net_(net), keep_(net.auxnodes.num()) {}
    ~AuxGuard() { release(); }
    void release() {
        if (net_.auxnodes.num() > keep_) net_.auxnodes.N = keep_;
    }
    AuxGuard(const AuxGuard&) = delete;
    AuxGuard& operator=(const AuxGuard&) = delete;

private:
    Bnet_bn& net_;
    int keep_;
};

// A node duplicated for `dest`, named there and registered as taken.
Bnode_bn* DupInto(const Bnode_bn& src, Bnet_bn& dest, int naming, bool links, bool tables) {
    Bnode_bn* copy = new Bnode_bn(src, &dest, naming, links, false, true, tables && links, NODESET_XFER_NONE, false,
                                  false, 0);
    try {
        NameCopy(*copy, dest);
        dest.auxnodes.add(copy);
    } catch (...) {
        copy->rel.clear_();
        delete copy;
        throw;
    }
    return copy;
}

bool IsFailure(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

}  // namespace

CopyNodesOptions ParseCopyNodesOptions(const char* text) {
    CopyNodesOptions o;
    if (!text) return o;
    auto has = [text](const char* word) { return std::strstr(text, word) != nullptr; };
    if (has("no_links")) o.links = false;
    if (has("no_tables") || !o.links) o.tables = false;
    if (has("dont_return_list")) o.returnList = false;
    if (has("no_node_sets")) o.nodesets = NODESET_XFER_NONE;
    else if (has("existing_nodesets")) o.nodesets = NODESET_XFER_EXISTING;
    else if (has("new_nodesets_too")) o.nodesets = NODESET_XFER_NEW;
    else if (has("all_nodesets")) o.nodesets = NODESET_XFER_ALL;
    if (const char* p = std::strstr(text, "shift_x")) o.shift.x = ReadShift(p + 7);
    if (const char* p = std::strstr(text, "shift_y")) o.shift.y = ReadShift(p + 7);
    return o;
}

rept_hv* CopyBnodes1(BndList_bn& out, Bnet_bn* dest, const BndList_bn& nodes, int naming, bool links, bool tables,
                     bool stubsInSameNet, NodesetXferEN nodesets, bool3 visual, coord_hv shift) {
    out.clear();
    tables = tables && links;
    // 1. The source net.
    const Bnode_bn* first = nullptr;
    for (const Bnode_bn* nd : nodes)
        if (nd) {
            first = nd;
            break;
        }
    if (!dest || !first || !first->net) return Okay_rept_hv;
    Bnet_bn& src = *first->net;
    // 2.
    const bool beliefsValid = SourceBeliefsValid(src);
    // 4 (before the group opens). A destination with fewer delay dimensions
    // than the source takes the source's number, its nodes' arrays laid out
    // anew.  One that has some already may keep nodes with arrays of its
    // number in its undo history, which could then be freed or put back
    // under the wrong number: those older steps are dropped first, as before
    // any step that cannot be undone (the copy itself can be).  A
    // destination with more than the source takes the copies as they are
    // (each array laid out by the destination's number, the missing entries
    // at their defaults).
    if (dest->numdimensions > 0 && dest->numdimensions < src.numdimensions &&
        !KillUndoInfoCozCantUndo(dest, kDuplicateCommand))
        return newerr_hv(-5974,
                         "can't copy nodes of >-net '%s', which has %d time delay dimensions, into >-net '%s', "
                         "which has %d, and keep what it can undo",
                         src.name, src.numdimensions, dest->name, dest->numdimensions);
    // 3.
    UndoGroupScope group(&dest->undoer, dest, kDuplicateCommand);
    // 4.
    DimsRaise dims(*dest, src.numdimensions);
    // 5-6.
    Placement place(src, *dest, visual);
    const bool sameNet = dest == &src;
    if (sameNet && nodesets > NODESET_XFER_EXISTING) nodesets = NODESET_XFER_EXISTING;

    BndList_bn sources;   // the listed nodes, nulls left out
    for (Bnode_bn* nd : nodes)
        if (nd) sources.add(nd);
    BndList_bn copies, stubs;
    std::unordered_map<const Bnode_bn*, Bnode_bn*> copyOf;
    std::unordered_set<const Bnode_bn*> copySet;
    AuxGuard aux(*dest);
    auto discard = [&]() {
        aux.release();
        BndList_bn all;
        all.copy(stubs);
        for (Bnode_bn* c : copies) all.add(c);
        FreeNodes(all, true);
        copies.clear();
        stubs.clear();
    };
    try {
        // 7. The copies, named and registered as they are made, then relinked
        // among themselves.
        copies.realloc_(sources.num());
        for (Bnode_bn* s : sources) {
            Bnode_bn* copy = DupInto(*s, *dest, naming, links, tables);
            copies.add(copy);
            copyOf[s] = copy;
            copySet.insert(copy);
        }
        for (Bnode_bn* copy : copies) {
            bool changed = false;
            for (int i = 0; i < copy->preds.num(); ++i) {
                auto it = copyOf.find(copy->preds[i]);
                if (it == copyOf.end()) continue;
                copy->preds_self[i] = it->second;
                changed = true;
            }
            copy->syncPreds_();
            if (changed && copy->rel.probs) copy->rel.probs->switchInputs(copy->preds_self);
        }
        // 8. Visual nodes of the copies in the chosen visual net.
        if (place.vnet)
            for (int k = 0; k < copies.num(); ++k) PlaceCopy(*copies[k], *sources[k], place.vnet);
        // 9. Parents left behind.
        for (int k = 0; k < copies.num(); ++k) {
            Bnode_bn* copy = copies[k];
            const bool otherNet = sources[k]->net != dest;
            for (int i = 0; i < copy->preds.num(); ++i) {
                Bnode_bn* parent = copy->preds[i];
                if (!parent || copySet.count(parent)) continue;
                if (parent->isStub()) {
                    Bnode_bn* stub = DupInto(*parent, *dest, naming, true, true);
                    stubs.add(stub);
                    SetParentAt(*copy, i, stub);
                } else if (otherNet || stubsInSameNet) {
                    ChangePredToStub(*copy, i, beliefsValid, false);
                    Bnode_bn* stub = copy->preds[i];
                    stubs.add(stub);
                    dest->auxnodes.add(stub);
                }
            }
        }
        // 10.
        aux.release();
        AddToSuccsOfPreds(copies);
        // 11.
        if (Adjust_eqn_when_name_changes_pref && EqnEditHooks.dupNode)
            for (int k = 0; k < copies.num(); ++k) EqnEditHooks.dupNode(*sources[k], *copies[k]);
        // 12.
        if (place.vnet)
            for (Bnode_bn* copy : copies)
                if (VisualHooks.moveVnodeBy) VisualHooks.moveVnodeBy(*copy, *place.vnet, shift);
    } catch (...) {
        RemoveFromSuccsOfPreds(copies);
        discard();
        throw;
    }
    // 13.
    BndList_bn adding;
    adding.copy(stubs);
    for (Bnode_bn* c : copies) adding.add(c);
    rept_hv* r = nullptr;
    if (place.vnet && VisualHooks.setVnetStamp) VisualHooks.setVnetStamp(*place.vnet, place.oldStamp);
    try {
        r = dest->addNodes(adding, 0, nullptr, true, false, REGULAR_CHECK);
    } catch (...) {
        RemoveFromSuccsOfPreds(copies);
        discard();
        throw;
    }
    if (IsFailure(r)) {
        RemoveFromSuccsOfPreds(copies);
        discard();
        return r;
    }
    place.finish(true);
    dims.keep(stubs, copies);
    // Memberships of nodesets, now that the copies are in the net.
    for (int k = 0; k < copies.num(); ++k) nodeset_bn::CopyNodesetsToNewNode(copies[k], sources[k], nodesets);
    // 14.
    CallCallbacksDupNodes(sources, copies, dest->exposed);
    // 15.
    out.copy(copies);
    return Okay_rept_hv;
}

rept_hv* CopyBnodes(BndList_bn& out, Bnet_bn* net, const BndList_bn& nodes, int naming, bool links, bool tables,
                    bool stubsInSameNet, NodesetXferEN nodesets, coord_hv shift) {
    // Nodes held only by undo records (deleted) are passed over like nulls.
    // Which were listed is noted before the copy: its listeners may edit the
    // net, and a node held only by an undo record may then be freed.
    BndList_bn listed, copies;
    std::vector<bool> isListed((size_t)nodes.num());
    for (int i = 0; i < nodes.num(); ++i) {
        Bnode_bn* nd = nodes[i];
        isListed[(size_t)i] = nd && !nd->deleted;
        if (isListed[(size_t)i]) listed.add(nd);
    }
    rept_hv* r = CopyBnodes1(copies, net, listed, naming, links, tables, stubsInSameNet, nodesets, (bool3)-1, shift);
    out.clear();
    out.realloc_(nodes.num());
    int k = 0;
    for (int i = 0; i < nodes.num(); ++i) out.add(isListed[(size_t)i] && k < copies.num() ? copies[k++] : nullptr);
    return r;
}

// ---- Adding a net onto another ------------------------------------------------------------

namespace {

// The listed nodes followed by all their ancestors, each once.
BndList_bn WithAncestors(const BndList_bn& nodes) {
    BndList_bn out;
    std::unordered_set<const Bnode_bn*> seen;
    for (Bnode_bn* nd : nodes)
        if (nd && seen.insert(nd).second) out.add(nd);
    for (int i = 0; i < out.num(); ++i)
        for (Bnode_bn* p : out[i]->preds)
            if (p && seen.insert(p).second) out.add(p);
    return out;
}

// Whether merging `from` into `into` combines their tables.
bool TablesMerge(const Bnode_bn& into, const Bnode_bn& from) {
    return into.kind != DECISION_NODE && into.rel.hasMainTable() && from.rel.hasMainTable();
}

// Whether the node's table is probabilities without an experience table.
bool NeedsExperience(const Bnode_bn& node) {
    return node.rel.hasCPT() && node.rel.probs_norm && !node.rel.numcases;
}

// Asks for the experience of one net's tables once; false when cancelled or
// left unanswered (no user to ask).
bool AskExperience(double& value, const char* format, const char* netName) {
    if (value != UndefDbl_hv) return true;
    if (AskNumber_hv(value, nullptr, 0, InfinityDbl_hv, false, format, netName)) return false;
    return value != UndefDbl_hv && value >= 0;
}

// An experience table of the node's rows, each `value`; null when the
// memory limit leaves no room.
float* UniformExperience(const Bnode_bn& node, double value) {
    const int rows = node.rel.numConfigs();
    float* table = NewFloatTableMayFail(rows > 0 ? rows : 1);
    if (table)
        for (int i = 0; i < rows; ++i) table[i] = (float)value;
    return table;
}

}  // namespace

rept_hv* AddOnNet(Bnet_bn* net, double weightThis, const BndList_bn& nodes, double weightOther) {
    BndList_bn given;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net && nd->net != net) given.add(nd);
    if (!net || given.num() == 0) return NoReq_rept_hv;
    // 2. Clear of the existing drawing.
    coord_hv shift;
    if (net->vnets.num() > 0 && net->vnets[0] && When_adding_on_net_shift_it_pref && VisualHooks.findExtent) {
        rect_hv extent;
        VisualHooks.findExtent(*net->vnets[0], extent);
        if (extent.bottom * 1.3 > extent.right) shift.x = extent.right;
        else shift.y = extent.bottom;
    }
    // 4. Parents first.
    const BndList_bn all = WithAncestors(given);
    BndList_bn sorted;
    SortDagOrder(sorted, all);
    // The experiences are asked before anything changes, so that a cancelled
    // question leaves the net as it was.
    // The namesakes are found before copying: a copy may take a name that
    // a later source node has.
    std::vector<Bnode_bn*> existing;
    existing.reserve((size_t)sorted.num());
    for (Bnode_bn* s : sorted) existing.push_back(net->findNodeNamed(s->getName()));
    double expThis = UndefDbl_hv, expOther = UndefDbl_hv;
    for (int k = 0; k < sorted.num(); ++k) {
        Bnode_bn* s = sorted[k];
        Bnode_bn* e = existing[(size_t)k];
        if (!e || !TablesMerge(*e, *s)) continue;
        if (NeedsExperience(*e) && !AskExperience(expThis, "Enter experience of this net (%s):", net->name))
            return Abort_rept_hv;
        if (NeedsExperience(*s) &&
            !AskExperience(expOther, "Enter experience of net being added (%s):", s->net->name))
            return Abort_rept_hv;
    }
    // 3.
    undo_BnetGroup* group = StartUndoGroup(&net->undoer, net, kAddOnNetCommand);
    // Ends the group and, on failure, takes back what was done.
    auto fail = [&](rept_hv* r) {
        EndUndoGroup(group);
        if (group) UndoLastOper(net, false);
        return r;
    };
    try {
        // 5.
        BndList_bn copies;
        rept_hv* r = CopyBnodes1(copies, net, sorted, COPY_NAMES_FREE, true, true, false, NODESET_XFER_NONE,
                                 (bool3)1, shift);
        if (IsFailure(r)) return fail(r);
        // 6. Each copy stays, or merges into the node of its name.
        std::unordered_map<const Bnode_bn*, Bnode_bn*> counterpart;
        BndList_bn merged;
        for (int k = 0; k < sorted.num() && k < copies.num(); ++k) {
            Bnode_bn* s = sorted[k];
            Bnode_bn* c = copies[k];
            Bnode_bn* e = existing[(size_t)k];
            if (!e) {
                counterpart[s] = c;
                continue;
            }
            counterpart[s] = e;
            merged.add(c);
            r = EqualizeNodeStates(*c, *e, 1);
            if (IsFailure(r)) return fail(r);
            BndList_bn children;
            children.copy(c->succs);
            for (Bnode_bn* child : children)
                for (int i = 0; i < child->preds.num(); ++i)
                    if (child->preds[i] == c) {
                        r = SwitchNodeParent_ibn(child, i, e);
                        if (IsFailure(r)) return fail(r);
                    }
            for (Bnode_bn* p : s->preds) {
                auto it = counterpart.find(p);
                if (it == counterpart.end() || e->preds.indexOf(it->second) >= 0) continue;
                r = AddLink_ibn(it->second, e);
                if (IsFailure(r)) return fail(r);
            }
            if (c->kind != e->kind) {
                r = c->setKind(NATURE_NODE, REGULAR_CHECK);
                if (IsFailure(r)) return fail(r);
                r = e->setKind(NATURE_NODE, REGULAR_CHECK);
                if (IsFailure(r)) return fail(r);
            }
            if (!TablesMerge(*e, *c)) continue;
            if (NeedsExperience(*e)) {
                float* table = UniformExperience(*e, expThis);
                if (!table) return fail(newerr_mem_hv(-5800, 4.0 * e->rel.numConfigs(),
                                                      "to make an experience table for >-node '%s'", e->getName()));
                r = e->setExperTable(table, NO_CHECK);
                if (IsFailure(r)) {
                    delete[] table;
                    return fail(r);
                }
            }
            if (NeedsExperience(*c)) {
                float* table = UniformExperience(*c, expOther);
                if (!table) return fail(newerr_mem_hv(-5800, 4.0 * c->rel.numConfigs(),
                                                      "to make an experience table for >-node '%s'", c->getName()));
                c->rel.setExperTable(table);
            }
            Reln_bn sum;
            sum.init_(&e->preds, &e->preds_self);
            sum.copyFrom_(e->rel);
            r = sum.addToTable(weightThis, c->rel, weightOther, false);
            if (IsFailure(r)) return fail(r);
            if (r != NoReq_rept_hv) {
                // The summed counts go in as probabilities with their row
                // totals as the experience.
                sum.normalize_();
                r = e->setReln(sum, false, NO_CHECK);
                if (IsFailure(r)) return fail(r);
            }
        }
        // 7.
        if (merged.num() > 0) RemoveNodes(merged);
    } catch (...) {
        EndUndoGroup(group);
        if (group) UndoLastOper(net, false);
        throw;
    }
    EndUndoGroup(group);
    return Okay_rept_hv;
}

void RegisterModelEdits_hv() {
    ModelEditHooks.copyNodes = CopyBnodes1;
    ModelEditHooks.checkNetFix = CheckBNetFix;
}

// Node copies and stub nodes (see stubs.h).
#include "model/stubs.h"

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "core/memory.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/linknames.h"
#include "model/naming.h"
#include "tables/pottable.h"
#include "foundation/stredit.h"

namespace {

// Either place to look may be null and is then passed over; with both null no name is taken. Null
// entries in the lists are skipped, and the comparisons made here are exact, so case counts.
bool NameTaken(const char* name, const Bnet_bn* net, const BndList_bn* also) {
    if (net) {
        if (net->findNodeNamed(name)) return true;
        for (const Bnode_bn* nd : net->auxnodes)
            if (nd && std::strcmp(nd->getName(), name) == 0) return true;
    }
    if (also)
        for (const Bnode_bn* nd : *also)
            if (nd && std::strcmp(nd->getName(), name) == 0) return true;
    return false;
}

// `model` with the number appended, the model cut to leave room.
void NumberedName(char* out, const char* model, long long k) {
    char digits[24];
    const int nd = Snprintf8_hv(digits, sizeof digits, "%lld", k);
    int keep = (int)std::strlen(model);
    // The digits are kept whole and the model gives way: a 29-character model with k = 12 keeps 28
    // characters, 30 in all, which fits the callers' 40-byte buffers with the terminator.
    if (keep + nd > 30) keep = 30 - nd;
    std::memcpy(out, model, (size_t)keep);
    // One byte more than the digits brings the terminator along.
    std::memcpy(out + keep, digits, (size_t)nd + 1);
}

}  // namespace

char* NumberedNodeName(const char* model, const Bnet_bn* net, const BndList_bn* also) {
    char name[40];
    // Ends because only finitely many names can be taken. A null model gives the bare number, "1"
    // first.
    for (long long k = 1;; ++k) {
        NumberedName(name, model ? model : "", k);
        if (!NameTaken(name, net, also)) return NewStrCopy_hv(name);
    }
}

char* MakeStubLinkName(const Bnode_bn& node, int i) {
    const char* base = node.preds[i] ? node.preds[i]->getName() : "Arg";
    char name[40];
    Snprintf8_hv(name, sizeof name, "%.30s", base);
    const int n = node.preds.num();
    char** names = node.rel.linknames;
    auto used = [&](const char* s) {
        // A node without link names has nothing to clash with, so the parent's name is taken as it
        // is.
        if (!names || (void*)names == UNDEF_PTR) return false;
        for (int j = 0; j < n; ++j)
            if (j != i && names[j] && std::strcmp(names[j], s) == 0) return true;
        return false;
    };
    // The bare name is tried first and numbers are appended to the base, not to the last try: if
    // another link is called "Rain", parent "Rain" gives "Rain1", then "Rain2".
    for (long long k = 1; used(name); ++k) NumberedName(name, base, k);
    return NewStrCopy_hv(name);
}

Bnode_bn* Bnode_bn::newStubFor(Bnet_bn* dest, bool useBeliefs, bool install) const {
    ASSERT_hv(!isStub() && "!isStub()");
    ASSERT_hv((!install || dest) && "IF (install, newbn != NULL)");
    if (isStub() || (install && !dest)) ThrowRept(XXX_rept_hv);
    char model[40];
    // Two characters, up to 27 of the node's name and one more make at most 30, the longest name
    // used here.
    Snprintf8_hv(model, sizeof model, "X_%.27s_", getName());
    // Without a net there are no names to clash with, so node "Rain" gives "X_Rain_1".
    char* name = dest ? NewBnodeName(model, dest, 2) : NumberedNodeName(model, dest);
    Bnode_bn* stub = nullptr;
    try {
        stub = new Bnode_bn(this, name, -1, DISCONNECTED_NODE);
        delete[] name;
        // Nulled so that the handler below does not free the name a second time.
        name = nullptr;
        // Set even when the stub is not installed: it then points to the net without having been
        // added to it.
        stub->net = dest;
        stub->orignet = dest;
        stub->docn.title = NewStrCopy_hv(getName());
        const int m = getNumStates();
        // An undefined first entry marks beliefs that hold no values; the stub is then left
        // without a table from them.
        if (useBeliefs && beliefs && m > 0 && !(beliefs[0] == UndefFloat_hv)) {
            float* copy = new float[(size_t)m];
            std::memcpy(copy, beliefs, sizeof(float) * (size_t)m);
            stub->rel.setProbsTable(copy, true);
        }
        // Adding comes last, so a failure while the stub is being filled never leaves it in the
        // net.
        if (install) dest->addNode_(*stub);
    } catch (...) {
        delete[] name;
        if (stub) {
            stub->rel.clear_();
            delete stub;
        }
        throw;
    }
    return stub;
}

void ChangePredToStub(Bnode_bn& node, int i, bool use_beliefs, bool install) {
    const int n = node.preds.num();
    ASSERT_hv(0 <= i && i < n);
    Reln_bn& rel = node.rel;
    if (!rel.linknames) rel.linknames = new char*[(size_t)n]();
    else rel.linknames = UnCommonizeLinkNames_hv(rel.linknames, n);
    // Must come before the parent is replaced, since the link is named after the parent still in
    // position i. An existing name is kept.
    if (!rel.linknames[i]) rel.linknames[i] = MakeStubLinkName(node, i);
    Bnode_bn* stub = node.preds[i]->newStubFor(node.net, use_beliefs, install);
    node.preds_self[i] = stub;
    node.syncPreds_();
    // The table keeps its own record of its inputs, so it has to be told of the new parent too.
    if (rel.probs) rel.probs->switchInput(i, stub);
}

Bnode_bn* DupBnode(const Bnode_bn* node, Bnet_bn* net, int rename, bool parents, bool children,
                   bool delay_equations, bool tables, NodesetXferEN nodesets, bool beliefs, bool visual,
                   int state_names) {
    if (!node) return nullptr;
    ASSERT_hv((const void*)node != UNDEF_PTR && (const void*)node != NADDR && "nd != UNDEF_PTR && nd != NADDR");
    return new Bnode_bn(*node, net, rename, parents, children, delay_equations, tables, nodesets, beliefs, visual,
                        state_names);
}

BndList_bn DupBnodes(const BndList_bn& nodes, Bnet_bn& net, int rename, bool links, bool tables,
                     NodesetXferEN nodesets) {
    ASSERT_hv((!tables || links) && "IF (tablestoo, links_too)");
    // Tables are copied only together with links; a call asking for tables alone gets neither.
    if (tables && !links) tables = false;
    const bool visual = net.vnets.num() > 0;
    BndList_bn copies;
    try {
        for (const Bnode_bn* src : nodes) {
            Bnode_bn* copy = DupBnode(src, &net, rename, links, false, true, tables, nodesets, true, visual, 0);
            // A null source gives a null entry, which keeps copies[k] the counterpart of nodes[k];
            // the relinking below depends on that.
            copies.add(copy);
            if (copy && rename && NameTaken(copy->getName(), &net, nullptr)) {
                char* fresh = NumberedNodeName(copy->getName(), &net, &copies);
                delete[] copy->var.name;
                copy->var.name = fresh;
            } else if (copy) {
                // The copies are not in the net yet, so clashes among them are looked for here,
                // even when rename is zero. The bound leaves out the last entry, which is this
                // copy itself.
                for (int j = 0; j + 1 < copies.num(); ++j)
                    if (copies[j] && std::strcmp(copies[j]->getName(), copy->getName()) == 0) {
                        char* fresh = NumberedNodeName(copy->getName(), &net, &copies);
                        delete[] copy->var.name;
                        copy->var.name = fresh;
                        break;
                    }
            }
        }
    } catch (...) {
        // Until the list is returned nobody else owns the copies, so they are destroyed here.
        FreeNodes(copies, false);
        throw;
    }
    // Links among the copies go to the copies.
    for (Bnode_bn* copy : copies) {
        if (!copy) continue;
        bool changed = false;
        for (int i = 0; i + 1 < copy->preds_self.num(); ++i) {
            // This needs a second pass because a parent may stand later in the list than its
            // child. For sources A and B with A a parent of B, k is 0 and B's copy gets copies[0].
            const int k = nodes.indexOf(copy->preds_self[i]);
            if (k >= 0) {
                copy->preds_self[i] = copies[k];
                changed = true;
            }
        }
        copy->syncPreds_();
        // The table is switched once, after all parents are in place, and only when one of them
        // changed.
        if (changed && copy->rel.probs) copy->rel.probs->switchInputs(copy->preds_self);
    }
    return copies;
}

Bnode_bn* DupBnodeOnly(const Bnode_bn& node, Bnet_bn& net) {
    Bnode_bn* copy = DupBnode(&node, &net, 0, false, false, false, false, NODESET_XFER_NONE, false, false, 0);
    rept_hv* r = AddNodeOnly(copy, &net);
    // Only a report of at least ERROR_ERR counts as failure; with a milder one the copy is still
    // returned.
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) {
        delete copy;
        ThrowRept(r);
    }
    return copy;
}

HoldNodesForListeners_bn::HoldNodesForListeners_bn(const BndList_bn& nodes) {
    nodes_.copy(nodes);
    for (Bnode_bn* nd : nodes_) {
        Bnet_bn* net = nd ? nd->net : nullptr;
        // One entry per node, null ones included, so that both lists share their index. The net is
        // remembered so that the destructor lowers the same counter that was raised here.
        nets_.push_back(net);
        if (!nd) continue;
        ++nd->hearing;
        // Raised once per node, so three nodes of one net add three; holds can therefore overlap.
        if (net) ++net->hearing;
    }
}

HoldNodesForListeners_bn::~HoldNodesForListeners_bn() {
    for (int i = 0; i < nodes_.num(); ++i) {
        if (!nodes_[i]) continue;
        --nodes_[i]->hearing;
        if (nets_[(size_t)i]) --nets_[(size_t)i]->hearing;
    }
}

void CallCallbacksDupNodes(const BndList_bn& sources, const BndList_bn& copies, bool create) {
    ASSERT_hv(copies.num() == sources.num() && "new_nodes.num() == orig_nodes.num()");
    if (copies.num() != sources.num()) return;
    const Bnode_bn* first = nullptr;
    for (const Bnode_bn* nd : sources)
        if (nd) {
            first = nd;
            break;
        }
    // The first non-null source decides for the whole list: unless its net is exposed, no listener
    // is called.
    if (!first || !first->net || !first->net->exposed) return;
    // A listener may not remove a source or a copy (nor delete their nets)
    // while the rest of them are still to be told.
    HoldNodesForListeners_bn holdSources(sources), holdCopies(copies);
    for (int i = 0; i < sources.num(); ++i)
        if (sources[i]) sources[i]->callUserCallbacks(DUPLICATE_EVENT, copies[i]);
    if (!create) return;
    // A separate loop, so that every DUPLICATE_EVENT has gone out before the first CREATE_EVENT.
    for (int i = 0; i < sources.num(); ++i)
        if (sources[i] && copies[i]) copies[i]->callUserCallbacks(CREATE_EVENT, sources[i]);
}

void FreeNodes(BndList_bn& nodes, bool unlink_visual) {
    (void)unlink_visual;  // visual nodes go with their nodes until the visual nets edit
    // Done for the whole list before any node is deleted, since the nodes may be linked to each
    // other.
    ClearNodeRelns(nodes);
    for (Bnode_bn* nd : nodes) delete nd;
    nodes.freeArr();
}

// Removing nodes from their net: links from a removed node into a node that
// stays become stubs (the child keeps its table), links from a removed stub
// are cut, and the whole removal is one undo group.
#include "editing/nodedelete.h"

#include "core/errors.h"
#include "editing/addnodes.h"
#include "editing/linkedits.h"
#include "model/links.h"

void RemoveNodes(BndList_bn& nodes) {
    if (nodes.num() == 0) {
        nodes.freeArr();
        return;
    }
    // A node whose listeners are running (its removal or creation being
    // announced) stays until they return: the call that announces it still
    // works on it.
    for (Bnode_bn* nd : nodes)
        if (nd && nd->hearing > 0) {
            rept_hv* r = newerr_hv(-5845,
                                   "can't delete >-node '%s' while its listeners, or those of an operation working "
                                   "on it, are being called (from inside one of them)",
                                   nd->getName());
            nodes.freeArr();
            ThrowRept(r);
        }
    Bnet_bn* net = nullptr;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) {
            net = nd->net;
            break;
        }
    // The host's listeners hear of the removal before anything changes: a
    // refusal leaves the net and its undo history as they were, and links
    // that a listener makes to or from a removed node are seen below.
    BndList_bn announced;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net == net && !nd->deleted && announced.indexOf(nd) < 0) announced.add(nd);
    if (net) {
        rept_hv* r = AnnounceRemoval(*net, announced, true);
        if (r) {
            nodes.freeArr();
            ThrowRept(r);
        }
    }
    UndoGroupScope group(net ? &net->undoer : nullptr, net, CMD_REMOVE_NODES);
    BnLinkSpecList_bn exiting = LinksExiting(nodes, nodes);
    // A stub can't be stood in for: its links go.  The others become stubs.
    BnLinkSpecList_bn fromStubs, others;
    for (const BnLinkSpec_bn& link : exiting) {
        Bnode_bn* parent = link.child->preds[link.index];
        if (parent->isStub()) fromStubs.add(link);
        else others.add(link);
    }
    // Stubs whose links are cut leave the net with them (held for undo, or
    // freed at once), so they are not removed again.
    BndList_bn cutStubs;
    for (const BnLinkSpec_bn& link : fromStubs) cutStubs.add(link.child->preds[link.index]);
    BndList_bn list;
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net && !nd->deleted && list.indexOf(nd) < 0 && cutStubs.indexOf(nd) < 0) list.add(nd);
    // A stub that only stands in for parents of removed nodes goes too, its
    // links cut as above: left behind, it would be dropped when the net is
    // next saved, outside this operation's undo step.
    for (Bnode_bn* nd : list)
        for (int k = 0; k < nd->preds.num(); ++k) {
            Bnode_bn* p = nd->preds[k];
            if (!p || !p->isStub() || p->deleted || list.indexOf(p) >= 0) continue;
            bool onlyRemoved = true;
            for (Bnode_bn* c : p->succs)
                if (c && list.indexOf(c) < 0) onlyRemoved = false;
            if (!onlyRemoved) continue;
            fromStubs.add(BnLinkSpec_bn(nd, k));
            if (cutStubs.indexOf(p) < 0) cutStubs.add(p);
        }
    DisconnectLinks(others);
    RemoveLinks(fromStubs);
    if (net && list.num() > 0) {
        rept_hv* r = net->removeNodes(list, nullptr, true);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
    }
}

void DeleteNode_ibn(Bnode_bn*& node) {
    BndList_bn one;
    one.add(node);
    RemoveNodes(one);
    node = nullptr;
}

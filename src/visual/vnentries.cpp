// Edits of a host's selection: each turns visual nodes or drawn links into
// model nodes or links through the command layer, whose model operations
// then bring their visual follow-up back through the visual steps.
#include <cstring>

#include "core/errors.h"
#include "model/bnode.h"
#include "visual/vncommands.h"
#include "visual/vnet.h"
#include "visual/vnsteps.h"

namespace {

// Compares by address against the selection of the node's own visual net, so a node in no visual
// net counts as not selected.
bool IsSelected(const Vnode_hv& v) {
    if (!v.vnet) return false;
    for (Vnode_hv* s : v.vnet->selectnodes)
        if (s == &v) return true;
    return false;
}

// The rule behind the selection commands: nodes or links may be selected, not both. The commands
// below call it before they choose which of the two lists to work on.
void CheckOneSelection(const Vnet_hv& vn) {
    if (vn.selectnodes.num() > 0 && vn.selectlinks.num() > 0)
        FailAssert_hv("getSelectedNodes().isEmpty() || getSelectedLinks().isEmpty()", __FILE__, __LINE__);
}

}  // namespace

// With `group`, an end that belongs to the selection stands for the whole selection. With A and B
// selected, a link drawn from A to C hands both A and B over as parents of C. The `from` end is
// tested first, so it decides when both ends are selected.
void AddLink_vn(Vnode_hv& from, Vnode_hv& to, bool group) {
    if (group && from.vnet && IsSelected(from)) {
        VnodeList_hv children;
        children.add(&to);
        AddLinksRN(from.vnet->selectnodes, children);
    } else if (group && to.vnet && IsSelected(to)) {
        VnodeList_hv parents;
        parents.add(&from);
        AddLinksRN(parents, to.vnet->selectnodes);
    } else {
        AddLinkRN(from, to);
    }
}

int DelaySelectLinks_vn(Vnet_hv& vn) {
    const int n = vn.selectlinks.num();
    if (n <= 0) return n;
    const int result = SetDelayLinksAskRN(vn.selectlinks, vn);
    // A negative result leaves the links selected; only a result of 0 or more ends the selection.
    if (result >= 0) vn.selectlinks.clear();
    return result;
}

void ReverseNodesLinks_vn(const VnodeList_hv& list, Vnet_hv&) { ReverseOutgoingLinksRN(list); }

void ReverseLinks_vn(VnLinkSpecList_hv& links, Vnet_hv&) { ReverseLinksRN(links); }

void ReConnectLink_vn(Vnode_hv& child, int i, Vnode_hv* newParent, VnLink_hv* link) {
    SwitchNodeParentRN(child, i, newParent, link);
}

void ReconnectNodes_vn(const VnodeList_hv& list) { ReconnectNodesRN(list); }
void ReconnectLinks_vn(const VnLinkSpecList_hv& links) { ReconnectLinksRN(links); }
void DisconnectNodes_vn(const VnodeList_hv& list) { DisconnectNodesRN(list); }
void DisconnectLinks_vn(const VnLinkSpecList_hv& links) { DisconnectLinksRN(links); }

void DeleteVnodes(VnodeList_hv& list) {
    if (list.num() == 0) return;
    DeleteNodesRN(list);
}

void DeleteVLinks(VnLinkSpecList_hv& links) {
    if (links.num() == 0) return;
    // The visual net is taken from the first link alone, so the list is expected to hold links of
    // one visual net.
    Vnet_hv* vn = links[0].node ? links[0].node->vnet : nullptr;
    if (vn && vn->selectnodes.num() != 0) FailAssert_hv("vn.getSelectedNodes().isEmpty()", __FILE__, __LINE__);
    RemoveLinksRN(links);
}

int Vnet_hv::deleteSelection() {
    if (selectlinks.num() > 0) {
        // The selection itself is the argument, and the removal is expected to empty it; the check
        // that follows relies on this.
        DeleteVLinks(selectlinks);
        if (selectlinks.num() != 0) FailAssert_hv("getSelectedLinks().isEmpty()", __FILE__, __LINE__);
    }
    if (selectnodes.num() > 0) {
        // The copy outlives the clearing: it is needed to find the child links and then as the
        // list to delete.
        VnodeList_hv doomed = selectnodes;
        selectnodes.clear();
        // The links into nodes that stay become stubs and stay selected.
        GetChildLinks(doomed, selectlinks, doomed);
        DeleteVnodes(doomed);
    }
    if (selectnodes.num() != 0) FailAssert_hv("getSelectedNodes().isEmpty()", __FILE__, __LINE__);
    return 0;
}

Vnode_hv* Vnet_hv::addNode(int kind, coord_hv centre, bool select) {
    // The kind is the index into `newnodemodel` below, so it has to be in range.
    if (!(0 <= kind && kind < NUM_VNODE_KINDS)) FailAssert_hv("0 <= vkind && vkind < NUM_VNODE_KINDS", __FILE__, __LINE__);
    Vnode_hv* v = AddNewNodeRN(centre, *this, newnodemodel[kind]);
    if (v && select) {
        // The old selection goes only once a node was made, so a null result leaves it untouched.
        deselectAll();
        v->selectFast();
    }
    return v;
}

void Vnet_hv::reconnectSelection() {
    CheckOneSelection(*this);
    if (selectnodes.num() > 0) ReconnectNodes_vn(selectnodes);
    else if (selectlinks.num() > 0) ReconnectLinks_vn(selectlinks);
}

void Vnet_hv::disconnectSelection() {
    CheckOneSelection(*this);
    if (selectnodes.num() > 0) DisconnectNodes_vn(selectnodes);
    else if (selectlinks.num() > 0) DisconnectLinks_vn(selectlinks);
}

void ReverseSelected(Vnet_hv& vn) {
    CheckOneSelection(vn);
    if (vn.selectlinks.num() > 0) {
        // The command gets a copy, so its list holds still even if the visual follow-up alters the
        // selection meanwhile.
        const VnLinkSpecList_hv links = vn.selectlinks;
        ReverseLinksRN(links);
        vn.selectlinks.clear();
    }
    if (vn.selectnodes.num() > 0) {
        const VnodeList_hv nodes = vn.selectnodes;
        ReverseOutgoingLinksRN(nodes);
        vn.selectnodes.clear();
    }
}

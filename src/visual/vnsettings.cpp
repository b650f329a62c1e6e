// Display settings of a visual net with undo: node labeling, the number of
// states shown, fonts, and the graph the visual net shows; and the shared
// re-measure that every net-wide display change ends with.
#include "core/console.h"
#include "core/errors.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "visual/vnedit.h"
#include "visual/vnundo.h"

namespace {

std::vector<Vnode_hv*> ToVector(const VnodeList_hv& list) { return std::vector<Vnode_hv*>(list.begin(), list.end()); }

}  // namespace

void ResizeNodes(const VnodeList_hv& nodes) {
    for (Vnode_hv* vn : nodes)
        if (vn) vn->resize();
}

void Vnet_hv::reformAllAndRedraw(bool resize, bool recolor, int mask) {
    // Parts measured their texts when built: after a change of labels,
    // states or fonts they are built anew when next measured.
    const bool remeasure = (mask & (0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x4000)) != 0;
    for (Vnode_hv* vn : vnodes) {
        if (remeasure) vn->deleteParts();
        vn->adjustPartsToChanges(mask, true);
    }
    if (resize) ResizeNodes(vnodes);
    for (Vnode_hv* vn : vnodes) vn->recalcLinksAfterNodeResized(recolor);
}

void Vnet_hv::doSetNodeLabeling(int code) {
    int labeling;
    switch (code) {
        case 865: labeling = LABEL_NAME; break;
        case 870: labeling = LABEL_TITLE; break;
        case 875: labeling = LABEL_NAME_TITLE; break;
        case 880: labeling = LABEL_TITLE_NAME; break;
        default: TellNotDone_hv(); return;
    }
    NewVnUndoRec<undo_vnetSetNodeLabeling>(code, this);
    this->labeling = labeling;
    reformAllAndRedraw(true, false, 1);
    TouchVnet(*this);
}

void Vnet_hv::doSetNumStatesDisplayed(const VnodeList_hv* nodes, int n) {
    NewVnUndoRec<undo_vnetSetNumStatesDisplayed>(this, nodes ? ToVector(*nodes) : std::vector<Vnode_hv*>());
    if (nodes && nodes->num() > 0) {
        for (Vnode_hv* vn : *nodes) {
            vn->maxStates = n;
            vn->setNodeDisp(vn->dispForm);
        }
    } else {
        maxStates = n;
        reformAllAndRedraw(true, false, 4);
    }
    // A fresh stamp, as every visual change gets, so that the drawing
    // counts as changed since it was saved.
    TouchVnet(*this);
}

void DoSetNodesFont(const VnodeList_hv& nodes, const FontSpec_hv& desc, int code) {
    if (nodes.num() == 0 || !nodes[0]->vnet) return;
    Vnet_hv& vnet = *nodes[0]->vnet;
    NewVnUndoRec<undo_vnodesSetFont>(code, &vnet, ToVector(nodes));
    // The visual net's own node font: the nodes use it again.
    const bool netFont = EqualFontSpecs_fc(desc, vnet.nodeFont);
    for (Vnode_hv* vn : nodes) {
        if (netFont) {
            vn->font = FontSpec_hv();
            vn->font.size = 0;
        } else {
            vn->font = desc;
        }
        vn->reform(false, 0x4000, true);
    }
    TouchVnet(vnet);
}

void Vnet_hv::doSetDefaultFont(const FontSpec_hv& desc, bool linkFont, int code) {
    NewVnUndoRec<undo_vnetSetFont>(code, this, linkFont ? VNET_LINK_FONT : VNET_NODE_FONT);
    (linkFont ? this->linkFont : nodeFont) = desc;
    derivedTextSize = nodeFont.size * textScale / 10;
    const float before = max_link_width;
    max_link_width = (float)desc.size * max_link_width10 / 10.0f;
    reformAllAndRedraw(!linkFont, max_link_width != before, 0x4000);
    TouchVnet(*this);
}

rept_hv* ChangeNetDispRN(int code, Vnet_hv& vn) {
    Bnet_bn* net = vn.getBnet();
    if (!net) return nullptr;
    if ((code == 810 || code == 815) && (net->junc_step < JS_TREE || net->elimOrder.isUndef()))
        return newerr_hv(-2129, "can't view %s because >-net has not been compiled",
                         code == 810 ? "Markov net" : "triangulation");
    if (!vn.killUndoInfoCozCantUndo(code)) return nullptr;
    FreeAllLinksOf(vn.vnodes);
    switch (code) {
        case 805: vn.view = 0; break;
        case 810: vn.view = 1; break;
        case 815:
            vn.view = 2;
            if (vn.dispForm == BELIEFBARS_NODEDISP) vn.changeDefaultNodeDisp(LABELBOX_NODEDISP);
            for (Bnode_bn* nd : net->nodes) nd->triangint = -1;
            for (int i = 0; i < net->elimOrder.num(); ++i)
                if (net->elimOrder[i]) net->elimOrder[i]->triangint = i;
            break;
        default:
            vn.view = 0;
            FailAssert_hv("illegal option", "vnsettings", __LINE__);
    }
    ResizeNodes(vn.vnodes);
    for (Vnode_hv* v : vn.vnodes) v->createLinksWhereMissing();
    TouchVnet(vn);
    return nullptr;
}

// Least form of visual nets (see vnet.h).
#include "visual/vnet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/env.h"
#include "foundation/strin.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/bnode.h"

// ---- Visual nodes ------------------------------------------------------------------

Vnode_hv::Vnode_hv(Bnode_bn* nd, Vnet_hv* vn, coord_hv c) : node(nd), vnet(vn), centre(c) {}

Vnode_hv::~Vnode_hv() {
    delete[] fileText;
    // The link array frees no element, so the paths go first.
    for (VnLink_hv& link : links) link.path.freeArr();
}

rect_hv Vnode_hv::getRect() const {
    rect_hv r;
    r.setFromCenterSize(centre, size);
    return r;
}

void Vnode_hv::shiftBy(coord_hv offset) {
    centre.x += offset.x;
    centre.y += offset.y;
}

void Vnode_hv::moveBy(coord_hv offset, int) {
    if (vnet) offset = getRect().calcLimitedShiftToKeepInBounds(offset, vnet->bounds);
    shiftBy(offset);
    for (VnLink_hv& link : links)
        for (coord_hv& p : link.path) {
            p.x += offset.x;
            p.y += offset.y;
        }
}

// ---- Visual nets -------------------------------------------------------------------

Vnet_hv::Vnet_hv(Bnet_bn* net, const char* nm) : bnet(net), name(NewStrCopy_hv(nm ? nm : "")), tick(NextTik_hv()) {
    latestTick = tick;
    completeNodeColors();
}

Vnet_hv::Vnet_hv(const Vnet_hv& src, const char* nm)
    : name(NewStrCopy_hv(nm ? nm : src.name)), nodesetStyles(src.nodesetStyles), tick(NextTik_hv()),
      recordsUndo(src.recordsUndo), saveDisplay(src.saveDisplay), hideLinks(src.hideLinks),
      showLinkStrengths(src.showLinkStrengths), gridShown(src.gridShown), gridSnap(src.gridSnap), gridH(src.gridH),
      gridV(src.gridV), labeling(src.labeling), dispForm(src.dispForm), maxStates(src.maxStates),
      nodeFont(src.nodeFont), linkFont(src.linkFont), textScale(src.textScale), magnification(src.magnification),
      bounds(src.bounds), drawSize(src.drawSize), pageSize(src.pageSize) {
    // The block read from a file goes with the copy while it names it rightly.
    if (src.fileText && std::strcmp(name, src.name ? src.name : "") == 0) {
        fileText = NewStrCopy_hv(src.fileText);
        fileStyles = src.fileStyles;
        stylesAt = src.stylesAt;
        stylesLen = src.stylesLen;
    }
    latestTick = tick;
}

Vnet_hv::~Vnet_hv() {
    for (Vnode_hv* vn : vnodes) {
        if (vn->node) vn->node->vns.removeOne(vn);
        delete vn;
    }
    vnodes.freeArr();
    UndoList::DeleteAllReverse(undos);
    UndoList::DeleteAllReverse(redos);
    delete[] name;
    delete[] fileText;
    tag = 38276;
}

const char* Vnet_hv::getNameReal() const { return bnet ? bnet->name : ""; }

bool Vnet_hv::isUndoingOn2() const { return bnet && bnet->undoOn; }

void Vnet_hv::findExtent(rect_hv& extent) const {
    extent = rect_hv();
    bool first = true;
    for (const Vnode_hv* vn : vnodes) {
        const rect_hv r = vn->getRect();
        if (first) extent = r;
        else extent.expandToInclude(r);
        first = false;
    }
}

void Vnet_hv::adjustDrawingSizeToFit(coord_hv size) {
    rect_hv extent;
    findExtent(extent);
    const auto grow = [](int want, int content) {
        if (content > want) want = (int)std::lround(1.2 * content);
        return std::min(want, MaxDrawCoord_hv);
    };
    drawSize = coord_hv(grow(size.x, extent.right), grow(size.y, extent.bottom));
}

// ---- Between nodes and visual nets -------------------------------------------------

Vnode_hv* GetVnode(const Bnode_bn* node, const Vnet_hv* vnet) {
    if (!node) return nullptr;
    for (Vnode_hv* vn : node->vns)
        if (!vnet || vn->vnet == vnet) return vn;
    return nullptr;
}

Vnode_hv* GetOrMakeVnode(Bnode_bn* node, Vnet_hv* vnet, coord_hv centre) {
    Vnode_hv* vn = GetVnode(node, vnet);
    if (vn || !vnet) return vn;
    vn = new Vnode_hv(node, vnet, centre);
    node->vns.add(vn);
    vnet->vnodes.add(vn);
    return vn;
}

void SetNodeVisPosition_ibn(Bnode_bn& node, coord_hv pos, Vnet_hv* vnet) {
    if (!vnet) vnet = node.net && node.net->vnets.num() > 0 ? node.net->vnets[0] : nullptr;
    if (!vnet) return;
    Vnode_hv* vn = GetOrMakeVnode(&node, vnet, pos);
    vn->shiftBy(coord_hv(pos.x - vn->centre.x, pos.y - vn->centre.y));
}

void RelinkVnodes(Bnode_bn& node) {
    for (Vnode_hv* vn : node.vns) vn->node = &node;
}

Vnet_hv* AddVnet(Bnet_bn* net) {
    Vnet_hv* vnet = new Vnet_hv(net, net->name);
    net->vnets.add(vnet);
    int i = 0;
    for (Bnode_bn* node : net->nodes) {
        GetOrMakeVnode(node, vnet, coord_hv(100 + 120 * (i % 8), 60 + 80 * (i / 8)));
        ++i;
    }
    return vnet;
}

Bnet_bn* NewVBNet(const char* name, bool, bool expose) {
    Bnet_bn* net = new Bnet_bn(name ? name : "", CurEnv_hv);
    try {
        AddVnet(net);
    } catch (...) {
        delete net;
        throw;
    }
    if (expose) net->exposeToApi();
    return net;
}

int RemoveWindowsAndVnet(Bnet_bn* net) {
    for (Vnet_hv* vn : net->vnets) delete vn;
    net->vnets.clear();
    return 0;
}

const char* GetNodeLabel(const Bnode_bn* node, const Vnet_hv*, bool, int, char* buf) {
    const char* title = node->docn.title;
    snprintf(buf, 256, "%s", title && title[0] ? title : node->getName());
    return buf;
}

Vnet_hv* FindVnetByName(const Bnet_bn& net, const char* name) {
    for (Vnet_hv* vn : net.vnets)
        if (vn && vn->name && name && std::strcmp(vn->name, name) == 0) return vn;
    return nullptr;
}

void FreeVnodes(Bnode_bn* node) {
    for (Vnode_hv* vn : node->vns) {
        if (vn->vnet) vn->vnet->vnodes.removeOne(vn);
        delete vn;
    }
    node->vns.freeArr();
}

// Least form of visual nets (see vnet.h).
#include "visual/vnet.h"

#include <cstdio>

#include "foundation/strin.h"
#include "foundation/utils.h"
#include "model/bnet.h"

Vnet_hv::Vnet_hv(Bnet_bn* net, const char* nm) : bnet(net), name(NewStrCopy_hv(nm ? nm : "")), tick(NextTik_hv()) {}

Vnet_hv::Vnet_hv(const Vnet_hv& src, const char* nm)
    : name(NewStrCopy_hv(nm ? nm : src.name)), nodesetStyles(src.nodesetStyles), tick(NextTik_hv()),
      recordsUndo(src.recordsUndo) {}

Vnet_hv::~Vnet_hv() {
    delete[] name;
    tag = 38276;
}

const char* Vnet_hv::getNameReal() const { return bnet ? bnet->name : ""; }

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

void FreeVnodes(Bnode_bn* node) {
    for (Vnode_hv* vn : node->vns) delete vn;
    node->vns.freeArr();
}

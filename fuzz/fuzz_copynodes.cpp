// Feeds arbitrary text to the node-copying function as its option text,
// copying a small linked net into another net (with a visual net) and into
// itself.  Afterwards every node of both nets must be of its net, named
// uniquely, and listed as a child by each of its parents.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "model/bnet.h"
#include "visual/vnet.h"

namespace {

void CheckNet(const Bnet_bn* net) {
    std::set<std::string> names;
    for (const Bnode_bn* nd : net->nodes) {
        if (nd->net != net || !names.insert(nd->getName()).second) abort();
        for (const Bnode_bn* p : nd->preds)
            if (!p || p->net != net || p->succs.indexOf(nd) < 0) abort();
    }
    for (const Vnet_hv* vn : net->vnets)
        for (const Vnode_hv* v : vn->vnodes)
            if (v->centre.x < -MaxDrawCoord_hv || v->centre.x > 2 * MaxDrawCoord_hv) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_copynodes");
    if (!env) return 0;
    if (size > 20000) return 0;
    // Two more zero bytes: a text marked UTF-16 (FF FE) must end with a
    // whole zero unit, as the interface asks of its hosts.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.append(2, '\0');
    net_bn* src = NewNet_bn("Src", nullptr);
    net_bn* dst = NewNet_bn("Dst", nullptr);
    if (src && dst) {
        AddVnet(src);
        node_bn* a = NewNode_bn("A", 2, src);
        node_bn* b = NewNode_bn("B", 3, src);
        node_bn* c = NewNode_bn("C1", 2, src);
        NewNode_bn("A", 2, dst);
        if (a && b && c) {
            AddLink_bn(a, b);
            AddLink_bn(b, c);
            AddNodeToNodeset_bn(b, "Set");
            nodelist_bn* list = NewNodeList2_bn(0, src);
            AddNodeToList_bn(b, list, -10);
            AddNodeToList_bn(c, list, -10);
            for (net_bn* into : {dst, src}) {
                nodelist_bn* copies = CopyNodes_bn(list, into, text.c_str());
                if (copies) DeleteNodeList_bn(copies);
            }
            DeleteNodeList_bn(list);
        }
        CheckNet(src);
        CheckNet(dst);
    }
    DeleteNet_bn(src);
    DeleteNet_bn(dst);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

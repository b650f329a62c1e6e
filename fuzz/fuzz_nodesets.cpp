// Feeds arbitrary text to the nodeset functions of the interface that read
// names: adding, testing and removing members, colours, and the order text.
// Each input runs on a small net of its own; afterwards every listed nodeset
// must hold only nodes of the net that list it back, and every style name
// must be a legal name or a built-in one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "model/bnet.h"
#include "model/nodesets.h"
#include "visual/vnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_nodesets");
    if (!env) return 0;
    if (size > 20000) return 0;
    // Two more zero bytes: a text marked UTF-16 (FF FE) must end with a
    // whole zero unit, as the interface asks of its hosts.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.append(2, '\0');
    net_bn* net = NewNet_bn("Fuzz", nullptr);
    if (!net) return 0;
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* b = NewNode_bn("B", 3, net);
    if (a && b) {
        AddNodeToNodeset_bn(a, "Known");
        AddNodeToNodeset_bn(a, text.c_str());
        AddNodeToNodeset_bn(b, text.c_str());
        (void)IsNodeInNodeset_bn(a, text.c_str());
        (void)SetNodesetColor_bn(text.c_str(), 0x123456, net, nullptr);
        ReorderNodesets_bn(net, text.c_str(), nullptr);
        (void)GetAllNodesets_bn(net, true, nullptr);
        nodelist_bn* list = NewNodeList2_bn(0, net);
        if (list) {
            GetNodesInNodeset_bn(list, text.c_str(), net, text.c_str());
            DeleteNodeList_bn(list);
        }
        RemoveNodeFromNodeset_bn(a, text.c_str());
        for (nodeset_bn* ns : net->nodesets)
            for (Bnode_bn* m : ns->members) {
                bool listed = false;
                for (nodeset_bn* back : m->nodesets) listed |= back == ns;
                if (m->net != net || !listed) abort();
            }
        for (Vnet_hv* vn : net->vnets)
            for (const NodesetStyle& st : vn->nodesetStyles)
                if (std::strlen(st.name) > 30) abort();
    }
    DeleteNet_bn(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

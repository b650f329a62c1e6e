// Feeds arbitrary text to the lookups of nodes by typed text and the node
// functions of the interface that take names: the loose lookup, the parent
// lookup, and making and renaming nodes.  Each input runs on a small net of
// its own, which must still hold only legal, distinct names afterwards.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "fuzz_common.h"
#include "core/ApiCheck.h"
#include "core/errors.h"
#include "model/bnet.h"
#include "model/nodelookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_nodelookup");
    if (!env) return 0;
    // Two more zero bytes: a text marked UTF-16 (FF FE) must end with a
    // whole zero unit, as the interface asks of its hosts, whatever its length.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.append(2, '\0');
    net_bn* net = NewNet_bn("Fuzz", nullptr);
    if (!net) return 0;
    node_bn* a = NewNode_bn("Rain", 2, net);
    node_bn* b = NewNode_bn("Rainfall", 3, net);
    if (a && b) {
        b->addParent_(a);
        a->succs.add(b);
        SetNodeTitle_bn(a, text.c_str());
        (void)FindNodeDenoted(text.c_str(), net);
        Bnode_bn* other = nullptr;
        (void)FindNodeDenoted(text.c_str(), net, &other);
        (void)FindPredDenoted(text.c_str(), *b);
        (void)GetNode_bn(net, text.c_str());
        node_bn* made = NewNode_bn(text.c_str(), 2, net);
        if (made) SetNodeName_bn(made, text.c_str());
        unsigned short label[16];
        (void)GetNodeFullTitle_bn(a, label, 16, text.c_str());
        std::set<std::string> names;
        for (Bnode_bn* node : net->nodes) {
            const std::string nm = node->getName();
            if (nm.empty() || nm.size() > 30 || !names.insert(nm).second) __builtin_trap();
        }
    }
    DeleteNet_bn(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

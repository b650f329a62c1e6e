// Feeds arbitrary bytes to the exported state functions that read text from
// the host: the first byte picks the call, the rest is the text (8-bit or
// marked UTF-16, possibly odd in length) given to a fresh 3-state node with
// a child, so that names added, set and looked up reach the tables too.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "jovira.h"
#include "model/bnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_statenames");
    if (!env || size == 0) return 0;
    Bnet_bn* net = new Bnet_bn("Fuzz", env);
    Bnode_bn* a = net->newNode("A", 3);
    Bnode_bn* c = net->newNode("C", 2);
    c->addParent_(a);
    a->succs.add(c);
    const float probs[6] = {0.5f, 0.5f, 0.25f, 0.75f, 1, 0};
    SetNodeProbs_bn(c, nullptr, probs);
    const int pick = data[0] % 6;
    // Two more zero bytes: a text marked UTF-16 (FF FE) must end with a
    // whole zero unit, as the interface asks of its hosts, whatever its length.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.append(2, '\0');
    const char* t = text.c_str();
    switch (pick) {
    case 0: SetNodeStateNames_bn(a, t); break;
    case 1: AddNodeStates_bn(a, 1, t, 2, -1); break;
    case 2: AddNodeStates_bn(a, -1, t, 1, 0); break;
    case 3: SetNodeStateName_bn(a, 0, t); break;
    case 4: {
        SetNodeStateTitle_bn(a, 1, t);
        (void)GetNodeStateTitle_bn(a, 1);
        unsigned short label[200];
        (void)GetNodeStateFullTitle_bn(a, 1, label, 200, size % 2 ? "multi_line" : nullptr);
        break;
    }
    default: (void)GetStateNamed_bn(t, a); break;
    }
    (void)GetStateNamed_bn(t, a);
    delete net;
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

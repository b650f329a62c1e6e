// Feeds arbitrary bytes to the reader of node-name lists: the first byte
// picks the mode for unknown names, the rest is the text (8-bit or marked
// UTF-16) read against a small net.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "model/bnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_nodenames");
    if (!env || size == 0) return 0;
    static Bnet_bn* net = [env] {
        Bnet_bn* n = new Bnet_bn("Fuzz", env);
        for (const char* name : {"A", "B", "C_1", "Ab"}) n->newNode(name, 2);
        return n;
    }();
    const int mode = (int)(data[0] % 4);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.append(2, '\0');   // a marked UTF-16 text ends in a 16-bit zero
    BndList_bn list;
    try {
        list.addNodesNamed(text.c_str(), net->nodes, mode);
    } catch (rept_hv*) {
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

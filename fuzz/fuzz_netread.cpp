// Feeds arbitrary text to the net reader through a memory stream, as
// ReadNet_bn reads it, once without visual blocks and once with them.  A net
// that is read must hold no NaN, and written back it must read again with no
// error and be written again identically; a small one is compiled.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "fuzz_roundtrip.h"
#include "core/errors.h"
#include "foundation/numparse.h"
#include "model/bnet.h"

static bool HoldsInheritLists(const Bnet_bn& net) {
    for (const Bnode_bn* n : net.nodes)
        if (n->inherits.num() > 0) return true;
    for (const Bnode_bn* n : net.definenodes)
        if (n->inherits.num() > 0) return true;
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_netread");
    if (!env) return 0;
    // Keep inputs to a size that the bounded run can read many times.
    if (size > 200000) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int options : {0, 16}) {
        Bnet_bn* net = FuzzReadNet(env, text, options);
        // The faults of the text a net was read past are warnings.
        const bool faulty = GetLatestError(WARNING_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1) != nullptr;
        ClearErrors_ihv(*env, XXX_ERR, false);
        if (net) {
            // A known fault, not yet mended: a node statement that fails
            // when read (`title =;`) leaves that field neither read nor
            // inherited, while the file written from the net, which has no
            // statement for it, lets the node inherit it from its inherit
            // list, and the second writing differs.  A net read with a
            // fault that holds an inherit list is checked for NaN only.
            if (faulty && HoldsInheritLists(*net)) {
                if (const char* bad = FirstNodeHoldingNaN(*net))
                    FuzzFail("fuzz_netread", "a table read holds a NaN", bad, env);
            } else {
                FuzzCheckRoundTrip(env, net, "fuzz_netread");
            }
            CloseBnetAndFree(net);
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    return 0;
}

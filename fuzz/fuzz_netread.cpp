// Feeds arbitrary text to the net reader through a memory stream, as
// ReadNet_bn reads it, once without visual blocks and once with them.  A net
// that is read must hold no NaN, and written back it must read again with no
// error and be written again identically; a small one is compiled.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "fuzz_roundtrip.h"
#include "core/errors.h"
#include "model/bnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_netread");
    if (!env) return 0;
    // Keep inputs to a size that the bounded run can read many times.
    if (size > 200000) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int options : {0, 16}) {
        Bnet_bn* net = FuzzReadNet(env, text, options);
        ClearErrors_ihv(*env, XXX_ERR, false);
        if (net) {
            FuzzCheckRoundTrip(env, net, "fuzz_netread");
            CloseBnetAndFree(net);
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    return 0;
}

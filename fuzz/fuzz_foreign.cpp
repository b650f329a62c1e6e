// Feeds arbitrary text to the foreign net readers through the in-memory
// entry: the first byte picks the kind (XML BIF, Hugin, DSC, DXPress, Ergo),
// the rest is the file's text.  A net that is read must hold no NaN; written
// as a text net file it reads back with no error and is written again
// identically; a small one is compiled.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "fuzz_roundtrip.h"
#include "core/errors.h"
#include "formats/foreign.h"
#include "model/bnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_foreign");
    if (!env || size < 1) return 0;
    if (size > 100000) return 0;
    const int kind = 11 + data[0] % 5;
    // The text ends with two zero bytes, as a host's text does.
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    text.push_back('\0');
    text.push_back('\0');
    Bnet_bn* net = ReadForeignNetText_hv(text.data(), (int64_t)(size - 1), "fuzz.x", kind);
    ClearErrors_ihv(*env, XXX_ERR, false);
    if (net) {
        FuzzCheckRoundTrip(env, net, "fuzz_foreign");
        CloseBnetAndFree(net);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

// Feeds arbitrary text to the DXPress and Ergo readers over an in-memory
// channel, as the foreign-file entry hands them a file's text.  The first
// byte picks the reader.  A read must end without a crash, a hang or a leak,
// and leave a net that holds no NaN, that written as a text net file reads
// back with no error and is written again identically, and that (when
// small) compiles.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "fuzz_roundtrip.h"
#include "core/errors.h"
#include "formats/foreign.h"
#include "model/bnet.h"
#include "textio/inchannel.h"
#include "visual/vnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_dxergo");
    if (!env || size < 1) return 0;
    if (size > 100000) return 0;
    const bool ergo = data[0] & 1;
    // The text as the entry holds it: the bytes and two zero bytes.
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    text.push_back('\0');
    text.push_back('\0');
    try {
        InChannel_CString_hv ch(text.c_str(), "fuzz");
        std::unique_ptr<Bnet_bn> net(NewVBNet("fuzz", false, false));
        if (ergo) ParseErgoFile(ch, *net);
        else ParseDXPressFile(ch, *net, *net->vnets[0]);
        ClearErrors_ihv(*env, XXX_ERR, false);
        FuzzCheckRoundTrip(env, net.get(), "fuzz_dxergo");
    } catch (rept_hv*) {
        // A text the channel refuses (UTF-16) never reaches a reader.
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

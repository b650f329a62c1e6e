// Feeds arbitrary text to the net reader through a memory stream, as
// ReadNet_bn reads it.  A net that is read is written back and read again:
// what the writer makes must read without failing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "model/bnet.h"

namespace {

net_bn* ReadText(Enviro_hv* env, const char* bytes, size_t size) {
    stream_hv* s = NewMemoryStream_hv("fuzz.dne", env, nullptr);
    if (!s) return nullptr;
    SetStreamContents_hv(s, bytes, (long long)size, 1);
    net_bn* net = ReadNet_bn(s, 0);
    DeleteStream_hv(s);
    return net;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_netread");
    if (!env) return 0;
    // Keep inputs to a size that the bounded run can read many times.
    if (size > 200000) return 0;
    net_bn* net = ReadText(env, reinterpret_cast<const char*>(data), size);
    if (net) {
        stream_hv* out = NewMemoryStream_hv("back.dne", env, nullptr);
        WriteNet_bn(net, out);
        long long n = 0;
        const char* text = GetStreamContents_hv(out, &n);
        std::string written(text ? text : "", text ? (size_t)n : 0);
        DeleteStream_hv(out);
        ClearErrors_ihv(*env, XXX_ERR, false);
        net_bn* back = ReadText(env, written.data(), written.size());
        if (!back) {
            rept_hv* why = GetLatestError(ERROR_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1);
            fprintf(stderr, "written net did not read back (%d: %s):\n%s\n", why ? why->number : 0,
                    why && why->mesg ? why->mesg : "", written.c_str());
            abort();
        }
        CloseBnetAndFree(back);
        CloseBnetAndFree(net);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

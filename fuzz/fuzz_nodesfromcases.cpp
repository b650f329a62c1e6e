// Reads any bytes as a case data file into an empty net, adding a node per
// column with the states and (discretized) thresholds the rows show; the
// net is written out, read back and written again: the two writings must
// agree.  A second reading of the same bytes into the grown net must leave
// it readable too.  The first byte picks the discretizing mode (none, new
// nodes, all nodes) and whether the first line is taken as a heading.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "fuzz_common.h"
#include "../tests/support/net_text.h"
#include "core/errors.h"
#include "formats/netwrite.h"
#include "learning/learncontrol.h"
#include "learning/nodesfromcases.h"
#include "model/bnet.h"
#include "textio/stream.h"

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_nodesfromcases");
    if (!env || size < 1) return 0;
    const int mode = data[0] % 3;
    const bool guess = (data[0] / 3) % 2;
    std::string text((const char*)data + 1, size - 1);
    Bnet_bn* net = new Bnet_bn("Fuzz", env);
    LearnControl control;
    LearnWork work(control);
    for (int pass = 0; pass < 2; ++pass) {
        stream_hv* in = NewMemoryStream_hv("fuzz.cas", env, nullptr);
        SetStreamContents_hv(in, text.data(), (long long)text.size(), 1);
        (void)AddNodesFromCaseFile_bn(*net, *in, -1, mode, guess, &work);
        DeleteStream_hv(in);
    }
    const std::string first = WrittenNetText(env, net);
    stream_hv* back = NewMemoryStream_hv("back.dne", env, nullptr);
    SetStreamContents_hv(back, first.data(), (long long)first.size(), 1);
    net_bn* again = ReadNet_bn(back, 0);
    if (!again) {
        fprintf(stderr, "the net written could not be read back:\n%s\n", first.c_str());
        abort();
    }
    FuzzRequireSameWriting(first, WrittenNetText(env, again));
    DeleteNet_bn(again);
    DeleteStream_hv(back);
    delete net;
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

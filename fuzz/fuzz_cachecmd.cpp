// Feeds arbitrary command and value texts to the belief-cache command
// function of the interface.  The first byte picks whether a node list is
// passed and which finding is entered afterwards; the rest is the command,
// a zero byte, then the value (either may be marked UTF-16).  The answer
// must always be a text; a refused command must leave the cache as it
// was; and beliefs read afterwards must be those of a propagation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_cachenet.h"
#include "core/errors.h"

namespace {

// The net, with a list of A alone to pass to the commands.
struct Net : FuzzCacheNet {
    nodelist_bn* list = nullptr;
};

Net& Fixed(Enviro_hv* env) {
    static Net n = [env] {
        Net x{NewFuzzCacheNet(env, "FuzzCache")};
        x.list = NewNodeList2_bn(0, x.net);
        AddNodeToList_bn(x.a, x.list, -10);
        return x;
    }();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_cachecmd");
    if (!env || size < 1 || size > 4096) return 0;
    Net& n = Fixed(env);
    const uint8_t pick = data[0];
    std::vector<char> bytes(data + 1, data + size);
    const size_t split = std::find(bytes.begin(), bytes.end(), '\0') - bytes.begin();
    std::vector<char> command(bytes.begin(), bytes.begin() + (long)split);
    std::vector<char> value(split < bytes.size() ? bytes.begin() + (long)split + 1 : bytes.end(), bytes.end());
    for (std::vector<char>* t : {&command, &value}) t->insert(t->end(), {0, 0, 0});
    const bool had = n.net->beliefCache != nullptr;
    ClearErrors_ihv(*env, XXX_ERR, false);
    const char* answer = ControlNetCaching_bn(n.net, command.data(), (pick & 1) ? value.data() : nullptr,
                                              (pick & 2) ? n.list : nullptr);
    if (!answer) abort();
    if (GetLastError_hv(env, ERROR_ERR, nullptr) && (n.net->beliefCache != nullptr) != had) abort();
    ClearErrors_ihv(*env, XXX_ERR, false);
    // A finding and a read: recovered or propagated, the beliefs of A sum to 1.
    RetractNetFindings_bn(n.net);
    if (pick & 4) EnterFinding_bn(n.b, (pick >> 3) % 3);
    const float* bel = GetNodeBeliefs_bn(n.a);
    if (bel && GetLastError_hv(env, ERROR_ERR, nullptr) == nullptr && std::fabs(bel[0] + bel[1] - 1) > 1e-4) abort();
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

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

#include "fuzz_common.h"
#include "core/errors.h"
#include "inference/junctree.h"
#include "model/bnet.h"

namespace {

struct Net {
    Bnet_bn* net = nullptr;
    Bnode_bn *a = nullptr, *b = nullptr;
    nodelist_bn* list = nullptr;
};

Net& Fixed(Enviro_hv* env) {
    static Net n = [env] {
        Net x;
        x.net = new Bnet_bn("FuzzCache", env);
        x.a = x.net->newNode("A", 2);
        x.b = x.net->newNode("B", 3);
        x.a->kind = x.b->kind = NATURE_NODE;
        x.b->addParent_(x.a);
        x.a->succs.add(x.b);
        x.a->rel.setProbsTable(new float[2]{0.3f, 0.7f}, true);
        x.b->rel.setProbsTable(new float[6]{0.2f, 0.3f, 0.5f, 0.6f, 0.3f, 0.1f}, true);
        x.net->autoupdate = false;
        x.net->updateNodelists_();
        CompileNetCliq(x.net, false, false, false, false);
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

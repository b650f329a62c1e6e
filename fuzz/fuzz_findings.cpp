// Feeds arbitrary bytes to the value-text findings function of the
// interface: the first byte picks the node, whether the text replaces or
// adds, and whether a range may stretch; the rest is the text (sometimes
// marked UTF-16).  A refused text must leave the finding as it was, and any
// finding that stands must read back through the likelihood function.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "core/errors.h"
#include "model/bnet.h"

namespace {

struct Nets {
    Bnet_bn* net = nullptr;
    Bnode_bn* nodes[4] = {};
};

Nets& Fixed(Enviro_hv* env) {
    static Nets n = [env] {
        Nets x;
        x.net = new Bnet_bn("Fuzz", env);
        x.nodes[0] = x.net->newNode("A", 3);
        x.nodes[1] = x.net->newNode("B", 4);
        const double lv[] = {1, 2, 3.5, 10};
        x.nodes[1]->var.setLevels(lv, 4);
        x.nodes[2] = x.net->newNode("C", 3);
        x.nodes[2]->var.discrete = CONTINUOUS_VAR;
        const double th[] = {0, 10, 20, 30};
        x.nodes[2]->var.setLevels(th, 4);
        x.nodes[3] = x.net->newNode("D", 0);
        x.net->autoupdate = false;
        return x;
    }();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_findings");
    if (!env || size < 1) return 0;
    Nets& nets = Fixed(env);
    const uint8_t pick = data[0];
    Bnode_bn* node = nets.nodes[pick & 3];
    const char* options = (pick & 4) ? "retract_existing" : "";
    if (pick & 8) options = (pick & 4) ? "retract_existing expand_if_out_of_bounds" : "expand_if_out_of_bounds";
    // The text, ended by a zero unit so that a marked text ends too.
    std::vector<char> text(data + 1, data + size);
    text.push_back(0);
    text.push_back(0);
    text.push_back(0);
    const int before = node->finding.state;
    const double beforeReal = node->finding.real;
    int count = 0;
    EnterUvfFinding_bn(node, text.data(), &count, options);
    const bool failed = GetLastError_hv(env, ERROR_ERR, nullptr) != nullptr;
    if (failed && (node->finding.state != before || !(node->finding.real == beforeReal || beforeReal != beforeReal)))
        abort();
    if (count < 0 || (size_t)count > text.size()) abort();
    if (node->getNumStates() > 0) {
        const float* lik = GetNodeLikelihood_bn(node);
        if (!lik) abort();
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    if (pick & 16) RetractNetFindings_bn(nets.net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

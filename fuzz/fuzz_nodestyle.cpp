// Feeds arbitrary text to the node style setter of the interface, as 8-bit
// text or (when it begins FF FE) as UTF-16.  The style read back must be one
// of the style words, and setting that word again must read back the same
// word (a written style reads back as itself); a refused text changes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "model/bnet.h"

namespace {
bool IsStyleWord(const char* s) {
    for (const char* w : {"Default", "Absent", "Shape", "LabeledBox", "BeliefBars", "BeliefLine", "Meter"})
        if (std::strcmp(s, w) == 0) return true;
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_nodestyle");
    if (!env) return 0;
    if (size > 20000) return 0;
    // Two more zero bytes: a marked UTF-16 text must end with a whole zero unit.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.append(2, '\0');
    net_bn* net = NewNet_bn("Fuzz", nullptr);
    if (!net) return 0;
    node_bn* a = NewNode_bn("A", 2, net);
    if (a) {
        SetNodeVisStyle_bn(a, nullptr, "Shape");
        SetNodeVisStyle_bn(a, nullptr, text.c_str());
        const std::string read = GetNodeVisStyle_bn(a, nullptr);
        if (!IsStyleWord(read.c_str())) abort();
        SetNodeVisStyle_bn(a, nullptr, read.c_str());
        if (read != GetNodeVisStyle_bn(a, nullptr)) abort();
        double x = -1, y = -1;
        GetNodeVisPosition_bn(a, nullptr, &x, &y);
        if (!(x >= 0 && y >= 0 && x <= 16383 && y <= 16383)) abort();
    }
    DeleteNet_bn(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

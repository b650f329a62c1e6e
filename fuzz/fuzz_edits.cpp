// Random edits of a small net through the exported functions, each checked
// against its undo and redo (the edit steps the model-based test runs, see
// tests/support/edit_steps.h): every input byte is one choice of a step.
// A failed check aborts with the steps that led to it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"
#include "../tests/support/edit_steps.h"

namespace {

class FuzzRun : public editsteps::EditRun {
public:
    using EditRun::EditRun;
    void fail(const std::string& what) override {
        fprintf(stderr, "fuzz_edits: %s\n", what.c_str());
        abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_edits");
    if (!env || size > 600) return 0;
    net_bn* net = NewNet_bn("F", env);
    node_bn* a = NewNode_bn("A", 2, net);
    node_bn* b = NewNode_bn("B", 3, net);
    node_bn* c = NewNode_bn("C", 2, net);
    AddLink_bn(a, b);
    AddLink_bn(b, c);
    const float pb[6] = {0.2f, 0.3f, 0.5f, 0.6f, 0.2f, 0.2f};
    SetNodeProbs_bn(b, nullptr, pb);
    for (int s = 0; s < 3; ++s) SetNodeFuncState_bn(c, &s, s % 2);
    SetNetNumUndos_bn(net, 1000000, 0, nullptr);
    ClearErrors_ihv(*env, XXX_ERR, false);
    editsteps::BytesChooser ch(data, size);
    FuzzRun run(net, env, ch);
    run.run([] {});
    DeleteNet_bn(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

// Random edits of a small net through the exported functions, each checked
// against its undo and redo (the edit steps the model-based test runs, see
// tests/support/edit_steps.h): every input byte is one choice of a step.
// A failed check aborts with the steps that led to it.  The first byte
// chooses the kind of run (see below).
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
    // An odd first byte adds equations (whose chance kind each write
    // settles) and link reversals to the steps.
    const bool more = size > 0 && (data[0] & 1);
    net_bn* net = editsteps::MakeStartNet(env);
    editsteps::BytesChooser ch(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    FuzzRun run(net, env, ch);
    run.drawingSteps = more;
    run.visualSteps = false;
    run.run([] {});
    DeleteNet_bn(net);
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

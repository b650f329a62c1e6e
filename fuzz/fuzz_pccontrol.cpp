// Reads any bytes as a control file of case processing against a small net
// (named states, levels, a continuous node with thresholds, a decision
// node), writes the columns it read back as control-file text and reads
// that again: the same columns must come back, and writing them again must
// give the same text.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "cases/processcases.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/stream.h"

namespace {

// Everything but the three fractions must match exactly. A fraction may drift by 1e-12 of the two
// magnitudes added: 0.5 against 0.5000000000001 differs by 1e-13, within the allowance of about
// 1e-12. The test for equality comes first because two equal infinities subtract to NaN, which
// would fail the comparison; a NaN on either side counts as a difference.
bool SameField(const PCField& a, const PCField& b) {
    auto near = [](double x, double y) { return x == y || std::fabs(x - y) <= 1e-12 * (std::fabs(x) + std::fabs(y)); };
    return a.type == b.type && a.node == b.node && a.state == b.state && a.upperState == b.upperState &&
           near(a.lowFrac, b.lowFrac) && near(a.highFrac, b.highFrac) && near(a.fraction, b.fraction) &&
           a.byName == b.byName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_pccontrol");
    if (!env || size > 65536) return 0;
    env->userInputMode = 0;
    env->consoleOutputMode = 0;
    // Built on the first call only and shared by all later inputs, so parsing must leave it as it
    // is, or one input would change the result of the next.
    static Bnet_bn* net = [env] {
        Bnet_bn* n = new Bnet_bn("Fuzz", env);
        Bnode_bn* x = n->newNode("X", 2);
        Bnode_bn* y = n->newNode("Y", 3);
        Bnode_bn* t = n->newNode("T", 0);
        Bnode_bn* d = n->newNode("D", 2);
        (void)x->setStateNames(new char*[2]{NewStrCopy_hv("s1"), NewStrCopy_hv("s2")}, NO_CHECK);
        (void)y->setStateNames(new char*[3]{NewStrCopy_hv("lo"), NewStrCopy_hv("mid"), NewStrCopy_hv("hi")}, NO_CHECK);
        const double levels[3] = {1, 2, 5};
        y->var.setLevels(levels, 3);
        const double th[4] = {10, 20, 30, 50};
        t->var.setLevels(th, 4);
        d->kind = DECISION_NODE;
        return n;
    }();
    const std::string input(reinterpret_cast<const char*>(data), size);
    auto parse = [&](const std::string& text) {
        // Two zero bytes follow the text, enough to end 16-bit text too, but the length handed
        // over leaves them out. The block passes to the file and is not freed here.
        char* block = (char*)xmalloc_hv((long long)text.size() + 2);
        std::memcpy(block, text.data(), text.size());
        block[text.size()] = block[text.size() + 1] = 0;
        FileSpec_hv file(MemoryStreamTag_hv{}, NewStrCopy_hv("control.txt"), env, nullptr);
        file.setOwnedContents(block, (int64_t)text.size());
        return std::unique_ptr<PCControl>(ParsePCControl(file, net));
    };
    std::unique_ptr<PCControl> first = parse(input);
    // A text the parser refuses gives null, and there is then nothing to compare.
    if (first) {
        const std::string text1 = PrintPCControl(*first);
        (void)PCHeading(*first);
        std::unique_ptr<PCControl> second = parse(text1);
        // The counts are compared first because the loop below indexes both lists by the size of
        // the first.
        if (!second || second->fields.size() != first->fields.size()) {
            fprintf(stderr, "read back %zu columns of %zu from:\n%s\n", second ? second->fields.size() : 0,
                    first->fields.size(), text1.c_str());
            abort();
        }
        for (size_t i = 0; i < first->fields.size(); ++i)
            if (!SameField(first->fields[i], second->fields[i])) {
                fprintf(stderr, "column %zu read back differently from:\n%s\n", i, text1.c_str());
                abort();
            }
        // The fields were allowed a rounding difference, but the text is not: a fraction must
        // print the same after being read back.
        FuzzRequireSameWriting(text1, PrintPCControl(*second));
    }
    ClearErrors_ihv(*env, XXX_ERR, true);
    return 0;
}

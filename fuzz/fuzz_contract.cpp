// Random sequences of exported calls on one set of fixture objects, each
// call valid or with one bad argument, drawn from the table of the interface
// contract (tests/contract_table.h): every three input bytes choose a
// function, a parameter and its bad value.  Each call must keep the header's
// rule on failures; a breach the exceptions table does not name aborts with
// the calls that led to it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "../tests/contract_exceptions.h"
#include "../tests/contract_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace contract;
    Enviro_hv* env = FuzzEnv("fuzz_contract");
    if (!env || size > 96) return 0;
    const std::vector<Entry>& table = Table();
    std::vector<Breach> breaches;
    std::string trail;
    {
        Fixture fx;
        if (!Build(fx, env, BELIEF)) {
            Teardown(fx);
            return 0;
        }
        for (size_t i = 0; i + 2 < size; i += 3) {
            const Entry& e = table[data[i] % table.size()];
            // Closing the library, reading the console and the calls that
            // take seconds each (the threading self-test) stay out of
            // sequences; the contract test's sweep makes each of them.
            if (e.flags & (F_RESTARTS | F_STDIN | F_SLOW)) continue;
            std::vector<char> kinds;
            std::vector<bool> nullable;
            ParseKinds(e, kinds, nullable);
            const int slot = (int)(data[i + 1] % (kinds.size() + 1)) - 1;
            std::vector<Variant> variants;
            if (slot >= 0) variants = VariantsOf(kinds[slot], nullable[slot], TakesTwoNetHandles(kinds));
            const Variant* v = variants.empty() ? nullptr : &variants[data[i + 2] % variants.size()];
            if (v && Skipped(e, slot, *v)) continue;
            trail += std::string(e.name) + (v ? std::string(" (param ") + std::to_string(slot) + " " + v->label + ")" : "") + "\n";
            CallAndCheck(fx, e, v ? slot : -1, v, breaches, true);
        }
        Teardown(fx);
    }
    // A breach the exceptions table does not name stops the run, as it fails
    // the contract test's sweep.
    for (const Breach& b : breaches)
        if (!Excepted(Exceptions(), b)) {
            fprintf(stderr, "fuzz_contract: %s (%s): %s: %s\nafter the calls:\n%s", b.function.c_str(),
                    b.variant.c_str(), b.check.c_str(), b.detail.c_str(), trail.c_str());
            abort();
        }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

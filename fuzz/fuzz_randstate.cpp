// Feeds arbitrary bytes as the seed text of a new random generator: a
// decimal seed or a saved state descriptor.  The first byte picks the
// options text.  A generator that is made must describe its state in a form
// that makes a generator in the same state: the two descriptions agree and
// the two generators give the same numbers.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_randstate");
    if (!env || size == 0 || size > 4096) return 0;
    static const char* const options[4] = {nullptr, "", "Nondeterministic", "Deterministic"};
    const char* opts = options[data[0] & 3];
    // Three zero bytes: a text marked UTF-16 of either parity ends with a
    // whole zero unit.
    std::string seed(reinterpret_cast<const char*>(data) + 1, size - 1);
    seed.append(3, '\0');
    randgen_hv* gen = NewRandomGenerator_hv(seed.data(), env, opts);
    if (gen) {
        const char* s = GetRandomGenState_hv(gen, nullptr);
        const std::string state(s ? s : "");
        randgen_hv* again = NewRandomGenerator_hv(state.c_str(), env, nullptr);
        const char* s2 = again ? GetRandomGenState_hv(again, nullptr) : nullptr;
        if (!s2 || state != s2) {
            fprintf(stderr, "the state did not read back:\n%s\n%s\n", state.c_str(), s2 ? s2 : "(none)");
            __builtin_trap();
        }
        double a[8], b[8];
        GenerateRandomNumbers_hv(gen, a, 8, nullptr);
        GenerateRandomNumbers_hv(again, b, 8, nullptr);
        if (std::memcmp(a, b, sizeof a) != 0) __builtin_trap();
        for (double x : a)
            if (!(x >= 0 && x < 1)) __builtin_trap();
        DeleteRandomGen_hv(again);
        DeleteRandomGen_hv(gen);
    }
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

// Feeds arbitrary bytes to the reader of node values: the first byte picks
// one of a few fixed variables and the out-of-bounds policy, the rest is the
// text.  Whatever reads without error must be written so that it reads back
// to the same value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "core/errors.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "tables/value.h"
#include "tables/variable.h"

namespace {

char** Texts(std::initializer_list<const char*> t) {
    char** arr = new char*[t.size()]();
    int i = 0;
    for (const char* s : t) arr[i++] = NewStrCopy_hv(s);
    return arr;
}

// Fresh variables for each input, since reading may stretch a range.
Varbl_bn* MakeVar(int which) {
    Varbl_bn* v = nullptr;
    switch (which) {
    case 0:
        v = new Varbl_bn("lmh", DISCRETE_VAR, 3);
        v->statenames = Texts({"low", "medium", "high"});
        v->statetitles = Texts({"Low one", "", "other"});
        v->measure = NOMINAL_MEASURE;
        break;
    case 1: {
        v = new Varbl_bn("ord", DISCRETE_VAR, 4);
        v->measure = ORDINAL_MEASURE;
        const double lv[] = {1, 2, 3.5, 10};
        v->setLevels(lv, 4);
        break;
    }
    case 2: {
        v = new Varbl_bn("cont", CONTINUOUS_VAR, 3);
        const double th[] = {0, 10, 20, 30};
        v->setLevels(th, 4);
        break;
    }
    default:
        v = new Varbl_bn("free", CONTINUOUS_VAR, 0);
        break;
    }
    return v;
}

// The one-hot vector of a single state, the vector itself, or none.
std::vector<float> AsVector(const Valu2_bn& x, int n) {
    if (x.hasLikeli()) return std::vector<float>(x.likeli, x.likeli + n);
    std::vector<float> p;
    if (x.state >= 0 && x.state < n) {
        p.assign((size_t)n, 0.0f);
        p[(size_t)x.state] = 1;
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_values");
    if (!env || size == 0) return 0;
    const int which = data[0] % 4;
    const OutBoundsEN policy = (OutBoundsEN)((data[0] / 4) % 4);
    // Exactly the bytes after the first, with nothing readable past them.
    std::vector<char> text(data + 1, data + size);
    Varbl_bn* var = MakeVar(which);
    try {
        Valu2_bn v;
        const char* begin = text.data();
        const char* stop = nullptr;
        rept_hv* r = v.fromStringm(begin, begin + text.size(), *var, policy, &stop);
        if (stop < begin || stop > begin + text.size()) abort();
        if (!r) {
            strin_hv out;
            v.toStringm(out, *var);
            strin_hv human;
            v.toStringHuman(human, *var, "none");
            Valu2_bn back;
            const char* s = out.start ? out.start : "";
            rept_hv* r2 = back.fromStringm(s, s + out.num(), *var, OUTBOUNDS_QUIET, nullptr);
            if (r2) {
                fprintf(stderr, "written '%s' does not read back\n", out.getCStr());
                abort();
            }
            const int n = var->numstates;
            if (v.state == VALU_GAUSSIAN || v.state == VALU_INTERVAL) {
                if (back.state != v.state || back.real != v.real || back.upper != v.upper) abort();
            } else if (var->discrete == CONTINUOUS_VAR && v.real != UndefDbl_hv) {
                if (back.real != v.real) abort();
            } else {
                std::vector<float> a = AsVector(v, n), b = AsVector(back, n);
                bool allOnes = !a.empty();
                for (float x : a) allOnes = allOnes && x == 1;
                if (!(allOnes && b.empty())) {
                    if (a.size() != b.size()) abort();
                    for (size_t i = 0; i < a.size(); ++i) {
                        char digits[32];
                        snprintf(digits, sizeof digits, "%.7g", (double)a[i]);
                        if (b[i] != (float)strtod(digits, nullptr)) abort();
                    }
                }
            }
        }
    } catch (rept_hv*) {
    }
    delete var;
    ClearErrors_ihv(*env, XXX_ERR, false);
    return 0;
}

// Printing and reading doubles against the C library: PrintNumber_hv with the
// regular double format against snprintf("%.12g"), and the file number reader
// against strtod, each over a million mixed values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/numparse.h"
#include "textio/Print.h"

namespace {

// Times printing and reading over one shared set of doubles, so a library routine and its C
// counterpart see identical input. The values come from a fixed seed and the texts are printed
// from those values, both built on first use in function-local statics. The benchmarks fetch them
// before their timed loops, which keeps the building out of the measurements. Items are iterations
// times the value count, so the rates compare directly.
constexpr int NumValues = 1000000;

// Integers, probabilities, short decimals and values over a wide exponent range.
const std::vector<double>& MixedValues() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        v.reserve(NumValues);
        // The state must not be zero, since xorshift would then yield zeros forever.
        uint64_t s = 0x2545F4914F6CDD1Dull;
        for (int i = 0; i < NumValues; ++i) {
            s ^= s << 13; s ^= s >> 7; s ^= s << 17;
            // The top 53 bits over 2^53 give u in [0, 1) without rounding.
            double u = (double)(s >> 11) / 9007199254740992.0;
            switch (i % 4) {
                case 0: v.push_back(std::floor(u * 100000)); break;
                case 1: v.push_back(u); break;
                // Leaves at most two decimals: u = 0.12344 becomes 1234.4, then 1234, then 12.34.
                case 2: v.push_back(std::round(u * 1e4) / 100); break;
                // The low bit picks the sign and the remainder an exponent from -30 to 30. The
                // cast comes before the subtraction because s is unsigned, and a remainder below
                // 30 would wrap.
                default: v.push_back((s & 1 ? -1 : 1) * u * std::pow(10.0, (int)(s % 61) - 30)); break;
            }
        }
        return v;
    }();
    return values;
}

// The values as "%.12g" texts, each followed by a comma as in a table of a file.
const std::vector<std::string>& MixedTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        t.reserve(NumValues);
        // The longest text has 19 characters, such as -1.23456789012e-30 with its comma, so
        // nothing is cut off.
        char buf[40];
        for (double x : MixedValues()) {
            std::snprintf(buf, sizeof buf, "%.12g,", x);
            t.emplace_back(buf);
        }
        return t;
    }();
    return texts;
}

void BM_PrintNumber(benchmark::State& state) {
    const auto& values = MixedValues();
    char buf[64];
    for (auto _ : state) {
        for (double x : values) {
            PrintNumber_hv(buf, x, RegularDblNF_hv);
            benchmark::DoNotOptimize(buf);
        }
    }
    state.SetItemsProcessed(state.iterations() * NumValues);
}
BENCHMARK(BM_PrintNumber)->Unit(benchmark::kMillisecond);

void BM_SnprintfG12(benchmark::State& state) {
    const auto& values = MixedValues();
    char buf[64];
    for (auto _ : state) {
        for (double x : values) {
            std::snprintf(buf, sizeof buf, "%.12g", x);
            benchmark::DoNotOptimize(buf);
        }
    }
    state.SetItemsProcessed(state.iterations() * NumValues);
}
BENCHMARK(BM_SnprintfG12)->Unit(benchmark::kMillisecond);

void BM_ReadDouble(benchmark::State& state) {
    const auto& texts = MixedTexts();
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : texts) {
            double v = 0;
            const char* end = nullptr;
            str_to_double2(&v, t.c_str(), &end);
            // Summing makes the result depend on every parsed value, so the reads cannot be
            // dropped as unused.
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * NumValues);
}
BENCHMARK(BM_ReadDouble)->Unit(benchmark::kMillisecond);

void BM_Strtod(benchmark::State& state) {
    const auto& texts = MixedTexts();
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : texts) {
            char* end = nullptr;
            sum += std::strtod(t.c_str(), &end);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * NumValues);
}
BENCHMARK(BM_Strtod)->Unit(benchmark::kMillisecond);

}  // namespace

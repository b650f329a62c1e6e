// Throughput of the growable string against std::string: appending short
// texts, appending integers, and printf of a mixed format.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "foundation/strin.h"

namespace {

// The lengths run from 1 to 9 characters, 38 for the eight together, so a round of 1000 appends
// builds 125 x 38 = 4750 characters. There must be exactly eight entries, because the loops pick
// one with i & 7.
const char* const Words[8] = {"alpha", "be", "gamma", "delta ", "e", "zeta-zeta", "eta", "theta, "};
constexpr int PerRound = 1000;

void BM_StrinAppendShort(benchmark::State& state) {
    for (auto _ : state) {
        // Built anew each iteration, so growth from empty and the release of the buffer are both
        // timed.
        strin_hv s;
        for (int i = 0; i < PerRound; ++i) s.add(Words[i & 7]);
        benchmark::DoNotOptimize(s.start);
    }
    state.SetItemsProcessed(state.iterations() * PerRound);
}
BENCHMARK(BM_StrinAppendShort);

void BM_StdStringAppendShort(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < PerRound; ++i) s += Words[i & 7];
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * PerRound);
}
BENCHMARK(BM_StdStringAppendShort);

void BM_StrinAppendInt(benchmark::State& state) {
    for (auto _ : state) {
        strin_hv s;
        // Runs from -500000 to 7411081, well inside int; the first 64 values (i up to 63) are
        // negative, so the sign path is exercised too.
        for (int i = 0; i < PerRound; ++i) s.add(i * 7919 - 500000).addch(' ');
        benchmark::DoNotOptimize(s.start);
    }
    state.SetItemsProcessed(state.iterations() * PerRound);
}
BENCHMARK(BM_StrinAppendInt);

void BM_StdStringAppendInt(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < PerRound; ++i) {
            // to_string makes a temporary string for each number, and that is part of this side's
            // cost.
            s += std::to_string(i * 7919 - 500000);
            s += ' ';
        }
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * PerRound);
}
BENCHMARK(BM_StdStringAppendInt);

// One literal shared by both printf benchmarks, so they format identical text.
#define MIXED_FORMAT "%s=%d (%.3f) [%5.2e] %x;\n"

void BM_StrinPrintf(benchmark::State& state) {
    for (auto _ : state) {
        strin_hv s;
        // The last argument is multiplied as unsigned, so it wraps modulo 2^32 without undefined
        // behaviour: i = 2 gives 1013904226.
        for (int i = 0; i < PerRound; ++i)
            s.printf(MIXED_FORMAT, Words[i & 7], i, i * 0.37, i * 1e-3, (unsigned)i * 2654435761u);
        benchmark::DoNotOptimize(s.start);
    }
    state.SetItemsProcessed(state.iterations() * PerRound);
}
BENCHMARK(BM_StrinPrintf);

void BM_StdStringSnprintf(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        // The longest line is about 45 characters, so snprintf never truncates and its return
        // value is the true length to append.
        char buf[200];
        for (int i = 0; i < PerRound; ++i) {
            int n = std::snprintf(buf, sizeof buf, MIXED_FORMAT, Words[i & 7], i, i * 0.37, i * 1e-3,
                                  (unsigned)i * 2654435761u);
            s.append(buf, (size_t)n);
        }
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * PerRound);
}
BENCHMARK(BM_StdStringSnprintf);

}  // namespace

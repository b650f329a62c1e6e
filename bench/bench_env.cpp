// Cost of bringing the library up and taking it down again: one environment
// creation, the staged start-up and the full close per iteration.
#include <benchmark/benchmark.h>

#include "jovira.h"

namespace {

void BM_EnvironStartAndClose(benchmark::State& state) {
    char mesg[600];
    for (auto _ : state) {
        environ_hv* env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
        int started = InitJovira2_bn(env, mesg);
        int closed = CloseJovira_bn(env, mesg);
        if (!env || started != 0 || closed != 0) {
            state.SkipWithError(mesg);
            break;
        }
        benchmark::DoNotOptimize(env);
    }
}
BENCHMARK(BM_EnvironStartAndClose);

}  // namespace

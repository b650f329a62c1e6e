// The cost of the interface frame alone: exported calls that do almost
// nothing, in each concurrency mode, on one thread and on eight.
#include <benchmark/benchmark.h>

#include "jovira.h"
#include "core/env.h"

namespace {

// Times two exported calls, ErrorSeverity_hv and ArgumentChecking_hv, under each mode named here.
// The benchmark argument, 0 to 3, indexes this array, so the order and count must match DenseRange
// below. Both benchmarks share one environment, started on first use and kept for the life of the
// process, so the mode is shared state: thread 0 sets it before the timed loop and puts
// NormalBlocking back afterwards.
const char* const kModes[] = {"SingleThread", "CallerAssuresSafety", "NormalBlocking", "Serialize"};

environ_hv* StartedEnv() {
    static environ_hv* env = [] {
        environ_hv* e = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
        char mesg[MESG_LEN_hv];
        InitJovira2_bn(e, mesg);
        return e;
    }();
    return env;
}

report_hv* SharedReport() {
    static report_hv* r = NewError_hv(StartedEnv(), 1, 4, "a report to read");
    return r;
}

// The timed loop starts behind a barrier across the threads, so thread 0's switch is finished
// before any of them is timed.
void SetMode(benchmark::State& state) {
    if (state.thread_index() == 0) {
        ControlConcurrency_hv(StartedEnv(), "ExternalThreads", kModes[state.range(0)]);
        state.SetLabel(kModes[state.range(0)]);
    }
}

void BM_FrameErrorSeverity(benchmark::State& state) {
    report_hv* r = SharedReport();
    SetMode(state);
    for (auto _ : state) benchmark::DoNotOptimize(ErrorSeverity_hv(r));
    if (state.thread_index() == 0) ControlConcurrency_hv(StartedEnv(), "ExternalThreads", "NormalBlocking");
}

void BM_FrameArgumentChecking(benchmark::State& state) {
    environ_hv* env = StartedEnv();
    SetMode(state);
    for (auto _ : state) benchmark::DoNotOptimize(ArgumentChecking_hv(-1, env));
    if (state.thread_index() == 0) ControlConcurrency_hv(StartedEnv(), "ExternalThreads", "NormalBlocking");
}

BENCHMARK(BM_FrameErrorSeverity)->DenseRange(0, 3)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_FrameArgumentChecking)->DenseRange(0, 3)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

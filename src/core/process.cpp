// Chunked ("anytime") process control, and the developer self-tests of the
// platform's threading: recursive mutexes, emulated atomics, plain and
// recursive mutexes, and both kinds of thread-local storage, each run from
// several threads and timed.
#include "core/process.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "core/platform.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "jovira.h"
#include "foundation/stredit.h"

// ---- Chunked process control ---------------------------------------------

void InitProcess(Anytime* p) {
    // Only the iteration cap and the starting error estimate are set here. The iteration counts
    // and chunk limits keep whatever the caller gave them. The estimate is simulated: it starts at
    // 400 and RunProcess lowers it by 2 per iteration.
    p->maxTotalIters = 100;
    p->accuracy = 400;
}

// With n of 0 or less, RunProcess returns 0 without doing any work, so a loop that waits for it to
// return 1 would never end.
void SetProcessChunkIters(Anytime* p, int n) { p->chunkIters = n; }
void SetProcessChunkTime(Anytime* p, double seconds) { p->chunkTime = seconds; }
void SetMinError(Anytime* p, double e) { p->minError = e; }
void SetProcessCallback(Anytime*, void*) {}
double GetProcessAccuracy(const Anytime* p) { return p->accuracy; }
int GetProcessMaxTotalIters(const Anytime* p) { return p->maxTotalIters; }
int GetProcessTotalItersDone(const Anytime* p) { return p->totalItersDone; }

// With a positive chunkIters, each call does at least one iteration, even when chunkTime is 0,
// because the limits are tested after the work. Completion is tested before pausing, so a chunk
// that reaches both returns 1. The counts live in the Anytime, so the next call carries on where
// this one stopped.
int RunProcess(Anytime* p) {
    RawPrintf_hv("Running Chunk starting at iter %d\n", p->totalItersDone);
    int64_t startms = GetMillisecTicks_fc_hv();
    if (p->chunkIters <= 0) {
        RawPrintf_hv("   Pause by %s\n", "XXX");
        return 0;
    }
    int itersChunk = 0;
    for (;;) {
        ++p->itersThisRun;
        ++p->totalItersDone;
        ++itersChunk;
        SleepMillisecs_fc(100);
        p->accuracy -= 2;
        if (p->accuracy < 0) p->accuracy = 0;
        bool byIters = p->totalItersDone >= p->maxTotalIters;
        bool byAccuracy = p->minError >= p->accuracy;
        if (byIters || byAccuracy) {
            const char* why = byIters && byAccuracy ? "iters & accuracy" : byAccuracy ? "accuracy" : "iters";
            RawPrintf_hv("Completely done by %s\n", why);
            return 1;
        }
        const char* pause = nullptr;
        // Time is tested first, so a chunk that reaches both limits reports "time". The product is
        // cut to whole milliseconds: a chunkTime of 0.5 gives 500.
        if (GetMillisecTicks_fc_hv() - startms >= (int64_t)(p->chunkTime * 1000)) pause = "time";
        else if (itersChunk >= p->chunkIters) pause = "iters";
        if (pause) {
            RawPrintf_hv("   Pause by %s\n", pause);
            return 0;
        }
    }
}

void EndProcess(Anytime*) { RawPrintf_hv("Final end\n"); }

// Completion comes from the error estimate, not the cap: 400 - 2 * 50 = 300 meets the minimum
// error of 300 at iteration 50, well before the cap of 100, so the result is 50. At 100 ms per
// iteration the 0.5 second limit ends a chunk after about five iterations, before the limit of 10
// is reached.
int SingleThreadPausingTest() {
    RawPrintf_hv("Starting single-thread-pausing test\n");
    Anytime proc;
    proc.totalItersDone = 0;
    proc.maxTotalIters = 1;
    proc.chunkIters = 1;
    proc.accuracy = 100;
    proc.minError = 0;
    InitProcess(&proc);
    SetProcessChunkIters(&proc, 10);
    SetProcessChunkTime(&proc, 0.5);
    SetMinError(&proc, 300);
    for (;;) {
        int done = RunProcess(&proc);
        RawPrintf_hv("   Error = %.2g\n", GetProcessAccuracy(&proc));
        if (done) break;
    }
    EndProcess(&proc);
    return GetProcessTotalItersDone(&proc);
}

int AnytimeTest() { return SingleThreadPausingTest(); }

// ---- Threading self-test -------------------------------------------------

// Shared counters that the test threads add to.  The raw thread-local method
// counts in the compiler thread-locals Test_int_tls and Test_long_tls; the
// other one in a thread-specific-data value under TlsIndex.
static int Test_int = 0;
// Test_int serves runs of width 0 and Test_long runs of width 1. Every run resets both, so two
// runs must not overlap.
static int64_t Test_long = 0;
static TLSKey_hv TlsIndex;
static pthread_mutex_t GlobalMesgMutex = PTHREAD_MUTEX_INITIALIZER;    // start barrier and progress gate
static pthread_mutex_t NonRecursiveMutex = PTHREAD_MUTEX_INITIALIZER;  // the raw mutex method

// A thread-local object that tells when a thread first touches it and when
// the thread ends, so the developer sees thread-local destructors run; it
// counts its life in Test_Dtor.
namespace {
struct ThreadDtorTell {
    ThreadDtorTell() { ++Test_Dtor; tell("Constructing for thread %X.\n"); }
    ~ThreadDtorTell() { --Test_Dtor; tell("Destructing for thread %X.\n"); }
    // The format must take exactly one unsigned value, since the same text goes to both outputs.
    static void tell(const char* format) {
        unsigned id = (unsigned)GetThreadID_fc();
        RawPrintf_hv(format, id);
        std::printf(format, id);
        std::fflush(stdout);
    }
    // The empty body is enough: a thread constructs its own copy of a thread_local object when it
    // uses it, and this call is that use. Without it a thread might never construct one, and no
    // destructor would run at its end.
    void touch() {}
};
}  // namespace
static thread_local ThreadDtorTell Test_DtorTell;

static inline void AddShared(int width, int64_t amount) {
    if (width == 0) IncrAtomic(Test_int, (int)amount);
    else IncrAtomic(Test_long, amount);
}

static int ThreadActBody(DataForEachThread* rec);

// Thread entry point. An exception leaving a thread's start function would end the whole process,
// so any exception from ThreadActBody becomes error -1 here.
void* ThreadAct(void* recordv) {
    DataForEachThread* rec = static_cast<DataForEachThread*>(recordv);
    int err;
    try {
        err = ThreadActBody(rec);
    } catch (...) {
        err = -1;    // a thread-specific-data call failed
    }
    rec->errcode = err;
    // This must be the last write to the record. The release store pairs with the acquire load in
    // TestMultiThreadTask, so a monitor that sees -1 also sees errcode.
    __atomic_store_n(&rec->progress, (int64_t)-1, __ATOMIC_RELEASE);
    return nullptr;
}

static int ThreadActBody(DataForEachThread* rec) {
    TestParams& tp = *rec->params;     // rec->thread was recorded by pthread_create
    pthread_mutex_lock(&GlobalMesgMutex);       // wait for the start signal
    pthread_mutex_unlock(&GlobalMesgMutex);

    // The division drops any remainder: 10 iterations over 4 threads give 2 each, 8 in all.
    // TestMultiThreadTask rounds its expected count the same way, and the two must stay in step.
    const int64_t iters = tp.num_iters / tp.num_threads;
    const int64_t step = tp.width == 0 ? 1 : 1000;
    int err = 0;
    switch (tp.method) {
    case MT_ATOMIC:
        for (int64_t i = 0; i < iters; ++i) {
            AddShared(tp.width, step);
            // Progress is published once every 4096 iterations, starting with i = 0, which keeps
            // the extra store from weighing on the timing. The values are never negative, so they
            // can't be mistaken for the -1 that marks the end.
            if ((i & 4095) == 0) __atomic_store_n(&rec->progress, i, __ATOMIC_RELAXED);
        }
        break;
    case MT_MUTEX:
        for (int64_t i = 0; i < iters; ++i) {
            // Plain read-modify-write under the mutex; the loads and stores are
            // relaxed atomics only so that the monitor's bare reads are defined.
            if (tp.raw) pthread_mutex_lock(&NonRecursiveMutex);
            else EnterMutex_fc(DevMtTest_mutx);
            // The load and the store are separate steps, so only the mutex stops two threads from
            // storing the same sum. A lost update would leave the final count too small, which the
            // run reports as -1.
            if (tp.width == 0) __atomic_store_n(&Test_int, __atomic_load_n(&Test_int, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
            else __atomic_store_n(&Test_long, __atomic_load_n(&Test_long, __ATOMIC_RELAXED) + 1000, __ATOMIC_RELAXED);
            if (tp.raw) pthread_mutex_unlock(&NonRecursiveMutex);
            else LeaveMutex_fc(DevMtTest_mutx);
            if ((i & 4095) == 0) __atomic_store_n(&rec->progress, i, __ATOMIC_RELAXED);
        }
        break;
    // Each thread counts privately and adds its total to the shared counter once, at the end, so
    // the monitor sees at most one change per thread.
    default: {  // thread-local storage
        int64_t total = 0;
        if (tp.raw) {
            // A new thread must find its thread-local at zero. If it doesn't, err becomes -2,
            // which also skips the loop below and the final addition.
            if ((tp.width == 0 ? (int64_t)Test_int_tls : Test_long_tls) != 0) err = -2;
            for (int64_t i = 0; i < iters && !err; ++i) {
                if (tp.width == 0) Test_int_tls += 1;
                else Test_long_tls += 1000;
                if ((i & 4095) == 0) __atomic_store_n(&rec->progress, i, __ATOMIC_RELAXED);
            }
            total = tp.width == 0 ? (int64_t)Test_int_tls : Test_long_tls;
        } else {
            Test_DtorTell.touch();
            // The slot's pointer value is the count itself, not an address, so nothing is
            // allocated or freed for it.
            intptr_t v = (intptr_t)TLS_GET(TlsIndex);
            if (v != 0) err = -2;
            for (int64_t i = 0; i < iters && !err; ++i) {
                // The value is fetched again on every pass instead of being kept in v, so each
                // iteration exercises both the get and the set.
                v = (intptr_t)TLS_GET(TlsIndex) + step;
                TLS_SET(TlsIndex, (void*)v);
                if ((i & 4095) == 0) __atomic_store_n(&rec->progress, i, __ATOMIC_RELAXED);
            }
            total = (int64_t)(intptr_t)TLS_GET(TlsIndex);
        }
        // A wrong private total is not added, so the shared count also comes up short.
        if (!err && total != iters * step) err = -1;
        if (!err) AddShared(tp.width, total);
        break;
    }
    }
    return err;
}

// Runs one timed test: threads are created behind a barrier, released together, watched until all
// have finished, joined, and then the count is checked. `threads` needs room for
// params.num_threads records. Results go into `params`, and the return value is the error code if
// there is one, else the elapsed time.
int64_t TestMultiThreadTask(DataForEachThread* threads, TestParams& params) {
    // The test is bounded in threads: a run asking for more is refused.
    if (params.num_threads < 1 || params.num_threads > MAX_THREADS)
        FailAssert_hv("test.num_threads <= MAX_THREADS", __FILE__, __LINE__);
    // The key is made once, on first use, and kept for the life of the process.
    static const bool keyMade = (TlsIndex = TLS_ALLOC(), true);
    (void)keyMade;
    __atomic_store_n(&Test_int, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&Test_long, (int64_t)0, __ATOMIC_RELAXED);
    params.readMonotonic = true;
    params.errcode = 0;
    params.millisecs = 0;

    int started = 0;
    int64_t startms = GetMillisecTicks_fc_hv();
    // Each new thread first takes this mutex, so holding it here keeps all of them from counting
    // until the last one is created. The clock is already running, so the creation time is part of
    // the result.
    pthread_mutex_lock(&GlobalMesgMutex);
    for (int i = 0; i < params.num_threads; ++i) {
        DataForEachThread& rec = threads[i];
        // The record must be filled in before pthread_create, because the thread reads rec->params
        // before it waits at the barrier.
        rec.params = &params;
        rec.index = i;
        rec.errcode = 0;
        // Clears the -1 left by an earlier run with the same records; otherwise the monitor would
        // take the thread as finished before it had started.
        __atomic_store_n(&rec.progress, (int64_t)0, __ATOMIC_RELAXED);
        if (pthread_create(&rec.thread, nullptr, ThreadAct, &rec) != 0) {
            RawPrintf_hv("error creating thread %d.", i);
            newerr_hv(-2191, "multithread test could not start thread %d", i);
            params.errcode = -3;
            break;
        }
        // Counts only threads that really exist. After a failed creation these are still released,
        // watched and joined, since they go on using `params` and their records.
        ++started;
    }
    pthread_mutex_unlock(&GlobalMesgMutex);

    int64_t last = 0;
    for (;;) {
        SleepMillisecs_fc(2);
        // The mutex method stores with atomic instructions, so its counter is
        // read bare; the emulated atomics write without them, so their
        // counter is read through them (an increment of 0).
        pthread_mutex_lock(&GlobalMesgMutex);
        int64_t now;
        if (params.method == MT_MUTEX)
            now = params.width == 0 ? (int64_t)__atomic_load_n(&Test_int, __ATOMIC_RELAXED)
                                    : __atomic_load_n(&Test_long, __ATOMIC_RELAXED);
        else
            now = params.width == 0 ? (int64_t)IncrAtomic(Test_int, 0) : IncrAtomic(Test_long, (int64_t)0);
        pthread_mutex_unlock(&GlobalMesgMutex);
        // Threads only ever add during a run, so a reading below the previous one means that a
        // read returned a wrong value.
        if (now < last) params.readMonotonic = false;
        last = now;
        bool alldone = true;
        for (int i = 0; i < started; ++i)
            if (__atomic_load_n(&threads[i].progress, __ATOMIC_ACQUIRE) != -1) { alldone = false; break; }
        if (alldone) break;
    }
    // A thread that has published -1 may still be running its thread-local destructors. Joining
    // waits for that, lets the records be reused, and makes the plain reads of the counters below
    // well defined.
    for (int i = 0; i < started; ++i) pthread_join(threads[i].thread, nullptr);
    params.millisecs = GetMillisecTicks_fc_hv() - startms;
    // With a thread missing, the count can't match, so it is not checked and -3 stands.
    if (params.errcode == -3) return -3;

    for (int i = 0; i < started; ++i)
        if (threads[i].errcode == -2) params.errcode = -2;
    if (params.errcode == 0) {
        // For example, 2000000 iterations over 20 threads should leave 2000000 in Test_int, or
        // 2000000000 in Test_long, which grows by 1000 per iteration.
        int64_t expect = (params.num_iters / params.num_threads) * params.num_threads;
        int64_t got = params.width == 0 ? (int64_t)Test_int : Test_long;
        if (got != (params.width == 0 ? expect : expect * 1000)) params.errcode = -1;
    }
    return params.errcode != 0 ? params.errcode : params.millisecs;
}

// Appends to `text` when given, else prints on the console.
static void MtOut(strin_hv* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void MtOut(strin_hv* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (text) {
        text->vprintf(format, args);
    } else {
        char buf[400];
        Vsnprintf8_hv(buf, sizeof buf, format, args);
        // The finished text is passed as an argument, so a percent sign in it is not read as a
        // format again.
        RawPrintf_hv("%s", buf);
    }
    va_end(args);
}

// Makes 36 timed runs: two widths, three methods, three thread counts, each with raw off and on. A
// failed run sets the result to -1 but does not stop the others.
static int RunAllMtTests(strin_hv* text, int64_t iterations) {
    char cpubuf[100] = {0};
    MtOut(text, "\nTest System Multithread Behavior:\n--------------------------------\n");
    MtOut(text, "Number of cores = %d\n", GetNumCores_fc());
    MtOut(text, "Processor type:  %s\n", GetProcessorType_fc(cpubuf, 0));

    EnterMutex_fc(DevMtTest_mutx);
    // This is written before the second entry so that, on the console, it is the last line seen if
    // that entry blocks.
    MtOut(text, "If the test deadlocks now, recursive entry to mutexes is not allowed.\n");
    EnterMutex_fc(DevMtTest_mutx);
    MtOut(text, "Recursive entry to mutexes is allowed.\n");
    LeaveMutex_fc(DevMtTest_mutx);
    LeaveMutex_fc(DevMtTest_mutx);

    if (iterations < 1) iterations = 1;
    // Thread-local runs multiply this by ten below, so the largest 32-bit count is 1000000000,
    // still under the limit of 2147483647.
    if (iterations > 100000000) iterations = 100000000;  // keeps 32-bit totals in range
    static const char* const methodNames[3] = {"TLS", "atomic", "mutex"};
    static const int threadCounts[3] = {1, 4, 20};
    DataForEachThread* threads = new (std::nothrow) DataForEachThread[MAX_THREADS];
    if (!threads) {
        newerr_hv(-2193, "multithread test has no memory for its thread records");
        return -1;
    }
    int result = 0;
    for (int width = 0; width < 2; ++width)
        for (int method = 0; method < 3; ++method)
            for (int tc : threadCounts)
                for (int raw = 0; raw < 2; ++raw) {
                    TestParams tp;
                    tp.width = width;
                    tp.method = method;
                    tp.num_threads = tc;
                    tp.num_iters = method == MT_TLS ? iterations * 10 : iterations;
                    tp.raw = raw != 0;
                    // The return value isn't needed, since tp carries both the error code and the
                    // time.
                    TestMultiThreadTask(threads, tp);
                    strin_hv line;
                    line.printf("%s %-6s %-3s %2d threads: %6lld ms", width == 0 ? "int32" : "int64",
                                methodNames[method], raw ? "raw" : "", tc, (long long)tp.millisecs);
                    if (tp.errcode == -2) line.add(" TLS failed to init to 0");
                    else if (tp.errcode == -1) line.add(" multi-threading failed");
                    else if (tp.errcode == -3) line.add(" thread start failed");
                    if (!tp.readMonotonic) line.add(" bare read failed");
                    line.add("\n");
                    MtOut(text, "%s", line.getCStr());
                    if (tp.errcode != 0 || !tp.readMonotonic) {
                        // A failed thread start was already reported by TestMultiThreadTask, so it
                        // is not reported a second time.
                        if (tp.errcode != -3)
                            newerr_hv(-2194, "multithread test failed for %s", line.getCStr());
                        result = -1;
                    }
                }
    delete[] threads;
    return result;
}

// Serialises the self-test itself: its counters and key are process-wide.
static pthread_mutex_t MtTestRunning = PTHREAD_MUTEX_INITIALIZER;

namespace {
// Releases the mutex on every way out of the scope, which TestMultiThread relies on for its early
// returns.
struct PlainLock {
    pthread_mutex_t* m;
    explicit PlainLock(pthread_mutex_t* mx) : m(mx) { pthread_mutex_lock(m); }
    ~PlainLock() { pthread_mutex_unlock(m); }
    PlainLock(const PlainLock&) = delete;
    PlainLock& operator=(const PlainLock&) = delete;
};
}  // namespace

int TestMultiThread(bool full, strin_hv* text, int64_t iterations) {
    // The mutex is not recursive, so nothing run by the self-test may call TestMultiThread again
    // on the same thread.
    PlainLock running(&MtTestRunning);
    bool madeEnv = false;
    int result = 0;
    try {
        if (full) {
            Enviro_hv* env = CurEnv_hv;
            int stage = env ? env->stage : 0;
            if (stage != ENV_READY) {
                // Only stage 0 (no environment) and ENV_CREATED can be started from here. Any
                // other stage short of ENV_READY is refused and left as it is.
                if (stage != 0 && stage != ENV_CREATED) {
                    newerr_hv(-2196, "multithread test found the environment partly started (stage %d)", stage);
                    return -1;
                }
                env = NewJoviraEnviron_ihv(nullptr, text == nullptr);
                char mesg[MESG_LEN_hv] = {0};
                if (!env || InitJovira_ibn(env, mesg) < 0) {
                    if (!text) RawPrintf_hv("%s", mesg);
                    else text->add8(mesg);
                    // Take down only an environment this test made.
                    if (env && stage == 0) {
                        char closemesg[MESG_LEN_hv] = {0};
                        CloseJovira_ibn(env, closemesg, 0, "TestMultiThread");
                    }
                    newerr_hv(-2197, "multithread test could not start the environment");
                    return -1;
                }
                // An environment the host created but had not started stays up.
                madeEnv = stage == 0;
            }
        }
        result = RunAllMtTests(text, iterations);
    } catch (...) {
        result = -1;
    }
    // Reached after an exception too, because the handler above only sets the result. An
    // environment started by this call is therefore closed whether or not the runs succeeded.
    if (madeEnv && CurEnv_hv) {
        char closemesg[MESG_LEN_hv] = {0};
        CloseJovira_ibn(CurEnv_hv, closemesg, 0, "TestMultiThread");
    }
    return result;
}

extern "C" JOVIRA_API void TestMultiThread_C(void) {
    // Exceptions must not cross into C callers. TestMultiThread handles those from its runs, but
    // its closing step lies outside its own try block, so this guard is still needed. The result
    // is dropped; the caller sees only the console report.
    try {
        TestMultiThread(true, nullptr);
    } catch (...) {
    }
}

// ---- Developer report ----------------------------------------------------

static strin_hv DevReportForAPI;

const char* MakeDeveloperReport(const char* request) {
    // Held while the whole report is built, because the text is shared by all callers. With the
    // multithread test requested, other callers wait until every run has ended.
    MutexLock_hv lock(DevReportForAPI_mutx);
    DevReportForAPI.clear();
    if (!request) request = "";
    if (FindSubstrInsens_hv("errors report", request)) {
        DevReportForAPI.add("Developer Report: Errors Report\n");
        // Without an environment the section has its heading but no content.
        if (CurEnv_hv) PrintErrorsReport(DevReportForAPI, CurEnv_hv);
    }
    if (FindSubstrInsens_hv("multithread test", request)) {
        DevReportForAPI.add("Developer Report: Multithread System Test\n");
        // Passing false runs the tests with the environment as it stands and starts none. The
        // result can be ignored because failed runs are marked in the text itself.
        TestMultiThread(false, &DevReportForAPI);
    }
    DevReportForAPI.add("End Developer Report\n");
    return DevReportForAPI.getCStr();
}

int Test2() { return 0; }
int Test3() { return 0; }
int Test4() {
    if (IsKeyPressed_fc_hv(8)) ResetMemChecking();
    else PrintUnfreeMem();
    return 0;
}

// Long computations run in chunks ("anytime" processes), and the developer
// self-tests of the platform's threading with the developer report that
// bundles their results.
#pragma once
#include <cstdint>
#include <pthread.h>

class strin_hv;

// A process under chunked control.  Each RunProcess call runs one chunk.
struct Anytime {
    int totalItersDone = 0;     // iterations done so far
    int maxTotalIters = 0;      // most iterations the process may run
    int itersThisRun = 0;       // iterations counted by RunProcess since made
    int chunkIters = 0;         // iterations per chunk
    void* callback = nullptr;   // callback slot, which nothing sets
    void* callbackData = nullptr;
    double chunkTime = 0;       // seconds per chunk
    double accuracy = 0;        // current error estimate
    double minError = 0;        // error at which the process is complete
};

void InitProcess(Anytime* p);
void SetProcessChunkIters(Anytime* p, int n);
void SetProcessChunkTime(Anytime* p, double seconds);
void SetMinError(Anytime* p, double e);
void SetProcessCallback(Anytime* p, void* value);
double GetProcessAccuracy(const Anytime* p);
int GetProcessMaxTotalIters(const Anytime* p);
int GetProcessTotalItersDone(const Anytime* p);
// Runs one chunk: 1 when the process is complete, 0 when it paused.
int RunProcess(Anytime* p);
void EndProcess(Anytime* p);
// Drives a simulated process through RunProcess until it completes; returns
// the number of iterations it took.
int SingleThreadPausingTest();
int AnytimeTest();

// ---- Threading self-test -------------------------------------------------

inline constexpr int MAX_THREADS = 100;

// How one timed multithreading run counts.
enum MtTestMethodEN { MT_TLS = 0, MT_ATOMIC = 1, MT_MUTEX = 2 };

struct TestParams {
    int width = 0;              // 0 a 32-bit counter, 1 a 64-bit counter
    int method = 0;             // MtTestMethodEN
    int num_threads = 1;        // fewer than MAX_THREADS
    int64_t num_iters = 0;      // total iterations, shared evenly by the threads
    bool raw = false;           // compiler thread-locals and a plain POSIX mutex
    // Results.
    bool readMonotonic = true;  // the shared counter never went backwards
    int errcode = 0;            // 0 fine, -1 wrong final count, -2 thread-local
                                // not starting at 0, -3 a thread failed to start
    int64_t millisecs = 0;      // elapsed time
};

struct DataForEachThread {
    TestParams* params = nullptr;
    int index = 0;
    pthread_t thread{};
    int64_t progress = 0;       // last iteration done; -1 when finished (atomic)
    int errcode = 0;            // this thread's own finding (-1, -2 or 0)
};

// Total iterations of one run of the full self-test; thread-local storage
// runs ten times as many.  Kept small enough that the whole test ends in
// seconds on an ordinary machine.
inline constexpr int64_t DevMtTestIterations = 2000000;

// One timed run: the elapsed milliseconds, or a negative error code (-1 wrong
// final count, -2 thread-local did not start at 0, -3 thread start failed).
int64_t TestMultiThreadTask(DataForEachThread* threads, TestParams& params);
void* ThreadAct(void* record);
// The threading self-test.  With `full` it brings up an environment when none
// is ready (and closes only that one again).  The report is appended to
// `text` when given, else printed.  `iterations` is the total of one run.
// Returns 0, or -1 when a run failed or the environment could not start.
int TestMultiThread(bool full, strin_hv* text, int64_t iterations = DevMtTestIterations);

// The developer report for `request` ("errors report", "multithread test");
// the text stays valid until the next developer report.
const char* MakeDeveloperReport(const char* request);

int Test2();
int Test3();
int Test4();

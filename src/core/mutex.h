// Mutexes, emulated atomics, the library's global mutexes and its
// thread-locals that belong to no single module.
#pragma once
#include <cstdint>
#include <pthread.h>

inline constexpr uint16_t MUTEX_TAG_hv = 38031;

struct Mutex_hv {
    uint16_t tag;            // 38275 while built, 38031 when ready, 38276 once destroyed
    bool recursive;
    pthread_mutex_t mutex;
    pthread_mutexattr_t attr;
    explicit Mutex_hv(bool recursive);
    ~Mutex_hv();
    Mutex_hv(const Mutex_hv&) = delete;
    Mutex_hv& operator=(const Mutex_hv&) = delete;
};

Mutex_hv* CreateMutex_fc();                 // always recursive
void DeleteMutex_fc(Mutex_hv* m);           // NULL ignored
void EnterMutex_fc(Mutex_hv* m);            // NULL ignored
void LeaveMutex_fc(Mutex_hv* m);            // NULL ignored
bool TryEnterMutex_fc(Mutex_hv* m);         // locks when free at once; NULL: true
// Unlocks a recursive mutex once when the calling thread holds it; false
// (nothing done) when it does not or `m` is NULL.
bool LeaveMutexIfHeld_fc(Mutex_hv* m);

// `m`, or GlobalPrintingMutex when `m` is NULL, provided it carries the mutex
// tag; otherwise NULL.
Mutex_hv* GetPrintingMutex_fc(Mutex_hv* m);
// True when `m` is one of the environment's two shared mutexes (stream table
// or default random generator).
bool IsMutexForEnviron(const Mutex_hv* m);

// Scoped lock over a possibly-NULL mutex.
class MutexLock_hv {
    Mutex_hv* m_;
public:
    explicit MutexLock_hv(Mutex_hv* m) : m_(m) { EnterMutex_fc(m_); }
    ~MutexLock_hv() { LeaveMutex_fc(m_); }
    MutexLock_hv(const MutexLock_hv&) = delete;
    MutexLock_hv& operator=(const MutexLock_hv&) = delete;
};

// Global mutexes, built when the library is loaded (before any other static
// object of the library) and destroyed after every other one at process exit.
extern Mutex_hv* API_Serial_mutx;
extern Mutex_hv* Atomic_mutx;
extern Mutex_hv* InitGlobal_mutx;
extern Mutex_hv* AlertEmergencyError_mutx;
extern Mutex_hv* InternalError_mutx;
extern Mutex_hv* DebugStr_mutx;
extern Mutex_hv* Memory_mutx;
extern Mutex_hv* SpareTank_mutx;
extern Mutex_hv* NextTik_mutx;
extern Mutex_hv* MasterTik_mutx;
extern Mutex_hv* JoviraCurrent_mutx;
extern Mutex_hv* CurDirUser_mutx;
extern Mutex_hv* AuthorNames_mutx;
extern Mutex_hv* ReadForeignFile_mutx;
extern Mutex_hv* DeterminVec_mutx;
extern Mutex_hv* ZeroedVec_mutx;
extern Mutex_hv* UndefVec_mutx;
extern Mutex_hv* UniformVec_mutx;
extern Mutex_hv* AllBnets_mutx;
extern Mutex_hv* NetListeners_mutx;
extern Mutex_hv* NodeListeners_mutx;
extern Mutex_hv* MainProject_mutx;
extern Mutex_hv* DevMtTest_mutx;
extern Mutex_hv* DevReportForAPI_mutx;
extern Mutex_hv* FileMapping_mutx;
extern Mutex_hv* GlobalPrintingMutex;

// Emulated atomics, each one short section under Atomic_mutx (or the mutex
// the caller names).  The increments return the new value.
void StoreAtomic(float& var, float value);
void StoreAtomic(int64_t& var, int64_t value);
int IncrAtomic(int& var, int delta);
int64_t IncrAtomic(int64_t& var, int64_t delta);
int IncrAtomicMutex(int& var, int delta, Mutex_hv* m);
int64_t IncrAtomicMutex(int64_t& var, int64_t delta, Mutex_hv* m);

uint64_t GetThreadId();

// Thread-specific-data keys (the self-tests use them); a failing POSIX call
// is an assertion failure.
typedef pthread_key_t TLSKey_hv;
TLSKey_hv TLS_ALLOC();
void TLS_SET(TLSKey_hv key, void* value);
void* TLS_GET(TLSKey_hv key);
void TLS_DELETE(TLSKey_hv key);

// The concurrency mode of the interface frame (0..3, default 2) and the
// number of internal threads requested (recorded only).
extern int APIControlMT;
extern int NumThreadsMA;

// Per-thread state that belongs to no single module.
struct Bnet_bn;
struct Bnode_bn;
extern thread_local Bnet_bn* CurNet;        // the net the thread works on
extern thread_local Bnode_bn* WatchNode;    // a node watched for debugging
extern thread_local int Test_Dtor;          // self-test values
extern thread_local int Test_int_tls;
extern thread_local int64_t Test_long_tls;

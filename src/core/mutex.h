// Mutexes, emulated atomics and the library's global mutexes.
#pragma once
#include <cstdint>
#include <pthread.h>

struct Mutex_hv {
    uint16_t tag;            // object tag (38031 when ready)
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

// Scoped lock over a possibly-NULL mutex.
class MutexLock_hv {
    Mutex_hv* m_;
public:
    explicit MutexLock_hv(Mutex_hv* m) : m_(m) { EnterMutex_fc(m_); }
    ~MutexLock_hv() { LeaveMutex_fc(m_); }
    MutexLock_hv(const MutexLock_hv&) = delete;
    MutexLock_hv& operator=(const MutexLock_hv&) = delete;
};

// Global mutexes, built when the library is loaded.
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

void StoreAtomic(float& var, float value);
void StoreAtomic(int64_t& var, int64_t value);
int IncrAtomic(int& var, int delta);
int64_t IncrAtomic(int64_t& var, int64_t delta);
int IncrAtomicMutex(int& var, int delta, Mutex_hv* m);
int64_t IncrAtomicMutex(int64_t& var, int64_t delta, Mutex_hv* m);

uint64_t GetThreadId();

// The concurrency mode of the interface frame (0..3, default 2) and the
// number of internal threads requested (recorded only).
extern int APIControlMT;
extern int NumThreadsMA;

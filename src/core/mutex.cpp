// Mutexes, emulated atomics and the global mutexes of the library.
#include "core/mutex.h"
#include "core/objectmutex.h"

#include "core/env.h"
#include "core/errors.h"
#include "core/platform.h"

#include <mutex>
#include <vector>

namespace {
constexpr uint16_t TAG_UNDER_CONSTRUCTION = 38275;
constexpr uint16_t TAG_DESTROYED = 38276;
constexpr uint16_t TAG_PERMANENT_BIT = 0x100;
}

Mutex_hv::Mutex_hv(bool rec) : tag(TAG_UNDER_CONSTRUCTION), recursive(rec) {
    if (recursive) {
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&mutex, &attr);
    } else {
        pthread_mutex_init(&mutex, nullptr);
    }
    tag = MUTEX_TAG_hv;
}

Mutex_hv::~Mutex_hv() {
    // A permanent mutex belongs to the library for the whole run.
    if (tag & TAG_PERMANENT_BIT) return;
    tag = TAG_DESTROYED;
    pthread_mutex_destroy(&mutex);
    if (recursive) pthread_mutexattr_destroy(&attr);
}

Mutex_hv* CreateMutex_fc() {
    return new Mutex_hv(true);
}

void DeleteMutex_fc(Mutex_hv* m) {
    delete m;
}

namespace {
// Retired object mutexes, made on first use and never destroyed (a thread
// may still be about to lock one at process exit).
std::mutex RetiredMutexes_mutx;
std::vector<Mutex_hv*>& RetiredMutexes() {
    static std::vector<Mutex_hv*>* list = new std::vector<Mutex_hv*>;
    return *list;
}
}  // namespace

Mutex_hv* CreateObjectMutex_fc() {
    {
        std::lock_guard<std::mutex> lock(RetiredMutexes_mutx);
        std::vector<Mutex_hv*>& retired = RetiredMutexes();
        if (!retired.empty()) {
            Mutex_hv* m = retired.back();
            retired.pop_back();
            return m;
        }
    }
    return new Mutex_hv(true);
}

void RetireObjectMutex_fc(Mutex_hv* m) {
    if (!m) return;
    std::lock_guard<std::mutex> lock(RetiredMutexes_mutx);
    // Out of memory, the mutex is left allocated: it must not be destroyed.
    try {
        RetiredMutexes().push_back(m);
    } catch (...) {
    }
}

void EnterMutex_fc(Mutex_hv* m) {
    if (m) pthread_mutex_lock(&m->mutex);
}

void LeaveMutex_fc(Mutex_hv* m) {
    if (m) pthread_mutex_unlock(&m->mutex);
}

bool TryEnterMutex_fc(Mutex_hv* m) {
    return !m || pthread_mutex_trylock(&m->mutex) == 0;
}

bool LeaveMutexIfHeld_fc(Mutex_hv* m) {
    // A recursive mutex knows its owner: unlocking it from another thread
    // fails without effect.
    return m && m->recursive && pthread_mutex_unlock(&m->mutex) == 0;
}

Mutex_hv* API_Serial_mutx = nullptr;
Mutex_hv* Atomic_mutx = nullptr;
Mutex_hv* InitGlobal_mutx = nullptr;
Mutex_hv* AlertEmergencyError_mutx = nullptr;
Mutex_hv* InternalError_mutx = nullptr;
Mutex_hv* DebugStr_mutx = nullptr;
Mutex_hv* Memory_mutx = nullptr;
Mutex_hv* SpareTank_mutx = nullptr;
Mutex_hv* NextTik_mutx = nullptr;
Mutex_hv* MasterTik_mutx = nullptr;
Mutex_hv* JoviraCurrent_mutx = nullptr;
Mutex_hv* CurDirUser_mutx = nullptr;
Mutex_hv* AuthorNames_mutx = nullptr;
Mutex_hv* ReadForeignFile_mutx = nullptr;
Mutex_hv* DeterminVec_mutx = nullptr;
Mutex_hv* ZeroedVec_mutx = nullptr;
Mutex_hv* UndefVec_mutx = nullptr;
Mutex_hv* UniformVec_mutx = nullptr;
Mutex_hv* AllBnets_mutx = nullptr;
Mutex_hv* NetListeners_mutx = nullptr;
Mutex_hv* NodeListeners_mutx = nullptr;
Mutex_hv* MainProject_mutx = nullptr;
Mutex_hv* DevMtTest_mutx = nullptr;
Mutex_hv* DevReportForAPI_mutx = nullptr;
Mutex_hv* FileMapping_mutx = nullptr;
Mutex_hv* GlobalPrintingMutex = nullptr;

namespace {
// Every global mutex with whether it is recursive, in the order they are built.
struct GlobalMutexEntry { Mutex_hv** slot; bool recursive; };
const GlobalMutexEntry GlobalMutexes[] = {
    {&API_Serial_mutx, true},      {&Atomic_mutx, false},
    {&InitGlobal_mutx, true},      {&AlertEmergencyError_mutx, true},
    {&InternalError_mutx, true},   {&DebugStr_mutx, true},
    {&Memory_mutx, true},          {&SpareTank_mutx, true},
    {&NextTik_mutx, false},        {&MasterTik_mutx, false},
    {&JoviraCurrent_mutx, true},   {&CurDirUser_mutx, true},
    {&AuthorNames_mutx, true},     {&ReadForeignFile_mutx, true},
    {&DeterminVec_mutx, true},     {&ZeroedVec_mutx, true},
    {&UndefVec_mutx, true},        {&UniformVec_mutx, true},
    {&AllBnets_mutx, true},        {&NetListeners_mutx, true},
    {&NodeListeners_mutx, true},   {&MainProject_mutx, true},
    {&DevMtTest_mutx, true},       {&DevReportForAPI_mutx, true},
    {&FileMapping_mutx, true},     {&GlobalPrintingMutex, true},
};

// Builds the global mutexes before every other static object of the library
// (so their constructors may lock them) and destroys them after every other
// one has gone at process exit.
struct GlobalMutexLifetime {
    GlobalMutexLifetime() {
        for (const GlobalMutexEntry& e : GlobalMutexes)
            if (!*e.slot) *e.slot = new Mutex_hv(e.recursive);
    }
    ~GlobalMutexLifetime() {
        for (int i = (int)(sizeof GlobalMutexes / sizeof GlobalMutexes[0]) - 1; i >= 0; --i) {
            Mutex_hv* m = *GlobalMutexes[i].slot;
            *GlobalMutexes[i].slot = nullptr;
            delete m;
        }
    }
};
__attribute__((init_priority(101))) GlobalMutexLifetime TheGlobalMutexes;
}  // namespace

Mutex_hv* GetPrintingMutex_fc(Mutex_hv* m) {
    if (!m) m = GlobalPrintingMutex;
    if (m && (m->tag & 0xFCFF) == MUTEX_TAG_hv) return m;
    return nullptr;
}

bool IsMutexForEnviron(const Mutex_hv* m) {
    return m && (m == MainEnv.streamMutex || m == MainEnv.randMutex);
}

void StoreAtomic(float& var, float value) {
    MutexLock_hv lock(Atomic_mutx);
    var = value;
}

void StoreAtomic(int64_t& var, int64_t value) {
    MutexLock_hv lock(Atomic_mutx);
    var = value;
}

int IncrAtomic(int& var, int delta) {
    MutexLock_hv lock(Atomic_mutx);
    var += delta;
    return var;
}

int64_t IncrAtomic(int64_t& var, int64_t delta) {
    MutexLock_hv lock(Atomic_mutx);
    var += delta;
    return var;
}

int IncrAtomicMutex(int& var, int delta, Mutex_hv* m) {
    MutexLock_hv lock(m);
    var += delta;
    return var;
}

int64_t IncrAtomicMutex(int64_t& var, int64_t delta, Mutex_hv* m) {
    MutexLock_hv lock(m);
    var += delta;
    return var;
}

uint64_t GetThreadId() {
    return GetThreadID_fc();
}

TLSKey_hv TLS_ALLOC() {
    TLSKey_hv key{};
    int rc = pthread_key_create(&key, nullptr);
    ASSERT_hv(rc == 0);
    return key;
}

void TLS_SET(TLSKey_hv key, void* value) {
    int rc = pthread_setspecific(key, value);
    ASSERT_hv(rc == 0);
}

void* TLS_GET(TLSKey_hv key) {
    return pthread_getspecific(key);
}

void TLS_DELETE(TLSKey_hv key) {
    int rc = pthread_key_delete(key);
    ASSERT_hv(rc == 0);
}

int APIControlMT = 2;
int NumThreadsMA = 0;

thread_local Bnet_bn* CurNet = nullptr;
thread_local Bnode_bn* WatchNode = nullptr;
thread_local int Test_Dtor = 0;
thread_local int Test_int_tls = 0;
thread_local int64_t Test_long_tls = 0;

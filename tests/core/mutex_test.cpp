// Mutexes, the global mutexes, emulated atomics and thread-specific keys.
#include <gtest/gtest.h>

#include <new>
#include <pthread.h>

#include "core/env.h"
#include "core/mutex.h"

namespace {

// Whether another thread could take the mutex right now.
bool FreeForOtherThreads(Mutex_hv* m) {
    // The thread function below captures nothing, so it converts to the plain pointer
    // pthread_create takes; the mutex and the answer travel through this struct instead. It can
    // live on the stack because pthread_join returns before the function does.
    struct Probe {
        Mutex_hv* m;
        bool taken;
    } probe{m, false};
    pthread_t t;
    pthread_create(&t, nullptr, [](void* arg) -> void* {
        auto* p = static_cast<Probe*>(arg);
        // trylock returns at once on a held mutex, where a blocking lock would hang the join.
        // Asking from a second thread matters: a recursive mutex held by the caller would simply
        // be taken again in its own thread.
        if (pthread_mutex_trylock(&p->m->mutex) == 0) {
            p->taken = true;
            pthread_mutex_unlock(&p->m->mutex);
        }
        return nullptr;
    }, &probe);
    pthread_join(t, nullptr);
    return probe.taken;
}

TEST(Mutex, RecursiveMutexIsTakenTwiceAndReleasedTwice) {
    Mutex_hv* m = CreateMutex_fc();
    EXPECT_EQ(m->tag, MUTEX_TAG_hv);
    EXPECT_TRUE(m->recursive);
    EnterMutex_fc(m);
    EnterMutex_fc(m);
    LeaveMutex_fc(m);
    // Two enters and one leave keep the hold count at 1, so other threads are still shut out.
    EXPECT_FALSE(FreeForOtherThreads(m)) << "still held once";
    LeaveMutex_fc(m);
    EXPECT_TRUE(FreeForOtherThreads(m));
    DeleteMutex_fc(m);
}

TEST(Mutex, NullIsIgnored) {
    EnterMutex_fc(nullptr);
    LeaveMutex_fc(nullptr);
    DeleteMutex_fc(nullptr);
    // The lock's destructor also runs with the null pointer, at the end of the test.
    MutexLock_hv lock(nullptr);
}

TEST(Mutex, ScopedLockReleasesOnExit) {
    Mutex_hv plain(false);
    {
        MutexLock_hv lock(&plain);
        EXPECT_FALSE(FreeForOtherThreads(&plain));
    }
    EXPECT_TRUE(FreeForOtherThreads(&plain));
}

TEST(Mutex, PermanentMutexSurvivesItsDestructor) {
    alignas(Mutex_hv) unsigned char room[sizeof(Mutex_hv)];
    Mutex_hv* m = new (room) Mutex_hv(true);
    // With this extra bit in the tag the destructor is expected to leave the tag as it was. Once
    // the bit is cleared, the second destructor call changes the tag to 38276.
    m->tag |= 0x100;
    m->~Mutex_hv();
    EXPECT_EQ(m->tag, MUTEX_TAG_hv | 0x100);
    m->tag = MUTEX_TAG_hv;
    m->~Mutex_hv();
    EXPECT_EQ(m->tag, 38276);
}

TEST(Mutex, GlobalMutexesExistFromLoad) {
    struct Case {
        Mutex_hv* m;
        bool recursive;
    };
    // Three of these are not recursive, so a thread that already holds Atomic_mutx, NextTik_mutx
    // or MasterTik_mutx must not enter it again.
    const Case cases[] = {
        {API_Serial_mutx, true},  {Atomic_mutx, false},     {InitGlobal_mutx, true},
        {Memory_mutx, true},      {SpareTank_mutx, true},   {NextTik_mutx, false},
        {MasterTik_mutx, false},  {AllBnets_mutx, true},    {FileMapping_mutx, true},
        {GlobalPrintingMutex, true}};
    for (const Case& c : cases) {
        ASSERT_NE(c.m, nullptr);
        EXPECT_EQ(c.m->tag, MUTEX_TAG_hv);
        EXPECT_EQ(c.m->recursive, c.recursive);
    }
}

TEST(Mutex, PrintingMutexAndEnvironmentMutexes) {
    EXPECT_EQ(GetPrintingMutex_fc(nullptr), GlobalPrintingMutex);
    Mutex_hv own(true);
    EXPECT_EQ(GetPrintingMutex_fc(&own), &own);
    own.tag = 38275;     // not a ready mutex
    EXPECT_EQ(GetPrintingMutex_fc(&own), nullptr);
    // With the tag valid again, the refusal below comes from no environment holding this mutex,
    // not from a bad tag.
    own.tag = MUTEX_TAG_hv;

    EXPECT_FALSE(IsMutexForEnviron(nullptr));
    EXPECT_FALSE(IsMutexForEnviron(&own));
    Mutex_hv* saved = MainEnv.randMutex;
    MainEnv.randMutex = &own;
    EXPECT_TRUE(IsMutexForEnviron(&own));
    // MainEnv outlives this test while own is on the stack, so the pointer has to go back before
    // own is destroyed.
    MainEnv.randMutex = saved;
}

TEST(Atomics, IncrementsReturnTheNewValue) {
    int i = 5;
    EXPECT_EQ(IncrAtomic(i, 3), 8);
    EXPECT_EQ(IncrAtomic(i, -10), -2);
    int64_t l = 1LL << 40;
    EXPECT_EQ(IncrAtomic(l, 1), (1LL << 40) + 1);
    // The variable carries on from the calls above: 5 + 3 = 8, 8 - 10 = -2, -2 + 2 = 0.
    EXPECT_EQ(IncrAtomicMutex(i, 2, NextTik_mutx), 0);
    // A null mutex is accepted and the addition still happens, taking the value back to 2^40,
    // which would not survive a cut to 32 bits.
    EXPECT_EQ(IncrAtomicMutex(l, -1, nullptr), 1LL << 40);
    float f = 0;
    StoreAtomic(f, 2.5f);
    EXPECT_EQ(f, 2.5f);
    StoreAtomic(l, 7);
    EXPECT_EQ(l, 7);
}

TEST(ThreadKeys, HoldAValuePerThread) {
    TLSKey_hv key = TLS_ALLOC();
    int here = 1;
    TLS_SET(key, &here);
    // Starts non-null, so the null found at the end shows that the other thread really read the
    // key and had no value of its own.
    void* seenByOther = &here;
    pthread_t t;
    struct Arg {
        TLSKey_hv key;
        void** out;
    } arg{key, &seenByOther};
    pthread_create(&t, nullptr, [](void* a) -> void* {
        auto* p = static_cast<Arg*>(a);
        *p->out = TLS_GET(p->key);
        return nullptr;
    }, &arg);
    pthread_join(t, nullptr);
    EXPECT_EQ(TLS_GET(key), &here);
    EXPECT_EQ(seenByOther, nullptr);
    TLS_DELETE(key);
}

TEST(Concurrency, Defaults) {
    EXPECT_EQ(APIControlMT, 2);
    EXPECT_EQ(NumThreadsMA, 0);
    EXPECT_EQ(GetThreadId(), (uint64_t)pthread_self());
}

}  // namespace

// Small container templates on the growable arrays: the owning pointer ox,
// the whole-object swap SWAPc, pointer-set subset tests, permutation by rank,
// the pointer-to-pointer map Map_hv, and the array allocation with a fill byte.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "foundation/HashTable.h"
#include "foundation/vect.h"

// Array allocation that sets every byte of the new block to `fill`
// (`new (0) T[n]` gives zeroed storage).  Free it with delete[].
void* operator new[](std::size_t size, int fill);
void operator delete[](void* block, int fill) noexcept;

// ---- ox: owning pointer ----------------------------------------------------------

// Holds one object (or none) and destroys and frees it when it goes out of
// scope, so that an object made for the length of one operation is released
// when an error report is thrown through that operation.
template <class T>
class ox {
public:
    T* ptr = nullptr;

    ox() = default;
    explicit ox(T* p) : ptr(p) {}
    ~ox() { delete ptr; }
    ox(const ox&) = delete;
    ox& operator=(const ox&) = delete;

    // Takes over p, destroying the object held before (unless it is p).
    ox& operator=(T* p) {
        if (p != ptr) {
            T* old = ptr;
            ptr = p;
            delete old;
        }
        return *this;
    }
    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    // Gives up ownership without destroying the object.
    T* release() {
        T* p = ptr;
        ptr = nullptr;
        return p;
    }
};

// ---- SWAPc: whole-object swap -------------------------------------------------------

// Exchanges the storage of two objects byte for byte, running no constructor,
// assignment or destructor.
template <class T>
void SWAPc(T& a, T& b) {
    if (&a == &b) return;
    alignas(T) unsigned char tmp[sizeof(T)];
    std::memcpy(tmp, static_cast<const void*>(&a), sizeof(T));
    std::memcpy(static_cast<void*>(&a), static_cast<const void*>(&b), sizeof(T));
    std::memcpy(static_cast<void*>(&b), tmp, sizeof(T));
}

// ---- Subset tests ---------------------------------------------------------------------

// Open-addressing set of pointers used by IsSubset: three slots per element,
// home slot (address / 16) modulo the slot count, linear probing with wrap.
class PtrSetWork_hv {
public:
    const void** slots = nullptr;
    long long size = 0;

    explicit PtrSetWork_hv(long long nslots);
    ~PtrSetWork_hv();
    PtrSetWork_hv(const PtrSetWork_hv&) = delete;
    PtrSetWork_hv& operator=(const PtrSetWork_hv&) = delete;

    // A null element is stored as the placeholder of the hash tables, so that
    // it is never confused with an empty slot.
    static const void* key(const void* p) { return p ? p : static_cast<const void*>(DummyNULLRepl); }
    long long home(const void* k) const { return (long long)((uintptr_t)k / 16 % (uintptr_t)size); }
    void insert(const void* p);
    bool contains(const void* p) const;
};

// Whether every element of a (compared by identity) occurs in b.
template <class T>
bool IsSubset(const vect_hv<T*>& a, const vect_hv<T*>& b) {
    if (&a == &b) return true;
    int na = a.num() > 0 ? a.num() : 0;
    int nb = b.num() > 0 ? b.num() : 0;
    if (na == 0) return true;
    if (nb == 0) return false;
    PtrSetWork_hv set(3LL * nb);
    for (int i = 0; i < nb; ++i) set.insert(static_cast<const void*>(b.arr[i]));
    for (int i = 0; i < na; ++i)
        if (!set.contains(static_cast<const void*>(a.arr[i]))) return false;
    return true;
}

// The same test with a caller's table as the work set, so that repeated tests
// reuse one table: it is cleared (or replaced by one of exactly 3 x count of
// b slots when smaller) and the elements of b are entered, growing it by its
// own rule when they reach its fill limit.
template <class T>
bool IsSubset2(const vect_hv<T*>& a, const vect_hv<T*>& b, HashTable4<T*>& work) {
    if (&a == &b) return true;
    int na = a.num() > 0 ? a.num() : 0;
    int nb = b.num() > 0 ? b.num() : 0;
    if (3LL * nb > INT_MAX) ThrowRept(VecOver_rept_hv);
    work.clearTo(3 * nb);
    for (int i = 0; i < nb; ++i) work.enter(b.arr[i]);
    if (na == 0) return true;
    if (nb == 0) return false;
    for (int i = 0; i < na; ++i)
        if (!work.isMember(a.arr[i])) return false;
    return true;
}

// ---- ApplyMapping ----

// Element i of `out` becomes the value that `map` holds for element i of
// `in`, or null when it has none.  `out` must have room for as many elements
// as `in`; its count is not changed.
template <class T, class Tk, class Tin>
void ApplyMapping(vect_hv<T*>& out, const HashTable5<Tk, T*>& map, const vect_hv<Tin>& in) {
    int n = in.num() > 0 ? in.num() : 0;
    ASSERT_hv(out.capacity() >= n);
    for (int i = 0; i < n; ++i) out.arr[i] = map.retrieve(in.arr[i], nullptr);
}
template <class T, class Tin>
void ApplyMapping(vect_hv<T*>& out, const HashTable_hv& map, const vect_hv<Tin>& in) {
    const bool objs = map.hasValues();
    ASSERT_hv(objs);
    int n = in.num() > 0 ? in.num() : 0;
    ASSERT_hv(out.capacity() >= n);
    for (int i = 0; i < n; ++i)
        out.arr[i] = static_cast<T*>(map.retrieve(static_cast<const void*>(in.arr[i])));
}

// ---- OrderByIndex -----------------------------------------------------------------------

// (n - 1 - i)! for the step of OrderByIndex, or -1 when it exceeds every index.
long long OrderByIndexFactorial_hv(int m);

// Puts into `out` the permutation of `in` whose rank in lexicographic order
// of positions is `index` (0 gives `in` unchanged, n! - 1 reversed).  `flags`
// is the work array: it is used when it has room for n flags; otherwise the
// operation works on an array of its own, freed when it returns.
template <class E>
void OrderByIndex(long long index, const vect_hv<E>& in, vect_hv<E>& out, vect_hv<bool> flags) {
    ASSERT_hv(index >= 0);
    int n = in.num() > 0 ? in.num() : 0;
    vec_hv<E> inCopy;                      // `in` and `out` may share their array
    const E* src = in.arr;
    if (n > 0 && in.arr == out.arr) {
        inCopy.copyInit_(in);
        src = inCopy.arr;
    }
    if (out.capacity() < n) {
        if (out.num() < 0) out.N = 0;
        out.realloc_(n);
    }
    out.N = n;
    vec_hv<bool> own;
    bool* used = flags.arr;
    if (!used || flags.capacity() < n) {
        own.realloc_(n);
        used = own.arr;
    }
    for (int i = 0; i < n; ++i) used[i] = false;
    for (int i = 0; i < n; ++i) {
        long long f = OrderByIndexFactorial_hv(n - 1 - i);
        long long k = 0;
        if (f > 0) {
            k = index / f;
            index %= f;
        }
        ASSERT_hv(k < n - i);             // index below n!
        int j = 0;
        for (;; ++j) {
            if (used[j]) continue;
            if (k == 0) break;
            --k;
        }
        out.arr[i] = src[j];
        used[j] = true;
    }
}

// ---- Map_hv: pointer-to-pointer map ------------------------------------------------------

// Pairs of pointers in order of adding, searched by identity of the key.
// Used to map nodes to their copies when nodes are duplicated.
class Map_hv {
public:
    int num = 0;                 // pairs stored
    int cap = 0;                 // room of both arrays
    int grow = 100;              // entries added when full
    const void** from = nullptr;
    void** to = nullptr;

    explicit Map_hv(int growStep = 100);
    ~Map_hv();
    Map_hv(const Map_hv&) = delete;
    Map_hv& operator=(const Map_hv&) = delete;

    // Adds a pair and returns its index (an earlier pair for the same key
    // keeps precedence).
    int add(const void* key, void* value);
    // Whether p is a key; its value (of the first pair) goes to *out.
    bool doMap(const void* p, void** out) const;
    template <class V>
    bool doMap(const void* p, V** out) const {
        void* v;
        if (!doMap(p, &v)) return false;
        *out = static_cast<V*>(v);
        return true;
    }
    // Maps n keys into the output slots; a key without a mapping leaves its
    // slot as it was.
    template <class K, class V>
    void apply(K* const* keys, V** outs, int n) const {
        for (int i = 0; i < n; ++i) doMap(static_cast<const void*>(keys[i]), &outs[i]);
    }

    // Forms that accept a null map, which maps nothing.
    template <class V>
    static bool doMap(const Map_hv* map, const void* p, V** out) {
        return map ? map->doMap(p, out) : false;
    }
    template <class K, class V>
    static void apply(const Map_hv* map, K* const* keys, V** outs, int n) {
        if (map && n > 0) map->apply(keys, outs, n);
    }
};

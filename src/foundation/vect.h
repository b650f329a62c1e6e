// Growable arrays: vect_hv (pointer, count, capacity; frees nothing),
// vec_hv (frees its array), and the growth rule shared by every growable
// array of the library (vect3_hv and the strings built on it included).
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

struct rept_hv;
extern rept_hv* VecOver_rept_hv;
[[noreturn]] void ThrowRept(rept_hv* rept);
[[noreturn]] void FailAssert_hv(const char* expression, const char* file, int line);

#define VECT_ASSERT_hv(cond) \
    do { if (!(cond)) FailAssert_hv(#cond, __FILE__, __LINE__); } while (0)

// The growth rule: the new capacity is INT_MAX above 1,073,741,807, else
// max(2*cap + 32, cap + n).  Throws the list-too-long report when n would
// carry the capacity past the int range.
inline int VectGrownCapacity_hv(int cap, int n) {
    if (n > INT_MAX - cap) ThrowRept(VecOver_rept_hv);
    if (cap > 1073741807) return INT_MAX;
    long long a = 2LL * cap + 32, b = (long long)cap + n;
    long long c = a > b ? a : b;
    return c > INT_MAX ? INT_MAX : (int)c;
}

// Element arrays of the growable arrays.  They come from the standard array
// allocation (a failure throws std::bad_alloc, which the interface frame
// reports), so a buffer handed to a caller may be freed with delete[].
// Records that have constructors get every new slot constructed empty; the
// records in use are then moved over bit for bit, and an old array is freed
// without destroying its records (their contents now live in the new array).
template <class T>
inline T* VectNewArr_hv(int size) {
    if (size <= 0) return nullptr;
    T* na = static_cast<T*>(::operator new[](sizeof(T) * (size_t)size));
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
        for (int i = 0; i < size; ++i) new (na + i) T();
    }
    return na;
}
template <class T>
inline void VectFreeArr_hv(T* arr) {
    ::operator delete[](static_cast<void*>(const_cast<std::remove_const_t<T>*>(arr)));
}
template <class T>
inline void VectMoveElems_hv(T* dst, const T* src, int n) {
    if (n > 0)
        std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(T) * (size_t)n);
}
// Whether p points into the block of `nbytes` bytes at `block`.
inline bool VectPointsInto_hv(const void* p, const void* block, long long nbytes) {
    uintptr_t a = reinterpret_cast<uintptr_t>(block), q = reinterpret_cast<uintptr_t>(p);
    return block && nbytes > 0 && q >= a && q < a + (uintptr_t)nbytes;
}

template <class T>
class vect_hv {
public:
    T* arr = nullptr;
    int N = 0;       // count in use; -1 marks an undefined vector
    int cap = 0;     // capacity

    vect_hv() = default;
    int num() const { return N; }
    int capacity() const { return cap; }
    bool isUndef() const { return N < 0; }
    void setUndef() { N = -1; }
    T& operator[](int i) { return arr[i]; }
    const T& operator[](int i) const { return arr[i]; }
    T* begin() { return arr; }
    T* end() { return arr + (N > 0 ? N : 0); }
    const T* begin() const { return arr; }
    const T* end() const { return arr + (N > 0 ? N : 0); }

    // Sets the capacity to exactly req_size, keeping the elements in use.
    void realloc_(int req_size) {
        VECT_ASSERT_hv(req_size >= N);
        T* na = VectNewArr_hv<T>(req_size);
        VectMoveElems_hv(na, arr, N);
        VectFreeArr_hv(arr);
        arr = na;
        cap = req_size;
    }
    // Makes room for n more elements by the growth rule.
    void reallocX_(int n) {
        VECT_ASSERT_hv(!isUndef());
        VECT_ASSERT_hv(num() >= 0);
        VECT_ASSERT_hv(num() <= capacity());
        if (n <= 0) return;
        realloc_(VectGrownCapacity_hv(cap, n));
    }
    void add(const T& x) {
        if (N < 0 || N >= cap) {   // full, or undefined (whose growth asserts)
            T copy = x;            // x may live in the array being replaced
            reallocX_(1);
            arr[N++] = copy;
            return;
        }
        arr[N++] = x;
    }
    void add(const T* a, int n) {
        if (n <= 0) return;
        if ((long long)N + n > INT_MAX) ThrowRept(VecOver_rept_hv);
        if (N < 0 || N + n > cap) {
            if (VectPointsInto_hv(a, arr, (long long)cap * (long long)sizeof(T))) {   // appending part of itself
                // The offset is taken as a number before the array is replaced
                // (as a pointer difference the compiler takes it for a use of
                // the freed array).
                const uintptr_t off = reinterpret_cast<uintptr_t>(a) - reinterpret_cast<uintptr_t>(arr);
                reallocX_(N + n - cap);
                a = reinterpret_cast<const T*>(reinterpret_cast<uintptr_t>(arr) + off);
            } else {
                reallocX_(N + n - cap);
            }
        }
        for (int i = 0; i < n; ++i) arr[N + i] = a[i];
        N += n;
    }
    void addOne(const T& x) {
        if (N == INT_MAX) ThrowRept(VecOver_rept_hv);
        add(x);
    }
    void copy(const vect_hv& o) {
        if (this == &o) return;
        if (o.N > cap) reallocX_(o.N - cap);
        for (int i = 0; i < o.N; ++i) arr[i] = o.arr[i];
        N = o.N;
    }
    // Copy-construction: exactly o's count of room; an undefined vector stays
    // undefined and one without an array gets none.
    void copyInit_(const vect_hv& o) {
        arr = nullptr; cap = 0; N = 0;
        if (o.arr && o.N > 0) {
            realloc_(o.N);
            for (int i = 0; i < o.N; ++i) arr[i] = o.arr[i];
        }
        N = o.N;
    }
    bool removeOne(const T& x) {
        for (int i = 0; i < N; ++i)
            if (arr[i] == x) {
                for (int j = i + 1; j < N; ++j) arr[j - 1] = arr[j];
                --N;
                return true;
            }
        return false;
    }
    void removeAt(int i) {
        for (int j = i + 1; j < N; ++j) arr[j - 1] = arr[j];
        --N;
    }
    // The first largest element; the vector must hold at least one.
    T* maxElem() {
        VECT_ASSERT_hv(num() > 0);
        int best = 0;
        for (int i = 1; i < N; ++i)
            if (arr[best] < arr[i]) best = i;
        return arr + best;
    }
    void clear() { if (N > 0) N = 0; }
    // Frees the array (elements are not destroyed) and empties the vector.
    void freeArr() { VectFreeArr_hv(arr); arr = nullptr; N = 0; cap = 0; }
};

// A vect_hv that frees its array (not the elements) when destroyed.
template <class T>
class vec_hv : public vect_hv<T> {
public:
    vec_hv() = default;
    vec_hv(const vec_hv& o) : vect_hv<T>() { this->copyInit_(o); }
    vec_hv& operator=(const vec_hv& o) {
        if (this != &o) { this->N = 0; this->copy(o); }
        return *this;
    }
    ~vec_hv() { this->freeArr(); }
};

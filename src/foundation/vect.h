// Growable arrays: vect_hv (pointer, count, capacity; frees nothing),
// vec_hv (frees its array), and the shared growth rule.
#pragma once
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

class rept_hv;
extern rept_hv* VecOver_rept_hv;
[[noreturn]] void ThrowRept(rept_hv* rept);
[[noreturn]] void FailAssert_hv(const char* expression, const char* file, int line);

#define VECT_ASSERT_hv(cond) \
    do { if (!(cond)) FailAssert_hv(#cond, __FILE__, __LINE__); } while (0)

// The growth rule shared by every growable array of the library: the new
// capacity is INT_MAX above 1,073,741,807, else max(2*cap + 32, cap + n).
// Throws the list-too-long report when n would pass the int range.
inline int VectGrownCapacity_hv(int cap, int n) {
    if (n > INT_MAX - cap) ThrowRept(VecOver_rept_hv);
    if (cap > 1073741807) return INT_MAX;
    long long a = 2LL * cap + 32, b = (long long)cap + n;
    long long c = a > b ? a : b;
    return c > INT_MAX ? INT_MAX : (int)c;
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

    // Sets the capacity to exactly `size`, keeping the elements.
    void realloc_(int size) {
        VECT_ASSERT_hv(size >= N);
        T* na = nullptr;
        if (size > 0) {
            na = static_cast<T*>(::operator new[](sizeof(T) * (size_t)size));
            if constexpr (!std::is_trivially_copyable_v<T>) {
                for (int i = 0; i < size; ++i) new (na + i) T();
            }
            if (N > 0) std::memcpy(static_cast<void*>(na), static_cast<const void*>(arr), sizeof(T) * (size_t)N);
        }
        ::operator delete[](static_cast<void*>(arr));
        arr = na;
        cap = size;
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
        if (N == cap) { T copy = x; reallocX_(1); arr[N++] = copy; return; }
        arr[N++] = x;
    }
    void add(const T* a, int n) {
        if (n <= 0) return;
        if ((long long)N + n > INT_MAX) ThrowRept(VecOver_rept_hv);
        if (N + n > cap) reallocX_(N + n - cap);
        for (int i = 0; i < n; ++i) arr[N + i] = a[i];
        N += n;
    }
    void addOne(const T& x) {
        if (N == INT_MAX) ThrowRept(VecOver_rept_hv);
        add(x);
    }
    void copy(const vect_hv& o) {
        if (o.N > cap) reallocX_(o.N - cap);
        for (int i = 0; i < o.N; ++i) arr[i] = o.arr[i];
        N = o.N;
    }
    void copyInit_(const vect_hv& o) {
        arr = nullptr; cap = 0; N = o.N;
        if (o.arr && o.N > 0) {
            realloc_(o.N);
            for (int i = 0; i < o.N; ++i) arr[i] = o.arr[i];
        }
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
    void clear() { if (N > 0) N = 0; }
    // Frees the array (elements are not destroyed) and empties the vector.
    void freeArr() { ::operator delete[](static_cast<void*>(arr)); arr = nullptr; N = 0; cap = 0; }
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

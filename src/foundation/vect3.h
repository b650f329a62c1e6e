// vect3_hv: a growable array held as three pointers (start, end of the
// elements, end of the room), grown by the rule of vect_hv.  The growable
// strings are built on the same layout and share the buffer routines below.
#pragma once
#include "foundation/vect.h"

// Sets the room of the three-pointer array to exactly req_size elements,
// keeping the elements in use.  When `old` is null the old array is freed;
// otherwise it is handed back through *old for the caller to free once it no
// longer reads from it (appending part of an array to itself).
template <class T>
void Vect3Realloc_hv(T*& start, T*& endElems, T*& endRoom, int req_size, T** old = nullptr) {
    auto num = [&] { return (int)(endElems - start); };
    VECT_ASSERT_hv(req_size >= num());
    int n = num();
    T* na = VectNewArr_hv<T>(req_size);
    VectMoveElems_hv(na, start, n);
    if (old) *old = start;
    else VectFreeArr_hv(start);
    start = na;
    endElems = na ? na + n : nullptr;
    endRoom = na ? na + req_size : nullptr;
}

// Makes room for n more elements by the growth rule (nothing when n <= 0).
template <class T>
void Vect3ReallocX_hv(T*& start, T*& endElems, T*& endRoom, int n, T** old = nullptr) {
    auto num = [&] { return (int)(endElems - start); };
    auto capacity = [&] { return (int)(endRoom - start); };
    VECT_ASSERT_hv(num() >= 0);
    VECT_ASSERT_hv(num() <= capacity());
    if (n <= 0) return;
    Vect3Realloc_hv(start, endElems, endRoom, VectGrownCapacity_hv(capacity(), n), old);
}

template <class T>
class vect3_hv {
public:
    T* start = nullptr;
    T* endElems = nullptr;
    T* endRoom = nullptr;

    vect3_hv() = default;
    int num() const { return (int)(endElems - start); }
    int capacity() const { return (int)(endRoom - start); }
    bool empty() const { return endElems == start; }
    T& operator[](int i) { return start[i]; }
    const T& operator[](int i) const { return start[i]; }
    T* begin() { return start; }
    T* end() { return endElems; }
    const T* begin() const { return start; }
    const T* end() const { return endElems; }

    void realloc_(int req_size) { Vect3Realloc_hv(start, endElems, endRoom, req_size); }
    void reallocX_(int n) { Vect3ReallocX_hv(start, endElems, endRoom, n); }

    // Appends one element through the one-more growth step.
    void add(const T& x) {
        if (endElems == endRoom) {
            T copy = x;
            reallocX_(1);
            *endElems++ = copy;
            return;
        }
        *endElems++ = x;
    }
    void add(const T* a, int n) {
        if (n <= 0) return;
        if ((long long)num() + n > INT_MAX) ThrowRept(VecOver_rept_hv);
        T* old = nullptr;
        int room = (int)(endRoom - endElems);
        if (room < n) Vect3ReallocX_hv(start, endElems, endRoom, n - room, &old);
        for (int i = 0; i < n; ++i) endElems[i] = a[i];
        endElems += n;
        VectFreeArr_hv(old);
    }
    // Makes the elements a copy of o's; the room becomes exactly o's count
    // when it is smaller.
    void copy(const vect3_hv& o) {
        if (this == &o) return;
        int n = o.num();
        if (capacity() < n) {
            endElems = start;
            realloc_(n);
        }
        for (int i = 0; i < n; ++i) start[i] = o.start[i];
        endElems = start + n;
    }
    void clear() { endElems = start; }
    // Frees the array and leaves the vector empty with no room.
    void freeArr() { VectFreeArr_hv(start); start = endElems = endRoom = nullptr; }
};

// The global operator new and delete of a test program that watches its
// heap allocations: every form of new asks TestAllocate (which the program
// defines, and which throws std::bad_alloc to refuse), every delete frees
// with std::free.  Included by one file of such a program only.
#pragma once

#include <cstdlib>
#include <new>

void* TestAllocate(std::size_t n);

// The heap's own allocation of n bytes, as a plain new makes it.
inline void* HeapAllocate(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t n) { return TestAllocate(n); }
void* operator new[](std::size_t n) { return TestAllocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return TestAllocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return TestAllocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

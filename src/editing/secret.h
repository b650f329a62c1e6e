// Owned objects whose bytes must not outlive them in readable form, such as
// a password key that an undo record keeps to put back: on deletion the
// object is destroyed, its storage wiped, and only then freed.
#pragma once
#include <cstddef>
#include <new>
#include <utility>

// Overwrites n bytes with zeros in a way the compiler keeps.
void WipeStorage_hv(void* block, size_t n);
// When set, called by WipedPtr with each block just wiped, before it is
// freed (a test watches the wiping through it).
extern void (*WipedBlockObserver_hv)(const void* block, size_t n);

// Sole owner of one object of type T made with `new T` (or WipedPtr::make).
template <class T>
class WipedPtr {
    // Freed as `delete` would free it.
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

public:
    WipedPtr() = default;
    explicit WipedPtr(T* adopted) : p_(adopted) {}
    template <class... Args>
    static WipedPtr make(Args&&... args) {
        return WipedPtr(new T(std::forward<Args>(args)...));
    }
    WipedPtr(WipedPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    WipedPtr& operator=(WipedPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    WipedPtr(const WipedPtr&) = delete;
    WipedPtr& operator=(const WipedPtr&) = delete;
    ~WipedPtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Exchanges the object with the one at `slot` (a pointer from `new T`
    // held elsewhere, such as a net's current key): how a record swaps its
    // kept value with the current one.
    void exchange(T*& slot) noexcept { std::swap(p_, slot); }
    // Hands the object over (it must then be freed with `delete`).
    T* release() noexcept { return std::exchange(p_, nullptr); }

    // Destroys, wipes and frees the object.
    void reset() noexcept {
        if (!p_) return;
        T* p = std::exchange(p_, nullptr);
        p->~T();
        WipeStorage_hv(p, sizeof(T));
        if (WipedBlockObserver_hv) WipedBlockObserver_hv(p, sizeof(T));
        ::operator delete(static_cast<void*>(p));
    }

private:
    T* p_ = nullptr;
};

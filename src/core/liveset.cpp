// The address sets behind the checks of the host's handles.
#include "core/liveset.h"

#include <thread>

LiveSet_hv::Table::Table(int b) : bits(b), mask(((size_t)1 << b) - 1), slots(new std::atomic<uintptr_t>[mask + 1]) {
    for (size_t i = 0; i <= mask; ++i) slots[i].store(0, std::memory_order_relaxed);
}

LiveSet_hv::LiveSet_hv() : table_(new Table(10)) {}

// Writers: the sequence is odd from beginWrite to endWrite.  Slots are
// stored with release and loaded with acquire, so a reader that sees any
// slot a writer stored also sees the odd count stored before it, and its
// last look at the count cannot move ahead of its slot loads.
void LiveSet_hv::beginWrite() {
    sequence_.store(sequence_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void LiveSet_hv::endWrite() {
    sequence_.store(sequence_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void LiveSet_hv::place(Table* t, uintptr_t key) {
    size_t i = t->home(key);
    while (t->slots[i].load(std::memory_order_relaxed)) i = (i + 1) & t->mask;
    t->slots[i].store(key, std::memory_order_release);
}

void LiveSet_hv::grow() {
    Table* old = table_.load(std::memory_order_relaxed);
    Table* bigger = new Table(old->bits + 1);
    for (size_t i = 0; i <= old->mask; ++i)
        if (uintptr_t key = old->slots[i].load(std::memory_order_relaxed)) place(bigger, key);
    outgrown_.push_back(old);
    table_.store(bigger, std::memory_order_release);   // builds the new table aside, then publishes it
}

void LiveSet_hv::add(const void* p) {
    if (!p) return;
    std::lock_guard<std::mutex> lock(writeMutex_);
    Table* t = table_.load(std::memory_order_relaxed);
    if (2 * (count_ + 1) > t->mask + 1) {
        grow();
        t = table_.load(std::memory_order_relaxed);
    }
    beginWrite();
    place(t, (uintptr_t)p);
    endWrite();
    ++count_;
}

void LiveSet_hv::remove(const void* p) noexcept {
    if (!p) return;
    std::lock_guard<std::mutex> lock(writeMutex_);
    Table* t = table_.load(std::memory_order_relaxed);
    uintptr_t key = (uintptr_t)p;
    size_t i = t->home(key);
    for (;;) {
        uintptr_t k = t->slots[i].load(std::memory_order_relaxed);
        if (!k) return;
        if (k == key) break;
        i = (i + 1) & t->mask;
    }
    // Closes the gap: later entries of the run that may not sit beyond their
    // home slot move back into it.
    beginWrite();
    size_t j = i;
    for (;;) {
        j = (j + 1) & t->mask;
        uintptr_t k = t->slots[j].load(std::memory_order_relaxed);
        if (!k) break;
        size_t h = t->home(k);
        bool staysPut = i <= j ? (i < h && h <= j) : (i < h || h <= j);
        if (staysPut) continue;
        t->slots[i].store(k, std::memory_order_release);
        i = j;
    }
    t->slots[i].store(0, std::memory_order_release);
    endWrite();
    --count_;
}

bool LiveSet_hv::contains(const void* p) const {
    if (!p) return false;
    uintptr_t key = (uintptr_t)p;
    for (;;) {
        uint64_t before = sequence_.load(std::memory_order_acquire);
        if (before & 1) {
            std::this_thread::yield();
            continue;
        }
        const Table* t = table_.load(std::memory_order_acquire);
        bool found = false;
        size_t i = t->home(key);
        // At most one pass over the table, whatever a writer is doing.
        for (size_t n = 0; n <= t->mask; ++n) {
            uintptr_t k = t->slots[i].load(std::memory_order_acquire);
            if (k == key) { found = true; break; }
            if (!k) break;
            i = (i + 1) & t->mask;
        }
        if (sequence_.load(std::memory_order_relaxed) == before) return found;
    }
}

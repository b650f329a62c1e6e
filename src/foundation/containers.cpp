// Out-of-line parts of the container templates: the fill-byte array
// allocation, the pointer set of the subset tests, factorials for
// OrderByIndex, and Map_hv.
#include "foundation/containers.h"

#include <cstdlib>
#include <new>

#include "core/memory.h"

// Backs the header's templates with byte-filled allocation, a probing pointer set, a capped
// factorial and a growable pair map. IsSubset sizes one PtrSetWork_hv from the second array,
// inserts that array's pointers, then queries the first array's against it. Map_hv keeps keys and
// values in two parallel arrays that grow together, so one index addresses both halves of a pair.
void* operator new[](std::size_t size, int fill) {
    void* block = ::operator new[](size);
    std::memset(block, fill, size);
    return block;
}

void operator delete[](void* block, int) noexcept { ::operator delete[](block); }

// ---- Subset tests ----------------------------------------------------------------

PtrSetWork_hv::PtrSetWork_hv(long long nslots) {
    if (nslots <= 0) return;
    slots = new const void*[(size_t)nslots]();
    size = nslots;
}

PtrSetWork_hv::~PtrSetWork_hv() { delete[] slots; }

// Needs size above zero, since home takes a remainder by it, and at least one empty slot to end
// the probe. A duplicate pointer is not detected and takes another slot.
void PtrSetWork_hv::insert(const void* p) {
    const void* k = key(p);
    long long i = home(k);
    while (slots[i]) {                     // three slots per element: never full
        if (++i == size) i = 0;
    }
    slots[i] = k;
}

bool PtrSetWork_hv::contains(const void* p) const {
    if (size == 0) return false;
    const void* k = key(p);
    long long h = home(k), i = h;
    do {
        if (slots[i] == k) return true;
        // Nothing is ever removed, so an empty slot proves that the probe run of k has ended.
        if (!slots[i]) return false;
        if (++i == size) i = 0;
    } while (i != h);
    return false;
}

// ---- OrderByIndex ------------------------------------------------------------------

long long OrderByIndexFactorial_hv(int m) {
    if (m < 0) return 1;
    // 20! is about 2.4e18 and fits, 21! does not. OrderByIndex reads -1 as position 0 and leaves
    // the index undivided.
    if (m > 20) return -1;                 // beyond the 64-bit range
    long long f = 1;
    for (int i = 2; i <= m; ++i) f *= i;
    return f;
}

// ---- Map_hv -------------------------------------------------------------------------

Map_hv::Map_hv(int growStep) : grow(growStep > 0 ? growStep : 100) {}

Map_hv::~Map_hv() {
    // The marker pointers of the memory system stand for no map: nothing of
    // theirs may be freed.
    const void* self = this;
    if (self == NADDR || self == UNDEF_PTR) return;
    xfree_hv(static_cast<void*>(from));
    xfree_hv(static_cast<void*>(to));
}

int Map_hv::add(const void* key, void* value) {
    if (num == cap) {
        if (grow > INT_MAX - cap) ThrowRept(VecOver_rept_hv);
        int ncap = cap + grow;
        long long bytes = (long long)ncap * (long long)sizeof(void*);
        auto nfrom = static_cast<const void**>(new_mayfail(bytes));
        if (!nfrom) ThrowRept(newerr_mem_hv(-3600, (double)bytes, "%s", ""));
        // Both arrays are obtained before any member changes, so a failed allocation leaves the
        // map as it was.
        auto nto = static_cast<void**>(new_mayfail(bytes));
        if (!nto) {
            xfree_hv(static_cast<void*>(nfrom));
            ThrowRept(newerr_mem_hv(-3600, (double)bytes, "%s", ""));
        }
        if (num > 0) {
            std::memcpy(static_cast<void*>(nfrom), static_cast<const void*>(from), sizeof(void*) * (size_t)num);
            std::memcpy(static_cast<void*>(nto), static_cast<const void*>(to), sizeof(void*) * (size_t)num);
        }
        xfree_hv(static_cast<void*>(from));
        xfree_hv(static_cast<void*>(to));
        from = nfrom;
        to = nto;
        cap = ncap;
    }
    from[num] = key;
    to[num] = value;
    return num++;
}

// Scans from the front, which gives the earliest pair precedence; *out is written only on a hit.
bool Map_hv::doMap(const void* p, void** out) const {
    for (int i = 0; i < num; ++i)
        if (from[i] == p) {
            *out = to[i];
            return true;
        }
    return false;
}

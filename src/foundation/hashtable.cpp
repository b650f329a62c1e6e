// The general hash table: open addressing with linear probing in two flat
// arrays, a reserved last slot for the null key, and removal by shifting
// entries back.
#include "foundation/HashTable.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strsearch.h"
#include "textio/Print.h"

// ---- Key kinds -------------------------------------------------------------

int HashString_hv(const void* key, int slots) { return HashStringDJB((const char*)key, slots); }

// The integer travels in the pointer value itself. Taking its low 32 bits as unsigned keeps the
// result non-negative for negative keys: -1 becomes 4294967295, which in 7 slots has home 3.
// Integer 0 is the null pointer, so enter and retrieveIndex divert it to the reserved slot before
// hashing.
int HashInteger(const void* key, int slots) {
    uint32_t v = (uint32_t)(uintptr_t)key;
    return (int)(v % (uint32_t)slots);
}

// The key points at the int, so that int must not change while its entry is in the table; a
// changed value would have another home and lookups would miss it.
int HashIntegerP(const void* key, int slots) {
    uint32_t v = (uint32_t) * (const int*)key;
    return (int)(v % (uint32_t)slots);
}

// Dividing by 16 drops the low four address bits, so blocks 16 bytes apart get neighbouring homes.
// In 101 slots, 0x1000 gives 256 % 101 = 54 and 0x1010 gives 55.
int HashPointer_hv(const void* key, int slots) {
    return (int)(((uint64_t)(uintptr_t)key / 16) % (uint64_t)slots);
}

int HashFloat_hv(const void* key, int slots) {
    return (int)(HashTextDJB(key, 4) % (uint32_t)slots);
}

int HashDouble_hv(const void* key, int slots) {
    return (int)(HashTextDJB(key, 8) % (uint32_t)slots);
}

bool EqualStrings_hv(const void* a, const void* b) { return streql_hv((const char*)a, (const char*)b); }
// Compares the same low 32 bits that HashInteger hashes, so keys that are equal here share a home.
bool EqualIntegers(const void* a, const void* b) {
    return (int)(intptr_t)a == (int)(intptr_t)b;
}
bool EqualIntegerPs(const void* a, const void* b) { return *(const int*)a == *(const int*)b; }
bool EqualPointers(const void* a, const void* b) { return a == b; }
// Compares bit patterns, in step with hashing the raw bytes: 0.0 and -0.0 are different keys, and
// a NaN matches another NaN with the same bits.
bool EqualFloats(const void* a, const void* b) { return std::memcmp(a, b, 4) == 0; }
bool EqualDoubles(const void* a, const void* b) { return std::memcmp(a, b, 8) == 0; }

// Returns the key's own text or a constant and leaves the buffer unused, so the result lives no
// longer than the key does.
const char* PrintStringKey_hv(const void* key, char*) {
    if (key == nullptr) return "_null_";
    const char* s = (const char*)key;
    return std::strlen(s) <= 100 ? s : "_too_long_to_print_";
}
// The caller's buffer needs room for 100 bytes; enter passes 128.
const char* PrintIntegerKey_hv(const void* key, char* buf) {
    Snprintf8_hv(buf, 100, "%d", (int)(intptr_t)key);
    return buf;
}
const char* PrintIntegerPKey_hv(const void* key, char* buf) {
    Snprintf8_hv(buf, 100, "%d", *(const int*)key);
    return buf;
}
const char* PrintPointerKey_hv(const void* key, char* buf) {
    Snprintf8_hv(buf, 100, "%p", key);
    return buf;
}
const char* PrintFloatKey_hv(const void* key, char* buf) {
    float f;
    std::memcpy(&f, key, 4);
    Snprintf8_hv(buf, 100, "%g", (double)f);
    return buf;
}
const char* PrintDoubleKey_hv(const void* key, char* buf) {
    double d;
    std::memcpy(&d, key, 8);
    Snprintf8_hv(buf, 100, "%g", d);
    return buf;
}

[[noreturn]] void ThrowHashOverflow_hv() { ThrowRept(newerr_hv(-3748, "overflow in hash table")); }

// ---- HashTable_hv ----------------------------------------------------------

static void FreeOwned(void* p) { delete[] static_cast<char*>(p); }

// Releases the owned keys and values but leaves the arrays and their contents as they are, so a
// caller must free or replace the arrays straight afterwards. Owned items are released with
// delete[] as char arrays and must have been allocated to match.
void HashTable_hv::freeEntries_() {
    if (keys == nullptr) return;
    if (ownsKeys || ownsValues) {
        for (int i = 0; i < slots; ++i)
            if (keys[i] != nullptr) {
                // The values array comes from malloc, so a value is meaningful only where a key is
                // present; testing the key first avoids freeing an uninitialised pointer.
                if (ownsValues && values) FreeOwned(values[i]);
                if (ownsKeys) FreeOwned(keys[i]);
            }
        // In the reserved slot the test is reversed: nullptr means the null key is present, and
        // NADDR means it is absent.
        if (ownsValues && values && keys[slots] == nullptr) FreeOwned(values[slots]);
    }
}

HashTable_hv::~HashTable_hv() {
    // This has to come before the arrays are freed, because it walks them.
    freeEntries_();
    std::free(keys);
    std::free(values);
    delete[] name;
}

void HashTable_hv::init_(const char* nameA, int length, bool hasValues, double fillratioA,
                         double lengthmult, HashFunc_hv hashA, HashEqualFunc_hv equalA,
                         HashPrintFunc_hv printA, bool ownsKeysA, bool ownsValuesA) {
    ASSERT_hv(0.0 <= fillratioA && fillratioA <= 1.0);
    ASSERT_hv(lengthmult >= 1.0);
    // A multiplier of 1 means a table that does not grow, and it must come with fill ratio 0. The
    // limit is then 0, so enter makes its fullness check for every non-null key.
    ASSERT_hv(fillratioA == 0 || lengthmult != 1.0);
    ASSERT_hv(length >= 0);
    // A table set up again starts from nothing.
    freeEntries_();
    std::free(keys);
    std::free(values);
    delete[] name;
    keys = values = nullptr;

    size_t nameLen = nameA ? std::strlen(nameA) : 0;
    name = new char[nameLen + 1];
    std::memcpy(name, nameA ? nameA : "", nameLen + 1);

    // Length 10 gives 11 slots, 11 stays 11, and 0 gives 1.
    slots = length % 2 == 0 ? length + 1 : length;     // odd, at least 1
    if (slots < 1) slots = 1;
    double r = std::floor(slots * fillratioA);
    ASSERT_hv(r >= INT_MIN && r <= INT_MAX);
    // The number of non-null entries at which enter grows the table. With 11 slots and ratio 0.7
    // it is floor(7.7) = 7, so the eighth key triggers a resize.
    limit = (int)r;
    fillRatio = fillratioA;
    lengthMult = lengthmult;
    count = 0;
    ownsKeys = ownsKeysA;
    ownsValues = ownsValuesA;
    hash = hashA;

    // Equality and printing follow from a known hash function, since equal keys must hash alike. A
    // hash function of the caller's own has to bring both companions with it.
    HashEqualFunc_hv defEqual = nullptr;
    HashPrintFunc_hv defPrint = nullptr;
    if (hash == HashString_hv) { defEqual = EqualStrings_hv; defPrint = PrintStringKey_hv; }
    else if (hash == HashInteger) { defEqual = EqualIntegers; defPrint = PrintIntegerKey_hv; }
    else if (hash == HashIntegerP) { defEqual = EqualIntegerPs; defPrint = PrintIntegerPKey_hv; }
    else if (hash == HashPointer_hv) { defEqual = EqualPointers; defPrint = PrintPointerKey_hv; }
    else if (hash == HashFloat_hv) { defEqual = EqualFloats; defPrint = PrintFloatKey_hv; }
    else if (hash == HashDouble_hv) { defEqual = EqualDoubles; defPrint = PrintDoubleKey_hv; }
    else if (hash == nullptr || equalA == nullptr || printA == nullptr) {
        // Should this call return, the string functions stand in for whatever is missing;
        // companions that were passed in still take precedence below.
        errxxx_hv(1000, "illegal option");
        if (hash == nullptr) hash = HashString_hv;
        defEqual = EqualStrings_hv;
        defPrint = PrintStringKey_hv;
    }
    equal = equalA ? equalA : defEqual;
    print = printA ? printA : defPrint;
    moveCallback = nullptr;

    size_t bytes = sizeof(void*) * ((size_t)slots + 1);
    // Zeroed memory makes all ordinary slots empty from the start. The values need no clearing, as
    // they are read only beside a present key.
    keys = (void**)std::calloc((size_t)slots + 1, sizeof(void*));
    if (keys && hasValues) values = (void**)std::malloc(bytes);
    if (keys == nullptr || (hasValues && values == nullptr)) {
        // Resetting the pointers and sizes before the throw leaves a table that the destructor or
        // another init_ can handle, with nothing freed twice.
        std::free(keys);
        keys = nullptr;
        values = nullptr;
        slots = count = limit = 0;
        ThrowRept(newerr_mem_hv(-3662, (double)bytes, "for hashtable %s", name));
    }
    keys[slots] = NADDR;
}

// The assertion catches a hash function that returns an index outside the table before it is used
// for probing.
int HashTable_hv::home_(const void* key) const {
    int k = hash(key, slots);
    ASSERT_hv(0 <= k && k < getHashLimit_());
    return k;
}

// Returns the slot of the entry. A result of ~slot marks a duplicate, and applying ~ again
// recovers the slot: 5 comes back as -6. The table stores the pointers it is given, not copies, so
// a key must stay alive and unchanged while it is entered.
int HashTable_hv::enter(const void* key, const void* value, int instr) {
    ASSERT_hv(keys != nullptr);
    char buf[128];
    if (key == nullptr) {
        void* v = const_cast<void*>(value);
        // The null key does not add to count, so it neither triggers growth nor is refused by a
        // full table.
        if (keys[slots] == NADDR) {
            keys[slots] = nullptr;
            if (values) values[slots] = v;
            return slots;
        }
        switch (instr) {
        case THROW_DUP_HASH:
            ThrowRept(newerr_hv(-2682, "trying to add duplicate null entry to hash table '%s'", name));
        case RETURN_DUP_HASH:
            return ~slots;
        case REPORT_ADD_DUP_HASH:
            // The reserved slot has room for one entry, so after the report the new value replaces
            // the old one instead of joining it as a second entry.
            newerr_hv(-2682, "trying to add duplicate null entry to hash table '%s'", name);
            [[fallthrough]];
        default:
            if (values) {
                // Storing the same pointer again must not free it, or the table would keep a
                // dangling value.
                if (ownsValues && values[slots] != v) FreeOwned(values[slots]);
                values[slots] = v;
            }
            return slots;
        }
    }

    // This comes before the home is computed, because resize changes slots and with it the homes.
    // It also comes before the search, so the table may grow even when the key turns out to be a
    // duplicate.
    if (count >= limit) {
        if (lengthMult > 1) {
            // With 11 slots and multiplier 2 this asks for 12 * 2 + 1 = 25, which resize turns
            // into 25 slots.
            resize(RoundToIntClipped_hv((slots + 1.0) * lengthMult + 1));
        } else if (count >= slots) {
            newerr_hv(-2672, "hash table full (%d items), %s not entered", getNumItems(), print(key, buf));
            return -1;
        }
    }

    const int startnp = home_(key);
    int np = startnp;
    // The scan may meet several equal keys in one cluster; reported limits the message to the
    // first of them.
    bool complement = false, reported = false;
    while (keys[np] != nullptr) {
        if (equal(key, keys[np])) {
            switch (instr) {
            case REPLACE_DUP_HASH: {
                if (ownsKeys && keys[np] != key) FreeOwned(keys[np]);
                keys[np] = const_cast<void*>(key);
                if (values) {
                    if (ownsValues && values[np] != value) FreeOwned(values[np]);
                    values[np] = const_cast<void*>(value);
                }
                if (stats.on) {
                    ++stats.accesses;
                    // Adding slots before the remainder handles wrapping: in 11 slots, going from
                    // 9 to 1 is (1 - 9 + 11) % 11 = 3 steps.
                    stats.probeSteps += (np - startnp + slots) % slots;
                }
                return np;
            }
            case RETURN_DUP_HASH:
                return ~np;
            case THROW_DUP_HASH:
                ThrowRept(newerr_hv(-2673, "trying to add duplicate entry %s to hash table '%s'",
                                    print(key, buf), name));
            case REPORT_ADD_DUP_HASH:
                if (!reported)
                    newerr_hv(-2673, "trying to add duplicate entry %s to hash table '%s'", print(key, buf), name);
                reported = true;
                // Leaves the switch but not the loop, so the scan goes on to the first empty slot
                // and the key is added there as a further entry.
                break;
            default:
                complement = true;
                break;
            }
        }
        if (++np == slots) np = 0;
        // Coming back to the start would mean there is no empty slot; the growth and fullness
        // checks above are there to prevent that.
        ASSERT_hv(np != startnp);
    }
    ++count;
    keys[np] = const_cast<void*>(key);
    if (values) values[np] = const_cast<void*>(value);
    countEnter_(np, startnp);
    return complement ? ~np : np;
}

// Shared by enter and the re-entry loop of resize, so enters includes keys that were merely moved
// to new arrays; reenters keeps their number for printStats to subtract.
void HashTable_hv::countEnter_(int np, int startnp) {
    if (!stats.on) return;
    int items = getNumItems();
    ++stats.accesses;
    ++stats.enters;
    stats.probeSteps += (np - startnp + slots) % slots;
    if (items > stats.mostItems) stats.mostItems = items;
    stats.sumItems += items;
}

// Returns the first equal key found from the home, or -1. An empty slot ends the search, which is
// why removal may not leave gaps inside a cluster. The loop also stops after one full circle, as a
// table that does not grow can be completely full. With statistics on, even this const lookup
// writes the counters.
int HashTable_hv::retrieveIndex(const void* key) const {
    ASSERT_hv(keys != nullptr);
    if (key == nullptr) return keys[slots] == nullptr ? slots : -1;
    const int start = home_(key);
    int np = start, found = -1;
    do {
        if (keys[np] == nullptr) break;
        if (equal(key, keys[np])) { found = np; break; }
        if (++np == slots) np = 0;
    } while (np != start);
    if (stats.on) {
        ++stats.accesses;
        stats.probeSteps += (np - start + slots) % slots;
        stats.sumItems += getNumItems();
    }
    return found;
}

// A null result means either an absent key or a stored null value; retrieveIndex tells the two
// apart.
void* HashTable_hv::retrieve(const void* key) const {
    void** objs = values;
    ASSERT_hv(objs);
    int i = retrieveIndex(key);
    return i < 0 ? nullptr : values[i];
}

// Removes one entry only; further entries with an equal key remain and can be found by the next
// lookup.
bool HashTable_hv::remove(const void* key) {
    ASSERT_hv(keys != nullptr);
    int i = retrieveIndex(key);
    if (i < 0) return false;
    removeByIndex(i);
    return true;
}

// Takes an index as retrieveIndex gives it, with -1 ignored. Other entries may change slots during
// the call, so indices held elsewhere can go stale unless moveCallback keeps them up to date.
void HashTable_hv::removeByIndex(int k) {
    if (k == -1) return;
    if (stats.on) ++stats.removes;
    if (k == slots) {
        if (keys[slots] == nullptr) {
            if (ownsValues && values) FreeOwned(values[slots]);
            keys[slots] = NADDR;
        }
        return;
    }
    int size = slots;
    ASSERT_hv(0 <= k && k < size && keys[k] != nullptr);
    if (ownsValues && values) FreeOwned(values[k]);
    if (ownsKeys) FreeOwned(keys[k]);
    keys[k] = nullptr;
    --count;
    // Shift back every following key of the cluster whose home no longer
    // lies cyclically in (k, j], so that each stays reachable from its home.
    for (int j = k + 1 == slots ? 0 : k + 1; keys[j] != nullptr; j = j + 1 == slots ? 0 : j + 1) {
        int rr = hash(keys[j], slots);
        ASSERT_hv(0 <= rr && rr < getHashLimit_());
        // Example with 7 slots and k = 2 just emptied: a key in 3 with home 2 moves to 2, and the
        // gap becomes 3; a key in 4 with home 4 stays; a key in 5 with home 3 moves to 3. The
        // second form covers wrapping: with k = 5 and j = 1, homes 6, 0 and 1 stay, while home 4
        // or 5 moves.
        bool stays = k < j ? (k < rr && rr <= j) : (rr > k || rr <= j);
        if (stays) continue;
        keys[k] = keys[j];
        if (values) values[k] = values[j];
        keys[j] = nullptr;
        // Called once the entry is in place, with the new slot first and the old one second.
        if (moveCallback) moveCallback(k, j);
        if (stats.on) ++stats.moves;
        k = j;
    }
}

// The requested length includes the reserved slot and is made even, so the number of slots is odd:
// 24 gives 23 slots and 25 gives 25. Entries get new slots without moveCallback being called, so
// earlier indices are no longer valid.
void HashTable_hv::resize(int newlenA) {
    ASSERT_hv(keys != nullptr);
    int64_t newlen = newlenA;
    int num = count;
    ASSERT_hv(newlen - 1 >= num);
    if (newlen % 2 != 0) ++newlen;
    if (newlen > INT_MAX - 1) newlen = INT_MAX - 1;      // slots and the reserved slot fit an int
    int newSlots = (int)(newlen - 1);
    if (newSlots < 1) newSlots = 1;

    size_t bytes = sizeof(void*) * ((size_t)newSlots + 1);
    // Both new arrays are obtained before any member changes, so a failed allocation throws with
    // the table still intact.
    void** newKeys = (void**)std::calloc((size_t)newSlots + 1, sizeof(void*));
    void** newValues = nullptr;
    if (newKeys && values) newValues = (void**)std::malloc(bytes);
    if (newKeys == nullptr || (values && newValues == nullptr)) {
        std::free(newKeys);
        ThrowRept(newerr_mem_hv(-3804, (double)bytes, "for hashtable %s", name));
    }
    newKeys[newSlots] = NADDR;

    void** oldKeys = keys;
    void** oldValues = values;
    int oldSlots = slots;
    int newLimit = limit == INT_MAX ? INT_MAX : (int)std::floor(newSlots * fillRatio);

    keys = newKeys;
    values = newValues;
    slots = newSlots;
    count = 0;
    limit = INT_MAX;       // no growth while the keys go back in
    // Re-entering under instruction 4 adds every key as an entry of its own,
    // so each goes straight to the first empty slot from its home.
    for (int i = 0; i < oldSlots; ++i) {
        void* key = oldKeys[i];
        if (key == nullptr) continue;
        const int startnp = home_(key);
        int np = startnp;
        while (keys[np] != nullptr) {
            if (++np == slots) np = 0;
            ASSERT_hv(np != startnp);
        }
        keys[np] = key;
        if (values) values[np] = oldValues[i];
        ++count;
        countEnter_(np, startnp);
    }
    // The null key is outside the loop above. The new reserved slot holds NADDR, so enter takes
    // its first branch and the duplicate instruction has no effect.
    if (oldKeys[oldSlots] == nullptr)
        enter(nullptr, oldValues ? oldValues[oldSlots] : nullptr, REPORT_ADD_DUP_HASH);
    limit = newLimit;
    std::free(oldKeys);
    std::free(oldValues);
    if (stats.on) {
        ++stats.resizes;
        stats.reenters += count;
    }
}

// The buffer must have room for 550 bytes. The lines on accesses, adds and resizes appear only
// when statistics are on.
void HashTable_hv::printStats(char* buf) const {
    const int room = 550;
    int items = getNumItems();
    int n = Snprintf8_hv(buf, room, "Hash table '%s' of size %.0f has %.0f items:\n", name ? name : "",
                          (double)slots, (double)items);
    // A name cut to the room ends on a whole character, perhaps before the
    // room's last byte.
    auto at = [&]() { return n < room ? n : (int)std::strlen(buf); };
    char mem[32];
    double bytes = values ? 16.0 * slots + 8 : 8.0 * slots + 8;
    int blocks = 3 + (values ? 1 : 0) + (ownsKeys ? items : 0) + (ownsValues && values ? items : 0);
    n += Snprintf8_hv(buf + at(), (size_t)(room - at()), "  Memory used = %s%s%s  (%d blocks)\n",
                       PrintMemAmount(bytes, mem), ownsKeys ? " +keys" : "", ownsValues ? "+objs" : "",
                       blocks);
    if (!stats.on) return;
    // Avoids dividing by zero when nothing has been accessed yet.
    double d = stats.accesses ? (double)stats.accesses : 1.0;
    n += Snprintf8_hv(buf + at(), (size_t)(room - at()),
                       "  There were %.0f accesses,  %.3g collisions/access.\n", (double)stats.accesses,
                       (double)stats.probeSteps / d);
    n += Snprintf8_hv(buf + at(), (size_t)(room - at()),
                       "  Maximum num items = %.0f,  Average num items = %.0f.\n", (double)stats.mostItems,
                       stats.sumItems / d);
    // Example: eight adds with one growth at the eighth, which re-enters seven keys, count 15
    // enters and 7 reenters, so 8 are printed.
    n += Snprintf8_hv(buf + at(), (size_t)(room - at()), "  Number enter adds = %.0f,  Number removes = %.0f.\n",
                       (double)(stats.enters - stats.reenters), (double)stats.removes);
    n += Snprintf8_hv(buf + at(), (size_t)(room - at()),
                       "  Number resizes = %.0f (with %.0f re-adds),  Number moves = %.0f.\n",
                       (double)stats.resizes, (double)stats.reenters, (double)stats.moves);
}

// Hash tables with open addressing and linear probing, kept in flat arrays.
//
// HashTable_hv is the general table: keys of a built-in kind (texts, ints,
// pointers to ints, pointers, floats and doubles given by address) or of a
// kind given through callbacks, optional values, optional ownership, a rule
// for duplicate keys chosen at each entry, growth by a length multiplier and
// access statistics.  Removal shifts entries back rather than leaving
// markers, so lookups never slow down with deletions.
//
// HashTable4 (a set of pointers) and HashTable5 (a map from pointers to
// values) are small templates sized by the prime table.
#pragma once
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "foundation/utils.h"

// ---- DJB hashes ------------------------------------------------------------

// h = h * 33 + byte from 5381, over `length` bytes (5381 for length <= 0).
inline uint32_t HashTextDJB(const void* data, int length) {
    uint32_t h = 5381;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i) h = h * 33 + p[i];
    return h;
}

// The DJB hash of a NUL-terminated text, modulo `size`.
inline int HashStringDJB(const char* text, int size) {
    uint32_t h = 5381;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) h = h * 33 + *p;
    return (int)(h % (uint32_t)size);
}

// ---- HashTable_hv ----------------------------------------------------------

// What `enter` does when the key is already present.
enum DupHashInstrEN {
    REPLACE_DUP_HASH = 0,        // replace key and value in place
    THROW_DUP_HASH = 1,          // make and throw error -2673; nothing added
    REPORT_ADD_DUP_HASH = 2,     // report error -2673 and add a further entry
    RETURN_DUP_HASH = 3,         // add nothing; return ~slot of the existing entry
    ADD_DUP_HASH = 4             // add a further entry; return ~slot of the new one
};

typedef int (*HashFunc_hv)(const void* key, int slots);            // 0 <= result < slots
typedef bool (*HashEqualFunc_hv)(const void* a, const void* b);
// A printable form of a key, written into `buf` (at least 100 characters) or
// returned directly.
typedef const char* (*HashPrintFunc_hv)(const void* key, char* buf);
// Told when a removal moves an entry from slot `from` to slot `to`.
typedef void (*HashMoveFunc_hv)(int to, int from);

int HashString_hv(const void* key, int slots);     // NUL-terminated texts
int HashInteger(const void* key, int slots);       // an int carried in the pointer
int HashIntegerP(const void* key, int slots);      // pointer to an int
int HashPointer_hv(const void* key, int slots);    // identity of the pointer
int HashFloat_hv(const void* key, int slots);      // pointer to a float (bit pattern)
int HashDouble_hv(const void* key, int slots);     // pointer to a double (bit pattern)

bool EqualStrings_hv(const void* a, const void* b); // streql_hv on the two texts
bool EqualIntegers(const void* a, const void* b);
bool EqualIntegerPs(const void* a, const void* b);
bool EqualPointers(const void* a, const void* b);
bool EqualFloats(const void* a, const void* b);    // 32-bit patterns equal
bool EqualDoubles(const void* a, const void* b);   // 64-bit patterns equal

const char* PrintStringKey_hv(const void* key, char* buf);
const char* PrintIntegerKey_hv(const void* key, char* buf);
const char* PrintIntegerPKey_hv(const void* key, char* buf);
const char* PrintPointerKey_hv(const void* key, char* buf);
const char* PrintFloatKey_hv(const void* key, char* buf);
const char* PrintDoubleKey_hv(const void* key, char* buf);

struct HashStats {
    bool on = false;
    int64_t accesses = 0;
    int64_t probeSteps = 0;
    int64_t mostItems = 0;
    double sumItems = 0;
    int64_t enters = 0;
    int64_t removes = 0;
    int64_t resizes = 0;
    int64_t reenters = 0;
    int64_t moves = 0;
};

// Owned keys and values are freed with delete[] as char arrays.
class HashTable_hv {
public:
    void** keys = nullptr;       // slots + 1; the last slot is for the null key
    int slots = 0;               // ordinary slots; always odd once set up
    int count = 0;               // keys in ordinary slots
    void** values = nullptr;     // slots + 1, or null when the table keeps no values
    int limit = 0;
    double fillRatio = 0;
    double lengthMult = 1;
    char* name = nullptr;
    bool ownsKeys = false;
    bool ownsValues = false;
    HashFunc_hv hash = nullptr;
    HashEqualFunc_hv equal = nullptr;
    HashPrintFunc_hv print = nullptr;
    HashMoveFunc_hv moveCallback = nullptr;
    mutable HashStats stats;     // lookups count too

    HashTable_hv() = default;
    ~HashTable_hv();
    HashTable_hv(const HashTable_hv&) = delete;
    HashTable_hv& operator=(const HashTable_hv&) = delete;

    // Sets the table up empty with `length` rounded up to odd slots (at least
    // 1).  Null equality or print callbacks default from the hash callback.
    // Throws when the arrays can't be allocated.
    void init_(const char* name, int length, bool hasValues, double fillRatio, double lengthMult,
               HashFunc_hv hash, HashEqualFunc_hv equal = nullptr, HashPrintFunc_hv print = nullptr,
               bool ownsKeys = false, bool ownsValues = false);

    // Adds an entry and returns its slot (the reserved index `slots` for the
    // null key), the complement of a slot as the duplicate instruction says,
    // or -1 when a table that may not grow is full.
    int enter(const void* key, const void* value, int instr);
    int retrieveIndex(const void* key) const;       // slot or -1
    void* retrieve(const void* key) const;          // value or null; table keeps values
    bool remove(const void* key);
    void removeByIndex(int slot);
    // Rebuilds the table with newLength - 1 slots (newLength first rounded up
    // to even); the current entries must fit.
    void resize(int newLength);
    void setMoveCallback(HashMoveFunc_hv callback) { moveCallback = callback; }
    // The statistics text, at most 550 characters with its NUL.
    void printStats(char* buf) const;

    int getHashLimit_() const { return slots; }
    bool hasNullKey() const { return keys != nullptr && keys[slots] == nullptr; }
    int getNumItems() const { return count + (hasNullKey() ? 1 : 0); }
    bool hasValues() const { return values != nullptr; }
    // The key of an ordinary slot (null when empty) and the value of a slot.
    const void* getKey(int slot) const { return keys[slot]; }
    void* getValue(int slot) const { return values[slot]; }

private:
    int home_(const void* key) const;
    void freeEntries_();
    // Statistics of an entry placed at slot np, probed for from startnp.
    void countEnter_(int np, int startnp);
};

// ---- HashTable4 and HashTable5 ---------------------------------------------

// Stands in for a null key, which would otherwise mark an empty slot.
alignas(16) inline char DummyNULLRepl[16];

// Makes and throws the "overflow in hash table" error.
[[noreturn]] void ThrowHashOverflow_hv();

template <class Tk>
class HashTable4 {
public:
    Tk* keys = nullptr;          // size slots; null marks an empty slot
    int size = 0;
    int count = 0;
    int limit = 0;
    double fillRatio = 0.35;
    double growth = 3.0;

    HashTable4() = default;
    HashTable4(double fill, double grow) : fillRatio(fill), growth(grow) {}
    ~HashTable4() { std::free(keys); }
    HashTable4(const HashTable4&) = delete;
    HashTable4& operator=(const HashTable4&) = delete;

    int getSize() const { return size; }
    int getNum() const { return count; }

    static Tk stored_(Tk key) { return key ? key : (Tk)(void*)DummyNULLRepl; }
    int home_(Tk key) const { return (int)(((uintptr_t)(const void*)key / 16) % (uintptr_t)size); }

    // Adds the key (no check for an equal key already present) and returns
    // its slot; grows first when the count has reached the limit.
    int enter(Tk key) {
        if (count >= limit) grow_(nullptr, nullptr);
        return place_(stored_(key));
    }
    // The slot holding the key, or -1.
    int retrieveIndex(Tk key) const {
        if (size == 0) return -1;
        Tk k = stored_(key);
        int start = home_(k), i = start;
        do {
            if (keys[i] == nullptr) return -1;
            if (keys[i] == k) return i;
            if (++i == size) i = 0;
        } while (i != start);
        return -1;
    }
    bool isMember(Tk key) const { return retrieveIndex(key) >= 0; }
    // Empties every slot and keeps the array.
    void clear() {
        if (keys) std::memset((void*)keys, 0, sizeof(Tk) * (size_t)size);
        count = 0;
    }
    // Empties the table and makes sure it has at least `minSize` slots: a
    // smaller array is replaced by one of exactly that many.
    void clearTo(int minSize) {
        if (size < minSize) {
            Tk* fresh = (Tk*)std::calloc((size_t)minSize, sizeof(Tk));
            if (fresh == nullptr) ThrowRept(NoMem_rept_hv);
            std::free(keys);
            keys = fresh;
            size = minSize;
            limit = limitFor_(size);
            count = 0;
        } else {
            clear();
        }
    }
    // Removes one entry of the key, shifting later entries of its cluster
    // back; returns whether it was present.
    bool remove(Tk key) { return removeAt_(retrieveIndex(key), nullptr); }
    // Rebuilds the table with `newSize` slots, which must exceed the count.
    void resize(int newSize) {
        VECT_ASSERT_hv(newSize > count);
        rebuild_(newSize, nullptr, nullptr);
    }

protected:
    int limitFor_(int n) const {
        double r = std::floor(n * fillRatio);
        VECT_ASSERT_hv(r >= INT_MIN);
        VECT_ASSERT_hv(r <= INT_MAX);
        return (int)r;
    }
    int place_(Tk k) {
        int i = home_(k);
        while (keys[i] != nullptr)
            if (++i == size) i = 0;
        keys[i] = k;
        ++count;
        return i;
    }
    // Grows to the next prime of the table beyond size x growth; `move` (when
    // given) is told each re-entered key's old and new slot.
    void grow_(void (*move)(void* ctx, int to, int from), void* ctx) {
        double want = std::floor(size * growth + 0.5);
        int target = want >= INT_MAX ? INT_MAX : want <= INT_MIN ? INT_MIN : (int)want;
        int newSize = FindPrimeBiggerThan(target);
        if (newSize == INT_MAX) ThrowHashOverflow_hv();
        rebuild_(newSize, move, ctx);
    }
    void rebuild_(int newSize, void (*move)(void* ctx, int to, int from), void* ctx) {
        Tk* fresh = (Tk*)std::calloc((size_t)newSize, sizeof(Tk));
        if (fresh == nullptr) ThrowRept(NoMem_rept_hv);
        Tk* old = keys;
        int oldSize = size;
        keys = fresh;
        size = newSize;
        count = 0;
        for (int j = 0; j < oldSize; ++j)
            if (old[j] != nullptr) {
                int to = place_(old[j]);
                if (move) move(ctx, to, j);
            }
        std::free(old);
        limit = limitFor_(size);
    }
    // Empties slot k and moves later keys of the cluster that no longer
    // reach their place; `move` is told each (to, from).
    bool removeAt_(int k, void (*move)(void* ctx, int to, int from), void* ctx = nullptr) {
        if (k < 0) return false;
        keys[k] = nullptr;
        --count;
        for (int j = k + 1 == size ? 0 : k + 1; keys[j] != nullptr; j = j + 1 == size ? 0 : j + 1) {
            int h = home_(keys[j]);
            bool stays = k < j ? (k < h && h <= j) : (h > k || h <= j);
            if (stays) continue;
            keys[k] = keys[j];
            keys[j] = nullptr;
            if (move) move(ctx, k, j);
            k = j;
        }
        return true;
    }
};

template <class Tk, class Tv>
class HashTable5 : public HashTable4<Tk> {
    using Base = HashTable4<Tk>;
public:
    Tv* vals = nullptr;          // parallel to the keys

    HashTable5() = default;
    HashTable5(double fill, double grow) : Base(fill, grow) {}
    ~HashTable5() { std::free(vals); }

    int enter(Tk key, Tv value) {
        if (this->count >= this->limit) growWithValues_();
        int i = this->place_(Base::stored_(key));
        vals[i] = value;
        return i;
    }
    // The value stored with the key, or `absent`.
    Tv retrieve(Tk key, Tv absent = Tv()) const {
        VECT_ASSERT_hv(vals || HashTable4<Tk>::getSize() == 0);
        int i = this->retrieveIndex(key);
        return i < 0 ? absent : vals[i];
    }
    Tv getValue(int slot) const { return vals[slot]; }
    bool remove(Tk key) {
        return this->removeAt_(this->retrieveIndex(key), MoveFuncResize, this);
    }
    void resize(int newSize) {
        VECT_ASSERT_hv(newSize > this->count);
        rebuildWithValues_(newSize);
    }
    void clearTo(int minSize) {
        if (this->size < minSize) {
            Tv* fresh = (Tv*)std::calloc((size_t)minSize, sizeof(Tv));
            if (fresh == nullptr) ThrowRept(NoMem_rept_hv);
            std::free(vals);
            vals = fresh;
        }
        Base::clearTo(minSize);
    }

private:
    // During a rebuild: new values[to] = old values[from].  During a removal
    // the old and new arrays are the same.
    struct Move { Tv* from; Tv* to; };
    static void MoveFuncResize(void* ctx, int to, int from) {
        HashTable5* self = static_cast<HashTable5*>(ctx);
        self->vals[to] = self->vals[from];
    }
    static void MoveFuncRebuild(void* ctx, int to, int from) {
        Move* m = static_cast<Move*>(ctx);
        m->to[to] = m->from[from];
    }
    void growWithValues_() {
        double want = std::floor(this->size * this->growth + 0.5);
        int target = want >= INT_MAX ? INT_MAX : want <= INT_MIN ? INT_MIN : (int)want;
        int newSize = FindPrimeBiggerThan(target);
        if (newSize == INT_MAX) ThrowHashOverflow_hv();
        rebuildWithValues_(newSize);
    }
    void rebuildWithValues_(int newSize) {
        Tv* fresh = (Tv*)std::calloc((size_t)newSize, sizeof(Tv));
        if (fresh == nullptr) ThrowRept(NoMem_rept_hv);
        Move m{vals, fresh};
        try {
            this->rebuild_(newSize, MoveFuncRebuild, &m);
        } catch (...) {
            std::free(fresh);
            throw;
        }
        std::free(vals);
        vals = fresh;
    }
};

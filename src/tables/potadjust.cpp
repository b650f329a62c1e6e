// Rebuilding a table when the states of one of its nodes are added, removed,
// reordered or mapped to a new set.  Each rebuild is one pass over whole
// runs of cells; a new array is allocated before anything changes, so an
// allocation failure leaves the table as it was.
#include <climits>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/ProbUtils.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

// The table seen along one node's dimension: `before` blocks of `own`
// sub-blocks of `after` cells.
struct Decomp {
    int before = 1, own = 0, after = 1;
};

const char* LastVarName(const PotTable0_bn& t) {
    return t.nodes.num() > 0 && t.nodes[t.nodes.num() - 1] ? t.nodes[t.nodes.num() - 1]->getName() : "";
}

int Position(const PotTable0_bn& t, int ip) {
    ASSERT_hv(ip == -1 || (0 <= ip && ip < t.nodes.num()));
    return ip == -1 ? t.nodes.num() - 1 : ip;
}

// The decomposition from the state counts of the nodes (the node at ip with
// its current count); an allocated table must hold exactly that many cells.
Decomp DecompAt(const PotTable0_bn& t, int ip) {
    Decomp d;
    long long a = 1, b = 1;
    for (int i = ip + 1; i < t.nodes.num(); ++i) a *= t.nodes[i]->getNumStates();
    for (int i = 0; i < ip; ++i) b *= t.nodes[i]->getNumStates();
    long long o = t.nodes[ip]->getNumStates();
    if (t.isAllocated()) ASSERT_hv(t.numEntries >= 0 && a * b * o == (long long)t.numEntries);
    d.after = (int)a;
    d.before = (int)b;
    d.own = (int)o;
    return d;
}

float* AllocCells(long long count) { return static_cast<float*>(xmallocf_hv(4LL * (count > 0 ? count : 1))); }

// The new array of a grown or reordered table of `countD` cells, its size in
// `count`; null with the report in `err` (number `tooMany` when an int can't
// count the cells, `noMem` when they can't be had).
float* NewTableCells(const PotTable0_bn& t, double countD, int tooMany, int noMem, int& count, rept_hv*& err) {
    if (countD > 2147483647.0) {
        err = newerr_hv(tooMany, "can't create a CPT table with that many entries (%g entries) for variable %s", countD,
                        LastVarName(t));
        return nullptr;
    }
    count = (int)countD;
    ASSERT_hv(count == countD);
    float* out = count <= MaxTableEntries_bn ? AllocCells(count) : nullptr;
    if (!out)
        err = newerr_hv(noMem, "not enough memory to create new CPT table (with %d entries) for variable %s", count,
                        LastVarName(t));
    return out;
}

}  // namespace

// Takes the new array (or, for a table that owned its data, keeps the old
// array when `array` is null) and settles ownership.
#define INSTALL_NEW_ARRAY(array, count)                       \
    do {                                                      \
        if (!ownsData) {                                      \
            takePrivateNodeArray();                           \
            ownsData = true;                                  \
        } else if ((array) != data) {                         \
            xfree_hv(data);                                   \
        }                                                     \
        data = (array);                                       \
        numEntries = (count);                                 \
        capacity = (count);                                   \
    } while (0)

rept_hv* PotTable0_bn::adjustForStatesChanged_(int ip, const int* newOrder, int n, float value) {
    ip = Position(*this, ip);
    ASSERT_hv(newOrder);
    ASSERT_hv(n >= 0);
    if (!isAllocated()) return NoReq_rept_hv;
    Decomp d = DecompAt(*this, ip);
    for (int j = 0; j < d.own; ++j) ASSERT_hv(newOrder[j] >= -1 && newOrder[j] < n);
    int count = 0;
    rept_hv* err = nullptr;
    float* out = NewTableCells(*this, (double)n * d.after * d.before, -3936, -3937, count, err);
    if (!out) return err;
    for (int i = 0; i < count; ++i) out[i] = value;
    const long long oldBlock = (long long)d.own * d.after, newBlock = (long long)n * d.after;
    for (long long b = 0; b < d.before; ++b)
        for (int j = 0; j < d.own; ++j) {
            if (newOrder[j] < 0) continue;
            std::memcpy(out + b * newBlock + (long long)newOrder[j] * d.after, data + b * oldBlock + (long long)j * d.after,
                        sizeof(float) * (size_t)d.after);
        }
    INSTALL_NEW_ARRAY(out, count);
    return Okay_rept_hv;
}

rept_hv* PotTable0_bn::adjustForStatesAdded_(int ip, int st, int k, float value) {
    ip = Position(*this, ip);
    ASSERT_hv(0 <= st && st <= nodes[ip]->var.getNumStates());
    ASSERT_hv(k >= 0);
    if (!isAllocated()) {
        if (!ownsData) {
            takePrivateNodeArray();
            ownsData = true;
        }
        return Okay_rept_hv;
    }
    Decomp d = DecompAt(*this, ip);
    int count = 0;
    rept_hv* err = nullptr;
    float* out = NewTableCells(*this, (double)(d.own + (double)k) * d.after * d.before, -3935, -2835, count, err);
    if (!out) return err;
    const long long a = d.after, oldBlock = (long long)d.own * a, newBlock = (long long)(d.own + k) * a;
    for (long long b = 0; b < d.before; ++b) {
        const float* src = data + b * oldBlock;
        float* dst = out + b * newBlock;
        std::memcpy(dst, src, sizeof(float) * (size_t)(st * a));
        for (long long i = 0; i < k * a; ++i) dst[st * a + i] = value;
        std::memcpy(dst + (st + k) * a, src + st * a, sizeof(float) * (size_t)((d.own - st) * a));
    }
    INSTALL_NEW_ARRAY(out, count);
    return Okay_rept_hv;
}

rept_hv* PotTable0_bn::adjustForStateRemoved_(int ip, int st, bool normalise, bool* rowEmptied) {
    ip = Position(*this, ip);
    ASSERT_hv(0 <= st && st < nodes[ip]->var.getNumStates());
    ASSERT_hv(!normalise || ip == nodes.num() - 1);
    if (rowEmptied) *rowEmptied = false;
    if (!isAllocated()) {
        if (!ownsData) {
            takePrivateNodeArray();
            ownsData = true;
        }
        return Okay_rept_hv;
    }
    Decomp d = DecompAt(*this, ip);
    const long long a = d.after, oldBlock = (long long)d.own * a, newBlock = (long long)(d.own - 1) * a;
    const int count = (int)(newBlock * d.before);
    float* out = data;
    if (!ownsData) {
        out = AllocCells(count);
        if (!out) return newerr_mem_hv(-2826, 4.0 * count, "to create new CPT table for variable %s", LastVarName(*this));
    }
    bool emptied = false;
    const float undef = UndefFloat_hv, imposs = ImpossFloat_hv;
    for (long long b = 0; b < d.before; ++b) {
        const float* src = data + b * oldBlock;
        float* dst = out + b * newBlock;
        bool held = false;
        if (normalise)
            for (int i = 0; i < d.own; ++i)
                if (src[i] != 0 && src[i] != undef) held = true;
        std::memmove(dst, src, sizeof(float) * (size_t)(st * a));
        std::memmove(dst + st * a, src + (st + 1) * a, sizeof(float) * (size_t)((d.own - st - 1) * a));
        if (!normalise) continue;
        // The row (after is 1): skip undefined entries, leave rows marking an
        // impossible condition, rows already summing to 1 and all-zero rows.
        const int m = d.own - 1;
        double sum = 0;
        bool hasImposs = false;
        for (int i = 0; i < m; ++i) {
            if (dst[i] == undef) continue;
            if (dst[i] == imposs) hasImposs = true;
            sum += dst[i];
        }
        if (hasImposs || (sum > 0.999999 && sum < 1.000001)) continue;
        if (sum == 0) {
            if (held) emptied = true;
            continue;
        }
        for (int i = 0; i < m; ++i)
            if (dst[i] != undef) dst[i] = (float)(dst[i] / sum);
    }
    INSTALL_NEW_ARRAY(out, count);
    if (rowEmptied) *rowEmptied = emptied;
    return Okay_rept_hv;
}

rept_hv* PotTable0_bn::adjustForStatesReordered(int ip, const int* newOrder) {
    ip = Position(*this, ip);
    ASSERT_hv(newOrder);
    if (!isAllocated()) return Okay_rept_hv;
    Decomp d = DecompAt(*this, ip);
    std::vector<char> seen((size_t)d.own, 0);
    for (int j = 0; j < d.own; ++j) {
        ASSERT_hv(0 <= newOrder[j] && newOrder[j] < d.own);
        ASSERT_hv(!seen[(size_t)newOrder[j]]);
        seen[(size_t)newOrder[j]] = 1;
    }
    float* out = data;
    if (!ownsData) {
        out = AllocCells(numEntries);
        if (!out) return newerr_mem_hv(-2183, 4.0 * numEntries, "to make full %d dimensional table", nodes.num());
        std::memcpy(out, data, sizeof(float) * (size_t)numEntries);
    }
    const long long blk = (long long)d.own * d.after;
    for (long long b = 0; b < d.before; ++b) ReorderArrayBlocksInplace(out + b * blk, d.after, d.own, newOrder);
    INSTALL_NEW_ARRAY(out, numEntries);
    return Okay_rept_hv;
}

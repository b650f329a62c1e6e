// Reorders, permutations and combinations.
#include "foundation/perms.h"

#include <cstring>
#include <mutex>

#include "core/errors.h"
#include "foundation/mathfns.h"
#include "foundation/HashTable.h"

namespace {

// A null out makes a fresh array that the caller must release with delete[]. A length of zero
// still gets one element, so the result is non-null either way.
int* outArray(int* out, int n) { return out ? out : new int[n > 0 ? n : 1]; }

// The ranking reads n! for every n it takes.
static_assert(MaxRankedPermutation_hv < (int)(sizeof IntFactorialTable / sizeof IntFactorialTable[0]));

// Pascal's triangle, built completely on first use under a once-only
// initialiser, so threads that race on the first call all read a full table.
uint64_t PascalsTriangle[65][65];
std::once_flag PascalOnce;

// Each row is summed from the one above it, so rows must be filled in ascending n. The largest
// entry, C(64,32) = 1832624140942590534, fits in 64 bits even when signed, which lets the ranks
// below be returned as int64_t.
void InitPascalsTriangle() {
    std::memset(PascalsTriangle, 0, sizeof PascalsTriangle);
    PascalsTriangle[0][0] = 1;
    for (int n = 1; n <= 64; ++n) {
        PascalsTriangle[n][0] = PascalsTriangle[n][n] = 1;
        for (int k = 1; k < n; ++k)
            PascalsTriangle[n][k] = PascalsTriangle[n - 1][k - 1] + PascalsTriangle[n - 1][k];
    }
}

// C(n, k), with 0 for k outside 0..n (the count of impossible choices).
uint64_t choose(int n, int k) {
    // The table must be filled before the first read, so every lookup goes through this call
    // instead of indexing PascalsTriangle directly.
    std::call_once(PascalOnce, InitPascalsTriangle);
    if (n < 0 || n > 64 || k < 0 || k > n) return 0;
    return PascalsTriangle[n][k];
}

}  // namespace

// ---- Making reorders ----

int* MakeReverseReorder(int n, int* out) {
    int* r = outArray(out, n);
    for (int i = 0; i < n; ++i) r[i] = n - 1 - i;
    return r;
}

// A reorder is indexed by old position and holds the new one. Deleting 1 from 4 items gives {0,
// DELETE_REORDER, 1, 2}: items after the gap move down by one.
int* MakeDeleteReorder_hv(int deleted, int n, int* out) {
    ASSERT_hv(0 <= deleted && deleted < n);
    int* r = outArray(out, n);
    for (int i = 0; i < n; ++i) r[i] = i < deleted ? i : i == deleted ? DELETE_REORDER : i - 1;
    return r;
}

void MakeDeleteReorder_hv(vect_hv<int>& out, int deleted, int n) {
    ASSERT_hv(0 <= deleted && deleted < n);
    if (out.cap < n) out.realloc_(n);
    MakeDeleteReorder_hv(deleted, n, out.arr);
    out.N = n;
}

// n is the length before the insertion, so the result has n entries with values up to n, and no
// entry maps to the inserted place. Inserting at 1 among 3 items gives {0, 2, 3}; inserted == n
// appends and leaves the identity.
int* MakeInsertReorder_hv(int inserted, int n, int* out) {
    ASSERT_hv(0 <= inserted && inserted <= n);
    int* r = outArray(out, n);
    for (int i = 0; i < n; ++i) r[i] = i < inserted ? i : i + 1;
    return r;
}

void MakeInsertReorder_hv(vect_hv<int>& out, int inserted, int n) {
    ASSERT_hv(0 <= inserted && inserted <= n);
    if (out.cap < n) out.realloc_(n);
    MakeInsertReorder_hv(inserted, n, out.arr);
    out.N = n;
}

// Only the items between source and destination shift, by one place towards the gap that source
// leaves. Moving 1 to 3 among 5 items gives {0, 3, 1, 2, 4}.
int* MakeMoveReorder_hv(int source, int destination, int n, int* out) {
    ASSERT_hv(0 <= source && source < n);
    ASSERT_hv(0 <= destination && destination < n);
    int* r = outArray(out, n);
    for (int i = 0; i < n; ++i) {
        if (i == source) r[i] = destination;
        else if (destination < source && i >= destination && i < source) r[i] = i + 1;
        else if (destination > source && i > source && i <= destination) r[i] = i - 1;
        else r[i] = i;
    }
    return r;
}

// Turns old-to-new into new-to-old. A new position nobody maps to stays -1, and one reached by
// several old items becomes SPLIT_REORDER. With inverse_len 3, {0, 2, 0} gives {SPLIT_REORDER, -1,
// 1}. The output must not be the input array, because it is filled with -1 before the input is
// read again.
int* MakeInverseReorder_hv(const int* reorder, int n, int inverse_len, int* out) {
    // Every entry is checked before anything is allocated or written, since the entries serve as
    // indexes into inv below.
    for (int i = 0; i < n; ++i) {
        int r = reorder[i];
        ASSERT_hv(r == DELETE_REORDER || (0 <= r && r < inverse_len));
    }
    int* inv = outArray(out, inverse_len);
    for (int j = 0; j < inverse_len; ++j) inv[j] = -1;
    for (int i = 0; i < n; ++i) {
        int r = reorder[i];
        if (r == DELETE_REORDER) continue;
        // Only the first arrival finds -1. A third or later one finds SPLIT_REORDER and writes it
        // again, so the mark holds.
        inv[r] = inv[r] == -1 ? i : SPLIT_REORDER;
    }
    return inv;
}

void MakeInverseReorder_hv(vect_hv<int>& out, const vect_hv<int>& reorder, int inverse_len) {
    ASSERT_hv(inverse_len >= 0);
    if (out.cap < inverse_len) out.realloc_(inverse_len);
    MakeInverseReorder_hv(reorder.arr, reorder.N > 0 ? reorder.N : 0, inverse_len, out.arr);
    out.N = inverse_len;
}

namespace {

// Position values are kept in the table's value pointers.
void* posToValue(int pos) { return reinterpret_cast<void*>((intptr_t)pos); }
int valueToPos(const void* v) { return (int)reinterpret_cast<intptr_t>(v); }

// Enters every non-null key of `to` with its position ("ReorderWork", sized
// 6n, repeated keys kept as further entries); returns whether any key was
// repeated.
template <class KeyOf>
bool enterKeys(HashTable_hv& table, int n, HashFunc_hv hash, KeyOf to_key) {
    // The hash has to suit what the keys point to: string text for the string lists, or a double,
    // float or int for the number lists.
    table.init_("ReorderWork", 6 * n, true, 0.5, 2.0, hash);
    bool repeats = false;
    for (int j = 0; j < n; ++j) {
        const void* key = to_key(j);
        if (key && table.enter(key, posToValue(j), ADD_DUP_HASH) < 0) repeats = true;
    }
    return repeats;
}

// The position entered for `key`, or DELETE_REORDER when it is not there.
// With repeated keys the entry found is removed, so repeats pair with
// repeats in order.
int takePosition(HashTable_hv& table, bool repeats, const void* key) {
    // A miss is told by the slot and not by the stored value, because position 0 is kept as a null
    // pointer. When `to` has no repeats the entry stays in the table, so equal items in `from` all
    // receive the same position.
    int slot = table.retrieveIndex(key);
    if (slot < 0) return DELETE_REORDER;
    int pos = valueToPos(table.getValue(slot));
    if (repeats) table.removeByIndex(slot);
    return pos;
}

}  // namespace

// Both lists have n entries. Null strings are left out of the table and paired separately, first
// null with first null, and surplus ones are deleted: from {"a", null, null} to {null, "a", "b"}
// gives {1, 0, DELETE_REORDER}.
int* MakeReorderFromStrLists(const char* const* from, const char* const* to, int n, int* out) {
    int* r = outArray(out, n);
    if (n <= 0) return r;
    try {
        HashTable_hv table;
        bool repeats = enterKeys(table, n, HashString_hv, [&](int j) { return (const void*)to[j]; });
        vec_hv<int> nullPosns;
        for (int j = 0; j < n; ++j)
            if (!to[j]) nullPosns.add(j);
        int nextNull = 0;
        for (int i = 0; i < n; ++i) {
            if (from[i]) r[i] = takePosition(table, repeats, from[i]);
            else r[i] = nextNull < nullPosns.N ? nullPosns[nextNull++] : DELETE_REORDER;
        }
    } catch (...) {
        // Only an array made here is released; one passed in by the caller stays the caller's.
        if (!out) delete[] r;
        throw;
    }
    return r;
}

namespace {

// Numbers are keyed by address (the table compares the values pointed to),
// so every value, 0 included, is an ordinary key.
template <class T>
int* reorderFromNumLists(const T* from, const T* to, int n, int* out, HashFunc_hv hash) {
    int* r = outArray(out, n);
    if (n <= 0) return r;
    try {
        HashTable_hv table;
        // The keys are addresses inside `to`, so that array must stay in place and unchanged while
        // the table is in use.
        bool repeats = enterKeys(table, n, hash, [&](int j) { return (const void*)(to + j); });
        for (int i = 0; i < n; ++i) r[i] = takePosition(table, repeats, from + i);
    } catch (...) {
        if (!out) delete[] r;
        throw;
    }
    return r;
}

}  // namespace

int* MakeReorderFromNumLists(const double* from, const double* to, int n, int* out) {
    return reorderFromNumLists(from, to, n, out, HashDouble_hv);
}

int* MakeReorderFromNumLists(const float* from, const float* to, int n, int* out) {
    return reorderFromNumLists(from, to, n, out, HashFloat_hv);
}

int* MakeReorderFromNumLists(const int* from, const int* to, int n, int* out) {
    return reorderFromNumLists(from, to, n, out, HashIntegerP);
}

// ---- Changing, combining and testing ----

void ReverseReorder(int* arr, int n) {
    if (n < 2) return;
    ASSERT_hv(arr);
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        int t = arr[i];
        arr[i] = arr[j];
        arr[j] = t;
    }
}

// Chains old to middle (reorder1) with middle to new (reorder2), and the inverses in the opposite
// direction. Negative marks pass through unchanged. result must not be reorder2, nor result_inv be
// inverse1, since those are read by index while the outputs are being filled. The outputs are
// written even when the return is false, which means that they do not agree with each other.
bool ComposeReorders(vect_hv<int>& result, vect_hv<int>& result_inv,
                     const vect_hv<int>& reorder1, const vect_hv<int>& inverse1,
                     const vect_hv<int>& reorder2, const vect_hv<int>& inverse2) {
    ASSERT_hv(reorder2.N == inverse1.N);
    int n1 = reorder1.N > 0 ? reorder1.N : 0;
    int m2 = inverse2.N > 0 ? inverse2.N : 0;
    // All indexes are checked before either output is resized or written.
    for (int i = 0; i < n1; ++i) {
        int r = reorder1[i];
        ASSERT_hv(r == DELETE_REORDER || r == SPLIT_REORDER || (0 <= r && r < reorder2.N));
    }
    for (int j = 0; j < m2; ++j) {
        int v = inverse2[j];
        ASSERT_hv(v == -1 || v == SPLIT_REORDER || (0 <= v && v < inverse1.N));
    }
    if (result.cap < n1) result.realloc_(n1);
    if (result_inv.cap < m2) result_inv.realloc_(m2);
    for (int i = 0; i < n1; ++i) {
        int r = reorder1[i];
        result.arr[i] = r < 0 ? r : reorder2[r];
    }
    for (int j = 0; j < m2; ++j) {
        int v = inverse2[j];
        result_inv.arr[j] = v < 0 ? v : inverse1[v];
    }
    result.N = n1;
    result_inv.N = m2;
    return IsValidMapping(result, result_inv);
}

// Builds both inverses and then uses the form above. It is stricter about reorder1, because
// MakeInverseReorder_hv asserts that DELETE_REORDER is the only negative entry.
bool ComposeReorders(vect_hv<int>& result, vect_hv<int>& result_inv,
                     const vect_hv<int>& reorder1, int new_len1,
                     const vect_hv<int>& reorder2, int new_len2) {
    ASSERT_hv(reorder2.N == new_len1);
    vec_hv<int> inv1, inv2;
    MakeInverseReorder_hv(inv1, reorder1, new_len1);
    MakeInverseReorder_hv(inv2, reorder2, new_len2);
    return ComposeReorders(result, result_inv, reorder1, inv1, reorder2, inv2);
}

bool IsIdentityReorder(const int* arr, int n) {
    if (!arr || n <= 0) return true;
    for (int i = 0; i < n; ++i)
        if (arr[i] != i) return false;
    return true;
}

// Strict order among the kept items: {0, DELETE_REORDER, 2} passes, while {0, 0} fails, as does
// any negative entry other than DELETE_REORDER.
bool IsMonotonicReorder(const int* arr, int n) {
    if (!arr || n <= 0) return true;
    // Starting below zero lets position 0 be accepted as the first kept item.
    int last = -1;
    for (int i = 0; i < n; ++i) {
        int r = arr[i];
        if (r == DELETE_REORDER) continue;
        if (r < 0 || r <= last) return false;
        last = r;
    }
    return true;
}

// Allows items to merge, so {0, 0, 1} passes, and skips every negative entry, not just deletions.
bool IsNonstrictlyMonotonicReorder(const int* arr, int n) {
    if (!arr || n <= 0) return true;
    int last = -1;
    for (int i = 0; i < n; ++i) {
        int r = arr[i];
        if (r < 0) continue;
        if (r < last) return false;
        last = r;
    }
    return true;
}

namespace {

// Marks positions 0..len-1 seen; a small stack buffer covers the usual
// short lists without allocating.
class SeenSet {
    // Left uninitialised on purpose of speed: the constructor clears just the first len flags, and
    // the other flags are not to be read.
    bool small_[256];
    bool* seen_;
public:
    explicit SeenSet(int len) : seen_(len <= 256 ? small_ : new bool[len]) {
        std::memset(seen_, 0, (size_t)(len > 0 ? len : 0));
    }
    ~SeenSet() { if (seen_ != small_) delete[] seen_; }
    // Copying is barred because a copy would hold the same seen_ pointer, leading to a double
    // delete or a pointer into another object's small_.
    SeenSet(const SeenSet&) = delete;
    SeenSet& operator=(const SeenSet&) = delete;
    // True the first time a position is marked.
    bool mark(int pos) {
        if (seen_[pos]) return false;
        seen_[pos] = true;
        return true;
    }
};

}  // namespace

// Kept items must land on distinct places within new_len, but not every place needs to be filled:
// {2, DELETE_REORDER, 0} is valid for new_len 3.
bool IsValidReorder(const int* arr, int n, int new_len) {
    if (n <= 0) return true;
    if (!arr) return false;
    SeenSet seen(new_len);
    for (int i = 0; i < n; ++i) {
        int r = arr[i];
        if (r == DELETE_REORDER) continue;
        // The range tests must come first, as mark() indexes its array without checking.
        if (r < 0 || r >= new_len || !seen.mark(r)) return false;
    }
    return true;
}

bool IsValidReorder(const vect_hv<int>& reorder, int new_len) {
    return IsValidReorder(reorder.arr, reorder.N, new_len);
}

// Finding n distinct values within 0..n-1 proves that each appears exactly once, so no second pass
// is needed. Deletions are refused.
bool IsValidPermutation(const int* arr, int n) {
    if (n <= 0) return true;
    if (!arr) return false;
    SeenSet seen(n);
    for (int i = 0; i < n; ++i) {
        int r = arr[i];
        if (r < 0 || r >= n || !seen.mark(r)) return false;
    }
    return true;
}

bool IsValidPermutation(const vect_hv<int>& perm) { return IsValidPermutation(perm.arr, perm.N); }

// Either array may be null, in which case the other is checked for its marks and range alone. With
// both present they must agree in each direction: reorder {0, 0} with inverse {SPLIT_REORDER}
// passes, but with inverse {0} it fails, because item 1 is not named back.
bool IsValidMapping(const int* reorder, int n, const int* inverse, int m) {
    auto negOk = [](int v) { return v == -1 || v == SPLIT_REORDER; };
    if (reorder) {
        for (int i = 0; i < n; ++i) {
            int r = reorder[i];
            if (r < 0) {
                if (!negOk(r)) return false;
                continue;
            }
            if (r >= m) return false;
            // The inverse must name i back, or mark the place as a meeting
            // of several old items.
            if (inverse && inverse[r] != i && inverse[r] != SPLIT_REORDER) return false;
        }
    }
    if (inverse) {
        for (int j = 0; j < m; ++j) {
            int v = inverse[j];
            if (v < 0) {
                if (!negOk(v)) return false;
                continue;
            }
            if (v >= n) return false;
            // No allowance for splits is needed here: an inverse entry that names one old item
            // requires that item to map exactly to j.
            if (reorder && reorder[v] != j) return false;
        }
    }
    return true;
}

bool IsValidMapping(const vect_hv<int>& reorder, const vect_hv<int>& inverse) {
    return IsValidMapping(reorder.arr, reorder.N, inverse.arr, inverse.N);
}

// ---- Permutations and combinations ----

uint64_t NumCombinations(int n, int b) {
    ASSERT_hv(0 <= n && n <= 64);
    ASSERT_hv(0 <= b && b <= n);
    return choose(n, b);
}

// Gives the lexicographic rank of b strictly increasing values from 0..n-1. CombinationFromInt
// undoes it when given the same n and b.
int64_t IntFromCombination(const int* combination, int n, int b) {
    ASSERT_hv(0 <= n && n <= 64);
    ASSERT_hv(0 <= b && b <= n);
    uint64_t rank = 0;
    int a = 0, m = b;
    for (int p = 0; p < b; ++p, --m) {
        int c = combination[p];
        ASSERT_hv(a <= c && c < n);
        // Counts the choices for the m remaining places whose first value lies in a..c-1, all of
        // which sort earlier. For {1, 2, 4} with n = 5 the terms are 10 - 4, 3 - 3 and 2 - 1, so
        // the rank is 7.
        rank += choose(n - a, m) - choose(n - c, m);
        a = c + 1;
    }
    ASSERT_hv(rank < choose(n, b));
    return (int64_t)rank;
}

// Walks candidate i upwards, skipping whole blocks of combinations that start with it until the
// block holding the rank is reached. With n = 5, b = 3 and rank 7, the block of 6 starting with 0
// is skipped, leaving 1; then 2 is taken, and 4 is forced, giving {1, 2, 4}.
void CombinationFromInt(int* out, int n, int b, int64_t rank) {
    ASSERT_hv(0 <= n && n <= 64);
    ASSERT_hv(0 <= b && b <= n);
    ASSERT_hv(rank >= 0 && (uint64_t)rank < choose(n, b));
    uint64_t left = (uint64_t)rank;
    int i = 0;
    for (int p = 0; p < b; ++p) {
        int m = b - p;
        uint64_t before = 0;
        for (;;) {
            if (n - i == m) {  // only as many candidates as places: forced
                // left need not be reduced here: candidates and places now shrink together, so all
                // later places are forced too and left is not read again.
                out[p] = i++;
                break;
            }
            uint64_t cnt = choose(n - i - 1, m - 1);  // combinations starting with i
            if (before + cnt > left) {
                out[p] = i++;
                left -= before;
                break;
            }
            before += cnt;
            ++i;
        }
    }
}

// Lexicographic rank in the factorial number system; the values must be distinct. Each place adds
// the number of smaller unused values times the orderings of the places after it: {2, 0, 1} gives
// 2 * 2! + 0 = 4.
int64_t IntFromPermutation(const int* permutation, int n) {
    ASSERT_hv(0 <= n && n <= MaxRankedPermutation_hv);
    bool used[MaxRankedPermutation_hv] = {};
    uint64_t rank = 0;
    for (int d = 0; d < n; ++d) {
        int v = permutation[d];
        ASSERT_hv(0 <= v && v < n);
        // At the last place every smaller value is already used, so its term would be zero.
        if (d < n - 1) {
            int k = 0;
            for (int u = 0; u < v; ++u)
                if (!used[u]) ++k;
            rank += (uint64_t)k * IntFactorialTable[n - 1 - d];
        }
        used[v] = true;
    }
    ASSERT_hv(rank < IntFactorialTable[n]);
    return (int64_t)rank;
}

// Reverses IntFromPermutation by taking one factorial digit per place. Rank 4 with n = 3 gives
// digits 2, 0, 0 and so {2, 0, 1}.
void PermutationFromInt(int* out, int n, int64_t rank) {
    ASSERT_hv(0 <= n && n <= MaxRankedPermutation_hv);
    ASSERT_hv(rank >= 0 && (uint64_t)rank < IntFactorialTable[n]);
    bool used[MaxRankedPermutation_hv] = {};
    uint64_t left = (uint64_t)rank;
    for (int d = 0; d < n; ++d) {
        uint64_t f = IntFactorialTable[n - 1 - d];
        uint64_t q = left / f;
        left %= f;
        int v = 0;
        // Picks the unused value that has q unused values below it. The search ends within range
        // because left < (n - d)! holds at each place, so q is less than the number of unused
        // values.
        for (;; ++v) {
            if (used[v]) continue;
            if (q == 0) break;
            --q;
        }
        used[v] = true;
        out[d] = v;
    }
    ASSERT_hv(left == 0);
}

// Heap's algorithm with the recursion replaced by counters: c[i] is the number of swaps already
// made at level i. arr passes through all n! orders, one swap apart, and is left in the last one:
// {1, 2, 3} ends as {3, 2, 1} after 5 swaps.
void EnumeratePermutationsNonrec(int* arr, int n) {
    ASSERT_hv(n <= MaxEnumeratedPermutation_hv);
    if (n < 2) return;
    int c[MaxEnumeratedPermutation_hv] = {};
    int i = 1;
    while (i < n) {
        if (c[i] < i) {
            int j = (i % 2 == 0) ? 0 : c[i];
            int t = arr[j];
            arr[j] = arr[i];
            arr[i] = t;
            ++c[i];
            // Going back to the lowest level runs the shorter prefix through all its orders again
            // before position i is swapped once more.
            i = 1;
        } else {
            c[i] = 0;
            ++i;
        }
    }
}

namespace {

// Permutes the first k entries. Each value brought into place k - 1 is followed by a full run over
// the first k - 1, and the parity of k chooses the swap partner so that a different value arrives
// each time.
void heapRec(int* arr, int extra, int k) {
    if (k <= 1) return;
    heapRec(arr, extra, k - 1);
    for (int i = 0; i < k - 1; ++i) {
        int j = (k % 2 == 0) ? i : 0;
        int t = arr[j];
        arr[j] = arr[k - 1];
        arr[k - 1] = t;
        heapRec(arr, extra, k - 1);
    }
}

}  // namespace

// Makes the same sequence of swaps as EnumeratePermutationsNonrec, with the call stack in place of
// the counters.
void EnumeratePermutationsRec(int* arr, int extra, int n) {
    ASSERT_hv(n <= MaxEnumeratedPermutation_hv);
    heapRec(arr, extra, n);
}

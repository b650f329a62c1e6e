// Array numerics and ordered-array search.
#include "foundation/arrays.h"

#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "core/memory.h"
#include "foundation/numparse.h"

// ---- Element-wise operations ----

void SubtractArrFloats1_hv(float* dst, const float* a, const float* b, int n, float rel_tol) {
    for (int i = 0; i < n; ++i) {
        // Both operands are read before dst[i] is written, which is what lets dst be the same
        // array as a or b.
        float x = a[i], y = b[i];
        float d = x - y;
        if (rel_tol != 0) {
            float ax = std::fabs(x), ay = std::fabs(y);
            float smaller = ax < ay ? ax : ay;
            // The limit scales with the smaller magnitude: with rel_tol 0.01, 100 - 100.5 gives
            // -0.5, under the limit of 1, and becomes 0. If either operand is 0 the limit is 0 and
            // the strict test keeps the difference, however small.
            if (std::fabs(d) < rel_tol * smaller) d = 0;
        }
        dst[i] = d;
    }
}

void DivideArrFloats_hv(float* dst, const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i) {
        // The divisor is tested first, so a marker in a over a zero divisor gives 0 and never
        // reaches the assertion.
        if (b[i] == 0) {
            dst[i] = 0;
        } else {
            // An impossible-condition marker is not a number to divide.
            if (a[i] == ImpossFloat_hv) ASSERT_hv(0);
            dst[i] = a[i] / b[i];
        }
    }
}

void AccumulateArrInts_hv(int* arr, int n) {
    // Each element adds its already accumulated predecessor, so {2, 3, 4} becomes {2, 5, 9}. The
    // loop must run upwards from 1.
    for (int i = 1; i < n; ++i) arr[i] += arr[i - 1];
}

void SnapToInteger_hv(float* vals, int n, double tol) {
    if (!vals) return;
    for (int i = 0; i < n; ++i) {
        // Halves round upwards: 2.5 goes to 3 and -2.5 to -2.
        double r = std::floor((double)vals[i] + 0.5);
        if (std::fabs((double)vals[i] - r) <= tol) vals[i] = (float)r;
    }
}

bool EqualArrsDbl_hv(const double* a, const double* b, int n, double tol) {
    // Identity is tested before null, so two null pointers compare equal, and a shared array is
    // equal to itself even if it holds a NaN.
    if (a == b) return true;
    if (!a || !b) return false;
    for (int i = 0; i < n; ++i)
        if (!eqf_hv(a[i], b[i], tol)) return false;
    return true;
}

void RemoveAdjacentDups_hv(vect_hv<double>& v) {
    if (v.N < 2) return;
    // kept is both the count so far and the next write position. It never passes i, so no unread
    // element is overwritten. Only neighbours are compared: {1, 1, 2, 2, 1} becomes {1, 2, 1}.
    int kept = 1;
    for (int i = 1; i < v.N; ++i)
        if (v.arr[i] != v.arr[kept - 1]) v.arr[kept++] = v.arr[i];
    v.N = kept;
}

namespace {

// PickMasked_hv for elements that copy as one machine word of type T.
template <class T>
int pickMaskedWords(const void* data, int n, const unsigned char* mask, unsigned char key, void* out) {
    // Elements move as whole integers, so float bit patterns survive unchanged, but data and out
    // must both be aligned for T.
    const T* s = static_cast<const T*>(data);
    T* d = static_cast<T*>(out);
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (mask[i] == key) d[k++] = s[i];
    return k;
}

}  // namespace

int PickMasked_hv(const void* data, int n, int elem_size, const unsigned char* mask,
                  unsigned char key, void* out) {
    switch (elem_size) {
    case 1: return pickMaskedWords<uint8_t>(data, n, mask, key, out);
    case 2: return pickMaskedWords<uint16_t>(data, n, mask, key, out);
    case 4: return pickMaskedWords<uint32_t>(data, n, mask, key, out);
    default: break;
    }
    const char* s = static_cast<const char*>(data);
    char* d = static_cast<char*>(out);
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (mask[i] == key) {
            // The casts to size_t make the offsets multiply in the wider type; in int, a large
            // index times elem_size could overflow.
            std::memcpy(d + (size_t)k * elem_size, s + (size_t)i * elem_size, (size_t)elem_size);
            ++k;
        }
    return k;
}

double* AddNthArrDouble_hv(double x, int index, const double* arr, int len) {
    ASSERT_hv(index >= 0);
    ASSERT_hv(index <= len);
    ASSERT_hv(arr != (const double*) NADDR || len==0);
    ASSERT_hv(arr || len==0);
    // The caller owns the result and frees it with delete[]. An index equal to len appends;
    // inserting 2 at index 1 of {1, 3} gives {1, 2, 3}.
    double* res = new double[(size_t)len + 1];
    for (int i = 0; i < index; ++i) res[i] = arr[i];
    res[index] = x;
    for (int i = index; i < len; ++i) res[i + 1] = arr[i];
    return res;
}

// ---- Minima and maxima ----

namespace {

// First-occurrence minimum and maximum indexes; an element that becomes the
// minimum is not compared with the maximum.
template <class T>
void minMaxIndexes(const T* arr, int n, int& imin, int& imax) {
    // Callers ensure n >= 1, since element 0 seeds both indexes. The minimum never exceeds the
    // maximum, so a value below the minimum cannot also be a new maximum and one test per element
    // can be skipped. Strict comparisons keep the first of equal values.
    imin = imax = 0;
    for (int i = 1; i < n; ++i) {
        if (arr[i] < arr[imin]) imin = i;
        else if (arr[i] > arr[imax]) imax = i;
    }
}

// The smallest and largest values (either out pointer may be null).
template <class T>
void minMaxValues(const T* arr, int n, double* min_out, double* max_out) {
    ASSERT_hv(n >= 1);
    int imin, imax;
    minMaxIndexes(arr, n, imin, imax);
    if (min_out) *min_out = arr[imin];
    if (max_out) *max_out = arr[imax];
}

// The first indexes of the smallest and largest values.
template <class T>
void minMaxIndexesOut(const T* arr, int n, int* imin_out, int* imax_out) {
    ASSERT_hv(n >= 1);
    int imin, imax;
    minMaxIndexes(arr, n, imin, imax);
    if (imin_out) *imin_out = imin;
    if (imax_out) *imax_out = imax;
}

// The first index of the largest value.
template <class T>
int maxIndex(const T* arr, int n) {
    ASSERT_hv(n >= 1);
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (arr[i] > arr[best]) best = i;
    return best;
}

}  // namespace

float MinArrValue_hv(const float* arr, int n) {
    ASSERT_hv(n >= 1);
    return arr[MinArrIndex_hv(arr, n)];
}

float MaxArrValue_hv(const float* arr, int n) {
    ASSERT_hv(n >= 1);
    return arr[MaxArrIndex_hv(arr, n)];
}

int MinArrIndex_hv(const float* arr, int n) {
    ASSERT_hv(n >= 1);
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (arr[i] < arr[best]) best = i;
    return best;
}

int MaxArrIndex_hv(const float* arr, int n) { return maxIndex(arr, n); }

int MaxArrIndex_hv(const int* arr, int n) { return maxIndex(arr, n); }

void ValMinMaxArrFloat_hv(const float* arr, int n, double* min_out, double* max_out) {
    minMaxValues(arr, n, min_out, max_out);
}

void ValMinMaxArrDouble_hv(const double* arr, int n, double* min_out, double* max_out) {
    minMaxValues(arr, n, min_out, max_out);
}

void MinMaxArrFloat_hv(const float* arr, int n, int* imin_out, int* imax_out) {
    minMaxIndexesOut(arr, n, imin_out, imax_out);
}

void MinMaxArrDouble_hv(const double* arr, int n, int* imin_out, int* imax_out) {
    minMaxIndexesOut(arr, n, imin_out, imax_out);
}

void ValMinMaxArrDoubleUndef(const double* arr, int n, double* min_out, double* max_out) {
    ASSERT_hv(n >= 0);
    double mn = UndefDbl_hv, mx = UndefDbl_hv;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        double v = arr[i];
        if (v == UndefDbl_hv) continue;
        // The first defined value must seed both ends; otherwise later values would be compared
        // with the undefined marker. {undefined, 4, 2} gives 2 and 4.
        if (!any) { mn = mx = v; any = true; }
        else if (v < mn) mn = v;
        else if (v > mx) mx = v;
    }
    if (min_out) *min_out = mn;
    if (max_out) *max_out = mx;
}

int GetArgMax2(const float* arr, int n, int* second_out) {
    ASSERT_hv(n >= 1);
    // FLT_MIN is the smallest positive normal float, not the most negative one, so zeros and
    // negative markers are passed over. If nothing exceeds it, both indexes stay 0, which looks
    // the same as a real result of 0.
    float best = FLT_MIN, second = FLT_MIN;
    int ibest = 0, isecond = 0;
    for (int i = 0; i < n; ++i) {
        float v = arr[i];
        if (v > best) {
            // The old best drops to second place before it is replaced. For {0.2, 0.7, 0.3}, 0.7
            // pushes 0.2 down to second, then 0.3 takes that place, giving indexes 1 and 2.
            second = best;
            isecond = ibest;
            best = v;
            ibest = i;
        } else if (v > second) {
            second = v;
            isecond = i;
        }
    }
    if (second_out) *second_out = isecond;
    return ibest;
}

// ---- Ordered-array searches ----

int PosnArrDouble1_hv(double x, const double* bounds, int n) {
    ASSERT_hv(bounds != (const double*) NADDR || n==0);
    ASSERT_hv(bounds || n==0);
    if (n < 2 || bounds[n - 1] >= bounds[0]) {
        int r = FindByBisection_hv<double>(x, bounds, n);
        // The top boundary closes the last interval instead of counting as above the range. With
        // bounds {0, 10, 20}, 10 gives 1, 20 also gives 1, and 25 gives 2.
        if (n > 0 && r == n - 1 && x == bounds[n - 1]) return n - 2;
        return r;
    }
    // Interval 0 now holds the largest values, but the out-of-range codes keep their meaning: for
    // {20, 10, 0}, 25 gives 2 and -5 gives -1. An inner boundary b ends interval b - 1, the one of
    // larger values, so 10 gives 0.
    int b = FindByBisectionDescending<double>(x, bounds, n);
    if (b == 0) return x == bounds[0] ? 0 : n - 1;
    if (b == n) return -1;
    return b - 1;
}

int FindIndexOfClosestElementInOrderedArray_hv(double x, const double* arr, int n) {
    ASSERT_hv(n >= 1);
    ASSERT_hv(arr);
    if (n == 1) return 0;
    if (arr[n - 1] >= arr[0]) {
        int b = FindByBisection_hv<double>(x, arr, n);
        if (b == -1) return 0;
        if (b == n - 1) return n - 1;
        // The >= sends an exact tie to the lower neighbour: in {0, 10}, 5 picks index 0.
        return arr[b + 1] - x >= x - arr[b] ? b : b + 1;
    }
    int b = FindByBisectionDescending<double>(x, arr, n);
    if (b == 0) return 0;
    if (b == n) return n - 1;
    // Here b - 1 holds the larger neighbour and b the smaller, so a tie goes to b.
    return arr[b - 1] - x >= x - arr[b] ? b : b - 1;
}

int FindIndexOfClosestElement_hv(double x, const double* arr, int n) {
    ASSERT_hv(n >= 1);
    ASSERT_hv(arr);
    int best = 0;
    double bestd = std::fabs(arr[0] - x);
    // An exact match ends the scan early, as no later element can be closer.
    for (int i = 1; i < n && bestd != 0; ++i) {
        double d = std::fabs(arr[i] - x);
        if (d < bestd) {
            bestd = d;
            best = i;
        }
    }
    return best;
}

namespace {

template <class T>
int findIndexToAdd(T x, const T* arr, int len, int hint) {
    ASSERT_hv(arr || len==0);
    int n = len;
    if (n == 0) return 0;
    // One element shows no direction, so it is treated as ascending.
    if (n == 1) return x > arr[0] ? 1 : 0;
    // The hint pays off only when x already stands at or beside it, or at either end; otherwise
    // the full search runs. Among duplicates it may return a different position than the search:
    // for 2 in {1, 2, 2, 3}, hint 2 returns 2 while no hint returns 1. Either keeps the order.
    if (hint >= 0 && hint < n) {
        if (arr[hint] == x) return hint;
        if (hint + 1 < n && arr[hint + 1] == x) return hint + 1;
        if (arr[0] == x) return 0;
        if (arr[n - 1] == x) return n - 1;
        if (hint > 0 && arr[hint - 1] == x) return hint - 1;
    }
    if (arr[n - 1] >= arr[0]) {
        // These two range tests guarantee that the bisection below returns a valid index, never
        // -1, so arr[i] can be read. For 25 in {10, 20, 30} it returns 1, and the insertion point
        // is 2.
        if (x > arr[n - 1]) return n;
        if (x < arr[0]) return 0;
        int i = FindByBisection_hv<T>(x, arr, n);
        return arr[i] == x ? i : i + 1;
    }
    if (x < arr[n - 1]) return n;
    if (x > arr[0]) return 0;
    int r = FindByBisectionDescending<T>(x, arr, n);
    if (r <= 0) return r;
    // The descending search returns the last of a run of equal values, so the loop below steps
    // back to the first: for 20 in {30, 20, 20, 10}, r goes from 2 to 1.
    if (arr[r - 1] != x) return r;
    while (r > 0 && arr[r - 1] == x) --r;
    return r;
}

}  // namespace

int FindIndexToAddNewElementToOrderedArray(double x, const double* arr, int n, int hint) {
    return findIndexToAdd<double>(x, arr, n, hint);
}

int FindIndexToAddNewElementToOrderedArray(float x, const float* arr, int n, int hint) {
    return findIndexToAdd<float>(x, arr, n, hint);
}

// ---- Allocation ----

double* NewArray_hv(int n, double value) {
    double* a = new double[n];
    for (int i = 0; i < n; ++i) a[i] = value;
    return a;
}

float* DupArrayBitwise(const float* src, int n) {
    if (!src) return nullptr;
    float* a = new float[n];
    if (n > 0) std::memcpy(a, src, sizeof(float) * (size_t)n);
    return a;
}

void new_realloc(double*& arr, int old_len, int new_len) {
    ASSERT_hv(new_len >= 0);
    // The new block is obtained before the old one is released, so a failure leaves arr and its
    // contents intact.
    double* na = static_cast<double*>(new_mayfail((long long)new_len * (long long)sizeof(double)));
    if (!na) {
        if (new_len >= old_len)
            ThrowRept(newerr_mem_hv(-3600, (double)new_len * 8, "to resize an array"));
        return;  // shrinking failed: the old array stays as it was
    }
    // Elements beyond the old length are not set here; the caller must fill them before reading.
    int keep = old_len < new_len ? old_len : new_len;
    if (keep > 0 && arr) std::memcpy(na, arr, sizeof(double) * (size_t)keep);
    // After this, any other copy of the old pointer is dangling; only arr is updated.
    xfree_hv(arr);
    arr = na;
}

namespace {

template <class T>
T* newArrayBig(int n, T value) {
    // A negative count gives null, just as a failed allocation does, so the caller cannot tell the
    // two apart.
    if (n < 0) return nullptr;
    T* a = static_cast<T*>(xmallocf_hv((long long)sizeof(T) * n));
    if (!a) return nullptr;
    for (int i = 0; i < n; ++i) a[i] = value;
    return a;
}

}  // namespace

float* NewArrayBig_hv(int n, float value) { return newArrayBig(n, value); }
int* NewArrayBig_hv(int n, int value) { return newArrayBig(n, value); }
char* NewArrayBig_hv(int n, char value) { return newArrayBig(n, value); }

float* DupArrayBig(const float* src, int n) {
    if (!src || n < 0) return nullptr;
    float* a = static_cast<float*>(xmallocf_hv((long long)sizeof(float) * n));
    if (a && n > 0) std::memcpy(a, src, sizeof(float) * (size_t)n);
    return a;
}

float* NewArrFloatFromDouble_Big(const double* src, int n) {
    if (n < 0) return nullptr;
    float* a = static_cast<float*>(xmallocf_hv((long long)sizeof(float) * n));
    if (!a) return nullptr;
    for (int i = 0; i < n; ++i) {
        // Infinity must be tested before the FLT_MAX clip, which would also catch it. 1e39 becomes
        // FLT_MAX, while negatives, positives below FLT_MIN and NaN fall through to
        // ToFloatClip_hv.
        double v = src[i];
        // Infinity is larger than every float, yet it keeps its float form
        // like the other special values rather than becoming FLT_MAX.
        if (v == InfinityDbl_hv) a[i] = InfinityFloat_hv;
        else if (v >= FLT_MIN && v <= FLT_MAX) a[i] = (float)v;
        else if (v > FLT_MAX) a[i] = FLT_MAX;
        else if (v == 0) a[i] = 0;
        else a[i] = ToFloatClip_hv(v);
    }
    return a;
}

// ---- Ratios ----

namespace {
// This is four times FLT_MIN. Both ratio functions treat magnitudes up to it as zero, which keeps
// them from dividing by zero or a denormal.
constexpr double RatioEps = 4.70197740328915e-38;  // 2^-124
}

// The result is symmetric in a and b and at least 1: 2 and 8 give 4, and so do -2 and -8. Opposite
// signs, or zero against nonzero, give infinity; two zeros give 1.
double absratio_hv(double a, double b) {
    double hi = a > b ? a : b, lo = a > b ? b : a;
    if (lo > RatioEps) return hi / lo;
    if (lo < -RatioEps) return hi < -RatioEps ? lo / hi : InfinityDbl_hv;
    return hi > RatioEps ? InfinityDbl_hv : 1.0;
}

double crossratio_hv(double a, double b) {
    double hi = a > b ? a : b, lo = a > b ? b : a;
    if (lo <= RatioEps) return hi > RatioEps ? InfinityDbl_hv : 1.0;
    const double nearOne = 0.9999990463256836;  // 1 - 2^-20
    // This keeps 1 - hi below from being zero or mere rounding noise. Two values this near 1 count
    // as equal. In the normal case, 0.5 and 0.8 have odds 1 and 4, giving 4.
    if (hi >= nearOne) return lo < nearOne ? InfinityDbl_hv : 1.0;
    return (1 - lo) * hi / lo / (1 - hi);
}

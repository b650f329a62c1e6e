// Belief-vector utilities.
#include "foundation/ProbUtils.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "core/mutex.h"
#include "foundation/mathfns.h"
#include "foundation/numparse.h"

namespace {

// Both bounds lie 2e-6 from 1, so the rounding left by adding up floats doesn't count as a wrong
// sum: 0.999999 passes and 0.99999 doesn't.
constexpr double SumTolLow = 0.999998;
constexpr double SumTolHigh = 1.000002;
constexpr double FloatEps = 1.1920928955078125e-07;  // 2^-23
const float NearOneFloat = 1.0f - 0x1p-20f;           // 0.99999905

// Markers are matched by exact equality, so a marker that has been scaled or otherwise changed is
// no longer recognised as one.
bool isUndef(float x) { return x == UndefFloat_hv; }
bool isImposs(float x) { return x == ImpossFloat_hv; }

// Divides every positive entry by sum, rounding to float.
// A positive quotient too small for a normal float is raised to the
// smallest normal one, as a reader enters such a number: a table normalised
// here reads back as it was written.
inline float PositiveQuotient(double q) { return q > 0 && q < FLT_MIN ? FLT_MIN : (float)q; }

// Zeros, negative entries and NaNs fail the test and stay as they are, so undefined entries keep
// their marker through the scaling. With sum 2, {0.5, 1.5} becomes {0.25, 0.75}.
void divideByDoubleSum(float* vec, int n, double sum) {
    for (int i = 0; i < n; ++i)
        if (vec[i] > 0) vec[i] = PositiveQuotient(vec[i] / sum);
}

// The entry scan of the checks: sums the non-negative entries into `sum`,
// sets `anyNonNeg` when there is one, and returns the flags of the entries.
// With `fix` (the same vector, writable) a negative entry that is no marker,
// or a NaN, becomes undefined.
int scanBelvecEntries(const float* vec, int n, double& sum, bool& anyNonNeg, float* fix) {
    int flags = 0;
    for (int i = 0; i < n; ++i) {
        float x = vec[i];
        // A NaN fails this comparison and both marker tests, so it ends in the last branch. A
        // stored -0.0 passes here and counts as zero.
        if (x >= 0) {
            anyNonNeg = true;
            sum += x;
            if (x > 1) flags |= BELVEC_ABOVE_1;
        } else if (isImposs(x)) {
            flags |= BELVEC_IMPOSS_COND;
        } else if (isUndef(x)) {
            // The first undefined entry sets BELVEC_UNDEF_ONE and a second one adds
            // BELVEC_UNDEF_SOME, so callers can test BELVEC_UNDEF_ONE alone to learn whether there
            // is one at all.
            if (flags & BELVEC_UNDEF_ONE) flags |= BELVEC_UNDEF_SOME;
            flags |= BELVEC_UNDEF_ONE;
        } else {
            if (fix) fix[i] = UndefFloat_hv;
            // A NaN is the one value that differs from itself, which separates it from a negative
            // number. The flag describes the entry as it came in; replacing it doesn't set
            // BELVEC_UNDEF_ONE.
            flags |= x != x ? BELVEC_NOT_NUMBER : BELVEC_NEGATIVE;
        }
    }
    return flags;
}

// The one entry that is not 0: its index, `ifNegative` when an entry is
// negative, BelvecNoState_hv for more than one, BelvecImpossState_hv for none.
int singleNonzeroState(const float* vec, int n, int ifNegative) {
    int found = -1;
    for (int i = 0; i < n; ++i) {
        float x = vec[i];
        // The scan stops at the first thing that settles the answer, so order matters: {0.5, 0.5,
        // -1} gives BelvecNoState_hv at index 1, before the negative entry is seen, while {0.5,
        // -1, 0.5} gives ifNegative.
        if (x < 0) return ifNegative;
        if (x != 0) {
            if (found >= 0) return BelvecNoState_hv;
            found = i;
        }
    }
    return found >= 0 ? found : BelvecImpossState_hv;
}

}  // namespace

// ---- Checks and descriptions ----

int CheckBelvec_hv(const float* vec, int n) {
    if (n <= 0) return BELVEC_ALL_ZERO;
    double sum = 0;
    bool anyNonNeg = false;
    int flags = scanBelvecEntries(vec, n, sum, anyNonNeg, nullptr);
    if (flags & BELVEC_IMPOSS_COND) {
        if (sum != 0) flags |= BELVEC_IMPOSS_MIXED;
        return flags;
    }
    if (sum > SumTolHigh) {
        flags |= BELVEC_SUM_NOT_1;
    } else if (sum < SumTolLow) {
        if (flags & BELVEC_UNDEF_ONE) return flags;  // the undefined entries take the rest
        flags |= sum == 0 ? BELVEC_ALL_ZERO : BELVEC_SUM_NOT_1;
    } else if (sum == 1) {
        // With the defined entries at exactly 1 nothing is left to share out, so several missing
        // entries are as clear as one: all of them must be 0. BELVEC_UNDEF_ONE stays set.
        flags &= ~BELVEC_UNDEF_SOME;
    }
    return flags;
}

// Checks like CheckBelvec_hv but with its own sum limits, and repairs in place: bad entries become
// undefined during the scan, a vector with an impossible marker is zeroed, and a wrong sum is
// divided out. The flags tell what was found before the repair, so a nonzero result doesn't mean
// the vector is still bad.
int CheckBelvecFix_hv(float* vec, int n, int fix_small) {
    if (n <= 0) return BELVEC_ALL_ZERO;
    double sum = 0;
    bool anyNonNeg = false;
    int flags = scanBelvecEntries(vec, n, sum, anyNonNeg, vec);
    if (flags & BELVEC_IMPOSS_COND) {
        for (int i = 0; i < n; ++i) vec[i] = 0;
        if (anyNonNeg) flags |= BELVEC_IMPOSS_MIXED;
        return flags;
    }
    double d = sum - 1;
    bool normalize = false;
    // Bands around 1 decide the scaling. Within FloatEps the sum counts as exact. From there to
    // 2e-6 it is rescaled without a flag when fix_small is positive, and beyond 2e-6 it is flagged
    // and rescaled.
    if (d < -FloatEps) {
        // Undefined entries take up the shortfall, so {0.5, undefined} must not be scaled to {1,
        // undefined}.
        if (flags & BELVEC_UNDEF_ONE) return flags;
        if (d < -2e-6) {
            if (sum == 0) return flags | BELVEC_ALL_ZERO;
            flags |= BELVEC_SUM_NOT_1;
            normalize = true;
        } else {
            normalize = fix_small > 0;
        }
    } else if (d > FloatEps) {
        if (d > 2e-6) {
            flags |= BELVEC_SUM_NOT_1;
            normalize = true;
        } else {
            normalize = fix_small > 0 || (flags & BELVEC_ABOVE_1);
        }
    } else {
        // {1.00000012, 0} is one float step above 1, so its sum counts as exact, yet a probability
        // above 1 must not stay. Dividing by the sum brings it back to 1.
        normalize = (flags & BELVEC_ABOVE_1) != 0;
    }
    if (normalize) divideByDoubleSum(vec, n, sum);
    return flags;
}

// Collects a phrase for each condition found and joins them in buf. No buffer length is passed, so
// the caller must provide room for all phrases that can apply together. The order of the tests is
// also their priority, because first_only keeps the earliest phrase.
char* CheckBelvecMesg_hv(int flags, bool first_only, char* buf) {
    buf[0] = 0;
    if (flags == 0) {
        std::strcpy(buf, "okay");
        return buf;
    }
    // Twelve places are enough: the tests below add ten phrases at most, since the two about
    // missing entries exclude each other. A phrase must end in a comma and a space, because the
    // joined text is cut by two characters at the end.
    const char* phrases[12];
    int k = 0;
    if (flags & BELVEC_TOO_FEW) phrases[k++] = "has too few probabilities, ";
    if (flags & BELVEC_TOO_MANY) phrases[k++] = "has too many probabilities, ";
    if (flags & BELVEC_NEGATIVE) phrases[k++] = "has a negative probability, ";
    if (flags & BELVEC_NOT_NUMBER) phrases[k++] = "has a probability that is not a number (NaN), ";
    if (flags & BELVEC_IMPOSS_MIXED)
        phrases[k++] = "some probabilities indicate an impossible condition and some don't, ";
    // Negative and NaN entries are left out of the sum, so a zero sum beside them is a side
    // effect, and their own phrase says more.
    if ((flags & BELVEC_ALL_ZERO) && !(flags & (BELVEC_NEGATIVE | BELVEC_NOT_NUMBER)))
        phrases[k++] = "all probabilities are 0 (and none are empty), ";
    if (flags & BELVEC_ABOVE_1) phrases[k++] = "has a probability greater than 1, ";
    if ((flags & BELVEC_SUM_NOT_1) && !(flags & BELVEC_ALL_ZERO))
        phrases[k++] = "sum of probabilities isn't 1 (100%), ";
    if (flags & BELVEC_UNDEF_SOME) phrases[k++] = "has some missing probabilities, ";
    else if (flags & BELVEC_UNDEF_ONE) phrases[k++] = "has a missing probability, ";
    if ((flags & BELVEC_IMPOSS_COND) && !(flags & BELVEC_IMPOSS_MIXED))
        phrases[k++] = "has an impossible condition indicator, ";
    if (first_only && k > 1) k = 1;
    for (int i = 0; i < k; ++i) std::strcat(buf, phrases[i]);
    size_t len = std::strlen(buf);
    if (len >= 2) buf[len - 2] = 0;  // drop the final ", "
    return buf;
}

// ---- Normalisation and tidying ----

void NormalizeBelvec_hv(float* vec, int n, double* sum_out) {
    // Markers aren't told apart here: they would enter the sum and be scaled like numbers, so
    // undefined entries have to be filled first. NormalizeBelvecCheck_hv is the variant that
    // recognises them.
    double sum = 0;
    for (int i = n - 1; i >= 0; --i) sum += vec[i];
    if (sum_out) *sum_out = sum;
    // A zero sum leaves the vector unchanged. The caller can detect this from sum_out, which is
    // written before the return.
    if (sum == 0) return;
    double k = 1 / sum;
    for (int i = 0; i < n; ++i)
        if (vec[i] > 0) vec[i] = PositiveQuotient(vec[i] * k);
        else vec[i] = (float)(vec[i] * k);
}

// Scales so that the largest entry becomes 1, because a likelihood vector needs no fixed sum:
// {0.25, 0.5} becomes {0.5, 1}. Without a positive entry the vector stays as it is and max_out
// gets 0.
void NormalizeLikevec_hv(float* vec, int n, double* max_out) {
    float mx = 0;
    for (int i = 0; i < n; ++i)
        if (vec[i] > mx) mx = vec[i];
    if (max_out) *max_out = mx;
    if (mx == 0) return;
    double k = 1 / (double)mx;
    for (int i = 0; i < n; ++i) vec[i] = (float)(vec[i] * k);
}

void NormalizeBelvecTable(float* table, int nstates, long long nrows) {
    if (nstates <= 0) return;
    // The row number is a long long, so the offset is computed in 64 bits and a large table
    // doesn't overflow an int.
    for (long long r = 0; r < nrows; ++r) NormalizeBelvec_hv(table + r * nstates, nstates, nullptr);
}

// Normalises while respecting markers, and reports the outcome: 0 when scaled, 20 when the sum was
// within 1e-6 of 1 and nothing was touched, -20 for a zero sum, -16 for an impossible marker. A
// NaN or a negative number that is no marker fails the assertion. The vector is still unchanged in
// all cases but the first.
int NormalizeBelvecCheck_hv(float* vec, int n, float* sum_out) {
    double sum = 0;
    for (int i = n - 1; i >= 0; --i) {
        float x = vec[i];
        if (x >= 0) {
            sum += x;
        } else if (isUndef(x)) {
            continue;
        } else if (isImposs(x)) {
            if (sum_out) *sum_out = 1;
            return -16;
        } else {
            ASSERT_hv(0);
        }
    }
    if (sum_out) *sum_out = ToFloatClip_hv(sum);
    if (sum == 0) return -20;
    if (sum > 0.999999 && sum < 1.000001) return 20;
    double k = 1 / sum;
    for (int i = 0; i < n; ++i) {
        // The defined entries are scaled to sum to 1 among themselves, while undefined ones keep
        // their marker: {0.25, undefined, 0.25} becomes {0.5, undefined, 0.5}.
        if (isUndef(vec[i])) continue;
        double p = vec[i] * k;
        if (p == 0) vec[i] = 0;
        else if (p >= FLT_MIN && p <= FLT_MAX) vec[i] = (float)p;
        else if (p > FLT_MAX) vec[i] = FLT_MAX;
        else vec[i] = ToFloatClip_hv(p);
    }
    return 0;
}

// Tidies rounding in a vector without negative entries. A single positive entry is set to exactly
// 1, whatever its value was.
void ImproveBelvec_hv(float* vec, int n) {
    int positives = 0;
    for (int i = 0; i < n; ++i)
        if (vec[i] > 0) ++positives;
    if (positives == 1) {
        for (int i = n - 1; i >= 0; --i)
            if (vec[i] != 0) {
                vec[i] = 1;
                return;
            }
        return;
    }
    // One correction is enough for a vector that sums to about 1, since two entries above 1 can't
    // occur there. The others aren't rescaled.
    for (int i = n - 1; i >= 0; --i)
        if (vec[i] > 1) {
            vec[i] = 1;
            return;
        }
}

// ---- Tests ----

bool IsDeterminBelvec_hv(const float* vec, int n) {
    // The nonzero entry needn't be 1: {0, 0.3} also passes. Markers count as nonzero.
    int nonzero = 0;
    for (int i = 0; i < n; ++i)
        if (vec[i] != 0 && ++nonzero > 1) return false;
    return nonzero == 1;
}

// Looks for zeros, not for the impossible marker, so a vector filled with that marker gives false.
// An empty vector gives true.
bool IsImpossBelvec(const float* vec, int n) {
    for (int i = 0; i < n; ++i)
        if (vec[i] != 0) return false;
    return true;
}

// The comparison is exact, so entries that differ by rounding aren't uniform. A vector filled with
// one marker passes too, as do lengths 0 and 1.
bool IsUniformBelvec(const float* vec, int n) {
    for (int i = 1; i < n; ++i)
        if (vec[i] != vec[0]) return false;
    return true;
}

bool IsSoftBelvec_hv(const float* vec, int n) {
    for (int i = 0; i < n; ++i)
        if (vec[i] == 0) return false;
    return true;
}

bool HasUndefBelvec(const float* vec, int n) {
    for (int i = 0; i < n; ++i)
        if (isUndef(vec[i])) return true;
    return false;
}

// True when no state is nonzero in both vectors, as with {1, 0} and {0, 1}, so their product would
// be all zeros.
bool AreInconsistentBelvecs_hv(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i] != 0 && b[i] != 0) return false;
    return true;
}

// The test is one-sided: it finds the first state that a allows and b rules out, and ignores
// states that b allows and a rules out. -3 means there is none.
int FindInconsistentCalibState(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i)
        if (b[i] == 0 && a[i] != 0) return i;
    return -3;
}

bool IsInconsistentCalib(const float* a, const float* b, int n) {
    return FindInconsistentCalibState(a, b, n) != -3;
}

bool AreEqualBelvecs_hv(const float* a, const float* b, int n) {
    // This also makes two null pointers equal; after it, one null alone means different.
    if (a == b) return true;
    if (!a || !b) return false;
    for (int i = 0; i < n; ++i)
        if (!eqf_hv(a[i], b[i], 2e-6)) return false;
    return true;
}

// Returns the first index whose entry is 1 up to rounding, or -3. A second such entry adds 1 to
// count_out and ends the scan, so the caller must set the count beforehand and can't read a total
// from it.
int FindIndexOfOne_bn(const float* vec, int n, int* count_out) {
    int first = -3;
    for (int i = 0; i < n; ++i) {
        if (vec[i] >= NearOneFloat) {
            if (first < 0) {
                first = i;
            } else {
                if (count_out) ++*count_out;
                break;
            }
        }
    }
    return first;
}

int GetStateFromBelvec(const float* vec, int n) {
    return singleNonzeroState(vec, n, BelvecUndefState_hv);
}

// Recognises more than GetStateFromBelvec: the first entry decides which kinds are still possible,
// and the rest confirm or refute them. A negative entry after a first entry of 0 or more gives
// BelvecNoState_hv unless a second nonzero entry does so first.
int GetStateFromBelvec2(const float* vec, int n) {
    if (n <= 0) return BelvecImpossState_hv;
    float first = vec[0];
    if (first == 0) return singleNonzeroState(vec, n, BelvecNoState_hv);
    if (first > 0) {
        bool restZero = true, allEqual = true;
        for (int i = 1; i < n; ++i) {
            if (vec[i] != 0) restZero = false;
            if (vec[i] != first) allEqual = false;
        }
        // This must come before the uniform test: with n = 1 both flags are still true, and the
        // answer is state 0.
        if (restZero) return 0;
        return allEqual ? BelvecUniformState_hv : BelvecNoState_hv;
    }
    if (isUndef(first)) {
        for (int i = 1; i < n; ++i)
            if (!isUndef(vec[i])) return BelvecNoState_hv;
        return BelvecUndefState_hv;
    }
    if (isImposs(first)) return BelvecImpossState_hv;
    ASSERT_hv(0);
    return BelvecNoState_hv;
}

// Returns the first nonzero entry without looking at the rest, so the caller must already know
// that the vector is deterministic.
int GetStateFromDeterminBelvec_hv(const float* vec, int n) {
    for (int i = 0; i < n; ++i)
        if (vec[i] != 0) return i;
    ASSERT_hv(0);
    return -1;
}

// ---- Undefined entries ----

bool IsFillableBelvec(const float* vec, int n) {
    double sum = 0;
    int undefs = 0;
    for (int i = n - 1; i >= 0; --i) {
        float x = vec[i];
        if (x >= 0) sum += x;
        else if (isUndef(x)) ++undefs;
        else if (isImposs(x)) return false;
        else ASSERT_hv(0);
    }
    if (sum > SumTolHigh) return false;
    if (undefs == 1) return true;
    // One missing entry can take whatever remains, but several are determined only if nothing
    // remains and all become 0. {0.5, undefined, undefined} has no single answer.
    if (undefs > 1) return sum >= SumTolLow;
    return false;
}

bool HasFillableBelvec(const float* table, int nstates, long long nrows) {
    ASSERT_hv(table);
    ASSERT_hv(nstates >= 1);
    for (long long r = 0; r < nrows; ++r)
        if (IsFillableBelvec(table + r * nstates, nstates)) return true;
    return false;
}

// Fills missing entries where the sum leaves one possible answer; IsFillableBelvec tests for that
// case. Failures return before anything is written: -19 for a sum above 1, -16 for an impossible
// marker beside positive entries, -18 for several missing entries with probability left over. With
// nothing missing it returns 0 even if the sum is below 1.
int FillUndefBelvec_hv(float* vec, int n) {
    double sum = 0;
    int undefs = 0, lastUndef = -1;
    bool imposs = false;
    for (int i = n - 1; i >= 0; --i) {
        float x = vec[i];
        if (x >= 0) sum += x;
        else if (isUndef(x)) { ++undefs; lastUndef = i; }
        else if (isImposs(x)) imposs = true;
    }
    if (sum > SumTolHigh) return -19;
    if (imposs) {
        if (sum != 0) return -16;
        for (int i = 0; i < n; ++i) vec[i] = ImpossFloat_hv;
        return 0;
    }
    if (undefs > 1) {
        if (sum < SumTolLow) return -18;
        for (int i = 0; i < n; ++i)
            if (isUndef(vec[i])) vec[i] = 0;
        return 0;
    }
    // {0.25, undefined, 0.5} gets 0.25. From SumTolLow up the fill is exactly 0, so a sum slightly
    // above 1 can't produce a negative probability.
    if (undefs == 1) vec[lastUndef] = sum > SumTolLow ? 0.0f : (float)(1 - sum);
    return 0;
}

void FillUndefWithUniformBelvec(float* vec, int n) {
    ASSERT_hv(n >= 1);
    float s = 0;
    int undefs = 0;
    for (int i = 0; i < n; ++i) {
        if (vec[i] >= 0) s += vec[i];
        else if (isUndef(vec[i])) ++undefs;
    }
    if (undefs == 0) return;
    // Unlike FillUndefBelvec_hv, this shares the remainder equally: {0.5, undefined, undefined}
    // becomes {0.5, 0.25, 0.25}. A sum of 1 or more leaves 0 for them.
    float v = s >= 1 ? 0.0f : (1 - s) / (float)undefs;
    for (int i = 0; i < n; ++i)
        if (isUndef(vec[i])) vec[i] = v;
}

// ---- Making vectors ----

void SetDeterminBelvec_hv(float* vec, int state, int n) {
    ASSERT_hv(0 <= state && state < n);
    for (int i = 0; i < n; ++i) vec[i] = 0;
    vec[state] = 1;
}

float* NewDeterminBelvec_hv(int state, int n) {
    float* vec = new float[n];
    // The range is tested here although SetDeterminBelvec_hv asserts it too, because an assertion
    // thrown from there would leak the new array. The caller owns the result and frees it with
    // delete[].
    if (!(0 <= state && state < n)) {
        delete[] vec;
        ASSERT_hv(0 <= state && state < n);
    }
    SetDeterminBelvec_hv(vec, state, n);
    return vec;
}

float* NewUniformBelvec_hv(int n) {
    float* vec = new float[n];
    float v = (float)(1.0 / n);
    for (int i = 0; i < n; ++i) vec[i] = v;
    return vec;
}

// The likelihood of learning that the state is not the given one: 0 for it and 1 for the others.
// The entries aren't meant to sum to 1.
void SetLikelihoodNot_hv(float* vec, int state, int n) {
    ASSERT_hv(0 <= state && state < n);
    for (int i = 0; i < n; ++i) vec[i] = 1;
    vec[state] = 0;
}

// For n of 2 or more, GetStateFromBelvec2 reads the same state code back from the vector made
// here. A code that isn't one of the three special ones must be a real state index, or the
// assertion in SetDeterminBelvec_hv fails.
void SetBelvecFromState(float* vec, int n, int state) {
    float v;
    if (state == BelvecUndefState_hv) v = UndefFloat_hv;
    else if (state == BelvecImpossState_hv) v = ImpossFloat_hv;
    else if (state == BelvecUniformState_hv) v = (float)(1.0 / n);
    else {
        SetDeterminBelvec_hv(vec, state, n);
        return;
    }
    for (int i = 0; i < n; ++i) vec[i] = v;
}

// ---- Shared constant vectors ----

std::atomic<float*> UniformVec{nullptr};
std::atomic<int> UniformLen{0};
vect_hv<float*> ConstUniformLikelihoods;
std::atomic<float*> UndefVec{nullptr};
std::atomic<int> UndefLen{0};
vect_hv<float*> ConstUndefBelvecs;
std::atomic<float*> ZeroedVec{nullptr};
std::atomic<int> ZeroedLen{0};
vect_hv<float*> ConstZeroedBelvecs;
std::atomic<float*> Determin1{nullptr};
std::atomic<int> DeterminLen{0};
vect_hv<float*> ConstDeterminBelvecs;

// The shared failure vector lives as long as the process: a vector getter
// that fails after the close (or before the start) still hands back zeros.
namespace {
float BelvecXXXStore[BelvecXXXLen_hv] = {};
}
float* BelvecXXX = BelvecXXXStore;

namespace {

// Room to grow: twice what is asked, or just that near the int range.
int cacheLength(int n) { return n <= 9 ? 20 : n > INT_MAX / 2 ? n : 2 * n; }

// Adds a new vector to its cache's kept list; frees it when that fails.
void keepConstVec(vect_hv<float*>& keep, float* v) {
    try {
        keep.add(v);
    } catch (...) {
        delete[] v;
        throw;
    }
}

// A cache of constant vectors filled with one value.  The lookup without
// the lock is a load of the length and of the vector; growth happens under
// the cache's mutex and never shortens the published vector.
const float* getConstVec(int n, std::atomic<float*>& vec, std::atomic<int>& len,
                         vect_hv<float*>& keep, Mutex_hv* mutex, float value) {
    ASSERT_hv(n >= 0);
    // The length is loaded before the vector, the reverse of the order in which growth stores
    // them. A thread that sees the new length therefore also sees a vector at least that long.
    // With n = 0 and an empty cache the result is null.
    if (len.load(std::memory_order_acquire) >= n) return vec.load(std::memory_order_acquire);
    MutexLock_hv lock(mutex);
    // Another thread may have grown the cache while this one waited for the mutex.
    if (len.load(std::memory_order_acquire) >= n) return vec.load(std::memory_order_acquire);
    int L = cacheLength(n);
    float* v = new float[L];
    for (int i = 0; i < L; ++i) v[i] = value;
    // The list keeps the shorter vectors that growth replaces, so pointers handed out earlier stay
    // readable until the close.
    keepConstVec(keep, v);
    vec.store(v, std::memory_order_release);
    len.store(L, std::memory_order_release);
    return v;
}

// Empties a cache at close: unpublishes its vector and frees every one made.
void resetConstVec(std::atomic<float*>& vec, std::atomic<int>& len, vect_hv<float*>& keep, Mutex_hv* mutex) {
    MutexLock_hv lock(mutex);
    // The length drops first, so a later lookup goes to the mutex instead of taking the pointer
    // that is about to be freed. Vectors already handed out die in the loop below, so their users
    // must be finished by then.
    len.store(0, std::memory_order_release);
    vec.store(nullptr, std::memory_order_release);
    for (int i = 0; i < keep.N; ++i) delete[] keep.arr[i];
    keep.freeArr();
}

}  // namespace

const float* GetConstUniformLikelihood_hv(int n) {
    return getConstVec(n, UniformVec, UniformLen, ConstUniformLikelihoods, UniformVec_mutx, 1.0f);
}

const float* GetConstUndefBelvec_hv(int n) {
    return getConstVec(n, UndefVec, UndefLen, ConstUndefBelvecs, UndefVec_mutx, UndefFloat_hv);
}

const float* GetConstZeroedBelvec_hv(int n) {
    return getConstVec(n, ZeroedVec, ZeroedLen, ConstZeroedBelvecs, ZeroedVec_mutx, 0.0f);
}

// One block serves all states, because the returned pointer slides along it. With L = 20, state 2
// of 3 starts at block + 18 and reads entries 18, 19 and 20, which are 0, 0, 1. As state < n <= L,
// the n entries stay inside the 2L of the block.
const float* GetConstDeterminBelvec_hv(int state, int n) {
    ASSERT_hv(0 <= state && state < n);
    if (n < DeterminLen.load(std::memory_order_acquire))
        return Determin1.load(std::memory_order_acquire) - state;
    MutexLock_hv lock(DeterminVec_mutx);
    if (n < DeterminLen.load(std::memory_order_acquire))
        return Determin1.load(std::memory_order_acquire) - state;
    // A block of 2L zeros with a 1 at index L: the n entries starting L - state
    // before the 1 are the deterministic vector of `state`.
    int L = cacheLength(n);
    float* block = new float[2 * (size_t)L]();
    block[L] = 1;
    keepConstVec(ConstDeterminBelvecs, block);
    Determin1.store(block + L, std::memory_order_release);
    DeterminLen.store(L, std::memory_order_release);
    return block + L - state;
}

const float* GetBelvecXXX_hv(int n) {
    if (n <= BelvecXXXLen_hv && BelvecXXX) return BelvecXXX;
    // Asking for at least BelvecXXXLen_hv entries keeps the replacement as long as the store it
    // stands in for.
    return GetConstZeroedBelvec_hv(n > BelvecXXXLen_hv ? n : BelvecXXXLen_hv);
}

// ---- Distances ----

double CalcMeanSquaredDistance_hv(const float* a, const float* b, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) {
        double d = (double)b[i] - (double)a[i];
        // The squares are added up and not divided by n, so {1, 0} against {0, 1} gives 2.
        s += d * d;
    }
    return s;
}

namespace {

// Ratio of the larger to the smaller entry, in float; 1 for two zeros and
// the infinity value when only the smaller one is 0.
float maxRatio(float x, float y) {
    float hi = x > y ? x : y, lo = x > y ? y : x;
    // Equality comes first so that two zeros give 1 and don't reach the test for a zero
    // denominator.
    if (hi == lo) return 1;
    if (lo == 0) return InfinityFloat_hv;
    return hi / lo;
}

}  // namespace

// The result is at least 1, which means equal vectors. {0.5, 0.5} against {0.25, 0.75} has ratios
// 2 and 1.5 and gives 2. A state that is 0 in just one vector makes it infinite at once.
double CalcMaxRatioDistance_hv(const float* a, const float* b, int n) {
    double best = 1;
    for (int i = 0; i < n; ++i) {
        float r = maxRatio(a[i], b[i]);
        if (r == InfinityFloat_hv) return InfinityDbl_hv;
        if (r > best) best = r;
    }
    return best;
}

double CalcAdjMaxRatioDistance_hv(const float* a, const float* b, int n) {
    double best = 1;
    for (int i = 0; i < n; ++i) {
        float r = maxRatio(a[i], b[i]);
        if (r == InfinityFloat_hv) return InfinityDbl_hv;
        // Ratios at improbable states count less: b = 1 divides by 1 and b = 0.25 by 2, so 1
        // against 0.25 gives 4 / 2 = 2. If both are 0 the divisor is infinite and the term drops
        // out. Since b alone sets the weight, swapping the vectors can change the result.
        float div = 1.0f - 0.5f * std::log2(b[i]);
        float v = r / div;
        if (v > best) best = v;
    }
    return best;
}

// ---- Module hook ----

int InitProbUtils_hv(bool start) {
    // Nothing is prepared at the start, because the getters build their vectors on first use.
    if (start) {
        return 0;
    }
    resetConstVec(UniformVec, UniformLen, ConstUniformLikelihoods, UniformVec_mutx);
    resetConstVec(UndefVec, UndefLen, ConstUndefBelvecs, UndefVec_mutx);
    // The vectors of zeros are the failure vectors of nodes with more
    // states than BelvecXXX holds: like it, they outlive the close (a host
    // may read a failure vector it got before), and a restart reuses them.
    // Determin1 points into its block, not at its start; the kept list holds
    // the blocks themselves.
    resetConstVec(Determin1, DeterminLen, ConstDeterminBelvecs, DeterminVec_mutx);
    return 0;
}

// The discretizer's level makers, and the net-wide default base experience.
#include "model/discretizer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/errors.h"
#include "foundation/numparse.h"
#include "jovira.h"
#include "tables/variable.h"

extern "C" {
JOVIRA_API double BaseExperience_bn = 1.0;
}

namespace {

bool IsInfiniteMagnitude(double x) { return IsInfinity_hv(x); }

// A power of ten applied so that 10^-e is never formed inexactly: with
// e >= 0 values are multiplied by 10^e, otherwise divided by 10^-e.
struct DecimalScale {
    // Number of decimals kept: 2 rounds to hundredths, -1 to tens. While `set` is false nothing
    // has been rounded, and the level makers use the outer values as they are.
    int e = 0;
    bool set = false;
    double up(double x) const { return e >= 0 ? x * std::pow(10.0, e) : x / std::pow(10.0, -e); }
    double down(double y) const { return e >= 0 ? y / std::pow(10.0, e) : y * std::pow(10.0, -e); }
};

// The scale of the shortest decimal that a step of delta can resolve.
DecimalScale ScaleForDelta(double delta) {
    DecimalScale s;
    // A delta of 0.03 has a log of about -1.52, floored to -2, so e is 2 and the step 0.01; a
    // delta of 250 gives e = -2 and a step of 100. The step is thus never wider than delta. Delta
    // must be above zero, as the log of zero has no int value.
    s.e = -(int)std::floor(std::log10(delta));
    s.set = true;
    return s;
}

// Nearest at the scale, halves upward.  Done in double, so a value whose
// scaled form is beyond the int range keeps its magnitude.
double RoundAtScale(double v, const DecimalScale& s) { return s.down(std::floor(s.up(v) + 0.5)); }

// Walking the levels from the third on, drops a level equal to the kept
// level two places before it: a pair of equal levels stays, a third goes.
void RemoveTripleRepeats(vec_hv<double>& levels) {
    // Needs ascending levels, so that equality with the level two places back means three in a
    // row. From 1, 1, 1, 2 the third 1 is skipped and 1, 1, 2 remains. Fewer than three levels
    // stay as they are.
    int kept = std::min(levels.N, 2);
    for (int i = 2; i < levels.N; ++i) {
        if (levels[i] == levels[kept - 2]) continue;
        levels[kept++] = levels[i];
    }
    if (levels.N > 0) levels.N = kept;
}

void SortIfNotAscending(vec_hv<double>& levels) {
    // Rounding can carry a threshold past its neighbour, which is why the makers call this after
    // adding their levels.
    if (!std::is_sorted(levels.begin(), levels.end())) std::sort(levels.begin(), levels.end());
}

}  // namespace

void Discretizer::setDesiredNumStates(int n) {
    const int num_states = n;
    ASSERT_hv(num_states >= 1);
    desiredNumStates = n;
    // Taking the minimum makes finished levels stale, so the next maker runs again, but leaves RAW
    // as it is, so that unsorted entries still get sorted.
    status = std::min(status, (int)SORTED);
}

void Discretizer::setLeeway(double l) {
    const double leewayA = l;
    // With at most a whole share of leeway, the makers' (i - leeway) * per never falls below zero
    // for i >= 1.
    ASSERT_hv(0 <= leewayA && leewayA <= 1.0);
    leeway = l;
    status = std::min(status, (int)SORTED);
}

void Discretizer::setCompactedSize(int n) {
    const int num_entries = n;
    // compact divides by one less than this size, so 1 would divide by zero.
    ASSERT_hv(num_entries >= 2);
    compactedSize = n;
}

void Discretizer::sort_() {
    if (status != RAW) return;
    // The counts belong to positions in the old order and would not match the entries once these
    // are sorted.
    counts.freeArr();
    std::sort(entries.begin(), entries.end());
    std::sort(intervalEnds.begin(), intervalEnds.end());
    status = SORTED;
}

int Discretizer::getNumUniqueValuesEntered() {
    sort_();
    int n = 0;
    for (int i = 0; i < entries.N; ++i)
        if (i == 0 || entries[i] != entries[i - 1]) ++n;
    return n;
}

void Discretizer::reduceByUnique_(double tol) {
    // Entries already folded are left alone, whatever the tolerance: a second pass would see one
    // entry per group and reset each count to 1.
    if (status != RAW && counts.N > 0) return;
    sort_();
    counts.clear();
    int groups = 0;
    for (int i = 0; i < entries.N; ++i) {
        double x = entries[i];
        // The comparison is with the group's first value, not its latest, so a chain of close
        // values cannot stretch a group. With tol 1, the values 1, 1.8 and 2.5 give the groups {1,
        // 1.8} and {2.5}. Groups are written at or before the position being read, so folding in
        // place loses nothing.
        if (groups > 0 && std::fabs(x - entries[groups - 1]) <= tol) {
            ++counts[groups - 1];
        } else {
            entries[groups++] = x;
            counts.add(1);
        }
    }
    if (entries.N > 0) entries.N = groups;
}

void Discretizer::compact() {
    const int m = compactedSize;
    if (entries.N <= m) return;
    // The counts would no longer line up with the entries that are kept.
    counts.freeArr();
    sort_();
    // The 64-bit type keeps k * (n - 1) from overflowing an int. With 5 entries cut to 3, the
    // indices taken are 0, 2 and 4.
    const long long n = entries.N;
    // Indices ascend, so each entry can be moved down in place.
    for (int k = 0; k < m; ++k) entries[k] = entries[(int)((long long)k * (n - 1) / (m - 1))];
    entries.N = m;
    entries.realloc_(m);
}

void Discretizer::makeLevelsDiscreteFromCases() {
    ASSERT_hv(entries.N > 0);
    // Only levels of this same kind are reused; those left by another maker are replaced.
    if (status == DISCRETE_LEVELS) return;
    sort_();
    levels.clear();
    for (int i = 0; i < entries.N; ++i)
        if (i == 0 || entries[i] != entries[i - 1]) levels.add(entries[i]);
    status = DISCRETE_LEVELS;
}

void Discretizer::makeLevelsFromData() {
    const int desired_num_states = desiredNumStates;
    ASSERT_hv(desired_num_states >= 1);
    ASSERT_hv(entries.num() >= 1);
    if (status == DATA_LEVELS) return;
    // Tolerance 0 folds only equal values, so from here entries holds the distinct values and
    // counts how often each was entered.
    reduceByUnique_(0);
    const int U = entries.N;
    const double* v = entries.arr;
    const int* cnt = counts.arr;
    // U distinct values can form at most U states of a single value and U - 1 states between them,
    // so 3 values allow 5 states.
    const int max_num_states = (int)std::min<long long>(desiredNumStates, 2LL * U - 1);
    ASSERT_hv(max_num_states >= 1);
    const int S = max_num_states;
    levels.clear();
    if (S == 1) {
        levels.add(v[0]);
        levels.add(v[U - 1]);
        status = DATA_LEVELS;
        return;
    }

    // Cap the multiplicities so that one very frequent value cannot absorb
    // several states.
    long long cap = INT_MAX;
    double per = 0;
    // Lowers the cap until it equals the rounded-up share of one state. With counts 10, 1, 1, 1, 1
    // and 4 states, the totals 14, 8 and 6 give shares of 3.5, 2 and 1.5 and caps of 4, 2 and 2,
    // where it stops. The cap cannot rise, since a lower cap only shrinks the total.
    for (;;) {
        long long total = 0;
        for (int k = 0; k < U; ++k) total += std::min<long long>(cnt[k], cap);
        per = (double)total / S;
        const long long new_max_multi = (long long)std::ceil(per);
        if (new_max_multi == cap) break;
        const long long max_multi = cap;
        ASSERT_hv(new_max_multi <= max_multi);
        cap = new_max_multi;
    }
    // Cumulative capped counts, and the first value whose count passes t.
    vec_hv<long long> cum;
    cum.realloc_(U);
    long long run = 0;
    for (int k = 0; k < U; ++k) {
        run += std::min<long long>(cnt[k], cap);
        cum.add(run);
    }
    // Continuing that example, the cumulative counts are 2, 3, 4, 5, 6. pos(1.5) truncates to 1
    // and finds index 0; pos(3) finds index 2, the first count above 3. The clamp covers a t at
    // the total, which would land past the end.
    auto pos = [&](double t) {
        const long long key = (long long)t;
        int k = (int)(std::upper_bound(cum.begin(), cum.end(), key) - cum.begin());
        return std::clamp(k, 0, U - 1);
    };
    auto heavy = [&](int k) { return (long long)cnt[k] >= cap; };

    DecimalScale lastScale;
    for (int i = 1; i <= S - 1; ++i) {
        int k = pos(i * per);
        double threshold;
        bool doubled = false, rounded = false;
        // A doubled threshold uses up two of the S - 1 inner levels, so the last one can't be
        // doubled.
        if (i < S - 1 && heavy(k)) {
            threshold = v[k];
            doubled = true;
        } else if (i < S - 1) {
            // Looks half a share ahead, so that a frequent value lying just past this threshold
            // still gets its own pair.
            int k2 = pos((i + 0.5) * per);
            if (heavy(k2)) {
                threshold = v[k2];
                doubled = true;
            } else {
                threshold = v[k];
                rounded = true;
            }
        } else {
            threshold = v[k];
            rounded = true;
        }
        DecimalScale scale;
        if (rounded) {
            const double lo = v[pos((i - leeway) * per)], hi = v[pos((i + leeway) * per)];
            // The threshold may move within the values a leeway to either side, and by no more
            // than about a quarter of its own size. For 3.1416 between 3.0 and 3.3, delta is 0.3,
            // e is 1 and the threshold becomes 3.1. A threshold of 0 gives delta 0 and stays.
            const double delta = std::min(hi - lo, std::fabs(threshold) / 4);
            ASSERT_hv(delta >= 0);
            if (delta > 0 && !IsInfiniteMagnitude(threshold)) {
                scale = ScaleForDelta(delta);
                threshold = RoundAtScale(threshold, scale);
            }
        }
        if (i == 1) {
            double low = v[0];
            if (scale.set) {
                // Rounded down, never to nearest, so the smallest entry stays in range: 1.37 at
                // one decimal gives 1.3.
                double f = scale.down(std::floor(scale.up(v[0])));
                if (!IsInfiniteMagnitude(f)) low = f;
            }
            levels.add(low);
        }
        const double before = levels[levels.N - 1];
        levels.add(threshold);
        // Remains unset when the last threshold added was not rounded, and the top level is then
        // the largest entry itself.
        lastScale = scale;
        // If the level before already equals the threshold, that one and the new one form the
        // pair, and no extra state is used up.
        if (doubled && threshold != before) {
            levels.add(threshold);
            ++i;   // the pair makes a state holding exactly that value
        }
    }
    double high = v[U - 1];
    if (lastScale.set) {
        double c = lastScale.down(std::ceil(lastScale.up(v[U - 1])));
        if (!IsInfiniteMagnitude(c)) high = c;
    }
    levels.add(high);

    SortIfNotAscending(levels);
    // Interval ends widen the range.
    double lowEnd = 0, highEnd = 0;
    bool anyEnd = false;
    for (double x : intervalEnds) {
        if (IsInfiniteMagnitude(x) || x == UndefDbl_hv) continue;
        if (!anyEnd) lowEnd = highEnd = x;
        lowEnd = std::min(lowEnd, x);
        highEnd = std::max(highEnd, x);
        anyEnd = true;
    }
    if (anyEnd) {
        // Only ever widens: an interval end inside the range changes nothing.
        if (lowEnd < levels[0]) levels[0] = lowEnd;
        if (highEnd > levels[levels.N - 1]) levels[levels.N - 1] = highEnd;
    }
    RemoveTripleRepeats(levels);
    status = DATA_LEVELS;
}

void Discretizer::makeLevelsFromData1() {
    const int desired_num_states = desiredNumStates;
    ASSERT_hv(desired_num_states >= 1);
    ASSERT_hv(entries.N > 0);
    if (status == DATA_LEVELS) return;
    const int N = entries.N;
    // Counts entries with their repeats: N of them have N - 1 gaps, which limits the number of
    // states.
    const int S = N == 1 ? 1 : std::min(desiredNumStates, N - 1);
    sort_();
    const double* e = entries.arr;
    levels.clear();
    if (S == 1) {
        levels.add(e[0]);
        levels.add(e[N - 1]);
        status = DATA_LEVELS;
        return;
    }
    // With 9 entries and 4 states the step is 2, so the thresholds come from ranks 2, 4 and 6.
    const double step = (double)(N - 1) / S;
    auto at = [&](double t) { return e[std::clamp((int)t, 0, N - 1)]; };
    for (int i = 1; i <= S - 1; ++i) {
        double threshold = at(i * step);
        const double width = at((i + leeway) * step) - at((i - leeway) * step);
        DecimalScale scale;
        if (width > 0) {
            scale = ScaleForDelta(width);
            threshold = RoundAtScale(threshold, scale);
        }
        // The lowest level takes the scale of the first threshold and the highest that of the
        // last. With two states both are added in the same pass.
        if (i == 1) levels.add(scale.set ? scale.down(std::floor(scale.up(e[0]))) : e[0]);
        levels.add(threshold);
        if (i == S - 1) levels.add(scale.set ? scale.down(std::ceil(scale.up(e[N - 1]))) : e[N - 1]);
    }
    SortIfNotAscending(levels);
    RemoveTripleRepeats(levels);
    status = DATA_LEVELS;
}

void Discretizer::makeLinearLevels() {
    const int desired_num_states = desiredNumStates;
    ASSERT_hv(desired_num_states >= 1);
    ASSERT_hv(entries.num() >= 1);
    if (status == DATA_LEVELS) return;
    double lo = UndefDbl_hv, hi = UndefDbl_hv;
    // Only the extremes matter, so the entries are not sorted and undefined ones are skipped.
    for (double x : entries) {
        if (x == UndefDbl_hv) continue;
        if (lo == UndefDbl_hv || x < lo) lo = x;
        if (hi == UndefDbl_hv || x > hi) hi = x;
    }
    const int S = desiredNumStates;
    levels.clear();
    if (S == 1) {
        levels.add(lo);
        levels.add(hi);
        status = DATA_LEVELS;
        return;
    }
    for (int i = 1; i <= S - 1; ++i) {
        // For a range of 0 to 10 and 4 states the thresholds start at 2.5, 5 and 7.5, before any
        // rounding.
        double t = lo + i * (hi - lo) / S;
        const double delta = std::min(leeway * 2 * (hi - lo) / S, std::fabs(t) / 4);
        DecimalScale scale;
        if (delta > 0) {
            scale = ScaleForDelta(delta);
            t = RoundAtScale(t, scale);
        }
        if (i == 1) levels.add(scale.set ? scale.down(std::floor(scale.up(lo))) : lo);
        levels.add(t);
        if (i == S - 1) levels.add(scale.set ? scale.down(std::ceil(scale.up(hi))) : hi);
    }
    int kept = 0;
    // Unlike the equal-frequency makers, this drops every repeat, so no pair of equal levels
    // remains.
    for (int i = 0; i < levels.N; ++i)
        if (kept == 0 || levels[i] != levels[kept - 1]) levels[kept++] = levels[i];
    levels.N = kept;
    status = DATA_LEVELS;
}

void Discretizer::makeLevelsFromBelief(const float* belief) {
    ASSERT_hv(var.discrete == CONTINUOUS_VAR);
    ASSERT_hv(var.numstates >= 1);
    const int desired_num_states = desiredNumStates;
    ASSERT_hv(desired_num_states >= 1);
    ASSERT_hv(var.levels != nullptr);
    const int n = var.numstates;
    const double* L = var.levels;
    vec_hv<double> cum;
    cum.realloc_(n + 1);
    double sum = 0;
    cum.add(0);
    for (int j = 0; j < n; ++j) {
        sum += belief[j];
        if (j + 1 < n) cum.add(sum);
    }
    // The last sum is replaced by exactly 1, so rounding error in the beliefs can't leave a target
    // beyond the end.
    cum.add(1.0);
    ASSERT_hv(std::fabs(sum - 1) <= 1e-5);
    const double edge_reduction = edgeReduction;
    ASSERT_hv(0 <= edge_reduction && edge_reduction <= 1);
    const int c = desiredNumStates;
    double pm, target;
    if (c > 2) {
        // With 4 states and an edge reduction of 0.2, pm is 1 / 2.4, about 0.417, and the first
        // target 0.083: two outer states of 0.083 and two inner ones of 0.417 add up to 1. With
        // one or two states the shares are equal.
        pm = 1.0 / (c - 2 + 2 * edge_reduction);
        target = edge_reduction * pm;
    } else {
        pm = 1.0 / c;
        target = pm;
    }
    ASSERT_hv(0 < pm && pm <= 1);
    levels.clear();
    levels.add(L[0]);
    int hi_st = 0;
    for (int j = 0; j < c - 1; ++j, target += pm) {
        while (hi_st <= n && target >= cum[hi_st]) ++hi_st;
        ASSERT_hv(hi_st >= 1);
        ASSERT_hv(hi_st <= var.numstates);
        // hi_st is the first index whose cumulative value exceeds the target, so the span is
        // positive and the level is interpolated linearly within that state. It is kept between
        // passes because the targets only grow.
        const double span = cum[hi_st] - cum[hi_st - 1];
        levels.add(L[hi_st - 1] + (L[hi_st] - L[hi_st - 1]) * (target - cum[hi_st - 1]) / span);
    }
    levels.add(L[n]);
    status = DATA_LEVELS;
}

double* Discretizer::giveLevels(int* n) {
    if (n) *n = levels.N;
    // The levels leave this object, so a later maker must build them again.
    status = SORTED;
    if (levels.N <= 0) {
        levels.clear();
        return nullptr;
    }
    double* out;
    // The array itself is handed over when it is about half full or more; otherwise an exact copy
    // is, so the caller doesn't hold the slack. Ten levels go as they are with a capacity of 22,
    // and are copied with 23.
    if (2LL * levels.N + 2 >= levels.cap) {
        out = levels.arr;
    } else {
        out = new double[levels.N];
        std::copy(levels.begin(), levels.end(), out);
        levels.freeArr();
    }
    // Ownership has passed to the caller, so the vector must forget the array or it would be freed
    // twice.
    levels.arr = nullptr;
    levels.N = levels.cap = 0;
    return out;
}

int Discretizer::getMemUsed() const {
    return (int)std::min<long long>(INT_MAX, (long long)entries.cap * 8 + (long long)counts.cap * 4 +
                                                 (long long)levels.cap * 8);
}

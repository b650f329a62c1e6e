// One message from a clique to a neighbour: its marginal on the separator,
// the ratio pass of new to old marginal (kept as the separator's message),
// and the ratio multiplied into the target or left pending for its walk.

#include "inference/propagate_internal.h"

namespace {

// A separator holds the double sums of a message only from its clique's
// walk to the end of the message: they go in the thread's scratch, one
// stretch per separator the clique is about to send to (each a whole
// number of cache lines), so the tree keeps no double table per separator.
thread_local std::vector<double> SumScratch;


#if defined(__SSE2__)
// Keeps two cells of a new message: keep[0..1] = (float)a; a positive sum
// that falls below the float range there is noted in lostMask.
inline void KeepTwo(float* keep, __m128d a, __m128d& lostMask) {
    const __m128 f = _mm_cvtpd_ps(a);
    _mm_storel_pi((__m64*)keep, f);
    lostMask = _mm_or_pd(lostMask, _mm_and_pd(_mm_cmplt_pd(_mm_cvtps_pd(f), _mm_set1_pd((double)FLT_MIN)),
                                              _mm_cmpgt_pd(a, _mm_setzero_pd())));
}
#endif

#if defined(__x86_64__)
// KeepTwo for four cells (AVX2).
__attribute__((target("avx2"))) inline void KeepFour(float* keep, __m256d a, __m256d& lostMask) {
    const __m128 f = _mm256_cvtpd_ps(a);
    _mm_storeu_ps(keep, f);
    lostMask = _mm256_or_pd(lostMask, _mm256_and_pd(_mm256_cmp_pd(_mm256_cvtps_pd(f), _mm256_set1_pd((double)FLT_MIN),
                                                                  _CMP_LT_OS),
                                                    _mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_GT_OS)));
}

// What the steps of RatiosInFours gather over the cells: the largest and
// the least positive ratio per lane, whether a ratio fell below the float
// range, whether one is off 1, and whether a cell of the message kept in
// the same pass fell below the float range.
struct RatioLanes_bn {
    __m256d top, low, lostMask, offMask, keptLostMask;
};

// The steps of RatiosInFours over cells i to end (a multiple of four
// apart); with Ones, the test whether each ratio is 1 besides.
template <bool OldOnes, bool Ones>
__attribute__((target("avx2"))) inline void RatioSteps(int i, int end, const double* acc, const float* oldm,
                                                      float* ratio, double rf, float* keep, RatioLanes_bn& rl) {
    const __m256d zero = _mm256_setzero_pd(), big = _mm256_set1_pd(1e30), rfv = _mm256_set1_pd(rf);
    const __m256d one = _mm256_set1_pd(1.0), tol = _mm256_set1_pd(5e-6), huge = _mm256_set1_pd(HUGE_VAL);
    const __m256d fmin = _mm256_set1_pd((double)FLT_MIN);
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    __m256d top = rl.top, low = rl.low, lostMask = rl.lostMask, offMask = rl.offMask, keptLostMask = rl.keptLostMask;
    for (; i < end; i += 4) {
        const __m256d o = OldOnes ? one : _mm256_cvtps_pd(_mm_loadu_ps(oldm + i));
        const __m256d a = _mm256_loadu_pd(acc + i);
        const __m256d r = OldOnes ? a : _mm256_and_pd(_mm256_div_pd(a, o), _mm256_cmp_pd(o, zero, _CMP_NEQ_UQ));
        const __m128 rf4 = _mm256_cvtpd_ps(_mm256_min_pd(r, big));
        _mm_storeu_ps(ratio + i, rf4);
        if (OldOnes && keep) _mm_storeu_ps(keep + i, _mm256_cvtpd_ps(a));
        if (!OldOnes && keep) KeepFour(keep + i, a, keptLostMask);
        const __m256d positive = _mm256_cmp_pd(r, zero, _CMP_GT_OS);
        lostMask = _mm256_or_pd(lostMask, _mm256_and_pd(_mm256_cmp_pd(_mm256_cvtps_pd(rf4), fmin, _CMP_LT_OS), positive));
        top = _mm256_max_pd(r, top);
        low = _mm256_min_pd(_mm256_or_pd(_mm256_and_pd(positive, r), _mm256_andnot_pd(positive, huge)), low);
        if (Ones) {
            const __m256d bothZero =
                _mm256_and_pd(_mm256_cmp_pd(o, zero, _CMP_EQ_OQ), _mm256_cmp_pd(a, zero, _CMP_EQ_OQ));
            const __m256d off =
                _mm256_cmp_pd(_mm256_and_pd(absMask, _mm256_sub_pd(_mm256_mul_pd(r, rfv), one)), tol, _CMP_GT_OS);
            offMask = _mm256_or_pd(offMask, _mm256_andnot_pd(bothZero, off));
        }
    }
    rl = {top, low, lostMask, offMask, keptLostMask};
}

// RatiosInPairs four cells at a time, where the processor has AVX2: the
// same steps cell by cell, in lanes twice as wide.
template <bool OldOnes>
__attribute__((target("avx2"))) int RatiosInFours(int n, const double* acc, const float* oldm, float* ratio,
                                                 double rf, bool& ones, bool& lost, double& largest, double& least,
                                                 float* keep, bool& keptLost) {
    const __m256d zero = _mm256_setzero_pd();
    RatioLanes_bn rl{_mm256_set1_pd(largest), _mm256_set1_pd(least), zero, zero, zero};
    const int whole = n - n % 4;
    int i = 0;
    // Once a ratio is off 1 the message is not all ones: the cells after
    // the stretch of 64 where that was found go without the test.
    while (ones && i < whole && !_mm256_movemask_pd(rl.offMask)) {
        const int end = std::min(whole, i + 64);
        RatioSteps<OldOnes, true>(i, end, acc, oldm, ratio, rf, keep, rl);
        i = end;
    }
    RatioSteps<OldOnes, false>(i, whole, acc, oldm, ratio, rf, keep, rl);
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, rl.top);
    for (double v : lanes) largest = v > largest ? v : largest;
    _mm256_store_pd(lanes, rl.low);
    for (double v : lanes) least = v < least ? v : least;
    if (_mm256_movemask_pd(rl.lostMask)) lost = true;
    if (_mm256_movemask_pd(rl.offMask)) ones = false;
    if (_mm256_movemask_pd(rl.keptLostMask)) keptLost = true;
    return whole;
}

// KeepMessage four cells at a time (AVX2).
__attribute__((target("avx2"))) bool KeepMessageInFours(const double* acc, float* oldm, int n, int& done) {
    int i = 0;
    __m256d lostMask = _mm256_setzero_pd();
    for (; i + 4 <= n; i += 4) KeepFour(oldm + i, _mm256_loadu_pd(acc + i), lostMask);
    done = i;
    return _mm256_movemask_pd(lostMask) != 0;
}
#endif

// The ratios of new to old message for the first cells of a separator
// with nothing held, two cells at a time: the same ratios, flags, largest
// and least as the loop cell by cell (every step is per cell, or a
// maximum, minimum or "or" that doesn't depend on the order).  Returns
// how many cells it did.
// With OldOnes the old message is 1 on every cell (a separator as filled):
// the quotient is the new message itself, exactly as the division gives it;
// with `keep` too, the new message is kept there in the same pass
// (keep[i] = (float)acc[i], as KeepMessage keeps it).  Without OldOnes, a
// `keep` apart from oldm takes the new message in the same pass, and
// `keptLost` notes a positive sum that fell below the float range there.
template <bool OldOnes>
int RatiosInPairs(int n, const double* acc, const float* oldm, float* ratio, double rf, bool& ones, bool& lost,
                  double& largest, double& least, float* keep = nullptr, bool* keptLost = nullptr) {
    bool keptLostHere = false;
#if defined(__x86_64__)
    if (UseAvx2) {
        const int done =
            RatiosInFours<OldOnes>(n, acc, oldm, ratio, rf, ones, lost, largest, least, keep, keptLostHere);
        if (keptLost && keptLostHere) *keptLost = true;
        return done;
    }
#endif
    int i = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd(), big = _mm_set1_pd(1e30), rfv = _mm_set1_pd(rf);
    const __m128d one = _mm_set1_pd(1.0), tol = _mm_set1_pd(5e-6), huge = _mm_set1_pd(HUGE_VAL);
    const __m128d fmin = _mm_set1_pd((double)FLT_MIN);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    __m128d top = _mm_set1_pd(largest), low = _mm_set1_pd(least);
    __m128d lostMask = zero, offMask = zero, keptLostMask = zero;
    for (; i + 2 <= n; i += 2) {
        const __m128d o = OldOnes ? one : PairAsDoubles(oldm + i);
        const __m128d a = _mm_loadu_pd(acc + i);
        // 0 where the old message is 0 (the quotient is masked out).
        const __m128d r = OldOnes ? a : _mm_and_pd(_mm_div_pd(a, o), _mm_cmpneq_pd(o, zero));
        // A NaN ratio becomes 1e30 as below, since the minimum then takes
        // its second operand.
        const __m128 rf2 = _mm_cvtpd_ps(_mm_min_pd(r, big));
        _mm_storel_pi((__m64*)(ratio + i), rf2);
        if (OldOnes && keep) _mm_storel_pi((__m64*)(keep + i), _mm_cvtpd_ps(a));
        if (!OldOnes && keep) KeepTwo(keep + i, a, keptLostMask);
        const __m128d positive = _mm_cmpgt_pd(r, zero);
        lostMask = _mm_or_pd(lostMask, _mm_and_pd(_mm_cmplt_pd(_mm_cvtps_pd(rf2), fmin), positive));
        top = _mm_max_pd(r, top);
        low = _mm_min_pd(_mm_or_pd(_mm_and_pd(positive, r), _mm_andnot_pd(positive, huge)), low);
        const __m128d bothZero = _mm_and_pd(_mm_cmpeq_pd(o, zero), _mm_cmpeq_pd(a, zero));
        const __m128d off = _mm_cmpgt_pd(_mm_and_pd(absMask, _mm_sub_pd(_mm_mul_pd(r, rfv), one)), tol);
        offMask = _mm_or_pd(offMask, _mm_andnot_pd(bothZero, off));
    }
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, top);
    for (double v : lanes) largest = v > largest ? v : largest;
    _mm_store_pd(lanes, low);
    for (double v : lanes) least = v < least ? v : least;
    if (_mm_movemask_pd(lostMask)) lost = true;
    if (_mm_movemask_pd(offMask)) ones = false;
    if (_mm_movemask_pd(keptLostMask)) keptLostHere = true;
#else
    (void)n, (void)acc, (void)oldm, (void)ratio, (void)rf, (void)ones, (void)lost, (void)largest, (void)least,
        (void)keep;
#endif
    if (keptLost && keptLostHere) *keptLost = true;
    return i;
}

// Keeps the new message: oldm[i] = (float)acc[i] for n cells, two at a time;
// true when a positive sum fell below the float range.
bool KeepMessage(const double* acc, float* oldm, int n) {
    int i = 0;
    bool lost = false;
#if defined(__x86_64__)
    if (UseAvx2) lost = KeepMessageInFours(acc, oldm, n, i);
#endif
#if defined(__SSE2__)
    __m128d lostMask = _mm_setzero_pd();
    for (; i + 2 <= n; i += 2) KeepTwo(oldm + i, _mm_loadu_pd(acc + i), lostMask);
    lost = lost || _mm_movemask_pd(lostMask) != 0;
#endif
    for (; i < n; ++i) {
        oldm[i] = (float)acc[i];
        lost |= Underflowed(oldm[i], (float)(acc[i] > 0), 1);
    }
    return lost;
}

}  // namespace

// Gives the separators at the clique's `count` neighbour indexes `nis`
// their stretches of the scratch, valid until the next call.
void BindSums(Clique_bn& c, const int* nis, int count) {
    auto stretch = [&](int i) { return ((size_t)c.seps[(size_t)nis[i]]->prob.size + 7) & ~(size_t)7; };
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += stretch(i);
    if (SumScratch.size() < total) SumScratch.resize(total);
    double* at = SumScratch.data();
    for (int i = 0; i < count; ++i) {
        c.seps[(size_t)nis[i]]->acc = at;
        at += stretch(i);
    }
}

// Marginal of `src` (a table of clique c) on the separator at neighbour
// index `ni`, by sums or by maxima, into the separator's accumulator.
void Marginal(Clique_bn& c, const CliqTable_bn& src, int ni, bool byMax) {
    Clique_bn& sep = *c.seps[(size_t)ni];
    double* acc = sep.acc;
    ForSlice(sep, [&](int i) { acc[i] = 0; });
    const float* d = src.data;
    const SliceCache_bn& sl = c.sepSlice(ni);
    if (byMax) sl.walk([&](int i, int t) {
        if (d[i] > acc[t]) acc[t] = d[i];
    });
    else if (sl.shortRuns()) sl.walkBlocks(BlockScratch, [&](int a, int b, int n, const int* oa, const int* ob) {
        AddRunToSeparator(acc + b, d + a, oa, ob, n);
    });
    else sl.walkRuns([&](int a, int b, int n, int la, int lb) { AddRunInto(acc, d, a, b, n, la, lb); });
}
// Holds the sending clique, the separator and the target at the states
// known now before they are read; true when the separator or the target
// had to be held anew (it has changed, whatever the ratio says).
bool HoldForMessage(Clique_bn& c, int ni) {
    (void)c.collapse();
    bool collapsed = c.seps[(size_t)ni]->collapse() > 0;
    collapsed = c.neighs[(size_t)ni]->collapse() > 0 || collapsed;
    return collapsed;
}

// The rest of a message whose marginal is in the separator's accumulator:
// the ratio of new to old marginal, kept as the separator's new message, is
// multiplied into the target at once, or with `defer` noted in the
// target's pending list to be multiplied in by the target's next walk.
// 1 when the target learned nothing new, 0 when it changed; `note`, when
// given, takes what was found of the message.
int FinishMessage(Clique_bn& c, int ni, bool collapsed, bool defer, MessageNote_bn* note) {
    Clique_bn& target = *c.neighs[(size_t)ni];
    Clique_bn& sep = *c.seps[(size_t)ni];
    double* acc = sep.acc;
    bool utilChanged = false;
    if (c.util.data) {
        utilChanged = SendUtilityMessage(c, ni);
        const double div = AveragingDivisor(c, sep);
        if (div != 1) ForSlice(sep, [&](int i) { acc[i] /= div; });
    }
    float* oldm = sep.prob.data;
    // The old message's cells: the separator's, or a kept message's that
    // was sent again (the new message is kept in the separator's below).
    const float* old = sep.oldAt ? sep.oldAt : oldm;
    sep.oldAt = nullptr;
    float* ratio = sep.prob2.data;
    const double rf = c.prob.factor / sep.prob.factor;
    bool ones = true;
    bool lost = false;
    double largest = 0, least = HUGE_VAL;
    // A separator still as filled holds 1 on its slice: dividing by it
    // changes nothing, so it is skipped (the same quotients bit for bit).
    const bool oldOnes = sep.onesMessage && sep.prob.factor == 1;
    // Over ones with nothing held, the new message is kept by the same pass
    // that makes the ratios (the old one is 1 wherever it is needed again);
    // a positive cell that fell below the float range then falls there in
    // both, unless its ratio was cut at 1e30, where the kept cell is above.
    const bool keepNow = oldOnes && sep.numHeld == 0;
    // An old message apart from the separator's own cells (a kept message
    // sent again) stays where it is whatever the pass writes: the new one
    // is kept by the same pass too.
    const bool keepApart = !oldOnes && sep.numHeld == 0 && old != oldm;
    bool apartLost = false;
    float* keep = keepNow || keepApart ? oldm : nullptr;
    auto ratioAt = [&](int i) {
        if (keep) oldm[i] = (float)acc[i];
        if (keepApart) apartLost |= Underflowed(oldm[i], (float)(acc[i] > 0), 1);
        const double o = oldOnes ? 1.0 : old[i];
        const double r = oldOnes ? acc[i] : o == 0 ? 0 : acc[i] / o;
        ratio[i] = (float)(r < 1e30 ? r : 1e30);   // made again below when above
        lost |= Underflowed(ratio[i], (float)(r > 0), 1);
        if (r > largest) largest = r;
        if (r > 0 && r < least) least = r;
        if (ones && !(o == 0 && acc[i] == 0) && std::fabs(r * rf - 1) > 5e-6) ones = false;
    };
    if (sep.numHeld == 0) {
        const int n = sep.prob.size;
        const int done = oldOnes ? RatiosInPairs<true>(n, acc, oldm, ratio, rf, ones, lost, largest, least, keep)
                                 : RatiosInPairs<false>(n, acc, old, ratio, rf, ones, lost, largest, least, keep,
                                                        &apartLost);
        for (int i = done; i < n; ++i) ratioAt(i);
    } else {
        ForSlice(sep, ratioAt);
    }
    // A ratio near or past the float range (a new message far above a tiny
    // old one) would become infinite, and the zero cells it meets NaN; one
    // near its bottom (evidence that leaves little mass) would underflow.
    // Then the ratios are made again scaled by the largest, and the scale
    // goes to the factor.  The old message is kept until this is known.
    double scale = 1;
    const bool keptLost = lost;
    if (largest > 1e30 || (largest > 0 && largest < 1e-30)) {
        scale = largest;
        lost = false;
        ForSlice(sep, [&](int i) {
            const double o = oldOnes ? 1.0 : old[i];
            const double r = (o == 0 ? 0 : acc[i] / o) / scale;
            ratio[i] = (float)r;
            lost |= Underflowed(ratio[i], (float)(r > 0), 1);
        });
    }
    if (keepNow) {
        lost |= keptLost;
    } else if (keepApart) {
        lost |= apartLost;
    } else if (sep.numHeld == 0) {
        lost |= KeepMessage(acc, oldm, sep.prob.size);
    } else {
        ForSlice(sep, [&](int i) {
            oldm[i] = (float)acc[i];
            lost |= Underflowed(oldm[i], (float)(acc[i] > 0), 1);
        });
    }
    sep.onesMessage = false;
    sep.prob.factor = c.prob.factor;
    const int bi = c.backIndex[(size_t)ni];
    if (lost) c.noteLoss();
    if (defer) {
        const double top = scale == 1 ? std::min(largest, 1e30) : 1;
        target.pending.push_back({bi, least / scale, rf * scale, top});
    } else {
        WriteOnesLeft(target);
        const SliceCache_bn& tsl = target.sepSlice(bi);
        const float mx = MultiplyChecked(target, tsl, ratio, least / scale);
        target.prob.factor *= rf * scale;
        KeepInRange(target, mx);
    }
    c.msgflags[(size_t)ni] = 1;
    if (note) {
        note->plain = oldOnes && scale == 1 && !lost && largest <= 1e30;
        note->ones = ones;
    }
    if (ones && !utilChanged && !collapsed) return 1;
    for (size_t j = 0; j < target.msgflags.size(); ++j)
        if ((int)j != bi) target.msgflags[j] = 0;
    target.status = CLIQ_NEWS;
    return 0;
}

// Sends the message of clique `c` to its neighbour at index `ni`: 1 when the
// target learned nothing new, 0 when it changed.
int SendMessage(Clique_bn& c, int ni, bool byMax) {
    if (c.msgflags[(size_t)ni]) return 1;
    const bool collapsed = HoldForMessage(c, ni);
    WriteOnesLeft(c);
    BindSums(c, &ni, 1);
    Marginal(c, c.prob, ni, byMax);
    return FinishMessage(c, ni, collapsed, false);
}

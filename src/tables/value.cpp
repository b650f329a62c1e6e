// Values of variables: setting, combining evidence with conflict reports,
// comparing, and showing the real part.
#include "tables/value.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/errors.h"
#include "foundation/ProbUtils.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "tables/variable.h"

namespace {
// Largest gap, as eqf_hv judges it, at which addReal and addStateReal still take two reals as the
// same finding; isConsistentWith compares reals exactly instead.
constexpr double REAL_TOLERANCE = 2e-5;

// NaN counts as no real too; it would pass the comparison alone, since NaN differs from
// everything.
bool Defined(double x) { return x != UndefDbl_hv && !std::isnan(x); }

// Only a discrete variable has one real per state. For a continuous one, levels holds the
// numstates + 1 bin boundaries, so a state stands for a range.
bool HasLevelOf(const Varbl_bn& var, int st) {
    return var.discrete == DISCRETE_VAR && var.levels && st >= 0 && st < var.numstates;
}

float* CopyVector(const float* p, int n) {
    if (!p || n <= 0) return nullptr;
    float* out = new float[n];
    std::memcpy(out, p, sizeof(float) * (size_t)n);
    return out;
}
}  // namespace

Valu2_bn::Valu2_bn() : state(UNDEF_STATE), real(UndefDbl_hv), likeli(nullptr) {}

// An interval or Gaussian has a negative state but counts as set through its real.
bool Valu2_bn::isSet() const {
    return state >= 0 || Defined(real) || hasLikeli();
}

// Copying onto itself must stop at once, because the vector to be copied would be freed first. The
// old contents go before state changes, since state tells what the union holds.
void Valu2_bn::dup(const Valu2_bn& o, int numstates) {
    if (&o == this) return;
    deleteLikeli_();
    state = o.state;
    real = o.real;
    if (o.isValuU()) upper = o.upper;
    else likeli = CopyVector(o.likeli, numstates);
}

// Must run while state still describes the union: a number's bits must not reach delete[], and a
// vector whose state already says interval would leak.
void Valu2_bn::deleteLikeli_() {
    if (!isValuU()) delete[] likeli;
    likeli = nullptr;
}

// Needs a known state and a vector. The state keeps its own weight: state 1 with {0.2, 0.5, 0.3}
// becomes {0, 0.5, 0}.
void Valu2_bn::zeroOthers(int n) {
    ASSERT_hv(likeli[state] != 0);
    for (int i = 0; i < n; ++i)
        if (i != state) likeli[i] = 0;
}

void Valu2_bn::realFromLevel(const Varbl_bn& var) {
    if (!Defined(real) && HasLevelOf(var, state)) real = var.levels[state];
}

void Valu2_bn::stateFromVector(const Varbl_bn& var) {
    if (state != UNDEF_STATE || !likeli) return;
    if (!IsDeterminBelvec_hv(likeli, var.numstates)) return;
    state = GetStateFromDeterminBelvec_hv(likeli, var.numstates);
    realFromLevel(var);
}

// Replaces the whole value, so an earlier real or vector is lost; the result is UndefDbl_hv where
// the state has no single level.
double Valu2_bn::setState(int st, const Varbl_bn& var) {
    ASSERT_hv(st == UNDEF_STATE || (0 <= st && st < var.getNumStates()));
    deleteLikeli_();
    state = st;
    real = HasLevelOf(var, st) ? var.levels[st] : UndefDbl_hv;
    return real;
}

// Derives whichever of state and real is absent from the levels. When both are given they are
// stored without being checked against each other.
void Valu2_bn::setStateReal(int st, double x, const Varbl_bn& var) {
    ASSERT_hv(st == UNDEF_STATE || (0 <= st && st < var.getNumStates()));
    deleteLikeli_();
    state = st;
    real = x;
    if (!var.levels) return;
    if (st == UNDEF_STATE && Defined(x)) {
        if (var.discrete == DISCRETE_VAR) {
            state = var.findStateWithLevel(x);
        } else if (var.numstates > 0) {
            // Three bins have four boundaries, hence numstates + 1; a position outside the bins
            // leaves the state undefined while the real is kept.
            int r = PosnArrDouble1_hv(x, var.levels, var.numstates + 1);
            state = r >= 0 && r < var.numstates ? r : UNDEF_STATE;
        }
    } else if (st >= 0 && !Defined(x) && var.discrete == DISCRETE_VAR) {
        real = var.levels[st];
    }
}

// Takes ownership of p, which must come from new[]. Passing the vector already held is allowed and
// does not free it.
void Valu2_bn::setLikeli(float* p, const Varbl_bn& var) {
    if (isValuU()) likeli = nullptr;
    else if (p != likeli) delete[] likeli;
    likeli = p;
    state = UNDEF_STATE;
    real = UndefDbl_hv;
    // A determinate vector also yields the state, and the vector stays alongside it.
    if (p && IsDeterminBelvec_hv(p, var.numstates)) {
        state = GetStateFromDeterminBelvec_hv(p, var.numstates);
        if (HasLevelOf(var, state)) real = var.levels[state];
    }
}

// Writes over the union without freeing, so the value must not own a vector at this point.
void Valu2_bn::makeInterval(double lo, double hi) {
    state = VALU_INTERVAL;
    real = lo;
    upper = hi;
}

void Valu2_bn::makeGaussian(double mean, double sd) {
    state = VALU_GAUSSIAN;
    real = mean;
    upper = sd;
}

// Returns 0 when the state is accepted or already known and 1 on a conflict, which leaves the
// value unchanged.
int Valu2_bn::addState(int st, const Varbl_bn& var) {
    if (st == UNDEF_STATE) return 0;
    ASSERT_hv(st == UNDEF_STATE || (0 <= st && st < var.numstates));
    if (state >= 0) return state == st ? 0 : 1;
    // A zero weight has already ruled this state out; the check also upholds what zeroOthers
    // asserts.
    if (hasLikeli() && likeli[st] == 0) return 1;
    state = st;
    if (hasLikeli()) zeroOthers(var.numstates);
    realFromLevel(var);
    return 0;
}

int Valu2_bn::addReal(double x, const Varbl_bn& var) {
    if (!Defined(x)) return 0;
    if (Defined(real)) return eqf_hv(x, real, REAL_TOLERANCE) ? 0 : 1;
    // A real that maps to no state is still stored below, without touching the state.
    int s = var.toStateFromReal(x);
    if (s >= 0) {
        if (state >= 0 && state != s) return 1;
        if (state < 0) {
            if (hasLikeli() && likeli[s] == 0) return 1;
            state = s;
            if (hasLikeli()) zeroOthers(var.numstates);
        }
    }
    real = x;
    return 0;
}

// Returns 0 on success, 1 for a conflict found through the real and 2 for one on the state itself.
int Valu2_bn::addStateReal(int st, double x, const Varbl_bn& var) {
    if (st != UNDEF_STATE && st != state) {
        ASSERT_hv(st == UNDEF_STATE || (0 <= st && st < var.numstates));
        if (state >= 0) return 2;
        if (hasLikeli() && likeli[st] == 0) return 2;
        // A conflict on the real leaves the value exactly as it was.
        if (Defined(x) && Defined(real)) {
            if (!eqf_hv(x, real, REAL_TOLERANCE)) return 1;
        }
        state = st;
        if (hasLikeli()) zeroOthers(var.numstates);
        if (Defined(x)) {
            if (!Defined(real)) real = x;
        } else {
            realFromLevel(var);
        }
        return 0;
    }
    // From here st is either undefined or the state already held, so only the real can add
    // something.
    if (!Defined(x)) return 0;
    if (Defined(real)) return eqf_hv(x, real, REAL_TOLERANCE) ? 0 : 1;
    int s = st;
    if (st == UNDEF_STATE) {
        s = var.toStateFromReal(x);
        if (s < 0) {
            real = x;
            return 0;
        }
    }
    if (state < 0) {
        if (hasLikeli() && likeli[s] == 0) return 1;
        state = s;
        if (hasLikeli()) zeroOthers(var.numstates);
    } else if (state != s) {
        return 1;
    }
    real = x;
    return 0;
}

// Owns p whatever the outcome: it is freed on a conflict or after multiplying, and otherwise kept
// as the vector.
int Valu2_bn::addLikeli(float* p, const Varbl_bn& var) {
    ASSERT_hv(!isValuU());
    if (!p) return 0;
    int n = var.numstates;
    if (state >= 0 && p[state] == 0) {
        delete[] p;
        return 1;
    }
    if (likeli && AreInconsistentBelvecs_hv(likeli, p, n)) {
        delete[] p;
        return 1;
    }
    if (likeli) {
        // Evidence combines by product: weights 0.5 and 0.4 for one state give 0.2.
        for (int i = 0; i < n; ++i) likeli[i] = (float)((double)likeli[i] * p[i]);
        delete[] p;
    } else {
        likeli = p;
        if (state >= 0) zeroOthers(n);
    }
    stateFromVector(var);
    return 0;
}

// Makes no conflict check. If a vector is already held, p is only read and stays the caller's;
// otherwise this value adopts it.
void Valu2_bn::addLikeliSave(float* p, const Varbl_bn& var) {
    if (!p) return;
    int n = var.numstates;
    if (hasLikeli()) {
        for (int i = 0; i < n; ++i) likeli[i] = (float)((double)likeli[i] * p[i]);
    } else {
        likeli = p;
        if (state >= 0) zeroOthers(n);
    }
    stateFromVector(var);
}

void Valu2_bn::takeRealAndState(const Valu2_bn& o, int n) {
    if (Defined(o.real)) real = o.real;
    if (o.state >= 0 && state < 0) {
        state = o.state;
        if (hasLikeli()) zeroOthers(n);
    }
}

// Merges without looking for conflicts, so callers need to know the two values agree; zeroOthers
// asserts on a state whose weight is 0.
void Valu2_bn::add(const Valu2_bn& o, const Varbl_bn& var) {
    int n = var.numstates;
    takeRealAndState(o, n);
    if (o.hasLikeli()) {
        if (hasLikeli()) {
            for (int i = 0; i < n; ++i) likeli[i] = (float)((double)likeli[i] * o.likeli[i]);
        } else {
            likeli = CopyVector(o.likeli, n);
            if (o.state == UNDEF_STATE && state >= 0) zeroOthers(n);
        }
    }
}

// Differs from add in replacing the weights: {0.5, 1} met by {0.4, 1} becomes {0.4, 1}, where add
// gives {0.2, 1}.
void Valu2_bn::addSetLikeli(const Valu2_bn& o, const Varbl_bn& var) {
    int n = var.numstates;
    takeRealAndState(o, n);
    if (o.hasLikeli()) {
        if (hasLikeli()) std::memcpy(likeli, o.likeli, sizeof(float) * (size_t)n);
        else likeli = CopyVector(o.likeli, n);
        if (o.state == UNDEF_STATE && state >= 0) zeroOthers(n);
    }
}

// Two known reals settle the answer alone; otherwise states and vectors are compared, and a side
// with neither agrees with anything.
bool Valu2_bn::isConsistentWith(const Valu2_bn& o, const Varbl_bn& var) const {
    int n = var.numstates;
    if (Defined(real) && Defined(o.real)) return real == o.real;
    if (state < 0) {
        if (!hasLikeli()) return true;
        if (o.state >= 0) return o.state < n && likeli[o.state] != 0;
        if (o.hasLikeli()) return !AreInconsistentBelvecs_hv(likeli, o.likeli, n);
        return true;
    }
    if (o.state >= 0) return o.state == state;
    if (o.hasLikeli()) return state < n && o.likeli[state] != 0;
    return true;
}

// For a continuous variable with boundaries 0, 10, 20, state 1 without a real gives "10 to 20".
char* Valu2_bn::toStringReal(char* buf, const Varbl_bn& var) const {
    const int size = 64;
    if (Defined(real)) Snprintf8_hv(buf, size, "%g", real);
    else if (state < 0 || !var.levels || state >= var.numstates) Snprintf8_hv(buf, size, "??");
    else if (var.discrete == DISCRETE_VAR) Snprintf8_hv(buf, size, "%g", var.levels[state]);
    else Snprintf8_hv(buf, size, "%g to %g", var.levels[state], var.levels[state + 1]);
    return buf;
}

// Ownership of a vector moves with its bits; nothing is allocated or freed.
void SWAPc(Valu2_bn& a, Valu2_bn& b) {
    std::swap(a.state, b.state);
    std::swap(a.real, b.real);
    // The third word is a vector or a number: exchange its bits.
    unsigned char t[sizeof a.upper];
    std::memcpy(t, static_cast<void*>(&a.upper), sizeof t);
    std::memcpy(static_cast<void*>(&a.upper), static_cast<void*>(&b.upper), sizeof t);
    std::memcpy(static_cast<void*>(&b.upper), t, sizeof t);
}

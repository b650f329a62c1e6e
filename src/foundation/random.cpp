// Random generators (xorshift1024* seeded through splitmix64) and the draws
// built on them.
#include "foundation/random.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "core/ApiCheck.h"
#include "core/errors.h"
#include "core/platform.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "jovira.h"
#include "textio/Print.h"

namespace {

// A descriptor is this head, sixteen state words of 16 hex digits each, and one digit for the
// position. getStateDesc writes that layout and the constructor reads it, so RandomStateLen_hv
// must equal the head length plus 257.
const char StateHead02[] = "RandomState 02 /";
const char StateHead01[] = "RandomState 01 /";

// Clock seeds add this process-wide count so that generators made within
// the same second still differ.
std::atomic<int32_t> ClockSeedCounter{0};

// The generators made by NewRandGen and not yet deleted, by address.  A
// handle from the host is looked up here before anything reads it, so a
// deleted, freed-by-its-net or foreign handle is refused rather than read
// or freed.  Never destroyed, so that it still works while the process ends.
struct LiveGenerators {
    std::mutex mutex;
    std::unordered_set<const void*> set;
};

// The set is built on the first call, so a generator made during static initialisation of another
// file finds it ready.
LiveGenerators& Live() {
    static LiveGenerators* live = new LiveGenerators;
    return *live;
}

}  // namespace

// Asserting a null pointer makes a generator without state fail with the same kind of exception as
// other broken preconditions.
[[noreturn]] void FailNoRandState_hv() {
    const void* gen = nullptr;
    ASSERT_hv(gen);
    throw XXX_rept_hv;  // not reached: the assertion throws
}

// ---- RandomNumXorshift1024 ----

void RandomNumXorshift1024::jump() {
    static const uint64_t JumpTable[16] = {
        0x84242f96eca9c41dull, 0xa3c65b8776f96855ull, 0x5b34a39f070b5837ull, 0x4489affce4f31a1eull,
        0x2ffeeb0a48316f40ull, 0xdc2d9891fe68c022ull, 0x3659132bb12fea70ull, 0xaac17d8efa43cab8ull,
        0xc4cb815590989b13ull, 0x5ee975283d71c93bull, 0x691548c86c1bd540ull, 0x7910c41d10a1e6a5ull,
        0x0b5fc64563b3e2a8ull, 0x047f7684e9fc949dull, 0xb99181f2d8f685caull, 0x284600e3f30e38c3ull};
    // Jumps ahead by using that the generator's step is linear over bits: the states at the set
    // bits of the table are XORed together while the generator steps through all 1024 bits. Words
    // are taken and written back relative to p, so the result doesn't depend on where p stands.
    uint64_t t[16] = {};
    for (int i = 0; i < 16; ++i)
        for (int b = 0; b < 64; ++b) {
            if (JumpTable[i] & (1ull << b))
                for (int j = 0; j < 16; ++j) t[j] ^= s[(j + p) & 15];
            next();
        }
    for (int j = 0; j < 16; ++j) s[(j + p) & 15] = t[j];
}

// ---- RandGen_hv ----

RandGen_hv::RandGen_hv(const char* seed_text, bool nondeterministic, Enviro_hv* env_)
    : env(env_) {
    try {
        const char* text = seed_text ? seed_text : "";
        int len = (int)std::strlen(text);
        // Length alone separates the two kinds of text: more than 24 characters is read as a saved
        // state, anything shorter as a decimal seed.
        if (len > 24) {
            if (std::strncmp(text, StateHead01, RandomStateHeadLen_hv) == 0)
                ThrowRept(newerr_hv(-3842, "this random state descriptor was created by a version of "
                                           ">-Jovira previous to version 6.01 and is no longer supported"));
            if (std::strncmp(text, StateHead02, RandomStateHeadLen_hv) != 0)
                ThrowRept(newerr_hv(-3843, "the random state descriptor is corrupted or in an unknown format"));
            // This allocates the state; its words are replaced below once the text has been
            // checked.
            seedMe(0);
            if (len < RandomStateLen_hv)
                ThrowRept(newerr_hv(-3612, "string containing random-generator-state is too short "
                                           "(%d characters instead of %d characters)",
                                    len, RandomStateLen_hv));
            // The digits are all checked before the first word is parsed, so the message can name
            // the exact character that is wrong. Text after RandomStateLen_hv characters is
            // ignored.
            for (int i = RandomStateHeadLen_hv; i < RandomStateLen_hv; ++i) {
                int nread = 0;
                ParseHexInteger(text + i, 1, &nread);
                if (nread == 0) {
                    char ord[BUF_GetOrdinalStr];
                    ThrowRept(newerr_hv(-3839, "string containing random-generator-state has a character "
                                               "that is not a hex digit (the %s character is %s)",
                                        GetOrdinalStrNumeric_0_Based_hv(i + 1, ord),
                                        CharName_hv((unsigned char)text[i])));
                }
            }
            const char* d = text + RandomStateHeadLen_hv;
            uint64_t any = 0;
            for (int w = 0; w < 16; ++w, d += 16) {
                state->s[w] = ParseHexInteger(d, 16, nullptr);
                any |= state->s[w];
            }
            // A single hex digit keeps p within 0 to 15, which is the index range of s.
            state->p = (uint32_t)ParseHexInteger(d, 1, nullptr);
            // An all-zero state stays zero forever: no generator saves one.
            if (any == 0)
                ThrowRept(newerr_hv(-3843, "the random state descriptor is corrupted or in an unknown format"));
        } else {
            // A sign and decimal digits up to the end, stopping before a digit
            // that would overflow: stopping short of the end is the error.
            const char* stop = text;
            long long value = ParseInteger<long long>(text, nullptr, &stop);
            if (*stop != 0)
                ThrowRept(newerr_hv(-3840, "'seed' should be an integer with no more than 18 digits"));
            // A nondeterministic generator ignores the value, but the seed text must still have
            // parsed as a number above.
            if (nondeterministic) {
                seedMe(-1);
            } else {
                // Negative seeds have to be refused here because seedMe takes -1 as the request
                // for a clock seed.
                if (value < 0)
                    ThrowRept(newerr_hv(-3841, "value of 'seed' must not be negative, but it is %lld", value));
                seedMe(value);
            }
        }
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the state is freed
        // here.
        delete state;
        state = nullptr;
        tag = DELETED_TAG_hv;
        throw;
    }
    tag = RandGenTag_hv;
}

// The destructor leaves the live set alone. Registered generators must therefore go through
// DeleteRandGen, or their address would still be found after the memory is gone.
RandGen_hv::~RandGen_hv() {
    tag = DELETED_TAG_hv;
    delete state;
    state = nullptr;
}

// Expands one number into the sixteen state words with splitmix64, so equal seeds give equal
// sequences. An existing state object is reused and restarted.
void RandGen_hv::seedMe(int64_t seed) {
    if (seed == -1) {
        int32_t t = (int32_t)GetCurTimePosix();
        int32_t c = ClockSeedCounter.fetch_add(1, std::memory_order_relaxed);
        // The addition is done unsigned so that it wraps instead of overflowing a signed int.
        seed = (int64_t)(int32_t)((uint32_t)t + (uint32_t)c);
    }
    if (state == nullptr) state = new RandomNumXorshift1024;
    uint64_t x = (uint64_t)seed;
    for (int i = 0; i < 16; ++i) {
        x += 0x9e3779b97f4a7c15ull;
        uint64_t z = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        // The mixing maps different values of x to different words, and x differs in all sixteen
        // rounds. At most one word can thus be 0, and the all-zero state that the generator can't
        // leave doesn't arise, not even for seed 0.
        state->s[i] = z ^ (z >> 31);
    }
    state->p = 0;
}

// Writes the whole state as text that the constructor accepts as a seed, so a sequence can be
// continued later. The text is held in the generator's description member, and the next call
// refills it, so callers must copy what they want to keep.
const char* RandGen_hv::getStateDesc() {
    if (state == nullptr) FailNoRandState_hv();
    const char* hex = HexToAsciiArr_hv;
    char buf[RandomStateLen_hv + 1];
    std::memcpy(buf, StateHead02, RandomStateHeadLen_hv);
    char* d = buf + RandomStateHeadLen_hv;
    {
        // The lock keeps a step by another thread from changing the words halfway, which would
        // save a mixture of two states.
        MutexLock_hv lock(stepMutex());
        for (int w = 0; w < 16; ++w) {
            uint64_t v = state->s[w];
            // The highest digit goes first and leading zeros are kept, since the constructor reads
            // exactly 16 digits per word.
            for (int k = 15; k >= 0; --k) *d++ = hex[(v >> (4 * k)) & 15];
        }
        *d++ = hex[state->p & 15];
    }
    description.clear();
    // The length is passed because buf has no terminating zero.
    description.add(buf, RandomStateLen_hv);
    return description.getCStr();
}

// The new generator has no holder and no owner yet; whoever receives it ends it with DeleteRandGen
// or passes it on through HoldRandGen. If it can't be registered it is deleted, because
// FindRandGen_hv would refuse it anyway.
RandGen_hv* NewRandGen(const char* seed_text, Enviro_hv* env, bool nondeterministic) {
    RandGen_hv* gen = new RandGen_hv(seed_text, nondeterministic, env);
    try {
        LiveGenerators& live = Live();
        std::lock_guard<std::mutex> lock(live.mutex);
        live.set.insert(gen);
    } catch (...) {
        delete gen;
        throw;
    }
    return gen;
}

void DeleteRandGen(RandGen_hv* gen) {
    if (!gen) return;
    {
        LiveGenerators& live = Live();
        std::lock_guard<std::mutex> lock(live.mutex);
        // The address leaves the set before the memory is freed, so a lookup can't return a
        // generator that is already being destroyed. Holders aren't checked here; callers must
        // have settled that.
        live.set.erase(gen);
    }
    delete gen;
}

// A generator has either any number of sharing holders or one owner. With two sharers, a third may
// join but a request to own is refused; once it is owned, both kinds of request are. The refusal
// is thrown before anything changes.
void HoldRandGen(RandGen_hv* gen, bool owns) {
    if (!gen) return;
    LiveGenerators& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    if (gen->owned || (owns && gen->holders > 0))
        ThrowRept(newerr_hv(-5993,
                            "the >-RandGen passed %s, so it can't be %s", gen->owned ? "is owned by a net or learner"
                                                                                     : "is used by a net or learner",
                            owns ? "given as private" : "given to another"));
    ++gen->holders;
    gen->owned = owns;
}

// Undoes one HoldRandGen, and the flag must be the one given there. Letting go as the owner also
// deletes the generator.
void LetGoRandGen(RandGen_hv* gen, bool owned) {
    if (!gen) return;
    {
        LiveGenerators& live = Live();
        std::lock_guard<std::mutex> lock(live.mutex);
        if (gen->holders > 0) --gen->holders;
        if (owned) gen->owned = false;
    }
    // This stays outside the block above because DeleteRandGen locks the same mutex, which isn't
    // recursive.
    if (owned) DeleteRandGen(gen);
}

// Puts gen in the place of the held generator, either of which may be null, and updates held and
// owns together. If gen is refused, both stay as they were.
void ReplaceRandGen(RandGen_hv*& held, bool& owns, RandGen_hv* gen, bool ownsNew) {
    if (gen && gen == held) {
        // The same generator, perhaps owned now or no longer: taken again
        // without the hold this object had on it.
        {
            LiveGenerators& live = Live();
            std::lock_guard<std::mutex> lock(live.mutex);
            // A sharer that now wants to own would otherwise be blocked by its own hold. With this
            // object as the single holder the count falls from 1 to 0 and the request passes; with
            // another sharer it falls to 1 and is refused.
            if (gen->holders > 0) --gen->holders;
            if (owns) gen->owned = false;
        }
        try {
            HoldRandGen(gen, ownsNew);
        } catch (...) {
            HoldRandGen(gen, owns);   // given back as it was, which can't be refused
            throw;
        }
        owns = ownsNew;
        return;
    }
    // The new generator is secured before the old one is let go, so an exception here leaves the
    // old one in place.
    HoldRandGen(gen, ownsNew);
    RandGen_hv* old = held;
    const bool oldOwned = owns;
    held = gen;
    owns = gen ? ownsNew : false;
    LetGoRandGen(old, oldOwned);
}

// Compares the address with the set and doesn't read the object, so a stale or random pointer can
// be passed. The lock ends with the call, so the caller must see to it that the generator isn't
// deleted while in use.
RandGen_hv* FindRandGen_hv(const void* handle) {
    if (!handle) return nullptr;
    LiveGenerators& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    return live.set.count(handle) ? static_cast<RandGen_hv*>(const_cast<void*>(handle)) : nullptr;
}

// ---- Draws ----

double NewRandomGaussian_hv(double mean, double sd, RandGen_hv& gen) {
    // Uses the polar method: points are drawn in the square from -1 to 1 until one falls inside
    // the unit circle, which about 79% do. The mutex is held for all the draws, so other users of
    // it can't step in between u and v.
    MutexLock_hv lock(gen.stepMutex());
    double u, v, s;
    // s = 0 would divide by zero; it is drawn again like s >= 1.
    do {
        u = 2 * NewRandomFrac_hv(gen) - 1;
        v = 2 * NewRandomFrac_hv(gen) - 1;
        s = u * u + v * v;
    } while (s >= 1 || s == 0);
    // Since s is between 0 and 1, its logarithm is negative and the root is real. The method would
    // give a second normal value from v, which is not used, so no value is carried over between
    // calls.
    float factor = (float)std::sqrt(-2 * std::log(s) / s);
    return (factor * u) * sd + mean;
}

namespace {

template <class T>
int sampleCumvec(const T* cum, int n, RandGen_hv& gen) {
    if (n <= 0) return -1;
    double r = NewRandomFrac_hv(gen);
    T total = cum[n - 1];
    // Scaling by the last entry means that the cumulative vector needn't end at 1, but its entries
    // must not decrease. With {0.2, 0.5, 1} and r = 0.3 the target is 0.3 and state 1 is returned.
    T target = (T)(total * r);
    if (n >= 20) {
        int i = FindByBisection_hv<T>(target, cum, n) + 1;
        return i == n ? -1 : i;
    }
    for (int i = 0; i < n; ++i)
        if (cum[i] > target) return i;
    if (total == 0) return -1;
    ASSERT_hv(r <= 1.0);
    // Rounding to T can lift the target up to the total even though r is below 1; the last state
    // takes that case.
    return target < total * 1.0000001 ? n - 1 : -1;
}

}  // namespace

int RandomSampleCumvec_hv(const double* cum, int n, RandGen_hv& gen) { return sampleCumvec(cum, n, gen); }
int RandomSampleCumvec_hv(const float* cum, int n, RandGen_hv& gen) { return sampleCumvec(cum, n, gen); }

int RandomSampleBelvec_hv(const float* vec, int n, RandGen_hv& gen) {
    // The vector should sum to 1. With {0.2, 0.5, 0.3} and r = 0.6 the remainder goes to 0.4 and
    // then -0.1, so state 1 is returned. If rounding keeps the remainder from going below 0, the
    // last state is returned.
    float r = (float)NewRandomFrac_hv(gen);
    for (int i = 0; i < n; ++i) {
        r -= vec[i];
        if (r < 0) return i;
    }
    return n - 1;
}

int RandomSampleBelvec2(const float* vec, int n, RandGen_hv& gen) {
    // Samples a vector whose undefined entries share the missing probability equally. The defined
    // entries are tried first, and what is left of the draw then picks among the undefined ones.
    float b = (float)NewRandomFrac_hv(gen);
    float d = b;
    int c = 0;
    for (int i = 0; i < n; ++i) {
        if (vec[i] == UndefFloat_hv) {
            ++c;
            continue;
        }
        d -= vec[i];
        if (d < 0) return i;
    }
    // The divisor is 1 minus the defined sum. For {0.5, undefined, undefined} and b = 0.8, d is
    // 0.3, and 2 * 0.3 / 0.5 = 1.2 gives e = 1, the second undefined entry.
    int e = (int)std::floor((float)c * d / (d + 1 - b));
    for (int i = 0; i < n; ++i)
        if (vec[i] == UndefFloat_hv && e-- == 0) return i;
    return n - 1;
}

// Draws a value inside interval st, which runs from bounds[st] to bounds[st + 1], so bounds has
// nst + 1 entries. Finite intervals are sampled evenly; an infinite end gets an exponential tail
// starting at the finite end.
double RandomSampleArray_hv(const double* bounds, int st, int nst, double* width_out, RandGen_hv& gen) {
    auto infinite = [](double x) { return IsInfinity_hv(x); };
    double lo = bounds[st], hi = bounds[st + 1];
    bool loInf = infinite(lo), hiInf = infinite(hi);
    if (!loInf && !hiInf) {
        if (width_out) *width_out = std::fabs(hi - lo);
        return NewRandomFloat_hv(lo, hi, gen);
    }
    double anchor, scale;
    if (loInf && hiInf) {
        int c = NewRandomInt_hv(2, gen);
        anchor = 0;
        // With both ends infinite, the tail starts at 0 and a coin decides its direction.
        scale = c == 1 ? -1 : 1;
    } else {
        double neighbour, infEnd;
        if (loInf) {
            anchor = hi;
            // The width of the adjoining interval sets the scale of the tail. Without such an
            // interval, the negated infinite end is used, which leads to a scale of 1 or -1 below.
            neighbour = st + 1 < nst ? bounds[st + 2] : -lo;
            infEnd = lo;
        } else {
            anchor = lo;
            neighbour = st > 0 ? bounds[st - 1] : -hi;
            infEnd = hi;
        }
        if (IsPosInfinity_hv(neighbour)) {
            scale = -1;
        } else if (IsNegInfinity_hv(neighbour)) {
            scale = 1;
        } else {
            // The sign of the scale points away from the neighbour, towards the infinite end, for
            // rising and for falling bounds alike. If the two bounds coincide, the infinite end
            // itself gives the direction.
            double d = anchor - neighbour;
            scale = d != 0 ? d : IsNegInfinity_hv(infEnd) ? -1 : 1;
        }
    }
    double u = NewRandomFrac_hv(gen);
    // The logarithm of 0 is infinite; using 1 instead yields the anchor itself.
    if (u == 0) u = 1;
    // This is the inverse of the tail's density at the drawn point, as hi - lo is for an even
    // draw. With bounds {0, 10, infinity}, st = 1 and u = 0.5, the value is 10 + 10 * 0.693 =
    // 16.93 and the width 20.
    if (width_out) *width_out = std::fabs(scale) / u;
    return anchor - scale * std::log(u);
}

double RandomSampleArray2_hv(const double* bounds, int st, int nst, const float* bv, RandGen_hv& gen) {
    auto infinite = [](double x) { return IsInfinity_hv(x); };
    double lo = bounds[st], hi = bounds[st + 1];
    bool loInf = infinite(lo), hiInf = infinite(hi);
    // The smallest normal double as the lower limit keeps g above 0, so the logarithm of bv[st] /
    // g stays finite.
    const double tiny = 0x1p-1022;
    if (!loInf && !hiInf) return NewRandomFloat_hv(lo, hi, gen);
    if (!loInf && hiInf && bv && st > 0 && bv[st - 1] != 0) {
        ASSERT_hv(bv[st] > 0);
        double g = NewRandomFloat_hv(tiny, bv[st], gen);
        // The scale is chosen so that the tail starts with the density of a finite interval beside
        // it. With bounds {0, 10, infinity} and bv {0.5, 0.25} it is 10 * 0.25 / 0.5 = 5, and 0.25
        // / 5 equals 0.5 / 10.
        return lo + (lo - bounds[st - 1]) * bv[st] / bv[st - 1] * std::log(bv[st] / g);
    }
    if (loInf && hiInf) return NewRandomGaussian_hv(0, 1, gen);
    if (loInf && !hiInf && bv && st + 1 != nst && bv[st + 1] != 0) {
        ASSERT_hv(bv[st] > 0);
        double g = NewRandomFloat_hv(tiny, bv[st], gen);
        // The same tail mirrored: it runs down from hi, scaled by the interval above.
        return hi - (bounds[st + 2] - hi) * bv[st] / bv[st + 1] * std::log(bv[st] / g);
    }
    return RandomSampleArray_hv(bounds, st, nst, nullptr, gen);
}

// ---- Random probability vectors ----

namespace {

// Draws entries until their float sum is not 0, then divides by the sum.
template <class Entry>
void setRandomBelvec(float* vec, int nstates, Entry entry) {
    ASSERT_hv(nstates >= 1);
    float sum;
    // The loop ends once a draw is nonzero, so entry must be able to produce something other than
    // 0.
    do {
        sum = 0;
        for (int i = 0; i < nstates; ++i) {
            vec[i] = (float)entry();
            sum += vec[i];
        }
    } while (sum == 0);
    for (int i = 0; i < nstates; ++i) vec[i] /= sum;
}

}  // namespace

void SetRandomUniformBelvec_hv(float* vec, int nstates, RandGen_hv& gen) {
    // The raw draws are uniform, but dividing by their sum favours vectors near the middle over
    // those with one dominant state.
    setRandomBelvec(vec, nstates, [&] { return NewRandomFrac_hv(gen); });
}

void SetRandomLimitedBelvec_hv(float* vec, int nstates, double min, RandGen_hv& gen) {
    // The limit holds before the division. For a min between 0 and 1 the raw entries don't exceed
    // 1, so a final entry is at least about min / nstates.
    setRandomBelvec(vec, nstates, [&] { return NewRandomFrac_hv(gen) * (1 - min) + min; });
}

void SetRandomSquaredBelvec_hv(float* vec, int nstates, int k, RandGen_hv& gen) {
    setRandomBelvec(vec, nstates, [&] { return IntPower((float)NewRandomFrac_hv(gen), k); });
}

void SetRandomQualitBelvec(float* vec, int nstates, int k, RandGen_hv& gen) {
    setRandomBelvec(vec, nstates, [&] {
        int r = NewRandomInt_hv(k, gen);
        // With k = 3 the raw weights are 1, 0.1 and 0.01, so the entries differ by orders of
        // magnitude. The range test keeps the table index between 1 and 119, and other exponents
        // are computed.
        return -59 <= r && r <= 59 ? PowerTenTable_hv[60 - r] : std::pow(10.0, -(double)r);
    });
}

// ---- Masks, subsets and shuffles ----

void FillRandomMask_hv(unsigned char* buf, int len, int num_exchgs, unsigned char from,
                       unsigned char to, RandGen_hv& gen) {
    ASSERT_hv(0 <= num_exchgs && num_exchgs <= len);
    if (num_exchgs == 0) return;
    // Enough positions must hold `from`, or the draws below could never end.
    int holding = 0;
    for (int i = 0; i < len; ++i)
        if (buf[i] == from) ++holding;
    // If from equals to, an exchange uses up nothing and one matching position serves all of them.
    ASSERT_hv(holding >= (from == to ? 1 : num_exchgs));
    // Draws are retried until one hits a position holding `from`; after an
    // improbably long run of misses the pick is made among the remaining
    // positions directly, so the loop is bounded.
    const long long maxMisses = 64 + 16LL * len;
    for (int e = 0; e < num_exchgs; ++e) {
        long long misses = 0;
        for (;;) {
            int i = NewRandomInt_hv(len, gen);
            if (buf[i] == from) {
                buf[i] = to;
                break;
            }
            if (++misses < maxMisses) continue;
            // This picks the k-th of the remaining matches, which gives them the same chances as
            // the retries do. The count must be exact for that, which is why it is lowered after
            // an exchange.
            int k = NewRandomInt_hv(holding, gen);
            for (i = 0; i < len; ++i)
                if (buf[i] == from && k-- == 0) break;
            buf[i] = to;
            break;
        }
        if (from != to) --holding;
    }
}

// Marks num_ones random positions with 1 and the rest with 0. With a null buf the mask is a new[]
// array that the caller must free.
unsigned char* CreateRandomMask_hv(int len, int num_ones, unsigned char* buf, RandGen_hv& gen) {
    ASSERT_hv(0 <= num_ones && num_ones <= len);
    unsigned char* mask = buf ? buf : new unsigned char[len > 0 ? len : 1];
    try {
        // Starting from the more frequent value keeps the draws few: for 8 ones among 10, two
        // zeros are placed instead of eight ones.
        if (num_ones < len / 2) {
            std::memset(mask, 0, (size_t)len);
            FillRandomMask_hv(mask, len, num_ones, 0, 1, gen);
        } else {
            std::memset(mask, 1, (size_t)len);
            FillRandomMask_hv(mask, len, len - num_ones, 1, 0, gen);
        }
    } catch (...) {
        if (!buf) delete[] mask;
        throw;
    }
    return mask;
}

// Performs the first subset_size steps of a shuffle: the chosen pointers end up at the front in
// random order and the others follow, with none lost. For 2 out of 5, the first draw is among
// positions 0 to 4 and the second among 1 to 4.
void RandomSubset_hv(void** ptrs, int len, int subset_size, RandGen_hv& gen) {
    ASSERT_hv(0 <= subset_size && subset_size <= len);
    for (int i = 0; i < subset_size; ++i) {
        int j = i + NewRandomInt_hv(len - i, gen);
        void* t = ptrs[i];
        ptrs[i] = ptrs[j];
        ptrs[j] = t;
    }
}

void PickRandomSubsetOrdered_hv(const void* data, int len, int elem_size, int subset_size,
                                void* out, unsigned char* mask_buf, RandGen_hv& gen) {
    ASSERT_hv(0 <= subset_size && subset_size <= len);
    // Selecting through a mask keeps the chosen elements in their original order, unlike
    // RandomSubset_hv.
    unsigned char* mask = CreateRandomMask_hv(len, subset_size, mask_buf, gen);
    PickMasked_hv(data, len, elem_size, mask, 1, out);
    if (mask != mask_buf) delete[] mask;
}

void ShuffleArr_hv(void* arr, int n, int elem_size, SwapFunc_hv swap, RandGen_hv& gen) {
    if (n <= 1) return;
    if (!swap) swap = GetSwapFunc_hv(elem_size);
    char* base = static_cast<char*>(arr);
    for (int i = 0; i < n - 1; ++i) {
        // The swap partner comes from the part not yet settled, including position i itself.
        // Drawing from the whole array would make some orders likelier than others.
        int j = NewRandomInt_hv(n - i, gen);
        // The casts compute the offsets in size_t, so a large array doesn't overflow an int.
        if (j != 0) swap(base + (size_t)i * elem_size, base + (size_t)(i + j) * elem_size, elem_size);
    }
}

void ShufflePtrs_hv(void** ptrs, int n, RandGen_hv& gen) {
    ShuffleArr_hv(ptrs, n, (int)sizeof(void*), SwapPtrs_hv, gen);
}

// ---- Workers of the exported functions ----

double GenerateRandomNumbers_ihv(RandGen_hv& gen, double* results, int num) {
    // The first number is drawn even when num is 0, so a call always moves the generator on.
    double first = NewRandomFrac_hv(gen);
    if (results && num > 0) {
        results[0] = first;
        for (int i = 1; i < num; ++i) results[i] = NewRandomFrac_hv(gen);
    } else if (!results) {
        // Without an array the remaining num - 1 numbers are skipped by stepping.
        for (int i = 1; i < num; ++i) gen.step();
    }
    return first;
}

const char* GetRandomGenState_ihv(RandGen_hv& gen) { return gen.getStateDesc(); }

// ---- Module hook ----

int InitRandom_hv(bool start, Enviro_hv* env) {
    if (!env) return 0;
    if (start) {
        if (!env->randMutex) env->randMutex = CreateMutex_fc();
        if (!env->randGen) {
            // The fixed seed gives the default generator of an environment the same sequence on
            // each start. A start that finds one already present keeps it.
            RandGen_hv* gen = NewRandGen("0", env, false);
            env->randGen = gen;
        }
        return 0;
    }
    RandGen_hv* gen = env->randGen;
    env->randGen = nullptr;
    DeleteRandGen(gen);
    DeleteMutex_fc(env->randMutex);
    env->randMutex = nullptr;
    return 0;
}

// ---- Exported functions ----

JOVIRA_API randgen_hv* NewRandomGenerator_hv(const char* seed, environ_hv* env, const char* options) {
    return APIFrame_hv<randgen_hv*>("NewRandomGenerator_hv", APILOCK_SERIAL3, nullptr, true, nullptr, [&] {
        APIText_hv seedText(seed, -5182, "in argument 'seed', ");
        APIText_hv optionsText(options, -5182, "in argument 'options', ");
        int level = APICheckLevel_hv();
        Enviro_hv* e = APICheckEnv_hv(env, level);
        bool nondeterministic = false;
        const char* opts = optionsText.get();
        if (opts && opts[0]) {
            // The word is searched for anywhere in the options. Other text gives a warning and the
            // generator is made all the same.
            if (std::strstr(opts, "Nondeterministic")) nondeterministic = true;
            else newwarn_hv(-5713, "unknown value '%.80s' for 'options' argument", opts);
        }
        const char* s = seedText.get();
        if (level >= 2 && !nondeterministic && (!s || !s[0]))
            APIArgError_hv(-5712, "argument 'seed' is null (0), or empty");
        return NewRandGen(s, e, nondeterministic);
    });
}

// Turns a handle from the host into a generator. Below level 2 a null handle comes back as null,
// so callers must test the result; an unknown handle is an error at all levels.
RandGen_hv* CheckRandGenArg_hv(const void* gen, int level) {
    if (!gen) {
        if (level >= 2) APIArgError_hv(-5188, "NULL passed for >-RandGen");
        return nullptr;
    }
    RandGen_hv* g = FindRandGen_hv(gen);
    // The lookup goes first because IsOfType is then given just a handle known to be live.
    if (!g || (level >= 2 && !IsOfType(g, RANDGEN_TYPE)))
        APIArgError_hv(-5189, "deleted or damaged >-RandGen passed");
    return g;
}

namespace {

// Options must be empty: the only check of the options text at level 4.
void checkEmptyOptions(const char* options, int number, int level) {
    if (level >= 4 && options && options[0])
        APIArgError_hv(number,
                       "argument 'options' must be empty or null (0) with this version of >-Jovira, "
                       "but it is:  %.80s",
                       options);
}

}  // namespace

JOVIRA_API double GenerateRandomNumbers_hv(randgen_hv* gen, double* results, int num, const char* options) {
    return APIFrame_hv<double>("GenerateRandomNumbers_hv", APILOCK_SERIAL3, nullptr, true, UndefDbl_hv, [&] {
        int level = APICheckLevel_hv();
        checkEmptyOptions(options, -5193, level);
        RandGen_hv* g = CheckRandGenArg_hv(gen, level);
        if (level >= 2 && num < 0) APIArgError_hv(-5194, "the 'num' argument is negative (%g)", (double)num);
        if (level >= 4) APICheck_RandGen(g);
        if (!g) ThrowRept(Fail_rept_hv);  // unchecked levels: fail rather than crash
        return GenerateRandomNumbers_ihv(*g, results, num);
    });
}

JOVIRA_API const char* GetRandomGenState_hv(randgen_hv* gen, const char* options) {
    return APIFrame_hv<const char*>("GetRandomGenState_hv", APILOCK_SERIAL3, nullptr, true, APIErrRetStr, [&] {
        int level = APICheckLevel_hv();
        checkEmptyOptions(options, -5192, level);
        RandGen_hv* g = CheckRandGenArg_hv(gen, level);
        if (!g) ThrowRept(Fail_rept_hv);  // unchecked levels: fail rather than crash
        return GetRandomGenState_ihv(*g);
    });
}

JOVIRA_API void DeleteRandomGen_hv(randgen_hv* gen) {
    APIFrameVoid_hv("DeleteRandomGen_hv", APILOCK_SERIAL3, nullptr, false, [&] {
        // A null handle is accepted at all levels, so it must be caught before CheckRandGenArg_hv,
        // which rejects it from level 2 on.
        if (!gen) return;
        RandGen_hv* g = CheckRandGenArg_hv(gen, APICheckLevel_hv());
        // A generator a net or learner draws from stays: deleting it would
        // leave that object drawing from freed memory (or freeing it twice).
        if (g) {
            LiveGenerators& live = Live();
            std::lock_guard<std::mutex> lock(live.mutex);
            if (g->holders > 0)
                APIArgError_hv(-5993, "can't delete the >-RandGen passed, because a net or learner %s it",
                               g->owned ? "owns" : "draws from");
        }
        // The block above has released the mutex by now, which DeleteRandGen needs to lock again.
        DeleteRandGen(g);
    });
}

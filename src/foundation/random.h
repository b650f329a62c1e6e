// Random generators: xorshift1024* seeded through splitmix64, with a saved
// state text that continues the same stream, and the draws built on them.
//
// The environment's default generator is locked: each step drawn from it
// runs under the environment's random mutex.  Every other generator is used
// by one thread at a time and is stepped without a lock.
#pragma once
#include <bit>
#include <cstdint>

#include "core/env.h"
#include "core/mutex.h"
#include "core/typed.h"
#include "foundation/strin.h"
#include "foundation/utils.h"

inline constexpr uint16_t RandGenTag_hv = TypeTag_hv(RANDGEN_TYPE);   // 38034

// Length of the random-state text: head, 16 words of 16 hex digits, index.
inline constexpr int RandomStateHeadLen_hv = 16;
inline constexpr int RandomStateLen_hv = 273;

// The xorshift1024* state: sixteen words and the index of the current one.
struct RandomNumXorshift1024 {
    uint64_t s[16];
    uint32_t p;

    // One step; returns the output.
    uint64_t next() {
        const uint64_t s0 = s[p];
        p = (p + 1) & 15;
        uint64_t s1 = s[p];
        s1 ^= s1 << 31;
        s[p] = s1 ^ s0 ^ (s1 >> 11) ^ (s0 >> 30);
        return s[p] * 0x106689d45497fdb5ull;
    }
    // Advances the state by 2^512 steps.
    void jump();
};

struct RandGen_hv {
    uint16_t tag = UNINIT_TAG_hv;
    Enviro_hv* env = nullptr;                 // not owned
    RandomNumXorshift1024* state = nullptr;   // owned
    strin_hv description;                     // last text of getStateDesc
    // The nets and learners that draw from it, and whether one of them owns
    // it (deletes it with itself); guarded by the live set's mutex.
    int holders = 0;
    bool owned = false;

    // Builds from a decimal seed text or a random-state text; throws the
    // error report when the text is bad.
    RandGen_hv(const char* seed_text, bool nondeterministic, Enviro_hv* env);
    ~RandGen_hv();
    RandGen_hv(const RandGen_hv&) = delete;
    RandGen_hv& operator=(const RandGen_hv&) = delete;

    // Sets the state from a 64-bit seed by splitmix64; -1 seeds from the clock.
    void seedMe(int64_t seed);
    // The random-state text of the current state (valid until the next call
    // or the generator's deletion).
    const char* getStateDesc();

    // The mutex that guards this generator's steps: the environment's random
    // mutex for its default generator, none otherwise.
    Mutex_hv* stepMutex() const {
        return env != nullptr && env->randGen == this ? env->randMutex : nullptr;
    }
    // One step, under the generator's lock when it has one.
    uint64_t step();
};

// A generator without a state record is an internal error.
[[noreturn]] void FailNoRandState_hv();

inline uint64_t RandGen_hv::step() {
    if (state == nullptr) FailNoRandState_hv();
    Mutex_hv* m = stepMutex();
    if (m == nullptr) return state->next();
    MutexLock_hv lock(m);
    return state->next();
}

// 52 random bits as a double in [0, 1).
inline double RandBitsToFrac_hv(uint64_t out) {
    return std::bit_cast<double>((out >> 12) | 0x3ff0000000000000ull) - 1.0;
}

// Generators made here are entered in a process-wide set of live generators
// and leave it when deleted; only such generators may be deleted.
RandGen_hv* NewRandGen(const char* seed_text, Enviro_hv* env, bool nondeterministic);
void DeleteRandGen(RandGen_hv* gen);
// The generator if `handle` is a live one made by NewRandGen (looked up by
// address, never read), else null.
RandGen_hv* FindRandGen_hv(const void* handle);
// The live generator behind a handle the host passed.  A handle that is not
// a live generator is refused (-5189) at every level, before anything reads
// it; a null one (-5188) from level 2 (below that null is returned), and a
// damaged tag from level 2.
RandGen_hv* CheckRandGenArg_hv(const void* gen, int level);

// An object (a net, a learner) takes the generator to draw from, owning it
// when `owns`.  Refused (-5993), changing nothing, when another object owns
// it, or when `owns` and another object draws from it: the owner would free
// it under the other.  Null does nothing.
void HoldRandGen(RandGen_hv* gen, bool owns);
// The object lets the generator go; one it owned is deleted.  Null does nothing.
void LetGoRandGen(RandGen_hv* gen, bool owned);
// What an object with generator `held` (owning it when `owns`) does to take
// `gen` instead: the new one is taken first, so a refusal leaves the old one
// as it was.
void ReplaceRandGen(RandGen_hv*& held, bool& owns, RandGen_hv* gen, bool ownsNew);

// ---- Draws ----
inline double NewRandomFrac_hv(RandGen_hv& gen) { return RandBitsToFrac_hv(gen.step()); }
inline double NewRandomFloat_hv(double lo, double hi, RandGen_hv& gen) {
    return NewRandomFrac_hv(gen) * (hi - lo) + lo;
}
// An int in 0..n-1 (n >= 1) from the top 32 bits, without rejection.
inline int NewRandomInt_hv(int n, RandGen_hv& gen) {
    return (int)(((gen.step() >> 32) * (uint64_t)(int64_t)n) >> 32);
}
double NewRandomGaussian_hv(double mean, double sd, RandGen_hv& gen);

// State index drawn from a cumulative array whose last entry is the total;
// -1 when none can be chosen.
int RandomSampleCumvec_hv(const double* cum, int n, RandGen_hv& gen);
int RandomSampleCumvec_hv(const float* cum, int n, RandGen_hv& gen);
// State index drawn from a probability vector.
int RandomSampleBelvec_hv(const float* vec, int n, RandGen_hv& gen);
// The same, with undefined entries sharing what the defined ones leave.
int RandomSampleBelvec2(const float* vec, int n, RandGen_hv& gen);
// A real value inside interval st of the nst intervals between bounds[0..nst];
// an open end gets an exponential tail scaled by the neighbouring interval.
double RandomSampleArray_hv(const double* bounds, int st, int nst, double* width_out, RandGen_hv& gen);
// The same, with tails that continue the neighbour's density given the
// state probabilities bv (may be null).
double RandomSampleArray2_hv(const double* bounds, int st, int nst, const float* bv, RandGen_hv& gen);

// Random probability vectors.
void SetRandomUniformBelvec_hv(float* vec, int nstates, RandGen_hv& gen);
void SetRandomLimitedBelvec_hv(float* vec, int nstates, double min, RandGen_hv& gen);
void SetRandomSquaredBelvec_hv(float* vec, int nstates, int k, RandGen_hv& gen);
void SetRandomQualitBelvec(float* vec, int nstates, int k, RandGen_hv& gen);

// Masks, subsets and shuffles.
unsigned char* CreateRandomMask_hv(int len, int num_ones, unsigned char* buf, RandGen_hv& gen);
void FillRandomMask_hv(unsigned char* buf, int len, int num_exchgs, unsigned char from,
                       unsigned char to, RandGen_hv& gen);
void RandomSubset_hv(void** ptrs, int len, int subset_size, RandGen_hv& gen);
void PickRandomSubsetOrdered_hv(const void* data, int len, int elem_size, int subset_size,
                                void* out, unsigned char* mask_buf, RandGen_hv& gen);
// A null swap takes the one for the element size.
void ShuffleArr_hv(void* arr, int n, int elem_size, SwapFunc_hv swap, RandGen_hv& gen);
void ShufflePtrs_hv(void** ptrs, int n, RandGen_hv& gen);

// Workers of the exported functions.
double GenerateRandomNumbers_ihv(RandGen_hv& gen, double* results, int num);
const char* GetRandomGenState_ihv(RandGen_hv& gen);

// Start-up and close hook: the environment's random mutex and its default
// generator, seeded with "0".
int InitRandom_hv(bool start, Enviro_hv* env);

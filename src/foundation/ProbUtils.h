// Belief-vector utilities: checking, repairing and normalising probability
// and likelihood vectors (float arrays with one entry per state), state
// classification, undefined-entry filling, the shared read-only constant
// vectors, likelihoods and beliefs over a continuous variable's intervals,
// and distances between vectors.
//
// Two special floats may stand in an entry: UndefFloat_hv (the probability
// is not known) and ImpossFloat_hv (the condition of this row is
// impossible).  Any other negative value is an error, and so is a NaN.
#pragma once
#include <atomic>

#include "foundation/vect.h"

class Varbl_bn;

// Problem flags returned by the checks.
enum BelvecProblemEN {
    BELVEC_IMPOSS_COND = 0x2,      // an impossible-condition marker is present
    BELVEC_UNDEF_ONE = 0x4,        // an undefined entry is present
    BELVEC_UNDEF_SOME = 0x8,       // more than one undefined entry (with 0x4)
    BELVEC_SUM_NOT_1 = 0x10,
    BELVEC_ABOVE_1 = 0x80,
    BELVEC_ALL_ZERO = 0x100,       // empty, or the defined entries are all 0
    BELVEC_IMPOSS_MIXED = 0x200,   // markers mixed with probabilities
    BELVEC_NEGATIVE = 0x400,       // a negative value that is no marker
    BELVEC_NOT_NUMBER = 0x800,     // a NaN
    BELVEC_TOO_MANY = 0x1000,      // set by callers
    BELVEC_TOO_FEW = 0x2000        // set by callers
};

// State codes of the classifiers (besides state indexes).
inline constexpr int BelvecUndefState_hv = -3;    // undefined / no such entry
inline constexpr int BelvecImpossState_hv = -4;   // impossible / all zero
inline constexpr int BelvecNoState_hv = -5;       // not a single state
inline constexpr int BelvecUniformState_hv = -7;  // uniform vector

// Room that CheckBelvecMesg_hv needs for the longest description.
inline constexpr int CheckBelvecMesgLen_hv = 400;

// ---- Checks and descriptions ----
int CheckBelvec_hv(const float* vec, int n);
// Returns the problem flags and repairs the vector: a negative value that is
// no marker, or a NaN, becomes undefined, an impossible-condition marker zeroes the
// vector, and a sum off 1 is normalised (small errors only when fix_small
// is positive).
int CheckBelvecFix_hv(float* vec, int n, int fix_small);
// The description of flags in buf (CheckBelvecMesgLen_hv bytes); "okay"
// for 0.  Returns buf.
char* CheckBelvecMesg_hv(int flags, bool first_only, char* buf);

// ---- Normalisation and tidying ----
void NormalizeBelvec_hv(float* vec, int n, double* sum_out);
void NormalizeLikevec_hv(float* vec, int n, double* max_out);
void NormalizeBelvecTable(float* table, int nstates, long long nrows);
// Normalises around undefined entries: -16 for an impossible-condition
// marker, -20 for a zero sum, 20 when already normalised, 0 when done.
int NormalizeBelvecCheck_hv(float* vec, int n, float* sum_out);
void ImproveBelvec_hv(float* vec, int n);

// ---- Tests ----
bool IsDeterminBelvec_hv(const float* vec, int n);
bool IsImpossBelvec(const float* vec, int n);
bool IsUniformBelvec(const float* vec, int n);
bool IsSoftBelvec_hv(const float* vec, int n);
bool HasUndefBelvec(const float* vec, int n);
bool AreInconsistentBelvecs_hv(const float* a, const float* b, int n);
bool IsInconsistentCalib(const float* a, const float* b, int n);
bool AreEqualBelvecs_hv(const float* a, const float* b, int n);
int FindInconsistentCalibState(const float* a, const float* b, int n);
int FindIndexOfOne_bn(const float* vec, int n, int* count_out);
int GetStateFromBelvec(const float* vec, int n);
int GetStateFromBelvec2(const float* vec, int n);
int GetStateFromDeterminBelvec_hv(const float* vec, int n);

// ---- Undefined entries ----
bool IsFillableBelvec(const float* vec, int n);
bool HasFillableBelvec(const float* table, int nstates, long long nrows);
// 0 when filled or nothing to fill; -16, -18 or -19 when it cannot be.
int FillUndefBelvec_hv(float* vec, int n);
void FillUndefWithUniformBelvec(float* vec, int n);

// ---- Making vectors (the New forms return new[] arrays) ----
void SetDeterminBelvec_hv(float* vec, int state, int n);
float* NewDeterminBelvec_hv(int state, int n);
float* NewUniformBelvec_hv(int n);
void SetLikelihoodNot_hv(float* vec, int state, int n);
void SetBelvecFromState(float* vec, int n, int state);

// ---- Shared constant vectors (read-only; valid until the library closes) ----
const float* GetConstUniformLikelihood_hv(int n);
const float* GetConstUndefBelvec_hv(int n);
const float* GetConstZeroedBelvec_hv(int n);
const float* GetConstDeterminBelvec_hv(int state, int n);

// The caches behind them.  Readers load the length (acquire) and then the
// vector; a writer, under the cache's mutex, publishes the vector before
// the length (release).  Every vector made is kept until close.
extern std::atomic<float*> UniformVec;
extern std::atomic<int> UniformLen;
extern vect_hv<float*> ConstUniformLikelihoods;
extern std::atomic<float*> UndefVec;
extern std::atomic<int> UndefLen;
extern vect_hv<float*> ConstUndefBelvecs;
extern std::atomic<float*> ZeroedVec;
extern std::atomic<int> ZeroedLen;
extern vect_hv<float*> ConstZeroedBelvecs;
extern std::atomic<float*> Determin1;
extern std::atomic<int> DeterminLen;
extern vect_hv<float*> ConstDeterminBelvecs;

// The shared failure vector of 200 zeros handed back by exported functions
// that return a probability vector and fail.
extern float* BelvecXXX;
inline constexpr int BelvecXXXLen_hv = 200;
// A failure vector of zeros at least n entries long: BelvecXXX, or for
// nodes with more states a longer shared vector of zeros, so a host that
// reads a failed call's vector never reads past its end.
const float* GetBelvecXXX_hv(int n);

// ---- Over a variable's states ----
void SetRectStatesLikevec(float* vec, int lo, int hi, const Varbl_bn& var);
void SetRectStatesBelvec(float* vec, int lo, int hi, const Varbl_bn& var);
void SetRectLikevec(float* vec, double lo, double hi, const Varbl_bn& var);
void IncrRectLikevec(float* vec, double weight, double lo, double hi, const Varbl_bn& var);
void SetRectBelvec_hv(float* vec, double lo, double hi, const Varbl_bn& var);
void SetGaussLikevec(float* vec, double mean, double sd, const Varbl_bn& var);
void IncrGaussLikevec(float* vec, double weight, double mean, double sd, const Varbl_bn& var);
void SetGaussBelvec_hv(float* vec, double mean, double sd, const Varbl_bn& var);

// ---- Distances ----
double CalcMeanSquaredDistance_hv(const float* a, const float* b, int n);
double CalcMaxRatioDistance_hv(const float* a, const float* b, int n);
double CalcAdjMaxRatioDistance_hv(const float* a, const float* b, int n);

// Start-up and close hook.
int InitProbUtils_hv(bool start);

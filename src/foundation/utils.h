// Small shared services: primes and the prime table that sizes hash tables,
// element swaps and comparisons for the generic sort and shuffle, generated
// name letters, hexadecimal and Base57 text forms of bytes, memory copies,
// the change ticker, shared author names, the float-multiply timing and the
// measurement units of a variable.
#pragma once
#include <cstddef>
#include <cstdint>

struct rept_hv;
struct Enviro_hv;

// ---- Primes ----------------------------------------------------------------

inline constexpr int NumLargePrimes_hv = 189;
// Ascending primes from 31 to 2,063,379,911, each about 1.1 times the last.
extern const int LargePrimeTable[NumLargePrimes_hv];

bool IsPrime(int n);                 // odd primes only: 2 and n < 2 give false
bool IsPrime(int64_t n);
int FindNextHigherPrime(int n);      // first odd prime at or above n (n made odd)
int64_t FindNextHigherPrime(int64_t n);
// Smallest entry of LargePrimeTable above n; INT_MAX past the last entry.
int FindPrimeBiggerThan(int n);

// ---- Swaps and comparisons for the generic sort and shuffle ---------------

// Every swap takes two element pointers and the element size (used only by
// the block swaps).
typedef void (*SwapFunc_hv)(void* a, void* b, int size);
void SwapShorts_hv(void* a, void* b, int size);
void SwapInts_hv(void* a, void* b, int size);
void SwapPtrs_hv(void* a, void* b, int size);
void SwapFloats_hv(void* a, void* b, int size);
void SwapDoubles_hv(void* a, void* b, int size);
// Exchanges two blocks through a temporary copy: on the stack up to 400
// bytes, on the heap above.
void SwapBig_hv(void* a, void* b, int size);
// The swap for elements of `size` bytes: 2, 4 and 8 have their own, other
// sizes up to 24 use SwapOther_hv, 25 and above SwapBig_hv.
SwapFunc_hv GetSwapFunc_hv(int size);

// Three-way comparisons: 1 when *a > *b, 0 when equal, -1 otherwise (NaN too).
typedef int (*TestFunc_hv)(const void* a, const void* b);
int TestInts_hv(const void* a, const void* b);
int TestFloats_hv(const void* a, const void* b);
int TestDoubles_hv(const void* a, const void* b);

// ---- Names, hexadecimal text and memory copies ----------------------------

// The next letter for generated names: 'z' wraps to 'a', 'Z' to 'A'.
char NextCharWrapped_hv(char ch);

// Fills up to n bytes from pairs of hex digits ("**" leaves a byte as it
// is).  Returns the bytes done when the text ends early, n when it ends
// exactly after n pairs, -1 when more text follows.
int HexStrToBytes(unsigned char* out, const char* text, int n);

// A new copy (operator new[]) of a block; null and the marker pointers come
// back unchanged.
void* DupMem_hv(const void* block, size_t size);
// A copy in the accounted memory; null when that fails.  A null block gives
// a fresh 1-byte block; the marker pointers come back unchanged.
void* DupMem_Big_hv(const void* block, int64_t size);
// A copy of `len` bytes followed by two NUL bytes, in accounted memory.
char* DupMemStrBig_hv(const char* text, int64_t len);

// ---- Change ticker and shared author names ---------------------------------

extern int64_t MinTik;    // below every tick handed out
extern int64_t MaxTik;    // above every tick handed out
// The next tick of the process-wide change ticker (the first call gives 1).
int64_t NextTik_hv();

// Takes ownership of a new author-name string (allocated with new[]) and
// returns the one shared copy of that name; empty names give null.
char* CommonizeAuthor_hv(char* name);
int NumAuthorNames_hv();

// Seconds for one float multiplication, measured once and then cached.
float GetTimeToMultiplyFloats_hv();

// ---- Base57 text -----------------------------------------------------------

int NumBase57DigitsForNBytes(int n);
int NumBytesEncodedByBase57Digits(int k);
// Writes the Base57 digits of n bytes into `out` (room for `outSize` chars,
// the NUL included when `terminate`).  Returns the number of digits, or -1
// (writing nothing) when the room is too small.
int EncodeBase57(char* out, int outSize, const unsigned char* bytes, int n, bool terminate);
// Reads Base57 text (len -1: up to the NUL) into `out`, which must have room
// for NumBytesEncodedByBase57Digits(len) bytes.  Sets *numBytes (when given)
// and returns null, or the error for a character that is not allowed.
rept_hv* DecodeBase57(unsigned char* out, int outSize, const char* text, int len,
                      int* numBytes = nullptr);

// ---- Units of measure ------------------------------------------------------

class UnitsMeasure_hv {
public:
    double factor = 1.0;
    double offset = 0.0;
    char text[8] = {0};    // short form with a leading blank, or empty

    UnitsMeasure_hv() = default;
    // The text without its leading blank ("state" for StateUnits; empty for
    // units without text); the static forms also take null.
    const char* toString() const;
    const char* toStringSpace() const;
    static const char* toString(const UnitsMeasure_hv* units);
    static const char* toStringSpace(const UnitsMeasure_hv* units);
    static bool IsEquiv(const UnitsMeasure_hv* a, const UnitsMeasure_hv* b,
                        double* factor, double* offset);
    static bool Equals(const UnitsMeasure_hv* a, const UnitsMeasure_hv* b);
    // Deletes the object unless it is StateUnits (the static form takes null).
    void free_();
    static void free_(UnitsMeasure_hv* units);
    static UnitsMeasure_hv* clone(const UnitsMeasure_hv* units);
    UnitsMeasure_hv* clone() const;
};

// The shared default units (" state"), made at start-up; never copied or
// freed by its users.
extern UnitsMeasure_hv* StateUnits;

// ---- Start-up and close ----------------------------------------------------

int InitUtils_hv(bool start, Enviro_hv* env);
int InitMeasureUnits_hv(bool start);

// Processor-feature flags readable by the host: -1 until determined.
extern "C" {
extern int CpuHasMMX_hv, CpuHasSSE2_hv, CpuHasHyper_hv, CpuHasSSSE3_hv, CpuHasAESNI_hv,
    CpuHasCLMUL_hv, CpuHasRand_hv, CpuHypervisor_hv, CpuIs64Bit_hv;
}

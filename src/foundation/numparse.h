// Special floating values (undefined, impossible, wild, infinities), the words
// that name them, and every reader that turns text into numbers.
#pragma once
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

struct rept_hv;
class strin_hv;

// The special values.  All are finite, so they survive comparison, sorting and
// storage in float tables; all but infinity are negative.  Every value below
// MinRealDbl_hv is special.
extern double InfinityDbl_hv;
extern double NegInfinityDbl_hv;
extern double UndefDbl_hv;
extern double BadDbl_hv;
extern double ImpossDbl_hv;
extern double WildDbl_hv;
extern double MinRealDbl_hv;
extern float InfinityFloat_hv;
extern float NegInfinityFloat_hv;
extern float UndefFloat_hv;
extern float BadFloat_hv;
extern float ImpossFloat_hv;
extern float WildFloat_hv;
extern float MinRealFloat_hv;

// Exact bit patterns of the special values.
inline constexpr uint64_t InfinityDblBits_hv    = 0x7FEFF7D0F16C2E09ull;
inline constexpr uint64_t NegInfinityDblBits_hv = 0xFFEFF7D0F16C2E09ull;
inline constexpr uint64_t UndefDblBits_hv       = 0xFFEFEFA6115F8D89ull;
inline constexpr uint64_t BadDblBits_hv         = 0xFFEFE77F5CA669ABull;
inline constexpr uint64_t ImpossDblBits_hv      = 0xFFEFDF5CD0105197ull;
inline constexpr uint64_t WildDblBits_hv        = 0xFFEFD73E68701461ull;
inline constexpr uint64_t MinRealDblBits_hv     = 0xFFEF5F5F5F5F5F5Eull;
inline constexpr uint32_t InfinityFloatBits_hv    = 0x7F7FBE86u;
inline constexpr uint32_t NegInfinityFloatBits_hv = 0xFF7FBE86u;
inline constexpr uint32_t UndefFloatBits_hv       = 0xFF7F7D30u;
inline constexpr uint32_t BadFloatBits_hv         = 0xFF7F3BFAu;
inline constexpr uint32_t ImpossFloatBits_hv      = 0xFF7EFAE6u;
inline constexpr uint32_t WildFloatBits_hv        = 0xFF7EB9F2u;
inline constexpr uint32_t MinRealFloatBits_hv     = 0xFF7AFAFAu;

// Whether x stands for an unbounded number: the library's infinity or
// anything beyond it, the IEEE infinity among them (NaN is neither).  Each
// test for an infinite threshold, bound or value goes through these, so a
// finite stand-in and a true infinity are taken alike.  The float forms
// test against the float infinity.
inline bool IsPosInfinity_hv(double x) { return x >= std::bit_cast<double>(InfinityDblBits_hv); }
inline bool IsNegInfinity_hv(double x) { return x <= std::bit_cast<double>(NegInfinityDblBits_hv); }
inline bool IsInfinity_hv(double x) { return IsPosInfinity_hv(x) || IsNegInfinity_hv(x); }
inline bool IsPosInfinity_hv(float x) { return x >= std::bit_cast<float>(InfinityFloatBits_hv); }
inline bool IsNegInfinity_hv(float x) { return x <= std::bit_cast<float>(NegInfinityFloatBits_hv); }
inline bool IsInfinity_hv(float x) { return IsPosInfinity_hv(x) || IsNegInfinity_hv(x); }

// 10 to the power i - 60 for i in 0..119.
extern const double PowerTenTable_hv[120];

// The thread that started the library.
extern uint64_t MainThread;

// Start-up and close hook: at start phase 1 sets the special values and
// records the main thread.
int InitGlobals_hv(bool start, int phase);

// Position after a special word ("?", "x", "*", "undef..", "inf..",
// "imposs..", "any") at the start of `text`, with its value in *value; null
// when no word matches.
const char* specialnum(double* value, const char* text);

// Number inside a text: value, end after it; null report for success.
rept_hv* str_to_double2(double* value, const char* text, const char** end);
// A whole text as one number.
rept_hv* str_to_double_hv(double* value, const char* text);
// 0, or -3 when no valid number was read.
int strtodouble2_hv(double* value, const char* text, const char** end);
int strtonum_hv(double* value, const char* text, int* sigdigits, const char** end);
double strtod2_hv(const char* text, const char** end, int* error);
double strtod1_hv(const char* text, const char** end, int* error);

// The string's own number reader over [start, endText): optional sign, digits,
// optional fraction and exponent, powers of ten from the table; UndefDbl_hv
// when no digit is read.  The growable string's toDouble reads through this.
double StrinToDouble_hv(const char* start, const char* endText, const char** end);
// The same grammar converted by the C library.
double StrinToDoubleStd_hv(const char* start, const char* endText, const char** end);

// Integer reader over [text, end) (a null end reads up to the NUL): an
// optional '-' or '+', then digits.  The checked form stops before a digit
// that would take the magnitude past the type's maximum; the unchecked form
// wraps around.  *stop receives the position reached.
template <typename T = int, bool Checked = true>
T ParseInteger(const char* text, const char* end, const char** stop) {
    static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
    using U = std::make_unsigned_t<T>;
    const T maxv = std::numeric_limits<T>::max();
    const char* p = text;
    auto more = [&] { return (end == nullptr || p < end) && *p != 0; };
    bool neg = false;
    if (more() && (*p == '-' || *p == '+')) { neg = (*p == '-'); ++p; }
    U value = 0;
    while (more() && *p >= '0' && *p <= '9') {
        int digit = *p - '0';
        if constexpr (Checked) {
            if ((T)((maxv - digit) / 10) < (T)value) break;
        }
        value = (U)(value * 10u + (U)digit);
        ++p;
    }
    if (stop) *stop = p;
    if (neg) value = (U)(0u - value);
    return (T)value;
}
uint64_t ParseHexInteger(const char* text, int maxdigits, int* numread);
rept_hv* HexStrToIntChecked(int64_t* value, const char* text, const char** end);
rept_hv* Convert_Str_To_Int_Checked_hv(int* value, const char* text, const char** end);
rept_hv* Convert_Whole_Str_To_Int_Liberal_hv(int* value, const char* text);

bool IsIntegerString(const char* text);
bool IsNumericString(const char* text);
int LengthOfNumericPrefix(const char* text);
int LengthOfNumericPrefix(const char* text, const char* end);
int ParseHexBlob(unsigned char* out, const char* text);

int ToIntTruncRx_hv(double x);
int RoundToInt_hv(double x);
int RoundToIntClipped_hv(double x);
float ToFloatClip_hv(double x);
float ToFloatFromDblRx_hv(double x);
int ilog2_hv(double x);
double RoundToPowerOfTen(double x);
float IntPower(float x, int n);
bool eqf_hv(double a, double b, double tolerance);

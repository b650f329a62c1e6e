// Small shared services: primes, swaps, hex and Base57 text, memory copies,
// the change ticker, shared author names and units of measure.
#include "foundation/utils.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "core/platform.h"
#include "foundation/arrays.h"
#include "foundation/strarray.h"
#include "foundation/stredit.h"
#include "foundation/vect.h"
#include "textio/Print.h"

// ---- Primes ----------------------------------------------------------------

const int LargePrimeTable[NumLargePrimes_hv] = {
    31, 37, 41, 47, 53, 59, 61, 67,
    73, 83, 89, 97, 107, 127, 131, 149,
    157, 173, 191, 211, 229, 257, 281, 307,
    337, 373, 409, 449, 499, 541, 599, 647,
    709, 787, 853, 919, 991, 1091, 1201, 1327,
    1471, 1621, 1789, 1979, 2179, 2399, 2647, 2917,
    3209, 3533, 3889, 4297, 4733, 5209, 5749, 6353,
    6991, 7691, 8467, 9349, 10289, 11329, 12479, 13729,
    15107, 16633, 18313, 20149, 22171, 24407, 26849, 29537,
    32497, 35747, 39323, 43271, 47599, 52363, 57601, 63397,
    69739, 76733, 84407, 92849, 102139, 112363, 123601, 135979,
    149603, 164569, 181039, 199153, 219097, 241013, 265129, 291649,
    320821, 352909, 388211, 427043, 469769, 516757, 568453, 625307,
    687847, 756641, 832309, 915557, 1007137, 1107853, 1218653, 1340527,
    1474591, 1622081, 1784353, 1962811, 2159093, 2375041, 2612549, 2873839,
    3161227, 3477359, 3825109, 4207633, 4628399, 5091241, 5600369, 6160447,
    6776519, 7454173, 8199599, 9019567, 9921529, 10913723, 12005099, 13205653,
    14526223, 15978847, 17576747, 19334431, 21267899, 23394691, 25734161, 28307651,
    31138447, 34252327, 37677587, 41445427, 45589993, 50149019, 55163939, 60680341,
    66748399, 73423267, 80765611, 88842211, 97726439, 107499101, 118249013, 130073929,
    143081371, 157389571, 173128541, 190441417, 209485607, 230434229, 253477717, 278825507,
    306708131, 337378967, 371116877, 408228581, 449051443, 493956611, 543352273, 597687511,
    657456301, 723201937, 795522151, 875074429, 962581877, 1058840071, 1164724123, 1281196537,
    1409316217, 1550247841, 1705272637, 1875799951, 2063379911,
};

// Trial division. The loop runs while n / i >= i, the same bound as i * i <= n but without the
// overflow that the product could reach near INT_MAX. For 49 the last divisor tried is 7, since 49
// / 7 >= 7, so squares of primes are caught.
bool IsPrime(int n) {
    if (n < 2 || n % 2 == 0) return false;
    for (int i = 3; n / i >= i; ++i)
        if (n % i == 0) return false;
    return true;
}

bool IsPrime(int64_t n) {
    // The narrower overload does the work for smaller values. What is left is at least INT_MAX, so
    // the test for n < 2 is not needed below.
    if (n < INT_MAX) return IsPrime((int)n);
    if (n % 2 == 0) return false;
    for (int64_t i = 3; n / i >= i; ++i)
        if (n % i == 0) return false;
    return true;
}

// Steps through odd numbers only: 14 becomes 15, then 17 is returned, while a prime such as 7
// comes back as it is. INT_MAX is itself prime, so the int search stops there at the latest and
// the addition cannot overflow.
int FindNextHigherPrime(int n) {
    if (n % 2 == 0) ++n;
    while (!IsPrime(n)) n += 2;
    return n;
}

int64_t FindNextHigherPrime(int64_t n) {
    if (n % 2 == 0) ++n;
    while (!IsPrime(n)) n += 2;
    return n;
}

int FindPrimeBiggerThan(int n) {
    // The last entry at or below n; the answer is the one after it.
    int i = FindByBisection_hv<int>(n, LargePrimeTable, NumLargePrimes_hv);
    // For 100 the bisection stops at 97 and the answer is 107; for 31 it is 37, as an exact match
    // still moves up. From the last entry on there is no successor, and the index test keeps the
    // read inside the table.
    return i + 1 >= NumLargePrimes_hv ? INT_MAX : LargePrimeTable[i + 1];
}

// ---- Swaps and comparisons -------------------------------------------------

void SwapShorts_hv(void* a, void* b, int) {
    // Copying through a local by memcpy asks no alignment of the elements. The middle copy is
    // memmove because a shuffle or sort may swap an element with itself, where memcpy would be
    // undefined.
    int16_t t; std::memcpy(&t, a, 2); std::memmove(a, b, 2); std::memcpy(b, &t, 2);
}
void SwapInts_hv(void* a, void* b, int) {
    int32_t t; std::memcpy(&t, a, 4); std::memmove(a, b, 4); std::memcpy(b, &t, 4);
}
void SwapPtrs_hv(void* a, void* b, int) {
    int64_t t; std::memcpy(&t, a, 8); std::memmove(a, b, 8); std::memcpy(b, &t, 8);
}
void SwapFloats_hv(void* a, void* b, int size) { SwapInts_hv(a, b, size); }
void SwapDoubles_hv(void* a, void* b, int size) { SwapPtrs_hv(a, b, size); }

void SwapBig_hv(void* a, void* b, int size) {
    // Equal pointers must leave here, since the memcpy between the blocks requires that they do
    // not overlap. Two different pointers must therefore name fully separate blocks.
    if (size <= 0 || a == b) return;
    unsigned char stackBuf[400];
    unsigned char* tmp = size <= (int)sizeof stackBuf ? stackBuf : new unsigned char[(size_t)size];
    std::memcpy(tmp, a, (size_t)size);
    std::memcpy(a, b, (size_t)size);
    std::memcpy(b, tmp, (size_t)size);
    // Only a heap buffer is released; tmp still equals stackBuf when the block fitted on the
    // stack.
    if (tmp != stackBuf) delete[] tmp;
}

// The choice rests on size alone, so an 8-byte struct is swapped by SwapPtrs_hv. The swaps shown
// here move raw bytes and run no constructors, which suits only trivially copyable elements.
SwapFunc_hv GetSwapFunc_hv(int size) {
    switch (size) {
    case 2: return SwapShorts_hv;
    case 4: return SwapInts_hv;
    case 8: return SwapPtrs_hv;
    default: return size < 25 ? SwapOther_hv : SwapBig_hv;
    }
}

int TestInts_hv(const void* a, const void* b) {
    int x = *(const int*)a, y = *(const int*)b;
    // Compares instead of returning x - y, which would overflow for pairs such as INT_MIN and 1.
    return x > y ? 1 : x == y ? 0 : -1;
}
int TestFloats_hv(const void* a, const void* b) {
    float x = *(const float*)a, y = *(const float*)b;
    return x > y ? 1 : x == y ? 0 : -1;
}
int TestDoubles_hv(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x > y ? 1 : x == y ? 0 : -1;
}

// ---- Names, hexadecimal text and memory copies ----------------------------

char NextCharWrapped_hv(char ch) {
    // Lower case has to be tested first: its letters all lie above 'Y' and would otherwise turn
    // into 'A' on the next line.
    if (ch >= 'a' && ch <= 'z') return ch > 'y' ? 'a' : (char)(ch + 1);
    if (ch > 'Y') return 'A';
    return (char)(ch + 1);
}

// Value of a hexadecimal digit character; any other character counts as 0.
static int HexDigitValue(char c) {
    // Without the cast, characters from 0x80 up could become negative indexes where char is
    // signed.
    unsigned char u = (unsigned char)c;
    return u < sizeof AsciiToHexArr_hv ? AsciiToHexArr_hv[u] : 0;
}

int HexStrToBytes(unsigned char* out, const char* text, int n) {
    int i = 0;
    for (; i < n; ++i) {
        char hi = text[0];
        // The first character is checked before the second is read, so the scan does not pass the
        // NUL. A lone last digit is dropped: "4A7" with n = 2 stores 0x4A and returns 1.
        if (hi == 0 || text[1] == 0) return i;
        if (hi != '*') out[i] = (unsigned char)(HexDigitValue(hi) * 16 + HexDigitValue(text[1]));
        text += 2;
    }
    // The -1 comes after the work: all n bytes have been handled by then, and only the surplus
    // text is reported.
    return *text == 0 ? n : -1;
}

void* DupMem_hv(const void* block, size_t size) {
    // The marker pointers do not refer to data to copy, so they pass through; a caller must tell
    // them from real copies before it calls delete[].
    if (block == nullptr || block == NADDR || block == UNDEF_PTR) return const_cast<void*>(block);
    unsigned char* copy = new unsigned char[size ? size : 1];
    std::memcpy(copy, block, size);
    return copy;
}

void* DupMem_Big_hv(const void* block, int64_t size) {
    if (block == NADDR || block == UNDEF_PTR) return const_cast<void*>(block);
    if (block == nullptr) {
        // Since a null source still yields a block, a null result here means that the allocation
        // failed.
        void* fresh = xmallocf_hv(1);
        if (fresh) *(unsigned char*)fresh = 0;
        return fresh;
    }
    void* copy = xmallocf_hv(size > 0 ? size : 1);
    if (copy && size > 0) std::memcpy(copy, block, (size_t)size);
    return copy;
}

char* DupMemStrBig_hv(const char* text, int64_t len) {
    if (text == nullptr) return nullptr;
    const char* str = text;
    // Unlike the two copies above, this one does not accept the marker pointers.
    ASSERT_hv(str != NADDR && str != UNDEF_PTR);
    if (len < 0) len = 0;
    // Two zero bytes close an 8-bit text and also form the zero unit that ends a marked UTF-16
    // text of even length.
    char* copy = (char*)xmallocf_hv(len + 2);
    if (copy == nullptr) {
        newerr_mem_hv(-2836, (double)(len + 2), "to work with string starting '%.20s...'", text);
        return nullptr;
    }
    std::memcpy(copy, text, (size_t)len);
    copy[len] = 0;
    copy[len + 1] = 0;
    return copy;
}

// ---- Change ticker and shared author names ---------------------------------

int64_t MinTik = 0;
int64_t MaxTik = INT64_MAX;
static int64_t TickCounter = 0;

// The lock makes increment and read one step, so two threads cannot receive the same tick.
// Counting up before returning keeps the first tick above MinTik.
int64_t NextTik_hv() {
    MutexLock_hv lock(NextTik_mutx);
    return ++TickCounter;
}

// Owns the shared strings and is guarded by AuthorNames_mutx. The pointers handed out stay valid
// until InitUtils_hv(false) frees them.
static vec_hv<char*> AuthorNames;

// The argument must not be used after the call, only the result, because the string may have been
// deleted. The result belongs to the table and must not be freed by the caller.
char* CommonizeAuthor_hv(char* name) {
    if (name == nullptr) return nullptr;
    if (name[0] == 0) { delete[] name; return nullptr; }
    MutexLock_hv lock(AuthorNames_mutx);
    int i = LookupStr_hv(name, AuthorNames.arr, AuthorNames.num(), 0);
    if (i >= 0) {
        char* stored = AuthorNames[i];
        // A name that is already the shared copy may be passed in again; deleting it would leave a
        // dangling entry in the table.
        if (stored != name) delete[] name;
        return stored;
    }
    AuthorNames.add(name);
    return name;
}

int NumAuthorNames_hv() {
    MutexLock_hv lock(AuthorNames_mutx);
    return AuthorNames.num();
}

// Zero means not measured yet. Relaxed order is enough because no other data depends on this
// value; threads that arrive together may each measure, and the last store stays.
static std::atomic<float> MultiplyFloatsTime{0.0f};

float GetTimeToMultiplyFloats_hv() {
    float cached = MultiplyFloatsTime.load(std::memory_order_relaxed);
    if (cached != 0) return cached;
    int64_t start = GetMillisecTicks_fc_hv(), now;
    double count = 0;
    do {
        now = GetMillisecTicks_fc_hv();
        count += 100;
    } while (now - start < 40);
    // At least 40 ms have passed when the loop ends, so the result is above zero and is not
    // mistaken for the unmeasured state.
    float value = (float)((double)(now - start) / 1000.0 / count);
    MultiplyFloatsTime.store(value, std::memory_order_relaxed);
    return value;
}

// ---- Base57 text -----------------------------------------------------------

// The 57 digits: decimal digits, then upper- and lower-case letters, leaving
// out '0', 'O', 'I', 'l' and 'S', which a reader folds onto 'o', '1' and '5'.
static const char Base57Alphabet[58] =
    "o123456789ABCDEFGHJKLMNPQRTUVWXYZabcdefghijkmnpqrstuvwxyz";
static_assert(sizeof Base57Alphabet == 58);

// Digits needed for a last group of 0 to 7 bytes: the smallest d with 57^d >= 256^k. Two digits
// give 3249 values, enough for one byte; three bytes need five digits, since 57^4 is 10,556,001
// and 256^3 is 16,777,216. A full group of 8 bytes takes 11.
static const int DigitsForTailBytes[8] = {0, 2, 3, 5, 6, 7, 9, 10};
// The inverse of the table above. Tails of 1, 4 and 8 digits are not produced by the encoder but
// still have an entry, so that any length can be sized.
static const int BytesForTailDigits[11] = {0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7};

// Value of each character as a Base57 digit, or -1 when it is not allowed.
struct Base57Values {
    signed char v[256];
    Base57Values() {
        // Filling with the byte 0xFF makes each signed entry -1, so whatever is not set below
        // counts as not allowed.
        std::memset(v, -1, sizeof v);
        for (int i = 0; i < 57; ++i) v[(unsigned char)Base57Alphabet[i]] = (signed char)i;
        v[(unsigned char)'0'] = v[(unsigned char)'O'] = 0;
        v[(unsigned char)'I'] = v[(unsigned char)'l'] = 1;
        v[(unsigned char)'S'] = 5;
    }
};
// Filled by a constructor during static initialisation, so initialisers of globals in other source
// files should not rely on decoding.
static const Base57Values Base57Value;

int NumBase57DigitsForNBytes(int n) {
    if (n <= 0) return 0;
    // Ten bytes are one full group and a tail of two: 11 + 3 = 14 digits. The function below turns
    // 14 back into 8 + 2 = 10.
    return 11 * (n / 8) + DigitsForTailBytes[n % 8];
}

int NumBytesEncodedByBase57Digits(int k) {
    if (k <= 0) return 0;
    return 8 * (k / 11) + BytesForTailDigits[k % 11];
}

int EncodeBase57(char* out, int outSize, const unsigned char* bytes, int n, bool terminate) {
    if (n < 0) n = 0;
    int numDigits = NumBase57DigitsForNBytes(n);
    if (out == nullptr || outSize < numDigits + (terminate ? 1 : 0)) return -1;
    char* p = out;
    for (int at = 0; at < n; at += 8) {
        int k = n - at < 8 ? n - at : 8;
        uint64_t m = 0;
        // The first byte is the least significant, whatever the processor's byte order. Bytes 01
        // 02 give 0x0201 = 513.
        for (int j = k - 1; j >= 0; --j) m = (m << 8) | bytes[at + j];
        int d = k == 8 ? 11 : DigitsForTailBytes[k];
        // Digits are filled from the right, so the most significant comes first. 513 in three
        // digits is 0, 9, 0 and is written "o9o".
        for (int j = d - 1; j >= 0; --j) {
            p[j] = Base57Alphabet[m % 57];
            m /= 57;
        }
        // Holds because the digit count was chosen so that 57^d covers every value of k bytes.
        ASSERT_hv(m == 0);
        p += d;
    }
    int len = (int)(p - out);
    if (terminate) *p = 0;
    ASSERT_hv(len == NumBase57DigitsForNBytes(n));
    ASSERT_hv(n == NumBytesEncodedByBase57Digits(len));
    // Read the text back: the writer and the reader must agree.
    if (n > 0) {
        unsigned char* check = new unsigned char[(size_t)n];
        int numBack = 0;
        rept_hv* r = DecodeBase57(check, n, out, len, &numBack);
        bool same = r == nullptr && numBack == n && std::memcmp(check, bytes, (size_t)n) == 0;
        delete[] check;
        ASSERT_hv(same);
    }
    return len;
}

rept_hv* DecodeBase57(unsigned char* out, int outSize, const char* text, int len, int* numBytes) {
    if (numBytes) *numBytes = 0;
    // Null is read as empty text, giving zero bytes and no error.
    if (text == nullptr) len = 0;
    else if (len < 0) len = (int)std::strlen(text);
    int need = NumBytesEncodedByBase57Digits(len);
    ASSERT_hv(outSize >= need);
    int n = 0;
    for (int at = 0; at < len; at += 11) {
        int d = len - at < 11 ? len - at : 11;
        uint64_t m = 0;
        for (int j = 0; j < d; ++j) {
            unsigned char c = (unsigned char)text[at + j];
            int v = Base57Value.v[c];
            // On this return *numBytes is still 0, although earlier groups may already have been
            // written to out.
            if (v < 0)
                return newerrwait_hv(-3777, "character '%s' (at position %d) is not allowed in a base57 string",
                                     CharNamesArr_hv[c], at + j);
            // Eleven digits can exceed 64 bits, in which case the unsigned value wraps. In a tail
            // the bits above its k bytes are dropped: "zz" is 56 * 57 + 56 = 3248 = 0xCB0 and
            // yields the byte 0xB0.
            m = m * 57 + (uint64_t)v;
        }
        int k = d == 11 ? 8 : BytesForTailDigits[d];
        for (int j = 0; j < k; ++j) {
            // Lowest byte first, mirroring how the encoder gathered them.
            out[n++] = (unsigned char)(m & 0xFF);
            m >>= 8;
        }
    }
    ASSERT_hv(n == need);
    if (numBytes) *numBytes = n;
    return nullptr;
}

// ---- Units of measure ------------------------------------------------------

UnitsMeasure_hv* StateUnits = nullptr;

const char* UnitsMeasure_hv::toString() const {
    return text[0] == ' ' ? text + 1 : text;
}

const char* UnitsMeasure_hv::toStringSpace() const { return text; }

const char* UnitsMeasure_hv::toString(const UnitsMeasure_hv* units) {
    return units ? units->toString() : "";
}

const char* UnitsMeasure_hv::toStringSpace(const UnitsMeasure_hv* units) {
    return units ? units->toStringSpace() : "";
}

// Equivalence is identity of the pointers, so two nulls match and a separate object with equal
// contents does not. The outputs are set to the neutral 1 and 0 even when the answer is false.
bool UnitsMeasure_hv::IsEquiv(const UnitsMeasure_hv* a, const UnitsMeasure_hv* b,
                              double* factor, double* offset) {
    if (factor) *factor = 1.0;
    if (offset) *offset = 0.0;
    return a == b;
}

bool UnitsMeasure_hv::Equals(const UnitsMeasure_hv* a, const UnitsMeasure_hv* b) {
    double factor, offset;
    return IsEquiv(a, b, &factor, &offset) && factor == 1.0 && offset == 0.0;
}

// Deletes the object itself, so it must have come from new and must not be touched afterwards.
void UnitsMeasure_hv::free_() {
    if (this != StateUnits) delete this;
}

void UnitsMeasure_hv::free_(UnitsMeasure_hv* units) {
    if (units) units->free_();
}

// Pairs with free_: the shared StateUnits is returned uncopied and free_ leaves it alone, so a
// caller can treat each clone as its own.
UnitsMeasure_hv* UnitsMeasure_hv::clone(const UnitsMeasure_hv* units) {
    if (units == nullptr || units == StateUnits) return const_cast<UnitsMeasure_hv*>(units);
    return units->clone();
}

UnitsMeasure_hv* UnitsMeasure_hv::clone() const {
    if (this == StateUnits) return const_cast<UnitsMeasure_hv*>(this);
    UnitsMeasure_hv* copy = new UnitsMeasure_hv;
    copy->factor = factor;
    copy->offset = offset;
    std::memcpy(copy->text, text, sizeof text);
    return copy;
}

// ---- Start-up and close ----------------------------------------------------

extern "C" {
// C linkage and default visibility keep these names unmangled and exported, so that a host can
// find them even in a library built with hidden symbols.
__attribute__((visibility("default"))) int CpuHasMMX_hv = -1;
__attribute__((visibility("default"))) int CpuHasSSE2_hv = -1;
__attribute__((visibility("default"))) int CpuHasHyper_hv = -1;
__attribute__((visibility("default"))) int CpuHasSSSE3_hv = -1;
__attribute__((visibility("default"))) int CpuHasAESNI_hv = -1;
__attribute__((visibility("default"))) int CpuHasCLMUL_hv = -1;
__attribute__((visibility("default"))) int CpuHasRand_hv = -1;
__attribute__((visibility("default"))) int CpuHypervisor_hv = -1;
__attribute__((visibility("default"))) int CpuIs64Bit_hv = 1;
}

int InitUtils_hv(bool start, Enviro_hv*) {
    if (start) return 0;
    MutexLock_hv lock(AuthorNames_mutx);
    // The strings go first, since freeArr drops the pointers to them. Names obtained from
    // CommonizeAuthor_hv are invalid from here on.
    for (char* name : AuthorNames) delete[] name;
    AuthorNames.freeArr();
    return 0;
}

int InitMeasureUnits_hv(bool start) {
    if (start) {
        // A repeated start keeps the existing object, so pointers already handed out remain good.
        if (StateUnits == nullptr) {
            StateUnits = new UnitsMeasure_hv;
            Snprintf8_hv(StateUnits->text, sizeof StateUnits->text, " %s", "state");
        }
    } else {
        // Deleted directly because free_ refuses this object. Resetting the pointer lets a later
        // start make a new one.
        delete StateUnits;
        StateUnits = nullptr;
    }
    return 0;
}

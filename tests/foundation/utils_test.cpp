// General utilities: primes and the prime table, swaps and comparisons,
// generated name letters, hexadecimal and Base57 text, memory copies, the
// change ticker, shared author names and units of measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/library_fixture.h"
#include "core/memory.h"
#include "foundation/strarray.h"
#include "foundation/utils.h"

namespace {

// Calls the foundation helpers directly and checks them against fixed values, or against
// properties such as a round trip or a strict order. Tests that need the library running use the
// suite fixture, and the rest are plain. The tick counter and the author table outlive a single
// test, so those tests compare with a value read at their start instead of an absolute number. The
// copy, author and unit tests also fix who frees a result, and with which call.
class UtilsTest : public LibrarySuiteTest {};

TEST(Utils, PrimeTable) {
    EXPECT_EQ(LargePrimeTable[0], 31);
    EXPECT_EQ(LargePrimeTable[30], 599);
    EXPECT_EQ(LargePrimeTable[NumLargePrimes_hv - 5], 1409316217);
    EXPECT_EQ(LargePrimeTable[NumLargePrimes_hv - 1], 2063379911);
    // Each entry must be an odd prime between 1.02 and 1.2 times the one before, so the table
    // climbs strictly and in roughly geometric steps. The tightest early step is 37 / 31 = 1.19.
    for (int i = 0; i < NumLargePrimes_hv; ++i) {
        EXPECT_TRUE(IsPrime((int64_t)LargePrimeTable[i])) << LargePrimeTable[i];
        if (i > 0) {
            double step = (double)LargePrimeTable[i] / LargePrimeTable[i - 1];
            EXPECT_GT(step, 1.02) << i;
            EXPECT_LT(step, 1.2) << i;
        }
    }
    // The answer comes from the table, not from the next prime: 599 gives 647 although 601 is
    // prime. Anything below 31 gives the first entry. From the last entry upwards the answer is
    // INT_MAX, even for INT_MAX itself, so there the result is not strictly bigger.
    const std::pair<int, int> bigger[] = {{0, 31}, {-5, 31}, {30, 31}, {31, 37}, {93, 97},
                                          {599, 647}, {2063379910, 2063379911},
                                          {2063379911, INT_MAX}, {INT_MAX, INT_MAX}};
    for (auto [n, p] : bigger) EXPECT_EQ(FindPrimeBiggerThan(n), p) << n;
}

TEST(Utils, PrimeTests) {
    // The function reports odd primes only: 2 reads as false, like 0, 1 and negatives. INT_MAX
    // checks that trial divisors don't overflow near the top of the range.
    const std::pair<int, bool> primes[] = {{2, false}, {3, true}, {9, false}, {1, false}, {0, false},
                                           {-7, false}, {25, false}, {97, true}, {INT_MAX, true}};
    for (auto [n, p] : primes) EXPECT_EQ(IsPrime(n), p) << n;
    // These values need the 64-bit overload. Cut to 32 bits, 4294967311 would become 15 and read
    // as not prime.
    EXPECT_TRUE(IsPrime((int64_t)4294967311LL));
    EXPECT_FALSE(IsPrime((int64_t)4294967297LL));      // 641 x 6700417
    EXPECT_FALSE(IsPrime((int64_t)4294967296LL));
    // The search includes its argument, so 11 gives 11. Since 2 is not reported as prime, 2 gives
    // 3.
    EXPECT_EQ(FindNextHigherPrime(8), 11);
    EXPECT_EQ(FindNextHigherPrime(2), 3);
    EXPECT_EQ(FindNextHigherPrime(11), 11);
    // The start is 2^31, one past INT_MAX, so the search has to run in 64 bits.
    EXPECT_EQ(FindNextHigherPrime((int64_t)2147483648LL), 2147483659LL);
}

TEST(Utils, SwapsAndComparisons) {
    // Sizes 2, 4 and 8 have swaps of their own, and from 25 bytes up the big swap takes over.
    // Everything else up to 24 goes to the general one.
    const std::pair<int, SwapFunc_hv> sizes[] = {{2, SwapShorts_hv}, {4, SwapInts_hv}, {8, SwapPtrs_hv},
                                                 {25, SwapBig_hv}, {500, SwapBig_hv}};
    for (auto [size, f] : sizes) EXPECT_EQ(GetSwapFunc_hv(size), f) << size;
    for (int size : {1, 3, 12, 24}) EXPECT_EQ(GetSwapFunc_hv(size), SwapOther_hv) << size;

    for (int size : {1, 3, 12, 24, 25, 399, 400, 401, 500}) {
        std::vector<unsigned char> a(size), b(size);
        // The two patterns differ in every byte: i and 255 - i have opposite parity, also after
        // wrapping at 256. A byte that was not swapped therefore shows up at any position.
        for (int i = 0; i < size; ++i) { a[i] = (unsigned char)i; b[i] = (unsigned char)(255 - i); }
        auto a0 = a, b0 = b;
        GetSwapFunc_hv(size)(a.data(), b.data(), size);
        EXPECT_EQ(a, b0) << size;
        EXPECT_EQ(b, a0) << size;
    }
    double x = 1.5, y = -2;
    SwapDoubles_hv(&x, &y, 8);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, 1.5);

    // A NaN on either side gives -1, so exchanging the arguments does not flip the sign as it does
    // for ordinary numbers.
    double nan = std::nan(""), one = 1;
    EXPECT_EQ(TestDoubles_hv(&one, &nan), -1);
    EXPECT_EQ(TestDoubles_hv(&nan, &one), -1);
    EXPECT_EQ(TestDoubles_hv(&one, &one), 0);
    int i3 = 3, i2 = 2;
    EXPECT_EQ(TestInts_hv(&i3, &i2), 1);
    float f1 = 1, f2 = 2;
    EXPECT_EQ(TestFloats_hv(&f1, &f2), -1);
}

TEST(Utils, NextCharWrapped) {
    // Only the two letter ranges wrap. '9' simply moves on to ':', while '_' goes to 'A' instead
    // of the next character code.
    const std::pair<char, char> cases[] = {{'z', 'a'}, {'Z', 'A'}, {'y', 'z'}, {'9', ':'},
                                           {'a', 'b'}, {'Y', 'Z'}, {'_', 'A'}};
    for (auto [in, out] : cases) EXPECT_EQ(NextCharWrapped_hv(in), out) << in;
}

TEST(Utils, HexTextToBytes) {
    // The last argument is the room in bytes and the result is the number of bytes read. Spare
    // room is fine (3 offered, 2 used), but three pairs for a room of 2 give -1.
    unsigned char out[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(HexStrToBytes(out, "0aFF", 2), 2);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(HexStrToBytes(out, "0aFF", 3), 2);
    EXPECT_EQ(HexStrToBytes(out, "0aFF00", 2), -1);
    out[1] = 0x77;
    EXPECT_EQ(HexStrToBytes(out, "01**03", 3), 3);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x77);      // "**" leaves the byte as it was
    EXPECT_EQ(out[2], 0x03);
    EXPECT_EQ(HexStrToBytes(out, "1", 2), 0);    // half a pair is no byte
}

TEST_F(UtilsTest, MemoryCopies) {
    // Null and the two marker pointers come back as they are, because there is no block behind
    // them to read.
    EXPECT_EQ(DupMem_hv(nullptr, 4), nullptr);
    EXPECT_EQ(DupMem_hv(NADDR, 4), NADDR);
    EXPECT_EQ(DupMem_hv(UNDEF_PTR, 4), UNDEF_PTR);
    // The zero in the middle shows that the copy goes by length and does not stop as a string copy
    // would.
    const char block[5] = {1, 2, 0, 4, 5};
    unsigned char* c = (unsigned char*)DupMem_hv(block, 5);
    EXPECT_EQ(std::memcmp(c, block, 5), 0);
    delete[] c;

    // Blocks from the big variants go back through xfree_hv, whereas DupMem_hv results are
    // released with delete[]. The two must not be mixed.
    void* big = DupMem_Big_hv(block, 5);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(std::memcmp(big, block, 5), 0);
    xfree_hv(big);
    // Here a null source still yields a block of the requested size, unlike DupMem_hv, which
    // returns null.
    void* fresh = DupMem_Big_hv(nullptr, 100);
    ASSERT_NE(fresh, nullptr);
    xfree_hv(fresh);
    EXPECT_EQ(DupMem_Big_hv(NADDR, 1), NADDR);

    // Only 3 of the 6 characters are copied, and at least two zero bytes follow them.
    char* s = DupMemStrBig_hv("abcdef", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::memcmp(s, "abc\0\0", 5), 0);
    xfree_hv(s);
    EXPECT_EQ(DupMemStrBig_hv(nullptr, 3), nullptr);
    // Null is passed through, but the marker pointer is refused with a thrown report.
    EXPECT_THROW(DupMemStrBig_hv((const char*)NADDR, 3), rept_hv*);
}

TEST(Utils, ChangeTickerIsDistinctAcrossThreads) {
    // The tick b is a + 1 only while nobody else draws ticks, so this check has to come before the
    // threads start.
    int64_t a = NextTik_hv(), b = NextTik_hv();
    EXPECT_GT(a, MinTik);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(MaxTik, INT64_MAX);

    // The outer vector has its final size before any thread holds a reference into it. Each thread
    // appends to its own list, which leaves the ticker as the only thing they share.
    std::vector<std::vector<int64_t>> got(4);
    std::vector<std::thread> threads;
    for (auto& g : got)
        threads.emplace_back([&g] { for (int i = 0; i < 1000; ++i) g.push_back(NextTik_hv()); });
    for (auto& t : threads) t.join();
    std::vector<int64_t> all;
    for (auto& g : got) {
        for (size_t i = 1; i < g.size(); ++i) EXPECT_LT(g[i - 1], g[i]);
        all.insert(all.end(), g.begin(), g.end());
    }
    // After sorting, a tick handed out twice would stand next to its twin, so one pass over the
    // 4000 values finds any duplicate.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_GT(all.front(), b);
}

TEST_F(UtilsTest, AuthorNamesAreShared) {
    EXPECT_EQ(CommonizeAuthor_hv(nullptr), nullptr);
    EXPECT_EQ(CommonizeAuthor_hv(NewCopy("")), nullptr);     // freed (the leak checker sees it)
    // Names may already be in the table, so the count is compared with this starting value. Three
    // calls add two names, since the second "A. Author" finds the first.
    int before = NumAuthorNames_hv();
    char* first = CommonizeAuthor_hv(NewCopy("A. Author"));
    char* second = CommonizeAuthor_hv(NewCopy("A. Author"));  // the second copy is freed
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "A. Author");
    char* other = CommonizeAuthor_hv(NewCopy("B. Writer"));
    EXPECT_NE(other, first);
    EXPECT_EQ(NumAuthorNames_hv(), before + 2);
}

TEST_F(UtilsTest, Base57RoundTrips) {
    // Eight bytes take 11 digits, because 57^11 is just above 2^64. A remainder takes its own
    // short group: 9 bytes need 11 + 2 = 13 digits, and 17 need 22 + 2 = 24.
    const std::pair<int, int> digits[] = {{0, 0}, {1, 2}, {2, 3}, {3, 5}, {4, 6}, {5, 7},
                                          {6, 9}, {7, 10}, {8, 11}, {9, 13}, {16, 22}, {17, 24}};
    for (auto [n, k] : digits) {
        EXPECT_EQ(NumBase57DigitsForNBytes(n), k) << n;
        EXPECT_EQ(NumBytesEncodedByBase57Digits(k), n) << k;
    }
    // Lengths an encoder never writes read like the next one up.
    const std::pair<int, int> oddLengths[] = {{1, 1}, {4, 3}, {8, 6}, {12, 9}};
    // For example, 12 digits are a full group of 11 plus one, and read like 13 digits: 8 + 1 = 9
    // bytes.
    for (auto [k, n] : oddLengths) EXPECT_EQ(NumBytesEncodedByBase57Digits(k), n) << k;

    std::mt19937 rng(99);
    for (int n = 0; n <= 40; ++n) {
        std::vector<unsigned char> bytes(n);
        for (auto& b : bytes) b = (unsigned char)rng();
        if (n == 8) std::fill(bytes.begin(), bytes.end(), 0xFF);    // the largest group
        char text[64];
        int len = EncodeBase57(text, sizeof text, bytes.data(), n, true);
        ASSERT_EQ(len, NumBase57DigitsForNBytes(n));
        EXPECT_EQ(std::strlen(text), (size_t)len);
        for (const char* p = text; *p; ++p) EXPECT_EQ(std::strchr("0OIlS", *p), nullptr) << text;
        // The extra byte keeps the buffer non-empty for n = 0. The length -1 below makes the
        // decoder stop at the terminator.
        std::vector<unsigned char> back(n + 1);
        int got = -1;
        EXPECT_EQ(DecodeBase57(back.data(), n + 1, text, -1, &got), nullptr);
        EXPECT_EQ(got, n);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin())) << n;
    }

    // Eight bytes need 11 digits, so a room of 5 is refused with -1.
    char small[5];
    unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(EncodeBase57(small, sizeof small, eight, 8, true), -1);
}

TEST_F(UtilsTest, Base57ReadsLookAlikesAndRefusesOthers) {
    // 'o', '1' and '5' are the digits 0, 1 and 5; their look-alikes read the same.
    const std::pair<const char*, const char*> texts[] = {
        {"o15o15o15o1", "0IS0lSOISOl"}, {"oo", "00"}, {"11", "Il"}, {"55", "SS"}, {"o1o", "OIO"}};
    for (auto [digits, look] : texts) {
        int len = (int)std::strlen(digits), n1 = 0, n2 = 0;
        // Both buffers start zeroed because all 16 bytes are compared, including those past the
        // decoded ones.
        unsigned char a[16] = {0}, b[16] = {0};
        ASSERT_EQ(DecodeBase57(a, 16, digits, -1, &n1), nullptr) << digits;
        ASSERT_EQ(DecodeBase57(b, 16, look, len, &n2), nullptr) << look;
        EXPECT_EQ(n1, NumBytesEncodedByBase57Digits(len));
        EXPECT_EQ(n1, n2);
        EXPECT_EQ(std::memcmp(a, b, 16), 0) << look;
    }

    unsigned char bytes[16], back[16];
    for (int i = 0; i < 16; ++i) bytes[i] = (unsigned char)(i * 37);
    char text[32];
    ASSERT_EQ(EncodeBase57(text, sizeof text, bytes, 16, true), 22);
    std::string bad = text;
    bad[4] = '#';
    // Positions count from 0, so the replaced bad[4] is reported as position 4. The byte count is
    // optional and may be null.
    rept_hv* r = DecodeBase57(back, 16, bad.c_str(), -1, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3777);
    EXPECT_NE(std::strstr(r->mesg, "(at position 4) is not allowed in a base57 string"), nullptr) << r->mesg;
}

TEST_F(UtilsTest, UnitsOfMeasure) {
    ASSERT_NE(StateUnits, nullptr);
    EXPECT_STREQ(StateUnits->toString(), "state");
    EXPECT_STREQ(StateUnits->toStringSpace(), " state");
    // The static forms accept null and give an empty text, without the leading space.
    EXPECT_STREQ(UnitsMeasure_hv::toString(nullptr), "");
    EXPECT_STREQ(UnitsMeasure_hv::toStringSpace(nullptr), "");
    // StateUnits is one shared object and clones to itself; other units get a new object that must
    // be freed separately.
    EXPECT_EQ(UnitsMeasure_hv::clone(StateUnits), StateUnits);
    EXPECT_EQ(StateUnits->clone(), StateUnits);
    EXPECT_EQ(UnitsMeasure_hv::clone(nullptr), nullptr);

    UnitsMeasure_hv* a = new UnitsMeasure_hv;
    a->factor = 2.5;
    a->offset = 1;
    UnitsMeasure_hv* b = UnitsMeasure_hv::clone(a);
    ASSERT_NE(b, a);
    EXPECT_EQ(b->factor, 2.5);
    EXPECT_EQ(b->offset, 1);
    EXPECT_STREQ(b->toString(), "");
    // A clone with the same factor and offset is not Equal to its source; the same object, or null
    // with null, is.
    EXPECT_FALSE(UnitsMeasure_hv::Equals(a, b));
    EXPECT_TRUE(UnitsMeasure_hv::Equals(a, a));
    EXPECT_TRUE(UnitsMeasure_hv::Equals(nullptr, nullptr));
    // Even when the answer is false, the outputs are set to factor 1 and offset 0, overwriting the
    // 0 and 5 placed here.
    double f = 0, o = 5;
    EXPECT_FALSE(UnitsMeasure_hv::IsEquiv(a, nullptr, &f, &o));
    EXPECT_EQ(f, 1);
    EXPECT_EQ(o, 0);

    StateUnits->free_();                    // never freed by its users
    UnitsMeasure_hv::free_(nullptr);
    EXPECT_STREQ(StateUnits->toString(), "state");
    a->free_();
    UnitsMeasure_hv::free_(b);
}

TEST(Utils, FloatMultiplyTimeIsMeasuredOnce) {
    float t = GetTimeToMultiplyFloats_hv();
    EXPECT_GT(t, 0.0f);
    // Exact equality of two floats is intended: the second call must return the stored figure,
    // since a new measurement would hardly repeat it.
    EXPECT_EQ(GetTimeToMultiplyFloats_hv(), t);
}

}  // namespace

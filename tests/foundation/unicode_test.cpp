// Character encodings and Unicode conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/unicode.h"

namespace {

// One row for GetNextChar_hv: the input bytes, the character expected and how many bytes the
// position must move.
struct DecodeCase {
    std::vector<unsigned char> bytes;   // a NUL is appended
    char32_t cp;
    int advance;
};

// A malformed sequence yields a single U+FFFD, but the distance moved depends on its kind. A run
// of stray continuation bytes is consumed whole, so 80 80 41 moves 2, whereas a surrogate or an
// over-long three-byte form moves 1 and leaves its continuation bytes for the next call.
TEST(Utf8Decode, WellFormedAndMalformedSequences) {
    const DecodeCase cases[] = {
        {{0x41}, 0x41, 1},
        {{0xC3, 0xA9}, 0xE9, 2},
        {{0xE2, 0x82, 0xAC}, 0x20AC, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
        {{0xF4, 0x8F, 0xBF, 0xBF}, 0x10FFFF, 4},
        {{}, 0, 0},                                   // at the terminator the position stays
        // Malformed: each gives U+FFFD.
        {{0x80, 0x80, 0x41}, 0xFFFD, 2},              // stray continuation bytes
        {{0xC3}, 0xFFFD, 1},                          // truncated by the terminator
        {{0xC3, 0x41}, 0xFFFD, 1},                    // truncated by an ASCII byte
        {{0xE2, 0x82}, 0xFFFD, 2},
        {{0xC0, 0x80}, 0xFFFD, 2},                    // over-long NUL
        {{0xC1, 0xBF}, 0xFFFD, 2},                    // over-long
        {{0xE0, 0x80, 0x80}, 0xFFFD, 1},              // over-long three-byte form
        {{0xF0, 0x80, 0x80, 0x80}, 0xFFFD, 1},        // over-long four-byte form
        {{0xED, 0xA0, 0x80}, 0xFFFD, 1},              // surrogate U+D800
        {{0xF4, 0x90, 0x80, 0x80}, 0xFFFD, 1},        // above U+10FFFF
        {{0xF8, 0x88, 0x80}, 0xFFFD, 3},              // no such lead byte
    };
    for (const DecodeCase& c : cases) {
        std::vector<char> text(c.bytes.begin(), c.bytes.end());
        // Sequences cut short rely on this NUL: for E2 82 the decoder meets it where the third
        // byte belongs and must stop on it, 2 bytes in, never stepping over the end of the text.
        text.push_back(0);
        const char* p = text.data();
        EXPECT_EQ((uint32_t)GetNextChar_hv(p), (uint32_t)c.cp) << "case with " << c.bytes.size() << " bytes";
        EXPECT_EQ(p - text.data(), c.advance);
        // The overload taking an index has to agree with the pointer form in both character and
        // distance.
        int pos = 0;
        EXPECT_EQ((uint32_t)GetNextChar_hv(text.data(), pos), (uint32_t)c.cp);
        EXPECT_EQ(pos, c.advance);
    }
}

TEST(Utf8Encode, RoundTripsEveryScalarValue) {
    char buf[8];
    // Zero is left out because the decoder does not move at a terminator, so `q` would not reach
    // `p`. U+FFFD is included, which means that a decoded U+FFFD alone does not prove the input
    // malformed.
    for (char32_t cp = 1; cp < 0x110000; ++cp) {
        // Surrogates are not scalar values, and the decoder answers their three-byte form with
        // U+FFFD, so they could not come back unchanged.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char* p = buf;
        int n = PutNextChar_hv(p, cp);
        // ASSERT rather than EXPECT ends the test at the first mismatch instead of reporting up to
        // a million of them.
        ASSERT_EQ(n, NumBytesInUtf8_hv(cp));
        ASSERT_EQ(p - buf, n);
        *p = 0;
        const char* q = buf;
        ASSERT_EQ((uint32_t)GetNextChar_hv(q), (uint32_t)cp);
        ASSERT_EQ(q, p);
    }
    char* p = buf;
    // Beyond U+10FFFF nothing is stored: the count is 0 and the pointer stays where it was.
    EXPECT_EQ(PutNextChar_hv(p, 0x110000), 0);
    EXPECT_EQ(p, buf);
    p = buf;
    PutNextChar_hv(p, 0x1F600);
    EXPECT_EQ(std::string(buf, 4), "\xF0\x9F\x98\x80");
}

TEST(Utf16ToUtf8, CountedConversionResults) {
    char out[16];
    const char16_t euro[] = {0x20AC};
    // The euro sign needs 3 bytes, so room for 2 fails and room for 3 is enough. No space for a
    // terminator is asked for, which is why the buffer is zeroed before the string comparisons
    // below.
    EXPECT_EQ(ToUtf8FromUtf16_hv(out, 2, euro, 1), RET_ROOM_EXHAUSTED);
    EXPECT_EQ(ToUtf8FromUtf16_hv(out, 3, euro, 1), RET_DONE);
    const char16_t high[] = {0xD83D};
    // A high surrogate as the last unit gets its own result, because the low half could still
    // follow in another piece. When a different unit follows, as in `lone`, it is encoded by
    // itself as the three bytes ED A0 BD.
    EXPECT_EQ(ToUtf8FromUtf16_hv(out, 16, high, 1), RET_HIGH_SURROGATE_AT_END);
    const char16_t lone[] = {0xD83D, 0x0041};
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(ToUtf8FromUtf16_hv(out, 16, lone, 2), RET_DONE);
    EXPECT_STREQ(out, "\xED\xA0\xBD" "A");
    const char16_t pair[] = {0xD83D, 0xDE00};
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(ToUtf8FromUtf16_hv(out, 16, pair, 2), RET_DONE);
    EXPECT_STREQ(out, "\xF0\x9F\x98\x80");

    const char16_t boms[] = {0xFEFF, 0xFEFF, u'a', 0};
    // Both leading marks are dropped, and the count returned leaves out the NUL.
    EXPECT_EQ(To_Utf8_From_Utf16_hv(out, boms), 1);
    EXPECT_STREQ(out, "a");
    const char16_t mixed[] = {u'x', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xD83D, 0};
    // One term per character: x, é, the euro sign, the surrogate pair and the lone high surrogate.
    // This zero-terminated form encodes that last unit in 3 bytes rather than reporting it. The 13
    // bytes and a NUL fit the 16 of `out`.
    EXPECT_EQ(To_Utf8_From_Utf16_hv(out, mixed), 1 + 2 + 3 + 4 + 3);
    EXPECT_EQ(NumBytesInUtf8_hv(mixed), 13);
}

TEST(Utf16ToUtf8, SizedFormCutsAtWholeCharacters) {
    const char16_t text[] = {u'a', 0x20AC, u'b', 0};
    std::vector<char> exact(5);          // exactly the room for "a", the euro sign and the NUL
    // The room includes the NUL: 1 + 3 + 1 = 5, so 'b' is left out and 4 is returned.
    EXPECT_EQ(To_Utf8_From_Utf16_hv(exact.data(), (int)exact.size(), text), 4);
    EXPECT_STREQ(exact.data(), "a\xE2\x82\xAC");
    std::vector<char> small(3);
    // After 'a' and the NUL one byte is left, too little for the euro sign, so the result ends
    // before it instead of holding part of it.
    EXPECT_EQ(To_Utf8_From_Utf16_hv(small.data(), (int)small.size(), text), 1);
    EXPECT_STREQ(small.data(), "a");
}

// By these rows, 0 is plain ASCII or an empty block, 1 valid UTF-8 with some non-ASCII character,
// 2 and 3 UTF-16 marked FF FE and FE FF, and 4 any other 8-bit text. A NUL inside the block does
// not end the examination.
TEST(EncodingDetection, MarkersValidityAndEveryByteExamined) {
    struct Case { std::vector<unsigned char> bytes; int enc; } cases[] = {
        {{0xFF, 0xFE, 0x41, 0x00}, 2},
        {{0xFE, 0xFF, 0x00, 0x41}, 3},
        {{'a', 'b', 'c', 0, 'd', 'e'}, 0},
        {{0xC3, 0xA9, 'a', 'b', 'c'}, 1},
        {{'a', 0x80, 'b', 'c', 'd', 'e'}, 4},
        {{0x41, 0x80, 0x41}, 4},                       // a short block is examined too
        {{'a', 'b', 'c', 'd', 0x80}, 4},               // ... and so are the last three bytes
        {{'a', 'b', 'c', 'd', 0xC0, 0x80}, 4},         // over-long at the end
        {{'a', 'b', 0xEF, 0xBF, 0xBD, 'c'}, 4},        // an encoded U+FFFD counts as invalid
        {{'a', 'b', 'c', 'd', 0xE2, 0x82}, 1},         // cut short only by the end of the block
        {{'a', 'b', 'c', 'd', 0xE2, 0x41}, 4},
        {{}, 0},
    };
    for (const Case& c : cases) {
        // An exact-size heap copy lets the address checker catch any read past the block.
        std::vector<char> block(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(FindCharEncoding(block.data(), (int)block.size()), c.enc);
    }
}

// A leading FE FF makes the function swap the bytes of each unit in place, mark included, so 00 41
// becomes 41 00. Text without that mark and a null pointer are left alone. memcmp is needed
// because the result holds zero bytes.
TEST(ByteOrder, BigEndianBecomesLittleEndian) {
    char text[] = {(char)0xFE, (char)0xFF, 0x00, 0x41, 0x00, 0x00};
    FixUnicodeByteOrder_hv(text);
    const char want[] = {(char)0xFF, (char)0xFE, 0x41, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(text, want, 6), 0);
    char plain[] = "abc";
    FixUnicodeByteOrder_hv(plain);
    EXPECT_STREQ(plain, "abc");
    FixUnicodeByteOrder_hv(nullptr);
}

TEST(ToEightBit, ExactApproximateAndMarkedResults) {
    char out[32];
    const char16_t euro[] = {0xFEFF, u'A', 0x20AC, 0};
    // Without a substitute character, U+20AC comes out as the two letters "ac". With one, each
    // unit gives one substitute, so a surrogate pair turns into two.
    ToAsciiFromUnicodeApprox_hv(out, euro);
    EXPECT_STREQ(out, "Aac");
    ToAsciiFromUnicodeApprox_hv(out, euro, '?');
    EXPECT_STREQ(out, "A?");
    const char16_t pair[] = {u'x', 0xD83D, 0xDE00, 0};
    ToAsciiFromUnicodeApprox_hv(out, pair, '?');
    EXPECT_STREQ(out, "x??");
    // The form without approximation keeps the low byte of the unit, so 0x20AC becomes 0xAC.
    ToAsciiFromUnicode_hv(out, euro);
    EXPECT_STREQ(out, "A\xAC");

    char bounded[4];
    const char16_t longer[] = {u'a', u'b', u'c', u'd', u'e', 0};
    // The size includes the NUL, so 4 bytes take "abc" and the rest is cut off. A size of 0 cannot
    // hold even the NUL and throws.
    ToBytesFromUnicode(bounded, sizeof bounded, longer);
    EXPECT_STREQ(bounded, "abc");
    EXPECT_ANY_THROW(ToBytesFromUnicode(bounded, 0, longer));
    EXPECT_ANY_THROW(ToAsciiFromUnicode_hv(nullptr, longer));

    const char16_t ab[] = {0xFEFF, u'a', u'b', 0};
    // The form of the result depends on the content: pure ASCII loses its mark and becomes plain
    // 8-bit text, while é, though it would fit a byte, makes the whole text marked UTF-16. Either
    // way the caller frees the array with delete[].
    char* s = NewStr8FromUnicode_hv(ab);
    EXPECT_STREQ(s, "ab");
    delete[] s;
    const char16_t ae[] = {u'a', 0xE9, 0};
    s = NewStr8FromUnicode_hv(ae);
    const char want[] = {(char)0xFF, (char)0xFE, 0x61, 0, (char)0xE9, 0, 0, 0};
    EXPECT_EQ(std::memcmp(s, want, 8), 0);
    // The mark and two units make 6 bytes; GetNumBytesUsed_hv adds the closing zero unit for 8.
    EXPECT_EQ(GetNumBytesIn_hv(s), 6);
    EXPECT_EQ(GetNumBytesUsed_hv(s), 8);
    char* dup = DupStr_hv(s);
    EXPECT_EQ(std::memcmp(dup, want, 8), 0);
    delete[] dup;
    delete[] s;
    EXPECT_EQ(NewStr8FromUnicode_hv(nullptr), nullptr);
}

TEST(ToSixteenBit, WideningAndViews) {
    char16_t out[8];
    ToUnicodeFromAscii_hv(out, "a\xE9");
    EXPECT_EQ(out[0], u'a');
    // The byte must be widened as unsigned: sign extension would give 0xFFE9 instead of 0x00E9.
    EXPECT_EQ(out[1], 0xE9);
    EXPECT_EQ(out[2], 0);
    const char marked[] = "\xFF\xFE" "h\0i\0\0";
    ToUnicodeFromAscii_hv(out, marked);
    EXPECT_EQ(std::u16string(out), u"hi");
    ToUnicodeFromAscii_hv(out, nullptr);
    EXPECT_EQ(out[0], 0);

    // For 8-bit text ToUnicode_hv allocates a widened array and leaves it in `holder`, so the
    // pointer returned lasts only until the holder is given another array or destroyed.
    arx<char16_t> holder;
    const char16_t* v = ToUnicode_hv("xyz", holder);
    EXPECT_EQ(std::u16string(v), u"xyz");
    EXPECT_EQ(v, holder.get());
    v = ToUnicode_hv("second", holder);      // the first array is freed by the holder
    EXPECT_EQ(std::u16string(v), u"second");
    char* dyn = new char[8]{(char)0xFF, (char)0xFE, 'o', 0, 'k', 0, 0, 0};
    v = ToUnicode_hv(dyn, holder);
    // Marked text is not copied: the result points past the mark into `dyn` itself, so it must not
    // be used once `dyn` is deleted.
    EXPECT_EQ((const void*)v, (const void*)(dyn + 2));
    EXPECT_EQ(std::u16string(v), u"ok");
    delete[] dyn;
    EXPECT_EQ(ToUnicode_hv(static_cast<const char*>(nullptr), holder), nullptr);
}

TEST(NonAscii, PositionsAndCharacters) {
    // Positions in 8-bit text count bytes, while FindNonAsciiChar_hv decodes the sequence there:
    // C3 A9 gives U+00E9.
    EXPECT_EQ(FindNonAsciiCharPosn_hv("ab\xC3\xA9"), 2);
    EXPECT_EQ((uint32_t)FindNonAsciiChar_hv("ab\xC3\xA9"), 0xE9u);
    EXPECT_EQ(FindNonAsciiCharPosn_hv("abc"), -1);
    EXPECT_EQ(FindNonAsciiCharPosn_hv(static_cast<const char*>(nullptr)), -1);
    EXPECT_FALSE(HasNonAsciiChar_hv(static_cast<const char*>(nullptr)));

    const char16_t t[] = {0xFEFF, u'a', 0xE9, 0};
    // The leading U+FEFF is neither reported as non-ASCII nor counted, so é at array index 2 has
    // position 1.
    EXPECT_EQ(FindNonAsciiCharPosn_hv(t), 1);
    EXPECT_EQ((uint32_t)FindNonAsciiChar_hv(t), 0xE9u);
    EXPECT_TRUE(HasNonAsciiChar_hv(t));
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, 0};
    EXPECT_EQ((uint32_t)FindNonAsciiChar_hv(pair), 0x1F600u);
    EXPECT_EQ((uint32_t)FindNonAsciiChar_hv(pair, pair + 2), 0xD83Du);   // the pair is cut by the range
    EXPECT_EQ(FindNonAsciiCharPosn_hv(pair + 3, pair + 3), -1);

    const char marked[] = "\xFF\xFE\xFF\xFE" "a\0\xE9\0\0";
    // Both marks are skipped and the position counts units, not bytes: 'a' is 0 and é is 1.
    EXPECT_EQ(FindNonAsciiCharPosnV(marked), 1);
    EXPECT_EQ(FindNonAsciiCharPosnV("ab\x80"), 2);
}

TEST(SizesAndCopies, BytesCountedAndCopied) {
    const char marked[] = "\xFF\xFE" "a\0b\0\0";
    EXPECT_EQ(GetNumBytesIn_hv(marked), 6);
    EXPECT_EQ(GetNumBytesUsed_hv(marked), 8);
    const char twoBoms[] = "\xFF\xFE\xFF\xFE" "a\0\0";
    // A second mark is not counted: 2 bytes for one mark and 2 for 'a'. The char16_t overload
    // below counts no mark at all, so its two letters give 4.
    EXPECT_EQ(GetNumBytesIn_hv(twoBoms), 4);
    EXPECT_EQ(GetNumBytesIn_hv("abc"), 3);
    EXPECT_EQ(GetNumBytesUsed_hv("abc"), 4);
    EXPECT_EQ(GetNumBytesIn_hv(static_cast<const char*>(nullptr)), 0);
    const char16_t w[] = {0xFEFF, u'a', u'b', 0};
    EXPECT_EQ(GetNumBytesIn_hv(w), 4);

    char16_t* d = DupStr_hv(w);
    EXPECT_EQ(std::u16string(d), std::u16string(w));
    delete[] d;
    EXPECT_EQ(DupStr_hv(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(wcschr_my_hv(w, u'b'), w + 2);
    // Searching for zero finds the terminator, as the standard wcschr does, and the offset
    // includes the mark.
    EXPECT_EQ(wcschr_my_hv(w, 0), w + 3);
    EXPECT_EQ(wcschr_my_hv(w, u'z'), nullptr);
}

// A copy given a size reads no further than it, whatever the first bytes
// say: each text lies in a block of exactly that size, so that a read past
// it is a sanitizer report.  The copy ends with three zero bytes.
TEST(TextCopy, ReadsNoFurtherThanItsSize) {
    // In the first row FF FE makes the block UTF-16, so the lone 'y' is half a unit and is
    // dropped. In the row ending at a zero unit, the bytes 41 00 00 4E hold two adjoining zeros
    // belonging to different units, which must not be taken for the end.
    struct Case {
        const char* label;
        std::string bytes;   // the block
        std::string want;    // the copy, its three zero bytes not included
    } cases[] = {
        {"8-bit piece beginning FF FE", std::string("\xFF\xFEy", 3), std::string("\xFF\xFE", 2)},
        {"FF FE and one whole unit", std::string("\xFF\xFEyz", 4), std::string("\xFF\xFEyz", 4)},
        {"8-bit without a NUL", "abc", "abc"},
        {"8-bit with a NUL inside", std::string("ab\0cd", 5), "ab"},
        {"one byte FF", "\xFF", "\xFF"},
        {"UTF-16 to its zero unit", std::string("\xFF\xFE" "A\0\0\x4E\0\0zz", 10), std::string("\xFF\xFE" "A\0\0\x4E", 6)},
        {"empty block", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<char[]> block(new char[c.bytes.size() ? c.bytes.size() : 1]);
        std::memcpy(block.get(), c.bytes.data(), c.bytes.size());
        std::unique_ptr<char[]> copy(DupStr_hv(block.get(), c.bytes.size()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::string(copy.get(), c.want.size()), c.want);
        // Three zeros leave a whole zero unit at an even offset whatever the length: after 3 bytes
        // it lies at offsets 4 and 5, after 4 bytes at the same place.
        EXPECT_EQ(std::string(copy.get() + c.want.size(), 3), std::string(3, '\0'));
    }
    // A text that carries its own end is copied whole.
    const char u16[] = "\xFF\xFE\0\x4E" "a\0\0";   // U+4E00 'a'
    // U+4E00 is stored as 00 4E, so its first byte is zero and a copy that stopped at the first
    // zero byte would lose the text.
    std::unique_ptr<char[]> whole(DupStr_hv(u16));
    EXPECT_EQ(std::memcmp(whole.get(), u16, sizeof u16), 0);
    EXPECT_EQ(DupStr_hv(nullptr, 4), nullptr);
}

TEST(LowerCase, MappingOfSixteenBitUnits) {
    // 0x8A, 0x8C and 0x9F are lowered as the Windows-1252 capitals they stand for. Some rows
    // differ from Unicode's own mapping: U+2126 stays, and U+0130 gives U+0131 rather than 'i'. A
    // standard lowering function therefore cannot simply take the place of My_towlower.
    struct Case { char16_t in, out; } cases[] = {
        {0x41, 0x61},     {0xC9, 0xE9},     {0x8A, 0x9A},     {0x8C, 0x9C},     {0x9F, 0xFF},
        {0x0130, 0x0131}, {0x0391, 0x03B1}, {0x0410, 0x0430}, {0x10A0, 0x10D0}, {0x1F1E, 0x1F16},
        {0x2126, 0x2126}, {0xD7, 0xD7},     {0x8B, 0x8B},     {0x13A0, 0x13A0}, {0xFF21, 0xFF41},
        {0x0178, 0x00FF}, {0x1E9E, 0x00DF}, {0x2C00, 0x2C30}, {0xA7DC, 0xA7DC}, {0xD800, 0xD800},
        {0x61, 0x61},
    };
    for (const Case& c : cases) EXPECT_EQ((int)My_towlower(c.in), (int)c.out) << std::hex << (int)c.in;
    int changed = 0;
    // The counter is an int because a char16_t would wrap to 0 after 0xFFFF and the loop would not
    // end.
    for (int u = 0; u < 0x10000; ++u) {
        char16_t l = My_towlower((char16_t)u);
        if (l != u) {
            ++changed;
            EXPECT_EQ(My_towlower(l), l) << std::hex << u;   // a lower-case result stays put
        }
    }
    // The total catches a mapping gained or lost outside the rows above; an intended change to the
    // mapping has to update it.
    EXPECT_EQ(changed, 978);
}

}  // namespace

// Editing texts in caller buffers: substitution (growing and shrinking, with
// the room check), line ends, tabs and word wrap, case, non-printing
// characters, cutting with "...", trailing zeros and numbers, and the
// bounds every copying editor keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <cstdio>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/stredit.h"

namespace {

TEST(StrEdit, SubstStrWithStrGrowsWithinRoom) {
    struct Case { const char* text; int size; const char *from, *to; int ret; const char* result; };
    const Case cases[] = {
        {"ab", 3, "ab", "xyz", -3, "ab"},          // needs 4 bytes with the NUL
        {"ab", 4, "ab", "xyz", 1, "xyz"},
        {"xabab", 10, "ab", "xyz", 2, "xxyzxyz"},
        {"aaa", 10, "aa", "bbb", 1, "bbba"},        // from the left, as the shrinking pass
        {"a.b.c", 10, ".", "", 2, "abc"},
        {"abcabc", 10, "bc", "X", 2, "aXaX"},
        {"none", 10, "zz", "long", 0, "none"},
        {"abc", 10, "", "x", 0, "abc"},             // an empty sought text replaces nothing
    };
    for (const Case& c : cases) {
        char buf[16] = {0};
        std::strcpy(buf, c.text);
        EXPECT_EQ(SubstStrWithStr_hv(buf, c.size, c.from, c.to), c.ret) << c.text << " " << c.from;
        EXPECT_STREQ(buf, c.result);
        EXPECT_EQ(buf[c.size], 0) << "nothing written past the buffer";
    }
}

TEST(StrEdit, CharSubstitutionsKeepToTheirBuffer) {
    char buf[8];
    EXPECT_TRUE(SubstCharWithChar_hv(buf, 8, "a-b-c", '-', '+'));
    EXPECT_STREQ(buf, "a+b+c");
    char same[] = "a-b";
    SubstCharWithChar_hv(same, '-', '_');
    EXPECT_STREQ(same, "a_b");

    EXPECT_TRUE(SubstCharsWithChars(buf, 8, "a-b.c", "-.", "+_"));
    EXPECT_STREQ(buf, "a+b_c");

    char out[8] = "#######";
    char* end = SubstCharWithStr_hv(out, 8, "a,b,c", ',', "::");
    EXPECT_STREQ(out, "a::b::c");
    EXPECT_EQ(end, out + 7);
    char small[6];
    std::memset(small, '#', sizeof small);
    end = SubstCharWithStr_hv(small, 5, "a,b,c", ',', "::");
    EXPECT_STREQ(small, "a::b");
    EXPECT_EQ(small[5], '#');
    char sameBuf[8] = "a,b";
    EXPECT_TRUE(Asserts([&] { SubstCharWithStr_hv(sameBuf, 8, sameBuf, ',', "x"); }));

    char16_t wide[16];
    char16_t* wend = SubstCharWithStr_hv(wide, 16, "a\nb", '\n', u"\r\n");
    EXPECT_EQ(std::u16string(wide), u"a\r\nb");
    EXPECT_EQ(wend, wide + 4);
    const char16_t markedSrc[] = {0xFEFF, 'x', ',', 'y', 0};
    SubstCharWithStr_hv(wide, 16, reinterpret_cast<const char*>(markedSrc), ',', u"--");
    EXPECT_EQ(std::u16string(wide), u"x--y");

    EXPECT_TRUE(SubstStrWithChar_hv(buf, 8, "a<>b<>", "<>", '|'));
    EXPECT_STREQ(buf, "a|b|");
}

TEST(StrEdit, LineEnds) {
    char buf[16];
    EXPECT_EQ(ConvertWinToUnixLineEnds_hv(buf, 16, "a\r\nb\rc"), 5);
    EXPECT_STREQ(buf, "a\nb\rc");
    EXPECT_EQ(ConvertMacToUnixLineEnds_hv(buf, 16, "a\r\nb"), 4);
    EXPECT_STREQ(buf, "a\n\nb");
    char inPlace[] = "x\r\ny\r\n";
    EXPECT_EQ(ConvertWinToUnixLineEnds_hv(inPlace, (int)sizeof inPlace, inPlace), 4);
    EXPECT_STREQ(inPlace, "x\ny\n");

    ConvertUnixToWinLineEnds_hv(buf, 16, "a\r\nb\n");
    EXPECT_STREQ(buf, "a\r\r\nb\r\n");

    // A marked text goes through the 16-bit form and stays marked.
    const char16_t marked[] = {0xFEFF, 'a', '\r', '\n', 'b', 0};
    char16_t out[16];
    int n = ConvertWinToUnixLineEnds_hv(reinterpret_cast<char*>(out), (int)sizeof out,
                                        reinterpret_cast<const char*>(marked));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::u16string(out), std::u16string(u"\uFEFFa\nb"));
    ConvertUnixToWinLineEnds_hv(out, 16, u"p\nq");
    EXPECT_EQ(std::u16string(out), u"p\r\nq");
}

TEST(StrEdit, TabsWordWrapAndNonPrinting) {
    char buf[16];
    EXPECT_TRUE(TabifyString_hv(buf, 16, "  a   b"));
    EXPECT_STREQ(buf, "\ta\tb");
    char16_t wbuf[16];
    TabifyString_hv(wbuf, 16, u"x  y");
    EXPECT_EQ(std::u16string(wbuf), u"x\ty");

    struct Wrap { const char* text; int limit; const char* result; };
    const Wrap wraps[] = {
        {"aaa bbb ccc", 5, "aaa\nbbb\nccc"},
        {"abcdefgh ij", 5, "abcdefgh\nij"},
        {"ab cd\nef gh", 5, "ab cd\nef gh"},
        {"ab cd ef", 100, "ab cd ef"},
    };
    for (const Wrap& w : wraps) {
        std::string s = w.text;
        PutLineBreaksForWordWrap_hv(s.data(), w.limit);
        EXPECT_EQ(s, w.result) << w.text;
    }

    NonPrintingCharsToSpace_hv("a\t\tb", buf, 10);
    EXPECT_STREQ(buf, "a b");
    NonPrintingCharsToSpace_hv("a \tb", buf, 10);
    EXPECT_STREQ(buf, "a b");
    NonPrintingCharsToSpace_hv("abcdef", buf, 3);
    EXPECT_STREQ(buf, "abc");
    NonPrintingCharsToSpace_hv(u"\uFEFFa\u0001\u00E9", wbuf, 10);
    EXPECT_EQ(std::u16string(wbuf), u"\uFEFFa \u00E9");
}

TEST(StrEdit, CaseChanges) {
    char text[] = "MiXeD 12";
    ToLowerCase_hv(text);
    EXPECT_STREQ(text, "mixed 12");
    ToUpperCase_hv(text);
    EXPECT_STREQ(text, "MIXED 12");
    char buf[4];
    EXPECT_FALSE(ToLowerCase_hv(buf, 4, "ABCDE"));
    EXPECT_STREQ(buf, "abc");

    char16_t marked[] = {0xFEFF, 'A', 0x0391, 0x0130, 0};
    ToLowerCase_hv(reinterpret_cast<char*>(marked));
    EXPECT_EQ(marked[0], 0xFEFF);
    EXPECT_EQ(marked[1], u'a');
    EXPECT_EQ(marked[2], 0x03B1);

    char cap[] = "the (cat) sat";
    CapitalizeStr_hv(cap);
    EXPECT_STREQ(cap, "The (Cat) Sat");
}

TEST(StrEdit, LengthsCutsAndCopies) {
    EXPECT_EQ(StrLenLimited_hv("abcdef", 4), 4);
    EXPECT_EQ(StrLenLimited_hv("ab", 4), 2);
    EXPECT_EQ(StrLenLimited_hv(static_cast<const char*>(nullptr), 4), 0);
    EXPECT_EQ(StrLenLimited_hv(u"\uFEFFabc", 10), 3);
    const char16_t marked[] = {0xFEFF, 'a', 'b', 0};
    EXPECT_EQ(NumCharsInLimited(reinterpret_cast<const char*>(marked), 10), 2);
    EXPECT_TRUE(Asserts([] { StrLenLimited_hv("a", -1); }));

    char s[] = "abcdef";
    EXPECT_STREQ(ShortenStr_hv(s, 3), "abc");
    EXPECT_STREQ(ShortenStr_hv(s, 10), "abc");
    EXPECT_STREQ(ShortenStr_hv(s, -1), "abc");
    EXPECT_EQ(ShortenStr_hv(nullptr, 2), nullptr);

    char buf[16];
    EXPECT_EQ(CopyStrLimited_hv(buf, "abc", 2), 2);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(CopyStrLimited_hv(buf, "abc", 0), 0);
    EXPECT_STREQ(buf, "");
    char16_t wbuf[8];
    EXPECT_EQ(CopyStrLimited_hv(reinterpret_cast<char*>(wbuf), reinterpret_cast<const char*>(marked), 2), 2);
    EXPECT_EQ(wbuf[0], 0xFEFF);
    EXPECT_EQ(wbuf[1], u'a');
    EXPECT_EQ(wbuf[2], 0);

    struct Ddd { int max; int ret; const char* result; };
    const Ddd ddd[] = {{5, 5, "ab..."}, {8, 8, "abcdefgh"}, {9, 8, "abcdefgh"}, {3, 3, "..."},
                       {2, 2, ".."}, {0, 0, ""}};
    for (const Ddd& d : ddd) {
        char out[16];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(CopyStrTruncDDD_hv(out, "abcdefgh", d.max), d.ret) << d.max;
        EXPECT_STREQ(out, d.result);
        EXPECT_LE(std::strlen(out), (size_t)d.max);
    }
    const char* text = "abcdefgh";
    EXPECT_EQ(TruncStr_hv(text, 8, buf), text);
    EXPECT_STREQ(TruncStr_hv(text, 6, buf), "abc...");

    char* both = ConcatStrs_hv("ab", "cd");
    EXPECT_STREQ(both, "abcd");
    delete[] both;

    char ov[8] = "#######";
    EXPECT_EQ(OvStrings_hv(ov, 7, "ab", "wxyz"), 4);
    EXPECT_EQ(std::string(ov, 4), "abyz");
    EXPECT_EQ(OvStrings_hv(ov, 7, "abcdef", "wx"), 6);
    EXPECT_EQ(std::string(ov, 6), "abcdef");
    EXPECT_EQ(OvStrings_hv(ov, 3, "abcdef", "wx"), 3);
    EXPECT_EQ(OvStrings_hv(ov, 7, nullptr, "base"), 4);
    EXPECT_EQ(std::string(ov, 4), "base");
}

TEST(StrEdit, NumbersSuffixesAndTokens) {
    struct Zeros { const char *in, *out; };
    const Zeros zeros[] = {{"2.500", "2.5"}, {"3.000", "3"}, {"3.", "3"}, {"1200", "1200"},
                           {"1.5e10", "1.5e10"}, {"0.0", "0"}, {"2.50  ", "2.5"}, {"0", "0"},
                           {"100.0", "100"}, {"x10", "x10"}};
    for (const Zeros& z : zeros) {
        std::string s = z.in;
        RemoveTrailingZeros_hv(s.data());
        EXPECT_STREQ(s.c_str(), z.out) << z.in;
    }

    int posn = -2;
    EXPECT_EQ(GetNumAtStrEnd_hv("node12", &posn), 12);
    EXPECT_EQ(posn, 4);
    EXPECT_EQ(GetNumAtStrEnd_hv("node", &posn), -1);
    EXPECT_EQ(posn, 4);
    EXPECT_EQ(GetNumAtStrEnd_hv("7", &posn), 7);
    EXPECT_EQ(posn, 0);
    EXPECT_EQ(GetNumAtStrEnd_hv("", nullptr), -1);

    char a[] = "a12", b[] = "a", c[] = "123";
    EXPECT_EQ(RemoveNumericSuffix(a), 1);
    EXPECT_STREQ(a, "a");
    EXPECT_EQ(RemoveNumericSuffix(b), 0);
    EXPECT_EQ(RemoveNumericSuffix(c), 1);
    EXPECT_STREQ(c, "");

    char n1[] = "name_CMND", n2[] = "name";
    EXPECT_EQ(RemoveSuffix(n1, "_CMND"), 1);
    EXPECT_STREQ(n1, "name");
    EXPECT_EQ(RemoveSuffix(n2, "_CMND"), 0);
    EXPECT_STREQ(n2, "name");
    EXPECT_EQ(RemoveSuffix(n2, ""), 1);

    char tok[31];
    const char* text = " (+ abc_1 x)";
    EXPECT_EQ(gettoken_hv(tok, text), text + 9);
    EXPECT_STREQ(tok, "abc_1");
    std::string longId(40, 'q');
    std::string line = "--" + longId + " rest";
    EXPECT_EQ(gettoken_hv(tok, line.c_str()), line.c_str() + 42);
    EXPECT_EQ(std::strlen(tok), 30u);
    EXPECT_EQ(*gettoken_hv(tok, "+-"), '\0');
    EXPECT_STREQ(tok, "");
}

}  // namespace

// The editors read no byte past a text's terminator, also when the sought
// text is longer than what is left, and when an 8-bit text only begins with
// the bytes of the UTF-16 marker.  Each text is a heap block of its exact
// size, so that a read past it shows.
TEST(StrEdit, EditorsStopAtTheTerminator) {
    struct Case { const char* text; const char *from, *to; int ret; const char* result; };
    const Case cases[] = {
        {"xa", "abcdef", "", 0, "xa"},
        {"xab", "abcdef", "Q", 0, "xab"},
        {"abab", "abc", "", 0, "abab"},
        {"abXab", "ab", "", 2, "X"},
        {"a", "aa", "b", 0, "a"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<char[]> buf(NewCopy(c.text));
        EXPECT_EQ(SubstStrWithStr_hv(buf.get(), (int)std::strlen(c.text) + 1, c.from, c.to), c.ret) << c.text;
        EXPECT_STREQ(buf.get(), c.result);
    }

    static const char marked[] = "\xFF\xFE" "ab\0";   // U+6261, then the zero unit
    std::unique_ptr<char[]> look(new char[sizeof marked]);
    std::memcpy(look.get(), marked, sizeof marked);
    EXPECT_EQ(std::string(ShortenStr_hv(look.get(), 5)), "\xFF\xFE" "ab");
    char dst[32];
    CopyStrLimited_hv(dst, look.get(), 10);
    EXPECT_EQ(std::memcmp(dst, "\xFF\xFE" "ab", 4), 0);
    EXPECT_EQ(dst[4], 0);
}

namespace {

// The offsets at which a whole character of a valid UTF-8 text ends,
// decoded independently of the library: 0 and the end included.
std::vector<size_t> CharEnds(const std::string& text) {
    std::vector<size_t> ends{0};
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = (unsigned char)text[i];
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ends.push_back(i);
    }
    return ends;
}

// The longest prefix of whole characters within `limit` bytes.
size_t WholeWithin(const std::vector<size_t>& ends, size_t limit) {
    size_t best = 0;
    for (size_t e : ends)
        if (e <= limit) best = e;
    return best;
}

}  // namespace

// Every cut of a text of 1- to 4-byte characters, at every limit, by every
// cutting helper and by the formatter (a %s cut by its precision, and the
// whole result cut to the buffer), keeps whole characters only and as many
// as fit: the prefix an independent decoding finds.
TEST(StrEdit, EveryCutEndsOnAWholeCharacter) {
    const std::string text = "a\xC3\xA9" "\xE2\x82\xAC" "\xF0\x9F\x98\x80" "b\xE2\x82\xAC" "\xC3\xA9\xF0\x9F\x98\x80";
    const std::vector<size_t> ends = CharEnds(text);
    ASSERT_EQ(ends.back(), text.size());
    for (size_t limit = 0; limit <= text.size() + 1; ++limit) {
        SCOPED_TRACE(limit);
        const size_t whole = WholeWithin(ends, limit);
        const std::string want = text.substr(0, whole);
        if (limit <= text.size()) {
            EXPECT_EQ(Utf8WholeLen_hv(text.c_str(), (int)limit), (int)whole);
        }
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(CopyStrLimited_hv(buf, text.c_str(), (int)limit), (int)whole);
        EXPECT_EQ(std::string(buf), want);
        std::string copy = text;
        EXPECT_EQ(std::string(ShortenStr_hv(copy.data(), (int)limit)), want);
        // Cut with dots: the whole characters that leave room for them.
        std::memset(buf, '#', sizeof buf);
        const int got = CopyStrTruncDDD_hv(buf, text.c_str(), (int)limit);
        const std::string dotted = limit >= text.size() ? text
                                   : limit < 3          ? std::string(limit, '.')
                                                        : text.substr(0, WholeWithin(ends, limit - 3)) + "...";
        EXPECT_EQ(std::string(buf), dotted);
        EXPECT_EQ(got, (int)dotted.size());
        EXPECT_LE(dotted.size(), limit);
        // The formatter: a precision, and a buffer of limit + 1 bytes.
        EXPECT_EQ(Snprintf8_hv(buf, sizeof buf, "[%.*s]", (int)limit, text.c_str()), (int)whole + 2);
        EXPECT_EQ(std::string(buf), "[" + want + "]");
        EXPECT_EQ(Snprintf8_hv(buf, limit + 1, "%s", text.c_str()), (int)text.size());
        EXPECT_EQ(std::string(buf), want);
        // A field width pads the characters kept.
        Snprintf8_hv(buf, sizeof buf, "%-*.*s|", (int)text.size() + 2, (int)limit, text.c_str());
        EXPECT_EQ(std::string(buf), want + std::string(text.size() + 2 - whole, ' ') + "|");
    }
    // A slice given by its length with %.*s is read no further than that
    // length: the bytes after it are never looked at.
    const char slice[3] = {'x', '\xC3', '\xA9'};
    char out[8];
    Snprintf8_hv(out, sizeof out, "%.*s", 3, slice);
    EXPECT_EQ(std::string(out), "x\xC3\xA9");
    Snprintf8_hv(out, sizeof out, "%.*s", 2, slice);
    EXPECT_EQ(std::string(out), "x");
}

// Formats without a cut give what the C library's formatter gives, byte for
// byte, for every kind of conversion the library's messages use.
TEST(StrEdit, FormattingAgreesWithTheCLibrary) {
    char mine[512], theirs[512];
    auto same = [&](auto... args) {
        const int a = Snprintf8_hv(mine, sizeof mine, args...);
        const int b = std::snprintf(theirs, sizeof theirs, args...);
        EXPECT_EQ(a, b);
        EXPECT_STREQ(mine, theirs);
    };
    same("plain %s, no other conversions", "text");
    same("%d|%5d|%-5d|%05d|%+d|% d|%i", 42, -42, 7, 7, 3, 3, -1);
    same("%u|%x|%X|%#x|%o|%lu|%llu|%zu", 4000000000u, 255u, 255u, 255u, 8u, 123456789ul, 1ull << 60, (size_t)77);
    same("%ld|%lld|%hd|%hhd|%jd|%td", -5l, -(1ll << 60), (short)-3, (signed char)-2, (intmax_t)-9, (ptrdiff_t)-11);
    same("%f|%.3f|%10.2e|%g|%G|%.17g|%a|%Lf", 3.25, -1.0 / 3, 6.02e23, 1e-300, 1e300, 0.1, 1.5, 2.5L);
    same("%c%c|%5c|%%|%s|%10s|%-10s|%.2s", 'o', 'k', 'z', "text", "right", "left", "cut");
    same("%*d|%-*d|%.*f|%*.*s", 6, 1, 6, 2, 3, 2.0, 8, 3, "abcdef");
    same("%p", (void*)&mine);
    same("%s", "");
    same("%.0s|%.0f", "gone", 2.5);
    // A number longer than the piece buffer.
    same("%.200f", 1.0 / 3);
    // Cut to the buffer as the C library cuts ASCII.
    char small[8];
    EXPECT_EQ(Snprintf8_hv(small, sizeof small, "%s-%d", "abcdef", 12345), 12);
    EXPECT_STREQ(small, "abcdef-");
    EXPECT_EQ(Snprintf8_hv(nullptr, 0, "%d", 12345), 5);
}

// A format of numbers alone (as written tables use) is cut like any other:
// the format's own letters beyond ASCII end on a whole character at every
// buffer size, and the length returned is the whole text's.
TEST(StrEdit, FormatsOfNumbersAloneCutOnWholeCharacters) {
    for (const char* format : {"\xC3\xA9%d\xE2\x82\xAC%.3f\xF0\x9F\x98\x80%%%5x", "%d %.1f \xE2\x82\xAC%u"}) {
        char full[128];
        const int whole = std::snprintf(full, sizeof full, format, 12345, 2.5, 255u);
        ASSERT_GT(whole, 0);
        for (size_t size = 1; size <= (size_t)whole + 1; ++size) {
            char buf[128];
            std::memset(buf, 'x', sizeof buf);
            EXPECT_EQ(Snprintf8_hv(buf, size, format, 12345, 2.5, 255u), whole) << size;
            const size_t kept = std::strlen(buf);
            EXPECT_EQ(kept, (size_t)Utf8WholeLen_hv(full, (int)std::min(size - 1, (size_t)whole))) << size;
            EXPECT_EQ(std::string(buf, kept), std::string(full, kept)) << size;
        }
    }
}

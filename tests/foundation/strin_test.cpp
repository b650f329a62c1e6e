// Growable strings: construction and termination, appends of every kind,
// printf, whole-string edits, and the bounded formatters.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/library_fixture.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"

namespace {

class StrinTest : public LibrarySuiteTest {};

// ---- Construction and termination ----

TEST_F(StrinTest, ConstructionAndTermination) {
    strin_hv none(nullptr);
    EXPECT_EQ(none.start, nullptr);
    EXPECT_EQ(none.capacity(), 0);
    char* c = none.getCStr();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c, "");
    EXPECT_EQ(none.capacity(), 32);
    EXPECT_EQ(none.num(), 0);
    EXPECT_EQ(none.getCStr(), c);

    strin_hv empty("");
    EXPECT_EQ(empty.num(), 0);
    EXPECT_EQ(empty.capacity(), 0);

    strin_hv abc("abc");
    EXPECT_EQ(abc.num(), 3);
    EXPECT_EQ(abc.capacity(), 4);
    abc.add("d");                          // the terminator written before is overwritten
    EXPECT_STREQ(abc.getCStr(), "abcd");
    EXPECT_EQ(abc.num(), 4);

    char* given = abc.giveCStr();
    EXPECT_STREQ(given, "abcd");
    EXPECT_EQ(abc.start, nullptr);
    EXPECT_EQ(abc.num(), 0);
    delete[] given;
}

TEST_F(StrinTest, MarkedTextsKeepTheirUnitsAndGetTwoZeros) {
    const char marked[] = "\xFF\xFE" "A\0B\0\0";   // units 'A', 'B', then a 16-bit zero
    strin_hv s(marked, 6);
    ASSERT_EQ(s.num(), 6);
    EXPECT_EQ(std::memcmp(s.start, marked, 6), 0);

    char* dup = DupStr_hv(s);
    EXPECT_EQ(std::memcmp(dup, marked, 8), 0);
    delete[] dup;

    char* given = s.giveCStr();
    EXPECT_EQ(std::memcmp(given, marked, 8), 0);
    EXPECT_EQ(s.start, nullptr);
    EXPECT_EQ(s.capacity(), 0);
    delete[] given;

    char* plain = DupStr_hv(strin_hv("xy"));
    EXPECT_STREQ(plain, "xy");
    delete[] plain;
}

// ---- Growth ----

TEST_F(StrinTest, AppendsGrowByTheRule) {
    strin_hv s;
    s.add(std::string(40, 'a').c_str());   // shortfall plus one byte
    EXPECT_EQ(s.capacity(), 41);
    s.addch('b');
    EXPECT_EQ(s.capacity(), 41);
    s.addch('c');                          // full: the one-more step
    EXPECT_EQ(s.capacity(), 114);
    s.add(s);                              // appending itself across a growth
    s.add(s);
    EXPECT_EQ(s.num(), 168);
    std::string once = std::string(40, 'a') + "bc";
    EXPECT_EQ(Text(s), once + once + once + once);

    strin_hv n;
    n.add(INT_MIN).addch(' ').add(42).addch(' ').add(0.1).addch(' ').add(1e300).addch('-', 3).addch('x', 0);
    EXPECT_EQ(Text(n), "-2147483648 42 0.1 1e+300---");

    strin_hv z;
    char bytes[] = {'a', 0, 'b'};
    z.add(bytes, 3);                       // zero bytes are kept
    z.add(nullptr);
    EXPECT_EQ(z.num(), 3);
    EXPECT_EQ(Text(z), std::string(bytes, 3));
}

// ---- UTF-16 ----

TEST_F(StrinTest, Utf16IsAppendedAsUtf8) {
    struct Case { const char16_t* units; const char* utf8; };
    const Case cases[] = {
        {u"\x0041\x00E9\x20AC\xD83D\xDE00", "\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {u"\xFEFFhi", "hi"},                // one leading mark is skipped
        {u"", ""},
    };
    for (const Case& c : cases) {
        strin_hv s("[");
        s.addUnicode(c.units);
        EXPECT_EQ(Text(s), std::string("[") + c.utf8);
    }
    const char16_t lone[] = {0xD800, 0};
    strin_hv s;
    s.addUnicode(lone);
    EXPECT_EQ(Text(s), "\xED\xA0\x80");
    s.addUnicode(nullptr);
    EXPECT_EQ(s.num(), 3);

    // A marked byte text is converted as well, also from an odd address.
    alignas(2) char buf[16] = {'?', '\xFF', '\xFE', 'o', 0, 'k', 0, 0, 0};
    strin_hv t("<");
    t.add(buf + 1);
    t.add(">");
    EXPECT_EQ(Text(t), "<ok>");
}

// ---- Encoded appends ----

TEST_F(StrinTest, Quoted) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"a\"b\\\t", "\"a\\\"b\\\\\\t\""},
        {"\x01", "\"\\01\""},
        {"\xC3\xA9", "\"\\C3\\A9\""},
        {"\b\n\v\f\r\x1B\x7F ~", "\"\\b\\n\\v\\f\\r\\1B\\7F ~\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        strin_hv s;
        s.addQuoted(c.in);
        EXPECT_EQ(Text(s), c.out) << c.in;
    }
    strin_hv n;
    n.addQuoted((const char*)nullptr);
    EXPECT_EQ(Text(n), "null");

    strin_hv withZero;
    withZero.add("a\0b", 3);
    withZero.addQuoted(withZero);          // the string form walks past zero bytes
    EXPECT_EQ(Text(withZero), std::string("a\0b", 3) + "\"a\\00b\"");
}

TEST_F(StrinTest, EscapingControlChars) {
    strin_hv s;
    s.addEscapingControlChars("\"\\\x1F\x7F\n\xC3x");
    EXPECT_EQ(Text(s), "\"\\\\1F\\7f\\n\xC3x");
    strin_hv n;
    n.addEscapingControlChars(nullptr);
    EXPECT_EQ(Text(n), "null");
}

TEST_F(StrinTest, UrlEncodedAndWhitespace) {
    strin_hv s;
    s.addUrlEncoded("a b/\xC3\xA9", 6);
    EXPECT_EQ(Text(s), "a%20b%2f%c3%a9");
    strin_hv t;
    t.addUrlEncoded("Az09-._~\0", 9);
    t.addUrlEncoded("zz", 0);
    EXPECT_EQ(Text(t), "Az09-._~%00");

    strin_hv w;
    w.addConvertingWhitespaceToBlanks("a\tb\nc\r\v\fd e");
    w.addConvertingWhitespaceToBlanks(nullptr);
    EXPECT_EQ(Text(w), "a b c   d e");
}

TEST_F(StrinTest, Html) {
    struct Case { std::u16string units; const char* out; };
    const Case cases[] = {
        {u"<a\t\u00E9", "&#60;a &#233;"},
        {u"\xD83D\xDE00", "&#128512;"},
        {u"\"&>'\x7F", "&#34;&#38;&#62;&#39;&#127;"},   // the single quote too
        {u"\xFEFFok", "ok"},
        {u"x\xD83D", "x&#55357;"},               // high surrogate at the end
        {u"\xD83Dy", "&#55357;y"},               // not followed by a low one
        {u"\xDE00", "&#56832;"},                 // lone low surrogate
    };
    for (const Case& c : cases) {
        strin_hv s;
        int n = (int)c.units.size() - (c.units[0] == 0xFEFF ? 1 : 0);
        s.addHTML(c.units.c_str(), n);
        EXPECT_EQ(Text(s), c.out);
    }
    strin_hv s;
    s.addHTML(u"abc", 2);                  // only the n units asked for
    s.addHTML(nullptr, 3);
    EXPECT_EQ(Text(s), "ab");
}

TEST_F(StrinTest, SpecialValues) {
    struct Case { float x; const char* out; };
    const Case cases[] = {
        {InfinityFloat_hv, "Inf"}, {NegInfinityFloat_hv, "-Inf"}, {UndefFloat_hv, "?"},
        {BadFloat_hv, ""},         {ImpossFloat_hv, ""},          {WildFloat_hv, ""},
        {1.0f / 3.0f, "0.33333"},  {-2.5f, "-2.5"},               {1e20f, "1e+20"},
    };
    for (const Case& c : cases) {
        strin_hv s;
        s.addSpecial(c.x);
        EXPECT_EQ(Text(s), c.out);
    }
}

// ---- printf ----

TEST_F(StrinTest, Printf) {
    strin_hv s;
    EXPECT_EQ(s.printf("%d-%s", 7, "ab"), 4);
    EXPECT_EQ(Text(s), "7-ab");
    strin_hv t;
    EXPECT_EQ(t.printf(3, "%s", "abcdef"), 6);
    EXPECT_EQ(Text(t), "abc");
    EXPECT_EQ(t.printf(0, "%s", "q"), 1);
    EXPECT_EQ(Text(t), "abc");

    // A width from the arguments leaves the bound unknown: 1000 bytes at most.
    strin_hv w;
    EXPECT_EQ(w.printf("%*d", 1500, 5), 1500);
    EXPECT_EQ(w.num(), 1000);

    // Arguments may point into the string's own text while it grows.
    strin_hv self("0123456789");
    for (int i = 0; i < 4; ++i) self.printf("%s", self.getCStr());
    EXPECT_EQ(self.num(), 160);
    EXPECT_EQ(Text(self).substr(150), "0123456789");
}

TEST_F(StrinTest, BoundedFormatters) {
    char buf[8];
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(SnPrintf(buf, 0, "%d", 12345), 0);
    EXPECT_EQ(buf[0], 'z');
    EXPECT_EQ(SnPrintf(buf, 4, "%d", 12345), 5);   // cut and terminated
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(SPrintf(buf, 8, "%s", "1234567"), 7);
    EXPECT_EQ(ThrownReport([&] { SPrintf(buf, 8, "%s", "12345678"); }), XXX_rept_hv);
}

// ---- Whole-string operations ----

TEST_F(StrinTest, SpacesToColumn) {
    struct Case { const char* text; int col; int blanks; };
    const Case cases[] = {
        {"ab\tc", 8, 1}, {"abcdefghij", 8, 0}, {"xy\n", 8, 8}, {"", 3, 3},
        {"long line\n\t", 8, 4}, {"abc", -1, 0},
    };
    for (const Case& c : cases) {
        strin_hv s(c.text);
        s.addSpacesTo(c.col);
        EXPECT_EQ(s.num() - (int)std::strlen(c.text), c.blanks) << c.text;
    }
}

TEST_F(StrinTest, LineEnds) {
    struct Case { const char* in; const char* out; int k; };
    const Case cases[] = {
        {"a\nb\r\nc\n", "a\r\nb\r\nc\r\n", 2},
        {"a\r\r\nb", "a\r\r\nb", 0},
        {"\n\n", "\r\n\r\n", 2},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        strin_hv s(c.in);
        EXPECT_EQ(s.convertUnixToWinLineEnds(), c.k);
        EXPECT_EQ(Text(s), c.out);
    }
}

TEST_F(StrinTest, ReplaceCharWithStr) {
    struct Case { const char* in; char c; const char* repl; const char* out; int k; };
    const Case cases[] = {
        {"a,b,c", ',', "; ", "a; b; c", 2},
        {"a,b,c", ',', "", "abc", 2},
        {"a,b,c", ',', "+", "a+b+c", 2},
        {",,", ',', "xyz", "xyzxyz", 2},
        {"abc", ',', ";", "abc", 0},
    };
    for (const Case& c : cases) {
        strin_hv s(c.in);
        EXPECT_EQ(s.replaceCharWithStr(c.c, c.repl), c.k);
        EXPECT_EQ(Text(s), c.out);
    }
    strin_hv self("ab-cd");
    EXPECT_EQ(self.replaceCharWithStr('-', self.getCStr()), 1);   // its own text
    EXPECT_EQ(Text(self), "abab-cdcd");
}

TEST_F(StrinTest, Replace) {
    struct Case { const char* in; const char* from; const char* to; const char* out; };
    const Case cases[] = {
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},
        {"one two one", "one", "1", "1 two 1"},
        {"abc", "x", "y", "abc"},
        {"a-b", "-", nullptr, "ab"},
        {"a-b", "-", "\xFF\xFE\xE9\0\0", "a\xC3\xA9" "b"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        strin_hv s(c.in);
        s.replace(c.from, c.to);
        EXPECT_EQ(Text(s), c.out) << c.in;
    }
    strin_hv s("abc");
    EXPECT_EQ(ThrownReport([&] { s.replace("", "x"); }), XXX_rept_hv);
    EXPECT_EQ(ThrownReport([&] { s.replace(nullptr, "x"); }), XXX_rept_hv);
    EXPECT_EQ(Text(s), "abc");
}

TEST_F(StrinTest, SuffixIndex) {
    struct Case { const char* text; bool found; int posn; };
    const Case cases[] = {
        {"Node(3)", true, 5}, {"Node[x)", false, -1}, {"A(12)", true, 2}, {"x()", true, 2},
        {"()", false, -1},    {"a[1]", true, 2},      {"abc", false, -1}, {"(a)(b)", true, 4},
    };
    for (const Case& c : cases) {
        strin_hv s(c.text);
        int posn = -1;
        EXPECT_EQ(s.hasSuffixIndex(&posn), c.found) << c.text;
        EXPECT_EQ(posn, c.posn) << c.text;
        EXPECT_EQ(s.hasSuffixIndex(nullptr), c.found);
    }
}

TEST_F(StrinTest, NoUniPlaceholders) {
    struct Case { const char* text; const char* out; };
    const Case cases[] = {
        {"\xFF\xFE\0\0", "~~~"},
        {"\xFF\xFE" "a\0\n\0\0", "~~~\r\n"},
        {"\xFF\xFE" "a\0\r\0\0", "~~~\r"},
        {"\xFF\xFE" "a\0b\0\0", "~~~"},
    };
    for (const Case& c : cases) EXPECT_STREQ(NoUni(c.text), c.out);
}

TEST(Strinu, GrowsAndTerminates) {
    strinu u;
    for (int i = 0; i < 40; ++i) u.add((char16_t)(u'a' + i % 26));
    EXPECT_EQ(u.capacity(), 96);
    u.add(u"XY");
    u.add(nullptr);
    EXPECT_EQ(u.length(), 42);
    char16_t* c = u.getCStr();
    EXPECT_EQ(c[41], u'Y');
    EXPECT_EQ(c[42], 0);
    EXPECT_EQ(u.length(), 42);

    strinu none;
    EXPECT_EQ(none.getCStr()[0], 0);
    EXPECT_EQ(none.capacity(), 32);
}

}  // namespace

// ---- Texts that only look marked ----

// A text made from a NUL-terminated text is 8-bit, whatever its first bytes:
// the copy ends at its NUL and nothing past it is read.
TEST_F(StrinTest, ConstructionReadsNothingPastTheNul) {
    for (const char* text : {"\xFF\xFE", "\xFF\xFE" "a", "\xFF\xFE" "ab", "\xFF\xFE" "abc"}) {
        std::unique_ptr<char[]> exact(NewCopy(text));
        strin_hv s(exact.get());
        EXPECT_EQ(Text(s), text);
    }
}

// A text handed over whole that begins with the marker is read in whole
// units to its zero unit; a unit whose first byte is zero is a character.
// Each text sits in a block of exactly its bytes.
TEST_F(StrinTest, MarkedTextsAreReadInWholeUnits) {
    struct Case { std::string bytes; std::string utf8; };
    const Case cases[] = {
        {std::string("\xFF\xFE" "ab\0\0", 6), "\xE6\x89\xA1"},                          // U+6261
        {std::string("\xFF\xFE\0\0", 4), ""},
        {std::string("\xFF\xFE\0\x4E\x8C\x4E\0\0", 8), "\xE4\xB8\x80\xE4\xBA\x8C"},    // U+4E00 U+4E8C
        {std::string("\xFF\xFE\0\x01\0\xAC\0\0", 8), "\xC4\x80\xEA\xB0\x80"},          // U+0100 U+AC00
        {std::string("\xFF\xFE\xE5\x65\x2C\x67\0\x4E\0\0", 10),
         "\xE6\x97\xA5\xE6\x9C\xAC\xE4\xB8\x80"},                                         // U+65E5 U+672C U+4E00
        {std::string("\xFF\xFE" "a\0\0\0\0", 7), "a"},                                    // odd length
    };
    for (const Case& c : cases) {
        std::unique_ptr<char[]> exact(new char[c.bytes.size()]);
        std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        strin_hv s;
        s.add(exact.get());
        EXPECT_EQ(Text(s), c.utf8) << c.bytes.size();
        EXPECT_STREQ(NoUni(exact.get()), "~~~");
    }
}

// A text that begins with the marker bytes ends, when made into a C string,
// in a whole zero unit whatever its length.
TEST_F(StrinTest, MarkedTextsEndInAWholeZeroUnit) {
    for (const char* text : {"\xFF\xFE" "a", "\xFF\xFE" "ab", "\xFF\xFE"}) {
        strin_hv s;
        s.add(text, (int)std::strlen(text));
        const size_t n = std::strlen(text);
        const char* c = s.getCStr();
        EXPECT_EQ(Utf16UnitBytes_hv(c + 2, SIZE_MAX), (n - 2 + 1) & ~(size_t)1);
        std::unique_ptr<char[]> dup(DupStr_hv(s));
        EXPECT_EQ(Utf16UnitBytes_hv(dup.get() + 2, SIZE_MAX), (n - 2 + 1) & ~(size_t)1);
    }
}

// Pieces go in by length or up to their NUL as 8-bit text, never looked at
// by their first bytes.
TEST_F(StrinTest, FragmentsAreEightBitText) {
    const std::string mark = "\xFF\xFE";
    for (const std::string& piece : {mark, mark + "a", mark + "ab", mark + "abc", std::string("plain")}) {
        std::unique_ptr<char[]> exact(new char[piece.size()]);      // no NUL after it
        std::memcpy(exact.get(), piece.data(), piece.size());
        strin_hv byLength(exact.get(), (int)piece.size());
        EXPECT_EQ(Text(byLength), piece);
        EXPECT_EQ(byLength.capacity(), (int)piece.size() + 1);
        std::unique_ptr<char[]> nul(NewCopy(piece.c_str()));
        strin_hv s;
        s.add8(nul.get()).add(exact.get(), (int)piece.size()).add8(nullptr);
        EXPECT_EQ(Text(s), piece + piece);
        EXPECT_STREQ(NoUni(exact.get(), piece.size()), "~~~");
    }
    strin_hv none(nullptr, 3), empty("x", 0);
    EXPECT_EQ(none.start, nullptr);
    EXPECT_EQ(empty.start, nullptr);
    // The placeholder reads no more than it is given.
    const char lf[] = "\xFF\xFE" "a\0\n\0\0";
    EXPECT_STREQ(NoUni(lf, 6), "~~~\r\n");
    EXPECT_STREQ(NoUni(lf, 5), "~~~");
    EXPECT_STREQ(NoUni(lf, 1), "~~~");
}

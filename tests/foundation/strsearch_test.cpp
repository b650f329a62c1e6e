// Comparison and search of texts: null and case rules of the equalities,
// marked UTF-16 on either side, prefixes, substring and option searches,
// counts and character tests.
#include <gtest/gtest.h>

#include <string>

#include "support/library_fixture.h"
#include "foundation/strsearch.h"

namespace {

// A marked UTF-16 text: the bytes FF FE, then the units, then a zero unit.
struct Marked {
    // Stored on a little-endian machine, the leading unit U+FEFF gives the bytes FF FE. The
    // closing zero unit is the one c_str() supplies, so an empty argument still leaves a marked
    // text of no characters.
    std::u16string u;
    explicit Marked(const char16_t* s) : u(u"\uFEFF") { u += s; }
    // Points into `u`, so it is valid only while this object lives. A temporary such as
    // Marked(u"node").c() lasts to the end of the full expression, which covers the call it is
    // passed to.
    const char* c() const { return reinterpret_cast<const char*>(u.c_str()); }
};

// Null separates the two families: eql and eqli hold null equal to null only, while equal and
// equali treat it as "". The first row shows it, where null against "" gives false, true, false,
// true.
TEST(StrSearch, EightBitEqualities) {
    struct Case { const char *a, *b; bool eql, equal, eqli, equali; };
    const Case cases[] = {
        {nullptr, "", false, true, false, true},
        {nullptr, nullptr, true, true, true, true},
        {"", "", true, true, true, true},
        {"abc", "abc", true, true, true, true},
        {"abc", "ABC", false, false, true, true},
        {"abc", "abcd", false, false, false, false},
        {"abc", nullptr, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Null is replaced by a printable word first, since building a std::string from a null
        // pointer is undefined.
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " / " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(streql_hv(c.a, c.b), c.eql);
        EXPECT_EQ(strequal_hv(c.a, c.b), c.equal);
        EXPECT_EQ(streqli_hv(c.a, c.b), c.eqli);
        EXPECT_EQ(strequali_hv(c.a, c.b), c.equali);
    }
}

// The results are pinned to exactly -1, 0 and 1, not just to a sign. Case is folded before
// comparing, so "Abc" against "abD" is decided by c < d, and a text that is a prefix of the other
// sorts first.
TEST(StrSearch, CaseInsensitiveOrdering) {
    EXPECT_EQ(strcasecmp_hv("Abc", "abD"), -1);
    EXPECT_EQ(strcasecmp_hv("abc", "AB"), 1);
    EXPECT_EQ(strcasecmp_hv("ABC", "abc"), 0);
    EXPECT_EQ(strcasecmp_hv("ab", "abc"), -1);
    EXPECT_TRUE(Asserts([] { strcasecmp_hv(nullptr, "a"); }));
}

TEST(StrSearch, EqualitiesAcrossUtf16) {
    Marked empty(u""), ab(u"ab"), ABC(u"ABC");
    const char16_t bomOnly[] = {0xFEFF, 0};
    const char16_t bomAb[] = {0xFEFF, 'a', 'b', 0};

    // The casts pick the overload: a bare nullptr fits both the const char* and the const
    // char16_t* forms. A text holding nothing but its mark counts as empty, so it equals null here
    // but not under EqlStr_hv below.
    EXPECT_TRUE(EqualStr_hv(static_cast<const char*>(nullptr), empty.c()));
    EXPECT_FALSE(EqlStr_hv(static_cast<const char*>(nullptr), empty.c()));
    EXPECT_TRUE(EqualStr_hv(static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)));
    EXPECT_TRUE(EqualStr_hv(bomOnly, static_cast<const char*>(nullptr)));
    EXPECT_TRUE(EqualStr_hv("ab", ab.c()));
    EXPECT_TRUE(EqualStr_hv(ab.c(), "ab"));
    EXPECT_FALSE(EqualStr_hv("abc", ab.c()));
    EXPECT_TRUE(EqlStr_hv(bomAb, "ab"));          // one leading U+FEFF is skipped
    EXPECT_TRUE(EqlStr_hv(bomAb, u"ab"));
    EXPECT_TRUE(EqlStr_hv(u"ab", ab.c()));

    EXPECT_TRUE(EqlStrInsens_hv("ABC", "abc"));
    EXPECT_FALSE(EqlStrInsens_hv(ABC.c(), "abc"));   // a marked side makes it exact
    // Folding still applies when 16-bit units meet an unmarked 8-bit text; it is the mark on a
    // const char* side that turns it off, as the U+FEFF skipped two checks below does not.
    EXPECT_TRUE(EqlStrInsens_hv(u"ABC", "abc"));
    Marked abc(u"abc");
    EXPECT_FALSE(EqlStrInsens_hv(u"ABC", abc.c()));
    EXPECT_TRUE(EqlStrInsens_hv(u"aB", u"\uFEFFAb"));
    EXPECT_FALSE(EqlStrInsens_hv(u"\u0391", u"\u03B1"));      // larger units compare exactly
    EXPECT_FALSE(EqlStrInsens_hv(static_cast<const char16_t*>(nullptr), ""));
}

// Trailing digits are left out on both sides before comparing: "abc12" and "abc345" both come down
// to "abc", and a side without digits has an empty suffix. Digits followed by a letter, as in
// "ab1c", still count.
TEST(StrSearch, EqualExceptNumericSuffix) {
    struct Case { const char *a, *b; bool eq; };
    const Case cases[] = {
        {"abc12", "abc345", true}, {"abc", "abc7", true}, {"ab1c", "ab2c", false},
        {"node12", "node7", true}, {"node", "node", true}, {"node", "nodeX", false},
        {"x", nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(EqualStrsExceptNumericSuffix_hv(c.a, c.b), c.eq) << c.a;
}

// The prefix or suffix sought comes first and the text second. For prefixes a null text acts as an
// empty one, so only a null or empty prefix fits it.
TEST(StrSearch, PrefixesAndSuffixes) {
    EXPECT_TRUE(HasPrefix_hv(static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)));
    EXPECT_TRUE(HasPrefix_hv("", static_cast<const char*>(nullptr)));
    EXPECT_FALSE(HasPrefix_hv("a", static_cast<const char*>(nullptr)));
    EXPECT_TRUE(HasPrefix_hv("no", "node"));
    EXPECT_FALSE(HasPrefix_hv("nodes", "node"));
    EXPECT_TRUE(HasPrefix_hv("no", Marked(u"node").c()));
    EXPECT_TRUE(HasPrefix_hv(u"no", "node"));

    EXPECT_TRUE(HasSuffix_hv("_CMND", "name_CMND"));
    // A suffix longer than the text has to be refused by length, before any comparison could start
    // ahead of the text's first byte.
    EXPECT_FALSE(HasSuffix_hv("long_suffix", "x"));
    EXPECT_TRUE(Asserts([] { HasSuffix_hv(nullptr, "x"); }));

    EXPECT_TRUE(HasPrefixInsens_hv("no", "NOde"));
    EXPECT_TRUE(HasPrefixInsens_hv(nullptr, "x"));
    EXPECT_TRUE(HasPrefixInsens_hv("", nullptr));
    EXPECT_FALSE(HasPrefixInsens_hv("a", nullptr));
    EXPECT_FALSE(HasPrefixInsens_hv("nodes", "NODE"));
    // The last argument caps how many characters are compared. With 3, the end of "ab" meets 'c'
    // and sorts lower; with 2, the comparison stops after "ab" and finds no difference.
    EXPECT_EQ(ComparePrefixInsens_hv("ab", "abc", 3), -1);
    EXPECT_EQ(ComparePrefixInsens_hv("ab", "abc", 2), 0);
    EXPECT_EQ(ComparePrefixInsens_hv("ABD", "abc", 5), 1);
    EXPECT_EQ(ComparePrefixInsens_hv(u"AB", "abc", 2), 0);

    // Spaces, tabs and line ends are passed over on both sides, but '-' is a printing character
    // and must match. So "a b" fits "AB", yet fails on "A-B..." where 'b' meets '-'.
    EXPECT_FALSE(HasPrefixInsensSkipNonprinting_hv("a b", "A-B..."));
    EXPECT_TRUE(HasPrefixInsensSkipNonprinting_hv("a b", "AB"));
    EXPECT_TRUE(HasPrefixInsensSkipNonprinting_hv("a\tb", " A\nBc"));
    EXPECT_FALSE(HasPrefixInsensSkipNonprinting_hv("abc", "a b"));
    EXPECT_TRUE(HasPrefixInsensSkipNonprinting_hv(u"a b", u"\uFEFFAB"));
}

TEST(StrSearch, SubstringSearch) {
    const char* text = "My NODE node";
    EXPECT_EQ(FindSubstr_hv("", text), text);
    // The exact search passes the upper-case word at offset 3 and stops at offset 8.
    EXPECT_EQ(FindSubstr_hv("node", text), text + 8);
    EXPECT_EQ(FindSubstr_hv("x", static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(FindSubstr_hv(Marked(u"My").c(), text), nullptr);   // marked sought, 8-bit text

    Marked marked(u"My NODE");
    // The result points into the bytes of the marked text: 2 for the mark, then 2 for each of the
    // 3 units in front of the match.
    EXPECT_EQ(FindSubstr_hv("NODE", marked.c()), marked.c() + 2 + 2 * 3);
    EXPECT_EQ(FindSubstrInsens_hv("node", marked.c()), marked.c() + 2 + 2 * 3);

    const char* my = "My NODE";
    EXPECT_EQ(FindSubstrInsens_hv("node", my), my + 3);
    EXPECT_EQ(FindSubstrInsens_hv("NODE", my), nullptr);   // the sought text is taken as given
    EXPECT_EQ(FindSubstrInsens_hv("nodex", my), nullptr);

    const char16_t* wide = u"\uFEFFMy \u0391BC";
    // Offsets into 16-bit text count the U+FEFF as unit 0, so "My " takes units 1 to 3 and the
    // match starts at 4.
    EXPECT_EQ(FindSubstrInsens_hv(u"\u03B1b", wide), wide + 4);  // 16-bit lowering rule
    EXPECT_EQ(FindSubstr_hv("BC", wide), wide + 5);
    EXPECT_EQ(FindSubstr_hv(u"\uFEFF\u0391", wide), wide + 4);

    const char* range = "abcabc";
    // `last` is exclusive and the whole match has to fit before it. The second "bc" covers offsets
    // 4 and 5, so it is found with an end of 6 but not of 5.
    EXPECT_EQ(FindSubstrBE(range, range + 5, "bc"), range + 1);
    EXPECT_EQ(FindSubstrBE(range + 2, range + 5, "bc"), nullptr);   // would end past `last`
    EXPECT_EQ(FindSubstrBE(range + 2, range + 6, "bc"), range + 4);
    EXPECT_EQ(FindSubstrBE(range, range + 6, ""), range);
}

// The four flags, as these results show, are: ignore case, whole words only, words bounded by
// white space only, and search from the end. Searching "cat" backwards without the word rule gives
// offset 16, inside "concatenate"; ignoring case with the word rule gives "Cat" at 25.
TEST(StrSearch, SearchTextOptions) {
    const char* t = "the cat sat; concatenate Cat";
    const char* end = t + std::char_traits<char>::length(t);
    EXPECT_EQ(SearchText(t, end, "cat", false, true, false, false), t + 4);
    EXPECT_EQ(SearchText(t, end, "cat", false, false, false, true), t + 16);
    EXPECT_EQ(SearchText(t, end, "cat", true, true, false, true), t + 25);
    // Both sides are folded here, so an upper-case sought text matches, unlike in
    // FindSubstrInsens_hv.
    EXPECT_EQ(SearchText(t, end, "CAT", true, true, false, false), t + 4);
    EXPECT_EQ(SearchText(t, end, "sat", false, true, true, false), nullptr);   // ';' is not white space
    EXPECT_EQ(SearchText(t, end, "sat", false, true, false, false), t + 8);
    const char* c = "concatenate";
    EXPECT_EQ(SearchText(c, c + 11, "cat", false, true, false, false), nullptr);
    EXPECT_EQ(SearchText(t, t + 2, "cat", false, false, false, false), nullptr);
    // An empty sought text matches at the start of the range even when searching from the end.
    EXPECT_EQ(SearchText(t, end, "", false, false, false, true), t);
    EXPECT_EQ(SearchText(static_cast<const char*>(nullptr), end, "x", false, false, false, false), nullptr);
    EXPECT_TRUE(Asserts([&] { SearchText(t, end, nullptr, false, false, false, false); }));

    const char16_t* w = u"a \u0391bc_x \u0391BC";
    // The underscore counts as part of a word: the candidate at offset 2 runs on into "_x" and is
    // rejected, leaving the one at 8. Without the word rule, the next check accepts offset 2.
    EXPECT_EQ(SearchText(w, w + 11, u"\u03B1bc", true, true, false, false), w + 8);
    EXPECT_EQ(SearchText(w, w + 11, u"\uFEFF\u0391bc", false, false, false, false), w + 2);
}

TEST(StrSearch, CharactersAndCounts) {
    // Each text is followed by its length, and -1 means up to the terminator. Matches do not
    // overlap: counting resumes after each one, so "aa" occurs twice in "aaaa" and once in "aaa".
    EXPECT_EQ(CountOccurrences_hv(",", 1, "a,b,", 4), 2);
    EXPECT_EQ(CountOccurrences_hv("aa", 2, "aaaa", -1), 2);
    EXPECT_EQ(CountOccurrences_hv("aa", 2, "aaa", -1), 1);
    EXPECT_EQ(CountOccurrences_hv("ab", -1, "ab", -1), 1);
    EXPECT_EQ(CountOccurrences_hv("abc", 3, "ab", -1), 0);
    EXPECT_EQ(CountOccurrences_hv("b", 1, "abab", 3), 1);         // only the first textLen bytes
    EXPECT_TRUE(Asserts([] { CountOccurrences_hv("", 0, "ab", -1); }));
    EXPECT_EQ(CountOccurrencesChar_hv("a,b,", ','), 2);
    EXPECT_EQ(CountOccurrencesChar_hv(nullptr, ','), 0);

    const char* q = "a\\\"b\"";
    // The backslash at offset 1 takes the quote at offset 2 with it, so the first unescaped quote
    // is at 4.
    EXPECT_EQ(FindNextQuote(q, q + 5), q + 4);
    const char* bs = "ab\\";
    // A caller testing whether a quote was found has to compare with >= end, since the result can
    // be end + 1.
    EXPECT_EQ(FindNextQuote(bs, bs + 3), bs + 4);     // a backslash last steps past `end`
    EXPECT_EQ(FindNextQuote(bs + 3, bs + 2), bs + 3);

    EXPECT_EQ(FindOneOfChars_hv("hello, world", ",w"), 5);
    EXPECT_EQ(FindOneOfCharsRev("hello, world", "lo"), 10);
    EXPECT_EQ(FindOneOfChars_hv("hello", "xyz"), -1);
    EXPECT_TRUE(ContainsAnyCharFrom_hv("a.b", "./"));
    EXPECT_FALSE(ContainsAnyCharFrom_hv("ab", "./"));
    const char* sp = "ab\tc";
    EXPECT_EQ(FindFirstSpaceInStr_hv(sp), sp + 2);
    // Without a space the result points at the terminator, not null, so it can be dereferenced.
    EXPECT_EQ(*FindFirstSpaceInStr_hv("abc"), '\0');
}

TEST(StrSearch, CharacterTests) {
    // The comparison is strict, and null has length 0: it is not shorter than 0 but is shorter
    // than 1. The mark of a UTF-16 text is not counted.
    EXPECT_FALSE(IsStrShorterThan_hv("abc", 3));
    EXPECT_TRUE(IsStrShorterThan_hv("abc", 4));
    EXPECT_FALSE(IsStrShorterThan_hv(static_cast<const char*>(nullptr), 0));
    EXPECT_TRUE(IsStrShorterThan_hv(static_cast<const char*>(nullptr), 1));
    EXPECT_TRUE(IsStrShorterThan_hv(Marked(u"ab").c(), 3));
    EXPECT_FALSE(IsStrShorterThan_hv(u"abc", 3));

    // In 8-bit text a byte of 0x80 or above counts as non-printing, so the UTF-8 form of é is
    // reported while the same letter as a 16-bit unit is not.
    EXPECT_TRUE(HasNonPrintingChar_hv("caf\xC3\xA9"));
    EXPECT_FALSE(HasNonPrintingChar_hv(u"caf\u00E9"));
    EXPECT_FALSE(HasNonPrintingChar_hv(Marked(u"caf\u00E9").c()));
    EXPECT_TRUE(HasNonPrintingChar_hv(u"a\tb"));
    EXPECT_TRUE(HasNonPrintingChar_hv("a\x7F"));
    EXPECT_FALSE(HasNonPrintingChar_hv(static_cast<const char*>(nullptr)));

    EXPECT_TRUE(IsWhitespaceOnly_hv(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(IsWhitespaceOnly_hv(" \t\n"));
    EXPECT_FALSE(IsWhitespaceOnly_hv(" x "));
    // U+FEFF is taken as white space even between spaces, but the no-break space U+00A0 is not.
    EXPECT_TRUE(IsWhitespaceOnly_hv(u" \uFEFF "));
    EXPECT_FALSE(IsWhitespaceOnly_hv(u" \u00A0"));
    EXPECT_TRUE(IsWhitespaceOnly_hv(Marked(u" ").c()));

    // Digits and spaces do not matter; one upper-case letter makes the result false.
    EXPECT_TRUE(IsLowerCase_hv("abc 12"));
    EXPECT_FALSE(IsLowerCase_hv("abC"));
    EXPECT_FALSE(IsLowerCase_hv(u"aB"));
    EXPECT_FALSE(IsLowerCase_hv(Marked(u"aB").c()));
    EXPECT_TRUE(Asserts([] { IsLowerCase_hv(static_cast<const char*>(nullptr)); }));
}

}  // namespace

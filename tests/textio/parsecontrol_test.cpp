// Character classes, the shared parse tables and XML character references.
#include <gtest/gtest.h>

#include <string>

#include "support/library_fixture.h"
#include "foundation/strin.h"
#include "textio/parsecontrol.h"

namespace {

// Checks the tables of property bits that tell a tokenizer what each character is, and the
// replacement of & references inside a string. The shared tables are only read here, while the
// test that changes a table makes one for itself and deletes it. Amps copies a text into the
// library's string type, converts it in place and hands back both the text and the report, so that
// converted, untouched and refused references can be checked alike.
class ParseControlTest : public FilesTest {};

TEST_F(ParseControlTest, SharedTablesAfterStartUp) {
    ASSERT_NE(BasicCharProps, nullptr);
    // The double quote: a quote everywhere, punctuation only in the list,
    // equation and case-file tables.
    EXPECT_TRUE(HasCharProp_hv(BasicCharProps, '"', QUOTE_CHAR_PROP));
    EXPECT_FALSE(HasCharProp_hv(BasicCharProps, '"', PUNC_CHAR_PROP | WHITE_CHAR_PROP));
    for (const CharProps_hv* t : {ListCharProps, eqnCharProps, kbcCharProps})
        EXPECT_TRUE(HasCharProp_hv(t, '"', PUNC_CHAR_PROP));
    for (char c : std::string(" \t\r\n\v\f")) EXPECT_TRUE(HasCharProp_hv(BasicCharProps, c, WHITE_CHAR_PROP));
    // Compared as a whole, so code 0 carries the end property and no other.
    EXPECT_EQ(BasicCharProps[0], END_CHAR_PROP);

    int eqnPunc = 0, kbcPunc = 0;
    // Counting over the codes catches a character added to or lost from a table, which probes of
    // single characters would miss.
    for (int c = 1; c < 256; ++c) {
        eqnPunc += (eqnCharProps[c] & PUNC_CHAR_PROP) != 0;
        kbcPunc += (kbcCharProps[c] & PUNC_CHAR_PROP) != 0;
    }
    EXPECT_EQ(eqnPunc, 31);
    EXPECT_EQ(kbcPunc, 12);
    EXPECT_TRUE(HasCharProp_hv(eqnCharProps, '/', PUNC_CHAR_PROP | COMMENT_CHAR_PROP));
    EXPECT_FALSE(HasCharProp_hv(kbcCharProps, '/', PUNC_CHAR_PROP));
    EXPECT_TRUE(HasCharProp_hv(kbcCharProps, '/', COMMENT_CHAR_PROP));

    ASSERT_NE(EqnParseControl, nullptr);
    // The control points at the shared table itself, not at a copy.
    EXPECT_EQ(EqnParseControl->classes, eqnCharProps);
    EXPECT_EQ(EqnParseControl->lineComment[0], '/');
    EXPECT_EQ(EqnParseControl->listStrictness, 1);
    EXPECT_EQ(KBCParseControl->listStrictness, 2);
    EXPECT_EQ(KBCParseControl->boolLeniency, 1);

    EXPECT_EQ(MatchingCloseChar[(unsigned char)'('], ')');
    // Angle brackets are matched in both directions, and a character without a partner maps to
    // itself.
    EXPECT_EQ(MatchingCloseChar[(unsigned char)'>'], '<');
    EXPECT_EQ(MatchingCloseChar[(unsigned char)'<'], '>');
    EXPECT_EQ(MatchingCloseChar[(unsigned char)'q'], 'q');
}

TEST_F(ParseControlTest, SetCharPropGivesExactlyThoseCharacters) {
    CharProps_hv* t = MakeXMLCharProps();
    // Setting replaces the property over the whole table: characters outside the string lose it,
    // and their other bits stay.
    SetCharProp_hv(t, "(,)", PUNC_CHAR_PROP);
    for (int c = 0; c < 256; ++c) {
        bool want = c == '(' || c == ',' || c == ')';
        EXPECT_EQ((t[c] & PUNC_CHAR_PROP) != 0, want) << c;
    }
    EXPECT_TRUE(HasCharProp_hv(t, '<', COMMENT_CHAR_PROP));   // other bits untouched
    EXPECT_TRUE(HasCharProp_hv(t, '\'', QUOTE_CHAR_PROP));
    delete[] t;
}

std::string Amps(const std::string& in, rept_hv** rept = nullptr) {
    strin_hv s;
    s.add(in.data(), (int)in.size());
    rept_hv* r = ConvertAmps(s);
    if (rept) *rept = r;
    return Text(s);
}

TEST_F(ParseControlTest, ConvertAmps) {
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"a&lt;b", "a<b"},
        {"&#65;", "A"},
        {"&#+66;x", "Bx"},
        {"&#x41;", "&#x41;"},
        {"&amp", "&"},
        {"x&gt", "x>"},
        {"&foo;", "&foo;"},
        {"&", "&"},
        {"a&", "a&"},
        {"&quot;&apos;&amp;&nbsp;", std::string("\"'&\xA0")},
        {"&#233;", "\xE9"},            // up to 255: the byte itself
        {"&#321;", "\xC5\x81"},        // above: its UTF-8 bytes
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"&#65", "&#65"},              // no ';'
        {"&Lt;", "&Lt;"},              // names are case-sensitive
        {"plain", "plain"},
    };
    // What is not a known reference stays as it is, without a report. A name may lack its
    // semicolon, as &amp shows, but a number may not.
    for (const Case& c : cases) {
        rept_hv* r = nullptr;
        EXPECT_EQ(Amps(c.in, &r), c.out) << c.in;
        EXPECT_EQ(r, nullptr) << c.in;
    }
}

TEST_F(ParseControlTest, ConvertAmpsRefusesNulsAndWrapAround) {
    // 4294967361 is 2^32 + 65 and would wrap to the letter A in 32 bits; 1114112 is one past the
    // last Unicode code point, and 55296 is the first surrogate.
    for (const char* bad : {"&#0;", "&#-65;", "&#4294967361;", "&#1114112;", "&#55296;"}) {
        rept_hv* r = nullptr;
        std::string out = Amps(std::string("x") + bad + "y", &r);
        EXPECT_EQ(out, std::string("x") + bad + "y") << bad;
        ASSERT_NE(r, nullptr) << bad;
        EXPECT_EQ(r->number, -4163);
        EXPECT_EQ(out.find('\0'), std::string::npos);
    }
}

}  // namespace

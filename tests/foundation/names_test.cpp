// Legal and unique names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/names.h"
#include "foundation/strarray.h"
#include "foundation/strin.h"

namespace {

std::string Legal(const char* text) {
    strin_hv s(text);
    ToLegalName_hv(s);
    return std::string(s.start, (size_t)s.num());
}

TEST(Names, ToLegalNameMapsCharacters) {
    EXPECT_EQ(Legal("a<=b"), "aLEb");
    EXPECT_EQ(Legal("3 x.y"), "__xoy");
    EXPECT_EQ(Legal("say \"hi\" 'x'>"), "say_QhiQ_QxQG");
    EXPECT_EQ(Legal(""), "_");
    EXPECT_EQ(Legal("caf\xC3\xA9"), "caf__");
    std::string forty(40, 'k');
    EXPECT_EQ(Legal(forty.c_str()), std::string(30, 'k'));

    char buf[64] = "a<=b";
    EXPECT_EQ(ToLegalName_hv(buf), buf);
    EXPECT_STREQ(buf, "aLEb");
    char empty[1] = "";
    char* made = ToLegalName_hv(empty);
    EXPECT_STREQ(made, "_");
    EXPECT_NE(made, empty);
    delete[] made;
}

TEST(Names, ToLegalName1PutsFillFirst) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"3ab", "x3ab"}, {"_ab", "_ab"}, {"", "x"}, {"a b", "a_b"}};
    for (const Case& c : cases) {
        char buf[40];
        strcpy(buf, c.in);
        EXPECT_STREQ(ToLegalName1_hv(buf, 'x'), c.out) << c.in;
    }
    // A 30-character text that needs the fill stays within 30 characters.
    char buf[40];
    std::string digits(30, '7');
    strcpy(buf, digits.c_str());
    ToLegalName1_hv(buf, 'x');
    EXPECT_EQ(strlen(buf), 30u);
    EXPECT_EQ(buf[0], 'x');
}

class NamesTest : public FilesTest {};

TEST_F(NamesTest, CheckLegalNameFindsAndFixes) {
    struct Case {
        const char* name;
        int flags;
        int found;
        const char* mesg;
        const char* fixed;
    } cases[] = {
        {"my node", 0x3C, 0x10, "'my node' contains a space", "my_node"},
        {"9lives", 0x3C, 0x20, "'9lives' starts with non-alphabetic character '9'", "xlives"},
        {"a\tb", 0x3C, 0x10, "'a\tb' contains a tab", "a_b"},
        {"a\rb", 0x3C, 0x10, "'a\rb' contains a 'return' character", "a_b"},
        {"a\nb", 0x3C, 0x10, "'a\nb' contains a 'new-line' character", "a_b"},
        {"a-b", 0x3C, 0x10, "'a-b' contains the illegal character '-'", "a_b"},
        {"a\x01" "b", 0x3C, 0x10, "'a\x01" "b' contains an illegal character (ascii code 1)", "a_b"},
        {"abc*", 0x10, 0, "", "abc*"},
        {"abc*", 0x50, 0x50, "'abc*' contains the illegal character '*'", "abc_"},
        {"", 0x3C, 0x04, "is empty (contains no characters)", ""},
        {"good_name", 0x3C, 0, "", "good_name"},
    };
    for (const Case& c : cases) {
        char buf[64];
        strcpy(buf, c.name);
        char mesg[LEGAL_NAME_MESG_LEN];
        EXPECT_EQ(CheckLegalName_hv(static_cast<const char*>(buf), c.flags, mesg), c.found) << c.name;
        EXPECT_STREQ(mesg, c.mesg) << c.name;
        EXPECT_EQ(CheckLegalName_hv(buf, c.flags, mesg, true), c.found) << c.name;
        EXPECT_STREQ(buf, c.fixed) << c.name;
        EXPECT_EQ(CheckLegalName_hv(buf, c.flags & ~0x4, nullptr, false) & ~0x4, 0) << "after fixing " << c.name;
    }
}

// A fix rewrites the name as it scans it: the message quotes the name as
// it was given, not half repaired, and says what it became.
TEST_F(NamesTest, FixMessagesQuoteTheNameAsGiven) {
    struct Case {
        const char* name;
        const char* mesg;
    } cases[] = {
        {"a b c", "'a b c' contains a space (made 'a_b_c')"},
        {"x-y z", "'x-y z' contains a space (made 'x_y_z')"},
        {"9 lives", "'9 lives' contains a space (made 'x_lives')"},
        {"9lives", "'9lives' starts with non-alphabetic character '9' (made 'xlives')"},
        // No room for the name made: the message stays whole.
        {"a b c d e f g h i j k l m n o p q", "'a b c d e f g h i j k l m n o p...' is too long (33 characters, maximum is 30)"},
    };
    for (const Case& c : cases) {
        char buf[64];
        strcpy(buf, c.name);
        char mesg[LEGAL_NAME_MESG_LEN];
        EXPECT_NE(CheckLegalName_hv(buf, 0x3C, mesg, true), 0) << c.name;
        EXPECT_STREQ(mesg, c.mesg) << c.name;
    }
    // A list: the first bad name as given, and a repeat with its new name.
    const char* bad[] = {"ok", "p q-r s", "ok"};
    char** names = DupArrStrings_hv(bad, 3);
    char mesg[LEGAL_NAMES_MESG_LEN];
    CheckLegalNames_hv(names, 3, 0xBC, mesg, true);
    EXPECT_STREQ(mesg, "second name 'p q-r s' contains a space (made 'p_q_r_s')");
    FreeArrStrings_hv(names, 3);
    const char* twice[] = {"a", "b", "a"};
    names = DupArrStrings_hv(twice, 3);
    CheckLegalNames_hv(names, 3, 0xBC, mesg, true);
    EXPECT_STREQ(mesg, "name 'a' is repeated (made 'a1')");
    FreeArrStrings_hv(names, 3);
}

TEST_F(NamesTest, CheckLegalNameLengthAndPointers) {
    std::string longName(35, 'q');
    char buf[64];
    strcpy(buf, longName.c_str());
    char mesg[LEGAL_NAME_MESG_LEN];
    EXPECT_EQ(CheckLegalName_hv(buf, 0x3C, mesg, true), 0x08);
    EXPECT_EQ(std::string(mesg), "'" + std::string(31, 'q') + "...' is too long (35 characters, maximum is 30)");
    EXPECT_EQ(strlen(buf), 30u);

    EXPECT_EQ(CheckLegalName_hv(static_cast<const char*>(nullptr), 0x3, mesg), 0x1);
    EXPECT_STREQ(mesg, "is missing");
    EXPECT_EQ(CheckLegalName_hv(static_cast<const char*>(nullptr), 0x2, mesg), 0);
    EXPECT_EQ(CheckLegalName_hv(static_cast<const char*>(UNDEF_PTR), 0x3, mesg), 0x2);
    EXPECT_STREQ(mesg, "is undefined");
}

TEST_F(NamesTest, SixteenBitNames) {
    // "ab", then U+00E9, as a marked 16-bit text.
    char wide[] = "\xFF\xFE" "a\0b\0\xE9\0\0";
    char mesg[LEGAL_NAME_MESG_LEN];
    EXPECT_EQ(CheckLegalName_hv(static_cast<const char*>(wide), 0x3C, mesg), 0x10);
    EXPECT_STREQ(mesg, "contains a non-ascii character (third char is U+00E9)");
    EXPECT_EQ(CheckLegalName_hv(wide, 0x3C, mesg, true), 0x10);
    EXPECT_FALSE((unsigned char)wide[0] == 0xFF);   // now 8-bit text
    EXPECT_EQ(std::string(wide).substr(0, 2), "ab");

    // A fixed 16-bit name has at most 30 units.
    std::vector<char> longWide = {'\xFF', '\xFE'};
    for (int i = 0; i < 40; ++i) {
        longWide.push_back('z');
        longWide.push_back(0);
    }
    longWide.push_back(0);
    longWide.push_back(0);
    EXPECT_EQ(CheckLegalName_hv(longWide.data(), 0x08, mesg, true), 0x08);
    EXPECT_STREQ(mesg, "is too long (40 characters, maximum is 30)");
    EXPECT_EQ(CheckLegalName_hv(longWide.data(), 0x08, mesg, false), 0);

    strin_hv s;
    s.add("\xFF\xFE" "a\0\xE9\0", 6);
    EXPECT_EQ(CheckLegalName_hv(s, 0x10, mesg), 0x10);
    EXPECT_STREQ(mesg, "contains invalid character U+00E9");
}

// Short marked texts, each in a block of exactly its size (so the address
// sanitizer sees any read past it), read to their zero unit.
TEST_F(NamesTest, ShortMarkedTextsAreNotReadPastTheirEnd) {
    struct Case { const char* bytes; size_t n; };
    const Case cases[] = {
        {"\xFF\xFE\0", 4},             // the marker, then the zero unit
        {"\xFF\xFE" "ok\0", 6},        // one unit (U+6B6F), then the zero unit
        {"\xFF\xFE\xFF\xFE\0", 6},     // a byte-order mark, then the zero unit
        {"\xFF\xFE\0\x4E\0", 6},       // U+4E00, then the zero unit
    };
    for (const Case& c : cases) {
        char* block = new char[c.n];
        std::memcpy(block, c.bytes, c.n);
        char mesg[LEGAL_NAME_MESG_LEN];
        EXPECT_NE(CheckLegalName_hv(static_cast<const char*>(block), 0x3C, mesg), 0) << c.n;
        EXPECT_EQ(CheckLegalName_hv(static_cast<const char*>(block), 0x08, mesg), 0) << c.n;
        const char* src[] = {block};
        char** made = MakeLegalUniqueNames_hv(src, 1, 'x');
        EXPECT_TRUE(made[0][0] == 'x' || made[0][0] == '_') << made[0];
        FreeArrStrings_hv(made, 1);
        char* unique = MakeUniqueName_hv(block, 20);
        EXPECT_GT(std::strlen(unique), 0u);
        delete[] unique;
        delete[] block;
    }
}

TEST_F(NamesTest, StringCheckNamesTheLastIllegalCharacter) {
    strin_hv s("a b-c");
    char mesg[LEGAL_NAME_MESG_LEN];
    EXPECT_EQ(CheckLegalName_hv(s, 0x3C, mesg), 0x10);
    EXPECT_STREQ(mesg, "'a b-c' contains the illegal character '-'");
}

TEST_F(NamesTest, CheckLegalNamesOfAList) {
    const char* src[] = {"a", "b", "a"};
    char** names = DupArrStrings_hv(src, 3);
    char mesg[LEGAL_NAMES_MESG_LEN];
    EXPECT_EQ(CheckLegalNames_hv(names, 3, 0xBC, mesg, false), 0x80);
    EXPECT_STREQ(mesg, "name 'a' is repeated");
    EXPECT_EQ(CheckLegalNames_hv(names, 3, 0xBC, mesg, true), 0x80);
    EXPECT_STREQ(names[2], "a1");
    FreeArrStrings_hv(names, 3);

    const char* bad[] = {"ok", "no way", ""};
    names = DupArrStrings_hv(bad, 3);
    EXPECT_EQ(CheckLegalNames_hv(names, 3, 0x3C, mesg, true), 0x14);
    EXPECT_STREQ(mesg, "second name 'no way' contains a space (made 'no_way')");
    EXPECT_STREQ(names[1], "no_way");
    EXPECT_EQ(names[2], nullptr);
    FreeArrStrings_hv(names, 3);

    EXPECT_EQ(CheckLegalNames_hv(nullptr, 3, 0x100, mesg, false), 0x100);
    EXPECT_STREQ(mesg, "names are missing");
    EXPECT_EQ(CheckLegalNames_hv(static_cast<char**>(UNDEF_PTR), 3, 0x200, mesg, false), 0x200);
}

TEST_F(NamesTest, CheckLegalNamesRenamesRepeatsAsTheNamesBeforeThemAllow) {
    // Each repeat takes the first free number after its own trailing one,
    // among the names before it as they stand after earlier renamings.
    const char* src[] = {"a", "a", "a", "a1", "a", "b7", "b7", "b8", "b7"};
    char** names = DupArrStrings_hv(src, 9);
    char mesg[LEGAL_NAMES_MESG_LEN];
    EXPECT_EQ(CheckLegalNames_hv(names, 9, 0xBC, mesg, true), 0x80);
    const std::vector<std::string> want = {"a", "a1", "a2", "a3", "a4", "b7", "b8", "b9", "b10"};
    EXPECT_EQ(std::vector<std::string>(names, names + 9), want);
    FreeArrStrings_hv(names, 9);
}

TEST_F(NamesTest, CheckLegalNamesOfALongListOfOneNameEndsPromptly) {
    // A file of a few tens of kilobytes listing one state name thousands of
    // times once took minutes to read: each repeat searched every name for
    // every number it tried.
    const int n = 20000;
    std::vector<const char*> src(n, "s");
    char** names = DupArrStrings_hv(src.data(), n);
    char mesg[LEGAL_NAMES_MESG_LEN];
    EXPECT_EQ(CheckLegalNames_hv(names, n, 0xBC, mesg, true), 0x80);
    EXPECT_STREQ(names[0], "s");
    EXPECT_STREQ(names[n - 1], "s19999");
    EXPECT_EQ(CheckLegalNames_hv(names, n, 0xBC, mesg, false), 0);
    FreeArrStrings_hv(names, n);
}

TEST_F(NamesTest, UniqueNames) {
    struct Case {
        const char* name;
        std::vector<const char*> existing;
        const char* out;
    } cases[] = {
        {"node7", {"node8"}, "node9"},
        {"node", {}, "node1"},
        {"node", {"node1", "node2"}, "node3"},
        // A digit run too long for an int is part of the text.
        {"n123456789012", {}, "n1234567890121"},
        // Long texts keep 19 characters before the number.
        {"abcdefghijklmnopqrstuvwxyz5", {}, "abcdefghijklmnopqrs6"},
    };
    for (const Case& c : cases) {
        char* made = MakeUniqueName_hv(c.name, c.existing.data(), (int)c.existing.size());
        EXPECT_STREQ(made, c.out) << c.name;
        delete[] made;
    }
}

TEST_F(NamesTest, LegalUniqueNames) {
    const char* existing[] = {"A", "A0"};
    char buf[40] = "A";
    EXPECT_STREQ(ToLegalUniqueName_hv(buf, existing, 2, 'x'), "A1");
    char empty[40] = "";
    EXPECT_STREQ(ToLegalUniqueName_hv(empty, existing, 2, 'x'), "x0");
    char fresh[40] = "B";
    EXPECT_STREQ(ToLegalUniqueName_hv(fresh, existing, 2, 'x'), "B");

    const char wide[] = "\xFF\xFE" "q\0\xE9\0\0";
    const char* src[] = {"a b", "a b", nullptr, "9", wide};
    char** made = MakeLegalUniqueNames_hv(src, 5, 'x');
    EXPECT_STREQ(made[0], "a_b");
    EXPECT_STREQ(made[1], "a_b0");
    EXPECT_STREQ(made[2], "x0");
    EXPECT_STREQ(made[3], "x9");
    EXPECT_STREQ(made[4], "q_");
    FreeArrStrings_hv(made, 5);
}

TEST_F(NamesTest, LegalUniqueNamesOfALongListTakeNumbersInTurn) {
    // A long name's stem is cut at 20 characters; a name that is taken later
    // by a made one is passed over.  Once every repeat searched the
    // whole list for every number it tried, so 20000 repeats of one name
    // took hours.
    const char* src[] = {"s", "s", "s0", "s", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz", "s"};
    char** made = MakeLegalUniqueNames_hv(src, 7, 'x');
    const std::vector<std::string> want = {"s", "s0", "s00", "s1", "abcdefghijklmnopqrstuvwxyz",
                                           "abcdefghijklmnopqrst0", "s2"};
    EXPECT_EQ(std::vector<std::string>(made, made + 7), want);
    FreeArrStrings_hv(made, 7);

    const int n = 20000;
    std::vector<const char*> same(n, "s");
    made = MakeLegalUniqueNames_hv(same.data(), n, 'x');
    EXPECT_STREQ(made[1], "s0");
    EXPECT_STREQ(made[n - 1], "s19998");
    char mesg[LEGAL_NAMES_MESG_LEN];
    EXPECT_EQ(CheckLegalNames_hv(made, n, 0xBC, mesg, false), 0);
    FreeArrStrings_hv(made, n);
}

}  // namespace

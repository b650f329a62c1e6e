// Configuration texts, argument lists and XML tags.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tokenizer_fixture.h"
#include "support/file_guards.h"
#include "foundation/strin.h"
#include "textio/config.h"

namespace {

// Runs the readers of configuration texts, parenthesized argument lists and XML tags on short
// inputs and checks both what they store and which report they give. Entries turns a symbol table
// into a sorted map, so whole tables compare in one step. Failures arrive in two ways: the
// configuration and argument readers mostly return a report, while the tag readers throw it.
// Warnings come back through neither and are looked up by number after a successful call.
class ConfigTest : public TokenizerTest {
protected:
    // Holds only a pointer to the character classes, which argClasses owns, so args is usable just
    // as long as that array lives.
    ParseControl args;
    std::unique_ptr<CharProps_hv[]> argClasses;

    void SetUp() override {
        TokenizerTest::SetUp();
        argClasses.reset(MakeStdCharProps_hv());
        // Marks the characters that give an argument list its structure as punctuation, on top of
        // the standard classes.
        AddCharProp_hv(argClasses.get(), "(),=;\"", PUNC_CHAR_PROP);
        args.classes = argClasses.get();
    }
    static std::map<std::string, std::string> Entries(const SymbolTable_hv& t) {
        std::map<std::string, std::string> m;
        // Runs over the slots of the hash table and not over its items, so empty slots, which have
        // no key, are skipped.
        for (int i = 0; i < t.getHashLimit_(); ++i)
            if (t.getKey(i)) m[static_cast<const char*>(t.getKey(i))] = static_cast<const char*>(t.getValue(i));
        return m;
    }
};

using Map = std::map<std::string, std::string>;

TEST_F(ConfigTest, ConfigurationStatements) {
    SymbolTable_hv t;
    const char* text =
        "a = 1\n"
        "b = \"two words\"   // a comment\n"
        "flag;  c=3; /* block */ alone\n"
        "a = 4\n"
        "long_property_name_beyond_thirty_chars = x\n";
    EXPECT_EQ(ReadConfigStr(t, text, "settings"), nullptr);
    // A statement ends at a semicolon or at the line end, and a name without "=" is stored with an
    // empty value. The second value of "a" replaces the first.
    EXPECT_EQ(Entries(t), (Map{{"a", "4"}, {"b", "two words"}, {"flag", ""}, {"c", "3"}, {"alone", ""},
                               {"long_property_name_beyond_thirty_chars", "x"}}));
    // A duplicate is only a warning: the read still returned null, so the report has to be looked
    // up.
    rept_hv* dup = Find(-3542);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->severity, WARNING_ERR);
    // The position is just past the statement: "a = 4" fills characters 1 to 5 of the fourth line.
    EXPECT_EQ(Mesg(dup), "duplicated property 'a', on line 4 char 6 of file 'settings'");
    EXPECT_STREQ(t.lookup("b"), "two words");
    EXPECT_EQ(t.lookup("zz"), nullptr);
}

TEST_F(ConfigTest, ConfigurationErrorsStopReading) {
    struct Case {
        const char* text;
        int number;
        const char* mesg;
        // What was read before the error stays in the table. In the first case b keeps 1, the
        // value before the second "=", and c is never reached.
        Map kept;
    } cases[] = {
        {"a = 1\nb = 1 = 2\nc = 3", -3543, "incorrect punctuation '=' - Should be semi-colon ';' or line end",
         {{"a", "1"}, {"b", "1"}}},
        {"= 1", -3538, "missing property name", {}},
        {"a = 1; ;", -3539, "punctuation ';' where there should be a property name", {{"a", "1"}}},
        {"9lives = 1", -3540, "illegal property name: ", {}},
    };
    for (const Case& c : cases) {
        Clear();
        SymbolTable_hv t;
        rept_hv* r = ReadConfigStr(t, c.text, nullptr);
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_EQ(r->number, c.number) << c.text;
        // Finding the text at position 0 makes this a prefix test, so whatever follows it in the
        // message is left open.
        EXPECT_EQ(Mesg(r).rfind(c.mesg, 0), 0u) << Mesg(r);
        EXPECT_EQ(Entries(t), c.kept) << c.text;
    }
    // FF FE is the byte order mark of little-endian UTF-16. Such a text is refused by a throw,
    // unlike the syntax errors above, which are returned.
    const char marked[] = {(char)0xFF, (char)0xFE, 'a', 0, 0, 0};
    SymbolTable_hv t;
    try {
        ReadConfigStr(t, marked, nullptr);
        ADD_FAILURE() << "no throw";
    } catch (rept_hv* r) {
        EXPECT_EQ(r->number, -4136);
    }
}

TEST_F(ConfigTest, ConfigurationFiles) {
    SymbolTable_hv t;
    strin_hv missing((dir + "none.cfg").c_str());
    // A missing file has its own result, different from the null of success, so a caller can tell
    // "no settings" from "settings read".
    EXPECT_EQ(ReadConfigFile(t, missing), NoReq_rept_hv);
    EXPECT_EQ(t.getNumItems(), 0);

    std::string path = dir + "app.cfg";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The lines end in CR LF, and the CR must not become part of a value: size is "10".
    fputs("size = 10\r\nname = \"x y\"\r\n", f);
    fclose(f);
    strin_hv p(path.c_str());
    EXPECT_EQ(ReadConfigFile(t, p), nullptr);
    EXPECT_EQ(Entries(t), (Map{{"size", "10"}, {"name", "x y"}}));
}

// A settings file that is a FIFO without a writer is refused at once rather
// than waited on (a writer comes after 3 s to free a test that blocks).
TEST_F(ConfigTest, ConfigurationFifoDoesNotBlock) {
    std::string fifo = dir + "app.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    auto start = std::chrono::steady_clock::now();
    SymbolTable_hv t;
    strin_hv p(fifo.c_str());
    rept_hv* r = nullptr;
    {
        FifoRescuer rescuer(fifo);
        try {
            // The refusal may be returned or thrown; either way it ends up in r.
            r = ReadConfigFile(t, p);
        } catch (rept_hv* thrown) {
            r = thrown;
        }
    }
    // The limit lies below the rescuer's 3 s, so a read that blocked and was then freed still
    // fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -2618);
    EXPECT_EQ(t.getNumItems(), 0);
}

TEST_F(ConfigTest, ArgumentLists) {
    struct Case {
        const char* text;
        // A name without "=" gets the value "true", and commas between arguments may be left out.
        // Of two values the first is kept, the opposite of configuration texts. Errors keep the
        // arguments finished before them: "(a, , b)" leaves a, but "(a ; b)" leaves nothing, as a
        // wasn't finished when the semicolon came. Names over thirty characters are refused here,
        // though a configuration text accepts them.
        Map entries;
        int number;   // of the report returned, 0 for success
    } cases[] = {
        {"( a = 1, b )", {{"a", "1"}, {"b", "true"}}, 0},
        {"( a b )", {{"a", "true"}, {"b", "true"}}, 0},
        {"()", {}, 0},
        {"(a = \"x, y\" c=2)", {{"a", "x, y"}, {"c", "2"}}, 0},
        {"(a = 1, a = 2)", {{"a", "1"}}, 0},
        {"( a = 1", {{"a", "1"}}, -3513},
        {"(a = 1 ; )", {{"a", "1"}}, -3495},
        {"( = 1)", {}, -3510},
        {"(a, , b)", {{"a", "true"}}, -3509},
        {"(a ; b)", {}, -3511},
        {"(this_name_is_longer_than_thirty_chars)", {}, -3514},
    };
    for (const Case& c : cases) {
        Clear();
        OpenParser op = Open(c.text, args);
        SymbolTable_hv t;
        rept_hv* r = ReadArgs(op.mem(), t, true);
        EXPECT_EQ(r ? r->number : 0, c.number) << c.text;
        EXPECT_EQ(Entries(t), c.entries) << c.text;
    }
}

TEST_F(ConfigTest, ArgumentListDetails) {
    OpenParser dup = Open("(a = 1, a = 2)", args);
    SymbolTable_hv t;
    EXPECT_EQ(ReadArgs(dup.mem(), t, true), nullptr);
    rept_hv* w = Find(-3512);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->severity, WARNING_ERR);
    EXPECT_STREQ(t.lookup("a"), "1");

    OpenParser open = Open("  ( a = 1", args);
    SymbolTable_hv t2;
    rept_hv* r = ReadArgs(open.mem(), t2, true);
    ASSERT_NE(r, nullptr);
    // An unclosed list is reported where it opens: the parenthesis is the third character,
    // counting from 1.
    EXPECT_EQ(r->posn, 3);

    OpenParser none = Open("plain text", args);
    SymbolTable_hv t3;
    // When the list isn't required, its absence is no error and uses up no input, so the next
    // token read is still "plain".
    EXPECT_EQ(ReadArgs(none.mem(), t3, false), NoReq_rept_hv);
    char buf[10];
    none->readToken(buf, 9);
    EXPECT_STREQ(buf, "plain");
    OpenParser required = Open("plain", args);
    // The same lack of a parenthesis becomes an error once the list is required.
    r = ReadArgs(required.mem(), t3, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3508);
}

TEST_F(ConfigTest, XmlTags) {
    OpenParser op = Open("<?xml version=\"1.0\" encoding='x'?>\n<!-- note -->\n"
                         "<VARIABLE TYPE=\"nature\">\n<OUTCOME/>\n</VARIABLE> <x>",
                         xml);
    Parser_CString_hv& ps = op.mem();
    ReadXMLVersion(ps);
    strin_hv name, attr, value;
    // The comment between the declaration and the first element is skipped on the way to the tag.
    EXPECT_FALSE(ReadElementTag(ps, name, attr, value));
    EXPECT_EQ(Text(name), "VARIABLE");
    EXPECT_EQ(Text(attr), "TYPE");
    EXPECT_EQ(Text(value), "nature");
    // The field holds the name of the open element: reading a tag sets it, and reading the close
    // checks against it and clears it.
    ASSERT_NE(ps.field, nullptr);
    EXPECT_STREQ(ps.field, "VARIABLE");

    // A self-closing tag opens and closes its element.
    strin_hv inner, a2, v2;
    EXPECT_FALSE(ReadElementTag(ps, inner, a2, v2));
    EXPECT_EQ(Text(inner), "OUTCOME");
    EXPECT_EQ(a2.num(), 0);
    EXPECT_STREQ(ps.field, "OUTCOME");
    strin_hv closeName;
    // No closing tag stands in the text here. The close is answered from the self-closing tag
    // already read, so callers can treat both forms alike.
    ReadClosingTag(ps, closeName);
    EXPECT_EQ(Text(closeName), "OUTCOME");
    EXPECT_EQ(ps.field, nullptr);

    // The parser remembers one name, not a stack, so after an inner element the outer name has to
    // be put back before its close is read.
    ps.field = name.getCStr();
    ReadClosingTag(ps, closeName);
    EXPECT_EQ(Text(closeName), "VARIABLE");
    EXPECT_EQ(ps.field, nullptr);
    EXPECT_EQ(LastReportNumber(), 0);

    // Anything but the expected close throws.
    ps.field = name.getCStr();
    try {
        // Next in the text is "<x>", an opening tag.
        ReadClosingTag(ps, closeName);
        ADD_FAILURE() << "no throw";
    } catch (rept_hv* r) {
        EXPECT_EQ(r->number, -3460);
        EXPECT_EQ(Mesg(r), "expecting close of VARIABLE element");
    }
}

TEST_F(ConfigTest, XmlWithoutDeclarationAndClosingAttributes) {
    OpenParser op = Open("  <NET z=\"0\" a='1 \"q\"'></NET b=\"2\">", xml);
    Parser_CString_hv& ps = op.mem();
    ReadXMLVersion(ps);   // uses up the '<'
    strin_hv name, attr, value;
    EXPECT_FALSE(ReadElementTag(ps, name, attr, value));
    EXPECT_EQ(Text(name), "NET");
    EXPECT_EQ(Text(attr), "a");   // the last attribute; in apostrophes up to the next one
    EXPECT_EQ(Text(value), "1 \"q\"");
    ReadClosingTag(ps, name);
    // An attribute in a closing tag is only warned about; the element still closes.
    rept_hv* w = Find(-3461);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Mesg(w).rfind("unexpected attribute 'b' in closing tag of 'NET'", 0), 0u);
}

TEST_F(ConfigTest, XmlTagErrors) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {
        {"<", -3454},        {"<>", -3453},      {"<a b>", -3457},  {"<a b c>", -3456},
        {"<a b ? >", -3457}, {"<a b=c>", -3458}, {"<a b=>", -3459}, {"<a b=", -3458},
        {"<a ?>", -3455},    {"<!a>", -3453},    {"=a>", -3453},    {"<a/x>", -3455},
    };
    for (const Case& c : cases) {
        OpenParser op = Open(c.text, xml);
        strin_hv name, attr, value;
        try {
            ReadElementTag(op.mem(), name, attr, value);
            ADD_FAILURE() << c.text << ": no throw";
        } catch (rept_hv* r) {
            EXPECT_EQ(r->number, c.number) << c.text;
        }
    }
    // The first text doesn't start with "<", and the second starts a declaration that never
    // closes.
    const Case versions[] = {{"x", -3462}, {"<? ?x", -3463}};
    for (const Case& c : versions) {
        OpenParser op = Open(c.text, xml);
        try {
            ReadXMLVersion(op.mem());
            ADD_FAILURE() << c.text << ": no throw";
        } catch (rept_hv* r) {
            EXPECT_EQ(r->number, c.number) << c.text;
        }
    }
}

}  // namespace

// A text that begins with the marker and has an odd number of bytes is
// refused without reading past its NUL (a heap block of its exact size).
TEST_F(ConfigTest, MarkedLookingTextIsRefusedWithinItsLength) {
    // The literals are split because a hex escape takes in every hex digit after it: without the
    // break the "a" would become part of the second byte.
    for (const char* bytes : {"\xFF\xFE" "a", "\xFF\xFE" "abc=1;"}) {
        std::unique_ptr<char[]> text(NewCopy(bytes));
        SymbolTable_hv t;
        rept_hv* r = ThrownReport([&] { ReadConfigStr(t, text.get(), nullptr); });
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -4136);
    }
}

// The text writer: quoting and escaping, wrapping with continuation lines,
// lists, points, rectangles, times and HTML; and the round trip of any byte
// string through the writer and the tokenizer.
#include <cstring>
#include <random>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "tokenizer_fixture.h"
#include "foundation/geometry.h"
#include "foundation/numparse.h"
#include "textio/FileStr.h"
#include "textio/listread.h"

namespace {

// Splits at each LF. A final LF adds no empty line, and text after the last LF still counts as
// one, so the width checks see every written line.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(s);
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Writes one quoted text and returns the result. The indent goes in as StrTabs_hv less the number
// of tabs, so tabs = 0 passes the constant itself.
std::string Quote(const char* text, int width, int tabs = 0) {
    FileStr fs(0, width, StrTabs_hv - tabs);
    fs.addText(text);
    return Text(fs);
}

using FileStrTest = TokenizerTest;

// Null and empty both come out as a bare pair of quotes. Tab and LF have letter escapes; other
// bytes outside printable ASCII become a backslash and two upper-case hex digits, so 0xC3 gives
// \C3.
TEST_F(FileStrTest, QuotingAndEscapes) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {nullptr, "\"\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"tab\there\n", "\"tab\\there\\n\""},
        {"\x01\x7F\xC3\xA9", "\"\\01\\7F\\C3\\A9\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Quote(c.text, 80), c.written) << (c.text ? c.text : "null");
    FileStr plain;
    plain.addData("x\"y", 3, false);
    EXPECT_EQ(Text(plain), "x\\\"y");   // escapes apply unquoted too
}

TEST_F(FileStrTest, LongTitleWrapsAtWordsWithIndentedContinuations) {
    std::string title;
    // Each word with its blank is 6 characters, so the loop stops after 34 words at 204. That
    // cannot fit on two lines of 80.
    for (int i = 0; title.size() < 200; ++i) title += "word" + std::to_string(i % 10) + " ";
    std::string out = Quote(title.c_str(), 80, 1);
    std::vector<std::string> lines = Lines(out);
    ASSERT_GE(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 80u) << lines[i];
        if (i + 1 < lines.size()) {
            ASSERT_GE(lines[i].size(), 2u);
            EXPECT_EQ(lines[i].back(), '\\');
            // The blank stays in front of the backslash, at the end of the line it was on. A
            // letter there would mean that a word had been cut.
            EXPECT_EQ(lines[i][lines[i].size() - 2], ' ') << "word split: " << lines[i];
        }
        if (i > 0) {
            EXPECT_EQ(lines[i][0], '\t');
        }
    }
    // The backslash, the line end and the tab belong to the layout only, so the reader must drop
    // them and give back the title alone.
    OpenParser op = Open(out, basic);
    strin_hv back;
    op->readString(back);
    EXPECT_EQ(Text(back), title);
}

TEST_F(FileStrTest, ContinuationMarkBeforeBlanksAndCommentOpeners) {
    // The opening quote, 18 letters and the backslash make 20, so the rest has to start on the
    // next line.
    const std::string full(18, 'a');   // fills a line of width 20 exactly
    struct Case {
        std::string rest;
        // Without the \| mark, a blank at the start of a continuation would look like indentation
        // and a comment opener like a comment. A single slash followed by a letter opens nothing,
        // so it gets no mark.
        bool marked;
    } cases[] = {{" b", true}, {"//c", true}, {"/*c", true}, {"/#c", true}, {"/c", false}, {"b", false}};
    for (const Case& c : cases) {
        std::string out = Quote((full + c.rest).c_str(), 20);
        std::string expected = "\"" + full + "\\\n" + (c.marked ? "\\|" : "") + c.rest + "\"";
        EXPECT_EQ(out, expected) << c.rest;
        // The comment classes read the continuation back whole.
        OpenParser op = Open(out, comments);
        strin_hv back;
        op->readString(back);
        EXPECT_EQ(Text(back), full + c.rest);
    }
}

TEST_F(FileStrTest, LineEndsBreakOnlyLongTexts) {
    EXPECT_EQ(Quote("one\ntwo", 40), "\"one\\ntwo\"");
    // 30 + 2 + 30 characters, more once escaped, are too long for a width of 40, so this text has
    // to be broken. The short text above fits and keeps its \n inside one line.
    std::string longer = std::string(30, 'x') + "\r\n" + std::string(30, 'y');
    std::string out = Quote(longer.c_str(), 40);
    EXPECT_NE(out.find("\\r\\n\\\n"), std::string::npos) << out;   // one break after the pair
    EXPECT_EQ(out.find("\\r\\\n"), std::string::npos) << out;
}

TEST_F(FileStrTest, WidthEdges) {
    // A value that uses up its last line exactly breaks before the closing quote.
    EXPECT_EQ(Quote(std::string(18, 'a').c_str(), 20), "\"" + std::string(18, 'a') + "\\\n\"");
    // A word longer than the room is broken inside it.
    std::string word(50, 'w');
    // There is no blank to break at. The first line has room for 18 letters beside its quote and
    // backslash, and 50 letters need at least three lines of 20.
    std::string out = Quote(word.c_str(), 20);
    for (const std::string& line : Lines(out)) EXPECT_LE(line.size(), 20u);
    EXPECT_GE(Lines(out).size(), 3u);
    // Width 0 never wraps.
    std::string huge(1000, 'h');
    // The blank in the middle offers a place to wrap, which width 0 must ignore.
    huge[500] = ' ';
    EXPECT_EQ(Quote(huge.c_str(), 0), "\"" + huge + "\"");
    // A room per line below 6 is an internal error.
    FileStr narrow(0, 7, StrTabs_hv - 1);
    // Width 7 less one tab leaves 6 columns, one fewer than the smallest width the round trip
    // below uses (tabs + 7).
    EXPECT_THROW(narrow.addText("abc"), rept_hv*);
}

// An empty or null entry followed by others is written as nothing between the commas. A lone one
// is written as "" in both forms, since () already means a list with no entries. At the end of a
// longer list only the text form writes the quotes.
TEST_F(FileStrTest, TextAndNameLists) {
    struct Case {
        std::vector<const char*> entries;
        const char* texts;
        const char* names;
    } cases[] = {
        {{"A", "B", "C"}, "(\"A\", \"B\", \"C\")", "(A, B, C)"},
        {{"", "b"}, "(, \"b\")", "(, b)"},
        {{"a", ""}, "(\"a\", \"\")", "(a, )"},
        {{""}, "(\"\")", "(\"\")"},
        {{nullptr}, "(\"\")", "(\"\")"},
        {{"a", nullptr, "c"}, "(\"a\", , \"c\")", "(a, , c)"},
        {{}, "()", "()"},
    };
    for (const Case& c : cases) {
        FileStr t, n;
        t.addTextList(c.entries.data(), (int)c.entries.size());
        n.addStringList(c.entries.data(), (int)c.entries.size());
        EXPECT_EQ(Text(t), c.texts);
        EXPECT_EQ(Text(n), c.names);
    }
}

TEST_F(FileStrTest, NumberListsWriteSpecialValuesAsWords) {
    FileStr d;
    double three[] = {1, UndefDbl_hv, 2};
    d.addDoublesList(three, 3, "%.15g");
    // In a list of doubles the undefined value is an empty place between commas, while the list of
    // floats below writes it as a question mark.
    EXPECT_EQ(Text(d), "(1, , 2)");
    FileStr e;
    e.addDoublesList(nullptr, 0, "%.15g");
    EXPECT_EQ(Text(e), "()");
    FileStr s;
    double specials[] = {InfinityDbl_hv, NegInfinityDbl_hv, ImpossDbl_hv, WildDbl_hv, 0.1};
    s.addDoublesList(specials, 5, "%.15g");
    EXPECT_EQ(Text(s), "(INFINITY, -INFINITY, @imposs, *, 0.1)");

    // A saved table of floats reads back with the same special values.
    float values[] = {0.25f, UndefFloat_hv, InfinityFloat_hv, NegInfinityFloat_hv, ImpossFloat_hv,
                      WildFloat_hv, 1e-5f, 123456.7f};
    FileStr f;
    f.addFloatsList(values, 8);
    // Only the start is compared, up to the last two numbers. Their digits are checked by reading
    // them back.
    EXPECT_EQ(Text(f).rfind("(0.25, ?, INFINITY, -INFINITY, @imposs, *, ", 0), 0u) << Text(f);
    OpenParser op = Open(Text(f), list);
    int n = 0;
    float* back = ReadListFloats<Parser_CString_hv, true, false>(op.mem(), &n);
    ASSERT_EQ(n, 8);
    // Exact equality needs enough digits written to restore each float. It also relies on the
    // special values being equal to themselves, which a NaN would not be.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(back[i], values[i]) << i;
    // The array returned by the list reader belongs to the caller.
    delete[] back;
    EXPECT_EQ(op->kept, nullptr);
}

TEST_F(FileStrTest, PointsRectanglesAndTimes) {
    FileStr fs;
    // The calls chain and put nothing between the items. The time is 2^32 + 5 and is written as 5,
    // so only its low 32 bits come out.
    fs.addRect(rect_hv(1, -2, 3, 4)).addCoord(coord_hv(5, 6)).addTime((time_t)0x100000005LL);
    EXPECT_EQ(Text(fs), "(1, -2, 3, 4)(5, 6)5");
}

TEST_F(FileStrTest, HtmlEscaping) {
    FileStr html(HTML_FILESTR_MODE, 0);
    html < "a<b>&\"'\xE9\tz" < nullptr;
    // Markup characters and bytes above 0x7F become decimal references, 0xE9 giving &#233;. The
    // tab passes unchanged and the null adds nothing.
    EXPECT_EQ(Text(html), "a&#60;b&#62;&#38;&#34;&#39;&#233;\tz");
    const char marked[] = {(char)0xFF, (char)0xFE, 'A', 0, '<', 0, 0, 0};
    FileStr u(HTML_FILESTR_MODE, 0);
    u < marked;
    // The FF FE mark is dropped and each two-byte unit becomes one character, up to the zero unit.
    // Outside HTML mode the same conversion happens without the references, as the last check
    // shows.
    EXPECT_EQ(Text(u), "A&#60;");
    FileStr plain;
    plain < "a<b" < marked;
    EXPECT_EQ(Text(plain), "a<bA<");
}

TEST_F(FileStrTest, Utf16TextIsWrittenByteForByte) {
    const char marked[] = {(char)0xFF, (char)0xFE, 'A', 0, (char)0xE9, 0, 0, 0};
    std::string out = Quote(marked, 80);
    // Quoted writing converts nothing: the mark and the zero half of each unit are escaped as
    // bytes. The zero unit ends the text, which leaves 6 bytes to read back.
    EXPECT_EQ(out, "\"\\FF\\FEA\\00\\E9\\00\"");
    OpenParser op = Open(out, basic);
    strin_hv back;
    op->readString(back);
    EXPECT_EQ(Text(back), std::string(marked, 6));
}

// Any byte string written quoted, at any width and indent, reads back as the
// same bytes.
TEST_F(FileStrTest, RoundTripOfGeneratedByteStrings) {
    // The fixed seed gives the same strings on every run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    const char* fragments[] = {" ",  "  ",   "\"",   "\\",    "\\|", "\n", "\r\n", "\t", "//", "/*",
                            "/#", "#/",   "*/",   "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                            "\\41", "\\\n", "&lt;", "'"};
    for (int iter = 0; iter < 3000; ++iter) {
        std::string s;
        // One string in ten may be long, up to 699 bytes, so that it wraps many times. A fragment
        // added last can carry the string a few bytes past len.
        int len = pick(10) == 0 ? pick(700) : pick(120);
        while ((int)s.size() < len) {
            switch (pick(4)) {
                case 0: s += fragments[pick((int)(sizeof fragments / sizeof fragments[0]))]; break;
                case 1: s += (char)pick(256); break;
                default: s += (char)(32 + pick(95)); break;
            }
        }
        // Strings that begin with FE FF are left out of the trial; those that begin with FF FE
        // stay in.
        if (s.size() >= 2 && (unsigned char)s[0] == 0xFE && (unsigned char)s[1] == 0xFF) s[0] = 'x';
        int tabs = pick(4);
        // One case in five does not wrap. The others start at tabs + 7, because a narrower line
        // makes the writer throw.
        int width = pick(5) == 0 ? 0 : tabs + 7 + pick(130);
        FileStr fs(0, width, StrTabs_hv - tabs);
        fs.addData(s.data(), (int)s.size(), true);
        std::string written = Text(fs);
        if (width > 0) {
            for (const std::string& line : Lines(written)) ASSERT_LE((int)line.size(), width) << written;
        }
        const ParseControl& ctl = (iter % 3 == 0) ? *EqnParseControl : (iter % 3 == 1 ? comments : basic);
        // The word after the closing quote shows that the reader stops exactly there: it must be
        // the next token read.
        OpenParser op = Open(written + " after", ctl, iter % 50 == 0);
        strin_hv back;
        op->readString(back);
        ASSERT_EQ(Text(back), s) << "width " << width << " tabs " << tabs << "\n" << written;
        ASSERT_EQ(op->kept, nullptr) << written;
        char rest[10];
        op->readToken(rest, 9);
        ASSERT_STREQ(rest, "after");
    }
}

}  // namespace

// A marked text is written to its zero unit and no further (a unit whose
// first byte is zero is written too); a text of a known length is written
// exactly, whatever its first bytes.
TEST_F(FileStrTest, MarkedLookingTextsAreWrittenWithinTheirLength) {
    // The literal is split because a and b are hex digits and would be taken into the \xFE escape.
    // Its explicit zero and the closing NUL together form the zero unit.
    static const char evenBytes[] = "\xFF\xFE" "ab\0";
    // A heap block of the exact size lets a memory checker catch a read past the end.
    std::unique_ptr<char[]> even(new char[sizeof evenBytes]);
    std::memcpy(even.get(), evenBytes, sizeof evenBytes);
    EXPECT_EQ(Quote(even.get(), 80), "\"\\FF\\FEab\"");
    // Here the zero unit follows the mark at once, so the mark is all there is to write.
    static const char aloneBytes[] = "\xFF\xFE\0";
    std::unique_ptr<char[]> alone(new char[sizeof aloneBytes]);
    std::memcpy(alone.get(), aloneBytes, sizeof aloneBytes);
    EXPECT_EQ(Quote(alone.get(), 80), "\"\\FF\\FE\"");
    std::unique_ptr<char[]> odd(new char[3]);      // no NUL after it
    std::memcpy(odd.get(), "\xFF\xFE" "a", 3);
    FileStr fs(0, 80);
    // Three bytes end in half a unit. The given length has to stop the writer, as there is no zero
    // to find.
    fs.addText(odd.get(), 3);
    EXPECT_EQ(Text(fs), "\"\\FF\\FEa\"");
}

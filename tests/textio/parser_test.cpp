// The tokenizer, in both forms: tokens, punctuation, comments, quoted texts
// and their escapes, booleans, skipping, look-ahead and the in-memory extras.
#include <cstring>
#include <string>
#include <vector>

#include "tokenizer_fixture.h"
#include "core/memory.h"
#include "equations/functions.h"
#include "foundation/strin.h"

namespace {

// The behaviours both forms share run once in memory and once from a file.
class ParserFormTest : public TokenizerTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter is false for text in memory and true for text in a file; tests also use it to
    // choose the report number, since some errors are numbered differently in the two forms.
    bool inFile() const { return GetParam(); }
    OpenParser Open(const std::string& text, const ParseControl& c) { return TokenizerTest::Open(text, c, inFile()); }
    // The size given to readToken leaves out the terminating zero, hence the extra byte in the
    // buffer. The result is built from a C string, so it ends at the first zero byte.
    std::string Token(Parser_hv& ps, int size = 100) {
        std::vector<char> buf((size_t)size + 1);
        ps.readToken(buf.data(), size);
        return buf.data();
    }
    // The body starts after the opening quote, because readQuotedText expects that quote to have
    // been read already. The body must bring its own closing quote.
    std::string Quoted(const std::string& body) {
        OpenParser op = Open(body, basic);
        strin_hv s;
        op->readQuotedText(s);
        return Text(s);
    }
};

INSTANTIATE_TEST_SUITE_P(Forms, ParserFormTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "File" : "Memory"; });

TEST_P(ParserFormTest, TokensEndAtWhiteSpaceAndPunctuation) {
    OpenParser op = Open("  alpha beta(gamma)", list);
    EXPECT_EQ(Token(*op), "alpha");
    EXPECT_EQ(Token(*op), "beta");
    EXPECT_EQ(op->readPunc(), '(');
    EXPECT_EQ(Token(*op), "gamma");
    EXPECT_EQ(op->readPunc(), ')');
    // At the end of the input readPunc answers 0, so 0 means that no punctuation was found.
    EXPECT_EQ(op->readPunc(), 0);
    EXPECT_TRUE(op->isAtEnd());
    EXPECT_EQ(LastReportNumber(), 0);
}

// Under `basic` the quotes are ordinary characters inside a token that has already begun. Under
// `list` the quote stops "ab", and the next read starts at the quote and returns its contents
// without the quotes.
TEST_P(ParserFormTest, DoubleQuoteEndsATokenOnlyWhereItIsPunctuation) {
    OpenParser plain = Open("ab\"cd\" x", basic);
    EXPECT_EQ(Token(*plain), "ab\"cd\"");
    OpenParser listed = Open("ab\"cd\" x", list);
    EXPECT_EQ(Token(*listed), "ab");
    EXPECT_EQ(Token(*listed), "cd");   // the quoted text
    EXPECT_EQ(Token(*listed), "x");
}

TEST_P(ParserFormTest, EmptyInput) {
    OpenParser op = Open("", basic);
    // The buffer starts as "x" so that the check for "" proves readToken writes a terminator even
    // when it reads nothing. Asking for the next non-white character twice shows that the end is
    // reported again on a repeated call.
    char buf[8] = "x";
    EXPECT_EQ(op->readToken(buf, 7), op->EOFChar());
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(op->readPunc(), 0);
    EXPECT_TRUE(op->isAtEnd());
    EXPECT_EQ(op->NextNonWhite(), op->EOFChar());
    EXPECT_EQ(op->NextNonWhite(), op->EOFChar());
}

TEST_P(ParserFormTest, LongTokenIsCutButConsumedWhole) {
    OpenParser op = Open("abcdefghij next", basic);
    // The flag is lowered by hand first, so that finding it set afterwards can only come from the
    // read that follows. With size 4, "abcd" is stored and "efghij" is read and dropped, which is
    // why the next token is "next".
    op->cut = false;
    EXPECT_EQ(Token(*op, 4), "abcd");
    EXPECT_TRUE(op->cut);
    EXPECT_EQ(Token(*op, 4), "next");
}

TEST_P(ParserFormTest, CommentsAreSkipped) {
    // The line comment ends at CR LF and the block comment spans a line end. In the nested comment
    // the first #/ closes only the inner level, and the #/ inside quotes closes nothing; if it
    // did, the text after it would come out as tokens before "d".
    OpenParser op = Open("a // line\r\nb /* block\n */ c /# outer /# inner #/ \"#/\" #/ d", comments);
    EXPECT_EQ(Token(*op), "a");
    EXPECT_EQ(Token(*op), "b");
    EXPECT_EQ(Token(*op), "c");
    EXPECT_EQ(Token(*op), "d");
    EXPECT_TRUE(op->isAtEnd());
    EXPECT_EQ(LastReportNumber(), 0);
}

TEST_P(ParserFormTest, CommentOpenerThatOpensNothingIsAnOrdinaryCharacter) {
    // The slash in "x/y" has a character after it that opens no comment, and the final slash has
    // none at all, so the look-ahead for an opener must cope with the end of the input.
    OpenParser op = Open("x/y /", comments);
    EXPECT_EQ(Token(*op), "x/y");
    EXPECT_EQ(Token(*op), "/");   // the last character of the input
    EXPECT_TRUE(op->isAtEnd());
}

TEST_P(ParserFormTest, UnterminatedCommentsPostErrorsAfterTheOpener) {
    struct Case {
        const char* text;
        // Each kind of comment has its own report number, and each number differs again between
        // memory and file.
        int memNumber, fileNumber;
    } cases[] = {{"ab /* never closed", -4091, -4093}, {"ab /# never closed", -4092, -4094}};
    for (const Case& c : cases) {
        // Reports gathered for the previous case must go, or Find could be satisfied by an old
        // one.
        Clear();
        OpenParser op = Open(c.text, comments);
        EXPECT_EQ(Token(*op), "ab");
        EXPECT_TRUE(op->isAtEnd());
        rept_hv* r = Find(inFile() ? c.fileNumber : c.memNumber);
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_EQ(r->posn, 5);
        EXPECT_NE(Mesg(r).find("unterminated comment, starting with '/"), std::string::npos);
    }
}

TEST_P(ParserFormTest, NestedCommentDepthIsLimited) {
    // Builds `depth` openers followed by as many closers and then "end", so that "end" is reached
    // as a token only if the levels are counted correctly.
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "/# ";
        for (int i = 0; i < depth; ++i) s += "#/ ";
        return s + "end";
    };
    // 32 levels are the deepest nesting accepted and 33 the first refused. The check that no -3339
    // exists yet also makes sure that the report found further down comes from the deeper text.
    OpenParser ok = Open(nested(32), comments);
    EXPECT_EQ(Token(*ok), "end");
    EXPECT_EQ(Find(-3339), nullptr);

    OpenParser deep = Open(nested(33), comments);
    deep->isAtEnd();
    rept_hv* r = Find(-3339);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(Mesg(r).find("nested comments '/#' more than 32 deep"), std::string::npos);
    // The level count must be back at 0 after the error, or a comment read later would start with
    // levels already used up.
    EXPECT_EQ(deep->commentDepth, 0);

    // A long run of openers ends in errors, not in a crash.
    Clear();
    // This makes 10,000 characters with no closer among them. The parser must still get to the end
    // of the input and report the depth.
    std::string openers;
    for (int i = 0; i < 5000; ++i) openers += "/#";
    OpenParser many = Open(openers, comments);
    EXPECT_TRUE(many->isAtEnd());
    EXPECT_NE(Find(-3339), nullptr);
}

TEST_P(ParserFormTest, QuotedTextEscapes) {
    struct Case {
        const char* body;   // after the opening quote
        // The expected value is a std::string because some results contain zero bytes; those are
        // built with an explicit length, as a plain literal would end at the first zero.
        std::string value;
    } cases[] = {
        {"plain\"", "plain"},
        {"q\\\"b\\\\s\"", "q\"b\\s"},
        {"\\41\\4g\"", "A4g"},                      // hex pair; a digit with no hex after it
        {"\\Ab\\E9\\0a\"", std::string("\xAB\xE9\x0A", 3)},
        {"\\b\\t\\n\\v\\f\\r\"", "\b\t\n\v\f\r"},
        {"\\a\\z\\|\"", "az"},                      // other letters stand for themselves; \| for nothing
        {"one \\\n\t\t  two\"", "one two"},         // a continuation and its indent
        {"x\\\n\t\\| y\"", "x y"},                  // the mark keeps a leading blank
        {"\\00\\00\"", std::string("\0\0", 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(Quoted(c.body), c.value) << c.body;
    // None of the escapes may cause a report, not even a letter without a special meaning or a
    // lone hex digit.
    EXPECT_EQ(LastReportNumber(), 0);
}

TEST_P(ParserFormTest, BigEndianUtf16IsTurnedRound) {
    // FE FF 00 41: the text "A" in the other byte order.
    std::string got = Quoted("\\FE\\FF\\00\\41\"");
    // The byte order mark is turned round together with the text: FE FF 00 41 becomes FF FE 41 00.
    // The length 4 is needed because the last byte is zero.
    EXPECT_EQ(got, std::string("\xFF\xFE\x41\x00", 4));
}

// A token, a text up to a stop and a quoted text cut to the caller's buffer
// keep whole characters: the cut falls before a character the buffer would
// split, at every byte of a 2-, 3- and 4-byte character; a text marked as
// UTF-16 keeps whole units and surrogate pairs.  The oracle is the longest
// prefix of whole characters that fits.
TEST_P(ParserFormTest, TextsCutToTheBufferKeepWholeCharacters) {
    for (const std::string ch : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"}) {
        // Whole characters stand before, between and after the single-byte ones, so cuts fall in
        // several places. With a 2-byte character the text has 9 bytes and its characters end at
        // 0, 1, 2, 4, 6, 7 and 9.
        const std::string text = "ab" + ch + ch + "c" + ch;
        // The ends of the whole characters of `text`.
        std::vector<size_t> ends{0, 1, 2};
        // Steps from one character start to the next, so the byte looked at is either 'c' or the
        // first byte of `ch`, not one from its middle.
        for (size_t at = 2; at < text.size();) {
            at += text[at] == 'c' ? 1 : ch.size();
            ends.push_back(at);
        }
        // Gives the text up to the last character end that is not beyond `room`. For the 2-byte
        // character and room 5 that end is 4, which leaves "ab" and one whole character.
        auto fitting = [&](size_t room) {
            size_t n = 0;
            for (size_t e : ends)
                if (e <= room) n = e;
            return text.substr(0, n);
        };
        for (int room = 1; room <= (int)text.size() + 1; ++room) {
            SCOPED_TRACE(std::to_string(ch.size()) + "-byte, room " + std::to_string(room));
            // Filling with '?' makes a missing terminator visible. The three calls below count
            // their size differently for the same room: readToken leaves the terminator out,
            // readToChar includes one zero byte, and readQuotedText includes two, enough to end
            // UTF-16 text as well.
            std::vector<char> buf((size_t)room + 2, '?');
            OpenParser token = Open(text + " next", basic);
            token->readToken(buf.data(), room);
            EXPECT_EQ(std::string(buf.data()), fitting((size_t)room));
            EXPECT_EQ(Token(*token), "next");
            OpenParser upTo = Open(text + ";next", basic);
            int count = 0;
            upTo->readToChar(";", buf.data(), room + 1, &count);
            EXPECT_EQ(std::string(buf.data()), fitting((size_t)room));
            // The count is that of the text read, not of the part stored, so it stays the same for
            // each room.
            EXPECT_EQ(count, (int)text.size());
            EXPECT_EQ(Token(*upTo), "next");
            // The quoted text's body, its opening quote read.
            OpenParser quoted = Open(text + "\" next", basic);
            quoted->readQuotedText(buf.data(), room + 2);
            EXPECT_EQ(std::string(buf.data()), fitting((size_t)room));
            EXPECT_EQ(Token(*quoted), "next");
        }
    }
    // UTF-16 (little-endian after its mark, or turned round from big-endian):
    // "A", then U+1D11E as a surrogate pair.
    for (const char* body : {"\\FF\\FE\\41\\00\\34\\D8\\1E\\DD\"", "\\FE\\FF\\00\\41\\D8\\34\\DD\\1E\""}) {
        // The eight bytes are the mark (2), "A" (2) and the surrogate pair (4). Both bodies must
        // give this little-endian result.
        const std::string whole("\xFF\xFE\x41\x00\x34\xD8\x1E\xDD", 8);
        for (int room = 4; room <= 9; ++room) {
            SCOPED_TRACE(std::string(body) + ", room " + std::to_string(room));
            OpenParser op = Open(body, basic);
            std::vector<char> buf((size_t)room + 2, '?');
            op->readQuotedText(buf.data(), room + 2);
            // Rooms 4 to 7 keep only the mark and "A". Room 6 could hold the first half of the
            // pair, but half a pair is no character, so it is dropped too. From room 8 the pair
            // fits.
            const size_t keep = room >= 8 ? 8 : 4;
            EXPECT_EQ(std::string(buf.data(), keep), whole.substr(0, keep));
            // UTF-16 text ends with a zero unit, so both bytes after the kept part must be zero.
            EXPECT_EQ(buf[keep], 0);
            EXPECT_EQ(buf[keep + 1], 0);
        }
    }
}

TEST_P(ParserFormTest, UnterminatedQuotedTextKeepsWhatWasRead) {
    OpenParser op = Open("  \"abc", basic);
    char buf[20];
    // The error is posted, not thrown: the call still returns the 3 characters it found before the
    // input ended.
    EXPECT_EQ(op->readToken(buf, 19), 3);
    EXPECT_STREQ(buf, "abc");
    rept_hv* r = Find(inFile() ? -4101 : -4146);
    ASSERT_NE(r, nullptr);
    // The quote is at offset 2, so the report points to 3, just after it. The message counts from
    // 1 and therefore says char 4.
    EXPECT_EQ(r->posn, 3);
    EXPECT_NE(Mesg(r).find("unterminated quote (\"), starting, on line 1 char 4"), std::string::npos);

    Clear();
    OpenParser str = Open("\"abc\ndef", basic);
    strin_hv s;
    str->readString(s);
    // The line end belongs to the text, as a quoted text may run over several lines.
    EXPECT_EQ(std::string(s.start, (size_t)s.num()), "abc\ndef");
    if (inFile()) {
        rept_hv* f = Find(-4147);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->posn, 1);
    } else {
        // The message names the end; the report points after the quote.
        rept_hv* m = Find(-4100);
        ASSERT_NE(m, nullptr);
        EXPECT_NE(Mesg(m).find("unterminated quote (\"), on line 2 char 4"), std::string::npos);
        EXPECT_EQ(m->posn, 1);
    }
}

TEST_P(ParserFormTest, QuotedTextCutToTheBuffer) {
    OpenParser op = Open("\"abcdefgh\" rest", basic);
    char buf[7];
    op->cut = false;
    // For a quoted text readToken keeps two bytes of its size free, so size 6 stores 4 characters,
    // whereas a plain token may fill the whole size. The rest of the text is still read, up to and
    // including the closing quote.
    EXPECT_EQ(op->readToken(buf, 6), 8);   // counts the whole text
    EXPECT_STREQ(buf, "abcd");             // stores size - 2
    EXPECT_TRUE(op->cut);
    EXPECT_EQ(Token(*op), "rest");
}

TEST_P(ParserFormTest, ReadStringTakesTokenOrQuotedText) {
    OpenParser op = Open("name, \"two words\" \"\"", list);
    strin_hv s;
    op->readString(s);
    EXPECT_EQ(std::string(s.start, (size_t)s.num()), "name");
    EXPECT_EQ(op->readPunc(), ',');
    // The form without an argument returns a new array, which the caller must release with
    // delete[]. It returns null for an empty text, so a caller must test the pointer before using
    // it.
    char* t = op->readString();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "two words");
    delete[] t;
    EXPECT_EQ(op->readString(), nullptr);   // an empty quoted text holds nothing
}

// At leniency 0 just the exact words TRUE and FALSE pass. At 1 other spellings are accepted but
// reported with -3286, and at 2 they are accepted silently. A word with no such meaning, like
// "maybe", is thrown even at 2, under another number than the strict refusal.
TEST_P(ParserFormTest, ReadBoolByLeniency) {
    struct Case {
        const char* word;
        int leniency;
        int result;   // 1 true, 0 false, -1 thrown
        int number;   // the report made, 0 none
    } cases[] = {
        {"TRUE", 0, 1, 0},       {"FALSE", 0, 0, 0},     {"yes", 1, 1, -3286},  {"yes", 0, -1, -3285},
        {"no", 2, 0, 0},         {"FALSEX", 0, -1, -3285}, {"FALSEX", 2, 0, 0},   {"TRUEly", 1, 1, -3286},
        {"maybe", 2, -1, -3287}, {"true", 1, 1, -3286},
    };
    for (const Case& c : cases) {
        Clear();
        // The leniency is set in a copy, so `basic` stays as it was for the other cases and tests.
        ParseControl ctl = basic;
        ctl.boolLeniency = c.leniency;
        OpenParser op = Open(c.word, ctl);
        int result;
        try {
            result = op->readBool() ? 1 : 0;
        } catch (rept_hv* r) {
            result = -1;
            EXPECT_EQ(r->number, c.number) << c.word;
        }
        EXPECT_EQ(result, c.result) << c.word << " at " << c.leniency;
        EXPECT_EQ(LastReportNumber(), c.number) << c.word << " at " << c.leniency;
    }
}

TEST_P(ParserFormTest, ReadBool3ByLeniency) {
    struct Case {
        const char* word;
        int leniency;
        // The third truth value is itself -1, so a throw needs a mark outside the results, here 9.
        int result;   // 1, 0, -1; 9 thrown
        int number;
    } cases[] = {
        {"TRUE", 0, 1, 0},    {"FALSE", 0, 0, 0},       {"MAYBE", 0, -1, 0},  {"Maybe", 2, -1, 0},
        {"unset", 2, -1, 0},  {"Yes", 1, 1, -3289},     {"q", 0, 9, -3288},   {"q", 2, 9, -3290},
    };
    for (const Case& c : cases) {
        Clear();
        ParseControl ctl = basic;
        ctl.boolLeniency = c.leniency;
        OpenParser op = Open(c.word, ctl);
        int result;
        try {
            result = op->readBool3();
        } catch (rept_hv*) {
            result = 9;
        }
        EXPECT_EQ(result, c.result) << c.word;
        EXPECT_EQ(LastReportNumber(), c.number) << c.word;
    }
}

TEST_P(ParserFormTest, SkipStructureBalancesAndSkipsQuotedTexts) {
    // The depth goes 1, 2, 1 and then 0 at the brace before "after". The braces in the quoted text
    // and in the comment must not count, or the skip would stop too early.
    OpenParser op = Open("{ a { b } \"}\" /* } */ c } after", comments);
    op->skipStructure('{', '}', false);
    EXPECT_EQ(Token(*op), "after");
    EXPECT_EQ(LastReportNumber(), 0);

    OpenParser open = Open("{ a { b }", comments);
    open->skipStructure('{', '}', false);
    rept_hv* r = Find(-4096);
    ASSERT_NE(r, nullptr);
    // For an unclosed structure the report points just after the outer opening brace, not to the
    // end where the search failed.
    EXPECT_EQ(r->posn, 1);

    OpenParser wrong = Open("x { }", comments);
    // When the next character is not the opener, an error is posted and nothing is consumed, so
    // "x" can still be read.
    wrong->skipStructure('{', '}', false);
    EXPECT_NE(Find(-4095), nullptr);
    EXPECT_EQ(Token(*wrong), "x");
}

TEST_P(ParserFormTest, SkipStatementStopsBeforeItsEnd) {
    // The semicolons in the quotes, brackets and braces do not end the statement; only the one at
    // the outer level does. That one is left in the input, and the caller has to remove it.
    OpenParser op = Open("a = f(1, \";\") [;] {x;}; next", comments);
    op->skipStatement();
    EXPECT_EQ(op->peekChar(), ';');
    op->removeChar();
    EXPECT_EQ(Token(*op), "next");
}

TEST_P(ParserFormTest, SkipToStringSkipsQuotedTexts) {
    OpenParser op = Open("x \"end\" y end z", basic);
    // The match is consumed and its last character returned, so 'd' is the end of the unquoted
    // "end". In the second text "en" matches only in part when the input runs out, which gives
    // EOFChar.
    EXPECT_EQ(op->skipToString("end"), 'd');
    EXPECT_EQ(Token(*op), "z");
    OpenParser none = Open("x en", basic);
    EXPECT_EQ(none->skipToString("end"), none->EOFChar());
}

TEST_P(ParserFormTest, ReadOperatorLeavesSignsToNumbers) {
    ParseControl eqn = *EqnParseControl;
    // Written without blanks, "<=-5" must split before the minus and "==.5" before the point, as
    // both belong to the number that follows. The '*' likewise stops at the parenthesis.
    OpenParser op = Open(" <=-5 *(x) ==.5", eqn);
    char buf[8];
    op->readOperator(buf, 7);
    EXPECT_STREQ(buf, "<=");
    EXPECT_EQ(op->readNumber(), -5);
    op->readOperator(buf, 7);
    EXPECT_STREQ(buf, "*");
    EXPECT_EQ(op->readPunc(), '(');
    EXPECT_EQ(Token(*op), "x");
    EXPECT_EQ(op->readPunc(), ')');
    op->readOperator(buf, 7);
    EXPECT_STREQ(buf, "==");
    EXPECT_DOUBLE_EQ(op->readNumber(), 0.5);
}

TEST_P(ParserFormTest, NumbersAndTheirErrors) {
    OpenParser op = Open(" 42 -2.5e3 zz", basic);
    EXPECT_EQ(op->readInt(), 42);
    EXPECT_DOUBLE_EQ(op->readNumber(), -2500);
    int64_t at = op->getCurPosn();
    // No exception comes out of this call; the error is left in `kept`, where the caller has to
    // look for it.
    op->readNumber();
    rept_hv* r = op->kept;
    ASSERT_NE(r, nullptr);
    EXPECT_GE(r->severity, ERROR_ERR);
    EXPECT_EQ(op->getCurPosn(), at);   // not moved past what is no number
    EXPECT_NE(Mesg(r).find(", on line 1 char "), std::string::npos);
}

TEST_P(ParserFormTest, ReadToCharAndReadQuoted) {
    OpenParser op = Open("abc;defghij|rest", basic);
    // The size passed to readToChar includes the terminator, so at most 4 characters are stored.
    // "abc" fits and leaves `cut` lowered; "defghij" counts 7 and is cut to "defg". The stop is
    // consumed and returned, which tells the caller which of the two it was.
    char buf[5];
    int count = 0;
    op->cut = false;
    EXPECT_EQ(op->readToChar(";|", buf, 5, &count), ';');
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(op->cut);
    EXPECT_EQ(op->readToChar(";|", buf, 5, &count), '|');
    EXPECT_STREQ(buf, "defg");
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(op->cut);
    strin_hv s;
    // Without a stop the read runs to the end, returns EOFChar and still delivers the text before
    // it.
    EXPECT_EQ(op->readToChar(";", s), op->EOFChar());
    EXPECT_EQ(std::string(s.start, (size_t)s.num()), "rest");

    OpenParser q = Open(" \"no \\escapes\" \"open", xml);
    strin_hv raw;
    // readQuoted finds the opening quote itself and takes backslashes literally. A missing closing
    // quote is posted as -3452, while a missing opening quote is thrown as -3451.
    q->readQuoted(raw);
    EXPECT_EQ(std::string(raw.start, (size_t)raw.num()), "no \\escapes");
    q->readQuoted(raw);
    EXPECT_NE(Find(-3452), nullptr);
    try {
        OpenParser bad = Open("x", xml);
        bad->readQuoted(raw);
        ADD_FAILURE() << "no throw";
    } catch (rept_hv* r) {
        EXPECT_EQ(r->number, -3451);
    }
}

TEST_P(ParserFormTest, LookAheadAndGiveBack) {
    OpenParser op = Open("abcdef", basic);
    // Look-ahead counts from 0 at the current character. The position then moves 0, 1, 3, back to
    // 0, on to 2 and finally to 1 after one character is given back.
    EXPECT_EQ(op->peekAheadChar(2), 'c');
    EXPECT_EQ(op->readChar(), 'a');
    op->removeChars(2);
    EXPECT_EQ(op->peekChar(), 'd');
    op->returnChars(3);
    EXPECT_EQ(op->readChar(), 'a');
    int c = op->readChar();
    op->returnChar(c);
    EXPECT_EQ(op->getCurPosn(), 1);
    EXPECT_EQ(std::string(op->getFileName()).empty(), false);
}

// ---- In-memory form only ----------------------------------------------------------

TEST_F(TokenizerTest, XmlCommentsAndIgnoredSections) {
    // A double hyphen alone does not end a comment, while "<!-->" is already a complete one;
    // otherwise "x" would be swallowed. Ignored sections nest: the first "]]>" closes the inner
    // section and the second the outer one, so "y" is the next token.
    OpenParser op = Open("<!-- a -- b --> <!--> x <![IGNORE[ <a> <![IGNORE[ <b> ]]> ]]> y", xml);
    char buf[20];
    op->readToken(buf, 19);
    EXPECT_STREQ(buf, "x");
    op->readToken(buf, 19);
    EXPECT_STREQ(buf, "y");
    EXPECT_EQ(LastReportNumber(), 0);

    OpenParser open = Open("<!-- never", xml);
    EXPECT_TRUE(open->isAtEnd());
    EXPECT_NE(Find(-3449), nullptr);

    std::string deep;
    // Repeated openers count as nested comments here too and end in the same report as overly deep
    // '/#' comments.
    for (int i = 0; i < 40; ++i) deep += "<!--";
    OpenParser many = Open(deep, xml);
    EXPECT_TRUE(many->isAtEnd());
    EXPECT_NE(Find(-3339), nullptr);
}

TEST_F(TokenizerTest, ReedTokenRecordsSpansOnce) {
    OpenParser op = Open("alpha \"quoted text\" beta", basic);
    Parser_CString_hv& ps = op.mem();
    vect_hv<Bead> spans;
    // Recording is switched on by pointing the parser at a vector that belongs to the caller.
    ps.tokenSpans = &spans;
    TextSpan_hv a = ps.reedToken();
    EXPECT_TRUE(a.equals("alpha"));
    TextSpan_hv q = ps.reedToken();
    EXPECT_TRUE(q.equals("quoted text"));
    int64_t at = ps.getCurPosn();
    char buf[10];
    ps.readToken(buf, 9);
    ps.gotoPosn(at);
    ps.readToken(buf, 9);   // read again after going back: recorded once
    // Only "alpha" and "beta" are recorded; the quoted text leaves no span. Reading "beta" a
    // second time adds nothing, and its start, 20, is an offset in the whole input.
    ASSERT_EQ(spans.num(), 2);
    EXPECT_EQ(spans[0].start, 0);
    EXPECT_EQ(spans[0].length, 5);
    EXPECT_EQ(spans[0].kind, BEAD_TOKEN);
    EXPECT_EQ(spans[1].start, 20);
    EXPECT_EQ(spans[1].length, 4);
    spans.freeArr();
}

TEST_F(TokenizerTest, ReedStatementAndExactStrings) {
    OpenParser op = Open("  set x = (1; 2); next", basic);
    Parser_CString_hv& ps = op.mem();
    // The span begins after the leading blanks and ends before the outer semicolon; the one within
    // the parentheses does not count.
    TextSpan_hv st = ps.reedStatement();
    EXPECT_EQ(std::string(st.text, (size_t)st.length), "set x = (1; 2)");
    EXPECT_TRUE(ps.readExactString("; "));
    // The comparison respects case, and a failed one consumes nothing, so the correct spelling
    // still matches afterwards.
    EXPECT_FALSE(ps.readExactString("nexT"));
    EXPECT_TRUE(ps.readExactString("next"));
    EXPECT_TRUE(ps.isAtEndNoSkip());
}

TEST_F(TokenizerTest, XmlEntitiesInTextsReadToAStop) {
    OpenParser op = Open("a&lt;b&amp;c<", xml);
    strin_hv s;
    // A '<' that comes from an entity is text, and only a literal one is the stop. The entities
    // are stored already decoded.
    EXPECT_EQ(op->readToChar("<", s), '<');
    EXPECT_EQ(std::string(s.start, (size_t)s.num()), "a<b&c");
}

TEST_F(TokenizerTest, BlockCommentOpensWithSlashStarWhateverTheStar) {
    // '*' has no class bits here; "/*" still opens a block comment.
    ASSERT_EQ(commentClasses[(unsigned char)'*'], 0);
    OpenParser op = Open("/**/a", comments);
    char buf[4];
    op->readToken(buf, 3);
    EXPECT_STREQ(buf, "a");
}

}  // namespace

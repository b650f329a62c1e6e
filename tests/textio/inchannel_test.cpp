// Input channels over files and memory: lines, positions, line numbers and
// numbers.
#include <gtest/gtest.h>

#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "support/library_fixture.h"
#include "foundation/strin.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

class InChannelTest : public FilesTest {
protected:
    // A channel of each form over the same bytes.
    std::vector<std::unique_ptr<InChannel_hv>> Both(const std::string& text) {
        std::vector<std::unique_ptr<InChannel_hv>> out;
        memText = text;
        out.emplace_back(new InChannel_CString_hv(memText.c_str(), "mem"));
        std::string path = Path("in" + std::to_string(++files) + ".txt");
        WriteFile(path, text);
        out.emplace_back(new InChannel_File_hv(path.c_str(), "rb"));
        return out;
    }
    std::string memText;
    int files = 0;
};

std::vector<std::pair<std::string, bool>> AllLines(InChannel_hv& ch) {
    std::vector<std::pair<std::string, bool>> out;
    strin_hv line;
    for (int guard = 0; guard < 100; ++guard) {
        bool more = ch.readLine(line, nullptr);
        out.emplace_back(Text(line), more);
        if (!more) break;
    }
    return out;
}

TEST_F(InChannelTest, LinesEndAtCrLfOrCrLf) {
    using Lines = std::vector<std::pair<std::string, bool>>;
    struct Case {
        std::string text;
        Lines lines;
    } cases[] = {
        {"a\r\nb", {{"a", true}, {"b", false}}},
        {"a\rb", {{"a", true}, {"b", false}}},
        {"a\nb\n", {{"a", true}, {"b", true}, {"", false}}},
        {"\n\r\n\r", {{"", true}, {"", true}, {"", true}, {"", false}}},
        {"x\r\ry\n", {{"x", true}, {"", true}, {"y", true}, {"", false}}},
        {"", {{"", false}}},
    };
    for (const Case& c : cases)
        for (auto& ch : Both(c.text)) EXPECT_EQ(AllLines(*ch), c.lines) << (ch->isCString() ? "memory" : "file");
}

TEST_F(InChannelTest, LineStartPositions) {
    for (auto& ch : Both("ab\r\ncd\ne")) {
        strin_hv line;
        int64_t posn = -1;
        ch->readLine(line, &posn);
        EXPECT_EQ(posn, 0);
        ch->readLine(line, &posn);
        EXPECT_EQ(posn, 4);
        ch->readLine(line, &posn);
        EXPECT_EQ(posn, 7);
    }
}

// The line and column of a position, counted directly.
std::pair<int, int> Expected(const std::string& t, size_t posn) {
    int line = 1;
    size_t start = 0;
    for (size_t i = 0; i < posn; ++i) {
        bool end = t[i] == '\n' || (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n'));
        if (end) {
            ++line;
            start = i + 1;
        }
    }
    return {line, (int)(posn - start + 1)};
}

TEST_F(InChannelTest, LineNumbersOfEveryPosition) {
    const std::string texts[] = {"a\r\nb", "a\rb", "ab\n\ncd\r\n\r\nef\rg\r", "\r\n\r\n", "no line end", ""};
    for (const std::string& t : texts)
        for (auto& ch : Both(t)) {
            // Forwards, then backwards (answered from the table).
            for (int pass = 0; pass < 2; ++pass)
                for (size_t k = 0; k <= t.size(); ++k) {
                    size_t p = pass == 0 ? k : t.size() - k;
                    int col = 0;
                    int line = ch->getLineNum((int64_t)p, &col);
                    EXPECT_EQ(std::make_pair(line, col), Expected(t, p))
                        << (ch->isCString() ? "memory" : "file") << " text '" << t << "' posn " << p;
                }
        }
}

TEST_F(InChannelTest, LineNumberRequestsKeepPositionAndReuseTable) {
    std::string text = "one\ntwo\nthree\nfour\n";
    for (auto& ch : Both(text)) {
        ch->gotoPosn(5);
        int col = 0;
        EXPECT_EQ(ch->getLineNum(-1, &col), 2);
        EXPECT_EQ(col, 2);
        EXPECT_EQ(ch->getCurPosn(), 5);
        EXPECT_EQ(ch->getLineNum(15, &col), 4);
        int entries = ch->lineStarts.num();
        EXPECT_EQ(ch->getLineNum(2, &col), 1);
        EXPECT_EQ(ch->lineStarts.num(), entries);
        EXPECT_EQ(ch->getCurPosn(), 5);
    }
    vect_hv<int64_t> table;
    int col = 0;
    EXPECT_EQ(FindLineNum("a\nb\nc", 4, &col, table), 3);
    EXPECT_EQ(col, 1);
    EXPECT_GT(table.num(), 1);
    EXPECT_EQ(FindLineNum("a\nb\nc", 2, &col, table), 2);
    table.freeArr();
}

TEST_F(InChannelTest, EmptyInputAndFractions) {
    for (auto& ch : Both("")) {
        EXPECT_EQ(ch->getInputLength(), 0);
        EXPECT_DOUBLE_EQ(ch->getFractionRead(), 1.0);
    }
    InChannel_CString_hv mem(nullptr);
    EXPECT_TRUE(mem.isAtEnd());
    EXPECT_STREQ(mem.name, "");
    for (auto& ch : Both("abcd")) {
        char buf[8];
        EXPECT_EQ(ch->readNChars(buf, 3), 3);
        EXPECT_STREQ(buf, "abc");
        EXPECT_DOUBLE_EQ(ch->getFractionRead(), 0.75);
        EXPECT_EQ(ch->readNChars(buf, 5), 1);
        EXPECT_EQ(buf[1], 0);
        EXPECT_EQ(buf[2], 0);
        ch->rewind();
        EXPECT_EQ(ch->getCurPosn(), 0);
    }
}

TEST_F(InChannelTest, LongFileLineIsReadWhole) {
    std::string longLine(5000, 'x');
    std::string path = Path("long.txt");
    WriteFile(path, longLine + "\nend");
    InChannel_File_hv ch(path.c_str(), "r");
    strin_hv line;
    EXPECT_TRUE(ch.readLine(line, nullptr));
    EXPECT_EQ(line.num(), 5000);
    EXPECT_FALSE(ch.readLine(line, nullptr));
    EXPECT_EQ(std::string(line.start, (size_t)line.num()), "end");
}

// The lines of a text as readLine must give them, found by a plain scan:
// each line's start, its text, and whether a line end followed it.
struct ExpectedLine {
    int64_t start;
    std::string text;
    bool more;
};
std::vector<ExpectedLine> SplitLines(const std::string& t) {
    std::vector<ExpectedLine> out;
    size_t i = 0;
    for (;;) {
        const size_t start = i;
        while (i < t.size() && t[i] != '\r' && t[i] != '\n') ++i;
        if (i == t.size()) {
            out.push_back({(int64_t)start, t.substr(start), false});
            return out;
        }
        out.push_back({(int64_t)start, t.substr(start, i - start), true});
        i += (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
    }
}

// A text of many lines of every ending (LF, CR, CR LF), some longer than the
// file channel's read-ahead block, with CR LF pairs split across the points
// where its blocks meet (after 4, 12, 28, 60 and 124 KiB read on), ending
// `last`.
std::string MixedLines(uint32_t seed, const std::string& last) {
    std::string t;
    const char* const ends[] = {"\n", "\r", "\r\n"};
    const size_t splits[] = {4095, 12287, 28671, 61439, 126975};
    size_t nextSplit = 0;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    while (t.size() < 300000) {
        const uint32_t r = next();
        const size_t len = r % 97 == 0 ? 70000 + r % 3000 : r % 40;
        if (nextSplit < 5 && t.size() + len + 2 > splits[nextSplit]) {
            // Instead, a line that ends with its CR as the last byte of a block.
            t.append(splits[nextSplit] - t.size(), 'k');
            t += "\r\n";
            ++nextSplit;
            continue;
        }
        for (size_t k = 0; k < len; ++k) t += (char)('a' + (k + r) % 26);
        t += ends[next() % 3];
    }
    return t + last;
}

TEST_F(InChannelTest, FileLinePositionsAreByteOffsets) {
    for (const std::string& last : {std::string("tail without end"), std::string("\r\n"), std::string("\r")}) {
        const std::string text = MixedLines(7, last);
        for (size_t at : {4095, 12287, 28671, 61439, 126975}) ASSERT_EQ(text.substr(at, 2), "\r\n");
        const std::vector<ExpectedLine> want = SplitLines(text);
        const std::string path = Path("mixed.txt");
        WriteFile(path, text);
        InChannel_File_hv ch(path.c_str(), "rb");
        strin_hv line;
        size_t k = 0;
        for (; k < want.size(); ++k) {
            int64_t posn = -2;
            const bool more = ch.readLine(line, &posn);
            ASSERT_EQ(posn, want[k].start) << "line " << k;
            ASSERT_EQ(Text(line), want[k].text) << "line " << k;
            ASSERT_EQ(more, want[k].more) << "line " << k;
            const int64_t after = more ? want[k + 1].start : (int64_t)text.size();
            ASSERT_EQ(ch.getCurPosn(), after) << "line " << k;
            if (!more) break;
        }
        EXPECT_EQ(k + 1, want.size());
        EXPECT_TRUE(ch.isAtEnd());
        // Going back to any line start, near or far, reads that line again,
        // and the lines after it.
        for (size_t j : {want.size() / 2, (size_t)0, want.size() - 1, want.size() / 3, want.size() / 3 + 1}) {
            ch.gotoPosn(want[j].start);
            for (size_t m = j; m < want.size() && m < j + 3; ++m) {
                int64_t posn = -2;
                EXPECT_EQ(ch.readLine(line, &posn), want[m].more);
                EXPECT_EQ(posn, want[m].start);
                EXPECT_EQ(Text(line), want[m].text);
            }
        }
    }
}

// Whatever reads the file between lines (a tokenizer made from the channel,
// a line number asked for, raw bytes) finds it at the channel's position,
// and the channel goes on from where they left it.
TEST_F(InChannelTest, FileReadersBetweenLinesShareOnePosition) {
    const std::string text = "first line\nsecond\r\nthird\rfourth 42\n" + std::string(9000, 'z') + "\nlast";
    const std::vector<ExpectedLine> want = SplitLines(text);
    const std::string path = Path("shared.txt");
    WriteFile(path, text);
    InChannel_File_hv ch(path.c_str(), "rb");
    strin_hv line;
    int64_t posn = -1;
    ASSERT_TRUE(ch.readLine(line, &posn));
    {
        ParseControl control;
        std::unique_ptr<Parser_hv> parser(ch.newParser(control));
        EXPECT_EQ(parser->readChar(), 's');
        EXPECT_EQ(parser->getCurPosn(), want[1].start + 1);
        // A line read through the tokenizer, then the channel's own.
        EXPECT_TRUE(parser->readLine(line, &posn));
        EXPECT_EQ(Text(line), "econd");
        EXPECT_EQ(posn, want[1].start + 1);
        ASSERT_TRUE(ch.readLine(line, &posn));
        EXPECT_EQ(posn, want[2].start);
        EXPECT_EQ(Text(line), "third");
        EXPECT_EQ(parser->readChar(), 'f');
    }
    // With the tokenizer gone the channel reads ahead again, from the
    // tokenizer's position.
    ASSERT_TRUE(ch.readLine(line, &posn));
    EXPECT_EQ(posn, want[3].start + 1);
    EXPECT_EQ(Text(line), "ourth 42");
    int col = 0;
    EXPECT_EQ(ch.getLineNum(-1, &col), 5);
    EXPECT_EQ(col, 1);
    char buf[8];
    EXPECT_EQ(ch.readNChars(buf, 3), 3);
    EXPECT_STREQ(buf, "zzz");
    ASSERT_TRUE(ch.readLine(line, &posn));
    EXPECT_EQ(posn, want[4].start + 3);
    EXPECT_EQ(line.num(), 8997);
    EXPECT_FALSE(ch.readLine(line, &posn));
    EXPECT_EQ(posn, want[5].start);
    EXPECT_EQ(Text(line), "last");
    // A number read where a line left off.
    ch.gotoPosn((int64_t)text.find("42"));
    ASSERT_TRUE(ch.readLine(line, &posn));
    ch.gotoPosn((int64_t)text.find("42"));
    int value = 0;
    EXPECT_EQ(ch.readInt(&value), nullptr);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ch.getCurPosn(), (int64_t)text.find("42") + 2);
}

// Rows appended through another handle after the channel met the end of the
// file are read once the reader goes back to where it stopped, as a reader
// of findings does between calls.
TEST_F(InChannelTest, FileRowsAppendedAfterTheEndAreSeen) {
    const std::string path = Path("grow.txt");
    WriteFile(path, "a\nb\n");
    InChannel_File_hv ch(path.c_str(), "rb");
    strin_hv line;
    int64_t posn = -1;
    EXPECT_TRUE(ch.readLine(line, &posn));
    EXPECT_TRUE(ch.readLine(line, &posn));
    EXPECT_FALSE(ch.readLine(line, &posn));
    const int64_t stop = ch.getCurPosn();
    EXPECT_EQ(stop, 4);
    FILE* more = fopen(path.c_str(), "ab");
    ASSERT_NE(more, nullptr);
    fputs("c\n", more);
    fclose(more);
    ch.gotoPosn(stop);
    EXPECT_TRUE(ch.readLine(line, &posn));
    EXPECT_EQ(posn, 4);
    EXPECT_EQ(Text(line), "c");
}

// A pipe, which has no length and no positions to go back to, is refused
// when the channel is made, without waiting on it.
TEST_F(InChannelTest, FileChannelRefusesAPipe) {
    const std::string path = Path("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Held open both ways, so that no open of the pipe waits for a writer.
    const int held = open(path.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(write(held, "one\r\ntwo\n", 9), 9);
    rept_hv* thrown = nullptr;
    try {
        InChannel_File_hv ch(path.c_str(), "rb");
    } catch (rept_hv* r) {
        thrown = r;
    }
    close(held);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->number, -3371);
}

// Thrown, as by the text channel: a reader of rows that took it for the
// end of the file kept the rows before it beside the error.
TEST_F(InChannelTest, NulInFileLineIsAnErrorWithItsPosition) {
    std::string path = Path("nul.txt");
    WriteFile(path, std::string("ab\ncd\0ef\n", 9));
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "read through the C library" : "read ahead");
        InChannel_File_hv ch(path.c_str(), "r");
        std::unique_ptr<InChannel_File_hv> copy;
        if (shared) copy.reset(new InChannel_File_hv(ch));   // a live copy makes the reading direct
        strin_hv line;
        EXPECT_TRUE(ch.readLine(line, nullptr));
        rept_hv* thrown = nullptr;
        try {
            (void)ch.readLine(line, nullptr);
        } catch (rept_hv* r) {
            thrown = r;
        }
        ASSERT_NE(thrown, nullptr);
        EXPECT_EQ(thrown->number, -3906);
        EXPECT_NE(LastErrorMesg().find("position 5"), std::string::npos) << LastErrorMesg();
        ClearErrors_ihv(*CurEnv_hv, XXX_ERR, false);
    }
}

TEST_F(InChannelTest, NulInWholeTextIsAnErrorWithItsPosition) {
    const char text[] = "ab\ncd\0ef\n";
    try {
        InChannel_CString_hv ch(text, (int64_t)sizeof text - 1, "whole.dne");
        ADD_FAILURE() << "a text with a NUL inside was accepted";
    } catch (rept_hv* r) {
        EXPECT_EQ(r->number, -3906);
        EXPECT_EQ(std::string(r->mesg), "file 'whole.dne' holds a NUL byte at position 5, where text was expected");
    }
    InChannel_CString_hv whole("ab\ncd", 5, "whole.dne");
    EXPECT_EQ(whole.getInputLength(), 5);
}

TEST_F(InChannelTest, FileChannelOpening) {
    std::string missing = Path("missing.txt");
    try {
        InChannel_File_hv ch(missing.c_str(), "r");
        ADD_FAILURE() << "a missing file opened";
    } catch (rept_hv* r) {
        EXPECT_EQ(r->number, -3007);
    }
    {
        InChannel_File_hv made(Path("sub/new.txt").c_str(), "w+");
        EXPECT_EQ(made.getInputLength(), 0);
    }
    EXPECT_EQ(ReadFile(Path("sub/new.txt")), "");
}

TEST_F(InChannelTest, SixteenBitTextIsRefused) {
    const char wide[] = "\xFF\xFE" "a\0\xE9\0\0";
    try {
        // Of a known length, so that the units after the first zero byte are
        // looked at (a NUL-terminated text is read only to its NUL).
        InChannel_CString_hv ch(wide, 6, "wide");
        ADD_FAILURE() << "a 16-bit text was accepted";
    } catch (rept_hv* r) {
        EXPECT_EQ(r->number, -4136);
        EXPECT_NE(std::string(r->mesg).find("U+00E9"), std::string::npos);
    }
    const char ascii[] = "\xFF\xFE" "a\0\0";
    EXPECT_THROW(InChannel_CString_hv ch(ascii), rept_hv*);
    EXPECT_THROW(InChannel_CString_hv ch(wide), rept_hv*);
}

TEST_F(InChannelTest, NumbersInMemory) {
    InChannel_CString_hv ch("3.5 rest");
    double d = 0;
    EXPECT_EQ(ch.readNumber(&d), nullptr);
    EXPECT_DOUBLE_EQ(d, 3.5);
    EXPECT_EQ(ch.getCurPosn(), 3);
    rept_hv* r = ch.readNumber(&d);
    ASSERT_NE(r, nullptr);
    EXPECT_GE(r->severity, 5);
    EXPECT_EQ(ch.getCurPosn(), 3);

    struct Case {
        const char* text;
        int number;     // 0 for success
        long long value;
        int64_t end;
    } cases[] = {
        {"12345678901234;", 0, 12345678901234LL, 14},
        {"-42", 0, -42, 3},
        {"99999999999999999999", -3837, 0, 0},
        {"x1", -3753, 0, 0},
        {"-", -3753, 0, 0},
    };
    for (const Case& c : cases) {
        InChannel_CString_hv in(c.text);
        int64_t v = 0;
        rept_hv* rr = in.readInt(&v);
        if (c.number == 0) {
            EXPECT_EQ(rr, nullptr) << c.text;
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            ASSERT_NE(rr, nullptr) << c.text;
            EXPECT_EQ(rr->number, c.number) << c.text;
        }
        EXPECT_EQ(in.getCurPosn(), c.end) << c.text;
    }
    InChannel_CString_hv hex("ff!");
    int64_t h = 0;
    EXPECT_EQ(hex.readHexInt(&h), nullptr);
    EXPECT_EQ(h, 255);
    EXPECT_EQ(hex.getCurPosn(), 2);
}

TEST_F(InChannelTest, NumbersInFiles) {
    std::string path = Path("nums.txt");
    WriteFile(path, "17 2.25 zz");
    InChannel_File_hv ch(path.c_str(), "r");
    int i = 0;
    EXPECT_EQ(ch.readInt(&i), nullptr);
    EXPECT_EQ(i, 17);
    EXPECT_EQ(ch.getCurPosn(), 2);
    double d = 0;
    EXPECT_EQ(ch.readNumber(&d), nullptr);
    EXPECT_DOUBLE_EQ(d, 2.25);
    EXPECT_EQ(ch.getCurPosn(), 7);
    rept_hv* r = ch.readInt(&i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ch.getCurPosn(), 7);
}

// A number longer than the piece a file channel reads at a time is read
// whole, as the memory form reads it, never split into two values.
TEST_F(InChannelTest, LongNumbersAreReadWholeInBothForms) {
    std::string zeros(60, '0'), digits(300, '7');
    struct Case {
        std::string text;
        double value;
        int64_t end;
    } cases[] = {
        {"0." + zeros + "12345 9", 12345e-65, 2 + 60 + 5},
        {zeros + "42,", 42, 62},
        {"1." + digits + "e-300 x", 1.7777777777777777e-300, 2 + 300 + 5},
        {"-" + zeros + "1.5", -1.5, 1 + 60 + 3},
    };
    for (const Case& c : cases) {
        for (auto& ch : Both(c.text)) {
            double d = 0;
            EXPECT_EQ(ch->isCString() ? static_cast<InChannel_CString_hv&>(*ch).readNumber(&d)
                                      : static_cast<InChannel_File_hv&>(*ch).readNumber(&d),
                      nullptr)
                << c.text;
            EXPECT_DOUBLE_EQ(d, c.value) << c.text << (ch->isCString() ? " in memory" : " in a file");
            EXPECT_EQ(ch->getCurPosn(), c.end) << c.text;
        }
    }
    // Integers: an 11-character piece once cut "000000000000042" into 0 and 42.
    for (auto& ch : Both("000000000000042 -0000000000000000007")) {
        int i = 0;
        if (ch->isCString()) continue;
        auto& file = static_cast<InChannel_File_hv&>(*ch);
        EXPECT_EQ(file.readInt(&i), nullptr);
        EXPECT_EQ(i, 42);
        EXPECT_EQ(file.getCurPosn(), 15);
        file.gotoPosn(16);
        EXPECT_EQ(file.readInt(&i), nullptr);
        EXPECT_EQ(i, -7);
        EXPECT_EQ(file.getCurPosn(), 36);
    }
    // A refused number leaves the caller's value as it was, in both forms:
    // a hexadecimal number whose first stretch in a file reads as a fitting
    // value but which runs on out of range, and a number out of the double
    // range, which the converter had partly built when it gave up.
    for (const char* text : {"\n0x00888888888888888888888888 5", "77E7777777777777 5"}) {
        const bool isInt = text[0] == '\n';
        for (auto& ch : Both(text)) {
            const char* form = ch->isCString() ? "in memory" : "in a file";
            int i = -1;
            double d = -1;
            rept_hv* refused = nullptr;
            if (auto* mem = ch->isCString() ? static_cast<InChannel_CString_hv*>(ch.get()) : nullptr)
                refused = isInt ? mem->readInt(&i) : mem->readNumber(&d);
            else {
                auto& file = static_cast<InChannel_File_hv&>(*ch);
                refused = isInt ? file.readInt(&i) : file.readNumber(&d);
            }
            ASSERT_NE(refused, nullptr) << text << form;
            EXPECT_EQ(i, -1) << text << form;
            EXPECT_EQ(d, -1) << text << form;
            EXPECT_EQ(ch->getCurPosn(), 0) << text << form;
        }
    }
    // Past the longest a file number may be, it is refused, not split.
    std::string path = Path("huge.txt");
    WriteFile(path, std::string(70000, '1') + " 2");
    InChannel_File_hv huge(path.c_str(), "rb");
    double d = 0;
    rept_hv* r = huge.readNumber(&d);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -3754);
    EXPECT_EQ(huge.getCurPosn(), 0);
}

}  // namespace

// The refusal of a 16-bit text reads no further than the text: a block of a
// known length, and a NUL-terminated text (read to its NUL), beginning with
// the marker and with an odd number of bytes.  Each is a heap block of its
// exact size.
TEST_F(InChannelTest, SixteenBitRefusalKeepsToTheLength) {
    for (const std::string& bytes : {std::string("\xFF\xFE" "abc"), std::string("\xFF\xFE" "a"),
                                     std::string("\xFF\xFE" "a\0\xE9", 5)}) {
        std::unique_ptr<char[]> block(new char[bytes.size()]);
        std::memcpy(block.get(), bytes.data(), bytes.size());
        rept_hv* r = ThrownReport([&] { InChannel_CString_hv ch(block.get(), (int64_t)bytes.size(), "mem"); });
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, -4136);
    }
    std::unique_ptr<char[]> text(NewCopy("\xFF\xFE" "a"));
    rept_hv* r = ThrownReport([&] { InChannel_CString_hv ch(text.get(), "mem"); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -4136);
    vect_hv<int64_t> table;
    int col = 0;
    r = ThrownReport([&] { FindLineNum(text.get(), 0, &col, table); });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, -4136);
    table.freeArr();
}

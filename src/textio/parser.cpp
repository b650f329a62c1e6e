// The tokenizer: the members shared by both forms, then the file form, then
// the in-memory form.  The error members live in parseerr.cpp.
#include "textio/Parser.h"

#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "textio/spans.h"
#include "foundation/stredit.h"
#include "foundation/unicode.h"
#include "textio/Print.h"

namespace {

inline bool IsHexDigit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Characters that, after a backslash, begin a two-digit hexadecimal escape.
inline bool IsHexEscapeStart(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
inline bool IsLineEndChar(int c) { return c == '\n' || c == '\f' || c == '\r'; }

// Raises the comment depth for the life of a nested skip, and lowers it
// again however the skip ends.
struct DepthGuard {
    // The counter is held by reference, so it must outlive the guard. In both skipComment members
    // it is commentDepth, a member of the parser, and the guard sits in an inner block there, so
    // that the depth is back to its old value before any "unterminated" report is made.
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    // Runs on a normal exit and also when an error thrown inside the nested skip unwinds the
    // stack, so a failed comment never leaves the parser nearer to its depth limit.
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Collects the bytes of a quoted text: into a growable string, into a
// caller's buffer of `cap` bytes (the rest dropped and counted), or nowhere.
struct QuotedSink {
    // A string takes precedence over a buffer when both are set; with neither set, bytes are only
    // counted. The sink owns neither target.
    strin_hv* str;
    char* buf;
    int64_t cap;
    int64_t stored = 0;
    int64_t count = 0;

    // Counts all n bytes but copies only those that still fit, so count is the full decoded length
    // and stored never exceeds cap. With cap 8 and 11 bytes put in, stored ends at 8 and count at
    // 11, and overflowed() becomes true.
    void put(const char* p, int64_t n) {
        count += n;
        if (str) {
            str->add(p, (int)n);
        } else if (buf) {
            int64_t room = cap - stored;
            int64_t k = n < room ? n : room;
            if (k > 0) std::memcpy(buf + stored, p, (size_t)k);
            stored += k;
        }
    }
    void put(char c) { put(&c, 1); }
    bool overflowed() const { return buf && !str && count > stored; }
};

// Two NULs after a quoted text, so that a text whose escapes spell UTF-16
// ends as UTF-16 too; a text in the FE FF byte order is turned round.  Only
// whole 16-bit units are turned, so an odd-length text is left alone.
void EndQuotedInString(strin_hv& s, int base) {
    // The room must be reserved before the two writes. The NULs lie past the end of the text and
    // are not counted in its length, so a later append overwrites them.
    s.reserveMore(2);
    s.endText[0] = 0;
    s.endText[1] = 0;
    // Only the part from base on belongs to this quoted text. What the caller had in the string
    // before is neither measured nor turned round.
    int n = s.num() - base;
    if (n >= 2 && (n % 2) == 0) FixUnicodeByteOrder_hv(s.start + base);
}

// The bytes of a text cut to a caller's buffer that hold whole characters:
// the 16-bit units of a text that begins with a UTF-16 byte-order mark (a
// surrogate pair kept whole), else the UTF-8 characters.
int64_t WholeCut(const char* buf, int64_t stored) {
    // With fewer than two bytes both marks read as zero, which matches neither byte order, and the
    // text is then treated as UTF-8.
    const unsigned char b0 = stored >= 2 ? (unsigned char)buf[0] : 0, b1 = stored >= 2 ? (unsigned char)buf[1] : 0;
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
        // An odd last byte is half a unit and goes first; only then can the last unit be examined.
        // The bytes FF FE 3D D8 00 shrink from 5 to 4, the last unit is then 0xD83D, a high
        // surrogate, and the result is 2.
        stored -= stored % 2;
        if (stored >= 4) {
            // The last unit, in the text's own byte order.
            const unsigned u = b0 == 0xFF ? (unsigned char)buf[stored - 2] | ((unsigned)(unsigned char)buf[stored - 1] << 8)
                                          : ((unsigned)(unsigned char)buf[stored - 2] << 8) | (unsigned char)buf[stored - 1];
            if (u >= 0xD800 && u <= 0xDBFF) stored -= 2;   // a high surrogate without its low one
        }
        return stored;
    }
    return Utf8WholeLen_hv(buf, stored > 0x7FFFFFFF ? 0x7FFFFFFF : (int)stored);
}

// Writes at stored and stored + 1, so the buffer must have two bytes beyond the text. The
// readQuotedText members ensure this by giving quotedBody a capacity of size - 2.
void EndQuotedInBuffer(char* buf, int64_t stored) {
    buf[stored] = 0;
    buf[stored + 1] = 0;
    if (stored >= 2 && (stored % 2) == 0) FixUnicodeByteOrder_hv(buf);
}

// The byte that a backslash escape stands for, given the character after the
// backslash and the one after that.  Sets *usedNext when that second
// character is part of the escape; returns -1 for an escape that stands for
// nothing (the continuation mark).
inline int EscapedByte(int e, int next, bool* usedNext) {
    *usedNext = false;
    // The first digit must be a decimal digit or a capital letter, while the second may be of
    // either case. This leaves escapes that begin with a small letter to the name table below.
    if (IsHexEscapeStart(e)) {
        if (IsHexDigit(next)) {
            *usedNext = true;
            // For the escape \41 this gives 4 * 16 + 1 = 65, the letter A. A lone digit, as in \4
            // followed by g, stands for itself and the g is left to be read as ordinary text.
            return (int)(AsciiToHexArr_hv[e] * 16 + AsciiToHexArr_hv[next]);
        }
        return e;
    }
    unsigned char m = CharFromNameArr_hv[e & 0xFF];
    if (m == 0) return -1;
    return m;
}

}  // namespace

// The caller owns the result and must free it with delete[]. The length is not handed back, so a
// text with zero bytes inside can't be measured from the copy alone.
char* NewTextCopy(const strin_hv& s) {
    int n = s.num();
    char* copy = new char[n + 3];
    if (n) std::memcpy(copy, s.start, (size_t)n);
    // Three NULs: a text that spells UTF-16 ends in a zero unit whatever its length.
    copy[n] = copy[n + 1] = copy[n + 2] = 0;
    return copy;
}

// ===========================================================================
// Members shared by both forms

Parser_hv::Parser_hv(const ParseControl& c) : control(&c), kept(Okay_rept_hv) {}

Parser_hv::~Parser_hv() { delete[] workBuf; }

// Accepts the exact words first, then falls back on the first letter if control->boolLeniency
// permits: 0 or less is an error, 1 gives a warning, and more than 1 is silent. With leniency 1,
// "yes" warns and gives true. A word starting with any other letter is an error at every level.
bool Parser_hv::readBool() {
    // Read more than the five letters of the longest word, so that a longer
    // word is never taken for one of the exact words.
    char word[40 + 1];
    // readToken sets this flag when it cuts a token but doesn't clear it, so it must be cleared
    // here for the test below to speak of this word alone.
    cut = false;
    // The limit leaves out the terminator, which is why the array has one byte more than the 40
    // passed.
    readToken(word, 40);
    bool longer = cut;
    if (!longer && std::strcmp(word, "TRUE") == 0) return true;
    if (!longer && std::strcmp(word, "FALSE") == 0) return false;
    static const char* const mesg = "illegal value '%s' (should be TRUE or FALSE)";
    int leniency = control->boolLeniency;
    if (leniency <= 0) ThrowRept(makeError(-3285, mesg, word));
    if (leniency == 1) makeWarning(-3286, mesg, word);
    switch (word[0]) {
        case 'T': case 't': case 'Y': case 'y': return true;
        case 'F': case 'f': case 'N': case 'n': return false;
        default: ThrowRept(makeError(-3287, mesg, word));
    }
}

// Works as readBool does, with -1 as the third value for MAYBE and UNKNOWN. In the lenient case
// any word that begins with M or U, in either case, gives -1 too.
bool3 Parser_hv::readBool3() {
    char word[40 + 1];
    cut = false;
    readToken(word, 40);
    bool longer = cut;
    if (!longer && std::strcmp(word, "TRUE") == 0) return 1;
    if (!longer && std::strcmp(word, "FALSE") == 0) return 0;
    if (!longer && (std::strcmp(word, "MAYBE") == 0 || std::strcmp(word, "UNKNOWN") == 0)) return -1;
    static const char* const mesg = "illegal value '%s' (should be TRUE, FALSE or MAYBE)";
    int leniency = control->boolLeniency;
    if (leniency <= 0) ThrowRept(makeError(-3288, mesg, word));
    if (leniency == 1) makeWarning(-3289, mesg, word);
    switch (word[0]) {
        case 'T': case 't': case 'Y': case 'y': return 1;
        case 'F': case 'f': case 'N': case 'n': return 0;
        case 'M': case 'm': case 'U': case 'u': return -1;
        default: ThrowRept(makeError(-3290, mesg, word));
    }
}

// Takes the text up to the next quote as it stands: readToChar knows nothing of backslashes, so
// escapes are not decoded and a quote after a backslash still ends the text. Use readQuotedText
// for escaped text. Here size includes the terminator, and cut tells the caller afterwards whether
// text was dropped.
void Parser_hv::readQuoted(char* buf, int size) {
    if (readPunc() != '"') ThrowRept(makeError(-4097, "missing open quote"));
    cut = false;
    int64_t at = getCurPosn();
    int c = readToChar("\"", buf, size, nullptr);
    // Anything but a quote here means that the input ended, whichever end value the form uses. The
    // report points just after the opening quote, not at the end of the input.
    if (c != '"') makeErrorAt(at, -4098, "opening quote (\") with no closing quote (\")");
}

// The growable counterpart: readToChar appends, so what the string already holds stays in front of
// the new text.
void Parser_hv::readQuoted(strin_hv& text) {
    if (readPunc() != '"') ThrowRept(makeError(-3451, "missing open quote"));
    cut = false;
    int64_t at = getCurPosn();
    int c = readToChar("\"", text);
    if (c != '"') makeErrorAt(at, -3452, "opening quote (\") with no closing quote (\")");
}

// Collects a run of punctuation, stopping before a parenthesis, a comma or any other character.
// The buffer needs size + 1 bytes, because the terminator may land at buf[size].
void Parser_hv::readOperator(char* buf, int size) {
    ASSERT_hv(buf && size >= 0);
    skipSpaces();
    int n = 0;
    const int end = EOFChar();
    while (n < size) {
        int c = readChar();
        if (c == end) break;
        if (!isPunc(c) || c == '(' || c == ')' || c == ',') {
            returnChar(c);
            break;
        }
        buf[n++] = (char)c;
    }
    buf[n] = 0;
    // An operator followed by the sign or point of a number leaves them to
    // the number.
    if (n > 1 && (buf[n - 1] == '-' || buf[n - 1] == '.' || buf[n - 1] == '#')) {
        // From "=-5" the loop collects "=-", and the minus goes back so that "=" is the operator
        // and -5 can be read as a number. A lone "-" is kept, since n must exceed 1. In the file
        // form this can be the second character given back in a row, which returnChar covers by
        // seeking when ungetc refuses.
        returnChar((unsigned char)buf[n - 1]);
        buf[--n] = 0;
    }
}

// Skips to the bracket that matches the opening one, counting only this one pair; other kinds of
// bracket are passed over unchecked. With alreadyOpened the opener must have been consumed. A
// missing opener is reported and the character found is put back.
void Parser_hv::skipStructure(char open, char close, bool alreadyOpened) {
    const int end = EOFChar();
    const int o = (unsigned char)open, cl = (unsigned char)close;
    if (!alreadyOpened) {
        int c = NextNonWhite();
        if (c != o) {
            returnChar(c);
            makeError(-4095, "missing structure, should start with %c", open);
            return;
        }
    }
    int64_t at = getCurPosn();
    int depth = 1;
    for (;;) {
        // NextNonWhite passes over comments as well as blanks, so a bracket within a comment is
        // never counted. Quoted texts are skipped below for the same reason: in {a "}" b} only the
        // last brace closes.
        int c = NextNonWhite();
        if (c == end) {
            makeErrorAt(at, -4096, "unterminated structure starting with %c", open);
            return;
        }
        if (c == o) {
            ++depth;
        } else if (c == cl) {
            if (depth == 1) return;
            --depth;
        } else if (c == '"') {
            readQuotedText(nullptr, 0);
        }
    }
}

// Stops in front of a semicolon or closing brace, which is left for the caller, or at the end of
// the input. Bracketed parts are skipped whole, so a semicolon inside braces doesn't end the
// statement. In "x {1;2} ;" the stop is at the last semicolon.
void Parser_hv::skipStatement() {
    while (!isAtEnd()) {
        int c = NextNonWhite();
        switch (c) {
            case '{': skipStructure('{', '}', true); break;
            case '(': skipStructure('(', ')', true); break;
            case '[': skipStructure('[', ']', true); break;
            case '"': readQuotedText(nullptr, 0); break;
            case ';':
            case '}': returnChar(c); return;
            default: break;
        }
    }
}

// ===========================================================================
// File form

Parser_File_hv::Parser_File_hv(const ParseControl& c, const InChannel_File_hv& channel)
    : Parser_hv(c), ch(channel) {}

Parser_File_hv::~Parser_File_hv() = default;

// A missing file reads as an end of input. The unlocked read takes no stream lock, so no other
// thread may use the same stream meanwhile. Characters come back as 0 to 255, which makes them
// usable as indexes into the class table.
int Parser_File_hv::readChar() {
    FILE* f = ch.file;
    return f ? getc_unlocked(f) : EOF;
}

int Parser_File_hv::peekChar() {
    int c = readChar();
    if (c != EOF) ungetc(c, ch.file);
    return c;
}

// Looks n characters beyond the next one, so 0 means the next character itself. It reads forward
// and then seeks back, since ungetc is sure to take back only one character.
int Parser_File_hv::peekAheadChar(int n) {
    if (!ch.file || n < 0) return EOF;
    int64_t at = getCurPosn();
    int c = EOF;
    for (int i = 0; i <= n; ++i) {
        c = readChar();
        if (c == EOF) break;
    }
    ch.gotoPosn(at);
    return c;
}

void Parser_File_hv::removeChars(int n) {
    for (int i = 0; i < n; ++i)
        if (readChar() == EOF) break;
}

// Giving back EOF does nothing, so callers can return whatever they read last without a test. If
// ungetc has no room left, the position is moved back by one instead.
void Parser_File_hv::returnChar(int c) {
    FILE* f = ch.file;
    if (c == EOF || !f) return;
    if (ungetc(c, f) == EOF) {
        int64_t at = getCurPosn();
        if (at > 0) ch.gotoPosn(at - 1);
    }
}

void Parser_File_hv::returnChars(int n) {
    if (!ch.file || n <= 0) return;
    int64_t at = getCurPosn() - n;
    ch.gotoPosn(at > 0 ? at : 0);
}

// True only once a read has run into the end, as feof works. Right after the last character has
// been read it may still be false, whereas isAtEnd looks ahead and skips blanks and comments
// first.
bool Parser_File_hv::isAtEndNoSkip() { return !ch.file || feof(ch.file); }

bool Parser_File_hv::isAtEnd() {
    skipSpaces();
    return peekChar() == EOF;
}

void Parser_File_hv::skipSpaces() {
    const CharProps_hv* cls = control->classes;
    for (;;) {
        int c = readChar();
        if (c == EOF) return;
        uint16_t p = cls[c];
        if (p & WHITE_CHAR_PROP) continue;
        // The character goes back before the comment test because skipComment reads the opener
        // itself and notes where it begins. If it finds no comment, it restores that position, and
        // the character is still unread when this returns.
        returnChar(c);
        if ((p & COMMENT_CHAR_PROP) && skipComment()) continue;
        return;
    }
}

// Returns true when a comment was consumed, even an unterminated or too deeply nested one, and
// false with the position restored when there was none. Line comments are tested first, then the
// plain block form, then the nesting form.
bool Parser_File_hv::skipComment() {
    if (!ch.file) return false;
    int64_t at = getCurPosn();
    int c1 = readChar();
    int c2 = c1 == EOF ? EOF : readChar();
    const char lc1 = control->lineComment[0], lc2 = control->lineComment[1];
    if (c1 != EOF && lc1 && c1 == (unsigned char)lc1 && (lc2 == 0 || c2 == (unsigned char)lc2)) {
        // A one-character opener: the comment runs on from just after it.
        if (lc2 == 0 && c2 != EOF) returnChar(c2);
        for (;;) {
            int c = readChar();
            if (c == EOF) return true;
            if (c == '\r') {
                // A carriage return and a following newline are one line end. Any other character
                // after the return belongs to the next line and is put back.
                int d = readChar();
                if (d != '\n') returnChar(d);
                return true;
            }
            if (c == '\n' || c == '\f') return true;
        }
    }
    if (c1 == '/' && c2 == '*') {
        int prev = 0;
        for (;;) {
            int c = readChar();
            if (c == EOF) {
                makeErrorAt(at + 2, -4093, "unterminated comment, starting with '/*'");
                return true;
            }
            if (prev == '*' && c == '/') return true;
            prev = c;
        }
    }
    if (c1 == '/' && c2 == '#') {
        // Nested comments recurse: skipToString calls skipSpaces, which calls this again for each
        // inner opener. The limit bounds the stack used. Beyond it the inner opener is dropped, so
        // the next closing mark ends the enclosing comment instead.
        if (commentDepth >= MAX_COMMENT_DEPTH_hv) {
            // Posted where this opener stands; the opener is passed over so
            // that skipping goes on.
            ch.gotoPosn(at);
            makeError(-3339, "nested comments '/#' more than 32 deep");
            ch.gotoPosn(at + 2);
            return true;
        }
        int r;
        {
            DepthGuard guard(commentDepth);
            r = skipToString("#/");
        }
        if (r != '/') makeErrorAt(at + 2, -4094, "unterminated comment, starting with '/#'");
        return true;
    }
    ch.gotoPosn(at);
    return false;
}

int Parser_File_hv::NextNonWhite() {
    skipSpaces();
    return readChar();
}

// Finds the text outside comments and quoted texts and consumes it, returning its last character,
// or EOF if it isn't found. Because comments are skipped on the way, a search for the end of a
// nested comment passes over complete inner ones.
int Parser_File_hv::skipToString(const char* text) {
    ASSERT_hv(text && text[0]);
    const int first = (unsigned char)text[0];
    for (;;) {
        skipSpaces();
        int c = readChar();
        if (c == EOF) return EOF;
        if (c != first) {
            if (c == '"') readQuotedText(nullptr, 0);
            continue;
        }
        int64_t after = getCurPosn();
        const char* t = text + 1;
        int d = 0;
        while (*t) {
            d = readChar();
            if (d != (unsigned char)*t) break;
            ++t;
        }
        if (!*t) return (unsigned char)t[-1];
        if (d == EOF) return EOF;
        // A failed match resumes just after its first character, not after all that was compared.
        // In "##/" the first # fails on the second, and the second must still be free to begin the
        // match.
        ch.gotoPosn(after);
    }
}

char Parser_File_hv::readPunc() {
    skipSpaces();
    int c = readChar();
    if (c != EOF && isPunc(c)) return (char)c;
    returnChar(c);
    return 0;
}

// Copies up to a blank or punctuation, which stays unread, and returns that character. A quoted
// token returns its decoded length instead. For a plain token buf needs size + 1 bytes; for a
// quoted one the two NULs come out of size, leaving size - 2 for text.
int Parser_File_hv::readToken(char* buf, int size) {
    ASSERT_hv(buf && size >= 0);
    skipSpaces();
    int c = readChar();
    if (c == '"') return readQuotedText(buf, size);
    const CharProps_hv* cls = control->classes;
    int n = 0;
    bool over = false;
    while (c != EOF && !(cls[c] & (WHITE_CHAR_PROP | PUNC_CHAR_PROP))) {
        if (n < size) buf[n++] = (char)c;
        else over = true;
        c = readChar();
    }
    // A token cut to the buffer ends on a whole character.
    if (over) n = (int)WholeCut(buf, n);
    buf[n] = 0;
    if (over) cut = true;
    returnChar(c);
    return c;
}

char Parser_File_hv::readTokenPunc(char* buf, int size) {
    readToken(buf, size);
    return readPunc();
}

// Consumes the terminator and returns it, or EOF. Here size includes the final NUL, unlike in
// readToken. The optional count gets the full length found, even if less was stored, and with a
// null buf the text is only measured and skipped.
int Parser_File_hv::readToChar(const char* chs, char* buf, int size, int* count) {
    ASSERT_hv(chs[0] != 0);
    if (buf && !(size >= 1)) FailAssert_hv("IF (str, lenstr >= 1)", __FILE__, __LINE__);
    int64_t n = 0;
    int stored = 0;
    int c;
    for (;;) {
        c = readChar();
        // The test for zero is needed because strchr also finds the NUL that ends its own string;
        // without it a zero byte in the file would pass for a terminator.
        if (c == EOF || (c != 0 && std::strchr(chs, c))) break;
        if (buf && stored < size - 1) buf[stored++] = (char)c;
        ++n;
    }
    if (buf) {
        if (n > stored) {
            stored = (int)WholeCut(buf, stored);
            cut = true;
        }
        buf[stored] = 0;
    }
    if (count) *count = n > 0x7FFFFFFF ? 0x7FFFFFFF : (int)n;
    return c;
}

// Appends to the string and consumes the terminator. Bytes are gathered in a block so that the
// string grows by up to 256 at a time, and the rest is added after the loop.
int Parser_File_hv::readToChar(const char* terms, strin_hv& text) {
    ASSERT_hv(terms[0] != 0);
    char block[256];
    int k = 0;
    int c;
    for (;;) {
        c = readChar();
        if (c == EOF || (c != 0 && std::strchr(terms, c))) break;
        block[k++] = (char)c;
        if (k == (int)sizeof block) {
            text.add(block, k);
            k = 0;
        }
    }
    if (k) text.add(block, k);
    return c;
}

int Parser_File_hv::readString(strin_hv& text) {
    text.clear();
    skipSpaces();
    int c = readChar();
    if (c == '"') {
        readQuotedText(text);
        return '"';
    }
    const CharProps_hv* cls = control->classes;
    while (c != EOF && !(cls[c] & (WHITE_CHAR_PROP | PUNC_CHAR_PROP))) {
        text.addch((char)c);
        c = readChar();
    }
    // Ending punctuation is left for the caller; an ending blank is used up.
    if (c != EOF && (cls[c] & PUNC_CHAR_PROP)) returnChar(c);
    return c;
}

// Returns a copy that the caller must free with delete[], or null for an empty result. An empty
// quoted text and a missing token therefore look the same to the caller.
char* Parser_File_hv::readString() {
    strin_hv s;
    readString(s);
    if (s.num() == 0) return nullptr;
    return NewTextCopy(s);
}

// Decodes from just after the opening quote through the closing one. The result is the full
// decoded length, *storedOut what was really kept, and *endedOut whether the closing quote was
// met. Reporting a missing quote is left to the callers.
int64_t Parser_File_hv::quotedBody(strin_hv* str, char* buf, int cap, int64_t* storedOut, bool* endedOut) {
    QuotedSink sink{str, buf, cap};
    bool ended = false;
    char run[256];
    int k = 0;
    auto flush = [&] {
        if (k) sink.put(run, k);
        k = 0;
    };
    for (;;) {
        int c = readChar();
        if (c == EOF) break;
        if (c == '"') {
            ended = true;
            break;
        }
        if (c == '\\') {
            int e = readChar();
            if (e == EOF) break;
            if (isWhite(e)) {
                // A line continuation: the line end and the indentation of the
                // next line stand for nothing.
                flush();
                skipSpaces();
                continue;
            }
            bool usedNext = false;
            // The following character is only looked at when the escape could take two digits, and
            // is consumed below only if EscapedByte used it.
            int next = IsHexEscapeStart(e) ? peekChar() : EOF;
            int b = EscapedByte(e, next, &usedNext);
            if (usedNext) readChar();
            if (b < 0) continue;
            c = b;
        }
        run[k++] = (char)c;
        if (k == (int)sizeof run) flush();
    }
    // The last partial run must reach the sink before the overflow test, which goes by the sink's
    // counts.
    flush();
    if (sink.overflowed()) {
        // Cut to the buffer: on a whole character.
        sink.stored = WholeCut(sink.buf, sink.stored);
        cut = true;
    }
    *storedOut = sink.stored;
    *endedOut = ended;
    return sink.count;
}

// The opening quote must already be consumed. The text is appended, and it gets its ending NULs
// even when the closing quote is missing, so what was read remains usable.
void Parser_File_hv::readQuotedText(strin_hv& text) {
    int64_t at = getCurPosn();
    int base = text.num();
    int64_t stored = 0;
    bool ended = false;
    quotedBody(&text, nullptr, 0, &stored, &ended);
    EndQuotedInString(text, base);
    if (!ended) makeErrorAt(at, -4147, "unterminated quote (\"), starting");
}

int Parser_File_hv::readQuotedText(char* buf, int size) {
    // Two bytes are the least a buffer can have, as both ending NULs must fit. A null buffer is
    // allowed with any size and means that the text is skipped, as the structure and comment
    // skippers do.
    if (buf && !(size >= 2)) FailAssert_hv("IF (str, lenstr >= 2)", __FILE__, __LINE__);
    int64_t at = getCurPosn();
    int64_t stored = 0;
    bool ended = false;
    int64_t count = quotedBody(nullptr, buf, buf ? size - 2 : 0, &stored, &ended);
    if (buf) EndQuotedInBuffer(buf, stored);
    if (!ended) makeErrorAt(at, -4101, "unterminated quote (\"), starting");
    return count > 0x7FFFFFFF ? 0x7FFFFFFF : (int)count;
}

int Parser_File_hv::readInt() {
    int v = 0;
    rept_hv* r = ch.readInt(&v);
    // The channel's message is passed as an argument to "%s", so a percent sign in it isn't taken
    // for a format. Reports below ERROR_ERR are not passed on.
    if (r && r->severity >= ERROR_ERR) makeError(*r, "%s", r->mesg ? r->mesg : "");
    return v;
}

double Parser_File_hv::readNumber() {
    double v = 0;
    rept_hv* r = ch.readNumber(&v);
    if (r && r->severity >= ERROR_ERR) makeError(*r, "%s", r->mesg ? r->mesg : "");
    return v;
}

// ===========================================================================
// In-memory form

Parser_CString_hv::Parser_CString_hv(const ParseControl& c, const InChannel_CString_hv& channel)
    : Parser_hv(c), ch(channel) {}

Parser_CString_hv::~Parser_CString_hv() = default;

int Parser_CString_hv::peekAheadChar(int n) {
    const char* p = ch.current;
    for (int i = 0; i < n; ++i) {
        if (!*p) return 0;
        ++p;
    }
    return (unsigned char)*p;
}

// Stops at the terminating NUL, so asking for more characters than remain leaves the position at
// the end.
void Parser_CString_hv::removeChars(int n) {
    while (n-- > 0 && *ch.current) ++ch.current;
}

// The step back is held to what has been read, so the position never comes before the start of the
// text.
void Parser_CString_hv::returnChars(int n) {
    if (n <= 0) return;
    int64_t back = ch.current - ch.start;
    ch.current -= n < back ? n : back;
}

bool Parser_CString_hv::isAtEnd() {
    skipSpaces();
    return *ch.current == 0;
}

void Parser_CString_hv::skipSpaces() {
    const CharProps_hv* cls = control->classes;
    for (;;) {
        unsigned char c = (unsigned char)*ch.current;
        if (!c) return;
        uint16_t p = cls[c];
        if (p & WHITE_CHAR_PROP) {
            ++ch.current;
            continue;
        }
        if ((p & COMMENT_CHAR_PROP) && skipComment()) continue;
        return;
    }
}

// Works from a local pointer and moves ch.current only once a comment is recognised, so a false
// return needs no restoring. Each look at a later character depends on the earlier ones not being
// the ending NUL.
bool Parser_CString_hv::skipComment() {
    const char* p = ch.current;
    const char c1 = p[0];
    if (!c1) return false;
    const char c2 = p[1];
    const char lc1 = control->lineComment[0], lc2 = control->lineComment[1];
    if (lc1 && c1 == lc1 && (lc2 == 0 || c2 == lc2)) {
        // A one-character opener: the comment runs on from just after it.
        const char* q = p + (lc2 ? 2 : 1);
        while (*q && !IsLineEndChar((unsigned char)*q)) ++q;
        if (q[0] == '\r' && q[1] == '\n') q += 2;
        else if (*q) ++q;
        ch.current = q;
        return true;
    }
    if (c1 == '/' && c2 == '*') {
        const char* q = p + 2;
        while (*q && !(q[0] == '*' && q[1] == '/')) ++q;
        if (!*q) {
            ch.current = q;
            makeErrorAt(p + 2 - ch.start, -4091, "unterminated comment, starting with '/*'");
            return true;
        }
        ch.current = q + 2;
        return true;
    }
    if (c1 == '/' && c2 == '#') {
        if (commentDepth >= MAX_COMMENT_DEPTH_hv) {
            // Posted where this opener stands; the opener is passed over so
            // that skipping goes on.
            makeError(-3339, "nested comments '/#' more than 32 deep");
            ch.current = p + 2;
            return true;
        }
        // The opener must be passed before searching. Otherwise skipSpaces inside skipToString
        // would meet the same opener again and recurse on it until the depth limit.
        ch.current = p + 2;
        int r;
        {
            DepthGuard guard(commentDepth);
            r = skipToString("#/");
        }
        if (r != '/') makeErrorAt(p + 2 - ch.start, -4092, "unterminated comment, starting with '/#'");
        return true;
    }
    if (control->xmlComments && c1 == '<' && c2 == '!') {
        if (p[2] == '-' && p[3] == '-') {
            // XML comments are counted as nested ones are: a run of openers
            // inside one another must not exhaust the stack.
            if (commentDepth >= MAX_COMMENT_DEPTH_hv) {
                makeError(-3339, "nested comments '<!--' more than 32 deep");
                ch.current = p + 4;
                return true;
            }
            ch.current = p + 2;     // the search starts at the opener's two '-'
            int r;
            {
                DepthGuard guard(commentDepth);
                r = skipToString("-->");
            }
            if (r != '>') makeErrorAt(p + 2 - ch.start, -3449, "unterminated comment, starting with '<!--'");
            return true;
        }
        // The prefix "<!" and the eight characters compared here make the ten that are passed over
        // below. strncmp stops at a NUL, so a short input is not read beyond its end.
        if (std::strncmp(p + 2, "[IGNORE[", 8) == 0) {
            if (commentDepth >= MAX_COMMENT_DEPTH_hv) {
                makeError(-3339, "nested comments '<!--' more than 32 deep");
                ch.current = p + 10;
                return true;
            }
            ch.current = p + 10;
            {
                DepthGuard guard(commentDepth);
                skipStructure('<', '>', true);
            }
            if (isAtEnd()) makeErrorAt(p + 2 - ch.start, -3450, "unterminated comment, starting with '<![IGNORE['");
            return true;
        }
    }
    return false;
}

int Parser_CString_hv::NextNonWhite() {
    skipSpaces();
    return readChar();
}

// Same search as in the file form, but the end of the input gives 0 rather than EOF. The callers
// avoid the difference by testing for the last character of the text they sought.
int Parser_CString_hv::skipToString(const char* text) {
    ASSERT_hv(text && text[0]);
    const char first = text[0];
    for (;;) {
        skipSpaces();
        const char c = *ch.current;
        if (!c) return 0;
        ++ch.current;
        if (c != first) {
            if (c == '"') readQuotedText(nullptr, 0);
            continue;
        }
        const char* after = ch.current;
        const char* q = after;
        const char* t = text + 1;
        while (*t && *q == *t) {
            ++q;
            ++t;
        }
        if (!*t) {
            ch.current = q;
            return (unsigned char)t[-1];
        }
        if (!*q) {
            ch.current = q;
            return 0;
        }
        // Goes back to just after the first matching character. For "--->" the try at the first
        // hyphen fails on the third, and the try at the second one finds the closing mark.
        ch.current = after;
    }
}

char Parser_CString_hv::readPunc() {
    skipSpaces();
    unsigned char c = (unsigned char)*ch.current;
    if (c && (control->classes[c] & PUNC_CHAR_PROP)) {
        ++ch.current;
        return (char)c;
    }
    return 0;
}

// Keeps the list in input order without overlaps. After a span with start 10 and length 5, a token
// at 12 is ignored, while one at 15 is added. Empty tokens are not recorded.
void Parser_CString_hv::recordSpan(int64_t start, int64_t length) {
    if (!tokenSpans || length <= 0) return;
    int n = tokenSpans->num();
    if (n > 0) {
        const Bead& last = (*tokenSpans)[n - 1];
        if (start < last.start + last.length) return;   // read again after a give-back
    }
    Bead b;
    b.start = start;
    b.length = length;
    b.kind = BEAD_TOKEN;
    b.role = -1;
    b.value = 0;
    b.replace = false;
    tokenSpans->addOne(b);
}

// Measures the token first and then copies what fits. The position moves past the whole token even
// when it is cut, so the rest of a long word isn't read as a new one.
int Parser_CString_hv::readToken(char* buf, int size) {
    ASSERT_hv(buf && size >= 0);
    skipSpaces();
    const unsigned char* p = (const unsigned char*)ch.current;
    if (*p == '"') {
        ++ch.current;
        return readQuotedText(buf, size);
    }
    const CharProps_hv* cls = control->classes;
    const unsigned char* q = p;
    while (*q && !(cls[*q] & (WHITE_CHAR_PROP | PUNC_CHAR_PROP))) ++q;
    int64_t len = q - p;
    int64_t n = len < size ? len : size;
    if (n) std::memcpy(buf, p, (size_t)n);
    // A token cut to the buffer ends on a whole character.
    if (len > size) n = WholeCut(buf, n);
    buf[n] = 0;
    if (len > size) cut = true;
    ch.current = (const char*)q;
    // The length recorded is that of the stored part, after any cut. Quoted tokens have returned
    // above and leave no span.
    if (tokenSpans) recordSpan((const char*)p - ch.start, n);
    return *q;
}

char Parser_CString_hv::readTokenPunc(char* buf, int size) {
    readToken(buf, size);
    return readPunc();
}

int Parser_CString_hv::readToChar(const char* chs, char* buf, int size, int* count) {
    ASSERT_hv(chs[0] != 0);
    if (buf && !(size >= 1)) FailAssert_hv("IF (str, lenstr >= 1)", __FILE__, __LINE__);
    const char* p = ch.current;
    while (*p && !std::strchr(chs, *p)) ++p;
    int64_t n = p - ch.current;
    if (buf) {
        int64_t k = n < size - 1 ? n : size - 1;
        if (k > 0) std::memcpy(buf, ch.current, (size_t)k);
        if (n > k) {
            k = WholeCut(buf, k);
            cut = true;
        }
        buf[k] = 0;
    }
    if (count) *count = n > 0x7FFFFFFF ? 0x7FFFFFFF : (int)n;
    int c = (unsigned char)*p;
    // A terminator is consumed, but the ending NUL is not: stepping over it would take later reads
    // out of the text.
    ch.current = c ? p + 1 : p;
    return c;
}

// Here size leaves out the terminator, so buf needs size + 1 bytes, while the form with a count
// includes it. This one also leaves the cut flag as it was, so a caller can't learn from the flag
// that text was dropped.
int Parser_CString_hv::readToChar(const char* chs, char* buf, int size) {
    ASSERT_hv(chs[0] != 0);
    ASSERT_hv(buf && size >= 0);
    const char* p = ch.current;
    while (*p && !std::strchr(chs, *p)) ++p;
    int64_t n = p - ch.current;
    int64_t k = n < size ? n : size;
    if (k > 0) std::memcpy(buf, ch.current, (size_t)k);
    if (n > k) k = WholeCut(buf, k);
    buf[k] = 0;
    int c = (unsigned char)*p;
    ch.current = c ? p + 1 : p;
    return c;
}

int Parser_CString_hv::readToChar(const char* chs, strin_hv& text) {
    ASSERT_hv(chs[0] != 0);
    const char* p = ch.current;
    while (*p && !std::strchr(chs, *p)) ++p;
    if (p > ch.current) text.add(ch.current, (int)(p - ch.current));
    int c = (unsigned char)*p;
    ch.current = c ? p + 1 : p;
    if (control->xmlEntities) ConvertAmps(text);
    return c;
}

// Replaces what the string held. The character that ends a plain token stays unread, be it blank
// or punctuation, and is returned; a quoted text returns the quote character.
int Parser_CString_hv::readString(strin_hv& text) {
    text.clear();
    skipSpaces();
    if (*ch.current == '"') {
        ++ch.current;
        readQuotedText(text);
        return '"';
    }
    const CharProps_hv* cls = control->classes;
    const unsigned char* p = (const unsigned char*)ch.current;
    const unsigned char* q = p;
    while (*q && !(cls[*q] & (WHITE_CHAR_PROP | PUNC_CHAR_PROP))) ++q;
    if (q > p) text.add((const char*)p, (int)(q - p));
    ch.current = (const char*)q;
    return *q;
}

char* Parser_CString_hv::readString() {
    strin_hv s;
    readString(s);
    if (s.num() == 0) return nullptr;
    return NewTextCopy(s);
}

// Does the work of the file form with any closing character, and copies whole runs between escapes
// straight from the input. The local p runs ahead of ch.current, so the two must be brought
// together around the skipSpaces call and at the end.
int64_t Parser_CString_hv::quotedBody(strin_hv* str, char* buf, int cap, char close, int64_t* storedOut,
                                      bool* endedOut) {
    QuotedSink sink{str, buf, cap};
    bool ended = false;
    const char* p = ch.current;
    for (;;) {
        const char* q = p;
        while (*q && *q != close && *q != '\\') ++q;
        if (q > p) sink.put(p, q - p);
        p = q;
        if (!*p) break;
        if (*p == close) {
            ++p;
            ended = true;
            break;
        }
        const int e = (unsigned char)p[1];
        // A backslash as the very last character is consumed and the text counts as unterminated.
        // Without this test the step of two would go past the ending NUL.
        if (!e) {
            ++p;
            break;
        }
        p += 2;
        if (isWhite(e)) {
            // A line continuation: the line end and the indentation of the
            // next line stand for nothing.
            ch.current = p;
            skipSpaces();
            p = ch.current;
            continue;
        }
        bool usedNext = false;
        int b = EscapedByte(e, (unsigned char)*p, &usedNext);
        if (usedNext) ++p;
        if (b >= 0) sink.put((char)b);
    }
    ch.current = p;
    if (sink.overflowed()) {
        // Cut to the buffer: on a whole character.
        sink.stored = WholeCut(sink.buf, sink.stored);
        cut = true;
    }
    *storedOut = sink.stored;
    *endedOut = ended;
    return sink.count;
}

void Parser_CString_hv::readQuotedTextTo(strin_hv& text, char close) {
    int64_t at = getCurPosn();
    int base = text.num();
    int64_t stored = 0;
    bool ended = false;
    quotedBody(&text, nullptr, 0, close, &stored, &ended);
    EndQuotedInString(text, base);
    if (!ended) {
        // The message names the end of the input; the report points at the
        // start of the text.
        rept_hv* r = makeError(-4100, "unterminated quote (\")");
        // The position is changed only in a report made for this error; a null, generic or
        // emergency report is left as it is.
        if (r && !r->isGeneric() && !IsEmergencyRept_hv(r)) r->posn = at;
    }
}

void Parser_CString_hv::readQuotedText(strin_hv& text) { readQuotedTextTo(text, '"'); }

int Parser_CString_hv::readQuotedText(char* buf, int size) {
    if (buf && !(size >= 2)) FailAssert_hv("IF (str, lenstr >= 2)", __FILE__, __LINE__);
    int64_t at = getCurPosn();
    int64_t stored = 0;
    bool ended = false;
    int64_t count = quotedBody(nullptr, buf, buf ? size - 2 : 0, '"', &stored, &ended);
    if (buf) EndQuotedInBuffer(buf, stored);
    if (!ended) makeErrorAt(at, -4146, "unterminated quote (\"), starting");
    return count > 0x7FFFFFFF ? 0x7FFFFFFF : (int)count;
}

int Parser_CString_hv::readInt() {
    int v = 0;
    rept_hv* r = ch.readInt(&v);
    // An error makes the result 0 here, whereas the file form returns whatever value the channel
    // left.
    if (r && r->severity >= ERROR_ERR) {
        makeError(*r, "%s", r->mesg ? r->mesg : "");
        return 0;
    }
    return v;
}

double Parser_CString_hv::readNumber() {
    double v = 0;
    rept_hv* r = ch.readNumber(&v);
    if (r && r->severity >= ERROR_ERR) makeError(*r, "%s", r->mesg ? r->mesg : "");
    return v;
}

// Matches at the current position exactly, without skipping blanks and without asking for a word
// end: "FOR" also matches the start of "FORMAT". On a mismatch nothing is consumed.
bool Parser_CString_hv::readExactString(const char* text) {
    size_t n = std::strlen(text);
    if (std::strncmp(ch.current, text, n) != 0) return false;
    ch.current += n;
    return true;
}

// Returns a view, not a copy. A plain token points into the input and has no NUL after it, so the
// length must be used. A quoted one points into quotedText and holds only until the next quoted
// token is read this way.
TextSpan_hv Parser_CString_hv::reedToken() {
    skipSpaces();
    TextSpan_hv span;
    if (*ch.current == '"') {
        ++ch.current;
        quotedText.clear();
        readQuotedText(quotedText);
        span.text = quotedText.start ? quotedText.start : "";
        span.length = quotedText.num();
        return span;
    }
    const CharProps_hv* cls = control->classes;
    const unsigned char* p = (const unsigned char*)ch.current;
    const unsigned char* q = p;
    while (*q && !(cls[*q] & (WHITE_CHAR_PROP | PUNC_CHAR_PROP))) ++q;
    ch.current = (const char*)q;
    span.text = (const char*)p;
    span.length = (int)(q - p);
    if (tokenSpans) recordSpan((const char*)p - ch.start, span.length);
    return span;
}

// The view runs from the first character of the statement up to, but not including, its semicolon
// or closing brace. Comments inside and blanks before the end are part of it: for "a b ;" it is "a
// b " with the blank, length 4.
TextSpan_hv Parser_CString_hv::reedStatement() {
    skipSpaces();
    const char* from = ch.current;
    skipStatement();
    TextSpan_hv span;
    span.text = from;
    span.length = (int)(ch.current - from);
    return span;
}

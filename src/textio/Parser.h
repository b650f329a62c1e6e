// The tokenizer on which every reader of the library stands.
//
// Parser_hv skips white space and comments, reads punctuation, tokens,
// quoted texts with escapes, numbers and booleans, looks ahead and gives
// characters back, skips whole structures and statements, and reports every
// problem through its error members, whose messages name what was being read
// and where (line, column, file).  The character classes, the line-comment
// characters and the leniency of a family of texts come from a ParseControl.
//
// Two forms: Parser_File_hv reads a file through a copy of a file input
// channel, and Parser_CString_hv reads a text in memory through a copy of an
// in-memory channel.  Both are made by InChannel_hv::newParser.  A parser
// never closes a file: the channel it was made from keeps it and must
// outlive it, as must the control.
//
// Errors found while reading are posted (kept in the parser and installed in
// the thread's list), not thrown, unless a member says otherwise: the
// operation returns what it has and the reader decides what to do.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "core/questions.h"
#include "foundation/strin.h"
#include "foundation/vect.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

struct rept_hv;
struct Bead;

// Most comments ('/#' nested comments and ignored XML sections) that may be
// open inside one another; the next one is an error, so that a crafted text
// cannot exhaust the stack.
inline constexpr int MAX_COMMENT_DEPTH_hv = 32;

// A stretch of text read without copying: a part of the input, or of the
// parser's quoted-token text (valid until the next quoted token is read).
struct TextSpan_hv {
    const char* text = nullptr;
    int length = 0;

    bool empty() const { return length == 0; }
    bool equals(const char* s) const {
        return s && (int)std::strlen(s) == length && (length == 0 || std::memcmp(text, s, (size_t)length) == 0);
    }
};

// A new[] copy of a text read by the tokenizer, NUL-ended so that a text
// whose escapes spell UTF-16 also ends in a zero unit.
char* NewTextCopy(const strin_hv& text);

class Parser_hv {
public:
    const ParseControl* control;         // not owned; a reader may switch it for a stretch of text
    rept_hv* kept;                       // most severe report of the current step (null: none)
    bool cut = false;                    // a token or text did not fit the caller's buffer
    char* workBuf = nullptr;             // owned (delete[]); freed with the parser
    const char* kind = nullptr;          // message context: the kind of thing being read
    const char* name = nullptr;          // ... its name
    const char* field = nullptr;         // ... the field being read (XML: the current element)
    char listOpenChar = '(';             // opening character of lists for the list readers
    int commentDepth = 0;                // open nested comments and ignored XML sections
    vect_hv<Bead>* tokenSpans = nullptr; // not owned; when set, plain tokens are recorded
    void* readerState = nullptr;         // not owned; for the reader that owns the parser

    explicit Parser_hv(const ParseControl& control);
    virtual ~Parser_hv();
    Parser_hv(const Parser_hv&) = delete;
    Parser_hv& operator=(const Parser_hv&) = delete;

    // ---- Virtual operations ----
    virtual int EOFChar() = 0;
    virtual void skipSpaces() = 0;
    virtual int NextNonWhite() = 0;
    virtual int skipToString(const char* text) = 0;
    virtual char readPunc() = 0;
    // The token into buf (size + 1 bytes); returns the character that ended
    // it (left unread) or the end character.  A quoted token is read by
    // readQuotedText, whose count is returned.
    virtual int readToken(char* buf, int size) = 0;
    virtual char readTokenPunc(char* buf, int size) = 0;
    virtual int readToChar(const char* stops, char* buf, int size, int* count) = 0;
    virtual int readToChar(const char* stops, strin_hv& text) = 0;
    virtual int readString(strin_hv& text) = 0;
    virtual char* readString() = 0;
    virtual bool readLine(strin_hv& line, int64_t* lineStart) = 0;
    virtual void readQuotedText(strin_hv& text) = 0;
    virtual int readQuotedText(char* buf, int size) = 0;
    virtual int readInt() = 0;
    virtual double readNumber() = 0;
    virtual int64_t readNChars(char* buf, int64_t n) = 0;
    virtual int readChar() = 0;
    virtual int peekChar() = 0;
    virtual int peekAheadChar(int n) = 0;
    virtual void removeChar() = 0;
    virtual void removeChars(int n) = 0;
    virtual void returnChar(int ch) = 0;
    virtual void returnChars(int n) = 0;
    virtual const char* getFileName() = 0;
    virtual int64_t getCurPosn() = 0;
    virtual void gotoPosn(int64_t posn) = 0;
    virtual int getLineNum(int64_t posn, int* col) = 0;
    virtual bool isAtEnd() = 0;
    virtual bool isAtEndNoSkip() = 0;
    virtual double getFractionRead() = 0;
    virtual void checkForSysErr() = 0;

    // ---- Error members ----
    void clearError() { kept = nullptr; }
    void setError(rept_hv* rept);
    void handleError(rept_hv& rept);
    void printPosn(int64_t posn, strin_hv& text);
    void displayError();
    void checkError();
    rept_hv* makeError(int number, const char* format, ...) __attribute__((format(printf, 3, 4)));
    rept_hv* makeErrorAt(int64_t posn, int number, const char* format, ...) __attribute__((format(printf, 4, 5)));
    rept_hv* makeWarning(int number, const char* format, ...) __attribute__((format(printf, 3, 4)));
    rept_hv* makeNotice(int number, const char* format, ...) __attribute__((format(printf, 3, 4)));
    rept_hv* makeError(rept_hv& rept, const char* format, ...) __attribute__((format(printf, 3, 4)));
    rept_hv* makeWarning(rept_hv& rept, const char* format, ...) __attribute__((format(printf, 3, 4)));
    rept_hv* makeWarningUnknown(const char* word, int number, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    rept_hv* makeWarningUnknown(const strin_hv& word, int number, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // ---- Ordinary members ----
    // TRUE or FALSE; other words by the control's boolean leniency.
    bool readBool();
    // TRUE (1), FALSE (0), MAYBE or UNKNOWN (-1); other words by leniency.
    bool3 readBool3();
    // A double-quoted text without escapes, after the open quote (which
    // readPunc must give; -4097 / -3451 thrown otherwise).
    void readQuoted(char* buf, int size);
    void readQuoted(strin_hv& text);
    // An operator of the equation language into buf (size + 1 bytes).
    void readOperator(char* buf, int size);
    void skipStructure(char open, char close, bool alreadyOpened);
    void skipStatement();

protected:
    bool isWhite(int c) const { return c >= 0 && (control->classes[c & 0xFF] & WHITE_CHAR_PROP); }
    bool isPunc(int c) const { return c >= 0 && (control->classes[c & 0xFF] & PUNC_CHAR_PROP); }
    bool isCommentOpener(int c) const { return c >= 0 && (control->classes[c & 0xFF] & COMMENT_CHAR_PROP); }
    rept_hv* vmake(int64_t posn, int severity, int number, const char* format, va_list args);
    rept_hv* vreword(rept_hv& rept, const char* format, va_list args);
    rept_hv* vmakeWarningUnknown(const char* word, int wordLen, int number, const char* format, va_list args);
};

// Sets a parser's message context (the kind and name of what is being read,
// no field yet) for the length of a scope, and puts the old one back.
struct ParserContext_hv {
    Parser_hv& ps;
    const char* kind;
    const char* name;
    const char* field;
    ParserContext_hv(Parser_hv& p, const char* k, const char* n) : ps(p), kind(p.kind), name(p.name), field(p.field) {
        p.kind = k;
        p.name = n;
        p.field = nullptr;
    }
    ~ParserContext_hv() {
        ps.kind = kind;
        ps.name = name;
        ps.field = field;
    }
    ParserContext_hv(const ParserContext_hv&) = delete;
    ParserContext_hv& operator=(const ParserContext_hv&) = delete;
};

// Reads a file through its own copy of a file channel (sharing its open file
// and so its position).  The end character is -1.
class Parser_File_hv final : public Parser_hv {
public:
    InChannel_File_hv ch;

    Parser_File_hv(const ParseControl& control, const InChannel_File_hv& channel);
    ~Parser_File_hv() override;

    int EOFChar() override { return -1; }
    void skipSpaces() override;
    int NextNonWhite() override;
    int NextNonWhiteIL() { return NextNonWhite(); }
    int skipToString(const char* text) override;
    char readPunc() override;
    int readToken(char* buf, int size) override;
    char readTokenPunc(char* buf, int size) override;
    int readToChar(const char* stops, char* buf, int size, int* count) override;
    int readToChar(const char* stops, strin_hv& text) override;
    int readString(strin_hv& text) override;
    char* readString() override;
    bool readLine(strin_hv& line, int64_t* lineStart) override { return ch.readLine(line, lineStart); }
    void readQuotedText(strin_hv& text) override;
    int readQuotedText(char* buf, int size) override;
    int readInt() override;
    double readNumber() override;
    int64_t readNChars(char* buf, int64_t n) override { return ch.readNChars(buf, n); }
    int readChar() override;
    int peekChar() override;
    int peekAheadChar(int n) override;
    void removeChar() override { readChar(); }
    void removeChars(int n) override;
    void returnChar(int c) override;
    void returnChars(int n) override;
    const char* getFileName() override { return ch.name; }
    int64_t getCurPosn() override { return ch.getCurPosn(); }
    void gotoPosn(int64_t posn) override { ch.gotoPosn(posn); }
    int getLineNum(int64_t posn, int* col) override { return ch.getLineNum(posn, col); }
    bool isAtEnd() override;
    bool isAtEndNoSkip() override;
    double getFractionRead() override { return ch.getFractionRead(); }
    void checkForSysErr() override { ch.checkForSysErr(); }

    // Skips the comment that starts at the current position, if one does.
    bool skipComment();

private:
    // Quoted text after its opening quote: into buf (cap bytes of text, or
    // none when buf is null) or into str; returns the characters of the text.
    int64_t quotedBody(strin_hv* str, char* buf, int cap, int64_t* storedOut, bool* endedOut);
};

// Reads a NUL-ended text in memory through its own copy of an in-memory
// channel.  The end character is 0 (the terminating NUL).
class Parser_CString_hv final : public Parser_hv {
public:
    InChannel_CString_hv ch;
    strin_hv quotedText;        // the last quoted token of reedToken, the last XML attribute value
    strin_hv pendingClose;      // name of a self-closing XML element whose close is still to be given
    bool hasPendingClose = false;

    Parser_CString_hv(const ParseControl& control, const InChannel_CString_hv& channel);
    ~Parser_CString_hv() override;

    int EOFChar() override { return 0; }
    void skipSpaces() override;
    void skipSpacesIL() { skipSpaces(); }
    int NextNonWhite() override;
    int skipToString(const char* text) override;
    char readPunc() override;
    int readToken(char* buf, int size) override;
    char readTokenPunc(char* buf, int size) override;
    int readToChar(const char* stops, char* buf, int size, int* count) override;
    int readToChar(const char* stops, strin_hv& text) override;
    // Stores up to size characters (buf holds size + 1); no cut flag, no count.
    int readToChar(const char* stops, char* buf, int size);
    int readString(strin_hv& text) override;
    char* readString() override;
    bool readLine(strin_hv& line, int64_t* lineStart) override { return ch.readLine(line, lineStart); }
    void readQuotedText(strin_hv& text) override;
    int readQuotedText(char* buf, int size) override;
    // The same up to the quote character `close` (a double quote or an
    // apostrophe), with the same escapes.
    void readQuotedTextTo(strin_hv& text, char close);
    int readInt() override;
    double readNumber() override;
    int64_t readNChars(char* buf, int64_t n) override { return ch.readNChars(buf, n); }
    int readChar() override {
        unsigned char c = (unsigned char)*ch.current;
        if (c) ++ch.current;
        return c;
    }
    int peekChar() override { return (unsigned char)*ch.current; }
    // Never looks past the terminating NUL: gives 0 there.
    int peekAheadChar(int n) override;
    void removeChar() override {
        if (*ch.current) ++ch.current;
    }
    void removeChars(int n) override;
    void returnChar(int c) override {
        if (c != 0 && ch.current > ch.start) --ch.current;
    }
    void returnChars(int n) override;
    const char* getFileName() override { return ch.name; }
    int64_t getCurPosn() override { return ch.current - ch.start; }
    void gotoPosn(int64_t posn) override { ch.gotoPosn(posn); }
    int getLineNum(int64_t posn, int* col) override { return ch.getLineNum(posn, col); }
    bool isAtEnd() override;
    bool isAtEndNoSkip() override { return *ch.current == 0; }
    double getFractionRead() override { return ch.getFractionRead(); }
    void checkForSysErr() override {}

    bool skipComment();
    // When the input continues with exactly `text`, moves past it.
    bool readExactString(const char* text);
    // The next token without copying it (a quoted token goes into quotedText).
    TextSpan_hv reedToken();
    // The rest of the current statement, as skipStatement skips it.
    TextSpan_hv reedStatement();

private:
    void recordSpan(int64_t start, int64_t length);
    // Quoted text after its opening quote up to `close`; into str, into buf
    // (cap bytes of text), or nowhere.  Returns the characters of the text.
    int64_t quotedBody(strin_hv* str, char* buf, int cap, char close, int64_t* storedOut, bool* endedOut);
};

// Input channels: the sources from which the tokenizer and the line readers
// take characters.  InChannel_File_hv reads a file through the C library's
// buffered files; InChannel_CString_hv reads a NUL-ended 8-bit text in
// memory.  Both know their length, read whole lines (CR, LF and CR LF each
// end one line), and give the line and column of any position from a table
// of line starts built on demand.
//
// Positions are byte offsets from the start of the input; -1 means none, or
// the current position where an operation says so.
#pragma once
#include <cstdint>
#include <cstdio>
#include "foundation/vect.h"

class strin_hv;
struct rept_hv;
class Parser_hv;
struct ParseControl;

inline constexpr int CHANNEL_NAME_LEN = 260;   // name buffer; at most 259 characters

class InChannel_hv {
public:
    char name[CHANNEL_NAME_LEN];   // the file's path, or the name given; "" for none
    int64_t length = -1;           // bytes of input; -1 while unknown
    vect_hv<int64_t> lineStarts;   // ascending line starts (entry 0 is 0); owned
    // A line start whose number is known without the table: a reader that
    // goes on from a position it saved (with its line number) sets these,
    // and line readers that number lines keep them at the next line, so a
    // walk from the middle of a long input never counts lines from its start.
    int64_t knownLineStart = -1;
    int knownLineNum = 0;
    // The last line such a reader read with its number known (its start;
    // -1 for none), so that messages about it need not count lines either.
    int64_t readLineStart = -1;
    int readLineNum = 0;
    // A line start (or a row's first character) whose number a reader kept
    // from an earlier reading of the same text: the line of a position past
    // it is counted from there, not from the start of the input.
    int64_t markStart = -1;
    int markLine = 0;

    explicit InChannel_hv(const char* name);
    // A copy takes the name and the known length; its line-start table is its
    // own (it starts empty).
    InChannel_hv(const InChannel_hv& other);
    InChannel_hv& operator=(const InChannel_hv&) = delete;
    virtual ~InChannel_hv();

    virtual void rewind() = 0;
    virtual int64_t getInputLength() = 0;
    virtual bool isAtEnd() = 0;
    virtual int64_t getCurPosn() = 0;
    virtual void gotoPosn(int64_t posn) = 0;
    // A new tokenizer reading through its own copy of this channel's state;
    // `control` and this channel must outlive it.
    virtual Parser_hv* newParser(const ParseControl& control) = 0;
    // Up to n bytes into buf, followed by two NULs (buf holds n + 2 bytes);
    // returns the number delivered.
    virtual int64_t readNChars(char* buf, int64_t n) = 0;
    // Reads the next line (without its line end) into `line`; `posn` gets the
    // line's start.  True when a line end was consumed; false at the end of
    // the input (the line then holds what was left, perhaps nothing).  A NUL
    // byte or a failed read is thrown, never taken for the end of the input.
    virtual bool readLine(strin_hv& line, int64_t* posn) = 0;
    // The 1-based line of `posn` (-1: the current position) and its column.
    virtual int getLineNum(int64_t posn, int* col) = 0;
    // The same, answered without counting lines when `posn` lies on the
    // line last read with a known number or starts the line after it, and
    // counted from the mark when the mark lies nearer before it than the
    // end of the line table.
    int lineNumOf(int64_t posn, int* col);
    int lineFromMark(int64_t posn, int* col);
    virtual bool isCString() const = 0;

    // Fraction of the input read: -1 when the length is unknown, 1 for an
    // empty input.
    double getFractionRead();

protected:
    // The line of `posn` from the line-start table when it reaches that far;
    // 0 when the table must be extended first.
    int lineFromTable(int64_t posn, int* col) const;
    // Records the line ends met in `n` bytes that start at position `at`; stops
    // after recording a line start beyond `posn`.  `pendingCR` carries a CR
    // seen at the end of the previous block.  True when it stopped.
    bool scanLineEnds(const char* bytes, int64_t n, int64_t at, int64_t posn, bool& pendingCR);
    // Ends the table at the end of the input (length + 1).
    void endLineTable(int64_t inputLength, bool pendingCR);
};

// Reads a file.  The tokenizer's file form is made by newParser as
// `new Parser_File_hv(control, channel)`.
//
// readLine reads the file ahead, a block at a time at its offset, into the
// channel's own buffer, and counts the position itself from the bytes it
// takes, so that a long file of short lines neither asks the system for the
// position of each line nor goes through the C library a character at a
// time.  While lines are read so, the C library's position is not kept up:
// every other operation first puts it at the channel's (settle), and code
// that uses `file` directly must call settle() first.  A copy (a tokenizer's) reads the same
// file without reading ahead, and while copies live the original reads
// without reading ahead too, so both keep to the file's one position.
class InChannel_File_hv : public InChannel_hv {
public:
    FILE* file = nullptr;          // owned unless notOwned
    bool notOwned = false;         // the destructor leaves the file open

    // Opens `filepnameA` with the C library `mode`.  A reading mode on a file
    // that cannot be opened throws -3007; an unreadable length -3371; a
    // failing open -3008.
    InChannel_File_hv(const char* filepnameA, const char* mode);
    // A copy reads the same open file (sharing its position) and never
    // closes it; `other` hands back what it had read ahead, and must outlive
    // the copy.
    InChannel_File_hv(const InChannel_File_hv& other);
    ~InChannel_File_hv() override;

    void rewind() override;
    int64_t getInputLength() override;
    bool isAtEnd() override;
    int64_t getCurPosn() override;
    void gotoPosn(int64_t posn) override;
    Parser_hv* newParser(const ParseControl& control) override;
    int64_t readNChars(char* buf, int64_t n) override;
    bool readLine(strin_hv& line, int64_t* posn) override;
    int getLineNum(int64_t posn, int* col) override;
    bool isCString() const override { return false; }

    // Number readers at the current position; they move past the number only
    // when the returned report is not an error.
    rept_hv* readNumber(double* value);
    rept_hv* readInt(int* value);
    // Throws -4035 when the file's error indicator is set.
    void checkForSysErr();
    // Puts the C library's position at the channel's, giving up what was
    // read ahead.
    void settle();

private:
    // What readLine has read ahead: ahead[0 .. aheadEnd) holds the file's
    // bytes from aheadPosn on and the next to read is ahead[aheadAt].  Valid
    // only while aheadValid; the C library's position is then stale.
    static constexpr int AheadCap = 1 << 16;
    static constexpr int AheadFirstFill = 1 << 12;
    char* ahead = nullptr;
    int64_t aheadPosn = 0;
    int aheadAt = 0, aheadEnd = 0;
    int aheadFill = AheadFirstFill;   // bytes asked for by the next refill; grows while reading on
    bool aheadValid = false;
    int aheadErrno = 0;                    // the system's error of a failed block read
    InChannel_File_hv* origin = nullptr;   // for a copy: the channel it was made from
    int copies = 0;                        // live copies of this channel

    bool refill();
    bool readLineDirect(strin_hv& line, int64_t* posn);
};

// Reads a NUL-ended 8-bit text that the caller keeps alive.  The tokenizer's
// in-memory form is made by newParser as `new Parser_CString_hv(control, channel)`.
class InChannel_CString_hv : public InChannel_hv {
public:
    const char* current;           // next character to read
    const char* start;             // first character
    bool nulUnchecked = false;     // readLine refuses a NUL byte before the length

    // A null text reads as empty.  A text marked as UTF-16 is refused (-4136).
    InChannel_CString_hv(const char* text, const char* name = nullptr);
    // The same over a text whose length is known (a whole file read into
    // memory): a NUL byte before `length` would end the text early, so it is
    // refused with error -3906 naming its position: at once, or with
    // `lazyNulCheck` only when readLine reaches it (so that opening a long
    // text to read a line of it does not look at all of it).
    InChannel_CString_hv(const char* text, int64_t length, const char* name, bool lazyNulCheck = false);
    InChannel_CString_hv(const InChannel_CString_hv& other);

    void rewind() override { current = start; }
    int64_t getInputLength() override;
    bool isAtEnd() override { return *current == 0; }
    int64_t getCurPosn() override { return current - start; }
    void gotoPosn(int64_t posn) override;
    Parser_hv* newParser(const ParseControl& control) override;
    int64_t readNChars(char* buf, int64_t n) override;
    bool readLine(strin_hv& line, int64_t* posn) override;
    int getLineNum(int64_t posn, int* col) override;
    bool isCString() const override { return true; }

    rept_hv* readNumber(double* value);
    rept_hv* readInt(int* value);
    rept_hv* readHexInt(int64_t* value);
    rept_hv* readInt(int64_t* value);   // -3753 no digits, -3837 too large
};

// Error -3906: the file `name` holds a NUL byte at `at`, where text was expected.
rept_hv* NewNulByteError(const char* name, int64_t at);

// The line of `posn` in a NUL-ended text with a line-start table that the
// caller keeps between calls; `col` gets the column.
int FindLineNum(const char* text, int64_t posn, int* col, vect_hv<int64_t>& lineStarts);

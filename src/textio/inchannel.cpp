// Input channels over files and texts in memory.
#include "textio/inchannel.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <memory>
#include <unistd.h>

#include "core/errors.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "textio/Parser.h"
#include "textio/fileutil.h"

static bool IsErrorRept(rept_hv* r) { return r && r->severity >= ERROR_ERR; }

// A NUL byte where a text was expected: the file is damaged or not text.
rept_hv* NewNulByteError(const char* name, int64_t at) {
    return newerr_hv(-3906, "file '%s' holds a NUL byte at position %lld, where text was expected", name,
                     (long long)at);
}

static void CopyName(char* dst, const char* src) {
    size_t n = src ? strnlen(src, CHANNEL_NAME_LEN - 1) : 0;
    if (n) memcpy(dst, src, n);
    dst[n] = 0;
}

// ---- Base --------------------------------------------------------------------

InChannel_hv::InChannel_hv(const char* nm) { CopyName(name, nm); }

InChannel_hv::InChannel_hv(const InChannel_hv& other) : length(other.length) {
    memcpy(name, other.name, sizeof name);
}

InChannel_hv::~InChannel_hv() { lineStarts.freeArr(); }

double InChannel_hv::getFractionRead() {
    int64_t len = getInputLength();
    if (len < 0) return -1;
    if (len == 0) return 1;
    return (double)getCurPosn() / (double)len;
}

int InChannel_hv::lineNumOf(int64_t posn, int* col) {
    if (posn == -1) posn = getCurPosn();
    if (readLineNum > 0 && posn >= readLineStart && (knownLineStart < 0 || posn < knownLineStart)) {
        if (col) *col = (int)(posn - readLineStart + 1);
        return readLineNum;
    }
    if (knownLineNum > 0 && posn == knownLineStart) {
        if (col) *col = 1;
        return knownLineNum;
    }
    const int64_t tableEnd = lineStarts.num() > 0 ? lineStarts[lineStarts.num() - 1] : 0;
    if (markLine > 0 && posn >= markStart && markStart > tableEnd) return lineFromMark(posn, col);
    return getLineNum(posn, col);
}

int InChannel_hv::lineFromMark(int64_t posn, int* col) {
    const int64_t here = getCurPosn();
    gotoPosn(markStart);
    int line = markLine;
    int64_t lineStart = markStart, at = markStart;
    bool pendingCR = false;
    char block[4096 + 2];
    while (at < posn) {
        const int64_t want = posn - at < 4096 ? posn - at : 4096;
        const int64_t got = readNChars(block, want);
        if (got <= 0) break;
        for (int64_t i = 0; i < got; ++i) {
            const char c = block[i];
            // CR LF is one line end, as a lone CR or LF is.
            if (c == '\n' && pendingCR) {
                lineStart = at + i + 1;
            } else if (c == '\n' || c == '\r') {
                ++line;
                lineStart = at + i + 1;
            }
            pendingCR = c == '\r';
        }
        at += got;
    }
    gotoPosn(here);
    if (col) *col = (int)(posn - lineStart + 1);
    return line;
}

int InChannel_hv::lineFromTable(int64_t posn, int* col) const {
    int n = lineStarts.num();
    if (n == 0) return 0;
    int64_t last = lineStarts[n - 1];
    // A table ended at the end of the input (its last entry past every real
    // line start) is complete: a position past the end lies on the last line.
    bool complete = length >= 0 && last > length;
    int i;
    if (complete && posn >= last) i = n >= 2 ? n - 2 : 0;
    else if (last >= posn) i = FindByBisection_hv<int64_t>(posn, lineStarts.arr, n);
    else return 0;
    if (i < 0) i = 0;
    if (col) *col = (int)(posn - lineStarts[i] + 1);
    return i + 1;
}

bool InChannel_hv::scanLineEnds(const char* bytes, int64_t n, int64_t at, int64_t posn, bool& pendingCR) {
    for (int64_t i = 0; i < n; ++i) {
        char c = bytes[i];
        int64_t p = at + i;
        if (pendingCR) {
            pendingCR = false;
            if (c == '\n') {
                lineStarts.addOne(p + 1);
                if (p + 1 > posn) return true;
                continue;
            }
            lineStarts.addOne(p);
            if (p > posn) return true;
        }
        if (c == '\n') {
            lineStarts.addOne(p + 1);
            if (p + 1 > posn) return true;
        } else if (c == '\r') {
            pendingCR = true;
        }
    }
    return false;
}

void InChannel_hv::endLineTable(int64_t inputLength, bool pendingCR) {
    if (pendingCR) lineStarts.addOne(inputLength);
    lineStarts.addOne(inputLength + 1);
}

int FindLineNum(const char* text, int64_t posn, int* col, vect_hv<int64_t>& lineStarts) {
    ASSERT_hv(posn >= 0);
    ASSERT_hv(text);
    InChannel_CString_hv channel(text);
    // Work on the caller's table: hand it to the channel and take it back,
    // also when the search throws.
    struct TakeBack {
        vect_hv<int64_t>& lent;
        vect_hv<int64_t>& owner;
        ~TakeBack() {
            owner = lent;
            lent = vect_hv<int64_t>();
        }
    } takeBack{channel.lineStarts, lineStarts};
    channel.lineStarts = lineStarts;
    return channel.getLineNum(posn, col);
}

// ---- File form ---------------------------------------------------------------

InChannel_File_hv::InChannel_File_hv(const char* filepnameA, const char* mode) : InChannel_hv(filepnameA) {
    ASSERT_hv(filepnameA && mode);
    bool mayCreate = strchr(mode, 'w') || strchr(mode, '+');
    int64_t len = GetFileLength_fc_hv(filepnameA);
    if (len == -1 && !mayCreate)
        ThrowRept(newerr_hv(-3007, "file '%s' does not exist, or could not be opened for reading", filepnameA));
    if (len == -2) ThrowRept(newerr_hv(-3371, "error reading from file '%s'", filepnameA));
    length = (len < 0 || strchr(mode, 'w')) ? 0 : len;
    file = fopen_chk(filepnameA, mode, ERRACT_THROW, -3008);
}

InChannel_File_hv::InChannel_File_hv(const InChannel_File_hv& other)
    : InChannel_hv(other), file(other.file), notOwned(true) {
    // The original is never a const object (channels are made to be read),
    // only passed as one.
    InChannel_File_hv& from = const_cast<InChannel_File_hv&>(other);
    origin = from.origin ? from.origin : &from;
    origin->settle();
    ++origin->copies;
}

InChannel_File_hv::~InChannel_File_hv() {
    if (origin) --origin->copies;
    delete[] ahead;
    if (file && !notOwned) fclose(file);
}

void InChannel_File_hv::settle() {
    if (!aheadValid) return;
    const int64_t here = aheadPosn + aheadAt;
    aheadValid = false;
    aheadAt = aheadEnd = 0;
    aheadFill = AheadFirstFill;
    if (file) fseeko(file, (off_t)here, SEEK_SET);
}

void InChannel_File_hv::rewind() { gotoPosn(0); }

int64_t InChannel_File_hv::getInputLength() {
    if (length < 0) {
        int64_t len = file ? GetFileLength_hv(file) : GetFileLength_fc_hv(name);
        if (len >= 0) length = len;
    }
    return length;
}

bool InChannel_File_hv::isAtEnd() {
    if (aheadValid) return aheadAt == aheadEnd && !refill();
    return !file || feof(file);
}

int64_t InChannel_File_hv::getCurPosn() {
    if (!file) return -1;
    if (aheadValid) return aheadPosn + aheadAt;
    return (int64_t)ftello(file);
}

void InChannel_File_hv::gotoPosn(int64_t posn) {
    ASSERT_hv(posn >= 0);
    // A position among the bytes read ahead is reached without reading.
    if (aheadValid && posn >= aheadPosn && posn < aheadPosn + aheadEnd) {
        aheadAt = (int)(posn - aheadPosn);
        return;
    }
    aheadAt = aheadEnd = 0;
    aheadFill = AheadFirstFill;
    // While lines are read ahead the C library's position is set only when
    // another reader needs it (settle): a jump costs nothing until read.
    if (aheadValid) {
        aheadPosn = posn;
        return;
    }
    if (file) fseeko(file, (off_t)posn, SEEK_SET);
}

Parser_hv* InChannel_File_hv::newParser(const ParseControl& control) {
    return new Parser_File_hv(control, *this);
}

int64_t InChannel_File_hv::readNChars(char* buf, int64_t n) {
    ASSERT_hv(buf && n >= 0);
    settle();
    size_t got = file && n > 0 ? fread(buf, 1, (size_t)n, file) : 0;
    buf[got] = 0;
    buf[got + 1] = 0;
    return (int64_t)got;
}

// The next block of the file after the bytes read ahead, which have all
// been taken; false at the end of the file or on an error (its number kept
// in aheadErrno).  The block is read at its offset, leaving the C library's
// position and buffer alone.
bool InChannel_File_hv::refill() {
    aheadPosn += aheadEnd;
    aheadAt = aheadEnd = 0;
    ssize_t got;
    do {
        got = pread(fileno(file), ahead, (size_t)aheadFill, (off_t)aheadPosn);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        aheadErrno = errno;
        return false;
    }
    aheadEnd = (int)got;
    // Reading on from here: larger blocks.  Right after a jump a small one,
    // since a reader that moves about takes a line or two at each place.
    if (aheadFill < AheadCap) aheadFill *= 2;
    return got > 0;
}

bool InChannel_File_hv::readLine(strin_hv& line, int64_t* posn) {
    line.clear();
    if (!file) {
        if (posn) *posn = -1;
        return false;
    }
    // While a copy reads the same file, or when the file has no position
    // (a pipe), nothing is read ahead.
    if (origin || copies) return readLineDirect(line, posn);
    if (!aheadValid) {
        const int64_t here = (int64_t)ftello(file);
        if (here < 0) return readLineDirect(line, posn);
        if (!ahead) ahead = new char[AheadCap];
        aheadPosn = here;
        aheadAt = aheadEnd = 0;
        aheadFill = AheadFirstFill;
        aheadValid = true;
    }
    if (posn) *posn = aheadPosn + aheadAt;
    for (;;) {
        if (aheadAt == aheadEnd && !refill()) break;
        const char* p = ahead + aheadAt;
        const size_t avail = (size_t)(aheadEnd - aheadAt);
        // The line's text runs to the first LF or CR; a NUL in it is an error.
        const char* stop = static_cast<const char*>(memchr(p, '\n', avail));
        size_t seg = stop ? (size_t)(stop - p) : avail;
        if (const void* cr = memchr(p, '\r', seg)) seg = (size_t)(static_cast<const char*>(cr) - p);
        // Thrown, as the text channel throws it: a reader of rows taking
        // it for the end of the input would keep the rows before it beside
        // an error.
        if (const void* nul = memchr(p, 0, seg)) {
            const int at = (int)(static_cast<const char*>(nul) - ahead);
            aheadAt = at + 1;
            line.clear();
            ThrowRept(NewNulByteError(name, aheadPosn + at));
        }
        line.add(p, (int)seg);
        aheadAt += (int)seg;
        if (aheadAt == aheadEnd) continue;   // the line goes on in the next block
        const char c = ahead[aheadAt++];
        if (c == '\r') {
            // An LF right after a CR belongs to the same line end, also when
            // it starts the next block.
            if (aheadAt == aheadEnd) refill();
            if (aheadAt < aheadEnd && ahead[aheadAt] == '\n') ++aheadAt;
        }
        return true;
    }
    if (aheadErrno) {
        const int err = aheadErrno;
        aheadErrno = 0;
        line.clear();
        ThrowRept(newerr_hv(-4114, "couldn't read from file %s (OS error %d)", name, err));
    }
    return false;
}

// Reads a line through the C library, leaving its position just after the
// line: the form for a file shared with copies, or without a position.
bool InChannel_File_hv::readLineDirect(strin_hv& line, int64_t* posn) {
    const int64_t start = (int64_t)ftello(file);
    if (posn) *posn = start;
    // Characters gather in a block on the stack and join the line a block
    // at a time.
    char block[256];
    int n = 0;
    int64_t taken = 0;
    for (;;) {
        int c = getc_unlocked(file);
        if (c == EOF) break;
        ++taken;
        if (c == '\n' || c == '\r') {
            if (c == '\r') {
                int d = getc_unlocked(file);
                if (d != '\n' && d != EOF) ungetc(d, file);
            }
            line.add(block, n);
            return true;
        }
        if (c == 0) {
            line.clear();
            ThrowRept(NewNulByteError(name, start < 0 ? -1 : start + taken - 1));
        }
        block[n++] = (char)c;
        if (n == (int)sizeof block) {
            line.add(block, n);
            n = 0;
        }
    }
    line.add(block, n);
    if (ferror(file)) {
        line.clear();
        ThrowRept(newerr_hv(-4114, "couldn't read from file %s (OS error %d)", name, errno));
    }
    return false;
}

void InChannel_File_hv::checkForSysErr() {
    if (file && ferror(file)) ThrowRept(newerr_hv(-4035, "disk error trying to read file '%s'", name));
}

int InChannel_File_hv::getLineNum(int64_t posn, int* col) {
    ASSERT_hv(posn >= 0 || posn == -1);
    checkForSysErr();
    settle();
    int64_t here = getCurPosn();
    if (posn == -1) posn = here;
    int line = lineFromTable(posn, col);
    if (line) return line;
    if (lineStarts.num() == 0) lineStarts.addOne(0);
    int64_t at = lineStarts[lineStarts.num() - 1];
    // Entries never stand between a CR and its LF, so scanning from the
    // last entry sees every line end whole.
    bool pendingCR = false;
    fseeko(file, (off_t)at, SEEK_SET);
    char block[4096];
    bool stopped = false;
    while (!stopped) {
        size_t got = fread(block, 1, sizeof block, file);
        if (got == 0) break;
        stopped = scanLineEnds(block, (int64_t)got, at, posn, pendingCR);
        at += (int64_t)got;
    }
    if (!stopped) {
        if (length < 0) length = at;
        endLineTable(at, pendingCR);
    }
    clearerr(file);
    if (here >= 0) fseeko(file, (off_t)here, SEEK_SET);
    return lineFromTable(posn, col);
}

// The longest number the file form reads; the memory form has no limit, but
// a file of nothing but digits must not be read into memory whole.
static constexpr int64_t LongestFileNumber = 65536;

static bool IsBlankChar(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the run of characters at the start of `text` that a number
// may be written with: white space, a sign and white space after it, then
// digits, points, signs and exponent letters.
static int64_t NumberRunLength(const char* text) {
    const char* p = text;
    while (IsBlankChar(*p)) ++p;
    if (*p == '-' || *p == '+') {
        ++p;
        while (IsBlankChar(*p)) ++p;
    }
    while ((*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.' || *p == 'e' || *p == 'E') ++p;
    return p - text;
}

// Reads a number with `read` into a value of its own, and hands it to the
// caller only when it was read: a refused number leaves `*value` as it was
// in both forms of channel (a converter may write a partial value before it
// fails, and a file's stretch may convert and then prove cut).
template <class T, class Read>
static rept_hv* Committed(T* value, Read read) {
    T got{};
    rept_hv* r = read(&got);
    if (!IsErrorRept(r)) *value = got;
    return r;
}

// Converts the number at the file's position with `convert` (text, &end),
// and moves past it unless that failed.  The text is read in stretches that
// grow, starting with `width` characters, while the number (or the run of
// characters it may be written with) reaches near the end of the stretch, so
// a number is read whole, as the memory form reads it, and never split; one
// longer than LongestFileNumber is refused with -3754.
template <class Convert>
static rept_hv* ReadFileNumber(InChannel_File_hv& ch, int64_t width, Convert convert) {
    constexpr int64_t Lookahead = 4;   // what a converter may look past a number
    ch.settle();
    int64_t start = ch.getCurPosn();
    std::string buf;
    for (;;) {
        buf.assign((size_t)width + 2, '\0');
        if (start >= 0) fseeko(ch.file, (off_t)start, SEEK_SET);
        int64_t got = ch.readNChars(&buf[0], width);
        const char* text = buf.c_str();
        bool full = got == width;   // more may follow the stretch
        bool mayBeCut = full && NumberRunLength(text) > got - Lookahead;
        const char* end = text;
        rept_hv* r = nullptr;
        if (!mayBeCut) {
            r = convert(text, &end);
            // A word (such as "infinity") may run on past the stretch too.
            if (full && !IsErrorRept(r) && end - text > got - Lookahead) mayBeCut = true;
        }
        if (mayBeCut && width >= LongestFileNumber) {
            if (start >= 0) fseeko(ch.file, (off_t)start, SEEK_SET);
            return newerrwait_hv(-3754, "number too long (more than %lld characters) starting with '%.20s'",
                                 (long long)LongestFileNumber, text);
        }
        if (mayBeCut) {
            width = width * 8 < LongestFileNumber ? width * 8 : LongestFileNumber;
            continue;
        }
        if (start >= 0) fseeko(ch.file, (off_t)start, SEEK_SET);
        if (!IsErrorRept(r) && got > 0) fseeko(ch.file, (off_t)(start + (end - text)), SEEK_SET);
        return r;
    }
}

rept_hv* InChannel_File_hv::readNumber(double* value) {
    return Committed(value, [&](double* read) {
        return ReadFileNumber(*this, 40, [&](const char* text, const char** end) {
            return str_to_double2(read, text, end);
        });
    });
}

rept_hv* InChannel_File_hv::readInt(int* value) {
    return Committed(value, [&](int* read) {
        return ReadFileNumber(*this, 11, [&](const char* text, const char** end) {
            return Convert_Str_To_Int_Checked_hv(read, text, end);
        });
    });
}

// ---- In-memory form ----------------------------------------------------------

// The channel reads 8-bit text only; a 16-bit text (marked by the bytes
// 0xFF 0xFE) would be misread, so it is refused, naming its first character
// that is not ASCII.  Only the `limit` bytes of the text are looked at, in
// whole units: a text that merely begins with those bytes may end anywhere.
static void RefuseSixteenBitText(const char* text, size_t limit) {
    if (limit < 2 || (unsigned char)text[0] != 0xFF || (unsigned char)text[1] != 0xFE) return;
    // Looked at up to a million units: enough to name the character.
    size_t units = (limit - 2) / 2;
    if (units > 1000000) units = 1000000;
    std::unique_ptr<char16_t[]> copy(new char16_t[units + 1]);   // aligned, ended by a zero unit
    size_t n = 0;
    for (; n < units; ++n) {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(text) + 2 + 2 * n;
        char16_t unit = (char16_t)(u[0] | (u[1] << 8));
        if (!unit) break;
        copy[n] = unit;
    }
    copy[n] = 0;
    int posn = FindNonAsciiCharPosn_hv(copy.get());
    unsigned bad = posn >= 0 ? (unsigned)FindNonAsciiChar_hv(copy.get()) : 0;
    if (posn >= 0)
        ThrowRept(newerr_hv(-4136, "%sunacceptable character U+%04X (i.e. not ascii) detected at position %d", "",
                            bad, posn));
    ThrowRept(newerr_hv(-4136, "%sunacceptable 16-bit text (only 8-bit text can be read here)", ""));
}

InChannel_CString_hv::InChannel_CString_hv(const char* text, const char* nm)
    : InChannel_hv(nm), current(text ? text : ""), start(text ? text : "") {
    RefuseSixteenBitText(start, strlen(start));
}

InChannel_CString_hv::InChannel_CString_hv(const char* text, int64_t len, const char* nm, bool lazyNulCheck)
    : InChannel_hv(nm), current(text ? text : ""), start(text ? text : "") {
    if (!text || len <= 0) {
        RefuseSixteenBitText(start, strlen(start));
        return;
    }
    RefuseSixteenBitText(start, (size_t)len);
    if (lazyNulCheck) {
        length = len;
        nulUnchecked = true;
        return;
    }
    const void* nul = memchr(start, 0, (size_t)len);
    if (nul) {
        ThrowRept(NewNulByteError(name, static_cast<const char*>(nul) - start));
    }
    length = len;
}

InChannel_CString_hv::InChannel_CString_hv(const InChannel_CString_hv& other)
    : InChannel_hv(other), current(other.current), start(other.start), nulUnchecked(other.nulUnchecked) {}

int64_t InChannel_CString_hv::getInputLength() {
    if (length < 0) length = (int64_t)strlen(start);
    return length;
}

void InChannel_CString_hv::gotoPosn(int64_t posn) {
    ASSERT_hv(posn >= 0);
    // Never past the terminating NUL.
    int64_t len = getInputLength();
    current = start + (posn < len ? posn : len);
}

Parser_hv* InChannel_CString_hv::newParser(const ParseControl& control) {
    return new Parser_CString_hv(control, *this);
}

int64_t InChannel_CString_hv::readNChars(char* buf, int64_t n) {
    ASSERT_hv(buf && n >= 0);
    int64_t k = 0;
    while (k < n && current[k]) {
        buf[k] = current[k];
        ++k;
    }
    current += k;
    buf[k] = 0;
    buf[k + 1] = 0;
    return k;
}

bool InChannel_CString_hv::readLine(strin_hv& line, int64_t* posn) {
    line.clear();
    if (posn) *posn = current - start;
    if (!*current) {
        if (nulUnchecked && current - start < length) ThrowRept(NewNulByteError(name, current - start));
        return false;
    }
    const char* p = current;
    while (*p && *p != '\r' && *p != '\n') ++p;
    if (p > current) line.add(current, (int)(p - current));
    if (!*p) {
        if (nulUnchecked && p - start < length) ThrowRept(NewNulByteError(name, p - start));
        current = p;
        return false;
    }
    current = p + ((p[0] == '\r' && p[1] == '\n') ? 2 : 1);
    return true;
}

int InChannel_CString_hv::getLineNum(int64_t posn, int* col) {
    ASSERT_hv(posn >= 0 || posn == -1);
    if (posn == -1) posn = current - start;
    int line = lineFromTable(posn, col);
    if (line) return line;
    if (lineStarts.num() == 0) lineStarts.addOne(0);
    int64_t len = getInputLength();
    int64_t at = lineStarts[lineStarts.num() - 1];
    bool pendingCR = false;
    if (at > len) at = len;
    bool stopped = scanLineEnds(start + at, len - at, at, posn, pendingCR);
    if (!stopped) endLineTable(len, pendingCR);
    return lineFromTable(posn, col);
}

// Converts the number at `current` with `convert` (text, &end), and moves
// past it unless that failed.
template <class Convert>
static rept_hv* ReadTextNumber(const char*& current, Convert convert) {
    const char* end = current;
    rept_hv* r = convert(current, &end);
    if (!IsErrorRept(r) && end) current = end;
    return r;
}

rept_hv* InChannel_CString_hv::readNumber(double* value) {
    return Committed(value, [&](double* read) {
        return ReadTextNumber(current, [&](const char* text, const char** end) {
            return str_to_double2(read, text, end);
        });
    });
}

rept_hv* InChannel_CString_hv::readInt(int* value) {
    return Committed(value, [&](int* read) {
        return ReadTextNumber(current, [&](const char* text, const char** end) {
            return Convert_Str_To_Int_Checked_hv(read, text, end);
        });
    });
}

rept_hv* InChannel_CString_hv::readHexInt(int64_t* value) {
    return Committed(value, [&](int64_t* read) {
        return ReadTextNumber(current, [&](const char* text, const char** end) {
            return HexStrToIntChecked(read, text, end);
        });
    });
}

rept_hv* InChannel_CString_hv::readInt(int64_t* value) {
    const char* limit = current;
    while (limit - current < 20 && *limit) ++limit;
    const char* stop = current;
    long long v = ParseInteger<long long>(current, limit, &stop);
    bool digits = false;
    for (const char* p = current; p < stop; ++p)
        if (*p >= '0' && *p <= '9') { digits = true; break; }
    if (!digits) return newerrwait_hv(-3753, "invalid integer number starting with '%.10s'", current);
    if (*stop >= '0' && *stop <= '9') return newerrwait_hv(-3837, "number too large at '%.10s'", stop);
    *value = v;
    current = stop;
    return nullptr;
}

// The text writer: a text being composed for a file or a report.
//
// Every writer of the library's text formats appends to a FileStr, and its
// methods fix how values look there: text values in double quotes with
// backslash escapes, long values wrapped onto continuation lines (each line
// but the last ending in a backslash, each continuation beginning with the
// indent) that the tokenizer joins again, lists of names, texts and numbers,
// points, rectangles and times, and text escaped for HTML.
//
// Whatever addData / addText write, the tokenizer's quoted-text reader reads
// back as the same bytes.
#pragma once
#include <cstdint>
#include <ctime>

#include "foundation/strin.h"

struct rect_hv;
struct coord_hv;

// A run of 80 tab characters ended by a NUL; indents point into it, so no
// indent text is ever built.  StrTabs_hv points at its end: the empty indent.
extern const char StrTabs0_hv[81];
extern const char* const StrTabs_hv;

// Mode of a FileStr whose operator< escapes text for HTML.
inline constexpr int HTML_FILESTR_MODE = 2;

class FileStr : public strin_hv {
public:
    int32_t mode = 0;                    // HTML_FILESTR_MODE escapes in operator<
    const char* indent = StrTabs_hv;     // written at the start of each continuation line
    int32_t indentStep = 4;              // indent characters per nesting level
    bool closeIndent = false;            // the closing line of a block gets one more indent character
    int32_t lineWidth = 0;               // width at which quoted values wrap; 0 never wraps
    bool writerFlag = false;             // state of the net and visual writers
    int32_t writerState = 0;

    FileStr() = default;
    FileStr(int32_t mode_, int32_t lineWidth_, const char* indent_ = StrTabs_hv)
        : mode(mode_), indent(indent_), lineWidth(lineWidth_) {}

    // `len` bytes of `text` escaped and wrapped, in double quotes when
    // `quoted`; a null text is the empty text.
    FileStr& addData(const char* text, int len, bool quoted);
    // `text` quoted (a null text gives ""); a UTF-16 text is written byte by
    // byte, marker and units, so that it reads back as the same bytes.  The
    // first form takes a text handed over whole: one beginning 0xFF 0xFE is
    // read to its zero unit (by the rule of Utf16UnitBytes_hv).  A piece of
    // a known length goes through the second, which writes exactly `len`
    // bytes whatever they begin with.
    FileStr& addText(const char* text);
    FileStr& addText(const char* text, int len);
    // '(' the entries ')' separated by ", ": quoted texts, or names as they stand.
    FileStr& addTextList(const char* const* texts, int n);
    FileStr& addStringList(const char* const* names, int n);
    // '(' the values ')'.  Special values are written as words that the
    // number readers take back: "INFINITY", "-INFINITY", "@imposs", "*"
    // (wild); the undefined value is "?" in lists of floats and an empty
    // entry in lists of doubles.
    FileStr& addFloatsList(const float* values, int n);
    FileStr& addDoublesList(const double* values, int n, const char* fmt);
    FileStr& addRect(const rect_hv& rect);       // (left, top, right, bottom)
    FileStr& addCoord(const coord_hv& point);    // (x, y)
    FileStr& addTime(time_t time);               // low 32 bits, unsigned decimal
    // Plain text, or escaped for HTML in HTML mode.
    FileStr& operator<(const char* text);
    // The same for 8-bit text taken from a template or user data: read to
    // its NUL whatever its first bytes (never as a marked UTF-16 text).
    FileStr& addText8(const char* text);

private:
    void addHTMLBytes(const char* text);
};

// The text writer: quoting, escaping and wrapping of values, lists, points,
// rectangles and times, and HTML escaping.
#include "textio/FileStr.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/errors.h"
#include "foundation/geometry.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/unicode.h"
#include "textio/Print.h"

const char StrTabs0_hv[81] =
    "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
    "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
const char* const StrTabs_hv = StrTabs0_hv + 80;

namespace {

inline bool IsWriterWhite(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool IsLineEndByte(unsigned char c) { return c == '\n' || c == '\f' || c == '\r'; }

int FindWhite(const char* text, int from, int len) {
    int i = from;
    while (i < len && !IsWriterWhite((unsigned char)text[i])) ++i;
    return i;
}

// Bytes of a marked UTF-16 text handed over whole: the marker and its whole
// units up to the zero unit, without the ending.
int MarkedTextBytes(const char* text) {
    size_t n = 2 + Utf16UnitBytes_hv(text + 2, (size_t)INT_MAX - 2);
    return (int)n;
}

}  // namespace

FileStr& FileStr::addData(const char* text, int len, bool quoted) {
    if (!text) {
        text = "";
        len = 0;
    }
    if (len < 0) len = 0;
    const bool wrap = lineWidth != 0;

    // The indent, converted to UTF-8 when it is a UTF-16 text.
    strin_hv indent8;
    const char* ind = indent ? indent : "";
    if (IsMarkedUtf16_hv(ind)) {
        indent8.add(ind);
        ind = indent8.getCStr();
    }
    const int indLen = (int)std::strlen(ind);

    int R = INT_MAX;
    if (wrap) {
        int roomleft = lineWidth - (indLen + 1);
        ASSERT_hv(roomleft >= 6);
        R = roomleft;
    }
    if (quoted) addch('"');
    int r = quoted ? R - 1 : R;

    // A continuation line that would begin with white space or a comment
    // opener starts with the continuation mark, which reads as nothing.
    auto lineBreak = [&](int next) {
        add("\\\n", 2);
        add(ind, indLen);
        r = R;
        if (next < len) {
            unsigned char b = (unsigned char)text[next];
            bool opener = b == '/' && next + 1 < len &&
                          (text[next + 1] == '/' || text[next + 1] == '*' || text[next + 1] == '#');
            if (IsWriterWhite(b) || opener) {
                add("\\|", 2);
                r = R - 2;
            }
        }
    };

    int white = wrap ? FindWhite(text, 0, len) : -1;
    bool lineEndTested = false, breakAtLineEnds = false;
    for (int i = 0; i < len; ++i) {
        const unsigned char c = (unsigned char)text[i];
        bool breakAfter = false;
        if (wrap && i == white) {
            // Keep the next word whole: break here when it (with one or two
            // blanks after it) would not fit on this line.
            int j = FindWhite(text, i + 1, len);
            int lookEnd = j;
            if (j < len) {
                lookEnd = j + 1;
                for (int k = 0; k < 2 && lookEnd < len && IsWriterWhite((unsigned char)text[lookEnd]); ++k) ++lookEnd;
            }
            white = j;
            if (lookEnd - i > r) breakAfter = true;
        }
        if (c >= 32 && c <= 126 && c != '"' && c != '\\') {
            addch((char)c);
            r -= 1;
        } else if (c == '"' || c == '\\') {
            if (wrap && r < 2) lineBreak(i);
            addch('\\');
            addch((char)c);
            r -= 2;
        } else {
            const char* esc = charname_hv(c);
            int el = (int)std::strlen(esc);
            if (wrap && el > r) lineBreak(i);
            add(esc, el);
            r -= el;
            if (wrap && IsLineEndByte(c) && !(i + 1 < len && IsLineEndByte((unsigned char)text[i + 1]))) {
                // A text that fits on one line keeps its line ends escaped on
                // that line; a longer one starts a new line after each.
                if (!lineEndTested) {
                    lineEndTested = true;
                    breakAtLineEnds = !(len < R);
                }
                if (breakAtLineEnds) breakAfter = true;
            }
        }
        if (wrap && r <= 0) breakAfter = true;
        if (breakAfter) lineBreak(i + 1);
    }
    if (quoted) addch('"');
    return *this;
}

FileStr& FileStr::addText(const char* text) {
    if (!text) {
        add("\"\"", 2);
        return *this;
    }
    if (IsMarkedUtf16_hv(text)) return addData(text, MarkedTextBytes(text), true);
    return addData(text, (int)std::strlen(text), true);
}

FileStr& FileStr::addText(const char* text, int len) {
    if (!text) return addText(nullptr);
    return addData(text, len, true);
}

// '(' the entries ')' separated by ", ", each written by `write`.  An empty
// first entry is written "" only when it is the only one (so that the list
// is not read back as empty); a null later entry leaves its place empty.
template <class Write>
static FileStr& AddTexts(FileStr& out, const char* const* texts, int n, Write write) {
    out.addch('(');
    if (texts && n >= 1) {
        const char* first = texts[0];
        if (!first || !*first) {
            if (n == 1) out.add("\"\"", 2);
        } else {
            write(first);
        }
        for (int i = 1; i < n; ++i) {
            out.add(", ", 2);
            if (texts[i]) write(texts[i]);
        }
    }
    out.addch(')');
    return out;
}

FileStr& FileStr::addTextList(const char* const* texts, int n) {
    return AddTexts(*this, texts, n, [this](const char* text) { addText(text); });
}

FileStr& FileStr::addStringList(const char* const* names, int n) {
    return AddTexts(*this, names, n, [this](const char* name) { add8(name); });
}

FileStr& FileStr::addFloatsList(const float* values, int n) {
    addch('(');
    if (values && n >= 1) {
        for (int i = 0; i < n; ++i) {
            if (i) add(", ", 2);
            float v = values[i];
            if (IsPosInfinity_hv(v)) add("INFINITY");
            else if (IsNegInfinity_hv(v)) add("-INFINITY");
            else if (v == UndefFloat_hv || std::isnan(v)) addch('?');
            else if (v == ImpossFloat_hv) add("@imposs");
            else if (v == WildFloat_hv) addch('*');
            else PrintNumber_hv(*this, (double)v, ExtraFloatNF_hv);
        }
    }
    addch(')');
    return *this;
}

FileStr& FileStr::addDoublesList(const double* values, int n, const char* fmt) {
    static constexpr int MAX_DBL_STR = 29;
    addch('(');
    if (values && n >= 1) {
        const char* f = fmt ? fmt : "%.15g";
        for (int i = 0; i < n; ++i) {
            if (i) add(", ", 2);
            double v = values[i];
            if (IsPosInfinity_hv(v)) add("INFINITY");
            else if (IsNegInfinity_hv(v)) add("-INFINITY");
            else if (v == UndefDbl_hv || std::isnan(v)) continue;   // an empty entry
            else if (v == ImpossDbl_hv) add("@imposs");
            else if (v == WildDbl_hv) addch('*');
            else {
                char buf[MAX_DBL_STR + 1];
                int nc = Snprintf8_hv(buf, sizeof buf, f, v);
                if (nc < 0) nc = 0;
                if (nc >= MAX_DBL_STR) {
                    add(buf);
                    ASSERT_hv(nc < MAX_DBL_STR);
                }
                add(buf, nc);
            }
        }
    }
    addch(')');
    return *this;
}

// '(' the integers ')' separated by ", ".
static FileStr& AddInts(FileStr& out, const int* values, int n) {
    char buf[12];
    out.addch('(');
    for (int i = 0; i < n; ++i) {
        if (i) out.add(", ", 2);
        out.add(buf, sprint_int_hv(buf, values[i]));
    }
    out.addch(')');
    return out;
}

FileStr& FileStr::addRect(const rect_hv& rect) {
    const int values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return AddInts(*this, values, 4);
}

FileStr& FileStr::addCoord(const coord_hv& point) {
    const int values[2] = {point.x, point.y};
    return AddInts(*this, values, 2);
}

FileStr& FileStr::addTime(time_t time) {
    printf("%u", (unsigned)(uint32_t)(uint64_t)time);
    return *this;
}

namespace {
// The code point of the well-formed UTF-8 sequence at `p` (no overlong
// form, no surrogate, at most U+10FFFF) and its length; 0 when the bytes
// there are not one.
int Utf8Sequence(const unsigned char* p, unsigned long* code) {
    const unsigned char c = p[0];
    int n;
    unsigned long v, least;
    if (c >= 0xC2 && c <= 0xDF) n = 2, v = c & 0x1F, least = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, v = c & 0x0F, least = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, v = c & 0x07, least = 0x10000;
    else return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;   // also stops at the NUL
        v = (v << 6) | (p[i] & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *code = v;
    return n;
}
}  // namespace

// The one escaping path of HTML text: the five characters of markup and
// every character beyond ASCII become numeric references (one per code
// point of well-formed UTF-8; any other byte above 126 stands for itself,
// as in Latin-1), line ends and tabs stay, other control characters become
// blanks.
void FileStr::addHTMLBytes(const char* text) {
    const unsigned char* p = (const unsigned char*)text;
    const unsigned char* run = p;
    while (*p) {
        const unsigned char c = *p;
        const bool entity = c > 126 || c == '"' || c == '<' || c == '>' || c == '&' || c == '\'';
        if (!entity && (c >= 32 || c == '\n' || c == '\r' || c == '\t')) {
            ++p;
            continue;
        }
        if (p > run) add((const char*)run, (int)(p - run));
        if (entity) {
            unsigned long code = c;
            const int n = c >= 0x80 ? Utf8Sequence(p, &code) : 0;
            printf("&#%lu;", code);
            p += n > 0 ? n : 1;
        } else {
            addch(' ');
            ++p;
        }
        run = p;
    }
    if (p > run) add((const char*)run, (int)(p - run));
}

FileStr& FileStr::addText8(const char* text) {
    if (!text) return *this;
    if (mode != HTML_FILESTR_MODE) add(text, (int)std::strlen(text));
    else addHTMLBytes(text);
    return *this;
}

FileStr& FileStr::operator<(const char* text) {
    if (!text) return *this;
    if (mode != HTML_FILESTR_MODE) {
        add(text);
        return *this;
    }
    if (IsMarkedUtf16_hv(text)) {
        int units = (MarkedTextBytes(text) - 2) / 2;
        std::unique_ptr<char16_t[]> copy(new char16_t[(size_t)units + 1]);
        std::memcpy(copy.get(), text + 2, (size_t)units * 2);
        copy[units] = 0;
        addHTML(copy.get(), units);
        return *this;
    }
    addHTMLBytes(text);
    return *this;
}

// List and array readers over the tokenizer, and the plain-text readers of
// thresholds, pasted tables and split texts.
#include "textio/listread.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/questions.h"
#include "foundation/geometry.h"
#include "foundation/numparse.h"
#include "foundation/strarray.h"
#include "foundation/strsearch.h"
#include "foundation/unicode.h"
#include "textio/Parser.h"
#include "textio/Print.h"
#include "foundation/stredit.h"

namespace {

// ---- Elements -------------------------------------------------------------------

template <class T> const char* TypeName() {
    // The messages form plurals by adding an s, as in "list of %ss", so the names are singular. A
    // type that is not float, double or char* is reported as int.
    if constexpr (std::is_same_v<T, float>) return "float";
    else if constexpr (std::is_same_v<T, double>) return "double";
    else if constexpr (std::is_same_v<T, char*>) return "string";
    else return "int";
}

// The value stored for an empty element.
template <class T> T Missing() {
    // Null marks a missing string, which keeps it apart from a string that is present but empty.
    // Integers have no special value here, so a missing one reads as a plain 0.
    if constexpr (std::is_same_v<T, float>) return UndefFloat_hv;
    else if constexpr (std::is_same_v<T, double>) return UndefDbl_hv;
    else if constexpr (std::is_same_v<T, char*>) return nullptr;
    else return 0;
}

template <class P> void ReadElem(P& ps, int& v) { v = ps.readInt(); }
// Floats are read in double precision and narrowed in one step by ToFloatClip_hv, so this overload
// and the double one share readNumber.
template <class P> void ReadElem(P& ps, float& v) { v = ToFloatClip_hv(ps.readNumber()); }
template <class P> void ReadElem(P& ps, double& v) { v = ps.readNumber(); }
// The string is read into a local buffer and v receives a new copy. Whoever holds v must release
// it; ReadListStrings does so when reading breaks off.
template <class P> void ReadElem(P& ps, char*& v) {
    strin_hv s;
    ps.readString(s);
    v = NewTextCopy(s);
}

// The units of a text marked as UTF-16, after the marker and up to the zero
// unit, read byte by byte (the text need not be aligned).
std::u16string MarkedUnits(const char* text) {
    // Each unit is built low byte first: bytes 41 00 give 0x0041. The casts to unsigned char
    // matter, since a byte such as E9 would otherwise be sign-extended and spoil the high half.
    // The loop ends only when both bytes of a pair are zero, because ordinary ASCII text has a
    // zero in each high byte.
    std::u16string units;
    for (const char* q = text + 2; q[0] || q[1]; q += 2)
        units.push_back((char16_t)((unsigned char)q[0] | ((unsigned char)q[1] << 8)));
    return units;
}

// The test for c >= 0 comes first so that a negative code is not cut down to a char and looked up
// as if it were a character.
bool IsPuncIn(const Parser_hv& ps, int c) { return c >= 0 && HasCharProp_hv(ps.control->classes, (char)c, PUNC_CHAR_PROP); }

// Where a list stands: its opener and closing character and, for a
// bracketed list, the position after the opener.
struct ListBounds {
    int open = '(';
    int close = ')';
    // Stays -1 for an unbracketed list, which has no opener to point an error at.
    int64_t openPosn = -1;
};

// The message numbers of one list reader.
struct ListErrors {
    // The number and format of the error for a wrong opener. The format must take exactly one
    // character, the opener that was expected.
    int missingOpen;
    const char* missingOpenFormat;
    // Reported at the opener's position, not where reading stopped.
    int missingClose;
    int strayPunc;       // punctuation between elements
    int strayChar;       // another character between elements
};

// Used by ReadArray, where the caller knows how many entries it wants. ReadList uses the set
// below, so the same mistake has a different number in each reader.
constexpr ListErrors FixedArrayErrors = {-3601, "missing list starting character %c  ", -3599, -3604, -3447};
constexpr ListErrors AnyLengthListErrors = {-3012, "missing list starting character %c", -3015, -3603, -3446};

// The opening of a list: reads the opener (unless the list has none).
template <class P>
ListBounds OpenList(P& ps, bool bracketed, const ListErrors& errors) {
    ListBounds list;
    // A listOpenChar of 0 means that any opener is accepted, ';' means that none is read, and
    // another character is the one required. An unbracketed list reads no opener in any case, but
    // the setting still decides which character closes it.
    const int L = (unsigned char)ps.listOpenChar;
    list.open = L ? L : '(';
    if (bracketed) {
        if (L != ';') {
            int c = ps.NextNonWhite();
            if (L != 0) {
                if (c != L) {
                    // The character is given back before the error is made, so the input still
                    // stands in front of it.
                    ps.returnChar(c);
                    ps.makeError(errors.missingOpen, errors.missingOpenFormat, (char)L);
                }
            } else if (c != ps.EOFChar()) {
                // With no opener prescribed, the first character that is not white becomes the
                // opener, and the close is looked up from it. At the end of the input the default
                // '(' stays.
                list.open = c;
            }
        }
        // Taken after the opener has been read, so a missing close can be reported there even when
        // the input ended much later.
        list.openPosn = ps.getCurPosn();
    }
    // The mask keeps the table index within one byte whatever value the opener has.
    list.close = (unsigned char)MatchingCloseChar[list.open & 0xFF];
    return list;
}

// What follows an element: reads the separator.  Returns 1 when the list
// goes on, 0 when it closed, -1 when the input ended.
template <class P>
int ReadSeparator(P& ps, int C, bool bracketed, const ListErrors& errors, const char* type) {
    // White space is detected by comparing positions around skipSpaces. The result is needed at
    // the end, to decide whether a stray character belongs to the next element.
    int64_t before = ps.getCurPosn();
    ps.skipSpaces();
    bool sawWhite = ps.getCurPosn() != before;
    int s = ps.readChar();
    if (s == C) {
        // The close of an unbracketed list belongs to whatever encloses the list, so it is put
        // back for that reader.
        if (!bracketed) ps.returnChar(s);
        return 0;
    }
    if (s == ps.EOFChar()) return -1;
    if (s == ',') return 1;
    // Level 0 lets both kinds of stray character pass, level 1 makes an error for punctuation, and
    // level 2 also makes one for a missing comma, so that "1 2" is then an error.
    int strictness = ps.control->listStrictness;
    // Quote marks are left out because they may open the next string element. They go on to the
    // test below, where one that follows white space is given back.
    if (IsPuncIn(ps, s) && s != '"' && s != '\'') {
        if (strictness >= 1)
            ps.makeError(errors.strayPunc, "unexpected punctuation character '%c' in list of %ss", (char)s, type);
        // The punctuation stays consumed and does the work of a comma, whether or not an error was
        // made.
        return 1;
    }
    if (strictness >= 2)
        ps.makeError(errors.strayChar, "unexpected character '%c' in list of %ss (missing comma?  missing quotes?)",
                     (char)s, type);
    // After white space the character starts the next element ("1 2 3").
    if (sawWhite) ps.returnChar(s);
    // Without white space before it, the character is not given back: it is used up as the
    // separator.
    return 1;
}

// Reads a whole list, opener to close, for the array and list readers.
// `empty(i)` takes the i-th element when it is empty (a comma, or the close
// after a comma) and `element(i)` reads it otherwise; either returns true
// when the list must end after that element, and a bracketed list must then
// close at once.  Returns the number of elements; `unclosed` is set when a
// bracketed list was not closed (the error is made).
template <class P, bool Bracketed, class Empty, class Element>
int ReadElements(P& ps, const ListErrors& errors, const char* type, bool* unclosed, Empty empty, Element element) {
    // The loop holds one character of lookahead in ch. A comma seen where an element should start
    // means that the element is empty, so "(1,,3)" gives element, empty, element and returns 3,
    // while "(1,)" gives element, empty and returns 2. In "(1 )" the close is met by ReadSeparator
    // instead, so no empty element follows.
    const int end = ps.EOFChar();
    const ListBounds list = OpenList(ps, Bracketed, errors);
    const int C = list.close;
    // Sets the flag before making the error, so the caller can tell an open list from one that
    // merely has too few entries.
    auto missingClose = [&] {
        *unclosed = true;
        ps.makeErrorAt(list.openPosn, errors.missingClose, "missing close %c to match opening %c", (char)C,
                       (char)list.open);
    };
    // Does nothing for an unbracketed list. For a bracketed one, the character that stands in
    // place of the close is given back before the error is made.
    auto mustClose = [&] {
        if constexpr (Bracketed) {
            int s = ps.NextNonWhite();
            if (s != C) {
                ps.returnChar(s);
                missingClose();
            }
        }
    };
    int i = 0;
    int ch = ps.NextNonWhite();
    for (;;) {
        // The test i > 0 separates "()" with no entries from "(1,)", where the close follows a
        // comma and so stands for an empty last element.
        if (ch == ',' || (ch == C && i > 0)) {
            // An empty element (a trailing comma makes an empty last one).
            const bool last = empty(i);
            ++i;
            if (ch == C) {
                if (!Bracketed) ps.returnChar(ch);
                return i;
            }
            // The comma that marked this element as empty is already consumed, so with a limit of
            // 2 the text "(1,,)" ends properly: the second comma is the empty element and the
            // close comes next.
            if (last) {
                mustClose();
                return i;
            }
            // The comma served both as the empty element and as its separator, so the next element
            // is looked for at once, without calling ReadSeparator.
            ch = ps.NextNonWhite();
            continue;
        }
        if (ch == C) return i;   // "()": no entries
        // Only a lookahead was taken. The element reader needs its first character back, and at
        // the end of the input the end mark is put back as well.
        ps.returnChar(ch);
        if (ch == end) {
            if (Bracketed) missingClose();
            return i;
        }
        // When the element callback asks to stop, no separator is read. An unbracketed list
        // therefore leaves everything after its last wanted element for the next reader.
        if (element(i)) {
            mustClose();
            return i + 1;
        }
        int sep = ReadSeparator(ps, C, Bracketed, errors, type);
        // The element counts even when the list closed or the input ended right after it, so the
        // increment comes before both tests.
        ++i;
        if (sep == 0) return i;
        if (sep < 0) {
            if (Bracketed) missingClose();
            return i;
        }
        ch = ps.NextNonWhite();
    }
}

// Hands the collected entries to the caller: the buffer itself when it is
// nearly full, else an exact copy.
template <class T>
T* HandOver(vect_hv<T>& v, int* count) {
    // The count pointer is optional and is written in each case, also for an empty result.
    int n = v.num() > 0 ? v.num() : 0;
    if (count) *count = n;
    // An empty result is a null pointer, not an array of length 0, so callers should go by the
    // count.
    if (n == 0) {
        v.freeArr();
        return nullptr;
    }
    // The buffer is passed on when at least about half of it is used: 10 entries in a capacity of
    // 22 keep the buffer, in a capacity of 23 they are copied. The 2LL makes the sum 64-bit, so a
    // large n cannot overflow it.
    if (2LL * n + 2 >= v.capacity()) {
        T* a = v.arr;
        // v is emptied by hand because the array now belongs to the caller, and v must not release
        // it. The caller frees it with delete[].
        v.arr = nullptr;
        v.N = v.cap = 0;
        return a;
    }
    T* a = new T[n];
    // A bytewise copy. For char* entries it copies the pointers and not the texts, so ownership of
    // the texts moves to the new array.
    std::memcpy(static_cast<void*>(a), v.arr, sizeof(T) * (size_t)n);
    v.freeArr();
    return a;
}

}  // namespace

// ---- Fixed-size arrays ------------------------------------------------------------

template <class P, class T, bool Bracketed, bool SkipEmpty, bool FewerOK, bool StopAtN>
int ReadArray(P& ps, T* values, int n) {
    // Returns the number of elements in the text, which may differ from n. SkipEmpty leaves the
    // slot of an empty element as it was and makes no error, FewerOK drops the check of the count,
    // and StopAtN ends the list after n elements.
    const char* type = TypeName<T>();
    char ord[BUF_GetOrdinalStr];
    auto empty = [&](int i) {
        if constexpr (!SkipEmpty) {
            // The error is made first and the slot is then filled with the missing value, so no
            // stale number is left there if makeError returns.
            ps.makeError(-3610, "list of %s is missing its %s element", type, GetOrdinalStr_0_Based_hv(i + 1, ord));
            if (i < n) values[i] = Missing<T>();
        }
        // With n = 3 this stops after i = 2. Without StopAtN the reading goes on past n, so that
        // the whole list is consumed and counted.
        return StopAtN && i + 1 == n;
    };
    auto element = [&](int i) {
        // Read into a local so that elements beyond n are still taken from the input without being
        // stored. For n = 2, "(1,2,3)" stores 1 and 2 and returns 3.
        T v;
        ReadElem(ps, v);
        if (i < n) values[i] = v;
        return StopAtN && i + 1 == n;
    };
    bool unclosed = false;
    const int i = ReadElements<P, Bracketed>(ps, FixedArrayErrors, type, &unclosed, empty, element);
    // A list left open has had its error; its count is not checked.
    if (unclosed) return i;
    if constexpr (!FewerOK) {
        // Too many entries can be reported only when reading was not stopped at n. With StopAtN a
        // bracketed list that is too long has already failed for want of its close.
        if (i < n) ps.makeError(-3448, "list has only %d entries, but needs %d", i, n);
        else if (!StopAtN && i > n) ps.makeError(-3598, "list has %d entries, but is only allowed %d", i, n);
    }
    return i;
}

// The template bodies live in this file, so each combination used elsewhere must be listed here or
// it will not link. The flags are, in order, Bracketed, SkipEmpty, FewerOK and StopAtN.
template int ReadArray<Parser_hv, int, true, false, false, false>(Parser_hv&, int*, int);
template int ReadArray<Parser_hv, int, true, true, false, false>(Parser_hv&, int*, int);
template int ReadArray<Parser_CString_hv, int, true, true, false, false>(Parser_CString_hv&, int*, int);
template int ReadArray<Parser_hv, float, false, false, false, true>(Parser_hv&, float*, int);
template int ReadArray<Parser_hv, float, false, false, true, true>(Parser_hv&, float*, int);
template int ReadArray<Parser_hv, float, true, false, true, true>(Parser_hv&, float*, int);
template int ReadArray<Parser_hv, double, true, true, false, false>(Parser_hv&, double*, int);
template int ReadArray<Parser_CString_hv, double, true, true, false, false>(Parser_CString_hv&, double*, int);

// ---- Lists of any length ----------------------------------------------------------

template <class P, class T, bool Bracketed, bool AllowEmpty>
void ReadList(P& ps, vect_hv<T>& vec) {
    // Appends to vec without clearing it, so entries from an earlier call stay in front.
    const char* type = TypeName<T>();
    char ord[BUF_GetOrdinalStr];
    auto empty = [&](int i) {
        // With AllowEmpty an empty element takes a place of its own, which keeps the positions in
        // step with the text. Otherwise an error is made and nothing is added.
        if constexpr (AllowEmpty) vec.addOne(Missing<T>());
        else ps.makeError(-3602, "list of %s is missing its %s element", type, GetOrdinalStr_0_Based_hv(i + 1, ord));
        return false;
    };
    auto element = [&](int) {
        T v;
        ReadElem(ps, v);
        vec.addOne(v);
        return false;
    };
    // Required by ReadElements but not looked at here: the error for a missing close is already
    // made, and there is no count to check.
    bool unclosed = false;
    ReadElements<P, Bracketed>(ps, AnyLengthListErrors, type, &unclosed, empty, element);
}

// The flags are Bracketed and AllowEmpty. Empty elements are allowed just for the string lists,
// where null can stand for them.
template void ReadList<Parser_CString_hv, float, true, false>(Parser_CString_hv&, vect_hv<float>&);
template void ReadList<Parser_CString_hv, float, false, false>(Parser_CString_hv&, vect_hv<float>&);
template void ReadList<Parser_CString_hv, double, true, false>(Parser_CString_hv&, vect_hv<double>&);
template void ReadList<Parser_CString_hv, char*, true, true>(Parser_CString_hv&, vect_hv<char*>&);
template void ReadList<Parser_hv, char*, true, true>(Parser_hv&, vect_hv<char*>&);

template <class P, bool Bracketed, bool AllowEmpty, int Mode, bool Unused>
char** ReadListStrings(P& ps, int* count) {
    vec_hv<char*> v;
    try {
        ReadList<P, char*, Bracketed, AllowEmpty>(ps, v);
    } catch (...) {
        // The strings read before the exception have no other owner, so they are released here. v
        // is then emptied so that its own cleanup does not touch them again, and the exception
        // goes on to the caller.
        FreeArrStrings_hv(v.arr, v.num());
        v.arr = nullptr;
        v.N = v.cap = 0;
        throw;
    }
    // Runs on the collected entries in place, before HandOver gives the array away and empties v.
    StrsNullEmpty_hv<Mode>(v.arr, v.num());
    return HandOver(v, count);
}

template char** ReadListStrings<Parser_CString_hv, true, true, 1, false>(Parser_CString_hv&, int*);
template char** ReadListStrings<Parser_CString_hv, true, true, 2, false>(Parser_CString_hv&, int*);
template char** ReadListStrings<Parser_hv, true, true, 1, false>(Parser_hv&, int*);

template <class P, bool Bracketed, bool AllowEmpty>
float* ReadListFloats(P& ps, int* count) {
    // Needs no handler like the one in ReadListStrings, since numbers own no memory. An empty list
    // returns null with a count of 0.
    vec_hv<float> v;
    ReadList<P, float, Bracketed, AllowEmpty>(ps, v);
    return HandOver(v, count);
}

template <class P, bool Bracketed, bool AllowEmpty>
double* ReadListDoubles(P& ps, int* count) {
    vec_hv<double> v;
    ReadList<P, double, Bracketed, AllowEmpty>(ps, v);
    return HandOver(v, count);
}

template float* ReadListFloats<Parser_CString_hv, true, false>(Parser_CString_hv&, int*);
template double* ReadListDoubles<Parser_CString_hv, true, false>(Parser_CString_hv&, int*);

// ---- Points and rectangles -----------------------------------------------------------

namespace {

// Points and rectangles are bracketed lists of their values, read over the
// values they have (an empty element keeps its value).
template <class P> void ReadCoordFrom(P& ps, coord_hv& point) {
    // The present values are loaded first because ReadArray is told to skip empty elements: over
    // the point (3, 4), the text "(,5)" gives (3, 5). Both places must still be there, so "(7)" is
    // an error for having one entry instead of two. The point is assigned only at the end, so an
    // exception leaves it unchanged.
    int v[2] = {point.x, point.y};
    ReadArray<P, int, true, true, false, false>(ps, v, 2);
    point = coord_hv(v[0], v[1]);
}

template <class P> void ReadRectFrom(P& ps, rect_hv& rect) {
    // The text gives the values in the order left, top, right, bottom, the same order as the
    // constructor's arguments.
    int v[4] = {rect.left, rect.top, rect.right, rect.bottom};
    ReadArray<P, int, true, true, false, false>(ps, v, 4);
    rect = rect_hv(v[0], v[1], v[2], v[3]);
}

template <class P> void ReadCoordDFrom(P& ps, dcoord_hv& point) {
    double v[2] = {point.x, point.y};
    ReadArray<P, double, true, true, false, false>(ps, v, 2);
    point = dcoord_hv(v[0], v[1]);
}

}  // namespace

void ReadCoord(Parser_hv& ps, coord_hv& point) { ReadCoordFrom(ps, point); }
void ReadCoord(Parser_CString_hv& ps, coord_hv& point) { ReadCoordFrom(ps, point); }
void ReadRect(Parser_hv& ps, rect_hv& rect) { ReadRectFrom(ps, rect); }
void ReadRect(Parser_CString_hv& ps, rect_hv& rect) { ReadRectFrom(ps, rect); }
void ReadCoordD(Parser_hv& ps, dcoord_hv& point) { ReadCoordDFrom(ps, point); }
void ReadCoordD(Parser_CString_hv& ps, dcoord_hv& point) { ReadCoordDFrom(ps, point); }

void ReadListCoords(Parser_hv& ps, vect_hv<coord_hv>& vec, bool bracketed) {
    if (bracketed) {
        // The opener is always '(' here. The parser's listOpenChar plays no part in the outer
        // list, only in the points read by ReadCoord.
        if (ps.readPunc() != '(') {
            ps.makeError(-3322, "missing '('");
            return;
        }
        // "()" is an empty list.
        char p = ps.readPunc();
        if (p == ')') return;
        // A punctuation character that is not the close, usually the '(' of the first point, is
        // put back for the loop. A p of 0 means that none was read.
        if (p) ps.returnChar((unsigned char)p);
    }
    for (;;) {
        char p = ps.readPunc();
        // Reached for an empty unbracketed list and after a last comma at the end of the input; in
        // both cases no further point is added. Inside brackets the end of the input here means
        // that the close is missing.
        if (p != ',' && p != ')' && ps.isAtEnd()) {
            if (bracketed) ps.makeError(-3326, "missing ')'");
            else if (p) ps.returnChar((unsigned char)p);
            return;
        }
        // Starts at (0, 0) because ReadCoord keeps the value of an empty element, so "(,5)" gives
        // (0, 5) and takes nothing from the point before.
        coord_hv point(0, 0);
        if (p == ',' || p == ')') {
            // Putting the character back lets the code after the point treat it as the separator
            // or the close. So "((1,2),)" makes two points, the second being (0, 0).
            ps.returnChar((unsigned char)p);   // an empty element: the point (0, 0)
        } else {
            if (p) ps.returnChar((unsigned char)p);
            ReadCoord(ps, point);
        }
        vec.addOne(point);
        char q = ps.readPunc();
        if (q == ',') continue;
        if (q == ')') {
            // The close belongs to the enclosing text when this list has no brackets of its own.
            if (!bracketed) ps.returnChar(')');
            return;
        }
        if (q == '(') {
            // The next point follows without its comma.
            ps.returnChar('(');
            ps.makeWarning(-3324, "missing ','");
        } else if (q) {
            // The character stays consumed, so reading continues behind it as if it had been a
            // comma.
            ps.makeWarning(-3325, "illegal punctuation '%s'", CharName_hv((unsigned char)q));
        } else if (ps.isAtEnd()) {
            if (bracketed) ps.makeError(-3326, "missing ')'");
            return;
        } else {
            ps.makeWarning(-3324, "missing ','");
        }
    }
}

// ---- Thresholds ----------------------------------------------------------------------

namespace {

// The most values a threshold list may make, ranges included: a short text
// must not be able to ask for more memory than any net could use.
constexpr int MaxThresholdValues = 10000000;

rept_hv* TooManyThresholds() {
    return newerrwait_hv(-3338, "too many values in list of thresholds (more than %d)", MaxThresholdValues);
}

// Line ends count as white space here, so a threshold list or a pasted vector may run over several
// lines. The terminating zero is not in the set, so the scan stops there.
const char* SkipWhiteText(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    return p;
}

// Compares for exact equality with the marker values. RangeNumber uses it to refuse them, AddEntry
// to let them past its limits on size.
bool IsSpecialDbl(double x) {
    return x == InfinityDbl_hv || x == NegInfinityDbl_hv || x == UndefDbl_hv || x == ImpossDbl_hv ||
           x == WildDbl_hv || x == BadDbl_hv;
}

// A number at p for a range end; false when there is none or it is a
// special value (a range needs real ends).
bool RangeNumber(const char*& p, double* x) {
    // p moves only on success, so after a failure it still points at the text that could not be
    // read. The test e <= p catches a conversion that used no characters.
    const char* e = p;
    if (strtodouble2_hv(x, p, &e) != 0 || e <= p) return false;
    if (IsSpecialDbl(*x) || *x < MinRealDbl_hv) return false;
    p = e;
    return true;
}

// Reads a range at p (its opening bracket) and appends its points.
rept_hv* ReadRange(vect_hv<double>& out, const char*& p) {
    // Two forms are read: "[0,1]/4" cuts the range into 4 equal parts and gives 0, 0.25, 0.5,
    // 0.75, 1, while "[0,1]+0.3" steps by 0.3 and gives 0, 0.3, 0.6, 0.9, 1. An L after the slash
    // spaces the points evenly in the logarithm, and a % after the sign makes each step a
    // percentage. A square bracket includes its end of the range and a round one leaves it out.
    const char* const rs = p;
    auto syntax = [&](const char* what) { return newerrwait_hv(-3329, "%s '%.40s'", what, rs); };
    const char open = *p++;
    double a = 0, b = 0;
    p = SkipWhiteText(p);
    if (!RangeNumber(p, &a)) return syntax("bad first number of range");
    p = SkipWhiteText(p);
    if (*p != ',') return syntax("missing comma after initial number of range");
    p = SkipWhiteText(p + 1);
    if (!RangeNumber(p, &b)) return syntax("bad second number of range");
    p = SkipWhiteText(p);
    if (*p != ')' && *p != ']') return syntax("missing closing bracket after second number, of range");
    const char close = *p++;
    p = SkipWhiteText(p);
    bool divisions = false, logScale = false, percent = false;
    if (*p == '/') {
        divisions = true;
        ++p;
        if (*p == 'L') {
            logScale = true;
            ++p;
        }
    } else if (*p == '+' || *p == '-') {
        // Which sign was written is not recorded. The direction of the steps comes from the order
        // of the two ends.
        ++p;
        if (*p == '%') {
            // A fixed percentage is a fixed ratio between neighbours, which is a fixed distance
            // between their logarithms, so this form uses the logarithmic path.
            percent = logScale = true;
            ++p;
        }
    } else {
        char mesg[200];
        Snprintf8_hv(mesg, sizeof mesg,
                      "the divisions characters, directly after the %c, should be one of:\n"
                      "    /     /L     +     +%%    \nbut it is '%.2s' in",
                      close, p);
        return syntax(mesg);
    }
    double d = 0;
    const char* e = p;
    if (strtodouble2_hv(&d, p, &e) != 0 || e <= p) {
        // Here p still points at the start of the bad number, so this text stops just before it.
        // The one built further down includes the number and serves the later errors.
        std::string range(rs, (size_t)(p - rs));
        return newerrwait_hv(-3327, "bad divisions number '%.8s' in range '%.40s'", p, range.c_str());
    }
    p = e;
    std::string range(rs, (size_t)(p - rs));
    auto fail = [&](int number, const char* what) {
        return newerrwait_hv(number, "%s (in range '%.40s')", what, range.c_str());
    };

    double la = a, lb = b;
    // A range below zero is worked out on magnitudes and the sign is put back on each point:
    // "[-1,-100]/L2" gives -1, -10, -100.
    bool negate = false;
    if (logScale) {
        // Zero has no finite logarithm, and a range that crosses it cannot be covered by equal
        // ratios, so both are refused before any logarithm is taken.
        if (a == 0 || b == 0) return fail(-3332, "must not have a logarithmic range that includes 0");
        if ((a < 0) != (b < 0)) return fail(-3333, "logarithmic ranges must not straddle 0");
        negate = a < 0;
        la = std::log(std::fabs(a));
        lb = std::log(std::fabs(b));
    }
    double steps, step;
    if (divisions) {
        if (d != std::floor(d)) return fail(-3335, "the number of divisions must be an integer");
        // Whole numbers such as 0 and -2 pass the test above and are stopped here, before the
        // division by d.
        if (!(d >= 1)) return fail(-3336, "must not have less than one division");
        steps = d;
        // Negative for a falling range: "[1,0]/4" steps by -0.25. In a logarithmic range la and lb
        // are logarithms, and so is the step.
        step = (lb - la) / d;
    } else {
        // For 50 percent the increment is log(1.5), about 0.405, so "[100,200]+%50" gives 100, 150
        // and then the end, 200.
        double inc = percent ? std::log(1 + std::fabs(d) / 100) : std::fabs(d);
        if (inc == 0) return fail(-3334, "there is a zero sized increment");
        // Rounding up means that the last gap may be shorter than the others: from 0 to 1 by 0.3
        // makes 4 steps, the last only 0.1 long. Equal ends make 0 steps, so "[5,5]+1" gives the
        // single value 5.
        steps = std::ceil(std::fabs(lb - la) / inc);
        step = lb < la ? -inc : inc;
    }
    // Written as a negated comparison so that a NaN is refused too. It must come before the
    // conversion to int, which a huge value would overflow.
    if (!(steps <= 10000) || !std::isfinite(step))
        return fail(-3337, "must not have more than 10000 divisions per range");
    const int n = (int)steps;
    // A range adds at most n + 1 values, so the total is checked before anything is appended. The
    // sum is 64-bit to keep it from overflowing.
    if ((int64_t)out.num() + n + 1 > MaxThresholdValues) return TooManyThresholds();
    for (int i = open == '[' ? 0 : 1; i < n; ++i) {
        // Each point is computed from its index and not by adding to the one before, so rounding
        // errors do not build up along the range.
        double x = la + i * step;
        if (logScale) {
            x = std::exp(x);
            if (negate) x = -x;
        }
        out.addOne(x);
    }
    // The end is appended as it was read, not as la + n * step, so it is exact even in a
    // logarithmic range or when the last step is short.
    if (close == ']') out.addOne(b);
    return Okay_rept_hv;
}

}  // namespace

rept_hv* ReadListThresholds_hv(double** values, int* count, const char* text) {
    // A null text is read as an empty list, which gives a null array and a count of 0. On an error
    // neither output is written.
    if (!text) text = "";
    if (IsMarkedUtf16_hv(text)) {
        return MakeUnicodeErrorV_hv(-4135, MarkedUnits(text).c_str(), "");
    }
    vec_hv<double> v;
    const char* p = SkipWhiteText(text);
    // Entries may be separated by white space, a comma or both. Each extra comma stands for an
    // undefined value: "1,,2" gives 1, undefined, 2, and "1," gives 1, undefined.
    while (*p) {
        if (v.num() >= MaxThresholdValues) return TooManyThresholds();
        // A comma is met here only where an entry should start, since the one after an entry is
        // consumed at the bottom of the loop.
        if (*p == ',') {
            v.addOne(UndefDbl_hv);
            p = SkipWhiteText(p + 1);
            continue;
        }
        if (*p == '(' || *p == '[') {
            rept_hv* r = ReadRange(v, p);
            // A report that is not null ends the reading. The values collected so far are in the
            // local v and do not reach the caller.
            if (r) return r;
        } else {
            double x = 0;
            const char* e = p;
            if (strtodouble2_hv(&x, p, &e) != 0 || e <= p) return newerrwait_hv(-3329, "%s '%.40s'", "illegal number", p);
            v.addOne(x);
            p = e;
        }
        p = SkipWhiteText(p);
        if (*p == ',') {
            p = SkipWhiteText(p + 1);
            // Without this a final comma would be lost, because the loop ends before it could see
            // an empty last entry.
            if (!*p) v.addOne(UndefDbl_hv);
        }
    }
    // Needed besides the test in the loop, because an entry followed by a final comma adds two
    // values in one round and can pass the limit by one.
    if (v.num() > MaxThresholdValues) return TooManyThresholds();
    int n = 0;
    double* arr = HandOver(v, &n);
    if (count) *count = n;
    // The caller owns the array. One who asks only for the count leaves no owner for it, so it is
    // deleted.
    if (values) *values = arr;
    else delete[] arr;
    return Okay_rept_hv;
}

// ---- Pasted tables ---------------------------------------------------------------------

namespace {

// Characters an entry of a pasted table may have; a longer one is an error
// rather than being cut.
constexpr int MAX_ENTRY_CHARS = 63;

inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
// Line ends are left out on purpose: they end a row of a table, so SkipBlanks must not run across
// them.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// The end of the entry that starts at p: the next line end, blank or comma.
const char* EntryEnd(const char* p) {
    while (*p && !IsLineEnd(*p) && !IsBlank(*p) && *p != ',') ++p;
    // Returns p itself when it already stands on a separator or at the end, which makes an entry
    // of length 0.
    return p;
}

// Converts one entry (already delimited) and appends it; `ord1` and `ord2`
// name its place ("the second number of the third row", or with rowForm
// false "the second number").  Returns the error of a bad entry, or null.
rept_hv* AddEntry(vect_hv<float>& vec, const char* s, int len, const char* ord1, const char* ord2, bool rowForm) {
    auto unreadable = [&](const char* shown) {
        if (rowForm)
            return newerrwait_hv(-2164, "can't paste because the clipboard contains unreadable number '%s' as the %s number of the %s row",
                                 shown, ord1, ord2);
        return newerrwait_hv(-2169, "can't paste because the clipboard contains unreadable number '%s' as the %s number",
                             shown, ord1);
    };
    char buf[MAX_ENTRY_CHARS + 1];
    if (len > MAX_ENTRY_CHARS) {
        // An entry that is too long is shown by its first 40 characters, which with the closing
        // zero fill this buffer.
        char shown[41];
        Snprintf8_hv(shown, sizeof shown, "%.*s", len < 40 ? len : 40, s);
        return unreadable(shown);
    }
    std::memcpy(buf, s, (size_t)len);
    buf[len] = 0;
    double v = 0;
    rept_hv* r = str_to_double_hv(&v, buf);
    // Reports of lower severity do not stop the paste, and the converted value is used.
    if (r && r->severity >= ERROR_ERR) {
        if (!r->isGeneric() && !IsEmergencyRept_hv(r)) r->clear();   // replaced by the paste's own message
        return unreadable(buf);
    }
    // The special values pass unchanged. The limits below would otherwise refuse an infinity as
    // too large.
    if (!IsSpecialDbl(v)) {
        // The bound is inclusive: a value equal to FLT_MAX is refused as well.
        if (v >= FLT_MAX || v <= -FLT_MAX) {
            if (rowForm)
                return newerrwait_hv(-2294, "can't paste because the clipboard contains a number which is too large (%s, the %s number of the %s row)",
                                     buf, ord1, ord2);
            return newerrwait_hv(-2361, "can't paste because the clipboard contains a number which is too large (%s, the %s number)",
                                 buf, ord1);
        }
        // A nonzero number too small for a normal float becomes the smallest normal one with its
        // sign, so 1e-40 is stored as about 1.18e-38 with a warning. An exact 0 is left alone.
        if (v != 0 && std::fabs(v) < FLT_MIN) {
            double small = v > 0 ? FLT_MIN : -FLT_MIN;
            if (rowForm)
                NewError_ihv_hv(false, NOTDISP_ERR, WARNING_ERR, CurEnv_hv, -2206,
                                "the clipboard contains a number of very small magnitude %s (the %s number of the %s row), which is being entered as %g",
                                buf, ord1, ord2, small);
            else
                NewError_ihv_hv(false, NOTDISP_ERR, WARNING_ERR, CurEnv_hv, -2037,
                                "the clipboard contains a number of very small magnitude (%s, the %s number), which is being entered as %g",
                                buf, ord1, small);
            v = small;
        }
    }
    vec.addOne(ToFloatFromDblRx_hv(v));
    return nullptr;
}

}  // namespace

rept_hv* Read2DArrayFloats(vect_hv<float>& vec, coord_hv& dims, const char* text, bool separated) {
    if (!text) text = "";
    // Values are appended to vec row by row, and each row must have as many as the one before.
    // dims is set only on success; after an error vec may already hold the entries before the bad
    // one.
    const char* p = text;
    int rows = 0, prev = -1;
    char ord1[BUF_GetOrdinalStr], ord2[BUF_GetOrdinalStr];
    while (*p) {
        int n = 0;
        const int row = rows + 1;
        // Reads the entry at p, the n-th of the row.
        auto readEntry = [&]() {
            const char* s = p;
            p = EntryEnd(p);
            ++n;
            return AddEntry(vec, s, (int)(p - s), GetOrdinalStr_0_Based_hv(n, ord1),
                            GetOrdinalStr_0_Based_hv(row, ord2), true);
        };
        // In the separated form each blank or comma ends exactly one entry, so two tabs in a row
        // enclose an empty entry that keeps its column. In the other form a run of blanks with at
        // most one comma makes a single separation.
        if (separated) {
            for (;;) {
                if (rept_hv* r = readEntry()) return r;
                if (!*p || IsLineEnd(*p)) break;
                ++p;   // the one separating character
            }
        } else {
            p = SkipBlanks(p);
            while (*p && !IsLineEnd(*p)) {
                if (rept_hv* r = readEntry()) return r;
                p = SkipBlanks(p);
                if (*p == ',') p = SkipBlanks(p + 1);
            }
        }
        rows = row;
        // prev is -1 until a row has been read, so the first row sets the width. In the form that
        // is not separated, a blank line is a row of 0 entries and is held to the same check.
        if (prev >= 0 && n > prev)
            return newerrwait_hv(-2167, "too many entries in the %s row (more than the %d in the preceeding row)",
                                 GetOrdinalStr_0_Based_hv(row, ord2), prev);
        if (prev >= 0 && n < prev)
            return newerrwait_hv(separated ? -2745 : -2748,
                                 "not enough entries in the %s row (only %d, but there were %d in the preceeding row)",
                                 GetOrdinalStr_0_Based_hv(row, ord2), n, prev);
        prev = n;
        // A carriage return with a line feed is one line end. A line end at the very end of the
        // text starts no further row, because the loop then finds the terminating zero.
        if (p[0] == '\r' && p[1] == '\n') p += 2;
        else if (*p) ++p;
    }
    // x holds the columns and y the rows. An empty text gives (0, 0).
    dims = coord_hv(prev < 0 ? 0 : prev, rows);
    return Okay_rept_hv;
}

rept_hv* Paste2DArrayFloats(vect_hv<float>& vec, int& columns, const char* text, const coord_hv& dest,
                            bool noRepeat, bool separated) {
    // The clipboard is read into a table of its own, so vec and columns stay untouched if the text
    // is bad or the user declines a question.
    vec_hv<float> table;
    coord_hv dims;
    if (rept_hv* r = Read2DArrayFloats(table, dims, text, separated)) return r;
    const int cols = dims.x, rows = dims.y;
    if (table.num() == 0 && dest.x > 0 && dest.y > 0)
        return newerrwait_hv(-2163, "can't paste because the clipboard has no numbers");
    int outCols, outRows;
    bool repeat = false;
    // A table narrower but taller than the destination would have to be repeated one way and cut
    // the other, so it is refused. The next test covers the opposite case.
    if (!noRepeat && cols < dest.x && rows > dest.y)
        return newerrwait_hv(-2166, "the number of columns in the clipboard (%d) is less than the selected destination (%d), and the number of rows (%d) is greater (%d)",
                             cols, dest.x, rows, dest.y);
    if (!noRepeat && cols > dest.x && rows < dest.y)
        return newerrwait_hv(-2165, "the number of columns in the clipboard (%d) is greater than the selected destination (%d), and the number of rows (%d) is less (%d)",
                             cols, dest.x, rows, dest.y);
    // Repeating applies when the table exceeds the destination in neither direction and falls
    // short in at least one. The tests for cols > 0 and rows > 0 protect the remainders below from
    // a division by zero.
    if (!noRepeat && cols <= dest.x && rows <= dest.y && (cols < dest.x || rows < dest.y) && cols > 0 && rows > 0) {
        // At most one question is asked: the rows are checked only when the columns divide evenly.
        // If the user agrees, the last copy is cut off, so 2 columns pasted into 5 go 0, 1, 0, 1,
        // 0.
        if (dest.x % cols != 0) {
            if (!AskYesOrNoC_hv(9014, 0, 1, nullptr,
                                "The number of columns of the selected destination (%d) is not an exact multiple of the number of columns in the clipboard (%d).  Continue pasting by duplicating?",
                                dest.x, cols))
                return Abort_rept_hv;
        } else if (dest.y % rows != 0) {
            if (!AskYesOrNoC_hv(9015, 0, 1, nullptr,
                                "The number of rows of the selected destination (%d) is not an exact multiple of the number of rows in the clipboard (%d).  Continue pasting by duplicating?",
                                dest.y, rows))
                return Abort_rept_hv;
        }
        repeat = true;
        outCols = dest.x;
        outRows = dest.y;
    } else {
        if (cols > dest.x) {
            if (!AskYesOrNoC_hv(9012, 0, 1, nullptr,
                                "There are %d columns in the clipboard, but only room for %d.  Continue pasting part that will fit?",
                                cols, dest.x))
                return Abort_rept_hv;
        } else if (rows > dest.y) {
            if (!AskYesOrNoC_hv(9013, 0, 1, nullptr,
                                "There are %d rows in the clipboard, but only room for %d.  Continue pasting part that will fit?",
                                rows, dest.y))
                return Abort_rept_hv;
        }
        // The smaller size wins in each direction. With noRepeat a table smaller than the
        // destination is therefore pasted once, at its own size.
        outCols = cols < dest.x ? cols : dest.x;
        outRows = rows < dest.y ? rows : dest.y;
        if (outCols < 0) outCols = 0;
        if (outRows < 0) outRows = 0;
    }
    // Multiplied in 64 bits, so the test below sees the true product before it is used as an int
    // index.
    const long long size = (long long)outCols * outRows;
    if (size > 0x7FFFFFFF) ThrowRept(VecOver_rept_hv);
    while (vec.num() < size) vec.addOne(0.0f);
    // Fills vec from index 0 in row order; vec only grows, so entries beyond the pasted size stay.
    // A 2 by 2 table repeated over 4 by 4 puts its entry 3 at row 3, column 1. Without repeating,
    // the index steps by the table's full width, which skips columns that do not fit.
    for (int r = 0; r < outRows; ++r)
        for (int c = 0; c < outCols; ++c)
            vec[r * outCols + c] = repeat ? table[(r % rows) * cols + (c % cols)] : table[r * cols + c];
    columns = outCols;
    return Okay_rept_hv;
}

rept_hv* PasteVectorFloats(vect_hv<float>& vec, const char* text, int n, bool noRepeat) {
    if (!text) text = "";
    // The values go behind what vec already holds, and this index marks where they start. If the
    // user declines a question below, the values read so far remain in vec.
    const int first = vec.num();
    int got = 0;
    char ord[BUF_GetOrdinalStr];
    const char* p = SkipWhiteText(text);
    // Stops after n entries even if text is left over. What remains at p is what leads to the
    // question at the end.
    while (got < n && *p) {
        const char* s = p;
        p = EntryEnd(p);
        ++got;
        if (rept_hv* r = AddEntry(vec, s, (int)(p - s), GetOrdinalStr_0_Based_hv(got, ord), "", false)) return r;
        p = SkipWhiteText(p);
        if (*p == ',') p = SkipWhiteText(p + 1);
    }
    if (got == 0) {
        if (n != 0 && !*p) return newerrwait_hv(-2168, "can't paste because the clipboard has no numbers");
    } else if (got < n) {
        if (noRepeat) return Okay_rept_hv;
        if (n % got != 0 &&
            !AskYesOrNoC_hv(9010, 0, 1, nullptr,
                            "The size of the selected destination (%d) is not an exact multiple of the number of entries in the clipboard (%d).  Continue pasting?",
                            n, got))
            return Abort_rept_hv;
        // Fills up by going round the entries read: 3 entries for a destination of 7 give a, b, c,
        // a, b, c, a.
        for (int k = got; k < n; ++k) vec.addOne(vec[first + k % got]);
        return Okay_rept_hv;
    }
    // Asked only when text is left after the destination is full; an exact fit goes through
    // without a question.
    if (*p && !AskYesOrNoC_hv(9011, 0, 1, nullptr,
                              "The clipboard has more entries than the selected destination (%d).  \nContinue pasting?  (just the part that fits)",
                              n))
        return Abort_rept_hv;
    return Okay_rept_hv;
}

// ---- Split texts -----------------------------------------------------------------------

namespace {

// A segment of UTF-16 text as a new string: 8-bit when it is all ASCII,
// otherwise marked UTF-16.
char* NewSegmentFromUnits(const char16_t* units, int n, bool emptyAsNull) {
    if (n == 0) return emptyAsNull ? nullptr : DupStr_hv("");
    if (!HasNonAsciiChar_hv(units, units + n)) {
        char* s = new char[n + 1];
        ToAsciiFromUnicode_hv(s, units, n);
        s[n] = 0;
        return s;
    }
    // Two bytes for the marker, two for each unit and two for the closing zero unit, computed as
    // size_t so that a long segment does not overflow an int.
    char* s = new char[2 + 2 * (size_t)n + 2];
    s[0] = (char)0xFF;
    s[1] = (char)0xFE;
    for (int i = 0; i < n; ++i) {
        // Low byte first, the order that MarkedUnits reads back: U+00E9 is stored as E9 00.
        s[2 + 2 * i] = (char)(units[i] & 0xFF);
        s[3 + 2 * i] = (char)(units[i] >> 8);
    }
    s[2 + 2 * n] = 0;
    s[3 + 2 * n] = 0;
    return s;
}

// A segment of 8-bit text as a new string, ended by three zero bytes: a
// segment that begins with the UTF-16 marker bytes still holds a whole zero
// unit for a reader that takes it for UTF-16.
char* NewSegmentFromBytes(const char* s, int n, bool emptyAsNull) {
    if (n == 0) return emptyAsNull ? nullptr : DupStr_hv("");
    return NewStrCopy_hv(s, n);
}

}  // namespace

void ReadLinesOfStrings(vect_hv<char*>& vec, const char* text, char sep, bool emptyAsNull) {
    const char* src = text;
    ASSERT_hv(src);
    if (IsMarkedUtf16_hv(text)) {
        const std::u16string units = MarkedUnits(text);
        // MarkedUnits has already dropped the marker itself. A second one directly after it is
        // skipped here, so it does not end up in the first segment.
        size_t from = (!units.empty() && units[0] == 0xFEFF) ? 1 : 0;
        // Widened through unsigned char, so a separator above 127 is not sign-extended into a unit
        // that the text cannot contain.
        const char16_t s16 = (char16_t)(unsigned char)sep;
        for (;;) {
            // With a sep of 0 nothing is found, as units holds no zero unit, so the whole text
            // becomes one segment, as in the 8-bit branch.
            size_t at = units.find(s16, from);
            size_t stop = at == std::u16string::npos ? units.size() : at;
            vec.addOne(NewSegmentFromUnits(units.data() + from, (int)(stop - from), emptyAsNull));
            if (at == std::u16string::npos) break;
            from = at + 1;
        }
        return;
    }
    const char* p = text;
    // A text with k separators makes k + 1 segments: "a,,b" gives a, an empty one and b, and an
    // empty text gives one empty segment. The new strings belong to the owner of vec.
    for (;;) {
        // A sep of 0 must not reach strchr, which would find the terminating zero and send the
        // loop past the end of the text.
        const char* q = sep ? std::strchr(p, sep) : nullptr;
        const char* stop = q ? q : p + std::strlen(p);
        vec.addOne(NewSegmentFromBytes(p, (int)(stop - p), emptyAsNull));
        if (!q) break;
        p = q + 1;
    }
}

char** ReadLinesOfStrings(int* count, const char* text, char sep, bool emptyAsNull) {
    vec_hv<char*> v;
    ReadLinesOfStrings(v, text, sep, emptyAsNull);
    // The result has at least one entry even for an empty text, so the array is not null. The
    // caller takes over the array and its strings.
    return HandOver(v, count);
}

void ReadListOfStrings(vect_hv<char*>& vec, const char16_t* src, const char16_t* sep, bool dropLineEnd,
                       bool emptyAsNull) {
    ASSERT_hv(src && sep);
    if (*src == 0xFEFF) ++src;
    if (*sep == 0xFEFF) ++sep;
    // An empty separator would match at each position with a length of 0, and the loop below would
    // never move on.
    if (!*sep) FailAssert_hv("!IsEmptyStr (sep)", __FILE__, __LINE__);
    size_t sepLen = 0;
    while (sep[sepLen]) ++sepLen;
    const char16_t* p = src;
    const char16_t* from = src;
    for (;;) {
        // The test of *p keeps the comparison from starting at the end of the text, where the last
        // segment is closed instead.
        bool atSep = *p && HasPrefix_hv(sep, p);
        if (atSep || !*p) {
            int n = (int)(p - from);
            // Removes a single line feed at the end of the segment. A segment that was only a line
            // feed becomes empty, and so null when emptyAsNull is set.
            if (dropLineEnd && n > 0 && from[n - 1] == u'\n') --n;
            vec.addOne(NewSegmentFromUnits(from, n, emptyAsNull));
            if (!atSep) break;
            // The whole separator is skipped, so matches do not overlap: "aaa" split at "aa" gives
            // an empty segment and "a".
            p += sepLen;
            from = p;
            continue;
        }
        ++p;
    }
}

template <bool WarnExtra>
rept_hv* ReadLinesOfStringsInPlace(char16_t* text16, char16_t sep, vect_hv<char16_t*>& first,
                                   vect_hv<char16_t*>& second, vect_hv<char16_t*>& third) {
    // Works in the caller's text: zeros are written over separators and line ends, and the vectors
    // receive pointers into it. Nothing is allocated, so the text must outlive the vectors and its
    // strings must not be freed one by one.
    ASSERT_hv(text16);
    char16_t* p = text16;
    if (*p == 0xFEFF) ++p;
    bool gotSecond = false, gotThird = false;
    int line = 0;
    while (*p) {
        // Blank lines are counted too, so the number in the warning matches the line in the text,
        // not the index in first.
        ++line;
        char16_t* e = p;
        while (*e && *e != u'\n' && *e != u'\r') ++e;
        // The start of the next line is found before the line end is overwritten with zero, since
        // the check for a carriage return with a line feed needs both characters.
        char16_t* next = e;
        if (e[0] == u'\r' && e[1] == u'\n') next = e + 2;
        else if (*e) next = e + 1;
        if (e == p) {   // a line with no text adds nothing
            p = next;
            continue;
        }
        *e = 0;
        // The place of this line in all three vectors. first receives one entry for each line that
        // has text.
        const int index = first.num();
        int field = 0;
        char16_t* fs = p;
        for (char16_t* q = p;; ++q) {
            // Remembered before a zero is written at q, since afterwards a separator would look
            // like the end of the line.
            const bool atEnd = *q == 0;
            // A sep of 0 turns splitting off, and the whole line becomes the first field.
            if (!atEnd && !(sep && *q == sep)) continue;
            *q = 0;
            // An empty field is stored as null, but still counts as a field.
            char16_t* value = q > fs ? fs : nullptr;
            if (field == 0) {
                first.addOne(value);
            } else if (field == 1 || field == 2) {
                // Earlier lines without this field are filled in with null, so the same index
                // means the same line. The lines "a" and "b,c" split at a comma give a, b in first
                // and null, c in second.
                vect_hv<char16_t*>& v = field == 1 ? second : third;
                while (v.num() < index) v.addOne(nullptr);
                v.addOne(value);
                (field == 1 ? gotSecond : gotThird) = true;
            } else if (field == 3 && WarnExtra) {
                // Made when the fourth field is met, so a line warns once however many it has.
                // Fields after the third are not stored.
                NewError_ihv_hv(false, NOTDISP_ERR, WARNING_ERR, CurEnv_hv, -3393,
                                "there are more than %d entries on line %d", field, line);
            }
            ++field;
            fs = q + 1;
            if (atEnd) break;
        }
        p = next;
    }
    // A vector that received a field is filled up to the length of first. One that no line
    // supplied is left as it was passed in, so a caller that starts with it empty can see that the
    // column is absent.
    if (gotSecond)
        while (second.num() < first.num()) second.addOne(nullptr);
    if (gotThird)
        while (third.num() < first.num()) third.addOne(nullptr);
    return Okay_rept_hv;
}

template rept_hv* ReadLinesOfStringsInPlace<true>(char16_t*, char16_t, vect_hv<char16_t*>&, vect_hv<char16_t*>&,
                                                  vect_hv<char16_t*>&);

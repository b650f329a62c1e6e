// Comparison and search of 8-bit and UTF-16 texts.
#include "foundation/strsearch.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <cwctype>

#include "core/errors.h"
#include "foundation/unicode.h"

// The C library's answer is taken only when it changes the unit and still fits 16 bits; otherwise
// My_towlower decides. A unit the current locale leaves alone therefore gets a second chance at
// being lowered.
char16_t LowerUnit16_hv(char16_t u) {
    wint_t l = std::towlower((wint_t)u);
    return l != (wint_t)u && l <= 0xFFFF ? (char16_t)l : My_towlower(u);
}

namespace {

// The argument must lie in 0 to 255, because tolower is undefined for other negative values than
// EOF. Callers pass unsigned bytes or mask with 0xFF first.
inline int Lower8(unsigned c) { return std::tolower((int)c); }
// Case folding of one unit for the insensitive equality: units of 255 or
// less through tolower, larger ones as themselves.
inline unsigned FoldUnit(unsigned u) { return u <= 255 ? (unsigned)std::tolower((int)u) : u; }

// A read-only view of a text as a sequence of units: 8-bit bytes, the
// little-endian units of a marked text (read byte by byte, so the buffer
// need not be aligned), or native 16-bit units.
struct Txt {
    // NONE stands for a null pointer. Since at() yields 0 in that mode, a null view reads like an
    // empty text, and code that must tell the two apart asks null() first.
    enum Mode { NONE, BYTES, MARKED, WIDE } mode = NONE;
    const unsigned char* b = nullptr;
    const char16_t* w = nullptr;

    bool null() const { return mode == NONE; }
    bool wide() const { return mode == MARKED || mode == WIDE; }
    // There is no bounds check, so a caller must not read past the zero unit. The loops below stop
    // as soon as they meet it.
    unsigned at(size_t i) const {
        switch (mode) {
        case BYTES: return b[i];
        // The low byte comes first: the bytes 0x41 0x00 give 0x0041. Joining two bytes avoids a
        // 16-bit load from an address that may be odd.
        case MARKED: return (unsigned)b[2 * i] | ((unsigned)b[2 * i + 1] << 8);
        case WIDE: return w[i];
        default: return 0;
        }
    }
    // The character at i lowered as the insensitive searches lower text:
    // bytes by tolower, units by the 16-bit lowering rule.
    unsigned lowerAt(size_t i) const {
        unsigned u = at(i);
        return wide() ? (unsigned)LowerUnit16_hv((char16_t)u) : (unsigned)Lower8(u);
    }
    // Counts units, not bytes, up to the zero unit, which is left out; a null view has length 0.
    size_t length() const {
        size_t n = 0;
        if (mode == BYTES) return std::strlen((const char*)b);
        if (mode != NONE) while (at(n)) ++n;
        return n;
    }
    // Moves the view forward by n units, which is 2 * n bytes for a marked text. The caller must
    // know that at least n units are left.
    void skip(size_t n) {
        if (mode == BYTES) b += n;
        else if (mode == MARKED) b += 2 * n;
        else if (mode == WIDE) w += n;
    }
};

// An 8-bit argument: a marked text is read as its units after the marker.
Txt Of8(const char* s) {
    Txt t;
    if (!s) return t;
    // The view borrows the caller's buffer and owns nothing, so it is valid only as long as that
    // buffer. For a marked text, index 0 is the first unit after the two marker bytes.
    if (IsMarkedUtf16_hv(s)) { t.mode = Txt::MARKED; t.b = (const unsigned char*)s + 2; }
    else { t.mode = Txt::BYTES; t.b = (const unsigned char*)s; }
    return t;
}

// A 16-bit argument, optionally past one leading U+FEFF.
Txt Of16(const char16_t* s, bool skipBom) {
    Txt t;
    if (!s) return t;
    // Just one U+FEFF is dropped; a second one is compared as an ordinary unit.
    if (skipBom && *s == 0xFEFF) ++s;
    t.mode = Txt::WIDE;
    t.w = s;
    return t;
}

// Compares without knowing either length. At the end of the shorter text its zero meets a nonzero
// unit and the loop returns false, so neither text is read past its end: "ab" against "abc" stops
// at index 2 with 0 against 'c'. The fold must turn nothing but zero into zero.
template <class Fold>
bool EqualUnits(const Txt& a, const Txt& b, Fold fold) {
    for (size_t i = 0;; ++i) {
        unsigned x = fold(a.at(i)), y = fold(b.at(i));
        if (x != y) return false;
        if (x == 0) return true;
    }
}

inline unsigned Same(unsigned u) { return u; }

// Null and empty count as equal here, and a marked text with no units after its marker is empty
// too. The original pointers are passed along with the views so that the same address, or two
// nulls, is settled without reading.
bool EqualNullIsEmpty(const void* pa, const Txt& a, const void* pb, const Txt& b) {
    if (pa == pb) return true;
    if (a.null()) return b.null() || b.at(0) == 0;
    if (b.null()) return a.at(0) == 0;
    return EqualUnits(a, b, Same);
}

// Unlike EqualNullIsEmpty, a null equals only another null, not an empty text.
bool EqualNullIsNull(const void* pa, const Txt& a, const void* pb, const Txt& b, bool fold) {
    if (pa == pb) return true;
    if (a.null() || b.null()) return false;
    return fold ? EqualUnits(a, b, FoldUnit) : EqualUnits(a, b, Same);
}

bool PrefixUnits(const Txt& prefix, const Txt& text) {
    // A null prefix fits every text, even a null one, while a null text has only the empty prefix.
    if (prefix.null()) return true;
    if (text.null()) return prefix.at(0) == 0;
    for (size_t i = 0;; ++i) {
        unsigned p = prefix.at(i);
        // The prefix's end is tested before the text is read at i. If the text ends first, its
        // zero differs from p and the loop stops there.
        if (p == 0) return true;
        if (text.at(i) != p) return false;
    }
}

// Compares at most n units after folding and returns 1, -1 or 0. A text that ends first sorts
// first: "ab" against "abc" gives -1 for n = 3, but 0 for n = 2. With n of zero or less nothing is
// read and the result is 0.
int ComparePrefixUnits(const Txt& a, const Txt& b, int n) {
    for (int i = 0; i < n; ++i) {
        unsigned x = FoldUnit(a.at((size_t)i)), y = FoldUnit(b.at((size_t)i));
        if (x != y) return x > y ? 1 : -1;
        if (x == 0) return 0;
    }
    return 0;
}

// For the prefix comparison a marked text is read after its marker and after
// a second U+FEFF right behind it.
Txt Of8SkipSecondBom(const char* s) {
    Txt t = Of8(s);
    // The marker itself is already behind the view, so at(0) is the unit right after it.
    if (t.mode == Txt::MARKED && t.at(0) == 0xFEFF) t.skip(1);
    return t;
}

bool SkippedForPrefix(const Txt& t, unsigned u) {
    // The zero must never count as skippable, or the skipping loops in PrefixSkipNonprinting would
    // run past the end of the text.
    if (u == 0) return false;
    // 16-bit units above 127 are kept and compared, whereas in 8-bit text each byte outside '!' to
    // '~' is skipped, which includes all bytes of 128 and more.
    if (t.wide()) return u == ' ' || u < 32 || u == 127;
    return u < '!' || u > '~';
}

// The two indexes advance separately, so skipped characters may stand at different places in each
// text. Prefix "ab" fits " A\tBc": the blank is passed, 'A' folds to 'a', the tab is passed, 'B'
// folds to 'b', and then the prefix ends. A prefix made up only of skipped characters fits any
// text.
bool PrefixSkipNonprinting(const Txt& prefix, const Txt& text) {
    size_t i = 0, j = 0;
    for (;;) {
        while (SkippedForPrefix(prefix, prefix.at(i))) ++i;
        unsigned p = prefix.at(i);
        if (p == 0) return true;
        while (SkippedForPrefix(text, text.at(j))) ++j;
        unsigned t = text.at(j);
        if (t == 0) return false;
        if (FoldUnit(p) != FoldUnit(t)) return false;
        ++i;
        ++j;
    }
}

// Index of the first occurrence of `sought` in `text`, or -1; with
// `lowerText` each character of the text is lowered first.
long FindUnits(const Txt& sought, const Txt& text, bool lowerText) {
    // The sought text must hold at least one unit, because matching goes on from index 1; FindIn8
    // and FindIn16 return earlier for an empty one. Its units are compared as given, even with
    // lowerText, so for that search they must already be in lower case.
    unsigned first = sought.at(0);
    for (size_t i = 0;; ++i) {
        unsigned c = lowerText ? text.lowerAt(i) : text.at(i);
        // The end is judged by the raw unit, not the lowered one.
        if (text.at(i) == 0) return -1;
        if (c != first) continue;
        size_t k = 1;
        for (;; ++k) {
            unsigned s = sought.at(k);
            // The sought text is tested for its end before the text is read, so a match that
            // reaches exactly to the end of the text is still found.
            if (s == 0) return (long)i;
            unsigned t = text.at(i + k);
            // Giving up entirely is right here: too few units are left for a match at i, and each
            // later start would leave fewer still.
            if (t == 0) return -1;     // the text ends inside a partial match
            if ((lowerText ? text.lowerAt(i + k) : t) != s) break;
        }
    }
}

// The position of unit `index` of a text given through `text`.
const char* PosnInText(const char* text, const Txt& view, long index) {
    // Turns a unit index back into a byte address in the caller's buffer: two marker bytes, then
    // two bytes a unit, so index 3 lies at byte 8.
    if (view.mode == Txt::MARKED) return text + 2 + 2 * index;
    return text + index;
}

// Searches the range from start up to, but not including, end; zero units inside it are ordinary
// data. The lowering and character tests come in as functions, so one body serves both character
// widths. spaceDelimited has an effect only together with wholeWord.
template <class C, class Lower, class IsWord, class IsSpace>
const C* SearchRange(const C* start, const C* end, const C* sought, size_t L, bool ignoreCase,
                     bool wholeWord, bool spaceDelimited, bool backward, Lower lower,
                     IsWord isWord, IsSpace isSpace) {
    if (!start) return nullptr;
    // This must come before end - L is formed, since for a range shorter than L that pointer would
    // lie before start. It also turns away a range whose end precedes its start.
    if (end - start < (ptrdiff_t)L) return nullptr;
    if (L == 0) return start;
    const C* last = end - L;
    auto matches = [&](const C* p) {
        for (size_t k = 0; k < L; ++k) {
            // A char of 128 or more may be sign-extended here. That happens alike on both sides,
            // so equality holds, and the 8-bit functions passed in mask the value back to 0 to
            // 255.
            unsigned t = (unsigned)p[k], s = (unsigned)sought[k];
            if (ignoreCase) { t = lower(t); s = lower(s); }
            if (t != s) return false;
        }
        if (!wholeWord) return true;
        // Decides whether a neighbour ends a word. In "cat-nap", "cat" is a whole word because '-'
        // is no word character, but with spaceDelimited it is refused because '-' is no space.
        auto bounds = [&](unsigned c) { return spaceDelimited ? isSpace(c) : !isWord(c); };
        // The edges of the range count as word boundaries, and the tests on p keep the neighbours
        // that are read inside the range.
        if (p > start && !bounds((unsigned)p[-1])) return false;
        if (p + L < end && !bounds((unsigned)p[L])) return false;
        return true;
    };
    if (backward) {
        for (const C* p = last;; --p) {
            if (matches(p)) return p;
            // The exit is tested after the match and before the decrement, so start itself is
            // tried and p never moves to before the range.
            if (p == start) break;
        }
    } else {
        for (const C* p = start; p <= last; ++p)
            if (matches(p)) return p;
    }
    return nullptr;
}

}  // namespace

// ---- Equality of 8-bit texts -----------------------------------------------

bool streql_hv(const char* a, const char* b) {
    // Also covers two nulls. The texts are compared as plain bytes up to the first zero byte, with
    // no regard to a UTF-16 marker.
    if (a == b) return true;
    if (!a || !b) return false;
    return std::strcmp(a, b) == 0;
}

bool strequal_hv(const char* a, const char* b) {
    if (a == b) return true;
    // Null is replaced by an empty text, so null and "" are equal here, unlike in streql_hv.
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// Both pointers must be non-null. As in EqualUnits, the first difference or the shared zero ends
// the loop before either text is overrun.
static bool EqualFolded8(const char* a, const char* b) {
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (;; ++x, ++y) {
        if (Lower8(*x) != Lower8(*y)) return false;
        if (*x == 0) return true;
    }
}

bool streqli_hv(const char* a, const char* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return EqualFolded8(a, b);
}

bool strequali_hv(const char* a, const char* b) {
    if (a == b) return true;
    return EqualFolded8(a ? a : "", b ? b : "");
}

int strcasecmp_hv(const char* a, const char* b) {
    ASSERT_hv(a && b);
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (;; ++x, ++y) {
        int cx = Lower8(*x), cy = Lower8(*y);
        // The order is that of the lowered bytes taken as unsigned, so bytes above 127 sort after
        // ASCII.
        if (cx != cy) return cx > cy ? 1 : -1;
        if (cx == 0) return 0;
    }
}

// ---- Equality of texts that may be UTF-16 -----------------------------------

bool EqualStr_hv(const char* a, const char* b) {
    // Nothing is decoded when a plain text meets a marked one: each byte is compared as the unit
    // of the same number, so byte 0xE9 equals unit 0x00E9.
    return EqualNullIsEmpty(a, Of8(a), b, Of8(b));
}
bool EqualStr_hv(const char16_t* a, const char* b) {
    return EqualNullIsEmpty(a, Of16(a, true), b, Of8(b));
}
bool EqualStr_hv(const char16_t* a, const char16_t* b) {
    return EqualNullIsEmpty(a, Of16(a, true), b, Of16(b, true));
}

bool EqlStr_hv(const char* a, const char* b) {
    return EqualNullIsNull(a, Of8(a), b, Of8(b), false);
}
bool EqlStr_hv(const char16_t* a, const char* b) {
    return EqualNullIsNull(a, Of16(a, true), b, Of8(b), false);
}
bool EqlStr_hv(const char16_t* a, const char16_t* b) {
    return EqualNullIsNull(a, Of16(a, true), b, Of16(b, true), false);
}

bool EqlStrInsens_hv(const char* a, const char* b) {
    // As soon as one text is marked, the comparison becomes exact, and "A" no longer equals a
    // marked "a". Folding applies only when neither is.
    if (IsMarkedUtf16_hv(a) || IsMarkedUtf16_hv(b)) return EqlStr_hv(a, b);
    return streqli_hv(a, b);
}
bool EqlStrInsens_hv(const char16_t* a, const char* b) {
    if (IsMarkedUtf16_hv(b)) return EqlStr_hv(a, b);
    // FoldUnit lowers units up to 255 only, so larger letters must match exactly in this
    // comparison.
    return EqualNullIsNull(a, Of16(a, true), b, Of8(b), true);
}
bool EqlStrInsens_hv(const char16_t* a, const char16_t* b) {
    return EqualNullIsNull(a, Of16(a, true), b, Of16(b, true), true);
}

// Passes over the common beginning, then requires what is left of each text to be digits only.
// "page12" and "page7" leave "12" and "7" and are equal; "page" and "page1" are equal too, as one
// rest is empty; "a1b" and "a2b" are not, because of the 'b'.
bool EqualStrsExceptNumericSuffix_hv(const char* a, const char* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    while (*a && *a == *b) { ++a; ++b; }
    if (*a == 0 && *b == 0) return true;
    for (; *a; ++a) if (!std::isdigit((unsigned char)*a)) return false;
    for (; *b; ++b) if (!std::isdigit((unsigned char)*b)) return false;
    return true;
}

// ---- Prefix and suffix tests -----------------------------------------------

bool HasPrefix_hv(const char* prefix, const char* text) {
    return PrefixUnits(Of8(prefix), Of8(text));
}
bool HasPrefix_hv(const char16_t* prefix, const char* text) {
    // A leading U+FEFF of a 16-bit argument counts as a unit in these prefix tests, whereas
    // EqualStr_hv and EqlStr_hv skip it.
    return PrefixUnits(Of16(prefix, false), Of8(text));
}
bool HasPrefix_hv(const char* prefix, const char16_t* text) {
    return PrefixUnits(Of8(prefix), Of16(text, false));
}
bool HasPrefix_hv(const char16_t* prefix, const char16_t* text) {
    return PrefixUnits(Of16(prefix, false), Of16(text, false));
}

bool HasSuffix_hv(const char* suffix, const char* text) {
    const char* bigstr = text;
    ASSERT_hv(suffix && bigstr);
    size_t s = std::strlen(suffix), t = std::strlen(text);
    // The length test must come first: with a suffix longer than the text, t - s would wrap around
    // and memcmp would read outside the text.
    return s <= t && std::memcmp(text + t - s, suffix, s) == 0;
}

int ComparePrefixInsens_hv(const char* a, const char* b, int n) {
    const char *s1 = a, *s2 = b;
    ASSERT_hv(s1 && s2);
    return ComparePrefixUnits(Of8SkipSecondBom(a), Of8SkipSecondBom(b), n);
}
int ComparePrefixInsens_hv(const char16_t* a, const char* b, int n) {
    const void *s1 = a, *s2 = b;
    ASSERT_hv(s1 && s2);
    return ComparePrefixUnits(Of16(a, false), Of8SkipSecondBom(b), n);
}
int ComparePrefixInsens_hv(const char16_t* a, const char16_t* b, int n) {
    const char16_t *s1 = a, *s2 = b;
    ASSERT_hv(s1 && s2);
    return ComparePrefixUnits(Of16(a, false), Of16(b, false), n);
}

bool HasPrefixInsens_hv(const char* prefix, const char* text) {
    // A null prefix always fits; a null text has only a null or empty prefix.
    if (!prefix || !text) return !prefix || Of8(prefix).at(0) == 0;
    // The length is taken from the same view that ComparePrefixInsens_hv builds, so a skipped
    // second U+FEFF is not counted and the comparison stops exactly at the prefix's end.
    size_t len = Of8SkipSecondBom(prefix).length();
    // The comparison takes an int. A larger length could turn negative, and then nothing would be
    // compared and any text would seem to fit.
    if (len > (size_t)INT32_MAX) len = INT32_MAX;
    return ComparePrefixInsens_hv(prefix, text, (int)len) == 0;
}

bool HasPrefixInsensSkipNonprinting_hv(const char* prefix, const char* text) {
    const char* bigstr = text;
    ASSERT_hv(prefix && bigstr);
    return PrefixSkipNonprinting(Of8(prefix), Of8(text));
}
bool HasPrefixInsensSkipNonprinting_hv(const char16_t* prefix, const char* text) {
    const void* bigstr = text;
    ASSERT_hv(prefix && bigstr);
    // The leading U+FEFF has to be dropped here, because SkippedForPrefix does not treat it as
    // skippable in 16-bit text.
    return PrefixSkipNonprinting(Of16(prefix, true), Of8(text));
}
bool HasPrefixInsensSkipNonprinting_hv(const char* prefix, const char16_t* text) {
    const void* bigstr = text;
    ASSERT_hv(prefix && bigstr);
    return PrefixSkipNonprinting(Of8(prefix), Of16(text, true));
}
bool HasPrefixInsensSkipNonprinting_hv(const char16_t* prefix, const char16_t* text) {
    const void* bigstr = text;
    ASSERT_hv(prefix && bigstr);
    return PrefixSkipNonprinting(Of16(prefix, true), Of16(text, true));
}

// ---- Substring search ------------------------------------------------------

// The search in an 8-bit text.  A marked (16-bit) sought text is not in a
// plain byte text; the case-sensitive search of two byte texts is strstr's.
static const char* FindIn8(const char* sought, const char* text, bool insens) {
    // Tested before the assertion, so a null text gives null whatever the sought text is.
    if (!text) return nullptr;
    ASSERT_hv(sought);
    Txt s = Of8(sought), t = Of8(text);
    // The result is the text as passed in, marker included, not the first unit after it.
    if (s.at(0) == 0) return text;
    if (s.mode == Txt::MARKED && t.mode == Txt::BYTES) return nullptr;
    if (!insens && s.mode == Txt::BYTES && t.mode == Txt::BYTES) return std::strstr(text, sought);
    // What remains is a marked text, or an insensitive search of plain bytes. A plain sought text
    // is looked for in a marked one by matching its bytes against units.
    long i = FindUnits(s, t, insens);
    return i < 0 ? nullptr : PosnInText(text, t, i);
}

static Txt OfSought(const char* s) { return Of8(s); }
static Txt OfSought(const char16_t* s) { return Of16(s, true); }

// The search in a 16-bit text.  The case-sensitive search reads a leading
// U+FEFF of the text as a unit like any other; the insensitive one skips it.
template <class C>
static const char16_t* FindIn16(const C* sought, const char16_t* text, bool insens) {
    if (!text) return nullptr;
    ASSERT_hv(sought);
    Txt s = OfSought(sought);
    if (s.at(0) == 0) return text;
    Txt t = Of16(text, insens);
    long i = FindUnits(s, t, insens);
    // t.w already stands past a skipped U+FEFF, so adding the index gives the right place in the
    // caller's buffer.
    return i < 0 ? nullptr : t.w + i;
}

const char* FindSubstr_hv(const char* sought, const char* text) { return FindIn8(sought, text, false); }

const char16_t* FindSubstr_hv(const char* sought, const char16_t* text) { return FindIn16(sought, text, false); }

const char16_t* FindSubstr_hv(const char16_t* sought, const char16_t* text) {
    return FindIn16(sought, text, false);
}

const char* FindSubstrInsens_hv(const char* sought, const char* text) { return FindIn8(sought, text, true); }

const char16_t* FindSubstrInsens_hv(const char* sought, const char16_t* text) {
    return FindIn16(sought, text, true);
}

const char16_t* FindSubstrInsens_hv(const char16_t* sought, const char16_t* text) {
    return FindIn16(sought, text, true);
}

// The range is bounded by last, which is excluded, and needs no zero unit; only the sought text
// must end with one. An empty sought text is found at first.
template <class C>
static const C* FindInRange(const C* first, const C* last, const C* sought) {
    if (!first) return nullptr;
    size_t L = 0;
    while (sought[L]) ++L;
    if (L == 0) return first;
    // Comparing the remaining distance keeps p[k] inside the range: with 5 units and L = 3, only
    // the starts 0, 1 and 2 are tried.
    for (const C* p = first; last - p >= (ptrdiff_t)L; ++p) {
        if (*p != sought[0]) continue;
        size_t k = 1;
        while (k < L && p[k] == sought[k]) ++k;
        if (k == L) return p;
    }
    return nullptr;
}

const char* FindSubstrBE(const char* first, const char* last, const char* sought) {
    ASSERT_hv(sought);
    return FindInRange(first, last, sought);
}

const char16_t* FindSubstrBE(const char16_t* first, const char16_t* last, const char16_t* sought) {
    ASSERT_hv(sought);
    return FindInRange(first, last, sought);
}

const char* SearchText(const char* start, const char* end, const char* sought, bool ignoreCase,
                       bool wholeWord, bool spaceDelimited, bool backward) {
    const char* substr = sought;
    ASSERT_hv(substr);
    // The masks undo the sign extension of SearchRange and keep the arguments within what the
    // character functions accept.
    auto lower = [](unsigned c) { return (unsigned)Lower8(c & 0xFF); };
    auto isWord = [](unsigned c) { c &= 0xFF; return std::isalnum((int)c) || c == '_'; };
    auto isSpace = [](unsigned c) { return std::isspace((int)(c & 0xFF)) != 0; };
    return SearchRange(start, end, sought, std::strlen(sought), ignoreCase, wholeWord,
                       spaceDelimited, backward, lower, isWord, isSpace);
}

const char16_t* SearchText(const char16_t* start, const char16_t* end, const char16_t* sought,
                           bool ignoreCase, bool wholeWord, bool spaceDelimited, bool backward) {
    const char16_t* substr = sought;
    ASSERT_hv(substr);
    // Only the sought text loses its leading U+FEFF; one inside the searched range is compared
    // like any unit.
    if (*sought == 0xFEFF) ++sought;
    size_t L = 0;
    while (sought[L]) ++L;
    auto lower = [](unsigned c) { return (unsigned)LowerUnit16_hv((char16_t)c); };
    auto isWord = [](unsigned c) { return std::iswalnum((wint_t)c) || c == '_'; };
    auto isSpace = [](unsigned c) { return std::iswspace((wint_t)c) != 0; };
    return SearchRange(start, end, sought, L, ignoreCase, wholeWord, spaceDelimited, backward,
                       lower, isWord, isSpace);
}

// ---- Characters and counts -------------------------------------------------

int FindOneOfChars_hv(const char* text, const char* set) {
    const char *str = text, *chs = set;
    ASSERT_hv(str && chs);
    // strcspn returns the full length when nothing is found, and the character there is the NUL,
    // which the next line turns into -1.
    size_t i = std::strcspn(text, set);
    return text[i] ? (int)i : -1;
}

int FindOneOfCharsRev(const char* text, const char* set) {
    const char *str = text, *chs = set;
    ASSERT_hv(str && chs);
    // The index is tested before it is lowered, so the unsigned value does not wrap inside the
    // loop, and an empty text gives -1. Starting below the length also matters because strchr
    // would find the NUL in any set.
    for (size_t i = std::strlen(text); i-- > 0;)
        if (std::strchr(set, text[i])) return (int)i;
    return -1;
}

bool ContainsAnyCharFrom_hv(const char* text, const char* set) {
    const char *str = text, *chs = set;
    ASSERT_hv(str && chs);
    return text[std::strcspn(text, set)] != 0;
}

// Without a space the result points at the terminating NUL rather than being null.
const char* FindFirstSpaceInStr_hv(const char* text) {
    ASSERT_hv(text);
    while (*text && !std::isspace((unsigned char)*text)) ++text;
    return text;
}

const char* FindNextQuote(const char* p, const char* end) {
    while (p < end) {
        // A backslash is passed together with the character after it, so an escaped quote does not
        // count: in a\"b" the quote at index 4 is found, not the one at 2. A result that is not
        // below end means there was none.
        if (*p == '\\') p += 2;
        else if (*p == '"') return p;
        else ++p;
    }
    return p;
}

int CountOccurrencesChar_hv(const char* text, char c) {
    if (!text) return 0;
    int n = 0;
    // The terminating NUL is not counted, so asking for '\0' gives 0.
    for (; *text; ++text) if (*text == c) ++n;
    return n;
}

// A length of -1 means up to the NUL; with explicit lengths, zero bytes are data like any other.
int CountOccurrences_hv(const char* sought, int soughtLen, const char* text, int textLen) {
    const char *str = text, *substr = sought;
    ASSERT_hv(str && substr);
    if (soughtLen == -1) soughtLen = (int)std::strlen(sought);
    if (textLen == -1) textLen = (int)std::strlen(text);
    int len_substr = soughtLen;
    // A length of zero would match without moving i forward, and the loop below would not end.
    ASSERT_hv(len_substr >= 1);
    int n = 0;
    for (int i = 0; i + soughtLen <= textLen;) {
        if (text[i] == sought[0] && std::memcmp(text + i, sought, (size_t)soughtLen) == 0) {
            ++n;
            // Continues behind the match, so occurrences do not overlap: "aa" occurs twice in
            // "aaaa" and once in "aaa".
            i += soughtLen;
        } else {
            ++i;
        }
    }
    return n;
}

// ---- Tests -----------------------------------------------------------------

static bool UnitsWhitespaceOnly(const Txt& t) {
    for (size_t i = 0;; ++i) {
        unsigned u = t.at(i);
        if (u == 0) return true;
        if (u == 0xFEFF) continue;
        // Units above 127 are refused before isspace sees them, both because its argument must fit
        // an unsigned char and so that wide blanks such as 0x00A0 do not count as whitespace.
        if (u > 127 || !std::isspace((int)u)) return false;
    }
}

bool IsWhitespaceOnly_hv(const char* text) {
    Txt t = Of8(text);
    // Null counts as whitespace only, and so does an empty text.
    if (t.null()) return true;
    if (t.mode == Txt::MARKED) return UnitsWhitespaceOnly(t);
    for (const unsigned char* p = t.b; *p; ++p)
        if (!std::isspace(*p)) return false;
    return true;
}

bool IsWhitespaceOnly_hv(const char16_t* text) {
    Txt t = Of16(text, false);
    return t.null() || UnitsWhitespaceOnly(t);
}

static bool UnitsHaveNonPrinting(const Txt& t) {
    for (size_t i = 0;; ++i) {
        unsigned u = t.at(i);
        if (u == 0) return false;
        // Units from 128 up pass as printing here, while the 8-bit test in HasNonPrintingChar_hv
        // reports bytes above 126. Tabs and line ends are reported by both.
        if (u < 32 || u == 127) return true;
    }
}

bool HasNonPrintingChar_hv(const char* text) {
    Txt t = Of8(text);
    if (t.null()) return false;
    if (t.mode == Txt::MARKED) return UnitsHaveNonPrinting(t);
    for (const unsigned char* p = t.b; *p; ++p)
        if (*p < 32 || *p > 126) return true;
    return false;
}

bool HasNonPrintingChar_hv(const char16_t* text) {
    Txt t = Of16(text, false);
    return !t.null() && UnitsHaveNonPrinting(t);
}

// Reads at most n units, so a long text is not scanned to its end. "abc" is not shorter than 3,
// but is shorter than 4, where index 3 holds the zero. Marked texts are measured in units, not
// bytes.
static bool UnitsShorterThan(const Txt& t, int n) {
    if (t.null()) return n > 0;
    for (int i = 0; i < n; ++i)
        if (t.at((size_t)i) == 0) return true;
    return false;
}

bool IsStrShorterThan_hv(const char* text, int n) { return UnitsShorterThan(Of8(text), n); }
bool IsStrShorterThan_hv(const char16_t* text, int n) { return UnitsShorterThan(Of16(text, false), n); }

// Tests for the absence of capitals, so an empty text or one of digits alone passes.
bool IsLowerCase_hv(const char* text) {
    const char* str = text;
    ASSERT_hv(str);
    Txt t = Of8(text);
    if (t.mode == Txt::MARKED) {
        for (size_t i = 0; t.at(i); ++i)
            if (std::iswupper((wint_t)t.at(i))) return false;
        return true;
    }
    for (const unsigned char* p = t.b; *p; ++p)
        if (std::isupper(*p)) return false;
    return true;
}

bool IsLowerCase_hv(const char16_t* text) {
    const char16_t* str = text;
    ASSERT_hv(str);
    for (; *text; ++text)
        if (std::iswupper((wint_t)*text)) return false;
    return true;
}

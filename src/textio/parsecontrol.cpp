// Character classes, parse controls and XML character references.
#include "textio/parsecontrol.h"

#include <climits>
#include <cstring>

#include "core/errors.h"
#include "foundation/strin.h"

// All zero until InitParser_hv(true) fills it. InitParser_hv(false) leaves the entries in place.
char MatchingCloseChar[256];

// Parallel to AmpCodeChars: a name and its character share an index, so both arrays must change
// together. Names stand without '&' and ';', as ConvertAmps compares them.
const char* const AmpCodes[NUM_AMP_CODES] = {"apos", "quot", "amp", "lt", "gt", "nbsp"};
const char AmpCodeChars[NUM_AMP_CODES] = {'\'', '"', '&', '<', '>', (char)0xA0};

CharProps_hv* BasicCharProps = nullptr;
CharProps_hv* ListCharProps = nullptr;
CharProps_hv* eqnCharProps = nullptr;
CharProps_hv* kbcCharProps = nullptr;
ParseControl* EqnParseControl = nullptr;
ParseControl* KBCParseControl = nullptr;

static const char WhiteChars[] = " \t\r\n\v\f";

void AddCharProp_hv(CharProps_hv* table, const char* chars, uint16_t bits) {
    ASSERT_hv(table && chars);
    // The unsigned cast keeps bytes from 0x80 up from becoming negative indexes. The loop stops at
    // the NUL, so entry 0 can't be set this way; the table makers set it directly.
    for (const char* c = chars; *c; ++c) table[(unsigned char)*c] |= bits;
}

void SetCharProp_hv(CharProps_hv* table, const char* chars, uint16_t bits) {
    ASSERT_hv(table && chars);
    // Entry 0 is cleared too, so passing END_CHAR_PROP would take the end mark off the NUL, and
    // `chars` can't put it back.
    for (int i = 0; i < NUM_CHAR_PROPS; ++i) table[i] &= (uint16_t)~bits;
    AddCharProp_hv(table, chars, bits);
}

CharProps_hv* MakeStdCharProps_hv() {
    // The trailing () zeroes the entries, which the |= steps rely on.
    CharProps_hv* t = new CharProps_hv[NUM_CHAR_PROPS]();
    t[0] = END_CHAR_PROP;
    t[(unsigned char)'"'] |= QUOTE_CHAR_PROP;
    AddCharProp_hv(t, WhiteChars, WHITE_CHAR_PROP);
    return t;
}

CharProps_hv* MakeXMLCharProps() {
    CharProps_hv* t = new CharProps_hv[NUM_CHAR_PROPS]();
    t[0] = END_CHAR_PROP;
    AddCharProp_hv(t, "\"'", QUOTE_CHAR_PROP);
    AddCharProp_hv(t, WhiteChars, WHITE_CHAR_PROP);
    // Classes add up: '"' ends as quote and punctuation (4 | 16 = 20), '<' as punctuation and, by
    // the next call, comment opener (16 | 32 = 48).
    AddCharProp_hv(t, "\"'<>&()[]?!/=#", PUNC_CHAR_PROP);
    AddCharProp_hv(t, "</", COMMENT_CHAR_PROP);
    return t;
}

ParseControl SlashCommentControl(const CharProps_hv* classes, int listStrictness) {
    ParseControl control;
    // Only the pointer is copied, so the table must outlive every control made from it.
    control.classes = classes;
    control.lineComment[0] = '/';
    control.lineComment[1] = '/';
    control.listStrictness = listStrictness;
    control.boolLeniency = 1;
    return control;
}

const ParseControl& NetParseControl_bn() {
    // Built once, on the first call, and independent of InitParser_hv, which neither makes nor
    // frees it. It must stay ahead of `control`, whose initializer reads it.
    static CharProps_hv* classes = [] {
        CharProps_hv* t = MakeStdCharProps_hv();
        AddCharProp_hv(t, "(){}=,;:|\"", PUNC_CHAR_PROP);
        AddCharProp_hv(t, "/", COMMENT_CHAR_PROP);
        return t;
    }();
    static ParseControl control = [] {
        ParseControl c = SlashCommentControl(classes, 1);
        c.boolLeniency = 1;
        return c;
    }();
    return control;
}

// A new shared control of that kind; its table (made into `classes`) has the
// standard classes, `punctuation`, and '/' as a comment opener.
static ParseControl* NewSlashCommentControl(CharProps_hv*& classes, const char* punctuation, int listStrictness) {
    // Stored through the reference because the control doesn't own its table; InitParser_hv needs
    // the pointer to free it.
    classes = MakeStdCharProps_hv();
    AddCharProp_hv(classes, punctuation, PUNC_CHAR_PROP);
    AddCharProp_hv(classes, "/", COMMENT_CHAR_PROP);
    return new ParseControl(SlashCommentControl(classes, listStrictness));
}

void InitParser_hv(bool start) {
    if (start) {
        // BasicCharProps doubles as the built flag, so a repeated start neither leaks nor replaces
        // tables in use.
        if (BasicCharProps) return;    // already built
        // Characters without a partner close themselves, so a list opened by '|' also ends at '|'.
        for (int i = 0; i < 256; ++i) MatchingCloseChar[i] = (char)i;
        MatchingCloseChar[(unsigned char)'('] = ')';
        MatchingCloseChar[(unsigned char)'['] = ']';
        MatchingCloseChar[(unsigned char)'{'] = '}';
        MatchingCloseChar[(unsigned char)'<'] = '>';
        MatchingCloseChar[(unsigned char)'>'] = '<';

        BasicCharProps = MakeStdCharProps_hv();

        ListCharProps = MakeStdCharProps_hv();
        AddCharProp_hv(ListCharProps, "\"(),", PUNC_CHAR_PROP);

        EqnParseControl = NewSlashCommentControl(eqnCharProps, "`-=[]\\;',./~!@#$%^&*()+{}|:\"<>?", 1);
        KBCParseControl = NewSlashCommentControl(kbcCharProps, "\"(){}[]=,;:|", 2);
    } else {
        // Deleting null does nothing, so a stop without a start is harmless. Nulling the pointers
        // afterwards lets a later start build everything again.
        delete EqnParseControl;
        delete KBCParseControl;
        EqnParseControl = KBCParseControl = nullptr;
        delete[] BasicCharProps;
        delete[] ListCharProps;
        delete[] eqnCharProps;
        delete[] kbcCharProps;
        BasicCharProps = ListCharProps = eqnCharProps = kbcCharProps = nullptr;
    }
}

// Writes the UTF-8 bytes of code point `cp` (1 to 0x10FFFF, not a surrogate).
static int PutUtf8(char* out, long cp) {
    if (cp < 0x80) { out[0] = (char)cp; return 1; }
    if (cp < 0x800) {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        // For example 0x20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (cp >> 18));
    out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

// One pass with a read index r and a write index w over the same buffer; w never passes r, so
// unread text isn't overwritten. Output isn't scanned again: "&amp;lt;" becomes "&lt;", not "<".
rept_hv* ConvertAmps(strin_hv& text) {
    int n = text.num();
    if (n == 0) return nullptr;
    char* s = text.start;
    if (!memchr(s, '&', (size_t)n)) return nullptr;
    rept_hv* rept = nullptr;
    int r = 0, w = 0;
    while (r < n) {
        char c = s[r];
        if (c != '&') {
            s[w++] = s[r++];
            continue;
        }
        if (r + 1 < n && s[r + 1] == '#') {
            // Decimal reference: optional sign, digits, then ';'.
            int k = r + 2;
            bool neg = false;
            // The sign is read so that "&#-5;" is reported below as a bad reference instead of
            // passing as plain text.
            if (k < n && (s[k] == '+' || s[k] == '-')) neg = s[k++] == '-';
            int digits = k;
            long long value = 0;
            bool overflow = false;
            while (k < n && s[k] >= '0' && s[k] <= '9') {
                value = value * 10 + (s[k] - '0');
                // Clamping keeps `value` within long long however many digits follow; the flag
                // remembers that the number was too large.
                if (value > INT_MAX) { overflow = true; value = INT_MAX; }
                ++k;
            }
            // Without a digit or the closing ';', as in "&#;", "&#12x" or "&#x41;", the text is
            // copied unchanged and no report is made.
            if (k > digits && k < n && s[k] == ';') {
                long cp = neg ? -(long)value : (long)value;
                if (overflow || cp <= 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    // Leave the reference as it stands and report the first one.
                    if (!rept)
                        rept = newerrwait_hv(-4163, "character reference '%.*s' is not allowed",
                                             k - r + 1 > 40 ? 40 : k - r + 1, s + r);
                    // Copying just the '&' is enough: the rest of the reference holds no other '&'
                    // and follows as ordinary characters.
                    s[w++] = s[r++];
                    continue;
                }
                // Bytes 1 to 255 stand for themselves; larger code points are
                // written as UTF-8.  Either is shorter than the reference.
                if (cp <= 0xFF) s[w++] = (char)cp;
                else w += PutUtf8(s + w, cp);
                r = k + 1;
                continue;
            }
            s[w++] = s[r++];
            continue;
        }
        // Named entity: the name runs to the next ';' or the end.
        int k = r + 1;
        while (k < n && s[k] != ';') ++k;
        // For "&amp;" at r = 0, k stops at 4 and len is 3.
        int len = k - (r + 1);
        int found = -1;
        // The whole name must match, case included, so "&AMP;" stays as it is. Comparing lengths
        // first keeps memcmp inside both strings.
        for (int i = 0; i < NUM_AMP_CODES; ++i)
            if ((int)strlen(AmpCodes[i]) == len && memcmp(AmpCodes[i], s + r + 1, (size_t)len) == 0) {
                found = i;
                break;
            }
        if (found < 0) {
            // Reading resumes right after this '&', not at k, so a stray one can't hide a later
            // entity: in "a & b &lt; c" the first name runs to " b &lt" and fails, yet "&lt;" is
            // still converted.
            s[w++] = s[r++];
            continue;
        }
        s[w++] = AmpCodeChars[found];
        // At the end of the text the ';' may be missing: "x &lt" becomes "x <".
        r = k < n ? k + 1 : n;
    }
    // Reached with or without a report, so valid references are converted even when another one
    // was refused.
    text.setLength(w);
    return rept;
}

// Legal and unique names.
#include "foundation/names.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/errors.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "foundation/strarray.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/strsearch.h"
#include "foundation/unicode.h"
#include "textio/Print.h"

char LegalCharMapping[256];

void InitLegalCharMapping_hv() {
    static std::once_flag built;
    std::call_once(built, [] {
        for (int c = 0; c < 256; ++c)
            LegalCharMapping[c] = (c < 128 && isalnum(c)) ? (char)c : '_';
        LegalCharMapping[(unsigned char)'<'] = 'L';
        LegalCharMapping[(unsigned char)'='] = 'E';
        LegalCharMapping[(unsigned char)'>'] = 'G';
        LegalCharMapping[(unsigned char)'"'] = 'Q';
        LegalCharMapping[(unsigned char)'\''] = 'Q';
        LegalCharMapping[(unsigned char)'.'] = 'o';
    });
}

static inline bool IsNameChar(unsigned char c) { return (c < 128 && isalnum(c)) || c == '_'; }
static inline bool IsNameStart(unsigned char c) { return (c < 128 && isalpha(c)) || c == '_'; }

// ---- Marked UTF-16 texts ---------------------------------------------------

static inline char16_t UnitAt(const char* text, size_t i) {
    char16_t u;
    memcpy(&u, text + 2 + 2 * i, 2);
    return u;
}

// Units after the marker and one leading byte-order mark.
static size_t FirstUnit(const char* text) { return text[2] && UnitAt(text, 0) == 0xFEFF ? 1 : 0; }

// The units before the zero unit (see Utf16UnitBytes_hv).
static size_t NumUnits(const char* text) {
    return Utf16UnitBytes_hv(text + 2 + 2 * FirstUnit(text), SIZE_MAX) / 2;
}

// Rewrites a marked text in place as 8-bit text: ASCII units stay, every
// other unit becomes `repl`.  The 8-bit text is never longer than the units.
static void MarkedToAscii(char* text, char repl) {
    size_t first = FirstUnit(text), n = NumUnits(text);
    for (size_t i = 0; i < n; ++i) {
        char16_t u = UnitAt(text, first + i);
        text[i] = u < 128 ? (char)u : repl;
    }
    text[n] = 0;
}

// ---- Making names legal ----------------------------------------------------

void ToLegalName_hv(strin_hv& name) {
    InitLegalCharMapping_hv();
    if (name.empty()) {
        name.addch('_');
        return;
    }
    if (name.num() > NAME_MAX_LEN) name.setLength(NAME_MAX_LEN);
    for (char* p = name.start; p < name.endText; ++p) *p = LegalCharMapping[(unsigned char)*p];
    if (isdigit((unsigned char)name.start[0])) name.start[0] = '_';
}

char* ToLegalName_hv(char* name) {
    ASSERT_hv(name && name != UNDEF_PTR);
    InitLegalCharMapping_hv();
    if (!*name) {
        char* fresh = new char[2];
        fresh[0] = '_';
        fresh[1] = 0;
        return fresh;
    }
    if (strnlen(name, NAME_MAX_LEN + 1) > (size_t)NAME_MAX_LEN) name[NAME_MAX_LEN] = 0;
    for (char* p = name; *p; ++p) *p = LegalCharMapping[(unsigned char)*p];
    if (isdigit((unsigned char)name[0])) name[0] = '_';
    return name;
}

char* ToLegalName1_hv(char* name, char fill) {
    ASSERT_hv(name && name != UNDEF_PTR);
    InitLegalCharMapping_hv();
    // Cutting first keeps the shift below within one character of the text.
    if (strnlen(name, NAME_MAX_LEN + 1) > (size_t)NAME_MAX_LEN) name[NAME_MAX_LEN] = 0;
    for (char* p = name; *p; ++p) *p = LegalCharMapping[(unsigned char)*p];
    if (!IsNameStart((unsigned char)name[0])) {
        size_t n = strlen(name);
        memmove(name + 1, name, n + 1);
        name[0] = fill;
        name[NAME_MAX_LEN] = 0;
    }
    return name;
}

// ---- Checking names --------------------------------------------------------

static void PutMesg(char* mesg, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void PutMesg(char* mesg, const char* format, ...) {
    if (!mesg) return;
    va_list args;
    va_start(args, format);
    Vsnprintf8_hv(mesg, LEGAL_NAME_MESG_LEN, format, args);
    va_end(args);
}

static void PutListMesg(char* mesg, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void PutListMesg(char* mesg, const char* format, ...) {
    if (!mesg) return;
    va_list args;
    va_start(args, format);
    Vsnprintf8_hv(mesg, LEGAL_NAMES_MESG_LEN, format, args);
    va_end(args);
}

static void IllegalCharMesg(char* mesg, const char* quoted, unsigned char c) {
    switch (c) {
    case ' ': PutMesg(mesg, "'%.30s' contains a space", quoted); break;
    case '\t': PutMesg(mesg, "'%.30s' contains a tab", quoted); break;
    case '\r': PutMesg(mesg, "'%.30s' contains a 'return' character", quoted); break;
    case '\n': PutMesg(mesg, "'%.30s' contains a 'new-line' character", quoted); break;
    default:
        if (c < 128 && isprint(c)) PutMesg(mesg, "'%.30s' contains the illegal character '%c'", quoted, c);
        else PutMesg(mesg, "'%.30s' contains an illegal character (ascii code %u)", quoted, (unsigned)c);
    }
}

// The checks of an 8-bit name of `len` bytes after the null and marker
// checks.  `quoted` is the text that messages quote (the name itself, or a
// copy).  With `scanAll` every character is examined (the message names the
// last illegal one); otherwise the scan stops at the first illegal one
// unless fixing.
static int Check8BitNameAs(char* name, size_t len, int flags, char* mesg, bool fix, bool scanAll,
                           const char* quoted) {
    int found = 0;
    if (flags & NAME_ILLEGAL_CHAR) {
        if (len == 0) {
            if (flags & NAME_EMPTY) {
                PutMesg(mesg, "is empty (contains no characters)");
                return NAME_EMPTY;
            }
            return 0;
        }
        for (size_t i = 0; i < len; ++i) {
            unsigned char c = (unsigned char)name[i];
            if (IsNameChar(c)) continue;
            bool last = i + 1 == len;
            if (c == '*' && last && !(flags & NAME_STAR_END)) continue;
            found |= NAME_ILLEGAL_CHAR;
            if (c == '*' && last) found |= NAME_STAR_END;
            IllegalCharMesg(mesg, quoted, c);
            if (fix) name[i] = '_';
            else if (!scanAll) break;
        }
    }
    if (len > (size_t)NAME_MAX_LEN && (flags & NAME_TOO_LONG)) {
        found |= NAME_TOO_LONG;
        PutMesg(mesg, "'%.31s...' is too long (%d characters, maximum is %d)", quoted, (int)len, NAME_MAX_LEN);
        if (fix) {
            name[NAME_MAX_LEN] = 0;
            len = NAME_MAX_LEN;
        }
    }
    if (len == 0) {
        if (flags & NAME_EMPTY) {
            PutMesg(mesg, "is empty (contains no characters)");
            found |= NAME_EMPTY;
        }
        return found;
    }
    if ((flags & NAME_NONALPHA_START) && !IsNameStart((unsigned char)name[0])) {
        if (!found) PutMesg(mesg, "'%.30s' starts with non-alphabetic character '%c'", quoted, name[0]);
        found |= NAME_NONALPHA_START;
        if (fix) name[0] = 'x';
    }
    return found;
}

// The same, the messages of a fix quoting the name as it was given.
static int Check8BitName(char* name, size_t len, int flags, char* mesg, bool fix, bool scanAll,
                         const char* quoted) {
    // A fix rewrites the name as it goes: messages quote it as it was given
    // (as far as they quote it), and say what it became.
    char given[NAME_MAX_LEN + 2];
    if (fix && mesg && quoted == name) {
        const size_t k = len < sizeof given - 1 ? len : sizeof given - 1;
        memcpy(given, name, k);
        given[k] = 0;
        quoted = given;
    }
    const int found = Check8BitNameAs(name, len, flags, mesg, fix, scanAll, quoted);
    // What a rewritten name became, when the message has room for it whole.
    if (fix && mesg && mesg[0] && (found & (NAME_ILLEGAL_CHAR | NAME_NONALPHA_START)) && name[0]) {
        char made[48];
        Snprintf8_hv(made, sizeof made, " (made '%.30s')", name);
        if (strlen(mesg) + strlen(made) < (size_t)LEGAL_NAME_MESG_LEN) strcat(mesg, made);
    }
    return found;
}

int CheckLegalName_hv(char* name, int flags, char* mesg, bool fix) {
    if (mesg) mesg[0] = 0;
    if (!name) {
        if (!(flags & NAME_MISSING)) return 0;
        PutMesg(mesg, "is missing");
        return NAME_MISSING;
    }
    if (name == UNDEF_PTR) {
        if (!(flags & NAME_UNDEFINED)) return 0;
        PutMesg(mesg, "is undefined");
        return NAME_UNDEFINED;
    }
    if (IsMarkedUtf16_hv(name)) {
        int found = 0;
        size_t first = FirstUnit(name), n = NumUnits(name);
        if (flags & NAME_ILLEGAL_CHAR) {
            found |= NAME_ILLEGAL_CHAR;
            size_t k = 0;
            while (k < n && UnitAt(name, first + k) < 128) ++k;
            if (k < n) {
                char ord[40];
                PutMesg(mesg, "contains a non-ascii character (%s char is U+%04X)",
                        GetOrdinalStr_0_Based_hv((int)k + 1, ord),
                        (unsigned)UnitAt(name, first + k));
            } else {
                PutMesg(mesg, "is in 16-bit form (only ascii names are allowed)");
            }
        }
        if ((flags & NAME_TOO_LONG) && n > (size_t)NAME_MAX_LEN) {
            found |= NAME_TOO_LONG;
            PutMesg(mesg, "is too long (%d characters, maximum is %d)", (int)n, NAME_MAX_LEN);
            if (fix) {
                // End the text after its 30th unit.
                memset(name + 2 + 2 * (first + NAME_MAX_LEN), 0, 2);
                n = NAME_MAX_LEN;
            }
        }
        if (fix && (found & NAME_ILLEGAL_CHAR)) {
            char16_t* units = new char16_t[n + 2];
            memcpy(units, name + 2 + 2 * first, 2 * n);
            units[n] = 0;
            char* ascii = new char[2 * n + 1];
            ToAsciiFromUnicodeApprox_hv(ascii, units);
            ascii[NAME_MAX_LEN < 2 * n ? NAME_MAX_LEN : 2 * n] = 0;   // at most 30 characters
            // The 8-bit text is at most 2 bytes per unit, within the marked text's room.
            strcpy(name, ascii);
            delete[] ascii;
            delete[] units;
        }
        return found;
    }
    return Check8BitName(name, strlen(name), flags, mesg, fix, false, name);
}

int CheckLegalName_hv(const char* name, int flags, char* mesg) {
    return CheckLegalName_hv(const_cast<char*>(name), flags, mesg, false);
}

int CheckLegalName_hv(const strin_hv& name, int flags, char* mesg) {
    if (mesg) mesg[0] = 0;
    int len = name.num();
    if (len >= 2 && IsMarkedUtf16_hv(name.start)) {
        int found = 0;
        size_t units = (size_t)(len - 2) / 2;
        size_t first = units > 0 && UnitAt(name.start, 0) == 0xFEFF ? 1 : 0;
        size_t count = units - first;
        if (flags & NAME_ILLEGAL_CHAR) {
            found |= NAME_ILLEGAL_CHAR;
            bool named = false;
            for (size_t i = first; i < units; ++i) {
                uint32_t u = UnitAt(name.start, i);
                if (u < 128) continue;
                if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
                    uint32_t lo = UnitAt(name.start, i + 1);
                    if (lo >= 0xDC00 && lo <= 0xDFFF) u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                }
                PutMesg(mesg, "contains invalid character U+%04X", (unsigned)u);
                named = true;
                break;
            }
            if (!named) PutMesg(mesg, "is in 16-bit form (only ascii names are allowed)");
        }
        if ((flags & NAME_TOO_LONG) && count > (size_t)NAME_MAX_LEN) {
            found |= NAME_TOO_LONG;
            PutMesg(mesg, "is too long (%d characters, maximum is %d)", (int)count, NAME_MAX_LEN);
        }
        return found;
    }
    char quoted[129];
    int q = len < 128 ? len : 128;
    if (q > 0) memcpy(quoted, name.start, (size_t)q);
    quoted[q > 0 ? q : 0] = 0;
    return Check8BitName(name.start, (size_t)(len > 0 ? len : 0), flags, mesg, false, true, quoted);
}

// Where searches for a fresh name stopped, by stem and starting number.
using UniqueSearches = std::unordered_map<std::string, long long>;
static char* UniqueAmong(const char* name, const std::unordered_set<std::string>& taken, UniqueSearches& searches);

int CheckLegalNames_hv(char** names, int n, int flags, char* mesg, bool fix) {
    if (mesg) mesg[0] = 0;
    if (!names) {
        if (!(flags & NAMES_MISSING)) return 0;
        PutListMesg(mesg, "names are missing");
        return NAMES_MISSING;
    }
    if ((void*)names == UNDEF_PTR) {
        if (!(flags & NAMES_UNDEFINED)) return 0;
        PutListMesg(mesg, "names are undefined");
        return NAMES_UNDEFINED;
    }
    int result = 0;
    char one[LEGAL_NAME_MESG_LEN];
    // The names before the current one, for finding repeats in one lookup
    // each, and where each search for a fresh name stopped: a long list of
    // one repeated name must not cost time growing with the cube of its length.
    std::unordered_set<std::string> before;
    UniqueSearches searches;
    for (int i = 0; i < n; ++i) {
        int found = CheckLegalName_hv(names[i], flags, one, fix);
        if (found && !result && mesg) {
            char ord[40];
            PutListMesg(mesg, "%s name %s", GetOrdinalStr_0_Based_hv(i + 1, ord), one);
        }
        if (fix && (found & NAME_EMPTY) && names[i] && names[i] != UNDEF_PTR) {
            delete[] names[i];
            names[i] = nullptr;
        }
        result |= found;
        if ((flags & NAME_REPEATED) && names[i] && names[i] != UNDEF_PTR) {
            if (before.count(names[i])) {
                const bool told = !result && mesg;
                if (told) PutListMesg(mesg, "name '%.30s' is repeated", names[i]);
                result |= NAME_REPEATED;
                if (fix) {
                    char* fresh = UniqueAmong(names[i], before, searches);
                    delete[] names[i];
                    names[i] = fresh;
                    char made[48];
                    Snprintf8_hv(made, sizeof made, " (made '%.30s')", fresh);
                    if (told && strlen(mesg) + strlen(made) < (size_t)LEGAL_NAMES_MESG_LEN) strcat(mesg, made);
                }
            }
            before.insert(names[i]);
        }
    }
    return result;
}

// ---- Unique names ----------------------------------------------------------

char* ToLegalUniqueName_hv(char* name, const char* const* existing, int n, char fill) {
    ASSERT_hv(name && name != UNDEF_PTR);
    // A 16-bit name is first made 8-bit, keeping its ASCII characters.
    if (IsMarkedUtf16_hv(name)) MarkedToAscii(name, '_');
    bool wasEmpty = name[0] == 0;
    ToLegalName1_hv(name, fill);
    if (!wasEmpty && (!existing || LookupStr_hv(name, existing, n) < 0)) return name;
    size_t len = strlen(name);
    size_t pos = len < 20 ? len : 20;
    for (int k = 0;; ++k) {
        Snprintf8_hv(name + pos, 12, "%d", k);
        if (!existing || LookupStr_hv(name, existing, n) < 0) return name;
    }
}

char* UniqueNames_hv::toLegalUnique(char* name, char fill) {
    ASSERT_hv(name && name != UNDEF_PTR);
    if (IsMarkedUtf16_hv(name)) MarkedToAscii(name, '_');
    bool wasEmpty = name[0] == 0;
    ToLegalName1_hv(name, fill);
    if (!wasEmpty && !has(name)) {
        add(name);
        return name;
    }
    size_t len = strlen(name);
    size_t pos = len < 20 ? len : 20;
    // Names are only ever added, so the numbers tried before from this stem
    // are all still taken.
    int& next = next_[std::string(name, pos)];
    for (int k = next;; ++k) {
        Snprintf8_hv(name + pos, 12, "%d", k);
        if (!has(name)) {
            next = k + 1;
            add(name);
            return name;
        }
    }
}

char** MakeLegalUniqueNames_hv(const char* const* names, int n, char fill) {
    if (!names) return nullptr;
    if (n < 0) n = 0;
    char** out = new char*[n > 0 ? n : 1]();
    UniqueNames_hv made;
    try {
        for (int i = 0; i < n; ++i) {
            char buf[72];
            memset(buf, 0, sizeof buf);
            const char* s = names[i];
            if (s && IsMarkedUtf16_hv(s)) {
                // The marker and at most 29 units.
                size_t k = Utf16UnitBytes_hv(s + 2, 2 * 29) / 2;
                memcpy(buf, s, 2 + 2 * k);
            } else if (s) {
                size_t k = strnlen(s, NAME_MAX_LEN);
                memcpy(buf, s, k);
            }
            made.toLegalUnique(buf, fill);
            out[i] = DupStr_hv(buf);
        }
    } catch (...) {
        FreeArrStrings_hv(out, n);
        throw;
    }
    return out;
}

// The 8-bit form of `text`: itself, or a copy in `holder` of a 16-bit text
// with its non-ASCII characters as '_'.
static const char* As8Bit(const char* text, char*& holder) {
    holder = nullptr;
    if (!IsMarkedUtf16_hv(text)) return text;
    size_t n = NumUnits(text);
    const size_t bytes = 2 + 2 * (FirstUnit(text) + n);
    holder = new char[bytes + 2];
    memcpy(holder, text, bytes);
    holder[bytes] = holder[bytes + 1] = 0;
    MarkedToAscii(holder, '_');
    return holder;
}

static int64_t UniqueNameCounter = 0;

char* MakeUniqueName_hv(const char* text, int length) {
    ASSERT_hv(text);
    char* holder;
    const char* s = As8Bit(text, holder);
    int64_t value = IncrAtomic(UniqueNameCounter, 1);
    char num[24];
    int k = Snprintf8_hv(num, sizeof num, "%lld", (long long)value);
    int keep = length < NAME_MAX_LEN - k ? length : NAME_MAX_LEN - k;
    if (keep < 0) keep = 0;
    size_t avail = strnlen(s, (size_t)keep);
    char* out = new char[avail + (size_t)k + 1];
    memcpy(out, s, avail);
    memcpy(out + avail, num, (size_t)k + 1);
    delete[] holder;
    return out;
}

// The stem that the names made unique from `name` keep (its 8-bit form up to
// a trailing number, at most 19 characters) in `work`, and the number they
// count on from.
static long long UniqueStem(const char* name, strin_hv& work) {
    char* holder;
    const char* s = As8Bit(name, holder);
    size_t len = strlen(s);
    int posn = (int)len;
    long long number = 0;
    if (len > 0) {
        long value = GetNumAtStrEnd_hv(s, &posn);
        // A run of digits too long for an int is part of the text.
        if (value < 0 || len - (size_t)posn > 9) posn = (int)len;
        else number = value;
    }
    size_t base = (size_t)posn;
    if (base >= 20) base = 19;
    work.clear();
    work.add(s, (int)base);
    delete[] holder;
    return number;
}

// As MakeUniqueName_hv, among the texts of `taken`.  Texts are only ever
// added to `taken`, so a later search from the same stem and number goes on
// where the previous one stopped (kept in `searches`).
static char* UniqueAmong(const char* name, const std::unordered_set<std::string>& taken, UniqueSearches& searches) {
    ASSERT_hv(name);
    strin_hv work;
    const long long number = UniqueStem(name, work);
    const int base = work.num();
    long long& next = searches[std::string(work.data() ? work.data() : "", (size_t)base) + '/' + std::to_string(number)];
    for (long long k = next > number ? next : number + 1;; ++k) {
        work.setLength(base);
        work.printf("%lld", k);
        if (!taken.count(work.getCStr())) {
            next = k;
            return work.giveCStr();
        }
    }
}

char* MakeUniqueName_hv(const char* name, const char* const* names, int n) {
    ASSERT_hv(name);
    strin_hv work;
    const long long number = UniqueStem(name, work);
    const int base = work.num();
    int start = 0;
    for (long long k = number + 1;; ++k) {
        work.setLength(base);
        work.printf("%lld", k);
        const char* candidate = work.getCStr();
        int found = names && n > 0 ? LookupStr_hv(candidate, names, n, start) : -1;
        if (found < 0) return work.giveCStr();
        start = found;
    }
}

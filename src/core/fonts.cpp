// Fonts, text measures and colours without a window system, and the start-up
// hook of the platform face.  Measures come from built-in Arial metrics, so
// a text has the same size on every machine.
#include "core/fonts.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/env.h"
#include "core/errors.h"
#include "core/typed.h"
#include "foundation/strin.h"
#include "textio/stream.h"

// ---- Tables ------------------------------------------------------------------

const int ArialDimns[13][4] = {
    {5, 1, 0, 13},  {6, 1, 0, 19},  {8, 2, 0, 21},  {9, 3, 0, 24},  {11, 3, 0, 29},
    {12, 3, 0, 32}, {13, 3, 0, 35}, {14, 3, 0, 40}, {15, 3, 1, 43}, {15, 4, 1, 45},
    {18, 4, 1, 51}, {19, 4, 1, 53}, {19, 5, 1, 56},
};

// Indexed by unsigned byte value. Width20Bytes looks up every byte here, Width20Utf16 only units
// below 128, and ScaleWidth turns the sums from size 20 into the font's size.
const unsigned char Arial20Widths[256] = {
    20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
    20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
    8, 8, 10, 15, 15, 24, 18, 5, 9, 9, 11, 16, 8, 9, 8, 8,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 8, 8, 16, 16, 16, 15,
    27, 18, 18, 20, 20, 18, 17, 21, 19, 8, 13, 18, 15, 23, 19, 21,
    17, 21, 20, 18, 16, 19, 17, 28, 17, 18, 17, 8, 8, 8, 12, 15,
    9, 15, 15, 14, 15, 15, 7, 15, 15, 6, 6, 14, 6, 22, 15, 15,
    15, 15, 9, 14, 8, 15, 13, 19, 12, 14, 13, 9, 6, 9, 16, 20,
    15, 0, 6, 15, 9, 27, 15, 15, 9, 29, 18, 9, 27, 0, 17, 0,
    0, 6, 6, 9, 9, 9, 15, 27, 8, 27, 14, 9, 25, 0, 13, 18,
    8, 8, 15, 15, 15, 15, 6, 15, 9, 20, 10, 15, 16, 9, 20, 15,
    11, 15, 9, 9, 9, 16, 15, 9, 9, 9, 10, 15, 23, 23, 23, 17,
    18, 18, 18, 18, 18, 18, 27, 20, 18, 18, 18, 18, 8, 8, 8, 8,
    20, 19, 21, 21, 21, 21, 21, 16, 21, 19, 19, 19, 19, 18, 18, 17,
    15, 15, 15, 15, 15, 15, 24, 14, 15, 15, 15, 15, 6, 6, 6, 6,
    15, 15, 15, 15, 15, 15, 15, 15, 17, 15, 15, 15, 15, 14, 15, 14,
};

// Both stay null until InitGraphics_fc_hv(true) runs and become null again at the close, so users
// must allow for null, as FontDimnsOf_fc does.
fontobjv* Arial10Font_fc = nullptr;
fontobjv* PointCharFont_fc = nullptr;

// ---- Font names, sizes and styles---------------------------------------------------

static bool IsUtf16Name(const char* s) {
    // The second byte is read only when the first one matched, so an empty text is not read past
    // its terminator.
    return (unsigned char)s[0] == 0xFF && (unsigned char)s[1] == 0xFE;
}

// Bytes of a name in its 32-byte field, without the terminator.
static int NameBytes(const char* name) {
    if (IsUtf16Name(name)) {
        // Counts the mark and then whole 16-bit units up to a zero unit or the end of the field,
        // so the result is even and at most 32.
        int n = 2;
        while (n + 1 < 32 && (name[n] || name[n + 1])) n += 2;
        return n;
    }
    int n = 0;
    while (n < 31 && name[n]) ++n;
    return n;
}

FontSpec_hv::FontSpec_hv() : size(10), style(0) {
    // Clearing the whole field supplies the terminator, since the copy below brings only the five
    // letters.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "Arial", 5);
}

FontSpec_hv::FontSpec_hv(const FontSpec_hv& other) : size(other.size), style(other.style) {
    std::memcpy(name, other.name, sizeof name);
}

FontSpec_hv& FontSpec_hv::operator=(const FontSpec_hv& other) {
    if (this != &other) {
        std::memcpy(name, other.name, sizeof name);
        size = other.size;
        style = other.style;
    }
    return *this;
}

// The field is cleared before the copy, which ends the new name and leaves an empty one for null.
// For the same reason `text` must not point into this object's own name.
void FontSpec_hv::setName(const char* text) {
    std::memset(name, 0, sizeof name);
    if (!text) return;
    if (IsUtf16Name(text)) {
        // The mark, then whole 16-bit characters while a 16-bit terminator
        // still fits; a surrogate pair is never split.
        int n = 2;
        const unsigned char* t = (const unsigned char*)text;
        while (t[n] || t[n + 1]) {
            unsigned u = t[n] | (t[n + 1] << 8);
            int need = (u >= 0xD800 && u <= 0xDBFF) ? 4 : 2;
            // The extra 2 keeps room for the 16-bit terminator. At n = 28 a single unit still fits
            // (28 + 2 + 2 = 32), at n = 30 nothing does, so a name holds at most 30 bytes with its
            // mark.
            if (n + need + 2 > (int)sizeof name) break;
            // A high surrogate right before the terminator is dropped; taking 4 bytes for it would
            // carry the scan past the end of the text.
            if (need == 4 && !(t[n + 2] || t[n + 3])) break;
            n += need;
        }
        std::memcpy(name, text, (size_t)n);
        return;
    }
    size_t n = std::strlen(text);
    // The cut is made by bytes, at 31, so the last byte of the cleared field stays zero.
    if (n > sizeof name - 1) n = sizeof name - 1;
    std::memcpy(name, text, n);
}

// Names match exactly, case included, and any other name is left alone. None of the replacements
// is itself a name that gets translated, so running this twice changes nothing more.
void TranslateFontName(FontSpec_hv& desc) {
    if (std::strcmp(desc.name, "Times") == 0) desc.setName("Times New Roman");
    else if (std::strcmp(desc.name, "Geneva") == 0) desc.setName("Arial");
    else if (std::strcmp(desc.name, "Courier") == 0 || std::strcmp(desc.name, "Monaco") == 0)
        desc.setName("Courier New");
}

bool EqualFontSpecs_fc(const FontSpec_hv& a, const FontSpec_hv& b) {
    // Only the bytes in use are compared, so whatever lies behind the terminator cannot make two
    // equal names differ.
    int n = NameBytes(a.name);
    return n == NameBytes(b.name) && std::memcmp(a.name, b.name, (size_t)n) == 0 && a.size == b.size &&
           a.style == b.style;
}

// ---- Font objects ----------------------------------------------------------------

static bool IsPermanentFont(const fontobjv* font) { return (font->tag & PERMANENT_TAG_BIT_hv) != 0; }

bool IsFontObj_fc(const void* obj) { return IsOfType(obj, FONT_TYPE); }

// The order matters: the given spec is the base, name and size override it, and translation comes
// last so that it sees the final name. A null name or a size of 0 or less keeps what `desc`
// already holds.
static void BuildSpec(FontSpec_hv& desc, const char* name, int size, const FontSpec_hv* given) {
    if (given) desc = *given;
    if (name) desc.setName(name);
    if (size > 0) desc.size = size;
    TranslateFontName(desc);
}

fontobjv* NewFont_fc(const char* name, int size, const FontSpec_hv* desc) {
    // The constructor of the spec fills in Arial, 10, plain, which is what remains when the
    // arguments give nothing. The tag has no initial value and must be set by hand.
    fontobjv* font = new fontobjv;
    font->tag = FONT_TAG;
    BuildSpec(font->desc, name, size, desc);
    return font;
}

fontobjv* NewFont(const char* name, int size, const FontSpec_hv* desc, vect_hv<fontobjv*>& cache) {
    // The wanted spec is completed and translated before the search, so a request for "Geneva"
    // finds a cached "Arial" of the same size and style. The font returned may be shared with
    // earlier callers and belongs to the cache.
    FontSpec_hv want;
    BuildSpec(want, name, size, desc);
    for (int i = 0; i < cache.num(); ++i)
        if (cache[i] && EqualFontSpecs_fc(cache[i]->desc, want)) return cache[i];
    fontobjv* font = NewFont_fc(nullptr, 0, &want);
    try {
        cache.add(font);
    } catch (...) {
        // The cache did not take the font, so nobody else owns it; it is freed before the error
        // goes on.
        delete font;
        throw;
    }
    return font;
}

fontobjv* DupFont_fc(const fontobjv* font) {
    // A permanent font is handed out itself, not copied. The caller may still pass the result to
    // FreeFont_fc, which leaves permanent fonts alone.
    if (!font || IsPermanentFont(font)) return const_cast<fontobjv*>(font);
    fontobjv* copy = new fontobjv;
    copy->tag = font->tag;
    copy->desc = font->desc;
    return copy;
}

void FreeFont_fc(fontobjv* font) {
    if (!font) return;
    // Anything that is not a font is refused rather than freed as one.
    if (!IsFontObj_fc(font)) FailAssert_hv("IF (fo, IsOfType (fo, FONT_TYPE))", __FILE__, __LINE__);
    if (IsPermanentFont(font)) return;
    font->tag = DELETED_TAG_hv;
    delete font;
}

void FreeFontXXX_fc(fontobjv* font) {
    if (!font) return;
    // Without clearing the bit, FreeFont_fc would return early and keep the font. Since DupFont_fc
    // hands out the same pointer, no user of a permanent font may be left when this is called.
    font->tag &= (uint16_t)~PERMANENT_TAG_BIT_hv;
    FreeFont_fc(font);
}

void PrintFontSpecToString_fc(const fontobjv* font, strin_hv& out) {
    // The conditional yields a temporary in both cases, and the reference keeps it alive to the
    // end of the function. A null font prints as Arial, size 10; the style is not part of the
    // text.
    const FontSpec_hv& desc = font ? font->desc : FontSpec_hv();
    out.add("font {shape= \"");
    out.add(desc.name);     // a marked UTF-16 name is appended as UTF-8
    out.add("\"; size= ");
    out.add(desc.size);
    out.add(";}");
}

// ---- Measures --------------------------------------------------------------------

static int32_t ClipToInt32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

void FontDimnsOf_fc(Gra_hv*, FontDimns_hv& dimns, const fontobjv* font) {
    // Without a font the metrics are those of the size 10 row of ArialDimns, matching ScaleWidth,
    // which also takes null as size 10.
    if (!font) {
        dimns.ascent = 13 << 16;
        dimns.descent = 3 << 16;
        dimns.leading = 0;
        dimns.width = 35 << 16;
        return;
    }
    int size = font->desc.size;
    // Sizes outside 4 to 16 use the nearest end row, scaled in proportion below. Size 32 takes row
    // 16 and doubles it, so an ascent of 19 pixels becomes 38; size 2 halves row 4, giving 2.5
    // pixels.
    int row = size < 4 ? 4 : size > 16 ? 16 : size;
    const int* r = ArialDimns[row - 4];
    int64_t v[4];
    for (int i = 0; i < 4; ++i) {
        // Shifting to 16.16 in 64 bits before scaling keeps fractions of a pixel and leaves room
        // for large sizes, which are clipped to 32 bits only at the end.
        v[i] = (int64_t)r[i] << 16;
        if (size < 4) v[i] = v[i] * size / 4;
        else if (size > 16) v[i] = v[i] * size / 16;
    }
    dimns.ascent = ClipToInt32(v[0]);
    dimns.descent = ClipToInt32(v[1]);
    dimns.leading = ClipToInt32(v[2]);
    dimns.width = ClipToInt32(v[3]);
}

void GetFontDimns_fc(Gra_hv* gra, FontDimns_hv& dimns) {
    // Before start-up and after the close Arial10Font_fc is null too, and FontDimnsOf_fc then
    // answers with its fixed size 10 values.
    FontDimnsOf_fc(gra, dimns, gra && gra->font ? gra->font : Arial10Font_fc);
}

int StringWidth_fc(Gra_hv*, const char* text, int n) {
    if (!text) return 0;
    // Any n other than -1 is used as given, without a check against the length of the text.
    if (n == -1) n = (int)std::strlen(text);
    return n * 8;
}

int StringWidth_fc(Gra_hv*, const char16_t* text, int n) {
    if (!text) return 0;
    // The byte order mark is not counted, and a given n refers to the units after it.
    if (text[0] == 0xFEFF) ++text;
    if (n == -1) {
        n = 0;
        while (text[n]) ++n;
    }
    return n * 8;
}

// The inverse of the 8 pixels per character in StringWidth_fc, rounded down: a width of 20 fits 2
// characters.
int NumCharsFit_fc_hv(Gra_hv*, const char*, int width) { return width / 8; }

// A run of UTF-16 units, read from an aligned 16-bit text or from the bytes
// after the 0xFF 0xFE mark of an 8-bit text (which need not be aligned).
namespace {
// Exactly one of the two pointers is set by the user of this type. There is no length, so callers
// must stop at the zero unit; the byte form is read low byte first.
struct Units16 {
    const char16_t* wide = nullptr;
    const unsigned char* bytes = nullptr;
    unsigned at(long i) const {
        if (wide) return wide[i];
        return bytes[2 * i] | (bytes[2 * i + 1] << 8);
    }
};
}  // namespace

// Sum of the size-20 widths of `len` units from index `start`.
static int64_t Width20Utf16(const Units16& t, long start, long len) {
    int64_t sum = 0;
    for (long i = 0; i < len; ++i) {
        unsigned u = t.at(start + i);
        // A pair is recognised only when both halves lie within the run. A surrogate alone, or one
        // cut off by the length, counts 15 like any other unit from 128 up.
        if (u < 128) {
            sum += Arial20Widths[u];
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < len && t.at(start + i + 1) >= 0xDC00 &&
                   t.at(start + i + 1) <= 0xDFFF) {
            sum += 22;      // a surrogate pair counts once
            ++i;
        } else {
            sum += 15;
        }
    }
    return sum;
}

// Index of the first unit after a leading U+FEFF.
static long SkipBom(const Units16& t) { return t.at(0) == 0xFEFF ? 1 : 0; }

static int64_t Width20Utf16Text(const Units16& t, int n) {
    // The limit n counts 16-bit units after the mark, not characters, and a negative n measures up
    // to the terminator.
    long start = SkipBom(t);
    long len = 0;
    while (t.at(start + len) && (n < 0 || len < n)) ++len;
    return Width20Utf16(t, start, len);
}

// Sum of the size-20 widths of `len` bytes of 8-bit text.
static int64_t Width20Bytes(const char* text, size_t len) {
    int64_t sum = 0;
    // The cast matters where char is signed: bytes above 127 would otherwise give a negative
    // index.
    for (size_t i = 0; i < len; ++i) sum += Arial20Widths[(unsigned char)text[i]];
    return sum;
}

static int ScaleWidth(int64_t sum20, const fontobjv* font) {
    int size = font ? font->desc.size : 10;
    // The sum is scaled once rather than per character, so rounding down does not add up: two
    // widths of 15 at size 10 give 30 * 10 / 20 = 15, not 7 + 7.
    return ClipToInt32(sum20 * size / 20);
}

int StringWidthFont_fc(Gra_hv*, const char16_t* text, const fontobjv* font, int n) {
    if (!text) return 0;
    Units16 t;
    t.wide = text;
    return ScaleWidth(Width20Utf16Text(t, n), font);
}

int StringWidthFont_fc(Gra_hv*, const char* text, const fontobjv* font, int n) {
    if (!text) {
        try {
            // FailAssert_hv does not return but throws. The exception is dropped here so that a
            // null text still gets an answer, width 0; the 16-bit version gives 0 without raising
            // anything.
            FailAssert_hv("str", __FILE__, __LINE__);
        } catch (...) {
        }
        return 0;
    }
    if (IsUtf16Name(text)) {
        Units16 t;
        t.bytes = (const unsigned char*)text + 2;
        return ScaleWidth(Width20Utf16Text(t, n), font);
    }
    size_t len = std::strlen(text);
    // n counts bytes and can only shorten the text; a larger n measures all of it.
    if (n >= 0 && (size_t)n < len) len = (size_t)n;
    return ScaleWidth(Width20Bytes(text, len), font);
}

// Whole pixels of a 16.16 value, rounded up.
static int CeilPixels(int64_t v) { return ClipToInt32((v + 0xFFFF) >> 16); }

// Line ends are not looked for and leading is left out of the height. Null is measured as an empty
// text, which has width 0 but keeps the full height of a line, unlike in StringSize_fc.
coord_hv StringSizeOneLine_fc(Gra_hv* gra, const char* text, const fontobjv* font) {
    FontDimns_hv d;
    FontDimnsOf_fc(gra, d, font);
    return coord_hv(StringWidthFont_fc(gra, text ? text : "", font), CeilPixels((int64_t)d.ascent + d.descent));
}

static int LineHeight(Gra_hv* gra, const fontobjv* font) {
    FontDimns_hv d;
    FontDimnsOf_fc(gra, d, font);
    return CeilPixels((int64_t)d.ascent + d.descent + d.leading);
}

// Newline and terminator share one branch, so the last line is measured like the others. A closing
// newline opens one more, empty line: "a\n" at size 10 is 7 wide and 2 * 16 = 32 high. A text
// without any unit has size 0, 0.
static coord_hv SizeUtf16(Gra_hv* gra, const Units16& t, const fontobjv* font) {
    long start = SkipBom(t);
    if (t.at(start) == 0) return coord_hv(0, 0);
    int widest = 0;
    int64_t lines = 1;
    long lineStart = start;
    for (long i = start;; ++i) {
        unsigned u = t.at(i);
        if (u == '\n' || u == 0) {
            int w = ScaleWidth(Width20Utf16(t, lineStart, i - lineStart), font);
            if (w > widest) widest = w;
            if (u == 0) break;
            ++lines;
            lineStart = i + 1;
        }
    }
    return coord_hv(widest, ClipToInt32(lines * LineHeight(gra, font)));
}

coord_hv StringSize_fc(Gra_hv* gra, const char16_t* text, const fontobjv* font) {
    if (!text) return coord_hv(0, 0);
    Units16 t;
    t.wide = text;
    return SizeUtf16(gra, t, font);
}

// Works on bytes as SizeUtf16 does on units, each line being summed and scaled by itself. A null
// text raises the internal check, whose exception is dropped, and gives 0, 0.
coord_hv StringSize_fc(Gra_hv* gra, const char* text, const fontobjv* font) {
    if (!text) {
        try {
            FailAssert_hv("str", __FILE__, __LINE__);
        } catch (...) {
        }
        return coord_hv(0, 0);
    }
    if (IsUtf16Name(text)) {
        Units16 t;
        t.bytes = (const unsigned char*)text + 2;
        return SizeUtf16(gra, t, font);
    }
    if (!text[0]) return coord_hv(0, 0);
    int widest = 0;
    int64_t lines = 1;
    const char* lineStart = text;
    for (const char* p = text;; ++p) {
        if (*p == '\n' || *p == 0) {
            int w = ScaleWidth(Width20Bytes(lineStart, (size_t)(p - lineStart)), font);
            if (w > widest) widest = w;
            if (!*p) break;
            ++lines;
            lineStart = p + 1;
        }
    }
    return coord_hv(widest, ClipToInt32(lines * LineHeight(gra, font)));
}

// Null serves as the windowless context: the measuring functions either ignore it or, like
// GetFontDimns_fc, test it before use.
Gra_hv* NewWindowlessGra_fc() { return nullptr; }

// The arguments are ignored and the font stays null, so GetFontDimns_fc measures with the
// permanent Arial 10 until a font is set.
Gra_hv::Gra_hv(DialogObj*, const char*, coord_hv, const char*) : makingVectorGraphics(0) {}
Gra_hv::Gra_hv(DialogObj*) : makingVectorGraphics(0) {}
void Gra_hv::startRenderGroup() { ++openRenderGroups; }
void Gra_hv::endRenderGroup() { --openRenderGroups; }

// ---- Colours ---------------------------------------------------------------------

float color4_hv::getBrightness1() const { return (float)(red + green + blue) / 765.0f; }

float color4_hv::getBrightness() const {
    // The divisor is 3 * 255 * 255, so white gives exactly 1. Pure red gives about 0.577.
    return (float)std::sqrt((double)(red * red + green * green + blue * blue) / 195075.0);
}

// A channel value rounded half up and kept within 0..255 (not-a-number gives 0).
static unsigned char ChannelFrom(double v) {
    // Written as a negated test because every comparison with not-a-number is false. The upper
    // bound is likewise checked before the cast, which is undefined for values a byte cannot hold.
    if (!(v >= 0)) return 0;
    v = std::floor(v + 0.5);
    return v >= 255 ? 255 : (unsigned char)v;
}

void color4_hv::setBrightness(float b) {
    float c = getBrightness();
    if (c != 0) {
        // One factor for all channels keeps their proportions until a channel reaches 255.
        // Brightness can then fall short of b: (255, 0, 0) set to 1 stays as it is.
        double mult = (double)b / c;
        red = ChannelFrom(red * mult);
        green = ChannelFrom(green * mult);
        blue = ChannelFrom(blue * mult);
    } else {
        // Black has no proportions to scale, so it becomes a grey: b = 0.5 gives 127.5, rounded to
        // 128 in each channel.
        unsigned char v = ChannelFrom((double)b * 255);
        red = green = blue = v;
    }
}

void color4_hv::makeContrastingColor(color4_hv other, float factor, float target) {
    float c = other.getBrightness();
    // With a factor below 1 this moves brightness up when below the target and down otherwise. For
    // factor 0.5 and target 0.5, 0.3 becomes 0.6 and 0.8 becomes 0.4.
    float b = target > c ? c / factor : c * factor;
    if (b > 1) b = 1;
    *this = other;
    setBrightness(b);
}

template <>
void HslToRgb<unsigned char>(unsigned char h, unsigned char s, unsigned char l, unsigned char& r,
                             unsigned char& g, unsigned char& b) {
    // The hue circle has six sectors of 256 steps; h = 255 gives 1530, still sector 5, so the
    // default case below stands for that sector alone.
    int h6 = h * 6;
    int sector = h6 / 256;
    double f = (double)(h6 % 256) / 256.0;
    // Odd sectors run backwards, so the middle channel rises in one sector and falls in the next
    // without a jump.
    if (sector & 1) f = 1 - f;
    int m = l <= 127 ? l : 255 - l;
    // C is the spread between the largest and smallest channel, and o the smallest, placed so that
    // l lies midway. For h = 0, s = 255, l = 127: C = 253, o = 1, giving (254, 1, 1). With s = 0
    // all three channels equal l.
    int C = ((2 * m * s) >> 8) & 0xFF;
    int x = (int)(f * C);
    int o = l - C / 2;
    int rr, gg, bb;
    switch (sector) {
    case 0: rr = o + C; gg = o + x; bb = o; break;
    case 1: rr = o + x; gg = o + C; bb = o; break;
    case 2: rr = o; gg = o + C; bb = o + x; break;
    case 3: rr = o; gg = o + x; bb = o + C; break;
    case 4: rr = o + x; gg = o; bb = o + C; break;
    default: rr = o + C; gg = o; bb = o + x; break;
    }
    auto byte = [](int v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v); };
    r = byte(rr);
    g = byte(gg);
    b = byte(bb);
}

strin_hv& addHex(strin_hv& s, const color4_hv& color) {
    // Leading zeros are kept and the `set` byte is left out: (255, 128, 0) gives #ff8000.
    s.printf("#%0*x", 6, (unsigned)((color.red << 16) | (color.green << 8) | color.blue));
    return s;
}

// The :: is needed because inside the class the plain name finds this member, which takes one
// argument.
strin_hv& strin_hv::addHex(const color4_hv& color) { return ::addHex(*this, color); }

// ---- Keys and start-up ---------------------------------------------------------------

coord_hv ArrowKeyDelta_fc_hv(int code) {
    // Vertical steps grow downwards, so up is -1. Codes other than the four arrows give no
    // movement.
    switch (code) {
    case LEFT_ARROW_KEY: return coord_hv(-1, 0);
    case RIGHT_ARROW_KEY: return coord_hv(1, 0);
    case UP_ARROW_KEY: return coord_hv(0, -1);
    case DOWN_ARROW_KEY: return coord_hv(0, 1);
    default: return coord_hv(0, 0);
    }
}

void InitFCGraphics_fc(bool) {}

void InitGraphics_fc_hv(bool start) {
    if (start) {
        TypeNames_hv[FONT_TYPE] = "font";
        SetTypeSize_hv(FONT_TYPE, (int)sizeof(fontobjv));
        // A repeated start keeps the existing fonts, so pointers already handed out stay valid.
        if (!Arial10Font_fc) {
            Arial10Font_fc = NewFont_fc("Arial", 10, nullptr);
            // NewFont_fc makes an ordinary font; the bit added here is what makes FreeFont_fc
            // ignore it and DupFont_fc share it.
            Arial10Font_fc->tag |= PERMANENT_TAG_BIT_hv;
        }
        if (!PointCharFont_fc) {
            PointCharFont_fc = NewFont_fc("Arial", 9, nullptr);
            PointCharFont_fc->tag |= PERMANENT_TAG_BIT_hv;
        }
        InitFCGraphics_fc(true);
    } else {
        InitFCGraphics_fc(false);
        // The plain FreeFont_fc would skip these because of their permanent bit. Null is accepted,
        // so a close without a start does no harm.
        FreeFontXXX_fc(Arial10Font_fc);
        FreeFontXXX_fc(PointCharFont_fc);
        // Resetting the pointers lets a later start make new fonts and keeps GetFontDimns_fc from
        // reading freed ones.
        Arial10Font_fc = nullptr;
        PointCharFont_fc = nullptr;
    }
}

int InitFace_fc_hv(bool start, int phase, Enviro_hv* env, char*) {
    if (start) {
        // Phase 1 only fills the type registry, phase 2 makes the fonts, and the close acts on
        // phase 2 alone. Other phases do nothing and return 0.
        if (phase == 1) {
            TypeNames_hv[FILESPEC_TYPE] = "FileSpec";
            SetTypeSize_hv(FILESPEC_TYPE, (int)sizeof(FileSpec_hv));
            TypeNames_hv[WINDOWOBJ_TYPE] = "WindowObj";
            SetTypeSize_hv(WINDOWOBJ_TYPE, (int)sizeof(WindowObj));
            TypeNames_hv[DIALOGOBJ_TYPE] = "DialogObj";
            SetTypeSize_hv(DIALOGOBJ_TYPE, (int)sizeof(DialogObj));
            TypeNames_hv[TEXTEDITOR_TYPE] = "TextEditor";
        } else if (phase == 2) {
            InitGraphics_fc_hv(true);
            // A failed check leaves by exception, not by a result code, and by then the permanent
            // fonts have been made.
            if (env && env->HasGUI != 0) FailAssert_hv("env.HasGUI == FALS", __FILE__, __LINE__);
        }
    } else if (phase == 2) {
        InitGraphics_fc_hv(false);
    }
    return 0;
}

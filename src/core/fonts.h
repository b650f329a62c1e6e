// Fonts, text measures and colours without a window system.  Texts are
// measured from a built-in table of Arial character widths and font metrics,
// so node boxes and labels get the same sizes on every machine; fonts and
// colours are kept as values in the objects that use them and in net files.
#pragma once
#include <cstdint>

#include "core/typed.h"
#include "foundation/geometry.h"
#include "foundation/vect.h"

struct Enviro_hv;
struct rept_hv;
class strin_hv;

inline constexpr uint16_t FONT_TAG = TypeTag_hv(FONT_TYPE);   // 38035

// What a font is: name (8-bit text of at most 31 characters, or a
// UTF-16 text behind the 0xFF 0xFE mark, always ended within the field), size
// and style (0..6).
struct FontSpec_hv {
    char name[32];
    int size;
    int style;
    FontSpec_hv();                              // Arial, 10, plain
    FontSpec_hv(const FontSpec_hv& other);
    FontSpec_hv& operator=(const FontSpec_hv& other);
    // Copies `text` into the name field, cut to fit (a UTF-16 name keeps its
    // mark and whole characters).
    void setName(const char* text);
};

// A font object: the font tag (bit 0x100 marks a permanent font, which is
// never freed, duplicated or changed) and its name, size and style.
struct fontobjv {
    uint16_t tag;
    FontSpec_hv desc;
};

// Font metrics in 16.16 fixed point (pixels times 65536).
struct FontDimns_hv {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    int32_t width = 0;      // character width that layouts use for spacing
};

// Metrics in pixels of Arial at sizes 4 to 16: ascent, descent, leading, width.
extern const int ArialDimns[13][4];
// Advance widths in pixels of the 256 byte characters in Arial at size 20.
extern const unsigned char Arial20Widths[256];

// The two permanent fonts, alive from start-up stage 30 to the close.
extern fontobjv* Arial10Font_fc;
extern fontobjv* PointCharFont_fc;

// The window-system objects the registry names; without a window system they
// hold only their tag.
struct WindowObj { uint16_t tag = TypeTag_hv(WINDOWOBJ_TYPE); };
struct DialogObj { uint16_t tag = TypeTag_hv(DIALOGOBJ_TYPE); };

// The graphics context: it only measures, never draws.
struct Gra_hv {
    const fontobjv* font = nullptr;     // the font to measure with, or null
    int makingVectorGraphics = 0;       // always not making any
    int openRenderGroups = 0;
    Gra_hv(DialogObj* dialog, const char* text, coord_hv point, const char* text2);
    explicit Gra_hv(DialogObj* dialog);
    void startRenderGroup();
    void endRenderGroup();
};

// A colour: red, green, blue, and a fourth byte that is non-zero for a colour
// that is set (zero marks a missing colour).
struct color4_hv {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char set = 0;
    color4_hv() = default;
    constexpr color4_hv(unsigned char r, unsigned char g, unsigned char b, unsigned char s = 1)
        : red(r), green(g), blue(b), set(s) {}
    friend bool operator==(const color4_hv&, const color4_hv&) = default;

    float getBrightness1() const;       // (r + g + b) / 765
    float getBrightness() const;        // root mean square of the channels, 0..1
    void setBrightness(float b);
    void makeContrastingColor(color4_hv other, float factor, float target);
};

// Hue, saturation and lightness to red, green and blue, all in 0..255.
template <class T>
void HslToRgb(T h, T s, T l, T& r, T& g, T& b);
template <>
void HslToRgb<unsigned char>(unsigned char h, unsigned char s, unsigned char l,
                             unsigned char& r, unsigned char& g, unsigned char& b);

// Appends '#' and the six lower-case hexadecimal digits of the colour.
strin_hv& addHex(strin_hv& s, const color4_hv& color);

// ---- Fonts -------------------------------------------------------------------

bool IsFontObj_fc(const void* obj);
// A new font; `desc` (when given) is copied first, then `name` (when given)
// and `size` (when above 0); the name is translated.  The caller owns it.
fontobjv* NewFont_fc(const char* name, int size, const FontSpec_hv* desc);
// A font equal to the one asked for from `cache`, made and added when
// missing.  The cache owns its fonts.
fontobjv* NewFont(const char* name, int size, const FontSpec_hv* desc, vect_hv<fontobjv*>& cache);
fontobjv* DupFont_fc(const fontobjv* font);
void FreeFont_fc(fontobjv* font);
void FreeFontXXX_fc(fontobjv* font);        // frees a permanent font too
bool EqualFontSpecs_fc(const FontSpec_hv& a, const FontSpec_hv& b);
void TranslateFontName(FontSpec_hv& desc);
// Appends the font's text form: font {shape= "NAME"; size= SIZE;}
void PrintFontSpecToString_fc(const fontobjv* font, strin_hv& out);

// ---- Measures (the graphics context may be null) -------------------------------

void FontDimnsOf_fc(Gra_hv* gra, FontDimns_hv& dimns, const fontobjv* font);
void GetFontDimns_fc(Gra_hv* gra, FontDimns_hv& dimns);
// 8 pixels per character; n -1 measures the whole text.
int StringWidth_fc(Gra_hv* gra, const char* text, int n);
int StringWidth_fc(Gra_hv* gra, const char16_t* text, int n);
int NumCharsFit_fc_hv(Gra_hv* gra, const char* text, int width);
// The width layouts use, from the Arial widths scaled to the font's size.
int StringWidthFont_fc(Gra_hv* gra, const char* text, const fontobjv* font, int n = -1);
int StringWidthFont_fc(Gra_hv* gra, const char16_t* text, const fontobjv* font, int n = -1);
coord_hv StringSizeOneLine_fc(Gra_hv* gra, const char* text, const fontobjv* font);
// Width of the widest line and height of all lines, lines ending at '\n'.
coord_hv StringSize_fc(Gra_hv* gra, const char* text, const fontobjv* font);
coord_hv StringSize_fc(Gra_hv* gra, const char16_t* text, const fontobjv* font);
Gra_hv* NewWindowlessGra_fc();

// ---- Keys and start-up -----------------------------------------------------------

enum KeyCodeEN { LEFT_ARROW_KEY = 10, RIGHT_ARROW_KEY = 11, UP_ARROW_KEY = 12, DOWN_ARROW_KEY = 13 };
coord_hv ArrowKeyDelta_fc_hv(int code);

// Start-up and close hook of the platform face; always 0.
int InitFace_fc_hv(bool start, int phase, Enviro_hv* env, char* mesg);
// Makes (start) or frees the two permanent fonts.
void InitGraphics_fc_hv(bool start);
void InitFCGraphics_fc(bool start);

// Windowless fonts, text measures and colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/library_fixture.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/fonts.h"
#include "core/typed.h"
#include "editing/checks.h"
#include "foundation/strin.h"

namespace {

// Checks how fonts are made, cached, measured, repaired and freed when there is no window, so the
// expected pixel counts come from the library's Arial table and not from a screen. The tests
// measure either with the permanent Arial10Font_fc, which they must leave in place, or with fonts
// made through OwnFont, which frees them when its scope ends. Colour arithmetic, HSL conversion,
// arrow keys and the type registry are tested on the same started library.
class FontsTest : public StartedLibraryTest {
protected:
    // The base class must start the library before the font can be looked at. A failed ASSERT
    // inside the base SetUp only leaves that function, so HasFatalFailure is asked here to keep
    // from going on with a library that did not start.
    void SetUp() override {
        StartedLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(Arial10Font_fc, nullptr);
    }
};

// A font that the test owns.
struct OwnFont {
    // Owned by this struct. An OwnFont must not be copied, since both copies would free the same
    // font.
    fontobjv* f;
    OwnFont(const char* name, int size) : f(NewFont_fc(name, size, nullptr)) {}
    ~OwnFont() { FreeFont_fc(f); }
};

// A width is the sum of the characters' table units times the font size, divided by 20 and rounded
// down once at the end. "Hi" has 19 + 6 = 25 units: 25 * 10 / 20 gives 12, and at size 16 it gives
// 20.
TEST_F(FontsTest, WidthsComeFromTheArialTable) {
    OwnFont a16("Arial", 16);
    // A count n of -1 measures the whole text. Otherwise n counts characters and not bytes, and
    // the UTF-16 mark is not one of them: n = 1 measures just the H in both encodings, 19 * 10 /
    // 20 = 9.
    struct Case { const char* text; const fontobjv* font; int n; int width; };
    const Case cases[] = {
        {"Hi", Arial10Font_fc, -1, 12},     // (19 + 6) * 10 / 20
        {"Hi", a16.f, -1, 20},
        {"Hi", nullptr, -1, 12},             // no font measures as size 10
        {"Hi", Arial10Font_fc, 1, 9},
        {"", Arial10Font_fc, -1, 0},
        {"\x81\x8d", Arial10Font_fc, -1, 0}, // characters without width
        {"\xFF\xFEH\0i\0\0", Arial10Font_fc, -1, 12},  // marked UTF-16
        {"\xFF\xFEH\0i\0\0", Arial10Font_fc, 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringWidthFont_fc(nullptr, c.text, c.font, c.n), c.width);
    }
    // With units of 15 for a and b, the last row is (15 + 22 + 15) * 10 / 20 = 26. Counting each
    // half of the surrogate pair by itself would give a larger sum.
    struct Case16 { const char16_t* text; int width; };
    const Case16 wide[] = {
        {u"\uFEFFHi", 12},
        {u"\u00e9", 7},            // any other 16-bit character counts 15
        {u"\U0001F600", 11},       // a surrogate pair counts 22 once
        {u"a\U0001F600b", 26},
    };
    for (const Case16& c : wide) EXPECT_EQ(StringWidthFont_fc(nullptr, c.text, Arial10Font_fc), c.width);

    // Without a font argument, and with no context, each character here measures 8 pixels: 4 * 8 =
    // 32. The mark adds nothing, so the marked "abc" is 24, and a null text measures 0.
    EXPECT_EQ(StringWidth_fc(nullptr, "abcd", -1), 32);
    EXPECT_EQ(StringWidth_fc(nullptr, "abcd", 2), 16);
    EXPECT_EQ(StringWidth_fc(nullptr, u"\uFEFFabc", -1), 24);
    EXPECT_EQ(StringWidth_fc(nullptr, (const char16_t*)nullptr, -1), 0);
    // Two characters take 16 pixels and a third would take 24, more than the 20 on offer.
    EXPECT_EQ(NumCharsFit_fc_hv(nullptr, "abc", 20), 2);
}

// The width is that of the widest line and the height is the number of lines times ascent +
// descent + leading. At size 10 a line is 13 + 3 + 0 = 16 high, so two lines give 32.
TEST_F(FontsTest, SizesOfOneAndSeveralLines) {
    OwnFont a12("Arial", 12);
    EXPECT_EQ(StringSize_fc(nullptr, "ab\ncd", Arial10Font_fc), coord_hv(15, 32));
    EXPECT_EQ(StringSize_fc(nullptr, u"ab\ncd", Arial10Font_fc), coord_hv(15, 32));
    // The literal is split after the mark because the letter a is a hex digit and would otherwise
    // be read as part of the \xFE escape.
    EXPECT_EQ(StringSize_fc(nullptr, "\xFF\xFE" "a\0b\0\n\0c\0\0", Arial10Font_fc), coord_hv(15, 32));
    EXPECT_EQ(StringSize_fc(nullptr, "ab\n", Arial10Font_fc), coord_hv(15, 32));  // a final line feed adds a line
    // The second line is the wider one: 3 * 15 * 10 / 20 = 22.
    EXPECT_EQ(StringSize_fc(nullptr, "a\nbbb", Arial10Font_fc), coord_hv(22, 32));
    // Only a mark at the very start makes a text UTF-16.
    EXPECT_EQ(StringSize_fc(nullptr, "ab\n\xFF\xFEx", Arial10Font_fc), coord_hv(20, 32));
    // An empty text has no height either, although a text ending in a line feed is given an extra
    // empty line.
    EXPECT_EQ(StringSize_fc(nullptr, "", Arial10Font_fc), coord_hv(0, 0));
    EXPECT_EQ(StringSize_fc(nullptr, "x", a12.f), coord_hv(7, 19));          // 15 + 3 + 1 leading
    EXPECT_EQ(StringSizeOneLine_fc(nullptr, "ab", a12.f), coord_hv(18, 18)); // no leading
}

// Sizes that have no row of their own are scaled from a row that exists. Fractions survive because
// the values are in 1/65536 pixels: half of an ascent of 5 is 2.5 pixels, written 5 << 15.
TEST_F(FontsTest, MetricsScaleOutsideTheTable) {
    struct Case { int size; int ascent, descent, leading, width; };   // in 1/65536 pixels
    const Case cases[] = {
        {10, 13 << 16, 3 << 16, 0, 35 << 16},
        {16, 19 << 16, 5 << 16, 1 << 16, 56 << 16},
        {32, 38 << 16, 10 << 16, 2 << 16, 112 << 16},   // size-16 row doubled
        {2, 5 << 15, 1 << 15, 0, 13 << 15},             // size-4 row halved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        OwnFont f("Arial", c.size);
        FontDimns_hv d;
        FontDimnsOf_fc(nullptr, d, f.f);
        EXPECT_EQ(d.ascent, c.ascent);
        EXPECT_EQ(d.descent, c.descent);
        EXPECT_EQ(d.leading, c.leading);
        EXPECT_EQ(d.width, c.width);
    }
    FontDimns_hv d;
    // A null font is measured as Arial 10, hence the ascent of 13.
    FontDimnsOf_fc(nullptr, d, nullptr);
    EXPECT_EQ(d.ascent, 13 << 16);
    Gra_hv gra(nullptr);
    OwnFont big("Arial", 16);
    // GetFontDimns_fc takes the font from the context, so setting this field is enough to get the
    // size-16 width.
    gra.font = big.f;
    GetFontDimns_fc(&gra, d);
    EXPECT_EQ(d.width, 56 << 16);
    GetFontDimns_fc(nullptr, d);                      // no context: Arial 10
    EXPECT_EQ(d.width, 35 << 16);
    // A huge size is clipped instead of overflowing.
    OwnFont huge("Arial", 2000000000);
    FontDimnsOf_fc(nullptr, d, huge.f);
    EXPECT_EQ(d.width, INT32_MAX);
}

// NewFont looks for an equal font in the cache before making one. The name is replaced by its full
// form first, so "Times" is stored as "Times New Roman", and a different size or style makes a new
// entry.
TEST_F(FontsTest, CacheGivesOneObjectPerFont) {
    vect_hv<fontobjv*> cache;
    fontobjv* a = NewFont("Times", 12, nullptr, cache);
    fontobjv* b = NewFont("Times", 12, nullptr, cache);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a->desc.name, "Times New Roman");
    EXPECT_EQ(cache.num(), 1);
    fontobjv* c = NewFont("Times New Roman", 14, nullptr, cache);
    EXPECT_NE(c, a);
    FontSpec_hv bold;
    bold.style = 1;
    // A null name and a size of 0 fall back to Arial 10, while the style still comes from the
    // given spec. This is the third distinct font, after the two Times sizes.
    fontobjv* d = NewFont(nullptr, 0, &bold, cache);
    EXPECT_STREQ(d->desc.name, "Arial");
    EXPECT_EQ(d->desc.size, 10);
    EXPECT_EQ(d->desc.style, 1);
    EXPECT_EQ(cache.num(), 3);
    // The cache holds plain pointers, so the fonts are freed one by one before the array itself is
    // released.
    for (fontobjv* f : cache) FreeFont_fc(f);
    cache.freeArr();

    struct Case { const char* given; const char* name; };
    // Some names are replaced by an Arial or Courier New equivalent and others are kept. The last
    // row shows the limit of 31 characters plus the ending zero.
    const Case names[] = {
        {"Geneva", "Arial"}, {"Courier", "Courier New"}, {"Monaco", "Courier New"}, {"Helvetica", "Helvetica"},
        {"A_name_that_is_longer_than_thirty_one", "A_name_that_is_longer_than_thir"},
    };
    for (const Case& n : names) {
        OwnFont f(n.given, 0);
        EXPECT_STREQ(f.f->desc.name, n.name);
        EXPECT_EQ(f.f->desc.size, 10);
    }
    // A UTF-16 name keeps its mark and whole characters, ended in the field.
    const char wide[] = "\xFF\xFE" "A\0B\0C\0D\0E\0F\0G\0H\0I\0J\0K\0L\0M\0N\0O\0P\0\0";
    OwnFont w(wide, 9);
    // The mark takes 2 bytes and the letters A to N take 28, together 30. Bytes 30 and 31 hold the
    // 16-bit ending zero, so O and P are dropped.
    EXPECT_EQ(std::memcmp(w.f->desc.name, wide, 30), 0);
    EXPECT_EQ(w.f->desc.name[30], 0);
    EXPECT_EQ(w.f->desc.name[31], 0);
}

// Duplicating a permanent font returns the same pointer, and freeing it leaves it usable. Callers
// can therefore pair DupFont_fc with FreeFont_fc without asking which kind of font they hold.
TEST_F(FontsTest, PermanentFontsAreNeverCopiedOrFreed) {
    EXPECT_EQ(DupFont_fc(Arial10Font_fc), Arial10Font_fc);
    EXPECT_EQ(DupFont_fc(nullptr), nullptr);
    FreeFont_fc(Arial10Font_fc);
    EXPECT_TRUE(IsFontObj_fc(Arial10Font_fc));
    EXPECT_EQ(PointCharFont_fc->desc.size, 9);

    OwnFont f("Times", 20);
    fontobjv* copy = DupFont_fc(f.f);
    // An ordinary font does get a separate object with an equal spec, which must be freed on its
    // own.
    ASSERT_NE(copy, f.f);
    EXPECT_TRUE(EqualFontSpecs_fc(copy->desc, f.f->desc));
    FreeFont_fc(copy);

    // Something that is not a font is refused, not freed as one.
    alignas(8) uint16_t notFont[24] = {TypeTag_hv(BNET_TYPE)};
    EXPECT_THROW(FreeFont_fc(reinterpret_cast<fontobjv*>(notFont)), rept_hv*);
}

// The text is appended, so the "x " already in the string stays in front.
TEST_F(FontsTest, TextFormOfAFont) {
    strin_hv out("x ");
    PrintFontSpecToString_fc(Arial10Font_fc, out);
    EXPECT_STREQ(out.getCStr(), "x font {shape= \"Arial\"; size= 10;}");
    OwnFont f("Times", 14);
    f.f->desc.style = 3;                  // the style is not written
    strin_hv out2;
    PrintFontSpecToString_fc(f.f, out2);
    EXPECT_STREQ(out2.getCStr(), "font {shape= \"Times New Roman\"; size= 14;}");
}

// CheckFont returns a report for a bad font field and null for a good one. It changes the field or
// the font only when the checker's fix flag is set.
TEST_F(FontsTest, CheckFontReportsAndRepairs) {
    Checker fix;
    fix.fix = true;
    fix.kind = "node";
    fix.name = "A";
    Checker look = fix;
    look.fix = false;

    const fontobjv* field = nullptr;
    rept_hv* r = CheckFont(&field, Arial10Font_fc, -3001, "labelFont", look);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "`labelFont` of node 'A' is missing its font");
    EXPECT_EQ(field, nullptr);

    OwnFont dflt("Times", 12);
    r = CheckFont(&field, dflt.f, -3001, "labelFont", fix);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fixed, ERR_PATCHED);
    ASSERT_NE(field, nullptr);
    // The repair stores a copy of the default and not the default itself. The field then owns that
    // copy, which is why it is freed here while dflt frees its own font.
    EXPECT_NE(field, dflt.f);
    EXPECT_TRUE(EqualFontSpecs_fc(field->desc, dflt.f->desc));
    FreeFont_fc(const_cast<fontobjv*>(field));

    // Only the tag at the start is set, and it names another type. In look mode the damage is
    // reported with the type number found there.
    alignas(8) uint16_t damaged[24] = {TypeTag_hv(BNODE_TYPE)};
    field = reinterpret_cast<const fontobjv*>(damaged);
    r = CheckFont(&field, Arial10Font_fc, -3002, "f", look);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "`f` of node 'A' has damaged font (type = 38)");

    OwnFont styled("Arial", 10);
    styled.f->desc.style = 9;
    field = styled.f;
    r = CheckFont(&field, Arial10Font_fc, -3003, "f", fix);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(std::strstr(r->mesg, "f.style"), nullptr) << r->mesg;
    // A bad style is reset to 0 inside the existing font, and the field keeps its pointer. The
    // font is not replaced by the default.
    EXPECT_EQ(styled.f->desc.style, 0);
    EXPECT_EQ(field, styled.f);

    // The repaired font passes a second check, so one repair is enough.
    EXPECT_EQ(CheckFont(&field, Arial10Font_fc, -3003, "f", fix), nullptr);
}

TEST_F(FontsTest, ColoursBrightnessAndHexText) {
    strin_hv s;
    addHex(s, color4_hv(255, 0, 16));
    EXPECT_STREQ(s.getCStr(), "#ff0010");

    color4_hv white(255, 255, 255), black(0, 0, 0);
    EXPECT_FLOAT_EQ(white.getBrightness(), 1.0f);
    EXPECT_FLOAT_EQ(white.getBrightness1(), 1.0f);
    EXPECT_FLOAT_EQ(black.getBrightness(), 0.0f);
    // Black has no channel ratios to scale, so it becomes a grey: half of 255, rounded up to 128.
    black.setBrightness(0.5f);
    EXPECT_EQ(black, color4_hv(128, 128, 128));

    color4_hv c(100, 50, 0, 7);
    float b = c.getBrightness();
    // Setting the brightness multiplies the channels by new / old, here 2, which turns 100, 50, 0
    // into 200, 100, 0. Each channel is capped by itself, so a very large target loses the ratio
    // between red and green, but a zero channel stays zero.
    c.setBrightness(2 * b);
    EXPECT_EQ(c, color4_hv(200, 100, 0, 7));     // the fourth byte is kept
    c.setBrightness(10);
    EXPECT_EQ(c, color4_hv(255, 255, 0, 7));     // channels are capped
    c.setBrightness(-1);
    EXPECT_EQ(c, color4_hv(0, 0, 0, 7));

    color4_hv dark(40, 40, 40);
    color4_hv out;
    // The factor 0.5 is the ratio of the darker to the brighter of the two colours. Going up
    // therefore divides by it, doubling the brightness, and going down multiplies by it.
    out.makeContrastingColor(dark, 0.5f, 0.9f);   // target above: brighter
    EXPECT_NEAR(out.getBrightness(), 2 * dark.getBrightness(), 0.01);
    out.makeContrastingColor(dark, 0.5f, 0.0f);   // target below: darker
    EXPECT_NEAR(out.getBrightness(), 0.5 * dark.getBrightness(), 0.01);
}

TEST_F(FontsTest, HslToRgb) {
    // Hue, saturation and lightness are bytes, with the hue circle cut into six sectors. For hue
    // 85, 85 * 6 = 510 = 256 + 254, which is sector 1 with 254 of 256 steps done. For hue 171,
    // 1026 = 4 * 256 + 2, which is sector 4.
    struct Case { unsigned char h, s, l, r, g, b; };
    const Case cases[] = {
        {0, 255, 255, 255, 255, 255}, {170, 200, 255, 255, 255, 255},   // lightness 255: white
        {90, 0, 77, 77, 77, 77},                                          // no saturation: grey
        {0, 255, 127, 254, 1, 1},                                         // red
        {85, 255, 127, 2, 254, 1},                                        // sector 1, near its end
        {171, 255, 127, 2, 1, 254},                                       // sector 4, just begun
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.h));
        unsigned char r, g, b;
        HslToRgb<unsigned char>(c.h, c.s, c.l, r, g, b);
        EXPECT_EQ(int(r), c.r);
        EXPECT_EQ(int(g), c.g);
        EXPECT_EQ(int(b), c.b);
    }
}

// A colour of four zero bytes counts as missing. One with a zero fourth byte but a non-zero
// channel counts as disallowed, with a different message.
TEST_F(FontsTest, CheckColorReportsAndRepairs) {
    Checker fix;
    fix.fix = true;
    fix.kind = "nodeset";
    fix.name = "Hidden";
    color4_hv ok(1, 2, 3);
    EXPECT_EQ(CheckColor_hv(ok, color4_hv(9, 9, 9), -3010, "color", fix), nullptr);

    color4_hv missing(0, 0, 0, 0);
    Checker look = fix;
    look.fix = false;
    rept_hv* r = CheckColor_hv(missing, color4_hv(9, 9, 9), -3010, "color", look);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "`color` of nodeset 'Hidden' is missing its color");
    // Without the fix flag the colour is reported but left as it was.
    EXPECT_EQ(missing, color4_hv(0, 0, 0, 0));

    color4_hv bad(5, 0, 0, 0);
    r = CheckColor_hv(bad, color4_hv(9, 9, 9), -3010, "color", fix);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mesg, "`color` of nodeset 'Hidden' has a disallowed color");
    EXPECT_EQ(r->fixed, ERR_PATCHED);
    EXPECT_EQ(bad, color4_hv(9, 9, 9));
}

TEST_F(FontsTest, KeysRenderGroupsAndRegistry) {
    struct Case { int code; coord_hv step; };
    // Codes 10 to 13 step left, right, up and down, with v growing downwards. Other codes give no
    // movement instead of an error.
    const Case cases[] = {{10, {-1, 0}}, {11, {1, 0}}, {12, {0, -1}}, {13, {0, 1}}, {14, {0, 0}}, {8, {0, 0}}};
    for (const Case& c : cases) EXPECT_EQ(ArrowKeyDelta_fc_hv(c.code), c.step);

    Gra_hv gra(nullptr, "t", coord_hv(1, 2), "u");
    EXPECT_EQ(gra.font, nullptr);
    gra.startRenderGroup();
    gra.startRenderGroup();
    gra.endRenderGroup();
    // Groups nest by counting: two starts and one end leave one open.
    EXPECT_EQ(gra.openRenderGroups, 1);
    EXPECT_EQ(NewWindowlessGra_fc(), nullptr);

    EXPECT_STREQ(TypeNames_hv[FONT_TYPE], "font");
    EXPECT_EQ(TypeSizes_hv[FONT_TYPE], (int)sizeof(fontobjv));
    EXPECT_STREQ(TypeNames_hv[FILESPEC_TYPE], "FileSpec");
    EXPECT_GT(TypeSizes_hv[FILESPEC_TYPE], 0);
    EXPECT_STREQ(TypeNames_hv[WINDOWOBJ_TYPE], "WindowObj");
    EXPECT_STREQ(TypeNames_hv[TEXTEDITOR_TYPE], "TextEditor");
    EXPECT_EQ(TypeSizes_hv[TEXTEDITOR_TYPE], -1);
    EXPECT_EQ(InitFace_fc_hv(false, 1, env, nullptr), 0);   // close phase 1 does nothing
}

}  // namespace

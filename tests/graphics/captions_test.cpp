// The widgets' measuring of captions and images, the font-name helpers and TTF()/TTF_FONT().
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/caption_measure.h"
#include "graphics/truetype.h"
#include "graphics/ttf_captions.h"
#include "tests/graphics/text_canvas.h"

namespace {

using text_test::canvas_buffer;
using text_test::font_dir;
using text_test::stderr_capture;

// Checks how captions and images are measured and how TrueType captions are drawn. The Captions
// fixture installs source as caption_object_source, so the code under test works on a copy of
// g_object. Bitmap widths are compared with the fonts' own tables, and TrueType results with
// measure_text_ttf_font. The font choice lives in globals such as _fontn, _fonty and DEFAULT,
// which the calls read and sometimes change, so SetUp resets them and the order of calls within a
// test matters.
constexpr uint32_t BG = 0x102030;

// The object the caption code sees.
caption_object g_object;
// Kept outside g_object because source hands out a copy; writes through the copied pointers still
// land here, where the tests read them.
unsigned char g_visible, g_vishold, g_can_paint;
// Copies g_object on each call, so a test can change the caption or position between two calls
// without installing the hook again.
bool source(caption_object* out)
{
    *out = g_object;
    return true;
}

class Captions : public testing::Test {
protected:
    void SetUp() override
    {
        DEFAULT[0] = DEFAULOLD[0] = 0;
        // TearDown leaves these per-level names alone, and FontNameHelpers fills slots 3, 4 and 6,
        // so they must be emptied before the next test.
        for (auto& d : DEFA) d[0] = 0;
        g_object = caption_object{};
        g_object.visible = &g_visible;
        g_object.vishold = &g_vishold;
        g_object.can_paint = &g_can_paint;
        g_visible = 1;
        g_vishold = 0;
        g_can_paint = 0;
        caption_object_source = source;
        _fontn = 0;
        _fontx = _fonty = 1;
        _fontpnt = nullptr;
    }
    void TearDown() override
    {
        caption_object_source = nullptr;
        ttf_cache_clear();
        DEFAULT[0] = DEFAULOLD[0] = 0;
    }
    // As fixture members, the font directory and canvas exist before SetUp and outlive TearDown,
    // so the font cache is cleared while both are still there.
    font_dir dir;
    canvas_buffer canvas{320, 120, BG};
    stderr_capture err;  // the search path reports the bare names it does not find
};

// Gives -1 when the font cannot be measured, which keeps a failure distinct from a genuine width
// of 0.
int ttf_width(const char* s, const char* font, int size)
{
    int w, h;
    return measure_text_ttf_font(s, font, size, &w, &h) ? w : -1;
}

int ttf_height(const char* s, const char* font, int size)
{
    int w, h;
    return measure_text_ttf_font(s, font, size, &w, &h) ? h : -1;
}

TEST_F(Captions, WidthsInEveryFontKind)
{
    const unsigned char* cf = T_Arial_Unicode_MS_12;
    // Each character has a four-byte record starting at code point 32, with the width in its last
    // byte. For 'A' (65) that is 4 × 33 + 3 = 135 bytes into the table.
    auto cw = [&](int cp) { return static_cast<int>(cf[CUSTOM_TABLE + 4 * (cp - 32) + 3]); };
    const unsigned char* pf = v_MS_Sans_Serif_12;
    auto pw = [&](int c) { return static_cast<int>(pf[PROP_WIDTHS + c - 32]); };
    // The byte-order mark case splits its literal because the A after \xBF would otherwise be read
    // as another hex digit of the escape.
    struct width_case {
        int fontn, fontx;
        const unsigned char* pnt;
        const char* s;
        int want;
    } cases[] = {
        {1, 2, nullptr, "abc", 3 * 2 * 16},
        {6, 1, nullptr, "ab", 2 * 32},  // font 6 measures 32 per character
        {0, 3, nullptr, "", 0},
        {9, 0, nullptr, "Hi!", pw('H') + pw('i') + pw('!')},
        {33, 0, nullptr, "abc", 8},  // custom font without data
        {33, 0, cf, "A\xC3\xA9", cw('A') + cw(0xE9)},
        {33, 0, cf,
         "\xEF\xBB\xBF"
         "A\x01",
         cw('A')},                           // byte-order mark and controls count 0
        {33, 0, cf, "\xD0\x96", cw(0x416)},  // Cyrillic stays bitmap
        {25, 0, nullptr, "abc", 0},          // a number without data
        {-1, 1, nullptr, "abc", 0},
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fontn) + " " + c.s);
        _fontn = c.fontn;
        _fontx = c.fontx;
        _fonty = 1;
        _fontpnt = c.pnt;
        EXPECT_EQ(str_dx(c.s), c.want);
    }
    EXPECT_EQ(str_dx(nullptr), 0);
    // Text the bitmap font lacks is measured in TrueType: default.ttf up to font 12, then cour.ttf.
    _fontn = 1;
    // For font 1 _fonty multiplies a size of 20, so 1 means TrueType size 20; for fonts 9 and 15
    // below it is the size itself.
    _fonty = 1;
    EXPECT_EQ(str_dx("caf\xC3\xA9"), ttf_width("caf\xC3\xA9", "default.ttf", 20));
    _fontn = 9;
    _fonty = 20;
    EXPECT_EQ(str_dx("\xD0\x96"), ttf_width("\xD0\x96", "default.ttf", 20));
    _fontn = 15;
    EXPECT_EQ(str_dx("\xD0\x96"), ttf_width("\xD0\x96", "cour.ttf", 20));
    // With a name in DEFAULT even plain ASCII, which font 1 can show, is measured in TrueType.
    std::strcpy(DEFAULT, "cour.ttf");
    _fontn = 1;
    _fonty = 2;
    EXPECT_EQ(str_dx("abc"), ttf_width("abc", "cour.ttf", 40));  // the level's font, size 2 × 20
    // Font 0 keeps the current font, so the result matches str_dx; any other value selects a font
    // and leaves it selected.
    EXPECT_EQ(str_width("abc", 0), ttf_width("abc", "cour.ttf", 40));
    DEFAULT[0] = 0;
    EXPECT_EQ(str_width("abc", 2), 3 * 24);
    EXPECT_EQ(_fontn, 2);
    // The second argument may also be a font's address: that selects font 33 and stores the
    // address in _fontpnt.
    EXPECT_EQ(str_width("A", reinterpret_cast<intptr_t>(cf)), cw('A'));
    EXPECT_EQ(_fontn, 33);
    EXPECT_EQ(_fontpnt, cf);
}

TEST_F(Captions, HeightsFollowTheFontOfTheObject)
{
    // str_dy takes no text, so the object's caption decides between bitmap and TrueType height.
    g_object.caption = "Abc";
    struct height_case {
        int fontn, fonty;
        const unsigned char* pnt;
        int want;
    } cases[] = {
        {1, 2, nullptr, 32},
        {6, 1, nullptr, 32},
        {9, 1, nullptr, 20},
        {13, 1, nullptr, 14},
        {33, 1, T_Arial_Unicode_MS_28, 50},
        {33, 1, nullptr, 8},
        {27, 1, nullptr, 8},
    };
    for (const height_case& c : cases) {
        SCOPED_TRACE(c.fontn);
        _fontn = c.fontn;
        _fonty = c.fonty;
        _fontpnt = c.pnt;
        EXPECT_EQ(str_dy(), c.want);
    }
    EXPECT_EQ(str_height(4), 16);
    EXPECT_EQ(str_height(reinterpret_cast<intptr_t>(T_Arial_Unicode_MS_10)), 18);
    EXPECT_EQ(_fontn, 33);
    g_object.caption = "\xE4\xB8\xAD";  // TrueType text: its TrueType height
    _fontn = 9;
    _fonty = 22;
    EXPECT_EQ(str_dy(), ttf_height("\xE4\xB8\xAD", "default.ttf", 22));
    // Without a caption the bitmap height of font 9 returns, 20, although _fonty is still 22.
    g_object.caption = nullptr;
    EXPECT_EQ(str_dy(), 20);
}

TEST_F(Captions, ImagesAreMeasuredFromTheirBmpHeader)
{
    text_test::write_file("pic24.bmp", text_test::make_bmp(37, 21, 24, 0x00FF00));
    text_test::write_file("pic8.bmp", text_test::make_bmp(12, 5, 8, 0));
    text_test::write_file("pic16.bmp", text_test::make_bmp(12, 5, 16, 0));
    text_test::write_file("short.bmp", {'B', 'M', 1, 2, 3});
    struct image_case {
        const char* s;
        int w, h;
    } cases[] = {
        {"pic24.bmp", 37, 21}, {"$pic24.bmp", 37, 21}, {"pic8.bmp", 12, 5},
        {"pic16.bmp", 0, 0},   {"short.bmp", 0, 0},    {"missing.bmp", 0, 0},
    };
    for (const image_case& c : cases) {
        SCOPED_TRACE(c.s);
        // An impossible size is planted first, so a value left by the previous image cannot pass
        // for a fresh measurement.
        vid_self().HDX = vid_self().HDY = -1;
        EXPECT_EQ(bitmap_dx(c.s), c.w);
        EXPECT_EQ(bitmap_dy(c.s), c.h);
        if (c.w) {
            EXPECT_EQ(bitmap_dx(nullptr), c.w);  // the last image measured
            EXPECT_EQ(bitmap_dy(nullptr), c.h);
        }
    }
    _fontn = 9;
    EXPECT_EQ(str_dx("$pic24.bmp"), 37);
    EXPECT_EQ(vid_self().HDY, 21);
    str_dx("abc");
    EXPECT_EQ(vid_self().HDX, 0);  // str_dx starts from a cleared size
}

TEST_F(Captions, FontNameHelpers)
{
    // The level picks the DEFA slot that receives a copy of the name, here DEFA[3].
    g_object.level = 3;
    _fontn = 9;
    SET_FONT("DejaVuSerif", 30);
    EXPECT_STREQ(DEFAULT, "DejaVuSerif.ttf");
    EXPECT_STREQ(DEFAULOLD, "DejaVuSerif.ttf");
    EXPECT_STREQ(DEFA[3], "DejaVuSerif.ttf");
    EXPECT_EQ(_fonty, 30);
    EXPECT_EQ(TTF_RESIZED, 1);
    SET_FONT("x", 0);  // too short: names kept
    EXPECT_STREQ(DEFAULT, "DejaVuSerif.ttf");
    _fontn = 6;
    SET_FONT("other.otf", 12);  // fixed fonts: nothing
    EXPECT_STREQ(DEFAULT, "DejaVuSerif.ttf");
    // The 30 from the first call has survived both the size 0 and the 12 given with a fixed font.
    EXPECT_EQ(_fonty, 30);

    // The name already has an extension, so no .ttf is added.
    USE_FONT("mono.font");
    EXPECT_STREQ(DEFAULT, "mono.font");
    EXPECT_EQ(g_can_paint, 1);
    USE_FONT("z");
    EXPECT_STREQ(DEFAULT, "");
    EXPECT_STREQ(DEFAULOLD, "");
    EXPECT_STREQ(DEFA[3], "");
    // The call before emptied DEFA[3], so zoom fills in default.ttf as well as setting the size.
    zoom(44);
    EXPECT_EQ(_fonty, 44);
    EXPECT_STREQ(DEFA[3], "default.ttf");
    TTF_RESIZED = 0;
    TTF_SIZE(0);
    EXPECT_EQ(TTF_RESIZED, 0);
    TTF_SIZE(18);
    EXPECT_EQ(_fonty, 18);
    EXPECT_EQ(TTF_RESIZED, 1);

    std::string longname(200, 'n');
    USE_FONT(longname.c_str());  // cut to fit, still terminated
    EXPECT_EQ(std::strlen(DEFAULT), static_cast<size_t>(FONT_NAME_SIZE - 1));

    std::strcpy(DEFA[4], "child");
    // Entering level 5 loads the name from slot 4, the one below it; the step then adds the
    // extension, and leaving level 6 stores the finished name in slot 6.
    ttf_level_enter(5);
    EXPECT_STREQ(DEFAULT, "child");
    ttf_level_font_step();
    EXPECT_STREQ(DEFAULT, "child.ttf");
    ttf_level_leave(6);
    EXPECT_STREQ(DEFA[6], "child.ttf");
}

TEST_F(Captions, TtfDrawsTheCaptionAndHidesTheObject)
{
    g_object.caption = "Quesmar";
    g_object.x = 10;
    g_object.y = 20;
    g_object.height = 24;
    g_object.fontcolor = 224;  // coarse red: 0xE00000
    int w = TTF();
    EXPECT_EQ(w, ttf_width("Quesmar", "default.ttf", 24));
    EXPECT_EQ(g_visible, 0);
    EXPECT_EQ(g_vishold, 1);
    long red = 0;
    // The mask drops the top byte, and only pixels of the exact text colour count, so any blended
    // with the background are left out.
    for (uint32_t p : canvas.px) red += (p & 0xFFFFFF) == 0xE00000;
    EXPECT_GT(red, 20);
    auto b = canvas.box_not(BG);
    EXPECT_GE(b[1], 20);
    EXPECT_LE(b[3], 20 + 24);

    g_object.caption = nullptr;
    // The first TTF() cleared the flag, so it is set again to show that a null caption leaves the
    // object visible.
    g_visible = 1;
    EXPECT_EQ(TTF(), 0);
    EXPECT_EQ(g_visible, 1);
}

TEST_F(Captions, TtfFontTakesNameAndSizeFromItsSpecification)
{
    g_object.caption = "Mono";
    g_object.x = 5;
    g_object.y = 10;
    g_object.height = 40;
    g_object.fontcolor = 255;
    // The name ends at the dot and the trailing digits give the size: cour.ttf at 14.
    int w = TTF_FONT("cour.anything14");
    EXPECT_EQ(w, ttf_width("Mono", "cour.ttf", 14));
    EXPECT_EQ(g_visible, 0);
    auto b = canvas.box_not(BG);
    EXPECT_GE(b[1], 10 + 20 - 7);  // centred: top at y + height/2 − size/2
    EXPECT_LE(b[3], 10 + 20 + 7);

    canvas.fill(BG);
    g_visible = 1;
    EXPECT_EQ(TTF_FONT("cour"), ttf_width("Mono", "cour.ttf", 40));  // no digits: the height
    canvas.fill(BG);
    EXPECT_GT(TTF_FONT("nosuchfont12"), 0);  // falls back to default.ttf
    EXPECT_EQ(TTF_FONT(nullptr), 0);
    // Three hundred nines fit no integer type. This call and the next have no expectation on their
    // result; they only have to return.
    std::string huge = "cour" + std::string(300, '9');
    TTF_FONT(huge.c_str());  // absurd sizes draw nothing harmful
    std::string longname(300, 'f');
    TTF_FONT(longname.c_str());
}

}  // namespace

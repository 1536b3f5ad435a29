// Printing with the bitmap fonts: cells, advances, fixed pitch, transparency, character sets,
// UTF-8, outlines, inline images and clipping at the canvas edges.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "graphics/caption_measure.h"
#include "graphics/images.h"
#include "graphics/program_dir.h"
#include "tests/graphics/text_canvas.h"

namespace {

using text_test::canvas_buffer;

constexpr uint32_t BG = 0x123456;
constexpr uint32_t WHITE = 0xFCFCFC;  // palette 255
constexpr uint32_t BLACK = 0x000000;  // palette 0

// Pixels of a rectangle, row by row.
std::vector<uint32_t> region(const canvas_buffer& c, int x, int y, int w, int h)
{
    std::vector<uint32_t> r;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) r.push_back(c.at(i, j));
    return r;
}

TEST(TextPrint, FixedFontMagnifiedCoversItsCellAboveThePosition)
{
    canvas_buffer c(200, 80, BG);
    v_setfont(1, 2, 1);
    v_color(0, 255);
    v_locate(20, 40);
    v_wchar('M');
    EXPECT_EQ(vid_self().v_xlocate, 52);
    auto b = c.box_not(BG);
    EXPECT_EQ(b, (std::array<int, 4>{20, 24, 51, 39}));  // 32 × 16, rows 24..39
    long ink = 0;
    for (int y = 24; y < 40; ++y)
        for (int x = 20; x < 52; ++x) {
            uint32_t p = c.at(x, y);
            EXPECT_TRUE(p == WHITE || p == BLACK);
            ink += p == WHITE;
            if ((x - 20) % 2 == 1) {
                EXPECT_EQ(p, c.at(x - 1, y));
            }  // columns doubled
        }
    EXPECT_GT(ink, 20);
}

TEST(TextPrint, LineFeedReturnsToTheLineStartOneCellLower)
{
    canvas_buffer c(120, 80, BG);
    v_setfont(0, 1, 1);
    v_color(0, 255);
    v_locate(10, 50);
    v_printEX("Ab\nCd");
    EXPECT_EQ(vid_self().v_ystart, 58);
    EXPECT_EQ(vid_self().v_xlocate, 26);
    auto got = region(c, 10, 50, 8, 8);

    canvas_buffer ref(120, 80, BG);
    v_setfont(0, 1, 1);
    v_color(0, 255);
    v_locate(10, 58);
    v_wchar('C');
    EXPECT_EQ(got, region(ref, 10, 50, 8, 8));
}

TEST(TextPrint, BackspaceBlanksTheLastCell)
{
    canvas_buffer c(120, 40, BG);
    v_setfont(0, 1, 1);
    v_color(0, 255);
    v_locate(10, 20);
    v_printEX("AB");
    v_printchar(127);
    // The position is back where "B" began (one cell left of where it stood after "AB").
    EXPECT_EQ(vid_self().v_xlocate, 18);
    for (int y = 12; y < 20; ++y)
        for (int x = 18; x < 26; ++x) EXPECT_EQ(c.at(x, y), BLACK);
    EXPECT_NE(region(c, 10, 12, 8, 8), std::vector<uint32_t>(64, BLACK));  // "A" kept
}

TEST(TextPrint, FixedPitchPadsNarrowAndCutsWideProportionalGlyphs)
{
    canvas_buffer c(200, 40, BG);
    v_setfont(7, 0, 0);  // MS Sans Serif 8: nominal width 6
    const int W = v_MS_Sans_Serif_8[1], H = v_MS_Sans_Serif_8[3];
    const int wi = v_MS_Sans_Serif_8[PROP_WIDTHS + 'i' - 32], wm = v_MS_Sans_Serif_8[PROP_WIDTHS + 'm' - 32];
    ASSERT_LT(wi, W);
    ASSERT_GT(wm, W);
    v_color(0, 255);
    v_locate(10, 30);
    v_printEX("#imi");
    EXPECT_EQ(vid_self().v_xlocate, 10 + 3 * W);
    EXPECT_EQ(vid_self().monospaced, 1);
    // Exactly three cells of W columns changed, the padding of 'i' in background colour.
    EXPECT_EQ(c.box_not(BG), (std::array<int, 4>{10, 30 - H, 10 + 3 * W - 1, 29}));
    for (int y = 30 - H; y < 30; ++y)
        for (int x = 10 + wi; x < 10 + W; ++x) EXPECT_EQ(c.at(x, y), BLACK);
    // Without the prefix the glyphs keep their own widths.
    v_locate(10, 30);
    v_printEX("imi");
    EXPECT_EQ(vid_self().v_xlocate, 10 + 2 * wi + wm);
    EXPECT_EQ(vid_self().monospaced, 0);
}

TEST(TextPrint, TransparentBackgroundChangesOnlyInkPixels)
{
    canvas_buffer c(120, 40, BG);
    v_setfont(0, 1, 1);
    v_color(4, 255);
    v_locate(10, 20);
    v_printEX("Hi");
    for (uint32_t p : c.px) EXPECT_TRUE((p & 0xFFFFFF) == BG || (p & 0xFFFFFF) == WHITE);
    EXPECT_GT(c.count_not(BG), 10);
}

TEST(TextPrint, CustomFontPartialPixelsMixWithTheCanvasUnderATransparentBackground)
{
    constexpr uint32_t UNDER = 0x0000FF, INK = 0xFF0000;
    canvas_buffer c(120, 60, UNDER);
    v_setfont(33, reinterpret_cast<intptr_t>(T_Arial_Unicode_MS_16), 0);
    v_color(4, static_cast<int>(INK << 8));
    v_locate(5, 40);
    v_wchar('O');
    const unsigned char* f = T_Arial_Unicode_MS_16;
    uint32_t e = f[8 + 4 * ('O' - 32)] | f[9 + 4 * ('O' - 32)] << 8 | f[10 + 4 * ('O' - 32)] << 16;
    int w = f[11 + 4 * ('O' - 32)], h = f[3];
    EXPECT_EQ(vid_self().v_xlocate, 5 + w);
    int partial = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int n = j * w + i;
            unsigned v = (f[e + n / 2] >> (4 * (n & 1))) & 15;
            uint32_t want = v == 0 ? UNDER : v == 15 ? INK : ((0xFF * v / 16) << 16) | (0xFF * (16 - v) / 16);
            partial += v > 0 && v < 15;
            ASSERT_EQ(c.at(5 + i, 40 - h + j), want) << i << "," << j;
        }
    EXPECT_GT(partial, 10);
}

// Draws one character with the custom font at a fixed place and returns the canvas pixels.
std::vector<uint32_t> custom_glyph(const char* s, unsigned cset)
{
    canvas_buffer c(60, 40, BG);
    CSET = cset;
    v_setfont(33, reinterpret_cast<intptr_t>(T_Arial_Unicode_MS_12), 0);
    v_color(0, 255);
    v_locate(5, 30);
    v_printEX(s);
    CSET = 0;
    return c.px;
}

std::vector<uint32_t> custom_code(int cp)
{
    canvas_buffer c(60, 40, BG);
    v_setfont(33, reinterpret_cast<intptr_t>(T_Arial_Unicode_MS_12), 0);
    v_color(0, 255);
    v_locate(5, 30);
    v_wchar(cp);
    return c.px;
}

TEST(TextPrint, CustomFontCharacterSetsAndUtf8)
{
    struct cset_case {
        const char* s;
        unsigned cset;
        int cp;
    } cases[] = {
        {"\xC0", 1, 0x410},      // Cyrillic А
        {"\xC0", 0, 0xC0},       // Latin-1 À
        {"\xC1", 2, 0x391},      // Greek Α
        {"\xC0", 3, 0x5D0},      // Hebrew א
        {"\xC3\xA9", 0, 0xE9},   // UTF-8 é
        {"\xC3\xA9", 1, 0x439},  // a decoded 233 is in 192–287 too: remapped like the byte
        {"\xEF\xBB\xBF"
         "A",
         0, 'A'},  // byte-order mark skipped
    };
    for (const cset_case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(custom_glyph(c.s, c.cset), custom_code(c.cp));
    }
    EXPECT_NE(custom_code(0x410), custom_code(0xC0));
}

TEST(TextPrint, MissingCharactersShowAQuestionMark)
{
    auto fixed = [](const char* s) {
        canvas_buffer c(60, 40, BG);
        v_setfont(1, 1, 1);
        v_color(0, 255);
        v_locate(5, 30);
        v_printEX(s);
        return c.px;
    };
    EXPECT_EQ(fixed("\xC3\xA9"), fixed("?"));               // é: above 127 in a fixed font
    EXPECT_EQ(fixed("\xC3"), fixed("?"));                   // a lone lead byte is the character 195
    EXPECT_EQ(custom_code(2047 + 2000), custom_code('?'));  // beyond the custom table
    EXPECT_EQ(custom_code(4096 + 32), custom_code('?'));
    EXPECT_EQ(custom_code(5000), custom_code(5000 & 0xFFF));  // codes above 4128 wrap at 4096
}

TEST(TextPrint, OutlineDrawsABorderOnceAndIsCleared)
{
    constexpr uint32_t RED = 0xFC0000;  // palette 224
    canvas_buffer c(120, 40, BG);
    v_setfont(1, 1, 1);
    v_color(4, 255);
    v_outlined(224);
    v_locate(20, 30);
    v_print("I");
    EXPECT_EQ(vid_self().mode, 0);
    std::vector<uint32_t> got = c.px;

    // The expected picture: the glyph in red at the eight neighbouring offsets, then white.
    canvas_buffer ref(120, 40, BG);
    v_setfont(1, 1, 1);
    const int d[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    v_color(4, 224);
    for (auto& o : d) {
        v_locate(20 + o[0], 30 + o[1]);
        v_printEX("I");
    }
    v_color(4, 255);
    v_locate(20, 30);
    v_printEX("I");
    EXPECT_EQ(got, ref.px);
    long red = 0;
    for (uint32_t p : got) red += (p & 0xFFFFFF) == RED;
    EXPECT_GT(red, 10);

    // The next print has no outline.
    canvas_buffer again(120, 40, BG);
    v_setfont(1, 1, 1);
    v_color(4, 255);
    v_locate(20, 30);
    v_print("I");
    for (uint32_t p : again.px) EXPECT_NE(p & 0xFFFFFF, RED);
}

TEST(TextPrint, OutlineIsSkippedOverAnOpaqueBackground)
{
    canvas_buffer c(120, 40, BG);
    v_setfont(0, 1, 1);
    v_color(0, 255);
    v_outlined(224);
    v_locate(20, 30);
    v_print("I");
    EXPECT_EQ(vid_self().mode, 0);
    EXPECT_EQ(c.box_not(BG), (std::array<int, 4>{20, 22, 27, 29}));
}

TEST(TextPrint, PrintfFormatsAndTruncatesAt1023Characters)
{
    canvas_buffer c(40, 40, BG);
    v_setfont(0, 1, 1);
    v_color(0, 255);
    v_locate(0, 20);
    v_printf("%d", 42);
    EXPECT_EQ(vid_self().v_xlocate, 16);
    std::string big(3000, 'x');
    v_locate(0, 20);
    v_printf("%s", big.c_str());
    EXPECT_EQ(vid_self().v_xlocate, 1023 * 8);
}

TEST(TextPrint, GlyphsAreClippedAtTheCanvasEdgesAndInsideDrawnExactly)
{
    // Reference: a large canvas; then a small one seeing the same text shifted past every edge.
    const char* text = "WM\xC3\xA9g";
    struct font_case {
        intptr_t n, a, b;
    } fonts[] = {
        {2, 3, 2},
        {8, 0, 0},
        {33, reinterpret_cast<intptr_t>(T_Arial_Unicode_MS_28), 0},
    };
    for (const font_case& f : fonts) {
        SCOPED_TRACE(f.n);
        canvas_buffer big(400, 200, BG);
        v_setfont(f.n, f.a, f.b);
        v_color(0, 255);
        v_locate(100, 120);
        v_printEX(text);
        auto want = big.px;
        // Windows of the big canvas, seen by a small canvas with the text moved to match.
        const int windows[][2] = {{90, 90}, {130, 60}, {200, 100}, {60, 110}, {110, 75}, {0, 0}};
        for (auto& w : windows) {
            SCOPED_TRACE(w[0] * 1000 + w[1]);
            canvas_buffer small(60, 40, BG);
            v_setfont(f.n, f.a, f.b);
            v_color(0, 255);
            v_locate(100 - w[0], 120 - w[1]);
            v_printEX(text);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 60; ++x)
                    ASSERT_EQ(small.at(x, y), want[static_cast<size_t>(w[0] + x + (w[1] + y) * 400)] & 0xFFFFFF)
                        << x << "," << y;
        }
    }
}

TEST(TextPrint, BadFontsAndCodesDrawNothingWithoutFault)
{
    canvas_buffer c(60, 40, BG);
    v_color(0, 255);
    for (intptr_t n : {-3, 25, 31, 40, 99, 200}) {
        v_setfont(n, 1, 1);
        v_locate(5, 20);
        v_printEX("Hello");
        v_wchar(0x7FFFFFFF);
        v_wchar(-5);
    }
    v_font(33);
    v_printEX("abc");
    EXPECT_EQ(c.count_not(BG), 0);
    // Huge magnification: clipped, and nothing outside the canvas is touched.
    v_setfont(2, 100000, 100000);
    v_locate(0, 39);
    v_wchar('A');
    v_setfont(33, reinterpret_cast<intptr_t>(T_Arial_Unicode_MS_10), 0);
    for (int code : {-100, 0, 31, 4096 + 32, 4097 + 32, 0x1010, 0xFFFFF, 1 << 30}) v_wchar(code);
}

TEST(TextPrint, EscapeOfFontsWithoutExtendedGlyphs)
{
    // A small 1-bit custom font: 8 × 2 glyphs, the table long enough for bank 0 of the escape.
    constexpr int entries = 96 + 64;
    std::vector<unsigned char> f(CUSTOM_TABLE + 4 * entries, 0);
    f[1] = 8;
    f[3] = 2;
    const size_t glyphs = f.size();
    f.resize(glyphs + 2 * entries);
    for (int e = 0; e < entries; ++e) {
        size_t off = glyphs + 2 * e;
        f[off] = static_cast<unsigned char>(e);  // row 0: the entry number in bits
        f[off + 1] = 0xFF;
        uint32_t v = static_cast<uint32_t>(off) | 8u << 24;
        for (int b = 0; b < 4; ++b) f[CUSTOM_TABLE + 4 * e + b] = static_cast<unsigned char>(v >> (8 * b));
    }
    ASSERT_EQ(custom_font_entries(f.data()), entries);
    auto row0 = [&](const char* s) {
        canvas_buffer c(40, 10, BG);
        v_setfont(33, reinterpret_cast<intptr_t>(f.data()), 0);
        v_color(0, 255);
        v_locate(0, 5);
        v_printEX(s);
        unsigned v = 0;
        for (int i = 0; i < 8; ++i) v |= (c.at(i, 3) == WHITE) << i;
        return std::make_pair(v, vid_self().v_xlocate);
    };
    EXPECT_EQ(row0("A"), std::make_pair(33u, 8));
    EXPECT_EQ(row0("~0A"), std::make_pair(96u + 'A' - 49, 8));
    EXPECT_EQ(row0("~0T"), std::make_pair(96u + 15, 8));
    EXPECT_EQ(row0("~0r"), std::make_pair(96u + 43, 8));
    EXPECT_EQ(row0("~9A").second, 0);                     // no such bank: nothing drawn
    EXPECT_EQ(row0("\xC3\xA9"), std::make_pair(31u, 8));  // no extended glyphs: '?'
}

TEST(TextPrint, InlineImagesArePaintedFromTheProgramDirectory)
{
    text_test::font_dir dir;
    text_test::write_file("LAred.bmp", text_test::make_bmp(5, 4, 24, 0xFF0000));
    char saved[sizeof MyDir];
    std::memcpy(saved, MyDir, sizeof MyDir);
    std::snprintf(MyDir, sizeof MyDir, "%s", dir.path.c_str());
    ASSERT_EQ(::mkdir("elsewhere", 0755), 0);
    ASSERT_EQ(chdir("elsewhere"), 0);

    canvas_buffer c(80, 30, BG);
    v_setfont(0, 1, 1);
    v_color(0, 255);
    v_locate(10, 20);
    v_printEX("a$LAred.bmp b");
    // 'a' at 10..17, the image at 18..22 on rows 16..19, then the blank and 'b'.
    EXPECT_EQ(vid_self().v_xlocate, 18 + 5 + 16);
    EXPECT_EQ(vid_self().v_ylocate, 20);
    for (int y = 16; y < 20; ++y)
        for (int x = 18; x < 23; ++x) EXPECT_EQ(c.at(x, y), 0xFF0000u) << x << "," << y;
    char cwd[512];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir.path + "/elsewhere");  // working directory restored

    // A token whose image is missing draws nothing and printing goes on after it.
    v_locate(10, 20);
    v_printEX("a$LAnone.bmp b");
    EXPECT_EQ(vid_self().v_xlocate, 10 + 3 * 8);
    std::memcpy(MyDir, saved, sizeof MyDir);
}

}  // namespace

namespace {

// Random bytes through every font, at positions in and around the canvas, printed and measured:
// whatever the input, drawing stays inside the canvas memory (the sanitiser build checks).
TEST(TextPrint, RandomBytesInEveryFontStayInsideTheCanvas)
{
    canvas_buffer c(90, 50, BG);
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    char s[64];
    for (int round = 0; round < 400; ++round) {
        for (size_t i = 0; i + 1 < sizeof s; ++i) s[i] = static_cast<char>(next() & 0xFF);
        s[next() % (sizeof s - 1) + 1] = 0;
        if (round % 3 == 0) s[0] = '#';
        const builtin_font& f = builtin_fonts[round % builtin_font_count];
        if (f.kind == FONT_KIND_CUSTOM)
            v_setfont(33, reinterpret_cast<intptr_t>(f.data), 0);
        else
            v_setfont(f.number, 1 + next() % 3, 1 + next() % 3);
        CSET = next() % 5;
        v_color(static_cast<int>(next() % 300), static_cast<int>(next() % 300));
        v_locate(static_cast<int>(next() % 200) - 60, static_cast<int>(next() % 140) - 40);
        if (round % 7 == 0) v_outlined(static_cast<int>(next() % 256));
        v_print(s);
        _fontn = f.kind == FONT_KIND_CUSTOM ? 33 : f.number;
        _fontpnt = f.kind == FONT_KIND_CUSTOM ? f.data : nullptr;
        EXPECT_GE(str_dx(s), 0);
    }
    CSET = 0;
    _fontn = 0;
    _fontpnt = nullptr;
}

}  // namespace

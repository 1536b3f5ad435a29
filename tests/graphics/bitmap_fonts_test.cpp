// The built-in font data in their formats, font numbers and selection.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/bitmap_fonts.h"
#include "tests/graphics/text_canvas.h"

namespace {

// The top byte is widened to uint32_t before its shift: as a plain int, a byte of 0x80 or more
// moved up 24 bits would run into the sign bit. The bytes 0x10 0x20 0x00 0x09 give 0x09002010.
uint32_t le32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// One proportional font and its first four bytes. The test reads b[1] equal to b[2] as the sign of
// a font with one glyph width, and takes b[3] as the glyph height in rows.
struct header_case {
    const unsigned char* font;
    unsigned int size;
    unsigned char b[4];
};

TEST(BuiltinFonts, ProportionalHeadersHaveTheListedBytes)
{
    const header_case cases[] = {
        {v_MS_Sans_Serif_8, v_MS_Sans_Serif_8_size, {11, 6, 11, 13}},
        {v_MS_Sans_Serif_10, v_MS_Sans_Serif_10_size, {13, 7, 14, 16}},
        {v_MS_Sans_Serif_12, v_MS_Sans_Serif_12_size, {16, 9, 16, 20}},
        {v_MS_Sans_Serif_14, v_MS_Sans_Serif_14_size, {19, 10, 19, 24}},
        {v_MS_Sans_Serif_18, v_MS_Sans_Serif_18_size, {24, 13, 24, 29}},
        {v_MS_Sans_Serif_24, v_MS_Sans_Serif_24_size, {32, 18, 31, 37}},
        {v_Courier_New_8_Bold, v_Courier_New_8_Bold_size, {11, 7, 7, 14}},
        {v_Courier_New_10_Bold, v_Courier_New_10_Bold_size, {13, 8, 8, 16}},
        {v_Courier_New_12_Bold, v_Courier_New_12_Bold_size, {16, 10, 10, 18}},
        {v_Courier_New_14_Bold, v_Courier_New_14_Bold_size, {19, 11, 11, 22}},
        {v_Courier_New_18_Bold, v_Courier_New_18_Bold_size, {24, 14, 14, 27}},
        {v_Courier_New_24_Bold, v_Courier_New_24_Bold_size, {32, 19, 19, 36}},
    };
    for (const header_case& c : cases) {
        // The first header byte alone does not name the font: 11, for instance, stands in both an
        // MS Sans Serif and a Courier row.
        SCOPED_TRACE(static_cast<int>(c.b[0]));
        EXPECT_EQ(0, std::memcmp(c.font, c.b, 4));
        // Every glyph bitmap lies inside the array, after the header.
        bool courier = c.b[1] == c.b[2];
        for (int k = 0; k < PROP_GLYPHS; ++k) {
            int w = c.font[PROP_WIDTHS + k];
            // Offsets are two bytes each, low byte first, and count from the start of the font
            // array, so they can be compared directly with PROP_BITMAPS and the array size.
            unsigned off = c.font[PROP_OFFSETS + 2 * k] | c.font[PROP_OFFSETS + 2 * k + 1] << 8;
            EXPECT_GE(off, static_cast<unsigned>(PROP_BITMAPS));
            // A glyph takes one bit per pixel with no padding between rows; only its total is
            // rounded up to whole bytes. A glyph 7 wide and 13 high has 91 bits and so needs 12
            // bytes. The sum is the position just past the glyph, hence it may equal the size.
            EXPECT_LE(off + (w * c.b[3] + 7) / 8, c.size);
            // The last glyph is exempt: its width may be zero and, in a Courier font, may differ
            // from the common width.
            if (k < PROP_GLYPHS - 1) {
                EXPECT_GT(w, 0) << "char " << k + 32;
                if (courier) {
                    EXPECT_EQ(w, c.b[1]) << "char " << k + 32;
                }  // all glyphs of one width
            }
        }
    }
}

TEST(BuiltinFonts, FixedTablesHold91GlyphsAndEightZeroBytes)
{
    struct fixed_case {
        const unsigned char* f;
        unsigned size;
        int s;
    } cases[] = {
        {v_off8, v_off8_size, 8}, {v_off16, v_off16_size, 16}, {v_off24, v_off24_size, 24},
        {v_tim8, v_tim8_size, 8}, {v_tim16, v_tim16_size, 16}, {v_tim24, v_tim24_size, 24},
    };
    for (const fixed_case& c : cases) {
        SCOPED_TRACE(c.s);
        // Square glyphs at one bit per pixel: 8, 32 and 72 bytes for the sizes 8, 16 and 24.
        const unsigned glyph = c.s * c.s / 8;
        // This has to be an ASSERT, since the tail and glyph loops below index the array on the
        // strength of this size.
        ASSERT_EQ(c.size, FIXED_GLYPHS * glyph + FIXED_TAIL);
        for (unsigned i = c.size - FIXED_TAIL; i < c.size; ++i) EXPECT_EQ(c.f[i], 0);
        // Counts the set bits of one glyph. The table starts at the space, so ch must be at least
        // 32.
        auto ink = [&](int ch) {
            int n = 0;
            for (unsigned i = 0; i < glyph; ++i) n += __builtin_popcount(c.f[(ch - 32) * glyph + i]);
            return n;
        };
        EXPECT_EQ(ink(' '), 0);
        for (int ch = 33; ch <= FIXED_LAST_CHAR; ++ch) EXPECT_GT(ink(ch), 0) << "char " << ch;
        // Every character is told apart from every other ('g' keeps its tail, unlike 'q').
        for (int a = 33; a <= FIXED_LAST_CHAR; ++a)
            for (int b = a + 1; b <= FIXED_LAST_CHAR; ++b)
                EXPECT_NE(std::memcmp(c.f + (a - 32) * glyph, c.f + (b - 32) * glyph, glyph), 0)
                    << "'" << static_cast<char>(a) << "' and '" << static_cast<char>(b) << "' look alike";
    }
}

// An entry is four bytes, low byte first, and its last byte is the glyph width; zero marks a code
// point without a glyph. For 'A' (65) the byte read is CUSTOM_TABLE + 4 * 33 + 3. Nothing is
// range-checked: cp must lie between 32 and the table's last code.
bool entry_has_glyph(const unsigned char* f, int cp)
{
    return f[CUSTOM_TABLE + 4 * (cp - 32) + 3] != 0;
}

TEST(BuiltinFonts, CustomFontsCoverLatinGreekCyrillicHebrewArabic)
{
    struct custom_case {
        const unsigned char* f;
        unsigned size;
        int width, height;
    } cases[] = {
        {T_Arial_Unicode_MS_10, T_Arial_Unicode_MS_10_size, 7, 18},
        {T_Arial_Unicode_MS_12, T_Arial_Unicode_MS_12_size, 9, 21},
        {T__Arial_Unicode_MS_14, T__Arial_Unicode_MS_14_size, 11, 25},
        {T_Arial_Unicode_MS_16, T_Arial_Unicode_MS_16_size, 12, 28},
        {T_Arial_Unicode_MS_18_Bold, T_Arial_Unicode_MS_18_Bold_size, 14, 33},
        {T_Arial_Unicode_MS_28, T_Arial_Unicode_MS_28_size, 21, 50},
    };
    // Both ends are inclusive. The Greek capitals are split because 0x3A2 is unassigned in
    // Unicode.
    struct range {
        int lo, hi;
    } must[] = {
        {32, 126},      {0xC0, 0xFF},   {0x100, 0x17F},  // ASCII, Latin-1 letters, Latin Extended-A
        {0x391, 0x3A1}, {0x3A3, 0x3A9}, {0x3B1, 0x3C9},  // Greek
        {0x410, 0x44F},                                  // Cyrillic
        {0x5D0, 0x5EA},                                  // Hebrew letters
        {0x627, 0x63A}, {0x641, 0x64A},                  // Arabic letters
    };
    for (const custom_case& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(c.f[1], c.width);
        EXPECT_EQ(c.f[3], c.height);
        EXPECT_EQ(c.f[4] | c.f[5] << 8, CUSTOM_DEPTH4);
        EXPECT_NE(c.f[7], 0);
        EXPECT_EQ(custom_font_entries(c.f), CUSTOM_ENTRIES);
        int glyphs = 0;
        for (int cp = 32; cp <= CUSTOM_LAST_CODE; ++cp) {
            uint32_t e = le32(c.f + CUSTOM_TABLE + 4 * (cp - 32));
            // The top 8 bits are the width and the low 24 the offset, counted from the start of
            // the font.
            unsigned w = e >> 24, off = e & 0xFFFFFF;
            if (w == 0) continue;
            ++glyphs;
            EXPECT_GE(off, static_cast<unsigned>(CUSTOM_TABLE + 4 * CUSTOM_ENTRIES));
            // Four bits per pixel, with an odd last pixel taking a whole byte: 9 by 21 is 189
            // pixels, so 95 bytes.
            EXPECT_LE(off + (w * c.height + 1) / 2, c.size) << "code point " << cp;
        }
        for (const range& r : must)
            for (int cp = r.lo; cp <= r.hi; ++cp) EXPECT_TRUE(entry_has_glyph(c.f, cp)) << "code point " << cp;
        // The delete character and the C1 controls must stay without a glyph, and so must the
        // combining diacritical marks from 768 to 879 in the next loop.
        for (int cp = 127; cp < 160; ++cp) EXPECT_FALSE(entry_has_glyph(c.f, cp)) << "code point " << cp;
        for (int cp = 768; cp < 880; ++cp) EXPECT_FALSE(entry_has_glyph(c.f, cp)) << "code point " << cp;
        EXPECT_GT(glyphs, 1400);
    }
}

TEST(BuiltinFonts, FontNumbersMapToTheirData)
{
    const unsigned char* expect[FONT_TABLE_SIZE] = {
        v_off8,
        v_off16,
        v_off24,
        v_tim8,
        v_tim16,
        v_tim24,
        v_off8,
        v_MS_Sans_Serif_8,
        v_MS_Sans_Serif_10,
        v_MS_Sans_Serif_12,
        v_MS_Sans_Serif_14,
        v_MS_Sans_Serif_18,
        v_MS_Sans_Serif_24,
        v_Courier_New_8_Bold,
        v_Courier_New_10_Bold,
        v_Courier_New_12_Bold,
        v_Courier_New_14_Bold,
        v_Courier_New_18_Bold,
        v_Courier_New_24_Bold,
        v_Courier_New_8_Bold,
        v_Courier_New_10_Bold,
        v_Courier_New_12_Bold,
        v_Courier_New_14_Bold,
        v_Courier_New_18_Bold,
        v_Courier_New_24_Bold,
    };
    // Addresses are compared, not contents, so numbers that share data must point at the very same
    // array: 0 and 6 both at v_off8, and 19 to 24 at the Courier arrays of 13 to 18.
    for (int n = 0; n < FONT_TABLE_SIZE; ++n) EXPECT_EQ(v_fontpntvect[n], expect[n]) << n;
    // Number 6 is the odd one: it draws at size 8 but measures as 32.
    const int draw[] = {8, 16, 24, 8, 16, 24, 8}, measure[] = {8, 16, 24, 8, 16, 24, 32};
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(v_fontsizevect[n], draw[n]);
        EXPECT_EQ(fontsiz[n], measure[n]);
    }
    // This equals the highest font number listed above, not the number of entries, which is 25
    // with number 0.
    EXPECT_EQ(builtin_font_count, 24);
}

// --- selection -------------------------------------------------------------------------

struct selection {
    int fontnum;
    const unsigned char* pnt;
    // For the fixed fonts, size is the glyph's side and x and y are factors such as the 2 and 3
    // given to v_setfont. For the others size is 1, and x and y are the width and height from the
    // font's header, such as 9 and 20 for v_MS_Sans_Serif_12.
    int size, x, y;
};

// Returns a copy, so the values stay as they were when a later call changes the selection.
selection selected()
{
    const vid_vect& t = vid_self();
    return {t.fontnum, t.v_fontpnt, t.v_fontsize, t.v_fontx, t.v_fonty};
}

TEST(FontSelection, EachCallSelectsAsTabled)
{
    text_test::canvas_buffer canvas;
    const auto custom = reinterpret_cast<intptr_t>(T_Arial_Unicode_MS_12);
    struct select_case {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, which is why the custom
        // font's address travels through arg.
        void (*call)(intptr_t);
        intptr_t arg;
        // The number selected need not be the number passed: v_font(20) ends as 17, and an address
        // given to v_setfont is recorded as 33.
        selection want;
    } cases[] = {
        {"setfont fixed 1 2x3", [](intptr_t) { v_setfont(1, 2, 3); }, 0, {1, v_off16, 16, 2, 3}},
        {"setfont 6", [](intptr_t) { v_setfont(6, 1, 1); }, 0, {6, v_off8, 8, 1, 1}},
        {"setfont prop 9", [](intptr_t) { v_setfont(9, 0, 0); }, 0, {9, v_MS_Sans_Serif_12, 1, 9, 20}},
        {"setfont courier 20", [](intptr_t) { v_setfont(20, 0, 0); }, 0, {20, v_Courier_New_10_Bold, 1, 8, 16}},
        {"setfont 33 by a", [](intptr_t p) { v_setfont(33, p, 0); }, custom, {33, T_Arial_Unicode_MS_12, 1, 9, 21}},
        {"setfont address", [](intptr_t p) { v_setfont(p, 0, 0); }, custom, {33, T_Arial_Unicode_MS_12, 1, 9, 21}},
        {"setfontall 100",
         [](intptr_t) {
             // Selects a known font first, because 100 is expected to leave the selection as it
             // was; the wanted values are those of this call.
             v_setfont(1, 1, 1);
             v_setfontall(100, 0, 0, nullptr);
         },
         0,
         {1, v_off16, 16, 1, 1}},
        {"setfontall 33",
         [](intptr_t) { v_setfontall(33, 0, 0, T__Arial_Unicode_MS_14); },
         0,
         {33, T__Arial_Unicode_MS_14, 1, 11, 25}},
        {"setfontall fixed", [](intptr_t) { v_setfontall(2, 1, 2, nullptr); }, 0, {2, v_off24, 24, 1, 2}},
        {"font n a b", [](intptr_t) { v_font(15, 9, 0); }, 0, {9, v_MS_Sans_Serif_12, 1, 9, 20}},
        {"font n a b fixed", [](intptr_t) { v_font(15, 4, 0); }, 0, {4, v_tim16, 16, 1, 1}},
        {"_font 13", [](intptr_t) { _font(13, 0, 0); }, 0, {13, v_Courier_New_8_Bold, 1, 7, 14}},
        {"_font 2", [](intptr_t) { _font(2, 3, 1); }, 0, {2, v_off24, 24, 3, 1}},
        {"font(int) 20", [](intptr_t) { v_font(20); }, 0, {17, v_Courier_New_18_Bold, 1, 14, 27}},
        {"font(int) 3", [](intptr_t) { v_font(3); }, 0, {3, v_tim8, 8, 1, 1}},
        {"font(ptr)",
         [](intptr_t p) { v_font(reinterpret_cast<const unsigned char*>(p)); },
         custom,
         {33, T_Arial_Unicode_MS_12, 1, 9, 21}},
        {"font(ptr) 10",
         [](intptr_t) { v_font(reinterpret_cast<const unsigned char*>(10)); },
         0,
         {10, v_MS_Sans_Serif_14, 1, 10, 24}},
        // Numbers without data select nothing drawable rather than reading a stray address.
        {"setfont 33 without data", [](intptr_t) { v_setfont(33, 1, 0); }, 0, {33, nullptr, 1, 0, 0}},
        {"font(int) 33", [](intptr_t) { v_font(33); }, 0, {33, nullptr, 1, 0, 0}},
        {"setfont 27", [](intptr_t) { v_setfont(27, 0, 0); }, 0, {27, nullptr, 1, 0, 0}},
        {"font(int) 200", [](intptr_t) { v_font(200); }, 0, {200, nullptr, 1, 0, 0}},
    };
    for (const select_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before each call, so that finding 0 afterwards proves the call itself cleared it.
        vid_self().monospaced = 1;
        c.call(c.arg);
        selection s = selected();
        EXPECT_EQ(s.fontnum, c.want.fontnum);
        EXPECT_EQ(s.pnt, c.want.pnt);
        EXPECT_EQ(s.size, c.want.size);
        EXPECT_EQ(s.x, c.want.x);
        EXPECT_EQ(s.y, c.want.y);
        // The exemption goes by the label text, so renaming that row would bring the check back
        // for it.
        if (std::strcmp(c.what, "setfontall 100") != 0) {
            EXPECT_EQ(vid_self().monospaced, 0);
        }
    }
    // The return values: the size of the selected fixed font, and 0 for a number that v_setfontall
    // does not select.
    EXPECT_EQ(v_setfont(2, 1, 1), 24);
    EXPECT_EQ(v_setfontall(101, 0, 0, nullptr), 0);
}

}  // namespace

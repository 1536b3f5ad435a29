// bitmap_fonts.h — the built-in bitmap fonts, their numbers and the font selection calls.
//
// Three formats, all generated at build time from the DejaVu TrueType fonts (tools/fonts):
//   fixed (numbers 0–6)         glyphs of characters 32–122, s rows of s/8 bytes, bit 0 leftmost,
//                               then 8 zero bytes; s = 8, 16 or 24
//   proportional (7–24)         4-byte header, 96 widths, 96 16-bit offsets, 1-bit glyphs
//   custom (33, given by data)  8-byte header, 32-bit table entries from code point 32 on
//                               (offset | width << 24), 4-bit or 1-bit glyphs
//
//   v_setfont(1, 2, 1);                       // fixed 16-pixel font, magnified 2 × 1
//   v_setfont(9, 0, 0);                       // proportional font 9 (MS Sans Serif 12)
//   v_setfont(33, (intptr_t)T_Arial_Unicode_MS_12, 0);   // custom font by address
//   v_setfontall(_fontn, _fontx, _fonty, _fontpnt);      // an object's font
//
// Arguments that may carry a font address are intptr_t: a value above 256 is an address.
// Every call selects for the calling task only (vid_self()) and clears fixed-pitch mode.
#pragma once

#include <cstdint>

constexpr int FONT_TABLE_SIZE = 32;  // entries of v_fontpntvect

// Font numbers by class: fixed 0–6, proportional 7–24 (7–12 MS Sans Serif, 13–24 Courier
// New), custom 33 (given by its data). Numbers 25–32 are drawn as proportional fonts but
// have no data.
constexpr int FIXED_FONT_FIRST = 0;
constexpr int FIXED_FONT_LAST = 6;
constexpr int FIXED_FONT_COUNT = FIXED_FONT_LAST + 1;
constexpr int PROPORTIONAL_FONT_FIRST = 7;
constexpr int PROPORTIONAL_FONT_LAST = 24;
constexpr int SANS_FONT_LAST = 12;           // the last MS Sans Serif font
constexpr int PROPORTIONAL_DRAWN_LAST = 32;  // the last number drawn as a proportional font
constexpr int FONT_CUSTOM = 33;              // the number of a font given by its data

constexpr bool is_fixed_font(long n)
{
    return n >= FIXED_FONT_FIRST && n <= FIXED_FONT_LAST;
}
constexpr bool is_proportional_font(long n)
{
    return n >= PROPORTIONAL_FONT_FIRST && n <= PROPORTIONAL_FONT_LAST;
}
constexpr int FONT_FIRST_CHAR = 32;                                  // first character of every table
constexpr int FIXED_LAST_CHAR = 122;                                 // last glyph of the fixed tables
constexpr int FIXED_GLYPHS = FIXED_LAST_CHAR - FONT_FIRST_CHAR + 1;  // 91
constexpr int FIXED_TAIL = 8;                                        // zero bytes after the fixed glyphs
constexpr int PROP_GLYPHS = 96;                                      // characters 32–127 of a proportional font
constexpr int PROP_WIDTHS = 4;                                       // offset of the width bytes
constexpr int PROP_OFFSETS = 100;                                    // offset of the 16-bit glyph offsets
constexpr int PROP_BITMAPS = 292;                                    // offset of the first glyph bitmap
constexpr int CUSTOM_TABLE = 8;                                      // offset of the glyph table of a custom font
constexpr int CUSTOM_DEPTH4 = 0x0FFF;                                // depth marker of 4-bit custom fonts
constexpr int CUSTOM_ENTRIES = 2016;  // table entries of the built-in custom fonts (32–2047)
constexpr int CUSTOM_LAST_CODE = FONT_FIRST_CHAR + CUSTOM_ENTRIES - 1;  // 2047

constexpr std::uintptr_t FONT_ADDRESS_MIN = 256;  // selection arguments above this are addresses

// The built-in fonts. Fixed: X(name, size). Proportional: X(name, b0, width, b2, height) with
// the header bytes 0–3. Custom: X(name, point size, width, height, bold).
#define QUESMAR_FIXED_FONTS(X) \
    X(v_off8, 8)               \
    X(v_off16, 16)             \
    X(v_off24, 24)             \
    X(v_tim8, 8)               \
    X(v_tim16, 16)             \
    X(v_tim24, 24)

#define QUESMAR_PROPORTIONAL_FONTS(X)        \
    X(v_MS_Sans_Serif_8, 11, 6, 11, 13)      \
    X(v_MS_Sans_Serif_10, 13, 7, 14, 16)     \
    X(v_MS_Sans_Serif_12, 16, 9, 16, 20)     \
    X(v_MS_Sans_Serif_14, 19, 10, 19, 24)    \
    X(v_MS_Sans_Serif_18, 24, 13, 24, 29)    \
    X(v_MS_Sans_Serif_24, 32, 18, 31, 37)    \
    X(v_Courier_New_8_Bold, 11, 7, 7, 14)    \
    X(v_Courier_New_10_Bold, 13, 8, 8, 16)   \
    X(v_Courier_New_12_Bold, 16, 10, 10, 18) \
    X(v_Courier_New_14_Bold, 19, 11, 11, 22) \
    X(v_Courier_New_18_Bold, 24, 14, 14, 27) \
    X(v_Courier_New_24_Bold, 32, 19, 19, 36)

#define QUESMAR_CUSTOM_FONTS(X)                  \
    X(T_Arial_Unicode_MS_10, 10, 7, 18, 0)       \
    X(T_Arial_Unicode_MS_12, 12, 9, 21, 0)       \
    X(T__Arial_Unicode_MS_14, 14, 11, 25, 0)     \
    X(T_Arial_Unicode_MS_16, 16, 12, 28, 0)      \
    X(T_Arial_Unicode_MS_18_Bold, 18, 14, 33, 1) \
    X(T_Arial_Unicode_MS_28, 28, 21, 50, 0)

#define QUESMAR_DECLARE_FONT(name, ...) \
    extern const unsigned char name[];  \
    extern const unsigned int name##_size;
QUESMAR_FIXED_FONTS(QUESMAR_DECLARE_FONT)
QUESMAR_PROPORTIONAL_FONTS(QUESMAR_DECLARE_FONT)
QUESMAR_CUSTOM_FONTS(QUESMAR_DECLARE_FONT)
#undef QUESMAR_DECLARE_FONT

enum font_kind { FONT_KIND_FIXED, FONT_KIND_PROPORTIONAL, FONT_KIND_CUSTOM };

// One row per built-in font array, for code that walks all of them (tests, samples).
struct builtin_font {
    const char* name;
    const unsigned char* data;
    unsigned int size;  // bytes of the array
    font_kind kind;
    int number;  // the font number selecting it (the first one), 33 for custom fonts
};
extern const builtin_font builtin_fonts[];
extern const int builtin_font_count;

// Font numbers 0–31 → data (null for 25–31), the drawn cell of 0–6 and their measuring width.
extern const unsigned char* const v_fontpntvect[FONT_TABLE_SIZE];
extern const int v_fontsizevect[FIXED_FONT_COUNT];
extern const int fontsiz[FIXED_FONT_COUNT];

// Number of glyph table entries of a custom font: 2016 for the built-in ones; for other data,
// the table is taken to end where the bitmap of its first entry (the space) begins.
int custom_font_entries(const unsigned char* f);

// Character set of the codes 192–287 in custom fonts: 0 Latin-1, 1 Cyrillic, 2 Greek, 3 Hebrew.
extern unsigned int CSET;

// The table entry custom font f shows for code c (the CSET mapping, the '~' escape of fonts
// without extended glyphs, whose state lives in fase and index); -1 when c shows nothing.
// Entries beyond the table come back as the '?' entry (31).
int custom_font_entry(const unsigned char* f, int c, int& fase, short& index);

// Selection (calling task). Each returns or sets as its comment says; all clear monospaced.
int v_setfont(intptr_t n, intptr_t a, intptr_t b);  // returns v_fontsize
int v_setfontall(intptr_t n, intptr_t a, intptr_t b, const unsigned char* p);
void v_font(intptr_t n, intptr_t a, intptr_t b);
void _font(intptr_t n, intptr_t a, intptr_t b);
void v_font(const unsigned char* p);
void v_font(int n);

// truetype.h — TrueType text: the bitmap-or-TrueType rule, the font cache, drawing, measuring.
//
// Fonts are files read whole on first use and kept for the life of the process (100 entries,
// entry 0 recycled when full). A name is looked up as given, then as "./FONTS/<name>", then as
// "/home/pi/FONTS/<name>"; every failed attempt writes "Errore apertura TTF: <path>" (or
// "TTF non valido: <path>" for a file that is no usable font) to stderr. Main thread only.
// A file is checked (ttf_validate.h) before stb_truetype reads it, and each glyph before it is
// drawn: a glyph with a broken outline draws nothing but still advances the pen.
//
//   if (needs_ttf(caption) > 0)                              // bitmap font lacks something
//       draw_text_ttf(x, y, caption, "default.ttf", 20, 0xFF000000);   // red, top-left at (x, y)
//   int w, h; measure_text_ttf("Hz", nullptr, 20, &w, &h);
//
// Colours are direct colours (R << 24 | G << 16 | B << 8). Glyphs are clipped at the canvas;
// sizes of 0 or less, or above 4096 pixels, draw and measure nothing.
#pragma once

#include <stb/stb_truetype.h>

#include <cstdint>

#include "graphics/ttf_validate.h"

constexpr int TTF_CACHE_SIZE = 100;  // entries of g_fonts
constexpr int TTF_PATH_SIZE = 260;   // a cached path holds at most 259 characters
constexpr int NAMEFONT_SLOTS = 100;
constexpr int NAMEFONT_SIZE = 200;
constexpr int FONT_NAME_SIZE = 80;         // DEFA entries, DEFAULT, DEFAULOLD
constexpr int FONT_LEVELS = 80;            // nesting levels of DEFA
constexpr long TTF_FILE_MAX = 128L << 20;  // larger files are not loaded

struct ttf_cache_entry {
    int32_t in_use;
    char path[TTF_PATH_SIZE];
    unsigned char* data;
    stbtt_fontinfo info;
    ttf_layout layout;  // where the outlines are, for checking each glyph before it is drawn
};

extern ttf_cache_entry g_fonts[TTF_CACHE_SIZE];
extern int LOADED_FONTS;
extern char namefont[NAMEFONT_SLOTS][NAMEFONT_SIZE];

// TrueType font names per nesting level of the object engine (empty = none chosen).
extern char DEFA[FONT_LEVELS][FONT_NAME_SIZE];
extern char DEFAULT[FONT_NAME_SIZE];
extern char DEFAULOLD[FONT_NAME_SIZE];

extern int font_size;  // nominal TrueType size from the last needs_ttf, 0 when none
extern int TTF_RESIZED;
extern int ALLFONTS;

// How a caption must be drawn: one of these (every value above NEEDS_BITMAP asks for
// TrueType). The custom font (33) answers NEEDS_BITMAP for everything but those scripts.
enum needs_ttf_result : int {
    NEEDS_BITMAP = 0,                 // the bitmap font draws it
    NEEDS_TTF_CHARS = 1,              // it has characters the bitmap font lacks
    NEEDS_TTF_LEVEL_FONT = 2,         // a TrueType font is set for this nesting level (DEFAULT)
    NEEDS_TTF_PROPORTIONAL_FONT = 3,  // one was set for the proportional font (DEFAULOLD)
    NEEDS_TTF_SCRIPT = 5,             // a script only TrueType shows (needs_cjk)
};
// One of needs_ttf_result; also sets font_size. s must not be null.
int needs_ttf(const char* s);
int needs_ttf(const char* s, int flag);
int needs_cjk(const char* s);
int string_is_ascii_or_latin(const char* s);
int is_latinish(unsigned int c);
// One UTF-8 sequence at p: its length 1–4 with the code point in *cp, or 0 when malformed.
int utf8_decode(const char* p, unsigned int* cp);

ttf_cache_entry* get_font_for_path(const char* path);
// Frees every cached font (tests; the program keeps them for its whole life).
void ttf_cache_clear();

int draw_text_ttf_font(int x, int y, const char* text, const char* font, int size, int colour);
int draw_text_ttf(int x, int y, const char* text, const char* font, int size, int colour);
ttf_cache_entry* measure_text_ttf_font(const char* text, const char* font, int size, int* w, int* h);
ttf_cache_entry* measure_text_ttf(const char* text, const char* font, int size, int* w, int* h);

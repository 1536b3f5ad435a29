// text_print.h — printing characters and strings with the bitmap fonts (bitmap_fonts.h).
//
// Text goes to the calling task's text position (v_locate) in its colours (v_color: color0
// background, color1 ink; 4 transparent, 32 inverting) and font. A glyph of height h covers
// the rows v_ylocate − h … v_ylocate − 1; the position then moves right.
//
//   v_locate(10, 50); v_color(0, 255); v_setfont(0, 1, 1);
//   v_print("Hello\n");              // '\n' returns to x 10, one cell lower
//   v_print("#12.5 MHz");            // leading '#': fixed pitch (proportional, custom fonts)
//   v_print("ok $LAicon.bmp done");  // inline image from the program directory MyDir
//   v_outlined(0); v_color(4, 255); v_print("OUT");   // one-pixel outline, this print only
//   v_printf("%d points", n);
//
// Strings are UTF-8 of up to two bytes per character; custom fonts show code points up to
// 2047, the other fonts show '?' for anything above 127. Glyphs are clipped at the canvas edges.
#pragma once

#include "graphics/bitmap_fonts.h"  // fonts, their selection and CSET

constexpr int PRINTF_BUFFER = 1024;  // v_printf formats at most 1023 characters

void v_wchar(int c);
void v_printchar(int c);
int sendchar(int c);
void v_bs();
void v_printEX(const char* s);
void v_print(const char* s);
void v_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void v_outlined(int c);

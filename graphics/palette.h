// palette.h — colour codes of the drawing calls and their mapping to canvas pixels.
//
// A colour argument is one int:
//   COLOR_TRANSPARENT (4)  draws nothing
//   COLOR_INVERSE (32)     each pixel becomes pixel ^ 0xFFFFFF
//   0..255 otherwise       palette index rrrgggbb, through PAL8 (36·r, 36·g, 84·b)
//   256 and up, negative   direct colour (R << 24) | (G << 16) | (B << 8)
// Canvas pixels are 0x00RRGGBB (the top byte carries no meaning).
//
//   int pixel = PAL(c);        // exact mapping, keeps 4 and 32, moves direct 4/32 to 5/33
//   int rgb   = ToRGB(c);      // coarse mapping (rrr00000, ggg00000, bb000000)
//
// PAL8 is filled by crt_init (canvas.h); palette_fill() fills any 256-entry table the same way.
#pragma once

constexpr int COLOR_TRANSPARENT = 4;
constexpr int COLOR_INVERSE = 32;
constexpr int COLOR_FILL_SKIP = 36;  // a pixel value v_rectfillc also leaves out
constexpr int PALETTE_SIZE = 256;

// The 256-entry palette, allocated and filled by crt_init.
extern int* PAL8;

// Fills table[0..255] with the palette (entries 4 and 32 hold 4 and 32).
void palette_fill(int* table);

// Palette entry j as the canvas would show it; independent of PAL8 (usable before crt_init).
constexpr int palette_rgb(int j)
{
    return ((36 * ((j >> 5) & 7)) << 16) | ((36 * ((j >> 2) & 7)) << 8) | (84 * (j & 3));
}

// Exact mapping of a colour argument to a pixel value.
int PAL(int c);

// Coarse mapping used where colours are mixed arithmetically.
int ToRGB(int c);

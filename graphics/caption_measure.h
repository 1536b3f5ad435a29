// caption_measure.h — the current object's font and the widgets' measuring of captions.
//
// The page engine sets the font attributes of the object it is handling (_fontn, _fontx,
// _fonty, _fontpnt) and installs caption_object_source once, so that these calls (and the
// caption hooks of ttf_captions.h) can read the object's caption, position and flags without
// this library depending on the engine.
//
//   _fontn = 9; int w = str_dx("Start"), h = str_dy();   // bitmap or TrueType, as drawn
//   int w = bitmap_dx("$icon.bmp");                        // BMP header: width (also HDX)
//   int w = str_width("Hz", 1);                            // select font 1 first
#pragma once

#include <cstdint>

// Font of the object being handled (main thread).
extern int _fontn;                     // font number 0–24, or 33 with _fontpnt
extern int _fontx, _fonty;             // magnification (fixed fonts) or TrueType size
extern const unsigned char* _fontpnt;  // data of a custom font

// What the caption code needs of the object being handled.
struct caption_object {
    const char* caption = nullptr;
    int x = 0, y = 0;                  // screen position of its top-left corner (x_x, y_y)
    int height = 0;                    // its height
    int fontcolor = 0;                 // palette index of its text
    int level = 0;                     // its nesting level (index into DEFA)
    unsigned char* visible = nullptr;  // its status flags, written by the caption hooks
    unsigned char* vishold = nullptr;
    unsigned char* can_paint = nullptr;
};
// Fills *out for the current object and returns true, or returns false when there is none.
using caption_object_fn = bool (*)(caption_object* out);
extern caption_object_fn caption_object_source;
// The current object as the source reports it (all zero when there is none or no source).
caption_object current_caption_object();

constexpr int BMP_HEADER_PART = 36;  // header bytes read at file offset 2

int str_dx(const char* s);
int str_dy();
int str_width(const char* s, intptr_t f);
int str_height(intptr_t f);
int bitmap_dx(const char* s);
int bitmap_dy(const char* s);

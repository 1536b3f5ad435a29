// images.h — built-in images, painting, the image cache and BMP files.
//
// Built-in images are byte arrays (names ending in _ICO) in the run-length formats of
// image_codec.h, generated at build time. Each has a cache slot named after it with _ram.
//
//   v_locate(x, y); v_paint(BDIR_ICO);                 // paint at the task's text position
//   v_copy_bitmap(RLC1_ICO, 0, &RLC1_ICO_ram, x, y, 120, 120, 0, 3);  // first call: decode only
//   v_copy_bitmap(RLC1_ICO, 0, &RLC1_ICO_ram, x, y, 120, 120, 2, 3);  // later: show frame 2
//   v_scala(512); v_copy_from_ram(slot, w, x, y, w, h); // one scaled copy (2:1)
//   v_paint("$picture.bmp");                            // an 8- or 24-bit BMP file from MyDir
//
// QUESMAR_BUILTIN_IMAGES(X) lists every image as X(name, encoding, width, height, frames);
// width is the whole strip (frames side by side, each width / frames wide).
#pragma once

#include <cstdint>

#include "graphics/program_dir.h"  // MyDir, where "$name" files are found

#define QUESMAR_BUILTIN_IMAGES(X)         \
    X(SMITHBLACK400_ICO, 32, 400, 400, 1) \
    X(RLC_BRIDGE_ICO, 32, 300, 261, 1)    \
    X(RLC1_ICO, 32, 360, 120, 3)          \
    X(PANELS_ICO, 32, 54, 56, 1)          \
    X(CCC_ICO, 32, 122, 76, 1)            \
    X(AAAA_ICO, 32, 324, 225, 1)          \
    X(BC1_ICO, 32, 76, 21, 1)             \
    X(M1_ICO, 32, 20, 20, 1)              \
    X(ICON1_ICO, 255, 29, 28, 1)          \
    X(BDIR_ICO, 255, 19, 19, 1)           \
    X(BFILE_ICO, 255, 19, 19, 1)          \
    X(BATCH_ICO, 255, 19, 19, 1)          \
    X(BMP_ICO, 255, 19, 19, 1)            \
    X(COM_ICO, 255, 19, 19, 1)            \
    X(DOC_ICO, 255, 19, 19, 1)            \
    X(EXE_ICO, 255, 19, 19, 1)            \
    X(TXT_ICO, 255, 19, 19, 1)            \
    X(T1_ICO, 255, 40, 40, 1)             \
    X(T2_ICO, 255, 40, 40, 1)             \
    X(T3_ICO, 255, 40, 40, 1)             \
    X(T4_ICO, 255, 40, 40, 1)             \
    X(T1B_ICO, 255, 56, 56, 1)            \
    X(T2B_ICO, 255, 56, 56, 1)            \
    X(T3B_ICO, 255, 56, 56, 1)            \
    X(T4B_ICO, 255, 56, 56, 1)

#define QUESMAR_DECLARE_IMAGE(name, enc, w, h, frames) \
    extern const unsigned char name[];                 \
    extern const unsigned int name##_size;             \
    extern unsigned long name##_ram;
QUESMAR_BUILTIN_IMAGES(QUESMAR_DECLARE_IMAGE)
#undef QUESMAR_DECLARE_IMAGE

// One row of the built-in image table, for code that walks all of them.
struct builtin_image {
    const char* name;
    const unsigned char* data;
    unsigned int size;  // bytes of the array
    int encoding, width, height, frames;
    unsigned long* slot;
};
extern const builtin_image builtin_images[];
extern const int builtin_image_count;

constexpr unsigned int RAM_FIRST = 4096;             // first cache word handed out
constexpr unsigned int RAM_LIMIT_BYTES = 0x7FFF000;  // cache size checked by the overflow rule

// Image cache state (GUI thread only).
extern unsigned int ram_p;    // next free cache word; 0 until first use
extern int images_volatiles;  // 1 once the cache has overflowed
extern int vid_scala;         // scale of the next cache copy, 1/256 units
extern char _interpolate_;    // 1 = bilinear scaled copies, 0 = nearest pixel
extern int gray_level;        // set by v_paint with a small number

// Paints a built-in image, or a BMP file named by a C string, at the task's text position.
// null → free cache words; a value below 256 → sets gray_level.
int v_paint(const void* image);
void v_paint_ram(unsigned long slot, const unsigned char* image);
void v_copy_bitmap(const void* image, int mode, unsigned long* slot, int x, int y, int w, int h, int frame, int frames);
void v_copy_from_ram(unsigned long offset, int stride, int x, int y, int w, int h);
void v_scala(int s);

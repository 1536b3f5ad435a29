// canvas.h — the software canvas, the per-task drawing state and the drawing primitives.
//
// All drawing goes into one array of 32-bit pixels (0x00RRGGBB), crtx × crty, pixel (x, y)
// at index x + y × crtx of frame_vect. The display allocates Canvas, sets crtx, crty,
// screensize and bpp, then calls crt_init(window_w, window_h), which builds the palette, the
// per-task records and the image cache and points frame_vect at page 0.
//
// Colours are the codes of palette.h. Every primitive blends with the global opacity
// TRASPARENT (255 opaque) and clips at the canvas edges (what lies outside is not drawn).
//
//   v_color(0, 255);                 // color0 (fill) black, color1 (ink) white, this task only
//   v_rectfill(10, 10, 100, 20);     // filled with color0
//   v_linec(0, 0, 50, 20, 224);      // red line, both ends included
//   v_color(32, 32);                 // dotted mode: explicit-colour lines/rects draw odd x+y only
//
// Pixel-level access for text and image code: canvas_put(x, y, pixel) (clipped, blended,
// 4 skipped, 32 inverts), canvas_get(x, y), canvas_blend(new, old, alpha).
// Per-task state: vid_self() is vid[NTask()] (task numbers outside 0..33 use record 0).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "graphics/palette.h"

constexpr int VID_TASKS = 34;        // records in vid
constexpr long DESIGN_WIDTH = 1024;  // the application's canvas size
constexpr long DESIGN_HEIGHT = 600;
constexpr std::size_t FRAMECACHE_WORDS = 0x8000000;  // words of the image cache
constexpr int CANVAS_PAGES = 3;

// Per-task drawing and text state.
struct vid_vect {
    const unsigned char* v_fontpnt;  // current built-in font data
    int v_fontsize;                  // font magnification
    int v_fontx, v_fonty;            // character cell of the current font
    int color0;                      // pixel value of the fill/background colour
    int color1;                      // pixel value of the pen/ink colour
    int v_x0, v_y0;                  // pen position for relative drawing (unused here)
    int v_xcurs, v_ycurs;            // unused here
    int v_xlocate, v_ylocate;        // current text position
    int v_xstart, v_ystart;          // where the current text began
    int fontnum;                     // current font number
    int monospaced;                  // fixed-pitch text flag
    int fase;                        // glyph escape state of custom fonts
    short index;                     // glyph escape bank of custom fonts
    short mode;                      // outline colour of the next v_print, 0 = none
    short HDX, HDY;                  // size of the last image measured
};

// Canvas geometry and buffers. The geometry is written once, by the display's start-up before
// any other thread runs (or by a tool or test before it draws), and only read afterwards.
extern long crtx, crty;   // canvas width and height
extern long bpp;          // bits per pixel of the display device
extern long screensize;   // pixels of the display device; set by the display
extern uint32_t* Canvas;  // canvas memory; (uint32_t*)-1 until the display makes it
extern uint32_t* FRAMEBUFFER[CANVAS_PAGES];
extern int page;               // always 0
extern uint32_t* frame_vect;   // drawing target of every primitive
extern uint32_t* framebuffer;  // copies of frame_vect
extern uint32_t* FrameVector;
extern uint32_t* FRAMECACHE;   // image cache, FRAMECACHE_WORDS zero-filled words
extern uint32_t* frame_cache;  // all equal to FRAMECACHE
extern uint32_t* framecache;
extern uint32_t* FrameCache;
extern unsigned int FrameDeep;  // bytes per cached pixel (4)
extern unsigned int SCREEN_X, SCREEN_Y;
extern uint32_t* frame_stack;                  // saved region waiting for v_pop (malloc'd), or null
extern std::atomic<unsigned char> TRASPARENT;  // global opacity, 255 = opaque
extern vid_vect* vid;                          // VID_TASKS records
extern int SIZE_TASTO, OFFS_TASTO, crt_sizex;  // on-screen keyboard metrics
extern unsigned char v_tast;                   // key size of the keyboard on screen, 0 = none (keyboard's)

inline uint32_t* const CANVAS_NONE = reinterpret_cast<uint32_t*>(static_cast<intptr_t>(-1));

// Set-up and state.
void crt_init(int width, int height);
int crt_view(int n);
vid_vect& vid_self();        // the calling task's record
void v_color(int a, int b);  // color0 = PAL(a), color1 = PAL(b)
void _color(int a, int b);   // color0 = PAL(b), color1 = PAL(a)
void v_locate(int x, int y);
void v_llocate(int row, int col);

// Pixels and blocks (index = x + y × crtx).
void v_pixel(long i, int c);  // c in the direct form
uint32_t v_rdpixel(long i);   // 0 outside the canvas
// Block copy: an argument greater than crtx is the address of a w × h buffer (see canvas.cpp).
void v_copy(intptr_t a, intptr_t b, intptr_t c, intptr_t d, int w, int h);
void v_pop(int x, int y, int w, int h);

// Lines and rectangles.
void v_hline32(int x, int y, int len, int p);  // p a pixel value
void v_vline32(int x, int y, int len, int p);
void v_linec(int x, int y, int dx, int dy, int c);
void v_linec_antialias(double x, double y, double dx, double dy, int c, double thickness, double step);
void v_rectc(int x, int y, int w, int h, int c);
void v_rectfillc(int x, int y, int w, int h, int c);
void v_rectfill(int x, int y, int w, int h);
void v_cls();

// Pixel-level helpers shared by the image and text code.
constexpr unsigned OPACITY_REPLACES = 250;  // opacities above this replace the pixel

inline uint32_t canvas_blend(uint32_t nw, uint32_t old, unsigned a)
{
    if (a > OPACITY_REPLACES) return nw;
    uint32_t rb = ((a * (nw & 0xFF00FF) + (255 - a) * (old & 0xFF00FF)) >> 8) & 0xFF00FF;
    uint32_t g = ((a * (nw & 0xFF00) + (255 - a) * (old & 0xFF00)) >> 8) & 0xFF00;
    return rb | g;
}
inline bool canvas_inside(long x, long y)
{
    return frame_vect != nullptr && x >= 0 && y >= 0 && x < crtx && y < crty;
}
inline uint32_t canvas_get(long x, long y)
{
    return canvas_inside(x, y) ? frame_vect[x + y * crtx] : 0;
}
// Writes pixel value p at (x, y): 4 nothing, 32 inverts, else p; blended with opacity a.
void canvas_put(long x, long y, uint32_t p, unsigned a);
inline void canvas_put(long x, long y, uint32_t p)
{
    canvas_put(x, y, p, TRASPARENT.load(std::memory_order_relaxed));
}
// Writes p (no special values) blended with opacity a, clipped.
inline void canvas_write(long x, long y, uint32_t p, unsigned a)
{
    if (canvas_inside(x, y)) {
        uint32_t* q = frame_vect + x + y * crtx;
        *q = canvas_blend(p, *q, a);
    }
}

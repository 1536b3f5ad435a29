// The canvas, the per-task drawing state and the drawing primitives.
//
// Every primitive clips at the canvas edges: a caller's stray coordinate costs pixels, never
// memory outside the canvas. Inside the canvas each one draws exactly its algorithm.
#include "graphics/canvas.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "graphics/bitmap_fonts.h"
#include "runtime/tasks.h"

long crtx = 0, crty = 0;
long bpp = 32;
long screensize = 0;
uint32_t* Canvas = CANVAS_NONE;
uint32_t* FRAMEBUFFER[CANVAS_PAGES] = {};
int page = 0;
uint32_t* frame_vect = nullptr;
uint32_t* framebuffer = nullptr;
uint32_t* FrameVector = nullptr;
uint32_t* FRAMECACHE = nullptr;
uint32_t* frame_cache = nullptr;
uint32_t* framecache = nullptr;
uint32_t* FrameCache = nullptr;
unsigned int FrameDeep = 4;
unsigned int SCREEN_X = 0, SCREEN_Y = 0;
uint32_t* frame_stack = nullptr;
std::atomic<unsigned char> TRASPARENT{255};
int SIZE_TASTO = 56, OFFS_TASTO = 4, crt_sizex = 600;
unsigned char v_tast = 0;

namespace {

// Static storage, so that drawing before crt_init finds zeroed records instead of null.
std::array<vid_vect, VID_TASKS> vid_records{};

// Canvas pixels a primitive may touch: the clip rectangle is the whole canvas.
struct clip_box {
    long w, h;
    uint32_t* px;
};

clip_box canvas_box()
{
    if (frame_vect == nullptr) return {0, 0, nullptr};
    return {crtx, crty, frame_vect};
}

// Writes p (already known not to be 4) at q: 32 inverts, else p; blended with opacity a.
inline void put_raw(uint32_t* q, uint32_t p, unsigned a)
{
    uint32_t v = (p == static_cast<uint32_t>(COLOR_INVERSE)) ? (*q ^ 0xFFFFFF) : p;
    *q = canvas_blend(v, *q, a);
}

inline bool dotted(const vid_vect& v)
{
    return v.color0 == COLOR_INVERSE && v.color1 == COLOR_INVERSE;
}

int task_number()
{
    int t = NTask();
    return (t >= 0 && t < VID_TASKS) ? t : 0;
}

// Horizontal run of the pixels x0..x1 (x0 <= x1) on row y, clipped.
void hrun(long x0, long x1, long y, uint32_t p, unsigned a, bool dots)
{
    clip_box b = canvas_box();
    if (y < 0 || y >= b.h) return;
    x0 = std::max(x0, 0L);
    x1 = std::min(x1, b.w - 1);
    uint32_t* row = b.px + y * b.w;
    for (long x = x0; x <= x1; x++)
        if (!dots || ((x + y) & 1)) put_raw(row + x, p, a);
}

void vrun(long x, long y0, long y1, uint32_t p, unsigned a, bool dots)
{
    clip_box b = canvas_box();
    if (x < 0 || x >= b.w) return;
    y0 = std::max(y0, 0L);
    y1 = std::min(y1, b.h - 1);
    for (long y = y0; y <= y1; y++)
        if (!dots || ((x + y) & 1)) put_raw(b.px + x + y * b.w, p, a);
}

// Fills columns x..x+w-1, rows y..y+h-1 (w, h > 0), clipped.
void fill(long x, long y, long w, long h, uint32_t p, unsigned a, bool dots)
{
    clip_box b = canvas_box();
    long x0 = std::max(x, 0L), x1 = std::min(x + w, b.w);
    long y0 = std::max(y, 0L), y1 = std::min(y + h, b.h);
    if (x0 >= x1 || y0 >= y1) return;
    bool plain = !dots && a > OPACITY_REPLACES && p != static_cast<uint32_t>(COLOR_INVERSE);
    for (long yy = y0; yy < y1; yy++) {
        uint32_t* row = b.px + yy * b.w;
        if (plain) {
            std::fill(row + x0, row + x1, p);
            continue;
        }
        for (long xx = x0; xx < x1; xx++)
            if (!dots || ((xx + yy) & 1)) put_raw(row + xx, p, a);
    }
}

// Negative sizes of rectangles: the corner moves to x + w + 1 and the size becomes |w|.
inline void normalise(int& x, int& w)
{
    if (w < 0) {
        x = x + w + 1;
        w = -w;
    }
}

inline unsigned opacity()
{
    return TRASPARENT.load(std::memory_order_relaxed);
}

}  // namespace

vid_vect* vid = vid_records.data();

void canvas_put(long x, long y, uint32_t p, unsigned a)
{
    if (p == static_cast<uint32_t>(COLOR_TRANSPARENT) || frame_vect == nullptr || !canvas_inside(x, y)) return;
    put_raw(frame_vect + x + y * crtx, p, a);
}

void crt_init(int width, int height)
{
    static bool first = true;
    SCREEN_X = static_cast<unsigned>(width);
    SCREEN_Y = static_cast<unsigned>(height);
    if (first) {
        vid_records.fill(vid_vect{});
        vid = vid_records.data();
    }
    if (Canvas != nullptr && Canvas != CANVAS_NONE) {
        // Page bases at 0, screensize × 2 and screensize × 4 bytes.
        auto base = reinterpret_cast<uintptr_t>(Canvas);
        auto pixels = static_cast<uintptr_t>(screensize);
        FRAMEBUFFER[0] = Canvas;
        FRAMEBUFFER[1] = reinterpret_cast<uint32_t*>(base + pixels * 2);
        FRAMEBUFFER[2] = reinterpret_cast<uint32_t*>(base + pixels * 4);
        page = 0;
        frame_vect = FRAMEBUFFER[0];
    } else {
        frame_vect = nullptr;
    }
    framebuffer = FrameVector = frame_vect;
    if (first) {
        // Reserved once at full size; the kernel commits pages only as images are written.
        void* m = mmap(nullptr, FRAMECACHE_WORDS * sizeof(uint32_t), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        FRAMECACHE = (m == MAP_FAILED) ? nullptr : static_cast<uint32_t*>(m);
        frame_cache = framecache = FrameCache = FRAMECACHE;
    }
    if (width < 480) {
        SIZE_TASTO = 40, OFFS_TASTO = 0, crt_sizex = 320;
    } else if (width < 800) {
        SIZE_TASTO = 40, OFFS_TASTO = 0, crt_sizex = 480;
    } else {
        SIZE_TASTO = 56, OFFS_TASTO = 4, crt_sizex = 600;
    }
    palette_fill(PAL8);
    first = false;
}

int crt_view(int n)
{
    return n;
}

vid_vect& vid_self()
{
    return vid[task_number()];
}

void v_color(int a, int b)
{
    vid_vect& v = vid_self();
    v.color0 = PAL(a);
    v.color1 = PAL(b);
}

void _color(int a, int b)
{
    v_color(b, a);
}

void v_locate(int x, int y)
{
    vid_vect& v = vid_self();
    v.v_xlocate = v.v_xstart = x;
    v.v_ylocate = v.v_ystart = y;
    v.monospaced = 0;
}

void v_llocate(int row, int col)
{
    vid_vect& v = vid_self();
    int cw = 8, ch = 8;
    if ((row < 0 || col < 0) && v.fontnum > FIXED_FONT_LAST) {  // proportional and custom: their cell
        cw = v.v_fontx;
        ch = v.v_fonty;
    }
    v_locate(cw * (std::abs(col) - 1), ch * std::abs(row));
}

void v_pixel(long i, int c)
{
    int p = c >> 8;
    if (c == COLOR_TRANSPARENT || p == COLOR_TRANSPARENT || frame_vect == nullptr) return;
    if (i < 0 || i >= crtx * crty) return;
    put_raw(frame_vect + i, static_cast<uint32_t>(p), opacity());
}

uint32_t v_rdpixel(long i)
{
    if (frame_vect == nullptr || i < 0 || i >= crtx * crty) return 0;
    return frame_vect[i];
}

namespace {

// Offsets i in [0, len) with 0 <= origin + i < limit, as the half-open range [lo, hi).
struct span {
    long lo, hi;
};
span visible(long origin, long len, long limit)
{
    return {std::max(0L, -origin), std::min(len, limit - origin)};
}
span both(span p, span q)
{
    return {std::max(p.lo, q.lo), std::min(p.hi, q.hi)};
}

}  // namespace

// Buffers are told from coordinates by size: an argument greater than crtx is the address of
// a w × h buffer stored row after row. Pixels outside the canvas are neither read nor written;
// a grab leaves their buffer words as they were.
void v_copy(intptr_t a, intptr_t b, intptr_t c, intptr_t d, int w, int h)
{
    clip_box box = canvas_box();
    if (h < 1 || w < 1 || box.px == nullptr) return;
    unsigned al = opacity();
    if (a > box.w) {  // paste
        const uint32_t* buf = reinterpret_cast<const uint32_t*>(a);
        const span rows = visible(d, h, box.h), cols = visible(c, w, box.w);
        for (long j = rows.lo; j < rows.hi; j++)
            for (long i = cols.lo; i < cols.hi; i++) {
                uint32_t* q = box.px + (c + i) + (d + j) * box.w;
                *q = canvas_blend(buf[i + j * w], *q, al);
            }
        return;
    }
    if (c > box.w) {  // grab
        uint32_t* buf = reinterpret_cast<uint32_t*>(c);
        const span rows = visible(b, h, box.h), cols = visible(a, w, box.w);
        for (long j = rows.lo; j < rows.hi; j++)
            for (long i = cols.lo; i < cols.hi; i++) buf[i + j * w] = box.px[(a + i) + (b + j) * box.w];
        return;
    }
    // Move within the canvas; backwards when the destination follows the source in memory.
    const span rows = both(visible(b, h, box.h), visible(d, h, box.h));
    const span cols = both(visible(a, w, box.w), visible(c, w, box.w));
    const bool backwards = d > b || (d == b && c > a);
    for (long jj = rows.lo; jj < rows.hi; jj++) {
        const long j = backwards ? rows.hi - 1 - (jj - rows.lo) : jj;
        for (long ii = cols.lo; ii < cols.hi; ii++) {
            const long i = backwards ? cols.hi - 1 - (ii - cols.lo) : ii;
            uint32_t* q = box.px + (c + i) + (d + j) * box.w;
            *q = canvas_blend(box.px[(a + i) + (b + j) * box.w], *q, al);
        }
    }
}

void v_pop(int x, int y, int w, int h)
{
    if (frame_stack == nullptr) return;
    clip_box box = canvas_box();
    if (box.px != nullptr && w > 0 && h > 0) {
        const unsigned al = opacity();
        const span rows = visible(y, h, box.h), cols = visible(x, w, box.w);
        for (long j = rows.lo; j < rows.hi; j++)
            for (long i = cols.lo; i < cols.hi; i++) {
                uint32_t* q = box.px + (x + i) + (y + j) * box.w;
                *q = canvas_blend(frame_stack[i + j * w], *q, al);
            }
    }
    std::free(frame_stack);
    frame_stack = nullptr;
}

void v_hline32(int x, int y, int len, int p)
{
    if (p == COLOR_TRANSPARENT) return;
    long x0 = x, x1 = static_cast<long>(x) + len;
    if (len < 0) std::swap(x0, x1);
    hrun(x0, x1, y, static_cast<uint32_t>(p), opacity(), dotted(vid_self()));
}

void v_vline32(int x, int y, int len, int p)
{
    if (p == COLOR_TRANSPARENT) return;
    long y0 = y, y1 = static_cast<long>(y) + len;
    if (len < 0) std::swap(y0, y1);
    vrun(x, y0, y1, static_cast<uint32_t>(p), opacity(), dotted(vid_self()));
}

void v_linec(int x, int y, int dx, int dy, int c)
{
    int p = PAL(c);
    if (p == COLOR_TRANSPARENT) return;
    if (dy == 0) {
        v_hline32(x, y, dx, p);
        return;
    }
    if (dx == 0) {
        v_vline32(x, y, dy, p);
        return;
    }
    clip_box b = canvas_box();
    if (b.px == nullptr) return;
    // Every plotted pixel lies in the line's bounding box: one wholly off the canvas draws nothing.
    if (std::max<long>(x, static_cast<long>(x) + dx) < 0 || std::min<long>(x, static_cast<long>(x) + dx) >= b.w ||
        std::max<long>(y, static_cast<long>(y) + dy) < 0 || std::min<long>(y, static_cast<long>(y) + dy) >= b.h)
        return;
    unsigned a = opacity();
    bool dots = dotted(vid_self());
    long adx = std::labs(dx), ady = std::labs(dy);
    long n = adx + ady;
    long ex = n / 2, ey = n / 2;
    long px = x, py = y;
    int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    bool plot = true;
    for (long k = 0; k <= n; k++) {
        if (plot && px >= 0 && py >= 0 && px < b.w && py < b.h && (!dots || ((px + py) & 1)))
            put_raw(b.px + px + py * b.w, static_cast<uint32_t>(p), a);
        plot = false;
        ex += adx;
        if (ex >= n) {
            ex -= n;
            px += sx;
            plot = true;
        }
        ey += ady;
        if (ey >= n) {
            ey -= n;
            py += sy;
            plot = true;
        }
    }
}

namespace {

struct rgb {
    double r, g, b;
};

inline rgb channels(uint32_t v)
{
    return {static_cast<double>((v >> 16) & 0xFF), static_cast<double>((v >> 8) & 0xFF), static_cast<double>(v & 0xFF)};
}

inline uint32_t pack(double r, double g, double b)
{
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// Pixel of a coordinate. On the canvas this is the truncation the band's algorithm uses; a
// point left of or above the canvas (−0.5, say) lies outside it and is clipped, not moved onto
// column or row 0.
inline long cell(double v)
{
    return static_cast<long>(std::floor(v));
}

inline void aa_write(long x, long y, uint32_t v, unsigned a)
{
    if (v != static_cast<uint32_t>(COLOR_TRANSPARENT)) canvas_write(x, y, v, a);
}

// One column (x-major) or row (y-major) of the anti-aliased band. `along` is the position on
// the minor axis, (major, minor) are mapped to (x, y) by `swap`.
void aa_step(long major, double along, double r, double step, double limit, bool fill_interior, uint32_t colour,
             unsigned a, bool swap)
{
    auto at = [swap](long mj, long mn, long& x, long& y) {
        x = swap ? mn : mj;
        y = swap ? mj : mn;
    };
    long tx, ty, bx, by;
    at(major, cell(along), tx, ty);
    at(major, cell(along + r), bx, by);
    rgb P = channels(canvas_get(tx, ty));
    rgb C = channels(colour);
    double f = (along - std::floor(along)) * 255.0;
    double g = ((along + r) - std::floor(along + r)) * 255.0;
    uint32_t top =
        pack((P.r * f + C.r * (255 - f)) / 255, (P.g * f + C.g * (255 - f)) / 255, (P.b * f + C.b * (255 - f)) / 255);
    uint32_t bottom =
        pack((C.r * g + P.r * (255 - g)) / 255, (C.g * g + P.g * (255 - g)) / 255, (C.b * g + P.b * (255 - g)) / 255);
    aa_write(tx, ty, top, a);
    aa_write(bx, by, bottom, a);
    if (!fill_interior || colour == static_cast<uint32_t>(COLOR_TRANSPARENT)) return;
    for (long i = 1;; i++) {
        double k = static_cast<double>(i) * step;
        if (k > limit) break;
        long x, y;
        at(major, cell(along + k), x, y);
        canvas_write(x, y, colour, a);
    }
}

}  // namespace

void v_linec_antialias(double x, double y, double dx, double dy, int c, double r, double t)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(r) ||
        !std::isfinite(t) || frame_vect == nullptr)
        return;
    // Transparent draws nothing, as for every primitive; its coarse value (0x002000) is no colour.
    if (c == COLOR_TRANSPARENT) return;
    uint32_t colour = static_cast<uint32_t>(ToRGB(c));
    unsigned a = opacity();
    double step = (t == 100) ? r / 4 : t;
    double limit = r - step;
    // A step of zero or less would never reach the limit: such a band gets no interior.
    bool interior_ok = step > 0 && step <= limit;
    bool xmajor = std::abs(static_cast<long>(dy)) < std::abs(static_cast<long>(dx));
    if (xmajor) {
        if (dx < 0) {
            x += dx, y += dy, dx = -dx, dy = -dy;
        }
        bool fill_interior = r > 1 && interior_ok;
        // Only columns on the canvas are visited; the others draw nothing.
        double first = std::max(0.0, std::ceil(-x));
        for (double i = first;; i += 1) {
            double X = x + i;
            if (!(X < x + dx) || X >= static_cast<double>(crtx)) break;
            double Y = y + (X - x) / dx * dy;
            aa_step(cell(X), Y, r, step, limit, fill_interior, colour, a, false);
        }
    } else {
        if (dy < 0) {
            x += dx, y += dy, dx = -dx, dy = -dy;
        }
        bool fill_interior = r > 1.99 && interior_ok;
        double first = std::max(0.0, std::ceil(-y));
        for (double i = first;; i += 1) {
            double Y = y + i;
            if (!(Y < y + dy) || Y >= static_cast<double>(crty)) break;
            double X = x + (Y - y) / dy * dx;
            aa_step(cell(Y), X, r, step, limit, fill_interior, colour, a, true);
        }
    }
}

void v_rectc(int x, int y, int w, int h, int c)
{
    int p = PAL(c);
    if (p == COLOR_TRANSPARENT) return;
    normalise(x, w);
    normalise(y, h);
    v_hline32(x, y, w, p);
    v_vline32(x + w, y, h, p);
    v_vline32(x, y, h, p);
    v_hline32(x, y + h, w, p);
}

void v_rectfillc(int x, int y, int w, int h, int c)
{
    int p = PAL(c);
    if (p == COLOR_TRANSPARENT || p == COLOR_FILL_SKIP) return;
    normalise(x, w);
    normalise(y, h);
    fill(x, y, w, h, static_cast<uint32_t>(p), opacity(), dotted(vid_self()));
}

void v_rectfill(int x, int y, int w, int h)
{
    // Only 4 is skipped here: the skip value 36 belongs to the colour argument of v_rectfillc.
    int p = vid_self().color0;
    if (p == COLOR_TRANSPARENT) return;
    normalise(x, w);
    normalise(y, h);
    fill(x, y, w, h, static_cast<uint32_t>(p), opacity(), false);
}

void v_cls()
{
    v_tast = 0;
    v_rectfill(0, 0, static_cast<int>(crtx), static_cast<int>(crty));
    v_locate(0, 0);
}

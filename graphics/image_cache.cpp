// The image cache: decoding built-in images into FRAMECACHE once and copying them out,
// 1:1 or scaled (nearest pixel or bilinear).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "graphics/canvas.h"
#include "graphics/image_codec.h"
#include "graphics/images.h"
#include "graphics/program_dir.h"
#include "runtime/files.h"

// Index of the next free word in FRAMECACHE. Zero means nothing has been placed yet, and
// v_copy_bitmap then moves it to RAM_FIRST before handing out a slot, because a slot value of 0
// stands for an image not yet decoded.
unsigned int ram_p = 0;
// Becomes 1 when the cache wraps and earlier images may be overwritten. From then on a
// v_copy_bitmap call with a negative frame forgets its slot and decodes again.
int images_volatiles = 0;
// Scale in 1/256 steps, so 384 draws at one and a half times. It is one global, not part of the
// per-task record, and v_copy_from_ram puts it back to 256 after one scaled copy.
int vid_scala = 256;
char _interpolate_ = 0;

namespace {

constexpr int SCALE_ONE = 256;
constexpr int SCALE_NEAREST_2X = 511;  // 2:1 that also switches interpolation off

// Files are opened through the file layer, which translates Windows-style names.
struct file_closer {
    // unique_ptr calls this only for a non-null pointer, so a failed open never reaches xfclose.
    void operator()(std::FILE* f) const { xfclose(f); }
};

// A built-in image stored as a file: read whole, with its length field held to the file's size.
std::unique_ptr<unsigned char[]> read_image_file(const char* name)
{
    char path[512];
    if (name[0] == '/')
        std::snprintf(path, sizeof path, "%s", name);
    else
        std::snprintf(path, sizeof path, "%s/%s", MyDir, name);
    std::unique_ptr<std::FILE, file_closer> f(xfopen(path, "rb"));
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return nullptr;
    long size = std::ftell(f.get());
    if (size < ICO_HEADER || std::fseek(f.get(), 0, SEEK_SET) != 0) return nullptr;
    std::unique_ptr<unsigned char[]> buf(new unsigned char[static_cast<std::size_t>(size)]);
    if (std::fread(buf.get(), 1, static_cast<std::size_t>(size), f.get()) != static_cast<std::size_t>(size))
        return nullptr;
    // The field is 16 bits, so entering here means the real remainder also fits in two bytes. If
    // it claims 5000 but 3000 bytes follow, 3000 (0x0BB8) is stored as B8, 0B.
    if (get_le16(buf.get() + 8) > static_cast<unsigned long>(size - ICO_HEADER)) {
        const unsigned len = static_cast<unsigned>(size - ICO_HEADER);
        buf[8] = static_cast<unsigned char>(len & 255);
        buf[9] = static_cast<unsigned char>((len >> 8) & 255);
    }
    return buf;
}

inline uint32_t key_of(const vid_vect& v, bool& keyed)
{
    keyed = v.color0 == COLOR_TRANSPARENT;
    return static_cast<uint32_t>(v.color1) & 0xFFFFFF;  // the top byte carries no meaning
}

inline bool cache_word_ok(unsigned long i)
{
    return FRAMECACHE != nullptr && i < FRAMECACHE_WORDS;
}

// Destination offsets [lo, hi) of a run of len pixels from origin that land on the canvas.
struct span {
    long lo, hi;
};
inline span on_canvas(long origin, long len, long limit)
{
    // Origin -10 with 50 pixels gives [10, 50); origin 1000 on a 1024 canvas gives [0, 24). A run
    // wholly outside gives lo >= hi, so the caller's loop does not run.
    return {std::max(0L, -origin), std::min(len, limit - origin)};
}

void scaled_copy(unsigned long offset, int stride, int x, int y, int w, int h, int s, bool keyed, uint32_t key)
{
    if (s == SCALE_NEAREST_2X) {
        s = 2 * SCALE_ONE;
        _interpolate_ = 0;
    }
    if (s <= 0 || w <= 0 || h <= 0) return;
    const long dw = (static_cast<long>(w) * s) >> 8, dh = (static_cast<long>(h) * s) >> 8;
    const unsigned a = TRASPARENT.load(std::memory_order_relaxed);
    // Coordinates are clamped to the image, so the neighbours taken at its borders repeat the edge
    // pixel instead of reading the next frame or row.
    auto src = [&](long sx, long sy) -> uint32_t {
        if (sx < 0) sx = 0;
        if (sy < 0) sy = 0;
        if (sx >= w) sx = w - 1;
        if (sy >= h) sy = h - 1;
        unsigned long i = offset + static_cast<unsigned long>(sy) * static_cast<unsigned long>(stride) +
                          static_cast<unsigned long>(sx);
        return cache_word_ok(i) ? FRAMECACHE[i] : 0;
    };
    if (!_interpolate_) {
        const span rows = on_canvas(y, dh, crty), cols = on_canvas(x, dw, crtx);
        for (long j = rows.lo; j < rows.hi; j++)
            for (long k = cols.lo; k < cols.hi; k++) {
                // Maps each destination pixel back to its source. At scale 384 a 100-pixel row
                // becomes 150, and k = 149 reads 149 * 256 / 384 = column 99.
                uint32_t p = src(k * SCALE_ONE / s, j * SCALE_ONE / s);
                if (keyed && p == key) continue;
                canvas_write(x + k, y + j, p, a);
            }
        return;
    }
    // One step for rows and columns alike; a destination one pixel wide samples column 0.
    const long step = dw > 1 ? ((static_cast<long>(w) - 1) * SCALE_ONE) / (dw - 1) : SCALE_ONE;
    const span rows = on_canvas(y, dh, crty), cols = on_canvas(x, dw, crtx);
    for (long j = std::max(rows.lo, (step > SCALE_ONE) ? 1L : 0L); j < rows.hi; j++) {
        for (long k = cols.lo; k < cols.hi; k++) {
            const long dx = x + k, dy = y + j;
            if (!canvas_inside(dx, dy)) continue;
            const uint32_t under = canvas_get(dx, dy);
            auto sample = [&](long sx, long sy) {
                uint32_t p = src(sx, sy);
                // A transparent source pixel counts as the canvas pixel below it, so interpolated
                // edges fade into the background rather than into the key colour.
                return (keyed && p == key) ? under : p;
            };
            const long px = k * step, py = j * step;
            const long ix = px >> 8, iy = py >> 8;
            const long fx = px & 255, fy = py & 255;
            uint32_t out = 0;
            if (step <= SCALE_ONE) {
                const uint32_t pa = sample(ix, iy), pb = sample(ix + 1, iy);
                const uint32_t pc = sample(ix, iy + 1), pd = sample(ix + 1, iy + 1);
                for (int sh = 0; sh <= 16; sh += 8) {
                    const long ca = (pa >> sh) & 255, cb = (pb >> sh) & 255, cc = (pc >> sh) & 255,
                               cd = (pd >> sh) & 255;
                    // Linear mix in 1/256 steps: ca = 100, cb = 200 and fx = 64 give 125. The two
                    // row results are then mixed by fy in the same way.
                    const long top = (ca * 256 + fx * (cb - ca)) >> 8;
                    const long bottom = (cc * 256 + fx * (cd - cc)) >> 8;
                    const long r = ((fy * (bottom - top) + top * 256) >> 8) & 0xFF;
                    out |= static_cast<uint32_t>(r) << sh;
                }
            } else {
                // When shrinking, the neighbours are taken on the side the sample point leans to.
                // The nearest pixel weighs 3 and the other three 1 each, hence the division by 6:
                // 120 with three 60s gives 90.
                const long nx = fx >= 128 ? ix + 1 : ix - 1, ny = fy >= 128 ? iy + 1 : iy - 1;
                const uint32_t p0 = sample(ix, iy), ph = sample(nx, iy), pv = sample(ix, ny), pd = sample(nx, ny);
                for (int sh = 0; sh <= 16; sh += 8) {
                    const long sum =
                        3 * ((p0 >> sh) & 255) + ((ph >> sh) & 255) + ((pv >> sh) & 255) + ((pd >> sh) & 255);
                    out |= static_cast<uint32_t>(sum / 6) << sh;
                }
            }
            canvas_write(dx, dy, out, a);
        }
    }
}

}  // namespace

void v_scala(int s)
{
    // Keeps 12 bits, so the scale stays within 0 to 4095; 4096 wraps to 0, which draws nothing.
    vid_scala = s & 0xFFF;
}

void v_paint_ram(unsigned long slot, const unsigned char* image)
{
    ico_info info;
    if (FRAMECACHE == nullptr || !ico_read_info(image, info)) return;
    const unsigned long total = static_cast<unsigned long>(info.width) * static_cast<unsigned long>(info.height);
    unsigned long i = 0;
    ico_decode(image, [&](uint32_t p, int count) {
        // Runs are cut at the size given in the image header, so surplus data cannot spill into
        // the words after this image.
        for (int k = 0; k < count && i < total; k++, i++) {
            if (!cache_word_ok(slot + i)) return false;
            FRAMECACHE[slot + i] = p;
        }
        return i < total;
    });
}

void v_copy_from_ram(unsigned long offset, int stride, int x, int y, int w, int h)
{
    const int s = vid_scala;
    bool keyed;
    const uint32_t key = key_of(vid_self(), keyed);
    if (s != SCALE_ONE) {
        // Reset before drawing, so the requested scale applies to this copy only and the next one
        // is 1:1 again.
        vid_scala = SCALE_ONE;
        scaled_copy(offset, stride, x, y, w, h, s, keyed, key);
        return;
    }
    if (FRAMECACHE == nullptr) return;
    const unsigned a = TRASPARENT.load(std::memory_order_relaxed);
    const span rows = on_canvas(y, h, crty), cols = on_canvas(x, w, crtx);
    for (long j = rows.lo; j < rows.hi; j++) {
        const long dy = static_cast<long>(y) + j;
        for (long k = cols.lo; k < cols.hi; k++) {
            const unsigned long i = offset + static_cast<unsigned long>(j) * static_cast<unsigned long>(stride) +
                                    static_cast<unsigned long>(k);
            // Leaving the cache ends the whole copy, with the pixels already drawn left in place;
            // the scaled path reads 0 there instead.
            if (!cache_word_ok(i)) return;
            const uint32_t p = FRAMECACHE[i];
            if (keyed && p == key) continue;
            canvas_write(static_cast<long>(x) + k, dy, p, a);
        }
    }
}

void v_copy_bitmap(const void* image, int mode, unsigned long* slot, int x, int y, int w, int h, int frame, int frames)
{
    if (slot == nullptr) return;
    if (images_volatiles == 1 && frame < 0) *slot = 0;
    if (ram_p == 0) ram_p = RAM_FIRST;
    if (*slot == 0) {
        if (image == nullptr || w < 0 || h < 0 || frames < 0) return;
        // All frames are reserved together. The w, h and frames passed in must agree with the
        // image's own header, since v_paint_ram writes by the header's size.
        const unsigned long n =
            static_cast<unsigned long>(w) * static_cast<unsigned long>(h) * static_cast<unsigned long>(frames);
        if ((ram_p + n) * 4 > RAM_LIMIT_BYTES) {
            images_volatiles = 1;
            ram_p = RAM_FIRST;
        }
        v_color(4, 227);
        if (mode == 1) {
            std::unique_ptr<unsigned char[]> buf = read_image_file(static_cast<const char*>(image));
            if (!buf) return;  // nothing to decode; a later call tries again
            v_paint_ram(ram_p, buf.get());
        } else {
            v_paint_ram(ram_p, static_cast<const unsigned char*>(image));
        }
        *slot = ram_p;
        // In mode 2 the cursor stays put, so the next image decoded takes over the same words.
        if (mode != 2) ram_p += static_cast<unsigned>(n);
        return;
    }
    // The call that decodes returns without drawing, so the image shows from the next call with a
    // frame of 0 or more. A negative frame only loads.
    if (frame < 0) return;
    v_color(4, 4);
    // Frames lie side by side in one wide picture: with w = 32 and 4 frames, frame 2 starts 64
    // words in and rows are 128 words apart.
    v_copy_from_ram(*slot + static_cast<unsigned long>(w) * static_cast<unsigned long>(frame), w * frames, x, y, w, h);
}

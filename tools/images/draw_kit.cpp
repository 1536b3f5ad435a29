// Anti-aliased shapes and a stroke font for the image generator.
#include "tools/images/draw_kit.h"

#include <algorithm>
#include <map>

#include "graphics/canvas.h"
#include "graphics/image_codec.h"

namespace {

// Paints shapes given as signed-distance functions, negative inside and in pixels, onto the one
// canvas this pointer names. Constructing an image_canvas attaches it here and to the globals of
// graphics/canvas.h; fill and fill_box then turn distance into coverage and hand each pixel to
// plot, which writes the colour and records the coverage. Text takes the same path, with each
// letter drawn as polylines. pixels() finally uses the recorded coverage to choose between
// transparent and encoded colour. Drawing without an attached canvas does nothing, so the canvas
// must outlive its drawing calls.
image_canvas* current = nullptr;

double clamp01(double v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Projects the point onto the segment and clamps to its ends, which gives strokes their round
// caps. For (0, 0) to (10, 0) and the point (13, 4), t is 1.3, clamped to 1, and the distance is
// 5. A segment of no length counts as a point.
double seg_distance(double px, double py, double ax, double ay, double bx, double by)
{
    const double vx = bx - ax, vy = by - ay;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - ax - t * vx, py - ay - t * vy);
}

void attach(image_canvas& c)
{
    // The global borrows the vector's storage, so px must not be resized while the canvas is
    // attached.
    Canvas = c.px.data();
    crtx = c.w;
    crty = c.h;
    screensize = static_cast<long>(c.w) * c.h;
    crt_init(c.w, c.h);
    TRASPARENT = 255;
    current = &c;
}

}  // namespace

image_canvas::image_canvas(int w_, int h_, uint32_t background) : image_canvas(w_, h_, background, false) {}

// cover starts at 0 on a transparent canvas, so only drawn pixels will show, and at 1 on an opaque
// one.
image_canvas::image_canvas(int w_, int h_, uint32_t backdrop, bool transparent_)
    : w(w_),
      h(h_),
      transparent(transparent_),
      px(static_cast<std::size_t>(w_) * h_, backdrop),
      cover(static_cast<std::size_t>(w_) * h_, transparent_ ? 0.0f : 1.0f)
{
    // Must come after px is allocated, because attach stores its address.
    attach(*this);
}

image_canvas::~image_canvas()
{
    // A canvas replaced by a newer one must leave the globals alone, as they now point at the
    // newer pixels. Destroying the newer one does not bring the older back, so finish one picture
    // before starting the next.
    if (current == this) {
        current = nullptr;
        Canvas = CANVAS_NONE;
        frame_vect = framebuffer = FrameVector = nullptr;
        crtx = 0;
        crty = 0;
    }
}

std::vector<uint32_t> image_canvas::pixels(int encoding) const
{
    std::vector<uint32_t> out(px.size());
    for (std::size_t i = 0; i < px.size(); i++) {
        // Coverage of 0.5 or more counts as drawn: 0.4 turns transparent, while 0.5 keeps its
        // colour, including whatever backdrop was blended in.
        if (transparent && cover[i] < 0.5f)
            out[i] = COLOR_TRANSPARENT;
        else
            out[i] = ico_representable(encoding, px[i] & 0xFFFFFF);
        // A drawn pixel must never read back as one of the special values.
        if (!(transparent && cover[i] < 0.5f) && (out[i] == COLOR_TRANSPARENT || out[i] == COLOR_INVERSE))
            out[i] = ico_representable(encoding, 0x000000);
    }
    return out;
}

void plot(int x, int y, uint32_t colour, double coverage)
{
    if (current == nullptr || x < 0 || y < 0 || x >= current->w || y >= current->h || coverage <= 0) return;
    const double a = clamp01(coverage);
    // Coverage is passed on as 0 to 255, so 0.5 becomes 128.
    canvas_write(x, y, colour, static_cast<unsigned>(std::lround(a * 255)));
    float& c = current->cover[static_cast<std::size_t>(y) * current->w + x];
    // Keeps the highest coverage and does not add up: two strokes of 0.3 on one pixel leave 0.3,
    // which pixels() treats as transparent.
    c = std::max(c, static_cast<float>(a));
}

// Visits the whole canvas because a shape does not tell its extent; fill_box is the cheaper choice
// when the bounds are known.
void fill(const sdf& shape, const std::function<uint32_t(double, double)>& colour, double opacity)
{
    if (current == nullptr) return;
    for (int y = 0; y < current->h; y++)
        for (int x = 0; x < current->w; x++) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Sampled at the pixel centre, the edge fades over one pixel: distance -0.5 gives full
            // coverage, 0 gives half and 0.5 none. Opacity scales the recorded coverage too, so a
            // value below 0.5 cannot make a transparent pixel visible.
            const double cov = clamp01(0.5 - shape(cx, cy)) * opacity;
            if (cov > 0) plot(x, y, colour(cx, cy), cov);
        }
}

void fill(const sdf& shape, uint32_t colour, double opacity)
{
    fill(
        shape, [colour](double, double) { return colour; }, opacity);
}

void fill_box(const sdf& shape, uint32_t colour, double x0, double y0, double x1, double y1, double opacity)
{
    if (current == nullptr) return;
    // The bounds are rounded outwards with one pixel to spare, then clipped: x0 = 10.3 starts at
    // 9. Ink beyond them is cut off, so callers must include the stroke width. A box wholly off
    // the canvas gives empty loops.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    const int ix1 = std::min(current->w - 1, static_cast<int>(std::ceil(x1)) + 1);
    const int iy1 = std::min(current->h - 1, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = iy0; y <= iy1; y++)
        for (int x = ix0; x <= ix1; x++) {
            const double cov = clamp01(0.5 - shape(x + 0.5, y + 0.5)) * opacity;
            if (cov > 0) plot(x, y, colour, cov);
        }
}

sdf disc(double cx, double cy, double r)
{
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; };
}

sdf ring(double cx, double cy, double r, double width)
{
    // r is the middle of the band: r = 17 and width 2.2 cover radii from 15.9 to 18.1.
    return [=](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2; };
}

sdf box(double x0, double y0, double w, double h)
{
    return rounded_box(x0, y0, w, h, 0);
}

sdf rounded_box(double x0, double y0, double w, double h, double radius)
{
    const double cx = x0 + w / 2, cy = y0 + h / 2;
    // Half extents of the inner box, which is grown again by radius below. The radius must not
    // exceed half the shorter side, or one of them turns negative.
    const double hx = w / 2 - radius, hy = h / 2 - radius;
    return [=](double x, double y) {
        const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
        // The first term is the distance outside the inner box, the second the depth inside it. At
        // the centre of a 20 by 10 box with radius 2, they give 0 - 3 - 2 = -5, the distance to
        // the nearest side.
        return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - radius;
    };
}

sdf stroke_segment(double ax, double ay, double bx, double by, double width)
{
    return [=](double x, double y) { return seg_distance(x, y, ax, ay, bx, by) - width / 2; };
}

sdf stroke_polyline(const std::vector<double>& xy, double width, bool closed)
{
    // Captures a copy of the points, so callers may pass a temporary list. They are flat x, y
    // pairs.
    return [=](double x, double y) {
        // With fewer than two points this distance stands, and nothing is drawn.
        double d = 1e9;
        const std::size_t n = xy.size() / 2;
        for (std::size_t i = 0; i + 1 < n; i++)
            d = std::min(d, seg_distance(x, y, xy[2 * i], xy[2 * i + 1], xy[2 * i + 2], xy[2 * i + 3]));
        // Joins the last point to the first; two points already share their only segment.
        if (closed && n > 2) d = std::min(d, seg_distance(x, y, xy[2 * n - 2], xy[2 * n - 1], xy[0], xy[1]));
        return d - width / 2;
    };
}

sdf polygon(const std::vector<double>& xy)
{
    return [=](double x, double y) {
        const std::size_t n = xy.size() / 2;
        double d = 1e9;
        bool inside = false;
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
            d = std::min(d, seg_distance(x, y, xi, yi, xj, yj));
            // Even-odd rule: each edge crossed to the right of the point flips inside. The first
            // test also rules out level edges, so yj - yi is not zero in the division.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
        }
        return inside ? -d : d;
    };
}

sdf outline(const sdf& shape, double width)
{
    // The band is centred on the old edge, with half the width on each side.
    return [=](double x, double y) { return std::fabs(shape(x, y)) - width / 2; };
}

sdf intersect(const sdf& a, const sdf& b)
{
    // The larger distance is negative only where both shapes are.
    return [=](double x, double y) { return std::max(a(x, y), b(x, y)); };
}

sdf unite(const sdf& a, const sdf& b)
{
    return [=](double x, double y) { return std::min(a(x, y), b(x, y)); };
}

sdf subtract(const sdf& a, const sdf& b)
{
    // Negating b swaps its inside and outside, leaving the part of a that b does not cover.
    return [=](double x, double y) { return std::max(a(x, y), -b(x, y)); };
}

sdf offset(const sdf& a, double by)
{
    // A positive value moves the edge outwards by that many pixels, a negative one shrinks the
    // shape.
    return [=](double x, double y) { return a(x, y) - by; };
}

uint32_t mix(uint32_t a, uint32_t b, double t)
{
    t = clamp01(t);
    // Blends one byte in place, using doubles so that a falling channel does not wrap. From 150 to
    // 255 at t = 0.18 it gives 168.9, rounded to 169. Bits above 24 come out as zero.
    auto ch = [&](int s) {
        const double va = (a >> s) & 255, vb = (b >> s) & 255;
        return static_cast<uint32_t>(std::lround(va + (vb - va) * t)) << s;
    };
    return ch(16) | ch(8) | ch(0);
}

std::function<uint32_t(double, double)> vertical_gradient(double y0, uint32_t top, double y1, uint32_t bottom)
{
    // mix clamps t, so the end colours continue above y0 and below y1. The two heights must
    // differ.
    return [=](double, double y) { return mix(top, bottom, (y - y0) / (y1 - y0)); };
}

// ---- stroke font ------------------------------------------------------------------------

namespace {

// Letters are designed on a grid 4 wide and 6 high with y downwards; text scales it by height / 6.
constexpr double GLYPH_W = 4, GLYPH_H = 6, GLYPH_GAP = 1.6;

using strokes = std::vector<std::vector<double>>;

// Built once, on the first call. Each stroke is a flat list of x, y pairs. Apart from j there are
// no lower-case letters, and text() draws the full stop, comma and colon itself.
const std::map<char, strokes>& glyphs()
{
    static const std::map<char, strokes> g = [] {
        std::map<char, strokes> m;
        const std::vector<double> oval = {1, 0, 3, 0, 4, 1, 4, 5, 3, 6, 1, 6, 0, 5, 0, 1, 1, 0};
        m['0'] = {oval};
        m['1'] = {{1, 1.2, 2.2, 0, 2.2, 6}};
        m['2'] = {{0, 1.2, 1, 0, 3, 0, 4, 1, 4, 2.2, 0, 6, 4, 6}};
        m['3'] = {{0.2, 0, 4, 0, 2, 2.6, 3, 2.6, 4, 3.6, 4, 5, 3, 6, 1, 6, 0, 5}};
        m['4'] = {{3, 6, 3, 0, 0, 4.2, 4, 4.2}};
        m['5'] = {{4, 0, 0.3, 0, 0, 2.8, 3, 2.6, 4, 3.6, 4, 5, 3, 6, 0.5, 6, 0, 5.4}};
        m['6'] = {{3.6, 0, 2, 0, 0, 2, 0, 5, 1, 6, 3, 6, 4, 5, 4, 3.6, 3, 2.7, 0.2, 2.7}};
        m['7'] = {{0, 0, 4, 0, 1.5, 6}};
        m['8'] = {{1, 0, 3, 0, 4, 1, 4,   2, 3,   2.9, 1,   2.9, 0, 3.9, 0, 5, 1,
                   6, 3, 6, 4, 5, 4, 3.9, 3, 2.9, 1,   2.9, 0,   2, 0,   1, 1, 0}};
        m['9'] = {{0.4, 6, 2, 6, 4, 4, 4, 1, 3, 0, 1, 0, 0, 1, 0, 2.4, 1, 3.3, 3.8, 3.3}};
        m['-'] = {{0.6, 3.2, 3.4, 3.2}};
        m['+'] = {{0.4, 3.2, 3.6, 3.2}, {2, 1.6, 2, 4.8}};
        m['/'] = {{3.5, 0, 0.5, 6}};
        m['('] = {{2.6, 0, 1.2, 1.6, 1.2, 4.4, 2.6, 6}};
        m[')'] = {{1.4, 0, 2.8, 1.6, 2.8, 4.4, 1.4, 6}};
        m['A'] = {{0, 6, 2, 0, 4, 6}, {0.7, 4, 3.3, 4}};
        m['B'] = {{0, 3, 3, 3, 4, 4, 4, 5, 3, 6, 0, 6, 0, 0, 3, 0, 4, 0.8, 4, 2.2, 3, 3}};
        m['C'] = {{4, 1, 3, 0, 1, 0, 0, 1, 0, 5, 1, 6, 3, 6, 4, 5}};
        m['D'] = {{0, 0, 0, 6, 2.4, 6, 4, 4.4, 4, 1.6, 2.4, 0, 0, 0}};
        m['E'] = {{4, 0, 0, 0, 0, 6, 4, 6}, {0, 3, 3, 3}};
        m['F'] = {{4, 0, 0, 0, 0, 6}, {0, 3, 3, 3}};
        m['G'] = {{4, 1, 3, 0, 1, 0, 0, 1, 0, 5, 1, 6, 3, 6, 4, 5, 4, 3.5, 2.4, 3.5}};
        m['H'] = {{0, 0, 0, 6}, {4, 0, 4, 6}, {0, 3, 4, 3}};
        m['I'] = {{1, 0, 3, 0}, {2, 0, 2, 6}, {1, 6, 3, 6}};
        m['J'] = {{4, 0, 4, 5, 3, 6, 1, 6, 0, 5}};
        m['K'] = {{0, 0, 0, 6}, {4, 0, 0, 4}, {1.4, 2.9, 4, 6}};
        m['L'] = {{0, 0, 0, 6, 4, 6}};
        m['M'] = {{0, 6, 0, 0, 2, 3.4, 4, 0, 4, 6}};
        m['N'] = {{0, 6, 0, 0, 4, 6, 4, 0}};
        m['O'] = {oval};
        m['P'] = {{0, 6, 0, 0, 3, 0, 4, 1, 4, 2, 3, 3, 0, 3}};
        m['Q'] = {oval, {2.4, 4.4, 4, 6}};
        m['R'] = {{0, 6, 0, 0, 3, 0, 4, 1, 4, 2, 3, 3, 0, 3}, {2, 3, 4, 6}};
        m['S'] = {{4, 1, 3, 0, 1, 0, 0, 1, 0, 2, 1, 3, 3, 3, 4, 4, 4, 5, 3, 6, 1, 6, 0, 5}};
        m['T'] = {{0, 0, 4, 0}, {2, 0, 2, 6}};
        m['U'] = {{0, 0, 0, 5, 1, 6, 3, 6, 4, 5, 4, 0}};
        m['V'] = {{0, 0, 2, 6, 4, 0}};
        m['W'] = {{0, 0, 1, 6, 2, 2, 3, 6, 4, 0}};
        m['X'] = {{0, 0, 4, 6}, {4, 0, 0, 6}};
        m['Y'] = {{0, 0, 2, 3, 4, 0}, {2, 3, 2, 6}};
        m['Z'] = {{0, 0, 4, 0, 0, 6, 4, 6}};
        m['j'] = {{2.6, 2.4, 2.6, 5.4, 1.9, 6.2, 0.9, 6.0}};
        std::vector<double> inf;  // lemniscate for "infinity"
        // 49 points, the last repeating the first, so the open polyline closes. x runs from -0.2
        // to 4.2, slightly past the grid.
        for (int i = 0; i <= 48; i++) {
            const double t = i * 2 * M_PI / 48;
            const double s = std::sin(t), c = std::cos(t);
            const double d = 1 + s * s;
            inf.push_back(2 + 2.2 * c / d);
            inf.push_back(3.4 + 2.6 * s * c / d);
        }
        m['~'] = {inf};
        return m;
    }();
    return g;
}

// Distance to the next character in grid units. Characters without a glyph get the full step as
// well.
double advance(char ch)
{
    if (ch == '.' || ch == ':' || ch == ',') return 1.6;
    if (ch == ' ') return 2.6;
    if (ch == '1') return 3.6;
    return GLYPH_W + GLYPH_GAP;
}

}  // namespace

double text_width(const std::string& s, double height)
{
    const double k = height / GLYPH_H;
    double w = 0;
    for (char ch : s) w += advance(ch);
    // Drops the gap after the last character so centring uses the visible width. "DUT" at height 8
    // is (3 * 5.6 - 1.6) * 8 / 6, about 20.3. Narrow characters keep their own step.
    if (!s.empty() && advance(s.back()) == GLYPH_W + GLYPH_GAP) w -= GLYPH_GAP;
    return w * k;
}

void text(double x, double y_top, double height, const std::string& s, uint32_t colour, double stroke, text_align align)
{
    const double k = height / GLYPH_H;
    const double wdt = text_width(s, height);
    if (align == ALIGN_CENTRE) x -= wdt / 2;
    if (align == ALIGN_RIGHT) x -= wdt;
    for (char ch : s) {
        if (ch == '.' || ch == ',') {
            // The radius is at least 0.9, so the dot stays visible with thin strokes.
            fill_box(disc(x + 0.5 * k, y_top + 5.7 * k, std::max(stroke * 0.7, 0.9)), colour, x - 2, y_top, x + 3 * k,
                     y_top + height + 2);
        } else if (ch == ':') {
            fill_box(disc(x + 0.5 * k, y_top + 2 * k, stroke * 0.6), colour, x - 2, y_top, x + 3 * k,
                     y_top + height + 2);
            fill_box(disc(x + 0.5 * k, y_top + 5.5 * k, stroke * 0.6), colour, x - 2, y_top, x + 3 * k,
                     y_top + height + 2);
        } else {
            auto it = glyphs().find(ch);
            // An unknown character draws nothing but still advances x below, leaving a blank of
            // the width text_width counted.
            if (it != glyphs().end()) {
                if (ch == 'j')
                    fill_box(disc(x + 2.6 * k, y_top + 0.9 * k, stroke * 0.6), colour, x - 2, y_top - 2, x + 5 * k,
                             y_top + 2 * k);
                for (const auto& st : it->second) {
                    std::vector<double> p(st.size());
                    for (std::size_t i = 0; i < st.size(); i += 2) {
                        p[i] = x + st[i] * k;
                        p[i + 1] = y_top + st[i + 1] * k;
                    }
                    // The box allows for the stroke width and for tails below the grid, such as
                    // the j reaching 6.2.
                    fill_box(stroke_polyline(p, stroke), colour, x - stroke - 1, y_top - stroke - 1,
                             x + GLYPH_W * k + stroke + 1, y_top + 7.5 * k + stroke + 1);
                }
            }
        }
        x += advance(ch) * k;
    }
}

// The S11 curve and marker on the Smith chart, and the press search.
#include "analysis/smith_chart.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "analysis/derived_quantities.h"
#include "graphics/canvas.h"
#include "graphics/images.h"

int px[VNA_MAX_POINTS], py[VNA_MAX_POINTS];

namespace {

constexpr int64_t NEAREST_START = 1000000;  // squared distance a press must beat
constexpr int64_t NEAREST_AXIS = 1000;      // its square root

// Liang–Barsky: shortens the segment (x0, y0) + t·(dx, dy), t in 0..1, to the box
// [left, right] × [top, bottom]; false when nothing of it lies inside.
bool clip_segment(double& x0, double& y0, double& dx, double& dy, double left, double top, double right, double bottom)
{
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int k = 0; k < 4; k++) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const double nx = x0 + t0 * dx, ny = y0 + t0 * dy;
    dx *= (t1 - t0), dy *= (t1 - t0);
    x0 = nx, y0 = ny;
    return true;
}

// An antialiased line of the given width kept inside clip: its band reaches int(width) pixels
// right of or below the geometric line, so the box it may occupy is that much smaller.
void clipped_line(double x0, double y0, double dx, double dy, int colour, double width, const smith_rect& clip)
{
    // One pixel in at the left and top: a coordinate computed back from the clipped end may
    // land a rounding error below the edge and be truncated into the column before it.
    const double inset = std::floor(width) + 1;
    const double left = clip.x + 1, top = clip.y + 1;
    const double right = clip.x + clip.w - inset, bottom = clip.y + clip.h - inset;
    if (right < left || bottom < top) return;
    if (!clip_segment(x0, y0, dx, dy, left, top, right, bottom)) return;
    v_linec_antialias(x0, y0, dx, dy, colour, width, SMITH_LINE_STEP);
}

void clipped_square(int x, int y, int size, int colour, const smith_rect& clip)
{
    const int x0 = std::max(x - size / 2, clip.x), y0 = std::max(y - size / 2, clip.y);
    const int x1 = std::min(x - size / 2 + size, clip.x + clip.w);
    const int y1 = std::min(y - size / 2 + size, clip.y + clip.h);
    if (x1 > x0 && y1 > y0) v_rectfillc(x0, y0, x1 - x0, y1 - y0, colour);
}

smith_point point_at(int j, int xc, int yc, int radius)
{
    return smith_map(vna_s11_re[j], vna_s11_im[j], xc, yc, radius);
}

}  // namespace

smith_rect smith_picture_around(int xc, int yc)
{
    return {xc - SMITH_CENTRE_X, yc - SMITH_CENTRE_Y, SMITH_SIZE, SMITH_SIZE};
}

smith_point smith_map(float re, float im, int xc, int yc, int radius)
{
    const float r = static_cast<float>(radius);
    const float dx = r * re, dy = r * im;
    // Not a number, infinite or absurdly far: no position (and no int overflow).
    if (!(std::fabs(dx) <= SMITH_MAP_LIMIT) || !(std::fabs(dy) <= SMITH_MAP_LIMIT)) {
        const int far = static_cast<int>(SMITH_MAP_LIMIT) * 2;
        return {xc + far, yc + far, false};
    }
    return {xc + static_cast<int>(dx), yc - static_cast<int>(dy), true};
}

void smith_paint_picture(int x, int y)
{
    v_locate(x, y);
    v_paint(SMITHBLACK400_ICO);
}

void draw_s11_smith(int xc, int yc, int radius)
{
    if (!vna_data_valid.load(std::memory_order_acquire)) return;
    smith_draw(xc, yc, radius, smith_picture_around(xc, yc));
}

void smith_draw(int xc, int yc, int radius, const smith_rect& clip)
{
    const int n = vna_point_count();
    const int acquired = std::min(static_cast<int>(vna_acquired.load(std::memory_order_acquire)), n);
    if (acquired >= 2) {
        smith_point a = point_at(0, xc, yc, radius);
        for (int j = 0; j + 1 < acquired; j++) {
            const smith_point b = point_at(j + 1, xc, yc, radius);
            px[j] = a.x, py[j] = a.y;
            if (a.valid && b.valid)
                clipped_line(a.x, a.y, b.x - a.x, b.y - a.y, SMITH_CURVE_COLOUR, SMITH_CURVE_WIDTH, clip);
            if (j == 0 && a.valid) clipped_square(a.x, a.y, SMITH_START_SIZE, SMITH_START_COLOUR, clip);
            a = b;
        }
    }
    if (quale < 0 || quale >= n) return;
    const smith_point m = point_at(quale, xc, yc, radius);
    if (!m.valid) return;
    clipped_line(m.x - SMITH_MARKER_ARM, m.y, 2 * SMITH_MARKER_ARM + 1, 0, SMITH_MARKER_COLOUR, SMITH_MARKER_WIDTH,
                 clip);
    clipped_line(m.x, m.y - SMITH_MARKER_ARM, 0, 2 * SMITH_MARKER_ARM + 1, SMITH_MARKER_COLOUR, SMITH_MARKER_WIDTH,
                 clip);
}

int smith_nearest(int x, int y, int count)
{
    count = std::min(count, VNA_MAX_POINTS);
    int best_index = 0;
    int64_t best = NEAREST_START;
    for (int j = 0; j + 1 < count; j++) {
        const int64_t dx = static_cast<int64_t>(x) - px[j], dy = static_cast<int64_t>(y) - py[j];
        // 1000 pixels or more on one axis can never beat the start (and cannot overflow).
        if (dx <= -NEAREST_AXIS || dx >= NEAREST_AXIS || dy <= -NEAREST_AXIS || dy >= NEAREST_AXIS) continue;
        const int64_t d = dx * dx + dy * dy;
        if (d < best) best = d, best_index = j;
    }
    return best_index;
}

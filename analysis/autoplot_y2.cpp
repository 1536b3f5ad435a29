// The trace plot: vertical range and grid, horizontal grid, the trace and the touch readout.
#include "analysis/autoplot_y2.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/plot_axes.h"
#include "analysis/plot_flags.h"
#include "graphics/canvas.h"
#include "graphics/text_print.h"

// The initialisers are positional, so they follow the field order of autoplot_statics: py starts
// at 1.0f and minor at 1, everything else at 0. A new field needs its value at the matching place
// here.
autoplot_statics autoplot_y2_state{0, 0, 0, 0, 0, 0, 1.0f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
plot_source_fn autoplot_source = nullptr;
const char nsow[5][6] = {"Nord", "Est", "Sud", "West", "Nord"};
int hh = 0;

namespace {

constexpr float AUTO_MIN_START = 1e7f;  // the range scan starts from these
constexpr float AUTO_MAX_START = -1e7f;
constexpr float DB_FLOOR_INPUT = 1e-5f;  // smaller values are taken as this before log10
constexpr int LABEL_LEFT = 8;            // horizontal labels start this far left of their line
constexpr int LABEL_BELOW = 18;          // and this far below the plot
constexpr int LABEL_Y_OFFSET = 8;        // vertical labels sit this far below their line
constexpr int LOG_LABEL_GAP = 30;        // pixels between labels of a logarithmic axis
constexpr int READOUT_TOP = 34, READOUT_LINE = 16;
constexpr int MINOR_TICK = 8, MIDDLE_TICK = 10, MIDDLE_TICK_LEFT = 6;
constexpr int NARROW_PLOT = 200;  // below this a decade shows multiples up to 5 only

// Reads element i of an untyped array as float. The multi-byte types go through memcpy, so the
// caller's array needs no particular alignment. 32-bit integers beyond 2^24 lose their low digits
// in the conversion.
float read_value(const void* v, plot_type t, uint32_t i)
{
    const unsigned char* p = static_cast<const unsigned char*>(v);
    switch (t) {
        case PLOT_F: {
            float x;
            std::memcpy(&x, p + 4 * std::size_t{i}, 4);
            return x;
        }
        case PLOT_B:
            return static_cast<float>(static_cast<int8_t>(p[i]));
        case PLOT_UB:
            return static_cast<float>(p[i]);
        case PLOT_W: {
            int16_t x;
            std::memcpy(&x, p + 2 * std::size_t{i}, 2);
            return static_cast<float>(x);
        }
        case PLOT_UW: {
            uint16_t x;
            std::memcpy(&x, p + 2 * std::size_t{i}, 2);
            return static_cast<float>(x);
        }
        case PLOT_UD: {
            uint32_t x;
            std::memcpy(&x, p + 4 * std::size_t{i}, 4);
            return static_cast<float>(x);
        }
        case PLOT_D:
        default: {
            int32_t x;
            std::memcpy(&x, p + 4 * std::size_t{i}, 4);
            return static_cast<float>(x);
        }
    }
}

// The value as it is drawn: raw, or f.db times its log10. The floor keeps zero and negative inputs
// out of the logarithm, so with a factor of 20 nothing finite falls below -100. NaN fails the
// comparison and stays NaN, which the trace loop turns into a gap.
float plotted_value(const void* v, const plot_flags& f, uint32_t i)
{
    float x = read_value(v, f.type, i);
    if (f.db == 0) return x;
    if (x < DB_FLOOR_INPUT) x = DB_FLOOR_INPUT;
    return static_cast<float>(f.db) * std::log10(x);
}

// The vertical scale of one call.
struct vscale {
    float min, max, scalay, offy;
    bool log, usable;
};

// Maps a value to a pixel row, with min on the bottom edge and max on the top. For y0 = 8, dyh =
// 100 and a range of -1..4, scalay is 20 and offy -20, so 4 gives 108 - 20 - 80 = 8 and -1 gives
// 108. Values outside a linear range give rows outside the plot; the caller handles them.
float row_of(const vscale& s, const plot_area& a, float v)
{
    if (s.log) {
        // Lifting to min, which is positive on a log axis, keeps log10 defined for zero and
        // negative values. They land on the bottom edge and so do not count as out of range.
        if (v < s.min) v = s.min;
        v = std::log10(v);
    }
    return static_cast<float>(a.y0 + a.dyh) + s.offy - v * s.scalay;
}

void grid_line(const plot_area& a, int row, int colour)
{
    v_linec(a.x0, row, a.dxh, 0, colour);
}

void label_at(int x, int y, const char* text, int colour)
{
    v_locate(x, y);
    v_setfont(PLOT_LABEL_FONT, 1, 1);
    v_color(COLOR_TRANSPARENT, colour);
    v_print(text);
}

void y_label(const plot_area& a, int row, float v, bool compass, int colour)
{
    char text[16];
    plot_y_label(text, sizeof text, v, compass);
    label_at(a.x0 + a.dxh + 2, row + LABEL_Y_OFFSET, text, colour);
}

// Range, step and scale (steps 2 to 8 of the vertical axis).
vscale vertical_scale(const void* vect, uint32_t n, const plot_flags& f, const plot_area& a, float miny, float maxy)
{
    autoplot_statics& s = autoplot_y2_state;
    if (f.angle && miny == maxy) {
        s.min = -180, s.max = 180;
    } else if (miny == maxy) {
        // The start values are inverted so that the first ordinary value replaces both. With no
        // values, or only NaN, min stays above max, usable comes out false and neither grid nor
        // trace is drawn.
        s.min = AUTO_MIN_START, s.max = AUTO_MAX_START;
        for (uint32_t i = 0; i < n; i++) {
            float v = plotted_value(vect, f, i);
            if (v < s.min) s.min = v;
            if (v > s.max) s.max = v;
        }
    } else {
        s.min = miny, s.max = maxy;
    }
    vscale v{};
    // A log axis needs a positive, non-empty, finite range; otherwise the request falls through to
    // the linear axis. With dyh = 200 and a range of 1..100, scalay is 200 / 2 = 100 pixels per
    // decade.
    if (f.logy && s.min > 0 && s.max > s.min && std::isfinite(s.max)) {
        v.log = true;
        s.scalay = static_cast<float>(a.dyh / (std::log10(s.max) - std::log10(s.min)));
        s.offy = std::log10(s.min) * s.scalay;
        s.minor = 1;
    } else {
        // Moving both limits outwards by one gives a constant trace of moderate size a range of 2
        // instead of 0, which would make the division for scalay fail. Limits passed by the caller
        // are widened too.
        s.max = static_cast<float>(plot_trunc(s.max) + 1);
        s.min = static_cast<float>(plot_trunc(s.min) - 1);
        const float r = s.max - s.min;
        if (f.step > 0)
            s.py = f.step;
        else if (f.angle)
            s.py = (a.dyh > 128 || maxy < 91) ? 45 : 90;
        else
            s.py = plot_table_step(r, a.dyh);
        if (f.step > 0) {
            // The unit is a power of ten at or above the requested step: a step of 20 gives 100,
            // 10 gives 10 and 0.5 gives 1. Steps of 0.1 or less give 0 and leave the lower limit
            // alone.
            float unit = s.py > 10000  ? 100000
                         : s.py > 1000 ? 10000
                         : s.py > 100  ? 1000
                         : s.py > 10   ? 100
                         : s.py > 1    ? 10
                         : s.py > 0.1f ? 1
                                       : 0;
            if (unit > 0) s.min = static_cast<float>(plot_trunc((s.min - unit) / unit) * unit);
        }
        // The step is capped only now because the rounding above may have lowered min and so
        // lengthened the range. Scale, offset and subdivisions then follow from the final limits
        // and step.
        s.py = plot_capped_step(s.py, static_cast<double>(s.max) - s.min);
        s.scalay = static_cast<float>(a.dyh) / (s.max - s.min);
        s.offy = s.min * s.scalay;
        s.minor = plot_subdivisions(s.py * s.scalay);
    }
    v.min = s.min, v.max = s.max, v.scalay = s.scalay, v.offy = s.offy;
    v.usable = s.max > s.min && std::isfinite(s.scalay) && std::isfinite(s.offy);
    return v;
}

// Minor and major lines of the linear vertical axis, their labels and the zero line.
void value_grid(const plot_area& a, const vscale& v, const plot_flags& f, int color2, int color3, int zero_colour)
{
    autoplot_statics& s = autoplot_y2_state;
    if (s.minor > 1) {
        const float d = s.py / static_cast<float>(s.minor);
        int count = 0;
        for (s.ii = v.min; s.ii <= v.max && count <= (PLOT_MAX_GRID_LINES + 1) * s.minor; s.ii += d, count++) {
            int row = plot_pixel(row_of(v, a, s.ii));
            if (f.minor == PLOT_MINOR_SIDES) {
                v_linec(a.x0, row, MINOR_TICK, 0, color3);
                v_linec(a.x0 + a.dxh - MINOR_TICK, row, MINOR_TICK, 0, color3);
            } else if (f.minor == PLOT_MINOR_MIDDLE) {
                v_linec(a.x0 - MIDDLE_TICK_LEFT + a.dxh / 2, row, MIDDLE_TICK, 0, color3);
            } else {
                grid_line(a, row, color3);
            }
            // At 16777216, for example, adding 1 gives the same float again. Leaving here avoids
            // drawing one row over and over until the count limit.
            if (s.ii + d == s.ii) break;  // the step no longer moves a float this large
        }
    }
    int count = 0;
    for (s.ii = v.min; s.ii <= v.max && count <= PLOT_MAX_GRID_LINES + 1; s.ii += s.py, count++) {
        int row = plot_pixel(row_of(v, a, s.ii));
        grid_line(a, row, color3);
        s.iii = s.ii;
        if (!f.no_ylabels) y_label(a, row, s.iii, f.compass, color2);
        if (s.ii + s.py == s.ii) break;
    }
    // The steps start at min and need not land on max, so the top edge gets its own line.
    grid_line(a, plot_pixel(row_of(v, a, v.max)), color3);
    // For value 0 the row formula reduces to y0 + dyh + offy. The line appears only when zero lies
    // strictly inside the range.
    if (f.zero_line && v.max > 0 && v.min < 0)
        v_linec(a.x0, plot_pixel(a.y0 + a.dyh + static_cast<double>(v.offy)), a.dxh - 1, 0, zero_colour);
}

void vertical_line(const plot_area& a, int x, int colour)
{
    v_linec(x, a.y0, 0, a.dyh - 1, colour);
}

void linear_x_grid(const plot_area& a, const plot_flags& f, float minx, float maxx, int color2, int color3)
{
    const int limit = (f.time_axis == 'd' || f.time_axis == 'm') ? 30 : 15;
    plot_x_grid g = plot_linear_x_grid(minx, maxx, a.dxh, limit);
    for (int k = 0; k < g.num; k++) {
        int x = plot_pixel(a.x0 + g.offs + g.passo * k);
        vertical_line(a, x, color3);
        char text[40];
        if (f.time_axis == 'd') {
            // C++ keeps the sign of the dividend in %, so hours before midnight come out negative
            // and are shifted by 24. With hh = 5, k = 7 gives -2 and prints 22, while k = 5 gives
            // 0 and prints 24; labels run from 1 to 24.
            int r = (hh - k) % 24;
            if (r <= 0) r += 24;
            std::snprintf(text, sizeof text, "%d", r);
        } else if (f.time_axis || f.no_xlabels) {
            continue;
        } else {
            plot_x_label(text, sizeof text, static_cast<long>(plot_trunc(g.multa * k + g.mipa)));
        }
        label_at(x - LABEL_LEFT, a.y0 + a.dyh + LABEL_BELOW, text, color2);
    }
}

double decade(int e)
{
    return std::pow(10.0, e);
}

}  // namespace

// Lines at the multiples of every decade strictly inside minx..maxx, labelled where they
// keep LOG_LABEL_GAP pixels from other labels: first the decades themselves, then their
// doubles and fives, then the rest.
void plotlogxX(const plot_area& a, double minx, double maxx, int color2, int color3, bool labels)
{
    // 13 decades of up to 9 multiples make at most 117 marks, the size of both arrays below.
    // Widening the decade range resizes them along with it.
    constexpr int FIRST = -5, LAST = 7, MULTIPLES = 9;
    const double lmin = std::log10(minx);
    // Over 1..1000 on 300 pixels a decade takes 100 pixels, so 20 lies about 130 pixels from the
    // left edge.
    const double per_decade = a.dxh / (std::log10(maxx) - lmin);
    const int top = a.dxh < NARROW_PLOT ? 5 : 9;
    struct mark {
        int x, m;
        double v;
    } marks[(LAST - FIRST + 1) * MULTIPLES];
    int count = 0;
    for (int e = FIRST; e <= LAST; e++)
        for (int m = 1; m <= top; m++) {
            double v = m * decade(e);
            if (!(v > minx && v < maxx)) continue;
            int x = plot_pixel(a.x0 + (std::log10(v) - lmin) * per_decade);
            vertical_line(a, x, color3);
            marks[count++] = {x, m, v};
        }
    if (!labels) return;
    int taken[(LAST - FIRST + 1) * MULTIPLES];
    int ntaken = 0;
    auto fits = [&](int x) {
        for (int j = 0; j < ntaken; j++)
            if (std::abs(taken[j] - x) < LOG_LABEL_GAP) return false;
        return true;
    };
    // Each pass places one rank, so a decade label cannot lose its place to a lesser one. At 120
    // pixels per decade, 2 and 5 lie 36 and 84 pixels after their decade and fit, while 3 at 57 is
    // only 21 from the 2 and is dropped.
    for (int pass = 0; pass < 3; pass++)
        for (int j = 0; j < count; j++) {
            int m = marks[j].m;
            int rank = m == 1 ? 0 : (m == 2 || m == 5) ? 1 : 2;
            if (rank != pass || !fits(marks[j].x)) continue;
            taken[ntaken++] = marks[j].x;
            char text[40];
            plot_log_label(text, sizeof text, marks[j].v);
            label_at(marks[j].x - LABEL_LEFT, a.y0 + a.dyh + LABEL_BELOW, text, color2);
        }
}

// Lines at min and max, a labelled line at every decade inside the range and unlabelled ones
// at its multiples.
void plotlogyY(const plot_area& a, float min, float max, float scalay, float offy, int color2, int color3, bool labels)
{
    constexpr int FIRST = -4, LAST = 7;
    // The log flag sends row_of down its logarithmic path, so these lines use the same mapping as
    // the trace. scalay and offy must therefore be in pixels per decade, as vertical_scale
    // computes them.
    const vscale v{min, max, scalay, offy, true, true};
    grid_line(a, plot_pixel(row_of(v, a, min)), color3);
    grid_line(a, plot_pixel(row_of(v, a, max)), color3);
    const int top = a.dyh < NARROW_PLOT ? 5 : 9;
    for (int e = FIRST; e <= LAST; e++) {
        const double k = decade(e);
        for (int m = 1; m <= top; m++) {
            double val = m * k;
            if (!(val > min && val < max)) continue;
            int row = plot_pixel(row_of(v, a, static_cast<float>(val)));
            grid_line(a, row, color3);
            if (m != 1 || !labels) continue;
            char text[16];
            // Decades from 1000 up are shortened to keep the label narrow: 10000 prints as 10K and
            // 1e7 as 10000K.
            if (k < 1000)
                std::snprintf(text, sizeof text, "%g", k);
            else
                std::snprintf(text, sizeof text, "%dK", static_cast<int>(k / 1000));
            label_at(a.x0 + a.dxh + 2, row + LABEL_Y_OFFSET, text, color2);
        }
    }
}

// Small codes hold three red, three green and two blue bits, each moved to the top of its channel:
// 252 becomes 0xE0E000. A direct colour with strong red is a negative int; the mask removes the
// sign bits that the shift brings in.
int torgbX(int c)
{
    if (c >= 0 && c <= 255) return (c & 0xE0) << 16 | (c & 0x1C) << 11 | ((c << 6) & 0xFF);
    return (c >> 8) & 0xFFFFFF;
}

namespace {

struct rgb {
    double r, g, b;
};
rgb split(int c)
{
    return {static_cast<double>((c >> 16) & 0xFF), static_cast<double>((c >> 8) & 0xFF), static_cast<double>(c & 0xFF)};
}
// (w · a + (255 − w) · b) / 256 per channel, as a direct colour code.
int mix(double w, const rgb& a, const rgb& b)
{
    // The weights add up to 255 but the divisor is 256, so a full channel of 255 comes out as 254
    // and no channel can exceed its 8 bits.
    auto ch = [&](double x, double y) { return static_cast<uint32_t>((w * x + (255 - w) * y) / 256) & 0xFF; };
    uint32_t p = ch(a.r, b.r) << 16 | ch(a.g, b.g) << 8 | ch(a.b, b.b);
    // The shift is done unsigned and yields the direct form that torgbX would undo with its shift
    // by 8.
    return static_cast<int>(p << 8);
}
void dot(double x, double y, int c)
{
    v_linec(static_cast<int>(x), static_cast<int>(y), 0, 0, c);
}

}  // namespace

void v_linec_antialiasX(float x0, float y0, float dx, float dy, int color, int fondo, int n)
{
    // Converting a non-finite coordinate to int is undefined, and the loops below rely on finite
    // ends.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(dx) || !std::isfinite(dy)) return;
    const rgb c = split(torgbX(color)), f = split(torgbX(fondo));
    const int solid = static_cast<int>(static_cast<uint32_t>(torgbX(color)) << 8);
    // Swapping the ends makes dx non-negative, so the column loop only has to run to the right. dy
    // may still have either sign.
    if (dx < 0) x0 += dx, y0 += dy, dx = -dx, dy = -dy;
    const double X0 = x0, Y0 = y0, DX = dx, DY = dy;
    // The longer axis is stepped one pixel at a time, which leaves no holes in the line. Lengths
    // that are equal after truncation, including a single point, take the row branch.
    if (std::abs(static_cast<long>(DY)) < std::abs(static_cast<long>(DX))) {
        // Columns off the canvas draw nothing: start at the first that can be on it.
        double x = X0 < -1 ? X0 + std::ceil(-1 - X0) : X0;
        for (; x < X0 + DX + 1 && x < static_cast<double>(crtx); x += 1) {
            double y = Y0 + (x - X0) / (DX + 1) * DY;
            // The fraction of y is shared between the two edge pixels. For y = 10.25 and n = 3,
            // row 10 is about three quarters trace colour, rows 11 and 12 are solid and row 13 is
            // about one quarter, so the thickness stays near 3.
            double w = (y - std::floor(y)) * 255;
            dot(x, y, mix(w, f, c));
            dot(x, y + n, mix(w, c, f));
            for (int k = 1; k < n; k++) dot(x, y + k, solid);
        }
        return;
    }
    const bool down = DY > 0;
    // The extra unit away from zero keeps the divisor at 1 or more in size even for dy = 0. It
    // also matches the number of rows drawn, since the end row is included.
    const double div = down ? DY + 1 : DY - 1;
    const double end = down ? Y0 + DY + 1 : Y0 + DY - 1;
    double y = Y0;
    // Both skips move by whole rows, so the sampling positions, and with them the blending, are
    // the same as without the skip.
    if (down && Y0 < -1) y = Y0 + std::ceil(-1 - Y0);
    if (!down && Y0 > static_cast<double>(crty)) y = Y0 - std::ceil(Y0 - static_cast<double>(crty));
    for (; down ? (y < end && y < static_cast<double>(crty)) : (y > end && y > -1); y += down ? 1 : -1) {
        double x = X0 + (y - Y0) / div * DX;
        double w = (x - std::floor(x)) * 255;
        dot(x, y, mix(w, f, c));
        dot(x + n, y, mix(w, c, f));
        for (int k = 1; k < n; k++) dot(x + k, y, solid);
    }
}

uint32_t AutoPlot_Y2_at(const plot_object& obj, const plot_touch& touch, const void* vect, uint32_t n, uint32_t size,
                        int color1, int color2, int color3, int color4, const char* flags, float miny, float maxy,
                        float minx, float maxx)
{
    autoplot_statics& s = autoplot_y2_state;
    const plot_flags f = plot_parse_flags(flags);
    // Without data the grid can still be drawn when the caller gives a range; the trace and the
    // readout are skipped and the result is 0.
    if (vect == nullptr) n = 0;
    s.py = 1.0f;
    s.fuori = 0;
    s.punti = f.points;
    s.scalax = 0, s.sx = 0, s.minor = 1;
    // Only overlays change kk. The base plot leaves it alone, and each further trace drawn with a
    // single plus moves its readout one line down.
    if (f.overlay) s.kk = f.overlay_reset ? 0 : s.kk + 1;
    // The right and bottom margins hold the labels. An object of 393 x 188 leaves 353 x 160 for
    // the plot, or 375 x 172 with both label sets turned off.
    const plot_area a{obj.x + 4, obj.y + 8, obj.width - (f.no_ylabels ? 18 : 40),
                      obj.height - (f.no_xlabels ? 16 : 28)};
    if (!f.overlay) {
        v_rectfillc(obj.x, obj.y, obj.width, obj.height, obj.rgb_color);
        v_rectfillc(a.x0, a.y0, a.dxh, a.dyh, color4);
    }
    const bool logx = f.logx && minx > 0 && maxx > minx && std::isfinite(maxx);
    const double lminx = logx ? std::log10(static_cast<double>(minx)) : 0;
    const double per_decade = logx ? a.dxh / (std::log10(static_cast<double>(maxx)) - lminx) : 0;
    if (a.dxh > 0 && a.dyh > 0) {
        const vscale v = vertical_scale(vect, n, f, a, miny, maxy);
        if (!f.overlay && v.usable) {
            if (v.log)
                plotlogyY(a, v.min, v.max, v.scalay, v.offy, color2, color3, !f.no_ylabels);
            else
                value_grid(a, v, f, color2, color3, ~obj.rgb_color);
        }
        if (!f.overlay) {
            if (logx)
                plotlogxX(a, minx, maxx, color2, color3, !f.no_xlabels);
            else
                linear_x_grid(a, f, minx, maxx, color2, color3);
        }
        vertical_line(a, a.x0, color3);
        vertical_line(a, a.x0 + a.dxh, color3);

        // The trace: n >= 2, so the division below has a divisor.
        if (n >= 2 && v.usable) {
            s.scalax = static_cast<float>(a.dxh) / static_cast<float>(n - 1);
            // Segments have a whole-pixel width of sx + 1. With 11 points on 300 pixels scalax is
            // 30 and sx 29; with more points than pixels sx is held at 0, so each segment is still
            // one pixel wide.
            s.sx = static_cast<int>(plot_trunc(s.scalax - 1));
            if (s.sx < 0) s.sx = 0;
            auto xpos = [&](uint32_t i) -> double {
                if (!logx) return a.x0 + static_cast<double>(i) * s.scalax;
                // The points are taken as evenly spaced in value between minx and maxx, and only
                // their position on screen is logarithmic.
                double val = minx + i * (static_cast<double>(maxx) - minx) / (n - 1);
                return a.x0 + (std::log10(val) - lminx) * per_decade;
            };
            const bool keep = f.clamp || f.wrap || f.angle;
            bool previous_drawn = false;
            for (s.i = 0; s.i < n; s.i++) {
                s.y = plotted_value(vect, f, s.i);
                const float rowf = row_of(v, a, s.y);
                const bool gap = !std::isfinite(rowf);
                int yn = plot_pixel(rowf);
                bool out = false;
                if (yn < a.y0) {
                    if (f.wrap || f.angle)
                        yn += (a.y0 - yn + a.dyh - 1) / a.dyh * a.dyh;
                    else
                        yn = a.y0, out = true;
                } else if (yn > a.y0 + a.dyh) {
                    if (f.wrap || f.angle)
                        yn -= (yn - a.y0 - a.dyh + a.dyh - 1) / a.dyh * a.dyh;
                    else
                        yn = a.y0 + a.dyh, out = true;
                }
                // Clamped and wrapped points already have a row inside the plot, so they are
                // joined like others and not counted in fuori.
                if (keep) out = false;
                if (out && !gap) s.fuori++;
                s.ynew = yn;
                // Making both ends equal turns the segment into a flat dash at the current value,
                // one point spacing long and ending at this point.
                if (s.punti) s.yold = s.ynew;
                if (s.i > 0 && !out && !gap && previous_drawn) {
                    const double xa = xpos(s.i - 1);
                    const double w = logx ? xpos(s.i) - xa : s.sx + 1;
                    if (size > 0) {
                        v_linec_antialiasX(static_cast<float>(xa), static_cast<float>(s.yold), static_cast<float>(w),
                                           static_cast<float>(s.ynew - s.yold), color1, color4, static_cast<int>(size));
                    } else {
                        const int xi = plot_pixel(xa);
                        // Taking the width between rounded end positions makes neighbouring
                        // segments meet where the log spacing is uneven.
                        const int wi = logx ? plot_pixel(xa + w) - xi : s.sx + 1;
                        v_linec(xi, s.yold, wi, s.ynew - s.yold, color1);
                        v_linec(xi, s.yold + 1, wi, s.ynew - s.yold, color1);
                    }
                }
                // An out-of-range point leaves its edge row here, so the next point inside is
                // joined from the plot's edge. A gap clears previous_drawn instead, and the trace
                // restarts after it.
                s.yold = s.ynew;
                previous_drawn = !gap;
            }
        }
    }

    // Touch readout.
    if (touch.pressed) s.touch_x_old = touch.x, s.touch_y_old = touch.y;
    const int tx = s.touch_x_old, ty = s.touch_y_old;
    const bool inside = tx > obj.x && tx < obj.x + obj.width && ty > obj.y && ty < obj.y + obj.height;
    if (!inside || n == 0 || a.dxh <= 0) return 0;
    long long index;
    if (logx) {
        // Reverses the log mapping from pixel to value, then takes the value's share of the range
        // as index. Halfway across 1..100 the value is 10, and with n = 100 the index is 100 * 9 /
        // 99, thus 9.
        const double val = std::pow(10.0, lminx + (tx - a.x0) / per_decade);
        index = static_cast<long long>(plot_trunc(n * (val - minx) / (static_cast<double>(maxx) - minx)));
    } else {
        index = static_cast<long long>(n) * (tx - a.x0) / a.dxh;
    }
    // The object is wider than the plot, so a touch in the left margin gives a negative index and
    // one over the right-hand labels gives n or more.
    if (index < 0) index = 0;
    if (index > static_cast<long long>(n) - 1) index = n - 1;
    v_locate(a.x0 + a.dxh / 2, obj.y + READOUT_TOP + READOUT_LINE * s.kk);
    v_setfont(PLOT_READOUT_FONT, 1, 1);
    v_color(0, color1);
    // The readout shows the stored value, not the decibel value that the trace may be drawn from.
    v_printf("%g", static_cast<double>(read_value(vect, f.type, static_cast<uint32_t>(index))));
    v_linec(tx, obj.y, 0, obj.height - 2, PLOT_TOUCH_CURSOR);
    return static_cast<uint32_t>(index);
}

uint32_t AutoPlot_Y2(const void* vect, uint32_t n, uint32_t size, int color1, int color2, int color3, int color4,
                     const char* flags, float miny, float maxy, float minx, float maxx)
{
    plot_object obj;
    plot_touch touch;
    // Returning here leaves the shared state untouched, including kk and the remembered touch.
    if (autoplot_source == nullptr || !autoplot_source(&obj, &touch)) return 0;
    return AutoPlot_Y2_at(obj, touch, vect, n, size, color1, color2, color3, color4, flags, miny, maxy, minx, maxx);
}

// The Smith chart grid: unit circle of radius 191 centred at (198, 197), constant-resistance
// circles and constant-reactance arcs, value labels; on black.
#include <cmath>
#include <string>

#include "tools/images/draw_kit.h"
#include "tools/images/pictures.h"

namespace {

constexpr double CENTRE_X = 198, CENTRE_Y = 197, RADIUS = 191;
// The chart maps a reflection coefficient to pixel (CENTRE_X + trunc(R·re), CENTRE_Y − trunc(R·im));
// the geometric point of pixel (i, j) is its centre (i + 0.5, j + 0.5).
constexpr double OX = CENTRE_X + 0.5, OY = CENTRE_Y + 0.5;

constexpr uint32_t BACKGROUND = rgb(0, 0, 0);
constexpr uint32_t RIM = rgb(176, 184, 196);
constexpr uint32_t AXIS = rgb(128, 136, 152);
constexpr uint32_t RES_GRID = rgb(56, 104, 136);
constexpr uint32_t REACT_GRID = rgb(112, 88, 136);
constexpr uint32_t MINOR_GRID = rgb(40, 48, 64);
constexpr uint32_t LABEL = rgb(168, 176, 188);

constexpr double MAJOR[] = {0.2, 0.5, 1.0, 2.0, 5.0};
constexpr double MINOR[] = {0.3, 0.7, 1.5, 3.0};

std::string label_of(double v)
{
    char buf[16];
    if (v == std::floor(v))
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
    else
        std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

sdf inside_chart()
{
    return disc(OX, OY, RADIUS);
}

void resistance_circle(double r, uint32_t colour, double width)
{
    const double cx = OX + RADIUS * r / (1 + r), rad = RADIUS / (1 + r);
    fill_box(ring(cx, OY, rad, width), colour, cx - rad - 2, OY - rad - 2, cx + rad + 2, OY + rad + 2);
}

void reactance_arc(double x, uint32_t colour, double width)
{
    const double cy = OY - RADIUS / x, rad = RADIUS / std::fabs(x);
    const double y0 = x > 0 ? OY - RADIUS - 2 : OY - 2, y1 = x > 0 ? OY + 2 : OY + RADIUS + 2;
    fill_box(intersect(ring(OX + RADIUS, cy, rad, width), offset(inside_chart(), -0.3)), colour, OX - RADIUS - 2, y0,
             OX + RADIUS + 2, y1);
}

}  // namespace

picture draw_smith_chart(int w, int h, int encoding)
{
    image_canvas img(w, h, BACKGROUND);
    for (double v : MINOR) {
        resistance_circle(v, MINOR_GRID, 0.9);
        reactance_arc(v, MINOR_GRID, 0.9);
        reactance_arc(-v, MINOR_GRID, 0.9);
    }
    for (double v : MAJOR) {
        reactance_arc(v, REACT_GRID, 1.1);
        reactance_arc(-v, REACT_GRID, 1.1);
    }
    for (double v : MAJOR) resistance_circle(v, RES_GRID, 1.1);
    fill_box(stroke_segment(OX - RADIUS, OY, OX + RADIUS, OY, 1.1), AXIS, OX - RADIUS - 2, OY - 2, OX + RADIUS + 2,
             OY + 2);
    fill_box(ring(OX, OY, RADIUS, 1.6), RIM, OX - RADIUS - 3, OY - RADIUS - 3, OX + RADIUS + 3, OY + RADIUS + 3);
    // Centre mark.
    fill_box(disc(OX, OY, 1.6), RIM, OX - 3, OY - 3, OX + 3, OY + 3);

    // Resistance values just above the real axis, right of each circle's left crossing.
    constexpr double TEXT_H = 9, STROKE = 1.15;
    for (double r : MAJOR) {
        const double gx = OX + RADIUS * (r - 1) / (r + 1);
        text(gx + 2.5, OY - TEXT_H - 3, TEXT_H, label_of(r), LABEL, STROKE);
    }
    text(OX - RADIUS + 3, OY - TEXT_H - 3, TEXT_H, "0", LABEL, STROKE);
    text(OX + RADIUS - 4, OY - TEXT_H - 3, TEXT_H, "~", LABEL, STROKE, ALIGN_RIGHT);
    // Reactance values inside the rim where each arc meets it: gamma = (jx − 1) / (jx + 1).
    for (double x : MAJOR)
        for (int sign : {1, -1}) {
            const double xs = sign * x;
            const double den = 1 + xs * xs;
            const double re = (xs * xs - 1) / den, im = 2 * xs / den;
            // Beside the crossing, on the side away from the arc's way into the chart.
            const double ang = std::atan2(im, re) + sign * (x >= 2 ? 0.085 : 0.06);
            const std::string s = (sign > 0 ? "+j" : "-j") + label_of(x);
            const double tw = text_width(s, TEXT_H);
            // Move the label in from the rim until its whole box clears it.
            double tx = 0, ty = 0;
            for (double lr = RADIUS - 10; lr > RADIUS / 2; lr -= 0.5) {
                const double lx = OX + lr * std::cos(ang), ly = OY - lr * std::sin(ang);
                tx = lx - tw / 2, ty = ly - TEXT_H / 2;
                bool clear = true;
                for (double cx : {tx - 1, tx + tw + 1})
                    for (double cy : {ty - 1, ty + TEXT_H + 1})
                        if (std::hypot(cx - OX, cy - OY) > RADIUS - 4) clear = false;
                if (clear) break;
            }
            text(tx, ty, TEXT_H, s, LABEL, STROKE);
        }
    return img.pixels(encoding);
}

// Component pictures of the RLC tab: the R/L/C symbols, the bridge drawing and the SMD probe.
#include <cmath>
#include <string>
#include <vector>

#include "tools/images/draw_kit.h"
#include "tools/images/pictures.h"

namespace {

// Draws four component pictures at fixed pixel positions with the shapes and stroke font of
// draw_kit.h. Each draw function first creates an image_canvas, which becomes the target of the
// fill, fill_box and text calls that follow, and finally returns its pixels in the requested
// encoding. The canvas is not handed to the helpers, so they only work while one is alive. Later
// calls paint over earlier ones: bodies come before their outlines, and wires before the dots on
// their ends. The symbols and the bridge use a transparent canvas, the two SMD pictures an opaque
// board.
constexpr uint32_t PAGE_GREY = rgb(192, 192, 192);  // the page background behind the pictures
constexpr uint32_t INK = rgb(32, 36, 40);
constexpr uint32_t TILE_TOP = rgb(250, 250, 246);
constexpr uint32_t TILE_BOTTOM = rgb(218, 224, 218);
constexpr uint32_t TILE_EDGE = rgb(72, 84, 78);
constexpr uint32_t ACCENT = rgb(176, 36, 32);
constexpr uint32_t CAPTION = rgb(84, 92, 88);
constexpr uint32_t BOARD = rgb(0, 94, 47);  // panel colour of the SMD pictures
constexpr uint32_t BOARD_LIGHT = rgb(0, 118, 60);
constexpr uint32_t GOLD = rgb(214, 172, 72);
constexpr uint32_t GOLD_DARK = rgb(150, 110, 36);
constexpr uint32_t TIN = rgb(212, 214, 218);
constexpr uint32_t STEEL = rgb(176, 182, 190);

// A point along a lead from (ax, ay) to (bx, by): t along, n across (left of the direction).
struct frame2 {
    // The direction must have length 1, or t and n are no longer pixels. For a lead running right
    // (ux 1, uy 0), t = 10 and n = 5 give (ax + 10, ay + 5), which lies lower in the picture
    // because y grows downwards.
    double ax, ay, ux, uy;  // origin and unit direction
    double px(double t, double n) const { return ax + ux * t - uy * n; }
    double py(double t, double n) const { return ay + uy * t + ux * n; }
};

// The two points must differ, since the offsets are divided by their distance. From (162, 46) to
// (252, 130) the length is about 123.1 and the direction about (0.73, 0.68).
frame2 along(double ax, double ay, double bx, double by)
{
    const double len = std::hypot(bx - ax, by - ay);
    return {ax, ay, (bx - ax) / len, (by - ay) / len};
}

void wire(double ax, double ay, double bx, double by, double width, uint32_t colour = INK)
{
    // Scans only the box round both ends, widened by the full width. The round stroke needs half
    // of that plus half a pixel of soft edge.
    fill_box(stroke_segment(ax, ay, bx, by, width), colour, std::min(ax, bx) - width, std::min(ay, by) - width,
             std::max(ax, bx) + width, std::max(ay, by) + width);
}

void dot(double x, double y, double r, uint32_t colour = INK)
{
    // The extra pixel on each side leaves room for the soft edge, which ends half a pixel outside
    // r.
    fill_box(disc(x, y, r), colour, x - r - 1, y - r - 1, x + r + 1, y + r + 1);
}

// Zig-zag resistor between two points; the body takes `body` of the length in the middle.
void resistor(double ax, double ay, double bx, double by, double body, double amp, double width)
{
    const frame2 f = along(ax, ay, bx, by);
    const double len = std::hypot(bx - ax, by - ay);
    // What the body leaves over is split into two equal leads, so body must not exceed the
    // distance. With a distance of 74 and a body of 52, the zig-zag runs from 11 to 63.
    const double t0 = (len - body) / 2, t1 = t0 + body;
    std::vector<double> p = {f.px(0, 0), f.py(0, 0), f.px(t0, 0), f.py(t0, 0)};
    constexpr int PEAKS = 6;
    for (int i = 0; i < PEAKS; i++) {
        // Each peak sits in the middle of one of six equal slices, so the ramps at both ends are
        // half as long as the others. A body of 46 puts the peaks at t0 + 3.8, 11.5 and so on up
        // to 42.2.
        const double t = t0 + body * (i + 0.5) / PEAKS;
        const double n = (i % 2 == 0) ? -amp : amp;
        p.push_back(f.px(t, n));
        p.push_back(f.py(t, n));
    }
    p.insert(p.end(), {f.px(t1, 0), f.py(t1, 0), f.px(len, 0), f.py(len, 0)});
    // Leads and zig-zag form one polyline, so a pixel at a corner is blended once and soft edges
    // do not add up as they would with separate strokes.
    fill(stroke_polyline(p, width), INK);
}

// Inductor: four half-turns between the points, bulging to the left of the direction.
void inductor(double ax, double ay, double bx, double by, double body, double width)
{
    const frame2 f = along(ax, ay, bx, by);
    const double len = std::hypot(bx - ax, by - ay);
    const double t0 = (len - body) / 2;
    constexpr int TURNS = 4;
    // The circles touch and together span the body: 56 gives r = 7, with centres 7, 21, 35 and 49
    // past t0.
    const double r = body / TURNS / 2;
    wire(f.px(0, 0), f.py(0, 0), f.px(t0, 0), f.py(t0, 0), width);
    wire(f.px(t0 + body, 0), f.py(t0 + body, 0), f.px(len, 0), f.py(len, 0), width);
    for (int i = 0; i < TURNS; i++) {
        const double ct = t0 + r * (2 * i + 1);
        const double cx = f.px(ct, 0), cy = f.py(ct, 0);
        // Half ring on the side n < 0 of the lead: cut by the lead's own line.
        sdf half = [f](double x, double y) { return -(x - f.ax) * f.uy + (y - f.ay) * f.ux; };
        // half is the signed distance n from the lead's line, so intersecting keeps the part of
        // the ring where n is negative. On a lead running right, that is the upper half.
        fill(intersect(ring(cx, cy, r, width), half), INK);
    }
}

// Capacitor: two plates across the lead, `gap` apart.
void capacitor(double ax, double ay, double bx, double by, double gap, double plate, double width)
{
    const frame2 f = along(ax, ay, bx, by);
    const double len = std::hypot(bx - ax, by - ay);
    // gap is measured between the centre lines of the plates. With gap 12 and width 3 the plates
    // are 4.8 thick, which leaves 7.2 pixels open.
    const double t0 = (len - gap) / 2, t1 = t0 + gap;
    wire(f.px(0, 0), f.py(0, 0), f.px(t0, 0), f.py(t0, 0), width);
    wire(f.px(t1, 0), f.py(t1, 0), f.px(len, 0), f.py(len, 0), width);
    wire(f.px(t0, -plate / 2), f.py(t0, -plate / 2), f.px(t0, plate / 2), f.py(t0, plate / 2), width * 1.6);
    wire(f.px(t1, -plate / 2), f.py(t1, -plate / 2), f.px(t1, plate / 2), f.py(t1, plate / 2), width * 1.6);
}

void tile(double x, double y, double w, double h, double radius)
{
    fill(rounded_box(x, y, w, h, radius), vertical_gradient(y, TILE_TOP, y + h, TILE_BOTTOM));
    // The outline straddles the edge, 0.8 pixels to each side, so it is painted after the body and
    // needs a small margin round the tile.
    fill(outline(rounded_box(x, y, w, h, radius), 1.6), TILE_EDGE);
}

}  // namespace

picture draw_rlc_symbols(int w, int h, int encoding)
{
    image_canvas img(w, h, PAGE_GREY, true);
    // Whole-pixel thirds: with w = 320 each is 106 wide, and the last two columns stay undrawn and
    // so transparent.
    const int fw = w / 3;
    const char* letters[3] = {"R", "L", "C"};
    const char* names[3] = {"RESISTOR", "INDUCTOR", "CAPACITOR"};
    for (int k = 0; k < 3; k++) {
        const double x0 = k * fw;
        tile(x0 + 3, 3, fw - 6, h - 6, 12);
        // The lead is fw - 32 long. The longest body, 56, therefore needs fw of at least 88, or w
        // of at least 264.
        const double y = h * 0.5 + 4, a = x0 + 16, b = x0 + fw - 16;
        if (k == 0) resistor(a, y, b, y, 52, 9, 3.0);
        if (k == 1) inductor(a, y, b, y, 56, 3.0);
        if (k == 2) capacitor(a, y, b, y, 12, 34, 3.0);
        dot(a, y, 3.6);
        dot(b, y, 3.6);
        text(x0 + 13, 12, 16, letters[k], ACCENT, 2.4);
        text(x0 + fw / 2.0, h - 24, 8, names[k], CAPTION, 1.2, ALIGN_CENTRE);
    }
    return img.pixels(encoding);
}

picture draw_rlc_bridge(int w, int h, int encoding)
{
    image_canvas img(w, h, PAGE_GREY, true);
    fill(rounded_box(2, 2, w - 4, h - 4, 14), vertical_gradient(0, rgb(240, 243, 246), h, rgb(206, 214, 222)));
    fill(outline(rounded_box(2, 2, w - 4, h - 4, 14), 1.6), rgb(84, 96, 110));
    // A symmetric diamond: cx is halfway between left and right, mid halfway between top and
    // bottom. These positions do not scale with w and h, and the return wire at h - 20 passes
    // below the bottom corner only if h is above 234.
    const double cx = 162, top = 46, bottom = 214, left = 72, right = 252, mid = 130;
    constexpr double WIRE = 2.2;
    // Bridge arms: R1, R2 on top, R3 and the device under test below.
    resistor(left, mid, cx, top, 46, 7, WIRE);
    resistor(cx, top, right, mid, 46, 7, WIRE);
    resistor(left, mid, cx, bottom, 46, 7, WIRE);
    {
        const frame2 f = along(cx, bottom, right, mid);
        const double len = std::hypot(right - cx, mid - bottom);
        // The body is 44 long and centred on the arm. The wires stop at its ends, so they do not
        // show through the fill.
        const double t0 = len / 2 - 22, t1 = len / 2 + 22;
        wire(cx, bottom, f.px(t0, 0), f.py(t0, 0), WIRE);
        wire(f.px(t1, 0), f.py(t1, 0), right, mid, WIRE);
        std::vector<double> body = {f.px(t0, -11), f.py(t0, -11), f.px(t1, -11), f.py(t1, -11),
                                    f.px(t1, 11),  f.py(t1, 11),  f.px(t0, 11),  f.py(t0, 11)};
        fill(polygon(body), rgb(250, 210, 112));
        fill(stroke_polyline(body, WIRE, true), INK);
        text(f.px(len / 2, 0), f.py(len / 2, 0) - 4, 8, "DUT", INK, 1.3, ALIGN_CENTRE);
    }
    // Detector across the middle.
    const double dr = 17;
    // Both wires end on the detector's rim, leaving the inside free for the needle.
    wire(left, mid, cx - dr, mid, WIRE);
    wire(cx + dr, mid, right, mid, WIRE);
    fill(disc(cx, mid, dr), rgb(252, 252, 250));
    fill(ring(cx, mid, dr, WIRE), INK);
    fill(stroke_segment(cx - 9, mid + 7, cx + 8, mid - 8, 1.8), ACCENT);
    fill(polygon({cx + 10, mid - 10, cx + 3, mid - 8, cx + 8, mid - 3}), ACCENT);
    text(cx, mid + dr + 5, 8, "DET", INK, 1.3, ALIGN_CENTRE);
    // RF source on the left, fed to the top and bottom corners.
    const double sx = 30, sr = 16;
    fill(stroke_polyline({cx, top, cx, 20, sx, 20, sx, mid - sr}, WIRE), INK);
    // h - 20.0 is a double on purpose: a non-constant int in this braced list of doubles would be
    // a narrowing error.
    fill(stroke_polyline({cx, bottom, cx, h - 20.0, sx, h - 20.0, sx, mid + sr}, WIRE), INK);
    fill(disc(sx, mid, sr), rgb(252, 252, 250));
    fill(ring(sx, mid, sr, WIRE), INK);
    std::vector<double> sine;
    for (int i = 0; i <= 24; i++) {
        const double t = i / 24.0;
        sine.push_back(sx - 9 + 18 * t);
        // Subtracting makes the first half-wave rise, as y grows downwards: i = 6 gives the crest
        // at (25.5, 124).
        sine.push_back(mid - 6 * std::sin(t * 2 * M_PI));
    }
    fill(stroke_polyline(sine, 1.8), ACCENT);
    text(sx + sr + 6, mid - 4, 8, "RF", INK, 1.3);
    // Arm values and the corner nodes.
    text((left + cx) / 2 - 26, (mid + top) / 2 - 16, 8, "R1", CAPTION, 1.3, ALIGN_RIGHT);
    text((cx + right) / 2 + 24, (mid + top) / 2 - 16, 8, "R2", CAPTION, 1.3);
    text((left + cx) / 2 - 26, (mid + bottom) / 2 + 8, 8, "R3", CAPTION, 1.3, ALIGN_RIGHT);
    // Drawn late so the nodes cover the joints of arms and wires. The spelled-out first pair gives
    // the list its element type, which lets the others be plain braces.
    for (auto [x, y] : {std::pair{cx, top}, {right, mid}, {cx, bottom}, {left, mid}}) dot(x, y, 3.6);
    text(w / 2.0 + 40, h - 15, 7, "50 OHM ARMS", CAPTION, 1.1, ALIGN_LEFT);
    return img.pixels(encoding);
}

namespace {

// An SMD chip seen from above: end caps of tin, dark body, on gold pads.
void smd_chip(double x, double y, double w, double h, uint32_t body)
{
    // The whole chip is painted tin first and the body covers the middle 60 percent, so a chip 58
    // wide shows caps of 11.6 at each end.
    const double cap = w * 0.2;
    fill(rounded_box(x, y, w, h, 2), TIN);
    fill(box(x + cap, y, w - 2 * cap, h), body);
    fill(box(x + cap, y + h * 0.15, w - 2 * cap, h * 0.12), mix(body, rgb(255, 255, 255), 0.18));
    fill(outline(rounded_box(x, y, w, h, 2), 1.0), rgb(60, 60, 60));
}

}  // namespace

picture draw_smd_chip(int w, int h, int encoding)
{
    // On this opaque canvas the corners outside the rounded panel stay plain BOARD.
    image_canvas img(w, h, BOARD);
    fill(rounded_box(1, 1, w - 2, h - 2, 8), vertical_gradient(0, BOARD_LIGHT, h, BOARD));
    // Silkscreen outline and reference.
    fill(outline(rounded_box(22, 18, 78, 40, 3), 1.2), rgb(236, 240, 232));
    text(w / 2.0, 6, 8, "C1", rgb(236, 240, 232), 1.3, ALIGN_CENTRE);
    // Pads with traces leaving them.
    fill(box(0, 34, 30, 8), GOLD_DARK);
    // The pads and the chip are centred on x = 61, while this trace follows w. At w = 122 it
    // starts at 92, under the right pad, which is painted over it and ends at 96.
    fill(box(w - 30.0, 34, 30, 8), GOLD_DARK);
    fill(rounded_box(26, 24, 20, 28, 2), GOLD);
    fill(rounded_box(76, 24, 20, 28, 2), GOLD);
    smd_chip(32, 27, 58, 22, rgb(150, 112, 70));
    text(w / 2.0, h - 13, 8, "SMD", rgb(236, 240, 232), 1.3, ALIGN_CENTRE);
    return img.pixels(encoding);
}

picture draw_smd_probe(int w, int h, int encoding)
{
    image_canvas img(w, h, BOARD);
    const uint32_t white = rgb(240, 244, 240);
    text(w / 2.0, 14, 16, "SMD PROBE", white, 2.2, ALIGN_CENTRE);
    // Board with two pads and the chip under test, lower right.
    fill(rounded_box(172, 150, 146, 62, 6), BOARD_LIGHT);
    fill(outline(rounded_box(172, 150, 146, 62, 6), 1.2), rgb(0, 70, 36));
    fill(rounded_box(220, 170, 22, 26, 2), GOLD);
    fill(rounded_box(268, 170, 22, 26, 2), GOLD);
    // The caps cover x from 227 to 238.2 and from 271.8 to 283. The spring tips end at 232 and
    // 278, so moving the chip means moving them too.
    smd_chip(227, 173, 56, 20, rgb(60, 62, 66));
    // SMA connector on the left: hex nut, body and centre pin.
    const double cy = 88;
    fill(rounded_box(14, cy - 20, 16, 40, 3), vertical_gradient(cy - 20, GOLD, cy + 20, GOLD_DARK));
    fill(polygon({30, cy - 24, 50, cy - 24, 56, cy, 50, cy + 24, 30, cy + 24, 24, cy}),
         vertical_gradient(cy - 24, rgb(236, 200, 104), cy + 24, GOLD_DARK));
    fill(stroke_polyline({30, cy - 24, 50, cy - 24, 56, cy, 50, cy + 24, 30, cy + 24, 24, cy}, 1.2, true),
         rgb(110, 80, 20));
    // Runs to x = 74, two pixels under the handle painted later, so no gap shows between them.
    fill(box(56, cy - 12, 18, 24), vertical_gradient(cy - 12, rgb(236, 200, 104), cy + 12, GOLD_DARK));
    dot(20, cy, 3.5, rgb(250, 236, 190));
    text(40, cy + 32, 10, "PORT 1", white, 1.6, ALIGN_CENTRE);
    // Probe handle with grip ridges.
    fill(rounded_box(72, cy - 17, 132, 34, 12),
         vertical_gradient(cy - 17, rgb(96, 104, 116), cy + 17, rgb(36, 40, 48)));
    for (int i = 0; i < 6; i++) {
        const double x = 96 + i * 9;
        // The ridges reach 13 pixels from the axis plus a round end of 1.1, which keeps them
        // inside the handle's half height of 17.
        fill_box(stroke_segment(x, cy - 13, x, cy + 13, 2.2), rgb(28, 30, 36), x - 3, cy - 16, x + 3, cy + 16);
    }
    fill(rounded_box(196, cy - 10, 22, 20, 4), vertical_gradient(cy - 10, STEEL, cy + 10, rgb(110, 116, 126)));
    // Two spring tips down to the chip's end caps.
    fill(stroke_polyline({214, cy - 5, 252, cy + 6, 278, 174}, 3.2), STEEL);
    fill(stroke_polyline({214, cy + 5, 228, cy + 22, 232, 174}, 3.2), STEEL);
    // The contact points go on after the springs, to cover their rounded ends.
    dot(232, 175, 2.6, rgb(236, 238, 242));
    dot(278, 175, 2.6, rgb(236, 238, 242));
    text(245, 200, 8, "DUT", white, 1.3, ALIGN_CENTRE);
    return img.pixels(encoding);
}

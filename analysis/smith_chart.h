// smith_chart.h — the S11 curve and the marker cross drawn over the Smith chart picture, and
// the search for the drawn point nearest to a press.
//
//   draw_s11_smith(xc, yc, radius);            // after each completed sweep (vna_data_valid)
//   smith_draw(xc, yc, radius, smith_picture_around(xc, yc));   // the same, unconditionally
//   quale = smith_nearest(press_x, press_y, vna_point_count());
//
// The chart picture (SMITHBLACK400_ICO) is 400 × 400 pixels with the unit circle of radius
// 191 centred at (198, 197) of it. A reflection coefficient re + j·im is drawn at
// (xc + trunc(radius · re), yc − trunc(radius · im)); the product is range-checked before it
// becomes an int, and what lies outside the picture's rectangle (raw or poorly calibrated
// data, |Γ| above about 1.04) is not drawn: the chart never paints over its neighbours.
//
// Contract: main thread only. The curve joins the first min(vna_acquired, n) points of the
// calibrated S11, n = min(vna_points, 2001), and records the position of each point it
// starts a segment from in px/py (the last joined point has none); fewer than two points draw
// no curve and no start square. The marker is drawn at point quale when 0 <= quale < n.
#pragma once

#include "instrument/sweep.h"

// Geometry of the chart picture.
constexpr int SMITH_SIZE = 400;      // the picture is square
constexpr int SMITH_CENTRE_X = 198;  // the centre (Γ = 0) in the picture
constexpr int SMITH_CENTRE_Y = 197;
constexpr int SMITH_RADIUS = 191;  // radius of the unit circle, pixels
// Drawing.
constexpr int SMITH_CURVE_COLOUR = 252;   // yellow, through the coarse mapping of the line
constexpr int SMITH_START_COLOUR = 252;   // the start square, through the palette
constexpr int SMITH_MARKER_COLOUR = 224;  // red
constexpr double SMITH_CURVE_WIDTH = 2.0;
constexpr double SMITH_MARKER_WIDTH = 3.0;
constexpr double SMITH_LINE_STEP = 1.0;  // interior step of both lines
constexpr int SMITH_START_SIZE = 5;      // the start square, centred on point 0
constexpr int SMITH_MARKER_ARM = 7;      // the cross runs 7 pixels each way (15 in all)
// Positions beyond this many pixels from the centre (or not numbers) count as no position;
// their px/py entries lie this far off, where no press can choose them.
constexpr float SMITH_MAP_LIMIT = 100000.0f;

// Screen position of every point the curve starts a segment from (for the press search).
extern int px[VNA_MAX_POINTS], py[VNA_MAX_POINTS];

struct smith_rect {
    int x, y, w, h;
};
struct smith_point {
    int x, y;
    bool valid;  // a finite position within SMITH_MAP_LIMIT
};

// The chart picture's rectangle on the screen for the centre (xc, yc).
smith_rect smith_picture_around(int xc, int yc);
// Where Γ = re + j·im lies on a chart centred at (xc, yc) with the given radius.
smith_point smith_map(float re, float im, int xc, int yc, int radius);

// Paints the clean chart picture with its top-left corner at (x, y) (the fallback when no
// saved copy of the screen exists).
void smith_paint_picture(int x, int y);

// Nothing unless vna_data_valid is set; otherwise smith_draw inside the picture's rectangle.
void draw_s11_smith(int xc, int yc, int radius);
// The curve, the start square and the marker, drawn only inside clip.
void smith_draw(int xc, int yc, int radius, const smith_rect& clip);

// The index j in 0 .. count − 2 whose (px[j], py[j]) is nearest to (x, y) by squared integer
// distance; the first of equal distances wins; points 1000 pixels or more away are never
// chosen. 0 when count < 2 or nothing is near enough.
int smith_nearest(int x, int y, int count);

// autoplot_y2.h — the trace plot: one trace of up to 2001 values as a line chart with a value
// grid, axis labels, optional logarithmic axes and a touch readout, drawn inside the area of
// the object whose handler is running.
//
//   // in a panel's entry handler (the main page's settings):
//   MD667 = AutoPlot_Y2(vna_s11_ros, vna_point_count(), 3, 252, 255, 146, panel_colour, "F",
//                       0, 0, f_start, f_stop);
//   // the same drawing into an explicit area, without the page engine:
//   plot_object area{x, y, 393, 188, 4};
//   AutoPlot_Y2_at(area, plot_touch{}, values, n, 3, 252, 255, 146, 4, "F", 0, 0, 1, 800);
//
// AutoPlot_Y2 takes the current object (its absolute position, size and fill colour) and the
// touch state from autoplot_source, which the application installs (this library knows
// neither the page engine nor the input layer); without a source it draws nothing and
// returns 0. The result is the index of the value under the remembered touch position when
// that lies strictly inside the object, else 0.
//
// Contract: main thread only (the statics are shared by every plot on the screen, as the
// overlay counter and the remembered touch position are meant to be). `n` is the number of
// values the caller's array really holds: pass min(vna_points, 2001). Fewer than two values
// draw no trace. The grid never has more than PLOT_MAX_GRID_LINES major lines; a larger count
// takes the next power-of-ten step. Nothing is drawn outside the canvas (it clips), and
// non-finite values leave a gap in the trace.
//
// Flags, anywhere in the string; the letters of a longer flag belong to it (the "d" of "db20"
// is no time axis, the "B" of "UB" no signed type):
//   "F" float  "B" "W" "D" signed 8/16/32 bit  "UB" "UW" "UD" unsigned  (default "D")
//   "db10" "db20"  10/20·log10 of each value (values below 1e-5 taken as 1e-5)
//   "+" overlay (no clearing, grid or labels; kk + 1)   "++" overlay, kk = 0
//   "-X" no horizontal labels, area 12 px taller   "-Y" no vertical labels, area 22 px wider
//   "S" minor grid as ticks at both sides   "SS" minor grid as one column of ticks in the middle
//   "x" clamp out-of-range points and join them   "y" wrap them by the plot height
//   "ang" angle plot (wrap; default range -180..180; step 45 or 90)
//   "H<number>" vertical grid step, lower limit rounded down to a whole unit
//   "LX" "LY" logarithmic axes   "d" "w" "m" time axes (hours back from hh with "d")
//   "N" compass labels (nsow)   "Z" a line at value 0   "P" points mode (short dashes)
#pragma once

#include <cstdint>

// The current object as the plot needs it: absolute top-left corner (x_x, y_y), size, and
// its fill colour code (rgb_color; 4 = transparent).
struct plot_object {
    int x = 0, y = 0;
    int width = 0, height = 0;
    int rgb_color = 4;
};
// The touch state: pressed while the screen is touched, at canvas position (x, y).
struct plot_touch {
    bool pressed = false;
    int x = 0, y = 0;
};
// Fills *obj and *touch and returns true, or returns false when there is no current object.
using plot_source_fn = bool (*)(plot_object* obj, plot_touch* touch);
extern plot_source_fn autoplot_source;

// State kept between calls, under the names the routine has always used. All but kk and the
// remembered touch position are set afresh by every call; after a call they describe it.
struct autoplot_statics {
    float min, max;                // vertical range of the last plot
    float scalay, offy;            // vertical pixels per unit, and min · scalay
    float scalax;                  // horizontal pixels per point index
    int sx;                        // horizontal length of one trace segment minus 1
    float py;                      // vertical grid step
    int minor;                     // minor subdivisions of one step (1 = none)
    float ii, iii;                 // grid value, label value
    uint32_t i;                    // point index
    float y;                       // point value
    int yold, ynew;                // previous and current pixel row
    int fuori;                     // out-of-range count
    int punti;                     // points mode
    int kk;                        // count of overlaid traces: line of the touch readout
    int touch_x_old, touch_y_old;  // last touch position seen while the screen was touched
};
extern autoplot_statics autoplot_y2_state;
// Compass labels of "N" (integer value modulo 6; 5 prints nothing).
extern const char nsow[5][6];
// Hour of the day the "d" time axis counts back from; whoever keeps the clock sets it.
extern int hh;

constexpr int PLOT_MAX_GRID_LINES = 50;  // major lines; beyond, the step grows tenfold
constexpr int PLOT_TOUCH_CURSOR = 252;   // colour of the touch cursor line
constexpr int PLOT_LABEL_FONT = 7;       // axis labels
constexpr int PLOT_READOUT_FONT = 10;    // touch readout

uint32_t AutoPlot_Y2(const void* vect, uint32_t n, uint32_t size, int color1, int color2, int color3, int color4,
                     const char* flags, float miny, float maxy, float minx, float maxx);
// The same into an explicit object with an explicit touch state.
uint32_t AutoPlot_Y2_at(const plot_object& obj, const plot_touch& touch, const void* vect, uint32_t n, uint32_t size,
                        int color1, int color2, int color3, int color4, const char* flags, float miny, float maxy,
                        float minx, float maxx);

// Antialiased trace segment from (x0, y0) over (dx, dy), n pixels thick downwards (x-major)
// or to the right (y-major), blending its edges between color and fondo. Both colours go
// through torgbX. Pixels off the canvas are not drawn.
void v_linec_antialiasX(float x0, float y0, float dx, float dy, int color, int fondo, int n);
// Colour code to 0xRRGGBB: 0..255 by the coarse mapping (rrr00000, ggg00000, bb000000),
// any other code is a direct colour shifted right by 8.
int torgbX(int c);

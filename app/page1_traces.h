// page1_traces.h — the main page's trace panels, trace names and marker arithmetic, used by
// the page's hooks (page1_handlers.cpp).
//
//   void page1_panel8_onentry() { plot_upper_s11(); }      // me = the panel being handled
//   quale = clamp_marker(index);                            // inside 0 .. points − 1
//   dove = marker_cursor_x(quale, page1->panel11->width);
//
// Every user takes min(vna_points, 2001) points, so no typed point count (0, 1, 65535) can
// divide by zero or index past the arrays; fewer than 2 points put the cursor at 0.
// The trace panels are transparent: each plot first clears its panel with the tab pages'
// green and passes the same colour to the plot as its background.
#pragma once

#include <cstdint>

constexpr int TAB_GREEN = 0x005E2F00;  // #005E2F as a colour code (RGB in bits 8-31)
constexpr int TRACE_THICKNESS = 3;
constexpr int TRACE_COLOUR = 252, TRACE_LABELS = 255, TRACE_GRID = 146;
constexpr int16_t UPPER_TRACE_FULL = 399, UPPER_TRACE_HALF = 188;  // panel8's heights
constexpr int STRIP_MARGIN = 8;                                    // readout strip: width − 8 usable

struct strip_marker {
    int usable;  // lungo
    int dove;    // cursor x in the strip
    int limit;   // max
    int index;   // quale
};

int clamp_marker(int index);
int marker_cursor_x(int index, int strip_width);
// A touch at x (the strip's own offset rule applied) on a strip of this width.
strip_marker marker_from_strip(int x, int strip_width);

// Captions: the selector buttons ("MAG ", "PHASE", "DB  ", "ROS ", "----" for the lower one's
// off value) and the trace names ("S11_MAG", "S11_PHASE", "S11_DB", "ROS").
const char* selector_caption(int value, bool lower);
const char* trace_name(int value);
// The quantity array of a selector value (0 mag, 1 phase, 2 dB, 3 ROS), null for any other.
const float* s11_quantity(int value);

// The panels' entry work, on the current object. The S21 gain returns false (and draws
// nothing) while no valid sweep is there.
void plot_upper_s11();
void plot_lower_s11();
void plot_s21_phase();
bool plot_s21_gain();

// Installs the page engine's current object and the touch as the plots' source.
void install_plot_source();

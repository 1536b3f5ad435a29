// page1_smith.h — the main page's Smith chart hooks: the chart object (bitmap1) and its
// invisible geometry panel (panel7), on top of the drawing in analysis/smith_chart.h.
//
//   ROW(bitmap1, ... HOOKS(.onentry = page1_bitmap1_onentry,
//                          .onmousepress = page1_bitmap1_onmousepress))
//   ROW(panel7, ...  HOOKS(.onentry = page1_panel7_onentry))
//
// page1_panel7_onentry (every pass): MD10, MD11 = the panel's screen position (the chart
// centre), MD12 = its width (the unit circle's radius).
// page1_bitmap1_onentry (every pass): MD1..MD4 = the chart's screen rectangle, MD5 counts the
// passes. On the fifth the clean picture is saved into `store` (once per run). From the
// ninth on, after every completed sweep (vna_data_valid) the picture is restored and the
// curve and marker drawn; with "continue" set the next sweep is then requested. A marker
// move (quale != quale_old) redraws the chart by the chart's own flag: it never sets
// vna_data_valid, which only the device task and the scan request write, so a running or
// failed sweep does not look complete and the RLC tab does not start a sweep.
// page1_bitmap1_onmousepress (while pressed): quale = the drawn point nearest the finger
// (the first of equals; 0 with fewer than two points), dove = its cursor in the readout strip.
//
// When the picture cannot be saved (no memory, or a chart rectangle off the canvas) nothing
// is saved and each redraw paints the picture afresh instead of restoring it.
// Main thread only, inside the page engine's passes.
#pragma once

#include <cstddef>
#include <cstdint>

extern int32_t MD1, MD2, MD3, MD4;  // the chart's screen rectangle: x, y, width, height
extern int32_t MD5;                 // entry passes of the chart since program start
extern int32_t MD10, MD11, MD12;    // chart centre x, y and unit-circle radius (panel7)
extern int32_t quale_old;           // the marker index last drawn
extern uint32_t* store;             // the saved chart picture, null until saved
extern bool smith_redraw;           // the chart's own "draw again" flag (marker moved)

constexpr int32_t SMITH_SAVE_PASS = 5;  // the picture has been painted by then
constexpr int32_t SMITH_DRAW_PASS = 9;  // first pass that draws the curve
constexpr int SMITH_STORE_MARGIN = 16;  // the saved buffer is (h + 16) × (w + 16) pixels

// The allocator of `store`; tests replace it to see the fallback.
extern void* (*page1_smith_alloc)(std::size_t bytes);

void page1_bitmap1_onentry();
void page1_bitmap1_onmousepress();
void page1_panel7_onentry();

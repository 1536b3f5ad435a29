// plot_axes.h — the grids and axis labels of the trace plot (autoplot_y2.h), and the number
// arithmetic they rest on. The plot routine calls these; tests call them directly.
//
//   plot_area a{x0, y0, dxh, dyh};
//   float step = plot_table_step(37.0f, 160);                  // 5
//   plot_x_grid g = plot_linear_x_grid(1, 800, 353, 15);       // multa 100, first line 43.7 px in
//   char text[16]; plot_x_label(text, sizeof text, 2000000);   // "2M."
//
// All drawing goes through the canvas primitives (which clip); every loop is bounded.
#pragma once

#include <cstddef>

// The plot area: top-left corner and size in pixels.
struct plot_area {
    int x0, y0, dxh, dyh;
};

// Integer part (towards zero) in double, with NaN as 0 and magnitudes beyond PLOT_VALUE_LIMIT
// held there, so that the result is always a finite number and safe to convert.
constexpr double PLOT_VALUE_LIMIT = 1e30;
double plot_trunc(double v);
// A pixel coordinate held within ±PLOT_PIXEL_LIMIT before it becomes an int; NaN gives the limit.
constexpr double PLOT_PIXEL_LIMIT = 1e6;
int plot_pixel(double v);

// Grid step for the range r from the step table; doubled when dyh <= 139. r <= 0.01 gives 1.
float plot_table_step(float r, int dyh);
// The step made coarse enough for at most PLOT_MAX_GRID_LINES major lines over range r:
// each time there are more, the next power of ten above the step.
float plot_capped_step(float step, double r);
// Minor subdivisions of one step p pixels high: 10, 5, 2 or 1 (none).
int plot_subdivisions(float p);

// The vertical-axis label of value v: "%g" cut to 6 characters (±1e-6 shows as "0"), or the
// compass word of "N".
void plot_y_label(char* out, std::size_t size, float v, bool compass);
// The horizontal-axis label of the integer v: "%ld" with a trailing "000000" shortened to
// "M." and then "000" to "K." (1000 -> "1K."); with giga also "000000000" to "G.".
void plot_x_label(char* out, std::size_t size, long v, bool giga = false);
// A logarithmic-axis label: values above 0.9 as plot_x_label (with G.), smaller ones in
// thousandths with "m" (0.5 -> "500m").
void plot_log_label(char* out, std::size_t size, double v);

// The linear horizontal grid: grid unit multa, first line offs pixels from x0, passo pixels
// per line, num lines, first value mipa. num = 0 when the range gives no grid.
struct plot_x_grid {
    double passo, offs, multa, mipa;
    int num;
};
plot_x_grid plot_linear_x_grid(double minx, double maxx, int dxh, int limit);

// The logarithmic grids (drawn only when the range is positive at both ends and not empty).
// plotlogxX: vertical lines at the multiples of every decade strictly between minx and maxx
// (up to 5 per decade in plots under 200 pixels, else 9), labels placed so they never overlap.
void plotlogxX(const plot_area& a, double minx, double maxx, int color2, int color3, bool labels);
// plotlogyY: lines at min and max, a labelled line at every decade inside the range and
// unlabelled ones at its multiples; rows as the plot computes them (scalay, offy in log10).
void plotlogyY(const plot_area& a, float min, float max, float scalay, float offy, int color2, int color3, bool labels);

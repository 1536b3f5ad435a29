// Grid arithmetic and axis label texts of the trace plot.
#include "analysis/plot_axes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/autoplot_y2.h"

namespace {

struct step_row {
    float above;  // range greater than this
    float step;
};
constexpr step_row STEP_TABLE[] = {
    {1000000, 200000}, {500000, 100000}, {250000, 50000}, {100000, 20000},  {50000, 10000},
    {25000, 5000},     {10000, 2000},    {5000, 1000},    {2500, 500},      {1000, 200},
    {500, 100},        {250, 50},        {100, 20},       {50, 10},         {25, 5},
    {10, 2},           {5, 1},           {2.5f, 0.5f},    {1, 0.2f},        {0.5f, 0.1f},
    {0.25f, 0.05f},    {0.1f, 0.02f},    {0.05f, 0.01f},  {0.025f, 0.005f}, {0.01f, 0.002f},
};
constexpr int SHORT_PLOT = 139;  // plot heights up to this get twice the table step

// Replaces the first occurrence of `from` in s (a buffer of `size`) by `to` (not longer).
void replace_first(char* s, const char* from, const char* to)
{
    char* p = std::strstr(s, from);
    if (p == nullptr) return;
    std::size_t lf = std::strlen(from), lt = std::strlen(to);
    std::memmove(p + lt, p + lf, std::strlen(p + lf) + 1);
    std::memcpy(p, to, lt);
}

void drop_last(char* s)
{
    std::size_t n = std::strlen(s);
    if (n > 0) s[n - 1] = 0;
}

}  // namespace

double plot_trunc(double v)
{
    if (std::isnan(v)) return 0;
    if (v > PLOT_VALUE_LIMIT) v = PLOT_VALUE_LIMIT;
    if (v < -PLOT_VALUE_LIMIT) v = -PLOT_VALUE_LIMIT;
    return std::trunc(v);
}

int plot_pixel(double v)
{
    if (std::isnan(v)) return static_cast<int>(PLOT_PIXEL_LIMIT);
    if (v > PLOT_PIXEL_LIMIT) v = PLOT_PIXEL_LIMIT;
    if (v < -PLOT_PIXEL_LIMIT) v = -PLOT_PIXEL_LIMIT;
    return static_cast<int>(v);
}

float plot_table_step(float r, int dyh)
{
    for (const step_row& row : STEP_TABLE)
        if (r > row.above) return dyh <= SHORT_PLOT ? row.step * 2 : row.step;
    return 1.0f;
}

float plot_capped_step(float step, double r)
{
    if (!(step > 0) || !std::isfinite(step)) return step;
    // The decade is counted as an integer: a float power of ten read back through log10 can
    // land just below itself and would be chosen again. The range is finite (plot_trunc),
    // so this takes at most ~60 passes.
    int e = static_cast<int>(std::floor(std::log10(static_cast<double>(step))));
    while (r / step > PLOT_MAX_GRID_LINES) {
        step = static_cast<float>(std::pow(10.0, ++e));
        if (!std::isfinite(step)) break;
    }
    return step;
}

int plot_subdivisions(float p)
{
    if (p >= 60) return 10;
    if (p >= 30) return 5;
    if (p >= 12) return 2;
    return 1;
}

void plot_y_label(char* out, std::size_t size, float v, bool compass)
{
    if (size == 0) return;
    if (compass) {
        long k = static_cast<long>(plot_trunc(v)) % 6;
        if (k < 0) k += 6;
        std::snprintf(out, size, "%s", k < 5 ? nsow[k] : "");
        return;
    }
    if (std::fabs(v) <= 1e-6f) v = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    text[6] = 0;
    std::snprintf(out, size, "%s", text);
}

void plot_x_label(char* out, std::size_t size, long v, bool giga)
{
    char text[40];
    std::snprintf(text, sizeof text, "%ld&", v);
    if (giga) replace_first(text, "000000000&", "G.&");
    replace_first(text, "000000&", "M.&");
    replace_first(text, "000&", "K.&");
    drop_last(text);
    std::snprintf(out, size, "%s", text);
}

void plot_log_label(char* out, std::size_t size, double v)
{
    if (v > 0.9) {
        plot_x_label(out, size, static_cast<long>(plot_trunc(v)), true);
        return;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%ldmm", static_cast<long>(std::llround(v * 1000)));
    drop_last(text);
    std::snprintf(out, size, "%s", text);
}

plot_x_grid plot_linear_x_grid(double minx, double maxx, int dxh, int limit)
{
    plot_x_grid g{0, 0, 1, 0, 0};
    double dex = maxx - minx;
    if (!std::isfinite(dex) || !(dex > 0) || dxh <= 0) return g;
    if (limit < 15) limit = 15;  // the halving below stops at 15
    double offs = minx;
    g.passo = dxh / dex;
    // Each pass divides the span by 2 and then usually by 5: the grid unit becomes 1, 2, 10,
    // 20, 100 ... times the axis unit.
    while (dex > limit) {
        if (dex > 15) {
            dex /= 2, offs /= 2, g.passo *= 2, g.multa *= 2;
        }
        if (dex > 15) {
            dex /= 5, offs /= 5, g.passo *= 5, g.multa *= 5;
        }
    }
    g.mipa = plot_trunc(minx / g.multa + 1) * g.multa;
    g.offs = (1 - (offs - std::trunc(offs))) * g.passo;
    g.num = static_cast<int>(plot_trunc(dex));
    return g;
}

// The trace plot on a canvas of its own: vertical range and step, grid rows and labels, the
// horizontal grid, the touch readout, the flags, the antialiased segment and the runaway
// cases (huge ranges, non-finite values, tiny objects).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "analysis/autoplot_y2.h"
#include "analysis/plot_axes.h"
#include "analysis/plot_flags.h"
#include "graphics/canvas_fixture.h"
#include "graphics/text_print.h"
#include "tests/analysis/plot_png.h"

namespace {

using canvas_test::test_canvas;

constexpr int W = 1024, H = 600;
constexpr uint32_t GRID = 146, LABEL = 255, TRACE = 252;
constexpr uint32_t GRID_PIXEL = palette_rgb(GRID);
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// The upper S11 panel of the main page at half height: plot area (24, 38) 353 × 160.
const plot_object PANEL{20, 30, 393, 188, 4};
constexpr int X0 = 24, Y0 = 38, DXH = 353, DYH = 160;

uint32_t plot(const std::vector<float>& v, const char* flags = "F", const plot_object& obj = PANEL,
              plot_touch touch = {}, float miny = 0, float maxy = 0, float minx = 1, float maxx = 800)
{
    return AutoPlot_Y2_at(obj, touch, v.data(), static_cast<uint32_t>(v.size()), 3, TRACE, LABEL, GRID, 4, flags, miny,
                          maxy, minx, maxx);
}

// Row of value v in a linear plot area of height dyh over min..max, as the routine computes
// it (in float: 0.2f · 80 rounds to 16 exactly).
int row(double v, double min, double max, int y0 = Y0, int dyh = DYH)
{
    const float scalay = static_cast<float>(dyh) / static_cast<float>(max - min);
    const float offy = static_cast<float>(min) * scalay;
    return static_cast<int>(static_cast<float>(y0 + dyh) + offy - static_cast<float>(v) * scalay);
}

struct region {
    int x, y, w, h;
};
std::vector<uint32_t> snapshot(const test_canvas& c, region r)
{
    std::vector<uint32_t> out;
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) out.push_back(c.at(x, y));
    return out;
}
// A label as the plot prints it: font 7, ink 255, no background, at (x, y).
void print_label(int x, int y, const char* text)
{
    v_locate(x, y);
    v_setfont(PLOT_LABEL_FONT, 1, 1);
    v_color(4, LABEL);
    v_print(text);
}
// The label box of a text placed at (x, y): font 7 glyphs cover the 13 rows above y; 30
// pixels hold four digits and stay clear of the neighbouring labels.
region label_box(int x, int y)
{
    return {x - 1, y - 13, 30, 13};
}
// Whether the canvas shows exactly `text` at (x, y): the box is compared with the same text
// printed alone on a cleared canvas.
::testing::AssertionResult shows_label(test_canvas& c, int x, int y, const char* text, int width = 0)
{
    region r = label_box(x, y);
    if (width > 0) r.w = width;
    std::vector<uint32_t> seen = snapshot(c, r);
    std::vector<uint32_t> saved(c.pixels(), c.pixels() + W * H);
    c.fill(0);
    print_label(x, y, text);
    std::vector<uint32_t> want = snapshot(c, r);
    std::copy(saved.begin(), saved.end(), c.pixels());
    if (seen == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no label \"" << text << "\" at (" << x << ", " << y << ")";
}

class AutoPlot : public ::testing::Test {
protected:
    test_canvas c{W, H};
    void SetUp() override
    {
        autoplot_y2_state.kk = 0;
        autoplot_y2_state.touch_x_old = autoplot_y2_state.touch_y_old = 0;
        autoplot_source = nullptr;
    }
    void TearDown() override { EXPECT_TRUE(c.guards_intact()); }
};

// ---- vertical range and step -------------------------------------------------------------

struct RangeCase {
    const char* name;
    std::vector<float> values;
    int height;  // object height
    float min, max, step;
    int minor;
};

TEST_F(AutoPlot, RangeStepAndSubdivisionsFollowTheTable)
{
    const RangeCase cases[] = {
        {"S11 dB -35.2..-0.3, height 188", {-35.2f, -12.0f, -0.3f}, 188, -36, 1, 5, 2},
        {"range 37 at height 160 doubles the step", {-35.2f, -0.3f}, 160, -36, 1, 10, 5},
        {"standing-wave ratio 1..1000", {1.0f, 3.0f, 1000.0f}, 188, 0, 1001, 200, 5},
        {"start-up trace of a flat 1.0", {1.0f, 1.0f, 1.0f}, 188, 0, 2, 0.2f, 2},
        {"magnitude 0.01..0.9 shows -1..1", {0.01f, 0.9f}, 188, -1, 1, 0.2f, 2},
        {"a range of 0.01 or less keeps step 1", {0.001f, 0.002f}, 188, -1, 1, 0.2f, 2},
    };
    for (const RangeCase& k : cases) {
        SCOPED_TRACE(k.name);
        plot_object obj = PANEL;
        obj.height = k.height;
        plot(k.values, "F", obj);
        EXPECT_FLOAT_EQ(autoplot_y2_state.min, k.min);
        EXPECT_FLOAT_EQ(autoplot_y2_state.max, k.max);
        EXPECT_FLOAT_EQ(autoplot_y2_state.py, k.step);
        EXPECT_EQ(autoplot_y2_state.minor, k.minor);
    }
    EXPECT_FLOAT_EQ(plot_table_step(0.01f, 200), 1.0f);
    EXPECT_FLOAT_EQ(plot_table_step(0.011f, 200), 0.002f);
    EXPECT_FLOAT_EQ(plot_table_step(2e6f, 200), 200000);
    EXPECT_FLOAT_EQ(plot_table_step(2e6f, 139), 400000);
}

TEST_F(AutoPlot, DecibelGridRowsAndLabels)
{
    plot({-35.2f, -0.3f});
    // Major lines at -36, -31 ... -1 and at the top (1), in the grid colour, checked at the
    // left edge (where the trace is near the bottom) or, for -36, at the right edge.
    for (int v = -36; v <= -1; v += 5) {
        int r = row(v, -36, 1);
        int x = v == -36 ? X0 + DXH - 3 : X0 + 3;
        EXPECT_EQ(c.at(x, r), GRID_PIXEL) << "major line " << v << " at row " << r;
        std::string text = std::to_string(v);
        EXPECT_TRUE(shows_label(c, X0 + DXH + 2, r + 8, text.c_str()));
    }
    EXPECT_EQ(c.at(X0 + 200, Y0), GRID_PIXEL) << "line at max";
    // Two subdivisions: a minor line half a step above -36.
    EXPECT_EQ(c.at(X0 + DXH - 3, row(-33.5, -36, 1)), GRID_PIXEL);
    // No line between a minor and a major one.
    EXPECT_EQ(c.at(X0 + DXH - 3, row(-35, -36, 1)), 0u) << "the area stays clear";
}

TEST_F(AutoPlot, FlatStartUpTraceLabelsZeroToOnePointEight)
{
    plot({1.0f, 1.0f});
    const char* labels[] = {"0", "0.2", "0.4", "0.6", "0.8", "1", "1.2", "1.4", "1.6", "1.8"};
    float v = 0;
    for (const char* text : labels) {
        EXPECT_TRUE(shows_label(c, X0 + DXH + 2, row(v, 0, 2) + 8, text));
        v += 0.2f;
    }
    // 2 has only the max line (the float sum overshoots it), no label of its own.
    EXPECT_EQ(c.at(X0 + 3, Y0), GRID_PIXEL);
    std::vector<uint32_t> above = snapshot(c, {X0 + DXH + 2, Y0 - 6, 30, 6});
    EXPECT_EQ(std::count(above.begin(), above.end(), 0u), static_cast<long>(above.size()));
}

TEST_F(AutoPlot, HugeRangesEndWithFewLines)
{
    const float tops[] = {1e12f, 2e12f, 1e20f, 3e38f, INF};
    for (float top : tops) {
        SCOPED_TRACE(top);
        c.fill(0);
        plot({0.0f, top, NaN});
        const auto& s = autoplot_y2_state;
        EXPECT_TRUE(std::isfinite(s.max));
        EXPECT_LE((s.max - s.min) / s.py, PLOT_MAX_GRID_LINES);
        // Grid rows in the left column: the major lines, the max line, the minor lines.
        int lines = 0;
        for (int y = Y0; y <= Y0 + DYH; y++) lines += c.at(X0 + 1, y) == GRID_PIXEL;
        EXPECT_LE(lines, (PLOT_MAX_GRID_LINES + 2) * 10);
    }
    // 1e12: 200 000 per line would be 5 million lines; the step becomes 1e11.
    plot({0.0f, 1e12f});
    EXPECT_FLOAT_EQ(autoplot_y2_state.py, 1e11f);
    // The table's own cases stay as they are up to 50 lines.
    EXPECT_FLOAT_EQ(plot_capped_step(200000, 1e7), 200000);
    EXPECT_FLOAT_EQ(plot_capped_step(200000, 1.2e7), 1e6f);
    EXPECT_FLOAT_EQ(plot_capped_step(0.5f, 1e3), 100);
}

TEST_F(AutoPlot, GridStepFlagRoundsTheLowerLimit)
{
    plot({-35.2f, -0.3f}, "FH5");
    EXPECT_FLOAT_EQ(autoplot_y2_state.py, 5);
    EXPECT_FLOAT_EQ(autoplot_y2_state.min, -40);  // unit 10: (-36 - 10) / 10 -> -4 -> -40
    plot({0.5f, 7.5f}, "FH0.5");
    EXPECT_FLOAT_EQ(autoplot_y2_state.py, 0.5f);
    EXPECT_FLOAT_EQ(autoplot_y2_state.min, -2);  // unit 1: trunc((-1 - 1) / 1) · 1
    // A tiny step on a wide range is capped like a table step.
    plot({0.0f, 1000.0f}, "FH0.001");
    EXPECT_LE((autoplot_y2_state.max - autoplot_y2_state.min) / autoplot_y2_state.py, PLOT_MAX_GRID_LINES);
}

TEST_F(AutoPlot, Db20OfZeroIsMinus100)
{
    plot({0.0f, 0.0f}, "Fdb20");
    EXPECT_FLOAT_EQ(autoplot_y2_state.min, -101);
    EXPECT_FLOAT_EQ(autoplot_y2_state.max, -99);
    EXPECT_EQ(autoplot_y2_state.ynew, row(-100, -101, -99));
    plot({0.001f, 0.001f}, "Fdb10");
    EXPECT_FLOAT_EQ(autoplot_y2_state.min, -31);
}

// ---- horizontal grid ---------------------------------------------------------------------

TEST_F(AutoPlot, FrequencyAxisOneTo800MHz)
{
    plot_x_grid g = plot_linear_x_grid(1, 800, DXH, 15);
    EXPECT_DOUBLE_EQ(g.multa, 100);
    EXPECT_DOUBLE_EQ(g.mipa, 100);
    EXPECT_EQ(g.num, 7);
    EXPECT_NEAR(g.offs, 43.7, 0.05);

    plot({-10.0f, -10.0f});
    for (int k = 0; k < 7; k++) {
        int x = static_cast<int>(X0 + g.offs + g.passo * k);
        EXPECT_EQ(c.at(x, Y0 + 2), GRID_PIXEL) << "line " << k;
        std::string text = std::to_string(100 * (k + 1));
        EXPECT_TRUE(shows_label(c, x - 8, Y0 + DYH + 18, text.c_str()));
    }
    EXPECT_EQ(c.at(X0 + 43, Y0 + 2), GRID_PIXEL);  // the first line, 43.7 pixels in
    EXPECT_EQ(c.at(X0, Y0 + 2), GRID_PIXEL);       // borders
    EXPECT_EQ(c.at(X0 + DXH, Y0 + DYH - 1), GRID_PIXEL);
}

TEST(PlotAxes, LabelTexts)
{
    struct {
        long v;
        bool giga;
        const char* text;
    } xs[] = {{100, false, "100"},    {1000, false, "1K."}, {2000000, false, "2M."},   {2500, false, "2500"},
              {-3000, false, "-3K."}, {0, false, "0"},      {1000000000, true, "1G."}, {1000000000, false, "1000M."}};
    char buf[32];
    for (const auto& k : xs) {
        plot_x_label(buf, sizeof buf, k.v, k.giga);
        EXPECT_STREQ(buf, k.text) << k.v;
    }
    plot_log_label(buf, sizeof buf, 0.5);
    EXPECT_STREQ(buf, "500m");
    plot_log_label(buf, sizeof buf, 2e6);
    EXPECT_STREQ(buf, "2M.");
    plot_y_label(buf, sizeof buf, 5e-7f, false);
    EXPECT_STREQ(buf, "0");
    plot_y_label(buf, sizeof buf, 1.2345678e-3f, false);
    EXPECT_STREQ(buf, "0.0012");  // "%g" cut to 6 characters
    plot_y_label(buf, sizeof buf, 2, true);
    EXPECT_STREQ(buf, "Sud");
    plot_y_label(buf, sizeof buf, 5, true);
    EXPECT_STREQ(buf, "");
    plot_y_label(buf, sizeof buf, -1, true);
    EXPECT_STREQ(buf, "");  // -1 modulo 6 is 5
    plot_y_label(buf, sizeof buf, -3, true);
    EXPECT_STREQ(buf, "West");
}

TEST(PlotAxes, EmptyOrBrokenHorizontalRangesGiveNoGrid)
{
    EXPECT_EQ(plot_linear_x_grid(5, 5, 353, 15).num, 0);
    EXPECT_EQ(plot_linear_x_grid(800, 1, 353, 15).num, 0);
    EXPECT_EQ(plot_linear_x_grid(0, INF, 353, 15).num, 0);
    EXPECT_EQ(plot_linear_x_grid(NaN, 1, 353, 15).num, 0);
    plot_x_grid g = plot_linear_x_grid(-1e30, 1e30, 353, 15);
    EXPECT_GT(g.num, 0);
    EXPECT_LE(g.num, 15);
}

TEST_F(AutoPlot, TimeAxisCountsHoursBack)
{
    hh = 3;
    plot({1.0f, 2.0f}, "Fd", PANEL, {}, 0, 0, 0, 24);
    plot_x_grid g = plot_linear_x_grid(0, 24, DXH, 30);
    ASSERT_EQ(g.num, 24);
    const char* first[] = {"3", "2", "1", "24", "23"};  // (3 - g) mod 24, 0 and below + 24
    for (int k = 0; k < 5; k++)
        EXPECT_TRUE(shows_label(c, static_cast<int>(X0 + g.offs + g.passo * k) - 8, Y0 + DYH + 18, first[k], 14));
    hh = 0;
}

// ---- touch readout -----------------------------------------------------------------------

TEST_F(AutoPlot, TouchReadoutIndexes)
{
    std::vector<float> v(401);
    for (int i = 0; i < 401; i++) v[i] = static_cast<float>(i);
    struct {
        const char* name;
        int x, y;
        uint32_t index;
    } touches[] = {
        {"left of the plot area", PANEL.x + 2, PANEL.y + 50, 0},
        {"beyond the plot's right end", PANEL.x + PANEL.width - 2, PANEL.y + 50, 400},
        {"middle of the plot", X0 + DXH / 2, PANEL.y + 50, 401 * (DXH / 2) / DXH},
    };
    for (const auto& t : touches) {
        SCOPED_TRACE(t.name);
        c.fill(0);
        EXPECT_EQ(plot(v, "F", PANEL, {true, t.x, t.y}), t.index);
        EXPECT_EQ(c.at(t.x, PANEL.y + 3), palette_rgb(TRACE)) << "cursor line";
        EXPECT_EQ(c.at(t.x, PANEL.y + PANEL.height - 2), palette_rgb(TRACE));
    }
    // Released: the remembered position still selects.
    EXPECT_EQ(plot(v, "F", PANEL, {false, 0, 0}), 401u * (DXH / 2) / DXH);
}

TEST_F(AutoPlot, TouchOutsideEveryPlotSelectsNothing)
{
    const plot_object second{20, 230, 393, 188, 4};
    std::vector<float> v{1, 2, 3};
    plot_touch outside{true, 600, 100};
    c.fill(0);
    EXPECT_EQ(plot(v, "F", PANEL, outside), 0u);
    EXPECT_EQ(plot(v, "F", second, {}), 0u);
    EXPECT_EQ(c.at(600, 100), 0u) << "no cursor";
    // On the edge is not inside.
    EXPECT_EQ(plot(v, "F", PANEL, {true, PANEL.x, PANEL.y + 10}), 0u);
    EXPECT_EQ(c.at(PANEL.x, PANEL.y + 3), 0u);
    // Touching the second plot selects there and not in the first.
    EXPECT_EQ(plot(v, "F", second, {true, PANEL.x + PANEL.width - 2, 300}), 2u);
    EXPECT_EQ(plot(v, "F", PANEL, {}), 0u);
}

TEST_F(AutoPlot, TouchReadoutPrintsTheValueWithoutDecibels)
{
    std::vector<float> v{100, 100};
    const region box{X0 + DXH / 2 - 1, PANEL.y + 8, 60, 28};
    plot(v, "Fdb20", PANEL, {true, PANEL.x + 2, PANEL.y + 50});
    std::vector<uint32_t> seen = snapshot(c, box);
    // "%g" of the raw value, in font 10 at (x0 + dxh / 2, y + 34), ink 252.
    c.fill(0);
    v_locate(X0 + DXH / 2, PANEL.y + 34);
    v_setfont(PLOT_READOUT_FONT, 1, 1);
    v_color(0, TRACE);
    v_print("100");
    std::vector<uint32_t> want = snapshot(c, box);
    int ink = 0;
    for (std::size_t k = 0; k < want.size(); k++)
        if (want[k] != 0) {
            ink++;
            EXPECT_EQ(seen[k], want[k]) << "pixel " << k % box.w << ", " << k / box.w << " of the readout";
        }
    EXPECT_GT(ink, 20);
}

TEST_F(AutoPlot, OverlayCountsTracesForTheReadoutLine)
{
    std::vector<float> v{1, 2};
    plot(v, "F+");
    plot(v, "F+");
    EXPECT_EQ(autoplot_y2_state.kk, 2);
    plot(v, "F");
    EXPECT_EQ(autoplot_y2_state.kk, 2) << "only overlays change it";
    plot(v, "F++");
    EXPECT_EQ(autoplot_y2_state.kk, 0);
    // An overlay leaves the object's background and the grid alone.
    c.fill(0x123456);
    plot_object filled = PANEL;
    filled.rgb_color = 3;
    plot(v, "F+", filled);
    EXPECT_EQ(c.at(PANEL.x + 1, PANEL.y + 1), 0x123456u);
    EXPECT_EQ(c.at(X0 + 100, Y0), 0x123456u) << "no max line";
    EXPECT_EQ(c.at(X0, Y0 + 5), GRID_PIXEL) << "the borders are drawn";
    plot(v, "F", filled);
    EXPECT_EQ(c.at(PANEL.x + 1, PANEL.y + 1), palette_rgb(3));
}

// ---- trace -------------------------------------------------------------------------------

TEST_F(AutoPlot, OnePointOrNoneDrawsNoTrace)
{
    plot({5.0f});
    EXPECT_FLOAT_EQ(autoplot_y2_state.scalax, 0);
    for (int y = Y0 + 1; y < Y0 + DYH; y++)
        for (int x = X0 + 1; x < X0 + DXH; x++) {
            uint32_t p = c.at(x, y);
            ASSERT_TRUE(p == 0 || p == GRID_PIXEL) << x << "," << y;
        }
    EXPECT_EQ(plot({5.0f}, "F", PANEL, {true, X0 + 100, Y0 + 10}), 0u);
    EXPECT_EQ(plot({}, "F", PANEL, {true, X0 + 100, Y0 + 10}), 0u);
    EXPECT_EQ(AutoPlot_Y2_at(PANEL, {}, nullptr, 10, 3, 252, 255, 146, 4, "F", 0, 0, 1, 800), 0u);
}

TEST_F(AutoPlot, TraceSegmentsJoinPointsAcrossTheWidth)
{
    std::vector<float> v{0.5f, 0.5f, 0.5f};  // range -1..1, value 0.5 at a quarter from the top
    plot(v, "F");
    const int r = row(0.5, -1, 1);
    EXPECT_EQ(autoplot_y2_state.sx, static_cast<int>(DXH / 2.0f - 1));
    // Integer row: the top pixel is (255 · colour) / 256, the two below it full colour.
    EXPECT_EQ(c.at(X0 + 10, r), 0xDFDF00u);
    EXPECT_EQ(c.at(X0 + 10, r + 1), 0xE0E000u);
    EXPECT_EQ(c.at(X0 + 10, r + 2), 0xE0E000u);
    EXPECT_EQ(c.at(X0 + DXH - 2, r + 1), 0xE0E000u);
    // Thickness 0: a plain line of two rows in the palette colour.
    c.fill(0);
    AutoPlot_Y2_at(PANEL, {}, v.data(), 3, 0, TRACE, LABEL, GRID, 4, "F", 0, 0, 1, 800);
    EXPECT_EQ(c.at(X0 + 10, r), palette_rgb(TRACE));
    EXPECT_EQ(c.at(X0 + 10, r + 1), palette_rgb(TRACE));
    EXPECT_NE(c.at(X0 + 10, r + 2), palette_rgb(TRACE));
}

TEST_F(AutoPlot, OutOfRangeClampWrapAndGaps)
{
    // Range 0..10 given (widened to -1..11); 15 is above the plot.
    struct {
        const char* flags;
        int fuori;
        int row_of_last;
    } cases[] = {
        {"F", 1, Y0},
        {"Fx", 0, Y0},
        {"Fy", 0, row(15, -1, 11) + DYH},
        {"Fang", 0, row(15, -1, 11) + DYH},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.flags);
        plot({5.0f, 15.0f}, k.flags, PANEL, {}, 0, 10);
        EXPECT_EQ(autoplot_y2_state.fuori, k.fuori);
        EXPECT_EQ(autoplot_y2_state.ynew, k.row_of_last);
    }
    // Below the plot, wrapping subtracts the height.
    plot({5.0f, -3.0f}, "Fy", PANEL, {}, 0, 10);
    EXPECT_EQ(autoplot_y2_state.ynew, row(-3, -1, 11) - DYH);
    // Far outside wraps into the area in one step.
    plot({5.0f, 1e30f}, "Fy", PANEL, {}, 0, 10);
    EXPECT_GE(autoplot_y2_state.ynew, Y0);
    EXPECT_LE(autoplot_y2_state.ynew, Y0 + DYH);
    // A NaN leaves a gap: neither of its segments is drawn.
    c.fill(0);
    plot({0.0f, NaN, 0.0f}, "F", PANEL, {}, -10, 10);
    for (int x = X0 + 1; x < X0 + DXH; x++) ASSERT_NE(c.at(x, row(0, -11, 11) + 1), 0xE0E000u) << x;
}

TEST_F(AutoPlot, PointsModeDrawsDashes)
{
    plot({-5.0f, 5.0f}, "FP", PANEL, {}, -10, 10);
    const int r = row(5, -11, 11);
    // A horizontal dash at the second value's row over the whole segment; nothing in between.
    EXPECT_EQ(c.at(X0 + 5, r + 1), 0xE0E000u);
    EXPECT_EQ(c.at(X0 + DXH - 5, r + 1), 0xE0E000u);
    EXPECT_NE(c.at(X0 + DXH / 2, row(0, -11, 11)), 0xE0E000u);
}

TEST_F(AutoPlot, ZeroLineAndMinorTickStyles)
{
    plot_object obj = PANEL;
    obj.rgb_color = 0;  // black: the zero line is its complement, white
    plot({-5.0f, 5.0f}, "FZ", obj);
    const int r0 = static_cast<int>(Y0 + DYH + autoplot_y2_state.offy);
    EXPECT_EQ(c.at(X0 + 2, r0), 0xFFFFFFu);
    EXPECT_EQ(c.at(X0 + DXH - 1, r0), 0xFFFFFFu);

    // "S": minor lines only as 8-pixel ticks at both sides; "SS": one tick in the middle.
    plot({-35.2f, -0.3f}, "FS");
    const int minor_row = row(-33.5, -36, 1);
    EXPECT_EQ(c.at(X0 + 8, minor_row), GRID_PIXEL);
    EXPECT_EQ(c.at(X0 + DXH / 2 + 10, minor_row), 0u);
    EXPECT_EQ(c.at(X0 + DXH - 8, minor_row), GRID_PIXEL);
    c.fill(0);
    plot({-35.2f, -0.3f}, "FSS");
    EXPECT_EQ(c.at(X0 - 6 + DXH / 2, minor_row), GRID_PIXEL);
    EXPECT_EQ(c.at(X0 + 4 + DXH / 2, minor_row), GRID_PIXEL);
    EXPECT_EQ(c.at(X0 + 8, minor_row), 0u);
}

TEST_F(AutoPlot, LabelSwitchesResizeTheArea)
{
    plot({1.0f, 1.0f}, "F-X-Y");
    // Plot area 375 × 172: the right border moves out 22 pixels, the bottom line 12.
    EXPECT_EQ(c.at(X0 + DXH + 22, Y0 + 5), GRID_PIXEL);
    EXPECT_EQ(c.at(X0 + 10, Y0 + DYH + 12), GRID_PIXEL);
    // No labels right of the area or below it.
    for (int y = Y0; y < PANEL.y + PANEL.height; y++)
        for (int x = X0 + DXH + 23; x < PANEL.x + PANEL.width; x++) ASSERT_EQ(c.at(x, y), 0u);
    for (int y = Y0 + DYH + 13; y < PANEL.y + PANEL.height; y++)
        for (int x = PANEL.x; x < PANEL.x + PANEL.width; x++) ASSERT_EQ(c.at(x, y), 0u);
}

TEST_F(AutoPlot, CompassLabels)
{
    plot({0.0f, 0.0f}, "FNH1", PANEL, {}, 0, 4);
    // Range -1 .. 5, step 1 with unit 1 -> min -2; labels by value modulo 6.
    EXPECT_TRUE(shows_label(c, X0 + DXH + 2, row(2, -2, 5) + 8, "Sud"));
    EXPECT_TRUE(shows_label(c, X0 + DXH + 2, row(3, -2, 5) + 8, "West"));
}

TEST_F(AutoPlot, LogarithmicAxes)
{
    // LY: 1 .. 1000, decade lines at 10 and 100 with labels, multiples unlabelled.
    plot({1.0f, 1000.0f}, "FLY");
    const double per = DYH / 3.0;
    auto lrow = [&](double v) { return static_cast<int>(Y0 + DYH - std::log10(v) * per); };
    EXPECT_EQ(c.at(X0 + DXH - 3, lrow(10)), GRID_PIXEL);
    EXPECT_TRUE(shows_label(c, X0 + DXH + 2, lrow(10) + 8, "10"));
    EXPECT_TRUE(shows_label(c, X0 + DXH + 2, lrow(100) + 8, "100"));
    EXPECT_EQ(c.at(X0 + DXH - 3, lrow(50)), GRID_PIXEL);
    EXPECT_FLOAT_EQ(autoplot_y2_state.min, 1) << "no widening";
    // Not positive at both ends: linear.
    plot({0.0f, 1000.0f}, "FLY");
    EXPECT_FLOAT_EQ(autoplot_y2_state.min, -1);

    // LX: 1 .. 1000 MHz, lines at the multiples, labels never overlapping.
    c.fill(0);
    plot({1.0f, 2.0f}, "FLX", PANEL, {}, 0, 0, 1, 1000);
    const double ppd = DXH / 3.0;
    auto lx = [&](double v) { return static_cast<int>(X0 + std::log10(v) * ppd); };
    for (double v : {2.0, 5.0, 10.0, 100.0, 900.0}) EXPECT_EQ(c.at(lx(v), Y0 + 2), GRID_PIXEL) << v;
    EXPECT_TRUE(shows_label(c, lx(10) - 8, Y0 + DYH + 18, "10"));
    EXPECT_TRUE(shows_label(c, lx(100) - 8, Y0 + DYH + 18, "100"));
    // The touch readout follows the logarithmic axis: the middle pixel is about 31.6 MHz.
    std::vector<float> v(1000);
    EXPECT_NEAR(static_cast<double>(plot(v, "FLX", PANEL, {true, X0 + DXH / 2, Y0 + 10}, 0, 0, 1, 1000)), 31, 2);
}

TEST_F(AutoPlot, ElementTypes)
{
    const int8_t b[] = {-5, 5};
    const uint8_t ub[] = {250, 10};
    const int16_t w[] = {-300, 300};
    const uint16_t uw[] = {60000, 10};
    const int32_t d[] = {-70000, 70000};
    const uint32_t ud[] = {4000000000u, 10};
    struct {
        const char* flags;
        const void* data;
        float max;
    } cases[] = {{"B", b, 6},    {"UB", ub, 251}, {"W", w, 301},       {"UW", uw, 60001},
                 {"", d, 70001}, {"D", d, 70001}, {"UD", ud, 4e9f + 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.flags);
        AutoPlot_Y2_at(PANEL, {}, k.data, 2, 3, 252, 255, 146, 4, k.flags, 0, 0, 1, 800);
        EXPECT_FLOAT_EQ(autoplot_y2_state.max, k.max);
    }
}

TEST(PlotFlags, LongerFlagsKeepTheirLetters)
{
    plot_flags f = plot_parse_flags("Fdb20");
    EXPECT_EQ(f.type, PLOT_F);
    EXPECT_EQ(f.db, 20);
    EXPECT_EQ(f.time_axis, 0) << "the d of db20 is no time axis";
    f = plot_parse_flags("UB");
    EXPECT_EQ(f.type, PLOT_UB);
    f = plot_parse_flags("++SS-XLY");
    EXPECT_TRUE(f.overlay && f.overlay_reset);
    EXPECT_EQ(f.minor, PLOT_MINOR_MIDDLE);
    EXPECT_TRUE(f.no_xlabels);
    EXPECT_FALSE(f.no_ylabels);
    EXPECT_TRUE(f.logy);
    EXPECT_FALSE(f.logx);
    EXPECT_FALSE(f.wrap) << "Y of LY";
    f = plot_parse_flags("H2.5xPZNw");
    EXPECT_FLOAT_EQ(f.step, 2.5f);
    EXPECT_TRUE(f.clamp && f.points && f.zero_line && f.compass);
    EXPECT_EQ(f.time_axis, 'w');
    EXPECT_EQ(plot_parse_flags("H").step, 0);
    EXPECT_EQ(plot_parse_flags("H0").step, 0);
    EXPECT_EQ(plot_parse_flags("ang").angle, true);
    EXPECT_EQ(plot_parse_flags(nullptr).type, PLOT_D);
    EXPECT_EQ(plot_parse_flags("S").minor, PLOT_MINOR_SIDES);
}

TEST_F(AutoPlot, TinyObjectsAndTheSourceHook)
{
    // Smaller than the margins: only the clear, no division by a zero-size area.
    plot_object tiny{10, 10, 30, 20, 3};
    EXPECT_EQ(plot({1.0f, 2.0f}, "F", tiny, {true, 15, 15}), 0u);
    EXPECT_EQ(c.at(12, 12), palette_rgb(3));
    // Without a source the engine form draws nothing.
    c.fill(0);
    float v[] = {1, 2};
    EXPECT_EQ(AutoPlot_Y2(v, 2, 3, 252, 255, 146, 4, "F", 0, 0, 1, 800), 0u);
    EXPECT_TRUE(c.touched().empty());
    autoplot_source = [](plot_object* o, plot_touch* t) {
        *o = PANEL;
        *t = {true, X0 + DXH - 1, PANEL.y + 40};
        return true;
    };
    EXPECT_EQ(AutoPlot_Y2(v, 2, 3, 252, 255, 146, 4, "F", 0, 0, 1, 800), 1u);
    EXPECT_EQ(c.at(X0, Y0 + 5), GRID_PIXEL);
    autoplot_source = nullptr;
}

// ---- the antialiased segment -------------------------------------------------------------

TEST_F(AutoPlot, TorgbXIsTheCoarseMapping)
{
    EXPECT_EQ(torgbX(4), 0x002000) << "transparent blends towards a very dark green";
    EXPECT_EQ(torgbX(252), 0xE0E000);
    EXPECT_EQ(torgbX(255), 0xE0E0C0);
    EXPECT_EQ(torgbX(224), 0xE00000);
    EXPECT_EQ(torgbX(0x12345600), 0x123456);
    EXPECT_EQ(torgbX(static_cast<int>(0xFF800000u)), 0xFF8000) << "direct red above 127";
    for (int c8 = 0; c8 < 256; c8++) ASSERT_EQ(torgbX(c8), ToRGB(c8)) << c8;
}

TEST_F(AutoPlot, AntialiasedSegmentPixels)
{
    // x-major at an integer row: top blended 255/256 towards the colour, n - 1 rows solid,
    // the row y + n 255/256 of the background; columns x0 .. x0 + dx.
    v_linec_antialiasX(10, 20, 5, 0, 252, 4, 3);
    for (int x = 10; x <= 15; x++) {
        EXPECT_EQ(c.at(x, 20), 0xDFDF00u) << x;
        EXPECT_EQ(c.at(x, 21), 0xE0E000u);
        EXPECT_EQ(c.at(x, 22), 0xE0E000u);
        EXPECT_EQ(c.at(x, 23), 0x001F00u);
    }
    EXPECT_EQ(c.at(16, 21), 0u);
    EXPECT_EQ(c.at(9, 21), 0u);
    // Half-way rows blend both edge pixels about evenly.
    c.fill(0);
    v_linec_antialiasX(10, 20.5f, 5, 0, 224, 0, 2);
    EXPECT_EQ(c.at(10, 20), 0x6F0000u);  // (127.5 · 0 + 127.5 · 224) / 256 = 111
    EXPECT_EQ(c.at(10, 22), 0x6F0000u);
    EXPECT_EQ(c.at(10, 21), 0xE00000u);
    // Reversed, the same pixels.
    std::vector<uint32_t> forward(c.pixels(), c.pixels() + W * H);
    c.fill(0);
    v_linec_antialiasX(15, 20.5f, -5, 0, 224, 0, 2);
    EXPECT_TRUE(std::equal(forward.begin(), forward.end(), c.pixels()));
    // y-major, down and up: columns x .. x + n across rows y .. y + dy.
    c.fill(0);
    v_linec_antialiasX(30, 40, 0, 6, 224, 0, 2);
    for (int y = 40; y <= 46; y++) EXPECT_EQ(c.at(31, y), 0xE00000u) << y;
    EXPECT_EQ(c.at(31, 47), 0u);
    c.fill(0);
    v_linec_antialiasX(30, 46, 0, -6, 224, 0, 2);
    for (int y = 40; y <= 46; y++) EXPECT_EQ(c.at(31, y), 0xE00000u) << y;
    EXPECT_EQ(c.at(31, 39), 0u);
}

TEST_F(AutoPlot, AntialiasedSegmentOffTheCanvasCostsNothing)
{
    v_linec_antialiasX(-1e9f, 10, 2e9f, 0, 252, 4, 3);
    EXPECT_EQ(c.at(0, 11), 0xE0E000u);
    EXPECT_EQ(c.at(W - 1, 11), 0xE0E000u);
    v_linec_antialiasX(10, 1e9f, 0, -2e9f, 252, 4, 3);
    EXPECT_EQ(c.at(11, 0), 0xE0E000u);
    v_linec_antialiasX(NaN, 10, 5, 5, 252, 4, 3);
    v_linec_antialiasX(10, 10, INF, 5, 252, 4, 3);
}

// A plot as the main page shows it, written as a PNG when QUESMAR_PLOT_PNG names a file.
TEST_F(AutoPlot, RendersAMainPageTrace)
{
    c.fill(0x005E2F);
    std::vector<float> ros(401);
    for (int i = 0; i < 401; i++) {
        double f = 1 + i * 799.0 / 400;
        ros[i] =
            static_cast<float>(1.0 + 8.0 * std::fabs(std::sin(f / 120.0)) + 40.0 / (1 + std::pow((f - 433) / 6, 2)));
    }
    plot_object obj{20, 30, 393, 399, 4};
    uint32_t idx = plot(ros, "F", obj, {true, 200, 200});
    EXPECT_GT(idx, 0u);
    if (const char* out = std::getenv("QUESMAR_PLOT_PNG")) {
        EXPECT_TRUE(plot_png::write(out, c.pixels(), W, H, 0, 0, 440, 440));
    }
}

}  // namespace

namespace {

// Every flag once, side by side, written as a PNG when QUESMAR_PLOT_GALLERY names a file.
TEST_F(AutoPlot, RendersTheFlagGallery)
{
    c.fill(0x005E2F);
    std::vector<float> wave(201), angle(201), decades(201), db(201);
    for (int i = 0; i < 201; i++) {
        wave[i] = static_cast<float>(3 * std::sin(i / 20.0) + 0.5 * std::sin(i / 3.0));
        angle[i] = static_cast<float>(std::fmod(i * 7.0 + 180, 360) - 180);
        decades[i] = static_cast<float>(std::pow(10.0, i / 50.0));
        db[i] = static_cast<float>(std::fabs(std::sin(i / 30.0)));
    }
    struct {
        const char* flags;
        const std::vector<float>* v;
        float miny, maxy, minx, maxx;
    } plots[] = {
        {"F", &wave, 0, 0, 1, 800},      {"FZS", &wave, 0, 0, -50, 50}, {"FangSS", &angle, 0, 0, 0, 24},
        {"FLY", &decades, 0, 0, 1, 800}, {"FLX", &wave, 0, 0, 1, 1000}, {"Fdb20x", &db, -40, 0, 0.5f, 3000},
        {"FNH1P", &wave, 0, 0, 0, 24},   {"Fd-Y", &wave, 0, 0, 0, 24},  {"FyH1", &wave, -2, 2, 1, 800},
    };
    hh = 14;
    int k = 0;
    for (const auto& p : plots) {
        plot_object obj{4 + (k % 3) * 340, 4 + (k / 3) * 198, 332, 190, 4};
        AutoPlot_Y2_at(obj, {}, p.v->data(), static_cast<uint32_t>(p.v->size()), 2, TRACE, LABEL, GRID, 4, p.flags,
                       p.miny, p.maxy, p.minx, p.maxx);
        v_locate(obj.x + 8, obj.y + 20);
        v_setfont(PLOT_LABEL_FONT, 1, 1);
        v_color(4, 224);
        v_print(p.flags);
        k++;
    }
    hh = 0;
    if (const char* out = std::getenv("QUESMAR_PLOT_GALLERY")) {
        EXPECT_TRUE(plot_png::write(out, c.pixels(), W, H, 0, 0, W, H));
    }
}

}  // namespace

namespace {

// The trace as the main page draws it (upper S11 panel at half height, standing-wave ratio
// of an antenna-like sweep, a touch in it) against a saved picture of it. Regenerate after
// an intended change of the drawing with
//   QUESMAR_REGENERATE_GOLDEN=1 ctest --test-dir build -R AutoPlot.MatchesTheGoldenMainPageTrace
// and look at tests/analysis/golden/autoplot_main_page.png before committing it.
TEST_F(AutoPlot, MatchesTheGoldenMainPageTrace)
{
    c.fill(0x005E2F);
    std::vector<float> ros(401);
    for (int i = 0; i < 401; i++) {
        double f = 1 + i * 799.0 / 400;
        ros[i] =
            static_cast<float>(1.2 + 6.0 * std::fabs(std::sin(f / 150.0)) + 20.0 / (1 + std::pow((f - 433) / 9, 2)));
    }
    const plot_object obj{10, 10, 393, 188, 4};
    AutoPlot_Y2_at(obj, {true, 200, 100}, ros.data(), 401, 3, 252, 255, 146, 0x005E2F00, "F", 0, 0, 1, 800);
    const std::string path = std::string(GOLDEN_DIR) + "/autoplot_main_page.png";
    const int gw = obj.width + 20, gh = obj.height + 20;
    if (std::getenv("QUESMAR_REGENERATE_GOLDEN")) {
        ASSERT_TRUE(plot_png::write(path.c_str(), c.pixels(), W, H, 0, 0, gw, gh));
        return;
    }
    std::vector<uint32_t> golden;
    int w = 0, h = 0;
    ASSERT_TRUE(plot_png::read(path.c_str(), golden, w, h)) << path;
    ASSERT_EQ(w, gw);
    ASSERT_EQ(h, gh);
    int differing = 0;
    for (int y = 0; y < gh; y++)
        for (int x = 0; x < gw; x++)
            if (c.at(x, y) != golden[static_cast<std::size_t>(y) * gw + x] && differing++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << c.at(x, y) << ", golden "
                              << golden[static_cast<std::size_t>(y) * gw + x];
    EXPECT_EQ(differing, 0);
}

}  // namespace

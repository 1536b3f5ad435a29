// The Smith chart's curve and marker on a canvas of its own: the point mapping, the start
// square and the marker cross, clipping to the chart, the press search, and sweeps of one or
// too many points. Also renders the chart with simulated devices for looking at it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "analysis/smith_chart.h"
#include "graphics/canvas_fixture.h"
#include "sim/sim_devices.h"
#include "tests/analysis/plot_png.h"
#include "tests/analysis/sweep_builder.h"

namespace {

using canvas_test::test_canvas;

constexpr int W = 1024, H = 600;
// The chart where the main page has it: picture at (25, 80), centre (223, 277).
constexpr int PIC_X = 25, PIC_Y = 80;
constexpr int XC = PIC_X + SMITH_CENTRE_X, YC = PIC_Y + SMITH_CENTRE_Y, R = SMITH_RADIUS;
constexpr uint32_t BACKGROUND = 0x101010;
constexpr uint32_t CURVE = 0xE0E000;   // 252 by the coarse mapping of the antialiased line
constexpr uint32_t START = 0xFCFC00;   // 252 through the palette
constexpr uint32_t MARKER = 0xE00000;  // 224 by the coarse mapping
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

class SmithChart : public ::testing::Test {
protected:
    test_canvas c{W, H, BACKGROUND};
    void SetUp() override
    {
        reset_analysis_state();
        std::fill(std::begin(px), std::end(px), 0);
        std::fill(std::begin(py), std::end(py), 0);
        vna_data_valid = 1;
    }
    void TearDown() override
    {
        EXPECT_TRUE(c.guards_intact());
        vna_data_valid = 0;
        vna_acquired = 0;
    }
    // A sweep of the given reflection coefficients, all acquired.
    void sweep(const std::vector<std::complex<float>>& g)
    {
        vna_points = static_cast<uint16_t>(g.size());
        vna_acquired = static_cast<int>(g.size());
        for (std::size_t i = 0; i < g.size(); i++) vna_s11_re[i] = g[i].real(), vna_s11_im[i] = g[i].imag();
    }
    void draw() { draw_s11_smith(XC, YC, R); }
    // No pixel outside the chart picture changed.
    ::testing::AssertionResult only_inside_picture()
    {
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                bool inside = x >= PIC_X && x < PIC_X + SMITH_SIZE && y >= PIC_Y && y < PIC_Y + SMITH_SIZE;
                if (!inside && c.at(x, y) != BACKGROUND)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") outside the chart";
            }
        return ::testing::AssertionSuccess();
    }
};

TEST(SmithMap, UnitCircleAndCentre)
{
    struct {
        const char* name;
        float re, im;
        int x, y;
    } cases[] = {
        {"matched load", 0, 0, XC, YC},
        {"open", 1, 0, XC + 191, YC},
        {"short", -1, 0, XC - 191, YC},
        {"+j", 0, 1, XC, YC - 191},
        {"-j", 0, -1, XC, YC + 191},
        {"truncation towards zero", 0.5f, -0.5f, XC + 95, YC + 95},
        {"negative truncation", -0.5f, 0.5f, XC - 95, YC - 95},
    };
    for (const auto& k : cases) {
        smith_point p = smith_map(k.re, k.im, XC, YC, R);
        EXPECT_TRUE(p.valid) << k.name;
        EXPECT_EQ(p.x, k.x) << k.name;
        EXPECT_EQ(p.y, k.y) << k.name;
    }
    // Products that cannot become an int have no position.
    for (float bad : {NaN, 1e30f, -1e30f, std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(smith_map(bad, 0, XC, YC, R).valid) << bad;
        EXPECT_FALSE(smith_map(0, bad, XC, YC, R).valid) << bad;
    }
    EXPECT_TRUE(smith_map(500, 0, XC, YC, R).valid) << "far but representable";
    smith_rect pic = smith_picture_around(XC, YC);
    EXPECT_EQ(pic.x, PIC_X);
    EXPECT_EQ(pic.y, PIC_Y);
    EXPECT_EQ(pic.w, 400);
}

TEST_F(SmithChart, MatchedLoadIsOnlyTheStartSquare)
{
    sweep(std::vector<std::complex<float>>(11, {0, 0}));
    quale = -1;  // no marker
    draw();
    auto changed = c.touched(BACKGROUND);
    ASSERT_EQ(changed.size(), 25u);
    for (int y = YC - 2; y <= YC + 2; y++)
        for (int x = XC - 2; x <= XC + 2; x++) EXPECT_EQ(c.at(x, y), START) << x << "," << y;
}

TEST_F(SmithChart, CurveStartSquareAndMarkerCross)
{
    // Along the real axis from the centre to 0.5 in 11 points, the marker at point 5 (0.25).
    std::vector<std::complex<float>> g;
    for (int i = 0; i <= 10; i++) g.push_back({i * 0.05f, 0});
    sweep(g);
    quale = 5;
    draw();
    // The square over the first segment's start.
    EXPECT_EQ(c.at(XC - 2, YC - 2), START);
    EXPECT_EQ(c.at(XC + 2, YC + 2), START);
    EXPECT_EQ(c.at(XC - 3, YC), BACKGROUND);
    // The curve: width 2 at an integer row covers rows yc and yc + 1.
    EXPECT_EQ(c.at(XC + 60, YC), CURVE);
    EXPECT_EQ(c.at(XC + 60, YC + 1), CURVE);
    EXPECT_EQ(c.at(XC + 60, YC + 2), BACKGROUND);
    EXPECT_EQ(c.at(XC + 95, YC), BACKGROUND) << "the last point is joined, not passed";
    // The cross at 0.25 -> x + 47: 15 pixels each way, 3 wide.
    const int mx = XC + 47, my = YC;
    EXPECT_EQ(c.at(mx - 7, my + 2), MARKER);
    EXPECT_EQ(c.at(mx + 7, my + 2), MARKER);
    EXPECT_EQ(c.at(mx + 8, my + 2), BACKGROUND);
    EXPECT_EQ(c.at(mx - 8, my + 2), BACKGROUND);
    EXPECT_EQ(c.at(mx + 1, my - 7), MARKER);
    EXPECT_EQ(c.at(mx + 1, my + 7), MARKER);
    EXPECT_EQ(c.at(mx + 1, my - 8), BACKGROUND);
    EXPECT_EQ(c.at(mx + 1, my + 8), BACKGROUND);
    // Press positions recorded for every point that starts a segment.
    for (int j = 0; j < 10; j++) {
        EXPECT_EQ(px[j], XC + static_cast<int>(191.0f * (j * 0.05f))) << j;
        EXPECT_EQ(py[j], YC);
    }
    EXPECT_EQ(px[10], 0) << "the last joined point has no entry";
}

TEST_F(SmithChart, NothingWithoutValidDataOrPoints)
{
    sweep({{0.1f, 0.1f}, {0.2f, 0.2f}});
    vna_data_valid = 0;
    draw();
    EXPECT_TRUE(c.touched(BACKGROUND).empty());
    // The unconditional form draws.
    smith_draw(XC, YC, R, smith_picture_around(XC, YC));
    EXPECT_FALSE(c.touched(BACKGROUND).empty());
}

TEST_F(SmithChart, OneAcquiredPointShowsOnlyTheMarker)
{
    sweep({{0.5f, 0}, {0.6f, 0}, {0.7f, 0}});
    vna_acquired = 1;
    quale = 0;
    draw();
    EXPECT_EQ(c.at(XC + 95 - 2, YC - 2), BACKGROUND) << "no start square";
    EXPECT_EQ(c.at(XC + 95 + 1, YC - 7), MARKER);
    EXPECT_EQ(c.at(XC + 115, YC), BACKGROUND) << "no segment";
    // A sweep of one point: likewise, and no press search.
    c.fill(BACKGROUND);
    sweep({{0.5f, 0}});
    draw();
    EXPECT_EQ(c.at(XC + 95 + 1, YC - 7), MARKER);
    EXPECT_EQ(c.at(XC + 95 - 2, YC - 2), BACKGROUND);
    EXPECT_EQ(smith_nearest(XC + 95, YC, 1), 0);
}

TEST_F(SmithChart, PointsOutsideTheChartAreNotDrawnOverItsNeighbours)
{
    // Raw, uncalibrated data: |G| up to 3, NaN and absurd values mixed in.
    std::vector<std::complex<float>> g;
    for (int i = 0; i < 200; i++) {
        float a = i * 0.1f;
        float m = 0.5f + 2.5f * (i % 7) / 6.0f;
        g.push_back({m * std::cos(a), m * std::sin(a)});
    }
    g[50] = {NaN, 0};
    g[51] = {1e30f, -1e30f};
    g[199] = {2.0f, 0};
    sweep(g);
    quale = 199;  // a marker outside the chart
    draw();
    EXPECT_TRUE(only_inside_picture());
    EXPECT_FALSE(c.touched(BACKGROUND).empty());
    // A point without position never wins a press.
    EXPECT_NE(smith_nearest(px[51], py[51], 200), 51);

    // A segment leaving the chart is drawn up to its edge (3 pixels in, for the band).
    c.fill(BACKGROUND);
    sweep({{0.9f, 0}, {1.5f, 0}});
    quale = -1;
    draw();
    EXPECT_EQ(c.at(PIC_X + SMITH_SIZE - 4, YC), CURVE);
    EXPECT_TRUE(only_inside_picture());
    // A marker at the edge loses the part of its cross outside.
    c.fill(BACKGROUND);
    sweep({{1.03f, 0}, {1.03f, 0}});
    quale = 0;
    draw();
    EXPECT_TRUE(only_inside_picture());
    EXPECT_EQ(c.at(XC + 196 - 7, YC + 1), MARKER);
}

TEST_F(SmithChart, PressChoosesTheNearestAndTheLowerOfTwoEqual)
{
    sweep({{0, 0}, {0.2f, 0}, {0.4f, 0}, {0.6f, 0}});
    draw();
    const int x1 = px[1];  // 38 pixels right of the centre
    ASSERT_EQ(x1, XC + 38);
    EXPECT_EQ(smith_nearest(XC + 19, YC, 4), 0) << "exactly between 0 and 1";
    EXPECT_EQ(smith_nearest(XC + 20, YC, 4), 1);
    EXPECT_EQ(smith_nearest(XC + 57, YC + 5, 4), 1) << "between 1 and 2";
    EXPECT_EQ(smith_nearest(XC + 300, YC, 4), 2) << "the last point has no entry";
    EXPECT_EQ(smith_nearest(XC + 1076 + 1000, YC, 4), 0) << "1000 pixels or more away: none";
    EXPECT_EQ(smith_nearest(XC, YC, 0), 0);
    EXPECT_EQ(smith_nearest(INT32_MAX, INT32_MIN, 4), 0) << "no overflow";
}

TEST_F(SmithChart, MorePointsThanTheArraysHold)
{
    // A corrupt point count (the setting is 16-bit): the chart stays within its 2001 points.
    vna_points = 2500;
    vna_acquired = 2500;
    for (int i = 0; i < VNA_MAX_POINTS; i++) vna_s11_re[i] = 0.5f * std::cos(i * 0.01f), vna_s11_im[i] = 0.3f;
    quale = 2400;
    draw();
    EXPECT_NE(px[1999], 0);
    // The search stops at the last recorded point (it finds the first point at that place).
    int j = smith_nearest(px[1999], py[1999], 2500);
    EXPECT_LE(j, 1999);
    EXPECT_EQ(px[j], px[1999]);
    EXPECT_EQ(py[j], py[1999]);
}

// Renders the chart picture with simulated devices; PNGs go to QUESMAR_SMITH_PNG_DIR.
TEST_F(SmithChart, RendersSimulatedDevices)
{
    struct {
        const char* device;
        const char* file;
    } devices[] = {{"resistor:100", "resistor100.png"},
                   {"antenna:400M", "antenna400.png"},
                   {"capacitor:10p", "capacitor10p.png"},
                   {"inductor:47n", "inductor47n.png"}};
    const char* dir = std::getenv("QUESMAR_SMITH_PNG_DIR");
    for (const auto& d : devices) {
        vnasim_device dev;
        ASSERT_EQ(vnasim_parse_device(d.device, &dev), 1);
        SweepBuilder s(401, 1000000, 800000000);
        for (int i = 0; i < 401; i++) s.gamma(i, vnasim_device_response(&dev, s.frequency(i)).s11);
        vna_acquired = 401;
        quale = 200;
        c.fill(BACKGROUND);
        smith_paint_picture(PIC_X, PIC_Y);
        draw();
        EXPECT_TRUE(only_inside_picture()) << d.device;
        // The curve passes through the points the mapping puts them at.
        for (int i = 0; i < 400; i += 37) {
            smith_point p = smith_map(vna_s11_re[i], vna_s11_im[i], XC, YC, R);
            EXPECT_EQ(px[i], p.x);
            EXPECT_EQ(py[i], p.y);
        }
        if (dir) {
            std::string path = std::string(dir) + "/" + d.file;
            EXPECT_TRUE(plot_png::write(path.c_str(), c.pixels(), W, H, PIC_X - 5, PIC_Y - 5, 410, 410));
        }
    }
}

}  // namespace

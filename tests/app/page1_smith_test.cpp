// The Smith chart's hooks: the saved picture, the redraw after a sweep and after a marker
// move (which leaves vna_data_valid alone), the fallback without a saved picture, the
// continuous trigger, the press; then the chart on the whole main page against the simulator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "analysis/smith_chart.h"
#include "app/page1.h"
#include "app/page1_smith.h"
#include "graphics/canvas_fixture.h"
#include "gui/engine_state.h"
#include "main_page_session.h"
#include "tests/analysis/sweep_builder.h"

namespace {

using canvas_test::test_canvas;

constexpr int W = 1024, H = 600;
constexpr int CHART_X = 25, CHART_Y = 80;  // the chart's screen place on the main page
constexpr int XC = CHART_X + SMITH_CENTRE_X, YC = CHART_Y + SMITH_CENTRE_Y;
constexpr uint32_t PICTURE = 0x203040;  // stands in for the chart picture
constexpr uint32_t CURVE = 0xE0E000, MARKER = 0xE00000;

int allocations = 0;
void* failing_alloc(std::size_t)
{
    allocations++;
    return nullptr;
}

class SmithHooks : public ::testing::Test {
protected:
    test_canvas c{W, H, PICTURE};
    OBJ chart{}, geometry{}, strip{};
    page1_Struct page{};

    void SetUp() override
    {
        reset_analysis_state();
        std::free(store);
        store = nullptr;
        MD1 = MD2 = MD3 = MD4 = MD5 = MD10 = MD11 = MD12 = 0;
        quale_old = 0;
        smith_redraw = false;
        contin = 0;
        dove = 0;
        page1_smith_alloc = std::malloc;
        vna_data_valid = 0;
        vna_acquired = 0;
        chart.width = chart.height = SMITH_SIZE;
        geometry.width = SMITH_RADIUS;
        geometry.height = 36;
        strip.width = 800;
        page.panel11 = &strip;
        page1 = &page;
    }
    void TearDown() override
    {
        page1 = nullptr;
        me = nullptr;
        page1_smith_alloc = std::malloc;
        vna_data_valid = 0;
        vna_acquired = 0;
        vna_points = 401;  // the program's own start value, for a session run after these
        quale = 0;
        EXPECT_TRUE(c.guards_intact());
    }
    // One refresh pass of the two objects (chart first, then its child, as registered).
    void pass()
    {
        me = &chart;
        x_x = CHART_X, y_y = CHART_Y;
        page1_bitmap1_onentry();
        me = &geometry;
        x_x = XC, y_y = YC;
        page1_panel7_onentry();
    }
    void sweep_line(int points)
    {
        vna_points = static_cast<uint16_t>(points);
        for (int i = 0; i < points; i++) vna_s11_re[i] = 0.8f * i / (points - 1), vna_s11_im[i] = 0;
        vna_acquired = points;
    }
    void press(int x, int y)
    {
        me = &chart;
        x_x = CHART_X, y_y = CHART_Y;
        mouse_x = static_cast<int16_t>(x - CHART_X), mouse_y = static_cast<int16_t>(y - CHART_Y);
        page1_bitmap1_onmousepress();
    }
};

TEST_F(SmithHooks, GeometryAndTheSavedPicture)
{
    for (int i = 0; i < 4; i++) pass();
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(MD10, XC);
    EXPECT_EQ(MD11, YC);
    EXPECT_EQ(MD12, SMITH_RADIUS);
    c.set(CHART_X + 10, CHART_Y + 10, 0x445566);  // part of the picture by the fifth pass
    pass();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(MD5, 5);
    EXPECT_EQ(MD1, CHART_X);
    EXPECT_EQ(MD3, SMITH_SIZE);
    uint32_t* saved = store;
    // Valid data from the ninth pass on: the picture is restored, then the curve drawn.
    sweep_line(41);
    vna_data_valid = 1;
    c.set(CHART_X + 10, CHART_Y + 10, 0);  // scribbled over since
    for (int i = 0; i < 3; i++) pass();
    EXPECT_EQ(c.at(XC + 50, YC + 1), PICTURE) << "nothing before the ninth pass";
    pass();
    EXPECT_EQ(c.at(CHART_X + 10, CHART_Y + 10), 0x445566u) << "restored from the saved copy";
    EXPECT_EQ(c.at(XC + 50, YC + 1), CURVE);
    EXPECT_EQ(store, saved) << "saved once per run";
    for (int i = 0; i < 20; i++) pass();
    EXPECT_EQ(store, saved);
}

TEST_F(SmithHooks, MarkerMoveRedrawsWithoutMakingTheSweepLookComplete)
{
    sweep_line(41);
    for (int i = 0; i < 9; i++) pass();
    vna_acquired = 20;  // a sweep is running: the previous data, 20 points acquired so far
    vna_data_valid = 0;
    quale = 30;  // 0.6 -> 114 pixels right of the centre
    pass();
    EXPECT_EQ(vna_data_valid.load(), 0) << "only the device task and the scan request write it";
    EXPECT_EQ(quale_old, 30);
    EXPECT_EQ(c.at(XC + 114 + 1, YC - 7), MARKER);
    EXPECT_EQ(c.at(XC + 60, YC + 1), CURVE) << "the points acquired so far";
    EXPECT_EQ(c.at(XC + 100, YC + 1), PICTURE) << "not the rest";
    // Next pass, nothing moved: nothing drawn again.
    c.set(XC + 114 + 1, YC - 7, 0x010203);
    pass();
    EXPECT_EQ(c.at(XC + 114 + 1, YC - 7), 0x010203u);
    // With "continue" set the chart waits for the sweep instead.
    contin = 1;
    quale = 10;
    pass();
    EXPECT_EQ(quale_old, 30);
}

TEST_F(SmithHooks, ContinuousSweepRequestsTheNextAfterDrawing)
{
    sweep_line(41);
    for (int i = 0; i < 9; i++) pass();
    contin = 1;
    vna_data_valid = 1;
    pass();
    EXPECT_EQ(c.at(XC + 50, YC + 1), CURVE);
    EXPECT_EQ(vna_data_valid.load(), 0) << "the scan request cleared it";
    // Until the next sweep completes the chart is left as it is.
    c.set(XC + 50, YC + 1, 0x010203);
    pass();
    EXPECT_EQ(c.at(XC + 50, YC + 1), 0x010203u);
}

TEST_F(SmithHooks, WithoutMemoryThePictureIsPaintedAfresh)
{
    page1_smith_alloc = failing_alloc;
    allocations = 0;
    sweep_line(41);
    for (int i = 0; i < 9; i++) pass();
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(store, nullptr);
    quale = 20;
    pass();
    // The built-in picture was painted: black outside the circle, the curve and marker on it.
    EXPECT_EQ(c.at(CHART_X + 2, CHART_Y + 2), 0x000000u);
    EXPECT_NE(c.at(CHART_X + SMITH_CENTRE_X - SMITH_RADIUS, YC), PICTURE) << "the unit circle";
    EXPECT_EQ(c.at(XC + 76 + 1, YC - 7), MARKER);
    EXPECT_EQ(c.at(CHART_X + SMITH_SIZE + 1, YC), PICTURE) << "nothing beside the chart";
}

TEST_F(SmithHooks, PressSelectsTheNearestPointAndPlacesTheCursor)
{
    sweep_line(5);  // 0, 0.2, 0.4, 0.6, 0.8: 38 pixels apart
    vna_data_valid = 1;
    for (int i = 0; i < 9; i++) pass();
    press(XC + 19, YC);  // exactly between points 0 and 1
    EXPECT_EQ(quale, 0);
    press(XC + 40, YC + 3);
    EXPECT_EQ(quale, 1);
    EXPECT_EQ(dove, 1 * (800 - 8) / 5);
    press(XC + 150, YC - 2);
    EXPECT_EQ(quale, 3) << "the last point has no position to press";
    // Before any sweep every position is (0, 0): point 0.
    std::memset(px, 0, sizeof px);
    std::memset(py, 0, sizeof py);
    press(XC, YC);
    EXPECT_EQ(quale, 0);
    // One point: no search, quale 0.
    vna_points = 1;
    quale = 7;
    press(XC + 40, YC);
    EXPECT_EQ(quale, 0);
    EXPECT_EQ(dove, 0);
}

// The chart on the main page: a calibrated sweep of a series-resonant antenna, the marker
// moved by a press on the chart. Writes /tmp/app_smith_antenna.ppm for looking at it.
TEST(MainPageSmith, AntennaSweepAndPress)
{
    test::main_page_session s("antenna:400M");
    ASSERT_TRUE(s.connect());
    ASSERT_TRUE(s.calibrate());
    ASSERT_TRUE(s.sweep());
    s.pass(12);
    EXPECT_EQ(MD10, XC);
    EXPECT_EQ(MD11, YC);
    EXPECT_EQ(MD12, SMITH_RADIUS);
    // At resonance (400 MHz, point 200) the antenna is 36 ohm: on the real axis left of 1.
    const smith_point res = smith_map(vna_s11_re[200], vna_s11_im[200], XC, YC, SMITH_RADIUS);
    EXPECT_NEAR(res.x, XC - 31, 3);  // (36 - 50) / (36 + 50) · 191
    EXPECT_NEAR(res.y, YC, 3);
    // The curve runs upwards there: its band lies right of the point (unless the marker,
    // which the identification may have moved, sits there).
    if (std::abs(quale - 200) > 10) {
        EXPECT_EQ(s.gui.pixel(res.x + 1, res.y), CURVE);
    }
    s.tap({res.x, res.y});
    s.pass(3);
    EXPECT_NEAR(quale, 200, 6);
    EXPECT_EQ(dove, quale * (800 - 8) / 401);
    EXPECT_EQ(s.gui.pixel(px[quale] - 7, py[quale] + 1), MARKER);
    s.gui.save_ppm("/tmp/app_smith_antenna.ppm");
}

}  // namespace

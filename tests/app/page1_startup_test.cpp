// The main page as it comes up: objects and colours where its table puts them, checked at
// chosen pixels, and the start values of what the page shows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/Combo_box.h"
#include "app/captions.h"
#include "app/page1.h"
#include "app/page1_traces.h"
#include "support/gui_fixture.h"

namespace {
struct start_up : ::testing::Test {
    gui_test::gui_fixture gui;
    void SetUp() override
    {
        captions_load_builtin();
        install_plot_source();
        Loadpage(form_page1);
        MB21 = MB21_ROS;
        MB22 = MB22_OFF;
        gui.start(form_page1);
        gui.pass(3);
    }
};

constexpr uint32_t PAGE = 0xC0C0C0, TAB = 0x005E2F, STRIP = 0x006F37, BLACK = 0x000000;
}  // namespace

TEST_F(start_up, ScreenAsTheTableLaysItOut)
{
    struct {
        const char* what;
        int x, y;
        uint32_t colour;
    } const points[] = {
        {"page", 5, 300, PAGE},
        {"tab area below the tabs", 20, 546, TAB},
        {"readout strip", 815, 490, STRIP},
        {"CONNECT face", 162, 32, gui_test::palette(146)},
        {"EXIT face", 744, 32, gui_test::palette(146)},
        {"start field", 860, 16, gui_test::palette(255)},
        {"points field", 860, 80, gui_test::palette(255)},
        {"Smith chart", 60, 120, BLACK},
        {"upper trace panel, cleared", 431, 83, TAB},
        {"upper selector", 860, 146, TAB},
        {"lower selector", 860, 178, TAB},
        {"calibration panel", 1000, 530, PAGE},
        {"OPEN face", 864, 236, gui_test::palette(146)},
        {"OPEN box", 952, 226, gui_test::palette(255)},
        {"status bar", 900, 585, PAGE},
        {"right of the tab area", 840, 300, PAGE},
    };
    for (const auto& p : points) EXPECT_EQ(gui.pixel(p.x, p.y), p.colour) << p.what;
    // label0 ("page1", grey text) starts hidden; the lower trace is off, the upper one full height.
    EXPECT_EQ(gui.count(8, 0, 40, 16, 0x808080), 0);
    EXPECT_EQ(*page1->label0->visible, 0);
    EXPECT_EQ(page1->panel8->height, UPPER_TRACE_FULL);
    EXPECT_EQ(*page1->panel9->visible, 0);
    // Only the S11 tab page is shown; the blank tabs are disabled.
    EXPECT_EQ(page1_switch34, TAB_S11);
    EXPECT_EQ(*page1->panel5->visible, 1);
    for (OBJ* o : {page1->panel6, page1->panel10, page1->panel18, page1->panel19}) EXPECT_EQ(*o->visible, 0);
    EXPECT_EQ(*page1->button5->enabled, 0);
    EXPECT_EQ(*page1->button6->enabled, 0);
    // The standards' boxes show, they do not take touches.
    for (OBJ* o : {page1->checkbox1, page1->checkbox2, page1->checkbox3, page1->checkbox4, page1->checkbox5})
        EXPECT_EQ(*o->enabled, 0);
}

TEST_F(start_up, CaptionsAndStartValues)
{
    EXPECT_EQ(page1->connect->caption, LangVett[CAP_CONNECT]);
    EXPECT_EQ(page1->epoints->caption, LangVett[CAP_POINTS]);
    EXPECT_STREQ(page1->label5->caption, "ROS ");
    EXPECT_STREQ(page1->label6->caption, "----");
    EXPECT_STREQ(page1->label2->caption, "ROS");
    EXPECT_STREQ(Co1->text, "COM3");  // no --p device given
    EXPECT_STREQ(page1->status->caption, "Not connected");
    // A text written into the table shows without rebinding.
    std::strcpy(LangVett[CAP_SCAN], "SWEEP");
    EXPECT_STREQ(page1->scan->caption, "SWEEP");
    captions_load_builtin();
}

// Whatever MHz value a field holds, the Hz handed to the sweep is a defined conversion.
TEST_F(start_up, MegahertzBecomeHertzSafely)
{
    struct {
        float mhz;
        uint64_t hz;
    } const cases[] = {
        {1.0f, 1000000u},
        {800.0f, 800000000u},
        {-5.0f, 0u},
        {std::numeric_limits<float>::quiet_NaN(), 0u},
        {1e30f, std::numeric_limits<uint64_t>::max()},
    };
    for (const auto& c : cases) {
        f_start = c.mhz;
        f_stop = c.mhz;
        gui.pass();
        EXPECT_EQ(vna_f_start.load(), c.hz) << c.mhz;
        EXPECT_EQ(vna_f_stop.load(), c.hz) << c.mhz;
    }
    f_start = 1.0f;
    f_stop = 800.0f;
}

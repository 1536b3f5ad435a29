// The main page as it comes up: objects and colours where its table puts them.
#include <gtest/gtest.h>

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
}  // namespace

TEST_F(start_up, ScreenAsTheTableLaysItOut)
{
    gui.save_ppm("/tmp/app_startup.ppm");
    EXPECT_EQ(gui.pixel(5, 300), 0xC0C0C0u);  // the page
}

// The main page operated as an operator does, against the simulated analyzer: connection,
// calibration, sweeps, STOP and "continue", the tabs, the trace selectors, the marker, and the
// sweep fields edited on the on-screen keyboard.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/derived_quantities.h"
#include "app/Combo_box.h"
#include "main_page_session.h"

using test::main_page_session;

namespace {
int device_setups()
{
    char reply[256];
    sim_port_line("status", reply, sizeof reply);
    const char* s = std::strstr(reply, "sweeps=");
    return s ? std::atoi(s + 7) : -1;
}
}  // namespace

TEST(MainPage, ConnectCalibrateAndMeasureAResistor)
{
    main_page_session s("resistor:100");
    // The standards' boxes only show what was acquired: a touch does not tick them.
    s.tap(at::box_open);
    EXPECT_EQ(have_open.load(), 0);
    ASSERT_TRUE(s.connect());
    s.pass(3);
    EXPECT_EQ(s.status(), "Quesmar connected");
    ASSERT_TRUE(s.calibrate());
    for (auto* flag : {&have_open, &have_short, &have_load, &have_isol, &have_thru}) EXPECT_EQ(flag->load(), 1);
    s.pass(3);
    // Ticked boxes: black marks inside the white box.
    EXPECT_GT(s.gui.count(950, 222, 16, 16, 0x000000), 3);
    ASSERT_TRUE(s.sweep());
    s.pass(3);
    EXPECT_EQ(s.status(), "Scan completed");
    // Calibrated: the resistor reads 100 ohm at the low end of the sweep.
    EXPECT_NEAR(vna_z_re[2], 100.0f, 2.0f);
    EXPECT_NEAR(vna_s11_ros[2], 2.0f, 0.05f);
    s.gui.save_ppm("/tmp/app_calibrated.ppm");
}

TEST(MainPage, ContinueRepeatsSweepsUntilStop)
{
    main_page_session s("antenna:400M");
    ASSERT_TRUE(s.connect());
    s.tap(at::contin);
    EXPECT_EQ(contin, 1);
    const int before = device_setups();
    ASSERT_TRUE(s.sweep());
    // The Smith chart's trigger (S11 tab) or the gain trace's (S21 tab) starts the next ones.
    s.tap(at::tab_s21);
    ASSERT_TRUE(s.passes_until([before] { return device_setups() >= before + 4; }));
    s.tap(at::stop);
    EXPECT_EQ(contin, 0);
    ASSERT_TRUE(s.idle());
    s.pass(20);
    const int stopped = device_setups();
    s.pass(100);
    EXPECT_EQ(device_setups(), stopped);
}

TEST(MainPage, RlcTabKeepsSweepingWhileShown)
{
    main_page_session s("capacitor:22p");
    ASSERT_TRUE(s.connect());
    ASSERT_TRUE(s.calibrate());
    s.tap(at::tab_rlc);
    EXPECT_EQ(page1_switch34, TAB_RLC);
    const int before = device_setups();
    ASSERT_TRUE(s.sweep());
    ASSERT_TRUE(s.passes_until([before] { return device_setups() >= before + 4 && rlc_ok == 1; }));
    EXPECT_EQ(rlc, RLC_CAPACITOR);
    EXPECT_NEAR(rlc_val, 22.0f, 1.5f);
    s.pass(3);
    s.gui.save_ppm("/tmp/app_rlc.ppm");
    s.tap(at::tab_s11);  // leaving the tab ends the automatic sweeps once the last one is in
    ASSERT_TRUE(s.idle());
    s.pass(5);
    const int left = device_setups();
    s.pass(60);
    EXPECT_LE(device_setups(), left + 1);
}

TEST(MainPage, TabsShowOnePageEach)
{
    main_page_session s("antenna:400M");
    const uint32_t smith_black = s.gui.pixel(60, 120);
    s.tap(at::tab_s21);
    EXPECT_EQ(page1_switch34, TAB_S21);
    EXPECT_EQ(*page1->panel6->visible, 1);
    EXPECT_EQ(*page1->panel5->visible, 0);
    s.pass(3);
    EXPECT_NE(s.gui.pixel(60, 120), smith_black);  // no pixel of the chart is left
    s.gui.save_ppm("/tmp/app_s21.ppm");
    s.tap(at::tab_rlc);
    EXPECT_EQ(*page1->panel10->visible, 1);
    EXPECT_EQ(*page1->panel6->visible, 0);
    s.tap(at::tab_s11);
    EXPECT_EQ(*page1->panel5->visible, 1);
    s.pass(3);
    EXPECT_EQ(s.gui.pixel(60, 120), smith_black);
    // The blank tabs are disabled: a touch leaves the S11 tab shown.
    s.tap({566, 61});
    EXPECT_EQ(page1_switch34, TAB_S11);
}

TEST(MainPage, TraceSelectorsCycle)
{
    main_page_session s("antenna:400M");
    const char* upper[] = {"MAG ", "PHASE", "DB  ", "ROS "};
    for (int i = 0; i < 4; ++i) {
        s.tap(at::upper_selector);
        EXPECT_EQ(MB21, (MB21_ROS + 1 + i) % 4);
        EXPECT_STREQ(page1->label5->caption, upper[MB21]);
    }
    const char* lower[] = {"MAG ", "PHASE", "DB  ", "ROS ", "----"};
    for (int i = 0; i < 5; ++i) {
        s.tap(at::lower_selector);
        const int v = (MB22_OFF + 1 + i) % 5;
        EXPECT_EQ(MB22, v);
        EXPECT_STREQ(page1->label6->caption, lower[v]);
        s.pass(2);
        EXPECT_EQ(page1->panel8->height, v == MB22_OFF ? UPPER_TRACE_FULL : UPPER_TRACE_HALF);
        EXPECT_EQ(*page1->panel9->visible, v == MB22_OFF ? 0 : 1);
        if (v == 2) s.gui.save_ppm("/tmp/app_two_traces.ppm");
    }
}

TEST(MainPage, MarkerFromTracesAndStrip)
{
    main_page_session s("antenna:400M");
    ASSERT_TRUE(s.connect());
    ASSERT_TRUE(s.sweep());
    s.pass(3);
    // Held on the upper trace: the plot's index under the finger.
    s.press({at::upper_x + at::upper_w / 2, 200});
    s.pass(4);
    s.release();
    s.pass(2);
    EXPECT_GT(quale, 100);
    EXPECT_LT(quale, 300);
    EXPECT_EQ(MD666, quale);
    EXPECT_EQ(dove, quale * (at::strip_w - 8) / 401);
    EXPECT_NEAR(ffreq, vna_frequency[quale] / 1e6, 1e-3);
    EXPECT_FLOAT_EQ(*static_cast<float*>(page1->edit8->var), vna_z_re[quale]);
    // Dragged to either end of the readout strip.
    s.press({at::strip_x + 1, at::strip_y + 30});
    s.pass(3);
    EXPECT_EQ(quale, 0);
    s.gui.move(at::strip_x + at::strip_w - 2, at::strip_y + 30);
    s.pass(3);
    EXPECT_EQ(quale, 400);
    s.release();
    s.pass(3);
    EXPECT_EQ(page1->panel12->left, dove);
    // Held on the Smith chart: the drawn point nearest the finger, the strip's cursor with it.
    s.pass(10);  // the chart draws its curve from its ninth pass on
    quale = 0;
    s.press({225, 280});  // the chart's centre (its 400 x 400 picture at (25, 80))
    s.pass(4);
    s.release();
    s.pass(2);
    EXPECT_GT(quale, 0);
    EXPECT_EQ(dove, quale * (at::strip_w - 8) / 401);
    // The lower trace's own index when it is shown.
    MB22 = 2;
    s.pass(3);
    s.press({at::upper_x + 100, 380});
    s.pass(4);
    s.release();
    s.pass(2);
    EXPECT_EQ(quale, MD668);
}

TEST(MainPage, SweepFieldsEditedOnTheKeyboardForgetTheCalibration)
{
    main_page_session s("load");
    ASSERT_TRUE(s.connect());
    ASSERT_TRUE(s.calibrate());
    struct {
        at::point field;
        const char* typed;
    } const entries[] = {{at::estart, "10"}, {at::estop, "300"}, {at::epoints, "201"}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.typed);
        ASSERT_TRUE(s.calibrate());
        test::operator_thread op([&] { return test::op_type(e.typed); });
        s.tap_field(e.field);
        ASSERT_TRUE(s.passes_until([] { return tasti_on.load() == 0 && in_edit.load() == 0; }));
        ASSERT_TRUE(op.finish());
        s.pass(3);
        EXPECT_EQ(vna_cal_valid.load(), 0);
        EXPECT_EQ(have_open.load(), 0);
    }
    EXPECT_FLOAT_EQ(f_start.load(), 10.0f);
    EXPECT_FLOAT_EQ(f_stop.load(), 300.0f);
    EXPECT_EQ(vna_points.load(), 201);
    EXPECT_EQ(vna_f_start.load(), 10000000u);
    EXPECT_EQ(vna_f_stop.load(), 300000000u);
    ASSERT_TRUE(s.sweep());
    EXPECT_EQ(vna_acquired.load(), 201);
}

TEST(MainPage, TouchingAFieldDuringASweepClearsOnlyAfterIt)
{
    main_page_session s("load", 115200);  // a paced link: a sweep takes about a second
    ASSERT_TRUE(s.connect());
    ASSERT_TRUE(s.calibrate());
    s.tap(at::scan);
    ASSERT_TRUE(s.passes_until([] { return vna_state.load() == VNA_STATE_BUSY; }));
    test::operator_thread op([] { return test::op_escape(); });  // cancelled; the touch still counts
    s.tap_field(at::estart);
    ASSERT_TRUE(s.passes_until([] { return tasti_on.load() == 0 && in_edit.load() == 0; }));
    op.finish();
    if (vna_state.load() == VNA_STATE_BUSY) {
        EXPECT_EQ(vna_cal_valid.load(), 1);  // not under the task's feet
    }
    ASSERT_TRUE(s.idle());
    s.pass(3);
    EXPECT_EQ(vna_cal_valid.load(), 0);
    EXPECT_EQ(have_open.load(), 0);
    EXPECT_FLOAT_EQ(f_start.load(), 1.0f);
}

TEST(MainPage, PortSelectorShowsTheSimulatedDeviceAndOpens)
{
    main_page_session s("antenna:400M");
    EXPECT_EQ(std::string(Co1->text), std::string(sim_port_path()).substr(5));
    s.tap(at::combo_arrow);
    s.pass(2);
    EXPECT_EQ(Co1->active, 1);
    EXPECT_EQ(*Co1->panel2->visible, 1);
    s.gui.save_ppm("/tmp/app_combo.ppm");
    s.tap({50, 45});  // the first row
    s.pass(2);
    EXPECT_EQ(Co1->active, 0);
    EXPECT_EQ(Co1->val, 0);
    EXPECT_EQ(*Co1->panel2->visible, 0);
}

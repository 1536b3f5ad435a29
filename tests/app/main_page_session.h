// main_page_session.h — the whole main page on the headless back end against the simulated
// analyzer, driven pass by pass with touches at the objects' centres.
//
//   main_page_session s("resistor:100");   // simulator on a pty, device task, page started
//   s.tap(at::connect);                    // press, a few passes, release, a few passes
//   ASSERT_TRUE(s.passes_until([] { return vna_state == VNA_STATE_CONNECTED; }));
//   operator_thread op([&] { op_tap(at::name_field); ... });   // while a hook runs its own loop
//
// The device task and the simulator live as long as the process; every session after the
// first starts from the same clean state as the first (task idle and disconnected, simulator
// on the session's device with no faults, no calibration, default sweep, marker and tab), so
// a plain run of a program passes as ctest's one case per process does.
//
// Every wait is bounded by a generous time limit (a hang guard, never a timing assertion): on
// a loaded machine a pass may take many milliseconds, so no count of passes stands for time.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "analysis/derived_quantities.h"
#include "analysis/rlc.h"
#include "app/captions.h"
#include "app/page1.h"
#include "app/page1_smith.h"
#include "app/page1_traces.h"
#include "app/sim_port.h"
#include "gui/keyboard.h"
#include "instrument/calibration.h"
#include "instrument/vna_quesmar.h"
#include "runtime/tasks.h"
#include "sim/vna_sim.h"
#include "support/entry_operator.h"
#include "support/eventually.h"
#include "support/gui_fixture.h"
#include "support/sweep_settings.h"

// Screen centres of the objects, from the main page's table.
namespace at {
struct point {
    int x, y;
};
constexpr point connect{212, 24}, disconnect{338, 24}, scan{464, 24}, contin{541, 24}, stop{680, 24};
constexpr point estart{887, 23}, estop{887, 55}, epoints{887, 87};
constexpr point upper_selector{888, 153}, lower_selector{888, 185};
constexpr point cal_open{896, 232}, cal_short{896, 272}, cal_load{896, 312}, cal_isol{896, 352}, cal_thru{896, 392},
    cal_apply{926, 432}, cal_save{926, 474}, cal_load_file{926, 520};
constexpr point box_open{958, 230};
constexpr point tab_s11{100, 61}, tab_s21{262, 61}, tab_rlc{424, 61};
constexpr point combo_arrow{92, 23};
// The trace panels and the readout strip (screen rectangles).
constexpr int upper_x = 429, upper_y = 81, upper_w = 393;
constexpr int strip_x = 21, strip_y = 487, strip_w = 800, strip_h = 55;
// The browser of the calibration buttons: 614 x 360 at (205, 120).
constexpr point name_field{454, 431}, ok{696, 460}, abort_browser{776, 460}, scroll_down{803, 402}, up_button{775, 162};
constexpr int list_x = 214, list_y = 178;
}  // namespace at

namespace test {
// Longest any wait of a session lasts before it counts as failed (ASan, 15 jobs at once).
constexpr int SESSION_WAIT_MS = 60000;

inline void hold(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A touch from another thread, as the event thread makes it: pressed, held, released.
inline void op_tap(at::point p, int held_ms = 200)
{
    input_button_press(p.x, p.y);
    hold(held_ms);
    input_button_release();
    hold(held_ms);
}

// What the operator was doing, for the report when a step gives up.
inline thread_local std::string op_step = "start";

inline bool op_wait(const std::function<bool()>& cond, int ms = SESSION_WAIT_MS)
{
    return eventually(cond, ms);
}

// Types text on the on-screen keyboard (shown, or about to be) and confirms it with Ent. The
// first key waits until the entry waits for it (the touch that opened the entry lifted, the
// caption up); each key is held until taken and lifted until seen (support/entry_operator.h).
inline bool op_type(const std::string& text)
{
    op_step = "waiting for the entry to wait for its first key";
    if (!entry_operator::wait_first_input(SESSION_WAIT_MS) || tasti_on.load() == 0) return false;
    const entry_operator::keyboard_place keys = entry_operator::keyboard_on_show();
    for (char c : text + std::string(1, static_cast<char>(KEY_ENT))) {
        op_step = "finding key " + std::to_string(static_cast<unsigned char>(c));
        if (!keys.has(static_cast<unsigned char>(c))) return false;
        op_step = "tapping key " + std::to_string(static_cast<unsigned char>(c));
        const int code = static_cast<unsigned char>(c);
        if (!entry_operator::touch_key(keys.x_of(code), keys.y_of(code), SESSION_WAIT_MS)) return false;
    }
    op_step = "waiting for the keyboard to close";
    return entry_operator::wait_keyboard_gone(SESSION_WAIT_MS);
}

// Escape on the physical keyboard once the entry waits for its first key: the entry cancelled.
inline bool op_escape()
{
    op_step = "waiting for the entry to wait for Escape";
    if (!entry_operator::wait_first_input(SESSION_WAIT_MS)) return false;
    op_step = "pressing Escape";
    return entry_operator::press_key(KEY_CANCEL, SESSION_WAIT_MS);
}

// Ends whatever waits for the operator when a step failed: Escape cancels an entry, then
// Shutdown ends every page, so a failing test fails instead of hanging. The next session
// clears Shutdown.
inline void op_give_up()
{
    std::fprintf(stderr, "operator gave up %s (keyboard %d, entry %d, touch %d at %d,%d, focus %d, click %d)\n",
                 op_step.c_str(), static_cast<int>(tasti_on.load()), static_cast<int>(in_edit.load()),
                 static_cast<int>(touch_premuto.load()), static_cast<int>(touch_x.load()),
                 static_cast<int>(touch_y.load()), static_cast<int>(obj_focus), static_cast<int>(obj_click));
    input_button_release();
    input_key_press(KEY_CANCEL);
    hold(100);
    input_key_release();
    op_wait([] { return tasti_on.load() == 0; }, 2000);
    Shutdown.store(1);  // a dialog (the browser) may still wait for a touch that never comes
}

// Runs an operator's steps beside the page loop; joined on destruction.
struct operator_thread {
    std::thread t;
    std::atomic<bool> ok{false};
    explicit operator_thread(std::function<bool()> steps)
        : t([this, steps] {
              ok = steps();
              if (!ok) op_give_up();
          })
    {
    }
    ~operator_thread()
    {
        if (t.joinable()) t.join();
    }
    bool finish()
    {
        if (t.joinable()) t.join();
        return ok.load();
    }
};

struct main_page_session {
    gui_test::gui_fixture gui;

    explicit main_page_session(const char* devices, unsigned baud = 0)
    {
        captions_load_builtin();
        install_plot_source();
        static bool started = false;
        if (!started) {
            started = true;
            std::string option = std::string("--sim=") + devices;
            sim_port_request(option.c_str());
            char why[128];
            EXPECT_TRUE(sim_port_start(why, sizeof why)) << why;
            sim_port_start_console();
            exec_task_hidden(vna_task, 14, 0);
        }
        clean_state(devices, baud);
        Loadpage(form_page1);
        MB21 = MB21_ROS;
        MB22 = MB22_OFF;
        gui.start(form_page1);
        gui.pass(3);
    }

    // What an earlier session of this process left: a sweep running, a connection, a held
    // standard, the simulator's device and faults, the calibration, settings and the marker.
    static void clean_state(const char* devices, unsigned baud)
    {
        contin = 0;
        vna_post_command(VNA_CMD_ABORT);
        EXPECT_TRUE(
            eventually([] { return vna_command.load() == 0 && vna_state.load() != VNA_STATE_BUSY; }, SESSION_WAIT_MS));
        if (vna_state.load() != VNA_STATE_DISCONNECTED) {
            const unsigned before = vna_commands_done.load();
            vna_post_command(VNA_CMD_DISCONNECT);
            EXPECT_TRUE(eventually([before] { return vna_commands_done.load() > before; }, SESSION_WAIT_MS));
        }
        vna_abort = 0;
        EXPECT_TRUE(eventually([] { return sim_port_poll() == 0; }, SESSION_WAIT_MS));  // no standard held
        for (const std::string& line :
             {std::string("fault none"), "baud " + std::to_string(baud), std::string("dut ") + devices})
            EXPECT_EQ(sim(line).substr(0, 2), "ok") << line;
        vna_set_status("Not connected");
        vna_clear_calibration();
        reset_sweep_settings();
        vna_data_valid = 0;
        vna_acquired = 0;
        for (float* a : {vna_s11_raw_re, vna_s11_raw_im, vna_s21_raw_re, vna_s21_raw_im, vna_s11_re, vna_s11_im,
                         vna_s21_re, vna_s21_im})
            std::fill(a, a + VNA_MAX_POINTS, 0.0f);
        std::fill(vna_frequency, vna_frequency + VNA_MAX_POINTS, 0);
        quale = quale_old = 0;
        ffreq = 0;
        dove = 0;
        MD666 = MD667 = MD668 = 0;
        smith_redraw = false;
        rlc = 0;
        rlc_ok = 0;
        rlc_val = rlc_valx = rlc_valold = freq_best = 0;
        page1_switch34 = TAB_S11;
    }

    static std::string sim(const std::string& line)
    {
        char reply[256];
        sim_port_line(line.c_str(), reply, sizeof reply);
        return reply;
    }

    void pass(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            gui.pass();
            usleep(1000);  // the device task's turn
        }
    }
    // Passes until cond holds; false only when SESSION_WAIT_MS passed first.
    bool passes_until(const std::function<bool()>& cond, int limit_ms = SESSION_WAIT_MS)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
        while (!cond()) {
            if (Clock::now() > end) return false;
            pass();
        }
        return true;
    }
    void press(at::point p) { gui.press(p.x, p.y); }
    void release() { gui.release(); }
    void tap(at::point p, int held = 3)
    {
        press(p);
        pass(held);
        release();
        pass(3);
    }
    // A touch on an edit field: released before the entry it starts runs (in the next pass).
    void tap_field(at::point p)
    {
        press(p);
        gui.pass();
        release();
    }
    // Waits for the device task to finish what it was given.
    bool idle()
    {
        return passes_until([] { return vna_command.load() == 0 && vna_state.load() != VNA_STATE_BUSY; });
    }
    bool connect()
    {
        tap(at::connect);
        return passes_until([] { return vna_state.load() == VNA_STATE_CONNECTED; });
    }
    bool sweep()
    {
        const unsigned before = vna_commands_done.load();
        tap(at::scan);
        return passes_until([before] { return vna_commands_done.load() > before && vna_state.load() != 2; }) &&
               vna_data_valid.load() == 1;
    }
    bool calibrate()
    {
        const at::point standards[] = {at::cal_open, at::cal_short, at::cal_load,
                                       at::cal_isol, at::cal_thru,  at::cal_apply};
        for (at::point p : standards) {
            const unsigned before = vna_commands_done.load();
            tap(p);
            if (!passes_until([before] { return vna_commands_done.load() > before; }) || !idle()) return false;
            pass(3);
        }
        return vna_cal_valid.load() == 1;
    }
    static std::string status()
    {
        char s[VNA_STATUS_SIZE];
        vna_get_status(s, sizeof s);
        return s;
    }
};
}  // namespace test

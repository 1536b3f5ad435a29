// app_session.h — one run of the real quesmar under a private Xvfb against the simulator,
// operated through XTest and watched through its own globals (app_driver.h).
//
//   app_session s(QUESMAR_BIN, VNA_SIM_BIN, {.sim_args = {"--dut", "antenna:400M"}});
//   if (!s.ok()) ... s.why
//   s.tap(at::connect);  s.wait([&] { return s.state() == 1; }, 5000);
//   s.sim_line("fault junk:5");                 // the simulator's console
//   s.status();  s.passes();  s.usage();
//
// With sim_args empty the program runs its own simulator (quesmar --sim=DEVICE). Positions
// given to move/tap are canvas pixels; on a screen larger than the window (centred) they are
// moved by the window's origin.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/app_driver.h"
#include "platform/x11_probe.h"
#include "platform/xvfb_server.h"

// Screen centres of the main page's objects and of the file browser, from the page tables.
namespace at {
struct point {
    int x, y;
};
constexpr point connect{212, 24}, disconnect{338, 24}, scan{464, 24}, contin{541, 24}, stop{680, 24}, exit{782, 24};
constexpr point estart{887, 23}, estop{887, 55}, epoints{887, 87}, slow{871, 120};
constexpr point upper_selector{888, 153}, lower_selector{888, 185};
constexpr point cal_open{896, 232}, cal_short{896, 272}, cal_load{896, 312}, cal_isol{896, 352}, cal_thru{896, 392},
    cal_apply{926, 432}, cal_save{926, 474}, cal_load_file{926, 520};
constexpr point tab_s11{100, 61}, tab_s21{262, 61}, tab_rlc{424, 61}, tab_4{586, 61}, tab_5{748, 61};
constexpr point combo_arrow{92, 23}, smith{225, 285}, upper_trace{620, 170}, lower_trace{620, 370}, strip{420, 515};
// The browser of the calibration buttons: 614 x 360 at (205, 120).
constexpr point name_field{454, 431}, ok{696, 460}, abort_browser{776, 460}, scroll_down{803, 402}, scroll_up{803, 190},
    list_first{260, 185}, list_second{380, 185};
}  // namespace at

namespace drive {

constexpr int STATE_CONNECTED = 1;
constexpr int STATE_BUSY = 2;
constexpr int STATUS_SIZE = 128;
constexpr int SCREEN_W = 1024, SCREEN_H = 600;

struct session_options {
    std::vector<std::string> sim_args;             // vna-sim's arguments; empty: quesmar --sim=<device>
    std::string device = "antenna:400M";           // for quesmar --sim
    std::vector<std::string> extra_args;           // more quesmar arguments
    uid_t uid = 0;                                 // the program's user (0: the driver's)
    bool pipe_console = false;                     // quesmar's stdin from a pipe (its console with --sim)
    std::string stderr_path;                       // quesmar's output; "" = <folder>/quesmar.log
    int screen_w = SCREEN_W, screen_h = SCREEN_H;  // Xvfb's screen; larger: the window is centred
};

class app_session {
public:
    std::string why;  // what went wrong when !ok()

    app_session(const std::string& quesmar, const std::string& vna_sim, session_options o)
        : o_(std::move(o)), quesmar_(quesmar), folder_(quesmar, o_.uid)
    {
        if (!folder_.ok()) {
            why = "no program folder";
            return;
        }
        x_ = std::make_unique<xvfb_server>(o_.screen_w, o_.screen_h, 24);
        if (!x_->ok()) {
            why = "Xvfb did not start";
            return;
        }
        std::string port;
        if (!o_.sim_args.empty()) {
            std::vector<std::string> args{vna_sim};
            args.insert(args.end(), o_.sim_args.begin(), o_.sim_args.end());
            run_options so;
            so.pipe_in = so.pipe_out = true;
            so.uid = o_.uid;
            sim_ = child::start(args, so);
            if (!sim_.read_line(&port, 10000) || port.rfind("/dev/", 0) != 0) {
                why = "vna-sim gave no pty: '" + port + "'";
                return;
            }
        }
        if (!start_program(port)) return;
    }
    ~app_session() { end(); }
    app_session(const app_session&) = delete;
    app_session& operator=(const app_session&) = delete;

    bool ok() const { return why.empty(); }
    const program_folder& folder() const { return folder_; }
    child& program() { return q_; }
    child& simulator() { return sim_; }
    const program_memory& memory() const { return mem_; }
    x11_probe& probe() { return *probe_; }
    Display* display() { return probe_->display(); }
    Window window() const { return w_; }
    const std::string& log_path() const { return log_; }

    // Starts the program again after it ended (EXIT, Escape); false when it does not come up.
    bool restart()
    {
        q_.stop();
        why.clear();
        return start_program(port_);
    }

    // --- the operator ---------------------------------------------------------------------
    void move(int x, int y)
    {
        XTestFakeMotionEvent(display(), DefaultScreen(display()), ox_ + x, oy_ + y, 0);
        XFlush(display());
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(display(), 1, down ? True : False, 0);
        XFlush(display());
    }
    void key(const char* keysym, bool down)
    {
        const KeyCode code = XKeysymToKeycode(display(), XStringToKeysym(keysym));
        if (code == 0) return;
        XTestFakeKeyEvent(display(), code, down ? True : False, 0);
        XFlush(display());
    }
    void type_key(const char* keysym, int held_ms = 60)
    {
        key(keysym, true);
        sleep_ms(held_ms);
        key(keysym, false);
        sleep_ms(held_ms);
    }
    // Pressed long enough for the page to see the press, the hold and the release.
    void tap(at::point p, int held_ms = 160)
    {
        move(p.x, p.y);
        button(true);
        sleep_ms(held_ms);
        button(false);
        sleep_ms(held_ms);
    }

    // --- what the program shows -----------------------------------------------------------
    int state() const { return mem_.get<int>("vna_state"); }
    unsigned commands_done() const { return mem_.get<unsigned>("vna_commands_done"); }
    int command_waiting() const { return mem_.get<int>("vna_command"); }
    std::string status() const { return mem_.text("vna_status", STATUS_SIZE - 1); }
    // The status line's text as the page last took it (its per-pass snapshot).
    std::string status_shown() const { return mem_.text("page1_status_caption(int)::snapshot", STATUS_SIZE - 1); }
    int data_valid() const { return mem_.get<int>("vna_data_valid"); }
    int cal_valid() const { return mem_.get<int>("vna_cal_valid"); }
    int points() const { return mem_.get<uint16_t>("vna_points"); }
    int tab() const { return mem_.get<int16_t>("page1_switch34"); }
    int keyboard_shown() const { return mem_.get<unsigned char>("tasti_on"); }
    int editing() const { return mem_.get<short>("in_edit"); }
    // A page other than the main page runs (the file browser).
    bool dialog_open() const
    {
        return mem_.get<unsigned long>("page_address") != mem_.address("form_page1()") &&
               mem_.get<unsigned long>("page_address") != 0;
    }
    long passes() { return counter_ ? counter_->total() : 0; }
    proc_usage usage() const { return proc_usage::of(q_.pid); }

    bool wait(const std::function<bool()>& cond, int ms)
    {
        for (int waited = 0; waited < ms; waited += 5) {
            if (cond()) return true;
            sleep_ms(5);
        }
        return cond();
    }
    // Waits until the device task has finished a command begun after `before`.
    bool wait_command(unsigned before, int ms)
    {
        return wait([&] { return commands_done() > before && command_waiting() == 0 && state() != STATE_BUSY; }, ms);
    }
    // A tap that must start a device command, tapped again (up to three times) when none has
    // started within 2 s; the taps that started nothing are counted in lost_taps. Then waits
    // for the command's end.
    bool command_tap(at::point p, int held_ms, int ms)
    {
        const unsigned before = commands_done();
        for (int attempt = 0; attempt < 3; ++attempt) {
            tap(p, held_ms);
            if (wait([&] { return commands_done() > before || command_waiting() != 0 || state() == STATE_BUSY; }, 2000))
                return wait_command(before, ms);
            ++lost_taps;
        }
        return false;
    }
    int lost_taps = 0;

    bool connect(int ms = 10000) { return command_tap(at::connect, 160, ms) && state() == STATE_CONNECTED; }
    // One sweep by SCAN; true when it completed.
    bool sweep(int ms = 40000) { return command_tap(at::scan, 160, ms) && data_valid() == 1; }
    // A line to the external simulator and its answer.
    std::string sim_line(const std::string& line)
    {
        sim_.send(line);
        std::string reply;
        sim_.read_line(&reply, 5000);
        return reply;
    }
    int origin_x() const { return ox_; }
    int origin_y() const { return oy_; }
    int screen_w() const { return o_.screen_w; }
    int screen_h() const { return o_.screen_h; }
    bool screenshot(const std::string& png)
    {
        const std::string cmd =
            "DISPLAY=" + std::string(x_->display()) + " import -window root '" + png + "' 2>/dev/null";
        return std::system(cmd.c_str()) == 0;
    }

    void end()
    {
        q_.stop();
        sim_.stop();
        probe_.reset();
        x_.reset();
    }

private:
    bool start_program(const std::string& port)
    {
        port_ = port;
        std::vector<std::string> args{folder_.program()};
        if (port.empty())
            args.push_back("--sim=" + o_.device);
        else
            args.push_back("--p" + port);
        args.insert(args.end(), o_.extra_args.begin(), o_.extra_args.end());
        log_ = o_.stderr_path.empty() ? folder_.file("quesmar.log") : o_.stderr_path;
        run_options ro;
        ro.display = x_->display();
        ro.stderr_path = log_.c_str();
        ro.uid = o_.uid;
        ro.pipe_in = o_.pipe_console;
        q_ = child::start(args, ro);
        if (!probe_) probe_ = std::make_unique<x11_probe>(x_->display());
        if (!probe_->ok()) {
            why = "no X connection";
            return false;
        }
        w_ = probe_->wait_for_window("Quesmar.64.App", std::chrono::seconds(20));
        if (w_ == 0) {
            why = "no window (" + q_.how() + ")";
            return false;
        }
        const window_facts f = probe_->facts(w_);
        ox_ = f.inner_x;
        oy_ = f.inner_y;
        if (!mem_.attach(q_.pid, quesmar_)) {
            why = "cannot read the program's memory";
            return false;
        }
        counter_ = std::make_unique<pass_counter>(mem_);
        // The first passes draw the whole page.
        const long start = passes();
        if (!wait([&] { return passes() > start + 5; }, 10000)) {
            why = "the page does not pass";
            return false;
        }
        return true;
    }

    session_options o_;
    std::string quesmar_;
    program_folder folder_;
    std::unique_ptr<xvfb_server> x_;
    std::unique_ptr<x11_probe> probe_;
    child sim_, q_;
    std::string port_, log_;
    Window w_ = 0;
    int ox_ = 0, oy_ = 0;  // the window's inside on the screen
    program_memory mem_;
    std::unique_ptr<pass_counter> counter_;
};

}  // namespace drive

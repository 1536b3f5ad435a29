// The real program under Xvfb against vna-sim on a pseudo-terminal, operated with XTest clicks
// at the objects' centres: connection, the five standards, CAL APPLY, a sweep of a 100 ohm
// resistor, the S21 tab, the end by Escape. Checked by the simulator's log of what it
// received, by the status line (compared with the same page drawn headless with that text)
// and by the trace where the resistor puts it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/captions.h"
#include "app/page1.h"
#include "app/page1_traces.h"
#include "platform/x11_probe.h"
#include "platform/xvfb_server.h"
#include "support/gui_fixture.h"
#include "support/temp_dir.h"

namespace {
constexpr auto START_LIMIT = std::chrono::seconds(20);
constexpr int W = 1024, H = 600;
// The status label: panel3 at (15, 560), the label at (264, 1) in it, 416 x 28.
constexpr int STATUS_X = 279, STATUS_Y = 561, STATUS_W = 416, STATUS_H = 28;

struct point {
    int x, y;
};
constexpr point CONNECT{212, 24}, SCAN{464, 24}, S21_TAB{262, 61};
constexpr point STANDARDS[] = {{896, 232}, {896, 272}, {896, 312}, {896, 352}, {896, 392}};
constexpr point CAL_APPLY{926, 432}, EXIT{782, 24};

// A child process with its standard output on a pipe and its error stream in a file.
struct child {
    pid_t pid = -1;
    int out = -1;
    int in = -1;  // the child's standard input, when asked for
    child(const std::vector<std::string>& args, const std::string& err_file, const char* display,
          bool with_input = false)
    {
        int p[2], i[2] = {-1, -1};
        if (pipe(p) != 0 || (with_input && pipe(i) != 0)) return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (display) setenv("DISPLAY", display, 1);
            dup2(p[1], 1);
            int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (e >= 0) dup2(e, 2);
            int n = with_input ? i[0] : open("/dev/null", O_RDONLY);
            if (n >= 0) dup2(n, 0);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(p[1]);
        out = p[0];
        if (with_input) {
            close(i[0]);
            in = i[1];
        }
    }
    // One console line to the child, and its one-line answer.
    std::string say(const std::string& line)
    {
        const std::string l = line + "\n";
        if (write(in, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return "";
        return first_line();
    }
    ~child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
        if (in >= 0) close(in);
    }
    std::string first_line()
    {
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    bool wait_exit(int* status, std::chrono::seconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, status, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

std::string read_file(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The whole window as 0xRRGGBB pixels.
std::vector<uint32_t> grab(x11_probe& p, Window w)
{
    std::vector<uint32_t> px;
    // From the root window: the window's own image is refused while its border is off screen.
    // The screen is the window's size; the window's inside starts at its border.
    const window_facts f = p.facts(w);
    XImage* img = XGetImage(p.display(), DefaultRootWindow(p.display()), 0, 0, W, H, AllPlanes, ZPixmap);
    if (img == nullptr) return px;
    px.assign(W * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int sx = x + f.inner_x, sy = y + f.inner_y;
            if (sx >= 0 && sx < W && sy >= 0 && sy < H) px[x + y * W] = XGetPixel(img, sx, sy) & 0xFFFFFF;
        }
    XDestroyImage(img);
    return px;
}

// The status label as the page draws it with this text (the headless back end, same code).
std::vector<uint32_t> status_reference(const char* text)
{
    static gui_test::gui_fixture gui;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        captions_load_builtin();
        install_plot_source();
        Loadpage(form_page1);
        MB21 = MB21_ROS;
        MB22 = MB22_OFF;
        gui.start(form_page1);
    }
    vna_set_status("%s", text);
    gui.pass(3);
    std::vector<uint32_t> r;
    for (int y = STATUS_Y; y < STATUS_Y + STATUS_H; ++y)
        for (int x = STATUS_X; x < STATUS_X + STATUS_W; ++x) r.push_back(gui.pixel(x, y));
    return r;
}

bool status_shows(x11_probe& p, Window w, const char* text)
{
    static std::vector<uint32_t> ref;
    static std::string ref_text;
    if (ref_text != text) {
        ref = status_reference(text);
        ref_text = text;
    }
    std::vector<uint32_t> px = grab(p, w);
    if (px.empty()) return false;
    std::size_t k = 0;
    for (int y = STATUS_Y; y < STATUS_Y + STATUS_H; ++y)
        for (int x = STATUS_X; x < STATUS_X + STATUS_W; ++x)
            if (px[x + y * W] != ref[k++]) return false;
    return true;
}

bool yellowish(uint32_t c)
{
    return (c >> 16 & 0xFF) > 180 && (c >> 8 & 0xFF) > 180 && (c & 0xFF) < 120;
}

// The yellow trace of the upper S11 plot, row by row.
constexpr int PLOT_TOP = 81 + 8, PLOT_ROWS = 399 - 28;
struct trace_rows {
    int yellow = 0;     // trace pixels in the plot
    int peak = 0;       // the row holding most of them
    int near_peak = 0;  // those within 4 rows of it
};
trace_rows upper_trace(const std::vector<uint32_t>& px)
{
    trace_rows t;
    if (px.empty()) return t;
    std::vector<int> rows(H, 0);
    for (int xx = 480; xx < 780; ++xx)
        for (int yy = PLOT_TOP; yy < PLOT_TOP + PLOT_ROWS; ++yy)
            if (yellowish(px[xx + yy * W])) {
                ++rows[yy];
                ++t.yellow;
            }
    t.peak = PLOT_TOP;
    for (int yy = PLOT_TOP; yy < PLOT_TOP + PLOT_ROWS; ++yy)
        if (rows[yy] > rows[t.peak]) t.peak = yy;
    for (int yy = t.peak - 4; yy <= t.peak + 4; ++yy) t.near_peak += rows[yy];
    return t;
}

void click(x11_probe& p, Window w, point at)
{
    p.press_at(w, at.x, at.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    p.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}
}  // namespace

TEST(QuesmarMainPage, CalibrateAndMeasureThroughTheWindow)
{
    test::TempDir dir("quesmar-e2e");
    const std::string sim_log = dir.path + "/sim.log";
    child sim({VNA_SIM_BIN, "--trace", "--sequence", "open,short,load,isolation,thru,resistor:100"}, sim_log, nullptr);
    const std::string pty = sim.first_line();
    ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;

    xvfb_server x(W, H, 24);
    ASSERT_TRUE(x.ok());
    x11_probe p(x.display());
    ASSERT_TRUE(p.ok());
    child q({QUESMAR_BIN, "--p" + pty}, dir.path + "/quesmar.err", x.display());
    Window w = p.wait_for_window("Quesmar.64.App", START_LIMIT);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(eventually([&] { return p.pixel(w, 5, 300) == 0xC0C0C0; }));
    ASSERT_TRUE(eventually([&] { return status_shows(p, w, "Not connected"); }));

    click(p, w, CONNECT);
    ASSERT_TRUE(eventually([&] { return status_shows(p, w, "Quesmar connected"); }));
    EXPECT_GE(count_of(read_file(sim_log), "vna-sim: rx 0D"), 1);

    const char* acquired[] = {"OPEN acquised", "SHORT acquised", "LOAD acquised", "ISOLATION acquised",
                              "THRU acquised"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(acquired[i]);
        click(p, w, STANDARDS[i]);
        ASSERT_TRUE(eventually([&] { return status_shows(p, w, acquired[i]); }));
        EXPECT_EQ(count_of(read_file(sim_log), "vna-sim: sweep "), i + 1);
    }
    click(p, w, CAL_APPLY);
    ASSERT_TRUE(eventually([&] { return status_shows(p, w, "Calibration active"); }));

    click(p, w, SCAN);
    ASSERT_TRUE(eventually([&] { return status_shows(p, w, "Scan completed"); }));
    const std::string log = read_file(sim_log);
    EXPECT_NE(log.find("sweep 6 start=1000000 step=1997500 points=401 setting=1 device=resistor:100"),
              std::string::npos)
        << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);

    // 100 ohm: a flat standing-wave ratio of 2, one level line across the upper plot, at the
    // height of 2 on its automatic scale (1 .. 3, or 0 .. 3 when noise takes a value below 2).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const trace_rows t = upper_trace(grab(p, w));
    EXPECT_GT(t.yellow, 300);
    EXPECT_GT(t.near_peak, t.yellow * 9 / 10);  // level: no slope, no other curve
    EXPECT_TRUE(std::abs(t.peak - (PLOT_TOP + PLOT_ROWS / 2)) <= 6 ||
                std::abs(t.peak - (PLOT_TOP + PLOT_ROWS / 3)) <= 6)
        << t.peak;

    // The S21 tab replaces the Smith chart's black.
    EXPECT_EQ(p.pixel(w, 60, 120), 0x000000u);
    click(p, w, S21_TAB);
    EXPECT_TRUE(eventually([&] { return p.pixel(w, 60, 120) != 0x000000u; }));

    p.focus(w);
    p.move_to(w, 100, 100);
    p.key("Escape");
    int status = -1;
    ASSERT_TRUE(q.wait_exit(&status, std::chrono::seconds(20)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// quesmar --sim: the simulator inside the program, its console on standard input, the
// standards held while they are acquired, a device chosen from the console, a screenshot, and
// EXIT ending the program with status 0.
TEST(QuesmarMainPage, BuiltInSimulatorTakesTheConsole)
{
    test::TempDir dir("quesmar-e2e");
    xvfb_server x(W, H, 24);
    ASSERT_TRUE(x.ok());
    x11_probe p(x.display());
    ASSERT_TRUE(p.ok());
    child q({QUESMAR_BIN, "--sim=resistor:100"}, dir.path + "/quesmar.err", x.display(), true);
    EXPECT_EQ(q.first_line().rfind("simulated analyzer on /dev/pts/", 0), 0u);
    const std::string help = q.say("help");
    EXPECT_NE(help.find("dut DEVICE"), std::string::npos);
    EXPECT_NE(help.find("capacitor:C"), std::string::npos);
    Window w = p.wait_for_window("Quesmar.64.App", START_LIMIT);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(eventually([&] { return status_shows(p, w, "Not connected"); }));
    click(p, w, CONNECT);
    ASSERT_TRUE(eventually([&] { return status_shows(p, w, "Quesmar connected"); }));
    // OPEN first (it starts a calibration afresh), the others in any order: the port holds each
    // standard while it is acquired.
    const int order[] = {0, 4, 2, 3, 1};
    const char* acquired[] = {"OPEN acquised", "SHORT acquised", "LOAD acquised", "ISOLATION acquised",
                              "THRU acquised"};
    for (int i : order) {
        click(p, w, STANDARDS[i]);
        ASSERT_TRUE(eventually([&] { return status_shows(p, w, acquired[i]); })) << acquired[i];
    }
    click(p, w, CAL_APPLY);
    ASSERT_TRUE(eventually([&] { return status_shows(p, w, "Calibration active"); }));
    click(p, w, SCAN);
    ASSERT_TRUE(eventually([&] { return status_shows(p, w, "Scan completed"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    trace_rows level = upper_trace(grab(p, w));
    EXPECT_GT(level.near_peak, level.yellow * 9 / 10);  // the resistor, calibrated: level

    EXPECT_EQ(q.say("dut capacitor:22p"), "ok");
    click(p, w, SCAN);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(eventually([&] { return status_shows(p, w, "Scan completed"); }));
    trace_rows curve = upper_trace(grab(p, w));
    EXPECT_LT(curve.near_peak, curve.yellow / 2);  // a capacitor's ratio falls across the sweep

    const std::string shot = dir.path + "/main.png";
    EXPECT_EQ(q.say("shot " + shot), "ok " + shot);
    std::ifstream png(shot, std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");

    click(p, w, EXIT);
    int status = -1;
    ASSERT_TRUE(q.wait_exit(&status, std::chrono::seconds(20)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

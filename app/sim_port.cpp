// The in-process analyzer simulator and its console.
#include "app/sim_port.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/screenshot.h"
#include "app/startup.h"
#include "graphics/canvas.h"
#include "instrument/vna_quesmar.h"
#include "platform/input.h"
#include "runtime/faults.h"
#include "runtime/serial.h"
#include "runtime/tasks.h"
#include "sim/vna_sim.h"

char sim_port_devices[SIM_DEVICES_SIZE] = "";
int sim_port_requested = 0;

namespace {
constexpr const char* SIM_OPTION = "--sim";
constexpr int CONSOLE_POLL_MS = 10;
constexpr int LINE_SIZE = 256;
constexpr int REPLY_SIZE = 512;
constexpr int TAP_HOLD_MS = 250;  // a tap is held for several page passes
constexpr int SHOT_WAIT_MS = 5000;
// One line, like every answer of the console.
constexpr const char* HELP_TEXT =
    "commands: dut DEVICE | sequence D1,D2,... | noise LEVEL | baud N | fault F[:k] | status | tap X Y | "
    "shot FILE.png | quit -- devices: open short load isolation thru resistor:R inductor:L capacitor:C "
    "antenna:F bandpass:F[:B] (values take f p n u m k M G, e.g. dut resistor:100, dut capacitor:22p)";

// The simulator's device name of each standard command (3 .. 7).
constexpr const char* STANDARD_DEVICE[] = {"open", "short", "load", "isolation", "thru"};

std::atomic<int> sim{-1};
// A standard is on the port until the device task has finished more than `hold_done`
// commands; then `restore` goes back on (a "dut ..." or "sequence ..." line).
std::atomic<int> holding{0};
std::atomic<unsigned> hold_done{0};
char restore[LINE_SIZE];
char deferred[LINE_SIZE];  // a terminal line typed during the hold
// Putting a standard on and giving the device back run on different threads (page, console):
// a give-back decided on the previous hold must not land after the next standard went on.
std::mutex hold_lock;
std::atomic<int> console_stop{0};
std::atomic<int> console_ended{0};
unsigned long console_thread = 0;
constexpr int CONSOLE_END_WAIT_MS = 200;

void copy_text(char* dst, std::size_t size, const char* src)
{
    std::snprintf(dst, size, "%s", src);
}

bool starts_with(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The device on the port now, from the simulator's status line ("ok device=D faults=...").
bool current_device(char* out, std::size_t size)
{
    char status[REPLY_SIZE];
    if (vnasim_command(sim.load(), "status", status, sizeof status) != VNASIM_OK) return false;
    const char* d = std::strstr(status, "device=");
    if (d == nullptr) return false;
    d += std::strlen("device=");
    std::size_t n = std::strcspn(d, " ");
    if (n == 0 || n + 1 > size) return false;
    std::memcpy(out, d, n);
    out[n] = '\0';
    return true;
}

void* console(void*)
{
    char line[LINE_SIZE];
    std::size_t used = 0;
    bool input_open = true;
    while (console_stop.load() == 0) {
        sim_port_poll();
        if (!input_open) {
            usleep(CONSOLE_POLL_MS * 1000);
            continue;
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, CONSOLE_POLL_MS) <= 0) continue;
        char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n <= 0) {
            input_open = false;
            continue;
        }
        if (c != '\n') {
            if (used + 1 < sizeof line) line[used++] = c;  // an overlong line is cut here, then refused
            continue;
        }
        line[used] = '\0';
        used = 0;
        char reply[REPLY_SIZE];
        const int go_on = sim_port_line(line, reply, sizeof reply);
        if (reply[0] != '\0') std::printf("%s\n", reply);
        std::fflush(stdout);
        if (!go_on) Shutdown.store(1);
    }
    console_ended.store(1);
    return nullptr;
}
}  // namespace

int sim_port_request(const char* arg)
{
    if (!starts_with(arg, SIM_OPTION)) return 0;
    const char* rest = arg + std::strlen(SIM_OPTION);
    if (rest[0] != '\0' && rest[0] != '=') return 0;
    sim_port_requested = 1;
    copy_text(sim_port_devices, sizeof sim_port_devices, rest[0] == '=' ? rest + 1 : "");
    return 1;
}

int sim_port_start(char* why, std::size_t why_size)
{
    if (why_size > 0) why[0] = '\0';
    if (!sim_port_requested) return 1;
    if (sim.load() >= 0) return 1;
    vnasim_options opt;
    vnasim_default_options(&opt);
    copy_text(opt.devices, sizeof opt.devices, sim_port_devices[0] != '\0' ? sim_port_devices : SIM_DEFAULT_DEVICE);
    opt.noise = SIM_NOISE;
    if (!vnasim_check_options(&opt, why, why_size)) return 0;
    int s = vnasim_start(&opt, why, why_size);
    if (s < 0) return 0;
    if (!vnasim_serve_thread(s)) {
        vnasim_stop(s);
        copy_text(why, why_size, "simulator thread not started");
        return 0;
    }
    sim.store(s);
    // The selector shows the device of --p; the simulator takes its place.
    copy_text(vna_port_device, sizeof vna_port_device, vnasim_slave_path(s));
    serial_set_device(ANALYZER_PORT, vna_port_device);
    return 1;
}

const char* sim_port_path()
{
    int s = sim.load();
    return s >= 0 ? vnasim_slave_path(s) : "";
}

int sim_port_running()
{
    return sim.load() >= 0;
}

void sim_port_hold_standard(int c)
{
    int s = sim.load();
    if (s < 0 || c < VNA_CMD_CAL_OPEN || c > VNA_CMD_CAL_THRU) return;
    if (vna_state.load() != VNA_STATE_CONNECTED || vna_command.load() != 0) return;
    std::lock_guard<std::mutex> lock(hold_lock);
    if (holding.load() == 0) {
        char device[LINE_SIZE - 8];
        if (!current_device(device, sizeof device)) return;
        std::snprintf(restore, sizeof restore, "dut %s", device);
    }
    // The standard for this command's sweep set-up, the device again from the next one on:
    // a sweep right after the standard measures the device even before the give-back below.
    char line[2 * LINE_SIZE];
    std::snprintf(line, sizeof line, "sequence %s,%s", STANDARD_DEVICE[c - VNA_CMD_CAL_OPEN],
                  restore + std::strlen("dut "));
    hold_done.store(vna_commands_done.load());
    if (vnasim_command(s, line, nullptr, 0) == VNASIM_OK) holding.store(1);
}

int sim_port_poll()
{
    int s = sim.load();
    if (s < 0 || holding.load() == 0) return 0;
    std::lock_guard<std::mutex> lock(hold_lock);
    if (holding.load() == 0) return 0;
    if (vna_commands_done.load() == hold_done.load()) return 1;
    vnasim_command(s, restore, nullptr, 0);
    holding.store(0);
    if (deferred[0] != '\0') {
        vnasim_command(s, deferred, nullptr, 0);
        deferred[0] = '\0';
    }
    return 0;
}

namespace {
// "tap X Y": pressed, held for a few passes, released, through the pointer's input handlers.
void tap(const char* args, char* reply, std::size_t size)
{
    int x = 0, y = 0;
    char extra = 0;
    if (std::sscanf(args, "%d %d %c", &x, &y, &extra) != 2 || x < 0 || y < 0 || x >= crtx || y >= crty) {
        copy_text(reply, size, "error: tap X Y inside the screen");
        return;
    }
    input_button_press(x, y);
    usleep(TAP_HOLD_MS * 1000);
    input_button_release();
    usleep(TAP_HOLD_MS * 1000);
    copy_text(reply, size, "ok");
}

// "shot FILE": written by the main thread between two passes; waits until it is.
void shot(const char* path, char* reply, std::size_t size)
{
    const long before = screenshot_done();
    if (!screenshot_request(path)) {
        copy_text(reply, size, "error: shot FILE (one at a time)");
        return;
    }
    for (int waited = 0; screenshot_done() == before && waited < SHOT_WAIT_MS; waited += 10) usleep(10 * 1000);
    if (screenshot_done() == before)
        copy_text(reply, size, "error: the screen was not drawn");
    else if (!screenshot_last_ok())
        copy_text(reply, size, "error: cannot write the file");
    else
        std::snprintf(reply, size, "ok %s", path);
}
}  // namespace

int sim_port_line(const char* line, char* reply, std::size_t size)
{
    if (size > 0) reply[0] = '\0';
    while (*line == ' ' || *line == '\t') ++line;
    if (std::strcmp(line, "help") == 0 || std::strcmp(line, "?") == 0) {
        copy_text(reply, size, HELP_TEXT);
        return 1;
    }
    if (starts_with(line, "tap ")) {
        tap(line + 4, reply, size);
        return 1;
    }
    if (starts_with(line, "shot ")) {
        shot(line + 5, reply, size);
        return 1;
    }
    int s = sim.load();
    if (s < 0) {
        copy_text(reply, size, "error: no simulator");
        return 1;
    }
    if (holding.load() != 0 && (starts_with(line, "dut ") || starts_with(line, "sequence "))) {
        if (std::strlen(line) + 1 > sizeof deferred) {
            copy_text(reply, size, "error: line too long");
            return 1;
        }
        vnasim_options check;
        vnasim_default_options(&check);
        copy_text(check.devices, sizeof check.devices, std::strchr(line, ' ') + 1);
        if (!vnasim_check_options(&check, reply, size)) return 1;
        copy_text(deferred, sizeof deferred, line);
        copy_text(reply, size, "ok (after the standard being acquired)");
        return 1;
    }
    return vnasim_command(s, line, reply, size) == VNASIM_QUIT ? 0 : 1;
}

int sim_port_start_console()
{
    if (console_thread != 0) return 1;
    console_stop.store(0);
    console_ended.store(0);
    console_thread = exec_task_hidden(console, 0, 0);
    return console_thread != 0;
}

void sim_port_stop()
{
    if (console_thread != 0) {
        console_stop.store(1);
        // It sees the request within one poll; cancelling is only the fallback.
        for (int waited = 0; console_ended.load() == 0 && waited < CONSOLE_END_WAIT_MS; ++waited) usleep(1000);
        remove_task_hidden(console_thread);
        console_thread = 0;
    }
    int s = sim.exchange(-1);
    if (s >= 0) vnasim_stop(s);
    holding.store(0);
    deferred[0] = '\0';
}

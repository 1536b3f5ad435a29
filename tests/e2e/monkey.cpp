// quesmar_monkey — random touches, drags and keys on the real quesmar window (XTest, private
// Xvfb) against the simulated analyzer (quesmar --sim=resistor:100).
//
//   quesmar_monkey [--events=10000] [--seed=N] [--quesmar=PATH]
//
// The event stream is a function of the seed alone (positions, kinds, hold times and pauses),
// so a failure replays with the seed it prints. A share of the touches goes to the objects
// that lead somewhere (CONNECT, the tabs, the selectors, the sweep fields and their keyboard,
// SAVE CAL and LOAD CAL and the file browser's controls), the rest anywhere on the window; a
// drag may leave the window, where the pointer keeps reporting positions off the canvas.
// Checked while it runs and at the end:
//   - no crash: the program ends only by its EXIT button (status 0; it is started again);
//   - no hang: the page keeps passing (its pass counter moves at least every 10 s, except
//     while a text entry holds the main thread for the operator);
//   - nothing drawn outside the canvas: the window is centred on a larger screen whose
//     margins must stay untouched, and a sanitizer build (QUESMAR_BIN of build-asan) reports
//     nothing;
//   - the calibration file on disk intact: "vna.cal", made before by vna-cli, is still the
//     same or, when the monkey saved over it, a complete calibration; so is every other
//     ".cal" file the monkey left in the program's folder.
// MONKEY_LOG=1 prints every event, MONKEY_TRACE=1 the program's state at every check,
// MONKEY_SHOTS=DIR a screenshot every 100 events; DRIVE_KEEP=1 keeps the program's folder.
// When run as root, the program runs as "nobody": random names typed into the file browser
// can only be written where everyone may write.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "e2e/app_session.h"

namespace {

constexpr int HANG_LIMIT_S = 10;            // the page must pass at least this often
constexpr int ENTRY_LIMIT_S = 120;          // a text entry may hold the main thread this long
constexpr int CHECK_EVERY_EVENTS = 25;      // program checks between events
constexpr int XVFB_W = 1088, XVFB_H = 648;  // the window stays centred (no full screen)
constexpr uint32_t CAL_MAGIC = 0x564E4143;
constexpr int CAL_HEADER_BYTES = 32;

// Places worth touching often: they open the keyboard, the browser, the tabs.
constexpr at::point TARGETS[] = {
    at::connect,
    at::scan,
    at::tab_s11,
    at::tab_s21,
    at::tab_rlc,
    at::tab_4,
    at::tab_5,
    at::estart,
    at::estop,
    at::epoints,
    at::upper_selector,
    at::lower_selector,
    at::cal_open,
    at::cal_apply,
    at::cal_save,
    at::cal_load_file,
    at::cal_save,
    at::cal_load_file,
    at::name_field,
    at::ok,
    at::abort_browser,
    at::scroll_down,
    at::scroll_up,
    at::list_first,
    at::list_second,
    at::combo_arrow,
    at::contin,
    at::stop,
    at::smith,
    at::strip,
    at::upper_trace,
    at::lower_trace,
    at::slow,
    at::disconnect,
    at::connect,
    at::connect,
    at::cal_save,
    at::cal_load_file,
    // The browser's Abort and close buttons (a browser left open keeps the main page away).
    at::abort_browser,
    {797, 134},
    // The numeric on-screen keyboard of the sweep fields: Ent, Esc, BS, a digit.
    {590, 394},
    {534, 394},
    {590, 394},
    {422, 394},
    {422, 222},
};

// Keys of a physical keyboard: digits, letters, the editing keys.
constexpr const char* KEYS[] = {"0",      "1",    "2",      "5",     "9",     "a",         "b",
                                "c",      "x",    "period", "minus", "space", "BackSpace", "Return",
                                "Delete", "Left", "Right",  "Tab",   "slash", "asterisk"};

enum kind { TAP, LONG_PRESS, DRAG, KEY, TARGET };
const char* const KIND_NAME[] = {"taps", "long presses", "drags", "keys", "aimed taps"};

struct event {
    kind k;
    int x, y, x2, y2;  // position; drag end
    int hold_ms, gap_ms, steps;
    const char* key;
};

event make_event(std::mt19937_64& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    event e{};
    const int r = pick(0, 99);
    e.k = r < 40 ? TAP : r < 43 ? LONG_PRESS : r < 58 ? DRAG : r < 75 ? KEY : TARGET;
    e.x = pick(0, drive::SCREEN_W - 1);
    e.y = pick(0, drive::SCREEN_H - 1);
    e.gap_ms = pick(0, 8);
    switch (e.k) {
        case TAP:
            // Most taps are shorter than a pass (the page may miss them), some are held.
            e.hold_ms = pick(0, 4) == 0 ? pick(50, 130) : pick(1, 20);
            break;
        case LONG_PRESS:
            e.hold_ms = pick(120, 250);
            break;
        case DRAG:
            e.x2 = pick(-40, drive::SCREEN_W + 40);  // a drag may leave the window
            e.y2 = pick(-30, drive::SCREEN_H + 30);
            e.steps = pick(2, 6);
            e.hold_ms = pick(3, 12);  // per step
            break;
        case KEY:
            e.key = KEYS[pick(0, static_cast<int>(std::size(KEYS)) - 1)];
            e.hold_ms = pick(1, 15);
            break;
        case TARGET: {
            const at::point p = TARGETS[pick(0, static_cast<int>(std::size(TARGETS)) - 1)];
            e.x = p.x + pick(-3, 3);
            e.y = p.y + pick(-3, 3);
            e.hold_ms = pick(55, 75);  // longer than a pass: the page sees it
            break;
        }
    }
    return e;
}

void play(drive::app_session& s, const event& e)
{
    switch (e.k) {
        case TAP:
        case LONG_PRESS:
        case TARGET:
            s.move(e.x, e.y);
            s.button(true);
            drive::sleep_ms(e.hold_ms);
            s.button(false);
            break;
        case DRAG:
            s.move(e.x, e.y);
            s.button(true);
            for (int i = 1; i <= e.steps; ++i) {
                drive::sleep_ms(e.hold_ms);
                s.move(e.x + (e.x2 - e.x) * i / e.steps, e.y + (e.y2 - e.y) * i / e.steps);
            }
            drive::sleep_ms(e.hold_ms);
            s.button(false);
            break;
        case KEY:
            s.key(e.key, true);
            drive::sleep_ms(e.hold_ms);
            s.key(e.key, false);
            break;
    }
    drive::sleep_ms(e.gap_ms);
}

uint32_t le32(const std::string& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// A complete calibration file: its header and five arrays of as many points as it names.
std::string cal_file_problem(const std::string& bytes)
{
    if (bytes.size() < CAL_HEADER_BYTES) return "shorter than its header (" + std::to_string(bytes.size()) + " bytes)";
    if (le32(bytes, 0) != CAL_MAGIC) return "no calibration header";
    const unsigned points = static_cast<unsigned char>(bytes[24]) | static_cast<unsigned char>(bytes[25]) << 8;
    if (points < 2 || points > 2001) return "names " + std::to_string(points) + " points";
    const size_t want = CAL_HEADER_BYTES + static_cast<size_t>(points) * 5 * 8;
    if (bytes.size() != want)
        return std::to_string(bytes.size()) + " bytes for " + std::to_string(points) + " points (want " +
               std::to_string(want) + ")";
    return "";
}

// vna.cal made by vna-cli against vna-sim: the five standards and their calibration.
bool make_calibration(const std::string& folder)
{
    drive::run_options so;
    so.pipe_in = so.pipe_out = true;
    drive::child sim =
        drive::child::start({VNA_SIM_BIN, "--sequence", "open,short,load,isolation,thru,resistor:100"}, so);
    std::string pty;
    if (!sim.read_line(&pty, 10000)) return false;
    drive::run_options co;
    co.cwd = folder.c_str();
    drive::child cli = drive::child::start({VNA_CLI_BIN, "--port", pty, "--points", "201", "connect", "open", "short",
                                            "load", "isol", "thru", "apply", "save=vna.cal"},
                                           co);
    return cli.wait_end(60000) && cli.exited_cleanly();
}

std::string sanitizer_report(const std::string& log)
{
    const std::string text = drive::read_file(log);
    for (const char* mark :
         {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer"}) {
        const size_t at = text.find(mark);
        if (at != std::string::npos) return text.substr(at, 300);
    }
    return "";
}

// Screen pixels outside the window that are not the root's black.
int drawn_outside(drive::app_session& s)
{
    XImage* img = XGetImage(s.display(), DefaultRootWindow(s.display()), 0, 0, static_cast<unsigned>(s.screen_w()),
                            static_cast<unsigned>(s.screen_h()), AllPlanes, ZPixmap);
    if (img == nullptr) return -1;
    const int x0 = s.origin_x() - 5, y0 = s.origin_y() - 5;  // the window's border
    const int x1 = s.origin_x() + drive::SCREEN_W + 5, y1 = s.origin_y() + drive::SCREEN_H + 5;
    int n = 0;
    for (int y = 0; y < s.screen_h(); ++y)
        for (int x = 0; x < s.screen_w(); ++x)
            if ((x < x0 || x >= x1 || y < y0 || y >= y1) && (XGetPixel(img, x, y) & 0xFFFFFF) != 0) ++n;
    XDestroyImage(img);
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    long events = 10000;
    uint64_t seed = static_cast<uint64_t>(std::time(nullptr)) ^ (static_cast<uint64_t>(getpid()) << 20);
    std::string quesmar = QUESMAR_BIN;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--events=", 9) == 0)
            events = std::atol(argv[i] + 9);
        else if (std::strncmp(argv[i], "--seed=", 7) == 0)
            seed = std::strtoull(argv[i] + 7, nullptr, 10);
        else if (std::strncmp(argv[i], "--quesmar=", 10) == 0)
            quesmar = argv[i] + 10;
        else {
            std::fprintf(stderr, "usage: quesmar_monkey [--events=N] [--seed=N] [--quesmar=PATH]\n");
            return 2;
        }
    }
    std::printf("monkey: seed %llu, %ld events, %s (replay: quesmar_monkey --seed=%llu --events=%ld)\n",
                static_cast<unsigned long long>(seed), events, quesmar.c_str(), static_cast<unsigned long long>(seed),
                events);
    std::fflush(stdout);
    auto fail = [&](long at, const std::string& why) {
        std::printf("monkey FAILED at event %ld of seed %llu: %s\n", at, static_cast<unsigned long long>(seed),
                    why.c_str());
        std::printf("replay: quesmar_monkey --seed=%llu --events=%ld\n", static_cast<unsigned long long>(seed), events);
        return 1;
    };

    drive::session_options o;
    o.device = "resistor:100";
    o.uid = getuid() == 0 ? drive::NOBODY : 0;
    o.screen_w = XVFB_W;
    o.screen_h = XVFB_H;
    drive::app_session s(quesmar, VNA_SIM_BIN, o);
    if (!s.ok()) return fail(0, "no program: " + s.why);
    if (!make_calibration(s.folder().path())) return fail(0, "vna-cli could not make vna.cal");
    const std::string cal_path = s.folder().file("vna.cal");
    if (o.uid != 0 && chown(cal_path.c_str(), o.uid, o.uid) != 0) return fail(0, "cannot hand vna.cal over");
    const std::string cal_before = drive::read_file(cal_path);
    if (!cal_file_problem(cal_before).empty()) return fail(0, "vna-cli's vna.cal: " + cal_file_problem(cal_before));

    std::mt19937_64 rng(seed);
    long kinds[5] = {};
    int restarts = 0, dialogs = 0, keyboards = 0;
    std::set<int> tabs;
    bool was_dialog = false, was_keyboard = false;
    long last_passes = s.passes();
    double last_progress = drive::now_s(), entry_since = 0;
    const double started = drive::now_s();
    for (long i = 1; i <= events; ++i) {
        const event e = make_event(rng);
        ++kinds[e.k];
        if (std::getenv("MONKEY_LOG"))
            std::printf("event %ld: %s at %d,%d to %d,%d hold %d steps %d key %s\n", i, KIND_NAME[e.k], e.x, e.y, e.x2,
                        e.y2, e.hold_ms, e.steps, e.key ? e.key : "-");
        play(s, e);
        if (i % CHECK_EVERY_EVENTS != 0 && i != events) continue;
        if (std::getenv("MONKEY_SHOTS") && i % 100 == 0)
            s.screenshot(std::string(std::getenv("MONKEY_SHOTS")) + "/m" + std::to_string(i) + ".png");
        if (std::getenv("MONKEY_TRACE"))
            std::printf("%ld: passes %ld editing %d keyboard %d dialog %d tab %d state %d '%s'\n", i, s.passes(),
                        s.editing(), s.keyboard_shown(), s.dialog_open(), s.tab(), s.state(), s.status().c_str());
        if (!s.program().alive()) {
            s.button(false);
            if (!s.program().exited_cleanly()) return fail(i, "the program ended: " + s.program().how());
            const std::string report = sanitizer_report(s.log_path());
            if (!report.empty()) return fail(i, "sanitizer: " + report);
            // EXIT ends the program at once (status 0): start it again and go on.
            ++restarts;
            if (!s.restart()) return fail(i, "the program did not start again: " + s.why);
            last_passes = s.passes();
            last_progress = drive::now_s();
            continue;
        }
        const bool dialog = s.dialog_open(), keyboard = s.keyboard_shown() != 0;
        dialogs += dialog && !was_dialog;
        keyboards += keyboard && !was_keyboard;
        was_dialog = dialog;
        was_keyboard = keyboard;
        tabs.insert(s.tab());
        const long p = s.passes();
        const double now = drive::now_s();
        const bool entry = s.editing() > 0 || keyboard;
        if (!entry)
            entry_since = 0;
        else if (entry_since == 0)
            entry_since = now;
        if (p != last_passes) {
            last_passes = p;
            last_progress = now;
        } else if (entry ? now - entry_since > ENTRY_LIMIT_S : now - last_progress > HANG_LIMIT_S) {
            return fail(i, "hang: no pass for " + std::to_string(static_cast<int>(now - last_progress)) + " s (state " +
                               std::to_string(s.state()) + ", status '" + s.status() + "')");
        }
    }
    s.button(false);
    drive::sleep_ms(300);
    if (!s.program().alive() && !s.program().exited_cleanly())
        return fail(events, "the program ended: " + s.program().how());
    const int outside = drawn_outside(s);
    if (outside != 0) {
        s.screenshot(s.folder().file("outside.png"));
        return fail(events, std::to_string(outside) + " pixels drawn outside the window");
    }
    const std::string report = sanitizer_report(s.log_path());
    if (!report.empty()) return fail(events, "sanitizer: " + report);

    // The calibration files: vna.cal the same or complete, and every other .cal complete.
    const std::string cal_after = drive::read_file(cal_path);
    bool cal_rewritten = cal_after != cal_before;
    if (!cal_file_problem(cal_after).empty()) return fail(events, "vna.cal: " + cal_file_problem(cal_after));
    int cal_files = 0;
    if (DIR* d = opendir(s.folder().path().c_str())) {
        while (dirent* f = readdir(d)) {
            const std::string name = f->d_name;
            if (name.find(".cal") == std::string::npos) continue;
            ++cal_files;
            const std::string problem = cal_file_problem(drive::read_file(s.folder().file(name)));
            if (!problem.empty()) {
                closedir(d);
                return fail(events, "'" + name + "': " + problem);
            }
        }
        closedir(d);
    }
    const long passes = s.passes();
    std::printf("monkey passed: %ld events in %.0f s (", events, drive::now_s() - started);
    for (int k = 0; k < 5; ++k) std::printf("%s%ld %s", k ? ", " : "", kinds[k], KIND_NAME[k]);
    std::printf(
        "); %ld passes, %u device commands, %d restarts after EXIT, browser opened %d times, keyboard shown "
        "%d times, tabs seen:",
        passes, s.commands_done(), restarts, dialogs, keyboards);
    for (int t : tabs) std::printf(" %d", t);
    std::printf("; vna.cal %s, %d .cal files in the folder\n", cal_rewritten ? "saved over (complete)" : "unchanged",
                cal_files);
    return 0;
}

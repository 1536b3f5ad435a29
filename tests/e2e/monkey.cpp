// quesmar_monkey — random touches, drags and keys on the real quesmar window (XTest, private
// Xvfb) against the simulated analyzer (quesmar --sim=resistor:100).
//
//   quesmar_monkey [--events=10000] [--seed=N] [--quesmar=PATH] [--eager]
//
// The event stream: every event takes the same twelve numbers from the seeded generator,
// whatever the program shows. What the monkey sees of the program just before the event (read
// from the program's own globals: the page, the tab, a text entry and its keyboard, the file
// browser's window and list, the port selector's list) only chooses what those numbers mean:
//   - everywhere, random taps (mostly shorter than a pass, so the page may miss them), long
//     presses, drags (which may leave the window) and keys of a physical keyboard;
//   - on the main page, aimed taps at the tabs, the fields, the calibration buttons (SAVE CAL
//     and LOAD CAL more often once connected, CONNECT more often before), the port selector,
//     holds on the traces and the chart, drags along the readout strip;
//   - while the on-screen keyboard is up, taps on its keys, Ent more often than the others,
//     and the Escape key; while a field takes typed text (keyboard mode), typing;
//   - in the file browser, taps on its list entries (once or twice quickly), the name and type
//     fields, OK, Abort, close, maximise, the scroll buttons and a drag in the scroll track;
//   - with the port list open, its row and its arrow.
// Aimed touches wait for the page to pass before and after, so that it sees the press and the
// release. When the page has not passed for a while outside a text entry (a handler waiting,
// the keyboard being put away), the monkey lifts the finger and waits for it as an operator
// would; --eager goes on tapping instead (which today stalls the program, see CMakeLists.txt).
// What the program shows depends on timing, so the stream is a function of the seed
// and of what was seen: a replay takes the same draws and chooses the same way wherever the
// program showed the same, which it mostly does. A failure prints the seed that replays it;
// MONKEY_LOG=1 prints each event with what it was chosen for.
// The program's folder holds, besides vna.cal (made by vna-cli), more copies of it than the
// browser's list shows at once and two folders, so the list scrolls and can be entered.
// Checked while it runs and at the end:
//   - no crash: the program ends only by its EXIT button or the Escape key (status 0; it is
//     started again);
//   - no hang: the page keeps passing (its pass counter moves at least every 10 s, except
//     while a text entry holds the main thread for the operator);
//   - nothing drawn outside the canvas: the window is centred on a larger screen whose
//     margins must stay untouched, and a sanitizer build (QUESMAR_BIN of build-asan) reports
//     nothing;
//   - the calibration files on disk intact: "vna.cal" still the same or, when the monkey saved
//     over it, a complete calibration; so is every other ".cal" file in the program's folder
//     and its subfolders;
//   - coverage: a run of 2000 events or more must have spent events on each of the tabs S11,
//     S21 and RLC, opened the file browser and a text entry; the figures are printed.
// MONKEY_TRACE=1 prints the program's state at every check, MONKEY_SHOTS=DIR saves a
// screenshot every 100 events (named for what was on show); DRIVE_KEEP=1 keeps the folder.
// When run as root, the program runs as "nobody": random names typed into the file browser
// can only be written where everyone may write.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "app/Combo_box.h"
#include "app/pagedialog3.h"
#include "e2e/app_session.h"

namespace {

constexpr int HANG_LIMIT_S = 10;            // the page must pass at least this often
constexpr int ENTRY_LIMIT_S = 120;          // a text entry may hold the main thread this long
constexpr int CHECK_EVERY_EVENTS = 25;      // program checks between events
constexpr int SHOT_EVERY_EVENTS = 100;      // MONKEY_SHOTS
constexpr int XVFB_W = 1088, XVFB_H = 648;  // the window stays centred (no full screen)
constexpr uint32_t CAL_MAGIC = 0x564E4143;
constexpr int CAL_HEADER_BYTES = 32;
constexpr int COVERAGE_MIN_EVENTS = 2000;  // runs this long must reach every tab and the browser
constexpr int DRAWS = 12;                  // generator outputs per event, whatever it becomes

// Aimed touches: the program's event thread takes a press or release (seen in touch_premuto;
// a release waits there until the press was read, at most 250 ms), then one pass of the page
// (50 ms, longer while a handler works) must see it. A motion is not visible: given a while.
constexpr int REACH_WAIT_MS = 300;
constexpr int PASS_WAIT_MS = 150;
constexpr int MOTION_LATENCY_MS = 25;
// Keys of the on-screen keyboard are read by the entry loop, not by passes: held for (some of)
// its debounce readings (the release waits for them), then released long enough for the
// debounced reading of nothing (a press before it is taken for a slide and types nothing).
constexpr int KEY_HOLD_MIN_MS = 30, KEY_HOLD_MAX_MS = 90;
constexpr int KEY_GAP_MIN_MS = 70, KEY_GAP_MAX_MS = 100;
constexpr int LOAD_RESULT_S = 3;  // a confirmed load shows its result within this
// A page that has not passed for STALL_MS outside a text entry is waited for (not --eager).
constexpr int STALL_MS = 150, STALL_WAIT_MS = 3000;

// The program's folder: copies of vna.cal, more than the browser's list shows at once.
constexpr int CAL_COPIES = 70;
constexpr const char* SUBFOLDERS[] = {"sub", "@at"};
constexpr int SUBFOLDER_COPIES = 3;

// The file browser's objects relative to its window (FXX, FYY) and size (FX, FY): the window's
// frame, panel2 inside it, the list inside that, as the browser lays them out.
constexpr int BROWSER_PANEL_X = 5, BROWSER_PANEL_Y = 29;
constexpr int BROWSER_LIST_X = BROWSER_PANEL_X + 4, BROWSER_LIST_Y = BROWSER_PANEL_Y + 29;
constexpr int BROWSER_COLUMN_GAP = 40;  // added to the widest name per list column
// The port selector's list rows, on the page.
constexpr int COMBO_ROW_X = 50, COMBO_ROW_Y = 44, COMBO_ROW_PITCH = 19;

// Keys of a physical keyboard: digits, letters, the editing keys.
constexpr const char* KEYS[] = {"0",      "1",    "2",      "5",     "9",     "a",         "b",
                                "c",      "x",    "period", "minus", "space", "BackSpace", "Return",
                                "Delete", "Left", "Right",  "Tab",   "slash", "asterisk"};
// While a field takes text: mostly what a name or a number is made of, and Escape (cancel).
constexpr const char* ENTRY_KEYS[] = {"0", "1", "3", "5", "7", "9",     "period",    "minus",  "a",
                                      "e", "m", "s", "t", "z", "space", "BackSpace", "Escape", "Return"};
// Return during a touch-mode entry makes every later entry a keyboard-mode one; it is kept
// only for one draw in this many, else BackSpace.
constexpr int RETURN_KEPT_ONE_IN = 8;
// Escape on the bare page ends the program (it is started again): one key draw in this many.
constexpr int ESCAPE_ONE_IN = 300;

enum context { MAIN, BROWSER, PORT_LIST, KEYBOARD, TYPING, CONTEXTS };
const char* const CONTEXT_NAME[] = {"main", "browser", "port list", "keyboard", "typing"};

// Share of each kind per context, in percent: tap, long press, drag, key; the rest is aimed.
struct mix {
    int tap, long_press, drag, key;
};
constexpr mix MIX[CONTEXTS] = {
    {44, 3, 14, 17},  // main page
    {38, 2, 8, 10},   // file browser
    {30, 2, 8, 5},    // port list open
    {12, 1, 2, 25},   // on-screen keyboard
    {25, 2, 3, 60},   // keyboard mode: keys type, any touch confirms
};

enum kind { TAP, LONG_PRESS, DRAG, KEY, AIMED_TAP, AIMED_HOLD, AIMED_DRAG, DOUBLE_TAP, KEY_TAP, KINDS };
const char* const KIND_NAME[] = {"taps",        "long presses", "drags",       "keys",    "aimed taps",
                                 "aimed holds", "aimed drags",  "double taps", "key taps"};

// Aimed places of the main page; the weights before and after connecting.
struct target {
    const char* name;
    at::point p;
    kind how;
    int weight_off, weight_on;
};
constexpr target MAIN_TARGETS[] = {
    {"S11 tab", at::tab_s11, AIMED_TAP, 4, 4},
    {"S21 tab", at::tab_s21, AIMED_TAP, 4, 4},
    {"RLC tab", at::tab_rlc, AIMED_TAP, 4, 4},
    {"tab 4", at::tab_4, AIMED_TAP, 1, 1},
    {"tab 5", at::tab_5, AIMED_TAP, 1, 1},
    {"CONNECT", at::connect, AIMED_TAP, 8, 1},
    {"DISCONNECT", at::disconnect, AIMED_TAP, 1, 1},
    {"SCAN", at::scan, AIMED_TAP, 1, 3},
    {"continue", at::contin, AIMED_TAP, 1, 1},
    {"STOP", at::stop, AIMED_TAP, 1, 2},
    {"start field", at::estart, AIMED_TAP, 2, 2},
    {"stop field", at::estop, AIMED_TAP, 2, 2},
    {"points field", at::epoints, AIMED_TAP, 2, 2},
    {"slow", at::slow, AIMED_TAP, 1, 1},
    {"upper selector", at::upper_selector, AIMED_TAP, 1, 1},
    {"lower selector", at::lower_selector, AIMED_TAP, 1, 1},
    {"OPEN", at::cal_open, AIMED_TAP, 1, 1},
    {"SHORT", at::cal_short, AIMED_TAP, 1, 1},
    {"LOAD", at::cal_load, AIMED_TAP, 1, 1},
    {"ISOL", at::cal_isol, AIMED_TAP, 1, 1},
    {"THRU", at::cal_thru, AIMED_TAP, 1, 1},
    {"CAL APPLY", at::cal_apply, AIMED_TAP, 1, 1},
    {"SAVE CAL", at::cal_save, AIMED_TAP, 1, 6},
    {"LOAD CAL", at::cal_load_file, AIMED_TAP, 1, 6},
    {"port selector", at::combo_arrow, AIMED_TAP, 2, 2},
    {"Smith chart", at::smith, AIMED_HOLD, 1, 1},
    {"upper trace", at::upper_trace, AIMED_HOLD, 1, 1},
    {"lower trace", at::lower_trace, AIMED_HOLD, 1, 1},
    {"readout strip", at::strip, AIMED_DRAG, 1, 1},
};
// In keyboard mode EXIT is aimed at too: a new program shows the on-screen keyboard again.
constexpr target EXIT_TARGET{"EXIT", at::exit, AIMED_TAP, 1, 1};

// The browser's controls and their weights.
enum browser_control { ENTRY, ENTRY_TWICE, NAME, TYPE, OK, ABORT, CLOSE, MAXIMISE, UP, DOWN, TRACK, UP_DIR, CONTROLS };
constexpr int CONTROL_WEIGHT[CONTROLS] = {6, 3, 3, 1, 4, 2, 1, 1, 2, 3, 1, 1};
const char* const CONTROL_NAME[CONTROLS] = {
    "list entry", "list entry twice", "name field", "type field",  "OK",           "Abort",
    "close",      "maximise",         "scroll up",  "scroll down", "scroll track", "up a folder"};

// ---- What the monkey sees of the program --------------------------------------------------

// Reads of the program's memory at addresses (the records its global pointers point at).
class peek {
public:
    ~peek() { close_fd(); }
    void attach(pid_t pid)
    {
        if (pid == pid_) return;
        close_fd();
        pid_ = pid;
        fd_ = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    }
    template <class T>
    T at(unsigned long address) const
    {
        T v{};
        if (address != 0 && fd_ >= 0 && pread(fd_, &v, sizeof v, static_cast<off_t>(address)) != sizeof v) v = T{};
        return v;
    }
    std::string text(unsigned long address, std::size_t n) const
    {
        char buf[256] = {};
        n = std::min(n, sizeof buf - 1);
        if (address == 0 || fd_ < 0 || pread(fd_, buf, n, static_cast<off_t>(address)) != static_cast<ssize_t>(n))
            return "";
        return std::string(buf, strnlen(buf, n));
    }

private:
    void close_fd()
    {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    pid_t pid_ = -1;
    int fd_ = -1;
};

struct view {
    bool browser = false, port_list = false, entry = false, keyboard = false, keyboard_mode = false;
    int tab = 0, state = 0;
    // The on-screen keyboard: origin of the keys in pixels, their pitch, the layout.
    int key_x0 = 0, key_y0 = 0, key_pitch = 0, key_nx = 0, key_ny = 0;
    char keys[64] = {};
    // The browser.
    int fxx = 0, fyy = 0, fx = 0, fy = 0, fuls = 0, barpos = 0, ntot = 0, first = 0, columns = 1, rows = 1, dxmax = 0,
        dymax = 20, executed = 0;
    std::string title, filname, dirname, filtype;
    unsigned commands = 0;
    std::string status;
};

context context_of(const view& v)
{
    if (v.entry && v.keyboard && !v.keyboard_mode) return KEYBOARD;
    if (v.entry) return TYPING;
    if (v.browser) return BROWSER;
    if (v.port_list) return PORT_LIST;
    return MAIN;
}

view observe(drive::app_session& s, peek& p)
{
    view v;
    const drive::program_memory& m = s.memory();
    p.attach(s.program().pid);
    v.tab = s.tab();
    v.state = s.state();
    v.entry = s.editing() > 0;
    v.keyboard = s.keyboard_shown() != 0;
    v.keyboard_mode = m.get<unsigned char>("_tastiera") != 0;
    v.browser = s.dialog_open();
    if (v.keyboard) {
        const int cell = m.get<signed char>("t_size");
        v.key_pitch = 8 * cell;
        v.key_x0 = 8 * (m.get<int>("TASTI_X") - 1);
        v.key_y0 = 8 * (m.get<int>("TASTI_Y") - 1);
        v.key_nx = m.get<int>("TASTI_NX");
        v.key_ny = m.get<int>("TASTI_NY");
        if (v.key_nx <= 0 || v.key_ny <= 0 || v.key_nx * v.key_ny >= static_cast<int>(sizeof v.keys) ||
            v.key_pitch <= 0) {
            v.key_nx = v.key_ny = 0;
        } else {
            const std::string layout = p.text(m.get<unsigned long>("_keyboard"), v.key_nx * v.key_ny);
            std::memcpy(v.keys, layout.data(), layout.size());
        }
    }
    const unsigned long d = m.get<unsigned long>("Pagedialog2");
    if (d != 0) {
        using B = Pagedialog2_Struct;
        v.fxx = p.at<int>(d + offsetof(B, FXX));
        v.fyy = p.at<int>(d + offsetof(B, FYY));
        v.fx = p.at<int>(d + offsetof(B, FX));
        v.fy = p.at<int>(d + offsetof(B, FY));
        v.fuls = p.at<int>(d + offsetof(B, FULS));
        v.barpos = p.at<int>(d + offsetof(B, BARPOS));
        v.ntot = p.at<int>(d + offsetof(B, NTOT));
        v.first = p.at<int>(d + offsetof(B, FIRSTLIST));
        v.columns = std::max(1, p.at<int>(d + offsetof(B, WINLISTX)));
        v.rows = std::max(1, p.at<int>(d + offsetof(B, WINLISTY)));
        v.dxmax = p.at<int>(d + offsetof(B, DXMAX));
        v.executed = p.at<uint8_t>(d + offsetof(B, EXECUTED));
        v.title = p.text(d + offsetof(B, TITLE), BROWSER_TITLE_SIZE - 1);
        v.filname = p.text(d + offsetof(B, FILNAME), 80);
        v.dirname = p.text(d + offsetof(B, DIRNAME), 80);
        v.filtype = p.text(d + offsetof(B, FILTYPE), 80);
        v.dymax = std::max(1, m.get<int>("DYMAX"));
    }
    const unsigned long c = m.get<unsigned long>("Co1");
    if (c != 0) {
        v.port_list = p.at<uint8_t>(c + offsetof(TComboBox_Struct, active)) != 0;
    }
    v.commands = s.commands_done();
    v.status = s.status();
    return v;
}

// ---- The events ---------------------------------------------------------------------------

struct event {
    kind k;
    context ctx;
    int x, y, x2, y2;  // position; drag end
    int hold_ms, gap_ms, steps;
    const char* key;
    char what[24];  // the aimed place
};

// The browser's controls on the screen, from its window's place and size.
at::point browser_point(const view& v, browser_control c, const uint64_t* u)
{
    const int px = v.fxx + BROWSER_PANEL_X, py = v.fyy + BROWSER_PANEL_Y;
    const int lx = v.fxx + BROWSER_LIST_X, ly = v.fyy + BROWSER_LIST_Y;
    const int list_w = v.fx - 36, list_h = v.fy - 124;
    const int scroll_x = lx + list_w + 4 + 7;
    switch (c) {
        case ENTRY:
        case ENTRY_TWICE: {
            const int shown = std::min(v.ntot - v.first, v.columns * v.rows);
            if (shown <= 0) return {lx + static_cast<int>(u[4] % 200), ly + static_cast<int>(u[5] % 100)};
            const int j = static_cast<int>(u[4] % static_cast<uint64_t>(shown));
            return {lx + (v.dxmax + BROWSER_COLUMN_GAP) * (j % v.columns) + 12,
                    ly + (j / v.columns) * v.dymax + v.dymax / 2};
        }
        case NAME:
            return {px + 52 + (v.fx - 230) / 2, py + v.fy - 88 + 10};
        case TYPE:
            return {px + 52 + (v.fx - 230) / 2, py + v.fy - 59 + 10};
        case OK:
            return {px + v.fx - 160 + 32, py + v.fy - 60 + 11};
        case ABORT:
            return {px + v.fx - 80 + 32, py + v.fy - 60 + 11};
        case CLOSE:
            return {v.fxx + 1 + v.fx - 80 + 28 + 24, v.fyy + 1 + 8};
        case MAXIMISE:
            return {v.fxx + 1 + v.fx - 80 + 4 + 10, v.fyy + 1 + 8};
        case UP:
            return {scroll_x, ly + 8};
        case DOWN:
            return {scroll_x, ly + v.fy - 144 + 8};
        case TRACK:
            return {scroll_x, ly + 21 + 12 + static_cast<int>(u[4] % static_cast<uint64_t>(std::max(1, list_h / 2)))};
        case UP_DIR:
        case CONTROLS:
            break;
    }
    return {px + v.fx - 64 - 1 + 16, py + 1 + 2 + 10};
}

// A key of the on-screen keyboard: Ent often, BS sometimes, else any.
int keyboard_key(const view& v, const uint64_t* u)
{
    const int n = v.key_nx * v.key_ny;
    const int r = static_cast<int>(u[3] % 100);
    const char wanted = r < 30 ? '\7' : r < 38 ? '\6' : 0;
    if (wanted != 0)
        for (int i = 0; i < n; ++i)
            if (v.keys[i] == wanted) return i;
    return static_cast<int>(u[4] % static_cast<uint64_t>(n));
}

const target& main_target(const view& v, const uint64_t* u)
{
    const bool on = v.state == drive::STATE_CONNECTED || v.state == drive::STATE_BUSY;
    auto weight = [&](const target& t) { return on ? t.weight_on : t.weight_off; };
    int total = 0;
    for (const target& t : MAIN_TARGETS) total += weight(t);
    if (v.keyboard_mode) total += weight(EXIT_TARGET);
    int r = static_cast<int>(u[3] % static_cast<uint64_t>(total));
    for (const target& t : MAIN_TARGETS) {
        if (r < weight(t)) return t;
        r -= weight(t);
    }
    return EXIT_TARGET;
}

event make_event(const uint64_t* u, const view& v)
{
    auto in = [&](int i, int lo, int hi) { return lo + static_cast<int>(u[i] % static_cast<uint64_t>(hi - lo + 1)); };
    event e{};
    e.ctx = context_of(v);
    const mix& m = MIX[e.ctx];
    const int r = in(0, 0, 99);
    e.k = r < m.tap                                   ? TAP
          : r < m.tap + m.long_press                  ? LONG_PRESS
          : r < m.tap + m.long_press + m.drag         ? DRAG
          : r < m.tap + m.long_press + m.drag + m.key ? KEY
                                                      : AIMED_TAP;
    e.x = in(1, 0, drive::SCREEN_W - 1);
    e.y = in(2, 0, drive::SCREEN_H - 1);
    e.gap_ms = in(7, 0, 8);
    switch (e.k) {
        case TAP:
            // Most taps are shorter than a pass (the page may miss them), some are held.
            e.hold_ms = in(6, 0, 4) == 0 ? in(8, 50, 130) : in(8, 1, 20);
            return e;
        case LONG_PRESS:
            e.hold_ms = in(6, 120, 200);
            return e;
        case DRAG:
            e.x2 = in(8, -40, drive::SCREEN_W + 40);  // a drag may leave the window
            e.y2 = in(9, -30, drive::SCREEN_H + 30);
            e.steps = in(10, 2, 6);
            e.hold_ms = in(6, 3, 12);  // per step
            return e;
        case KEY:
            if (e.ctx == KEYBOARD || e.ctx == TYPING) {
                e.key = ENTRY_KEYS[in(11, 0, static_cast<int>(std::size(ENTRY_KEYS)) - 1)];
                if (e.ctx == KEYBOARD && std::strcmp(e.key, "Return") == 0 && in(10, 0, RETURN_KEPT_ONE_IN - 1) != 0)
                    e.key = "BackSpace";
                e.hold_ms = in(6, 10, 40);  // the release waits until the entry loop has read it
                e.gap_ms = in(7, 20, 50);
            } else {
                e.key = in(10, 0, ESCAPE_ONE_IN - 1) == 0 ? "Escape"
                                                          : KEYS[in(11, 0, static_cast<int>(std::size(KEYS)) - 1)];
                e.hold_ms = in(6, 1, 15);
            }
            return e;
        default:
            break;
    }
    // Aimed: the place depends on what is on show.
    e.hold_ms = 0;
    const int jx = in(5, -3, 3), jy = in(6, -3, 3);
    switch (e.ctx) {
        case MAIN: {
            const target& t = main_target(v, u);
            e.k = t.how;
            std::snprintf(e.what, sizeof e.what, "%s", t.name);
            e.x = t.p.x + jx;
            e.y = t.p.y + jy;
            e.steps = in(10, 1, 4);  // passes held, or drag steps
            if (t.how == AIMED_DRAG) {
                e.x = in(8, 21, 815);
                e.x2 = in(9, 21, 815);
            }
            return e;
        }
        case BROWSER: {
            int total = 0;
            for (int w : CONTROL_WEIGHT) total += w;
            int r2 = in(3, 0, total - 1), c = 0;
            while (r2 >= CONTROL_WEIGHT[c]) r2 -= CONTROL_WEIGHT[c++];
            const browser_control bc = static_cast<browser_control>(c);
            const at::point p = browser_point(v, bc, u);
            std::snprintf(e.what, sizeof e.what, "%s", CONTROL_NAME[bc]);
            e.x = p.x + (bc == ENTRY || bc == ENTRY_TWICE ? 0 : jx);
            e.y = p.y + (bc == ENTRY || bc == ENTRY_TWICE ? 0 : jy);
            e.k = bc == ENTRY_TWICE ? DOUBLE_TAP : bc == TRACK ? AIMED_DRAG : AIMED_TAP;
            e.steps = bc == TRACK ? in(10, 2, 5) : 1;
            if (bc == TRACK) {
                e.x2 = e.x;
                e.y2 = e.y + in(9, -80, 80);
            }
            return e;
        }
        case PORT_LIST: {
            const int r2 = in(3, 0, 9);
            const int row = r2 < 5 ? 0 : in(4, 1, 4);  // rows past the one item are hidden
            std::snprintf(e.what, sizeof e.what, "%s",
                          r2 < 5   ? "port row"
                          : r2 < 7 ? "port selector"
                                   : "hidden port row");
            e.x = r2 >= 5 && r2 < 7 ? at::combo_arrow.x + jx : COMBO_ROW_X + jx;
            e.y = r2 >= 5 && r2 < 7 ? at::combo_arrow.y + jy : COMBO_ROW_Y + COMBO_ROW_PITCH * row + jy;
            e.steps = 1;
            return e;
        }
        case KEYBOARD: {
            if (v.key_nx == 0) break;
            const int i = keyboard_key(v, u);
            const char code = v.keys[i];
            std::snprintf(e.what, sizeof e.what, code >= 32 ? "key '%c'" : "key code %d", code);
            e.k = KEY_TAP;
            e.x = v.key_x0 + (i % v.key_nx) * v.key_pitch + v.key_pitch / 2 + in(5, -8, 8);
            e.y = v.key_y0 + (i / v.key_nx) * v.key_pitch + v.key_pitch / 2 + in(6, -8, 8);
            e.hold_ms = in(8, KEY_HOLD_MIN_MS, KEY_HOLD_MAX_MS);
            e.gap_ms = in(9, KEY_GAP_MIN_MS, KEY_GAP_MAX_MS);
            return e;
        }
        case TYPING:
        case CONTEXTS:
            break;
    }
    // A touch anywhere (in keyboard mode it confirms the entry).
    e.k = AIMED_TAP;
    std::snprintf(e.what, sizeof e.what, "anywhere");
    e.steps = 1;
    return e;
}

// Plays events; aimed ones wait until a pass of the page has seen the press and the release.
class player {
public:
    explicit player(drive::app_session& s) : s_(s) {}

    void play(const event& e)
    {
        switch (e.k) {
            case TAP:
            case LONG_PRESS:
                press(e.x, e.y);
                drive::sleep_ms(e.hold_ms);
                release();
                break;
            case DRAG:
                press(e.x, e.y);
                for (int i = 1; i <= e.steps; ++i) {
                    drive::sleep_ms(e.hold_ms);
                    s_.move(e.x + (e.x2 - e.x) * i / e.steps, e.y + (e.y2 - e.y) * i / e.steps);
                }
                drive::sleep_ms(e.hold_ms);
                release();
                break;
            case KEY:
                s_.key(e.key, true);
                drive::sleep_ms(e.hold_ms);
                s_.key(e.key, false);
                break;
            case KEY_TAP:
                press(e.x, e.y);
                reached(true);
                drive::sleep_ms(e.hold_ms);
                release();
                reached(false);
                break;
            case AIMED_TAP:
            case AIMED_HOLD:
            case DOUBLE_TAP:
                for (int n = e.k == DOUBLE_TAP ? 2 : 1; n > 0; --n) {
                    settle();
                    press(e.x, e.y);
                    if (e.k == AIMED_HOLD) {
                        seen(true);
                        for (int i = e.steps; i > 0; --i) pass();
                    }
                    reached(true);
                    release();
                    lifted();
                }
                break;
            case AIMED_DRAG:
                settle();
                press(e.x, e.y);
                seen(true);
                for (int i = 1; i <= e.steps; ++i) {
                    s_.move(e.x + (e.x2 - e.x) * i / e.steps, e.y + (e.y2 - e.y) * i / e.steps);
                    drive::sleep_ms(MOTION_LATENCY_MS);
                    pass();
                }
                release();
                lifted();
                break;
            case KINDS:
                break;
        }
        drive::sleep_ms(e.gap_ms);
    }
    // The program started again: nothing is held.
    void reset()
    {
        s_.button(false);
        settled_ = true;
        lifted_at_ = -1;
        last_pass_ = -1;
    }
    // After an event: when the page has not passed for a while outside a text entry (a
    // handler waits, or the keyboard is being put away), lift the finger and wait for it, as an
    // operator would, rather than piling input on a program that does not read it. Not eager.
    void wait_if_stalled(bool entry)
    {
        const long p = s_.passes();
        const double t = drive::now_s();
        if (p != last_pass_) {
            last_pass_ = p;
            last_pass_at_ = t;
            return;
        }
        if (eager || entry || t - last_pass_at_ < STALL_MS / 1000.0) return;
        s_.button(false);
        const double end = t + STALL_WAIT_MS / 1000.0;
        while (s_.passes() == p && drive::now_s() < end) drive::sleep_ms(5);
        ++stalls;
    }
    bool eager = false;
    int stalls = 0;

private:
    void press(int x, int y)
    {
        s_.move(x, y);
        s_.button(true);
        settled_ = false;
        lifted_at_ = -1;
    }
    void release() { s_.button(false); }
    // One pass of the page, or PASS_WAIT_MS while something holds the main thread.
    void pass()
    {
        const long start = s_.passes();
        const double end = drive::now_s() + PASS_WAIT_MS / 1000.0;
        while (s_.passes() == start && drive::now_s() < end) drive::sleep_ms(2);
    }
    // The program's event thread has taken the button's change (a release waits there until
    // the press was read, at most its latch time).
    void reached(bool down)
    {
        const double end = drive::now_s() + REACH_WAIT_MS / 1000.0;
        while ((s_.memory().get<long>("touch_premuto") != 0) != down && drive::now_s() < end) drive::sleep_ms(1);
    }
    // ... and a pass of the page has seen it.
    void seen(bool down)
    {
        reached(down);
        pass();
    }
    // An aimed touch lifted: the release has been taken, which it is only once the press was
    // read; the next aimed touch waits for a pass after this.
    void lifted()
    {
        reached(false);
        lifted_at_ = s_.passes();
    }
    // Before an aimed touch: a pass has seen the release of the last touch (else the page
    // holds the new touch on the object pressed first).
    void settle()
    {
        if (lifted_at_ < 0 && !settled_) {
            reached(false);
            lifted_at_ = s_.passes();
        }
        if (lifted_at_ >= 0) {
            const double end = drive::now_s() + PASS_WAIT_MS / 1000.0;
            while (s_.passes() == lifted_at_ && drive::now_s() < end) drive::sleep_ms(2);
        }
        settled_ = true;
        lifted_at_ = -1;
    }

    drive::app_session& s_;
    bool settled_ = true;
    long lifted_at_ = -1;  // passes when an aimed touch was lifted, -1: none since
    long last_pass_ = -1;
    double last_pass_at_ = 0;
};

// ---- Coverage -------------------------------------------------------------------------------

struct coverage {
    long events[CONTEXTS] = {}, tab_events[4] = {};  // tab 0: another value
    long kinds[KINDS] = {};
    double seconds[KINDS] = {}, stalled_s = 0;
    int entries_opened = 0, entries_closed = 0, numeric_keyboards = 0, letter_keyboards = 0, keyboard_mode = 0;
    int browser_sessions = 0, save_sessions = 0, load_sessions = 0, confirmed = 0, cancelled = 0;
    int scrolls = 0, folders_entered = 0, names_set = 0, types_set = 0, maximised = 0;
    int saved = 0, loaded = 0, load_refused = 0, port_lists = 0, port_closes = 0, restarts = 0;
    // A confirmed load waits for the device task's answer.
    bool load_pending = false;
    unsigned load_commands = 0;
    double load_since = 0;

    void count_event(const view& v, kind k)
    {
        const context c = context_of(v);
        ++events[c];
        ++kinds[k];
        if (c != BROWSER) ++tab_events[v.tab >= 1 && v.tab <= 3 ? v.tab : 0];
    }

    // What changed between two views of the same program.
    void count_change(const view& was, const view& now)
    {
        if (!was.entry && now.entry) ++entries_opened;
        if (was.entry && !now.entry) ++entries_closed;
        if (!was.keyboard && now.keyboard) ++(now.key_nx == 4 ? numeric_keyboards : letter_keyboards);
        if (!was.keyboard_mode && now.keyboard_mode) ++keyboard_mode;
        if (!was.browser && now.browser) {
            ++browser_sessions;
            if (now.title.find("Save") != std::string::npos) ++save_sessions;
            if (now.title.find("Load") != std::string::npos) ++load_sessions;
        }
        if (was.browser && now.browser) {
            if (now.barpos != was.barpos) ++scrolls;
            if (now.dirname != was.dirname && !was.dirname.empty()) ++folders_entered;
            if (now.filname != was.filname && !now.filname.empty()) ++names_set;
            if (now.filtype != was.filtype) ++types_set;
            if ((now.fuls & 1) && !(was.fuls & 1)) ++maximised;
        }
        if (was.browser && !now.browser) {
            if (now.executed == BROWSER_CONFIRMED) {
                ++confirmed;
                if (was.title.find("Load") != std::string::npos) {
                    load_pending = true;
                    load_commands = was.commands;
                    load_since = drive::now_s();
                }
            } else {
                ++cancelled;
            }
        }
        if (now.status == "Calibration saved" && was.status != now.status) ++saved;
        if (load_pending && now.commands > load_commands) {
            load_pending = false;
            ++(now.status == "Calibration active" ? loaded : load_refused);
        } else if (load_pending && drive::now_s() - load_since > LOAD_RESULT_S) {
            load_pending = false;
            ++load_refused;
        }
        if (!was.port_list && now.port_list) ++port_lists;
        if (was.port_list && !now.port_list) ++port_closes;
    }

    // Empty when the run reached what a monkey run must reach.
    std::string gaps(long total) const
    {
        if (total < COVERAGE_MIN_EVENTS) return "";
        std::string g;
        const char* const tab_name[] = {"", "S11", "S21", "RLC"};
        for (int t = 1; t <= 3; ++t)
            if (tab_events[t] == 0) g += std::string(" no event on the ") + tab_name[t] + " tab;";
        if (browser_sessions == 0 || events[BROWSER] == 0) g += " the file browser never opened;";
        if (entries_opened == 0) g += " no text entry opened;";
        return g;
    }

    void print(long total, double run_s) const
    {
        std::printf("monkey: %ld events in %.0f s (", total, run_s);
        for (int k = 0; k < KINDS; ++k)
            std::printf("%s%ld %s %.0f s", k ? ", " : "", kinds[k], KIND_NAME[k], seconds[k]);
        std::printf("; waiting for the page %.0f s", stalled_s);
        std::printf(")\n  events on the main page: S11 tab %ld, S21 tab %ld, RLC tab %ld, other %ld;", tab_events[1],
                    tab_events[2], tab_events[3], tab_events[0]);
        std::printf(" by what was on show:");
        for (int c = 0; c < CONTEXTS; ++c) std::printf(" %s %ld", CONTEXT_NAME[c], events[c]);
        std::printf(
            "\n  text entries: %d opened, %d closed (numeric keyboard %d, letter keyboard %d, keyboard mode set %d "
            "times)\n",
            entries_opened, entries_closed, numeric_keyboards, letter_keyboards, keyboard_mode);
        std::printf(
            "  file browser: %d sessions (save %d, load %d), %d confirmed, %d cancelled; %d scrolls, %d folders "
            "entered, %d names set, %d types set, %d maximised\n",
            browser_sessions, save_sessions, load_sessions, confirmed, cancelled, scrolls, folders_entered, names_set,
            types_set, maximised);
        std::printf(
            "  calibrations saved %d, loaded %d (load refused %d); port list opened %d, closed %d; %d restarts "
            "after EXIT or Escape\n",
            saved, loaded, load_refused, port_lists, port_closes, restarts);
    }
};

// ---- The checks ---------------------------------------------------------------------------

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

// Every ".cal" file under a folder complete; counts them. The first problem, or "".
std::string cal_files_problem(const std::string& folder, int depth, int* count)
{
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return "";
    std::string problem;
    while (dirent* f = readdir(d)) {
        const std::string name = f->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode) && depth < 4) {
            problem = cal_files_problem(path, depth + 1, count);
        } else if (S_ISREG(st.st_mode) && name.find(".cal") != std::string::npos) {
            ++*count;
            const std::string p = cal_file_problem(drive::read_file(path));
            if (!p.empty()) problem = "'" + path + "': " + p;
        }
        if (!problem.empty()) break;
    }
    closedir(d);
    return problem;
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

bool write_owned(const std::string& path, const std::string& bytes, uid_t owner)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok && (owner == 0 || chown(path.c_str(), owner, owner) == 0);
}

// Copies of the calibration: a list longer than the browser shows, and folders to enter.
bool fill_folder(const std::string& folder, const std::string& cal, uid_t owner)
{
    char name[32];
    for (int i = 0; i < CAL_COPIES; ++i) {
        std::snprintf(name, sizeof name, "/copy%02d.cal", i);
        if (!write_owned(folder + name, cal, owner)) return false;
    }
    for (const char* sub : SUBFOLDERS) {
        const std::string dir = folder + "/" + sub;
        if (mkdir(dir.c_str(), 0755) != 0 || (owner != 0 && chown(dir.c_str(), owner, owner) != 0)) return false;
        for (int i = 0; i < SUBFOLDER_COPIES; ++i) {
            std::snprintf(name, sizeof name, "/in%02d.cal", i);
            if (!write_owned(dir + name, cal, owner)) return false;
        }
    }
    return true;
}

// The program's threads' stacks (gdb, when installed): where a hang waits.
std::string stacks(pid_t pid)
{
    const std::string cmd = "gdb -p " + std::to_string(pid) + " -batch -ex 'thread apply all bt 30' 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr) return "";
    std::string out;
    char line[1024];
    while (std::fgets(line, sizeof line, f))
        if (line[0] == '#' || std::strncmp(line, "Thread", 6) == 0) out += line;
    pclose(f);
    return out;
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
    bool eager = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--events=", 9) == 0)
            events = std::atol(argv[i] + 9);
        else if (std::strncmp(argv[i], "--seed=", 7) == 0)
            seed = std::strtoull(argv[i] + 7, nullptr, 10);
        else if (std::strncmp(argv[i], "--quesmar=", 10) == 0)
            quesmar = argv[i] + 10;
        else if (std::strcmp(argv[i], "--eager") == 0)
            eager = true;
        else {
            std::fprintf(stderr, "usage: quesmar_monkey [--events=N] [--seed=N] [--quesmar=PATH] [--eager]\n");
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
    if (!fill_folder(s.folder().path(), cal_before, o.uid)) return fail(0, "cannot copy vna.cal into the folder");

    const char* shots = std::getenv("MONKEY_SHOTS");
    const bool log = std::getenv("MONKEY_LOG") != nullptr, trace = std::getenv("MONKEY_TRACE") != nullptr;
    std::mt19937_64 rng(seed);
    peek mem;
    player hand(s);
    hand.eager = eager;
    coverage cov;
    view was = observe(s, mem);
    long last_passes = s.passes();
    double last_progress = drive::now_s(), entry_since = 0;
    const double started = drive::now_s();
    for (long i = 1; i <= events; ++i) {
        uint64_t u[DRAWS];
        for (uint64_t& x : u) x = rng();
        if (!s.program().alive()) {
            s.button(false);
            if (!s.program().exited_cleanly()) return fail(i, "the program ended: " + s.program().how());
            const std::string report = sanitizer_report(s.log_path());
            if (!report.empty()) return fail(i, "sanitizer: " + report);
            // EXIT and Escape end the program (status 0): start it again and go on.
            ++cov.restarts;
            if (!s.restart()) return fail(i, "the program did not start again: " + s.why);
            hand.reset();
            was = observe(s, mem);
            last_passes = s.passes();
            last_progress = drive::now_s();
        }
        const view now = observe(s, mem);
        cov.count_change(was, now);
        was = now;
        const event e = make_event(u, now);
        cov.count_event(now, e.k);
        if (log)
            std::printf("event %ld [%s, tab %d]: %s%s%s at %d,%d to %d,%d hold %d steps %d key %s\n", i,
                        CONTEXT_NAME[e.ctx], now.tab, KIND_NAME[e.k], e.what[0] ? " " : "", e.what, e.x, e.y, e.x2,
                        e.y2, e.hold_ms, e.steps, e.key ? e.key : "-");
        const double t0 = drive::now_s();
        hand.play(e);
        const double t1 = drive::now_s();
        hand.wait_if_stalled(s.editing() > 0 || s.keyboard_shown() != 0);
        cov.seconds[e.k] += t1 - t0;
        cov.stalled_s += drive::now_s() - t1;
        if (shots && i % SHOT_EVERY_EVENTS == 0) {
            const view v = observe(s, mem);
            char name[64];
            std::snprintf(name, sizeof name, "/m%06ld-%s-tab%d.png", i, CONTEXT_NAME[context_of(v)], v.tab);
            for (char* c = name; *c; ++c)
                if (*c == ' ') *c = '_';
            s.screenshot(shots + std::string(name));
        }
        if (i % CHECK_EVERY_EVENTS != 0 && i != events) continue;
        if (trace)
            std::printf("%ld: passes %ld editing %d keyboard %d dialog %d tab %d state %d '%s'\n", i, s.passes(),
                        s.editing(), s.keyboard_shown(), s.dialog_open(), s.tab(), s.state(), s.status().c_str());
        if (!s.program().alive()) continue;  // handled before the next event
        const long p = s.passes();
        const double t = drive::now_s();
        const bool entry = s.editing() > 0 || s.keyboard_shown() != 0;
        if (!entry)
            entry_since = 0;
        else if (entry_since == 0)
            entry_since = t;
        if (p != last_passes) {
            last_passes = p;
            last_progress = t;
        } else if (entry ? t - entry_since > ENTRY_LIMIT_S : t - last_progress > HANG_LIMIT_S) {
            std::printf("%s", stacks(s.program().pid).c_str());
            return fail(i, "hang: no pass for " + std::to_string(static_cast<int>(t - last_progress)) + " s (state " +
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
    const bool cal_rewritten = cal_after != cal_before;
    if (!cal_file_problem(cal_after).empty()) return fail(events, "vna.cal: " + cal_file_problem(cal_after));
    int cal_files = 0;
    const std::string problem = cal_files_problem(s.folder().path(), 0, &cal_files);
    if (!problem.empty()) return fail(events, problem);

    cov.print(events, drive::now_s() - started);
    std::printf("  waited %d times for a page that did not pass\n", hand.stalls);
    std::printf(
        "  the last program: %ld passes, %u device commands; vna.cal %s, %d .cal files in the folders (%d made "
        "before)\n",
        s.passes(), s.commands_done(), cal_rewritten ? "saved over (complete)" : "unchanged", cal_files,
        1 + CAL_COPIES + SUBFOLDER_COPIES * static_cast<int>(std::size(SUBFOLDERS)));
    const std::string gaps = cov.gaps(events);
    if (!gaps.empty()) return fail(events, "coverage:" + gaps);
    std::printf("monkey passed\n");
    return 0;
}

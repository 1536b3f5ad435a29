// The on-screen keyboard: layouts, drawing over the page and back, messages, the key look-up.
#include "gui/keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/caption_measure.h"
#include "graphics/images.h"
#include "graphics/text_print.h"
#include "gui/engine_state.h"
#include "platform/display.h"
#include "platform/input.h"
#include "runtime/faults.h"
#include "runtime/locks.h"
#include "runtime/tasks.h"
#include "runtime/timers.h"

#define QUESMAR_LAYOUT_SIZE_CHECK(table, nx, ny) \
    static_assert(sizeof(table) - 1 == (nx) * (ny), #table " has nx × ny keys");
QUESMAR_LAYOUT_SIZE_CHECK(tastiera_num, 4, 4)
QUESMAR_LAYOUT_SIZE_CHECK(tastiera_alpha2, 12, 4)
QUESMAR_LAYOUT_SIZE_CHECK(tastiera_alpha, 12, 4)
QUESMAR_LAYOUT_SIZE_CHECK(tastiera_alpha_ridotta2, 8, 5)
QUESMAR_LAYOUT_SIZE_CHECK(tastiera_alpha_ridotta, 8, 5)
QUESMAR_LAYOUT_SIZE_CHECK(tastiera_fun, 6, 1)
QUESMAR_LAYOUT_SIZE_CHECK(tastiera_logic, 3, 1)
QUESMAR_LAYOUT_SIZE_CHECK(tastiera_calc_1, 12, 5)
QUESMAR_LAYOUT_SIZE_CHECK(tastiera_calc_2, 12, 5)
#undef QUESMAR_LAYOUT_SIZE_CHECK

signed char t_size = KEYS_STANDARD.size, t_offx = KEYS_STANDARD.offx, t_offy = KEYS_STANDARD.offy,
            t_disx = KEYS_STANDARD.disx, t_disy = KEYS_STANDARD.disy;
int TASTI_X = 0, TASTI_Y = 0, TASTI_NX = 0, TASTI_NY = 0;
const char* _keyboard = nullptr;
const char* _keys_ = nullptr;
int _lin_ = 0, _col_ = 0, _nx_ = 0, _ny_ = 0;
int h_c1 = 0, h_c2 = 0, h_c3 = 0, h_c4 = 0;
const unsigned char* v_tastvect[8] = {T1_ICO, T2_ICO, T3_ICO, T4_ICO, T1B_ICO, T2B_ICO, T3B_ICO, T4B_ICO};
signed char key_msg_font = 0;
unsigned char __fontn = 0, __fontx = 1;
signed char key_msg_size = 0;
signed char tasto_custom = 0;
unsigned char fold = 0;
unsigned long t_x = 0, t_y = 0;
std::atomic<int> key_waiting{0};
std::atomic<unsigned> key_touches_taken{0};

namespace {

constexpr int CELL = 8;                           // pixels of a keyboard cell
constexpr int DEBOUNCE_MS = 20;                   // between the three readings of t_inke
constexpr int SETTLE_MS = 50;                     // between a release and the next wait
constexpr int CUSTOM_MIN_COLUMN = 3;              // leftmost column of a rectangle-drawn keyboard
constexpr int FACE_WHITE = 255;                   // key faces and message area of the rectangle keyboard
constexpr int SHADE_TOP = 220;                    // brightest inset outline of a rectangle key
constexpr int LABEL_FONT_SELECT = 15;             // v_font(15, n, 0) selects proportional font n
constexpr int AMPERSAND_FONT = FIXED_FONT_FIRST;  // '&' is drawn with fixed font 0 at 2 × 2
constexpr int MSG_FONT_CHOICES = 6;               // key_msg_font 1–6 choose a proportional font
constexpr int MSG_FONT_BASE = 18;                 // ... number key_msg_font + 18

bool keyboard_lock_held = false;  // key_autoshow took lock 13 and keyoff has not yet released it

bool keyboard_mode()
{
    return _tastiera.load() != 0;
}

bool stopping()
{
    return Shutdown.load() != 0;
}

// Yields while cond() holds and no shutdown is asked for.
template <class F>
void wait_while(F cond)
{
    while (!stopping() && cond()) _idle();
}

bool panel_pressed()
{
    return touch_premuto.load() != 0;
}

// keyoff waits out a finger still down (the confirming one, or taps while the keyboard goes):
// it takes the touch, so that its release is not held back waiting for a reader and no reading
// after keyoff reports it to the page.
bool finger_waited_out()
{
    if (!panel_pressed()) return false;
    input_touch_taken();
    return true;
}

bool key_held()
{
    return Premuto.load() != 0;
}

// The keyboard's drawing is opaque whatever the object being handled asked for.
struct opaque_drawing {
    unsigned char saved = TRASPARENT.load();
    opaque_drawing() { TRASPARENT = 255; }
    ~opaque_drawing() { TRASPARENT = saved; }
};

void select_label_font(int font)
{
    v_font(LABEL_FONT_SELECT, font, 0);
}

int label_font()
{
    if (tasto_custom == 0) return KEY_LABEL_FONT;
    if (tasto_custom < 40) return 9;
    if (tasto_custom < 64) return 10;
    if (tasto_custom < 80) return 11;
    return 12;
}

void use_metrics(const keyboard_metrics& m)
{
    t_size = m.size;
    t_offx = m.offx;
    t_offy = m.offy;
    t_disx = m.disx;
    t_disy = m.disy;
}

// The page area under the keyboard drawn now, put back (the saved block is freed).
void restore_page()
{
    v_pop(CELL * (h_c2 - 1), CELL * (h_c1 - 1), h_c3 * v_tast, (h_c4 + 1) * v_tast);
}

// Steps shared by the image and the rectangle keyboard: restore an older keyboard's page,
// note the new one and save the page under it. Returns false when redrawing (nothing saved).
bool begin_keyboard(int row, int col, int nx, int ny, int s)
{
    const bool redraw = tasti_on.load() == 2;
    if (!redraw && v_tast != 0) restore_page();
    v_tast = static_cast<unsigned char>(s);
    h_c1 = row, h_c2 = col, h_c3 = nx, h_c4 = ny;
    if (redraw) return false;
    std::free(frame_stack);
    frame_stack = nullptr;
    const int w = nx * s, h = (ny + 1) * s;
    if (w > 0 && h > 0) {
        auto* block = static_cast<uint32_t*>(std::calloc(static_cast<std::size_t>(w) * h, sizeof(uint32_t)));
        if (block != nullptr) {
            v_copy(CELL * (col - 1), CELL * (row - 1), reinterpret_cast<intptr_t>(block), 0, w, h);
            frame_stack = block;
        }
    }
    return true;
}

void paint_at(int x, int y, const unsigned char* image)
{
    v_locate(x, y);
    v_paint(image);
}

// The rectangle-drawn keyboard; t is the pitch in cells.
void c_taston(int row, int col, int nx, int ny, bool redraw)
{
    const int t = t_size;
    const int x0 = CELL * (col - 1), y0 = CELL * (row - 1), pitch = CELL * t;
    if (!redraw) {
        v_rectfillc(x0, y0, nx * pitch, (ny + 1) * pitch, static_cast<int>(CUSTOM_KEY_GREY));
        v_rectc(x0, y0, nx * pitch, (ny + 1) * pitch, 0);
        v_rectfillc(x0 + t, y0 + t, pitch * nx - 2 * t, 6 * t, FACE_WHITE);
    }
    for (int j = 0; j < nx; j++)
        for (int k = 1; k <= ny; k++) {
            const int kx = x0 + pitch * j, ky = y0 + pitch * k;
            v_rectc(kx, ky, pitch, pitch, 0);
            for (int m = 1; m < t; m++) {
                const int g = SHADE_TOP * m / t;
                v_rectc(kx + m, ky + m, pitch - 2 * m, pitch - 2 * m, (g << 24) | (g << 16) | (g << 8));
            }
            v_rectfillc(kx + t + 1, ky + t + 1, 6 * t - 2, 6 * t - 2, FACE_WHITE);
        }
    key_msg_select_font();
    key_msg_start();
}

void print_key_label(int code, int font)
{
    if (const char* special = key_label(code)) {
        select_label_font(font - 2);
        v_print(special);
    } else if (code == '&') {
        v_font(AMPERSAND_FONT, 2, 2);
        v_print("&");
    } else if (code >= FONT_FIRST_CHAR) {
        const char s[2] = {static_cast<char>(code), '\0'};
        v_print(s);
    }
    select_label_font(font);
}

// The engine's hit test while the keyboard is shown.
int keyboard_touch_key()
{
    return keyboard_key_at(touch_x.load(), touch_y.load());
}

}  // namespace

int layout_keys(const char* layout)
{
    if (layout == nullptr) return 0;
    for (const keyboard_layout& l : keyboard_layouts)
        if (l.keys == layout) return l.nx * l.ny;
    return 0;
}

const char* key_label(int code)
{
    switch (code) {
        case KEY_DEL:
            return "Del";
        case KEY_CLR:
            return "Clr";
        case KEY_INS:
            return "Ins";
        case KEY_RIGHT:
            return "->";
        case KEY_LEFT:
            return "<-";
        case KEY_BS:
            return "BS";
        case KEY_ENT:
            return "Ent";
        case KEY_ESC_LABEL:
            return "Esc";
        case KEY_BLANK:
            return " ";
        case KEY_SHIFT:
            return "Aa";
        default:
            return nullptr;
    }
}

void key_msg_select_font()
{
    if (key_msg_font >= 1 && key_msg_font <= MSG_FONT_CHOICES) {
        v_font(LABEL_FONT_SELECT, key_msg_font + 2, 1);  // proportional font key_msg_font + 18
        __fontn = static_cast<unsigned char>(key_msg_font + MSG_FONT_BASE);
    } else {
        v_font(FIXED_FONT_FIRST, 1, 2);
        __fontn = 0;
        key_msg_font = 0;
    }
    __fontx = 1;
}

void key_msg_start()
{
    v_locate(t_disx + CELL * TASTI_X, t_disy + CELL * TASTI_Y + 2 * key_msg_font);
}

void v_taston(int row, int col, int nx, int ny)
{
    const int s = SIZE_TASTO;
    const bool saved = begin_keyboard(row, col, nx, ny, s);
    const int x0 = CELL * (col - 1), y0 = CELL * (row - 1);
    _color(0, 255);  // an opaque background: no colour of the images counts as transparent
    if (saved) {
        paint_at(x0, y0, v_tastvect[OFFS_TASTO + 1]);
        for (int j = 1; j <= nx - 2; j++) paint_at(x0 + j * s, y0, v_tastvect[OFFS_TASTO + 2]);
        paint_at(x0 + (nx - 1) * s, y0, v_tastvect[OFFS_TASTO + 3]);
    }
    for (int j = 0; j < ny; j++)
        for (int k = 0; k < nx; k++) paint_at(x0 + k * s, y0 + (j + 1) * s, v_tastvect[OFFS_TASTO]);
}

void v_tastoff()
{
    if (v_tast == 0) return;
    restore_page();
    v_tast = 0;
}

void keyon(int row, int col, int nx, int ny, const char* layout)
{
    if (keyboard_mode()) return;
    const unsigned char state = tasti_on.load();
    if (state == 1) return;
    const bool redraw = state == 2;
    const int keep_x = vid_self().v_xlocate, keep_y = vid_self().v_ylocate;
    opaque_drawing opaque;
    if (tasto_custom == 0) {
        if (crt_sizex == 320 || crt_sizex == 480)
            use_metrics(KEYS_SMALL);
        else if (crt_sizex == 640 || crt_sizex == 800 || crt_sizex >= 1024)
            use_metrics(KEYS_STANDARD);
        TASTI_Y = row + t_size;
    } else {
        const int c = tasto_custom;
        t_size = static_cast<signed char>(c / 8);
        t_offx = static_cast<signed char>(c / 8 - 4);
        t_offy = 20;
        t_disx = 8;
        t_disy = static_cast<signed char>(3 - 5 * (c / 8));
        TASTI_Y = row + c / 8;
    }
    TASTI_X = col;
    TASTI_NX = nx;
    TASTI_NY = ny;
    if (tasto_custom == 0) {
        v_taston(row, col, nx, ny);
    } else {
        begin_keyboard(row, col, nx, ny, tasto_custom + 1);
        c_taston(row, col, nx, ny, redraw);
    }
    const int g = label_font();
    select_label_font(g);
    _color(0, COLOR_TRANSPARENT);
    const int keys = layout_keys(layout);
    for (int j = 0; j < ny; j++)
        for (int k = 0; k < nx; k++) {
            const int i = j * nx + k;
            if (i >= keys) break;
            v_locate(t_offx + CELL * (TASTI_X + k * t_size), t_offy + CELL * (TASTI_Y + j * t_size) + CELL * g - 80);
            print_key_label(static_cast<unsigned char>(layout[i]), g);
        }
    key_msg_select_font();
    if (redraw)
        v_locate(keep_x, keep_y);
    else
        key_msg_start();
    v_inke_keyboard = keyboard_touch_key;  // before tasti_on: the hit test may look at once
    tasti_on = 1;
    _color(0, 255);
    set_window_pointer(HAND_PTR_SHAPE);
}

void key_autoshow(int nx, int ny, const char* layout)
{
    // A physical keyboard types into the field itself: no keyboard, no bar, no lock.
    if (keyboard_mode()) return;
    const int s = tasto_custom != 0 ? tasto_custom : SIZE_TASTO;
    int col = (WindowWidthSource - nx * s) / 16;
    const int min_col = tasto_custom != 0 ? CUSTOM_MIN_COLUMN : 1;
    if (col < min_col) col = min_col;
    int row = (WindowHeightSource - (ny + 1) * s) / 16 - 1;
    if (row < 1) row = 1;
    // The lock is not recursive: a second keyboard before keyoff must not hang the caller.
    if (!keyboard_lock_held) {
        _p(LOCK_KEYBOARD);
        keyboard_lock_held = true;
    }
    _keyboard = layout;
    keyon(row, col, nx, ny, layout);
    _lin_ = row, _col_ = col, _nx_ = nx, _ny_ = ny;
    _keys_ = layout;
}

void key_reshow(const char* layout, const char* touch_layout)
{
    // Only a keyboard on show is redrawn: a shift typed in keyboard mode, after an earlier
    // touch-mode entry, must not leave tasti_on set with nothing drawn.
    if (_lin_ == 0 || tasti_on.load() == 0) return;
    _keyboard = touch_layout;
    tasti_on = 2;
    keyon(_lin_, _col_, _nx_, _ny_, layout);
}

void keyoff()
{
    if (tasti_on.load() == 0) return;
    tasti_on = 0;
    {
        opaque_drawing opaque;
        v_tastoff();
    }
    if (!keyboard_mode()) {
        wait_while(finger_waited_out);
        if (!stopping()) waitms(SETTLE_MS);
        wait_while(finger_waited_out);
    }
    if (keyboard_lock_held) {
        keyboard_lock_held = false;
        _v(LOCK_KEYBOARD);
    }
    set_window_pointer(LEFT_PTR_SHAPE);
}

void key_msg(const char* text)
{
    key_msg_size = 0;
    if (tasti_on.load() == 0) return;
    key_msg_select_font();
    char buf[KEY_MSG_BUFFER];
    std::snprintf(buf, sizeof buf, "%s", text != nullptr ? text : "");
    int w = CELL * t_size * TASTI_NX - 2 * t_disx - 8;
    if (w < 16) w = 16;
    key_msg_start();
    _color(0, 255);
    const int keep_n = _fontn, keep_x = _fontx;
    _fontn = __fontn;
    _fontx = __fontx;
    std::size_t n = std::strlen(buf);
    while (n > 0 && str_dx(buf) > w) buf[--n] = '\0';
    _fontn = keep_n;
    _fontx = keep_x;
    v_print(buf);
    key_msg_size = static_cast<signed char>(n);
    key_wait();
}

void key_wait()
{
    if (tasti_on.load() == 0) return;
    if (!key_held()) {
        wait_while([] { return panel_pressed() && !key_held(); });
        if (!stopping()) waitms(SETTLE_MS);
        key_waiting = 1;
        wait_while([] { return !panel_pressed() && !key_held(); });
        key_waiting = 0;
    }
    if (keyboard_mode()) return;
    key_msg_start();
    for (int i = 0; i < key_msg_size; i++) v_print(" ");
    key_msg_start();
}

int keyboard_key_at(long x, long y)
{
    if (x < 0 || y < 0 || t_size <= 0) return 0;
    t_x = static_cast<unsigned long>(x / CELL + 1);
    t_y = static_cast<unsigned long>(y / CELL + 1);
    const long cx = static_cast<long>(t_x), cy = static_cast<long>(t_y);
    if (cx < TASTI_X || cy < TASTI_Y) return 0;
    const long column = (cx - TASTI_X) / t_size, row = (cy - TASTI_Y) / t_size;
    if (column >= TASTI_NX || row >= TASTI_NY) return 0;
    const long i = row * TASTI_NX + column;
    if (i >= layout_keys(_keyboard)) return 0;
    return static_cast<unsigned char>(_keyboard[i]);
}

int t_inke0()
{
    if (touch_premuto.load() == 0) return 0;
    const long x = touch_x.load(), y = touch_y.load();
    if (x == KEY_TABLE_X) {
        const long i = ((y % 256) + 256) % 256;
        return i < layout_keys(_keyboard) ? static_cast<unsigned char>(_keyboard[i]) : 0;
    }
    if (tasti_on.load() == 0) return 0;
    return keyboard_key_at(x, y);
}

int t_inke()
{
    const int c = t_inke0();
    if (keyboard_mode()) return c;
    if (c == fold) return c;
    if (c != 0 && fold != 0) fold = FOLD_SLID;
    int a = 0;
    for (;;) {
        if (stopping()) return 0;
        const int r1 = t_inke0();
        waitms(DEBOUNCE_MS);
        const int r2 = t_inke0();
        waitms(DEBOUNCE_MS);
        const int r3 = t_inke0();
        if (r1 == r2 && r2 == r3) {
            a = r1;
            break;
        }
        waitms(DEBOUNCE_MS);
    }
    if (a != 0 && fold != 0) return 0;
    fold = static_cast<unsigned char>(a);
    // Only now is the touch taken: a click's release waits for this, not for the first reading.
    if (a != 0) {
        input_touch_taken();
        key_touches_taken.fetch_add(1);
    }
    return a;
}

void t_inkeX()
{
    fold = 0;
}

// gui_fixture.h — the page engine on the headless back end, run one pass at a time.
//
//   gui_test::gui_fixture gui;   // headless 1024 x 600 canvas, engine and input reset
//   gui.load(form_demo);         // Loadpage: the initial pass only
//   gui.start(form_demo);        // Gopage's initial pass, then no loop (passes are the test's)
//   gui.pass();                  // one turn: hit test, pass, presentation
//   gui.press(100, 50); gui.pass(); gui.release(); gui.pass(2);
//   gui.key('a'); gui.key_release();
//   EXPECT_EQ(gui.pixel(10, 10), gui_test::palette(146));
//   gui.save_ppm("/tmp/page.ppm");   // look at it: convert /tmp/page.ppm /tmp/page.png
//
// A test program that uses it defines `int winmain() { return 0; }` (the display library
// links its start-up, which calls the application body). Each case should leave records
// it makes reachable: ctest runs every case alone, a plain run of the program runs them all.
//
// Input is written straight into the input variables (no touch calibration). Nested pages
// started by a hook run their own loop (_loop is 1 after start()); script them from their
// hooks, or release a held touch from another thread (release_after).
//
// Small type functions for engine tests that must not depend on the widget kinds:
//   TBox     fills its rectangle in its fill colour when drawn, counts draws, touchable
//   TToggle  a TBox whose bound byte toggles at each press (a widget-changed value)
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/palette.h"
#include "gui/engine_state.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "runtime/faults.h"

namespace gui_test {

inline uint32_t palette(int index)
{
    return static_cast<uint32_t>(palette_rgb(index));
}

// Draws per object number, and the event log the test hooks write.
inline int draws[OBJ_MAX];
inline std::vector<std::string> events;

inline void log_event(const char* what)
{
    events.push_back(std::to_string(obj_num) + ":" + what);
}

inline void box_body(bool toggles)
{
    TRASPA[0] = TRASPA[1] = OPAQUE;
    TRASPA[obj_level] = TRASPA[obj_level - 1];
    _dx = me->width;
    _dy = me->height;
    if (_keyactive) {
        sub_onclick();
        if (page_invalidate) return;
        if (toggles && _abilita_azione && _keydown) Var.Byte = static_cast<int8_t>(Var.Byte ^ 1);
    }
    sub_ondraw();
    if (!_abilita_azione) return;
    if (me->color != COLOR_TRANSPARENT) {
        const int code = me->rgb_color > 0xFF ? static_cast<int>(me->rgb_color) : me->color;
        v_rectfillc(x_x, y_y, me->width, me->height, code);
    }
    ++draws[obj_num];
    _dx = me2->enabled ? me->width : DISABLED_SIZE;
    _dy = me2->enabled ? me->height : DISABLED_SIZE;
    sub_onend();
}

inline void TBox()
{
    box_body(false);
}

inline void TToggle()
{
    box_body(true);
}

struct gui_fixture {
    gui_fixture()
    {
        static bool window = false;
        if (!window) {
            fb_device_path[0] = '\0';  // the stand-in framebuffer, even on a machine with a panel
            headless_set_screen(1024, 600);
            window = Create_Window() != 0;
        }
        reset();
    }
    ~gui_fixture()
    {
        touch_premuto.store(0);
        Shutdown.store(0);
    }
    gui_fixture(const gui_fixture&) = delete;
    gui_fixture& operator=(const gui_fixture&) = delete;

    static void reset()
    {
        std::memset(obj_stat, 0, sizeof obj_stat);
        std::memset(xcampi_x, 0, sizeof xcampi_x);
        std::memset(xcampi_y, 0, sizeof xcampi_y);
        std::memset(xcampi_dx, 0, sizeof xcampi_dx);
        std::memset(xcampi_dy, 0, sizeof xcampi_dy);
        std::memset(draws, 0, sizeof draws);
        events.clear();
        _red = _rep = 0;
        num_cam = t_campo = 0;
        obj_click = obj_oldclick = obj_focus = 0;
        page_address = nullptr;
        me = me1 = nullptr;
        me2 = nullptr;
        page_init = page_reset = page_end = page_invalidate = 0;
        set_page_refresh = set_focus_refresh = 0;
        _freeze = 0;
        obj_loop = 0;
        multitouch.store(0);
        touch_premuto.store(0);
        touch_x.store(0);
        touch_y.store(0);
        Premuto.store(0);
        in_edit.store(0);
        tasti_on.store(0);
        Shutdown.store(0);
        t_refresh = 0;  // no pacing: passes run as fast as the test asks
        _loop = 0;
        Lang = 0;
        TRASPARENT.store(OPAQUE);
        v_color(0, 0);
        v_cls();
    }

    void load(form_fn form) { Loadpage(form); }
    void start(form_fn form)
    {
        _loop = 0;  // Gopage returns after its initial pass
        Gopage(form);
        _loop = 1;  // pages started from hooks run their own loop
    }
    void pass(int n = 1)
    {
        for (int i = 0; i < n; i++) page_turn();
    }

    void press(int x, int y)
    {
        touch_x.store(x);
        touch_y.store(y);
        touch_premuto.store(1);
    }
    void move(int x, int y)
    {
        touch_x.store(x);
        touch_y.store(y);
    }
    void release() { touch_premuto.store(0); }
    void key(int code) { input_key_press(code); }
    void key_release() { input_key_release(); }
    // Releases a held touch from another thread after `ms` (for waits on the main thread).
    static std::thread release_after(int ms)
    {
        return std::thread([ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            touch_premuto.store(0);
        });
    }

    uint32_t pixel(int x, int y) const { return Canvas[x + y * crtx] & 0xFFFFFF; }
    // Pixels of the rectangle whose colour is `c`.
    int count(int x, int y, int w, int h, uint32_t c) const
    {
        int n = 0;
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++) n += pixel(i, j) == c;
        return n;
    }
    bool save_ppm(const char* path) const
    {
        FILE* f = std::fopen(path, "wb");
        if (f == nullptr) return false;
        std::fprintf(f, "P6\n%ld %ld\n255\n", static_cast<long>(crtx), static_cast<long>(crty));
        for (long i = 0; i < crtx * crty; i++) {
            const unsigned char px[3] = {static_cast<unsigned char>(Canvas[i] >> 16),
                                         static_cast<unsigned char>(Canvas[i] >> 8),
                                         static_cast<unsigned char>(Canvas[i])};
            std::fwrite(px, 1, 3, f);
        }
        return std::fclose(f) == 0;
    }
};

}  // namespace gui_test

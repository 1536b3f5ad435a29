// A stand-in application body until the main page exists: a test card that shows the canvas,
// the primitives and the input reaching the program. Presents a frame every 50 ms and returns
// when Shutdown is raised (Escape).
#include <cstdio>

#include "graphics/canvas.h"
#include "graphics/text_print.h"
#include "platform/display.h"
#include "platform/input.h"
#include "runtime/faults.h"
#include "runtime/timers.h"

namespace {
constexpr int FRAME_MS = 50;
constexpr int BACKGROUND = 0x12;  // palette: dark blue-green
constexpr int PANEL = 255;
constexpr int RED = 224, GREEN = 28, BLUE = 3, YELLOW = 252, BLACK = 0;
constexpr int CROSS = 12;

void draw_card(long frame)
{
    int w = static_cast<int>(crtx), h = static_cast<int>(crty);
    v_color(BACKGROUND, PANEL);
    v_cls();
    v_rectfillc(20, 20, w - 40, 60, PANEL);
    v_rectc(20, 20, w - 40, 60, BLACK);
    v_color(PANEL, BLACK);
    v_locate(40, 60);
    v_setfont(11, 0, 0);
    v_print("Quesmar display test card - Escape ends");
    v_locate(40, 280);
    v_setfont(0, 1, 2);
    v_color(BACKGROUND, PANEL);
    v_printf("touch %ld,%ld %s  key %d", touch_x.load(), touch_y.load(), touch_premuto.load() ? "down" : "up",
             Premuto.load());
    v_rectfillc(40, 120, 200, 120, RED);
    v_rectfillc(260, 120, 200, 120, GREEN);
    v_rectfillc(480, 120, 200, 120, BLUE);
    v_rectc(38, 118, 644, 124, YELLOW);
    for (int i = 0; i < 16; ++i) v_linec(40, 310 + i * 14, 640, (i - 8) * 3, i * 16 + 3);
    v_linec_antialias(720.0, 120.0, 260.0, 400.0, YELLOW, 3.0, 100.0);
    // A sweep marker that moves: shows the presentation is live.
    int x = 40 + static_cast<int>(frame % (w - 80));
    v_vline32(x, h - 40, 20, 0xFFFFFF);
    // The touch point and whether it is pressed.
    int tx = static_cast<int>(touch_x.load()), ty = static_cast<int>(touch_y.load());
    int c = touch_premuto.load() ? RED : YELLOW;
    v_linec(tx - CROSS, ty, 2 * CROSS, 0, c);
    v_linec(tx, ty - CROSS, 0, 2 * CROSS, c);
}
}  // namespace

int winmain()
{
    for (long frame = 0; Shutdown.load() == 0; ++frame) {
        draw_card(frame);
        fb_refresh();
        waitms(FRAME_MS);
    }
    return 0;
}

/*
 * Decides from the screen, window and canvas sizes and the window name whether the window covers
 * the screen, and returns its position, size and scale without touching any global state.
 */
#include "platform/screen_geometry.h"

#include <cstring>

window_geometry decide_window_geometry(int screen_w, int screen_h, int window_w, int window_h, const char* name,
                                       int canvas_w, int canvas_h)
{
    window_geometry g{};
    g.window_w = window_w;
    g.window_h = window_h;
    g.scale_x = 1.0f;
    g.scale_y = 1.0f;
    if (name == nullptr || name[0] == '\0' || std::strstr(name, "FULLSCREEN") != nullptr) {
        g.full_screen = 1;
        g.window_w = screen_w;
        g.window_h = screen_h;
        // Guards the division; a 1920 × 1080 screen over a 1024 × 600 canvas gives scales of 1.875
        // and 1.8.
        if (canvas_w > 0 && canvas_h > 0) {
            g.scale_x = static_cast<float>(screen_w) / static_cast<float>(canvas_w);
            g.scale_y = static_cast<float>(screen_h) / static_cast<float>(canvas_h);
        }
    } else if (window_w >= screen_w - FULL_SCREEN_WIDTH_SLACK || window_h >= screen_h - FULL_SCREEN_HEIGHT_SLACK) {
        // Full screen reached by size alone leaves both scales at 1.
        g.full_screen = 1;
        g.window_w = screen_w;
        g.window_h = screen_h;
    }
    if (g.full_screen) {
        g.x = 0;
        g.y = 0;
        g.width = screen_w;
        g.height = screen_h;
    } else {
        g.x = (screen_w - g.window_w) / 2;
        g.y = (screen_h - g.window_h) / 2;
        g.width = canvas_w;
        g.height = canvas_h;
    }
    return g;
}

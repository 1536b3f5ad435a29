// screen_geometry.h — where the window goes and how big it is, from the screen size.
//
//   window_geometry g = decide_window_geometry(1920, 1080, 1024, 600, "Quesmar.64.App", 1024, 600);
//   // g.full_screen 0, g.x 448, g.y 240, g.width 1024, g.height 600
//
// The window covers the screen when the title is empty or contains "FULLSCREEN" (then the
// scale becomes screen/canvas), or when the requested width is at least screen − 7 or the
// requested height at least screen − 19. Otherwise it is canvas-sized and centred by the
// requested size.
#pragma once

constexpr int FULL_SCREEN_WIDTH_SLACK = 7;
constexpr int FULL_SCREEN_HEIGHT_SLACK = 19;

struct window_geometry {
    int full_screen;         // 1: the window covers the screen
    int window_w, window_h;  // the new WindowWidth / WindowHeight
    int x, y;                // position of the window
    int width, height;       // size the window is created with
    float scale_x, scale_y;  // new ScalaX / ScalaY
};

window_geometry decide_window_geometry(int screen_w, int screen_h, int window_w, int window_h, const char* name,
                                       int canvas_w, int canvas_h);

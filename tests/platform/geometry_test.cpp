// The window geometry rule: full screen, centring, the slack of 7 and 19 pixels.
#include <gtest/gtest.h>

#include "platform/screen_geometry.h"

namespace {
// Runs decide_window_geometry over a table of screens, requested windows and titles, and compares
// the placement, the size and the updated window request. A second test covers the scale factors,
// which the table leaves out.
struct geometry_case {
    const char* what;
    int screen_w, screen_h, window_w, window_h;
    const char* name;
    int full, x, y, width, height, new_w, new_h;
};

// Centring halves the spare room: (1920-1024)/2 = 448 and (1080-600)/2 = 240. A spare width of
// 1031-1024 = 7 still means full screen, while 8 gives a window at x = 4. Slack in one dimension
// is enough, as the 1920 by 619 row shows. A request of 800 by 480 is centred by its own size,
// (1920-800)/2 = 560, yet the window keeps the canvas size.
const geometry_case cases[] = {
    {"panel-sized screen: full", 1024, 600, 1024, 600, "Quesmar.64.App", 1, 0, 0, 1024, 600, 1024, 600},
    {"large screen: centred", 1920, 1080, 1024, 600, "Quesmar.64.App", 0, 448, 240, 1024, 600, 1024, 600},
    {"full-screen option", 1920, 1080, 1024, 3000, "Quesmar.64.App", 1, 0, 0, 1920, 1080, 1920, 1080},
    {"width within 7", 1031, 700, 1024, 600, "Quesmar.64.App", 1, 0, 0, 1031, 700, 1031, 700},
    {"width just beyond 7", 1032, 700, 1024, 600, "Quesmar.64.App", 0, 4, 50, 1024, 600, 1024, 600},
    {"height within 19", 1920, 619, 1024, 600, "Quesmar.64.App", 1, 0, 0, 1920, 619, 1920, 619},
    {"height just beyond 19", 1920, 620, 1024, 600, "Quesmar.64.App", 0, 448, 10, 1024, 600, 1024, 600},
    {"smaller request: centred by it, canvas-sized", 1920, 1080, 800, 480, "Quesmar.64.App", 0, 560, 300, 1024, 600,
     800, 480},
    {"FULLSCREEN in the title", 1920, 1080, 800, 480, "A FULLSCREEN B", 1, 0, 0, 1920, 1080, 1920, 1080},
    {"empty title", 1280, 800, 800, 480, "", 1, 0, 0, 1280, 800, 1280, 800},
};
}  // namespace

TEST(WindowGeometry, FollowsTheScreenRule)
{
    for (const geometry_case& c : cases) {
        SCOPED_TRACE(c.what);
        window_geometry g = decide_window_geometry(c.screen_w, c.screen_h, c.window_w, c.window_h, c.name, 1024, 600);
        EXPECT_EQ(g.full_screen, c.full);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.window_w, c.new_w);
        EXPECT_EQ(g.window_h, c.new_h);
    }
}

TEST(WindowGeometry, ScalesOnlyForTheFullScreenTitle)
{
    window_geometry g = decide_window_geometry(2048, 1200, 1024, 600, "FULLSCREEN", 1024, 600);
    // 2048/1024 and 1200/600 are both 2. The second call is given a height of 3000 and must keep a
    // scale of 1.
    EXPECT_FLOAT_EQ(g.scale_x, 2.0f);
    EXPECT_FLOAT_EQ(g.scale_y, 2.0f);
    g = decide_window_geometry(2048, 1200, 1024, 3000, "Quesmar.64.App", 1024, 600);
    EXPECT_FLOAT_EQ(g.scale_x, 1.0f);
    EXPECT_FLOAT_EQ(g.scale_y, 1.0f);
}

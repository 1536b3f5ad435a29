// The display globals shared by both back ends.
#include <cstdio>

#include "platform/backend.h"
#include "platform/display.h"

int XWIN = 1;
int WindowWidth = DESIGN_WINDOW_WIDTH;
int WindowHeight = DESIGN_WINDOW_HEIGHT;
int WindowWidthSource = DESIGN_WINDOW_WIDTH;
int WindowHeightSource = DESIGN_WINDOW_HEIGHT;
std::atomic<int> ScreenWidth{0};
std::atomic<int> ScreenHeight{0};
std::atomic<int> FullScreen{0};
float ScalaX = 1.0f;
float ScalaY = 1.0f;
std::atomic<int> view_cursor{1};
// The default is 14 characters plus the terminator, which fills the 15-byte array exactly; a
// longer literal would not compile.
char WindowName[WINDOW_NAME_SIZE] = "Quesmar.64.App";
char WINDOWNAME[WINDOW_TITLE_SIZE] = "";
std::atomic<int> t_fullscreen{0};
std::atomic<int> t_fullscreen2{0};
void* vnc_framebuffer = nullptr;

namespace {
char failure[DISPLAY_FAILURE_SIZE] = "";
}

const char* display_failure()
{
    return failure;
}

void set_display_failure(const char* text, const char* detail)
{
    // Each call replaces the previous text, a null detail adds nothing, and snprintf cuts a long
    // message to the buffer while keeping its terminator.
    std::snprintf(failure, sizeof failure, "%s%s", text, detail != nullptr ? detail : "");
}

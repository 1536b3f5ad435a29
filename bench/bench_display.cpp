// The headless back end opens one window of the design size; the canvas behind it is what
// the drawing benchmarks draw on and what presentation copies.
#include "bench/bench_display.h"

#include <cstdio>
#include <cstdlib>

#include "graphics/canvas.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/headless.h"

// The start-up code refers to the application's entry; benchmarks never start it.
int winmain()
{
    return 0;
}

namespace bench {

void display()
{
    static const bool ready = [] {
        fb_device_path[0] = '\0';  // the stand-in framebuffer, even on a machine with a panel
        headless_set_screen(1024, 600);
        if (Create_Window() == 0) {
            std::fprintf(stderr, "benchmarks: the headless display did not start\n");
            std::exit(1);
        }
        return true;
    }();
    (void)ready;
}

}  // namespace bench

// The application body: captions, the main page, the device and logic tasks, the page loop.
#include <cstdio>

#include "app/captions.h"
#include "app/logic_task.h"
#include "app/page1.h"
#include "app/page1_traces.h"
#include "app/sim_port.h"
#include "app/startup.h"
#include "graphics/bitmap_fonts.h"
#include "gui/engine_state.h"
#include "instrument/vna_quesmar.h"
#include "platform/display.h"
#include "runtime/faults.h"
#include "runtime/files.h"
#include "runtime/locks.h"
#include "runtime/tasks.h"
#include "runtime/timers.h"

int pagina = 0;

namespace {
constexpr int MAIN_PAGE = 1;
constexpr int PACING_MS = 1;
constexpr unsigned long DEVICE_TASK_ARGUMENT = 14;  // handed to vna_task, which ignores it
constexpr int DESIGN_SPEED = 312;                   // startwindow's recorded speed

// --sim: the simulator takes port 3 before the device task can open it.
void start_simulator()
{
    if (!sim_port_requested) return;
    char why[128];
    if (!sim_port_start(why, sizeof why)) {
        std::fprintf(stderr, "quesmar: simulator not started: %s\n", why);
        return;
    }
    std::printf("simulated analyzer on %s; type help for its commands\n", sim_port_path());
    std::fflush(stdout);
    sim_port_start_console();
}
}  // namespace

int winmain()
{
    captions_load_builtin();
    install_plot_source();
    every(PACING_MS, 0);
    startwindow(DESIGN_WINDOW_WIDTH, DESIGN_WINDOW_HEIGHT, DESIGN_SPEED, 1, 0, 1, 0);
    pagina = MAIN_PAGE;
    CSET = 0;
    Loadpage(form_page1);
    MB21 = MB21_ROS;
    MB22 = MB22_OFF;
    SetCurrentDirectory(MyDir);
    std::snprintf(vna_port_name, sizeof vna_port_name, "/dev/ttyACM%d", vna_port_index);
    start_simulator();
    exec_task_hidden(vna_task, DEVICE_TASK_ARGUMENT, 0);
    start_plc();
    stop_if_error();
    _loop = 1;
    for (;;) {
        if (Shutdown.load() != 0) {
            _loop = 0;
            return 0;
        }
        if (pagina == MAIN_PAGE)
            Gopage(form_page1);
        else
            pagina = MAIN_PAGE;
    }
}

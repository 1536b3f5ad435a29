// The main page's loop with a 2001-point sweep on screen, headless: one pass of the page
// (hit test, every object's Body, the trace panels' derivations and plots, the Smith chart,
// the readouts) as the page loop runs it, presentation excluded.
//
//   build-bench/bin/bench_page [--benchmark_min_time=1]
//
// Before the benchmarks run, the simulated analyzer (in this process, as `quesmar --sim`)
// is connected and swept once at 2001 points; then the device task idles ("continue" off),
// so every pass works on the same sweep. Each benchmark reports, besides the mean, the median
// and the worst pass in microseconds and the median as a share of the 50 ms pass period
// (target: at most 4 %, that is 2000 µs; the worst pass under 50 000 µs).
//   PageLoop/S11     the S11 tab: Smith chart, upper and lower S11 traces
//   PageLoop/S21     the S21 tab: phase and gain traces
//   PageLoop/*Shown  the passes right after the tab is selected, when the whole tab repaints
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/captions.h"
#include "app/page1.h"
#include "app/page1_traces.h"
#include "app/sim_port.h"
#include "graphics/canvas.h"
#include "gui/engine_state.h"
#include "gui/page_loop.h"
#include "instrument/vna_quesmar.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "runtime/tasks.h"

namespace {

constexpr double PASS_PERIOD_US = 50000.0;
constexpr int SWEEP_POINTS = 2001;
constexpr int8_t LOWER_TRACE_DB = 2;  // the lower S11 trace shown (dB), so both traces draw
constexpr int SETTLE_PASSES = 40;     // a tab selected: its first repaints done

using clock_type = std::chrono::steady_clock;

double pass_us()
{
    const auto t0 = clock_type::now();
    edit_page_loop();
    return std::chrono::duration<double, std::micro>(clock_type::now() - t0).count();
}

bool passes_until(const std::function<bool()>& cond, int limit = 20000)
{
    for (int i = 0; i < limit; ++i) {
        if (cond()) return true;
        edit_page_loop();
        usleep(500);  // the device task's turn
    }
    return cond();
}

bool post_and_wait(int command)
{
    const unsigned before = vna_commands_done.load();
    vna_post_command(command);
    return passes_until([before] { return vna_commands_done.load() > before && vna_state.load() != VNA_STATE_BUSY; });
}

// The simulated analyzer connected and swept at 2001 points, the page running pass by pass.
bool prepare()
{
    fb_device_path[0] = '\0';
    register_main_task(reinterpret_cast<unsigned long>(&winmain));  // task 0, as StartWindow makes it
    headless_set_screen(DESIGN_WINDOW_WIDTH, DESIGN_WINDOW_HEIGHT);
    if (Create_Window() == 0) return false;
    captions_load_builtin();
    install_plot_source();
    sim_port_request("--sim=antenna:400M");
    char why[128];
    if (!sim_port_start(why, sizeof why)) {
        std::fprintf(stderr, "bench_page: simulator: %s\n", why);
        return false;
    }
    exec_task_hidden(vna_task, 14, 0);
    t_refresh = 0;  // passes as fast as the benchmark asks
    Loadpage(form_page1);
    MB21 = MB21_ROS;
    MB22 = LOWER_TRACE_DB;
    _loop = 0;  // Gopage returns after its initial pass
    Gopage(form_page1);
    _loop = 1;
    vna_points = SWEEP_POINTS;
    if (!post_and_wait(VNA_CMD_CONNECT) || vna_state.load() != VNA_STATE_CONNECTED) {
        std::fprintf(stderr, "bench_page: no connection: %s\n", vna_status);
        return false;
    }
    vna_data_valid = 0;
    if (!post_and_wait(VNA_CMD_SCAN) || vna_data_valid.load() != 1) {
        std::fprintf(stderr, "bench_page: no sweep: %s\n", vna_status);
        return false;
    }
    return true;
}

void report(benchmark::State& state, std::vector<double>& us)
{
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    const double median = us[us.size() / 2];
    state.counters["median_us"] = median;
    state.counters["worst_us"] = us.back();
    state.counters["median_pct_of_period"] = 100.0 * median / PASS_PERIOD_US;
    state.counters["passes"] = static_cast<double>(us.size());
}

// BENCH_PAGE_SHOTS=DIR: each tab as benchmarked is written to DIR/tab<N>.ppm, to look at.
void save_shot(int16_t tab)
{
    const char* dir = std::getenv("BENCH_PAGE_SHOTS");
    if (dir == nullptr || *dir == '\0') return;
    char path[512];
    std::snprintf(path, sizeof path, "%s/tab%d.ppm", dir, tab);
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P6\n%ld %ld\n255\n", static_cast<long>(crtx), static_cast<long>(crty));
    for (long i = 0; i < crtx * crty; i++) {
        const unsigned char px[3] = {static_cast<unsigned char>(Canvas[i] >> 16),
                                     static_cast<unsigned char>(Canvas[i] >> 8), static_cast<unsigned char>(Canvas[i])};
        std::fwrite(px, 1, 3, f);
    }
    std::fclose(f);
}

void select_tab(int16_t tab)
{
    page1_switch34 = tab;
    for (int i = 0; i < SETTLE_PASSES; ++i) edit_page_loop();
}

// Steady passes on a tab with the sweep on screen.
void BM_PageLoop(benchmark::State& state, int16_t tab)
{
    select_tab(tab);
    save_shot(tab);
    std::vector<double> us;
    us.reserve(1 << 16);
    for (auto _ : state) us.push_back(pass_us());
    report(state, us);
}

// The passes right after the tab is selected (from another tab): the whole tab repaints.
void BM_PageLoopShown(benchmark::State& state, int16_t tab)
{
    const int16_t other = tab == TAB_S11 ? TAB_S21 : TAB_S11;
    std::vector<double> us;
    for (auto _ : state) {
        state.PauseTiming();
        select_tab(other);
        page1_switch34 = tab;
        state.ResumeTiming();
        for (int i = 0; i < 3; ++i) us.push_back(pass_us());
    }
    report(state, us);
}

}  // namespace

BENCHMARK_CAPTURE(BM_PageLoop, S11, TAB_S11)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PageLoop, S21, TAB_S21)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PageLoopShown, S11Shown, TAB_S11)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PageLoopShown, S21Shown, TAB_S21)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!prepare()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::_Exit(0);  // the device task and the simulator end with the process
}

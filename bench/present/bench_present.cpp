// Presenting the 1024 × 600 canvas through the real X11 back end (MIT-SHM) on a private Xvfb,
// side by side with a plain copy of the frame's bytes, the yardstick of presentation cost.
//
//   build-bench/bin/bench_present                  // 24-bit TrueColor screen
//   build-bench/bin/bench_present --depth=16       // 5-6-5 screen
//   build-bench/bin/bench_present --copy           // copied into MIT-SHM images, not direct
//   build-bench/bin/bench_present --put            // without MIT-SHM
//
// BM_Present runs fb_refresh back to back: each frame's first synchronisation waits for the
// server to finish the previous one, so the figure is the whole cost of a frame, the server's
// share included. Its counter copy_ratio divides it by the plain copy measured in the same
// process just before.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/x11/x11_display.h"
#include "tests/platform/xvfb_server.h"

// The start-up code refers to the application's entry; the benchmark never starts it.
int winmain()
{
    return 0;
}

namespace {
constexpr int SCREEN_W = 1024, SCREEN_H = 600;
constexpr int COPY_SAMPLES = 400;  // plain copies timed for the ratio's denominator

std::size_t frame_bytes()
{
    return static_cast<std::size_t>(crtx) * static_cast<std::size_t>(crty) * sizeof(uint32_t);
}

// A frame with every byte different from its neighbours, so nothing compresses or repeats.
void fill_canvas()
{
    for (long i = 0; i < crtx * crty; ++i) Canvas[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
}

std::vector<uint32_t>& copy_target()
{
    static std::vector<uint32_t> target(frame_bytes() / sizeof(uint32_t), 1);
    return target;
}

// µs of one plain copy of the frame's bytes, the median of COPY_SAMPLES.
double copy_us()
{
    std::vector<double> t(COPY_SAMPLES);
    for (double& s : t) {
        auto a = std::chrono::steady_clock::now();
        std::memcpy(copy_target().data(), Canvas, frame_bytes());
        benchmark::ClobberMemory();
        s = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count();
    }
    std::nth_element(t.begin(), t.begin() + COPY_SAMPLES / 2, t.end());
    return t[COPY_SAMPLES / 2];
}

void BM_CopyFrame(benchmark::State& state)
{
    for (auto _ : state) {
        std::memcpy(copy_target().data(), Canvas, frame_bytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame_bytes()));
}
BENCHMARK(BM_CopyFrame)->UseRealTime();

void BM_Present(benchmark::State& state)
{
    const double copy = copy_us();
    fb_refresh();  // the image exists from here on
    auto a = std::chrono::steady_clock::now();
    for (auto _ : state) fb_refresh();
    XSync(dpy, False);  // the last frame's server work belongs to the run
    double per_frame =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count() / state.iterations();
    state.counters["copy_us"] = copy;
    state.counters["frame_us"] = per_frame;
    state.counters["copy_ratio"] = per_frame / copy;
    state.counters["direct"] = x11_presentation() == X11_PRESENT_DIRECT;
    state.counters["shm"] = x11_presentation() == X11_PRESENT_SHM;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame_bytes()));
}
BENCHMARK(BM_Present)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    int depth = 24;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--depth=", 8) == 0)
            depth = std::atoi(argv[i] + 8);
        else if (std::strcmp(argv[i], "--copy") == 0)
            x11_direct_allowed = 0;
        else if (std::strcmp(argv[i], "--put") == 0)
            x11_shm_allowed = 0;
        else
            rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    XInitThreads();
    fb_device_path[0] = '\0';  // the geometry comes from the private server, even on a panel
    auto server = std::make_unique<xvfb_server>(SCREEN_W, SCREEN_H, depth);
    if (!server->ok()) {
        std::fprintf(stderr, "bench_present: Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", server->display(), 1);
    if (Create_Window() == 0) {
        std::fprintf(stderr, "bench_present: no window on %s\n", server->display());
        return 1;
    }
    std::printf("screen %dx%d depth %d, canvas %ldx%ld\n", SCREEN_W, SCREEN_H, depth, crtx, crty);
    fill_canvas();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Destroy_Window();
    return 0;
}

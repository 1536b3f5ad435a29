// Canvas primitives and image painting on the 1024 × 600 canvas, and its presentation.
#include <benchmark/benchmark.h>

#include "bench/bench_display.h"
#include "graphics/canvas.h"
#include "graphics/images.h"
#include "platform/display.h"

namespace {

void BM_CanvasClear(benchmark::State& state)
{
    // Called before the timed loop, so the first call's opening of the window is not measured.
    bench::display();
    v_color(0, 255);
    for (auto _ : state) {
        v_cls();
        // Makes the compiler assume that memory is observed here, so writes to the canvas cannot
        // be dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * crtx * crty);
}
BENCHMARK(BM_CanvasClear);

void BM_CanvasFill(benchmark::State& state)
{
    bench::display();
    // This is a global drawing setting, so it is put back to 255 after the loop; otherwise the run
    // with 128 would change what later benchmarks draw.
    TRASPARENT = static_cast<unsigned char>(state.range(0));
    for (auto _ : state) {
        v_rectfillc(0, 0, 1024, 600, 224);
        benchmark::ClobberMemory();
    }
    TRASPARENT = 255;
    state.SetItemsProcessed(state.iterations() * 1024 * 600);
}
BENCHMARK(BM_CanvasFill)->Arg(255)->Arg(128)->ArgName("opacity");

void BM_CanvasLine(benchmark::State& state)
{
    bench::display();
    for (auto _ : state) {
        for (int k = 0; k < 100; k++) v_linec(k, 0, 1023 - 2 * k, 599, 28);
        benchmark::ClobberMemory();
    }
    // One item is one line, not one pixel.
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CanvasLine);

void BM_CanvasLineAntialiased(benchmark::State& state)
{
    bench::display();
    const double thickness = static_cast<double>(state.range(0));
    for (auto _ : state) {
        // The fractional start coordinates place the line's start between pixels.
        for (int k = 0; k < 100; k++) v_linec_antialias(k + 0.5, 10.25, 900.0 - 3 * k, 570.0, 255, thickness, 100.0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CanvasLineAntialiased)->Arg(1)->Arg(3)->ArgName("thickness");

void BM_PaintSmithChart(benchmark::State& state)
{
    bench::display();
    v_color(0, 255);
    for (auto _ : state) {
        v_locate(300, 100);
        v_paint(SMITHBLACK400_ICO);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 400 * 400);
}
BENCHMARK(BM_PaintSmithChart);

void BM_PresentHeadless(benchmark::State& state)
{
    bench::display();
    for (auto _ : state) fb_refresh();
    // One item is one canvas pixel, 614,400 per refresh at 1024 × 600.
    state.SetItemsProcessed(state.iterations() * crtx * crty);
}
BENCHMARK(BM_PresentHeadless);

}  // namespace

// One line of readout text in a bitmap font and in TrueType.
#include <benchmark/benchmark.h>

#include "bench/bench_display.h"
#include "graphics/canvas.h"
#include "graphics/text_print.h"
#include "graphics/truetype.h"

namespace {

const char* const LINE = "Marker 1  432.150 MHz  S11 -17.35 dB  Z 48.2+j3.1";
const char* const FONT = QUESMAR_BENCH_FONT;

void BM_PrintBitmapFont(benchmark::State& state)
{
    bench::display();
    v_color(0, 255);
    v_setfont(state.range(0), 1, 1);
    for (auto _ : state) {
        // Set on every pass so that each print starts at the same place.
        v_locate(10, 300);
        v_print(LINE);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(std::char_traits<char>::length(LINE)));
}
// 1: fixed 16-pixel font; 9: proportional (MS Sans Serif 12).
BENCHMARK(BM_PrintBitmapFont)->Arg(1)->Arg(9)->ArgName("font");

void BM_PrintTrueType(benchmark::State& state)
{
    bench::display();
    if (!get_font_for_path(FONT)) {
        // SkipWithError only marks the run as failed and does not leave the function, so the
        // return is needed to keep the drawing from starting without a font.
        state.SkipWithError("no TrueType font");
        return;
    }
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The colour does not fit a positive int, so it is written unsigned and cast, which keeps
        // its bit pattern.
        draw_text_ttf(10, 200, LINE, FONT, size, static_cast<int>(0xFFFFFF00u));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(std::char_traits<char>::length(LINE)));
}
BENCHMARK(BM_PrintTrueType)->Arg(14)->Arg(20)->ArgName("px");

void BM_MeasureTrueType(benchmark::State& state)
{
    bench::display();
    if (!get_font_for_path(FONT)) {
        state.SkipWithError("no TrueType font");
        return;
    }
    int w = 0, h = 0;
    for (auto _ : state) {
        measure_text_ttf(LINE, FONT, 20, &w, &h);
        // The width comes back through a pointer; using it here keeps the measurement from being
        // optimised away. No item count is set, so the result is time per call.
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_MeasureTrueType);

}  // namespace

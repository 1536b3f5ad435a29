// The per-sweep computations at the largest grid (2001 points): record decoding, the
// calibration correction, the derived quantities and the R/L/C identification.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/derived_quantities.h"
#include "analysis/rlc.h"
#include "instrument/calibration.h"
#include "instrument/protocol.h"
#include "instrument/sweep.h"

namespace {

constexpr int N = VNA_MAX_POINTS;

void put_s32(unsigned char* p, int32_t v)
{
    // Lowest byte first: 100000 (0x000186A0) becomes A0 86 01 00. The conversion to unsigned keeps
    // the two's complement pattern of negative values, so -1 gives four FF bytes.
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
}

// The values double as the benchmark's arguments and are cast back in BM_IdentifyRLC, so the order
// here must agree with the list at its registration.
enum part { RESISTOR_100, INDUCTOR_40NH, CAPACITOR_10PF };

// One part at the port, 1..900 MHz, as calibrated S11 (and some S21).
void load_sweep(part p = INDUCTOR_40NH)
{
    vna_points = N;
    vna_f_start = 1000000;
    vna_f_stop = 900000000;
    for (int i = 0; i < N; i++) {
        vna_frequency[i] = vna_point_frequency(vna_f_start, vna_f_stop, N, static_cast<unsigned>(i));
        const double w = 2 * M_PI * static_cast<double>(vna_frequency[i]);
        const double zr = p == RESISTOR_100 ? 100.0 : 0.5;
        // The reactance is wL for the inductor and -1/(wC) for the capacitor: about +226 ohm for
        // 40 nH at 900 MHz, about -15.9 kohm for 10 pF at 1 MHz.
        const double zi = p == RESISTOR_100 ? 0.0 : p == INDUCTOR_40NH ? w * 40e-9 : -1.0 / (w * 10e-12);
        const double dr = zr + 50, nr = zr - 50;
        // S11 = (Z - 50) / (Z + 50), multiplied out with the conjugate of the denominator. For 100
        // ohm, dr = 150 and nr = 50, so den = 22500 and S11 = 7500 / 22500 = 0.333 with no
        // imaginary part. The real part of Z is positive, so den cannot be zero.
        const double den = dr * dr + zi * zi;
        vna_s11_re[i] = static_cast<float>((nr * dr + zi * zi) / den);
        vna_s11_im[i] = static_cast<float>((zi * dr - nr * zi) / den);
        // S21 does not depend on the part: its magnitude stays 0.9 while the phase falls by 0.01
        // rad per point, about three turns over the sweep.
        vna_s21_re[i] = static_cast<float>(0.9 * std::cos(i * 0.01));
        vna_s21_im[i] = static_cast<float>(-0.9 * std::sin(i * 0.01));
        // The raw arrays get the same values, so both sets hold a full sweep.
        vna_s11_raw_re[i] = vna_s11_re[i];
        vna_s11_raw_im[i] = vna_s11_im[i];
        vna_s21_raw_re[i] = vna_s21_re[i];
        vna_s21_raw_im[i] = vna_s21_im[i];
    }
}

void BM_DecodeRecords(benchmark::State& state)
{
    std::vector<unsigned char> fifo(static_cast<size_t>(N) * VNA_RECORD_SIZE, 0);
    for (int i = 0; i < N; i++) {
        unsigned char* r = fifo.data() + static_cast<size_t>(i) * VNA_RECORD_SIZE;
        put_s32(r + 0, 100000 + i);
        put_s32(r + 4, -i);
        put_s32(r + 8, 33000 - 7 * i);
        put_s32(r + 12, 12 * i);
        put_s32(r + 16, 70000);
        put_s32(r + 20, -3 * i);
        // The point index takes two bytes, low byte first; the last one, 2000 (0x07D0), is stored
        // as D0 07.
        r[24] = static_cast<unsigned char>(i & 255);
        r[25] = static_cast<unsigned char>(i >> 8);
    }
    for (auto _ : state) {
        for (int i = 0; i < N; i++) {
            VNA_RECORD rec = vna_decode_record(fifo.data() + static_cast<size_t>(i) * VNA_RECORD_SIZE);
            // Without this the unused record would let the compiler remove the decoding.
            benchmark::DoNotOptimize(rec);
        }
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_DecodeRecords);

void BM_CalibrationCorrection(benchmark::State& state)
{
    load_sweep();
    for (int i = 0; i < N; i++) {
        // t rises from 0 to just below 1, so the standards drift with frequency; the open goes
        // from 0.95 to about 0.85 - 0.2j.
        const float t = static_cast<float>(i) / N;
        cal_open[i] = cx(0.95f - 0.1f * t, -0.2f * t);
        cal_short[i] = cx(-0.93f + 0.1f * t, 0.2f * t);
        cal_load[i] = cx(0.02f, 0.01f * t);
        cal_isol[i] = cx(0.001f, 0.0f);
        cal_thru[i] = cx(0.9f, -0.1f * t);
    }
    have_open = have_short = have_load = have_isol = have_thru = 1;
    // Needs the five standards and their flags set above. It runs once outside the loop, so only
    // applying the correction is timed.
    vna_compute_calibration();
    for (auto _ : state) {
        vna_apply_calibration();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_CalibrationCorrection);

void BM_DeriveS11(benchmark::State& state)
{
    load_sweep();
    for (auto _ : state) {
        vna_derive_s11();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_DeriveS11);

void BM_DeriveS21(benchmark::State& state)
{
    load_sweep();
    for (auto _ : state) {
        vna_derive_s21();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_DeriveS21);

void BM_IdentifyRLC(benchmark::State& state)
{
    load_sweep(static_cast<part>(state.range(0)));
    // The derived quantities are prepared from the loaded part before the loop, which keeps their
    // cost out of the identification time.
    vna_derive_s11();
    int found = 0;
    for (auto _ : state) {
        found = do_rlc();
        benchmark::DoNotOptimize(found);
    }
    // Reports the outcome of the last pass beside the timing, so a run that identified nothing can
    // be told from a fast one.
    state.counters["identified"] = found;
    state.counters["kind"] = rlc;
    state.SetItemsProcessed(state.iterations() * N);
}
// 0: 100 ohm (answered from the first points), 1: 40 nH, 2: 10 pF (scans the sweep).
BENCHMARK(BM_IdentifyRLC)->Arg(RESISTOR_100)->Arg(INDUCTOR_40NH)->Arg(CAPACITOR_10PF)->ArgName("part");

}  // namespace

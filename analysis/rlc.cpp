// One component at the reflection port: a resistor shows a flat real impedance at the low
// end of the sweep; otherwise the first clearly reactive point says inductor (x > 0) or
// capacitor (x < 0), and the value is read where |x| is nearest 50 ohm, where the bridge
// is most sensitive, a little lower in frequency to stay clear of self-resonance.
#include "analysis/rlc.h"

#include <cfloat>
#include <cmath>

int8_t rlc = 0;
float rlc_val = 0.0f;
uint8_t rlc_ok = 0;
float freq_best = 0.0f;
float rlc_valx = 0.0f;
float rlc_valold = 0.0f;

namespace {

// 2 pi as the float the readings have always used, widened to double.
constexpr double TWO_PI = static_cast<double>(6.2831854820251465f);

constexpr int MIN_POINTS = 5;              // fewer points identify nothing
constexpr int RESISTOR_POINTS = 10;        // points 1..10 average a resistance
constexpr double RESISTOR_MIN = 0.9;       // ohm; at or below: not a resistor
constexpr float RESISTOR_MAX = 20000.0f;   // ohm
constexpr double DEN_MIN = 1e-8;           // |1 - G|^2 below this: an open, no impedance
constexpr float REACTANCE_MAX = 5000.0f;   // ohm; beyond: too close to open or short
constexpr double REACTANCE_MIN = 0.5;      // ohm; a point must be at least this reactive
constexpr double CAP_GAMMA_IM_MIN = 0.01;  // |Im G| a capacitive point needs
constexpr float BEST_REACTANCE = 50.0f;    // ohm; the value is read nearest this |x|
constexpr int AVERAGE_HALF_WIDTH = 2;      // points either side of the reading point
constexpr double AVERAGE_TOLERANCE = 0.2;  // accepted relative spread of those points
constexpr double CAP_OFFSET_PF = 0.1;      // fixture capacitance taken off a capacitor
constexpr float VALUE_MIN = 0.5f;          // nH or pF; below: nothing there
constexpr double AGREE_LOW = 0.8;          // previous / current value must lie in 0.8..1.2
constexpr double AGREE_HIGH = 1.2;
constexpr float DISPLAY_STEP = 1000.0f;  // from here on the next larger unit

// FLT_MAX plus half its last step: from here on IEEE rounding gives infinity.
constexpr double FLOAT_OVERFLOW = 0x1.ffffffp127;

// Double to float as IEEE rounding gives it, without undefined behaviour: the last half
// step above FLT_MAX still rounds to FLT_MAX, beyond it +-infinity; NaN stays NaN.
float to_float(double v)
{
    if (v >= FLOAT_OVERFLOW) return INFINITY;
    if (v <= -FLOAT_OVERFLOW) return -INFINITY;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

// Impedance of point i afresh from S11; false when there is none (an open) or it is not
// finite.
bool evaluate_point(int i, float& x)
{
    const float gr = vna_s11_re[i];
    const float gi = vna_s11_im[i];
    const float den = gi * gi + (1.0f - gr) * (1.0f - gr);
    if (den < DEN_MIN) return false;
    const float r = (1.0f - gr * gr - gi * gi) * VNA_Z0 / den;
    x = 2.0f * gi * VNA_Z0 / den;
    return std::isfinite(r) && std::isfinite(x);
}

double point_frequency(int i)
{
    return static_cast<double>(vna_frequency[i]);
}

// nH from an inductive, pF from a capacitive reactance x at f Hz (x of the right sign).
float reactive_from(int8_t kind, float x, double f)
{
    if (kind == RLC_INDUCTOR) return to_float(static_cast<double>(x) / (TWO_PI * f) * 1e9);
    return to_float(-1.0 / (TWO_PI * f * static_cast<double>(x)) * 1e12);
}

bool right_sign(int8_t kind, float x)
{
    return kind == RLC_INDUCTOR ? x > 0.0f : x < 0.0f;
}

// Reactive value of point i for the kind: false when the point has none.
bool reactive_value(int i, int8_t kind, float& x, float& value)
{
    if (!evaluate_point(i, x)) return false;
    const double f = point_frequency(i);
    if (!(f > 0.0) || !right_sign(kind, x)) return false;
    value = reactive_from(kind, x, f);
    return std::isfinite(value) && value > 0.0f;
}

int identify_resistor(int n)
{
    const int last = n - 1 < RESISTOR_POINTS ? n - 1 : RESISTOR_POINTS;
    float sum = 0.0f;
    for (int i = 1; i <= last; i++) sum += vna_z_re[i];
    rlc_val = sum / static_cast<float>(last);
    rlc = RLC_RESISTOR;
    quale = 1;
    // A NaN mean (an ideal open among the averaged points) is no resistance either.
    if (!std::isfinite(rlc_val) || rlc_val < 0.0f || std::fabs(rlc_val) > RESISTOR_MAX) return 0;
    freq_best = to_float(point_frequency(1) / 1e6);
    return 1;
}

}  // namespace

int do_rlc()
{
    rlc_val = 0.0f;
    // One count for the whole identification, so that a field edit in between cannot
    // change the ranges under the scans.
    const int n = vna_point_count();
    if (n < MIN_POINTS) return 0;

    // Low-frequency resistance from points 1..3 (point 0 is often disturbed).
    const float r3 = (vna_z_re[1] + vna_z_re[2] + vna_z_re[3]) / 3.0f;
    const float x3 = (vna_z_im[1] + vna_z_im[2] + vna_z_im[3]) / 3.0f;
    rlc_val = r3;
    if (r3 > std::fabs(x3) && static_cast<double>(r3) > RESISTOR_MIN) return identify_resistor(n);

    // First clearly reactive point gives the kind.
    int8_t kind = -1;
    int start = -1;
    for (int i = 0; i < n; i++) {
        float x = 0.0f;
        if (!evaluate_point(i, x) || std::fabs(x) > REACTANCE_MAX) continue;
        if (x > REACTANCE_MIN) {
            kind = RLC_INDUCTOR;
        } else if (x < -REACTANCE_MIN && std::fabs(vna_s11_im[i]) >= CAP_GAMMA_IM_MIN) {
            kind = RLC_CAPACITOR;
        } else {
            continue;
        }
        start = i;
        break;
    }
    if (start < 0) return 0;

    // The reading range ends before the reactance changes sign (self-resonance).
    int stop = n - 1;
    for (int j = start + 1; j < n; j++) {
        float x = 0.0f;
        if (!evaluate_point(j, x)) continue;
        if (kind == RLC_INDUCTOR ? x <= 0.0f : x >= 0.0f) {
            stop = j - 1;
            break;
        }
    }
    if (stop < start) return 0;

    int best = -1;
    float best_err = 1e30f;
    float candidate = 0.0f;
    for (int j = start; j <= stop; j++) {
        float x = 0.0f;
        float value = 0.0f;
        if (!reactive_value(j, kind, x, value)) continue;
        const float err = std::fabs(std::fabs(x) - BEST_REACTANCE);
        if (err < best_err) {
            best = j;
            best_err = err;
            candidate = value;
        }
    }
    if (best < 0) return 0;
    quale = best;
    rlc_val = candidate;

    // Read a little lower in frequency, never before the first reactive point.
    if (best > 5) best = best == 6 ? 5 : best - 2;
    if (best < start) best = start;
    quale = best;
    rlc = kind;

    float x = 0.0f;
    if (!evaluate_point(best, x)) return 0;
    const double f = point_frequency(best);
    if (!(f > 0.0) || !right_sign(kind, x)) return 0;
    float ref_val = reactive_from(kind, x, f);
    rlc_val = ref_val;
    if (!std::isfinite(ref_val) || ref_val <= 0.0f) return 0;

    // Average the neighbours that agree with the reading point within 20 %.
    const int j0 = best - AVERAGE_HALF_WIDTH > start ? best - AVERAGE_HALF_WIDTH : start;
    const int j1 = best + AVERAGE_HALF_WIDTH < stop ? best + AVERAGE_HALF_WIDTH : stop;
    double sum = 0.0;
    int count = 0;
    for (int j = j0; j <= j1; j++) {
        float xj = 0.0f;
        float value = 0.0f;
        if (!reactive_value(j, kind, xj, value)) continue;
        if (std::fabs(static_cast<double>(value - ref_val)) <=
            AVERAGE_TOLERANCE * std::fabs(static_cast<double>(ref_val))) {
            sum += value;
            count++;
        }
    }
    if (count > 1) ref_val = rlc_val = to_float(sum / count);

    if (kind == RLC_CAPACITOR) ref_val = rlc_val = to_float(static_cast<double>(ref_val) - CAP_OFFSET_PF);
    if (ref_val < VALUE_MIN) return 0;

    freq_best = to_float(f / 1e6);
    return 1;
}

int rlc_agree(int result)
{
    rlc_ok = static_cast<uint8_t>(result);
    if (rlc_ok == 1 && rlc_val != 0.0f) {
        const float ratio = rlc_valold / rlc_val;
        // Written as "inside the band" so that a NaN ratio (a NaN left over from a failed
        // identification) counts as disagreement instead of slipping through.
        const double r = ratio;
        if (!(r <= AGREE_HIGH && r >= AGREE_LOW)) rlc_ok = 0;
    }
    rlc_valold = rlc_val;
    return rlc_ok;
}

int rlc_identify()
{
    return rlc_agree(do_rlc());
}

const char* rlc_display_scale(const char* caption)
{
    const bool large = rlc_val >= DISPLAY_STEP;
    switch (rlc) {
        case RLC_RESISTOR:
            rlc_valx = large ? rlc_val / DISPLAY_STEP : rlc_val;
            return large ? "Kohm" : "ohm";
        case RLC_INDUCTOR:
            rlc_valx = large ? rlc_val / DISPLAY_STEP : rlc_val;
            return large ? "uHe" : "nHe";
        case RLC_CAPACITOR:
            rlc_valx = large ? rlc_val / DISPLAY_STEP : rlc_val;
            return large ? "nF " : "pF";
        default:
            return caption;
    }
}

int rlc_display_decimals(float valx)
{
    if (valx < 10.0f) return 2;
    if (valx < 100.0f) return 1;
    return 0;
}

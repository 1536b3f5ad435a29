// Device models: ideal standards, lumped parts with a small parasitic, a resonant antenna
// and a band-pass filter built from its ladder's chain matrix.
#include "sim/sim_devices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using cplx = std::complex<double>;

// One row per kind, used both to parse a name and to print it. A nonzero default also marks that
// the kind accepts that value, so a kind whose default is 0 rejects any text after the colon.
struct device_name {
    const char* name;
    vnasim_device_kind kind;
    double value;   // default
    double value2;  // default
};

constexpr device_name device_names[] = {
    {"open", VNASIM_OPEN, 0, 0},
    {"short", VNASIM_SHORT, 0, 0},
    {"load", VNASIM_LOAD, 0, 0},
    {"isolation", VNASIM_ISOLATION, 0, 0},
    {"thru", VNASIM_THRU, 0, 0},
    {"resistor", VNASIM_RESISTOR, 100.0, 0},
    {"inductor", VNASIM_INDUCTOR, 100e-9, 0},
    {"capacitor", VNASIM_CAPACITOR, 10e-12, 0},
    {"antenna", VNASIM_ANTENNA, 400e6, 0},
    {"bandpass", VNASIM_BANDPASS, 400e6, 40e6},
};

constexpr double two_pi = 6.283185307179586476925;
// Below this the models' reactances would divide by zero; nothing measures at DC.
constexpr double lowest_frequency = 1.0;

// Chain (ABCD) matrix of a two-port.
struct chain {
    cplx a, b, c, d;
};

// Matrix product x·y: x is the two-port nearer port 1, so operand order follows the signal path
// and can't be swapped in general.
chain times(const chain& x, const chain& y)
{
    return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c, x.c * y.b + x.d * y.d};
}

chain series(cplx z)
{
    return {1.0, z, 0.0, 1.0};
}
chain shunt(cplx y)
{
    return {1.0, 0.0, y, 1.0};
}

// Converts to S-parameters with both ports at VNASIM_Z0. An identity chain gives den = 2, hence
// S11 = 0 and S21 = 1, the same as the thru.
vnasim_sparams sparams_of(const chain& m)
{
    const cplx den = m.a + m.b / VNASIM_Z0 + m.c * VNASIM_Z0 + m.d;
    return {(m.a + m.b / VNASIM_Z0 - m.c * VNASIM_Z0 - m.d) / den, 2.0 / den};
}

vnasim_sparams bandpass(double f0, double width, double f)
{
    constexpr double g1 = 1.0, g2 = 2.0, g3 = 1.0;  // 3-pole Butterworth prototype
    const double w0 = two_pi * f0;
    const double w = two_pi * f;
    const double delta = width / f0;
    const auto series_resonator = [&](double g) {
        const double l = g * VNASIM_Z0 / (delta * w0);
        const double c = delta / (g * VNASIM_Z0 * w0);
        // Loss is fixed at its value at w0, here 500 / 200 = 2.5 ohm, while the reactance follows
        // w and cancels at f0.
        return series(cplx(w0 * l / VNASIM_BANDPASS_Q, w * l - 1.0 / (w * c)));
    };
    const auto shunt_resonator = [&](double g) {
        const double l = delta * VNASIM_Z0 / (g * w0);
        const double c = g / (delta * VNASIM_Z0 * w0);
        // Dual of the series case: loss is a conductance across the parallel pair, and the
        // susceptance cancels at f0.
        return shunt(cplx(1.0 / (VNASIM_BANDPASS_Q * w0 * l), w * c - 1.0 / (w * l)));
    };
    return sparams_of(times(times(series_resonator(g1), shunt_resonator(g2)), series_resonator(g3)));
}

}  // namespace

cplx vnasim_gamma_of(cplx z)
{
    return (z - VNASIM_Z0) / (z + VNASIM_Z0);
}

// Takes a number, at most one case-sensitive SI letter, then a unit: "100nH" becomes 100, times
// 1e-9, leaving "H". *out is written only on success; the sign is left to the caller.
int vnasim_parse_value(const char* text, double* out)
{
    if (!text || !*text) return 0;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v)) return 0;
    switch (*end) {
        case 'f':
            v *= 1e-15;
            ++end;
            break;
        case 'p':
            v *= 1e-12;
            ++end;
            break;
        case 'n':
            v *= 1e-9;
            ++end;
            break;
        case 'u':
            v *= 1e-6;
            ++end;
            break;
        case 'm':
            v *= 1e-3;
            ++end;
            break;
        case 'k':
            v *= 1e3;
            ++end;
            break;
        case 'M':
            v *= 1e6;
            ++end;
            break;
        case 'G':
            v *= 1e9;
            ++end;
            break;
        default:
            break;
    }
    // The whole remainder must equal one entry; the empty string admits a bare number, and "10x"
    // fails.
    constexpr const char* units[] = {"", "ohm", "Ohm", "R", "H", "F", "Hz"};
    for (const char* unit : units) {
        if (std::strcmp(end, unit) == 0) {
            *out = v;
            return 1;
        }
    }
    return 0;
}

// Splits a local copy at the first two colons, then starts from the row's defaults and overrides
// what was given. "bandpass:300M" therefore keeps the 40 MHz width.
int vnasim_parse_device(const char* text, vnasim_device* out)
{
    if (!text) return 0;
    char buf[96];
    if (std::strlen(text) >= sizeof buf) return 0;
    std::strcpy(buf, text);
    char* first = std::strchr(buf, ':');
    char* second = nullptr;
    if (first) {
        *first++ = '\0';
        second = std::strchr(first, ':');
        if (second) *second++ = '\0';
    }
    for (const device_name& n : device_names) {
        if (std::strcmp(buf, n.name) != 0) continue;
        vnasim_device d{n.kind, n.value, n.value2};
        const bool takes_value = n.value != 0;
        const bool takes_second = n.value2 != 0;
        // An empty value, as in "resistor:", fails here too. Requiring a positive value keeps the
        // reactance formulas from dividing by zero.
        if (first && (!takes_value || !vnasim_parse_value(first, &d.value) || !(d.value > 0))) return 0;
        if (second && (!takes_second || !vnasim_parse_value(second, &d.value2) || !(d.value2 > 0))) return 0;
        // Keeps the width under twice the centre. The default width counts as well: "bandpass:10M"
        // is refused because 40 MHz is not below 20 MHz.
        if (d.kind == VNASIM_BANDPASS && !(d.value2 < 2 * d.value)) return 0;
        *out = d;
        return 1;
    }
    return 0;
}

// %g keeps six significant digits, so a longer value reads back rounded.
void vnasim_format_device(const vnasim_device* d, char* out, std::size_t size)
{
    const char* name = "?";
    for (const device_name& n : device_names)
        if (n.kind == d->kind) name = n.name;
    if (d->kind == VNASIM_BANDPASS)
        std::snprintf(out, size, "%s:%g:%g", name, d->value, d->value2);
    else if (d->value != 0)
        std::snprintf(out, size, "%s:%g", name, d->value);
    else
        std::snprintf(out, size, "%s", name);
}

vnasim_sparams vnasim_device_response(const vnasim_device* d, double f)
{
    // Written as a negated comparison so that NaN is also replaced.
    if (!(f > lowest_frequency)) f = lowest_frequency;
    const double w = two_pi * f;
    switch (d->kind) {
        // Returned as a constant, since an infinite impedance has no usable quotient in
        // vnasim_gamma_of.
        case VNASIM_OPEN:
            return {1.0, 0.0};
        case VNASIM_SHORT:
            return {-1.0, 0.0};
        case VNASIM_LOAD:
        case VNASIM_ISOLATION:
            return {0.0, 0.0};
        case VNASIM_THRU:
            return {0.0, 1.0};
        case VNASIM_RESISTOR:
            return {vnasim_gamma_of(cplx(d->value, w * VNASIM_RESISTOR_SERIES_L)), 0.0};
        case VNASIM_INDUCTOR:
            return {vnasim_gamma_of(cplx(VNASIM_INDUCTOR_SERIES_R, w * d->value)), 0.0};
        case VNASIM_CAPACITOR:
            return {vnasim_gamma_of(cplx(VNASIM_CAPACITOR_SERIES_R, -1.0 / (w * d->value))), 0.0};
        case VNASIM_ANTENNA: {
            const double w0 = two_pi * d->value;
            // l follows from Q = w0·l / R, giving 288 ohm at resonance, and c is chosen to cancel
            // it there. What remains is 36 ohm, a reflection of -14/86, about -0.16.
            const double l = VNASIM_ANTENNA_Q * VNASIM_ANTENNA_R / w0;
            const double c = 1.0 / (w0 * w0 * l);
            return {vnasim_gamma_of(cplx(VNASIM_ANTENNA_R, w * l - 1.0 / (w * c))), 0.0};
        }
        case VNASIM_BANDPASS:
            return bandpass(d->value, d->value2, f);
    }
    // Reached only by a kind outside the enumerators, which then answers like a matched load.
    return {0.0, 0.0};
}

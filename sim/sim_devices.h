// sim_devices.h — the devices the simulated analyzer can have on its ports.
//
// A device is a kind and up to two values, written as text "kind[:value[:value]]":
//
//   open  short  load  isolation  thru          the ideal calibration standards
//   resistor:R      R ohms with 0.2 nH in series             (default 100)
//   inductor:L      L henry with 0.2 ohm in series           (default 100n)
//   capacitor:C     C farad with 0.1 ohm in series           (default 10p)
//   antenna:F       series-resonant radiator, 36 ohm, Q 8, resonant at F Hz (default 400M)
//   bandpass:F:B    3-pole Butterworth band-pass, centre F, 3 dB width B (default 400M:40M),
//                   resonators of unloaded Q 200, between 50 ohm ports
//
// Values take an SI suffix (f p n u m k M G) and may end in a unit (ohm, H, F, Hz).
//
//   vnasim_device d;
//   if (!vnasim_parse_device("inductor:47n", &d)) ...;
//   vnasim_sparams s = vnasim_device_response(&d, 433.92e6);   // s.s11, s.s21 at port 1 / 2
//
// One-port devices (standards other than thru, R, L, C, antenna) transmit nothing (S21 = 0);
// the thru and the band-pass see a matched 50 ohm port 2.
#pragma once
#include <complex>
#include <cstddef>

enum vnasim_device_kind {
    VNASIM_OPEN,
    VNASIM_SHORT,
    VNASIM_LOAD,
    VNASIM_ISOLATION,
    VNASIM_THRU,
    VNASIM_RESISTOR,
    VNASIM_INDUCTOR,
    VNASIM_CAPACITOR,
    VNASIM_ANTENNA,
    VNASIM_BANDPASS,
};

struct vnasim_device {
    vnasim_device_kind kind;
    double value;   // ohm, henry, farad or resonant/centre Hz; 0 for the standards
    double value2;  // band-pass width, Hz; 0 otherwise
};

struct vnasim_sparams {
    std::complex<double> s11;
    std::complex<double> s21;
};

constexpr double VNASIM_Z0 = 50.0;
// Parasitics of the lumped parts, named so their readers can compute expected values.
constexpr double VNASIM_RESISTOR_SERIES_L = 0.2e-9;
constexpr double VNASIM_INDUCTOR_SERIES_R = 0.2;
constexpr double VNASIM_CAPACITOR_SERIES_R = 0.1;
constexpr double VNASIM_ANTENNA_R = 36.0;
constexpr double VNASIM_ANTENNA_Q = 8.0;
constexpr double VNASIM_BANDPASS_Q = 200.0;

// Parses "kind[:value[:value]]"; 1 on success, 0 (and *out untouched) otherwise.
int vnasim_parse_device(const char* text, vnasim_device* out);
// Parses one value with an optional SI suffix and unit; 1 on success.
int vnasim_parse_value(const char* text, double* out);
// Writes the device as text that vnasim_parse_device reads back.
void vnasim_format_device(const vnasim_device* d, char* out, std::size_t size);
// The device's S11 and S21 at frequency f (Hz).
vnasim_sparams vnasim_device_response(const vnasim_device* d, double f);
// Reflection of impedance z against the 50 ohm reference.
std::complex<double> vnasim_gamma_of(std::complex<double> z);

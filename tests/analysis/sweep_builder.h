// sweep_builder.h - calibrated sweeps made from the physics, for the analysis tests.
//
//   SweepBuilder s(401, 1e6, 800e6);            // points, start and stop in Hz
//   s.impedance([](double f) { return std::complex<double>(0, 2 * M_PI * f * 100e-9); });
//   vna_derive_s11();
//
// Fills vna_points, vna_frequency (the instrument's own integer grid) and the calibrated
// S11 with G = (Z - 50) / (Z + 50), and clears everything else the analysis reads.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>

#include "analysis/rlc.h"

constexpr double TEST_PI = 3.14159265358979323846;

inline void reset_analysis_state()
{
    std::memset(vna_frequency, 0, sizeof vna_frequency);
    std::memset(vna_s11_re, 0, sizeof vna_s11_re);
    std::memset(vna_s11_im, 0, sizeof vna_s11_im);
    std::memset(vna_s21_re, 0, sizeof vna_s21_re);
    std::memset(vna_s21_im, 0, sizeof vna_s21_im);
    for (float* a : {vna_s11_mag, vna_s11_db, vna_s11_fase, vna_s11_ros, vna_z_re, vna_z_im, vna_s21_mag, vna_s21_db,
                     vna_s21_fase})
        std::memset(a, 0, sizeof(float) * VNA_MAX_POINTS);
    rlc = 0;
    rlc_val = 0;
    rlc_ok = 0;
    freq_best = 0;
    rlc_valx = 0;
    rlc_valold = 0;
    quale = 0;
    vna_points = 0;
}

struct SweepBuilder {
    int points;

    SweepBuilder(int n, uint64_t f_start, uint64_t f_stop) : points(n)
    {
        reset_analysis_state();
        vna_points = static_cast<uint16_t>(n);
        for (int i = 0; i < n && i < VNA_MAX_POINTS; i++)
            vna_frequency[i] = n > 1 ? f_start + (static_cast<uint64_t>(i) * (f_stop - f_start)) / (n - 1) : f_start;
    }

    double frequency(int i) const { return static_cast<double>(vna_frequency[i]); }

    void gamma(int i, std::complex<double> g)
    {
        vna_s11_re[i] = static_cast<float>(g.real());
        vna_s11_im[i] = static_cast<float>(g.imag());
    }

    // The port sees impedance z at point i.
    void impedance_at(int i, std::complex<double> z) { gamma(i, (z - 50.0) / (z + 50.0)); }

    template <class F>
    void impedance(F z_of_f)
    {
        for (int i = 0; i < points && i < VNA_MAX_POINTS; i++) impedance_at(i, z_of_f(frequency(i)));
        vna_derive_s11();
    }
};

inline std::complex<double> inductor(double f, double henry, double series_ohm = 0)
{
    return {series_ohm, 2 * TEST_PI * f * henry};
}

inline std::complex<double> capacitor(double f, double farad, double series_ohm = 0)
{
    return {series_ohm, -1.0 / (2 * TEST_PI * f * farad)};
}

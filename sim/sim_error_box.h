// sim_error_box.h — the simulated analyzer's own errors between its receivers and the device.
//
// Forward model, per frequency f (Hz), with u = x / (1 + x), x = f / 1 GHz:
//
//   term(f) = (m0 + m1·u) · exp(j·(p0 − 2π·f·tau))     for each of the five terms below
//
//   measured S11 = e_d + e_r·Γ / (1 − e_s·Γ)            (directivity, reflection tracking,
//                                                        source match)
//   measured S21 = e_x + e_t·S21                        (leakage, transmission tracking)
//
// which is exactly what a three-term one-port correction plus an isolation/thru response
// correction removes. The forward wave is a(f) = A(f)·exp(j·phi(f)), A falling from 9e7 to
// 5.85e7 counts; the receivers' waves are a·S11_measured and a·S21_measured.
//
//   vnasim_error_terms e = vnasim_error_box(f);
//   std::complex<double> m11 = vnasim_measured_s11(e, gamma);
#pragma once
#include <complex>

struct vnasim_error_terms {
    std::complex<double> ed;   // directivity
    std::complex<double> es;   // source match
    std::complex<double> er;   // reflection tracking
    std::complex<double> et;   // transmission tracking
    std::complex<double> ex;   // leakage (isolation)
    std::complex<double> fwd;  // forward (incident) wave, receiver counts
};

// One term's shape: magnitude m0 + m1·u, phase p0 − 2π·f·tau.
struct vnasim_term_shape {
    double m0, m1, p0, tau;
};

constexpr vnasim_term_shape VNASIM_ED = {0.04, 0.03, 0.6, 0.35e-9};
constexpr vnasim_term_shape VNASIM_ES = {0.08, 0.10, 2.1, 0.9e-9};
constexpr vnasim_term_shape VNASIM_ER = {0.85, -0.15, -0.4, 1.6e-9};
constexpr vnasim_term_shape VNASIM_ET = {0.75, -0.20, 0.3, 1.1e-9};
constexpr vnasim_term_shape VNASIM_EX = {0.002, 0.004, 1.0, 0.5e-9};
constexpr vnasim_term_shape VNASIM_FWD = {9.0e7, -3.15e7, 0.2, 0.25e-9};

std::complex<double> vnasim_term(const vnasim_term_shape& shape, double f);
vnasim_error_terms vnasim_error_box(double f);
std::complex<double> vnasim_measured_s11(const vnasim_error_terms& e, std::complex<double> gamma);
std::complex<double> vnasim_measured_s21(const vnasim_error_terms& e, std::complex<double> s21);

// The error box: smooth magnitudes and cable-like phase slopes, so raw data are plainly off
// and drift with frequency.
#include "sim/sim_error_box.h"

#include <cmath>

namespace {
constexpr double two_pi = 6.283185307179586476925;
constexpr double one_ghz = 1e9;
}  // namespace

std::complex<double> vnasim_term(const vnasim_term_shape& shape, double f)
{
    const double x = f > 0 ? f / one_ghz : 0.0;
    const double u = x / (1.0 + x);
    // Reduce the delay's turns first so that huge frequencies keep a finite, sane phase.
    const double turns = std::fmod(f * shape.tau, 1.0);
    return std::polar(shape.m0 + shape.m1 * u, shape.p0 - two_pi * turns);
}

vnasim_error_terms vnasim_error_box(double f)
{
    return {vnasim_term(VNASIM_ED, f), vnasim_term(VNASIM_ES, f), vnasim_term(VNASIM_ER, f),
            vnasim_term(VNASIM_ET, f), vnasim_term(VNASIM_EX, f), vnasim_term(VNASIM_FWD, f)};
}

std::complex<double> vnasim_measured_s11(const vnasim_error_terms& e, std::complex<double> gamma)
{
    return e.ed + e.er * gamma / (1.0 - e.es * gamma);
}

std::complex<double> vnasim_measured_s21(const vnasim_error_terms& e, std::complex<double> s21)
{
    return e.ex + e.et * s21;
}

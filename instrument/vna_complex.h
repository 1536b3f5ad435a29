// vna_complex.h - the complex value of the instrument code and its operations.
//
//   VNA_COMPLEX z = cx(1.0f, 0.0f);
//   VNA_COMPLEX q = cx_div(cx_sub(a, b), c);   // {0, 0} when |c|^2 < 1e-30
//
// Everything is float except cx_div, which works in double and rounds each part.
#pragma once

struct VNA_COMPLEX {
    float re;
    float im;
};

// Below this squared magnitude a divisor counts as zero.
constexpr double VNA_CX_TINY = 1e-30;

inline VNA_COMPLEX cx(float re, float im)
{
    return VNA_COMPLEX{re, im};
}

inline VNA_COMPLEX cx_add(VNA_COMPLEX a, VNA_COMPLEX b)
{
    return VNA_COMPLEX{a.re + b.re, a.im + b.im};
}

inline VNA_COMPLEX cx_sub(VNA_COMPLEX a, VNA_COMPLEX b)
{
    return VNA_COMPLEX{a.re - b.re, a.im - b.im};
}

inline VNA_COMPLEX cx_mul(VNA_COMPLEX a, VNA_COMPLEX b)
{
    return VNA_COMPLEX{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline VNA_COMPLEX cx_div(VNA_COMPLEX a, VNA_COMPLEX b)
{
    const double br = b.re, bi = b.im, ar = a.re, ai = a.im;
    const double den = br * br + bi * bi;
    if (den < VNA_CX_TINY) return VNA_COMPLEX{0.0f, 0.0f};
    return VNA_COMPLEX{static_cast<float>((ar * br + ai * bi) / den), static_cast<float>((ai * br - ar * bi) / den)};
}

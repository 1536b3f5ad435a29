// The S11 and S21 passes against the values the readouts must show, including the
// degenerate inputs a miscalibrated or overdriven analyzer delivers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/analysis/sweep_builder.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

struct S11Case {
    const char* name;
    float re, im;
    float mag, db, fase, ros;
    float z_re, z_im;  // NaN: must be non-finite
};

// Expected values in double from the float inputs; the passes work in float, hence the
// relative tolerance (1 - |G|^2 cancels near the unit circle).
const S11Case S11_CASES[] = {
    {"matched load", 0.0f, 0.0f, 0.0f, -120.0f, 0.0f, 1.0f, 50.0f, 0.0f},
    {"half reflection", 0.5f, 0.0f, 0.5f, -6.0206f, 0.0f, 3.0f, 150.0f, 0.0f},
    {"half reflection, capacitive", 0.0f, -0.5f, 0.5f, -6.0206f, -90.0f, 3.0f, 30.0f, -40.0f},
    {"0.999 clamps the ratio", 0.999f, 0.0f, 0.999f, -0.00869012f, 0.0f, 1000.0f, 99951.29f, 0.0f},
    {"unit circle", 0.0f, 1.0f, 1.0f, 0.0f, 90.0f, 1000.0f, 0.0f, 50.0f},
    {"active point", -1.2f, 0.9f, 1.5f, 3.5218253f, 143.130104f, 1000.0f, -11.0619472f, 15.9292026f},
    {"short", -1.0f, 0.0f, 1.0f, 0.0f, 180.0f, 1000.0f, 0.0f, 0.0f},
    {"ideal open", 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1000.0f, NaN, NaN},
    {"NaN", NaN, 0.0f, NaN, -120.0f, NaN, 1000.0f, NaN, NaN},
};

void expect_near_rel(float expected, float actual, const char* what)
{
    if (std::isnan(expected)) {
        EXPECT_FALSE(std::isfinite(actual)) << what << " = " << actual;
        return;
    }
    EXPECT_NEAR(expected, actual, 1e-4f * std::fmax(1.0f, std::fabs(expected))) << what;
}

TEST(DeriveS11, TableOfReflections)
{
    SweepBuilder s(static_cast<int>(std::size(S11_CASES)), 1000000, 2000000);
    for (size_t i = 0; i < std::size(S11_CASES); i++) {
        vna_s11_re[i] = S11_CASES[i].re;
        vna_s11_im[i] = S11_CASES[i].im;
    }
    vna_derive_s11();
    for (size_t i = 0; i < std::size(S11_CASES); i++) {
        const S11Case& c = S11_CASES[i];
        SCOPED_TRACE(c.name);
        expect_near_rel(c.mag, vna_s11_mag[i], "mag");
        expect_near_rel(c.db, vna_s11_db[i], "db");
        expect_near_rel(c.fase, vna_s11_fase[i], "phase");
        expect_near_rel(c.ros, vna_s11_ros[i], "ros");
        expect_near_rel(c.z_re, vna_z_re[i], "z_re");
        expect_near_rel(c.z_im, vna_z_im[i], "z_im");
    }
    // Exact where the readouts show round numbers.
    EXPECT_EQ(vna_s11_ros[0], 1.0f);
    EXPECT_EQ(vna_s11_db[0], -120.0f);
    EXPECT_EQ(vna_s11_ros[3], 1000.0f);
    EXPECT_EQ(vna_s11_fase[6], 180.0f);
}

TEST(DeriveS11, PhaseUsesTheFloatPiConstant)
{
    // atan2 * 180 / 3.1415927f, evaluated in float: the exact bits the readouts show.
    SweepBuilder s(3, 1000000, 3000000);
    const float in[3][2] = {{0.3f, 0.4f}, {-0.7f, -0.1f}, {0.01f, -0.9f}};
    for (int i = 0; i < 3; i++) {
        vna_s11_re[i] = in[i][0];
        vna_s11_im[i] = in[i][1];
    }
    vna_derive_s11();
    for (int i = 0; i < 3; i++) {
        const float rad = std::atan2(in[i][1], in[i][0]);
        const float times180 = rad * 180.0f;
        EXPECT_EQ(vna_s11_fase[i], times180 / 3.1415927f) << i;
    }
}

TEST(DeriveS11, InfiniteReflectionIsNoTrap)
{
    SweepBuilder s(2, 1000000, 2000000);
    vna_s11_re[0] = INF;
    vna_s11_im[1] = -INF;
    vna_derive_s11();
    EXPECT_EQ(vna_s11_mag[0], INF);
    EXPECT_EQ(vna_s11_ros[0], 1000.0f);
    EXPECT_EQ(vna_s11_db[0], INF);
    EXPECT_FALSE(std::isfinite(vna_z_re[0]));
    EXPECT_EQ(vna_s11_fase[1], -90.0f);
}

struct S21Case {
    const char* name;
    float re, im;
    float mag, db;
};

const S21Case S21_CASES[] = {
    {"thru", 1.0f, 0.0f, 1.0f, 0.0f},
    {"-20 dB", 0.0f, -0.1f, 0.1f, -20.0f},
    {"gain", 3.0f, 4.0f, 5.0f, 13.9794f},
    {"1e-19", 1e-19f, 0.0f, 1e-19f, -380.0f},
    {"1e-20 is the floor", 1e-20f, 0.0f, 1e-20f, -120.0f},
    {"zero", 0.0f, 0.0f, 0.0f, -120.0f},
    {"NaN", NaN, NaN, NaN, -120.0f},
};

TEST(DeriveS21, TableOfTransmissions)
{
    SweepBuilder s(static_cast<int>(std::size(S21_CASES)), 1000000, 2000000);
    for (size_t i = 0; i < std::size(S21_CASES); i++) {
        vna_s21_re[i] = S21_CASES[i].re;
        vna_s21_im[i] = S21_CASES[i].im;
    }
    vna_derive_s21();
    for (size_t i = 0; i < std::size(S21_CASES); i++) {
        const S21Case& c = S21_CASES[i];
        SCOPED_TRACE(c.name);
        expect_near_rel(c.mag, vna_s21_mag[i], "mag");
        expect_near_rel(c.db, vna_s21_db[i], "db");
    }
    EXPECT_EQ(vna_s21_db[4], -120.0f);
    EXPECT_EQ(vna_s21_db[5], -120.0f);
}

// Phase in degrees of the complex mean of points lo..hi.
double mean_phase(int lo, int hi)
{
    double sr = 0, si = 0;
    for (int m = lo; m <= hi; m++) {
        sr += vna_s21_re[m];
        si += vna_s21_im[m];
    }
    return std::atan2(si, sr) * 180.0 / TEST_PI;
}

TEST(DeriveS21, PhaseIsTheCentredComplexMeanShrinkingAtTheEnds)
{
    const int n = 9;
    SweepBuilder s(n, 1000000, 9000000);
    for (int i = 0; i < n; i++) {
        const double a = 0.6 * i * i - 2.0 * i;  // phase that bends, in radians
        const double mag = 1.0 + 0.3 * i;
        vna_s21_re[i] = static_cast<float>(mag * std::cos(a));
        vna_s21_im[i] = static_cast<float>(mag * std::sin(a));
    }
    vna_derive_s21();
    EXPECT_NEAR(vna_s21_fase[0], mean_phase(0, 2), 1e-3);
    EXPECT_NEAR(vna_s21_fase[1], mean_phase(0, 3), 1e-3);
    for (int k = 2; k <= n - 3; k++) EXPECT_NEAR(vna_s21_fase[k], mean_phase(k - 2, k + 2), 1e-3) << k;
    EXPECT_NEAR(vna_s21_fase[n - 2], mean_phase(n - 4, n - 1), 1e-3);
    EXPECT_NEAR(vna_s21_fase[n - 1], mean_phase(n - 3, n - 1), 1e-3);
    // Magnitude and dB stay per point.
    EXPECT_NEAR(vna_s21_mag[4], 2.2f, 1e-5f);
}

TEST(DeriveS21, TwoPointsShareThePhaseOfTheirSum)
{
    SweepBuilder s(2, 1000000, 2000000);
    vna_s21_re[0] = 1.0f;
    vna_s21_im[1] = 1.0f;
    vna_s21_re[2] = -5.0f;  // beyond the sweep: not in the window
    vna_derive_s21();
    EXPECT_NEAR(vna_s21_fase[0], 45.0f, 1e-4f);
    EXPECT_NEAR(vna_s21_fase[1], 45.0f, 1e-4f);
    EXPECT_EQ(vna_s21_fase[2], 0.0f);
}

TEST(DeriveS21, PhaseConstantIs57_29578)
{
    // A one-point sweep has the phase of its own value; in float, times 57.29578, which is
    // not always the same float as times 180 / 3.1415927.
    SweepBuilder s(1, 1000000, 1000000);
    for (int step = 0; step < 400; step++) {
        const float re = std::cos(0.0157f * static_cast<float>(step));
        const float im = std::sin(0.0157f * static_cast<float>(step));
        vna_s21_re[0] = re;
        vna_s21_im[0] = im;
        vna_derive_s21();
        ASSERT_EQ(vna_s21_fase[0], std::atan2(im, re) * 57.29578f) << step;
    }
}

// Sweep lengths the derivations must cope with: none, one, the smallest real sweep, the
// largest, and counts the points field can hold before the sweep set-up refuses them.
class DerivePointCount : public ::testing::TestWithParam<int> {};

TEST_P(DerivePointCount, CoversAtMostTheArrays)
{
    const int requested = GetParam();
    SweepBuilder s(requested, 1000000, 800000000);
    const int covered = requested < VNA_MAX_POINTS ? requested : VNA_MAX_POINTS;
    // Sentinels: S11 = 0.5 everywhere, old derived values 7 everywhere.
    for (int i = 0; i < VNA_MAX_POINTS; i++) {
        vna_s11_re[i] = 0.5f;
        vna_s21_re[i] = 0.1f;
        vna_s11_ros[i] = vna_s21_db[i] = vna_s21_fase[i] = vna_z_re[i] = 7.0f;
    }
    vna_derive_s11();
    vna_derive_s21();
    for (int i = 0; i < VNA_MAX_POINTS; i++) {
        if (i < covered) {
            ASSERT_NEAR(vna_s11_ros[i], 3.0f, 1e-5f) << i;
            ASSERT_NEAR(vna_z_re[i], 150.0f, 1e-3f) << i;
            ASSERT_NEAR(vna_s21_db[i], -20.0f, 1e-4f) << i;
            ASSERT_EQ(vna_s21_fase[i], 0.0f) << i;
        } else {
            ASSERT_EQ(vna_s11_ros[i], 7.0f) << i;
            ASSERT_EQ(vna_z_re[i], 7.0f) << i;
            ASSERT_EQ(vna_s21_db[i], 7.0f) << i;
            ASSERT_EQ(vna_s21_fase[i], 7.0f) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, DerivePointCount,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 401, 2000, 2001, 2002, 65000, 65535));

TEST(MarkerFrequency, IsTheMarkerPointInMegahertz)
{
    SweepBuilder s(7, 1000000, 2000000);
    quale = 1;
    vna_update_ffreq();
    EXPECT_FLOAT_EQ(ffreq, 1.166666f);
    ffreq = 3.0f;
    quale = 5000;
    vna_update_ffreq();
    EXPECT_EQ(ffreq, 3.0f);
    quale = -1;
    vna_update_ffreq();
    EXPECT_EQ(ffreq, 3.0f);
}

}  // namespace

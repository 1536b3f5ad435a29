// Component identification on sweeps built from the physics (G = (Z - 50) / (Z + 50)),
// the agreement of consecutive results and the display scaling.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "tests/analysis/sweep_builder.h"

namespace {

using cd = std::complex<double>;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Henry for |x| = 50 ohm at f Hz.
double henry_for_50(double f)
{
    return 50.0 / (2 * TEST_PI * f);
}

void expect_rel(double expected, float actual, double rel = 1e-4)
{
    EXPECT_NEAR(expected, actual, rel * std::fabs(expected));
}

TEST(Resistor, FlatRealImpedanceIsReadAtPointOne)
{
    SweepBuilder s(401, 1000000, 800000000);
    s.impedance([](double f) { return cd(47.0, 2 * TEST_PI * f * 2e-9); });  // 2 nH of leads
    quale = 200;
    ASSERT_EQ(do_rlc(), 1);
    EXPECT_EQ(rlc, RLC_RESISTOR);
    double mean = 0;
    for (int i = 1; i <= 10; i++) mean += vna_z_re[i];
    expect_rel(mean / 10, rlc_val, 1e-6);
    expect_rel(47.0, rlc_val);
    EXPECT_EQ(quale, 1);
    EXPECT_FLOAT_EQ(freq_best, 2.9975f);  // 1 MHz + 799 MHz / 400
}

TEST(Resistor, AboveTwentyKilohmIsRejected)
{
    SweepBuilder s(401, 1000000, 800000000);
    s.impedance([](double) { return cd(25000.0, 0.0); });
    EXPECT_EQ(do_rlc(), 0);
    EXPECT_EQ(rlc, RLC_RESISTOR);
    EXPECT_GT(rlc_val, 20000.0f);
}

TEST(Resistor, FivePointsAverageFourValues)
{
    SweepBuilder s(5, 1000000, 5000000);
    s.impedance([](double) { return cd(10.0, 0.0); });
    vna_z_re[4] = 14.0f;  // mean of 10, 10, 10, 14
    ASSERT_EQ(do_rlc(), 1);
    EXPECT_NEAR(rlc_val, 11.0f, 1e-4f);
}

struct LowResistanceCase {
    double ohm;
    int kind;  // expected result of the identification
};

void PrintTo(const LowResistanceCase& c, std::ostream* os)
{
    *os << c.ohm << " ohm";
}

class LowResistance : public ::testing::TestWithParam<LowResistanceCase> {};

// A tenth of an ohm either side of the 0.9 ohm threshold: below it the low end is taken for
// the series resistance of a reactive part, here a 10 nH inductor.
TEST_P(LowResistance, ThresholdAtNineTenthsOfAnOhm)
{
    SweepBuilder s(401, 1000000, 800000000);
    const double r = GetParam().ohm;
    s.impedance([r](double f) { return inductor(f, 10e-9, r); });
    ASSERT_EQ(do_rlc(), 1);
    EXPECT_EQ(rlc, GetParam().kind);
    if (rlc == RLC_INDUCTOR) expect_rel(10.0, rlc_val, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(Ohms, LowResistance,
                         ::testing::Values(LowResistanceCase{0.8, RLC_INDUCTOR}, LowResistanceCase{1.0, RLC_RESISTOR}));

// 41 points of 1, 2, ... 41 MHz: the inductor below has |x| = 50 ohm exactly at point 20.
constexpr int GRID_POINTS = 41;
SweepBuilder mhz_grid()
{
    return SweepBuilder(GRID_POINTS, 1000000, 41000000);
}

TEST(Inductor, ValueIsTheAgreeingNeighboursOfTheReadingPoint)
{
    SweepBuilder s = mhz_grid();
    const double l = henry_for_50(s.frequency(20));
    for (int i = 0; i < GRID_POINTS; i++) {
        double scale = 1.0;
        if (i == 16) scale = 1.3;  // 30 % off the reading point: left out
        if (i == 19) scale = 1.1;  // 10 % off: averaged in
        s.impedance_at(i, inductor(s.frequency(i), l * scale));
    }
    vna_derive_s11();
    ASSERT_EQ(do_rlc(), 1);
    EXPECT_EQ(rlc, RLC_INDUCTOR);
    EXPECT_EQ(quale, 18);
    EXPECT_FLOAT_EQ(freq_best, 19.0f);
    expect_rel(l * 1e9 * (1 + 1 + 1.1 + 1) / 4, rlc_val);  // points 17, 18, 19, 20
}

TEST(Inductor, ReadingRangeEndsAtSelfResonance)
{
    // |x| would reach 50 only at point 30, but the part turns capacitive at point 25 (and
    // inductive again after it, which must not count).
    SweepBuilder s = mhz_grid();
    const double l = henry_for_50(s.frequency(30));
    for (int i = 0; i < GRID_POINTS; i++) s.impedance_at(i, i == 25 ? cd(0.3, -100.0) : inductor(s.frequency(i), l));
    vna_derive_s11();
    ASSERT_EQ(do_rlc(), 1);
    EXPECT_EQ(quale, 22);  // best 24, the last inductive point, read two lower
    expect_rel(l * 1e9, rlc_val);
}

TEST(Inductor, OpenAndNaNPointsAreSkipped)
{
    SweepBuilder s = mhz_grid();
    const double l = henry_for_50(s.frequency(20));
    s.impedance([l](double f) { return inductor(f, l); });
    s.gamma(10, cd(1.0, 0.0));  // ideal open: no impedance
    vna_s11_re[30] = NaN;
    vna_derive_s11();
    EXPECT_FALSE(std::isfinite(vna_z_re[10]));
    ASSERT_EQ(do_rlc(), 1);
    EXPECT_EQ(quale, 18);
    expect_rel(l * 1e9, rlc_val);
}

TEST(Inductor, FirstOfEqualErrorsWins)
{
    SweepBuilder s = mhz_grid();
    const double l = henry_for_50(s.frequency(3));
    s.impedance([l](double f) { return inductor(f, l); });
    vna_s11_re[4] = vna_s11_re[3];  // the same 50 ohm reactance one point higher
    vna_s11_im[4] = vna_s11_im[3];
    vna_derive_s11();
    ASSERT_EQ(do_rlc(), 1);
    EXPECT_EQ(quale, 3);
}

// The first reactive point decides the kind; points that are too close to an open or a
// short, or capacitive with hardly any reflected imaginary part, do not count.
struct KindCase {
    const char* name;
    std::complex<double> first;  // impedance of point 4 (points 0..3 are shorts)
    int kind;                    // of the part measured from point 5 on: the other one
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class FirstReactivePoint : public ::testing::TestWithParam<KindCase> {};

TEST_P(FirstReactivePoint, SkipsUnsuitablePoints)
{
    const KindCase c = GetParam();
    SweepBuilder s = mhz_grid();
    for (int i = 0; i < GRID_POINTS; i++) {
        if (i < 4)
            s.impedance_at(i, cd(0.0, 0.0));
        else if (i == 4)
            s.impedance_at(i, c.first);
        else if (c.kind == RLC_INDUCTOR)
            s.impedance_at(i, inductor(s.frequency(i), henry_for_50(s.frequency(20))));
        else
            s.impedance_at(i, capacitor(s.frequency(i), 1.0 / (2 * TEST_PI * s.frequency(20) * 50.0)));
    }
    vna_derive_s11();
    ASSERT_EQ(do_rlc(), 1) << c.name;
    EXPECT_EQ(rlc, c.kind) << c.name;
    EXPECT_EQ(quale, 18) << c.name;  // |x| = 50 at point 20
}

INSTANTIATE_TEST_SUITE_P(Points, FirstReactivePoint,
                         ::testing::Values(KindCase{"inductive beyond 5000 ohm", {0.0, 6000.0}, RLC_CAPACITOR},
                                           KindCase{"capacitive beyond 5000 ohm", {0.0, -6000.0}, RLC_INDUCTOR},
                                           KindCase{"capacitive with tiny Im G", {1000.0, -3.0}, RLC_INDUCTOR},
                                           KindCase{"barely inductive", {0.0, 0.4}, RLC_CAPACITOR}),
                         [](const ::testing::TestParamInfo<KindCase>& p) {
                             std::string n = p.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

struct ReadingPointCase {
    int start;    // first reactive point
    int best;     // point where |x| = 50
    int reading;  // expected quale
};

void PrintTo(const ReadingPointCase& c, std::ostream* os)
{
    *os << "start " << c.start << " best " << c.best;
}

class ReadingPoint : public ::testing::TestWithParam<ReadingPointCase> {};

TEST_P(ReadingPoint, MovesDownButNeverBelowStart)
{
    const ReadingPointCase c = GetParam();
    SweepBuilder s = mhz_grid();
    const double l = henry_for_50(s.frequency(c.best));
    // Below start a small pure resistance: neither a resistor nor reactive.
    for (int i = 0; i < GRID_POINTS; i++) s.impedance_at(i, i < c.start ? cd(0.5, 0.0) : inductor(s.frequency(i), l));
    vna_derive_s11();
    ASSERT_EQ(do_rlc(), 1);
    EXPECT_EQ(quale, c.reading);
    EXPECT_FLOAT_EQ(freq_best, static_cast<float>(c.reading + 1));
    expect_rel(l * 1e9, rlc_val);
}

INSTANTIATE_TEST_SUITE_P(Rules, ReadingPoint,
                         ::testing::Values(ReadingPointCase{0, 0, 0}, ReadingPointCase{0, 3, 3},
                                           ReadingPointCase{0, 5, 5}, ReadingPointCase{0, 6, 5},
                                           ReadingPointCase{0, 7, 5}, ReadingPointCase{0, 8, 6},
                                           ReadingPointCase{0, 20, 18}, ReadingPointCase{4, 6, 5},
                                           ReadingPointCase{6, 6, 6}, ReadingPointCase{10, 11, 10},
                                           ReadingPointCase{10, 12, 10}, ReadingPointCase{10, 13, 11}));

struct CapacitorCase {
    double picofarad;
    uint64_t f_start, f_stop;
    int result;
};

void PrintTo(const CapacitorCase& c, std::ostream* os)
{
    *os << c.picofarad << " pF";
}

class Capacitor : public ::testing::TestWithParam<CapacitorCase> {};

TEST_P(Capacitor, FixtureCapacitanceIsTakenOff)
{
    const CapacitorCase c = GetParam();
    SweepBuilder s(401, c.f_start, c.f_stop);
    s.impedance([&c](double f) { return capacitor(f, c.picofarad * 1e-12); });
    EXPECT_EQ(do_rlc(), c.result);
    EXPECT_EQ(rlc, RLC_CAPACITOR);
    expect_rel(c.picofarad - 0.1, rlc_val, 1e-3);
    if (c.result == 1) {
        EXPECT_FLOAT_EQ(freq_best, static_cast<float>(s.frequency(quale) / 1e6));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, Capacitor,
                         ::testing::Values(CapacitorCase{10.0, 1000000, 800000000, 1},
                                           CapacitorCase{470.0, 1000000, 100000000, 1},
                                           CapacitorCase{0.65, 100000000, 8000000000, 1},
                                           CapacitorCase{0.55, 100000000, 8000000000, 0}));

TEST(CapacitorReading, NearFiftyOhmReactance)
{
    SweepBuilder s(401, 1000000, 800000000);
    s.impedance([](double f) { return capacitor(f, 10e-12, 0.2); });
    ASSERT_EQ(do_rlc(), 1);
    // |x| = 50 at 318.3 MHz, point 159; read at 157.
    EXPECT_EQ(quale, 157);
}

// Sweeps too short to identify anything, however clear the part.
class ShortSweep : public ::testing::TestWithParam<int> {};

TEST_P(ShortSweep, IdentifiesNothing)
{
    SweepBuilder s(GetParam(), 1000000, 5000000);
    s.impedance([](double) { return cd(47.0, 0.0); });
    rlc_val = 123.0f;
    EXPECT_EQ(do_rlc(), 0);
    EXPECT_EQ(rlc_val, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Points, ShortSweep, ::testing::Values(0, 1, 2, 3, 4));

TEST(PointCount, BeyondTheArraysStopsAtTheirEnd)
{
    // The points field holds 65000 before the sweep set-up refuses it; the arrays hold 2001.
    // A short up to point 1500, then a 2 pF capacitor (|x| = 50 near 1.59 GHz, point 1590).
    SweepBuilder s(65000, 1000000, 65000000000);
    for (int i = 0; i < VNA_MAX_POINTS; i++)
        s.impedance_at(i, i < 1500 ? cd(0.0, 0.0) : capacitor(s.frequency(i), 2e-12));
    vna_derive_s11();
    ASSERT_EQ(do_rlc(), 1);
    EXPECT_EQ(rlc, RLC_CAPACITOR);
    EXPECT_GE(quale, 1580);
    EXPECT_LE(quale, 1592);
    expect_rel(2.0 - 0.1, rlc_val, 1e-3);
}

struct BadSweepCase {
    const char* name;
    float re, im;  // S11 at every point
    bool zero_frequency;
};

void PrintTo(const BadSweepCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadSweep : public ::testing::TestWithParam<BadSweepCase> {};

TEST_P(BadSweep, IsRejectedWithoutTrap)
{
    const BadSweepCase c = GetParam();
    mhz_grid();
    for (int i = 0; i < GRID_POINTS; i++) {
        vna_s11_re[i] = c.re;
        vna_s11_im[i] = c.im;
        if (c.zero_frequency) vna_frequency[i] = 0;
    }
    vna_derive_s11();
    quale = 33;
    EXPECT_EQ(do_rlc(), 0) << c.name;
}

constexpr float INF = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadSweep,
    ::testing::Values(BadSweepCase{"ideal open", 1.0f, 0.0f, false}, BadSweepCase{"short", -1.0f, 0.0f, false},
                      BadSweepCase{"NaN", NaN, NaN, false}, BadSweepCase{"infinite", INF, -INF, false},
                      BadSweepCase{"huge", 3e38f, 3e38f, false}, BadSweepCase{"inductive at 0 Hz", 0.0f, 0.5f, true},
                      BadSweepCase{"capacitive at 0 Hz", 0.0f, -0.5f, true}),
    [](const ::testing::TestParamInfo<BadSweepCase>& p) {
        std::string n = p.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(BadResistorSweep, NaNImpedanceAmongTheAveragedPointsIsNoValue)
{
    SweepBuilder s(401, 1000000, 800000000);
    s.impedance([](double) { return cd(47.0, 0.0); });
    vna_z_re[7] = NaN;
    EXPECT_EQ(do_rlc(), 0);
}

TEST(CapacitorReading, ValueJustAboveTheLargestFloatStoresAsThatFloat)
{
    // A reading point with a vanishing reactance at a high frequency: its value in double
    // lies within half a step above FLT_MAX, which IEEE rounding stores as FLT_MAX (finite),
    // not as infinity.
    SweepBuilder s(10, 1000000, 1000000);
    for (int i = 0; i < 10; i++) s.impedance_at(i, cd(0.0, i == 8 ? -50.0 : -1.0));  // best 8, read at 6
    constexpr uint64_t F6 = 935428676;
    vna_frequency[6] = F6;
    vna_s11_re[6] = -1.0f;
    vna_s11_im[6] = -2e-38f;
    vna_derive_s11();
    const float x6 = 2.0f * vna_s11_im[6] * 50.0f / 4.0f;
    const double v6 = -1.0 / (static_cast<double>(6.2831854820251465f) * static_cast<double>(F6) * x6) * 1e12;
    ASSERT_GT(v6, static_cast<double>(std::numeric_limits<float>::max()));
    ASSERT_LT(v6, 0x1.ffffffp127);
    ASSERT_EQ(do_rlc(), 1);
    EXPECT_EQ(rlc, RLC_CAPACITOR);
    EXPECT_EQ(quale, 6);
    EXPECT_EQ(rlc_val, std::numeric_limits<float>::max());
    EXPECT_FLOAT_EQ(freq_best, 935.428676f);
}

struct AgreementCase {
    float old_value, value;
    int result;
    int shown;
};

void PrintTo(const AgreementCase& c, std::ostream* os)
{
    *os << c.old_value << " then " << c.value;
}

class Agreement : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(Agreement, TwoConsecutiveResultsWithinTwentyPercent)
{
    const AgreementCase c = GetParam();
    rlc_valold = c.old_value;
    rlc_val = c.value;
    EXPECT_EQ(rlc_agree(c.result), c.shown);
    EXPECT_EQ(rlc_ok, c.shown);
    EXPECT_EQ(rlc_valold, c.value);
}

INSTANTIATE_TEST_SUITE_P(Ratios, Agreement,
                         ::testing::Values(AgreementCase{0.0f, 100.0f, 1, 0},    // first after start
                                           AgreementCase{100.0f, 119.0f, 1, 1},  // ratio 0.84
                                           AgreementCase{100.0f, 130.0f, 1, 0},  // ratio 0.77
                                           AgreementCase{100.0f, 83.4f, 1, 1},   // ratio 1.199
                                           AgreementCase{100.0f, 83.3f, 1, 0},   // ratio 1.2005
                                           AgreementCase{120.0f, 100.0f, 1, 0},  // float 1.2 lies above 1.2
                                           AgreementCase{80.0f, 100.0f, 1, 1},   // float 0.8 lies above 0.8
                                           AgreementCase{100.0f, 100.0f, 0, 0},  // failed identification
                                           AgreementCase{100.0f, 0.0f, 1, 1},    // a zero value is not compared
                                           AgreementCase{NaN, 100.0f, 1, 0}));   // NaN left by a failure

TEST(AgreementOverSweeps, SecondMatchingSweepShowsTheValue)
{
    SweepBuilder s(401, 1000000, 800000000);
    s.impedance([](double f) { return capacitor(f, 47e-12); });
    EXPECT_EQ(rlc_identify(), 0);
    EXPECT_EQ(rlc_identify(), 1);
    EXPECT_EQ(rlc_ok, 1);
    s.impedance([](double f) { return capacitor(f, 70e-12); });
    EXPECT_EQ(rlc_identify(), 0);
    EXPECT_EQ(rlc_identify(), 1);
}

struct DisplayCase {
    int8_t kind;
    float value;
    float shown;
    const char* unit;
    int decimals;
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << int(c.kind) << ": " << c.value;
}

class Display : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(Display, LargerUnitFromExactlyAThousand)
{
    const DisplayCase c = GetParam();
    rlc = c.kind;
    rlc_val = c.value;
    rlc_valx = -1.0f;
    EXPECT_STREQ(rlc_display_scale("old"), c.unit);
    EXPECT_FLOAT_EQ(rlc_valx, c.shown);
    EXPECT_EQ(rlc_display_decimals(rlc_valx), c.decimals);
}

INSTANTIATE_TEST_SUITE_P(
    Units, Display,
    ::testing::Values(DisplayCase{0, 47.0f, 47.0f, "ohm", 1}, DisplayCase{0, 999.9f, 999.9f, "ohm", 0},
                      DisplayCase{0, 1000.0f, 1.0f, "Kohm", 2}, DisplayCase{0, 15000.0f, 15.0f, "Kohm", 1},
                      DisplayCase{1, 999.0f, 999.0f, "nHe", 0}, DisplayCase{1, 1000.0f, 1.0f, "uHe", 2},
                      DisplayCase{1, 9.99f, 9.99f, "nHe", 2}, DisplayCase{2, 9.9f, 9.9f, "pF", 2},
                      DisplayCase{2, 99.9f, 99.9f, "pF", 1}, DisplayCase{2, 100.0f, 100.0f, "pF", 0},
                      DisplayCase{2, 1000.0f, 1.0f, "nF ", 2}));

TEST(DisplayOtherKinds, LeaveCaptionAndValue)
{
    for (int8_t kind : {int8_t{3}, int8_t{-1}}) {
        rlc = kind;
        rlc_val = 5000.0f;
        rlc_valx = 7.0f;
        const char* caption = "pF";
        EXPECT_EQ(rlc_display_scale(caption), caption);
        EXPECT_EQ(rlc_valx, 7.0f);
    }
}

}  // namespace

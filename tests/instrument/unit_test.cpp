// Pure instrument logic: complex operations, wire helpers, conversions, record decoding,
// the frequency table and the calibration algebra.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

#include "instrument/test_support.h"
#include "instrument/vna_quesmar.h"
#include "runtime/byte_order.h"

namespace {

// Checks the instrument functions one at a time with hand-worked numbers. Most of them work on
// process-wide globals, so the fixture resets those before each test, and a test then sets what it
// needs and reads the results back from the same globals. The calibration tests follow a fixed
// path: measure fills the raw arrays through a simulated error box, calibrate copies them into the
// standards and raises the flags, vna_compute_calibration derives the error terms, and
// vna_apply_calibration writes the corrected arrays.
class InstrumentUnit : public ::testing::Test {
protected:
    void SetUp() override { test::reset_instrument(); }
};

TEST_F(InstrumentUnit, ComplexDivisionWorksInDoubleAndRefusesTinyDivisors)
{
    // (1+2i)/(3-4i) = (1+2i)(3+4i)/25 = -0.2+0.4i. The comparison is exact, against a double
    // quotient narrowed once to float, so rounding in float along the way could show up in the
    // last bit.
    const VNA_COMPLEX q = cx_div(cx(1.0f, 2.0f), cx(3.0f, -4.0f));
    const std::complex<double> e = std::complex<double>(1, 2) / std::complex<double>(3, -4);
    EXPECT_EQ(q.re, static_cast<float>(e.real()));
    EXPECT_EQ(q.im, static_cast<float>(e.imag()));
    // Here |b|^2 is 1e-32, below the limit, and the result is zero instead of a quotient near
    // 1e16.
    const VNA_COMPLEX z = cx_div(cx(1.0f, 1.0f), cx(1e-16f, 0.0f));
    EXPECT_EQ(z.re, 0.0f);
    EXPECT_EQ(z.im, 0.0f);
    // Just above the limit (|b|^2 = 4e-30) the division is done.
    const VNA_COMPLEX big = cx_div(cx(1e-15f, 0.0f), cx(2e-15f, 0.0f));
    EXPECT_FLOAT_EQ(big.re, 0.5f);
    EXPECT_EQ(big.im, 0.0f);
    // Real part 1*3 - 2*4 = -5, imaginary part 1*4 + 2*3 = 10.
    const VNA_COMPLEX m = cx_mul(cx(1.0f, 2.0f), cx(3.0f, 4.0f));
    EXPECT_EQ(m.re, -5.0f);
    EXPECT_EQ(m.im, 10.0f);
}

TEST_F(InstrumentUnit, WireHelpersAreLittleEndian)
{
    unsigned char b[8];
    put_u16(b, 0x0191);
    EXPECT_EQ(b[0], 0x91);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(get_u16(b), 0x0191);
    put_u64(b, 0x0102030405060708ull);
    // The lowest byte, 0x08, goes first and the highest, 0x01, last, hence 8 - i.
    for (int i = 0; i < 8; i++) EXPECT_EQ(b[i], 8 - i);
    // The bytes assemble to 0xFFFFFFFE, which must come back as a signed value.
    const unsigned char neg[4] = {0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(get_s32(neg), -2);
}

// The shared field readers and writers, in both byte orders, against bytes written out.
TEST_F(InstrumentUnit, ByteOrderHelpersReadAndWriteTheirBytes)
{
    // The last byte has its top bit set, so the signed little-endian read at b + 4 has to give a
    // negative number.
    const unsigned char b[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    EXPECT_EQ(get_le16(b), 0x0201);
    EXPECT_EQ(get_le32(b), 0x04030201u);
    EXPECT_EQ(get_le64(b), 0x8807060504030201ull);
    EXPECT_EQ(get_le_s32(b + 4), static_cast<int32_t>(0x88070605u));
    EXPECT_EQ(get_be16(b), 0x0102);
    EXPECT_EQ(get_be32(b), 0x01020304u);
    EXPECT_EQ(get_be_s16(b + 6), static_cast<int16_t>(0x0788));
    unsigned char w[8] = {};
    put_le64(w, 0x8807060504030201ull);
    EXPECT_EQ(std::memcmp(w, b, 8), 0);
    put_le32(w, 0x04030201u);
    put_le16(w + 4, 0x0605);
    EXPECT_EQ(std::memcmp(w, b, 6), 0);
    // This also replaces w[0..3], so the big-endian comparison below cannot pass on bytes left
    // there by put_le32.
    put_le_s32(w, -2);
    EXPECT_EQ(get_le32(w), 0xFFFFFFFEu);
    put_be32(w, 0x01020304u);
    put_be16(w + 4, 0x0506);
    EXPECT_EQ(std::memcmp(w, b, 6), 0);
}

TEST_F(InstrumentUnit, MhzToHzTruncatesAndSaturates)
{
    // 433.92f is really 433.9200134..., so truncation gives 433920013 Hz. The last row is 2^64 Hz,
    // one more than the largest uint64_t. NaN and negative input give 0. Limits have to be applied
    // before the conversion, because converting an out-of-range double to an integer is undefined
    // in C++.
    struct Case {
        double mhz;
        uint64_t hz;
    } cases[] = {
        {1.0, 1000000},
        {800.0, 800000000},
        {static_cast<double>(433.92f), 433920013},
        {0.0, 0},
        {-5.0, 0},
        {std::nan(""), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<uint64_t>::max()},
        {1e30, std::numeric_limits<uint64_t>::max()},
        {18446744073709.551616, std::numeric_limits<uint64_t>::max()},
    };
    for (const Case& c : cases) EXPECT_EQ(vna_mhz_to_hz(c.mhz), c.hz) << c.mhz;
}

TEST_F(InstrumentUnit, ValidationRefusesBadSettingsWithTheirTexts)
{
    // Accepted point counts run from 2 to 2001, both included, and start must be strictly below
    // stop. A null text marks the rows where validation must leave the status alone.
    struct Case {
        unsigned points;
        uint64_t start, stop;
        int ok;
        const char* text;
    } cases[] = {
        {1, 1000000, 2000000, 0, "Invalid number of points"},
        {0, 1000000, 2000000, 0, "Invalid number of points"},
        {2002, 1000000, 2000000, 0, "Invalid number of points"},
        {2, 1000000, 2000000, 1, nullptr},
        {2001, 1000000, 2000000, 1, nullptr},
        {401, 2000000, 2000000, 0, "Invalid frequencies"},
        {401, 3000000, 2000000, 0, "Invalid frequencies"},
    };
    for (const Case& c : cases) {
        // A known text beforehand shows whether validation wrote a status of its own.
        vna_set_status("before");
        vna_points = static_cast<uint16_t>(c.points);
        vna_f_start = c.start;
        vna_f_stop = c.stop;
        EXPECT_EQ(vna_validate_sweep(), c.ok) << c.points;
        EXPECT_EQ(test::status_text(), c.text ? c.text : "before");
    }
}

TEST_F(InstrumentUnit, FrequencyTableEndsExactlyAtStop)
{
    // The step is 1000000/6 = 166666.67 Hz. Each entry multiplies by the index first and truncates
    // after dividing, so errors do not add up: summing a truncated step of 166666 would end at
    // 1999996.
    const uint64_t expect[7] = {1000000, 1166666, 1333333, 1500000, 1666666, 1833333, 2000000};
    for (unsigned i = 0; i < 7; i++) EXPECT_EQ(vna_point_frequency(1000000, 2000000, 7, i), expect[i]);
    // A span whose product with the index exceeds 64 bits still lands on the stop.
    const uint64_t top = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(vna_point_frequency(0, top, 2001, 2000), top);
    // Index 1000 of 2000 intervals is exactly half the span, truncated to 2^63 - 1.
    EXPECT_EQ(vna_point_frequency(0, top, 2001, 1000), top / 2);
}

void put_s32(unsigned char* p, int32_t v)
{
    // Shifting the unsigned copy writes the two's complement bytes: -2000 is 0xFFFFF830 and is
    // stored as 30 F8 FF FF.
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

// Sweeps that end before the first FIFO read, without an analyzer on the line.
TEST_F(InstrumentUnit, SweepRefusalsBeforeAnyRecord)
{
    // With the port closed no register write can succeed, which is what the last two rows rely on.
    ASSERT_EQ(vna_com->open, 0);
    // Raised before the loop so that the check after it shows the refused scans took the flag
    // down.
    vna_data_valid = 1;
    struct Case {
        int state;
        const char* text;
    } cases[] = {
        {VNA_STATE_DISCONNECTED, "VNA not connected"},
        {VNA_STATE_ERROR, "VNA not connected"},
        {VNA_STATE_BUSY, "Sweep setup error"},  // valid settings, but the register writes fail
        {VNA_STATE_CONNECTED, "Sweep setup error"},
    };
    for (const Case& c : cases) {
        vna_state = c.state;
        EXPECT_EQ(vna_scan_raw(), 0) << c.state;
        EXPECT_EQ(test::status_text(), c.text) << c.state;
    }
    EXPECT_EQ(vna_data_valid, 0);
    vna_state = VNA_STATE_DISCONNECTED;
}

TEST_F(InstrumentUnit, RecordDecodingDividesByTheForwardWave)
{
    unsigned char r[VNA_RECORD_SIZE];
    // Bytes the test does not write keep this pattern, so a decoder reading outside the fields
    // gets odd numbers instead of harmless zeros.
    std::memset(r, 0xAA, sizeof r);
    // Little-endian layout: forward wave at 0 and 4, S11 wave at 8 and 12, S21 wave at 16 and 20,
    // each real then imaginary, and the point number at 24. The ratios come to S11 = -0.1+0.2i and
    // S21 = -0.34-0.08i.
    put_s32(r + 0, 1000);
    put_s32(r + 4, -2000);
    put_s32(r + 8, 300);
    put_s32(r + 12, 400);
    put_s32(r + 16, -500);
    put_s32(r + 20, 600);
    put_u16(r + 24, 1234);
    const VNA_RECORD rec = vna_decode_record(r);
    EXPECT_EQ(rec.index, 1234);
    const VNA_COMPLEX s11 = cx_div(cx(300, 400), cx(1000, -2000));
    const VNA_COMPLEX s21 = cx_div(cx(-500, 600), cx(1000, -2000));
    EXPECT_EQ(rec.s11.re, s11.re);
    EXPECT_EQ(rec.s11.im, s11.im);
    EXPECT_EQ(rec.s21.re, s21.re);
    EXPECT_EQ(rec.s21.im, s21.im);

    // Without a forward wave the ratios have no value; they must come out as zero, not infinity or
    // NaN.
    put_s32(r + 0, 0);
    put_s32(r + 4, 0);
    const VNA_RECORD none = vna_decode_record(r);
    EXPECT_EQ(none.s11.re, 0.0f);
    EXPECT_EQ(none.s11.im, 0.0f);
    EXPECT_EQ(none.s21.re, 0.0f);
    EXPECT_EQ(none.s21.im, 0.0f);
}

// One block of records stored for a 5-point grid: out-of-grid point numbers are ignored, a
// repeated point overwrites and is counted once, and the frequency table follows the grid.
TEST_F(InstrumentUnit, StoringRecordsFollowsTheGrid)
{
    // On a 5-point grid the valid numbers are 0 to 4, so the records for 5, 2000 and 65535 are
    // dropped. Points 3 and 0 come twice and the later record wins.
    const struct {
        uint16_t index;
        int32_t s11_re;
    } block[8] = {{0, 10}, {3, 30}, {5, 99}, {3, 31}, {2000, 99}, {65535, 99}, {4, 40}, {0, 11}};
    unsigned char bytes[8 * VNA_RECORD_SIZE] = {};
    for (int k = 0; k < 8; k++) {
        unsigned char* r = bytes + k * VNA_RECORD_SIZE;
        // The imaginary part stays 0, so the stored S11 is simply s11_re / 100: 11 becomes 0.11
        // and 31 becomes 0.31.
        put_le_s32(r, 100);  // forward wave
        put_le_s32(r + 8, block[k].s11_re);
        put_le16(r + 24, block[k].index);
    }
    // Marker values: point 1 has no record and point 5 lies outside the grid, so both must
    // survive.
    vna_s11_raw_re[1] = -7.0f;
    vna_s11_raw_re[5] = -7.0f;
    // The caller keeps these flags from block to block, and the return value counts only points
    // flagged for the first time. Point 4 is therefore stored again but not counted.
    unsigned char seen[VNA_MAX_POINTS] = {};
    seen[4] = 1;                                                     // seen in an earlier block
    EXPECT_EQ(vna_store_records(bytes, 8, 1000, 2000, 5, seen), 2);  // points 0 and 3
    EXPECT_EQ(vna_s11_raw_re[0], 0.11f);
    EXPECT_EQ(vna_s11_raw_re[3], 0.31f);
    EXPECT_EQ(vna_s11_raw_re[4], 0.40f);
    EXPECT_EQ(vna_s11_raw_re[1], -7.0f);  // not in the block
    EXPECT_EQ(vna_s11_raw_re[5], -7.0f);  // beyond the grid
    // 1000 + 3 * 1000 / 4 = 1750.
    EXPECT_EQ(vna_frequency[3], 1750u);
    EXPECT_EQ(vna_frequency[4], 2000u);
    EXPECT_EQ(seen[0] + seen[1] + seen[2] + seen[3] + seen[4] + seen[5], 3);
}

// Error box of the three-term model; standards are measured through it.
struct ErrorBox {
    std::complex<double> ed, es, er, leak, track;
    // A reflection of 0 leaves just ed, which is why the LOAD measurement gives that term
    // directly. With the values from box_at, |es| stays below 0.13, so the denominator keeps away
    // from zero for |g| up to 1.
    std::complex<double> s11(std::complex<double> g) const { return ed + er * g / (1.0 - es * g); }
    std::complex<double> s21(std::complex<double> t) const { return leak + track * t; }
};

ErrorBox box_at(int i)
{
    // Every point but the leak gets its own terms. Between neighbours er moves by about 0.009, far
    // more than the 1e-4 tolerance, so using the terms of a wrong point would be noticed.
    const double x = i * 0.01;
    return ErrorBox{{0.05 + 0.01 * std::cos(x), -0.03 * std::sin(x)},
                    {0.1 * std::cos(2 * x), 0.08 * std::sin(x)},
                    {0.9 * std::cos(x), -0.9 * std::sin(x)},
                    {1e-3, -2e-3},
                    {0.8 * std::cos(3 * x), 0.8 * std::sin(3 * x)}};
}

VNA_COMPLEX to_cx(std::complex<double> z)
{
    return cx(static_cast<float>(z.real()), static_cast<float>(z.imag()));
}

void measure(int n, std::complex<double> g, std::complex<double> t)
{
    // Fills both raw S11 and raw S21 for the first n points, replacing the previous measurement
    // there.
    for (int i = 0; i < n; i++) {
        const ErrorBox b = box_at(i);
        const VNA_COMPLEX m11 = to_cx(b.s11(g)), m21 = to_cx(b.s21(t));
        vna_s11_raw_re[i] = m11.re;
        vna_s11_raw_im[i] = m11.im;
        vna_s21_raw_re[i] = m21.re;
        vna_s21_raw_im[i] = m21.im;
    }
}

void calibrate(int n)
{
    // Ideal standards: OPEN reflects +1, SHORT -1, LOAD 0, and THRU transmits 1. Each result must
    // be copied before the next measure call overwrites the raw arrays. LOAD and ISOLATION share
    // one measurement, since it has neither reflection nor transmission.
    vna_points = static_cast<uint16_t>(n);
    measure(n, 1.0, 0.0);
    vna_copy_standard(cal_open, 11);
    measure(n, -1.0, 0.0);
    vna_copy_standard(cal_short, 11);
    measure(n, 0.0, 0.0);
    vna_copy_standard(cal_load, 11);
    vna_copy_standard(cal_isol, 21);
    measure(n, 0.0, 1.0);
    vna_copy_standard(cal_thru, 21);
    // vna_compute_calibration refuses to run unless all five are set.
    have_open = have_short = have_load = have_isol = have_thru = 1;
}

TEST_F(InstrumentUnit, CalibrationRecoversKnownDevicesThroughTheErrorBox)
{
    const int n = 401;
    calibrate(n);
    ASSERT_EQ(vna_compute_calibration(), 1);
    EXPECT_EQ(test::status_text(), "Calibration active");
    EXPECT_EQ(vna_cal_valid, 1);

    // Neither value equals a standard, so recovering both needs correct error terms. The tolerance
    // leaves room for the rounding of raw data to float.
    const std::complex<double> dut11(0.3, -0.4), dut21(0.5, 0.2);
    measure(n, dut11, dut21);
    vna_apply_calibration();
    for (int i = 0; i < n; i++) {
        EXPECT_NEAR(vna_s11_re[i], dut11.real(), 1e-4) << i;
        EXPECT_NEAR(vna_s11_im[i], dut11.imag(), 1e-4) << i;
        EXPECT_NEAR(vna_s21_re[i], dut21.real(), 1e-4) << i;
        EXPECT_NEAR(vna_s21_im[i], dut21.imag(), 1e-4) << i;
    }
}

TEST_F(InstrumentUnit, MissingStandardLeavesTheCalibrationAsItWas)
{
    calibrate(11);
    ASSERT_EQ(vna_compute_calibration(), 1);
    const VNA_COMPLEX ed0 = cal_ed[3];
    for (std::atomic<int>* flag : {&have_open, &have_short, &have_load, &have_isol, &have_thru}) {
        *flag = 0;
        // A changed LOAD would change ed at this point if anything were recomputed, so the
        // unchanged cal_ed[3] shows that the refusal comes before any write. The flag is raised
        // again at the end of each pass, leaving exactly one standard missing at a time.
        cal_load[3] = cx(9, 9);
        EXPECT_EQ(vna_compute_calibration(), 0);
        EXPECT_EQ(test::status_text(), "Incomplete calibration");
        EXPECT_EQ(vna_cal_valid, 1);
        EXPECT_EQ(cal_ed[3].re, ed0.re);
        *flag = 1;
    }
}

TEST_F(InstrumentUnit, DegeneratePointsGiveTheirDefinedValues)
{
    vna_points = 2;
    for (int i = 0; i < 2; i++) {
        cal_open[i] = cx(0.7f, 0.1f);
        cal_short[i] = cx(0.7f, 0.1f);  // indistinguishable from OPEN
        cal_load[i] = cx(0.1f, 0.0f);
        cal_isol[i] = cx(0.2f, 0.2f);
        cal_thru[i] = cx(0.2f, 0.2f);  // equal to ISOLATION
    }
    have_open = have_short = have_load = have_isol = have_thru = 1;
    ASSERT_EQ(vna_compute_calibration(), 1);
    // Solving the model gives e_s = (OPEN + SHORT - 2 LOAD) / (OPEN - SHORT). The divisor is zero
    // here, so e_s is defined as 0 and e_r becomes OPEN - LOAD = 0.6+0.1i.
    EXPECT_EQ(cal_es[0].re, 0.0f);
    EXPECT_EQ(cal_es[0].im, 0.0f);
    EXPECT_FLOAT_EQ(cal_er[0].re, 0.6f);
    EXPECT_FLOAT_EQ(cal_er[0].im, 0.1f);
    // Expected S11 is (0.3+0.05i) / (0.6+0.1i) = 0.5.
    vna_s11_raw_re[0] = 0.4f;
    vna_s11_raw_im[0] = 0.05f;
    vna_s21_raw_re[0] = 0.9f;
    vna_s21_raw_im[0] = 0.0f;
    vna_apply_calibration();
    // With e_s = 0: S11 = (m - LOAD) / (OPEN - LOAD).
    const VNA_COMPLEX expect = cx_div(cx_sub(cx(0.4f, 0.05f), cal_load[0]), cx_sub(cal_open[0], cal_load[0]));
    EXPECT_FLOAT_EQ(vna_s11_re[0], expect.re);
    EXPECT_FLOAT_EQ(vna_s11_im[0], expect.im);
    // THRU minus ISOLATION is zero, so S21 is 0 although the raw value is 0.9.
    EXPECT_EQ(vna_s21_re[0], 0.0f);
    EXPECT_EQ(vna_s21_im[0], 0.0f);
}

TEST_F(InstrumentUnit, WithoutCalibrationCorrectedArraysCopyTheRawOnes)
{
    vna_points = 5;
    for (int i = 0; i < 5; i++) {
        // Values that arithmetic would easily disturb: the imaginary S11 starts at -0.0, nextafter
        // is one step above 0.2f, and 1e-38f is subnormal. memcmp compares bits, whereas == would
        // accept 0.0 for -0.0.
        vna_s11_raw_re[i] = 0.1f * i + 1e-7f;
        vna_s11_raw_im[i] = -0.3f * i;
        vna_s21_raw_re[i] = std::nextafter(0.2f, 1.0f);
        vna_s21_raw_im[i] = 1e-38f;
    }
    vna_apply_calibration();
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(std::memcmp(&vna_s11_re[i], &vna_s11_raw_re[i], 4), 0);
        EXPECT_EQ(std::memcmp(&vna_s11_im[i], &vna_s11_raw_im[i], 4), 0);
        EXPECT_EQ(std::memcmp(&vna_s21_re[i], &vna_s21_raw_re[i], 4), 0);
        EXPECT_EQ(std::memcmp(&vna_s21_im[i], &vna_s21_raw_im[i], 4), 0);
    }
}

TEST_F(InstrumentUnit, ClearingForgetsEverything)
{
    calibrate(7);
    ASSERT_EQ(vna_compute_calibration(), 1);
    vna_clear_calibration();
    EXPECT_EQ(vna_cal_valid + have_open + have_short + have_load + have_isol + have_thru, 0);
    // Runs over the whole arrays, although only 7 points were calibrated.
    for (VNA_COMPLEX* a : {cal_open, cal_short, cal_load, cal_isol, cal_thru, cal_ed, cal_es, cal_er})
        for (int i = 0; i < VNA_MAX_POINTS; i++) ASSERT_TRUE(a[i].re == 0.0f && a[i].im == 0.0f);
}

TEST_F(InstrumentUnit, StatusTextIsCutToItsSize)
{
    std::string long_text(300, 'x');
    vna_set_status("%s", long_text.c_str());
    // One byte of the size goes to the terminating zero; likewise the 4-byte buffer below receives
    // three characters.
    EXPECT_EQ(test::status_text(), std::string(VNA_STATUS_SIZE - 1, 'x'));
    char small[4];
    vna_get_status(small, sizeof small);
    EXPECT_STREQ(small, "xxx");
}

}  // namespace

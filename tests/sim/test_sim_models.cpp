// The simulator's pure parts: frame splitting, record layout, device and fault texts, the
// device responses and the error box.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "sim/sim_devices.h"
#include "sim/sim_error_box.h"
#include "sim/sim_faults.h"
#include "sim/sim_frames.h"
#include "sim/sim_record.h"

using cplx = std::complex<double>;

TEST(SimFrames, SplitsAStreamIntoFramesWithLittleEndianValues)
{
    const std::vector<std::uint8_t> stream = {
        0x0D,                                                        // identify
        0x23, 0x00, 0x40, 0x42, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00,  // start 1 MHz
        0x21, 0x20, 0x91, 0x01,                                      // 401 points
        0x20, 0x40, 0x04,                                            // slow
        0x7E,                                                        // not a frame
        0x18, 0x30, 0x08,                                            // read 8
    };
    // An all-zero parser is the starting state. Partly received frames live in p, so it must be
    // kept from byte to byte.
    vnasim_parser p = {};
    std::vector<vnasim_frame> frames;
    for (std::uint8_t b : stream) {
        vnasim_frame fr;
        // The frame is complete, and fr worth reading, only when feed returns non-zero. The 22
        // bytes here give six frames.
        if (vnasim_parser_feed(&p, b, &fr)) frames.push_back(fr);
    }
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].kind, VNASIM_FRAME_IDENTIFY);
    EXPECT_EQ(frames[1].kind, VNASIM_FRAME_WRITE);
    EXPECT_EQ(frames[1].addr, 0x00);
    EXPECT_EQ(frames[1].width, 8);
    // 40 42 0F and zeros, low byte first, is 0x0F4240 = 1000000.
    EXPECT_EQ(frames[1].value, 1000000u);
    EXPECT_EQ(frames[2].width, 2);
    EXPECT_EQ(frames[2].value, 401u);
    EXPECT_EQ(frames[3].width, 1);
    EXPECT_EQ(frames[3].addr, 0x40);
    EXPECT_EQ(frames[3].value, 4u);
    // An unknown byte becomes a frame of its own and the parser starts afresh at the next byte, so
    // the read after it is still recognised.
    EXPECT_EQ(frames[4].kind, VNASIM_FRAME_UNKNOWN);
    EXPECT_EQ(frames[4].bytes[0], 0x7E);
    EXPECT_EQ(frames[5].kind, VNASIM_FRAME_READ);
    EXPECT_EQ(frames[5].addr, 0x30);
    EXPECT_EQ(frames[5].value, 8u);
}

TEST(SimRecord, FieldsSitAtTheirOffsetsLittleEndian)
{
    // The transmitted wave is out of 32-bit range on both sides, four times the largest value and
    // -1e12, so it must be held at the limits 0x7FFFFFFF and 0x80000000 and not wrap.
    vnasim_wave_record r = {cplx(1, -2), cplx(0x01020304, -1), cplx(2147483647.0 * 4, -1e12), 0x0191, 0xDDCCBBAA};
    std::uint8_t b[VNASIM_RECORD_SIZE];
    vnasim_encode_record(&r, b);
    const std::uint8_t expect[VNASIM_RECORD_SIZE] = {
        0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF,   // fwd 1, -2
        0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,   // reflected
        0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80,   // clamped both ways
        0x91, 0x01, 0xA5, 0x5A, 0xAA, 0xBB, 0xCC, 0xDD};  // point 401, marker, serial
    EXPECT_EQ(0, std::memcmp(b, expect, sizeof b));
    EXPECT_EQ(vnasim_counts(2.5), 2);  // to nearest, ties to even
    EXPECT_EQ(vnasim_counts(-2.6), -3);
    // NaN needs a case of its own, because converting it to an integer is undefined in C++.
    EXPECT_EQ(vnasim_counts(NAN), 0);
}

TEST(SimDevices, ParsesNamesValuesAndSuffixes)
{
    // Where ok is false, the kind and values are placeholders and are not compared.
    struct row {
        const char* text;
        bool ok;
        vnasim_device_kind kind;
        double value, value2;
    };
    // A left-out value takes a default (100 for a resistor, 400M:40M for the band-pass), but a
    // colon with nothing after it is refused. A unit may follow the suffix, as in 4.7kohm; a stray
    // letter may not. Names are case-sensitive.
    const row rows[] = {
        {"open", true, VNASIM_OPEN, 0, 0},
        {"isolation", true, VNASIM_ISOLATION, 0, 0},
        {"resistor:100", true, VNASIM_RESISTOR, 100, 0},
        {"resistor:4.7kohm", true, VNASIM_RESISTOR, 4700, 0},
        {"resistor", true, VNASIM_RESISTOR, 100, 0},
        {"inductor:100n", true, VNASIM_INDUCTOR, 100e-9, 0},
        {"inductor:2.2uH", true, VNASIM_INDUCTOR, 2.2e-6, 0},
        {"capacitor:10p", true, VNASIM_CAPACITOR, 10e-12, 0},
        {"capacitor:1e-9", true, VNASIM_CAPACITOR, 1e-9, 0},
        {"antenna:145M", true, VNASIM_ANTENNA, 145e6, 0},
        {"bandpass", true, VNASIM_BANDPASS, 400e6, 40e6},
        {"bandpass:100MHz:5M", true, VNASIM_BANDPASS, 100e6, 5e6},
        {"open:1", false, VNASIM_OPEN, 0, 0},
        {"resistor:-5", false, VNASIM_OPEN, 0, 0},
        {"resistor:0", false, VNASIM_OPEN, 0, 0},
        {"resistor:10x", false, VNASIM_OPEN, 0, 0},
        {"resistor:", false, VNASIM_OPEN, 0, 0},
        {"resistor:1:2", false, VNASIM_OPEN, 0, 0},
        {"bandpass:100M:300M", false, VNASIM_OPEN, 0, 0},
        {"resistor:nan", false, VNASIM_OPEN, 0, 0},
        {"Open", false, VNASIM_OPEN, 0, 0},
        {"", false, VNASIM_OPEN, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // Filled with a kind and values that no accepted row expects, so a field the parser fails
        // to set is noticed.
        vnasim_device d = {VNASIM_SHORT, -1, -1};
        ASSERT_EQ(vnasim_parse_device(r.text, &d), r.ok ? 1 : 0);
        if (!r.ok) {
            EXPECT_EQ(d.kind, VNASIM_SHORT);  // untouched
            continue;
        }
        EXPECT_EQ(d.kind, r.kind);
        // The tolerance is relative, so where the table says 0 the result must be exactly 0.
        EXPECT_NEAR(d.value, r.value, std::abs(r.value) * 1e-12);
        EXPECT_NEAR(d.value2, r.value2, std::abs(r.value2) * 1e-12);
        char text[64];
        vnasim_format_device(&d, text, sizeof text);
        vnasim_device back;
        // The printed text must be readable by the parser again, giving the same device.
        ASSERT_EQ(vnasim_parse_device(text, &back), 1) << text;
        EXPECT_EQ(back.kind, d.kind);
        // Much looser than the check above, since the printed number may carry only about six
        // digits.
        EXPECT_NEAR(back.value, d.value, std::abs(d.value) * 1e-5);
    }
}

TEST(SimDevices, ResponsesMatchTheirCircuits)
{
    const double f = 100e6, w = 2 * M_PI * f;
    const auto at = [](const char* text, double freq) {
        vnasim_device d;
        EXPECT_EQ(vnasim_parse_device(text, &d), 1) << text;
        return vnasim_device_response(&d, freq);
    };
    // The ideal standards are compared exactly; no rounding is allowed for.
    EXPECT_EQ(at("open", f).s11, cplx(1, 0));
    EXPECT_EQ(at("short", f).s11, cplx(-1, 0));
    EXPECT_EQ(at("load", f).s11, cplx(0, 0));
    EXPECT_EQ(at("isolation", f).s21, cplx(0, 0));
    EXPECT_EQ(at("thru", f).s21, cplx(1, 0));
    EXPECT_EQ(at("thru", f).s11, cplx(0, 0));

    // Each one-port is checked as (z - 50) / (z + 50), with its small series part included.
    // Leaving that out would exceed the 1e-12 tolerance.
    const cplx z_r(100, w * VNASIM_RESISTOR_SERIES_L);
    EXPECT_LT(std::abs(at("resistor:100", f).s11 - (z_r - 50.0) / (z_r + 50.0)), 1e-12);
    const cplx z_l(VNASIM_INDUCTOR_SERIES_R, w * 100e-9);
    EXPECT_LT(std::abs(at("inductor:100n", f).s11 - (z_l - 50.0) / (z_l + 50.0)), 1e-12);
    // 10 pF at 100 MHz is about -159 ohm.
    const cplx z_c(VNASIM_CAPACITOR_SERIES_R, -1 / (w * 10e-12));
    EXPECT_LT(std::abs(at("capacitor:10p", f).s11 - (z_c - 50.0) / (z_c + 50.0)), 1e-12);
    // A one-port lets nothing through to the second port.
    EXPECT_EQ(at("resistor:100", f).s21, cplx(0, 0));

    // The antenna is real (36 ohm) at resonance and reactive away from it.
    const cplx g0 = at("antenna:145M", 145e6).s11;
    // (36 - 50) / (36 + 50) is about -0.163.
    EXPECT_NEAR(g0.real(), (36.0 - 50.0) / 86.0, 1e-9);
    EXPECT_NEAR(g0.imag(), 0, 1e-9);
    EXPECT_GT(std::abs(at("antenna:145M", 100e6).s11), 0.8);

    // The band-pass passes its centre, stops far away, and never makes energy.
    const vnasim_sparams mid = at("bandpass:400M:40M", 400e6);
    EXPECT_GT(std::abs(mid.s21), 0.9);
    EXPECT_LT(std::abs(mid.s11), 0.2);
    EXPECT_LT(std::abs(at("bandpass:400M:40M", 200e6).s21), 0.01);
    EXPECT_LT(std::abs(at("bandpass:400M:40M", 800e6).s21), 0.01);
    // 420 MHz is the centre plus half of the 40 MHz width, where half the power passes: sqrt(0.5)
    // is about 0.707.
    const double edge = std::abs(at("bandpass:400M:40M", 420e6).s21);  // about -3 dB
    EXPECT_NEAR(edge, std::sqrt(0.5), 0.1);
    // Steps by ratio, so the three decades from 1 MHz take 73 points, spread evenly over low and
    // high frequencies. Reflected plus transmitted power may not exceed 1; the 1e-9 is for
    // rounding.
    for (double g = 1e6; g < 1e9; g *= 1.1) {
        const vnasim_sparams s = at("bandpass:400M:40M", g);
        EXPECT_LE(std::norm(s.s11) + std::norm(s.s21), 1.0 + 1e-9) << g;
    }
    // DC is clamped, not a division by zero.
    EXPECT_TRUE(std::isfinite(std::abs(at("capacitor:10p", 0).s11)));
    EXPECT_TRUE(std::isfinite(std::abs(at("bandpass", 0).s21)));
}

TEST(SimFaults, ParsesListsAndRefusesNonsense)
{
    vnasim_fault_set set = {};
    ASSERT_EQ(vnasim_parse_faults("late,repeat:3", &set), 1);
    std::uint32_t k = 0;
    EXPECT_EQ(vnasim_fault_active(&set, VNASIM_FAULT_LATE, &k), 1);
    // "late" was given without a number, so this is its default.
    EXPECT_EQ(k, 600u);
    EXPECT_EQ(vnasim_fault_active(&set, VNASIM_FAULT_REPEAT, &k), 1);
    EXPECT_EQ(k, 3u);
    EXPECT_EQ(vnasim_fault_active(&set, VNASIM_FAULT_DROP, &k), 0);
    char text[128];
    vnasim_format_faults(&set, text, sizeof text);
    EXPECT_STREQ(text, "late:600,repeat:3");

    // Some entries are well formed but make no sense: noid takes no number, wrong:256 does not fit
    // a byte, and wrong:50 is 0x32, the correct answer. In late,nosuch the good first entry must
    // not be kept.
    const char* bad[] = {"",          "nosuch",  "noid:3", "repeat:0",    "wrong:50",
                         "wrong:256", "stop:-1", "stop:x", "late,nosuch", "garbage:"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        // The set still holds late and repeat from above, so a parser that cleared it before
        // failing would be caught.
        vnasim_fault_set before = set;
        EXPECT_EQ(vnasim_parse_faults(b, &set), 0);
        EXPECT_EQ(std::memcmp(&before, &set, sizeof set), 0);  // unchanged
    }
    ASSERT_EQ(vnasim_parse_faults("none", &set), 1);
    vnasim_format_faults(&set, text, sizeof text);
    EXPECT_STREQ(text, "none");
    ASSERT_EQ(vnasim_parse_faults("noid,wrong:0x33,stop:0,close:5,drop:0,hold", &set), 1);
    vnasim_format_faults(&set, text, sizeof text);
    // The text comes out in a fixed order, not the order given, with numbers in decimal (0x33 is
    // 51) and defaults filled in. A zero is valid for stop and drop, though not for repeat.
    EXPECT_STREQ(text, "wrong:51,noid,stop:0,drop:0,close:5,hold:510");
}

TEST(SimErrorBox, TermsAreSmoothPlainlyWrongAndRealisticallySized)
{
    // The 1 MHz terms are the first neighbour to compare with, so the loop starts at 2 MHz.
    vnasim_error_terms prev = vnasim_error_box(1e6);
    for (double f = 2e6; f <= 3e9; f += 1e6) {
        const vnasim_error_terms e = vnasim_error_box(f);
        // Smooth: a 1 MHz step moves no term by more than a hundredth.
        for (auto [a, b] :
             {std::pair{e.ed, prev.ed}, {e.es, prev.es}, {e.er, prev.er}, {e.et, prev.et}, {e.ex, prev.ex}})
            ASSERT_LT(std::abs(a - b), 0.01) << f;
        // The forward wave is in counts, tens of millions, so its change is measured relative to
        // its size.
        ASSERT_LT(std::abs(e.fwd - prev.fwd) / std::abs(e.fwd), 0.01) << f;
        ASSERT_GT(std::abs(e.fwd), 5e7);
        ASSERT_LT(std::abs(e.fwd), 1e8);
        // A device with |Γ| <= 1 can never overflow the 32-bit receivers.
        ASSERT_LT(std::abs(e.fwd) * (std::abs(e.ed) + std::abs(e.er) / (1 - std::abs(e.es))), 2e9);
        // Moves the comparison on, so each step is judged against its direct neighbour and not
        // against 1 MHz.
        prev = e;
    }
    // Raw open is plainly not +1: more than 0.1 off everywhere in 1 MHz..1 GHz.
    for (double f = 1e6; f <= 1e9; f *= 1.05) {
        const vnasim_error_terms e = vnasim_error_box(f);
        // 1.0 is the ideal open for the reflection and, on the next line, the ideal thru for the
        // transmission.
        EXPECT_GT(std::abs(vnasim_measured_s11(e, 1.0) - 1.0), 0.1) << f;
        EXPECT_GT(std::abs(vnasim_measured_s21(e, 1.0) - 1.0), 0.1) << f;
    }
    // Huge frequencies stay finite.
    const vnasim_error_terms far = vnasim_error_box(1.8e19);
    // An infinity or NaN in either term carries into the sum, so one check covers both. 1.8e19 is
    // close to the top of a 64-bit frequency register.
    EXPECT_TRUE(std::isfinite(std::abs(far.ed) + std::abs(far.fwd)));
    // The model's formulas, spelled out once.
    const vnasim_error_terms e = vnasim_error_box(250e6);
    // Both parts are non-zero and differ, so a swapped part or a lost sign would show.
    const cplx g(0.3, -0.4);
    EXPECT_LT(std::abs(vnasim_measured_s11(e, g) - (e.ed + e.er * g / (1.0 - e.es * g))), 1e-15);
    EXPECT_LT(std::abs(vnasim_measured_s21(e, g) - (e.ex + e.et * g)), 1e-15);
    // x is the frequency in GHz. At 250 MHz u = 0.25 / 1.25 = 0.2, and however high the frequency
    // u stays below 1, which keeps the magnitude bounded.
    const double x = 0.25, u = x / (1 + x);
    EXPECT_NEAR(std::abs(e.er), VNASIM_ER.m0 + VNASIM_ER.m1 * u, 1e-12);
}

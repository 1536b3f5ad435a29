// The CSV export and the identification line of vna-cli, written to real files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/export.h"
#include "tests/analysis/sweep_builder.h"

namespace {

// Fills the global sweep arrays through SweepBuilder, then checks the two text outputs built from
// them. The CSV goes to a real file in a temporary directory and is read back line by line, so the
// tests see what reached the disk. The identification line goes into a caller's buffer and is
// parsed again with sscanf. Both outputs read the shared globals, so each sweep is set up before
// the call.
const char* const HEADER =
    "frequency_hz,s11_re,s11_im,s21_re,s21_im,s11_mag,s11_db,s11_phase_deg,swr,z_re,z_im,s21_mag,s21_db,"
    "s21_phase_deg";

class Export : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array, not a
        // pointer to a literal.
        char tmpl[] = "/tmp/analysis-export-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so the file goes first. A test that wrote no
        // sweep.csv just makes remove fail, which is ignored.
        std::remove(path().c_str());
        rmdir(dir.c_str());
    }
    std::string path() const { return dir + "/sweep.csv"; }

    // Closing the file before reading flushes stdio's buffer; otherwise the last rows could be
    // missing. The checks are EXPECT because ASSERT needs a void function.
    std::vector<std::string> export_lines()
    {
        FILE* f = std::fopen(path().c_str(), "w");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(vna_export_csv(f), 1);
        std::fclose(f);
        std::ifstream in(path());
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

// getline yields no cell after a trailing comma, so an empty last column shows up as a short
// count.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, ',');) out.push_back(cell);
    return out;
}

TEST_F(Export, EveryColumnReadsBackExactly)
{
    SweepBuilder s(7, 1000000, 2000000);
    s.impedance([](double f) { return inductor(f, 3.3e-6, 1.7); });
    for (int i = 0; i < 7; i++) {
        vna_s21_re[i] = 0.1f * static_cast<float>(i) - 0.3f;
        vna_s21_im[i] = 1.0f / 3.0f;
    }
    vna_s11_mag[0] = 99.0f;  // stale: the export derives afresh
    const std::vector<std::string> lines = export_lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], HEADER);
    // Same order as HEADER without the frequency, hence the c + 1 below. The arrays are read after
    // the export, so they hold the values it derived.
    const float* columns[] = {vna_s11_re,  vna_s11_im, vna_s21_re, vna_s21_im,  vna_s11_mag, vna_s11_db,  vna_s11_fase,
                              vna_s11_ros, vna_z_re,   vna_z_im,   vna_s21_mag, vna_s21_db,  vna_s21_fase};
    for (int i = 0; i < 7; i++) {
        const std::vector<std::string> cells = split(lines[i + 1]);
        ASSERT_EQ(cells.size(), 14u) << lines[i + 1];
        EXPECT_EQ(cells[0], std::to_string(vna_frequency[i]));
        for (int c = 0; c < 13; c++)
            EXPECT_EQ(std::strtof(cells[c + 1].c_str(), nullptr), columns[c][i]) << i << "," << c;
    }
    // Seven points make six steps: 1000000 + 1000000 / 6 = 1166666.67, cut to whole hertz.
    EXPECT_EQ(split(lines[2])[0], "1166666");
    EXPECT_NE(std::strtof(split(lines[1])[5].c_str(), nullptr), 99.0f);
}

TEST_F(Export, NineSignificantDigits)
{
    SweepBuilder s(2, 1000000, 800000000);
    vna_s11_re[0] = 0.123456789f;
    vna_s11_im[0] = -1.0f / 3.0f;
    const std::vector<std::string> cells = split(export_lines()[1]);
    // Nine significant digits identify every float uniquely, so the text shows the stored float's
    // value, not the literal 0.123456789.
    EXPECT_EQ(cells[1], "0.123456791");
    EXPECT_EQ(cells[2], "-0.333333343");
    EXPECT_EQ(cells[0], "1000000");
}

TEST_F(Export, IdealOpenAndPointCounts)
{
    for (int n : {0, 1, 2001, 65000}) {
        SweepBuilder s(n, 1000000, 800000000);
        vna_s11_re[0] = 1.0f;  // ideal open: no impedance
        const std::vector<std::string> lines = export_lines();
        const size_t expected = static_cast<size_t>(n < VNA_MAX_POINTS ? n : VNA_MAX_POINTS);
        ASSERT_EQ(lines.size(), expected + 1) << n;
        if (n > 0) {
            // Cell 9 is z_re. With a reflection of 1 it is 0/0; searching for a substring also
            // accepts "-nan".
            EXPECT_NE(split(lines[1])[9].find("nan"), std::string::npos) << lines[1];
        }
    }
}

TEST_F(Export, WriteErrorIsReported)
{
    // Writes to this device fail for lack of space, but stdio buffers, so the error may only
    // appear at a flush.
    FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    SweepBuilder s(401, 1000000, 800000000);
    EXPECT_EQ(vna_export_csv(full), 0);
    std::fclose(full);
    EXPECT_EQ(vna_export_csv(nullptr), 0);
}

struct ReportCase {
    const char* name;
    char letter;   // 0: "RLC none"
    double value;  // ohm, nH or pF
    const char* unit;
    double mhz;
    int point;
};

std::complex<double> report_part(const char* name, double f)
{
    const std::string n = name;
    if (n == "resistor") return {47.0, 0.0};
    // 50 ohm of reactance at 21 MHz gives 378.94 nH, the value in the table.
    if (n == "inductor") return inductor(f, 50.0 / (2 * TEST_PI * 21e6));
    if (n == "capacitor") return capacitor(f, 470e-12);
    return capacitor(f, 0.55e-12);  // too small once the fixture is taken off
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

class Report : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Report, OneLinePerIdentification)
{
    const ReportCase c = GetParam();
    SweepBuilder s =
        std::string(c.name) == "resistor" ? SweepBuilder(401, 1000000, 800000000) : SweepBuilder(41, 1000000, 41000000);
    for (int i = 0; i < s.points; i++) s.impedance_at(i, report_part(c.name, s.frequency(i)));
    vna_data_valid = 1;  // the report derives the impedances itself
    char buf[160];
    vna_rlc_report(buf, sizeof buf);
    if (c.letter == 0) {
        EXPECT_STREQ(buf, "RLC none");
        return;
    }
    char letter = 0;
    float value = 0, mhz = 0;
    char unit[8] = {};
    int point = -1, used = 0;
    // %n is not counted in the result, hence 5. It stores the characters consumed, which the next
    // check uses to rule out trailing text.
    ASSERT_EQ(std::sscanf(buf, "RLC %c %f %7s at %f MHz point %d%n", &letter, &value, unit, &mhz, &point, &used), 5)
        << buf;
    EXPECT_EQ(static_cast<size_t>(used), std::strlen(buf)) << buf;
    EXPECT_EQ(letter, c.letter);
    EXPECT_NEAR(value, c.value, 1e-4 * c.value) << buf;
    EXPECT_STREQ(unit, c.unit);
    EXPECT_FLOAT_EQ(mhz, static_cast<float>(c.mhz));
    EXPECT_EQ(point, c.point);
}

INSTANTIATE_TEST_SUITE_P(Parts, Report,
                         ::testing::Values(ReportCase{"resistor", 'R', 47.0, "ohm", 2.9975, 1},
                                           ReportCase{"inductor", 'L', 378.94029, "nH", 19.0, 18},
                                           ReportCase{"capacitor", 'C', 469.9, "pF", 6.0, 5},
                                           ReportCase{"tiny", 0, 0, "", 0, 0}),
                         [](const ::testing::TestParamInfo<ReportCase>& p) { return std::string(p.param.name); });

TEST(ReportEdges, NoSweepAndShortBuffers)
{
    SweepBuilder s(401, 1000000, 800000000);
    for (int i = 0; i < 401; i++) s.impedance_at(i, {47.0, 0.0});
    char buf[160];
    // The arrays still hold a clear 47 ohm resistor, so only the flag can cause "none".
    vna_data_valid = 0;
    vna_rlc_report(buf, sizeof buf);
    EXPECT_STREQ(buf, "RLC none");

    vna_data_valid = 1;
    char small[8];
    std::memset(small, 'x', sizeof small);
    vna_rlc_report(small, sizeof small);
    // Seven characters plus the terminator fill the eight bytes; the 'x' fill proves the call
    // wrote the terminator.
    EXPECT_STREQ(small, "RLC R 4");
    vna_rlc_report(small, 0);  // nothing written, no fault
    EXPECT_EQ(small[0], 'R');
}

}  // namespace

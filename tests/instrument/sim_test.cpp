// The device task against vna-sim on a real pty: frames on the wire (through a recording
// relay), handshake faults, record faults, a full five-standard calibration and its file.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>

#include "instrument/test_support.h"
#include "instrument/vna_quesmar.h"

namespace {

using test::DeviceTask;
using test::SimProcess;

// Each test starts its simulator, then calls use(), connect() and settings() in that order before
// running a sweep. The settings and results are globals shared with the device task, so SetUp()
// resets them and no test may rely on values left by another. A SimProcess is local to the test
// body, so it is gone before TearDown() runs.
class Sim : public ::testing::Test {
protected:
    void SetUp() override { test::reset_instrument(); }
    void TearDown() override { serial_set_device(3, nullptr); }
    void use(const std::string& port)
    {
        // A failed ASSERT returns from this helper only. The test body carries on after it, so
        // later failures in the same test may just follow from this one.
        ASSERT_FALSE(port.empty()) << "vna-sim gave no pty path";
        serial_set_device(3, port.c_str());
    }
    void connect()
    {
        // run() hands back the status text the command ended with. The text and the state are
        // checked separately because a test needs both right before it sweeps.
        ASSERT_EQ(task.run(VNA_CMD_CONNECT), "Quesmar connected");
        ASSERT_EQ(vna_state, VNA_STATE_CONNECTED);
    }
    // Fills both forms of the grid, the MHz floats and the Hz values derived from them, so the two
    // can't disagree. Nothing is range-checked here. With 800.0f as the stop, the last entry of
    // the frequency table is expected to be exactly 800000000.
    void settings(float start_mhz, float stop_mhz, uint16_t points)
    {
        f_start = start_mhz;
        f_stop = stop_mhz;
        vna_f_start = vna_mhz_to_hz(f_start);
        vna_f_stop = vna_mhz_to_hz(f_stop);
        vna_points = points;
    }
    test::TempDir dir;
    DeviceTask task;
};

// The 30 bytes expected ahead of the read requests for one fixed grid, 1 to 800 MHz in 401 points.
// Only the byte at index 26 varies, with the argument. A test on another grid can't reuse this
// table.
std::vector<unsigned char> setup_frames(unsigned char setting)
{
    return {0x23, 0x00, 0x40, 0x42, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x10,    0xBC, 0x7A, 0x1E,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x20, 0x91, 0x01, 0x20, 0x40, setting, 0x20, 0x30, 0x00};
}

TEST_F(Sim, FramesOnTheWireForOneTo800MHz)
{
    SimProcess sim({"--dut", "load"});
    // The relay sits between the task and the simulator, so the task must be given tap.port().
    // With sim.port() the sweep would still work but nothing would be recorded.
    test::PtyTap tap(sim.port());
    use(tap.port());
    connect();
    EXPECT_EQ(tap.sent(), (std::vector<unsigned char>{0x0D}));
    // Both settings run over one connection. The second pass therefore also shows that the set-up
    // frames are sent again for each sweep and follow the current value of slow.
    for (unsigned char setting : {0x01, 0x04}) {
        slow = setting == 0x04;
        settings(1.0f, 800.0f, 401);
        // Drops what was recorded so far, so that the set-up frames of this sweep start at index
        // 0.
        tap.clear();
        ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
        const auto bytes = tap.sent();
        const auto frames = setup_frames(setting);
        // Guards the lines below: without at least 30 bytes the iterator range would run past the
        // end and the unsigned subtraction would wrap to a huge count.
        ASSERT_GT(bytes.size(), frames.size());
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(frames.size())), frames);
        // What follows the set-up must be whole three-byte requests. For example, 183 bytes in all
        // leave 153, which is 51 requests with no remainder. The count is only a lower bound, so
        // extra requests are accepted.
        const size_t reads = (bytes.size() - frames.size()) / 3;
        EXPECT_EQ((bytes.size() - frames.size()) % 3, 0u);
        EXPECT_GE(reads, 51u);
        for (size_t k = 0; k < reads; k++) {
            const size_t off = frames.size() + 3 * k;
            EXPECT_EQ(bytes[off], 0x18);
            EXPECT_EQ(bytes[off + 1], 0x30);
            EXPECT_EQ(bytes[off + 2], 0x08);
        }
        EXPECT_EQ(vna_acquired, 401);
        EXPECT_EQ(vna_data_valid, 1);
        EXPECT_EQ(vna_frequency[400], 800000000u);
    }
}

TEST_F(Sim, FrequencyTableOfOneToTwoMHzInSevenPoints)
{
    SimProcess sim({"--dut", "open"});
    use(sim.port());
    connect();
    settings(1.0f, 2.0f, 7);
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    // Each point is the exact fraction cut down to whole Hz: point 4 is 1666666.67 and becomes
    // 1666666. The step must not be cut first, since six steps of 166666 would end at 1999996
    // instead of 2000000.
    const uint64_t f[7] = {1000000, 1166666, 1333333, 1500000, 1666666, 1833333, 2000000};
    for (int i = 0; i < 7; i++) EXPECT_EQ(vna_frequency[i], f[i]);
    EXPECT_EQ(vna_acquired, 7);
}

struct HandshakeCase {
    const char* fault;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const HandshakeCase& c, std::ostream* os)
{
    *os << c.fault;
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so "late:600"
// becomes "late_600". Names must also be unique within a suite, so two faults must not differ in
// punctuation alone.
std::string fault_name(const char* fault)
{
    std::string n = fault;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

class SimHandshake : public Sim, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(SimHandshake, FaultyIdentificationIsRefused)
{
    // The fault goes on the command line because it has to be active for the very first connect.
    SimProcess sim({"--dut", "open", "--fault", GetParam().fault});
    use(sim.port());
    EXPECT_EQ(task.run(VNA_CMD_CONNECT), "Quesmar not responding");
    EXPECT_EQ(vna_state, VNA_STATE_ERROR);
    EXPECT_EQ(vna_com->open, 0);
    // The task answers the next command at once.
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Connect Quesmar first");
    // Cleared faults, connecting again at once: a late byte still on its way is not taken for
    // the answer, nor for the first bytes of a sweep.
    EXPECT_EQ(sim.command("fault none"), "ok");
    connect();
    settings(1.0f, 100.0f, 101);
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
}

INSTANTIATE_TEST_SUITE_P(Faults, SimHandshake,
                         ::testing::Values(HandshakeCase{"late:600"}, HandshakeCase{"wrong:49"}, HandshakeCase{"noid"}),
                         [](const ::testing::TestParamInfo<HandshakeCase>& i) { return fault_name(i.param.fault); });

TEST_F(Sim, NoDeviceNodeFailsAtOnceAndTheTaskGoesOn)
{
    // The name is not empty, so it passes the check in use(), but no such file is ever created in
    // the temporary directory and opening it has to fail.
    use(dir.file("ttyNONE"));
    EXPECT_EQ(task.run(VNA_CMD_CONNECT), "Quesmar not responding");
    EXPECT_EQ(vna_state, VNA_STATE_ERROR);
    EXPECT_EQ(task.run(VNA_CMD_DISCONNECT), "Not connected");
}

// Sweeps OPEN, SHORT, LOAD, ISOLATION, THRU through the simulator's error box.
void calibrate(DeviceTask& task)
{
    // The order must match the start of the simulator's --sequence list, which moves on with every
    // sweep. The final apply does no sweep and so uses up no entry.
    EXPECT_EQ(task.run(VNA_CMD_CAL_OPEN), "OPEN acquised");
    EXPECT_EQ(task.run(VNA_CMD_CAL_SHORT), "SHORT acquised");
    EXPECT_EQ(task.run(VNA_CMD_CAL_LOAD), "LOAD acquised");
    EXPECT_EQ(task.run(VNA_CMD_CAL_ISOL), "ISOLATION acquised");
    EXPECT_EQ(task.run(VNA_CMD_CAL_THRU), "THRU acquised");
    EXPECT_EQ(task.run(VNA_CMD_CAL_APPLY), "Calibration active");
}

// Returns the largest distance from the wanted value over the current vna_points, so one bad point
// is enough to fail a test. The arrays must come from a sweep with that same point count.
double worst(const float* re, const float* im, std::complex<double> want)
{
    double w = 0;
    for (int i = 0; i < vna_points; i++) w = std::max(w, std::abs(std::complex<double>(re[i], im[i]) - want));
    return w;
}

TEST_F(Sim, FiveStandardCalibrationCorrectsTheErrorBox)
{
    // Entries 1 to 5 feed calibrate() and entries 6 to 10 feed the five scans below, one each.
    // Adding or removing a scan shifts every standard after it.
    SimProcess sim({"--sequence", "open,short,load,isolation,thru,open,short,load,isolation,thru"});
    use(sim.port());
    connect();
    settings(1.0f, 800.0f, 401);
    calibrate(task);
    // The raw data are plainly off: the error box is real.
    double off = 0;
    for (int i = 0; i < 401; i++)
        off = std::max(off, std::abs(std::complex<double>(cal_open[i].re, cal_open[i].im) - 1.0));
    EXPECT_GT(off, 0.01);

    // Five times tighter than the 0.01 by which the raw data must be off, so a correction that
    // does nothing can't pass.
    const double tol = 2e-3;
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    // An ideal open reflects +1, a short -1 and a matched load 0. Isolation and thru are judged by
    // transmission instead, 0 and 1.
    EXPECT_LT(worst(vna_s11_re, vna_s11_im, 1.0), tol);
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    EXPECT_LT(worst(vna_s11_re, vna_s11_im, -1.0), tol);
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    EXPECT_LT(worst(vna_s11_re, vna_s11_im, 0.0), tol);
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    EXPECT_LT(worst(vna_s21_re, vna_s21_im, 0.0), tol);
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    EXPECT_LT(worst(vna_s21_re, vna_s21_im, 1.0), tol);
    // Uncorrected, the THRU is far from 1.
    EXPECT_GT(worst(vna_s21_raw_re, vna_s21_raw_im, 1.0), 0.01);
}

TEST_F(Sim, CalibratedResistorReadsItsReflection)
{
    SimProcess sim({"--sequence", "open,short,load,isolation,thru,resistor:100"});
    use(sim.port());
    connect();
    settings(1.0f, 10.0f, 51);
    calibrate(task);
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    // 100 ohm (plus 0.2 nH, negligible at 1 MHz) on 50 ohm: 1/3.
    EXPECT_NEAR(vna_s11_re[0], 1.0 / 3.0, 1e-3);
    // At 1 MHz 0.2 nH is about 0.0013 ohm, which moves the imaginary part by roughly 6e-6, far
    // inside the tolerance.
    EXPECT_NEAR(vna_s11_im[0], 0.0, 1e-3);
}

TEST_F(Sim, SavedCalibrationIsTheDocumentedFileAndRecallsExactly)
{
    SimProcess sim({"--sequence", "open,short,load,isolation,thru", "--noise", "1e-4"});
    use(sim.port());
    connect();
    settings(1.0f, 800.0f, 401);
    calibrate(task);
    // Copies are taken now because the live arrays are cleared before the recall.
    std::vector<VNA_COMPLEX> ed(cal_ed, cal_ed + 401), es(cal_es, cal_es + 401), er(cal_er, cal_er + 401);
    const std::string file = dir.file("sim.cal");
    // A path too long for the buffer would be cut short. The file would then not be found under
    // its full name, and the size check below would fail.
    snprintf(vna_cal_file, sizeof vna_cal_file, "%s", file.c_str());
    EXPECT_EQ(task.run(VNA_CMD_CAL_SAVE), "Calibration saved");
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 16072u);
    const unsigned char head[8] = {0x43, 0x41, 0x4E, 0x56, 0x02, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(head, head + 8, bytes.begin()));

    vna_clear_calibration();
    // A different grid is set on purpose: the recall has to bring back 401 points and the 800 MHz
    // stop, not just the error terms.
    settings(5.0f, 6.0f, 11);
    EXPECT_EQ(task.run(VNA_CMD_CAL_RECALL), "Calibration active");
    EXPECT_EQ(vna_state, VNA_STATE_CONNECTED);
    EXPECT_EQ(vna_points, 401);
    EXPECT_EQ(vna_f_stop, 800000000u);
    // Compared bit for bit, with no tolerance, so the file must hold the terms without any
    // rounding.
    EXPECT_EQ(std::memcmp(ed.data(), cal_ed, 401 * sizeof(VNA_COMPLEX)), 0);
    EXPECT_EQ(std::memcmp(es.data(), cal_es, 401 * sizeof(VNA_COMPLEX)), 0);
    EXPECT_EQ(std::memcmp(er.data(), cal_er, 401 * sizeof(VNA_COMPLEX)), 0);
}

TEST_F(Sim, AbortStopsAPacedSweep)
{
    // The slow line keeps the sweep running long enough for the second scan and the abort to
    // arrive in the middle of it.
    SimProcess sim({"--dut", "open", "--baud", "9600"});
    use(sim.port());
    connect();
    settings(1.0f, 800.0f, 401);
    // Posted rather than run, because run() would wait for the sweep to end.
    vna_post_command(VNA_CMD_SCAN);
    ASSERT_TRUE(test::eventually([] { return vna_acquired >= 8; }));
    vna_post_command(VNA_CMD_SCAN);
    // Read without waiting, so the refusal must already be in the status text when the post
    // returns.
    EXPECT_EQ(test::status_text(), "Command ignored: VNA busy");
    vna_post_command(VNA_CMD_ABORT);
    ASSERT_TRUE(test::eventually([] { return DeviceTask::idle(); }));
    EXPECT_EQ(test::status_text(), "Scan aborted");
    EXPECT_EQ(vna_state, VNA_STATE_CONNECTED);
    EXPECT_EQ(vna_data_valid, 0);
    EXPECT_LT(vna_acquired, 401);
}

// The simulator's line faults as one table: the fault, the sweep's status text, what becomes
// of the data (a complete sweep equal to a clean one, or refused: the last good sweep stays
// and vna_data_valid 0), and the connect after it, which must work at once.
enum class Data { Complete, Refused };

struct LineFault {
    const char* fault;
    const char* baud;  // "0": unpaced
    uint16_t points;
    const char* status;
    Data data;
};

void PrintTo(const LineFault& c, std::ostream* os)
{
    *os << c.fault << " at " << c.baud;
}

class SimLineFault : public Sim, public ::testing::WithParamInterface<LineFault> {};

TEST_P(SimLineFault, EndsWithItsStatusKeepsTheDataRightAndTheNextConnectWorks)
{
    const LineFault& c = GetParam();
    // A capacitor's reflection changes with frequency, so a record stored at the wrong point shows
    // up as a difference.
    SimProcess sim({"--dut", "capacitor:10p", "--baud", c.baud});
    use(sim.port());
    connect();
    settings(1.0f, 100.0f, c.points);
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    const std::vector<float> clean_re(vna_s11_re, vna_s11_re + c.points), clean_im(vna_s21_im, vna_s21_im + c.points);
    // Exact float comparison, which relies on the simulator repeating the same values from sweep
    // to sweep. It reads the live arrays at each call, so it can be used again after the
    // reconnect.
    auto same_as_clean = [&] {
        for (int i = 0; i < c.points; i++)
            if (vna_s11_re[i] != clean_re[size_t(i)] || vna_s21_im[i] != clean_im[size_t(i)]) return false;
        return true;
    };

    ASSERT_EQ(sim.command(std::string("fault ") + c.fault), "ok");
    vna_data_valid = 1;  // as the page leaves it when it asks for the sweep
    EXPECT_EQ(task.run(VNA_CMD_SCAN, 90000), c.status);
    EXPECT_EQ(vna_data_valid, c.data == Data::Complete ? 1 : 0);
    // Holds for both outcomes: a refused sweep must leave no partial data in these arrays.
    EXPECT_TRUE(same_as_clean());
    EXPECT_NE(vna_state, VNA_STATE_BUSY);

    // The next connect: the fault cleared, whatever the failed sweep left on the line is gone.
    ASSERT_EQ(sim.command("fault none"), "ok");
    // A prefix test: rfind from position 0 can match only at the start, so "close:16" is caught
    // whatever its number.
    if (std::string(c.fault).rfind("close", 0) == 0) {
        // The line hung up: the link is closed and the state 3, so a connect is taken at once.
        // (Not tried here: that analyzer is gone, and its pty number may already belong to
        // another test's line.)
        EXPECT_EQ(vna_state, VNA_STATE_ERROR);
        EXPECT_EQ(vna_com->open, 0);
        return;
    }
    // A refused sweep may leave the link up or down, and only a live link is disconnected first.
    if (vna_state == VNA_STATE_CONNECTED) {
        EXPECT_EQ(task.run(VNA_CMD_DISCONNECT), "Not connected");
    }
    EXPECT_EQ(task.run(VNA_CMD_CONNECT), "Quesmar connected");
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    EXPECT_TRUE(same_as_clean());
}

INSTANTIATE_TEST_SUITE_P(Faults, SimLineFault,
                         ::testing::Values(LineFault{"repeat:4", "0", 401, "Scan completed", Data::Complete},
                                           LineFault{"range:4", "0", 401, "Scan completed", Data::Complete},
                                           LineFault{"stop:100", "0", 401, "FIFO read error", Data::Refused},
                                           LineFault{"hold:510", "0", 101, "FIFO read error", Data::Refused},
                                           LineFault{"close:16", "0", 401, "FIFO read error", Data::Refused},
                                           LineFault{"drop:7", "0", 101, "Scan timeout", Data::Refused},
                                           LineFault{"junk:1", "0", 101, "FIFO read error", Data::Refused},
                                           LineFault{"junk:5", "0", 401, "FIFO read error", Data::Refused},
                                           LineFault{"junk:1", "115200", 101, "FIFO read error", Data::Refused},
                                           LineFault{"junk:5", "115200", 401, "FIFO read error", Data::Refused}),
                         [](const ::testing::TestParamInfo<LineFault>& i) {
                             // The junk faults appear both unpaced and at 115200, so the suffix
                             // keeps the names apart: junk_1 and junk_1_paced.
                             return fault_name(i.param.fault) + (std::string(i.param.baud) == "0" ? "" : "_paced");
                         });

// Garbage records are whole records of random bytes: the stream stays in step, and a record
// whose random point number falls in the grid is indistinguishable from a measurement.
TEST_F(Sim, GarbageRecordsEndTheSweepWithOneOfItsTexts)
{
    SimProcess sim({"--dut", "short", "--fault", "garbage:8"});
    use(sim.port());
    connect();
    settings(1.0f, 100.0f, 101);
    const std::string s = task.run(VNA_CMD_SCAN, 90000);
    // The bytes are random, so either ending is right. What is fixed is that the valid flag agrees
    // with the text.
    EXPECT_TRUE(s == "Scan completed" || s == "Scan timeout") << s;
    EXPECT_EQ(vna_data_valid, s == "Scan completed" ? 1 : 0);
    // No standard was swept, so applying must be refused. The answer also shows that the task
    // still takes commands after the garbage.
    EXPECT_EQ(task.run(VNA_CMD_CAL_APPLY, 5000), "Incomplete calibration");
}

TEST_F(Sim, RepeatedAndOutOfRangeRecordsKeepTheValuesOfACleanSweep)
{
    SimProcess sim({"--dut", "capacitor:10p"});
    use(sim.port());
    connect();
    settings(1.0f, 100.0f, 101);
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    std::vector<float> clean(vna_s11_raw_re, vna_s11_raw_re + 101);
    EXPECT_EQ(sim.command("fault repeat:3,range:5"), "ok");
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    // A repeated record must not count twice and an out-of-range one must not count at all, so the
    // total stays at 101.
    EXPECT_EQ(vna_acquired, 101);
    for (int i = 0; i < 101; i++) EXPECT_EQ(vna_s11_raw_re[i], clean[static_cast<size_t>(i)]) << i;
}

}  // namespace

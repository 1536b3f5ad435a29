// The device task against a scripted analyzer on a real pty: mailbox rules, handshake,
// frames, record streams, time-outs, abort, and the calibration commands.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>

#include "instrument/fake_analyzer.h"
#include "instrument/test_support.h"
#include "instrument/vna_quesmar.h"
#include "runtime/tasks.h"

namespace {

using test::DeviceTask;
using test::FakeAnalyzer;

// Runs the device task against a fake analyzer on a pty: device 3 is mapped to the fake's port,
// the test gives commands and reads the globals the task leaves. Members are destroyed in reverse
// order, so task goes before the analyzer it talks to. They are public because some test lambdas
// reach them through a Link&, which protected access would not allow from a derived test class.
class Link : public ::testing::Test {
public:
    void SetUp() override
    {
        test::reset_instrument();
        serial_set_device(3, fa.port().c_str());
    }
    void TearDown() override { serial_set_device(3, nullptr); }
    void connect()
    {
        // Works only from a state other than CONNECTED, since a connect on a working link leaves
        // the old status text in place. A failure here ends this helper, not the calling test.
        ASSERT_EQ(task.run(VNA_CMD_CONNECT), "Quesmar connected");
        ASSERT_EQ(vna_state, VNA_STATE_CONNECTED);
    }
    FakeAnalyzer fa;
    test::TempDir dir;
    DeviceTask task;
};

std::vector<unsigned char> setup_frames(unsigned char setting)
{
    // In order: start 1000000 Hz (0x0F4240) and step 1997500 Hz (0x1E7ABC) as 64-bit little-endian
    // values, then 401 points (0x0191), the setting byte, and the frame on which the fake restarts
    // its record count. The step is (800000000 - 1000000) / 400, as 401 points have 400 gaps.
    return {0x23, 0x00, 0x40, 0x42, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x10,    0xBC, 0x7A, 0x1E,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x20, 0x91, 0x01, 0x20, 0x40, setting, 0x20, 0x30, 0x00};
}

TEST_F(Link, CommandsNeedingTheAnalyzerAreRefusedWhenDisconnected)
{
    // The bare 42 gets the same refusal as the named commands, and the state stays DISCONNECTED
    // instead of turning to ERROR.
    for (int c : {VNA_CMD_SCAN, VNA_CMD_CAL_OPEN, VNA_CMD_CAL_APPLY, 42}) {
        EXPECT_EQ(task.run(c), "Connect Quesmar first") << c;
        EXPECT_EQ(vna_state, VNA_STATE_DISCONNECTED);
    }
}

TEST_F(Link, ConnectAcceptsOnlyTheAnswer2)
{
    connect();
    EXPECT_TRUE(vna_com->open != 0);
    // Connecting again while connected does nothing at all.
    vna_set_status("marker");
    EXPECT_EQ(task.run(VNA_CMD_CONNECT), "marker");
    EXPECT_EQ(vna_state, VNA_STATE_CONNECTED);

    EXPECT_EQ(task.run(VNA_CMD_DISCONNECT), "Not connected");
    EXPECT_EQ(vna_state, VNA_STATE_DISCONNECTED);
    EXPECT_EQ(vna_com->open, 0);

    fa.id_answer = 0x31;
    EXPECT_EQ(task.run(VNA_CMD_CONNECT), "Quesmar not responding");
    EXPECT_EQ(vna_state, VNA_STATE_ERROR);
    EXPECT_EQ(vna_com->open, 0);
}

TEST_F(Link, SilentAnalyzerTimesOutAndTheTaskStaysResponsive)
{
    fa.id_answer = -1;
    const auto t0 = test::Clock::now();
    vna_post_command(VNA_CMD_CONNECT);
    // While the handshake waits for its answer.
    EXPECT_TRUE(
        test::eventually([] { return vna_state == VNA_STATE_BUSY && test::status_text() == "Opening port..."; }));
    EXPECT_TRUE(test::eventually(test::DeviceTask::idle));
    EXPECT_EQ(test::status_text(), "Quesmar not responding");
    // Only a lower bound is checked: a loaded machine may add delay, but giving up before 500 ms
    // would be too early.
    EXPECT_GE(test::Clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(vna_state, VNA_STATE_ERROR);
    EXPECT_EQ(vna_com->open, 0);
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Connect Quesmar first");
    fa.id_answer = 0x32;
    connect();
}

TEST_F(Link, LateAnswerFailsAndIsFlushedByTheNextAttempt)
{
    // The right answer leaves the fake about 100 ms after the task has given up its wait of some
    // 500 ms. Were it kept, it would be the first input of the next attempt.
    fa.id_delay_ms = 600;
    EXPECT_EQ(task.run(VNA_CMD_CONNECT), "Quesmar not responding");
    EXPECT_EQ(vna_state, VNA_STATE_ERROR);
    fa.id_delay_ms = 0;
    connect();
}

TEST_F(Link, MissingDeviceNodeFailsAtOnce)
{
    serial_set_device(3, dir.file("no-such-tty").c_str());
    EXPECT_EQ(task.run(VNA_CMD_CONNECT), "Quesmar not responding");
    EXPECT_EQ(vna_state, VNA_STATE_ERROR);
    EXPECT_EQ(task.run(VNA_CMD_DISCONNECT), "Not connected");
    serial_set_device(3, fa.port().c_str());
    connect();
}

TEST_F(Link, SweepSetUpSendsTheDocumentedFrames)
{
    for (char s : {char(0), char(1)}) {
        connect();
        slow = s;
        vna_f_start = vna_mhz_to_hz(1.0f);
        vna_f_stop = vna_mhz_to_hz(800.0f);
        vna_points = 401;
        // received() goes back to the fake's construction, so the identification byte and the
        // frames of an earlier pass are skipped by offset.
        const size_t before = fa.received().size();
        ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
        const auto bytes = fa.received();
        const auto frames = setup_frames(s ? 0x04 : 0x01);
        ASSERT_GE(bytes.size(), before + frames.size());
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + static_cast<long>(before),
                                             bytes.begin() + static_cast<long>(before + frames.size())),
                  frames);
        // Then nothing but FIFO reads of 8 records: 51 of them for 401 points in order.
        const size_t rest = bytes.size() - before - frames.size();
        // Reads bring 8 records each: 50 reads stop at 400, one short, so 401 points take 51 reads
        // of 3 request bytes, 153 in all.
        EXPECT_EQ(rest, 51u * 3);
        for (size_t off = before + frames.size(); off + 3 <= bytes.size(); off += 3) {
            EXPECT_EQ(bytes[off], 0x18);
            EXPECT_EQ(bytes[off + 1], 0x30);
            EXPECT_EQ(bytes[off + 2], 0x08);
        }
        task.run(VNA_CMD_DISCONNECT);
    }
}

TEST_F(Link, InOrderSweepFillsEveryPoint)
{
    connect();
    vna_f_start = 1000000;
    vna_f_stop = 2000000;
    vna_points = 7;
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    EXPECT_EQ(vna_state, VNA_STATE_CONNECTED);
    EXPECT_EQ(vna_acquired, 7);
    EXPECT_EQ(vna_data_valid, 1);
    EXPECT_GE(MD777, 0);
    // Each frequency is worked out from the start and truncated once: point 2 is 1000000 + 2 *
    // 1000000 / 6 = 1333333. Adding up a truncated step of 166666 would give 1333332 there and
    // miss the stop by 4 Hz.
    const uint64_t f[7] = {1000000, 1166666, 1333333, 1500000, 1666666, 1833333, 2000000};
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(vna_frequency[i], f[i]);
        const VNA_COMPLEX s11 = test::expected_s11(test::default_waves(i, 0));
        const VNA_COMPLEX s21 = test::expected_s21(test::default_waves(i, 0));
        EXPECT_EQ(vna_s11_raw_re[i], s11.re);
        EXPECT_EQ(vna_s11_raw_im[i], s11.im);
        EXPECT_EQ(vna_s21_raw_re[i], s21.re);
        EXPECT_EQ(vna_s21_raw_im[i], s21.im);
        // No calibration: corrected equals raw, bit for bit.
        EXPECT_EQ(std::memcmp(&vna_s11_re[i], &vna_s11_raw_re[i], 4), 0);
        EXPECT_EQ(std::memcmp(&vna_s21_im[i], &vna_s21_raw_im[i], 4), 0);
    }
}

TEST_F(Link, RepeatedPointsOverwriteAndOutOfRangeRecordsAreIgnored)
{
    // Stream: 0 0 1 2000 1 2 65535 2 3 ... every point twice with an intruder between;
    // the second copy carries other values, which must win.
    fa.set_index_of([](int seq, int points) {
        // Records 0 to 8 carry points 0, 0, 65535, 1, 1, 2000, 2, 2, 65535: k is the point, r
        // tells the copies apart, and every third record is the intruder.
        const int k = seq / 3, r = seq % 3;
        if (r == 2) return seq % 2 ? 2000 : 65535;
        return k % points;
    });
    fa.set_waves([](int i, int seq) {
        test::Waves w = test::default_waves(i, seq);
        if (seq % 3 == 1) w.s11_im = -9000;  // the later copy
        // A forward wave of 1 makes the intruder's ratios exactly 77, a value to look for
        // afterwards.
        if (i >= 2000) w = test::Waves{1, 0, 77, 77, 77, 77};
        if (i == 4) w.fwd_re = w.fwd_im = 0;  // no forward wave
        return w;
    });
    connect();
    vna_points = 11;
    vna_f_start = 1000000;
    vna_f_stop = 11000000;
    // Point 10 is carried by records 30 and 31, both in the fourth read of 8 (24 to 31). The
    // second copy has to win there too, so the task must use the whole answer and not stop at the
    // record that completes the sweep.
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    EXPECT_EQ(vna_acquired, 11);
    for (int i = 0; i < 11; i++) {
        test::Waves w = test::default_waves(i, 1);
        w.s11_im = -9000;
        if (i == 4) w.fwd_re = w.fwd_im = 0;
        EXPECT_EQ(vna_s11_raw_im[i], test::expected_s11(w).im) << i;
    }
    // A point without a forward wave still counts as acquired and is stored as 0 rather than as a
    // quotient by zero.
    EXPECT_EQ(vna_s11_raw_re[4], 0.0f);
    EXPECT_EQ(vna_s21_raw_re[4], 0.0f);
    EXPECT_EQ(vna_s21_raw_im[4], 0.0f);
    // Index 2000 fits the arrays but lies beyond the 11 points asked for, so the limit is the
    // sweep's count and not the array size.
    EXPECT_NE(vna_s11_raw_re[2000], 77.0f);
}

TEST_F(Link, InvalidSettingsSendNothing)
{
    connect();
    const size_t before = fa.received().size();
    vna_points = 1;
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Invalid number of points");
    vna_points = 2002;
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Invalid number of points");
    vna_points = 401;
    // Equal frequencies leave no span to sweep and are refused. The explicit load() is needed
    // because one atomic cannot be assigned from another.
    vna_f_stop = vna_f_start.load();
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Invalid frequencies");
    EXPECT_EQ(fa.received().size(), before);
    EXPECT_EQ(vna_state, VNA_STATE_CONNECTED);
}

TEST_F(Link, FifoAnswerInPiecesWithinTheDeadlineSucceeds)
{
    connect();
    fa.pieces = 4;
    // Eight records are 256 bytes, sent as four pieces of 64 with three pauses: 150 ms in all, so
    // a short read is not yet a failure.
    fa.piece_pause_ms = 50;
    vna_points = 8;
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
}

TEST_F(Link, FifoAnswerCompletingAfterTheDeadlineFails)
{
    connect();
    // 255 of the 256 bytes arrive at once and the last one 510 ms later, so a nearly complete
    // answer does not count. The state stays CONNECTED: this failure does not end the connection.
    fa.last_byte_delay_ms = 510;
    vna_points = 8;
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "FIFO read error");
    EXPECT_EQ(vna_data_valid, 0);
    EXPECT_EQ(vna_state, VNA_STATE_CONNECTED);
}

TEST_F(Link, AnalyzerThatStopsDeliveringGivesFifoReadError)
{
    connect();
    // The fake checks the limit before each answer: 13 reads bring 104 records, and the fourteenth
    // gets none.
    fa.stop_after = 100;
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "FIFO read error");
    EXPECT_LT(vna_acquired, 401);
    EXPECT_EQ(vna_data_valid, 0);
    // Still responsive, and the next sweep works again.
    fa.stop_after = -1;
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
}

TEST_F(Link, PostsDuringASweepAreRefusedAndAbortStopsIt)
{
    connect();
    fa.fifo_delay_ms = 20;
    vna_post_command(VNA_CMD_SCAN);
    ASSERT_TRUE(test::eventually([] { return vna_acquired > 0; }));
    EXPECT_EQ(vna_state, VNA_STATE_BUSY);
    EXPECT_EQ(test::status_text(), "Scanning...");
    vna_post_command(VNA_CMD_CAL_OPEN);
    EXPECT_EQ(test::status_text(), "Command ignored: VNA busy");
    EXPECT_EQ(vna_command, 0);
    vna_post_command(VNA_CMD_ABORT);
    ASSERT_TRUE(test::eventually([] { return test::status_text() == "Scan aborted" && test::DeviceTask::idle(); }));
    EXPECT_EQ(vna_state, VNA_STATE_CONNECTED);
    EXPECT_EQ(vna_data_valid, 0);
    // An abort given while idle is forgotten by the next sweep.
    fa.fifo_delay_ms = 0;
    vna_post_command(VNA_CMD_ABORT);
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
}

TEST_F(Link, CalibrationCommandsFollowTheirRules)
{
    connect();
    vna_points = 21;
    EXPECT_EQ(task.run(VNA_CMD_CAL_OPEN), "OPEN acquised");
    EXPECT_EQ(task.run(VNA_CMD_CAL_SHORT), "SHORT acquised");
    EXPECT_EQ(task.run(VNA_CMD_CAL_LOAD), "LOAD acquised");
    EXPECT_EQ(task.run(VNA_CMD_CAL_ISOL), "ISOLATION acquised");
    EXPECT_EQ(task.run(VNA_CMD_CAL_APPLY), "Incomplete calibration");
    EXPECT_EQ(vna_cal_valid, 0);
    EXPECT_EQ(task.run(VNA_CMD_CAL_THRU), "THRU acquised");
    EXPECT_EQ(have_open + have_short + have_load + have_isol + have_thru, 5);
    // The raw arrays hold the latest sweep, the THRU one, but the fake returns the same waves in
    // each sweep here, so they serve for the earlier standards as well. ISOL keeps S21 and LOAD
    // keeps S11.
    EXPECT_EQ(cal_isol[3].re, vna_s21_raw_re[3]);
    EXPECT_EQ(cal_load[3].im, vna_s11_raw_im[3]);
    EXPECT_EQ(task.run(VNA_CMD_CAL_APPLY), "Calibration active");
    EXPECT_EQ(vna_cal_valid, 1);

    // A new OPEN forgets everything before its sweep starts.
    fa.fifo_delay_ms = 200;
    // Posted without waiting, with 200 ms before the first answer, to catch the state between
    // clearing the old standards and the end of the sweep.
    vna_post_command(VNA_CMD_CAL_OPEN);
    ASSERT_TRUE(test::eventually([] { return test::status_text() == "Acquisition OPEN..."; }));
    EXPECT_EQ(vna_state, VNA_STATE_BUSY);
    EXPECT_EQ(vna_cal_valid, 0);
    EXPECT_EQ(have_open + have_short + have_load + have_isol + have_thru, 0);
    ASSERT_TRUE(test::eventually([] { return test::DeviceTask::idle(); }));
    EXPECT_EQ(test::status_text(), "OPEN acquised");
    EXPECT_EQ(have_open, 1);
}

TEST_F(Link, FailedAcquisitionKeepsTheStandard)
{
    connect();
    vna_points = 21;
    EXPECT_EQ(task.run(VNA_CMD_CAL_OPEN), "OPEN acquised");
    EXPECT_EQ(task.run(VNA_CMD_CAL_SHORT), "SHORT acquised");
    const VNA_COMPLEX kept = cal_short[5];
    // The first read brings points 0 to 7 and the second stays unanswered, so this sweep of 21
    // ends after data for point 5 has come in.
    fa.stop_after = 8;
    EXPECT_EQ(task.run(VNA_CMD_CAL_SHORT), "FIFO read error");
    EXPECT_EQ(have_short, 1);
    EXPECT_EQ(cal_short[5].re, kept.re);
}

TEST_F(Link, SaveAndRecallLeaveTheirStates)
{
    const std::string file = dir.file("t.cal");
    snprintf(vna_cal_file, sizeof vna_cal_file, "%s", file.c_str());
    // Nothing to save yet; the state follows the link.
    EXPECT_EQ(task.run(VNA_CMD_CAL_SAVE), "No calibration to save");
    EXPECT_EQ(vna_state, VNA_STATE_DISCONNECTED);

    connect();
    vna_points = 21;
    // Relies on the calibration command numbers being consecutive, with APPLY right after the five
    // standards.
    for (int c = VNA_CMD_CAL_OPEN; c <= VNA_CMD_CAL_APPLY; c++) task.run(c);
    ASSERT_EQ(vna_cal_valid, 1);
    EXPECT_EQ(task.run(VNA_CMD_CAL_SAVE), "Calibration saved");
    EXPECT_EQ(vna_state, VNA_STATE_CONNECTED);
    EXPECT_EQ(task.run(VNA_CMD_CAL_RECALL), "Calibration active");
    EXPECT_EQ(vna_state, VNA_STATE_CONNECTED);

    // A missing file while connected: state 3; the next connect opens the link anew.
    snprintf(vna_cal_file, sizeof vna_cal_file, "%s", dir.file("missing.cal").c_str());
    EXPECT_EQ(task.run(VNA_CMD_CAL_RECALL), "Calibration file not found");
    EXPECT_EQ(vna_state, VNA_STATE_ERROR);
    // A failed recall costs the connection but not the calibration: the state goes to ERROR while
    // the error terms stay in use.
    EXPECT_EQ(vna_cal_valid, 1);
    connect();

    // A file of another version: refused, state 3, the calibration in use stays active.
    {
        std::ofstream bad(dir.file("v1.cal"), std::ios::binary);
        const char head[32] = {0x43, 0x41, 0x4E, 0x56, 0x01};
        bad.write(head, sizeof head);
    }
    const VNA_COMPLEX ed = cal_ed[3];
    snprintf(vna_cal_file, sizeof vna_cal_file, "%s", dir.file("v1.cal").c_str());
    EXPECT_EQ(task.run(VNA_CMD_CAL_RECALL), "Invalid calibration file");
    EXPECT_EQ(vna_state, VNA_STATE_ERROR);
    EXPECT_EQ(vna_cal_valid, 1);
    EXPECT_EQ(cal_ed[3].re, ed.re);
    connect();

    task.run(VNA_CMD_DISCONNECT);
    snprintf(vna_cal_file, sizeof vna_cal_file, "%s", file.c_str());
    EXPECT_EQ(task.run(VNA_CMD_CAL_SAVE), "Calibration saved");
    EXPECT_EQ(vna_state, VNA_STATE_DISCONNECTED);
    vna_clear_calibration();
    EXPECT_EQ(task.run(VNA_CMD_CAL_RECALL), "Calibration active");
    EXPECT_EQ(vna_state, VNA_STATE_DISCONNECTED);
    EXPECT_EQ(vna_cal_valid, 1);
}

TEST_F(Link, CalibratedSweepAppliesTheErrorTerms)
{
    connect();
    vna_points = 9;
    for (int c = VNA_CMD_CAL_OPEN; c <= VNA_CMD_CAL_THRU; c++) task.run(c);
    // Give the standards distinct values so the model is not degenerate.
    for (int i = 0; i < 9; i++) {
        cal_open[i] = cx(0.9f, 0.1f);
        cal_short[i] = cx(-0.8f, -0.05f);
        cal_load[i] = cx(0.02f, 0.01f);
        cal_isol[i] = cx(0.001f, 0.0f);
        cal_thru[i] = cx(0.7f, 0.3f);
    }
    EXPECT_EQ(task.run(VNA_CMD_CAL_APPLY), "Calibration active");
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    for (int i = 0; i < 9; i++) {
        const VNA_COMPLEX m = cx(vna_s11_raw_re[i], vna_s11_raw_im[i]);
        // S11 is corrected as d / (d * es + er) with d = raw - ed, so a reading equal to ed gives
        // 0. S21 is (raw - isol) / (thru - isol), which gives 1 for a reading equal to the
        // through. Exact equality can be expected only while the order of operations here matches
        // the one in the sweep.
        const VNA_COMPLEX d = cx_sub(m, cal_ed[i]);
        const VNA_COMPLEX g = cx_div(d, cx_add(cx_mul(d, cal_es[i]), cal_er[i]));
        EXPECT_EQ(vna_s11_re[i], g.re);
        EXPECT_EQ(vna_s11_im[i], g.im);
        const VNA_COMPLEX t =
            cx_div(cx_sub(cx(vna_s21_raw_re[i], vna_s21_raw_im[i]), cal_isol[i]), cx_sub(cal_thru[i], cal_isol[i]));
        EXPECT_EQ(vna_s21_re[i], t.re);
        EXPECT_EQ(vna_s21_im[i], t.im);
    }
}

// Writes a calibration file of n points whose header is good; bytes are the standards.
void write_cal(const std::string& path, uint16_t n, const std::vector<float>& values)
{
    // Bytes not listed are zero. The values follow the header as they stand, so a file is complete
    // with 10 * n floats: five standards of n complex numbers.
    unsigned char h[32] = {0x43, 0x41, 0x4E, 0x56, 0x02};
    put_u64(h + 8, 1000000);
    put_u64(h + 16, 2000000);
    put_u16(h + 24, n);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(h), sizeof h);
    f.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
}

// Every way a connection can end in state 3, and the connect after it, which must connect at
// once (never "Port open error" first), and a sweep on the new connection.
TEST_F(Link, EveryFailureThatEndsAConnectionIsFollowedByAConnectAtOnce)
{
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    // 30 floats make 3 points, 6 floats to a standard. Index 17 is 2 * 6 + 5, the imaginary part
    // of the last load value; index 4 is the real part of the last open value. short.cal keeps 9
    // of the 30, and bad.cal has a point count of 1.
    std::vector<float> good(5 * 2 * 3, 0.5f), with_nan = good, with_inf = good;
    with_nan[17] = nan;
    with_inf[4] = -inf;
    write_cal(dir.file("short.cal"), 3, std::vector<float>(good.begin(), good.begin() + 9));
    write_cal(dir.file("nan.cal"), 3, with_nan);
    write_cal(dir.file("inf.cal"), 3, with_inf);
    write_cal(dir.file("bad.cal"), 1, good);
    // Declared outside the table and the loop, because the last row creates it and the connect and
    // sweep after it still need it.
    std::unique_ptr<FakeAnalyzer> spare;

    struct Case {
        const char* what;
        bool connected_before;               // the failure happens on a working connection
        std::function<void(Link&)> arrange;  // makes the next command fail
        int command;
        const char* status;
        std::function<void(Link&)> restore;  // what the operator fixes before connecting again
    };
    auto recall = [this](const char* name) {
        // The inner function runs long after recall has returned, so it holds name by value; the
        // pointer refers to a string literal and stays valid.
        return [this, name](Link&) { snprintf(vna_cal_file, sizeof vna_cal_file, "%s", dir.file(name).c_str()); };
    };
    auto nothing = [](Link&) {};
    // Each row starts disconnected, since the pass before it ends with a disconnect. The hang-up
    // comes last because the fake's line does not come back.
    const Case cases[] = {
        {"wrong identification", false, [](Link& t) { t.fa.id_answer = 0x31; }, VNA_CMD_CONNECT,
         "Quesmar not responding", [](Link& t) { t.fa.id_answer = 0x32; }},
        {"silent analyzer", false, [](Link& t) { t.fa.id_answer = -1; }, VNA_CMD_CONNECT, "Quesmar not responding",
         [](Link& t) { t.fa.id_answer = 0x32; }},
        {"late identification", false, [](Link& t) { t.fa.id_delay_ms = 600; }, VNA_CMD_CONNECT,
         "Quesmar not responding", [](Link& t) { t.fa.id_delay_ms = 0; }},
        {"no device node", false, [this](Link&) { serial_set_device(3, dir.file("ttyNONE").c_str()); }, VNA_CMD_CONNECT,
         "Quesmar not responding", [this](Link&) { serial_set_device(3, fa.port().c_str()); }},
        {"recall of a missing file", true, recall("missing.cal"), VNA_CMD_CAL_RECALL, "Calibration file not found",
         nothing},
        {"recall of a bad header", true, recall("bad.cal"), VNA_CMD_CAL_RECALL, "Invalid calibration file", nothing},
        {"recall of a short file", true, recall("short.cal"), VNA_CMD_CAL_RECALL, "Incomplete calibration file",
         nothing},
        {"recall of NaN values", true, recall("nan.cal"), VNA_CMD_CAL_RECALL, "Invalid calibration file", nothing},
        {"recall of infinite values", true, recall("inf.cal"), VNA_CMD_CAL_RECALL, "Invalid calibration file", nothing},
        {"line hung up in a sweep", true, [](Link& t) { t.fa.hang_up(); }, VNA_CMD_SCAN, "FIFO read error",
         [&spare](Link&) {
             spare = std::make_unique<FakeAnalyzer>();
             serial_set_device(3, spare->port().c_str());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.connected_before) connect();
        c.arrange(*this);
        EXPECT_EQ(task.run(c.command), c.status);
        EXPECT_EQ(vna_state, VNA_STATE_ERROR);
        c.restore(*this);
        // One attempt only: leftovers of the failed connection, such as a port still open or a
        // late byte, must not spoil it.
        EXPECT_EQ(task.run(VNA_CMD_CONNECT), "Quesmar connected");
        EXPECT_EQ(vna_state, VNA_STATE_CONNECTED);
        vna_points = 11;
        vna_f_start = 1000000;
        vna_f_stop = 2000000;
        EXPECT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
        EXPECT_EQ(task.run(VNA_CMD_DISCONNECT), "Not connected");
    }
}

// A stream that went out of step by inserted bytes never completes: the sweep ends with
// "FIFO read error" and publishes nothing; a clean sweep follows on the same connection.
TEST_F(Link, InsertedBytesNeverCompleteASweep)
{
    connect();
    vna_points = 101;
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    const std::vector<float> clean(vna_s11_re, vna_s11_re + 101);
    // Answer numbers restart at each sweep set-up. 101 points take 13 reads, 0 to 12, so 12 is the
    // last. A byte in front of an answer or behind an earlier one shifts the records that follow
    // by one; behind the last answer all records are right and just one byte is left over, which
    // still has to fail the sweep.
    struct Case {
        const char* what;
        int before, after;  // FIFO read numbers with a byte in front of / behind their answer
    } cases[] = {
        {"in front of the first answer", 0, -1},
        {"in front of a middle answer", 6, -1},
        {"behind a middle answer", -1, 6},
        {"behind the last answer", -1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fa.junk_before_read = c.before;
        fa.junk_after_read = c.after;
        vna_data_valid = 1;  // as the page leaves it before asking for a sweep
        EXPECT_EQ(task.run(VNA_CMD_SCAN), "FIFO read error");
        EXPECT_EQ(vna_data_valid, 0);
        EXPECT_EQ(vna_state, VNA_STATE_CONNECTED);
        for (int i = 0; i < 101; i++) ASSERT_EQ(vna_s11_re[i], clean[static_cast<size_t>(i)]) << i;
        fa.junk_before_read = -1;
        fa.junk_after_read = -1;
        // Same connection, so whatever the broken stream left in the input has to be dropped
        // before the new records are read.
        EXPECT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
        EXPECT_EQ(vna_data_valid, 1);
        for (int i = 0; i < 101; i++) ASSERT_EQ(vna_s11_re[i], clean[static_cast<size_t>(i)]) << i;
    }
}

// A byte that arrived unasked while the task was idle is dropped before the sweep set-up.
TEST_F(Link, StaleInputBeforeASweepIsDropped)
{
    connect();
    vna_points = 101;
    ASSERT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    const std::vector<float> clean(vna_s21_im, vna_s21_im + 101);
    fa.send_unasked(0x32);
    fa.send_unasked(0x07);
    // Waits for the input to show up, otherwise the sweep might begin before the bytes and nothing
    // stale would be there to drop.
    ASSERT_TRUE(test::eventually([] { return vna_rx_waiting() == 1; }));
    EXPECT_EQ(task.run(VNA_CMD_SCAN), "Scan completed");
    for (int i = 0; i < 101; i++) ASSERT_EQ(vna_s21_im[i], clean[static_cast<size_t>(i)]) << i;
}

// Without a task taking the mailbox, a second post meets the first one still waiting.
TEST(LinkMailbox, SecondPostBeforeTheTaskTakesTheFirstIsRefused)
{
    test::reset_instrument();
    vna_post_command(VNA_CMD_CONNECT);
    EXPECT_EQ(vna_command, VNA_CMD_CONNECT);
    vna_post_command(VNA_CMD_SCAN);
    EXPECT_EQ(test::status_text(), "Command ignored: VNA busy");
    EXPECT_EQ(vna_command, VNA_CMD_CONNECT);
    // An abort never uses the mailbox.
    vna_post_command(VNA_CMD_ABORT);
    EXPECT_EQ(vna_abort, 1);
    EXPECT_EQ(vna_command, VNA_CMD_CONNECT);
    vna_command = 0;
    // An empty mailbox is not enough: a busy state refuses the post as well. Both values are set
    // by hand, as no task runs in this test.
    vna_state = VNA_STATE_BUSY;
    vna_post_command(VNA_CMD_SCAN);
    EXPECT_EQ(vna_command, 0);
    vna_state = VNA_STATE_DISCONNECTED;
}

// Command 13 ends the task: this test runs its own task instead of the fixture's.
TEST(LinkExit, ExitClosesTheLinkAndLeavesTheMailboxFull)
{
    test::reset_instrument();
    FakeAnalyzer fa;
    serial_set_device(3, fa.port().c_str());
    std::thread t(vna_task, nullptr);
    vna_post_command(VNA_CMD_CONNECT);
    ASSERT_TRUE(test::eventually([] { return vna_state == VNA_STATE_CONNECTED; }));
    // The state may turn to CONNECTED before the command is finished, and a post in between could
    // be refused as busy.
    ASSERT_TRUE(test::eventually(test::DeviceTask::idle));
    vna_post_command(VNA_CMD_EXIT);
    t.join();
    EXPECT_EQ(test::status_text(), "Not connected");
    EXPECT_EQ(vna_com->open, 0);
    EXPECT_EQ(vna_state, VNA_STATE_DISCONNECTED);
    vna_post_command(VNA_CMD_SCAN);
    // The post is accepted, so EXIT was taken out of the mailbox, but with the task gone nobody
    // takes SCAN and the next post is refused.
    EXPECT_EQ(vna_command, VNA_CMD_SCAN);
    vna_post_command(VNA_CMD_CONNECT);
    EXPECT_EQ(test::status_text(), "Command ignored: VNA busy");
    EXPECT_EQ(vna_command, VNA_CMD_SCAN);
    vna_command = 0;
    serial_set_device(3, nullptr);
}

// The application starts the task as a hidden thread with the runtime's small stack.
TEST(LinkHidden, TaskRunsOnAHiddenThreadOfTheRuntime)
{
    test::reset_instrument();
    FakeAnalyzer fa;
    test::TempDir dir;
    serial_set_device(3, fa.port().c_str());
    const unsigned long id = exec_task_hidden(vna_task, 0, 0);
    ASSERT_NE(id, 0u);
    auto run = [](int c) {
        EXPECT_TRUE(test::eventually(test::DeviceTask::idle));
        const unsigned before = vna_commands_done;
        vna_post_command(c);
        // The count of finished commands has to move, so being idle before the task picked up this
        // command does not end the wait.
        EXPECT_TRUE(test::eventually([&] { return vna_commands_done != before && test::DeviceTask::idle(); }));
        return test::status_text();
    };
    EXPECT_EQ(run(VNA_CMD_CONNECT), "Quesmar connected");
    vna_points = 2001;
    for (int c = VNA_CMD_CAL_OPEN; c <= VNA_CMD_CAL_THRU; c++) run(c);
    EXPECT_EQ(run(VNA_CMD_SCAN), "Scan completed");
    EXPECT_EQ(vna_acquired, 2001);
    snprintf(vna_cal_file, sizeof vna_cal_file, "%s", dir.file("h.cal").c_str());
    // The fake reports the same waves for every standard; the short gets values of its own before
    // the error terms are computed.
    for (int i = 0; i < 2001; i++) cal_short[i] = cx(-1.0f, 0.0f);
    EXPECT_EQ(run(VNA_CMD_CAL_APPLY), "Calibration active");
    EXPECT_EQ(run(VNA_CMD_CAL_SAVE), "Calibration saved");
    EXPECT_EQ(run(VNA_CMD_CAL_RECALL), "Calibration active");
    vna_post_command(VNA_CMD_EXIT);
    // Waits until the task has closed the link, before its thread is removed and the port mapping
    // is withdrawn.
    EXPECT_TRUE(test::eventually([] { return vna_com->open == 0; }));
    remove_task_hidden(id);
    serial_set_device(3, nullptr);
}

}  // namespace

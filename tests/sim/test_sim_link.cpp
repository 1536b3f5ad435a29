// The simulator as the host sees it: through a real pseudo-terminal, with our own host code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/sim_devices.h"
#include "sim/sim_error_box.h"
#include "sim/vna_sim.h"
#include "tests/sim/sim_test_host.h"

using cplx = std::complex<double>;

namespace {

constexpr std::uint64_t start_hz = 1000000;
// Point i lies at start_hz + i * step_hz, so the last one is 1000000 + 400 * 1997500 = 800000000
// Hz.
constexpr std::uint64_t step_hz = 1997500;  // 1..800 MHz in 401 points

// Rounding the waves to 32-bit counts of ~1e8 leaves far less than this.
constexpr double exact = 1e-6;

// Gives each test a simulator served on its own thread and a host on the other end of its pty.
// Because the two run side by side, a test must get an answer, usually from identify(), before it
// looks at registers or counters. Tests that run several simulators call TearDown() themselves
// after each and set sim back to -1 at the end, since the framework calls it once more.
class SimLink : public ::testing::Test {
protected:
    int sim = -1;
    sim_test_host host;

    void start(const char* devices = "open", const char* faults = "", double noise = 0, unsigned baud = 0,
               std::uint64_t seed = 1)
    {
        vnasim_options opt;
        // Defaults go in first, so options not set below keep sensible values.
        vnasim_default_options(&opt);
        std::snprintf(opt.devices, sizeof opt.devices, "%s", devices);
        std::snprintf(opt.faults, sizeof opt.faults, "%s", faults);
        opt.noise = noise;
        opt.baud = baud;
        opt.seed = seed;
        char why[128];
        sim = vnasim_start(&opt, why, sizeof why);
        // A failed ASSERT in a helper leaves only the helper: the failure is recorded, but the
        // test body carries on after start().
        ASSERT_GE(sim, 0) << why;
        ASSERT_EQ(vnasim_serve_thread(sim), 1);
        ASSERT_TRUE(host.open(vnasim_slave_path(sim)));
    }
    void TearDown() override
    {
        // Must bear being called again after a manual call; host.close() then finds fd at -1 and
        // does nothing.
        host.close();
        vnasim_stop(sim);
    }
    std::string command(const char* line)
    {
        char reply[256];
        vnasim_command(sim, line, reply, sizeof reply);
        return reply;
    }
    static vnasim_device device(const char* text)
    {
        // Zeroed first, so a text that fails to parse still returns defined contents along with
        // the recorded failure.
        vnasim_device d{};
        EXPECT_EQ(vnasim_parse_device(text, &d), 1) << text;
        return d;
    }
    // What the error-box model says the raw ratios of point i are.
    static vnasim_sparams model(const char* dev, std::uint64_t start, std::uint64_t step, int i)
    {
        // The sum is made in 64-bit integers and converted once, so no rounding builds up along
        // the sweep.
        const double f = double(start + step * std::uint64_t(i));
        const vnasim_error_terms e = vnasim_error_box(f);
        const vnasim_device d = device(dev);
        const vnasim_sparams s = vnasim_device_response(&d, f);
        return {vnasim_measured_s11(e, s.s11), vnasim_measured_s21(e, s.s21)};
    }
    static std::vector<int> indices(const std::vector<test_record>& recs)
    {
        std::vector<int> v;
        for (const auto& r : recs) v.push_back(r.index);
        return v;
    }
};

TEST_F(SimLink, AnswersIdentificationWithOneByte)
{
    start();
    EXPECT_EQ(host.identify(), 0x32);
    // Proves that the answer is a single byte. A surplus byte would otherwise be taken for the
    // answer to the next identify().
    EXPECT_TRUE(host.quiet());
    EXPECT_EQ(host.identify(), 0x32);
    vnasim_counters c;
    vnasim_get_counters(sim, &c);
    EXPECT_EQ(c.identifications, 2u);
}

TEST_F(SimLink, IgnoresStrayBytesAndReassemblesSplitFrames)
{
    start();
    // None of these bytes opens a known frame. They must draw no reply either, or the next
    // identify() would read that reply instead of 0x32.
    host.send({0xFF, 0x00, 0x7E});
    EXPECT_EQ(host.identify(), 0x32);
    // One ten-byte frame, 23 10 and eight value bytes, cut into pieces of 3, 4 and 3 bytes.
    host.send({0x23, 0x10, 0xBC});
    // The pause keeps the pty from joining the pieces into one read, which would leave reassembly
    // untested.
    usleep(20000);
    host.send({0x7A, 0x1E, 0x00, 0x00});
    usleep(20000);
    host.send({0x00, 0x00, 0x00});
    EXPECT_EQ(host.identify(), 0x32);  // the split frame is complete before this
    EXPECT_EQ(vnasim_register(sim, 0x10), step_hz);
}

TEST_F(SimLink, StoresRegistersAndStartsAtPointZeroOnEverySetUp)
{
    start();
    host.program(start_hz, step_hz, 401, 4);
    EXPECT_EQ(host.identify(), 0x32);  // sync: the frames before it are handled
    EXPECT_EQ(vnasim_register(sim, 0x00), start_hz);
    EXPECT_EQ(vnasim_register(sim, 0x10), step_hz);
    EXPECT_EQ(vnasim_register(sim, 0x20), 401u);
    EXPECT_EQ(vnasim_register(sim, 0x40), 4u);
    EXPECT_EQ(indices(host.fifo(3)), (std::vector<int>{0, 1, 2}));
    // Only the start register is written again, so the sweep restarts at point zero with the
    // points and step already stored.
    host.write1(0x30, 0);
    EXPECT_EQ(indices(host.fifo(2)), (std::vector<int>{0, 1}));
    vnasim_counters c;
    vnasim_get_counters(sim, &c);
    EXPECT_EQ(c.setups, 2u);
    // 3 records before the restart and 2 after it; the counter runs on across set-ups.
    EXPECT_EQ(c.records, 5u);
}

TEST_F(SimLink, FifoReadsAnswerExactlyNRecordsWrappingRound)
{
    start();
    host.program(start_hz, step_hz, 5);
    struct row {
        int n;
        std::vector<int> expect;
    };
    // The rows depend on each other, because the position carries over between reads. Eight
    // records of a 5-point sweep end at 8 mod 5 = 3, so the single read gets point 3 and the third
    // row begins at 4.
    const row rows[] = {
        {8, {0, 1, 2, 3, 4, 0, 1, 2}},
        {1, {3}},
        {8, {4, 0, 1, 2, 3, 4, 0, 1}},
    };
    for (const row& r : rows) {
        const auto bytes = host.fifo_bytes(r.n);
        ASSERT_EQ(bytes.size(), std::size_t(r.n) * 32);
        // Exactly n also means nothing after them, which the size alone cannot show.
        EXPECT_TRUE(host.quiet(50));
        std::vector<test_record> recs;
        for (std::size_t i = 0; i < bytes.size(); i += 32) recs.push_back(test_decode(&bytes[i]));
        EXPECT_EQ(indices(recs), r.expect);
        for (const auto& rec : recs) {
            EXPECT_EQ(rec.tail[0], 0xA5);
            EXPECT_EQ(rec.tail[1], 0x5A);
        }
    }
    // The largest request: 255 records of a 401-point sweep.
    host.program(start_hz, step_hz, 401);
    const auto recs = host.fifo(255);
    ASSERT_EQ(recs.size(), 255u);
    for (int i = 0; i < 255; ++i) EXPECT_EQ(recs[i].index, i);
    EXPECT_TRUE(host.quiet(50));
    // A read of zero records, and a read of another register, are not answered.
    host.send({0x18, 0x30, 0x00});
    host.send({0x18, 0x31, 0x08});
    EXPECT_TRUE(host.quiet());
}

TEST_F(SimLink, RawStandardsAreTheModelledErrorBox)
{
    // Each standard through the box, at every point of 1..800 MHz, with realistic waves.
    for (const char* standard : {"open", "short", "load", "isolation", "thru"}) {
        SCOPED_TRACE(standard);
        start(standard);
        host.program(start_hz, step_hz, 401);
        const auto recs = host.records(401);
        ASSERT_EQ(recs.size(), 401u);
        for (const auto& r : recs) {
            // The model is evaluated at the index the record carries, not at its place in the
            // list, so a wrongly numbered record shows up as a wrong ratio.
            const vnasim_sparams m = model(standard, start_hz, step_hz, r.index);
            ASSERT_LT(std::abs(r.s11() - m.s11), exact) << r.index;
            ASSERT_LT(std::abs(r.s21() - m.s21), exact) << r.index;
            // Keeps the tolerance honest: half a count of rounding in 5e7 is 1e-8, well below
            // exact.
            ASSERT_GT(std::abs(r.fwd), 5e7);
        }
        // The short is visibly wrong: nowhere near -1.
        if (std::string(standard) == "short") {
            // Record 200 is the middle of the sweep, at 400.5 MHz.
            EXPECT_GT(std::abs(recs[200].s11() + 1.0), 0.1);
        }
        // The next start() overwrites sim, so this simulator has to be stopped first.
        TearDown();
    }
    // The last simulator is already stopped, so the framework's own TearDown() must not be given
    // its handle.
    sim = -1;
}

TEST_F(SimLink, SequenceAdvancesAtEverySetUpAndStaysOnTheLast)
{
    start("open,short,load");
    // Each call is itself a set-up and so moves the sequence on one device; the order of the
    // checks below matters. at(0) throws on an empty answer instead of reading past the end.
    const auto s11_at_0 = [&] {
        host.write1(0x30, 0);
        return host.fifo(1).at(0).s11();
    };
    // This is the first set-up and measures the first device, open.
    host.program(start_hz, step_hz, 3);
    EXPECT_LT(std::abs(host.fifo(1).at(0).s11() - model("open", start_hz, step_hz, 0).s11), exact);
    EXPECT_LT(std::abs(s11_at_0() - model("short", start_hz, step_hz, 0).s11), exact);
    EXPECT_LT(std::abs(s11_at_0() - model("load", start_hz, step_hz, 0).s11), exact);
    // The fourth set-up of a three-device sequence: it stays on load instead of wrapping to open.
    EXPECT_LT(std::abs(s11_at_0() - model("load", start_hz, step_hz, 0).s11), exact);
    // A new device takes effect at once and stays.
    EXPECT_EQ(command("dut short"), "ok");
    // No set-up comes between, so the sweep goes on: point 0 was read just before, and this record
    // is point 1.
    EXPECT_LT(std::abs(host.fifo(1).at(0).s11() - model("short", start_hz, step_hz, 1).s11), exact);
    EXPECT_LT(std::abs(s11_at_0() - model("short", start_hz, step_hz, 0).s11), exact);
    // A new sequence: its first device now and through the next set-up, then the next one.
    EXPECT_EQ(command("sequence thru,open"), "ok");
    EXPECT_LT(std::abs(s11_at_0() - model("thru", start_hz, step_hz, 0).s11), exact);
    EXPECT_LT(std::abs(s11_at_0() - model("open", start_hz, step_hz, 0).s11), exact);
    // rfind with position 0 tests for a prefix. The space after "open" ends the device name there.
    EXPECT_EQ(command("status").rfind("ok device=open ", 0), 0u) << command("status");
}

// A five-standard calibration done by our test host removes the box exactly.
TEST_F(SimLink, FiveStandardCalibrationRecoversTheDevices)
{
    // Sweeps 0 to 4 measure the standards and 5 to 7 the devices to be recovered; the indices
    // below rely on this order.
    start("open,short,load,isolation,thru,resistor:100,bandpass:400M:40M,capacitor:10p");
    constexpr int points = 101;
    // 799000000 / 100 = 7990000 Hz with no remainder, so the last point is exactly 800 MHz.
    const std::uint64_t step = (800000000ull - start_hz) / (points - 1);
    std::vector<std::vector<test_record>> sweeps;
    for (int s = 0; s < 8; ++s) {
        // Each set-up moves on one device, so there must be exactly one per sweep for sweeps[s] to
        // hold the s-th name.
        host.program(start_hz, step, points);
        sweeps.push_back(host.records(points));
        ASSERT_EQ(sweeps.back().size(), std::size_t(points));
    }
    const char* devices[] = {"resistor:100", "bandpass:400M:40M", "capacitor:10p"};
    double worst_raw = 0;
    for (int i = 0; i < points; ++i) {
        const cplx o = sweeps[0][i].s11(), sh = sweeps[1][i].s11(), ld = sweeps[2][i].s11();
        const cplx iso = sweeps[3][i].s21(), thru = sweeps[4][i].s21();
        // The load reflects nothing, so its reading is ed itself. With ed taken off, the open
        // leaves a = er / (1 - es) and the short b = -er / (1 + es).
        const cplx ed = ld, a = o - ed, b = sh - ed;
        // From those two, a + b = 2 er es / (1 - es²) and a - b = 2 er / (1 - es²). Their quotient
        // is es, and er follows from a.
        const cplx es = (a + b) / (a - b), er = a * (1.0 - es);
        const double f = double(start_hz + step * std::uint64_t(i));
        for (int d = 0; d < 3; ++d) {
            const test_record& r = sweeps[5 + d][i];
            const cplx m = r.s11() - ed;
            // Solves m = er * s11 / (1 - es * s11) for s11.
            const cplx s11 = m / (er + es * m);
            // Isolation reads the leakage alone and thru reads leakage plus tracking, so their
            // difference is the tracking term.
            const cplx s21 = (r.s21() - iso) / (thru - iso);
            const vnasim_device dev = device(devices[d]);
            const vnasim_sparams truth = vnasim_device_response(&dev, f);
            // Ten times wider than exact, because the result combines the rounding of several
            // records.
            ASSERT_LT(std::abs(s11 - truth.s11), 1e-5) << devices[d] << " point " << i;
            ASSERT_LT(std::abs(s21 - truth.s21), 1e-5) << devices[d] << " point " << i;
            // Keeps the largest raw error, to show afterwards that the correction had real work to
            // do.
            worst_raw = std::max(worst_raw, std::abs(r.s11() - truth.s11));
        }
    }
    EXPECT_GT(worst_raw, 0.2);  // uncorrected data are plainly wrong
}

TEST_F(SimLink, IdentificationFaults)
{
    struct row {
        const char* fault;
        int byte;           // -1: no answer at all
        int not_before_ms;  // answer withheld at least this long
    };
    const row rows[] = {
        {"wrong", 0x31, 0},
        {"wrong:0", 0x00, 0},
        {"noid", -1, 0},
        {"late:600", 0x32, 450},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.fault);
        start("open", r.fault);
        // Taken before the request goes out, so the measured time includes the whole delay.
        const long long t0 = test_now_ms();
        // Expecting silence costs the full timeout, so that row waits only a second. The others
        // get 3 s, well past the 600 ms delay.
        EXPECT_EQ(host.identify(r.byte < 0 ? 1000 : 3000), r.byte);
        EXPECT_GE(test_now_ms() - t0, r.not_before_ms);
        TearDown();
    }
    sim = -1;
}

TEST_F(SimLink, LateAnswerStaysLateAndFaultNoneClearsIt)
{
    start("open", "late:500");
    EXPECT_EQ(host.identify(200), -1);                                       // the host gives up early...
    EXPECT_EQ(host.read_bytes(1, 3000), (std::vector<std::uint8_t>{0x32}));  // ...then it comes
    EXPECT_EQ(command("fault none"), "ok");
    // With the delay still in force, 200 ms would be too short and this would give -1.
    EXPECT_EQ(host.identify(200), 0x32);
}

TEST_F(SimLink, StopAfterKRecordsAnswersShortThenNothing)
{
    start("open", "stop:12");
    host.program(start_hz, step_hz, 401);
    // 8 of the 12 records go here, leaving 4 for the next request. The requests after it carry
    // shorter timeouts because a short answer is only known to be short once the deadline passes.
    EXPECT_EQ(host.fifo_bytes(8).size(), 256u);
    EXPECT_EQ(host.fifo_bytes(8, 500).size(), 128u);  // 4 records, short
    EXPECT_EQ(host.fifo_bytes(8, 300).size(), 0u);
    EXPECT_EQ(host.identify(), 0x32);  // the link itself stays alive
    host.write1(0x30, 0);              // a new sweep gets its 12 again
    EXPECT_EQ(indices(host.fifo(8)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(SimLink, StreamFaultsShapeTheRecordSequence)
{
    struct row {
        const char* fault;
        std::vector<int> expect;  // point numbers; -1 for a garbage record
    };
    // Sixteen records of a 5-point sweep. repeat:2 sends every second record twice, drop:2 leaves
    // out point 2 on each pass, and range:3 and garbage:3 insert an extra record after every three
    // good ones. The range numbers go 5, 2001, 65535 and round again; 5 is the first index past
    // the sweep. In the combined row the repeat counts only points that are sent: 1, 2, 3, then 3
    // again.
    const row rows[] = {
        {"repeat:2", {0, 1, 1, 2, 3, 3, 4, 0, 0, 1, 2, 2, 3, 4, 4, 0}},
        {"range:3", {0, 1, 2, 5, 3, 4, 0, 2001, 1, 2, 3, 65535, 4, 0, 1, 5}},
        {"drop:2", {0, 1, 3, 4, 0, 1, 3, 4, 0, 1, 3, 4, 0, 1, 3, 4}},
        {"garbage:3", {0, 1, 2, -1, 3, 4, 0, -1, 1, 2, 3, -1, 4, 0, 1, -1}},
        {"drop:0,repeat:3", {1, 2, 3, 3, 4, 1, 2, 2, 3, 4, 1, 1, 2, 3, 4, 4}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.fault);
        start("short", r.fault);
        host.program(start_hz, step_hz, 5);
        // Takes two requests of 8, so the fault's count must carry over from one to the next.
        const auto recs = host.records(16);
        ASSERT_EQ(recs.size(), 16u);
        for (std::size_t i = 0; i < recs.size(); ++i) {
            const test_record& rec = recs[i];
            if (r.expect[i] < 0) {
                // Not a record of ours (the chance of random bytes forming our marker is 2^-16).
                EXPECT_FALSE(rec.tail[0] == 0xA5 && rec.tail[1] == 0x5A) << i;
                continue;
            }
            EXPECT_EQ(rec.index, r.expect[i]) << i;
            // Indices outside the sweep have no modelled value to compare with.
            if (rec.index < 5) {
                EXPECT_LT(std::abs(rec.s11() - model("short", start_hz, step_hz, rec.index).s11), exact);
            }
        }
        TearDown();
    }
    sim = -1;
}

TEST_F(SimLink, JunkPutsTheStreamOutOfStep)
{
    start("open", "junk:5");
    host.program(start_hz, step_hz, 401);
    // The junk comes first, so these 256 bytes are 5 of junk and 251 of records.
    const auto bytes = host.fifo_bytes(8);
    ASSERT_EQ(bytes.size(), 256u);
    const auto rest = host.read_bytes(5, 1000);  // the answer is 5 bytes longer
    ASSERT_EQ(rest.size(), 5u);
    std::vector<std::uint8_t> all(bytes);
    all.insert(all.end(), rest.begin(), rest.end());
    // Record i starts at 5 + 32 * i; the last ends at byte 261, the size of both reads together.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(test_decode(&all[5 + 32 * i]).index, i);
}

TEST_F(SimLink, HoldSendsTheLastByteOfEachAnswerLate)
{
    start("open", "hold:300");
    host.program(start_hz, step_hz, 401);
    // Sent by hand instead of through fifo(), so the answer can be read as 255 bytes and then 1.
    host.send({0x18, 0x30, 0x08});
    const long long t0 = test_now_ms();
    EXPECT_EQ(host.read_bytes(255, 3000).size(), 255u);
    EXPECT_TRUE(host.read_bytes(1, 100).empty());  // the last byte is still held
    const auto last = host.read_bytes(1, 3000);
    ASSERT_EQ(last.size(), 1u);
    // 250 rather than 300 ms, because t0 is taken only after the request has gone out.
    EXPECT_GE(test_now_ms() - t0, 250);
    EXPECT_EQ(last[0], 0);  // the top byte of record 7's running count
}

TEST_F(SimLink, CloseMidSweepTakesTheLineAway)
{
    start("open", "close:10");
    host.program(start_hz, step_hz, 401);
    EXPECT_EQ(host.fifo_bytes(8).size(), 256u);
    // 2 more, then the line goes; a host slow to read still gets them.
    host.send({0x18, 0x30, 0x08});
    // Gives the simulator time to send the last records and close before the host reads.
    usleep(50000);
    bool eof = false;
    // 2 records of 32 bytes. The end of the line may be noticed in this read or the next, so eof
    // is checked only after both.
    EXPECT_EQ(host.read_bytes(256, 2000, &eof).size(), 64u);
    const auto after = host.read_bytes(1, 2000, &eof);
    EXPECT_TRUE(after.empty());
    EXPECT_TRUE(eof);
    vnasim_counters c;
    vnasim_get_counters(sim, &c);
    EXPECT_EQ(c.line_open, 0);
}

TEST_F(SimLink, HostMayCloseAndReopenTheLine)
{
    start();
    EXPECT_EQ(host.identify(), 0x32);
    const std::string path = vnasim_slave_path(sim);
    host.close();
    ASSERT_TRUE(host.open(path.c_str()));
    // The simulator must outlive a moment when nobody has the slave open.
    EXPECT_EQ(host.identify(), 0x32);
}

TEST_F(SimLink, NoiseIsSeededScaledAndHalvedBySlowSetting)
{
    // One complete run with its own simulator: measures the load with noise 1e-3, appends the raw
    // ratios to *raw and returns their RMS distance from the noise-free model.
    const auto spread = [&](std::uint8_t setting, std::uint64_t seed, std::vector<cplx>* raw) {
        start("load", "", 1e-3, 0, seed);
        host.program(start_hz, step_hz, 401, setting);
        const auto recs = host.records(400);
        double sum = 0;
        for (const auto& r : recs) {
            raw->push_back(r.s11());
            sum += std::norm(r.s11() - model("load", start_hz, step_hz, r.index).s11);
        }
        TearDown();
        // norm() adds the squares of the real and imaginary parts, so 400 records hold 800 values.
        // A spread of 1e-3 in each part sums to 8e-4, and sqrt(8e-4 / 800) gives 1e-3 back.
        return std::sqrt(sum / (2 * recs.size()));  // per part
    };
    std::vector<cplx> a, b, c;
    const double normal = spread(1, 7, &a);
    const double again = spread(1, 7, &b);
    const double slow = spread(4, 7, &c);
    sim = -1;
    EXPECT_NEAR(normal, 1e-3, 0.3e-3);
    // Exact equality is meant: the noise may depend on the seed but not on thread timing.
    EXPECT_EQ(normal, again);
    EXPECT_EQ(a, b);  // same seed, same noise
    EXPECT_NEAR(slow / normal, 0.5, 0.15);
}

TEST_F(SimLink, PacingKeepsToTheLineRate)
{
    // 64 records are 2048 bytes, 178 ms at 115200 baud; allow a wide margin below that.
    start("open", "", 0, 115200);
    host.program(start_hz, step_hz, 401);
    const long long t0 = test_now_ms();
    // A read of 8 is 256 bytes, about 22 ms at ten line bits per byte.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(host.fifo(8).size(), 8u);
    EXPECT_GE(test_now_ms() - t0, 100);
}

TEST_F(SimLink, CommandsAnswerOkOrError)
{
    start();
    struct row {
        const char* line;
        const char* reply;
    };
    // The rows run in order on one simulator, so the status line reports what the four commands
    // before it set. Empty lines and comments give an empty reply, not "ok".
    const row rows[] = {
        {"dut capacitor:22p", "ok"},
        {"  noise 0.001  ", "ok"},
        {"baud 0", "ok"},
        {"fault repeat:3,drop:7", "ok"},
        {"status", "ok device=capacitor:2.2e-11 faults=repeat:3,drop:7 noise=0.001 baud=0 sweeps=0 records=0"},
        {"fault none", "ok"},
        {"", ""},
        {"# a comment", ""},
        {"dut", "error: no device given"},
        {"dut open,short", "error: one device only"},
        {"dut teapot", "error: unknown device 'teapot'"},
        {"fault nosuch", "error: unknown fault in 'nosuch'"},
        {"noise -1", "error: bad noise '-1'"},
        {"noise", "error: bad noise ''"},
        {"launch", "error: unknown command 'launch'"},
        {"quit", "ok"},
    };
    for (const row& r : rows) EXPECT_EQ(command(r.line), r.reply) << r.line;
    char reply[16];
    // Quit is only reported through the return value. The simulator still takes the next command,
    // so ending the program is up to the caller.
    EXPECT_EQ(vnasim_command(sim, "quit", reply, sizeof reply), VNASIM_QUIT);
    EXPECT_EQ(vnasim_command(sim, "dut teapot", reply, sizeof reply), VNASIM_ERROR);
}

TEST(SimLifecycle, StartRefusesBadOptionsAndStopFreesThePty)
{
    vnasim_options opt;
    vnasim_default_options(&opt);
    // The first name is good: one bad entry refuses the whole list.
    std::snprintf(opt.devices, sizeof opt.devices, "open,teapot");
    char why[128] = "";
    EXPECT_EQ(vnasim_start(&opt, why, sizeof why), -1);
    EXPECT_STREQ(why, "unknown device 'teapot'");
    // Without this reset the bad device list would still be there, and the next refusal would
    // prove nothing about the fault text.
    vnasim_default_options(&opt);
    std::snprintf(opt.faults, sizeof opt.faults, "late:x");
    EXPECT_EQ(vnasim_start(&opt, why, sizeof why), -1);

    vnasim_default_options(&opt);
    const int sim = vnasim_start(&opt, why, sizeof why);
    ASSERT_GE(sim, 0) << why;
    const std::string path = vnasim_slave_path(sim);
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    // Serving on the caller's thread ends when stopped from another.
    std::thread server(vnasim_serve, sim);
    // Lets the thread get into vnasim_serve, so that the stop really interrupts a running server.
    usleep(20000);
    vnasim_stop(sim);
    // Returns only once vnasim_serve has returned; a stop that failed to end it would hang here.
    server.join();
    vnasim_stop(sim);  // again: harmless
    EXPECT_STREQ(vnasim_slave_path(sim), "");
}

TEST(SimLifecycle, ProgramMayEndWhileASimulatorServes)
{
    // The statement runs in a child process. std::exit runs exit handlers and static destructors
    // while the serving thread is still alive, and a crash there would change the exit status.
    // Status 3 marks a simulator that never started; _Exit skips those handlers.
    EXPECT_EXIT(
        {
            vnasim_options opt;
            vnasim_default_options(&opt);
            const int sim = vnasim_start(&opt, nullptr, 0);
            if (sim < 0 || !vnasim_serve_thread(sim)) std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

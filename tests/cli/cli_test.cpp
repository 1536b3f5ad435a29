// vna-cli as a program: arguments and exit statuses, the bytes it makes the host send,
// a whole calibration session against vna-sim, exports, and recall in a new process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>

#include "cli/vna_cli.h"
#include "instrument/test_support.h"

namespace {

using test::SimProcess;

// The outcome of one run. rc stays -1 if a pipe or the spawn failed, and is also -1 if a signal
// ended the program, so it can't be mistaken for an exit status.
struct CliRun {
    int rc = -1;
    std::string out, err;
    std::vector<std::string> lines() const
    {
        // Splits the output stream only; err is compared as raw text. A final newline adds no
        // empty last element, and empty output gives an empty vector, so callers check the size
        // before indexing.
        std::vector<std::string> v;
        std::istringstream s(out);
        for (std::string l; std::getline(s, l);) v.push_back(l);
        return v;
    }
};

// Runs vna-cli in dir with the arguments; feeds input to its standard input.
CliRun vna_cli(const std::vector<std::string>& args, const std::string& dir, const std::string& input = "")
{
    // In each pair, index 0 is the read end and index 1 the write end. The child therefore gets
    // out[1], err[1] and in[0], and the test keeps the other three.
    int out[2], err[2], in[2];
    if (pipe(out) || pipe(err) || pipe(in)) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    // The child runs these actions in the order they were added, so the duplicates on 0, 1 and 2
    // exist before the six originals are closed. Closing in[1] there matters: a child holding the
    // write end of its own input would not see it end.
    for (int fd : {out[0], err[0], in[1], out[1], err[1], in[0]}) posix_spawn_file_actions_addclose(&fa, fd);
    // Relative names such as save=ok.cal resolve in dir. The change of directory happens before
    // the program is executed, so a relative VNA_CLI_PATH would be looked up from dir as well.
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::string prog = VNA_CLI_PATH;
    // argv needs writable char pointers, so the arguments are copied into a. The pointers lead
    // into these strings, which must neither change nor go away before the spawn returns.
    std::vector<std::string> a = args;
    std::vector<char*> argv{prog.data()};
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int sr = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent gives up its copies of the child's ends. If it kept out[1] or err[1], the reads
    // below would not reach end of file when the child exits, and the loop would run into its
    // timeout.
    close(out[1]);
    close(err[1]);
    close(in[0]);
    CliRun r;
    if (sr != 0) return r;
    // The input goes out in one piece before any output is read, so it has to be small enough for
    // the pipe to hold. Closing in[1] next gives the child end of file after it.
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {}
    close(in[1]);
    // Both streams are drained together. Reading one to its end first could block for good, with
    // the child stuck writing to the other, full pipe.
    struct pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    char buf[4096];
    while (open_fds > 0) {
        // The limit is 120 seconds without an event on either stream, not for the whole run: every
        // event starts it afresh.
        if (poll(p, 2, 120000) <= 0) break;
        for (int k = 0; k < 2; k++) {
            // A stream whose writer has closed may report POLLHUP without POLLIN, so both lead to
            // a read. That read takes any remaining bytes first and returns 0 once nothing is
            // left.
            if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(p[k].fd, buf, sizeof buf);
            if (n > 0) {
                (k ? r.err : r.out).append(buf, static_cast<size_t>(n));
            } else {
                close(p[k].fd);
                // poll ignores entries with a negative descriptor, so the finished stream stays in
                // the array while the other one is still read.
                p[k].fd = -1;
                open_fds--;
            }
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Splits at runs of white space, so repeated blanks give no empty tokens and a blank line gives an
// empty vector.
std::vector<std::string> tokens(const std::string& line)
{
    std::istringstream s(line);
    std::vector<std::string> v;
    for (std::string t; s >> t;) v.push_back(t);
    return v;
}

// A file that can't be opened gives an empty vector rather than an error, so a check of the number
// of lines also shows that the file exists.
std::vector<std::string> file_lines(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);) v.push_back(l);
    return v;
}

// The fixture is built anew for each test, and with it dir. Runs within one test share that
// directory, which is how a later run finds the calibration an earlier one saved.
class Cli : public ::testing::Test {
protected:
    test::TempDir dir;
};

// Without a newline find returns npos and substr gives the whole text; empty text gives "", which
// is how the table below says that a stream stayed silent.
std::string first_line(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// Every argument case: the exit status and the first line on each stream. Unusable arguments
// end at once with status 2, the reason and the usage on the error stream, and nothing run;
// steps that fail end with status 1 and their own message.
TEST_F(Cli, ArgumentCasesGiveTheirStatusAndLine)
{
    SimProcess sim({"--dut", "open"});
    // Nothing creates ttyNONE in the test's directory, so opening it fails with a known reason.
    // The 200 characters of long_name exceed the limit of 127.
    const std::string none = dir.file("ttyNONE"), port = sim.port(), long_name(200, 'a');
    // Over-long arguments are quoted up to 40 characters: "save=" with 35 letters, "recall=" with
    // 33. 1e39 is refused as not finite because it exceeds the float range, while 1e30 and 1e31
    // are finite floats but still count as not ascending, so the check can't rest on the MHz
    // values alone. A single --stop 0.5 is compared with the default start of 1 MHz.
    const struct Case {
        std::vector<std::string> args;
        int rc;
        std::string out, err;  // first lines
    } cases[] = {
        {{}, 2, "", "vna-cli: no step given"},
        {{"frobnicate"}, 2, "", "vna-cli: unknown step or option: frobnicate"},
        {{"--bogus", "scan"}, 2, "", "vna-cli: unknown step or option: --bogus"},
        {{"--port"}, 2, "", "vna-cli: --port needs a device"},
        {{"--points", "abc", "scan"}, 2, "", "vna-cli: --points needs a number of points from 2 to 2001"},
        {{"--points", "1", "scan"}, 2, "", "vna-cli: --points needs a number of points from 2 to 2001"},
        {{"--points=2002", "scan"}, 2, "", "vna-cli: --points needs a number of points from 2 to 2001"},
        {{"--points", "70000", "scan"}, 2, "", "vna-cli: --points needs a number of points from 2 to 2001"},
        {{"--points", "-3", "scan"}, 2, "", "vna-cli: --points needs a number of points from 2 to 2001"},
        {{"--start", "x", "scan"}, 2, "", "vna-cli: --start needs a frequency in MHz: a finite number, not negative"},
        {{"--start", "-5", "scan"}, 2, "", "vna-cli: --start needs a frequency in MHz: a finite number, not negative"},
        {{"--start", "nan", "scan"}, 2, "", "vna-cli: --start needs a frequency in MHz: a finite number, not negative"},
        {{"--stop", "inf", "scan"}, 2, "", "vna-cli: --stop needs a frequency in MHz: a finite number, not negative"},
        {{"--stop", "1e39", "scan"}, 2, "", "vna-cli: --stop needs a frequency in MHz: a finite number, not negative"},
        {{"--stop"}, 2, "", "vna-cli: --stop needs a frequency in MHz: a finite number, not negative"},
        {{"--start", "5", "--stop", "5", "scan"}, 2, "", "vna-cli: --start must be below --stop (5 MHz and 5 MHz)"},
        {{"--stop", "0.5", "scan"}, 2, "", "vna-cli: --start must be below --stop (1 MHz and 0.5 MHz)"},
        {{"--start", "1e30", "--stop", "1e31", "scan"},
         2,
         "",
         "vna-cli: --start must be below --stop (1e+30 MHz and 1e+31 MHz)"},
        {{"export=sweep.txt"}, 2, "", "vna-cli: export=sweep.txt: unknown file type, use .s1p, .s2p or .csv"},
        {{"export="}, 2, "", "vna-cli: export= needs a file name"},
        {{"save="}, 2, "", "vna-cli: save= needs a file name"},
        {{"recall="}, 2, "", "vna-cli: recall= needs a file name"},
        {{"save=" + long_name},
         2,
         "",
         "vna-cli: save=" + std::string(35, 'a') + "...: file name longer than 127 characters"},
        {{"recall=" + long_name},
         2,
         "",
         "vna-cli: recall=" + std::string(33, 'a') + "...: file name longer than 127 characters"},
        // Usable arguments whose steps fail.
        {{"--port", none, "connect"},
         1,
         "Quesmar not responding",
         "vna-cli: cannot open " + none + ": No such file or directory"},
        {{"--port", none, "scan"}, 1, "Connect Quesmar first", ""},
        {{"recall=missing.cal"}, 1, "Calibration file not found", ""},
        {{"save=x.cal"}, 1, "No calibration to save", ""},
        {{"export=x.s1p"}, 1, "", "vna-cli: x.s1p: no completed sweep to export"},
        {{"--port", port, "connect", "scan", "export=" + dir.file("no/such/x.csv")},
         1,
         "Quesmar connected",
         "vna-cli: cannot create " + dir.file("no/such/x.csv") + ": No such file or directory"},
        // The range's edges are usable.
        {{"--port", port, "--points", "2", "--start", "0", "--stop", "0.001", "connect", "scan"},
         0,
         "Quesmar connected",
         ""},
        {{"--port", port, "--points=2001", "connect", "scan", "export=big.s1p"}, 0, "Quesmar connected", ""},
    };
    // The cases run in table order in one directory, so a file left by one is visible to those
    // after it and to the checks below the loop.
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        SCOPED_TRACE(what);
        const CliRun r = vna_cli(c.args, dir.path);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(first_line(r.out), c.out);
        EXPECT_EQ(first_line(r.err), c.err);
        // Status 2 promises that no step ran, hence the completely empty output stream. Cases with
        // status 1 may have printed lines from steps that succeeded before the failure.
        if (c.rc == 2) {
            EXPECT_NE(r.err.find("usage: vna-cli"), std::string::npos);
            EXPECT_NE(r.err.find("--points: 2 to 2001"), std::string::npos);
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.s1p")));
    // 2001 points, one line each, plus the option line.
    EXPECT_EQ(file_lines(dir.file("big.s1p")).size(), 2002u);
    // Usage that was asked for goes to the output stream with status 0, unlike the usage after a
    // bad argument, which goes to the error stream.
    const CliRun help = vna_cli({"--help"}, dir.path);
    EXPECT_EQ(help.rc, 0);
    EXPECT_EQ(help.out.rfind("usage: vna-cli", 0), 0u);
    EXPECT_NE(help.out.find("--points: 2 to 2001"), std::string::npos);
}

// A failed export prints its reason and nothing on the output stream: no stale status text
// that reads like success.
TEST_F(Cli, FailedExportPrintsNothingThatLooksLikeSuccess)
{
    // The sequence lists the standards in the order in which the steps below measure them; the two
    // lists have to be changed together.
    SimProcess sim({"--sequence", "open,short,load,isolation,thru"});
    const CliRun r = vna_cli({"--port", sim.port(), "--points", "11", "connect", "open", "short", "load", "isol",
                              "thru", "apply", "save=ok.cal", "export=" + dir.file("none/x.s2p")},
                             dir.path);
    EXPECT_EQ(r.rc, 1);
    const auto lines = r.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Calibration saved");  // the save's own line, printed once
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Calibration saved"), 1);
    // The whole error stream is compared, so a second message or the usage text after the reason
    // would also fail here.
    EXPECT_EQ(r.err, "vna-cli: cannot create " + dir.file("none/x.s2p") + ": No such file or directory\n");
}

// A failed recall ends the connection (state 3); the connect after it connects at once.
TEST_F(Cli, ConnectAfterAFailedRecallConnectsAtOnce)
{
    SimProcess sim({"--dut", "open"});
    const CliRun r =
        vna_cli({"--port", sim.port(), "--points", "11", "connect", "recall=missing.cal", "connect", "scan"}, dir.path);
    // A failed step doesn't stop the run: the connect and scan after it succeed, yet the exit
    // status still reports the failure.
    EXPECT_EQ(r.rc, 1);
    const auto lines = r.lines();
    // Five lines: one each for connect, recall and the second connect, then two for the scan. The
    // fifth holds the measured time, which varies, so only the first four are compared.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"Quesmar connected", "Calibration file not found", "Quesmar connected",
                                        "Scan completed"}));
}

// A recall takes the file's range over the options, and says so.
TEST_F(Cli, RecallTakesTheFileRangeAndSaysSo)
{
    // One simulator serves both runs that use a port. The calibration takes the first five
    // entries, and the sixth, the second load, is left for the scan after the recall.
    SimProcess sim({"--sequence", "open,short,load,isolation,thru,load"});
    const CliRun made = vna_cli({"--port", sim.port(), "--start", "2", "--stop", "433.92", "--points", "21", "connect",
                                 "open", "short", "load", "isol", "thru", "apply", "save=r.cal"},
                                dir.path);
    // The runs below need r.cal, so there is no point in going on if it wasn't made.
    ASSERT_EQ(made.rc, 0) << made.err;
    EXPECT_EQ(made.err, "");
    const CliRun r = vna_cli(
        {"--port", sim.port(), "--start", "100", "--stop", "200", "--points", "5", "recall=r.cal", "connect", "scan"},
        dir.path);
    ASSERT_EQ(r.rc, 0) << r.err;
    // 433.92 MHz as a float is 433 920 013 Hz, which is what the file holds.
    EXPECT_EQ(r.err, "vna-cli: using the calibration's range 2 to 433.920013 MHz, 21 points\n");
    // The recall comes before the connect here and needs no analyzer. Its line is followed by
    // those of the connect and the scan, which puts the points line at index 3.
    EXPECT_EQ(r.lines()[0], "Calibration active");
    EXPECT_EQ(r.lines()[3].rfind("points=21 ms=", 0), 0u);
    // Without range options there is nothing to say.
    const CliRun quiet = vna_cli({"recall=r.cal"}, dir.path);
    EXPECT_EQ(quiet.rc, 0);
    EXPECT_EQ(quiet.err, "");
}

// Runs a default sweep twice through a tap that records what the host sends, once normally and
// once with --slow. The opening bytes are compared exactly, and the two runs may differ there in
// one byte only: 1 normally, 4 with --slow.
TEST_F(Cli, HostSendsTheDocumentedFramesForTheDefaultSettings)
{
    SimProcess sim({"--dut", "load"});
    for (bool slow : {false, true}) {
        // A new tap for each run, so that sent() holds the bytes of that run alone.
        test::PtyTap tap(sim.port());
        std::vector<std::string> args{"--port", tap.port()};
        if (slow) args.push_back("--slow");
        args.insert(args.end(), {"connect", "scan"});
        const CliRun r = vna_cli(args, dir.path);
        ASSERT_EQ(r.rc, 0) << r.out << r.err;
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Quesmar connected");
        EXPECT_EQ(lines[1], "Scan completed");
        EXPECT_EQ(lines[2].rfind("points=401 ms=", 0), 0u) << lines[2];
        const std::vector<unsigned char> expect = {
            0x0D, 0x23, 0x00, 0x40, 0x42, 0x0F, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x23, 0x10, 0xBC,
            0x7A, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x21, 0x20, 0x91, 0x01, 0x20, 0x40, static_cast<unsigned char>(slow ? 4 : 1),
            0x20, 0x30, 0x00};
        const auto sent = tap.sent();
        // Guards the iterator range below and demands at least 51 three-byte groups after the 31
        // opening bytes, 184 bytes in all.
        ASSERT_GE(sent.size(), expect.size() + 51 * 3);
        EXPECT_EQ(std::vector<unsigned char>(sent.begin(), sent.begin() + static_cast<long>(expect.size())), expect);
        // The remaining bytes must be repeats of one three-byte group. There may be more than 51
        // of them; one or two bytes left over at the end are not examined.
        for (size_t off = expect.size(); off + 3 <= sent.size(); off += 3)
            EXPECT_TRUE(sent[off] == 0x18 && sent[off + 1] == 0x30 && sent[off + 2] == 0x08) << off;
    }
}

// Parses a Touchstone file: frequency and the numbers of each line.
struct Touchstone {
    // The complete line starting with '#', or empty if the file has none.
    std::string option;
    std::vector<uint64_t> f;
    // v[i] belongs to f[i] and leaves the frequency out: two numbers for an .s1p line, eight for
    // an .s2p line.
    std::vector<std::vector<double>> v;
};

Touchstone read_touchstone(const std::string& path)
{
    Touchstone t;
    for (const std::string& l : file_lines(path)) {
        if (l.empty() || l[0] == '!') continue;
        if (l[0] == '#') {
            t.option = l;
            continue;
        }
        const auto tok = tokens(l);
        // Frequencies are read as whole hertz, so they can be compared exactly. stoull throws if a
        // data line doesn't start with a number, which ends the test as a failure.
        t.f.push_back(std::stoull(tok[0]));
        std::vector<double> vals;
        for (size_t k = 1; k < tok.size(); k++) vals.push_back(std::strtod(tok[k].c_str(), nullptr));
        t.v.push_back(vals);
    }
    return t;
}

// Takes the five standards, applies and saves the calibration, exports one sweep in three formats,
// then recalls the file in another process and compares the two measurements.
TEST_F(Cli, CalibrationSessionExportsAndRecallsInANewProcess)
{
    // The five standards are followed by the device under test, so the scan after apply meets the
    // 100 ohm resistor.
    SimProcess sim({"--sequence", "open,short,load,isolation,thru,resistor:100"});
    const CliRun r = vna_cli({"--port",
                              sim.port(),
                              "--start",
                              "1",
                              "--stop",
                              "433.92",
                              "--points",
                              "401",
                              "connect",
                              "open",
                              "short",
                              "load",
                              "isol",
                              "thru",
                              "apply",
                              "scan",
                              "save=session.cal",
                              "export=dut.s1p",
                              "export=dut.s2p",
                              "export=dut.csv",
                              "rlc",
                              "disconnect"},
                             dir.path);
    ASSERT_EQ(r.rc, 0) << r.out << r.err;
    const auto lines = r.lines();
    // Eight status lines up to the end of the scan, its points line, the save, three exports, the
    // RLC line and the disconnect: 15.
    ASSERT_EQ(lines.size(), 15u) << r.out;
    const std::vector<std::string> head = {"Quesmar connected",  "OPEN acquised",      "SHORT acquised",
                                           "LOAD acquised",      "ISOLATION acquised", "THRU acquised",
                                           "Calibration active", "Scan completed"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), head);
    EXPECT_EQ(lines[8].rfind("points=401 ms=", 0), 0u);
    EXPECT_EQ(lines[9], "Calibration saved");
    // Each export prints its own outcome, not the status text left by the save.
    EXPECT_EQ(lines[10], "exported 401 points to dut.s1p");
    EXPECT_EQ(lines[11], "exported 401 points to dut.s2p");
    EXPECT_EQ(lines[12], "exported 401 points to dut.csv");
    EXPECT_EQ(lines[13].rfind("RLC ", 0), 0u) << lines[13];
    EXPECT_EQ(lines[14], "Not connected");

    // The exact size ties the test to the file layout at 401 points; a change to the saved format
    // shows up here.
    EXPECT_EQ(std::filesystem::file_size(dir.file("session.cal")), 16072u);

    const Touchstone s1 = read_touchstone(dir.file("dut.s1p"));
    const Touchstone s2 = read_touchstone(dir.file("dut.s2p"));
    // The unmeasured reverse parameters are said to be placeholders, right under the option line.
    const auto s2_text = file_lines(dir.file("dut.s2p"));
    ASSERT_GE(s2_text.size(), 2u);
    EXPECT_EQ(s2_text[1], "! S12 and S22 are not measured (port 2 only receives): written as 0");
    EXPECT_EQ(file_lines(dir.file("dut.s1p"))[1][0], '1');  // one port: no such comment
    EXPECT_EQ(s1.option, "# Hz S RI R 50");
    EXPECT_EQ(s2.option, "# Hz S RI R 50");
    ASSERT_EQ(s1.f.size(), 401u);
    ASSERT_EQ(s2.f.size(), 401u);
    EXPECT_EQ(s1.f.front(), 1000000u);
    EXPECT_EQ(s1.f.back(), 433920013u);  // 433.92 as a float, in Hz
    // Both files come from the same sweep, so their S11 columns must agree exactly. In an .s2p
    // line S21 follows at indexes 2 and 3, and the unmeasured S12 and S22 fill 4 to 7.
    for (size_t i = 0; i < 401; i++) {
        ASSERT_EQ(s1.v[i].size(), 2u);
        ASSERT_EQ(s2.v[i].size(), 8u);
        EXPECT_EQ(s1.v[i][0], s2.v[i][0]);
        EXPECT_EQ(s1.v[i][1], s2.v[i][1]);
        for (size_t k = 4; k < 8; k++) EXPECT_EQ(s2.v[i][k], 0.0);
    }
    // 100 ohm with 0.2 nH: S11 about 1/3 at 1 MHz; nothing transmitted.
    EXPECT_NEAR(s1.v[0][0], 1.0 / 3.0, 2e-3);
    // (100 - 50) / (100 + 50) = 1/3. At 1 MHz the 0.2 nH adds only about 0.0013 ohm of reactance,
    // so the imaginary part stays far inside the tolerance.
    EXPECT_NEAR(s1.v[0][1], 0.0, 2e-3);
    EXPECT_NEAR(std::abs(std::complex<double>(s2.v[0][2], s2.v[0][3])), 0.0, 2e-3);
    const auto csv = file_lines(dir.file("dut.csv"));
    // 401 points and one further line.
    EXPECT_EQ(csv.size(), 402u);

    // A new process on a new analyzer session: recall, then measure the resistor again.
    SimProcess dut({"--dut", "resistor:100"});
    // No range options are given, and the recall follows the connect this time. The default sweep
    // has 401 points too, so the count proves little; the comparison of the frequencies below
    // shows that the range came from the file.
    const CliRun again =
        vna_cli({"--port", dut.port(), "connect", "recall=session.cal", "scan", "export=again.s1p"}, dir.path);
    ASSERT_EQ(again.rc, 0) << again.out << again.err;
    const auto l2 = again.lines();
    ASSERT_EQ(l2.size(), 5u);
    EXPECT_EQ(l2[4], "exported 401 points to again.s1p");
    EXPECT_EQ(l2[1], "Calibration active");
    EXPECT_EQ(l2[2], "Scan completed");
    EXPECT_EQ(l2[3].rfind("points=401 ms=", 0), 0u);
    const Touchstone s3 = read_touchstone(dir.file("again.s1p"));
    ASSERT_EQ(s3.f.size(), 401u);
    EXPECT_EQ(s3.f, s1.f);  // the grid comes from the file
    // These are two separate measurements, so the real parts of S11 need only agree within 0.001.
    for (size_t i = 0; i < 401; i++) EXPECT_NEAR(s3.v[i][0], s1.v[i][0], 1e-3) << i;
}

TEST_F(Cli, TouchstoneValuesSurviveExactly)
{
    SimProcess sim({"--dut", "antenna:50M", "--noise", "1e-3"});
    const CliRun r = vna_cli(
        {"--port", sim.port(), "--start", "10", "--stop", "90", "--points", "33", "connect", "scan", "export=a.s2p"},
        dir.path);
    ASSERT_EQ(r.rc, 0) << r.err;
    for (const std::string& l : file_lines(dir.file("a.s2p"))) {
        if (l[0] == '#') continue;
        for (const std::string& t : tokens(l)) {
            // Skips the frequency, which is a whole number of hertz and not a measured float.
            if (t == tokens(l)[0]) continue;
            const float f = std::strtof(t.c_str(), nullptr);
            char back[64];
            // Nine significant digits distinguish any two floats, so a value printed this way
            // reads back as the same float. A NaN in the file would fail the comparison, as it is
            // not equal to itself.
            snprintf(back, sizeof back, "%.9g", double(f));
            EXPECT_EQ(std::strtof(back, nullptr), f);
        }
    }
}

TEST_F(Cli, WaitTakesALineFromStandardInput)
{
    SimProcess sim({"--sequence", "open,short"});
    // The input is a single newline: an empty line is enough to let the wait go on to the short.
    const CliRun r =
        vna_cli({"--port", sim.port(), "--points", "11", "connect", "open", "wait", "short"}, dir.path, "\n");
    EXPECT_EQ(r.rc, 0) << r.err;
    // The wait prints nothing of its own: no status text of the step before it again.
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"Quesmar connected", "OPEN acquised", "SHORT acquised"}));
}

// In-process, to see how much of its input a wait takes: exactly one line, however long.
TEST_F(Cli, WaitTakesOneWholeLine)
{
    // The first line is 300 characters and its newline, 301 bytes; "next" must stay unread.
    // fmemopen works on this string's own memory, so it has to outlive the stream.
    std::string input = std::string(300, 'x') + "\nnext\n";
    FILE* in = fmemopen(input.data(), input.size(), "r");
    FILE* out = tmpfile();
    ASSERT_TRUE(in && out);
    char prog[] = "vna-cli", step[] = "wait";
    char* argv[] = {prog, step, nullptr};
    // The leading :: picks the program's entry function from the header. Without it the name would
    // find the helper above, which starts a process and offers no view of the input position.
    EXPECT_EQ(::vna_cli(2, argv, out, out, in), VNA_CLI_OK);
    EXPECT_EQ(ftell(in), 301);
    fclose(in);
    fclose(out);
}

}  // namespace

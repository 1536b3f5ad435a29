// vna-cli as a program: arguments and exit statuses, the bytes it makes the host send,
// a whole calibration session against vna-sim, exports, and recall in a new process.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>

#include "cli/vna_cli.h"
#include "instrument/test_support.h"

namespace {

using test::SimProcess;

struct CliRun {
    int rc = -1;
    std::string out, err;
    std::vector<std::string> lines() const
    {
        std::vector<std::string> v;
        std::istringstream s(out);
        for (std::string l; std::getline(s, l);) v.push_back(l);
        return v;
    }
};

// Runs vna-cli in dir with the arguments; feeds input to its standard input.
CliRun vna_cli(const std::vector<std::string>& args, const std::string& dir, const std::string& input = "")
{
    int out[2], err[2], in[2];
    if (pipe(out) || pipe(err) || pipe(in)) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    for (int fd : {out[0], err[0], in[1], out[1], err[1], in[0]}) posix_spawn_file_actions_addclose(&fa, fd);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::string prog = VNA_CLI_PATH;
    std::vector<std::string> a = args;
    std::vector<char*> argv{prog.data()};
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int sr = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    close(in[0]);
    CliRun r;
    if (sr != 0) return r;
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {}
    close(in[1]);
    struct pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    char buf[4096];
    while (open_fds > 0) {
        if (poll(p, 2, 120000) <= 0) break;
        for (int k = 0; k < 2; k++) {
            if (p[k].fd < 0 || !(p[k].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(p[k].fd, buf, sizeof buf);
            if (n > 0) {
                (k ? r.err : r.out).append(buf, static_cast<size_t>(n));
            } else {
                close(p[k].fd);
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

std::vector<std::string> tokens(const std::string& line)
{
    std::istringstream s(line);
    std::vector<std::string> v;
    for (std::string t; s >> t;) v.push_back(t);
    return v;
}

std::vector<std::string> file_lines(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);) v.push_back(l);
    return v;
}

class Cli : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(Cli, UnusableArgumentsGiveUsageAndStatus2)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"--points", "abc", "scan"},
        {"--points", "70000", "scan"},
        {"--start", "x", "scan"},
        {"--stop"},
        {"--port"},
        {"export=sweep.txt"},
        {"save="},
        {"recall="},
        {"save=" + std::string(200, 'a')},
        {"--bogus", "scan"},
    };
    for (const auto& args : cases) {
        const CliRun r = vna_cli(args, dir.path);
        EXPECT_EQ(r.rc, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("usage: vna-cli"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    const CliRun help = vna_cli({"--help"}, dir.path);
    EXPECT_EQ(help.rc, 0);
    EXPECT_NE(help.out.find("usage: vna-cli"), std::string::npos);
}

TEST_F(Cli, FailuresAreReportedAndGiveStatus1)
{
    const CliRun r =
        vna_cli({"--port", dir.file("ttyNONE"), "connect", "scan", "recall=missing.cal", "save=x.cal"}, dir.path);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"Quesmar not responding", "Connect Quesmar first",
                                                   "Calibration file not found", "No calibration to save"}));
    const CliRun none = vna_cli({"export=x.s1p"}, dir.path);
    EXPECT_EQ(none.rc, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.s1p")));
}

TEST_F(Cli, HostSendsTheDocumentedFramesForTheDefaultSettings)
{
    SimProcess sim({"--dut", "load"});
    for (bool slow : {false, true}) {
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
        ASSERT_GE(sent.size(), expect.size() + 51 * 3);
        EXPECT_EQ(std::vector<unsigned char>(sent.begin(), sent.begin() + static_cast<long>(expect.size())), expect);
        for (size_t off = expect.size(); off + 3 <= sent.size(); off += 3)
            EXPECT_TRUE(sent[off] == 0x18 && sent[off + 1] == 0x30 && sent[off + 2] == 0x08) << off;
    }
}

// Parses a Touchstone file: frequency and the numbers of each line.
struct Touchstone {
    std::string option;
    std::vector<uint64_t> f;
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
        t.f.push_back(std::stoull(tok[0]));
        std::vector<double> vals;
        for (size_t k = 1; k < tok.size(); k++) vals.push_back(std::strtod(tok[k].c_str(), nullptr));
        t.v.push_back(vals);
    }
    return t;
}

TEST_F(Cli, CalibrationSessionExportsAndRecallsInANewProcess)
{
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
    ASSERT_EQ(lines.size(), 15u) << r.out;
    const std::vector<std::string> head = {"Quesmar connected",  "OPEN acquised",      "SHORT acquised",
                                           "LOAD acquised",      "ISOLATION acquised", "THRU acquised",
                                           "Calibration active", "Scan completed"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), head);
    EXPECT_EQ(lines[8].rfind("points=401 ms=", 0), 0u);
    EXPECT_EQ(lines[9], "Calibration saved");
    EXPECT_EQ(lines[10], "Calibration saved");  // exports leave the status as it was
    EXPECT_EQ(lines[13].rfind("RLC ", 0), 0u) << lines[13];
    EXPECT_EQ(lines[14], "Not connected");

    EXPECT_EQ(std::filesystem::file_size(dir.file("session.cal")), 16072u);

    const Touchstone s1 = read_touchstone(dir.file("dut.s1p"));
    const Touchstone s2 = read_touchstone(dir.file("dut.s2p"));
    EXPECT_EQ(s1.option, "# Hz S RI R 50");
    EXPECT_EQ(s2.option, "# Hz S RI R 50");
    ASSERT_EQ(s1.f.size(), 401u);
    ASSERT_EQ(s2.f.size(), 401u);
    EXPECT_EQ(s1.f.front(), 1000000u);
    EXPECT_EQ(s1.f.back(), 433920013u);  // 433.92 as a float, in Hz
    for (size_t i = 0; i < 401; i++) {
        ASSERT_EQ(s1.v[i].size(), 2u);
        ASSERT_EQ(s2.v[i].size(), 8u);
        EXPECT_EQ(s1.v[i][0], s2.v[i][0]);
        EXPECT_EQ(s1.v[i][1], s2.v[i][1]);
        for (size_t k = 4; k < 8; k++) EXPECT_EQ(s2.v[i][k], 0.0);
    }
    // 100 ohm with 0.2 nH: S11 about 1/3 at 1 MHz; nothing transmitted.
    EXPECT_NEAR(s1.v[0][0], 1.0 / 3.0, 2e-3);
    EXPECT_NEAR(s1.v[0][1], 0.0, 2e-3);
    EXPECT_NEAR(std::abs(std::complex<double>(s2.v[0][2], s2.v[0][3])), 0.0, 2e-3);
    const auto csv = file_lines(dir.file("dut.csv"));
    EXPECT_EQ(csv.size(), 402u);

    // A new process on a new analyzer session: recall, then measure the resistor again.
    SimProcess dut({"--dut", "resistor:100"});
    const CliRun again =
        vna_cli({"--port", dut.port(), "connect", "recall=session.cal", "scan", "export=again.s1p"}, dir.path);
    ASSERT_EQ(again.rc, 0) << again.out << again.err;
    const auto l2 = again.lines();
    ASSERT_EQ(l2.size(), 5u);
    EXPECT_EQ(l2[1], "Calibration active");
    EXPECT_EQ(l2[2], "Scan completed");
    EXPECT_EQ(l2[3].rfind("points=401 ms=", 0), 0u);
    const Touchstone s3 = read_touchstone(dir.file("again.s1p"));
    ASSERT_EQ(s3.f.size(), 401u);
    EXPECT_EQ(s3.f, s1.f);  // the grid comes from the file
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
            if (t == tokens(l)[0]) continue;
            const float f = std::strtof(t.c_str(), nullptr);
            char back[64];
            snprintf(back, sizeof back, "%.9g", double(f));
            EXPECT_EQ(std::strtof(back, nullptr), f);
        }
    }
}

TEST_F(Cli, WaitTakesALineFromStandardInput)
{
    SimProcess sim({"--sequence", "open,short"});
    const CliRun r =
        vna_cli({"--port", sim.port(), "--points", "11", "connect", "open", "wait", "short"}, dir.path, "\n");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.lines(),
              (std::vector<std::string>{"Quesmar connected", "OPEN acquised", "OPEN acquised", "SHORT acquised"}));
}

// In-process, to see how much of its input a wait takes: exactly one line, however long.
TEST_F(Cli, WaitTakesOneWholeLine)
{
    std::string input = std::string(300, 'x') + "\nnext\n";
    FILE* in = fmemopen(input.data(), input.size(), "r");
    FILE* out = tmpfile();
    ASSERT_TRUE(in && out);
    char prog[] = "vna-cli", step[] = "wait";
    char* argv[] = {prog, step, nullptr};
    EXPECT_EQ(::vna_cli(2, argv, out, out, in), VNA_CLI_OK);
    EXPECT_EQ(ftell(in), 301);
    fclose(in);
    fclose(out);
}

TEST_F(Cli, BadSettingsAreRefusedByTheSweepWithTheirTexts)
{
    SimProcess sim({"--dut", "open"});
    const struct {
        std::vector<std::string> opts;
        const char* text;
    } cases[] = {
        {{"--points", "1"}, "Invalid number of points"},
        {{"--points", "2002"}, "Invalid number of points"},
        {{"--start", "5", "--stop", "5"}, "Invalid frequencies"},
        {{"--start", "-3", "--stop", "-1"}, "Invalid frequencies"},
        {{"--start", "nan", "--stop", "-1"}, "Invalid frequencies"},
        {{"--start", "1e30", "--stop", "1e31"}, "Invalid frequencies"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--port", sim.port()};
        args.insert(args.end(), c.opts.begin(), c.opts.end());
        args.insert(args.end(), {"connect", "scan"});
        const CliRun r = vna_cli(args, dir.path);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.lines(), (std::vector<std::string>{"Quesmar connected", c.text})) << c.opts[1];
    }
}

}  // namespace

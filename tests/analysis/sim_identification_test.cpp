// End to end: the simulated analyzer measures a part through its error box, vna-cli
// calibrates with the five standards, sweeps, exports the CSV and identifies the part.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

// Runs two child processes against each other, once for each part in the list at the end. The
// simulator prints the path of its port as its first line. The command-line tool is then started
// on that port in a temporary directory, and its output is collected until it exits with status 0.
// The test parses the last line of that output and recomputes columns of the exported CSV from the
// S11 values in the same row. The simulator has to outlive the tool, so it is created first and
// destroyed last.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Counted afresh by each read_line() or finish() call, not once for the whole test.
constexpr auto DEADLINE = std::chrono::seconds(120);

// A child process with its standard output on a pipe; ended (SIGTERM, then SIGKILL) and
// reaped when it goes out of scope.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::string& cwd = "")
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        // posix_spawn leaves the pid unspecified when it fails. Resetting it to -1 makes started()
        // false and keeps the destructor from signalling, since kill() with -1 addresses every
        // process it may reach.
        if (posix_spawn(&pid_, args[0].c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        // The parent's copy of the write end must go, or reading would not see the end of the
        // output after the child exits and would wait for the deadline.
        close(out[1]);
        fd_ = out[0];
    }
    ~Child()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGTERM);
            const auto until = Clock::now() + std::chrono::seconds(10);
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (Clock::now() > until) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                usleep(10000);
            }
        }
        if (fd_ >= 0) close(fd_);
    }
    // A copy would signal the same process and close the same descriptor a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // One line of output (without the newline); false at the end or after the deadline.
    bool read_line(std::string& line)
    {
        line.clear();
        const auto until = Clock::now() + DEADLINE;
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                // Text after the newline stays buffered for the next read_line() or finish().
                buffer_.erase(0, nl + 1);
                return true;
            }
            if (!fill(until)) return false;
        }
    }

    // Everything up to the end of the output, then the exit status (-1 on a timeout).
    int finish(std::string& output)
    {
        const auto until = Clock::now() + DEADLINE;
        // Drained before waiting for the exit: a child blocked on a full pipe would not end.
        while (fill(until)) {}
        output = buffer_;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            // reaped_ stays false here, so the destructor still ends the child. Death by a signal
            // also gives -1, but with the child reaped.
            if (Clock::now() > until) return -1;
            usleep(10000);
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    bool fill(Clock::time_point until)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[4096];
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        // 0 is the end of the output; a hang-up also wakes poll(), so remaining bytes are read
        // first.
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
    std::string buffer_;
};

struct PartCase {
    const char* device;  // vna-sim device
    char letter;
    double value;  // ohm, nH or pF (a capacitor reads 0.1 pF less)
    const char* unit;
};

void PrintTo(const PartCase& c, std::ostream* os)
{
    *os << c.device;
}

class SimulatedPart : public ::testing::TestWithParam<PartCase> {
protected:
    // A fatal failure here skips the test body. With an empty dir, Child would not change
    // directory and sweep.csv would land in the current one.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    test::TempDir temp{"analysis-e2e"};
    const std::string& dir = temp.path;
};

// An empty or unreadable cell counts as 0, so "1,,3" gives 1, 0, 3 and later columns keep their
// index.
std::vector<double> numbers(const std::string& line)
{
    std::vector<double> out;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, ',');) out.push_back(std::strtod(cell.c_str(), nullptr));
    return out;
}

TEST_P(SimulatedPart, IsIdentifiedAfterCalibration)
{
    const PartCase c = GetParam();
    // The standards stand in the same order as the tool's commands below, with the part last for
    // the scan.
    Child sim({VNA_SIM_PATH, "--sequence", std::string("open,short,load,isolation,thru,") + c.device});
    ASSERT_TRUE(sim.started());
    std::string port;
    ASSERT_TRUE(sim.read_line(port));
    ASSERT_EQ(port.rfind("/dev/", 0), 0u) << port;

    Child cli({VNA_CLI_PATH, "--port", port, "--start", "1", "--stop", "200", "--points", "201", "connect", "open",
               "short", "load", "isol", "thru", "apply", "scan", "export=sweep.csv", "rlc"},
              dir);
    ASSERT_TRUE(cli.started());
    std::string output;
    ASSERT_EQ(cli.finish(output), 0) << output;

    // The identification line is the last one.
    std::string last = output.substr(0, output.size() - 1);
    // With a single line rfind() gives npos, and npos + 1 wraps to 0, which keeps the whole line.
    last = last.substr(last.rfind('\n') + 1);
    char letter = 0;
    double value = 0, mhz = 0;
    char unit[8] = {};
    int point = -1;
    ASSERT_EQ(std::sscanf(last.c_str(), "RLC %c %lf %7s at %lf MHz point %d", &letter, &value, unit, &mhz, &point), 5)
        << output;
    EXPECT_EQ(letter, c.letter);
    EXPECT_NEAR(value, c.value, 0.03 * c.value) << last;
    EXPECT_STREQ(unit, c.unit);
    ASSERT_GE(point, 0);
    ASSERT_LT(point, 201);
    // 201 points from 1 to 200 MHz: 0.995 MHz apart.
    EXPECT_NEAR(mhz, 1.0 + point * 0.995, 1e-3) << last;

    // The CSV's derived columns agree with its own S11/S21 columns and the physics.
    std::ifstream csv(dir + "/sweep.csv");
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line,
              "frequency_hz,s11_re,s11_im,s21_re,s21_im,s11_mag,s11_db,s11_phase_deg,swr,z_re,z_im,s21_mag,"
              "s21_db,s21_phase_deg");
    int rows = 0;
    while (std::getline(csv, line)) {
        const std::vector<double> v = numbers(line);
        // Fatal, because the checks below index up to v[10].
        ASSERT_EQ(v.size(), 14u) << line;
        const std::complex<double> g(v[1], v[2]);
        const double mag = std::abs(g);
        EXPECT_NEAR(v[0], 1e6 + rows * 995000.0, 1.0) << line;
        EXPECT_NEAR(v[5], mag, 1e-6) << line;
        // The logarithm runs to minus infinity as the magnitude nears 0.
        if (mag > 1e-6) {
            EXPECT_NEAR(v[6], 20 * std::log10(mag), 1e-3) << line;
        }
        // The ratio grows without bound towards total reflection; at 0.99 it is already 199.
        if (mag < 0.99) {
            EXPECT_NEAR(v[8], (1 + mag) / (1 - mag), 1e-3 * v[8]) << line;
        }
        // Inverse of G = (Z - 50) / (Z + 50): G = 1/3 gives 50 * (4/3) / (2/3) = 100 ohm. The
        // tolerance grows with |Z| because rounding in G is magnified near G = 1.
        const std::complex<double> z = 50.0 * (1.0 + g) / (1.0 - g);
        EXPECT_NEAR(v[9], z.real(), 1e-3 * (1 + std::abs(z))) << line;
        EXPECT_NEAR(v[10], z.imag(), 1e-3 * (1 + std::abs(z))) << line;
        rows++;
    }
    EXPECT_EQ(rows, 201);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, SimulatedPart,
    ::testing::Values(PartCase{"resistor:100", 'R', 100.0, "ohm"}, PartCase{"resistor:2k", 'R', 2000.0, "ohm"},
                      PartCase{"inductor:100n", 'L', 100.0, "nH"}, PartCase{"inductor:1u", 'L', 1000.0, "nH"},
                      PartCase{"capacitor:100p", 'C', 99.9, "pF"}, PartCase{"capacitor:10p", 'C', 9.9, "pF"}),
    [](const ::testing::TestParamInfo<PartCase>& p) {
        // GoogleTest accepts only letters, digits and underscores in these names: "resistor:100"
        // becomes "resistor_100".
        std::string n = p.param.device;
        for (char& ch : n)
            if (ch == ':') ch = '_';
        return n;
    });

}  // namespace

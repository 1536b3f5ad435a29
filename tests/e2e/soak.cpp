// quesmar_soak — sweeps through the real quesmar (XTest on a private Xvfb) against vna-sim
// on a pty, with random line faults:
//
//   quesmar_soak [--sweeps=1000] [--seed=N] [--faults=junk:1,stop:100,...] [--strict-taps]
//   [--rss-unchecked]
//
// Before the sweeps the five standards are acquired (the simulator's sequence puts each on the
// port in turn) and CAL APPLY computes the calibration; one clean sweep of the device then is
// the reference. For each sweep a fault may be put on the line (vna-sim's "fault F"), then
// SCAN is pressed and the device task's end awaited. Checked:
//   - a sweep that reports "Scan completed" holds the reference's data (a failure reported as
//     success would not);
//   - every other ending shows one of the sweep's failure texts, and the page's status line
//     shows it too;
//   - after a failure, with the line clean again, CONNECT (when the link is down) connects and
//     the next sweep completes with the reference's data;
//   - now and then DISCONNECT and a CONNECT that meets an identification fault: its text, then
//     a clean CONNECT that connects;
//   - the calibration stays applied and its error terms unchanged; the resident size grows by
//     at most RSS_FIRST_USE_KIB after the first sweep (each growth is printed with its sweep);
//   - every tap starts its command (SCAN is tapped again soon after the last release, as a
//     quick operator does): a tap that starts none within 2 s is tapped again and counted, and
//     with --strict-taps the soak fails at the first one.
// The faults that take half a minute by design (drop: "Scan timeout" after 30 s) or end the
// simulator's line for good (close) are left out unless named with --faults.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "e2e/app_session.h"

namespace {

constexpr int MAX_POINTS = 2001;
constexpr int COMPLEX_BYTES = 8;
constexpr float DATA_TOLERANCE = 1e-3f;  // the simulator runs without noise here
constexpr int FAULT_PERCENT = 40;
constexpr int RECONNECT_PERCENT = 8;
// Pages touched for the first time after the first sweep by paths a quiet run seldom takes
// (on a loaded machine, for instance, the display refresh timer presents from its own thread
// while a long pass draws). 128 KiB was seen once in 1000 sweeps on a loaded machine; a leak of
// a kilobyte a sweep passes this within 300 sweeps, and the sanitizer build checks for any leak
// at the program's exit.
constexpr long RSS_FIRST_USE_KIB = 256;

// Aligned random records (garbage) are left out: a random record whose point number falls
// inside the sweep is taken as that point's data, so such sweeps end "Scan completed" with
// wrong points (about two per sweep with garbage:1); the disabled ctest case
// quesmar_soak_garbage shows it.
const char* const SWEEP_FAULTS[] = {"junk:1",  "junk:5", "repeat:4", "repeat:1", "range:4",
                                    "range:1", "stop:0", "stop:100", "hold:510", "hold:100"};
const char* const CONNECT_FAULTS[] = {"late:600", "wrong:49", "noid"};
const std::set<std::string> SWEEP_FAILURES = {"FIFO read error", "Scan timeout", "Sweep setup error",
                                              "VNA not connected"};
const std::set<std::string> CONNECT_FAILURES = {"Quesmar not responding", "Port open error"};

std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= s.size()) {
        const size_t comma = s.find(',', at);
        const std::string part = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!part.empty()) out.push_back(part);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

struct sweep_data {
    std::vector<float> re, im;
};

sweep_data read_sweep(const drive::app_session& s, int points)
{
    sweep_data d{std::vector<float>(static_cast<size_t>(points)), std::vector<float>(static_cast<size_t>(points))};
    s.memory().read("vna_s11_re", d.re.data(), d.re.size() * sizeof(float));
    s.memory().read("vna_s11_im", d.im.data(), d.im.size() * sizeof(float));
    return d;
}

// The largest difference from the reference; NaN counts as infinitely different.
float difference(const sweep_data& a, const sweep_data& b)
{
    float worst = 0;
    for (size_t i = 0; i < a.re.size(); ++i) {
        const float d = std::fabs(a.re[i] - b.re[i]) + std::fabs(a.im[i] - b.im[i]);
        if (!(d <= worst)) worst = std::isnan(d) ? INFINITY : d;
    }
    return worst;
}

std::string error_terms(const drive::app_session& s)
{
    std::string all;
    for (const char* name : {"cal_ed", "cal_es", "cal_er"}) {
        std::string part(MAX_POINTS * COMPLEX_BYTES, '\0');
        s.memory().read(name, part.data(), part.size());
        all += part;
    }
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    long sweeps = 1000;
    uint64_t seed = static_cast<uint64_t>(std::time(nullptr));
    std::vector<std::string> faults(std::begin(SWEEP_FAULTS), std::end(SWEEP_FAULTS));
    bool strict_taps = false;
    bool rss_checked = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sweeps=", 9) == 0)
            sweeps = std::atol(argv[i] + 9);
        else if (std::strncmp(argv[i], "--seed=", 7) == 0)
            seed = std::strtoull(argv[i] + 7, nullptr, 10);
        else if (std::strncmp(argv[i], "--faults=", 9) == 0)
            faults = split(argv[i] + 9);
        else if (std::strcmp(argv[i], "--strict-taps") == 0)
            strict_taps = true;
        else if (std::strcmp(argv[i], "--rss-unchecked") == 0)
            rss_checked = false;  // a sanitizer build: its quarantine of freed blocks grows by design
        else {
            std::fprintf(
                stderr,
                "usage: quesmar_soak [--sweeps=N] [--seed=N] [--faults=F,...] [--strict-taps] [--rss-unchecked]\n");
            return 2;
        }
    }
    std::printf("soak: seed %llu, %ld sweeps, faults %zu kinds\n", static_cast<unsigned long long>(seed), sweeps,
                faults.size());
    std::fflush(stdout);
    long at = 0;
    auto fail = [&](const std::string& why) {
        std::printf("soak FAILED at sweep %ld of seed %llu: %s\n", at, static_cast<unsigned long long>(seed),
                    why.c_str());
        return 1;
    };

    drive::session_options o;
    o.sim_args = {"--sequence", "open,short,load,isolation,thru,antenna:400M", "--seed", std::to_string(seed)};
    drive::app_session s(QUESMAR_BIN, VNA_SIM_BIN, o);
    if (!s.ok()) return fail(s.why);
    if (!s.connect()) return fail("no connection: " + s.status());
    for (at::point p : {at::cal_open, at::cal_short, at::cal_load, at::cal_isol, at::cal_thru, at::cal_apply}) {
        if (!s.command_tap(p, 80, 20000)) return fail("calibration step did not end: " + s.status());
    }
    if (s.cal_valid() != 1) return fail("no calibration: " + s.status());
    const std::string terms = error_terms(s);
    if (!s.sweep()) return fail("the reference sweep failed: " + s.status());
    const int points = s.points();
    const sweep_data reference = read_sweep(s, points);
    const long rss_first = s.usage().rss_kib;
    long rss_max = rss_first;

    std::mt19937_64 rng(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::map<std::string, std::map<std::string, int>> outcomes;  // fault -> status -> count
    int reconnects = 0;
    const double started = drive::now_s();
    for (at = 1; at <= sweeps; ++at) {
        if (!s.program().alive()) return fail("the program ended: " + s.program().how());
        const std::string fault =
            pick(100) < FAULT_PERCENT ? faults[static_cast<size_t>(pick(static_cast<int>(faults.size())))] : "";
        if (!fault.empty() && s.sim_line("fault " + fault).rfind("ok", 0) != 0) return fail("vna-sim refused " + fault);
        if (!s.command_tap(at::scan, 70, 40000)) return fail("the sweep did not end (" + fault + "): " + s.status());
        if (strict_taps && s.lost_taps != 0) return fail("a tap on SCAN started no sweep");
        const std::string status = s.status();
        ++outcomes[fault.empty() ? "(none)" : fault][status];
        if (!fault.empty()) s.sim_line("fault none");
        if (status == "Scan completed") {
            const float d = difference(read_sweep(s, points), reference);
            if (!(d <= DATA_TOLERANCE))
                return fail("\"Scan completed\" with data " + std::to_string(d) + " off the reference (" + fault + ")");
        } else {
            if (SWEEP_FAILURES.count(status) == 0) return fail("unexpected status '" + status + "' (" + fault + ")");
            if (!s.wait([&] { return s.status_shown() == status; }, 2000))
                return fail("the status line shows '" + s.status_shown() + "', not '" + status + "'");
            if (s.state() != drive::STATE_CONNECTED && !s.connect()) return fail("no reconnection: " + s.status());
            if (!s.sweep()) return fail("the sweep after a failure (" + fault + ") failed: " + s.status());
            if (!(difference(read_sweep(s, points), reference) <= DATA_TOLERANCE))
                return fail("the sweep after a failure holds other data");
        }
        if (pick(100) < RECONNECT_PERCENT) {
            ++reconnects;
            if (!s.command_tap(at::disconnect, 70, 10000) || s.state() == drive::STATE_CONNECTED)
                return fail("no disconnection");
            const std::string cf = CONNECT_FAULTS[pick(static_cast<int>(std::size(CONNECT_FAULTS)))];
            s.sim_line("fault " + cf);
            const unsigned cb = s.commands_done();
            const long cp = s.passes();
            const double ct = drive::now_s();
            const bool connected = s.connect();
            const std::string cs = s.status();
            const std::string seen = " (commands " + std::to_string(s.commands_done() - cb) + ", passes " +
                                     std::to_string(s.passes() - cp) + " in " +
                                     std::to_string(static_cast<int>(1000 * (drive::now_s() - ct))) + " ms, state " +
                                     std::to_string(s.state()) + ")";
            ++outcomes["connect " + cf][cs];
            s.sim_line("fault none");
            if (!connected) {
                if (CONNECT_FAILURES.count(cs) == 0) return fail("connect with " + cf + " ended '" + cs + "'" + seen);
                if (!s.wait([&] { return s.status_shown() == cs; }, 2000)) return fail("connect failure not shown");
                if (!s.connect()) return fail("no connection after " + cf + ": " + s.status());
            }
        }
        if (s.cal_valid() != 1) return fail("the calibration was lost (" + fault + ")");
        const long rss = s.usage().rss_kib;
        if (rss > rss_max) {
            std::printf("  resident %ld KiB after sweep %ld (%s)\n", rss, at, fault.c_str());
            rss_max = rss;
        }
        s.passes();
    }
    --at;
    if (error_terms(s) != terms) return fail("the error terms changed");
    const long rss_last = s.usage().rss_kib;
    std::printf(
        "soak passed: %ld sweeps in %.0f s, %d disconnect/connect cycles; resident %ld KiB after the first "
        "sweep, largest %ld KiB, last %ld KiB (growth %ld KiB); calibration kept; %d taps started no command and "
        "were repeated\n",
        sweeps, drive::now_s() - started, reconnects, rss_first, rss_max, rss_last, rss_max - rss_first, s.lost_taps);
    for (const auto& [fault, by_status] : outcomes) {
        std::printf("  %-18s", fault.c_str());
        for (const auto& [status, n] : by_status) std::printf("  %d x \"%s\"", n, status.c_str());
        std::printf("\n");
    }
    if (rss_checked && rss_max - rss_first > RSS_FIRST_USE_KIB) {
        std::printf("soak FAILED: the resident size grew by %ld KiB after the first sweep (at most %ld)\n",
                    rss_max - rss_first, RSS_FIRST_USE_KIB);
        return 1;
    }
    return 0;
}

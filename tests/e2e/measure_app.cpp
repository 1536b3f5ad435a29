// quesmar_measure — the whole program's figures, measured from outside on a private Xvfb
// against the unpaced simulator (vna-sim on a pty, quesmar --p<pty>):
//   1. idle with a 2001-point sweep on screen (S11 tab with both traces, then the S21 tab):
//      CPU % of one core over --seconds, and passes per second (target: at most 5 %, 20/s);
//   2. continuous sweeping ("continue" ticked): sweeps per second, passes per second (target:
//      still 20), CPU %;
//   3. resident size over --sweeps continuous sweeps: after the first and the largest later
//      (target: flat after the first, at most 64 MiB).
// Passes are the page engine's own pass counter, read from the program's memory; CPU time
// and resident size come from /proc/<pid>/stat.
//
//   quesmar_measure [--seconds=20] [--sweeps=1000] [--points=2001]
// Prints one line per figure; exit status 1 only when the program could not be measured.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/app_session.h"

namespace {

struct figures {
    double cpu_pct = 0, passes_per_s = 0, sweeps_per_s = 0;
    std::string threads;  // the busiest threads: CPU % and wake-ups per second
};

struct thread_sample {
    double cpu_s = 0;
    long switches = 0;
};

// Every thread's CPU time and voluntary context switches (each one a wake-up of a sleeper).
std::map<std::string, thread_sample> threads_of(pid_t pid)
{
    std::map<std::string, thread_sample> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string tid = e->d_name;
        const drive::proc_usage u = drive::proc_usage::of_path(dir + "/" + tid + "/stat");
        thread_sample t;
        t.cpu_s = u.cpu_s;
        const std::string status = drive::read_file(dir + "/" + tid + "/status");
        const size_t at = status.find("voluntary_ctxt_switches:");
        if (at != std::string::npos) t.switches = std::atol(status.c_str() + at + 24);
        out[tid] = t;
    }
    closedir(d);
    return out;
}

std::string thread_report(const std::map<std::string, thread_sample>& a, const std::map<std::string, thread_sample>& b,
                          double seconds, pid_t pid)
{
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [tid, t1] : b) {
        auto it = a.find(tid);
        if (it == a.end()) continue;
        const double pct = 100.0 * (t1.cpu_s - it->second.cpu_s) / seconds;
        const double wakes = static_cast<double>(t1.switches - it->second.switches) / seconds;
        char row[160];
        std::snprintf(row, sizeof row, "%s%s %.1f %% %.0f wake-ups/s", tid.c_str(),
                      tid == std::to_string(pid) ? " (main)" : "", pct, wakes);
        rows.emplace_back(pct + wakes * 1e-9, row);
    }
    std::sort(rows.rbegin(), rows.rend());
    std::string s;
    for (size_t i = 0; i < rows.size() && i < 5; ++i) s += (i ? "; " : "") + rows[i].second;
    return s;
}

// CPU and passes over a window of `seconds`.
figures measure(drive::app_session& s, double seconds)
{
    const drive::proc_usage u0 = s.usage();
    const auto th0 = threads_of(s.program().pid);
    const long p0 = s.passes();
    const unsigned c0 = s.commands_done();
    const double t0 = drive::now_s();
    while (drive::now_s() - t0 < seconds) {
        drive::sleep_ms(200);
        s.passes();  // keep the 16-bit counter unwrapped
    }
    const double t1 = drive::now_s();
    const drive::proc_usage u1 = s.usage();
    const auto th1 = threads_of(s.program().pid);
    figures f;
    f.threads = thread_report(th0, th1, t1 - t0, s.program().pid);
    f.cpu_pct = 100.0 * (u1.cpu_s - u0.cpu_s) / (t1 - t0);
    f.passes_per_s = static_cast<double>(s.passes() - p0) / (t1 - t0);
    f.sweeps_per_s = static_cast<double>(s.commands_done() - c0) / (t1 - t0);
    std::printf("  threads: %s\n", f.threads.c_str());
    return f;
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// Types a value into an edit field with the keys of a physical keyboard.
bool type_field(drive::app_session& s, at::point field, const char* digits)
{
    s.tap(field);
    if (!s.wait([&] { return s.editing() > 0; }, 3000)) return false;
    drive::sleep_ms(200);
    for (const char* c = digits; *c; ++c) {
        const char key[2] = {*c, 0};
        s.type_key(key);
    }
    s.type_key("Return");
    return s.wait([&] { return s.editing() <= 0 && s.keyboard_shown() == 0; }, 3000);
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 20;
    int sweeps = 1000, points = 2001;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::atof(argv[i] + 10);
        else if (std::strncmp(argv[i], "--sweeps=", 9) == 0)
            sweeps = std::atoi(argv[i] + 9);
        else if (std::strncmp(argv[i], "--points=", 9) == 0)
            points = std::atoi(argv[i] + 9);
        else {
            std::fprintf(stderr, "usage: quesmar_measure [--seconds=S] [--sweeps=N] [--points=N]\n");
            return 2;
        }
    }
    drive::session_options o;
    o.sim_args = {"--dut", "antenna:400M", "--noise", "0.0001"};
    drive::app_session s(QUESMAR_BIN, VNA_SIM_BIN, o);
    if (!s.ok()) {
        std::fprintf(stderr, "quesmar_measure: %s\n", s.why.c_str());
        return 1;
    }
    if (!s.connect()) {
        std::fprintf(stderr, "quesmar_measure: no connection: %s\n", s.status().c_str());
        return 1;
    }
    if (!type_field(s, at::epoints, std::to_string(points).c_str()) || s.points() != points) {
        std::fprintf(stderr, "quesmar_measure: the points field took %d, not %d\n", s.points(), points);
        return 1;
    }
    s.tap(at::lower_selector);  // the lower S11 trace on (magnitude): chart and both traces
    if (!s.sweep()) {
        std::fprintf(stderr, "quesmar_measure: no sweep: %s\n", s.status().c_str());
        return 1;
    }
    drive::sleep_ms(1000);
    std::printf("quesmar %s against vna-sim (unpaced), %d points, windows of %.0f s\n", QUESMAR_BIN, points, seconds);

    const figures s11 = measure(s, seconds);
    std::printf("idle, S11 tab (chart, both traces): CPU %.2f %% of one core (target <= 5 %%: %s), %.2f passes/s\n",
                s11.cpu_pct, verdict(s11.cpu_pct <= 5.0), s11.passes_per_s);
    s.tap(at::tab_s21);
    drive::sleep_ms(500);
    const figures s21 = measure(s, seconds);
    std::printf("idle, S21 tab (phase, gain):        CPU %.2f %% of one core (target <= 5 %%: %s), %.2f passes/s\n",
                s21.cpu_pct, verdict(s21.cpu_pct <= 5.0), s21.passes_per_s);

    // Continuous sweeping on the S11 tab (the Smith chart's trigger) and on the S21 tab (the
    // gain trace's).
    s.tap(at::tab_s11);
    s.tap(at::contin);
    const unsigned before = s.commands_done();
    s.tap(at::scan);
    if (!s.wait([&] { return s.commands_done() >= before + 3; }, 20000)) {
        std::fprintf(stderr, "quesmar_measure: continuous sweeping does not run: %s\n", s.status().c_str());
        return 1;
    }
    const figures cont = measure(s, seconds);
    std::printf("continuous, S11 tab: %.2f sweeps/s, %.2f passes/s (target 20: %s), CPU %.1f %%\n", cont.sweeps_per_s,
                cont.passes_per_s, verdict(cont.passes_per_s >= 19.5), cont.cpu_pct);
    s.tap(at::tab_s21);
    drive::sleep_ms(500);
    const figures cont21 = measure(s, seconds);
    std::printf("continuous, S21 tab: %.2f sweeps/s, %.2f passes/s (target 20: %s), CPU %.1f %%\n", cont21.sweeps_per_s,
                cont21.passes_per_s, verdict(cont21.passes_per_s >= 19.5), cont21.cpu_pct);

    // Resident size over the sweeps, counted from the first completed one.
    const unsigned first = s.commands_done();
    if (!s.wait([&] { return s.commands_done() > first; }, 20000)) return 1;
    const long rss_first = s.usage().rss_kib;
    long rss_max = rss_first, rss_last = rss_first;
    const double t0 = drive::now_s();
    int failed = 0;
    std::string last_status;
    while (static_cast<int>(s.commands_done() - first) < sweeps) {
        if (!s.program().alive()) {
            std::fprintf(stderr, "quesmar_measure: the program ended (%s)\n", s.program().how().c_str());
            return 1;
        }
        const std::string st = s.status();
        if (st != "Scan completed" && st != "Scanning..." && st != last_status) ++failed;
        last_status = st;
        const unsigned done = s.commands_done();
        if (!s.wait([&] { return s.commands_done() != done; }, 40000)) {
            std::fprintf(stderr, "quesmar_measure: sweeping stopped after %u sweeps: %s\n", done - first, st.c_str());
            return 1;
        }
        rss_last = s.usage().rss_kib;
        if (rss_last > rss_max) rss_max = rss_last;
        s.passes();
    }
    const double took = drive::now_s() - t0;
    std::printf(
        "resident size over %d sweeps (%.1f s, %.2f sweeps/s): %ld KiB after the first, largest %ld KiB, "
        "last %ld KiB: growth %ld KiB (target 0: %s), %.1f MiB (target <= 64 MiB: %s)\n",
        sweeps, took, sweeps / took, rss_first, rss_max, rss_last, rss_max - rss_first, verdict(rss_max == rss_first),
        rss_max / 1024.0, verdict(rss_max <= 64 * 1024));
    if (failed) std::printf("(%d sweeps did not complete)\n", failed);
    s.tap(at::stop);
    return 0;
}

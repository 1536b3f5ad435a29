// vna-sim: the simulated analyzer on a pseudo-terminal.
//
//   vna-sim [--dut DEVICE | --sequence D1,D2,...] [--noise LEVEL] [--baud N]
//           [--fault F[:k]]... [--seed N] [--trace] [--quit-on-eof]
//
// The first line of standard output is the slave device the host opens. Then it serves until
// SIGTERM, SIGINT or SIGHUP, or the command "quit" on standard input; the end of standard
// input only ends it with --quit-on-eof (so it can run with stdin on /dev/null). Commands on
// standard input, one per line, are those of vna_sim.h; each is answered by one line ("ok",
// "ok ..." or "error: ...") on standard output. Exit status 0, 2 for unusable arguments, 1
// when the pty cannot be opened.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sim/vna_sim.h"

namespace {

constexpr const char* usage_text =
    "usage: vna-sim [--dut DEVICE | --sequence D1,D2,...] [--noise LEVEL] [--baud N]\n"
    "               [--fault F[:k]]... [--seed N] [--trace] [--quit-on-eof]\n"
    "devices: open short load isolation thru resistor:R inductor:L capacitor:C\n"
    "         antenna:F bandpass:F[:B]   (values take f p n u m k M G suffixes)\n"
    "faults:  late[:ms] wrong[:byte] noid stop[:k] garbage[:k] junk[:k] repeat[:k]\n"
    "         range[:k] drop[:i] close[:k] hold[:ms]   (\"none\" clears)\n"
    "stdin:   dut D | sequence D,... | fault F | noise L | baud N | status | quit\n";

int usage(const char* why)
{
    if (why) std::fprintf(stderr, "vna-sim: %s\n", why);
    std::fputs(usage_text, stderr);
    return 2;
}

// "--name value" or "--name=value"; advances *i past what it took.
const char* value_of(const char* name, int argc, char** argv, int* i)
{
    const std::size_t len = std::strlen(name);
    const char* a = argv[*i];
    if (std::strncmp(a, name, len) != 0) return nullptr;
    if (a[len] == '=') return a + len + 1;
    if (a[len] != '\0' || *i + 1 >= argc) return nullptr;
    return argv[++*i];
}

int parse_number(const char* text, double* out)
{
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

struct stdin_reader_args {
    int sim;
    bool quit_on_eof;
};

void read_commands(stdin_reader_args a)
{
    char line[VNASIM_TEXT_SIZE];
    char reply[VNASIM_TEXT_SIZE];
    while (std::fgets(line, sizeof line, stdin)) {
        const vnasim_command_result r = vnasim_command(a.sim, line, reply, sizeof reply);
        if (reply[0]) {
            std::printf("%s\n", reply);
            std::fflush(stdout);
        }
        if (r == VNASIM_QUIT) {
            kill(getpid(), SIGTERM);
            return;
        }
    }
    if (a.quit_on_eof) kill(getpid(), SIGTERM);
}

}  // namespace

int main(int argc, char** argv)
{
    vnasim_options opt;
    vnasim_default_options(&opt);
    bool quit_on_eof = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = nullptr;
        double number = 0;
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (std::strcmp(a, "--trace") == 0) {
            opt.trace = 1;
        } else if (std::strcmp(a, "--quit-on-eof") == 0) {
            quit_on_eof = true;
        } else if ((v = value_of("--dut", argc, argv, &i)) || (v = value_of("--sequence", argc, argv, &i))) {
            if (std::strlen(v) >= sizeof opt.devices) return usage("device list too long");
            std::snprintf(opt.devices, sizeof opt.devices, "%s", v);
        } else if ((v = value_of("--fault", argc, argv, &i))) {
            const std::size_t used = std::strlen(opt.faults);
            if (used + std::strlen(v) + 2 > sizeof opt.faults) return usage("too many faults");
            std::snprintf(opt.faults + used, sizeof opt.faults - used, "%s%s", used ? "," : "", v);
        } else if ((v = value_of("--noise", argc, argv, &i))) {
            if (!parse_number(v, &opt.noise)) return usage("bad --noise");
        } else if ((v = value_of("--baud", argc, argv, &i))) {
            if (!parse_number(v, &number) || !(number >= 0) || number > 1e9) return usage("bad --baud");
            opt.baud = static_cast<unsigned>(number);
        } else if ((v = value_of("--seed", argc, argv, &i))) {
            char* end = nullptr;
            opt.seed = std::strtoull(v, &end, 0);
            if (end == v || *end) return usage("bad --seed");
        } else {
            char why[128];
            std::snprintf(why, sizeof why, "unknown or incomplete option '%s'", a);
            return usage(why);
        }
    }
    char why[160];
    if (!vnasim_check_options(&opt, why, sizeof why)) return usage(why);

    // Signals are taken by sigwait below; every thread started from here inherits the mask.
    signal(SIGPIPE, SIG_IGN);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    const int sim = vnasim_start(&opt, why, sizeof why);
    if (sim < 0) {
        std::fprintf(stderr, "vna-sim: %s\n", why);
        return 1;
    }
    std::printf("%s\n", vnasim_slave_path(sim));
    std::fflush(stdout);
    vnasim_serve_thread(sim);
    std::thread(read_commands, stdin_reader_args{sim, quit_on_eof}).detach();

    int sig = 0;
    while (sigwait(&ending, &sig) != 0) {}
    vnasim_stop(sim);
    std::fflush(stdout);
    // The command reader may still sit in fgets; leave without running it down.
    std::_Exit(0);
}

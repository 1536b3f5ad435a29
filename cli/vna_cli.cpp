// The steps of vna-cli. The device task runs on its own thread exactly as in the
// application; this side only posts commands and reads the instrument globals.
#include "cli/vna_cli.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "analysis/export.h"
#include "cli/touchstone.h"
#include "instrument/vna_quesmar.h"
#include "runtime/serial.h"
#include "runtime/timers.h"

namespace {

constexpr int VNA_PORT = 3;
// Longest a command may take: a sweep gives up after 30 s, so this only guards a hang.
constexpr unsigned COMMAND_DEADLINE_MS = 120000;
constexpr size_t RLC_LINE_SIZE = 160;

const char USAGE[] =
    "usage: vna-cli [--port DEVICE] [--start MHZ] [--stop MHZ] [--points N] [--slow] STEP...\n"
    "       --start, --stop: finite, not negative, start below stop (default 1 and 800)\n"
    "       --points: 2 to 2001 (default 401); recall= takes the file's range instead\n"
    "steps: connect disconnect open short load isol thru apply scan\n"
    "       save=FILE recall=FILE export=FILE (.s1p, .s2p or .csv) wait rlc\n";

// Longest name save= and recall= take (it is handed to the device task in vna_cal_file).
constexpr size_t CAL_NAME_MAX = VNA_CAL_FILE_NAME_SIZE - 1;
constexpr size_t WHY_SIZE = 256;

const char* const FAILURES[] = {
    "Port open error",
    "Quesmar not responding",
    "Connect Quesmar first",
    "Command ignored: VNA busy",
    "VNA not connected",
    "Invalid number of points",
    "Invalid frequencies",
    "Sweep setup error",
    "Scan aborted",
    "Scan timeout",
    "FIFO read error",
    "Incomplete calibration",
    "No calibration to save",
    "Calibration file open error",
    "Calibration write error",
    "Calibration file not found",
    "Invalid calibration file",
    "Incomplete calibration file",
};

enum class StepKind { Command, Save, Recall, Export, Wait, Rlc };
enum class ExportKind { S1p, S2p, Csv };

struct Step {
    StepKind kind;
    int command;        // StepKind::Command
    const char* file;   // save, recall, export
    ExportKind format;  // export
};

struct Options {
    const char* port = nullptr;
    bool has_start = false, has_stop = false, has_points = false, slow = false;
    float start = 0, stop = 0;
    uint16_t points = 0;
};

// A message for an argument that cannot be used; "" while there is none.
struct Why {
    char text[WHY_SIZE] = "";
    __attribute__((format(printf, 2, 3))) bool say(const char* fmt, ...)
    {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
        return false;
    }
};

struct Word {
    const char* name;
    int command;
};

const Word COMMAND_WORDS[] = {
    {"connect", VNA_CMD_CONNECT}, {"disconnect", VNA_CMD_DISCONNECT}, {"open", VNA_CMD_CAL_OPEN},
    {"short", VNA_CMD_CAL_SHORT}, {"load", VNA_CMD_CAL_LOAD},         {"isol", VNA_CMD_CAL_ISOL},
    {"thru", VNA_CMD_CAL_THRU},   {"apply", VNA_CMD_CAL_APPLY},       {"scan", VNA_CMD_SCAN},
};

bool ends_with(const char* s, const char* suffix)
{
    const size_t n = strlen(s), m = strlen(suffix);
    return n > m && strcasecmp(s + n - m, suffix) == 0;
}

// The file of "save=FILE", "recall=FILE", "export=FILE"; null when arg is not that step.
const char* file_argument(const char* arg, const char* prefix)
{
    const size_t n = strlen(prefix);
    return strncmp(arg, prefix, n) == 0 ? arg + n : nullptr;
}

// A file step: the name must be there, and a name for the device task must fit its buffer.
bool check_file(const char* arg, const char* file, size_t limit, Why* why)
{
    if (file[0] == 0) return why->say("%s needs a file name", arg);
    if (limit && strlen(file) > limit) return why->say("%.40s...: file name longer than %zu characters", arg, limit);
    return true;
}

// Reads one step; false with a reason in why (empty for a word that is no step at all).
bool parse_step(const char* arg, Step* step, Why* why)
{
    *step = Step{StepKind::Command, 0, nullptr, ExportKind::Csv};
    for (const Word& w : COMMAND_WORDS)
        if (strcmp(arg, w.name) == 0) {
            step->command = w.command;
            return true;
        }
    if (strcmp(arg, "wait") == 0) {
        step->kind = StepKind::Wait;
        return true;
    }
    if (strcmp(arg, "rlc") == 0) {
        step->kind = StepKind::Rlc;
        return true;
    }
    if ((step->file = file_argument(arg, "save="))) {
        step->kind = StepKind::Save;
        return check_file(arg, step->file, CAL_NAME_MAX, why);
    }
    if ((step->file = file_argument(arg, "recall="))) {
        step->kind = StepKind::Recall;
        return check_file(arg, step->file, CAL_NAME_MAX, why);
    }
    if ((step->file = file_argument(arg, "export="))) {
        step->kind = StepKind::Export;
        if (!check_file(arg, step->file, 0, why)) return false;
        if (ends_with(step->file, ".s1p"))
            step->format = ExportKind::S1p;
        else if (ends_with(step->file, ".s2p"))
            step->format = ExportKind::S2p;
        else if (ends_with(step->file, ".csv"))
            step->format = ExportKind::Csv;
        else
            return why->say("%s: unknown file type, use .s1p, .s2p or .csv", arg);
        return true;
    }
    return false;
}

// A frequency in MHz: a finite number, not negative.
bool parse_mhz(const char* text, float* value)
{
    char* end = nullptr;
    const double v = strtod(text, &end);
    if (end == text || *end != 0 || !std::isfinite(v) || v < 0 || !std::isfinite(static_cast<float>(v))) return false;
    *value = static_cast<float>(v);
    return true;
}

bool parse_points(const char* text, uint16_t* value)
{
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || v < 0 || !vna_points_valid(static_cast<unsigned long>(v)))
        return false;
    *value = static_cast<uint16_t>(v);
    return true;
}

// "--name VALUE" or "--name=VALUE"; advances i past a separate value.
const char* option_value(int argc, char** argv, int* i, const char* name)
{
    const size_t n = strlen(name);
    const char* arg = argv[*i];
    if (strncmp(arg, name, n) != 0) return nullptr;
    if (arg[n] == '=') return arg + n + 1;
    if (arg[n] != 0 || *i + 1 >= argc) return nullptr;
    return argv[++*i];
}

bool is_option(const char* arg, const char* name)
{
    const size_t n = strlen(name);
    return strncmp(arg, name, n) == 0 && (arg[n] == 0 || arg[n] == '=');
}

// Checks every argument; 0 when usable, with the options filled in and *steps counted.
int parse_arguments(int argc, char** argv, Options* o, int* steps, FILE* err)
{
    *steps = 0;
    Why why;
    auto usage = [&](const char* fmt, const char* arg) {
        fprintf(err, "vna-cli: ");
        fprintf(err, fmt, arg);
        fprintf(err, "\n");
        return VNA_CLI_USAGE;
    };
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* v = nullptr;
        Step s;
        if (is_option(a, "--port")) {
            v = option_value(argc, argv, &i, "--port");
            if (!v || !*v) return usage("%s needs a device", "--port");
            o->port = v;
        } else if (is_option(a, "--start") || is_option(a, "--stop")) {
            const bool start = is_option(a, "--start");
            const char* name = start ? "--start" : "--stop";
            v = option_value(argc, argv, &i, name);
            if (!v || !parse_mhz(v, start ? &o->start : &o->stop))
                return usage("%s needs a frequency in MHz: a finite number, not negative", name);
            (start ? o->has_start : o->has_stop) = true;
        } else if (is_option(a, "--points")) {
            v = option_value(argc, argv, &i, "--points");
            if (!v || !parse_points(v, &o->points))
                return usage("%s needs a number of points from 2 to 2001", "--points");
            o->has_points = true;
        } else if (strcmp(a, "--slow") == 0) {
            o->slow = true;
        } else if (parse_step(a, &s, &why)) {
            ++*steps;
        } else if (why.text[0]) {
            return usage("%s", why.text);
        } else {
            return usage("unknown step or option: %s", a);
        }
    }
    if (*steps == 0) return usage("%s", "no step given");
    // The range as the sweep will see it, in Hz (the options fill in what was not given).
    const float start = o->has_start ? o->start : f_start.load(), stop = o->has_stop ? o->stop : f_stop.load();
    if (vna_mhz_to_hz(start) >= vna_mhz_to_hz(stop)) {
        fprintf(err, "vna-cli: --start must be below --stop (%g MHz and %g MHz)\n", double(start), double(stop));
        return VNA_CLI_USAGE;
    }
    return 0;
}

bool task_idle()
{
    return vna_command.load() == 0 && vna_state.load() != VNA_STATE_BUSY;
}

uint32_t elapsed_since(uint32_t t0)
{
    return static_cast<uint32_t>(_time(nullptr)) - t0;
}

bool wait_idle()
{
    const uint32_t t0 = _time(nullptr);
    while (!task_idle())
        if (elapsed_since(t0) > COMMAND_DEADLINE_MS)
            return false;
        else
            waitms(1);
    return true;
}

// Posts c and waits until the task has finished it. False when it never did.
bool run_command(int c)
{
    if (!wait_idle()) return false;
    const unsigned before = vna_commands_done.load();
    vna_post_command(c);
    const uint32_t t0 = _time(nullptr);
    while (vna_commands_done.load() == before || !task_idle())
        if (elapsed_since(t0) > COMMAND_DEADLINE_MS)
            return false;
        else
            waitms(1);
    return true;
}

bool export_sweep(const Step& s, FILE* out, FILE* err)
{
    if (!vna_data_valid.load(std::memory_order_acquire)) {
        fprintf(err, "vna-cli: %s: no completed sweep to export\n", s.file);
        return false;
    }
    FILE* f = fopen(s.file, "w");
    if (!f) {
        fprintf(err, "vna-cli: cannot create %s: %s\n", s.file, strerror(errno));
        return false;
    }
    int ok = s.format == ExportKind::Csv   ? vna_export_csv(f)
             : s.format == ExportKind::S1p ? vna_export_touchstone(f, 1)
                                           : vna_export_touchstone(f, 2);
    if (fclose(f) != 0) ok = 0;
    if (!ok) {
        fprintf(err, "vna-cli: write error on %s\n", s.file);
        return false;
    }
    fprintf(out, "exported %d points to %s\n", std::min<int>(vna_points.load(), VNA_MAX_POINTS), s.file);
    return true;
}

// The analyzer's device as the connect will open it.
const char* port_device(const Options& o)
{
    return o.port ? o.port : RASPI4 ? PORT3C : PORT3A;
}

// After a connect that found no analyzer: why the device could not be opened, if it cannot.
void explain_connect(const Options& o, FILE* err)
{
    const char* device = port_device(o);
    const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return;
    }
    fprintf(err, "vna-cli: cannot open %s: %s\n", device, strerror(errno));
}

// A recall replaces the range the options gave: say which one is in use.
void explain_recall(const Options& o, FILE* err)
{
    if (!o.has_start && !o.has_stop && !o.has_points) return;
    fprintf(err, "vna-cli: using the calibration's range %.10g to %.10g MHz, %u points\n",
            static_cast<double>(vna_f_start.load()) / 1e6, static_cast<double>(vna_f_stop.load()) / 1e6,
            static_cast<unsigned>(vna_points.load()));
}

// Runs one step and prints the line of its own outcome; false when it failed.
bool run_step(const Step& s, const Options& o, FILE* out, FILE* err, FILE* in)
{
    bool ok = true;
    switch (s.kind) {
        case StepKind::Save:
        case StepKind::Recall:
            if (!wait_idle()) return false;
            snprintf(vna_cal_file, sizeof vna_cal_file, "%s", s.file);
            ok = run_command(s.kind == StepKind::Save ? VNA_CMD_CAL_SAVE : VNA_CMD_CAL_RECALL);
            break;
        case StepKind::Command:
            ok = run_command(s.command);
            break;
        case StepKind::Export: {
            const bool done = export_sweep(s, out, err);
            fflush(out);
            return done;
        }
        case StepKind::Wait: {
            // One whole line, however long: the next wait waits for the next line.
            if (isatty(fileno(in))) fprintf(err, "vna-cli: press Enter to go on\n");
            int ch;
            while ((ch = fgetc(in)) != EOF && ch != '\n') {}
            if (ch == EOF) clearerr(in);
            return true;
        }
        case StepKind::Rlc: {
            char line[RLC_LINE_SIZE];
            vna_rlc_report(line, sizeof line);
            fprintf(out, "%s\n", line);
            fflush(out);
            return true;
        }
    }
    if (!ok) fprintf(err, "vna-cli: the device task did not finish the command\n");
    char text[VNA_STATUS_SIZE];
    vna_get_status(text, sizeof text);
    if (vna_status_is_failure(text)) ok = false;
    if (s.kind == StepKind::Command && s.command == VNA_CMD_CONNECT && vna_state.load() == VNA_STATE_ERROR &&
        vna_com->open.load() == 0)
        explain_connect(o, err);
    if (s.kind == StepKind::Recall && ok) explain_recall(o, err);
    fprintf(out, "%s\n", text);
    if (ok && s.kind == StepKind::Command && s.command == VNA_CMD_SCAN)
        fprintf(out, "points=%d ms=%ld\n", vna_acquired.load(), MD777.load());
    fflush(out);
    return ok;
}

void apply_options(const Options& o)
{
    if (o.port) serial_set_device(VNA_PORT, o.port);
    if (o.has_start) f_start = o.start;
    if (o.has_stop) f_stop = o.stop;
    if (o.has_points) vna_points = o.points;
    if (o.slow) slow = 1;
    // As the main page does on every pass: the MHz settings become the Hz settings.
    vna_f_start = vna_mhz_to_hz(f_start.load());
    vna_f_stop = vna_mhz_to_hz(f_stop.load());
}

}  // namespace

int vna_status_is_failure(const char* text)
{
    for (const char* f : FAILURES)
        if (strcmp(text, f) == 0) return 1;
    return 0;
}

int vna_cli(int argc, char** argv, FILE* out, FILE* err, FILE* in)
{
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(USAGE, out);
            return VNA_CLI_OK;
        }
    Options o;
    int steps = 0;
    if (parse_arguments(argc, argv, &o, &steps, err) != 0) {
        fputs(USAGE, err);
        return VNA_CLI_USAGE;
    }
    apply_options(o);

    std::thread device(vna_task, nullptr);
    bool all_ok = true;
    for (int i = 1; i < argc; i++) {
        Step s;
        if (is_option(argv[i], "--port") || is_option(argv[i], "--start") || is_option(argv[i], "--stop") ||
            is_option(argv[i], "--points")) {
            if (!strchr(argv[i], '=')) i++;  // skip the separate value
            continue;
        }
        Why why;
        if (!parse_step(argv[i], &s, &why)) continue;  // --slow
        if (!run_step(s, o, out, err, in)) all_ok = false;
    }
    if (!wait_idle()) {
        // A task stuck in a command cannot take the exit; the process ends without it.
        device.detach();
        return VNA_CLI_FAILED;
    }
    vna_post_command(VNA_CMD_EXIT);
    device.join();
    return all_ok ? VNA_CLI_OK : VNA_CLI_FAILED;
}

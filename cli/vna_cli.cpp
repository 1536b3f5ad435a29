// The steps of vna-cli. The device task runs on its own thread exactly as in the
// application; this side only posts commands and reads the instrument globals.
#include "cli/vna_cli.h"

#include <strings.h>
#include <cerrno>
#include <cmath>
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
    "steps: connect disconnect open short load isol thru apply scan\n"
    "       save=FILE recall=FILE export=FILE (.s1p, .s2p or .csv) wait rlc\n";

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

// "save=", "recall=", "export=": a file name that fits vna_cal_file.
const char* file_argument(const char* arg, const char* prefix)
{
    const size_t n = strlen(prefix);
    if (strncmp(arg, prefix, n) != 0) return nullptr;
    const char* file = arg + n;
    if (file[0] == 0 || strlen(file) >= VNA_CAL_FILE_NAME_SIZE) return nullptr;
    return file;
}

bool parse_step(const char* arg, Step* step)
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
        return true;
    }
    if ((step->file = file_argument(arg, "recall="))) {
        step->kind = StepKind::Recall;
        return true;
    }
    if (strncmp(arg, "export=", 7) == 0 && arg[7] != 0) {
        step->kind = StepKind::Export;
        step->file = arg + 7;
        if (ends_with(step->file, ".s1p"))
            step->format = ExportKind::S1p;
        else if (ends_with(step->file, ".s2p"))
            step->format = ExportKind::S2p;
        else if (ends_with(step->file, ".csv"))
            step->format = ExportKind::Csv;
        else
            return false;
        return true;
    }
    return false;
}

bool parse_mhz(const char* text, float* value)
{
    char* end = nullptr;
    errno = 0;
    const double v = strtod(text, &end);
    // NaN and infinities are numbers here; the conversion to Hz and the sweep judge them.
    if (end == text || *end != 0) return false;
    *value = static_cast<float>(v);
    return true;
}

bool parse_points(const char* text, uint16_t* value)
{
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || v < 0 || v > 65535) return false;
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
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* v = nullptr;
        Step s;
        if (is_option(a, "--port")) {
            v = option_value(argc, argv, &i, "--port");
            if (!v || !*v) return fprintf(err, "vna-cli: --port needs a device\n"), VNA_CLI_USAGE;
            o->port = v;
        } else if (is_option(a, "--start")) {
            v = option_value(argc, argv, &i, "--start");
            if (!v || !parse_mhz(v, &o->start)) return fprintf(err, "vna-cli: --start needs MHz\n"), VNA_CLI_USAGE;
            o->has_start = true;
        } else if (is_option(a, "--stop")) {
            v = option_value(argc, argv, &i, "--stop");
            if (!v || !parse_mhz(v, &o->stop)) return fprintf(err, "vna-cli: --stop needs MHz\n"), VNA_CLI_USAGE;
            o->has_stop = true;
        } else if (is_option(a, "--points")) {
            v = option_value(argc, argv, &i, "--points");
            if (!v || !parse_points(v, &o->points))
                return fprintf(err, "vna-cli: --points needs a number 0..65535\n"), VNA_CLI_USAGE;
            o->has_points = true;
        } else if (strcmp(a, "--slow") == 0) {
            o->slow = true;
        } else if (parse_step(a, &s)) {
            ++*steps;
        } else {
            return fprintf(err, "vna-cli: unknown step or option: %s\n", a), VNA_CLI_USAGE;
        }
    }
    if (*steps == 0) return fprintf(err, "vna-cli: no step given\n"), VNA_CLI_USAGE;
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

void print_status(FILE* out)
{
    char text[VNA_STATUS_SIZE];
    vna_get_status(text, sizeof text);
    fprintf(out, "%s\n", text);
    fflush(out);
}

bool export_sweep(const Step& s, FILE* err)
{
    if (!vna_data_valid.load(std::memory_order_acquire)) {
        fprintf(err, "vna-cli: no completed sweep to export\n");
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
    if (!ok) fprintf(err, "vna-cli: write error on %s\n", s.file);
    return ok != 0;
}

// Runs one step and prints its line(s); false when it ended with a failure.
bool run_step(const Step& s, FILE* out, FILE* err, FILE* in)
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
        case StepKind::Export:
            ok = export_sweep(s, err);
            break;
        case StepKind::Wait: {
            // One whole line, however long: the next wait waits for the next line.
            int ch;
            while ((ch = fgetc(in)) != EOF && ch != '\n') {}
            if (ch == EOF) clearerr(in);
            break;
        }
        case StepKind::Rlc: {
            char line[RLC_LINE_SIZE];
            vna_rlc_report(line, sizeof line);
            fprintf(out, "%s\n", line);
            fflush(out);
            return true;
        }
    }
    if (!ok && (s.kind == StepKind::Command || s.kind == StepKind::Save || s.kind == StepKind::Recall))
        fprintf(err, "vna-cli: the device task did not finish the command\n");
    print_status(out);
    if (s.kind == StepKind::Command || s.kind == StepKind::Save || s.kind == StepKind::Recall) {
        char text[VNA_STATUS_SIZE];
        vna_get_status(text, sizeof text);
        if (vna_status_is_failure(text)) ok = false;
        if (ok && s.command == VNA_CMD_SCAN && s.kind == StepKind::Command)
            fprintf(out, "points=%d ms=%ld\n", vna_acquired.load(), MD777.load());
    }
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
        if (!parse_step(argv[i], &s)) continue;  // --slow
        if (!run_step(s, out, err, in)) all_ok = false;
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

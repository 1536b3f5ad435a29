// The simulated analyzer: instance table, serve loop (frames in, records out), faults and the
// command language.
#include "sim/vna_sim.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "sim/sim_devices.h"
#include "sim/sim_error_box.h"
#include "sim/sim_faults.h"
#include "sim/sim_frames.h"
#include "sim/sim_line.h"
#include "sim/sim_record.h"

namespace {

// Runs simulated analyzers from a fixed table of instances. Starting one claims a slot and opens
// its line; a serve loop then reads bytes, feeds them to the frame parser and acts on each
// finished frame. Register writes are stored, a write to the FIFO register latches them as a new
// sweep, and FIFO reads draw records from that sweep with faults mixed in. Commands may change
// devices, faults, noise and baud from other threads, so the serve side works on a copy taken
// under the instance's lock. Stopping wakes the line, waits for the loop and frees the slot.
constexpr std::uint8_t reg_start = 0x00;
constexpr std::uint8_t reg_step = 0x10;
constexpr std::uint8_t reg_points = 0x20;
constexpr std::uint8_t reg_fifo = 0x30;
constexpr std::uint8_t reg_setting = 0x40;
constexpr std::uint64_t setting_slow = 4;
constexpr int register_count = 256;
// The most a one-byte count can ask for; it sizes the answer buffer at 255 * 32 = 8160 bytes.
constexpr int max_records_per_read = 255;
constexpr std::size_t read_size = 512;
constexpr std::uint32_t max_point_number = 0xFFFF;
constexpr std::uint32_t beyond_largest_sweep = 2001;
constexpr int close_grace_ms = 200;

// Extra records queued behind a real one, sent in this order.
enum extra_kind { EXTRA_GARBAGE = 1, EXTRA_REPEAT = 2, EXTRA_RANGE = 4 };

// The sweep as latched at its set-up, and where the record stream stands in it.
struct sweep_state {
    std::uint64_t start;
    std::uint64_t step;
    std::uint32_t points;
    std::uint64_t setting;
    std::uint32_t next_point;
    std::uint32_t last_point;
    std::uint32_t real;   // real records sent since the set-up
    std::uint32_t slots;  // all records sent since the set-up
    // Outlives a single read: an extra that does not fit into one answer opens the next.
    unsigned pending;     // extra_kind bits
    std::uint32_t range_turn;
};

struct instance {
    // Set last by vnasim_start and cleared last by vnasim_stop, because get() tests it without
    // taking instances_lock.
    std::atomic<bool> used{false};
    vnasim_line line{-1, -1, -1, -1, {}, 0};
    std::thread thread;
    // Lets one serve loop run per instance, and tells vnasim_stop when it has ended.
    std::atomic<bool> serving{false};
    int trace = 0;

    // Configuration, changed by commands from any thread; guarded by `lock`.
    std::mutex lock;
    vnasim_device sequence[VNASIM_SEQUENCE_MAX] = {};
    int sequence_len = 0;
    int sequence_pos = -1;  // -1 until the first set-up after the list was given
    vnasim_fault_set faults = {};
    double noise = 0;
    unsigned baud = 0;

    // Serve-thread state.
    vnasim_parser parser = {};
    sweep_state sweep = {};
    std::uint64_t rng = 1;
    std::uint32_t serial = 0;

    // Atomic because vnasim_register() may read them while the serve loop writes.
    std::atomic<std::uint64_t> regs[register_count] = {};
    std::atomic<std::uint32_t> identifications{0}, setups{0}, records{0}, frames{0};
    std::atomic<bool> line_open{false};

    // A simulator still running when the program ends is stopped, not left to terminate it.
    ~instance()
    {
        if (thread.joinable()) {
            // The loop waits without a deadline, so joining before the wake could block for good.
            vnasim_line_wake(&line);
            thread.join();
        }
        vnasim_line_release(&line);
    }
};

instance instances[VNASIM_MAX_INSTANCES];
std::mutex instances_lock;

instance* get(int sim)
{
    if (sim < 0 || sim >= VNASIM_MAX_INSTANCES || !instances[sim].used) return nullptr;
    return &instances[sim];
}

void say(char* out, std::size_t size, const char* text)
{
    if (out && size) std::snprintf(out, size, "%s", text);
}

// splitmix64: small, seedable, good enough for noise and garbage.
std::uint64_t next_random(std::uint64_t* state)
{
    std::uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double gaussian(std::uint64_t* state)
{
    constexpr double two_pi = 6.283185307179586476925;
    // The top 53 bits plus one give a value in (0, 1], so the logarithm never sees 0. The
    // smallest, 2^-53, bounds the result at about 8.6 sigma.
    const double u1 = (static_cast<double>(next_random(state) >> 11) + 1.0) * 0x1.0p-53;
    const double u2 = static_cast<double>(next_random(state) >> 11) * 0x1.0p-53;
    // Box-Muller; the sine partner is dropped, so a call draws two random numbers for one result.
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(two_pi * u2);
}

// Splits the text at commas and blanks and parses item by item straight into out. On failure out
// may hold the first few devices while *len is untouched, so a caller with live data parses into a
// scratch array first.
int parse_sequence(const char* text, vnasim_device* out, int* len, char* why, std::size_t size)
{
    char buf[VNASIM_TEXT_SIZE];
    if (!text || std::strlen(text) >= sizeof buf) {
        say(why, size, "device list too long");
        return 0;
    }
    std::strcpy(buf, text);
    int n = 0;
    for (char *save = nullptr, *item = strtok_r(buf, ", ", &save); item; item = strtok_r(nullptr, ", ", &save)) {
        if (n == VNASIM_SEQUENCE_MAX) {
            say(why, size, "too many devices in the sequence");
            return 0;
        }
        if (!vnasim_parse_device(item, &out[n])) {
            if (why && size) std::snprintf(why, size, "unknown device '%s'", item);
            return 0;
        }
        ++n;
    }
    if (n == 0) {
        say(why, size, "no device given");
        return 0;
    }
    *len = n;
    return 1;
}

// What one answer works with. Copying it keeps the lock free during slow line writes, and a
// command that arrives midway takes effect from the next answer.
struct config_snapshot {
    vnasim_device device;
    vnasim_fault_set faults;
    double noise;
    unsigned baud;
};

config_snapshot snapshot(instance* s)
{
    std::lock_guard<std::mutex> hold(s->lock);
    // Before the first set-up the position is -1, which stands for the first device.
    const int pos = s->sequence_pos < 0 ? 0 : s->sequence_pos;
    return {s->sequence[pos], s->faults, s->noise, s->baud};
}

void trace_frame(instance* s, const vnasim_frame& fr)
{
    if (!s->trace) return;
    char text[3 * VNASIM_FRAME_MAX + 1];
    for (int i = 0; i < fr.length; ++i) std::snprintf(text + 3 * i, 4, " %02X", fr.bytes[i]);
    std::fprintf(stderr, "vna-sim: rx%s\n", text);
}

void identify(instance* s)
{
    s->identifications.fetch_add(1);
    const config_snapshot c = snapshot(s);
    std::uint32_t k = 0;
    if (vnasim_fault_active(&c.faults, VNASIM_FAULT_NOID, nullptr)) return;
    std::uint8_t answer = VNASIM_IDENTITY;
    if (vnasim_fault_active(&c.faults, VNASIM_FAULT_WRONG, &k)) answer = static_cast<std::uint8_t>(k);
    // The delay runs on the serve thread, so frames behind this one wait too. A wake during it
    // drops the answer.
    if (vnasim_fault_active(&c.faults, VNASIM_FAULT_LATE, &k) && !vnasim_line_sleep(&s->line, static_cast<int>(k)))
        return;
    vnasim_line_write(&s->line, &answer, 1, c.baud);
}

// Takes the sweep registers as they stand.
void latch_registers(instance* s)
{
    sweep_state& w = s->sweep;
    w.start = s->regs[reg_start].load();
    w.step = s->regs[reg_step].load();
    // Only the low 16 bits count: 0x10065 gives 101 points.
    w.points = static_cast<std::uint32_t>(s->regs[reg_points].load() & 0xFFFF);
    // Zero points would make the remainders below divide by zero.
    if (w.points == 0) w.points = 1;
    w.setting = s->regs[reg_setting].load();
    // Without a set-up the registers can shrink the sweep between reads; position 150 in a sweep
    // cut to 101 points becomes 49.
    w.next_point %= w.points;
    w.last_point %= w.points;
}

void set_up_sweep(instance* s)
{
    // Drops position, counts and queued extras of the old sweep. The serial number lives outside
    // and runs on.
    s->sweep = sweep_state{};
    latch_registers(s);
    const sweep_state& w = s->sweep;
    s->setups.fetch_add(1);
    char name[64];
    {
        std::lock_guard<std::mutex> hold(s->lock);
        // Steps to the next device and stays on the last: three devices give positions 0, 1, 2, 2.
        // Accepted lists hold at least one device, so the index is valid after this.
        if (s->sequence_pos < s->sequence_len - 1) ++s->sequence_pos;
        vnasim_format_device(&s->sequence[s->sequence_pos], name, sizeof name);
    }
    if (s->trace)
        std::fprintf(stderr, "vna-sim: sweep %u start=%llu step=%llu points=%u setting=%llu device=%s\n",
                     s->setups.load(), static_cast<unsigned long long>(w.start),
                     static_cast<unsigned long long>(w.step), w.points, static_cast<unsigned long long>(w.setting),
                     name);
}

// Measures point p of the latched sweep into 32 bytes, numbered `number`.
void measure(instance* s, const config_snapshot& c, std::uint32_t p, std::uint32_t number, std::uint8_t* out)
{
    const sweep_state& w = s->sweep;
    const std::uint64_t hz = w.start + static_cast<std::uint64_t>(p) * w.step;
    const double f = static_cast<double>(hz);
    const vnasim_error_terms e = vnasim_error_box(f);
    const vnasim_sparams dut = vnasim_device_response(&c.device, f);
    vnasim_wave_record r;
    r.fwd = e.fwd;
    // Both receivers scale with the forward wave, so dividing by fwd gives back the measured
    // S-parameters, apart from noise and rounding.
    r.reflected = e.fwd * vnasim_measured_s11(e, dut.s11);
    r.transmitted = e.fwd * vnasim_measured_s21(e, dut.s21);
    if (c.noise > 0) {
        // Noise is relative to the forward wave: 0.001 at 9e7 counts is 90000 counts per
        // component, or 45000 at the slow setting.
        const double sigma = c.noise * std::abs(e.fwd) * (w.setting == setting_slow ? 0.5 : 1.0);
        r.reflected += std::complex<double>(sigma * gaussian(&s->rng), sigma * gaussian(&s->rng));
        r.transmitted += std::complex<double>(sigma * gaussian(&s->rng), sigma * gaussian(&s->rng));
    }
    r.point = static_cast<std::uint16_t>(number);
    // read_fifo() advances the serial after every slot, garbage included, so a garbage record
    // shows up as a gap in the numbers.
    r.serial = s->serial;
    vnasim_encode_record(&r, out);
}

// The next 32 bytes of the record stream, faults applied.
void next_slot(instance* s, const config_snapshot& c, std::uint8_t* out)
{
    sweep_state& w = s->sweep;
    // Queued extras go out before the next real record, one a call. None of them moves next_point
    // or real, so an extra cannot trigger another.
    if (w.pending & EXTRA_GARBAGE) {
        w.pending &= ~static_cast<unsigned>(EXTRA_GARBAGE);
        for (int i = 0; i < VNASIM_RECORD_SIZE; i += 8) {
            const std::uint64_t r = next_random(&s->rng);
            std::memcpy(out + i, &r, 8);
        }
        return;
    }
    if (w.pending & EXTRA_REPEAT) {
        w.pending &= ~static_cast<unsigned>(EXTRA_REPEAT);
        // Measured afresh: the point number repeats, while the serial and any noise are new.
        measure(s, c, w.last_point, w.last_point, out);
        return;
    }
    if (w.pending & EXTRA_RANGE) {
        w.pending &= ~static_cast<unsigned>(EXTRA_RANGE);
        const std::uint32_t choices[3] = {w.points, beyond_largest_sweep, max_point_number};
        std::uint32_t number = choices[w.range_turn++ % 3];
        // In a sweep of more than 2001 points, 2001 would be a valid number, so 65535 takes its
        // place. A sweep of 101 points cycles through 101, 2001 and 65535.
        if (number < w.points) number = max_point_number;
        measure(s, c, w.last_point, number, out);
        return;
    }
    std::uint32_t p = w.next_point;
    std::uint32_t k = 0;
    // Steps over point k: drop:1 in a sweep of 5 sends 0, 2, 3, 4, 0. A one-point sweep has
    // nothing to step to and is left alone.
    if (vnasim_fault_active(&c.faults, VNASIM_FAULT_DROP, &k) && p == k && w.points > 1) p = (p + 1) % w.points;
    measure(s, c, p, p, out);
    w.last_point = p;
    w.next_point = (p + 1) % w.points;
    ++w.real;
    // The parser demands k of at least 1 for these three, so the remainder is defined. With
    // garbage:8 the flag is set after real records 8, 16 and so on.
    if (vnasim_fault_active(&c.faults, VNASIM_FAULT_GARBAGE, &k) && w.real % k == 0) w.pending |= EXTRA_GARBAGE;
    if (vnasim_fault_active(&c.faults, VNASIM_FAULT_REPEAT, &k) && w.real % k == 0) w.pending |= EXTRA_REPEAT;
    if (vnasim_fault_active(&c.faults, VNASIM_FAULT_RANGE, &k) && w.real % k == 0) w.pending |= EXTRA_RANGE;
}

// Answers a FIFO read of n records. 0 when the line is gone afterwards.
int read_fifo(instance* s, unsigned n)
{
    // Before any set-up the stream measures what the registers hold now.
    if (s->setups == 0) latch_registers(s);
    const config_snapshot c = snapshot(s);
    std::uint32_t k = 0;
    if (vnasim_fault_active(&c.faults, VNASIM_FAULT_JUNK, &k)) {
        std::uint8_t junk[64];
        for (std::uint32_t left = k; left > 0;) {
            const std::uint32_t piece = left < sizeof junk ? left : sizeof junk;
            for (std::uint32_t i = 0; i < piece; ++i) junk[i] = static_cast<std::uint8_t>(next_random(&s->rng));
            // Gives up this answer, but reports the line as gone just when it was woken.
            if (!vnasim_line_write(&s->line, junk, piece, c.baud)) return !vnasim_line_woken(&s->line);
            left -= piece;
        }
    }
    std::uint8_t answer[max_records_per_read * VNASIM_RECORD_SIZE];
    std::size_t used = 0;
    std::uint32_t stop_at = 0, close_at = 0;
    const bool stop = vnasim_fault_active(&c.faults, VNASIM_FAULT_STOP, &stop_at);
    const bool close = vnasim_fault_active(&c.faults, VNASIM_FAULT_CLOSE, &close_at);
    for (unsigned i = 0; i < n; ++i) {
        // Slots count extras too. With stop:10, two reads of 8 get 8 and then 2 records, and later
        // reads get none until a new set-up.
        if ((stop && s->sweep.slots >= stop_at) || (close && s->sweep.slots >= close_at)) break;
        next_slot(s, c, answer + used);
        used += VNASIM_RECORD_SIZE;
        ++s->sweep.slots;
        ++s->serial;
        s->records.fetch_add(1);
    }
    std::uint32_t hold_ms = 0;
    // Four records go out as 127 bytes, the pause, then the last byte.
    if (used && vnasim_fault_active(&c.faults, VNASIM_FAULT_HOLD, &hold_ms)) {
        if (!vnasim_line_write(&s->line, answer, used - 1, c.baud) ||
            !vnasim_line_sleep(&s->line, static_cast<int>(hold_ms)))
            return !vnasim_line_woken(&s->line);
        vnasim_line_write(&s->line, answer + used - 1, 1, c.baud);
    } else if (used) {
        vnasim_line_write(&s->line, answer, used, c.baud);
    }
    // Tested after the answer is sent, so the records up to the limit still reach the line;
    // close:0 hangs up on the first read without any.
    if (close && s->sweep.slots >= close_at) {
        if (s->trace) std::fprintf(stderr, "vna-sim: closing the line\n");
        // Let the host take the partial answer first: a hang-up may discard unread input.
        vnasim_line_drain(&s->line, close_grace_ms);
        s->line_open = false;
        vnasim_line_close(&s->line);
        return 0;
    }
    return 1;
}

// Handles one frame; 0 when the line is gone.
int handle(instance* s, const vnasim_frame& fr)
{
    s->frames.fetch_add(1);
    trace_frame(s, fr);
    switch (fr.kind) {
        case VNASIM_FRAME_IDENTIFY:
            identify(s);
            break;
        case VNASIM_FRAME_WRITE:
            s->regs[fr.addr] = fr.value;
            // The write itself is the trigger and its value is not used, so the host has to write
            // the other sweep registers first.
            if (fr.addr == reg_fifo) set_up_sweep(s);
            break;
        case VNASIM_FRAME_READ:
            // A count of 0 and reads of other registers get no answer.
            if (fr.addr == reg_fifo && fr.value > 0) return read_fifo(s, static_cast<unsigned>(fr.value));
            break;
        case VNASIM_FRAME_UNKNOWN:
            break;
    }
    return 1;
}

}  // namespace

void vnasim_default_options(vnasim_options* opt)
{
    *opt = vnasim_options{};
    std::snprintf(opt->devices, sizeof opt->devices, "open");
    opt->seed = 1;
}

int vnasim_check_options(const vnasim_options* opt, char* why, std::size_t why_size)
{
    vnasim_device seq[VNASIM_SEQUENCE_MAX];
    int len = 0;
    if (!parse_sequence(opt->devices, seq, &len, why, why_size)) return 0;
    vnasim_fault_set faults = {};
    if (opt->faults[0] && !vnasim_parse_faults(opt->faults, &faults)) {
        if (why && why_size) std::snprintf(why, why_size, "unknown fault in '%s'", opt->faults);
        return 0;
    }
    // Written as a negation so that NaN fails too.
    if (!(opt->noise >= 0) || !std::isfinite(opt->noise)) {
        say(why, why_size, "noise must be 0 or more");
        return 0;
    }
    return 1;
}

int vnasim_start(const vnasim_options* opt, char* why, std::size_t why_size)
{
    if (!vnasim_check_options(opt, why, why_size)) return -1;
    // Held from the search until the slot is marked used, so two starts cannot claim the same one.
    std::lock_guard<std::mutex> hold(instances_lock);
    int sim = 0;
    while (sim < VNASIM_MAX_INSTANCES && instances[sim].used) ++sim;
    if (sim == VNASIM_MAX_INSTANCES) {
        say(why, why_size, "too many simulators");
        return -1;
    }
    instance* s = &instances[sim];
    if (!vnasim_line_open(&s->line, why, why_size)) return -1;
    parse_sequence(opt->devices, s->sequence, &s->sequence_len, nullptr, 0);
    s->sequence_pos = -1;
    s->faults = vnasim_fault_set{};
    if (opt->faults[0]) vnasim_parse_faults(opt->faults, &s->faults);
    s->noise = opt->noise;
    s->baud = opt->baud;
    s->trace = opt->trace;
    s->parser = vnasim_parser{};
    s->sweep = sweep_state{};
    s->sweep.points = 1;
    s->rng = opt->seed;
    s->serial = 0;
    for (auto& r : s->regs) r = 0;
    s->identifications = 0;
    s->setups = 0;
    s->records = 0;
    s->frames = 0;
    s->line_open = true;
    s->used = true;
    return sim;
}

const char* vnasim_slave_path(int sim)
{
    instance* s = get(sim);
    return s ? s->line.path : "";
}

void vnasim_serve(int sim)
{
    instance* s = get(sim);
    // The exchange turns away a second loop on the same instance.
    if (!s || s->serving.exchange(true)) return;
    std::uint8_t buf[read_size];
    while (s->line_open && vnasim_line_wait_input(&s->line) == 1) {
        const long n = vnasim_line_read(&s->line, buf, sizeof buf);
        for (long i = 0; i < n; ++i) {
            vnasim_frame fr;
            // When the line has gone, the bytes still in buf are dropped and the outer loop ends
            // on line_open or the wake.
            if (vnasim_parser_feed(&s->parser, buf[i], &fr) && !handle(s, fr)) break;
            if (vnasim_line_woken(&s->line)) break;
        }
        if (vnasim_line_woken(&s->line)) break;
    }
    s->serving = false;
}

int vnasim_serve_thread(int sim)
{
    instance* s = get(sim);
    // A finished loop's thread stays joinable until vnasim_stop() joins it, so this refuses a
    // second start in between.
    if (!s || s->thread.joinable()) return 0;
    s->thread = std::thread(vnasim_serve, sim);
    return 1;
}

vnasim_command_result vnasim_command(int sim, const char* line, char* reply, std::size_t size)
{
    say(reply, size, "");
    instance* s = get(sim);
    if (!s) {
        say(reply, size, "error: no such simulator");
        return VNASIM_ERROR;
    }
    char buf[VNASIM_TEXT_SIZE];
    if (!line || std::strlen(line) >= sizeof buf) {
        say(reply, size, "error: line too long");
        return VNASIM_ERROR;
    }
    std::strcpy(buf, line);
    char* word = buf;
    while (*word == ' ' || *word == '\t') ++word;
    char* end = word + std::strlen(word);
    while (end > word && (end[-1] == '\n' || end[-1] == '\r' || end[-1] == ' ' || end[-1] == '\t')) *--end = '\0';
    // Blank lines and # comments succeed with an empty reply.
    if (*word == '\0' || *word == '#') return VNASIM_OK;
    char* arg = word;
    while (*arg && *arg != ' ' && *arg != '\t') ++arg;
    if (*arg) *arg++ = '\0';
    while (*arg == ' ' || *arg == '\t') ++arg;

    char why[160] = "";
    if (std::strcmp(word, "quit") == 0) {
        say(reply, size, "ok");
        // Stops nothing itself; acting on the result is left to the caller.
        return VNASIM_QUIT;
    }
    if (std::strcmp(word, "dut") == 0 || std::strcmp(word, "sequence") == 0) {
        vnasim_device seq[VNASIM_SEQUENCE_MAX];
        int len = 0;
        const bool parsed = parse_sequence(arg, seq, &len, why, sizeof why);
        if (parsed && word[0] == 'd' && len != 1) std::snprintf(why, sizeof why, "one device only");
        if (!parsed || (word[0] == 'd' && len != 1)) {
            if (reply && size) std::snprintf(reply, size, "error: %s", why);
            return VNASIM_ERROR;
        }
        std::lock_guard<std::mutex> hold(s->lock);
        std::memcpy(s->sequence, seq, sizeof seq[0] * static_cast<std::size_t>(len));
        s->sequence_len = len;
        // The next set-up starts at the first device, and reads before it measure that device
        // already.
        s->sequence_pos = -1;
    } else if (std::strcmp(word, "fault") == 0) {
        std::lock_guard<std::mutex> hold(s->lock);
        if (!vnasim_parse_faults(arg, &s->faults)) {
            if (reply && size) std::snprintf(reply, size, "error: unknown fault in '%s'", arg);
            return VNASIM_ERROR;
        }
    } else if (std::strcmp(word, "noise") == 0 || std::strcmp(word, "baud") == 0) {
        char* stop = nullptr;
        const double v = std::strtod(arg, &stop);
        // The upper limit on baud keeps the cast to unsigned below in range; *stop refuses
        // trailing text such as 9600x.
        if (!*arg || *stop || !(v >= 0) || !std::isfinite(v) || (word[0] == 'b' && v > 1e9)) {
            if (reply && size) std::snprintf(reply, size, "error: bad %s '%s'", word, arg);
            return VNASIM_ERROR;
        }
        std::lock_guard<std::mutex> hold(s->lock);
        if (word[0] == 'n')
            s->noise = v;
        else
            s->baud = static_cast<unsigned>(v);
    } else if (std::strcmp(word, "status") == 0) {
        char device[64], faults[256];
        double noise;
        unsigned baud;
        {
            std::lock_guard<std::mutex> hold(s->lock);
            const int pos = s->sequence_pos < 0 ? 0 : s->sequence_pos;
            vnasim_format_device(&s->sequence[pos], device, sizeof device);
            vnasim_format_faults(&s->faults, faults, sizeof faults);
            noise = s->noise;
            baud = s->baud;
        }
        if (reply && size)
            std::snprintf(reply, size, "ok device=%s faults=%s noise=%g baud=%u sweeps=%u records=%u", device, faults,
                          noise, baud, s->setups.load(), s->records.load());
        return VNASIM_OK;
    } else {
        if (reply && size) std::snprintf(reply, size, "error: unknown command '%s'", word);
        return VNASIM_ERROR;
    }
    say(reply, size, "ok");
    return VNASIM_OK;
}

std::uint64_t vnasim_register(int sim, std::uint8_t addr)
{
    instance* s = get(sim);
    return s ? s->regs[addr].load() : 0;
}

void vnasim_get_counters(int sim, vnasim_counters* out)
{
    instance* s = get(sim);
    if (!s) {
        *out = vnasim_counters{};
        return;
    }
    *out = {s->identifications.load(), s->setups.load(), s->records.load(), s->frames.load(),
            s->line_open.load() ? 1 : 0};
}

// Order matters here: the wake ends the waits, the join and the wait on serving cover our own
// thread and a caller running vnasim_serve() itself, and the descriptors close after that, so the
// loop does not use a closed one. The slot is freed last.
void vnasim_stop(int sim)
{
    instance* s = get(sim);
    if (!s) return;
    vnasim_line_wake(&s->line);
    if (s->thread.joinable()) s->thread.join();
    while (s->serving) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> hold(instances_lock);
    vnasim_line_release(&s->line);
    s->line_open = false;
    s->used = false;
}

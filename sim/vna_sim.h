// vna_sim.h — the analyzer simulator as a library: the program vna-sim and, later, the
// application's in-process simulator are thin users of it.
//
// Usage
//
//   vnasim_options opt;
//   vnasim_default_options(&opt);
//   std::snprintf(opt.devices, sizeof opt.devices, "open,short,load,isolation,thru,resistor:50");
//   std::snprintf(opt.faults, sizeof opt.faults, "repeat:3");   // "" for none
//   opt.noise = 1e-4;      // 0: exact
//   opt.baud = 115200;     // 0: answers as fast as the pty takes them
//   char why[128];
//   int sim = vnasim_start(&opt, why, sizeof why);   // opens the pty pair; -1 and why on failure
//   const char* port = vnasim_slave_path(sim);       // "/dev/pts/N": the host opens this
//   vnasim_serve_thread(sim);                        // serves on its own thread (or vnasim_serve)
//   vnasim_command(sim, "dut capacitor:22p", reply, sizeof reply);   // from any thread
//   vnasim_stop(sim);                                // ends serving, closes the pty, frees sim
//
// What the analyzer does
//
//   0x0D                  answered with the one byte 0x32 (faults late/wrong/noid change that)
//   0x20/0x21/0x23 writes stored in 256 registers, no reply. Writing register 0x30 (any
//                         width, any value) is the sweep set-up: registers 0x00 (start, Hz),
//                         0x10 (step, Hz), 0x20 (points) and 0x40 (setting) are latched then,
//                         the record stream starts again at point 0, and the device sequence
//                         advances (below). Later register writes take effect at the next 0x30.
//   0x18 0x30 n           answered with n records of 32 bytes (layout in sim_record.h):
//                         consecutive points 0, 1, ... points-1, 0, 1, ... each carrying its
//                         point number, point i measured at start + i·step (64-bit wrapping).
//                         Before the first set-up it measures what the registers hold then
//                         (points 0 counts as 1). 0x18 with another register: no reply.
//   other bytes           ignored one by one.
//   Register 0x40 = 4 (the slow setting) averages: the noise is halved.
//
// Devices, sequence
//
//   opt.devices is a comma-separated list of devices (sim_devices.h). The first is on the
//   ports from the start, and the n-th sweep set-up (0x30 write) measures the n-th device;
//   after the last one it stays. So "open,short,load,isolation,thru,resistor:50" serves a
//   five-standard calibration (one sweep each) and then the resistor for every later sweep.
//   Commands "dut D" and "sequence D1,D2,..." replace the list the same way, counted from
//   the command: D1 at once and for the next set-up, D2 for the one after it, and so on.
//
// Measurement (sim_error_box.h): the device's S11 and S21 seen through a frequency-dependent
//   error box; reflected wave = fwd·(e_d + e_r·Γ/(1 − e_s·Γ)), transmitted wave =
//   fwd·(e_x + e_t·S21), fwd about 9e7 counts; plus, when noise > 0, independent Gaussian
//   noise of standard deviation noise·|fwd| on each part of both waves (halved when slow).
//
// Commands (vnasim_command; vna-sim reads them from its standard input, one per line)
//
//   dut DEVICE            the device on the ports from now on (the sequence becomes just it)
//   sequence D1,D2,...    a new sequence, D1 from now on
//   fault F[:k],...       adds faults (sim_faults.h); "fault none" clears them all
//   noise LEVEL           relative noise level, 0 for none
//   baud N                line pacing, 0 for none
//   status                "ok device=D faults=F noise=L baud=N sweeps=S records=R"
//   quit                  VNASIM_QUIT (the caller decides; vna-sim ends)
//   The reply is "ok" or "error: <reason>"; empty lines and lines starting with '#' are
//   ignored (VNASIM_OK, empty reply).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int VNASIM_MAX_INSTANCES = 8;
constexpr int VNASIM_SEQUENCE_MAX = 32;
constexpr int VNASIM_TEXT_SIZE = 512;

struct vnasim_options {
    char devices[VNASIM_TEXT_SIZE];  // device list, "open" by default
    char faults[VNASIM_TEXT_SIZE];   // fault list, "" (none) by default
    double noise;                    // 0 by default
    unsigned baud;                   // 0 (unpaced) by default
    std::uint64_t seed;              // noise and garbage generator seed, 1 by default
    int trace;                       // 1: every frame and set-up logged on stderr
};

struct vnasim_counters {
    std::uint32_t identifications;  // 0x0D frames received
    std::uint32_t setups;           // writes to register 0x30
    std::uint32_t records;          // 32-byte records sent (extra fault records included)
    std::uint32_t frames;           // frames received, unknown bytes included
    int line_open;                  // 0 once the line was closed (fault close, or stop)
};

enum vnasim_command_result { VNASIM_ERROR = 0, VNASIM_OK = 1, VNASIM_QUIT = 2 };

void vnasim_default_options(vnasim_options* opt);
// Checks the device and fault lists; 1 when usable, else 0 and a reason.
int vnasim_check_options(const vnasim_options* opt, char* why, std::size_t why_size);
// Opens the pty pair; the instance handle (0 .. VNASIM_MAX_INSTANCES-1), or -1 and a reason.
int vnasim_start(const vnasim_options* opt, char* why, std::size_t why_size);
// The slave device of the pty, valid until vnasim_stop.
const char* vnasim_slave_path(int sim);
// Serves on the calling thread until vnasim_stop (from another thread) or the line closes.
void vnasim_serve(int sim);
// Serves on a thread of its own; 1 when started.
int vnasim_serve_thread(int sim);
// Runs one command line; the reply is written to reply (may be null).
vnasim_command_result vnasim_command(int sim, const char* line, char* reply, std::size_t size);
// The last value written to register addr (0 before any write).
std::uint64_t vnasim_register(int sim, std::uint8_t addr);
void vnasim_get_counters(int sim, vnasim_counters* out);
// Ends serving (joining the thread), closes the pty and frees the handle. Safe to repeat.
void vnasim_stop(int sim);

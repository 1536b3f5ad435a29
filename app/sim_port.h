// sim_port.h — the analyzer simulator inside the program (quesmar --sim[=DEVICE,...]).
//
//   process("--sim=antenna:400M");     // the command line asks for it (sim_port_request)
//   sim_port_start(why, sizeof why);   // winmain, before the device task: opens the pty,
//                                      // serves it on its own thread, points port 3 at it
//   sim_port_hold_standard(VNA_CMD_CAL_SHORT);   // before posting a standard (page handlers)
//   sim_port_line("dut capacitor:22p", reply, sizeof reply);   // what the terminal types
//
// The device list is the simulator's sequence: the first device from the start, the next one
// at each sweep set-up, the last one staying (one device is the usual case). A standard that
// the operator acquires is put on the port while its command runs; when the device task has
// finished that command the device that was there before comes back. A terminal line typed
// while a standard is held is kept and applied after it.
//
// The console thread reads standard input line by line ("help" lists the commands) and
// answers on standard output, one line per command. Besides the simulator's commands it takes
// "tap X Y" (a touch through the pointer's input handlers, held for a few passes), "shot
// FILE" (the screen as PNG, app/screenshot.h) and "quit" (raises Shutdown). The end of the
// input ends only the reading.
#pragma once

#include <cstddef>

constexpr int SIM_DEVICES_SIZE = 256;
constexpr const char* SIM_DEFAULT_DEVICE = "antenna:400M";
constexpr double SIM_NOISE = 1e-4;  // relative noise of the simulated waves

extern char sim_port_devices[SIM_DEVICES_SIZE];  // "" = SIM_DEFAULT_DEVICE
extern int sim_port_requested;                   // 1 after --sim

// Records a "--sim" or "--sim=LIST" argument; 1 when arg was one.
int sim_port_request(const char* arg);
// Starts the simulator; 1 on success, else 0 and a reason. Does nothing (returns 1) when not
// requested. Port 3 is named after the simulator's pty.
int sim_port_start(char* why, std::size_t why_size);
// The simulator's pty ("" when not running).
const char* sim_port_path();
int sim_port_running();
// Puts the standard of command c (3 open ... 7 thru) on the port for the command about to be
// posted; nothing when no simulator runs, the analyzer is not idle, or c is no standard.
void sim_port_hold_standard(int c);
// Gives the device back once the held standard's command has ended (the console thread calls
// it; tests call it directly). 1 while a standard is still held.
int sim_port_poll();
// One terminal line: "help", or a simulator command; the reply text. 0 for "quit".
int sim_port_line(const char* line, char* reply, std::size_t size);
// Starts the thread that reads standard input; 1 when started.
int sim_port_start_console();
// Stops the console thread and the simulator (tests; the program ends without it).
void sim_port_stop();

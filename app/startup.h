// startup.h — the program's start: command line, board generation, working directory.
//
//   int main(int argc, char** argv) { prepare_start(argc, argv); StartWindow(); return 0; }
//
// prepare_start copies the design size into WindowWidthSource/WindowHeightSource, sets the
// input flags, looks for the keyboard marker, splits argv[0] into MyDir and MyName, enters
// MyDir, runs process() on every argument and sets RASPI4. A directory is entered by its
// whole path, never by a cut one (which could name another directory).
//
// Options (process): "--w<n>" width, "--h<n>" height, "--f" full screen, "--t<title>",
// "--T<text>", "--A<text>", "--B<text>" (vertical bars become blanks), "--p<device>" the
// analyzer's serial device (port 3), "--sim[=DEVICE,...]" the simulated analyzer inside the
// program (app/sim_port.h). Anything else is collected in `parameter`.
#pragma once

#include "graphics/program_dir.h"

constexpr int WINDOW_TEXT_SIZE = 80;  // WINDOWTIME, WINDOWAUX1, WINDOWAUX2
constexpr int PARAMETER_SIZE = 280;
constexpr int MY_NAME_SIZE = 256;  // MyName: any file name, whole
constexpr int UNASK_SIZE = 200;
constexpr int PORT_NAME_SIZE = 64;
constexpr int PORT_DEVICE_SIZE = 256;     // --p<device>
constexpr int FULL_SCREEN_HEIGHT = 3000;  // --f: any height that the window rule makes full
constexpr const char* KEYBOARD_MARKER = "/home/pi/keyboard";
constexpr const char* CPUINFO_PATH = "/proc/cpuinfo";
constexpr int ANALYZER_PORT = 3;

enum raspberry_model {
    STILL_UNDETERMINED = 0,
    ERROR_READING_MODEL = 1,
    ERROR_UNKOWN_MODEL = 2,
    RASPBERRY_CM3 = 3,
    RASPBERRY_CM4 = 4,
};

extern char WINDOWTIME[WINDOW_TEXT_SIZE];
extern char WINDOWAUX1[WINDOW_TEXT_SIZE];
extern char WINDOWAUX2[WINDOW_TEXT_SIZE];
extern char parameter[PARAMETER_SIZE];  // non-option arguments, each followed by a blank
extern char MyName[MY_NAME_SIZE];       // "application" until main runs
// MyDir (graphics/program_dir.h): the program's directory, the working directory of the run;
// "." when the directory's path is longer than MyDir holds (the program still runs there).
extern char vna_port_device[PORT_DEVICE_SIZE];  // from --p, "" = the port table's device
extern char vna_port_name[PORT_NAME_SIZE];
extern short vna_port_index;

void prepare_start(int argc, char** argv);
void process(const char* arg);
char* unask(const char* text);
int determine_raspberry_model();
int determine_raspberry_model_from(const char* cpuinfo);  // the same for another file

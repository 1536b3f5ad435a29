// plot_flags.h — the flag string of the trace plot (autoplot_y2.h), read once per call.
//
//   plot_flags f = plot_parse_flags("Fdb20x");   // f.type == PLOT_F, f.db == 20, f.clamp
//
// Flags may stand anywhere and in any order. At each position the longest flag wins, so the
// letters of "db10"/"db20", "ang", "UB"/"UW"/"UD", "LX"/"LY", "-X"/"-Y", "++" and "SS" are not
// read again as single letters. "H" takes the decimal number right after it ("H2.5"); an "H"
// without a positive number sets no step. Unknown characters are ignored; a null string is
// the same as an empty one. With several type flags the last one counts.
#pragma once

enum plot_type { PLOT_D, PLOT_B, PLOT_W, PLOT_UB, PLOT_UW, PLOT_UD, PLOT_F };
enum plot_minor { PLOT_MINOR_LINES, PLOT_MINOR_SIDES, PLOT_MINOR_MIDDLE };

struct plot_flags {
    plot_type type = PLOT_D;
    int db = 0;                  // 0, 10 or 20
    bool overlay = false;        // "+" or "++"
    bool overlay_reset = false;  // "++"
    bool no_xlabels = false;     // "-X"
    bool no_ylabels = false;     // "-Y"
    plot_minor minor = PLOT_MINOR_LINES;
    bool clamp = false;  // "x"
    bool wrap = false;   // "y"
    bool angle = false;  // "ang"
    float step = 0;      // "H" step, 0 = none
    bool logx = false, logy = false;
    char time_axis = 0;      // 'd', 'w', 'm' or 0
    bool compass = false;    // "N"
    bool zero_line = false;  // "Z"
    bool points = false;     // "P"
};

plot_flags plot_parse_flags(const char* flags);

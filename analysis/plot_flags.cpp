// Reading the trace plot's flag string.
#include "analysis/plot_flags.h"

#include <cstring>

namespace {

// Reads a decimal number ([digits][.digits]) at s; returns its length, 0 when there is none.
int read_decimal(const char* s, float& out)
{
    // Accumulated in double and narrowed to float once at the end. For "2.5", v becomes 2, the
    // point is noted, scale drops to 0.1 and v ends at 2.5 with length 3.
    double v = 0, scale = 1;
    int len = 0;
    bool digits = false, point = false;
    // Stops at the first character that cannot continue the number, including the terminator. A
    // second point also ends it, so "1.2.3" gives 1.2 with length 3. Signs and exponents are not
    // read.
    for (;; len++) {
        char c = s[len];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (point) {
                scale /= 10;
                v += (c - '0') * scale;
            } else {
                v = v * 10 + (c - '0');
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A lone "." counts as no number: the length is 0 and out keeps its value.
    if (!digits) return 0;
    out = static_cast<float>(v);
    return len;
}

bool starts(const char* s, const char* word)
{
    // strncmp stops at the terminator of s, so a tail shorter than word is a mismatch and is not
    // read past.
    return std::strncmp(s, word, std::strlen(word)) == 0;
}

}  // namespace

plot_flags plot_parse_flags(const char* s)
{
    plot_flags f;
    if (s == nullptr) return f;
    while (*s) {
        // Multi-letter flags must be tested before the switch, or the "d" of "db10" would set
        // time_axis. "db30" matches neither word and does exactly that.
        if (starts(s, "db10") || starts(s, "db20")) {
            f.db = s[2] == '1' ? 10 : 20;
            s += 4;
        } else if (starts(s, "ang")) {
            f.angle = true;
            s += 3;
        } else if (s[0] == 'U' && (s[1] == 'B' || s[1] == 'W' || s[1] == 'D')) {
            f.type = s[1] == 'B' ? PLOT_UB : s[1] == 'W' ? PLOT_UW : PLOT_UD;
            s += 2;
        } else if (s[0] == 'L' && (s[1] == 'X' || s[1] == 'Y')) {
            (s[1] == 'X' ? f.logx : f.logy) = true;
            s += 2;
        } else if (s[0] == '-' && (s[1] == 'X' || s[1] == 'Y')) {
            (s[1] == 'X' ? f.no_xlabels : f.no_ylabels) = true;
            s += 2;
        } else if (starts(s, "++")) {
            f.overlay = f.overlay_reset = true;
            s += 2;
        } else if (starts(s, "SS")) {
            f.minor = PLOT_MINOR_MIDDLE;
            s += 2;
        } else if (s[0] == 'H') {
            float v = 0;
            int len = read_decimal(s + 1, v);
            if (len > 0 && v > 0) f.step = v;
            // Skips the digits even when the value was rejected, so "H0" leaves an earlier step in
            // place. With no number only the "H" is passed, and "H-X" still reads "-X".
            s += 1 + len;
        } else {
            switch (*s) {
                case 'F':
                    f.type = PLOT_F;
                    break;
                case 'B':
                    f.type = PLOT_B;
                    break;
                case 'W':
                    f.type = PLOT_W;
                    break;
                case 'D':
                    f.type = PLOT_D;
                    break;
                case '+':
                    f.overlay = true;
                    break;
                case 'S':
                    // Only the default is replaced, so in "SSS" the third letter leaves
                    // PLOT_MINOR_MIDDLE standing.
                    if (f.minor == PLOT_MINOR_LINES) f.minor = PLOT_MINOR_SIDES;
                    break;
                case 'x':
                    f.clamp = true;
                    break;
                case 'y':
                    f.wrap = true;
                    break;
                case 'd':
                case 'w':
                case 'm':
                    f.time_axis = *s;
                    break;
                case 'N':
                    f.compass = true;
                    break;
                case 'Z':
                    f.zero_line = true;
                    break;
                case 'P':
                    f.points = true;
                    break;
                default:
                    break;
            }
            // Unknown characters advance too; without this the loop would never end.
            s++;
        }
    }
    return f;
}

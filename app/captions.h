// captions.h — the caption table: every fixed text of the main page, by entry number.
//
//   captions_load_builtin();            // winmain, before the main page is loaded; Lang = 0
//   caption: LangVett[CAP_CONNECT]      // a page row passes the entry's address
//
// The rows of a page point into the table, so a text written into an entry shows at the next
// redraw without rebinding. Entries hold at most CAPTION_TEXT_MAX characters.
// QUESMAR_CAPTIONS(X) lists language 0 as X(entry name, number, text); the texts keep their
// blanks exactly (entry 26 is one blank, 33 and 49 end in runs of blanks, 52 is empty).
#pragma once

constexpr int CAPTION_ENTRIES = 53;
constexpr int CAPTION_SIZE = 200;  // bytes per entry
constexpr int CAPTION_TEXT_MAX = CAPTION_SIZE - 1;

#define QUESMAR_CAPTIONS(X)                                                     \
    X(CAP_PAGE1, 0, "page1")                                                    \
    X(CAP_CONNECT, 1, "CONNECT")                                                \
    X(CAP_DISCONNECT, 2, "DISCONNECT")                                          \
    X(CAP_START_HZ, 3, "Start Hz")                                              \
    X(CAP_START_MHZ, 4, "start MHz.")                                           \
    X(CAP_STOP_HZ, 5, "Stop Hz")                                                \
    X(CAP_STOP_MHZ, 6, "stop  MHz.")                                            \
    X(CAP_PUNTI, 7, "Punti")                                                    \
    X(CAP_POINTS, 8, "points")                                                  \
    X(CAP_SCAN, 9, "SCAN")                                                      \
    X(CAP_STOP, 10, "STOP")                                                     \
    X(CAP_PUNTI_ACQUISITI, 11, "Punti acquisiti")                               \
    X(CAP_EXIT, 12, "EXIT")                                                     \
    X(CAP_CONTINUE, 13, "continue")                                             \
    X(CAP_COM, 14, "COM")                                                       \
    X(CAP_SLOW, 15, "slow")                                                     \
    X(CAP_ACQUIRED_IN, 16, "acquired in")                                       \
    X(CAP_MSEC, 17, "msec.")                                                    \
    X(CAP_SHORT, 18, "SHORT")                                                   \
    X(CAP_LOAD, 19, "LOAD")                                                     \
    X(CAP_ISOL, 20, "ISOL")                                                     \
    X(CAP_THRU, 21, "THRU")                                                     \
    X(CAP_CAL_APPLY, 22, "CAL APPLY")                                           \
    X(CAP_SAVE_CAL, 23, "SAVE CAL")                                             \
    X(CAP_LOAD_CAL, 24, "LOAD CAL")                                             \
    X(CAP_OPEN, 25, "OPEN")                                                     \
    X(CAP_BLANK, 26, " ")                                                       \
    X(CAP_S11, 27, "S11")                                                       \
    X(CAP_S21, 28, "S21")                                                       \
    X(CAP_RLC, 29, "RLC")                                                       \
    X(CAP_PHASE, 30, "PHASE")                                                   \
    X(CAP_ROS, 31, "ROS")                                                       \
    X(CAP_UNKNOWN, 32, "???")                                                   \
    X(CAP_RLC_LIMITS, 33, "RLC limits     ")                                    \
    X(CAP_PF_RANGE, 34, "1 pF to 1 uF")                                         \
    X(CAP_NH_RANGE, 35, "10 nHe to 10 mHe")                                     \
    X(CAP_AT_FREQ, 36, "at freq.")                                              \
    X(CAP_MHZ, 37, "MHz.")                                                      \
    X(CAP_SMD_PROBE, 38, "SMD probe")                                           \
    X(CAP_ROS_READOUT, 39, "R.O.S.")                                            \
    X(CAP_S11_PHASE, 40, "S11 phase")                                           \
    X(CAP_S11_MAG, 41, "S11 mag")                                               \
    X(CAP_S21_PHASE, 42, "S21 phase")                                           \
    X(CAP_S21_DB, 43, "S21 db")                                                 \
    X(CAP_RE, 44, "RE")                                                         \
    X(CAP_IM, 45, "IM")                                                         \
    X(CAP_OK, 46, "ok")                                                         \
    X(CAP_FASE, 47, "FASE")                                                     \
    X(CAP_GAIN, 48, "GAIN")                                                     \
    X(CAP_RLC_BRIDGE, 49, "RLC bridge                                        ") \
    X(CAP_SMD_TEST, 50, "SMD Test")                                             \
    X(CAP_OHM_RANGE, 51, "1 Ohm to 10 KOhm")                                    \
    X(CAP_EMPTY, 52, "")

enum caption_entry {
#define QUESMAR_CAPTION_ENUM(name, number, text) name = number,
    QUESMAR_CAPTIONS(QUESMAR_CAPTION_ENUM)
#undef QUESMAR_CAPTION_ENUM
};

extern char LangVett[CAPTION_ENTRIES][CAPTION_SIZE];
extern int LangVettLines;  // number of entries
extern int Lang;           // current language number (defined by the page engine)

// Fills the table with the built-in texts of language 0 and sets Lang to 0.
void captions_load_builtin();

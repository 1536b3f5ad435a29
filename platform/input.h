// input.h — operator input: touch (the pointer) and keys, as the event thread leaves them.
//
// The event thread ProcessTask is the only writer of the input variables; the page engine and
// the on-screen keyboard poll them from the main thread. Both back ends feed them through the
// same handlers, so the rules live in one place:
//
//   input_button_press(x, y);   // touch_premuto = 1, then touch_x/touch_y from (x, y)
//   input_motion(x, y);         // position only
//   input_button_release();     // touch_premuto = 0, position kept
//   input_key_press(k);         // k = 7-bit key code: Escape (27) may raise Shutdown
//   input_key_release();        // Premuto = 0
//
// Window coordinates become canvas coordinates through the touch calibration (touch.h).
//
// A press always reaches the main thread, however short: the page reads the touch once a pass
// (50 ms) and the entry polls keys, while a mouse click's press and release arrive together.
// So the release of a touch, or of a key while an entry or the keyboard is up, waits (at most
// INPUT_LATCH_MS, and never past Shutdown) until the main thread has read the press through
// input_touch() / input_key(), which acknowledge what they see. The next press is not held
// back; instead input_touch(), having reported a touch held, reports it up once when it was
// released and pressed again in the meantime, so a second tap never merges with the first.
// A touch whose release went on unread (the main thread stalled past the latch) is still
// reported held, once, by an input_touch() within INPUT_LATCH_MS of that release.
#pragma once

#include <atomic>

constexpr int KEY_ESCAPE = 27;
constexpr int KEY_HOLD_COUNT = 20;   // PremT after a key press
constexpr int KEY_LOWEST = 8;        // codes below this are ignored
constexpr int INPUT_LATCH_MS = 250;  // longest a release waits for its press to be read

extern std::atomic<long> touch_x, touch_y;       // last pointer position, canvas pixels
extern std::atomic<long> touch_premuto;          // 1 while a pointer button is held
extern std::atomic<int> Premuto;                 // code of the key last pressed, 0 after release
extern std::atomic<int> PremT;                   // hold counter, 20 at each key press
extern std::atomic<unsigned char> _touch;        // set at every key press
extern std::atomic<unsigned char> _doubleclick;  // cleared at every key press
extern std::atomic<unsigned char> _tastiera;     // a physical keyboard is in use
// Read by the event thread to decide whether Escape ends the program; written by the text
// entry and the on-screen keyboard (they live above this layer and use these definitions).
extern std::atomic<unsigned char> tasti_on;  // on-screen keyboard shown (0 hidden, 1, 2)
extern std::atomic<short> in_edit;           // > 0: number of the object being edited

// Main thread: touch_premuto / Premuto as they stand (input_touch: with the two exceptions
// above), acknowledging a press they report.
// A reader that needs several readings before it takes a touch (the keyboard's debouncing)
// reads touch_premuto itself and calls input_touch_taken() once it has taken the touch.
long input_touch();
int input_key();
void input_touch_taken();

void input_button_press(int x, int y);
void input_button_release();
void input_motion(int x, int y);
// Returns 1 when the key was taken, 0 when it was ignored (codes 0..7).
int input_key_press(int k);
void input_key_release();

// Body of the display event thread (started by StartWindow); returns when the window is
// destroyed (from outside or by Destroy_Window).
void ProcessTask();

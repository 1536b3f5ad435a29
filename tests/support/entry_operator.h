// entry_operator.h — an operator on another thread typing into a text entry that the main
// thread runs, waiting for what the entry has done instead of for a time.
//
//   ASSERT_TRUE(entry_operator::wait_first_input());   // keyboard and caption up, waiting
//   entry_operator::touch_key(x, y);                    // pressed until taken, lifted until seen
//   entry_operator::press_key('4');                     // a physical key, likewise
//   const entry_operator::keyboard_place k = entry_operator::keyboard_on_show();
//   entry_operator::touch_key(k.x_of('7'), k.y_of('7'));
//   entry_operator::wait_keyboard_gone();   // keyoff done: the next touch reaches the page
//
// The conditions are the entry's own atomics (gui/keyboard.h, gui/text_entry.h): key_waiting,
// key_touches_taken and entry_steps. Each is set by the main thread after it has drawn what
// goes with it, so once a wait here returned the operator may also look at the canvas until
// its next touch or key. Every wait also ends when the entry is over (in_edit 0 or below) and
// gives up after `ms` (a hang guard, never a timing assertion); false then.
#pragma once

#include <pthread.h>

#include <cstring>

#include "gui/keyboard.h"
#include "gui/text_entry.h"
#include "platform/input.h"
#include "runtime/locks.h"
#include "support/eventually.h"

namespace entry_operator {

constexpr int WAIT_MS = 60000;  // longest any wait lasts (TSan, many jobs at once)

inline bool entry_over()
{
    return in_edit.load() <= 0;
}

// Until the entry waits for its first touch or key (the opening touch lifted, all drawn).
inline bool wait_first_input(int ms = WAIT_MS)
{
    return test::eventually([] { return key_waiting.load() == 1; }, ms);
}

// Until a whole step of the entry has run after this call, so it has read the input as it
// stands now and shown what that typed.
inline bool wait_whole_step(int ms = WAIT_MS)
{
    const unsigned from = entry_steps.load();
    return test::eventually([from] { return entry_steps.load() - from >= 2 || entry_over(); }, ms);
}

// A touch at (x, y) held until the keyboard has taken it as a key, then lifted until a whole
// step has seen it lifted (so the same key touched next types again).
inline bool touch_key(int x, int y, int ms = WAIT_MS)
{
    const unsigned before = key_touches_taken.load();
    input_motion(x, y);
    input_button_press(x, y);
    const bool taken = test::eventually([before] { return key_touches_taken.load() != before || entry_over(); }, ms);
    input_button_release();
    return wait_whole_step(ms) && taken;
}

// A physical key pressed until a whole step has read it, released until one has seen it go.
inline bool press_key(int code, int ms = WAIT_MS)
{
    input_key_press(code);
    const bool read = wait_whole_step(ms);
    input_key_release();
    return wait_whole_step(ms) && read;
}

// Until the keyboard is hidden and keyoff has let go of the finger that confirmed (it waits for
// the release, 50 ms more and another release, then frees the keyboard lock): a touch made
// before that would be taken as the confirming finger and never reach the page.
inline bool wait_keyboard_gone(int ms = WAIT_MS)
{
    return test::eventually(
        [] {
            if (tasti_on.load() != 0) return false;
            if (lock_init[LOCK_KEYBOARD].load() == 0) return true;  // never taken
            if (pthread_mutex_trylock(&mutex_lock[LOCK_KEYBOARD]) != 0) return false;
            pthread_mutex_unlock(&mutex_lock[LOCK_KEYBOARD]);
            return true;
        },
        ms);
}

// Where the keys of the keyboard on show are, read once the entry waits (wait_first_input):
// the main thread changes these only when it redraws the keyboard (the shift key).
struct keyboard_place {
    int col = 0, row = 0, nx = 0, ny = 0, size = 0;  // key grid origin (8-pixel cells from 1), pitch
    const char* layout = nullptr;

    int index(int code) const
    {
        if (layout == nullptr || code == 0) return -1;
        const char* at = std::strchr(layout, code);
        return at != nullptr && at - layout < nx * ny ? static_cast<int>(at - layout) : -1;
    }
    bool has(int code) const { return index(code) >= 0; }
    // Pixel centre of the key of `code` (code must be on the layout).
    int x_of(int code) const { return 8 * (col - 1 + (index(code) % nx) * size) + 4 * size; }
    int y_of(int code) const { return 8 * (row - 1 + (index(code) / nx) * size) + 4 * size; }
};

inline keyboard_place keyboard_on_show()
{
    keyboard_place k;
    k.col = TASTI_X;
    k.row = TASTI_Y;
    k.nx = TASTI_NX;
    k.ny = TASTI_NY;
    k.size = t_size;
    k.layout = _keyboard;
    return k;
}

}  // namespace entry_operator

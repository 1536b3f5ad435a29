// text_entry.h — typing a value: the entry loop, its steps, numbers from the typed text, and
// showing a bound value in a fixed number of character places.
//
// An edit field that is touched sets in_edit to its object number and empties edit_string; in
// the next pass it calls input_string(digits), which keeps the main thread until the operator
// confirms (in_edit 0, edit_string holds the text) or cancels (in_edit −1). In touch mode
// (_tastiera 0) the on-screen keyboard is shown with the field's caption in its message bar; in
// keyboard mode (_tastiera 1, set for good by the Return key) the field shows its value in
// inverted colours and the text is typed in place; a touch confirms (none typed: cancels).
//
//   in_edit = obj_num; edit_string[0] = 0;    // the edit field, on a press
//   input_string(me->digits);                 // next pass: the whole entry
//   if (in_edit == 0 && edit_string[0]) Var.Word = (int)(input_num(me->decimals) / my_scala);
//
// Contract: main thread, with me, x_x, y_y, _dx, _dy, Var and the object's font set by the
// engine. The text holds at most EDIT_MAX_CHARS characters whatever the field's digits. Keys
// are taken from Premuto with a compare-and-swap, so a key pressed meanwhile is not lost.
// Every wait ends on Shutdown, and the entry then counts as cancelled. A keyboard-mode
// confirmation sets multitouch to 2, so that the confirming touch never reaches the page.
//
// entry_steps counts the steps of input_string, at the start of each (before it reads input):
// another thread that saw it pass n + 1 after a touch or key change knows that a whole step
// has read the change and shown what it typed.
//
// The fill_edit_* helpers print at the text position in me->digits places with me->decimals
// decimals; format_edit_num/format_edit_real are the same without the engine, for any w and d.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int EDIT_STRING_SIZE = 64;                  // edit_string, terminator included
constexpr int EDIT_MAX_CHARS = EDIT_STRING_SIZE - 1;  // longest text an entry takes
constexpr int ENTRY_POLL_MS = 2;                      // pause of the entry loop between idle readings
constexpr int ENTRY_CAPTION_CHARS = 32;               // characters of the caption shown in the bar
constexpr int LABEL_ECHO_MAX = 20;                    // asterisks a Label field shows at most
constexpr int EDIT_TEXT_SIZE = 160;                   // buffers of formatted values (any float fits)

extern char edit_string[EDIT_STRING_SIZE];
extern std::atomic<unsigned> entry_steps;

// A whole entry for the object me, until confirmed or cancelled; max: the field's digits.
void input_string(int16_t max);
// One step: the character appended, 127 when one was deleted, otherwise 0.
int input_chars(int16_t max);

// The typed number times 10^d; integer kinds (me->vartype 0–2) get 0.1 towards the typed value
// so that the caller's truncation lands on it. Text that is no number gives 0.
float input_num(int d);
double input_dnum(int d);
float round_n(float x, int p);

// Formatters (out holds at most size − 1 characters and a terminator).
// text: an integer right-aligned after spaces; skip: leading places to drop (see the .cpp).
void format_edit_num(char* out, std::size_t size, const char* text, int skip, int w, int d);
// text: "%f" of a value, optionally after '@'; right-aligned in w places with d decimals.
void format_edit_real(char* out, std::size_t size, const char* text, int w, int d);

void fill_edit_num(const char* text, int skip);
void fill_edit_real(const char* text);
void fill_edit_string(const char* text);

// The bound value in Var printed by the kind of me, as a keyboard-mode entry shows it (Real
// fixed-point with its decimals, String as text, Label as asterisks). Nothing for other kinds.
void print_value_by_kind();

// Saturating conversions for values shown or stored (no undefined float-to-integer casts).
long long saturate_ll(double v, long long lo, long long hi);

// keyboard.h — the on-screen keyboard: layouts, metrics, drawing, and the key under the finger.
//
// A layout is a constexpr table of key codes, row after row; codes from 32 are characters, the
// lower ones special keys (KEY_DEL ... KEY_SHIFT). key_autoshow centres a keyboard on the
// design canvas (message bar above the keys), takes the keyboard lock and saves the page
// pixels under it; keyoff puts them back, waits until no finger is down (taking the touch it
// waits out, so it never reaches the page and its release is not held back) and releases the
// lock. Main thread only.
//
//   key_autoshow(4, 4, tastiera_num);   // tasti_on 1, the numeric keyboard drawn
//   key_msg("start MHz.");              // caption in the bar until the first touch or key
//   int c = t_inke();                   // debounced code under the finger, 0 when none
//   keyoff();                           // page restored, lock released
//
// keyboard_key_at(x, y) is the look-up of a touch at canvas pixel (x, y) in the keyboard shown:
// the 8-pixel cell counted from 1 (x / 8 + 1), the key's code, or 0 outside the keys or beyond
// the layout in use. The page engine's hit test calls it while tasti_on is set.
//
// In keyboard mode (_tastiera 1) nothing is drawn and the lock is not taken: key_autoshow and
// keyon return at once, and the field itself shows the typed text (text_entry.h).
// Every wait here also ends when Shutdown is set.
//
// key_waiting is 1 while an entry waits for its first touch or key: the touch that opened it
// has been lifted and the keyboard, the caption or the field are drawn (set after the drawing,
// cleared once the wait ends). Whoever drives the entry from another thread (a test's operator)
// waits for it before the first touch: a touch made earlier counts as the opening one still held.
// key_touches_taken counts the touches t_inke has taken as a key.
#pragma once

#include <atomic>
#include <cstdint>

// Special key codes (labels in key_label).
constexpr int KEY_DEL = 1;
constexpr int KEY_CLR = 2;
constexpr int KEY_INS = 3;
constexpr int KEY_RIGHT = 4;
constexpr int KEY_LEFT = 5;
constexpr int KEY_BS = 6;
constexpr int KEY_ENT = 7;
constexpr int KEY_ESC_LABEL = 8;  // the key labelled "Esc" deletes; only the Escape key (27) cancels
constexpr int KEY_BLANK = 9;
constexpr int KEY_SHIFT = 16;
constexpr int KEY_RETURN = 13;  // Return of a physical keyboard
constexpr int KEY_CANCEL = 27;  // Escape of a physical keyboard
constexpr int KEY_DELETED = 127;
constexpr long KEY_TABLE_X = 1020;  // a touch at this x reads the layout by index touch_y mod 256

// The layouts (codes as octal escapes: \1 Del, \2 Clr, \3 Ins, \4 ->, \5 <-, \6 BS, \7 Ent,
// \10 Esc, \11 blank, \20 Aa). Each string's terminator is not a key.
inline constexpr char tastiera_num[] =
    "1234"
    "5678"
    "90.-"
    "\6\11\10\7";
inline constexpr char tastiera_alpha2[] =
    "1234567890\20\6"
    "qwertyuiop: "
    "asdfghjkl@/\\"
    "zxcvbnm  .\10\7";
inline constexpr char tastiera_alpha[] =
    "+-_$%()[]=\20\6"
    "QWERTYUIOP: "
    "ASDFGHJKL*/\\"
    "ZXCVBNM  .\10\7";
inline constexpr char tastiera_alpha_ridotta2[] =
    "12345678"
    "qwertyu9"
    "asdfghj0"
    "zxcvbnm."
    "iop \6kl\7";
inline constexpr char tastiera_alpha_ridotta[] =
    "12345678"
    "QWERTYU9"
    "ASDFGHJ0"
    "ZXCVBNM."
    "IOP \6KL\7";
inline constexpr char tastiera_fun[] = "12345\10";
inline constexpr char tastiera_logic[] = "YN\10";
// Calculator pages (no entry of this program shows them): digits and operators, then letters.
inline constexpr char tastiera_calc_1[] =
    "789/()^sct\6\10"
    "456*[]%SCT\1\2"
    "123-<>=lLe\5\4"
    "0.+,!&|xyz\20\3"
    "#$:;?@\"'_~\11\7";
inline constexpr char tastiera_calc_2[] =
    "abcdefghij\20\6"
    "klmnopqrst\11\10"
    "uvwxyz_ABC\5\4"
    "DEFGHIJKLM\1\2"
    "NOPQRSTUVW\3\7";

struct keyboard_layout {
    const char* name;
    const char* keys;
    int nx, ny;  // keys per row, rows
};
inline constexpr keyboard_layout keyboard_layouts[] = {
    {"tastiera_num", tastiera_num, 4, 4},
    {"tastiera_alpha2", tastiera_alpha2, 12, 4},
    {"tastiera_alpha", tastiera_alpha, 12, 4},
    {"tastiera_alpha_ridotta2", tastiera_alpha_ridotta2, 8, 5},
    {"tastiera_alpha_ridotta", tastiera_alpha_ridotta, 8, 5},
    {"tastiera_fun", tastiera_fun, 6, 1},
    {"tastiera_logic", tastiera_logic, 3, 1},
    {"tastiera_calc_1", tastiera_calc_1, 12, 5},
    {"tastiera_calc_2", tastiera_calc_2, 12, 5},
};

// Number of keys of a layout of the table above; 0 for any other pointer (null included).
int layout_keys(const char* layout);
// Label of a special code, null for codes labelled with their own character.
const char* key_label(int code);

// Metrics (the standard set is the initial one).
struct keyboard_metrics {
    signed char size, offx, offy, disx, disy;
};
inline constexpr keyboard_metrics KEYS_STANDARD{7, 8, 20, 8, -32};
inline constexpr keyboard_metrics KEYS_SMALL{5, 2, 18, 5, -22};
constexpr int KEY_LABEL_FONT = 10;                 // proportional MS Sans Serif 14; special labels use 8
constexpr int KEY_MSG_BUFFER = 40;                 // characters a message keeps, terminator included
constexpr int HAND_PTR_SHAPE = 60;                 // cursor-font pointer while the keyboard is shown
constexpr uint32_t CUSTOM_KEY_GREY = 0x80808000u;  // body of the rectangle-drawn keyboard

extern signed char t_size, t_offx, t_offy, t_disx, t_disy;

// Keyboard state (main thread). tasti_on lives in platform/input.h (the event thread reads it).
extern int TASTI_X, TASTI_Y;                // key grid origin, 8-pixel cells from 1; TASTI_Y below the bar
extern int TASTI_NX, TASTI_NY;              // keys per row, rows
extern const char* _keyboard;               // layout that touches read
extern const char* _keys_;                  // layout on show (for the shift key)
extern int _lin_, _col_, _nx_, _ny_;        // last key_autoshow; _lin_ 0 = none
extern int h_c1, h_c2, h_c3, h_c4;          // row, column, size of the keyboard drawn
extern const unsigned char* v_tastvect[8];  // T1..T4 (40 px), T1B..T4B (56 px)
extern signed char key_msg_font;            // 1–6: font key_msg_font + 18; else fixed 0 at 1 × 2
extern unsigned char __fontn, __fontx;      // message font, for measuring
extern signed char key_msg_size;            // length of the message in the bar
extern signed char tasto_custom;            // key size of a rectangle-drawn keyboard, 0 = images
extern unsigned char fold;                  // code t_inke reported last (244 after a slide)
extern unsigned long t_x, t_y;              // cell of the last touch examined

constexpr unsigned char FOLD_SLID = 244;

extern std::atomic<int> key_waiting;
extern std::atomic<unsigned> key_touches_taken;

void key_autoshow(int nx, int ny, const char* layout);
void keyon(int row, int col, int nx, int ny, const char* layout);
void key_reshow(const char* layout, const char* touch_layout);
void keyoff();
void key_msg(const char* text);
void key_wait();
int keyboard_key_at(long x, long y);
int t_inke0();
int t_inke();
void t_inkeX();
void v_taston(int row, int col, int nx, int ny);
void v_tastoff();
// The message start and font: where the typed text appears in the bar.
void key_msg_start();
void key_msg_select_font();

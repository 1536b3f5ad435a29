// The page engine's text entry on a headless page holding a TEdit of every kind: an entry is
// started on one field (digits and decimals taken from the input), then keys and touches go
// through the entry's own step (input_chars: physical keys, the on-screen keyboard's look-up,
// now and then a debounced touch), in touch or keyboard mode; the page then runs, so the field
// takes the text (edit_store_entry) and draws it in its places.
// Checked: the typed text stays terminated inside its buffer and within the entry's limit;
// every bound value stays inside its own variable (guard bytes after each), numbers stay
// finite; the canvas is an exact heap block, so any drawing past it is reported.
//
// Input: [field] [flags: bit 0 keyboard mode, bit 1 shifted layout] [digits] [decimals] then
// steps of two bytes [op] [arg]: op % 8 < 5 a key code arg, 5 a touch at keyboard key arg
// (by its place in the layout), 6 a touch at canvas pixel (arg * 4, ...) looked up, 7 a
// debounced touch (with flags bit 2, at most one per input).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "graphics/text_print.h"
#include "gui/edit_field.h"
#include "gui/engine_state.h"
#include "gui/keyboard.h"
#include "gui/page_loop.h"
#include "gui/page_table.h"
#include "gui/text_entry.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/headless.h"
#include "platform/input.h"

// The display back end's start-up calls the application body; the fuzzer never starts it.
int winmain()
{
    return 0;
}

namespace {
constexpr int GUARD = 16;
constexpr unsigned char GUARD_BYTE = 0xA5;
constexpr int MAX_STEPS = 96;
constexpr int MAX_DEBOUNCED = 1;
}  // namespace

// Each bound variable with guard bytes after it.
struct guarded {
    varunion v;
    unsigned char guard[GUARD];
};
guarded g_byte, g_word, g_dword, g_real, g_string, g_label, g_aux1, g_aux2, g_aux3, g_aux4;

// clang-format off
#define FUZZ_EDIT_OBJECTS(ROOT, ROW, COMP) \
/*    name    kind   in    left top  width height caption  variable      kind    tag fill           border text font                   flags state  align dec digits border freq image     hooks */ \
ROOT( page,   TPage, none, 0,   0,   1024, 600,   "PAGE",  &Null,        NONE,   1,  rgb(0xC0C0C0), 0,     0,   NO_FONT,               0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  ebyte,  TEdit, page, 20,  20,  63,   22,    "byte",  &g_byte.v,    Byte,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    0,  4,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  eword,  TEdit, page, 20,  50,  63,   22,    "word",  &g_word.v,    Word,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    2,  7,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  edword, TEdit, page, 20,  80,  99,   22,    "dword", &g_dword.v,   Dword,  1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    0,  11,    0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  ereal,  TEdit, page, 20,  110, 99,   22,    "real",  &g_real.v,    Real,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    2,  9,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  estr,   TEdit, page, 20,  140, 300,  22,    "text",  g_string.v.String, String, 1, 255,        0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    0,  40,    0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  elabel, TEdit, page, 20,  170, 300,  22,    "label", g_label.v.String,  Label,  1, 255,        0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    0,  40,    0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  eaux1,  TEdit, page, 20,  200, 63,   22,    "aux1",  &g_aux1.v,    Aux1,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    0,  4,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  eaux2,  TEdit, page, 20,  230, 63,   22,    "aux2",  &g_aux2.v,    Aux2,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    1,  7,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  eaux3,  TEdit, page, 20,  260, 99,   22,    "aux3",  &g_aux3.v,    Aux3,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    3,  11,    0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  eaux4,  TEdit, page, 20,  290, 99,   22,    "aux4",  &g_aux4.v,    Aux4,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    1,  9,     0,     0,   NO_IMAGE, NO_HOOKS)
// clang-format on

struct fuzzedits_Struct {
    OBJ Body;
    OBJ* Form;
    QUESMAR_PAGE_SLOTS(FUZZ_EDIT_OBJECTS)
};
fuzzedits_Struct* fuzzedits;
QUESMAR_PAGE(fuzzedits, fuzzedits_Struct, FUZZ_EDIT_OBJECTS)

namespace {

guarded* const VARS[] = {&g_byte, &g_word, &g_dword, &g_real, &g_string, &g_label, &g_aux1, &g_aux2, &g_aux3, &g_aux4};
constexpr int FIELDS = static_cast<int>(sizeof VARS / sizeof VARS[0]);

OBJ* field(int i)
{
    OBJ* const all[] = {fuzzedits->ebyte,  fuzzedits->eword, fuzzedits->edword, fuzzedits->ereal, fuzzedits->estr,
                        fuzzedits->elabel, fuzzedits->eaux1, fuzzedits->eaux2,  fuzzedits->eaux3, fuzzedits->eaux4};
    return all[i];
}

// The object number of a field: the page registers the root as 1 and the rows after it.
int number_of(int i)
{
    return i + 2;
}

void pass(int n)
{
    for (int i = 0; i < n; i++) edit_page_loop();
}

void start_page()
{
    static bool started = [] {
        fb_device_path[0] = '\0';
        headless_set_screen(1024, 600);
        if (Create_Window() == 0) std::abort();
        t_refresh = 0;
        Loadpage(form_fuzzedits);
        for (guarded* g : VARS) std::memset(g->guard, GUARD_BYTE, GUARD);
        return true;
    }();
    (void)started;
    _loop = 0;  // Gopage returns after its initial pass
    Gopage(form_fuzzedits);
    _loop = 1;
    pass(2);
}

void check_guards()
{
    for (guarded* g : VARS)
        for (unsigned char c : g->guard) FUZZ_CHECK(c == GUARD_BYTE);
}

void check_values()
{
    check_guards();
    FUZZ_CHECK(std::memchr(edit_string, 0, EDIT_STRING_SIZE) != nullptr);
    FUZZ_CHECK(std::strlen(edit_string) <= static_cast<size_t>(EDIT_MAX_CHARS));
    FUZZ_CHECK(std::memchr(g_string.v.String, 0, VAR_SIZE) != nullptr);
    FUZZ_CHECK(std::memchr(g_label.v.String, 0, VAR_SIZE) != nullptr);
    FUZZ_CHECK(std::isfinite(g_real.v.Real));
    FUZZ_CHECK(std::isfinite(g_aux4.v.Real));
}

// The key of a layout at its place i, touched at its centre.
int key_by_place(int i)
{
    const int n = layout_keys(_keyboard);
    if (n <= 0) return 0;
    const int want = static_cast<unsigned char>(_keyboard[i % n]);
    for (int y = 4; y < 600; y += 8)
        for (int x = 4; x < 1024; x += 8)
            if (keyboard_key_at(x, y) == want) return want;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::bytes in{data, size};
    start_page();
    const int f = in.u8() % FIELDS;
    const uint8_t flags = in.u8();
    OBJ* o = field(f);
    o->digits = static_cast<int16_t>(in.u8() % 72);
    o->decimals = static_cast<int16_t>(in.u8() % 10);
    _tastiera = flags & 1;
    touch_premuto = 0;
    Premuto = 0;

    // As the field does on a press: the entry belongs to it; the page is not running a pass.
    in_edit = static_cast<short>(number_of(f));
    old_edit = static_cast<uint16_t>(number_of(f));
    edit_string[0] = '\0';
    me = o;
    x_x = o->left;
    y_y = o->top;
    _dx = o->width;
    _dy = o->height;
    const bool text = o->vartype == String || o->vartype == Label;
    if (_tastiera == 0) {
        if (!text)
            key_autoshow(4, 4, tastiera_num);
        else
            key_autoshow(12, 4, (flags & 2) ? tastiera_alpha : tastiera_alpha2);
        // The caption stays in the message bar until the first key; only a held key lets the
        // message go without waiting for the operator.
        if (in.n >= 2 && in.p[0] % 8 < 5 && in.p[1] >= KEY_LOWEST) {
            Premuto = in.p[1];
            PremT = 1;
            key_msg(o->caption);
        }
    }
    int debounced = 0;
    for (int step = 0; step < MAX_STEPS && in.n >= 2 && in_edit > 0; ++step) {
        const int op = in.u8() % 8;
        const int arg = in.u8();
        int code = 0;
        if (op < 5) {
            code = arg;
        } else if (op == 5) {
            code = key_by_place(arg);
        } else if (op == 6) {
            code = keyboard_key_at((arg * 4) % 1024, (arg * 37) % 600);
        } else if ((flags & 4) && debounced < MAX_DEBOUNCED) {
            ++debounced;
            touch_x = (arg * 4) % 1024;
            touch_y = 300 + (arg % 40) * 7;
            touch_premuto = 1;
        }
        if (code != 0) {
            Premuto = code;
            PremT = 1;
        }
        const int c = input_chars(o->digits);
        if (c != 0) {
            const char s[2] = {static_cast<char>(o->vartype == Label && c != KEY_DELETED ? '*' : c), 0};
            v_print(s);
        }
        touch_premuto = 0;
        Premuto = 0;
        input_chars(o->digits);  // the released key: the same code may follow
        check_values();
    }
    if (in_edit > 0) in_edit = 0;  // confirmed as typed
    multitouch = 0;
    if (_tastiera == 0) keyoff();
    // The field takes the text in its next pass and shows it.
    pass(3);
    check_values();
    FUZZ_CHECK(in_edit <= 0);
    if (std::getenv("FUZZ_TRACE"))
        std::fprintf(stderr,
                     "field %d (object %d of %d) typed '%s': byte %d word %d dword %d real %g text '%s' label '%s'\n",
                     f, number_of(f), obj_num, edit_string, g_byte.v.Byte, g_word.v.Word, g_dword.v.Dword,
                     g_real.v.Real, g_string.v.String, g_label.v.String);
    in_edit = 0;
    return 0;
}

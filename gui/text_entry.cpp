// Text entry: the entry loop and its steps, numbers from the text, values in fixed places.
#include "gui/text_entry.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/caption_measure.h"
#include "graphics/palette.h"
#include "graphics/text_print.h"
#include "graphics/truetype.h"
#include "gui/engine_state.h"
#include "gui/keyboard.h"
#include "gui/objects.h"
#include "gui/widgets.h"
#include "platform/field_io.h"
#include "platform/input.h"
#include "runtime/faults.h"
#include "runtime/tasks.h"
#include "runtime/timers.h"

// The text being typed, shared by the whole entry: input_chars edits it, input_string loops over
// those steps, and input_num and input_dnum read the result. input_string does not empty it, so
// text already there on entry is what the first key adds to.
char edit_string[EDIT_STRING_SIZE] = {};
std::atomic<unsigned> entry_steps{0};

namespace {

constexpr int KEY_TICK_ENTRY = 2;  // v_tik kinds: an entry starts, a key acts
constexpr int KEY_TICK_KEY = 3;
constexpr int NUM_FILL_SPACES = 8;          // spaces appended before a left-aligned number is cut
constexpr int TTF_MIN_SIZE_EDIT = 5;        // _fonty below this takes the font's nominal size
constexpr int ALPHA_MIN_SCREEN = 480;       // narrower screens get the reduced letter keyboard
constexpr int INTEGER_NUDGE_KINDS = Dword;  // kinds up to this one are integers for input_num
constexpr double INTEGER_NUDGE = 0.1;

int previous_code = 0;  // code of the last step, for the repeat guard

bool stopping()
{
    return Shutdown.load() != 0;
}

// The kind is the low four bits of vartype; the higher bits are masked off. Without a current
// object the kind is NONE.
int kind_of_me()
{
    return me != nullptr ? (me->vartype & 0x0F) : NONE;
}

bool text_kind(int kind)
{
    return kind == String || kind == Label;
}

int field_places()
{
    return me != nullptr ? me->digits : 0;
}

int field_decimals()
{
    return me != nullptr ? me->decimals : 0;
}

// The result is terminated for any size above 0, longer text is cut, and a null s gives an empty
// string.
void copy_bounded(char* out, std::size_t size, const char* s)
{
    if (size == 0) return;
    std::snprintf(out, size, "%s", s != nullptr ? s : "");
}

// Reads the next code: a keyboard-mode touch confirms, a held key counts down its hold and is
// taken with a compare-and-swap, otherwise the debounced key under the finger.
int read_code()
{
    if (_tastiera.load() != 0 && input_touch() != 0) {
        multitouch = 2;  // the page must not see the confirming touch
        return KEY_ENT;
    }
    int k = input_key();
    if (k != 0) {
        // PremT is the number of reads a key still lasts: with 3, three reads return the key and
        // the third also clears Premuto. If another thread changes PremT in between, the exchange
        // fails and this read leaves the count alone.
        int t = PremT.load();
        if (t != 0 && PremT.compare_exchange_strong(t, t - 1) && t - 1 == 0) {
            int held = k;
            Premuto.compare_exchange_strong(held, 0);  // a key pressed since stays
        }
        return k & 0xFF;
    }
    return t_inke();
}

// Swaps the two full letter layouts; with another layout shown nothing is swapped. The wait for
// the finger to lift is needed in both cases, since the same touch would otherwise be read again
// at the next step, on the new layout.
void shift_layout()
{
    if (_keys_ == tastiera_alpha2) {
        _keys_ = tastiera_alpha;
        key_reshow(tastiera_alpha, tastiera_alpha);
    } else if (_keys_ == tastiera_alpha) {
        _keys_ = tastiera_alpha2;
        key_reshow(tastiera_alpha2, tastiera_alpha2);
    }
    while (!stopping() && t_inke() != 0) _idle();
}

// An empty text returns 0, so input_string prints nothing; otherwise KEY_DELETED tells it to echo
// a deletion.
int delete_last()
{
    const std::size_t n = std::strlen(edit_string);
    if (n == 0) return 0;
    edit_string[n - 1] = '\0';
    return KEY_DELETED;
}

// Number kinds take digits anywhere, a minus only as the first character and a single point: after
// "1.5" both "-" and "." are refused.
bool takes_char(int c, int kind)
{
    if (text_kind(kind)) return true;
    if (c >= '0' && c <= '9') return true;
    if (c == '-') return edit_string[0] == '\0';
    if (c == '.') return std::strchr(edit_string, '.') == nullptr;
    return false;
}

void print_one(int c)
{
    const char s[2] = {static_cast<char>(c), '\0'};
    v_print(s);
}

// With _dy = 24 and str_dy() = 12 the text position is (24 + 12) / 2 + 1 = 19 below y_y.
void field_text_position()
{
    v_locate(x_x, y_y + (_dy + str_dy()) / 2 + 1);
}

// Keyboard mode: the value shown inverted in the field, then the wait for the first input.
void start_in_place()
{
    // The object's fill colour becomes the ink and its text colour the background, which is what
    // makes the field look inverted.
    const int ink = widget_colour(me->color, me->rgb_color);
    const int background = widget_colour(me->fontcolor, me->rgb_fontcolor);
    v_color(background, ink);
    v_setfontall(_fontn, _fontx, _fonty, _fontpnt);
    v_rectfill(x_x, y_y, _dx, _dy);
    field_text_position();
    print_value_by_kind();
    field_text_position();
    // The finger that opened the entry is waited out and taken, so that its release is not
    // held back waiting for a reader.
    while (!stopping() && (Premuto.load() != 0 || touch_premuto.load() != 0)) {
        if (touch_premuto.load() != 0) input_touch_taken();
        _idle();
    }
    // A key that arrived in the meantime skips this wait. The wait only looks at touch and key
    // without taking them, and key_waiting is 1 just while it lasts.
    if (Premuto.load() == 0) {
        key_waiting = 1;
        while (!stopping() && touch_premuto.load() == 0 && Premuto.load() == 0) _idle();
        key_waiting = 0;
    }
    // Wipes the old value, so the typed characters start in an empty field.
    v_rectfill(x_x, y_y, _dx, _dy);
    field_text_position();
}

// Number kinds get the numeric pad; text kinds get a letter layout chosen by screen width, so 800
// takes the full one and 320 the reduced one. me must not be null, which input_string checks
// beforehand.
void start_on_keyboard(int kind)
{
    if (!text_kind(kind))
        key_autoshow(4, 4, tastiera_num);
    else if (SCREEN_X >= ALPHA_MIN_SCREEN)
        key_autoshow(12, 4, tastiera_alpha2);
    else
        key_autoshow(8, 5, tastiera_alpha_ridotta2);
    char caption[ENTRY_CAPTION_CHARS + 1];
    copy_bounded(caption, sizeof caption, me->caption);
    v_tik(KEY_TICK_ENTRY);
    key_msg(caption);
    _freeze = 0;
}

// The TrueType font fill_edit_string draws with, for needs_ttf result r of the caption.
const char* edit_ttf_font(int r)
{
    // A custom font ends up as default.ttf in every branch; r matters only for the other font
    // numbers.
    const bool custom = _fontn == FONT_CUSTOM;
    switch (r) {
        case NEEDS_TTF_LEVEL_FONT:
            return custom ? "default.ttf" : DEFAULT;
        case NEEDS_TTF_PROPORTIONAL_FONT:
            return custom ? "default.ttf" : DEFAULOLD;
        case NEEDS_TTF_SCRIPT:
            return "default.ttf";
        default:
            return custom || _fontn <= SANS_FONT_LAST ? "default.ttf" : "cour.ttf";
    }
}

// Copies at most n characters, stopping early at the end of s or when only the terminator still
// fits. With size 4 and at 1, "abcd" adds "ab" and leaves at on 3. The caller must keep at below
// size, because the terminator is written even when nothing is copied.
void append(char* out, std::size_t size, std::size_t& at, const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n && s[i] != '\0' && at + 1 < size; i++) out[at++] = s[i];
    out[at] = '\0';
}

void question_marks(char* out, std::size_t size, std::size_t& at, int w)
{
    for (int i = 0; i < w && at + 1 < size; i++) out[at++] = '?';
    out[at] = '\0';
}

}  // namespace

// Converting a double outside the target range is undefined in C++, so the limits are tested first
// and NaN becomes 0. The test against hi needs >=, since LLONG_MAX as a double rounds up to 2^63,
// which no longer fits. Values in range are cut towards zero: 2.9 gives 2.
long long saturate_ll(double v, long long lo, long long hi)
{
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(v);
}

// One step of the entry. It returns the character added or KEY_DELETED when there is something to
// echo, and 0 otherwise; the end of the entry is signalled through in_edit, not through the
// result.
int input_chars(int16_t max)
{
    int c = read_code();
    if (c == KEY_DEL || c == KEY_RIGHT) c = KEY_ENT;
    int limit = max < EDIT_MAX_CHARS ? max : EDIT_MAX_CHARS;
    if (limit < 0) limit = 0;
    // At the limit only the codes from KEY_LEFT to KEY_ESC_LABEL go on; both ends of that range
    // delete, so a full text can still be shortened. A negative max counts as 0.
    if (static_cast<int>(std::strlen(edit_string)) >= limit && !(c >= KEY_LEFT && c <= KEY_ESC_LABEL)) return 0;
    if (c == KEY_SHIFT) {
        shift_layout();
        c = 0;
    }
    // These codes count as no key at all, which also rearms the repeat guard below.
    if (c == KEY_BLANK || c >= 128) c = 0;
    // A held key gives the same code at every step but acts once. The codes '1', '1', 0, '1' type
    // "11": the second is a repeat, and the 0 of the release lets the last one act.
    if (c == previous_code) return 0;
    previous_code = c;
    if (c == 0) return 0;
    v_tik(KEY_TICK_KEY);
    switch (c) {
        case KEY_RETURN:
            _tastiera = 1;  // from now on every entry types in place
            [[fallthrough]];
        case KEY_ENT:
            previous_code = 0;
            // in_edit tells the caller how the entry ended: 0 with a text to use, -1 with none.
            // Confirming an empty text therefore ends like a cancel.
            in_edit = edit_string[0] != '\0' ? 0 : -1;
            return 0;
        case KEY_CANCEL:
            edit_string[0] = '\0';
            previous_code = 0;
            in_edit = -1;
            return 0;
        case KEY_LEFT:
        case KEY_BS:
        case KEY_ESC_LABEL:
            return delete_last();
        default:
            break;
    }
    if (!takes_char(c, kind_of_me())) return 0;
    const std::size_t n = std::strlen(edit_string);
    // Also holds for codes that the limit test above let through at a full text.
    if (n >= static_cast<std::size_t>(EDIT_MAX_CHARS)) return 0;
    edit_string[n] = static_cast<char>(c);
    edit_string[n + 1] = '\0';
    return c;
}

// in_edit must be positive on the call, or the loop ends before its first step. It runs until
// input_chars sets 0 or -1, or until Shutdown.
void input_string(int16_t max)
{
    if (me == nullptr) {
        in_edit = -1;
        return;
    }
    const int kind = kind_of_me();
    if (_tastiera.load() == 0)
        start_on_keyboard(kind);
    else
        start_in_place();
    t_inkeX();
    previous_code = 0;
    while (in_edit.load() > 0) {
        if (stopping()) {
            in_edit = -1;  // the program is ending: nothing typed is taken
            break;
        }
        entry_steps.fetch_add(1);
        const int c = input_chars(max);
        if (c == 0) {
            // Pauses only when a step had nothing to echo; after a key that acted, the next step
            // follows at once.
            waitms(ENTRY_POLL_MS);
            continue;
        }
        // A Label entry echoes a star for each typed character, but a deletion goes out unchanged,
        // or it would add a star instead of removing one.
        print_one(kind == Label && c != KEY_DELETED ? '*' : c);
    }
    keyoff();
}

// "1.25" with d = 2 gives 125. Integer kinds then move 0.1 away from zero, so that a product such
// as 124.9999 still gives 125 when a caller cuts it. Zero, which is also what an empty text gives,
// becomes -0.1 and still cuts to 0.
float input_num(int d)
{
    float v = static_cast<float>(std::strtod(edit_string, nullptr));
    for (int i = 0; i < d; i++) v *= 10.0f;
    if (kind_of_me() <= INTEGER_NUDGE_KINDS)
        v = static_cast<float>(static_cast<double>(v) + (v > 0 ? INTEGER_NUDGE : -INTEGER_NUDGE));
    return v;
}

// The same steps as input_num in double: a float holds whole numbers exactly only up to 16777216,
// less than a Dword can need.
double input_dnum(int d)
{
    double v = std::strtod(edit_string, nullptr);
    for (int i = 0; i < d; i++) v *= 10.0;
    if (kind_of_me() <= INTEGER_NUDGE_KINDS) v += v > 0 ? INTEGER_NUDGE : -INTEGER_NUDGE;
    return v;
}

// round_n(2.346, 2) goes through 234.6 and 235 to 2.35. Halves round away from zero, and a
// negative p rounds to tens or hundreds.
float round_n(float x, int p)
{
    const float f = powf(10.0f, static_cast<float>(p));
    return roundf(x * f) / f;
}

// d = 0: the last w characters. d > 0: the places before the decimals are zero-filled (a sign
// moves in front), then either the w places ending at the text's end (skip 0, right-aligned),
// or, from position skip on, the number left-aligned and padded with spaces; an integer part
// wider than the field shows '?' in every place.
void format_edit_num(char* out, std::size_t size, const char* text, int skip, int w, int d)
{
    if (size == 0) return;
    std::size_t at = 0;
    out[0] = '\0';
    // The leading '#' is not one of the w places; fill_edit_string likewise allows one character
    // more when it finds it.
    append(out, size, at, "#", 1);
    char buf[EDIT_TEXT_SIZE];
    copy_bounded(buf, sizeof buf, text);
    const int n = static_cast<int>(std::strlen(buf));
    if (w < 0) w = 0;
    // This is why callers put spaces in front of the number: "        42" with w = 4 keeps "  42",
    // right-aligned.
    if (d <= 0) {
        const int start = n > w ? n - w : 0;
        append(out, size, at, buf + start, static_cast<std::size_t>(n - start));
        return;
    }
    // Makes sure a digit stands before the point and in every decimal but the last. With d = 2,
    // the text "5" after 12 spaces becomes "005", shown as 0.05.
    for (int p = n - d - 1; p <= n - 2; p++) {
        if (p < 0) continue;
        if (buf[p] == ' ') {
            buf[p] = '0';
        } else if (buf[p] == '-') {
            // For "-5" with d = 2 the minus sits where a decimal belongs. It moves to just before
            // the units place and a zero takes its position, giving "-005" and so -0.05.
            if (n - d > 1) buf[n - d - 2] = '-';
            buf[p] = '0';
        } else {
            continue;
        }
        // Each filled place is one more character of the number, so its start moves left: for "5"
        // skip goes from 12 to 10.
        if (skip > 0) skip--;
    }
    const int frac_at = n - d > 0 ? n - d : 0;
    // The point takes one of the w places, hence the + 1 and - 1. "125" after 8 spaces with w = 6
    // and d = 2 has n = 11, so start = 6 and len = 3: "  1", the point and "25" make "  1.25".
    if (skip == 0) {
        int start = n - w + 1;
        int len = w - d - 1;
        if (start < 0) start = 0;
        if (len > frac_at - start) len = frac_at - start;
        if (len > 0) append(out, size, at, buf + start, static_cast<std::size_t>(len));
        append(out, size, at, ".", 1);
        append(out, size, at, buf + frac_at, static_cast<std::size_t>(d));
        return;
    }
    const int from = skip < n ? skip : n;
    const int int_len = frac_at - from > 0 ? frac_at - from : 0;
    // An integer part exactly w wide is still shown, and the point and decimals are cut: 1234.56
    // in 4 places gives "1234".
    if (int_len > w) {
        question_marks(out, size, at, w);
        return;
    }
    char tmp[EDIT_TEXT_SIZE];
    std::size_t t = 0;
    tmp[0] = '\0';
    append(tmp, sizeof tmp, t, buf + from, static_cast<std::size_t>(int_len));
    append(tmp, sizeof tmp, t, ".", 1);
    append(tmp, sizeof tmp, t, buf + frac_at, static_cast<std::size_t>(d));
    // The spaces overwrite what a longer number left in the field. "1.25" can be filled up to 12
    // places this way; a wider field gets no more than that.
    append(tmp, sizeof tmp, t, "        ", NUM_FILL_SPACES);
    append(out, size, at, tmp, static_cast<std::size_t>(w));
}

// Cut after d decimals (at the point for d = 0) and right-aligned in w places; an integer
// part wider than the field shows '?' in every place instead of its first digits.
void format_edit_real(char* out, std::size_t size, const char* text, int w, int d)
{
    if (size == 0) return;
    out[0] = '\0';
    if (w < 0) w = 0;
    if (text != nullptr && text[0] == '@') text++;
    char buf[EDIT_TEXT_SIZE];
    copy_bounded(buf, sizeof buf, text);
    const std::size_t places = static_cast<std::size_t>(w);
    std::size_t at = 0;
    if (std::strcspn(buf, ". ") > places) {
        question_marks(out, size, at, w);
        return;
    }
    for (std::size_t i = 0; i < places && buf[i] != '\0'; i++)
        if (buf[i] == '.') {
            // "3.14159" has its point at i = 1: d = 2 cuts at 4 and leaves "3.14", d = 0 cuts at
            // the point itself and leaves "3".
            const std::size_t cut = d > 0 ? i + 1 + static_cast<std::size_t>(d) : i;
            if (cut < std::strlen(buf)) buf[cut] = '\0';
            break;
        }
    const std::size_t n = std::strlen(buf);
    // Spaces go in front until the text fills the field: "3.14" in 6 places gets two. Unlike
    // format_edit_num, no '#' is written.
    for (std::size_t i = n; i < places && at + 1 < size; i++) out[at++] = ' ';
    out[at] = '\0';
    append(out, size, at, buf, n < places ? n : places);
}

void fill_edit_num(const char* text, int skip)
{
    char out[EDIT_TEXT_SIZE];
    format_edit_num(out, sizeof out, text, skip, field_places(), field_decimals());
    v_print(out);
}

void fill_edit_real(const char* text)
{
    char out[EDIT_TEXT_SIZE];
    format_edit_real(out, sizeof out, text, field_places(), field_decimals());
    v_print(out);
}

void fill_edit_string(const char* text)
{
    const int w = field_places();
    char out[EDIT_TEXT_SIZE];
    copy_bounded(out, sizeof out, text);
    const std::size_t keep = static_cast<std::size_t>(out[0] == '#' ? w + 1 : w);
    if (keep < sizeof out) out[keep] = '\0';
    if (out[0] == '\0' || w == 0) return;
    const char* caption = me != nullptr && me->caption != nullptr ? me->caption : "";
    // The object's caption, not the text being printed, decides between bitmap and TrueType
    // drawing.
    const int r = needs_ttf(caption);
    if (r <= NEEDS_BITMAP) {
        v_print(out);
        return;
    }
    const int size = _fonty < TTF_MIN_SIZE_EDIT ? font_size : _fonty;
    const int ink = me != nullptr ? widget_colour(me->fontcolor, me->rgb_fontcolor) : 0;
    // The shift is done unsigned because a colour such as 0xC0C0C0 moved up 8 bits no longer fits
    // a signed int.
    draw_text_ttf(x_x, y_y, out, edit_ttf_font(r), size, static_cast<int>(static_cast<unsigned>(ToRGB(ink)) << 8));
}

// Shows Var, read by the kind of me and multiplied by my_scala. Numbers become whole-number text
// with spaces in front, and the fill functions then cut it to the field and place the point.
// Without an object nothing is printed.
void print_value_by_kind()
{
    if (me == nullptr) return;
    const double m = my_scala;
    const int d = me->decimals;
    char text[EDIT_TEXT_SIZE];
    switch (me->vartype & 0x0F) {
        case Byte: {
            const auto v = static_cast<int8_t>(saturate_ll(Var.Byte * static_cast<float>(m), INT_MIN, INT_MAX));
            std::snprintf(text, sizeof text, "        %d", v);
            fill_edit_num(text, 0);
            break;
        }
        case Word: {
            const auto v = static_cast<int16_t>(saturate_ll(Var.Word * static_cast<float>(m), INT_MIN, INT_MAX));
            std::snprintf(text, sizeof text, "         %d", v);
            fill_edit_num(text, 0);
            break;
        }
        case Dword:
            std::snprintf(text, sizeof text, "          %lld", saturate_ll(m * Var.Dword, INT_MIN, INT_MAX));
            fill_edit_num(text, 0);
            break;
        case Real: {
            // Moves the decimals into the whole number, as format_edit_num expects: 1.25 with 2
            // decimals becomes 125, and any further decimals are dropped.
            const double scaled = static_cast<double>(Var.Real * static_cast<float>(m)) * std::pow(10.0, d);
            std::snprintf(text, sizeof text, "            %lld", saturate_ll(scaled, LLONG_MIN / 10, LLONG_MAX / 10));
            // The 12 is the number of spaces in the format above, that is, where the number
            // starts; the two must change together.
            fill_edit_num(text, 12);
            break;
        }
        case String: {
            // The precision keeps the read inside Var.String even if no terminator is found there.
            // The trailing spaces blank out the rest of the field.
            std::snprintf(text, sizeof text, "%.*s                  ", VAR_SIZE - 1, Var.String);
            fill_edit_string(text);
            break;
        }
        case Label: {
            // Only the length of the text is used: four characters show four stars, up to
            // LABEL_ECHO_MAX.
            const std::size_t n = strnlen(Var.String, VAR_SIZE - 1);
            std::snprintf(text, sizeof text, "%.*s                    ",
                          static_cast<int>(n < LABEL_ECHO_MAX ? n : LABEL_ECHO_MAX), "********************");
            fill_edit_string(text);
            break;
        }
        case Aux1: {
            long long v = saturate_ll(Var.Byte * static_cast<float>(m), INT_MIN, INT_MAX);
            // Shows the signed byte as unsigned: with scale 1, -56 becomes 200. Aux2 does the same
            // with 65536, so -1 becomes 65535.
            if (Var.Byte * m < 0) v += 256;
            std::snprintf(text, sizeof text, "          %lld", v);
            fill_edit_num(text, 0);
            break;
        }
        case Aux2: {
            long long v = saturate_ll(Var.Word * static_cast<float>(m), INT_MIN, INT_MAX);
            if (Var.Word * m < 0) v += 65536;
            std::snprintf(text, sizeof text, "          %lld", v);
            fill_edit_num(text, 0);
            break;
        }
        case Aux3: {
            // Going through int32_t makes a negative value wrap to its unsigned reading: -1 shows
            // as 4294967295.
            const auto v = static_cast<uint32_t>(static_cast<int32_t>(saturate_ll(m * Var.Dword, INT_MIN, INT_MAX)));
            std::snprintf(text, sizeof text, "          %lu", static_cast<unsigned long>(v));
            fill_edit_num(text, 0);
            break;
        }
        case Aux4: {
            // Unlike Real, the whole product is computed in double, so the extra digits of
            // Var.Double are kept.
            const double scaled = m * Var.Double * std::pow(10.0, d);
            std::snprintf(text, sizeof text, "            %lld", saturate_ll(scaled, LLONG_MIN / 10, LLONG_MAX / 10));
            fill_edit_num(text, 12);
            break;
        }
        default:
            break;
    }
}

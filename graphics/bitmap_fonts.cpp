// Font numbers and the selection calls; the glyph data are generated (tools/fonts).
#include "graphics/bitmap_fonts.h"

#include "graphics/canvas.h"
#include "runtime/byte_order.h"

// Turns a font number, or the address of glyph data, into the drawing state of the calling task,
// and maps character codes to glyph entries of custom fonts. The selection calls read their
// arguments differently but share select_fixed, select_proportional and select_custom, which set
// the font fields of vid_self() together. custom_font_entry works on the font passed to it, and
// depends on the global CSET and on escape state its caller keeps.
const unsigned char* const v_fontpntvect[FONT_TABLE_SIZE] = {
    v_off8,
    v_off16,
    v_off24,
    v_tim8,
    v_tim16,
    v_tim24,
    v_off8,
    v_MS_Sans_Serif_8,
    v_MS_Sans_Serif_10,
    v_MS_Sans_Serif_12,
    v_MS_Sans_Serif_14,
    v_MS_Sans_Serif_18,
    v_MS_Sans_Serif_24,
    v_Courier_New_8_Bold,
    v_Courier_New_10_Bold,
    v_Courier_New_12_Bold,
    v_Courier_New_14_Bold,
    v_Courier_New_18_Bold,
    v_Courier_New_24_Bold,
    v_Courier_New_8_Bold,
    v_Courier_New_10_Bold,
    v_Courier_New_12_Bold,
    v_Courier_New_14_Bold,
    v_Courier_New_18_Bold,
    v_Courier_New_24_Bold,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
const int v_fontsizevect[FIXED_FONT_COUNT] = {8, 16, 24, 8, 16, 24, 8};
// Differs from v_fontsizevect only for font 6, which has the data and the size 8 of font 0 but 32
// here.
const int fontsiz[FIXED_FONT_COUNT] = {8, 16, 24, 8, 16, 24, 32};

namespace {

constexpr int PROP_FONT_DEFAULT = 17;  // what v_font(n) selects for 7–39
constexpr int PROP_FONT_LAST_SINGLE = 39;
constexpr int SETFONTALL_LAST = 99;  // v_setfontall ignores numbers above this
constexpr int FONT_PACKED = 15;      // _font(n) for n ≥ 7: v_font(FONT_PACKED, n AND 15, n >> 4)
constexpr int PACKED_HIGH = 16;      // v_font(n, a, b) with n > 6, n ≠ 33: font a + 16 × b

// A custom font argument that is not an address (33 with no data passes 1) selects no data.
const unsigned char* as_font(intptr_t v)
{
    return static_cast<std::uintptr_t>(v) > FONT_ADDRESS_MIN ? reinterpret_cast<const unsigned char*>(v) : nullptr;
}

void select_fixed(intptr_t n, intptr_t a, intptr_t b)
{
    vid_vect& t = vid_self();
    t.monospaced = 0;
    t.fontnum = static_cast<int>(n);
    if (!is_fixed_font(n)) {  // a negative number has no font
        t.v_fontpnt = nullptr;
        t.v_fontsize = 8;
        t.v_fontx = t.v_fonty = 1;
        return;
    }
    t.v_fontpnt = v_fontpntvect[n];
    t.v_fontsize = v_fontsizevect[n];
    t.v_fontx = static_cast<int>(a);
    t.v_fonty = static_cast<int>(b);
}

void select_proportional(intptr_t n)
{
    vid_vect& t = vid_self();
    t.monospaced = 0;
    t.fontnum = static_cast<int>(n);
    t.v_fontsize = 1;
    t.v_fontpnt = n >= 0 && n < FONT_TABLE_SIZE ? v_fontpntvect[n] : nullptr;
    // For these fonts v_fontx and v_fonty hold the cell from the header, not a magnification: font
    // 9 gives 9 and 20. A number without data gives 0 and 0.
    t.v_fontx = t.v_fontpnt ? t.v_fontpnt[1] : 0;
    t.v_fonty = t.v_fontpnt ? t.v_fontpnt[3] : 0;
}

void select_custom(const unsigned char* p)
{
    vid_vect& t = vid_self();
    t.monospaced = 0;
    t.fontnum = FONT_CUSTOM;
    t.v_fontpnt = p;
    t.v_fontsize = 1;
    t.v_fontx = p ? p[1] : 0;
    t.v_fonty = p ? p[3] : 0;
}

}  // namespace

unsigned int CSET = 0;

namespace {
constexpr int CHAR_TILDE = '~';
constexpr int ENTRY_FALLBACK = '?' - FONT_FIRST_CHAR;  // 31
constexpr int ESCAPE_BANKS = 8;                        // '~' banks 0–7 of fonts without extended glyphs
constexpr int ESCAPE_BANK_SIZE = 64;
// The shifts already include the minus 32 of the table start: with CSET 1, code 192 gives entry
// 1008, which is code point 1040, the Cyrillic A.
constexpr int CSET_SHIFT[4] = {0, 816, 688, 1264};  // code → entry for 192–287
}  // namespace

// Pass the codes of a string in order with the same fase and index: fase is 0 outside an escape, 1
// after '~' and 2 after the bank digit.
int custom_font_entry(const unsigned char* f, int c, int& fase, short& index)
{
    if (!f) return -1;
    const bool extended = f[7] != 0;
    int e;
    int g = c - FONT_FIRST_CHAR;
    if (g > 4096) g = (c & 0xFFF) - FONT_FIRST_CHAR;
    if (c >= 192 && c <= 287 && CSET >= 1 && CSET <= 3) {
        fase = 0;
        e = c + CSET_SHIFT[CSET];
    } else if (g > PROP_GLYPHS - 1) {
        fase = 0;
        e = extended ? g : ENTRY_FALLBACK;
    } else if (c == CHAR_TILDE) {
        if (!extended) {
            fase = 1;
            return -1;
        }
        fase = 0;
        e = g;
    } else if (fase == 1) {
        fase = 2;
        index = static_cast<short>(c - '0');
        return -1;
    } else if (fase == 2) {
        fase = 0;
        if (index < 0 || index >= ESCAPE_BANKS || c <= '0') return -1;
        int k = c == 'T' ? 15 : c == 'r' ? 43 : c - '1';
        // '~', '2', 'A' gives 96 + 64 × 2 + 16 = 240. 'T' is moved to 15, the place '@' also has.
        e = PROP_GLYPHS + ESCAPE_BANK_SIZE * index + k;
    } else {
        e = g;
    }
    const int entries = custom_font_entries(f);
    // Control codes below 32 give negative entries and become '?' too; a table too short to hold
    // entry 31 shows nothing.
    if (e < 0 || e >= entries) e = ENTRY_FALLBACK;
    return e < entries ? e : -1;
}

int custom_font_entries(const unsigned char* f)
{
    if (!f) return 0;
#define KNOWN(name, ...) \
    if (f == name) return CUSTOM_ENTRIES;
    QUESMAR_CUSTOM_FONTS(KNOWN)
#undef KNOWN
    uint32_t first = get_le32(f + CUSTOM_TABLE) & 0xFFFFFF;
    if (first < CUSTOM_TABLE + 4) return 1;  // the table holds at least its first entry
    // A first offset of 392 means (392 - 8) / 4 = 96 entries.
    return static_cast<int>((first - CUSTOM_TABLE) / 4);
}

int v_setfont(intptr_t n, intptr_t a, intptr_t b)
{
    // Negative numbers must be caught here, before the unsigned address test below would take them
    // for addresses.
    if (n <= FIXED_FONT_LAST)
        select_fixed(n, a, b);
    else if (n == FONT_CUSTOM)
        select_custom(as_font(a));
    else if (static_cast<std::uintptr_t>(n) > FONT_ADDRESS_MIN)
        select_custom(as_font(n));
    else
        select_proportional(n);
    return vid_self().v_fontsize;
}

int v_setfontall(intptr_t n, intptr_t a, intptr_t b, const unsigned char* p)
{
    if (n > SETFONTALL_LAST) return 0;
    if (n <= FIXED_FONT_LAST) return v_setfont(n, a, b);
    if (n == FONT_CUSTOM)
        select_custom(as_font(reinterpret_cast<intptr_t>(p)));
    else
        select_proportional(n);
    return vid_self().v_fontsize;
}

void v_font(intptr_t n, intptr_t a, intptr_t b)
{
    if (n <= FIXED_FONT_LAST) {
        v_setfont(n, a, b);
        return;
    }
    if (n == FONT_CUSTOM) {
        select_custom(as_font(a));
        return;
    }
    // The value of n no longer matters: v_font(15, 1, 1) selects 17. A sum of 33 goes to
    // select_proportional, which leaves the same state as select_custom(nullptr).
    intptr_t m = a + PACKED_HIGH * b;
    if (m > static_cast<intptr_t>(FONT_ADDRESS_MIN))
        select_custom(as_font(m));
    else if (m <= FIXED_FONT_LAST)
        select_fixed(m, 1, 1);
    else
        select_proportional(m);
}

// From 7 on, v_font puts the split number together again: 25 becomes 9 and 1, then 9 + 16 = 25.
// The arguments a and b are not used then.
void _font(intptr_t n, intptr_t a, intptr_t b)
{
    if (n < PROPORTIONAL_FONT_FIRST)
        v_font(n, a, b);
    else
        v_font(FONT_PACKED, n & (PACKED_HIGH - 1), n >> 4);
}

void v_font(const unsigned char* p)
{
    auto v = reinterpret_cast<std::uintptr_t>(p);
    if (v > FONT_ADDRESS_MIN)
        select_custom(p);
    else if (v <= FIXED_FONT_LAST)
        select_fixed(static_cast<intptr_t>(v), 1, 1);
    else if (v == FONT_CUSTOM)
        select_custom(nullptr);
    else
        select_proportional(static_cast<intptr_t>(v));
}

// Unlike v_setfont, this overload selects font 17 for 7–32 and 34–39, so v_font(9) does not give
// font 9. Numbers 40–256 are kept but have no data.
void v_font(int n)
{
    if (n <= FIXED_FONT_LAST)
        select_fixed(n, 1, 1);
    else if (n == FONT_CUSTOM)
        select_custom(nullptr);
    else if (n <= PROP_FONT_LAST_SINGLE)
        select_proportional(PROP_FONT_DEFAULT);
    else if (n <= static_cast<int>(FONT_ADDRESS_MIN))
        select_proportional(n);
    else
        select_custom(nullptr);  // an int cannot carry a font address
}

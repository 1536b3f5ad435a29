// page_table.h — pages written as tables: one row per object, a generic Body and Fork.
//
// A page (or a component such as a combo box) is an X-macro list of rows in registration order,
// depth first: a row's children follow it and name it in their "in" column. The row order is
// the object number (root 1, then 2, 3, ...). The columns follow the form tables of the
// application's design, with the column names in a comment above the rows (in a real list
// every line but the last ends with a backslash; see tests/gui/page_table_test.cpp):
//
//   // clang-format off
//   #define DEMO_OBJECTS(ROOT, ROW, COMP)
//   /*    name    kind     in     left top  width height caption   variable  kind  tag  fill           border text  font                          flags state   align dec digits border freq image     hooks */
//   ROOT( page,   TPage,   none,  0,   0,   1024, 600,   "PAGE",   &Null,    NONE, 1,   rgb(0xC0C0C0), 0,     0,    NO_FONT,                      0,    SHOWN,  0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = demo_onentry))
//   ROW(  panel1, TPanel,  page,  8,   40,  200,  100,   "panel1", &Null,    NONE, 1,   146,           0,     0,    NO_FONT,                      2,    SHOWN,  3,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS)
//   ROW(  ok,     TButton, panel1, 8,  8,   72,   24,    LangVett[1], &okb,  Byte, 1,   146,           0,     0,    FONT(T_Arial_Unicode_MS_12, 33, 2, 8), 0, SHOWN, 3, 0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = demo_ok_onmousedown))
//   COMP( Combo_box, COMPONENT(TPanel, Co1), page, 16, 12, 0, 0, "object1", &Null, Byte, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, HOOKS(.prepare = demo_before_combo))
//   // clang-format on
//
//   struct demo_Struct { OBJ Body; OBJ* Form; int my_data; QUESMAR_PAGE_SLOTS(DEMO_OBJECTS) };
//   demo_Struct* demo;                              // the form's global record pointer
//   QUESMAR_PAGE(demo, demo_Struct, DEMO_OBJECTS)   // in one .cpp: form_demo, demo_Body, demo_Fork
//   Loadpage(form_demo); Gopage(form_demo);         // handlers use me1 as demo_Struct*
//
// ROOT is the form itself (its record is the whole <form>_Struct, "in" is none); ROW an object
// whose OBJ* lives in the form record under the row's name (the record may also be written by
// hand: rows find their field by name); COMP a component registered with global_component into
// a global record pointer, whose own table (QUESMAR_COMPONENT) supplies its Body <name>_Body.
// Of a COMP row only the registration columns (position, caption, variable, kind, tag, flags)
// and .prepare are used; the component's root row sets the rest.
//
// Columns:
//   name     object name: the form record's field, and _obj_name
//   kind     type function (TPanel, TLabel, ...); COMP rows: COMPONENT(type, global record)
//   in       the parent row's name; none for the root
//   left top position relative to the parent (constant, or int16_t f(int clone_index))
//   width height, fill / border / text colour (palette index, or rgb(0xRRGGBB)), font
//            (FONT(data, n, x, y), BUILTIN_FONT(n, x, y) or NO_FONT: the previous font stays),
//            align, dec, digits, border, freq: the OBJ fields (constants)
//   caption  text (a literal, LangVett[n]) or const char* f(int) called every pass (a snapshot
//            of text another thread writes, a text a handler chooses)
//   variable address of the bound variable, or void* f(int) called every pass (arrays[quale])
//   kind     vartypestandard of the variable
//   tag      number, or int f(int)
//   flags    registration flags (FLAG_PERIODIC 1, FLAG_CANFOCUS 2, FLAG_CANEDIT 4, FLAG_CLONE 0x40)
//   state    SHOWN, or HIDDEN / DISABLED / MOBILE / CANERASE joined with |, and TIMES(n) for a
//            row registered n times in a row, its functions given the index 0 … n − 1: n object
//            numbers with one record (with FLAG_CLONE the record takes each registration's
//            arguments; without, it keeps the first and each number keeps its own status)
//   image    IMAGE(built-in name, frame width, height, frames), SCALED_IMAGE(..., scale/256),
//            NO_IMAGE
//   hooks    HOOKS(.prepare = ..., .onfirst, .oncreate, .onentry, .onclick, .onmousedown,
//            .onmousepress, .onmouseup, .ondraw, .onexit), in that order; NO_HOOKS. .prepare
//            runs in the parent's Fork just before the row is registered (a side effect
//            between two registrations); the others are the object's event hooks.
//
// Contract: the table is constexpr and checked at compile time (rows follow their parent,
// one root first, no child under a COMP row). Inside a table row names are in scope, so a
// global with the same name as a row must be written ::name. Records are allocated zero-filled
// with the size of their record type; a failed allocation skips the object and is reported once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "graphics/images.h"
#include "gui/engine_state.h"

// A column holding a constant or a function of the clone index (0 for plain rows).
template <class T>
struct page_value {
    T value{};
    T (*fn)(int) = nullptr;
    template <class U>
    requires std::is_convertible_v<U, T>
    constexpr page_value(U v) : value(static_cast<T>(v)) {}
    constexpr page_value(T (*f)(int)) : fn(f) {}
    T operator()(int i) const { return fn != nullptr ? fn(i) : value; }
};

struct page_kind {
    type_fn type;
    body_fn body = nullptr;  // COMP rows: the component's root Body
    void* record = nullptr;  // COMP rows: address of the global record pointer
    constexpr page_kind(type_fn t) : type(t) {}
    constexpr page_kind(type_fn t, void* r) : type(t), record(r) {}
    constexpr page_kind with_body(body_fn b) const
    {
        page_kind k = *this;
        k.body = b;
        return k;
    }
};

struct page_font {
    const unsigned char* data = nullptr;
    int n = 0, x = 0, y = 0;
    bool set = false;
};

struct page_image {
    const void* data = nullptr;
    unsigned long* slot = nullptr;
    int w = 0, h = 0, frames = 0, mode = 0;
    int16_t scale = 0;
    bool set = false;
};

struct page_hooks {
    hook_fn prepare = nullptr;
    hook_fn onfirst = nullptr;
    hook_fn oncreate = nullptr;
    hook_fn onentry = nullptr;
    hook_fn onclick = nullptr;
    hook_fn onmousedown = nullptr;
    hook_fn onmousepress = nullptr;
    hook_fn onmouseup = nullptr;
    hook_fn ondraw = nullptr;
    hook_fn onexit = nullptr;
};

// Row states.
constexpr uint16_t SHOWN = 0;
constexpr uint16_t HIDDEN = 1;    // visible starts at 0
constexpr uint16_t DISABLED = 2;  // enabled starts at 0
constexpr uint16_t MOBILE = 4;    // _mobile: can be dragged
constexpr uint16_t CANERASE = 8;  // _canerase
constexpr uint16_t TIMES_SHIFT = 8;
constexpr uint16_t TIMES(int n)
{
    return static_cast<uint16_t>(n << TIMES_SHIFT);
}
constexpr int PAGE_ROW_TIMES_MAX = 255;

// A colour given as #RRGGBB: the RGB in bits 8-31 and the nearest palette index (rrrgggbb)
// in bits 0-7; the index never lands on the special codes 4 and 32.
constexpr uint32_t rgb(uint32_t rrggbb)
{
    uint32_t r = (rrggbb >> 16) & 0xFF, g = (rrggbb >> 8) & 0xFF, b = rrggbb & 0xFF;
    uint32_t index = ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6);
    if (index == static_cast<uint32_t>(COLOR_TRANSPARENT) || index == static_cast<uint32_t>(COLOR_INVERSE)) index += 1;
    return ((rrggbb & 0xFFFFFF) << 8) | index;
}

constexpr int PAGE_ROW_ROOT = -1;       // slot of the root row: the record itself
constexpr int PAGE_ROW_COMPONENT = -2;  // slot of a COMP row: none in this form

struct page_row {
    const char* name;
    int slot;  // offset of the OBJ* in the form record, or PAGE_ROW_ROOT / PAGE_ROW_COMPONENT
    page_kind kind;
    int16_t in;
    page_value<int16_t> left, top;
    int16_t width, height;
    page_value<const char*> caption;
    page_value<void*> var;
    uint8_t vartype;
    page_value<int> tag;
    uint32_t fill, border_colour, text_colour;
    page_font font;
    uint8_t flags;
    uint16_t state;
    uint8_t align, decimals, digits;
    int8_t border;
    uint16_t frequency;
    page_image image;
    page_hooks hooks;
};

#define FONT(data, n, x, y) \
    page_font               \
    {                       \
        data, n, x, y, true \
    }
#define BUILTIN_FONT(n, x, y)  \
    page_font                  \
    {                          \
        nullptr, n, x, y, true \
    }
#define NO_FONT \
    page_font {}
#define IMAGE(name, w, h, frames)                   \
    page_image                                      \
    {                                               \
        name, &name##_ram, w, h, frames, 0, 0, true \
    }
#define SCALED_IMAGE(name, w, h, frames, scale)         \
    page_image                                          \
    {                                                   \
        name, &name##_ram, w, h, frames, 0, scale, true \
    }
#define NO_IMAGE \
    page_image {}
#define HOOKS(...)  \
    page_hooks      \
    {               \
        __VA_ARGS__ \
    }
#define NO_HOOKS \
    page_hooks {}
#define COMPONENT(type, global) page_kind(type, &global)

// The generic walkers (gui/page_table.cpp). row: index into rows; fork: this row's Fork.
void page_table_body(void** page, const page_row* rows, int count, int row, std::size_t record_size, body_fn fork);
void page_table_fork(void** page, const page_row* rows, int count, int row, const body_fn* bodies);
void page_table_form(void** global, const page_row& root, body_fn root_body);

// Compile-time checks of a table: one root first, every row after its parent, no child under
// a COMP row, repeat counts in range.
constexpr bool page_table_ok(const page_row* rows, int count)
{
    if (count < 1 || rows[0].in != PAGE_ROW_ROOT || rows[0].slot != PAGE_ROW_ROOT) return false;
    for (int i = 1; i < count; i++) {
        if (rows[i].in < 0 || rows[i].in >= i || rows[i].slot == PAGE_ROW_ROOT) return false;
        if (rows[rows[i].in].slot == PAGE_ROW_COMPONENT) return false;
        if ((rows[i].state >> TIMES_SHIFT) > PAGE_ROW_TIMES_MAX) return false;
    }
    return true;
}

template <class Table, int Row>
void page_row_fork(void** page);
template <class Table, int Row>
void page_row_body(void** page);

template <class Table, std::size_t... I>
constexpr std::array<body_fn, sizeof...(I)> page_table_bodies(std::index_sequence<I...>)
{
    return {{&page_row_body<Table, static_cast<int>(I)>...}};
}

template <class Table>
struct page_table_fns {
    static constexpr std::array<body_fn, Table::row_count> bodies =
        page_table_bodies<Table>(std::make_index_sequence<Table::row_count>{});
};

template <class Table, int Row>
void page_row_body(void** page)
{
    page_table_body(page, Table::rows, Table::row_count, Row, sizeof(typename Table::form_struct),
                    &page_row_fork<Table, Row>);
}

template <class Table, int Row>
void page_row_fork(void** page)
{
    page_table_fork(page, Table::rows, Table::row_count, Row, page_table_fns<Table>::bodies.data());
}

// Row expansions (used by the macros below).
#define QUESMAR_ROW_ID(name, ...) name,
#define QUESMAR_ROOT_ROW(name, kind, ...) page_row{#name, PAGE_ROW_ROOT, kind, QUESMAR_ROW_REST(__VA_ARGS__)},
#define QUESMAR_OBJ_ROW(name, kind, ...) \
    page_row{#name, offsetof(form_struct, name), kind, QUESMAR_ROW_REST(__VA_ARGS__)},
#define QUESMAR_COMP_ROW(name, kind, ...) \
    page_row{#name, PAGE_ROW_COMPONENT, page_kind(kind).with_body(&name##_Body), QUESMAR_ROW_REST(__VA_ARGS__)},
#define QUESMAR_ROW_REST(...) __VA_ARGS__
#define QUESMAR_SLOT(name, ...) OBJ* name;
#define QUESMAR_NO_SLOT(name, ...)

// The OBJ* fields of a form record, one per ROW, in row order.
#define QUESMAR_PAGE_SLOTS(LIST) LIST(QUESMAR_NO_SLOT, QUESMAR_SLOT, QUESMAR_NO_SLOT)

// The table of a form: <form>_table with the row ids (enumerators named as the rows), the
// constexpr rows and its check.
#define QUESMAR_PAGE_TABLE(form, record, LIST)                                                          \
    struct form##_table {                                                                               \
        using form_struct = record;                                                                     \
        static constexpr int16_t none = PAGE_ROW_ROOT;                                                  \
        enum row_id : int16_t { LIST(QUESMAR_ROW_ID, QUESMAR_ROW_ID, QUESMAR_ROW_ID) row_count };       \
        static constexpr page_row rows[] = {LIST(QUESMAR_ROOT_ROW, QUESMAR_OBJ_ROW, QUESMAR_COMP_ROW)}; \
        static_assert(page_table_ok(rows, row_count), "page table: " #form " rows out of order");       \
    };

// Declarations for a header: the form function, the root's Body and Fork.
#define QUESMAR_PAGE_DECLARE(form) \
    void form_##form();            \
    void form##_Body(void** page); \
    void form##_Fork(void** page);
#define QUESMAR_COMPONENT_DECLARE(form) \
    void form##_Body(void** page);      \
    void form##_Fork(void** page);

// Definitions, in one .cpp: the table, <form>_Body, <form>_Fork and (pages) form_<form>(),
// which registers the root into the global record pointer named as the form.
#define QUESMAR_COMPONENT(form, record, LIST) \
    QUESMAR_PAGE_TABLE(form, record, LIST)    \
    void form##_Body(void** page)             \
    {                                         \
        page_row_body<form##_table, 0>(page); \
    }                                         \
    void form##_Fork(void** page)             \
    {                                         \
        page_row_fork<form##_table, 0>(page); \
    }
#define QUESMAR_PAGE(form, record, LIST)                                                       \
    QUESMAR_COMPONENT(form, record, LIST)                                                      \
    void form_##form()                                                                         \
    {                                                                                          \
        page_table_form(reinterpret_cast<void**>(&form), form##_table::rows[0], &form##_Body); \
    }

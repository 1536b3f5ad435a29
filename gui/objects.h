// objects.h — the page engine's object model: the object record, its status, the bound-value
// union, the variable kinds, registration and the helpers handlers and Bodies call.
//
// A page is code run again in every pass: a form function registers the root, each object's
// Body sets its fields and attributes, each Fork registers the children. Pages are written as
// tables (gui/page_table.h) whose generic Body and Fork call object() row by row; the object
// number is the position in that sequence and is the same in every pass.
//
//   object(TPage, (void**)&page1, page1_Body, 0, 0, &Null, NONE, 1, 0, "PAGE");
//   void page1_scan_onmousedown() { visible(me1s->status, 0); enable(me, 0); }
//   switch_page                    // an onentry hook: visible while Var.Byte == tag
//
// Contract: main thread only. Records are allocated zero-filled (sizeof the record) on the
// first pass that reaches their Body and never freed. Past the fixed tables (OBJ_MAX objects,
// LEVEL_MAX levels) the engine stops registering and says so once on the error stream.
// The globals that hold the engine's state are in gui/engine_state.h (include that one).
#pragma once

#include <cstdint>

#include "graphics/palette.h"
#include "gui/page_loop.h"

// Fixed tables.
constexpr int OBJ_MAX = 4096;              // status and hit table entries (object numbers 1..4095)
constexpr int LEVEL_MAX = 80;              // nesting depth of the per-level arrays
constexpr int REDRAW_MAX = 200;            // rectangles of the redraw and repaint lists
constexpr int REDRAW_PENDING_LIMIT = 199;  // the engine's own checks wait from here on
constexpr int VAR_SIZE = 64;               // bytes of varunion
constexpr int VAR_STRING_COPY = 60;        // characters of a bound string taken into Var
constexpr int DRAIN_SIZE = 128;            // bytes of the initial pass's scratch variable

// Registration flags (the autorefresh byte).
constexpr uint8_t FLAG_PERIODIC = 0x01;  // drawn once in PERIODIC_PASSES passes
constexpr uint8_t FLAG_CANFOCUS = 0x02;
constexpr uint8_t FLAG_CANEDIT = 0x04;
constexpr uint8_t FLAG_CLONE = 0x40;  // re-initialised from the registration in every pass
constexpr int PERIODIC_PASSES = 32;

// Colours: COLOR_TRANSPARENT (4) and COLOR_INVERSE (32) are graphics/palette.h's.
constexpr int16_t DISABLED_SIZE = -32;  // _dx/_dy of a drawn object that is not enabled
constexpr int HIT_OBJECT = 250;         // v_inke: an object was hit (number in t_campo)
constexpr uint8_t OPAQUE = 255;         // TRASPA/TRASPARENT of a fully opaque level
constexpr int T_REFRESH_DEFAULT = 50;   // ms per turn of the page loop
// old_edit after a cancelled entry: no object number can take it.
constexpr uint16_t OLD_EDIT_CANCELLED = 0xFFFF;

// Kinds of bound variables.
enum vartypestandard : uint8_t {
    Byte = 0,
    Word = 1,
    Dword = 2,
    Real = 3,
    String = 4,
    Label = 5,
    Object = 6,
    NONE = 7,
    Aux1 = 8,
    Aux2 = 9,
    Aux3 = 10,
    Aux4 = 11,
};

using type_fn = void (*)();        // type function (TPage, TPanel, ...)
using body_fn = void (*)(void**);  // Body or Fork, given the form record's address
using hook_fn = void (*)();        // event hook

// The object record. Field order as the framework has it.
struct OBJ {
    body_fn fork;           // registers the children; null for a leaf
    const char* caption;    // the registration caption, or what a handler points it at
    int16_t left, top;      // relative to the parent's origin
    int16_t width, height;  // 0 for widgets that size themselves
    uint16_t tag;
    uint16_t lang;       // language the caption was last taken for
    uint16_t frequency;  // 0/1 poll every pass (1 also draws every pass), n: every n + 1
    uint8_t vartype;
    void* var;
    int32_t para[8];
    uint8_t color, bordercolor, fontcolor;  // palette indexes; color 4 = transparent
    uint8_t align;
    int8_t border;  // the hit rectangle grows by border + 2 on every side
    uint8_t glyph;
    uint8_t decimals, digits;
    uint8_t riga, colonna;
    uint8_t canfocus, canedit;                           // carried, not interpreted
    uint8_t autorefresh;                                 // registration flags
    uint8_t *visible, *enabled, *vishold;                // into the object's STATUS entry
    uint32_t rgb_color, rgb_bordercolor, rgb_fontcolor;  // RGB in bits 8-31, index in 0-7
};

// Run-time status of object number n of the running page (obj_stat[n]).
struct STATUS {
    uint32_t hold;     // var_checksum as last seen
    uint32_t status;   // obj_checksum as last drawn
    uint32_t status2;  // obj_checksum2 as last drawn
    uint8_t vishold;   // visible when last handled; 0 forces a redraw
    uint8_t visible;
    uint8_t enabled;
    uint8_t valid;  // not used by the engine
};

// Value of the bound variable of the object being handled.
union varunion {
    int8_t Byte;
    int16_t Word;
    int32_t Dword;
    float Real;
    double Double;
    char String[VAR_SIZE];
    hook_fn Label;
};
static_assert(sizeof(varunion) == VAR_SIZE);

// The head every form record starts with: its own object, then its root (itself).
//   struct page1_Struct { OBJ Body; OBJ* Form; <form data>; OBJ* label0; OBJ* connect; ... };
struct form_head {
    OBJ Body;
    OBJ* Form;
};

// Registration (form functions and Forks).
void object(type_fn type, void** page, body_fn body, int16_t left, int16_t top, void* var, uint8_t vartype, int tag,
            uint8_t flags, const char* caption);
// As object(), then me1 is set back to what it was before (a component's own form record).
void component(type_fn type, void** page, body_fn body, int16_t left, int16_t top, void* var, uint8_t vartype, int tag,
               uint8_t flags, const char* caption);
void global_component(type_fn type, void** page, body_fn body, int16_t left, int16_t top, void* var, uint8_t vartype,
                      int tag, uint8_t flags, const char* caption);

// Bound values by kind: into Var (strings at most VAR_STRING_COPY characters, always
// terminated) and from Var back to the variable (strings at most as many).
void var_copy_in(const void* src, int kind);
void var_write_back(void* dst, int kind);

// The fixed limits; each is reported once on the error stream when first reached.
enum engine_limit { LIMIT_OBJECTS, LIMIT_LEVELS, LIMIT_MEMORY, LIMIT_NESTING, ENGINE_LIMITS };
void engine_limit_reached(engine_limit which);

// Object helpers.
void fix_object();  // registration arguments → me
void enable(OBJ* obj, int v);
void visible(OBJ* obj, int v);
void repaint(OBJ* obj);   // the object and what lies on it repaint in the next pass
void ridisegna_pagina();  // the whole current form repaints in the next pass
void switch_page();       // onentry of tab pages: visible while the bound byte equals tag
void Centered();
void Left_Aligned();
void Right_Aligned();
void trasparent(int v);

// The page root's type function.
void TPage();

// Compatibility calls: the sizes are ignored (the screen size comes from the display).
void window(int w, int h);
void fastwindow(int w, int h, int speed);
void startwindow(int w, int h, int speed, ...);

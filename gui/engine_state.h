// engine_state.h — every global of the page engine, with the thread that writes it.
//
// Widgets, text entry and pages include this one header: it brings the object model
// (gui/objects.h) and the page loop (gui/page_loop.h) with it.
//
//   void TMine() {                       // a type function
//       if (_keyactive) sub_onclick();
//       sub_ondraw(); if (!_abilita_azione) return;
//       v_rectfillc(x_x, y_y, me->width, me->height, me->color);
//       _dx = me->width; _dy = me->height; sub_onend();
//   }
//
// Writers: unless a line says otherwise, a global is written only by the main thread (the
// page loop, the Bodies, the type functions and the hooks it runs), so it is plain. Values
// another thread writes are atomics. Defined elsewhere and reused here:
//   touch_x, touch_y, touch_premuto, Premuto, PremT, _touch, _tastiera, tasti_on, in_edit:
//       platform/input.h (event thread; tasti_on and in_edit by the text entry)
//   _fontn, _fontx, _fonty, _fontpnt: graphics/caption_measure.h (Bodies, main thread)
//   TRASPARENT: graphics/canvas.h;  DEFA, DEFAULT: graphics/truetype.h
//   Shutdown: runtime/faults.h (any thread)
//
// For the text entry: while the on-screen keyboard is shown (tasti_on), the hit test asks
// v_inke_keyboard for the key under the finger. keyon() must point it at its look-up
// (t_inke0-style: cell = touch / 8 + 1, 0 outside the layout in use) before it sets tasti_on.
// A zero answer lets the touch go on to the page's objects.
#pragma once

#include <atomic>
#include <cstdint>

#include "graphics/canvas.h"
#include "graphics/caption_measure.h"
#include "gui/objects.h"
#include "platform/input.h"

// --- The object being handled -------------------------------------------------------------
extern OBJ* me;                      // object being handled
extern OBJ* me1;                     // current form (its form record; see form_head)
extern STATUS* me2;                  // status entry of the object being handled
extern uint16_t obj_num;             // number of the last registered object of this pass; root = 1
extern uint8_t obj_level;            // nesting depth of the object being handled; root = 1
extern uint16_t obj_loop;            // pass counter
extern type_fn obj_type;             // type function of the object being handled
extern uint16_t obj_tag[LEVEL_MAX];  // per level: tag and the parent's origin, saved on entry
extern int16_t x_x_hold[LEVEL_MAX];
extern int16_t y_y_hold[LEVEL_MAX];
extern int16_t x_x, y_y;                 // screen position of the current object
extern int16_t mouse_x, mouse_y;         // touch position relative to it
extern int16_t _dx, _dy;                 // its drawn size, set by its type function
extern varunion Var;                     // value of its bound variable
extern unsigned char DRAIN[DRAIN_SIZE];  // stands in for bound variables in initial passes
extern varunion Null;                    // dummy bound variable, cleared at every object execution

// --- Registration arguments of the object being registered --------------------------------
extern int16_t __left, __top;
extern uint16_t __tag;
extern void* __var;
extern uint8_t __vartype;
extern const char* __caption;
extern uint8_t __autorefresh;
extern unsigned char __clone;  // 1 while a clone subtree is registered

// --- Touch -------------------------------------------------------------------------------
extern uint16_t obj_click, obj_oldclick;              // touched object this pass / last pass (0 none)
extern uint8_t obj_keypress;                          // key code from the on-screen keyboard this pass
extern uint16_t obj_focus;                            // object with the focus
extern int16_t num_cam;                               // hit table entries searched
extern int16_t t_campo;                               // object found by the last hit test
extern int16_t xcampi_x[OBJ_MAX], xcampi_y[OBJ_MAX];  // hit table by object number
extern int16_t xcampi_dx[OBJ_MAX], xcampi_dy[OBJ_MAX];
extern unsigned char _keydown, _keypress, _keyup, _keyactive;  // touch state of the object
extern unsigned char _focus;
extern unsigned char _freeze;  // a held touch stays with its object until released
extern unsigned char _lock;
// Multi-touch emulation: the text entry sets 2 to drop the touch now held (a keyboard-mode
// confirmation); the page sees no touch until touch_premuto reads 0 again, then it is cleared.
extern std::atomic<int> multitouch;
// Key under the finger while the on-screen keyboard is shown (set by keyon); null: none.
extern int (*v_inke_keyboard)();
// Dragging (_mobile objects): the outline's place and the grab point.
extern int16_t _olx, _oly, _olxx, _olyy, _punto_x, _punto_y;

// --- Status and repaint ------------------------------------------------------------------
extern STATUS obj_stat[OBJ_MAX];
extern int16_t _redx0[REDRAW_MAX], _redy0[REDRAW_MAX], _redx1[REDRAW_MAX], _redy1[REDRAW_MAX];
extern int16_t _redz[REDRAW_MAX];  // lowest object number that repaints the rectangle
extern int16_t _repx0[REDRAW_MAX], _repy0[REDRAW_MAX], _repx1[REDRAW_MAX], _repy1[REDRAW_MAX];
extern int16_t _repz[REDRAW_MAX];
extern int16_t _red, _rep;  // entries in the redraw list (this pass) and repaint list (served now)

// --- Page flags --------------------------------------------------------------------------
extern form_fn page_address;           // form function of the running page
extern unsigned char page_init;        // 1 during the initial pass
extern unsigned char page_reset;       // records are (re)initialised; decremented after each pass
extern unsigned char page_end;         // set by a handler: leave the page after this pass
extern unsigned char page_invalidate;  // the page has ended: registrations are ignored
extern unsigned char obj_invalidate;
extern unsigned char set_page_refresh, page_refresh;        // request / value this pass (oncreate)
extern unsigned char set_focus_refresh, focus_refresh;      // redraw every focusable object
extern unsigned char _cached_field;                         // children of a hidden object are being registered
extern unsigned char this_refresh;                          // the object lies in a repaint rectangle
extern unsigned char _extchanged;                           // the program changed the bound variable
extern unsigned char _changed;                              // the widget changed Var: written back
extern unsigned char _repaint_parent;                       // the nearest opaque container repaints its area
extern unsigned char obj_autorefresh, _canfocus, _canedit;  // bits 0-2 of the flags
extern unsigned char _abilita_azione, _abilita_azione_draw, _abilita_azione_repaint, _abilita_azione_click;
extern unsigned char TRASPA[LEVEL_MAX];  // opacity per level
extern unsigned char _can_paint;         // a panel's ondraw lets the background be filled
extern float my_scala;                   // value scale of edit fields, 1.0 for every object

// --- Per-object attributes, set by the Body in every pass ---------------------------------
extern hook_fn _onentry, _onclick, _onmousedown, _onmousepress, _onmouseup, _ondraw, _onexitp, _onfirst, _oncreate;
extern unsigned char _mobile;    // can be dragged
extern unsigned char _canerase;  // hiding it repaints the area under it
extern int16_t _scala;           // image scale, 1/256
extern unsigned char _set_riga, _set_colonna;
extern unsigned char _freeze_clone;
extern const void* _bitmap;         // image data, or a file name
extern int _bitmap_x, _bitmap_y;    // frame size
extern unsigned long* _bitmap_ram;  // cache slot
extern int _bitmap_file;            // image mode
extern int _numglyphs;              // frames of the strip
extern const char* _obj_name;       // identification only; the engine does not read these
extern int _obj_num;
extern const char* _pagename;

// --- Edit grid and entry state shared with the edit field and the text entry ----------------
extern unsigned char _riga, _colonna, _tabx, _taby;
extern uint16_t _tabz;
extern uint16_t old_edit;  // object whose entry result is still to be taken; 0 none
extern unsigned char _procedura;

// --- The loop ----------------------------------------------------------------------------
extern int t_refresh;                  // ms per turn; 0 or 1: no pacing
extern std::atomic<int> resized;       // window resize in progress (display)
extern std::atomic<int> ButtonAction;  // 4 after a page ends (display)
extern unsigned char _loop;            // 1 while the program's page loop runs (winmain)
extern int Lang;                       // language number (winmain; app/captions.h reads it)
extern int _baud;                      // compatibility: stored, never read
extern unsigned char assi_fast;

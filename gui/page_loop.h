// page_loop.h — running pages: the page loop, the hit test, touch events, the draw decision and
// the repaint regions.
//
//   Loadpage(form_page1);        // one initial pass: records made, no hook but the Bodies
//                                // runs, no program variable read or written
//   Gopage(form_page1);          // initial pass, then one pass per turn until page_end/Shutdown
//   void mydialog_ok_onmousedown() { page_end = 1; }   // leaves the page after this pass
//   void page1_save_onmousedown() { Gopage(form_browser); }   // a dialog from a handler
//
// A type function (gui/widgets/*.cpp) uses the helpers below in this order:
//   if (_keyactive) sub_onclick();       // onclick / onmousedown / onmousepress / onmouseup
//   sub_ondraw(); if (!_abilita_azione) return;   // draw decision and the ondraw hook
//   ... draw at (x_x, y_y), _dx/_dy = size ...
//   sub_onend();                         // the hit rectangle of this object
//
// Contract: everything here runs on the main thread. A page run (Gopage) or loaded (Loadpage)
// from a handler gives the outer page back whole: its status and hit tables, repaint lists,
// touch and focus state and page_address as they were; the rest of the outer pass is skipped
// and its next pass repaints all of it. A page starts with no touch: a finger still down from
// before reaches nothing until it is lifted. A page ends only once the touch is released.
// Every wait here also ends on Shutdown. The engine never writes touch_premuto (the event thread's): a touch that must
// not reach the page (a keyboard-mode confirmation) is dropped through `multitouch`.
#pragma once

#include <cstdint>

using form_fn = void (*)();  // a page's form function (form_page1)

// Pages.
void Loadpage(form_fn form);
void Gopage(form_fn form);
void edit_page();
void edit_page_init();
void edit_page_loop();
void do_page();
// One turn of the loop as edit_page runs it: edit_page_loop, the dropped-touch release, the
// resize pause, presentation and pacing. false once Shutdown is set.
bool page_turn();

// Hit test: 0 (no touch, nothing hit), HIT_OBJECT (object number in t_campo) or, while the
// on-screen keyboard is shown, the code of the key under the finger.
int v_inke();
int v_inkey();

// Type-function helpers.
void sub_onclick();
void sub_ondraw();
void sub_onrepaint();
void sub_onend();
int _se_dentro();

// Change detection and repaint regions.
uint32_t var_checksum(int kind);
uint32_t obj_checksum();
uint32_t obj_checksum2();
void _ridisegna_questa_area(int num, int x, int y);
void _ridisegna_solo_inclusi(int num, int x, int y);

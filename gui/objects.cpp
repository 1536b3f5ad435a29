// The engine's globals, registration and the execution sequence of one object.
#include "gui/objects.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/engine_state.h"

OBJ* me = nullptr;
OBJ* me1 = nullptr;
STATUS* me2 = nullptr;
uint16_t obj_num = 0;
uint8_t obj_level = 0;
uint16_t obj_loop = 0;
type_fn obj_type = nullptr;
uint16_t obj_tag[LEVEL_MAX];
int16_t x_x_hold[LEVEL_MAX];
int16_t y_y_hold[LEVEL_MAX];
int16_t x_x = 0, y_y = 0;
int16_t mouse_x = 0, mouse_y = 0;
int16_t _dx = 0, _dy = 0;
varunion Var;
alignas(8) unsigned char DRAIN[DRAIN_SIZE];
varunion Null;

int16_t __left = 0, __top = 0;
uint16_t __tag = 0;
void* __var = nullptr;
uint8_t __vartype = 0;
const char* __caption = nullptr;
uint8_t __autorefresh = 0;
unsigned char __clone = 0;

uint16_t obj_click = 0, obj_oldclick = 0;
uint8_t obj_keypress = 0;
uint16_t obj_focus = 0;
int16_t num_cam = 0;
int16_t t_campo = 0;
int16_t xcampi_x[OBJ_MAX], xcampi_y[OBJ_MAX];
int16_t xcampi_dx[OBJ_MAX], xcampi_dy[OBJ_MAX];
unsigned char _keydown = 0, _keypress = 0, _keyup = 0, _keyactive = 0;
unsigned char _focus = 0;
unsigned char _freeze = 0;
unsigned char _lock = 0;
std::atomic<int> multitouch{0};
int (*v_inke_keyboard)() = nullptr;
int16_t _olx = 0, _oly = 0, _olxx = 0, _olyy = 0, _punto_x = 0, _punto_y = 0;

STATUS obj_stat[OBJ_MAX];
int16_t _redx0[REDRAW_MAX], _redy0[REDRAW_MAX], _redx1[REDRAW_MAX], _redy1[REDRAW_MAX];
int16_t _redz[REDRAW_MAX];
int16_t _repx0[REDRAW_MAX], _repy0[REDRAW_MAX], _repx1[REDRAW_MAX], _repy1[REDRAW_MAX];
int16_t _repz[REDRAW_MAX];
int16_t _red = 0, _rep = 0;

form_fn page_address = nullptr;
unsigned char page_init = 0;
unsigned char page_reset = 0;
unsigned char page_end = 0;
unsigned char page_invalidate = 0;
unsigned char obj_invalidate = 0;
unsigned char set_page_refresh = 0, page_refresh = 0;
unsigned char set_focus_refresh = 0, focus_refresh = 0;
unsigned char _cached_field = 0;
unsigned char this_refresh = 0;
unsigned char _extchanged = 0;
unsigned char _changed = 0;
unsigned char _repaint_parent = 0;
unsigned char obj_autorefresh = 0, _canfocus = 0, _canedit = 0;
unsigned char _abilita_azione = 0, _abilita_azione_draw = 0, _abilita_azione_repaint = 0, _abilita_azione_click = 0;
unsigned char TRASPA[LEVEL_MAX];
unsigned char _can_paint = 0;
float my_scala = 1.0f;

hook_fn _onentry, _onclick, _onmousedown, _onmousepress, _onmouseup, _ondraw, _onexitp, _onfirst, _oncreate;
unsigned char _mobile = 0;
unsigned char _canerase = 0;
int16_t _scala = 0;
unsigned char _set_riga = 0, _set_colonna = 0;
unsigned char _freeze_clone = 0;
const void* _bitmap = nullptr;
int _bitmap_x = 0, _bitmap_y = 0;
unsigned long* _bitmap_ram = nullptr;
int _bitmap_file = 0;
int _numglyphs = 0;
const char* _obj_name = nullptr;
int _obj_num = 0;
const char* _pagename = nullptr;

unsigned char _riga = 0, _colonna = 0, _tabx = 0, _taby = 0;
uint16_t _tabz = 0;
uint16_t old_edit = 0;
unsigned char _procedura = 0;

int t_refresh = T_REFRESH_DEFAULT;
std::atomic<int> resized{0};
std::atomic<int> ButtonAction{0};
unsigned char _loop = 0;
int Lang = 0;
int _baud = 0;
unsigned char assi_fast = 0;

void object(type_fn, void**, body_fn, int16_t, int16_t, void*, uint8_t, int, uint8_t, const char*) {}
void component(type_fn, void**, body_fn, int16_t, int16_t, void*, uint8_t, int, uint8_t, const char*) {}
void global_component(type_fn, void**, body_fn, int16_t, int16_t, void*, uint8_t, int, uint8_t, const char*) {}
void fix_object() {}
void enable(OBJ*, int) {}
void visible(OBJ*, int) {}
void repaint(OBJ*) {}
void ridisegna_pagina() {}
void switch_page() {}
void Centered() {}
void Left_Aligned() {}
void Right_Aligned() {}
void trasparent(int) {}
void window(int, int) {}
void fastwindow(int, int, int) {}
void startwindow(int, int, int, ...) {}

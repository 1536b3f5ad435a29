// Combo_box.h — the drop-down selector component (the main page's port selector).
//
//   const char* names[] = {"COM3"};
//   combo_box_set_items(Co1, names, 1, COMBO_NO_SELECTION);   // the owner's first pass
//   ... the operator opens the list with the arrow and picks a row: Co1->val = row ...
//
// Placed by a page's table with a COMP row (COMPONENT(TPanel, Co1)); the registration tag is
// the width in characters (below 2 it becomes 9). The text shown follows `val` while the list
// is closed; a negative `val` selects item 0. Main thread only.
#pragma once

#include <cstdint>

#include "gui/engine_state.h"

constexpr int COMBO_MAX_ITEMS = 20;
constexpr int COMBO_TEXT_SIZE = 32;
constexpr int COMBO_MIN_WIDTH = 2;         // tags below this take the default width
constexpr int COMBO_DEFAULT_WIDTH = 9;     // characters
constexpr int COMBO_CHAR_PIXELS = 7;       // pixels per character of the field
constexpr int8_t COMBO_NO_SELECTION = -1;  // 255 as the signed selection: shows item 0

struct TComboBox_Struct {
    OBJ Body;
    OBJ* Form;
    int8_t val;        // selected item
    int8_t valh;       // item last copied into text
    int8_t numitems;   // items in use, at most 20
    uint8_t active;    // 1 while the list is open
    uint8_t extended;  // copy of active, bound to the arrow button
    char text[COMBO_TEXT_SIZE];
    char items[COMBO_MAX_ITEMS][COMBO_TEXT_SIZE];
    OBJ *panel1, *panel2, *edit2, *button1, *edit1;
};
extern TComboBox_Struct* Co1;

void Combo_box_Body(void** page);
void Combo_box_Fork(void** page);

// Fills the items (each cut to 31 characters), their count and the selection; the shown text
// follows at the next pass. Nothing when the record does not exist yet.
void combo_box_set_items(TComboBox_Struct* c, const char* const* items, int count, int8_t selected);

// Hooks.
void Combo_box_onentry();
void Combo_box_panel1_onentry();
void Combo_box_button1_onmouseup();
void Combo_box_edit2_onentry();
void Combo_box_edit2_onmouseup();

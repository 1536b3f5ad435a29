// edit_field.h — the edit field TEdit: a framed box showing its bound value in `digits` places,
// the caption to its right; a touch on an editable field starts a text entry (text_entry.h).
//
//   object(TEdit, page, page1_estart_Body, 856, 12, &f_start, Real, 1, 6, "start MHz.");  // editable
//   object(TEdit, page, page1_eacq_Body, 8, 4, &vna_acquired, Dword, 1, 0, "");           // display only
//
// The application edits a field by registering it with flags 6 (focusable and editable): the
// press sets in_edit and old_edit to the field's number and empties edit_string; in the next
// pass TEdit runs input_string(digits), and on confirmation converts the text into Var by the
// variable's kind (edit_store_entry); the engine then writes Var back to the program variable.
// An empty text or a cancellation leaves the variable as it was (old_edit OLD_EDIT_CANCELLED).
//
// The value is drawn inside its box: the box is cleared before each value (the blanks that
// pad a number are narrower than digits in the proportional fonts) and whatever would fall
// outside it is cut, so a box must be laid out for the widest value its field shows.
//
// Typed numbers saturate to the range of the variable's kind instead of wrapping: Byte, Word,
// Dword signed 8/16/32-bit, Aux1, Aux2, Aux3 unsigned 8/16/32-bit, Real and Aux4 ±FLT_MAX.
// Texts are cut to VAR_STRING_COPY characters and always terminated inside Var.
//
// Main thread only, like the whole engine.
#pragma once

#include "gui/objects.h"

// The type function of edit fields.
void TEdit();

// Converts edit_string into v by kind with d decimals and scale m (integer conversions
// truncate, then saturate). Returns 1 when the kind stores anything, 0 for Object/NONE.
// The integer kinds' rounding nudge of input_num follows me->vartype, so me must be the field.
int edit_store_entry(varunion& v, int kind, int d, float m);

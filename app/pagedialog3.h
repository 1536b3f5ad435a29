// pagedialog3.h — the file browser page Pagedialog2: a window over the current screen with a
// directory line, a scrolling list of directories and files, name and type fields, OK and
// Abort, an up-one-level button and maximise/close buttons. The file dialog (OpenDialog.h)
// runs it; nothing else should.
//
//   Loadpage(form_Pagedialog2);   // once, by the dialog
//   ... FILNAME, FILTYPE, TITLE, FX, FY, FULLSCREEN set by the dialog ...
//   Gopage(form_Pagedialog2);     // until OK (EXECUTED 1) or close/Abort (EXECUTED 0)
//
// The listing holds at most 1990 entries of 79 characters; entries that would not fit are left
// out, never cut, and a directory whose path would not fit the 80-character directory line is
// not entered. The scroll arrows do nothing while the list fits on one screen.
// Main thread only.
#pragma once

#include <cstdint>

#include "app/browser_rules.h"
#include "gui/engine_state.h"

constexpr int BROWSER_LIST_ENTRIES = 2000;
constexpr int BROWSER_TITLE_SIZE = 80;
constexpr int BROWSER_RUNNING = 100;  // EXECUTED while the browser runs
constexpr int BROWSER_CONFIRMED = 1;
constexpr int BROWSER_CANCELLED = 0;
constexpr const char* BROWSER_DRIVES = "DRIVES";

// Dialog flags (FULLSCREEN).
constexpr int BROWSER_FULL_SCREEN = 1;
constexpr int BROWSER_ONE_COLUMN = 2;
constexpr int BROWSER_SORTED = 4;
constexpr int BROWSER_NO_UP = 8;
constexpr int BROWSER_WITH_DIRECTORY = 16;

struct Pagedialog2_Struct {
    OBJ Body;
    OBJ* Form;
    char FILTYPE[BROWSER_ENTRY_SIZE];
    char TITLE[BROWSER_TITLE_SIZE];
    int FX, FY;    // window size
    int FXX, FYY;  // window position
    int FULS;      // bit 0: maximised
    int CENTERED;
    int FULLSCREEN;  // dialog flags
    char DIRNAME[BROWSER_ENTRY_SIZE];
    char FILNAME[BROWSER_ENTRY_SIZE];
    uint8_t EXECUTED;
    char dir[BROWSER_LIST_ENTRIES][BROWSER_ENTRY_SIZE];
    uint8_t FB1, FB2, FB3, FB4, FB5;
    int BARPOS;     // thumb top in the track, pixels
    int OLDPOS;     // first entry last drawn
    int FIRSTLIST;  // first visible entry
    int WINLISTX, WINLISTY;
    int CURRLIST;  // selected entry, -1 none
    int NTOT;
    int DXMAX;  // widest name, pixels
    char DHold[BROWSER_ENTRY_SIZE];
    OBJ *panel9, *panel1, *label1, *panel2, *panel3, *edit2, *edit3, *label2, *label3, *button2, *button3;
    OBJ *panel4, *button4, *button5, *panel5, *edit1, *label7, *bitmap1, *panel7, *button1, *panel10, *panel11;
    OBJ *bitmap2, *bitmap3, *panel12, *bitmap4, *bitmap5, *bitmap6, *bitmap7, *bitmap8, *bitmap9;
};
extern Pagedialog2_Struct* Pagedialog2;
extern int DYMAX;  // row height of the list, pixels

void form_Pagedialog2();
void Pagedialog2_Body(void** page);
void Pagedialog2_Fork(void** page);

// The listing of the current directory (or the drive list) into dir/NTOT/DXMAX.
void readfiles();

// Hooks.
void Pagedialog2_panel9_onfirst();
void Pagedialog2_panel9_onentry();
void Pagedialog2_panel3_onentry();
void Pagedialog2_panel3_onmousedown();
void Pagedialog2_panel3_ondraw();
void Pagedialog2_panel4_onmousepress();
void Pagedialog2_button4_onmousedown();
void Pagedialog2_button5_onmousedown();
void Pagedialog2_edit1_ondraw();
void Pagedialog2_edit2_ondraw();
void Pagedialog2_edit3_ondraw();
void Pagedialog2_edit3_onmouseup();
void Pagedialog2_button2_onentry();
void Pagedialog2_button2_onmousedown();
void Pagedialog2_panel7_onmousedown();
void Pagedialog2_panel10_onmousedown();
void Pagedialog2_panel11_onmousedown();

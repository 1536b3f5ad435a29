// OpenDialog.h — the file dialog component: a record with the chosen name, run with Execute,
// which shows the file browser (pagedialog3.h) over the current page until OK or cancel.
//
//   snprintf(Dialog1->FileType, ..., "*.cal");  Dialog1->FileName[0] = 0;
//   snprintf(Dialog1->Title, ..., "   Save file");
//   Dialog1->Scala = 0.6f; Dialog1->FullScreen = 8;     // flags: pagedialog3.h BROWSER_*
//   if (Dialog1->Execute()) use(Dialog1->FileName);     // from a handler of the page
//
// Placed by a page's table with a COMP row (COMPONENT(TPanel, Dialog1)). Execute is set by the
// component's entry handler, so it exists once the page has run a pass. With flag 16 the name
// comes back as directory, backslash, name (refused when that does not fit) and the working
// directory is restored; otherwise browsing leaves the working directory where it ended.
// Main thread only.
#pragma once

#include <cstdint>

#include "gui/engine_state.h"

constexpr int DIALOG_NAME_SIZE = 80;
constexpr int DIALOG_TITLE_SIZE = 40;
constexpr float DIALOG_SCALE_CREATED = 2.0f;
constexpr float DIALOG_SCALE_MIN = 0.5f, DIALOG_SCALE_MAX = 1.0f;

struct TOpenDialog_Struct {
    OBJ Body;
    OBJ* Form;
    int (*Execute)();
    char FileName[DIALOG_NAME_SIZE];  // in: initial name; out: the chosen one
    char FileType[DIALOG_NAME_SIZE];  // patterns separated by ',' or ';'
    char Title[DIALOG_TITLE_SIZE];    // empty keeps "Open"
    uint8_t FullScreen;               // dialog flags
    uint8_t Found;                    // 1 after a confirmed choice
    float Scala;                      // window size as a fraction of the screen
    OBJ* panel1;
};
extern TOpenDialog_Struct* Dialog1;
extern void* sys_gen_point0;  // the dialog record published last (its entry handler)

void OpenDialog_Body(void** page);
void OpenDialog_Fork(void** page);

int OpenDialog_Execute();
void OpenDialog_onentry();
void OpenDialog_oncreate();

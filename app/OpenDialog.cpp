// The file dialog component: its table, its hooks and Execute.
#include "app/OpenDialog.h"

#include <cstdio>
#include <cstring>

#include "app/pagedialog3.h"
#include "gui/page_table.h"
#include "gui/text_entry.h"
#include "gui/widgets.h"
#include "platform/display.h"
#include "platform/input.h"
#include "runtime/files.h"

// Runs the file browser page on behalf of a dialog record and carries the request and the answer
// between the two. The entry hook publishes the record and the Execute pointer on each pass.
// Execute copies name, type and title to the browser, sets the window size, runs the page and
// copies the result back only after a confirmed choice. As it takes no argument, it serves the
// record published last.
TOpenDialog_Struct* Dialog1 = nullptr;
void* sys_gen_point0 = nullptr;

// clang-format off
#define OPENDIALOG_OBJECTS(ROOT, ROW, COMP) \
/*    name        kind    in          left top width height caption    variable kind  tag fill border text font     flags state   align dec digits border freq image     hooks */ \
ROOT( OpenDialog, TPanel, none,       0,   0,  32,   32,    "object2", &Null,   NONE, 1,  4,   0,     0,   NO_FONT, 0,    SHOWN,  6,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.oncreate = OpenDialog_oncreate, .onentry = OpenDialog_onentry)) \
ROW(  panel1,     TPanel, OpenDialog, 0,   0,  32,   32,    "panel1",  &Null,   NONE, 1,  4,   0,     0,   NO_FONT, 0,    HIDDEN, 6,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS)
// clang-format on

QUESMAR_COMPONENT(OpenDialog, TOpenDialog_Struct, OPENDIALOG_OBJECTS)

namespace {
void copy_text(char* dst, std::size_t size, const char* src)
{
    std::snprintf(dst, size, "%s", src);
}

// Key codes typed before the dialog opened must not land in its fields.
void drain_keys()
{
    // The exchange clears only the code just read; a different one stored in between stays
    // pending.
    int pending = Premuto.load();
    if (pending != 0) Premuto.compare_exchange_strong(pending, 0);
}
}  // namespace

void OpenDialog_oncreate()
{
    // This lies above DIALOG_SCALE_MAX, so a page that never sets Scala gets a window at scale 1.0
    // after the clamp in Execute.
    reinterpret_cast<TOpenDialog_Struct*>(me1)->Scala = DIALOG_SCALE_CREATED;
}

void OpenDialog_onentry()
{
    sys_gen_point0 = me1;
    reinterpret_cast<TOpenDialog_Struct*>(me1)->Execute = OpenDialog_Execute;
}

int OpenDialog_Execute()
{
    // Held in d for the whole run, so a record published meanwhile does not change where the
    // answer goes.
    auto* d = static_cast<TOpenDialog_Struct*>(sys_gen_point0);
    if (d == nullptr) return 0;
    drain_keys();
    if (Pagedialog2 == nullptr) Loadpage(form_Pagedialog2);
    if (Pagedialog2 == nullptr) return 0;
    Pagedialog2_Struct* b = Pagedialog2;
    copy_text(b->FILNAME, sizeof b->FILNAME, d->FileName);
    copy_text(b->FILTYPE, sizeof b->FILTYPE, d->FileType);
    copy_text(b->TITLE, sizeof b->TITLE, d->Title);
    float scale = d->Scala;
    if (!(scale >= DIALOG_SCALE_MIN)) scale = DIALOG_SCALE_MIN;  // NaN too
    if (scale > DIALOG_SCALE_MAX) scale = DIALOG_SCALE_MAX;
    if (d->FullScreen & BROWSER_FULL_SCREEN) scale = DIALOG_SCALE_MAX;
    b->FULLSCREEN = d->FullScreen;
    b->CENTERED = 1;
    b->FULS = 0;
    b->FX = static_cast<int>(WindowWidthSource * scale);
    b->FY = static_cast<int>(WindowHeightSource * scale);
    char saved[CWD_BUFFER_SIZE] = "";
    const bool with_directory = (d->FullScreen & BROWSER_WITH_DIRECTORY) != 0;
    if (with_directory) GetCurrentDirectory(sizeof saved, saved);
    drain_keys();
    Gopage(form_Pagedialog2);
    // Stored for a cancelled dialog as well, before the name is built.
    d->Found = b->EXECUTED;
    // Restored before the outcome is tested, so cancelling gives the directory back too.
    if (with_directory) SetCurrentDirectory(saved);
    if (b->EXECUTED != BROWSER_CONFIRMED) return 0;
    if (with_directory) {
        if (!browser_join(d->FileName, sizeof d->FileName, b->DIRNAME, b->FILNAME)) return 0;
    } else {
        copy_text(d->FileName, sizeof d->FileName, b->FILNAME);
    }
    copy_text(d->FileType, sizeof d->FileType, b->FILTYPE);
    return 1;
}

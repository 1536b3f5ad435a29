// The file browser page as a table (positions of the 400 x 300 layout; the window's entry
// handler moves and sizes them for the dialog's geometry).
#include "app/pagedialog3.h"
#include "graphics/images.h"
#include "gui/edit_field.h"
#include "gui/page_table.h"
#include "gui/widgets.h"

// Declares the browser window as one table of objects and hands it to the page macro together with
// Pagedialog2_Struct. Each row ties an object to its owner, its starting place and look, the
// variable it shows and the hooks that drive it. The small functions before the table supply those
// variables: text arrays for the three edits and single bytes for the four buttons. They find the
// struct through me1, while the hooks reach it through the Pagedialog2 pointer. A new bound field
// therefore needs a struct member, a function here and a row whose kind matches the member's type.
Pagedialog2_Struct* Pagedialog2 = nullptr;

namespace {
// Reads me1 as the page struct. The cast checks nothing, so the functions below may run only while
// me1 points at a Pagedialog2_Struct; with another object there they would hand out addresses at
// meaningless offsets. The pointer is fetched again on each call, so none is kept here.
Pagedialog2_Struct* browser()
{
    return reinterpret_cast<Pagedialog2_Struct*>(me1);
}
// Backs edit2, the Name line. A touch on a file in the list copies its name into this same array,
// so typed and touched names end up in one place, which OK then reads. The int argument is ignored
// here and in the functions below: the same field comes back whatever is passed.
void* filname_var(int)
{
    // The array decays to the address of its first character, which suits the String kind in the
    // row; the byte fields further down need an explicit address-of.
    return browser()->FILNAME;
}
// Backs edit3, the Type line. The text is both the set of patterns the listing is split from and
// what OK passes on to complete a name, so a change here affects both. When it differs from the
// text last listed, drawing edit3 reads the files again.
void* filtype_var(int)
{
    return browser()->FILTYPE;
}
// Backs edit1, the directory line, whose row is DISABLED. While the drive list is shown the array
// holds the marker DRIVES instead of a path, so code that wants a path must test for that first.
void* dirname_var(int)
{
    return browser()->DIRNAME;
}
// Backs button4, the "<" arrow. Its row has kind Byte and FB2 is a uint8_t; change the two
// together. The scrolling comes from the row's onmousedown hook, which works on BARPOS and does
// not read this byte.
void* fb2_var(int)
{
    return &browser()->FB2;
}
// Backs button5, the ">" arrow, in the same way; it has its own byte, so the two arrows do not
// share a state.
void* fb3_var(int)
{
    return &browser()->FB3;
}
// Backs button2, the OK button. Its hook is named for mouse down, but the row binds it to
// onmouseup, so OK acts on release, unlike the arrows and Abort.
void* fb4_var(int)
{
    return &browser()->FB4;
}
// Backs button3, the Abort button. The row reuses panel11's hook, so a change to how the window is
// closed from the title bar also changes Abort.
void* fb5_var(int)
{
    return &browser()->FB5;
}
}  // namespace

// clang-format off
#define PAGEDIALOG2_OBJECTS(ROOT, ROW, COMP) \
/*    name     kind     in       left top  width height caption    variable     kind    tag fill border text font                    flags state     align dec digits border freq image                        hooks */ \
ROOT( page,    TPage,   none,    0,   0,   640,  480,   "PAGE",    &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                0,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE,                    NO_HOOKS) \
ROW(  panel9,  TPanel,  page,    0,   0,   402,  302,   "panel9",  &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                2,    SHOWN,    6,    0,  0,     0,     0,   NO_IMAGE,                    HOOKS(.onfirst = Pagedialog2_panel9_onfirst, .onentry = Pagedialog2_panel9_onentry)) \
ROW(  panel1,  TPanel,  panel9,  1,   1,   400,  300,   "panel1",  &Null,       NONE,   1,  77,  255,   0,   NO_FONT,                2,    SHOWN,    4,    0,  0,     0,     0,   NO_IMAGE,                    NO_HOOKS) \
ROW(  label1,  TLabel,  panel1,  8,   6,   33,   16,    "Open",    &Null,       NONE,   1,  4,   0,     255, BUILTIN_FONT(8, 10, 16), 0,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE,                    NO_HOOKS) \
ROW(  panel2,  TPanel,  panel1,  4,   28,  392,  268,   "panel2",  &Null,       NONE,   1,  218, 146,   0,   NO_FONT,                2,    SHOWN,    4,    0,  0,     0,     0,   NO_IMAGE,                    NO_HOOKS) \
ROW(  panel3,  TPanel,  panel2,  4,   29,  364,  172,   "panel3",  &Null,       NONE,   1,  255, 0,     0,   NO_FONT,                2,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE,                    HOOKS(.onentry = Pagedialog2_panel3_onentry, .onmousedown = Pagedialog2_panel3_onmousedown, .ondraw = Pagedialog2_panel3_ondraw)) \
ROW(  panel4,  TPanel,  panel3,  368, 21,  16,   130,   "panel4",  &Null,       NONE,   1,  255, 0,     0,   NO_FONT,                2,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE,                    HOOKS(.onmousepress = Pagedialog2_panel4_onmousepress)) \
ROW(  panel5,  TPanel,  panel4,  1,   0,   13,   29,    "panel5",  &Null,       NONE,   1,  218, 73,    0,   NO_FONT,                2,    SHOWN,    1,    0,  0,     0,     0,   NO_IMAGE,                    NO_HOOKS) \
ROW(  button4, TButton, panel3,  368, 0,   15,   16,    "<",       fb2_var,     Byte,   1,  218, 0,     0,   BUILTIN_FONT(7, 6, 13), 0,    SHOWN,    1,    0,  0,     0,     0,   NO_IMAGE,                    HOOKS(.onmousedown = Pagedialog2_button4_onmousedown)) \
ROW(  button5, TButton, panel3,  368, 156, 15,   16,    ">",       fb3_var,     Byte,   1,  218, 0,     0,   BUILTIN_FONT(7, 6, 13), 0,    SHOWN,    1,    0,  0,     0,     0,   NO_IMAGE,                    HOOKS(.onmousedown = Pagedialog2_button5_onmousedown)) \
ROW(  label7,  TLabel,  panel3,  4,   4,   30,   16,    "DIR1",    &Null,       NONE,   1,  4,   0,     0,   BUILTIN_FONT(8, 10, 16), 0,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE,                    NO_HOOKS) \
ROW(  bitmap2, TBitmap, panel3,  4,   20,  19,   19,    "bitmap2", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                0,    DISABLED, 4,    0,  0,     0,     0,   IMAGE(BDIR_ICO, 19, 19, 1),  NO_HOOKS) \
ROW(  bitmap3, TBitmap, panel3,  4,   44,  19,   19,    "bitmap3", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                0,    SHOWN,    4,    0,  0,     0,     0,   IMAGE(BFILE_ICO, 19, 19, 1), NO_HOOKS) \
ROW(  panel12, TPanel,  panel3,  320, 0,   40,   172,   "panel12", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                2,    SHOWN,    6,    0,  0,     0,     0,   NO_IMAGE,                    NO_HOOKS) \
ROW(  bitmap4, TBitmap, panel3,  4,   68,  19,   19,    "bitmap4", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                0,    SHOWN,    4,    0,  0,     0,     0,   IMAGE(BATCH_ICO, 19, 19, 1), NO_HOOKS) \
ROW(  bitmap5, TBitmap, panel3,  4,   92,  19,   19,    "bitmap5", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                0,    SHOWN,    4,    0,  0,     0,     0,   IMAGE(BMP_ICO, 19, 19, 1),   NO_HOOKS) \
ROW(  bitmap6, TBitmap, panel3,  4,   116, 19,   19,    "bitmap6", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                0,    SHOWN,    4,    0,  0,     0,     0,   IMAGE(COM_ICO, 19, 19, 1),   NO_HOOKS) \
ROW(  bitmap7, TBitmap, panel3,  4,   140, 19,   19,    "bitmap7", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                0,    SHOWN,    4,    0,  0,     0,     0,   IMAGE(DOC_ICO, 19, 19, 1),   NO_HOOKS) \
ROW(  bitmap8, TBitmap, panel3,  48,  20,  19,   19,    "bitmap8", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                0,    SHOWN,    4,    0,  0,     0,     0,   IMAGE(EXE_ICO, 19, 19, 1),   NO_HOOKS) \
ROW(  bitmap9, TBitmap, panel3,  48,  44,  19,   19,    "bitmap9", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                0,    SHOWN,    4,    0,  0,     0,     0,   IMAGE(TXT_ICO, 19, 19, 1),   NO_HOOKS) \
ROW(  edit2,   TEdit,   panel2,  52,  209, 162,  21,    " ",       filname_var, String, 1,  255, 0,     0,   BUILTIN_FONT(9, 12, 20), 6,    SHOWN,    0,    0,  18,    2,     0,   NO_IMAGE,                    HOOKS(.ondraw = Pagedialog2_edit2_ondraw)) \
ROW(  edit3,   TEdit,   panel2,  52,  239, 162,  21,    " ",       filtype_var, String, 1,  255, 0,     0,   BUILTIN_FONT(9, 12, 20), 6,    SHOWN,    0,    0,  18,    2,     0,   NO_IMAGE,                    HOOKS(.onmouseup = Pagedialog2_edit3_onmouseup, .ondraw = Pagedialog2_edit3_ondraw)) \
ROW(  label2,  TLabel,  panel2,  8,   213, 37,   16,    "Name",    &Null,       NONE,   1,  4,   0,     0,   BUILTIN_FONT(8, 10, 16), 0,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE,                    NO_HOOKS) \
ROW(  label3,  TLabel,  panel2,  8,   242, 32,   16,    "Type",    &Null,       NONE,   1,  4,   0,     0,   BUILTIN_FONT(8, 10, 16), 0,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE,                    NO_HOOKS) \
ROW(  button2, TButton, panel2,  232, 242, 64,   22,    "OK",      fb4_var,     Byte,   1,  218, 0,     0,   BUILTIN_FONT(7, 6, 13), 0,    SHOWN,    1,    0,  0,     0,     0,   NO_IMAGE,                    HOOKS(.onentry = Pagedialog2_button2_onentry, .onmouseup = Pagedialog2_button2_onmousedown)) \
ROW(  button3, TButton, panel2,  320, 241, 64,   22,    "Abort",   fb5_var,     Byte,   1,  218, 0,     0,   BUILTIN_FONT(7, 6, 13), 0,    SHOWN,    1,    0,  0,     0,     0,   NO_IMAGE,                    HOOKS(.onmousedown = Pagedialog2_panel11_onmousedown)) \
ROW(  edit1,   TEdit,   panel2,  5,   5,   245,  17,    " ",       dirname_var, String, 1,  255, 0,     0,   BUILTIN_FONT(8, 10, 16), 6,    DISABLED, 0,    0,  35,    1,     0,   NO_IMAGE,                    HOOKS(.ondraw = Pagedialog2_edit1_ondraw)) \
ROW(  bitmap1, TBitmap, panel2,  264, 1,   29,   28,    "bitmap1", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                0,    DISABLED, 6,    0,  0,     0,     0,   IMAGE(ICON1_ICO, 29, 28, 1), NO_HOOKS) \
ROW(  panel7,  TPanel,  bitmap1, -1,  2,   32,   21,    "panel7",  &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                2,    SHOWN,    1,    0,  0,     0,     0,   NO_IMAGE,                    HOOKS(.onmousedown = Pagedialog2_panel7_onmousedown)) \
ROW(  button1, TBitmap, panel1,  320, 0,   76,   21,    "bitmap2", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                0,    DISABLED, 6,    0,  0,     0,     0,   IMAGE(BC1_ICO, 76, 21, 1),   NO_HOOKS) \
ROW(  panel10, TPanel,  button1, 4,   0,   20,   16,    "panel10", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                2,    SHOWN,    6,    0,  0,     0,     0,   NO_IMAGE,                    HOOKS(.onmousedown = Pagedialog2_panel10_onmousedown)) \
ROW(  panel11, TPanel,  button1, 28,  0,   48,   16,    "panel11", &Null,       NONE,   1,  4,   0,     0,   NO_FONT,                2,    SHOWN,    6,    0,  0,     0,     0,   NO_IMAGE,                    HOOKS(.onmousedown = Pagedialog2_panel11_onmousedown))
// clang-format on

QUESMAR_PAGE(Pagedialog2, Pagedialog2_Struct, PAGEDIALOG2_OBJECTS)

// The file browser's hooks (Pagedialog2_<object>_<event>): window geometry, listing, list
// drawing, touches, scrolling and the buttons.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/pagedialog3.h"
#include "graphics/canvas.h"
#include "graphics/caption_measure.h"
#include "graphics/images.h"
#include "graphics/text_print.h"
#include "platform/display.h"
#include "runtime/files.h"
#include "runtime/timers.h"

// Runs the browser window as a cycle of entry, draw and touch hooks that share the page struct.
// The first entry resets the state and saves the screen; later entries of panel9 follow the
// current directory, lay the window out when its geometry changes, and close it once EXECUTED is
// no longer BROWSER_RUNNING. Touches mostly just change fields such as BARPOS, CURRLIST or
// EXECUTED, and the entry hooks act on them. The scroll position starts as thumb pixels in BARPOS,
// from which FIRSTLIST is derived. The copies listed_dir and listed_type tell when the files must
// be read again.
int DYMAX = 20;

namespace {
// Used both to measure names and to draw them; with two different fonts the column width would no
// longer fit the text.
constexpr int LIST_FONT = 9;
constexpr int ROW_HEIGHT = 20, DRIVE_ROW_HEIGHT = 24;
constexpr int NAME_GAP = 40;     // a column is the widest name plus this
constexpr int TEXT_OFFSET = 22;  // the name's distance from its icon
constexpr int DOUBLE_TOUCH_MS = 400;
constexpr int FULL_SCREEN_SHIFT = 24;
constexpr int TITLE_COLOUR = 77, PANEL2_COLOUR = 218, LIST_WHITE = 255;
constexpr int THUMB_GRAB = 12;  // the finger holds the thumb this far below its top
// The drives carry the directory mark, so a double touch on one takes the same path as on a
// directory.
constexpr const char* DRIVE_C = "[DIR]C:/";
constexpr const char* DRIVE_D = "[DIR]D:/";

struct geometry {
    int fx, fy, fxx, fyy;
    bool operator==(const geometry&) const = default;
};
// No layout done yet: the differing values make the next entry of panel9 lay the window out.
geometry laid_out{-1, -1, -1, -1};
geometry before_maximise{0, 0, 0, 0};
unsigned dhold_time = 0;  // when DHold was last set (the double touch's 400 ms)
char listed_type[BROWSER_ENTRY_SIZE] = "";
// Directory the present list was read from; emptying it forces a new listing.
char listed_dir[BROWSER_ENTRY_SIZE] = "";
std::unique_ptr<uint32_t[]> saved_screen;  // the screen under the window, kept once made
long saved_pixels = 0;

Pagedialog2_Struct* b()
{
    return Pagedialog2;
}

// Valid for the current geometry only after lay_out has sized panel3.
int list_width()
{
    return b()->panel3->width;
}

void place(OBJ* o, int left, int top)
{
    o->left = static_cast<int16_t>(left);
    o->top = static_cast<int16_t>(top);
}

void size(OBJ* o, int width, int height)
{
    o->width = static_cast<int16_t>(width);
    o->height = static_cast<int16_t>(height);
}

// Sets an edit's width and its character count at ten pixels each: 320 pixels give 32 digits. The
// clamp keeps the count from 1 to 255, so it fits the byte.
void field_width(OBJ* o, int width)
{
    o->width = static_cast<int16_t>(width);
    o->digits = static_cast<uint8_t>(std::clamp(width / 10, 1, 255));
}

// The window's objects for the geometry FX x FY at (FXX, FYY).
void lay_out()
{
    Pagedialog2_Struct* p = b();
    const int fx = p->FX, fy = p->FY;
    place(p->panel9, p->FXX, p->FYY);
    size(p->panel9, fx + 2, fy + 2);
    size(p->panel1, fx, fy);
    size(p->panel2, fx - 8, fy - 32);
    p->panel2->top = 28;
    // Must come before the list_width() calls below, which place the scroll column. With FX 400
    // the list is 364 wide and the arrows stand at 368.
    size(p->panel3, fx - 36, fy - 124);
    field_width(p->edit1, fx - 80);
    p->bitmap1->left = static_cast<int16_t>(fx - 64);
    field_width(p->edit2, fx - 230);
    p->edit2->top = static_cast<int16_t>(fy - 88);
    field_width(p->edit3, fx - 230);
    p->edit3->top = static_cast<int16_t>(fy - 59);
    p->label2->top = static_cast<int16_t>(fy - 84);
    p->label3->top = static_cast<int16_t>(fy - 56);
    place(p->button2, fx - 160, fy - 60);
    place(p->button3, fx - 80, fy - 60);
    p->button4->left = static_cast<int16_t>(list_width() + 4);
    p->panel4->left = static_cast<int16_t>(list_width() + 4);
    p->panel4->height = static_cast<int16_t>(fy - 170);
    place(p->button5, list_width() + 4, fy - 144);
    p->panel12->left = static_cast<int16_t>(list_width() - p->panel12->width);
    p->panel12->height = static_cast<int16_t>(fy - 128);
    p->button1->left = static_cast<int16_t>(fx - 80);
    // Full screen drops the title bar: panel2 moves up from 28 to 2 and the list and lower
    // controls take 24 pixels more. The shifts do not add up over repeated layouts, because each
    // height and top was set afresh from FY above.
    if (p->FULLSCREEN & BROWSER_FULL_SCREEN) {
        visible(p->label1, 0);
        visible(p->button1, 0);
        p->panel1->color = p->panel2->color;
        p->panel1->rgb_color = p->panel2->rgb_color;
        p->panel1->bordercolor = p->panel2->bordercolor;
        p->panel2->top = 2;
        for (OBJ* o : {p->panel2, p->panel3, p->panel4})
            o->height = static_cast<int16_t>(o->height + FULL_SCREEN_SHIFT);
        for (OBJ* o : {p->edit2, p->edit3, p->label2, p->label3, p->button2, p->button3, p->button5})
            o->top = static_cast<int16_t>(o->top + FULL_SCREEN_SHIFT);
        // Makes the next entry of panel9 compute FXX and FYY from the window size.
        p->CENTERED = 1;
    } else {
        visible(p->label1, 1);
        visible(p->button1, 1);
        p->panel1->color = TITLE_COLOUR;
        p->panel1->rgb_color = TITLE_COLOUR;
        p->panel2->top = 28;
    }
}

void save_screen()
{
    const long pixels = crtx * crty;
    if (!saved_screen || saved_pixels != pixels) {
        // A failed allocation gives null instead of throwing; saved_pixels is then 0 and the
        // browser runs without restoring the screen.
        saved_screen.reset(new (std::nothrow) uint32_t[pixels]);
        saved_pixels = saved_screen ? pixels : 0;
    }
    if (saved_screen) std::memcpy(saved_screen.get(), Canvas, pixels * sizeof(uint32_t));
}

void restore_screen()
{
    // A copy made for another screen size is not written back, as its pixel count would not match
    // Canvas.
    if (saved_screen && saved_pixels == crtx * crty)
        std::memcpy(Canvas, saved_screen.get(), saved_pixels * sizeof(uint32_t));
}

void track_geometry(int* track_h, int* thumb_h)
{
    *track_h = b()->panel4->height;
    *thumb_h = b()->panel5->height;
}

// Turns the thumb position into the first visible entry and moves the thumb there. It does not
// repaint; panel3's entry does, when FIRSTLIST differs from OLDPOS.
void recompute_first()
{
    Pagedialog2_Struct* p = b();
    int track, thumb;
    track_geometry(&track, &thumb);
    p->FIRSTLIST = browser_first_visible(p->BARPOS, track, thumb, p->NTOT, p->WINLISTX, p->WINLISTY);
    p->panel5->top = static_cast<int16_t>(p->BARPOS);
}

// Appends without any check: the caller must have tested listing_full() and the entry must fit
// BROWSER_ENTRY_SIZE. The width is measured on the shown text, not on the stored entry, and the
// row height only grows.
void add_entry(const char* entry)
{
    Pagedialog2_Struct* p = b();
    std::memcpy(p->dir[p->NTOT], entry, std::strlen(entry) + 1);
    ++p->NTOT;
    char shown[BROWSER_ENTRY_SIZE];
    browser_shown_text(shown, entry);
    p->DXMAX = std::max(p->DXMAX, str_width(shown, LIST_FONT));
    DYMAX = std::max(DYMAX, str_height(LIST_FONT));
}

// The last entry is added while NTOT equals the limit, so the limit must stay below
// BROWSER_LIST_ENTRIES.
bool listing_full()
{
    return b()->NTOT > BROWSER_LISTING_LIMIT;
}

void list_directories()
{
    char name[FDIR_ENTRY_SIZE];
    char entry[BROWSER_ENTRY_SIZE];
    for (int r = fdir("*.*", name, 0); r == 0 && !listing_full(); r = fdir("*.*", name, 1)) {
        // Skips names starting with a dot, including the "." and ".." entries, and whatever lacks
        // the directory suffix.
        if (name[0] == '.' || std::strstr(name, BROWSER_DIR_SUFFIX) == nullptr) continue;
        if (browser_dir_entry(entry, name)) add_entry(entry);
    }
}

void list_files()
{
    char patterns[BROWSER_MAX_PATTERNS][BROWSER_ENTRY_SIZE];
    const int count = browser_split_patterns(b()->FILTYPE, patterns);
    char name[FDIR_ENTRY_SIZE];
    char entry[BROWSER_ENTRY_SIZE];
    for (int i = 0; i < count && !listing_full(); ++i)
        for (int r = fdir(patterns[i], name, 0); r == 0 && !listing_full(); r = fdir(patterns[i], name, 1)) {
            if (name[0] == '.' || std::strstr(name, BROWSER_DIR_SUFFIX) != nullptr) continue;
            if (browser_file_entry(entry, name)) add_entry(entry);
        }
}

bool by_name(const char* x, const char* y)
{
    return std::strcmp(x, y) < 0;
}

void sort_listing()
{
    // Directories and files are sorted apart, so directories stay on top. This relies on
    // list_directories having run before list_files, which puts all directories at the front.
    Pagedialog2_Struct* p = b();
    int dirs = 0;
    while (dirs < p->NTOT && browser_is_dir(p->dir[dirs])) ++dirs;
    // Sorted through an index of the fixed table, then copied back in order.
    static char sorted[BROWSER_LIST_ENTRIES][BROWSER_ENTRY_SIZE];
    static const char* order[BROWSER_LIST_ENTRIES];
    for (int i = 0; i < p->NTOT; ++i) order[i] = p->dir[i];
    std::sort(order, order + dirs, by_name);
    std::sort(order + dirs, order + p->NTOT, by_name);
    // order points into dir itself, so copying straight back would overwrite names still to be
    // read.
    for (int i = 0; i < p->NTOT; ++i) std::memcpy(sorted[i], order[i], BROWSER_ENTRY_SIZE);
    std::memcpy(p->dir, sorted, sizeof(sorted[0]) * p->NTOT);
}

void redraw_list()
{
    // Makes OLDPOS differ from FIRSTLIST, so panel3's entry also sees a change although the list
    // has not scrolled.
    b()->OLDPOS = b()->FIRSTLIST - 1;
    repaint(b()->panel3);
}

const void* icon_image(browser_icon icon)
{
    switch (icon) {
        case BROWSER_ICON_DIR:
            return BDIR_ICO;
        case BROWSER_ICON_BATCH:
            return BATCH_ICO;
        case BROWSER_ICON_BMP:
            return BMP_ICO;
        case BROWSER_ICON_COM:
            return COM_ICO;
        case BROWSER_ICON_DOC:
            return DOC_ICO;
        case BROWSER_ICON_EXE:
            return EXE_ICO;
        case BROWSER_ICON_TXT:
            return TXT_ICO;
        default:
            return BFILE_ICO;
    }
}

// Enters a directory of the list; refused when its path would not fit the directory line.
void enter_directory(const char* entry)
{
    Pagedialog2_Struct* p = b();
    p->FILNAME[0] = '\0';
    char target[BROWSER_ENTRY_SIZE];
    const bool drive = std::strcmp(p->DIRNAME, BROWSER_DRIVES) == 0;
    if (drive) {
        if (!browser_file_entry(target, entry + std::strlen(BROWSER_DIR_PREFIX))) return;
    } else {
        char shown[BROWSER_ENTRY_SIZE];
        browser_shown_text(shown, entry);
        const char* name = shown[0] == ' ' ? shown + 1 : shown;
        // Counts the separator and the terminator: with 80 bytes, a path of 70 and a name of 8
        // need 70 + 1 + 8 + 1 = 80 and just fit.
        if (std::strlen(p->DIRNAME) + 1 + std::strlen(name) + 1 > static_cast<std::size_t>(BROWSER_ENTRY_SIZE)) return;
        if (!browser_subdir(target, sizeof target, entry)) return;
    }
    SetCurrentDirectory(target);
    char now[BROWSER_ENTRY_SIZE];
    GetCurrentDirectory(sizeof now, now);
    std::memcpy(p->DIRNAME, drive ? target : now, std::strlen(drive ? target : now) + 1);
    listed_dir[0] = '\0';  // a new listing even when the name is the same
    readfiles();
}
}  // namespace

void readfiles()
{
    Pagedialog2_Struct* p = b();
    p->NTOT = 0;
    p->DXMAX = 0;
    if (std::strcmp(p->DIRNAME, BROWSER_DRIVES) == 0) {
        std::strcpy(p->dir[0], DRIVE_C);
        std::strcpy(p->dir[1], DRIVE_D);
        p->NTOT = 2;
        // Gives one column as wide as the list: 364 - 40 is 324, and drawing adds the 40 again.
        p->DXMAX = list_width() - NAME_GAP;
        DYMAX = DRIVE_ROW_HEIGHT;
    } else {
        // Reset before listing, since add_entry can only raise it.
        DYMAX = ROW_HEIGHT;
        list_directories();
        list_files();
        if (p->FULLSCREEN & BROWSER_SORTED) sort_listing();
        if (p->FULLSCREEN & BROWSER_ONE_COLUMN) p->DXMAX = list_width() - NAME_GAP;
    }
    std::memcpy(listed_type, p->FILTYPE, sizeof listed_type);
    std::memcpy(listed_dir, p->DIRNAME, sizeof listed_dir);
    // Drops a selection that lies past the end of the new list.
    if (p->CURRLIST >= p->NTOT) p->CURRLIST = -1;
    redraw_list();
}

void Pagedialog2_panel9_onfirst()
{
    Pagedialog2_Struct* p = b();
    p->FXX = p->FYY = 0;
    p->EXECUTED = BROWSER_RUNNING;
    p->FIRSTLIST = 0;
    p->BARPOS = 0;
    p->CURRLIST = -1;
    p->DHold[0] = '\0';
    if (p->TITLE[0] != '\0') p->label1->caption = p->TITLE;
    if (p->FILTYPE[0] == '\0') std::strcpy(p->FILTYPE, "*.*");
    laid_out = geometry{-1, -1, -1, -1};
    listed_dir[0] = '\0';
    // Must run while Canvas still shows the screen under the window.
    save_screen();
}

void Pagedialog2_panel9_onentry()
{
    Pagedialog2_Struct* p = b();
    p->panel2->color = PANEL2_COLOUR;
    p->panel2->rgb_color = PANEL2_COLOUR;
    // OK, Abort and close only set EXECUTED; the screen is put back and the page ended here.
    if (p->EXECUTED != BROWSER_RUNNING) {
        restore_screen();
        visible(p->panel9, 0);
        page_end = 1;
        return;
    }
    // Picks up a directory change made elsewhere, such as the up button's "../". The drive marker
    // is left alone, as it is no path.
    if (std::strcmp(p->DIRNAME, BROWSER_DRIVES) != 0) GetCurrentDirectory(sizeof p->DIRNAME, p->DIRNAME);
    if (p->CENTERED) {
        p->FXX = (WindowWidthSource - p->FX) / 2;
        p->FYY = (WindowHeightSource - p->FY) / 2;
    }
    const geometry now{p->FX, p->FY, p->FXX, p->FYY};
    if (now == laid_out) {
        visible(p->panel9, 1);
        return;
    }
    // The window stays hidden during this pass and is shown by a later entry that finds the
    // geometry unchanged.
    visible(p->panel9, 0);
    laid_out = now;
    lay_out();
}

void Pagedialog2_panel3_onentry()
{
    Pagedialog2_Struct* p = b();
    if (std::strcmp(listed_dir, p->DIRNAME) != 0) readfiles();
    int track, thumb;
    track_geometry(&track, &thumb);
    // The inner max keeps the upper bound from falling below 0 when the thumb is taller than the
    // track.
    p->BARPOS = std::clamp(p->BARPOS, 0, std::max(0, track - thumb));
    recompute_first();
    if (p->FIRSTLIST != p->OLDPOS) {
        p->OLDPOS = p->FIRSTLIST;
        repaint(me);
    }
}

void Pagedialog2_panel3_ondraw()
{
    Pagedialog2_Struct* p = b();
    for (OBJ* o :
         {p->label7, p->bitmap2, p->bitmap3, p->bitmap4, p->bitmap5, p->bitmap6, p->bitmap7, p->bitmap8, p->bitmap9})
        visible(o, 0);
    const int x = x_x, y = y_y;
    v_rectfillc(x - 1, y - 1, me->width + 2, me->height + 2, LIST_WHITE);
    p->WINLISTX = browser_columns(me->width, p->DXMAX);
    p->WINLISTY = browser_rows(me->height, DYMAX);
    if (p->WINLISTX * p->WINLISTY < p->NTOT) {
        visible(p->panel5, 1);
    } else {
        visible(p->panel5, 0);
        p->BARPOS = 0;
    }
    // Needs the column and row counts just computed, and the thumb reset when everything fits.
    recompute_first();
    v_setfont(LIST_FONT, 0, 0);
    const int column = p->DXMAX + NAME_GAP;
    for (int j = 0; j < p->WINLISTX * p->WINLISTY && p->FIRSTLIST + j < p->NTOT; ++j) {
        const int e = p->FIRSTLIST + j;
        // Entries fill row by row: with 3 columns, j = 4 lands in column 1 of row 1, counted from
        // 0.
        const int cx = x + column * (j % p->WINLISTX), cy = y + (j / p->WINLISTX) * DYMAX;
        // Icons are painted in the list's colours: with the transparent background a caption
        // drawn before may have left, black would be the key colour, and the first icon lost
        // its outline and showed its backdrop in black.
        v_color(LIST_WHITE, 0);
        v_locate(cx, cy);
        v_paint(icon_image(browser_icon_of(p->dir[e])));
        char shown[BROWSER_ENTRY_SIZE];
        browser_shown_text(shown, p->dir[e]);
        if (e == p->CURRLIST)
            v_color(0, LIST_WHITE);
        else
            v_color(LIST_WHITE, 0);
        v_locate(cx + TEXT_OFFSET, cy + DYMAX);
        v_print(shown);
    }
}

void Pagedialog2_panel3_onmousedown()
{
    Pagedialog2_Struct* p = b();
    const int e = browser_entry_at(mouse_x, mouse_y, DYMAX, p->DXMAX, p->WINLISTX, p->FIRSTLIST, p->NTOT);
    if (e < 0) return;
    const char* entry = p->dir[e];
    // A double touch means the same entry text again within 400 ms.
    const bool again = p->DHold[0] != '\0' && std::strcmp(p->DHold, entry) == 0 &&
                       _time() - dhold_time < static_cast<unsigned>(DOUBLE_TOUCH_MS);
    if (again && browser_is_dir(entry)) {
        char chosen[BROWSER_ENTRY_SIZE];
        // Copied out because entry points into dir, which the new listing overwrites.
        std::memcpy(chosen, entry, sizeof chosen);
        p->DHold[0] = '\0';
        p->CURRLIST = -1;
        p->BARPOS = 0;
        enter_directory(chosen);
        return;
    }
    if (again && std::strchr(p->FILNAME, '.') != nullptr) {
        p->DHold[0] = '\0';
        return;
    }
    std::memcpy(p->DHold, entry, std::strlen(entry) + 1);
    dhold_time = _time();
    if (!browser_is_dir(entry)) std::memcpy(p->FILNAME, entry, std::strlen(entry) + 1);
    if (e != p->CURRLIST) {
        p->CURRLIST = e;
        redraw_list();
    }
}

void Pagedialog2_panel4_onmousepress()
{
    Pagedialog2_Struct* p = b();
    int track, thumb;
    track_geometry(&track, &thumb);
    // Ignores touches that would push the thumb off the track. With track 130 and thumb 29,
    // mouse_y runs from 12 to 113, giving BARPOS 0 to 101.
    if (mouse_y >= THUMB_GRAB && mouse_y + thumb - THUMB_GRAB <= track && p->WINLISTX * p->WINLISTY < p->NTOT) {
        p->BARPOS = mouse_y - THUMB_GRAB;
        recompute_first();
    }
}

void Pagedialog2_button4_onmousedown()
{
    Pagedialog2_Struct* p = b();
    int track, thumb;
    track_geometry(&track, &thumb);
    const int step = browser_scroll_step(track, thumb, p->NTOT, p->WINLISTX, p->WINLISTY);
    // Within the top 2 pixels nothing moves; otherwise the step stops at 0.
    if (step > 0 && p->BARPOS >= 2) p->BARPOS = std::max(0, p->BARPOS - step);
    recompute_first();
}

void Pagedialog2_button5_onmousedown()
{
    Pagedialog2_Struct* p = b();
    int track, thumb;
    track_geometry(&track, &thumb);
    const int step = browser_scroll_step(track, thumb, p->NTOT, p->WINLISTX, p->WINLISTY);
    // Mirrors the other arrow: with track 130 and thumb 29 it moves up to BARPOS 99 and stops at
    // 101.
    if (step > 0 && p->BARPOS + thumb + 1 < track) p->BARPOS = std::min(track - thumb, p->BARPOS + step);
    recompute_first();
}

void Pagedialog2_edit1_ondraw()
{
    // Same test as in panel3's entry; whichever runs first updates listed_dir, so the other does
    // not list again.
    if (std::strcmp(listed_dir, b()->DIRNAME) != 0) readfiles();
}

void Pagedialog2_edit2_ondraw() {}

void Pagedialog2_edit3_ondraw()
{
    if (std::strcmp(listed_type, b()->FILTYPE) != 0) readfiles();
}

void Pagedialog2_edit3_onmouseup()
{
    readfiles();
}

void Pagedialog2_button2_onentry() {}

void Pagedialog2_button2_onmousedown()
{
    Pagedialog2_Struct* p = b();
    // Without a name, or when the type cannot be appended, EXECUTED is unchanged and the browser
    // stays open.
    if (p->FILNAME[0] == '\0') return;
    if (!browser_append_type(p->FILNAME, p->FILTYPE)) return;
    p->EXECUTED = BROWSER_CONFIRMED;
}

void Pagedialog2_panel7_onmousedown()
{
    Pagedialog2_Struct* p = b();
    if (p->FULLSCREEN & BROWSER_NO_UP) return;
    // A path under 4 characters, such as "C:/", is a drive root, so going up shows the drive list.
    if (std::strlen(p->DIRNAME) < 4)
        std::strcpy(p->DIRNAME, BROWSER_DRIVES);
    else
        SetCurrentDirectory("../");
    p->FILNAME[0] = '\0';
    p->BARPOS = 0;
    listed_dir[0] = '\0';
    redraw_list();
}

void Pagedialog2_panel10_onmousedown()
{
    Pagedialog2_Struct* p = b();
    before_maximise = geometry{p->FX, p->FY, p->FXX, p->FYY};
    p->FULS |= 1;
    p->FXX = p->FYY = 0;
    // With CENTERED still set, panel9's entry would replace the 0, 0 position.
    p->CENTERED = 0;
    p->FX = WindowWidthSource - 1;
    p->FY = WindowHeightSource - 1;
}

void Pagedialog2_panel11_onmousedown()
{
    b()->EXECUTED = BROWSER_CANCELLED;
}

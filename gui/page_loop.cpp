// The page loop: passes, the hit test, touch events, the draw decision and repaint regions.
#include "gui/page_loop.h"

#include <cstring>

#include "graphics/canvas.h"
#include "graphics/images.h"
#include "gui/engine_state.h"
#include "gui/widgets.h"
#include "platform/display.h"
#include "platform/field_io.h"
#include "runtime/faults.h"
#include "runtime/tasks.h"
#include "runtime/timers.h"

namespace {
// Runs pages as repeated passes over a form function. edit_page_init makes the first pass; after
// that page_turn makes one pass per turn through edit_page_loop and then presents it. Each turn
// hit-tests the touch before do_page runs, so v_inke reads the rectangles that sub_onend stored in
// earlier passes. Rectangles appended to the redraw list during one pass become the repaint list
// of the next, which _se_dentro consults object by object. A page started from a hook inside a
// pass goes through run_page, which snapshots the outer page's shared globals and puts them back
// afterwards.
constexpr int REFRESH_FIRST_PERIOD_MS = 50;  // the display refresh timer as first registered
constexpr int REFRESH_PERIOD_MS = 100;       // ... and as each turn pushes it back
constexpr int REFRESH_DELAY_MS = 200;        // it presents only while a turn takes longer
constexpr int RESIZE_TURNS = 4;              // turns without presentation after a resize
constexpr int NEST_MAX = 4;                  // dialogs within dialogs whose outer page is restored
constexpr int KEY_TICK_PAGE = 1;

// do_page raises it only around the form function, so a page started between two passes does not
// count as nested.
int pass_depth = 0;  // passes in progress: > 0 while a hook may start a nested page

// What a nested page would overwrite of the page that runs it.
struct outer_page {
    STATUS stat[OBJ_MAX];
    int16_t hx[OBJ_MAX], hy[OBJ_MAX], hdx[OBJ_MAX], hdy[OBJ_MAX];
    int16_t red[5][REDRAW_MAX], rep[5][REDRAW_MAX];
    int16_t n_red, n_rep, num_cam, t_campo;
    uint16_t click, oldclick, focus, old_edit;
    short in_edit;
    uint8_t keypress;
    unsigned char freeze, init, reset, end, lock, procedura, riga, colonna, tabx, taby;
    form_fn address;
    type_fn type;
    varunion var;
};
// One entry takes over 96 KB (4096 × 16 bytes of status plus 4 × 4096 × 2 of hit tables), so the
// entries sit in static storage and nest_depth hands them out as a stack.
outer_page outer_pages[NEST_MAX];
int nest_depth = 0;

// Both tables keep the order x0, y0, x1, y1, z, because do_page copies list i of one into list i
// of the other.
int16_t* const red_lists[5] = {_redx0, _redy0, _redx1, _redy1, _redz};
int16_t* const rep_lists[5] = {_repx0, _repy0, _repx1, _repy1, _repz};

void save_outer(outer_page& o)
{
    std::memcpy(o.stat, obj_stat, sizeof o.stat);
    std::memcpy(o.hx, xcampi_x, sizeof o.hx);
    std::memcpy(o.hy, xcampi_y, sizeof o.hy);
    std::memcpy(o.hdx, xcampi_dx, sizeof o.hdx);
    std::memcpy(o.hdy, xcampi_dy, sizeof o.hdy);
    for (int i = 0; i < 5; i++) {
        std::memcpy(o.red[i], red_lists[i], sizeof o.red[i]);
        std::memcpy(o.rep[i], rep_lists[i], sizeof o.rep[i]);
    }
    o.n_red = _red;
    o.n_rep = _rep;
    o.num_cam = num_cam;
    o.t_campo = t_campo;
    o.click = obj_click;
    o.oldclick = obj_oldclick;
    o.focus = obj_focus;
    o.old_edit = old_edit;
    o.in_edit = in_edit.load();
    o.keypress = obj_keypress;
    o.freeze = _freeze;
    o.init = page_init;
    o.reset = page_reset;
    o.end = page_end;
    o.lock = _lock;
    o.procedura = _procedura;
    o.riga = _riga;
    o.colonna = _colonna;
    o.tabx = _tabx;
    o.taby = _taby;
    o.address = page_address;
    o.type = obj_type;
    o.var = Var;
}

// page_address is not set here: run_page puts it back from its own copy, which exists even when no
// snapshot could be taken.
void restore_outer(const outer_page& o)
{
    std::memcpy(obj_stat, o.stat, sizeof o.stat);
    std::memcpy(xcampi_x, o.hx, sizeof o.hx);
    std::memcpy(xcampi_y, o.hy, sizeof o.hy);
    std::memcpy(xcampi_dx, o.hdx, sizeof o.hdx);
    std::memcpy(xcampi_dy, o.hdy, sizeof o.hdy);
    for (int i = 0; i < 5; i++) {
        std::memcpy(red_lists[i], o.red[i], sizeof o.red[i]);
        std::memcpy(rep_lists[i], o.rep[i], sizeof o.rep[i]);
    }
    _red = o.n_red;
    _rep = o.n_rep;
    num_cam = o.num_cam;
    t_campo = o.t_campo;
    obj_click = o.click;
    obj_oldclick = o.oldclick;
    obj_focus = o.focus;
    old_edit = o.old_edit;
    in_edit.store(o.in_edit);
    obj_keypress = o.keypress;
    _freeze = o.freeze;
    page_init = o.init;
    page_reset = o.reset;
    page_end = o.end;
    _lock = o.lock;
    _procedura = o.procedura;
    _riga = o.riga;
    _colonna = o.colonna;
    _tabx = o.tabx;
    _taby = o.taby;
    obj_type = o.type;
    Var = o.var;
}

// A full list drops the rectangle without a word, so a caller that cannot afford the loss tests
// _red first. z is the lowest object number the rectangle concerns.
void redraw_append(int x0, int y0, int x1, int y1, int z)
{
    if (_red < 0) _red = 0;
    if (_red >= REDRAW_MAX) return;
    _redx0[_red] = static_cast<int16_t>(x0);
    _redy0[_red] = static_cast<int16_t>(y0);
    _redx1[_red] = static_cast<int16_t>(x1);
    _redy1[_red] = static_cast<int16_t>(y1);
    _redz[_red] = static_cast<int16_t>(z);
    ++_red;
}

// A nested page has drawn over the outer one: all of it repaints in its next pass.
void repaint_outer_page()
{
    // z = 1 makes the rectangle count for every object from the root up. With the list full,
    // clearing the root's vishold forces its redraw instead.
    if (_red < REDRAW_MAX)
        redraw_append(0, 0, static_cast<int>(crtx), static_cast<int>(crty), 1);
    else
        obj_stat[1].vishold = 0;
}

// The seven values a page run from a handler must give back.
struct handler_context {
    uint16_t num;
    uint8_t level;
    int16_t x, y;
    OBJ* obj;
    OBJ* form;
    STATUS* status;
    handler_context() : num(obj_num), level(obj_level), x(x_x), y(y_y), obj(me), form(me1), status(me2) {}
    void restore() const
    {
        obj_num = num;
        obj_level = level;
        x_x = x;
        y_y = y;
        me = obj;
        me1 = form;
        me2 = status;
    }
};

// Runs a page step from inside a hook with the outer page kept whole.
template <class Step>
void run_page(form_fn form, Step step)
{
    // Outside a pass there is no outer page to protect: the step runs and form stays the current
    // page for the turns that follow.
    const bool nested = pass_depth > 0;
    outer_page* saved = nullptr;
    if (nested) {
        if (nest_depth < NEST_MAX)
            saved = &outer_pages[nest_depth++];
        else
            engine_limit_reached(LIMIT_NESTING);
        // With all NEST_MAX snapshots in use the page still runs, but the outer page's tables are
        // not kept.
        if (saved != nullptr) save_outer(*saved);
    }
    const form_fn outer_address = page_address;
    const int outer_depth = pass_depth;
    // The inner page counts its passes from 0, so code it runs between its passes is not taken for
    // a hook of the outer pass.
    pass_depth = 0;
    // Captured before the step, since do_page resets obj_num, obj_level, x_x and y_y.
    handler_context context;
    page_address = form;
    step();
    context.restore();
    pass_depth = outer_depth;
    if (!nested) return;
    if (saved != nullptr) {
        restore_outer(*saved);
        --nest_depth;
    } else {
        // No snapshot brings the old value back here, and the inner page's page_end would
        // otherwise end the outer loop too.
        page_end = 0;
    }
    page_address = outer_address;
    page_invalidate = 1;  // the outer pass stops here; its next pass repaints everything
    // Must follow restore_outer, which overwrites _red and the redraw list and would lose the
    // rectangle.
    repaint_outer_page();
}

// The touch as the page may see it: a touch the text entry took (multitouch) is not seen
// until it has been released.
bool touch_down()
{
    const bool pressed = input_touch() != 0;
    if (multitouch.load() != 0) {
        if (!pressed) multitouch.store(0);
        return false;
    }
    return pressed;
}

// Relies on the inverse colour cancelling itself: the first call removes the outline at the old
// place, the second draws it at the new one. The size stays as taken at the press.
void move_outline(int x, int y)
{
    v_rectc(_olx, _oly, _olxx, _olyy, COLOR_INVERSE);
    _olx = static_cast<int16_t>(x);
    _oly = static_cast<int16_t>(y);
    v_rectc(_olx, _oly, _olxx, _olyy, COLOR_INVERSE);
}

}  // namespace

// Returns false only on shutdown. The end of a page is left for the caller to read from page_end.
bool page_turn()
{
    edit_page_loop();
    if (multitouch.load() != 0 && input_touch() == 0) multitouch.store(0);
    if (Shutdown.load()) return false;
    if (resized.load() != 0) {
        // Counting from 1, successive turns reach 2 and 3 and return early, then the third reaches
        // 4 and presents again. The early turns also skip the wait below.
        if (resized.fetch_add(1) + 1 < RESIZE_TURNS) return true;
        resized.store(0);
    }
    exec_slow_timer(_refresh_timer_, REFRESH_PERIOD_MS, REFRESH_DELAY_MS);
    _refresh_();
    // A t_refresh of 0 or 1 means no wait, so turns follow each other unpaced.
    if (t_refresh > 1) every(t_refresh, 0);
    return true;
}

// --- Pages ---------------------------------------------------------------------------------

void do_page()
{
    __clone = 0;
    obj_invalidate = 0;
    // Requests are taken over and cleared before the pass, so one made during a pass holds for the
    // whole of the next instead of starting halfway through the objects.
    page_refresh = set_page_refresh;
    set_page_refresh = 0;
    focus_refresh = set_focus_refresh;
    set_focus_refresh = 0;
    // Numbering restarts in every pass; status and hit entries are indexed by it, so an object
    // must come up at the same position each time.
    obj_num = 0;
    _cached_field = 0;
    page_invalidate = 0;
    _riga = _colonna = 0;
    obj_level = 0;
    x_x = y_y = 0;
    _repaint_parent = 0;
    if (page_init) {
        // On a first pass the lists still describe whatever page ran before, so both are dropped.
        _red = _rep = 0;
    } else {
        const int n = _red < 0 ? 0 : (_red > REDRAW_MAX ? REDRAW_MAX : _red);
        for (int i = 0; i < 5; i++)
            std::memcpy(rep_lists[i], red_lists[i], static_cast<std::size_t>(n) * sizeof(int16_t));
        _rep = static_cast<int16_t>(n);
        // Emptied before the form runs, so that what this pass appends is kept for the next one.
        _red = 0;
    }
    ++pass_depth;
    if (page_address != nullptr) page_address();
    --pass_depth;
    // Counted down after the pass: the 1 set by Loadpage is visible throughout its first pass and
    // gone in the second.
    if (page_reset) --page_reset;
}

namespace {
// No object holds the lock, the focus or an entry result: a page starts, or one has ended.
void clear_focus_and_entry()
{
    _lock = 0;
    obj_focus = 0;
    in_edit.store(0);
    old_edit = 0;
}
}  // namespace

void edit_page_init()
{
    page_end = 0;
    page_init = 1;
    // v_inke skips entries without size, so clearing them keeps the previous page's objects from
    // being hit.
    std::memset(xcampi_x, 0, sizeof xcampi_x);
    std::memset(xcampi_y, 0, sizeof xcampi_y);
    std::memset(xcampi_dx, 0, sizeof xcampi_dx);
    std::memset(xcampi_dy, 0, sizeof xcampi_dy);
    obj_click = obj_oldclick = 0;
    clear_focus_and_entry();
    // A touch still held from before the page reaches nothing until it is released.
    _freeze = 1;
    // While _freeze is set v_inke reports HIT_OBJECT without changing t_campo; with 0 here a held
    // touch gives obj_click 0, which is no object.
    t_campo = 0;
    if (images_volatiles) ram_p = 0;
    do_page();
    page_init = 0;
    num_cam = static_cast<int16_t>(obj_num);
    v_tik(KEY_TICK_PAGE);
}

void edit_page_loop()
{
    page_init = 0;
    ++obj_loop;
    // Has to come before do_page, whose handlers work from the obj_click and obj_keypress set
    // here.
    const int hit = v_inke();
    obj_oldclick = obj_click;
    if (hit == HIT_OBJECT) {
        obj_click = static_cast<uint16_t>(t_campo);
        obj_keypress = 0;
    } else {
        obj_click = 0;
        // Anything but HIT_OBJECT is a key code from the on-screen keyboard, or 0 for nothing.
        obj_keypress = static_cast<uint8_t>(hit);
    }
    do_page();
    // A pass that was cut short has not numbered all objects. Keeping the old count leaves the
    // later ones within reach of the hit test.
    if (!page_invalidate) num_cam = static_cast<int16_t>(obj_num);
    if (page_end) {
        _abilita_azione = 0;
        obj_click = 0;
        obj_keypress = 0;
        num_cam = 0;
        _freeze = 0;
        clear_focus_and_entry();
        obj_oldclick = 1;
        page_invalidate = 1;
        // The finger that ended the page must not press what lies under it next.
        while (input_touch() != 0 && !Shutdown.load()) _idle();
        // The result is not used; with the finger up, the call lets touch_down clear a multitouch
        // flag still set.
        v_inke();
        ButtonAction.store(4);
    }
}

void edit_page()
{
    // The timer is registered once per program run; later pages only have it pushed back by
    // page_turn.
    static bool refresh_timer = false;
    _tabx = _taby = 1;
    page_reset = 0;
    _riga = _colonna = 0;
    obj_num = 0;
    edit_page_init();
    _procedura = 1;
    if (!refresh_timer) {
        refresh_timer = true;
        exec_slow_timer(_refresh_timer_, REFRESH_FIRST_PERIOD_MS, REFRESH_DELAY_MS);
    }
    // Without _loop the page gets its first pass only and the caller goes on.
    if (!_loop) return;
    do {
        if (!page_turn()) return;
    } while (!page_end);
}

// Makes the first pass only and does not loop. Called outside a pass, it leaves the form as the
// current page, so an already running loop carries on with it.
void Loadpage(form_fn form)
{
    run_page(form, [] {
        page_reset = 1;
        edit_page_init();
    });
}

// Returns when the page has ended, on shutdown, or after the first pass if _loop is 0.
void Gopage(form_fn form)
{
    run_page(form, [] { edit_page(); });
}

// --- Hit test and touch --------------------------------------------------------------------

int v_inke()
{
    if (tasti_on.load() != 0 && _touch.load() != 0) _procedura = 0;
    if (!touch_down()) {
        _freeze = 0;
        return 0;
    }
    if (_freeze) return HIT_OBJECT;
    if (tasti_on.load() != 0 && v_inke_keyboard != nullptr) {
        // Keyboard keys win over objects lying under them; 0 lets the touch fall through to the
        // object search.
        if (int key = v_inke_keyboard(); key != 0) return key;
    }
    t_campo = 0;
    const long tx = touch_x.load(), ty = touch_y.load();
    const int last = num_cam < OBJ_MAX ? num_cam : OBJ_MAX - 1;
    // Searched from the highest number down: children register after their parent, so the
    // innermost or latest object under the finger is found first.
    for (int n = last; n >= 1; --n) {
        // Entries of no size belong to hidden or disabled objects.
        if (xcampi_dx[n] <= 0 || xcampi_dy[n] <= 0) continue;
        // Both edges count: x 10 with dx 20 accepts 10 to 30.
        if (xcampi_x[n] <= tx && tx <= xcampi_x[n] + xcampi_dx[n] && xcampi_y[n] <= ty &&
            ty <= xcampi_y[n] + xcampi_dy[n]) {
            t_campo = static_cast<int16_t>(n);
            return HIT_OBJECT;
        }
    }
    return 0;
}

int v_inkey()
{
    return v_inke();
}

void sub_onclick()
{
    if (me2 == nullptr || !me2->visible || !me2->enabled) {
        _abilita_azione = _abilita_azione_click = 0;
        return;
    }
    _abilita_azione = _abilita_azione_click = 1;
    if (_onclick != nullptr) _onclick();
    // A hook may have run another page or ended this one. The flag is tested after each hook so
    // that nothing more is done for an object whose pass is being abandoned.
    if (page_invalidate) return;
    if (_keydown) {
        if (_onmousedown != nullptr) _onmousedown();
        if (page_invalidate) return;
        if (_mobile) {
            _olx = x_x;
            _oly = y_y;
            _olxx = _dx;
            _olyy = _dy;
            // The press point is the reference for the whole drag; moves and the final drop are
            // measured from it.
            _punto_x = mouse_x;
            _punto_y = mouse_y;
            v_rectc(_olx, _oly, _olxx, _olyy, COLOR_INVERSE);
        }
    } else if (_keypress) {
        if (_onmousepress != nullptr) _onmousepress();
        if (page_invalidate) return;
        // An object at 100 pressed at 110 has its outline at 100 + 135 - 110 = 125 when the finger
        // reaches 135.
        if (_mobile) move_outline(x_x + mouse_x - _punto_x, y_y + mouse_y - _punto_y);
    } else if (_keyup) {
        if (_onmouseup != nullptr) _onmouseup();
        if (page_invalidate) return;
        if (_mobile && me != nullptr) {
            v_rectc(_olx, _oly, _olxx, _olyy, COLOR_INVERSE);
            // left and top are relative to the parent, so only the distance moved is added: left
            // 40, pressed at 110 and released at 135, becomes 65.
            me->left = static_cast<int16_t>(me->left + mouse_x - _punto_x);
            me->top = static_cast<int16_t>(me->top + mouse_y - _punto_y);
        }
    }
}

// --- Drawing decision and repaint regions ----------------------------------------------------

void sub_ondraw()
{
    // sub_onend builds the hit rectangle from these, so the previous object's size must not carry
    // over.
    _dx = _dy = 0;
    bool draw;
    // A periodic object is drawn when the low five bits of its number and of obj_loop agree:
    // object 5 in passes 5, 37 and 69. This spreads the periodic objects over the passes.
    if (_extchanged || (me != nullptr && me->frequency == 1))
        draw = true;
    else if (obj_type == TButton || obj_type == TCheckbox)
        draw = focus_refresh && _canfocus;  // their bit 0 is the selector mode, not periodic
    else
        draw = (obj_autorefresh && ((obj_num ^ obj_loop) & (PERIODIC_PASSES - 1)) == 0) || (focus_refresh && _canfocus);
    if (!draw) {
        // An object not due for drawing still runs its draw hook when this_refresh asks for it.
        _abilita_azione = _abilita_azione_draw = this_refresh ? 1 : 0;
        if (!this_refresh) return;
    } else {
        _abilita_azione = _abilita_azione_draw = 1;
    }
    if (_ondraw != nullptr) _ondraw();
}

void sub_onrepaint()
{
    _abilita_azione = _abilita_azione_repaint = this_refresh ? 1 : 0;
}

void sub_onend()
{
    const int n = obj_num;
    // Numbers past the fixed tables get no hit entry, which keeps the writes below in bounds.
    if (n <= 0 || n >= OBJ_MAX || me == nullptr || me2 == nullptr) return;
    if (!me2->enabled) {
        xcampi_x[n] = xcampi_y[n] = xcampi_dx[n] = xcampi_dy[n] = 0;
        return;
    }
    const int b = me->border;
    // With border 1, x 100 and _dx 50 the entry starts at 97 and is 56 wide, reaching 153: three
    // pixels beyond the object on both sides.
    xcampi_x[n] = static_cast<int16_t>(x_x - b - 2);
    xcampi_y[n] = static_cast<int16_t>(y_y - b - 2);
    xcampi_dx[n] = static_cast<int16_t>(_dx + 2 * b + 4);
    xcampi_dy[n] = static_cast<int16_t>(_dy + 2 * b + 4);
}

int _se_dentro()
{
    if (me == nullptr) return 0;
    const int x0 = x_x, y0 = y_y, x1 = x_x + me->width, y1 = y_y + me->height;
    const int n = _rep < REDRAW_MAX ? _rep : REDRAW_MAX;
    for (int j = 0; j < n; j++) {
        // A rectangle concerns only objects numbered z or higher: z = 8 leaves objects 1 to 7
        // alone.
        if (_repz[j] > obj_num) continue;
        // The comparisons are strict, so rectangles that merely share an edge do not overlap.
        if (_repx0[j] < x1 && y0 < _repy1[j] && x0 < _repx1[j] && _repy0[j] < y1) return 1;
    }
    return 0;
}

void _ridisegna_questa_area(int num, int x, int y)
{
    if (me == nullptr || _red >= REDRAW_MAX) return;
    redraw_append(x, y, x + me->width, y + me->height, num);
}

void _ridisegna_solo_inclusi(int num, int x, int y)
{
    // Nothing is added in a pass that is itself repainting, or one repaint could keep asking for
    // the next. num + 1 leaves out the object itself and reaches only those registered after it.
    if (_rep > 0) return;
    _ridisegna_questa_area(num + 1, x, y);
}

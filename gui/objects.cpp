// The engine's globals, registration and the execution sequence of one object.
#include "gui/objects.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/images.h"
#include "graphics/text_print.h"
#include "gui/engine_state.h"
#include "gui/widgets.h"
#include "runtime/locks.h"

// Runs the objects of a page, one object() call for an object in each pass. object() notes its
// arguments in globals, copies the bound variable into Var, takes the next number and level, and
// lets body supply the record me and the hooks. execute_object then works out the touch state,
// runs the hooks and the widget, and compares new checksums with those kept in obj_stat to decide
// what to redraw and whether to write the variable back. Children are reached through fork while
// all this state sits in shared globals, so whatever a child overwrites must be saved around that
// call. A set page_invalidate cuts the pass short.
OBJ* me = nullptr;
OBJ* me1 = nullptr;
STATUS* me2 = nullptr;
uint16_t obj_num = 0;
uint8_t obj_level = 0;
uint16_t obj_loop = 0;
type_fn obj_type = nullptr;
// The level tables are indexed by obj_level, which object() raises before use, so objects occupy
// entries 1 to LEVEL_MAX - 1.
uint16_t obj_tag[LEVEL_MAX];
int16_t x_x_hold[LEVEL_MAX];
int16_t y_y_hold[LEVEL_MAX];
int16_t x_x = 0, y_y = 0;
int16_t mouse_x = 0, mouse_y = 0;
int16_t _dx = 0, _dy = 0;
varunion Var;
alignas(8) unsigned char DRAIN[DRAIN_SIZE];
varunion Null;

// Arguments of the latest object() call. A nested call overwrites them, so fix_object and
// refresh_caption must read them before any child is registered.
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

// Indexed by obj_num, the order of registration within a pass. A slot carries its checksums and
// visibility over to the next pass, so an object has to get the same number each time; slot 0 is
// not given to an object.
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
// Request that travels outward: an object sets it when its container must be painted again, and
// the nearest enclosing object for which repaints_children holds takes it up after its fork.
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

void engine_limit_reached(engine_limit which)
{
    static bool said[ENGINE_LIMITS];
    // The texts are picked by the engine_limit value, so their order must follow that enumeration.
    static const char* const what[ENGINE_LIMITS] = {
        "more objects than the status table holds: the rest of the page is not registered",
        "objects nested deeper than the level tables: the deeper ones are not registered",
        "no memory for an object record: the object is skipped",
        "dialogs nested too deeply: the outer page is repainted but not restored",
    };
    // Each limit is reported once per run, since object() would otherwise print the same line in
    // every pass.
    if (which < 0 || which >= ENGINE_LIMITS || said[which]) return;
    said[which] = true;
    std::fprintf(stderr, "page engine: %s\n", what[which]);
}

// --- Bound values ----------------------------------------------------------------------------

namespace {
// Bytes of the kinds that copy a fixed size.
int fixed_size(int kind)
{
    // A result of 0 means that the kind has no plain fixed-size copy; the callers then handle
    // strings and Aux4 themselves.
    switch (kind) {
        case Byte:
        case Aux1:
            return 1;
        case Word:
        case Aux2:
            return 2;
        case Dword:
        case Real:
        case Aux3:
            return 4;
        default:
            return 0;
    }
}

uint32_t string_checksum(const char* s, std::size_t n)
{
    // Running from the last character to the first gives character i the weight 2^i, so order
    // counts as well as content. "AB" gives 2 * 66 + 65 = 197, plus the length 2 = 199, while "BA"
    // gives 2 * 65 + 66 + 2 = 198.
    uint32_t h = 0;
    for (std::size_t i = n; i-- > 0;)
        h = 2 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(s[i])));
    return h + static_cast<uint32_t>(n);
}

void swap_halves(unsigned char* dst, const unsigned char* src)
{
    // Bytes 0-7 come out as 4-7 followed by 0-3. Doing it twice restores the order, which is why
    // reading in and writing back share it. The two buffers must not overlap, because the first
    // copy would destroy the half still to be read.
    std::memcpy(dst, src + 4, 4);
    std::memcpy(dst + 4, src, 4);
}
}  // namespace

void var_copy_in(const void* src, int kind)
{
    if (src == nullptr) {
        Var.Dword = 0;
        return;
    }
    if (int n = fixed_size(kind); n > 0) {
        // Only n bytes of Var are replaced; the rest keeps what an earlier object left there, so
        // later code must read just the member that matches the kind.
        std::memcpy(&Var, src, static_cast<std::size_t>(n));
        return;
    }
    switch (kind) {
        case String:
        case Label: {
            // Always terminated inside Var, whatever the variable holds.
            const char* s = static_cast<const char*>(src);
            std::size_t n = strnlen(s, VAR_STRING_COPY);
            std::memcpy(Var.String, s, n);
            Var.String[n] = '\0';
            break;
        }
        case Aux4: {
            unsigned char t[8];
            swap_halves(t, static_cast<const unsigned char*>(src));
            std::memcpy(&Var, t, sizeof t);
            break;
        }
        default:
            Var.Dword = 0;
            break;
    }
}

void var_write_back(void* dst, int kind)
{
    if (dst == nullptr) return;
    // The sizes come from the same table as in var_copy_in, so a value goes back with exactly the
    // width it was read with. Kinds that neither branch knows leave the variable untouched.
    if (int n = fixed_size(kind); n > 0) {
        std::memcpy(dst, &Var, static_cast<std::size_t>(n));
        return;
    }
    switch (kind) {
        case String:
        case Label: {
            // At most what was taken in: the variable's own size is not known here.
            std::size_t n = strnlen(Var.String, VAR_STRING_COPY);
            std::memcpy(dst, Var.String, n);
            static_cast<char*>(dst)[n] = '\0';
            break;
        }
        case Aux4: {
            unsigned char t[8];
            swap_halves(t, reinterpret_cast<const unsigned char*>(&Var));
            std::memcpy(dst, t, sizeof t);
            break;
        }
        default:
            break;
    }
}

uint32_t var_checksum(int kind)
{
    // The sum is taken over Var, not over the bound variable, so it is meaningful only while Var
    // still holds this object's value, before fork lets children load theirs.
    uint32_t w[2];
    std::memcpy(w, &Var, sizeof w);
    switch (kind) {
        case Byte:
        case Aux1:
            return static_cast<uint32_t>(static_cast<int32_t>(Var.Byte));
        case Word:
        case Aux2:
            return static_cast<uint32_t>(static_cast<int32_t>(Var.Word));
        case Dword:
        case Real:
        // Only the first word of an Aux3 value is taken in; the second is whatever an earlier
        // object left, so it would make changes out of nothing.
        case Aux3:
            return w[0];
        case String:
        case Label:
            return string_checksum(Var.String, strnlen(Var.String, VAR_SIZE));
        case Aux4:
            return w[0] ^ w[1];
        default:
            return 0;
    }
}

uint32_t obj_checksum()
{
    if (me == nullptr) return 0;
    // Sums the attributes whose change needs only the object's own area redrawn; execute_object
    // compares it with status. An attribute that can uncover what lies behind the object belongs
    // in obj_checksum2 instead.
    uint32_t s = static_cast<uint32_t>(me->decimals) + me->align + me->color + me->fontcolor + me->bordercolor;
    s += me->rgb_fontcolor + me->rgb_color + me->rgb_bordercolor;
    if (!__clone) s += me->tag;
    if (obj_type == TBitmap) s += static_cast<uint32_t>(static_cast<int32_t>(Var.Byte));
    return s;
}

uint32_t obj_checksum2()
{
    // Covers position, size, caption, border and transparency, where a change can leave old pixels
    // outside the new drawing, so a difference asks for the container to be repainted. With
    // frequency 1 the sum stays 0, and such changes ask for nothing.
    if (me == nullptr || me->frequency == 1) return 0;
    uint32_t s = static_cast<uint32_t>(me->align & 0xFE);
    if (me->color == COLOR_TRANSPARENT) s += 4;
    s += static_cast<uint32_t>(static_cast<int32_t>(me->border));
    const char* c = me->caption;
    // The caption's address counts as well as its characters, so both a different string and a
    // text edited in place in the same buffer alter the sum.
    s += static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c));
    if (c != nullptr) {
        std::size_t n = 0;
        for (; c[n] != '\0'; ++n) s += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c[n])));
        s += static_cast<uint32_t>(n);
    }
    s += me->digits;
    s += static_cast<uint32_t>(static_cast<int32_t>(me->height) + me->left + me->top + me->width + _scala);
    return s;
}

// --- Registration --------------------------------------------------------------------------

namespace {
inline void hit_clear(int n)
{
    // Slot 0 and numbers outside the tables are ignored, so callers need not check n.
    if (n > 0 && n < OBJ_MAX) xcampi_x[n] = xcampi_y[n] = xcampi_dx[n] = xcampi_dy[n] = 0;
}

void point_status()
{
    // enable, visible and repaint reach the status slot through these pointers and do nothing
    // while they are null, so they must be set before a hook runs.
    me->visible = &me2->visible;
    me->enabled = &me2->enabled;
    me->vishold = &me2->vishold;
}

void refresh_caption()
{
    // The registered caption is taken again only when the language differs from the one noted in
    // the record; until then a caption set by other code stays in place.
    if (me->lang != static_cast<uint16_t>(Lang)) {
        me->lang = static_cast<uint16_t>(Lang);
        me->caption = __caption;
    }
}

void clone_update()
{
    // A clone's record is refilled from the arguments of this very call and both sums are taken
    // afresh. The comparison in execute_object therefore sees only what hooks or the widget change
    // afterwards, not the differences between one clone and the next.
    if (!__clone) return;
    fix_object();
    me2->status = obj_checksum();
    me2->status2 = obj_checksum2();
}

// A page run from a hook ends the outer pass: nothing more of it is handled.
inline bool pass_over()
{
    return page_invalidate != 0;
}

void call_hook(hook_fn h)
{
    if (h != nullptr) h();
}

bool repaints_children(const OBJ* o)
{
    // True for objects that cover their whole background, so redrawing them is enough to remove
    // traces of a child. A transparent page or panel is not, and its children's requests must go
    // further out.
    return ((obj_type == TPage || obj_type == TPanel) && o->color != COLOR_TRANSPARENT) || obj_type == TBitmap;
}

// Algorithm of one visible-path object: its events in their fixed order.
void execute_object(void** page, void* dest)
{
    // Number and level are kept locally because children advance obj_num, and the saved origin in
    // the hold tables is needed to undo the offset at the end.
    const uint16_t n = obj_num;
    const uint8_t level = obj_level;
    obj_tag[level] = me->tag;
    x_x_hold[level] = x_x;
    y_y_hold[level] = y_y;
    obj_autorefresh = me->autorefresh & FLAG_PERIODIC;
    _canfocus = (me->autorefresh & FLAG_CANFOCUS) ? 1 : 0;
    _canedit = (me->autorefresh & FLAG_CANEDIT) ? 1 : 0;
    x_x = static_cast<int16_t>(x_x + me->left);
    y_y = static_cast<int16_t>(y_y + me->top);
    mouse_x = static_cast<int16_t>(touch_x.load(std::memory_order_relaxed) - x_x);
    mouse_y = static_cast<int16_t>(touch_y.load(std::memory_order_relaxed) - y_y);

    std::memset(&Null, 0, sizeof Null);
    _changed = _extchanged = _keyactive = 0;
    if (me->vartype == NONE) {
        Var.Byte = 0;
        me2->hold = 0;
    }
    if (page_init) {
        me2->hold = var_checksum(me->vartype);
        me2->status = obj_checksum();
        me2->status2 = obj_checksum2();
        // With vishold at 0, a visible object differs from it in the visibility check below and so
        // gets its first drawing queued.
        me2->vishold = 0;
    }
    // Frequencies 0 and 1 poll in every pass, larger ones every frequency + 1 passes: with 4, the
    // variable is looked at when obj_loop is 0, 5, 10 and so on.
    if (me->frequency <= 1 || obj_loop % (me->frequency + 1) == 0) {
        uint32_t c = var_checksum(me->vartype);
        if (c != me2->hold) {
            _extchanged = 1;
            me2->hold = c;
        }
    }

    // Touch state: pressed, held, released.
    _keydown = _keypress = _keyup = 0;
    // The state follows from the object touched now and the one touched in the previous pass. For
    // object 3, old 0 and new 3 is down, 3 and 3 is held, old 3 and new 0 is released.
    if (obj_click == n && obj_oldclick == n) {
        _keypress = 1;
    } else if (obj_click == n) {
        _keydown = 1;
        short editing = in_edit.load();
        // Pressing a different object ends an edit in progress elsewhere; pressing the field being
        // edited leaves it open.
        if (editing > 0 && editing != static_cast<short>(n)) in_edit.store(0);
    } else if (obj_oldclick == n) {
        _keyup = 1;
    }
    _keyactive = (_keydown | _keypress | _keyup) ? 1 : 0;

    _focus = (n == obj_focus) ? 1 : 0;
    this_refresh = 0;
    if (page_init && !page_reset) call_hook(_onfirst);
    if (pass_over()) return;
    if (page_refresh) call_hook(_oncreate);
    if (pass_over()) return;
    // Worked out before _onentry, so a visibility or enable change made in that hook reaches this
    // flag only in the next pass, although the tests further down already see it.
    _abilita_azione = (me2->visible && me2->enabled) ? 1 : 0;
    _abilita_azione_draw = _abilita_azione_repaint = _abilita_azione_click = 0;
    if (!page_init) call_hook(_onentry);
    if (pass_over()) return;
    // While this is set, object() takes its short branch for the children registered from fork, so
    // nothing inside a hidden container runs its widget. It is cleared again at the end of this
    // function.
    _cached_field = me2->visible ? 0 : 1;

    // vishold is updated only when the redraw list has room. Otherwise the two values stay
    // different and the change is tried again in the next pass instead of being lost.
    if (me2->vishold != me2->visible && _red < REDRAW_PENDING_LIMIT) {
        me2->vishold = me2->visible;
        _extchanged = 0;
        // Shown: its own area; hidden: the container's, so no pixel of it stays.
        if (me2->visible)
            _ridisegna_questa_area(n, x_x, y_y);
        else
            _repaint_parent = 1;
    }

    if (me2->visible) {
        if (_se_dentro()) {
            this_refresh = 1;
            uint32_t c = var_checksum(me->vartype);
            if (c != me2->hold) _changed = 1;
            me2->hold = c;
        }
        if (obj_click == n) _freeze = me2->enabled;
        // Changed by the widget: against the value it was given, not the last poll, so that a
        // variable polled every n + 1 passes is not taken up between its turns.
        const uint32_t given = var_checksum(me->vartype);
        if (obj_type != nullptr) obj_type();
        if (pass_over()) return;
        if (!me2->enabled) hit_clear(n);  // disabled later than its last drawing
        // _focus was set earlier in this function, so the widget just run still saw the old focus;
        // the pressed object finds itself focused from the next pass.
        if (_keydown) obj_focus = n;
        if (var_checksum(me->vartype) != given) _changed = 1;
        if (!_freeze_clone) {
            uint32_t c1 = obj_checksum();
            // The new sum is stored only together with its redraw request, so a full list merely
            // postpones the redraw. The same holds for status2 below.
            if (c1 != me2->status && _red < REDRAW_PENDING_LIMIT) {
                me2->status = c1;
                _ridisegna_questa_area(n, x_x, y_y);
            }
            uint32_t c2 = obj_checksum2();
            if (c2 != me2->status2 && _red < REDRAW_PENDING_LIMIT) {
                me2->status2 = c2;
                _repaint_parent = 1;
            }
        }
    }

    if (_changed) {
        // Redrawn in the next pass with what lies on it (a cleared vishold would only ask
        // for that area in the next pass and so draw it one pass later).
        if (_red < REDRAW_PENDING_LIMIT)
            _ridisegna_questa_area(n, x_x, y_y);
        else
            me2->vishold = 0;
        // Must come before fork, since the children load their own values into Var. In the initial
        // pass dest is DRAIN, so the program's variable is not touched.
        var_write_back(dest, me->vartype);
    }

    // fork makes the children overwrite me and me2, so both are held here and put back after it.
    OBJ* self = me;
    STATUS* st = me2;
    if (st->visible) {
        // Called ahead of fork because each nested object() clears the hook pointers.
        if (!page_init) call_hook(_onexitp);
        if (pass_over()) return;
        if (self->fork != nullptr) {
            if (repaints_children(self)) {
                // The object's own request is set aside so that a child's can be told apart. If a
                // child asked, this container's area is redrawn and the request stops here; then
                // the object's own request is restored for its container.
                unsigned char asked = _repaint_parent;
                _repaint_parent = 0;
                self->fork(page);
                if (pass_over()) return;
                me = self;
                me2 = st;
                if (_repaint_parent) _ridisegna_questa_area(n, x_x, y_y);
                _repaint_parent = asked;
            } else {
                self->fork(page);
                if (pass_over()) return;
                me = self;
                me2 = st;
            }
        }
    } else {
        hit_clear(n);  // a hidden object is not touchable
        // The children of a hidden object are still walked: each takes its number, so the objects
        // after them keep their status slots, and each clears its own touch area.
        if (self->fork != nullptr) {
            self->fork(page);
            if (pass_over()) return;
            me = self;
            me2 = st;
        }
    }
    _cached_field = 0;
    x_x = x_x_hold[level];
    y_y = y_y_hold[level];
}
}  // namespace

void object(type_fn type, void** page, body_fn body, int16_t left, int16_t top, void* var, uint8_t vartype, int tag,
            uint8_t flags, const char* caption)
{
    if (page_invalidate) return;
    // The limits are tested before anything is changed, so a refused object leaves number, level
    // and clone state as they were.
    if (obj_num + 1 >= OBJ_MAX) {
        engine_limit_reached(LIMIT_OBJECTS);
        return;
    }
    if (obj_level + 1 >= LEVEL_MAX) {
        engine_limit_reached(LIMIT_LEVELS);
        return;
    }
    obj_type = type;
    __left = left;
    __top = top;
    __tag = static_cast<uint16_t>(tag);
    __var = var;
    __vartype = vartype;
    __caption = caption;
    __autorefresh = flags;
    const unsigned char clone_before = __clone;
    // The clone state also holds for everything registered from within this object and is put back
    // at the end, so one flag on a container covers its whole content.
    if (flags & FLAG_CLONE) __clone = 1;

    // The pointers are shared by all objects; without this reset, a hook of the previous object
    // would run for one that has none.
    _onentry = _onclick = _onmousedown = _onmousepress = _onmouseup = _ondraw = _onexitp = _onfirst = _oncreate =
        nullptr;
    _mobile = 0;
    _scala = 0;
    _canerase = 0;
    _set_riga = _set_colonna = 0;
    _freeze_clone = 0;

    // The initial pass neither reads nor writes program variables.
    void* source = page_init ? static_cast<void*>(DRAIN) : var;
    var_copy_in(source, vartype);

    ++obj_num;
    me2 = &obj_stat[obj_num];
    ++obj_level;
    // A body that produces no record leaves me null, and the object is then skipped, though its
    // number stays used.
    me = nullptr;
    my_scala = 1.0f;
    if (body != nullptr) body(page);
    if (page_init && images_volatiles && _bitmap_ram != nullptr) *_bitmap_ram = 0;

    if (me != nullptr && !page_invalidate) {
        refresh_caption();
        point_status();
        // Short branch for objects inside a hidden container: no widget, no drawing, no
        // write-back. In the initial pass the checksums are still seeded and _onfirst still runs,
        // so the object is ready when it is shown later.
        if (_cached_field) {
            hit_clear(obj_num);
            if (page_init) {
                me2->hold = var_checksum(vartype);
                me2->status = obj_checksum();
                me2->status2 = obj_checksum2();
            }
            clone_update();
            if (page_init && !page_reset) call_hook(_onfirst);
            if (me->fork != nullptr && !page_invalidate) me->fork(page);
        } else {
            clone_update();
            lock();
            // Every early return of execute_object comes back here, so the lock is released and
            // the level lowered even when the pass is cut short.
            execute_object(page, source);
            unlock();
        }
    }
    --obj_level;
    __clone = clone_before;
}

void component(type_fn type, void** page, body_fn body, int16_t left, int16_t top, void* var, uint8_t vartype, int tag,
               uint8_t flags, const char* caption)
{
    // A component's body may bring in a form of its own and change me1, so the enclosing page's
    // form is put back for the code that follows.
    OBJ* form = me1;
    object(type, page, body, left, top, var, vartype, tag, flags, caption);
    me1 = form;
}

void global_component(type_fn type, void** page, body_fn body, int16_t left, int16_t top, void* var, uint8_t vartype,
                      int tag, uint8_t flags, const char* caption)
{
    component(type, page, body, left, top, var, vartype, tag, flags, caption);
}

// --- Helpers -------------------------------------------------------------------------------

void fix_object()
{
    if (me == nullptr) return;
    me->left = __left;
    me->top = __top;
    me->tag = __tag;
    me->var = __var;
    me->vartype = __vartype;
    me->caption = __caption;
    me->autorefresh = __autorefresh;
}

void enable(OBJ* obj, int v)
{
    if (obj != nullptr && obj->enabled != nullptr) *obj->enabled = static_cast<uint8_t>(v);
}

void visible(OBJ* obj, int v)
{
    if (obj != nullptr && obj->visible != nullptr) *obj->visible = static_cast<uint8_t>(v);
}

void repaint(OBJ* obj)
{
    // Clearing vishold makes a visible object look newly shown at its next turn, which queues its
    // area. A hidden object already has 0 there, so nothing happens.
    if (obj != nullptr && obj->vishold != nullptr) *obj->vishold = 0;
}

void ridisegna_pagina()
{
    if (me1 == nullptr) return;
    repaint(reinterpret_cast<form_head*>(me1)->Form);
}

void switch_page()
{
    // Visibility is left alone while a touch is held on the object. Otherwise Var selects by tag:
    // with the value 2, the page tagged 2 is shown and those tagged 1 and 3 are hidden; a negative
    // value hides them all.
    if (_keypress || me2 == nullptr || me == nullptr) return;
    const int selector = Var.Byte;
    me2->visible = (selector >= 0 && selector == static_cast<int>(me->tag)) ? 1 : 0;
}

void Centered()
{
    // Alignment is kept in the tag: 1 left, 2 centred, 3 right. For an object that is not a clone
    // the tag is part of obj_checksum, so a change there also gets it redrawn.
    if (me != nullptr) me->tag = 2;
}

void Left_Aligned()
{
    if (me != nullptr) me->tag = 1;
}

void Right_Aligned()
{
    if (me != nullptr) me->tag = 3;
}

void trasparent(int v)
{
    TRASPA[0] = TRASPA[1] = OPAQUE;
    const int level = obj_level >= 1 && obj_level < LEVEL_MAX ? obj_level : 1;
    // Scales the enclosing level's opacity by the share that v leaves, so nested transparency
    // accumulates: half at level 2 and half again at level 3 leave about a quarter. v must lie
    // between 0 and OPAQUE, or the result does not fit the byte.
    TRASPA[level] = static_cast<unsigned char>(TRASPA[level - 1] * (OPAQUE - v) / OPAQUE);
    TRASPARENT.store(TRASPA[level]);
}

// --- Compatibility ---------------------------------------------------------------------------

constexpr int BAUD_DEFAULT = 312;

void window(int, int)
{
    // The size arguments are ignored; the call clears the canvas and resets the two settings.
    // startwindow differs in that it does not clear.
    _color(255, 0);
    v_cls();
    _baud = BAUD_DEFAULT;
    assi_fast = 0;
}

void fastwindow(int, int, int speed)
{
    _color(255, 0);
    v_cls();
    _baud = speed;
    assi_fast = 0;
}

void startwindow(int, int, int speed, ...)
{
    _baud = speed;
    assi_fast = 0;
}

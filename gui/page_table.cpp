// The generic Body and Fork of table-written pages: one row, one object.
#include "gui/page_table.h"

#include <cstdlib>

namespace {
// TIMES(3) stores 3 << 8 = 768 in state, and the shift gives 3 back. A row without TIMES has 0
// there and still counts as one registration.
int row_times(const page_row& r)
{
    const int n = r.state >> TIMES_SHIFT;
    return n < 1 ? 1 : n;
}

// Rows follow their parent, so the scan starts after row; it runs to the end of the table because
// deeper descendants may stand between two direct children.
bool row_has_children(const page_row* rows, int count, int row)
{
    for (int j = row + 1; j < count; j++)
        if (rows[j].in == row) return true;
    return false;
}

void default_status(const page_row& r)
{
    me2->visible = (r.state & HIDDEN) ? 0 : 1;
    me2->vishold = me2->visible;
    me2->enabled = (r.state & DISABLED) ? 0 : 1;
}

// rgb(0xC0C0C0) is 0xC0C0C0DB: the index becomes 0xDB = 219 and the whole code is kept as the RGB.
// A plain 146 gives index 146 and RGB 0, which also clears an RGB left from before.
void set_colour(uint8_t& index, uint32_t& rgb_field, uint32_t code)
{
    index = static_cast<uint8_t>(code & 0xFF);
    rgb_field = code > 0xFF ? code : 0;
}

void full_init(const page_row& r, bool container, body_fn fork)
{
    me->fork = container ? fork : nullptr;
    me->width = r.width;
    me->height = r.height;
    set_colour(me->color, me->rgb_color, r.fill);
    set_colour(me->bordercolor, me->rgb_bordercolor, r.border_colour);
    set_colour(me->fontcolor, me->rgb_fontcolor, r.text_colour);
    me->align = r.align;
    me->border = r.border;
    me->decimals = r.decimals;
    me->digits = r.digits;
    me->frequency = r.frequency;
    fix_object();
}

// These are engine globals shared by all objects, not fields of the record, so every Body call
// loads them again. Null hooks are copied too, or the hooks of the object before would stay in
// force.
void per_pass(const page_row& r, int row)
{
    const page_hooks& h = r.hooks;
    _onfirst = h.onfirst;
    _oncreate = h.oncreate;
    _onentry = h.onentry;
    _onclick = h.onclick;
    _onmousedown = h.onmousedown;
    _onmousepress = h.onmousepress;
    _onmouseup = h.onmouseup;
    _ondraw = h.ondraw;
    _onexitp = h.onexit;
    if (r.font.set) {
        _fontn = r.font.n;
        _fontx = r.font.x;
        _fonty = r.font.y;
        _fontpnt = r.font.data;
    }
    // Without an image the bitmap globals are left as they are, not cleared.
    if (r.image.set) {
        _bitmap = r.image.data;
        _bitmap_ram = r.image.slot;
        _bitmap_x = r.image.w;
        _bitmap_y = r.image.h;
        _numglyphs = r.image.frames;
        _bitmap_file = r.image.mode;
        _scala = r.image.scale;
    }
    if (r.var.fn != nullptr) me->var = __var;  // the address this pass reads
    _mobile = (r.state & MOBILE) ? 1 : 0;
    _canerase = (r.state & CANERASE) ? 1 : 0;
    _obj_name = r.name;
    _obj_num = row;
}
}  // namespace

void page_table_body(void** page, const page_row* rows, int count, int row, std::size_t record_size, body_fn fork)
{
    const page_row& r = rows[row];
    const bool root = row == 0;
    // Child pointers live inside the root's record, so until that record exists there is nowhere
    // to look one up or store it.
    if (!root && *page == nullptr) return;
    OBJ** slot = root ? reinterpret_cast<OBJ**>(page) : reinterpret_cast<OBJ**>(static_cast<char*>(*page) + r.slot);
    me = *slot;
    bool full = false;
    if (me == nullptr) {
        // The root's block is the whole form record, with its OBJ at the start; a child gets just
        // an OBJ. The zero fill makes every child slot null, which is how a child's first Body
        // call knows it must allocate.
        me = static_cast<OBJ*>(std::calloc(1, root ? record_size : sizeof(OBJ)));
        if (me == nullptr) {
            engine_limit_reached(LIMIT_MEMORY);
            return;
        }
        *slot = me;
        // While this stays set, Bodies that run later take the full path as well, even if their
        // records already exist.
        page_reset = 1;
        default_status(r);
        full = true;
    } else if (page_reset || __clone) {
        default_status(r);
        full = true;
    } else if (page_init) {
        default_status(r);
    }
    if (full) full_init(r, row_has_children(rows, count, row), fork);
    per_pass(r, row);
    // Handlers reach the form's own data through me1, so it must point at the root record before
    // any child is registered.
    if (root) {
        reinterpret_cast<form_head*>(me)->Form = me;
        me1 = me;
        _pagename = r.name;
    }
}

void page_table_fork(void** page, const page_row* rows, int count, int row, const body_fn* bodies)
{
    if (*page == nullptr) return;
    for (int j = row + 1; j < count; j++) {
        const page_row& c = rows[j];
        // Only direct children are registered here; deeper rows are left to the Fork of their own
        // parent.
        if (c.in != row) continue;
        if (c.hooks.prepare != nullptr) c.hooks.prepare();
        const int times = row_times(c);
        for (int k = 0; k < times; k++) {
            // Tested before each registration, repeats included: once the page is invalidated,
            // neither the remaining repeats nor the later rows are registered.
            if (page_invalidate) return;
            const int16_t left = c.left(k), top = c.top(k);
            void* var = c.var(k);
            const int tag = c.tag(k);
            const char* caption = c.caption(k);
            if (c.slot == PAGE_ROW_COMPONENT)
                global_component(c.kind.type, static_cast<void**>(c.kind.record), c.kind.body, left, top, var,
                                 c.vartype, tag, c.flags, caption);
            else
                object(c.kind.type, page, bodies[j], left, top, var, c.vartype, tag, c.flags, caption);
        }
    }
}

// The root is registered once, with index 0 for its column functions; a TIMES count on it has no
// effect.
void page_table_form(void** global, const page_row& root, body_fn root_body)
{
    if (root.hooks.prepare != nullptr) root.hooks.prepare();
    object(root.kind.type, global, root_body, root.left(0), root.top(0), root.var(0), root.vartype, root.tag(0),
           root.flags, root.caption(0));
}

// Keeping what a widget draws inside an area: the containers' areas by nesting level, and a
// guard that puts back every canvas pixel a drawing changed outside the area it may use.

// === Includes ===
#include <cstdint>

#include "graphics/canvas.h"
#include "gui/engine_state.h"
#include "gui/objects.h"
#include "gui/widgets.h"

// === State ===
namespace {

widget_rect g_area[LEVEL_MAX];  // the area of the last widget started at each level

// Canvas pixels outside the allowed area, kept while a caption is drawn. Bounded by the design
// canvas: a drawing with more pixels to keep than that is not made at all.
constexpr long GUARD_PIXELS = DESIGN_WIDTH * DESIGN_HEIGHT;
uint32_t g_kept[GUARD_PIXELS];

// === Helpers ===

bool inside(const widget_rect& r, long x, long y)
{
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// The box clipped to the canvas.
widget_rect on_canvas(widget_rect b)
{
    long x0 = b.x < 0 ? 0 : b.x, y0 = b.y < 0 ? 0 : b.y;
    long x1 = b.x + b.w > crtx ? crtx : b.x + b.w, y1 = b.y + b.h > crty ? crty : b.y + b.h;
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

}  // namespace

// === Interface ===

void widget_note_area()
{
    if (me == nullptr || obj_level >= LEVEL_MAX) return;
    g_area[obj_level] = {x_x, y_y, me->width, me->height};
}

bool widget_parent_area(widget_rect* out)
{
    if (obj_level < 1 || obj_level >= LEVEL_MAX) return false;
    // The level above holds the container only when it started there (x_x_hold is the
    // container's origin); components and custom objects note no area.
    const widget_rect& p = g_area[obj_level - 1];
    if (p.x != x_x_hold[obj_level] || p.y != y_y_hold[obj_level] || p.w <= 0 || p.h <= 0) return false;
    *out = p;
    return true;
}

bool clip_guard::keep(widget_rect box, widget_rect allowed)
{
    box_ = on_canvas(box);
    allowed_ = allowed;
    long n = 0;
    for (long y = box_.y; y < box_.y + box_.h; ++y)
        for (long x = box_.x; x < box_.x + box_.w; ++x)
            if (!inside(allowed_, x, y)) {
                if (n == GUARD_PIXELS) {
                    box_ = {0, 0, 0, 0};
                    return false;
                }
                g_kept[n++] = canvas_get(x, y);
            }
    return true;
}

void clip_guard::restore()
{
    long n = 0;
    for (long y = box_.y; y < box_.y + box_.h; ++y)
        for (long x = box_.x; x < box_.x + box_.w; ++x)
            if (!inside(allowed_, x, y)) canvas_write(x, y, g_kept[n++], OPAQUE);
    box_ = {0, 0, 0, 0};
}

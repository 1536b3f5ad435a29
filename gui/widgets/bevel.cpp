// The three-dimensional and flat frames drawn around objects (bevel, bevelxy).

// === Includes ===
#include "graphics/canvas.h"
#include "gui/engine_state.h"
#include "gui/objects.h"
#include "gui/widgets.h"

// === State ===
int __c1 = BEVEL_LIGHT;  // colours of the last shaded frame
int __c2 = BEVEL_DARK;

// === Constants ===
namespace {

constexpr int STYLE_OUTLINE = 4;         // flat outline in the border colour
constexpr int STYLE_DOUBLE_OUTLINE = 5;  // two flat outlines
constexpr int STYLE_RAISED_BIT = 1;      // styles 0–3: lit top and left
constexpr int STYLE_DOUBLE_BIT = 2;      // styles 0–3: two lines per side

// === Helpers ===

// One line per side b + 1 (inner) or b + 2 (outer) pixels outside the rectangle; the lengths
// include both end points.
void shaded_ring(int x, int y, int w, int h, int d)
{
    const int across = w + 2 * d - 1, down = h + 2 * d - 1;
    v_linec(x - d, y + h + d - 1, across, 0, __c2);  // bottom
    v_linec(x + w + d - 1, y - d, 0, down, __c2);    // right
    v_linec(x - d, y - d, across, 0, __c1);          // top
    v_linec(x - d, y - d, 0, down, __c1);            // left
}

}  // namespace

// === Interface ===

void bevelxy(int x, int y, int w, int h, int b)
{
    const int style = me->align;
    if (style >= BEVEL_STYLE_NONE) return;
    if (style == STYLE_OUTLINE || style == STYLE_DOUBLE_OUTLINE) {
        const int c = widget_colour(me->bordercolor, me->rgb_bordercolor);
        if (style == STYLE_DOUBLE_OUTLINE) v_rectc(x - b - 1, y - b - 1, w + 2 * b + 2, h + 2 * b + 2, c);
        v_rectc(x - b - 1, y - b - 1, w + 2 * b + 1, h + 2 * b + 1, c);
        return;
    }
    const bool raised = style & STYLE_RAISED_BIT;
    __c1 = raised ? BEVEL_LIGHT : BEVEL_DARK;
    __c2 = raised ? BEVEL_DARK : BEVEL_LIGHT;
    if (style & STYLE_DOUBLE_BIT) shaded_ring(x, y, w, h, b + 1);
    shaded_ring(x, y, w, h, b + 2);
}

void bevel(int b)
{
    bevelxy(x_x, y_y, _dx, _dy, b);
}

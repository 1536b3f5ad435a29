// Key faces and message-bar pieces of the on-screen keyboard, for 40- and 56-pixel keys.
//
// A keyboard is a message bar (left end, middle pieces, right end) over rows of key faces, each
// image one key cell. The bar's pieces cut one continuous rounded field, so they join seamlessly.
#include "tools/images/draw_kit.h"
#include "tools/images/pictures.h"

namespace {

constexpr uint32_t CELL = rgb(72, 72, 84);  // the keyboard's ground between keys
constexpr uint32_t KEY_EDGE = rgb(0, 0, 84);
constexpr uint32_t KEY_SHADOW = rgb(144, 144, 168);
constexpr uint32_t KEY_TOP = rgb(252, 252, 252);
constexpr uint32_t KEY_BOTTOM = rgb(216, 216, 252);
constexpr uint32_t FIELD = rgb(252, 252, 252);  // the message is ink 0 on 255
constexpr uint32_t FIELD_EDGE = rgb(144, 144, 168);

// The message field in the coordinates of one piece: `from` and `to` are where the whole bar
// begins and ends relative to this piece's left edge.
void bar(int s, double from, double to)
{
    const double top = s * 6.0 / 56, height = s - 2 * top, radius = s / 7.0;
    const sdf field = rounded_box(from, top, to - from, height, radius);
    fill(field, FIELD);
    fill(outline(field, 1.4), FIELD_EDGE);
}

}  // namespace

picture draw_key_face(int w, int h, int encoding)
{
    image_canvas img(w, h, CELL);
    const double m = w / 20.0, radius = w / 7.0;
    fill(rounded_box(m, m, w - 2 * m, h - 2 * m, radius), KEY_SHADOW);
    // Flat faces: the palette has no steps fine enough for a gradient; a lighter lip below.
    fill(rounded_box(m + 1, m + 1, w - 2 * m - 2, h - 2 * m - 2, radius - 1), KEY_BOTTOM);
    fill(rounded_box(m + 1, m + 1, w - 2 * m - 2, h - 2 * m - w / 10.0, radius - 1), KEY_TOP);
    fill(outline(rounded_box(m, m, w - 2 * m, h - 2 * m, radius), 1.0), KEY_EDGE);
    return img.pixels(encoding);
}

picture draw_bar_left(int w, int h, int encoding)
{
    image_canvas img(w, h, CELL);
    bar(w, w / 14.0, 4.0 * w);
    return img.pixels(encoding);
}

picture draw_bar_middle(int w, int h, int encoding)
{
    image_canvas img(w, h, CELL);
    bar(w, -4.0 * w, 4.0 * w);
    return img.pixels(encoding);
}

picture draw_bar_right(int w, int h, int encoding)
{
    image_canvas img(w, h, CELL);
    bar(w, -4.0 * w, w - w / 14.0);
    return img.pixels(encoding);
}

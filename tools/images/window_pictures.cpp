// Small pictures of the windows: the panel picture, the title-bar buttons, the pointer, the
// up-folder icon and the file-type icons of the file browser.
#include <cmath>
#include <vector>

#include "tools/images/draw_kit.h"
#include "tools/images/pictures.h"

namespace {

// The first four colours serve as backdrops: each is passed to a transparent image_canvas as the
// colour that shape edges blend towards. The half-covered edge pixels that stay in the image carry
// some of it, so a backdrop has to match the ground the picture is shown on, or a fringe appears.
constexpr uint32_t PAGE_GREY = rgb(192, 192, 192);
constexpr uint32_t TITLE_BAR = rgb(72, 108, 84);     // palette 77, the browser's frame
constexpr uint32_t BROWSER = rgb(216, 216, 168);     // palette 218, behind the up-folder icon
constexpr uint32_t LIST_WHITE = rgb(252, 252, 252);  // the file list
constexpr uint32_t OUTLINE = rgb(56, 60, 72);
constexpr uint32_t PAPER = rgb(252, 252, 252);
constexpr uint32_t FOLD = rgb(216, 216, 252);
constexpr uint32_t FOLDER = rgb(252, 216, 84);
constexpr uint32_t FOLDER_DARK = rgb(180, 144, 0);
constexpr uint32_t BLUE = rgb(0, 72, 168);

// The sheet of paper most file icons start from (19 × 19).
void paper(bool fold = true)
{
    // Points are x, y pairs. Pixel centres lie at .5, so a 1.0 wide stroke along x = 3.5 covers
    // 3.0 to 4.0, exactly column 3; whole-number coordinates would smear it over two columns. The
    // top right corner is cut by a 4 × 4 diagonal.
    const std::vector<double> sheet = {3.5, 1.5, 11.5, 1.5, 15.5, 5.5, 15.5, 17.5, 3.5, 17.5};
    fill(polygon(sheet), PAPER);
    if (fold) fill(polygon({11.5, 1.5, 11.5, 5.5, 15.5, 5.5}), FOLD);
    fill(stroke_polyline(sheet, 1.0, true), OUTLINE);
    // Left open on purpose of shape: only the two inner sides of the fold are drawn, as the
    // sheet's own outline already supplies the diagonal.
    if (fold) fill(stroke_polyline({11.5, 1.5, 11.5, 5.5, 15.5, 5.5}, 1.0), OUTLINE);
}

// Draws horizontal strokes one pixel wide from x0 to x1. Give each y as row + 0.5 to keep it on a
// single row, as 9.5 for row 9.
void lines(double x0, double x1, std::vector<double> ys, uint32_t colour)
{
    for (double y : ys) fill(stroke_segment(x0, y, x1, y, 1.0), colour);
}

void folder(double x, double y, double w, double h)
{
    const double tab = w * 0.4;
    // The whole silhouette with its tab goes down first in the dark colour. The front panel
    // painted next starts 3.5 lower, which leaves the tab and a dark strip showing as the folder's
    // back. With w = 16 the tab's top runs from x + 1 to x + 6.4.
    fill(polygon({x, y + 2, x + 1, y, x + tab, y, x + tab + 2, y + 2, x + w, y + 2, x + w, y + h, x, y + h}),
         FOLDER_DARK);
    fill(rounded_box(x, y + 3.5, w, h - 3.5, 1), vertical_gradient(y + 3, rgb(252, 236, 150), y + h, FOLDER));
    fill(outline(rounded_box(x, y + 3.5, w, h - 3.5, 1), 1.0), FOLDER_DARK);
}

}  // namespace

picture draw_panel_picture(int w, int h, int encoding)
{
    // The analyzer itself: a small instrument with a screen and two ports.
    image_canvas img(w, h, PAGE_GREY, true);
    // Only the body follows h. The screen (9 to 35) and the ports (y = 44) stay at fixed heights,
    // so a much smaller h would push the ports out of the body.
    fill(rounded_box(2, 3, w - 4, h - 6, 7), vertical_gradient(3, rgb(72, 92, 124), h - 3, rgb(28, 40, 60)));
    fill(outline(rounded_box(2, 3, w - 4, h - 6, 7), 1.2), rgb(16, 20, 28));
    fill(rounded_box(8, 9, w - 16, 26, 2), rgb(8, 10, 14));
    // The screen box spans y 9 to 35, so 22 is its middle.
    const double cx = w / 2.0, cy = 22, r = 10;
    fill(ring(cx, cy, r, 0.9), rgb(120, 130, 150));
    fill(stroke_segment(cx - r, cy, cx + r, cy, 0.8), rgb(90, 100, 120));
    std::vector<double> trace;
    // Builds a spiral of 21 points: the angle t runs from 0 to 5.2 radians, nearly 300 degrees,
    // while the radius shrinks from 0.85 r to 0.33 r, that is from 8.5 to 3.3 pixels. The sine is
    // subtracted because y grows downwards, so the trace turns anticlockwise.
    for (int i = 0; i <= 20; i++) {
        const double t = i / 20.0 * 5.2;
        const double rr = r * (0.85 - 0.1 * t);
        trace.push_back(cx + rr * std::cos(t));
        trace.push_back(cy - rr * std::sin(t));
    }
    fill(stroke_polyline(trace, 1.2), rgb(252, 240, 0));
    // Each port is three nested discs, painted from the largest to the smallest so that the outer
    // ones remain visible as rings.
    for (double px : {15.0, w - 15.0}) {
        fill(disc(px, 44, 5.5), rgb(150, 110, 36));
        fill(disc(px, 44, 4.2), rgb(226, 188, 90));
        fill(disc(px, 44, 1.5), rgb(250, 240, 200));
    }
    fill(disc(cx, 44, 2.2), rgb(0, 220, 80));
    return img.pixels(encoding);
}

picture draw_title_buttons(int w, int h, int encoding)
{
    image_canvas img(w, h, TITLE_BAR, true);
    // Left button (4..23): minimise; right button (28..75): close.
    fill(rounded_box(4.5, 1.5, 19, 15, 3), vertical_gradient(1, rgb(236, 240, 244), 17, rgb(168, 178, 190)));
    fill(outline(rounded_box(4.5, 1.5, 19, 15, 3), 1.0), rgb(28, 36, 44));
    fill(stroke_segment(9, 12, 19, 12, 2.0), rgb(28, 36, 44));
    // The width w - 29.5 puts the right edge at w - 1. At w = 76 the button is 46.5 wide and ends
    // at 75. Nothing is painted between the two buttons, so the gap there comes out transparent.
    fill(rounded_box(28.5, 1.5, w - 29.5, 15, 3), vertical_gradient(1, rgb(236, 112, 96), 17, rgb(168, 32, 24)));
    fill(outline(rounded_box(28.5, 1.5, w - 29.5, 15, 3), 1.0), rgb(72, 12, 8));
    // Centre of the close button, for the cross: at w = 76 it is 28.5 + 23.25 = 51.75. The height
    // is fixed, 1.5 + 15 / 2 = 9.
    const double cx = 28.5 + (w - 29.5) / 2, cy = 9;
    fill(stroke_segment(cx - 4, cy - 4, cx + 4, cy + 4, 2.0), rgb(255, 255, 255));
    fill(stroke_segment(cx + 4, cy - 4, cx - 4, cy + 4, 2.0), rgb(255, 255, 255));
    (void)h;
    return img.pixels(encoding);
}

picture draw_pointer(int w, int h, int encoding)
{
    image_canvas img(w, h, rgb(128, 128, 128), true);
    // Fixed coordinates with the tip near the top left; w and h do not scale the arrow. The
    // outline reaches 0.65 beyond these points, so the tail at y = 18.6 needs rows down to about
    // 19.25.
    const std::vector<double> arrow = {1.5, 1.0, 1.5, 16.0, 5.0, 12.6, 7.8, 18.6, 10.4, 17.4, 7.6, 11.6, 12.6, 11.6};
    fill(polygon(arrow), rgb(255, 255, 255));
    fill(stroke_polyline(arrow, 1.3, true), rgb(0, 0, 0));
    return img.pixels(encoding);
}

picture draw_up_folder(int w, int h, int encoding)
{
    image_canvas img(w, h, BROWSER, true);
    folder(1.5, 4.5, w - 3.0, h - 7.0);
    // Green arrow pointing up, out of the folder.
    const double cx = w / 2.0, top = 7, bottom = h - 6.0;
    // Runs clockwise from the tip: a head 14 wide and 7 high, then a shaft 6 wide. The shaft
    // begins at y = 14 and ends at h - 6, so h has to exceed 20 or the outline folds over itself.
    const std::vector<double> arrow = {cx,     top,    cx + 7, top + 7, cx + 3,  top + 7, cx + 3,
                                       bottom, cx - 3, bottom, cx - 3,  top + 7, cx - 7,  top + 7};
    fill(polygon(arrow), rgb(0, 160, 0));
    fill(stroke_polyline(arrow, 1.0, true), rgb(0, 72, 0));
    return img.pixels(encoding);
}

picture draw_icon_folder(int w, int h, int encoding)
{
    image_canvas img(w, h, LIST_WHITE, true);
    // Leaves 1.5 pixels free at the left and right; the foot lies at 3.5 + h - 6 = h - 2.5.
    folder(1.5, 3.5, w - 3.0, h - 6.0);
    return img.pixels(encoding);
}

picture draw_icon_file(int w, int h, int encoding)
{
    image_canvas img(w, h, LIST_WHITE, true);
    paper();
    return img.pixels(encoding);
}

picture draw_icon_batch(int w, int h, int encoding)
{
    // A command script: a small terminal with a prompt on the sheet.
    image_canvas img(w, h, LIST_WHITE, true);
    paper();
    fill(box(5, 8, 9, 7.5), rgb(0, 0, 0));
    // An open polyline, since closing it would turn the prompt into a triangle.
    fill(stroke_polyline({6.5, 9.5, 8.5, 11.5, 6.5, 13.5}, 1.0), rgb(0, 252, 0));
    fill(stroke_segment(9.5, 14, 12.5, 14, 1.0), rgb(0, 252, 0));
    return img.pixels(encoding);
}

picture draw_icon_bitmap(int w, int h, int encoding)
{
    // A picture: sky, sun and hills in a frame.
    image_canvas img(w, h, LIST_WHITE, true);
    fill(box(1.5, 3.5, w - 3.0, h - 6.0), rgb(108, 180, 252));
    fill(disc(13, 7.5, 2.2), rgb(252, 216, 0));
    // The hills have fixed coordinates while the frame follows w and h; the intersection keeps
    // them inside the frame at other sizes.
    fill(intersect(polygon({1.5, 15.5, 6, 9, 10, 13, 13, 10.5, 17.5, 15.5}), box(1.5, 3.5, w - 3.0, h - 6.0)),
         rgb(0, 144, 0));
    // Covers the foot of the hills at 15.5 and ends at 16. In a 19 pixel high icon the frame edge
    // is at 16.5 and its outline covers 16 to 17, so no sky shows between them.
    fill(box(1.5, 14.5, w - 3.0, 1.5), rgb(0, 108, 0));
    fill(outline(box(1.5, 3.5, w - 3.0, h - 6.0), 1.0), OUTLINE);
    return img.pixels(encoding);
}

picture draw_icon_binary(int w, int h, int encoding)
{
    // Executable images and binaries: a chip with its pins.
    image_canvas img(w, h, LIST_WHITE, true);
    // Pins are full-length lines at 6.5, 9.5 and 12.5, across and down. The body painted
    // afterwards hides their middles and leaves stubs on all four sides; its span of 4.5 to 14.5
    // is centred on the middle pin.
    for (int i = 0; i < 3; i++) {
        const double p = 6.5 + 3 * i;
        fill(stroke_segment(p, 2, p, 16.5, 1.0), rgb(144, 144, 168));
        fill(stroke_segment(2, p, 16.5, p, 1.0), rgb(144, 144, 168));
    }
    fill(rounded_box(4.5, 4.5, 10, 10, 1.5), rgb(0, 0, 0));
    fill(disc(7.5, 7.5, 1.0), rgb(180, 180, 168));
    return img.pixels(encoding);
}

picture draw_icon_document(int w, int h, int encoding)
{
    image_canvas img(w, h, LIST_WHITE, true);
    paper();
    // Ends at x = 10, clear of the fold that starts at 11.5.
    fill(box(5, 4, 5, 3), BLUE);
    lines(5.5, 13.5, {9.5, 11.5, 13.5, 15.5}, BLUE);
    return img.pixels(encoding);
}

picture draw_icon_program(int w, int h, int encoding)
{
    // A program: a small window with its title bar.
    image_canvas img(w, h, LIST_WHITE, true);
    fill(box(1.5, 3.5, w - 3.0, h - 6.0), PAPER);
    fill(box(1.5, 3.5, w - 3.0, 3.5), BLUE);
    fill(box(13, 4.5, 2.5, 1.8), rgb(252, 84, 84));
    fill(box(4, 9.5, 5, 4.5), rgb(216, 216, 252));
    // Comes last so that it covers the outer edges of the title strip and the window.
    fill(outline(box(1.5, 3.5, w - 3.0, h - 6.0), 1.0), OUTLINE);
    return img.pixels(encoding);
}

picture draw_icon_text(int w, int h, int encoding)
{
    image_canvas img(w, h, LIST_WHITE, true);
    paper();
    // The first line at 7.5 stays below the fold, which ends at 5.5.
    lines(5.5, 13.5, {7.5, 9.5, 11.5, 13.5}, rgb(108, 108, 124));
    lines(5.5, 10.5, {15.5}, rgb(108, 108, 124));
    return img.pixels(encoding);
}

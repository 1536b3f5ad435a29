// Frames around objects: every style's lines at their distance, in their colours and order.
#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/palette.h"
#include "gui/engine_state.h"
#include "gui/widgets.h"
#include "tests/graphics/text_canvas.h"

namespace {

using text_test::canvas_buffer;

// Unlike both shades and the red outline, so a pixel that no line touched can be told from a drawn
// one.
constexpr uint32_t BG = 0x102030;
constexpr uint32_t LIGHT = palette_rgb(BEVEL_LIGHT);  // 0xFCFCFC
constexpr uint32_t DARK = palette_rgb(BEVEL_DARK);    // 0x484854
constexpr int BORDER_INDEX = 224;                     // red
constexpr uint32_t BORDER = palette_rgb(BORDER_INDEX);

// The rectangle framed in every case: 8 × 6 at (10, 10), so columns 10..17 and rows 10..15
// are the inside; the frame lines lie at distance b + 1 and b + 2 outside, lengths inclusive.
constexpr int X = 10, Y = 10, W = 8, H = 6;

// One probe: draw a frame of this style at distance b, then read the single canvas pixel (x, y).
struct pixel_case {
    int style, b;
    int x, y;
    uint32_t colour;
    const char* what;
};

// The coordinates follow from the rectangle. For style 2 with b 2 the lines lie 3 and 4 pixels
// out: tops at 10 - 3 = 7 and 10 - 4 = 6, inner bottom at 10 + 6 + 2 = 18, outer right at 10 + 8 +
// 3 = 21. The corner rows pin the drawing order, since two lines of different colour meet there
// and the later one wins.
const pixel_case cases[] = {
    {0, 0, 12, 8, DARK, "sunken: outer top is shaded"},
    {0, 0, 8, 12, DARK, "sunken: outer left is shaded"},
    {0, 0, 12, 17, LIGHT, "sunken: outer bottom (y + h + 1) is lit"},
    {0, 0, 19, 12, LIGHT, "sunken: outer right (x + w + 1) is lit"},
    {0, 0, 12, 9, BG, "single line: nothing at distance 1"},
    {0, 0, 18, 12, BG, "single line: column x + w stays"},
    {0, 0, 8, 17, DARK, "bottom-left corner: left drawn after bottom"},
    {0, 0, 19, 8, DARK, "top-right corner: top drawn after right"},
    {1, 0, 12, 8, LIGHT, "raised: outer top is lit"},
    {1, 0, 12, 17, DARK, "raised: outer bottom is shaded"},
    {1, 0, 19, 17, DARK, "raised: bottom-right corner shaded"},
    {3, 0, 12, 9, LIGHT, "raised double: inner top at y - 1"},
    {3, 0, 9, 12, LIGHT, "raised double: inner left at x - 1"},
    {3, 0, 12, 16, DARK, "raised double: inner bottom at y + h"},
    {3, 0, 18, 12, DARK, "raised double: inner right at x + w"},
    {3, 0, 12, 8, LIGHT, "raised double: outer top at y - 2"},
    {3, 0, 12, 10, BG, "raised double: inside untouched"},
    {2, 2, 12, 7, DARK, "sunken double, b 2: inner top at y - 3"},
    {2, 2, 12, 6, DARK, "sunken double, b 2: outer top at y - 4"},
    {2, 2, 12, 18, LIGHT, "sunken double, b 2: inner bottom at y + h + 2"},
    {2, 2, 21, 12, LIGHT, "sunken double, b 2: outer right at x + w + 3"},
    {2, 2, 12, 8, BG, "sunken double, b 2: nothing at distance 2"},
    {4, 1, 12, 8, BORDER, "outline, b 1: top at y - 2"},
    {4, 1, 12, 17, BORDER, "outline, b 1: bottom at y + h + 1"},
    {4, 1, 19, 12, BORDER, "outline, b 1: right at x + w + 1"},
    {4, 1, 20, 12, BG, "outline: one line only"},
    {4, 1, 12, 9, BG, "outline: inside untouched"},
    {5, 1, 20, 12, BORDER, "double outline: second right one further out"},
    {5, 1, 12, 18, BORDER, "double outline: second bottom one further out"},
    {5, 1, 8, 12, BORDER, "double outline: both share the top-left corner"},
    {5, 1, 7, 12, BG, "double outline: nothing left of it"},
};

class Bevel : public testing::Test {
protected:
    // The style and border colours are set on obj and reach the drawing code through the global
    // me.
    void SetUp() override { me = &obj; }
    // obj dies with the fixture after each test, so the global must not go on pointing at it.
    void TearDown() override { me = nullptr; }
    // Zeroed, so rgb_bordercolor is 0 and the outline rows of the table get their colour from the
    // palette index.
    OBJ obj{};
    canvas_buffer canvas{40, 40, BG};
};

TEST_F(Bevel, EveryStyleDrawsItsLinesAtTheirDistance)
{
    for (const pixel_case& c : cases) {
        // All rows share one canvas; without the refill, lines of the previous style would break
        // the rows that expect background.
        canvas.fill(BG);
        obj.align = static_cast<uint8_t>(c.style);
        obj.bordercolor = BORDER_INDEX;
        bevelxy(X, Y, W, H, c.b);
        EXPECT_EQ(canvas.at(c.x, c.y), c.colour)
            << c.what << " (style " << c.style << ", b " << c.b << ", pixel " << c.x << "," << c.y << ")";
    }
}

TEST_F(Bevel, StylesFromSixOnDrawNothing)
{
    for (int style : {6, 7, 200}) {
        obj.align = static_cast<uint8_t>(style);
        bevelxy(X, Y, W, H, 0);
        // Counts over the whole canvas, so a stray line anywhere fails the case, not just one near
        // the rectangle.
        EXPECT_EQ(canvas.count_not(BG), 0) << "style " << style;
    }
}

TEST_F(Bevel, TheRgbBorderColourTakesPrecedence)
{
    obj.align = 4;
    obj.bordercolor = BORDER_INDEX;
    // The colour sits in the upper three bytes: 0x12345600 is drawn as 0x123456. The palette index
    // is set as well, so the result shows which of the two wins.
    obj.rgb_bordercolor = 0x12345600u;
    bevelxy(X, Y, W, H, 0);
    EXPECT_EQ(canvas.at(X - 1, Y + 2), 0x123456u) << "outline left at x - 1";
}

TEST_F(Bevel, RemembersTheColoursOfTheLastShadedFrame)
{
    obj.align = 1;
    bevelxy(X, Y, W, H, 0);
    // __c1 holds the colour of the top and left lines, __c2 that of the bottom and right; going
    // from raised to sunken swaps them.
    EXPECT_EQ(__c1, BEVEL_LIGHT);
    EXPECT_EQ(__c2, BEVEL_DARK);
    obj.align = 2;
    bevelxy(X, Y, W, H, 0);
    EXPECT_EQ(__c1, BEVEL_DARK);
    EXPECT_EQ(__c2, BEVEL_LIGHT);
}

TEST_F(Bevel, BevelFramesTheCurrentObject)
{
    obj.align = 1;
    // bevel takes its rectangle from these four globals instead of arguments. With the usual
    // rectangle in them, the pixels must match the style 1 rows of the table.
    x_x = X;
    y_y = Y;
    _dx = W;
    _dy = H;
    bevel(0);
    EXPECT_EQ(canvas.at(12, 8), LIGHT) << "outer top of the object at (10, 10)";
    EXPECT_EQ(canvas.at(12, 17), DARK) << "outer bottom of the object";
}

}  // namespace

// The display library asks for the application body; these tests have none.
int winmain()
{
    return 0;
}

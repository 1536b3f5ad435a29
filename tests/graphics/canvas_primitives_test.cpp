// The canvas: colour mappings, opacity, runs, lines, rectangles, the anti-aliased line, block
// copies, v_pop, dotted mode, per-task state and clipping at every edge.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics/canvas.h"
#include "runtime/tasks.h"
#include "tests/graphics/canvas_fixture.h"

using canvas_test::test_canvas;

namespace {

constexpr uint32_t WHITE_DIRECT = 0xFFFFFF00u;  // direct colour (255, 255, 255)

int direct(uint32_t rgb24)
{
    return static_cast<int>(rgb24 << 8);
}

std::set<std::pair<int, int>> drawn(const test_canvas& c, uint32_t background = 0)
{
    std::set<std::pair<int, int>> s;
    for (int i : c.touched(background)) s.insert({i % c.w, i / c.w});
    return s;
}

}  // namespace

// ---- colour mappings ---------------------------------------------------------------------

TEST(ColourMapping, PalMapsEveryKindOfArgument)
{
    test_canvas c(4, 4);
    const struct {
        int arg;
        int pixel;
    } cases[] = {
        {255, 0xFCFCFC},
        {252, 0xFCFC00},
        {3, 0x0000FC},
        {224, 0xFC0000},
        {0, 0},
        {146, 0x9090A8},  // 100 100 10
        {4, 4},
        {32, 32},  // the special values pass through
        {direct(0x000004), 5},
        {direct(0x000020), 33},  // direct 4 and 32 never look special
        {direct(0x123456), 0x123456},
        {direct(0x000024), 36},
        {static_cast<int>(WHITE_DIRECT), -1},  // red >= 128: top byte set by the shift
    };
    for (const auto& k : cases) EXPECT_EQ(PAL(k.arg), k.pixel) << "PAL(" << k.arg << ")";
    EXPECT_EQ(PAL8[4], 4);
    EXPECT_EQ(PAL8[32], 32);
    for (int j = 0; j < 256; j++) {
        if (j == 4 || j == 32) continue;
        EXPECT_EQ(PAL8[j], (36 * (j >> 5) << 16) | (36 * ((j >> 2) & 7) << 8) | (84 * (j & 3)));
    }
}

TEST(ColourMapping, ToRgbIsTheCoarseMapping)
{
    const struct {
        int arg;
        int rgb;
    } cases[] = {
        {255, 0xE0E0C0},
        {3, 0x0000C0},
        {224, 0xE00000},
        {28, 0x00E000},
        {4, 0x002000},
        {32, 0x200000},
        {direct(0x123456), 0x123456},
        {direct(0x000004), 4},
    };
    for (const auto& k : cases) EXPECT_EQ(ToRGB(k.arg), k.rgb) << "ToRGB(" << k.arg << ")";
}

// ---- set-up and per-task state -----------------------------------------------------------

TEST(CanvasSetup, CrtInitChoosesKeyboardMetricsByWindowWidth)
{
    test_canvas c(8, 8);
    const struct {
        int width, size, offs, sizex;
    } cases[] = {{320, 40, 0, 320}, {479, 40, 0, 320},  {480, 40, 0, 480}, {799, 40, 0, 480},
                 {800, 56, 4, 600}, {1024, 56, 4, 600}, {1920, 56, 4, 600}};
    for (const auto& k : cases) {
        crt_init(k.width, 600);
        EXPECT_EQ(SIZE_TASTO, k.size) << k.width;
        EXPECT_EQ(OFFS_TASTO, k.offs) << k.width;
        EXPECT_EQ(crt_sizex, k.sizex) << k.width;
        EXPECT_EQ(SCREEN_X, static_cast<unsigned>(k.width));
    }
    EXPECT_EQ(frame_vect, c.pixels());
    EXPECT_EQ(framebuffer, frame_vect);
    EXPECT_EQ(FrameVector, frame_vect);
    EXPECT_EQ(FRAMEBUFFER[0], c.pixels());
    EXPECT_EQ(page, 0);
    ASSERT_NE(FRAMECACHE, nullptr);
    EXPECT_EQ(frame_cache, FRAMECACHE);
    EXPECT_EQ(FrameDeep, 4u);
    EXPECT_EQ(crt_view(7), 7);
}

TEST(CanvasSetup, ColourAndTextPositionCalls)
{
    test_canvas c(8, 8);
    v_color(3, 224);
    EXPECT_EQ(vid_self().color0, 0x0000FC);
    EXPECT_EQ(vid_self().color1, 0xFC0000);
    _color(3, 224);
    EXPECT_EQ(vid_self().color0, 0xFC0000);
    EXPECT_EQ(vid_self().color1, 0x0000FC);

    vid_self().monospaced = 1;
    v_locate(12, 34);
    EXPECT_EQ(vid_self().v_xlocate, 12);
    EXPECT_EQ(vid_self().v_xstart, 12);
    EXPECT_EQ(vid_self().v_ylocate, 34);
    EXPECT_EQ(vid_self().v_ystart, 34);
    EXPECT_EQ(vid_self().monospaced, 0);

    // Cells of 8 × 8, columns from 1, rows from 0; the font's cell only for negative
    // arguments with a font number above 6.
    const struct {
        int row, col, fontnum, x, y;
    } cases[] = {{2, 3, 0, 16, 16}, {0, 1, 0, 0, 0}, {-2, -3, 0, 16, 16}, {-2, 3, 9, 20, 32}, {2, 3, 9, 16, 16}};
    for (const auto& k : cases) {
        vid_self().fontnum = k.fontnum;
        vid_self().v_fontx = 10;
        vid_self().v_fonty = 16;
        vid_self().monospaced = 1;
        v_llocate(k.row, k.col);
        EXPECT_EQ(vid_self().v_xlocate, k.x) << k.row << "," << k.col << " font " << k.fontnum;
        EXPECT_EQ(vid_self().v_ylocate, k.y) << k.row << "," << k.col << " font " << k.fontnum;
        EXPECT_EQ(vid_self().v_xstart, k.x);
        EXPECT_EQ(vid_self().monospaced, 0);
    }
}

namespace {
std::atomic<int> task_colour0{-1};
std::atomic<int> task_number{-1};
std::atomic<bool> task_done{false};
void* colour_task(void*)
{
    task_number = NTask();
    v_color(224, 28);
    task_colour0 = vid_self().color0;
    task_done = true;
    return nullptr;
}
}  // namespace

TEST(CanvasSetup, ColoursArePerTask)
{
    test_canvas c(8, 8);
    register_main_task(0);
    v_color(3, 3);
    const int n = exec_task(colour_task, 7, nullptr, 0, 0);
    ASSERT_EQ(n, 7);
    for (int i = 0; i < 5000 && !task_done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(task_done);
    EXPECT_EQ(task_number, 7);
    EXPECT_EQ(task_colour0, 0xFC0000);
    EXPECT_EQ(vid[7].color1, 0x00FC00);
    EXPECT_EQ(vid_self().color0, 0x0000FC);  // the main task's record is untouched
    remove_task(7);

    // An unregistered thread shares record 0.
    std::thread t([] { v_color(252, 252); });
    t.join();
    EXPECT_EQ(vid_self().color0, 0xFCFC00);
}

// ---- pixels, runs and opacity --------------------------------------------------------------

TEST(Runs, LengthsAndDirections)
{
    const struct {
        bool horizontal;
        int x, y, len;
        std::vector<int> expect;  // the x (or y) values written
    } cases[] = {
        {true, 10, 5, 0, {10}},  {true, 10, 5, -3, {7, 8, 9, 10}}, {true, 10, 5, 3, {10, 11, 12, 13}},
        {false, 4, 10, 0, {10}}, {false, 4, 10, -2, {8, 9, 10}},   {false, 4, 10, 2, {10, 11, 12}},
    };
    for (const auto& k : cases) {
        test_canvas c(24, 24);
        if (k.horizontal)
            v_hline32(k.x, k.y, k.len, 0x123456);
        else
            v_vline32(k.x, k.y, k.len, 0x123456);
        std::set<std::pair<int, int>> want;
        for (int v : k.expect) want.insert(k.horizontal ? std::pair{v, k.y} : std::pair{k.x, v});
        EXPECT_EQ(drawn(c), want) << (k.horizontal ? "h" : "v") << " len " << k.len;
        for (auto [x, y] : want) EXPECT_EQ(c.at(x, y), 0x123456u);
    }
}

TEST(Runs, SpecialPixelValues)
{
    test_canvas c(16, 4, 0x102030);
    v_hline32(0, 0, 15, 4);  // transparent: nothing
    EXPECT_TRUE(c.touched(0x102030).empty());
    v_hline32(2, 1, 3, 32);  // inverse
    for (int x = 2; x <= 5; x++) EXPECT_EQ(c.at(x, 1), 0x102030u ^ 0xFFFFFF);
    EXPECT_EQ(c.at(1, 1), 0x102030u);
    v_vline32(8, 0, 3, 32);
    v_vline32(8, 0, 3, 32);  // twice: back to the original
    EXPECT_EQ(c.at(8, 2), 0x102030u);
}

TEST(Opacity, BlendsByTheGlobalOpacity)
{
    const struct {
        unsigned char a;
        uint32_t under, over, expect;
    } cases[] = {
        {128, 0x000000, 0xFFFFFF, 0x7F7F7F},  // white over black at 128
        {251, 0x000000, 0xFFFFFF, 0xFFFFFF},  // above 250 replaces
        {250, 0x000000, 0xFFFFFF, 0xF9F9F9}, {0, 0x405060, 0xFFFFFF, 0x3F4F5F}, {64, 0xFF0000, 0x0000FF, 0xBE003F},
    };
    for (const auto& k : cases) {
        test_canvas c(4, 4, k.under);
        TRASPARENT = k.a;
        v_rectfillc(0, 0, 2, 2, static_cast<int>(k.over << 8));
        EXPECT_EQ(c.at(1, 1), k.expect) << "opacity " << int(k.a);
        EXPECT_EQ(c.at(3, 3), k.under);
    }
    // Inversion under opacity mixes the inverted value the same way.
    test_canvas c(2, 1, 0x000000);
    TRASPARENT = 128;
    v_hline32(0, 0, 0, 32);
    EXPECT_EQ(c.at(0, 0), 0x7F7F7Fu);
}

TEST(Pixels, PixelAndReadBack)
{
    test_canvas c(8, 4, 0x111111);
    v_pixel(3 + 1 * 8, direct(0xABCDEF));
    EXPECT_EQ(v_rdpixel(11) & 0xFFFFFF, 0xABCDEFu);
    v_pixel(4, 4);                 // transparent as an argument
    v_pixel(5, direct(0x000004));  // pixel value 4: nothing
    v_pixel(6, direct(0x000020));  // pixel value 32: inverts
    EXPECT_EQ(c.at(4, 0), 0x111111u);
    EXPECT_EQ(c.at(5, 0), 0x111111u);
    EXPECT_EQ(c.at(6, 0), 0x111111u ^ 0xFFFFFF);
    // Indexes outside the canvas neither write nor read.
    v_pixel(-1, direct(0xFFFFFF));
    v_pixel(32, direct(0xFFFFFF));
    EXPECT_EQ(v_rdpixel(-5), 0u);
    EXPECT_EQ(v_rdpixel(32), 0u);
    EXPECT_TRUE(c.guards_intact());
}

// ---- lines -----------------------------------------------------------------------------------

TEST(Lines, PixelsOfTheAlgorithm)
{
    using P = std::pair<int, int>;
    const struct {
        int x, y, dx, dy;
        std::set<P> expect;
    } cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, -3, -1, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {1, 0, 1, 4, {{1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {2, 4}}},
        {5, 5, 0, 0, {{5, 5}}},
        {2, 6, 4, -2, {{2, 6}, {3, 6}, {3, 5}, {4, 5}, {5, 5}, {5, 4}, {6, 4}}},
    };
    for (const auto& k : cases) {
        test_canvas c(12, 12);
        v_linec(k.x, k.y, k.dx, k.dy, 224);
        EXPECT_EQ(drawn(c), k.expect) << k.x << "," << k.y << " +" << k.dx << "," << k.dy;
    }
}

TEST(Lines, EndpointsAlwaysAndNoPixelTwice)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> d(-20, 20);
    for (int n = 0; n < 300; n++) {
        test_canvas c(64, 64, 0x000000);
        const int x = 30, y = 30, dx = d(rng), dy = d(rng);
        v_linec(x, y, dx, dy, 32);  // inversion shows any pixel drawn twice
        const auto s = drawn(c);
        EXPECT_TRUE(s.count({x, y})) << dx << "," << dy;
        EXPECT_TRUE(s.count({x + dx, y + dy})) << dx << "," << dy;
        for (auto [px, py] : s) EXPECT_EQ(c.at(px, py), 0xFFFFFFu) << dx << "," << dy;
        // Every plotted pixel lies in the line's bounding box.
        for (auto [px, py] : s) {
            EXPECT_GE(px, std::min(x, x + dx));
            EXPECT_LE(px, std::max(x, x + dx));
            EXPECT_GE(py, std::min(y, y + dy));
            EXPECT_LE(py, std::max(y, y + dy));
        }
    }
}

TEST(Lines, AxisLinesAreRuns)
{
    test_canvas a(12, 12), b(12, 12);
    a.attach();
    v_linec(5, 5, 0, 4, 224);
    b.attach();
    v_vline32(5, 5, 4, PAL(224));
    EXPECT_EQ(a.touched(), b.touched());
    test_canvas c(12, 12);
    v_linec(1, 1, 5, 1, 4);  // transparent
    EXPECT_TRUE(c.touched().empty());
}

TEST(Colours, DirectFourIsDrawnAndThirtySixSkippedOnlyByRectfillc)
{
    test_canvas c(8, 8);
    v_hline32(0, 0, 3, PAL(direct(0x000004)));
    EXPECT_EQ(c.at(0, 0), 5u);
    v_linec(0, 2, 3, 0, direct(0x000024));
    EXPECT_EQ(c.at(1, 2), 36u);
    v_rectc(0, 4, 2, 2, direct(0x000024));
    EXPECT_EQ(c.at(0, 4), 36u);
    v_rectfillc(4, 4, 3, 3, direct(0x000024));
    EXPECT_EQ(c.at(5, 5), 0u);
    // v_rectfill with the task's colour skips only 4: pixel value 36 fills, and clears.
    vid_self().color0 = 36;
    v_rectfill(4, 4, 3, 3);
    EXPECT_EQ(c.at(5, 5), 36u);
    v_cls();
    EXPECT_TRUE(c.touched(36).empty());
}

// ---- rectangles ----------------------------------------------------------------------------

TEST(Rectangles, OutlineAndFillSizes)
{
    const struct {
        bool filled;
        int x, y, w, h;
        int x0, y0, x1, y1;  // bounding box of what is drawn, inclusive
        int count;
    } cases[] = {
        {false, 0, 0, 9, 9, 0, 0, 9, 9, 36},  // 10 × 10 outline
        {true, 0, 0, 9, 9, 0, 0, 8, 8, 81},   // 9 × 9 filled
        {true, 10, 10, -3, -2, 8, 9, 10, 10, 6}, {false, 10, 10, -3, -2, 8, 9, 11, 11, 10},
        {true, 3, 3, 0, 5, 0, 0, -1, -1, 0},
    };
    for (const auto& k : cases) {
        test_canvas c(16, 16);
        if (k.filled)
            v_rectfillc(k.x, k.y, k.w, k.h, 255);
        else
            v_rectc(k.x, k.y, k.w, k.h, 255);
        const auto s = drawn(c);
        EXPECT_EQ(static_cast<int>(s.size()), k.count) << k.x << "," << k.y << " " << k.w << "x" << k.h;
        if (s.empty()) continue;
        int x0 = 99, y0 = 99, x1 = -1, y1 = -1;
        for (auto [px, py] : s)
            x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
        EXPECT_EQ(std::vector({x0, y0, x1, y1}), std::vector({k.x0, k.y0, k.x1, k.y1})) << k.w << "x" << k.h;
    }
}

TEST(Rectangles, FillWithTaskColourAndClear)
{
    test_canvas c(10, 10, 0x555555);
    v_color(4, 0);
    v_rectfill(0, 0, 5, 5);
    EXPECT_TRUE(c.touched(0x555555).empty());
    v_color(32, 0);
    v_rectfill(0, 0, 2, 1);
    EXPECT_EQ(c.at(1, 0), 0x555555u ^ 0xFFFFFF);
    v_color(32, 32);  // dotted mode does not apply to v_rectfill
    v_rectfill(0, 2, 4, 1);
    for (int x = 0; x < 4; x++) EXPECT_EQ(c.at(x, 2), 0x555555u ^ 0xFFFFFF);

    v_color(3, 0);
    v_locate(7, 7);
    v_tast = 56;
    v_cls();
    EXPECT_TRUE(c.touched(0x0000FC).empty());
    EXPECT_EQ(v_tast, 0);
    EXPECT_EQ(vid_self().v_xlocate, 0);
    EXPECT_EQ(vid_self().v_ylocate, 0);
}

TEST(Dotted, OnlyOddPositionsAreWritten)
{
    test_canvas c(32, 8);
    v_color(32, 32);
    v_hline32(10, 4, 9, 0xFC0000);  // 10 pixels from x + y = 14 (even)
    std::set<std::pair<int, int>> want;
    for (int x = 11; x <= 19; x += 2) want.insert({x, 4});
    EXPECT_EQ(drawn(c), want);

    test_canvas d(16, 16);
    v_color(32, 32);
    v_rectfillc(2, 2, 6, 6, 255);
    v_linec(0, 12, 12, 3, 224);
    v_rectc(9, 0, 5, 5, 28);
    for (auto [x, y] : drawn(d)) EXPECT_EQ((x + y) & 1, 1) << x << "," << y;
    EXPECT_EQ(drawn(d).size() > 30, true);
}

// ---- anti-aliased line -------------------------------------------------------------------------

TEST(AntialiasedLine, BandPixels)
{
    // White (coarse 0xE0E0C0) on black.
    const uint32_t C = 0xE0E0C0;
    auto scaled = [](uint32_t c, double k) {
        return (static_cast<uint32_t>(((c >> 16) & 255) * k) << 16) |
               (static_cast<uint32_t>(((c >> 8) & 255) * k) << 8) | static_cast<uint32_t>((c & 255) * k);
    };
    const struct {
        const char* what;
        double x, y, dx, dy, r, t;
        std::vector<std::pair<std::pair<int, int>, uint32_t>> expect;  // (x, y) → pixel
        int count;
    } cases[] = {
        // x-major, r = 2, t = 100: step 0.5 fills rows 10 and 11 solid; the bottom edge row 12 gets a quarter.
        {"x-major r2", 10, 10.25, 4, 0, 2, 100, {{{10, 10}, C}, {{13, 11}, C}, {{12, 12}, scaled(C, 0.25)}}, 12},
        // The same line drawn from its far end.
        {"reversed", 14, 10.25, -4, 0, 2, 100, {{{10, 10}, C}, {{13, 11}, C}, {{12, 12}, scaled(C, 0.25)}}, 12},
        // r = 1.5: an x-major line still gets its interior (r > 1) ...
        {"x-major r1.5", 10, 10.25, 4, 0, 1.5, 100, {{{11, 10}, C}, {{11, 11}, C}}, 8},
        // ... a y-major one does not (r > 1.99 needed): two columns at three quarters.
        {"y-major r1.5", 10.25, 10, 0, 4, 1.5, 100, {{{10, 11}, scaled(C, 0.75)}, {{11, 11}, scaled(C, 0.75)}}, 8},
        // No interior when the step exceeds the limit (t = 3 > r − t).
        {"no interior", 10, 10.5, 3, 0, 3, 3, {{{10, 10}, scaled(C, 0.5)}, {{10, 13}, scaled(C, 0.5)}}, 6},
        // A step of zero would never end: such a band has no interior.
        {"zero step", 10, 10.5, 3, 0, 3, 0, {{{10, 10}, scaled(C, 0.5)}, {{10, 13}, scaled(C, 0.5)}}, 6},
    };
    for (const auto& k : cases) {
        test_canvas c(32, 32);
        v_linec_antialias(k.x, k.y, k.dx, k.dy, 255, k.r, k.t);
        for (const auto& [pos, v] : k.expect)
            EXPECT_EQ(c.at(pos.first, pos.second), v) << k.what << " at " << pos.first << "," << pos.second;
        EXPECT_EQ(static_cast<int>(c.touched().size()), k.count) << k.what;
    }
}

TEST(AntialiasedLine, ReadsTheCanvasAndHonoursOpacity)
{
    // Over a grey background the top edge mixes the old pixel P with the colour.
    test_canvas c(16, 16, 0x808080);
    v_linec_antialias(2, 4.5, 3, 0, 3, 1, 100);  // blue, coarse 0x0000C0; r = 1: no interior
    // f = 127.5: top = (P·f + C·(255 − f)) / 255 = (P + C) / 2 per channel.
    EXPECT_EQ(c.at(2, 4), 0x4040A0u);
    EXPECT_EQ(c.at(2, 5), 0x4040A0u);  // bottom: (C·g + P·(255 − g)) / 255 with g = f
    test_canvas d(16, 16, 0x000000);
    TRASPARENT = 128;
    v_linec_antialias(2, 4, 3, 0, 255, 1, 100);  // f = 0: top = C, written at half opacity
    EXPECT_EQ(d.at(2, 4), 0x707060u);
}

TEST(AntialiasedLine, TransparentColourDrawsNothing)
{
    // Colour 4 makes every primitive return at once: neither the edges nor the interior change.
    test_canvas c(16, 16, 0x808080);
    v_linec_antialias(2, 4.25, 8, 0, 4, 2, 100);
    v_linec_antialias(4.5, 2, 1, 9, 4, 3, 100);
    EXPECT_TRUE(c.touched(0x808080).empty());
}

// ---- block copies and v_pop --------------------------------------------------------------------

TEST(BlockCopy, PasteGrabAndMove)
{
    test_canvas c(16, 16);
    std::vector<uint32_t> buf(3 * 2);
    for (int i = 0; i < 6; i++) buf[i] = 0x010101u * (i + 1);
    v_copy(reinterpret_cast<intptr_t>(buf.data()), 0, 4, 5, 3, 2);  // paste at (4, 5)
    EXPECT_EQ(c.at(4, 5), 0x010101u);
    EXPECT_EQ(c.at(6, 6), 0x060606u);
    std::vector<uint32_t> back(6, 0);
    v_copy(4, 5, reinterpret_cast<intptr_t>(back.data()), 0, 3, 2);  // grab
    EXPECT_EQ(back, buf);
    v_copy(4, 5, 8, 9, 3, 2);  // move
    EXPECT_EQ(c.at(8, 9), 0x010101u);
    EXPECT_EQ(c.at(10, 10), 0x060606u);
    v_copy(4, 5, 0, 0, 3, 0);  // h < 1
    EXPECT_EQ(c.at(0, 0), 0u);
}

TEST(BlockCopy, OverlappingMovesDoNotSmear)
{
    const struct {
        int dx, dy;
    } cases[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {2, 2}, {-2, -1}};
    for (const auto& k : cases) {
        test_canvas c(16, 16);
        for (int y = 4; y < 8; y++)
            for (int x = 4; x < 8; x++) c.set(x, y, static_cast<uint32_t>(x * 16 + y));
        v_copy(4, 4, 4 + k.dx, 4 + k.dy, 4, 4);
        for (int y = 4; y < 8; y++)
            for (int x = 4; x < 8; x++)
                EXPECT_EQ(c.at(x + k.dx, y + k.dy), static_cast<uint32_t>(x * 16 + y)) << k.dx << "," << k.dy;
    }
}

TEST(BlockCopy, PasteBlendsAndGrabDoesNot)
{
    test_canvas c(8, 8, 0x000000);
    std::vector<uint32_t> buf(4, 0xFFFFFF);
    TRASPARENT = 128;
    v_copy(reinterpret_cast<intptr_t>(buf.data()), 0, 0, 0, 2, 2);
    EXPECT_EQ(c.at(1, 1), 0x7F7F7Fu);
    std::vector<uint32_t> back(4, 0);
    v_copy(0, 0, reinterpret_cast<intptr_t>(back.data()), 0, 2, 2);
    EXPECT_EQ(back[3] & 0xFFFFFF, 0x7F7F7Fu);
}

TEST(Pop, RestoresTheSavedRegionOnce)
{
    test_canvas c(10, 10, 0x202020);
    frame_stack = static_cast<uint32_t*>(std::malloc(3 * 2 * sizeof(uint32_t)));
    for (int i = 0; i < 6; i++) frame_stack[i] = 0x100000u * (i + 1);
    v_pop(2, 3, 3, 2);
    EXPECT_EQ(frame_stack, nullptr);
    EXPECT_EQ(c.at(2, 3), 0x100000u);
    EXPECT_EQ(c.at(4, 3), 0x300000u);
    EXPECT_EQ(c.at(2, 4), 0x400000u);
    EXPECT_EQ(c.at(4, 4), 0x600000u);
    EXPECT_EQ(c.at(5, 3), 0x202020u);
    v_pop(0, 0, 3, 2);  // nothing saved: nothing happens
    EXPECT_EQ(c.at(0, 0), 0x202020u);
}

// ---- clipping ----------------------------------------------------------------------------------

// Each primitive drawn across the edges of a small canvas must give exactly the pixels the
// same call gives, shifted, inside a canvas large enough to hold it all; nothing outside the
// canvas memory may change.
TEST(Clipping, EveryPrimitiveAtEveryEdge)
{
    constexpr int W = 20, H = 14, M = 40;
    const struct {
        const char* what;
        std::function<void(int)> draw;  // argument: offset added to every coordinate
    } prims[] = {
        {"hline left", [](int o) { v_hline32(o - 5, o + 3, 9, 0xFC0000); }},
        {"hline right", [](int o) { v_hline32(o + 15, o + 3, 30, 0xFC0000); }},
        {"hline above", [](int o) { v_hline32(o + 2, o - 1, 5, 0xFC0000); }},
        {"hline neg len", [](int o) { v_hline32(o + 2, o + 13, -10, 0xFC0000); }},
        {"vline top", [](int o) { v_vline32(o + 3, o - 8, 12, 0x00FC00); }},
        {"vline bottom", [](int o) { v_vline32(o + 19, o + 10, 9, 32); }},
        {"vline outside", [](int o) { v_vline32(o + 20, o + 2, 3, 0x00FC00); }},
        {"line across", [](int o) { v_linec(o - 7, o - 5, 35, 25, 224); }},
        {"line steep", [](int o) { v_linec(o + 4, o + 20, 6, -30, 32); }},
        {"line back", [](int o) { v_linec(o + 25, o + 2, -33, 9, 28); }},
        {"rect outline", [](int o) { v_rectc(o - 3, o - 3, 25, 19, 255); }},
        {"rect fill", [](int o) { v_rectfillc(o + 15, o - 4, 10, 8, 3); }},
        {"rect fill neg", [](int o) { v_rectfillc(o + 2, o + 16, -6, -5, 32); }},
        {"rect task colour",
         [](int o) {
             v_color(146, 0);
             v_rectfill(o - 10, o + 8, 14, 14);
         }},
        {"dotted",
         [](int o) {
             v_color(32, 32);
             v_rectfillc(o - 4, o - 4, 12, 30, 252);
             v_linec(o - 3, o + 12, 40, 3, 3);
         }},
        {"aa x-major", [](int o) { v_linec_antialias(o - 6.25, o + 11.5, 40, -15, 255, 3, 100); }},
        {"aa x-major up", [](int o) { v_linec_antialias(o + 3.5, o + 6.25, 24, -12, 3, 1, 100); }},
        {"aa y-major", [](int o) { v_linec_antialias(o + 17.5, o - 9, -3.75, 30, 224, 2.5, 100); }},
        {"aa bottom edge", [](int o) { v_linec_antialias(o + 1, o + 12.75, 16, 1, 252, 2, 0.5); }},
        {"move",
         [](int o) {
             v_rectfillc(o, o, 6, 6, 255);
             v_copy(o, o, o + 16, o + 10, 6, 6);
             v_copy(o, o, o - 3, o - 2, 6, 6);
         }},
        {"pixel index", [](int o) { v_pixel(o + (o + 2) * (o == 0 ? W : W + 2 * M), direct(0x123456)); }},
    };
    // Slopes and starts are exact binary fractions, so both canvases compute the same values.
    for (const auto& p : prims) {
        test_canvas big(W + 2 * M, H + 2 * M);
        p.draw(M);
        test_canvas small(W, H);
        p.draw(0);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                ASSERT_EQ(small.at(x, y), big.at(x + M, y + M)) << p.what << " at " << x << "," << y;
        EXPECT_TRUE(small.guards_intact()) << p.what;
    }
}

TEST(Clipping, CopiesAndPopAcrossEdges)
{
    test_canvas c(10, 8, 0x111111);
    std::vector<uint32_t> buf(6 * 4, 0x00FF00);
    v_copy(reinterpret_cast<intptr_t>(buf.data()), 0, 7, -2, 6, 4);  // paste off the top right
    EXPECT_EQ(c.at(9, 1), 0x00FF00u);
    EXPECT_EQ(c.at(6, 1), 0x111111u);
    std::vector<uint32_t> grab(6 * 4, 0xDEAD);
    v_copy(-3, 6, reinterpret_cast<intptr_t>(grab.data()), 0, 6, 4);  // grab off the bottom left
    EXPECT_EQ(grab[3], 0x111111u);                                    // (0, 6)
    EXPECT_EQ(grab[0], 0xDEADu);                                      // (−3, 6): left as it was
    EXPECT_EQ(grab[6 * 2 + 3], 0xDEADu);                              // (0, 8): below the canvas
    frame_stack = static_cast<uint32_t*>(std::malloc(5 * 5 * sizeof(uint32_t)));
    for (int i = 0; i < 25; i++) frame_stack[i] = 0xABCDEF;
    v_pop(-2, 5, 5, 5);
    // A move of a million by a million pixels visits only what lies on the canvas.
    v_copy(-500000, -500000, 3, 3, 1000000, 1000000);
    v_copy(0, 0, -999990, 2, 1000000, 3);
    EXPECT_EQ(c.at(0, 7), 0xABCDEFu);
    EXPECT_EQ(c.at(3, 5), 0x111111u);
    EXPECT_EQ(frame_stack, nullptr);
    EXPECT_TRUE(c.guards_intact());
}

TEST(Clipping, NoCanvasDrawsNothing)
{
    {
        test_canvas c(4, 4);
    }
    // Canvas detached: every primitive returns without touching memory.
    v_hline32(0, 0, 3, 0xFFFFFF);
    v_linec(0, 0, 5, 5, 255);
    v_linec_antialias(0, 0, 5, 5, 255, 2, 100);
    v_rectfillc(0, 0, 5, 5, 255);
    v_copy(0, 0, 1, 1, 2, 2);
    EXPECT_EQ(v_rdpixel(0), 0u);
}

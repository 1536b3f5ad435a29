// canvas_fixture.h — a canvas of the test's own, with guard words around it.
//
//   test_canvas c(32, 24);          // zero-filled, attached as the canvas, task 0 reset
//   v_hline32(...);
//   EXPECT_EQ(c.at(3, 4), 0xFC0000u);
//   EXPECT_TRUE(c.guards_intact());   // nothing was written outside the canvas memory
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/images.h"

namespace canvas_test {

constexpr uint32_t GUARD = 0xA5A5A5A5u;
constexpr int GUARD_WORDS = 4096;

struct test_canvas {
    int w, h;
    std::vector<uint32_t> mem;

    explicit test_canvas(int w_, int h_, uint32_t fill = 0)
        : w(w_), h(h_), mem(static_cast<std::size_t>(w_) * h_ + 2 * GUARD_WORDS, GUARD)
    {
        std::fill(pixels(), pixels() + static_cast<std::ptrdiff_t>(w) * h, fill);
        Canvas = pixels();
        crtx = w;
        crty = h;
        screensize = static_cast<long>(w) * h;
        crt_init(w, h);
        TRASPARENT = 255;
        vid_self() = vid_vect{};
        vid_scala = 256;
        _interpolate_ = 0;
    }
    ~test_canvas()
    {
        Canvas = CANVAS_NONE;
        frame_vect = framebuffer = FrameVector = nullptr;
        crtx = 0;
        crty = 0;
        TRASPARENT = 255;
    }
    test_canvas(const test_canvas&) = delete;
    test_canvas& operator=(const test_canvas&) = delete;

    uint32_t* pixels() { return mem.data() + GUARD_WORDS; }
    const uint32_t* pixels() const { return mem.data() + GUARD_WORDS; }
    uint32_t raw(int x, int y) const { return pixels()[x + static_cast<std::ptrdiff_t>(y) * w]; }
    uint32_t at(int x, int y) const { return raw(x, y) & 0xFFFFFF; }
    void set(int x, int y, uint32_t v) { pixels()[x + static_cast<std::ptrdiff_t>(y) * w] = v; }
    void fill(uint32_t v) { std::fill(pixels(), pixels() + static_cast<std::ptrdiff_t>(w) * h, v); }
    bool guards_intact() const
    {
        const std::size_t n = static_cast<std::size_t>(w) * h;
        for (int i = 0; i < GUARD_WORDS; i++)
            if (mem[i] != GUARD || mem[GUARD_WORDS + n + i] != GUARD) return false;
        return true;
    }
    // Pixels (x, y) whose value differs from `background`, as a sorted list of x + y·w.
    std::vector<int> touched(uint32_t background = 0) const
    {
        std::vector<int> out;
        for (int i = 0; i < w * h; i++)
            if ((pixels()[i] & 0xFFFFFF) != background) out.push_back(i);
        return out;
    }
    // Re-attaches this canvas (after another test_canvas was made current).
    void attach()
    {
        Canvas = pixels();
        crtx = w;
        crty = h;
        screensize = static_cast<long>(w) * h;
        crt_init(w, h);
    }
};

}  // namespace canvas_test

// BMP files painted with v_paint: real files in a temporary directory, good and hostile.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/images.h"
#include "graphics/program_dir.h"
#include "tests/graphics/canvas_fixture.h"

using canvas_test::test_canvas;

namespace {

struct temp_dir {
    std::string path;
    temp_dir()
    {
        char t[] = "/tmp/canvas_bmp_XXXXXX";
        path = mkdtemp(t) ? t : "";
    }
    ~temp_dir()
    {
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    unlink((path + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(path.c_str());
    }
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        const std::string p = path + "/" + name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
};

void put32(std::vector<unsigned char>& v, std::size_t at, uint32_t x)
{
    for (int i = 0; i < 4; i++) v[at + i] = static_cast<unsigned char>(x >> (8 * i));
}

// A BMP file; pixel(x, y) gives 0x00RRGGBB (24 bits) or the byte (8 bits), y = 0 the top row.
std::vector<unsigned char> bmp(int32_t w, int32_t h, int depth, const std::function<uint32_t(int, int)>& pixel,
                               uint32_t data_offset = 54)
{
    std::vector<unsigned char> v(data_offset, 0);
    v[0] = 'B';
    v[1] = 'M';
    put32(v, 10, data_offset);
    put32(v, 14, 40);
    put32(v, 18, static_cast<uint32_t>(w));
    put32(v, 22, static_cast<uint32_t>(h));
    v[26] = 1;
    v[28] = static_cast<unsigned char>(depth);
    const int rw = w > 0 && w < 4096 ? w : 0, rh = h > 0 && h < 4096 ? h : 0;
    const std::size_t row = ((static_cast<std::size_t>(rw) * depth + 31) / 32) * 4;
    for (int r = rh - 1; r >= 0; r--) {  // bottom row first
        std::vector<unsigned char> line(row, 0);
        for (int x = 0; x < rw; x++) {
            const uint32_t p = pixel(x, r);
            if (depth != 8 && depth != 24) break;  // other depths: zero bytes are enough
            if (depth == 24) {
                line[3 * x] = static_cast<unsigned char>(p);
                line[3 * x + 1] = static_cast<unsigned char>(p >> 8);
                line[3 * x + 2] = static_cast<unsigned char>(p >> 16);
            } else {
                line[x] = static_cast<unsigned char>(p);
            }
        }
        v.insert(v.end(), line.begin(), line.end());
    }
    put32(v, 2, static_cast<uint32_t>(v.size()));
    return v;
}

}  // namespace

TEST(Bmp, TwentyFourBitsBottomUpAtTheTextPosition)
{
    temp_dir d;
    const auto f =
        d.write("a.bmp",
                bmp(3, 2, 24, [](int x, int y) { return static_cast<uint32_t>(0x100000 * (x + 1) + 0x10 * (y + 1)); }));
    test_canvas c(8, 6, 0x333333);
    v_color(0, 255);
    v_locate(2, 3);
    EXPECT_EQ(v_paint(f.c_str()), 1);
    EXPECT_EQ(c.at(2, 3), 0x100010u);
    EXPECT_EQ(c.at(4, 3), 0x300010u);
    EXPECT_EQ(c.at(2, 4), 0x100020u);
    EXPECT_EQ(c.at(4, 4), 0x300020u);
    EXPECT_EQ(c.at(5, 3), 0x333333u);
    EXPECT_EQ(c.at(2, 5), 0x333333u);
}

TEST(Bmp, TwentyFourBitKeys)
{
    temp_dir d;
    const uint32_t colours[] = {0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0xFFFFFF, 0xF8F8F8, 0x010203};
    const auto f = d.write("k.bmp", bmp(7, 1, 24, [&](int x, int) { return colours[x]; }));
    const struct {
        const char* what;
        int c0, c1;
        std::vector<bool> drawn;
    } cases[] = {
        // color0 not 4: key 0xFF00FF in the direct form, i.e. (0, 255, 0) — green is left out.
        {"default key", 0, 255, {false, true, true, true, true, true, true}},
        // color0 = color1: the key is compared as a pixel, top three bits of red and green only:
        // red >= 224 with green < 32 (magenta and red) is left out.
        {"same colours", 255, 255, {true, false, false, true, true, true, true}},
        // color0 4: the key is color1 (palette 3, pixel 0x0000FC), compared in the direct form:
        // its red, green and blue bytes are 0x00, 0x00, 0x00, so only near-black is left out.
        {"task key", 4, 3, {true, true, true, true, true, true, false}},
    };
    for (const auto& k : cases) {
        test_canvas c(8, 2, 0x555555);
        v_color(k.c0, k.c1);
        v_locate(0, 0);
        EXPECT_EQ(v_paint(f.c_str()), 1);
        for (int x = 0; x < 7; x++) EXPECT_EQ(c.at(x, 0) != 0x555555u, k.drawn[x]) << k.what << " pixel " << x;
    }
    // "$name": from the application directory, with white (all channels >= 248) left out.
    char saved[sizeof MyDir];
    std::memcpy(saved, MyDir, sizeof MyDir);
    std::snprintf(MyDir, sizeof MyDir, "%s", d.path.c_str());
    test_canvas c(8, 2, 0x555555);
    v_color(0, 255);
    EXPECT_EQ(v_paint("$k.bmp"), 1);
    EXPECT_EQ(vid_self().color0, 4);
    EXPECT_EQ(c.at(0, 0), 0x00FF00u);
    EXPECT_EQ(c.at(4, 0), 0x555555u);
    EXPECT_EQ(c.at(5, 0), 0x555555u);
    EXPECT_EQ(c.at(6, 0), 0x010203u);
    std::memcpy(MyDir, saved, sizeof MyDir);
}

TEST(Bmp, EightBitCoverageMasks)
{
    temp_dir d;
    const unsigned char bytes[] = {0, 127, 255, 230, 16};
    const auto f = d.write("m.bmp", bmp(5, 1, 8, [&](int x, int) { return bytes[x]; }));
    {
        // Background color0 black, ink palette 255 (252): (bg·(16 − g) + ink·g) >> 4, g = (255 − v) >> 4.
        test_canvas c(8, 2, 0x555555);
        v_color(0, 255);
        v_paint(f.c_str());
        EXPECT_EQ(c.at(0, 0), 0xECECECu);  // g 15
        EXPECT_EQ(c.at(1, 0), 0x7E7E7Eu);  // g 8
        EXPECT_EQ(c.at(2, 0), 0x000000u);  // g 0: the background
        EXPECT_EQ(c.at(3, 0), 0x0F0F0Fu);  // g 1
    }
    {
        // Background 4: mixed with the canvas pixel; bytes >= 224 leave it alone.
        test_canvas c(8, 2, 0x202020);
        v_color(4, 255);
        v_paint(f.c_str());
        EXPECT_EQ(c.at(0, 0), 0xEEEEEEu);  // (32 + 252·15) >> 4
        EXPECT_EQ(c.at(2, 0), 0x202020u);
        EXPECT_EQ(c.at(3, 0), 0x202020u);
        EXPECT_EQ(c.at(4, 0), 0xE0E0E0u);  // g 14: (32·2 + 252·14) >> 4
    }
}

TEST(Bmp, HostileFilesDrawNothingAndReturnZero)
{
    temp_dir d;
    auto red = [](int, int) { return 0xFF0000u; };
    const auto good = bmp(4, 4, 24, red);
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files = {
        {"empty.bmp", {}},
        {"short_header.bmp", std::vector<unsigned char>(good.begin(), good.begin() + 30)},
        {"depth16.bmp", bmp(4, 4, 16, red)},
        {"depth32.bmp", bmp(4, 4, 32, red)},
        {"depth1.bmp", bmp(4, 4, 1, red)},
        {"zero_width.bmp", bmp(0, 4, 24, red)},
        {"zero_height.bmp", bmp(4, 0, 24, red)},
        {"negative_width.bmp", bmp(-4, 4, 24, red)},
        {"negative_height.bmp", bmp(4, -4, 24, red)},
        {"huge.bmp", bmp(0x7FFFFFFF, 0x7FFFFFFF, 24, red)},
        {"wide.bmp", bmp(100000, 2, 8, red)},
    };
    for (const auto& [name, bytes] : files) {
        const std::string p = d.write(name, bytes);
        test_canvas c(16, 16, 0x111111);
        v_color(0, 255);
        EXPECT_EQ(v_paint(p.c_str()), 0) << name;
        EXPECT_TRUE(c.touched(0x111111).empty()) << name;
    }
    test_canvas c(4, 4);
    EXPECT_EQ(v_paint((d.path + "/absent.bmp").c_str()), 0);
    EXPECT_EQ(v_paint("$no/such/file.bmp"), 0);
}

TEST(Bmp, ShortDataDrawsTheCompleteRows)
{
    temp_dir d;
    auto full = bmp(4, 4, 24, [](int, int y) { return 0x0000FFu + 0x100000u * static_cast<uint32_t>(y); });
    full.resize(54 + 2 * 12 + 5);  // two rows and a piece of the third (bottom-up: rows 3 and 2)
    const auto f = d.write("short.bmp", full);
    test_canvas c(8, 8, 0x111111);
    v_color(0, 255);
    v_locate(1, 1);
    EXPECT_EQ(v_paint(f.c_str()), 1);
    EXPECT_EQ(c.at(1, 4), 0x3000FFu);
    EXPECT_EQ(c.at(4, 3), 0x2000FFu);
    EXPECT_EQ(c.at(1, 2), 0x111111u);
    EXPECT_EQ(c.at(1, 1), 0x111111u);

    // Pixel data offset beyond the end of the file: nothing to draw.
    auto far = bmp(2, 2, 24, [](int, int) { return 0xFF0000u; });
    put32(far, 10, 0x7FFFFFF0);
    const auto g = d.write("far.bmp", far);
    test_canvas e(8, 8, 0x111111);
    EXPECT_EQ(v_paint(g.c_str()), 1);
    EXPECT_TRUE(e.touched(0x111111).empty());
}

TEST(Bmp, ClippedAtEveryEdge)
{
    temp_dir d;
    const auto f24 = d.write(
        "c24.bmp", bmp(9, 7, 24, [](int x, int y) { return static_cast<uint32_t>(0x010101 * (x * 7 + y + 1)); }));
    const auto f8 =
        d.write("c8.bmp", bmp(9, 7, 8, [](int x, int y) { return static_cast<uint32_t>((x * 29 + y * 13) & 255); }));
    constexpr int W = 12, H = 10, M = 20;
    for (const std::string& f : {f24, f8})
        for (auto [x, y] : {std::pair{-4, -3}, {8, 6}, {-8, 5}, {5, -6}, {-20, -20}, {11, 9}}) {
            test_canvas big(W + 2 * M, H + 2 * M, 0x404040);
            v_color(4, 252);
            v_locate(x + M, y + M);
            v_paint(f.c_str());
            test_canvas small(W, H, 0x404040);
            v_color(4, 252);
            v_locate(x, y);
            v_paint(f.c_str());
            for (int yy = 0; yy < H; yy++)
                for (int xx = 0; xx < W; xx++)
                    ASSERT_EQ(small.at(xx, yy), big.at(xx + M, yy + M)) << f << " at " << x << "," << y;
            EXPECT_TRUE(small.guards_intact());
        }
}

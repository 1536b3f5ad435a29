// Built-in images on the canvas: v_paint, the cache (v_paint_ram, v_copy_bitmap,
// v_copy_from_ram), its overflow rule, nearest and bilinear scaling, clipping.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/image_codec.h"
#include "graphics/images.h"
#include "graphics/program_dir.h"
#include "tests/graphics/canvas_fixture.h"

using canvas_test::test_canvas;

namespace {

std::vector<unsigned char> image(int encoding, int w, int h, const std::vector<unsigned char>& data)
{
    // Sized once and filled by index: growing a list-initialised vector trips a false
    // array-bounds warning in optimised GCC 12 builds.
    std::vector<unsigned char> v(10 + data.size());
    const unsigned char head[10] = {0,
                                    0,
                                    static_cast<unsigned char>(encoding),
                                    0,
                                    static_cast<unsigned char>(w & 255),
                                    static_cast<unsigned char>(w >> 8),
                                    static_cast<unsigned char>(h & 255),
                                    static_cast<unsigned char>(h >> 8),
                                    static_cast<unsigned char>(data.size() & 255),
                                    static_cast<unsigned char>(data.size() >> 8)};
    for (size_t i = 0; i < 10; ++i) v[i] = head[i];
    for (size_t i = 0; i < data.size(); ++i) v[10 + i] = data[i];
    return v;
}

std::vector<unsigned char> words(std::initializer_list<unsigned> ws)
{
    std::vector<unsigned char> d;
    for (unsigned w : ws) {
        d.push_back(static_cast<unsigned char>(w & 255));
        d.push_back(static_cast<unsigned char>(w >> 8));
    }
    return d;
}

// A strip of `frames` frames of w × h in the 8-bit encoding, frame k of palette colour colours[k].
std::vector<unsigned char> strip(int w, int h, const std::vector<unsigned char>& colours)
{
    std::vector<unsigned char> d;
    const int frames = static_cast<int>(colours.size());
    for (int y = 0; y < h; y++)
        for (int k = 0; k < frames; k++)
            for (int left = w; left > 0; left -= 32) {
                const int n = left < 32 ? left : 32;
                if (n >= 2) d.push_back(static_cast<unsigned char>(0x20 + n - 1));
                d.push_back(colours[k]);
            }
    return image(ICO_8BIT, w * frames, h, d);
}

int direct(uint32_t rgb24)
{
    return static_cast<int>(rgb24 << 8);
}

struct cache_reset {
    cache_reset()
    {
        ram_p = 0;
        images_volatiles = 0;
        vid_scala = 256;
        _interpolate_ = 0;
    }
};

}  // namespace

// ---- v_paint --------------------------------------------------------------------------------

TEST(Paint, FifteenBitWordsAndRuns)
{
    test_canvas c(8, 4, 0x111111);
    const auto img = image(ICO_15BIT, 4, 1, words({0x7FFF, 0x8002, 0x001F}));
    v_locate(2, 3);
    EXPECT_EQ(v_paint(img.data()), 1);
    EXPECT_EQ(c.at(2, 3), 0xF8F8F8u);
    for (int x = 3; x <= 5; x++) EXPECT_EQ(c.at(x, 3), 0x0000F8u);
    EXPECT_EQ(c.at(6, 3), 0x111111u);
    EXPECT_EQ(vid_self().v_xlocate, 2);  // the text position is not changed
}

TEST(Paint, EightBitRunsTransparencyAndRowWrap)
{
    test_canvas c(40, 4, 0x123456);
    // 0x3F, 0x04: 32 transparent pixels skipped; 0x20 is a colour (palette 32, the inverse).
    const auto img = image(ICO_8BIT, 34, 1, {0x3F, 0x04, 0xE0, 0x20});
    v_locate(0, 0);
    v_paint(img.data());
    for (int x = 0; x < 32; x++) ASSERT_EQ(c.at(x, 0), 0x123456u) << x;
    EXPECT_EQ(c.at(32, 0), 0xFC0000u);
    EXPECT_EQ(c.at(33, 0), 0x123456u ^ 0xFFFFFF);

    // A run ending a row continues at the start of the next one.
    test_canvas d(8, 4);
    const auto wrap = image(ICO_8BIT, 3, 2, {0x24, 0x03, 0xE0});
    v_locate(1, 1);
    v_paint(wrap.data());
    for (auto [x, y] : {std::pair{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}})
        EXPECT_EQ(d.at(x, y), 0x0000FCu) << x << "," << y;
    EXPECT_EQ(d.at(3, 2), 0xFC0000u);
    EXPECT_EQ(d.at(4, 1), 0u);
    EXPECT_EQ(d.at(1, 3), 0u);
}

TEST(Paint, FourBitRuns)
{
    test_canvas c(20, 2);
    // Nibble 10 = palette 224 (red) × 3, nibble 9 = palette 3 (blue) × 16, nibble 14 = 252 × 1.
    const auto img = image(ICO_4BIT, 10, 2, {0x2A, 0xF9, 0x0E});
    v_locate(0, 0);
    v_paint(img.data());
    EXPECT_EQ(c.at(2, 0), 0xFC0000u);
    EXPECT_EQ(c.at(3, 0), 0x0000FCu);
    EXPECT_EQ(c.at(8, 1), 0x0000FCu);
    EXPECT_EQ(c.at(9, 1), 0xFCFC00u);
    EXPECT_EQ(c.at(10, 0), 0u);
}

TEST(Paint, KeyColourFromTheTaskColours)
{
    const struct {
        uint32_t key_rgb;  // 15-bit representable
        unsigned key_word;
    } cases[] = {{0x400800, 0x2020}, {0xF80000, 0x7C00}};  // red below and above 128
    for (const auto& k : cases) {
        test_canvas c(8, 2, 0x555555);
        const auto img = image(ICO_15BIT, 3, 1, words({0x0004, k.key_word, 0x001F}));
        v_color(4, direct(k.key_rgb));
        v_locate(0, 0);
        v_paint(img.data());
        EXPECT_EQ(c.at(0, 0), 4u) << "transparent pixels are drawn as the value 4";
        EXPECT_EQ(c.at(1, 0), 0x555555u) << "pixels of the key colour are left out";
        EXPECT_EQ(c.at(2, 0), 0x0000F8u);
    }
    // Without the key, 4 is transparent.
    test_canvas c(8, 2, 0x555555);
    const auto img = image(ICO_15BIT, 2, 1, words({0x0004, 0x001F}));
    v_color(0, 255);
    v_paint(img.data());
    EXPECT_EQ(c.at(0, 0), 0x555555u);
}

TEST(Paint, OpacityNumbersAndBadImages)
{
    test_canvas c(8, 4, 0x000000);
    TRASPARENT = 128;
    const auto img = image(ICO_15BIT, 1, 1, words({0x7FFF}));
    v_paint(img.data());
    EXPECT_EQ(c.at(0, 0), 0x7C7C7Cu);
    TRASPARENT = 255;

    cache_reset r;
    EXPECT_EQ(v_paint(nullptr), static_cast<int>(0x7FFF000));
    ram_p = 5000;
    EXPECT_EQ(v_paint(nullptr), static_cast<int>(0x7FFF000 - 5000));
    EXPECT_EQ(v_paint(reinterpret_cast<const void*>(200)), 1);
    EXPECT_EQ(gray_level, 200);

    const auto unknown = image(7, 2, 2, {1, 2, 3, 4});
    EXPECT_EQ(v_paint(unknown.data()), 1);
    const auto empty = image(ICO_15BIT, 0, 5, words({0x7FFF, 0x7FFF}));
    EXPECT_EQ(v_paint(empty.data()), 1);
    // Data shorter than the picture: what is there is drawn; a run prefix at the end is ignored.
    const auto shorter = image(ICO_15BIT, 4, 4, words({0x7FFF, 0x8005}));
    EXPECT_EQ(v_paint(shorter.data()), 1);
    EXPECT_EQ(c.at(0, 0), 0xF8F8F8u);
    EXPECT_EQ(c.at(1, 0), 0u);
    EXPECT_TRUE(c.guards_intact());
}

// ---- the cache -------------------------------------------------------------------------------

TEST(Cache, PaintRamStoresEveryPixel)
{
    test_canvas c(4, 4);
    cache_reset r;
    const auto img = image(ICO_15BIT, 3, 2, words({0x0004, 0x8003, 0x7C00, 0x0020}));
    v_paint_ram(10000, img.data());
    const uint32_t want[] = {4, 0xF80000, 0xF80000, 0xF80000, 0xF80000, 32};
    for (int i = 0; i < 6; i++) EXPECT_EQ(FRAMECACHE[10000 + i], want[i]) << i;
    EXPECT_EQ(FRAMECACHE[10006], 0u);
}

TEST(Cache, FirstCallDecodesLaterCallsShowFrames)
{
    test_canvas c(80, 30);
    cache_reset r;
    auto img = strip(20, 20, {224, 28, 3});  // red, green, blue frames
    unsigned long slot = 0;
    v_copy_bitmap(img.data(), 0, &slot, 5, 5, 20, 20, 0, 3);
    EXPECT_TRUE(c.touched().empty()) << "a decoding call draws nothing";
    EXPECT_EQ(slot, 4096u);
    EXPECT_EQ(ram_p, 4096u + 20 * 20 * 3);
    EXPECT_EQ(vid_self().color0, 4);
    EXPECT_EQ(vid_self().color1, PAL(227));

    // Change the array: later calls copy from the cache and do not decode it again.
    img[15] = 0x00;  // frame 2's colour in the first row
    v_copy_bitmap(img.data(), 0, &slot, 5, 5, 20, 20, 2, 3);
    EXPECT_EQ(c.at(5, 5), 0x0000FCu) << "frame 2 comes from column 40 of the strip";
    EXPECT_EQ(c.at(24, 24), 0x0000FCu);
    EXPECT_EQ(c.at(25, 5), 0u);
    EXPECT_EQ(ram_p, 4096u + 20 * 20 * 3);
    v_copy_bitmap(img.data(), 0, &slot, 40, 5, 20, 20, 1, 3);
    EXPECT_EQ(c.at(45, 10), 0x00FC00u);
    EXPECT_EQ(vid_self().color1, 4);
    v_copy_bitmap(img.data(), 0, &slot, 60, 5, 20, 20, -1, 3);  // negative frame: nothing
    EXPECT_EQ(c.at(65, 10), 0u);
}

TEST(Cache, ModesAndFileImages)
{
    test_canvas c(40, 20);
    cache_reset r;
    const auto a = strip(4, 4, {224});
    const auto b = strip(4, 4, {28});
    unsigned long sa = 0, sb = 0;
    v_copy_bitmap(a.data(), 2, &sa, 0, 0, 4, 4, 0, 1);  // mode 2 keeps ram_p
    EXPECT_EQ(sa, 4096u);
    EXPECT_EQ(ram_p, 4096u);
    v_copy_bitmap(b.data(), 0, &sb, 0, 0, 4, 4, 0, 1);  // and the next image reuses the space
    EXPECT_EQ(sb, 4096u);
    v_copy_bitmap(a.data(), 2, &sa, 0, 0, 4, 4, 0, 1);
    EXPECT_EQ(c.at(1, 1), 0x00FC00u);

    // Mode 1: the argument names a file in the application directory.
    char dir[] = "/tmp/canvas_images_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/picture.ico";
    {
        const auto blue = strip(5, 3, {3});
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(blue.data()), static_cast<std::streamsize>(blue.size()));
    }
    char saved[sizeof MyDir];
    std::memcpy(saved, MyDir, sizeof MyDir);
    std::snprintf(MyDir, sizeof MyDir, "%s", dir);
    unsigned long sf = 0;
    v_copy_bitmap("picture.ico", 1, &sf, 10, 10, 5, 3, 0, 1);
    EXPECT_NE(sf, 0u);
    v_copy_bitmap("picture.ico", 1, &sf, 10, 10, 5, 3, 0, 1);
    EXPECT_EQ(c.at(14, 12), 0x0000FCu);
    unsigned long missing = 0;
    v_copy_bitmap("absent.ico", 1, &missing, 20, 10, 5, 3, 0, 1);
    EXPECT_EQ(missing, 0u);
    // A file whose length field claims more than it holds is decoded only as far as it goes.
    {
        auto cut = strip(5, 3, {3});
        cut[8] = 0xFF;
        cut[9] = 0xFF;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    }
    unsigned long sc = 0;
    v_copy_bitmap("picture.ico", 1, &sc, 0, 0, 5, 3, 0, 1);
    EXPECT_NE(sc, 0u);
    std::memcpy(MyDir, saved, sizeof MyDir);
    unlink(path.c_str());
    rmdir(dir);
}

TEST(Cache, OverflowRestartsTheCache)
{
    test_canvas c(30, 30);
    cache_reset r;
    const auto img = strip(10, 10, {224});
    ram_p = 0x7FFF000 / 4 - 50;  // 100 words do not fit any more
    unsigned long slot = 0;
    v_copy_bitmap(img.data(), 0, &slot, 0, 0, 10, 10, 0, 1);
    EXPECT_EQ(images_volatiles, 1);
    EXPECT_EQ(slot, 4096u);
    EXPECT_EQ(ram_p, 4096u + 100);

    // Once volatile, a call with a negative frame forgets the slot, so the image is decoded again.
    unsigned long other = 0;
    const auto img2 = strip(10, 10, {28});
    v_copy_bitmap(img2.data(), 0, &other, 0, 0, 10, 10, 0, 1);  // overwrites nothing of slot yet
    v_copy_bitmap(img.data(), 0, &slot, 0, 0, 10, 10, -1, 1);
    EXPECT_EQ(slot, 4096u + 200);
    v_copy_bitmap(img.data(), 0, &slot, 0, 0, 10, 10, 0, 1);
    EXPECT_EQ(c.at(3, 3), 0xFC0000u);

    // Below the limit nothing restarts.
    cache_reset again;
    ram_p = 0x7FFF000 / 4 - 100;
    unsigned long fits = 0;
    v_copy_bitmap(img.data(), 0, &fits, 0, 0, 10, 10, 0, 1);
    EXPECT_EQ(images_volatiles, 0);
    EXPECT_EQ(fits, 0x7FFF000u / 4 - 100);
}

TEST(Cache, CopyKeyAndOpacity)
{
    test_canvas c(10, 4, 0x202020);
    cache_reset r;
    const uint32_t src[] = {4, 0xFF0000, 0x00FF00, 4};
    std::memcpy(FRAMECACHE + 20000, src, sizeof src);
    v_color(4, 4);
    v_copy_from_ram(20000, 4, 0, 0, 4, 1);
    EXPECT_EQ(c.at(0, 0), 0x202020u);
    EXPECT_EQ(c.at(1, 0), 0xFF0000u);
    v_color(0, 0);  // no key: 4 is copied as the value 4
    v_copy_from_ram(20000, 4, 0, 1, 4, 1);
    EXPECT_EQ(c.at(0, 1), 4u);
    TRASPARENT = 128;
    v_color(4, 4);
    v_copy_from_ram(20000, 4, 0, 2, 4, 1);
    EXPECT_EQ(c.at(2, 2), 0x0F8F0Fu);
    // Huge scaled copies visit only the canvas.
    v_scala(4095);
    v_copy_from_ram(20000, 4, -100000, -100000, 60000, 60000);
    // Offsets past the cache copy nothing.
    v_copy_from_ram(FRAMECACHE_WORDS - 2, 4, 0, 3, 4, 1);
    v_copy_from_ram(~0ul - 8, 4, 0, 3, 4, 1);
    EXPECT_TRUE(c.guards_intact());
}

// ---- scaled copies ---------------------------------------------------------------------------

TEST(Scaling, NearestDoublesEveryPixel)
{
    for (int s : {512, 511}) {
        test_canvas c(24, 24);
        cache_reset r;
        _interpolate_ = (s == 511);  // 511 is 512 that also turns interpolation off
        for (int i = 0; i < 100; i++) FRAMECACHE[30000 + i] = 0x010000u * (i + 1);
        v_color(4, 4);
        v_scala(s);
        v_copy_from_ram(30000, 10, 2, 2, 10, 10);
        EXPECT_EQ(vid_scala, 256);
        EXPECT_EQ(_interpolate_, 0);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++)
                ASSERT_EQ(c.at(2 + x, 2 + y), 0x010000u * ((y / 2) * 10 + x / 2 + 1)) << s << ": " << x << "," << y;
        EXPECT_EQ(c.at(22, 2), 0u);
        EXPECT_EQ(c.at(2, 22), 0u);
    }
    v_scala(0x1200);
    EXPECT_EQ(vid_scala, 0x200);
}

TEST(Scaling, NearestSkipsKeyPixelsAndHalves)
{
    test_canvas c(12, 12, 0x333333);
    cache_reset r;
    for (int i = 0; i < 16; i++) FRAMECACHE[40000 + i] = (i % 5 == 0) ? 4u : 0x0000FFu;
    v_color(4, 4);
    v_scala(128);
    v_copy_from_ram(40000, 4, 0, 0, 4, 4);
    // Destination (k, j) takes source (2k, 2j).
    EXPECT_EQ(c.at(0, 0), 0x333333u);  // source 0 is transparent
    EXPECT_EQ(c.at(1, 0), 0x0000FFu);
    EXPECT_EQ(c.at(1, 1), 0x333333u);  // source (2, 2) = 10, transparent
    EXPECT_EQ(c.at(2, 0), 0x333333u);
}

TEST(Scaling, BilinearUpscale)
{
    test_canvas c(8, 4, 0x000064);
    cache_reset r;
    FRAMECACHE[50000] = 0x000000;
    FRAMECACHE[50001] = 0x0000C8;  // 200
    _interpolate_ = 1;
    v_color(0, 0);
    v_scala(512);
    v_copy_from_ram(50000, 2, 0, 0, 2, 1);
    const uint32_t row[] = {0, 66, 132, 199};  // step 85: (fx · 200) >> 8
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(c.at(k, 0), row[k]) << k;
        EXPECT_EQ(c.at(k, 1), row[k]) << k;
    }
    EXPECT_EQ(c.at(4, 0), 100u);
    EXPECT_EQ(_interpolate_, 1);

    // A key pixel takes the destination's own pixel before sampling.
    FRAMECACHE[50000] = 4;
    v_color(4, 4);
    v_scala(512);
    v_copy_from_ram(50000, 2, 4, 2, 2, 1);
    EXPECT_EQ(c.at(4, 2), 100u);
    EXPECT_EQ(c.at(5, 2), 133u);  // (100·256 + 85·(200 − 100)) >> 8
}

TEST(Scaling, BilinearDownscaleAveragesSixWeights)
{
    test_canvas c(6, 6, 0x0000FF);
    cache_reset r;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) FRAMECACHE[60000 + y * 4 + x] = static_cast<uint32_t>(10 * x + 50 * y);
    _interpolate_ = 1;
    v_color(0, 0);
    v_scala(128);
    v_copy_from_ram(60000, 4, 1, 1, 4, 4);
    EXPECT_EQ(c.at(1, 1), 0xFFu) << "the first destination row is not drawn";
    EXPECT_EQ(c.at(2, 1), 0xFFu);
    // Step 768: row 1 samples source row 3 with row 2 above; column 0 clamps its left
    // neighbour to itself, column 1 samples 3 with 2 on the left.
    EXPECT_EQ(c.at(1, 2), (4u * 150 + 2 * 100) / 6);
    EXPECT_EQ(c.at(2, 2), (3u * 180 + 170 + 130 + 120) / 6);
    EXPECT_EQ(c.at(3, 2), 0xFFu);
}

// ---- clipping -------------------------------------------------------------------------------

// Images hanging off any edge draw exactly the pixels of the same call on a larger canvas.
TEST(Clipping, ImagesAtEveryEdge)
{
    constexpr int W = 30, H = 24, M = 80;
    const auto pic = strip(20, 14, {224, 3});  // 40 × 14
    std::vector<unsigned char> noisy;          // a 15-bit image with transparency and runs
    {
        std::vector<unsigned> ws;
        for (int i = 0; i < 25 * 9; i++) ws.push_back(i % 7 == 0 ? 4u : static_cast<unsigned>((i * 37) & 0x7FFF));
        std::vector<unsigned char> d;
        for (unsigned w : ws)
            d.push_back(static_cast<unsigned char>(w)), d.push_back(static_cast<unsigned char>(w >> 8));
        noisy = image(ICO_15BIT, 25, 9, d);
    }
    const struct {
        const char* what;
        std::function<void(int)> draw;
    } cases[] = {
        {"paint top left",
         [&](int o) {
             v_locate(o - 12, o - 5);
             v_paint(noisy.data());
         }},
        {"paint bottom right",
         [&](int o) {
             v_locate(o + 20, o + 18);
             v_paint(pic.data());
         }},
        {"paint left edge",
         [&](int o) {
             v_locate(o - 39, o + 3);
             v_paint(pic.data());
         }},
        {"copy",
         [&](int o) {
             unsigned long s = 0;
             v_copy_bitmap(noisy.data(), 0, &s, 0, 0, 25, 9, 0, 1);
             v_copy_bitmap(noisy.data(), 0, &s, o - 10, o + 19, 25, 9, 0, 1);
             v_copy_bitmap(noisy.data(), 0, &s, o + 12, o - 4, 25, 9, 0, 1);
         }},
        {"nearest",
         [&](int o) {
             unsigned long s = 0;
             v_copy_bitmap(noisy.data(), 0, &s, 0, 0, 25, 9, 0, 1);
             v_scala(700);
             v_copy_bitmap(noisy.data(), 0, &s, o - 8, o - 6, 25, 9, 0, 1);
         }},
        {"bilinear",
         [&](int o) {
             unsigned long s = 0;
             v_copy_bitmap(noisy.data(), 0, &s, 0, 0, 25, 9, 0, 1);
             _interpolate_ = 1;
             v_scala(400);
             v_copy_bitmap(noisy.data(), 0, &s, o + 10, o + 8, 25, 9, 0, 1);
             v_scala(100);
             v_copy_bitmap(noisy.data(), 0, &s, o - 4, o - 2, 25, 9, 0, 1);
         }},
    };
    for (const auto& k : cases) {
        test_canvas big(W + 2 * M, H + 2 * M);
        cache_reset r1;
        k.draw(M);
        test_canvas small(W, H);
        cache_reset r2;
        k.draw(0);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                ASSERT_EQ(small.at(x, y), big.at(x + M, y + M)) << k.what << " at " << x << "," << y;
        EXPECT_TRUE(small.guards_intact()) << k.what;
    }
}

TEST(Clipping, BuiltinImagesAnywhere)
{
    test_canvas c(64, 48);
    cache_reset r;
    for (int k = 0; k < builtin_image_count; k++) {
        const builtin_image& im = builtin_images[k];
        for (auto [x, y] : {std::pair{-im.width + 3, -im.height + 2}, {60, 45}, {-1000, 20}, {10, 1000}}) {
            v_locate(x, y);
            v_paint(im.data);
        }
    }
    EXPECT_TRUE(c.guards_intact());
}

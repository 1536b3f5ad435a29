// The run-length formats: the encoder is the decoder's inverse, for random pictures and for
// every built-in image; the built-in images have their listed sizes; the Smith chart grid sits
// where the chart code expects it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/image_codec.h"
#include "graphics/images.h"

namespace {

std::vector<uint32_t> decode(const unsigned char* img)
{
    std::vector<uint32_t> out;
    ico_decode(img, [&](uint32_t p, int count) {
        out.insert(out.end(), static_cast<std::size_t>(count), p);
        return true;
    });
    return out;
}

// Representable values of an encoding, including the special ones it can hold.
std::vector<uint32_t> palette_of(int encoding, std::mt19937& rng, int n)
{
    std::vector<uint32_t> v;
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFF);
    for (int i = 0; i < n; i++) v.push_back(ico_representable(encoding, any(rng)));
    if (encoding != ICO_4BIT) {
        v.push_back(COLOR_TRANSPARENT);
        v.push_back(COLOR_INVERSE);
    }
    return v;
}

}  // namespace

TEST(ImageCodec, RandomPicturesRoundTrip)
{
    std::mt19937 rng(11);
    for (int encoding : {ICO_15BIT, ICO_8BIT, ICO_4BIT}) {
        for (int trial = 0; trial < 40; trial++) {
            const int w = 1 + static_cast<int>(rng() % 70), h = 1 + static_cast<int>(rng() % 30);
            const auto colours = palette_of(encoding, rng, 1 + static_cast<int>(rng() % 6));
            std::vector<uint32_t> px(static_cast<std::size_t>(w) * h);
            // Runs of every length, some crossing rows and the format's longest run.
            std::size_t i = 0;
            while (i < px.size()) {
                const uint32_t c = colours[rng() % colours.size()];
                std::size_t run = 1 + rng() % (trial % 3 == 0 ? 40 : 4);
                for (; run > 0 && i < px.size(); run--) px[i++] = c;
            }
            std::vector<unsigned char> bytes;
            ASSERT_TRUE(ico_encode(encoding, w, h, px.data(), bytes)) << encoding;
            EXPECT_EQ(decode(bytes.data()), px) << "encoding " << encoding << " " << w << "x" << h;
            // And the encoding of the decoded picture is the same bytes.
            std::vector<unsigned char> again;
            ASSERT_TRUE(ico_encode(encoding, w, h, decode(bytes.data()).data(), again));
            EXPECT_EQ(again, bytes);
        }
    }
}

TEST(ImageCodec, LongestRunsOfEachFormat)
{
    const struct {
        int encoding;
        std::size_t run;
    } cases[] = {{ICO_15BIT, 0x4000}, {ICO_15BIT, 0x4001}, {ICO_8BIT, 32},
                 {ICO_8BIT, 33},      {ICO_4BIT, 16},      {ICO_4BIT, 17}};
    for (const auto& k : cases) {
        const uint32_t c = ico_representable(k.encoding, 0x00FC00);
        std::vector<uint32_t> px(k.run, c);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(ico_encode(k.encoding, static_cast<int>(k.run), 1, px.data(), bytes));
        EXPECT_EQ(decode(bytes.data()), px) << k.encoding << " run " << k.run;
    }
}

TEST(ImageCodec, EncoderRefusesWhatTheFormatCannotHold)
{
    std::vector<unsigned char> bytes;
    const uint32_t odd15 = 0x010203;  // low bits set: not a 15-bit colour
    EXPECT_FALSE(ico_encode(ICO_15BIT, 1, 1, &odd15, bytes));
    const uint32_t odd8 = 0x242400;  // palette 0x24: one of the run-prefix bytes
    EXPECT_FALSE(ico_encode(ICO_8BIT, 1, 1, &odd8, bytes));
    const uint32_t inv = COLOR_INVERSE;
    EXPECT_FALSE(ico_encode(ICO_4BIT, 1, 1, &inv, bytes));
    EXPECT_FALSE(ico_encode(99, 1, 1, &odd15, bytes));
    // Data beyond the 16-bit length field.
    std::vector<uint32_t> busy(200 * 200);
    for (std::size_t i = 0; i < busy.size(); i++) busy[i] = (i & 1) ? 0xF8F8F8u : 0x080808u;
    EXPECT_FALSE(ico_encode(ICO_15BIT, 200, 200, busy.data(), bytes));
    // Ordinary colours never come out as the special values ((0, 0, 33) would be word 4).
    for (int encoding : {ICO_15BIT, ICO_8BIT, ICO_4BIT})
        for (uint32_t p : {0x000021u, 0x000023u, 0x000801u, 0x002000u, 0x000000u}) {
            const uint32_t r = ico_representable(encoding, p);
            EXPECT_NE(r, static_cast<uint32_t>(COLOR_TRANSPARENT)) << encoding << " " << p;
            EXPECT_NE(r, static_cast<uint32_t>(COLOR_INVERSE)) << encoding << " " << p;
        }
}

TEST(ImageCodec, DecoderStopsAtTheLengthField)
{
    // Two colour words, but the length says one.
    const unsigned char img[] = {0, 0, 32, 0, 2, 0, 1, 0, 2, 0, 0xFF, 0x7F, 0x1F, 0x00};
    EXPECT_EQ(decode(img), std::vector<uint32_t>{0xF8F8F8});
    // A run prefix as the last word has no colour: nothing more.
    const unsigned char cut[] = {0, 0, 32, 0, 9, 0, 1, 0, 4, 0, 0x1F, 0x00, 0x08, 0x80};
    EXPECT_EQ(decode(cut), std::vector<uint32_t>{0x0000F8});
    const unsigned char cut8[] = {0, 0, 255, 0, 9, 0, 1, 0, 2, 0, 0x03, 0x30};
    EXPECT_EQ(decode(cut8), std::vector<uint32_t>{0x0000FC});
    // A whole header's worth of bytes that does not start like a built-in image.
    const unsigned char file[10] = {'a', 'b'};
    ico_info info;
    EXPECT_FALSE(ico_read_info(file, info));
}

TEST(BuiltinImages, ListedSizesAndExactRoundTrip)
{
    ASSERT_EQ(builtin_image_count, 25);
    for (int k = 0; k < builtin_image_count; k++) {
        const builtin_image& im = builtin_images[k];
        SCOPED_TRACE(im.name);
        ico_info info;
        ASSERT_TRUE(ico_read_info(im.data, info));
        EXPECT_EQ(info.encoding, im.encoding);
        EXPECT_EQ(info.width, im.width);
        EXPECT_EQ(info.height, im.height);
        EXPECT_EQ(im.data[3], 0);
        EXPECT_EQ(info.length + ICO_HEADER, im.size);
        EXPECT_EQ(im.width % im.frames, 0);
        const auto px = decode(im.data);
        ASSERT_EQ(px.size(), static_cast<std::size_t>(im.width) * im.height) << "exactly one picture, no more, no less";
        std::vector<unsigned char> again;
        ASSERT_TRUE(ico_encode(im.encoding, im.width, im.height, px.data(), again));
        ASSERT_EQ(again.size(), im.size);
        EXPECT_EQ(std::memcmp(again.data(), im.data, im.size), 0);
    }
    const struct {
        const builtin_image* im;
        int enc, w, h, frames;
    } listed[] = {
        {&builtin_images[0], 32, 400, 400, 1},
        {&builtin_images[2], 32, 360, 120, 3},
    };
    for (const auto& l : listed) {
        EXPECT_EQ(l.im->encoding, l.enc);
        EXPECT_EQ(l.im->width, l.w);
        EXPECT_EQ(l.im->height, l.h);
        EXPECT_EQ(l.im->frames, l.frames);
    }
    EXPECT_STREQ(builtin_images[0].name, "SMITHBLACK400_ICO");
    EXPECT_EQ(builtin_images[0].data, SMITHBLACK400_ICO);
    EXPECT_EQ(builtin_images[0].slot, &SMITHBLACK400_ICO_ram);
}

TEST(BuiltinImages, SmithChartUnitCircleWhereTheChartExpectsIt)
{
    const auto px = decode(SMITHBLACK400_ICO);
    auto lum = [&](int x, int y) {
        const uint32_t p = px[static_cast<std::size_t>(y) * 400 + x];
        return static_cast<int>(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255));
    };
    // The brightest pixel along each ray from the centre (198, 197) lies on the rim, 191 out.
    for (double a = 0.1; a < 2 * M_PI; a += 0.5) {
        int best = -1, best_r = 0;
        for (int r = 180; r <= 196; r++) {  // 197 would leave the picture at the top
            const int x = static_cast<int>(std::floor(198.5 + r * std::cos(a)));
            const int y = static_cast<int>(std::floor(197.5 - r * std::sin(a)));
            if (lum(x, y) > best) best = lum(x, y), best_r = r;
        }
        EXPECT_NEAR(best_r, 191, 1) << "angle " << a;
    }
    EXPECT_GT(lum(198, 197), 300) << "centre mark";
    EXPECT_EQ(lum(2, 2), 0) << "outside the chart it is black";
    EXPECT_EQ(lum(396, 396), 0);
}

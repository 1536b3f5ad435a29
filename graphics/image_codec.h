// image_codec.h — the run-length formats of the built-in images: decoder and encoder.
//
// Layout (little-endian): bytes 0-1 zero, byte 2 encoding, byte 3 zero, 4-5 width,
// 6-7 height, 8-9 length of the pixel data, then the pixel data, row after row; runs may
// cross row ends.
//   ICO_15BIT (32)  16-bit words: bit 15 set → run prefix, next colour repeated (w & 0x3FFF)+1;
//                   else a colour, 4 transparent, 32 inverse, else 0rrrrrgggggbbbbb.
//   ICO_8BIT (255)  bytes: 0x21..0x3F run prefix (count (b & 0x1F)+1), else a palette index.
//   ICO_4BIT (16)   one byte per run: low nibble colour (ICO_4BIT_COLOURS), high nibble+1 count.
//
//   ico_info info;
//   if (ico_read_info(img, info))
//       ico_decode(img, [&](uint32_t pixel, int count) { ...; return true; });  // false stops
//
//   std::vector<unsigned char> bytes;   // build-time tools and tests only
//   ico_encode(ICO_15BIT, w, h, pixels, bytes);   // pixels must be representable:
//   pixels[i] = ico_representable(ICO_15BIT, p);  // nearest value the encoding can hold
// The decoder never reads past the length field, and the encoder's output decodes to its input.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/palette.h"
#include "runtime/byte_order.h"

constexpr int ICO_HEADER = 10;
constexpr int ICO_15BIT = 32;
constexpr int ICO_8BIT = 255;
constexpr int ICO_4BIT = 16;
constexpr int ICO_MAX_DATA = 0xFFFF;  // the length field is 16 bits

// Palette indexes of the 16 colours of the 4-bit encoding, in nibble order.
constexpr int ICO_4BIT_COLOURS[16] = {0, 2, 128, 130, 16, 18, 144, 218, 73, 3, 224, 227, 28, 31, 252, 255};

struct ico_info {
    int encoding;
    int width, height;
    unsigned length;  // bytes of pixel data
};

// The header's 16-bit fields (kept for the fuzz target, which reads them too).
inline unsigned ico_u16(const unsigned char* p)
{
    return get_le16(p);
}

// True when img starts with a built-in image header (two zero bytes).
inline bool ico_is_builtin(const unsigned char* img)
{
    return img != nullptr && img[0] == 0 && img[1] == 0;
}

// Reads the header; false when it is not a built-in image header.
inline bool ico_read_info(const unsigned char* img, ico_info& info)
{
    if (!ico_is_builtin(img)) return false;
    info.encoding = img[2];
    info.width = static_cast<int>(get_le16(img + 4));
    info.height = static_cast<int>(get_le16(img + 6));
    info.length = get_le16(img + 8);
    return true;
}

// Pixel value of a 15-bit colour word (4 and 32 stay special).
inline uint32_t ico_word_pixel(unsigned w)
{
    if (w == static_cast<unsigned>(COLOR_TRANSPARENT) || w == static_cast<unsigned>(COLOR_INVERSE)) return w;
    uint32_t p = (((w >> 10) & 31) << 19) | (((w >> 5) & 31) << 11) | ((w & 31) << 3);
    return p == static_cast<uint32_t>(COLOR_INVERSE) ? COLOR_INVERSE + 1 : p;
}

// Calls sink(pixel, count) for every run of the pixel data until it returns false or the data
// end. An unknown encoding yields nothing. Returns false for an unknown encoding.
template <class Sink>
bool ico_decode(const unsigned char* img, Sink&& sink)
{
    ico_info info;
    if (!ico_read_info(img, info)) return false;
    const unsigned char* d = img + ICO_HEADER;
    const unsigned n = info.length;
    unsigned i = 0;
    switch (info.encoding) {
        case ICO_15BIT:
            while (i + 2 <= n) {
                unsigned w = get_le16(d + i);
                i += 2;
                int count = 1;
                if (w & 0x8000) {
                    if (i + 2 > n) break;
                    count = static_cast<int>(w & 0x3FFF) + 1;
                    w = get_le16(d + i);  // the next word is the colour, whatever its bit 15
                    i += 2;
                }
                if (!sink(ico_word_pixel(w), count)) break;
            }
            return true;
        case ICO_8BIT:
            while (i < n) {
                unsigned b = d[i++];
                int count = 1;
                if (b >= 0x21 && b <= 0x3F) {
                    if (i >= n) break;
                    count = static_cast<int>(b & 0x1F) + 1;
                    b = d[i++];  // the next byte is the colour, whatever its value
                }
                if (!sink(static_cast<uint32_t>(PAL(static_cast<int>(b))), count)) break;
            }
            return true;
        case ICO_4BIT:
            while (i < n) {
                unsigned b = d[i++];
                if (!sink(static_cast<uint32_t>(PAL(ICO_4BIT_COLOURS[b & 15])), static_cast<int>(b >> 4) + 1)) break;
            }
            return true;
        default:
            return false;
    }
}

// Nearest pixel value the encoding can hold (4 and 32 are kept as the special values).
uint32_t ico_representable(int encoding, uint32_t pixel);

// Encodes w × h representable pixel values; false when a pixel cannot be held, the encoding
// is unknown or the data would exceed ICO_MAX_DATA bytes. Runs are as long as the format
// allows; runs of one or two pixels are written without a prefix (8-bit, 15-bit).
bool ico_encode(int encoding, int w, int h, const uint32_t* pixels, std::vector<unsigned char>& out);

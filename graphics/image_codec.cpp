// Encoder side of the built-in image formats (the decoder is inline in image_codec.h).
#include "graphics/image_codec.h"

namespace {

// Turns pixel arrays into the run-length image data that ico_decode reads back. Callers first snap
// each pixel with ico_representable; ico_encode then writes the header, groups equal pixels into
// runs and finds each run's code with word_of, index_of or nibble_of, depending on the format. A
// colour without an exact code makes encoding fail instead of being shifted. In the 15-bit and
// 8-bit formats the codes 4 and 32 are markers, so ordinary colours must not land on them.
constexpr bool index_usable_8bit(int j)
{
    return !(j >= 0x21 && j <= 0x3F);
}

// Squared and weighted, for comparison only. The largest result is 9 × 255² = 585225, below the 1
// << 30 the searches start from.
int distance2(uint32_t a, uint32_t b)
{
    int dr = static_cast<int>((a >> 16) & 255) - static_cast<int>((b >> 16) & 255);
    int dg = static_cast<int>((a >> 8) & 255) - static_cast<int>((b >> 8) & 255);
    int db = static_cast<int>(a & 255) - static_cast<int>(b & 255);
    // Green weighs most for the eye, blue least.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

bool special(uint32_t p)
{
    return p == COLOR_TRANSPARENT || p == COLOR_INVERSE;
}

// Drops the low three bits of each channel: 0x123456 becomes 2, 6, 10, or word 0x08CA, which
// decodes to 0x103050. Bit 15 stays clear, so a bare colour is not taken for a run prefix.
unsigned word_of(uint32_t p)
{
    if (special(p)) return p;
    unsigned w = ((((p >> 16) & 255) >> 3) << 10) | ((((p >> 8) & 255) >> 3) << 5) | ((p & 255) >> 3);
    if (w == COLOR_TRANSPARENT) w = 3;  // (0, 0, 32) would read as transparent
    if (w == COLOR_INVERSE) w = 33;     // (0, 8, 0) would read as inverse
    return w;
}

// Palette index whose colour is p, or -1.
int index_of(uint32_t p)
{
    if (special(p)) return static_cast<int>(p);
    // Bytes 0x21 to 0x3F would read as prefixes when written bare, and 4 and 32 decode as markers,
    // so the palette colours at those indexes have no code.
    for (int j = 0; j < PALETTE_SIZE; j++)
        if (index_usable_8bit(j) && !special(static_cast<uint32_t>(j)) && static_cast<uint32_t>(palette_rgb(j)) == p)
            return j;
    return -1;
}

int nibble_of(uint32_t p)
{
    for (int k = 0; k < 16; k++)
        if (static_cast<uint32_t>(palette_rgb(ICO_4BIT_COLOURS[k])) == p) return k;
    return -1;
}

void put16(std::vector<unsigned char>& out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v & 255));
    out.push_back(static_cast<unsigned char>((v >> 8) & 255));
}

}  // namespace

uint32_t ico_representable(int encoding, uint32_t p)
{
    // ico_encode compares whole values, so it must be given this masked result; a pixel with its
    // top byte set is refused there.
    p &= 0xFFFFFF;
    switch (encoding) {
        case ICO_15BIT:
            return ico_word_pixel(word_of(p));
        case ICO_8BIT: {
            if (special(p)) return p;
            int best = 0, bestd = 1 << 30;
            for (int j = 0; j < PALETTE_SIZE; j++) {
                if (!index_usable_8bit(j) || special(static_cast<uint32_t>(j))) continue;
                int d = distance2(p, static_cast<uint32_t>(palette_rgb(j)));
                // Strict comparison: on a tie the lowest index wins.
                if (d < bestd) bestd = d, best = j;
            }
            return static_cast<uint32_t>(palette_rgb(best));
        }
        case ICO_4BIT: {
            int best = 0, bestd = 1 << 30;
            for (int k = 0; k < 16; k++) {
                int d = distance2(p, static_cast<uint32_t>(palette_rgb(ICO_4BIT_COLOURS[k])));
                if (d < bestd) bestd = d, best = k;
            }
            return static_cast<uint32_t>(palette_rgb(ICO_4BIT_COLOURS[best]));
        }
        default:
            return p;
    }
}

bool ico_encode(int encoding, int w, int h, const uint32_t* pixels, std::vector<unsigned char>& out)
{
    if (w < 0 || h < 0 || w > 0xFFFF || h > 0xFFFF) return false;
    if (encoding != ICO_15BIT && encoding != ICO_8BIT && encoding != ICO_4BIT) return false;
    // A failure after this point leaves a partial image in out, with its length field still zero.
    out.clear();
    put16(out, 0);
    out.push_back(static_cast<unsigned char>(encoding));
    out.push_back(0);
    put16(out, static_cast<unsigned>(w));
    put16(out, static_cast<unsigned>(h));
    put16(out, 0);  // length, filled in below
    const long n = static_cast<long>(w) * h;
    long i = 0;
    while (i < n) {
        uint32_t p = pixels[i];
        long run = 1;
        while (i + run < n && pixels[i + run] == p) run++;
        i += run;
        switch (encoding) {
            case ICO_15BIT: {
                unsigned wd = word_of(p);
                if (ico_word_pixel(wd) != p) return false;
                while (run > 0) {
                    long k = run > 0x4000 ? 0x4000 : run;
                    // A prefix and colour take two words, so they save space only from three
                    // pixels on. A run of 16385 becomes 0xBFFF, colour, then one bare colour.
                    if (k >= 3) {
                        put16(out, 0x8000 | static_cast<unsigned>(k - 1));
                        put16(out, wd);
                    } else {
                        for (long q = 0; q < k; q++) put16(out, wd);
                    }
                    run -= k;
                }
                break;
            }
            case ICO_8BIT: {
                int j = index_of(p);
                if (j < 0) return false;
                while (run > 0) {
                    long k = run > 32 ? 32 : run;
                    if (k >= 3) {
                        // The count uses five bits: a run of 70 splits into 32, 32 and 6, with
                        // prefixes 0x3F, 0x3F and 0x25.
                        out.push_back(static_cast<unsigned char>(0x20 + (k - 1)));
                        out.push_back(static_cast<unsigned char>(j));
                    } else {
                        for (long q = 0; q < k; q++) out.push_back(static_cast<unsigned char>(j));
                    }
                    run -= k;
                }
                break;
            }
            default: {
                int k4 = nibble_of(p);
                if (k4 < 0) return false;
                while (run > 0) {
                    long k = run > 16 ? 16 : run;
                    // With colour 2, a run of 20 gives 0xF2 (16 pixels) and 0x32 (4 pixels).
                    out.push_back(static_cast<unsigned char>(((k - 1) << 4) | k4));
                    run -= k;
                }
                break;
            }
        }
        // Checked after each run, so the length stored below fits its two bytes.
        if (out.size() - ICO_HEADER > static_cast<std::size_t>(ICO_MAX_DATA)) return false;
    }
    const std::size_t len = out.size() - ICO_HEADER;
    out[8] = static_cast<unsigned char>(len & 255);
    out[9] = static_cast<unsigned char>((len >> 8) & 255);
    return true;
}

// The palette and the two colour mappings.
#include "graphics/palette.h"

#include <array>

namespace {

constexpr std::array<int, PALETTE_SIZE> make_palette()
{
    std::array<int, PALETTE_SIZE> t{};
    for (int j = 0; j < PALETTE_SIZE; j++) t[j] = palette_rgb(j);
    t[COLOR_TRANSPARENT] = COLOR_TRANSPARENT;
    t[COLOR_INVERSE] = COLOR_INVERSE;
    return t;
}

// Filled at compile time so that colours map correctly even before crt_init runs.
std::array<int, PALETTE_SIZE> palette_table = make_palette();

}  // namespace

int* PAL8 = palette_table.data();

void palette_fill(int* table)
{
    for (int j = 0; j < PALETTE_SIZE; j++) table[j] = palette_rgb(j);
    table[COLOR_TRANSPARENT] = COLOR_TRANSPARENT;
    table[COLOR_INVERSE] = COLOR_INVERSE;
}

int PAL(int c)
{
    if (c == COLOR_TRANSPARENT || c == COLOR_INVERSE) return c;
    if (c >= 0 && c < PALETTE_SIZE) return PAL8[c];
    int p = c >> 8;  // arithmetic: a direct red of 128 or more leaves the top byte set
    if (p == COLOR_TRANSPARENT || p == COLOR_INVERSE) p++;
    return p;
}

int ToRGB(int c)
{
    if (c >= 0 && c < PALETTE_SIZE)
        return ((((c >> 5) & 7) << 5) << 16) | ((((c >> 2) & 7) << 5) << 8) | ((c & 3) << 6);
    return c >> 8;
}

// Record encoding, field by field in little-endian order.
#include "sim/sim_record.h"

#include <cmath>
#include <limits>

// Turns floating-point waves into the record's bytes. Each of the six wave parts is rounded and
// clamped to a 32-bit count, then written by shifting, so the layout does not depend on the
// machine's own byte order. The caller supplies room for all 32 bytes.
std::int32_t vnasim_counts(double v)
{
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    // Clamped before the cast, because converting an out-of-range double is undefined.
    if (r <= lo) return std::numeric_limits<std::int32_t>::min();
    if (r >= hi) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

void vnasim_put_u16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void vnasim_put_u32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void vnasim_encode_record(const vnasim_wave_record* r, std::uint8_t* out)
{
    const double fields[6] = {r->fwd.real(),       r->fwd.imag(),         r->reflected.real(),
                              r->reflected.imag(), r->transmitted.real(), r->transmitted.imag()};
    // Negative counts go out in two's complement: -2 becomes FE FF FF FF.
    for (int i = 0; i < 6; ++i) vnasim_put_u32(out + 4 * i, static_cast<std::uint32_t>(vnasim_counts(fields[i])));
    vnasim_put_u16(out + 24, r->point);
    out[26] = VNASIM_RECORD_MARKER0;
    out[27] = VNASIM_RECORD_MARKER1;
    vnasim_put_u32(out + 28, r->serial);
}

// sim_record.h — the analyzer's 32-byte FIFO measurement record.
//
//   offset  width  field
//        0      4  forward wave, real        signed 32-bit, little-endian, receiver counts
//        4      4  forward wave, imaginary
//        8      4  reflected wave (port 1), real
//       12      4  reflected wave, imaginary
//       16      4  transmitted wave (port 2), real
//       20      4  transmitted wave, imaginary
//       24      2  point number              unsigned 16-bit, little-endian
//       26      2  0xA5 0x5A                 marker, not part of the point number
//       28      4  running record count      unsigned 32-bit, little-endian
//
// Wave values are rounded to the nearest count and clamped to the signed 32-bit range.
//
//   vnasim_wave_record r = {fwd, refl, trans, point, serial};
//   uint8_t bytes[VNASIM_RECORD_SIZE];
//   vnasim_encode_record(&r, bytes);
#pragma once
#include <complex>
#include <cstdint>

constexpr int VNASIM_RECORD_SIZE = 32;
constexpr std::uint8_t VNASIM_RECORD_MARKER0 = 0xA5;
constexpr std::uint8_t VNASIM_RECORD_MARKER1 = 0x5A;

struct vnasim_wave_record {
    std::complex<double> fwd;
    std::complex<double> reflected;
    std::complex<double> transmitted;
    std::uint16_t point;
    std::uint32_t serial;
};

void vnasim_encode_record(const vnasim_wave_record* r, std::uint8_t* out);
// Nearest signed 32-bit count, clamped.
std::int32_t vnasim_counts(double v);
void vnasim_put_u16(std::uint8_t* p, std::uint16_t v);
void vnasim_put_u32(std::uint8_t* p, std::uint32_t v);

// byte_order.h - integer fields of byte buffers in a fixed byte order, whatever the host's.
//
//   const uint32_t magic = get_le32(header);      // bytes 43 41 4E 56 -> 0x564E4143
//   put_le64(frame + 2, start_hz);                // lowest byte first
//   const uint16_t glyphs = get_be16(table + 4);  // highest byte first
//
// Readers take at least as many bytes as the field is wide and never look further; signed
// readers give the two's-complement value of the same bits. Header only, no allocation.
#pragma once

#include <cstdint>

inline uint16_t get_le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t get_le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t get_le64(const unsigned char* p)
{
    return uint64_t(get_le32(p)) | uint64_t(get_le32(p + 4)) << 32;
}

inline int32_t get_le_s32(const unsigned char* p)
{
    return static_cast<int32_t>(get_le32(p));
}

inline void put_le16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void put_le32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void put_le64(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 8; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void put_le_s32(unsigned char* p, int32_t v)
{
    put_le32(p, static_cast<uint32_t>(v));
}

inline uint16_t get_be16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t get_be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline int16_t get_be_s16(const unsigned char* p)
{
    return static_cast<int16_t>(get_be16(p));
}

inline void put_be16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

inline void put_be32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * (3 - i)));
}

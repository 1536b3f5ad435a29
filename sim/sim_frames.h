// sim_frames.h — splits the byte stream from the host into the analyzer's frames.
//
//   0x0D                         identify              (1 byte)
//   0x20 addr v                  write 1-byte register (3 bytes)
//   0x21 addr v0 v1              write 2-byte register (4 bytes, little-endian)
//   0x23 addr v0 .. v7           write 8-byte register (10 bytes, little-endian)
//   0x18 addr n                  read n records from register addr (3 bytes; 0x30 is the FIFO)
//   any other byte               not a frame: reported as VNASIM_FRAME_UNKNOWN and skipped
//
//   vnasim_parser p = {};
//   vnasim_frame fr;
//   for each byte b: if (vnasim_parser_feed(&p, b, &fr)) handle(fr);
//
// Frames may arrive split over any number of reads; the parser keeps the partial frame.
#pragma once
#include <cstdint>

constexpr std::uint8_t VNASIM_OP_IDENTIFY = 0x0D;
constexpr std::uint8_t VNASIM_OP_WRITE1 = 0x20;
constexpr std::uint8_t VNASIM_OP_WRITE2 = 0x21;
constexpr std::uint8_t VNASIM_OP_WRITE8 = 0x23;
constexpr std::uint8_t VNASIM_OP_READ = 0x18;
constexpr std::uint8_t VNASIM_IDENTITY = 0x32;
constexpr int VNASIM_FRAME_MAX = 10;

enum vnasim_frame_kind {
    VNASIM_FRAME_IDENTIFY,
    VNASIM_FRAME_WRITE,    // addr, value, width (1, 2 or 8)
    VNASIM_FRAME_READ,     // addr, value = record count
    VNASIM_FRAME_UNKNOWN,  // bytes[0] is the byte skipped
};

struct vnasim_frame {
    vnasim_frame_kind kind;
    std::uint8_t addr;
    int width;
    std::uint64_t value;
    std::uint8_t bytes[VNASIM_FRAME_MAX];
    int length;
};

struct vnasim_parser {
    std::uint8_t bytes[VNASIM_FRAME_MAX];
    int have;
    int need;
};

// Takes one byte; 1 and *out filled when it completes a frame, 0 otherwise.
int vnasim_parser_feed(vnasim_parser* p, std::uint8_t byte, vnasim_frame* out);
// Length of the frame an opcode starts, 1 for a byte that starts none.
int vnasim_frame_length(std::uint8_t opcode);

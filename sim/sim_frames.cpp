// Frame splitting by opcode length; values are assembled lowest byte first.
#include "sim/sim_frames.h"

#include <cstring>

// Turns single bytes into frames: the first byte of a frame fixes its length through the opcode
// table, and the parser collects until that many are there, then decodes them and starts afresh.
// Because an unlisted byte has length 1, it comes out at once as an unknown frame and the stream
// moves on.
int vnasim_frame_length(std::uint8_t opcode)
{
    switch (opcode) {
        case VNASIM_OP_WRITE1:
            return 3;
        case VNASIM_OP_WRITE2:
            return 4;
        case VNASIM_OP_WRITE8:
            return 10;
        case VNASIM_OP_READ:
            return 3;
        default:
            return 1;
    }
}

int vnasim_parser_feed(vnasim_parser* p, std::uint8_t byte, vnasim_frame* out)
{
    if (p->have == 0) p->need = vnasim_frame_length(byte);
    p->bytes[p->have++] = byte;
    if (p->have < p->need) return 0;

    vnasim_frame fr{};
    std::memcpy(fr.bytes, p->bytes, static_cast<std::size_t>(p->have));
    fr.length = p->have;
    p->have = 0;
    const std::uint8_t op = fr.bytes[0];
    if (op == VNASIM_OP_IDENTIFY) {
        fr.kind = VNASIM_FRAME_IDENTIFY;
    } else if (op == VNASIM_OP_READ) {
        fr.kind = VNASIM_FRAME_READ;
        fr.addr = fr.bytes[1];
        fr.value = fr.bytes[2];
    } else if (op == VNASIM_OP_WRITE1 || op == VNASIM_OP_WRITE2 || op == VNASIM_OP_WRITE8) {
        fr.kind = VNASIM_FRAME_WRITE;
        fr.addr = fr.bytes[1];
        fr.width = fr.length - 2;
        // Runs from the highest byte down: 34 12 gives 0x12, then 0x1234.
        for (int i = fr.width - 1; i >= 0; --i) fr.value = (fr.value << 8) | fr.bytes[2 + i];
    } else {
        fr.kind = VNASIM_FRAME_UNKNOWN;
    }
    *out = fr;
    return 1;
}

// touch.h — the touch-panel calibration record and the window-to-canvas mapping.
//
// /etc/touch.conf holds one TOUCH record, 20 bytes little-endian, no header:
//   valid (int32), dx (int32), dy (int32), sx (float32), sy (float32)
// With valid != 0 a pointer at window (x, y) maps to
//   touch_x = (int)(float)(crtx/2 + ((x - dx) - crtx/2) * sx)     (likewise y with dy, sy)
// i.e. the scale acts about the canvas centre after the offset is removed.
//
//   read_touch_calibration();                 // into `touch`; neutral when the file is missing
//   long cx = touch_map_x(100);               // canvas x of window x 100
#pragma once

#include <cstddef>
#include <cstdint>

struct TOUCH {
    int32_t valid;   // non-zero: apply the calibration
    int32_t dx, dy;  // offsets in pixels
    float sx, sy;    // scales
};
static_assert(sizeof(TOUCH) == 20, "the calibration file is exactly one 20-byte record");

constexpr const char* TOUCH_CONF_DEFAULT = "/etc/touch.conf";
constexpr std::size_t TOUCH_CONF_PATH_SIZE = 256;

extern TOUCH touch;                                 // the calibration in use
extern char touch_conf_path[TOUCH_CONF_PATH_SIZE];  // "/etc/touch.conf"; tests point it elsewhere

// Reads the record from touch_conf_path into `touch`; a missing or short file gives the
// neutral calibration (valid 0, dx = dy = 0, sx = sy = 1). Returns 1 when a record was read.
int read_touch_calibration();
// Decodes a 20-byte little-endian record (independent of the host's byte order).
TOUCH touch_from_bytes(const unsigned char* bytes);

// Window coordinate → canvas coordinate, through `touch` and ScalaX/ScalaY.
long touch_map_x(int x);
long touch_map_y(int y);
// The same mapping for an explicit record and canvas size (pure; used by the two above).
long touch_map(int v, int32_t offset, float scale, int32_t valid, long canvas_size, float window_scale);

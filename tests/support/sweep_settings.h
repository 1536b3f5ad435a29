// sweep_settings.h - the instrument's global sweep settings back at their start values.
//
//   test::reset_sweep_settings();   // 1 MHz .. 1000 MHz in Hz, 1 .. 800 MHz edited, 401 points
//
// Every test that changes vna_f_start, vna_f_stop, vna_points, f_start, f_stop or slow starts
// from here, so cases do not see each other's grid.
#pragma once

#include "instrument/protocol.h"

namespace test {

inline void reset_sweep_settings()
{
    vna_f_start = 1000000;
    vna_f_stop = 1000000000;
    vna_points = 401;
    f_start = 1.0f;
    f_stop = 800.0f;
    slow = 0;
}

}  // namespace test

// touchstone.h - the last completed sweep as a Touchstone file.
//
//   FILE* f = fopen("dut.s2p", "w");
//   int ok = vna_export_touchstone(f, 2);   // 1 ok, 0 write error
//
// "# Hz S RI R 50", then one line per point: frequency in Hz from vna_frequency and the
// corrected values with 9 significant digits (floats read back exactly). One port writes
// S11; two ports write S11, S21, S12, S22 with S12 and S22 as 0, and say so in a comment
// line ("!") under the option line.
#pragma once

#include <cstdio>

int vna_export_touchstone(FILE* out, int ports);

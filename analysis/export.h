// export.h - the last sweep as text, for vna-cli.
//
//   FILE* f = fopen("sweep.csv", "w");
//   int ok = vna_export_csv(f);          // 1, or 0 when a write failed
//   fclose(f);
//
//   char line[160];
//   vna_rlc_report(line, sizeof line);    // "RLC C 47.3 pF at 12.5 MHz point 18"
//   puts(line);                           // or "RLC none"
//
// Both read the calibrated arrays of the last completed sweep and run the derivations
// (vna_derive_s11, vna_derive_s21) first, so the derived columns and the impedances used by
// the identification belong to that sweep. Each covers min(vna_points, 2001) points.
//
// vna_export_csv writes the header line
//   frequency_hz,s11_re,s11_im,s21_re,s21_im,s11_mag,s11_db,s11_phase_deg,swr,z_re,z_im,
//   s21_mag,s21_db,s21_phase_deg
// (one line) and one line per point: the frequency as integer Hz, every other number with
// 9 significant digits (%.9g) so that each float reads back exactly. Non-finite values (the
// impedance of an ideal open) appear as printf writes them ("nan", "-nan", "inf").
//
// vna_rlc_report runs do_rlc and formats
//   RLC <R|L|C> <rlc_val> <ohm|nH|pF> at <freq_best> MHz point <quale>
// with the numbers in %.6g, or "RLC none" when nothing was identified or no completed sweep
// is present (vna_data_valid 0). The text is cut to fit size (always terminated when size > 0).
#pragma once

#include <cstddef>
#include <cstdio>

int vna_export_csv(FILE* out);
void vna_rlc_report(char* buf, size_t size);

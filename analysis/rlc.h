// rlc.h - measurement analysis: derived quantities and R/L/C identification.
//
//   vna_derive_s11();                    // z_re/z_im of the last sweep (derived_quantities.h)
//   rlc_identify();                      // do_rlc + agreement test: rlc_ok, rlc_valold
//   const char* unit = rlc_display_scale(label_caption);   // sets rlc_valx
//   int decimals = rlc_display_decimals(rlc_valx);
//
// do_rlc reads the calibrated S11 (vna_s11_re/im), the impedances of the last S11 pass
// (vna_z_re/im) and vna_frequency over min(vna_points, 2001) points, decides whether a
// single component at the port is a resistor, an inductor or a capacitor, and reads its
// value at a point where its reactance is near 50 ohm. It writes rlc_val always (0 first),
// and rlc, quale and freq_best on the paths that get that far; it returns 1 when it
// identified a part. It does not look at vna_data_valid: the caller decides.
//
// The displayed result is accepted only when two consecutive identifications agree within
// 20 % (rlc_agree); the main page and vna-cli both use these functions.
#pragma once

#include <cstdint>

#include "analysis/derived_quantities.h"

// Kinds of component, also the glyph index of the component picture.
constexpr int8_t RLC_RESISTOR = 0;
constexpr int8_t RLC_INDUCTOR = 1;
constexpr int8_t RLC_CAPACITOR = 2;

extern int8_t rlc;        // kind of the last identified part
extern float rlc_val;     // ohm, nanohenry or picofarad
extern uint8_t rlc_ok;    // 1: identified and agreeing with the previous identification
extern float freq_best;   // frequency of the reading point, MHz
extern float rlc_valx;    // rlc_val scaled for display (rlc_display_scale)
extern float rlc_valold;  // rlc_val of the previous identification

int do_rlc();

// Agreement test after an identification: rlc_ok = result, cleared unless
// rlc_valold / rlc_val lies within 0.8 .. 1.2 (when result is 1 and rlc_val is not 0);
// then rlc_valold = rlc_val. Returns rlc_ok.
int rlc_agree(int result);
// do_rlc followed by rlc_agree; returns rlc_ok.
int rlc_identify();

// Display scaling of the value: sets rlc_valx from rlc and rlc_val and returns the unit
// caption ("ohm"/"Kohm", "nHe"/"uHe", "pF"/"nF "), the larger unit from 1000 on. For any
// other rlc, rlc_valx is left alone and caption is returned as it is.
const char* rlc_display_scale(const char* caption);
// Decimals of the value field: 2 below 10, 1 below 100, else 0.
int rlc_display_decimals(float valx);

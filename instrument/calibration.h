// calibration.h - five-standard calibration: OPEN/SHORT/LOAD error terms for S11,
// ISOLATION/THRU normalisation for S21.
//
//   vna_copy_standard(cal_open, 11);   // after a sweep of the OPEN standard
//   if (vna_compute_calibration()) ... // "Calibration active" or "Incomplete calibration"
//   vna_apply_calibration();           // raw arrays -> corrected arrays (end of every sweep)
#pragma once

#include <atomic>

#include "instrument/sweep.h"
#include "instrument/vna_complex.h"

// Raw standard sweeps and the three error terms, index = point number.
extern VNA_COMPLEX cal_open[VNA_MAX_POINTS];
extern VNA_COMPLEX cal_short[VNA_MAX_POINTS];
extern VNA_COMPLEX cal_load[VNA_MAX_POINTS];
extern VNA_COMPLEX cal_isol[VNA_MAX_POINTS];
extern VNA_COMPLEX cal_thru[VNA_MAX_POINTS];
extern VNA_COMPLEX cal_ed[VNA_MAX_POINTS];
extern VNA_COMPLEX cal_es[VNA_MAX_POINTS];
extern VNA_COMPLEX cal_er[VNA_MAX_POINTS];

// 1 once the standard has been measured or recalled.
extern std::atomic<int> have_open;
extern std::atomic<int> have_short;
extern std::atomic<int> have_load;
extern std::atomic<int> have_isol;
extern std::atomic<int> have_thru;
// 1 while the error terms are valid and applied to sweeps.
extern std::atomic<int> vna_cal_valid;

// Channel 11 copies the raw S11 of the last sweep, any other channel the raw S21.
void vna_copy_standard(VNA_COMPLEX* dst, int channel);
int vna_compute_calibration();
void vna_apply_calibration();
// Forgets the calibration: flags 0, all eight arrays zero.
void vna_clear_calibration();

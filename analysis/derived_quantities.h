// derived_quantities.h - what the operator reads off a sweep: |S11|, return loss, phase,
// standing-wave ratio, port impedance, |S21|, gain and a smoothed S21 phase.
//
//   if (vna_arrays_readable()) vna_derive_s11();  // before drawing the S11 traces and readouts
//   if (vna_arrays_readable()) vna_derive_s21();  // before drawing the S21 traces
//   float z = vna_z_re[quale];
//
// Both passes read the calibrated arrays of the instrument (vna_s11_re/im, vna_s21_re/im)
// and cover min(vna_points, VNA_MAX_POINTS) points, re-reading vna_points at every step; with
// 0 points they do nothing. Entries at and above that count keep what an earlier, longer
// sweep left. Nothing is checked or reported: non-finite inputs come out as IEEE values,
// and the impedance of an ideal open (S11 = 1 + j0) is non-finite by design; consumers
// reject it. All arithmetic is single precision, as the readouts have always shown it.
#pragma once

#include <cstdint>

#include "instrument/vna_quesmar.h"

// Reference impedance of the port, ohm.
constexpr float VNA_Z0 = 50.0f;
// Ceiling of the standing-wave ratio (also its value for |S11| >= 1).
constexpr float VNA_ROS_MAX = 1000.0f;
// dB shown for a magnitude of zero (or too small to take the logarithm of).
constexpr float VNA_DB_FLOOR = -120.0f;

extern float vna_s11_mag[VNA_MAX_POINTS];   // |S11|
extern float vna_s11_db[VNA_MAX_POINTS];    // 20 log10 |S11|, dB
extern float vna_s11_fase[VNA_MAX_POINTS];  // phase of S11, degrees, -180..180
extern float vna_s11_ros[VNA_MAX_POINTS];   // standing-wave ratio, 1..1000
extern float vna_z_re[VNA_MAX_POINTS];      // port impedance, real part, ohm
extern float vna_z_im[VNA_MAX_POINTS];      // port impedance, reactance, ohm
extern float vna_s21_mag[VNA_MAX_POINTS];   // |S21|
extern float vna_s21_db[VNA_MAX_POINTS];    // 20 log10 |S21|, dB
extern float vna_s21_fase[VNA_MAX_POINTS];  // phase of the 5-point average of S21, degrees

// Marker point index: the readouts show the arrays at this index. Set by touches on the
// traces, the Smith chart and the readout strip, and by the identification (do_rlc).
extern int32_t quale;
// Frequency of the marker point, MHz (vna_update_ffreq).
extern float ffreq;

// Number of points a pass may cover: vna_points, but never past the arrays.
inline int vna_point_count()
{
    const int n = vna_points;
    return n < VNA_MAX_POINTS ? n : VNA_MAX_POINTS;
}

// True while the GUI thread may read the measurement arrays without the device task rewriting
// them: a published sweep (vna_data_valid, acquire), or no link (states 0 and 3, from which
// the task sweeps only after a connect). vna_post_command unpublishes before a sweep starts,
// so the arrays read after a true answer on the posting thread are one whole sweep.
bool vna_arrays_readable();

void vna_derive_s11();
void vna_derive_s21();
// ffreq = vna_frequency[quale] / 1e6 (double division, stored as float); an index outside
// the arrays leaves ffreq as it is.
void vna_update_ffreq();

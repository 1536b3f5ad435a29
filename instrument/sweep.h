// sweep.h - one measurement sweep: FIFO records in, raw and corrected S11/S21 out.
//
//   if (vna_scan_raw()) { ... }   // device task only, in vna_state 1 or 2
//
// Readers on other threads wait for vna_data_valid (load acquire) before they read the
// corrected arrays; vna_acquired shows the progress of a running sweep.
#pragma once

#include <atomic>
#include <cstdint>

#include "instrument/vna_complex.h"

// Largest number of sweep points; every measurement and calibration array has this size.
constexpr int VNA_MAX_POINTS = 2001;
constexpr int VNA_MIN_POINTS = 2;
// Width of the valid range: n is valid exactly when n - VNA_MIN_POINTS, unsigned, is at most
// this (one comparison that also refuses counts below the minimum).
constexpr unsigned VNA_POINTS_SPAN = VNA_MAX_POINTS - VNA_MIN_POINTS;
constexpr bool vna_points_valid(unsigned n)
{
    return n - static_cast<unsigned>(VNA_MIN_POINTS) <= VNA_POINTS_SPAN;
}
// One FIFO record and the block the sweep fetches at a time.
constexpr int VNA_RECORD_SIZE = 32;
constexpr int VNA_RECORDS_PER_READ = 8;
constexpr long VNA_SCAN_TIMEOUT_MS = 30000;

// Measurement arrays, index = point number (only indices below vna_points mean anything).
extern uint64_t vna_frequency[VNA_MAX_POINTS];
extern float vna_s11_raw_re[VNA_MAX_POINTS];
extern float vna_s11_raw_im[VNA_MAX_POINTS];
extern float vna_s21_raw_re[VNA_MAX_POINTS];
extern float vna_s21_raw_im[VNA_MAX_POINTS];
extern float vna_s11_re[VNA_MAX_POINTS];
extern float vna_s11_im[VNA_MAX_POINTS];
extern float vna_s21_re[VNA_MAX_POINTS];
extern float vna_s21_im[VNA_MAX_POINTS];

// 1 while the corrected arrays hold a complete sweep (written with release).
extern std::atomic<int> vna_data_valid;
// Distinct points received so far in the current sweep.
extern std::atomic<int> vna_acquired;
// Duration of the last completed acquisition, ms.
extern std::atomic<long> MD777;

// One complete sweep; 1 on success, 0 with the reason in vna_status.
int vna_scan_raw();
// One decoded FIFO record: its point number and the raw ratios.
struct VNA_RECORD {
    int index;
    VNA_COMPLEX s11;
    VNA_COMPLEX s21;
};
// Decodes one 32-byte record (waves divided by the forward wave; {0, 0} without one).
VNA_RECORD vna_decode_record(const unsigned char* r);

// Stores one decoded block of records into the raw arrays and the frequency table for a
// sweep of the given grid: records whose point number is outside the grid are ignored, a
// repeated point overwrites the earlier values. seen[] marks the points stored so far;
// returns how many points this block saw for the first time.
int vna_store_records(const unsigned char* records, int count, uint64_t start, uint64_t stop, unsigned points,
                      unsigned char* seen);

// Host frequency of point i of a sweep from start to stop with the given number of points.
uint64_t vna_point_frequency(uint64_t start, uint64_t stop, unsigned points, unsigned i);

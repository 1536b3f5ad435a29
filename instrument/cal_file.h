// cal_file.h - the .cal file: a 32-byte header and the five raw standard sweeps.
//
//   snprintf(vna_cal_file, sizeof vna_cal_file, "%s", "vna.cal");
//   vna_save_calibration();               // device task; text in vna_status
//   vna_load_calibration(vna_cal_file);   // adopts nothing unless the whole file is good
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "instrument/vna_complex.h"

constexpr uint32_t VNA_CAL_MAGIC = 0x564E4143;  // "CANV" in file order
constexpr uint32_t VNA_CAL_VERSION = 2;
constexpr size_t VNA_CAL_HEADER_SIZE = 32;
constexpr size_t VNA_CAL_STANDARDS = 5;
constexpr size_t VNA_CAL_FILE_NAME_SIZE = 128;

struct CAL_HEADER {
    uint32_t magic;
    uint32_t version;
    uint64_t start;
    uint64_t stop;
    uint16_t points;
    uint16_t reserved;
};

// Size of a complete file of n points.
constexpr size_t vna_cal_file_size(size_t n)
{
    return VNA_CAL_HEADER_SIZE + VNA_CAL_STANDARDS * sizeof(VNA_COMPLEX) * n;
}

// Name used by the save and recall commands; written by the GUI before it posts them.
extern char vna_cal_file[VNA_CAL_FILE_NAME_SIZE];

int vna_save_calibration();
int vna_load_calibration(const char* name);
// One transfer of n complex entries; 1 when all n went through.
int write_complex(FILE* f, const VNA_COMPLEX* array, size_t n);
int read_complex(FILE* f, VNA_COMPLEX* array, size_t n);

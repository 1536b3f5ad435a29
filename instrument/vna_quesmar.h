// vna_quesmar.h - instrument control: everything a user of the analyzer needs.
//
//   #include "instrument/vna_quesmar.h"
//   start vna_task on its own thread, then
//   vna_post_command(VNA_CMD_CONNECT); ... vna_post_command(VNA_CMD_SCAN);
//   if (vna_data_valid.load(std::memory_order_acquire)) read vna_s11_re[...], vna_frequency[...]
//
// device_task.h  mailbox, states, status text, the task
// protocol.h     register protocol, sweep settings, MHz-to-Hz conversion
// sweep.h        measurement arrays, vna_scan_raw, record decoding
// calibration.h  standards, error terms, flags
// cal_file.h     .cal save and recall
// vna_complex.h  VNA_COMPLEX and cx_* operations
#pragma once

#include "instrument/cal_file.h"
#include "instrument/calibration.h"
#include "instrument/device_task.h"
#include "instrument/protocol.h"
#include "instrument/sweep.h"
#include "instrument/vna_complex.h"

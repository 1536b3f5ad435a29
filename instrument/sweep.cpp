// One sweep: program the analyzer, pull FIFO records eight at a time until every point has
// been seen, decode each into raw S11/S21, then correct and publish the whole sweep. The
// analyzer never sends unasked, so any byte beyond the answers asked for means the stream went
// out of step; such a sweep publishes nothing.
#include "instrument/sweep.h"

#include <cstring>

#include "instrument/calibration.h"
#include "instrument/device_task.h"
#include "instrument/protocol.h"
#include "runtime/timers.h"

uint64_t vna_frequency[VNA_MAX_POINTS];
float vna_s11_raw_re[VNA_MAX_POINTS];
float vna_s11_raw_im[VNA_MAX_POINTS];
float vna_s21_raw_re[VNA_MAX_POINTS];
float vna_s21_raw_im[VNA_MAX_POINTS];
float vna_s11_re[VNA_MAX_POINTS];
float vna_s11_im[VNA_MAX_POINTS];
float vna_s21_re[VNA_MAX_POINTS];
float vna_s21_im[VNA_MAX_POINTS];

std::atomic<int> vna_data_valid{0};
std::atomic<int> vna_acquired{0};
std::atomic<long> MD777{0};

static_assert(sizeof(std::atomic<int>) == sizeof(int));
static_assert(sizeof(std::atomic<long>) == sizeof(long));

// Record field offsets.
namespace {
constexpr int REC_FWD_RE = 0;
constexpr int REC_FWD_IM = 4;
constexpr int REC_S11_RE = 8;
constexpr int REC_S11_IM = 12;
constexpr int REC_S21_RE = 16;
constexpr int REC_S21_IM = 20;
constexpr int REC_INDEX = 24;

uint32_t now_ms()
{
    return static_cast<uint32_t>(_time(nullptr));
}
}  // namespace

uint64_t vna_point_frequency(uint64_t start, uint64_t stop, unsigned points, unsigned i)
{
    // The product in 128 bits: spans beyond 2^64 / 2000 Hz would otherwise wrap.
    const unsigned intervals = points > 1 ? points - 1 : 1;
    const unsigned __int128 offset = static_cast<unsigned __int128>(i) * (stop - start) / intervals;
    return start + static_cast<uint64_t>(offset);
}

VNA_RECORD vna_decode_record(const unsigned char* r)
{
    const auto wave = [r](int re, int im) {
        return cx(static_cast<float>(get_s32(r + re)), static_cast<float>(get_s32(r + im)));
    };
    const VNA_COMPLEX ref = wave(REC_FWD_RE, REC_FWD_IM);
    const VNA_COMPLEX a = wave(REC_S11_RE, REC_S11_IM);
    const VNA_COMPLEX b = wave(REC_S21_RE, REC_S21_IM);
    return VNA_RECORD{get_u16(r + REC_INDEX), cx_div(a, ref), cx_div(b, ref)};
}

int vna_store_records(const unsigned char* records, int count, uint64_t start, uint64_t stop, unsigned points,
                      unsigned char* seen)
{
    int fresh = 0;
    for (int k = 0; k < count; k++) {
        const VNA_RECORD rec = vna_decode_record(records + k * VNA_RECORD_SIZE);
        const unsigned i = static_cast<unsigned>(rec.index);
        if (i >= points || i >= static_cast<unsigned>(VNA_MAX_POINTS)) continue;
        vna_s11_raw_re[i] = rec.s11.re;
        vna_s11_raw_im[i] = rec.s11.im;
        vna_s21_raw_re[i] = rec.s21.re;
        vna_s21_raw_im[i] = rec.s21.im;
        vna_frequency[i] = vna_point_frequency(start, stop, points, i);
        if (!seen[i]) {
            seen[i] = 1;
            fresh++;
        }
    }
    return fresh;
}

namespace {

// A FIFO answer that did not arrive in time, or one longer than asked for (every record after
// it would be read shifted): the sweep stops before anything is published, and the rest of
// the stream (a late answer, the surplus) is dropped so the next exchange starts in step.
int fifo_failure()
{
    vna_drain_rx(VNA_DRAIN_QUIET_MS, VNA_DRAIN_LIMIT_MS);
    vna_set_status("FIFO read error");
    return 0;
}

}  // namespace

int vna_scan_raw()
{
    const int state = vna_state;
    if (state != VNA_STATE_CONNECTED && state != VNA_STATE_BUSY) {
        vna_set_status("VNA not connected");
        return 0;
    }
    if (!vna_validate_sweep()) return 0;

    unsigned char seen[VNA_MAX_POINTS];
    std::memset(seen, 0, sizeof seen);
    vna_abort = 0;
    vna_acquired = 0;
    vna_data_valid.store(0, std::memory_order_release);
    int count = 0;

    // Whatever is still waiting belongs to no request of this sweep.
    vna_flush_rx();
    if (!vna_set_sweep()) {
        vna_set_status("Sweep setup error");
        return 0;
    }
    const uint32_t start_ms = now_ms();
    unsigned char buffer[VNA_RECORDS_PER_READ * VNA_RECORD_SIZE];
    bool first = true;

    while (count < vna_points.load()) {
        if (vna_abort) {
            vna_set_status("Scan aborted");
            return 0;
        }
        if (now_ms() - start_ms > static_cast<uint32_t>(VNA_SCAN_TIMEOUT_MS)) {
            vna_set_status("Scan timeout");
            return 0;
        }
        // Every answer so far was taken whole, so nothing may be waiting now; before the first
        // request a late byte of an earlier exchange is dropped instead.
        if (vna_rx_waiting()) {
            if (!first) return fifo_failure();
            vna_flush_rx();
        }
        first = false;
        if (!vna_read_fifo(VNA_RECORDS_PER_READ, buffer)) return fifo_failure();
        // The GUI may edit the settings during a sweep; they apply from this block on.
        count += vna_store_records(buffer, VNA_RECORDS_PER_READ, vna_f_start, vna_f_stop, vna_points, seen);
        vna_acquired = count;
    }
    MD777 = static_cast<long>(now_ms() - start_ms);
    // Bytes beyond the last answer: the stream was out of step somewhere in this sweep.
    if (vna_wait_rx(VNA_SETTLE_MS)) return fifo_failure();
    vna_apply_calibration();
    vna_data_valid.store(1, std::memory_order_release);
    return 1;
}

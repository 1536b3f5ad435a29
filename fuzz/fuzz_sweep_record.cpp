// FIFO records as the analyzer sends them: decoding, storing them with the sweep's own
// function, correcting them and deriving the readouts and the R/L/C identification from
// whatever arrived. The stored arrays are checked against the last record of each point.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/derived_quantities.h"
#include "analysis/rlc.h"
#include "fuzz/fuzz_support.h"
#include "instrument/calibration.h"
#include "instrument/protocol.h"
#include "instrument/sweep.h"
#include "runtime/byte_order.h"

namespace {

int32_t s32(const uint8_t* p)
{
    return get_le_s32(p);
}

bool same_bits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Independent reference of one record's decoding.
void check_record(const uint8_t* r, const VNA_RECORD& rec)
{
    FUZZ_CHECK(rec.index == get_le16(r + 24));
    const double fr = static_cast<float>(s32(r)), fi = static_cast<float>(s32(r + 4));
    const double den = fr * fr + fi * fi;
    if (den < VNA_CX_TINY) {
        FUZZ_CHECK(rec.s11.re == 0.0f && rec.s11.im == 0.0f && rec.s21.re == 0.0f && rec.s21.im == 0.0f);
        return;
    }
    // Ratios of 32-bit integers by a reference of at least 1: always finite.
    FUZZ_CHECK(std::isfinite(rec.s11.re) && std::isfinite(rec.s11.im));
    FUZZ_CHECK(std::isfinite(rec.s21.re) && std::isfinite(rec.s21.im));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    fuzz::bytes in{data, size};
    // Grid as the operator set it: 2..2001 points (any 16-bit value reaches the clamp below).
    unsigned points = in.u16() % (VNA_MAX_POINTS + 8);
    const bool calibrated = in.u8() & 1;
    const uint8_t unused = in.u8();
    (void)unused;
    vna_points = static_cast<uint16_t>(points);
    vna_f_start = 1000000;
    vna_f_stop = 900000000;

    vna_clear_calibration();
    if (calibrated) {
        for (int i = 0; i < VNA_MAX_POINTS; i++) {
            cal_open[i] = cx(1.0f, 0.0f);
            cal_short[i] = cx(-1.0f, 0.0f);
            cal_load[i] = cx(0.0f, 0.0f);
            cal_isol[i] = cx(0.0f, 0.0f);
            cal_thru[i] = cx(1.0f, 0.0f);
        }
        have_open = have_short = have_load = have_isol = have_thru = 1;
        vna_compute_calibration();
    }
    std::memset(vna_s11_raw_re, 0, sizeof vna_s11_raw_re);
    std::memset(vna_s11_raw_im, 0, sizeof vna_s11_raw_im);
    std::memset(vna_s21_raw_re, 0, sizeof vna_s21_raw_re);
    std::memset(vna_s21_raw_im, 0, sizeof vna_s21_raw_im);

    // Whole records only, as the FIFO read delivers them.
    const int records = static_cast<int>(std::min<size_t>(in.n / VNA_RECORD_SIZE, 1u << 20));
    const uint8_t* last[VNA_MAX_POINTS] = {};
    int distinct = 0;
    for (int k = 0; k < records; k++) {
        const uint8_t* r = in.p + k * VNA_RECORD_SIZE;
        check_record(r, vna_decode_record(r));
        const unsigned i = get_le16(r + 24);
        if (i >= points || i >= static_cast<unsigned>(VNA_MAX_POINTS)) continue;
        if (!last[i]) distinct++;
        last[i] = r;
    }
    unsigned char seen[VNA_MAX_POINTS] = {};
    FUZZ_CHECK(vna_store_records(in.p, records, vna_f_start, vna_f_stop, points, seen) == distinct);
    for (unsigned i = 0; i < points && i < static_cast<unsigned>(VNA_MAX_POINTS); i++) {
        FUZZ_CHECK((seen[i] != 0) == (last[i] != nullptr));
        if (!last[i]) continue;
        const VNA_RECORD rec = vna_decode_record(last[i]);
        FUZZ_CHECK(same_bits(vna_s11_raw_re[i], rec.s11.re) && same_bits(vna_s11_raw_im[i], rec.s11.im));
        FUZZ_CHECK(same_bits(vna_s21_raw_re[i], rec.s21.re) && same_bits(vna_s21_raw_im[i], rec.s21.im));
        FUZZ_CHECK(vna_frequency[i] >= vna_f_start && vna_frequency[i] <= vna_f_stop);
    }
    vna_apply_calibration();
    vna_derive_s11();
    vna_derive_s21();
    const int found = do_rlc();
    if (found) {
        FUZZ_CHECK(quale >= 0 && quale < VNA_MAX_POINTS && quale < static_cast<int>(points));
        FUZZ_CHECK(rlc == RLC_RESISTOR || rlc == RLC_INDUCTOR || rlc == RLC_CAPACITOR);
    }
    vna_update_ffreq();
    return 0;
}

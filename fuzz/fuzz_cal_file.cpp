// Calibration recall of an arbitrary file: never reads past what it read, a recall that fails
// leaves the calibration in use (arrays, flags and sweep settings) exactly as it was, and one
// that succeeds adopted finite standards only.
#include <cmath>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "instrument/cal_file.h"
#include "instrument/calibration.h"
#include "instrument/protocol.h"
#include "instrument/sweep.h"
#include "runtime/byte_order.h"

namespace {

constexpr int ARRAYS = 8;
VNA_COMPLEX* const arrays[ARRAYS] = {cal_open, cal_short, cal_load, cal_isol, cal_thru, cal_ed, cal_es, cal_er};
std::atomic<int>* const flags[] = {&have_open, &have_short, &have_load, &have_isol, &have_thru, &vna_cal_valid};

struct state {
    VNA_COMPLEX a[ARRAYS][VNA_MAX_POINTS];
    int flag[6];
    uint16_t points;
    uint64_t start, stop;
    float fs, fe;
};
state before, after;

void take(state& s)
{
    for (int k = 0; k < ARRAYS; k++) std::memcpy(s.a[k], arrays[k], sizeof s.a[k]);
    for (int k = 0; k < 6; k++) s.flag[k] = flags[k]->load();
    s.points = vna_points;
    s.start = vna_f_start;
    s.stop = vna_f_stop;
    s.fs = f_start;
    s.fe = f_stop;
}

// A calibration of 401 points that the recall would have to overwrite.
void install_known_calibration()
{
    vna_points = 401;
    vna_f_start = 1000000;
    vna_f_stop = 800000000;
    f_start = 1.0f;
    f_stop = 800.0f;
    for (int i = 0; i < VNA_MAX_POINTS; i++) {
        const float t = static_cast<float>(i) * 0.001f;
        cal_open[i] = cx(0.9f - t, 0.1f);
        cal_short[i] = cx(-0.9f + t, -0.1f);
        cal_load[i] = cx(0.01f, t);
        cal_isol[i] = cx(0.001f, 0.0f);
        cal_thru[i] = cx(0.8f, -t);
    }
    have_open = have_short = have_load = have_isol = have_thru = 1;
    vna_compute_calibration();
}

bool same(const state& x, const state& y)
{
    return std::memcmp(x.a, y.a, sizeof x.a) == 0 && std::memcmp(x.flag, y.flag, sizeof x.flag) == 0 &&
           x.points == y.points && x.start == y.start && x.stop == y.stop &&
           std::memcmp(&x.fs, &y.fs, sizeof x.fs) == 0 && std::memcmp(&x.fe, &y.fe, sizeof x.fe) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::scratch dir;
    install_known_calibration();
    take(before);
    const std::string path = dir.write("input.cal", data, size);
    const int ok = vna_load_calibration(path.c_str());
    take(after);
    if (!ok) {
        FUZZ_CHECK(same(before, after));
        return 0;
    }
    // Adopted: the whole file was there, its grid is one the arrays hold, and the standards
    // are the file's bytes.
    FUZZ_CHECK(size >= VNA_CAL_HEADER_SIZE);
    const uint16_t points = get_le16(data + 24);
    FUZZ_CHECK(vna_points_valid(points));
    FUZZ_CHECK(after.points == points);
    FUZZ_CHECK(size >= vna_cal_file_size(points));
    for (size_t k = 0; k < VNA_CAL_STANDARDS; k++)
        FUZZ_CHECK(std::memcmp(after.a[k], data + VNA_CAL_HEADER_SIZE + k * points * sizeof(VNA_COMPLEX),
                               points * sizeof(VNA_COMPLEX)) == 0);
    for (int k = 0; k < 5; k++) FUZZ_CHECK(after.flag[k] == 1);
    // Only finite standards are adopted: nothing damaged reaches the corrected sweeps.
    for (size_t k = 0; k < VNA_CAL_STANDARDS; k++)
        for (int i = 0; i < points; i++) FUZZ_CHECK(std::isfinite(after.a[k][i].re) && std::isfinite(after.a[k][i].im));
    return 0;
}

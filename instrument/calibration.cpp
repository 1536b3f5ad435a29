// Five-standard calibration: three-term one-port model for S11, isolation/thru
// normalisation for S21, with ideal standards (+1, -1, 0; thru 1, isolation 0).
#include "instrument/calibration.h"

#include <algorithm>
#include <cstring>

#include "instrument/device_task.h"
#include "instrument/protocol.h"

// Entries carry no frequency: index i means point i of the grid in force when the standard was
// swept, so standards and error terms hold only for that grid.
VNA_COMPLEX cal_open[VNA_MAX_POINTS];
VNA_COMPLEX cal_short[VNA_MAX_POINTS];
VNA_COMPLEX cal_load[VNA_MAX_POINTS];
VNA_COMPLEX cal_isol[VNA_MAX_POINTS];
VNA_COMPLEX cal_thru[VNA_MAX_POINTS];
VNA_COMPLEX cal_ed[VNA_MAX_POINTS];
VNA_COMPLEX cal_es[VNA_MAX_POINTS];
VNA_COMPLEX cal_er[VNA_MAX_POINTS];

// Copying a standard does not raise its flag; the caller does, as the recall does before it calls
// vna_compute_calibration().
std::atomic<int> have_open{0};
std::atomic<int> have_short{0};
std::atomic<int> have_load{0};
std::atomic<int> have_isol{0};
std::atomic<int> have_thru{0};
std::atomic<int> vna_cal_valid{0};

namespace {

// Points of the current grid that fit the arrays.
int grid_points()
{
    return std::min<int>(vna_points.load(), VNA_MAX_POINTS);
}

double norm2(VNA_COMPLEX z)
{
    // Widened to double first, because the square of a tiny float would underflow to 0 in float.
    const double re = z.re, im = z.im;
    return re * re + im * im;
}

}  // namespace

// Writes only the points of the current grid; entries of dst beyond it keep their old contents.
void vna_copy_standard(VNA_COMPLEX* dst, int channel)
{
    const int n = grid_points();
    const float* re = channel == 11 ? vna_s11_raw_re : vna_s21_raw_re;
    const float* im = channel == 11 ? vna_s11_raw_im : vna_s21_raw_im;
    for (int i = 0; i < n; i++) dst[i] = cx(re[i], im[i]);
}

int vna_compute_calibration()
{
    // Refusing here leaves the earlier error terms and vna_cal_valid as they were.
    if (!have_open || !have_short || !have_load || !have_isol || !have_thru) {
        vna_set_status("Incomplete calibration");
        return 0;
    }
    const int n = grid_points();
    for (int i = 0; i < n; i++) {
        const VNA_COMPLEX ed = cal_load[i];
        const VNA_COMPLEX a = cx_sub(cal_open[i], ed);
        const VNA_COMPLEX b = cx_sub(cal_short[i], ed);
        const VNA_COMPLEX d = cx_sub(a, b);
        VNA_COMPLEX es, er;
        if (norm2(d) < VNA_CX_TINY) {
            // OPEN and SHORT indistinguishable: no source match, tracking from OPEN alone.
            es = cx(0.0f, 0.0f);
            er = a;
        } else {
            // With ed = 0, OPEN 0.5 and SHORT -0.3: d = 0.8, es = 0.2 / 0.8 = 0.25, er = 0.5 *
            // 0.75 = 0.375.
            es = cx_div(cx_add(a, b), d);
            er = cx_mul(a, cx_sub(cx(1.0f, 0.0f), es));
        }
        cal_ed[i] = ed;
        cal_es[i] = es;
        cal_er[i] = er;
    }
    // Raised after the loop, so the first time it reads 1 the terms are already filled.
    vna_cal_valid = 1;
    vna_set_status("Calibration active");
    return 1;
}

void vna_apply_calibration()
{
    const int n = grid_points();
    for (int i = 0; i < n; i++) {
        const VNA_COMPLEX m11 = cx(vna_s11_raw_re[i], vna_s11_raw_im[i]);
        const VNA_COMPLEX m21 = cx(vna_s21_raw_re[i], vna_s21_raw_im[i]);
        VNA_COMPLEX s11 = m11, s21 = m21;
        if (vna_cal_valid) {
            const VNA_COMPLEX d = cx_sub(m11, cal_ed[i]);
            // Inverts m11 = ed + er * s11 / (1 - es * s11). With the terms 0, 0.25 and 0.375, a
            // raw 0.5 gives 0.5 / (0.125 + 0.375) = 1, the ideal OPEN.
            s11 = cx_div(d, cx_add(cx_mul(d, cal_es[i]), cal_er[i]));
            const VNA_COMPLEX t = cx_sub(cal_thru[i], cal_isol[i]);
            // THRU equal to ISOLATION leaves nothing to normalise by, so S21 becomes 0 instead of
            // a division by almost zero.
            s21 = norm2(t) < VNA_CX_TINY ? cx(0.0f, 0.0f) : cx_div(cx_sub(m21, cal_isol[i]), t);
        }
        vna_s11_re[i] = s11.re;
        vna_s11_im[i] = s11.im;
        vna_s21_re[i] = s21.re;
        vna_s21_im[i] = s21.im;
    }
}

void vna_clear_calibration()
{
    have_open = 0;
    have_short = 0;
    have_load = 0;
    have_isol = 0;
    have_thru = 0;
    // Dropped before the arrays are zeroed: with es and er at 0 the S11 divisor would be 0.
    vna_cal_valid = 0;
    for (VNA_COMPLEX* a : {cal_open, cal_short, cal_load, cal_isol, cal_thru, cal_ed, cal_es, cal_er})
        std::fill(a, a + VNA_MAX_POINTS, cx(0.0f, 0.0f));
}

// The S11 and S21 passes run on every refresh of the main page, over up to 2001 points:
// one sqrt, one atan2 and one log10 per point, nothing allocated.
#include "analysis/derived_quantities.h"

#include <cmath>

float vna_s11_mag[VNA_MAX_POINTS];
float vna_s11_db[VNA_MAX_POINTS];
float vna_s11_fase[VNA_MAX_POINTS];
float vna_s11_ros[VNA_MAX_POINTS];
float vna_z_re[VNA_MAX_POINTS];
float vna_z_im[VNA_MAX_POINTS];
float vna_s21_mag[VNA_MAX_POINTS];
float vna_s21_db[VNA_MAX_POINTS];
float vna_s21_fase[VNA_MAX_POINTS];

int32_t quale = 0;
float ffreq = 0.0f;

namespace {

// The two phase conversions have always used different constants; both give degrees and
// the readouts depend on their exact rounding.
constexpr float PI_F = 3.1415927f;
constexpr float RAD_TO_DEG = 57.29578f;

// Half width of the centred window that smooths the S21 phase (5 points).
constexpr int S21_HALF_WINDOW = 2;

}  // namespace

bool vna_arrays_readable()
{
    if (vna_data_valid.load(std::memory_order_acquire)) return true;
    const int state = vna_state.load();
    return state == VNA_STATE_DISCONNECTED || state == VNA_STATE_ERROR;
}

void vna_derive_s11()
{
    for (int i = 0; i < vna_point_count(); i++) {
        const float re = vna_s11_re[i];
        const float im = vna_s11_im[i];

        const float mag = std::sqrt(re * re + im * im);
        const float phase = std::atan2(im, re) * 180.0f / PI_F;

        // NaN fails "mag < 1" and lands on the ceiling, like an active point.
        float ros = VNA_ROS_MAX;
        if (mag < 1.0f) {
            ros = (mag + 1.0f) / (1.0f - mag);
            if (ros > VNA_ROS_MAX) ros = VNA_ROS_MAX;
        }
        const float db = mag > 0.0f ? 20.0f * std::log10(mag) : VNA_DB_FLOOR;

        vna_s11_fase[i] = phase;
        vna_s11_ros[i] = ros;
        vna_s11_mag[i] = mag;
        vna_s11_db[i] = db;

        // Z = Z0 (1 + G) / (1 - G). No guard on den: an ideal open gives IEEE non-finite
        // values (floating division, well defined), which the identification skips.
        const float den = (1.0f - re) * (1.0f - re) + im * im;
        vna_z_re[i] = (1.0f - re * re - im * im) * VNA_Z0 / den;
        vna_z_im[i] = 2.0f * im * VNA_Z0 / den;
    }
}

void vna_derive_s21()
{
    for (int j = 0; j < vna_point_count(); j++) {
        const float re = vna_s21_re[j];
        const float im = vna_s21_im[j];
        const float mag = std::sqrt(re * re + im * im);
        vna_s21_mag[j] = mag;
        vna_s21_db[j] = mag > 1e-20 ? 20.0f * std::log10(mag) : VNA_DB_FLOOR;
    }

    // The phase of a noisy transmission jumps from point to point; the complex mean of the
    // centred window (shrinking at both ends) steadies it without touching the magnitude.
    for (int k = 0; k < vna_point_count(); k++) {
        float sum_re = 0.0f;
        float sum_im = 0.0f;
        int n = 0;
        for (int m = k - S21_HALF_WINDOW; m <= k + S21_HALF_WINDOW; m++) {
            if (m < 0 || m >= vna_point_count()) continue;
            sum_re += vna_s21_re[m];
            sum_im += vna_s21_im[m];
            n++;
        }
        // n >= 1 here unless vna_points shrank between the two checks; the quotient is then
        // NaN (0/0, IEEE) rather than a fault.
        const float count = static_cast<float>(n);
        vna_s21_fase[k] = std::atan2(sum_im / count, sum_re / count) * RAD_TO_DEG;
    }
}

void vna_update_ffreq()
{
    const int32_t i = quale;
    if (i < 0 || i >= static_cast<int32_t>(VNA_MAX_POINTS)) return;
    ffreq = static_cast<float>(static_cast<double>(vna_frequency[i]) / 1e6);
}

/*
 * Turns the current sweep into text, either as a CSV table with one row per point or as a one-line
 * result of the component identification. Both paths run the derivation passes they need first, so
 * the derived arrays belong to the raw values in use. The report then calls do_rlc and formats the
 * globals that describe its result.
 */
#include "analysis/export.h"

#include <cinttypes>

#include "analysis/rlc.h"

int vna_export_csv(FILE* out)
{
    if (out == nullptr) return 0;
    vna_derive_s11();
    vna_derive_s21();

    bool ok = std::fputs(
                  "frequency_hz,s11_re,s11_im,s21_re,s21_im,s11_mag,s11_db,s11_phase_deg,swr,"
                  "z_re,z_im,s21_mag,s21_db,s21_phase_deg\n",
                  out) >= 0;
    const int n = vna_point_count();
    // The first failed write ends the loop, and the failure carries through to the result.
    for (int i = 0; i < n && ok; i++) {
        // %.9g: enough digits for every float to read back exactly.
        ok = std::fprintf(out, "%" PRIu64 ",%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g\n",
                          static_cast<uint64_t>(vna_frequency[i]), static_cast<double>(vna_s11_re[i]),
                          static_cast<double>(vna_s11_im[i]), static_cast<double>(vna_s21_re[i]),
                          static_cast<double>(vna_s21_im[i]), static_cast<double>(vna_s11_mag[i]),
                          static_cast<double>(vna_s11_db[i]), static_cast<double>(vna_s11_fase[i]),
                          static_cast<double>(vna_s11_ros[i]), static_cast<double>(vna_z_re[i]),
                          static_cast<double>(vna_z_im[i]), static_cast<double>(vna_s21_mag[i]),
                          static_cast<double>(vna_s21_db[i]), static_cast<double>(vna_s21_fase[i])) > 0;
    }
    // Buffered rows may fail only when they are written out, so the flush comes before success is
    // reported. The stream stays open for the caller.
    if (std::fflush(out) != 0) ok = false;
    return ok && !std::ferror(out) ? 1 : 0;
}

void vna_rlc_report(char* buf, size_t size)
{
    if (buf == nullptr || size == 0) return;
    if (vna_data_valid == 0) {
        std::snprintf(buf, size, "RLC none");
        return;
    }
    vna_derive_s11();
    if (do_rlc() == 0) {
        std::snprintf(buf, size, "RLC none");
        return;
    }
    static constexpr const char* LETTER[] = {"R", "L", "C"};
    static constexpr const char* UNIT[] = {"ohm", "nH", "pF"};
    const int k = rlc;
    // rlc indexes both tables, so a value outside 0..2 is reported as no result.
    if (k < 0 || k > 2) {
        std::snprintf(buf, size, "RLC none");
        return;
    }
    std::snprintf(buf, size, "RLC %s %.6g %s at %.6g MHz point %" PRId32, LETTER[k], static_cast<double>(rlc_val),
                  UNIT[k], static_cast<double>(freq_best), quale);
}

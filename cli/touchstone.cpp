// Touchstone export of the corrected arrays.
#include "cli/touchstone.h"

#include <algorithm>
#include <cinttypes>

#include "instrument/vna_quesmar.h"

int vna_export_touchstone(FILE* out, int ports)
{
    const int n = std::min<int>(vna_points.load(), VNA_MAX_POINTS);
    bool ok = fprintf(out, "# Hz S RI R 50\n") > 0;
    // Port 2 only receives: the reverse parameters are placeholders, and a reader must know.
    if (ports != 1)
        ok = ok && fprintf(out, "! S12 and S22 are not measured (port 2 only receives): written as 0\n") > 0;
    for (int i = 0; i < n && ok; i++) {
        if (ports == 1)
            ok = fprintf(out, "%" PRIu64 " %.9g %.9g\n", vna_frequency[i], double(vna_s11_re[i]),
                         double(vna_s11_im[i])) > 0;
        else
            ok = fprintf(out, "%" PRIu64 " %.9g %.9g %.9g %.9g 0 0 0 0\n", vna_frequency[i], double(vna_s11_re[i]),
                         double(vna_s11_im[i]), double(vna_s21_re[i]), double(vna_s21_im[i])) > 0;
    }
    return ok ? 1 : 0;
}

// The .cal file: header and five raw standard sweeps, little-endian floats.
// Saving writes a temporary file beside the target and renames it into place only when
// every write succeeded; recalling checks the whole file before adopting any of it.
#include "instrument/cal_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "instrument/calibration.h"
#include "instrument/device_task.h"
#include "instrument/protocol.h"
#include "instrument/sweep.h"
#include "runtime/byte_order.h"
#include "runtime/files.h"

char vna_cal_file[VNA_CAL_FILE_NAME_SIZE] = "vna.cal";

namespace {

constexpr int OFF_MAGIC = 0;
constexpr int OFF_VERSION = 4;
constexpr int OFF_START = 8;
constexpr int OFF_STOP = 16;
constexpr int OFF_POINTS = 24;
constexpr int OFF_RESERVED = 26;

// Standards read by a recall, adopted only when the whole file was good. Static: the
// device task may run on a small stack.
VNA_COMPLEX recall_buffer[VNA_CAL_STANDARDS][VNA_MAX_POINTS];

VNA_COMPLEX* const standard_arrays[VNA_CAL_STANDARDS] = {cal_open, cal_short, cal_load, cal_isol, cal_thru};

std::atomic<unsigned> temp_counter{0};

// Translates a calibration file name into a local path. Names the file layer would turn
// into network connections are not calibration files: they give an empty path.
void cal_path(const char* name, char* path)
{
    tolinux(name, path);
    static const char* const network[] = {"TCP:", "TCP-", "TCP_", "UDP:", "UDP-", "UDP_"};
    for (const char* m : network)
        if (strstr(path, m)) path[0] = 0;
}

// Standards are measured ratios: a NaN or an infinity is a damaged file, and would reach
// every corrected sweep and export.
bool all_finite(const VNA_COMPLEX* a, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!std::isfinite(a[i].re) || !std::isfinite(a[i].im)) return false;
    return true;
}

bool is_directory(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes header and standards; true when every write went through.
bool write_all(FILE* f, uint16_t points)
{
    unsigned char h[VNA_CAL_HEADER_SIZE] = {};
    put_le32(h + OFF_MAGIC, VNA_CAL_MAGIC);
    put_le32(h + OFF_VERSION, VNA_CAL_VERSION);
    put_le64(h + OFF_START, vna_f_start);
    put_le64(h + OFF_STOP, vna_f_stop);
    put_le16(h + OFF_POINTS, points);
    put_le16(h + OFF_RESERVED, 0);
    bool ok = xfwrite(h, VNA_CAL_HEADER_SIZE, 1, f) == 1;
    for (VNA_COMPLEX* a : standard_arrays) ok = ok && write_complex(f, a, points);
    return ok;
}

}  // namespace

static_assert(sizeof(VNA_COMPLEX) == 8, "the file holds two 32-bit floats per entry");

int write_complex(FILE* f, const VNA_COMPLEX* array, size_t n)
{
    return xfwrite(array, sizeof(VNA_COMPLEX), n, f) == n ? 1 : 0;
}

int read_complex(FILE* f, VNA_COMPLEX* array, size_t n)
{
    return xfread(array, sizeof(VNA_COMPLEX), n, f) == n ? 1 : 0;
}

namespace {

// Writes the file at path in place; for targets that are not regular files (a device).
bool save_in_place(const char* path, uint16_t points)
{
    FILE* f = xfopen(path, "wb");
    if (!f) return vna_set_status("Calibration file open error"), false;
    bool ok = write_all(f, points);
    ok = xfclose(f) == 0 && ok;
    if (!ok) return vna_set_status("Calibration write error"), false;
    return true;
}

// Writes a temporary file beside the target and renames it over the target only when every
// write went through, so a failed save leaves the old file as it was.
bool save_replacing(const char* path, const struct stat* old, uint16_t points)
{
    // Through a symbolic link: replace the file it names, keep the link.
    char real[PATH_MAX];
    const char* target = old && realpath(path, real) ? real : path;
    // A file the operator may not write stays as it is, as opening it for writing would fail.
    if (old && access(target, W_OK) != 0) return vna_set_status("Calibration file open error"), false;
    char temp[PATH_MAX + 32];
    snprintf(temp, sizeof temp, "%s.%d.%u.tmp", target, static_cast<int>(getpid()), temp_counter.fetch_add(1));
    FILE* f = xfopen(temp, "wb");
    if (!f) return vna_set_status("Calibration file open error"), false;
    bool ok = write_all(f, points);
    if (old) fchmod(fileno(f), old->st_mode & 07777);
    ok = ok && fflush(f) == 0 && fsync(fileno(f)) == 0;
    ok = xfclose(f) == 0 && ok;
    ok = ok && rename(temp, target) == 0;
    if (!ok) {
        unlink(temp);
        vna_set_status("Calibration write error");
    }
    return ok;
}

}  // namespace

int vna_save_calibration()
{
    const uint16_t points = vna_points;
    // Error terms exist only for a grid that fits the arrays.
    if (!vna_cal_valid || !vna_points_valid(points)) {
        vna_set_status("No calibration to save");
        return 0;
    }
    char path[TOLINUX_SIZE];
    cal_path(vna_cal_file, path);
    struct stat st;
    const bool exists = path[0] && stat(path, &st) == 0;
    if (path[0] == 0 || (exists && S_ISDIR(st.st_mode))) {
        vna_set_status("Calibration file open error");
        return 0;
    }
    const bool ok = exists && !S_ISREG(st.st_mode) ? save_in_place(path, points)
                                                   : save_replacing(path, exists ? &st : nullptr, points);
    if (!ok) return 0;
    vna_set_status("Calibration saved");
    return 1;
}

int vna_load_calibration(const char* name)
{
    char path[TOLINUX_SIZE];
    cal_path(name, path);
    FILE* f = path[0] && !is_directory(path) ? xfopen(path, "rb") : nullptr;
    if (!f) {
        vna_set_status("Calibration file not found");
        return 0;
    }
    unsigned char h[VNA_CAL_HEADER_SIZE];
    const bool have_header = xfread(h, VNA_CAL_HEADER_SIZE, 1, f) == 1;
    const uint16_t points = have_header ? get_le16(h + OFF_POINTS) : 0;
    if (!have_header || get_le32(h + OFF_MAGIC) != VNA_CAL_MAGIC || get_le32(h + OFF_VERSION) != VNA_CAL_VERSION ||
        !vna_points_valid(points)) {
        xfclose(f);
        vna_set_status("Invalid calibration file");
        return 0;
    }
    bool complete = true;
    for (auto& buffer : recall_buffer) complete = complete && read_complex(f, buffer, points);
    xfclose(f);
    if (!complete) {
        vna_set_status("Incomplete calibration file");
        return 0;
    }
    for (const auto& buffer : recall_buffer)
        if (!all_finite(buffer, points)) {
            vna_set_status("Invalid calibration file");
            return 0;
        }

    const uint64_t start = get_le64(h + OFF_START), stop = get_le64(h + OFF_STOP);
    vna_points = points;
    vna_f_start = start;
    vna_f_stop = stop;
    f_start = static_cast<float>(static_cast<double>(start) / 1000000.0);
    f_stop = static_cast<float>(static_cast<double>(stop) / 1000000.0);
    for (size_t k = 0; k < VNA_CAL_STANDARDS; k++)
        std::memcpy(standard_arrays[k], recall_buffer[k], points * sizeof(VNA_COMPLEX));
    have_thru = 1;
    have_isol = 1;
    have_load = 1;
    have_short = 1;
    have_open = 1;
    vna_compute_calibration();
    return 1;
}

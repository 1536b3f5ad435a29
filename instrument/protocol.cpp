// The analyzer's register protocol: little-endian frames on the serial link, reads with
// one deadline over the whole transfer, and the register sequence of a sweep set-up.
#include "instrument/protocol.h"

#include <poll.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "instrument/device_task.h"
#include "instrument/sweep.h"
#include "runtime/byte_order.h"
#include "runtime/serial.h"
#include "runtime/timers.h"

std::atomic<uint64_t> vna_f_start{1000000};
std::atomic<uint64_t> vna_f_stop{1000000000};
std::atomic<uint16_t> vna_points{401};
std::atomic<float> f_start{1.0f};
std::atomic<float> f_stop{800.0f};
std::atomic<char> slow{0};

// The widgets bind these by address as plain values of the same width.
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t));
static_assert(sizeof(std::atomic<uint16_t>) == sizeof(uint16_t));
static_assert(sizeof(std::atomic<float>) == sizeof(float));
static_assert(sizeof(std::atomic<char>) == sizeof(char));

namespace {

// Port number of the analyzer link in the port table.
constexpr int VNA_PORT = 3;

uint32_t now_ms()
{
    return static_cast<uint32_t>(_time(nullptr));
}

enum class Wait { Ready, Quiet, Gone };

// Waits up to ms for input on the link. A line that has hung up (a USB adapter pulled, the
// peer of a pseudo-terminal gone) stays gone: the record is closed, so the device task sees
// the link closed at the end of the command and the next connect opens the device anew.
Wait wait_input(int ms)
{
    if (!com_rx_empty(vna_com)) return Wait::Ready;
    const int fd = serial_fd(VNA_PORT);
    if (fd < 0) {
        waitms(1);
        return Wait::Quiet;
    }
    struct pollfd p = {fd, POLLIN, 0};
    const int r = poll(&p, 1, ms < 0 ? 0 : ms);
    if (r <= 0) return Wait::Quiet;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        if (!com_rx_empty(vna_com)) return Wait::Ready;  // the last bytes before the hang-up
        com_close(vna_com);
        return Wait::Gone;
    }
    return (p.revents & POLLIN) ? Wait::Ready : Wait::Quiet;
}

}  // namespace

uint64_t vna_mhz_to_hz(double mhz)
{
    const double hz = mhz * 1000000.0;
    if (!(hz > 0.0)) return 0;  // negative, zero or NaN
    // 2^64 is exactly representable; anything at or above it does not fit.
    if (hz >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(hz);
}

void put_u16(unsigned char* p, uint16_t v)
{
    put_le16(p, v);
}

void put_u64(unsigned char* p, uint64_t v)
{
    put_le64(p, v);
}

uint16_t get_u16(const unsigned char* p)
{
    return get_le16(p);
}

int32_t get_s32(const unsigned char* p)
{
    return get_le_s32(p);
}

int vna_write_bytes(const unsigned char* bytes, int count)
{
    if (!vna_com->open) return 0;
    return com_txsl(vna_com, bytes, count) == 0 ? 1 : 0;
}

int vna_read_exact(unsigned char* dst, int n, int timeout_ms)
{
    const uint32_t start = now_ms();
    int count = 0;
    while (count < n) {
        if (!com_rx_empty(vna_com)) {
            const int b = com_rx(vna_com);
            if (b >= 0 && b <= 255) {
                dst[count++] = static_cast<unsigned char>(b);
                continue;
            }
            // A failed read counts as nothing waiting: the deadline still holds.
        }
        const uint32_t elapsed = now_ms() - start;
        if (elapsed > static_cast<uint32_t>(timeout_ms)) return 0;
        // Block on the descriptor until bytes arrive or the deadline has passed.
        if (wait_input(static_cast<int>(static_cast<uint32_t>(timeout_ms) - elapsed) + 1) == Wait::Gone) return 0;
    }
    return 1;
}

int vna_rx_waiting()
{
    return com_rx_empty(vna_com) ? 0 : 1;
}

int vna_wait_rx(int ms)
{
    const uint32_t start = now_ms();
    for (;;) {
        const uint32_t elapsed = now_ms() - start;
        const int left = elapsed >= static_cast<uint32_t>(ms) ? 0 : ms - static_cast<int>(elapsed);
        switch (wait_input(left)) {
            case Wait::Ready:
                return 1;
            case Wait::Gone:
                return 0;
            case Wait::Quiet:
                if (left == 0 || now_ms() - start >= static_cast<uint32_t>(ms)) return 0;
                break;
        }
    }
}

void vna_drain_rx(int quiet_ms, int limit_ms)
{
    const uint32_t start = now_ms();
    while (now_ms() - start < static_cast<uint32_t>(limit_ms) && vna_wait_rx(quiet_ms)) vna_flush_rx();
}

void vna_flush_rx()
{
    // A read error while bytes are reported waiting must not spin forever.
    while (!com_rx_empty(vna_com))
        if (com_rx(vna_com) < 0) break;
}

int vna_write1(unsigned char addr, unsigned char value)
{
    const unsigned char f[3] = {VNA_OP_WRITE1, addr, value};
    return vna_write_bytes(f, sizeof f);
}

int vna_write2(unsigned char addr, uint16_t value)
{
    unsigned char f[4] = {VNA_OP_WRITE2, addr, 0, 0};
    put_u16(f + 2, value);
    return vna_write_bytes(f, sizeof f);
}

int vna_write8(unsigned char addr, uint64_t value)
{
    unsigned char f[10] = {VNA_OP_WRITE8, addr};
    put_u64(f + 2, value);
    return vna_write_bytes(f, sizeof f);
}

int vna_read_fifo(int records, unsigned char* buffer)
{
    const unsigned char f[3] = {VNA_OP_READ_FIFO, VNA_REG_FIFO, static_cast<unsigned char>(records)};
    if (!vna_write_bytes(f, sizeof f)) return 0;
    return vna_read_exact(buffer, records * VNA_RECORD_SIZE, VNA_READ_TIMEOUT_MS);
}

int vna_indicate()
{
    vna_flush_rx();
    const unsigned char f[1] = {VNA_OP_INDICATE};
    if (!vna_write_bytes(f, sizeof f)) return -1;
    unsigned char b = 0;
    if (!vna_read_exact(&b, 1, VNA_READ_TIMEOUT_MS)) return -1;
    return b;
}

int vna_validate_sweep()
{
    if (!vna_points_valid(vna_points.load())) {
        vna_set_status("Invalid number of points");
        return 0;
    }
    if (vna_f_stop.load() <= vna_f_start.load()) {
        vna_set_status("Invalid frequencies");
        return 0;
    }
    return 1;
}

int vna_set_sweep()
{
    const uint64_t start = vna_f_start, stop = vna_f_stop;
    const unsigned points = vna_points;
    // The GUI may have changed the count since validation; never divide by zero.
    if (points < 2) return 0;
    const uint64_t step = (stop - start) / (points - 1);
    return vna_write8(VNA_REG_START, start) && vna_write8(VNA_REG_STEP, step) &&
           vna_write2(VNA_REG_POINTS, static_cast<uint16_t>(points)) &&
           vna_write1(VNA_REG_SETTING, slow ? VNA_SETTING_SLOW : VNA_SETTING_NORMAL) && vna_write1(VNA_REG_FIFO, 0);
}

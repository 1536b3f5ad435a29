// A whole sweep through the FIFO record path: the sweep runs against an analyzer of this
// target's own on a pseudo-terminal, which answers every FIFO read with the next 256 bytes
// of the input and, once the input is used up, with well-formed records that complete the
// grid. Afterwards the raw arrays must hold, for every point, the last record of that point
// in the blocks the sweep read, and the sweep must have read no block after its last point.
// Grid values from 254 on also choose an answer followed by bytes nobody asked for (the
// stream out of step): when the sweep read that answer it must end with "FIFO read error"
// and publish nothing.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "instrument/calibration.h"
#include "instrument/device_task.h"
#include "instrument/protocol.h"
#include "instrument/sweep.h"
#include "runtime/byte_order.h"
#include "runtime/serial.h"

namespace {

constexpr int BLOCK = VNA_RECORDS_PER_READ * VNA_RECORD_SIZE;

// What the analyzer sends: the input first, then filler records for points 0, 1, 2, ...
struct stream {
    std::mutex m;
    std::vector<uint8_t> input;
    size_t pos = 0;
    unsigned points = 2;
    unsigned filler = 0;
    std::vector<std::vector<uint8_t>> sent;  // every FIFO answer, in order
    int junk_block = -1;                     // answer followed by junk_bytes extra bytes
    int junk_bytes = 0;

    std::vector<uint8_t> next_block(int records)
    {
        std::lock_guard<std::mutex> g(m);
        std::vector<uint8_t> b;
        const size_t want = static_cast<size_t>(records) * VNA_RECORD_SIZE;
        while (b.size() < want && pos < input.size()) b.push_back(input[pos++]);
        while (b.size() < want) {
            uint8_t r[VNA_RECORD_SIZE] = {};
            const unsigned i = filler++ % points;
            put_le_s32(r + 0, 1000);
            put_le_s32(r + 8, 500 + static_cast<int32_t>(i));
            put_le_s32(r + 16, 250);
            put_le16(r + 24, static_cast<uint16_t>(i));
            const size_t k = b.size() % VNA_RECORD_SIZE;  // continue a record the input began
            b.insert(b.end(), r + k, r + VNA_RECORD_SIZE);
        }
        b.resize(want);
        sent.push_back(b);
        if (static_cast<int>(sent.size()) - 1 == junk_block) b.insert(b.end(), static_cast<size_t>(junk_bytes), 0x5A);
        return b;
    }
};

stream analyzer;
int master = -1;

void write_all(const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t k = write(master, p, n);
        if (k <= 0) {
            if (k < 0 && errno == EINTR) continue;
            return;
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
}

// The analyzer's side of the link: frames in, answers out.
void serve()
{
    std::vector<uint8_t> in;
    uint8_t buf[512];
    for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            usleep(1000);
            continue;
        }
        in.insert(in.end(), buf, buf + n);
        size_t i = 0;
        for (;;) {
            if (i >= in.size()) break;
            const uint8_t op = in[i];
            size_t len = 1;
            if (op == VNA_OP_WRITE1)
                len = 3;
            else if (op == VNA_OP_WRITE2)
                len = 4;
            else if (op == VNA_OP_WRITE8)
                len = 10;
            else if (op == VNA_OP_READ_FIFO)
                len = 3;
            if (in.size() - i < len) break;
            if (op == VNA_OP_INDICATE) {
                const uint8_t a = VNA_INDICATE_ANSWER;
                write_all(&a, 1);
            } else if (op == VNA_OP_READ_FIFO) {
                const std::vector<uint8_t> b = analyzer.next_block(in[i + 2]);
                write_all(b.data(), b.size());
            }
            i += len;
        }
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

bool connect_once()
{
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    serial_set_device(3, ptsname(master));
    std::thread(serve).detach();
    return vna_connect_device() == 1;
}

int32_t s32(const uint8_t* p)
{
    return get_le_s32(p);
}

bool same_bits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool connected = connect_once();
    if (!connected) {
        std::fprintf(stderr, "fuzz_sweep_fifo: the analyzer on the pseudo-terminal did not answer\n");
        std::abort();
    }
    if (size < 2) return 0;
    fuzz::bytes in{data, size};
    const unsigned grid = in.u16();
    const unsigned points = VNA_MIN_POINTS + grid % 254u;
    const unsigned junk = grid / 254u;  // 0: a clean stream
    {
        std::lock_guard<std::mutex> g(analyzer.m);
        analyzer.input.assign(in.p, in.p + std::min<size_t>(in.n, 64 * BLOCK));
        analyzer.pos = 0;
        analyzer.points = points;
        analyzer.filler = 0;
        analyzer.sent.clear();
        analyzer.junk_block = junk ? static_cast<int>((junk - 1) % 8) : -1;
        analyzer.junk_bytes = 1 + static_cast<int>((junk - 1) / 8 % 4);
    }
    vna_points = static_cast<uint16_t>(points);
    vna_f_start = 1000000;
    vna_f_stop = 1000000 + 1000000ull * points;
    vna_clear_calibration();
    vna_state = VNA_STATE_CONNECTED;

    const int ok = vna_scan_raw();
    bool junk_read = false;
    {
        std::lock_guard<std::mutex> g(analyzer.m);
        junk_read = analyzer.junk_block >= 0 && analyzer.junk_block < static_cast<int>(analyzer.sent.size());
    }
    if (junk_read) {
        char status[VNA_STATUS_SIZE];
        vna_get_status(status, sizeof status);
        FUZZ_CHECK(ok == 0 && std::strcmp(status, "FIFO read error") == 0);
        FUZZ_CHECK(vna_data_valid.load() == 0);
        return 0;
    }
    FUZZ_CHECK(ok == 1);
    FUZZ_CHECK(vna_data_valid.load() == 1);
    FUZZ_CHECK(vna_acquired.load() == static_cast<int>(points));

    std::vector<std::vector<uint8_t>> blocks;
    {
        std::lock_guard<std::mutex> g(analyzer.m);
        blocks = analyzer.sent;
    }
    // The model: last record per point over whole blocks, until every point was seen.
    std::vector<int> last(points, -1);
    std::vector<const uint8_t*> rec(points, nullptr);
    unsigned seen = 0;
    size_t used = 0;
    for (const auto& b : blocks) {
        for (int k = 0; k < VNA_RECORDS_PER_READ; k++) {
            const uint8_t* r = b.data() + k * VNA_RECORD_SIZE;
            const unsigned i = get_le16(r + 24);
            if (i >= points) continue;
            if (!rec[i]) seen++;
            rec[i] = r;
        }
        used++;
        if (seen == points) break;
    }
    FUZZ_CHECK(seen == points);
    FUZZ_CHECK(used == blocks.size());  // no read after the grid was complete
    for (unsigned i = 0; i < points; i++) {
        const uint8_t* r = rec[i];
        const VNA_COMPLEX ref = cx(static_cast<float>(s32(r)), static_cast<float>(s32(r + 4)));
        const VNA_COMPLEX s11 = cx_div(cx(static_cast<float>(s32(r + 8)), static_cast<float>(s32(r + 12))), ref);
        const VNA_COMPLEX s21 = cx_div(cx(static_cast<float>(s32(r + 16)), static_cast<float>(s32(r + 20))), ref);
        FUZZ_CHECK(same_bits(vna_s11_raw_re[i], s11.re) && same_bits(vna_s11_raw_im[i], s11.im));
        FUZZ_CHECK(same_bits(vna_s21_raw_re[i], s21.re) && same_bits(vna_s21_raw_im[i], s21.im));
        // Uncalibrated: the corrected arrays are the raw ones.
        FUZZ_CHECK(same_bits(vna_s11_re[i], s11.re) && same_bits(vna_s21_im[i], s21.im));
        FUZZ_CHECK(vna_frequency[i] == vna_point_frequency(vna_f_start, vna_f_stop, points, i));
    }
    return 0;
}

// sim_test_host.h — a small host of our own for driving the simulator in tests: opens the
// pty slave raw, sends frames, collects answers with generous deadlines, decodes records.
//
//   sim_test_host host;
//   ASSERT_TRUE(host.open(vnasim_slave_path(sim)));
//   EXPECT_EQ(host.identify(), 0x32);
//   host.program(1000000, 1997500, 401, 1);
//   std::vector<test_record> recs = host.fifo(8);
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/byte_order.h"
#include "support/pty.h"

struct test_record {
    std::complex<double> fwd, reflected, transmitted;
    std::uint16_t index;
    // Bytes 26 to 31 of the record, kept undecoded: the marker 0xA5 0x5A that the tests look for,
    // then a four-byte running count, low byte first.
    std::uint8_t tail[6];
    // Both ratios divide by the forward wave, so a scale common to all three waves cancels. A
    // record with fwd zero gives no finite ratio.
    std::complex<double> s11() const { return reflected / fwd; }
    std::complex<double> s21() const { return transmitted / fwd; }
};

inline std::int32_t test_get_s32(const std::uint8_t* p)
{
    return get_le_s32(p);
}

// Reads exactly 32 bytes from r (six 4-byte parts, a 2-byte index, 6 tail bytes) and checks no
// length, so the caller must hold a whole record.
inline test_record test_decode(const std::uint8_t* r)
{
    test_record t;
    t.fwd = {double(test_get_s32(r)), double(test_get_s32(r + 4))};
    t.reflected = {double(test_get_s32(r + 8)), double(test_get_s32(r + 12))};
    t.transmitted = {double(test_get_s32(r + 16)), double(test_get_s32(r + 20))};
    t.index = get_le16(r + 24);
    std::memcpy(t.tail, r + 26, 6);
    return t;
}

// Steady rather than wall-clock time, so setting the system clock cannot stretch or cut a
// deadline. Only differences mean anything.
inline long long test_now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Owns the descriptor: the destructor closes it, and copying is deleted because two copies would
// close the same number twice. Requests are written first and their answers collected with
// read_bytes, which puts a time limit on every wait.
struct sim_test_host {
    int fd = -1;
    static constexpr int deadline_ms = 3000;

    sim_test_host() = default;
    sim_test_host(const sim_test_host&) = delete;
    sim_test_host& operator=(const sim_test_host&) = delete;
    ~sim_test_host() { close(); }

    bool open(const char* path)
    {
        close();
        fd = test::open_raw(path);
        return fd >= 0;
    }
    void close()
    {
        if (fd >= 0) ::close(fd);
        // The -1 makes a second close a no-op, which matters because tests, TearDown and the
        // destructor may each call it.
        fd = -1;
    }
    bool send(std::vector<std::uint8_t> bytes)
    {
        return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Collects up to n bytes until the deadline; returns what arrived. *eof is set when the
    // line went away.
    std::vector<std::uint8_t> read_bytes(std::size_t n, int timeout_ms = deadline_ms, bool* eof = nullptr)
    {
        std::vector<std::uint8_t> got;
        // One deadline covers the whole read; bytes that trickle in do not extend it.
        const long long end = test_now_ms() + timeout_ms;
        while (got.size() < n) {
            const long long left = end - test_now_ms();
            if (left <= 0) break;
            pollfd p = {fd, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the clock decides
            // whether to go on.
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            std::uint8_t buf[4096];
            std::size_t want = n - got.size();
            // Never asks for more than is still missing, so bytes beyond n stay in the line for
            // the next read.
            if (want > sizeof buf) want = sizeof buf;
            const ssize_t r = ::read(fd, buf, want);
            if (r <= 0) {
                if (eof) *eof = true;
                break;
            }
            got.insert(got.end(), buf, buf + r);
        }
        return got;
    }
    // Nothing more arrives within ms.
    bool quiet(int ms = 150) { return read_bytes(1, ms).empty(); }
    int identify(int timeout_ms = deadline_ms)
    {
        send({0x0D});
        const auto b = read_bytes(1, timeout_ms);
        // -1 lies outside 0..255, so silence cannot be confused with an answer of 0x00.
        return b.empty() ? -1 : b[0];
    }
    void write1(std::uint8_t addr, std::uint8_t v) { send({0x20, addr, v}); }
    void write2(std::uint8_t addr, std::uint16_t v) { send({0x21, addr, std::uint8_t(v), std::uint8_t(v >> 8)}); }
    void write8(std::uint8_t addr, std::uint64_t v)
    {
        std::vector<std::uint8_t> f = {0x23, addr};
        // Low byte first: 1997500 is 0x1E7ABC and goes out as BC 7A 1E and five zeros.
        for (int i = 0; i < 8; ++i) f.push_back(std::uint8_t(v >> (8 * i)));
        send(f);
    }
    // The host's sweep set-up sequence.
    void program(std::uint64_t start, std::uint64_t step, std::uint16_t points, std::uint8_t setting = 1)
    {
        write8(0x00, start);
        write8(0x10, step);
        write2(0x20, points);
        write1(0x40, setting);
        // Last on purpose: this write starts the sweep at point zero, with the other registers
        // already in place.
        write1(0x30, 0);
    }
    std::vector<std::uint8_t> fifo_bytes(int n, int timeout_ms = deadline_ms, bool* eof = nullptr)
    {
        // The count travels in one byte, so n must stay within 0..255.
        send({0x18, 0x30, std::uint8_t(n)});
        return read_bytes(static_cast<std::size_t>(n) * 32, timeout_ms, eof);
    }
    std::vector<test_record> fifo(int n, int timeout_ms = deadline_ms)
    {
        const auto bytes = fifo_bytes(n, timeout_ms);
        std::vector<test_record> recs;
        // A trailing partial record is dropped: 100 bytes give three records.
        for (std::size_t i = 0; i + 32 <= bytes.size(); i += 32) recs.push_back(test_decode(&bytes[i]));
        return recs;
    }
    // Reads records until it has `count` of them, 8 per request.
    std::vector<test_record> records(int count)
    {
        std::vector<test_record> all;
        while (static_cast<int>(all.size()) < count) {
            const auto r = fifo(8);
            if (r.size() != 8) break;
            all.insert(all.end(), r.begin(), r.end());
        }
        // Requests come in eights, so 401 records take 51 reads (408 records) and the last 7 are
        // cut off here.
        all.resize(std::min<std::size_t>(all.size(), static_cast<std::size_t>(count)));
        return all;
    }
};

// protocol.h - the analyzer's register protocol on the serial link, and the sweep settings.
//
//   vna_write8(0x00, start);        // 23 00 <8 bytes LE>
//   vna_read_fifo(8, buf);          // 18 30 08, then 256 bytes within 500 ms
//   vna_f_start = vna_mhz_to_hz(f_start);
//
// Device task only, except the settings, which the GUI writes and the sweep reads.
#pragma once

#include <atomic>
#include <cstdint>

// Registers and opcodes of the analyzer.
constexpr unsigned char VNA_OP_INDICATE = 0x0D;
constexpr unsigned char VNA_OP_WRITE1 = 0x20;
constexpr unsigned char VNA_OP_WRITE2 = 0x21;
constexpr unsigned char VNA_OP_WRITE8 = 0x23;
constexpr unsigned char VNA_OP_READ_FIFO = 0x18;
constexpr unsigned char VNA_REG_START = 0x00;
constexpr unsigned char VNA_REG_STEP = 0x10;
constexpr unsigned char VNA_REG_POINTS = 0x20;
constexpr unsigned char VNA_REG_FIFO = 0x30;
constexpr unsigned char VNA_REG_SETTING = 0x40;
constexpr unsigned char VNA_SETTING_NORMAL = 1;
constexpr unsigned char VNA_SETTING_SLOW = 4;
constexpr unsigned char VNA_INDICATE_ANSWER = 0x32;  // "2"
constexpr int VNA_LINK_BAUD = 115200;
constexpr int VNA_READ_TIMEOUT_MS = 500;

// Sweep settings (Hz), shared by the GUI and the device task.
extern std::atomic<uint64_t> vna_f_start;
extern std::atomic<uint64_t> vna_f_stop;
extern std::atomic<uint16_t> vna_points;
// Their MHz twins as edited on the main page.
extern std::atomic<float> f_start;
extern std::atomic<float> f_stop;
// "slow" option: register 0x40 gets 4 instead of 1.
extern std::atomic<char> slow;

// MHz to Hz (x 1 000 000 in double, truncated). Negative or NaN give 0, values beyond the
// 64-bit range the largest value. The main page and vna-cli both convert with it.
uint64_t vna_mhz_to_hz(double mhz);

// Little-endian wire fields (runtime/byte_order.h under the protocol's names).
void put_u16(unsigned char* p, uint16_t v);
void put_u64(unsigned char* p, uint64_t v);
uint16_t get_u16(const unsigned char* p);
int32_t get_s32(const unsigned char* p);

// Transfers on vna_com; 1 on success, 0 on failure.
int vna_write_bytes(const unsigned char* bytes, int count);
int vna_read_exact(unsigned char* dst, int n, int timeout_ms);
void vna_flush_rx();
int vna_write1(unsigned char addr, unsigned char value);
int vna_write2(unsigned char addr, uint16_t value);
int vna_write8(unsigned char addr, uint64_t value);
int vna_read_fifo(int records, unsigned char* buffer);
// Flushes, sends 0x0D and returns the byte received (anything but 0x32 on failure).
int vna_indicate();

// Stale input. The analyzer never sends unasked, so a byte beyond what was asked for means
// the stream is out of step with the requests; these helpers find and discard such bytes.
// Quiet time before the identification: bytes of an earlier session still arriving.
constexpr int VNA_CONNECT_QUIET_MS = 20;
// Quiet time after a failed transfer: the rest of a late answer.
constexpr int VNA_DRAIN_QUIET_MS = 50;
// A line that never falls quiet is given up on after this long.
constexpr int VNA_DRAIN_LIMIT_MS = 1000;
// After a sweep's last block: time for bytes beyond the asked-for ones to show (covers the
// latency timer of USB serial adapters).
constexpr int VNA_SETTLE_MS = 10;

// 1 when received bytes are waiting.
int vna_rx_waiting();
// 1 as soon as a byte is waiting, 0 when none arrived within ms (or the line is gone).
int vna_wait_rx(int ms);
// Discards input until none has arrived for quiet_ms, for at most limit_ms.
void vna_drain_rx(int quiet_ms, int limit_ms);

// "Invalid number of points" / "Invalid frequencies"; 1 when the settings can be swept.
int vna_validate_sweep();
int vna_set_sweep();

// fake_analyzer.h - a scripted analyzer of the tests' own on a PtyPeer, for timings and
// record streams that a real peer does not produce on request.
//
//   FakeAnalyzer fa;                    // answers 0x0D with 0x32, serves points in order
//   fa.set_index_of([](int seq, int points) { ... });   // which point the seq-th record carries
//   fa.set_waves([](int index, int seq) { ... });        // and what it measured
//   DeviceTask t; serial_set_device(3, fa.port().c_str()); t.run(VNA_CMD_CONNECT);
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "instrument/test_support.h"
#include "runtime/byte_order.h"

namespace test {

// The waves the fake analyzer reports for point i (the seq-th record of the sweep).
struct Waves {
    int32_t fwd_re, fwd_im, s11_re, s11_im, s21_re, s21_im;
};

inline Waves default_waves(int i, int /*seq*/)
{
    return Waves{100000, 50000, 1000 * i, -2000, -3000, 7 * i};
}

inline VNA_COMPLEX expected_s11(const Waves& w)
{
    return cx_div(cx(float(w.s11_re), float(w.s11_im)), cx(float(w.fwd_re), float(w.fwd_im)));
}
inline VNA_COMPLEX expected_s21(const Waves& w)
{
    return cx_div(cx(float(w.s21_re), float(w.s21_im)), cx(float(w.fwd_re), float(w.fwd_im)));
}

class FakeAnalyzer {
public:
    // Identification: the answer byte (negative: none) and its delay.
    std::atomic<int> id_answer{0x32};
    std::atomic<int> id_delay_ms{0};
    // FIFO answers: delay before each, split into pieces with a pause between them,
    // or held back for its last byte; after stop_after records no more answers.
    std::atomic<int> fifo_delay_ms{0};
    std::atomic<int> pieces{1};
    std::atomic<int> piece_pause_ms{0};
    std::atomic<int> last_byte_delay_ms{0};
    std::atomic<int> stop_after{-1};
    // Out of step: one byte unasked in front of the FIFO answer of this number (counted from 0
    // at each set-up), or behind it; -1 for none.
    std::atomic<int> junk_before_read{-1};
    std::atomic<int> junk_after_read{-1};
    // Point number and waves of the seq-th record since the last set-up. The peer's thread
    // runs from construction on, so the script is handed over under a lock.
    using IndexFn = std::function<int(int seq, int points)>;
    using WavesFn = std::function<Waves(int index, int seq)>;
    void set_index_of(IndexFn f)
    {
        std::lock_guard<std::mutex> g(script_lock_);
        index_of_ = std::move(f);
    }
    void set_waves(WavesFn f)
    {
        std::lock_guard<std::mutex> g(script_lock_);
        waves_ = std::move(f);
    }

    FakeAnalyzer() : peer_([this](PtyPeer& p, const unsigned char* b, size_t n) { feed(p, b, n); }) {}
    const std::string& port() const { return peer_.port(); }
    std::vector<unsigned char> received() { return peer_.received(); }
    // A byte nobody asked for, now.
    void send_unasked(unsigned char b) { peer_.reply(&b, 1); }
    // The line goes away for good, as when an adapter is pulled.
    void hang_up() { peer_.hang_up(); }
    int fifo_reads() const { return fifo_reads_; }
    int setups() const { return setups_; }

private:
    void feed(PtyPeer& p, const unsigned char* b, size_t n)
    {
        pending_.insert(pending_.end(), b, b + n);
        for (;;) {
            if (pending_.empty()) return;
            const unsigned char op = pending_[0];
            const size_t len = op == 0x0D ? 1 : op == 0x20 ? 3 : op == 0x21 ? 4 : op == 0x23 ? 10 : op == 0x18 ? 3 : 1;
            if (pending_.size() < len) return;
            std::vector<unsigned char> f(pending_.begin(), pending_.begin() + static_cast<long>(len));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(len));
            frame(p, f);
        }
    }
    void frame(PtyPeer& p, const std::vector<unsigned char>& f)
    {
        switch (f[0]) {
            case 0x0D:
                if (id_answer >= 0) {
                    if (id_delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(id_delay_ms));
                    const unsigned char a = static_cast<unsigned char>(id_answer.load());
                    p.reply(&a, 1);
                }
                break;
            case 0x21:
                if (f[1] == 0x20) points_ = f[2] | f[3] << 8;
                break;
            case 0x20:
                if (f[1] == 0x30) {
                    seq_ = 0;
                    reads_since_setup_ = 0;
                    setups_++;
                }
                break;
            case 0x18:
                fifo(p, f[2]);
                break;
            default:
                break;
        }
    }
    void fifo(PtyPeer& p, int n)
    {
        fifo_reads_++;
        const int read = reads_since_setup_++;
        const unsigned char junk = 0x55;
        if (read == junk_before_read) p.reply(&junk, 1);
        if (stop_after >= 0 && seq_ >= stop_after) return;
        IndexFn index_of;
        WavesFn waves;
        {
            std::lock_guard<std::mutex> g(script_lock_);
            index_of = index_of_;
            waves = waves_;
        }
        std::vector<unsigned char> out(static_cast<size_t>(n) * 32, 0);
        for (int k = 0; k < n; k++) {
            unsigned char* r = &out[static_cast<size_t>(k) * 32];
            const int i = index_of(seq_, points_ > 0 ? points_ : 1);
            const Waves w = waves(i, seq_);
            put_le_s32(r + 0, w.fwd_re);
            put_le_s32(r + 4, w.fwd_im);
            put_le_s32(r + 8, w.s11_re);
            put_le_s32(r + 12, w.s11_im);
            put_le_s32(r + 16, w.s21_re);
            put_le_s32(r + 20, w.s21_im);
            put_le16(r + 24, static_cast<uint16_t>(i));
            seq_++;
        }
        if (fifo_delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(fifo_delay_ms));
        if (read == junk_after_read) out.push_back(junk);
        if (last_byte_delay_ms) {
            p.reply(out.data(), out.size() - 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(last_byte_delay_ms));
            p.reply(&out.back(), 1);
            return;
        }
        const size_t piece = (out.size() + pieces - 1) / pieces;
        for (size_t off = 0; off < out.size(); off += piece) {
            if (off && piece_pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(piece_pause_ms));
            p.reply(&out[off], std::min(piece, out.size() - off));
        }
    }

    std::mutex script_lock_;
    IndexFn index_of_ = [](int seq, int points) { return seq % points; };
    WavesFn waves_ = default_waves;
    std::vector<unsigned char> pending_;
    int points_ = 1;
    int seq_ = 0;
    int reads_since_setup_ = 0;
    std::atomic<int> fifo_reads_{0};
    std::atomic<int> setups_{0};
    PtyPeer peer_;
};

}  // namespace test

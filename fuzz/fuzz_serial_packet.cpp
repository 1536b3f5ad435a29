// The packet-mode receive parser of the serial ports on an arbitrary byte stream: the
// receive buffer is a heap block of its real size, and every packet it reports waiting
// carries the last bytes before its checksum, with the sum of the frame zero.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runtime/serial.h"

namespace {
// The record of a port as com_open leaves it in packet mode; no descriptor is ever used.
constexpr int FAKE_OPEN = 1 << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static COM port;
    static std::unique_ptr<unsigned char[]> rx(new unsigned char[COM_BUFFER_SIZE]);
    fuzz::bytes in{data, size};
    port.rxbuff = rx.get();
    port.rxsize = COM_BUFFER_SIZE;
    port.rxstatus = 0;
    port.rx0 = 0;
    port.rx1 = 0;
    port.centr = in.u8();
    port.mode = 1;
    port.open = FAKE_OPEN;

    std::vector<uint8_t> seen;
    for (size_t i = 0; i < in.n; i++) {
        com_packet_rx(&port, in.p[i]);
        seen.push_back(in.p[i]);
        if (port.rxstatus.load() != COM_PACKET_WAITING) continue;
        const int len = com_rxlen(&port);
        const int code = com_rxcode(&port);
        FUZZ_CHECK(len >= 0 && len <= COM_PACKET_MAX);
        FUZZ_CHECK(seen.size() >= static_cast<size_t>(len) + 3);
        // Frame: address, length, payload, checksum at the end of what was fed.
        const size_t end = seen.size();
        const uint8_t addr = seen[end - len - 3];
        FUZZ_CHECK(seen[end - len - 2] == len);
        FUZZ_CHECK(code == (addr & 0x0F));
        FUZZ_CHECK((addr & 0xF0) == (port.centr.load() & 0xF0));
        unsigned sum = 0;
        for (size_t k = end - len - 3; k < end; k++) sum += seen[k];
        FUZZ_CHECK((sum & 0xFF) == 0);
        unsigned char payload[COM_PACKET_MAX + 1];
        const int n = (in.n & 1) ? bload(&port, payload, sizeof payload) : bloadn(&port, payload, sizeof payload);
        FUZZ_CHECK(n == len);
        for (int k = 0; k < n; k++) {
            const uint8_t want = seen[end - len - 1 + k];
            FUZZ_CHECK(payload[k] == ((in.n & 1) ? want : static_cast<uint8_t>(~want)));
        }
        FUZZ_CHECK(port.rxstatus.load() == 0);
        FUZZ_CHECK(bload(&port, payload, sizeof payload) == -1);  // taken: nothing waits
    }
    port.open = 0;
    return 0;
}

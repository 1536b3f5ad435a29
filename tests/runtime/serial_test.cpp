// Serial ports against real pseudo-terminals: port 3 is pointed at the pty's slave side,
// the test plays the device on the master side.
#include "runtime/serial.h"
#include "runtime/timers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Upper bound for the polling loops, not a delay: eventually() and receive() return as soon as
// they have what they wait for, so a passing test doesn't spend this time.
constexpr int DEADLINE_MS = 5000;

// Polls cond about once a millisecond. It is tested before the clock is read, so a condition that
// already holds succeeds at once. The unsigned difference stays right when the millisecond counter
// wraps.
template <class F>
bool eventually(F cond)
{
    unsigned start = _time(nullptr);
    while (!cond()) {
        if (_time(nullptr) - start > static_cast<unsigned>(DEADLINE_MS)) return false;
        waitms(1);
    }
    return true;
}

// Gives each test a fresh pseudo-terminal. com3 is a global record that outlives the fixture
// object, so TearDown has to close it, or the next test would find the port still open.
class RuntimeSerial : public ::testing::Test {
protected:
    int master = -1;
    char slave[128] = {};

    void SetUp() override
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        // grantpt() and unlockpt() must both have run before the slave side can be opened.
        ASSERT_EQ(unlockpt(master), 0);
        ASSERT_EQ(ptsname_r(master, slave, sizeof slave), 0);
        serial_set_device(3, slave);
    }
    void TearDown() override
    {
        // The result is ignored on purpose: a test may have closed the port itself, and a second
        // close returns -1.
        com_close(&com3);
        // A null name takes port 3 back to the device of the port table, so the path of this pty
        // doesn't stay set for later users.
        serial_set_device(3, nullptr);
        close(master);
    }

    void open_port()
    {
        // com_open() also returns 0 when the device can't be opened, so the return value alone
        // proves nothing. Only a nonzero open field shows a usable descriptor.
        ASSERT_EQ(com_open(&com3, 115200), 0);
        ASSERT_NE(com3.open.load(), 0);
    }

    void send(const std::vector<unsigned char>& bytes)
    {
        // One write has to take the whole block; a short count fails the test. The master is
        // normally blocking, so a large block waits here until the slave side is read.
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads exactly n bytes from the master side (or what arrived before the deadline).
    std::vector<unsigned char> receive(size_t n)
    {
        std::vector<unsigned char> got;
        unsigned start = _time(nullptr);
        while (got.size() < n && _time(nullptr) - start < static_cast<unsigned>(DEADLINE_MS)) {
            pollfd pf{master, POLLIN, 0};
            // The short poll timeout brings control back to the loop condition, so the overall
            // deadline holds even when no byte arrives.
            if (poll(&pf, 1, 50) <= 0) continue;
            unsigned char buf[4096];
            ssize_t r = read(master, buf, sizeof buf);
            // A read takes whatever is there, up to 4096 bytes, so the result can be longer than
            // n. Callers compare the whole content, which makes surplus bytes show up as a
            // mismatch.
            if (r > 0) got.insert(got.end(), buf, buf + r);
        }
        return got;
    }
};

// Written by the receive thread, read by the test.
std::atomic<unsigned char> protocol_bytes[8];
// Counts the bytes past the eighth too, although these aren't stored, so a surplus is still
// visible in the count.
std::atomic<int> protocol_count{0};
void collect(COM*, unsigned char b)
{
    // Load and store instead of fetch_add is enough with a single receive thread writing. The byte
    // goes in before the count rises: a test that sees a count of 3 can read the first three
    // bytes.
    int n = protocol_count.load();
    if (n < 8) protocol_bytes[n].store(b);
    protocol_count.store(n + 1);
}
std::atomic<int> packet_events{0};
void on_packet(COM*)
{
    packet_events.fetch_add(1);
}

}  // namespace

TEST_F(RuntimeSerial, OpenCloseAndDoubleOpen)
{
    open_port();
    EXPECT_EQ(serial_fd(3), com3.open.load());
    EXPECT_EQ(com3.baud.load(), 115200);
    EXPECT_EQ(com3.rxsize.load(), COM_BUFFER_SIZE);
    EXPECT_EQ(com3.txstatus.load(), 1);
    EXPECT_EQ(com3.rx_task.load(), 0u) << "direct mode has no receive thread";
    // The refused second open leaves the first one intact, as the successful close right after it
    // shows.
    EXPECT_EQ(com_open(&com3, 115200), -1);
    EXPECT_EQ(com_close(&com3), 0);
    EXPECT_EQ(com3.open.load(), 0);
    EXPECT_EQ(serial_fd(3), -1);
    EXPECT_EQ(com_close(&com3), -1);
    open_port();  // the record can be opened again

    // A COM record outside the port set is an error (-1), unlike a known port whose device is
    // missing, where com_open() returns 0.
    COM other;
    EXPECT_EQ(com_open(&other, 115200), -1) << "not one of the four ports";
    EXPECT_EQ(com_open(nullptr, 115200), -1);
    EXPECT_EQ(serial_fd(7), -1);
}

TEST_F(RuntimeSerial, MissingDeviceBehavesAsClosedPort)
{
    serial_set_device(3, "/nonexistent/ttyQ9");
    // The 0 says that the record was accepted, not that a device was opened. Code that needs the
    // device has to look at the open field.
    EXPECT_EQ(com_open(&com3, 115200), 0);
    EXPECT_EQ(com3.open.load(), 0);
    EXPECT_EQ(com_rx_empty(&com3), 1);
    EXPECT_EQ(com_rx(&com3), -1);
    EXPECT_EQ(com_txsl(&com3, "x", 1), -1);
    EXPECT_EQ(com_txs(&com3, "x"), -1);
    EXPECT_EQ(com_rx_size(&com3), 0);
    // A closed port reports "not empty" here, while an open port with nothing to send reports 1.
    EXPECT_EQ(com_tx_empty(&com3), 0);
    EXPECT_EQ(bsave(&com3, "x", 1), -1);
    EXPECT_EQ(com_close(&com3), -1);

    std::string too_long(PATH_MAX + 10, 'a');
    serial_set_device(3, too_long.c_str());
    EXPECT_EQ(com_open(&com3, 115200), 0);
    EXPECT_EQ(com3.open.load(), 0) << "a name that does not fit is not cut to another path";
}

TEST_F(RuntimeSerial, BoardTableAndBcm2711Fallback)
{
    // A real device under one of these names would be opened and configured by the test, and the
    // expected open failures would not happen.
    for (const char* dev : {"/dev/ttyS3", "/dev/ttyUSB0", "/dev/ttyAMA1", "/dev/ttyAMA2"})
        if (access(dev, F_OK) == 0) GTEST_SKIP() << dev << " exists here";
    serial_set_device(3, nullptr);  // the port table's device
    EXPECT_STREQ(PORT3A, "/dev/ttyS3");
    EXPECT_STREQ(PORT3C, "/dev/ttyUSB0");
    EXPECT_STREQ(PORT1C, "/dev/ttyAMA1");
    EXPECT_STREQ(PORT2C, "/dev/ttyAMA2");

    RASPI4 = 0;
    EXPECT_EQ(com_open(&com3, 115200), 0);
    EXPECT_EQ(com3.open.load(), 0) << "no /dev/ttyS3 here";
    EXPECT_STREQ(PORT3C, "/dev/ttyUSB0") << "other boards do not look for it";

    // BCM2711 without /dev/ttyUSB0: the name is replaced for the rest of the run, whichever
    // port is being opened.
    RASPI4 = 1;
    EXPECT_EQ(com_open(&com1, 115200), 0);
    EXPECT_EQ(com1.open.load(), 0);
    EXPECT_STREQ(PORT3C, "/dev/ttyAMA2");
    // Puts the original name back, so that the next open has to make the replacement again, this
    // time through port 3 itself.
    snprintf(PORT3C, sizeof PORT3C, "%s", "/dev/ttyUSB0");
    EXPECT_EQ(com_open(&com3, 115200), 0) << "a port that failed to open can be opened again";
    EXPECT_EQ(com3.open.load(), 0);
    EXPECT_STREQ(PORT3C, "/dev/ttyAMA2");
    EXPECT_EQ(com_open(&com4, 115200), 0);
    EXPECT_EQ(com4.open.load(), 0) << "port 4 has no device on BCM2711 boards";
    // RASPI4 is a global and the fixture doesn't reset it, so the test has to leave it cleared.
    RASPI4 = 0;
}

TEST_F(RuntimeSerial, RawEightNOneSettings)
{
    open_port();
    termios t;
    ASSERT_EQ(tcgetattr(serial_fd(3), &t), 0);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_cflag & (PARENB | PARODD | CSTOPB | CRTSCTS));
    EXPECT_FALSE(t.c_iflag & (IGNBRK | INLCR | ICRNL | IXON | IXANY | IXOFF));
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag, 0u);
    // VMIN and VTIME both 0 make a read return at once with whatever is there. That is why the
    // descriptor can stay blocking, which the writes need.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B115200));
    EXPECT_FALSE(fcntl(serial_fd(3), F_GETFL) & O_NONBLOCK) << "writes wait, reads return at once";

    // A rate without a matching terminal constant is accepted and recorded in baud, but the line
    // still runs at 115200. The baud field therefore doesn't prove the real line speed.
    EXPECT_EQ(com_speed(&com3, 12345), 1);
    EXPECT_EQ(com3.baud.load(), 12345);
    ASSERT_EQ(tcgetattr(serial_fd(3), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(com_speed(&com3, 9600), 1);
    ASSERT_EQ(tcgetattr(serial_fd(3), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
}

TEST_F(RuntimeSerial, DirectModeReceivesEveryByteValue)
{
    open_port();
    protocol_mode(&com3, 0);
    EXPECT_EQ(com_rx_empty(&com3), 1);
    EXPECT_EQ(com_rx(&com3), -1) << "a read never waits";
    // These are the values a terminal layer likes to change or swallow: CR, LF, XON and XOFF. 0xFF
    // must come back as 255, since a sign-extended byte would look like the -1 for "nothing
    // there".
    send({0xFF, 0x00, 0x0D, 0x0A, 0x11, 0x13});
    // Waits for all six bytes first. com_rx() doesn't wait, so reading earlier could return -1 in
    // the middle of the sequence.
    ASSERT_TRUE(eventually([] { return com_rx_size(&com3) == 6; }));
    EXPECT_EQ(com_rx_empty(&com3), 0);
    EXPECT_EQ(com_rx(&com3), 255);
    EXPECT_EQ(com_rx(&com3), 0);
    EXPECT_EQ(com_rx(&com3), 0x0D) << "no CR/LF translation";
    EXPECT_EQ(com_rx(&com3), 0x0A);
    EXPECT_EQ(com_rx(&com3), 0x11) << "no XON/XOFF";
    EXPECT_EQ(com_rx(&com3), 0x13);
    EXPECT_EQ(com_rx(&com3), -1);

    send({1, 2, 3});
    ASSERT_TRUE(eventually([] { return com_rx_size(&com3) == 3; }));
    unsigned char buf[8];
    // Asking for 8 bytes with 3 pending returns 3: the size is a limit, not an amount to wait for.
    EXPECT_EQ(com_rxs(&com3, buf, sizeof buf), 3);
    EXPECT_EQ(buf[2], 3);
}

TEST_F(RuntimeSerial, LongSendArrivesWhole)
{
    open_port();
    std::vector<unsigned char> data(5000);
    // The i / 256 term shifts the pattern from one 256-byte block to the next: data[0] is 0, while
    // data[256] is 1792 + 1, which is 1 as a byte. With i * 7 alone all blocks would be equal and
    // a lost block in the middle would be harder to place.
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<unsigned char>(i * 7 + i / 256);
    std::vector<unsigned char> got;
    // The pty buffers only a limited amount and the port's writes block, so the master has to be
    // read while com_txsl() is sending. The test touches got again only after the join.
    std::thread drain([&] { got = receive(data.size()); });
    EXPECT_EQ(com_txsl(&com3, data.data(), static_cast<int>(data.size())), 0);
    drain.join();
    EXPECT_EQ(com3.tx0.load(), 0u);
    ASSERT_EQ(got.size(), data.size());
    EXPECT_EQ(got, data);
    EXPECT_EQ(com_tx_empty(&com3), 1);
    EXPECT_EQ(com_tx_full(&com3), 0);
    EXPECT_EQ(com_tx_size(&com3), 0);
}

TEST_F(RuntimeSerial, SendVariants)
{
    open_port();
    // com_txsll() leaves its bytes in the record, counted by tx0. The text compared below shows
    // that they still go out ahead of what later calls send.
    EXPECT_EQ(com_txsll(&com3, "ab", 2), 0);
    EXPECT_EQ(com3.tx0.load(), 2u) << "held back";
    EXPECT_EQ(com_tx(&com3, 'c'), 0);
    EXPECT_EQ(com_txs(&com3, ""), 0);
    EXPECT_EQ(com_txs(&com3, "de"), 0);
    com_printstr(&com3, "f\ng");
    com_printf(&com3, "<%d>\n", 42);
    // "ab", "c", "" and "de" join to abcde. com_printstr() and com_printf() turn each \n into
    // \r\n, so "f\ng" adds four bytes and "<%d>\n" with 42 adds six, 15 in all.
    std::string expect = "abcdef\r\ng<42>\r\n";
    auto got = receive(expect.size());
    EXPECT_EQ(std::string(got.begin(), got.end()), expect);
    EXPECT_EQ(com_tx_start(&com3), &com3);
    EXPECT_EQ(com3.txrun.load(), 1);
}

TEST_F(RuntimeSerial, RingModeWithReceiveThread)
{
    open_port();
    protocol_mode(&com3, 2);
    // Choosing the ring mode alone starts nothing here; the thread is checked for after
    // com_enable(). From then on the count comes from the ring that this thread fills.
    com_enable(&com3);
    ASSERT_NE(com3.rx_task.load(), 0u);
    send({'h', 'i', 0xFF, 0x00});
    ASSERT_TRUE(eventually([] { return com_rx_size(&com3) == 4; }));
    EXPECT_EQ(rxchars(&com3), 4);
    EXPECT_EQ(com_rx(&com3), 'h');
    EXPECT_EQ(com_rx(&com3), 'i');
    EXPECT_EQ(com_rx(&com3), 255);
    EXPECT_EQ(com_rx(&com3), 0);
    EXPECT_EQ(com_rx(&com3), -1);
    EXPECT_EQ(com_rx_empty(&com3), 1);
    unsigned char buf[4];
    EXPECT_EQ(com_rxs(&com3, buf, 4), 0) << "direct mode only";

    // More than the ring holds: the surplus is dropped, the ring stays consistent.
    std::vector<unsigned char> flood(COM_BUFFER_SIZE + 2000, 0x55);
    // Sent from its own thread, since the write can block until the receive thread has taken
    // enough off the line. It only finishes if that thread keeps reading when the ring is full.
    std::thread writer([&] { send(flood); });
    // The ring fills to COM_BUFFER_SIZE - 1 bytes and no further.
    ASSERT_TRUE(eventually([] { return com_rx_size(&com3) == static_cast<int>(COM_BUFFER_SIZE) - 1; }));
    writer.join();
    // Gives the surplus still in the pty time to pass through the receive thread. The size must be
    // the same afterwards: late bytes neither overwrite the ring nor make it look empty.
    waitms(50);
    EXPECT_EQ(com_rx_size(&com3), static_cast<int>(COM_BUFFER_SIZE) - 1);
    EXPECT_EQ(com_rx(&com3), 0x55);

    com_disable(&com3);
    EXPECT_EQ(com3.rx_task.load(), 0u);
}

TEST_F(RuntimeSerial, ProtocolCallbackGetsEveryByte)
{
    open_port();
    // Installing a callback starts the receive thread by itself, without com_enable(), and
    // com_close() ends it again.
    EXPECT_EQ(com_protocol(&com3, collect), 1);
    ASSERT_NE(com3.rx_task.load(), 0u);
    send({1, 2, 0xFF});
    ASSERT_TRUE(eventually([] { return protocol_count.load() == 3; }));
    EXPECT_EQ(protocol_bytes[0].load(), 1);
    EXPECT_EQ(protocol_bytes[1].load(), 2);
    EXPECT_EQ(protocol_bytes[2].load(), 0xFF);
    EXPECT_EQ(com_close(&com3), 0);
    EXPECT_EQ(com3.rx_task.load(), 0u);
    EXPECT_EQ(com_protocol(&com3, collect), 0) << "closed";
}

TEST_F(RuntimeSerial, PacketReceiverStates)
{
    // The byte after 0x03 carries the address in its high half and the code in its low half: 0x25
    // matches centr 0x20 with code 5, and 0x2C matches 0x2F with code 12. The last byte brings the
    // sum from there on to a multiple of 256: 0x25 + 0x02 + 0x10 + 0x20 + 0xA9 = 0x100. The 0x03
    // isn't part of the sum.
    struct {
        unsigned char centr;
        std::vector<unsigned char> line;
        bool complete;
        int code, length;
        std::vector<unsigned char> payload;
    } const cases[] = {
        {0x20, {0x00, 0x03, 0x25, 0x02, 0x10, 0x20, 0xA9}, true, 5, 2, {0x10, 0x20}},
        {0x30, {0x00, 0x03, 0x25, 0x02, 0x10, 0x20, 0xA9}, false, 0, 0, {}},
        {0x20, {0xFF, 0xFF, 0x00, 0x00, 0x03, 0x25, 0x02, 0x10, 0x20, 0xA9}, true, 5, 2, {0x10, 0x20}},
        {0x20, {0x00, 0x03, 0x25, 0x02, 0x10, 0x20, 0xAA}, false, 0, 0, {}},  // bad sum
        {0x2F, {0x00, 0x03, 0x2C, 0x00, 0xD4}, true, 12, 0, {}},              // empty payload
        {0x20, {0x00, 0x01, 0x03, 0x25, 0x00, 0xDB}, false, 0, 0, {}},        // broken sync
    };
    open_port();
    protocol_mode(&com3, 1);
    for (const auto& c : cases) {
        // Puts the receiver back to its start state, since a rejected line of the previous case
        // may have left it halfway through a packet.
        com3.rxstatus.store(0);
        com3.centr.store(c.centr);
        // Feeds the state machine directly. No receive thread runs in this test, so the state
        // after each byte is predictable.
        for (unsigned char b : c.line) com_packet_rx(&com3, b);
        ASSERT_EQ(com3.rxstatus.load() == COM_PACKET_WAITING, c.complete) << int(c.line.back());
        if (!c.complete) continue;
        EXPECT_EQ(com_rxcode(&com3), c.code);
        EXPECT_EQ(com_rxlen(&com3), c.length);
        com_packet_rx(&com3, 0x00);  // discarded while waiting
        unsigned char buf[8] = {};
        // bload() returns the payload length and not the buffer size, and frees the receiver for
        // the next packet. That is why a second call finds nothing and returns -1.
        EXPECT_EQ(bload(&com3, buf, sizeof buf), c.length);
        EXPECT_EQ(std::vector<unsigned char>(buf, buf + c.length), c.payload);
        EXPECT_EQ(com3.rxstatus.load(), 0);
        EXPECT_EQ(bload(&com3, buf, sizeof buf), -1) << "nothing waiting";
    }
}

TEST_F(RuntimeSerial, PacketModeEndToEnd)
{
    open_port();
    protocol_mode(&com3, 1);
    // bsave() addresses the packet with perif, while the receiver compares with centr. Both have 2
    // in the high half, so a frame sent out is accepted when it comes back.
    com3.centr.store(0x20);
    com3.perif.store(0x25);
    ASSERT_EQ(onrx(&com3, on_packet), 0);
    com_enable(&com3);
    ASSERT_NE(com3.rx_task.load(), 0u);

    const unsigned char payload[] = {0x10, 0x20};
    // The result counts payload bytes only. On the line the same packet takes ten: five of
    // lead-in, then address and code, length, two data bytes and the check byte.
    EXPECT_EQ(bsave(&com3, payload, 2), 2);
    auto sent = receive(10);
    EXPECT_EQ(sent, (std::vector<unsigned char>{0xFF, 0xFF, 0x00, 0x00, 0x03, 0x25, 0x02, 0x10, 0x20, 0xA9}));
    std::vector<unsigned char> big(COM_PACKET_MAX + 1, 1);
    EXPECT_EQ(bsave(&com3, big.data(), static_cast<int>(big.size())), -1) << "length is one byte";

    send(sent);  // loop it back: our own station address matches
    ASSERT_TRUE(eventually([] { return com3.rxstatus.load() == COM_PACKET_WAITING; }));
    // Waited for separately from the state, because the callback may run a moment after the packet
    // is marked as waiting.
    ASSERT_TRUE(eventually([] { return packet_events.load() >= 1; }));
    EXPECT_EQ(com_rxcode(&com3), 5);
    unsigned char buf[2] = {};
    EXPECT_EQ(bloadn(&com3, buf, 1), 1) << "limited by the caller's size";
    // bloadn() delivers the bytes inverted, so 0x10 arrives as 0xEF, whereas bload() copies them
    // unchanged.
    EXPECT_EQ(buf[0], static_cast<unsigned char>(~0x10));
    // Marks a packet as waiting by hand, so that com_polling() has a reason to call the handler
    // without new data on the line.
    com3.rxstatus.store(COM_PACKET_WAITING);
    int before = packet_events.load();
    com_polling(&com3);
    EXPECT_EQ(packet_events.load(), before + 1);
    // Installing the handler again also drops the waiting packet and sets the receiver back to its
    // start state.
    EXPECT_EQ(onrx(&com3, on_packet), 0);
    EXPECT_EQ(com3.rxstatus.load(), 0);

    protocol_mode(&com3, 0);
    EXPECT_EQ(bsave(&com3, payload, 2), -1) << "packet mode only";
}

TEST_F(RuntimeSerial, BlockModeAndDescriptorKeptWhole)
{
    // Push the descriptor past 255: the record must still hold it.
    std::vector<int> filler;
    // A new descriptor gets the lowest free number, so 300 open duplicates force the port above
    // 255. Cut to one byte, descriptor 303 would turn into 47, a different open file.
    for (int i = 0; i < 300; i++) filler.push_back(dup(master));
    open_port();
    EXPECT_GT(com3.open.load(), 255);
    EXPECT_EQ(com_txs(&com3, "ok"), 0);
    auto got = receive(2);
    EXPECT_EQ(std::string(got.begin(), got.end()), "ok");
    // Block mode sets VMIN to 1, so a read waits for at least one byte. It does so without
    // starting a receive thread.
    EXPECT_EQ(com_block(&com3, 1), 1);
    termios t;
    ASSERT_EQ(tcgetattr(serial_fd(3), &t), 0);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(com3.rx_task.load(), 0u);
    for (int fd : filler) close(fd);
}

TEST_F(RuntimeSerial, CloseAndReopenWhileDataArrives)
{
    // While the port is closed nobody drains the line: the writer must not block in a write
    // that never finishes (it would never see the stop).
    ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK), 0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<unsigned char> burst(512, 0xA5);
        while (!stop.load()) {
            pollfd pf{master, POLLOUT, 0};
            // The poll timeout lets the loop look at stop even while the line is full. A write
            // that fails on the full line is only a reason to wait a little.
            if (poll(&pf, 1, 10) > 0 && write(master, burst.data(), burst.size()) < 0) waitms(1);
        }
    });
    for (int round = 0; round < 20; round++) {
        ASSERT_EQ(com_open(&com3, 115200), 0);
        ASSERT_NE(com3.open.load(), 0);
        // Even rounds use the ring and odd rounds the packet receiver, so both are shut down under
        // incoming data.
        protocol_mode(&com3, round % 2 ? 1 : 2);
        com_enable(&com3);
        waitms(5);
        // Limited to 100 reads, because the writer keeps refilling the line and waiting for
        // "empty" might not end.
        for (int i = 0; i < 100 && com_rx(&com3) >= 0; i++) {}
        // The close has to end the receive thread before the buffer goes away, since the thread
        // may be storing a byte at this moment. Both fields must be cleared when it returns.
        EXPECT_EQ(com_close(&com3), 0);
        EXPECT_EQ(com3.rx_task.load(), 0u);
        EXPECT_EQ(com3.rxbuff.load(), nullptr);
    }
    stop.store(true);
    writer.join();
}

// Serial ports on Linux terminal devices: direct, ring and packet mode.
#include "runtime/serial.h"

#include "runtime/locks.h"
#include "runtime/tasks.h"
#include "runtime/timers.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Runs four serial ports on raw 8N1 terminal devices, each described by one COM record holding the
// descriptor (0 = closed), mode, callbacks and buffers. In direct mode (mode 0, no protocol
// function) callers read the device themselves; otherwise local_com_task reads it and feeds the
// packet decoder, the protocol function or a ring. Outgoing bytes collect in txbuff until flush_tx
// writes them. The order of calls is com_open, then protocol_mode, which wipes the callbacks, then
// onrx or com_protocol, and com_enable to start the receive task where the mode needs it.
COM com1, com2, com3, com4;
std::atomic<int> COM_REMOTE;

char PORT1A[COM_DEVICE_NAME] = "/dev/ttyS1";
char PORT1B[COM_DEVICE_NAME] = "/dev/serial0";
char PORT1C[COM_DEVICE_NAME] = "/dev/ttyAMA1";
char PORT2A[COM_DEVICE_NAME] = "/dev/ttyS2";
char PORT2B[COM_DEVICE_NAME] = "/dev/serial1";
char PORT2C[COM_DEVICE_NAME] = "/dev/ttyAMA2";
char PORT3A[COM_DEVICE_NAME] = "/dev/ttyS3";
char PORT3C[COM_DEVICE_NAME] = "/dev/ttyUSB0";
char PORT4A[COM_DEVICE_NAME] = "/dev/ttyS4";

// The start-up sequence sets the board generation; a definition there takes precedence.
__attribute__((weak)) int RASPI4 = 0;

namespace {

constexpr const char* PORT3_BCM2711_FALLBACK = "/dev/ttyAMA2";
constexpr int SETTLE_MS = 10;
constexpr unsigned IDLE_PAUSE_US = 100;
constexpr int WRITE_STALL_MS = 1000;  // a write that makes no progress this long is given up
constexpr unsigned char PACKET_LEAD = 0xFF;
constexpr unsigned char PACKET_SYNC = 0x00;
constexpr unsigned char PACKET_START = 0x03;
// An address byte carries two values: the high four bits select the receiver and the low four are
// a code passed on to it.
constexpr unsigned char ADDRESS_HIGH = 0xF0;
constexpr unsigned char CODE_MASK = 0x0F;
// Steps of the packet decoder, kept in rxstatus between bytes so that a packet may arrive spread
// over several reads. COM_PACKET_WAITING is the further state, for a complete packet not yet
// fetched.
enum PacketState : unsigned char { P_IDLE, P_SYNC, P_ADDRESS, P_LENGTH, P_PAYLOAD, P_CHECKSUM };

// Buffers of the four ports: fixed storage, handed to the record while it is open.
unsigned char rx_store[COM_PORTS][COM_BUFFER_SIZE];
unsigned char tx_store[COM_PORTS][COM_BUFFER_SIZE];

// The termios speed codes are not the rates themselves, so a number has to be looked up.
struct Rate {
    long rate;
    speed_t code;
};
constexpr std::array<Rate, 30> RATES = {{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
}};

speed_t rate_code(long rate)
{
    for (const Rate& r : RATES)
        if (r.rate == rate) return r.code;
    // A rate missing from the table, such as 100000, runs the line at 115200.
    return B115200;
}

COM* record_of(int port)
{
    switch (port) {
        case 1:
            return &com1;
        case 2:
            return &com2;
        case 3:
            return &com3;
        case 4:
            return &com4;
        default:
            return nullptr;
    }
}

// Compares addresses, so only the four global records count as ports; a copy of one, or null,
// gives 0.
int port_of(const COM* c)
{
    for (int p = 1; p <= COM_PORTS; p++)
        if (record_of(p) == c) return p;
    return 0;
}

bool exists(const char* path)
{
    return access(path, F_OK) == 0;
}

bool direct_mode(const COM* c)
{
    return c->mode.load() == 0 && c->protocol.load() == nullptr;
}

// Opens a terminal device and sets it raw 8N1.  O_NONBLOCK only while opening (a line
// without carrier would block the open); O_NOCTTY so that the device never becomes the
// controlling terminal (a hangup must not kill the program).
int open_device(const char* path)
{
    if (!path || !path[0]) return 0;
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    if (fd == 0) {  // 0 means "closed" in the record: keep the device on another number
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        if (moved < 0) return 0;
        fd = moved;
    }
    termios t;
    if (tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return 0;
    }
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    // Flow control by XON/XOFF and the CR/LF translations must be off, or bytes of binary data
    // would be swallowed or changed.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | INLCR | ICRNL | IXON | IXANY | IXOFF);
    t.c_oflag = 0;
    // Without canonical mode, bytes can be read as they arrive instead of after a line end; echo
    // and signal characters are off as well.
    t.c_lflag = 0;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB | PARODD);
    // CS8 sets both bits of the size field on Linux, so the old size need not be cleared first.
    // CLOCAL ignores the modem lines.
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    // With both values 0 a read returns at once, even with nothing received. com_rx relies on this
    // to give -1 instead of waiting, until com_block raises VMIN.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        ::close(fd);
        return 0;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    waitms(SETTLE_MS);
    return fd;
}

// Writes all of it; the caller does not look at the result.
void write_all(int fd, const unsigned char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            pollfd pf{fd, POLLOUT, 0};
            if (poll(&pf, 1, WRITE_STALL_MS) <= 0) return;
        } else {
            return;
        }
    }
}

void flush_tx(COM* c)
{
    unsigned char* buf = c->txbuff.load();
    unsigned n = c->tx0.load();
    int fd = c->open.load();
    if (buf && n && fd) write_all(fd, buf, n);
    // The count goes back to 0 even when the port is closed or the write was cut short, so unsent
    // bytes are dropped and not repeated later.
    c->tx0.store(0);
}

// Appends one byte; more than COM_TX_FLUSH waiting are written at once, after the
// output queue has drained, so the buffer never overflows.
void append_tx(COM* c, unsigned char b)
{
    unsigned char* buf = c->txbuff.load();
    if (!buf) return;
    unsigned n = c->tx0.load();
    buf[n] = b;
    c->tx0.store(n + 1);
    c->txchk.store(static_cast<unsigned char>(c->txchk.load() + b));
    if (n + 1 > COM_TX_FLUSH) {
        tcdrain(c->open.load());
        flush_tx(c);
    }
}

// A port has at most one receive task; a second call while its handle is set does nothing.
void start_rx(COM* c)
{
    if (c->rx_task.load() != 0) return;
    c->rx_task.store(exec_task_hidden(local_com_task, reinterpret_cast<unsigned long>(c), 1));
}

void stop_rx(COM* c)
{
    // The exchange hands the task to exactly one caller, so two threads stopping the port do not
    // remove it twice.
    unsigned long t = c->rx_task.exchange(0);
    if (t) remove_task_hidden(t);
}

// Also drops bytes still waiting in txbuff, since tx0 counts them. The receive task is neither
// started nor stopped here.
void clear_protocol_state(COM* c)
{
    c->subrx.store(nullptr);
    c->subtx.store(nullptr);
    c->rx0.store(0);
    c->rx1.store(0);
    c->protocol.store(nullptr);
    c->tx0.store(0);
    c->tx1.store(0);
    c->rxstatus.store(0);
    c->txstatus.store(0);
    c->rxchk.store(0);
    c->txchk.store(0);
}

void idle_pause()
{
    timespec ts{0, static_cast<long>(IDLE_PAUSE_US) * 1000};
    nanosleep(&ts, nullptr);
}

// The sleep is a cancellation point, which gives the receive task a place to end while it has
// nothing in hand.
void cancellable_pause()
{
    int old_state;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old_state);
    idle_pause();
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_state);
}

// Counts the bytes waiting in the kernel's output queue; those still in txbuff are not included.
int output_queue(int fd, int* count)
{
    return ioctl(fd, TIOCOUTQ, count);
}

// After decoding, rx[0] holds the length, the payload starts at rx[1] and rx0 repeats the length.
// A packet of 5 bytes fetched with size 3 gives 3, and the other 2 are lost.
int copy_packet(COM* c, void* buffer, int size, bool invert)
{
    if (!c || !c->open.load() || c->mode.load() != 1 || c->rxstatus.load() != COM_PACKET_WAITING) return -1;
    unsigned char* rx = c->rxbuff.load();
    if (!rx || !buffer || size < 0) return -1;
    int n = static_cast<int>(c->rx0.load());
    if (size < n) n = size;
    auto* out = static_cast<unsigned char*>(buffer);
    for (int i = 0; i < n; i++) out[i] = invert ? static_cast<unsigned char>(~rx[1 + i]) : rx[1 + i];
    // Only now may the decoder reuse the buffer; until this point it ignores incoming bytes.
    c->rxstatus.store(0);
    return n;
}

}  // namespace

// Replaces the built-in device choice from the next open on; null or "" restores it. A port that
// is already open keeps its device.
void serial_set_device(int port, const char* device)
{
    COM* c = record_of(port);
    if (!c) return;
    c->device_invalid = false;
    c->device[0] = 0;
    if (!device || !device[0]) return;
    size_t n = strlen(device);
    if (n >= sizeof(c->device)) {  // cannot be a device path: make the open fail
        c->device_invalid = true;
        return;
    }
    memcpy(c->device, device, n + 1);
}

int serial_fd(int port)
{
    COM* c = record_of(port);
    int fd = c ? c->open.load() : 0;
    return fd ? fd : -1;
}

// n counts from 0, so 0 is com1. A device set by serial_set_device comes before the built-in
// names, and 0 is returned when nothing could be opened.
int open_local_com(int n)
{
    COM* c = record_of(n + 1);
    if (!c) return 0;
    if (c->device_invalid) return 0;
    if (c->device[0]) return open_device(c->device);
    if (RASPI4) {
        // The replacement stays in PORT3C for later opens too.
        if (!exists(PORT3C)) snprintf(PORT3C, sizeof(PORT3C), "%s", PORT3_BCM2711_FALLBACK);
        switch (n) {
            case 0:
                return open_device(PORT1C);
            case 1:
                return open_device(PORT2C);  // pin functions: no GPIO block on this system
            case 2:
                return open_device(PORT3C);
            default:
                return 0;
        }
    }
    int fd = 0;
    switch (n) {
        case 0:
            fd = open_device(PORT1A);
            // The second name is tried only when the first device cannot be opened or is not a
            // terminal.
            return fd ? fd : open_device(PORT1B);
        case 1:
            fd = open_device(PORT2A);
            return fd ? fd : open_device(PORT2B);
        case 2:
            return open_device(PORT3A);
        case 3:
            return open_device(PORT4A);
        default:
            return 0;
    }
}

// Returns -1 for a foreign record or a port already open. A result of 0 means the record was set
// up, not that a device was found: in that case serial_fd still gives -1.
int com_open(COM* c, long rate)
{
    int port = port_of(c);
    if (port == 0) return -1;
    if (c->open.load() != 0) return -1;
    clear_protocol_state(c);
    c->multi.store(0);
    c->open.store(open_local_com(port - 1));
    c->baud.store(rate);
    // The descriptor must be stored first, because com_speed takes it from the record.
    if (c->open.load()) com_speed(c, rate);
    c->echo.store(0);
    c->txrun.store(0);
    c->rxsize.store(COM_BUFFER_SIZE);
    c->txsize.store(COM_BUFFER_SIZE);
    memset(rx_store[port - 1], 0, COM_BUFFER_SIZE);
    memset(tx_store[port - 1], 0, COM_BUFFER_SIZE);
    c->rxbuff.store(rx_store[port - 1]);
    c->txbuff.store(tx_store[port - 1]);
    c->mode.store(0);
    c->multi.store(0);
    // Mode is 0 and protocol null at this point, so this leaves the port in direct mode without a
    // receive task.
    com_enable(c);
    return 0;
}

// Call it before onrx and com_protocol, whose settings it erases. It does not start the receive
// task; com_enable or com_protocol does that.
int protocol_mode(COM* c, int mode)
{
    if (!c) return 0;
    c->mode.store(static_cast<unsigned char>(mode));
    clear_protocol_state(c);
    return 0;
}

int com_close(COM* c)
{
    if (!c || c->open.load() == 0) return -1;
    c->txstatus.store(0);
    // The task goes before the descriptor is closed, so that it is not left reading a number the
    // system may give to another file. Bytes queued by com_txsll and not yet flushed are not
    // written.
    stop_rx(c);
    int fd = c->open.exchange(0);
    ::close(fd);
    c->subrx.store(nullptr);
    c->subtx.store(nullptr);
    c->multi.store(0);
    c->rxbuff.store(nullptr);
    c->txbuff.store(nullptr);
    return 0;
}

int com_speed(COM* c, long rate)
{
    if (!c) return 0;
    c->baud.store(rate);
    int fd = c->open.load();
    if (!fd) return 0;
    termios t;
    if (tcgetattr(fd, &t) != 0) return 0;
    speed_t code = rate_code(rate);
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    // The new rate applies at once, even to bytes still queued; wait for com_tx_empty first if
    // they must leave at the old rate.
    return tcsetattr(fd, TCSANOW, &t) == 0 ? 1 : 0;
}

// A null record does not stand for a port: it clears COM_REMOTE, and com_disable with null sets
// it.
int com_enable(COM* c)
{
    if (!c) {
        COM_REMOTE.store(0);
        return 0;
    }
    c->txstatus.store(1);
    if (c->mode.load() != 0 || c->protocol.load() != nullptr)
        start_rx(c);
    else
        stop_rx(c);
    return 0;
}

int com_disable(COM* c)
{
    if (!c) {
        COM_REMOTE.store(1);
        return 0;
    }
    c->txstatus.store(0);
    stop_rx(c);
    return 0;
}

int com_protocol(COM* c, com_protocol_fn fn)
{
    if (!c || !c->open.load()) return 0;
    c->txstatus.store(0);
    // The task is stopped while the function is exchanged, so a block of received bytes is not
    // split between the old and the new one. In mode 1 the packet decoder takes precedence and fn
    // is not called.
    stop_rx(c);
    c->txstatus.store(1);
    c->protocol.store(fn);
    if (c->mode.load() != 0 || fn) start_rx(c);
    return 1;
}

int com_block(COM* c, int min_count)
{
    if (!c || !c->open.load()) return 0;
    int fd = c->open.load();
    termios t;
    if (tcgetattr(fd, &t) != 0) return 0;
    if (min_count < 0) min_count = 0;
    if (min_count > 255) min_count = 255;  // VMIN is one byte
    // With 0 a read returns at once; with a larger count it waits for data, so com_rx in direct
    // mode then blocks on a silent line. A request for 300 becomes 255.
    t.c_cc[VMIN] = static_cast<cc_t>(min_count);
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return 0;
    c->txstatus.store(0);
    // Restarting the task makes its next read begin under the new setting.
    stop_rx(c);
    com_enable(c);
    return 1;
}

int com_rx_empty(COM* c)
{
    if (!c || !c->open.load()) return 1;
    if (direct_mode(c)) {
        int n = 0;
        if (ioctl(c->open.load(), FIONREAD, &n) != 0 || n == 0) return 1;
        return 0;
    }
    return c->rx0.load() == c->rx1.load() ? 1 : 0;
}

// Gives the byte as 0..255, or -1 when there is none.
int com_rx(COM* c)
{
    if (!c || !c->open.load()) return -1;
    if (direct_mode(c)) {
        unsigned char b;
        return ::read(c->open.load(), &b, 1) == 1 ? b : -1;
    }
    unsigned char* rx = c->rxbuff.load();
    unsigned size = c->rxsize.load();
    unsigned r = c->rx0.load();
    if (!rx || size == 0 || r == c->rx1.load()) return -1;
    int b = rx[r];
    // The position moves only after the byte has been taken, because the receive task may refill
    // the slot from then on. This side writes rx0 and the task writes rx1, so the ring needs no
    // lock.
    c->rx0.store((r + 1) % size);
    return b;
}

int com_txsl(COM* c, const void* bytes, int count)
{
    if (!c || !c->open.load()) return -1;
    if (!bytes || count <= 0) return 0;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < count; i++) append_tx(c, p[i]);
    flush_tx(c);
    return 0;
}

// Queues without the final flush: the bytes leave with the next com_tx, com_txsl or bsave on the
// port, ahead of that call's own data, or earlier once more than COM_TX_FLUSH are waiting.
int com_txsll(COM* c, const void* bytes, int count)
{
    if (!c || !c->open.load()) return -1;
    if (!bytes || count <= 0) return 0;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < count; i++) append_tx(c, p[i]);
    return 0;
}

int com_txs(COM* c, const char* text)
{
    return com_txsl(c, text, text ? static_cast<int>(strlen(text)) : 0);
}

int com_tx(COM* c, unsigned char byte)
{
    if (!c || !c->open.load()) return 0;
    append_tx(c, byte);
    flush_tx(c);
    return 0;
}

void com_printstr(COM* c, const char* text)
{
    if (!c || !c->open.load() || !text) return;
    for (; *text; text++) {
        // Terminals need a carriage return as well, so "ok\n" goes out as four bytes.
        if (*text == '\n') com_tx(c, '\r');
        com_tx(c, static_cast<unsigned char>(*text));
    }
}

void com_printf(COM* c, const char* format, ...)
{
    static char buffer[80];
    // The buffer is shared by all ports and threads, so the lock is held until the text has been
    // sent. Text beyond 79 characters is cut off.
    _p(LOCK_COM_PRINTF);
    va_list ap;
    va_start(ap, format);
    vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    com_printstr(c, buffer);
    _v(LOCK_COM_PRINTF);
}

int com_tx_empty(COM* c)
{
    if (!c || !c->open.load()) return 0;
    int n = 0;
    // On an open port a failed query counts as empty, so a loop waiting for the queue to drain can
    // end.
    if (output_queue(c->open.load(), &n) != 0) return 1;
    return n == 0 ? 1 : 0;
}

int com_tx_full(COM* c)
{
    if (!c || !c->open.load()) return 0;
    int n = 0;
    if (output_queue(c->open.load(), &n) != 0) return 1;
    return n >= COM_TX_FULL_QUEUE ? 1 : 0;
}

int com_rx_size(COM* c)
{
    if (!c || !c->open.load()) return 0;
    if (direct_mode(c)) {
        int n = 0;
        return ioctl(c->open.load(), FIONREAD, &n) == 0 ? n : 0;
    }
    unsigned size = c->rxsize.load();
    if (size == 0) return 0;
    // The size is added before subtracting to keep the unsigned value from wrapping: with size
    // 100, rx0 98 and rx1 3 the result is 105 - 98 = 7 modulo 100, that is 103 - 98 = 5 bytes once
    // rx1 is put in.
    return static_cast<int>((c->rx1.load() + size - c->rx0.load()) % size);
}

int rxchars(COM* c)
{
    return com_rx_size(c);
}

int com_tx_size(COM* c)
{
    if (!c || !c->open.load()) return 0;
    int n = 0;
    return output_queue(c->open.load(), &n) == 0 ? n : 0;
}

COM* com_tx_start(COM* c)
{
    if (c && c->open.load()) c->txrun.store(1);
    return c;
}

int com_rxs(COM* c, void* buffer, int size)
{
    // Outside direct mode the receive task owns the input, so reading here would steal from it.
    if (!c || !c->open.load() || !direct_mode(c) || !buffer || size <= 0) return 0;
    ssize_t n = ::read(c->open.load(), buffer, static_cast<size_t>(size));
    return n > 0 ? static_cast<int>(n) : 0;
}

int onrx(COM* c, com_event_fn fn)
{
    if (!c || !c->open.load()) return -1;
    c->subrx.store(fn);
    // Discards a packet that is waiting or half received, so the new callback starts with a fresh
    // one.
    c->rxstatus.store(0);
    return 0;
}

int ontx(COM* c, com_event_fn fn)
{
    if (!c || !c->open.load()) return -1;
    c->subtx.store(fn);
    c->txstatus.store(0);
    return 0;
}

// Runs the callback on the caller's thread. The state is left alone, so unless the callback
// fetches the packet with bload or bloadn, the next poll calls it again.
void com_polling(COM* c)
{
    if (!c || !c->open.load() || c->rxstatus.load() != COM_PACKET_WAITING) return;
    com_event_fn fn = c->subrx.load();
    if (fn) fn(c);
}

// Sends FF FF 00 00 03, the address, the length, the payload and a checksum, and returns count.
int bsave(COM* c, const void* bytes, int count)
{
    if (!c || !c->open.load() || c->mode.load() != 1) return -1;
    // The length travels in one byte: a longer payload could not be framed.
    if (count < 0 || count > COM_PACKET_MAX || (count > 0 && !bytes)) return -1;
    const auto* p = static_cast<const unsigned char*>(bytes);
    const unsigned char perif = c->perif.load();
    const auto length = static_cast<unsigned char>(count);
    append_tx(c, PACKET_LEAD);
    append_tx(c, PACKET_LEAD);
    append_tx(c, PACKET_SYNC);
    append_tx(c, PACKET_SYNC);
    append_tx(c, PACKET_START);
    append_tx(c, perif);
    append_tx(c, length);
    unsigned char sum = static_cast<unsigned char>(perif + length);
    for (int i = 0; i < count; i++) {
        append_tx(c, p[i]);
        sum = static_cast<unsigned char>(sum + p[i]);
    }
    // The negated sum makes address, length, payload and checksum add up to 0 modulo 256. Address
    // 0x12 with payload 01 02 sums to 0x17, so 0xE9 is sent.
    append_tx(c, static_cast<unsigned char>(-sum));
    // append_tx has been adding the lead and sync bytes to txchk as well; this replaces that total
    // with the packet's own sum.
    c->txchk.store(sum);
    flush_tx(c);
    return count;
}

int bload(COM* c, void* buffer, int size)
{
    return copy_packet(c, buffer, size, false);
}
int bloadn(COM* c, void* buffer, int size)
{
    return copy_packet(c, buffer, size, true);
}

// A settled value only while a packet is waiting; the same holds for com_rxcode, whose field
// counts payload bytes during reception.
int com_rxlen(COM* c)
{
    if (!c || !c->open.load()) return -1;
    return static_cast<int>(c->rx0.load());
}

int com_rxcode(COM* c)
{
    if (!c || !c->open.load()) return -1;
    return static_cast<int>(c->rx1.load());
}

// Takes one byte further through the packet states. The lead bytes FF are passed over in the idle
// state, and repeated sync bytes keep it in P_SYNC until the start byte comes.
void com_packet_rx(COM* c, unsigned char b)
{
    unsigned char* rx = c->rxbuff.load();
    if (!rx) return;
    switch (c->rxstatus.load()) {
        case P_IDLE:
            if (b == PACKET_SYNC) c->rxstatus.store(P_SYNC);
            break;
        case P_SYNC:
            if (b == PACKET_START)
                c->rxstatus.store(P_ADDRESS);
            else if (b != PACKET_SYNC)
                c->rxstatus.store(P_IDLE);
            break;
        case P_ADDRESS:
            c->rxchk.store(b);
            rx[0] = b & CODE_MASK;
            // Only the high four bits are compared: 0x12 is accepted when centr is 0x10, with code
            // 2 kept in rx[0]. A packet for another address returns the decoder to idle.
            c->rxstatus.store((b & ADDRESS_HIGH) == (c->centr.load() & ADDRESS_HIGH) ? P_LENGTH : P_IDLE);
            break;
        case P_LENGTH:
            c->rxchk.store(static_cast<unsigned char>(c->rxchk.load() + b));
            c->rx0.store(b);
            c->rx1.store(0);
            // An empty packet has to skip the payload state, which would otherwise take the
            // checksum for data.
            c->rxstatus.store(b > 0 ? P_PAYLOAD : P_CHECKSUM);
            break;
        case P_PAYLOAD: {
            c->rxchk.store(static_cast<unsigned char>(c->rxchk.load() + b));
            unsigned n = c->rx1.load();
            // Payload starts at index 1 because rx[0] holds the code; the test keeps the index
            // inside the buffer.
            if (n < c->rxsize.load() - 1) {
                n++;
                rx[n] = b;
                c->rx1.store(n);
            }
            if (n >= c->rx0.load()) c->rxstatus.store(P_CHECKSUM);
            break;
        }
        case P_CHECKSUM: {
            unsigned char length = static_cast<unsigned char>(c->rx0.load());
            // The code must leave rx[0] before the length is put there.
            c->rx1.store(rx[0]);
            rx[0] = length;
            unsigned char sum = static_cast<unsigned char>(c->rxchk.load() + b);
            c->rxchk.store(sum);
            // For the packet in bsave's example 0x17 + 0xE9 wraps to 0 and the packet is kept;
            // with any other sum it is dropped without notice.
            c->rxstatus.store(sum == 0 ? COM_PACKET_WAITING : static_cast<unsigned char>(P_IDLE));
            break;
        }
        default:  // a packet is waiting: discarded
            break;
    }
}

void* local_com_task(void* record)
{
    COM* c = static_cast<COM*>(record);
    set_task_name("local_com_task");
    lock_ram(0);
    set_priority(0, 0);
    unsigned char chunk[COM_RX_CHUNK];
    // The thread is ended by cancellation: allow it only while waiting for the line, never
    // inside a callback or halfway through updating the ring.
    int old_state;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_state);
    for (;;) {
        int fd = c->open.load();
        if (!fd) {
            cancellable_pause();
            continue;
        }
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old_state);
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_state);
        if (n <= 0) {
            // Also after an error: a line that keeps failing (hung up) must not spin a core.
            cancellable_pause();
            continue;
        }
        unsigned char* rx = c->rxbuff.load();
        // The port may have been closed during the read, so the buffer and descriptor are checked
        // again before the bytes are used.
        if (!c->open.load() || !rx) continue;
        unsigned char mode = c->mode.load();
        com_protocol_fn proto = c->protocol.load();
        if (mode == 1) {
            // Decoding stops at a complete packet and the rest of this read is dropped. The
            // callback runs on this thread, and again after each later read until the packet is
            // fetched.
            for (ssize_t i = 0; i < n && c->rxstatus.load() != COM_PACKET_WAITING; i++) com_packet_rx(c, chunk[i]);
            com_event_fn fn = c->subrx.load();
            if (c->open.load() && c->rxstatus.load() == COM_PACKET_WAITING && fn) fn(c);
        } else if (proto) {
            for (ssize_t i = 0; i < n; i++) proto(c, chunk[i]);
        } else {
            unsigned size = c->rxsize.load();
            for (ssize_t i = 0; i < n && size; i++) {
                unsigned w = c->rx1.load();
                unsigned next = (w + 1) % size;
                // One slot stays free, because equal positions mean empty: a ring of 8 holds 7
                // bytes.
                if (next == c->rx0.load()) break;  // ring full: the rest of this read is lost
                rx[w] = chunk[i];
                // Published after the byte is in place, so com_rx never sees a slot that has not
                // been filled.
                c->rx1.store(next);
            }
        }
    }
    return nullptr;
}

// serial.h - the four numbered serial ports on Linux terminal devices
//
//   serial_set_device(3, "/dev/ttyACM0");  // optional: replaces port 3's table device
//   com_open(&com3, 115200);               // 0 (check com3.open), -1 if already open
//   protocol_mode(&com3, 0);               // direct mode: no receive thread
//   com_txsl(&com3, bytes, n);             // one write per operation
//   while (!com_rx_empty(&com3)) b = com_rx(&com3);   // never blocks
//   poll() on serial_fd(3) may be used to wait for input with a deadline.
//   com_close(&com3);
//
// Modes: direct (mode 0, no protocol callback): every receive reads the device.  Ring mode
// (mode 0 with a protocol callback, or mode 2..255): a receive thread fills the ring or calls
// the callback for each byte.  Packet mode (mode 1): the receive thread assembles packets
// 00 00 03 addr len payload... sum; bsave/bload send and take them.  After protocol_mode()
// into ring or packet mode call com_enable() to start the receive thread.
//
// The line is raw 8N1, no flow control, modem lines ignored, reads return at once.
// `open` holds the whole descriptor (non-zero exactly while the port is open).
// Results: 0 / -1 as documented per operation; a device that cannot be opened leaves
// `open` 0 and every transfer then fails.
#pragma once

#include <atomic>
#include <climits>

constexpr unsigned COM_BUFFER_SIZE = 16384;  // receive ring and transmit buffer
constexpr unsigned COM_TX_FLUSH = 4000;      // more than this buffered -> written at once
constexpr int COM_RX_CHUNK = 1024;           // receive thread read size
constexpr int COM_TX_FULL_QUEUE = 1024;      // com_tx_full threshold
constexpr int COM_PORTS = 4;
constexpr int COM_DEVICE_NAME = 32;                // size of the port table texts
constexpr unsigned char COM_PACKET_WAITING = 255;  // rxstatus of a complete packet
constexpr int COM_PACKET_MAX = 255;

struct COM;
using com_event_fn = void (*)(COM*);
using com_protocol_fn = void (*)(COM*, unsigned char);

struct COM {
    std::atomic<int> open;            // descriptor; 0 = closed
    std::atomic<unsigned char> mode;  // 0 direct/ring, 1 packet
    std::atomic<long> baud;
    std::atomic<com_event_fn> subrx;  // packet waiting
    std::atomic<com_event_fn> subtx;  // stored by ontx only
    std::atomic<unsigned> rx0;        // ring read index / packet payload length
    std::atomic<unsigned> rx1;        // ring write index / packet code
    std::atomic<unsigned> tx0;        // bytes in the transmit buffer
    std::atomic<unsigned> tx1;
    std::atomic<unsigned char*> rxbuff;
    std::atomic<unsigned char*> txbuff;
    std::atomic<unsigned char> rxstatus;  // packet receiver state, 255 = packet waiting
    std::atomic<unsigned char> txstatus;
    std::atomic<unsigned char> rxchk;
    std::atomic<unsigned char> txchk;
    std::atomic<unsigned> rxsize;
    std::atomic<unsigned> txsize;
    std::atomic<unsigned char> centr;  // station address (high four bits matched)
    std::atomic<unsigned char> perif;  // address byte of packets sent
    std::atomic<unsigned char> echo;
    std::atomic<unsigned char> txrun;
    std::atomic<com_protocol_fn> protocol;
    std::atomic<unsigned> rx2, rx3;
    std::atomic<unsigned char> multi;
    std::atomic<unsigned char*> table;
    std::atomic<unsigned long> rx_task;  // receive thread, 0 = none
    char device[PATH_MAX];               // replacement device name ("" = the port table's)
    bool device_invalid;                 // a replacement too long to hold: the open fails
};

extern COM com1, com2, com3, com4;
extern std::atomic<int> COM_REMOTE;  // remote variant switch; never set here

// Port table (chosen by RASPI4).
extern char PORT1A[COM_DEVICE_NAME], PORT1B[COM_DEVICE_NAME], PORT1C[COM_DEVICE_NAME];
extern char PORT2A[COM_DEVICE_NAME], PORT2B[COM_DEVICE_NAME], PORT2C[COM_DEVICE_NAME];
extern char PORT3A[COM_DEVICE_NAME], PORT3C[COM_DEVICE_NAME];
extern char PORT4A[COM_DEVICE_NAME];
// Board generation: 1 on BCM2711 boards.  Set once by the start-up sequence; the runtime
// holds it because the port table is the lowest layer that reads it.
extern int RASPI4;

// Replaces the device of port 1..4 (copied); null or "" restores the port table's.
// Set it before the port is opened (start-up, before the device task runs).
void serial_set_device(int port, const char* device);
// Open descriptor of port 1..4, or -1.
int serial_fd(int port);

int com_open(COM* c, long rate);
int protocol_mode(COM* c, int mode);
int com_rx_empty(COM* c);
int com_rx(COM* c);
int com_txsl(COM* c, const void* bytes, int count);
int com_close(COM* c);

int com_speed(COM* c, long rate);
int com_enable(COM* c);
int com_disable(COM* c);
int com_protocol(COM* c, com_protocol_fn fn);
int com_block(COM* c, int min_count);
int com_tx_empty(COM* c);
int com_tx_full(COM* c);
int com_rx_size(COM* c);
int rxchars(COM* c);
int com_tx_size(COM* c);
COM* com_tx_start(COM* c);
int com_tx(COM* c, unsigned char byte);
int com_rxs(COM* c, void* buffer, int size);
int com_txs(COM* c, const char* text);
int com_txsll(COM* c, const void* bytes, int count);
void com_printstr(COM* c, const char* text);
void com_printf(COM* c, const char* format, ...) __attribute__((format(printf, 2, 3)));
int onrx(COM* c, com_event_fn fn);
int ontx(COM* c, com_event_fn fn);
void com_polling(COM* c);
int bsave(COM* c, const void* bytes, int count);
int bload(COM* c, void* buffer, int size);
int bloadn(COM* c, void* buffer, int size);
int com_rxlen(COM* c);
int com_rxcode(COM* c);

// Lower layers, used by the operations above.
int open_local_com(int n);                       // n = port - 1; descriptor or 0
void com_packet_rx(COM* c, unsigned char byte);  // feeds the packet receiver
void* local_com_task(void* record);              // receive thread

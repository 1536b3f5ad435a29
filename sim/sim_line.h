// sim_line.h — the simulated analyzer's end of the serial line: a pseudo-terminal pair.
//
// The master side is ours; the host opens the slave path as its serial device. We keep the
// slave open too, so the line survives the host closing and reopening it (a reconnect), and
// set it raw so no byte is translated or echoed before the host configures it.
//
//   vnasim_line line;
//   if (!vnasim_line_open(&line, why, sizeof why)) ...;   // line.path is the slave
//   while (vnasim_line_wait_input(&line) == 1) { n = vnasim_line_read(&line, buf, size); ... }
//   vnasim_line_write(&line, bytes, n, 115200);   // paced at 10 bits per byte; 0 = unpaced
//   vnasim_line_wake(&line);                      // from another thread: every wait returns
//   vnasim_line_close(&line);                     // the pty goes away
//   vnasim_line_release(&line);                   // and the wake pipe
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int VNASIM_PATH_SIZE = 64;

struct vnasim_line {
    int master;
    int slave;
    int wake_rd;
    int wake_wr;
    char path[VNASIM_PATH_SIZE];
    std::int64_t line_free_ns;  // when the paced line has sent everything written so far
};

// Opens the pty pair and the wake pipe; 1 on success, 0 with a reason otherwise.
int vnasim_line_open(vnasim_line* line, char* why, std::size_t why_size);
// Closes the pty pair (the host sees the line go away); the wake pipe stays.
void vnasim_line_close(vnasim_line* line);
// Closes everything that is still open.
void vnasim_line_release(vnasim_line* line);
// 1 when the host has sent bytes, 0 when woken (stop) or the line is closed.
int vnasim_line_wait_input(vnasim_line* line);
// Reads what has arrived; the count, 0 for nothing.
long vnasim_line_read(vnasim_line* line, std::uint8_t* buf, std::size_t size);
// Sends bytes, paced to baud (0: as fast as the pty takes them); 1 when all went out.
int vnasim_line_write(vnasim_line* line, const std::uint8_t* bytes, std::size_t count, unsigned baud);
// Waits until the host has read everything sent (at most ms milliseconds); 1 when it has.
int vnasim_line_drain(vnasim_line* line, int ms);
// Sleeps ms milliseconds; 1 when the whole time passed, 0 when woken.
int vnasim_line_sleep(vnasim_line* line, int ms);
// Makes every wait return at once, now and later.
void vnasim_line_wake(vnasim_line* line);
// 1 after vnasim_line_wake.
int vnasim_line_woken(vnasim_line* line);
// Monotonic clock, ns.
std::int64_t vnasim_now_ns();

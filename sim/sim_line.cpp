// Pseudo-terminal set-up and paced, interruptible I/O on its master side.
#include "sim/sim_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Carries bytes between the simulator and the pty master, with a wake pipe that can end a wait
// from another thread. Blocking waits go through one poll helper that watches the pipe beside the
// descriptor. The wake byte is never read back, so one wake ends the current wait and later ones
// alike. Open comes first; close drops the pty but keeps the pipe usable, and release drops both.
constexpr int bits_per_byte = 10;  // 8N1: start, 8 data, stop
constexpr std::size_t pace_chunk = 16;
constexpr std::int64_t ns_per_ms = 1000000;
constexpr std::int64_t ns_per_s = 1000000000;

void close_fd(int* fd)
{
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Reads errno, so it has to run before any clean-up call that could change it.
void fail(char* why, std::size_t size, const char* what)
{
    if (why && size) std::snprintf(why, size, "%s: %s", what, std::strerror(errno));
}

// Waits for fd to become ready for `events` or for the wake pipe; deadline in ns, -1 none.
// 1 ready, 0 woken or timed out.
int wait_for(vnasim_line* line, int fd, short events, std::int64_t deadline_ns)
{
    for (;;) {
        int timeout = -1;
        if (deadline_ns >= 0) {
            const std::int64_t left = deadline_ns - vnasim_now_ns();
            if (left <= 0) return 0;
            // Rounded up: with 0.3 ms left, rounding down would give a timeout of 0 and spin until
            // the deadline.
            timeout = static_cast<int>((left + ns_per_ms - 1) / ns_per_ms);
        }
        pollfd p[2] = {{line->wake_rd, POLLIN, 0}, {fd, events, 0}};
        // With fd -1 the pipe alone is polled, which makes this a plain interruptible sleep.
        const int n = poll(p, fd >= 0 ? 2 : 1, timeout);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        // The wake is tested before the descriptor, so a stop wins even while input keeps
        // arriving.
        if (p[0].revents) return 0;
        if (fd >= 0 && p[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return 0;
        if (fd >= 0 && p[1].revents & events) return 1;
    }
}

}  // namespace

std::int64_t vnasim_now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * ns_per_s + ts.tv_nsec;
}

int vnasim_line_open(vnasim_line* line, char* why, std::size_t why_size)
{
    *line = vnasim_line{-1, -1, -1, -1, {}, 0};
    int wake[2];
    // Non-blocking, so a wake cannot hang on a full pipe.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        fail(why, why_size, "pipe");
        return 0;
    }
    line->wake_rd = wake[0];
    line->wake_wr = wake[1];
    line->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (line->master < 0) {
        fail(why, why_size, "posix_openpt");
        vnasim_line_release(line);
        return 0;
    }
    fcntl(line->master, F_SETFD, FD_CLOEXEC);
    fcntl(line->master, F_SETFL, fcntl(line->master, F_GETFL) | O_NONBLOCK);
    if (grantpt(line->master) != 0 || unlockpt(line->master) != 0 ||
        ptsname_r(line->master, line->path, sizeof line->path) != 0) {
        fail(why, why_size, "pty slave");
        vnasim_line_release(line);
        return 0;
    }
    line->slave = open(line->path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line->slave < 0) {
        fail(why, why_size, line->path);
        vnasim_line_release(line);
        return 0;
    }
    // The line discipline lives on the slave; setting it through the master makes it raw
    // for whoever opens the slave, until the host sets its own mode.
    termios tio{};
    if (tcgetattr(line->master, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        tcsetattr(line->master, TCSANOW, &tio);
    }
    return 1;
}

void vnasim_line_close(vnasim_line* line)
{
    close_fd(&line->slave);
    close_fd(&line->master);
}

void vnasim_line_release(vnasim_line* line)
{
    vnasim_line_close(line);
    close_fd(&line->wake_rd);
    close_fd(&line->wake_wr);
}

int vnasim_line_wait_input(vnasim_line* line)
{
    if (line->master < 0) return 0;
    return wait_for(line, line->master, POLLIN, -1);
}

long vnasim_line_read(vnasim_line* line, std::uint8_t* buf, std::size_t size)
{
    if (line->master < 0) return 0;
    for (;;) {
        const ssize_t n = read(line->master, buf, size);
        if (n < 0 && errno == EINTR) continue;
        // No data, end of file and errors all come back as 0.
        return n > 0 ? static_cast<long>(n) : 0;
    }
}

int vnasim_line_write(vnasim_line* line, const std::uint8_t* bytes, std::size_t count, unsigned baud)
{
    std::size_t sent = 0;
    while (sent < count) {
        if (line->master < 0) return 0;
        std::size_t piece = count - sent;
        if (baud > 0) {
            // Hand the pty no more than the line could have sent by now.
            if (piece > pace_chunk) piece = pace_chunk;
            const std::int64_t now = vnasim_now_ns();
            // Idle time earns no credit; otherwise a long pause would let a whole burst out
            // unpaced.
            if (line->line_free_ns < now) line->line_free_ns = now;
            if (line->line_free_ns > now) {
                // A time-out and a wake both return 0 here, hence the separate check.
                wait_for(line, -1, 0, line->line_free_ns);
                if (vnasim_line_woken(line)) return 0;
            }
        }
        const ssize_t n = write(line->master, bytes + sent, piece);
        if (n < 0 && errno == EINTR) continue;
        // The pty's buffer is full; wait for room and offer the same bytes again.
        if (n < 0 && errno == EAGAIN) {
            if (!wait_for(line, line->master, POLLOUT, -1)) return 0;
            continue;
        }
        if (n <= 0) return 0;
        sent += static_cast<std::size_t>(n);
        // Charges what the pty took, not what was offered: 16 bytes at 115200 baud book 160 bits,
        // or 1388888 ns. Multiplying before dividing keeps the precision.
        if (baud > 0) line->line_free_ns += static_cast<std::int64_t>(n) * bits_per_byte * ns_per_s / baud;
    }
    return 1;
}

int vnasim_line_drain(vnasim_line* line, int ms)
{
    constexpr int poll_ms = 2;
    // What was written reaches the slave's queue a moment later; give it that moment.
    constexpr int settle_ms = 20;
    if (!vnasim_line_sleep(line, settle_ms)) return 0;
    // Counts nominal sleep, not clock time: a limit of 200 allows 90 further sleeps of 2 ms.
    for (int waited = settle_ms;; waited += poll_ms) {
        int queued = 0;
        // Our own slave descriptor sees the host's input queue.
        if (line->slave < 0 || ioctl(line->slave, FIONREAD, &queued) != 0 || queued == 0) return 1;
        if (waited >= ms || !vnasim_line_sleep(line, poll_ms)) return 0;
    }
}

int vnasim_line_sleep(vnasim_line* line, int ms)
{
    // Tested first so that a sleep of 0 ms still reports a wake.
    if (vnasim_line_woken(line)) return 0;
    if (ms <= 0) return 1;
    wait_for(line, -1, 0, vnasim_now_ns() + ms * ns_per_ms);
    return !vnasim_line_woken(line);
}

void vnasim_line_wake(vnasim_line* line)
{
    if (line->wake_wr < 0) return;
    const char b = 1;
    ssize_t n;
    do n = write(line->wake_wr, &b, 1);
    while (n < 0 && errno == EINTR);
}

int vnasim_line_woken(vnasim_line* line)
{
    // Without a pipe the line counts as woken, so loops end after release.
    if (line->wake_rd < 0) return 1;
    pollfd p = {line->wake_rd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

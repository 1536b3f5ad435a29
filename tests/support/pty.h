// pty.h - pseudo-terminal pairs standing in for serial lines.
//
//   std::string slave;
//   const int master = test::open_pty(&slave);   // the test keeps the master side
//   serial_set_device(3, slave.c_str());         // the host opens the slave as its port
//   const int fd = test::open_raw(slave);        // or a peer of the test's own opens it
//
// Both ends are raw (no echo, no line editing, 8 bits); the slave stays raw while nobody has
// it open, so the host finds it as a real UART would be. -1 on failure.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace test {

inline void make_raw(int fd)
{
    termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

// Opens a terminal device read-write in raw mode.
inline int open_raw(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) make_raw(fd);
    return fd;
}

// Opens a pty pair; returns the master, the slave's path in *slave.
inline int open_pty(std::string* slave)
{
    const int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0) return -1;
    if (grantpt(m) != 0 || unlockpt(m) != 0) {
        close(m);
        return -1;
    }
    *slave = ptsname(m);
    const int s = open_raw(*slave);
    if (s >= 0) close(s);
    return m;
}

}  // namespace test

// Ports opened by name.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace drafter {

namespace {

// Monotonic milliseconds: setting the system clock while a transfer waits neither shortens nor
// stretches its deadline.
std::int64_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits until fd is ready for events or the deadline passes → 1 ready, 0 time-out, -1 error.
int WaitFor(int fd, short events, std::int64_t deadline) {
    for (;;) {
        // The time left is worked out anew on each pass, so signals that interrupt poll do not
        // extend the wait. Past the deadline the time-out becomes 0 and poll only looks once.
        const std::int64_t left = deadline - NowMs();
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        // A hang-up (POLLHUP) counts as ready, which leaves the following read or write to find
        // out what happened.
        if (r > 0) return (p.revents & (POLLERR | POLLNVAL)) ? -1 : 1;
        if (r == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

speed_t SpeedOf(int baud) {
    struct Row {
        int baud;
        speed_t speed;
    };
    static const Row kRows[] = {{300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},
                                {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
                                {57600, B57600}, {115200, B115200}};
    for (const Row& r : kRows)
        if (r.baud == baud) return r.speed;
    return 0;
}

// Answers 0 or an errno value. The settings are checked before the line is touched, which also
// keeps the index dataBits - 5 inside kSizes.
int Configure(int fd, const SerialPortSettings& s) {
    const speed_t speed = SpeedOf(s.baud);
    if (speed == 0 || s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2) ||
        (s.parity != 'N' && s.parity != 'E' && s.parity != 'O') || s.handshake < kHandshakeNone ||
        s.handshake > kHandshakeRtsCts)
        return EINVAL;
    termios t{};
    if (tcgetattr(fd, &t) != 0) return errno;
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // cfmakeraw has chosen 8 bits without parity, so the frame is set after it. For 7 data bits,
    // parity 'E' and 1 stop bit, kSizes[2] gives CS7, PARENB is added, and PARODD and CSTOPB stay
    // clear. CLOCAL ignores the modem status lines and CREAD turns the receiver on.
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)) | kSizes[s.dataBits - 5] | CLOCAL | CREAD;
    if (s.parity != 'N') t.c_cflag |= PARENB;
    if (s.parity == 'O') t.c_cflag |= PARODD;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.handshake == kHandshakeXonXoff) t.c_iflag |= IXON | IXOFF;
    if (s.handshake == kHandshakeRtsCts) t.c_cflag |= CRTSCTS;
    // With both at 0 a read does not wait inside the terminal driver; SerialPortRead does the
    // waiting with poll and its own deadline.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        // A line that takes the speed but not every other setting (a pseudo-terminal keeps 8 bits without
        // parity) is refused by the library when nothing else changed: the speed decides.
        const int error = errno;
        termios now{};
        if (error != EINVAL || tcgetattr(fd, &now) != 0 || cfgetospeed(&now) != speed) return error;
    }
    return 0;
}

}  // namespace

int SerialPortOpen(const char* name, int access, const SerialPortSettings* settings, int* fd) {
    *fd = -1;
    if (!name || !*name) return ENOENT;
    // O_NONBLOCK keeps open from waiting for a carrier and lets the transfer functions bound their
    // waits. O_NOCTTY keeps the port from becoming the controlling terminal, and O_CLOEXEC keeps
    // executed child programs from inheriting it.
    const int flags = (access == kPortWriteOnly ? O_WRONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const int opened = open(name, flags);
    if (opened < 0) return errno;
    if (settings && isatty(opened)) {
        const int failed = Configure(opened, *settings);
        if (failed != 0) {
            close(opened);
            return failed;
        }
    }
    *fd = opened;
    return 0;
}

int SerialPortWrite(int fd, const void* bytes, std::size_t count, int timeoutMs) {
    const std::int64_t deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        // Writing comes before waiting, so a timeout of 0 or less still sends what fits at once.
        const ssize_t n = write(fd, p + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        const int ready = WaitFor(fd, POLLOUT, deadline);
        if (ready < 0) return -1;
        if (ready == 0) break;
    }
    return static_cast<int>(done);
}

int SerialPortRead(int fd, void* buffer, std::size_t count, int timeoutMs) {
    const std::int64_t deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = read(fd, p + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A raw terminal answers 0 while nothing waits; elsewhere 0 is the end (a file, a closed FIFO).
        if (n == 0 && !isatty(fd)) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EIO) break;  // a terminal whose other side has gone
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (NowMs() >= deadline) break;  // also ends a hang-up that keeps answering ready
        const int ready = WaitFor(fd, POLLIN, deadline);
        // Bytes already read are handed over instead of being lost to the error.
        if (ready < 0) return done > 0 ? static_cast<int>(done) : -1;
        if (ready == 0) break;
    }
    return static_cast<int>(done);
}

int SerialPortDiscard(int fd) {
    // Files and FIFOs have no terminal queues, and tcflush would fail on them.
    if (!isatty(fd)) return 0;
    return tcflush(fd, TCIOFLUSH) == 0 ? 0 : -1;
}

void SerialPortClose(int fd) {
    if (fd >= 0) close(fd);
}

int SerialPortIsFile(const char* name) {
    struct stat s {};
    if (!name || stat(name, &s) != 0) return 0;
    // stat follows symbolic links, so a link to a regular file or FIFO answers 1, while a terminal
    // device answers 0.
    return S_ISREG(s.st_mode) || S_ISFIFO(s.st_mode) ? 1 : 0;
}

}  // namespace drafter

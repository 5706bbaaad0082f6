// Ports opened by name: serial lines (set up with termios), device files, FIFOs and plain files.
//
//     SerialPortSettings line{9600, 8, 'N', 1, kHandshakeNone};
//     int fd = -1;
//     if (SerialPortOpen("/dev/ttyS0", kPortReadWrite, &line, &fd) == 0) {
//         SerialPortWrite(fd, bytes, n, 5000);      // waits up to 5 s for room
//         SerialPortRead(fd, reply, 1, 5000);       // the bytes that came within 5 s
//         SerialPortClose(fd);
//     }
//
// Every descriptor is non-blocking; waits are poll's, bounded by the time-out given. A name is never
// created: a port that does not exist fails to open.
#pragma once

#include <cstddef>

namespace drafter {

constexpr int kHandshakeNone = 0;
constexpr int kHandshakeXonXoff = 1;
constexpr int kHandshakeRtsCts = 2;

struct SerialPortSettings {
    int baud = 9600;
    int dataBits = 8;    // 5 to 8
    char parity = 'N';   // 'N', 'E' or 'O'
    int stopBits = 1;    // 1 or 2
    int handshake = kHandshakeNone;
};

constexpr int kPortReadWrite = 0;
constexpr int kPortWriteOnly = 1;

// Opens name → 0 with the descriptor in *fd, or the errno of the failure. With settings, a terminal is
// put in raw mode with them (EINVAL when the terminal refuses them or a value is not one of the above);
// without, or for a file that is not a terminal, the port is used as it is.
int SerialPortOpen(const char* name, int access, const SerialPortSettings* settings, int* fd);
// Writes count bytes, waiting up to timeoutMs in all → the bytes written (count when all), -1 on an error.
int SerialPortWrite(int fd, const void* bytes, std::size_t count, int timeoutMs);
// Reads up to count bytes, waiting up to timeoutMs in all for them → the bytes read (fewer when the time
// ran out or the other end closed), -1 on an error.
int SerialPortRead(int fd, void* buffer, std::size_t count, int timeoutMs);
// Drops what waits unread and unwritten on a terminal → 0, -1 on failure (0 for other files).
int SerialPortDiscard(int fd);
void SerialPortClose(int fd);
// 1 when the name is a plain file or a FIFO (what is written to it is kept as a file), else 0.
int SerialPortIsFile(const char* name);

}  // namespace drafter

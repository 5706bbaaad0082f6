// The keyboard and the display of console mode.
#include "devices/console_input.h"
#include "devices/input_status_block.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "devices/output_device.h"
#include "input/input_services.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// Reads one byte of standard input unbuffered, so that a poll sees what is still waiting.
int ReadByte() {
    unsigned char c = 0;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return kInputKeyEnd;
    }
}

}  // namespace

int DisplayQueueSync() {
    // What was written (a prompt without its line end) shows before the wait for the key.
    std::fflush(stdout);
    return ReadByte();
}

int DisplayQueuePoll() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return kInputKeyNone;
    return ReadByte();
}

void ConsoleInputInstall() {
    InputDeviceServices services{};
    services.displayQueueSync = &DisplayQueueSync;
    services.displayQueuePoll = &DisplayQueuePoll;
    services.statusBlock = &ConsoleStatusBlock;
    services.messagePumpNow = &ConsoleMessagePump;
    InputDeviceServicesSet(services);
    DisplayQueueReset();
    OutputDeviceBind(nullptr);
    InputStateGet().echoKeys = isatty(STDIN_FILENO) ? 0 : 1;
}

}  // namespace drafter

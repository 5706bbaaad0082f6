// The keyboard and the display of console mode.
#include "devices/console_input.h"
#include "devices/input_status_block.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "devices/command_queue.h"
#include "devices/key_queue.h"
#include "devices/output_device.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "platform/poll_watch.h"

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

bool g_keepAlive = false;
bool g_inputEnded = false;

}  // namespace

int ConsoleKeyFetch() {
    for (;;) {
        // Queued command text goes before the keyboard.
        const int queued = CommandQueueNextChar();
        if (queued >= 0) return queued;
        // What was written (a prompt without its line end) shows before the wait for the key.
        std::fflush(stdout);
        if (g_inputEnded) {
            // Kept alive: the watched descriptors are served until one of them queues text.
            if (!g_keepAlive || PollWatchWait(-1, -1) < 0) return kInputKeyEnd;
            continue;
        }
        // The keyboard, serving the watched descriptors while it waits.
        if (PollWatchCount() > 0 && PollWatchWait(STDIN_FILENO, -1) != 1) continue;
        const int c = ReadByte();
        // The end of the input is kept only while kept alive: otherwise every read asks again (a caller may
        // have put another standard input in place).
        if (c != kInputKeyEnd || !g_keepAlive) return c;
        g_inputEnded = true;
    }
}

int DisplayQueuePoll() {
    // The keyboard only: queued command text is not a key a running script could take as a break.
    if (g_inputEnded) return g_keepAlive ? kInputKeyNone : kInputKeyEnd;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return kInputKeyNone;
    const int c = ReadByte();
    if (c == kInputKeyEnd && g_keepAlive) {
        g_inputEnded = true;
        return kInputKeyNone;
    }
    return c;
}

void ConsoleInputKeepAlive(int on) {
    g_keepAlive = on != 0;
    if (!g_keepAlive) g_inputEnded = false;
}

void ConsoleInputInstall() {
    (void)InputStatusBlockCreate();
    (void)DisplayQueueKeyFetchSet(&ConsoleKeyFetch);
    InputDeviceServices services{};
    services.displayQueueSync = &DisplayQueueSync;
    services.displayQueuePoll = &DisplayQueuePoll;
    services.statusBlock = &ConsoleStatusBlock;
    services.messagePumpNow = &ConsoleMessagePump;
    InputDeviceServicesSet(services);
    g_inputEnded = false;
    DisplayQueueReset();
    OutputDeviceBind(nullptr);
    InputStateGet().echoKeys = isatty(STDIN_FILENO) ? 0 : 1;
}

}  // namespace drafter

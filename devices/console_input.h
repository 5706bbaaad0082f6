// The keyboard and the display of console mode: standard input and a display driver that draws nothing.
//
// Without a window side the key fetch of the display queue's synchronisation (DisplayQueueSync,
// devices/key_queue.h) answers the next byte of queued command text, else of standard input (serving the
// main loop's poll set while it waits), and the end of standard input as the end of the input (the line
// reader then cancels every further line).
// The bound display driver does nothing, on a drawing area of 1024 x 768 pixels of aspect 1.0. Start-up
// installs both with ConsoleInputInstall.
#pragma once

namespace drafter {

// The next byte of queued command text, else of standard input, waiting for it; -1 at its end (or on a read
// error).
int ConsoleKeyFetch();
// The next byte of standard input when one is waiting; -2 when none is, -1 at its end.
int DisplayQueuePoll();

// Kept alive (the command server runs), the end of standard input does not end the input: the reads go on
// waiting for queued command text (devices/command_queue.h) while the main loop's poll set is served.
void ConsoleInputKeepAlive(int on);

// Makes the input status block (InputStatusBlockCreate), installs DisplayQueueSync with the console's key
// fetch and the poll into the input's device services, binds the driver that draws nothing, and turns the
// echo of typed characters off when standard input is a terminal (the terminal echoes them).
void ConsoleInputInstall();

}  // namespace drafter

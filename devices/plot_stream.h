// The plot stream: where plot output goes when it is written to a file or a device rather than through a
// channel. The plot output opens it (PlotStreamOpen) and closes it at the end of the plot; PlotWrite adds
// text to it. Without an open stream the text is dropped and PlotWrite answers -1.
#pragma once

#include <cstddef>

namespace drafter {

// Opens (creating or emptying) the file at path as the plot stream → 0, or -1 (the stream stays closed).
int PlotStreamOpen(const char* path);
// Closes the plot stream → 0, or -1 when its last writes failed.
int PlotStreamClose();
int PlotStreamIsOpen();
// Writes text (zero-terminated) to the plot stream → 0, or -1 when none is open or the write failed.
int PlotWrite(const char* text);

}  // namespace drafter

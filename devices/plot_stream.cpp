// The plot stream.
#include "devices/plot_stream.h"

#include <cstdio>
#include <cstring>

namespace drafter {

namespace {
std::FILE* g_stream = nullptr;
}  // namespace

int PlotStreamOpen(const char* path) {
    // An open stream is closed before the path is looked at, so a call with an empty path ends it
    // too.
    PlotStreamClose();
    if (!path || !*path) return -1;
    g_stream = std::fopen(path, "wbe");
    return g_stream ? 0 : -1;
}

int PlotStreamClose() {
    if (!g_stream) return 0;
    const int failed = std::fclose(g_stream);
    // Cleared even when fclose fails, because the FILE may not be used again after that call.
    g_stream = nullptr;
    return failed == 0 ? 0 : -1;
}

int PlotStreamIsOpen() {
    return g_stream ? 1 : 0;
}

int PlotWrite(const char* text) {
    if (!g_stream || !text) return -1;
    const std::size_t n = std::strlen(text);
    return std::fwrite(text, 1, n, g_stream) == n ? 0 : -1;
}

}  // namespace drafter

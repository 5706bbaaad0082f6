// The queue of command text that reaches the editor as typed input.
#include "devices/command_queue.h"

#include <cstring>
#include <string>

#include "foundation/memory.h"

namespace drafter {

namespace {
std::string g_queue;
std::size_t g_read = 0;
}  // namespace

int CommandQueueAdd(const char* text, int length, int take) {
    int result = 0;
    if (text && length >= 0) {
        const std::size_t size = length == 0 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
        // What was read is dropped before the new text is counted against the bound.
        if (g_read > 0) {
            g_queue.erase(0, g_read);
            g_read = 0;
        }
        if (size <= kCommandQueueMax - g_queue.size()) {
            g_queue.append(text, size);
            result = 1;
        }
    }
    if (take && text) MemFree(const_cast<char*>(text));
    return result;
}

int CommandQueueNextChar() {
    if (g_read >= g_queue.size()) {
        g_queue.clear();
        g_read = 0;
        return -1;
    }
    const unsigned char c = static_cast<unsigned char>(g_queue[g_read++]);
    return c == 0 ? '\r' : c;
}

int CommandQueuePending() {
    return g_read < g_queue.size() ? 1 : 0;
}

std::size_t CommandQueueSize() {
    return g_queue.size() - g_read;
}

const char* CommandQueuePeek() {
    return g_queue.data() + g_read;
}

void CommandQueueClear() {
    g_queue.clear();
    g_read = 0;
}

}  // namespace drafter

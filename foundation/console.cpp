// The console seam: one character at a time to the installed writer or to standard output.
#include "foundation/console.h"

#include <cstdio>

namespace drafter {

namespace {

ConsoleCharWriter g_writer = nullptr;
void* g_writer_data = nullptr;

}  // namespace

int ConsolePutChar(int character) {
    if (g_writer) {
        g_writer(g_writer_data, character);
    } else if (character != '\r') {  // LF line ends on files and terminals
        std::putchar(character);
    }
    return 0;
}

void ConsoleWriterSet(ConsoleCharWriter writer, void* user_data) {
    g_writer = writer;
    g_writer_data = writer ? user_data : nullptr;
}

ConsoleCharWriter ConsoleWriterGet(void** user_data) {
    if (user_data) *user_data = g_writer_data;
    return g_writer;
}

}  // namespace drafter

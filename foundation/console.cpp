// The console seam: one character at a time to the installed writer or to standard output, and the
// progress line that rewrites itself on a terminal and prints a few lines elsewhere.
#include "foundation/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/format.h"

namespace drafter {

namespace {

ConsoleCharWriter g_writer = nullptr;
void* g_writer_data = nullptr;
bool g_terminal = false;
bool g_terminalKnown = false;  // the default writer asks isatty once, on installation or first use
bool g_pendingReturn = false;  // default writer on a terminal: a carriage return not yet known to be lone

// The progress line.
struct ProgressLine {
    bool open = false;
    bool writing = false;  // the line's own characters do not close it
    std::string shown;     // the text last written
    std::string pending;   // off a terminal: the latest running count, not printed yet (empty when it was)
    bool ended = false;    // off a terminal: the text at 100 percent has been printed
};
ProgressLine g_line;

bool DefaultIsTerminal() {
    if (!g_terminalKnown) {
        g_terminal = isatty(fileno(stdout)) != 0;
        g_terminalKnown = true;
    }
    return g_terminal;
}

// The standard-output writer: on a terminal a carriage return waits for the next character, so that one
// before a line feed is dropped and a lone one goes back to the start of the line.
void DefaultPut(int character) {
    if (!DefaultIsTerminal()) {
        if (character != '\r') std::putchar(character);  // LF line ends on files and pipes
        return;
    }
    if (g_pendingReturn) {
        g_pendingReturn = false;
        if (character != '\n') std::putchar('\r');
    }
    if (character == '\r') {
        g_pendingReturn = true;
    } else {
        std::putchar(character);
    }
}

void WriterPut(int character) {
    if (g_writer) {
        g_writer(g_writer_data, character);
    } else {
        DefaultPut(character);
    }
}

// Writes the line's own characters (they do not close it).
void LinePut(const std::string& text) {
    g_line.writing = true;
    for (const char c : text) WriterPut(static_cast<unsigned char>(c));
    g_line.writing = false;
}

void LineFeed() {
    LinePut("\r\n");
}

void LineFlush() {
    if (!g_writer) std::fflush(stdout);
}

int AppendWriter(void* user_data, const char* text, int length) {
    static_cast<std::string*>(user_data)->append(text, static_cast<std::size_t>(length));
    return 0;
}

}  // namespace

int ConsolePutChar(int character) {
    if (g_line.open && !g_line.writing) ConsoleProgressEnd();
    WriterPut(character);
    return 0;
}

void ConsoleWriterSet(ConsoleCharWriter writer, void* user_data, bool terminal) {
    ConsoleProgressEnd();
    g_writer = writer;
    g_writer_data = writer ? user_data : nullptr;
    g_pendingReturn = false;
    if (writer) {
        g_terminal = terminal;
        g_terminalKnown = true;
    } else {
        g_terminalKnown = false;
        DefaultIsTerminal();
    }
}

void ConsoleStandardPut(int character) {
    DefaultPut(character);
}

ConsoleCharWriter ConsoleWriterGet(void** user_data) {
    if (user_data) *user_data = g_writer_data;
    return g_writer;
}

bool ConsoleIsTerminal() {
    return g_writer ? g_terminal : DefaultIsTerminal();
}

// ---- The progress line -----------------------------------------------------------------------------------

void ConsoleProgressShow(const char* text, int percent) {
    std::string shown = text ? text : "";
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    if (percent > 100) percent = 100;

    if (ConsoleIsTerminal()) {
        if (g_line.open && shown == g_line.shown) return;
        // Back to the start of the line; spaces wipe what a longer text left behind.
        std::string out;
        if (g_line.open) out += '\r';
        out += shown;
        if (g_line.open && g_line.shown.size() > shown.size())
            out.append(g_line.shown.size() - shown.size(), ' ');
        LinePut(out);
        LineFlush();
        g_line.open = true;
        g_line.shown = shown;
        return;
    }

    if (!g_line.open) {
        LinePut(shown);
        LineFeed();
        g_line = ProgressLine{};
        g_line.open = true;
        g_line.shown = shown;
        g_line.ended = percent >= 100;
        return;
    }
    if (shown == g_line.shown) return;
    if (percent >= 0) {
        // A log keeps the start and the end: the texts between, and a last text short of 100 percent (the
        // work stopped), are not printed.
        g_line.pending.clear();
        if (percent == 100 && !g_line.ended) {
            LinePut(shown);
            LineFeed();
            g_line.shown = shown;
            g_line.ended = true;
        }
        return;
    }
    g_line.pending = shown;
}

void ConsoleProgressPrint(int percent, const char* format, ...) {
    std::string text;
    if (format) {
        va_list args;
        va_start(args, format);
        FormatCore(AppendWriter, &text, format, args);
        va_end(args);
    }
    ConsoleProgressShow(text.c_str(), percent);
}

void ConsoleProgressEnd() {
    if (!g_line.open) return;
    if (ConsoleIsTerminal()) {
        LineFeed();
        LineFlush();
    } else if (!g_line.pending.empty()) {
        LinePut(g_line.pending);
        LineFeed();
    }
    g_line = ProgressLine{};
}

}  // namespace drafter

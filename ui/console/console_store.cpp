// The console text store: characters into history lines.
#include "ui/console/console_store.h"

#include <cstring>
#include <memory>

#include "app/console_output.h"
#include "ui/console/command_log.h"
#include "ui/console/console_window.h"

namespace drafter {

namespace {

// Turns a stream of console characters into the lines of a shared history. ConsoleStorePutChar
// keeps the column and hands on to ConsoleStorePutRaw, which holds the unfinished line in two
// layers: lineBuffer has what came since the last carriage return or line end, displayed what lies
// beneath it. A line feed merges the two and sends the result through wrapping and trimming into
// history, then tells the listeners. One process-wide store sits behind the taps that feed it.
std::unique_ptr<ConsoleTextStore> g_store;
bool g_released = false;

void TrimTrailingBlanks(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

}  // namespace

// ---- Character input
// ---------------------------------------------------------------------------------------

int ConsoleStorePutChar(ConsoleTextStore& store, int character) {
    // Set before the switch because the raw step may clear it again: a line feed leaves nothing
    // pending, and the flush on a carriage return does nothing unless the flag is already set.
    store.pending = 1;
    switch (character) {
        case '\b':
            // Column 0 has nothing to step back over, so the backspace is dropped there, log
            // included, and column can't go negative.
            if (store.column > 0) {
                ConsoleStorePutRaw(store, character);
                --store.column;
            }
            break;
        case '\t':
            if (store.expandTabs) {
                // Blanks up to the next stop; a field of 1 or less has no stops and gives one blank.
                const int stop = store.tabField - 1;
                // With the default field of 9 the stop is 8: a tab at column 3 writes 5 blanks,
                // and one at column 8, already on a stop, writes 8.
                do {
                    ConsoleStorePutRaw(store, ' ');
                    ++store.column;
                } while (stop > 0 && store.column % stop != 0);
            } else {
                ConsoleStorePutRaw(store, character);
                ++store.column;
            }
            break;
        case '\n':
        case '\r':
            ConsoleStorePutRaw(store, character);
            store.column = 0;
            break;
        default:
            ConsoleStorePutRaw(store, character);
            ++store.column;
            break;
    }
    return 1;
}

int ConsoleStorePutRaw(ConsoleTextStore& store, int character) {
    if (store.logFlag) (void)LogCharWrite(character);
    switch (character) {
        case '\n': {
            // Merged before the buffer is emptied, then copied, because the partial line must be
            // clear by the time AddText calls the listeners.
            ConsoleOverprint(store.displayed, store.lineBuffer);
            const std::string line = store.displayed;
            store.writePosition = 0;
            store.lineBuffer[0] = '\0';
            store.displayed.clear();
            store.pending = 0;
            (void)ConsoleStoreAddText(store, line);
            break;
        }
        case '\r':
            // The text so far drops into displayed and the buffer starts over, so 'abc', carriage
            // return, 'X', line feed ends as 'Xbc'.
            ConsoleOverprint(store.displayed, store.lineBuffer);
            store.writePosition = 0;
            store.lineBuffer[0] = '\0';
            (void)ConsoleStoreFlushPartial(store);
            break;
        case '\b':
            // Merging first keeps the character in displayed while the buffer loses it: after
            // 'abc' and a backspace the line still reads 'abc', and a following 'X' makes it
            // 'abX'.
            ConsoleOverprint(store.displayed, store.lineBuffer);
            if (store.writePosition > 0) store.lineBuffer[--store.writePosition] = '\0';
            break;
        default:
            if (store.writePosition < kConsoleLineBufferKeep) {
                store.lineBuffer[store.writePosition++] = static_cast<char>(character);
                store.lineBuffer[store.writePosition] = '\0';
            }
            break;
    }
    return 1;
}

// ---- Lines
// -------------------------------------------------------------------------------------------------

void ConsoleOverprint(std::string& line, const char* text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    if (length < line.size()) {
        line.replace(0, length, text, length);
    } else {
        line.assign(text ? text : "", length);
    }
}

int ConsoleTextStore::AddText(const std::string& text) {
    std::string rest = text;
    TrimTrailingBlanks(rest);
    int added = 0;
    // Runs once even for empty text, so a bare line feed still adds a line. At width 10 'hello
    // brave world' becomes 'hello ', 'brave ' and 'world', reported as 3 lines in one call.
    do {
        std::string tail;
        if (lineWidth != 0) TextWrapSplit(rest, tail, lineWidth);
        if (ConsoleStoreAddLine(*this, rest.c_str()) == -1) return -1;
        ++added;
        rest.swap(tail);
    } while (!rest.empty());
    for (ConsoleStoreListener* listener : listeners) listener->LinesAdded(added);
    return 0;
}

int ConsoleStoreAddText(ConsoleTextStore& store, const std::string& text) {
    return store.AddText(text);
}

int ConsoleStoreAddLine(ConsoleTextStore& store, const char* text) {
    if (!text) return -1;
    store.history.emplace_back(text);
    if (*text) ++store.nonEmptyCount;
    ConsoleStoreTrim(store);
    return 0;
}

void ConsoleStoreTrim(ConsoleTextStore& store) {
    if (static_cast<std::int64_t>(store.history.size()) <= store.maxLines || store.history.empty()) return;
    if (!store.history.front().empty()) --store.nonEmptyCount;
    store.history.pop_front();
}

int ConsoleStoreFlushPartial(ConsoleTextStore& store) {
    if (!store.pending) return 0;
    TrimTrailingBlanks(store.displayed);
    std::string shown = store.displayed;
    // Merged into a copy, so displayed and lineBuffer stay apart and later characters can still
    // overprint.
    ConsoleOverprint(shown, store.lineBuffer);
    for (ConsoleStoreListener* listener : store.listeners) listener->PartialLine(shown);
    store.pending = 0;
    return 1;
}

// ---- The application's store
// -------------------------------------------------------------------------------

ConsoleTextStore* AppConsoleStore() {
    return g_store.get();
}

ConsoleTextStore& AppConsoleStoreEnsure() {
    if (!g_store) {
        g_store = std::make_unique<ConsoleTextStore>();
        ConsoleTextStoreAppInit(*g_store);
    }
    g_released = false;
    return *g_store;
}

void ConsoleStoreRelease() {
    // History and listener list go with the store, and references handed out earlier dangle; a
    // later AppConsoleStoreEnsure starts an empty one with no listeners.
    g_store.reset();
    g_released = true;
}

int ConsoleFlushPending() {
    ConsoleTextStore* store = AppConsoleStore();
    return store ? ConsoleStoreFlushPartial(*store) : 0;
}

void ConsoleStoreWriterPut(int character) {
    (void)ConsoleStorePutChar(AppConsoleStoreEnsure(), character);
}

void ConsoleLogTap(int character) {
    if (LogFileIsOpen()) (void)LogCharWrite(character);
}

void ConsoleStoreInstall(int window) {
    CommandLogInstall();
    // With a window the store's own log flag feeds the command log, so only the console host needs
    // the tap that writes to it directly.
    if (window) {
        (void)AppConsoleStoreEnsure();
        (void)ConsoleEchoTapSet(&ConsoleStoreWriterPut);
    } else {
        (void)ConsoleEchoTapSet(&ConsoleLogTap);
    }
}

// ---- Wrapping
// ----------------------------------------------------------------------------------------------

void TextWrapSplit(std::string& head, std::string& tail, int column) {
    if (column > 0 && static_cast<std::size_t>(column) < head.size()) {
        std::size_t split = static_cast<std::size_t>(column);
        if (column != 1 && head[split - 1] != ' ') {
            const std::size_t blank = head.rfind(' ', split - 1);
            // A blank at position 0 doesn't count, since splitting there would give a piece
            // holding only that blank. The split is at least 1, so wrapping loops always move
            // forward.
            if (blank != std::string::npos && blank > 0) split = blank + 1;
        }
        tail = head.substr(split);
        head.resize(split);
    } else {
        tail.clear();
    }
}

void TextWrapToList(std::string& text, std::vector<std::string>& list, int columns) {
    while (columns > 0 && text.size() > static_cast<std::size_t>(columns)) {
        std::string tail;
        TextWrapSplit(text, tail, columns);
        if (tail.empty()) break;
        list.push_back(text);
        text.swap(tail);
    }
}

// ---- History walking
// ---------------------------------------------------------------------------------------

std::list<std::string>::const_iterator ConsoleLineNthNonEmpty(const std::list<std::string>& history, int n) {
    if (n < 0) return history.end();
    for (auto it = history.begin(); it != history.end(); ++it) {
        if (it->empty()) continue;
        if (n-- == 0) return it;
    }
    return history.end();
}

const std::string* ConsoleLineNextNonEmpty(const std::list<std::string>& history,
                                           std::list<std::string>::const_iterator& position) {
    while (position != history.end() && position->empty()) ++position;
    if (position == history.end()) return nullptr;
    // Points into the list node, so it holds until that line is trimmed from the history.
    const std::string* text = &*position;
    ++position;
    return text;
}

}  // namespace drafter

// The console text store: the one place where everything the editor prints on the command line ends up.
//
// Characters arrive one at a time (ConsoleStorePutChar). The store keeps the current column (tabs expand to
// stops every tab field - 1 columns, backspace steps back), collects the unfinished line in a line buffer,
// and on a line feed moves it, wrapped at the line width, into the line history shared by every console
// window. A carriage return lets later characters overwrite the unfinished line from its start. The history
// keeps at most maxLines lines, the oldest going first. While the log flag is on every character is echoed
// to the command log (LogCharWrite, ui/console/command_log.h).
//
// Console windows register a listener; the store tells them when lines were added and shows them the
// unfinished line (ConsoleStoreFlushPartial, which the pending-event pump reaches through
// ConsoleFlushPending). No Qt here: the windows wrap their widgets around the listener.
//
//     ConsoleTextStore& store = AppConsoleStore();
//     store.listeners.push_back(&myWindow);     // a ConsoleStoreListener
//     ConsoleStorePutChar(store, 'A');
//     ConsoleStorePutChar(store, '\n');         // "A" is in store.history, myWindow told
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace drafter {

// ---- Constants
// ---------------------------------------------------------------------------------------------

// The line buffer keeps at most this many characters of an unfinished line (the 6143rd is kept, later ones
// are dropped until a line end); the buffer itself is one larger for the terminator.
constexpr int kConsoleLineBufferSize = 6144;
constexpr int kConsoleLineBufferKeep = kConsoleLineBufferSize - 1;
// The tab field the store starts with: stops every 8 columns.
constexpr int kConsoleTabFieldDefault = 9;
// The history's default limit.
constexpr int kConsoleHistoryDefault = 400;

// ---- The store
// ---------------------------------------------------------------------------------------------

// What a console window does for the store.
class ConsoleStoreListener {
public:
    virtual ~ConsoleStoreListener() = default;
    // count lines were appended to the history (ConsoleWindowLinesAdded).
    virtual void LinesAdded(int count) = 0;
    // The unfinished line as it should be shown now (ConsoleWindowPartialLine).
    virtual void PartialLine(const std::string& text) = 0;
};

struct ConsoleTextStore {
    virtual ~ConsoleTextStore() = default;
    // ConsoleStoreAddText: adds a finished line, wrapped, and tells the windows. 0, or -1 on failure.
    virtual int AddText(const std::string& text);

    std::list<std::string> history;  // oldest first
    std::int32_t maxLines = kConsoleHistoryDefault;
    std::int32_t nonEmptyCount = 0;
    std::int32_t column = 0;
    std::int32_t tabField = kConsoleTabFieldDefault;  // stops every (tabField - 1) columns
    std::int32_t lineWidth = 0;                       // 0: no wrapping
    int pending = 0;
    char lineBuffer[kConsoleLineBufferSize] = {};
    std::string displayed;  // the unfinished line as the windows show it
    std::int32_t writePosition = 0;
    int logFlag = 0;
    int expandTabs = 1;
    std::vector<ConsoleStoreListener*> listeners;
};

// ---- Character input
// ---------------------------------------------------------------------------------------

// The engine side's entry: column bookkeeping, then ConsoleStorePutRaw. Returns 1.
int ConsoleStorePutChar(ConsoleTextStore& store, int character);
// One character without column bookkeeping: line feed adds the line, carriage return flushes it for
// overwriting, backspace takes the buffer's last character back, others are buffered. Returns 1.
int ConsoleStorePutRaw(ConsoleTextStore& store, int character);

// ---- Lines
// -------------------------------------------------------------------------------------------------

// ConsoleTextStore::AddText through the virtual call.
int ConsoleStoreAddText(ConsoleTextStore& store, const std::string& text);
// Appends one history line (null: -1), then trims. 0, or -1.
int ConsoleStoreAddLine(ConsoleTextStore& store, const char* text);
// Drops the oldest line when the history holds more than maxLines (one line per call).
void ConsoleStoreTrim(ConsoleTextStore& store);
// Shows the unfinished line in every window: 1 when something was pending, else 0.
int ConsoleStoreFlushPartial(ConsoleTextStore& store);
// Overprint: text over line (text shorter: its characters replace the start of line; else line = text).
void ConsoleOverprint(std::string& line, const char* text);

// ---- The application's store
// -------------------------------------------------------------------------------

// The application's one store (created on first use), or null once ConsoleStoreRelease ran.
ConsoleTextStore* AppConsoleStore();
// Makes the application's store (log flag on) when there is none; ConsoleStoreRelease drops it.
ConsoleTextStore& AppConsoleStoreEnsure();
void ConsoleStoreRelease();
// ConsoleStoreFlushPartial on the application's store; 0 when there is none.
int ConsoleFlushPending();
// ConsoleStorePutChar on the application's store (made when missing): the window host's console writer.
void ConsoleStoreWriterPut(int character);

// Installs the console's output path: the command log's hooks (CommandLogInstall); on the window host
// (window 1) every echoed console character goes into the application's store, whose log flag feeds the
// command log; on the console host each echoed character goes to the log while it is open.
void ConsoleStoreInstall(int window);
// The console host's tap: LogCharWrite while the log is open.
void ConsoleLogTap(int character);

// ---- Wrapping
// ----------------------------------------------------------------------------------------------

// Splits head for wrapping at column: when 0 < column < length, after the last blank before the column
// (a blank at position n > 0 splits at n + 1), else exactly at the column; tail gets the rest. Otherwise
// tail becomes empty and head stays whole.
void TextWrapSplit(std::string& head, std::string& tail, int column);
// Wraps text at columns into list (appended), leaving the last piece in text.
void TextWrapToList(std::string& text, std::vector<std::string>& list, int columns);

// ---- History walking
// ---------------------------------------------------------------------------------------

// The position of the n-th (0-based) non-empty line, or history.end().
std::list<std::string>::const_iterator ConsoleLineNthNonEmpty(const std::list<std::string>& history, int n);
// The next non-empty line's text from position (advanced past it), or null at the end.
const std::string* ConsoleLineNextNonEmpty(const std::list<std::string>& history,
                                           std::list<std::string>::const_iterator& position);

}  // namespace drafter

// The command table, lookup, stack and dispatcher in their least forms (command_dispatch.h).
#include "app/command_dispatch.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "editing/limits.h"
#include "editing/purge.h"
#include "editing/rename.h"
#include "editing/undo_log.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"
#include "input/line_input.h"

namespace drafter {

namespace {

constexpr int kTableItem = 1;

// The 538 tokens of (65, 1): local names, then internal names.
const char* g_table[2 * kCommandCount] = {};
std::vector<char> g_tableText;
bool g_tableLoaded = false;

int QuitHandler(const char*) {
    return kCommandQuit;
}
int EndHandler(const char*) {
    return kCommandSaveEnd;
}
int UndoHandler(const char*) {
    UndoCommand();
    return kCommandDone;
}
int LimitsHandler(const char*) {
    LimitsCommand();
    return kCommandDone;
}
int RenameHandler(const char*) {
    if (RenameTableEntryCommand() != 0) CommandErrorFlag() = 1;
    return kCommandDone;
}
int PurgeHandler(const char*) {
    PurgeCommand();
    return kCommandDone;
}

// The handlers by command number. A command is added by one row here (and its row in command_numbers.h).
struct HandlerRow {
    int number;
    CommandHandler handler;
};
constexpr HandlerRow kCommandHandlers[] = {
    {kCmdQuit, &QuitHandler},     {kCmdEnd, &EndHandler},       {kCmdUndo, &UndoHandler},
    {kCmdLimits, &LimitsHandler}, {kCmdRename, &RenameHandler}, {kCmdPurge, &PurgeHandler},
};

// The handlers in force, by number (filled from kCommandHandlers on first use; tests may replace rows).
CommandHandler g_handlers[kCommandCount + 1] = {};
bool g_handlersFilled = false;

CommandHandler* Handlers() {
    if (!g_handlersFilled) {
        for (const HandlerRow& row : kCommandHandlers) g_handlers[row.number] = row.handler;
        g_handlersFilled = true;
    }
    return g_handlers;
}

struct StackEntry {
    char flag;
    char name[kCommandNameMax + 1];
};
StackEntry g_stack[kCommandStackDepth] = {};
int g_stackCount = 0;

struct TableRow {
    const char* name;
    std::uint16_t flags;
};
constexpr TableRow kTableRows[kCommandCount + 1] = {
    {nullptr, 0},
#define DRAFTER_COMMAND_ROW(number, id, name, flags) {name, flags},
    DRAFTER_COMMAND_TABLE(DRAFTER_COMMAND_ROW)
#undef DRAFTER_COMMAND_ROW
};

}  // namespace

const char* CommandTableName(int number) {
    return number >= 1 && number <= kCommandCount ? kTableRows[number].name : nullptr;
}

std::uint16_t CommandTableFlags(int number) {
    return number >= 1 && number <= kCommandCount ? kTableRows[number].flags : 0;
}

int CommandTableLoad() {
    g_tableLoaded = false;
    // The names are split in a copy of their own: the message reader's cached block may be dropped or
    // already split in place by an earlier reader, and the table must outlive both.
    int length = 0;
    const char* text = MsgTableLoaded() ? MsgTableLookup(kCommandGroup, kTableItem, &length) : nullptr;
    if (!text || length <= 0) return -1;
    g_tableText.assign(text, text + length);
    g_tableText.push_back('\0');
    int count = 0;
    for (std::size_t i = 0; i < g_tableText.size() && count < 2 * kCommandCount;) {
        char& c = g_tableText[i];
        if (c == '\0' || std::strchr(kMsgTokenSeparators, c)) {
            c = '\0';
            ++i;
            continue;
        }
        g_table[count++] = &c;
        while (i < g_tableText.size() && g_tableText[i] != '\0' && !std::strchr(kMsgTokenSeparators, g_tableText[i])) ++i;
    }
    if (count < 2 * kCommandCount) return -1;
    g_tableLoaded = true;
    return 0;
}

const char* CommandTableEntry(int number, int local) {
    if (!g_tableLoaded || number < 1 || number > kCommandCount) return nullptr;
    return g_table[(local ? 0 : kCommandCount) + number - 1];
}

char* CommandPrefixesStrip(int* underscore, int* transparent, int* dot) {
    *underscore = *transparent = *dot = 0;
    char* p = InputStateGet().line;
    for (;; ++p) {
        if (*p == '\'')
            *transparent = 1;
        else if (*p == '.')
            *dot = 1;
        else if (*p == '_')
            *underscore = 1;
        else
            return p;
    }
}

int CommandIsAvailable(int number) {
    if (number < 1 || number > kCommandCount) return 0;
    // No entity-creation command is built yet.
    if (number <= kEntityCommandLast) return 0;
    return Handlers()[number] != nullptr ? 1 : 0;
}

int CommandLookup(const char* word, int underscore, int /*dot*/) {
    if (!g_tableLoaded || !word || !*word) return 0;
    const void* half = underscore ? &g_table[kCommandCount] : &g_table[0];
    const int number = MatchKeyword(word, half, kCommandCount, sizeof g_table[0], 0);
    // A command without a handler is switched off; with the dot prefix too, since nothing could run it.
    return number > 0 && CommandIsAvailable(number) ? number : 0;
}

int CommandBegin(char flag, const char* name) {
    if (g_stackCount >= kCommandStackDepth) return 0;
    StackEntry& entry = g_stack[g_stackCount++];
    entry.flag = flag;
    std::snprintf(entry.name, sizeof entry.name, "%s", name ? name : "");
    return 1;
}

void CommandEnd() {
    if (g_stackCount > 0) --g_stackCount;
}

void CommandStackText(char* buffer, std::size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    std::size_t at = 0;
    for (int i = 0; i < g_stackCount; ++i) {
        const int n = g_stack[i].flag ? std::snprintf(buffer + at, size - at, "%c%s", g_stack[i].flag, g_stack[i].name)
                                      : std::snprintf(buffer + at, size - at, "%s", g_stack[i].name);
        if (n < 0 || static_cast<std::size_t>(n) >= size - at) return;
        at += static_cast<std::size_t>(n);
    }
}

int CommandStackDepth() {
    return g_stackCount;
}

void CommandStackReset() {
    g_stackCount = 0;
}

void EntityCommandDispatch() {}

int CommandDispatch(int dispatcherNumber, const char* argument) {
    const int number = dispatcherNumber + kDispatcherOffset;
    if (number <= kEntityCommandLast || number > kCommandCount) return kCommandDone;
    const CommandHandler handler = Handlers()[number];
    return handler ? handler(argument) : kCommandDone;
}

CommandHandler CommandHandlerSet(int number, CommandHandler handler) {
    if (number <= kEntityCommandLast || number > kCommandCount) return nullptr;
    CommandHandler* handlers = Handlers();
    const CommandHandler previous = handlers[number];
    handlers[number] = handler;
    return previous;
}

}  // namespace drafter

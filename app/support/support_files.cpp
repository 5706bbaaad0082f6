// Support files: program loading, the autoload table, the command definition file, the profile named list
// and small text helpers (support_files.h).
#include "app/support/support_files.h"
#include "commands/dialogs/alerts.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "app/command_dispatch.h"
#include "app/engine_startup.h"
#include "app/services/message_boxes.h"
#include "database/core/fixed_names.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "input/line_input.h"
#include "platform/ini.h"
#include "platform/process.h"

namespace drafter {

namespace {

// ---- Program files ------------------------------------------------------------------------------------

SupportLoaderHooks g_loaders{};

// The text of (group, item) formatted with one text argument.
std::string MessageWithName(int group, int item, const char* fallback, const char* name) {
    // The message text, whether from the message file or the fallback, must take exactly one text
    // argument; a null name is formatted as an empty text.
    char text[512];
    FormatToBufferN(text, sizeof text, MsgTextOr(group, item, fallback), name ? name : "");
    return text;
}

void Alert(const std::string& text) {
    (void)ShowAlert(text.c_str());
}

// A name has an extension when its file-name part holds a point after its first character.
bool HasExtension(const char* name) {
    // The part after the last separator of either kind is what counts, so a point in a directory
    // name is ignored: "a.b/c" gives the part "c" and no extension.
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') part = p + 1;
    const char* point = std::strrchr(part, '.');
    // A leading point and a trailing point do not count: ".rc" and "a." have no extension, "a.b"
    // has one.
    return point && point != part && point[1] != '\0';
}

// The prepared kind: the file begins with the signature.
bool IsPreparedProgram(PagedFile* stream) {
    // The literal's terminator is left out of the comparison. A file shorter than the signature
    // fails the read length test and so counts as a source program.
    constexpr std::size_t length = sizeof kPreparedProgramSignature - 1;
    char head[length];
    return StreamRead(head, 1, length, stream) == length &&
           std::memcmp(head, kPreparedProgramSignature, length) == 0;
}

// ---- Autoload table -----------------------------------------------------------------------------------

struct AutoloadTable {
    // Owned array of capacity slots, of which the first count have been handed out; each slot owns
    // its three texts.
    AutoloadEntry* entries = nullptr;
    // Counts the slots handed out, including those a removal has emptied; it never goes down while
    // the table lives.
    int count = 0;
    int capacity = 0;
};
// Null until the first registration and again after AutoloadTableFree, so the lookups test it
// first.
AutoloadTable* g_autoload = nullptr;

// Frees the texts and nulls the pointers but keeps the slot. The null command is what makes later
// searches pass over it.
void EntryClear(AutoloadEntry& entry) {
    MemFree(entry.command);
    MemFree(entry.file);
    MemFree(entry.function);
    entry = AutoloadEntry{};
}

// Null stays null, so an absent file or function can be told from an empty one. The owner releases
// the copy with MemFree.
char* OwnedCopy(const char* text) {
    return text ? StrDupInto(text, nullptr) : nullptr;
}

// ---- Command definitions ------------------------------------------------------------------------------

CommandDefinition* g_definitions = nullptr;

void DefinitionReportConsole(int line, int field, const char* message) {
    ConsolePrint(
        MsgTextOr(kDefinitionGroup, kDefinitionReportHead, "\nCommand definitions, line %d, field %d.\n"),
        line, field);
    if (message) ConsolePrint("%s\n", message);
}
// Never null, because DefinitionErrorReportUse puts the console reporter in place of a null one;
// Report can call it untested.
DefinitionErrorReport g_report = &DefinitionReportConsole;

// Indexed by the message item number, so the order here must follow the kDefinition item
// constants. Item 0 has no text of its own.
constexpr const char* kDefinitionFallback[] = {
    "",
    "An alias takes no fields after its command.",
    "An alias names one command after the \"*\".",
    "The memory figure is missing.",
    "The memory figure is not a number.",
    "The flags are not a number.",
    "Flag 2 needs a prompt.",
    "A definition has at most five fields.",
};

// Item 0 stands for a line without a usable first field: the reporter then receives the position
// only, with a null message.
void Report(int line, int field, int item) {
    if (item == 0) {
        g_report(line, field, nullptr);
        return;
    }
    g_report(line, field, MsgTextOr(kDefinitionGroup, item, kDefinitionFallback[item]));
}

// The definition tokenizer: the field starting at *at (up to the next comma), blanks around it removed;
// *more tells whether a comma followed. *at moves past the comma.
std::string NextField(const char** at, bool* more) {
    const char* p = *at;
    // Without a comma the field runs to the end of the text and *at stops on the terminator, so a
    // further call yields an empty field. For " a b , c" the first call returns "a b", sets *more
    // and leaves *at at " c".
    const char* end = std::strchr(p, ',');
    *more = end != nullptr;
    if (!end) end = p + std::strlen(p);
    *at = *more ? end + 1 : end;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
    return std::string(p, static_cast<std::size_t>(end - p));
}

// A whole number (decimal, or hexadecimal with 0x) that fits 32 bits.
bool ScanNumber(const std::string& text, std::int32_t* out) {
    if (text.empty()) return false;
    // strtoll reports overflow through errno only and does not clear it on success, so an earlier
    // error would otherwise be taken for one of this number.
    errno = 0;
    char* end = nullptr;
    // Base 0 picks the radix from the prefix: "0x10" is 16 and "010" is 8. The wider type lets the
    // range test below refuse 0xFFFFFFFF, which is above INT32_MAX, instead of wrapping it to -1.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || !end || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<std::int32_t>(value);
    return true;
}

// Copied bytewise because a position in the record need not be aligned for a 32-bit value;
// GetInt32 is its counterpart.
void PutInt32(unsigned char* at, std::int32_t value) {
    std::memcpy(at, &value, sizeof value);
}
std::int32_t GetInt32(const unsigned char* at) {
    std::int32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Makes a node and puts it at the head of the list.
void DefinitionPrepend(bool alias, std::int32_t value, std::int32_t flags, const std::string& name,
                       const std::string& second, const std::string* prompt) {
    // The texts lie one after another behind the fixed part, each with its terminator. With the
    // name "ED" at offset N and the second text "edit", the second starts at N + 3 and a prompt at
    // N + 8.
    const std::size_t nameAt = alias ? kDefinitionAliasNameOffset : kDefinitionExternalNameOffset;
    const std::size_t secondAt = nameAt + name.size() + 1;
    const std::size_t promptAt = secondAt + second.size() + 1;
    const std::size_t size = promptAt + (prompt ? prompt->size() + 1 : 0);
    // Node and record share one block, so a single MemFree of the node releases both, and texts
    // handed out from the record live only as long as the node.
    auto* node = static_cast<CommandDefinition*>(MemAllocZeroed(sizeof(CommandDefinition) + size));
    node->record = reinterpret_cast<unsigned char*>(node + 1);
    unsigned char* r = node->record;
    PutInt32(r, value);
    r[8] = static_cast<unsigned char>(nameAt);
    r[9] = static_cast<unsigned char>(secondAt);
    // Offset 0 means no prompt; a real prompt lies behind the name and second text and so can
    // never have it.
    r[10] = static_cast<unsigned char>(prompt ? promptAt : 0);
    // Only the external layout has a flags word at 12, which is why CommandDefinitionFlags looks
    // at the name offset before reading it.
    if (!alias) PutInt32(r + 12, flags);
    std::memcpy(r + nameAt, name.c_str(), name.size() + 1);
    std::memcpy(r + secondAt, second.c_str(), second.size() + 1);
    if (prompt) std::memcpy(r + promptAt, prompt->c_str(), prompt->size() + 1);
    node->next = g_definitions;
    g_definitions = node;
}

// Case is ignored. As new nodes go to the head of the list, the latest definition of a name is
// found first and hides earlier ones, whichever kind they are.
const CommandDefinition* DefinitionFind(const char* word) {
    if (!word || !*word) return nullptr;
    for (const CommandDefinition* node = g_definitions; node; node = node->next)
        if (strcasecmp(CommandDefinitionName(node), word) == 0) return node;
    return nullptr;
}

int RunWait(const char* const* argv) {
    return ProcessRunWait(argv);
}
// Replaceable through ExternalProgramRunnerUse, which keeps it from becoming null.
ExternalProgramRunner g_runner = &RunWait;

// ---- Date and time formatter --------------------------------------------------------------------------

int g_formatterState = 0;

}  // namespace

// ---- Program files -------------------------------------------------------------------------------------

const char* ProgramFirstExtension() {
    return kListProgramExtension;
}

const char* ProgramSecondExtension() {
    return kMenuCompanionExtension;
}

// Replaces the whole set, not single hooks. To change one, begin with a copy of the current set;
// the returned set lets the caller put the old one back.
SupportLoaderHooks SupportLoaderHooksSet(const SupportLoaderHooks& hooks) {
    const SupportLoaderHooks old = g_loaders;
    g_loaders = hooks;
    return old;
}

// Finds the file, tells the two program kinds apart by the signature and hands the path found to
// the matching loader hook. Returns 0 on success, kProgramNotFound when the file is missing or a
// prepared load fails, and kProgramSourceFailed when a source load fails. A null or empty fileName
// selects the default program.
int SupportFileLoad(const char* fileName, const char* functionName, int mode) {
    char found[kPathMax] = {};
    std::string name;
    bool located = false;
    if (!fileName || !*fileName) {
        // The default program: the named setting's, else the fixed default.
        const char* setting = SettingLookup(kDefaultProgramSetting);
        name = setting && *setting ? setting : kDefaultProgramName;
        located = SupportPathFileExists(name.c_str(), "", found) != 0;
        // A configured program that cannot be found falls back to the fixed default; the
        // comparison saves a second search for the same name. The name is kept current because the
        // alert below shows it.
        if (!located && name != kDefaultProgramName) {
            name = kDefaultProgramName;
            located = SupportPathFileExists(name.c_str(), "", found) != 0;
        }
    } else {
        name = fileName;
        if (HasExtension(fileName)) {
            located = SupportPathFileExists(fileName, "", found) != 0;
        } else {
            // The first default extension, the second, then the name as given.
            located = SupportPathFileExists(fileName, ProgramFirstExtension(), found) != 0 ||
                      SupportPathFileExists(fileName, ProgramSecondExtension(), found) != 0 ||
                      SupportPathFileExists(fileName, "", found) != 0;
        }
    }
    // Opened here to prove it readable and to look at its signature. Both branches close it again,
    // since the loaders receive the path and not the stream.
    PagedFile* stream = located ? StreamOpen(found, "rb") : nullptr;
    if (!stream) {
        Alert(MessageWithName(kProgramFileGroup, 1, "\nThe program file %s cannot be found or opened.\n",
                              name.c_str()));
        return kProgramNotFound;
    }
    // Mode 0 without a function name becomes mode 3 for both loaders. This must come before the
    // default function name is chosen, which would hide that none was given.
    if (mode == 0 && (!functionName || !*functionName)) mode = 3;
    if (IsPreparedProgram(stream)) {
        StreamClose(stream);
        if (g_loaders.interfaceRefresh) g_loaders.interfaceRefresh();
        // Without a prepared loader the answer is that of a missing file, but no alert is shown.
        if (!g_loaders.preparedLoad) return kProgramNotFound;
        // The loader answers with a positive value on success, whereas this function's success is
        // 0. It receives functionName as given, possibly null; only the source loader gets a
        // default function.
        const int loaded = g_loaders.preparedLoad(found, functionName, mode);
        if (loaded > 0) return 0;
        // A refused load is told and answered as a failure, whichever way the loader refused it.
        if (loaded < 0)
            Alert(
                MessageWithName(kProgramFileGroup, 2, "\nThe program file %s could not be loaded.\n", found));
        else
            Alert(MessageWithName(kProgramFileGroup, 3, "\nThe program file %s holds nothing to load.\n",
                                  found));
        return kProgramNotFound;
    }
    StreamClose(stream);
    const char* function = functionName && *functionName ? functionName : kDefaultProgramFunction;
    if (!g_loaders.sourceLoad || g_loaders.sourceLoad(found, function, mode) != 0)
        return kProgramSourceFailed;
    return 0;
}

// ---- Autoload table ------------------------------------------------------------------------------------

int AutoloadRegister(const char* command, const char* file, const char* function, std::int32_t mode) {
    // Returns -1 for a missing command and 0 otherwise. Duplicates are not refused: the new entry
    // goes to the end, and as searches run from the front, the earlier one stays in effect until
    // it is removed.
    if (!command || !*command) return -1;
    if (!g_autoload) g_autoload = new AutoloadTable;
    AutoloadTable& t = *g_autoload;
    // The first registration comes here too, with 0 of 0 slots used, and gets the first
    // kAutoloadGrowth slots.
    if (t.count == t.capacity) {
        const int capacity = t.capacity + kAutoloadGrowth;
        auto* grown = static_cast<AutoloadEntry*>(
            MemAllocZeroedArray(static_cast<std::size_t>(capacity), sizeof(AutoloadEntry)));
        // Copying the entries bytewise moves ownership of their texts to the new array, so only
        // the old array itself is freed below, not its texts.
        if (t.count > 0)
            std::memcpy(grown, t.entries, sizeof(AutoloadEntry) * static_cast<std::size_t>(t.count));
        MemFree(t.entries);
        t.entries = grown;
        t.capacity = capacity;
    }
    AutoloadEntry& entry = t.entries[t.count++];
    entry.command = OwnedCopy(command);
    entry.file = OwnedCopy(file);
    entry.function = OwnedCopy(function);
    entry.mode = mode;
    return 0;
}

// Returns 1 when no entry has the command, otherwise what SupportFileLoad returns. An entry
// without a file passes an empty name, which loads the default program.
int AutoloadLoad(const char* command) {
    if (!g_autoload || !command || !*command) return 1;
    for (int i = 0; i < g_autoload->count; ++i) {
        const AutoloadEntry& entry = g_autoload->entries[i];
        if (entry.command && strcasecmp(entry.command, command) == 0) {
            // Copies: the program loaded may change the table.
            const std::string file = entry.file ? entry.file : "";
            const std::string function = entry.function ? entry.function : "";
            return SupportFileLoad(file.c_str(), function.empty() ? nullptr : function.c_str(), entry.mode);
        }
    }
    return 1;
}

// Empties the first matching entry only, so a duplicate registered later takes effect from then
// on. Returns 0 when one was removed, else 1.
int AutoloadRemove(const char* command) {
    if (!g_autoload || !command) return 1;
    for (int i = 0; i < g_autoload->count; ++i) {
        AutoloadEntry& entry = g_autoload->entries[i];
        if (entry.command && strcasecmp(entry.command, command) == 0) {
            EntryClear(entry);
            return 0;
        }
    }
    return 1;
}

// Resets the pointer as well, so a second call does nothing and a later registration starts a new
// table.
void AutoloadTableFree() {
    if (!g_autoload) return;
    for (int i = 0; i < g_autoload->count; ++i) EntryClear(g_autoload->entries[i]);
    MemFree(g_autoload->entries);
    delete g_autoload;
    g_autoload = nullptr;
}

// The array still belongs to the table and can be replaced by the next AutoloadRegister. Callers
// must expect emptied slots, whose command is null, within count.
const AutoloadEntry* AutoloadEntries(int* count) {
    if (count) *count = g_autoload ? g_autoload->count : 0;
    return g_autoload ? g_autoload->entries : nullptr;
}

// ---- Command definitions -------------------------------------------------------------------------------

std::int32_t CommandDefinitionValue(const CommandDefinition* node) {
    // The first word of the record holds kDefinitionAliasValue for an alias and the memory figure
    // for an external command.
    return GetInt32(node->record);
}

int CommandDefinitionNameOffset(const CommandDefinition* node) {
    // Besides locating the name, this offset tells the two record layouts apart.
    return node->record[8];
}

const char* CommandDefinitionName(const CommandDefinition* node) {
    return reinterpret_cast<const char*>(node->record + node->record[8]);
}

const char* CommandDefinitionSecond(const CommandDefinition* node) {
    // The target command of an alias, or the command line of an external command; the text belongs
    // to the node.
    return reinterpret_cast<const char*>(node->record + node->record[9]);
}

const char* CommandDefinitionPrompt(const CommandDefinition* node) {
    return node->record[10] ? reinterpret_cast<const char*>(node->record + node->record[10]) : nullptr;
}

std::int32_t CommandDefinitionFlags(const CommandDefinition* node) {
    return node->record[8] == kDefinitionExternalNameOffset ? GetInt32(node->record + 12) : 0;
}

const CommandDefinition* CommandDefinitionsFirst() {
    return g_definitions;
}

// Null brings back the console reporter; the former reporter is returned so that it can be
// reinstated.
DefinitionErrorReport DefinitionErrorReportUse(DefinitionErrorReport report) {
    const DefinitionErrorReport old = g_report;
    g_report = report ? report : &DefinitionReportConsole;
    return old;
}

// Parses one line into at most one definition. Returns 1 when one was added and 0 when the line
// was blank, a comment or refused; a refused line is reported and leaves the list unchanged,
// because the node is made only after all checks. "L, *LINE" makes the alias L for LINE, and
// "ED,edit,0" an external command ED.
int CommandDefinitionLine(const char* text, int lineNumber) {
    if (!text) return 0;
    char line[kDefinitionLineMax + 1];
    StrCopyBounded(line, text, kDefinitionLineMax);
    // The line end and trailing blanks go; an empty line and a comment are skipped.
    line[std::strcspn(line, "\r\n")] = '\0';
    // Character 0 asks for the trimming of trailing blanks alone.
    TextCutAt(line, 0);
    const char* start = line;
    while (*start == ' ' || *start == '\t') ++start;
    if (*start == '\0' || *start == ';') return 0;

    // Each NextField call moves this position on and sets more, so more always speaks of the field
    // just read and has to be tested before the next one.
    const char* at = start;
    bool more = false;
    std::string name = NextField(&at, &more);
    // A line needs a name and at least one comma; "LINE" alone is refused at field 1.
    if (name.empty() || !more) {
        Report(lineNumber, 1, 0);
        return 0;
    }
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string second = NextField(&at, &more);
    if (!second.empty() && second[0] == '*') {
        // Even an empty further field is refused: "L,*LINE," ends in a comma and is reported at
        // field 3.
        if (more) {
            Report(lineNumber, 3, kDefinitionAliasFields);
            return 0;
        }
        std::string target = second.substr(1);
        // The star must touch the target, as "* LINE" leaves a blank in front and is refused. A
        // semicolon is refused as well, so an alias line cannot carry a trailing comment.
        if (target.empty() || target.find(';') != std::string::npos ||
            target.find(' ') != std::string::npos || target.find('\t') != std::string::npos) {
            Report(lineNumber, 2, kDefinitionAliasTarget);
            return 0;
        }
        for (char& c : target) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        DefinitionPrepend(true, kDefinitionAliasValue, 0, name, target, nullptr);
        return 1;
    }
    // An external command.
    if (!more) {
        Report(lineNumber, 3, kDefinitionMemoryMissing);
        return 0;
    }
    std::int32_t memory = 0;
    if (!ScanNumber(NextField(&at, &more), &memory)) {
        Report(lineNumber, 3, kDefinitionMemoryBad);
        return 0;
    }
    std::string prompt;
    std::int32_t flags = 0;
    if (more) {
        prompt = NextField(&at, &more);
        if (more) {
            const std::string flagText = NextField(&at, &more);
            // An empty flags field leaves the flags at 0.
            if (!flagText.empty()) {
                if (!ScanNumber(flagText, &flags)) {
                    Report(lineNumber, 5, kDefinitionFlagsBad);
                    return 0;
                }
                // The dependence goes one way: the flag needs a prompt, but a prompt may stand
                // without the flag.
                if ((flags & kExternalFlagPrompt) && prompt.empty()) {
                    Report(lineNumber, 5, kDefinitionPromptMissing);
                    return 0;
                }
            }
            // A comma after the flags is enough to be refused, whether or not text follows it.
            if (more) {
                Report(lineNumber, 5, kDefinitionExtraFields);
                return 0;
            }
        }
    }
    // An empty prompt field is stored as no prompt at all, so CommandExternalRun does not ask for
    // anything.
    DefinitionPrepend(false, memory, flags, name, second, prompt.empty() ? nullptr : &prompt);
    return 1;
}

// Adds to the definitions already present. Returns -1 when the file cannot be opened, otherwise
// the result of closing it; refused lines do not change the result.
int CommandDefinitionsLoadFrom(const char* path) {
    PagedFile* stream = path ? StreamOpen(path, "r") : nullptr;
    if (!stream) return -1;
    // Room for kDefinitionLineMax characters, the line feed and the terminator.
    char buffer[kDefinitionLineMax + 2];
    int lineNumber = 0;
    bool continuing = false;  // the rest of a line longer than the limit is skipped
    while (StreamGetLine(buffer, sizeof buffer, stream)) {
        const std::size_t length = std::strlen(buffer);
        const bool complete = length > 0 && buffer[length - 1] == '\n';
        // Only the first piece of a long line is counted and parsed, so reported line numbers stay
        // those of the file.
        if (!continuing) {
            ++lineNumber;
            CommandDefinitionLine(buffer, lineNumber);
        }
        continuing = !complete;
    }
    return StreamClose(stream);
}

int CommandDefinitionsLoad() {
    char found[kPathMax];
    // Having no definition file is normal and answers 0; one that is found but cannot be opened
    // gives -1.
    if (!SupportPathFileExists(kCommandDefinitionsFileName, "", found)) return 0;
    return CommandDefinitionsLoadFrom(found);
}

// Texts obtained through the CommandDefinition functions or CommandAliasTarget become invalid
// here, since they lie inside the nodes.
void CommandDefinitionsFree() {
    while (g_definitions) {
        CommandDefinition* next = g_definitions->next;
        MemFree(g_definitions);
        g_definitions = next;
    }
}

const char* CommandAliasTarget(const char* word) {
    const CommandDefinition* node = DefinitionFind(word);
    // Both tests are needed: an external command's memory figure may be any 32-bit number, the
    // alias value included, so the layout must agree too.
    if (!node || CommandDefinitionValue(node) != kDefinitionAliasValue ||
        CommandDefinitionNameOffset(node) != kDefinitionAliasNameOffset)
        return nullptr;
    return CommandDefinitionSecond(node);
}

ExternalProgramRunner ExternalProgramRunnerUse(ExternalProgramRunner runner) {
    const ExternalProgramRunner old = g_runner;
    g_runner = runner ? runner : &RunWait;
    return old;
}

// Returns 1 when the word names an external command, even if a cancel or an empty command line
// means nothing is run, and 0 when it does not. The runner's result is not passed on.
int CommandExternalRun(const char* word) {
    const CommandDefinition* node = DefinitionFind(word);
    if (!node || CommandDefinitionNameOffset(node) != kDefinitionExternalNameOffset) return 0;
    // The command line is split at blanks alone; quotes have no special meaning. "edit  a.txt"
    // gives "edit" and "a.txt".
    std::vector<std::string> words;
    const std::string line = CommandDefinitionSecond(node);
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t first = line.find_first_not_of(" \t", at);
        if (first == std::string::npos) break;
        std::size_t end = line.find_first_of(" \t", first);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(first, end - first));
        at = end;
    }
    if (const char* prompt = CommandDefinitionPrompt(node)) {
        // The answer is a text: blanks belong to it. A cancel runs nothing. The fields lose their blanks, so
        // one separates the prompt from the answer.
        const std::string shown =
            std::string(prompt) + (*prompt && prompt[std::strlen(prompt) - 1] != ' ' ? " " : "");
        PromptShow(shown.c_str(), 0);
        LineRead(kLineKindText, 0);
        if (InputWasCancelled()) return 1;
        // The whole answer becomes one argument, blanks included; an empty answer adds none.
        if (InputStateGet().line[0] != '\0') words.emplace_back(InputStateGet().line);
    }
    if (words.empty()) return 1;
    // The pointers refer into words, which must be complete by now: a later addition could move
    // its strings and leave them dangling. The null at the end marks the end of the list for the
    // runner.
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    g_runner(argv.data());
    return 1;
}

// ---- Text helpers --------------------------------------------------------------------------------------

int TextCutAt(char* text, int c) {
    // Cuts at the first c, then removes the blanks that end the text, and returns the new length:
    // "abc  ;x" cut at ';' becomes "abc" and gives 3.
    if (!text) return 0;
    if (c != 0) {
        if (char* at = std::strchr(text, c)) *at = '\0';
    }
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) text[--length] = '\0';
    return static_cast<int>(length);
}

// Works in place and ignores case. The result points to where the point stood, so a caller can
// write it back to restore the name; null means nothing was changed.
char* ExtensionStrip(char* name, const char* extension) {
    if (!name || !extension) return nullptr;
    const std::size_t length = std::strlen(name);
    const std::size_t extensionLength = std::strlen(extension);
    // Asks for the point and at least one character before it: with "lsp" a name needs 5
    // characters, so "a.lsp" is cut to "a" and ".lsp" is left alone.
    if (length < extensionLength + 2) return nullptr;
    char* point = name + length - extensionLength - 1;
    if (*point != '.' || strcasecmp(point + 1, extension) != 0) return nullptr;
    *point = '\0';
    return point;
}

// ---- Date and time formatter ----------------------------------------------------------------------------

std::size_t LocaleFormat(char* buffer, std::size_t size, const char* format, const std::tm* time) {
    // Set before the arguments are checked, so even a call that formats nothing counts.
    // ProfileNamedList takes its default mode from this state.
    if (g_formatterState == 0) g_formatterState = 1;
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (!format || !time) return 0;
    // A result of 0 can also mean that the text did not fit, and the buffer's content is then
    // unspecified.
    return std::strftime(buffer, size, format, time);
}

int LocaleFormatterState() {
    return g_formatterState;
}

// ---- Profile named list ---------------------------------------------------------------------------------

namespace {

// Grows the array by exactly one pair and moves the old ones bytewise, so their texts pass to the
// new array and only the old array is freed. Pointers into the former array do not survive the
// call.
void PairAdd(ProfileChoice* record, const char* key, const char* value) {
    auto* grown = static_cast<ProfilePair*>(
        MemAllocZeroedArray(static_cast<std::size_t>(record->pairCount) + 1, sizeof(ProfilePair)));
    if (record->pairCount > 0)
        std::memcpy(grown, record->pairs, sizeof(ProfilePair) * static_cast<std::size_t>(record->pairCount));
    MemFree(record->pairs);
    record->pairs = grown;
    record->pairs[record->pairCount].key = OwnedCopy(key);
    record->pairs[record->pairCount].value = OwnedCopy(value);
    ++record->pairCount;
}

}  // namespace

// Fills the record from the profile file, or with defaults where there is none. Pairs are appended
// to what the record holds, so a record in use must go through ProfileNamedListFree first. Returns
// -1 only for a null record.
int ProfileNamedList(ProfileChoice* record) {
    if (!record) return -1;
    if (record->fileName[0] == '\0')
        FormatToBufferN(record->fileName, sizeof record->fileName, kProfileNamedListFileFormat,
                        kProfileProgramName, kProfileDefaultExtension);
    char path[kPathMax];
    const bool exists = ProfileFilePath(record->fileName, false, path);
    // When the file does not exist, the second call supplies the path for creating it. An empty
    // path means there is none, and the default list is then not written.
    if (!exists && !ProfileFilePath(record->fileName, true, path)) path[0] = '\0';
    // The default is 1 until LocaleFormat has first been called and 0 afterwards, so the result
    // depends on what ran before.
    const int defaultMode = LocaleFormatterState() == 0 ? 1 : 0;
    record->flag =
        exists ? IniReadInt(path, kProfileGeneralSection, kProfileModeKey, defaultMode) : defaultMode;
    // The default name follows the flag just settled: the custom key when it is not 0, otherwise
    // the standard key.
    const char* defaultName = record->flag ? kProfileCustomKey : kProfileStandardKey;
    if (exists)
        IniReadString(path, kProfileGeneralSection, kProfileCurrentKey, defaultName, record->currentKey,
                      sizeof record->currentKey);
    else
        StrCopyBounded(record->currentKey, defaultName, sizeof record->currentKey - 1);
    // Ends the text whichever branch filled it, as the comparisons below need a terminated key.
    record->currentKey[sizeof record->currentKey - 1] = '\0';

    std::vector<char> data(kProfileNamedListSectionMax, '\0');
    const std::size_t used = exists ? IniReadSection(path, kProfileListSection, data.data(), data.size()) : 0;
    // Items "key=value", each ended by its terminator, the last one empty. (Line feeds separate items only on
    // a platform family this program never runs on.)
    record->currentIndex = -1;
    for (std::size_t at = 0; at < used && at < data.size() && data[at] != '\0';) {
        const char* item = &data[at];
        const std::size_t length = strnlen(item, data.size() - at);
        at += length + 1;
        // Only the first equals sign separates: "A=b=c" gives the key "A" and the value "b=c". An
        // item without one is passed over.
        const char* equals = static_cast<const char*>(std::memchr(item, '=', length));
        if (!equals) continue;
        const std::string key(item, static_cast<std::size_t>(equals - item));
        PairAdd(record, key.c_str(), equals + 1);
    }
    // An empty list gets the two standard pairs, and they are written out at once if there is a
    // path, before the current name is looked up.
    if (record->pairCount == 0) {
        char standard[256];
        char custom[256];
        MsgTextCopyOr(kProfileMessageGroup, kProfileStandardItem, "Standard settings", standard,
                      sizeof standard);
        MsgTextCopyOr(kProfileMessageGroup, kProfileCustomItem, "Custom settings", custom, sizeof custom);
        PairAdd(record, kProfileStandardKey, standard);
        PairAdd(record, kProfileCustomKey, custom);
        if (path[0]) ProfileWriteSection(*record, 1);
    }
    // The comparison minds case and the loop does not stop at a match, so of several equal keys
    // the last one becomes current.
    for (int i = 0; i < record->pairCount; ++i)
        if (record->pairs[i].key && std::strcmp(record->pairs[i].key, record->currentKey) == 0)
            record->currentIndex = i;
    // A current name that the list lacks gets a pair of its own, so that the index points at
    // something. It is added to the record only, the write above being already done; with an empty
    // name the index stays -1.
    if (record->currentIndex < 0 && record->currentKey[0]) {
        char value[256];
        if (std::strcmp(record->currentKey, kProfileNamedListSpecialName) == 0)
            MsgTextCopyOr(44, 83, "Unnamed settings", value, sizeof value);
        else
            MsgTextCopyOr(kProfileMessageGroup, 7, "Settings of this name", value, sizeof value);
        PairAdd(record, record->currentKey, value);
        record->currentIndex = record->pairCount - 1;
    }
    return 0;
}

// Releases the list but neither the record nor its file name and current key. The reset fields
// make the record fit for another ProfileNamedList call.
void ProfileNamedListFree(ProfileChoice* record) {
    if (!record) return;
    for (int i = 0; i < record->pairCount && record->pairs; ++i) {
        MemFree(record->pairs[i].key);
        MemFree(record->pairs[i].value);
    }
    MemFree(record->pairs);
    record->pairs = nullptr;
    record->pairCount = 0;
    record->currentIndex = -1;
}

// Returns 1 when the profile file exists, has a mode entry and its current name does not begin
// with "**", else 0. An absent current name reads as empty and passes.
int ProfileNamedListCheck(const char* fileName) {
    char path[kPathMax];
    if (!ProfileFilePath(fileName, false, path)) return 0;
    // -1 serves as the mark for a missing entry, so a stored -1 is treated as missing too.
    if (IniReadInt(path, kProfileGeneralSection, kProfileModeKey, -1) == -1) return 0;
    char name[81];
    IniReadString(path, kProfileGeneralSection, kProfileCurrentKey, "", name, sizeof name);
    return std::strncmp(name, "**", 2) == 0 ? 0 : 1;
}

// ---- Start-up -------------------------------------------------------------------------------------------

namespace {

// An external command or an autoload entry takes the word.
int DefinitionWordTake(const char* word) {
    // External commands come first, so one hides an autoload entry of the same name.
    if (CommandExternalRun(word)) return 1;
    // 1 is AutoloadLoad's answer for a word without an entry, which leaves the word to the caller;
    // other results count as taken.
    return AutoloadLoad(word) == 1 ? 0 : 1;
}

}  // namespace

// Aliases go through a hook of their own, because they only yield another command name, while
// wordTake carries out the word itself.
void SupportFilesInstall() {
    CommandDefinitionHooks hooks{};
    hooks.aliasTarget = &CommandAliasTarget;
    hooks.wordTake = &DefinitionWordTake;
    CommandDefinitionHooksSet(hooks);
}

int SupportFilesStart() {
    // The directories are set first because the definition file is looked up on the support path.
    // An empty search path is passed as null.
    SupportDirectoriesUse(ProgramStartupState().searchPath[0] ? ProgramStartupState().searchPath : nullptr);
    // Loading only adds to the list, so without this a repeated start would keep the old
    // definitions as well.
    CommandDefinitionsFree();
    return CommandDefinitionsLoad();
}

// Both calls leave empty state behind, so later lookups find nothing and SupportFilesStart may run
// again. The installed hooks stay in place.
void SupportFilesEnd() {
    CommandDefinitionsFree();
    AutoloadTableFree();
}

}  // namespace drafter

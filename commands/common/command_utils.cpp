// Small utilities of the command modules (command_utils.h).
#include "commands/common/command_utils.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "commands/common/entity_prep.h"
#include "database/core/fixed_names.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/legacy_tables.h"
#include "foundation/char_class.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/stream_helpers.h"
#include "input/input_services.h"

namespace drafter {

namespace {

// Tidies text, composes paths, keeps small process-wide words for the command modules and opens
// new block definitions. The path helpers choose a folder or add a suffix and end in
// CommandPathCompose, whose answer points into g_path and holds only until the next composition.
// BlockDefinitionBegin fills the shared block entry and the shared entity record, so whatever
// those held before is lost.
std::int16_t g_beep = 1;
std::int16_t g_scriptPending = 0;
std::int16_t g_dragActive = 0;
std::int16_t g_wordA = 0;
std::int16_t g_wordB = 0;
RecoveryStepHook g_recovery = nullptr;
char g_path[kPathMax];

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// The text transform: → 1 with the tidied text in out when it differs from the text.
int TidyBlanks(const char* text, char* out) {
    const char* p = text;
    while (Blank(*p)) ++p;
    char* o = out;
    bool pendingBlank = false;
    for (; *p; ++p) {
        if (Blank(*p)) {
            // A run of blanks is only noted here and written as one space when the next other
            // character arrives, so blanks at the end are never written: "  a \t b " becomes "a
            // b".
            pendingBlank = true;
            continue;
        }
        if (pendingBlank && o != out) *o++ = ' ';
        pendingBlank = false;
        *o++ = *p;
    }
    *o = '\0';
    return std::strcmp(text, out) != 0 ? 1 : 0;
}

}  // namespace

void TextLowerInPlace(char* text) {
    if (!text) return;
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
        // The second byte of a double-byte character can have the code of an ASCII letter, so the
        // pair is stepped over whole.
        if (CharIsLeadByte(*p)) {
            // A lead byte with nothing after it ends the loop; stepping on would pass the
            // terminator.
            if (p[1] == 0) break;
            ++p;
            continue;
        }
        if (CharIsWildcard(*p)) continue;
        *p = static_cast<unsigned char>(CharToLower(*p));
    }
}

int TextTransformInPlace(char* text) {
    if (!text) return 0;
    const std::size_t n = std::strlen(text);
    // The transform only drops characters or puts one space for a run, so the result never needs
    // more than n + 1 bytes and also fits when copied back.
    auto* copy = static_cast<char*>(MemAllocZeroed(n + 1));
    if (TidyBlanks(text, copy)) std::memcpy(text, copy, std::strlen(copy) + 1);
    MemFree(copy);
    return 0;
}

void SwapPair(double* a, double* b) {
    std::swap(*a, *b);
}

void SwapPoints(Point3* a, Point3* b) {
    std::swap(*a, *b);
}

std::int16_t& BeepSetting() {
    return g_beep;
}

int BeepIfEnabled() {
    if (!g_beep) return 0;
    InputBeep();
    return 1;
}

const char* CommandPathCompose(const char* folder, const char* name, int, int) {
    if (!name) return nullptr;
    const char* dir = folder ? folder : "";
    const std::size_t d = std::strlen(dir);
    // An empty folder gets no slash, otherwise a relative name would turn into one at the root.
    // "support" with "a.txt" gives "support/a.txt".
    const bool slash = d > 0 && dir[d - 1] != '/';
    const int written = std::snprintf(g_path, sizeof g_path, "%s%s%s", dir, slash ? "/" : "", name);
    // snprintf answers the length it wanted, so a value at or above the buffer size means the path
    // was cut. g_path has been overwritten by then even though null is answered.
    if (written < 0 || written >= static_cast<int>(sizeof g_path)) return nullptr;
    return g_path;
}

int PathResolveBitClear(int flags, const char* path) {
    if (!path) return 0;
    char resolved[kPathMax];
    const int result = PathResolve(flags, nullptr, path, nullptr, nullptr, nullptr, resolved);
    return (result & 1) == 0 ? 1 : 0;
}

const char* PathInDefaultFolder(const char* name, int x, int y) {
    return CommandPathCompose(kCommandFolderSecond, name, x, y);
}

const char* PathWithSuffix(const char* folder, const char* name, int x, int y) {
    if (!name) return nullptr;
    // No folder given: a name with a folder of its own is taken as it stands; a bare name goes to the
    // first default folder.
    const char* dir = folder ? folder : (std::strchr(name, '/') ? "" : kCommandFolderFirst);
    char named[kPathMax];
    // The extended name is built in a local buffer, since g_path is written only by the
    // composition that follows.
    if (!StrConcatInto(named, sizeof named, name, kDrawingExtension)) return nullptr;
    return CommandPathCompose(dir, named, x, y);
}

int PathsEqual(const char* a, const char* b, const char* defaultExtension) {
    if (!a && !b) return 1;
    if (!a || !b) return 0;
    char rebuilt[2][kPathsEqualBuffer];
    const char* paths[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        char dir[kPathMax], base[kPathNameMax], ext[kPathNameMax];
        if (!PathSplitParts(paths[i], dir, base, ext)) return 0;
        const char* e = ext[0] == '.' ? ext + 1 : ext;
        // Points are dropped from both the path's extension and the default, so with default ".x"
        // or "x" the paths "plan" and "plan.x" rebuild alike.
        if (!*e && defaultExtension) e = defaultExtension[0] == '.' ? defaultExtension + 1 : defaultExtension;
        const int n = std::snprintf(rebuilt[i], kPathsEqualBuffer, "%s%s%s%s", dir, base, *e ? "." : "", e);
        // A rebuilt path of 80 characters or more does not fit with its terminator, and the pair
        // then counts as different.
        if (n < 0 || n >= kPathsEqualBuffer) return 0;
    }
    return std::strcmp(rebuilt[0], rebuilt[1]) == 0 ? 1 : 0;
}

void ScriptSuspendOnBreak() {
    if (!InputScriptIsRunning()) return;
    InputScriptFileControl(kScriptSuspend);
    g_scriptPending = 0;
}

std::int16_t& ScriptPendingWord() {
    return g_scriptPending;
}

std::int16_t& DragActiveWord() {
    return g_dragActive;
}

int DragActiveValue() {
    return g_dragActive;
}

RecoveryStepHook RecoveryStepHookSet(RecoveryStepHook hook) {
    // The previous hook is handed back so that a caller can reinstall it later.
    const RecoveryStepHook old = g_recovery;
    g_recovery = hook;
    return old;
}

int RecoveryStep(int value) {
    return g_recovery ? g_recovery(value) : 0;
}

void SettingsWordA(int value) {
    g_wordA = static_cast<std::int16_t>(value);
}
void SettingsWordB(int value) {
    g_wordB = static_cast<std::int16_t>(value);
}
std::int16_t SettingsWordAValue() {
    return g_wordA;
}
std::int16_t SettingsWordBValue() {
    return g_wordB;
}

// ---- Block definitions ----------------------------------------------------------------------------------

int BlockDefinitionBegin(const char* name, std::uint8_t flags) {
    LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
    // An owner already set in the block target means a definition is open; definitions do not
    // nest.
    if (!blocks || blocks->tableId == kNullObjectId || BlockTarget().OwnerId != kNullObjectId) return -1;
    // The count is the first index past the existing entries, so the new one goes at the end.
    const int index = LegacyTableCount(blocks);
    if (index >= LegacyTableMaxIndex(blocks)) return -1;
    LegacyTableEntry* entry = LegacyBlockEntry();
    *entry = LegacyTableEntry{};
    entry->flags = flags;
    std::snprintf(entry->name, sizeof entry->name, "%s", name);
    entry->dependencyIndex = -1;
    entry->entityListA = -1;
    entry->entityListB = -1;
    if (BlockEntryStore(index) != 0) return -1;
    EntityNewOfType(kTypeCodeBlockBegin);
    EntityRecord().BlockBase = Point3();
    if (EntityAppendToBlock() != 0) {
        // The entry was stored before its marker, so a failed append has two things to undo: the
        // append target goes back to its default and the stored record is erased.
        BlockTarget() = AppendTarget{};
        TableEraseRecord(blocks, index);
        return -1;
    }
    return index;
}

}  // namespace drafter

// The name-mapping file.
#include "foundation/name_map.h"

#include <cstring>

#include "foundation/char_class.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

NameMapEntry* g_first = nullptr;
NameMapEntry* g_last = nullptr;
char* g_loadedName = nullptr;  // the file name of the list (MemAlloc), null when none
NameMapApplyHook g_applyHook = nullptr;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Copies the first blank-delimited word of [begin, end) into out (cut at kNameMapNameMax). False when
// there is none.
bool FirstWord(const char* begin, const char* end, char* out) {
    while (begin < end && IsBlank(*begin)) ++begin;
    if (begin == end) return false;
    int n = 0;
    while (begin < end && !IsBlank(*begin)) {
        if (n < kNameMapNameMax) out[n++] = *begin;
        ++begin;
    }
    out[n] = '\0';
    return true;
}

// The name without directory and the point of its extension (null when none), both inside name.
const char* BaseStart(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    return base;
}

// Compares the base names (up to the extension's point) and, when both have one, the extensions.
bool NamesMatch(const char* a, const char* b) {
    const char* baseA = BaseStart(a);
    const char* baseB = BaseStart(b);
    const char* dotA = std::strrchr(baseA, '.');
    const char* dotB = std::strrchr(baseB, '.');
    const std::size_t lengthA = dotA ? static_cast<std::size_t>(dotA - baseA) : std::strlen(baseA);
    const std::size_t lengthB = dotB ? static_cast<std::size_t>(dotB - baseB) : std::strlen(baseB);
    if (lengthA != lengthB) return false;
    for (std::size_t i = 0; i < lengthA; ++i) {
        if (CharToLower(static_cast<unsigned char>(baseA[i])) !=
            CharToLower(static_cast<unsigned char>(baseB[i]))) {
            return false;
        }
    }
    if (dotA && dotB) return StrCompareNoCase(dotA, dotB) == 0;
    return true;
}

// Parses one line into an entry; false (nothing made) for a line without a mapping. allocFailed is set
// when the entry could not be allocated.
bool AddLine(char* line, bool* allocFailed) {
    if (char* hash = std::strchr(line, '#')) *hash = '\0';
    char* semicolon = std::strchr(line, ';');
    if (!semicolon) return false;
    char name[kNameMapNameMax + 1];
    char mapped[kNameMapNameMax + 1];
    if (!FirstWord(line, semicolon, name)) return false;
    if (!FirstWord(semicolon + 1, semicolon + 1 + std::strlen(semicolon + 1), mapped)) return false;
    auto* entry = static_cast<NameMapEntry*>(MemAlloc(sizeof(NameMapEntry)));
    if (!entry) {
        *allocFailed = true;
        return false;
    }
    entry->next = nullptr;
    std::strcpy(entry->name, name);
    std::strcpy(entry->mapped, mapped);
    NameMapFontForm(entry->name);
    NameMapFontForm(entry->mapped);
    if (g_last)
        g_last->next = entry;
    else
        g_first = entry;
    g_last = entry;
    return true;
}

}  // namespace

char* NameMapFontForm(char* name) {
    if (!name) return name;
    char* begin = name;
    while (*begin && IsBlank(*begin)) ++begin;
    std::size_t n = std::strlen(begin);
    while (n > 0 && IsBlank(begin[n - 1])) --n;
    std::memmove(name, begin, n);
    name[n] = '\0';
    for (char* p = name; *p; ++p) {
        if (*p == '\\') *p = '/';
    }
    return name;
}

void NameMapClear() {
    while (g_first) {
        NameMapEntry* next = g_first->next;
        MemFree(g_first);
        g_first = next;
    }
    g_last = nullptr;
    MemFreeAndNull(&g_loadedName);
}

const NameMapEntry* NameMapFirst() {
    return g_first;
}

int LineFileLoad(const char* fileName) {
    if (!fileName || !*fileName) return 0;
    if (g_loadedName && std::strcmp(g_loadedName, fileName) == 0) return 1;
    NameMapClear();

    char found[kPathMax];
    const char* path = SupportPathFileExists(fileName, 0, found) ? found : fileName;
    PagedFile* stream = nullptr;
    char resolved[kPathMax];
    if (PathResolve(kPathQuiet, nullptr, path, nullptr, "r", &stream, resolved) != kPathDone || !stream)
        return 0;

    char line[kNameMapLineMax + 1];
    bool allocFailed = false;
    while (!allocFailed && StreamGetLine(line, sizeof line, stream)) {
        const std::size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] != '\n') {
            // A line longer than the buffer: the rest of it is dropped.
            int c;
            while ((c = StreamGetChar(stream)) != -1 && c != '\n') {
            }
        }
        AddLine(line, &allocFailed);
    }
    StreamClose(stream);
    if (allocFailed) return 0;
    StrDupInto(fileName, &g_loadedName);
    return 1;
}

const char* NameMapLookup(const char* name) {
    if (!name) return nullptr;
    for (const NameMapEntry* entry = g_first; entry; entry = entry->next) {
        if (NamesMatch(entry->name, name)) return entry->mapped;
    }
    return nullptr;
}

int NameMapApply(const char* name, void* target) {
    const char* mapped = NameMapLookup(name);
    if (!mapped || !g_applyHook) return -1;
    const int result = g_applyHook(mapped, target);
    return result > 0 ? result : -1;
}

void NameMapApplyHookSet(NameMapApplyHook hook) {
    g_applyHook = hook;
}

}  // namespace drafter

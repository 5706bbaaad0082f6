// The name-mapping file: substitutes for font (and other support-file) names.
//
// Each line of the file maps one name to another: "name;mapped" with blanks allowed around the words and
// '#' starting a comment. Names are compared without regard to case by their base name (no directory, no
// extension) and, when both carry one, their extension. The list of the file last loaded is kept.
#pragma once

namespace drafter {

// Longest name and mapped name kept; longer words are cut.
inline constexpr int kNameMapNameMax = 89;
// Longest line read; the rest of a longer line is dropped.
inline constexpr int kNameMapLineMax = 2048;

struct NameMapEntry {
    NameMapEntry* next;
    char name[kNameMapNameMax + 1];
    char mapped[kNameMapNameMax + 1];
};

// Loads the file (found along the support path, else as named) unless it is the file loaded already (1).
// Otherwise the list is cleared first; 0 when the file cannot be opened or an entry cannot be allocated
// (the entries read so far stay), else 1.
int LineFileLoad(const char* fileName);

// The mapped name of the first entry matching name, or null.
const char* NameMapLookup(const char* name);

// Applies the mapped name of name to target through the font machinery (the hook). -1 when there is no
// mapping, no hook, or the hook cannot apply it; else the hook's (positive) result.
int NameMapApply(const char* name, void* target);

// Installed by the font machinery: applies a mapped name to a target; positive when applied.
using NameMapApplyHook = int (*)(const char* mappedName, void* target);
void NameMapApplyHookSet(NameMapApplyHook hook);

// Frees every entry and forgets the file name.
void NameMapClear();
// The first entry (tests and reports); null when the list is empty.
const NameMapEntry* NameMapFirst();

// Brings a name into the program's font-name form in place: blanks dropped at both ends, backslashes
// turned into '/'.
char* NameMapFontForm(char* name);

}  // namespace drafter

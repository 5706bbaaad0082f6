// Small services of the application core that sit on the platform: running instances, directory
// listings, device names, the saved name, instance file names and a few value helpers.
#pragma once

#include <cstdint>

namespace drafter {

// ---- Instances -----------------------------------------------------------------------------------------

// The instances of the program running now: the instance files ($XDG_RUNTIME_DIR/drafter/instance-N, see
// app/application.h) whose lock is held, this process's own included; 0 when none can be read.
int RunningInstanceCount();

// ---- Directory listings (one at a time) ----------------------------------------------------------------

// Starts listing pattern (a directory part and a name with * and ? wildcards); hidden non-zero lists names
// beginning with "." too → 1 when a first entry exists, else 0.
int DirListOpen(const char* pattern, int hidden);
// The next entry's name that is not a directory, as a new copy (the caller frees it with MemFree); null at
// the end.
char* DirListNext();
void DirListClose();

// ---- Names and files -----------------------------------------------------------------------------------

// 5 when name (a trailing ":" of a name longer than 2 characters ignored) opens for writing as a character
// device, else 0 (a disk file, a pipe, or a name that cannot be opened). Nothing is created.
int DeviceNameCheck(const char* name);
// The first call records name; a later call with the name given the last time gives the answer of that
// time; any other name (cut to 7 characters when it is 8 long) gets the digit of the instance number
// appended ("0" + number). The result replaces name (at least 9 bytes).
void TempNameUniquify(char* name);
inline void InstanceFileName(char* name) {
    TempNameUniquify(name);
}
// With mark: marks the saved name → 0. Else, while it is not marked: copies it into text (30 characters
// and its zero) → 1; while it is marked: with store, stores text as the saved name and unmarks it → 0.
int SavedNameAccess(char* text, int mark, int store);

// ---- Values --------------------------------------------------------------------------------------------

// Reads up to 3 leading decimal digits into *value (0 when none) → the digits read.
int PrefixDigitsRead(const char* text, int* value);
// 1 unless the exponent bits of the double (its high word's bits 20 to 30) are all set.
int DoubleIsFinite(std::uint32_t low, std::uint32_t high);

}  // namespace drafter

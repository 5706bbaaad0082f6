// The linetype commands: the listing of the drawing's linetypes, the loading of linetype definitions from
// a linetype file into the linetype table, the options command, the file dialog and the global linetype
// scale.
//
// The linetype file (extension .dfl, default drafter.dfl along the support path) is our own text format:
//
//     # comment
//     [DASH]
//     description = Dash ____  ____
//     pattern = 0.5, -0.25          (lengths: positive drawn, negative gap, 0 a dot; at most 12)
//
// A name is at most 249 characters of the table name rules; a description at most 377. A malformed line
// makes the whole file refused with its line number (LinetypeFileParse), so a damaged file loads nothing.
//
// Messages: groups 209 (listing, loading) and 211 (options, scale): data/messages/0209_linetypes.txt.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace drafter {

constexpr int kLinetypeListGroup = 209;
constexpr int kLinetypeCommandGroup = 211;
// Lines of one page of the listing; a blank separator line goes before every fifth entry from the first.
constexpr int kLinetypeListPageLines = 18;
constexpr int kLinetypeListBlankEvery = 5;
// The undo flag of the scale's record and the bytes it records.
constexpr int kLinetypeScaleUndoFlags = 32;
constexpr int kLinetypeScaleUndoBytes = 8;
// The request flags of the scale prompt (empty allowed, no zero, no negative).
constexpr unsigned kLinetypeScaleInputFlags = 0x1804;
// The most dashes of one definition (the legacy entry's room).
constexpr std::size_t kLinetypeDashMax = 12;

struct LinetypeDefinition {
    std::string name;
    std::string description;
    std::vector<double> pattern;
};

// Parses a linetype file's text → 1 with the definitions, or 0 with error "line N: what".
int LinetypeFileParse(const char* text, std::size_t size, std::vector<LinetypeDefinition>* out,
                      std::string* error);
// Reads and parses a file found along the support path (the default name when file is null or empty)
// → 1, or 0 with error.
int LinetypeFileRead(const char* file, std::vector<LinetypeDefinition>* out, std::string* error,
                     std::string* path);

// The current linetype file name (the default drafter.dfl when unset); set null to reset.
const char* LinetypeFileName();
void LinetypeFileNameSet(const char* name);

// The listing: asks for a pattern list (empty: all), prints the title, the header and the matching
// entries (paged 18 lines, a blank before the 1st, 6th, 11th...), (209, 47) when none matched.
void LinetypeList(int kind, int loaded);
// The scale command: shows the scale, reads a real; an unchanged value records no undo and does not
// regenerate, otherwise the old value is recorded (undo flags 32, 8 bytes) and the drawing regenerated.
int LinetypeScaleCommand();
// The options command (List, Load, Set, File).
int LinetypeCommand();
// Loads the linetype name from file into the linetype table → its new index, or -1 (file missing or
// unreadable, name not in the file). A name already in the table is not loaded twice: its index.
int LinetypeLoad(const char* name, const char* file);
// The file dialog (console form: asks for the file name) → 1 when accepted.
int LinetypeFileDialog();

// The linetype check's answers (the settings dialogs show a notice for them).
constexpr int kLinetypeCheckTooManyDashes = 2;
constexpr int kLinetypeCheckNotLoaded = 3;

// Installs LinetypeLoad as the table services' linetype loader, and the linetype and text-style views
// of the settings dialogs (SettingsDialogServicesSet).
void LinetypeCommandsInstall();

}  // namespace drafter

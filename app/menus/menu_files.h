// Menu files: which of a menu's files to compile or load, the compiled menu file, the image file of its tool
// bars and its companion program.
//
// Beside a menu name lie the template source (".dfm", written by hand), the generated source (".dfg", written
// by the program from a document), the compiled file (".dfn"), the image file (".dfy") and the companion
// program (".dfj"). A compiled file is loaded while no source is newer; an unreadable one is rebuilt; a compiled
// file alone is loaded and a generated source written from it. Files are written whole under a temporary
// name and renamed into place.
//
//     MenuDocument* doc = MenuDocumentOpen(&MenuSetOfSession(), "drafter");  // null on failure
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/menus/image_cache.h"
#include "app/menus/menu_document.h"
#include "app/menus/menu_set.h"

namespace drafter {

// ---- Hooks --------------------------------------------------------------------------------------------

// What the window side does with a menu's tool bars, and the interpreter's load request for the companion
// program. Null members do nothing (no window side, no interpreter).
struct MenuWindowHooks {
    // Builds one tool bar from its section, the image file's bytes and the set's id counter; 1 or 0.
    int (*toolBarBuild)(MenuDocument* document, ToolBarSection* section, const std::vector<unsigned char>& images,
                        std::uint32_t* idCounter) = nullptr;
    // The three placement values of a built tool bar (placement code 1..5, second and first position).
    void (*toolBarPlacement)(ToolBarSection* section, int* code, int* second, int* first) = nullptr;
    void (*toolBarShow)(ToolBarSection* section) = nullptr;
    // Writes the state of the document's tool-bar windows (shown, side and place); 1 or 0.
    int (*toolBarsSave)(MenuDocument* document) = nullptr;
    // Loads a program file, the path given as a typed text (never pasted into an expression); 1 or 0.
    int (*programLoad)(const char* path) = nullptr;
};
// Installs the hooks (an empty record restores doing nothing) and answers the previous ones.
MenuWindowHooks MenuWindowHooksSet(const MenuWindowHooks& hooks);

// ---- Operations ---------------------------------------------------------------------------------------

// Makes a document of that name, chooses and compiles or loads its files, refuses a name the set already
// holds (message 8403), adds it to the set and gives it its tool bars. The document (owned by the set), or
// null.
MenuDocument* MenuDocumentOpen(MenuSet* set, const char* name);
// Chooses, compiles or loads. 1 or 0.
int MenuFilesChoose(MenuDocument* document, const char* name);
// Reads the compiled file of path (its extension replaced): the source stamp, and unless headerOnly the
// body. 1; 0 when it cannot be opened or read (the lists are then emptied).
int MenuArchiveLoad(MenuDocument* document, const char* path, bool headerOnly);
// Writes the compiled file and then the image file of basePath (no extension), each made beside its place
// and renamed into it, with status text 8327 and the file's name; a file that cannot be written is deleted
// and gives 0 (a failed compiled file leaves the image file as it was). 1 or 0.
int MenuCompiledWrite(MenuDocument* document, const char* basePath);
// Writes the generated source of basePath (no extension). 1 or 0.
int MenuTextWrite(MenuDocument* document, const char* basePath);
// The generated sources of every document of the set: 1 only when all succeed (all are attempted). The
// image file's operations are in image_cache.h.
int MenuTextWriteAll(MenuSet* set);
// The generated source: an opening line, the group, the sections in the order lists, strings, pull-downs,
// tool bars, screen pages, pairs, keys, tags and buttons, each followed by progress (5, 10, 30, 50, 60, 70,
// 80, 90, 100), and a closing line. 1, or 0 at the first section that cannot be written (a key without a name).
int MenuSectionsWrite(const MenuDocument* document, std::string& out, void (*progress)(int percent, void* data),
                      void* data);
// The generated source as text (what was written up to a failing section).
std::string MenuTextFormat(const MenuDocument* document);
// A decoded macro back in the source's notation (the reverse of MenuTextDecode): a line end ';', characters
// outside 32..127 '^' and (c + 64) mod 256, and "^ " before the few characters the source would read
// otherwise ('^', ';', a leading non-letter, a last '+' or blank). MenuTextEncode works in place; 1.
std::string MacroEncode(const std::string& macro);
int MenuTextEncode(std::string& text);
// Reads the image index and builds the tool bars. 1, or 0 when the image file cannot be read.
int MenuImagesLoad(MenuDocument* document, std::uint32_t* idCounter);
// Finds the companion program and hands it to the load request. 1 (also when there is none), 0 for an
// empty path.
int MenuCompanionLoad(MenuDocument* document);
// Writes the tool bars' window states (window side): 1 when every write succeeded.
int MenuToolBarsSave(MenuDocument* document);

// 0 when the file name with extension is found (full path in out), -1 otherwise: the name as given when it
// has a directory, else the working directory, the search path and the support directory.
int SearchPathProbe(const char* name, int kind, const char* extension, std::string* out);
// Where generated files go when the source's folder cannot be written.
std::string MenuFallbackDirectory();
// Writes bytes to path whole: a temporary beside it (created exclusively), then renamed into place. 1 or 0.
int MenuFileWriteWhole(const std::string& path, const std::vector<unsigned char>& bytes);
// A new file beside path (the same folder, so one file system), created exclusively under a name of its own
// with the temporary extension: its descriptor, open for reading and writing, and *temp its name; -1 when it
// cannot be made.
int MenuFileCreateBeside(const std::string& path, std::string* temp);
// Closes fd; when good and the close succeeds renames temp onto path, else deletes temp. 1 when renamed.
int MenuFileFinish(int fd, const std::string& temp, const std::string& path, bool good);

}  // namespace drafter

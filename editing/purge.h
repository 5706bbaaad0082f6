// The purge command: removes table entries and named objects that nothing in the drawing uses.
//
// Every database object carries a reference mark (database/core/object_marking.h). The command clears every
// mark, lets every record of every table and every entry of the named-object dictionary mark what it
// refers to (the walk goes down into blocks, referenced or not), marks the records that must always
// survive (MarkAlwaysUsed), and then offers each record of the chosen categories whose mark is still
// clear: yes erases it.
//
//     PurgeCommand();   // asks which categories, then one question per unreferenced entry
#pragma once

#include <cstdint>

namespace drafter {

class ApiObject;

// Categories (codes are bits of the category mask; -1 visits all).
constexpr int kPurgeBlocks = 1;
constexpr int kPurgeLayers = 2;
constexpr int kPurgeLinetypes = 4;
constexpr int kPurgeTextStyles = 8;
constexpr int kPurgeTextFonts = 16;
constexpr int kPurgeViews = 32;
constexpr int kPurgeUcs = 64;
constexpr int kPurgeViewports = 128;
constexpr int kPurgeAppIds = 256;
constexpr int kPurgeDimStyles = 512;
constexpr int kPurgeNamedObjects = 2048;
constexpr int kPurgeAll = -1;
constexpr int kPurgeCategoryCount = 11;

// The mask of an option 1..9 of the command's keywords (blocks, dimension styles, layers, linetypes, text
// fonts, text styles, application ids, named objects, all); 0 for any other answer.
int PurgeMaskOfOption(int option);

// The walk context.
struct PurgeContext {
    int mask = kPurgeAll;
    const char* categoryName = "";
    int found = 0;                    // an unreferenced entry was found in the category
    int dictionary = 0;               // the named-object dictionary is visited
    int code = 0;                     // the category visited
    int asking = 0;                   // the confirming walk
    int stop = 0;                     // ends the walk
    const char* entryName = nullptr;  // the dictionary entry's name (null for a table record)
};
using PurgeStep = int (*)(ApiObject* object, PurgeContext* context);

// For each category of the mask, in code order: its table's records (a record whose open answers 80 is
// passed over, another failure ends the category), or the named-object dictionary's entries, each given
// to step and closed. Ends early when step fails or the stop flag is set. In the asking walk a category
// that yielded nothing prints (167, 28) → 0, or the failing step's status.
int PurgeWalk(PurgeStep step, PurgeContext* context);

// The steps: clear, walk and mark (database/core/object_marking.h) and the confirming step, which asks for
// each unreferenced entry whether to erase it (default no); a cancelled question stops the walk.
int PurgeClearStep(ApiObject* object, PurgeContext* context);
int PurgeMarkWalkStep(ApiObject* object, PurgeContext* context);
int PurgeConfirmStep(ApiObject* object, PurgeContext* context);

// Marks the records that are never purged: the two space blocks and the fixed records of the layer,
// linetype, text-style, text-font, viewport and application-id tables; the header's current layer, text
// style and linetype; the command layer's current text style and dimension style and the linetypes
// 32766 and 32767; the named-object dictionary's multiline-style and group dictionaries.
void MarkAlwaysUsed();
// The fixed record names (the text-font table's is the default style's name).
constexpr int kPurgeFixedRecordCount = 8;

// The command.
void PurgeCommand();

// Installs the object layer's application registration of extended data (DbObjectRootHooks::
// applicationRegister) as the marking of the application-id record of that name; Remove takes it away.
void PurgeInstall();
void PurgeRemove();

}  // namespace drafter

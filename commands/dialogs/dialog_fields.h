// Field binding between a command's variables and a dialog's tiles, and the dialogs that let the user look
// at the drawing (message groups 486 and 487).
//
// A command describes its tiles with a binding table (ended by a null key), fills the dialog from its
// variables, and has the dialog's tiles read back when an action ends it:
//
//     double radius = 2.5;
//     const DialogFieldBinding table[] = {{"radius", kFieldDistance, &radius, kFieldNoZero | kFieldNoNegative},
//                                         {nullptr, 0, nullptr, 0}};
//     DialogFieldsFill(dialog, table);
//     if (int n = DialogFieldsRead(dialog, table)) show(DialogFieldError());   // binding n failed
//
// DialogRunWithPick runs a dialog that may answer "pick" (status 4): the chain and the marker point it was
// given are shown on the drawing until the user enters a line, and the dialog counts as accepted.
#pragma once

#include <cstdint>

#include "commands/dialogs/dialog_model.h"
#include "geometry/point_vector.h"

namespace drafter {

struct EntityChain;

// ---- Bindings -----------------------------------------------------------------------------------------

// Kinds.
constexpr int kFieldInteger = 0;      // int
constexpr int kFieldText = 1;         // char[kDialogValueSize]
constexpr int kFieldReal = 2;         // double
constexpr int kFieldDistance = 3;     // double, the distance forms
constexpr int kFieldAngle = 4;        // double (radians), the angle forms
constexpr int kFieldUnitReal = 5;     // DialogUnitReal
constexpr int kFieldListItem = 6;     // DialogListValue: the item of a list text
constexpr int kFieldMessageList = 7;  // DialogListValue: an index into the items of a message
// Flags.
constexpr int kFieldNumberFirst = 1;  // the text must first read as a plain number
constexpr int kFieldNoZero = 2;
constexpr int kFieldNoNegative = 4;

struct DialogFieldBinding {
    const char* key;  // null ends the table
    int kind;
    void* value;
    int flags;
};

// A real with a unit letter: unit 0 none, n the n-th letter of kDialogUnitLetters.
struct DialogUnitReal {
    double value;
    int unit;
};
inline constexpr const char* kDialogUnitLetters = "P";

// Kind 6: the list text (items split at kDialogListSeparators) and the index. Kind 7: the items are the
// text of message (group, item); the tile's value is the index.
struct DialogListValue {
    const char* list;
    int index;
    int group;
    int item;
};
inline constexpr const char* kDialogListSeparators = ",;|";

// The module's formats.
inline constexpr const char* kDialogIntegerFormat = "%d";
inline constexpr const char* kDialogRealFormat = "%.15g";
constexpr int kDialogDistanceFormatWidth = 16;

// Fills every tile of the table from its variable. An unknown kind is a fatal error (487, 2).
void DialogFieldsFill(Dialog* dialog, const DialogFieldBinding* table);
// Reads every tile back into its variable → 0, or the 1-based number of the first binding that failed
// (its error text is DialogFieldError()). An unknown kind is a fatal error (487, 2).
int DialogFieldsRead(Dialog* dialog, const DialogFieldBinding* table);
// The text of the last failure ("" when none).
const char* DialogFieldError();

// ---- Actions ------------------------------------------------------------------------------------------------

// An action name and the status it ends the dialog with; a null name ends the table.
struct DialogFieldActionEntry {
    const char* name;
    int status;
};
// A tile key and the routine it runs; a null key ends the table.
struct DialogActionPair {
    const char* key;
    DialogTileAction action;
};
// Reads the fields back (a failure shows its error and ends the dialog with status 2), then ends the dialog
// with the status of the tile's action name: kDialogAcceptKey 1, kDialogCancelKey 0, else the entry of
// actions; a name the table does not hold is a fatal error (487, 1). table may be null.
void DialogFieldAction(const DialogFieldActionEntry* actions, Dialog* frame, const DialogFieldBinding* table,
                       const char* tile);
void DialogActionsSet(Dialog* dialog, const DialogActionPair* pairs);
constexpr int kDialogStatusAgain = 2;

// ---- Dialogs that show the drawing --------------------------------------------------------------------------

constexpr int kDialogStatusPick = 4;
// Runs the dialog of that name (callbacks non-zero: start flags 2 with the module's actions, "pick" giving
// status 4) → 1 accepted or after a look at the drawing, 0 otherwise. A dialog that cannot start shows
// (486, 1) in an alert box.
int DialogRunWithPick(const char* name, int callbacks, EntityChain* chain, const Point3* point);
// The seven fixed entries (1 to 7) with their own dialog names and callback settings; the chain and point
// are passed only where the entry takes them.
int DialogRunWithPickEntry(int entry, EntityChain* chain, const Point3* point);
// The dialog name of an entry (null outside 1 to 7).
const char* DialogPickEntryName(int entry);
constexpr int kDialogPickEntries = 7;
// The action name that ends a dialog with status 4.
inline constexpr const char* kDialogPickAction = "pick";

// Draws the marker (two diagonals of half size pick box x kDialogMarkerFactor pixels) about the user
// point in the exclusive-or colour: a second draw removes it.
void DialogPointMarker(int draw, const Point3& point);
constexpr int kDialogMarkerFactor = 2;
constexpr int kDialogMarkerColour = 512;
// Prints (486, 2) and reads one line.
void DialogPickPause();

// Messages.
constexpr int kDialogPickGroup = 486;
constexpr int kDialogPickCannotStart = 1;
constexpr int kDialogPickPause = 2;
constexpr int kDialogFieldGroup = 487;
constexpr int kDialogFieldUnknownAction = 1;
constexpr int kDialogFieldUnknownKind = 2;
constexpr int kDialogFieldUnreadable = 3;
constexpr int kDialogFieldZero = 4;
constexpr int kDialogFieldNegative = 5;

// The dialogs of the entries are registered with the model on first use; tests call it to look at them.
void DialogPickDefinitionsAdd();

}  // namespace drafter

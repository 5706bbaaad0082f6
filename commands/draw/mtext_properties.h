// MTEXTPROP and the property dialog of a multi-line text: the text style, flow direction, attachment,
// height, width and rotation of one ApiMText, shown in a dialog whose OK writes back what changed.
//
//   MTextPropertiesOpen(text);   // records the six values, fills the dialog and runs it
//   MTextPropertiesCommand();    // picks multi-line texts one after another, opening each one's dialog
//
// The dialog's actions read the module state MTextPropertiesOpen recorded: MTextPropertiesCheck turns the
// tiles into the edited values (refusing a bad height, width or angle on the error line with the focus on
// the tile), MTextPropertiesApply (OK) writes them through the ApiMText setters in a fixed order.
#pragma once

#include "foundation/object_id.h"

namespace drafter {

class ApiMText;
struct Dialog;

// ---- Messages (group 684) ---------------------------------------------------------------------------------

constexpr int kMTextPropGroup = 684;
constexpr int kMTextPropPick = 1;         // the pick prompt
constexpr int kMTextPropNoWrite = 2;      // the entity cannot be opened for write
constexpr int kMTextPropBadHeight = 3;    // height at or below the minimum
constexpr int kMTextPropBadWidth = 4;     // negative width
constexpr int kMTextPropBadAngle = 5;     // an angle that does not parse

// ---- Dialog -----------------------------------------------------------------------------------------------

inline constexpr const char* kMTextPropDialogName = "mtext_properties";
inline constexpr const char* kMTextPropHelpTopic = "mtext_properties";
// The tile keys.
inline constexpr const char* kMTextPropKeyStyle = "style";
inline constexpr const char* kMTextPropKeyFlow = "direction";
inline constexpr const char* kMTextPropKeyAttachment = "attachment";
inline constexpr const char* kMTextPropKeyHeight = "height";
inline constexpr const char* kMTextPropKeyWidth = "width";
inline constexpr const char* kMTextPropKeyRotation = "rotation";
inline constexpr const char* kMTextPropKeyHelp = "help";

// The style list holds at most this many styles; more are not listed.
constexpr int kMTextPropStylesMax = 500;
// A height must be greater than this.
constexpr double kMTextPropHeightMin = 1e-8;
// Styles with this flag bit are not listed.
constexpr int kMTextPropStyleSkipFlags = 1;
// Undo group mark of the command.
constexpr int kMTextPropUndoStart = 2048;

// The six properties.
struct MTextPropertyValues {
    ObjectId style = kNullObjectId;
    int flow = 0;
    int attachment = 0;
    double height = 0.0;
    double width = 0.0;
    double rotation = 0.0;
};

// The module state the dialog's actions share (tests read it).
struct MTextPropertiesState {
    ApiMText* entity = nullptr;
    MTextPropertyValues opening;
    MTextPropertyValues edited;
    int styleIndex[kMTextPropStylesMax] = {};
    int styleCount = 0;
};
MTextPropertiesState& MTextPropertiesStateGet();

// ---- Operations -------------------------------------------------------------------------------------------

// Records the entity and its values, fills the dialog and runs it.
void MTextPropertiesOpen(ApiMText* mtext);
// The command: picks multi-line texts until an empty answer or a cancel → 0.
int MTextPropertiesCommand();
// Reads the tiles into the edited values → 1 when a value changed (the dialog ended), 0 when nothing changed
// (the dialog ended) or a value was refused (the dialog stays open).
int MTextPropertiesCheck(Dialog* dialog);
// The OK action: checks, then writes the changed values.
void MTextPropertiesApply(Dialog* dialog, const char* key);
// The help action.
void MTextPropertiesHelp(Dialog* dialog, const char* key);
// Clears the recorded style ids (start-up).
void MTextPropertiesReset();

// ---- Help ----------------------------------------------------------------------------------------------------

// Shows a dialog's help topic; the program's start-up installs the support-file loader. Without it nothing
// is shown.
using DialogHelpShowFn = int (*)(const char* topic);
DialogHelpShowFn DialogHelpShowSet(DialogHelpShowFn fn);
int DialogHelpShow(const char* topic);

}  // namespace drafter

// MTEXTPROP and the multi-line text property dialog.
#include "commands/draw/mtext_properties.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/common/distance_angle_text.h"
#include "commands/dialogs/dialog_model.h"
#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/tables/legacy_table.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "input/object_select.h"

namespace drafter {

namespace mtext_properties_detail {

// One record for the whole module: the dialog's actions receive only the dialog and a key, so the
// entity, its opening values and the style positions must be recorded here before the dialog runs.
MTextPropertiesState g_state;
DialogHelpShowFn g_helpShow = nullptr;
// The texts the dialog showed for the three reals: a tile that comes back unchanged keeps the exact value
// (the formats round).
std::string g_shownHeight, g_shownWidth, g_shownRotation;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kMTextPropGroup, item, fallback);
}

// Adds the dialog's definition once; later calls find it by name and return, so the labels stay
// those read from the message file the first time.
void DefineDialog() {
    if (DialogDefinitionFind(kMTextPropDialogName)) return;
    DialogDefinition d;
    d.name = kMTextPropDialogName;
    DialogTileAdd(&d, kMTextPropKeyStyle, kDialogTileList, Text(6, "Text style"));
    DialogTileAdd(&d, kMTextPropKeyFlow, kDialogTileList, Text(7, "Flow direction (0 horizontal, 1 vertical)"));
    DialogTileAdd(&d, kMTextPropKeyAttachment, kDialogTileList, Text(8, "Attachment (0 top left .. 8 bottom right)"));
    DialogTileAdd(&d, kMTextPropKeyHeight, kDialogTileEdit, Text(9, "Height"));
    DialogTileAdd(&d, kMTextPropKeyWidth, kDialogTileEdit, Text(10, "Width"));
    DialogTileAdd(&d, kMTextPropKeyRotation, kDialogTileEdit, Text(11, "Rotation"));
    DialogTileAdd(&d, kDialogAcceptKey, kDialogTileButton, Text(12, "OK"));
    DialogTileAdd(&d, kDialogCancelKey, kDialogTileButton, Text(13, "Cancel"));
    DialogTileAdd(&d, kMTextPropKeyHelp, kDialogTileButton, Text(14, "Help"));
    DialogDefinitionAdd(d);
}

// Ten significant digits, so 1/3 shows as 0.3333333333, and parsing that text would not give the
// stored value back.
std::string RealText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

// Used for display only: a stored rotation of pi/2 is shown as 90.
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// A list position read from a tile: the decimal number, -1 when the text is none.
int Position(const char* text) {
    char* end = nullptr;
    // Parsing stops at the first character that is no digit, so "12abc" gives 12; an empty text
    // leaves end at the start and gives -1, as do a negative number and one above 100000.
    const long v = std::strtol(text, &end, 10);
    if (end == text) return -1;
    return v < 0 || v > 100000 ? -1 : static_cast<int>(v);
}

// The refusal of one tile: error line, focus and selection on the tile.
int Refuse(Dialog* dialog, const char* key, int item, const char* fallback) {
    DialogShowError(dialog, Text(item, fallback));
    TileSetMode(dialog, key, 2);
    TileSetMode(dialog, key, 3);
    return 0;
}

// Exact comparison of the reals works because a tile left untouched keeps the opening value
// itself, not one parsed back from its rounded text.
bool Same(const MTextPropertyValues& a, const MTextPropertyValues& b) {
    return a.style == b.style && a.flow == b.flow && a.attachment == b.attachment && a.height == b.height &&
           a.width == b.width && a.rotation == b.rotation;
}

}  // namespace mtext_properties_detail

namespace mpd = mtext_properties_detail;

MTextPropertiesState& MTextPropertiesStateGet() {
    return mpd::g_state;
}

// Returns the previous function so that a caller can put it back.
DialogHelpShowFn DialogHelpShowSet(DialogHelpShowFn fn) {
    const DialogHelpShowFn old = mpd::g_helpShow;
    mpd::g_helpShow = fn;
    return old;
}

int DialogHelpShow(const char* topic) {
    return mpd::g_helpShow ? mpd::g_helpShow(topic) : 0;
}

// Clears the style ids only; the entity, the other values and the style list stay as they are.
void MTextPropertiesReset() {
    mpd::g_state.opening.style = kNullObjectId;
    mpd::g_state.edited.style = kNullObjectId;
}

int MTextPropertiesCheck(Dialog* dialog) {
    MTextPropertyValues& e = mpd::g_state.edited;
    // Starting from the opening values means a list tile without a usable position leaves its
    // property unchanged.
    e = mpd::g_state.opening;
    char text[100];
    TileGetValue(dialog, kMTextPropKeyStyle, text, sizeof text);
    int position = mpd::Position(text);
    // The position counts within the list as filled by MTextPropertiesOpen; styleIndex turns it
    // into the table index from which the object id is made.
    if (position >= 0 && position < mpd::g_state.styleCount)
        ObjectIdFromIndex(&e.style, mpd::g_state.styleIndex[position], kLegacyKindTextStyle, nullptr);
    TileGetValue(dialog, kMTextPropKeyFlow, text, sizeof text);
    position = mpd::Position(text);
    // List positions count from 0 and flow directions from 1, so position 1 becomes flow 2;
    // MTextPropertiesOpen subtracts the 1 again.
    if (position >= 0) e.flow = position + 1;
    TileGetValue(dialog, kMTextPropKeyAttachment, text, sizeof text);
    position = mpd::Position(text);
    if (position >= 0) e.attachment = position + 1;

    TileGetValue(dialog, kMTextPropKeyHeight, text, sizeof text);
    if (mpd::g_shownHeight != text) {
        double v = 0.0;
        // Written as a negated comparison so that a NaN is refused too. The refusal returns before
        // DialogEnd, which keeps the dialog open.
        if (!ParseDistanceText(text, &v) || !(v > kMTextPropHeightMin))
            return mpd::Refuse(dialog, kMTextPropKeyHeight, kMTextPropBadHeight, "The height must be greater than 0.");
        e.height = v;
    }
    TileGetValue(dialog, kMTextPropKeyWidth, text, sizeof text);
    if (mpd::g_shownWidth != text) {
        double v = 0.0;
        // Zero is accepted here, unlike for the height.
        if (!ParseDistanceText(text, &v) || !(v >= 0.0))
            return mpd::Refuse(dialog, kMTextPropKeyWidth, kMTextPropBadWidth, "The width must be 0 or more.");
        e.width = v;
    }
    TileGetValue(dialog, kMTextPropKeyRotation, text, sizeof text);
    if (mpd::g_shownRotation != text) {
        double normalised = 0.0, raw = 0.0;
        if (!ParseAngleText(text, 0, &normalised, &raw))
            return mpd::Refuse(dialog, kMTextPropKeyRotation, kMTextPropBadAngle, "That is not an angle.");
        e.rotation = normalised;
    }
    // Reached only when none of the three reals was refused; the dialog ends here whether or not a
    // value changed.
    DialogShowError(dialog, nullptr);
    DialogEnd(dialog, kDialogStatusAccept);
    return mpd::Same(e, mpd::g_state.opening) ? 0 : 1;
}

void MTextPropertiesApply(Dialog* dialog, const char*) {
    // Zero means either refused or unchanged, and in both cases nothing may be written.
    if (MTextPropertiesCheck(dialog) == 0) return;
    ApiMText* text = mpd::g_state.entity;
    if (!text) return;
    bool upgraded = false;
    // A text already open for write is used as it is; upgraded remembers whether this function
    // raised the access, so that only then is it lowered again at the end.
    if (!DbObjectIsWriteOpen(text)) {
        if (DbObjectUpgradeOpen(text) != 0) {
            // The check has already ended the dialog, so the message goes to the console and not
            // to the error line.
            ConsolePrint("%s\n", mpd::Text(kMTextPropNoWrite, "The text cannot be changed."));
            return;
        }
        upgraded = true;
    }
    const MTextPropertyValues& e = mpd::g_state.edited;
    // All six values are written even when one changed; the others carry their opening values.
    ApiMTextSetStyle(text, e.style);
    ApiMTextSetDrawingDirection(text, e.flow);
    ApiMTextSetAttachment(text, e.attachment);
    ApiMTextSetHeight(text, e.height);
    ApiMTextSetWidth(text, e.width);
    ApiMTextSetRotation(text, e.rotation);
    if (upgraded) DbObjectDowngradeOpen(text);
}

void MTextPropertiesHelp(Dialog*, const char*) {
    DialogHelpShow(kMTextPropHelpTopic);
}

void MTextPropertiesOpen(ApiMText* mtext) {
    if (!mtext) return;
    mpd::g_state.entity = mtext;
    MTextPropertyValues& o = mpd::g_state.opening;
    ApiMTextGetStyle(mtext, &o.style);
    o.flow = ApiMTextGetDrawingDirection(mtext);
    o.attachment = ApiMTextGetAttachment(mtext);
    o.height = ApiMTextGetHeight(mtext);
    o.width = ApiMTextGetWidth(mtext);
    o.rotation = ApiMTextGetRotation(mtext);
    // Until OK runs the check, edited equals opening.
    mpd::g_state.edited = o;

    mpd::DefineDialog();
    Dialog* d = DialogStart(kMTextPropDialogName, nullptr, nullptr, kDialogStartCallbacks);
    if (!d) return;
    TileSetAction(d, kDialogAcceptKey, &MTextPropertiesApply);
    TileSetAction(d, kMTextPropKeyHelp, &MTextPropertiesHelp);

    // The -1 for a null style matches no entry, since a negative index ends the loop below before
    // the comparison.
    const int styleIndex = o.style == kNullObjectId ? -1 : IndexFromObjectId(o.style, kLegacyKindTextStyle);
    std::vector<std::string> names;
    int shown = 0;
    // The state outlives each dialog, so the count from the previous one must be cleared before
    // the list is filled.
    mpd::g_state.styleCount = 0;
    const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableTextStyle);
    LegacyTableEntry entry{};
    // The first call starts the table walk from its beginning; the later ones, with 0, go on from
    // there.
    int restart = 1;
    while (handle && mpd::g_state.styleCount < kMTextPropStylesMax) {
        const int index = TableListMatching(handle, &entry, 0, kMTextPropStyleSkipFlags, restart);
        restart = 0;
        if (index < 0) break;
        // Compared before the count goes up, so shown is the entry's list position: with table
        // indexes 0, 3 and 5 listed and a style index of 5, shown is 2.
        if (index == styleIndex) shown = mpd::g_state.styleCount;
        // styleIndex and names must grow together, as the check uses the position in the shown
        // list to look up the table index.
        mpd::g_state.styleIndex[mpd::g_state.styleCount++] = index;
        names.push_back(entry.name);
    }
    // More listable styles than the list holds: the list keeps the first ones and the dialog still runs.
    TileSetList(d, kMTextPropKeyStyle, names);
    TileSetValue(d, kMTextPropKeyStyle, std::to_string(shown).c_str());
    TileSetValue(d, kMTextPropKeyFlow, std::to_string(o.flow - 1).c_str());
    TileSetValue(d, kMTextPropKeyAttachment, std::to_string(o.attachment - 1).c_str());
    // These texts must be exactly what the tiles receive, because the check takes any difference
    // as a typed value and parses it.
    mpd::g_shownHeight = mpd::RealText(o.height);
    mpd::g_shownWidth = mpd::RealText(o.width);
    mpd::g_shownRotation = mpd::RealText(o.rotation * mpd::kDegreesPerRadian);
    TileSetValue(d, kMTextPropKeyHeight, mpd::g_shownHeight.c_str());
    TileSetValue(d, kMTextPropKeyWidth, mpd::g_shownWidth.c_str());
    TileSetValue(d, kMTextPropKeyRotation, mpd::g_shownRotation.c_str());
    // The result is not needed: the OK action has already written the changes by the time the
    // dialog returns.
    IgnoreResult(DialogRun(d));
    DialogRelease(d);
}

// Each round picks one entity, loads it as the current object, runs the dialog on it and releases
// it; only a pick that returns 0 ends the loop.
int MTextPropertiesCommand() {
    UndoRecordMark(kMTextPropUndoStart);
    for (;;) {
        if (PickEntity(mpd::Text(kMTextPropPick, "Select a multi-line text: "), "", 1, nullptr) == 0) break;
        PickRecord pick{};
        const int found = ResolvePickDefault(&pick, 2);
        PickQueryRelease();
        // An empty pick or a failed load goes back to the prompt; no object was loaded, so the
        // release below is skipped.
        if (found == 0 || pick.entity == kNullObjectId || EntityLoadById(pick.entity) != 0) continue;
        ApiObject* object = EntityRecord().CurrentObject;
        // An object without a descriptor counts as a multi-line text; other entities are passed over.
        auto* text = object ? KindCast<ApiMText>(static_cast<ObjectBase*>(object)) : nullptr;
        if (text) MTextPropertiesOpen(text);
        // Runs for passed-over entities too, since the load succeeded for them as well, and only
        // after the dialog has finished with the object.
        IgnoreResult(CurrentObjectRelease());
    }
    return 0;
}

}  // namespace drafter

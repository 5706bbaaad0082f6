// The coordinate-system and creation-settings dialogs (message groups 106 and 107): the list from which the
// current user coordinate system is chosen (UCSDIALOG), the dialog that shows a system's origin and axes,
// and the dialog of the values new entities are created with (colour, linetype, linetype scale, elevation,
// thickness, text style and the current layer with a layer sub-dialog).
//
//     char name[64] = "";
//     std::int32_t option = 0;
//     UcsListDialog(name, &option);            // the chosen system is made current inside
//     CreationSettingsDialog();                // undo records only for what changed
//
// The dialogs run through the dialog model; the list passes its entries through a temporary file of
// 344-byte records (UcsListRecord), the layer sub-dialog its layers through files of 260-byte records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/input_services.h"

namespace drafter {

struct PagedFile;

// ---- Texts ------------------------------------------------------------------------------------------------

constexpr int kUcsValuesGroup = 106;  // column titles 1 to 4 of the values dialog
constexpr int kUcsListGroup = 107;    // (107, 2) world, (107, 3) previous, (107, 4) unnamed
constexpr int kMsgUcsWorldName = 2;
constexpr int kMsgUcsPreviousName = 3;
constexpr int kMsgUcsUnnamedName = 4;
constexpr int kMsgCreationNoStyle = 10;  // ours: a text style that does not exist
constexpr int kUcsColumnTitleSize = 65;
constexpr int kUcsValueFieldSize = 13;
inline constexpr const char* kUcsValueFormat = "%13.4f";

// ---- The list record (a file format of the dialog exchange: never change)
// ----------------------------------

constexpr int kUcsListRecordSize = 344;
constexpr int kUcsListIndexOffset = 0;
constexpr int kUcsListEntryOffset = 8;  // flags byte, then the name
constexpr int kUcsListEntrySize = 256;
constexpr int kUcsListOriginOffset = 264;
constexpr int kUcsListXAxisOffset = 288;
constexpr int kUcsListYAxisOffset = 312;
constexpr int kUcsListWordOffset = 336;
constexpr std::int32_t kUcsListWorld = -2;
constexpr std::int32_t kUcsListPrevious = -3;
constexpr std::int32_t kUcsListUnnamed = -1;

struct UcsListRecord {
    std::int32_t index = 0;
    std::uint8_t flags = 0;
    std::string name;  // at most 254 characters
    UcsFrame frame{};
};
void UcsListRecordPack(const UcsListRecord& record, std::uint8_t out[kUcsListRecordSize]);
void UcsListRecordUnpack(const std::uint8_t in[kUcsListRecordSize], UcsListRecord* record);

// The entries the list shows, in order (world; previous when the history holds one; unnamed unless the
// current system is named or equals the world; the named systems) and the selected one (-1 none).
std::vector<UcsListRecord> UcsListEntries(int* selected);

inline constexpr const char* kUcsListDialogName = "ucs_list";
inline constexpr const char* kUcsValuesDialogName = "ucs_values";
inline constexpr const char* kCreationDialogName = "creation_settings";
inline constexpr const char* kLayerSubDialogName = "creation_layer";
inline constexpr const char* kUcsListFileName = "dfucslst";

// Sets *option to 0, leaves name as it is, runs the list and applies the chosen entry → 0.
int UcsListDialog(char* name, std::int32_t* option);
// The UCSDIALOG command: the list dialog, or the command-line form when it cannot start.
int UcsListDialogCommand();
// Shows a system's origin and axes (in the current UCS) → the dialog's result.
int UcsValuesDialog(const UcsFrame& frame, const char* title);
// The key of the value tile of column (1 x, 2 y, 3 z) and row (1 origin, 2 x, 3 y, 4 z axis).
std::string UcsValueKey(int column, int row);

// ---- Creation settings
// --------------------------------------------------------------------------------------

// The undo marker before a regeneration the settings need.
constexpr int kCreationUndoMarker = 64;

void CreationSettingsDialog();
// What the last run did (tests).
struct CreationSettingsOutcome {
    int accepted = 0;
    int recorded = 0;  // undo records written
    int styleRefused = 0;
    int layerApplied = 0;
    int layerDiscarded = 0;
    int regenerated = 0;
};
const CreationSettingsOutcome& CreationSettingsLastOutcome();

// ---- Layer sub-dialog state
// -----------------------------------------------------------------------------------

constexpr int kLayerRecordSize = 260;  // name 256, colour 16-bit at 256 (negative: off), 2 padding
constexpr int kLayerRecordColourOffset = 256;
enum LayerDialogOperation : int {
    kLayerDialogFinish = 0,
    kLayerDialogOpen = 1,
    kLayerDialogApply = 2,
    kLayerDialogApplyRegen = 3,
    kLayerDialogDiscard = 4,
};
struct LayerRecord {
    std::string name;
    std::int16_t colour = 7;
};
void LayerRecordPack(const LayerRecord& record, std::uint8_t out[kLayerRecordSize]);
void LayerRecordUnpack(const std::uint8_t in[kLayerRecordSize], LayerRecord* record);
// See the operations above → 1, 0 when nothing is open (or the open failed). Open answers the current
// layer's name (name may be null) and the absolute value of its colour (colour may be null).
int LayerDialogState(int operation, std::string* name, int* colour);
// The layer sub-dialog on the working copy → 1 accepted.
int LayerSubDialogRun();

}  // namespace drafter

// Viewport settings in viewport entities and the paper layout (message group 350).
//
// In the paper layout every paper-space viewport entity stands for one display Viewport and carries that
// viewport's view settings in a section of its extended data (the viewport application's). This module
// keeps the two in step: it writes a viewport's settings into its entity, reads them back, rebuilds the
// viewport chain from the entities when the paper layout is entered or a drawing opens, switches between
// tiled model viewports and the paper layout, and between paper space and a viewport's model space.
//
// The section of a viewport entity, item by item:
//
//     kind 70      the format version (kViewportSettingsVersion)
//     25 items     the settings of ViewportSettingsTable, in its order (kinds 10, 40 and 70)
//     kind 2 (0)   the frozen-layer group opens
//     kind 3 ...   one layer index per layer frozen in this viewport
//     kind 2 (1)   the group closes
//
// Operations on "the current entity" work on the current-entity record (EntityRecord(), its ExtData list)
// and leave the list marked changed; the caller writes the entity back (CurrentObjectCommit).
//
// The viewport records (the viewport-number table, one record per viewport number; number 1 is the overall
// paper viewport) hold flags (bit 0 active, bit 7 erased) and the number of the next viewport of the chain;
// record 1 also keeps the current-viewport setting (the chain head when the records were last
// synchronised), so that a reopened drawing starts its chain at the same viewport. The table files only a
// record's name and its active bit, so the rest is written in the name ("<n>F<flags>N<next>C<current>").
//
// A damaged section is never fatal: the read answers the code below, prints (350, 100 + code) and the
// viewport keeps its defaults (the rebuild passes the entity over). Only misuse that no drawing can cause
// (a lookup of a viewport that must exist) ends in the module's fatal report.
#pragma once

#include <cstdint>

#include "database/core/db_object_root.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiObject;
struct Viewport;
using ExtDataList = LegacyExtDataHolder;

// ---- Constants --------------------------------------------------------------------------------------------

// Stored in every drawing: never change.
constexpr std::int16_t kViewportSettingsVersion = 16;
constexpr int kViewportSettingsCount = 25;
// The marker item (kind 0, right after the application item): two fixed words as its text.
constexpr const char* kViewportXdataMarkerText = "VPMARK";

// Message group and items.
constexpr int kViewportSettingsGroup = 350;
constexpr int kMsgNoFrozenLayers = 1;
constexpr int kMsgNoFirstViewport = 2;
constexpr int kMsgPaperAlreadyActive = 3;
constexpr int kMsgPaperNotActive = 4;
constexpr int kMsgNoModelViewport = 5;
constexpr int kMsgFrozenLayerLine = 6;
constexpr int kMsgLayoutModePrompt = 7;
constexpr int kMsgSettingsDamagedBase = 100;  // item 100 + code: a damaged section

// Codes of the module (a damaged section answers them; the few that stay internal are fatal).
constexpr int kVpCodeRebuildCopyBefore = 1;
constexpr int kVpCodeChainedNotViewport = 2;
constexpr int kVpCodeLookupA = 4;
constexpr int kVpCodeLookupB = 5;
constexpr int kVpCodeListNoSection = 7;
constexpr int kVpCodeRebuildCopyAfter = 8;
constexpr int kVpCodeListNoOpener = 9;
constexpr int kVpCodeReadNoSection = 10;
constexpr int kVpCodeRebuildNoCloser = 11;
constexpr int kVpCodeRebuildCopyAfter2 = 12;
constexpr int kVpCodeWriteNoSection = 13;
constexpr int kVpCodeRebuildCopyBefore2 = 14;
constexpr int kVpCodeWriteNotVersion = 16;
constexpr int kVpCodeWriteFieldKind = 18;
constexpr int kVpCodeReadFieldKind = 21;
constexpr int kVpCodeWriteShort = 22;
constexpr int kVpCodeWriteNoOpener = 23;
constexpr int kVpCodeReadShort = 24;
constexpr int kVpCodeReadNoOpener = 25;
constexpr int kVpCodeReadNotVersion = 26;
constexpr int kVpCodeListNotVersion = 28;
constexpr int kVpCodeFirstNotViewport = 30;
constexpr int kVpCodeWriteNoCloser = 32;

// ---- The settings table
// -------------------------------------------------------------------------------------

// One entry: the item kind and the Viewport field(s) it carries. Entry 0 is the version item; entries 1
// to 25 are the settings, addressed by that key.
struct ViewportSettingsEntry {
    std::uint8_t kind;  // 70, 10 or 40
    const char* name;
    void (*get)(Viewport* viewport, double value[3]);
    void (*set)(Viewport* viewport, const double value[3]);
};
// Stored in every drawing: never change the order, kinds or fields.
extern const ViewportSettingsEntry ViewportSettingsTable[kViewportSettingsCount + 1];
// Keys of the table used by name.
constexpr int kVpKeyViewCentre = 3;
constexpr int kVpKeyViewHeight = 4;

// The 24 drawing-aid settings ViewportXdataWriteModes writes (every key but the view centre).
extern const int kViewportModeKeys[24];

// ---- Writing and reading the current entity's section -------------------------------------------------

// Rebuilds the current entity's section from CurrentViewport (the entity's frozen-layer group copied) and
// sets the entity's viewport number from the viewport's.
void ViewportSettingsToXdata();
// The same into the given list, the viewport number left alone.
void ViewportSettingsToList(ExtDataList* list);
// The same for the current entity, the frozen-layer group written anew from CurrentViewport's layer bits.
void ViewportXdataWriteWithLayers();
// The current entity's number and settings (and frozen layers) into CurrentViewport, then the viewport
// recomputed → 1; 0 when the section is damaged (message printed, viewport unchanged) or the recompute fails.
int ViewportSettingsFromXdata();
// Places: pointers by kind (double[3] for 10, double for 40, int16 for 70); keys: 0-ended.
// → 0, or the read code of a damaged section.
int ViewportXdataReadFields(void* const* places, const int* keys);
// The listed settings replaced, the rest copied → 0, or the write code of a damaged section.
int ViewportXdataWriteFields(const void* const* places, const int* keys);
// The 24 drawing-aid values of CurrentViewport into their items → 0, or a write code.
int ViewportXdataWriteModes();
// Prints the names of the current entity's frozen layers → their count; (350,1) when none; -code when
// the section is damaged.
int ViewportFrozenLayersList();
// Makes the section start with the version item → 1 when one was inserted.
int ViewportSettingsStamp();
// removeFlag 0: 1 when the marker is there; 1: the list rebuilt without it, the entity written back,
// → whether it was there.
int ViewportXdataMarker(int removeFlag);

// The section parse of a list (for tests and the fuzz target): → 0, or the read code. Out arguments may be
// null; layers gets at most layerMax indexes, *layerCount their number.
int ViewportSectionParse(ExtDataList* list, std::int16_t* version, double values[kViewportSettingsCount][3],
                         std::int16_t* layers, int layerMax, int* layerCount);

// ---- Records and the chain
// ---------------------------------------------------------------------------------

struct ViewportRecord {
    std::uint8_t flags;  // bit 0 active, bit 7 erased
    ObjectId entity;     // null when none
    std::int16_t next;   // next viewport of the chain, 0 at its end
};
constexpr std::uint8_t kVpRecordActive = 0x01;
constexpr std::uint8_t kVpRecordErased = 0x80;
// Record number → 0, or -1 when it does not exist.
int ViewportRecordFetch(int number, ViewportRecord* record);
// Forgets the viewport entities found by number: the next fetch looks them up in the drawing again.
void ViewportEntitiesForget();
// Stores the record (a new one is appended as needed).
void ViewportRecordStore(int number, const ViewportRecord& record);
int ViewportRecordCount();
// The record's flags and link without the entity look-up (the current-entity record is left alone) → 0, or
// -1 when it does not exist.
int ViewportRecordFetchPlain(int number, ViewportRecord* record);
// The form of a record's name, and its parse → 1, or 0 for a name of another form.
constexpr const char* kViewportRecordNameFormat = "%dF%dN%dC%d";
int ViewportRecordNameParse(const char* name, int* number, int* flags, int* next, int* current);

// The current-viewport setting (the number of the chain head at the last synchronisation).
std::int16_t& CurrentViewportSetting();
// The maximum number of active viewports (a setting).
std::int16_t& ActiveViewportMax();
// The current-viewport test flag of SelectSpaceSettings.
std::int16_t& SpaceTestCurrentViewport();

// The layout mode word: 1 tiled model viewports, 0 paper layout.
int LayoutModeWord();
void LayoutModeWordSet(int mode);

int ViewportsSaveAll();
int ViewportsSyncRecords(int linkFlag);
void ViewportTableRefresh();
int ViewportsRebuildFromEntities(int numberFlag);
Viewport* ViewportFromEntity(int maximum);
int ViewportEntityVisible();
void ViewportOverallRecompute(int redraw);
int ViewportListMatchEntities(Viewport** first, Viewport** second, int count);
int ViewportFromChangedEntity(const void* pick1, const void* pick2, int scaleFlag, const Point3* base,
                              double scale);
int ViewportEntityWriteBack();
int TiledLayoutEnter();
// Entering the paper layout also records the display mode value for undo and switches it off.
int PaperLayoutEnter();

// The display mode value: the saved frame's display (1 shown, 0 not), held by the session for undo and
// given to the display as its mode value kDisplayModeFrame (devices/mode_values.h).
constexpr int kDisplayModeFrame = 1;
std::int16_t DisplayModeValue();
// Sets the value (and the display's mode value); with recordUndo its old value is recorded for undo first.
void DisplayModeValueSet(int value, int recordUndo);
// Records the value for undo without changing it.
void DisplayModeValueRecordUndo();
int LayoutRefresh();
int PaperSpaceActivate();
int ModelViewportActivate();
// The settings record of the current space chosen (paper when in the paper layout with the overall viewport
// current / at the head), the coordinate-system matrices refreshed → 1 for paper space, 0 for model space.
int ViewportSpaceSettingsSelect();
int SpaceSettingsSelect();
void ViewportDeviceToPaper(double x, double y, double* outX, double* outY);
void ViewportPaperToDevice(double x, double y, double* outX, double* outY);
Viewport* ViewportLookupModeA(int number);
Viewport* ViewportLookupModeB(int number);
void RectangleCornersFromDiagonal();

// The older names of the two switches (the input layer's).
inline int PaperLayoutSwitch() {
    return PaperSpaceActivate();
}
inline int ModelSpaceSwitch() {
    return ModelViewportActivate();
}

// The erase seam: the viewport's settings into the erased entity (ViewportEraseSeamsSet).
void ViewportSettingsToErasedEntity(ApiObject* entity, int number);

// Installs the input's command services, the erase seam, the save step and the entity sync. Start-up runs it.
void ViewportSettingsInstall();

// The commands: MODELSPACE, PAPERSPACE and LAYOUTMODE (asks 0 or 1).
int ModelSpaceCommand();
int PaperSpaceCommand();
int LayoutModeCommand();

}  // namespace drafter

// Settings copy between database objects and the command layer's legacy globals.
//
// Much of the command layer reads drawing settings from plain globals: the header variables' legacy copy
// (HeaderLegacyCopy, header_vars.h, by position) and the space-settings globals below. When a drawing
// becomes current its header variables are copied into them (HeaderSyncToLegacy); before a save they are
// copied back (HeaderSyncFromLegacy). Both run over tables of SettingDescriptor: where a value sits in the
// object (Offset), how it is stored there (Kind), its width (Size, Mode) and the global it pairs with
// (Target). SettingsCopyToLegacy copies object -> globals, HeaderCopyByDescriptors globals -> object.
//
// Kinds (fixed: the copy's meaning depends on them):
//   1, 2    integers (to the globals: Mode 1 or 2 32-bit, 5 a byte, 7 16 bits, from a 32-bit source word)
//   3, 22-28, 30  nothing
//   4-10, 12-15, 21, 29  Size raw bytes
//   11      a string held by pointer (Size: the global's buffer, NUL included)
//   16, 17  a date: two 32-bit parts / seven 16-bit words
//   18      a colour index (16 bits)
//   19      a handle (8 bytes, most significant first)
//   20      a reference: the id's legacy index of kind Mode (16 bits)
//   31      a 32-bit value
// An entry with Mode 0 is skipped.
#pragma once

#include <cstdint>

#include "database/tables/header_vars.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiViewportRecord;
class ViewportRecordImpl;
class DatabaseImpl;
struct ViewBlock;

// ---- Descriptors ------------------------------------------------------------------------------------------

struct SettingDescriptor {
    std::int32_t kind;
    std::int32_t offset;
    std::int32_t size;
    std::int32_t mode;
    void* target;
};

// Copies each entry's value at object + Offset into its Target → 0, or the status of the first failed
// reference conversion (the copy stops there).
int SettingsCopyToLegacy(const void* object, int count, const SettingDescriptor* table);

// The reverse: each entry's Target into object + Offset → 0, or the first failing status (a text that
// cannot be stored, a reference other than "no such entry" (24, which stores the null id)). Kind 1 with a
// mode other than 1, 5, 7, and kind 2, store the latest integer read in this copy (0 when none).
int HeaderCopyByDescriptors(void* object, int count, const SettingDescriptor* entries);

// ---- Header variables -------------------------------------------------------------------------------------

// The legacy globals of one space-settings record (positions 102, 103) but its real, which the legacy
// copy keeps: three points, two plane points, the coordinate-system origin and axes, and the legacy index
// of its coordinate system (kind 25).
struct LegacySpaceSettings {
    Point3 points[3];
    Point2 planePoints[2];
    Point3 origin;
    Vector3 axes[2];
    std::int16_t ucsIndex;
};
LegacySpaceSettings* LegacySpaceSettingsOf(int which);

// The entry counts of the header's tables: the main part, each space-settings record, the dimension
// variables (the third sub-record).
constexpr int kHeaderMainEntries = 105;
constexpr int kHeaderSpaceEntries = 9;
constexpr int kHeaderDimEntries = 55;

// The header variables into the legacy copy installed with HeaderLegacyHooksSet: the two space-settings
// records (each its coordinate-system reference, kind 25, then its table), the dimension variables, the
// main part → 0 or the first failing status. Without an installed copy: 15.
int HeaderSyncToLegacy(HeaderVars* header);
// The reverse (a coordinate-system index without an entry gives the null id) → 0 or the first failing
// status.
int HeaderSyncFromLegacy(HeaderVars* header);
// The reverse copy of a record's dimension variables.
int ThirdSubrecordFromLegacy(DimVars* vars);

// ---- View settings of the active viewport record ------------------------------------------------------------

// The legacy view globals: the view-mode word (0x01 perspective, 0x02 front clip on, 0x04 back clip on,
// 0x08 follow, 0x10 front clip at the eye), the aspect ratio, the flag byte (0x01 the coordinate-system
// icon, 0x02 the icon at the origin), and the view and viewport values the tables copy.
struct LegacyViewSettings {
    std::int16_t viewMode;
    double aspectRatio;
    std::uint8_t flagByte;
    // The view block (14 entries): the view size that the width derives from, centre, target, direction,
    // twist, lens length, clip distances.
    double viewSize;
    double viewWidth;
    Point2 centre;
    Point3 target;
    Vector3 direction;
    double twist;
    double lensLength;
    double frontClip;
    double backClip;
    // The viewport record (19 entries): its five points, zoom percent, fast zoom, grid, snap, snap style,
    // isometric pair and snap angle.
    Point2 points[5];
    std::uint16_t zoomPercent;
    std::int32_t fastZoom;
    std::int32_t grid;
    std::int32_t snap;
    std::int32_t snapStyle;
    std::int32_t isometricPair;
    double snapAngle;
};
LegacyViewSettings* LegacyViewSettingsGet();
constexpr int kViewBlockEntries = 14;
constexpr int kViewportRecordEntries = 19;

// The view block into the globals: aspect ratio = width / height, the mode bits, then its table → status.
int ViewBlockToLegacy(const ViewBlock* block);
// The reverse: width = aspect ratio times the view size, the mode settings from the word, its table.
int ViewBlockFromLegacy(ViewBlock* block);
// The active viewport record (open; closed is the fatal report 44) into the globals: follow (0x08), the two
// icon settings, the view block, the record's table → status.
int ViewSettingsToLegacy(ViewportRecordImpl* record);
// The reverse into a record open for write → status.
int ViewSettingsFromLegacy(ViewportRecordImpl* record);

// The drawing's active viewport record (the first record of kViewportActiveName): toRecord 1 copies the
// view settings into it (ViewSettingsFromLegacy; the save does this for the current drawing before it
// writes), 0 copies them out of it (ViewSettingsToLegacy; the load does this after the header) → status;
// kStatusOk and nothing copied when the drawing has no such record.
int ActiveViewportSettingsCopy(DatabaseImpl* db, int toRecord);

// ---- Legacy viewport records --------------------------------------------------------------------------------

// A viewport of the command layer turned into its database object: the public viewport table record made
// from the legacy view settings (ViewportRecordFromLegacy) and the record's own copy of the scalar view
// globals. The older-format open keeps the current drawing's view settings in one while another drawing
// loads. The record owns its object: LegacyViewportRecordRelease deletes it.
struct LegacyViewportRecord {
    ApiViewportRecord* object = nullptr;
    std::int32_t number = 0;  // the viewport number the record stands for
    // The record's own settings (its 16-entry table). The six state words: the view-mode word, the flag
    // byte, fast zoom, grid, snap and snap style; their bits 29 to 31 are marks that never outlive a copy.
    std::int32_t words[6] = {};
    std::int32_t isometricPair = 0;
    std::int32_t zoomPercent = 0;
    // Aspect ratio, view size, view width, twist, lens length, front clip, back clip, snap angle.
    double reals[8] = {};
};
constexpr int kViewportLegacyEntries = 16;
// The default corners of a viewport made from the legacy settings (lower left, upper right) and its name.
constexpr Point2 kLegacyViewportLowerLeft{0.0, 0.0};
constexpr Point2 kLegacyViewportUpperRight{1.0, 1.0};

// Makes the record's public viewport record (6 when it cannot be allocated; a record it held before is
// deleted first), gives it the default corners and the active viewport's name, copies the legacy view
// settings into it (ViewSettingsFromLegacy) and, when that succeeds, the record's own 16 settings from the
// globals. Whatever the result, bits 29 to 31 of the six state words are cleared. → 0 or the first failing
// status (the object stays with the record).
int ViewportRecordFromLegacy(LegacyViewportRecord* record);
// Deletes the record's object (none is fine).
void LegacyViewportRecordRelease(LegacyViewportRecord* record);

// Installs HeaderSyncFromLegacy as the save's and the drawing load's header copy; Remove takes them away.
void SettingsCopyInstall();
void SettingsCopyRemove();

}  // namespace drafter

// The header-variable block of a database.
//
// Every DatabaseImpl owns one HeaderVars: the drawing-wide settings, made with a new drawing's defaults by
// HeaderVarsInit and read from the header section of a drawing file by HeaderVarsRead. The section is
// framed as every section of the drawing file is (section_frame.h: sentinel, length, body, CRC,
// complemented sentinel); SectionLoad reads such a frame into an object reader, checking the sentinel (66)
// and the CRC (65).
//
// Filed order of the body (each value with the object reader's packed operations):
//   four reals; four texts; a date (day number, milliseconds); a colour; an id (hard pointer: the current
//   record of a table); 26 flags (bools); 31 16-bit values; 21 reals; a text; four dates; a colour; the
//   handle seed; five hard-pointer ids (current layer, text style, linetype, dimension style, multiline
//   style); two space-settings blocks; the dimension-variable block; ten hard-owner table ids (block,
//   layer, text style, linetype, view, coordinate system, viewport, application id, dimension style,
//   viewport number); two hard-pointer ids and one hard-owner id (two dictionaries and the root
//   dictionary); five hard-pointer ids (the space block records at table positions -2 and -3; the by-layer,
//   by-block and continuous linetypes).
// The first failing read stops; the fields read before it keep their new values.
//
// The header also keeps, unfiled, the database's current-record id and twenty words of runtime state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/color_value.h"
#include "database/core/date_value.h"
#include "database/tables/dim_vars.h"
#include "database/filing/section_frame.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiObject;
class DatabaseImpl;
struct LegacyTableEntry;
class FilerBase;
class ObjectReader;

// ---- Constants ---------------------------------------------------------------------------------------

// The header section's sentinel (written in every drawing file: never change).
inline constexpr std::uint8_t kHeaderSectionSentinel[kSectionSentinelSize] = {
    0xA7, 0x3C, 0x51, 0xE8, 0x0D, 0x96, 0x4B, 0x2F, 0xC3, 0x78, 0x14, 0xBD, 0x62, 0x09, 0xF5, 0x8E};

// The model-wide reals of the defaults: K0 and K1 are 0 and 1; K2 the text height, K3 and K4 two small
// lengths, K5 the first unit length.
constexpr double kHeaderRealK0 = 0.0;
constexpr double kHeaderRealK1 = 1.0;
constexpr double kHeaderRealK2 = 0.2;
constexpr double kHeaderRealK3 = 0.05;
constexpr double kHeaderRealK4 = 0.5;
constexpr double kHeaderRealK5 = 12.0;
// The five further reals of field 13.
inline constexpr double kHeaderFurtherReals[5] = {0.0, 1.0, 0.25, 1.0, 0.0};
// The two fixed default texts.
inline constexpr const char* kHeaderDefaultText = "drafter";
inline constexpr const char* kHeaderSecondDefaultText = ".";

// Counts of the header's fields (filed counts: never change).
constexpr int kHeaderFlagCount = 26;
constexpr int kHeaderShortCount = 31;
constexpr int kHeaderRealCount = 21;
constexpr int kHeaderTableIdCount = 11;
// The slot of the current-record id among the table ids (not filed).
constexpr int kHeaderCurrentRecordSlot = 5;

// A new drawing's limits in each space: the origin to this upper-right corner.
constexpr double kDefaultLimitsRight = 12.0;
constexpr double kDefaultLimitsTop = 9.0;

// A space-settings block (two per header).
struct HeaderViewBlock {
    Point3 points[3];
    Point2 planePoints[2];
    double real;
    Point3 origin;
    Vector3 axes[2];
    ObjectId ucsId;
};

// ---- HeaderVars ----------------------------------------------------------------------------------------

class HeaderVars : public ObjectBase {
public:
    // HeaderVarsInit: every field at a new drawing's default.
    explicit HeaderVars(DatabaseImpl* database);
    // HeaderVarsDestroy: frees the texts, releases the dimension variables, the colours and the dates.
    ~HeaderVars() override;
    HeaderVars(const HeaderVars&) = delete;
    HeaderVars& operator=(const HeaderVars&) = delete;

    DatabaseImpl* Database() const { return database; }

    // 1-2. The owning database.
    DatabaseImpl* database;
    // 3-5.
    std::int16_t formatValue = 19;
    std::int16_t codePage = 0;
    std::int32_t word = 0;
    std::int16_t pairShorts[2] = {5, 1};
    // 6-10 (positions 1 to 11).
    double unitReals[4] = {kHeaderRealK5, kHeaderRealK1, kHeaderRealK1, kHeaderRealK1};
    char* texts[4] = {nullptr, nullptr, nullptr, nullptr};
    ApiDate date;
    ColorValue color;
    ObjectId tableCurrentId = kNullObjectId;
    // 11-13 (positions 12 to 89).
    std::int32_t flags[kHeaderFlagCount];
    std::int16_t shorts[kHeaderShortCount];
    double reals[kHeaderRealCount];
    // 14-17 (positions 90 to 96).
    char* text = nullptr;
    ApiDate dates[4];
    ColorValue secondColor;
    Handle64 handleSeed{};
    // 18 (positions 97 to 101).
    ObjectId currentIds[5] = {};
    // 19: the ten table ids of positions 105 to 114 with the current-record id in slot 5.
    ObjectId tableIds[kHeaderTableIdCount] = {};
    // 20 (positions 115 to 117): two dictionaries and the root dictionary.
    ObjectId dictionaryIds[3] = {};
    // 21: runtime state, not filed.
    std::int32_t runtime[20] = {};
    // 22-23 (positions 102 to 104).
    HeaderViewBlock views[2];
    DimVars dimVars;
    // 24 (positions 118 to 122).
    ObjectId specialIds[5] = {};
    std::int32_t specialWords[5] = {};
    // Not filed: the in-memory variables of positions 123 to 127 (16-bit, 16-bit, 16-bit, flag, 16-bit).
    std::int16_t memoryShorts[4] = {};
    std::int32_t memoryFlag = 0;
};

// The defaults of the 26 flags and the 31 16-bit values (fixed).
extern const std::int32_t kHeaderFlagDefaults[kHeaderFlagCount];
extern const std::int16_t kHeaderShortDefaults[kHeaderShortCount];

// The slot of the table of a record kind in tableIds (-1 for kind 4, never filed, and for other kinds).
int HeaderTableSlot(int kind);

// The handle seed.
void HeaderVarsGetHandleSeed(const HeaderVars* header, Handle64* out);
int HeaderVarsSetHandleSeed(HeaderVars* header, Handle64 value);
// The ids of a table kind (1..11 but 4) and of the named-object (root) dictionary; the current-record id.
ObjectId* HeaderVarsGetTableId(const HeaderVars* header, int kind, ObjectId* out);
ObjectId* HeaderVarsGetRootDictionaryId(const HeaderVars* header, ObjectId* out);
ObjectId* HeaderVarsGetCurrentId(const HeaderVars* header, ObjectId* out);
// Stores the current-record id: of the public object when given (35 when it belongs to another
// database), else of the id (15 for the null id, 35 when its node belongs to another database). The
// command layer's copy follows for the current drawing's database (hook below).
int HeaderVarsSetCurrentId(HeaderVars* header, ObjectId id, ApiObject* object);

// Told the new current-record id of the current drawing's database (the command layer's copy).
using HeaderCurrentIdHook = void (*)(ObjectId id);
HeaderCurrentIdHook HeaderCurrentIdHookSet(HeaderCurrentIdHook hook);

// Copies the drawing-wide values of one header into another (writing a block or a selection to a new
// drawing): the units and their reals and texts (1 to 8), the colours (10, 95), the flags and 16-bit values
// (12 to 68), the reals (69 to 89), the text of 90, the space-settings records but their coordinate-system
// ids (limits, base points), and the dimension variables but their text style. Values are read with the
// getters (a current source answers its legacy copy) and stored in the target's members; references and
// dates are not copied (the references go through the id map; the new drawing keeps its own dates). The
// source is not changed. → 0 or the first failing read (6 when a text cannot be copied).
int HeaderVarsCopyValues(const HeaderVars* from, HeaderVars* to);

// Reads a space-settings block → the filer's status.
int HeaderViewBlockRead(HeaderViewBlock* block, FilerBase* filer);
// Reads the header section at the filer's position → status (see the head of this file).
int HeaderVarsRead(HeaderVars* header, FilerBase* filer);

// ---- Accessors by position
// ---------------------------------------------------------------------------------
//
// Every variable has a getter and a setter, reached by its position (1 to 122 in filed order, 123 to 127
// the in-memory ones). A getter or setter given a position of another kind answers 3 and changes nothing.
//
// Accessor rule. A database is current when the command layer's legacy copy is installed
// (HeaderLegacyHooksSet) and the database is the application's current database (CurrentDatabaseWrapper).
// Getters of a current database answer the legacy copy (flags as 0 or 1), others the member. Setters check
// the argument (a refusal changes nothing), write the legacy copy when current (flags as 0 or 1), always
// store the argument in the member, run the variable's side effect when current, and answer 0.

// Positions (fixed by the file's order: never change).
constexpr int kHeaderPosFirstReals = 1;  // 1 .. 4
constexpr int kHeaderPosFirstTexts = 5;  // 5 .. 8
// The drawing's menu name (the menu loaded with it; empty: none recorded).
constexpr int kHeaderPosMenuName = 7;
constexpr int kHeaderPosDate = 9;
constexpr int kHeaderPosColor = 10;
constexpr int kHeaderPosCurrentRecord = 11;
constexpr int kHeaderPosFlags = 12;  // 12 .. 37
constexpr int kHeaderPosLayoutMode = 32;
// The drawing-aids settings among the flags (each 0 or 1): pick markers at picked points, the selection
// shown highlighted, orthogonal drawing, texts shown as boxes (quick text), solids and wide lines drawn as
// outlines only.
constexpr int kHeaderPosPickMarkers = 12;
constexpr int kHeaderPosSelectionHighlight = 13;
constexpr int kHeaderPosOrthogonal = 14;
constexpr int kHeaderPosQuickText = 15;
constexpr int kHeaderPosOutlinesOnly = 16;
// The attribute settings of block insertion: values asked in a dialog (19), values asked at all (20).
constexpr int kHeaderPosAttributeDialog = 19;
constexpr int kHeaderPosAttributeRequest = 20;
constexpr int kHeaderPosBindBeforeSave = 34;
constexpr int kHeaderPosShorts = 38;  // 38 .. 68
constexpr int kHeaderPosUnitMode = 41;
// The echo level (45), prompts echoed (46) and regeneration allowed (47), read by block insertion.
constexpr int kHeaderPosEchoLevel = 45;
constexpr int kHeaderPosPromptEcho = 46;
constexpr int kHeaderPosRegenAllowed = 47;
constexpr int kHeaderPosOptionBits = 64;
// The solid-model settings (16 bits each): the source entity of a sweep or conversion erased afterwards
// (a new drawing's 1), silhouettes drawn (0), the body display cache filed with the body (0).
constexpr int kHeaderPosSourceEntity = 50;
constexpr int kHeaderPosSilhouettes = 51;
constexpr int kHeaderPosCacheFiling = 52;
// Splines show their control frame (their control points' markers) beside their fit points (16 bits, a new
// drawing's 0). Filed and interchanged with the other 16-bit values: never move.
constexpr int kHeaderPosControlFrame = 53;
constexpr int kHeaderPosReals = 69;  // 69 .. 89
constexpr int kHeaderPosLinetypeScale = 69;  // the first real (default 1.0)
constexpr int kHeaderPosTextHeight = 70;
constexpr int kHeaderPosThickness = 75;  // the thickness of new entities
constexpr int kHeaderPosText = 90;
constexpr int kHeaderPosDates = 91;  // 91 .. 94
constexpr int kHeaderPosSecondColor = 95;
constexpr int kHeaderPosHandleSeed = 96;
constexpr int kHeaderPosCurrentIds =
    97;                                // 97 .. 101: layer, text style, linetype, dimension style, mline style
constexpr int kHeaderPosSpaces = 102;  // 102, 103
constexpr int kHeaderPosDimVars = 104;
constexpr int kHeaderPosTables = 105;        // 105 .. 114
constexpr int kHeaderPosDictionaries = 115;  // 115, 116; 117 the root dictionary
constexpr int kHeaderPosRootDictionary = 117;
constexpr int kHeaderPosSpecials = 118;  // 118 .. 122
constexpr int kHeaderPosFiledLast = 122;
constexpr int kHeaderPosMemoryFirst = 123;  // 123 .. 127
constexpr int kHeaderPosLast = 127;
// The legacy copy's text limits (characters without the terminator).
constexpr int kHeaderLegacyTextLimit = 248;
constexpr int kHeaderLegacyLongTextLimit = 472;
// The largest colour index a colour setter accepts.
constexpr int kHeaderColorIndexMax = 256;
// Status 42: refused while the editor's lock state is set.
constexpr int kStatusHeaderLocked = 42;

// The legacy copy of the dimension variables (position 104): the command layer's current dimension
// variables, each field in the place of its DimVars field (flags 0 or 1, bytes as their values, the text
// style as its table index, colours as indexes).
struct HeaderLegacyDimVars {
    std::int32_t flags[kDimVarsFlagCount] = {};
    std::int32_t bytes[kDimVarsByteCount] = {};
    std::int32_t shorts[kDimVarsShortCount] = {};
    std::int32_t textStyleIndex = 0;
    double reals[kDimVarsRealCount] = {};
    char texts[kDimVarsTextCount][kDimVarsLongTextSize] = {};
    std::int32_t colors[kDimVarsColorCount] = {};
};

// The command layer's legacy copy of the variables of the current drawing, indexed by position: reals in
// reals[], every integer form (flags 0 or 1, 16-bit values, colour indexes, the table index of a current
// record) in values[]; the texts in their buffers. Positions 102 and 103 hold in reals[] the real of
// the space-settings record in use.
struct HeaderLegacyCopy {
    double reals[kHeaderPosLast + 1] = {};
    std::int32_t values[kHeaderPosLast + 1] = {};
    char texts[4][kHeaderLegacyTextLimit + 1] = {};      // positions 5 .. 8
    char longText[kHeaderLegacyLongTextLimit + 1] = {};  // position 90
    HeaderLegacyDimVars dimVars;                         // position 104
};

// What the editing, display and window layers give the header variables. Every entry may be null.
struct HeaderLegacyHooks {
    // The legacy copy of the current drawing (null: no database is current).
    HeaderLegacyCopy* copy = nullptr;
    // 1 while the editor's lock state is set (positions 12 and 13 refuse with 42).
    int (*editorLocked)() = nullptr;
    // The legacy count that bounds position 65 (without the hook: 48).
    std::int32_t (*countBound)() = nullptr;
    // The table index of a record for the legacy copy of positions 11, 97 to 100 and 104 (the dimension
    // text style) (0 or a status), and
    // the record at a table index (0, or a status: the getter then answers the member).
    int (*recordIndexOf)(const HeaderVars* header, int position, ObjectId id,
                         std::int32_t* outIndex) = nullptr;
    int (*recordAtIndex)(const HeaderVars* header, int position, std::int32_t index,
                         ObjectId* outId) = nullptr;
    // The side effect of a setter of the current database (status-bar items, layout mode, undo records,
    // display refresh, the text style's legacy height), told the old and the new value in their legacy
    // forms (flags 0 or 1; the reals of position 70; ids of positions 97 to 99).
    void (*sideEffect)(HeaderVars* header, int position, double oldValue, double newValue) = nullptr;
    // Position 41 switched into 3 or 4 while bit value 2 of position 64 is set: asks the user (message
    // (666, 2)) how many drawing units make one unit of the new mode; 1 with *answer, 0 without an answer.
    // With an answer the setter recomputes the dependent values (HeaderVarsUnitsRecompute).
    int (*unitsSwitched)(HeaderVars* header, std::int32_t oldValue, std::int32_t newValue,
                         double* answer) = nullptr;
    // The command layer's legacy record of the current text style: position 70's setter stores the
    // absolute value of the new height in its last height (null: no record).
    LegacyTableEntry* (*textStyleEntry)() = nullptr;
    // Brings the date timers of positions 91 to 94 up to date before they are read.
    void (*updateTimers)(HeaderVars* header) = nullptr;
    // HeaderSyncFromLegacy: copies every legacy setting into the header variables before a save.
    void (*syncFromLegacy)(HeaderVars* header) = nullptr;
    // The save's viewport steps of the current database: with layout mode on, the configuration records
    // of the fixed name are erased and the name applied to every viewport; otherwise the viewports are
    // written back and the legacy viewport-entity records refreshed.
    void (*saveViewports)(int layoutMode) = nullptr;
};
// Installs the table (copied) and answers the previous one.
HeaderLegacyHooks HeaderLegacyHooksSet(const HeaderLegacyHooks& hooks);
const HeaderLegacyHooks& HeaderLegacyHooksGet();
// 1 when the header's database is the current one (see above).
int HeaderVarsIsCurrent(const HeaderVars* header);

// Reals: positions 1 to 4 and 69 to 89.
int HeaderVarsGetReal(const HeaderVars* header, int position, double* out);
int HeaderVarsSetReal(HeaderVars* header, int position, double value);
// Flags (12 to 37, 126) and 16-bit values (38 to 68, 123 to 125, 127). Flags keep the value as given in
// the member; 16-bit setters refuse a value outside the 16-bit range with 151.
int HeaderVarsGetInt(const HeaderVars* header, int position, std::int32_t* out);
int HeaderVarsSetInt(HeaderVars* header, int position, std::int32_t value);
// Texts (5 to 8, 90): the getter hands a new MemAlloc'd copy (the caller frees it); the setter refuses a
// text longer than the legacy buffer with 160 for the current database only. Null sets the empty text.
int HeaderVarsGetText(const HeaderVars* header, int position, char** out);
int HeaderVarsSetText(HeaderVars* header, int position, const char* text);
// Dates (9, 91 to 94): the value is copied both ways.
int HeaderVarsGetDate(const HeaderVars* header, int position, ApiDate* out);
int HeaderVarsSetDate(HeaderVars* header, int position, const ApiDate& value);
// Colours (10, 95) by index; position 95 refuses an index above 256 with 151, position 10 refuses what the
// colour value refuses (151).
int HeaderVarsGetColor(const HeaderVars* header, int position, std::int32_t* outIndex);
int HeaderVarsSetColor(HeaderVars* header, int position, std::int32_t index);
// References: 11, 97 to 101, 115, 116, 118 to 122, the tables 105 to 114 and the root dictionary 117.
// Setters of 105 to 117 take a public object (another database's: 35; none: added to this database first)
// or, without one, the id (null: 15; another database's: 35). Setters of 118 to 122 refuse to replace a
// non-null value by another non-null value (3). Setter 97 refuses a frozen or dependent layer (3).
int HeaderVarsGetId(const HeaderVars* header, int position, ObjectId* out);
int HeaderVarsSetId(HeaderVars* header, int position, ObjectId id, ApiObject* object = nullptr);
// The real of a space-settings record (0 the first, 1 the second): for the current database the legacy
// value of the space in use when the record is that space's (layout mode on: the second).
int HeaderVarsGetSpaceReal(const HeaderVars* header, int which, double* out);
int HeaderVarsSetSpaceReal(HeaderVars* header, int which, double value);

// Position 41 switched into 3 or 4 with the user's answer (drawing units per unit of the new mode; a
// value that is not positive changes nothing): position 3 becomes position 1 times the answer, position 2
// the answer, position 4 its inverse; text 6 the answer as text and text 8 message (666, 3) with text 7
// (the unit's name). Through the setters, so the legacy copy follows. Runs on the switch only: reading a
// drawing never recomputes. → 0 or the first failing setter's status.
int HeaderVarsUnitsRecompute(HeaderVars* header, double answer);

// ---- Dimension variables (position 104)
// --------------------------------------------------------------------
//
// Each variable is named by the group code of its DimVars field; a code of another kind answers 3. The
// accessor rule holds as for the other positions (legacy copy: HeaderLegacyCopy::dimVars).
// Flags: 0 or 1 in the member and the legacy copy; setting code 71 non-zero clears code 72 and the reverse.
// Bytes: codes 171, 78 and 77 take -128 to 127, the others 0 to 255 (else 151). 16-bit values: 151 outside
// the 16-bit range. Colours: 151 outside 0 to 256. Texts: codes 3 and 4 refuse more than 120 characters
// with 160 for the current database; the block names 5, 6 and 7 turn kDimBlockNameNone into the empty name
// and upper-case others; a non-empty name must pass NameIsValid (3) and, for the current database, name a
// block of the database (3) and then clears the legacy block-index cache. Reals: see HeaderDimRealRule.
int HeaderVarsGetDimInt(const HeaderVars* header, int code, std::int32_t* out);
int HeaderVarsSetDimInt(HeaderVars* header, int code, std::int32_t value);
int HeaderVarsGetDimReal(const HeaderVars* header, int code, double* out);
int HeaderVarsSetDimReal(HeaderVars* header, int code, double value);
// The getter hands a new MemAlloc'd copy (the caller frees it); null sets the empty text.
int HeaderVarsGetDimText(const HeaderVars* header, int code, char** out);
int HeaderVarsSetDimText(HeaderVars* header, int code, const char* text);
int HeaderVarsGetDimColor(const HeaderVars* header, int code, std::int32_t* outIndex);
int HeaderVarsSetDimColor(HeaderVars* header, int code, std::int32_t index);
// The text style (code 340): for the current database the legacy copy is the record's table index
// (recordIndexOf / recordAtIndex with position 104).
int HeaderVarsGetDimTextStyle(const HeaderVars* header, ObjectId* out);
int HeaderVarsSetDimTextStyle(HeaderVars* header, ObjectId id);

// How a dimension real is stored: the absolute value (in the member, in the legacy copy), and whether 0 is
// refused (3). Sizes, offsets, the scale factors and the tolerance text factor are magnitudes; the text
// height and the three factors that scale (alternate units, linear measure, tolerance text) refuse 0. The
// linear factor keeps its sign in the member, where a negative factor means "in paper space only", and
// only the legacy copy takes its absolute value. The tolerances, the centre-mark size, the vertical text
// position and the text gap keep their signs (a sign selects a form there).
struct HeaderDimRealRule {
    std::int16_t code;
    bool absMember;
    bool absLegacy;
    bool refuseZero;
};
extern const HeaderDimRealRule kHeaderDimRealRules[kDimVarsRealCount];
// The fixed name that stands for "no block" in the block-name variables (the program's own).
inline constexpr const char* kDimBlockNameNone = ".";

// Loads one framed section from the filer into the reader (appended to its stream): the sentinel (66
// when it differs), the 32-bit length, the body, with withCrc the CRC word (65 when checkCrc is set and
// it differs), the complemented sentinel (66). → 0 or the failing status (the filer's for a short read).
int SectionLoad(ObjectReader* reader, FilerBase* filer, const std::uint8_t sentinel[kSectionSentinelSize],
                int withCrc, int checkCrc);

}  // namespace drafter

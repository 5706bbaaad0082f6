// Block insertion support (message groups 207 and 208): the attribute values asked while a block reference
// is made, drawings (.dfd) and binary exchange files (.dfe) inserted as blocks, block references made by
// name, and block references exploded into their parts.
//
// INSERT and EXPLODE run through InsertKindDispatch (kind 1 and kind 2):
//
//     InsertKindDispatch(kInsertKindInsert);   // asks a block name or a file, then point, scales, rotation
//     InsertKindDispatch(kInsertKindExplode);  // asks block references, explodes each
//
// Other callers (paste, drop) insert a file or make a reference directly:
//
//     InsertFileOperation(2, "PART=/tmp/part.dfd");       // block PART from the file, then placed
//     ObjectId id = BlockReferenceCreate(point, "PART");  // null when the drawing has no block PART
//
// A name given to the insertion is "NAME", "NAME=file" or "file": an existing block is placed as it is;
// "NAME=file" reads the file into block NAME (a redefinition when NAME exists: its references show the new
// contents); a file alone becomes the block named after its base name. A file is opened by its plain path
// (never through a shell), as given, else with ".dfd", else with ".dfe"; ".dfe" is read as a binary
// exchange file, anything else as a drawing.
//
// Attribute values: when the attribute request setting is on, (207,1) is printed and every attribute
// definition of the block that is not constant is asked (its prompt, else its tag; an empty answer takes
// the default); preset definitions take their default unasked. Definitions with the verify flag are asked
// again after (207,2). With the setting off every attribute takes its default. A cancel discards the
// reference. With the attribute dialog setting on, the values are asked in one dialog (attrib_dialogs.h).
//
// Explode: block_explode.h (ExplodeBlockReference): the parts whose class cannot take the reference's
// transform stay behind in a new anonymous block the reference then shows; a block array is refused.
#pragma once

#include <cstdint>
#include <string>

#include "editing/ext_data_list.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"

namespace drafter {

class ApiDatabase;

class ApiObject;
struct LegacyEntityRecord;
struct SelectionSet;

// ---- Messages -------------------------------------------------------------------------------------------

constexpr int kInsertSupportGroup = 207;
constexpr int kInsertMsgAttributes = 1;  // before the attribute values are asked
constexpr int kInsertMsgVerify = 2;      // before the verify pass
// Ours.
constexpr int kInsertMsgName = 3;            // block name or file prompt
constexpr int kInsertMsgPoint = 4;           // insertion point
constexpr int kInsertMsgScaleX = 5;          // X scale factor
constexpr int kInsertMsgScaleY = 6;          // Y scale factor (default: X)
constexpr int kInsertMsgRotation = 7;        // rotation angle
constexpr int kInsertMsgNotFound = 8;        // no block and no file of that name (%s)
constexpr int kInsertMsgUnreadable = 9;      // the file could not be read as a drawing (%s)
constexpr int kInsertMsgExplodeSelect = 10;  // explode selection prompt
constexpr int kInsertMsgExploded = 11;       // %d references exploded
constexpr int kInsertMsgNotReference = 12;   // not a block reference
constexpr int kInsertMsgTransform = 13;      // a part cannot take the transform: kept
constexpr int kInsertMsgBadKind = 14;        // fatal report of InsertKindDispatch (%d)
constexpr int kInsertMsgBadName = 15;        // not a valid block name (%s)
constexpr int kInsertMsgFileTitle = 16;      // title of the file question
constexpr int kInsertMsgArray = 17;          // a block array is not exploded
constexpr int kInsertMsgDamaged = 18;        // a drawing with records that could not be read (%s)

constexpr int kInsertRedefineGroup = 208;
constexpr int kInsertMsgRedefined = 1;  // block %s redefined

// ---- Constants ------------------------------------------------------------------------------------------

// Attribute definition flags (drawing files: never change).
constexpr std::int16_t kInsertFlagConstant = 2;
constexpr std::int16_t kInsertFlagVerify = 4;
constexpr std::int16_t kInsertFlagPreset = 8;
// The verify buffer: room for 16 bytes first, growing by 32; one entry is a pair of 32-bit ids
// {definition, attribute}.
constexpr std::uint32_t kVerifyBufferFirst = 16;
constexpr std::uint32_t kVerifyBufferStep = 32;
constexpr std::uint32_t kVerifyPairBytes = 8;
// The undo code record written before a redefinition; the undo marker around a reference made by name.
constexpr int kInsertUndoRedefine = 64;
constexpr int kInsertUndoMarker = 4;
// The redefinition message shows when the echo setting is below this.
constexpr int kInsertEchoQuiet = 2;
// Results of the name check and the insertion modes.
constexpr int kInsertModeNone = 0;      // an existing block, no file read
constexpr int kInsertModeNew = 1;       // the file becomes a new block
constexpr int kInsertModeRedefine = 2;  // the file replaces an existing block's contents
// The kinds of InsertKindDispatch.
constexpr int kInsertKindInsert = 1;
constexpr int kInsertKindExplode = 2;
// A reference made by name: unit scales, no columns or rows, this spacing.
constexpr double kInsertUnitScale = 1.0;
constexpr double kInsertDefaultSpacing = 0.0;
// The longest block name the insertion makes.
constexpr std::size_t kInsertNameMax = 255;
// The extended data that marks a block made by this module: an application item (index 0), the
// application text, an opening control item, a 16-bit item of at least kInsertMarkerLevel, then the
// marker text.
inline constexpr const char* kInsertMarkerApplication = "DRAFTER";
inline constexpr const char* kInsertMarkerText = "INSERTED";
constexpr std::int16_t kInsertMarkerLevel = 16;
// File extensions the name check tells apart.
inline constexpr const char* kInsertDrawingExtension = ".dfd";
inline constexpr const char* kInsertExchangeExtension = ".dfe";

// ---- Settings (drawing header positions) ----------------------------------------------------------------

// 1 (default): attribute values are asked on insertion; 0: defaults are taken.
int InsertAttributeRequest();
// 1: attribute values are asked in one dialog; 0 (default): on the command line.
int InsertAttributeDialog();
// The echo level (default 0), whether prompts are echoed (default 1) and whether a redefinition may
// regenerate the drawing (default 1).
int InsertEchoLevel();
int InsertPromptsEchoed();
int InsertRegenAllowed();

// ---- Operations -----------------------------------------------------------------------------------------

// Walks the attribute definitions of the block record (the caller pushed the insertion's entity matrix)
// and appends one attribute per non-constant definition to the current space, under the reference
// appended last → 1 when every value was accepted, 0 when the user cancelled (the matrix is popped and
// the buffer freed either way).
int InsertAttributesPrompt(ObjectId blockId);
// Kind 1 asks for the file; other kinds insert name ("NAME", "NAME=file", "file") and place a reference
// (point, scales, rotation, attributes). CommandErrorFlag is set when the operation fails or is refused
// → 1 done, 0 failed or refused, -1 nothing asked for.
int InsertFileOperation(int kind, const char* name);
// The objects made by the last insertion become the previous selection → their count.
int InsertedObjectsToPrevious();
// The extended data of the block record the current record's BlockIndex names carries the module's marker
// → 1, else 0.
int BlockRecordHasMarker();
// The marker search over a list of items → 1 found, 0 not (see kInsertMarkerApplication).
int ExtDataItemsHaveMarker(const ExtDataItem* items, int count);
// Explodes the block reference into its parts (ExplodeBlockReference); with a set, the parts made are
// added to it → 0, or -1 when nothing was exploded (a message says why).
int BlockExplode(ObjectId reference, SelectionSet* set);
int BlockExplodeEntry(ObjectId reference, SelectionSet* set);
// A block reference of the named block at point (unit scales, no attributes), appended to the current
// space and drawn → its id; null when the drawing has no block of that name.
ObjectId BlockReferenceCreate(const Point3& point, const char* name);
// The current public object of the entity bridge.
ApiObject* CurrentObjectGet();
// The outside callers' entries (paste, drop): the module's services are set up once on first use.
int InsertServiceFile(const char* name);
ObjectId InsertServiceReference(const Point3& point, const char* name);
void InsertServicesInit();
// Kind 1: INSERT; kind 2: EXPLODE; any other kind ends the program with (207,14).
int InsertKindDispatch(int kind);

// ---- The commands and their parts -----------------------------------------------------------------------

int InsertCommand();
int ExplodeCommand();
// The name check: splits "NAME=file" / "file" / "NAME" → 1 with the block name, the file (empty for an
// existing block), whether it is an exchange file and the mode; 0 refused (a message); -1 empty.
struct InsertTarget {
    std::string block;
    std::string file;
    int exchange = 0;
    int mode = kInsertModeNone;
};
int InsertNameCheck(const char* answer, InsertTarget* out);
// The insertion transform of a block reference record (the block's base point to the origin, scales,
// rotation, the insertion point and the plane of its normal), as the display places a reference.
void InsertTransformOfRecord(const LegacyEntityRecord& record, ObjectId blockId, Transform34* out);
// The last inserted block name (empty before the first).
const char* InsertLastName();
// Forgets the last inserted name (it names a block of the drawing that ends).
void InsertLastNameClear();
// What the last insertion made (tests): the reference, its attributes, its result.
struct InsertOutcome {
    ObjectId reference = kNullObjectId;
    int attributes = 0;
    int verified = 0;
    int result = 0;
};
const InsertOutcome& InsertLastOutcome();

// Reads the drawing file at a plain path into a database of its own, the current drawing staying current →
// the database, or null with nothing left open (*damaged 1 when it read with holes: recover it first).
ApiDatabase* DrawingLoadApart(const std::string& path, int* damaged);

// ---- Seams ----------------------------------------------------------------------------------------------

// The fonts of every text style from the first index loaded after an exchange file was read (the session
// installs TextStyleFontsLoadAll; null: nothing).
using InsertFontsLoadFn = int (*)(int first);
InsertFontsLoadFn InsertFontsLoadSet(InsertFontsLoadFn fn);
// The decomposition of the current object entity (a region, solid or body) into new entities of the current
// space, added to the set when one is given: 1 done, 0 refused (the module says why). The modelling layer
// installs ExplodeCurrentModelEntity at start-up; null: EXPLODE takes block references only.
using InsertObjectExplodeFn = int (*)(SelectionSet* result);
InsertObjectExplodeFn InsertObjectExplodeSet(InsertObjectExplodeFn fn);

}  // namespace drafter

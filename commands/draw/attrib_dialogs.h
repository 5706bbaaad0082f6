// The attribute value dialogs (message group 103): the values of a block's attributes asked in one dialog
// when the block is inserted, and the attribute values of a block reference edited in one dialog (ATTEDIT).
//
// Both pass the attributes to the dialog through a temporary file of fixed 339-byte records (name, value),
// written and read field by field; the dialog keeps the records' order and count. Constant attributes
// (flag 2) never appear. The edit rewrites only the attributes whose value changed, inside undo markers 64
// and 128.
//
//     // the reader stands on the first entity of the block being inserted, its matrix pushed
//     if (!AttribValuesOnInsert()) ... // declined: nothing made, the input-rejected flag set
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/object_id.h"

namespace drafter {

struct LegacyEntityRecord;

struct PagedFile;

// ---- Texts and constants ------------------------------------------------------------------------------

constexpr int kAttribDialogGroup = 103;
constexpr int kMsgAttribPick = 1;         // the pick prompt
constexpr int kMsgAttribNotBlockRef = 2;  // not a block reference
constexpr int kMsgAttribNone = 3;         // a block reference without attributes
constexpr int kMsgAttribNotFound = 7;     // the pick found nothing
constexpr int kMsgAttribTitleInsert = 8;  // ours: the dialog titles
constexpr int kMsgAttribTitleEdit = 9;

// The record of the temporary file (a file format: never change): name 82 bytes at 0 (at most 80
// characters, terminated), value 257 bytes at 82 (at most 256 characters); record i at i x 339.
constexpr int kAttribRecordSize = 339;
constexpr int kAttribNameOffset = 0;
constexpr int kAttribNameSize = 82;
constexpr int kAttribNameMax = 80;
constexpr int kAttribValueOffset = 82;
constexpr int kAttribValueSize = 257;
constexpr int kAttribValueMax = 256;
// The constant flag of an attribute; the undo markers around an edit.
constexpr std::int16_t kAttribConstant = 2;
constexpr int kAttribUndoBefore = 64;
constexpr int kAttribUndoAfter = 128;
// Dialog modes.
constexpr int kAttribModeInsert = 1;
constexpr int kAttribModeEdit = 0;

inline constexpr const char* kAttribDialogName = "attribute_values";
// The base names of the two temporary files.
inline constexpr const char* kAttribInsertFileName = "dfattins";
inline constexpr const char* kAttribEditFileName = "dfattedt";

// ---- Records ----------------------------------------------------------------------------------------------

struct AttribDialogRecord {
    char name[kAttribNameSize];
    char value[kAttribValueSize];
};
// Fills a record (texts cut to 80 and 256 characters, the rest zero).
void AttribRecordFill(AttribDialogRecord* record, const char* name, const char* value);
// The 339 bytes of a record and back.
void AttribRecordPack(const AttribDialogRecord& record, std::uint8_t out[kAttribRecordSize]);
void AttribRecordUnpack(const std::uint8_t in[kAttribRecordSize], AttribDialogRecord* record);
// Record i of the file → 1, 0 when it cannot be read or written.
int AttribRecordRead(PagedFile* file, int index, AttribDialogRecord* record);
int AttribRecordWrite(PagedFile* file, int index, const AttribDialogRecord& record);
// The prompt replacement of the edit: the first of count records whose name equals tag (80 characters
// compared) takes the prompt when it is not empty → the record's index, or -1.
int AttribPromptReplace(PagedFile* file, int count, const char* tag, const char* prompt);
// Two values differ (257 bytes compared).
bool AttribValuesDiffer(const char* a, const char* b);

// ---- The dialog
// ----------------------------------------------------------------------------------------------

// Runs the attribute dialog over count records of the file (one edit tile per record, "value_1" ...), in
// insertion or edit mode; on acceptance the values are written back into the records → 1 accepted, else 0.
int AttribDialogRun(PagedFile* file, int count, int mode);

// ---- Operations
// ------------------------------------------------------------------------------------------------

// The reader stands on the definitions of the block being inserted (its insertion matrix pushed): asks the
// values of its non-constant definitions in one dialog, and when accepted appends one attribute per
// definition → 1; 0 when declined (nothing made, the input-rejected flag set). Pops the entity matrix.
// heightScale and rotation are the insertion's (its x scale's size and its rotation).
int AttribValuesOnInsert(double heightScale = 1.0, double rotation = 0.0);
// Makes the current record the attribute of a block reference from its definition def: the definition's
// text fields with value, its points placed by the entity matrix, its height times heightScale, its
// rotation turned by rotation; the definition's verify flag is not carried over.
void AttributeFromDefinition(const LegacyEntityRecord& def, const char* value, double heightScale,
                             double rotation);
// ATTEDIT: picks a block reference and edits its attribute values.
void AttribEditCommand();
// Steps 2 to 5 of the edit on one block reference → 1 when the dialog was accepted.
int AttribEditReference(ObjectId reference);
// What the last edit did (tests): records written, attributes rewritten.
struct AttribEditOutcome {
    int records = 0;
    int rewritten = 0;
    int accepted = 0;
};
const AttribEditOutcome& AttribEditLastOutcome();

}  // namespace drafter

// Filing of symbol-table records: binary writers, tagged group-code writers and readers, and the name
// rules of the record kinds.
//
// Binary filing writes the common part (name, referenced, dependency state, dependent, dependency block)
// and then each kind's fields in the order the binary readers of symbol_table.h read them, so that every
// record round-trips through a drawing file and a memory copy.
//
// Tagged filing. A writer first refuses dependent records on the ordinary interchange output (mode 0;
// block records: on every output) with 96, then writes the object header codes, 100 with the common
// marker, 100 with the kind's marker and the kind's codes; group 70 carries the legacy flag byte
// (TableRecordLegacyFlags) with the kind's own low bits. A reader moves to the kind's section, takes the
// codes it knows and passes over the others; input problems are reports (TableReadReport: the read goes
// on) except the errors that end the read (TableReadFail: the filer's failure status). A record read
// without group 2 or 70 fails with message (676, 22) or (676, 23).
//
// Names. TableRecordSetName asserts write with undo, refuses names longer than 248 characters (160),
// maps the name through the code page and applies the kind's rules (duplicate: 95; syntax through
// NameIsValid: 3; reserved names at reserved positions: 3 or 95). Block names beginning with "*" and a
// kind letter D, U or X are stored without their number: the name getter appends the record's position.
//
// Upward calls go through hooks that higher layers install: the table-name syntax test (NameIsValid,
// commands), the flag application of a read record (TableRecordApplyFlags) and the report sink.
#pragma once

#include <cstdint>

#include "database/filing/filer_stub.h"
#include "database/tables/symbol_table.h"
#include "database/core/typed_value.h"

namespace drafter {

// ---- Codes, reports and messages ---------------------------------------------------------------------

// Group codes shared by the record kinds (interchange format: never change).
constexpr std::int16_t kTableCodeName = 2;
constexpr std::int16_t kTableCodeFlags = 70;
// Bits of group 70 that the common part owns.
constexpr int kTableFlagDependent = 16;
constexpr int kTableFlagResolved = 32;
constexpr int kTableFlagReferenced = 64;

// Report numbers of the readers (passed to the report sink).
constexpr int kTableReportInvalidName = 32;
constexpr int kTableReportDependentFlag = 161;
constexpr int kTableReportShapeFileName = 163;
constexpr int kTableReportFewerDashes = 164;
constexpr int kTableReportExtraDash = 165;
constexpr int kTableReportTooManyDashes = 166;
constexpr int kTableReportUcsAxes = 168;
constexpr int kTableReportDashText = 29;

// Message group of the readers and its items.
constexpr int kTableMessageGroup = 676;
constexpr int kTableMessageSize = 200;
enum TableMessage : int {
    kTableMsgTableNameMismatch = 1,
    kTableMsgLayerName = 2,
    kTableMsgLayerDependent = 3,
    kTableMsgTextStyleName = 5,
    kTableMsgShapeFileName = 6,
    kTableMsgLinetypeName = 7,
    kTableMsgLinetypeDependent = 8,
    kTableMsgTooManyDashes = 9,
    kTableMsgExtraDash = 10,
    kTableMsgFewerDashes = 11,
    kTableMsgViewName = 12,
    kTableMsgViewValue = 13,
    kTableMsgUcsName = 14,
    kTableMsgUcsAxes = 15,
    kTableMsgViewportName = 16,
    kTableMsgBlockName = 16,
    kTableMsgAppIdName = 17,
    kTableMsgDimStyleName = 18,
    kTableMsgViewportValue = 19,
    kTableMsgBlockMarkers = 21,
    kTableMsgNoName = 22,
    kTableMsgNoFlags = 23,
    kTableMsgLayerLinetype = 24,
    kTableMsgDimStyleTextStyle = 25,
    kTableMsgDashCode = 27,
    kTableMsgDashBeforeCount = 28,
    kTableMsgDashTextTooLong = 29,
};

// The text of message (676, item) into out (kTableMessageSize bytes): from the message file when it is
// open, else the built-in text. Answers out.
char* TableMessageText(int item, char* out);

// ---- Reader helpers ----------------------------------------------------------------------------------

// Moves to the section of the subclass marker: 1, or 0 after the filer's report 206 when it is absent.
int TableMoveToSection(FilerStub* filer, const char* marker);
// Reads the next item of the current section: 1 when one was delivered, 0 at the section's end or on
// failure.
int TableReadItem(FilerStub* filer, TypedValueNode* item);
// Ends a read with an error (GroupFilerFail): status 50 with message (676, item) formatted with the
// arguments. Answers the filer's status.
int TableReadFail(FilerStub* filer, int item, ...);
// A report that lets the read go on (GroupFilerReport): message (676, item) formatted with the arguments
// goes to the report sink with the report number.
void TableReadReport(int report, int item, ...);
// The report sink: (report number, text). Default: the text is printed on the console.
using TableReportSink = void (*)(int report, const char* text);
TableReportSink TableReportSinkSet(TableReportSink sink);

// ---- Hooks of higher layers --------------------------------------------------------------------------

// NameIsValid(name, allow-bar flag): non-zero when the text may name a table record. Without a hook the
// dictionary-name rules apply, with '|' allowed under the flag.
using NameIsValidHook = int (*)(const char* name, int allowBar);
NameIsValidHook NameIsValidHookSet(NameIsValidHook hook);
int NameIsValid(const char* name, int allowBar);

// TableRecordApplyFlags(record, flags): sets referenced from bit 64, the dependency state from bit 32
// and dependent from bit 16 (the default); the editing layer may install its own.
using TableRecordApplyFlagsHook = void (*)(TableRecordImpl* record, int flags);
TableRecordApplyFlagsHook TableRecordApplyFlagsHookSet(TableRecordApplyFlagsHook hook);
void TableRecordApplyFlags(TableRecordImpl* record, int flags);

// ---- Common record operations ------------------------------------------------------------------------

// The longest record name in characters.
constexpr int kTableRecordNameMax = 248;
// The length check of a record's name setter (every kind): 160 when the name is longer than
// kTableRecordNameMax, else 0. Callers that change a name by another way (the rename through the
// legacy tables) refuse it the same.
int TableRecordNameLengthCheck(const char* name);
// The longest text a tagged writer writes (names of linetypes, font files, descriptions).
constexpr int kTableTextMax = 249;

// The common part in binary: name (empty when null), referenced, dependency state, dependent,
// dependency block → the filer's status.
int TableRecordWriteBinary(TableRecordImpl* record, FilerBase* filer);
// Object header codes, then 100 with the common marker → status.
int TableRecordWriteTagged(TableRecordImpl* record, FilerStub* filer);
// Reads the object header codes and the common section to its end, then sets the dependency state 0.
int TableRecordReadTagged(TableRecordImpl* record, FilerStub* filer);
// With checkDuplicate, 95 when the owning table (opened for read) has another record of that name; with
// checkSyntax, 3 when NameIsValid(name, 1) fails → status.
int TableRecordCheckName(TableRecordImpl* record, const char* name, int checkDuplicate, int checkSyntax);
// The check of a reference a record stores (layer linetype, dimension-style text style): the object is
// opened for read; 35 when it and the record belong to different databases. An id whose object cannot be
// opened is not checked.
int TableRecordCheckReference(TableRecordImpl* record, ObjectId id);
// Copies a block header from another block record: the name and base point; the entity list is emptied.
// Nothing while the record is busy (bit 0 of its first word) → 1 then, else 0.
int BlockRecordCopyHeader(BlockRecordImpl* block, const BlockRecordImpl* from);
// The record's dependent flag and the mode-0 rule of the tagged writers: 96 when the record must not be
// written to the filer.
int TableRecordSkipTagged(const TableRecordImpl* record, FilerStub* filer);

// ---- Kind operations ---------------------------------------------------------------------------------

// The layer's after-load resolution: the linetype name read is looked up in the database's linetype
// table (the continuous linetype without one) → 0 or 173 (message (676, 24) printed).
int LayerResolveLinetype(LayerRecordImpl* layer);
// The block record's after-read check: 47 (message (676, 21)) for a plain block without its markers; an
// anonymous name is cut after its kind letter.
int BlockRecordCheck(BlockRecordImpl* block);
// Reads one linetype dash; the filer stands on its 49 item → status.
int LinetypeDashReadTagged(LinetypeRecordImpl* record, LinetypeDash* dash, FilerStub* filer);
// Appends a dash text to the record's text area → its offset, or -1 when it does not fit.
int LinetypeTextAreaAppend(LinetypeRecordImpl* record, const char* text);

// Tolerances of the view and coordinate-system readers.
constexpr double kViewDirectionTolerance = 1.0e-10;
constexpr double kUcsAxisTolerance = 1.0e-10;

}  // namespace drafter

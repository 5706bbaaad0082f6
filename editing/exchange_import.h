// The interchange-file import of object sections: the filer that feeds objects reading themselves in
// group codes from the import reader (text or binary .dfi file).
//
// The import command owns the reader and hands its seam in (ExchangeReaderInterface): the current group
// and the operations to read the next group, find one, and mark and return to a position. The filer
// converts groups into items by the code's value kind (group_code_filer.h) and assembles a point from its
// coordinate groups (code, code + 10, optional code + 20):
//
//   ExchangeReaderFiler filer(&readerInterface, binary);
//   filer.ExchangePrescan();              // header capture (handle, layer, ...)
//   DbObjectReadCodes(impl, &filer);
//
// Item-level errors are reported through the filer with a status (53 read failure, 50 a code without a
// value kind, 12 a bad handle) and a message of group 668.
#pragma once

#include <cstdint>

#include "database/filing/group_code_filer.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;
class ApiSymbolTable;
class ClassDescriptor;

// ---- The import reader's seam -------------------------------------------------------------------------

struct ExchangeReaderInterface {
    void* context = nullptr;
    // Non-zero when a group was read (it becomes current).
    int (*readNext)(void* context) = nullptr;
    // -1 error, 0 not found, 1 found (the found group becomes current).
    int (*findGroup)(void* context, int code) = nullptr;
    // A mark of the reader's position, and the return to it.
    std::int64_t (*markPosition)(void* context) = nullptr;
    void (*returnToMark)(void* context, std::int64_t mark) = nullptr;
    // The current group: its code and its value as text (handles and hexadecimal data; in a binary file a
    // chunk's count byte and its bytes), as real (also the third coordinate), angle, 32-bit and 16-bit
    // integer; x and y hold the first and second coordinates of the latest point groups.
    const std::int16_t* code = nullptr;
    const char* const* text = nullptr;
    const double* x = nullptr;
    const double* y = nullptr;
    const double* real = nullptr;
    const double* angle = nullptr;
    const std::int32_t* longValue = nullptr;
    const std::int16_t* shortValue = nullptr;
    // Non-zero when the last read failed at a value that does not fit its group's kind (a number out of
    // range or not a number, junk after it); the group's code and value text are current then. May be
    // null: every failed read is then a read error.
    int (*badValue)(void* context) = nullptr;
};

// ---- Messages (group 668) --------------------------------------------------------------------------------

constexpr int kExchangeMessageGroup = 668;
constexpr int kExchangeMsgReadError = 1;
constexpr int kExchangeMsgBadHex = 2;         // with the code
constexpr int kExchangeMsgNullHandle = 3;     // with the handle text
constexpr int kExchangeMsgPointCut = 4;       // with the code and code + 10
constexpr int kExchangeMsgNoValueKind = 6;    // with the code
constexpr int kExchangeMsgBadHandle = 12;     // with the handle text
constexpr int kExchangeMsgPointReadError = 13;
constexpr int kExchangeMsgUnknownClass = 17;  // with the type name
constexpr int kExchangeMsgNotCreated = 18;    // with the type name
constexpr int kExchangeMsgNoHandle = 19;
constexpr int kExchangeMsgFindBadHex = 23;    // with the code
constexpr int kExchangeMsgFirstNotDictionary = 21;
constexpr int kExchangeMsgRootNotInstalled = 22;
constexpr int kExchangeMsgClassesUnread = 39;
constexpr int kExchangeMsgClassesEnd = 42;
constexpr int kExchangeMsgNoModelSpace = 43;
constexpr int kExchangeMsgNoPaperSpace = 44;
constexpr int kExchangeMsgGroupsNotInstalled = 45;
constexpr int kExchangeMsgStylesNotInstalled = 46;
constexpr int kExchangeMsgNotEntered = 48;    // with the type name (a failed add under the file's handle)
constexpr int kExchangeMsgTranslationRefused = 11;  // with the file's handle in hexadecimal
constexpr int kExchangeMsgEntitySkipped = 24;       // with the type name
constexpr int kExchangeMsgEntityNotAppended = 25;   // with the type name
constexpr int kExchangeMsgNotBlockBegin = 26;       // with the text read
constexpr int kExchangeMsgNoBlockEnd = 27;          // with the text read
constexpr int kExchangeMsgWrongRecordType = 29;     // with the text read and the table's record type
constexpr int kExchangeMsgRecordCode = 30;          // with the code read where a record should open
constexpr int kExchangeMsgNotTableStart = 35;       // with the text read
constexpr int kExchangeMsgTablesCode = 36;          // with the code read
constexpr int kExchangeMsgNoTableName = 37;         // with 2 and the code read
constexpr int kExchangeMsgUnknownTable = 38;        // with the table name
constexpr int kExchangeMsgTableUnread = 41;         // with the table name (or a fixed text) and the reason
constexpr int kExchangeMsgDuplicateRecord = 47;     // with the record's name
constexpr int kExchangeMsgTableNotInstalled = 49;   // with the table name (ours: a failed install)
constexpr int kExchangeMsgBadValue = 50;            // with the code and the value (ours: a bad value line)

// The text of message (668, item) (the message file's, else the built-in one) into out
// (kGroupCodeMessageSize bytes) → out.
char* ExchangeMessageText(int item, char* out);

// Prints message (668, item) with its arguments on the console.
void ExchangePrintMessage(int item, ...);

// ---- Section results -------------------------------------------------------------------------------------

// A structural error in a section (an unexpected code or text, a half-made object that cannot be entered).
constexpr int kExchangeStructureError = 52;
// A dictionary of the objects section that cannot be installed.
constexpr int kExchangeInstallFailed = 63;
// A space block record missing after the blocks section.
constexpr int kExchangeSpacesMissing = 3;

// ---- Constants -------------------------------------------------------------------------------------------

// The z of a point whose code + 20 group is absent.
constexpr double kExchangeDefaultZ = 0.0;
// The largest count byte of a binary chunk in a binary file.
constexpr int kExchangeBinaryChunkMax = 127;
// The item code a found point answers with (its first coordinate as a real) when asked for by code alone.
constexpr std::int16_t kExchangeFoundPointCode = 40;

// ---- The filer -------------------------------------------------------------------------------------------

class ExchangeReaderFiler : public GroupCodeFiler {
public:
    // binary: non-zero for a binary interchange file. Stops at structural codes.
    ExchangeReaderFiler(const ExchangeReaderInterface* interface, int binary);
    ~ExchangeReaderFiler() override = default;

    FilerKind Kind() const override { return kFilerKindGroupCode; }
    int FetchRawItem() override { return ExchangeNextItem(CurrentItem()); }

    // The next item into item (the filer's current item when read through the filer): a held-back item
    // again, a group read ahead while completing a point converted without reading, else the next group
    // read and converted → 1, or 0 after a report. (The read-ahead is held apart from the filer's own
    // push-back, so that a reader may still put the point itself back.)
    int ExchangeNextItem(TypedValueNode* item);
    // Finds the group of the code and converts it as ExchangeNextItem does (a point assembled the same
    // way) → 1 found, 0 not found or after a report (53 for a reader error).
    int ExchangeFindItem(int code, TypedValueNode* item);
    // Header capture from the current position, then back to it → the filer's status.
    int ExchangePrescan();
    // A copy of the text of the first item of the code in the current object (up to the next code 0) into
    // *text (null when there is none; the caller frees it), then back to the position → the filer's
    // status.
    int ExchangeRecordText(int code, char** text);

    // The two operations of the filer interface that answer 0.
    int Rewind() override { return 0; }
    int WriteXdataStart() override { return 0; }

    int Binary() const { return binary_; }
    int ReadAhead() const { return readAhead_; }

    // The filer's report and message with item of group 668 → 0.
    int ReportItem(int status, int item, ...);
    // The report of a read that failed: a bad value with its code and text (kExchangeMsgBadValue), any
    // other failure with the item; status 53 → 0.
    int ReportReadFailure(int item);

private:
    // Converts the interface's current group into item; find: the messages of ExchangeFindItem.
    int Convert(TypedValueNode* item, int find);
    int ConvertChunk(TypedValueNode* item, int find);
    int ConvertReference(TypedValueNode* item, int find);
    int ConvertPoint(TypedValueNode* item);

    const ExchangeReaderInterface* interface_;
    int binary_;
    int readAhead_ = 0;
};

// ---- Object creation and section readers -----------------------------------------------------------------

// Import defaults an entity takes before it reads itself: layer kLayerBaseName, colour by layer, linetype
// by layer, this linetype scale, visible.
constexpr double kExchangeDefaultLinetypeScale = 1.0;
constexpr int kExchangeDefaultColor = 256;

// Creates an object of the class and lets it read itself from the filer. An unregistered class (null or a
// proxy class): message 17, items skipped up to the next code 0 (held back), out null → the filer's status.
// With keepHandle the object is entered into the current drawing under the handle the filer captured
// (ObjectAddWithHandle); a failure deletes the object, prints message 48 and answers 52. → the status.
int ObjectCreateFromFiler(ClassDescriptor* objectClass, const char* typeName, ExchangeReaderFiler* filer,
                          int keepHandle, ApiObject** out);
// Forgets the layer and linetype records the entity reader took by name (each import starts without them).
void ExchangeImportNamesForget();
// Enters a new object into the current drawing under the handle → status (14 when the handle is taken).
int ObjectAddWithHandle(ApiObject* object, Handle64 handle);

// The objects section (after its name): the first object must be a dictionary and becomes the named-object
// dictionary (52 with message 21 otherwise; 63 with message 22 when it cannot be installed); the group and
// multiline-style dictionaries are installed by their names in it (63 with messages 45, 46). Ends at the
// end-of-section text → the status.
int ExchangeReadObjectsSection(const ExchangeReaderInterface* interface, int binary);
// The classes section (after its name): the class records, then the end-of-section text (52 with message
// 42 otherwise) → the status.
int ExchangeClassesSectionRead(const ExchangeReaderInterface* interface, int binary);
// The tables section (after its name): looked over first (TablesPrescan: 52 with message 41 when a table
// does not open with its start and name, or the section does not end); then each table by its name: the
// viewport configurations as named records (ExchangeReadNamedRecords), the eight others created from the
// file, installed in the current drawing and filled (ExchangeReadTableRecords) → the status, or 52.
int ExchangeReadTablesSection(const ExchangeReaderInterface* interface, int binary);
// Reads the records of one table up to its end-of-table text; each record is created under the file's
// handle and added (linetype specials and space block records at their positions; the continuous linetype
// made first when only the two linetype specials exist; a name already taken: message 47, the record
// dropped, the read goes on) → the filer's status (52 after a structural error).
int ExchangeReadTableRecords(ExchangeReaderFiler* filer, ApiSymbolTable* table, const char* tableType);
// Reads the records of the viewport-configuration table: each record of a name is fetched from the table
// (or made) and reads its codes → the filer's status.
int ExchangeReadNamedRecords(ExchangeReaderFiler* filer, ApiSymbolTable* container);
// Looks over the tables section from the current position: every table opens with its start text and a
// name (code 2) and the section ends (its end text) with no table open → 0, else non-zero. The reader
// is left where the look ended.
int TablesPrescan(const ExchangeReaderInterface* interface, int binary);

// The two space blocks' markers (the current group is the block begin's code 0): the begin marker is made
// under the file's handle and appended to its block; for the model-space and paper-space blocks the end
// marker follows (52 with message 27 otherwise) and the space id is set, *spaceBlock 0 → the status, or 52
// (message 26) when the current text is not the block-begin type name. *spaceBlock is 1 for other blocks.
int ExchangeReadBlockMarkers(const ExchangeReaderInterface* interface, int binary, int* spaceBlock);
// One object entity whose type name is the current group's text: made, entered under the file's handle
// (keepHandles) or a new one (the translation recorded through the hooks), appended to the current block
// (toBlock) or to its space → 1, 0 after a printed failure, or the status of a failed entry.
int ExchangeReadObjectEntity(const ExchangeReaderInterface* interface, int binary, int toBlock, int keepHandles);
// After an entity read whole (ExchangeReadObjectEntity gave 1): a line, point, circle or arc that is the
// current object, open for write and recording no undo, leaves the current-entity record still open, so
// that the next such entity links after it without opening it again; it is closed once that entity is
// appended, or by ExchangeEntityHeldClose. Any other current object is released as CurrentObjectRelease
// does. The record is left as CurrentObjectRelease leaves it either way.
void ExchangeEntityHoldForLink();
// Closes the entity ExchangeEntityHoldForLink kept open, if any.
void ExchangeEntityHeldClose();
// Whether the type name is a part of a complex entity in the file: 1 for a vertex, a face record or an
// attribute, 2 for a sequence end, 0 for any other (or an unknown) type.
int ExchangeTypeIsPart(const char* typeName);

// After the tables section: every table and the required records present (DatabaseCheckImportedTables)
// → 0, 98 or 99.
int ExchangeCheckTables();
// After the objects section: the named-object dictionary and its two entries (DatabaseResolveImported)
// → 0 or 98.
int ExchangeCheckDictionaries();

// After the blocks section: 3 with messages 43 / 44 when a space block record is missing; else the spaces
// marked, fonts loaded, the viewport's display state required, the drawing state reset, the reader rewound
// and the axis scales recomputed → 0.
int ExchangeCheckSpaces();

// What the import needs of higher layers: the fonts of every text style and the current viewport's display
// state. Installed by the application; nothing is done without them.
struct ExchangeImportHooks {
    void (*loadTextStyleFonts)() = nullptr;
    void (*requireViewportDisplay)() = nullptr;
    // Records that the object of the file's handle now has the new handle → 0, or -1 when refused (the
    // import's handle-translation table, commands). Without it every translation is accepted.
    int (*handleTranslationAdd)(const std::uint8_t* oldHandle, const std::uint8_t* newHandle, ObjectId id) = nullptr;
};
ExchangeImportHooks ExchangeImportHooksInstall(const ExchangeImportHooks& hooks);

}  // namespace drafter

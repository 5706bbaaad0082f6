// Symbol tables, their iterators and their records: the implementation side.
//
// A drawing keeps its named settings in eleven symbol tables, one per record kind (1 block, 2 layer,
// 3 text style, 4 fourth kind, 5 linetype, 6 view, 7 coordinate system, 8 viewport, 9 application id,
// 10 dimension style, 11 viewport number). A table implementation is an ordered array of record ids
// plus, for the block and linetype tables, two special records kept apart from the array.
//
// Positions. A table is walked by position: -3 and -2 are the first and the second special record, 0 to
// count - 1 the records of the array, and -1 means done. Forward: -3, -2, 0, 1, ... count - 1, -1.
// Backward: ... 1, 0, -2, -3, -1. A walk from the end starts at count - 1 (-2 without records).
// Positions whose special id is null (every table but the block and linetype tables) are stepped over.
// TablePositionCount is count + 2.
//
// Legacy indexes. The command layer names records by index: a record's index is its position in the
// array; the first special record answers 32766 and the second 32767.
//
// Records are found by name after mapping both the key and each name through the current code page
// (StrMapCodePage), so that spellings the code page folds together match. Adding a record records the
// table's modification first, refuses a duplicate name (95), gives the record an id in the table's
// database when it has none, and makes the table its owner and its position its index.
//
// Every operation that reads a table's or record's fields asserts that the object is open (fatal
// report 44); setters assert a write open (45) and record the change for undo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/api_object.h"
#include "database/color_value.h"
#include "database/dim_vars.h"
#include "database/filer.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"
#include <memory>

namespace drafter {

struct LegacyTableEntry;
#include "database/entity_container.h"

// ---- Record kinds and fixed values -------------------------------------------------------------------

// Record kinds (the numbering of the public tables; kept in legacy records: never change).
enum RecordKind : int {
    kRecordKindBlock = 1,
    kRecordKindLayer = 2,
    kRecordKindTextStyle = 3,
    kRecordKindFourth = 4,
    kRecordKindLinetype = 5,
    kRecordKindView = 6,
    kRecordKindUcs = 7,
    kRecordKindViewport = 8,
    kRecordKindAppId = 9,
    kRecordKindDimStyle = 10,
    kRecordKindViewportNumber = 11,
};
constexpr int kRecordKindCount = 11;

// Positions of a table walk.
constexpr int kTablePositionFirstSpecial = -3;
constexpr int kTablePositionSecondSpecial = -2;
constexpr int kTablePositionDone = -1;
// Legacy indexes of the two special records (used by the command layer: never change).
constexpr int kLegacyIndexFirstSpecial = 32766;
constexpr int kLegacyIndexSecondSpecial = 32767;

// The two model-wide reals that record constructors use.
constexpr double kRealDefaultA = 0.0;
constexpr double kRealDefaultB = 1.0;
// The alignment byte of a new linetype record ('A').
constexpr std::uint8_t kLinetypeAlignmentDefault = 65;
// Size of a linetype record's text area (written in every drawing file: never change).
constexpr std::size_t kLinetypeTextAreaSize = 256;
// The default points of a viewport record.
constexpr Point2 kViewportDefaultPoint{0.0, 0.0};
constexpr Point2 kViewportDefaultSnapPoint{1.0, 1.0};
// The zoom percentage of a new viewport record.
constexpr std::uint16_t kViewportDefaultZoomPercent = 100;
// The lens length of a new view block.
constexpr double kViewDefaultLensLength = 50.0;
// The letters that mark special block names after the leading '*' (the name getter appends the index).
inline constexpr const char* kSpecialBlockNameLetters = "DUX";

// The fixed name of the table of a record kind (1..11); null for another kind.
const char* SymbolTableFixedName(int kind);
// TableLegacyCount's per-kind values: the most records the legacy layer addresses in a table of the kind
// (0 for a kind outside 1..11).
int TableLegacyCountOfKind(int kind);

// ---- The view block ------------------------------------------------------------------------------------

// The view values of view and viewport records.
struct ViewBlock {
    double height;
    double width;
    Point2 centre;
    Point3 target;
    Vector3 direction;
    double twist;
    double lensLength;
    double frontClip;
    double backClip;
    std::int32_t perspective;
    std::int32_t frontClipOn;
    std::int32_t backClipOn;
    std::int32_t frontClipNotAtEye;
};

// Height and width 1, centre and target at the origin, direction (0, 0, 1), twist 0, the default lens
// length, clip distances 0, the four mode flags clear.
void ViewBlockInit(ViewBlock* block);
// Reads height, width, centre, target, direction, twist, lens length, front and back clip and the four
// mode flags (bools), in that order → the filer's status.
int ViewBlockReadBinary(ViewBlock* block, FilerBase* filer);

// ---- Code-page name mapping -----------------------------------------------------------------------------

// Maps a text in place through the current code page: each character is upper-cased through the character
// classes. Null does nothing.
void StrMapCodePage(char* text);

// ---- SymbolTableImpl ---------------------------------------------------------------------------------

class SymbolTableIteratorImpl;

class SymbolTableImpl : public SymbolTableImplInterface {
public:
    // An empty table of the record kind (1..11), named with the kind's fixed name (a failed copy is a
    // fatal report).
    SymbolTableImpl(ApiObject* publicObject, int kind);
    // Frees the record-id array and the name.
    ~SymbolTableImpl() override;

    // The public class's descriptor of the kind.
    ClassDescriptor* ClassDesc() const override;

    // ---- The operations the public layer forwards (api_object.h).
    // TableFindRecord through the public name getter.
    int GetRecordId(const char* name, ObjectId* outId, int includeErased, int reserved) override;
    // TableFindRecord, then the record opened (ObjectOpenAsTableRecord) → status.
    int GetRecord(const char* name, int mode, ApiTableRecord** outRecord, int openErased) override;
    int Has(const char* name) override;
    // TableAddRecord with check-duplicate 1 and must-have-id 0.
    int Add(ApiTableRecord* record) override;
    int AddWithId(ObjectId* outId, ApiTableRecord* record) override;
    int RecordKind() override;
    // TableNewIteratorImpl (the public iterator is not needed by this implementation).
    TableIteratorImpl* NewIterator(int* outStatus, ApiTableIterator* publicIterator, int fromStart,
                                   int skipErased) override;

    // ---- Table operations.
    // The id at a position: -3 / -2 the special ids, 0..count-1 the array; any other position 24.
    int TableRecordAt(int position, ObjectId* outId) const;
    // The record count + 2.
    int TablePositionCount() const;
    // A new implementation iterator; *outStatus 6 when memory runs out, and null whenever it is not 0.
    SymbolTableIteratorImpl* TableNewIteratorImpl(int* outStatus, int fromStart, int skipErased);
    // The legacy index of a record id: a special id 32766 / 32767; else its position in the array
    // (22 with -1 when absent).
    int TableIndexOfRecordId(ObjectId id, int* outIndex) const;
    // Finds a record by name (name, out id, by-implementation flag, include-erased flag) → 0, 22, 33, or
    // an iterator's failure.
    int TableFindRecord(const char* name, ObjectId* outId, int byImplementation, int includeErased);
    // Adds a record (out id, record, check-duplicate flag, must-have-id flag) → 0, 6, 16, 95, 124 or
    // the database's failure.
    int TableAddRecord(ObjectId* outId, ApiTableRecord* record, int checkDuplicate, int mustHaveId);
    // TableLegacyCountOfKind of the table's kind.
    int TableLegacyCount() const;

    // The id of a legacy index (24 outside the array; the special indexes in the block and linetype
    // tables).
    int SymbolTableRecordIdAt(int index, ObjectId* outId) const;
    // Opens the record of a legacy index (index, out record, mode, open-erased flag) → status.
    int SymbolTableOpenRecordAt(int index, ApiTableRecord** outRecord, int mode, int openErased);

    // Binary read: the record-id list, then for the block and linetype tables the two special ids as
    // hard-owner ids.
    int ReadBinary(FilerBase* filer) override;

    // Fields (no open check).
    int Kind() const { return kind_; }
    const IdArray& Records() const { return records_; }
    IdArray& MutableRecords() { return records_; }
    const char* Name() const { return name_; }
    // Whether the table keeps two special records (block and linetype tables).
    int HasSpecialRecords() const { return kind_ == kRecordKindBlock || kind_ == kRecordKindLinetype; }
    // The special ids (first: position -3; second: -2); null for the other tables.
    ObjectId SpecialId(int second) const { return special_[second ? 1 : 0]; }
    // Stores a special id (asserts write; nothing for tables without special records).
    void SetSpecialId(int second, ObjectId id);

protected:
    // ViewTableBaseImpl: no name.
    void ClearName();

private:
    IdArray records_{nullptr, 0, 0};
    int kind_;
    char* name_ = nullptr;
    ObjectId special_[2] = {kNullObjectId, kNullObjectId};
};

// The common base of the view and viewport tables: its constructor clears the name the base gave.
class ViewTableBaseImpl : public SymbolTableImpl {
public:
    ViewTableBaseImpl(ApiObject* publicObject, int kind);
};

// The table implementation of a public table (null for another implementation).
SymbolTableImpl* SymbolTableImplOf(const ApiObject* table);
// Makes the implementation of a table kind in tracked storage (null when memory runs out).
SymbolTableImpl* SymbolTableImplCreate(ApiObject* publicObject, int kind);

// The id of a legacy index in the block table: 32766 / 32767 the special records, even without records.
int BlockTableRecordIdAt(const SymbolTableImpl* table, int index, ObjectId* outId);
// Gives every record of the table (of the current drawing's database) its position as legacy index and
// resets the legacy caches of the table's kind when the table is open for write → the table's status.
int SymbolTableReindex(SymbolTableImpl* table);

// ---- SymbolTableIteratorImpl -------------------------------------------------------------------------

class SymbolTableIteratorImpl : public TableIteratorImpl {
public:
    // A null table gives status 15; otherwise the walk starts (Start).
    SymbolTableIteratorImpl(int* outStatus, ApiSymbolTable* table, int fromStart, int skipErased);
    ~SymbolTableIteratorImpl() override;

    // Moves to the first position of the walk (from the start or the end), stepping over null special
    // positions and, with skip-erased, erased records → status.
    int Start(int fromStart, int skipErased) override;
    int Done() override;
    // 129 when done, else TableRecordAt.
    int GetId(ObjectId* outId) override;
    // 129 when done; else the record opened; when it is open for write or by undo elsewhere (83, 84) it is
    // still handed out with that status.
    int GetRecord(int mode, ApiTableRecord** outRecord, int openErased) override;
    // One position on in either direction, stepping over null special positions and, with skip-erased,
    // erased records → 0 or an open failure.
    int Step(int forward, int skipErased) override;

    int Position() const { return position_; }
    int StatusWord() const { return status_; }

private:
    // Moves to the next position of the direction (no skipping).
    void Advance(int forward);
    // Steps over positions the walk must not stand on, in the direction → status.
    int Settle(int forward, int skipErased);

    int status_ = 0;
    ApiSymbolTable* table_ = nullptr;
    int position_ = kTablePositionDone;
};

// ---- TableRecordImpl ---------------------------------------------------------------------------------

class TableRecordImpl : public TableRecordImplInterface {
public:
    // Name null, index -1, flags, value and ids 0.
    explicit TableRecordImpl(ApiObject* publicObject);
    ~TableRecordImpl() override;

    // The public class's descriptor of the record's kind.
    ClassDescriptor* ClassDesc() const override;

    // A copy of the name (MemAlloc; an empty text for a record without name) → 0 or 6.
    int GetName(char** outName) override;
    // Asserts write, then stores a copy of the name → 0 or 6.
    int SetName(const char* name) override;

    // TableRecordKind: the record's kind (asserts open).
    virtual int Kind() const = 0;
    // The record's resolved and state queries (0 until external references exist).
    virtual int IsResolved() const { return 0; }
    virtual int DependencyState() const { return 0; }
    // Asserts write, then stores the legacy index.
    void SetIndex(std::int16_t index);
    // Stores the legacy index without the open protocol (the cache of TableRecordIndex).
    void CacheIndex(std::int16_t index) { index_ = index; }

    // TableRecordReadBinary.
    int ReadBinary(FilerBase* filer) override;

    // Fields (no open check).
    const char* NameField() const { return name_; }
    std::int16_t IndexField() const { return index_; }
    std::int32_t referenced = 0;
    std::int32_t value = 0;  // a 16-bit value kept widened
    ObjectId dependencyBlockId = kNullObjectId;
    std::int32_t dependent = 0;

private:
    friend int TableRecordReadBinary(TableRecordImpl* record, FilerBase* filer);
    char* name_ = nullptr;
    std::int16_t index_ = -1;
};

// The record implementation of a public record (null for another implementation).
TableRecordImpl* TableRecordImplOf(const ApiObject* record);
// Makes the implementation of a record kind (1..11) in tracked storage (null when memory runs out).
TableRecordImpl* TableRecordImplCreate(ApiObject* publicObject, int kind);

// TableRecordKind (asserts open).
int TableRecordKind(const TableRecordImpl* record);
// The legacy index: the cached one; else asked of the owning table (opened for read) and cached; -1
// without owner. A failing close of the table is a fatal report.
int TableRecordIndex(TableRecordImpl* record);
// The record's name, a block record's special names expanded → 0 or 6.
int TableRecordGetName(TableRecordImpl* record, char** outName);
// Reads the common record fields after the object header: name, referenced (bool), the 16-bit value
// (sign-extended), dependent (bool), dependency block id (hard pointer) → the filer's status.
int TableRecordReadBinary(TableRecordImpl* record, FilerBase* filer);

// ---- Record classes ------------------------------------------------------------------------------

class BlockRecordImpl : public TableRecordImpl {
public:
    explicit BlockRecordImpl(ApiObject* publicObject);
    ~BlockRecordImpl() override;
    int Kind() const override;
    // The name, with a special name ("*" and one of kSpecialBlockNameLetters) followed by the index.
    int GetName(char** outName) override;
    int ReadBinary(FilerBase* filer) override;
    // The public block record's operations (api_object.h): the flag queries (bit 1: flags[0], 2:
    // flags[1], 4: flags[2]), the base point and the text.
    int BlockFlag(int bit) override;
    Point3* BlockGetOrigin(Point3* outPoint) override;
    int BlockSetOrigin(const Point3& point) override;
    int BlockGetText(char** outText) override;
    int BlockSetText(const char* value) override;

    std::int32_t word0 = 0;
    std::int32_t flags[4] = {0, 0, 0, 0};  // the third and fourth: external reference, overlay
    ObjectId beginId = kNullObjectId;
    ObjectId firstEntityId = kNullObjectId;  // the entity container's first and last entity
    ObjectId lastEntityId = kNullObjectId;
    ObjectId endId = kNullObjectId;
    Point3 basePoint{kRealDefaultA, kRealDefaultA, kRealDefaultA};
    char* text = nullptr;
    std::int32_t lastWord = 0;  // filed by kind-5 filers only
};

class LayerRecordImpl : public TableRecordImpl {
public:
    explicit LayerRecordImpl(ApiObject* publicObject);
    int Kind() const override;
    int ReadBinary(FilerBase* filer) override;
    // Asserts write, then stores the linetype id.
    int SetLinetypeId(ObjectId id) override;

    // frozen, off, frozen in new viewports, locked
    std::int32_t flags[4] = {0, 0, 0, 0};
    std::int32_t word = 0;
    ColorValue color;
    ObjectId linetypeId = kNullObjectId;
    std::int32_t lastWord = 0;
};

class TextStyleRecordImpl : public TableRecordImpl {
public:
    explicit TextStyleRecordImpl(ApiObject* publicObject);
    ~TextStyleRecordImpl() override;
    int Kind() const override;
    int ReadBinary(FilerBase* filer) override;

    std::int32_t flags[2] = {0, 0};  // shape file, vertical
    double fixedHeight = kRealDefaultA;
    double widthFactor = kRealDefaultB;
    double obliqueAngle = kRealDefaultA;
    std::uint16_t flagWord = 0;
    double lastHeight = kRealDefaultA;
    char* fontFile = nullptr;
    char* bigFontFile = nullptr;
};

class FourthRecordImpl : public TableRecordImpl {
public:
    explicit FourthRecordImpl(ApiObject* publicObject);
    int Kind() const override;

    std::int32_t flags[8] = {};
    double reals[2] = {kRealDefaultA, kRealDefaultA};
    std::uint16_t shorts[2] = {0, 0};
    std::int32_t words[2] = {0, 0};
};

// One dash of a linetype record (64 bytes in the legacy layout).
struct LinetypeDash {
    double length;
    ObjectId textStyleId;
    std::int16_t shapeNumber;
    Point2 offset;
    double scale;
    double rotation;
    std::int16_t flags;
};
// LinetypeDashInit: every field cleared.
LinetypeDash* LinetypeDashInit(LinetypeDash* dash);

class LinetypeRecordImpl : public TableRecordImpl {
public:
    explicit LinetypeRecordImpl(ApiObject* publicObject);
    ~LinetypeRecordImpl() override;
    int Kind() const override;
    // LinetypeRecordReadBinary.
    int ReadBinary(FilerBase* filer) override;

    char* description = nullptr;
    double patternLength = kModelUnsetReal;
    std::uint8_t alignment = kLinetypeAlignmentDefault;
    std::uint8_t dashCount = 0;
    LinetypeDash* dashes = nullptr;  // MemAlloc'd, dashCount dashes
    std::uint8_t textArea[kLinetypeTextAreaSize] = {};
};

int LinetypeRecordReadBinary(LinetypeRecordImpl* record, FilerBase* filer);

// The base of view and viewport records: the view block.
class ViewTableRecordImpl : public TableRecordImpl {
public:
    explicit ViewTableRecordImpl(ApiObject* publicObject);
    ViewBlock view;
};

class ViewRecordImpl : public ViewTableRecordImpl {
public:
    // The block's entities (block_entities.cpp): the container, made on first use, keeps its ends in
    // firstEntityId and lastEntityId and is attached to the record's node once the record has one; the
    // attach operation attaches it too. Appending refuses sub-entities and markers (21); the iterator is
    // an entity reader over the container.
    EntityContainer* EntityList() override;
    void Attach(HandleNode* node) override;
    int BlockAppendEntity(ObjectId* outId, ApiEntity* entity) override;
    int BlockNewIterator(ApiBlockRecordIterator** outIterator, int fromStart, int skipErased) override;
    // Replays the list records of the record's class (entity_container.h: kContainerUndoRemoved and
    // kContainerUndoInserted); others go to the base.
    int PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) override;
    std::unique_ptr<EntityContainerOwned> entities;
    explicit ViewRecordImpl(ApiObject* publicObject);
    int Kind() const override;
};

class UcsRecordImpl : public TableRecordImpl {
public:
    explicit UcsRecordImpl(ApiObject* publicObject);
    int Kind() const override;
};

class ViewportRecordImpl : public ViewTableRecordImpl {
public:
    explicit ViewportRecordImpl(ApiObject* publicObject);
    int Kind() const override;
    int ReadBinary(FilerBase* filer) override;

    Point2 points[5];  // defaults: view point, snap point, first, first, snap point
    std::int32_t word = 0;
    std::uint16_t zoomPercent = kViewportDefaultZoomPercent;
    std::int32_t flagsA[2] = {1, 1};
    std::int32_t wordsA[2] = {0, 0};
    std::int32_t wordsB[3] = {0, 0, 0};
    double real = kRealDefaultA;
    // Filed values with no field of their own in the layout above.
    std::int32_t readFlag = 0;
    std::uint16_t readWord = 0;
    std::int32_t readFlags[4] = {0, 0, 0, 0};
};

class AppIdRecordImpl : public TableRecordImpl {
public:
    explicit AppIdRecordImpl(ApiObject* publicObject);
    int Kind() const override;
    int ReadBinary(FilerBase* filer) override;
    // The word (asserts open); its setter (asserts write).
    int AppIdQuery() override;
    int AppIdSetValue(std::uintptr_t value) override;

    std::int32_t word = 0;
};

class DimStyleRecordImpl : public TableRecordImpl {
public:
    explicit DimStyleRecordImpl(ApiObject* publicObject);
    ~DimStyleRecordImpl() override;
    int Kind() const override;
    int ReadBinary(FilerBase* filer) override;

    DimVars dimVars;
    std::int32_t word = 0;
};

class ViewportNumberRecordImpl : public TableRecordImpl {
public:
    explicit ViewportNumberRecordImpl(ApiObject* publicObject);
    int Kind() const override;
};

}  // namespace drafter

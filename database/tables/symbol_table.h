// Symbol tables, their iterators and their records: the implementation side.
//
// A drawing keeps its named settings in eleven symbol tables, one per record kind (1 block, 2 layer,
// 3 text style, 4 fourth kind, 5 linetype, 6 view, 7 coordinate system, 8 viewport, 9 application id,
// 10 dimension style, 11 viewport number). A table implementation is an ordered array of record ids
// plus, for the block and linetype tables, two special records kept apart from the array. One class
// serves every table; the per-table rules (special positions, name checks on adding) follow the kind.
//
// Positions. Ordinary records stand at positions 0 to count - 1; position 0 of the linetype table is
// the continuous linetype. The block table's two space block records stand at -3 (model space) and -2
// (paper space), the linetype table's by-block and by-layer linetypes at 32766 and 32767. Special
// positions are outside the array and not counted by count; SymbolTableCount answers count + 2 for
// those two tables only. Any other position outside 0..count - 1 answers 24. A record's legacy index
// (the number the command layer and older drawing files use) is its position.
//
// Walks. Forward: ordinary 0, 1, ..., count - 1; block -3, -2, 0, ...; linetype 32766, 32767, 0, ...
// Backward the reverse. Skip-erased steps over erased records and records that cannot be read (a damaged
// drawing), never a special record. Null ids (holes, unset special ids)
// are stepped over.
//
// Adding. SymbolTableAppend records the table's modification first, refuses a name already in the table
// (95) when asked to check, gives the record an id in the table's database when it has none, and makes
// the table its owner and its position the old count. SymbolTableAdd puts the per-table name rules on
// top: the block table does not look up anonymous names ("*..."), the linetype table refuses the two
// reserved names, the viewport-configuration table checks nothing. SymbolTableSetAt places a record.
//
// Records are found by name after mapping both the key and each name through the current code page
// (StrMapCodePage), so that spellings the code page folds together match.
//
// Every operation that reads a table's or record's fields asserts that the object is open (fatal
// report 44); setters assert a write open (45) and record the change for undo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "database/core/api_object.h"
#include "database/core/color_value.h"
#include "database/tables/dim_vars.h"
#include "database/entity/entity_container.h"
#include "foundation/text_match.h"  // StrMapCodePage, which the name lookups use
#include "database/filing/filer.h"
#include "database/core/fixed_names.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct LegacyTableEntry;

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

// Special positions (legacy indexes stored in drawing files and used by the command layer: never
// change). Block table: model space -3, paper space -2. Linetype table: by-block 32766, by-layer 32767.
constexpr int kTablePositionFirstSpecial = -3;
constexpr int kTablePositionSecondSpecial = -2;
constexpr int kTablePositionDone = -1;
constexpr int kBlockPositionModelSpace = kTablePositionFirstSpecial;
constexpr int kBlockPositionPaperSpace = kTablePositionSecondSpecial;
constexpr int kLinetypePositionByBlock = 32766;
constexpr int kLinetypePositionByLayer = 32767;
constexpr int kLinetypePositionContinuous = 0;
// The linetype table's special positions as legacy indexes.
constexpr int kLegacyIndexFirstSpecial = kLinetypePositionByBlock;
constexpr int kLegacyIndexSecondSpecial = kLinetypePositionByLayer;
// The database's standard-linetype entries (index 0..2).
constexpr int kStandardLinetypeByLayer = 0;
constexpr int kStandardLinetypeByBlock = 1;
constexpr int kStandardLinetypeContinuous = 2;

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
inline constexpr const char* kSpecialBlockNameLetters = kAnonymousBlockLetters;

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
// length, clip distances 0, the four mode flags clear. Once the display has installed its defaults (the paper
// limits at the drawing area's aspect) through ViewBlockInitHookSet, those instead.
void ViewBlockInit(ViewBlock* block);
using ViewBlockInitHook = void (*)(ViewBlock* block);
// Installs the hook (null: the values above) → the previous one.
ViewBlockInitHook ViewBlockInitHookSet(ViewBlockInitHook hook);
// Reads height, width, centre, target, direction, twist, lens length, front and back clip and the four
// mode flags (bools), in that order → the filer's status.
int ViewBlockReadBinary(ViewBlock* block, FilerBase* filer);

// ---- SymbolTableImpl ---------------------------------------------------------------------------------

class SymbolTableIteratorImpl;
class DatabaseImpl;
class FilerStub;
class TextString;

// Makes a record for SymbolTableFillHoles (argument) → a new public record, not in a database, or null.
using SymbolTableMakeRecord = ApiTableRecord* (*)(void* argument);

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

    // SymbolTableGetAt / SymbolTableGetIdAt with the name as a text object: 6 for a null object or one
    // without text, else GetRecord / GetRecordId.
    int SymbolTableGetAtText(const TextString* name, int mode, ApiTableRecord** outRecord, int openErased);
    int SymbolTableGetIdAtText(const TextString* name, ObjectId* outId, int openErased);

    // ---- Positions.
    // The position of special record 0 or 1 (-3 / -2 in the block table, 32766 / 32767 in the linetype
    // table); kTablePositionDone for tables without special records.
    int SpecialPosition(int which) const;
    // 0 or 1 when the position is one of the table's special positions, else -1.
    int SpecialSlotOf(int position) const;
    // The id at a position: the special ids at their positions, 0..count-1 the array; any other 24.
    int SymbolTableIdAtPosition(int position, ObjectId* outId) const;
    // The position of an id: the special ids their special positions; 128 when the id is not in the
    // table (the null id included), with -1.
    int SymbolTablePositionOf(ObjectId id, int* outPosition) const;
    // count, + 2 for the block and linetype tables.
    int SymbolTableCount() const;
    // A new implementation iterator; *outStatus 6 when memory runs out, and null whenever it is not 0.
    SymbolTableIteratorImpl* TableNewIteratorImpl(int* outStatus, int fromStart, int skipErased);
    // Finds a live record by name (name, out id, by-implementation flag, include-erased flag) → 0, 22,
    // 33, or an iterator's failure. The name is copied and mapped; names are compared byte for byte.
    int SymbolTableLookup(const char* name, ObjectId* outId, int byImplementation, int includeErased);
    // Appends a record (out id, record, check-name flag, require-id flag) → 0, 6, 16, 95, 124 or the
    // database's failure. Nothing changes on failure (the table's undo record stays).
    int SymbolTableAppend(ObjectId* outId, ApiTableRecord* record, int checkName, int requireId);
    // Appends a record under the table's name rules (see the head of this file) → status.
    int SymbolTableAdd(ApiTableRecord* record, ObjectId* outId);
    // Places a record at a position (position, out id, record, check-name flag): the special positions
    // set the special id and the database's copy; 0..count - 1 replace the id there (the old record is
    // not touched); count appends; anything else 24. With check-name, 95 when another record of the
    // table carries the record's non-empty name. Linetype position 0 also sets the database's continuous
    // linetype.
    int SymbolTableSetAt(int position, ObjectId* outId, ApiTableRecord* record, int checkName = 1);
    // Repairs the list: a null id gets a new record made by makeRecord(argument), added to the database;
    // a resident node without object gets a new record bound to it. → 0 or the first failure.
    int SymbolTableFillHoles(void* argument, SymbolTableMakeRecord makeRecord);
    // Drops records of the database (or records that cannot be brought in) from the end of the list,
    // up to the first record of another database; the block table then fills its remaining positions
    // held by the database with new erased block records. → status.
    int SymbolTableTrim(ApiDatabase* database);
    // Opens every live record for write and runs its after-load resolution → 0 or the first failure.
    int SymbolTableResolveAll();
    // TableLegacyCountOfKind of the table's kind.
    int TableLegacyCount() const;
    // Opens the record of a position (position, out record, mode, open-erased flag) → status.
    int SymbolTableOpenRecordAt(int index, ApiTableRecord** outRecord, int mode, int openErased);

    // The names the object layer's callers use for the operations above.
    int TableRecordAt(int position, ObjectId* outId) const {
        return SymbolTableIdAtPosition(position, outId);
    }
    int SymbolTableRecordIdAt(int index, ObjectId* outId) const {
        return SymbolTableIdAtPosition(index, outId);
    }
    int TableIndexOfRecordId(ObjectId id, int* outIndex) const { return SymbolTablePositionOf(id, outIndex); }
    int TablePositionCount() const { return SymbolTableCount(); }
    int TableFindRecord(const char* name, ObjectId* outId, int byImplementation, int includeErased) {
        return SymbolTableLookup(name, outId, byImplementation, includeErased);
    }
    int TableAddRecord(ObjectId* outId, ApiTableRecord* record, int checkName, int requireId) {
        return SymbolTableAppend(outId, record, checkName, requireId);
    }

    // ---- Filing.
    // Binary read: the record-id list, then for the block and linetype tables the two special ids as
    // hard-owner ids.
    int ReadBinary(FilerBase* filer) override;
    // Binary write: with a memory-copy filer first the references the copy must bring (kind 80), then
    // the record-id list, then the two special ids.
    int WriteBinary(FilerBase* filer) override;
    // SymbolTableWriteTagged: the object header codes, 100 marker, 70 count (specials not counted).
    int WriteGroupCodes(FilerStub* filer) override;
    // SymbolTableReadTagged: the object header codes and the table's section; a table with a name
    // compares the first code 2 with it (report 32, message (676, 1), and the read stops, on a mismatch).
    int ReadGroupCodes(FilerStub* filer) override;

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

// The id of a position in the block table: -3 / -2 the space block records, even without records.
int BlockTableRecordIdAt(const SymbolTableImpl* table, int index, ObjectId* outId);
// Sets an entry of the database's standard-linetype array (index 0 by-layer, 1 by-block, 2 continuous)
// → 0; 24 for an index outside 0..2; 3 when the entry holds another non-null id and the new id is not
// null (the entry stays). A null id clears the entry.
int DatabaseSetStandardLinetype(DatabaseImpl* db, int index, ObjectId id);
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
    // TableRecordSetName: asserts write with undo; 160 for a name longer than 248 characters; the name is
    // copied, mapped through the code page, tested by CheckNewName and stored → status.
    int SetName(const char* name) override;
    // The kind's name rules for a mapped name (see table_record_filing.h). Base: duplicate and syntax.
    virtual int CheckNewName(char* name);
    // Stores a copy of the name as it stands, without undo or checks (readers, fillers) → 0 or 6.
    int StoreName(const char* name);
    // The after-load resolution (SymbolTableResolveAll). Base: nothing.
    virtual int ResolveAfterLoad() { return 0; }
    // TableRecordUneraseCheck: unerasing a record whose table holds a live record of its name gives 23;
    // otherwise the object's erase.
    int Erase(int flag) override;
    // The kind's binary fields after the common part (the base writes nothing more).
    int WriteBinary(FilerBase* filer) override;
    // The tagged writer and reader of the kind (the base files the common part only).
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // TableRecordKind: the record's kind (asserts open).
    virtual int Kind() const = 0;
    // The record's resolved and state queries: from the stored dependency state (value).
    virtual int IsResolved() const { return value == 1 ? 1 : 0; }
    virtual int DependencyState() const { return value; }
    // Asserts write, then stores the legacy index.
    void SetIndex(std::int16_t index);
    // Stores the legacy index without the open protocol (the cache of TableRecordIndex).
    void CacheIndex(std::int16_t index) { index_ = index; }

    // TableRecordReadBinary.
    int ReadBinary(FilerBase* filer) override;

    // Fields (no open check). value is the dependency state (0 none, 1 resolved, 2 unresolved).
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
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    ~BlockRecordImpl() override;
    int Kind() const override;
    // The name, with a special name ("*" and one of kSpecialBlockNameLetters) followed by the index.
    int GetName(char** outName) override;
    int ReadBinary(FilerBase* filer) override;
    // BlockRecordSetName's rules (table_record_filing.h).
    int CheckNewName(char* name) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
    // The public block record's operations (api_object.h): the flag queries (bit 1: flags[0], 2:
    // flags[1], 4: flags[2]), the base point and the text.
    int BlockFlag(int bit) override;
    Point3* BlockGetOrigin(Point3* outPoint) override;
    int BlockSetOrigin(const Point3& point) override;
    int BlockGetText(char** outText) override;
    int BlockSetText(const char* value) override;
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
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    ~LayerRecordImpl() override;
    int Kind() const override;
    int ReadBinary(FilerBase* filer) override;
    int CheckNewName(char* name) override;
    // LayerResolveLinetype.
    int ResolveAfterLoad() override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
    // Asserts write, then stores the linetype id.
    int SetLinetypeId(ObjectId id) override;

    // frozen, off, frozen in new viewports, locked
    std::int32_t flags[4] = {0, 0, 0, 0};
    std::int32_t word = 0;  // the reserved-name flag (not filed)
    ColorValue color;
    ObjectId linetypeId = kNullObjectId;
    std::int32_t lastWord = 0;
    char* linetypeName = nullptr;  // read from group 6, kept until the resolution
};

class TextStyleRecordImpl : public TableRecordImpl {
public:
    explicit TextStyleRecordImpl(ApiObject* publicObject);
    ~TextStyleRecordImpl() override;
    int Kind() const override;
    int ReadBinary(FilerBase* filer) override;
    int CheckNewName(char* name) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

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
    ~FourthRecordImpl() override;
    int Kind() const override;
    int CheckNewName(char* name) override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;

    std::int32_t flags[8] = {};
    double reals[2] = {kRealDefaultA, kRealDefaultA};
    std::uint16_t shorts[2] = {0, 0};
    std::int32_t words[2] = {0, 0};  // the first is the filed 32-bit value
    char* text = nullptr;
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
    int CheckNewName(char* name) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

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
    explicit ViewRecordImpl(ApiObject* publicObject);
    int Kind() const override;
    int CheckNewName(char* name) override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // PaperViewCheck first: a paper-space view that is not plain does not close (169).
    int Close() override;

    std::int32_t paperSpaceView = 0;
};

// PaperViewCheck: a paper-space view open for write and not erased must look straight down at the
// origin (direction (0, 0, 1), target 0, twist 0, the default lens, clips 0) → 0 or 169.
int PaperViewCheck(ViewRecordImpl* view);

class UcsRecordImpl : public TableRecordImpl {
public:
    explicit UcsRecordImpl(ApiObject* publicObject);
    int Kind() const override;
    int CheckNewName(char* name) override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    Point3 origin{0.0, 0.0, 0.0};
    Vector3 xAxis{1.0, 0.0, 0.0};
    Vector3 yAxis{0.0, 1.0, 0.0};
};

class ViewportRecordImpl : public ViewTableRecordImpl {
public:
    explicit ViewportRecordImpl(ApiObject* publicObject);
    int Kind() const override;
    int ReadBinary(FilerBase* filer) override;
    int CheckNewName(char* name) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // points: lower-left (0, 0), upper-right (1, 1), grid spacing (0, 0), snap base (0, 0), snap spacing
    // (1, 1).
    Point2 points[5];
    std::int32_t word = 0;  // the flag filed only in binary
    std::uint16_t zoomPercent = kViewportDefaultZoomPercent;
    std::int32_t flagsA[2] = {1, 1};     // fast zoom, UCS icon
    std::int32_t wordsA[2] = {0, 0};     // UCS icon at origin, grid
    std::int32_t wordsB[3] = {0, 0, 0};  // snap, snap style, isometric pair
    double real = kRealDefaultA;         // snap angle
};

class AppIdRecordImpl : public TableRecordImpl {
public:
    explicit AppIdRecordImpl(ApiObject* publicObject);
    int Kind() const override;
    int ReadBinary(FilerBase* filer) override;
    int CheckNewName(char* name) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;
    // The word (asserts open); its setter (asserts write).
    int AppIdQuery() override;
    int AppIdSetValue(std::uintptr_t value) override;

    std::int32_t word = 0;
};

class DimStyleRecordImpl : public TableRecordImpl {
public:
    explicit DimStyleRecordImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    ~DimStyleRecordImpl() override;
    int Kind() const override;
    // DimStyleResolve: the text style read from a tagged file is set once the tables are complete.
    int ResolveAfterLoad() override;
    int ReadBinary(FilerBase* filer) override;
    int CheckNewName(char* name) override;
    int WriteBinary(FilerBase* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    DimVars dimVars;
    std::int32_t word = 0;                 // the style's flag
    ObjectId textStyleId = kNullObjectId;  // read from group 340, kept until DimStyleResolve
};

// DimStyleResolve: shortens the name of a flagged style, then sets the text style read → 0, 35 or 172
// (message (676, 25) printed).
int DimStyleResolve(DimStyleRecordImpl* style);

class ViewportNumberRecordImpl : public TableRecordImpl {
public:
    explicit ViewportNumberRecordImpl(ApiObject* publicObject);
    int Kind() const override;
    int CheckNewName(char* name) override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;

    std::int32_t flag = 0;
    ObjectId ownerRef = kNullObjectId;  // filed as an owner reference
    ObjectId plainRef = kNullObjectId;
};

}  // namespace drafter

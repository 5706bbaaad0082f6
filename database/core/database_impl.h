// The database object: one drawing's object store behind ApiDatabase.
//
// A DatabaseImpl holds the handle table of all its objects, the class map, the drawing file it was read
// from (the filer through which objects not yet loaded are read), the section locators of that file, its
// header variables (header_vars.h: among them the handle seed, the table ids and the ids the object layer
// needs fast: the two space block records and the three special linetype records), the id of the table
// of the fourth kind (never filed), its reactors, the notifications-suppressed switch and the undo
// recorder.
//
// It is made empty (no handle table) and then either given the contents of a new drawing or read from a
// drawing file. Reading is lazy: the object map becomes one handle node per object in state 1 and no
// object is read before its first open. Destroying the database deletes every resident object once.
//
// Services of higher layers that the database calls are reached through hooks with safe defaults: the
// file header, the header variables, the extra sections, the paging start-up, the release of paged
// copies, the forgetting of the current database, the new drawing's contents and the progress display.
//
// While any database lives, the database answers the hooks that lower code left for it (the object
// reader's class lookup, the object header's space block records, undo enabling, reactor suppression,
// the database notices, class-map registration on attach, loading from the drawing file). Each answers
// for objects of a DatabaseImpl and passes any other database to the hook it replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "database/core/api_object.h"
#include "database/core/class_map.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_table.h"
#include "database/tables/header_vars.h"
#include "foundation/handle_values.h"
#include "foundation/object_base.h"
#include "foundation/object_id.h"

namespace drafter {

class AuxSectionRecord;
class FilerBase;
struct BitStream;
class CallbackPart;

// ---- The drawing file's section locators -------------------------------------------------------------

// The fixed sections.
constexpr int kFileSectionHeaderVars = 0;
constexpr int kFileSectionClassRecords = 1;
constexpr int kFileSectionObjectMap = 2;
constexpr int kFileSectionFixedCount = 3;
// The value the table's second field gets at construction.
constexpr std::int32_t kFileSectionTableInitialValue = 19;

struct FileSectionEntry {
    std::int32_t number;
    std::uint32_t offset;
    std::uint32_t size;
};

class FileSectionTable : public ObjectBase {
public:
    // Value 19, the other fields cleared, the three fixed sections numbered 0, 1, 2 at offset 0 and size 0.
    FileSectionTable();
    // Frees the extra section records and their streams.
    ~FileSectionTable() override;
    FileSectionTable(const FileSectionTable&) = delete;
    FileSectionTable& operator=(const FileSectionTable&) = delete;

    // 43 + 9 x (3 + number of extra sections) bytes.
    std::size_t HeaderSize() const;
    // Makes room for n extra sections (records zeroed, no streams): 0, or 6 with the table unchanged.
    int SetExtraCount(std::int32_t n);

    std::int32_t value = kFileSectionTableInitialValue;  // the version code of the header
    std::uint8_t formatVersion = 0;                      // the format version number byte
    std::uint8_t byteField = 0;                          // kept as read, 0 in a new header
    std::uint16_t wordField = 0;                         // kept as read, 0 in a new header
    std::uint32_t callbackOffset = 0;                    // file offset of the callback part
    FileSectionEntry fixed[kFileSectionFixedCount];
    std::int32_t extraCount = 0;
    FileSectionEntry* extras = nullptr;  // MemAlloc'd, extraCount records
    BitStream** extraStreams = nullptr;  // MemAlloc'd, extraCount slots (owned streams or null)
    // Filled by the file header read: the drawing's code page and the auxiliary section's offset.
    std::int32_t codePage = 0;
    std::uint32_t auxSectionOffset = 0;
};
// The drawing file's header as the database keeps it.
using FileHeader = FileSectionTable;

// ---- Reactors of a database --------------------------------------------------------------------------

// A reactor told of the database's notices. Attached to the database's reactor list (not owned).
class DatabaseReactor : public ObjectReactor {
public:
    ClassDescriptor* ClassDesc() const override;
    virtual void ObjectAppended(ApiDatabase* database, ApiObject* object);
    virtual void ObjectModified(ApiDatabase* database, ApiObject* object);
    virtual void ObjectErased(ApiDatabase* database, ApiObject* object, int erased);
};

// The entry a database adds to the registry's database service while it lives.
class DatabaseServiceEntry : public ObjectBase {
public:
    explicit DatabaseServiceEntry(ApiDatabase* database) : database(database) {}
    ApiDatabase* database;
};

// ---- DatabaseImpl ------------------------------------------------------------------------------------

// Which space block record (the object header's first and second).
constexpr int kSpaceBlockRecordFirst = 0;
constexpr int kSpaceBlockRecordSecond = 1;
// Number of special linetype records (an entity stores the index 0..2 instead of the id).
constexpr int kSpecialLinetypeCount = 3;
// The index of the continuous linetype among them (0 by layer, 1 by block).
constexpr int kSpecialLinetypeContinuous = 2;
// Record kinds of the symbol tables whose ids the database keeps (1 block ... 11 viewport number).
constexpr int kDatabaseTableKindCount = 11;
// The fixed text of the initial handle seed (the first handle a new database hands out).
inline constexpr const char* kInitialHandleSeedText = "1";
// The longest drawing name the progress text takes.
constexpr std::size_t kProgressNameMax = 200;

class DatabaseImpl : public DatabaseImplInterface {
public:
    // DatabaseImplInit.
    explicit DatabaseImpl(ApiDatabase* database);
    // DatabaseImplDestroy.
    ~DatabaseImpl() override;
    DatabaseImpl(const DatabaseImpl&) = delete;
    DatabaseImpl& operator=(const DatabaseImpl&) = delete;

    // The implementation answers its public class's descriptor.
    ClassDescriptor* ClassDesc() const override;
    DatabaseImpl* AsDatabaseImpl() override { return this; }

    // The operations ApiDatabase forwards.
    // Makes the handle table and, with flag 1, runs the new drawing's contents hook.
    void InitialContents(int flag) override;
    void SetUndoRecorder(ObjectBase* recorder) override { undoRecorder_ = recorder; }
    int Read(FilerBase* filer) override;
    // The block table by its id (kind 1); 15 when the database has none.
    int OpenBlockTable(ApiBlockTable** outTable, int mode) override;
    int IdFromHandle(ObjectId* outId, int create, Handle64 handle, int spare) override;
    FilerBase* DrawingFiler() override { return drawingFiler_; }
    // Adds the object under the next handle.
    int AddObject(ObjectId* outId, ApiObject* object) override;
    // The table of a record kind by its id (DatabaseOpenTableFromHeader).
    int OpenTable(int kind, ApiSymbolTable** outTable, int mode) override;
    // The named-object dictionary (header position 117) and the dictionary of position 115, checked
    // as dictionaries; 15 when the header holds no id.
    int OpenRootDictionary(ApiDictionary** outDictionary, int mode) override;
    int OpenAuxDictionary(ApiDictionary** outDictionary, int mode) override;
    // The object pass over the handle table (DatabaseAuditPass).
    int Audit(ApiAuditInfo* info) override;
    // The current values new entities take: colour, layer, text style and linetype from the header
    // variables (the current entity colour, by layer in a new drawing, and the current records of
    // positions 97 to 99); the linetype scale from a field (1.0 when made).
    ColorValue* CurrentColor(ColorValue* outColor) override;
    ObjectId* CurrentLayer(ObjectId* outId) override;
    ObjectId* CurrentTextStyle(ObjectId* outId) override;
    ObjectId* CurrentLinetype(ObjectId* outId) override;
    double CurrentLinetypeScale() override;
    HeaderVars* HeaderVariablesOf() override { return &headerVars_; }
    // Setters of the current values (151 for a colour index outside 0..256). The ids go into the header
    // variables' members as given (the header setters' record checks are theirs to make).
    int SetCurrentColor(int index);
    void SetCurrentLayer(ObjectId id) { headerVars_.currentIds[kCurrentLayerSlot] = id; }
    void SetCurrentTextStyle(ObjectId id) { headerVars_.currentIds[kCurrentTextStyleSlot] = id; }
    void SetCurrentLinetype(ObjectId id) { headerVars_.currentIds[kCurrentLinetypeSlot] = id; }
    void SetCurrentLinetypeScale(double scale) { currentLinetypeScale_ = scale; }

    // Fields.
    ApiDatabase* PublicDatabase() const { return publicDatabase_; }
    HandleTable* Handles() const { return handleTable_; }
    ClassMap* Classes() const { return classMap_; }
    FileSectionTable* Sections() const { return sections_; }
    // The drawing's callback part (description and preview pictures); null when memory ran out.
    CallbackPart* GetCallbackPart() const { return callbackPart_; }
    AuxSectionRecord* AuxSection() const { return auxSection_; }
    ObjectReactorList* Reactors() const { return reactors_; }
    ObjectBase* ServiceObject() const { return serviceObject_; }
    ObjectBase* UndoRecorder() const { return undoRecorder_; }

    // The header variables (made with a new drawing's defaults).
    HeaderVars* HeaderVariables() { return &headerVars_; }
    const HeaderVars* HeaderVariables() const { return &headerVars_; }

    Handle64 HandleSeed() const { return headerVars_.handleSeed; }
    void SetHandleSeed(Handle64 seed) { headerVars_.handleSeed = seed; }

    // The ids of the two space block records (kSpaceBlockRecordFirst / Second) and of the three special
    // linetype records (index 0..2); the null id for an index out of range.
    ObjectId SpaceBlockRecordId(int which) const;
    void SetSpaceBlockRecordId(int which, ObjectId id);
    ObjectId SpecialLinetypeId(int index) const;
    void SetSpecialLinetypeId(int index, ObjectId id);
    // The index 0..2 of a special linetype id, or -1 (also for the null id).
    int SpecialLinetypeIndex(ObjectId id) const;

    // The ids of the symbol tables by record kind 1..11 (null id for another kind or none yet).
    ObjectId TableId(int kind) const;
    void SetTableId(int kind, ObjectId id);

    // The word with a getter and a clearing operation.
    std::uintptr_t SpareWord() const { return spareWord_; }
    void SetSpareWord(std::uintptr_t word) { spareWord_ = word; }
    void ClearSpareWord() { spareWord_ = 0; }

    // Set on a database made for an interchange-file import (1); nothing reads it yet.
    int ImportFlag() const { return importFlag_; }
    void SetImportFlag(int flag) { importFlag_ = flag; }

    int NotificationsSuppressed() const { return notificationsSuppressed_; }
    void SetNotificationsSuppressed(int suppressed) { notificationsSuppressed_ = suppressed; }

    // Reactors (not owned): 0, 6 without memory; removal answers 81 when the reactor is absent.
    int AddReactor(DatabaseReactor* reactor);
    int RemoveReactor(DatabaseReactor* reactor);

    // Internal: make the handle table when there is none (6 when memory runs out, also when it ran out
    // while the class map's built-in classes were entered).
    int EnsureHandleTable();
    // Internal: keep / drop the drawing filer (dropping deletes it and closes its stream).
    void SetDrawingFiler(FilerBase* filer) { drawingFiler_ = filer; }
    void DropDrawingFiler();
    void SetAuxSection(AuxSectionRecord* record);

    // Objects of the drawing file whose records could not be read (each node counted once), and whether
    // their count was said (DatabaseUnreadObjectsReport).
    void NoteUnreadObject(const HandleNode* node) { unreadNodes_.insert(node); }
    long UnreadObjectCount() const { return static_cast<long>(unreadNodes_.size()); }
    bool UnreadObjectsReported() const { return unreadReported_; }
    void SetUnreadObjectsReported(bool reported) { unreadReported_ = reported; }
    void ForgetUnreadObjects() {
        unreadNodes_.clear();
        unreadReported_ = false;
    }

private:
    ApiDatabase* publicDatabase_ = nullptr;
    ObjectReactorList* reactors_ = nullptr;  // owned list of reactors (not owning them)
    FilerBase* drawingFiler_ = nullptr;
    HeaderVars headerVars_{this};
    ObjectId fourthTableId_ = kNullObjectId;
    FileSectionTable* sections_ = nullptr;
    CallbackPart* callbackPart_ = nullptr;
    AuxSectionRecord* auxSection_ = nullptr;
    HandleTable* handleTable_ = nullptr;
    ClassMap* classMap_ = nullptr;
    int classMapStatus_ = 0;  // 6 when the built-in classes could not all be entered
    DatabaseServiceEntry* serviceEntry_ = nullptr;
    ObjectBase* serviceObject_ = nullptr;
    std::uintptr_t spareWord_ = 0;
    int notificationsSuppressed_ = 0;
    int importFlag_ = 0;
    ObjectBase* undoRecorder_ = nullptr;
    std::unordered_set<const HandleNode*> unreadNodes_;
    bool unreadReported_ = false;
    // The current linetype scale (no header variable holds it; 1 when made).
    double currentLinetypeScale_ = 1.0;
    // Slots of the current layer, text style and linetype among the header's current ids.
    static constexpr int kCurrentLayerSlot = 0;
    static constexpr int kCurrentTextStyleSlot = 1;
    static constexpr int kCurrentLinetypeSlot = 2;
};

// The DatabaseImpl behind a public database, or null (no database, or another implementation).
DatabaseImpl* DatabaseImplOf(const ApiDatabase* database);

// ---- Operations --------------------------------------------------------------------------------------

// Reads a drawing's frame through the filer: file header, code page, handle table and object map,
// progress, header variables, class records, the fourth table; keeps the filer → status. On a failure
// the filer is not kept (the caller still owns it).
int DatabaseReadFromFiler(DatabaseImpl* db, FilerBase* filer);
// Says once for the database, on the console, how many objects of its drawing file could not be read and
// were left out (message kUnreadObjectsGroup, kUnreadObjectsItem with the count); nothing while every
// object read. The walks over all the drawing's objects (the recovering open's post-load pass, the save,
// the audit, the detach from the file) call it when they end, so that the first of them says it.
constexpr int kUnreadObjectsGroup = 681;
constexpr int kUnreadObjectsItem = 16;
inline constexpr const char* kUnreadObjectsText = "%ld objects could not be read and were left out.\n";
void DatabaseUnreadObjectsReport(DatabaseImpl* db);
// Makes every object exist in memory only, re-reads the auxiliary and extra sections and drops the
// drawing filer → 0. When memory runs out for an object that is still in the file (or for the walk), the
// filer is kept and 6 is answered (the objects read so far stay in memory).
int DatabaseDetachFromFile(DatabaseImpl* db);
// The node of a handle: with create, found or made; else looked up (13 when absent). 15 without a
// handle table.
int DatabaseIdFromHandle(DatabaseImpl* db, HandleNode** outNode, int create, Handle64 handle);
// Adds an object under a handle: 26 when it already has an id, 14 when the handle's node already carries
// an object; else out = the node and the object is attached to it.
int DatabaseAddObjectWithHandle(DatabaseImpl* db, HandleNode** outNode, ApiObject* object, Handle64 handle);
// 1 when an object of the database has the handle (resident or still in a file), else 0.
int DatabaseHandleTaken(DatabaseImpl* db, Handle64 handle);
// The handle seed, which then advances by 1.
void DatabaseNextHandle(DatabaseImpl* db, Handle64* outHandle);
ClassMapEntry* DatabaseClassEntry(DatabaseImpl* db, int classNumber);
// Tells every DatabaseReactor of the database's list the notice (kDbNoticeAppended / Erased /
// Modified) about the object; nothing while notifications are suppressed.
void DatabaseNotifyReactors(DatabaseImpl* db, int notice, ApiObject* object, int erased);
// Makes a new table of the fourth kind, adds it to the database, closes it and stores its id → status
// (6 when memory runs out); the default of FourthTableCreateHook.
int DatabaseFourthTableCreate(DatabaseImpl* db);
// Opens the symbol table of a record kind (1..11) by its id, checked as a table → status (15 without).
int DatabaseOpenTableFromHeader(DatabaseImpl* db, ApiSymbolTable** outTable, int kind, int mode);
// The progress text of a drawing read into buffer: message (679, 9) formatted with the name, or the
// fixed text when the name is null or longer than 200 characters. Answers buffer.
char* DatabaseProgressText(char* buffer, std::size_t size, const char* drawingName);
// Releases a forwarding node: it is no longer followed.
void HandleNodeReleaseForward(HandleNode* node);

// Getters the entity layer uses through the public database (null ids without a DatabaseImpl).
ObjectId DatabaseSpecialLinetypeId(const ApiDatabase* database, int index);
ObjectId DatabaseSpaceBlockRecordId(const ApiDatabase* database, int which);

// Installs the database's answers into the hooks of the lower layers (see the head of this file); the
// first database made installs them and the last one destroyed removes them. Installing again changes
// nothing; removing gives each slot that still holds the database's answer the hook it replaced.
void DatabaseImplHooksInstall();
void DatabaseImplHooksRemove();

// ---- Hooks of higher layers --------------------------------------------------------------------------

// Reads and checks the drawing's file header into the section table (65, 66, the filer's failure).
// Without a hook: 150 (no reader of drawing files).
using FileHeaderReadHook = int (*)(FileSectionTable* table, FilerBase* filer);
FileHeaderReadHook FileHeaderReadHookSet(FileHeaderReadHook hook);
int FileHeaderRead(FileSectionTable* table, FilerBase* filer);

// The paging start-up run by every database construction. Without a hook: the object pool and the
// item pool are made (when absent).
using PagingStartupHook = void (*)();
PagingStartupHook PagingStartupHookSet(PagingStartupHook hook);
void PagingStartup();

// Run when the current drawing's database is destroyed (legacy table state). Without a hook: 0.
using ForgetCurrentDatabaseHook = int (*)();
ForgetCurrentDatabaseHook ForgetCurrentDatabaseHookSet(ForgetCurrentDatabaseHook hook);
int ForgetCurrentDatabase();

// Reads extra section i into the table's record and stream. Without a hook: nothing.
using ExtraSectionReadHook = void (*)(FileSectionTable* table, int index, FilerBase* filer);
ExtraSectionReadHook ExtraSectionReadHookSet(ExtraSectionReadHook hook);
void ExtraSectionRead(FileSectionTable* table, int index, FilerBase* filer);

// Reads the header-variable section at the filer's position into the database → status. Without a
// hook (and after installing null): the database's own header variables read it (HeaderVarsRead).
using HeaderVarsReadHook = int (*)(DatabaseImpl* db, FilerBase* filer, std::uint32_t size);
HeaderVarsReadHook HeaderVarsReadHookSet(HeaderVarsReadHook hook);

// Reads the class-record section at the filer's position (size: the file header's entry) into the class
// map → status. Without a hook (and after installing null): ClassRecordsReadBinary of size bytes.
using ClassRecordsReadHook = int (*)(DatabaseImpl* db, FilerBase* filer, std::uint32_t size);
ClassRecordsReadHook ClassRecordsReadHookSet(ClassRecordsReadHook hook);

// Makes the empty table of the fourth kind, adds it and stores its id → status. Without a hook (and after
// installing null): a new public table of the fourth kind is made, added to the database and closed, and
// its id stored (6 when memory runs out).
using FourthTableCreateHook = int (*)(DatabaseImpl* db);
FourthTableCreateHook FourthTableCreateHookSet(FourthTableCreateHook hook);

// Gives a new drawing its default contents. Without a hook: nothing.
using InitialContentsHook = void (*)(DatabaseImpl* db);
InitialContentsHook InitialContentsHookSet(InitialContentsHook hook);

// Starts the progress display of a read with the text and the number of objects, when a progress
// record is active. Without a hook: nothing.
using ReadProgressHook = void (*)(const char* text, std::size_t total);
ReadProgressHook ReadProgressHookSet(ReadProgressHook hook);

// Releases the paged copy of a node that is not resident. Without a hook: nothing.
using PagedCopyReleaseHook = void (*)(HandleNode* node);
PagedCopyReleaseHook PagedCopyReleaseHookSet(PagedCopyReleaseHook hook);

}  // namespace drafter

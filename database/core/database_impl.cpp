// The database object.
#include "database/core/database_impl.h"

#include <cstring>
#include <new>
#include <utility>

#include "database/filing/bit_stream.h"
#include "database/filing/callback_part.h"
#include "database/filing/filer.h"
#include "database/tables/mline_style_impl.h"
#include "database/filing/object_map.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/filing/stream_filer.h"
#include "database/tables/symbol_table.h"
#include "foundation/dictionary.h"
#include "foundation/format.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/registry_names.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

// ---- Hooks of higher layers ----------------------------------------------------------------------

FileHeaderReadHook g_fileHeaderRead = nullptr;
PagingStartupHook g_pagingStartup = nullptr;
ForgetCurrentDatabaseHook g_forgetCurrentDatabase = nullptr;
ExtraSectionReadHook g_extraSectionRead = nullptr;
HeaderVarsReadHook g_headerVarsRead = nullptr;
ClassRecordsReadHook g_classRecordsRead = nullptr;
FourthTableCreateHook g_fourthTableCreate = nullptr;
InitialContentsHook g_initialContents = nullptr;
ReadProgressHook g_readProgress = nullptr;
PagedCopyReleaseHook g_pagedCopyRelease = nullptr;

// Message texts of the progress display, used as they stand when the message file has none.
constexpr int kDatabaseMessageGroup = 679;
constexpr int kProgressFormatItem = 9;
constexpr int kProgressNoNameItem = 10;
constexpr const char* kProgressFormatText = "Reading %s";
constexpr const char* kProgressNoNameText = "the drawing";

const char* MessageOr(int group, int item, const char* fallback) {
    if (MsgTableLoaded()) {
        const char* text = MsgTableLookup(group, item, nullptr);
        if (text && !MsgTableIsFixedText(text)) return text;
    }
    return fallback;
}

// The database of an implementation's node, when it is a DatabaseImpl.
DatabaseImpl* DatabaseOfImpl(const DbObjectImpl* impl) {
    return impl && impl->Node() ? DatabaseImplOf(HandleNodeDatabase(impl->Node())) : nullptr;
}

// Whether a node carries an object: a resident one, or one that can be loaded (from the drawing file or
// a page file).
bool NodeCarriesObject(const HandleNode* node) {
    const HandleNode* n = HandleNodeResolve(node);
    if (n->flags & kHandleNodeResident) return n->word0 != 0;
    return (n->flags & kHandleNodeStateMask) != kHandleNodeStateResidentOnly;
}

// ---- The database's answers to the hooks of lower layers ----------------------------------------

ObjectReaderHooks g_nextReaderHooks;
FilerSpaceBlockRecordsHook g_nextSpaceBlockRecords = nullptr;
DbObjectUndoEnabledHook g_nextUndoEnabled = nullptr;
DbReactorsSuppressedHook g_nextReactorsSuppressed = nullptr;
DbObjectDatabaseNoticeHook g_nextDatabaseNotice = nullptr;
ClassMapEnsureHook g_nextClassMapEnsure = nullptr;
ObjectLoadFromFileHook g_nextLoadFromFile = nullptr;
// Databases alive: the hooks are installed with the first and removed with the last.
int g_liveDatabases = 0;

int AnswerClassLookup(ApiDatabase* database, int classNumber, ClassDescriptor** outDescriptor,
                      int* outIsEntity) {
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db) {
        if (g_nextReaderHooks.classLookup) {
            return g_nextReaderHooks.classLookup(database, classNumber, outDescriptor, outIsEntity);
        }
        *outIsEntity = 0;
        return 0;
    }
    if (ClassDescriptor* descriptor = ClassMapDescriptorOf(db->Classes(), classNumber)) {
        *outDescriptor = descriptor;
        return 1;
    }
    const ClassMapEntry* entry = ClassMapFindEntry(db->Classes(), classNumber);
    *outIsEntity = entry ? entry->isEntity : 0;
    return 0;
}

void AnswerSpaceBlockRecords(ApiDatabase* database, ObjectId* first, ObjectId* second) {
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db) {
        if (g_nextSpaceBlockRecords) {
            g_nextSpaceBlockRecords(database, first, second);
        } else {
            *first = kNullObjectId;
            *second = kNullObjectId;
        }
        return;
    }
    *first = db->SpaceBlockRecordId(kSpaceBlockRecordFirst);
    *second = db->SpaceBlockRecordId(kSpaceBlockRecordSecond);
}

int AnswerUndoEnabled(const DbObjectImpl* impl) {
    if (DatabaseImpl* db = DatabaseOfImpl(impl)) return db->UndoRecorder() != nullptr;
    return g_nextUndoEnabled ? g_nextUndoEnabled(impl) : 0;
}

int AnswerReactorsSuppressed(const DbObjectImpl* impl) {
    if (DatabaseImpl* db = DatabaseOfImpl(impl)) return db->NotificationsSuppressed() != 0;
    return g_nextReactorsSuppressed ? g_nextReactorsSuppressed(impl) : 0;
}

void AnswerDatabaseNotice(DbObjectImpl* impl, int notice, int erased) {
    if (DatabaseImpl* db = DatabaseOfImpl(impl)) {
        DatabaseNotifyReactors(db, notice, impl->PublicObject(), erased);
        return;
    }
    if (g_nextDatabaseNotice) g_nextDatabaseNotice(impl, notice, erased);
}

void AnswerClassMapEnsure(ApiDatabase* database, ApiObject* object) {
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db) {
        if (g_nextClassMapEnsure) g_nextClassMapEnsure(database, object);
        return;
    }
    ClassDescriptor* descriptor = object ? object->ClassDesc() : nullptr;
    if (descriptor && ClassMapNumberOf(db->Classes(), descriptor) == 0)
        ClassMapAddNext(db->Classes(), descriptor);
}

// Reads the object of a state-1 node from the database's drawing file.
int AnswerLoadFromFile(HandleNode* node, std::uintptr_t filePosition, ApiObject** out) {
    *out = nullptr;
    HandleNode* resolved = HandleNodeResolve(node);
    ApiDatabase* database = HandleNodeDatabase(resolved);
    DatabaseImpl* db = DatabaseImplOf(database);
    if (!db) return g_nextLoadFromFile ? g_nextLoadFromFile(node, filePosition, out) : kStatusNoHandle;
    FilerBase* filer = db->DrawingFiler();
    if (!filer) return kStatusNoHandle;
    int status = filer->Seek(static_cast<std::int64_t>(filePosition), kSeekFromStart);
    Handle64 handle{};
    ApiObject* object = nullptr;
    if (status == kStatusOk) status = ObjectReaderReadObject(&object, resolved, &handle, database, filer);
    if (status != kStatusOk) {
        // A record that does not read (not memory running out) leaves its object out of the drawing.
        if (status != kStatusOutOfMemory) db->NoteUnreadObject(resolved);
        return status;
    }
    if (Handle64NotEqual(handle, HandleNodeHandle(resolved))) {
        db->NoteUnreadObject(resolved);
        // The record belongs to another object: the node goes back to its file position.
        if (DbObjectImpl* impl = ObjectImpl(object)) impl->Detach();
        resolved->word0 = filePosition;
        resolved->flags = static_cast<std::uint16_t>(resolved->flags & ~kHandleNodeResident);
        delete object;
        return kStatusHandleNotFound;
    }
    resolved->flags =
        static_cast<std::uint16_t>((resolved->flags & ~kHandleNodeStateMask) | kHandleNodeStateInFile);
    *out = object;
    return kStatusOk;
}

}  // namespace

// ---- Hook setters and callers ----------------------------------------------------------------------

FileHeaderReadHook FileHeaderReadHookSet(FileHeaderReadHook hook) {
    return std::exchange(g_fileHeaderRead, hook);
}
int FileHeaderRead(FileSectionTable* table, FilerBase* filer) {
    return g_fileHeaderRead ? g_fileHeaderRead(table, filer) : kStatusFailed;
}

PagingStartupHook PagingStartupHookSet(PagingStartupHook hook) {
    return std::exchange(g_pagingStartup, hook);
}
void PagingStartup() {
    if (g_pagingStartup) {
        g_pagingStartup();
        return;
    }
    ObjectPoolCreate();
    ItemPoolCreate();
}

ForgetCurrentDatabaseHook ForgetCurrentDatabaseHookSet(ForgetCurrentDatabaseHook hook) {
    return std::exchange(g_forgetCurrentDatabase, hook);
}
int ForgetCurrentDatabase() {
    return g_forgetCurrentDatabase ? g_forgetCurrentDatabase() : kStatusOk;
}

ExtraSectionReadHook ExtraSectionReadHookSet(ExtraSectionReadHook hook) {
    return std::exchange(g_extraSectionRead, hook);
}
void ExtraSectionRead(FileSectionTable* table, int index, FilerBase* filer) {
    if (g_extraSectionRead) g_extraSectionRead(table, index, filer);
}

HeaderVarsReadHook HeaderVarsReadHookSet(HeaderVarsReadHook hook) {
    return std::exchange(g_headerVarsRead, hook);
}

ClassRecordsReadHook ClassRecordsReadHookSet(ClassRecordsReadHook hook) {
    return std::exchange(g_classRecordsRead, hook);
}
FourthTableCreateHook FourthTableCreateHookSet(FourthTableCreateHook hook) {
    return std::exchange(g_fourthTableCreate, hook);
}
InitialContentsHook InitialContentsHookSet(InitialContentsHook hook) {
    return std::exchange(g_initialContents, hook);
}
ReadProgressHook ReadProgressHookSet(ReadProgressHook hook) {
    return std::exchange(g_readProgress, hook);
}
PagedCopyReleaseHook PagedCopyReleaseHookSet(PagedCopyReleaseHook hook) {
    return std::exchange(g_pagedCopyRelease, hook);
}

void DatabaseImplHooksInstall() {
    // Each slot keeps the hook it replaces (unless that is already the database's answer), so that
    // objects of other databases are answered as before.
    ObjectReaderHooks hooks = ObjectReaderSetHooks(ObjectReaderHooks{});
    if (hooks.classLookup != &AnswerClassLookup) g_nextReaderHooks = hooks;
    hooks.classLookup = &AnswerClassLookup;
    ObjectReaderSetHooks(hooks);

    if (auto previous = FilerSetSpaceBlockRecordsHook(&AnswerSpaceBlockRecords);
        previous != &AnswerSpaceBlockRecords) {
        g_nextSpaceBlockRecords = previous;
    }
    if (auto previous = DbObjectSetUndoEnabledHook(&AnswerUndoEnabled); previous != &AnswerUndoEnabled) {
        g_nextUndoEnabled = previous;
    }
    if (auto previous = DbObjectSetReactorsSuppressedHook(&AnswerReactorsSuppressed);
        previous != &AnswerReactorsSuppressed) {
        g_nextReactorsSuppressed = previous;
    }
    if (auto previous = DbObjectSetDatabaseNoticeHook(&AnswerDatabaseNotice);
        previous != &AnswerDatabaseNotice) {
        g_nextDatabaseNotice = previous;
    }
    if (auto previous = ClassMapEnsureHookSet(&AnswerClassMapEnsure); previous != &AnswerClassMapEnsure) {
        g_nextClassMapEnsure = previous;
    }
    if (auto previous = ObjectLoadFromFileHookSet(&AnswerLoadFromFile); previous != &AnswerLoadFromFile) {
        g_nextLoadFromFile = previous;
    }
}

void DatabaseImplHooksRemove() {
    // A slot that holds the database's answer gets back the hook it replaced; a slot someone else has
    // taken over since is left alone.
    ObjectReaderHooks hooks = ObjectReaderSetHooks(ObjectReaderHooks{});
    if (hooks.classLookup == &AnswerClassLookup) hooks.classLookup = g_nextReaderHooks.classLookup;
    ObjectReaderSetHooks(hooks);

    if (auto current = FilerSetSpaceBlockRecordsHook(g_nextSpaceBlockRecords);
        current != &AnswerSpaceBlockRecords) {
        FilerSetSpaceBlockRecordsHook(current);
    }
    if (auto current = DbObjectSetUndoEnabledHook(g_nextUndoEnabled); current != &AnswerUndoEnabled) {
        DbObjectSetUndoEnabledHook(current);
    }
    if (auto current = DbObjectSetReactorsSuppressedHook(g_nextReactorsSuppressed);
        current != &AnswerReactorsSuppressed) {
        DbObjectSetReactorsSuppressedHook(current);
    }
    if (auto current = DbObjectSetDatabaseNoticeHook(g_nextDatabaseNotice);
        current != &AnswerDatabaseNotice) {
        DbObjectSetDatabaseNoticeHook(current);
    }
    if (auto current = ClassMapEnsureHookSet(g_nextClassMapEnsure); current != &AnswerClassMapEnsure) {
        ClassMapEnsureHookSet(current);
    }
    if (auto current = ObjectLoadFromFileHookSet(g_nextLoadFromFile); current != &AnswerLoadFromFile) {
        ObjectLoadFromFileHookSet(current);
    }
    g_nextReaderHooks = ObjectReaderHooks{};
    g_nextSpaceBlockRecords = nullptr;
    g_nextUndoEnabled = nullptr;
    g_nextReactorsSuppressed = nullptr;
    g_nextDatabaseNotice = nullptr;
    g_nextClassMapEnsure = nullptr;
    g_nextLoadFromFile = nullptr;
}

// ---- FileSectionTable ------------------------------------------------------------------------------

FileSectionTable::FileSectionTable() {
    for (int i = 0; i < kFileSectionFixedCount; ++i) fixed[i] = FileSectionEntry{i, 0, 0};
}

FileSectionTable::~FileSectionTable() {
    SetExtraCount(0);
}

std::size_t FileSectionTable::HeaderSize() const {
    return 43 + 9 * static_cast<std::size_t>(kFileSectionFixedCount + extraCount);
}

int FileSectionTable::SetExtraCount(std::int32_t n) {
    if (n < 0) return kStatusValueOutOfRange;
    FileSectionEntry* newExtras = nullptr;
    BitStream** newStreams = nullptr;
    if (n > 0) {
        newExtras = static_cast<FileSectionEntry*>(
            MemAllocZeroedArray(static_cast<std::size_t>(n), sizeof(FileSectionEntry)));
        newStreams =
            static_cast<BitStream**>(MemAllocZeroedArray(static_cast<std::size_t>(n), sizeof(BitStream*)));
        if (!newExtras || !newStreams) {
            MemFree(newExtras);
            MemFree(newStreams);
            return kStatusOutOfMemory;
        }
    }
    for (std::int32_t i = 0; i < extraCount; ++i) {
        if (extraStreams && extraStreams[i]) {
            // Streams are made in MemAllocObject storage by the extra-section read.
            extraStreams[i]->~BitStream();
            MemFreeObject(extraStreams[i]);
        }
    }
    MemFree(extras);
    MemFree(extraStreams);
    extras = newExtras;
    extraStreams = newStreams;
    extraCount = n;
    return kStatusOk;
}

// ---- DatabaseReactor -------------------------------------------------------------------------------

ClassDescriptor* DatabaseReactor::ClassDesc() const {
    return DatabaseReactorClassDesc();
}
void DatabaseReactor::ObjectAppended(ApiDatabase*, ApiObject*) {}
void DatabaseReactor::ObjectModified(ApiDatabase*, ApiObject*) {}
void DatabaseReactor::ObjectErased(ApiDatabase*, ApiObject*, int) {}

// ---- DatabaseImpl ----------------------------------------------------------------------------------

DatabaseImpl::DatabaseImpl(ApiDatabase* database) : publicDatabase_(database) {
    // 1-2. Public database, no filer; the header variables (with the handle seed from its fixed text)
    // are made with the database.
    // 3. No handle table yet; the class map with the built-in classes; the section records (each null
    // when memory runs out).
    classMap_ = ClassMapInit();
    classMapStatus_ = ClassMapAddBuiltIns(classMap_);
    auxSection_ = new AuxSectionRecord();
    sections_ = new FileSectionTable();
    callbackPart_ = new CallbackPart();
    // 4. This database's entry in the registry's database service, and its service object.
    if (Dictionary* registry = ServiceRegistryGet()) {
        auto* service = KindCast<ListCollection>(registry->FindText(kDatabaseServiceName));
        if (service) {
            serviceEntry_ = new DatabaseServiceEntry(database);
            if (serviceEntry_ && !service->Add(serviceEntry_)) {
                delete serviceEntry_;
                serviceEntry_ = nullptr;
            }
        }
    }
    if (ServiceEntry* entry = ServiceEntryFind(kDatabaseDirectoryName, kDatabaseObjectEntryName)) {
        serviceObject_ = entry->SharedObject();
    }
    // 5. Notifications on, paging started, no undo recorder.
    notificationsSuppressed_ = 0;
    PagingStartup();
    undoRecorder_ = nullptr;
    // The database answers the hooks of the lower layers while any database lives.
    if (g_liveDatabases++ == 0) DatabaseImplHooksInstall();
}

DatabaseImpl::~DatabaseImpl() {
    // 1. The current drawing's database: the legacy table state goes.
    if (publicDatabase_ && CurrentDatabaseWrapper() == publicDatabase_) ForgetCurrentDatabase();
    // The multiline style the multiline code keeps open is closed before the objects go.
    MlineStyleCacheRelease();

    // 2. Every object of the handle table.
    if (handleTable_) {
        // The iterator lives on the stack: a destructor that cannot get memory must still reach every
        // object.
        IdSetIterator walk{};
        walk.table = handleTable_;
        IdSetIterator* iterator = &walk;
        {
            // (a) Forwarding nodes are released first, so that every object is reached once, through
            // its own node.
            for (IdSetIterRewind(iterator); !IdSetIterDone(iterator); IdSetIterNext(iterator)) {
                HandleNode* node = IdSetIterCurrent(iterator);
                if (node->flags & kHandleNodeForwarded) HandleNodeReleaseForward(node);
            }
            // (b) Paged copies are released; resident objects are detached and deleted.
            for (IdSetIterRewind(iterator); !IdSetIterDone(iterator); IdSetIterNext(iterator)) {
                HandleNode* node = IdSetIterCurrent(iterator);
                if ((node->flags & kHandleNodeResident) == 0) {
                    if ((node->flags & kHandleNodeStatePagedOut) && g_pagedCopyRelease)
                        g_pagedCopyRelease(node);
                    continue;
                }
                auto* object = reinterpret_cast<ApiObject*>(node->word0);
                if (!object) continue;
                // Only the node is let go: the object is deleted next, so an entity need not first
                // rewrite its neighbours as the ids a detached entity keeps.
                if (DbObjectImpl* impl = ObjectImpl(object)) impl->DbObjectImpl::Detach();
                node->word0 = 0;
                delete object;
            }
        }
        HandleTableDestroy(handleTable_);
        MemFreeObject(handleTable_);
        handleTable_ = nullptr;
    }

    // 3. The drawing filer and its stream.
    DropDrawingFiler();

    // 4. Class map and section records.
    ClassMapDestroy(classMap_);
    classMap_ = nullptr;
    delete auxSection_;
    auxSection_ = nullptr;
    delete sections_;
    sections_ = nullptr;
    delete callbackPart_;
    callbackPart_ = nullptr;

    // 5. The registry entry, the reactor list and the service object.
    if (serviceEntry_) {
        if (Dictionary* registry = ServiceRegistryGet()) {
            if (auto* service = KindCast<ListCollection>(registry->FindText(kDatabaseServiceName))) {
                service->Remove(serviceEntry_);
            }
        }
        delete serviceEntry_;
        serviceEntry_ = nullptr;
    }
    delete reactors_;
    reactors_ = nullptr;
    delete serviceObject_;
    serviceObject_ = nullptr;
    if (--g_liveDatabases == 0) DatabaseImplHooksRemove();
}

ClassDescriptor* DatabaseImpl::ClassDesc() const {
    return ApiDatabaseClassDesc();
}

void DatabaseImpl::InitialContents(int flag) {
    if (EnsureHandleTable() != kStatusOk) return;
    if (flag == 1 && g_initialContents) g_initialContents(this);
}

int DatabaseImpl::Read(FilerBase* filer) {
    return DatabaseReadFromFiler(this, filer);
}

int DatabaseImpl::OpenBlockTable(ApiBlockTable** outTable, int mode) {
    *outTable = nullptr;
    const ObjectId id = TableId(1);
    if (id == kNullObjectId) return kStatusNullArgument;
    ApiObject* object = nullptr;
    const int status = ObjectOpenTyped(&object, id, mode, 0, ApiBlockTableClassDesc());
    if (status == kStatusOk) *outTable = static_cast<ApiBlockTable*>(object);
    return status;
}

int DatabaseImpl::IdFromHandle(ObjectId* outId, int create, Handle64 handle, int) {
    HandleNode* node = nullptr;
    const int status = DatabaseIdFromHandle(this, &node, create, handle);
    *outId = status == kStatusOk ? ObjectIdFromNode(node) : kNullObjectId;
    return status;
}

int DatabaseImpl::AddObject(ObjectId* outId, ApiObject* object) {
    *outId = kNullObjectId;
    if (!object) return kStatusNullArgument;
    Handle64 handle{};
    DatabaseNextHandle(this, &handle);
    HandleNode* node = nullptr;
    const int status = DatabaseAddObjectWithHandle(this, &node, object, handle);
    if (status == kStatusOk) *outId = ObjectIdFromNode(node);
    return status;
}

// The five special ids of the header: the space block records at block-table positions -2 and -3 (the
// second and the first), then the by-layer, by-block and continuous linetypes (index 0..2).
namespace database_impl_detail {
int SpaceBlockSlot(int which) {
    return which == kSpaceBlockRecordFirst ? 1 : which == kSpaceBlockRecordSecond ? 0 : -1;
}
}  // namespace database_impl_detail

ObjectId DatabaseImpl::SpaceBlockRecordId(int which) const {
    const int slot = database_impl_detail::SpaceBlockSlot(which);
    return slot >= 0 ? headerVars_.specialIds[slot] : kNullObjectId;
}
void DatabaseImpl::SetSpaceBlockRecordId(int which, ObjectId id) {
    const int slot = database_impl_detail::SpaceBlockSlot(which);
    if (slot >= 0) headerVars_.specialIds[slot] = id;
}
ObjectId DatabaseImpl::SpecialLinetypeId(int index) const {
    return index >= 0 && index < kSpecialLinetypeCount ? headerVars_.specialIds[2 + index] : kNullObjectId;
}
void DatabaseImpl::SetSpecialLinetypeId(int index, ObjectId id) {
    if (index >= 0 && index < kSpecialLinetypeCount) headerVars_.specialIds[2 + index] = id;
}
int DatabaseImpl::SpecialLinetypeIndex(ObjectId id) const {
    if (id == kNullObjectId) return -1;
    for (int i = 0; i < kSpecialLinetypeCount; ++i) {
        if (headerVars_.specialIds[2 + i] == id) return i;
    }
    return -1;
}
ObjectId DatabaseImpl::TableId(int kind) const {
    if (kind == kRecordKindFourth) return fourthTableId_;
    const int slot = HeaderTableSlot(kind);
    return slot >= 0 ? headerVars_.tableIds[slot] : kNullObjectId;
}
void DatabaseImpl::SetTableId(int kind, ObjectId id) {
    if (kind == kRecordKindFourth) {
        fourthTableId_ = id;
        return;
    }
    const int slot = HeaderTableSlot(kind);
    if (slot >= 0) headerVars_.tableIds[slot] = id;
}

int DatabaseImpl::AddReactor(DatabaseReactor* reactor) {
    if (!reactor) return kStatusNullArgument;
    if (!reactors_) {
        reactors_ = new ObjectReactorList();
        if (!reactors_) return kStatusOutOfMemory;
    }
    if (reactors_->IndexOf(reactor) >= 0) return kStatusOk;
    return reactors_->Add(reactor);
}

int DatabaseImpl::RemoveReactor(DatabaseReactor* reactor) {
    const int i = reactors_ ? reactors_->IndexOf(reactor) : -1;
    if (i < 0) return kStatusNoObject;
    reactors_->RemoveAt(i);
    return kStatusOk;
}

int DatabaseImpl::EnsureHandleTable() {
    // A class map without all its built-in classes would file objects under other class numbers.
    if (classMapStatus_ != kStatusOk) return classMapStatus_;
    if (handleTable_) return kStatusOk;
    auto* table = static_cast<HandleTable*>(MemAllocObject(sizeof(HandleTable)));
    if (!table) return kStatusOutOfMemory;
    HandleTableInit(table, publicDatabase_);
    handleTable_ = table;
    return kStatusOk;
}

void DatabaseImpl::DropDrawingFiler() {
    FilerBase* filer = drawingFiler_;
    drawingFiler_ = nullptr;
    if (!filer) return;
    if (auto* streamFiler = KindCast<StreamFiler>(filer)) {
        if (streamFiler->Stream()) StreamClose(streamFiler->Stream());
        streamFiler->Attach(nullptr);
    }
    delete filer;
}

void DatabaseImpl::SetAuxSection(AuxSectionRecord* record) {
    if (record == auxSection_) return;
    delete auxSection_;
    auxSection_ = record;
}

DatabaseImpl* DatabaseImplOf(const ApiDatabase* database) {
    DatabaseImplInterface* impl = database ? database->Impl() : nullptr;
    return impl ? impl->AsDatabaseImpl() : nullptr;
}

// ---- Operations ----------------------------------------------------------------------------------

int DatabaseReadFromFiler(DatabaseImpl* db, FilerBase* filer) {
    if (!db || !filer) return kStatusNullArgument;
    FileSectionTable* sections = db->Sections();
    if (!sections) return kStatusOutOfMemory;
    // A database holds one drawing file at a time (a read through its own filer keeps that filer).
    if (db->DrawingFiler() == filer) {
        db->SetDrawingFiler(nullptr);
    } else {
        db->DropDrawingFiler();
    }
    db->ForgetUnreadObjects();

    // 1. The file header into the section table.
    int status = filer->Seek(0, kSeekFromStart);
    if (status == kStatusOk) status = FileHeaderRead(sections, filer);
    if (status != kStatusOk) return status;

    // 2. The drawing's code page.
    if (FilerStatusRecord* record = filer->StatusRecord()) record->codePage = sections->codePage;

    // 3. The handle table and the object map: every object becomes a node in state 1.
    status = db->EnsureHandleTable();
    if (status != kStatusOk) return status;
    status = filer->Seek(sections->fixed[kFileSectionObjectMap].offset, kSeekFromStart);
    if (status == kStatusOk) status = ObjectMapRead(db->Handles(), filer, DrawingFileOptions());
    if (status != kStatusOk) return status;

    // 4. The progress display.
    if (g_readProgress) {
        char name[kProgressNameMax + 2] = {};
        const char* shown = nullptr;
        if (auto* streamFiler = KindCast<StreamFiler>(filer)) {
            if (streamFiler->Stream() && StreamGetName(streamFiler->Stream(), name, sizeof name))
                shown = name;
        }
        char text[kProgressNameMax + 128];
        DatabaseProgressText(text, sizeof text, shown);
        g_readProgress(text, db->Handles()->nodeCount);
    }

    // 5. The header variables (section 0) and the class records (section 1).
    const FileSectionEntry& header = sections->fixed[kFileSectionHeaderVars];
    status = filer->Seek(header.offset, kSeekFromStart);
    if (status == kStatusOk) {
        status = g_headerVarsRead ? g_headerVarsRead(db, filer, header.size)
                                  : HeaderVarsRead(db->HeaderVariables(), filer);
    }
    if (status != kStatusOk) return status;
    const FileSectionEntry& classes = sections->fixed[kFileSectionClassRecords];
    status = filer->Seek(classes.offset, kSeekFromStart);
    if (status == kStatusOk) {
        status = g_classRecordsRead ? g_classRecordsRead(db, filer, classes.size)
                                    : ClassRecordsReadBinary(db->Classes(), filer, classes.size);
    }
    if (status != kStatusOk) return status;

    // 6. The table of the fourth kind (never filed: made afresh at every read).
    status = g_fourthTableCreate ? g_fourthTableCreate(db) : DatabaseFourthTableCreate(db);
    if (status != kStatusOk) return status;

    // 7. The filer stays: objects are read on their first open.
    db->SetDrawingFiler(filer);
    return kStatusOk;
}

void DatabaseUnreadObjectsReport(DatabaseImpl* db) {
    if (!db || db->UnreadObjectsReported() || db->UnreadObjectCount() == 0) return;
    db->SetUnreadObjectsReported(true);
    ConsolePrint(MessageOr(kUnreadObjectsGroup, kUnreadObjectsItem, kUnreadObjectsText),
                 db->UnreadObjectCount());
}

int DatabaseDetachFromFile(DatabaseImpl* db) {
    if (!db) return kStatusOk;
    // An object that stays in the file because memory ran out keeps the file: letting the file go would
    // lose an object that a later read would bring. (A damaged record stays unread either way.)
    int kept = kStatusOk;
    if (HandleTable* table = db->Handles()) {
        IdSetIterator* iterator = nullptr;
        kept = IdSetIterCreate(table, &iterator);
        if (kept == kStatusOk) {
            for (; !IdSetIterDone(iterator); IdSetIterNext(iterator)) {
                HandleNode* node = IdSetIterCurrent(iterator);
                ApiObject* object = nullptr;
                const int status = ObjectOpenById(ObjectIdFromNode(node), &object, kOpenForWrite, 1, 1);
                if (status != kStatusOk) {
                    if (kept == kStatusOk && status == kStatusOutOfMemory &&
                        (HandleNodeResolve(node)->flags & kHandleNodeStateMask) == kHandleNodeStateInFile)
                        kept = status;
                    continue;
                }
                HandleNode* resolved = HandleNodeResolve(node);
                if ((resolved->flags & kHandleNodeStateMask) == kHandleNodeStateInFile) {
                    resolved->flags = static_cast<std::uint16_t>(resolved->flags & ~kHandleNodeStateMask);
                }
                ObjectClose(object);
            }
            IdSetIterDestroy(iterator);
            DatabaseUnreadObjectsReport(db);
        }
    }
    if (kept != kStatusOk) return kept;
    if (FilerBase* filer = db->DrawingFiler()) {
        if (FileSectionTable* sections = db->Sections()) {
            if (filer->Seek(sections->auxSectionOffset, kSeekFromStart) == kStatusOk) {
                AuxSectionRecord* record = nullptr;
                if (AuxSectionRead(filer, &record) == kStatusOk) db->SetAuxSection(record);
            }
            for (std::int32_t i = 0; i < sections->extraCount; ++i) ExtraSectionRead(sections, i, filer);
        }
        db->DropDrawingFiler();
    }
    return kStatusOk;
}

int DatabaseIdFromHandle(DatabaseImpl* db, HandleNode** outNode, int create, Handle64 handle) {
    *outNode = nullptr;
    if (!db || !db->Handles()) return kStatusNullArgument;
    if (create) return HandleTableFindOrCreate(db->Handles(), handle, outNode);
    HandleNode* node = HandleTableLookup(db->Handles(), handle);
    if (!node) return kStatusHandleNotFound;
    *outNode = node;
    return kStatusOk;
}

int DatabaseAddObjectWithHandle(DatabaseImpl* db, HandleNode** outNode, ApiObject* object, Handle64 handle) {
    *outNode = nullptr;
    if (!db) return kStatusNullArgument;
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    if (object && !impl) return kStatusNullArgument;
    if (impl && impl->Node()) return kStatusAlreadyHasId;
    if (object) ApiObjectAssertWrite(object, 0, 0);
    int status = db->EnsureHandleTable();
    if (status != kStatusOk) return status;
    HandleNode* node = nullptr;
    status = HandleTableFindOrCreate(db->Handles(), handle, &node);
    if (status != kStatusOk) return status;
    if (NodeCarriesObject(node)) return kStatusHandleInUse;
    *outNode = node;
    if (impl) DbObjectAttach(impl, node);
    // A handle given at or above the seed (a file whose seed is stale or damaged) moves the seed past it:
    // the next new object never gets a handle that is already taken.
    if (Handle64LessOrEqual(db->HandleSeed(), handle)) db->SetHandleSeed(Handle64Increment(handle));
    return kStatusOk;
}

int DatabaseHandleTaken(DatabaseImpl* db, Handle64 handle) {
    HandleNode* node = nullptr;
    if (!db || DatabaseIdFromHandle(db, &node, 0, handle) != kStatusOk || !node) return 0;
    return NodeCarriesObject(node) ? 1 : 0;
}

void DatabaseNextHandle(DatabaseImpl* db, Handle64* outHandle) {
    // A seed that has fallen onto handles already taken (objects read under their own handles from a file
    // whose seed is damaged) moves past them: a new object never gets another object's handle.
    Handle64 seed = db->HandleSeed();
    while (DatabaseHandleTaken(db, seed)) seed = Handle64Increment(seed);
    *outHandle = seed;
    db->SetHandleSeed(Handle64Increment(seed));
}

ClassMapEntry* DatabaseClassEntry(DatabaseImpl* db, int classNumber) {
    return db ? ClassMapFindEntry(db->Classes(), classNumber) : nullptr;
}

void DatabaseNotifyReactors(DatabaseImpl* db, int notice, ApiObject* object, int erased) {
    if (!db || db->NotificationsSuppressed() || !db->Reactors()) return;
    auto* iterator = new ObjectReactorIter(db->Reactors());
    if (!iterator) return;
    for (; iterator->Valid(); iterator->Next()) {
        // The list holds only database reactors (AddReactor takes no other kind).
        auto* reactor = static_cast<DatabaseReactor*>(iterator->Value());
        switch (notice) {
            case kDbNoticeAppended:
                reactor->ObjectAppended(db->PublicDatabase(), object);
                break;
            case kDbNoticeErased:
                reactor->ObjectErased(db->PublicDatabase(), object, erased);
                break;
            case kDbNoticeModified:
                reactor->ObjectModified(db->PublicDatabase(), object);
                break;
            default:
                break;
        }
    }
    delete iterator;
}

int DatabaseFourthTableCreate(DatabaseImpl* db) {
    auto* table = new ApiFourthTable();
    if (!table) return kStatusOutOfMemory;
    if (!ObjectImpl(table)) {
        delete table;
        return kStatusOutOfMemory;
    }
    ObjectId id = kNullObjectId;
    if (const int status = db->AddObject(&id, table); status != kStatusOk) {
        delete table;
        return status;
    }
    db->SetTableId(kRecordKindFourth, id);
    return ObjectClose(table);
}

int DatabaseImpl::OpenTable(int kind, ApiSymbolTable** outTable, int mode) {
    return DatabaseOpenTableFromHeader(this, outTable, kind, mode);
}

namespace database_impl_public {
int OpenDictionaryById(ObjectId id, ApiDictionary** outDictionary, int mode) {
    *outDictionary = nullptr;
    if (id == kNullObjectId) return kStatusNullArgument;
    ApiObject* object = nullptr;
    const int status = ObjectOpenTyped(&object, id, mode, 0, ApiDictionaryClassDesc());
    *outDictionary = static_cast<ApiDictionary*>(object);
    return status;
}
}  // namespace database_impl_public

int DatabaseImpl::OpenRootDictionary(ApiDictionary** outDictionary, int mode) {
    return database_impl_public::OpenDictionaryById(headerVars_.dictionaryIds[2], outDictionary, mode);
}

int DatabaseImpl::OpenAuxDictionary(ApiDictionary** outDictionary, int mode) {
    return database_impl_public::OpenDictionaryById(headerVars_.dictionaryIds[0], outDictionary, mode);
}

int DatabaseImpl::Audit(ApiAuditInfo* info) {
    return DatabaseAuditPass(this, handleTable_, info);
}

// The current entity colour is the header colour whose setter refreshes the status bar and records undo
// (by layer in a new drawing); the other header colour starts at by block and is not the one new
// entities take.
ColorValue* DatabaseImpl::CurrentColor(ColorValue* outColor) {
    std::int32_t index = kColorIndexMax;
    if (HeaderVarsGetColor(&headerVars_, kHeaderPosSecondColor, &index) != kStatusOk ||
        outColor->Set(index) != kStatusOk) {
        outColor->Set(kColorIndexMax);
    }
    return outColor;
}

int DatabaseImpl::SetCurrentColor(int index) {
    return HeaderVarsSetColor(&headerVars_, kHeaderPosSecondColor, index);
}

ObjectId* DatabaseImpl::CurrentLayer(ObjectId* outId) {
    *outId = kNullObjectId;
    HeaderVarsGetId(&headerVars_, kHeaderPosCurrentIds + kCurrentLayerSlot, outId);
    return outId;
}

ObjectId* DatabaseImpl::CurrentTextStyle(ObjectId* outId) {
    *outId = kNullObjectId;
    HeaderVarsGetId(&headerVars_, kHeaderPosCurrentIds + kCurrentTextStyleSlot, outId);
    return outId;
}

ObjectId* DatabaseImpl::CurrentLinetype(ObjectId* outId) {
    *outId = kNullObjectId;
    HeaderVarsGetId(&headerVars_, kHeaderPosCurrentIds + kCurrentLinetypeSlot, outId);
    return outId;
}

double DatabaseImpl::CurrentLinetypeScale() {
    return currentLinetypeScale_;
}

int DatabaseOpenTableFromHeader(DatabaseImpl* db, ApiSymbolTable** outTable, int kind, int mode) {
    *outTable = nullptr;
    const ObjectId id = db ? db->TableId(kind) : kNullObjectId;
    if (id == kNullObjectId) return kStatusNullArgument;
    return ObjectOpenAsTable(outTable, id, mode, 0);
}

char* DatabaseProgressText(char* buffer, std::size_t size, const char* drawingName) {
    if (!buffer || size == 0) return buffer;
    const bool usable = drawingName && drawingName[0] != '\0' && std::strlen(drawingName) <= kProgressNameMax;
    const char* name =
        usable ? drawingName : MessageOr(kDatabaseMessageGroup, kProgressNoNameItem, kProgressNoNameText);
    FormatToBufferN(buffer, size, MessageOr(kDatabaseMessageGroup, kProgressFormatItem, kProgressFormatText),
                    name);
    return buffer;
}

void HandleNodeReleaseForward(HandleNode* node) {
    if (!node || (node->flags & kHandleNodeForwarded) == 0) return;
    node->flags = static_cast<std::uint16_t>(node->flags & ~(kHandleNodeForwarded | kHandleNodeResident));
    node->word0 = 0;
}

ObjectId DatabaseSpecialLinetypeId(const ApiDatabase* database, int index) {
    const DatabaseImpl* db = DatabaseImplOf(database);
    return db ? db->SpecialLinetypeId(index) : kNullObjectId;
}

ObjectId DatabaseSpaceBlockRecordId(const ApiDatabase* database, int which) {
    const DatabaseImpl* db = DatabaseImplOf(database);
    return db ? db->SpaceBlockRecordId(which) : kNullObjectId;
}

}  // namespace drafter

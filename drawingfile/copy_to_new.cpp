// Copy to a new drawing: the new database's skeleton and the three writers.
#include "drawingfile/copy_to_new.h"

#include <utility>
#include <vector>

#include "database/api/api_entity_classes.h"
#include "database/core/api_id_mapping.h"
#include "database/core/api_object.h"
#include "database/core/class_map.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/core/fixed_names.h"
#include "database/tables/header_vars.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/class_records.h"
#include "drawingfile/database_ops.h"
#include "drawingfile/deep_clone.h"
#include "drawingfile/id_mapping.h"
#include "drawingfile/new_drawing.h"
#include "foundation/fatal.h"
#include "foundation/status.h"
#include "geometry/matrix.h"

namespace drafter {

namespace copy_to_new_detail {

void CopyNewCloseOrFatal(ApiObject* object, int line) {
    if (const int status = ObjectClose(object); status != kStatusOk)
        FatalReport("%s(%d): %s", "copy_to_new.cpp", line, StatusText(status));
}

ObjectId CopyOf(const ApiIdMapping* mapping, ObjectId source) {
    IdPair pair;
    pair.key = source;
    return ApiIdMappingCompute(mapping, &pair) ? pair.value : kNullObjectId;
}

// The object an id names opened for read and copied through the mapping with what it owns (flag as
// DatabaseCopyObjects takes it) → status, the copy open for write in *outCopy.
int CopyById(DatabaseImpl* to, ApiIdMapping* mapping, ObjectId id, int flag, ApiObject** outCopy) {
    ApiObject* object = nullptr;
    int status = ObjectOpen(&object, id, kOpenForRead, 0);
    if (status != kStatusOk) return status;
    status = DatabaseCopyObjects(to, outCopy, mapping, object, flag);
    CopyNewCloseOrFatal(object, __LINE__);
    return status;
}

// The reference-copy step: the copy of the object an id names (made with what it owns when the mapping
// has none yet) → status; a null id gives the null id.
int CopyReference(DatabaseImpl* newDb, ApiIdMapping* mapping, ObjectId id, ObjectId* outCopy) {
    *outCopy = kNullObjectId;
    if (id == kNullObjectId) return kStatusOk;
    if ((*outCopy = CopyOf(mapping, id)) != kNullObjectId) return kStatusOk;
    ApiObject* copy = nullptr;
    if (const int status = CopyById(newDb, mapping, id, 0, &copy); status != kStatusOk) return status;
    DbObjectGetId(copy, outCopy);
    CopyNewCloseOrFatal(copy, __LINE__);
    return kStatusOk;
}

// One step of the copy table: how the id is read from the source and stored into the new database.
struct CopyStep {
    int kind;   // 1 a table kind, 2 a header dictionary, 3 a space record, 4 a special linetype
    int which;  // the table kind, dictionary, space (first / second) or linetype index
};

// Steps 1 to 17, in order (the fourth kind's table is never copied).
constexpr CopyStep kCopySteps[kCopyTableSteps] = {
    {1, kTableKindLayer},
    {1, kTableKindTextStyle},
    {1, kTableKindLinetype},
    {1, kTableKindView},
    {1, kTableKindUcs},
    {1, kTableKindViewport},
    {1, kTableKindAppId},
    {1, kTableKindDimStyle},
    {1, kTableKindEleventh},
    {2, kDictionaryFirst},
    {2, kDictionaryRoot},
    {2, kDictionarySecond},
    {3, kSpaceBlockRecordFirst},
    {3, kSpaceBlockRecordSecond},
    {4, 2},  // continuous
    {4, 0},  // by layer
    {4, 1},  // by block
};

ObjectId StepGet(DatabaseImpl* db, const CopyStep& step) {
    switch (step.kind) {
        case 1:
            return DatabaseTableId(db, step.which);
        case 2:
            return DatabaseDictionaryId(db, step.which);
        case 3:
            return db->SpaceBlockRecordId(step.which);
        default:
            return db->SpecialLinetypeId(step.which);
    }
}

int StepSet(DatabaseImpl* db, const CopyStep& step, ObjectId id) {
    if (id == kNullObjectId) return kStatusOk;
    switch (step.kind) {
        case 1:
            return DatabaseSetTableId(db, step.which, id);
        case 2:
            return DatabaseSetDictionaryId(db, step.which, id);
        case 3:
            db->SetSpaceBlockRecordId(step.which, id);
            return kStatusOk;
        default:
            db->SetSpecialLinetypeId(step.which, id);
            return kStatusOk;
    }
}

// The header's id-valued variables copied after the tables: the current layer, text style, linetype,
// dimension style and multiline style, the coordinate systems of both spaces and the dimension text style.
// (The current record of position 11 is the one copied or cleared at the end of DatabaseCopyToNew.)
constexpr int kHeaderReferencePositions[5] = {kHeaderPosCurrentIds, kHeaderPosCurrentIds + 1,
                                              kHeaderPosCurrentIds + 2, kHeaderPosCurrentIds + 3,
                                              kHeaderPosCurrentIds + 4};

int CopyHeaderReferences(DatabaseImpl* from, DatabaseImpl* to, ApiIdMapping* mapping) {
    for (const int position : kHeaderReferencePositions) {
        ObjectId id = kNullObjectId;
        HeaderVarsGetId(from->HeaderVariables(), position, &id);
        ObjectId copy = kNullObjectId;
        if (const int status = CopyReference(to, mapping, id, &copy); status != kStatusOk) return status;
        if (copy != kNullObjectId) HeaderVarsSetId(to->HeaderVariables(), position, copy);
    }
    for (int view = 0; view < 2; ++view) {
        ObjectId copy = kNullObjectId;
        const ObjectId id = from->HeaderVariables()->views[view].ucsId;
        if (const int status = CopyReference(to, mapping, id, &copy); status != kStatusOk) return status;
        to->HeaderVariables()->views[view].ucsId = copy;
    }
    ObjectId style = kNullObjectId;
    HeaderVarsGetDimTextStyle(from->HeaderVariables(), &style);
    ObjectId copy = kNullObjectId;
    if (const int status = CopyReference(to, mapping, style, &copy); status != kStatusOk) return status;
    to->HeaderVariables()->dimVars.textStyleId = copy;
    return kStatusOk;
}

// A copy a new drawing takes from a selection: a viewport lands in the new model space, where no viewport
// of the display belongs to it, so its number is reset.
CopyToNewViewportNumberSet g_viewportNumberSet = nullptr;
constexpr int kCopiedViewportNumber = -1;

void ResetCopiedEntity(ObjectId copyId) {
    if (!g_viewportNumberSet) return;
    ApiObject* copy = nullptr;
    if (ObjectOpen(&copy, copyId, kOpenForWrite, 0) != kStatusOk) return;
    if (KindCast<ApiViewport>(copy)) g_viewportNumberSet(copy, kCopiedViewportNumber);
    CopyNewCloseOrFatal(copy, __LINE__);
}

// The entity-list ends of a space block record (the list's five words live in the record: the ends are
// the part that makes the list).
struct SavedList {
    ObjectId first = kNullObjectId;
    ObjectId last = kNullObjectId;
};

BlockRecordImpl* BlockRecordOf(ApiObject* record) {
    if (!record || !IsKindOf(record->ClassDesc(), ApiBlockRecordClassDesc())) return nullptr;
    return static_cast<BlockRecordImpl*>(ObjectImpl(record));
}

// Opens a space record for write and empties (save) or restores its list → status.
int SwapSpaceList(ObjectId recordId, SavedList* saved, int restore) {
    if (recordId == kNullObjectId) return kStatusOk;
    ApiObject* record = nullptr;
    if (const int status = ObjectOpen(&record, recordId, kOpenForWrite, 0); status != kStatusOk)
        return status;
    BlockRecordImpl* impl = BlockRecordOf(record);
    if (impl) {
        if (restore) {
            impl->firstEntityId = saved->first;
            impl->lastEntityId = saved->last;
        } else {
            saved->first = impl->firstEntityId;
            saved->last = impl->lastEntityId;
            impl->firstEntityId = kNullObjectId;
            impl->lastEntityId = kNullObjectId;
        }
    }
    CopyNewCloseOrFatal(record, __LINE__);
    return impl ? kStatusOk : kStatusWrongClass;
}

// Copies the block table with both space records' lists emptied for the copy → status.
int CopyBlockTableWithoutSpaces(DatabaseImpl* from, DatabaseImpl* to, ApiIdMapping* mapping) {
    const ObjectId spaces[2] = {from->SpaceBlockRecordId(kSpaceBlockRecordFirst),
                                from->SpaceBlockRecordId(kSpaceBlockRecordSecond)};
    SavedList saved[2];
    int status = kStatusOk;
    int emptied = 0;
    for (; emptied < 2 && status == kStatusOk; ++emptied)
        status = SwapSpaceList(spaces[emptied], &saved[emptied], 0);
    if (status != kStatusOk) --emptied;
    ObjectId copy = kNullObjectId;
    if (status == kStatusOk)
        status = CopyReference(to, mapping, DatabaseTableId(from, kTableKindBlock), &copy);
    for (int i = 0; i < emptied; ++i) {
        if (const int restored = SwapSpaceList(spaces[i], &saved[i], 1); restored != kStatusOk)
            FatalReport("%s(%d): %s", "copy_to_new.cpp", __LINE__, StatusText(restored));
    }
    if (status == kStatusOk && copy != kNullObjectId) status = DatabaseSetTableId(to, kTableKindBlock, copy);
    return status;
}

// The id of the model-space record's copy (null without).
ObjectId NewModelSpace(DatabaseImpl* from, ApiIdMapping* mapping) {
    return CopyOf(mapping, from->SpaceBlockRecordId(kSpaceBlockRecordFirst));
}

// Copies one entity into the new model space (open for write), appending it → status and the copy's id.
int CopyEntityInto(DatabaseImpl* to, ApiIdMapping* mapping, ObjectId id, EntityContainer* list,
                   ObjectId* outCopy) {
    *outCopy = kNullObjectId;
    ApiObject* copy = nullptr;
    int status = CopyById(to, mapping, id, 1, &copy);
    if (status != kStatusOk) return status;
    status = EntityContainerAppend(list, copy);
    DbObjectGetId(copy, outCopy);
    CopyNewCloseOrFatal(copy, __LINE__);
    return status;
}

// The coordinate system of a header space-settings record as the matrix into world coordinates.
Matrix44 UcsToWorld(const HeaderViewBlock& view) {
    const Vector3 z = Vector3Cross(view.axes[0], view.axes[1]);
    Matrix44 m;
    Matrix44FromAxes(&m, &view.origin, &view.axes[0], &view.axes[1], &z);
    return m;
}

int IsIdentity(const Matrix44& m) {
    const Matrix44 identity;
    for (int i = 0; i < 16; ++i) {
        if (m.m[i] != identity.m[i]) return 0;
    }
    return 1;
}

// The ids of a list's live entities (none when the list is missing or not attached), in list order.
void ListEntityIds(EntityContainer* list, std::vector<ObjectId>* out) {
    if (!list || !list->Attached()) return;
    EntityReader reader;
    EntityReaderStart(&reader, list);
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 1); id != kNullObjectId;
         id = EntityReaderStep(&reader, list, 0, 1))
        out->push_back(id);
}

// Moves the new model space's entities from the source's coordinate system to the world → status.
int TransformToWorld(DatabaseImpl* from, DatabaseImpl* to, int useModelUcs) {
    // The model space's coordinate system unless the paper layout is the active space.
    const int view = useModelUcs || !PaperSpaceActive() ? 0 : 1;
    const Matrix44 matrix = UcsToWorld(from->HeaderVariables()->views[view]);
    if (IsIdentity(matrix)) return kStatusOk;
    // Until the commands give the copy context, each entity (and through it its sub-entities) runs its
    // own transform.
    ApiObject* space = nullptr;
    int status = ObjectOpen(&space, to->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForRead, 0);
    if (status != kStatusOk) return status;
    std::vector<ObjectId> ids;
    ListEntityIds(ObjectImpl(space) ? ObjectImpl(space)->EntityList() : nullptr, &ids);
    CopyNewCloseOrFatal(space, __LINE__);
    for (ObjectId id : ids) {
        ApiObject* entity = nullptr;
        status = ObjectOpen(&entity, id, kOpenForWrite, 0);
        if (status != kStatusOk) return status;
        status = ApiEntityTransformBy(static_cast<ApiEntity*>(entity), matrix);
        CopyNewCloseOrFatal(entity, __LINE__);
        if (status != kStatusOk) return status;
    }
    return kStatusOk;
}

}  // namespace copy_to_new_detail

using copy_to_new_detail::CopyNewCloseOrFatal;

int DatabaseCopyToNew(ApiDatabase* source, ApiIdMapping* mapping, ApiDatabase** outDatabase, int whole) {
    *outDatabase = nullptr;
    DatabaseImpl* from = DatabaseImplOf(source);
    if (!from || !mapping) return kStatusNullArgument;
    auto* made = new ApiDatabase(0);
    *outDatabase = made;
    DatabaseImpl* to = DatabaseImplOf(made);
    if (!to || !to->Classes()) return kStatusOutOfMemory;
    if (mapping->Impl()) IdMapSetDatabase(static_cast<IdMapImpl*>(mapping->Impl()), made);

    // Class records from 500 up keep their numbers.
    if (ClassMap* classes = from->Classes()) {
        const int highest = ClassRecordCount(classes);
        for (int number = kCopyFirstClassNumber; number <= highest; ++number) {
            const ClassRecord* record = ClassRecordGet(classes, number);
            if (!record) continue;
            ClassRecordRegister(to->Classes(), number, record->className, record->recordName,
                                record->applicationName, record->savedAsProxy, record->isEntity,
                                record->proxyFlags);
        }
    }

    int status = kStatusOk;
    if (whole) {
        ObjectId copy = kNullObjectId;
        status =
            copy_to_new_detail::CopyReference(to, mapping, DatabaseTableId(from, kTableKindBlock), &copy);
        if (status == kStatusOk && copy != kNullObjectId)
            status = DatabaseSetTableId(to, kTableKindBlock, copy);
    } else {
        status = copy_to_new_detail::CopyBlockTableWithoutSpaces(from, to, mapping);
    }
    for (const auto& step : copy_to_new_detail::kCopySteps) {
        if (status != kStatusOk) return status;
        ObjectId copy = kNullObjectId;
        status =
            copy_to_new_detail::CopyReference(to, mapping, copy_to_new_detail::StepGet(from, step), &copy);
        if (status == kStatusOk) status = copy_to_new_detail::StepSet(to, step, copy);
    }
    if (status != kStatusOk) return status;

    // The drawing-wide values (units, limits, modes, dimension variables) go with the objects.
    status = HeaderVarsCopyValues(from->HeaderVariables(), to->HeaderVariables());
    if (status != kStatusOk) return status;
    if (const auto sync = HeaderLegacyHooksGet().syncFromLegacy;
        sync && HeaderVarsIsCurrent(from->HeaderVariables()))
        sync(to->HeaderVariables());
    status = copy_to_new_detail::CopyHeaderReferences(from, to, mapping);
    if (status != kStatusOk) return status;

    // The object under the first fixed key of the named-object dictionary (the multiline styles).
    ApiDictionary* root = nullptr;
    if (DatabaseOpenDictionary(from, kDictionaryRoot, &root, kOpenForRead, 0) == kStatusOk) {
        ObjectId entry = kNullObjectId;
        if (ApiDictionaryGetIdAt(root, kMlineStyleDictionaryKey, &entry) != kStatusOk) entry = kNullObjectId;
        CopyNewCloseOrFatal(root, __LINE__);
        ObjectId copy = kNullObjectId;
        status = copy_to_new_detail::CopyReference(to, mapping, entry, &copy);
        if (status != kStatusOk) return status;
    }
    if (whole) {
        // The record at position 0 of the eleventh-kind table (a table without one has none to copy).
        ApiSymbolTable* eleventh = nullptr;
        if (DatabaseOpenTable(from, kTableKindEleventh, &eleventh, kOpenForRead, 0) == kStatusOk) {
            auto* impl = static_cast<SymbolTableImpl*>(ObjectImpl(eleventh));
            ObjectId first = kNullObjectId;
            if (impl && impl->Records().count > 0) first = impl->Records().ids[0];
            CopyNewCloseOrFatal(eleventh, __LINE__);
            ObjectId copy = kNullObjectId;
            status = copy_to_new_detail::CopyReference(to, mapping, first, &copy);
        }
        // The current record of that table (position 11) goes with it.
        ObjectId current = kNullObjectId;
        HeaderVarsGetId(from->HeaderVariables(), kHeaderPosCurrentRecord, &current);
        ObjectId copy = kNullObjectId;
        if (status == kStatusOk) status = copy_to_new_detail::CopyReference(to, mapping, current, &copy);
        if (status == kStatusOk) to->HeaderVariables()->tableCurrentId = copy;
    } else {
        // A part of the drawing has no current record there; the flag that follows it is set.
        to->HeaderVariables()->tableCurrentId = kNullObjectId;
        to->HeaderVariables()->flags[0] = 1;
    }
    return status;
}

int DatabaseWriteFinish(ApiDatabase* source, ApiIdMapping* mapping, ApiDatabase* newDatabase,
                        int transformToWorld, const Point3& basePoint, int useModelUcs) {
    DatabaseImpl* from = DatabaseImplOf(source);
    DatabaseImpl* to = DatabaseImplOf(newDatabase);
    if (!from || !to) return kStatusNullArgument;
    CloneAnnounceObjectsCopied(newDatabase, mapping, source);
    int status = DatabaseFinishCopies(to, mapping, 1);
    DatabaseCopyEnd(to, mapping, 1);
    if (status != kStatusOk) return status;
    if (transformToWorld) {
        status = copy_to_new_detail::TransformToWorld(from, to, useModelUcs);
        if (status != kStatusOk) return status;
    }
    for (HeaderViewBlock& view : to->HeaderVariables()->views) {
        view.origin = Point3{0.0, 0.0, 0.0};
        view.axes[0] = Vector3{1.0, 0.0, 0.0};
        view.axes[1] = Vector3{0.0, 1.0, 0.0};
    }
    newDatabase->SetHeaderSpacePoint0(&basePoint);
    CloneAnnounceWriteEnded(newDatabase);
    return kStatusOk;
}

int DatabaseWriteObjects(ApiDatabase* source, ApiDatabase** outDatabase, const IdArray* entities,
                         const Point3& basePoint) {
    *outDatabase = nullptr;
    ApiIdMapping mapping(kIdMappingKindCopy);
    int status = DatabaseCopyToNew(source, &mapping, outDatabase, 0);
    if (status != kStatusOk) return status;
    CloneAnnounceWriteObjectsBegins(*outDatabase, source, entities, &basePoint);
    DatabaseImpl* from = DatabaseImplOf(source);
    DatabaseImpl* to = DatabaseImplOf(*outDatabase);
    const ObjectId spaceId = copy_to_new_detail::NewModelSpace(from, &mapping);
    if (spaceId == kNullObjectId) return kStatusNullId;
    ApiObject* space = nullptr;
    status = ObjectOpen(&space, spaceId, kOpenForWrite, 0);
    if (status != kStatusOk) return status;
    EntityContainer* list = ObjectImpl(space)->EntityList();
    ObjectId first = kNullObjectId;
    ObjectId last = kNullObjectId;
    const std::int32_t count = entities ? entities->count : 0;
    for (std::int32_t i = 0; i < count && status == kStatusOk; ++i) {
        ObjectId copy = kNullObjectId;
        status = copy_to_new_detail::CopyEntityInto(to, &mapping, entities->ids[i], list, &copy);
        if (status != kStatusOk) break;
        copy_to_new_detail::ResetCopiedEntity(copy);
        if (first == kNullObjectId) first = copy;
        // The links between the copies must survive the translation: the copies between the ends map
        // onto themselves (not marked as copied: they were translated with their copy already).
        if (last != kNullObjectId && last != first) {
            const IdPair middle(last, last, 0, 0);
            status = ApiIdMappingAssign(&mapping, &middle);
        }
        last = copy;
    }
    if (status == kStatusOk && first != kNullObjectId) {
        const IdPair firstPair(first, first, 1, 0);
        status = ApiIdMappingAssign(&mapping, &firstPair);
        if (status == kStatusOk && last != first) {
            const IdPair lastPair(last, last, 1, 0);
            status = ApiIdMappingAssign(&mapping, &lastPair);
        }
    }
    CopyNewCloseOrFatal(space, __LINE__);
    if (status != kStatusOk) return status;
    return DatabaseWriteFinish(source, &mapping, *outDatabase, 1, basePoint, 0);
}

int DatabaseWriteBlock(ApiDatabase* source, ApiDatabase** outDatabase, ObjectId blockId) {
    *outDatabase = nullptr;
    ApiIdMapping mapping(kIdMappingKindCopy);
    int status = DatabaseCopyToNew(source, &mapping, outDatabase, 0);
    if (status != kStatusOk) return status;
    CloneAnnounceWriteBlockBegins(*outDatabase, source, blockId);
    DatabaseImpl* from = DatabaseImplOf(source);
    DatabaseImpl* to = DatabaseImplOf(*outDatabase);
    const ObjectId spaceId = copy_to_new_detail::NewModelSpace(from, &mapping);
    if (spaceId == kNullObjectId) return kStatusNullId;

    std::vector<ObjectId> ids;
    Point3 base{0.0, 0.0, 0.0};
    ApiObject* block = nullptr;
    status = ObjectOpen(&block, blockId, kOpenForRead, 0);
    if (status != kStatusOk) return status;
    if (BlockRecordImpl* impl = copy_to_new_detail::BlockRecordOf(block)) {
        base = impl->basePoint;
        copy_to_new_detail::ListEntityIds(impl->EntityList(), &ids);
    } else {
        status = kStatusWrongClass;
    }
    CopyNewCloseOrFatal(block, __LINE__);
    if (status != kStatusOk) return status;

    ApiObject* space = nullptr;
    status = ObjectOpen(&space, spaceId, kOpenForWrite, 0);
    if (status != kStatusOk) return status;
    EntityContainer* list = ObjectImpl(space)->EntityList();
    for (ObjectId id : ids) {
        ObjectId copy = kNullObjectId;
        status = copy_to_new_detail::CopyEntityInto(to, &mapping, id, list, &copy);
        if (status != kStatusOk) break;
        const IdPair self(copy, copy, 1, 0);
        status = ApiIdMappingAssign(&mapping, &self);
        if (status != kStatusOk) break;
    }
    CopyNewCloseOrFatal(space, __LINE__);
    if (status != kStatusOk) return status;
    return DatabaseWriteFinish(source, &mapping, *outDatabase, 0, base, 0);
}

int DatabaseWriteAll(ApiDatabase* source, ApiDatabase** outDatabase) {
    *outDatabase = nullptr;
    ApiIdMapping mapping(kIdMappingKindCopy);
    int status = DatabaseCopyToNew(source, &mapping, outDatabase, 1);
    if (status != kStatusOk) return status;
    CloneAnnounceWriteAllBegins(*outDatabase, source);
    // The insertion base point, from the current coordinate system into the world.
    DatabaseImpl* from = DatabaseImplOf(source);
    Point3 base{0.0, 0.0, 0.0};
    source->GetHeaderSpacePoint0(&base);
    const Matrix44 ucs = copy_to_new_detail::UcsToWorld(from->HeaderVariables()->views[0]);
    Point3TransformBy(&base, &ucs);
    return DatabaseWriteFinish(source, &mapping, *outDatabase, 1, base, 1);
}

namespace copy_to_new_detail {

int CopyAllService(DatabaseImplInterface* db, ApiDatabase** outDatabase) {
    DatabaseImpl* impl = db ? db->AsDatabaseImpl() : nullptr;
    return impl ? DatabaseWriteAll(impl->PublicDatabase(), outDatabase) : kStatusFailed;
}
int CopyBlockService(DatabaseImplInterface* db, ApiDatabase** outDatabase, ObjectId blockId) {
    DatabaseImpl* impl = db ? db->AsDatabaseImpl() : nullptr;
    return impl ? DatabaseWriteBlock(impl->PublicDatabase(), outDatabase, blockId) : kStatusFailed;
}
int CopyObjectsService(DatabaseImplInterface* db, ApiDatabase** outDatabase, const IdArray* objects,
                       const Point3& basePoint) {
    DatabaseImpl* impl = db ? db->AsDatabaseImpl() : nullptr;
    return impl ? DatabaseWriteObjects(impl->PublicDatabase(), outDatabase, objects, basePoint)
                : kStatusFailed;
}

}  // namespace copy_to_new_detail

CopyToNewViewportNumberSet CopyToNewViewportNumberSetHookSet(CopyToNewViewportNumberSet hook) {
    return std::exchange(copy_to_new_detail::g_viewportNumberSet, hook);
}

void CopyToNewServicesInstall() {
    DatabaseFileServices services = DatabaseFileServicesSet(DatabaseFileServices{});
    services.copyAll = &copy_to_new_detail::CopyAllService;
    services.copyBlock = &copy_to_new_detail::CopyBlockService;
    services.copyObjects = &copy_to_new_detail::CopyObjectsService;
    DatabaseFileServicesSet(services);
}

}  // namespace drafter

/*
 * Runs the purge command: it offers records and dictionary entries that are not referenced for
 * erasing, one question each. PurgeWalk carries a step function over the chosen categories, with a
 * PurgeContext passing the category, the entry name, the found flag and a stop request between
 * walker and step. PurgeCommand makes three walks in a fixed order: clear the marks, mark what is
 * in use, then ask about the rest. MarkAlwaysUsed adds the records that must survive anyway before
 * the asking walk. An installed hook also marks the application names it is given.
 */
#include "editing/purge.h"

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/core/dictionary_impl.h"
#include "database/core/fixed_names.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_marking.h"
#include "database/core/object_open.h"
#include "drawingfile/new_drawing.h"
#include "editing/editing_hooks.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/table_command_messages.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace purge_detail {

struct Category {
    int code;
    int item;   // message item (group 167) of its name
    int table;  // legacy table number; 0 for the named-object dictionary
};
// In the order of the walk.
const Category kCategories[kPurgeCategoryCount] = {
    {kPurgeBlocks, 1, kLegacyTableBlock},
    {kPurgeLayers, 2, kLegacyTableLayer},
    {kPurgeLinetypes, 3, kLegacyTableLinetype},
    {kPurgeTextStyles, 4, kLegacyTableTextStyle},
    {kPurgeTextFonts, 5, kLegacyTableTextFont},
    {kPurgeViews, 6, kLegacyTableView},
    {kPurgeUcs, 7, kLegacyTableUcs},
    {kPurgeViewports, 8, kLegacyTableViewport},
    {kPurgeAppIds, 35, kLegacyTableAppId},
    {kPurgeDimStyles, 9, kLegacyTableDimStyle},
    {kPurgeNamedObjects, 36, 0},
};

// The masks of the options 1..9.
constexpr int kOptionMasks[9] = {kPurgeBlocks,    kPurgeDimStyles,    kPurgeLayers,
                                 kPurgeLinetypes, kPurgeTextFonts,    kPurgeTextStyles,
                                 kPurgeAppIds,    kPurgeNamedObjects, kPurgeAll};

// The fixed records: table and name.
struct FixedRecord {
    int table;
    const char* name;
};
const FixedRecord kFixedRecords[kPurgeFixedRecordCount] = {
    {kLegacyTableBlock, kBlockModelSpaceName},
    {kLegacyTableBlock, kBlockPaperSpaceName},
    {kLegacyTableLayer, kLayerBaseName},
    {kLegacyTableLinetype, kLinetypeContinuousName},
    {kLegacyTableTextStyle, kDefaultTextStyleName},
    {kLegacyTableTextFont, kDefaultTextStyleName},
    {kLegacyTableViewport, kViewportActiveName},
    {kLegacyTableAppId, kProgramAppIdName},
};

// The walk of one table's records → the failing step's status, or 0.
int WalkTable(int table, PurgeStep step, PurgeContext* context) {
    const LegacyTableHandle* handle = LegacyTableHandleOf(table);
    // A table that is missing or cannot be opened counts as empty: 0 lets PurgeWalk go on to the
    // next category.
    if (!handle || handle->tableId == kNullObjectId) return 0;
    ApiSymbolTable* symbols = nullptr;
    if (ObjectOpenAsTable(&symbols, handle->tableId, kOpenForRead, 0) != kStatusOk || !symbols) return 0;
    ApiTableIterator* it = nullptr;
    int result = 0;
    if (ApiTableNewIterator(symbols, &it, 1, 1) == kStatusOk && it) {
        for (; !ApiTableIteratorDone(it); ApiTableIteratorStep(it, 1, 1)) {
            ApiTableRecord* record = nullptr;
            const int status = ApiTableIteratorGetRecord(it, kOpenForRead, &record, 0);
            // The loop's own step still runs after continue, so an erased record is only passed
            // over. Another failure ends this table's walk with result 0.
            if (status == kStatusErased) continue;
            if (status != kStatusOk || !record) break;
            result = step(record, context);
            // The record is closed before the result is looked at, so no way out of the loop
            // leaves it open.
            ObjectClose(record);
            if (result != 0 || context->stop) break;
        }
        delete it;
    }
    ObjectClose(symbols);
    return result;
}

// The walk of the named-object dictionary's entries.
int WalkDictionary(PurgeStep step, PurgeContext* context) {
    ApiDatabase* database = CurrentDatabaseWrapper();
    if (!database) return 0;
    ApiDictionary* root = nullptr;
    if (ApiDatabaseGetRootDictionary(database, &root, kOpenForRead) != kStatusOk || !root) return 0;
    // Tells PurgeConfirmStep to use entryName, because a dictionary entry's name comes from the
    // iterator and not from the object.
    context->dictionary = 1;
    int result = 0;
    if (DictionaryIterator* it = ApiDictionaryNewIterator(root, kDictionaryIterateByNumber)) {
        for (; !it->Done(); it->Next()) {
            ApiObject* object = nullptr;
            const int status = it->GetObject(kOpenForRead, &object);
            if (status == kStatusErased) continue;
            if (status != kStatusOk || !object) break;
            context->entryName = it->Name();
            result = step(object, context);
            context->entryName = nullptr;
            ObjectClose(object);
            if (result != 0 || context->stop) break;
        }
        delete it;
    }
    context->dictionary = 0;
    ObjectClose(root);
    return result;
}

// The id of a table's record of that name (null when there is none).
ObjectId RecordIdByName(int table, const char* name) {
    const LegacyTableHandle* handle = LegacyTableHandleOf(table);
    ObjectId id = kNullObjectId;
    if (!handle || handle->tableId == kNullObjectId) return id;
    ApiSymbolTable* symbols = nullptr;
    if (ObjectOpenAsTable(&symbols, handle->tableId, kOpenForRead, 0) != kStatusOk || !symbols) return id;
    if (ApiSymbolTableGetRecordId(symbols, name, &id, 0) != kStatusOk) id = kNullObjectId;
    ObjectClose(symbols);
    return id;
}

void MarkIndex(int index, int kind) {
    ObjectId id = kNullObjectId;
    if (ObjectIdFromIndexSlow(&id, index, kind, nullptr) == kStatusOk) MarkId(id);
}

// Extended data names an application: its record counts as used.
void MarkApplication(const char* name) {
    if (name && *name) MarkId(RecordIdByName(kLegacyTableAppId, name));
}

}  // namespace purge_detail

using namespace purge_detail;

int PurgeMaskOfOption(int option) {
    // Option 3 reads kOptionMasks[2], the layers, and option 9 takes all categories. An option
    // outside 1 to 9 gives 0, at which PurgeCommand ends before it changes a mark.
    return option >= 1 && option <= 9 ? kOptionMasks[option - 1] : 0;
}

int PurgeWalk(PurgeStep step, PurgeContext* context) {
    for (const Category& category : kCategories) {
        if (!(context->mask & category.code)) continue;
        context->categoryName = TableCommandText(category.item);
        // Reset for each category, so that an object found in one does not suppress the message of
        // the next.
        context->found = 0;
        context->dictionary = 0;
        context->code = category.code;
        const int result =
            category.table ? WalkTable(category.table, step, context) : WalkDictionary(step, context);
        if (result != 0) return result;
        // A step's failure goes to the caller, but a stop set by the user's answer ends the walk
        // with 0. It returns before the message below, because a category left halfway has not
        // been searched to its end.
        if (context->stop) return 0;
        if (context->asking && !context->found) {
            char text[512];
            FormatToBufferN(text, sizeof text, TableCommandText(28), context->categoryName);
            // Printed through %s so that a percent sign in the text is not read as a format.
            ConsolePrint("%s", text);
        }
    }
    return 0;
}

int PurgeClearStep(ApiObject* object, PurgeContext*) {
    return MarkClearStep(object);
}

int PurgeMarkWalkStep(ApiObject* object, PurgeContext*) {
    return MarkWalkStep(object);
}

int PurgeConfirmStep(ApiObject* object, PurgeContext* context) {
    if (!object || object->IsErased()) return 0;
    char* recordName = nullptr;
    const char* name = context->entryName;
    if (!context->dictionary) {
        if (auto* record = KindCast<ApiTableRecord>(object)) {
            if (ApiTableRecordGetName(record, &recordName) == kStatusOk) name = recordName;
        }
    }
    // Reached with no name when the object is not a table record, its name cannot be read or the
    // name is empty; item 27 then stands in.
    if (!name || !*name) name = TableCommandText(27);
    // IsReferenced is asked between the two SetMarking calls. The objects skipped above have
    // returned before the first call, so the pair stays balanced.
    object->SetMarking(1);
    if (!object->IsReferenced()) {
        context->found = 1;
        char question[1024];
        FormatToBufferN(question, sizeof question, TableCommandText(26), context->categoryName, name);
        const int answer = EditingAskYesNo(question, 0);
        // 1 erases, 0 keeps the object and a negative answer ends the whole walk. The walker
        // opened the object for reading, so it has to be upgraded before the erase; when that
        // fails it is kept.
        if (answer == 1) {
            if (DbObjectUpgradeOpen(object) == kStatusOk) DbObjectErase(object, 1);
        } else if (answer < 0) {
            context->stop = 1;
        }
    }
    object->SetMarking(0);
    // The name may point into this buffer, so it is freed only after the question has been built.
    MemFree(recordName);
    return 0;
}

// Has to run after the clearing walk, which would wipe these marks, and before the asking walk
// that relies on them. Early returns leave the marks already set in place.
void MarkAlwaysUsed() {
    // 1. The fixed records.
    for (const FixedRecord& fixed : kFixedRecords) MarkId(RecordIdByName(fixed.table, fixed.name));

    ApiDatabase* database = CurrentDatabaseWrapper();
    // 2. The header's current layer, text style and linetype.
    if (DatabaseImpl* db = database ? DatabaseImplOf(database) : nullptr) {
        const HeaderVars* header = db->HeaderVariables();
        for (int i = 0; i < 3; ++i) MarkId(header->currentIds[i]);
    }
    // 3. The command layer's current text style and dimension style, and the two special linetypes.
    if (const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy) {
        MarkIndex(copy->values[kHeaderPosCurrentIds + 1], kLegacyKindTextStyle);
        MarkIndex(copy->values[kHeaderPosCurrentIds + 3], kLegacyKindDimStyle);
    }
    MarkIndex(kLinetypePositionByBlock, kLegacyKindLinetype);
    MarkIndex(kLinetypePositionByBlock + 1, kLegacyKindLinetype);

    // 4. The named-object dictionary's multiline-style and group dictionaries.
    if (!database) return;
    ApiDictionary* root = nullptr;
    if (ApiDatabaseGetRootDictionary(database, &root, kOpenForRead) != kStatusOk || !root) return;
    ObjectId id = kNullObjectId;
    if (ApiDictionaryGetIdAt(root, kMlineStyleDictionaryKey, &id) == kStatusOk) MarkId(id);
    if (ApiDictionaryGetIdAt(root, kSecondDictionaryKey, &id) == kStatusOk) MarkId(id);
    if (const int closed = ObjectClose(root); closed != kStatusOk)
        FatalReport("The named-object dictionary did not close: %s", StatusText(closed));
}

void PurgeCommand() {
    const int mask = PurgeMaskOfOption(EditingGetOption(TableCommandText(23), TableCommandText(24)));
    if (!mask) return;
    PurgeModeSet(1);
    PurgeContext marking;
    // Marking covers all categories even when one was chosen, because a reference to a layer, say,
    // may come from a block.
    marking.mask = kPurgeAll;
    PurgeWalk(&PurgeClearStep, &marking);
    // Needs the clearing walk finished over all categories: in a single pass, clearing a later
    // record could remove a mark that an earlier one had just given it.
    PurgeWalk(&PurgeMarkWalkStep, &marking);
    MarkAlwaysUsed();
    PurgeContext asking;
    asking.mask = mask;
    asking.asking = 1;
    PurgeWalk(&PurgeConfirmStep, &asking);
    PurgeModeSet(0);
}

void PurgeInstall() {
    // Reading the hooks first and writing the whole set back leaves the other hooks as they were.
    DbObjectRootHooks hooks = DbObjectRootGetHooks();
    hooks.applicationRegister = &MarkApplication;
    DbObjectRootSetHooks(hooks);
}

void PurgeRemove() {
    DbObjectRootHooks hooks = DbObjectRootGetHooks();
    // Cleared only if it is still this function, so a hook installed over it later stays.
    if (hooks.applicationRegister == &MarkApplication) hooks.applicationRegister = nullptr;
    DbObjectRootSetHooks(hooks);
}

}  // namespace drafter

/*
 * Converts drawing objects to typed value lists and back: it lists objects and dictionary entries,
 * changes existing objects, makes new table records, and passes the current object entity through
 * a stream. Listing runs an object's own group code filing into a writer, which yields a list or
 * answers through the channel. Changing and making feed a list reader to the object's reading
 * code, then run checks that can still undo the result. Errors go to ProgramErrorNumber and the
 * return value, but a failed close or erase during cleanup ends the program. Hooks, dictionary
 * walk positions and held copies persist between calls.
 */
#include "editing/object_lists.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/db_object_root.h"
#include "database/core/dictionary_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/new_drawing.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/typed_value_filers.h"
#include "entities/ext_data.h"
#include "entities/ext_data_filing.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "foundation/text_string.h"

namespace drafter {

namespace {

// A hook may be left empty. Draw mode then counts as 0, record validation and the table lookup use
// the defaults here, saving the viewports is skipped, and no entity takes the legacy path.
ObjectListHooks g_hooks;

// Failures of closing, erasing or abandoning after a failed change end the program.
void FatalOn(int status, int line) {
    if (status != kStatusOk) FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

void SetError(int number) {
    // The number is stored in 16 bits, so kProgramErrorStatusBase plus a status must not exceed
    // 32767 to arrive unchanged.
    ProgramErrorNumber = static_cast<std::int16_t>(number);
}

int DrawModeFlags() {
    return g_hooks.drawModeFlags ? g_hooks.drawModeFlags() : 0;
}

// Channel mode: an empty answer (type word 0 at record 0) and, for the dictionary services, op word 5.
void ChannelEmptyAnswer() {
    const TypedValueChannelHooks& channel = TypedValueChannelHooksGet();
    // Without a ready channel the call does nothing, so callers only have to know that no list was
    // asked for.
    if (TypedValueChannelReady()) channel.setType(0, kChannelRecordEnd);
}
void ChannelRefused() {
    const TypedValueChannelHooks& channel = TypedValueChannelHooksGet();
    if (TypedValueChannelReady()) channel.setOp(kChannelOpServiceRefused);
}

EntityName NameOfNode(const TypedValueNode* node) {
    EntityName name{};
    // An entity name fills 8 bytes of the value: the id in the first 4, its check word in the next
    // 4. Copying bytes avoids any demand on the alignment of the value.
    std::memcpy(&name.id, node->item.value.bytes, 4);
    std::memcpy(&name.check, node->item.value.bytes + 4, 4);
    return name;
}

const TypedValueNode* FindCode(const TypedValueNode* list, int code) {
    // The first node with the code wins. The type name searches elsewhere take the last code 0
    // node instead, so this function can't replace them.
    for (; list; list = list->next)
        if (list->item.code == code) return list;
    return nullptr;
}

// The record classes programs may make, with the table each goes into.
struct RecordClass {
    // The descriptor is reached through a function, so it is looked up at the time of use and may
    // still be null. Callers test for that.
    ClassDescriptor* (*desc)();
    int kind;
};
const RecordClass kRecordClasses[] = {
    {&ApiBlockRecordClassDesc, kRecordKindBlock},       {&ApiLayerRecordClassDesc, kRecordKindLayer},
    {&ApiTextStyleRecordClassDesc, kRecordKindTextStyle}, {&ApiLinetypeRecordClassDesc, kRecordKindLinetype},
    {&ApiViewRecordClassDesc, kRecordKindView},         {&ApiUcsRecordClassDesc, kRecordKindUcs},
    {&ApiViewportRecordClassDesc, kRecordKindViewport}, {&ApiAppIdRecordClassDesc, kRecordKindAppId},
    {&ApiDimStyleRecordClassDesc, kRecordKindDimStyle},
};

// The record name a class writes under code 0: its record name, else its class name (as the object
// header writes it for a class the drawing's class map does not rename).
const char* RecordNameOfClass(const ClassDescriptor* desc) {
    if (!desc) return nullptr;
    // An extra name without text counts as no name, so the class name is used. The result points
    // into the descriptor and must not be freed.
    if (const TextString* name = desc->FirstExtraName(); name && name->Text()) return name->Text();
    return desc->NameText();
}

bool SameName(const char* a, const char* b, bool foldCase) {
    if (!foldCase) return std::strcmp(a, b) == 0;
    for (; *a && *b; ++a, ++b) {
        // toupper is undefined for negative values, which a plain char above 127 can have, hence
        // the unsigned casts.
        const auto ca = static_cast<unsigned char>(*a);
        const auto cb = static_cast<unsigned char>(*b);
        if (ca != cb && std::toupper(ca) != std::toupper(cb)) return false;
    }
    // The loop ends when either string does, so the names are equal only if both ended together.
    // "ABC" against "ABCD" stops at the null and the 'D' and yields false.
    return *a == *b;
}

// The record class of a type name; foldCase for a name mapped through the code page.
const RecordClass* RecordClassOfName(const char* typeName, bool foldCase) {
    if (!typeName) return nullptr;
    // The first row that matches is returned. The pointer refers to the static table, so it stays
    // valid and callers don't own it.
    for (const RecordClass& record : kRecordClasses) {
        const char* name = RecordNameOfClass(record.desc());
        if (name && SameName(name, typeName, foldCase)) return &record;
    }
    return nullptr;
}

// A record needs a name before it joins a table or stays changed.
int RecordNamed(ApiObject* object) {
    // An object that is not a table record has no name to check and passes.
    auto* record = KindCast<ApiTableRecord>(object);
    if (!record) return kStatusOk;
    char* name = nullptr;
    const int status = ApiTableRecordGetName(record, &name);
    // The verdict is taken before the string is released, because ApiTableRecordGetName hands over
    // memory that has to be freed here. A failed call, a null name and an empty name all give
    // kStatusInvalidName.
    const bool named = status == kStatusOk && name && name[0];
    MemFree(name);
    return named ? kStatusOk : kStatusInvalidName;
}

// The record's own validation: the references it read by name resolved in its drawing (a layer's
// linetype), as after a load.
int ValidateRecordDefault(ApiObject* object) {
    // A nameless record is refused before any reference is resolved. An object that is not a table
    // record passes both steps, so this can be called without testing the class first.
    if (const int named = RecordNamed(object); named != kStatusOk) return named;
    TableRecordImpl* impl = KindCast<ApiTableRecord>(object) ? TableRecordImplOf(object) : nullptr;
    return impl ? impl->ResolveAfterLoad() : kStatusOk;
}

int ValidateRecord(ApiObject* object) {
    // An installed hook replaces the default completely, the name check included.
    return g_hooks.validateRecord ? g_hooks.validateRecord(object) : ValidateRecordDefault(object);
}

// An object that failed after it joined the drawing: erased and closed (fatal reports when either
// fails), 1000 + status.
void EraseAfterFailure(ApiObject* object, int status) {
    // The object must still be open here: it is erased first and closed after. A fatal report
    // names the lines of this function, not those of the caller, unlike Abandon, which is given
    // the caller's line.
    FatalOn(DbObjectErase(object, 1), __LINE__);
    FatalOn(ObjectClose(object), __LINE__);
    SetError(kProgramErrorStatusBase + status);
}

// One bit for each of 32768 indexes gives 4096 bytes.
constexpr std::size_t kApplicationMaskBytes = 32768 / 8;

// Abandons a change: the object takes back the state of the copy made before the read, then closes. (A
// forced close only clears the open mode: the changes read would stay.)
void Abandon(ApiObject* object, ApiObject* before, int line) {
    // The old state has to be copied back before the close, while the object is still open for
    // writing. The copy itself stays the caller's to delete.
    if (before) DbObjectCopyFrom(ObjectImpl(object), before);
    FatalOn(ObjectClose(object), line);
}

// Writes the object's group codes (and the extended data of the applications in the set) into the writer
// and finishes it → the writer's status.
int WriteObject(ApiObject* object, TypedValueWriter* writer, int withApplications, const ApplicationSet* set) {
    ApiObjectWriteGroupCodes(object, writer, 0, nullptr);
    // Extended data is added only when it was asked for, the set is not empty and the object's own
    // group codes were written without an error.
    if (writer->Status() == kStatusOk && withApplications && set && set->bits && set->bytes > 0) {
        if (auto* store = KindCast<ExtDataStore>(DbObjectExtData(ObjectImpl(object)))) {
            // The mask covers every application index a table can have (legacy indexes are 15-bit).
            std::vector<std::uint8_t> mask(kApplicationMaskBytes, 0);
            // The set may be shorter or longer than the mask. A set of 32 bytes fills the bits of
            // indexes 0 to 255 and the rest stay 0, so those applications are left out; bytes past
            // 4096 are ignored.
            for (std::size_t i = 0; i < mask.size() && i < set->bytes; ++i) mask[i] = set->bits[i];
            const int status = ExtDataStoreWriteTagged(store, writer, 0, mask.data());
            // A failure of the extended data is passed to the writer unless it already holds one,
            // so the first error is the one kept.
            if (status != kStatusOk && writer->Status() == kStatusOk) writer->SetStatus(status);
        }
    }
    // The writer is finished even after a failure, and its status is what callers must test before
    // taking the list.
    return writer->TypedValueWriterFinish();
}

}  // namespace

ObjectListHooks ObjectListHooksInstall(const ObjectListHooks& hooks) {
    // The whole set is replaced, not merged: a hook left empty in the new set goes back to its
    // default. The returned set lets a caller put the former hooks back.
    const ObjectListHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

LegacyTableHandle* TableForTypeNameDefault(const char* name) {
    // Case is folded because the name arriving here has been through the code page mapping, which
    // may have changed its case.
    const RecordClass* record = RecordClassOfName(name, true);
    return record ? LegacyTableHandleOf(record->kind) : nullptr;
}

// ---- Objects as lists ------------------------------------------------------------------------------------

TypedValueNode* ObjectEntityToList(ObjectId name, int withApplications, const ApplicationSet* applicationSet,
                                   int listMode) {
    // An erased object gives the same empty result as an unknown id. In channel mode the return
    // value is null on success too, so the answer has to be read from the channel.
    HandleNode* node = HandleNodeResolve(ObjectIdToNode(name));
    if (!node || (node->flags & kHandleNodeErased)) {
        if (!listMode) ChannelEmptyAnswer();
        return nullptr;
    }
    const ObjectId id = ObjectIdFromNode(node);
    ApiObject* object = nullptr;
    if (ObjectOpenById(id, &object, kOpenForRead, 0, 0) != kStatusOk) {
        if (!listMode) ChannelEmptyAnswer();
        return nullptr;
    }
    // Proxies are not listed: the object is closed again and the answer is empty.
    if (DbObjectIsProxy(ObjectImpl(object))) {
        FatalOn(ObjectClose(object), __LINE__);
        if (!listMode) ChannelEmptyAnswer();
        return nullptr;
    }
    TypedValueWriter writer(listMode);
    // The list begins with the id the caller passed, while the object is opened by the id of the
    // resolved node.
    writer.TypedValueWriterBegin(name);
    EditStateSnapshot* snapshot = nullptr;
    if (object->ClassDesc() == ApiViewportClassDesc()) {
        // A paper-space viewport files the state of its view: every viewport writes its state back first.
        snapshot = EditStateCreate();
        // The read open is given up while the hook saves the viewports, and the object is opened
        // again so that the list shows the saved state. The pointer from before the close must not
        // be used, and the second open can fail on its own.
        FatalOn(ObjectClose(object), __LINE__);
        if (g_hooks.viewportsSaveAll) g_hooks.viewportsSaveAll();
        if (ObjectOpenById(id, &object, kOpenForRead, 0, 0) != kStatusOk) {
            EditStateRelease(snapshot);
            if (!listMode) ChannelEmptyAnswer();
            return nullptr;
        }
    }
    const int status = WriteObject(object, &writer, withApplications, applicationSet);
    // The snapshot is held until the group codes are written. For any class but the viewport it is
    // still null here.
    EditStateRelease(snapshot);
    FatalOn(ObjectClose(object), __LINE__);
    if (status != kStatusOk) {
        if (!listMode) ChannelEmptyAnswer();
        return nullptr;
    }
    // The writer's list passes to the caller, who owns it from here on.
    return listMode ? writer.TypedValueWriterTakeList() : nullptr;
}

// ---- Dictionaries ----------------------------------------------------------------------------------------

namespace {

// The place reached in one dictionary. last is the entry most recently given out, and continueFlag
// tells whether the next step goes on after it (nonzero) or starts at the first entry (0). A state
// lives until DictionaryWalkStatesClear, not just for one call.
struct DictionaryWalkState {
    DictionaryWalkState* next;
    ObjectId dictionary;
    ObjectId last;
    int continueFlag;
};
DictionaryWalkState* g_walks = nullptr;

DictionaryWalkState* WalkStateOf(ObjectId dictionary) {
    DictionaryWalkState** at = &g_walks;
    for (; *at; at = &(*at)->next)
        if ((*at)->dictionary == dictionary) return *at;
    // A dictionary not met before gets a state at the end of the list. next and last are not
    // assigned here, so the code depends on the allocation being filled with zeros.
    auto* state = static_cast<DictionaryWalkState*>(MemAllocElements(1, sizeof(DictionaryWalkState)));
    if (!state) return nullptr;
    state->dictionary = dictionary;
    state->continueFlag = 1;
    *at = state;
    return state;
}

// Writes a dictionary entry into a list (or the channel) → 1, or 0 after a failure of its filing.
int WriteEntry(ApiObject* entry, ObjectId entryId, TypedValueNode** result) {
    // A null result selects channel mode, otherwise a list is built. On failure *result keeps the
    // null its callers have set.
    TypedValueWriter writer(result ? 1 : 0);
    writer.TypedValueWriterBeginEntry(entryId);
    // Dictionary entries are written without extended data, as no application set is passed.
    if (WriteObject(entry, &writer, 0, nullptr) != kStatusOk) return 0;
    if (result) *result = writer.TypedValueWriterTakeList();
    return 1;
}

int DictionaryFailed(TypedValueNode** result) {
    // Returns 0 so that callers can close what they opened and end with this call as their own
    // result.
    SetError(kProgramErrorUnreadable);
    if (!result) ChannelRefused();
    return 0;
}

}  // namespace

int ObjectOpenAsDictionary(ApiDictionary** out, ObjectId id, int mode, int openErased) {
    *out = nullptr;
    ApiObject* object = nullptr;
    // After kStatusOk the caller must close the dictionary. With any other status nothing is left
    // open and *out is null.
    if (const int status = ObjectOpen(&object, id, mode, openErased); status != kStatusOk) return status;
    if (auto* dictionary = KindCast<ApiDictionary>(object)) {
        *out = dictionary;
        return kStatusOk;
    }
    FatalOn(ObjectClose(object), __LINE__);
    return kStatusWrongClass;
}

int DictionaryNextEntry(int rewind, ObjectId dictionaryId, TypedValueNode** result) {
    if (result) *result = nullptr;
    ApiDictionary* dictionary = nullptr;
    if (ObjectOpenAsDictionary(&dictionary, dictionaryId, kOpenForRead, 0) != kStatusOk)
        return DictionaryFailed(result);
    DictionaryWalkState* state = WalkStateOf(dictionaryId);
    DictionaryIterator* iterator = ApiDictionaryNewIterator(dictionary, 0);
    if (!state || !iterator) {
        delete iterator;
        FatalOn(ObjectClose(dictionary), __LINE__);
        return DictionaryFailed(result);
    }
    // A rewind leaves last as it is and only turns off the seek below, so the walk starts at the
    // first entry.
    if (rewind) state->continueFlag = 0;
    // With entries A, B, C and last at A, the seek lands on A and Next moves to B, which is then
    // written and becomes last. The call after that gives C.
    if (state->last != kNullObjectId && state->continueFlag) {
        if (iterator->Seek(state->last)) iterator->Next();
    }
    // The flag is set back at once, so a rewind holds for one call.
    state->continueFlag = 1;

    ApiObject* entry = nullptr;
    ObjectId entryId = kNullObjectId;
    for (; !iterator->Done(); iterator->Next()) {
        ApiObject* object = nullptr;
        // Entries that can't be opened and proxies are passed over without an error. The walk
        // gives out the next entry that can be read, and that one stays open after the loop.
        if (iterator->GetObject(kOpenForRead, &object) != kStatusOk || !object) continue;
        if (DbObjectIsProxy(ObjectImpl(object))) {
            FatalOn(ObjectClose(object), __LINE__);
            continue;
        }
        entry = object;
        iterator->Id(&entryId);
        break;
    }
    delete iterator;
    if (!entry) {
        // Past the last entry: an empty answer, every time until a rewind.
        if (!result) ChannelEmptyAnswer();
        FatalOn(ObjectClose(dictionary), __LINE__);
        // The end counts as success: 1 with a null list means no more entries, while 0 means a
        // failure. last is not moved, so further calls end up here again.
        return 1;
    }
    // The place moves on before the entry is written. An entry whose filing fails is reported
    // once, and the next call goes on after it instead of failing on it again.
    state->last = entryId;
    const int written = WriteEntry(entry, entryId, result);
    FatalOn(ObjectClose(entry), __LINE__);
    FatalOn(ObjectClose(dictionary), __LINE__);
    return written ? 1 : DictionaryFailed(result);
}

int DictionarySearchEntry(ObjectId dictionaryId, const char* key, int setNext, TypedValueNode** result) {
    if (result) *result = nullptr;
    ApiDictionary* dictionary = nullptr;
    // The key is tested first, so a null key fails without the dictionary being opened.
    if (!key || ObjectOpenAsDictionary(&dictionary, dictionaryId, kOpenForRead, 0) != kStatusOk)
        return DictionaryFailed(result);
    ObjectId entryId = kNullObjectId;
    ApiObject* entry = nullptr;
    if (ApiDictionaryGetIdAt(dictionary, key, &entryId) != kStatusOk ||
        ObjectOpenTyped(&entry, entryId, kOpenForRead, 0, ApiObjectClassDesc()) != kStatusOk) {
        FatalOn(ObjectClose(dictionary), __LINE__);
        return DictionaryFailed(result);
    }
    int written = 0;
    // A proxy found by its key is a failure here, while the walk passes over it silently.
    if (!DbObjectIsProxy(ObjectImpl(entry))) written = WriteEntry(entry, entryId, result);
    FatalOn(ObjectClose(entry), __LINE__);
    FatalOn(ObjectClose(dictionary), __LINE__);
    if (!written) return DictionaryFailed(result);
    // A nonzero setNext moves the walk as well: after a search that finds B among A, B, C,
    // DictionaryNextEntry without rewind gives C. With 0, or when the search fails, the walk keeps
    // its place.
    if (setNext) {
        if (DictionaryWalkState* state = WalkStateOf(dictionaryId)) {
            state->last = entryId;
            state->continueFlag = setNext;
        }
    }
    return 1;
}

void DictionaryWalkStatesClear() {
    while (g_walks) {
        // next is read before the node is freed. After this call a walk of any dictionary starts
        // at its first entry.
        DictionaryWalkState* next = g_walks->next;
        MemFree(g_walks);
        g_walks = next;
    }
}

// ---- Classification --------------------------------------------------------------------------------------

int EntityListClassify(const TypedValueNode* list, ObjectId* id) {
    *id = kNullObjectId;
    // The list must carry an entity name whose check passes. *id is null on the failures up to the
    // missing node, but is already set if only the open fails.
    const TypedValueNode* nameNode = FindCode(list, kGroupCodeEntityName);
    if (!nameNode) return kListVerdictFailed;
    const EntityName name = NameOfNode(nameNode);
    if (!EntityRefCheck(&name)) return kListVerdictFailed;
    HandleNode* node = HandleNodeResolve(ObjectIdToNode(static_cast<ObjectId>(name.id)));
    if (!node) return kListVerdictFailed;
    *id = ObjectIdFromNode(node);
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, *id, kOpenForRead, 0) != kStatusOk) return kListVerdictFailed;
    // The object is opened just to learn its kind and closed before the verdict, so the caller
    // opens it again in the mode it needs.
    const bool entity = KindCast<ApiEntity>(object) != nullptr;
    FatalOn(ObjectClose(object), __LINE__);
    if (!entity) return kListVerdictObject;
    // The legacy verdict needs both hooks, because ObjectEntityModifyFromList calls
    // legacyModifyFromList without testing it.
    if (g_hooks.legacyModifyFromList && g_hooks.legacyEntity && g_hooks.legacyEntity(*id)) return kListVerdictLegacy;
    return kListVerdictObjectHeader;
}

int EntityListClass(const TypedValueNode* list, ClassDescriptor** descriptor) {
    *descriptor = nullptr;
    const TypedValueNode* type = nullptr;
    // The search runs to the end, so a list with two type names is judged by the second.
    // ObjectEntityMakeFromList picks its type node the same way, and the two must agree.
    for (const TypedValueNode* node = list; node; node = node->next)
        if (node->item.code == kGroupCodeRecordType) type = node;
    if (!type || !type->item.value.text) return 1;
    // The name must match exactly, case included. Returns 0 when a class is found and 1 when not.
    const RecordClass* record = RecordClassOfName(type->item.value.text, false);
    if (!record || !record->desc()) return 1;
    *descriptor = record->desc();
    return 0;
}

// ---- Protected records -----------------------------------------------------------------------------------

namespace {

// One protected name or set of names for a class. A row of kind kProtectedKindFixed refuses any
// change, while kProtectedKindNamed allows changes as long as the name stays.
struct ProtectedRow {
    ClassDescriptor* (*desc)();
    int kind;
    const char* names[3];
};
// The standard records of every drawing: the two spaces, layer 0, the standard text style, the three
// special linetypes, the program's application id, the active viewport configuration and the standard
// dimension style.
const ProtectedRow kProtectedRows[kProtectedRowCount] = {
    {&ApiBlockRecordClassDesc, kProtectedKindNamed, {kBlockModelSpaceName, kBlockPaperSpaceName, nullptr}},
    {&ApiLayerRecordClassDesc, kProtectedKindNamed, {kLayerBaseName, nullptr, nullptr}},
    {&ApiTextStyleRecordClassDesc, kProtectedKindNamed, {kDefaultTextStyleName, nullptr, nullptr}},
    {&ApiLinetypeRecordClassDesc, kProtectedKindFixed, {kLinetypeByLayerName, nullptr, nullptr}},
    {&ApiLinetypeRecordClassDesc, kProtectedKindFixed, {kLinetypeByBlockName, nullptr, nullptr}},
    {&ApiLinetypeRecordClassDesc, kProtectedKindFixed, {kLinetypeContinuousName, nullptr, nullptr}},
    {&ApiAppIdRecordClassDesc, kProtectedKindFixed, {kProgramAppIdName, nullptr, nullptr}},
    {&ApiViewportRecordClassDesc, kProtectedKindNamed, {kViewportActiveName, nullptr, nullptr}},
    {&ApiDimStyleRecordClassDesc, kProtectedKindNamed, {kDefaultDimStyleName, nullptr, nullptr}},
};

bool RowNameMatches(const char* rowName, const char* name) {
    if (!rowName) return false;
    // A row name that begins with '^' matches whatever the record is called, even when it has no
    // name.
    if (rowName[0] == '^') return true;
    return name && std::strcmp(rowName, name) == 0;
}

}  // namespace

void ProtectedRecordResultFree(ProtectedRecordResult* result) {
    // Clearing the pointer makes a second call harmless.
    MemFree(result->name);
    result->name = nullptr;
}

int ProtectedRecordCheck(ProtectedRecordResult* result, ApiObject* object) {
    result->protectedFlag = 0;
    // A row of -1 means no match, which ProtectedRecordRenamed relies on. An object that isn't a
    // table record, or whose name can't be read, is left as unprotected.
    result->row = -1;
    result->name = nullptr;
    auto* record = KindCast<ApiTableRecord>(object);
    if (!record) return kStatusOk;
    char* name = nullptr;
    if (ApiTableRecordGetName(record, &name) != kStatusOk) {
        MemFree(name);
        return kStatusOk;
    }
    const ClassDescriptor* desc = object->ClassDesc();
    for (int row = 0; row < kProtectedRowCount && !result->protectedFlag; ++row) {
        const ClassDescriptor* rowClass = kProtectedRows[row].desc();
        // Rows of other classes are skipped. If the object's class is unknown, the class test is
        // left out and the names alone decide.
        if (desc && (!rowClass || !IsKindOf(desc, rowClass))) continue;
        for (const char* rowName : kProtectedRows[row].names) {
            if (RowNameMatches(rowName, name)) {
                result->protectedFlag = 1;
                result->row = row;
                break;
            }
        }
    }
    if (result->protectedFlag && kProtectedRows[result->row].kind == kProtectedKindNamed) {
        // May be changed, not renamed: the name is kept for the comparison afterwards.
        result->name = name;
        name = nullptr;
        result->protectedFlag = 0;
    }
    MemFree(name);
    return kStatusOk;
}

int ProtectedRecordRenamed(const ProtectedRecordResult* result, ApiObject* object) {
    // There is nothing to compare unless ProtectedRecordCheck matched a row that allows changes
    // and kept its name.
    if (result->row < 0 || kProtectedRows[result->row].kind != kProtectedKindNamed || !result->name) return 0;
    auto* record = KindCast<ApiTableRecord>(object);
    if (!record) return 0;
    char* name = nullptr;
    if (ApiTableRecordGetName(record, &name) != kStatusOk || !name) {
        MemFree(name);
        // A name that can't be read after the change counts as renamed, so the change is
        // abandoned.
        return 1;
    }
    // The comparison is exact: a change of case alone is a rename too.
    const int order = std::strcmp(name, result->name);
    MemFree(name);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// ---- Changing --------------------------------------------------------------------------------------------

namespace {

// Passes the entity name and, when the list's second node is the type name, that too: one item per read
// outside header capture → the filer's status.
int PassLeadingItems(TypedValueListReader* reader, const TypedValueNode* list) {
    // The type name is taken as an item here, not met as the end of an object.
    const int stop = reader->StopAtStructure();
    reader->SetStopAtStructure(0);
    // The number of reads follows the start of the list. Entity name then type name takes two
    // reads; a list that opens with the type name and goes on with another code takes one. The
    // reader then stands at the object's first own value.
    if (list->next && list->next->item.code == kGroupCodeRecordType) reader->ReadNext(nullptr);
    reader->ReadNext(nullptr);
    reader->SetStopAtStructure(stop);
    return reader->Status();
}

// The entity's space: paper when its owner is the paper-space block, or for an entity without an owner
// node when the paper layout is active.
int EntitySpaceOf(ApiObject* object) {
    ObjectId owner = kNullObjectId;
    ApiObjectGetOwnerId(object, &owner);
    // An owner id without a node is treated like no owner at all.
    if (owner == kNullObjectId || !ObjectIdToNode(owner)) return PaperSpaceActive() ? 1 : 0;
    return owner == PaperSpaceId() ? 1 : 0;
}

}  // namespace

int ObjectEntityModifyFromList(const TypedValueNode* list) {
    // Returns 0 on success and 1 on failure, the reverse of ObjectEntityMakeFromList. The number
    // is cleared first so that an old error can't be taken for one of this call.
    ProgramErrorNumber = 0;
    if (!list) {
        SetError(kProgramErrorNoList);
        return 1;
    }
    if (DrawModeFlags()) {
        SetError(kProgramErrorDrawMode);
        return 1;
    }
    TypedValueListReader reader(list);
    ObjectId id = kNullObjectId;
    const int verdict = EntityListClassify(list, &id);
    if (verdict == kListVerdictLegacy) return g_hooks.legacyModifyFromList(list);
    if (verdict != kListVerdictObject && verdict != kListVerdictObjectHeader) return 1;
    if (verdict == kListVerdictObjectHeader) {
        // For an entity the list is scanned before anything is opened, so a bad list is turned
        // down with the drawing untouched.
        if (const int status = reader.TypedValueListPrescan(); status != kStatusOk) {
            SetError(kProgramErrorStatusBase + status);
            return 1;
        }
    }
    if (const int status = PassLeadingItems(&reader, list); status != kStatusOk) {
        SetError(kProgramErrorStatusBase + status);
        return 1;
    }
    // An entity finds its header values gathered by the filer.
    if (verdict == kListVerdictObjectHeader) reader.SetReadHeader(1);

    ApiObject* object = nullptr;
    if (const int status = ObjectOpen(&object, id, kOpenForWrite, 0); status != kStatusOk) {
        SetError(kProgramErrorStatusBase + status);
        return 1;
    }
    ProtectedRecordResult protection{};
    ProtectedRecordCheck(&protection, object);
    // Only rows of the fixed kind still have the flag set here. They hold no name, so there is
    // nothing to free on this way out.
    if (protection.protectedFlag) {
        SetError(kProgramErrorProtected);
        FatalOn(ObjectClose(object), __LINE__);
        return 1;
    }
    // The state to go back to when the change is abandoned.
    ApiObject* before = DbObjectClone(ObjectImpl(object));
    // Deletes the copy on every return below, so the failure branches need only call Abandon.
    struct CopyDelete {
        ApiObject* copy;
        ~CopyDelete() { delete copy; }
    } dropBefore{before};
    // The read writes straight into the open object. From here on each refusal has to go through
    // Abandon, as a plain close would keep the values already read.
    const int read = DbObjectReadCodes(ObjectImpl(object), &reader);
    if (read != kStatusOk) {
        Abandon(object, before, __LINE__);
        ProtectedRecordResultFree(&protection);
        SetError(kProgramErrorStatusBase + read);
        return 1;
    }
    const ClassDescriptor* desc = object->ClassDesc();
    if (!desc || IsKindOf(desc, ApiTableRecordClassDesc())) {
        if (const int check = ValidateRecord(object); check != kStatusOk) {
            Abandon(object, before, __LINE__);
            ProtectedRecordResultFree(&protection);
            SetError(kProgramErrorStatusBase + check);
            return 1;
        }
    }
    // A list without a handle is accepted. One that gives a handle must name this very object in
    // both halves, otherwise the change is undone.
    const Handle64& listHandle = reader.Handle();
    if (!Handle64IsNull(listHandle)) {
        Handle64 own{};
        ApiObjectGetHandle(object, &own);
        if (own.low != listHandle.low || own.high != listHandle.high) {
            Abandon(object, before, __LINE__);
            ProtectedRecordResultFree(&protection);
            SetError(kProgramErrorOtherHandle);
            return 1;
        }
    }
    // The new name can be compared only after the read. The kept name is released right after,
    // before the outcome is acted on.
    const int renamed = ProtectedRecordRenamed(&protection, object);
    ProtectedRecordResultFree(&protection);
    if (renamed) {
        Abandon(object, before, __LINE__);
        return 1;
    }
    if (KindCast<ApiEntity>(object)) {
        const TypedValueNode* space = FindCode(list, kGroupCodeSpace);
        // A missing space code counts as 0, so an entity in paper space moves to model space when
        // the list leaves the code out. This comes after the last check that can abandon the
        // change.
        const int wanted = space && space->item.value.int16 ? 1 : 0;
        if (wanted != EntitySpaceOf(object)) EntityMoveToSpace(object, wanted);
    }
    if (const int close = ObjectClose(object); close != kStatusOk) {
        EraseAfterFailure(object, close);
        return 1;
    }
    return 0;
}

// ---- Making ----------------------------------------------------------------------------------------------

int ObjectEntityMakeFromList(const TypedValueNode* list) {
    // Returns 1 when the record was made and 0 on failure. Until TableAddRecord succeeds the
    // record belongs to this function and is deleted on failure; afterwards it belongs to the
    // drawing and must be erased and closed instead.
    ProgramErrorNumber = 0;
    if (!list) {
        SetError(kProgramErrorNoList);
        return 0;
    }
    ClassDescriptor* desc = nullptr;
    if (EntityListClass(list, &desc) != 0 || !desc || !IsKindOf(desc, ApiTableRecordClassDesc())) return 0;
    const TypedValueNode* type = nullptr;
    for (const TypedValueNode* node = list; node; node = node->next)
        if (node->item.code == kGroupCodeRecordType) type = node;
    if (!type) {
        SetError(kProgramErrorNoTypeName);
        return 0;
    }
    const char* typeText = type->item.value.text ? type->item.value.text : "";
    // The mapping changes its buffer and the list is const, so it works on a copy that includes
    // the ending null.
    std::vector<char> typeName(typeText, typeText + std::strlen(typeText) + 1);
    StrMapCodePage(typeName.data());

    TypedValueListReader reader(list);
    if (const int status = PassLeadingItems(&reader, list); status != kStatusOk) {
        SetError(kProgramErrorStatusBase + status);
        return 0;
    }
    auto* record = KindCast<ApiTableRecord>(desc->CreateInstance());
    if (!record || !ObjectImpl(record)) {
        delete record;
        SetError(kProgramErrorStatusBase + kStatusOutOfMemory);
        return 0;
    }
    const int read = DbObjectReadCodes(ObjectImpl(record), &reader);
    if (read != kStatusOk) {
        delete record;
        SetError(kProgramErrorStatusBase + read);
        return 0;
    }
    LegacyTableHandle* table =
        g_hooks.tableForTypeName ? g_hooks.tableForTypeName(typeName.data()) : TableForTypeNameDefault(typeName.data());
    if (!table || table->tableId == kNullObjectId) {
        // No table to own it: nothing is made.
        delete record;
        SetError(kProgramErrorStatusBase + kStatusNullArgument);
        return 0;
    }
    // A record joins its table only with a name (the table refuses a nameless one for good).
    if (const int check = RecordNamed(record); check != kStatusOk) {
        delete record;
        SetError(kProgramErrorStatusBase + check);
        return 0;
    }
    if (!TableAddRecord(table, record)) {
        delete record;
        // A number already set while adding is more exact and is kept; the general one fills in
        // when there is none.
        if (ProgramErrorNumber == 0) SetError(kProgramErrorAddFailed);
        return 0;
    }
    // Validation has to wait until the record is in its table, since the names it refers to are
    // looked up in its drawing.
    if (const int check = ValidateRecord(record); check != kStatusOk) {
        EraseAfterFailure(record, check);
        return 0;
    }
    if (const int close = ObjectClose(record); close != kStatusOk) {
        EraseAfterFailure(record, close);
        return 0;
    }
    return 1;
}

// ---- The stream form -------------------------------------------------------------------------------------

namespace {

// The held objects: copies of current object entities between a stream write and its read. The token in
// the stream is a slot index + 1; a slot of a released or taken object is null.
std::vector<ApiObject*>& HeldObjects() {
    // The vector holds owning pointers but does not delete them itself. Slots are not removed one
    // at a time, because that would shift the tokens already written to a stream.
    static std::vector<ApiObject*> held;
    return held;
}

void Put16(std::uint8_t* p, int value) {
    // The low byte goes first whatever the machine's byte order: 0x1234 is stored as 34 12.
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}
int Get16(const std::uint8_t* p) {
    // The cast to a signed 16-bit value restores negative numbers: FF FF reads as -1, not 65535.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

constexpr std::size_t kTypeNameLength = 6;

}  // namespace

ApiObject* CurrentObjectEntityGet(int source, std::int16_t* space) {
    if (space) *space = 0;
    // Source 0 is the only one answered. The object returned still belongs to the current entity,
    // so callers must copy it if they want to keep it.
    if (source != 0) return nullptr;
    LegacyEntityRecord& record = EntityRecord();
    if (record.TypeCode != kTypeCodeObjectEntity || !record.CurrentObject) return nullptr;
    if (space) *space = record.PaperSpace;
    return record.CurrentObject;
}

void ObjectArrayRelease() {
    for (ApiObject*& object : HeldObjects()) {
        // Deleting a null slot does nothing, so objects already taken are not released twice.
        // Numbering starts again at 1 for the next copy held.
        delete object;
        object = nullptr;
    }
    HeldObjects().clear();
}

int ObjectArrayCount() {
    int count = 0;
    // Empty slots are left out: after three writes and one object taken by a read, the count is 2
    // while the vector still has 3 slots.
    for (const ApiObject* object : HeldObjects()) count += object ? 1 : 0;
    return count;
}

int CurrentObjectEntityStreamWrite(int source, PagedFile* stream) {
    std::int16_t space = 0;
    ApiObject* object = CurrentObjectEntityGet(source, &space);
    // The object must be open to be copied. If there is no copy or no stream, all held objects are
    // released, not just this one.
    ApiObject* copy = object && DbObjectIsOpen(object) ? DbObjectClone(ObjectImpl(object)) : nullptr;
    if (!copy || !stream) {
        delete copy;
        ObjectArrayRelease();
        return 0;
    }
    HeldObjects().push_back(copy);
    // The size after the push is the slot index + 1: the first copy sits in slot 0 and gets token
    // 1. Token 0 therefore never stands for an object.
    const auto token = static_cast<std::uint32_t>(HeldObjects().size());
    std::uint8_t bytes[kObjectEntityStreamSize] = {};
    std::uint8_t* p = bytes;
    // The fields take 21 bytes: code and length (4), the name with its ending null (7), code and
    // token (6), code and space (4). The token so starts at byte 13 and the space value at byte
    // 19. CurrentObjectEntityStreamRead steps through the same offsets, so both must change
    // together.
    Put16(p, kGroupCodeRecordType);
    Put16(p + 2, static_cast<int>(kTypeNameLength));
    std::memcpy(p + 4, kObjectEntityStreamTypeName, kTypeNameLength + 1);
    p += 4 + kTypeNameLength + 1;
    Put16(p, 1071);
    for (int i = 0; i < 4; ++i) p[2 + i] = static_cast<std::uint8_t>(token >> (8 * i));
    p += 6;
    Put16(p, kGroupCodeSpace);
    Put16(p + 2, space);
    return StreamWrite(bytes, 1, sizeof bytes, stream) == sizeof bytes ? 1 : 0;
}

int CurrentObjectEntityStreamRead(PagedFile* stream, int makeCurrent) {
    // If the current entity is of another type, the call ends before any byte is read or any held
    // object released.
    if (EntityRecord().TypeCode != kTypeCodeObjectEntity) return 0;
    std::uint8_t bytes[kObjectEntityStreamSize] = {};
    const bool whole = stream && StreamRead(bytes, 1, sizeof bytes, stream) == sizeof bytes;
    const std::uint8_t* p = bytes;
    const bool typeOk = whole && Get16(p) == kGroupCodeRecordType && Get16(p + 2) == kTypeNameLength &&
                        std::memcmp(p + 4, kObjectEntityStreamTypeName, kTypeNameLength + 1) == 0;
    p += 4 + kTypeNameLength + 1;
    std::uint32_t token = 0;
    // The token is rebuilt low byte first, as it was written. After a short read this is still
    // within the array, and typeOk keeps the value from being used.
    for (int i = 0; i < 4; ++i) token |= static_cast<std::uint32_t>(p[2 + i]) << (8 * i);
    // The order matters: the range test has to come before the slot is read. An empty slot means
    // that the object was already taken, so a token can be made current once.
    const bool tokenOk = typeOk && Get16(p) == 1071 && token != 0 && token <= HeldObjects().size() &&
                         HeldObjects()[token - 1] != nullptr;
    p += 6;
    if (!tokenOk || Get16(p) != kGroupCodeSpace) {
        ObjectArrayRelease();
        return 0;
    }
    // With makeCurrent 0 the record is only read and checked; the copy stays held and its token
    // can be used again.
    if (makeCurrent) {
        ApiObject* object = HeldObjects()[token - 1];
        // The slot is emptied before the object is handed over, so ObjectArrayRelease can't delete
        // what the current entity now owns.
        HeldObjects()[token - 1] = nullptr;
        // The copy is the current entity's from now on: released with it.
        CurrentObjectSet(object, 1);
        EntityRecord().PaperSpace = static_cast<std::int16_t>(Get16(p + 2));
    }
    return 1;
}

}  // namespace drafter

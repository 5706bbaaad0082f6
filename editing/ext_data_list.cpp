/*
 * Keeps the command layer's extended-data lists, each a thin handle on a raw store plus an
 * optional read position. Ready is the common gate: it creates or loads the store on first need,
 * so a list may start with just an entity id. Reading goes from ExtDataReadNext, which makes the
 * iterator, to repeated ExtDataReadItem calls that turn raw nodes into items through FromRaw;
 * appending goes the other way through ToRaw. Text and chunk memory belongs to the item until
 * ExtDataItemClear frees it. Two process-wide CRC registers, one for reading and one for writing,
 * follow the bytes that pass through the stream wrappers.
 */
#include "editing/ext_data_list.h"

#include <cstring>

#include "database/api/api_impl_interfaces.h"
#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "drawingfile/new_drawing.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_open.h"
#include "editing/legacy_ids.h"
#include "entities/ext_data.h"
#include "entities/ext_data_filing.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// Reads and writes fold into separate registers, so writing a list does not disturb a check that
// is running over input.
Crc16Register g_readerCrc = {kCrc16SeedLow, kCrc16SeedHigh};
Crc16Register g_writerCrc = {kCrc16SeedLow, kCrc16SeedHigh};

[[noreturn]] void Misuse(const char* what, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, what);
}
[[noreturn]] void Failed(int status, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

ExtDataStore* StoreOf(const ExtDataList* list) {
    return static_cast<ExtDataStore*>(list->ListObject);
}

// A store loaded by LoadStore is constructed without a database, hence the fallback to the current
// drawing when table indexes have to be resolved.
ApiDatabase* DatabaseOf(const ExtDataList* list) {
    ExtDataStore* store = StoreOf(list);
    return store && store->Database() ? store->Database() : CurrentDatabaseWrapper();
}

// The entity's items copied into a new store (an empty one when it has none) → 0 or the open's status.
// An entity that is open already (the current entity raised to write, say) is read as it is held: a
// second open for read would conflict with the write.
int LoadStore(ObjectId id, ExtDataStore** out) {
    const HandleNode* node = ObjectIdToNode(id);
    ApiObject* held = node ? HandleNodeObject(node) : nullptr;
    // An object can be in memory without being open. Only one that is already open is read
    // directly; otherwise the open below replaces the pointer.
    const bool open = held && DbObjectIsOpen(held);
    ApiObject* object = held;
    if (!open) {
        if (const int status = ObjectOpen(&object, id, kOpenForRead, 1); status != kStatusOk) return status;
    }
    auto* store = new ExtDataStore();
    if (const ObjectBase* own = DbObjectGetExtData(ObjectImpl(object))) store->Assign(own);
    // Only an open made here is undone. Closing an object that a caller already held open would
    // take it away from that caller.
    if (!open) {
        if (const int closed = ObjectClose(object); closed != kStatusOk) Failed(closed, __LINE__);
    }
    *out = store;
    return kStatusOk;
}

// Makes sure the list has its list object: loaded from the source entity, or empty when the entity has
// none. A list without either is misuse.
ExtDataStore* Ready(ExtDataList* list, int line) {
    if (!list) Misuse("no extended-data list", line);
    if (list->ListObject) return StoreOf(list);
    if (list->SourceId == kNullObjectId) Misuse("the extended-data list is not ready", line);
    ExtDataStore* store = nullptr;
    // The flag already says that the entity has no items, so an empty store is made without
    // opening the entity at all.
    if (list->Flags & kExtDataListNoData) {
        store = new ExtDataStore();
    } else if (const int status = LoadStore(list->SourceId, &store); status != kStatusOk) {
        Failed(status, line);
    }
    list->ListObject = store;
    return store;
}

ExtDataIterator* Position(const ExtDataList* list) {
    return static_cast<ExtDataIterator*>(list->CurrentItem);
}

// The iterator is built on the store, so functions that empty the store drop the position first.
// Deleting a null position does nothing.
void DropPosition(ExtDataList* list) {
    delete list->CurrentItem;
    list->CurrentItem = nullptr;
}

int CountItems(const ExtDataStore* store) {
    int count = 0;
    ExtDataIterator it(store);
    while (!it.AtEnd()) {
        ++count;
        // The item is counted before the step, so the last one is included even though moving past
        // it does not answer kStatusOk.
        if (it.Next() != kStatusOk) break;
    }
    return count;
}

// A raw item of the store in the command layer's form; the item takes over a text or a chunk.
void FromRaw(TypedValueNode* raw, ExtDataItem* item, int line) {
    TypedValueData& v = raw->item.value;
    const int code = raw->item.code;
    item->Value = ExtDataValue{};
    switch (code) {
        case kXdText:
            item->Value.string.text = v.text;
            item->Value.string.length = v.text ? static_cast<std::int32_t>(std::strlen(v.text)) : 0;
            // The item now owns the text. Nulling the raw pointer keeps the ExtDataRawItemFree
            // call in ExtDataReadItem from releasing the same memory; the chunk case does
            // likewise.
            v.text = nullptr;
            break;
        case kXdApplication:
            // Items carry 16-bit table indexes where the store holds object ids, so application
            // and layer references are translated here and back again in ToRaw.
            item->Value.index = static_cast<std::int16_t>(IndexFromObjectId(v.id, kLegacyKindAppId));
            break;
        case kXdControl:
            item->Value.control = static_cast<std::uint8_t>(v.int16);
            break;
        case kXdLayer:
            item->Value.index = static_cast<std::int16_t>(IndexFromObjectId(v.id, kLegacyKindLayer));
            break;
        case kXdChunk:
            item->Value.chunk.length = v.chunk.count;
            item->Value.chunk.bytes = v.chunk.bytes;
            v.chunk.bytes = nullptr;
            break;
        case kXdHandle:
            std::memcpy(item->Value.handle, v.handle, sizeof v.handle);
            break;
        case kXdInt16:
            item->Value.int16 = v.int16;
            break;
        case kXdInt32:
            item->Value.int32 = v.int32;
            break;
        default:
            if (code >= kXdPointFirst && code <= kXdPointLast) {
                std::memcpy(item->Value.point, v.point, sizeof v.point);
            } else if (code >= kXdRealFirst && code <= kXdRealLast) {
                item->Value.real = v.real;
            } else {
                Misuse("unknown extended-data group code", line);
            }
    }
    // The kind is the distance from the text code: group code 1070 gives kind 70, and a text gives
    // 0. ToRaw adds the same base back.
    item->Kind = static_cast<std::uint8_t>(code - kXdText);
}

// The item in the store's raw form → 1, or 0 when a layer index names no layer.
int ToRaw(const ExtDataItem* item, TypedValueNode* raw, ApiDatabase* database, int line) {
    *raw = TypedValueNode{};
    const int code = kXdText + item->Kind;
    raw->item.code = static_cast<std::int16_t>(code);
    TypedValueData& v = raw->item.value;
    switch (code) {
        case kXdText:
            // The raw node only borrows the pointer. The item still owns the text, so after ToRaw
            // it is the item that gets cleared and not the node.
            v.text = item->Value.string.text;
            return 1;
        case kXdApplication:
            ObjectIdFromIndex(&v.id, item->Value.index, kLegacyKindAppId, database);
            return 1;
        case kXdControl:
            v.int16 = item->Value.control;
            return 1;
        case kXdLayer:
            // A failed lookup and a null id are both answered with 0, which makes ExtDataAppend
            // discard the item instead of storing a reference to no layer.
            if (ObjectIdFromIndexSlow(&v.id, item->Value.index, kLegacyKindLayer, database) != kStatusOk) return 0;
            return v.id != kNullObjectId ? 1 : 0;
        case kXdChunk:
            v.chunk.count = item->Value.chunk.length;
            v.chunk.bytes = item->Value.chunk.bytes;
            return 1;
        case kXdHandle:
            std::memcpy(v.handle, item->Value.handle, sizeof v.handle);
            return 1;
        case kXdInt16:
            v.int16 = item->Value.int16;
            return 1;
        case kXdInt32:
            v.int32 = item->Value.int32;
            return 1;
        default:
            if (code >= kXdPointFirst && code <= kXdPointLast) {
                std::memcpy(v.point, item->Value.point, sizeof v.point);
                return 1;
            }
            if (code >= kXdRealFirst && code <= kXdRealLast) {
                v.real = item->Value.real;
                return 1;
            }
            Misuse("unknown extended-data item kind", line);
    }
}

}  // namespace

// The fields are overwritten without deleting what they pointed to, so a list that still holds a
// store or a position has to be released first.
void ExtDataListInit(ExtDataList* list) {
    if (!list) Misuse("no extended-data list", __LINE__);
    ApiDatabase* database = CurrentDatabaseWrapper();
    list->ListObject = new ExtDataStore(database);
    list->SourceId = kNullObjectId;
    list->CurrentItem = nullptr;
    list->Flags = kExtDataListChanged;
}

void ExtDataListRewind(ExtDataList* list, ExtDataItem* item) {
    ExtDataStore* store = Ready(list, __LINE__);
    if (!item) Misuse("no extended-data item", __LINE__);
    // The item is only marked empty, with nothing freed, so it must not own a text or chunk on
    // entry. The mark matters for a zeroed item, whose kind 0 would otherwise mean text.
    item->Kind = kExtDataItemEmpty;
    DropPosition(list);
    // The database is noted before the clear and set again after it, so that later appends resolve
    // indexes in the same drawing.
    ApiDatabase* database = store->Database();
    ExtDataStoreClear(store);
    store->SetDatabase(database);
    list->Flags |= kExtDataListChanged;
}

int ExtDataAppend(ExtDataList* list, ExtDataItem* item) {
    ExtDataStore* store = Ready(list, __LINE__);
    if (!item) Misuse("no extended-data item", __LINE__);
    TypedValueNode raw{};
    if (ToRaw(item, &raw, DatabaseOf(list), __LINE__)) {
        // A store loaded from an entity may have no database yet; it gets one before its first
        // append.
        if (!store->Database()) store->SetDatabase(DatabaseOf(list));
        if (const int status = ExtDataStoreAppendRaw(store, &raw); status != kStatusOk) Failed(status, __LINE__);
        list->Flags |= kExtDataListChanged;
    }
    // This runs for a dropped item too, so the caller can refill the item in either case without
    // freeing anything.
    ExtDataItemClear(item);
    return 0;
}

// Despite the name no item is delivered here. The call replaces any earlier position with a new
// iterator, and ExtDataReadItem then fetches the items one by one.
int ExtDataReadNext(ExtDataList* list, ExtDataItem* item) {
    if (item) item->Kind = kExtDataItemEmpty;
    if (ExtDataRemaining(list) == 0) return 0;
    ExtDataStore* store = Ready(list, __LINE__);
    DropPosition(list);
    list->CurrentItem = new ExtDataIterator(store);
    return 1;
}

int ExtDataReadItem(ExtDataList* list, ExtDataItem* item) {
    if (!item) Misuse("no extended-data item", __LINE__);
    // The previous content is freed on each call, which lets a loop reuse one item. The item must
    // therefore be initialised before the first call, since its kind decides what is freed.
    ExtDataItemClear(item);
    if (ExtDataRemaining(list) == 0) return 0;
    ExtDataIterator* it = Position(list);
    if (!it) Misuse("the extended-data list has no reading position", __LINE__);
    if (it->AtEnd()) return 0;
    TypedValueNode raw{};
    if (const int status = it->GetRawItem(&raw); status != kStatusOk) Failed(status, __LINE__);
    FromRaw(&raw, item, __LINE__);
    ExtDataRawItemFree(&raw);
    const int status = it->Next();
    // Running off the end is expected after the last item. That item is still returned with 1, and
    // the next call finds AtEnd and answers 0.
    if (status != kStatusOk && status != kStatusIteratorDone) Failed(status, __LINE__);
    return 1;
}

int ExtDataRemaining(ExtDataList* list) {
    if (!list) Misuse("no extended-data list", __LINE__);
    // The flag is tested before Ready, so asking for the count of an entity without data does not
    // create a store.
    if (list->Flags & kExtDataListNoData) return 0;
    return CountItems(Ready(list, __LINE__));
}

int ExtDataItemClear(ExtDataItem* item) {
    const int old = item->Kind;
    // Only kinds 0 and 4 own memory. A control item whose value was replaced by its fixed text
    // keeps kind 2, so that constant text is not freed.
    if (old == kXdText - kXdText) {
        MemFree(item->Value.string.text);
    } else if (old == kXdChunk - kXdText) {
        MemFree(item->Value.chunk.bytes);
    }
    item->Value = ExtDataValue{};
    item->Kind = kExtDataItemEmpty;
    return old;
}

int ExtDataListReset(ExtDataList* list) {
    ExtDataStore* store = Ready(list, __LINE__);
    DropPosition(list);
    ApiDatabase* database = store->Database();
    ExtDataStoreClear(store);
    store->SetDatabase(database);
    list->SourceId = kNullObjectId;
    // The no-data flag has to go, because ExtDataRemaining answers 0 as long as it is set,
    // whatever is appended later.
    list->Flags = static_cast<std::uint16_t>((list->Flags & ~kExtDataListNoData) | kExtDataListChanged);
    return 0;
}

void ObjectPairRelease(ExtDataList* list) {
    if (!list) Misuse("no extended-data list", __LINE__);
    LegacyExtDataHolderRelease(list);
}

int ExtDataRoom(ObjectId entityId) {
    ExtDataStore* store = nullptr;
    if (LoadStore(entityId, &store) != kStatusOk) return 0;
    const int count = CountItems(store);
    delete store;
    // The entity is counted through a temporary copy. With 3 items stored the answer is 16383 - 3
    // = 16380.
    return kExtDataListItemMax - count;
}

int ExtDataControlText(ExtDataItem* item) {
    if (!item || item->Value.control >= kExtDataControlCount) return 0;
    // The text pointer shares the union with the control byte and overwrites it, so the item can
    // no longer be passed to ToRaw as a control value.
    item->Value.controlText = kExtDataControlTexts[item->Value.control];
    return 1;
}

int ExtDataControlIndex(const char* text) {
    if (!text) return -1;
    for (int i = 0; i < kExtDataControlCount; ++i) {
        if (std::strcmp(text, kExtDataControlTexts[i]) == 0) return i;
    }
    return -1;
}

int ExtDataCopyForApp(ExtDataList* src, ExtDataList* dst) {
    ExtDataStore* from = Ready(src, __LINE__);
    ExtDataStore* to = Ready(dst, __LINE__);
    const ObjectId application = ExtDataAppIdByName(kProgramAppIdName, DatabaseOf(src));
    if (application == kNullObjectId) return 0;
    ExtDataIterator it(from);
    if (it.SeekApp(application) != kStatusOk) return 0;
    // The section found by the seek is the stop mark: the loop ends when the iterator leaves it or
    // runs out of items. Stepping before the first read skips the application name itself.
    const ExtDataSection* section = it.Section();
    if (!to->Database()) to->SetDatabase(DatabaseOf(dst));
    while (it.Next() == kStatusOk && it.Section() == section) {
        TypedValueNode raw{};
        if (it.GetRawItem(&raw) != kStatusOk) return 0;
        const int status = ExtDataStoreAppendRawTo(to, application, &raw);
        ExtDataRawItemFree(&raw);
        if (status != kStatusOk) return 0;
    }
    dst->Flags |= kExtDataListChanged;
    return 1;
}

int ExtDataSeekPastApp(ExtDataList* list) {
    if (ExtDataRemaining(list) == 0) return 0;
    ExtDataStore* store = Ready(list, __LINE__);
    const ObjectId application = ExtDataAppIdByName(kExtDataViewportAppName, DatabaseOf(list));
    if (application == kNullObjectId) return 0;
    auto* it = new ExtDataIterator(store);
    // The new iterator is moved into place before the old position is dropped, so a failed seek
    // leaves the list's reading position as it was.
    if (it->SeekApp(application) != kStatusOk || it->Next() != kStatusOk) {
        delete it;
        return 0;
    }
    DropPosition(list);
    list->CurrentItem = it;
    return 1;
}

void ExtDataWrite(ExtDataList* list, PagedFile* stream) {
    ExtDataStore* store = Ready(list, __LINE__);
    const int size = ExtDataStoreLegacySize(store);
    // The size goes out low byte first whatever the machine's byte order: 300, or 0x012C, is
    // written as 2C 01.
    const std::uint8_t word[2] = {static_cast<std::uint8_t>(size & 0xFF),
                                  static_cast<std::uint8_t>((size >> 8) & 0xFF)};
    if (StreamWriteCrc(word, 1, sizeof word, stream) != sizeof word) Failed(kStatusIoError, __LINE__);
    if (const int status = ExtDataStoreWriteLegacy(store, stream); status != kStatusOk) Failed(status, __LINE__);
}

int ExtDataRead(ExtDataList* list, PagedFile* stream, int count, int quiet) {
    // With quiet set the reader's register runs on, so the bytes of this list join the CRC of what
    // was read before.
    if (!quiet) Crc16Reset();
    ExtDataListInit(list);
    ExtDataStore* store = StoreOf(list);
    const int status = ExtDataStoreReadLegacy(store, stream, count);
    if (status != kStatusOk) {
        // Items read before the failure are thrown away, so a caller sees either the whole list or
        // an empty one, still tied to its database.
        ApiDatabase* database = store->Database();
        ExtDataStoreClear(store);
        store->SetDatabase(database);
    }
    return status;
}

// ---- Streams with a running CRC ---------------------------------------------------------------------

Crc16Register& StreamReaderCrc() {
    return g_readerCrc;
}
Crc16Register& StreamWriterCrc() {
    return g_writerCrc;
}

void Crc16Reset() {
    Crc16Seed(&g_readerCrc);
}

void Crc16Update(const void* bytes, std::size_t length) {
    Crc16UpdateState(&g_readerCrc, bytes, length);
}

std::size_t StreamReadCrc(void* buffer, std::size_t size, std::size_t count, PagedFile* stream) {
    const std::size_t done = StreamRead(buffer, size, count, stream);
    // Only the items that really arrived are folded in, so after a short read the register covers
    // done * size bytes and not the amount requested.
    Crc16UpdateState(&g_readerCrc, buffer, done * size);
    return done;
}

std::size_t StreamWriteCrc(const void* buffer, std::size_t size, std::size_t count, PagedFile* stream) {
    const std::size_t done = StreamWrite(buffer, size, count, stream);
    Crc16UpdateState(&g_writerCrc, buffer, done * size);
    return done;
}

void ExtDataListHooksInstall() {
    ExtDataStreamHooksSet(&StreamReadCrc, &StreamWriteCrc);
}

// Works in one pass with begin as the state. For kinds 1 (index 5), 0, 70, 1 (index 7), 0, looking
// for 5 gives app 0, begin 1, end 3; looking for 7 gives app 3, begin 4, end 5. An application
// without items gives begin equal to end.
ExtDataItemSection ExtDataSectionFind(const std::vector<ExtDataItem>& items, int app) {
    ExtDataItemSection s;
    if (app < 0) return s;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        if (items[static_cast<std::size_t>(i)].Kind != 1) continue;  // an application item
        // The section is already open, so this application item closes it. The test comes before
        // the index comparison, so only the first match counts.
        if (s.begin >= 0) {
            s.end = i;
            return s;
        }
        if (items[static_cast<std::size_t>(i)].Value.index == app) {
            s.app = i;
            s.begin = i + 1;
        }
    }
    if (s.begin >= 0) s.end = static_cast<int>(items.size());
    return s;
}

}  // namespace drafter

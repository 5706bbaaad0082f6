// Extended entity data: the store, its sections of packed items, the walk and the named and raw forms.
#include "entities/ext_data.h"

#include <cstring>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/core/db_object_root.h"
#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "foundation/char_class.h"
#include "foundation/code_page.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

// Keeps the extra data that applications attach to an object as a linked list of sections, one per
// application id, with the items of a section packed end to end in one byte buffer. Appending
// checks an item, reserves room and writes its bytes; reading steps from item to item by packed
// size and decodes the one it stands on. Named items carry texts, raw items carry ids, indexes and
// handle bytes, and conversions join the two. Sections share one spare buffer kept in process
// globals. A store must be bound to a database before its items can be decoded.
const char* const kExtDataControlTexts[kExtDataControlCount] = {"{", "}", "|"};

namespace ext_data_detail {

// The one spare buffer of the process (the largest released so far).
std::uint8_t* g_spareBuffer = nullptr;
// Goes with g_spareBuffer: the two change together, and a capacity of 0 means that there is no
// spare.
std::uint32_t g_spareCapacity = 0;

// The packed size of the item at p (left bytes from p to the end of the section); 0 for an unknown code
// byte. A size that the bytes left cannot hold comes out larger than left.
std::uint32_t PackedSize(const std::uint8_t* p, std::uint32_t left) {
    // Reads the code byte at once, so left must be at least 1; the walk answers the end of a
    // section before it asks for a size.
    switch (p[0]) {
        case 0x00:
            if (left < 3) return left + 1;
            // Code byte, two length bytes (low byte first) and a code page byte come before the
            // characters: "abc" has the bytes 03 00 for its length and takes 3 + 4 = 7.
            return (static_cast<std::uint32_t>(p[1]) | (static_cast<std::uint32_t>(p[2]) << 8)) + 4;
        case 0x02:
            return 2;
        case 0x03:
        case 0x05:
        case 0x28:
        case 0x29:
        case 0x2A:
            return 9;
        case 0x04:
            if (left < 2) return left + 1;
            // A chunk is its code byte, a count byte and the bytes themselves, so a count of 10
            // takes 12.
            return static_cast<std::uint32_t>(p[1]) + 2;
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
            // One code byte and three doubles of 8 bytes: 1 + 24 = 25.
            return 25;
        case 0x46:
            return 3;
        case 0x47:
            return 5;
        default:
            // Callers must take 0 as damage. Used as a step it would leave a walk on the same item
            // for ever.
            return 0;
    }
}

// Reads n bytes with the lowest first whatever the byte order of the machine, by starting at the
// highest: 34 12 gives 0x12, then 0x1234. PutLe is the inverse, so packed sections look the same
// on each platform.
std::uint64_t GetLe(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
void PutLe(std::uint8_t* p, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i, v >>= 8) p[i] = static_cast<std::uint8_t>(v & 0xFF);
}
// The bits are copied rather than the pointer cast, because an item can start at any offset and
// its double need not be aligned.
double GetDouble(const std::uint8_t* p) {
    const std::uint64_t bits = GetLe(p, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
void PutDouble(std::uint8_t* p, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    PutLe(p, bits, 8);
}

// Index 0 counts as 1. A text stored under 0 and read while the current page is 1 therefore
// compares equal and is not converted.
int NormalCodePage(int index) {
    return index == 0 ? 1 : index;
}

// Hands the section's buffer to the spare when it is larger than the spare's, else frees it.
void ReleaseBuffer(ExtDataSection* section) {
    // Clears buffer and capacity but leaves length alone, so a caller whose section still has
    // bytes must set a new buffer straight after. With a spare of 100 bytes, a released buffer of
    // 300 replaces it and the 100 are freed; a released buffer of 50 is itself freed.
    if (!section->buffer) return;
    if (section->capacity > g_spareCapacity) {
        MemFree(g_spareBuffer);
        g_spareBuffer = section->buffer;
        g_spareCapacity = section->capacity;
    } else {
        MemFree(section->buffer);
    }
    section->buffer = nullptr;
    section->capacity = 0;
}

void SwapWithSpare(ExtDataSection* section) {
    // There must be a spare, and it must hold section->length bytes; both callers test this first.
    // The section's bytes move over and its old buffer becomes the spare, whose contents no longer
    // matter.
    std::memcpy(g_spareBuffer, section->buffer, section->length);
    std::uint8_t* buffer = section->buffer;
    const std::uint32_t capacity = section->capacity;
    section->buffer = g_spareBuffer;
    section->capacity = g_spareCapacity;
    g_spareBuffer = buffer;
    g_spareCapacity = capacity;
}

// The new section holds no bytes and is not yet in the store's list; the caller links it with
// LinkLast or destroys it. Its legacy size starts at -1, which means not computed yet.
ExtDataSection* NewSection(ExtDataStore* store, ObjectId application) {
    auto* section = static_cast<ExtDataSection*>(MemAllocObject(sizeof(ExtDataSection)));
    if (!section) return nullptr;
    *section = ExtDataSection{nullptr, store, 0, 0, -1, application, nullptr};
    return section;
}

// Adds at the end, since the appending functions write to the store's last section. Both ends are
// kept right: in an empty list the section becomes first and last at once. The store pointer is
// set again because a section taken out earlier may come back here.
void LinkLast(ExtDataStore* store, ExtDataSection* section) {
    section->next = nullptr;
    section->store = store;
    if (store->Last()) {
        store->Last()->next = section;
    } else {
        store->SetFirst(section);
    }
    store->SetLast(section);
}

void DestroySections(ExtDataStore* store) {
    ExtDataSection* section = store->First();
    while (section) {
        // The next pointer is read before the section is freed, as it lies in the freed memory.
        ExtDataSection* next = section->next;
        ExtDataSectionDestroy(section);
        section = next;
    }
    store->SetFirst(nullptr);
    store->SetLast(nullptr);
}

// The legacy size of the item at the position.
int ItemLegacySize(const ExtDataSection* section, int position) {
    // Legacy and packed sizes differ for two kinds. A text counts its characters after conversion
    // and cutting plus 2, so "abc" counts 5 against 7 packed, and a layer counts 3 against 9.
    // These figures must agree with those that ExtDataSectionAppend adds up.
    const std::uint8_t* p = section->buffer + position;
    switch (p[0]) {
        case 0x00: {
            int n = 0;
            const char* text = nullptr;
            char* holder = nullptr;
            // The function expects the length bytes, not the code byte, hence p + 1. Just the
            // count is wanted here, so the converted text is freed at once.
            ExtDataTextToLegacy(&n, &text, &holder, p + 1, section->application);
            MemFree(holder);
            return n + 2;
        }
        case 0x02:
            return 2;
        case 0x03:
            return 3;
        case 0x04:
            return p[1] + 2;
        default:
            return static_cast<int>(PackedSize(p, section->length - position));
    }
}

// A copy of a section's bytes into a new section of store; null when memory fails.
ExtDataSection* CopySection(ExtDataStore* store, const ExtDataSection* from) {
    // The copy is not linked; that is left to the caller. An empty source gets no buffer, and the
    // legacy size is carried over because the bytes are the same.
    ExtDataSection* section = NewSection(store, from->application);
    if (!section) return nullptr;
    if (from->length) {
        std::uint8_t* p = ExtDataSectionReserve(section, from->length);
        if (!p) {
            ExtDataSectionDestroy(section);
            return nullptr;
        }
        std::memcpy(p, from->buffer, from->length);
    }
    section->legacySize = from->legacySize;
    return section;
}

bool IsStore(const ObjectBase* object) {
    if (!object) return false;
    const ClassDescriptor* want = ExtDataStoreClassDesc();
    const ClassDescriptor* have = object->ClassDesc();
    // While the store class has no descriptor, an object matches when it has none either;
    // otherwise its class must be the store class or derive from it.
    if (!want) return have == nullptr;
    return have && IsKindOf(have, want);
}

char* CopyText(const char* text) {
    const std::size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(MemAlloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

// The id of a record by name in the database's table of that kind.
ObjectId RecordIdByName(const char* name, ApiDatabase* database, int kind) {
    // Every failure, from a missing name to a table that does not open, comes out as the null id,
    // so callers have one test to make. Once the table is open, each path reaches the ObjectClose
    // below.
    if (!name || !database) return kNullObjectId;
    const DatabaseImpl* db = DatabaseImplOf(database);
    if (!db) return kNullObjectId;
    ApiSymbolTable* table = nullptr;
    if (ObjectOpenAsTable(&table, db->TableId(kind), kOpenForRead, 0) != kStatusOk) return kNullObjectId;
    ObjectId id = kNullObjectId;
    if (SymbolTableImpl* impl = SymbolTableImplOf(table)) {
        if (impl->TableFindRecord(name, &id, 0, 0) != kStatusOk) id = kNullObjectId;
    }
    ObjectClose(table);
    return id;
}

}  // namespace ext_data_detail

// ---- Ids, handles and names -------------------------------------------------------------------------------

ApiDatabase* ExtDataDatabaseOfId(ObjectId id) {
    if (id == kNullObjectId) return nullptr;
    const HandleNode* node = ObjectIdToNode(id);
    return node ? HandleNodeDatabase(node) : nullptr;
}

// Writes the handle of the node that the id resolves to; a null id or one without a node gives the
// bytes of a default handle. Layers are stored this way, and ExtDataIdOfHandleBytes turns the
// bytes back into an id.
void ExtDataHandleBytesOfId(ObjectId id, std::uint8_t* out) {
    const HandleNode* node = id == kNullObjectId ? nullptr : ObjectIdToNode(id);
    Handle64ToBytes(node ? HandleNodeHandle(HandleNodeResolve(node)) : Handle64{}, out);
}

int ExtDataIdOfHandleBytes(ApiDatabase* database, const std::uint8_t* bytes, ObjectId* out) {
    *out = kNullObjectId;
    if (!database) return kStatusNoHandle;
    return ApiDatabaseIdFromHandle(database, out, 0, Handle64FromBytes(bytes), 0);
}

ObjectId ExtDataAppIdByName(const char* name, ApiDatabase* database) {
    return ext_data_detail::RecordIdByName(name, database, kRecordKindAppId);
}

ObjectId ExtDataLayerIdByName(const char* name, ApiDatabase* database) {
    return ext_data_detail::RecordIdByName(name, database, kRecordKindLayer);
}

// Replaces an id by the name of its record, as a new text that the caller frees. A null id or a
// record that does not open answers kStatusErased, which GetItemsFrom takes as a reason to pass
// over the item, not to stop.
int ExtDataNameOfId(TypedValueData* value, ObjectId id) {
    ApiTableRecord* record = nullptr;
    if (id == kNullObjectId || ObjectOpenAsTableRecord(&record, id, kOpenForRead, 0) != kStatusOk)
        return kStatusErased;
    const TableRecordImpl* impl = TableRecordImplOf(record);
    const char* name = impl && impl->NameField() ? impl->NameField() : "";
    char* copy = ext_data_detail::CopyText(name);
    ObjectClose(record);
    if (!copy) return kStatusOutOfMemory;
    value->text = copy;
    return kStatusOk;
}

// Gives the text as the legacy form counts it: in the current code page and at most 255 bytes. The
// result points into the packed bytes when no conversion is needed, else into holder, which the
// caller frees after use. It is bounded by outLength; a text taken from the packed bytes has no
// terminator.
void ExtDataTextToLegacy(int* outLength, const char** outText, char** holder, const std::uint8_t* packed,
                         ObjectId /*application*/) {
    *holder = nullptr;
    const int length = static_cast<int>(ext_data_detail::GetLe(packed, 2));
    const int source = ext_data_detail::NormalCodePage(packed[2]);
    const int target = ext_data_detail::NormalCodePage(FilerCurrentCodePage());
    const char* text = reinterpret_cast<const char*>(packed + 3);
    int n = length;
    if (source != target && length > 0) {
        // The converter works on a terminated copy.
        auto* copy = static_cast<char*>(MemAlloc(static_cast<std::size_t>(length) + 1));
        // Without memory for the copy the text goes on unconverted, with its stored length.
        if (copy) {
            std::memcpy(copy, text, static_cast<std::size_t>(length));
            copy[length] = '\0';
            char* converted = nullptr;
            TextConvertCodePage(target, &n, &converted, source, length, copy);
            if (converted) {
                MemFree(copy);
                *holder = converted;
            } else {
                // The converter was given n to write to, so the stored length is put back when it
                // hands out no text.
                n = length;
                *holder = copy;
            }
            text = *holder;
        }
    }
    if (n > kExtDataLegacyTextMax) {
        // Cut at 255 bytes, never between a lead byte and its trail byte.
        int cut = 0;
        while (cut < n) {
            // Steps over whole characters from the start, since a byte alone does not tell whether
            // it is a trail byte. With a two-byte character at 254 and 255, cut stands at 254, 254
            // + 2 passes 255, and the text ends at 254 bytes. A lead byte at the very end counts
            // as a single byte.
            const int step = CharIsLeadByte(static_cast<unsigned char>(text[cut])) && cut + 1 < n ? 2 : 1;
            if (cut + step > kExtDataLegacyTextMax) break;
            cut += step;
        }
        n = cut;
    }
    *outLength = n;
    *outText = text;
}

// ---- Items --------------------------------------------------------------------------------------------

TypedValueNode* TypedValueNodeAlloc() {
    auto* node = static_cast<TypedValueNode*>(MemAlloc(sizeof(TypedValueNode)));
    // Zeroed memory leaves the link null and the value without pointers, so a fresh node can end a
    // list as it is.
    if (node) std::memset(node, 0, sizeof(TypedValueNode));
    return node;
}

// Frees what the item owns, not the node, and clears the pointer so that a second call frees
// nothing. Meant for named items: in a raw control, layer or application the value is an index or
// an id, not a text to free.
void ExtDataItemFree(TypedValueNode* item) {
    if (!item) return;
    switch (item->item.code) {
        case kXdText:
        case kXdApplication:
        case kXdControl:
        case kXdLayer:
        case kXdHandle:
            // Named form: a text; raw forms of 1001-1003 and 1005 own nothing (callers free named ones).
            MemFree(item->item.value.text);
            item->item.value.text = nullptr;
            break;
        case kXdChunk:
            MemFree(item->item.value.chunk.bytes);
            item->item.value.chunk.bytes = nullptr;
            break;
        default:
            break;
    }
}

// The counterpart of ExtDataItemFree for raw items, where just texts and chunks own memory. Codes
// that hold an id, an index or handle bytes are left untouched.
void ExtDataRawItemFree(TypedValueNode* item) {
    if (item && item->item.code == kXdText) {
        MemFree(item->item.value.text);
        item->item.value.text = nullptr;
    } else if (item && item->item.code == kXdChunk) {
        MemFree(item->item.value.chunk.bytes);
        item->item.value.chunk.bytes = nullptr;
    }
}

// Frees the given node too, so the list must start with an allocated one. For a result hung on a
// caller's head, pass head->next.
void ExtDataListFree(TypedValueNode* list) {
    while (list) {
        TypedValueNode* next = list->next;
        ExtDataItemFree(list);
        MemFree(list);
        list = next;
    }
}

// Makes a shallow copy and then replaces the values whose raw form differs. Texts and chunks still
// belong to item, so raw must not be freed. An application passes through unchanged;
// ExtDataStoreAppendItem looks its name up itself.
int ExtDataItemToRaw(const TypedValueNode* item, TypedValueNode* raw, ApiDatabase* database) {
    *raw = *item;
    raw->next = nullptr;
    const char* text = item->item.value.text;
    switch (item->item.code) {
        case kXdControl:
            for (int i = 0; i < kExtDataControlCount; ++i) {
                // The place in the table is what gets stored: "{" becomes 0, "}" becomes 1 and "|"
                // becomes 2. Reordering the table would change the meaning of stored sections.
                if (text && std::strcmp(text, kExtDataControlTexts[i]) == 0) {
                    raw->item.value.int16 = static_cast<std::int16_t>(i);
                    return kStatusOk;
                }
            }
            return kStatusBadSeekMode;
        case kXdLayer:
            raw->item.value.id = ExtDataLayerIdByName(text, database);
            // A layer name without a record is refused here, since a layer is stored as a handle
            // and there would be none to write.
            return raw->item.value.id == kNullObjectId ? kStatusBadSeekMode : kStatusOk;
        case kXdHandle:
            if (!text) return kStatusBadSeekMode;
            Handle64ToBytes(Handle64FromHex(text), raw->item.value.handle);
            return kStatusOk;
        default:
            return kStatusOk;
    }
}

// ---- Sections -----------------------------------------------------------------------------------------

std::uint32_t ExtDataSpareCapacity() {
    return ext_data_detail::g_spareCapacity;
}

// The capacity must go to 0 together with the buffer, or ReleaseBuffer would measure later buffers
// against one that is gone.
void ExtDataSpareRelease() {
    MemFree(ext_data_detail::g_spareBuffer);
    ext_data_detail::g_spareBuffer = nullptr;
    ext_data_detail::g_spareCapacity = 0;
}

// Moves position to the next item. The start, -1, stands for the application itself, ahead of the
// bytes. A section with "abc" (7 bytes) and a 16-bit integer (3 bytes) has length 10 and is walked
// as -1, 0, 7, then 10 with kStatusIteratorDone. On damage position stays where it was.
int ExtDataSectionStep(const ExtDataSection* section, int* position) {
    const int length = section->length;
    std::int64_t next = 0;
    if (*position >= 0) {
        // Standing on the end answers done again, so a finished walk may be stepped once more; a
        // position past the end is an error.
        if (*position >= length) return *position == length ? kStatusIteratorDone : kStatusBadSeekMode;
        const std::uint32_t size = ext_data_detail::PackedSize(section->buffer + *position,
                                                               static_cast<std::uint32_t>(length - *position));
        if (size == 0) return kStatusBadSeekMode;
        next = *position + static_cast<std::int64_t>(size);
        if (next > length) return kStatusBadSeekMode;
    }
    // Covers the empty section as well: from -1 next is 0, equal to the length, and the walk is
    // done without reading a byte.
    if (next == length) {
        *position = static_cast<int>(next);
        return kStatusIteratorDone;
    }
    // The item stepped onto lies whole inside the section, or the walk ends at the damage: the walkers
    // read an item's bytes as soon as they stand on it.
    const std::uint32_t size = ext_data_detail::PackedSize(section->buffer + next,
                                                           static_cast<std::uint32_t>(length - next));
    if (size == 0 || next + static_cast<std::int64_t>(size) > length) return kStatusBadSeekMode;
    *position = static_cast<int>(next);
    return kStatusOk;
}

int ExtDataSectionCodeAt(const ExtDataSection* section, int position) {
    // Position -1 has no byte of its own: the application is kept in the section, not in its
    // buffer. For the items the code is the byte plus 1000, so 0x46 (70) gives 1070.
    if (position == -1) return kXdApplication;
    if (position < 0 || position >= section->length) return kXdNoCode;
    return section->buffer[position] + 1000;
}

// Turns the item at the position into its raw form. Text and chunk bytes are new memory that the
// caller must free, for instance with ExtDataRawItemFree. The code is written last, so after a
// failure out->item.code still holds what the caller had there.
int ExtDataSectionDecode(const ExtDataSection* section, TypedValueNode* out, int position) {
    if (!section->store || !section->store->Database()) return kStatusNoHandle;
    if (position == -1) {
        out->item.code = kXdApplication;
        out->item.value.id = section->application;
        return kStatusOk;
    }
    if (position < 0 || position >= section->length) return kStatusBadSeekMode;
    const std::uint8_t* p = section->buffer + position;
    const std::uint32_t left = static_cast<std::uint32_t>(section->length - position);
    const std::uint32_t size = ext_data_detail::PackedSize(p, left);
    // The whole item must lie in the section before its parts are read, because the position comes
    // from the caller and need not come from a walk.
    if (size == 0 || size > left) return kStatusBadSeekMode;
    TypedValueData& value = out->item.value;
    const std::int16_t code = static_cast<std::int16_t>(p[0] + 1000);
    switch (p[0]) {
        case 0x00: {
            const std::size_t length = ext_data_detail::GetLe(p + 1, 2);
            auto* text = static_cast<char*>(MemAlloc(length + 1));
            if (!text) return kStatusOutOfMemory;
            std::memcpy(text, p + 4, length);
            text[length] = '\0';
            const int source = ext_data_detail::NormalCodePage(p[3]);
            const int current = ext_data_detail::NormalCodePage(FilerCurrentCodePage());
            if (source != current) {
                char* converted = nullptr;
                int n = 0;
                TextConvertCodePage(current, &n, &converted, source, static_cast<int>(length), text);
                // When the converter hands out nothing, the text stays as stored instead of the
                // read failing.
                if (converted) {
                    MemFree(text);
                    text = converted;
                }
            }
            value.text = text;
            break;
        }
        case 0x02:
            value.int16 = p[1];
            break;
        case 0x03: {
            ObjectId id = kNullObjectId;
            const int status = ExtDataIdOfHandleBytes(section->store->Database(), p + 1, &id);
            // A handle that the database does not know is no error here. The item still decodes,
            // and GetItem decides about it when it asks for the layer's name.
            if (status != kStatusOk && status != kStatusHandleNotFound) return status;
            value.id = id;
            break;
        }
        case 0x04: {
            const std::uint8_t n = p[1];
            // An empty chunk still gets one byte, so a null pointer here always means that memory
            // failed.
            auto* bytes = static_cast<std::uint8_t*>(MemAlloc(n ? n : 1));
            if (!bytes) return kStatusOutOfMemory;
            std::memcpy(bytes, p + 2, n);
            value.chunk.count = n;
            value.chunk.bytes = bytes;
            break;
        }
        case 0x05:
            std::memcpy(value.handle, p + 1, 8);
            break;
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
            // The three doubles start at offsets 1, 9 and 17, behind the code byte.
            for (int i = 0; i < 3; ++i) value.point[i] = ext_data_detail::GetDouble(p + 1 + 8 * i);
            break;
        case 0x28:
        case 0x29:
        case 0x2A:
            value.real = ext_data_detail::GetDouble(p + 1);
            break;
        case 0x46:
            // The narrowing cast brings the sign back: the bytes FF FF read as 65535 and become
            // -1.
            value.int16 = static_cast<std::int16_t>(ext_data_detail::GetLe(p + 1, 2));
            break;
        case 0x47:
            value.int32 = static_cast<std::int32_t>(ext_data_detail::GetLe(p + 1, 4));
            break;
        default:
            return kStatusBadSeekMode;
    }
    out->item.code = code;
    return kStatusOk;
}

// Works in two passes: the first sizes and checks the item, the second writes it. Each refusal
// comes before ExtDataSectionReserve, so the section's bytes and length are unchanged then. The
// item is in raw form and is copied, so the caller keeps what it owns.
int ExtDataSectionAppend(ExtDataSection* section, const TypedValueNode* item) {
    const std::int16_t code = item->item.code;
    const TypedValueData& value = item->item.value;
    std::uint32_t size = 0;
    std::size_t textLength = 0;
    if (code == kXdText) {
        // A null text is stored as an empty one of 4 bytes. The length is tested as size_t, before
        // it is narrowed to 32 bits.
        textLength = value.text ? std::strlen(value.text) : 0;
        if (textLength > kExtDataSectionMax) return kStatusExtDataTooLarge;
        size = static_cast<std::uint32_t>(textLength) + 4;
    } else if (code == kXdControl) {
        size = 2;
    } else if (code == kXdLayer) {
        if (value.id == kNullObjectId) return kStatusBadSeekMode;
        size = 9;
    } else if (code == kXdChunk) {
        if (value.chunk.count < 0 || value.chunk.count > kExtDataChunkMax) return kStatusBadSeekMode;
        if (value.chunk.count > 0 && !value.chunk.bytes) return kStatusBadSeekMode;
        size = static_cast<std::uint32_t>(value.chunk.count) + 2;
    } else if (code == kXdHandle || (code >= kXdRealFirst && code <= kXdRealLast)) {
        size = 9;
    } else if (code >= kXdPointFirst && code <= kXdPointLast) {
        size = 25;
    } else if (code == kXdInt16) {
        size = 3;
    } else if (code == kXdInt32) {
        size = 5;
    } else {
        return kStatusBadSeekMode;
    }
    // A section's length is 16-bit: refuse what would pass it.
    if (section->length + size > kExtDataSectionMax) return kStatusExtDataTooLarge;

    // A section with items whose size was never computed counts them first.
    if (section->legacySize < 0) {
        if (section->length > 0) {
            ExtDataSectionLegacySize(section);
        } else {
            // 3 is the legacy size of the application that heads the section. With "abc" added,
            // which counts 5, the section stands at 8.
            section->legacySize = 3;
        }
    }
    const std::int32_t legacyBefore = section->legacySize;
    std::uint8_t* p = ExtDataSectionReserve(section, size);
    if (!p) return kStatusOutOfMemory;
    p[0] = static_cast<std::uint8_t>(code - 1000);
    int legacy = 0;
    switch (code) {
        case kXdText: {
            ext_data_detail::PutLe(p + 1, textLength, 2);
            // The current page is stored with the text, so a later read under another page can
            // convert it.
            p[3] = static_cast<std::uint8_t>(FilerCurrentCodePage());
            if (textLength) std::memcpy(p + 4, value.text, textLength);
            int n = 0;
            const char* text = nullptr;
            char* holder = nullptr;
            ExtDataTextToLegacy(&n, &text, &holder, p + 1, section->application);
            MemFree(holder);
            legacy = n + 2;
            break;
        }
        case kXdControl:
            p[1] = static_cast<std::uint8_t>(value.int16 & 0xFF);
            legacy = 2;
            break;
        case kXdLayer:
            // The layer is stored by its handle, not by its id, and is looked up again through the
            // database on each read.
            ExtDataHandleBytesOfId(value.id, p + 1);
            legacy = 3;
            break;
        case kXdChunk:
            p[1] = static_cast<std::uint8_t>(value.chunk.count);
            if (value.chunk.count)
                std::memcpy(p + 2, value.chunk.bytes, static_cast<std::size_t>(value.chunk.count));
            legacy = value.chunk.count + 2;
            break;
        case kXdHandle:
            std::memcpy(p + 1, value.handle, 8);
            legacy = 9;
            break;
        case kXdInt16:
            ext_data_detail::PutLe(p + 1, static_cast<std::uint16_t>(value.int16), 2);
            legacy = 3;
            break;
        case kXdInt32:
            ext_data_detail::PutLe(p + 1, static_cast<std::uint32_t>(value.int32), 4);
            legacy = 5;
            break;
        default:
            if (code >= kXdPointFirst && code <= kXdPointLast) {
                for (int i = 0; i < 3; ++i) ext_data_detail::PutDouble(p + 1 + 8 * i, value.point[i]);
                legacy = 25;
            } else {
                ext_data_detail::PutDouble(p + 1, value.real);
                legacy = 9;
            }
            break;
    }
    section->legacySize = legacyBefore + legacy;
    return kStatusOk;
}

// Makes room for n bytes, counts them into the length and returns where they start. The caller
// must fill them all and must have checked that the length stays within 16 bits. The pointer holds
// until the buffer is next replaced. On failure the section is unchanged.
std::uint8_t* ExtDataSectionReserve(ExtDataSection* section, std::uint32_t n) {
    // Rounds n up to a multiple of the growth step: anything from 1 to one step gives one step,
    // and one byte more gives two. Small items thus do not each cause a new allocation.
    const std::uint32_t step = (n + kExtDataGrowStep - 1) / kExtDataGrowStep * kExtDataGrowStep;
    const std::uint32_t need = section->length + n;
    if (need > section->capacity) {
        if (!section->buffer) {
            if (ext_data_detail::g_spareBuffer && need <= ext_data_detail::g_spareCapacity) {
                section->buffer = ext_data_detail::g_spareBuffer;
                section->capacity = ext_data_detail::g_spareCapacity;
                ext_data_detail::g_spareBuffer = nullptr;
                ext_data_detail::g_spareCapacity = 0;
            } else {
                // One rounded step is enough, as a section without a buffer has length 0 and need
                // equals n.
                section->buffer = static_cast<std::uint8_t*>(MemAlloc(step));
                if (!section->buffer) return nullptr;
                section->capacity = step;
            }
        } else if (ext_data_detail::g_spareBuffer && need <= ext_data_detail::g_spareCapacity) {
            // A spare that is large enough is taken in preference to growing, and the smaller
            // buffer takes its place as the spare.
            ext_data_detail::SwapWithSpare(section);
        } else {
            auto* grown = static_cast<std::uint8_t*>(MemResize(section->buffer, section->capacity + step));
            if (!grown) return nullptr;
            section->buffer = grown;
            section->capacity += step;
        }
    }
    std::uint8_t* at = section->buffer + section->length;
    section->length = static_cast<std::uint16_t>(section->length + n);
    return at;
}

void ExtDataSectionTrim(ExtDataSection* section) {
    // Up to kExtDataTrimSlack unused bytes are tolerated, so nothing is copied for a small gain.
    if (section->capacity <= section->length + kExtDataTrimSlack) return;
    // The spare must hold the bytes and itself lie within the slack, or the swap would leave the
    // section as oversized as before.
    if (ext_data_detail::g_spareBuffer && ext_data_detail::g_spareCapacity >= section->length &&
        ext_data_detail::g_spareCapacity <= section->length + kExtDataTrimSlack) {
        ext_data_detail::SwapWithSpare(section);
        return;
    }
    if (section->length == 0) {
        ext_data_detail::ReleaseBuffer(section);
        return;
    }
    auto* exact = static_cast<std::uint8_t*>(MemAlloc(section->length));
    // Without memory the section keeps its larger buffer, which holds the same data; trimming
    // therefore reports no status.
    if (!exact) return;
    std::memcpy(exact, section->buffer, section->length);
    ext_data_detail::ReleaseBuffer(section);
    section->buffer = exact;
    section->capacity = section->length;
}

// Does not unlink the section. The caller takes it out of its list first, or drops the whole list
// as DestroySections does.
void ExtDataSectionDestroy(ExtDataSection* section) {
    if (!section) return;
    ext_data_detail::ReleaseBuffer(section);
    MemFreeObject(section);
}

// The count is kept in the section, and a value of 0 or more is returned without a walk. Code that
// changes the bytes must therefore adjust it, as ExtDataSectionAppend does, or set it back to -1.
int ExtDataSectionLegacySize(ExtDataSection* section) {
    if (section->legacySize >= 0) return section->legacySize;
    int total = 3;
    int position = -1;
    // A damaged section counts what lies before the damage; its walks and filings answer 3.
    while (ExtDataSectionStep(section, &position) == kStatusOk)
        total += ext_data_detail::ItemLegacySize(section, position);
    section->legacySize = total;
    return total;
}

// Removes the layer items whose handle the database does not know, by copying the runs between
// them to a new buffer. In 7 bytes of text, 9 of layer and 3 of integer, a dangling layer at 7
// copies bytes 0 to 6, moves runStart to 16, and the last 3 bytes make 10. Without a database
// nothing can be looked up and nothing is dropped.
int ExtDataSectionDropDanglingLayers(ExtDataSection* section) {
    ApiDatabase* database = section->store ? section->store->Database() : nullptr;
    if (!database) return kStatusOk;
    const std::uint16_t oldLength = section->length;
    std::uint8_t* kept = nullptr;
    std::uint32_t used = 0;
    int runStart = 0;
    int position = -1;
    while (ExtDataSectionStep(section, &position) == kStatusOk) {
        if (section->buffer[position] != 0x03) continue;
        ObjectId id = kNullObjectId;
        // Just kStatusHandleNotFound drops a layer; an item whose lookup fails in another way
        // stays.
        if (ExtDataIdOfHandleBytes(database, section->buffer + position + 1, &id) != kStatusHandleNotFound)
            continue;
        // The buffer is allocated at the first layer to drop, so a section without one is neither
        // copied nor changed. The old length is always enough, as the result is shorter.
        if (!kept) {
            kept = static_cast<std::uint8_t*>(MemAlloc(oldLength));
            if (!kept) return kStatusOutOfMemory;
        }
        std::memcpy(kept + used, section->buffer + runStart, static_cast<std::size_t>(position - runStart));
        used += static_cast<std::uint32_t>(position - runStart);
        runStart = position + 9;
    }
    if (!kept) return kStatusOk;
    // The last run reaches to the old length, not to where the walk stopped, so bytes behind a
    // damaged item are kept.
    std::memcpy(kept + used, section->buffer + runStart, static_cast<std::size_t>(oldLength - runStart));
    used += static_cast<std::uint32_t>(oldLength - runStart);
    ext_data_detail::ReleaseBuffer(section);
    section->buffer = kept;
    section->capacity = oldLength;
    section->length = static_cast<std::uint16_t>(used);
    // The cached size still counts the dropped layers, so it is reset and computed again on the
    // next request.
    section->legacySize = -1;
    return kStatusOk;
}

// ---- The store ----------------------------------------------------------------------------------------

ClassDescriptor* ClassTraits<ExtDataStore>::Desc() {
    return ExtDataStoreClassDesc();
}

ExtDataStore::~ExtDataStore() {
    ext_data_detail::DestroySections(this);
    ExtDataListFree(held_);
}

ClassDescriptor* ExtDataStore::ClassDesc() const {
    return ExtDataStoreClassDesc();
}

// The store takes the list over and frees the one it held. The list must be of named items, as
// ExtDataListFree releases their texts.
void ExtDataStore::SetHeldList(TypedValueNode* list) {
    ExtDataListFree(held_);
    held_ = list;
}

void ExtDataStore::Assign(const ObjectBase* other) {
    ext_data_detail::DestroySections(this);
    // An object of another class, or null, leaves this store without sections.
    if (!ext_data_detail::IsStore(other)) return;
    const auto* from = static_cast<const ExtDataStore*>(other);
    if (from == this) return;
    database_ = from->database_;
    for (const ExtDataSection* s = from->First(); s; s = s->next) {
        ExtDataSection* copy = ext_data_detail::CopySection(this, s);
        // There is no status to return from here, so a failed copy is reported as fatal.
        if (!copy) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusOutOfMemory));
        ext_data_detail::LinkLast(this, copy);
    }
}

int ExtDataStore::Refuse(std::uintptr_t /*argument*/) {
    return kStatusIoError;
}

int ExtDataStore::RefuseSecond(std::uintptr_t /*argument*/) {
    return kStatusIoError;
}

// Unbinding the database as well lets the store be bound to another one later. The held list is
// not touched.
void ExtDataStoreClear(ExtDataStore* store) {
    ext_data_detail::DestroySections(store);
    store->SetDatabase(nullptr);
}

int ExtDataStoreIsEmpty(const ExtDataStore* store) {
    // Counts sections, not items: a store with one section that holds no items is not empty.
    return store->First() ? 0 : 1;
}

std::uint32_t ExtDataStoreTotalLength(const ExtDataStore* store) {
    std::uint32_t total = 0;
    for (const ExtDataSection* s = store->First(); s; s = s->next) total += s->length;
    return total;
}

int ExtDataStoreLegacySize(const ExtDataStore* store) {
    int total = 0;
    // Computes and stores the missing sizes of sections on the way, even though the store is
    // passed as const.
    for (ExtDataSection* s = store->First(); s; s = s->next) total += ExtDataSectionLegacySize(s);
    return total;
}

// The first binding stays: the same database is accepted again and a different one refused, as the
// ids and handles in the sections belong to one database. ExtDataStoreClear undoes it.
int ExtDataStoreBindDatabase(ExtDataStore* store, ApiDatabase* database) {
    if (store->Database()) return store->Database() == database ? kStatusOk : kStatusNoDatabase;
    if (!database) return kStatusNoHandle;
    store->SetDatabase(database);
    return kStatusOk;
}

ExtDataSection* ExtDataStoreFindSection(const ExtDataStore* store, ObjectId application) {
    for (ExtDataSection* s = store->First(); s; s = s->next)
        if (s->application == application) return s;
    return nullptr;
}

// Takes the database from the application id, so an id without one cannot start a section. An
// application that already has a section is refused, which is why ExtDataStoreFindSection can stop
// at the first match. The new section is the last one, so items appended next go to it.
int ExtDataStoreAddSection(ExtDataStore* store, ObjectId application) {
    if (const int status = ExtDataStoreBindDatabase(store, ExtDataDatabaseOfId(application));
        status != kStatusOk)
        return status;
    if (ExtDataStoreFindSection(store, application)) return kStatusBadSeekMode;
    ExtDataSection* section = ext_data_detail::NewSection(store, application);
    if (!section) return kStatusOutOfMemory;
    ext_data_detail::LinkLast(store, section);
    return kStatusOk;
}

// With out the section is handed over unlinked and the caller must destroy or link it; without out
// it is destroyed. When the application has no section, out is not written, so the caller sets it
// to null beforehand.
void ExtDataStoreRemoveSection(ExtDataStore* store, ObjectId application, ExtDataSection** out) {
    ExtDataSection* previous = nullptr;
    for (ExtDataSection* s = store->First(); s; previous = s, s = s->next) {
        if (s->application != application) continue;
        if (previous) {
            previous->next = s->next;
        } else {
            store->SetFirst(s->next);
        }
        // If the section was the only one, previous is null here and the store ends with neither
        // first nor last.
        if (store->Last() == s) store->SetLast(previous);
        s->next = nullptr;
        if (out) {
            *out = s;
        } else {
            ExtDataSectionDestroy(s);
        }
        return;
    }
}

int ExtDataStoreAppendRaw(ExtDataStore* store, const TypedValueNode* item) {
    if (item->item.code == kXdApplication) return ExtDataStoreAddSection(store, item->item.value.id);
    // Items belong to the section opened last, so one that comes before any application has
    // nowhere to go.
    if (!store->Last()) return kStatusBadSeekMode;
    return ExtDataSectionAppend(store->Last(), item);
}

int ExtDataStoreAppendRawTo(ExtDataStore* store, ObjectId application, const TypedValueNode* item) {
    ExtDataSection* section = ExtDataStoreFindSection(store, application);
    if (!section) {
        if (const int status = ExtDataStoreAddSection(store, application); status != kStatusOk) return status;
        section = store->Last();
    }
    return ExtDataSectionAppend(section, item);
}

// Takes an item in named form. The raw copy borrows the item's text or chunk, and the append
// copies those bytes into the section, so raw needs no freeing.
int ExtDataStoreAppendItem(ExtDataStore* store, const TypedValueNode* item, ApiDatabase* database) {
    if (const int status = ExtDataStoreBindDatabase(store, database); status != kStatusOk) return status;
    if (item->item.code == kXdApplication) {
        TypedValueNode raw{};
        raw.item.code = kXdApplication;
        raw.item.value.id = ExtDataAppIdByName(item->item.value.text, database);
        if (raw.item.value.id == kNullObjectId) return kStatusAppNotRegistered;
        return ExtDataStoreAppendRaw(store, &raw);
    }
    if (!store->Last()) return kStatusBadSeekMode;
    TypedValueNode raw{};
    if (const int status = ExtDataItemToRaw(item, &raw, database); status != kStatusOk) return status;
    return ExtDataStoreAppendRawTo(store, store->Last()->application, &raw);
}

// Replaces the sections of the applications named in the list and leaves the others alone. The old
// sections are set aside until the outcome is known, then destroyed on success or put back on
// failure. The list stays the caller's.
int ExtDataStoreSetItems(ExtDataStore* store, const TypedValueNode* list, ApiDatabase* database,
                         ApiObject* object) {
    if (const int status = ExtDataStoreBindDatabase(store, database); status != kStatusOk) return status;
    if (!list) return kStatusOk;
    const TypedValueNode* node = list;
    // A leading node with a negative code is passed over; the first one after it must name an
    // application.
    if (node->item.code < 0) node = node->next;
    if (!node || node->item.code != kXdApplication) return kStatusNotAHandle;

    // The sections taken out, in the order their applications were named (placeholders for none).
    ExtDataSection* previousFirst = nullptr;
    ExtDataSection* previousLast = nullptr;
    int status = kStatusOk;
    while (node && status == kStatusOk) {
        const ObjectId application = ExtDataAppIdByName(node->item.value.text, database);
        if (application == kNullObjectId) {
            status = kStatusAppNotRegistered;
            break;
        }
        if (object) {
            if (DbObjectImpl* impl = ObjectImpl(object)) DbObjectMarkExtDataChanged(impl);
        }
        bool named = false;
        // Tells whether this call has already set a section aside for the application. For A, x,
        // A, y the second A finds the section with x, which is destroyed, so A ends with y alone
        // and a failure still brings back the section from before the call.
        for (const ExtDataSection* s = previousFirst; s; s = s->next)
            named = named || s->application == application;
        ExtDataSection* present = nullptr;
        ExtDataStoreRemoveSection(store, application, &present);
        if (named) {
            // Named twice: the earlier group's section goes; the first taken out stays the one to restore.
            ExtDataSectionDestroy(present);
        } else {
            // The empty placeholder records that the application had no section, so a rollback
            // removes the new one and restores nothing.
            if (!present) present = ext_data_detail::NewSection(store, application);
            if (!present) {
                status = kStatusOutOfMemory;
                break;
            }
            present->next = nullptr;
            if (previousLast) {
                previousLast->next = present;
            } else {
                previousFirst = present;
            }
            previousLast = present;
        }
        // An application name at the very end of the list means removal: its section has been
        // taken out and none is added.
        const TypedValueNode* next = node->next;
        if (!next) break;  // the application keeps no section
        status = ExtDataStoreAddSection(store, application);
        node = next;
        while (status == kStatusOk && node && node->item.code != kXdApplication) {
            status = ExtDataStoreAppendItem(store, node, database);
            node = node->next;
        }
    }
    // The limit holds for the whole store, including sections the list does not name, so it can be
    // tested just once all groups are in.
    if (status == kStatusOk && ExtDataStoreLegacySize(store) > kExtDataLegacyLimit)
        status = kStatusExtDataTooLarge;

    ExtDataSection* previous = previousFirst;
    while (previous) {
        ExtDataSection* next = previous->next;
        previous->next = nullptr;
        // Rollback: the section built by this call goes, and the old one is linked again if it had
        // bytes. It comes back at the end of the list, so the order of sections can differ from
        // before. Setting previous to null keeps ExtDataSectionDestroy from freeing what was just
        // linked.
        if (status != kStatusOk) {
            ExtDataStoreRemoveSection(store, previous->application, nullptr);
            if (previous->length > 0) {
                ext_data_detail::LinkLast(store, previous);
                previous = nullptr;
            }
        }
        ExtDataSectionDestroy(previous);
        previous = next;
    }
    return status;
}

namespace ext_data_detail {

// The walk of a get: from the iterator's place to the end (one application: to its section's end).
int GetItemsFrom(ExtDataIterator* it, TypedValueNode* head, const ExtDataSection* only) {
    // The items are hung on head->next; head itself gets no item. On an error the nodes linked so
    // far stay there for the caller to free, while the node in hand is freed here.
    head->next = nullptr;
    TypedValueNode* tail = head;
    TypedValueNode* node = nullptr;
    for (;;) {
        if (!node) {
            node = TypedValueNodeAlloc();
            if (!node) return kStatusOutOfMemory;
        }
        const int read = it->GetItem(node);
        if (read == kStatusOk) {
            tail->next = node;
            tail = node;
            // The list owns the node now, and null makes the next round allocate another. An item
            // that answered kStatusErased leaves node set, so it is used again.
            node = nullptr;
        } else if (read != kStatusErased) {
            MemFree(node);
            return read;
        }
        const int step = it->Next();
        // Next runs on into the following section by itself, so a walk of one application ends
        // when the section changes.
        const bool ended = step == kStatusIteratorDone || (only && it->Section() != only);
        if (step != kStatusOk && step != kStatusIteratorDone) {
            MemFree(node);
            return step;
        }
        if (ended) {
            MemFree(node);
            return read == kStatusErased ? kStatusErased : kStatusOk;
        }
        // The failed read left an id and a code in the node, which must not show in the next item.
        if (node) std::memset(node, 0, sizeof(TypedValueNode));
    }
}

}  // namespace ext_data_detail

// The list begins with the application's name, because SeekApp places the iterator at -1, ahead of
// the items.
int ExtDataStoreGetAppItems(ExtDataStore* store, TypedValueNode* head, ObjectId application) {
    head->next = nullptr;
    ExtDataIterator it(store);
    if (const int status = it.SeekApp(application); status != kStatusOk) return status;
    return ext_data_detail::GetItemsFrom(&it, head, it.Section());
}

int ExtDataStoreGetAllItems(ExtDataStore* store, TypedValueNode* head) {
    head->next = nullptr;
    ExtDataIterator it(store);
    // An empty store is a success with an empty list; without this test the first read would
    // answer kStatusIteratorDone.
    if (it.AtEnd()) return kStatusOk;
    return ext_data_detail::GetItemsFrom(&it, head, nullptr);
}

// Replaces the sections of store with copies of those in other, in the same order, leaving out the
// applications in ids. It takes over the other store's database too. If memory fails, the copies
// made so far remain.
int ExtDataStoreCopyExcept(ExtDataStore* store, const ExtDataStore* other, const ObjectId* ids, int count) {
    ext_data_detail::DestroySections(store);
    if (other == store) return kStatusOk;
    store->SetDatabase(other->Database());
    for (const ExtDataSection* s = other->First(); s; s = s->next) {
        bool skip = false;
        for (int i = 0; i < count && !skip; ++i) skip = ids[i] == s->application;
        if (skip) continue;
        ExtDataSection* copy = ext_data_detail::CopySection(store, s);
        if (!copy) return kStatusOutOfMemory;
        ext_data_detail::LinkLast(store, copy);
    }
    return kStatusOk;
}

int ExtDataStoreCopyExceptOne(ExtDataStore* store, const ExtDataStore* other, ObjectId application) {
    return ExtDataStoreCopyExcept(store, other, &application, 1);
}

// Drops dangling layers in each section and then the sections that hold no bytes, including those
// that were empty before. A failure in one section does not stop the rest; the status of the last
// failure is returned.
int ExtDataStorePurge(ExtDataStore* store) {
    int result = kStatusOk;
    ExtDataSection* previous = nullptr;
    ExtDataSection* section = store->First();
    while (section) {
        ExtDataSection* next = section->next;
        if (const int status = ExtDataSectionDropDanglingLayers(section); status != kStatusOk)
            result = status;
        if (section->length == 0) {
            if (previous) {
                previous->next = next;
            } else {
                store->SetFirst(next);
            }
            ExtDataSectionDestroy(section);
        } else {
            previous = section;
        }
        section = next;
    }
    // previous is the last section that was kept, or null when none was, so the store's last
    // pointer cannot point to a destroyed section.
    store->SetLast(previous);
    return result;
}

// ---- Iterator -----------------------------------------------------------------------------------------

int ExtDataIterator::Next() {
    // At the end of a section the iterator moves to the next one at position -1, so its
    // application comes out as an item before its contents. On damage it stays where it is and
    // returns the error.
    if (section_) {
        const int status = ExtDataSectionStep(section_, &position_);
        if (status != kStatusIteratorDone && status != kStatusOk) return status;
        if (status == kStatusIteratorDone) {
            section_ = section_->next;
            position_ = -1;
        }
    }
    return section_ ? kStatusOk : kStatusIteratorDone;
}

// Reads without moving, so it may be called again in the same place. The item keeps its ids,
// control index and handle bytes, and ExtDataRawItemFree fits it.
int ExtDataIterator::GetRawItem(TypedValueNode* out) const {
    if (!section_) return kStatusIteratorDone;
    return ExtDataSectionDecode(section_, out, position_);
}

// Starts from the raw item and puts a text in place of an application or layer id, a control index
// or a handle, so on success the result is freed with ExtDataItemFree. If the step to a text
// fails, the item still has its raw value.
int ExtDataIterator::GetItem(TypedValueNode* out) const {
    if (const int status = GetRawItem(out); status != kStatusOk) return status;
    TypedValueData& value = out->item.value;
    switch (out->item.code) {
        case kXdApplication:
        case kXdLayer:
            return ExtDataNameOfId(&value, value.id);
        case kXdControl: {
            // The stored byte can be up to 255 while the table has kExtDataControlCount entries,
            // so it is checked before it is used as an index.
            if (value.int16 < 0 || value.int16 >= kExtDataControlCount) return kStatusBadSeekMode;
            char* text = ext_data_detail::CopyText(kExtDataControlTexts[value.int16]);
            if (!text) return kStatusOutOfMemory;
            value.text = text;
            return kStatusOk;
        }
        case kXdHandle: {
            char hex[kHandleHexSize];
            Handle64ToHex(Handle64FromBytes(value.handle), hex);
            char* text = ext_data_detail::CopyText(hex);
            if (!text) return kStatusOutOfMemory;
            value.text = text;
            return kStatusOk;
        }
        default:
            return kStatusOk;
    }
}

// Places the iterator on the application itself, ahead of its items. If there is no such section,
// or no store, it is left at the end and reads answer kStatusIteratorDone.
int ExtDataIterator::SeekApp(ObjectId application) {
    section_ = store_ ? ExtDataStoreFindSection(store_, application) : nullptr;
    position_ = -1;
    return section_ ? kStatusOk : kStatusAppNotRegistered;
}

}  // namespace drafter

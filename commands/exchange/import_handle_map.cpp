#include "commands/exchange/import_handle_map.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/db_object_root.h"
#include "database/core/object_open.h"
#include "database/core/typed_value.h"
#include "editing/current_entity.h"
#include "editing/exchange_import.h"
#include "entities/ext_data.h"
#include "foundation/format.h"
#include "foundation/handle_values.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "platform/temp_dir.h"

namespace drafter {

namespace {

struct MapState {
    PagedFile* stream = nullptr;
    int count = 0;  // records written
    // Each recorded handle's record index: the file keeps the records and their bucket chains, and a lookup
    // reads the one record it needs instead of walking a chain (chains grow with the import).
    std::unordered_map<std::uint64_t, std::int32_t> index;
    std::string folder;
    std::string path;  // the test seam's path, kept rather than deleted at close
};

MapState& State() {
    static MapState state;
    return state;
}

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kImportHandleMapGroup, item, fallback);
}

void PutInt32(std::uint8_t* at, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetInt32(const std::uint8_t* at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// Sequential handles differ in their low bytes: folding every byte spreads them over the buckets.
int BucketOf(const std::uint8_t* handle) {
    unsigned folded = 0;
    for (std::size_t i = 0; i < kHandleBytesSize; ++i) folded ^= handle[i];
    return static_cast<int>(folded & 0xFF);
}

long RecordOffset(std::int32_t index) {
    return kImportHandleMapHeaderSize + static_cast<long>(index) * kImportHandleMapRecordSize;
}

bool ReadAt(long offset, std::uint8_t* bytes, std::size_t size) {
    PagedFile* stream = State().stream;
    return StreamSeek(stream, offset, 0) == 0 && StreamRead(bytes, 1, size, stream) == size;
}

bool WriteAt(long offset, const std::uint8_t* bytes, std::size_t size) {
    PagedFile* stream = State().stream;
    return StreamSeek(stream, offset, 0) == 0 && StreamWrite(bytes, 1, size, stream) == size;
}

std::uint64_t KeyOf(const std::uint8_t* handle) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < kHandleBytesSize; ++i) key = (key << 8) | handle[i];
    return key;
}

// The record of a file's handle: its index and bytes → true, or false when the handle is not recorded or
// the file cannot be read.
bool Lookup(const std::uint8_t* handle, std::int32_t* index, std::uint8_t* record) {
    const MapState& state = State();
    const auto found = state.index.find(KeyOf(handle));
    if (found == state.index.end()) return false;
    const std::int32_t at = found->second;
    if (!ReadAt(RecordOffset(at), record, kImportHandleMapRecordSize)) return false;
    if (std::memcmp(record, handle, kHandleBytesSize) != 0) return false;
    *index = at;
    return true;
}

// Extended data of an object with every handle item (1005, hexadecimal in the named form) translated
// through the map → 1 when it was stored again, 0 when it had no handle item or could not be stored.
int TranslateExtData(ApiObject* object) {
    const TypedValueNode* list = DbObjectGetExtData(ObjectImpl(object), nullptr);
    std::size_t count = 0;
    int handles = 0;
    for (const TypedValueNode* n = list; n; n = n->next) {
        ++count;
        if (n->item.code == kXdHandle) handles = 1;
    }
    if (!handles) return 0;
    // A copy that owns its texts and bytes: storing the list again replaces the one read from.
    std::vector<TypedValueNode> nodes(count);
    std::vector<std::string> texts(count);
    std::vector<std::vector<std::uint8_t>> chunks(count);
    std::size_t i = 0;
    for (const TypedValueNode* n = list; n; n = n->next, ++i) {
        TypedValueNode& copy = nodes[i];
        copy.item = n->item;
        copy.next = i + 1 < count ? &nodes[i + 1] : nullptr;
        const int code = n->item.code;
        if (code == kXdChunk) {
            const GroupChunk& chunk = n->item.value.chunk;
            chunks[i].assign(chunk.bytes, chunk.bytes + (chunk.count > 0 ? chunk.count : 0));
            copy.item.value.chunk.bytes = chunks[i].data();
        } else if (code >= kXdText && code <= kXdHandle) {
            texts[i] = n->item.value.text ? n->item.value.text : "";
            if (code == kXdHandle) {
                std::uint8_t oldHandle[kHandleBytesSize] = {};
                std::uint8_t newHandle[kHandleBytesSize] = {};
                // Unknown (or not a handle): the null handle.
                if (HandleBytesFromHex(texts[i].c_str(), oldHandle))
                    ImportHandleMapFind(oldHandle, newHandle);
                char hex[kHandleHexSize];
                HandleBytesToHex(newHandle, hex);
                texts[i] = hex;
            }
            copy.item.value.text = texts[i].data();
        }
    }
    return DbObjectSetExtDataItems(ObjectImpl(object), nodes.data()) == kStatusOk ? 1 : 0;
}

}  // namespace

void ImportHandleMapFolderSet(const char* folder) {
    State().folder = folder ? folder : "";
}

void ImportHandleMapPathSet(const char* path) {
    State().path = path ? path : "";
}

bool ImportHandleMapIsOpen() {
    return State().stream != nullptr;
}

int ImportHandleMapCount() {
    return State().stream ? State().count : 0;
}

int ImportHandleMapOpen() {
    MapState& state = State();
    ImportHandleMapClose();
    PagedFile* stream = nullptr;
    if (!state.path.empty()) {
        stream = StreamOpen(state.path.c_str(), "r+bp");
    } else {
        const char* dir = state.folder.empty() ? TempDirPrivate(nullptr) : state.folder.c_str();
        char path[4096];
        char name[64];
        // A name of this process and a counter: the file is made exclusively, so a name in use is passed by.
        static unsigned serial = 0;
        for (int attempt = 0; dir && attempt < 100 && !stream; ++attempt) {
            std::snprintf(name, sizeof name, "handles%ld-%u.tmp", static_cast<long>(getpid()), ++serial);
            const int fd = TempFileCreate(dir, name, path, sizeof path);
            if (fd < 0) continue;
            close(fd);
            stream = StreamOpen(path, "w+bp");
            if (!stream) std::remove(path);
        }
    }
    // A paged memory stream: the lookups read records all over the file, which stays in memory pages (written
    // out when the pages' budget is spent); the header is flushed at once, so a full disk shows here.
    bool written = stream != nullptr;
    if (written) {
        std::uint8_t heads[kImportHandleMapHeaderSize];
        for (long at = 0; at < kImportHandleMapHeaderSize; at += 4) PutInt32(heads + at, -1);
        written = StreamWrite(heads, 1, sizeof heads, stream) == sizeof heads && StreamFlush(stream) == 0 &&
                  !StreamHasError(stream);
    }
    if (!written) {
        if (stream) {
            if (state.path.empty()) {
                IgnoreResult(StreamCloseAndDelete(stream));
            } else {
                IgnoreResult(StreamClose(stream));
            }
        }
        ConsolePrint(Text(kImportHandleMapMsgWrite, "The handle map of the import cannot be written.\n"));
        return -1;
    }
    state.stream = stream;
    state.count = 0;
    state.index.clear();
    return 0;
}

void ImportHandleMapClose() {
    MapState& state = State();
    PagedFile* stream = state.stream;
    state.stream = nullptr;
    state.count = 0;
    state.index.clear();
    if (!stream) return;
    if (state.path.empty()) {
        IgnoreResult(StreamCloseAndDelete(stream));
    } else {
        IgnoreResult(StreamClose(stream));
    }
}

int ImportHandleMapAdd(const std::uint8_t* handle, const std::uint8_t* newHandle, ObjectId objectId) {
    MapState& state = State();
    if (!state.stream || !handle || !newHandle || HandleBytesIsZero(handle)) return -1;
    std::uint8_t record[kImportHandleMapRecordSize];
    std::int32_t found = -1;
    if (Lookup(handle, &found, record)) return -1;
    HandleBytesCopy(record, handle);
    HandleBytesCopy(record + kHandleBytesSize, newHandle);
    PutInt32(record + kImportHandleMapIdOffset, static_cast<std::int32_t>(objectId));
    PutInt32(record + kImportHandleMapLinkOffset, -1);
    const std::int32_t index = state.count;
    if (!WriteAt(RecordOffset(index), record, sizeof record)) return -1;
    // Linked in at the bucket's head: the record's link takes the old head.
    std::uint8_t head[4];
    const long headAt = static_cast<long>(BucketOf(handle)) * 4;
    if (!ReadAt(headAt, head, sizeof head)) return -1;
    if (!WriteAt(RecordOffset(index) + kImportHandleMapLinkOffset, head, sizeof head)) return -1;
    PutInt32(head, index);
    if (!WriteAt(headAt, head, sizeof head)) return -1;
    state.index.emplace(KeyOf(handle), index);
    ++state.count;
    return 0;
}

int ImportHandleMapFind(const std::uint8_t* handle, std::uint8_t* out) {
    if (!State().stream || !handle) return 0;
    std::uint8_t record[kImportHandleMapRecordSize];
    std::int32_t index = -1;
    if (!Lookup(handle, &index, record)) return 0;
    if (out) HandleBytesCopy(out, record + kHandleBytesSize);
    return 1;
}

int HandleTranslationFind(const std::uint8_t* oldHandle, std::uint8_t* newHandle, ObjectId* id) {
    if (!State().stream || !oldHandle) return 0;
    std::uint8_t record[kImportHandleMapRecordSize];
    std::int32_t index = -1;
    if (!Lookup(oldHandle, &index, record)) return 0;
    if (newHandle) HandleBytesCopy(newHandle, record + kHandleBytesSize);
    if (id) *id = static_cast<ObjectId>(GetInt32(record + kImportHandleMapIdOffset));
    return 1;
}

int ImportHandleMapReplay() {
    MapState& state = State();
    PagedFile* stream = state.stream;
    if (!stream) return 0;
    if (StreamSeek(stream, kImportHandleMapHeaderSize, 0) != 0) {
        ConsolePrint(Text(kImportHandleMapMsgSeekRecords, "The handle map cannot be read from offset %ld.\n"),
                     kImportHandleMapHeaderSize);
        return -1;
    }
    int changed = 0;
    std::uint8_t record[kImportHandleMapRecordSize];
    while (StreamRead(record, 1, sizeof record, stream) == sizeof record) {
        const long position = StreamTell(stream);
        const auto id = static_cast<ObjectId>(GetInt32(record + kImportHandleMapIdOffset));
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForWrite, 0) == kStatusOk) {
            // The translation reads the map itself: the position is taken again afterwards.
            changed += TranslateExtData(object);
            (void)ObjectClose(object);
            if (StreamSeek(stream, position, 0) != 0) {
                ConsolePrint(Text(kImportHandleMapMsgSeekBack, "The handle map cannot be read at %ld.\n"),
                             position);
                return -1;
            }
        }
    }
    return changed;
}

void HandleTranslationInstall() {
    ExchangeImportHooks hooks = ExchangeImportHooksInstall({});
    hooks.handleTranslationAdd = &ImportHandleMapAdd;
    ExchangeImportHooksInstall(hooks);
}

}  // namespace drafter

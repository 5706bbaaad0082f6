/*
 * Keeps one table, shared by the whole program, from old handles to new handles and object ids,
 * and uses it to rewrite the handles held in extended data. HandleMapBegin empties the table and
 * installs the add function as an import hook, through which pairs can arrive. HandleMapApply then
 * opens each recorded object and translates its handle items by lookup in the same table. It has
 * to run after the last pair is added and before HandleMapEnd, which empties the table but leaves
 * the hook installed.
 */
#include "commands/exchange/handle_translation.h"

#include <array>
#include <map>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/db_object_root.h"
#include "database/core/object_open.h"
#include "database/core/typed_value.h"
#include "editing/exchange_import.h"
#include "entities/ext_data.h"
#include "foundation/handle_values.h"
#include "foundation/status.h"

namespace drafter {

namespace {

using HandleKey = std::array<std::uint8_t, kHandleBytesSize>;

struct Translation {
    HandleKey newHandle;
    ObjectId id;
};

std::map<HandleKey, Translation>& Table() {
    static std::map<HandleKey, Translation> table;
    return table;
}

HandleKey KeyOf(const std::uint8_t* bytes) {
    HandleKey key{};
    HandleBytesCopy(key.data(), bytes);
    return key;
}

}  // namespace

int HandleTranslationAdd(const std::uint8_t* oldHandle, const std::uint8_t* newHandle, ObjectId id) {
    if (!oldHandle || !newHandle || HandleBytesIsZero(oldHandle)) return -1;
    // emplace never overwrites, so the first pair for an old handle stays: after 2A → 51, adding
    // 2A → 60 answers -1 and 2A still gives 51.
    return Table().emplace(KeyOf(oldHandle), Translation{KeyOf(newHandle), id}).second ? 0 : -1;
}

int HandleTranslationFind(const std::uint8_t* oldHandle, std::uint8_t* newHandle, ObjectId* id) {
    const auto found = oldHandle ? Table().find(KeyOf(oldHandle)) : Table().end();
    if (found == Table().end()) return 0;
    // Both outputs are optional and stay untouched on a miss; TranslateExtData relies on this,
    // passing a zeroed buffer that then reads as the null handle.
    if (newHandle) HandleBytesCopy(newHandle, found->second.newHandle.data());
    if (id) *id = found->second.id;
    return 1;
}

int HandleTranslationCount() {
    return static_cast<int>(Table().size());
}

void HandleTranslationReset() {
    Table().clear();
}

void HandleTranslationInstall() {
    ExchangeImportHooks hooks = ExchangeImportHooksInstall({});
    // Only this member changes in the set handed back by the first call, so its other hooks are
    // installed again as they were.
    hooks.handleTranslationAdd = &HandleTranslationAdd;
    ExchangeImportHooksInstall(hooks);
}

void HandleMapBegin() {
    HandleTranslationReset();
    HandleTranslationInstall();
}

namespace {

// The extended data of an object with every handle item (1005, hexadecimal in the named form) translated
// → 1 when it was stored again, 0 when it had no handle item or could not be stored.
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
    // Sized once and never grown, so the pointers the nodes take into these buffers hold until the
    // list is stored.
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
                if (HandleBytesFromHex(texts[i].c_str(), oldHandle)) HandleTranslationFind(oldHandle, newHandle, nullptr);
                char hex[kHandleHexSize];
                HandleBytesToHex(newHandle, hex);
                texts[i] = hex;
            }
            // Taken only after the translated hex is assigned, since that assignment may move the
            // string's buffer.
            copy.item.value.text = texts[i].data();
        }
    }
    return DbObjectSetExtDataItems(ObjectImpl(object), nodes.data()) == kStatusOk ? 1 : 0;
}

}  // namespace

// Run once per table: with only 2A → 51 recorded, a second pass would look up 51, miss, and store
// the null handle.
int HandleMapApply() {
    int changed = 0;
    for (const auto& [oldHandle, translation] : Table()) {
        (void)oldHandle;
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, translation.id, kOpenForWrite, 0) != kStatusOk) continue;
        changed += TranslateExtData(object);
        (void)ObjectClose(object);
    }
    return changed;
}

void HandleMapEnd() {
    HandleTranslationReset();
}

}  // namespace drafter

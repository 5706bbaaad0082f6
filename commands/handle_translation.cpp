/*
 * Maps the old handle of an object to its new handle and object id in one table shared by the
 * whole process. Import code fills it through the hook that HandleTranslationInstall sets, and
 * lookups then read it by old handle. Entries stay until HandleTranslationReset.
 */
#include "commands/handle_translation.h"

#include <array>
#include <map>

#include "editing/exchange_import.h"
#include "foundation/handle_values.h"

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
    // emplace does not overwrite, so the first translation of an old handle stays and a second one
    // answers -1.
    return Table().emplace(KeyOf(oldHandle), Translation{KeyOf(newHandle), id}).second ? 0 : -1;
}

int HandleTranslationFind(const std::uint8_t* oldHandle, std::uint8_t* newHandle, ObjectId* id) {
    const auto found = oldHandle ? Table().find(KeyOf(oldHandle)) : Table().end();
    if (found == Table().end()) return 0;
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
    // The hooks handed back here go in again with one field changed, which keeps the other hooks.
    ExchangeImportHooks hooks = ExchangeImportHooksInstall({});
    hooks.handleTranslationAdd = &HandleTranslationAdd;
    ExchangeImportHooksInstall(hooks);
}

}  // namespace drafter

// Entry names of database dictionaries and symbol tables.
#include "database/core/dictionary_name.h"

#include <cstring>

namespace drafter {

namespace {

// Characters that separate names in commands, paths and lists, or stand for wild cards.
constexpr const char* kForbiddenCharacters = "<>/\\\":;?,|=`";

}  // namespace

int DictionaryNameValid(const char* name) {
    if (!name || name[0] == '\0') return 0;
    const std::size_t length = std::strlen(name);
    if (length > kDictionaryNameMaxLength) return 0;
    if (name[0] == ' ' || name[length - 1] == ' ') return 0;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return 0;
        if (c == static_cast<unsigned char>(kDictionaryAnonymousMark) && i != 0) return 0;
        if (std::strchr(kForbiddenCharacters, static_cast<int>(c))) return 0;
    }
    return 1;
}

int DictionaryNameIsAnonymous(const char* name) {
    return name && name[0] == kDictionaryAnonymousMark ? 1 : 0;
}

}  // namespace drafter

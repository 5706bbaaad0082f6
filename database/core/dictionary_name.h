// Entry names of database dictionaries and symbol tables.
//
// One set of rules decides which texts may name a dictionary entry or a symbol-table record, so that the
// dictionaries and the symbol tables agree on them. A name
//   - is not null and not empty, and at most kDictionaryNameMaxLength bytes long;
//   - has no control character (bytes 0x01-0x1F and 0x7F);
//   - has none of the characters  < > / \ " : ; ? , | = `  (they separate names in commands, paths and
//     lists, or stand for wild cards);
//   - has '*' only as its first character: a leading '*' marks an anonymous name (the owner makes the
//     rest of it), a '*' further on would be read as a wild card;
//   - does not begin or end with a space.
// Bytes from 0x80 up (text in the drawing's code page) are allowed.
//
// Also here: the fixed texts of dictionary objects (the subclass marker of their group codes, the
// placeholder key of an anonymous entry being added and the prefix of generated anonymous names).
#pragma once

#include <cstddef>

namespace drafter {

// The longest name, in bytes (without the terminating NUL).
constexpr std::size_t kDictionaryNameMaxLength = 255;

// The first character of an anonymous name.
constexpr char kDictionaryAnonymousMark = '*';

// The subclass marker of a dictionary in group codes (code 100).
inline constexpr const char* kDictionarySubclassMarker = "DbDictionary";
// The key under which an anonymous entry sits between its addition and its renaming. It contains '|',
// which no valid name contains, so it can never meet an entry of a real name.
inline constexpr const char* kDictionaryPlaceholderKey = "*|pending";
// Generated anonymous names: the prefix followed by the entry number in decimal ("*D12").
inline constexpr const char* kDictionaryAnonymousPrefix = "*D";
// The format of a generated anonymous name (the prefix, then the entry number).
inline constexpr const char* kDictionaryAnonymousFormat = "%s%u";
// Room for a generated anonymous name: the prefix and a 32-bit number in decimal, with the NUL.
constexpr std::size_t kDictionaryAnonymousNameSize = 32;

// 1 when the text may name an entry (rules above), else 0; null answers 0.
int DictionaryNameValid(const char* name);
// 1 when the text is an anonymous name request (begins with '*'); null answers 0.
int DictionaryNameIsAnonymous(const char* name);

}  // namespace drafter

// Fixed names and texts of the list language. The names are what programs type and what the editor sends:
// changing one breaks programs and peers.
#pragma once

namespace drafter::interp {

// The empty list's name: interning it gives null.
inline constexpr const char* kNameEmptyList = "NIL";
// The true symbol (its value is itself).
inline constexpr const char* kNameTrue = "T";
// In a parameter list, the names after this one are locals.
inline constexpr const char* kNameLocalsSeparator = "/";
// The error handler: when defined as a function, it is called with the error text at the top level.
inline constexpr const char* kNameErrorHandler = "ON-ERROR";
// The quiet symbol is made under this name, then its name is blanked so that nothing finds it.
inline constexpr const char* kNameQuiet = "*QUIET-VALUE*";
// The symbol whose value lists the functions the editor may call by number: ((number) function) entries.
inline constexpr const char* kNameRegistry = "*CALLABLE-FUNCTIONS*";
// The server's fixed 8-byte name (the editor asks whether a command is defined under it).
inline constexpr const char* kServerName = "DFLIST  ";
// The real constant and its symbol, and the version text and its symbol.
inline constexpr const char* kNamePi = "PI";
inline constexpr const char* kNameVersion = "*VERSION*";
inline constexpr const char* kVersionText = "Drafter list language 1";
// What loaded program files end in when the name gives no extension.
inline constexpr const char* kLoadSuffix = ".dfp";
// The (386,2) completions: for a name with an extension, and for one without.
inline constexpr const char* kLoadNotFoundWithExtension = "";
inline constexpr const char* kLoadNotFoundWithoutExtension = ".dfp";

}  // namespace drafter::interp

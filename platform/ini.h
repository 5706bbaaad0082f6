// Initialisation (INI) files: sections of key = value lines.
//
// The program's settings files are plain text: "[section]" header lines, "key=value" lines below them,
// and comment lines starting with ';'. Section and key names are matched without regard to ASCII case;
// blanks around names and values are dropped, and a value written between matching quotes loses them.
// Lines end in LF, CR LF or CR when read; files are written with LF.
//
// Every write goes through to the file at once. The new contents are written to a temporary file in the
// same directory, synced, and renamed over the old one, so that a failed write (a full disk) leaves the
// old file as it was and never a half-written one. Comments and lines the writer does not touch are kept.
#pragma once

#include <cstddef>

namespace drafter {

// The value of key in section, or defaultValue (null counts as "") when the file, the section or the
// key is missing. Copied into buffer (size bytes, cut to fit, always terminated when size > 0). Returns
// the number of characters copied.
std::size_t IniReadString(const char* path, const char* section, const char* key, const char* defaultValue,
                          char* buffer, std::size_t size);

// Whether the key is present in the section (the file can be read and holds it).
bool IniHasKey(const char* path, const char* section, const char* key);

// The value as a decimal integer (leading blanks and a sign allowed), or defaultValue when missing or not
// a number.
int IniReadInt(const char* path, const char* section, const char* key, int defaultValue);

// The key=value items of a section, each terminated by a NUL, the list ended by a second NUL. Only whole
// items are copied; buffer needs size >= 2. Returns the bytes used, the final NUL not counted (0 for a
// missing section or file).
std::size_t IniReadSection(const char* path, const char* section, char* buffer, std::size_t size);

// Writes key = value into the section, creating the file and the section as needed. A null value removes
// the key, a null key removes the whole section. Names holding line breaks, a key holding '=' or starting
// with '[' or ';', a section holding ']', and values holding line breaks are refused. Returns true when
// the file now holds the change; false leaves the file as it was.
bool IniWriteString(const char* path, const char* section, const char* key, const char* value);

// Writes a decimal integer (IniWriteString).
bool IniWriteInt(const char* path, const char* section, const char* key, int value);

}  // namespace drafter

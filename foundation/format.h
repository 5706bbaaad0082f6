// The program's printf-style formatter.
//
// FormatCore formats through a caller-supplied writer; the front functions format into a buffer, onto the
// console or into a stream. It is not the C library's formatter: %x prints upper-case digits, %b binary,
// a precision on an integer inserts a decimal point, %e writes E, a sign and three exponent digits, %g keeps
// trailing zeros, and reals are converted by the formatter's own decimal routines (at most 16 digits).
// Numbered arguments ("%2$d") let translated texts reorder them; %q hands a unit-aware real to a hook.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace drafter {

struct PagedFile;

// A writer receives each piece of output: (user data, text, length) returns 0, or -1 to stop formatting.
using FormatWriter = int (*)(void* user_data, const char* text, int length);

// Formats the argument list through the writer. Returns the number of characters written, or -1 when the
// writer returned -1 or the numbered-argument table could not be built.
int FormatCore(FormatWriter writer, void* user_data, const char* format, va_list args);

// Formats into the buffer and NUL-terminates it (the caller provides room). Returns FormatCore's result.
int FormatToBuffer(char* buffer, const char* format, ...);

// Formats into the buffer of size bytes, cut to fit and NUL-terminated. Returns the length written, or -1
// for a null or empty buffer.
int FormatToBufferN(char* buffer, std::size_t size, const char* format, ...);

// Formats onto the console stream.
int ConsolePrint(const char* format, ...);

// Formats onto a stream through StreamWriteText.
int StreamPrint(PagedFile* stream, const char* format, ...);

// Prints a message text as it stands: to the alternate output writer when the alternate output mode is
// on, else on the console (the text is used as a format with no arguments).
void MessagePrint(const char* text);

// The alternate output mode and its writer belong to the session; both default to off / none.
using AlternateOutputWriter = void (*)(const char* text, int flag);
void AlternateOutputSet(AlternateOutputWriter writer);
void AlternateOutputModeSet(short mode);
short AlternateOutputMode();

// The console stream: slot 1 of the stream table.
PagedFile* ConsoleStream();
// In place of a stream, this value names the C library file of stream slot 2 (standard error).
PagedFile* const kStreamSlot2File = reinterpret_cast<PagedFile*>(-1);

// Writes length bytes of text to the stream. The console stream, the stream of slot 2 and streams on a
// console device go through ConsolePutChar, with a carriage return before every line feed; result 0. The
// slot-2 file takes the bytes as they stand. Any other stream takes them one by one through StreamPutChar;
// the result is that of the last byte (-1 stops the writing). A null stream gives -1.
int StreamWriteText(PagedFile* stream, const char* text, int length);
// StreamWriteText with the text's length.
int StreamWriteString(const char* text, PagedFile* stream);

// Writes value into buffer in the base: -2..-36 signed (a leading '-' for negatives), 2..36 unsigned;
// bases below 2 become 2, above 36 become 36 (applied to the magnitude of a negative base). Digits 0-9 then
// upper-case letters, NUL-terminated. Returns the buffer, or null for a null buffer.
char* IntToText(int value, char* buffer, int base);

// Writes n pad characters through the writer in pieces of at most 30. Returns -1 when the writer does,
// else 0.
int PadOut(int n, char pad, FormatWriter writer, void* user_data);

// The unit-aware real conversion behind %q: (kind word, output buffer, pointer to the value, width).
// The kind word's low byte is the kind, its second byte the option flags. The hook writes a NUL-terminated
// text of fewer than kFormatRealBufferSize bytes into the buffer; it may change the value it is given (a
// copy of the argument). The width is the directive's precision, or kFormatRealDefaultWidth without one.
constexpr int kFormatRealBufferSize = 128;
constexpr int kFormatRealDefaultWidth = 40;
using FormatRealHook = void (*)(int kind, char* buffer, double* value, int width);
// Installs the hook (null restores the plain decimal form); returns the previous one.
FormatRealHook FormatRealHookSet(FormatRealHook hook);

}  // namespace drafter

// Scanner: the program's scanf-style reader.
//
// ScanCore reads from a NUL-terminated text or from a stream, converts according to a format, stores through
// the pointers of an argument list and counts the values stored. White space and digits are classified with
// the program's character table (char_class.h), so they follow the current code page. The reading state
// lives in one record per thread that every call saves on entry and restores on exit, so a scan may run
// inside another (re-entrant).
//
// Format: white space in the format is passed over. Before any other format character except '%', white
// space of the input is skipped; such a character, and "%%", must then equal the next input character, else
// scanning stops. A directive is '%' ['*'] [width] ['l' | 'h'] conversion:
//   d D      optional sign, decimal digits              int (short with h)
//   u        decimal digits, no sign                    unsigned int (unsigned short with h)
//   o O      optional sign, octal digits                int (short with h)
//   x X      optional sign, optional 0x, hex digits     int (short with h)
//   b B      optional sign, binary digits               int (short with h)
//   i        optional sign; 0x/0X hex, 0 octal, else decimal   int (short with h)
//   e f g    a real                                     float, or double with l
//   E F G    a real                                     double
//   c        width characters (1 without a width), white space included; no terminator
//   s        up to width characters other than white space, then a NUL
//   n        reads nothing; stores the number of characters consumed so far (int, short with h); not counted
//   other    the directive is passed over
// '*' reads without storing or counting. Integers are always stored in 32 bits (16 with h), also with l:
// an integer out of range wraps modulo 2^32. Input white space is skipped before every conversion except c
// and n; it does not count against the width, every other character read does (signs, the 0x prefix, the
// point and the exponent included). A width of 0, like no width, means unlimited (0xFFFF).
//
// A conversion that reads no digit (no character for c and s) stops the scanning and gives back what it
// read, so the input stands where the conversion began. The character that stopped the scan is given back
// to the input too: a stream returns it at its next read.
#pragma once

#include <cstdarg>

#include "foundation/stream.h"

namespace drafter {

// Input kinds of ScanCore.
constexpr int kScanInputStream = 0;  // input is a PagedFile*
constexpr int kScanInputText = 1;    // input is a NUL-terminated text

// The width of a directive without one.
constexpr unsigned kScanWidthUnlimited = 0xFFFF;

// Scans input (a text or a PagedFile*, by input_kind) by format, taking the destinations from args. Returns
// the number of values stored, or -1 when the input held nothing but white space (or nothing), has ended and
// no value was stored. A null input reads as an empty one; a null format or an unknown input kind gives -1.
int ScanCore(int input_kind, const void* input, const char* format, std::va_list args);
// ScanCore on a NUL-terminated text.
int ScanText(const char* text, const char* format, ...);
// ScanCore on a stream.
int ScanStream(PagedFile* stream, const char* format, ...);

// The reading steps on the input of the scan in progress (outside a scan there is no input: ScanNextChar
// answers -1 and ScanUngetChar does nothing).
// Reads the next character (0-255), or -1 at the end of the input (a text's NUL, which is not passed).
int ScanNextChar();
// Gives character c back to the input, so that the next ScanNextChar reads it again; -1 is ignored.
// Characters given back in the reverse order of reading are read again in their order.
void ScanUngetChar(int c);
// The value (0 to base - 1) of the character last read by ScanNextChar as a digit of base (2, 8, 10 or 16;
// hexadecimal letters in either case), or -1 when it is none.
int ScanIsDigitOfBase(int base);

}  // namespace drafter

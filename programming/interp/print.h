// Printing list-language values and sending printed text out.
//
// A value is formatted into the message scratch text and sent by InterpOutputLine: to the output file when
// one is set, into the print buffer while buffering (a list is printed buffered), else to the output hook
// (InterpHooks::output; the editor's console).
//
// Style 1 quotes strings (readable again by the reader); style 0 prints them raw. Reals print with 15
// significant digits; ".5" and "-.5" get a leading zero, an all-digit text gets ".0".
#pragma once

#include <cstdio>
#include <string>

#include "programming/interp/cells.h"

namespace drafter::interp {

constexpr int kMsgGroupPrint = 391;
constexpr int kMsgPrintTooDeep = 1;
constexpr int kMsgPrintBuiltin = 2;
constexpr int kMsgPrintFile = 5;
constexpr int kMsgPrintEntityName = 7;
constexpr int kMsgPrintSelectionSet = 8;
constexpr int kMsgPrintAppFunction = 9;
constexpr int kMsgPrintByteString = 10;
constexpr int kMsgPrintAppFunctionEvents = 11;

// The print buffer's size: buffered output goes out in lines of at most this many characters.
constexpr std::size_t kPrintBufferSize = 132;

constexpr int kPrintRaw = 0;
constexpr int kPrintQuoted = 1;

// Formats the cell into the scratch text and outputs it.
void InterpPrintValue(Cell* cell, int style);
// The printed form of a cell (nothing is output).
std::string InterpPrintText(Cell* cell, int style);
// The printed form of a real.
std::string InterpFormatReal(double value);
// The quoting routine of style 1.
std::string InterpQuoteString(const char* text);

// The line being built.
std::string& InterpMessageScratch();
// Sends the scratch text (to the file, the print buffer or the editor) and clears it.
void InterpOutputLine();
// Outputs a text / a line end.
void InterpOutputText(const char* text);
void InterpOutputLineEnd();
// Sends the print buffer when forced or when it holds more than 131 characters.
void InterpFlushPrint(bool force);
// Flushes when buffering was on, sets the switch → the old switch.
bool InterpSetBuffered(bool on);
// The output file (null: the editor); cleared at initialisation.
void InterpOutputFileSet(std::FILE* file);
std::FILE* InterpOutputFile();
// Forgets the print buffer and the output state (initialisation).
void InterpOutputReset();

}  // namespace drafter::interp

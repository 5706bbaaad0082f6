// The list-language reader and its sources: an input text, and a stack of load files on top of it.
//
// Syntax: integers (past 32 bits they read as reals), reals, strings with the escapes \\ \" \n \t \r and \nnn
// (octal), symbols, 'x for (quote x), dotted pairs, and ; comments to the line end. A token over 504
// characters, an unclosed list or string, a stray ")" or a misplaced dot is a read error (383).
//
// Program files are text files: CR LF or LF CR is one line end, character 26 ends the file.
#pragma once

#include <cstdio>

#include "programming/interp/cells.h"

namespace drafter::interp {

// The longest token.
constexpr int kTokenMax = 504;

// The next expression of the current source; *atEnd set (and null answered) at the end of the input.
Cell* InterpRead(bool* atEnd);

// Closes every load and makes a copy of the text the input (null: no input).
void InterpSetInput(const char* text);
// Finds (InterpHooks::findFile, with the load suffix) and opens the file, pushing it on the load stack as
// the reader's source → 0. Not found or not opened: -1 when quiet, else message (386,2) and error (386,3).
int InterpLoadFile(const char* name, bool quiet);
// Pops the top load (closing its file); with none left the input text is the source again.
void InterpLoadPop();
void InterpLoadPopAll();
// The depth of the load stack.
int InterpLoadDepth();
// Loads the file and evaluates every expression in it → the last value.
Cell* InterpLoad(const char* name);

// One character of a text file: CR LF or LF CR gives '\n'; character 26 ends the file; -1 at the end.
int TextFileGetChar(std::FILE* file);
// Up to size - 1 characters, stopping after a line end; null at the end of the file with nothing read.
char* TextFileGetLine(char* buffer, int size, std::FILE* file);
// The same, retried once after a collection when reading failed short of the end of the file; a second
// failure raises (386,1).
char* TextFileGetLineRetry(char* buffer, int size, std::FILE* file);

}  // namespace drafter::interp

// The builtin functions of the list language, in one table, and the fixed symbols made with them.
//
// Adding a builtin: write its routine (it gets the unevaluated arguments; use the argument helpers of
// eval.h), then add one row { name, routine } to the table in builtins.cpp. Names are upper-cased when
// interned, so rows may be written in lower case.
#pragma once

#include "programming/interp/cells.h"

namespace drafter::interp {

struct BuiltinRow {
    const char* name;
    BuiltinRoutine routine;
};

// Registers the fixed symbols (the true symbol, the locals separator, pi, the version text, the quiet
// symbol) and every builtin of the table; clears the output file.
void InterpInitialise();
// The quiet symbol made by the last InterpInitialise: its name is blank, so no name finds it.
Cell* InterpQuietSymbol();
// The table and its length.
const BuiltinRow* InterpBuiltinTable(int* count);

}  // namespace drafter::interp

// Cells of the list language: the collected heap, symbols and the interpreter's text memory.
//
// Every value of the list language is a cell (the 32-byte InterpCell of display/list_request.h: type, flags
// and three pointer-sized words). Null is the empty list and false. Cells come from a free list that a
// mark-and-sweep collector refills; marking reverses pointers, so it needs no stack however deep the data.
// Symbols are interned in a table of 97 buckets whose chains are the collector's main roots.
//
// A routine that keeps cells in local variables across an allocation holds them in a ProtectFrame:
//
//     ProtectFrame<2> keep;
//     keep[0] = CellAlloc(kCellPair);
//     keep[1] = CellAlloc(kCellInteger);   // may collect: keep[0] survives
//
// The frame puts the previous chain head back when it goes out of scope, on the error path too.
//
// Failures: no cell after collecting and growing raises interpreter error (382,1); no text memory (382,2).
// Both unwind to the evaluator's top level (eval.h); the heap stays consistent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/list_request.h"

namespace drafter::interp {

using Cell = InterpCell;

// ---- Types and flags -------------------------------------------------------------------------------------

// Cell types. The numbers travel on the request channel (negated for symbols and files): never change.
enum CellKind : int {
    kCellBuiltin = 1,          // first: the routine
    kCellPair = 2,             // first: car, second: cdr
    kCellSymbol = 3,           // first: value, second: name text (interpreter memory)
    kCellInteger = 4,          // first: the 32-bit value
    kCellString = 5,           // second: text (interpreter memory)
    kCellFile = 7,             // first: the open file (std::FILE*)
    kCellReal = 9,             // first: the value
    kCellEntityName = 10,      // first, second: the two 32-bit words
    kCellSelectionSet = 11,    // first, second: the two 32-bit words; extra: owning application
    kCellShortSymbol = 12,     // first: value; second: the name inline, at most 6 bytes, bit 7 on the last
    kCellFunctionHeader = 13,  // first: usage word (bit 0: demand-loaded); heads a function definition
    kCellAppFunction = 14,     // second: defining application; extra: function number in the low 16 bits
    kCellByteString = 15,      // second: 16-bit length then the bytes (interpreter memory)
    kCellWord = 16,            // first: a 32-bit word
    kCellAppFunctionEvents = 46,
};

constexpr std::uint8_t kCellMarked = 0x01;   // collector: reached
constexpr std::uint8_t kCellInFirst = 0x02;  // collector: the walk is inside the first word
constexpr std::uint8_t kCellTraced = 0x04;   // symbols: evaluating the symbol turns the call trace on

// Short symbols hold at most this many name bytes inline.
constexpr int kShortNameMax = 6;
constexpr int kSymbolBuckets = 97;

// ---- Accessors -------------------------------------------------------------------------------------------

inline Cell* Car(const Cell* c) {
    return c && c->type == kCellPair ? c->first.cell : nullptr;
}
inline Cell* Cdr(const Cell* c) {
    return c && c->type == kCellPair ? c->second.cell : nullptr;
}
inline bool IsPair(const Cell* c) {
    return c && c->type == kCellPair;
}
inline bool IsSymbol(const Cell* c) {
    return c && (c->type == kCellSymbol || c->type == kCellShortSymbol);
}
inline bool IsNumber(const Cell* c) {
    return c && (c->type == kCellInteger || c->type == kCellReal);
}
inline std::int32_t CellInteger(const Cell* c) {
    return static_cast<std::int32_t>(c->first.integer);
}
inline double CellReal(const Cell* c) {
    return c->first.real;
}
// A number as a real (integers widened).
inline double CellNumber(const Cell* c) {
    return c->type == kCellInteger ? static_cast<double>(CellInteger(c)) : c->first.real;
}
inline const char* CellText(const Cell* c) {
    return c->second.text;
}
inline Cell* SymbolValue(const Cell* symbol) {
    return symbol->first.cell;
}
inline void SymbolValueSet(Cell* symbol, Cell* value) {
    symbol->first.cell = value;
}

// The name of a symbol of either kind, copied into out (at least kShortNameMax + 1 bytes for a short
// symbol); a text symbol answers its own text and leaves out alone.
const char* SymbolName(const Cell* symbol, char* out);

// ---- Allocation ------------------------------------------------------------------------------------------

// A cell from the free list (collecting, then growing, when it is empty): the type set, flags and words
// cleared. Raises (382,1) when no cell can be had.
Cell* CellAlloc(int type);
// Made cells.
Cell* CellCons(Cell* car, Cell* cdr);
Cell* CellMakeInteger(std::int32_t value);
Cell* CellMakeReal(double value);
// A string cell holding a copy of the text (length bytes; a zero ends the copy).
Cell* CellMakeString(const char* text, std::size_t length);
Cell* CellMakeString(const char* text);

// n + 1 bytes of interpreter text memory: collects and retries, then raises (382,2).
char* InterpStrAlloc(std::size_t n);
char* InterpStrDup(const char* text);
void InterpStrFree(char* text);

// ---- Protect frames --------------------------------------------------------------------------------------

// One slot of a protect frame: a pair cell in the routine's own frame; first word the protected value,
// second word the previous chain head.
Cell*& ProtectChainHead();

template <int N>
class ProtectFrame {
public:
    ProtectFrame() : previous_(ProtectChainHead()) {
        Cell* link = previous_;
        for (Cell& slot : slots_) {
            slot.type = kCellPair;
            slot.second.cell = link;
            link = &slot;
        }
        ProtectChainHead() = link;
    }
    ~ProtectFrame() { ProtectChainHead() = previous_; }
    ProtectFrame(const ProtectFrame&) = delete;
    ProtectFrame& operator=(const ProtectFrame&) = delete;
    Cell*& operator[](int i) { return slots_[i].first.cell; }

private:
    Cell* previous_;
    Cell slots_[N];
};

// ---- Symbols ---------------------------------------------------------------------------------------------

// Length below 7 and no byte at or above 128.
bool IsShortAsciiName(const char* name);
// 0 when the inline name stored in the short symbol equals name.
int ShortNameMatch(const Cell* stored, const char* name);
// The symbol of (name, kind 12 or 3) in its bucket, or null.
Cell* InterpFindSymbol(const char* name, int kind);
// Calls visit on every symbol of the table (visit must not intern).
void InterpSymbolsEach(void (*visit)(Cell* symbol, void* data), void* data);
// Looks the name up as either kind (as interning would choose), without changing case.
Cell* InterpLookupSymbol(const char* name);
// Upper-cases name in place (the trail byte of a double-byte pair is left alone); the empty list's name
// gives null; otherwise finds or makes the symbol.
Cell* InterpIntern(char* name);
// The same on a copy of a constant name.
Cell* InterpInternName(const char* name);
void SymbolBucketAdd(const char* name, Cell* cell, int kind);

// A builtin routine gets the unevaluated argument list and answers the value.
using BuiltinRoutine = Cell* (*)(Cell* args);
// Interns the name, makes a builtin cell of the routine and binds the symbol to it → the cell.
Cell* InterpDefineBuiltin(const char* name, BuiltinRoutine routine);
inline BuiltinRoutine CellBuiltin(const Cell* c) {
    return reinterpret_cast<BuiltinRoutine>(c->first.pointer);
}

// ---- Collection and heap state ---------------------------------------------------------------------------

// Marks from the symbol table, the protect chain and the binding chain; sweeps onto
// the free list; grows the heap by the growth rule.
void CellCollect();
// Marks from one cell (pointer reversal).
void CellMark(Cell* root);
// The growth rule after a sweep: f = freeCount (1 when 0); grow when nothing is free, or g1 / f > 4, or
// g2 / f > 6 (integer division).
bool CellGrowthDue(long freeCount, long growth1, long growth2);

struct CellHeapStats {
    long cells = 0;  // in all segments
    long freeCount = 0;
    long growth1 = 0;  // 514 after a reset
    long growth2 = 0;  // 0 after a reset
    long collections = 0;
    long segments = 0;
};
CellHeapStats CellHeapStatsGet();

// Clears the 97 buckets and frees the node blocks.
void SymbolTableReset();
// Clears the binding and protect chains; collects once and frees every segment when there are any; growth
// counters 514 and 0; counters and the free list emptied.
void InterpClearRoots();
// The binding chain's head (a root): a list of (symbol . value) pairs.
Cell*& BindingChainHead();

}  // namespace drafter::interp

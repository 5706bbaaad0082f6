// Printing values and sending printed text out.
#include "programming/interp/print.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "programming/interp/eval.h"

namespace drafter::interp {
namespace {

// Holds the output state that the printing functions share through O(). Text is collected in
// scratch, and InterpOutputLine then moves it to the file, the print buffer or the editor hook and
// empties it. A value is formatted in full by Format before any of it is sent. The buffer may hold
// text across several InterpOutputLine calls, so whoever turns buffering off or writes elsewhere
// must flush it first to keep the output in order.
struct Output {
    std::string scratch;
    std::string buffer;  // the print buffer
    bool buffered = false;
    std::FILE* file = nullptr;
    int nesting = 0;
};

Output& O() {
    static Output output;
    return output;
}

void SendToEditor(const char* text) {
    InterpHooksCurrent().output(text);
}

void Append(std::string& out, const char* text) {
    out += text;
}

// The text InterpMessage returns is used as the snprintf format, so it must take one argument of
// long long size, as the fallbacks do with %llx. A result over 199 characters is cut.
void AppendMessage(std::string& out, int item, const char* fallback, long long number) {
    char line[200];
    std::snprintf(line, sizeof line, InterpMessage(kMsgGroupPrint, item, fallback), number);
    out += line;
}

// Whether the text of a number is all digits, an optional minus first.
bool AllDigits(const std::string& text) {
    // A lone "-" is refused by the length test below. Any other character, as in "1e+20" or "0.5",
    // makes the answer false.
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// The first cell of a cdr chain that is met twice, so that a circular list prints once round.
bool ChainCircular(const Cell* list) {
    // Two pointers walk the chain at one and two cells a step, and can only meet again if the
    // chain loops. A nil or dotted end stops the walk. Cycles through a car are not looked for
    // here; the stack check in Format ends those.
    const Cell* slow = list;
    const Cell* fast = list;
    while (IsPair(fast) && IsPair(Cdr(fast))) {
        slow = Cdr(slow);
        fast = Cdr(Cdr(fast));
        if (slow == fast) return true;
    }
    return false;
}

void Format(std::string& out, Cell* cell, int style);

void FormatList(std::string& out, Cell* list, int style) {
    out += '(';
    // A circular tail stops once every cell has been printed.
    long limit = -1;
    // The limit is the number of distinct cells. For three cells 1, 2, 3 where the third leads
    // back to the second, the cycle is 2 and the lead 1, so the limit is 3 and the text is "(1 2 3
    // ...)".
    if (ChainCircular(list)) {
        limit = 0;
        const Cell* slow = list;
        const Cell* fast = list;
        // The test comes after the step because both pointers start on the same cell.
        do {
            slow = Cdr(slow);
            fast = Cdr(Cdr(fast));
        } while (slow != fast);
        // Cells before the cycle plus the cycle's length.
        long cycle = 1;
        for (const Cell* c = Cdr(slow); c != slow; c = Cdr(c)) ++cycle;
        const Cell* a = list;
        const Cell* b = list;
        // With b a whole cycle ahead of a, moving both one cell at a time makes them meet on the
        // first cell of the cycle; the steps taken are the cells before it.
        for (long i = 0; i < cycle; ++i) b = Cdr(b);
        long lead = 0;
        while (a != b) {
            a = Cdr(a);
            b = Cdr(b);
            ++lead;
        }
        limit = lead + cycle;
    }
    long printed = 0;
    for (Cell* c = list;;) {
        Format(out, Car(c), style);
        ++printed;
        c = Cdr(c);
        if (!c) break;
        if (limit >= 0 && printed >= limit) {
            out += " ...";
            break;
        }
        // A last cdr that is neither nil nor a pair is the dotted tail, so a cell of 1 and 2
        // prints as "(1 . 2)".
        if (c->type != kCellPair) {
            out += " . ";
            Format(out, c, style);
            break;
        }
        out += ' ';
    }
    out += ')';
}

void Format(std::string& out, Cell* cell, int style) {
    // Low stack adds a marker instead of raising an error, so the callers still finish their lists
    // and close their parentheses.
    if (InterpPrintStackLow()) {
        out += InterpMessage(kMsgGroupPrint, kMsgPrintTooDeep, "*too deep to print*");
        return;
    }
    if (!cell) {
        out += "nil";
        return;
    }
    char text[64];
    switch (cell->type) {
        case kCellBuiltin:
            AppendMessage(out, kMsgPrintBuiltin, "<builtin %llx>",
                          static_cast<long long>(reinterpret_cast<std::uintptr_t>(cell->first.pointer)));
            break;
        case kCellPair:
            FormatList(out, cell, style);
            break;
        case kCellSymbol:
        case kCellShortSymbol: {
            char name[kShortNameMax + 1];
            Append(out, SymbolName(cell, name));
            break;
        }
        case kCellInteger:
            std::snprintf(text, sizeof text, "%" PRId32, CellInteger(cell));
            out += text;
            break;
        case kCellString:
            if (style == kPrintQuoted) {
                out += InterpQuoteString(CellText(cell));
            } else {
                out += CellText(cell);
            }
            break;
        case kCellFile:
            AppendMessage(out, kMsgPrintFile, "<file %llx>",
                          static_cast<long long>(reinterpret_cast<std::uintptr_t>(cell->first.pointer)));
            break;
        case kCellReal:
            out += InterpFormatReal(CellReal(cell));
            break;
        case kCellEntityName:
            // Going through uint32_t keeps a negative integer at eight hex digits: -1 gives
            // ffffffff, not sixteen f's.
            AppendMessage(out, kMsgPrintEntityName, "<entity name: %llx>",
                          static_cast<long long>(static_cast<std::uint32_t>(cell->first.integer)));
            break;
        case kCellSelectionSet:
            AppendMessage(out, kMsgPrintSelectionSet, "<selection set: %llx>",
                          static_cast<long long>(static_cast<std::uint32_t>(cell->first.integer)));
            break;
        case kCellAppFunction:
        case kCellAppFunctionEvents: {
            const int item =
                cell->type == kCellAppFunction ? kMsgPrintAppFunction : kMsgPrintAppFunctionEvents;
            char line[200];
            std::snprintf(
                line, sizeof line, InterpMessage(kMsgGroupPrint, item, "<function %d %d %llx>"),
                static_cast<int>(cell->extra.integer & 0xFFFF), static_cast<int>(cell->type),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(cell->second.pointer)));
            out += line;
            break;
        }
        case kCellByteString:
            out += InterpMessage(kMsgGroupPrint, kMsgPrintByteString, "<bytes>");
            break;
        default:
            std::snprintf(text, sizeof text, "<%d>", static_cast<int>(cell->type));
            out += text;
            break;
    }
}

}  // namespace

// The added ".0" makes the reader take the text as a real again: 2.0 formats as "2" and becomes
// "2.0". 1e20 formats as "1e+20" and stays so, since ReadNumber treats an exponent as a real too.
std::string InterpFormatReal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string s = text;
    if (s.rfind(".", 0) == 0) {
        s.insert(0, "0");
    } else if (s.rfind("-.", 0) == 0) {
        s.insert(1, "0");
    }
    if (AllDigits(s)) s += ".0";
    return s;
}

std::string InterpQuoteString(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                // Always three octal digits, as ReadString takes at most three: character 1
                // followed by the digit 2 is written \0012 and reads back as those two characters.
                // Bytes from 128 up pass unchanged.
                if (c < 32 || c == 127) {
                    char octal[8];
                    std::snprintf(octal, sizeof octal, "\\%03o", c);
                    out += octal;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string InterpPrintText(Cell* cell, int style) {
    std::string out;
    Format(out, cell, style);
    return out;
}

void InterpPrintValue(Cell* cell, int style) {
    Output& o = O();
    ++o.nesting;
    // The outermost list goes out buffered, in lines of the print buffer's size.
    const bool outermostList = IsPair(cell) && !o.buffered;
    // If buffering is already on, the value joins the caller's buffer and flushing is left to the
    // caller.
    const bool wasBuffered = outermostList ? InterpSetBuffered(true) : o.buffered;
    std::string text;
    Format(text, cell, style);
    // A raw string of 300 characters goes out as pieces of 132, 132 and 36; an empty one makes no
    // output call.
    if (style == kPrintRaw && cell && cell->type == kCellString) {
        // Raw strings go out in pieces of at most the buffer's size.
        for (std::size_t at = 0; at < text.size(); at += kPrintBufferSize) {
            o.scratch += text.substr(at, kPrintBufferSize);
            InterpOutputLine();
        }
    } else {
        o.scratch += text;
        InterpOutputLine();
    }
    if (outermostList) {
        InterpFlushPrint(true);
        InterpSetBuffered(wasBuffered);
    }
    --o.nesting;
}

// This is the live text, not a copy: whatever is appended goes out with the next InterpOutputLine.
std::string& InterpMessageScratch() {
    return O().scratch;
}

void InterpOutputLine() {
    Output& o = O();
    if (o.file) {
        // Text still in the print buffer belongs to the editor and is sent there before anything
        // is written to the file.
        InterpFlushPrint(true);
        std::string& s = o.scratch;
        // A line end followed by a carriage return loses the carriage return.
        for (std::size_t at = s.find("\n\r"); at != std::string::npos; at = s.find("\n\r", at + 1))
            s.erase(at + 1, 1);
        std::fputs(s.c_str(), o.file);
    } else if (o.buffered) {
        for (char c : o.scratch) {
            o.buffer += c;
            // Flushing on reaching 132 characters means the buffer holds at most 131 between
            // characters.
            if (o.buffer.size() >= kPrintBufferSize) InterpFlushPrint(true);
        }
    } else {
        SendToEditor(o.scratch.c_str());
    }
    o.scratch.clear();
}

void InterpOutputText(const char* text) {
    O().scratch += text;
    InterpOutputLine();
}

// While buffering, the line end only joins the buffer; it does not cause a flush.
void InterpOutputLineEnd() {
    InterpOutputText("\n");
}

void InterpFlushPrint(bool force) {
    Output& o = O();
    if (o.buffer.empty()) return;
    if (force || o.buffer.size() > kPrintBufferSize - 1) {
        // The text is taken out before the hook runs, so output made from inside the hook starts
        // with an empty buffer and cannot send the same text twice.
        const std::string text = std::move(o.buffer);
        o.buffer.clear();
        SendToEditor(text.c_str());
    }
}

// Flushes even when buffering stays on. The returned old value lets a caller restore the switch,
// as InterpPrintValue does.
bool InterpSetBuffered(bool on) {
    Output& o = O();
    const bool old = o.buffered;
    if (old) InterpFlushPrint(true);
    o.buffered = on;
    return old;
}

// Only the pointer is stored: the previous file is neither flushed nor closed, and closing stays
// with the caller.
void InterpOutputFileSet(std::FILE* file) {
    O().file = file;
}
std::FILE* InterpOutputFile() {
    return O().file;
}

// Unsent text is dropped, not flushed, and the output file is forgotten without being closed.
void InterpOutputReset() {
    Output& o = O();
    o.scratch.clear();
    o.buffer.clear();
    o.buffered = false;
    o.file = nullptr;
    o.nesting = 0;
}

}  // namespace drafter::interp

// Helpers of the list-language side's requests: the angle of a coordinate pair, numeric arguments,
// finding and defining external functions, saving the shared request block around a nested request, the
// request records programs fill, and unpacking one record for the list side's handler.
//
// The interpreter itself lives above this layer: what the helpers need of it (interning, cells, raising
// errors, message texts, evaluating an op, fetching arguments, the symbol tables, the program side's work
// behind external functions) comes through one hook record (ListRequestHooksInstall) that the
// programming layer fills. Until it does, the least forms stand: a raise ends the program with its text,
// InterpEval answers 0 and every other service answers null (or does nothing).
//
// The shared request block is the list side's view of the request in progress: its status word (4: the
// program side answered), type word, 32-bit value, 16-bit length and text area. Frames of 504 bytes that
// keep an outer request while a nested one runs are saved on the program side and named by offset (depth
// x 504), never by address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drafter {

// ---- Cells of the interpreter
// --------------------------------------------------------------------------------

// Cell types the helpers look at (the interpreter's: never change).
constexpr int kCellTypeInteger = 4;
constexpr int kCellTypeReal = 9;
constexpr int kCellTypeBuiltin = 14;
constexpr int kCellTypeExternal = 46;
// Flag of an external function the program side was told to drop (bits 0 to 2 belong to the collector and
// the call trace).
constexpr std::uint8_t kCellReleased = 0x08;

// An interpreter cell: a type byte, a flags byte and three pointer-sized words, 32 bytes in all. This is the
// one layout of the list-language side's cells (programming/interp/cells.h uses it as its Cell); what each
// word holds depends on the type. The helpers read: an integer (4) in the first word, a real (9) in the
// first word, a symbol's value cell in the first word, and an external function's (46) entry, owner and
// data in the first, second and extra words.
struct InterpCell;
union InterpWord {
    InterpCell* cell;
    void* pointer;
    char* text;
    std::intptr_t integer;
    double real;
    char bytes[sizeof(void*)];
};
struct InterpCell {
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    InterpWord first{};
    InterpWord second{};
    InterpWord extra{};
};
static_assert(sizeof(InterpWord) == sizeof(void*));

// Symbol tables: command functions (names beginning "C:") and all other names.
constexpr int kSymbolTableCommands = 12;
constexpr int kSymbolTableNames = 3;
inline constexpr const char* kCommandFunctionPrefix = "C:";

// ---- The interpreter's services
// ------------------------------------------------------------------------------

struct ListRequestHooks {
    // The interned symbol of a name.
    InterpCell* (*intern)(const char* name) = nullptr;
    // A new cell of a type.
    InterpCell* (*cellAlloc)(int type) = nullptr;
    // Raises a list-language error with the text; does not return.
    void (*raiseError)(const char* text) = nullptr;
    // A message text fetched from the program side (null: the editor's own message file is used).
    const char* (*messageText)(int group, int item) = nullptr;
    // Sends the op through the shared request block and serves requests until answered → the status word.
    int (*eval)(int op) = nullptr;
    // The next argument of a call (null when none is left), and the bad-argument error (does not return).
    InterpCell* (*argumentNext)(void* args) = nullptr;
    void (*argumentError)() = nullptr;
    // The symbol of a name in a table (12 or 3); null when absent.
    InterpCell* (*symbolFind)(int table, const char* name) = nullptr;
    // The program side's work for an external function: call its entry → the result; drop it.
    InterpCell* (*externalCall)(InterpCell* function) = nullptr;
    void (*externalRelease)(InterpCell* function) = nullptr;
    // RequestUnpackSeven's text preparation (in place, at most limit characters) and the handler it hands
    // the seven items to → the handler's answer.
    void (*textPrepare)(char* text, int limit) = nullptr;
    int (*unpackHandler)(std::int32_t first, const char* const* items) = nullptr;
    // Where the interpreter keeps its numeric result (null: a place of this module).
    double* numericResult = nullptr;
};
// Installs the record (copied) and answers the previous one.
ListRequestHooks ListRequestHooksInstall(const ListRequestHooks& hooks);

// The front functions of the record.
InterpCell* InterpIntern(const char* name);
InterpCell* CellAlloc(int type);
// Raises the error; without a hook (or when the hook returns) the program ends with the text.
[[noreturn]] void InterpRaiseError(const char* text);
// The program side's text, else the editor's message (group, item), else fallback.
const char* InterpMessageText(int group, int item, const char* fallback);
// Without a hook: 0.
int InterpEval(int op);
// The interpreter's numeric result.
double& InterpNumericResult();

// ---- Numbers and functions
// ----------------------------------------------------------------------------------

// The angle of the pair: for b non-zero atan(a / b), a half turn added when b < 0 and a >= 0 and taken
// away when b < 0 and a < 0; for b zero a quarter turn with the sign of a, or 0 when a is 0 too.
double AngleOfComponents(double a, double b);
// The next argument as a number: an integer (4) widened, a real (9) as it is, left in the numeric result
// (and answered). Any other type, or no argument, raises the bad-argument error.
double InterpNumberArg(void* args);
// Upper-cases the name in place (the trail byte of a double-byte pair is left alone) and looks it up in
// table 12 (names beginning "C:") or 3 → the symbol when its value is a built-in (14) or an external
// function (46), else null.
InterpCell* InterpFindFunction(char* name);
// Interns the name and binds it to a new external function (46) holding owner, entry and data → the
// cell; null when the interpreter gives no symbol or cell.
InterpCell* InterpDefineExternal(const char* name, void* entry, void* data, void* owner);
// Around the program side's work, with the request block saved and restored and the call counter raised:
// the function's result (null without the program side), and the drop that marks the cell released.
InterpCell* ExternalFunctionCall(InterpCell* function);
void ExternalFunctionRelease(InterpCell* function);

// ---- The shared request block and its frames
// ----------------------------------------------------------------

constexpr std::int16_t kRequestStatusAnswered = 4;
constexpr std::size_t kRequestTextSize = 504;
// A saved frame on the program side, and the ops that save and restore one.
constexpr std::int32_t kRequestFrameSize = 504;
constexpr int kOpFrameSave = 46;
constexpr int kOpFrameRestore = 45;
// Message group of the frame errors (data/messages/0395_list_requests.txt) and its items.
constexpr int kListRequestMessageGroup = 395;
constexpr int kListRequestMsgTooDeep = 8;
constexpr int kListRequestMsgSaveFailed = 9;
constexpr int kListRequestMsgRestoreFailed = 10;

struct ListRequestBlock {
    std::int16_t status = 0;
    std::int16_t type = 0;
    std::int32_t value = 0;
    std::int16_t length = 0;
    char text[kRequestTextSize] = {};
};
// The state beside the block: whether a request is open, the depth of saved frames and the count of
// external-function calls.
struct ListRequestState {
    bool open = false;
    int depth = 0;
    long calls = 0;
};
ListRequestBlock& ListRequestBlockMain();
ListRequestState& ListRequestStateMain();

// A frame on the caller's stack: the saved status (or one of the marks below), value and length, and the
// depth at the save.
constexpr std::int16_t kFrameNothingSaved = -1;
constexpr std::int16_t kFrameRestored = -2;
struct RequestFrame {
    std::int16_t status = kFrameNothingSaved;
    std::int32_t value = 0;
    std::int16_t length = 0;
    int depth = 0;
};
// No request open: the frame holds nothing. Otherwise only depth 0 is saved (deeper raises (395, 8)):
// status, value and length kept, the value pointed at depth x 504 with length 504, op 46 sent (an answer
// other than 4 raises (395, 9)), the depth raised and no request open.
void RequestFramePush(RequestFrame* frame);
// A frame holding nothing (or restored already) is marked restored → 0. Otherwise the depth lowered, the
// value pointed at the new depth x 504 with length 504, op 45 sent (an answer other than 4 raises
// (395, 10)), status, value and length restored, the request open again, the frame restored → 0.
int RequestFramePop(RequestFrame* frame);

// ---- Request records
// ----------------------------------------------------------------------------------------

// Every record starts with its 16-bit type widened to 32 bits; the fields follow in order, each 16-bit
// value widened to 32 bits, little-endian; a text is cut to its limit and terminated.
enum class RequestRecordForm {
    kTypeOnly,
    kText,                  // text (479)
    kInteger,               // value
    kTwoIntegers,           // value, value
    kIntegerText,           // value, text (479)
    kIntegerTwoTexts,       // value, text (223), second text (253) at its own place
    kTwoIntegersText,       // value, value, text (479); both variants of the form
    kIntegerTwoShortsText,  // value, short, short, text (479)
    kSixShorts,             // six shorts
};
constexpr int kRequestTextMax = 479;
constexpr int kRequestFirstTextMax = 223;
constexpr int kRequestSecondTextMax = 253;
// The second text of the two-text form starts here.
constexpr std::size_t kRequestSecondTextOffset = 232;
constexpr std::size_t kRequestRecordSize = 496;

struct RequestRecord {
    std::uint8_t bytes[kRequestRecordSize];
};
struct RequestRecordFields {
    std::int32_t values[2] = {};
    std::int16_t shorts[6] = {};
    const char* text = nullptr;
    const char* secondText = nullptr;
};
// Clears the record and fills the form's fields.
void RequestRecordInit(RequestRecord* record, RequestRecordForm form, std::int16_t type,
                       const RequestRecordFields& fields);
// The 32-bit word at a byte offset of a record (0 past its end).
std::int32_t RequestRecordWord(const std::uint8_t* record, std::size_t size, std::size_t offset);

// The record RequestUnpackSeven reads: its first word, three words formatted as numbers, three texts.
constexpr std::size_t kUnpackTextOffsets[3] = {16, 128, 240};
constexpr int kUnpackTextLimits[3] = {111, 111, 253};
constexpr int kUnpackPrepareLimit = 256;
constexpr int kUnpackItemCount = 7;
inline constexpr const char* kUnpackNumberFormats[3] = {"%d", "%d", "%d"};
// The words 2 to 4 formatted, the three texts copied (each bounded by its limit and by the record's end,
// terminated where the record has no NUL), the second text copied again and prepared (limit 256), and the
// seven items (numbers, texts, prepared text) handed with the first word to the list side's handler → its
// answer (0 without one). size is how many bytes the record has.
int RequestUnpackSeven(const std::uint8_t* record, std::size_t size);

// Copies at most n characters and stops after the NUL; dst (n + 1 bytes) is always terminated; a null
// source gives the empty text → the characters copied, the NUL not counted.
int StrCopyLimited(char* dst, const char* src, int n);

}  // namespace drafter

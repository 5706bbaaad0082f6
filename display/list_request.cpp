/*
 * Connects request handling to a list-language interpreter it reaches only through one replaceable
 * set of function pointers, with fallbacks for those left null. Work done for an external function
 * runs between a push, which parks the open request, and a pop, which brings it back; both act on
 * one shared block and one shared state, so the pop must follow on the same frame. Request records
 * are a separate path: fields are packed into little-endian bytes with bounded texts, and the
 * unpacker reads such bytes back within a given size before handing them on.
 */
#include "display/list_request.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "foundation/char_class.h"
#include "foundation/fatal.h"
#include "foundation/message_file.h"

namespace drafter {

namespace list_request_detail {

ListRequestHooks g_hooks;
ListRequestBlock g_block;
ListRequestState g_state;
// Used while the hooks give no place of their own; installing hooks that do give one does not
// carry this value over.
double g_numericResult = 0.0;

// Used while the message file gives no text.
constexpr const char* kTooDeepText = "Requests are nested too deeply.";
constexpr const char* kSaveFailedText = "The request in progress could not be saved.";
constexpr const char* kRestoreFailedText = "The request in progress could not be restored.";
// The interpreter's wrong-argument message, and its text while neither side gives one.
constexpr int kBadArgumentGroup = 383;
constexpr int kBadArgumentItem = 15;
constexpr const char* kBadArgumentText = "bad argument type";

[[noreturn]] void RaiseMessage(int item, const char* fallback) {
    InterpRaiseError(InterpMessageText(kListRequestMessageGroup, item, fallback));
}

// The hook is expected not to return. If it is absent or does return, the raise below still ends
// the call, which keeps the noreturn promise.
[[noreturn]] void BadArgument() {
    if (g_hooks.argumentError) g_hooks.argumentError();
    InterpRaiseError(InterpMessageText(kBadArgumentGroup, kBadArgumentItem, kBadArgumentText));
}

// Written byte by byte, so the order does not depend on the host. The cast to unsigned keeps the
// shifts well defined for negative values: -2 becomes FE FF FF FF.
void Store32(std::uint8_t* p, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The fields of a form after the type: how many 32-bit values, how many widened shorts, the text limit
// (0: none).
struct FormLayout {
    int values;
    int shorts;
    int textLimit;
};
// The limits fit the record exactly. With one value and two shorts the text starts at 4 + 4 + 8 =
// 16 and takes at most 479 + 1 bytes, ending at 496, the record size. In the two-text form the
// first text starts at 8 and takes at most 224 bytes, ending at 232, where the second begins.
FormLayout LayoutOf(RequestRecordForm form) {
    switch (form) {
        case RequestRecordForm::kTypeOnly:
            return {0, 0, 0};
        case RequestRecordForm::kText:
            return {0, 0, kRequestTextMax};
        case RequestRecordForm::kInteger:
            return {1, 0, 0};
        case RequestRecordForm::kTwoIntegers:
            return {2, 0, 0};
        case RequestRecordForm::kIntegerText:
            return {1, 0, kRequestTextMax};
        case RequestRecordForm::kIntegerTwoTexts:
            return {1, 0, kRequestFirstTextMax};
        case RequestRecordForm::kTwoIntegersText:
            return {2, 0, kRequestTextMax};
        case RequestRecordForm::kIntegerTwoShortsText:
            return {1, 2, kRequestTextMax};
        case RequestRecordForm::kSixShorts:
            return {0, 6, 0};
    }
    return {0, 0, 0};
}

}  // namespace list_request_detail

using namespace list_request_detail;

// ---- The interpreter's services
// ------------------------------------------------------------------------------

ListRequestHooks ListRequestHooksInstall(const ListRequestHooks& hooks) {
    const ListRequestHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

InterpCell* InterpIntern(const char* name) {
    return g_hooks.intern ? g_hooks.intern(name) : nullptr;
}

InterpCell* CellAlloc(int type) {
    return g_hooks.cellAlloc ? g_hooks.cellAlloc(type) : nullptr;
}

void InterpRaiseError(const char* text) {
    if (g_hooks.raiseError) g_hooks.raiseError(text);
    // Reached without a hook or when the hook returns. The text goes through "%s" so that a
    // percent sign in it is not read as a format.
    FatalErrorExit("%s", text ? text : "");
}

const char* InterpMessageText(int group, int item, const char* fallback) {
    if (g_hooks.messageText) {
        if (const char* text = g_hooks.messageText(group, item)) return text;
    }
    return MsgTextOr(group, item, fallback);
}

int InterpEval(int op) {
    // The 0 given without a hook is not the answered status 4, so saving or restoring a frame then
    // raises its error.
    return g_hooks.eval ? g_hooks.eval(op) : 0;
}

// Callers write through this reference. Installing other hooks can move the place, so it should be
// fetched again rather than kept.
double& InterpNumericResult() {
    return g_hooks.numericResult ? *g_hooks.numericResult : g_numericResult;
}

// ---- Numbers and functions
// ----------------------------------------------------------------------------------

double AngleOfComponents(double a, double b) {
    constexpr double kHalfTurn = std::numbers::pi;
    if (b != 0.0) {
        const double angle = std::atan(a / b);
        // atan covers only the right half plane, so a negative b needs the half turn. For a = 1, b
        // = -1, atan gives -pi/4 and the sum is 3pi/4; for a = -1, b = -1 it gives pi/4 and the
        // result is -3pi/4.
        if (b < 0.0) return a >= 0.0 ? angle + kHalfTurn : angle - kHalfTurn;
        return angle;
    }
    if (a > 0.0) return kHalfTurn / 2.0;
    if (a < 0.0) return -kHalfTurn / 2.0;
    return 0.0;
}

double InterpNumberArg(void* args) {
    InterpCell* argument = g_hooks.argumentNext ? g_hooks.argumentNext(args) : nullptr;
    if (!argument) BadArgument();
    double value = 0.0;
    if (argument->type == kCellTypeInteger) {
        value = static_cast<double>(argument->first.integer);
    } else if (argument->type == kCellTypeReal) {
        value = argument->first.real;
    } else {
        BadArgument();
    }
    // Reached only with a valid number; a bad argument raises first and leaves the earlier numeric
    // result as it was.
    InterpNumericResult() = value;
    return value;
}

// The name is changed in the caller's buffer, which must be writable. As the prefix is tested
// after upper-casing, "c:box" becomes "C:BOX" and is sought among the commands.
InterpCell* InterpFindFunction(char* name) {
    if (!name) return nullptr;
    for (char* p = name; *p; ++p) {
        const int c = static_cast<unsigned char>(*p);
        // A lead byte right before the NUL is treated as a single character; skipping a trail byte
        // there would step over the terminator.
        if (CharIsLeadByte(c) && p[1]) {
            ++p;  // the trail byte stays as it is
            continue;
        }
        *p = static_cast<char>(CharToUpper(c));
    }
    const std::size_t prefix = std::strlen(kCommandFunctionPrefix);
    const int table =
        std::strncmp(name, kCommandFunctionPrefix, prefix) == 0 ? kSymbolTableCommands : kSymbolTableNames;
    InterpCell* symbol = g_hooks.symbolFind ? g_hooks.symbolFind(table, name) : nullptr;
    if (!symbol || !symbol->first.cell) return nullptr;
    const int type = symbol->first.cell->type;
    return type == kCellTypeBuiltin || type == kCellTypeExternal ? symbol : nullptr;
}

InterpCell* InterpDefineExternal(const char* name, void* entry, void* data, void* owner) {
    InterpCell* symbol = InterpIntern(name);
    InterpCell* cell = CellAlloc(kCellTypeExternal);
    if (!symbol || !cell) return nullptr;
    cell->type = kCellTypeExternal;
    cell->first.pointer = entry;
    cell->second.pointer = owner;
    cell->extra.pointer = data;
    // Bound last, when the cell is complete. If either the symbol or the cell is missing, an
    // earlier binding of the name stays untouched.
    symbol->first.cell = cell;
    return cell;
}

InterpCell* ExternalFunctionCall(InterpCell* function) {
    RequestFrame frame;
    RequestFramePush(&frame);
    ++g_state.calls;
    InterpCell* result = g_hooks.externalCall && function ? g_hooks.externalCall(function) : nullptr;
    RequestFramePop(&frame);
    return result;
}

// The flag is written after the hook returns, so the hook must leave the cell's memory in place.
// The cell is marked even when no hook is installed.
void ExternalFunctionRelease(InterpCell* function) {
    RequestFrame frame;
    RequestFramePush(&frame);
    ++g_state.calls;
    if (function) {
        if (g_hooks.externalRelease) g_hooks.externalRelease(function);
        function->flags |= kCellReleased;
    }
    RequestFramePop(&frame);
}

// ---- The shared request block and its frames
// ----------------------------------------------------------------

ListRequestBlock& ListRequestBlockMain() {
    return g_block;
}

ListRequestState& ListRequestStateMain() {
    return g_state;
}

void RequestFramePush(RequestFrame* frame) {
    if (!g_state.open) {
        frame->status = kFrameNothingSaved;
        return;
    }
    if (g_state.depth != 0) RaiseMessage(kListRequestMsgTooDeep, kTooDeepText);
    // Kept before the lines below reuse value and length to describe the frame to the program
    // side.
    frame->status = g_block.status;
    frame->value = g_block.value;
    frame->length = g_block.length;
    frame->depth = g_state.depth;
    g_block.value = g_state.depth * kRequestFrameSize;
    g_block.length = static_cast<std::int16_t>(kRequestFrameSize);
    if (InterpEval(kOpFrameSave) != kRequestStatusAnswered)
        RaiseMessage(kListRequestMsgSaveFailed, kSaveFailedText);
    // Changed only after the save was answered. With the request marked closed, a further push
    // saves nothing until a request is opened again; one opened at this depth cannot be pushed.
    ++g_state.depth;
    g_state.open = false;
}

int RequestFramePop(RequestFrame* frame) {
    // A frame that holds nothing, or was restored already, has nothing to give back.
    if (frame->status == kFrameNothingSaved || frame->status == kFrameRestored || g_state.depth <= 0) {
        frame->status = kFrameRestored;
        return 0;
    }
    // Lowered before the offset is worked out, so the restore names the slot the save used: saved
    // at depth 0 with offset 0, the depth went to 1 and now returns to 0.
    --g_state.depth;
    g_block.value = g_state.depth * kRequestFrameSize;
    g_block.length = static_cast<std::int16_t>(kRequestFrameSize);
    if (InterpEval(kOpFrameRestore) != kRequestStatusAnswered)
        RaiseMessage(kListRequestMsgRestoreFailed, kRestoreFailedText);
    // Put back only after the evaluation, which uses the same block for its own exchange.
    g_block.status = frame->status;
    g_block.value = frame->value;
    g_block.length = frame->length;
    g_state.open = true;
    frame->status = kFrameRestored;
    return 0;
}

// ---- Request records
// ----------------------------------------------------------------------------------------

void RequestRecordInit(RequestRecord* record, RequestRecordForm form, std::int16_t type,
                       const RequestRecordFields& fields) {
    // Cleared first, so the bytes after a short text and those the form does not use are zero.
    std::memset(record->bytes, 0, sizeof record->bytes);
    std::uint8_t* p = record->bytes;
    Store32(p, type);
    std::size_t at = 4;
    const FormLayout layout = LayoutOf(form);
    for (int i = 0; i < layout.values; ++i, at += 4) Store32(p + at, fields.values[i]);
    for (int i = 0; i < layout.shorts; ++i, at += 4) Store32(p + at, fields.shorts[i]);
    if (layout.textLimit > 0) StrCopyLimited(reinterpret_cast<char*>(p + at), fields.text, layout.textLimit);
    if (form == RequestRecordForm::kIntegerTwoTexts) {
        StrCopyLimited(reinterpret_cast<char*>(p + kRequestSecondTextOffset), fields.secondText,
                       kRequestSecondTextMax);
    }
}

std::int32_t RequestRecordWord(const std::uint8_t* record, std::size_t size, std::size_t offset) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Each byte is checked by itself, so a word cut by the end keeps its low bytes: with size
        // 6, offset 4 reads two bytes and two zeros. With size 0 the record is not touched and may
        // be null.
        const std::uint8_t byte = offset + i < size ? record[offset + i] : 0;
        bits |= static_cast<std::uint32_t>(byte) << (8 * i);
    }
    return static_cast<std::int32_t>(bits);
}

int RequestUnpackSeven(const std::uint8_t* record, std::size_t size) {
    // A null record counts as an empty one: the numbers become "0", the texts empty, and the
    // handler is still called.
    if (!record) size = 0;
    char numbers[3][16];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(numbers[i], sizeof numbers[i], kUnpackNumberFormats[i],
                      static_cast<int>(RequestRecordWord(record, size, 4 * (i + 1))));
    }
    char texts[3][kRequestSecondTextMax + 1];
    for (int i = 0; i < 3; ++i) {
        const std::size_t offset = kUnpackTextOffsets[i];
        // A short record limits the texts. With size 200 the text at 128 has 72 bytes of room,
        // less than its limit of 111, and the text at 240 has none and comes out empty.
        const std::size_t room = offset < size ? size - offset : 0;
        const int n = static_cast<int>(
            room < static_cast<std::size_t>(kUnpackTextLimits[i]) ? room : kUnpackTextLimits[i]);
        StrCopyLimited(texts[i], room > 0 ? reinterpret_cast<const char*>(record + offset) : nullptr, n);
    }
    char prepared[kUnpackPrepareLimit + 1];
    StrCopyLimited(prepared, texts[1], kUnpackPrepareLimit);
    if (g_hooks.textPrepare) g_hooks.textPrepare(prepared, kUnpackPrepareLimit);
    // Set again because the hook may have filled the buffer up to its limit.
    prepared[kUnpackPrepareLimit] = '\0';
    // These pointers lead to local buffers, so the handler must copy whatever it wants to keep.
    const char* items[kUnpackItemCount] = {numbers[0], numbers[1], numbers[2], texts[0],
                                           texts[1],   texts[2],   prepared};
    return g_hooks.unpackHandler ? g_hooks.unpackHandler(RequestRecordWord(record, size, 0), items) : 0;
}

// Source bytes from index n on are not read, so an unterminated field can be copied when n is its
// length. An n of 0 writes just the terminator.
int StrCopyLimited(char* dst, const char* src, int n) {
    int copied = 0;
    if (src) {
        while (copied < n && src[copied] != '\0') {
            dst[copied] = src[copied];
            ++copied;
        }
    }
    dst[copied] = '\0';
    return copied;
}

}  // namespace drafter

#include "programming/interp/request_loop.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/char_class.h"
#include "input/request_channel.h"
#include "programming/channel/server.h"
#include "programming/interp/app_hosting.h"
#include "programming/interp/builtins.h"
#include "programming/interp/eval.h"
#include "programming/interp/fixed_names.h"
#include "programming/interp/print.h"
#include "programming/interp/reader.h"
#include "programming/interp/values.h"

namespace drafter::interp {

namespace {

// Payload offsets of the plain requests.
constexpr std::size_t kPayload = 2;    // op 4, 6, 17, 83: text; op 10: the level; op 91: group and item
constexpr std::size_t kEvalFlags = 2;  // op 2: the flags byte
constexpr std::size_t kEvalText = 3;   // op 2: the expression
constexpr std::size_t kServerNameSize = 8;
constexpr int kCharEntries = 16;  // character-class entries per round of op 94
constexpr int kFlagQuietValue = 0x1;
constexpr int kFlagNeverPrint = 0x2;
constexpr int kOpBreakYes = 5;  // the editor's answer to op 18: the user pressed break

struct LoopState {
    ChannelLink link;
    bool ended = false;
    int requestFlag = 0;
    void* peerStackBase = nullptr;
    long long lastBreakQuery = -1;
    InterpClock clock = nullptr;
    std::string message;  // the last op-91 text
    bool applicationsListRead = false;  // the start-up list of applications was read
};
LoopState g_loop;

std::uint8_t* Buffer() {
    return g_loop.link.buffer;
}

int Get16(std::size_t at) {
    return channel_bytes::Load<std::int16_t, std::uint16_t>(Buffer() + at);
}
void Put16(std::size_t at, int value) {
    channel_bytes::Store<std::int16_t, std::uint16_t>(Buffer() + at, static_cast<std::int16_t>(value));
}
int RecordType(int index) {
    return Get16(kChannelRecordsOffset + kChannelRecordSize * static_cast<std::size_t>(index));
}
void RecordTypeSet(int index, int type) {
    Put16(kChannelRecordsOffset + kChannelRecordSize * static_cast<std::size_t>(index), type);
}

// The zero-ended text at offset (bounded by the buffer).
std::string TextAt(std::size_t offset) {
    const auto* start = reinterpret_cast<const char*>(Buffer() + offset);
    const void* end = std::memchr(start, 0, kChannelBufferSize - offset);
    return std::string(start, end ? static_cast<std::size_t>(static_cast<const char*>(end) - start)
                                  : kChannelBufferSize - offset);
}

// Writes a text at offset (cut to the buffer, zero-ended).
void TextPut(std::size_t offset, const char* text) {
    std::size_t length = std::strlen(text);
    if (length > kChannelBufferSize - offset - 1) length = kChannelBufferSize - offset - 1;
    std::memcpy(Buffer() + offset, text, length);
    Buffer()[offset + length] = 0;
}

long long NowMs() {
    if (g_loop.clock) return g_loop.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- Requests served in the loop
// ---------------------------------------------------------------------------

// Op 6: the name at offset 2 (up to a blank or a parenthesis) is the server's own or a defined function.
int IsCommandAnswer() {
    if (std::memcmp(Buffer() + kPayload, kServerName, kServerNameSize) == 0) return kAnswerYes;
    std::string name = TextAt(kPayload);
    const std::size_t cut = name.find_first_of(" \t()");
    if (cut != std::string::npos) name.resize(cut);
    return !name.empty() && IsDefinedFunction(name.c_str()) ? kAnswerYes : kAnswerTopLevel;
}

// Op 17: the command-line handler called with the text → true when it ran (the answer is 1).
bool CommandLineHandle() {
    std::string text = TextAt(kPayload);
    if (text.empty() || !IsDefinedFunction(kNameCommandLineHandler)) return false;
    if (text.size() > static_cast<std::size_t>(kCommandLineTextMax)) text.resize(kCommandLineTextMax);
    const std::string call =
        std::string("(") + kNameCommandLineHandler + " " + InterpQuoteString(text.c_str()) + ")";
    ProtectFrame<1> value;
    value[0] = InterpReadEvalText(call.c_str());
    InterpPrintValue(value[0], kPrintQuoted);
    InterpOutputLineEnd();
    return true;
}

// Op 2 with the texts that ask for the applications' functions: -1 when the caller evaluates (the text was
// replaced by the report handler's call), else the answer op (1, the quiet symbol in record 0) after every
// loaded application was asked to define its functions.
int ApplicationsListAnswer() {
    if (IsDefinedFunction(kNameApplicationsReport)) {
        const std::uint8_t flags = Buffer()[kEvalFlags];
        TextPut(kEvalText, kTextApplicationsReport);
        Buffer()[kEvalFlags] = flags;
        return -1;
    }
    AppBroadcastDefine();
    InterpEditorStreamReset();
    InterpPackValue(InterpQuiet(), 0, nullptr, 0);
    return kOpDone;
}

// Op 23: the registered function of the number in record 0, called with the values of records 1 on.
void CallByNumber() {
    if (RecordType(0) != kRecordShort) InterpRaiseMessage(kLoopMessageGroup, kMsgCallNotShort);
    const int number = Get16(ChannelValueOffset(0));
    ProtectFrame<2> keep;  // 0: the arguments, 1: the function
    keep[0] = InterpReadValueList(nullptr, 1);
    if (!keep[0]) InterpRaiseMessage(kLoopMessageGroup, kMsgCallNoArguments);
    Cell* registry = InterpLookupSymbol(kNameRegistry);
    if (!registry || registry->type != kCellSymbol)
        InterpRaiseMessage(kLoopMessageGroup, kMsgRegistryNotSymbol);
    Cell* entries = SymbolValue(registry);
    if (!entries) InterpRaiseMessage(kLoopMessageGroup, kMsgRegistryNoEntry);
    for (Cell* p = entries; p; p = Cdr(p)) {
        Cell* entry = IsPair(p) ? Car(p) : nullptr;
        if (!IsPair(entry)) InterpRaiseMessage(kLoopMessageGroup, kMsgRegistryEntryNotList);
        Cell* key = Car(entry);
        if (!IsPair(key)) InterpRaiseMessage(kLoopMessageGroup, kMsgRegistryKeyNotList);
        if (!Car(key) || Car(key)->type != kCellInteger)
            InterpRaiseMessage(kLoopMessageGroup, kMsgRegistryKeyNotInteger);
        Cell* function = Car(Cdr(entry));
        if (!function || (function->type != kCellPair && function->type != kCellAppFunction &&
                          function->type != kCellAppFunctionEvents && !IsSymbol(function)))
            InterpRaiseMessage(kLoopMessageGroup, kMsgRegistryNotFunction);
        if (CellInteger(Car(key)) != number) continue;
        keep[1] = InterpFunctionOf(function);
        if (!keep[1]) InterpRaiseMessage(kLoopMessageGroup, kMsgRegistryNotFunction);
        InterpApplyValues(keep[1], keep[0]);
        RecordTypeSet(0, kRecordEnd);
        return;
    }
    InterpRaiseMessage(kLoopMessageGroup, kMsgRegistryNoEntry);
}

// The text of a record of the request (a text record; a long text), or "" for none.
std::string RecordFileName(int index) {
    if (index < 0) return std::string();
    ChannelServerStream& stream = InterpEditorStream();
    const int type = RecordType(index);
    if (type == kRecordText) return TextAt(ChannelValueOffset(index));
    if (type == kRecordLongText && stream.longText)
        return std::string(stream.longText, stream.longTextLength);
    return std::string();
}

// Op 9: re-initialises the interpreter, loads the start-up files of the request and lands at the top level
// with error count 2 (no handler runs), so the answer is -3.
[[noreturn]] void ResetRequest() {
    // The records: the session (a short) and up to two file names, each a text or an empty record.
    InterpEditorStreamReset();
    ChannelServerStream& stream = InterpEditorStream();
    std::string files[2];
    int found = 0;
    stream.position = 0;
    if (RecordType(0) == kRecordShort) stream.position = 1;
    while (found < 2) {
        const int index = ChannelServerRecordNext(stream);
        if (index < 0) break;
        files[found++] = RecordFileName(index);
    }
    ChannelServerStreamFree(stream);
    InterpReset();
    InterpOutputReset();
    InterpEditorStreamReset();
    // The applications: the start-up list once, then every loaded one defines its functions again in the
    // fresh symbol table.
    if (!g_loop.applicationsListRead) {
        g_loop.applicationsListRead = true;
        AppStartupListLoad();
    }
    AppBroadcastDefine();
    if (!files[0].empty() || !files[1].empty()) {
        InterpLoadPopAll();
        if (!files[0].empty()) InterpLoad(files[0].c_str());
        if (!files[1].empty()) {
            InterpOutputText(InterpMessage(kLoopMessageGroup, kMsgSecondFileBefore, ""));
            InterpLoad(files[1].c_str());
            InterpOutputText(InterpMessage(kLoopMessageGroup, kMsgSecondFileAfter, ""));
        }
    }
    InterpStateMain().errorCount = 2;
    throw InterpError{std::string()};
}

// Op 10: the protocol level, the character classes and the code page. False when the level is not 13.
bool Hello() {
    if (Get16(kPayload) != kProtocolLevel) return false;
    int answer = InterpEval(kOpCharClasses);
    while (answer == kOpMore || answer == kOpPrint) {
        for (int i = 0; i < kCharEntries; ++i) {
            const std::size_t at = kPayload + 8 * static_cast<std::size_t>(i);
            const int c = Get16(at) & 0xFFFF;
            if (c < 256)
                CharClassSet(c, static_cast<unsigned>(Get16(at + 2)) & 0xFFFFu, Get16(at + 4) & 0xFFFF,
                             Get16(at + 6) & 0xFFFF);
        }
        if (answer == kOpPrint) break;
        answer = InterpEval(kOpEvaluate);
    }
    if (answer == kOpPrint && InterpEval(kOpCodePage) == kOpPrint) CodePageSetKind(Get16(kPayload));
    return true;
}

// ---- The main loop
// ------------------------------------------------------------------------------------------

struct MainPass {
    int answer = kOpDone;
    int exitCode = -1;
};

// Whether a value packs into a record of its own (InterpPackValue answers a code above 0 for it).
bool HasRecordForm(Cell* v) {
    if (!v) return false;
    switch (v->type) {
        case kCellPair: {
            const int kind = PointKind(v);
            return kind == kRecordPoint2 || kind == kRecordPoint3;
        }
        case kCellSymbol:
        case kCellShortSymbol:
            return v == InterpTrue() || v == InterpQuiet();
        case kCellInteger:
        case kCellString:
        case kCellReal:
        case kCellEntityName:
        case kCellSelectionSet:
        case kCellByteString:
            return true;
        case kCellWord:
            return InterpWordsAsLongs();
        default:
            return false;
    }
}

// Serves requests until the link ends; an error unwinds out of it.
void MainLoop(void* data) {
    auto& pass = *static_cast<MainPass*>(data);
    for (;;) {
        const int op = InterpEval(pass.answer);
        if (g_loop.ended || !Buffer()) return;
        if (op == kOpHello) {
            if (!Hello()) {
                pass.exitCode = kExitRefused;
                return;
            }
            pass.answer = kAnswerYes;
            continue;
        }
        int flags = kFlagNeverPrint;
        ProtectFrame<1> value;
        if (op == kOpEvaluate) {
            flags = Buffer()[kEvalFlags];
            const std::string text = TextAt(kEvalText);
            value[0] = InterpReadEvalText(text.c_str());
        }
        Cell* v = value[0];
        // A value with no record form is printed unless printing is off altogether; printing goes first, so
        // that a long text's pieces are the last exchanges before the answer.
        if (!(flags & kFlagNeverPrint) && (!(flags & kFlagQuietValue) || !HasRecordForm(v))) {
            InterpPrintValue(v, kPrintQuoted);
            InterpOutputLineEnd();
        }
        // The value into record 0.
        InterpEditorStreamReset();
        Cell* point = IsPair(v) && IsPair(Cdr(v)) ? Car(Cdr(v)) : nullptr;
        if (IsPair(v) && Car(v) && Car(v)->type == kCellEntityName && IsPair(point) &&
            (PointKind(point) == kRecordPoint2 || PointKind(point) == kRecordPoint3)) {
            // An entity picked with its point: the name in record 0, the point in record 1.
            InterpPackValue(Car(v), 0, nullptr, 0);
            InterpPackValue(point, 1, nullptr, 0);
        } else if (InterpPackValue(v, 0, nullptr, 0) == kRecordEntityName) {
            InterpPackValue(nullptr, InterpEditorStream().position, nullptr, 0);
        }
        pass.answer = kOpDone;
    }
}

// ---- The evaluator's services over the channel -----------------------------------------------------------

void ChannelOutput(const char* text) {
    if (!Buffer() || g_loop.ended) {
        std::fputs(text, stdout);
        return;
    }
    // Op 4 carries the text from offset 2: longer texts go in pieces.
    const std::size_t piece = kChannelBufferSize - kPayload - 1;
    std::size_t length = std::strlen(text);
    do {
        const std::size_t n = length < piece ? length : piece;
        std::memcpy(Buffer() + kPayload, text, n);
        Buffer()[kPayload + n] = 0;
        InterpEval(kOpPrint);
        text += n;
        length -= n;
    } while (length > 0);
}

int ChannelBreakQuery() {
    return InterpBreakQuery();
}

const char* ChannelMessageText(int group, int item) {
    return InterpMessageText(group, item, nullptr);
}

bool ChannelFindFile(const char* name, const char* suffix, std::string* path) {
    char* found = InterpFindFile(name, suffix);
    if (!found) return false;
    *path = found;
    InterpStrFree(found);
    return true;
}

// The line InterpReadChar reads from.
struct InputLine {
    std::string text;
    std::size_t position = 0;
    bool held = false;  // a line is held (used up once its end was given)
};
InputLine g_input;

// Sends op with the records written so far and reads the answer's record 0 as a text ("" for none).
std::string AnswerText(int op) {
    InterpEval(op);
    InterpEditorStreamReset();
    ChannelServerStream& stream = InterpEditorStream();
    const int index = ChannelServerRecordNext(stream);
    const int type = index >= 0 ? RecordType(index) : 0;
    std::string text = type == kRecordText || type == kRecordLongText ? RecordFileName(index) : std::string();
    ChannelServerStreamFree(stream);
    return text;
}

}  // namespace

// ---- The side --------------------------------------------------------------------------------------------

ChannelLink& InterpLink() {
    return g_loop.link;
}

void InterpPeerStackBaseSet(void* base) {
    g_loop.peerStackBase = base;
}

bool InterpEnded() {
    return g_loop.ended;
}

int InterpRequestFlag() {
    return g_loop.requestFlag;
}

InterpClock InterpBreakClockSet(InterpClock clock) {
    const InterpClock previous = g_loop.clock;
    g_loop.clock = clock;
    g_loop.lastBreakQuery = -1;
    return previous;
}

void InterpChannelHooksInstall() {
    InterpHooks hooks = InterpHooksCurrent();
    hooks.output = &ChannelOutput;
    hooks.breakQuery = &ChannelBreakQuery;
    hooks.messageText = &ChannelMessageText;
    hooks.findFile = &ChannelFindFile;
    InterpHooksInstall(hooks);
}

const char* InterpMessageText(int group, int item, int* length) {
    if (length) *length = 0;
    if (item == 0) return nullptr;
    if (item == -1) return "";
    if (!Buffer() || g_loop.ended) return nullptr;
    Put16(kPayload, group);
    Put16(kPayload + 2, item);
    g_loop.message = AnswerText(kOpMessageText);
    if (g_loop.message.empty()) return nullptr;
    if (length) *length = static_cast<int>(g_loop.message.size());
    return g_loop.message.c_str();
}

char* InterpFindFile(const char* name, const char* suffix) {
    if (!Buffer() || g_loop.ended || !name) return nullptr;
    InterpEditorStreamReset();
    ChannelServerStream& stream = InterpEditorStream();
    // Record 0: the default suffix (or none), record 1: the name.
    if (suffix && *suffix) {
        ChannelServerTextPut(stream, suffix, std::strlen(suffix), kRecordText);
    } else {
        RecordTypeSet(0, kRecordEnd);
    }
    stream.position = 1;
    if (ChannelServerTextPut(stream, name, std::strlen(name), kRecordText) != 0) return nullptr;
    const std::string found = AnswerText(kOpFindFile);
    ChannelReadGuardReset();
    return found.empty() ? nullptr : InterpStrDup(found.c_str());
}

Cell* InterpReadChar(int promptKind, int lineFlag, const char* prompt) {
    if (!g_input.held) {
        // A new line from the editor's keyboard.
        InterpEditorStreamReset();
        ChannelServerStream& stream = InterpEditorStream();
        Put16(kChannelRecordsOffset, kRecordShort);
        Put16(ChannelValueOffset(0), promptKind);
        RecordTypeSet(1, kRecordEnd);
        RecordTypeSet(2, kRecordEnd);
        stream.position = 3;
        const char* text = prompt ? prompt : "";
        ChannelServerTextPut(stream, text, std::strlen(text), kRecordText);
        g_input.text = AnswerText(kOpReadLine);
        if (g_input.text.size() > static_cast<std::size_t>(kInputLineMax)) g_input.text.resize(kInputLineMax);
        g_input.position = 0;
        g_input.held = true;
    }
    if (lineFlag) {
        const std::string rest = g_input.text.substr(g_input.position);
        g_input = InputLine{};
        return CellMakeString(rest.c_str(), rest.size());
    }
    if (g_input.position >= g_input.text.size()) {
        g_input = InputLine{};
        return CellMakeInteger('\n');
    }
    return CellMakeInteger(static_cast<unsigned char>(g_input.text[g_input.position++]));
}

void InterpReadCharReset() {
    g_input = InputLine{};
}

int InterpBreakQuery() {
    if (!Buffer() || g_loop.ended) return 0;
    const long long now = NowMs();
    if (g_loop.lastBreakQuery >= 0 && now - g_loop.lastBreakQuery < kBreakQueryIntervalMs) return 0;
    g_loop.lastBreakQuery = now;
    return InterpEval(-kOpBreakQuery) == kOpBreakYes ? 1 : 0;
}

int InterpEval(int op) {
    ChannelLink& link = g_loop.link;
    if (g_loop.ended || !link.buffer) return op;
    for (;;) {
        ChannelServerOpSet(link, op);
        ChannelServerExchange(link);
        if (!link.buffer) return 0;
        int request = ChannelServerOp(link);
        g_loop.requestFlag = request & kOpRequestFlag;
        request &= ~kOpRequestFlag;
        switch (request) {
            case kOpCollect:
                CellCollect();
                return kOpPrint;
            case kOpIsCommand:
                op = IsCommandAnswer();
                continue;
            case kOpCommandLine:
                if (!CommandLineHandle()) return request;
                op = kOpDone;
                continue;
            case kOpEvaluate: {
                const std::string text = TextAt(kEvalText);
                if (text != kTextApplicationsLoaded && text != kTextApplicationsList) return request;
                const int answer = ApplicationsListAnswer();
                if (answer < 0) return request;
                op = answer;
                continue;
            }
            case kOpCallByNumber:
                CallByNumber();
                op = kOpDone;
                continue;
            case kOpServerText:
                op = kAnswerYes;
                continue;
            case kAppOpAttach:
            case kAppOpAttachedDefine:
            case kAppOpAttachedUndefine:
            case kAppOpVariableGet:
            case kAppOpVariableSet:
            case kAppOpInvoke:
            case kAppOpAttachedLoad:
            case kAppOpAttachedUnload:
            case kAppOpLoadedList:
            case kAppOpUnloadAnyOrigin:
                op = AppEditorRequest(request);
                continue;
            case 14:
            case 15:
            case 16:
            case 22:
            case 27:
            case 28:
                // The editor's notices go on to every application.
                op = AppNotify(request);
                continue;
            case kOpEnd:
                AppUnloadAll();
                g_loop.ended = true;
                ChannelServerClose(link, 0);
                return kOpEnd;
            case kOpReset:
                ResetRequest();
            default:
                return request;
        }
    }
}

int InterpMain() {
    g_loop.link = ChannelLink{};
    g_loop.ended = false;
    g_loop.lastBreakQuery = -1;
    void* base = ChannelTaskStackBase();
    InterpStackGuardsSet(base ? base : g_loop.peerStackBase);
    InterpReset();
    InterpOutputReset();
    ChannelReadGuardReset();
    ChannelServerSetup();
    if (!ChannelServerOpen(g_loop.link, ChannelServerBuffer(), kChannelBufferWords)) return 1;
    InterpEditorStreamReset();
    InterpReadCharReset();
    InterpChannelHooksInstall();
    AppHostingReset();
    AppHostingInstall();
    g_loop.applicationsListRead = false;
    InterpStateMain().errorCount = 0;
    MainPass pass;
    for (;;) {
        const int result = InterpTopLevelRun(&MainLoop, &pass);
        if (pass.exitCode >= 0) {
            // The side ends: the editor finds op 3 (no interpreter) in the buffer.
            ChannelServerOpSet(g_loop.link, kChannelOpNoAnswer);
            g_loop.ended = true;
            ChannelServerClose(g_loop.link, pass.exitCode);
            return pass.exitCode;
        }
        if (g_loop.ended || !g_loop.link.buffer) return 0;
        // Back at the top level: the applications' pending calls are over; the pending request is answered -3.
        (void)result;
        AppTopLevelReset();
        pass.answer = kAnswerTopLevel;
    }
}

}  // namespace drafter::interp

/*
 * Lets the interpreter load applications, call their functions and serve the requests they send
 * back. Applications with a link of their own are reached by Exchange, attached ones through the
 * editor by AppRelay; InterpRequestCall picks the way and loops, serving an application's requests
 * until a final answer comes. Their records share the interpreter link's one buffer, so a value
 * has to be read before the next exchange. The application list in g_host is the other shared
 * state: a request can remove and free a record, hence the InList test before a record is touched
 * again.
 */
#include "programming/interp/app_hosting.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/memory.h"
#include "input/request_channel.h"
#include "programming/channel/server.h"
#include "programming/interp/eval.h"
#include "programming/interp/print.h"
#include "programming/interp/request_loop.h"
#include "programming/interp/values.h"

namespace drafter::interp {

namespace {

// Record codes of the application protocol beyond the plain values.
constexpr int kRecordList = 15;  // a list follows from the next record on
constexpr int kRecordNil = 19;   // null as a value of its own (an end record would end the list)
constexpr int kRecordListBegin = 16;
constexpr int kRecordListEnd = 17;
constexpr int kRecordDot = 18;

// State of the hosting. New records go in at the head, so walks run from the newest application to
// the oldest.
struct Hosting {
    AppRecord* head = nullptr;
    // Raised by each counted load and each attachment. Unloading doesn't lower it, and
    // AppStartupListLoad sets it back to 0.
    int loadCount = 0;
    int relayDepth = 0;
    // Set while AppUnloadAll runs; ToEditor then refuses what the applications ask of the editor.
    bool unloadingAll = false;
    bool nested = false;  // serving an application's request: failures go back to it as codes
    // Begins at 1 because RecordNumber gives 0 for a missing id in AttachedRequest, and FindById
    // must find nothing for that 0. An id taken by a load that fails isn't used again before
    // AppHostingReset.
    std::int32_t nextId = 1;
};
Hosting g_host;
// A null member means that the channel's own function is used. AppLoad tests start and Exchange
// tests exchange, each by itself.
AppLinkHooks g_linkHooks;

// The buffer of the interpreter's own link. AppLoad gives the same buffer to an application's
// link, so records an application leaves here can go on to the editor without copying, and any
// exchange may overwrite them.
std::uint8_t* Buffer() {
    return InterpLink().buffer;
}
int Get16(std::size_t at) {
    return channel_bytes::Load<std::int16_t, std::uint16_t>(Buffer() + at);
}
std::int32_t Get32(std::size_t at) {
    return channel_bytes::Load<std::int32_t, std::uint32_t>(Buffer() + at);
}
void Put16(std::size_t at, int value) {
    channel_bytes::Store<std::int16_t, std::uint16_t>(Buffer() + at, static_cast<std::int16_t>(value));
}
void Put32(std::size_t at, std::int32_t value) {
    channel_bytes::Store<std::int32_t, std::uint32_t>(Buffer() + at, value);
}
// The byte offset of a record's 16-bit type word; the value has its own offset, from
// ChannelValueOffset.
std::size_t TypeAt(int index) {
    return kChannelRecordsOffset + kChannelRecordSize * static_cast<std::size_t>(index);
}
int RecordType(int index) {
    return Get16(TypeAt(index));
}
void RecordTypeSet(int index, int type) {
    Put16(TypeAt(index), type);
}
void RecordShortPut(int index, int value) {
    RecordTypeSet(index, kRecordShort);
    Put16(ChannelValueOffset(index), value);
}
void RecordLongPut(int index, std::int32_t value) {
    RecordTypeSet(index, kRecordLong);
    Put32(ChannelValueOffset(index), value);
}
// An inline text record, cut where the buffer ends.
void RecordTextPut(int index, const char* text) {
    const std::size_t at = ChannelValueOffset(index);
    std::size_t length = std::strlen(text ? text : "");
    // Leaves room for the closing zero. With 10 bytes from at to the end, a text of 12 letters
    // keeps 9 and the zero takes the tenth byte.
    if (at + length + 1 > kChannelInlineTextEnd) length = kChannelInlineTextEnd - at - 1;
    RecordTypeSet(index, kRecordText);
    std::memcpy(Buffer() + at, text ? text : "", length);
    Buffer()[at + length] = 0;
}
// The zero-ended text at offset (bounded by the buffer).
std::string TextAt(std::size_t offset) {
    const auto* start = reinterpret_cast<const char*>(Buffer() + offset);
    // The search stops at the buffer's end, so a text without a closing zero gives the rest of the
    // buffer instead of reading past it.
    const void* end = std::memchr(start, 0, kChannelBufferSize - offset);
    return std::string(start, end ? static_cast<std::size_t>(static_cast<const char*>(end) - start)
                                  : kChannelBufferSize - offset);
}
std::string RecordText(int index) {
    return RecordType(index) == kRecordText ? TextAt(ChannelValueOffset(index)) : std::string();
}

// A record's value as a short (shorts and longs), or fallback.
int RecordNumber(int index, int fallback) {
    if (RecordType(index) == kRecordShort) return Get16(ChannelValueOffset(index));
    // A long comes back with all its 32 bits; the ids that AppEditorRequest hands out are written
    // as longs and are read back here.
    if (RecordType(index) == kRecordLong) return Get32(ChannelValueOffset(index));
    return fallback;
}

// The base name of a path without its directory and without the application suffix.
std::string BaseName(const std::string& name) {
    // With the suffix "-app", "lib/Tools-APP" becomes "Tools". Only the name's letters are lowered
    // for the comparison, so the suffix itself has to be lower case.
    std::string base =
        name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    const std::string suffix = ChannelAppSuffix(ChannelServerAppKind());
    // Strictly longer: a name that consists of the suffix alone stays whole instead of becoming
    // empty.
    if (base.size() > suffix.size()) {
        bool same = true;
        for (std::size_t i = 0; i < suffix.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(base[base.size() - suffix.size() + i])) ==
                               static_cast<unsigned char>(suffix[i]);
        if (same) base.resize(base.size() - suffix.size());
    }
    return base;
}

// Equality without regard to letter case, byte by byte.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Tells whether a record still exists. It compares addresses and doesn't read through the
// argument, so it can be asked about a record that Remove has freed meanwhile. Call it after a
// request and before the record's members are used.
bool InList(const AppRecord* application) {
    for (AppRecord* a = g_host.head; a; a = a->next)
        if (a == application) return true;
    return false;
}

// Ids, not addresses, name the applications in the editor's requests. An unknown id gives null,
// which AttachedRequest answers with kAppOpRelayFailed.
AppRecord* FindById(std::int32_t id) {
    for (AppRecord* a = g_host.head; a; a = a->next)
        if (a->id == id) return a;
    return nullptr;
}

// Prints message (381, item) formatted with the name, on a line of its own.
void PrintNamed(int item, const std::string& name) {
    // snprintf cuts a longer line at 599 bytes and still ends it with a zero.
    char line[600];
    std::snprintf(line, sizeof line, InterpMessage(kAppMessageGroup, item, "%s"), name.c_str());
    InterpOutputText(line);
    InterpOutputLineEnd();
}

// The same line as PrintNamed makes, raised as an error instead of printed. Control doesn't come
// back, which is why DeadApplication has no return after it.
[[noreturn]] void RaiseNamed(int item, const std::string& name) {
    char line[600];
    std::snprintf(line, sizeof line, InterpMessage(kAppMessageGroup, item, "%s"), name.c_str());
    InterpRaiseError(line);
}

// A requester's failure: the code as a short in record 0, answered -5.
int RequesterFail(int code) {
    RecordShortPut(0, code);
    return kAppAnswerNo;
}

// Runs the body with the nested-request switch set (put back on the error path too).
class NestedScope {
public:
    NestedScope() : previous_(g_host.nested) { g_host.nested = true; }
    // Puts back the earlier value, not false: scopes lie inside each other, and the end of an
    // inner one must leave the outer one's switch set.
    ~NestedScope() { g_host.nested = previous_; }
    NestedScope(const NestedScope&) = delete;
    NestedScope& operator=(const NestedScope&) = delete;

private:
    bool previous_;
};

// The stream of an application's link (records from 0, the level of its hello).
ChannelServerStream StreamFor(AppRecord* application) {
    ChannelServerStream stream;
    stream.link = application->link;
    stream.position = 0;
    stream.application = application->origin == kAppOriginFile ? 1 : 0;
    stream.attachedApplication = application->origin == kAppOriginFile ? 0 : 1;
    // A level of 0, which the hello accepts as an answer, is served as kAppProtocolLevel.
    stream.level = application->level ? application->level : kAppProtocolLevel;
    stream.op = kChannelOpContinueInCall;
    return stream;
}

// One exchange with an application of its own link: op written → its answer, 1000 when the link failed.
int Exchange(AppRecord* application, int op) {
    // The first word of the buffer carries the op out and the answer back. The records behind it
    // must be filled before this call, and what they hold afterwards belongs to the answer.
    Put16(0, op);
    const int failed = g_linkHooks.exchange ? g_linkHooks.exchange(application->link)
                                            : ChannelAppExchange(*application->link);
    if (failed != 0) {
        // Marks the record but leaves it in the list, since callers still hold it. Later steps see
        // the flag and send nothing more; InterpRequestCall or AppUnload removes the record.
        application->flags |= kAppDead;
        return kAppOpDead;
    }
    return Get16(0);
}

// The record leaves the list; its functions are forgotten and its own link closed.
void Remove(AppRecord* application) {
    // p points at the link that leads to the record, so the head needs no case of its own. A
    // record that isn't in the list is still freed below.
    for (AppRecord** p = &g_host.head; *p; p = &(*p)->next) {
        if (*p != application) continue;
        *p = application->next;
        break;
    }
    // Must come before the delete: function cells hold the bare address of the record.
    AppForgetFunctions(application);
    // An attached record borrows the interpreter's own link (see AppAttach). Closing or deleting
    // that one would cut the interpreter off from the editor.
    if (application->origin == kAppOriginFile && application->link) {
        ChannelClose(*application->link);
        MemFree(application->link->peerName);
        delete application->link;
    }
    delete application;
}

// An exchange with the caller of a relayed call: its own link, or the editor's relay for an attached one.
int CallerExchange(AppRecord* application, int op) {
    if (application->origin == kAppOriginAttached) return AppRelay(op, application);
    return Exchange(application, op);
}

// Packs the values into the application's records from record 0 on (nested lists bracketed by 16 and 17,
// null as 19) and ends them with an end record → false when a value has no record form.
bool PackValues(ChannelServerStream& stream, Cell* values);

// Packs one value and calls itself for nested lists. ("a" nil) becomes 16, "a", 19, 17, and the
// dotted pair ("a" . "b") becomes 16, "a", 18, "b", 17. After a type written by hand the stream's
// position is moved on by hand too.
bool PackOne(ChannelServerStream& stream, Cell* value) {
    // A point is a list as well, but it has a record type of its own and goes out as one record
    // through InterpPackValue.
    if (IsPair(value) && PointKind(value) != kRecordPoint2 && PointKind(value) != kRecordPoint3) {
        int index = InterpReserveRecords(0, &stream);
        RecordTypeSet(index, kRecordListBegin);
        stream.position = index + 1;
        Cell* p = value;
        for (; IsPair(p); p = Cdr(p))
            if (!PackOne(stream, Car(p))) return false;
        // What remains after the last pair is null for a proper list; anything else is the dotted
        // tail.
        if (p) {
            index = InterpReserveRecords(0, &stream);
            RecordTypeSet(index, kRecordDot);
            stream.position = index + 1;
            if (!PackOne(stream, p)) return false;
        }
        index = InterpReserveRecords(0, &stream);
        RecordTypeSet(index, kRecordListEnd);
        stream.position = index + 1;
        return true;
    }
    // Text is the one value whose size varies here, so a string reserves its own length and other
    // values a fixed amount.
    std::size_t bytes = 24;
    if (value && value->type == kCellString && CellText(value)) bytes = std::strlen(CellText(value));
    const int index = InterpReserveRecords(bytes, &stream);
    if (!value) {
        RecordTypeSet(index, kRecordNil);
        stream.position = index + 1;
        return true;
    }
    return InterpPackValue(value, index, &stream, 0) > 0;
}

// The outer list gets no brackets: ("a" ("b")) goes out as "a", 16, "b", 17, end. On false the
// records are left half written without an end record, so the caller must refuse or overwrite
// them, as CallFunction and AppRelayCall do.
bool PackValues(ChannelServerStream& stream, Cell* values) {
    for (Cell* p = values; IsPair(p); p = Cdr(p))
        if (!PackOne(stream, Car(p))) return false;
    const int index = InterpReserveRecords(0, &stream);
    RecordTypeSet(index, kRecordEnd);
    return true;
}

// The value an answer 105 carries: a list (15) from record 1 on, true (21), a long text, or record 0.
Cell* ReturnedValue(AppRecord* application) {
    // Call it right after answer 105, before the next request, which would overwrite the records
    // it reads.
    ChannelServerStream stream = StreamFor(application);
    const int type = RecordType(0);
    if (type == kRecordList) return InterpReadValueList(&stream, 1);
    if (type == kRecordTrue) return InterpTrue();
    if (type == kRecordNil) return nullptr;
    const int index = InterpNextRecord(&stream);
    Cell* value = InterpUnpackRecord(&stream, index);
    ChannelServerStreamFree(stream);
    return value;
}

// A dead application met at a call: its message, the record removed; 3 inside a nested request, else the
// message is raised.
int DeadApplication(AppRecord* application) {
    // A copy, because Remove deletes the record that owns the name and the message is printed
    // afterwards.
    const std::string name = application->name;
    Remove(application);
    if (g_host.nested) {
        PrintNamed(kAppMsgDead, name);
        return kAppOpRefuse;
    }
    RaiseNamed(kAppMsgDead, name);
}

// The symbol whose name the text gives, when its value is a function of an application.
Cell* FunctionSymbol(const std::string& name) {
    if (name.empty()) return nullptr;
    // The lookup is made in upper case, so "myfn" and "MyFn" both look for MYFN.
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Cell* symbol = InterpLookupSymbol(upper.c_str());
    if (!IsSymbol(symbol)) return nullptr;
    Cell* value = SymbolValue(symbol);
    if (!value || (value->type != kCellAppFunction && value->type != kCellAppFunctionEvents)) return nullptr;
    return symbol;
}

// The address in a function cell may outlive its record, so the owner counts only while it is in
// the list; otherwise the result is null.
AppRecord* OwnerOf(const Cell* function) {
    auto* owner = static_cast<AppRecord*>(function->second.pointer);
    return InList(owner) ? owner : nullptr;
}

// A variable name of requests 604 and 605: not empty, no refused character.
bool VariableNameGood(const std::string& name) {
    return !name.empty() && name.find_first_of(kAppNameRefused) == std::string::npos;
}

// The editor's record stream from record start (values of an attached application's request).
Cell* EditorValues(int start) {
    // The null stream below stands for the editor's stream, whose position from earlier use has to
    // be cleared first.
    InterpEditorStreamReset();
    return InterpReadValueList(nullptr, start);
}

// Writes value into the editor's records from record 0: a list as code 15 and its items, else the value.
void EditorValuePut(Cell* value) {
    // The list ("a" "b") gives 15, "a", "b", end; null gives 19, end. Unlike in PackOne, the outer
    // list has the code 15 in front and no closing bracket, as the end record closes it.
    InterpEditorStreamReset();
    ChannelServerStream& stream = InterpEditorStream();
    if (IsPair(value) && PointKind(value) != kRecordPoint2 && PointKind(value) != kRecordPoint3) {
        RecordTypeSet(0, kRecordList);
        // Record 0 already holds the list code, so the items begin at record 1.
        stream.position = 1;
        for (Cell* p = value; IsPair(p); p = Cdr(p)) {
            std::size_t bytes = 24;
            if (Car(p) && Car(p)->type == kCellString) bytes = std::strlen(CellText(Car(p)));
            InterpPackValue(Car(p), InterpReserveRecords(bytes, nullptr), nullptr, 0);
        }
    } else if (!value) {
        RecordTypeSet(0, kRecordNil);
        stream.position = 1;
    } else {
        InterpPackValue(value, 0, nullptr, 0);
    }
    RecordTypeSet(InterpReserveRecords(0, nullptr), kRecordEnd);
}

// Serves one request of an attached application (the nested switch set) → 609 or 610.
int AttachedRequest(int op) {
    // Failures become kAppOpRelayFailed here. The loads and unloads below pass the application as
    // requester, so theirs come back as codes and not as raised errors.
    auto done = [](bool good) { return good ? kAppOpRelayDone : kAppOpRelayFailed; };
    switch (op) {
        case kAppOpAttachedDefine:
        case kAppOpAttachedUndefine: {
            AppRecord* application = FindById(RecordNumber(1, 0));
            const std::string name = RecordText(2);
            // A missing number reads as -1 and is refused below, so that it can't pass for
            // function 0.
            const int number = RecordNumber(0, -1);
            if (!application || name.empty() || number < 0) return kAppOpRelayFailed;
            if (op == kAppOpAttachedDefine)
                return done(AppDefineFunction(name.c_str(), application, number) != nullptr);
            return done(AppUndefineFunction(name.c_str(), application, number) == 1);
        }
        case kAppOpVariableGet:
        case kAppOpVariableSet: {
            AppRecord* application = FindById(RecordNumber(0, 0));
            // The name is that of record 3, read from its fixed place; the type test below makes
            // sure that a text was really sent there.
            const std::string name = TextAt(kAppNameOffset);
            if (!application || RecordType(3) != kRecordText || !VariableNameGood(name))
                return kAppOpRelayFailed;
            std::string upper = name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // keep holds the symbol and the new value while reading the records makes further
            // cells.
            ProtectFrame<2> keep;
            keep[0] = InterpInternName(upper.c_str());
            if (op == kAppOpVariableGet) {
                EditorValuePut(SymbolValue(keep[0]));
                return kAppOpRelayDone;
            }
            // Record 1: 15 a list, 19 null, else one value; the values follow the name.
            const int kind = RecordType(1);
            // A long name takes up several records. If it fills 2, the values begin at record 5.
            const int start = 3 + ChannelTextRecords(name.size());
            if (kind == kRecordList) {
                keep[1] = EditorValues(start);
            } else if (kind != kRecordNil) {
                // EditorValues returns a list even for one value, so its first item is the value.
                // For kRecordNil neither branch runs, and the variable is set to null.
                Cell* values = EditorValues(start);
                keep[1] = IsPair(values) ? Car(values) : nullptr;
            }
            SymbolValueSet(keep[0], keep[1]);
            return kAppOpRelayDone;
        }
        case kAppOpInvoke: {
            AppRecord* application = FindById(RecordNumber(0, 0));
            if (!application) return kAppOpRelayFailed;
            // AppRelayCall reports success as kAppOpGoOn, the op an application with its own link
            // would be sent next. The editor expects a done or failed code instead.
            return AppRelayCall(application) == kAppOpGoOn ? kAppOpRelayDone : kAppOpRelayFailed;
        }
        case kAppOpAttachedLoad:
        case kAppOpAttachedUnload:
        case kAppOpUnloadAnyOrigin: {
            AppRecord* application = FindById(RecordNumber(0, 0));
            std::string name = RecordText(1);
            // The name may stand in record 1 or at the fixed name place; the latter is tried when
            // record 1 holds no text.
            if (name.empty()) name = TextAt(kAppNameOffset);
            if (!application) return kAppOpRelayFailed;
            if (op == kAppOpAttachedLoad)
                return done(AppLoad(name.c_str(), 0, application, 0) == kAppAnswerYes);
            // Only kAppOpUnloadAnyOrigin may reach attached applications; the other op finds those
            // with a link of their own.
            return done(AppUnload(name.c_str(), 0, application, op == kAppOpUnloadAnyOrigin) ==
                        kAppAnswerYes);
        }
        case kAppOpLoadedList: {
            // The id serves only to show that a known application is asking; the list is the same
            // for all of them.
            if (!g_host.head || !FindById(RecordNumber(0, 0))) return kAppOpRelayFailed;
            ProtectFrame<1> keep;
            keep[0] = AppListLoaded(0);
            EditorValuePut(keep[0]);
            return kAppOpRelayDone;
        }
        default:
            return kAppOpRelayFailed;
    }
}

// The evaluator's hook: a call of an application function cell.
Cell* CallHook(Cell* function, Cell* args) {
    auto* owner = static_cast<AppRecord*>(function->second.pointer);
    const int number = static_cast<int>(function->extra.integer & 0xFFFF);
    // The two cell types differ in how CallFunction treats an unexpected answer: for this one it
    // goes on until the application is done or refuses.
    if (function->type == kCellAppFunctionEvents) return AppCallFunctionAlt(args, owner, number);
    return AppCallFunction(args, owner, number);
}

// Evaluates the arguments, sends the function number, then the packed arguments, and collects the
// result. The opening request must be answered with kAppOpDone before the arguments may be sent.
Cell* CallFunction(Cell* arguments, AppRecord* application, int number, bool untilDone) {
    ProtectFrame<3> keep;  // 0: the arguments, 1: the result, 2: the tail
    keep[0] = arguments;
    Cell* head = nullptr;
    for (Cell* p = arguments; IsPair(p); p = Cdr(p)) {
        // All arguments are evaluated before anything is written to the buffer, because an
        // argument can itself call an application and overwrite the records.
        Cell* link = CellCons(CellEval(Car(p)), nullptr);
        if (!head) {
            head = link;
            keep[0] = head;
        } else {
            keep[2]->second.cell = link;
        }
        keep[2] = link;
    }
    if (!head) keep[0] = nullptr;
    // Tested after the evaluation, since an argument may have unloaded the application. InList has
    // to come first: the flags of a freed record can't be read.
    if (!InList(application) || (application->flags & kAppInactive))
        InterpRaiseMessage(kAppMessageGroup, kAppMsgInactive);
    RecordShortPut(0, number);
    int answer = InterpRequestCall(kAppOpCall, application);
    if (answer == kAppOpDone && InList(application)) {
        ChannelServerStream stream = StreamFor(application);
        const bool packed = PackValues(stream, keep[0]);
        ChannelServerStreamFree(stream);
        // The application is waiting for its arguments, so it is told no before the error leaves
        // this function.
        if (!packed) {
            Exchange(application, kAppAnswerNo);
            InterpRaiseMessage(kMsgGroupEval, kMsgBadArgType);
        }
        answer = InterpRequestCall(kAppOpGoOn, application);
        // Value, then done: the value is read, one more go-on is sent, and done ends the loop. A
        // later value replaces an earlier one. Without untilDone the first answer that is no value
        // ends the loop; with it, other answers are met with another go-on.
        for (;;) {
            if (answer == kAppOpValue) {
                keep[1] = ReturnedValue(application);
            } else if (!untilDone || answer == kAppOpDone || answer == kAppOpRefuse || !InList(application)) {
                break;
            }
            answer = InterpRequestCall(kAppOpGoOn, application);
        }
    }
    // A refusal ends up here as an error, also when it follows a value that was already read.
    if (answer != kAppOpDone && answer != kAppOpCall)
        InterpRaiseMessage(kAppMessageGroup, kAppMsgWrongAnswer);
    return keep[1];
}

// Answers an application's define request (op 100) or undefine request (op 101).
int DefineRequest(AppRecord* application, bool define) {
    // To define, the name in record 3 must be a text that isn't empty. To undefine, a missing text
    // reads as empty, finds no symbol and is answered with kAppAnswerNo.
    const int number = Get16(kAppNumberOffset);
    if (define) {
        const std::string name = TextAt(kAppNameOffset);
        if (name.empty() || RecordType(3) != kRecordText) return kAppAnswerNo;
        return AppDefineFunction(name.c_str(), application, number) ? kAppAnswerDone : kAppAnswerNo;
    }
    return AppUndefineFunction(RecordText(3).c_str(), application, number) == 1 ? kAppAnswerDone
                                                                                : kAppAnswerNo;
}

// Passes an application's request on to the editor → the editor's answer.
int ToEditor(AppRecord* application, int op) {
    if (g_host.unloadingAll) return kAppAnswerNo;
    // For an application of the old level the records are ended at record 3, so the editor takes
    // nothing from there on, unless record 0 asks to keep them.
    if (application->level == kAppOldLevel && op == kAppOldRequest &&
        RecordNumber(0, 0) != kAppOldRequestKeep)
        RecordTypeSet(3, kRecordEnd);
    return InterpEval(op);
}

}  // namespace

// ---- Records ---------------------------------------------------------------------------------------------

AppRecord* AppListHead() {
    return g_host.head;
}

// The directory and the suffix don't count: with the suffix "-app", a record for "/lib/tools-app"
// is found as "Tools" or "x/tools-app". So AppLoad refuses a second file with the same base name
// from another directory.
AppRecord* AppFind(const char* name, int allOrigins) {
    const std::string wanted = BaseName(name ? name : "");
    for (AppRecord* a = g_host.head; a; a = a->next) {
        if (a->origin != kAppOriginFile && !allOrigins) continue;
        // A file record holds the path that was found, an attached one the bare name it gave.
        if (SameName(a->origin == kAppOriginFile ? BaseName(a->name) : a->name, wanted)) return a;
    }
    return nullptr;
}

int AppLoadCount() {
    return g_host.loadCount;
}

// ---- Loading and unloading -------------------------------------------------------------------------------

int AppLoad(const char* nameIn, int quiet, AppRecord* requester, int raise) {
    // Finds the file, starts it, settles the level by the hello, then asks for its functions.
    // Success is 0, or kAppAnswerYes for a requester. A failure gives a requester a code in record
    // 0, raises an error if raise is set, and otherwise returns -1.
    std::string name = nameIn ? nameIn : "";
    // Only the last part of the path is lowered: "Lib/Tools" becomes "Lib/tools".
    if (InterpStateMain().lowerCaseNames) {
        const std::size_t slash = name.find_last_of('/');
        for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < name.size(); ++i)
            name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    if (!name.empty() && AppFind(name.c_str(), 0)) {
        if (requester) return RequesterFail(kAppErrorLoaded);
        // An application that is already loaded gives a printed line and -1, not an error, even
        // with raise set.
        if (raise && !quiet) PrintNamed(kAppMsgLoaded, name);
        return -1;
    }
    // Found only along the support path, under the name with the application suffix.
    const std::string suffix = ChannelAppSuffix(ChannelServerAppKind());
    std::string file = name;
    // BaseName leaves the name as it is when no suffix is there to take off, and then the suffix
    // is added: "tools" becomes "tools-app", while "tools-app" stays.
    if (BaseName(name) ==
        name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1))
        file += suffix;
    char* found = name.empty() ? nullptr : InterpFindFile(file.c_str(), nullptr);
    if (!found) {
        if (quiet) return -1;
        if (requester) return RequesterFail(kAppErrorNotFound);
        if (raise) {
            PrintNamed(kAppMsgNotFound, name);
            InterpRaiseMessage(kAppMessageGroup, kAppMsgLoadFailed);
        }
        return -1;
    }
    const std::string path = found;
    InterpStrFree(found);
    auto* application = new (std::nothrow) AppRecord;
    auto* link = application ? new (std::nothrow) ChannelLink : nullptr;
    // Covers both failed allocations: without a record no link is made, and deleting a null record
    // does nothing.
    if (!link) {
        delete application;
        if (quiet) return -1;
        if (requester) return RequesterFail(kAppErrorNoMemory);
        if (raise) RaiseNamed(kAppMsgNoMemory, name);
        return -1;
    }
    application->link = link;
    application->name = path;
    application->origin = kAppOriginFile;
    application->id = g_host.nextId++;
    // Start, and the hello: level 13 offered, the name in record 3; op 103 with a level up to 13 accepts.
    int started = -1;
    if (g_linkHooks.start) {
        // ChannelConnect isn't called on this path, so the link gets the shared buffer by hand.
        // The size is in bytes, two to a word.
        link->buffer = Buffer();
        link->bufferSize = 2 * kChannelBufferWords;
        started = g_linkHooks.start(path.c_str(), link);
    } else {
        ChannelConnect(path.c_str(), *link, Buffer(), kChannelBufferWords, ChannelServerAppKind());
        started = link->peerPresent ? 0 : -1;
    }
    bool accepted = false;
    bool refused = false;
    if (started == 0) {
        RecordShortPut(0, kAppProtocolLevel);
        RecordTextPut(3, name.c_str());
        const int answer = Exchange(application, kAppOpHello);
        // Read before the next exchange overwrites record 0. With 13 offered, an answer of 12 is
        // accepted and becomes the record's level; 14, or a record that is no short, is refused.
        const int level = RecordType(0) == kRecordShort ? Get16(ChannelValueOffset(0)) : -1;
        if (answer == kAppOpCallOver && level >= 0 && level <= kAppProtocolLevel) {
            application->level = static_cast<std::int16_t>(level);
            accepted = Exchange(application, kAppOpGoOn) != kAppOpDead;
        } else if (answer != kAppOpDead) {
            refused = true;
            // The program runs but didn't accept the hello, so it is told to end. A dead one is
            // sent nothing.
            Exchange(application, kAppOpEnd);
        }
    }
    // The record isn't in the list yet and has no functions, so its parts are taken down here in
    // the order Remove uses: close the link, free the peer name, delete.
    if (!accepted) {
        ChannelClose(*link);
        MemFree(link->peerName);
        delete link;
        delete application;
        if (quiet) return -1;
        if (requester) return RequesterFail(refused ? kAppErrorHelloRefused : kAppErrorStart);
        if (raise) {
            PrintNamed(kAppMsgStartFailed, name);
            if (refused) {
                InterpOutputText(InterpMessage(kAppMessageGroup, kAppMsgHelloRefused, ""));
                InterpOutputLineEnd();
            }
            InterpRaiseMessage(kAppMessageGroup, kAppMsgLoadFailed);
        }
        return -1;
    }
    // It joins the list before the request below, because InList afterwards tells whether it lived
    // through it.
    application->next = g_host.head;
    g_host.head = application;
    if (quiet && !requester && !raise) {
        // From the start-up list: its functions come with the broadcast that follows the list.
        ++g_host.loadCount;
        return 0;
    }
    // The application answers with one define request for each function, which InterpRequestCall
    // serves through DefineRequest, and with kAppOpDone at the end.
    const int answer = InterpRequestCall(kAppOpDefine, application);
    if (answer == kAppOpDone && InList(application)) {
        ++g_host.loadCount;
        return requester ? kAppAnswerYes : 0;
    }
    // Still listed but not done: it is told to end if it can still hear, then removed with the
    // functions it had already defined.
    if (InList(application)) {
        if (!(application->flags & kAppDead)) Exchange(application, kAppOpEnd);
        Remove(application);
    }
    if (requester) return RequesterFail(kAppErrorStart);
    if (raise && !quiet) {
        PrintNamed(kAppMsgStartFailed, name);
        InterpRaiseMessage(kAppMessageGroup, kAppMsgLoadFailed);
    }
    return -1;
}

int AppUnload(const char* name, int quiet, AppRecord* requester, int allOrigins) {
    const std::string text = name ? name : "";
    AppRecord* application = AppFind(text.c_str(), allOrigins);
    if (!application) {
        if (requester) return RequesterFail(kAppErrorNotLoaded);
        if (quiet) return -1;
        PrintNamed(kAppMsgNotLoaded, text);
        InterpRaiseMessage(kAppMessageGroup, kAppMsgUnloadNotLoaded);
    }
    // With nesting above 0 a request to the application is still running further up the stack and
    // holds the record, so it can't be freed. An application can't unload itself for the same
    // reason.
    if (application->nesting > 0 || application == requester) {
        if (requester) return RequesterFail(kAppErrorUnloadBusy);
        if (quiet) return -1;
        PrintNamed(kAppMsgUnloadRefused, text);
        InterpRaiseMessage(kAppMessageGroup, kAppMsgUnloadFailed);
    }
    if (!(application->flags & kAppDead)) {
        const int answer = InterpRequestCall(kAppOpUndefine, application);
        // A refusal stops the unloading only if the record is still listed. Inside a nested
        // request, an application that dies also gives kAppOpRefuse, but its record is gone by
        // then, and the unloading counts as done.
        if (answer == kAppOpRefuse && InList(application)) {
            if (requester) return RequesterFail(kAppErrorUnloadRefused);
            if (quiet) return -1;
            PrintNamed(kAppMsgUnloadRefused, text);
            InterpRaiseMessage(kAppMessageGroup, kAppMsgUnloadFailed);
        }
    }
    if (InList(application)) {
        if (application->origin == kAppOriginFile && !(application->flags & kAppDead))
            Exchange(application, kAppOpEnd);
        Remove(application);
    }
    return requester ? kAppAnswerYes : 0;
}

// Only values of symbols are cleared. A function cell kept elsewhere, in a list for example, still
// holds the old address; CallFunction catches that with InList.
void AppForgetFunctions(AppRecord* application) {
    // Every symbol of the table whose value is a function of the application.
    struct Walk {
        static void Visit(Cell* symbol, void* data) {
            Cell* value = SymbolValue(symbol);
            if (value && (value->type == kCellAppFunction || value->type == kCellAppFunctionEvents) &&
                value->second.pointer == data)
                SymbolValueSet(symbol, nullptr);
        }
    };
    InterpSymbolsEach(&Walk::Visit, application);
}

void AppStartupListLoad() {
    char* found = InterpFindFile(kAppStartupList, nullptr);
    if (found) {
        std::FILE* file = std::fopen(found, "r");
        InterpStrFree(found);
        if (file) {
            // Room for the longest line, its newline and the closing zero.
            char line[kAppStartupLineMax + 2];
            while (std::fgets(line, sizeof line, file)) {
                std::size_t length = std::strlen(line);
                const bool whole = length > 0 && line[length - 1] == '\n';
                while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
                    line[--length] = 0;
                // A last line without a newline isn't whole either, but there the end of the file
                // has been met and nothing is left to skip.
                if (!whole && !std::feof(file)) {
                    // A line past 65 characters: the rest is skipped.
                    int c;
                    // Without this, the rest of the long line would be read as the name of another
                    // application.
                    while ((c = std::fgetc(file)) != EOF && c != '\n') {
                    }
                }
                // Quiet, with no requester and no raise, is the combination for which AppLoad
                // leaves out the define request; AppBroadcastDefine has to follow for the
                // functions to exist. A failed load is passed over silently.
                if (length > 0) AppLoad(line, 1, nullptr, 0);
            }
            std::fclose(file);
        }
    }
    g_host.loadCount = 0;
}

// Asks the listed applications for their functions and counts those that answer done. Attached
// ones count too, since AppRelay answers this op with done without asking the editor.
int AppBroadcastDefine() {
    int reached = 0;
    for (AppRecord* a = g_host.head; a;) {
        // Taken beforehand, because the request may remove and free the record. The nested switch
        // keeps a death from raising an error that would end the walk.
        AppRecord* next = a->next;
        NestedScope nested;
        RecordTextPut(0, a->name.c_str());
        if (InterpRequestCall(kAppOpDefine, a) == kAppOpDone) ++reached;
        a = next;
    }
    return reached;
}

void AppUnloadAll() {
    // Two passes: first the live applications with their own link are asked to undefine and told
    // to end, whatever they answer; then the records are removed.
    g_host.unloadingAll = true;
    {
        NestedScope nested;
        for (AppRecord* a = g_host.head; a;) {
            AppRecord* next = a->next;
            if (a->origin == kAppOriginFile && !(a->flags & kAppDead)) {
                InterpRequestCall(kAppOpUndefine, a);
                if (InList(a) && !(a->flags & kAppDead)) Exchange(a, kAppOpEnd);
            }
            a = next;
        }
    }
    // Remove takes the head out each time, so the next record moves up. The count puts a limit on
    // the loop.
    for (int n = 0; n < kAppUnloadAllMax && g_host.head; ++n) Remove(g_host.head);
    g_host.unloadingAll = false;
}

// ---- Calls ------------------------------------------------------------------------------------------------

int InterpRequestCall(int op, AppRecord* application) {
    // Sends op and serves what comes back. An answer is either a request, whose outcome becomes
    // the next op sent, or a final one that ends the loop. For a load: define goes out, a define
    // request comes in, kAppAnswerDone goes out, and so on until kAppOpDone.
    if (application->origin == kAppOriginAttached) return AppRelay(op, application);
    // Stands after the attached case on purpose: AppRelay maps 27 and 28 to codes of their own,
    // while an application with its own link gets 15 for both.
    if (op == 27 || op == 28) op = 15;
    if (application->flags & kAppDead) return DeadApplication(application);
    // While this is above 0, AppUnload refuses the application and AppNotify passes it over. Each
    // way out lowers it again or removes the record; a count left by an error that jumps out is
    // cleared by AppTopLevelReset.
    ++application->nesting;
    int send = op;
    for (;;) {
        const int answer = Exchange(application, send);
        switch (answer) {
            case kAppOpBreakQuery:
                send = InterpBreakQuery() ? kAppAnswerNo : kAppAnswerYes;
                continue;
            case kAppOpFunctionNumber:
                // The editor is asked only when the name belongs to an application's function
                // here; AppFunctionNumber has then replaced the name in record 0 by the number.
                send = AppFunctionNumber() == kAppOpFunctionNumber ? ToEditor(application, answer)
                                                                   : kAppOpFailed;
                continue;
            case kAppOpDefine:
                send = DefineRequest(application, true);
                continue;
            case kAppOpUndefine:
                send = DefineRequest(application, false);
                continue;
            case kAppOpCallOver:
                --application->nesting;
                return kAppOpCallOver;
            case kAppOpRelayCall: {
                NestedScope nested;
                send = AppRelayCall(application);
                continue;
            }
            case kAppOpService:
            case kAppOpServiceText1:
            case kAppOpServiceText2:
                // No service of these answers is offered.
                send = kAppAnswerNo;
                continue;
            case kAppOpLoad: {
                NestedScope nested;
                // The application is its own requester, so a failure goes back to it as a code in
                // record 0.
                send = AppLoad(RecordText(3).c_str(), 0, application, 0);
                continue;
            }
            case kAppOpUnload: {
                NestedScope nested;
                send = AppUnload(RecordText(3).c_str(), 0, application, 0);
                continue;
            }
            case kAppOpFatal:
                // Printed before the case below, which frees the record and its name.
                PrintNamed(kAppMsgFatal, application->name);
                [[fallthrough]];
            case kAppOpDead: {
                Remove(application);
                InterpFlushPrint(true);
                if (g_host.nested) {
                    InterpOutputText(InterpMessage(kAppMessageGroup, kAppMsgDiedInCall, ""));
                    InterpOutputLineEnd();
                    return kAppOpRefuse;
                }
                InterpRaiseMessage(kAppMessageGroup, kAppMsgDiedInCall);
            }
            case kAppOpDone:
            case kAppOpRefuse:
            case kAppOpValue:
                --application->nesting;
                return answer;
            case kAppOpEnd:
                // The record stays in the list: the application broke off this request but isn't
                // marked as dead.
                --application->nesting;
                if (g_host.nested) return kAppOpRefuse;
                InterpRaiseMessage(kAppMessageGroup, kAppMsgBrokeOff);
            default: {
                NestedScope nested;
                // An op not known here is a request to the editor. Its records are already in the
                // shared buffer, and the editor's answer goes back as the next op.
                send = ToEditor(application, answer);
                continue;
            }
        }
    }
}

// Replaces whatever value the symbol had, a function of another application included. The number
// is kept in 16 bits.
Cell* AppDefineFunction(const char* name, AppRecord* application, int number) {
    ProtectFrame<2> keep;
    keep[0] = InterpInternName(name);
    if (!keep[0]) return nullptr;
    keep[1] = CellAlloc(kCellAppFunction);
    keep[1]->second.pointer = application;
    keep[1]->extra.integer = number & 0xFFFF;
    SymbolValueSet(keep[0], keep[1]);
    return keep[1];
}

int AppUndefineFunction(const char* name, AppRecord* application, int number) {
    Cell* symbol = FunctionSymbol(name ? name : "");
    if (!symbol) return 0;
    Cell* value = SymbolValue(symbol);
    // Only the current owner can undefine, and only under the same number. If another application
    // has since defined the name, its function stays and the result is 0.
    if (value->second.pointer != application || (value->extra.integer & 0xFFFF) != (number & 0xFFFF))
        return 0;
    SymbolValueSet(symbol, nullptr);
    return 1;
}

Cell* AppCallFunction(Cell* arguments, AppRecord* application, int number) {
    return CallFunction(arguments, application, number, false);
}

Cell* AppCallFunctionAlt(Cell* arguments, AppRecord* application, int number) {
    return CallFunction(arguments, application, number, true);
}

int AppRelayCall(AppRecord* caller) {
    // Serves a call from one application to a function of another. The caller is sent go-on and
    // answers with its list; the function is called; then the caller gets call-over and go-on, and
    // the result is left in the records. The kAppOpGoOn returned is what InterpRequestCall sends
    // with them.
    ++g_host.relayDepth;
    struct Depth {
        ~Depth() { --g_host.relayDepth; }
    } depth;
    // The caller sends its list: (function name, arguments ...). An attached caller's records are the
    // editor link's.
    const bool own = caller->origin == kAppOriginFile;
    ChannelServerStream callerStream = own ? StreamFor(caller) : ChannelServerStream{};
    ChannelServerStream* from = own ? &callerStream : nullptr;
    int answer = CallerExchange(caller, kAppOpGoOn);
    ProtectFrame<2> keep;  // 0: the caller's list, 1: the result
    if (answer == kAppOpDone && RecordType(0) == kRecordList) {
        if (!own) InterpEditorStreamReset();
        // The list has to be read out completely now, because calling the other application
        // overwrites the buffer.
        keep[0] = InterpReadValueList(from, 1);
        ChannelServerStreamFree(callerStream);
    }
    Cell* name = Car(keep[0]);
    Cell* symbol = name && name->type == kCellString ? FunctionSymbol(CellText(name)) : nullptr;
    AppRecord* callee = symbol ? OwnerOf(SymbolValue(symbol)) : nullptr;
    bool good = false;
    if (callee && !(callee->flags & kAppInactive)) {
        Cell* function = SymbolValue(symbol);
        const int number = static_cast<int>(function->extra.integer & 0xFFFF);
        RecordShortPut(0, number);
        answer = InterpRequestCall(kAppOpCall, callee);
        if (answer == kAppOpDone && InList(callee)) {
            ChannelServerStream stream = StreamFor(callee);
            // The list without the function name. Unlike in CallFunction the items aren't
            // evaluated: the caller sent finished values.
            const bool packed = PackValues(stream, Cdr(keep[0]));
            ChannelServerStreamFree(stream);
            answer = packed ? InterpRequestCall(kAppOpGoOn, callee) : kAppOpRefuse;
            while (InList(callee) && answer != kAppOpDone && answer != kAppOpRefuse) {
                if (answer == kAppOpValue) keep[1] = ReturnedValue(callee);
                answer = InterpRequestCall(kAppOpGoOn, callee);
            }
            good = answer == kAppOpDone;
        }
    }
    // The caller may have been removed while the other application ran, so it is checked before it
    // is used again.
    if (!InList(caller)) return kAppAnswerNo;
    if (!good) {
        CallerExchange(caller, kAppOpCallOver);
        return kAppAnswerNo;
    }
    // Both exchanges must be over before the result is written, since they use the same records.
    if (CallerExchange(caller, kAppOpCallOver) != kAppOpDone ||
        CallerExchange(caller, kAppOpGoOn) != kAppOpDone) {
        if (g_host.nested) return kAppAnswerNo;
        InterpRaiseMessage(kAppMessageGroup, kAppMsgBrokeOff);
    }
    // The result for the caller, from record 0 on.
    ChannelServerStream resultStream = StreamFor(caller);
    if (!own) {
        InterpEditorStreamReset();
        resultStream = InterpEditorStream();
    }
    // PackValues takes a list of values, so the result is wrapped in one; a null result then goes
    // out as 19.
    keep[0] = CellCons(keep[1], nullptr);
    if (!PackValues(resultStream, keep[0])) RecordTypeSet(0, kRecordNil);
    ChannelServerStreamFree(resultStream);
    return kAppOpGoOn;
}

int AppFunctionNumber() {
    // Turns the function name in record 0 into its number, in place. kAppOpFailed means that no
    // application function has that name.
    if (RecordType(0) != kRecordText) return kAppOpFailed;
    Cell* symbol = FunctionSymbol(TextAt(ChannelValueOffset(0)));
    if (!symbol || symbol->type != kCellSymbol) return kAppOpFailed;
    RecordShortPut(0, static_cast<int>(SymbolValue(symbol)->extra.integer & 0xFFFF));
    for (int i = 1; i < kChannelRecordCount; ++i) RecordTypeSet(i, kCellAppFunction);
    return kAppOpFunctionNumber;
}

// Sends an op for an attached application through the editor, under the code the editor knows it
// by. Ops without a case, such as kAppOpGoOn, go out unchanged.
int AppRelay(int op, AppRecord* application) {
    int mapped = op;
    switch (op) {
        // Nothing is sent for these two; they count as done at once.
        case kAppOpEnd:
        case kAppOpDefine:
            return kAppOpDone;
        case 4:
        case -4:
            mapped = kAppOpRelayDone;
            break;
        case 5:
        case -5:
            mapped = kAppOpRelayFailed;
            break;
        case 14:
        case 15:
        case 16:
        case 22:
        case 27:
        case 28: {
            static const int kFrom[] = {14, 15, 16, 22, 27, 28};
            static const int kTo[] = {619, 617, 618, 616, 621, 622};
            for (int i = 0; i < 6; ++i)
                if (kFrom[i] == op) mapped = kTo[i];
            // The attached applications share the editor's link, so the name in the records tells
            // which one is meant.
            RecordTextPut(0, application->name.c_str());
            break;
        }
        case kAppOpUndefine:
            RecordTextPut(0, application->name.c_str());
            break;
        case kAppOpCall:
            mapped = kAppOpRelayToAttached;
            // Record 1, because record 0 already holds the function number that CallFunction or
            // AppRelayCall put there.
            RecordTextPut(1, application->name.c_str());
            break;
        case kAppOpCallOver:
            mapped = kAppOpRelayOver;
            break;
        default:
            break;
    }
    ++application->nesting;
    const int answer = InterpEval(mapped);
    // The record may have been removed while the editor served the op.
    if (InList(application)) --application->nesting;
    return answer;
}

int AppAttach(const char* name, AppRecord** out) {
    if (out) *out = nullptr;
    const std::string text = name ? name : "";
    // Names are unique over both origins: with the suffix "-app", "tools" is refused while
    // "/lib/tools-app" is loaded.
    for (AppRecord* a = g_host.head; a; a = a->next)
        if (SameName(a->origin == kAppOriginFile ? BaseName(a->name) : a->name, text)) return -1;
    if (text.empty()) return -1;
    auto* application = new (std::nothrow) AppRecord;
    if (!application) return -1;
    // Borrowed, not owned; Remove leaves it alone because of the origin set below.
    application->link = &InterpLink();
    application->name = text;
    application->origin = kAppOriginAttached;
    application->level = kAppProtocolLevel;
    application->id = g_host.nextId++;
    application->next = g_host.head;
    g_host.head = application;
    ++g_host.loadCount;
    if (out) *out = application;
    return 0;
}

// ---- The editor's requests -------------------------------------------------------------------------------

int AppEditorRequest(int op) {
    NestedScope nested;
    if (op == kAppOpAttach) {
        AppRecord* application = nullptr;
        if (RecordType(0) != kRecordText || AppAttach(RecordText(0).c_str(), &application) != 0)
            return kAppOpRelayFailed;
        // The id replaces the name in record 0. The editor's later requests give this id, and
        // AttachedRequest finds the record by it.
        RecordLongPut(0, application->id);
        return 100;
    }
    return AttachedRequest(op);
}

int AppNotify(int op) {
    // Makes an application that dies at the notice return a refusal instead of raising an error,
    // so the others still get theirs.
    NestedScope nested;
    for (AppRecord* a = g_host.head; a;) {
        AppRecord* next = a->next;
        // An application inside a call of its own waits for its answer: it gets no notice meanwhile.
        if (a->nesting == 0) InterpRequestCall(op, a);
        a = next;
    }
    return kAnswerYes;
}

void AppTopLevelReset() {
    NestedScope nested;
    for (AppRecord* a = g_host.head; a;) {
        AppRecord* next = a->next;
        // One call-over for each request that was left open: a nesting of 2 sends two. If an
        // exchange fails, the dead flag stops the remaining ones. The answers aren't looked at.
        for (int pending = a->nesting; pending > 0 && InList(a); --pending) {
            a->nesting = 0;
            if (a->origin == kAppOriginFile && !(a->flags & kAppDead)) Exchange(a, kAppOpCallOver);
        }
        if (InList(a)) a->nesting = 0;
        a = next;
    }
}

// ---- Lists
// ---------------------------------------------------------------------------------------------------

Cell* AppListLoaded(int flag) {
    // The flag is set when the builtin was given arguments, which it doesn't take. The result
    // holds the paths as found, the newest application first, or is null when none is loaded.
    if (flag) InterpRaiseMessage(kAppMessageGroup, kAppMsgListFlag);
    ProtectFrame<2> keep;  // 0: the head, 1: the tail
    for (AppRecord* a = g_host.head; a; a = a->next) {
        if (a->origin != kAppOriginFile) continue;
        Cell* link = CellCons(CellMakeString(a->name.c_str()), nullptr);
        if (!keep[0]) {
            keep[0] = link;
        } else {
            keep[1]->second.cell = link;
        }
        keep[1] = link;
    }
    return keep[0];
}

Cell* AppListAttached(int flag) {
    if (flag) InterpRaiseMessage(kAppMessageGroup, kAppMsgAttachedFlag);
    ProtectFrame<1> keep;
    // The editor answers 105 with the list. (No op 609 follows: the editor's input loop would take it as
    // the end of the request that asked for the list.)
    const int answer = InterpEval(kAppOpAttachedList);
    if (answer == kAppOpValue && RecordType(0) == kRecordList) keep[0] = EditorValues(1);
    return keep[0];
}

namespace {

// Has the editor load or unload a module. Success is 1; a failure gives a requester its code and
// raises an error for anyone else, so without a requester this returns only on success.
int ModuleRequest(int op, const char* name, AppRecord* requester) {
    const bool load = op == kAppOpLoadModule;
    if (!name || !*name) {
        if (requester) return RequesterFail(load ? kAppErrorModuleLoad : kAppErrorModuleUnload);
        InterpRaiseMessage(kAppMessageGroup, load ? kAppMsgModuleLoad : kAppMsgModuleUnload);
    }
    RecordTextPut(0, name);
    InterpEval(op);
    // The outcome is read from record 0, not from the answer code. If the editor leaves the name
    // there, the record is still a text and counts as a failure.
    if (RecordType(0) == kRecordShort && Get16(ChannelValueOffset(0)) != 0) return 1;
    if (requester) return RequesterFail(load ? kAppErrorModuleLoad : kAppErrorModuleUnload);
    PrintNamed(load ? kAppMsgStartFailed : kAppMsgModuleUnloadName, name);
    InterpRaiseMessage(kAppMessageGroup, load ? kAppMsgModuleLoad : kAppMsgModuleUnload);
}

}  // namespace

int AppLoadAttached(const char* name, AppRecord* requester) {
    return ModuleRequest(kAppOpLoadModule, name, requester);
}

int AppUnloadAttached(const char* name, AppRecord* requester) {
    return ModuleRequest(kAppOpUnloadModule, name, requester);
}

// ---- Builtins
// --------------------------------------------------------------------------------------------------

Cell* BiApplicationLoad(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = ArgNextEvalOfType(kCellString, &args);
    ArgCheckEnd(args);
    // With raise set the other failures leave by an error, so null here means that the application
    // was already loaded.
    if (AppLoad(CellText(keep[0]), 0, nullptr, 1) != 0) return nullptr;
    return keep[0];
}

Cell* BiApplicationUnload(Cell* args) {
    ProtectFrame<1> keep;
    keep[0] = ArgNextEvalOfType(kCellString, &args);
    ArgCheckEnd(args);
    // Attached applications aren't found by this call, as allOrigins is 0; naming one raises the
    // error for an application that isn't loaded.
    if (AppUnload(CellText(keep[0]), 0, nullptr, 0) != 0) return nullptr;
    return keep[0];
}

Cell* BiApplications(Cell* args) {
    return AppListLoaded(args ? 1 : 0);
}

Cell* BiApplicationsAttached(Cell* args) {
    return AppListAttached(args ? 1 : 0);
}

// ---- Set-up
// ------------------------------------------------------------------------------------------------

AppLinkHooks AppLinkHooksSet(const AppLinkHooks& hooks) {
    // The former hooks are returned so that the caller can put them back. The change also affects
    // applications already loaded, since Exchange looks at the hooks each time.
    const AppLinkHooks previous = g_linkHooks;
    g_linkHooks = hooks;
    return previous;
}

void AppHostingInstall() {
    // Starts from the hooks in force and changes one member, so that those set by others stay.
    InterpHooks hooks = InterpHooksCurrent();
    hooks.appCall = &CallHook;
    InterpHooksInstall(hooks);
}

void AppHostingReset() {
    while (g_host.head) Remove(g_host.head);
    // Ids begin at 1 again. The applications were removed without a farewell op; their own links
    // were just closed.
    g_host = Hosting{};
}

}  // namespace drafter::interp

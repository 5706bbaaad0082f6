// In-process applications' connections to the list-language side: the layer beneath the typed-value
// programming interface.
//
// An application inside the editor's process (a plug-in module) has one connection. At its first request it
// attaches through the editor's link (request 600, its name in record 0; the list-language side answers 100
// with the connection's id). Its requests are assembled into the editor's request buffer from typed-value
// node lists and sent with ApiRequest; answers are read back into node lists:
//
//     ApiAttach(&connection);                        // 600 once
//     ApiDefineFunction(1, "HELLO");                  // 601: (hello) now calls handler 1
//     ApiSetHandler(&Hello, 1);
//     ... the list-language side calls HELLO: relay 606 → ApiRunApplication → ApiDispatch → Hello(1)
//     ApiReturnShort(5);                              // 105 with the value
//
// The list-language side reaches the application through relay ops the editor's input loop hands to
// ApiRunApplication (installed at start-up as RequestLoopServices::runApplication): 606 a function call,
// 100 load, 101 unload, 616 to 622 the editor's notices. The modules' registry by name (connection, message
// entry) is filled by the plug-in module manager; the message entry receives the events of ApiDispatch.
//
// A handler runs directly, or, when the call comes while the connection is not attached, as a task with a
// 131072-byte stack (ApiTaskYield hands the turn back to the editor; ApiTaskContinue switches in again).
// 64-bit: connections and tasks are pointer-sized records of this process; only names and numbers cross
// the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "database/core/typed_value.h"
#include "input/request_channel.h"
#include "programming/channel/app_ops.h"

namespace drafter {

// ---- Results (programs read them: never renumber)
// ----------------------------------------------------------

constexpr int kApiNormal = 5100;
constexpr int kApiNone = 5000;
constexpr int kApiError = -5001;
constexpr int kApiCancelled = -5002;
constexpr int kApiRefused = -5003;
constexpr int kApiKeyword = -5005;
constexpr int kApiResultOffset = 5000;

// The relay ops and answers are the links' own (programming/channel/app_ops.h); the exchange's own:
constexpr int kApiOpSelectionRelease = 24;
// A failed exchange reads as this answer.
constexpr int kApiAnswerFailed = 13;

// Record codes of values (result-type codes are these + 5000).
constexpr int kApiRecordList = 15;
constexpr int kApiRecordNil = 19;
constexpr int kApiRecordTrue = 21;
constexpr int kApiRecordQuiet = 14;
constexpr int kApiRecordNothing = 0;
constexpr int kApiRecordPassedText = 26;  // a long text received whole
// The result-type code of a list element that starts a nested list, ends it, and a dotted pair's dot.
constexpr int kApiCodeListBegin = 5016;
constexpr int kApiCodeListEnd = 5017;

// Error numbers (ApiErrorNumber).
constexpr int kApiErrNullArgument = 72;
constexpr int kApiErrBadName = 83;
constexpr int kApiErrListNotAllowed = 84;
constexpr int kApiErrModuleNotFound = 80;
constexpr int kApiErrModuleLoad = 93;
constexpr int kApiErrModuleUnload = 94;
// The characters a variable name may not hold (with the blank).
inline constexpr char kApiNameRefused[] = " ()'\";|";

// Messages (507, n).
constexpr int kApiMessageGroup = 507;
constexpr int kApiMsgNoConversion = 1;
constexpr int kApiMsgNoTextMemory = 2;
constexpr int kApiMsgCannotPack = 3;
constexpr int kApiMsgContinuation = 4;
constexpr int kApiMsgNotReading = 5;
constexpr int kApiMsgNoCopyMemory = 6;
constexpr int kApiMsgNoHandlerMemory = 7;
constexpr int kApiMsgReport = 10;
constexpr int kApiMsgNoNodeMemory = 11;

// The stack of an application task.
constexpr std::size_t kApiTaskStack = 131072;
// Long texts go in pieces of this size from this offset.
constexpr std::size_t kApiLongTextPiece = 495;
constexpr std::size_t kApiLongTextOffset = 12;

// The interface's error number, set by the services and read by programs.
extern std::int16_t ApiErrorNumber;

// ---- Connections
// ---------------------------------------------------------------------------------------------

// A function handler: called with its function number → 0 or 1 for done, anything else for failed.
using ApiHandler = int (*)(int number);
struct ApiHandlerEntry {
    ApiHandlerEntry* next = nullptr;
    int number = 0;
    ApiHandler handler = nullptr;
};

struct AppConnection {
    std::int16_t attached = 0;
    std::string name;
    std::int32_t id = 0;
    std::int16_t currentFunction = 0;
    std::int32_t handlerDepth = 0;
    TypedValueNode* arguments = nullptr;  // the current call's (owned)
    ApiHandlerEntry* handlers = nullptr;
};

// The current connection (null before the first attach).
AppConnection* ApiCurrentConnection();

// ---- Registry of in-process applications
// ---------------------------------------------------------------------

// The module's message entry: receives the events of ApiDispatch (3 load, 4 unload, 5 a call without a
// handler, 6 resume, 7 the drawing ends (another is opened), 8 the session ends, 9 the drawing was saved) →
// 0 or an error result.
using ApiMessageEntry = int (*)(int event, AppConnection* connection);
constexpr int kApiEventLoad = 3;
constexpr int kApiEventUnload = 4;
constexpr int kApiEventCall = 5;
constexpr int kApiEventResume = 6;
constexpr int kApiEventDrawingEnd = 7;
constexpr int kApiEventSessionEnd = 8;
constexpr int kApiEventSave = 9;
// Adds or replaces the entry of a name → 1, or 0 for an empty name or a null connection.
int ApiRegistryAdd(const char* name, AppConnection* connection, ApiMessageEntry entry);
// Removes a name → 1 when it was there.
int ApiRegistryRemove(const char* name);
// The connection and entry of a name (compared without case) → 1, or 0.
int ApiRegistryFind(const char* name, AppConnection** connection, ApiMessageEntry* entry);
// The registered names (in order), for the editor's list of attached applications.
int ApiRegistryCount();
const char* ApiRegistryName(int index);
void ApiRegistryClear();

// ---- Connection and exchange ------------------------------------------------------------------------------

// Attaches: null -1; the connection becomes current; attached already → 100 without sending; otherwise
// request 600 with the name → 100 (id kept) or -1.
int ApiAttach(AppConnection* connection);
// Sends op with the buffer (mode 1 through the editor link, mode 2 to the editor's input server) → the
// answer mapped: 609 → 100, 610 → -1, 608 → 103; -3 when not attached or another mode; 13 for a failed
// exchange. With reset, a long-text announcement in record 0 becomes an empty text first.
int ApiRequest(int op, int mode, int reset);
// The record position for a value of that many bytes, flushing the buffer first when it does not fit →
// the position before the value (19 when it overflowed), or -1.
int ApiReserveRecords(std::size_t bytes);
// Whether a text of that length fits inline from record on: record x 26 + length + 4 < 511.
int ApiFitsText(int record, std::size_t length);
// The writer's state: the record position, the pending op (1, 28, 37 or 105).
void ApiRecordsReset(int pendingOp);
int ApiRecordPosition();
int ApiPendingOp();

// ---- Packing ---------------------------------------------------------------------------------------------

// A group-coded node into a record → the type word, or -1.
int ApiPackNode(const TypedValueNode* node, int record);
// A result-type node (5001 and up) into a record (-1: room reserved first) → the record code, or -1.
int ApiPackResult(const TypedValueNode* node, int record);
// A text: inline (code 5), or announced as a long text (code 25) after a flush → 0, or -1.
int ApiPackText(const char* text, int record);
// Two words with a code (zero words for null).
int ApiPackNamePair(const std::int32_t* pair, int record, int code);
int ApiPackPoint3(const double* point, int record);
// Packs every node from the start position, then an end record → 100, or -1 with message (507,3).
int ApiPackList(const char* callerName, const TypedValueNode* list, int start);

// ---- Reading ---------------------------------------------------------------------------------------------

// The index of the next record to read, continuing into the next buffer at its end → -1 on failure.
int ApiNextRecord();
// The answer's records from record 0 as a new node list → 100, or -1 (message (507,1)).
int ApiReadValueList(TypedValueNode** list);
// Consecutive group-coded records from record on into nodes appended to *head → the records read.
int ApiReadGroupList(TypedValueNode** head, int record);
// Request -1 (mode 1); answers 1, 3, 11, 37 (values that run on into a further buffer) and 100 carry a value
// list → 100 with it, else -1 and null.
int ApiReadAnswerList(TypedValueNode** list);

// ---- Requests of an application ------------------------------------------------------------------------

int ApiDefineFunction(int number, const char* name);
int ApiUndefineFunction(int number, const char* name);
int ApiReturnList(const TypedValueNode* list);
int ApiReturnValue(const TypedValueNode* node);
int ApiReturnPoint(const double* point);
int ApiReturnReal(double value);
int ApiReturnShort(int value);
int ApiReturnName(const std::int32_t* pair, int setCode);
int ApiReturnTrue();
int ApiReturnNothing();
int ApiReturnQuiet();
// Calls a list-language function: list = (name arguments ...) → 5100 with *result, or -5001.
int ApiInvoke(const TypedValueNode* list, TypedValueNode** result);
int ApiGetVariable(const char* name, TypedValueNode** value);
int ApiSetVariable(const char* name, const TypedValueNode* value);
int ApiLoadedApplications(TypedValueNode** list);
int ApiLoadApplication(const char* name);
int ApiUnloadApplication(const char* name, int allOrigins);
// An in-process module by file: found along the support path, then loaded or unloaded by the module seam →
// 5100, or -5001 with error number 80 (no such file), 93 (not loaded) or 94 (not unloaded).
int ApiModuleLoad(const char* name);
int ApiModuleUnload(const char* name);

// ---- Handlers and running ---------------------------------------------------------------------------------

// Registers (null removes) the handler of a function number → 5100, or -5001.
int ApiSetHandler(ApiHandler handler, int number);
// Calls the current function's handler → 1 (it answered 0 or 1), 3, or 0 without one.
int ApiCallHandler(AppConnection* connection);
// The editor's input loop's service of ops 100, 101, 606, 616 to 622: the answer op.
int ApiRunApplication(int op, RequestChannel& channel);
// Dispatches the request in the buffer for the named application → 1, 3, -3 or the event's error.
int ApiDispatch(const char* name, int op);
// The task's turn: 1 while an application task holds it.
int ApiTaskHoldsTurn();
// The editor's input server's switch into the task → 1, or 0 on failure.
int ApiTaskContinue(std::uint8_t* buffer);
// Inside the task: hands |op| to the editor and waits for the next op.
int ApiTaskYield(int op);

// ---- Value nodes and texts
// ---------------------------------------------------------------------------------

TypedValueNode* ApiValueNodeAlloc(int code);
void ApiValueNodeFree(TypedValueNode* node);
int ApiValueListFree(TypedValueNode* list);
int ApiValueListCopy(const TypedValueNode* list, TypedValueNode** copy);
char* ApiTextDup(const char* text);
void ApiTextFree(char* text);
const char* ApiCurrentName();
int ApiCurrentFunction();
TypedValueNode* ApiCurrentArguments();
void ApiHandlerTableClear(AppConnection* connection);
void ApiReportError(const char* text);
int StrCopyCount(char* destination, const char* source, int n);

// ---- Set-up
// ----------------------------------------------------------------------------------------------------

// The module seam of requests 614 and 615 (load / unload an in-process module by name → 1 done, 0 not).
using ApiModuleService = int (*)(int load, const char* name);
ApiModuleService ApiModuleServiceSet(ApiModuleService service);
// The editor's application service (ops 614, 615, 620) as RequestLoopServices::applicationService.
int ApiApplicationService(int op, const char* text);
// Installs the connection layer's services at start-up: the input loop's runApplication and
// applicationService, the transport's applicationIsRequester and applicationTaskSwitch.
void AppConnectionInstall();
// Forgets the current connection, the registry and any task (tests).
void AppConnectionReset();

}  // namespace drafter

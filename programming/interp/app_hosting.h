// Applications on the list-language side: compiled programs that extend the list language with functions
// of their own.
//
// An application is a program of its own, found along the support path under its name with the suffix
// "-app" (op 57 to the editor) and started as dflink-peer is (argument vector, the request block and its
// link's ends inherited, its process descriptor watched). Its link shares the editor link's buffer. The
// list-language side greets it (op 10), asks it to define its functions (op 100) and then calls them when
// list-language code uses them; requests the application makes meanwhile are served here or passed on to the
// editor:
//
//     AppLoad("sample", 0, nullptr, 1);       // (application-load "sample"): sample-app starts
//     ... (sample-add 2 3) → AppCallFunction → op 102 to the application ...
//     AppUnload("sample", 0, nullptr, 0);     // op 101, then op 0
//
// Applications inside the editor's process attach through the editor's own link (op 600) and are reached
// through the relay ops 606 to 622, which the editor's programming interface serves.
//
// A requesting application's failure comes back as answer -5 with the error code as a short in record 0.
// The start-up list applications.txt (found along the support path) names applications to load at
// start-up, one a line.
#pragma once

#include <cstdint>
#include <string>

#include "programming/channel/app_ops.h"
#include "programming/channel/link.h"
#include "programming/interp/cells.h"

namespace drafter::interp {

// The protocol level the hello offers, and the level of attached applications.
constexpr int kAppProtocolLevel = 13;
// An application of this level gets record 3's code of request 25 cleared unless record 0 holds 88.
constexpr int kAppOldLevel = 10;
constexpr int kAppOldRequest = 25;
constexpr int kAppOldRequestKeep = 88;

// Fields of the hello and of an application's definitions: the name at offset 82 (record 3's value), the
// function number at offset 4 (record 0's value).
constexpr std::size_t kAppNameOffset = 82;
constexpr std::size_t kAppNumberOffset = 4;

// ---- Records ---------------------------------------------------------------------------------------------

constexpr std::uint8_t kAppInactive = 0x02;  // its functions may not be called
constexpr std::uint8_t kAppDead = 0x20;      // its link failed
constexpr int kAppOriginFile = 1;
constexpr int kAppOriginAttached = 2;

struct AppRecord {
    AppRecord* next = nullptr;
    ChannelLink* link = nullptr;  // its own link (owned), or the editor link for an attached application
    std::string name;             // the file path (or the attach name)
    std::uint8_t flags = 0;
    std::int16_t nesting = 0;  // calls into the application that have not returned
    std::int16_t level = 0;    // from its hello answer (13 when attached)
    std::int16_t origin = kAppOriginFile;
    std::int32_t id = 0;  // the number an attached application's requests name it by
};

// The list head: the most recently loaded first.
AppRecord* AppListHead();
// The record of a name (compared without case on the base name; attached ones only with allOrigins) or null.
AppRecord* AppFind(const char* name, int allOrigins);

// ---- Error codes recorded for a requesting application (it reads them: never renumber) ------------------

constexpr int kAppErrorNotFound = 73;
constexpr int kAppErrorLoaded = 74;
constexpr int kAppErrorStart = 76;
constexpr int kAppErrorHelloRefused = 77;
constexpr int kAppErrorUnloadBusy = 78;
constexpr int kAppErrorUnloadRefused = 79;
constexpr int kAppErrorNotLoaded = 80;
constexpr int kAppErrorNoMemory = 81;
constexpr int kAppErrorModuleLoad = 93;
constexpr int kAppErrorModuleUnload = 94;

// Messages (381, n).
constexpr int kAppMessageGroup = 381;
constexpr int kAppMsgLoadFailed = 1;
constexpr int kAppMsgBrokeOff = 2;
constexpr int kAppMsgWrongAnswer = 4;
constexpr int kAppMsgInactive = 5;
constexpr int kAppMsgDiedInCall = 6;
constexpr int kAppMsgDead = 7;
constexpr int kAppMsgFatal = 8;
constexpr int kAppMsgUnexpected = 9;
constexpr int kAppMsgNotFound = 10;
constexpr int kAppMsgLoaded = 11;
constexpr int kAppMsgNoMemory = 12;
constexpr int kAppMsgStartFailed = 14;
constexpr int kAppMsgHelloRefused = 15;
constexpr int kAppMsgUnloadRefused = 16;
constexpr int kAppMsgUnloadFailed = 17;
constexpr int kAppMsgNotLoaded = 18;
constexpr int kAppMsgUnloadNotLoaded = 19;
constexpr int kAppMsgListFlag = 20;
constexpr int kAppMsgModuleLoad = 23;
constexpr int kAppMsgModuleUnload = 24;
constexpr int kAppMsgModuleUnloadName = 25;
constexpr int kAppMsgAttachedFlag = 26;

// The start-up list: its name along the support path, and the longest line taken.
inline constexpr char kAppStartupList[] = "applications.txt";
constexpr int kAppStartupLineMax = 65;
// At most this many records leave the list when all applications are unloaded.
constexpr int kAppUnloadAllMax = 100;
// Characters a variable name of requests 604 and 605 may not hold.
inline constexpr char kAppNameRefused[] = " ()'\";|";

// ---- Loading and unloading -------------------------------------------------------------------------------

// Loads an application → 0 (-4 when an application requested it), -1 on a quiet failure (or a raise that
// the caller's frame absorbs), -5 with the error code in record 0 for a requester. raise: failures print
// their message and raise (381,1).
int AppLoad(const char* name, int quiet, AppRecord* requester, int raise);
// Unloads by name (attached ones too with allOrigins) → as AppLoad.
int AppUnload(const char* name, int quiet, AppRecord* requester, int allOrigins);
// Every symbol whose value is a function of the application gets null.
void AppForgetFunctions(AppRecord* application);
// Loads every non-empty line of applications.txt quietly; the load counter starts again.
void AppStartupListLoad();
// Op 100 with the name in record 0 to every loaded application → how many it reached.
int AppBroadcastDefine();
// Unloads everything at the end: op 101 then op 0 to each application of its own link that is alive; the
// records leave the list.
void AppUnloadAll();
// Applications loaded since the start-up list was read.
int AppLoadCount();

// ---- Calls ------------------------------------------------------------------------------------------------

// Sends op to the application and serves its answers until the call is over → the final op (1, 3, 105 or
// 103; 3 for a dead application inside a nested request).
int InterpRequestCall(int op, AppRecord* application);
// The symbol's value becomes a new function cell (type 14) of the application and number → the cell.
Cell* AppDefineFunction(const char* name, AppRecord* application, int number);
// 1 when the named symbol held that function of the application (now null), else 0.
int AppUndefineFunction(const char* name, AppRecord* application, int number);
// Calls an application function (type 14: values while the answer is 105; type 46: until 1 or 3) with the
// unevaluated arguments → the last value returned.
Cell* AppCallFunction(Cell* arguments, AppRecord* application, int number);
Cell* AppCallFunctionAlt(Cell* arguments, AppRecord* application, int number);
// Op 104: the application calls a function another application defined → the answer op (4, or -5).
int AppRelayCall(AppRecord* application);
// Op 92: a text naming a function of an application becomes its number → 92 (on to the editor) or 5.
int AppFunctionNumber();
// An attached application: op mapped onto the editor's relay op and exchanged → the editor's answer.
int AppRelay(int op, AppRecord* application);
// Op 600: a new attached record of that name → 0, or -1 when the name is taken.
int AppAttach(const char* name, AppRecord** application);

// ---- The editor's requests
// -----------------------------------------------------------------------------------

// Serves an application request of the editor's link (600 to 623) → the answer op (609 done, 610 failed,
// 100 for a good attach, or the op of a reply already in the buffer).
int AppEditorRequest(int op);
// The editor's notices (14, 15, 16, 22, 27, 28) to every application → -1.
int AppNotify(int op);
// After an error at the top level: op 103 once for every pending call of every application.
void AppTopLevelReset();

// ---- Lists
// -----------------------------------------------------------------------------------------------------

// The names of the applications loaded from files (strings); with the flag, error (381,20).
Cell* AppListLoaded(int flag);
// The attached applications' names, asked of the editor (op 620); with the flag, error (381,26).
Cell* AppListAttached(int flag);
// Op 614 / 615 with the name to the editor: 1 when its answer's record 0 is a non-zero short.
int AppLoadAttached(const char* name, AppRecord* requester);
int AppUnloadAttached(const char* name, AppRecord* requester);

// ---- Builtins (rows of the builtin table) -----------------------------------------------------------------

// (application-load name) → the name; (application-unload name) → the name; (applications) and
// (applications-attached) → lists of names.
Cell* BiApplicationLoad(Cell* args);
Cell* BiApplicationUnload(Cell* args);
Cell* BiApplications(Cell* args);
Cell* BiApplicationsAttached(Cell* args);

// ---- The link's start and exchange
// --------------------------------------------------------------------------

// How an application's link starts (path found, link record fresh → 0 when the application answered its
// start) and exchanges (→ 0, or -1 when the application is gone; a negative answer op made positive). Null
// members: the program's own (ChannelConnect with the application transport, ChannelAppExchange). A test
// seam: the fuzz target serves recorded answers through it, and its seeds are recorded through it.
struct AppLinkHooks {
    int (*start)(const char* path, ChannelLink* link) = nullptr;
    int (*exchange)(ChannelLink* link) = nullptr;
};
AppLinkHooks AppLinkHooksSet(const AppLinkHooks& hooks);

// ---- Set-up
// ------------------------------------------------------------------------------------------------

// Installs the application-function hook of the evaluator.
void AppHostingInstall();
// Forgets every record without exchanging (a fresh side; links closed).
void AppHostingReset();

}  // namespace drafter::interp

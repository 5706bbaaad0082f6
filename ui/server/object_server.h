// The object server: other programs of the same user embed a drawing (or a named view of it) in their
// documents, link to a drawing file, and have the editor open the drawing to edit it.
//
// The server keeps state and queues editor commands; the editor itself opens, creates and saves drawings.
// Its three callback tables (server, server document, object) are reached over the command server's socket
// on the topic "documents" (app/services/dde_server.h): the item of a message names the callback
// ("server/Open", "document/GetObject", "object/DoVerb", ...), its data holds the arguments field by field
// (little-endian integers, texts with a 16-bit length), and the reply holds the 32-bit status and the
// answer. An object is (conversation, number); notices (saved, renamed, closed) are pushed on the
// object's conversation. While a command the server queued runs, the server is blocked: its requests wait
// in the command server and are delivered one at a time when AppStateRefresh (run by the session loop
// before every command) has taken the opened drawing's state.
//
//     OleEmbeddingSwitchParse(argc, argv, 1);   // start-up: "-embedding [file]"
//     OleServerStart(nullptr, hasFile);          // the class key, the formats, the topic, the first document
//     ... the session loop runs AppStateRefresh before each command ...
//
// Everything here is free of the window system: the window host installs the main window's show, title
// and save item (ServerWindowHooksSet); without them (the console) those steps do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drafter {

// ---- Flags of the state record (ServerDocument::flags) ---------------------------------------------------

constexpr std::uint32_t kServerSwitchAlone = 0x0001;     // started with the switch and no file
constexpr std::uint32_t kServerSwitchFile = 0x0002;      // started with the switch and a file
constexpr std::uint32_t kServerCreated = 0x0004;         // the document was created for a client
constexpr std::uint32_t kServerChanged = 0x0008;         // changed since the client was last updated
constexpr std::uint32_t kServerNotRevoking = 0x0010;     // cleared while a revocation runs
constexpr std::uint32_t kServerEditFlag = 0x0020;        // copy of the edit flag of the last refresh
constexpr std::uint32_t kServerNativeReceived = 0x0040;  // a client sent native data
constexpr std::uint32_t kServerUpdateDue = 0x0100;       // update the client even without changes
constexpr std::uint32_t kServerByOle = 0x0200;           // the embedding switch was given
constexpr std::uint32_t kServerBitmapFormats = 0x0400;   // bitmap and palette formats offered
constexpr std::uint32_t kServerUserCancelled = 0x1000;   // the update question was cancelled
constexpr std::uint32_t kServerNone = 0x2000;            // no server (its registration failed)

// ---- States (ServerDocument::state) ----------------------------------------------------------------------

constexpr int kServerStateNone = 0;      // nothing registered
constexpr int kServerStateFile = 1;      // a file drawing registered (stand-alone use)
constexpr int kServerStateEmbedded = 2;  // an embedded object edited for a client
constexpr int kServerStateLinked = 3;    // a linked file opened for a client

// ---- Statuses answered to clients (the protocol's numbers: never change) --------------------------------

constexpr int kOleOk = 0;
constexpr int kOleBusy = 2;
constexpr int kOleErrorBlank = 7;
constexpr int kOleErrorMemory = 4;
constexpr int kOleErrorFormat = 12;
constexpr int kOleErrorGeneric = 19;
constexpr int kOleErrorPalette = 23;
constexpr int kOleErrorTemplate = 30;
constexpr int kOleErrorNew = 31;
constexpr int kOleErrorOpen = 33;
constexpr int kOleErrorDoVerb = 40;
constexpr int kOleErrorCantUpdateClient = 52;
// Notices pushed to a client (the protocol's numbers).
constexpr std::uint32_t kOleChanged = 0;
constexpr std::uint32_t kOleSaved = 1;
constexpr std::uint32_t kOleClosed = 2;
constexpr std::uint32_t kOleRenamed = 3;
// Update question answers (message box answers).
constexpr int kServerAnswerYes = 6;
constexpr int kServerAnswerNo = 7;
constexpr int kServerAnswerCancel = 2;

// ---- Fixed values ----------------------------------------------------------------------------------------

constexpr std::uint16_t kServerObjectWord = 130;
// The embedding switch: '-' or '/' and this word, in any case.
inline constexpr const char* kEmbeddingSwitchWord = "embedding";
// The class key in the registry store; its first 7 characters decide OleClassIsOwn.
inline constexpr const char* kServerClassKey = "Drafter.Drawing";
constexpr int kServerClassOwnLength = 7;
// The registry store: an INI file in the profile directory, the class keys in this section.
inline constexpr const char* kRegistryFileName = "registry.ini";
inline constexpr const char* kRegistryClassSection = "Classes";
// The three formats, in registration order (kinds 0, 1, 2): private MIME types of this program.
constexpr int kOleFormatObjectLink = 0;
constexpr int kOleFormatOwnerLink = 1;
constexpr int kOleFormatNative = 2;
inline constexpr const char* kOleFormatNames[3] = {
    "application/x-drafter-objectlink", "application/x-drafter-ownerlink", "application/x-drafter-native"};
// The protocol name an object answers QueryProtocol for.
inline constexpr const char* kOleProtocolEditing = "StdFileEditing";
// Lengths: openName holds 259 characters, item and client document names 127, an object's item 37.
constexpr std::size_t kServerOpenNameMax = 259;
constexpr std::size_t kServerNameMax = 127;
constexpr std::size_t kServerItemMax = 37;
// Native data: chunks of a SetData arrive in order; a whole block above this answers a format error.
constexpr std::uint32_t kServerNativeMax = 256u << 20;
// The commands the server queues: a drawing opened or begun (the name goes over as the file request's
// answer, never as command text), a named view restored (prefix, name, the queue's Enter).
inline constexpr const char* kServerOpenCommand = "OPEN";
inline constexpr const char* kServerNewCommand = "NEW";
inline constexpr const char* kServerViewPrefix = "VIEW R ";

// String resources (group 8).
constexpr int kStringSwitchFileMissing = 105;  // "%s" the file after the switch does not exist
constexpr int kStringSwitchRefused = 156;      // the switch given to a later instance
constexpr int kStringDefaultItem = 572;        // the default item name
constexpr int kStringUpdateFailed = 2092;      // the client could not be updated
constexpr int kStringOpenMissing = 2093;       // "%s" the file to open does not exist
constexpr int kStringUpdateQuestion = 2094;    // "%s" update the client's document?
constexpr int kStringClientDocument = 2095;    // the default client document name
constexpr int kStringEmbeddedTitle = 2096;     // "%s" the main window's title while embedded
constexpr int kStringUpdateItem = 2097;        // the save item's text while embedded (+ client document)

// ---- The window host's record ----------------------------------------------------------------------------

struct ServerWindowHooks {
    int (*hasMainWindow)() = nullptr;
    // Shows the main window normally and on top; takeFocus gives it the focus.
    void (*show)(int takeFocus) = nullptr;
    // The main window's title with text as the document title (the reset form).
    void (*titleSet)(const char* text) = nullptr;
    // The save item of the menus: its text, and a new text; then the menu bar redrawn.
    std::string (*saveItemText)() = nullptr;
    void (*saveItemTextSet)(const char* text) = nullptr;
    void (*menuBarRedraw)() = nullptr;
};
// Installs the record (the window host at start-up; the console keeps none); answers the previous one.
ServerWindowHooks ServerWindowHooksSet(const ServerWindowHooks& hooks);

// ---- Start (the program's start-up) ----------------------------------------------------------------------

// Clears bits 0x0001 and 0x0002; finds the switch among arguments 1 .. count - 1. Without apply: 1 when
// present. With apply: sets 0x0200; a following argument that names no file shows (105) and answers 0;
// one that does becomes openName (bit 0x0002); none sets 0x0001. → 1 when 0x0001 or 0x0002 is set.
int OleEmbeddingSwitchParse(int count, char** vector, int apply);
// The index of the switch among the arguments (0 when absent).
int OleEmbeddingSwitchIndex(int count, char** vector);
// 1 when the program was started with the switch (0x0200).
int OleStartedByOle();
// Makes sure the registry store holds the class key (written when missing) → 1.
int OleClassRegistrationEnsure(int argument);
// 1 when the first 7 characters of className are this program's class key's (case-blind).
int OleClassIsOwn(const char* className);
// Object word 130, the server registered (0x2000 on failure, 0x0400 always), the first document → 1 when
// the server was registered and the first document with it, else 0.
int OleServerStart(void* instance, int openUntitled);
// The formats, the callback tables, 0x0010 and 0x0020, the default names, the server registration → 1/0.
int OleServerRegister();
void OleCallbackTablesFill();
int OleFirstDocumentRegister(int openFile);
int OleUntitledDocumentRegister();
// Registers name (or takes handle) as the current document (the previous one revoked first) → 1, or 0.
int OleServerDocRegister(std::uint32_t handle, const char* name, int state);
// Revokes the document unless the state (-1: the current) is 2 or 3.
void OleServerDocRevoke(std::uint32_t handle, int state);
// Before every command: the state of the drawing now current, registrations, the server unblocked → 1, or
// 0 without a server. editFlag bit 0: the drawing has no name of its own.
int AppStateRefresh(int editFlag);
// The program's session-loop hook: AppStateRefresh with the current drawing's edit flag.
void AppStateRefreshNow();

// The id (kind 0 ObjectLink, 1 OwnerLink, 2 Native; 0 before registration) and the MIME name of a format.
std::uint32_t OleClipFormatId(int kind);
const char* OleClipFormatName(int kind);

// ---- Callbacks (the tables' order) -----------------------------------------------------------------------

// Arguments and answers of one callback as the socket carries them.
struct OleCall {
    std::uint32_t conversation = 0;  // the client
    std::vector<std::uint8_t> answer;
};
using OleCallback = int (*)(OleCall* call, const std::uint8_t* data, std::size_t size);
struct OleCallbackEntry {
    const char* item;
    OleCallback callback;
};
// The three tables after OleCallbackTablesFill (7, 8 and 10 entries).
const OleCallbackEntry* OleServerTable(std::size_t* count);
const OleCallbackEntry* OleDocumentTable(std::size_t* count);
const OleCallbackEntry* OleObjectTable(std::size_t* count);
// Runs the callback an item names → its status (a malformed argument list or an unknown object: 19).
int OleCallbackRun(std::uint32_t conversation, const char* item, const std::uint8_t* data, std::size_t size,
                   std::vector<std::uint8_t>* answer);

// ---- Server operations -----------------------------------------------------------------------------------

void ServerBlock();
void ServerUnblock();
int ServerIsBlocked();
int EditorIsBusy();
int ServerOpenDocument(const char* name, std::uint32_t documentHandle, int state);
void ServerShowDocument(const char* name, int state);
int ServerRequestOpen(const char* name);
void ServerShowView(const char* item);
int ServerLoadNative(const char* path);
int ServerReportSaved();
void ServerUpdateClient();
void ServerSavedLinked();
int ServerAfterSaveAs();
void ServerAfterRename();
void ServerNotifyObjects(std::uint32_t notification);
// An object record for item (null: the default item) and client → its number, or 0.
std::uint32_t ServerObjectCreate(const char* item, std::uint32_t client);
void ServerObjectRevoke(std::uint32_t object);
void ServerDocumentFree();
void ServerEmbeddedMode(int on);
void ServerEmbeddedTitle(int on);
void ServerSetClientDocument(const char* name, int show);
void ServerSetTitleText(const char* text);
// The update question → 7 nothing to update, 6 Yes (or No's neighbour: the notice failed), 7 No, 2 Cancel.
int ServerUpdatePrompt(int* cannotUpdate);
// Shows string resource id (formatted with argument when given), or argument itself for id < 0.
void ServerMessage(int id, const char* argument);
void ServerCancelUpdate();
void ServerCancelUpdateChecked();
void ServerHimetricToPixels(std::int32_t* x, std::int32_t* y);
// Copies name into openName and cuts it at the first '=' (else the first ',') → the cut's offset, or -1.
int DrawingNameCommand(const char* name);

// ---- Inspection and reset (tests, the end of the program) -------------------------------------------------

// An object record (the protocol's object: its number within its client's conversation).
struct ServerObject {
    std::uint32_t number = 0;
    std::uint32_t client = 0;  // the conversation (0 after Release)
    std::uint32_t document = 0;
    std::uint16_t objectWord = 0;
    char item[kServerItemMax + 1] = {};
    // Native data arriving in chunks: the file, the bytes received and the whole size.
    std::string nativePath;
    int nativeFd = -1;
    std::uint32_t received = 0, total = 0;
    std::uint8_t nativeLength[4] = {0, 0, 0, 0};  // the block's 32-bit length, kept out of the file
};
const ServerObject* ServerObjectFind(std::uint32_t number);
struct ServerPendingOpen {
    std::string name;
    int state = 0;
};
const std::vector<ServerPendingOpen>& ServerPendingOpens();
int& ServerRefreshPending();
std::uint32_t ServerCurrentDocument();
int ServerBlockCount();
int ServerEmbeddedModeIsOn();
// The document registrations and revocations made, in order ("register NAME", "revoke HANDLE").
std::vector<std::string>& ServerRegistrationLog();
// Frees the objects of a conversation that ended.
void ServerConversationEnded(std::uint32_t conversation);
// Installs the state record's update question and the session-loop hook.
void ObjectServerInstall();
// Either host's start-up once its windows exist: ObjectServerInstall, then in the first instance the class
// key and OleServerStart (with the command line's drawing as the first document); a later instance has no
// server (0x2000).
void ObjectServerStartup();
void ObjectServerReset();

}  // namespace drafter

// The command server: other programs of the same user drive the editor with execute strings.
//
// The core is transport-free: DdeCallback answers one transaction (connect, execute, request, disconnect)
// exactly as the server's protocol defines it, and DdeExecute queues an execute string's commands as typed
// input (devices/command_queue.h): "[CIRCLE 5,5 3][ARC 0,0 3,3 6,0]" queues two commands, each ending in
// Enter, in their order; text without a leading "[" is queued once, as it stands. Tests call both directly.
//
// The transport is a Unix-domain socket per instance, $XDG_RUNTIME_DIR/drafter/commands-N
// (platform/local_socket.h): one connection is one conversation. Its first message must be a connect on
// the topic "commands"; every later message is a transaction of that conversation; each gets one reply
// whose data begins with the 32-bit result (little-endian), followed by the data a request answers.
// DdeServerStart starts the socket (`drafter --serve`, or the embedding switch); DdeServerStop ends it.
// tools/drafter_send is the client.
//
// The socket serves a table of topics: "commands" (above) and "documents", the object server's callbacks
// (ui/server/object_server.h, which installs it). On "documents" every message is a request whose item names
// a callback and whose data holds its arguments; the reply's data is the 32-bit status and the answer. While
// the object server blocks the topic (DdeDocumentsBlock), its requests are held in order and answered when
// DdeDocumentsUnblock delivers them, one at a time; notices are pushed to a conversation (DdePush).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/local_socket.h"

namespace drafter {

// ---- Protocol constants (the client tool speaks them: never change) ------------------------------------

constexpr std::uint16_t kDdeTypeConnect = 0x1062;
constexpr std::uint16_t kDdeTypeConnectConfirm = 0x8072;
constexpr std::uint16_t kDdeTypeDisconnect = 0x80C2;
constexpr std::uint16_t kDdeTypeWildConnect = 0x20E2;
constexpr std::uint16_t kDdeTypeExecute = 0x4050;
constexpr std::uint16_t kDdeTypeRequest = 0x20B0;
constexpr std::uint16_t kDdeTypePoke = 0x4090;
constexpr std::uint16_t kDdeTypeClassMask = 0xFC00;
constexpr std::uint16_t kDdeClassBool = 0x1000;
constexpr std::uint16_t kDdeClassData = 0x2000;
constexpr std::uint16_t kDdeClassFlags = 0x4000;
constexpr std::uintptr_t kDdeAck = 0x8000;  // an execute (or poke) taken

constexpr std::uint16_t kDdeFormatText = 1;  // the one format the server accepts
inline constexpr const char* kDdeServiceName = "drafter";
inline constexpr const char* kDdeTopicName = "commands";
inline constexpr const char* kDdeItemDrawing = "drawing";  // request: the current drawing's path
constexpr std::size_t kDdeCommandSize = 512;                // one bracketed command, its zero included

// ---- Strings and data ----------------------------------------------------------------------------------

// String handles are small numbers for texts of this server; equal texts (ignoring case) share one. 0 is
// none.
using DdeString = std::uint32_t;
// Creates the handle of text → it, or 0 (reported with (429, 3) and the text).
DdeString DdeStringHandleCreate(const char* text);
void DdeStringHandleFree(DdeString handle);
// The text of a handle ("" for none); the handle of a text that has one (0 when none, nothing created).
const char* DdeStringText(DdeString handle);
DdeString DdeStringFind(const char* text);
// 0 when the two handles name the same text.
int DdeCmpStringHandles(DdeString a, DdeString b);

// The data of a transaction, or of a request's answer.
struct DdeData {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
};
// Copies up to size bytes from offset into out (null out: only the size) → the bytes copied (the size).
std::uint32_t DdeGetData(const DdeData* data, std::uint8_t* out, std::uint32_t size, std::uint32_t offset);
// An answer of a request (copied); the transport frees it with DdeDataHandleFree after sending it.
DdeData* DdeDataHandleCreate(const std::uint8_t* source, std::uint32_t size, std::uint32_t offset, DdeString item,
                             std::uint16_t format);
void DdeDataHandleFree(DdeData* data);

// ---- Topics and items ----------------------------------------------------------------------------------

// The arguments of the callback in reverse order, handed to item handlers.
struct DdeTransaction {
    std::uint32_t data2 = 0;
    std::uint32_t data1 = 0;
    const DdeData* data = nullptr;
    DdeString item = 0;
    DdeString topic = 0;
    std::uint32_t conversation = 0;
    std::uint16_t format = 0;
    std::uint16_t type = 0;
};
using DdeItemHandler = std::uintptr_t (*)(const DdeTransaction* transaction, int formatIndex);
struct DdeItem {
    DdeString item = 0;
    DdeItemHandler handler = nullptr;
};
struct DdeTopic {
    DdeString topic = 0;
    const DdeItem* items = nullptr;
    std::uint16_t itemCount = 0;
};

struct DdeServerState {
    std::uint32_t instance = 0;  // non-zero while the core is initialised
    DdeString service = 0;
    std::uint16_t format = kDdeFormatText;
    DdeTopic topic;
    DdeItem items[1];
    std::uint16_t conversationCount = 0;
    // The conversation the request channel's transport watches, and its flag: set when that conversation
    // goes away.
    std::uint32_t watchedConversation = 0;
    std::int16_t transportDisconnected = 0;
    int registered = 0;  // every string handle was made: clients may connect
};
DdeServerState& DdeServerStateGet();

// ---- Operations ----------------------------------------------------------------------------------------

// The core without a transport: the string handles of the service, the topic and its items → 1 when all
// were made (the server is registered), else 0 (each failure reported with (429, 3)).
int DdeServerInit();
// Frees the core's handles.
void DdeServerDone();

// Answers one transaction (see the head of this file for its result by type).
std::uintptr_t DdeCallback(std::uint16_t type, std::uint16_t format, std::uint32_t conversation, DdeString topic,
                           DdeString item, const DdeData* data, std::uint32_t data1, std::uint32_t data2);
// Queues the commands of one execute string, whole or not at all → 1 (an empty string too), or 0 when the
// command queue has no room for all of them (nothing is queued; the execute is answered as refused).
int DdeExecute(const DdeData* data);
// Copies the next bracketed command at *cursor (zero-terminated text) into buffer (size bytes, at most
// kDdeCommandSize) without its brackets, and moves *cursor past it → 1, or 0 when no command is left.
// Brackets inside it nest; a "]" between double quotes belongs to the command. A command longer than
// size - 1 characters, or one whose closing bracket is missing, is dropped whole with a message (never cut
// and run); the search goes on with the next one.
int DdeNextBracketCommand(const char** cursor, char* buffer, std::size_t size);

// ---- The socket ----------------------------------------------------------------------------------------

// The socket's directory and name: $XDG_RUNTIME_DIR/drafter and commands-N (N the instance number).
inline constexpr const char* kDdeSocketFormat = "commands-%d";
// Starts the core and the socket → 1 listening; 0 when the server stays off: no runtime directory, a
// directory that is not the user's own and private, or no socket (reported with (429, 3) and the path).
int DdeServerStart();
// DdeServerStart on directory, for tests.
int DdeServerStartIn(const char* directory, int instance);
// Closes every conversation (each disconnected), the socket and the core.
void DdeServerStop();
inline void DdeServiceEnd() {
    DdeServerStop();
}
// A conversation that sends nothing for the ServerIdleMinutes setting's minutes (10 when unset, fractions
// allowed, 0 or less: never) is closed, so idle clients cannot hold every place of the socket.
inline constexpr const char* kDdeIdleSetting = "ServerIdleMinutes";
constexpr int kDdeIdleDefaultMinutes = 10;
// The setting's idle time in milliseconds (0: never).
int DdeServerIdleMsFromSetting();
// Sets the idle time of the listening socket (milliseconds, 0: never; tests use a short one).
void DdeServerSetIdleTime(int idleMs);
// The socket's path while it listens ("" otherwise).
const char* DdeServerSocketPath();
// Serves one message of a conversation as the socket does (the fuzz target feeds it): fills the reply → 1
// to keep the conversation, 0 to end it.
int DdeServeMessage(std::uint32_t conversation, const LocalMessage& message, LocalMessage* reply);
// The conversation ended (the socket closed): the disconnect transaction.
void DdeConversationEnd(std::uint32_t conversation);

// ---- The documents topic -------------------------------------------------------------------------------

inline constexpr const char* kDdeTopicDocuments = "documents";
// A message the server pushes to a client of the documents topic (the client tool reads it: never change).
constexpr std::uint16_t kDdeTypeNotice = 0x4010;
inline constexpr const char* kDdeItemNotice = "notice";
// Requests held while the topic is blocked; one more is answered busy (2) at once.
constexpr std::size_t kDdeHeldMax = 64;
constexpr std::uint32_t kDdeStatusBusy = 2;
constexpr std::uint32_t kDdeStatusGeneric = 19;
struct DdeDocumentsServer {
    // Runs the callback item names with its argument bytes, filling *answer → the status.
    int (*call)(std::uint32_t conversation, const char* item, const std::uint8_t* data, std::size_t size,
                std::vector<std::uint8_t>* answer) = nullptr;
    // The conversation ended: its objects go.
    void (*ended)(std::uint32_t conversation) = nullptr;
};
// Installs the topic's server (null call: the topic refuses connections); answers the previous one.
DdeDocumentsServer DdeDocumentsServerSet(const DdeDocumentsServer& server);
// Requests arriving from now on are held until DdeDocumentsUnblock.
void DdeDocumentsBlock();
// Unblocks and delivers the first held request (its reply pushed to its conversation); *more = 1 when
// further requests wait → 1 when one was delivered.
int DdeDocumentsUnblock(int* more);
int DdeDocumentsBlocked();
std::size_t DdeDocumentsHeldCount();
// Sends a message to a conversation outside of a reply → 1, 0 when it is gone or the write failed (the
// conversation is then closed). Without a listening socket the message is kept in DdePushedMessages.
int DdePush(std::uint32_t conversation, const LocalMessage& message);
std::vector<std::pair<std::uint32_t, LocalMessage>>& DdePushedMessages();

}  // namespace drafter

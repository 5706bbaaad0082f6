// The command server.
#include "app/services/dde_server.h"

#include <climits>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "app/application.h"
#include "app/drawing_operations.h"
#include "app/engine_startup.h"
#include "devices/command_queue.h"
#include "devices/console_input.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "input/line_input.h"
#include "platform/local_socket.h"

namespace drafter {

namespace {

constexpr int kServerGroup = 429;
constexpr int kMsgNameFailed = 3;       // a name or the socket could not be made: the server stays off
constexpr int kMsgCommandTooLong = 4;   // a bracketed command over 511 characters was dropped
constexpr int kMsgCommandUnclosed = 5;  // a bracketed command without its "]" was dropped

DdeServerState g_state;

// The string table: index + 1 is the handle; a freed slot is empty.
std::vector<std::string> g_strings;

// The accepted conversations of the socket, by connection id, with their topic.
struct Conversation {
    std::uint32_t id = 0;
    DdeString topic = 0;
};
// A slot with id 0 is free. DdeServeMessage fills a slot when it accepts a connect, and
// DdeConversationEnd or DdeServerStop empties it.
Conversation g_conversations[kLocalConnectionsMax];
LocalServer g_server;
bool g_listening = false;

// The documents topic: its handle, its server, the block and the requests held meanwhile.
DdeString g_documentsTopic = 0;
DdeDocumentsServer g_documents;
bool g_documentsBlocked = false;
struct HeldRequest {
    std::uint32_t conversation = 0;
    LocalMessage message;
};
// Requests of all documents conversations in order of arrival. DdeServeMessage appends at the back
// and DdeDocumentsUnblock takes from the front, one per call.
std::vector<HeldRequest> g_held;
// What DdePush was given while no socket was listening, oldest first. At kPushedKeptMax messages
// the oldest is dropped for each new one.
std::vector<std::pair<std::uint32_t, LocalMessage>> g_pushed;
constexpr std::size_t kPushedKeptMax = 1024;

void NameFailedReport(const char* text) {
    char message[600];
    std::snprintf(message, sizeof message,
                  MsgTextOr(kServerGroup, kMsgNameFailed, "\nThe command server cannot use %s.\n"), text ? text : "");
    PromptShow(message, 0);
}

// The current drawing's file as a full path: the file resolved when it exists, else its folder's path and
// its name ("" when the drawing has no file yet).
std::string CurrentDrawingPath() {
    // The session's own path comes first; the name given at start-up counts only while the session
    // has none.
    const char* name = DrawingOperation().path[0] ? DrawingOperation().path : ProgramStartupState().drawingName;
    if (!name[0]) return {};
    char full[PATH_MAX];
    if (realpath(name, full)) return full;
    if (name[0] == '/') return name;
    char here[PATH_MAX];
    // The folder is put in front without tidying: "../plan" in /home/x gives "/home/x/../plan".
    // When the current folder cannot be read, the name stays relative.
    return getcwd(here, sizeof here) ? std::string(here) + "/" + name : std::string(name);
}

// The "drawing" item: a request in text format answers the current drawing's path (the one the session
// has now: after SAVEAS or an END that named it, that name).
std::uintptr_t DrawingItemHandler(const DdeTransaction* transaction, int) {
    if (transaction->type != kDdeTypeRequest) return 0;
    const std::string path = CurrentDrawingPath();
    // The size counts the closing zero, so a drawing without a file still answers one byte, a
    // zero. The new DdeData travels as an integer through DdeCallback to its caller, which has to
    // free it; DdeServeMessage does so after copying it into the reply.
    return reinterpret_cast<std::uintptr_t>(DdeDataHandleCreate(reinterpret_cast<const std::uint8_t*>(path.c_str()),
                                                                static_cast<std::uint32_t>(path.size()) + 1, 0,
                                                                transaction->item, kDdeFormatText));
}

// Id 0 marks a free slot, so it is refused here; otherwise it would match the first free one.
Conversation* ConversationOf(std::uint32_t id) {
    for (Conversation& c : g_conversations)
        if (c.id == id && id != 0) return &c;
    return nullptr;
}

// The result goes out as four bytes, lowest first, so 1 becomes 01 00 00 00, and the data follows.
// Bytes are appended to the reply, so a reply that already holds some must be cleared first, as
// DocumentsReply does when it refuses an answer.
void ReplyResult(std::uint16_t type, std::uint32_t result, const DdeData* data, LocalMessage* reply) {
    reply->type = type;
    reply->format = kDdeFormatText;
    for (int i = 0; i < 4; ++i) reply->data.push_back(static_cast<std::uint8_t>(result >> (8 * i)));
    if (data && data->bytes) reply->data.insert(reply->data.end(), data->bytes, data->bytes + data->size);
}

// The reply of a documents request: its type and item, the 32-bit status, then the answer.
LocalMessage DocumentsReply(std::uint32_t conversation, const LocalMessage& message) {
    LocalMessage reply;
    std::vector<std::uint8_t> answer;
    // This status stays when no documents server is set or the message is not a request, so the
    // client gets an answer in those cases too.
    std::uint32_t status = kDdeStatusGeneric;
    if (g_documents.call && message.type == kDdeTypeRequest)
        status = static_cast<std::uint32_t>(g_documents.call(conversation, message.item.c_str(), message.data.data(),
                                                             message.data.size(), &answer));
    ReplyResult(message.type, status, nullptr, &reply);
    // The answer must fit one message: a longer one is refused rather than cut.
    if (answer.size() + 4 > kLocalDataMax) {
        reply.data.clear();
        ReplyResult(message.type, kDdeStatusGeneric, nullptr, &reply);
        answer.clear();
    }
    reply.item = message.item.size() <= kLocalNameMax ? message.item : std::string();
    reply.data.insert(reply.data.end(), answer.begin(), answer.end());
    return reply;
}

int ServerMessage(void*, std::uint32_t id, const LocalMessage& message, LocalMessage* reply) {
    return DdeServeMessage(id, message, reply);
}
void ServerClosed(void*, std::uint32_t id) {
    DdeConversationEnd(id);
}

}  // namespace

DdeServerState& DdeServerStateGet() {
    return g_state;
}

// ---- Strings and data ----------------------------------------------------------------------------------

DdeString DdeStringHandleCreate(const char* text) {
    // An empty text is refused because an empty slot means a free one. The length limit is that of
    // a name in a socket message.
    if (!text || !*text || std::strlen(text) > kLocalNameMax) {
        NameFailedReport(text);
        return 0;
    }
    // A name that differs only in case gets the handle it already has. Uses are not counted, so a
    // single DdeStringHandleFree ends the handle for everyone who holds it.
    if (const DdeString found = DdeStringFind(text)) return found;
    for (std::size_t i = 0; i < g_strings.size(); ++i) {
        if (g_strings[i].empty()) {
            g_strings[i] = text;
            return static_cast<DdeString>(i + 1);
        }
    }
    g_strings.emplace_back(text);
    return static_cast<DdeString>(g_strings.size());
}

void DdeStringHandleFree(DdeString handle) {
    // Emptied slots are cut only from the end of the table. With handles 1, 2 and 3 in use,
    // freeing 2 leaves a gap that the next new name takes; freeing 3 after that shrinks the table
    // to one entry. Handles still in use keep their numbers, and 0 or an unknown handle does
    // nothing.
    if (handle >= 1 && handle <= g_strings.size()) g_strings[handle - 1].clear();
    while (!g_strings.empty() && g_strings.back().empty()) g_strings.pop_back();
}

// The pointer leads into the table and holds only until the table changes. A freed or unknown
// handle gives "".
const char* DdeStringText(DdeString handle) {
    return handle >= 1 && handle <= g_strings.size() ? g_strings[handle - 1].c_str() : "";
}

DdeString DdeStringFind(const char* text) {
    if (!text || !*text) return 0;
    for (std::size_t i = 0; i < g_strings.size(); ++i)
        if (!g_strings[i].empty() && strcasecmp(g_strings[i].c_str(), text) == 0) return static_cast<DdeString>(i + 1);
    return 0;
}

// Answers like strcmp, 0 for equal and 1 for different. Handle 0 equals only itself, so an unknown
// name never matches a real one.
int DdeCmpStringHandles(DdeString a, DdeString b) {
    if (a == b) return 0;
    return strcasecmp(DdeStringText(a), DdeStringText(b)) == 0 && a != 0 && b != 0 ? 0 : 1;
}

// A null out asks for the whole size, whatever is left after the offset; DdeExecute uses this to
// size its buffer. Otherwise the copy stops at the end of the data: 10 bytes read from offset 8
// with room for 5 give 2. The offset test must come first, as the unsigned subtraction would wrap.
std::uint32_t DdeGetData(const DdeData* data, std::uint8_t* out, std::uint32_t size, std::uint32_t offset) {
    if (!data || offset > data->size) return 0;
    if (!out) return data->size;
    const std::uint32_t n = std::min(size, data->size - offset);
    if (n > 0) std::memcpy(out, data->bytes + offset, n);
    return n;
}

// Copies size bytes starting at source + offset, so the caller may drop its source afterwards. The
// offset is not kept: the new data begins at 0. A null source gives size zero bytes.
DdeData* DdeDataHandleCreate(const std::uint8_t* source, std::uint32_t size, std::uint32_t offset, DdeString,
                             std::uint16_t) {
    DdeData* data = new DdeData;
    // One zero byte more than size, not counted in size, so text sent without its end can still be
    // read as a string.
    std::uint8_t* bytes = new std::uint8_t[size + 1]();
    if (source && size > 0) std::memcpy(bytes, source + offset, size);
    data->bytes = bytes;
    data->size = size;
    return data;
}

void DdeDataHandleFree(DdeData* data) {
    if (!data) return;
    delete[] data->bytes;
    delete data;
}

// ---- The core ------------------------------------------------------------------------------------------

int DdeServerInit() {
    // Clears whatever an earlier start left, so that a second start builds its handles in an empty
    // table.
    DdeServerDone();
    g_state.instance = 1;
    g_state.format = kDdeFormatText;
    g_state.service = DdeStringHandleCreate(kDdeServiceName);
    g_state.topic.topic = DdeStringHandleCreate(kDdeTopicName);
    g_state.items[0] = DdeItem{DdeStringHandleCreate(kDdeItemDrawing), &DrawingItemHandler};
    g_state.topic.items = g_state.items;
    g_state.topic.itemCount = 1;
    g_documentsTopic = DdeStringHandleCreate(kDdeTopicDocuments);
    // The server counts as registered only when all four names got a handle. DdeServeMessage
    // refuses every connect until then.
    g_state.registered = g_state.service && g_state.topic.topic && g_state.items[0].item && g_documentsTopic ? 1 : 0;
    return g_state.registered;
}

// The handles are freed before g_state is reset, since they are read from it. The documents server
// in g_documents is kept, so it survives a stop and a new start. The conversation slots are not
// touched here; DdeServerStop empties them.
void DdeServerDone() {
    DdeStringHandleFree(g_state.service);
    DdeStringHandleFree(g_state.topic.topic);
    DdeStringHandleFree(g_state.items[0].item);
    DdeStringHandleFree(g_documentsTopic);
    g_documentsTopic = 0;
    g_state = DdeServerState{};
    g_strings.clear();
    g_held.clear();
    g_pushed.clear();
    g_documentsBlocked = false;
}

// Handles one transaction of the drawing topic, and the connect confirm and disconnect of both
// topics. Those two come first because they only keep the count and must not be stopped by the
// format or topic tests below. What the return value means depends on the type's class: a yes or
// no, a DdeData pointer the caller must free, or kDdeAck.
std::uintptr_t DdeCallback(std::uint16_t type, std::uint16_t format, std::uint32_t conversation, DdeString topic,
                           DdeString item, const DdeData* data, std::uint32_t data1, std::uint32_t data2) {
    if (type == kDdeTypeConnectConfirm) {
        ++g_state.conversationCount;
        return 0;
    }
    if (type == kDdeTypeDisconnect) {
        if (g_state.conversationCount > 0) --g_state.conversationCount;
        // Only the loss of the watched conversation raises transportDisconnected. Id 0 is excluded
        // because it means that none is watched.
        if (conversation != 0 && conversation == g_state.watchedConversation) {
            g_state.watchedConversation = 0;
            g_state.transportDisconnected = 1;
        }
        return 0;
    }
    // Format 0 means that the transaction names none, as with a connect, and it passes.
    if (format != 0 && format != g_state.format) return 0;
    const int formatIndex = 0;
    if (type == kDdeTypeWildConnect) return 0;
    if (DdeCmpStringHandles(topic, g_state.topic.topic) != 0) return 0;
    if (type == kDdeTypeConnect) return 1;

    std::uintptr_t result = 0;
    if (type == kDdeTypeExecute) {
        // A full queue refuses the string: the client learns its commands did not go in.
        result = DdeExecute(data) ? 1 : 0;
    } else {
        const DdeItem* found = nullptr;
        // Comparing handles is enough here: names that differ only in case share one handle. An
        // item the table does not know arrives as 0 and finds nothing.
        for (std::uint16_t i = 0; i < g_state.topic.itemCount; ++i)
            if (item != 0 && g_state.topic.items[i].item == item) found = &g_state.topic.items[i];
        if (!found || !found->handler) return 0;
        DdeTransaction transaction;
        transaction.data2 = data2;
        transaction.data1 = data1;
        transaction.data = data;
        transaction.item = item;
        transaction.topic = topic;
        transaction.conversation = conversation;
        transaction.format = format;
        transaction.type = type;
        result = found->handler(&transaction, formatIndex);
    }
    // The class bits decide how the result is handed back. Data must go through unchanged because
    // it is a pointer; for flags any result but 0 becomes kDdeAck, and 0 stays a refusal.
    switch (type & kDdeTypeClassMask) {
        case kDdeClassBool:
            return 1;
        case kDdeClassData:
            return result;
        case kDdeClassFlags:
            return result != 0 ? kDdeAck : 0;
        default:
            return 0;
    }
}

// Queues the text of an execute as typed input. A text that starts with "[" is split into
// commands, each followed by an Enter; any other text goes in as it stands, without one. Returns 1
// when it went in or there was nothing to queue, and 0 when the queue has no room.
int DdeExecute(const DdeData* data) {
    const std::uint32_t size = DdeGetData(data, nullptr, 0, 0);
    if (size == 0) return 1;
    std::string text(size, '\0');
    DdeGetData(data, reinterpret_cast<std::uint8_t*>(text.data()), size, 0);
    // The commands first, then the test that they all fit: a string is queued whole or not at all.
    std::vector<std::string> commands;
    std::size_t bytes = 0;
    if (text[0] == '[') {
        char command[kDdeCommandSize];
        const char* cursor = text.c_str();
        // "[LINE][END]" gives LINE and END, counted as 5 + 4 = 9 bytes. A command that is too long
        // or unclosed is reported and left out, while the others are still queued.
        while (DdeNextBracketCommand(&cursor, command, sizeof command)) {
            commands.emplace_back(command);
            bytes += commands.back().size() + 1;  // its zero (Enter) too
        }
    } else {
        // Up to the first zero byte or the size, whichever comes first (nothing when that is empty: a
        // length of 0 would queue an Enter).
        const std::size_t length = std::strlen(text.c_str());
        if (length == 0) return 1;
        bytes = length;
    }
    // Tested for the whole text before the first add, so a client that is refused can send the
    // same text again without doubling some of its commands.
    if (CommandQueueSize() + bytes > kCommandQueueMax) return 0;
    if (text[0] != '[') return CommandQueueAdd(text.c_str(), static_cast<int>(bytes), 0);
    int all = 1;
    // Length 0 makes the queue take the command up to and including its zero, which acts as Enter.
    // The plain text above passes its real length and so gets none.
    for (const std::string& command : commands) all &= CommandQueueAdd(command.c_str(), 0, 0);
    return all;
}

// Copies the next bracketed command without its outer brackets and moves the cursor past it, so
// repeated calls walk through the text. Characters between commands are skipped. Returns 0 when no
// complete command is left, with the cursor at the end of the text.
int DdeNextBracketCommand(const char** cursor, char* buffer, std::size_t size) {
    if (!cursor || !*cursor || !buffer || size == 0) return 0;
    if (size > kDdeCommandSize) size = kDdeCommandSize;
    const char* p = *cursor;
    for (;;) {
        while (*p && *p != '[') ++p;
        if (!*p) {
            *cursor = p;
            return 0;
        }
        ++p;
        int depth = 1;
        bool quoted = false;
        std::size_t length = 0;
        bool tooLong = false;
        while (*p) {
            const char c = *p;
            // Brackets inside quotes are plain characters, and nested pairs are kept: [a[b]c]
            // gives a[b]c, and [x "]" y] gives x "]" y. The quotes themselves are copied too.
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && c == '[') {
                ++depth;
            } else if (!quoted && c == ']' && --depth == 0) {
                break;
            }
            // One place is kept for the closing zero. An overlong command is still read to its
            // closing bracket, so that the search for the next one starts after it and not in its
            // middle.
            if (length + 1 < size)
                buffer[length++] = c;
            else
                tooLong = true;
            ++p;
        }
        // An unclosed bracket swallows the rest of the text, including any later commands, so
        // there is nothing more to search.
        if (!*p) {
            // No closing bracket before the end of the text: the command is incomplete.
            *cursor = p;
            MessagePrint(MsgTextOr(kServerGroup, kMsgCommandUnclosed,
                                   "\nA server command without its closing bracket was dropped.\n"));
            return 0;
        }
        ++p;  // past the closing bracket
        if (tooLong) {
            MessagePrint(MsgTextOr(kServerGroup, kMsgCommandTooLong,
                                   "\nA server command of more than 511 characters was dropped.\n"));
            continue;
        }
        buffer[length] = '\0';
        *cursor = p;
        return 1;
    }
}

// ---- The socket ----------------------------------------------------------------------------------------

int DdeServeMessage(std::uint32_t conversation, const LocalMessage& message, LocalMessage* reply) {
    // Null until a connect has been accepted, which is how the first message of a connection is
    // told from the later ones.
    Conversation* open = ConversationOf(conversation);
    if (!open) {
        // The first message of a connection: a connect (the framing refused anything else).
        if (message.type != kDdeTypeConnect || !g_state.registered) return 0;
        const DdeString topic = DdeStringFind(message.topic.c_str());
        const std::uint16_t type = message.topic.empty() ? kDdeTypeWildConnect : kDdeTypeConnect;
        // The documents topic is open while the object server has installed it.
        const bool documents = topic != 0 && topic == g_documentsTopic;
        const std::uintptr_t accepted =
            documents ? (g_documents.call ? 1 : 0)
                      : DdeCallback(type, 0, conversation, topic, DdeStringFind(message.item.c_str()), nullptr, 0, 0);
        Conversation* slot = nullptr;
        for (Conversation& c : g_conversations)
            if (c.id == 0 && !slot) slot = &c;
        // A connect that the topic accepts is still refused when all slots are taken.
        if (accepted == 0 || !slot) {
            ReplyResult(message.type, 0, nullptr, reply);
            return 0;
        }
        *slot = Conversation{conversation, topic};
        (void)DdeCallback(kDdeTypeConnectConfirm, 0, conversation, topic, 0, nullptr, 0, 0);
        ReplyResult(message.type, 1, nullptr, reply);
        return 1;
    }
    if (open->topic == g_documentsTopic) {
        if (message.type == kDdeTypeDisconnect) return 0;
        // Requests still held also make a new one wait, even after the block is lifted. With A and
        // B held, an unblock answers A; if C comes then, it goes behind B, or it would be answered
        // before it.
        if (g_documentsBlocked || !g_held.empty()) {
            // Held in order until the object server unblocks; a full queue answers busy at once.
            if (g_held.size() >= kDdeHeldMax) {
                ReplyResult(message.type, kDdeStatusBusy, nullptr, reply);
                reply->item = message.item;
                return 1;
            }
            g_held.push_back(HeldRequest{conversation, message});
            return 1;
        }
        *reply = DocumentsReply(conversation, message);
        return 1;
    }
    switch (message.type) {
        case kDdeTypeDisconnect:
            return 0;
        case kDdeTypeConnect:
        case kDdeTypeConnectConfirm:
        case kDdeTypeWildConnect:
            ReplyResult(message.type, 0, nullptr, reply);
            return 1;
        default:
            break;
    }
    // Points at the message's own bytes without copying them, so it must not be given to
    // DdeDataHandleFree.
    DdeData data{message.data.data(), static_cast<std::uint32_t>(message.data.size())};
    const std::uintptr_t result = DdeCallback(message.type, message.format, conversation, open->topic,
                                              DdeStringFind(message.item.c_str()), &data, 0, 0);
    // For the data class the result is a DdeData pointer or 0. The reply takes a copy of the
    // bytes, so the data is freed at once. For the path "/a" the reply holds the result 1 in four
    // bytes, then "/a" and its zero.
    if ((message.type & kDdeTypeClassMask) == kDdeClassData) {
        DdeData* answer = reinterpret_cast<DdeData*>(result);
        ReplyResult(message.type, answer ? 1 : 0, answer, reply);
        DdeDataHandleFree(answer);
    } else {
        ReplyResult(message.type, static_cast<std::uint32_t>(result), nullptr, reply);
    }
    return 1;
}

// Undoes an accepted connect; an unknown id does nothing, so a second call for the same connection
// is harmless. The slot is emptied last because its topic is needed until then.
void DdeConversationEnd(std::uint32_t conversation) {
    Conversation* open = ConversationOf(conversation);
    if (!open) return;
    if (open->topic == g_documentsTopic && open->topic != 0) {
        // Held requests of this conversation go before the documents server hears of its end, so
        // that DdeDocumentsUnblock does not hand it a request of a client that has left.
        g_held.erase(std::remove_if(g_held.begin(), g_held.end(),
                                    [conversation](const HeldRequest& h) { return h.conversation == conversation; }),
                     g_held.end());
        if (g_documents.ended) g_documents.ended(conversation);
    }
    (void)DdeCallback(kDdeTypeDisconnect, 0, conversation, open->topic, 0, nullptr, 0, 0);
    *open = Conversation{};
}

int DdeServerStartIn(const char* directory, int instance) {
    if (!DdeServerInit()) return 0;
    char name[64];
    std::snprintf(name, sizeof name, kDdeSocketFormat, instance);
    LocalServerHandlers handlers;
    handlers.message = &ServerMessage;
    handlers.closed = &ServerClosed;
    handlers.firstType = kDdeTypeConnect;
    const int started = LocalServerStart(&g_server, directory, name, handlers, getuid());
    // On failure the names made by DdeServerInit are removed again, so no half-started server
    // stays registered.
    if (started != kLocalOk) {
        const std::string shown = std::string(directory ? directory : "") + "/" + name;
        NameFailedReport(shown.c_str());
        DdeServerDone();
        return 0;
    }
    g_listening = true;
    LocalServerSetIdleTime(&g_server, DdeServerIdleMsFromSetting());
    return 1;
}

// Gives the idle time in milliseconds from a setting in minutes; fractions count, so "0.5" gives
// 30000. A missing or empty setting gives the default too.
int DdeServerIdleMsFromSetting() {
    const char* text = SettingLookup(kDdeIdleSetting);
    if (!text || !*text) return kDdeIdleDefaultMinutes * 60 * 1000;
    char* end = nullptr;
    const double minutes = std::strtod(text, &end);
    // A value that is not a number keeps the default; 0 or less switches the closing off.
    if (end == text || !std::isfinite(minutes)) return kDdeIdleDefaultMinutes * 60 * 1000;
    if (minutes <= 0) return 0;
    // The cap of 1e9 ms, about eleven and a half days, keeps the value within an int, where
    // converting a larger double would be undefined.
    return static_cast<int>(std::min(minutes * 60 * 1000, 1e9));
}

void DdeServerSetIdleTime(int idleMs) {
    LocalServerSetIdleTime(&g_server, idleMs);
}

int DdeServerStart() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The directory must be an absolute path; a relative one would put the socket wherever the
    // program happens to run.
    if (!runtime || runtime[0] != '/') {
        NameFailedReport("$XDG_RUNTIME_DIR");
        return 0;
    }
    const std::string directory = std::string(runtime) + "/" + kInstanceDirectory;
    // An instance number that is not set counts as 1, so the socket name has a valid number in any
    // case.
    const int instance = AppGet().instanceNumber > 0 ? AppGet().instanceNumber : 1;
    return DdeServerStartIn(directory.c_str(), instance);
}

void DdeServerStop() {
    if (g_listening) LocalServerStop(&g_server);
    g_listening = false;
    // The slots are emptied before DdeServerDone frees the topic handles they hold.
    for (Conversation& c : g_conversations) c = Conversation{};
    DdeServerDone();
}

// ---- The documents topic -------------------------------------------------------------------------------

DdeDocumentsServer DdeDocumentsServerSet(const DdeDocumentsServer& server) {
    const DdeDocumentsServer old = g_documents;
    g_documents = server;
    return old;
}

void DdeDocumentsBlock() {
    g_documentsBlocked = true;
}

// Lifts the block and answers at most one held request, the oldest. The caller repeats the call
// while more is 1; between two calls it can block again, for example when the request just
// answered started new work.
int DdeDocumentsUnblock(int* more) {
    g_documentsBlocked = false;
    int delivered = 0;
    if (!g_held.empty()) {
        // Taken out of the list before it is served, because the documents server may block,
        // unblock or end a conversation during the call and so change the list.
        HeldRequest first = std::move(g_held.front());
        g_held.erase(g_held.begin());
        const LocalMessage reply = DocumentsReply(first.conversation, first.message);
        (void)DdePush(first.conversation, reply);
        delivered = 1;
    }
    if (more) *more = g_held.empty() ? 0 : 1;
    return delivered;
}

int DdeDocumentsBlocked() {
    return g_documentsBlocked ? 1 : 0;
}

std::size_t DdeDocumentsHeldCount() {
    return g_held.size();
}

// Sends a message that is not the direct reply to one received. An unknown conversation gives 0.
// Without a listening socket the message is kept for DdePushedMessages and counts as sent.
int DdePush(std::uint32_t conversation, const LocalMessage& message) {
    if (!ConversationOf(conversation)) return 0;
    if (g_listening) return LocalServerSend(&g_server, conversation, message);
    if (g_pushed.size() >= kPushedKeptMax) g_pushed.erase(g_pushed.begin());
    g_pushed.emplace_back(conversation, message);
    return 1;
}

// Hands out the list itself, not a copy, so the caller can also empty it.
std::vector<std::pair<std::uint32_t, LocalMessage>>& DdePushedMessages() {
    return g_pushed;
}

// The pointer belongs to g_server and is good only while the server runs; "" means that it is not
// listening.
const char* DdeServerSocketPath() {
    return g_listening ? g_server.path.c_str() : "";
}

}  // namespace drafter

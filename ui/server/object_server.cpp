// The object server (object_server.h).
#include "ui/server/object_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "app/application.h"
#include "app/change_marks.h"
#include "app/command_dispatch.h"
#include "app/command_entry.h"
#include "app/drawing_operations.h"
#include "app/drawing_save_command.h"
#include "app/engine_startup.h"
#include "app/services/dde_server.h"
#include "app/services/file_name_prompt.h"
#include "app/session_loop.h"
#include "app/window_helpers.h"
#include "commands/view/named_views.h"
#include "database/core/fixed_names.h"
#include "database/tables/legacy_table.h"
#include "devices/command_queue.h"
#include "editing/editing_hooks.h"
#include "foundation/format.h"
#include "foundation/profile.h"
#include "platform/ini.h"
#include "platform/message_box.h"
#include "platform/temp_dir.h"
#include "ui/framework/command_text.h"
#include "ui/framework/window_utils.h"
#include "ui/server/server_formats.h"

namespace drafter {

namespace {

// ---- Server globals --------------------------------------------------------------------------------------

ServerWindowHooks g_window;
// Gate for the client side: while it is 0, OleCallbackRun refuses calls, OleServerDocRegister
// fails and ServerBlock does nothing. OleServerRegister sets it and ServerExit clears it.
std::uint32_t g_serverHandle = 0;     // 0 until registered
std::uint32_t g_currentDocument = 0;  // 0: none
// The last number given out, here and in g_nextObject. Both are raised before use, so the first
// document and the first object get 1 and 0 can mean none.
std::uint32_t g_nextDocument = 0;
std::uint32_t g_nextObject = 0;
std::uint32_t g_formatIds[3] = {0, 0, 0};
// Set from outside through ServerRefreshPending and used up by AppStateRefresh, where it changes
// how the next drawing's state is chosen.
int g_refreshPending = 0;
// Opens that were requested but have not yet led to a refresh. ServerShowDocument adds a name with
// its intended state, and AppStateRefresh looks that state up once a drawing of this name is
// current.
std::vector<ServerPendingOpen> g_pending;
// Newest first, since ServerObjectCreate inserts at the front. Inserting or erasing invalidates
// pointers into the vector, so a pointer from ObjectOf must not be kept across either.
std::vector<ServerObject> g_objects;
std::vector<std::string> g_registrations;
// The data a GetData made at offset 0, by object number, for the chunks after it.
std::map<std::uint32_t, std::vector<std::uint8_t>> g_getData;
// Block state.
int g_blockingEnabled = 1;
// Stays 0 or 1, because ServerBlock does nothing while a block is held.
int g_blockCount = 0;
// Raised while ServerUnblock drains waiting calls, so that a nested ServerUnblock returns at once.
int g_unblocking = 0;
// The embedded mode, and the save item's own text kept while it is retitled.
int g_embeddedMode = 0;
// Captured by ServerEmbeddedMode before it first retitles the item. g_savedItemKept prevents a
// second capture, which would store the retitled text as the original.
std::string g_savedItemText;
bool g_savedItemKept = false;
// The client document's name (the atom of the record) and the document's palette.
std::string g_clientDocumentAtom;
bool g_documentPalette = false;

// The three table pointers are null until OleCallbackTablesFill runs, and the table getters report
// 0 entries for a null pointer.
const OleCallbackEntry* g_serverTable = nullptr;
const OleCallbackEntry* g_documentTable = nullptr;
const OleCallbackEntry* g_objectTable = nullptr;

ServerDocument& State() {
    return ServerDocumentGet();
}

std::string ResText(int id, const char* fallback) {
    char text[512];
    ResStringLoad(id, fallback, text, sizeof text);
    return text;
}

// The limit counts bytes, and a null text becomes an empty string.
std::string Cut(const char* text, std::size_t max) {
    std::string s = text ? text : "";
    if (s.size() > max) s.resize(max);
    return s;
}

bool SameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// A drawing's name as the title shows it: the full path of a file that exists, else the name as given.
std::string FullName(const char* name) {
    if (!name || !*name) return std::string();
    char full[PATH_MAX];
    // realpath makes the path absolute and resolves symbolic links, so different spellings of one
    // existing file give the same name for the title comparisons.
    if (realpath(name, full)) return full;
    return name;
}

bool FileExists(const char* name) {
    struct stat s {};
    return name && *name && stat(name, &s) == 0 && S_ISREG(s.st_mode);
}

std::string FilePart(const std::string& name) {
    const char* part = PathFileNamePart(name.c_str());
    return part ? part : "";
}

// ---- The library's part: document handles, blocking and notices ----------------------------------------

// The log keeps the latest registrations only: a long session registers before every command.
constexpr std::size_t kRegistrationLogMax = 64;
void RegistrationLogAdd(std::string entry) {
    // The oldest entry goes when the log is full. Revocations are logged here as well as
    // registrations.
    if (g_registrations.size() >= kRegistrationLogMax) g_registrations.erase(g_registrations.begin());
    g_registrations.push_back(std::move(entry));
}

std::uint32_t LibraryRegisterDocument(const char* name) {
    RegistrationLogAdd(std::string("register ") + (name ? name : ""));
    return ++g_nextDocument;
}

int LibraryRevokeDocument(std::uint32_t handle) {
    RegistrationLogAdd("revoke " + std::to_string(handle));
    return kOleOk;
}

void LibraryBlock() {
    DdeDocumentsBlock();
}

void LibraryUnblock(int* more) {
    (void)DdeDocumentsUnblock(more);
}

// Lowest byte first, the order Reader::U32 expects: 0x01020304 is sent as 04 03 02 01.
void Put32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The counterpart of Reader::Text: "ab" becomes 02 00 and the two letters. The length field has 16
// bits, so a longer text is cut at 65535 bytes to keep the count and the bytes in agreement.
void PutText(std::vector<std::uint8_t>* out, const std::string& text) {
    const std::size_t n = std::min<std::size_t>(text.size(), 0xFFFF);
    out->push_back(static_cast<std::uint8_t>(n));
    out->push_back(static_cast<std::uint8_t>(n >> 8));
    out->insert(out->end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// The client's callback: a notice {object, notification, text} pushed on the object's conversation → 1
// when it went out.
int ClientNotify(const ServerObject& object, std::uint32_t notification, const std::string& text) {
    // Client 0 marks an object that no conversation holds, so there is nobody to tell.
    if (object.client == 0) return 0;
    LocalMessage notice;
    notice.type = kDdeTypeNotice;
    notice.item = kDdeItemNotice;
    Put32(&notice.data, object.number);
    Put32(&notice.data, notification);
    PutText(&notice.data, text);
    return DdePush(object.client, notice);
}

// Notices every client object of the current document → the number reached.
int NotifyDocument(std::uint32_t notification, const std::string& text) {
    int reached = 0;
    // Just the objects made under the current document are told. The test against 0 leaves out
    // objects created while there was no document.
    for (const ServerObject& object : g_objects)
        if (object.document == g_currentDocument && g_currentDocument != 0)
            reached += ClientNotify(object, notification, text);
    return reached;
}

// The saved notice of the current document: 0, or 52 when no client could be told.
int LibrarySavedDocument() {
    return NotifyDocument(kOleSaved, std::string()) > 0 ? kOleOk : kOleErrorCantUpdateClient;
}

void LibraryRenameDocument(const std::string& name) {
    (void)NotifyDocument(kOleRenamed, name);
}

// Abandons a transfer in progress and removes its file. With received and total back at 0, the
// next chunk must start at offset 0. A completed transfer has already cleared nativePath, so its
// file is not unlinked here.
void ObjectNativeDrop(ServerObject* object) {
    if (object->nativeFd >= 0) close(object->nativeFd);
    if (!object->nativePath.empty()) unlink(object->nativePath.c_str());
    object->nativeFd = -1;
    object->nativePath.clear();
    object->received = object->total = 0;
}

// The own routines: the server's exit, a revocation of the document, the release of one object.
void ServerExit() {
    // Clearing the handle makes OleCallbackRun refuse further calls, and the empty record then
    // replaces the handlers that OleServerRegister installed.
    g_serverHandle = 0;
    (void)DdeDocumentsServerSet(DdeDocumentsServer{});
}

int ServerDocumentRevokeOwn(std::uint32_t handle) {
    return LibraryRevokeDocument(handle);
}

// The object stays in g_objects with client 0. It gets no more notices, but ObjectOf still finds
// it by number until the list is cleared.
void ObjectRelease(ServerObject* object) {
    ObjectNativeDrop(object);
    object->client = 0;
}

// An object matches for the conversation that holds it, or for a caller from another conversation
// once its client is 0. Number 0 matches nothing. The pointer is valid until g_objects next
// changes.
ServerObject* ObjectOf(std::uint32_t conversation, std::uint32_t number) {
    for (ServerObject& object : g_objects)
        if (object.number == number && number != 0 && (object.client == conversation || object.client == 0))
            return &object;
    return nullptr;
}

// ---- Arguments ----------------------------------------------------------------------------------------

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool bad = false;
    // A failed read sets bad and returns 0 without moving. Since bad is not cleared again, callers
    // can read several fields and test it once afterwards. The position stays within size, so size
    // - at cannot wrap.
    std::uint32_t U32() {
        if (size - at < 4) {
            bad = true;
            return 0;
        }
        const std::uint32_t v = static_cast<std::uint32_t>(data[at]) |
                                (static_cast<std::uint32_t>(data[at + 1]) << 8) |
                                (static_cast<std::uint32_t>(data[at + 2]) << 16) |
                                (static_cast<std::uint32_t>(data[at + 3]) << 24);
        at += 4;
        return v;
    }
    std::uint16_t U16() {
        if (size - at < 2) {
            bad = true;
            return 0;
        }
        const std::uint16_t v = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        return v;
    }
    // A text: 16-bit length, then its bytes; a zero byte inside cuts nothing and is refused.
    std::string Text() {
        // U16 may fail and return 0, so bad is tested before the length is trusted to describe the
        // bytes that follow.
        const std::uint16_t n = U16();
        if (bad || size - at < n) {
            bad = true;
            return std::string();
        }
        std::string text(reinterpret_cast<const char*>(data + at), n);
        at += n;
        if (text.find('\0') != std::string::npos) bad = true;
        return text;
    }
};

// ---- Server callbacks ------------------------------------------------------------------------------------

int CbServerOpen(OleCall*, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    const std::string name = r.Text();
    if (r.bad) return kOleErrorGeneric;
    // Tested before a document is registered, so a busy answer leaves the current one in place. A
    // block is typically held while an earlier open waits for its command to finish.
    if (ServerIsBlocked()) return kOleBusy;
    const std::uint32_t handle = LibraryRegisterDocument(name.c_str());
    if (!ServerOpenDocument(name.c_str(), handle, kServerStateLinked)) return kOleErrorOpen;
    return kOleOk;
}

int CbServerCreate(OleCall*, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    (void)r.Text();  // the class
    const std::string name = r.Text();
    if (r.bad) return kOleErrorGeneric;
    // The order counts here. Registration clears kServerChanged, kServerCreated must be set before
    // ServerShowDocument because that function tests it, and kServerChanged is set last so that it
    // survives the registration.
    const std::uint32_t handle = LibraryRegisterDocument(name.c_str());
    if (!OleServerDocRegister(handle, name.c_str(), kServerStateEmbedded)) return kOleErrorNew;
    State().flags |= kServerCreated;
    ServerShowDocument(ServerTypeNameText(), kServerStateEmbedded);
    State().flags |= kServerChanged;
    return kOleOk;
}

int CbServerCreateFromTemplate(OleCall*, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    (void)r.Text();  // the class
    (void)r.Text();  // the name
    const std::string templateName = r.Text();
    if (r.bad) return kOleErrorGeneric;
    const std::uint32_t handle = LibraryRegisterDocument(templateName.c_str());
    // The template is opened like a file, but in the embedded state. kServerChanged is set
    // afterwards because registering the document clears it.
    if (!ServerOpenDocument(templateName.c_str(), handle, kServerStateEmbedded)) return kOleErrorTemplate;
    State().flags |= kServerChanged;
    return kOleOk;
}

int CbServerEdit(OleCall*, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    (void)r.Text();  // the class
    const std::string name = r.Text();
    if (r.bad) return kOleErrorGeneric;
    // Registers the embedded document without opening a drawing. Native data sent through
    // CbObjSetData is what later queues an open.
    const std::uint32_t handle = LibraryRegisterDocument(name.c_str());
    if (!OleServerDocRegister(handle, name.c_str(), kServerStateEmbedded)) return kOleErrorNew;
    State().flags &= ~kServerChanged;
    return kOleOk;
}

int CbServerExit(OleCall*, const std::uint8_t*, std::size_t) {
    if (g_serverHandle) ServerExit();
    return kOleOk;
}

int CbServerRelease(OleCall*, const std::uint8_t*, std::size_t) {
    ServerDocument& s = State();
    if (g_serverHandle) {
        // kServerNotRevoking is cleared while OleServerDocRevoke runs, so a release arriving
        // during that revocation does not end the server. Outside it, the server ends here if OLE
        // started the program.
        if ((s.flags & kServerNotRevoking) && (s.flags & kServerByOle)) ServerExit();
    } else {
        // The server has already ended. It registers again unless changes are still marked for the
        // client.
        s.serverReleaseWait = 0;
        if (!(s.flags & kServerChanged)) (void)OleServerRegister();
    }
    return kOleOk;
}

int CbExecute(OleCall*, const std::uint8_t*, std::size_t) {
    return kOleOk;
}

// ---- Server document callbacks ---------------------------------------------------------------------------

int CbDocSave(OleCall*, const std::uint8_t*, std::size_t) {
    // A client's save reports the embedded drawing's state; anything else is not ours to save.
    return ServerReportSaved() && State().state == kServerStateEmbedded ? kOleOk : kOleErrorGeneric;
}

int CbDocClose(OleCall*, const std::uint8_t*, std::size_t) {
    // Revokes the document by its number and leaves the objects listed; document/Release empties
    // the list through ServerDocumentFree.
    return ServerDocumentRevokeOwn(g_currentDocument);
}

int CbDocSetHostNames(OleCall*, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    const std::string client = r.Text();
    const std::string document = r.Text();
    if (r.bad) return kOleErrorGeneric;
    ServerDocument& s = State();
    s.hostName = Cut(client.c_str(), kServerNameMax);
    // The file part of the document: after the last '\' or ':' (or '/').
    std::size_t cut = document.find_last_of("\\:/");
    // The part after the last separator is kept, so C:\work\report.txt and /work/report.txt both
    // give report.txt. A name without a separator is taken whole.
    s.clientDocName =
        Cut(cut == std::string::npos ? document.c_str() : document.c_str() + cut + 1, kServerNameMax);
    // The title and the save item both show the client document's name, so an embedded drawing is
    // retitled at once.
    if (s.state == kServerStateEmbedded) ServerEmbeddedTitle(1);
    return kOleOk;
}

int CbDocSetDocDimensions(OleCall*, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    std::int32_t rect[4];
    for (std::int32_t& v : rect) v = static_cast<std::int32_t>(r.U32());
    if (r.bad) return kOleErrorGeneric;
    ServerDocument& s = State();
    // Both arrays start from the client's values. The pixel copy is then converted in place, one
    // x, y pair at a time, while the himetric copy keeps the original numbers.
    for (int i = 0; i < 4; ++i) s.docBoundsHimetric[i] = s.docBoundsPixels[i] = rect[i];
    ServerHimetricToPixels(&s.docBoundsPixels[0], &s.docBoundsPixels[1]);
    ServerHimetricToPixels(&s.docBoundsPixels[2], &s.docBoundsPixels[3]);
    return kOleOk;
}

int CbDocGetObject(OleCall* call, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    const std::string item = r.Text();
    if (r.bad) return kOleErrorGeneric;
    // A longer item would name another view once cut: refused whole.
    if (item.size() > kServerItemMax) return kOleErrorMemory;
    // An empty item is passed as null, which makes ServerObjectCreate use the default item's name.
    // The object belongs to the calling conversation, and its number is the handle for later
    // object calls.
    const std::uint32_t number =
        ServerObjectCreate(item.empty() ? nullptr : item.c_str(), call->conversation);
    if (!number) return kOleErrorMemory;
    State().flags &= ~kServerChanged;
    Put32(&call->answer, number);
    return kOleOk;
}

int CbDocRelease(OleCall*, const std::uint8_t*, std::size_t) {
    ServerDocumentFree();
    State().documentReleaseWait = 0;
    return kOleOk;
}

// A palette: a 16-bit entry count and four bytes per entry; none or a short list cannot make one.
bool PaletteRead(Reader* r) {
    // Two entries need 2 + 8 bytes. The entries are skipped rather than stored; the callers learn
    // whether a palette of the stated length was present.
    const std::uint16_t count = r->U16();
    if (r->bad || count == 0 || r->size - r->at < static_cast<std::size_t>(count) * 4) return false;
    r->at += static_cast<std::size_t>(count) * 4;
    return true;
}

int CbDocSetColorScheme(OleCall*, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    if (!PaletteRead(&r)) return kOleErrorPalette;
    g_documentPalette = true;
    return kOleOk;
}

// ---- Object callbacks ------------------------------------------------------------------------------------

// The object of the first argument, for the calling conversation.
ServerObject* ObjectArgument(OleCall* call, Reader* r) {
    // The number is the first field of an object call, so this must run before the caller reads
    // its other arguments. Null stands for a short argument as well as for an unknown object.
    const std::uint32_t number = r->U32();
    if (r->bad) return nullptr;
    return ObjectOf(call->conversation, number);
}

int CbObjQueryProtocol(OleCall* call, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    ServerObject* object = ObjectArgument(call, &r);
    const std::string protocol = r.Text();
    if (!object || r.bad) return kOleErrorGeneric;
    // Another protocol is not an error: the status is OK and the answer is 0.
    Put32(&call->answer, protocol == kOleProtocolEditing ? object->number : 0);
    return kOleOk;
}

int CbObjRelease(OleCall* call, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    ServerObject* object = ObjectArgument(call, &r);
    if (!object) return kOleErrorGeneric;
    ObjectRelease(object);
    return kOleOk;
}

int ObjectShow(const ServerObject& object, int takeFocus) {
    // The window is shown first. The item's view is then requested, except for an embedded drawing
    // or the default item, since both stand for the whole drawing rather than a named view.
    if (g_window.show) g_window.show(takeFocus);
    if (State().state != kServerStateEmbedded && object.item[0] &&
        !SameText(object.item, ResText(kStringDefaultItem, "Drawing")))
        ServerShowView(object.item);
    return kOleOk;
}

int CbObjShow(OleCall* call, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    ServerObject* object = ObjectArgument(call, &r);
    const std::uint16_t takeFocus = r.U16();
    if (!object || r.bad) return kOleErrorGeneric;
    return ObjectShow(*object, takeFocus);
}

int CbObjDoVerb(OleCall* call, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    ServerObject* object = ObjectArgument(call, &r);
    const std::uint16_t verb = r.U16();
    const std::uint16_t show = r.U16();
    const std::uint16_t takeFocus = r.U16();
    if (!object || r.bad) return kOleErrorGeneric;
    // Verbs 0 and 1 are accepted and act alike. With show at 0 the call succeeds without touching
    // the window.
    if (verb > 1) return kOleErrorDoVerb;
    return show ? ObjectShow(*object, takeFocus) : kOleOk;
}

// {format, offset} → {total, the bytes from offset on (at most one chunk)}. The data is made when offset is
// 0 and kept for the chunks after it; a later offset reads what was made (past the end: nothing).
int CbObjGetData(OleCall* call, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    ServerObject* object = ObjectArgument(call, &r);
    const std::string format = r.Text();
    const std::uint32_t offset = r.U32();
    if (!object || r.bad) return kOleErrorGeneric;
    // Looking up an unknown number creates an empty entry, so a later offset with no earlier call
    // at 0 answers a total of 0 and no bytes.
    std::vector<std::uint8_t>& made = g_getData[object->number];
    if (offset == 0) {
        const int status = ServerGetData(object->item, ClipFormatFromMimeType(format), &made);
        if (status != kOleOk) {
            // Removed on failure so that later offsets cannot read leftovers of an earlier format.
            g_getData.erase(object->number);
            return status;
        }
    }
    const auto total = static_cast<std::uint32_t>(made.size());
    Put32(&call->answer, total);
    if (offset < total) {
        // A total of kServerDataChunk + 10 takes two calls, and the second returns the last 10
        // bytes. The total comes with each answer, so the client knows when to stop.
        const std::uint32_t n = std::min(kServerDataChunk, total - offset);
        call->answer.insert(call->answer.end(), made.begin() + offset, made.begin() + offset + n);
    }
    return kOleOk;
}

// One chunk {offset, total, bytes} of a native block (a 32-bit length, then a drawing file's bytes): the
// drawing's bytes go to an exclusive file; the last chunk opens it. A gap, a changed or too large total, or
// a length that disagrees answers a format error and removes the file.
int NativeChunk(ServerObject* object, std::uint32_t offset, std::uint32_t total, const std::uint8_t* bytes,
                std::size_t count) {
    // A refusal drops the transfer so far, so the client has to start again at offset 0.
    const auto refuse = [object] {
        ObjectNativeDrop(object);
        return kOleErrorFormat;
    };
    if (offset == 0 && object->total != 0) ObjectNativeDrop(object);  // a new block starts again
    // Chunks must arrive in order without gaps or overlaps, and total must stay the same
    // throughout. Because offset equals received, which is not above total, the subtraction in the
    // last test cannot wrap.
    if (total < 4 || total > kServerNativeMax || offset != object->received ||
        (object->total != 0 && total != object->total) || count > total - offset)
        return refuse();
    // The file is made with the first accepted chunk, and total is recorded at that point. A
    // non-zero object->total therefore marks a transfer in progress.
    if (object->nativeFd < 0) {
        const char* dir = TempDirPrivate(nullptr);
        if (!dir) return refuse();
        char path[PATH_MAX];
        int fd = -1;
        // A name may already be taken, so up to 100 numbered names are tried before the chunk is
        // refused.
        for (int i = 0; i < 100 && fd < 0; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "native-%u-%d%s", object->number, i, kDrawingExtension);
            fd = TempFileCreate(dir, name, path, sizeof path);
        }
        if (fd < 0) return refuse();
        object->nativeFd = fd;
        object->nativePath = path;
        object->total = total;
    }
    // The 4-byte length stays out of the file.
    std::uint32_t at = offset;
    std::size_t i = 0;
    // The length bytes are kept in the object, not in a local, because a small first chunk may
    // hold just some of the four.
    std::uint8_t* length = object->nativeLength;
    for (; i < count && at < 4; ++i, ++at) length[at] = bytes[i];
    if (i < count) {
        // File positions lag the block by 4. With total 104, a first chunk of 50 bytes writes 46
        // at position 0, and the chunk at offset 50 continues at 46. A short write counts as a
        // failure.
        const ssize_t written = pwrite(object->nativeFd, bytes + i, count - i, static_cast<off_t>(at - 4));
        if (written < 0 || static_cast<std::size_t>(written) != count - i) return refuse();
    }
    object->received = offset + static_cast<std::uint32_t>(count);
    if (object->received < total) return kOleOk;
    const std::uint32_t stated =
        static_cast<std::uint32_t>(length[0]) | (static_cast<std::uint32_t>(length[1]) << 8) |
        (static_cast<std::uint32_t>(length[2]) << 16) | (static_cast<std::uint32_t>(length[3]) << 24);
    // The stated length excludes its own 4 bytes: a total of 104 must carry the value 100.
    if (stated != total - 4) return refuse();
    close(object->nativeFd);
    object->nativeFd = -1;
    // The path moves to State().tempPath and is cleared in the object before the load is
    // requested. Otherwise a later ObjectNativeDrop would unlink a file that the queued open
    // command still needs.
    const std::string path = object->nativePath;
    object->nativePath.clear();
    object->received = object->total = 0;
    State().flags |= kServerNativeReceived;
    State().tempPath = path;
    (void)ServerLoadNative(path.c_str());
    return kOleOk;
}

int CbObjSetData(OleCall* call, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    ServerObject* object = ObjectArgument(call, &r);
    const std::string format = r.Text();
    const std::uint32_t offset = r.U32();
    const std::uint32_t total = r.U32();
    if (!object || r.bad) return kOleErrorGeneric;
    if (format != OleClipFormatName(kOleFormatNative)) return kOleErrorFormat;
    // What follows the four header fields is the chunk itself, so its length is the remaining size
    // of the message.
    return NativeChunk(object, offset, total, data + r.at, size - r.at);
}

int CbObjSetTargetDevice(OleCall* call, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    if (!ObjectArgument(call, &r)) return kOleErrorGeneric;
    // Setting the device does nothing beyond these checks, but it is refused while a command or a
    // script is running.
    if (EditorIsBusy()) return kOleBusy;
    return kOleOk;
}

int CbObjSetBounds(OleCall* call, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    // The object must exist; the bounds themselves are accepted without being read.
    return ObjectArgument(call, &r) ? kOleOk : kOleErrorGeneric;
}

// {the previous format's name, "" to start} → {the next format's number and name; 0 and "" after the last}.
int CbObjEnumFormats(OleCall* call, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    if (!ObjectArgument(call, &r)) return kOleErrorGeneric;
    const std::string previous = r.Text();
    if (r.bad) return kOleErrorGeneric;
    const std::uint32_t before = previous.empty() ? 0 : ClipFormatFromMimeType(previous);
    // An unknown previous name also maps to 0, which ServerEnumFormats would take as the start.
    // Ending the list instead keeps a client from looping through the formats again.
    const std::uint32_t next = previous.empty() || before ? ServerEnumFormats(before) : 0;
    Put32(&call->answer, next);
    PutText(&call->answer, ClipFormatMimeType(next));
    return kOleOk;
}

int CbObjSetColorScheme(OleCall* call, const std::uint8_t* data, std::size_t size) {
    Reader r{data, size};
    if (!ObjectArgument(call, &r)) return kOleErrorGeneric;
    // The palette is checked but g_documentPalette stays as it was, unlike in the document's own
    // callback.
    return PaletteRead(&r) ? kOleOk : kOleErrorPalette;
}

// OleCallbackRun matches these names exactly, including case. It searches the server, document and
// object tables in that order, so a name repeated in a later table would not be reached.
const OleCallbackEntry kServerCallbacks[] = {
    {"server/Open", &CbServerOpen},
    {"server/Create", &CbServerCreate},
    {"server/CreateFromTemplate", &CbServerCreateFromTemplate},
    {"server/Edit", &CbServerEdit},
    {"server/Exit", &CbServerExit},
    {"server/Release", &CbServerRelease},
    {"server/Execute", &CbExecute},
};
const OleCallbackEntry kDocumentCallbacks[] = {
    {"document/Save", &CbDocSave},
    {"document/Close", &CbDocClose},
    {"document/SetHostNames", &CbDocSetHostNames},
    {"document/SetDocDimensions", &CbDocSetDocDimensions},
    {"document/GetObject", &CbDocGetObject},
    {"document/Release", &CbDocRelease},
    {"document/SetColorScheme", &CbDocSetColorScheme},
    {"document/Execute", &CbExecute},
};
const OleCallbackEntry kObjectCallbacks[] = {
    {"object/QueryProtocol", &CbObjQueryProtocol},
    {"object/Release", &CbObjRelease},
    {"object/Show", &CbObjShow},
    {"object/DoVerb", &CbObjDoVerb},
    {"object/GetData", &CbObjGetData},
    {"object/SetData", &CbObjSetData},
    {"object/SetTargetDevice", &CbObjSetTargetDevice},
    {"object/SetBounds", &CbObjSetBounds},
    {"object/EnumFormats", &CbObjEnumFormats},
    {"object/SetColorScheme", &CbObjSetColorScheme},
};

int DocumentsCall(std::uint32_t conversation, const char* item, const std::uint8_t* data, std::size_t size,
                  std::vector<std::uint8_t>* answer) {
    return OleCallbackRun(conversation, item, data, size, answer);
}

// The registry store's path (in the profile directory).
std::string RegistryPath() {
    char dir[kPathMax];
    // An empty result tells OleClassRegistrationEnsure that there is no directory to write in.
    if (!ProfileDirectory(true, dir)) return std::string();
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + kRegistryFileName;
}

}  // namespace

// ---- The window host's record ----------------------------------------------------------------------------

ServerWindowHooks ServerWindowHooksSet(const ServerWindowHooks& hooks) {
    const ServerWindowHooks old = g_window;
    g_window = hooks;
    return old;
}

// ---- Start ----------------------------------------------------------------------------------------------

int OleEmbeddingSwitchIndex(int count, char** vector) {
    // The search starts at 1 to pass over the program name, which also leaves 0 free to mean that
    // the switch is absent.
    for (int i = 1; i < count && vector && vector[i]; ++i) {
        const char* a = vector[i];
        if ((a[0] == '-' || a[0] == '/') && strcasecmp(a + 1, kEmbeddingSwitchWord) == 0) return i;
    }
    return 0;
}

int OleEmbeddingSwitchParse(int count, char** vector, int apply) {
    ServerDocument& s = State();
    // Cleared on each parse, including one with apply 0, so a repeated call does not keep an
    // earlier result.
    s.flags &= ~(kServerSwitchAlone | kServerSwitchFile);
    const int at = OleEmbeddingSwitchIndex(count, vector);
    if (at != 0) {
        // With apply 0 the call just reports that the switch is present. kServerByOle and openName
        // stay as they were.
        if (!apply) return 1;
        s.flags |= kServerByOle;
        if (at + 1 < count && vector[at + 1]) {
            const char* file = vector[at + 1];
            if (!FileExists(file)) {
                // A named file that does not exist gives 0 after a message. kServerByOle stays
                // set, because the switch itself was there.
                ServerMessage(kStringSwitchFileMissing, file);
                return 0;
            }
            s.openName = Cut(FullName(file).c_str(), kServerOpenNameMax);
            s.flags |= kServerSwitchFile;
        } else {
            s.flags |= kServerSwitchAlone;
        }
    }
    return (s.flags & (kServerSwitchAlone | kServerSwitchFile)) ? 1 : 0;
}

int OleStartedByOle() {
    return (State().flags & kServerByOle) ? 1 : 0;
}

int OleClassRegistrationEnsure(int) {
    const std::string path = RegistryPath();
    if (path.empty()) return 1;
    char value[128];
    // An existing entry is left alone, so an earlier registration is not overwritten. The result
    // is 1 even when no path is available.
    if (IniReadString(path.c_str(), kRegistryClassSection, kServerClassKey, "", value, sizeof value) == 0) {
        // The registration entries: the class key with the type's readable name.
        (void)IniWriteString(path.c_str(), kRegistryClassSection, kServerClassKey, ServerTypeNameText());
    }
    return 1;
}

int OleClassIsOwn(const char* className) {
    // Only the first kServerClassOwnLength characters are compared, without regard to case, so a
    // longer class name with the same beginning also counts as own.
    return className && strncasecmp(className, kServerClassKey, kServerClassOwnLength) == 0 &&
                   std::strlen(className) >= static_cast<std::size_t>(kServerClassOwnLength)
               ? 1
               : 0;
}

std::uint32_t OleClipFormatId(int kind) {
    return kind >= 0 && kind < 3 ? g_formatIds[kind] : 0;
}

const char* OleClipFormatName(int kind) {
    return kind >= 0 && kind < 3 ? kOleFormatNames[kind] : "";
}

void OleCallbackTablesFill() {
    g_serverTable = kServerCallbacks;
    g_documentTable = kDocumentCallbacks;
    g_objectTable = kObjectCallbacks;
}

const OleCallbackEntry* OleServerTable(std::size_t* count) {
    // A count of 0 goes with the null pointer before the tables are filled, so a loop over the
    // table does not touch it.
    if (count) *count = g_serverTable ? std::size(kServerCallbacks) : 0;
    return g_serverTable;
}
const OleCallbackEntry* OleDocumentTable(std::size_t* count) {
    if (count) *count = g_documentTable ? std::size(kDocumentCallbacks) : 0;
    return g_documentTable;
}
const OleCallbackEntry* OleObjectTable(std::size_t* count) {
    if (count) *count = g_objectTable ? std::size(kObjectCallbacks) : 0;
    return g_objectTable;
}

int OleCallbackRun(std::uint32_t conversation, const char* item, const std::uint8_t* data, std::size_t size,
                   std::vector<std::uint8_t>* answer) {
    // Without a registered server the callbacks are not reached, so they can rely on
    // OleServerRegister having run.
    if (!item || !g_serverHandle) return kOleErrorGeneric;
    std::size_t counts[3];
    const OleCallbackEntry* tables[3] = {OleServerTable(&counts[0]), OleDocumentTable(&counts[1]),
                                         OleObjectTable(&counts[2])};
    for (int t = 0; t < 3; ++t) {
        for (std::size_t i = 0; i < counts[t]; ++i) {
            if (std::strcmp(tables[t][i].item, item) != 0) continue;
            OleCall call;
            call.conversation = conversation;
            const int status = tables[t][i].callback(&call, data, size);
            // The answer is handed over whatever the status, so a caller has to test the status
            // before using it. A callback that failed early leaves it empty.
            if (answer) *answer = std::move(call.answer);
            return status;
        }
    }
    return kOleErrorGeneric;
}

int OleServerRegister() {
    // The formats in their order; the ids are the program's own numbers of them.
    for (int kind = 0; kind < 3; ++kind) g_formatIds[kind] = 0xC000u + static_cast<std::uint32_t>(kind);
    OleCallbackTablesFill();
    // Open transfers are dropped before the list is cleared, since clearing alone would leave
    // their descriptors open and their files on disk.
    for (ServerObject& object : g_objects) ObjectNativeDrop(&object);
    g_objects.clear();
    ServerDocument& s = State();
    s.flags |= kServerNotRevoking | kServerEditFlag;
    s.clientDocName = Cut(ResText(kStringClientDocument, "Client document").c_str(), kServerNameMax);
    s.itemName = Cut(ResText(kStringDefaultItem, "Drawing").c_str(), kServerNameMax);
    // The server's registration: the documents topic of the command server.
    DdeDocumentsServer documents;
    // Calls from clients come in through DocumentsCall, and the end of a conversation goes to
    // ServerConversationEnded, which removes that client's objects.
    documents.call = &DocumentsCall;
    documents.ended = &ServerConversationEnded;
    (void)DdeDocumentsServerSet(documents);
    // Set last, after the tables and handlers are in place, because this value opens
    // OleCallbackRun and ServerBlock.
    g_serverHandle = 1;
    return 1;
}

int OleServerStart(void*, int openUntitled) {
    ServerDocument& s = State();
    s.objectWord = kServerObjectWord;
    s.mainWindow = g_window.hasMainWindow && g_window.hasMainWindow() ? 1 : 0;
    // kServerNone is the lasting result of this step. While it is set, AppStateRefresh,
    // ServerUpdateClient and ServerAfterRename return at once.
    const int registered = OleServerRegister();
    if (registered)
        s.flags &= ~kServerNone;
    else
        s.flags |= kServerNone;
    s.flags |= kServerBitmapFormats;
    if (!registered) return 0;
    // A non-zero openUntitled means that openName already holds a file, as
    // OleFirstDocumentRegister reads it; zero leads to the untitled document unless a switch flag
    // decides first.
    return OleFirstDocumentRegister(openUntitled);
}

int OleFirstDocumentRegister(int openFile) {
    ServerDocument& s = State();
    if (s.flags & kServerSwitchFile) {
        // The file came with the embedding switch, so it counts as linked. Client calls are then
        // held back until AppStateRefresh finds the drawing open and unblocks.
        const int result = OleServerDocRegister(0, s.openName.c_str(), kServerStateLinked);
        ServerBlock();
        return result;
    }
    if (s.flags & kServerSwitchAlone) {
        // The switch came without a file, so no document is registered yet. The client names it
        // later through a server call such as server/Create.
        ServerBlock();
        return 1;
    }
    if (openFile) return OleServerDocRegister(0, s.openName.c_str(), kServerStateFile);
    return OleUntitledDocumentRegister();
}

int OleUntitledDocumentRegister() {
    return OleServerDocRegister(0, ServerTypeNameText(), kServerStateNone);
}

int OleServerDocRegister(std::uint32_t handle, const char* name, int state) {
    if (!g_serverHandle) return 0;
    // The revocation sees the new document's state, not the old one's. For an embedded or linked
    // newcomer it does nothing, and the current number is simply replaced below.
    OleServerDocRevoke(g_currentDocument, state);
    if (handle) {
        g_currentDocument = handle;
    } else {
        // A handle of 0 asks for a new registration. Callbacks pass the handle they have just
        // obtained, which avoids registering the name twice.
        const std::uint32_t made = LibraryRegisterDocument(name);
        if (!made) return 0;
        g_currentDocument = made;
    }
    ServerDocument& s = State();
    // The name goes into hostName, which CbDocSetHostNames may replace later. s.state is not set
    // here; ServerShowDocument or AppStateRefresh does that.
    s.hostName = Cut(name, kServerNameMax);
    s.flags &= ~kServerChanged;
    return 1;
}

void OleServerDocRevoke(std::uint32_t handle, int state) {
    if (!handle) return;
    // -1 stands for the state currently in the record.
    if (state == -1) state = State().state;
    if (state == kServerStateEmbedded || state == kServerStateLinked) return;
    ServerDocument& s = State();
    // The flag is down just for the duration of the revocation, so that CbServerRelease does not
    // take it for the end of the server.
    s.flags &= ~kServerNotRevoking;
    (void)ServerDocumentRevokeOwn(handle);
    s.flags |= kServerNotRevoking;
}

namespace {

// The title's sources from the current drawing: the untitled name while it has none, else its full path.
void TitleSourcesFill(int unnamed) {
    ServerDocument& s = State();
    const DrawingOperationState& op = DrawingOperation();
    if (unnamed || !op.path[0]) {
        s.documentName = ServerTypeNameText();
        s.drawingDirectory.clear();
        s.drawingName.clear();
        return;
    }
    std::string full = FullName(op.path);
    s.documentName = full;
    const std::size_t slash = full.rfind('/');
    s.drawingDirectory = slash == std::string::npos ? std::string() : full.substr(0, slash);
    std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
    const std::size_t ext = std::strlen(kDrawingExtension);
    // The extension is matched without regard to case and removed, since TitleCompose adds it
    // back. A name consisting of nothing but the extension is left as it is.
    if (base.size() > ext && strcasecmp(base.c_str() + base.size() - ext, kDrawingExtension) == 0)
        base.resize(base.size() - ext);
    s.drawingName = base;
}

// The title: the untitled name while the drawing has none of its own, else its full path; kept in the record.
const std::string& TitleCompose(int unnamed) {
    TitleSourcesFill(unnamed);
    ServerDocument& s = State();
    if (unnamed) {
        s.title = s.documentName;
    } else {
        std::string joined = s.drawingDirectory;
        if (!joined.empty() && joined.back() != '/') joined += '/';
        // A drawing plan in /work gives /work/plan plus the extension. The result is a reference
        // into the record, so a later TitleCompose changes what earlier callers see through it.
        s.title = joined + s.drawingName + kDrawingExtension;
    }
    return s.title;
}

int CurrentUnnamed() {
    // The flag and an empty path both count as untitled, because a title cannot be composed
    // without a path.
    return DrawingOperation().unnamed || !DrawingOperation().path[0] ? 1 : 0;
}

// Drops the pending-open nodes except those named like the current title.
void PendingPrune() {
    const std::string& title = State().title;
    // Names are compared without regard to case. The current title must be composed before this
    // runs, or requests for the wrong drawing would be dropped.
    g_pending.erase(std::remove_if(g_pending.begin(), g_pending.end(),
                                   [&title](const ServerPendingOpen& p) { return !SameText(p.name, title); }),
                    g_pending.end());
}

}  // namespace

int AppStateRefresh(int editFlag) {
    ServerDocument& s = State();
    // 1.
    if (s.flags & kServerNone) return 0;
    // 2.
    const int unnamed = editFlag & 1;
    // From here on kServerEditFlag means an untitled drawing; ServerAfterSaveAs and
    // ServerCancelUpdateChecked return early on it.
    if (unnamed)
        s.flags |= kServerEditFlag;
    else
        s.flags &= ~kServerEditFlag;
    (void)TitleCompose(unnamed);
    s.flags &= ~kServerUserCancelled;
    // 3.
    const bool bare = (s.flags & kServerSwitchAlone) != 0;
    // Started for embedding without a file, the drawing is taken as embedded directly, without
    // consulting the pending list. This needs either a client's create request, or a pending
    // refresh of a drawing that is still untitled.
    if (((s.flags & kServerCreated) && bare) || (g_refreshPending && bare && unnamed)) {
        s.state = kServerStateEmbedded;
        ServerEmbeddedTitle(1);
        g_refreshPending = 0;
    } else {
        const std::string wanted = unnamed ? std::string(ServerTypeNameText()) : s.title;
        const auto node =
            std::find_if(g_pending.begin(), g_pending.end(),
                         [&wanted](const ServerPendingOpen& p) { return SameText(p.name, wanted); });
        // The drawing was opened on request, so it takes the state recorded with that request, for
        // example embedded for native data. It has just been loaded, hence the cleared change
        // flag.
        if (node != g_pending.end()) {
            s.state = node->state;
            s.flags &= ~kServerChanged;
        } else {
            // Nobody asked for this drawing, so its state follows from its name: none while
            // untitled, else file. The startup flags then override that, with a switch file before
            // a created document.
            s.state = unnamed ? kServerStateNone : kServerStateFile;
            if (s.flags & kServerSwitchFile) {
                s.state = kServerStateLinked;
                s.flags &= ~kServerChanged;
            } else if (s.flags & kServerCreated) {
                s.state = kServerStateEmbedded;
            }
        }
        // 4.
        bool skip = false;
        if (g_refreshPending) {
            g_refreshPending = 0;
            // A pending refresh with neither startup flag set ends the call here. The pending
            // list, the embedded mode, the registration and a held block then stay as they are.
            skip = (s.flags & (kServerSwitchFile | kServerCreated)) == 0;
        }
        if (skip) return 1;
        // 5.
        PendingPrune();
        ServerEmbeddedMode(s.state == kServerStateEmbedded ? 1 : 0);
        // Embedded and linked documents keep the handle under which the client knows them. Others
        // are registered anew under the current title, which also revokes the previous number.
        if (s.state != kServerStateEmbedded && s.state != kServerStateLinked) {
            if (unnamed)
                (void)OleUntitledDocumentRegister();
            else
                (void)OleServerDocRegister(0, s.title.c_str(), s.state);
        }
    }
    // 6.
    g_refreshPending = 0;
    // The drawing and its state now agree, so calls held back since the open request can be let
    // through.
    ServerUnblock();
    return 1;
}

void AppStateRefreshNow() {
    (void)AppStateRefresh(CurrentUnnamed());
}

// ---- Server operations -----------------------------------------------------------------------------------

void ServerBlock() {
    // Blocks do not nest. ServerShowDocument and ServerRequestOpen both block for one open, and a
    // single ServerUnblock must undo that.
    if (g_blockingEnabled && g_serverHandle && g_blockCount < 1) {
        LibraryBlock();
        ++g_blockCount;
    }
}

void ServerUnblock() {
    if (!g_blockingEnabled) return;
    if (!g_serverHandle) {
        // Without a server there is nothing to drain, so the counters are just reset.
        g_unblocking = 0;
        g_blockCount = 0;
        return;
    }
    if (g_unblocking || g_blockCount <= 0) return;
    ++g_unblocking;
    // Lowered before draining, because the loop uses it to notice a new block. If a released call
    // requests another open, ServerBlock raises the count to 1 and the remaining calls wait.
    --g_blockCount;
    int more = 1;
    do {
        LibraryUnblock(&more);
    } while (more && g_blockCount == 0);
    --g_unblocking;
}

int ServerIsBlocked() {
    return g_blockCount > 0 ? 1 : 0;
}

int EditorIsBusy() {
    return CommandStackDepth() > 0 || ScriptIsRunning() ? 1 : 0;
}

int ServerOpenDocument(const char* name, std::uint32_t documentHandle, int state) {
    if (!name) return 0;
    // A name containing % is not treated as a file: it is registered as given, with no existence
    // check and no open request.
    const bool anyName = std::strchr(name, '%') != nullptr;
    if (!anyName) {
        const std::string& title = TitleCompose(CurrentUnnamed());
        const std::string full = FullName(name);
        // Both the full path and the name as given are compared with the title. A match means the
        // drawing is already current, so it is registered again below without being reopened.
        if (!SameText(full, title) && !SameText(name, title)) {
            if (!FileExists(name)) {
                ServerMessage(kStringOpenMissing, name);
                return 0;
            }
            // Registration comes before the open request. If it fails, no command is queued for a
            // document the server does not have.
            if (!OleServerDocRegister(documentHandle, full.c_str(), state)) return 0;
            ServerShowDocument(full.c_str(), state);
            return 1;
        }
    }
    return OleServerDocRegister(documentHandle, name, state);
}

void ServerShowDocument(const char* name, int state) {
    if (!name || std::strchr(name, '%')) return;
    ServerDocument& s = State();
    if (s.flags & kServerCreated) {
        const std::string& title = TitleCompose(CurrentUnnamed());
        // An untouched untitled drawing can serve as the client's new one, so it becomes embedded
        // in place and no command is queued. Otherwise the request goes on below, as a modified
        // drawing must not be taken over.
        if (SameText(title, ServerTypeNameText()) && !DrawingIsModified()) {
            s.state = kServerStateEmbedded;
            ServerEmbeddedMode(1);
            // When OLE started the program the flag stays, since AppStateRefresh uses it to choose
            // the embedded state.
            if (!(s.flags & kServerByOle)) s.flags &= ~kServerCreated;
            return;
        }
    }
    if (ServerRequestOpen(name)) {
        // After the list's head, as the list keeps its first node.
        const auto at = g_pending.empty() ? g_pending.end() : g_pending.begin() + 1;
        // The state is noted here and not put into the record yet, because the old drawing stays
        // current until the queued command has run.
        g_pending.insert(at, ServerPendingOpen{name, state});
        ServerBlock();
    }
}

int ServerRequestOpen(const char* name) {
    if (!name) return 0;
    ServerDocument& s = State();
    if (*name) s.openName = Cut(name, kServerOpenNameMax);
    // The name never becomes command text: it waits as the answer of the command's file request.
    if (*name && !SameText(name, ServerTypeNameText())) {
        // The name is left before the command is queued, so it is in place when the command asks
        // for its file.
        FileDropPendingLeave(kFileDropAnswerName, name);
        (void)CommandQueueAdd(kServerOpenCommand, 0, 0);
    } else {
        // An empty name and the untitled name both ask for a new drawing. The empty text is left
        // in place of a name waiting from an earlier request.
        FileDropPendingLeave(kFileDropAnswerName, "");
        (void)CommandQueueAdd(kServerNewCommand, 0, 0);
    }
    // Client calls wait while the command is in the queue, so they do not reach the old drawing.
    ServerBlock();
    return 1;
}

void ServerShowView(const char* item) {
    if (!item) return;
    ServerDocument& s = State();
    s.itemName = Cut(item, kServerNameMax);
    if (!item[0]) return;
    char name[kServerNameMax + 1];
    std::snprintf(name, sizeof name, "%s", item);
    LegacyTableEntry entry{};
    // A name missing from the view table is ignored, and so is a view that NamedViewDiffers
    // reports as no different, which saves a needless command.
    if (NamedViewLookup(name, &entry) < 0 || !NamedViewDiffers(name)) return;
    // The view table's own spelling of the name goes into the command text, and only a name that ends where
    // it should: no blank, control character or ';' (each would end the name and start another command).
    entry.name[kLegacyNameMax] = '\0';
    for (const char* p = entry.name; *p; ++p)
        if (*p == ' ' || *p == ';' || static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return;
    if (!entry.name[0]) return;
    const std::string text = std::string(kServerViewPrefix) + entry.name;
    (void)CommandQueueAdd(text.c_str(), 0, 0);
}

int ServerLoadNative(const char* path) {
    if (!path || !*path) return 0;
    // The file is opened like any other request. Its path goes into the pending list as embedded,
    // and AppStateRefresh picks that state up when the drawing is current. A result of 1 does not
    // mean that the drawing is loaded.
    ServerShowDocument(path, kServerStateEmbedded);
    return 1;
}

int ServerReportSaved() {
    ServerDocument& s = State();
    if (s.state != kServerStateEmbedded || !g_currentDocument) return 0;
    // The client is told if there is something to report, but the marks below are cleared in
    // either case. The result is 1 even when no client could be reached.
    if (s.flags & (kServerChanged | kServerUpdateDue)) (void)LibrarySavedDocument();
    s.flags &= ~kServerChanged;
    DrawingMarkModified(0);
    return 1;
}

void ServerUpdateClient() {
    ServerDocument& s = State();
    if (s.flags & kServerNone) return;
    // The flag is brought in line with the drawing first, because ServerReportSaved sends its
    // notice on the strength of it.
    if (DrawingIsModified())
        s.flags |= kServerChanged;
    else
        s.flags &= ~kServerChanged;
    (void)ServerReportSaved();
}

void ServerSavedLinked() {
    ServerDocument& s = State();
    if (s.state != kServerStateLinked) return;
    (void)LibrarySavedDocument();
    // Linked clients get two notices, saved and then changed. After that the drawing counts as
    // unmodified and no update is outstanding.
    ServerNotifyObjects(kOleChanged);
    s.flags &= ~kServerChanged;
    DrawingMarkModified(0);
}

int ServerAfterSaveAs() {
    ServerDocument& s = State();
    if (s.flags & kServerEditFlag) return 0;
    // The session document's path follows the drawing's own name already: the title is composed again.
    (void)TitleCompose(0);
    // This does something for a linked drawing alone, since ServerSavedLinked returns at once in
    // other states. The title is composed in any case.
    ServerSavedLinked();
    return 1;
}

void ServerAfterRename() {
    ServerDocument& s = State();
    if (s.flags & kServerNone) return;
    if (DrawingIsModified())
        s.flags |= kServerChanged;
    else
        s.flags &= ~kServerChanged;
    // A drawing that has been given a name is no longer untitled, so it moves to the file state.
    if (s.state == kServerStateNone) s.state = kServerStateFile;
    const std::string title = TitleCompose(0);
    if (s.state != kServerStateEmbedded) {
        // Clients learn the new name first, then of the save and the change. An embedded drawing
        // skips this, because it is known by the client's document and not by its path.
        LibraryRenameDocument(title);
        (void)LibrarySavedDocument();
        ServerNotifyObjects(kOleChanged);
    }
    s.flags &= ~kServerChanged;
}

void ServerNotifyObjects(std::uint32_t notification) {
    (void)NotifyDocument(notification, std::string());
}

std::uint32_t ServerObjectCreate(const char* item, std::uint32_t client) {
    ServerObject object;
    object.number = ++g_nextObject;
    const std::string name = item ? std::string(item) : ResText(kStringDefaultItem, "Drawing");
    // A longer name would be cut to the buffer, which is why CbDocGetObject refuses such items
    // beforehand.
    std::snprintf(object.item, sizeof object.item, "%s", name.c_str());
    object.document = g_currentDocument;
    object.objectWord = State().objectWord;
    object.client = client;
    // Inserted at the front, so front() below is this object. The local must not be used after the
    // move.
    g_objects.insert(g_objects.begin(), std::move(object));
    return g_objects.front().number;
}

void ServerObjectRevoke(std::uint32_t number) {
    for (ServerObject& object : g_objects)
        if (object.number == number && object.client) (void)ClientNotify(object, kOleClosed, std::string());
}

void ServerDocumentFree() {
    g_clientDocumentAtom.clear();
    g_documentPalette = false;
    // Each object is released before the list is cleared, so that unfinished transfers close and
    // remove their files.
    for (ServerObject& object : g_objects) ObjectRelease(&object);
    g_objects.clear();
}

void ServerEmbeddedMode(int on) {
    if (!g_window.hasMainWindow || !g_window.hasMainWindow()) return;
    // Switching off while already off does nothing, so the default client name below does not
    // overwrite one that a client has just set.
    if (!on && !g_embeddedMode) return;
    g_embeddedMode = on ? 1 : 0;
    ServerDocument& s = State();
    if (on) {
        if (!g_savedItemKept && g_window.saveItemText) {
            g_savedItemText = g_window.saveItemText();
            g_savedItemKept = true;
        }
        // The item shows the client document's name, so s.clientDocName must be current when the
        // mode is switched on. Calling this again while it is on refreshes the text.
        const std::string text = ResText(kStringUpdateItem, "&Update ") + s.clientDocName;
        if (g_window.saveItemTextSet) g_window.saveItemTextSet(text.c_str());
    } else {
        // The item's own text comes back, and the client name returns to its default for the next
        // document.
        if (g_savedItemKept && g_window.saveItemTextSet) g_window.saveItemTextSet(g_savedItemText.c_str());
        s.clientDocName = Cut(ResText(kStringClientDocument, "Client document").c_str(), kServerNameMax);
    }
    if (g_window.menuBarRedraw) g_window.menuBarRedraw();
}

void ServerEmbeddedTitle(int on) {
    // The title is set before the mode. Switching off leaves the title text alone, as
    // ServerEmbeddedMode changes only the menu.
    if (on) ServerSetClientDocument(State().clientDocName.c_str(), 1);
    ServerEmbeddedMode(on);
}

void ServerSetClientDocument(const char* name, int show) {
    // An empty name keeps the one remembered from before, and the title below then uses that. With
    // show at 0 the name is just stored.
    if (name && *name) g_clientDocumentAtom = name;
    if (!show) return;
    const std::string source = name && *name ? std::string(name) : g_clientDocumentAtom;
    char title[512];
    // The title carries the file part alone, so /work/report.txt is shown as report.txt in place
    // of the %s.
    FormatToBufferN(title, sizeof title, ResText(kStringEmbeddedTitle, "Drawing in %s").c_str(),
                    FilePart(source).c_str());
    ServerSetTitleText(title);
}

void ServerSetTitleText(const char* text) {
    if (g_window.titleSet) g_window.titleSet(text ? text : ServerTypeNameText());
}

int ServerUpdatePrompt(int* cannotUpdate) {
    if (cannotUpdate) *cannotUpdate = 0;
    ServerDocument& s = State();
    // With no change and no update due, the answer is No without a question, so the caller goes on
    // as if the user had declined.
    if (!(s.flags & (kServerUpdateDue | kServerChanged))) return kServerAnswerNo;
    const std::string name =
        s.clientDocName.empty() ? ResText(kStringClientDocument, "Client document") : s.clientDocName;
    char question[512];
    FormatToBufferN(
        question, sizeof question,
        ResText(kStringUpdateQuestion, "This drawing is embedded in %s. Update it there?").c_str(),
        name.c_str());
    const int answer = MessageBoxWithHelp(nullptr, question, nullptr, kBoxYesNoCancel | 0x30);
    if (answer == kBoxAnswerCancel) return kServerAnswerCancel;
    if (answer == kBoxAnswerNo) return kServerAnswerNo;
    const int status = LibrarySavedDocument();
    // If no client could be told, the answer is still Yes and *cannotUpdate carries the failure.
    // Other errors are shown here instead.
    if (status == kOleErrorCantUpdateClient) {
        if (cannotUpdate) *cannotUpdate = 1;
    } else if (status != kOleOk) {
        ServerMessage(kStringUpdateFailed, nullptr);
    }
    return kServerAnswerYes;
}

void ServerMessage(int id, const char* argument) {
    std::string text;
    // A negative id shows the argument as it stands. It does not pass through the formatter, so a
    // % in it is harmless.
    if (id < 0) {
        text = argument ? argument : "";
    } else {
        char loaded[512];
        // A missing string shows no box, rather than an empty one.
        if (ResStringLoad(id, "", loaded, sizeof loaded) <= 0) return;
        if (argument) {
            char formatted[1024];
            FormatToBufferN(formatted, sizeof formatted, loaded, argument);
            text = formatted;
        } else {
            // Without an argument the text is not formatted, so a % in it appears as written.
            text = loaded;
        }
    }
    (void)MessageBoxWithHelp(nullptr, text.c_str(), nullptr, kBoxOk);
}

void ServerCancelUpdate() {
    ServerDocument& s = State();
    // Installed as the state record's refused hook. It notes the user's refusal, forgets the
    // create request and lets waiting client calls through, since no refresh may follow to do it.
    s.flags |= kServerUserCancelled;
    s.flags &= ~kServerCreated;
    ServerUnblock();
}

void ServerCancelUpdateChecked() {
    // An untitled drawing is left alone, because kServerEditFlag is set for it.
    if (!(State().flags & kServerEditFlag)) ServerCancelUpdate();
}

void ServerHimetricToPixels(std::int32_t* x, std::int32_t* y) {
    const ServerDocument& s = State();
    // An inch is 2540 himetric units. Adding half of that, with the sign of the product, rounds to
    // the nearest: 1000 units at 96 per inch are (96000 + 1270) / 2540, which gives 38. The 64-bit
    // product avoids overflow.
    const auto mulDiv = [](std::int64_t a, std::int64_t b) {
        const std::int64_t p = a * b;
        return static_cast<std::int32_t>((p >= 0 ? p + 1270 : p - 1270) / 2540);
    };
    if (x) *x = mulDiv(s.pixelsPerInchX, *x);
    if (y) *y = mulDiv(s.pixelsPerInchY, *y);
}

int DrawingNameCommand(const char* name) {
    ServerDocument& s = State();
    s.openName = Cut(name, kServerOpenNameMax);
    // An = wins over a comma even if the comma comes first: "a,b=c" leaves "a,b" and returns 3,
    // while "plan,x" leaves "plan" and returns 4. Without either, openName holds the name and the
    // result is -1.
    std::size_t cut = s.openName.find('=');
    if (cut == std::string::npos) cut = s.openName.find(',');
    if (cut == std::string::npos) return -1;
    s.openName.resize(cut);
    return static_cast<int>(cut);
}

// ---- Inspection and reset --------------------------------------------------------------------------------

const ServerObject* ServerObjectFind(std::uint32_t number) {
    for (const ServerObject& object : g_objects)
        if (object.number == number) return &object;
    return nullptr;
}

const std::vector<ServerPendingOpen>& ServerPendingOpens() {
    return g_pending;
}

int& ServerRefreshPending() {
    // A reference, so that callers can set the flag as well as read it.
    return g_refreshPending;
}

std::uint32_t ServerCurrentDocument() {
    return g_currentDocument;
}

int ServerBlockCount() {
    return g_blockCount;
}

int ServerEmbeddedModeIsOn() {
    return g_embeddedMode;
}

std::vector<std::string>& ServerRegistrationLog() {
    return g_registrations;
}

void ServerConversationEnded(std::uint32_t conversation) {
    for (ServerObject& object : g_objects) {
        // Released objects have client 0 and are not matched by an ended conversation with another
        // number; they stay until the list is cleared.
        if (object.client != conversation) continue;
        // Files and cached data go first, while the object's number is still at hand. Erasing from
        // g_objects must wait until this loop is over, as it would invalidate the iteration.
        ObjectNativeDrop(&object);
        g_getData.erase(object.number);
    }
    g_objects.erase(
        std::remove_if(g_objects.begin(), g_objects.end(),
                       [conversation](const ServerObject& o) { return o.client == conversation; }),
        g_objects.end());
}

namespace {
// The update question as the state record asks it: Cancel refuses (2), Yes and No go on.
int UpdateAsk() {
    int cannotUpdate = 0;
    return ServerUpdatePrompt(&cannotUpdate) == kServerAnswerCancel ? 2 : 3;
}

// A save's notice: the embedded drawing reports to its client, a file drawing to the clients linked to it.
void SavedNotice() {
    // The two states use different notices: ServerReportSaved refuses anything but embedded, and
    // ServerSavedLinked ignores anything but linked. A plain file drawing therefore sends nothing.
    if (State().state == kServerStateEmbedded)
        (void)ServerReportSaved();
    else
        ServerSavedLinked();
}
void SavedAsNotice() {
    (void)ServerAfterSaveAs();
}
}  // namespace

void ObjectServerInstall() {
    ServerDocument& s = State();
    // These hooks tie the server to the session: the question and refusal go into the state
    // record, the refresh is handed to the session's commands, and the save notices are called by
    // the save command.
    s.ask = &UpdateAsk;
    s.refused = &ServerCancelUpdate;
    (void)SessionCommandRefreshSet(&AppStateRefreshNow);
    DrawingSaveNotices notices;
    notices.saved = &SavedNotice;
    notices.savedAs = &SavedAsNotice;
    (void)DrawingSaveNoticesSet(notices);
}

void ObjectServerStartup() {
    ObjectServerInstall();
    ServerFormatsInstall();
    ServerDocument& s = State();
    // A later instance does not register a server. The hooks above are installed all the same, and
    // kServerNone makes the refresh return at once.
    if (AppGet().instanceNumber > 1) {
        s.flags |= kServerNone;
        return;
    }
    (void)OleClassRegistrationEnsure(0);
    const char* file = ProgramStartupState().drawingName;
    const bool hasFile = file && *file;
    // When OLE started the program, the switch parser has already filled openName, so the startup
    // drawing must not replace it.
    if (hasFile && !(s.flags & kServerByOle)) s.openName = Cut(FullName(file).c_str(), kServerOpenNameMax);
    (void)OleServerStart(nullptr, hasFile ? 1 : 0);
}

void ObjectServerReset() {
    // Transfers are dropped before the list is cleared, while their descriptors and paths are
    // still known.
    for (ServerObject& object : g_objects) ObjectNativeDrop(&object);
    g_objects.clear();
    g_pending.clear();
    g_registrations.clear();
    g_getData.clear();
    ServerFormatsReset();
    g_serverHandle = 0;
    g_currentDocument = 0;
    g_nextDocument = 0;
    g_nextObject = 0;
    for (std::uint32_t& id : g_formatIds) id = 0;
    g_refreshPending = 0;
    g_blockingEnabled = 1;
    g_blockCount = 0;
    g_unblocking = 0;
    g_embeddedMode = 0;
    g_savedItemText.clear();
    g_savedItemKept = false;
    g_clientDocumentAtom.clear();
    g_documentPalette = false;
    // The handlers are withdrawn together with the tables. The window hooks in g_window are not
    // part of this reset and stay installed.
    g_serverTable = g_documentTable = g_objectTable = nullptr;
    (void)DdeDocumentsServerSet(DdeDocumentsServer{});
    (void)SessionCommandRefreshSet(nullptr);
    (void)DrawingSaveNoticesSet(DrawingSaveNotices{});
    ServerDocumentGet() = ServerDocument{};
}

}  // namespace drafter

// The object server's data formats and the clipboard copy (server_formats.h).
#include "ui/server/server_formats.h"

#include <fcntl.h>
#include <unistd.h>

#include <strings.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/application.h"
#include "app/change_marks.h"
#include "app/current_database.h"
#include "app/drawing_operations.h"
#include "app/drawing_save_command.h"
#include "app/frame_commands.h"
#include "app/window_helpers.h"
#include "commands/view/named_views.h"
#include "commands/view/viewport_settings.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/filing/filer.h"
#include "devices/picture_render.h"
#include "display/highlight_control.h"
#include "database/entity/entity_container.h"
#include "database/tables/legacy_table.h"
#include "display/viewport.h"
#include "drawingfile/copy_to_new.h"
#include "editing/editing_hooks.h"
#include "editing/selection_set.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "geometry/transform34.h"
#include "input/object_select.h"
#include "platform/temp_dir.h"
#include "ui/embedded/item.h"
#include "ui/framework/command_text.h"
#include "ui/server/object_server.h"

namespace drafter {

namespace {

// What a whole-drawing render depends on: the renderer, the drawing and its change counters, the viewport
// asked for and the current view. Equal keys render equal pictures.
struct RenderKey {
    // Each field is compared by operator==, so anything that can alter the picture without moving
    // one of these counters or view values needs a field here; otherwise PicturesRender would go
    // on answering the old picture.
    DrawingPictureRenderFn renderer = nullptr;
    const void* database = nullptr;
    std::uint64_t changes = 0;
    std::uint32_t entityLists = 0, tables = 0;
    int viewportId = 0;
    // Compared as an address; what the viewport shows is copied into the fields below, so a view
    // changed in place in the same viewport still gives a different key.
    const Viewport* current = nullptr;
    std::int16_t number = 0, viewMode = 0;
    double view[12] = {};
    std::int32_t pixels[2] = {};
    Transform34 matrix{};

    // The view, pixel and matrix arrays are compared byte for byte. Values that differ in
    // representation alone, such as 0.0 and -0.0, count as different, which costs one more render
    // but cannot pass off a stale picture as current.
    bool operator==(const RenderKey& o) const {
        return renderer == o.renderer && database == o.database && changes == o.changes &&
               entityLists == o.entityLists && tables == o.tables && viewportId == o.viewportId &&
               current == o.current && number == o.number && viewMode == o.viewMode &&
               std::memcmp(view, o.view, sizeof view) == 0 && std::memcmp(pixels, o.pixels, sizeof pixels) == 0 &&
               std::memcmp(matrix.m, o.matrix.m, sizeof matrix.m) == 0 && matrix.mask == o.matrix.mask;
    }
};

// Without a current viewport the view fields keep their zero defaults, so two such keys are equal
// as long as the renderer, drawing, counters and viewport id agree.
RenderKey RenderKeyNow(int viewportId) {
    RenderKey k;
    k.renderer = DrawingPictureRenderer();
    k.database = CurrentDatabaseWrapper();
    k.changes = DrawingChangeSerial();
    k.entityLists = EntityContainerChangeCount();
    k.tables = LegacyTableChangeCount();
    k.viewportId = viewportId;
    if (Viewport* v = CurrentViewport) {
        k.current = v;
        k.number = v->number;
        k.viewMode = v->viewMode;
        const double view[12] = {v->viewCentreX,     v->viewCentreY,     v->viewHeight(),       v->viewTarget.x,
                                 v->viewTarget.y,    v->viewTarget.z,    v->viewDirection().x, v->viewDirection().y,
                                 v->viewDirection().z, v->twistAngle,    v->lensLength(),      v->displayHeight};
        std::memcpy(k.view, view, sizeof view);
        k.pixels[0] = v->pixelExtentX;
        k.pixels[1] = v->pixelExtentY;
        k.matrix = v->viewMatrix();
    }
    return k;
}

// The data held for clients and the clipboard; the record's handles are nonzero while these are held.
struct Held {
    // Holds the vector picture and the bitmap of one render. They are replaced together, so both
    // show the same content.
    DrawingPicture picture;
    // The block as clients get it: a 4-byte little-endian length, then the bytes of the drawing
    // file. ServerGetNative hands out a pointer to this vector, so its content lasts until the
    // next native block is made or the formats are reset.
    std::vector<std::uint8_t> native;
    // The key of the whole-drawing render held (valid while rendered): an unchanged drawing and view
    // are not rendered again.
    RenderKey rendered;
    bool valid = false;
} g_held;

ServerDocument& FormatsState() {
    return ServerDocumentGet();
}

std::string FormatsText(int id, const char* fallback) {
    char text[512];
    ResStringLoad(id, fallback, text, sizeof text);
    return text;
}

std::string DefaultItem() {
    return FormatsText(kStringDefaultItem, "Drawing");
}

// The pictures rendered (kinds 3) take the place of those held.
int PicturesRender(const ObjectId* entities, std::size_t count, int viewportId) {
    // A null list or a zero count means the whole drawing, and that is the one case the cache
    // serves. A selection render overwrites the held pictures and leaves valid false, so the next
    // whole-drawing request renders again instead of answering the selection's picture. A failed
    // render also leaves valid false and is therefore retried.
    const bool whole = !entities || count == 0;
    const RenderKey key = RenderKeyNow(viewportId);
    int rendered = 1;
    if (!(whole && g_held.valid && g_held.rendered == key)) {
        DrawingPicture picture;
        rendered = DrawingPictureRender(kPictureKindBoth, entities, count, viewportId, &picture);
        // A failed render leaves no picture behind: the handles answer what this render made.
        g_held.picture = rendered ? std::move(picture) : DrawingPicture{};
        g_held.valid = whole && rendered;
        g_held.rendered = key;
    }
    // The handles are mere presence marks, 1 or 0, and are set on a cache hit too. They have to
    // follow g_held.picture, because ServerGetPicture and the clipboard copy test them before they
    // use the data.
    FormatsState().pictureHandle = g_held.picture.picture.empty() ? 0 : 1;
    FormatsState().bitmapHandle = g_held.picture.bitmap.empty() ? 0 : 1;
    FormatsState().paletteHandle = 0;  // true colour: no palette
    return rendered ? 1 : 0;
}

// A new temporary drawing file name (exclusive, in the private folder) into tempPath → 1, or 0.
int TempPathMake() {
    const char* dir = TempDirPrivate(nullptr);
    if (!dir) return 0;
    char path[PATH_MAX];
    int fd = -1;
    // Tries the numbers 0 to 99 until a file can be created. The descriptor is then closed but the
    // empty file stays, which keeps the name taken until the drawing is written over it. If no
    // number works, tempPath keeps its earlier value.
    for (int i = 0; i < 100 && fd < 0; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%d%s", kServerNativePrefix, i, kDrawingExtension);
        fd = TempFileCreate(dir, name, path, sizeof path);
    }
    if (fd < 0) return 0;
    ::close(fd);
    FormatsState().tempPath = path;
    return 1;
}

// tempPath read into a native data block (held), then removed → 1 when a block was made.
int NativeFromTempPath() {
    // Uses up the file: the held block is dropped first and the file is unlinked once read, while
    // tempPath keeps its name. A second call without a new ServerWriteNativeFile finds nothing to
    // open, so it returns 0 and leaves no native block.
    ServerDocument& s = FormatsState();
    g_held.native.clear();
    s.nativeHandle = 0;
    if (s.tempPath.empty()) return 0;
    std::ifstream in(s.tempPath, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const bool read = in.good() || in.eof();
    in.close();
    ::unlink(s.tempPath.c_str());
    // The upper limit keeps both the length and the length plus its 4-byte prefix within 32 bits.
    // An empty file, such as one just created by TempPathMake and not yet written, makes no block.
    if (!read || bytes.empty() || bytes.size() > 0xFFFFFFFFu - 4) return 0;
    const auto n = static_cast<std::uint32_t>(bytes.size());
    g_held.native.reserve(bytes.size() + 4);
    // Lowest byte first: a file of 300 bytes (0x012C) gets the prefix 2C 01 00 00, and the block
    // is 304 bytes long.
    for (int i = 0; i < 4; ++i) g_held.native.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    g_held.native.insert(g_held.native.end(), bytes.begin(), bytes.end());
    s.nativeHandle = 1;
    return 1;
}

int DrawingUnnamed() {
    return DrawingOperation().unnamed || !DrawingOperation().path[0] ? 1 : 0;
}

// The table of formats and their MIME types.
struct FormatRow {
    // Registered formats get their number at run time, so their rows hold 0 here and RowFormat
    // asks OleClipFormatId on each lookup.
    std::uint32_t format;  // the fixed number, or 0 for a registered format
    int registeredKind;    // OleClipFormatId's kind, or -1
    const char* mime;
};
const FormatRow kFormats[] = {
    {kClipFormatText, -1, "text/plain"},
    {kClipFormatBitmap, -1, "image/png"},
    {kClipFormatPicture, -1, "image/svg+xml"},
    {0, kOleFormatNative, kOleFormatNames[kOleFormatNative]},
    {0, kOleFormatOwnerLink, kOleFormatNames[kOleFormatOwnerLink]},
    {0, kOleFormatObjectLink, kOleFormatNames[kOleFormatObjectLink]},
};

std::uint32_t RowFormat(const FormatRow& row) {
    return row.registeredKind >= 0 ? OleClipFormatId(row.registeredKind) : row.format;
}

}  // namespace

// ---- Formats ----------------------------------------------------------------------------------------------

const char* ClipFormatMimeType(std::uint32_t format) {
    // Before registration the private formats' ids are 0 as well, so without this test format 0
    // would match the first registered row and be answered as native data.
    if (format == 0) return "";
    for (const FormatRow& row : kFormats)
        if (RowFormat(row) == format) return row.mime;
    return "";
}

// The match is exact, including case. A 0 means an unknown type, or a private type whose format is
// not registered yet.
std::uint32_t ClipFormatFromMimeType(const std::string& mime) {
    for (const FormatRow& row : kFormats)
        if (mime == row.mime) return RowFormat(row);
    return 0;
}

// ---- Enumeration and data ------------------------------------------------------------------------------------

std::uint32_t ServerEnumFormats(std::uint32_t previous) {
    // The order is what a client sees: native, owner link, picture, bitmap if offered, object
    // link. The caller starts with 0 and passes back each answer. After the picture comes the
    // bitmap when kServerBitmapFormats is set, otherwise the object link. The last format, or one
    // that is not in the list, answers 0 and ends the enumeration.
    std::vector<std::uint32_t> sequence = {OleClipFormatId(kOleFormatNative), OleClipFormatId(kOleFormatOwnerLink),
                                           kClipFormatPicture};
    if (FormatsState().flags & kServerBitmapFormats) sequence.push_back(kClipFormatBitmap);
    sequence.push_back(OleClipFormatId(kOleFormatObjectLink));
    if (previous == 0) return sequence.front();
    for (std::size_t i = 0; i + 1 < sequence.size(); ++i)
        if (sequence[i] == previous) return sequence[i + 1];
    return 0;
}

int ServerGetData(const char* item, std::uint32_t format, std::vector<std::uint8_t>* out) {
    out->clear();
    // Tested before anything is rendered or written, since the work below can restore a view,
    // replace the held pictures and write a file, which must not happen in the middle of a queued
    // command.
    if (ServerIsBlocked() || EditorIsBusy()) return kOleBusy;
    const bool link = format == OleClipFormatId(kOleFormatObjectLink) || format == OleClipFormatId(kOleFormatOwnerLink);
    if (format != 0 && format == OleClipFormatId(kOleFormatNative)) {
        const std::vector<std::uint8_t>* native = ServerGetNative(item);
        if (!native) return kOleErrorBlank;
        // The client now receives the drawing's full content, so nothing is outstanding for it.
        // The picture, bitmap and link branches leave the flag alone.
        FormatsState().flags &= ~kServerChanged;
        *out = *native;
        return kOleOk;
    }
    if (format == kClipFormatPicture) {
        const std::vector<std::uint8_t>* picture = ServerGetPicture(item);
        if (picture) *out = *picture;
    } else if (format == kClipFormatBitmap) {
        if (PicturesRender(nullptr, 0, kPictureWholeDrawing) && FormatsState().bitmapHandle) *out = g_held.picture.bitmap;
    } else if (format != 0 && link) {
        *out = ServerLinkData(FormatsState().itemName.c_str());
    } else {
        return kOleErrorFormat;
    }
    // The branches above leave out empty when their data could not be made, and that is reported
    // here as a blank object, not as an unsupported format.
    return out->empty() ? kOleErrorBlank : kOleOk;
}

const std::vector<std::uint8_t>* ServerGetNative(const char* item) {
    // Kept in the state record, where the link data of a later ServerGetData request takes its
    // item from. A null or empty item becomes the default item name.
    FormatsState().itemName = item && *item ? item : DefaultItem();
    const int written = ServerWriteNativeFile(0);
    const int made = written && NativeFromTempPath();
    // Removes what a failed write or render left behind. When NativeFromTempPath has already
    // unlinked the file, this call simply finds nothing.
    if (!made && !FormatsState().tempPath.empty()) ::unlink(FormatsState().tempPath.c_str());
    return made ? &g_held.native : nullptr;
}

// The number returned goes to the renderer and into the render key, so a different answer forces a
// new render. When there is no current viewport, the whole drawing is the answer in both layouts.
int ServerPictureViewport() {
    const Viewport* current = CurrentViewport;
    if (TiledLayout == 0) return current ? current->number : kPictureWholeDrawing;
    if (ViewportListHead == &OverallPaperView) return kPictureWholeDrawing;
    return current ? current->number : kPictureWholeDrawing;
}

int ServerWriteNativeFile(int selectionMode) {
    if (!TempPathMake()) return 0;
    // Points into the state record's string, so tempPath must not be assigned again before the
    // write below is done.
    const char* path = FormatsState().tempPath.c_str();
    if (!selectionMode) {
        const int viewportId = ServerPictureViewport();
        // The pictures are made before the file, so a client that gets native data finds matching
        // pictures held. If they fail, nothing is written and the return is 0; the empty temporary
        // file is left for the caller to remove.
        if (!PicturesRender(nullptr, 0, viewportId)) return 0;
        const int written = DrawingWriteToFile(path, nullptr);
        // The write stores the live views into their records, which counts as a change; what the pictures
        // show stays as rendered, so they hold for the drawing as it is now.
        if (g_held.valid) g_held.rendered = RenderKeyNow(viewportId);
        return written;
    }
    // The editor's pre-selected set, or the objects the user selects now.
    const bool preselected = HighlightControl('Q', nullptr, nullptr) != 0;
    if (!preselected) {
        const std::string prompt = FormatsText(kStringSelectForServer, "Select objects to copy: ");
        if (SelectObjectsEx(1, prompt.c_str(), 0) <= 0) return 0;
    }
    SelectionSet* set = SelectionPreviousSet();
    std::vector<ObjectId> ids;
    SelectionMember member;
    // A slot of -1 starts the walk, and SelSetNext answers 0 for as long as it delivers a member.
    // Members without an entity are skipped, and if none remain the function returns 0 without
    // rendering or writing.
    for (std::int32_t slot = -1; set && SelSetNext(set, &slot, &member) == 0;)
        if (member.entity != kNullObjectId) ids.push_back(member.entity);
    int result = 0;
    if (!ids.empty() && PicturesRender(ids.data(), ids.size(), ServerPictureViewport()))
        result = DrawingWriteToFile(path, set);
    if (!preselected && set) (void)SelSetForEach(set, kSelSetOpUnhighlight, 1);
    return result;
}

const std::vector<std::uint8_t>* ServerGetPicture(const char* item) {
    ServerDocument& s = FormatsState();
    s.itemName = item && *item ? item : DefaultItem();
    if (s.state == kServerStateEmbedded) {
        PicturesRender(nullptr, 0, ServerPictureViewport());
    } else {
        if (!s.itemName.empty() && strcasecmp(s.itemName.c_str(), DefaultItem().c_str()) != 0) {
            // Restoring the view is done for the picture's sake and must not make the drawing
            // count as changed, so the change word is saved before it and put back after. The
            // restored view itself stays current.
            const std::int32_t word = ChangeWord();
            (void)NamedViewRestoreByName(s.itemName.c_str());
            ChangeWordRestore(word);
        }
        PicturesRender(nullptr, 0, ServerPictureViewport());
    }
    return s.pictureHandle ? &g_held.picture.picture : nullptr;
}

int DrawingWriteToFile(const char* path, SelectionSet* selection) {
    ApiDatabase* source = CurrentDatabaseWrapper();
    if (!source || !path) return 0;
    ApiDatabase* made = nullptr;
    // Stays failed unless one of the copies below succeeds, so a selection without usable members,
    // or an id array that could not grow, ends in 0 and no file is written.
    int status = kStatusFailed;
    if (selection) {
        // The base point: the selection's first pixel corner, through display coordinates to the world.
        Point3 base(0, 0, 0);
        // The base point stays at the origin unless the extents, the pixel conversion and a
        // current viewport are all available.
        std::int32_t box[4];
        Point3 display;
        if (SelSetExtents(selection, box) == 0 && PixelToDrawingPointCurrent(box[0], box[1], &display) &&
            CurrentViewport)
            TransformPoint(&base, &display, &CurrentViewport->inverseViewMatrix(), 1);
        IdArray ids{nullptr, 0, 0};
        SelectionMember member;
        bool grown = true;
        for (std::int32_t slot = -1; grown && SelSetNext(selection, &slot, &member) == 0;) {
            if (member.entity == kNullObjectId) continue;
            grown = IdArrayGrow(&ids) == 0;
            if (grown) ids.ids[ids.count++] = member.entity;
        }
        if (grown && ids.count > 0) status = DatabaseWriteObjects(source, &made, &ids, base);
        IdArrayFree(&ids);
    } else {
        (void)ViewportsSaveAll();
        status = DatabaseWriteAll(source, &made);
    }
    int result = 0;
    if (status == kStatusOk && made)
        result = DrawingSaveWrite(DatabaseImplOf(made), path, 0, nullptr, 0) == kSaveWriteDone ? 1 : 0;
    // The copied database belongs to this function and is freed whether or not the save succeeded;
    // if no copy was made the pointer is null, and deleting it does nothing.
    delete made;
    return result;
}

std::vector<std::uint8_t> ServerLinkData(const char* item) {
    const ServerDocument& s = FormatsState();
    std::vector<std::uint8_t> out;
    const std::string document = s.documentName.empty() ? s.title : s.documentName;
    // Three zero-terminated texts and one more zero at the end. For the document "plan" and the
    // item "Roof" that is 16 + 5 + 5 + 1 = 27 bytes. A null item is written as an empty text, so
    // its place is kept.
    for (const std::string& text : {std::string(kServerClassKey), document, std::string(item ? item : "")}) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

// ---- The clipboard ------------------------------------------------------------------------------------------

int ServerCopyToClipboard(int offerObjectLink, const char* item, int flags) {
    // Without a clipboard nothing changes.
    if (!ClipboardDataAvailable()) return 0;
    std::vector<ClipboardData> pieces;
    ServerDocument& s = FormatsState();
    s.flags &= ~kServerChanged;
    // The native piece comes from the file that ServerCopyPrepare wrote just before, and reading
    // it removes that file. Each embeddable copy therefore needs its own prepare call; without one
    // the native piece is left out while the others are still offered.
    if (flags & kCopyEmbeddable) {
        if (NativeFromTempPath())
            pieces.push_back(ClipboardData{ClipFormatMimeType(OleClipFormatId(kOleFormatNative)), g_held.native});
    }
    auto mime = [](std::uint32_t format) { return std::string(ClipFormatMimeType(format)); };
    if (flags & (kCopyEmbeddable | kCopyLinks))
        pieces.push_back(ClipboardData{kOleFormatNames[kOleFormatOwnerLink], ServerLinkData(item)});
    if (s.pictureHandle) pieces.push_back(ClipboardData{mime(kClipFormatPicture), g_held.picture.picture});
    if ((s.flags & kServerBitmapFormats) && s.bitmapHandle)
        pieces.push_back(ClipboardData{mime(kClipFormatBitmap), g_held.picture.bitmap});
    // An object link names a drawing that can be opened again, so it is offered for a file or
    // linked drawing and not for an embedded one, whose content lives in the client's document.
    if ((flags & kCopyLinks) && offerObjectLink && (s.state == kServerStateFile || s.state == kServerStateLinked))
        pieces.push_back(ClipboardData{kOleFormatNames[kOleFormatObjectLink], ServerLinkData(item)});
    return ClipboardDataSet(pieces);
}

int ServerCopyPrepare(int flags) {
    // This path renders the pictures too, inside ServerWriteNativeFile, so after either path
    // succeeds the clipboard copy finds them held.
    if (flags & kCopyEmbeddable) return ServerWriteNativeFile(0);
    Viewport* current = CurrentViewport;
    return PicturesRender(nullptr, 0, current ? current->number : kPictureWholeDrawing);
}

int ServerCopyViewLink() {
    ServerDocument& s = FormatsState();
    int flags = 0;
    // A drawing without a file name cannot be linked to, so flags stays 0 and just the pictures
    // are copied. The item name left in the record does no harm then, because no link piece is
    // built from it.
    if (!DrawingUnnamed()) {
        char name[kLegacyNameMax + 1] = {};
        (void)NamedViewNameForCurrent(name, 1);
        s.itemName = name;
        flags = kCopyLinks;
    }
    if (!ServerCopyPrepare(flags)) {
        ConsolePrint("%s\n", FormatsText(kStringCopyFailed, "The view could not be copied.").c_str());
        return 0;
    }
    if (!ServerCopyToClipboard(1, s.itemName.c_str(), flags)) {
        ConsolePrint("%s\n", FormatsText(kStringNoClipboard, "There is no clipboard here.").c_str());
        return 0;
    }
    return 1;
}

const std::vector<std::uint8_t>& ServerHeldPicture() {
    return g_held.picture.picture;
}

const std::vector<std::uint8_t>& ServerHeldBitmap() {
    return g_held.picture.bitmap;
}

void ServerFormatsReset() {
    // The data and the presence marks are cleared together; a mark left at 1 would promise data
    // that is gone. The fresh record also has valid false, so the next request renders anew.
    g_held = Held{};
    ServerDocument& s = FormatsState();
    s.pictureHandle = s.nativeHandle = s.bitmapHandle = s.paletteHandle = 0;
}

void ServerFormatsInstall() {
    (void)CopyLinkHookSet(&ServerCopyViewLink);
}

}  // namespace drafter

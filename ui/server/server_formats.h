// What the object server hands to other programs and puts on the clipboard: the native data (the drawing
// as a drawing file), the link data (class, document, item), the picture (SVG) and the bitmap (PNG) of
// the drawing or of a named view.
//
// Formats are numbered as the protocol numbers them: the picture 3, the bitmap 2, the palette 9 and the
// object server's registered formats (OleClipFormatId: Native, OwnerLink, ObjectLink). On the clipboard and
// on the wire each goes by its MIME type (ClipFormatMimeType, one table). The data offered last stays in
// the server's record (pictureHandle, nativeHandle, bitmapHandle: nonzero while held) until replaced.
//
//     for (std::uint32_t f = ServerEnumFormats(0); f; f = ServerEnumFormats(f)) ...
//     ServerGetData(item, ClipFormatFromMimeType("image/svg+xml"), &bytes);
//     ServerCopyViewLink();   // COPYLINK: the current view on the clipboard as a link
//
// No window system here: the clipboard is the host's (ClipboardServices); the console host has none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drafter {

struct SelectionSet;

// ---- Formats (the protocol's numbers: never change) --------------------------------------------------

constexpr std::uint32_t kClipFormatText = 1;
constexpr std::uint32_t kClipFormatBitmap = 2;
constexpr std::uint32_t kClipFormatPicture = 3;
constexpr std::uint32_t kClipFormatPalette = 9;

// The MIME type of a format ("" for one without); the format of a MIME type (0 for none).
const char* ClipFormatMimeType(std::uint32_t format);
std::uint32_t ClipFormatFromMimeType(const std::string& mime);

// ---- Constants ----------------------------------------------------------------------------------------

// ServerCopyToClipboard's flags: bit 0 an embeddable copy (Native), bit 1 the link formats.
constexpr int kCopyEmbeddable = 1;
constexpr int kCopyLinks = 2;
// Bytes of one GetData answer's chunk (the rest of a message after its header).
constexpr std::uint32_t kServerDataChunk = 60000;
// The prefix of the temporary drawing files native data passes through.
inline constexpr const char* kServerNativePrefix = "server-native-";
// String resources (group 900).
constexpr int kStringNoClipboard = 2101;      // there is no clipboard
constexpr int kStringSelectForServer = 2102;  // the selection prompt of a copy of objects
constexpr int kStringCopyFailed = 2103;       // the copy could not be made

// ---- Operations ---------------------------------------------------------------------------------------

// The format after previous: Native, OwnerLink, the picture (3), the bitmap (2) when 0x0400 is set,
// ObjectLink, then 0; 0 also after a format outside the sequence. 0 starts with Native.
std::uint32_t ServerEnumFormats(std::uint32_t previous);
// The data of a format for the item (null: the default item): 2 busy, 7 blank (nothing could be made),
// 12 for another format; 0 with the bytes in out.
int ServerGetData(const char* item, std::uint32_t format, std::vector<std::uint8_t>* out);
// The native data block (32-bit length, then the drawing file) for the item → the block held by the
// server, or null (the temporary file is removed either way).
const std::vector<std::uint8_t>* ServerGetNative(const char* item);
// Renders the pictures and writes the drawing (or, with selectionMode, the selected objects) into a new
// temporary drawing file, tempPath → 1, or 0.
int ServerWriteNativeFile(int selectionMode);
// The picture of the item: embedded, the whole drawing's for the picture viewport; otherwise the named
// view the item names is restored first (the modified state left as it was) → the picture held, or null.
const std::vector<std::uint8_t>* ServerGetPicture(const char* item);
// The picture viewport: in the paper layout the current viewport's id; in the model layout -1 when the
// first viewport is the overall view, else the current viewport's id.
int ServerPictureViewport();
// Writes the drawing, or the selection's entities with their extents' corner as base point, into a new
// drawing file at path → 1, or 0.
int DrawingWriteToFile(const char* path, SelectionSet* selection);
// The link data for an item: class, document and item names, each NUL-terminated, and a last NUL.
std::vector<std::uint8_t> ServerLinkData(const char* item);
// Puts the formats on the clipboard in this order: Native (flag bit 0, from tempPath), OwnerLink (bit 0 or
// 1), the picture, the bitmap (0x0400), ObjectLink (bit 1 with offerObjectLink, states 1 and 3) → 1, or 0
// when there is no clipboard (nothing changes).
int ServerCopyToClipboard(int offerObjectLink, const char* item, int flags);
// COPYLINK: the current view on the clipboard as a link. A drawing of its own name links to a named view
// equal to the current one (saved under a fresh name when none is); an unnamed one gives the picture and
// bitmap only → 1, or 0 (the console prints why).
int ServerCopyViewLink();
// The picture and bitmap of the current view (and the native file with the embeddable flag) → 1, or 0.
int ServerCopyPrepare(int flags);

// The data held (tests): the picture, the bitmap and the native block last made.
const std::vector<std::uint8_t>& ServerHeldPicture();
const std::vector<std::uint8_t>& ServerHeldBitmap();
// Drops the data held and their handles.
void ServerFormatsReset();
// Installs COPYLINK's command (either host's start-up).
void ServerFormatsInstall();

}  // namespace drafter

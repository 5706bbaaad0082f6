// Version detection of drawing files and the reading side of framed sections.
//
// Before a drawing file is read the session decides what kind of file it is and which loader reads it:
//
//     const int code = DrawingFileVersionRead(stream);   // -2 unreadable, -3 a drawing of an unknown
//                                                        // version, 2 not a drawing, else the version code
//     if (DrawingFileIsCurrent(stream)) ... the current loader, else the older-format converter ...
//
// The version table holds 21 entries, oldest first; an entry's index is the file's format index, kept in
// the stream's format-version byte. Indexes 0 to 18 are the older format (editing/older_format), 19 the
// current one (kFileVersionCurrentText), 20 the next format's text, known so that such a file is told
// apart from one that is not a drawing at all. The texts are written in every drawing file: never change.
//
// The first 22 bytes decide the layout: byte 12 is 1 in the current layout (0 counts as 1 when byte 13
// is not 0); an older-format file keeps its format index there instead, and its text names an index of
// 18 or below, so the text decides first for those.
//
// The CRC state (Crc16Reset, Crc16Update, Crc16Value of foundation/crc16.h) is the filer's running
// CRC-16; FilerCrcSwitch seeds and switches it; SectionRead reads one framed section (section_frame.h)
// through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filing/filer.h"
#include "database/filing/section_frame.h"
#include "foundation/crc16.h"
#include "foundation/stream.h"

namespace drafter {

// ---- Version table ---------------------------------------------------------------------------------------

constexpr int kFileVersionCount = 21;
constexpr int kFileVersionOlderLast = 18;  // indexes 0 .. 18 are the older format
constexpr int kFileVersionIndexCurrent = 19;
// The bytes version detection reads first.
constexpr std::size_t kFileVersionHeadSize = 22;
// A text that begins with these two characters is a drawing of some version.
inline constexpr char kFileVersionPrefix[] = "DR";

// Answers of DrawingFileVersionRead besides the version code.
constexpr int kFileVersionUnreadable = -2;
constexpr int kFileVersionUnknownDrawing = -3;
constexpr int kFileVersionNotDrawing = 2;

// The entry's text (null outside 0 .. 20), its code, and the index of a text (-1 when unknown).
const char* FileVersionTableText(int index);
std::int32_t FileVersionTableCode(int index);
int FileVersionIndexOf(const char* text);

// The older header read of indexes 0 .. 18 (installed by the application; without it such a file
// answers its code unchecked) → 0 or the reader's error.
using OlderHeaderReadHook = int (*)(PagedFile* stream);
OlderHeaderReadHook OlderHeaderReadHookSet(OlderHeaderReadHook hook);

// ---- Detection -----------------------------------------------------------------------------------------

// Reads the first 22 bytes and decides (see the head of this file). A current-layout file has its whole
// header read from offset 0 with a fresh CRC (-2 when that fails). An older-format file gets the stream's
// format-version byte set to its index and its older header read (its error is the answer). The stream is
// left where the reads left it.
int DrawingFileVersionRead(PagedFile* stream);
// 1 when the file is longer than an empty header, DrawingFileVersionRead answers the code of an entry
// above index 18 and the header is accepted; the stream position is restored.
int DrawingFileIsCurrent(PagedFile* stream);
inline int FileHeaderIsCurrent(PagedFile* stream) {
    return DrawingFileIsCurrent(stream);
}
// 0 when a loader can read the file: a current-format file whose header is accepted, or an older-format
// file whose version is known and whose index is below 14, or whose older header passes; else 1. The
// stream position is restored.
int DrawingFileKindCheck(PagedFile* stream);

// ---- CRC state and sections -------------------------------------------------------------------------------

inline void Crc16Reset(Crc16Register* reg) {
    Crc16Seed(reg);
}
inline void Crc16Update(Crc16Register* reg, const void* bytes, std::size_t count) {
    Crc16UpdateState(reg, bytes, count);
}
// StreamRead, then the CRC over the bytes of the items read → the items read.
std::size_t StreamReadCrc(void* buffer, std::size_t size, std::size_t count, PagedFile* stream,
                          Crc16Register* crc);

// Seeds the filer's running CRC and switches it on (on != 0), or switches it off → 0 (6 for a filer
// without a status record).
int FilerCrcSwitch(FilerBase* filer, int on);

// What SectionRead fills: the body of size bytes, the completion step (with notify) and the end step.
class SectionReader {
public:
    virtual ~SectionReader() = default;
    virtual int ReadBody(FilerBase* filer, std::uint32_t size) = 0;
    virtual int Complete() { return 0; }
    virtual void End() {}
};

// Reads one framed section: the start sentinel (66 when it differs); with withCrc and CRC checking on
// (StartupOptionWord) the CRC is seeded and on for the size and the body, else off; the size; the body;
// with notify the completion step (its status when not 0); with withCrc the stored CRC (65 on a
// mismatch while checking); the end sentinel, the start one complemented (66 otherwise); the end step.
// → 0 or the status; the filer's CRC is off afterwards.
int SectionRead(SectionReader* reader, FilerBase* filer, const std::uint8_t sentinel[kSectionSentinelSize],
                int withCrc, int notify);

}  // namespace drafter

// Recovering a damaged or shifted drawing file (see recovery.h).
#include "drawingfile/recovery.h"

#include <cstring>
#include <unordered_set>

#include "database/core/class_map.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/filing/object_map.h"
#include "database/filing/object_reader.h"
#include "database/filing/stream_filer.h"
#include "foundation/console.h"
#include "foundation/crc16.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "geometry/view_services.h"

namespace drafter {

// Rebuilds the id set of a drawing file whose layout can't be relied on, with one DrawingLoadState
// carrying everything between the phases. An init fills the state, the sentinel scan records where
// the framed parts lie, and DrawingReadObjects then marks handle nodes with the file positions of
// their records. Both the map walk and the byte-by-byte scan judge a record through
// DrawingRecoverObject, so they share its packed reader, its damagedLength answer and the file
// filer. Because that filer keeps a failed status, the code clears it between attempts. Objects
// are only located here, not built.
void DrawingLoadStateInit(DrawingLoadState* state, DrawingFileFiler* filer) {
    *state = DrawingLoadState{};
    // Entry i gets an opening sentinel and entry i + 5 its complement, so a byte 0x0F in the first
    // is 0xF0 in the second. The cast is needed because ~ works on an int.
    for (int i = 0; i < kDrawingSentinelCount; ++i) {
        std::memcpy(state->sentinels[i].bytes, kDrawingSentinels[i], kSectionSentinelSize);
        for (std::size_t b = 0; b < kSectionSentinelSize; ++b)
            state->sentinels[i + kDrawingSentinelCount].bytes[b] =
                static_cast<std::uint8_t>(~kDrawingSentinels[i][b]);
    }
    state->filer = filer;
    PagedFile* stream = filer ? filer->Stream() : nullptr;
    // A state without a filer or stream keeps the file size 0. Otherwise the size is taken by
    // seeking to the end, and the stream is put back at 0 for the next reader.
    if (stream) {
        StreamSeek(stream, 0, 2);
        state->fileSize = StreamTell(stream);
        StreamSeek(stream, 0, 0);
    }
}

// Calls the short form first because that resets the whole state; fields assigned before it would
// be lost. The same reset drops the packed pointer, so a state that is used again has to be
// released beforehand.
int DrawingLoadStateInit(DrawingLoadState* state, HeaderVars* headerVars, FileHeader* fileHeader,
                         ClassMap* classes, HandleTable* ids, DrawingFileFiler* filer) {
    DrawingLoadStateInit(state, filer);
    state->headerVars = headerVars;
    state->fileHeader = fileHeader;
    state->classes = classes;
    state->ids = ids;
    // KeepHighest only ever raises this value, so a file without a readable object ends with 1.
    state->highestHandle = Handle64FromU64(kLoadInitialHandle);
    state->packed = new ObjectReader();
    return state->packed ? kStatusOk : kStatusOutOfMemory;
}

// The null afterwards makes a second release harmless, and makes DrawingRecoverObject answer 0 at
// once.
void DrawingLoadStateRelease(DrawingLoadState* state) {
    delete state->packed;
    state->packed = nullptr;
}

// Answers the index plus one, which keeps 0 free for "no root class": 48 gives slot 1, 70 gives
// slot 10, and 49 gives 0.
int DrawingRootSlotOfClass(int classNumber) {
    // Block, layer, text style, linetype, named view, coordinate system, viewport configuration,
    // application id, dimension style, legacy kind 11: the even class numbers of their tables.
    static constexpr int kRootClasses[10] = {48, 50, 52, 56, 60, 62, 64, 66, 68, 70};
    for (int i = 0; i < 10; ++i)
        if (kRootClasses[i] == classNumber) return i + 1;
    return 0;
}

int DrawingScanSentinels(DrawingLoadState* state, int stopAtFirst) {
    PagedFile* stream = state->filer ? state->filer->Stream() : nullptr;
    if (!stream) return 0;
    StreamSeek(stream, 0, 2);
    const long size = StreamTell(stream);
    // Too short for even one sentinel. This also keeps the division by size below away from zero.
    if (size < static_cast<long>(kSectionSentinelSize)) return 0;
    int found = 0;
    std::uint8_t window[kSentinelScanWindow];
    long position = 0;
    // The loop ends through the short-window break. For a file of 1000 bytes the windows start at
    // 0, 497 and 985; the last holds only 15 bytes, and every possible start has been compared by
    // then.
    for (int windows = 1;; ++windows) {
        if (StreamSeek(stream, position, 0) != 0) break;
        if (position != 0) {
            const long percent = position * 100 / size;
            ConsoleProgressPrint(
                static_cast<int>(percent),
                MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgScanProgress, kRecoveryScanProgressText),
                percent);
        }
        const long want = size - position < kSentinelScanWindow ? size - position : kSentinelScanWindow;
        const long length =
            want > 0 ? static_cast<long>(StreamRead(window, 1, static_cast<std::size_t>(want), stream)) : 0;
        if (length < static_cast<long>(kSectionSentinelSize)) break;
        for (long k = 0; k + static_cast<long>(kSectionSentinelSize) <= length; ++k) {
            for (int s = 0; s < kLoadSentinelCount; ++s) {
                LoadSentinel& sentinel = state->sentinels[s];
                if (std::memcmp(window + k, sentinel.bytes, kSectionSentinelSize) != 0) continue;
                // A position other than -1 means this sentinel was seen before. The repeat is
                // reported, then the later position replaces the earlier one.
                if (sentinel.position != -1)
                    ConsolePrint(MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgSentinelTwice,
                                           kRecoverySentinelTwiceText),
                                 s, position + k);
                sentinel.position = static_cast<std::int32_t>(position + k);
                found = 1;
                // This early answer leaves scanDone at 0, so a state used for a quick test does
                // not count as scanned in DrawingReadObjects.
                if (stopAtFirst) {
                    ConsoleProgressEnd();
                    StreamSeek(stream, 0, 0);
                    return 1;
                }
            }
        }
        // Windows overlap by 15 bytes so that no sentinel is missed; a break does not stop the scan.
        position += length - static_cast<long>(kSectionSentinelSize) + 1;
        if (windows % kSentinelScanBreakEvery == 0) (void)CheckUserBreak();
    }
    // The whole file was scanned: the progress ends at 100 percent.
    ConsoleProgressPrint(
        100, MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgScanProgress, kRecoveryScanProgressText), 100L);
    ConsoleProgressEnd();
    ConsolePrint("%s", MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgScanEnd, kRecoveryScanEndText));
    // DrawingReadObjects falls back on the object scan only when this is set.
    state->scanDone = 1;
    StreamSeek(stream, 0, 0);
    return found;
}

// ---- The record check ----------------------------------------------------------------------------------

namespace recovery_detail {

// Reads n bytes of the source into buffer → 1 when all came.
int RecoveryRead(FilerBase* source, void* buffer, std::size_t n) {
    // Nothing wanted counts as success, and the source is not touched.
    if (n == 0) return 1;
    return source->ReadBytes(buffer, n) == kStatusOk ? 1 : 0;
}

// A failure of the check: the reader goes to the record's position + 1 and its status is cleared.
int RecoveryNotSound(FilerBase* reader, int windowMode, long windowStart, long recordPosition) {
    // The status goes first, since a read that ran out leaves the reader failed. In window mode
    // the target is turned from a file position into a window offset: a record at 5000 in a window
    // that starts at 4900 gives offset 101.
    reader->SetStatus(kStatusOk);
    const long target = recordPosition + 1 - (windowMode ? windowStart : 0);
    reader->Seek(target, 0);
    return 0;
}

// word0 holds a file position only while the node is in the in-file state, so position and flags
// have to change together. The resident bit is cleared because the two states exclude each other.
void MarkInFile(HandleNode* node, long position) {
    node->word0 = static_cast<std::uintptr_t>(position);
    node->flags = static_cast<std::uint16_t>((node->flags & ~(kHandleNodeResident | kHandleNodeStateMask)) |
                                             kHandleNodeStateInFile);
}

// When several records have the same root class, the last one met keeps the slot. Slot 0 is never
// written.
void KeepRoot(DrawingLoadState* state, int classNumber, HandleNode* node) {
    if (const int slot = DrawingRootSlotOfClass(classNumber)) state->rootNodes[slot] = node;
}

}  // namespace recovery_detail

// Runs the cheap tests first and the CRC last, since the scan calls this for nearly every byte of
// a file. The size, handle and class outputs are written only for a sound record; *outFromFile is
// written on every call.
int DrawingRecoverObject(DrawingLoadState* state, std::uint32_t* outSize, Handle64* outHandle,
                         int* outClassNumber, int* outFromFile, FilerBase* reader, int windowMode,
                         long recordPosition, long fileSize) {
    using namespace recovery_detail;
    *outFromFile = 0;
    if (!state || !reader || !state->packed || !state->filer) return 0;
    state->damagedLength = 0;
    // Where the record lies in the reader and how many bytes the reader holds from there.
    long windowStart = 0;
    long available = fileSize - recordPosition;
    if (windowMode) {
        // Window mode requires an ObjectReader here, as the cast is unchecked. Its position and
        // length are in bits. With the reader at byte 100 and the record at file position 4100,
        // the window starts at 4000, and a window of 4096 bytes has 3996 left.
        auto* window = static_cast<ObjectReader*>(reader);
        const long a = static_cast<long>(window->Position() / 8);
        windowStart = recordPosition - a;
        available = static_cast<long>(window->LengthBits() / 8) - a;
    }
    if (available < 2) return RecoveryNotSound(reader, windowMode, windowStart, recordPosition);

    // 1. The size word(s).
    std::uint8_t sizeBytes[4] = {};
    std::size_t sizeWords = 2;
    if (!RecoveryRead(reader, sizeBytes, 2))
        return RecoveryNotSound(reader, windowMode, windowStart, recordPosition);
    std::uint32_t size = static_cast<std::uint32_t>(sizeBytes[0] | (sizeBytes[1] << 8));
    // With the continuation flag set, a second word supplies the bits from 15 upwards. Low bits of
    // 16 and a second word of 2 give 16 + 2 * 32768 = 65552.
    if ((size & kRecordSizeContinued) != 0) {
        if (available < 4 || !RecoveryRead(reader, sizeBytes + 2, 2))
            return RecoveryNotSound(reader, windowMode, windowStart, recordPosition);
        sizeWords = 4;
        size = (size & 0x7FFF) | (static_cast<std::uint32_t>(sizeBytes[2] | (sizeBytes[3] << 8)) << 15);
    }
    // An empty body can't hold a class number, and runs of zero bytes are dismissed here cheaply.
    if (size == 0) return RecoveryNotSound(reader, windowMode, windowStart, recordPosition);

    // 3 (room first, so that the parse never reads past what holds the record). A record that does not fit
    // in the window is read from the file; one that does not fit in the file is not sound.
    FilerBase* source = reader;
    // The body plus its two CRC bytes: a size of 30 needs 32, or 34 with one size word. The sum is
    // kept in 64 bits so that a huge claimed size compares correctly.
    const std::uint64_t need = std::uint64_t{size} + 2;
    if (static_cast<std::uint64_t>(available) < sizeWords + need) {
        if (!windowMode) return RecoveryNotSound(reader, windowMode, windowStart, recordPosition);
        if (static_cast<std::uint64_t>(fileSize - recordPosition) < sizeWords + need)
            return RecoveryNotSound(reader, windowMode, windowStart, recordPosition);
        // The size words are already read, so the file filer is placed directly on the body. From
        // here source and reader differ, and later seeks must use the position form that fits the
        // source.
        source = state->filer;
        if (source->Seek(recordPosition + static_cast<long>(sizeWords), 0) != kStatusOk)
            return RecoveryNotSound(reader, windowMode, windowStart, recordPosition);
        *outFromFile = 1;
    }

    // 2. The start of the body: class number, handle, extended-data size.
    ObjectReader* packed = state->packed;
    packed->Reset();
    // A body shorter than 20 bytes is parsed only to its own end, so the CRC bytes behind it are
    // not taken for fields.
    const std::size_t parse = size < kRecordParseBytes ? size : kRecordParseBytes;
    std::uint16_t classNumber = 0;
    std::uint8_t count = 0;
    std::uint8_t handleBytes[8] = {};
    std::uint16_t extSize = 0;
    bool parsed = packed->Load(source, parse) == kStatusOk;
    if (parsed) {
        packed->Rewind();
        packed->ReadUInt16(&classNumber);
        packed->ReadByte(&count);
        // The count has to be checked before the handle is read, because handleBytes has room for
        // 8 bytes only.
        parsed = packed->Status() == kStatusOk && count >= 1 && count <= 8;
        if (parsed) {
            packed->ReadBytes(handleBytes, count);
            packed->ReadUInt16(&extSize);
            parsed = packed->Status() == kStatusOk;
        }
    }
    // After a switch to the file it is the filer, not the window, that may hold the failed status,
    // so both are cleared. *outFromFile goes back to 0 with it.
    const auto NotSound = [&]() {
        if (*outFromFile) state->filer->SetStatus(kStatusOk);
        *outFromFile = 0;
        return RecoveryNotSound(reader, windowMode, windowStart, recordPosition);
    };
    if (!parsed) return NotSound();
    // Without a class map no record can pass. With one, random bytes rarely name a known class,
    // which ends most false candidates.
    if (!state->classes || !ClassMapFindEntry(state->classes, classNumber)) return NotSound();
    // This also keeps the unsigned size - extSize below from wrapping around.
    if (extSize >= size) return NotSound();
    // The class numbers excepted here may have bodies of any size. For the others only the part
    // without extended data counts: a size of 1500 with 400 extended bytes leaves 1100 and fails,
    // while 500 extended bytes leave 1000 and pass.
    const bool small = classNumber < kRecordSmallClassBelow && classNumber != 15 && classNumber != 16 &&
                       classNumber != 29 && classNumber != 30 && !(classNumber >= 36 && classNumber <= 39);
    if (small && size - extSize > kRecordSmallClassLimit) return NotSound();
    // From here on a failure is a damaged record, not bytes that are none.
    state->damagedLength = static_cast<long>(sizeWords + need);

    // 4. The CRC over the size words and the body, fed in blocks.
    Crc16Register crc;
    Crc16Seed(&crc);
    // The size words are fed as the raw bytes read, two or four of them, before the body; the
    // stored value covers them in that order.
    Crc16UpdateState(&crc, sizeBytes, sizeWords);
    const long bodyStart = recordPosition + static_cast<long>(sizeWords);
    // The parse has moved the source up to 20 bytes into the body, so the CRC has to start over
    // from the body's first byte. A window takes an offset from its own start, the file an
    // absolute position.
    if (source->Seek(bodyStart - (source == reader && windowMode ? windowStart : 0), 0) != kStatusOk)
        return NotSound();
    std::uint8_t block[kRecordCrcBlock];
    // A size of 1200 is fed as 512, 512 and 176 bytes.
    for (std::uint32_t left = size; left > 0;) {
        const std::size_t n = left < kRecordCrcBlock ? left : kRecordCrcBlock;
        if (!RecoveryRead(source, block, n)) return NotSound();
        Crc16UpdateState(&crc, block, n);
        left -= static_cast<std::uint32_t>(n);
    }
    std::uint8_t stored[2] = {};
    if (!RecoveryRead(source, stored, 2)) return NotSound();
    // The stored CRC has its low byte first. A mismatch leaves damagedLength set, which tells the
    // scan that a record probably lay here.
    if (static_cast<std::uint16_t>(stored[0] | (stored[1] << 8)) != Crc16Value(crc)) return NotSound();

    // 5. Sound.
    state->damagedLength = 0;
    *outSize = size;
    *outHandle = Handle64FromMinimalBytes(handleBytes, count);
    *outClassNumber = classNumber;
    return 1;
}

// ---- The object phase ----------------------------------------------------------------------------------

namespace recovery_detail {

// Leaves the stream at 0, so callers have to seek before they read. A size that can't be told
// becomes 0, and then no position counts as inside the file.
long RecoveryFileSize(DrawingFileFiler* filer) {
    PagedFile* stream = filer->Stream();
    if (!stream) return 0;
    StreamSeek(stream, 0, 2);
    const long size = StreamTell(stream);
    StreamSeek(stream, 0, 0);
    return size < 0 ? 0 : size;
}

void KeepHighest(DrawingLoadState* state, const Handle64& handle) {
    if (Handle64Less(state->highestHandle, handle)) state->highestHandle = handle;
}

// Every node in the file becomes resident without object.
void ForgetFileNodes(DrawingLoadState* state) {
    IdSetIterator* it = nullptr;
    // Without an iterator the nodes stay as they are.
    if (IdSetIterCreate(state->ids, &it) != kStatusOk) return;
    for (; !IdSetIterDone(it); IdSetIterNext(it)) {
        HandleNode* node = IdSetIterCurrent(it);
        // Nodes that are resident or forwarded are passed over, because their word0 is not a file
        // position.
        if ((node->flags & (kHandleNodeResident | kHandleNodeForwarded)) != 0 ||
            (node->flags & kHandleNodeStateMask) != kHandleNodeStateInFile)
            continue;
        node->word0 = 0;
        node->flags = static_cast<std::uint16_t>((node->flags & ~kHandleNodeStateMask) | kHandleNodeResident);
    }
    IdSetIterDestroy(it);
}

// Step 3: the walk over the nodes the map made.
void MapWalk(DrawingLoadState* state, long fileSize) {
    ConsolePrint("%s", MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgMapWalk, kRecoveryMapWalkText));
    IdSetIterator* it = nullptr;
    if (IdSetIterCreate(state->ids, &it) != kStatusOk) return;
    long sound = 0;
    // How far the walk has come: the nodes passed of all the nodes of the id set.
    const std::size_t total = state->ids->nodeCount;
    std::size_t passed = 0;
    for (; !IdSetIterDone(it); IdSetIterNext(it)) {
        HandleNode* node = IdSetIterCurrent(it);
        ++passed;
        if ((node->flags & (kHandleNodeResident | kHandleNodeForwarded)) != 0 ||
            (node->flags & kHandleNodeStateMask) != kHandleNodeStateInFile)
            continue;
        // The map holds positions as they were written; the offset moves them to where the bytes
        // lie now. A map position of 1000 in a file shifted by 128 becomes 1128. The sum is stored
        // back in the node, so the walk must run only once per map read.
        const long position = static_cast<long>(node->word0) + state->baseOffset;
        MarkInFile(node, position);
        std::uint32_t size = 0;
        Handle64 handle{};
        int classNumber = 0;
        int fromFile = 0;
        // The range is tested before the seek, so a wild position from a damaged map never reaches
        // the filer.
        const bool placed =
            position >= 0 && position < fileSize && state->filer->Seek(position, 0) == kStatusOk;
        if (!placed || !DrawingRecoverObject(state, &size, &handle, &classNumber, &fromFile, state->filer, 0,
                                             position, fileSize)) {
            // The id stays known; its object is gone.
            node->word0 = 0;
            // Resident with word0 at 0 is the mark that ObjectScan looks for when it takes a
            // record off the left-out count.
            node->flags =
                static_cast<std::uint16_t>((node->flags & ~kHandleNodeStateMask) | kHandleNodeResident);
            ++state->badObjects;
            ++state->leftOut;
            // Without this the failed status would carry over to the next node's check.
            state->filer->SetStatus(kStatusOk);
        } else {
            KeepRoot(state, classNumber, node);
            KeepHighest(state, HandleNodeHandle(node));
            ++sound;
        }
        // The bar follows the nodes passed, while the text shows the sound records so far. A total
        // of 0 gives -1 instead of a division by zero.
        ConsoleProgressPrint(
            total > 0 ? static_cast<int>(passed * 100 / total) : -1,
            MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgMapProgress, kRecoveryMapProgressText), sound);
    }
    IdSetIterDestroy(it);
    ConsoleProgressEnd();
    ConsolePrint("%s", MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgMapWalkEnd, kRecoveryMapWalkEndText));
}

// Step 4: the scan for records → 0, 61 (a break), 10 (a handle met twice) or 6.
int ObjectScan(DrawingLoadState* state, int mapUsable, long fileSize) {
    DrawingFileFiler* file = state->filer;
    ConsolePrint("%s", MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgObjectScan, kRecoveryObjectScanText));
    ObjectReader window;
    // The handles the scan itself added: a second record of one of them is the scan's failure 10.
    std::unordered_set<std::uint64_t> added;
    long position = 0;
    long found = 0;
    long damagedEnd = 0;  // where the last damaged record counted as left out ends
    int status = kStatusOk;
    for (int windows = 1; status == kStatusOk; ++windows) {
        // Unlike the sentinel scan, a user break ends this one, with status 61. Nodes marked so
        // far stay marked.
        if (windows % kObjectScanBreakEvery == 0 && CheckUserBreak()) {
            status = kLoadStatusCannotRead;
            break;
        }
        if (position != 0) {
            const long percent = fileSize > 0 ? position * 100 / fileSize : 0L;
            ConsoleProgressPrint(
                static_cast<int>(percent),
                MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgObjectProgress, kRecoveryObjectProgressText),
                percent);
        }
        const long length = fileSize - position < kObjectScanWindow ? fileSize - position : kObjectScanWindow;
        // What is left at the end of the file is too short to be tried, and this is the normal way
        // out of the loop.
        if (length < kObjectScanMinWindow) break;
        window.Reset();
        // Checks in the last window may have read from the file and left its filer failed.
        file->SetStatus(kStatusOk);
        if (file->Seek(position, 0) != kStatusOk ||
            window.Load(file, static_cast<std::size_t>(length)) != kStatusOk) {
            status = kLoadStatusCannotRead;
            break;
        }
        file->Seek(position, 0);
        // Stays -1 unless a record decides where the next window starts.
        long next = -1;
        for (long a = 0; a <= length - kObjectScanMinWindow;) {
            // The checks leave the reader at varying places, so each candidate is positioned anew.
            window.Seek(a, 0);
            std::uint32_t size = 0;
            Handle64 handle{};
            int classNumber = 0;
            int fromFile = 0;
            if (!DrawingRecoverObject(state, &size, &handle, &classNumber, &fromFile, &window, 1,
                                      position + a, fileSize)) {
                // A damaged record counts once: the candidates that start inside it are its own bytes.
                if (!mapUsable && state->damagedLength > 0 && position + a >= damagedEnd) {
                    ++state->leftOut;
                    damagedEnd = position + a + state->damagedLength;
                }
                // Records may start at any byte, so the search moves on by one and does not skip
                // the length a damaged record claims; a sound record may lie inside it.
                ++a;
                continue;
            }
            HandleNode* node = HandleTableLookup(state->ids, handle);
            // With the map, a record that the walk left out and the scan finds is no longer left out.
            if (node && mapUsable && (node->flags & kHandleNodeResident) != 0 && node->word0 == 0 &&
                state->leftOut > 0)
                --state->leftOut;
            // With a usable map a repeated handle is accepted, and the node takes the position of
            // the later record.
            if (!mapUsable && !added.insert(Handle64ToU64(handle)).second) {
                status = kLoadStatusHandleTwice;
                break;
            }
            // A handle the id set doesn't know gets a new node, which is how objects that the map
            // lacks come back.
            if (!node) {
                status = HandleTableCreate(state->ids, handle, &node);
                if (status != kStatusOk) break;
            }
            // This is where the record was really found, so baseOffset is not added.
            MarkInFile(node, position + a);
            if (!mapUsable) KeepHighest(state, handle);
            KeepRoot(state, classNumber, node);
            ++found;
            // Size words, body and CRC, matching what the check consumed: a size of 100 gives 104,
            // a size of 40000 gives 40006.
            const long recordLength = static_cast<long>(size) + (size > 0x7FFF ? 4 : 2) + 2;
            // The record runs past this window, so nothing of the window is left to try and the
            // next one starts right behind the record.
            if (fromFile) {
                next = position + a + recordLength;
                break;
            }
            a += recordLength;
            // The record ends too near the window's end for another candidate, so the next window
            // starts right after it and no byte of the following record is cut off.
            if (a > length - kObjectScanMinWindow) next = position + a;
        }
        if (status != kStatusOk) break;
        // The last candidate failed and left the reader one byte further on. In a full window that
        // candidate is 4077, so the next window starts 4078 bytes on and overlaps this one by 18
        // bytes; no start is skipped.
        if (next < 0) next = position + static_cast<long>(window.Position() / 8);
        // Guarantees that each round moves forward, so the loop can't hang.
        if (next <= position) next = position + 1;
        position = next;
    }
    if (status == kStatusOk)
        ConsoleProgressPrint(
            100, MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgObjectProgress, kRecoveryObjectProgressText),
            100L);
    // Later phases use the same filer and must not inherit a failure of the scan.
    file->SetStatus(kStatusOk);
    ConsoleProgressEnd();
    ConsolePrint(MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgObjectsFound, kRecoveryObjectsFoundText),
                 found);
    ConsolePrint("%s",
                 MsgTextOr(kRecoveryMessageGroup, kRecoveryMsgObjectScanEnd, kRecoveryObjectScanEndText));
    return status;
}

}  // namespace recovery_detail

int DrawingReadObjects(DrawingLoadState* state) {
    using namespace recovery_detail;
    // A failure of an earlier phase is handed on and nothing is read.
    if (state->result != kStatusOk) return state->result;
    if (!state->filer || !state->ids) return state->result = kLoadStatusCannotRead;
    DrawingFileFiler* file = state->filer;

    // 1. The object map, when the file header (or the sentinels) locate it.
    int mapUsable = 0;
    // A missing file header and an unknown offset are treated alike: there is no map, and only a
    // finished sentinel scan lets the work go on.
    if (state->fileHeader && state->fileHeader->fixed[kFileSectionObjectMap].offset != kLoadNoOffset) {
        file->SetStatus(kStatusOk);
        if (file->Seek(state->fileHeader->fixed[kFileSectionObjectMap].offset, 0) == kStatusOk)
            mapUsable = ObjectMapRead(state->ids, file, DrawingFileOptions()) == kStatusOk;
        // Needed after a failed map read too, since the walk and the scan go through the same
        // filer.
        file->SetStatus(kStatusOk);
    } else if (!state->scanDone) {
        return state->result = kLoadStatusCannotRead;
    }
    // The map was located but couldn't be read. Without a finished sentinel scan the object scan
    // isn't tried, and the result is 61.
    if (!mapUsable && !state->scanDone) return state->result = kLoadStatusCannotRead;

    // 2. The file size.
    const long fileSize = RecoveryFileSize(file);

    // 3. The map walk; 4. the object scan. Nodes that a map read that failed half-way made stay known
    // without object until the scan finds their records.
    if (mapUsable) {
        MapWalk(state, fileSize);
    } else {
        ForgetFileNodes(state);
    }
    // With a usable map the scan runs only if the file is shifted and the walk met bad records: an
    // offset of 0 with 3 bad records does not scan, an offset of 512 with 3 does. The walk has to
    // come first, because it sets badObjects and the marks the scan tests.
    if (!mapUsable || (state->baseOffset != 0 && state->badObjects > 0)) {
        const int status = ObjectScan(state, mapUsable, fileSize);
        if (status != kStatusOk) return state->result = status;
    }
    // 5.
    state->objectsRead = 1;
    return kStatusOk;
}

// Uses a state of its own in the short form, which makes no packed reader, so there is nothing to
// release. A null stream answers 0.
int DrawingFileIsSectioned(PagedFile* stream) {
    if (!stream) return 0;
    DrawingFileFiler filer;
    filer.Attach(stream);
    DrawingLoadState state;
    DrawingLoadStateInit(&state, &filer);
    const int found = DrawingScanSentinels(&state, 1);
    StreamSeek(stream, 0, 0);
    // Detaches the caller's stream from the local filer before the filer goes out of scope.
    filer.Attach(nullptr);
    return found;
}

}  // namespace drafter

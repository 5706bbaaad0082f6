// Recovering a damaged or shifted drawing file: the load state of one recovering open, the sentinel scan
// that finds the framed parts of the file wherever they lie, the check that decides whether bytes at a
// position are a sound object record, and the object phase that marks every readable object in the id set.
//
// DrawingScanSentinels reads the file in windows of 512 bytes that advance by length - 15, so that a
// sentinel lying across two windows is still seen; each of the ten sentinels (the five opening sentinels,
// then the same complemented) gets the position of its last occurrence (a second one is reported). Every
// tenth window polls for a user break; the scan goes on regardless.
//
// DrawingRecoverObject checks one record: size word(s) S, a known class number, a handle of 1 to 8 bytes,
// an extended-data size X below S, S - X at most 1024 for the small entity classes, room for the record and
// its CRC, and the CRC over the size words and the body. Only the first 20 body bytes are parsed before
// the CRC decides; the CRC is fed in blocks of 512 bytes.
//
// DrawingReadObjects walks the object map when it can be read (a record that fails leaves its id known
// without object), and otherwise, or for a shifted file with bad records, scans the file in 4096-byte
// windows for records.
//
// Usage: DrawingLoadState state; DrawingLoadStateInit(&state, filer); DrawingScanSentinels(&state, 0);
// then state.sentinels[i].position (-1 when absent). DrawingFileIsSectioned answers whether a stream
// holds any sentinel at all. The recovering open (drawing_load.h) runs the rest.
#pragma once

#include <cstdint>

#include "database/core/class_map.h"
#include "database/core/handle_table.h"
#include "database/filing/stream_filer.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/file_trailer.h"
#include "foundation/handle_values.h"

namespace drafter {

// ---- Messages --------------------------------------------------------------------------------------------

constexpr int kRecoveryMessageGroup = 681;
constexpr int kRecoveryMsgSentinelTwice = 3;   // a sentinel found twice (its number, the later position)
constexpr int kRecoveryMsgScanEnd = 4;         // end of the sentinel scan
constexpr int kRecoveryMsgScanProgress = 15;   // scan progress, in percent
constexpr int kRecoveryMsgObjectScan = 7;      // the object scan begins
constexpr int kRecoveryMsgObjectProgress = 8;  // object scan progress, in percent
constexpr int kRecoveryMsgObjectsFound = 9;    // the count of records the scan found
constexpr int kRecoveryMsgObjectScanEnd = 10;  // the object scan ends
constexpr int kRecoveryMsgMapWalk = 11;        // the walk over the object map begins
constexpr int kRecoveryMsgMapProgress = 12;    // the count of sound records of the map so far
constexpr int kRecoveryMsgMapWalkEnd = 13;     // the walk over the object map ends
constexpr int kRecoveryMsgReferencesReplaced = 17;  // the count of references given the standard record
constexpr int kRecoveryMsgRecordMade = 18;          // a fixed record the tables lacked was made
// The count of records that could not be read and were left out: kUnreadObjectsItem (database_impl.h).
inline constexpr const char* kRecoverySentinelTwiceText =
    "Section marker %d found again at %ld; the later one is used.\n";
inline constexpr const char* kRecoveryScanEndText = "Scan for section markers done.\n";
inline constexpr const char* kRecoveryScanProgressText = "Scanning the file: %ld%%\n";
inline constexpr const char* kRecoveryObjectScanText = "Scanning the file for objects.\n";
inline constexpr const char* kRecoveryObjectProgressText = "Scanning for objects: %ld%%\n";
inline constexpr const char* kRecoveryObjectsFoundText = "%ld objects found.\n";
inline constexpr const char* kRecoveryObjectScanEndText = "Scan for objects done.\n";
inline constexpr const char* kRecoveryMapWalkText = "Checking the objects of the object map.\n";
inline constexpr const char* kRecoveryMapProgressText = "%ld sound objects.\n";
inline constexpr const char* kRecoveryMapWalkEndText = "Object map checked.\n";
inline constexpr const char* kRecoveryRecordMadeText =
    "The %s table lacked its record %s; it has been made.\n";
inline constexpr const char* kRecoveryReferencesReplacedText =
    "%ld references to missing records now name the standard record.\n";

// ---- Constants -------------------------------------------------------------------------------------------

constexpr int kLoadSentinelCount = 2 * kDrawingSentinelCount;  // 0..4 opening, 5..9 complemented
constexpr long kSentinelScanWindow = 512;
constexpr int kSentinelScanBreakEvery = 10;  // windows between two polls for a user break
constexpr long kObjectScanWindow = 4096;
constexpr long kObjectScanMinWindow = 19;  // a window (and the rest of one) shorter than this ends the scan
constexpr int kObjectScanBreakEvery = 10;  // windows between two polls for a user break (a break ends it)
constexpr std::size_t kRecordParseBytes = 20;           // body bytes parsed before the CRC decides
constexpr std::size_t kRecordCrcBlock = 512;            // bytes fed to the CRC at a time
constexpr std::uint32_t kRecordSmallClassLimit = 1024;  // largest S - X of the small entity classes
constexpr int kRecordSmallClassBelow = 42;              // class numbers below this are entity classes
// Root-table slots 1 to 10 (block ... legacy kind 11) and the three checked-only slots 11 to 13.
constexpr int kLoadRootSlotCount = kTrailerHandleCount;
// The handle the highest handle starts at: the initial handle seed of a database ("1").
constexpr std::uint64_t kLoadInitialHandle = 1;
// Result codes of the recovering open (the object layer's codes).
constexpr int kLoadStatusCannotRead = 61;   // a required part cannot be located, or the user broke the scan
constexpr int kLoadStatusHandleTwice = 10;  // the object scan met a handle twice without a usable map
// A fixed entry's offset that is not known.
constexpr std::uint32_t kLoadNoOffset = 0xFFFFFFFFu;
// Soundness of a file after the trailer check.
constexpr int kLoadFileSound = 1;
constexpr int kLoadFileDamaged = 2;

// ---- The load state ------------------------------------------------------------------------------------

struct LoadSentinel {
    std::uint8_t bytes[kSectionSentinelSize] = {};
    std::int32_t position = -1;
};

class HeaderVars;
class ObjectReader;

// One recovering open's state (the fields of the sentinel scan, then those of the later phases).
struct DrawingLoadState {
    LoadSentinel sentinels[kLoadSentinelCount];
    DrawingFileFiler* filer = nullptr;
    long fileSize = 0;
    int result = 0;
    int scanDone = 0;
    // The database's parts the phases fill (null in a scan-only state).
    HeaderVars* headerVars = nullptr;
    FileHeader* fileHeader = nullptr;
    ClassMap* classes = nullptr;
    HandleTable* ids = nullptr;
    long baseOffset = 0;  // where the trailer was found minus where it says it was written
    int soundness = 0;    // kLoadFileSound or kLoadFileDamaged once the trailer was checked
    int objectsRead = 0;
    long badObjects = 0;
    // Records that could not be read and were left out (a failed check where the map puts a record, a
    // record-like candidate of the scan that fails its CRC or does not fit in the file), each counted once.
    long leftOut = 0;
    // References to records that do not resolve, pointed at the standard record after the load.
    long referencesReplaced = 0;
    // Fixed records the tables lacked, made after the load (DrawingTablesComplete).
    long recordsMade = 0;
    // Set by DrawingRecoverObject when it answers 0: the length the record claims (size words, body and
    // CRC) when the bytes passed the tests of a record's start (size, class, handle, extended-data size)
    // and failed later (a read, the CRC), else 0 (bytes that are no record).
    long damagedLength = 0;
    ObjectReader* packed = nullptr;  // owned: checks records (DrawingLoadStateRelease frees it)
    TrailerHandles trailer{};
    Handle64 highestHandle{};
    HandleNode* rootNodes[kLoadRootSlotCount] = {};
};

// Fills the sentinel entries (positions -1), keeps the filer and records the file size (the stream is
// left at 0); clears the result fields.
void DrawingLoadStateInit(DrawingLoadState* state, DrawingFileFiler* filer);

// The full form: also keeps the database's header variables, file header, class records and id set, and
// makes the packed reader (6 when it cannot be made). → 0 or 6.
int DrawingLoadStateInit(DrawingLoadState* state, HeaderVars* headerVars, FileHeader* fileHeader,
                         ClassMap* classes, HandleTable* ids, DrawingFileFiler* filer);
// Frees what the state owns (the packed reader).
void DrawingLoadStateRelease(DrawingLoadState* state);

// The root slot (1 to 10) of an object of a class number, 0 for any other class.
int DrawingRootSlotOfClass(int classNumber);

// Scans the whole file for the ten sentinels (see the head of this file) → 1 when any was found. A file
// shorter than 16 bytes is not scanned (scanDone stays 0). With stopAtFirst, answers 1 at the first find.
int DrawingScanSentinels(DrawingLoadState* state, int stopAtFirst);

// Checks the object record at the reader's position (see the head of this file) → 1 sound, 0 not. Window
// mode: reader is an ObjectReader holding a window of the file whose first byte lies at file position
// recordPosition - (reader's byte position); a record that does not fit in the window is checked from the
// file instead (*outFromFile = 1; the file filer is then left after the record). File mode: reader is the
// file filer, positioned at recordPosition. A sound record leaves the reader after its CRC; an unsound
// one leaves it at the record's position + 1 (window mode: where the failing read left it).
int DrawingRecoverObject(DrawingLoadState* state, std::uint32_t* outSize, Handle64* outHandle,
                         int* outClassNumber, int* outFromFile, FilerBase* reader, int windowMode,
                         long recordPosition, long fileSize);

// The third load phase (see the head of this file) → the result (0, 61, 10 or 6), also stored in
// state->result; objectsRead is set when it completes.
int DrawingReadObjects(DrawingLoadState* state);

// 1 when any of the ten sentinels occurs in the stream, else 0; the stream is left at 0.
int DrawingFileIsSectioned(PagedFile* stream);

}  // namespace drafter

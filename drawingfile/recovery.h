// Recovering a damaged or shifted drawing file: the load state of one recovering open and the sentinel
// scan that finds the framed parts of the file wherever they lie.
//
// DrawingScanSentinels reads the file in windows of 512 bytes that advance by length - 15, so that a
// sentinel lying across two windows is still seen; each of the ten sentinels (the five opening sentinels,
// then the same complemented) gets the position of its last occurrence (a second one is reported). Every
// tenth window polls for a user break; the scan goes on regardless.
//
// Usage: DrawingLoadState state; DrawingLoadStateInit(&state, filer); DrawingScanSentinels(&state, 0);
// then state.sentinels[i].position (-1 when absent). DrawingFileIsSectioned answers whether a stream
// holds any sentinel at all.
#pragma once

#include <cstdint>

#include "database/stream_filer.h"
#include "drawingfile/file_layout.h"

namespace drafter {

// ---- Messages --------------------------------------------------------------------------------------------

constexpr int kRecoveryMessageGroup = 681;
constexpr int kRecoveryMsgSentinelTwice = 3;  // a sentinel found twice (its number, the later position)
constexpr int kRecoveryMsgScanEnd = 4;        // end of the sentinel scan
constexpr int kRecoveryMsgScanProgress = 15;  // scan progress, in percent
inline constexpr const char* kRecoverySentinelTwiceText =
    "Section marker %d found again at %ld; the later one is used.\n";
inline constexpr const char* kRecoveryScanEndText = "Scan for section markers done.\n";
inline constexpr const char* kRecoveryScanProgressText = "Scanning the file: %ld%%\n";

// ---- Constants -------------------------------------------------------------------------------------------

constexpr int kLoadSentinelCount = 2 * kDrawingSentinelCount;  // 0..4 opening, 5..9 complemented
constexpr long kSentinelScanWindow = 512;
constexpr int kSentinelScanBreakEvery = 10;  // windows between two polls for a user break

// ---- The load state ------------------------------------------------------------------------------------

struct LoadSentinel {
    std::uint8_t bytes[kSectionSentinelSize] = {};
    std::int32_t position = -1;
};

// One recovering open's state (the sentinel part; the object phase extends it).
struct DrawingLoadState {
    LoadSentinel sentinels[kLoadSentinelCount];
    DrawingFileFiler* filer = nullptr;
    long fileSize = 0;
    int result = 0;
    int scanDone = 0;
};

// Fills the sentinel entries (positions -1), keeps the filer and records the file size (the stream is
// left at 0); clears the result fields.
void DrawingLoadStateInit(DrawingLoadState* state, DrawingFileFiler* filer);

// Scans the whole file for the ten sentinels (see the head of this file) → 1 when any was found. A file
// shorter than 16 bytes is not scanned (scanDone stays 0). With stopAtFirst, answers 1 at the first find.
int DrawingScanSentinels(DrawingLoadState* state, int stopAtFirst);

// 1 when any of the ten sentinels occurs in the stream, else 0; the stream is left at 0.
int DrawingFileIsSectioned(PagedFile* stream);

}  // namespace drafter

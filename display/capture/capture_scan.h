// The scanline back end of the visibility pass: the default back end of a capture (capture.h) when neither
// the export switch nor the grid option is set.
//
// While the capture draws, attribute and end entries are stored in order in a temporary file and every
// prepared polygon is fed to the scanline engine (scan_engine.h) in pieces of at most 8 vertices with float
// depths. When the drawing is done, ScanCaptureRun scales the depths, runs the engine with progress and a
// break test, and re-emits every entry through the callbacks saved by the capture: an attribute entry, then
// each visible segment of it announced by the attribute (32, 0, 0, marker) and drawn by a vector of kind 1.
//
//     ScanCaptureBegin();                   // from CaptureControl at a start
//     ScanAttrRecord(1, kind, layer, colour, value); ScanPolygonAdd(&polygon, &surface); ...
//     ScanCaptureRun(report);               // from CaptureReplay; the back end ends
//
// Failures print (428, 1..3), a user break (427, 5); each ends the back end cleanly.
#pragma once

#include <cstdint>

#include "display/capture/scan_engine.h"

namespace drafter {

struct CapturePolygon;
struct CaptureSurface;

// The module constants: the depth limits (depths are clamped to them) and the start values of the
// smallest and largest depth seen.
constexpr double kScanDepthLimit = 1.0e30;
constexpr double kScanDepthMinStart = kScanDepthLimit;
constexpr double kScanDepthMaxStart = -kScanDepthLimit;
// The largest piece the engine takes, and how far a fan piece moves the rest down.
constexpr int kScanPieceMax = 8;
constexpr int kScanFanStep = 6;

struct ScanCaptureState {
    bool active = false;
    std::int32_t entryCount = 0;
    std::int32_t recordNumber = 0;
    double depthMin = kScanDepthMinStart;
    double depthMax = kScanDepthMaxStart;
    VertexBlockPool depthPool;
    VertexBlockPool valuePool;
};
extern ScanCaptureState ScanCapture;

// The producer's per-vertex tables, indexed by a vertex's input position: flags (nonzero: the vertex's edge
// is not drawn) and values (the segment markers). Each is in use while its count is above 0; both are unused
// until a producer installs them.
struct ScanVertexTables {
    std::int32_t flagCount = 0;
    const std::uint8_t* flags = nullptr;
    std::int32_t valueCount = 0;
    const std::int32_t* values = nullptr;
};
extern ScanVertexTables ScanProducerTables;

// Opens the back end → 0, or -1 (428/1 when its file cannot be opened).
int ScanCaptureBegin();
// Ends the back end (stops the engine, closes its file) → 0.
int ScanCaptureEnd();
// Stores an attribute entry (isAttribute 1) or an end entry (0) → 0; -1 while inactive, for a kind-0 entry
// (which ends the back end and sends end 0) and when storing fails (428/2; the back end ends).
int ScanAttrRecord(int isAttribute, int kind, int layer, int colour, std::int32_t value);
// Feeds the prepared polygon (with its per-vertex depths) and its surface (null: none) → 0, or -1 when the
// back end is inactive or has ended.
int ScanPolygonAdd(const CapturePolygon* polygon, const CaptureSurface* surface);
// Runs the engine and re-emits every entry with its visible segments → 0, or -1 (the back end has ended).
int ScanCaptureRun(void* report);

// Pieces as they reach the engine, recorded for the tests while a recorder is installed.
struct ScanPieceRecord {
    int mode;
    int count;
    std::uint16_t edgeBits;
    std::int32_t record;
    ScanVertex vertices[kScanPieceMax];
};
using ScanPieceRecorder = void (*)(const ScanPieceRecord& piece);
ScanPieceRecorder ScanPieceRecorderSet(ScanPieceRecorder recorder);

}  // namespace drafter

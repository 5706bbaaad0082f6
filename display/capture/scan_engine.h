// The scanline visibility engine of the scanline back end (capture_scan.h), and the block pools its
// per-vertex arrays come from.
//
// The back end hands the engine polygons in pieces of at most 8 vertices: faces (3 or more vertices with a
// surface), outlines (1 or 2 vertices with a surface) and surface-less edges. Coordinates are engine units,
// output pixels x 4 clamped to 16 bits; depths are floats until ScanEngineDepthScale maps them to 16-bit
// values over 0..range (greater is nearer the viewer). The run sweeps the drawn edges in order of their top
// y against the faces entered so far (active face lists by column of x), compares depths, and keeps the
// visible pieces of every edge by the record (primitive count) its node was added under:
//
//     ScanEngineInit(kScanDepthRange, 0);
//     ScanEngineCount();                                        // an entry: record 1
//     ScanEngineAddPolygon(0, 4, vertices, edgeBits, surfaceRecord, 0, nullptr, depths);
//     ScanEngineDepthScale(depthMin, depthMax);
//     ScanEngineRun(nullptr);                                   // progress, break test
//     ScanEngineNextRecord(&more);                              // record 1
//     while (ScanEngineNextSegment(&x1, &y1, &x2, &y2, &a, &marker, &more) == 0 && more) ...
//     ScanEngineStop();
//
// Main thread only; one engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drafter {

// ---- Block pools ---------------------------------------------------------------------------------------------

// Blocks of kBlockPoolBlockSize bytes chained through their first word (pointer-sized here, so the usable
// space starts at byte kBlockPoolLinkSize and requests round up to multiples of 8).
constexpr std::size_t kBlockPoolBlockSize = 20480;
constexpr std::size_t kBlockPoolLinkSize = sizeof(void*);
constexpr std::size_t kBlockPoolRound = 8;

struct VertexBlockPool {
    std::uint8_t* first = nullptr;
    std::uint8_t* current = nullptr;
    std::uint8_t* next = nullptr;  // the next free byte of the current block
    std::int32_t blocks = 0;
};

// size bytes (rounded up to kBlockPoolRound) from the pool; null (with the module's message printed) when a
// block cannot be had or size does not fit in one block.
void* BlockPoolAlloc(std::size_t size, VertexBlockPool* pool);
// Frees every block along the chain and zeroes the record.
void BlockPoolFree(VertexBlockPool* pool);
// Zeroes the record (the blocks are not freed: use it only on a pool whose blocks are gone).
void BlockPoolClear(VertexBlockPool* pool);

// ---- The engine ----------------------------------------------------------------------------------------------

// A vertex in engine units; depth is 0 until the depths are scaled.
struct ScanVertex {
    std::int16_t x = 0, y = 0, depth = 0;
};

// The engine's depth range.
constexpr std::int16_t kScanDepthRange = 0x3FFF;
// Engine units per output pixel.
constexpr int kScanUnitsPerPixel = 4;
// Depth scaling: h, and the scale and offset of an empty depth range (every vertex halfway).
constexpr double kScanDepthHalf = 0.5;
constexpr double kScanEmptyScale = 0.0;
constexpr double kScanEmptyOffset = kScanDepthRange * kScanDepthHalf;
// DepthRangeEmpty's absolute tolerance.
constexpr double kScanDepthRangeTolerance = 1e-9;
// A face hides a point of an edge only when it is nearer by more than this (16-bit depth units): coplanar
// pieces and the faces an edge borders never hide it.
constexpr double kScanHideTolerance = 2.0;

// The engine state the back end and the tests read.
struct ScanEngineState {
    bool active = false;
    std::int16_t range = kScanDepthRange;
    std::int16_t secondValue = 0;
    std::int32_t primitiveCount = 0;
    std::int32_t outputRecord = 0;
    std::int16_t xMin = 0x7FFF, xMax = -0x8000, yMin = 0x7FFF, yMax = -0x8000;
    std::int32_t faceCount = 0;
    std::int32_t outlineCount = 0;
    bool doubleStep = false;
};
extern ScanEngineState ScanEngine;

// Mode of ScanEngineAddPolygon.
constexpr int kScanModeFace = 0;
constexpr int kScanModeOutline = 1;
constexpr int kScanModeEdges = 2;

int ScanEngineInit(std::int16_t range, std::int16_t value);
// Stops the engine (frees its nodes and output); it becomes inactive.
void ScanEngineStop();
// Counts one primitive → 0, or -1 when the engine is not active.
int ScanEngineCount();
// Adds a piece (count <= 8; edge bit n: the edge that ends at vertex n is drawn; bits 8 + n: the producer's
// flags) under the current primitive count → 0, or -1 when the engine is not active or storage fails.
// values and depths (null, or count entries) must live until the run (depths until the scaling).
int ScanEngineAddPolygon(int mode, int count, const ScanVertex* vertices, std::uint16_t edgeBits,
                         std::int32_t record, int flag, const std::int32_t* values, const float* depths);
// 1 when the depth range min..max is empty (|a - b| below the tolerance, or NearlyEqualRel).
int DepthRangeEmpty(double a, double b);
// Maps the float depths of every node to 16-bit depths and finishes every face (its depth plane).
void ScanEngineDepthScale(double min, double max);
// Runs the engine to completion with progress (message 427/7) and a break test at the report points → 0,
// or -1 when the engine is not active or the user broke off (427/5; the engine is stopped).
int ScanEngineRun(void* report);
// The next output record → 0 (more 1), or 0 with more 0 (the engine stopped) past the primitive count; -1
// when the engine is not active.
int ScanEngineNextRecord(int* more);
// The next visible segment of the current output record (engine units; a and marker: the values of its
// start and end vertex) → 0 with more 1, or 0 with more 0 when the record has no more; -1 when the engine is
// not active, no record is current or the next segment belongs to an earlier record.
int ScanEngineNextSegment(std::int16_t* x1, std::int16_t* y1, std::int16_t* x2, std::int16_t* y2,
                          std::int32_t* a, std::int32_t* marker, int* more);
// Engine units to output pixels (rounded).
int ScanEnginePointToPixel(std::int16_t value);

// The run's work T (outlines + 2 x faces) and the report spacing it gets: 30 below 30, 300 from 3000, else
// 0 (the percentage rule).
std::int32_t ScanEngineWork();
std::int32_t ScanReportSpacing(std::int32_t work);

// The report object's dialog: its state word (-1: no dialog shown) and its error tile. Installed by the
// programming interface; without it every report object is taken as having no dialog.
struct ScanReportHooks {
    int (*dialogState)(void* report) = nullptr;
    void (*showError)(void* report, const char* text) = nullptr;
    void (*setErrorTile)(void* report, const char* text) = nullptr;
};
ScanReportHooks ScanReportHooksSet(const ScanReportHooks& hooks);

// The 16-bit depths of the nodes (faces first, then outlines), for the tests of the depth scaling.
std::vector<std::int16_t> ScanEngineNodeDepths();

}  // namespace drafter

// The capture for programs: the per-entity callbacks the capture pipeline runs, the drawing pass over the
// selection set a program names, and the polygon output (message group 373).
//
// A program asks for the drawing as geometry (capture type 6 of CaptureDisplayRun, view_point.h). The pass
// draws every member of the program's set in a plan view of display mode 3; for each entity the begin
// callback decides whether it is recorded (frozen and uncapturable layers are skipped) and with which
// colour, and collects the vertices and faces of polyface meshes into two spools; the end callback closes
// what the entity opened. Filled polygons are written by CapturePolygonOut into two polygon spools. The
// spools are temporary files of the program's private directory (platform/temp_dir.h), opened exclusively.
//
//     CaptureEntityInput in{kind, layer, colour, key};      // what the begin sees of an entity
//     if (CaptureEntityBeginWith(in) == 0) ... draw it ...; CaptureEntityEnd(kind);
//     const CaptureRunRecord& run = CaptureRun();            // what was recorded
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct SelectionSet;
struct PagedFile;

// ---- Constants ----------------------------------------------------------------------------------------

// A layer colour entry that marks a layer not to be captured.
constexpr int kCaptureLayerSkipped = -32700;
// The colour an entity on an off layer is recorded with, negated (ours: no setting names it yet).
constexpr int kCaptureOffColour = 8;
// Entity kinds the callbacks tell apart.
constexpr int kCaptureKindBlockEnd = 13;
constexpr int kCaptureKindBlockRef = 14;
constexpr int kCaptureKindSeqEnd = 17;
constexpr int kCaptureKindPolyline = 19;
constexpr int kCaptureKindVertex = 20;
// Polyline and vertex flags: a polyface mesh; a polyface vertex (0x80) that is a coordinate (with 0x40).
constexpr int kCapturePolyfaceFlag = 0x40;
constexpr int kCaptureVertexFaceFlag = 0x80;
constexpr int kCaptureVertexCoordFlag = 0x40;
// The two run values the identifier is combined with (ours).
constexpr std::uint32_t kCaptureRunValue1 = 0x5A5A0000u;
constexpr std::uint32_t kCaptureRunValue2 = 0x0000A5A5u;

// ---- Records ------------------------------------------------------------------------------------------

// What the begin callback sees of an entity.
struct CaptureEntityInput {
    int kind;
    int layer;
    int colour;
    std::uint32_t key;
    int polylineFlags = 0;
    int vertexFlags = 0;
    Point3 location{};      // a vertex's location (world)
    int faceIndex[4] = {};  // a face vertex's indices (signed: negative hides the edge)
    bool extendedData = false;
};

// The entity record of the capture.
struct CaptureEntityRecord {
    std::uint16_t flags;  // 0x04: the entity carries extended data
    std::int16_t type;
    std::uint32_t key;
    std::uint32_t id;
    std::int16_t colour;
    std::int32_t layer;
};

// What a capture run recorded (the capture writer's side, in memory).
struct CaptureRunRecord {
    std::vector<CaptureEntityRecord> entities;
    std::uint8_t coloursUsed[32];  // a bit per colour 0..255
    int blockLevel;                // blocks open
    int nestedLevel;
    int flushes;
    int vertexCount, faceCount;  // of the polyface mesh in progress
    int polyfaceFaces;           // faces written to the face spool in the run
    int polygons;                // polygons written by CapturePolygonOut
    bool started, broken;
};
const CaptureRunRecord& CaptureRun();
void CaptureRunReset();

// ---- Callbacks ----------------------------------------------------------------------------------------

// → 1 to skip the entity, 0 to go on. The callback form reads the current entity's record.
int CaptureEntityBeginWith(const CaptureEntityInput& in);
int CaptureEntityBegin(int kind, int layer, int colour, std::uint32_t key);
void CaptureEntityEnd(int kind);

// The pass: the members of the program's set drawn in a plan view of display mode 3 → 1 done, 0 broken off
// or nothing to draw.
int CaptureDrawPass(int displayModeWord);
// Where the pass finds the program's selection set (installed by the programs' selection-set services;
// null: no set). Answers the previous one.
using CaptureProgramSetFn = SelectionSet* (*)();
CaptureProgramSetFn CaptureProgramSetHookSet(CaptureProgramSetFn fn);

// One polygon: inlineCount points held, then the rest of totalCount read back from spool (24-byte points)
// → 0. Nothing is written while a polyface mesh is in progress, for fewer than 3 points or a colour below 1.
int CapturePolygonOut(int inlineCount, const Point3* inlinePoints, int edgeFlag, int totalCount,
                      PagedFile* spool, int colour);
// The bytes written to the polygon spool so far in the run (for tests).
std::vector<std::uint8_t> CapturePolygonSpoolBytes();

}  // namespace drafter

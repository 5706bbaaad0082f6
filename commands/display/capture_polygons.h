// The polygon collection of the hidden and shaded display.
//
// While the display mode word of the current viewport (its viewKind) is 2 (hidden) or 3 (shaded), entity
// drawing hands its faces to these hooks: CapturePolygonBegin, then the quads and vectors of the entity, then
// CapturePolygonEnd, which emits the collected outline as one filled polygon (mode 3) to the capture
// (display/capture/capture.h). Each hook has a perspective-or-clipped form for views whose view flags bits
// 0-2 are set. The buffers are allocated by the capture driver (commands/view/view_point.h) for its run:
//
//     PolygonBuffersAlloc();
//     CapturePolygonBegin(facing, kind1, kind2);  CaptureQuad(q); ...  CapturePolygonEnd();
//     PolygonBuffersFree();
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

// Display mode words of a viewport (its viewKind): 0 or 1 plain, 2 hidden, 3 shaded.
constexpr std::int16_t kDisplayModeHidden = 2;
constexpr std::int16_t kDisplayModeShaded = 3;

// ---- Constants (ours) ----------------------------------------------------------------------------------

// The facing bounds of CapturePolygonBegin: a facing below the lower bound is the front face, above the upper
// one the back face; in between the extrusion's eye z decides (|z| below the upper bound: edge on).
constexpr double kFacingLowerBound = -1.0e-8;
constexpr double kFacingUpperBound = 1.0e-8;
// The polygon buffers: the first capacity tried, then kPolygonBufferFallback down to 1.
constexpr int kPolygonBufferFirst = 200;
constexpr int kPolygonBufferFallback = 15;
// Bytes of a buffer point, of a companion entry, and of a point in the overflow stream.
constexpr int kPolygonPointBytes = 24;
constexpr int kPolygonCompanionBytes = 32;

// ---- Polygon collection --------------------------------------------------------------------------------

// A second call while buffers exist is fatal.
void PolygonBuffersAlloc();
void PolygonBuffersFree();

// The state the hooks share (one instance).
struct PolygonCollectState {
    Point3* points;
    std::uint8_t* companion;  // capacity + 1 entries of kPolygonCompanionBytes, zeroed
    std::int16_t capacity;
    int firstCount, firstCapacity;
    std::uint8_t firstClip;
    int secondCount, secondCapacity;  // the second polygon starts at point capacity / 2 + 1
    std::uint8_t secondClip;
    std::int16_t facing;  // 0 draw directly, 1 or -1 collecting
    std::int16_t opaque;
    std::int16_t kind1, kind2;
    std::int16_t singlePoint;
    bool thickness;  // the entity has a thickness
    Vector3 thicknessVector;
    Vector3 extrusion;
    int overflowCount;  // points beyond the capacity in shaded mode
};
const PolygonCollectState& PolygonCollect();
// The entity's thickness and extrusion for the next begin (the entity drawing sets them).
void CapturePolygonEntitySet(const Vector3& extrusion, const Vector3& thickness, bool hasThickness);

void CapturePolygonBegin(double facing, int kind1, int kind2);
void CapturePolygonBeginPerspective();
void CaptureQuad(const Point3 p[4]);
void CaptureQuadPerspective(const Point3 p[4]);
void CapturePolygonEnd();
void CapturePolygonEndPerspective();
void CaptureOpaqueOn();
void CaptureOpaqueOff();
void CapturePolygonClipped(const Point3* points, int n, int flag);
void CapturePolylineEmit(const Point3* points, int n, int flag);
// The collection branch of DrawVectorDirect / DrawVectorClipped: → true when the segment was taken.
bool CaptureVectorCollect(const Point3& a, const Point3& b, bool clipped);

// The capture primitive: n points (display coordinates) to the capture with a mode (0, 1, 2 outlines, 3 a
// filled polygon) and a flag byte. A test may take the primitives in the capture's place (null: the capture
// takes them); answers the previous one.
using CapturePrimitiveWatchFn = void (*)(const Point3* points, int n, int mode, int flag);
CapturePrimitiveWatchFn CapturePrimitiveWatchSet(CapturePrimitiveWatchFn watch);
void CapturePrimitiveEmit(const Point3* points, int n, int mode, int flag);

}  // namespace drafter

// The marker index: the marker points shown on the screen, kept in buckets of screen pixels so that the
// marker nearest to a pick is found without a walk of every marker.
//
// A record is {kind, entity, viewport-set token, pixel x, y, depth} (display/highlight_control.h:
// MarkerRecord); the display reaches the index through MarkerIndexServices, which MarkerIndexInstall fills:
//
//     MarkerIndexInstall();
//     MarkerIndexAdd(MarkerRecord{kMarkerKindPoint, id, ViewportSetToken(node), 120, 80, 0.0});
//     const MarkerRecord* nearest = MarkerNearest(&point);   // display/highlight_control.h
//
// Markers are drawn and erased by complement: a small square of the marker size around the pixel.
// An entity's own marker points are listed by the marker table (marker_points.h: MarkerPointsInSpace),
// which records each new point here.
#pragma once

#include <cstdint>

#include "display/highlight_control.h"

namespace drafter {

// The bucket edge in screen pixels.
constexpr std::int32_t kMarkerBucketPixels = 32;
// The half size of a drawn marker in pixels.
constexpr int kMarkerDrawHalf = 2;

// Installs the index's services into the display.
void MarkerIndexInstall();
// Adds a record (copied) and draws it in the current viewport when its viewport set holds it.
void MarkerIndexAdd(const MarkerRecord& record);
// The number of records (for tests and checks).
int MarkerIndexCount();
// Frees every record without drawing.
void MarkerIndexClear();

}  // namespace drafter

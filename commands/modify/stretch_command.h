// STRETCH: the points of the selected entities that lie inside the selection's crossing window (or
// crossing polygon) move by a displacement; the others stay. Lines move the ends inside, arcs keep their
// height while one end moves, polylines move the vertices inside, dimensions their definition points,
// texts, circles, solids and block references move whole when their defining point is inside. Texts are
// message group 313.
//
//     StretchCommand();      // the command entry of the dispatcher
//
// The window is the one the selection recorded (StretchWindow, input/object_select.h).
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"

namespace drafter {

constexpr int kStretchGroup = 313;
// An arc keeps its height while the new chord times this factor exceeds the old chord.
constexpr double kStretchChordFactor = 2.0;
// Point request flags of the base point.
constexpr std::uint32_t kStretchBaseFlags = 0x4214;

// Modes of StretchEntityPoints.
constexpr int kStretchPreview = 0;
constexpr int kStretchApply = 1;
constexpr int kStretchTest = 2;

struct StretchState {
    Vector3 displacement{0, 0, 0};
    std::int16_t changed = 0;
    int mode = kStretchApply;
    int outside = 0;
};
StretchState& StretchStateGet();

// 1 when the world point, or the point moved by the current entity's thickness along its normal, lies in
// the stretch window; else the outside flag is set and 0.
int StretchPointInside(const Point3* point);
// The hook form of the object-entity layer (editing/object_entity_ops.h).
inline int StretchWindowContains(const Point3* point) {
    return StretchPointInside(point);
}

// Applies the displacement to the points of the current entity inside the window (in the state's mode);
// always kDragContinue.
int StretchEntityPoints(int drag);

// The arc rule: an arc from a to b with bulge, end b moved to b2 → the new bulge (kept height while the
// new chord x kStretchChordFactor exceeds the old chord, else unchanged).
double StretchBulge(const Point3& a, const Point3& b, const Point3& a2, const Point3& b2, double bulge);

int StretchCommand();

}  // namespace drafter

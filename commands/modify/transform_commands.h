// MIRROR (message group 226) and MOVE, COPY, ROTATE and SCALE (message group 229): a selection
// transformed with rubber-band feedback, then applied through the copy context and the selection walker,
// whose flags word is the copy mode:
//
//     mode 0 move, 4 rotate or replace, 12 scale: the sources transformed in place (one in-place step);
//     mode 1 copy: copies under the transform; mode 5 (mirror, keep the sources): copies, then mirrored.
//
// Each command notifies its editor event with the world transform before it applies it (8 scale, 9
// rotate, 10 mirror); the walker's per-entity event 13 lets associative hatches follow.
//
// MirrorEntity mirrors the current entity record by the mirror transform by its type (see the table in
// transform_commands.cpp); texts stay readable unless the mirror-text setting is on (EntityMirrorTextOn).
#pragma once

#include "foundation/object_id.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"

namespace drafter {

// ---- Messages -------------------------------------------------------------------------------------------

constexpr int kMirrorGroup = 226;
constexpr int kMirrorMsgFirst = 1;     // first point of the mirror line
constexpr int kMirrorMsgSecond = 2;    // second point
constexpr int kMirrorMsgCoincide = 3;  // the two points coincide
constexpr int kMirrorMsgDelete = 4;    // delete the source objects? (default no)
constexpr int kMirrorMsgCannot = 5;    // an entity type that cannot be mirrored (%s: its name)

constexpr int kTransformGroup = 229;
constexpr int kTransformMsgReference = 1;         // keyword of the reference option
constexpr int kTransformMsgMultiple = 2;          // keyword list of copy
constexpr int kTransformMsgMoveBase = 3;          // base point of move
constexpr int kTransformMsgCopyBaseMultiple = 4;  // base point (copy with multiple on; rotate and scale)
constexpr int kTransformMsgCopyBase = 5;          // base point, multiple off
constexpr int kTransformMsgSecond = 6;            // second point
constexpr int kTransformMsgAngle = 7;             // rotation angle
constexpr int kTransformMsgNewAngle = 8;          // new angle after a reference
constexpr int kTransformMsgRefAngle = 9;          // reference angle <%s>
constexpr int kTransformMsgFactor = 10;           // scale factor
constexpr int kTransformMsgNewLength = 11;        // new length after a reference
constexpr int kTransformMsgRefLength = 12;        // reference length <%s>

// ---- Codes and request flags ----------------------------------------------------------------------------

constexpr int kMirrorBuilt = 0;
constexpr int kMirrorCoincide = -3;   // the two points coincide: the neutral transform
constexpr int kMirrorUnchanged = -6;  // the angle did not change: the transform stands
// MirrorEntity's answer: the set walk goes on.
constexpr int kMirrorEntityGoOn = -6;

// The copy modes (the selection walker's flags word).
constexpr int kCopyModeMove = 0;
constexpr int kCopyModeCopy = 1;
constexpr int kCopyModeReplace = 4;  // rotate, and mirror replacing the sources
constexpr int kCopyModeKeep = 5;     // mirror keeping the sources
constexpr int kCopyModeScale = 12;

// The request flags of the prompts.
constexpr unsigned kMirrorFirstFlags = 0x10;
constexpr unsigned kMoveDragFlags = 0x4210;
constexpr unsigned kCopyDragFlags = 0x4218;  // keywords allowed: (229,2)
constexpr unsigned kRotateAngleFlags = 0x219;
constexpr unsigned kScaleFactorFlags = 0x1A19;
constexpr unsigned kRotateReferenceFlags = 0x314;
constexpr unsigned kScaleReferenceFlags = 0x1B14;
constexpr unsigned kRotateNewFlags = 0x211;
constexpr unsigned kScaleNewFlags = 0x1A11;
// The drag option bit a "no input yet" answer adds.
constexpr int kTransformDragOption = 2;

// The angle the mirror transform holds before a line was given (no angle of one turn is ever this).
constexpr double kMirrorAngleUnset = -1.0;
// The reference angle and length before the first reference was given.
constexpr double kRotateReferenceDefault = 0.0;
constexpr double kScaleReferenceDefault = 1.0;

// ---- The mirror transform -------------------------------------------------------------------------------

struct MirrorTransformRecord {
    Transform34 transform;  // world coordinates
    double angle;           // twice the line's direction angle, in one turn
    Point3 first;           // the first point of the line (user coordinates)
};
// Builds the mirror in the line from a to b (user coordinates, x and y used) → 0; -3 when the points
// coincide (the identity, the angle unset); -6 when the angle is the one held (the transform stands).
int MirrorTransformBuild(const Point3& a, const Point3& b);
const MirrorTransformRecord& MirrorTransformGet();

// Mirrors the current entity record (see the head of this file) → -6 always; a type that cannot be
// mirrored prints (226,5) and stays as it was.
int MirrorEntity();
// MirrorEntity and the write-back of the record → the walker's "written" answer.
int MirrorEntityStep();

// ---- The commands ---------------------------------------------------------------------------------------

int MirrorCommand();
// Move (moveFlag 1) or copy (0); base: a given base point (user coordinates) or null to ask one.
int MoveCopyCommand(int moveFlag, const Point3* base);
int RotateCommand();
int ScaleCommand();

}  // namespace drafter

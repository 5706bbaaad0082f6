// The copy context: one transform-and-copy operation over a selection of entities.
//
// A command that copies, moves, rotates, scales or mirrors a selection opens one context with the
// transform, lets the selection walker (prompt_pick_edit.h: SelectionApply) call CopyContextStep once per
// entity, and closes it:
//
//     const Vector3 axes[2] = {{c, s, 0}, {-s, c, 0}};
//     CopyContextBegin(&centre, &centre, nullptr, axes);   // a rotation about the centre
//     SelectionApply(set, &CopyContextStep, kWalkObjectModel);
//     CopyContextEnd();
//
// Only one context is open at a time; it lives in a program-wide holder (null exactly when none is open).
// A nested begin is an internal error and ends the program.
//
// The copy of one entity goes through the current-entity record: the record read from the source is
// appended to the source's space (a complex entity takes its vertices or attributes and its sequence end
// as the walker hands them over), and the finished copy is transformed in place by the effective
// transform (the entity classes' TransformBy). The reader stands on the source again after each step.
#pragma once

#include <cstdint>

#include "editing/entity_reader.h"
#include "editing/ext_data_list.h"
#include "foundation/object_id.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"

namespace drafter {

// ---- Module constants
// --------------------------------------------------------------------------------------

// The scale when the caller gives none, and the scale the closed module answers.
constexpr double kCopyDefaultScale = 1.0;
// The exponent that turns a transform's determinant into a uniform length scale (cube root).
constexpr double kCopyScaleExponent = 1.0 / 3.0;
// The size of the copy routines' trailer block.
constexpr int kCopyTrailerBytes = 128;
// The default origin and base point are the world origin; the unit vector is (1, 1, 1).
extern const Point3 kCopyDefaultPoint;

// ---- The context
// -------------------------------------------------------------------------------------------

// Where the global reader stood: the entity read from, and the copy made last.
struct CopyReaderSlot {
    ReaderPosition position;
    double contextReals[3];  // the packed codec's context reals (editing/packed_codec.h)
};

struct CopyContext {
    CopyReaderSlot source;
    CopyReaderSlot target;
    double scale;
    Transform34 transform;
    Point3 base;
    double effectiveScale;
    double work1[5];
    Point3 transformedBase;
    double work2[3];
    ExtDataList extData;
    std::uint8_t trailer[kCopyTrailerBytes];
    // Ours: the top-level copy being made (a complex entity is finished at its sequence end).
    ObjectId pendingCopy;
    std::int32_t copies;    // top-level copies made in this context
    std::int32_t failures;  // copies the entity's class could not transform (erased again)
    ObjectId lastCopy;      // the top-level copy finished last (a complex entity's header)
};

// The open context (null when none is open).
CopyContext* CopyContextCurrent();

// ---- Operations
// --------------------------------------------------------------------------------------------

// Opens the context (see the head of this file). base: null for none; origin: null for the world
// origin; scale: null for kCopyDefaultScale; axes: two consecutive vectors (x, y) of the target system,
// null for the identity rotation. A base point is moved to the origin before the transform applies. A
// context already open ends the program.
void CopyContextBegin(const Point3* base, const Point3* origin, const double* scale, const Vector3* axes);
// The per-entity callback of the selection walker: copies the current entity (the record) under the
// effective transform. → the extended-data result (ExtDataRemaining of the record's list: 0 or
// negative when nothing remains).
int CopyContextStep();
// The second entry with the same body, for callers that take its address.
int CopyContextStepEntry();
// The in-place step of the moving modes (move, rotate, scale): the current top-level entity transformed
// by CopyContextTransform through its class's TransformBy and written (its vertices, attributes and
// sequence end go with it) → kWalkStepWritten, so that the walker writes nothing again. The record keeps
// the values read before the transform.
int CopyContextTransformInPlace();
// The same step with a transform of the caller's → kWalkStepWritten.
int CurrentEntityTransformInPlace(const Matrix44& matrix);
// Seeks the reader to the saved slot, copies it into target and copies the entity found there (the
// record decoded from it) → the step's result.
int CopyContextStepFrom(const CopyReaderSlot* positions, CopyReaderSlot* target);
// The effective transform: the base point through the transform (b'), then a uniform scale s about b'
// composed after it. Valid until the next call.
const Transform34& CopyContextTransform();
// Replaces the transform by its inverse and starts the copy again.
void CopyContextInvert();
// Puts the reader on the copy made last (the target slot).
void CopyContextTargetBuffer();
// Copies the trailer block into out (kCopyTrailerBytes bytes).
void CopyContextTrailerGet(void* out);
// The effective scale of the open context; kCopyDefaultScale when none is open.
double CopyContextScale();
// Releases the extended-data list and frees the context.
void CopyContextEnd();
// Opens a context from a transform given as rows (column 0 the x axis, 1 the y axis, 3 the origin): the
// axes normalised, the scale the cube root of the determinant. → 1; 0 (nothing opened) for a mirroring
// transform or a negative determinant. A zero determinant gives scale 0.
int CopyContextFromTransform(const Transform34& matrix);
int CopyContextFromTransformEntry(const Transform34& matrix);

// ---- Helpers
// -----------------------------------------------------------------------------------------------

// The Matrix44 of a Transform34 (the fourth row 0, 0, 0, 1).
Matrix44 CopyMatrixOf(const Transform34& t);

}  // namespace drafter

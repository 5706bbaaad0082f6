// Transform34: the 3 x 4 affine transform with an identity mask.
//
// Every coordinate-system change of the drawing model (user coordinate systems, the object coordinate
// system of a normal, block insertion, view transforms) goes through this record. Beside the twelve
// numbers it keeps a 16-bit mask: bits 0-11 say which elements may differ from the identity, so that
// TransformPoint can skip every multiplication by one and every addition of zero; bits 12-15 say what
// kind of transform it is, so that inversion can take the transpose path for rigid transforms.
//
// The mask invariant: a clear bit among 0-11 guarantees that the element is exactly its identity value
// (1 on the diagonal, zero of either sign elsewhere). Every operation here keeps it true; code that
// writes an element directly must call UpdateTransformMask afterwards, or TransformPoint ignores the
// change.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/point_vector.h"

namespace drafter {

// Rows r = 0..2, columns c = 0..3; columns 0-2 are the linear part, column 3 the translation. A point p
// maps to (row r . (p, 1)). Built only by TransformSetIdentity and the builders below.
struct Transform34 {
    double m[3][4];
    uint16_t mask;
};

// --- Mask bits -----------------------------------------------------------------------------------------

// Bit (4 r + c) of the mask belongs to element (r, c).
constexpr uint16_t TransformElementBit(int row, int column) {
    return static_cast<uint16_t>(1u << (4 * row + column));
}
// Bits 0-11: every element.
constexpr uint16_t kTransformElementBits = 0x0FFF;
// The whole linear part (columns 0-2).
constexpr uint16_t kTransformLinearBits = 0x0777;
// The translation column.
constexpr uint16_t kTransformTranslationBits = 0x0888;
// The x and y scale elements (0,0) and (1,1).
constexpr uint16_t kTransformXyScaleBits = 0x0021;
// The three diagonal elements.
constexpr uint16_t kTransformDiagonalBits = 0x0421;
// Every linear element of the z row and the z column.
constexpr uint16_t kTransformZBits = 0x0744;
// Those plus the z translation: any of them makes the transform three-dimensional.
constexpr uint16_t kTransformZAndTranslationBits = 0x0F44;
// Kind flags. Bit 12 is never set and is dropped by inversion.
constexpr uint16_t kTransformKindBits = 0xF000;
constexpr uint16_t kTransformUnusedFlag = 0x1000;
// The linear part may be non-orthonormal: inversion must use the full inverse.
constexpr uint16_t kTransformGeneral = 0x2000;
// TransformAnalyse has run; the non-similar flag is valid.
constexpr uint16_t kTransformAnalysed = 0x4000;
// The rows of the linear part are not of equal length or not mutually orthogonal.
constexpr uint16_t kTransformNonSimilar = 0x8000;

// --- Module constants ----------------------------------------------------------------------------------

// The identity rows (1,0,0,0), (0,1,0,0), (0,0,1,0); their first three elements double as the world X, Y
// and Z axes.
extern const double TransformIdentityRows[3][4];
// The origin constant of the builders: TransformFromAxes skips the translation when handed this very
// object.
extern const Point3 TransformOrigin;

// --- Operations ----------------------------------------------------------------------------------------

// Copies the identity rows into t and clears the mask. Returns 0.
int TransformSetIdentity(Transform34* t);

// Recomputes bits 0-11 exactly from the elements (diagonal compared with 1, others with zero, so -0 counts
// as zero; a not-a-number element always sets its bit), clears bits 12-15, stores and returns the word.
uint16_t UpdateTransformMask(Transform34* t);

// out = the inverse of t: the transpose of the linear part, or its full inverse when t has the general
// flag, and translation -(R^-1 . t). The general, analysed and non-similar flags carry over; bit 12 is
// dropped. out may be t (the source is copied first). A singular general transform yields non-finite
// elements. Returns out->mask.
uint16_t InvertTransform(Transform34* out, const Transform34* t);

// out = the linear part of t applied to in, plus the translation when is_point is non-zero. Terms whose
// element is the identity value by the mask, or whose input coordinate is exactly zero, are skipped;
// with a zero mask out is in, bit for bit. out may be in.
//
// Inline (below): the plain product, which a caller transforming many points gets without a call; the
// rare result that the skipped terms could change (a zero or not-a-number coordinate) is made again term
// by term, so the bits are always those of TransformPointSparse.
inline void TransformPoint(Point3* out, const Point3* in, const Transform34* t, int is_point);

// The same product term by term, as the mask describes it; gives the same bits as TransformPoint.
void TransformPointSparse(Point3* out, const Point3* in, const Transform34* t, int is_point);

// out = second x first (applying out equals applying first, then second). Kind bits are the OR of both
// operands' with the analysed flag cleared. out may alias either operand. Returns out->mask.
uint16_t ComposeTransforms(Transform34* out, const Transform34* first, const Transform34* second);

// Element (r, c) = column c's component r: c0..c2 the axis vectors, c3 the origin. Returns the mask.
uint16_t TransformFromColumns(Transform34* t, const Vector3* c0, const Vector3* c1, const Vector3* c2,
                              const Point3* c3);

// As TransformFromColumns, then sets the general flag when the linear part differs from the identity.
uint16_t TransformFromColumnsGeneral(Transform34* t, const Vector3* c0, const Vector3* c1, const Vector3* c2,
                                     const Point3* c3);

// Column 3 = p; the mask is recomputed (kind flags cleared). Returns the mask.
uint16_t SetTransformTranslation(Transform34* t, const Point3* p);

// The frame of an x and a y axis (axes[0], axes[1], used unchanged) with z = x cross y normalised (the
// plain cross product when it cannot be normalised), at origin. Either may be null: no axes gives the
// identity linear part, no origin the origin constant. Returns the mask.
uint16_t TransformFromAxes(Transform34* t, const Point3* origin, const Vector3* axes);

// World coordinates to the object coordinate system of normal n (rows: the object axes). The identity for
// a normal along +Z by the exact test, and for one too short to give a frame.
void TransformToNormal(Transform34* t, const Vector3* n);

// The object coordinate system of normal n to world (columns: the object axes). The identity in the same
// cases as TransformToNormal, whose inverse it is for a unit n.
void TransformFromNormal(Transform34* t, const Vector3* n);
// The transform of the plane whose normal is n (its object coordinate system to world).
inline void PlaneTransformOfNormal(Transform34* t, const Vector3* n) {
    TransformFromNormal(t, n);
}

// Block insertion: the frame of TransformFromAxes, then a shear by the oblique angle (acting first, in the
// block's own coordinates) and a scale of each column by its factor (scales: three doubles). Any argument
// after t may be null. Sets the general flag when it shears or scales. Returns the mask.
uint16_t TransformFromInsertion(Transform34* t, const Point3* origin, const double* scales,
                                const Vector3* axes, const double* oblique_angle);

// Analyses t once: sets the analysed flag and, when the rows of the linear part are not of equal length
// or not mutually orthogonal, the non-similar flag; writes the determinant of the linear part into *det
// (+MinDeterminant when its magnitude is below MinDeterminant). When t is already analysed it returns at
// once without writing *det. Returns the mask.
uint16_t TransformAnalyse(Transform34* t, double* det);

// 1 when normals n1 and n2 give the same object coordinate system, 0 otherwise.
int SameNormalFrame(const Vector3* n1, const Vector3* n2);

// The frame whose third row is dir normalised, first row world Z x dir normalised. For dir along world Z:
// the identity, or a half turn about y when dir points down. The identity for a dir too short to
// normalise. Returns the mask.
uint16_t TransformWithZRow(Transform34* t, const Vector3* dir);

// The display side's operation that installs a view transform in the current viewport (and its inverse
// beside it). The geometry library cannot call the display layer directly, so the display side installs
// it here at start-up.
using ViewportSetViewTransformHook = void (*)(const Transform34* view);
// Installs the hook (null removes it); returns the previous one.
ViewportSetViewTransformHook SetViewportSetViewTransformHook(ViewportSetViewTransformHook hook);

// Builds TransformWithZRow(dir) and hands it to the installed viewport hook; does nothing else when no
// hook is installed.
void ViewTransformFromDirection(const Vector3* dir);

// The first two rows of the rotation about the unit axis a by the angle with sine s and cosine c, in the
// row-vector form (the transpose of the column-vector rotation by that angle):
// row 0 = (c + (1-c)a0^2, (1-c)a0a1 + s a2, (1-c)a0a2 - s a1),
// row 1 = ((1-c)a0a1 - s a2, c + (1-c)a1^2, (1-c)a1a2 + s a0).
void AxisRotationRows(double out[2][3], const Vector3* a, double s, double c);

// out[0] = world X (1,0,0), out[1] = world Y (0,1,0), taken from the identity rows.
void WorldXYAxes(Vector3 out[2]);

// --- TransformPoint, inline ----------------------------------------------------------------------------

namespace transform34_detail {

// The term-by-term product as the mask describes it (TransformPointSparse, and the rare results of the
// inline product that it must make again). Inline so that a caller's loop has no call in it and keeps the
// transform's elements in registers.
inline void TermProduct(Point3* out, double x, double y, double z, const double (*m)[4], uint16_t k,
                        int is_point) {
    double nx = x, ny = y, nz = z;
    if ((k & kTransformLinearBits) != 0) {
        // A clear diagonal bit means the element is exactly 1: the term is the coordinate itself. A term
        // whose input coordinate is exactly zero adds nothing.
        nx = ((k & 0x001) && x != 0.0) ? m[0][0] * x : x;
        if ((k & 0x002) && y != 0.0) nx += m[0][1] * y;
        if ((k & 0x004) && z != 0.0) nx += m[0][2] * z;
        ny = ((k & 0x020) && y != 0.0) ? m[1][1] * y : y;
        if ((k & 0x010) && x != 0.0) ny += m[1][0] * x;
        if ((k & 0x040) && z != 0.0) ny += m[1][2] * z;
        if ((k & kTransformZBits) != 0) {
            nz = ((k & 0x400) && z != 0.0) ? m[2][2] * z : z;
            if ((k & 0x100) && x != 0.0) nz += m[2][0] * x;
            if ((k & 0x200) && y != 0.0) nz += m[2][1] * y;
        }
    }
    if (is_point) {
        if (k & 0x008) nx += m[0][3];
        if (k & 0x080) ny += m[1][3];
        if (k & 0x800) nz += m[2][3];
    }
    out->x = nx;
    out->y = ny;
    out->z = nz;
}

}  // namespace transform34_detail

// With a linear part the plain product is computed, summed in the order of the term-by-term product
// (x and y two lanes at a time where SSE2 is there). By the mask invariant every term that product skips
// is here a zero (an element that is exactly 0 times a coordinate, or any element times a zero
// coordinate; an element that is exactly 1 gives the coordinate itself), and adding a zero changes a sum
// at most in the sign of a zero result; a non-finite element or coordinate can turn a skipped term into
// not-a-number. So a result with a zero or not-a-number coordinate is made again term by term, and every
// other result is bit for bit the one of the term-by-term product. The test for it is one product of the
// results compared with zero (an underflow to zero merely takes the exact path).
inline void TransformPoint(Point3* out, const Point3* in, const Transform34* t, int is_point) {
    const uint16_t k = t->mask;
    const double(*m)[4] = t->m;
    if (k & kTransformZBits) {
        // Three-dimensional linear part.
#if defined(__SSE2__)
        const __m128d x = _mm_set1_pd(in->x), y = _mm_set1_pd(in->y), z = _mm_set1_pd(in->z);
        __m128d xy = _mm_add_pd(_mm_mul_pd(_mm_set_pd(m[1][0], m[0][0]), x),
                                _mm_mul_pd(_mm_set_pd(m[1][1], m[0][1]), y));
        xy = _mm_add_pd(xy, _mm_mul_pd(_mm_set_pd(m[1][2], m[0][2]), z));
        // z in both lanes; (2,0) and (2,2) commute with the term-by-term order.
        __m128d zz = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(m[2][0]), x), _mm_mul_pd(_mm_set1_pd(m[2][2]), z));
        zz = _mm_add_pd(zz, _mm_mul_pd(_mm_set1_pd(m[2][1]), y));
        if (is_point) {
            xy = _mm_add_pd(xy, _mm_set_pd(m[1][3], m[0][3]));
            zz = _mm_add_pd(zz, _mm_set1_pd(m[2][3]));
        }
        const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_mul_pd(xy, zz));
        if (_mm_movemask_pd(_mm_cmplt_pd(_mm_setzero_pd(), magnitude)) == 3) [[likely]] {
            _mm_storeu_pd(&out->x, xy);
            _mm_store_sd(&out->z, zz);
            return;
        }
#else
        const double x = in->x, y = in->y, z = in->z;
        const double tx = is_point ? m[0][3] : 0.0, ty = is_point ? m[1][3] : 0.0,
                     tz = is_point ? m[2][3] : 0.0;
        const double nx = m[0][0] * x + m[0][1] * y + m[0][2] * z + tx;
        const double ny = m[1][0] * x + m[1][1] * y + m[1][2] * z + ty;
        const double nz = m[2][0] * x + m[2][2] * z + m[2][1] * y + tz;
        if (std::fabs(nx * ny * nz) > 0.0) [[likely]] {
            out->x = nx;
            out->y = ny;
            out->z = nz;
            return;
        }
#endif
    } else if (k & kTransformLinearBits) {
        // Planar linear part: z is left as it is, and moved only by its translation.
        const double z = in->z;
        const double nz = (is_point && (k & 0x800)) ? z + m[2][3] : z;
#if defined(__SSE2__)
        __m128d xy = _mm_add_pd(_mm_mul_pd(_mm_set_pd(m[1][0], m[0][0]), _mm_set1_pd(in->x)),
                                _mm_mul_pd(_mm_set_pd(m[1][1], m[0][1]), _mm_set1_pd(in->y)));
        if (is_point) xy = _mm_add_pd(xy, _mm_set_pd(m[1][3], m[0][3]));
        const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), xy);
        if (_mm_movemask_pd(_mm_cmplt_pd(_mm_setzero_pd(), magnitude)) == 3) [[likely]] {
            _mm_storeu_pd(&out->x, xy);
            out->z = nz;
            return;
        }
#else
        const double x = in->x, y = in->y;
        const double nx = m[0][0] * x + m[0][1] * y + (is_point ? m[0][3] : 0.0);
        const double ny = m[1][0] * x + m[1][1] * y + (is_point ? m[1][3] : 0.0);
        if (std::fabs(nx * ny) > 0.0) [[likely]] {
            out->x = nx;
            out->y = ny;
            out->z = nz;
            return;
        }
#endif
    } else {
        // No mask: the point as it is. Translation only: added where its bit is set.
        double nx = in->x, ny = in->y, nz = in->z;
        if (is_point && (k & kTransformTranslationBits)) {
            if (k & 0x008) nx += m[0][3];
            if (k & 0x080) ny += m[1][3];
            if (k & 0x800) nz += m[2][3];
        }
        out->x = nx;
        out->y = ny;
        out->z = nz;
        return;
    }
    transform34_detail::TermProduct(out, in->x, in->y, in->z, m, k, is_point);
}

}  // namespace drafter

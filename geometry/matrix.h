// General 4 x 4 and 3 x 3 matrices, quaternions, scale triples and raw 4 x 4 helpers.
//
// Matrices are row-major: element (r, c) of a Matrix44 is m[r * 4 + c]. The main convention is the
// column vector: a point p maps to M . (p, 1), the translation sits in column 3 and the last row is the
// projective row. A few callers use the row-vector form (p . M, translation in row 3); those operations
// carry "TimesMatrix" in their names.
//
// Nothing here tests for singular input: an inverse of a singular matrix, the reciprocal of a zero scale
// or the normalisation of a zero column gives non-finite values. Callers guarantee regular input.
//
// Member-style operations take the object they work on as the first argument ("this"), and out
// arguments may alias inputs wherever noted.
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

// --- Value types ---------------------------------------------------------------------------------------

// 4 x 4 matrix, row-major. Default construction gives the identity.
struct Matrix44 {
    double m[16];

    constexpr Matrix44() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    double& At(int r, int c) { return m[r * 4 + c]; }
    double At(int r, int c) const { return m[r * 4 + c]; }
    double* Data() { return m; }
    const double* Data() const { return m; }
};

// 3 x 3 matrix for 2-D affine work, row-major. Default construction gives the identity.
struct Matrix33 {
    double m[9];

    constexpr Matrix33() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

    double& At(int r, int c) { return m[r * 3 + c]; }
    double At(int r, int c) const { return m[r * 3 + c]; }
};

// Rotation quaternion, scalar part first. Default construction gives the identity rotation.
struct Quaternion {
    double w = 1.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Scale factors along x, y and z. Default construction gives (1, 1, 1).
struct Scale3 {
    double sx = 1.0;
    double sy = 1.0;
    double sz = 1.0;
};

// The identity Matrix44 (the plane constructors hand it out for the world XY plane).
extern const Matrix44 IdentityMatrix44;

// --- Matrix44 ------------------------------------------------------------------------------------------

// Both set m to the identity and return m.
Matrix44* Matrix44Identity(Matrix44* m);
Matrix44* Matrix44SetIdentity(Matrix44* m);
// Copies the sixteen elements of src into m; returns m.
Matrix44* Matrix44Copy(Matrix44* m, const Matrix44* src);
// out = a x b; out may be a or b. Returns out.
Matrix44* Matrix44Multiply(Matrix44* out, const Matrix44* a, const Matrix44* b);
// m = by x m. Returns m.
Matrix44* Matrix44PreMultiply(Matrix44* m, const Matrix44* by);
// out = m x by; out may be m or by. Returns out.
Matrix44* Matrix44Product(const Matrix44* m, Matrix44* out, const Matrix44* by);
// out = the inverse of m (out may be m): a cofactor inverse when the last row is (0, 0, 0, 1) within
// InverseTolerance (the last row of the result is then exactly (0, 0, 0, 1)), otherwise Gauss-Jordan
// elimination with partial pivoting. Returns out.
Matrix44* Matrix44Inverse(const Matrix44* m, Matrix44* out);
// m = the inverse of m. Returns m.
Matrix44* Matrix44Invert(Matrix44* m);
// 1 when every element of m is within t of the one of other (inclusive), otherwise 0.
int Matrix44Near(const Matrix44* m, const Matrix44* other, double t);
// 1 when m and other are not Matrix44Near within GeomTolerance.
int Matrix44Differs(const Matrix44* m, const Matrix44* other);
// 1 when the three axis columns have lengths pairwise within t and are mutually orthogonal
// (|ci . cj| <= t * max(Li, Lj)).
int Matrix44IsSimilarity(const Matrix44* m, double t);
// Only the orthogonality tests of Matrix44IsSimilarity.
int Matrix44IsOrthogonal(const Matrix44* m, double t);
// The determinant of the upper-left 3 x 3.
double Matrix44Determinant3(const Matrix44* m);
// Columns 0..2 = x, y, z, column 3 = origin, last row (0, 0, 0, 1). Returns m.
Matrix44* Matrix44FromAxes(Matrix44* m, const Point3* origin, const Vector3* x, const Vector3* y,
                           const Vector3* z);
// Reads the four columns back. Any out argument may be null.
void Matrix44GetAxes(const Matrix44* m, Point3* origin, Vector3* x, Vector3* y, Vector3* z);
// out = the identity with column 3 = v. Returns out.
Matrix44* Matrix44Translation(const Vector3* v, Matrix44* out);
// The lengths of the three axis columns; sz negated when Matrix44Determinant3 is negative. Returns out.
Scale3* Matrix44ScaleFactors(Scale3* out, const Matrix44* m);
// Divides each axis column of m by its length (no zero test) and writes the lengths into out; when the
// normalised matrix has a negative determinant, column 2 and sz are negated. Returns out.
Scale3* Matrix44RemoveScale(Scale3* out, Matrix44* m);

// --- Points and vectors through a Matrix44 ---------------------------------------------------------------

// Column-vector form: out = M . (p, 1), divided by the projective row when the last row is not exactly
// (0, 0, 0, 1). out may be p. Returns out.
Point3* Point3Transform(Point3* out, const Matrix44* m, const Point3* p);
// Point3Transform through a temporary.
Point3* Matrix44MapPoint(Point3* out, const Matrix44* m, const Point3* p);
// p = M . p. Returns p.
Point3* Point3TransformBy(Point3* p, const Matrix44* m);
// out = the 3 x 3 part of M times v; out may be v. Returns out.
Vector3* Vector3Transform(Vector3* out, const Matrix44* m, const Vector3* v);
// The 3 x 3 part of M times v, as a new vector.
Vector3 TransformVectorBy(const Matrix44* m, const Vector3* v);
// v = the 3 x 3 part of M times v. Returns v.
Vector3* Vector3TransformBy(Vector3* v, const Matrix44* m);
// Row-vector form: out = (p, 1) . M, divided by w = (p, 1) . column 3 when column 3 is not exactly
// (0, 0, 0, 1). out may be p. Returns out.
Point3* Point3TimesMatrix(Point3* out, const Point3* p, const Matrix44* m);
Point3* Point3TimesMatrixInPlace(Point3* p, const Matrix44* m);
// Row-vector form of the 3 x 3 part: out = v . M3. out may be v. Returns out.
Vector3* Vector3TimesMatrix(Vector3* out, const Vector3* v, const Matrix44* m);
Vector3* Vector3TimesMatrixInPlace(Vector3* v, const Matrix44* m);

// --- Scale3 --------------------------------------------------------------------------------------------

// (1, 1, 1). Returns s.
Scale3* Scale3Default(Scale3* s);
Scale3* Scale3Init(Scale3* s, double sx, double sy, double sz);
// (f, f, f). Returns s.
Scale3* Scale3Uniform(Scale3* s, double f);
Scale3* Scale3Assign(Scale3* s, const Scale3* src);
// out = (1/sx, 1/sy, 1/sz), no zero test; out may be s. Returns out.
Scale3* Scale3Reciprocal(Scale3* out, const Scale3* s);
// 1 when the three factors are pairwise within t.
int Scale3IsUniform(const Scale3* s, double t);
// out = diag(sx, sy, sz, 1). Returns out.
Matrix44* Scale3ToMatrix(const Scale3* s, Matrix44* out);

// --- Quaternion ----------------------------------------------------------------------------------------

// (1, 0, 0, 0). Returns q.
Quaternion* QuaternionDefault(Quaternion* q);
Quaternion* QuaternionAssign(Quaternion* q, const Quaternion* src);
// The rotation by angle (radians) about axis (normalised here, no zero test). Returns q.
Quaternion* QuaternionFromAxisAngle(Quaternion* q, double angle, const Vector3* axis);
Quaternion* QuaternionSetAxisAngle(Quaternion* q, double angle, const Vector3* axis);
// out = a (x) b (Hamilton product; applying out = applying b, then a). out may alias a or b.
Quaternion* QuaternionProduct(Quaternion* out, const Quaternion* a, const Quaternion* b);
// out = q (x) r; aliasing allowed. Returns out.
Quaternion* QuaternionMultiply(const Quaternion* q, Quaternion* out, const Quaternion* r);
// Negates all four components (the same rotation). Returns q.
Quaternion* QuaternionNegate(Quaternion* q);
// The rotation angle in [0, 2 pi); the axis goes to *axis, oriented so that it does not oppose the axis
// passed in (the angle becomes 2 pi - angle then). For an angle below GeomTolerance the result is 0 and
// *axis keeps what was passed in.
double QuaternionToAxisAngle(const Quaternion* q, Vector3* axis);
// out = the rotation matrix of the unit quaternion q (column-vector form). Returns out.
Matrix44* Matrix44FromQuaternion(const Quaternion* q, Matrix44* out);
// q = the quaternion of the rotation in the upper 3 x 3 of m (sixteen doubles, row-major). Returns q.
Quaternion* QuaternionFromMatrix(Quaternion* q, const double* m);
// out = the rotation that turns direction a into direction b. For opposite directions it turns by pi
// about hint when hint is perpendicular to a, otherwise about AnyPerpendicular(a). Returns out.
Quaternion* QuaternionBetween(const Vector3* a, Quaternion* out, const Vector3* b, const Vector3* hint);

// --- Matrix33 ------------------------------------------------------------------------------------------

Matrix33* Matrix33Assign(Matrix33* m, const Matrix33* src);
// out = a x b through a temporary (out may alias either). Returns out.
Matrix33* Matrix33Multiply(Matrix33* out, const Matrix33* a, const Matrix33* b);
// out = the inverse of m by cofactors over the determinant, no singularity test; out may be m.
Matrix33* Matrix33Inverse(const Matrix33* m, Matrix33* out);
// out = the transpose of m; out may be m. Returns out.
Matrix33* Matrix33Transpose(const Matrix33* m, Matrix33* out);
// out = the identity with (0, 2) = v.x and (1, 2) = v.y. Returns out.
Matrix33* Matrix33Translation(const Vector2* v, Matrix33* out);

// --- Raw 4 x 4 helpers on sixteen row-major doubles ----------------------------------------------------

void SetIdentity44(double* m);
// out = the identity with column 3 = v (three doubles).
void TranslationMatrix44(const double* v, double* out);
// out = p x q through a temporary (out may alias p or q).
void Multiply44(const double* p, const double* q, double* out);
// out = the upper three rows of m (twelve doubles suffice) applied to point p, translation added.
// out may be p.
void TransformPointPlain(double* out, const double* m, const double* p);
// out = the 3 x 3 part of m applied to v. out may be v.
void TransformVectorPlain(double* out, const double* m, const double* v);
// The object-to-world frame of the normal n (columns x, y, n, last row (0, 0, 0, 1)) by the arbitrary-axis
// rule; the identity when n is within NearPlusZFactor of +Z. n is not tested for zero length.
void ArbitraryAxisMatrix44(const double* n, double* out);
// Rotations about the world axes by angle * AngleUnitFactor (column-vector form, counter-clockwise).
void RotationMatrixX(double angle, double* out);
void RotationMatrixY(double angle, double* out);
void RotationMatrixZ(double angle, double* out);
// out = p x q, computed into a temporary and stored with Matrix44CopyRaw.
void Multiply44Raw(const double* p, const double* q, double* out);
// out = the inverse of the rigid transform in the upper three rows of src: transposed rotation and
// translation -R^T t; last row (0, 0, 0, 1). out must not be src.
void RigidInverse44(const double* src, double* out);
// out = rows (3 x 4, twelve doubles) applied to the point v (translation added) or to the vector v
// (3 x 3 part only). out may be v.
void TransformPoint34Raw(double* out, const double* rows, const double* v);
void TransformVector34Raw(double* out, const double* rows, const double* v);
// out = the upper three rows of src, read column by column with GetMatrixColumn, and a last row
// (0, 0, 0, 1). out may be src.
void Matrix44AffineCopy(const double* src, double* out);
// Normalises axis in place and builds two unit vectors first and second with (first, second, axis)
// mutually perpendicular (second = first x axis). 1 on success, 0 when axis cannot be normalised.
int PerpendicularPair(double* first, double* second, double* axis);

// Copies elements (0, i), (1, i), (2, i) of the row-major 4 x 4 matrix into out.
void GetMatrixColumn(Point3* out, const double* matrix, int i);
// Writes p (or x, y, z) into elements (0, i), (1, i), (2, i) of the row-major 4 x 4 matrix.
void SetMatrixColumn(double* matrix, int i, const Point3* p);
void SetMatrixColumnValues(double* matrix, int i, double x, double y, double z);
// Copies sixteen doubles from src to dst.
void Matrix44CopyRaw(double* dst, const double* src);

}  // namespace drafter

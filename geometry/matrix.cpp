// General matrices, quaternions, scale triples and raw 4 x 4 helpers.
#include "geometry/matrix.h"

#include <cmath>

namespace drafter {

// Builds, multiplies, inverts and takes apart 4 x 4 and 3 x 3 matrices, scale triples and rotation
// quaternions. Matrices are row-major and mostly serve column vectors: translation sits in the
// last column, and in a x b the factor b acts first. The TimesMatrix functions use the row-vector
// form instead, with translation in the last row. Many typed functions hand their arrays to
// helpers on plain doubles. Many results are built in locals so that output may be input, but some
// helpers write the output first and need separate arrays. Inverses divide without testing, so
// their input must be non-singular.
const Matrix44 IdentityMatrix44;

namespace {

// Elements of a row-major 4 x 4 array.
inline double& E(double* m, int r, int c) { return m[r * 4 + c]; }
inline double E(const double* m, int r, int c) { return m[r * 4 + c]; }

// out = a x b; out must alias neither.
void Multiply44Into(double* out, const double* a, const double* b) {
    for (int r = 0; r < 4; ++r) {
        const double* row = a + r * 4;
        for (int c = 0; c < 4; ++c) {
            out[r * 4 + c] = row[0] * b[c] + row[1] * b[4 + c] + row[2] * b[8 + c] + row[3] * b[12 + c];
        }
    }
}

// Length of the upper three entries of column c, which is the scale the matrix applies along that
// axis.
double ColumnLength(const double* m, int c) {
    return LengthFromCoords(E(m, 0, c), E(m, 1, c), E(m, 2, c));
}

// Dot product of the upper three entries of columns i and j; 0 means the two axes are
// perpendicular.
double ColumnDot(const double* m, int i, int j) {
    return E(m, 0, i) * E(m, 0, j) + E(m, 1, i) * E(m, 1, j) + E(m, 2, i) * E(m, 2, j);
}

// The three dot-product tests shared by the similarity and orthogonality tests.
int AxesOrthogonal(const double* m, const double* len, double t) {
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            // Dividing the dot product by the longer length leaves the shorter column's projection
            // on the longer one, so t bounds a length and not an angle. Two columns of length 1000
            // pass with t = 0.001 while their dot product is at most 1.
            if (AbsValue(ColumnDot(m, i, j)) > t * MaxReal(len[i], len[j])) return 0;
        }
    }
    return 1;
}

// Determinant of the upper left 3 x 3 part. A negative value means the axes are mirrored, which
// the scale functions rely on.
double Determinant3(const double* m) {
    // Expanded along column 0.
    return E(m, 0, 0) * (E(m, 1, 1) * E(m, 2, 2) - E(m, 1, 2) * E(m, 2, 1)) -
           E(m, 1, 0) * (E(m, 0, 1) * E(m, 2, 2) - E(m, 0, 2) * E(m, 2, 1)) +
           E(m, 2, 0) * (E(m, 0, 1) * E(m, 1, 2) - E(m, 0, 2) * E(m, 1, 1));
}

// The affine inverse: cofactors of the 3 x 3 part, translation -(A^-1 t), last row exactly (0, 0, 0, 1).
void AffineInverse(const double* s, double* out) {
    // The 3 x 3 part must be non-singular, as its determinant is the divisor.
    const double d = 1.0 / Determinant3(s);
    // The result is built in r because s and out are the same array when Matrix44Invert is the
    // caller.
    double r[16];
    E(r, 0, 0) = (E(s, 1, 1) * E(s, 2, 2) - E(s, 1, 2) * E(s, 2, 1)) * d;
    E(r, 0, 1) = (E(s, 0, 2) * E(s, 2, 1) - E(s, 0, 1) * E(s, 2, 2)) * d;
    E(r, 0, 2) = (E(s, 0, 1) * E(s, 1, 2) - E(s, 0, 2) * E(s, 1, 1)) * d;
    E(r, 1, 0) = (E(s, 1, 2) * E(s, 2, 0) - E(s, 1, 0) * E(s, 2, 2)) * d;
    E(r, 1, 1) = (E(s, 0, 0) * E(s, 2, 2) - E(s, 0, 2) * E(s, 2, 0)) * d;
    E(r, 1, 2) = (E(s, 0, 2) * E(s, 1, 0) - E(s, 0, 0) * E(s, 1, 2)) * d;
    E(r, 2, 0) = (E(s, 1, 0) * E(s, 2, 1) - E(s, 1, 1) * E(s, 2, 0)) * d;
    E(r, 2, 1) = (E(s, 0, 1) * E(s, 2, 0) - E(s, 0, 0) * E(s, 2, 1)) * d;
    E(r, 2, 2) = (E(s, 0, 0) * E(s, 1, 1) - E(s, 0, 1) * E(s, 1, 0)) * d;
    for (int i = 0; i < 3; ++i) {
        // Uses the inverse rows just computed, so it has to follow the nine cofactor lines. For a
        // scale of 2 with translation (6, 0, 0) the first entry becomes -(0.5 * 6) = -3.
        E(r, i, 3) = -(E(r, i, 0) * E(s, 0, 3) + E(r, i, 1) * E(s, 1, 3) + E(r, i, 2) * E(s, 2, 3));
    }
    E(r, 3, 0) = 0.0;
    E(r, 3, 1) = 0.0;
    E(r, 3, 2) = 0.0;
    E(r, 3, 3) = 1.0;
    Matrix44CopyRaw(out, r);
}

// Exchanges two whole rows. GaussJordanInverse applies it to the work matrix and the result alike,
// so both keep recording the same row operations.
void SwapRows(double* m, int a, int b) {
    for (int c = 0; c < 4; ++c) {
        const double t = E(m, a, c);
        E(m, a, c) = E(m, b, c);
        E(m, b, c) = t;
    }
}

// Among rows i..3 the row with the largest |w(row, i)|; a later row wins only when strictly larger.
int SelectPivot(const double* w, int i) {
    // Rows above i have already served as pivots and must not be chosen again, so the search
    // starts at i.
    int best = i;
    double bestValue = AbsValue(E(w, i, i));
    for (int row = i + 1; row < 4; ++row) {
        const double v = AbsValue(E(w, row, i));
        if (v > bestValue) {
            best = row;
            bestValue = v;
        }
    }
    return best;
}

// Reduces a copy of s to the identity and applies the same row operations to r, which starts as
// the identity and ends as the inverse. It handles matrices with a projective last row; s must be
// non-singular, because each pivot is a divisor.
void GaussJordanInverse(const double* s, double* out) {
    double w[16];
    double r[16];
    Matrix44CopyRaw(w, s);
    SetIdentity44(r);
    for (int i = 0; i < 4; ++i) {
        // Taking the largest entry of the column avoids dividing by a zero or tiny diagonal entry.
        // With 0 at (0, 0) and 5 at (2, 0), rows 0 and 2 change places first.
        const int p = SelectPivot(w, i);
        if (p != i) {
            SwapRows(w, p, i);
            SwapRows(r, p, i);
        }
        const double f = 1.0 / E(w, i, i);
        // Work columns up to i are not read as pivots or factors again, so they are left
        // unreduced; r needs all four columns.
        for (int c = i + 1; c < 4; ++c) E(w, i, c) *= f;
        for (int c = 0; c < 4; ++c) E(r, i, c) *= f;
        for (int j = 0; j < 4; ++j) {
            // The pivot row is already scaled; subtracting it from itself would wipe it out.
            if (j == i) continue;
            const double k = E(w, j, i);
            // An entry this small counts as already eliminated, so its row is left as it is.
            if (AbsValue(k) <= InverseTolerance) continue;
            for (int c = i + 1; c < 4; ++c) E(w, j, c) -= k * E(w, i, c);
            for (int c = 0; c < 4; ++c) E(r, j, c) -= k * E(r, i, c);
        }
    }
    Matrix44CopyRaw(out, r);
}

// The column-vector transform of a point with the projective division.
void TransformPointColumn(double* out, const double* m, const double* p) {
    // The coordinates are read before out is written, so out may be p. Point3TransformBy depends
    // on this.
    const double x = p[0], y = p[1], z = p[2];
    double rx = E(m, 0, 0) * x + E(m, 0, 1) * y + E(m, 0, 2) * z + E(m, 0, 3);
    double ry = E(m, 1, 0) * x + E(m, 1, 1) * y + E(m, 1, 2) * z + E(m, 1, 3);
    double rz = E(m, 2, 0) * x + E(m, 2, 1) * y + E(m, 2, 2) * z + E(m, 2, 3);
    // The division is skipped when the last row is exactly (0, 0, 0, 1), so affine results carry
    // no extra rounding. Otherwise the divisor must not be zero at p.
    if (E(m, 3, 0) != 0.0 || E(m, 3, 1) != 0.0 || E(m, 3, 2) != 0.0 || E(m, 3, 3) != 1.0) {
        const double f = 1.0 / (E(m, 3, 0) * x + E(m, 3, 1) * y + E(m, 3, 2) * z + E(m, 3, 3));
        rx *= f;
        ry *= f;
        rz *= f;
    }
    out[0] = rx;
    out[1] = ry;
    out[2] = rz;
}

// Applies only the 3 x 3 part: a direction is not moved by the translation, and no projective
// division takes place. It reads the first three rows only, so a 3 x 4 array is enough, and out
// may be v.
void TransformVectorColumn(double* out, const double* m, const double* v) {
    const double x = v[0], y = v[1], z = v[2];
    out[0] = E(m, 0, 0) * x + E(m, 0, 1) * y + E(m, 0, 2) * z;
    out[1] = E(m, 1, 0) * x + E(m, 1, 1) * y + E(m, 1, 2) * z;
    out[2] = E(m, 2, 0) * x + E(m, 2, 1) * y + E(m, 2, 2) * z;
}

// Row-vector form p x m, equal to the column form with the transposed matrix: translation comes
// from the last row and the projective terms from the last column. A column-form matrix passed
// here would have its translation taken as projective terms. out may be p.
void TransformPointRow(double* out, const double* m, const double* p) {
    const double x = p[0], y = p[1], z = p[2];
    double rx = x * E(m, 0, 0) + y * E(m, 1, 0) + z * E(m, 2, 0) + E(m, 3, 0);
    double ry = x * E(m, 0, 1) + y * E(m, 1, 1) + z * E(m, 2, 1) + E(m, 3, 1);
    double rz = x * E(m, 0, 2) + y * E(m, 1, 2) + z * E(m, 2, 2) + E(m, 3, 2);
    if (E(m, 0, 3) != 0.0 || E(m, 1, 3) != 0.0 || E(m, 2, 3) != 0.0 || E(m, 3, 3) != 1.0) {
        const double f = 1.0 / (x * E(m, 0, 3) + y * E(m, 1, 3) + z * E(m, 2, 3) + E(m, 3, 3));
        rx *= f;
        ry *= f;
        rz *= f;
    }
    out[0] = rx;
    out[1] = ry;
    out[2] = rz;
}

// Row-vector form of a direction: uses the 3 x 3 part alone, ignoring the last row and column.
void TransformVectorRow(double* out, const double* m, const double* v) {
    const double x = v[0], y = v[1], z = v[2];
    out[0] = x * E(m, 0, 0) + y * E(m, 1, 0) + z * E(m, 2, 0);
    out[1] = x * E(m, 0, 1) + y * E(m, 1, 1) + z * E(m, 2, 1);
    out[2] = x * E(m, 0, 2) + y * E(m, 1, 2) + z * E(m, 2, 2);
}

}  // namespace

// --- Matrix44 ------------------------------------------------------------------------------------------

Matrix44* Matrix44Identity(Matrix44* m) {
    SetIdentity44(m->m);
    return m;
}

Matrix44* Matrix44SetIdentity(Matrix44* m) {
    SetIdentity44(m->m);
    return m;
}

Matrix44* Matrix44Copy(Matrix44* m, const Matrix44* src) {
    Matrix44CopyRaw(m->m, src->m);
    return m;
}

Matrix44* Matrix44Multiply(Matrix44* out, const Matrix44* a, const Matrix44* b) {
    // Multiply44Into reads its factors while it writes, so a product stored over one of them goes
    // through a temporary.
    if (out == a || out == b) {
        double t[16];
        Multiply44Into(t, a->m, b->m);
        Matrix44CopyRaw(out->m, t);
    } else {
        Multiply44Into(out->m, a->m, b->m);
    }
    return out;
}

// m becomes by x m, so for column vectors by acts after whatever m did before.
Matrix44* Matrix44PreMultiply(Matrix44* m, const Matrix44* by) { return Matrix44Multiply(m, by, m); }

Matrix44* Matrix44Product(const Matrix44* m, Matrix44* out, const Matrix44* by) {
    return Matrix44Multiply(out, m, by);
}

Matrix44* Matrix44Inverse(const Matrix44* m, Matrix44* out) {
    const double* s = m->m;
    // A last row within InverseTolerance of (0, 0, 0, 1) takes the shorter affine route, which
    // also resets that row to exact values; other matrices need the full elimination. Both routes
    // finish in a local array, so out may be m.
    if (AbsValue(E(s, 3, 0)) <= InverseTolerance && AbsValue(E(s, 3, 1)) <= InverseTolerance &&
        AbsValue(E(s, 3, 2)) <= InverseTolerance && AbsValue(1.0 - E(s, 3, 3)) <= InverseTolerance) {
        AffineInverse(s, out->m);
    } else {
        GaussJordanInverse(s, out->m);
    }
    return out;
}

Matrix44* Matrix44Invert(Matrix44* m) { return Matrix44Inverse(m, m); }

int Matrix44Near(const Matrix44* m, const Matrix44* other, double t) {
    for (int i = 0; i < 16; ++i) {
        // Written as a negated <= so that a NaN element counts as a difference.
        if (!(AbsValue(m->m[i] - other->m[i]) <= t)) return 0;
    }
    return 1;
}

int Matrix44Differs(const Matrix44* m, const Matrix44* other) {
    return Matrix44Near(m, other, GeomTolerance) ? 0 : 1;
}

// Tests for equal column lengths and perpendicular columns. The common length may be any value and
// the determinant is not looked at, so mirrored matrices pass as well.
int Matrix44IsSimilarity(const Matrix44* m, double t) {
    const double len[3] = {ColumnLength(m->m, 0), ColumnLength(m->m, 1), ColumnLength(m->m, 2)};
    if (AbsValue(len[0] - len[1]) > t || AbsValue(len[0] - len[2]) > t || AbsValue(len[1] - len[2]) > t) {
        return 0;
    }
    return AxesOrthogonal(m->m, len, t);
}

// Tests only that the columns are perpendicular. Their lengths may differ from 1 and from each
// other, so diag(2, 3, 4) passes.
int Matrix44IsOrthogonal(const Matrix44* m, double t) {
    const double len[3] = {ColumnLength(m->m, 0), ColumnLength(m->m, 1), ColumnLength(m->m, 2)};
    return AxesOrthogonal(m->m, len, t);
}

double Matrix44Determinant3(const Matrix44* m) { return Determinant3(m->m); }

// Stores the axes as columns and the origin as the translation, giving the map from the local
// frame to the outer one. The axes are taken as given, with no normalising or perpendicularity
// test.
Matrix44* Matrix44FromAxes(Matrix44* m, const Point3* origin, const Vector3* x, const Vector3* y,
                           const Vector3* z) {
    double* d = m->m;
    const Vector3* axes[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        E(d, 0, c) = axes[c]->x;
        E(d, 1, c) = axes[c]->y;
        E(d, 2, c) = axes[c]->z;
    }
    E(d, 0, 3) = origin->x;
    E(d, 1, 3) = origin->y;
    E(d, 2, 3) = origin->z;
    E(d, 3, 0) = 0.0;
    E(d, 3, 1) = 0.0;
    E(d, 3, 2) = 0.0;
    E(d, 3, 3) = 1.0;
    return m;
}

// The reverse of Matrix44FromAxes; any output pointer may be null when that part is not wanted.
void Matrix44GetAxes(const Matrix44* m, Point3* origin, Vector3* x, Vector3* y, Vector3* z) {
    Vector3* axes[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        if (axes[c] != nullptr) *axes[c] = Vector3(m->At(0, c), m->At(1, c), m->At(2, c));
    }
    if (origin != nullptr) *origin = Point3(m->At(0, 3), m->At(1, 3), m->At(2, 3));
}

Matrix44* Matrix44Translation(const Vector3* v, Matrix44* out) {
    TranslationMatrix44(v->Data(), out->m);
    return out;
}

// Column lengths cannot show a mirror, so a negative determinant is charged to sz by convention,
// whichever axis was flipped: diag(-2, 3, 4) gives (2, 3, -4).
Scale3* Matrix44ScaleFactors(Scale3* out, const Matrix44* m) {
    const double sx = ColumnLength(m->m, 0);
    const double sy = ColumnLength(m->m, 1);
    double sz = ColumnLength(m->m, 2);
    if (Matrix44Determinant3(m) < 0.0) sz = -sz;
    out->sx = sx;
    out->sy = sy;
    out->sz = sz;
    return out;
}

// Leaves unit columns in m and returns the factors taken out; the translation stays as it was. No
// column may have zero length.
Scale3* Matrix44RemoveScale(Scale3* out, Matrix44* m) {
    double len[3];
    for (int c = 0; c < 3; ++c) {
        len[c] = ColumnLength(m->m, c);
        const double f = 1.0 / len[c];
        for (int r = 0; r < 3; ++r) m->At(r, c) *= f;
    }
    // Flipping the z column along with its factor keeps rotation times scale equal to the input
    // and makes the determinant positive. diag(-2, 3, 4) becomes diag(-1, 1, -1) with factors (2,
    // 3, -4).
    if (Matrix44Determinant3(m) < 0.0) {
        len[2] = -len[2];
        for (int r = 0; r < 3; ++r) m->At(r, 2) = -m->At(r, 2);
    }
    out->sx = len[0];
    out->sy = len[1];
    out->sz = len[2];
    return out;
}

// --- Points and vectors through a Matrix44 ---------------------------------------------------------------

Point3* Point3Transform(Point3* out, const Matrix44* m, const Point3* p) {
    TransformPointColumn(out->Data(), m->m, p->Data());
    return out;
}

Point3* Matrix44MapPoint(Point3* out, const Matrix44* m, const Point3* p) {
    Point3 t;
    Point3Transform(&t, m, p);
    *out = t;
    return out;
}

Point3* Point3TransformBy(Point3* p, const Matrix44* m) { return Point3Transform(p, m, p); }

Vector3* Vector3Transform(Vector3* out, const Matrix44* m, const Vector3* v) {
    TransformVectorColumn(out->Data(), m->m, v->Data());
    return out;
}

Vector3 TransformVectorBy(const Matrix44* m, const Vector3* v) {
    Vector3 r;
    TransformVectorColumn(r.Data(), m->m, v->Data());
    return r;
}

Vector3* Vector3TransformBy(Vector3* v, const Matrix44* m) { return Vector3Transform(v, m, v); }

Point3* Point3TimesMatrix(Point3* out, const Point3* p, const Matrix44* m) {
    TransformPointRow(out->Data(), m->m, p->Data());
    return out;
}

Point3* Point3TimesMatrixInPlace(Point3* p, const Matrix44* m) { return Point3TimesMatrix(p, p, m); }

Vector3* Vector3TimesMatrix(Vector3* out, const Vector3* v, const Matrix44* m) {
    TransformVectorRow(out->Data(), m->m, v->Data());
    return out;
}

Vector3* Vector3TimesMatrixInPlace(Vector3* v, const Matrix44* m) { return Vector3TimesMatrix(v, v, m); }

// --- Scale3 --------------------------------------------------------------------------------------------

Scale3* Scale3Default(Scale3* s) { return Scale3Init(s, 1.0, 1.0, 1.0); }

Scale3* Scale3Init(Scale3* s, double sx, double sy, double sz) {
    s->sx = sx;
    s->sy = sy;
    s->sz = sz;
    return s;
}

Scale3* Scale3Uniform(Scale3* s, double f) { return Scale3Init(s, f, f, f); }

Scale3* Scale3Assign(Scale3* s, const Scale3* src) {
    *s = *src;
    return s;
}

// No factor may be zero. The quotients are evaluated before Scale3Init stores anything, so out may
// be s.
Scale3* Scale3Reciprocal(Scale3* out, const Scale3* s) {
    return Scale3Init(out, 1.0 / s->sx, 1.0 / s->sy, 1.0 / s->sz);
}

// Compares signed factors, so the (2, 2, -2) of a mirrored uniform scale is not uniform under a
// small t.
int Scale3IsUniform(const Scale3* s, double t) {
    return AbsValue(s->sx - s->sy) <= t && AbsValue(s->sx - s->sz) <= t && AbsValue(s->sy - s->sz) <= t;
}

Matrix44* Scale3ToMatrix(const Scale3* s, Matrix44* out) {
    SetIdentity44(out->m);
    out->At(0, 0) = s->sx;
    out->At(1, 1) = s->sy;
    out->At(2, 2) = s->sz;
    return out;
}

// --- Quaternion ----------------------------------------------------------------------------------------

Quaternion* QuaternionDefault(Quaternion* q) {
    *q = Quaternion{};
    return q;
}

Quaternion* QuaternionAssign(Quaternion* q, const Quaternion* src) {
    *q = *src;
    return q;
}

// Stores the cosine of half the angle in w and the unit axis times its sine in x, y, z. The axis
// may have any length but zero. A quarter turn about +z gives w = z = 0.7071 and x = y = 0.
Quaternion* QuaternionFromAxisAngle(Quaternion* q, double angle, const Vector3* axis) {
    const double h = angle * 0.5;
    const double s = Sine(h);
    const Vector3 u = Vector3Unit(*axis);
    q->w = Cosine(h);
    q->x = s * u.x;
    q->y = s * u.y;
    q->z = s * u.z;
    return q;
}

Quaternion* QuaternionSetAxisAngle(Quaternion* q, double angle, const Vector3* axis) {
    return QuaternionFromAxisAngle(q, angle, axis);
}

Quaternion* QuaternionProduct(Quaternion* out, const Quaternion* a, const Quaternion* b) {
    // Copies of both factors let out be either of them. The product turns by b first and then by
    // a, the same order as the matrix product.
    const Quaternion p = *a;
    const Quaternion q = *b;
    out->w = p.w * q.w - (p.x * q.x + p.y * q.y + p.z * q.z);
    out->x = p.w * q.x + q.w * p.x + (p.y * q.z - p.z * q.y);
    out->y = p.w * q.y + q.w * p.y + (p.z * q.x - p.x * q.z);
    out->z = p.w * q.z + q.w * p.z + (p.x * q.y - p.y * q.x);
    return out;
}

Quaternion* QuaternionMultiply(const Quaternion* q, Quaternion* out, const Quaternion* r) {
    return QuaternionProduct(out, q, r);
}

// Gives the same rotation, since Matrix44FromQuaternion uses only products of two components,
// where the signs cancel.
Quaternion* QuaternionNegate(Quaternion* q) {
    q->w = -q->w;
    q->x = -q->x;
    q->y = -q->y;
    q->z = -q->z;
    return q;
}

// axis is both input and output: its direction on entry selects which of the two equivalent axis
// and angle pairs is returned, so it must be set before the call. q must have unit length.
double QuaternionToAxisAngle(const Quaternion* q, Vector3* axis) {
    double angle = 2.0 * ArcCosChecked(q->w);
    // With almost no rotation the axis is undefined and the sine below would be near zero, so axis
    // keeps its entry value.
    if (AbsValue(angle) < GeomTolerance) return 0.0;
    const double s = Sine(angle * 0.5);
    Vector3 a(q->x / s, q->y / s, q->z / s);
    // Turning by angle about a equals turning by the rest of a full turn about -a. A quarter turn
    // about +z, called with axis (0, 0, -1), returns three quarters of a turn and leaves axis (0,
    // 0, -1).
    if (Vector3Dot(a, *axis) < 0.0) {
        a = -a;
        angle = FullTurn - angle;
    }
    *axis = a;
    return angle;
}

// q must have unit length, as nothing is normalised here; otherwise the 3 x 3 part is not a pure
// rotation.
Matrix44* Matrix44FromQuaternion(const Quaternion* q, Matrix44* out) {
    const double w = q->w, x = q->x, y = q->y, z = q->z;
    double* m = out->m;
    SetIdentity44(m);
    E(m, 0, 0) = 1.0 - 2.0 * (y * y + z * z);
    E(m, 0, 1) = 2.0 * (x * y - w * z);
    E(m, 0, 2) = 2.0 * (x * z + w * y);
    E(m, 1, 0) = 2.0 * (x * y + w * z);
    E(m, 1, 1) = 1.0 - 2.0 * (x * x + z * z);
    E(m, 1, 2) = 2.0 * (y * z - w * x);
    E(m, 2, 0) = 2.0 * (x * z - w * y);
    E(m, 2, 1) = 2.0 * (y * z + w * x);
    E(m, 2, 2) = 1.0 - 2.0 * (x * x + y * y);
    return out;
}

// Reads the 3 x 3 part of a row-major 4 x 4 array, which must be a pure rotation. The branches
// ensure that the component used as divisor is well away from zero.
Quaternion* QuaternionFromMatrix(Quaternion* q, const double* m) {
    // For a rotation the trace is 4w^2 - 1, so s below is 2w and 0.5 / s is 1 / (4w). The identity
    // has trace 3, giving s = 2 and w = 1.
    const double t = E(m, 0, 0) + E(m, 1, 1) + E(m, 2, 2);
    if (t > 0.0) {
        double s = std::sqrt(t + 1.0);
        q->w = s * 0.5;
        s = 0.5 / s;
        q->x = s * (E(m, 2, 1) - E(m, 1, 2));
        q->y = s * (E(m, 0, 2) - E(m, 2, 0));
        q->z = s * (E(m, 1, 0) - E(m, 0, 1));
        return q;
    }
    // With w small, the largest diagonal element marks the largest of x, y, z, which becomes the
    // divisor instead. A half turn about x, diag(1, -1, -1), picks i = 0 and gives s = 2, x = 1, w
    // = 0.
    int i = E(m, 1, 1) > E(m, 0, 0) ? 1 : 0;
    if (E(m, 2, 2) > E(m, i, i)) i = 2;
    // j and k follow i cyclically, so one set of formulas with the right signs serves all three
    // axes.
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    double s = std::sqrt(E(m, i, i) - (E(m, j, j) + E(m, k, k)) + 1.0);
    double v[3];
    v[i] = s * 0.5;
    s = 0.5 / s;
    q->w = s * (E(m, k, j) - E(m, j, k));
    v[j] = s * (E(m, j, i) + E(m, i, j));
    v[k] = s * (E(m, k, i) + E(m, i, k));
    q->x = v[0];
    q->y = v[1];
    q->z = v[2];
    return q;
}

// Finds the rotation that takes the direction of a to that of b. Their lengths do not matter, and
// hint is read only when the two are opposite.
Quaternion* QuaternionBetween(const Vector3* a, Quaternion* out, const Vector3* b, const Vector3* hint) {
    if (!Vector3Parallel(*a, *b, GeomTolerance)) {
        const Vector3 axis = Vector3Cross(*a, *b);
        const double angle = ArcCosChecked(Vector3Dot(Vector3Unit(*a), Vector3Unit(*b)));
        return QuaternionFromAxisAngle(out, angle, &axis);
    }
    if (DirectionsEqual(*a, *b, GeomTolerance)) return QuaternionDefault(out);
    // Opposite vectors have a zero cross product and no unique axis. A half turn about any
    // perpendicular of a reverses it, so the hint is used if it is perpendicular and an arbitrary
    // one otherwise.
    const Vector3 axis = Vector3Perpendicular(*hint, *a, GeomTolerance) ? *hint : AnyPerpendicular(*a);
    return QuaternionFromAxisAngle(out, HalfTurn, &axis);
}

// --- Matrix33 ------------------------------------------------------------------------------------------

Matrix33* Matrix33Assign(Matrix33* m, const Matrix33* src) {
    *m = *src;
    return m;
}

Matrix33* Matrix33Multiply(Matrix33* out, const Matrix33* a, const Matrix33* b) {
    Matrix33 t;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            t.At(r, c) = a->At(r, 0) * b->At(0, c) + a->At(r, 1) * b->At(1, c) + a->At(r, 2) * b->At(2, c);
        }
    }
    *out = t;
    return out;
}

Matrix33* Matrix33Inverse(const Matrix33* m, Matrix33* out) {
    // A copy of the input lets out be m.
    const Matrix33 s = *m;
    const double c00 = s.At(1, 1) * s.At(2, 2) - s.At(1, 2) * s.At(2, 1);
    const double c01 = s.At(1, 2) * s.At(2, 0) - s.At(1, 0) * s.At(2, 2);
    const double c02 = s.At(1, 0) * s.At(2, 1) - s.At(1, 1) * s.At(2, 0);
    // The first-row cofactors give the determinant and then serve again as the first column of the
    // inverse. The matrix must be non-singular.
    const double d = 1.0 / (s.At(0, 0) * c00 + s.At(0, 1) * c01 + s.At(0, 2) * c02);
    out->At(0, 0) = c00 * d;
    out->At(1, 0) = c01 * d;
    out->At(2, 0) = c02 * d;
    out->At(0, 1) = (s.At(0, 2) * s.At(2, 1) - s.At(0, 1) * s.At(2, 2)) * d;
    out->At(1, 1) = (s.At(0, 0) * s.At(2, 2) - s.At(0, 2) * s.At(2, 0)) * d;
    out->At(2, 1) = (s.At(0, 1) * s.At(2, 0) - s.At(0, 0) * s.At(2, 1)) * d;
    out->At(0, 2) = (s.At(0, 1) * s.At(1, 2) - s.At(0, 2) * s.At(1, 1)) * d;
    out->At(1, 2) = (s.At(0, 2) * s.At(1, 0) - s.At(0, 0) * s.At(1, 2)) * d;
    out->At(2, 2) = (s.At(0, 0) * s.At(1, 1) - s.At(0, 1) * s.At(1, 0)) * d;
    return out;
}

Matrix33* Matrix33Transpose(const Matrix33* m, Matrix33* out) {
    // Works from a copy, because swapping entries in place would overwrite values still to be
    // read.
    const Matrix33 s = *m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out->At(r, c) = s.At(c, r);
    }
    return out;
}

Matrix33* Matrix33Translation(const Vector2* v, Matrix33* out) {
    *out = Matrix33();
    out->At(0, 2) = v->x;
    out->At(1, 2) = v->y;
    return out;
}

// --- Raw 4 x 4 helpers ---------------------------------------------------------------------------------

void SetIdentity44(double* m) {
    // The diagonal of a 4 x 4 array lies at indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void TranslationMatrix44(const double* v, double* out) {
    // v is read before out is reset, so it may point into out.
    const double x = v[0], y = v[1], z = v[2];
    SetIdentity44(out);
    E(out, 0, 3) = x;
    E(out, 1, 3) = y;
    E(out, 2, 3) = z;
}

void Multiply44(const double* p, const double* q, double* out) {
    double t[16];
    Multiply44Into(t, p, q);
    for (int i = 0; i < 16; ++i) out[i] = t[i];
}

// Never reads the last row, so there is no projective division and a 3 x 4 array is enough;
// TransformPoint34Raw relies on that.
void TransformPointPlain(double* out, const double* m, const double* p) {
    const double x = p[0], y = p[1], z = p[2];
    out[0] = E(m, 0, 0) * x + E(m, 0, 1) * y + E(m, 0, 2) * z + E(m, 0, 3);
    out[1] = E(m, 1, 0) * x + E(m, 1, 1) * y + E(m, 1, 2) * z + E(m, 1, 3);
    out[2] = E(m, 2, 0) * x + E(m, 2, 1) * y + E(m, 2, 2) * z + E(m, 2, 3);
}

void TransformVectorPlain(double* out, const double* m, const double* v) { TransformVectorColumn(out, m, v); }

// Derives a repeatable frame from a normal alone, with x, y and the unit normal as columns. n must
// not be null and must not lie inside out, which is reset before n is read.
void ArbitraryAxisMatrix44(const double* n, double* out) {
    SetIdentity44(out);
    // A normal close enough to +z keeps the identity exactly, so its tilt is dropped. Both sides
    // grow with the length of n, so the test works before normalising.
    if (n[2] > 0.0 && n[2] * NearPlusZFactor > AbsValue(n[0]) + AbsValue(n[1])) return;
    double u[3];
    const double len = VectorLength(n);
    for (int i = 0; i < 3; ++i) u[i] = n[i] / len;
    const double worldY[3] = {0.0, 1.0, 0.0};
    const double worldZ[3] = {0.0, 0.0, 1.0};
    // The reference axis must not be nearly parallel to u, or the cross product would vanish:
    // world Z serves when u leans far enough towards x or y, world Y when it is close to the z
    // axis.
    const double* ref = (AbsValue(u[0]) >= ArbitraryAxisLimit || AbsValue(u[1]) >= ArbitraryAxisLimit)
                            ? worldZ
                            : worldY;
    double x[3];
    double y[3];
    // The order ref x u, then u x x, makes the frame right-handed. For n = (0, 0, -1) with world Y
    // as reference, x is (-1, 0, 0) and y is (0, 1, 0).
    CrossProduct(x, ref, u);
    VectorScale(x, 1.0 / VectorLength(x), x);
    CrossProduct(y, u, x);
    VectorScale(y, 1.0 / VectorLength(y), y);
    for (int r = 0; r < 3; ++r) {
        E(out, r, 0) = x[r];
        E(out, r, 1) = y[r];
        E(out, r, 2) = u[r];
    }
}

namespace {

// A rotation by angle in the plane of axes i and j, turning i towards j (counter-clockwise about the third).
void AxisPlaneRotation(double angle, int i, int j, double* out) {
    // Angles here are scaled by AngleUnitFactor first, whereas the quaternion functions pass
    // theirs on unscaled.
    const double a = angle * AngleUnitFactor;
    const double c = Cosine(a), s = Sine(a);
    SetIdentity44(out);
    E(out, i, i) = c;
    E(out, j, j) = c;
    E(out, j, i) = s;
    E(out, i, j) = -s;
}

}  // namespace

void RotationMatrixX(double angle, double* out) { AxisPlaneRotation(angle, 1, 2, out); }
// The axes go in as z, x and not x, z, so that the turn is counter-clockwise about +y like the
// other two about their axes.
void RotationMatrixY(double angle, double* out) { AxisPlaneRotation(angle, 2, 0, out); }
void RotationMatrixZ(double angle, double* out) { AxisPlaneRotation(angle, 0, 1, out); }

void Multiply44Raw(const double* p, const double* q, double* out) {
    double t[16];
    Multiply44Into(t, p, q);
    Matrix44CopyRaw(out, t);
}

// Inverts by transposing the 3 x 3 part and rotating the negated translation back, which holds
// only when the columns are perpendicular unit vectors. out must not be src, as it is reset before
// src is read.
void RigidInverse44(const double* src, double* out) {
    SetIdentity44(out);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) E(out, i, j) = E(src, j, i);
        E(out, i, 3) = -(E(src, 0, i) * E(src, 0, 3) + E(src, 1, i) * E(src, 1, 3) + E(src, 2, i) * E(src, 2, 3));
    }
}

void TransformPoint34Raw(double* out, const double* rows, const double* v) { TransformPointPlain(out, rows, v); }

void TransformVector34Raw(double* out, const double* rows, const double* v) {
    TransformVectorColumn(out, rows, v);
}

void Matrix44AffineCopy(const double* src, double* out) {
    Point3 col[4];
    // All four columns are read before any is written, so out may be src. The last row of src is
    // not copied but replaced by (0, 0, 0, 1).
    for (int c = 0; c < 4; ++c) GetMatrixColumn(&col[c], src, c);
    for (int c = 0; c < 4; ++c) {
        E(out, 0, c) = col[c].x;
        E(out, 1, c) = col[c].y;
        E(out, 2, c) = col[c].z;
    }
    E(out, 3, 0) = 0.0;
    E(out, 3, 1) = 0.0;
    E(out, 3, 2) = 0.0;
    E(out, 3, 3) = 1.0;
}

// Completes an axis to three perpendicular unit vectors, normalising axis in place. Returns 0 when
// a normalisation fails; if that is the one of axis, first and second are not written.
int PerpendicularPair(double* first, double* second, double* axis) {
    if (!Normalize3Checked(axis, axis)) return 0;
    const double ax = AbsValue(axis[0]), ay = AbsValue(axis[1]), az = AbsValue(axis[2]);
    int b;
    // b becomes the index of the smallest component of axis. Leaving that one out keeps the length
    // of f at 0.816 or more for a unit axis, so it can be normalised without trouble.
    if (ax > ay) {
        b = az >= ay ? 1 : 2;
    } else {
        b = ax > az ? 2 : 0;
    }
    double f[3];
    // Swapping the other two components and negating one makes f perpendicular to axis.
    if (b == 0) {
        f[0] = 0.0, f[1] = axis[2], f[2] = -axis[1];
    } else if (b == 1) {
        f[0] = axis[2], f[1] = 0.0, f[2] = -axis[0];
    } else {
        f[0] = axis[1], f[1] = -axis[0], f[2] = 0.0;
    }
    if (!Normalize3Checked(first, f)) return 0;
    // The right-handed order is second, first, axis: for axis (0, 0, 1) first is (0, 1, 0) and
    // second is (1, 0, 0).
    CrossProduct3(second, first, axis);
    return 1;
}

// Column 3 yields the translation, columns 0 to 2 the axes; the last row is not returned.
void GetMatrixColumn(Point3* out, const double* matrix, int i) {
    const double x = E(matrix, 0, i), y = E(matrix, 1, i), z = E(matrix, 2, i);
    out->x = x;
    out->y = y;
    out->z = z;
}

void SetMatrixColumn(double* matrix, int i, const Point3* p) {
    SetMatrixColumnValues(matrix, i, p->x, p->y, p->z);
}

// Writes rows 0 to 2 only, so the last row of the matrix keeps its values.
void SetMatrixColumnValues(double* matrix, int i, double x, double y, double z) {
    E(matrix, 0, i) = x;
    E(matrix, 1, i) = y;
    E(matrix, 2, i) = z;
}

void Matrix44CopyRaw(double* dst, const double* src) {
    for (int i = 0; i < 16; ++i) dst[i] = src[i];
}

}  // namespace drafter

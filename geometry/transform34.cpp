// Transform34: builders, mask upkeep, inversion, composition and the masked point transform.
#include "geometry/transform34.h"

#include <cstring>

#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"

namespace drafter {

const double TransformIdentityRows[3][4] = {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}};
const Point3 TransformOrigin;

namespace {

ViewportSetViewTransformHook g_view_transform_hook = nullptr;

// The exactly +Z test: x and y both zero (either sign) and z above zero, whatever the length.
bool IsExactlyPlusZ(const Vector3& v) {
    return v.x == 0.0 && v.y == 0.0 && v.z > 0.0;
}

// The arbitrary-axis rule's choice: true for world Z as the reference axis, false for world Y.
bool PicksWorldZ(const Vector3& n) {
    return AbsValue(n.x) >= ArbitraryAxisLimit || AbsValue(n.y) >= ArbitraryAxisLimit;
}

void SetRow(Transform34* t, int r, const Vector3& v) {
    t->m[r][0] = v.x;
    t->m[r][1] = v.y;
    t->m[r][2] = v.z;
}

// Diagonal-only linear part: no bit of the linear part off the diagonal.
bool LinearIsDiagonal(uint16_t mask) {
    return (mask & kTransformLinearBits & static_cast<uint16_t>(~kTransformDiagonalBits)) == 0;
}

}  // namespace

int TransformSetIdentity(Transform34* t) {
    std::memcpy(t->m, TransformIdentityRows, sizeof(t->m));
    t->mask = 0;
    return 0;
}

uint16_t UpdateTransformMask(Transform34* t) {
    uint16_t mask = 0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            // -0 == 0 compares true, so a negative zero counts as the identity value; a not-a-number
            // element compares unequal to everything and keeps its bit.
            const double identity = (r == c) ? 1.0 : 0.0;
            if (!(t->m[r][c] == identity)) mask |= TransformElementBit(r, c);
        }
    }
    t->mask = mask;
    return mask;
}

uint16_t InvertTransform(Transform34* out, const Transform34* t) {
    // Work from a copy so that out may be t.
    const Transform34 src = *t;
    const double(*a)[4] = src.m;
    if (src.mask & kTransformGeneral) {
        // Full inverse of the linear part through the adjugate.
        const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
        const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
        const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
        const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
        const double inv = 1.0 / det;
        out->m[0][0] = c00 * inv;
        out->m[1][0] = c01 * inv;
        out->m[2][0] = c02 * inv;
        out->m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
        out->m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
        out->m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
        out->m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
        out->m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
        out->m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
    } else {
        // Orthonormal linear part: the inverse is the transpose.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) out->m[r][c] = a[c][r];
        }
    }
    for (int r = 0; r < 3; ++r) out->m[r][3] = 0.0;
    if (src.mask & kTransformTranslationBits) {
        for (int r = 0; r < 3; ++r) {
            out->m[r][3] = -(out->m[r][0] * a[0][3] + out->m[r][1] * a[1][3] + out->m[r][2] * a[2][3]);
        }
    }
    UpdateTransformMask(out);
    out->mask |= src.mask & (kTransformGeneral | kTransformAnalysed | kTransformNonSimilar);
    return out->mask;
}

void TransformPointSparse(Point3* out, const Point3* in, const Transform34* t, int is_point) {
    const Point3 point = *in;  // out may be in
    transform34_detail::TermProduct(out, point.x, point.y, point.z, t->m, t->mask, is_point);
}

uint16_t ComposeTransforms(Transform34* out, const Transform34* first, const Transform34* second) {
    const uint16_t f = first->mask;
    const uint16_t s = second->mask;
    const uint16_t kind = (f | s) & kTransformKindBits & static_cast<uint16_t>(~kTransformAnalysed);
    if ((f & kTransformElementBits) == 0) {
        if (out != second) *out = *second;
        out->mask = static_cast<uint16_t>((s & kTransformElementBits) | kind);
        return out->mask;
    }
    if ((s & kTransformElementBits) == 0) {
        if (out != first) *out = *first;
        out->mask = static_cast<uint16_t>((f & kTransformElementBits) | kind);
        return out->mask;
    }

    // out = second x first, into a local so that out may alias either operand.
    const double(*a)[4] = second->m;
    const double(*b)[4] = first->m;
    double p[3][4];
    if (LinearIsDiagonal(s)) {
        // second's linear part scales the rows of first.
        for (int r = 0; r < 3; ++r) {
            const double d = a[r][r];
            for (int c = 0; c < 4; ++c) p[r][c] = b[r][c] * d;
        }
    } else if (LinearIsDiagonal(f)) {
        // first's linear part scales the columns of second.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) p[r][c] = a[r][c] * b[c][c];
            p[r][3] = a[r][0] * b[0][3] + a[r][1] * b[1][3] + a[r][2] * b[2][3];
        }
    } else {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) p[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        }
    }
    // The translation column so far is second's linear part times first's translation; without a
    // translation in first it is zero.
    if ((f & kTransformTranslationBits) == 0) {
        for (int r = 0; r < 3; ++r) p[r][3] = 0.0;
    }
    for (int r = 0; r < 3; ++r) p[r][3] += a[r][3];
    std::memcpy(out->m, p, sizeof(p));
    UpdateTransformMask(out);
    out->mask |= kind;
    return out->mask;
}

uint16_t TransformFromColumns(Transform34* t, const Vector3* c0, const Vector3* c1, const Vector3* c2,
                              const Point3* c3) {
    const double* columns[4] = {c0->Data(), c1->Data(), c2->Data(), c3->Data()};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 3; ++r) t->m[r][c] = columns[c][r];
    }
    return UpdateTransformMask(t);
}

uint16_t TransformFromColumnsGeneral(Transform34* t, const Vector3* c0, const Vector3* c1, const Vector3* c2,
                                     const Point3* c3) {
    TransformFromColumns(t, c0, c1, c2, c3);
    // The mask compares exactly with the identity values, so a linear bit is set exactly when an element
    // of the linear part differs from the identity row value.
    if (t->mask & kTransformLinearBits) t->mask |= kTransformGeneral;
    return t->mask;
}

uint16_t SetTransformTranslation(Transform34* t, const Point3* p) {
    t->m[0][3] = p->x;
    t->m[1][3] = p->y;
    t->m[2][3] = p->z;
    return UpdateTransformMask(t);
}

uint16_t TransformFromAxes(Transform34* t, const Point3* origin, const Vector3* axes) {
    if (axes != nullptr) {
        const Vector3& x = axes[0];
        const Vector3& y = axes[1];
        Vector3 z;
        CrossProduct(z.Data(), x.Data(), y.Data());
        // On failure z keeps the plain cross product.
        Normalize(z.Data(), z.Data());
        TransformFromColumns(t, &x, &y, &z, origin != nullptr ? origin : &TransformOrigin);
        if (IsExactlyPlusZ(z)) {
            t->m[2][2] = 1.0;
            t->mask &= static_cast<uint16_t>(~0x400u);
        }
        return t->mask;
    }
    TransformSetIdentity(t);
    if (origin != nullptr && origin != &TransformOrigin) SetTransformTranslation(t, origin);
    return t->mask;
}

namespace {

// The x and y axes of the arbitrary-axis frame of a normal. False for the exact +Z normal and for a
// normal too short for a frame: both give the identity.
bool NormalFrameAxes(const Vector3* n, Vector3* ax, Vector3* ay) {
    if (IsExactlyPlusZ(*n) || ExtrusionXAxis(ax, *n) != 0) return false;
    CrossProduct(ay->Data(), n->Data(), ax->Data());
    return Normalize(ay->Data(), ay->Data()) == 0;
}

}  // namespace

void TransformToNormal(Transform34* t, const Vector3* n) {
    Vector3 ax;
    Vector3 ay;
    if (!NormalFrameAxes(n, &ax, &ay)) {
        TransformSetIdentity(t);
        return;
    }
    SetRow(t, 0, ax);
    SetRow(t, 1, ay);
    SetRow(t, 2, *n);
    for (int r = 0; r < 3; ++r) t->m[r][3] = 0.0;
    UpdateTransformMask(t);
}

void TransformFromNormal(Transform34* t, const Vector3* n) {
    Vector3 ax;
    Vector3 ay;
    if (!NormalFrameAxes(n, &ax, &ay)) {
        TransformSetIdentity(t);
        return;
    }
    TransformFromColumns(t, &ax, &ay, n, &TransformOrigin);
}

uint16_t TransformFromInsertion(Transform34* t, const Point3* origin, const double* scales,
                                const Vector3* axes, const double* oblique_angle) {
    TransformFromAxes(t, origin, axes);
    if (oblique_angle != nullptr) {
        const double tangent = Tangent(*oblique_angle);
        if (tangent != 0.0) {
            // The shear acts first, in the block's own coordinates: T = T x S.
            Transform34 shear;
            TransformSetIdentity(&shear);
            shear.m[0][1] = tangent;
            shear.mask = 0x002;
            ComposeTransforms(t, &shear, t);
            UpdateTransformMask(t);
            t->mask |= kTransformGeneral;
        }
    }
    if (scales != nullptr) {
        bool scaled = false;
        for (int c = 0; c < 3; ++c) {
            if (scales[c] == 1.0) continue;
            for (int r = 0; r < 3; ++r) t->m[r][c] *= scales[c];
            scaled = true;
        }
        if (scaled) {
            UpdateTransformMask(t);
            t->mask |= kTransformGeneral;
        }
    }
    return t->mask;
}

uint16_t TransformAnalyse(Transform34* t, double* det) {
    // Analysed once: the caller keeps the determinant of the first analysis.
    if (t->mask & kTransformAnalysed) return t->mask;
    t->mask |= kTransformAnalysed;
    const double(*m)[4] = t->m;
    double d;
    if ((t->mask & kTransformLinearBits) == 0) {
        d = 1.0;
    } else if (t->mask & kTransformZAndTranslationBits) {
        const double* r0 = m[0];
        const double* r1 = m[1];
        const double* r2 = m[2];
        const double l0 = DotProduct(r0, r0);
        const double l1 = DotProduct(r1, r1);
        const double l2 = DotProduct(r2, r2);
        if (AbsValue(l0 - l1) >= TolCoordinate || AbsValue(l0 - l2) >= TolCoordinate ||
            AbsValue(DotProduct(r0, r1)) > TolLength || AbsValue(DotProduct(r0, r2)) > TolLength ||
            AbsValue(DotProduct(r1, r2)) > TolLength) {
            t->mask |= kTransformNonSimilar;
        }
        d = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
            m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
            m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    } else {
        // Planar: only (0,0), (0,1), (1,0), (1,1) may differ from the identity.
        const double a = m[0][0], b = m[0][1], c = m[1][0], e = m[1][1];
        if (AbsValue(a * c + b * e) >= TolCoordinate ||
            AbsValue((a * a + b * b) - (c * c + e * e)) >= TolCoordinate) {
            t->mask |= kTransformNonSimilar;
        }
        d = a * e - b * c;
    }
    // The sign of a vanishing determinant is not kept.
    if (AbsValue(d) < MinDeterminant) d = MinDeterminant;
    *det = d;
    return t->mask;
}

int SameNormalFrame(const Vector3* n1, const Vector3* n2) {
    Vector3 diff;
    VectorSubtract(diff.Data(), n1->Data(), n2->Data());
    const double d = LengthSquared(diff.Data());
    if (d == 0.0) return 1;
    if (d >= TolSquaredLength) return 0;
    // Nearly equal normals on different sides of the arbitrary-axis limit give very different frames.
    return PicksWorldZ(*n1) == PicksWorldZ(*n2) ? 1 : 0;
}

uint16_t TransformWithZRow(Transform34* t, const Vector3* dir) {
    TransformSetIdentity(t);
    Vector3 z;
    if (Normalize(z.Data(), dir->Data()) != 0) return t->mask;
    Vector3 x;
    CrossProduct(x.Data(), TransformIdentityRows[2], z.Data());
    if (Normalize(x.Data(), x.Data()) != 0) {
        // Along world Z: the identity, or a half turn about y when the direction points down.
        if (dir->z < 0.0) {
            t->m[0][0] = -1.0;
            t->m[2][2] = -1.0;
        }
        return UpdateTransformMask(t);
    }
    Vector3 y;
    CrossProduct(y.Data(), z.Data(), x.Data());
    if (Normalize(y.Data(), y.Data()) != 0) return t->mask;
    SetRow(t, 0, x);
    SetRow(t, 1, y);
    SetRow(t, 2, z);
    return UpdateTransformMask(t);
}

ViewportSetViewTransformHook SetViewportSetViewTransformHook(ViewportSetViewTransformHook hook) {
    const ViewportSetViewTransformHook previous = g_view_transform_hook;
    g_view_transform_hook = hook;
    return previous;
}

void ViewTransformFromDirection(const Vector3* dir) {
    Transform34 view;
    TransformWithZRow(&view, dir);
    if (g_view_transform_hook != nullptr) g_view_transform_hook(&view);
}

void AxisRotationRows(double out[2][3], const Vector3* a, double s, double c) {
    const double k = 1.0 - c;
    out[0][0] = c + k * a->x * a->x;
    out[0][1] = k * a->x * a->y + s * a->z;
    out[0][2] = k * a->x * a->z - s * a->y;
    out[1][0] = k * a->x * a->y - s * a->z;
    out[1][1] = c + k * a->y * a->y;
    out[1][2] = k * a->y * a->z + s * a->x;
}

void WorldXYAxes(Vector3 out[2]) {
    for (int i = 0; i < 2; ++i) {
        out[i] =
            Vector3(TransformIdentityRows[i][0], TransformIdentityRows[i][1], TransformIdentityRows[i][2]);
    }
}

}  // namespace drafter

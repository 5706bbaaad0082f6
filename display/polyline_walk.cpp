// Polyline vertex walking and polyline lengths (polyline_walk.h).
#include "display/polyline_walk.h"

#include <cmath>

#include "database/entity/entity_complex.h"
#include "display/entity_draw.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/edit_state_scope.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "geometry/point_vector.h"
#include "geometry/scalar_math.h"

namespace drafter {

std::int16_t VertexWalkNesting = 0;

namespace polyline_walk_detail {

// Reads until the record holds a sequence end, or a vertex whose walk flag is wanted (set or clear).
int SkipTo(bool flagSet) {
    LegacyEntityRecord& rec = EntityRecord();
    for (;;) {
        const int result = EntityReadNext();
        if (result != 0) return result;
        if (rec.TypeCode == kTypeCodeSeqEnd) return 0;
        if (rec.TypeCode == kTypeCodeVertex && ((rec.VertexFlags & kVertexFlagWalk) != 0) == flagSet) return 0;
    }
}

// One step of either walk: skip is the skipping step.
int NextVertex(int (*skip)(), bool flagged) {
    LegacyEntityRecord& rec = EntityRecord();
    rec.P1 = rec.P2;
    const double bulge = rec.Bulge;
    const int read = skip();
    int result = 0;
    if (flagged && rec.TypeCode == -kTypeCodeSeqEnd) {
        result = -1;
    } else if (rec.TypeCode == kTypeCodeSeqEnd) {
        const ObjectId owner = CurrentObjectRecord();
        if (owner == kNullObjectId || EntityLoadById(owner) != 0) {
            result = -1;
        } else {
            result = (rec.PolylineFlags & kPolylineClosed) ? 1 : -1;
            skip();
        }
    } else if (read != 0 || rec.TypeCode != kTypeCodeVertex) {
        result = -1;  // a reading that failed ends the walk
    }
    rec.Bulge = bulge;
    return result;
}

// The reader's result of the flagged skip (its high word).
int SkipFlagged() {
    return static_cast<int>(static_cast<unsigned>(PolylineNextFlaggedVertex()) >> 16);
}

}  // namespace polyline_walk_detail

namespace pwd = polyline_walk_detail;

int PolylineSkipToVertex() {
    return pwd::SkipTo(false);
}

int PolylineNextFlaggedVertex() {
    ++VertexWalkNesting;
    const int counter = VertexWalkNesting;
    const int result = pwd::SkipTo(true);
    --VertexWalkNesting;
    return static_cast<int>((static_cast<unsigned>(result) << 16) | (static_cast<unsigned>(counter) & 0xFFFFu));
}

int PolylineNextVertex() {
    return pwd::NextVertex(&PolylineSkipToVertex, false);
}

int PolylineNextVertexFlagged() {
    return pwd::NextVertex(&pwd::SkipFlagged, true);
}

double PolylineSegmentLength() {
    const LegacyEntityRecord& rec = EntityRecord();
    const double p[3] = {rec.P1.x, rec.P1.y, rec.P1.z};
    const double q[3] = {rec.P2.x, rec.P2.y, rec.P2.z};
    if (IsNearZero(rec.Bulge))
        return (rec.VertexFlags & kVertexFlag3D) ? PointDistance(p, q) : Distance2(p, q);
    const double b = std::fabs(rec.Bulge);
    return Distance2(p, q) * std::atan(b) * (b + 1.0 / b);
}

double PolylineLength(int mode) {
    LegacyEntityRecord& rec = EntityRecord();
    EditStateSnapshot* saved = EditStateCreate();
    double result = 0.0;
    PolylineSkipToVertex();
    while (rec.TypeCode == kTypeCodeVertex) {
        const int a = PolylineNextVertex();
        if (a < 0) break;
        if (mode == 0) {
            result += PolylineSegmentLength();
        } else {
            // The segment measure step: the segment's length, for a segment of constant width.
            if (std::fabs(rec.VertexStartWidth - rec.VertexEndWidth) > kPolylineWidthTolerance) {
                result = kPolylineVaryingWidth;
                break;
            }
            const double c = PolylineSegmentLength();
            if (c < 0.0) {
                result = kPolylineVaryingWidth;
                break;
            }
            result += c;
        }
        if (a == 1) break;
        if (EntityLoadById(EntityState().CurrentEntityId) != 0) break;
    }
    EditStateRelease(saved);
    const Transform34* m = EntityMatrix();
    bool identity = true;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (m->m[r][c] != (r == c ? 1.0 : 0.0)) identity = false;
    if (!identity && result != kPolylineVaryingWidth)
        result *= std::sqrt(std::fabs(m->m[0][0] * m->m[1][1] - m->m[0][1] * m->m[1][0]));
    return result;
}

void EntityDrawWithParts(ObjectId entity) {
    // The entities drawn are closed afterwards; the caller's current entity comes back.
    const EditStateScope editState;
    if (EntityLoadById(entity) != 0) return;
    LegacyEntityRecord& rec = EntityRecord();
    // An entity without sub-entities is drawn alone (the following entities are not its parts).
    const bool parts = CurrentEntityRole() == 1;
    for (;;) {
        DrawCurrentEntity();
        if (!parts || rec.TypeCode == kTypeCodeSeqEnd) return;
        if (EntityReadNext() != 0) return;
    }
}

}  // namespace drafter

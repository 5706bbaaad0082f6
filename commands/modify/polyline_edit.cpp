// The polyline and mesh edit commands (polyline_edit.h).
#include "commands/modify/polyline_edit.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "commands/common/command_utils.h"
#include "commands/common/entity_prep.h"
#include "commands/draw/ellipse_ring_polygon.h"
#include "commands/modify/break_command.h"
#include "commands/modify/extend_polyline.h"
#include "commands/modify/mesh_smooth.h"
#include "commands/modify/spline_fit.h"
#include "database/entity/entity_complex.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/scalar_math.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace polyline_edit_detail {

// A full turn in radians. It lifts a sweep that crosses the zero angle back to a positive value
// and brings turn angles into range.
constexpr double kFullTurn = 6.283185307179586476925286766559;
constexpr double kHalfTurn = 3.14159265358979323846264338327950;

// Limit shared by the commands here, compared with the squared distances of Distance2, so it is
// itself a squared length: a value of 1e-6 accepts ends 0.001 apart. Both edit commands set it
// before their option loop. While it is still 0, only coinciding points meet it.
double g_minimum = 0.0;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kPolylineEditGroup, item, fallback);
}
const char* MeshText(int item, const char* fallback) {
    return MsgTextOr(kMeshEditGroup, item, fallback);
}

// The keyword flag is added here whenever a keyword list is given, so a caller that passes
// kInputKeywords too changes nothing. The prompt is marked as the caller's own in each request.
InputRequest Request(std::uint32_t flags, const char* keywords, const char* prompt) {
    InputRequest r{};
    r.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    r.keywords = keywords;
    r.prompt = PromptTextFormat(prompt, nullptr);
    return r;
}

// One entry of the snapshot that Walk takes. The bulge belongs to the segment that starts at this
// vertex, and the id lets a caller load the vertex again after other entities have passed through
// the shared record.
struct Vertex {
    ObjectId id;
    Point3 p;
    double bulge;
};

// The vertices of the polyline (fit vertices 0x01 and 0x08 left out when skipFit). A walk that does not end
// on a sequence end (a damaged drawing) ends with a message.
std::vector<Vertex> Walk(ObjectId header, int skipFit) {
    // The vertices are copied out first because each load replaces the one shared record. A header
    // that cannot be loaded gives an empty list, which callers must test before using front or
    // back. The list does not follow later inserts or erasures, so it has to be taken again after
    // an edit.
    std::vector<Vertex> out;
    if (EntityLoadById(header) != 0) return out;
    while (PolylineVertexReadNext()) {
        const LegacyEntityRecord& r = EntityRecord();
        if (skipFit && (r.VertexFlags & (0x01 | 0x08))) continue;
        out.push_back({CurrentEntityId(), r.P2, r.Bulge});
    }
    IgnoreResult(CurrentObjectRelease());
    return out;
}

// Loading the header replaces the contents of the shared record. A header that cannot be loaded
// reads as having no flags set.
std::int16_t FlagsOf(ObjectId header) {
    std::int16_t flags = 0;
    if (EntityLoadById(header) == 0) flags = EntityRecord().PolylineFlags;
    IgnoreResult(CurrentObjectRelease());
    return flags;
}

// Sets or clears header flag bits (recorded for undo) → the old flags.
std::int16_t HeaderFlagsChange(ObjectId header, std::int16_t set, std::int16_t clear) {
    if (EntityLoadById(header) != 0) return 0;
    // The undo entry is made while the record still holds the old flags, so it must stay ahead of
    // the write below.
    UndoRecordEntity(64);
    LegacyEntityRecord& h = EntityRecord();
    const std::int16_t old = h.PolylineFlags;
    // Clearing is applied last, so a bit named in both masks ends up cleared. With old flags 5,
    // set 0 and clear 1 the result is 4.
    h.PolylineFlags = static_cast<std::int16_t>((old | set) & ~clear);
    IgnoreResult(CurrentObjectCommit());
    IgnoreResult(CurrentObjectRelease());
    return old;
}

// Fits the spline again (old flags had 0x04) or the curve (0x02).
void Refit(ObjectId header, std::int16_t old) {
    // The flags come from the caller because they must be those from before a decurve or header
    // change. The spline bit is tested first, so a polyline with both bits gets the spline.
    // Neither fit function takes the header, hence the load that makes it the current entity.
    if (!(old & (kPolyEditSplineFit | kPolyEditCurveFit)) || EntityLoadById(header) != 0) return;
    if (old & kPolyEditSplineFit) {
        IgnoreResult(PolylineSplineFit());
        const std::int16_t flags = EntityRecord().PolylineFlags;
        // With the sign bit of the segment setting on, a 2-D polyline gets a curve fit on top of
        // the spline result. The header is loaded again because PolylineFitCurve works on the
        // current entity.
        if (!(flags & kPolyEdit3D) && (SplineSegmentsSetting() & kSplineSegmentsSignBit) &&
            EntityLoadById(header) == 0)
            PolylineFitCurve(1);
    } else {
        PolylineFitCurve(1);
    }
    IgnoreResult(CurrentObjectRelease());
}

void Refresh(ObjectId header) {
    DrawEntityWithSubentities(header, 1);
}

// Widths of every segment.
void Width(ObjectId header) {
    double width = 0.0;
    InputRequest q = Request(kInputNoNegative, nullptr, Text(20, "New width for all segments"));
    // Any reply but a valid distance leaves before an undo entry is made or a vertex is touched.
    if (InputGetDistance(&q, &width) != kInputOk) return;
    if (EntityLoadById(header) == 0) UndoRecordEntity(64);
    IgnoreResult(CurrentObjectRelease());
    // Fit vertices are included here, unlike in the editing walks, because the segments of a
    // fitted curve start at them and need the width too. A vertex that cannot be loaded is passed
    // over and the rest still change.
    for (const Vertex& v : Walk(header, 0)) {
        if (EntityLoadById(v.id) != 0) continue;
        EntityRecord().VertexStartWidth = EntityRecord().VertexEndWidth = width;
        IgnoreResult(CurrentObjectCommit());
        IgnoreResult(CurrentObjectRelease());
    }
}

// Squared distance in plan, z ignored. No root is taken, so it must be compared with a squared
// limit such as g_minimum.
double Distance2(const Point3& a, const Point3& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Appends a vertex after the last (atEnd) or before the first vertex of the polyline; the new segment's
// bulge goes on the vertex that starts it.
void VertexAdd(ObjectId header, const std::vector<Vertex>& v, int atEnd, const Point3& p, double bulge) {
    // The old last vertex becomes the start of the new segment, so it takes the bulge and is
    // committed before the insertion. The new last vertex starts no segment yet and gets bulge 0.
    // The list must not be empty.
    if (atEnd) {
        if (EntityLoadById(v.back().id) != 0) return;
        EntityRecord().Bulge = bulge;
        IgnoreResult(CurrentObjectCommit());
        IgnoreResult(SubEntityInsertPoint());
        EntityRecord().P2 = p;
        EntityRecord().Bulge = 0.0;
        IgnoreResult(SubEntityInsert());
    } else {
        if (EntityLoadById(v.front().id) != 0) return;
        // A copy by value is needed: loading the header below overwrites the shared record, and
        // the new vertex takes its layer, colour, linetype, flags and widths from the old first
        // vertex.
        const LegacyEntityRecord copy = EntityRecord();
        IgnoreResult(CurrentObjectRelease());
        // With the header as the current entity the new vertex goes in ahead of the old first one.
        // The record then still describes a header, which is why the type and the vertex fields
        // are set one by one.
        if (EntityLoadById(header) != 0) return;
        IgnoreResult(SubEntityInsertPoint());
        LegacyEntityRecord& r = EntityRecord();
        r.TypeCode = kTypeCodeVertex;
        r.LayerIndex = copy.LayerIndex;
        r.Color = copy.Color;
        r.LinetypeIndex = copy.LinetypeIndex;
        r.VertexFlags = copy.VertexFlags;
        r.VertexStartWidth = copy.VertexStartWidth;
        r.VertexEndWidth = copy.VertexEndWidth;
        r.TangentDirection = 0.0;
        r.P2 = p;
        r.Bulge = bulge;
        IgnoreResult(SubEntityInsert());
    }
    IgnoreResult(CurrentObjectRelease());
}

// Join: lines and arcs of the selection whose end meets an end of the open 2-D polyline (within the
// shared minimum) are added to it and erased, pass after pass until none joins.
void Join(ObjectId header) {
    // A closed polyline has no free end to which a segment could be added.
    if (FlagsOf(header) & kPolyEditClosed) {
        MessagePrint(Text(21, "A closed polyline cannot be joined.\n"));
        return;
    }
    if (SelectObjects(0, nullptr) <= 0) return;
    // The ids are gathered before anything changes, because joined entities are erased during the
    // passes. The polyline itself is left out, so it is not tried against its own ends.
    std::vector<ObjectId> candidates;
    SelectionSet* set = SelectionPreviousSet();
    std::int32_t cursor = -1;
    SelectionMember member;
    while (SelSetNext(set, &cursor, &member) == 0)
        if (member.entity != header) candidates.push_back(member.entity);
    if (EntityLoadById(header) == 0) UndoRecordEntity(64);
    const double elevation = EntityRecord().Elevation;
    IgnoreResult(CurrentObjectRelease());
    int joined = 0;
    for (bool again = true; again;) {
        again = false;
        for (ObjectId& id : candidates) {
            if (id == kNullObjectId || EntityLoadById(id) != 0) continue;
            // Copied by value since Walk below loads the header and its vertices into the same
            // record.
            const LegacyEntityRecord r = EntityRecord();
            Point3 a, b;
            double bulge = 0.0;
            if (r.TypeCode == kTypeCodeLine || r.TypeCode == kTypeCodeOldLine) {
                a = r.P1;
                b = r.P2;
            } else if (r.TypeCode == kTypeCodeArc) {
                a = Point3(r.Center.x + r.Radius * std::cos(r.StartAngle), r.Center.y + r.Radius * std::sin(r.StartAngle), 0);
                b = Point3(r.Center.x + r.Radius * std::cos(r.EndAngle), r.Center.y + r.Radius * std::sin(r.EndAngle), 0);
                double sweep = r.EndAngle - r.StartAngle;
                while (sweep <= 0) sweep += kFullTurn;
                // A bulge is the tangent of a quarter of the sweep. An arc from 350 to 10 degrees
                // has a raw sweep of -340, lifted to 20, and so a bulge of tan(5 degrees), about
                // 0.087. A half circle gives 1.
                bulge = std::tan(sweep / 4);
            } else {
                IgnoreResult(CurrentObjectRelease());
                continue;
            }
            // A 2-D polyline has one elevation for all its vertices, so a line with either end
            // more than 1e-9 away from it is passed over.
            if ((r.TypeCode != kTypeCodeArc) && (std::fabs(a.z - elevation) > 1e-9 || std::fabs(b.z - elevation) > 1e-9)) {
                IgnoreResult(CurrentObjectRelease());
                continue;
            }
            // Walked again for each candidate, because an earlier join in the same pass may have
            // moved either end.
            const std::vector<Vertex> v = Walk(header, 1);
            if (v.empty()) break;
            const Point3 first = v.front().p, last = v.back().p;
            int done = 1;
            // The four cases try the polyline's last vertex, then its first, against both ends of
            // the candidate. The bulge is stored for travel from a to b, so its sign turns when
            // the segment is travelled from b to a: a quarter arc of bulge 0.414 whose end b meets
            // the last vertex is added with -0.414. A candidate touching both ends is added at the
            // end only, and the closed flag stays clear.
            if (Distance2(a, last) <= g_minimum) VertexAdd(header, v, 1, b, bulge);
            else if (Distance2(b, last) <= g_minimum) VertexAdd(header, v, 1, a, -bulge);
            else if (Distance2(b, first) <= g_minimum) VertexAdd(header, v, 0, a, bulge);
            else if (Distance2(a, first) <= g_minimum) VertexAdd(header, v, 0, b, -bulge);
            else done = 0;
            if (!done) continue;
            if (EntityLoadById(id) == 0) CurrentEntityDbErase();
            IgnoreResult(CurrentObjectRelease());
            // The emptied slot keeps the erased entity from being tried again. It also makes the
            // passes end, as each further pass needs at least one join.
            id = kNullObjectId;
            ++joined;
            // A candidate passed over earlier may meet the new end. For a polyline ending at x = 1
            // and candidates 2 to 3 and 1 to 2, in that order, the first pass adds the second one
            // and the next pass the first.
            again = true;
        }
    }
    ConsolePrint(Text(22, "%d segments added to the polyline.\n"), joined);
}

// Vertex editing: a current vertex marked by its number; next, previous, move, insert after, break
// (removes the vertices between two marked ones), straighten (the segments between two marked ones
// become one), width of the current segment, exit.
void VertexEdit(ObjectId header) {
    int current = 0, mark = -1;
    for (;;) {
        // The list is taken afresh for each option, since the last one may have inserted or erased
        // vertices. The clamp below keeps the current index valid when the list has become
        // shorter. Fit vertices are not counted or offered.
        std::vector<Vertex> v = Walk(header, 1);
        if (v.empty()) return;
        if (current >= static_cast<int>(v.size())) current = static_cast<int>(v.size()) - 1;
        char prompt[160];
        std::snprintf(prompt, sizeof prompt, Text(23, "Vertex %d of %d: Next/Previous/Move/Insert/Break/Straighten/Width/eXit"),
                      current + 1, static_cast<int>(v.size()));
        InputRequest q = Request(kInputAllowEmpty, Text(24, "Next Previous Move Insert Break Straighten Width eXit"), prompt);
        int option = InputGetOption(&q);
        // An empty reply counts as Next, so the user can step through the vertices with the Enter
        // key alone.
        if (option == kInputEmpty) option = 1;
        const int n = static_cast<int>(v.size());
        // Stepping wraps round at both ends. With 5 vertices, Next from index 4 gives (4 + 1) % 5
        // = 0, and Previous from index 0 gives (0 + 4) % 5 = 4; adding n first keeps the left side
        // from going negative.
        if (option == 1) current = (current + 1) % n;
        else if (option == 2) current = (current + n - 1) % n;
        else if (option == 3 || option == 4) {
            Point3 p;
            InputRequest pq = Request(0, nullptr, option == 3 ? Text(25, "New location") : Text(26, "Location of the new vertex"));
            if (InputGetPoint(&pq, &p) != kInputOk) continue;
            if (EntityLoadById(header) == 0) UndoRecordEntity(64);
            IgnoreResult(CurrentObjectRelease());
            if (EntityLoadById(v[current].id) != 0) continue;
            if (option == 3) {
                EntityRecord().P2 = Point3(p.x, p.y, (FlagsOf(header) & kPolyEdit3D) ? p.z : EntityRecord().P2.z);
                IgnoreResult(CurrentObjectCommit());
            } else {
                // The current vertex's segment will now end at the new vertex, where its old arc
                // no longer fits, so it is made straight before the insertion.
                EntityRecord().Bulge = 0.0;
                IgnoreResult(CurrentObjectCommit());
                IgnoreResult(SubEntityInsertPoint());
                EntityRecord().P2 = p;
                IgnoreResult(SubEntityInsert());
                // The new vertex becomes the current one, so repeated insertions follow each other
                // along the polyline.
                ++current;
            }
            IgnoreResult(CurrentObjectRelease());
        } else if (option == 5 || option == 6) {
            // The first choice of the option only marks the current vertex; the second, made at
            // the other end, does the work and drops the mark.
            if (mark < 0) {
                mark = current;
                MessagePrint(Text(27, "Vertex marked: move to the other end and choose the option again.\n"));
                continue;
            }
            // The two ends are put in list order whichever was marked first. A mark at index 4
            // with the current index 1 gives from 1 and to 4, so the vertices at 2 and 3 are
            // erased and both ends stay.
            int from = mark < current ? mark : current, to = mark < current ? current : mark;
            mark = -1;
            if (EntityLoadById(header) == 0) UndoRecordEntity(64);
            IgnoreResult(CurrentObjectRelease());
            // Break keeps the ends and removes the segments between them (the polyline opens there when
            // they are neighbours); straighten makes them one straight segment.
            for (int i = from + 1; i < to; ++i)
                if (EntityLoadById(v[i].id) == 0) CurrentEntityDbErase(), IgnoreResult(CurrentObjectRelease());
            // The old bulge described the segment to the former neighbour, so it is cleared for
            // the segment that now starts here.
            if (EntityLoadById(v[from].id) == 0) {
                EntityRecord().Bulge = 0.0;
                IgnoreResult(CurrentObjectCommit());
                IgnoreResult(CurrentObjectRelease());
            }
            // Only vertices behind this index were erased, so it still names the same vertex in
            // the next walk.
            current = from;
        } else if (option == 7) {
            // Both widths are asked before anything is written, so breaking off at the second
            // question leaves the segment unchanged. They go on the current vertex because it
            // starts the segment.
            double w0 = 0.0, w1 = 0.0;
            InputRequest a = Request(kInputNoNegative, nullptr, Text(28, "Starting width"));
            if (InputGetDistance(&a, &w0) != kInputOk) continue;
            InputRequest b = Request(kInputNoNegative, nullptr, Text(29, "Ending width"));
            if (InputGetDistance(&b, &w1) != kInputOk) continue;
            if (EntityLoadById(header) == 0) UndoRecordEntity(64);
            IgnoreResult(CurrentObjectRelease());
            if (EntityLoadById(v[current].id) == 0) {
                EntityRecord().VertexStartWidth = w0;
                EntityRecord().VertexEndWidth = w1;
                IgnoreResult(CurrentObjectCommit());
                IgnoreResult(CurrentObjectRelease());
            }
        } else {
            // Any option outside 1 to 7 ends vertex editing and returns to the caller's option
            // loop.
            return;
        }
    }
}

// The line or arc in the record becomes a 2-D polyline of one segment, the original erased; the record
// is left on the new header → 0, or -1 when it could not be made.
int ConvertToPolyline(ObjectId entity) {
    if (EntityLoadById(entity) != 0) return -1;
    // Kept by value, because the record is reused below for the new header, the two vertices and
    // the sequence end. Any type other than an arc is read as a line, so the caller must admit
    // only lines and arcs.
    const LegacyEntityRecord r = EntityRecord();
    Point3 a, b;
    double bulge = 0.0, elevation = 0.0;
    if (r.TypeCode == kTypeCodeArc) {
        a = Point3(r.Center.x + r.Radius * std::cos(r.StartAngle), r.Center.y + r.Radius * std::sin(r.StartAngle), 0);
        b = Point3(r.Center.x + r.Radius * std::cos(r.EndAngle), r.Center.y + r.Radius * std::sin(r.EndAngle), 0);
        double sweep = r.EndAngle - r.StartAngle;
        while (sweep <= 0) sweep += kFullTurn;
        bulge = std::tan(sweep / 4);
        // The height goes into the header's elevation, and the end points keep z = 0. For an arc
        // it comes from the centre.
        elevation = r.Center.z;
    } else {
        a = Point3(r.P1.x, r.P1.y, 0);
        b = Point3(r.P2.x, r.P2.y, 0);
        // One end is enough for the height of a line: PolylineEditCommand takes only lines whose
        // ends have the same z within 1e-9, by way of PickLiesInUcsPlane.
        elevation = r.P1.z;
    }
    CurrentEntityDbErase();
    IgnoreResult(CurrentObjectRelease());
    EntityNewOfTypeRaw(kTypeCodePolyline);
    LegacyEntityRecord& h = EntityRecord();
    h.LayerIndex = r.LayerIndex;
    h.Color = r.Color;
    h.LinetypeIndex = r.LinetypeIndex;
    h.Thickness = r.Thickness;
    // Announces that vertices follow the header. They have to be appended next, in order, and be
    // ended by the sequence end below.
    h.EntitiesFollow = 1;
    h.PolylineFlags = 0;
    h.Elevation = elevation;
    if (r.TypeCode == kTypeCodeArc) {
        // An arc's centre and angles are measured in the plane given by its normal, so the
        // polyline must take the same normal to lie where the arc did. A line gets the plain z
        // direction.
        h.Normal[0] = r.Normal[0];
        h.Normal[1] = r.Normal[1];
        h.Normal[2] = r.Normal[2];
    } else {
        h.Normal[0] = 0;
        h.Normal[1] = 0;
        h.Normal[2] = 1;
    }
    if (EntityAppendToSpace() != 0) return -1;
    // Taken now, because appending the vertices makes other entities current.
    const ObjectId header = EntityReaderCurrent(&GlobalEntityReader());
    for (int i = 0; i < 2; ++i) {
        EntityNewOfTypeRaw(kTypeCodeVertex);
        LegacyEntityRecord& v = EntityRecord();
        v.LayerIndex = r.LayerIndex;
        v.Color = r.Color;
        v.LinetypeIndex = r.LinetypeIndex;
        v.P2 = i == 0 ? a : b;
        // The single segment starts at the first vertex, so only that one carries the bulge.
        v.Bulge = i == 0 ? bulge : 0.0;
        v.VertexFlags = 0;
        v.VertexStartWidth = v.VertexEndWidth = 0.0;
        IgnoreResult(EntityAppendToSpace());
    }
    EntityNewOfTypeRaw(kTypeCodeSeqEnd);
    EntityRecord().LayerIndex = r.LayerIndex;
    IgnoreResult(EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
    // The header is loaded again so that the caller can read its id with CurrentEntityId.
    return EntityLoadById(header);
}

// The mesh vertex editor: a vertex chosen by its M and N numbers moves to a new point.
void MeshVertexMove(ObjectId header) {
    if (EntityLoadById(header) != 0) return;
    // Both counts are read out before the release, as they bound the two numbers asked for and
    // give the row length for the index.
    const int m = EntityRecord().MeshCountM, n = EntityRecord().MeshCountN;
    IgnoreResult(CurrentObjectRelease());
    int i = 0, j = 0;
    InputRequest qi = Request(0, nullptr, MeshText(20, "Vertex number in M (from 1)"));
    if (InputGetIntegerInRange(&qi, &i, 1, m) != kInputOk) return;
    InputRequest qj = Request(0, nullptr, MeshText(21, "Vertex number in N (from 1)"));
    if (InputGetIntegerInRange(&qj, &j, 1, n) != kInputOk) return;
    const std::vector<Vertex> v = Walk(header, 1);
    // Vertices are stored row by row, N running fastest. In a mesh with n = 3, vertex M 2, N 3 is
    // at (2 - 1) * 3 + (3 - 1) = 5. A list shorter than the counts promise is caught by the test
    // below.
    const std::size_t at = static_cast<std::size_t>((i - 1) * n + (j - 1));
    if (at >= v.size()) return;
    Point3 p;
    InputRequest qp = Request(kInput3D, nullptr, MeshText(22, "New location"));
    if (InputGetPoint(&qp, &p) != kInputOk) return;
    if (EntityLoadById(header) == 0) UndoRecordEntity(64);
    IgnoreResult(CurrentObjectRelease());
    if (EntityLoadById(v[at].id) == 0) {
        EntityRecord().P2 = p;
        IgnoreResult(CurrentObjectCommit());
    }
    IgnoreResult(CurrentObjectRelease());
    // The points of a smoothed surface are computed from the control vertices, so after a move the
    // old surface is taken off and smoothed anew.
    if (FlagsOf(header) & kPolyEditSplineFit) {
        IgnoreResult(PolylineDecurve(header));
        if (EntityLoadById(header) == 0) IgnoreResult(MeshSmoothCommand(0));
        IgnoreResult(CurrentObjectRelease());
    }
}

}  // namespace polyline_edit_detail

namespace ped = polyline_edit_detail;

// Gives other modules the limit itself, not a copy, so a value written through the reference takes
// effect here at once.
double& PolylineEditMinimum() {
    return ped::g_minimum;
}

// The bulge of an arc that leaves last in the given tangent direction and ends at first. A chord
// turns away from the start tangent by half the sweep, so tan(sweep / 4) becomes tan(turn / 2).
// The turn is first brought into the range above -pi up to pi. From (2, 0) heading up (pi / 2) to
// (0, 0) the chord direction is pi, the turn pi / 2 and the bulge 1, a half circle.
double PolylineClosingBulge(const Point3& last, const Point3& first, double direction) {
    double turn = std::atan2(first.y - last.y, first.x - last.x) - direction;
    while (turn > ped::kHalfTurn) turn -= ped::kFullTurn;
    while (turn <= -ped::kHalfTurn) turn += ped::kFullTurn;
    return std::tan(turn / 2);
}

// Only lines are tested: their two ends must agree in z within 1e-9. Every other type that can be
// loaded passes, and an entity that cannot be loaded is refused.
int PickLiesInUcsPlane(ObjectId entity) {
    if (EntityLoadById(entity) != 0) return 0;
    const LegacyEntityRecord& r = EntityRecord();
    int ok = 1;
    if (r.TypeCode == kTypeCodeLine || r.TypeCode == kTypeCodeOldLine) ok = std::fabs(r.P1.z - r.P2.z) < 1e-9;
    IgnoreResult(CurrentObjectRelease());
    return ok;
}

void PolylineEditClose(ObjectId header) {
    // The old flags are kept because they decide on the decurve and, at the end, on which fit is
    // made again. A fitted polyline goes back to its own vertices first, so the closing segment is
    // worked out from those.
    const std::int16_t old = ped::HeaderFlagsChange(header, kPolyEditClosed, 0);
    if (old & (kPolyEditCurveFit | kPolyEditSplineFit)) IgnoreResult(PolylineDecurve(header));
    if (!(old & kPolyEdit3D)) {
        const std::vector<ped::Vertex> v = ped::Walk(header, 0);
        // The tangent needs a previous segment, so at least two vertices are required.
        if (v.size() >= 2) {
            const ped::Vertex& before = v[v.size() - 2];
            const ped::Vertex& last = v.back();
            double direction = std::atan2(last.p.y - before.p.y, last.p.x - before.p.x) +
                               kPolylineBulgeTurn * std::atan(before.bulge);
            // fmod keeps the sign of its first operand, so a negative remainder is lifted by a
            // full turn to bring the direction into 0 up to a full turn.
            direction = std::fmod(direction, ped::kFullTurn);
            if (direction < 0) direction += ped::kFullTurn;
            if (EntityLoadById(last.id) == 0) {
                // The closing segment starts at the last vertex, so its bulge is stored there. It
                // continues the last segment's arc smoothly; after a straight segment, or when the
                // last vertex already lies on the first, it is straight.
                EntityRecord().Bulge = (!IsNearZero(before.bulge) && ped::Distance2(last.p, v.front().p) > ped::g_minimum)
                                           ? PolylineClosingBulge(last.p, v.front().p, direction)
                                           : 0.0;
                IgnoreResult(CurrentObjectCommit());
                IgnoreResult(CurrentObjectRelease());
            }
        }
    }
    ped::Refit(header, old);
}

void PolylineEditOpen(ObjectId header) {
    // Taken before the decurve and refit, so the id of the last vertex that is not a fit vertex is
    // known whatever these do to the list.
    const std::vector<ped::Vertex> before = ped::Walk(header, 1);
    const std::int16_t old = ped::FlagsOf(header);
    if (old & (kPolyEditCurveFit | kPolyEditSplineFit)) IgnoreResult(PolylineDecurve(header));
    ped::HeaderFlagsChange(header, 0, kPolyEditClosed);
    // The closed flag is already cleared at this point, so the curve is fitted to the open
    // polyline.
    ped::Refit(header, old);
    if (!(old & kPolyEdit3D) && !before.empty()) {
        const ObjectId next = EntityNextInListAny(before.back().id);
        if (next != kNullObjectId && EntityLoadById(next) == 0) {
            // The entity behind the last kept vertex may be the sequence end, which has to stay,
            // so only a vertex is erased.
            if (EntityRecord().TypeCode == kTypeCodeVertex) CurrentEntityDbErase();
            IgnoreResult(CurrentObjectRelease());
        }
    }
}

int MeshEditCommand(ObjectId header) {
    ped::g_minimum = BreakToleranceFor(kMeshEditFactor);
    if (EntityLoadById(header) == 0) UndoRecordEntity(64);
    IgnoreResult(CurrentObjectRelease());
    for (;;) {
        // Drawn at the top of each pass, so the result of the last option is visible before the
        // next question.
        ped::Refresh(header);
        const std::int16_t flags = ped::FlagsOf(header);
        char prompt[200];
        std::snprintf(prompt, sizeof prompt, ped::MeshText(7, "Mesh, %s in M and %s in N"),
                      (flags & kPolyEditClosed) ? ped::MeshText(8, "closed") : ped::MeshText(9, "open"),
                      (flags & kPolyEditMeshClosedN) ? ped::MeshText(10, "closed") : ped::MeshText(11, "open"));
        InputRequest q = ped::Request(kInputAllowEmpty | kInputKeywords,
                                      ped::MeshText(12, "Edit Smooth Desmooth Undo eXit Quit Mclose MOpen Nclose NOpen"),
                                      prompt);
        // The option is the keyword's position in the list: Edit is 1, Undo 4, Mclose 7 and NOpen
        // 10. A change to the order of the list must be carried into the tests below.
        const int option = InputGetOption(&q);
        // Each option is one step: the roll-back of the undo option goes back to the step's start mark.
        if (option != 4 && ((option >= 1 && option <= 3) || (option >= 7 && option <= 10)))
            UndoRecordMark(kUndoMarkNested);
        if (option == 1) {
            ped::MeshVertexMove(header);
        } else if (option == 2 || option == 3) {
            // Smooth and Desmooth both begin by taking off an existing smooth surface, so
            // smoothing starts from the control vertices and not from an earlier result.
            IgnoreResult(PolylineDecurve(header));
            if (option == 2 && EntityLoadById(header) == 0) IgnoreResult(MeshSmoothCommand(0));
            IgnoreResult(CurrentObjectRelease());
        } else if (option == 4) {
            IgnoreResult(UndoCheckEnabled(0));
        } else if (option >= 7 && option <= 10) {
            // Options 7 and 8 act on the M direction, 9 and 10 on N. The present state of the bit
            // decides whether it is set or cleared.
            const std::int16_t bit = option <= 8 ? kPolyEditClosed : kPolyEditMeshClosedN;
            const std::int16_t old = ped::FlagsOf(header);
            ped::HeaderFlagsChange(header, (old & bit) ? 0 : bit, (old & bit) ? bit : 0);
            // Whether a direction is closed shapes the smooth surface, so a smoothed mesh is
            // computed again after the change.
            if (old & kPolyEditSplineFit) {
                IgnoreResult(PolylineDecurve(header));
                if (EntityLoadById(header) == 0) IgnoreResult(MeshSmoothCommand(0));
                IgnoreResult(CurrentObjectRelease());
            }
        } else {
            break;
        }
    }
    EntityRecord().EntitiesFollow = 0;
    ped::Refresh(header);
    return 0;
}

int PolylineEditCommand() {
    ObjectId header = kNullObjectId;
    for (;;) {
        const int kind = PickEntityCore(PromptTextFormat(ped::Text(3, "Select polyline"), nullptr), nullptr, 1, nullptr, 0);
        if (kind == 0) {
            // A cancelled or empty reply ends the command; a pick that merely hit nothing asks
            // again.
            if (PickAnswerGet().cancelled || PickAnswerGet().empty) return kInputCancel;
            continue;
        }
        PickRecord pick{};
        const int found = ResolvePickWithKinds(&pick, kResolveNoNesting | kResolveFillPoint, kPolylineEditPickMask);
        PickQueryRelease();
        if (found == 0 || pick.entity == kNullObjectId || !PickLiesInUcsPlane(pick.entity) ||
            EntityLoadById(pick.entity) != 0)
            continue;
        const int type = EntityRecord().TypeCode;
        IgnoreResult(CurrentObjectRelease());
        if (type != kTypeCodePolyline) {
            if (InputShouldEchoPrompts()) MessagePrint(ped::Text(4, "Entity selected is not a polyline.\n"));
            // Only lines and arcs can be converted. Other types, and a refusal of the question
            // below, lead back to picking.
            if (type != kTypeCodeLine && type != kTypeCodeOldLine && type != kTypeCodeArc) continue;
            if (!AskYesNo(ped::Text(5, "Do you want to turn it into one"), 1)) continue;
            if (ped::ConvertToPolyline(pick.entity) != 0) continue;
            header = CurrentEntityId();
            IgnoreResult(CurrentObjectRelease());
        } else {
            header = pick.entity;
        }
        break;
    }
    const std::int16_t flags = ped::FlagsOf(header);
    // Meshes leave here before the limit and the undo entry below are set, because MeshEditCommand
    // makes its own.
    if (flags & kPolyEditMesh) return MeshEditCommand(header);
    if (flags & kPolyEditPolyface) {
        MessagePrint(ped::Text(6, "A polyface mesh cannot be edited here.\n"));
        return 0;
    }
    // Must be set before the option loop, since Join and PolylineEditClose measure against it.
    ped::g_minimum = BreakToleranceFor(kPolylineEditFactor);
    if (EntityLoadById(header) == 0) UndoRecordEntity(64);
    IgnoreResult(CurrentObjectRelease());
    for (int exit = 0; !exit;) {
        ped::Refresh(header);
        const std::int16_t f = ped::FlagsOf(header);
        const int threeD = (f & kPolyEdit3D) ? 1 : 0;
        char prompt[240];
        std::snprintf(prompt, sizeof prompt,
                      threeD ? ped::Text(7, "3-D polyline (%s): Close/Open/Edit vertex/Decurve/Undo/eXit/Spline")
                             : ped::Text(8, "Polyline (%s): Close/Open/Join/Width/Edit vertex/Fit/Decurve/Undo/eXit/Spline/Ltype gen"),
                      (f & kPolyEditClosed) ? ped::Text(9, "closed") : ped::Text(10, "open"));
        InputRequest q = ped::Request(kInputAllowEmpty | kInputKeywords,
                                      threeD ? ped::Text(11, "Close Open Join Width Edit Fit Decurve STraighten Undo eXit Quit Spline Ltype")
                                             : ped::Text(12, "Close Open Join Width Edit Fit Decurve STraighten Undo eXit Quit Spline Ltype"),
                                      prompt);
        // The option is the position in the keyword list, from Close at 1 to Ltype at 13. Both
        // lists have the same order, so one switch serves 2-D and 3-D polylines.
        const int option = InputGetOption(&q);
        // Each option is one step: the roll-back of the undo option goes back to the step's start mark.
        if (option >= 1 && option <= 13 && option != 9 && option != 10 && option != 11 && !CommandFailedFlag())
            UndoRecordMark(kUndoMarkNested);
        // Join, Width, Fit and linetype generation are refused for a 3-D polyline; the keywords
        // remain in its list so that the numbers stay the same.
        if (threeD && (option == 3 || option == 4 || option == 6 || option == 13)) {
            MessagePrint(ped::Text(41, "That option is not available for a 3-D polyline.\n"));
            continue;
        }
        switch (option) {
            case 1:
                if (!(f & kPolyEditClosed)) PolylineEditClose(header);
                break;
            case 2:
                if (f & kPolyEditClosed) PolylineEditOpen(header);
                break;
            case 3:
                ped::Join(header);
                break;
            case 4:
                ped::Width(header);
                break;
            case 5:
                ped::VertexEdit(header);
                break;
            case 6:
                // An earlier fit is taken off first, so the curve is fitted to the polyline's own
                // vertices and not to those of the last fit.
                IgnoreResult(PolylineDecurve(header));
                if (EntityLoadById(header) == 0) PolylineFitCurve(1);
                IgnoreResult(CurrentObjectRelease());
                break;
            case 7:
            case 8:
                IgnoreResult(PolylineDecurve(header));
                ped::HeaderFlagsChange(header, 0, kPolyEditCurveFit | kPolyEditSplineFit);
                break;
            case 9:
                IgnoreResult(UndoCheckEnabled(0));
                break;
            case 12:
                IgnoreResult(PolylineDecurve(header));
                // The spline bit is passed in place of the real old flags, which makes Refit take
                // its spline branch even when the polyline had no fit before.
                ped::Refit(header, kPolyEditSplineFit);
                break;
            case 13: {
                if (EntityLoadById(header) == 0) UndoRecordEntity(64);
                IgnoreResult(CurrentObjectRelease());
                char ltPrompt[160];
                std::snprintf(ltPrompt, sizeof ltPrompt, ped::Text(32, "Full linetype generation (now %s)"),
                              (f & kPolyEditLinetypeGen) ? ped::Text(33, "ON") : ped::Text(34, "OFF"));
                InputRequest lq = ped::Request(kInputKeywords, ped::Text(35, "ON OFF"), ltPrompt);
                const int onOff = InputGetOption(&lq);
                // ON is 1 and OFF is 2 in the keyword list; any other reply leaves the flag as it
                // was.
                if (onOff == 1) ped::HeaderFlagsChange(header, kPolyEditLinetypeGen, 0);
                if (onOff == 2) ped::HeaderFlagsChange(header, 0, kPolyEditLinetypeGen);
                break;
            }
            default:
                // eXit, Quit and every reply without a case of its own end the loop.
                exit = 1;
                break;
        }
    }
    EntityRecord().EntitiesFollow = 0;
    ped::Refresh(header);
    return 0;
}

}  // namespace drafter

// Tests of the transform of every entity class: one entity of each class taken through a translation, a
// rotation about an axis off the origin, a uniform scale, a mirror and a shear; what each class must show
// afterwards is the same matrix applied to its defining points before, and undo puts back the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_impl.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/filing/stream_filer.h"
#include "database/core/undo_replay.h"
#include "drawingfile/deep_clone.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/id_mapping.h"
#include "drawingfile/new_drawing.h"
#include "entities/arc.h"
#include "entities/attribute.h"
#include "entities/block_reference.h"
#include "entities/circle.h"
#include "entities/dimension_kinds.h"
#include "entities/face.h"
#include "entities/geometry_helpers.h"
#include "entities/line.h"
#include "entities/point.h"
#include "entities/polyface_mesh.h"
#include "entities/polyface_record.h"
#include "entities/polygon_mesh.h"
#include "entities/polyline.h"
#include "entities/quad.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "entities/vertex.h"
#include "entities/viewport_entity.h"
#include "foundation/path.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "geometry/matrix.h"
#include "tests/database/bytes_filer.h"
#include "tests/entities/entity_drawing_fixture.h"

namespace drafter {
namespace entity_transform_test {

// ---- Matrices -----------------------------------------------------------------------------------------------

Matrix44 Translation(double x, double y, double z) {
    // The matrix helpers rely on a default Matrix44 being the identity, as each sets just the
    // cells that differ from it. The offset sits in the last column, so points are column vectors.
    Matrix44 m;
    m.At(0, 3) = x;
    m.At(1, 3) = y;
    m.At(2, 3) = z;
    return m;
}
// With column vectors the right factor acts first: Product(a, b) takes a point through b and then
// through a.
Matrix44 Product(const Matrix44& a, const Matrix44& b) {
    Matrix44 out;
    Matrix44Multiply(&out, &a, &b);
    return out;
}
// The matrix m acting about the point p.
Matrix44 About(const Matrix44& m, const Point3& p) {
    // Read from right to left: p is carried to the origin, m acts there, and the result is carried
    // back, so p stays fixed whenever m keeps the origin.
    return Product(Translation(p.x, p.y, p.z), Product(m, Translation(-p.x, -p.y, -p.z)));
}
Matrix44 RotationAboutAxis() {
    Quaternion q;
    // The axis leans away from all three coordinate axes, so the rotation mixes x, y and z and an
    // error in one coordinate cannot stay hidden.
    const Vector3 axis(1, 2, 2);
    QuaternionFromAxisAngle(&q, 0.7, &axis);
    Matrix44 r;
    Matrix44FromQuaternion(&q, &r);
    return About(r, Point3(2, -1, 0.5));
}
Matrix44 UniformScale() {
    Matrix44 s;
    // About (1, 1, 1) each coordinate becomes 2.5 * (x - 1) + 1 = 2.5x - 1.5, so the origin lands
    // on (-1.5, -1.5, -1.5). Lengths such as radii, heights and thicknesses must grow by the same
    // 2.5.
    s.At(0, 0) = s.At(1, 1) = s.At(2, 2) = 2.5;
    return About(s, Point3(1, 1, 1));
}
// The mirror in the plane x = 1.
Matrix44 Mirror() {
    Matrix44 m;
    // x becomes 2 - x, so 3 goes to -1 and 1 stays. Applying it twice gives the identity, which
    // the text test uses to get back to its start.
    m.At(0, 0) = -1;
    m.At(0, 3) = 2;
    return m;
}
// x gains half of y.
Matrix44 Shear() {
    Matrix44 m;
    // The point (0, 2, 0) moves to (1, 2, 0) while x and z directions keep their length. Circles
    // in a general plane become ellipses, which is why many classes refuse this matrix.
    m.At(0, 1) = 0.5;
    return m;
}

// The values serve both as indices into the vector of Matrices() and as bit positions in
// ClassCase::refused. A new kind must go before kKindCount and at the same place in both lists.
enum MatrixKind { kMove, kRotate, kScale, kMirror, kShear, kKindCount };
struct MatrixCase {
    const char* name;
    Matrix44 matrix;
};
std::vector<MatrixCase> Matrices() {
    // The order must be that of MatrixKind, because the test indexes this list by kind and tests
    // the refusal bit of the same number.
    return {{"translation", Translation(1, -2, 3)},
            {"rotation", RotationAboutAxis()},
            {"scale", UniformScale()},
            {"mirror", Mirror()},
            {"shear", Shear()}};
}
constexpr int Bit(MatrixKind kind) {
    // kRotate is 1 and gives 2, kShear is 4 and gives 16; a class that refuses both carries 18.
    return 1 << kind;
}

// ---- Points -----------------------------------------------------------------------------------------------

Point3 Mapped(const Matrix44& m, Point3 p) {
    // The transform works in place on the by-value copy, so the caller's point keeps its old
    // position.
    Point3TransformBy(&p, &m);
    return p;
}
Point3 Plus(const Point3& p, const Vector3& v, double f = 1.0) {
    // f is a signed distance along v when v has unit length; a negative f steps the other way,
    // which the probes use for mirrored text and negative spacings.
    return Point3(p.x + f * v.x, p.y + f * v.y, p.z + f * v.z);
}
Point3 World(const Vector3& normal, Point3 p) {
    // Converts from the coordinates of the plane with this normal to world coordinates. Probes use
    // it for the classes whose points are held in plane coordinates, so that the matrix can be
    // applied to the result directly.
    EntityObjectToWorld(normal, &p);
    return p;
}
// The world direction of the angle in the normal's plane.
Vector3 WorldDirection(const Vector3& normal, double angle) {
    // The image of the plane's origin is subtracted so that a direction remains, free of any
    // offset. Angle 0 gives the plane's own x direction in the world, a quarter turn its y
    // direction.
    const Point3 o = World(normal, Point3(0, 0, 0));
    const Point3 p = World(normal, Point3(std::cos(angle), std::sin(angle), 0));
    return Vector3(p.x - o.x, p.y - o.y, p.z - o.z);
}

// ---- The drawing ----------------------------------------------------------------------------------------

const char* MirrorTextOn(const char* name) {
    // Answers for the one setting these tests depend on; for other names it returns null, meaning
    // no value from here.
    return std::strcmp(name, "MirrorText") == 0 ? "1" : nullptr;
}

// Snapshots appended at close, with the id of their object, newest last.
struct Snapshot {
    ObjectId id;
    std::vector<std::uint8_t> bytes;
};
// Global because the undo hook is a plain function without a context argument. UndoAll empties it
// after a replay, and the matrix test clears it before each transform.
std::vector<Snapshot> g_snapshots;
int CaptureSnapshot(DbObjectImpl* impl, ObjectBase* snapshot) {
    UndoSnapshotFiler* filer = AsSnapshotFiler(snapshot);
    // A snapshot of another kind, or an object without a node and so without an id to replay it
    // to, is skipped with an OK status.
    if (!filer || !impl->Node()) return kStatusOk;
    // The trailer has to be written before the bytes are copied, or the recorded copy would lack
    // it when UndoAll feeds it to the replay.
    SnapshotWriteTrailer(filer);
    // The bytes are copied out of the filer, so the record does not depend on what becomes of the
    // filer after the hook returns.
    g_snapshots.push_back({ObjectIdFromNode(impl->Node()), {filer->Data(), filer->Data() + filer->Size()}});
    return kStatusOk;
}

// Fixture with an empty drawing, the mirror-text setting switched on, and a record of which
// sub-entities belong to which owner. The using declarations make the inherited helpers public,
// since the lambdas of the class table call them through a TransformWorld pointer from outside the
// class.
class TransformWorld : public entity_drawing_fixture::EntityDrawing {
public:
    // The cases of the table make their entities through the fixture.
    using EntityDrawing::AddEntity;
    using EntityDrawing::Open;
    using EntityDrawing::Prepare;

protected:
    void SetUp() override {
        // A fatal failure inside a helper just leaves that helper. The wrapper makes it stop the
        // set-up too, so that no later step runs on a half-built model.
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ASSERT_NO_FATAL_FAILURE(AddSpaces());
        // With the setting on, mirrored text takes a mirrored flag and its probe points are the
        // plain matrix image of the old ones. Without it the text would be turned to stay readable
        // and the table's expectation would not hold.
        SettingLookupSet(&MirrorTextOn);
    }
    void TearDown() override {
        // The lookup is shared state outside the fixture; it is reset so that this test's setting
        // does not leak into the next one. The drawing is then closed while the object model still
        // runs.
        SettingLookupSet(nullptr);
        CloseDrawing();
        SnapshotFilerCacheShutdown();
        StopObjectModel();
    }

public:
    template <typename Impl>
    static Impl* ImplOf(ApiObject* object) {
        // The cast is unchecked: the caller must name the class the object really has, or a base
        // of it, as the attribute definition case does with EntityTextImpl.
        return static_cast<Impl*>(EntityImplOf(ObjectImpl(object)));
    }
    // Appends a sub-entity through the owner's append (the owner open for write); the sub-entity closed.
    template <typename Append>
    void AddSub(ObjectId owner, ApiObject* sub, Append append) {
        Prepare(sub);
        // The owner is opened by id for writing, so it must already be in the drawing and closed
        // when AddSub is called. The make functions therefore add the owner first.
        ApiObject* open = Open(owner, kOpenForWrite);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, append(open, &id, sub));
        EXPECT_EQ(kStatusOk, ObjectClose(sub));
        EXPECT_EQ(kStatusOk, ObjectClose(open));
        // The ids are kept in append order. The 2-D polyline probe joins neighbouring vertices
        // into segments and so depends on that order.
        subs_[owner].push_back(id);
    }

    // The binary bytes of the entity and of its sub-entities.
    std::vector<std::uint8_t> Bytes(ObjectId id) {
        std::vector<std::uint8_t> out;
        std::vector<ObjectId> ids{id};
        // For a simple entity the map lookup creates an empty list, so no separate path is needed.
        // The entity's own bytes come first, then those of its sub-entities in append order.
        ids.insert(ids.end(), subs_[id].begin(), subs_[id].end());
        for (ObjectId each : ids) {
            ApiObject* object = Open(each, kOpenForRead);
            BytesFiler filer;
            // Each object is written to a filer of its own and the results are joined without
            // separators, which is enough because the tests just compare two such strings for
            // equality.
            EXPECT_EQ(kStatusOk, EntityImplOf(ObjectImpl(object))->WriteBinary(&filer));
            EXPECT_EQ(kStatusOk, ObjectClose(object));
            out.insert(out.end(), filer.bytes.begin(), filer.bytes.end());
        }
        return out;
    }
    // Replays the captured snapshots, newest first.
    void UndoAll() {
        // The recorder is detached first so that the writes and closes of the replay are not
        // recorded themselves; a snapshot captured now would grow g_snapshots while the loop below
        // iterates over it.
        db_->SetUndoRecorder(nullptr);
        // Each snapshot holds a state from before a change. If an object was captured twice, the
        // older state has to be applied last to win.
        for (auto it = g_snapshots.rbegin(); it != g_snapshots.rend(); ++it) {
            UndoSnapshotFiler filer;
            // The replay reads from a filer, so the stored bytes are put into a fresh one, marked
            // with the object's id and rewound; without the rewind reading would begin at the end
            // of what was just written.
            filer.WriteBytes(it->bytes.data(), it->bytes.size());
            filer.SetSnapshotId(it->id);
            ASSERT_EQ(kStatusOk, filer.Rewind());
            ApiObject* object = Open(it->id, kOpenForWrite);
            EXPECT_EQ(kStatusOk, DbObjectUndoReplay(ObjectImpl(object), &filer));
            // The replay may leave the object closed already, and a second close is avoided by
            // looking at the open mode first.
            if (ObjectImpl(object)->OpenMode() != kOpenModeClosed) {
                ASSERT_EQ(kStatusOk, ObjectClose(object));
            }
        }
        g_snapshots.clear();
    }

    // Owner id to the ids of its sub-entities, filled by AddSub and read by Bytes and the probes.
    // The ids belong to the drawing the entities were made in; copies in another drawing need
    // their own list.
    std::map<ObjectId, std::vector<ObjectId>> subs_;
};

// ---- One entity of every class ------------------------------------------------------------------------

const Vector3 kTilted(0.0, 0.6, 0.8);
// Both tilted normals have unit length (0.36 + 0.64 = 1), so a distance laid along them by Plus is
// the distance itself. They lean to different sides, which sends plane and world coordinates apart
// in different ways.
const Vector3 kTiltedOther(-0.6, 0.0, 0.8);
const Vector3 kUp(0.0, 0.0, 1.0);

// One row of the table. make runs once per entity, while probe runs before and after a transform
// and must return the same number of points both times, since ExpectSamePoints compares the counts
// first.
struct ClassCase {
    const char* name;
    // Makes the entity in the drawing → its id.
    std::function<ObjectId(TransformWorld*)> make;
    // The world points that define the entity (the entity open for read; its sub-entity ids).
    std::function<std::vector<Point3>(ApiObject*, const std::vector<ObjectId>&)> probe;
    // The matrices the class answers 3 to (the entity unchanged).
    int refused;
};

// Adds the class table and the vertex reader to the fixture. The probes return world points, so
// one comparison serves all classes whatever coordinates they store.
class EntityTransform : public TransformWorld {
public:
    // Some of the returned probes capture this to open sub-entities, so the table must not be used
    // after the fixture is gone.
    std::vector<ClassCase> Classes();
    // The world positions of the sub-entities that are vertices.
    std::vector<Point3> VertexPoints(const std::vector<ObjectId>& subs) {
        std::vector<Point3> out;
        for (ObjectId id : subs) {
            ApiObject* object = Open(id, kOpenForRead);
            // Sub-entities that are not vertices give null and are skipped: a polyface mesh with
            // three vertices and one face record yields three points.
            if (EntityVertexBaseImpl* vertex = EntityVertexOf(ObjectImpl(object))) {
                Point3 p;
                vertex->VertexGetPosition(&p);
                out.push_back(p);
            }
            EXPECT_EQ(kStatusOk, ObjectClose(object));
        }
        return out;
    }
};

std::vector<ClassCase> EntityTransform::Classes() {
    std::vector<ClassCase> cases;
    // In each row the values are set before AddEntity puts the object into the drawing; afterwards
    // the row refers to it by id.
    cases.push_back({"line",
                     [](TransformWorld* w) {
                         auto* line = new ApiLine();
                         auto* impl = ImplOf<EntityLineImpl>(line);
                         impl->LineSetStart(Point3(1, 2, 3));
                         impl->LineSetEnd(Point3(4, -1, 2));
                         // The normal has unit length and is not perpendicular to the line's
                         // direction (3, -3, -1), so the thickness direction is tested apart from
                         // the line itself.
                         impl->LineSetNormal(Vector3(0.6, 0, 0.8));
                         impl->LineSetThickness(2);
                         return w->AddEntity(line);
                     },
                     [](ApiObject* o, const std::vector<ObjectId>&) {
                         auto* impl = ImplOf<EntityLineImpl>(o);
                         // The ends are used as world points without a World step. The third point
                         // is the start pushed out along the normal: (1, 2, 3) plus 2 * (0.6, 0,
                         // 0.8) gives (2.2, 2, 4.6). It checks normal and thickness together.
                         const Point3 s = impl->LineGetStart();
                         return std::vector<Point3>{s, impl->LineGetEnd(),
                                                    Plus(s, impl->LineGetNormal(), impl->LineGetThickness())};
                     },
                     0});
    cases.push_back({"circle",
                     [](TransformWorld* w) {
                         auto* circle = new ApiCircle();
                         auto* impl = ImplOf<EntityCircleImpl>(circle);
                         impl->CircleSetNormal(kTilted);
                         impl->CircleSetCenter(Point3(1, 2, 3));
                         impl->CircleSetRadius(1.5);
                         impl->CircleSetThickness(0.5);
                         return w->AddEntity(circle);
                     },
                     [](ApiObject* o, const std::vector<ObjectId>&) {
                         const CircleGeometry& g = ImplOf<EntityCircleImpl>(o)->Geometry();
                         // The centre is held in the plane of the normal and must be converted
                         // before the matrix may be applied to it.
                         const Point3 c = World(g.normal, g.center);
                         // The radius is laid off along the normal just as a length to measure, so
                         // no particular point on the rim has to be chosen. Under the scale 1.5
                         // must become 3.75 and the thickness 0.5 must become 1.25.
                         return std::vector<Point3>{c, Plus(c, g.normal, g.radius), Plus(c, g.normal, g.thickness)};
                     },
                     Bit(kShear)});
    cases.push_back({"arc",
                     [](TransformWorld* w) {
                         auto* arc = new ApiArc();
                         auto* impl = ImplOf<EntityArcImpl>(arc);
                         impl->ArcSetNormal(kTiltedOther);
                         impl->ArcSetCenter(Point3(-1, 2, 0.5));
                         impl->ArcSetRadius(2);
                         // The start angle is larger than the end angle, so the arc runs through
                         // angle zero; this exercises the wrap in the probe.
                         impl->ArcSetStartAngle(5.5);
                         impl->ArcSetEndAngle(1.0);
                         return w->AddEntity(arc);
                     },
                     [](ApiObject* o, const std::vector<ObjectId>&) {
                         auto* impl = ImplOf<EntityArcImpl>(o);
                         const CircleGeometry& g = impl->Geometry();
                         const Point3 c = World(g.normal, g.center);
                         const double a = impl->ArcGetStartAngle();
                         double sweep = impl->ArcGetEndAngle() - a;
                         // Here 1.0 - 5.5 = -4.5 becomes about 1.783 after adding a full turn.
                         // Without it the middle point would fall on the part of the circle the
                         // arc does not cover.
                         if (sweep < 0) sweep += FullTurn;
                         // Start and end may trade places under a mirror; the middle of the arc may not move.
                         return std::vector<Point3>{c, ArcPointAtAngle(c, g.normal, g.radius, a),
                                                    ArcPointAtAngle(c, g.normal, g.radius, a + sweep),
                                                    ArcPointAtAngle(c, g.normal, g.radius, a + sweep / 2)};
                     },
                     Bit(kShear)});
    // withSecond: the second alignment point defines the text (an attribute's close clears it for
    // left-aligned text).
    auto textPoints = [](ApiObject* o, bool withSecond) {
        // Turns a text into points: its origin, one step along the text direction and one across
        // it, and on request the second alignment point. Together they tie down normal, rotation,
        // height, width factor and mirror flags.
        auto* impl = ImplOf<EntityTextImpl>(o);
        const Vector3 n = impl->TextGetNormal();
        Point3 p;
        Point3 q;
        impl->TextGetPosition(&p);
        impl->TextGetAlignmentPoint(&q);
        const double r = impl->TextGetRotation();
        const double h = impl->TextGetHeight();
        const Vector3 x = WorldDirection(n, r);
        const Vector3 y = WorldDirection(n, r + QuarterTurn);
        const Point3 origin = World(n, p);
        // The step along the text is height times width factor, 0.75 * 1.25 = 0.9375 at first and
        // 2.34375 under the scale. A mirror flag turns its step around, so flagged text shows the
        // true mirror image instead of a rotated one.
        std::vector<Point3> out{origin,
                                Plus(origin, x, h * impl->TextGetWidthFactor() * (impl->TextIsMirroredX() ? -1 : 1)),
                                Plus(origin, y, h * (impl->TextIsMirroredY() ? -1 : 1))};
        if (withSecond) out.push_back(World(n, q));
        return out;
    };
    auto textSetUp = [](EntityTextImpl* impl) {
        // Shared by text and attribute definition. Position and second point have the same z, 2,
        // and so lie in one plane parallel to the tilted normal's base plane.
        impl->TextSetNormal(kTilted);
        impl->TextSetPosition(Point3(1, 1, 2));
        impl->TextSetAlignmentPoint(Point3(3, 1, 2));
        impl->TextSetRotation(0.4);
        impl->TextSetHeight(0.75);
        impl->TextSetWidthFactor(1.25);
    };
    // The helper lambdas are captured by value here and below, because the table outlives the
    // local variables of this function.
    cases.push_back({"text",
                     [textSetUp](TransformWorld* w) {
                         auto* text = new ApiText();
                         textSetUp(ImplOf<EntityTextImpl>(text));
                         return w->AddEntity(text);
                     },
                     [textPoints](ApiObject* o, const std::vector<ObjectId>&) { return textPoints(o, true); },
                     Bit(kShear)});
    cases.push_back({"attribute definition",
                     [textSetUp](TransformWorld* w) {
                         auto* definition = new ApiAttributeDef();
                         textSetUp(ImplOf<EntityTextImpl>(definition));
                         // The second point replaces the one from the shared values, again at
                         // height 2. The probe of this row passes false and leaves it out of the
                         // comparison.
                         ImplOf<EntityTextImpl>(definition)->TextSetAlignmentPoint(Point3(0, 0, 2));
                         return w->AddEntity(definition);
                     },
                     [textPoints](ApiObject* o, const std::vector<ObjectId>&) { return textPoints(o, false); },
                     Bit(kShear)});
    auto referenceProbe = [](ApiObject* o, const std::vector<ObjectId>&) {
        // Turns an insert into its origin and the tips of its three scaled axes. Signed scales are
        // used as distances, so a mirror expressed by a negative factor shows as a tip on the
        // other side.
        auto* impl = ImplOf<EntityBlockRefImpl>(o);
        Vector3 n;
        Point3 p;
        impl->BlockRefGetNormal(&n);
        impl->BlockRefGetPosition(&p);
        const Scale3 s = impl->BlockRefGetScale();
        const double r = impl->BlockRefGetRotation();
        const Point3 origin = World(n, p);
        std::vector<Point3> out{origin, Plus(origin, WorldDirection(n, r), s.sx),
                                Plus(origin, WorldDirection(n, r + QuarterTurn), s.sy), Plus(origin, n, s.sz)};
        // The cast gives null for a plain reference, so one probe serves both rows. An array adds
        // two points for its column and row spacing, six instead of four.
        if (auto* array = static_cast<EntityBlockRefArrayImpl*>(
                KindCast(static_cast<ObjectBase*>(impl), EntityBlockRefArrayImplClassDesc()))) {
            out.push_back(Plus(origin, WorldDirection(n, r), array->BlockArrayGetColumnSpacing()));
            out.push_back(Plus(origin, WorldDirection(n, r + QuarterTurn), array->BlockArrayGetRowSpacing()));
        }
        return out;
    };
    auto referenceSetUp = [](EntityBlockRefImpl* impl) {
        impl->BlockRefSetNormal(kTiltedOther);
        impl->BlockRefSetPosition(Point3(2, 1, -1));
        // Three different factors, so that axes exchanged by the transform would change the set of
        // points and be noticed.
        impl->BlockRefSetScale(Scale3{1.0, 2.0, 3.0});
        impl->BlockRefSetRotation(0.3);
    };
    cases.push_back({"block reference",
                     [referenceSetUp](TransformWorld* w) {
                         auto* reference = new ApiBlockReference();
                         referenceSetUp(ImplOf<EntityBlockRefImpl>(reference));
                         return w->AddEntity(reference);
                     },
                     referenceProbe, Bit(kShear)});
    cases.push_back({"block reference array",
                     [referenceSetUp](TransformWorld* w) {
                         auto* reference = new ApiBlockRefArray();
                         auto* impl = ImplOf<EntityBlockRefArrayImpl>(reference);
                         referenceSetUp(impl);
                         impl->BlockArraySetColumnCount(3);
                         impl->BlockArraySetRowCount(2);
                         impl->BlockArraySetColumnSpacing(4);
                         // The negative row spacing checks that the sign survives: 4 and -1.5 must
                         // become 10 and -3.75 under the scale.
                         impl->BlockArraySetRowSpacing(-1.5);
                         return w->AddEntity(reference);
                     },
                     referenceProbe, Bit(kShear)});
    cases.push_back({"2-D polyline",
                     [](TransformWorld* w) {
                         auto* polyline = new ApiPolyline2d();
                         auto* impl = ImplOf<EntityPolyline2dImpl>(polyline);
                         impl->PolylineSetNormal(kTilted);
                         impl->PolylineSetElevation(1.5);
                         impl->PolylineSetThickness(0.25);
                         // The polyline goes into the drawing before its vertices, because AddSub
                         // opens the owner by its id.
                         const ObjectId id = w->AddEntity(polyline);
                         // One bulge of each kind: positive, zero and negative. The last sits on
                         // the end vertex, where no segment follows, so it gives no point of its
                         // own in the probe.
                         const double bulges[3] = {0.5, 0.0, -0.25};
                         const Point3 points[3] = {Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 3, 0)};
                         for (int i = 0; i < 3; ++i) {
                             auto* vertex = new ApiVertex2d();
                             auto* v = static_cast<EntityVertex2dImpl*>(EntityVertexOf(ObjectImpl(vertex)));
                             v->VertexSetPosition(points[i]);
                             v->VertexSetBulge(bulges[i]);
                             // The start width is not among the probed points.
                             v->VertexSetStartWidth(0.1);
                             w->AddSub(id, vertex, [](ApiObject* owner, ObjectId* out, ApiObject* sub) {
                                 return ImplOf<EntityPolyline2dImpl>(owner)->PolylineAppendVertex(out, sub);
                             });
                         }
                         return id;
                     },
                     [this](ApiObject* o, const std::vector<ObjectId>& subs) {
                         auto* impl = ImplOf<EntityPolyline2dImpl>(o);
                         Vector3 n;
                         impl->PolylineGetNormal(&n);
                         const double elevation = impl->PolylineGetElevation();
                         std::vector<Point3> plane;
                         std::vector<double> bulges;
                         for (ObjectId id : subs) {
                             ApiObject* object = Open(id, kOpenForRead);
                             auto* v = static_cast<EntityVertex2dImpl*>(EntityVertexOf(ObjectImpl(object)));
                             Point3 p;
                             v->VertexGetPosition(&p);
                             // The elevation belongs to the polyline and not to the vertex, so it
                             // is added before going to the world. With the values above, z 0
                             // becomes 1.5.
                             plane.push_back(Point3(p.x, p.y, p.z + elevation));
                             bulges.push_back(v->VertexGetBulge());
                             EXPECT_EQ(kStatusOk, ObjectClose(object));
                         }
                         std::vector<Point3> out;
                         for (std::size_t i = 0; i < plane.size(); ++i) {
                             out.push_back(World(n, plane[i]));
                             // A segment starts at each vertex except the last, and a zero bulge
                             // means a straight one whose ends already define it. The values above
                             // give three vertices, one arc middle and one thickness point, five
                             // in all.
                             if (i + 1 < plane.size() && bulges[i] != 0.0) {
                                 // The middle of the arc segment: right of the chord for a positive bulge.
                                 const Point3& a = plane[i];
                                 const Point3& b = plane[i + 1];
                                 // The arc's height over its chord is bulge times half the chord,
                                 // and the chord vector turned right is (dy, -dx), so the factor
                                 // is bulge / 2. From (0, 0) to (2, 0) with bulge 0.5, f is 0.25
                                 // and the middle is (1, -0.5). A mirror must keep the bulge on
                                 // the proper side for this point to match.
                                 const double f = bulges[i] / 2;
                                 out.push_back(World(n, Point3((a.x + b.x) / 2 + f * (b.y - a.y),
                                                               (a.y + b.y) / 2 - f * (b.x - a.x), a.z)));
                             }
                         }
                         // Reads the first vertex without a check, so the polyline must have at
                         // least one.
                         out.push_back(Plus(World(n, plane[0]), n, impl->PolylineGetThickness()));
                         return out;
                     },
                     Bit(kShear)});
    // Shared by the three classes whose shape is given by vertices alone. The vertex positions are
    // taken as world points, so these classes can follow the shear as well.
    auto vertexProbe = [this](ApiObject*, const std::vector<ObjectId>& subs) { return VertexPoints(subs); };
    cases.push_back({"3-D polyline",
                     [](TransformWorld* w) {
                         const ObjectId id = w->AddEntity(new ApiPolyline3d());
                         for (const Point3& p : {Point3(0, 0, 0), Point3(1, 2, 3), Point3(-2, 1, 4)}) {
                             auto* vertex = new ApiVertex3d();
                             EntityVertexOf(ObjectImpl(vertex))->VertexSetPosition(p);
                             w->AddSub(id, vertex, [](ApiObject* owner, ObjectId* out, ApiObject* sub) {
                                 return EntityPolyline3dOf(ObjectImpl(owner))->PolylineAppendVertex(out, sub);
                             });
                         }
                         return id;
                     },
                     vertexProbe, 0});
    cases.push_back({"polygon mesh",
                     [](TransformWorld* w) {
                         auto* mesh = new ApiPolygonMesh();
                         auto* impl = ImplOf<EntityPolyMeshImpl>(mesh);
                         // Two rows and two columns call for exactly four vertices, the number of
                         // points in the loop below; change them together.
                         impl->PolygonMeshSetRowCount(2);
                         impl->PolygonMeshSetColumnCount(2);
                         const ObjectId id = w->AddEntity(mesh);
                         for (const Point3& p : {Point3(0, 0, 0), Point3(1, 0, 1), Point3(0, 1, 2), Point3(1, 1, 3)}) {
                             auto* vertex = new ApiPolygonMeshVertex();
                             EntityVertexOf(ObjectImpl(vertex))->VertexSetPosition(p);
                             w->AddSub(id, vertex, [](ApiObject* owner, ObjectId* out, ApiObject* sub) {
                                 return ImplOf<EntityPolyMeshImpl>(owner)->MeshAppendVertex(out, sub);
                             });
                         }
                         return id;
                     },
                     vertexProbe, 0});
    cases.push_back({"polyface mesh",
                     [](TransformWorld* w) {
                         const ObjectId id = w->AddEntity(new ApiPolyFaceMesh());
                         for (const Point3& p : {Point3(0, 0, 0), Point3(3, 0, 1), Point3(0, 2, -1)}) {
                             auto* vertex = new ApiPolyFaceMeshVertex();
                             EntityVertexOf(ObjectImpl(vertex))->VertexSetPosition(p);
                             w->AddSub(id, vertex, [](ApiObject* owner, ObjectId* out, ApiObject* sub) {
                                 return ImplOf<EntityPolyFaceMeshImpl>(owner)->PolyFaceAppendVertex(out, sub);
                             });
                         }
                         // The face is appended after the vertices it refers to. It enters the
                         // owner's list too, so its bytes are compared, while VertexPoints passes
                         // over it.
                         auto* record = new ApiPolyFaceRecord();
                         for (std::uint16_t corner = 0; corner < 3; ++corner) {
                             ImplOf<EntityPolyFaceRecordImpl>(record)->FaceRecordSetVertexIndex(
                                 corner, static_cast<std::int16_t>(corner + 1));
                         }
                         w->AddSub(id, record, [](ApiObject* owner, ObjectId* out, ApiObject* sub) {
                             return ImplOf<EntityPolyFaceMeshImpl>(owner)->PolyFaceAppendFace(out, sub);
                         });
                         return id;
                     },
                     vertexProbe, 0});
    cases.push_back({"point",
                     [](TransformWorld* w) {
                         auto* point = new ApiPoint();
                         auto* impl = ImplOf<EntityPointImpl>(point);
                         // The shear changes normal and thickness at once: 1.5 * (0, 0.6, 0.8) =
                         // (0, 0.9, 1.2) becomes (0.45, 0.9, 1.2), about 1.566 long. The class
                         // accepts it, so normal times thickness must give that vector afterwards.
                         impl->PointSetNormal(kTilted);
                         impl->PointSetPosition(Point3(1, -2, 0.5));
                         impl->PointSetThickness(1.5);
                         return w->AddEntity(point);
                     },
                     [](ApiObject* o, const std::vector<ObjectId>&) {
                         auto* impl = ImplOf<EntityPointImpl>(o);
                         const Vector3 n = impl->PointGetNormal();
                         const Point3 p = World(n, impl->PointGetPosition());
                         return std::vector<Point3>{p, Plus(p, n, impl->PointGetThickness())};
                     },
                     0});
    cases.push_back({"face",
                     [](TransformWorld* w) {
                         auto* face = new ApiFace();
                         // The fourth corner lies outside the plane of the first three, so a class
                         // that forced the corners into a plane would fail. The corners are world
                         // points and can take any of the five matrices.
                         const Point3 corners[4] = {Point3(0, 0, 0), Point3(2, 0, 1), Point3(2, 2, 2), Point3(0, 1, 3)};
                         for (std::uint16_t i = 0; i < 4; ++i) ImplOf<EntityFaceImpl>(face)->FaceSetCorner(i, corners[i]);
                         return w->AddEntity(face);
                     },
                     [](ApiObject* o, const std::vector<ObjectId>&) {
                         std::vector<Point3> out(4);
                         for (std::uint16_t i = 0; i < 4; ++i) ImplOf<EntityFaceImpl>(o)->FaceGetCorner(i, &out[i]);
                         return out;
                     },
                     0});
    cases.push_back({"quadrilateral",
                     [](TransformWorld* w) {
                         auto* quad = new ApiQuadrangle();
                         auto* impl = ImplOf<EntityQuadImpl>(quad);
                         // This normal is what lets the row accept the shear: the thickness
                         // direction (0, 0, 1) is left alone by it and stays perpendicular to the
                         // plane. With a tilted normal the sheared thickness would no longer be
                         // perpendicular.
                         impl->QuadSetNormal(kUp);
                         const Point3 corners[4] = {Point3(0, 0, 2), Point3(3, 0, 2), Point3(0, 1, 2), Point3(3, 2, 2)};
                         for (std::uint16_t i = 0; i < 4; ++i) impl->QuadSetCorner(i, corners[i]);
                         impl->QuadSetThickness(0.5);
                         return w->AddEntity(quad);
                     },
                     [](ApiObject* o, const std::vector<ObjectId>&) {
                         auto* impl = ImplOf<EntityQuadImpl>(o);
                         const Vector3 n = impl->QuadGetNormal();
                         std::vector<Point3> out;
                         for (std::uint16_t i = 0; i < 4; ++i) {
                             Point3 p;
                             impl->QuadGetCorner(i, &p);
                             out.push_back(World(n, p));
                             // Each corner is paired with its copy pushed out by the thickness,
                             // eight points in all, so both ends of the solid are checked.
                             out.push_back(Plus(World(n, p), n, impl->QuadGetThickness()));
                         }
                         return out;
                     },
                     0});
    cases.push_back({"shape",
                     [](TransformWorld* w) {
                         auto* shape = new ApiShape();
                         auto* impl = ImplOf<EntityShapeImpl>(shape);
                         impl->ShapeSetNormal(kTilted);
                         impl->ShapeSetPosition(Point3(1, 2, 3));
                         impl->ShapeSetSize(2);
                         impl->ShapeSetRotation(1.2);
                         impl->ShapeSetThickness(0.5);
                         return w->AddEntity(shape);
                     },
                     [](ApiObject* o, const std::vector<ObjectId>&) {
                         auto* impl = ImplOf<EntityShapeImpl>(o);
                         const Vector3 n = impl->ShapeGetNormal();
                         const Point3 p = World(n, impl->ShapeGetPosition());
                         const double r = impl->ShapeGetRotation();
                         // The size is laid off in both directions of the plane, along the
                         // rotation and a quarter turn from it, so rotation, normal and size are
                         // checked together.
                         const double s = impl->ShapeGetSize();
                         return std::vector<Point3>{p, Plus(p, WorldDirection(n, r), s),
                                                    Plus(p, WorldDirection(n, r + QuarterTurn), s),
                                                    Plus(p, n, impl->ShapeGetThickness())};
                     },
                     Bit(kShear)});
    auto dimensionPoints = [](EntityDimensionImpl* impl) {
        // The two points shared by the dimension rows. They are held in plane coordinates and go
        // through World, unlike the definition points that the rows add after them.
        Vector3 n;
        Point3 text;
        Point3 insert;
        impl->DimGetNormal(&n);
        impl->DimGetTextPosition(&text);
        impl->DimGetBlockInsertPoint(&insert);
        return std::vector<Point3>{World(n, text), World(n, insert)};
    };
    auto dimensionSetUp = [](EntityDimensionImpl* impl) {
        // The dimension points of all three rows share z 0.5 and this normal, so each dimension
        // lies in one plane.
        impl->DimSetNormal(kUp);
        impl->DimSetTextPosition(Point3(2, 3, 0.5));
        impl->DimSetBlockInsertPoint(Point3(1, 1, 0.5));
    };
    cases.push_back({"rotated dimension",
                     [dimensionSetUp](TransformWorld* w) {
                         auto* dimension = new ApiDimRotated();
                         auto* impl = ImplOf<EntityDimRotatedImpl>(dimension);
                         dimensionSetUp(impl);
                         impl->DimAlignedSetExtLine1Point(Point3(0, 0, 0.5));
                         impl->DimAlignedSetExtLine2Point(Point3(4, 1, 0.5));
                         impl->DimAlignedSetDefPoint(Point3(4, 3, 0.5));
                         impl->DimRotatedSetRotation(0.25);
                         return w->AddEntity(dimension);
                     },
                     [dimensionPoints](ApiObject* o, const std::vector<ObjectId>&) {
                         auto* impl = ImplOf<EntityDimRotatedImpl>(o);
                         // The order matters further down: 0 and 1 are the text and insert points,
                         // 2 and 3 the extension line origins, 4 the definition point. The last
                         // step measures from out[2] to out[3], about 4.123 here, and starts at p,
                         // which by then holds the definition point.
                         std::vector<Point3> out = dimensionPoints(impl);
                         Point3 p;
                         Vector3 n;
                         impl->DimGetNormal(&n);
                         impl->DimAlignedGetExtLine1Point(&p);
                         out.push_back(p);
                         impl->DimAlignedGetExtLine2Point(&p);
                         out.push_back(p);
                         impl->DimAlignedGetDefPoint(&p);
                         out.push_back(p);
                         // Along the measuring direction by the distance of the extension lines' origins.
                         out.push_back(Plus(p, WorldDirection(n, impl->DimRotatedGetRotation()),
                                            Point3DistanceTo(out[2], out[3])));
                         return out;
                     },
                     Bit(kShear)});
    cases.push_back({"radius dimension",
                     [dimensionSetUp](TransformWorld* w) {
                         auto* dimension = new ApiDimRadius();
                         auto* impl = ImplOf<EntityDimRadiusImpl>(dimension);
                         dimensionSetUp(impl);
                         impl->DimRadiusSetDefPoint(Point3(0, 0, 0.5));
                         // The chord point is 5 away from the definition point, so the pair
                         // carries the measured radius, 12.5 under the scale.
                         impl->DimRadiusSetChordPoint(Point3(3, 4, 0.5));
                         return w->AddEntity(dimension);
                     },
                     [dimensionPoints](ApiObject* o, const std::vector<ObjectId>&) {
                         auto* impl = ImplOf<EntityDimRadiusImpl>(o);
                         std::vector<Point3> out = dimensionPoints(impl);
                         Point3 p;
                         impl->DimRadiusGetDefPoint(&p);
                         out.push_back(p);
                         impl->DimRadiusGetChordPoint(&p);
                         out.push_back(p);
                         return out;
                     },
                     Bit(kShear)});
    cases.push_back({"angular dimension",
                     [dimensionSetUp](TransformWorld* w) {
                         auto* dimension = new ApiDimAngularLines();
                         auto* impl = ImplOf<EntityDimAngularLinesImpl>(dimension);
                         dimensionSetUp(impl);
                         impl->DimAngularLinesSetLine1Start(Point3(0, 0, 0.5));
                         impl->DimAngularLinesSetLine1End(Point3(3, 0, 0.5));
                         // Both lines start at the same point, the apex of the angle. The probe
                         // reads neither start; it takes the first line's end, the definition
                         // point and the arc point.
                         impl->DimAngularLinesSetLine2Start(Point3(0, 0, 0.5));
                         impl->DimAngularLinesSetDefPoint(Point3(2, 2, 0.5));
                         impl->DimAngularLinesSetArcPoint(Point3(2, 1, 0.5));
                         return w->AddEntity(dimension);
                     },
                     [dimensionPoints](ApiObject* o, const std::vector<ObjectId>&) {
                         auto* impl = ImplOf<EntityDimAngularLinesImpl>(o);
                         std::vector<Point3> out = dimensionPoints(impl);
                         Vector3 n;
                         impl->DimGetNormal(&n);
                         Point3 p;
                         impl->DimAngularLinesGetLine1End(&p);
                         out.push_back(p);
                         impl->DimAngularLinesGetDefPoint(&p);
                         out.push_back(p);
                         impl->DimAngularLinesGetArcPoint(&p);
                         // The arc point is the one of these three held in plane coordinates, so
                         // it needs World; the other two are used as they come.
                         out.push_back(World(n, p));
                         return out;
                     },
                     Bit(kShear)});
    cases.push_back({"viewport",
                     [](TransformWorld* w) {
                         auto* viewport = new ApiViewport();
                         auto* impl = ImplOf<EntityViewportImpl>(viewport);
                         impl->ViewportSetCentre(Point3(5, 4, 0));
                         impl->ViewportSetWidth(6);
                         impl->ViewportSetHeight(3);
                         return w->AddEntity(viewport);
                     },
                     [](ApiObject* o, const std::vector<ObjectId>&) {
                         auto* impl = ImplOf<EntityViewportImpl>(o);
                         const Point3 c = impl->ViewportGetCentre();
                         // Half sizes, so the corners lie at the centre plus or minus them,
                         // parallel to the world axes. Under the mirror the centre x goes from 5
                         // to -3 and the span from 2..8 to -6..0, with left and right corners
                         // exchanged.
                         const double w = impl->ViewportGetWidth() / 2;
                         const double h = impl->ViewportGetHeight() / 2;
                         return std::vector<Point3>{Point3(c.x - w, c.y - h, c.z), Point3(c.x + w, c.y - h, c.z),
                                                    Point3(c.x - w, c.y + h, c.z), Point3(c.x + w, c.y + h, c.z)};
                     },
                     Bit(kRotate) | Bit(kShear)});
    return cases;
}

// Every expected point matches one point of the entity (the order may change: a mirror swaps an arc's ends
// and a viewport's corners).
void ExpectSamePoints(const std::vector<Point3>& want, const std::vector<Point3>& have, const std::string& where) {
    ASSERT_EQ(want.size(), have.size()) << where;
    // Each found point may answer for one expected point. Without the marks two expected points
    // could match the same one and hide a collapsed corner.
    std::vector<bool> used(have.size(), false);
    for (const Point3& w : want) {
        bool found = false;
        for (std::size_t i = 0; i < have.size() && !found; ++i) {
            // The first free point within 1e-8 is taken and the inner loop ends. The tolerance
            // leaves room for rounding in the matrix and plane conversions, yet is far below the
            // distances in the table.
            if (!used[i] && Point3DistanceTo(w, have[i]) < 1e-8) used[i] = found = true;
        }
        // A soft check, so one run reports all the points without a partner, together with class
        // and matrix.
        EXPECT_TRUE(found) << where << ": no point at " << w.x << ", " << w.y << ", " << w.z;
    }
}

TEST_F(EntityTransform, EveryClassFollowsTheMatrixAndUndoesToTheSameBytes) {
    const DbObjectAppendUndoHook oldAppend = DbObjectSetAppendUndoHook(&CaptureSnapshot);
    // Serves as the recorder the database needs to be given; the snapshots themselves are gathered
    // by CaptureSnapshot.
    ObjectBase recorder;
    const std::vector<MatrixCase> matrices = Matrices();
    for (const ClassCase& c : Classes()) {
        // The entity is made once and goes through all five matrices, so each round depends on the
        // undo of the one before having restored it.
        const ObjectId id = c.make(this);
        ASSERT_NE(kNullObjectId, id) << c.name;
        for (int k = 0; k < kKindCount; ++k) {
            const std::string where = std::string(c.name) + " under " + matrices[k].name;
            const Matrix44& m = matrices[k].matrix;
            const std::vector<std::uint8_t> before = Bytes(id);
            ApiObject* object = Open(id, kOpenForRead);
            std::vector<Point3> want = c.probe(object, subs_[id]);
            ASSERT_EQ(kStatusOk, ObjectClose(object));
            // The expected points come from the entity's state before the transform, not from the
            // values in the table, and are mapped in place.
            for (Point3& p : want) p = Mapped(m, p);

            g_snapshots.clear();
            // The recorder is attached just around this open, transform and close, so the
            // snapshots of the round stem from the transform alone and not from making or probing
            // the entity.
            db_->SetUndoRecorder(&recorder);
            object = Open(id, kOpenForWrite);
            const int status = ApiEntityTransformBy(static_cast<ApiEntity*>(object), m);
            // The close comes before the status is looked at: snapshots are appended at close, and
            // the entity has to be closed again after a refusal too.
            ASSERT_EQ(kStatusOk, ObjectClose(object)) << where;
            db_->SetUndoRecorder(nullptr);
            if (c.refused & (1 << k)) {
                // A refusal must be complete: the status says so and not a byte of the entity or
                // its sub-entities has changed.
                EXPECT_EQ(kStatusBadArgument, status) << where;
                EXPECT_EQ(before, Bytes(id)) << where;
            } else {
                ASSERT_EQ(kStatusOk, status) << where;
                object = Open(id, kOpenForRead);
                ExpectSamePoints(want, c.probe(object, subs_[id]), where);
                ASSERT_EQ(kStatusOk, ObjectClose(object));
            }
            // Runs after a refusal as well, where replaying whatever was captured must still leave
            // the old bytes. This also brings the entity back to its start for the next matrix.
            UndoAll();
            EXPECT_EQ(before, Bytes(id)) << where << ": undo";
        }
    }
    // Puts back the hook that was installed before, since it is shared beyond this test.
    DbObjectSetAppendUndoHook(oldAppend);
}

// The move step of an insert under a transform (and of a block write to its base point) reaches one
// entity of every class: each follows the matrix.
TEST_F(EntityTransform, TheInsertsMoveStepMovesAnEntityOfEveryClass) {
    // A matrix every class takes (a viewport refuses a rotation).
    const Matrix44 m = Product(UniformScale(), Translation(10, 0, -4));
    IdSetImpl ids;
    std::vector<ObjectId> made;
    std::vector<std::vector<Point3>> wanted;
    const std::vector<ClassCase> classes = Classes();
    for (const ClassCase& c : classes) {
        const ObjectId id = c.make(this);
        // Just the owner goes into the set. The vertices of polylines and meshes are expected to
        // move along with it, exactly once.
        ASSERT_EQ(kStatusOk, IdSetInsert(&ids, id));
        made.push_back(id);
        ApiObject* object = Open(id, kOpenForRead);
        // Wanted points, ids and classes are filled in step, so index i means the same entity in
        // all three when they are read after the move.
        wanted.push_back(c.probe(object, subs_[id]));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        for (Point3& p : wanted.back()) p = Mapped(m, p);
    }
    // All entities are closed by now, so the move can open each of them itself.
    ASSERT_EQ(kStatusOk, CloneMoveEntities(&ids, &m));
    for (std::size_t i = 0; i < classes.size(); ++i) {
        ApiObject* object = Open(made[i], kOpenForRead);
        ExpectSamePoints(wanted[i], classes[i].probe(object, subs_[made[i]]), classes[i].name);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
}

// A drawing of one entity of every class (made by the new-drawing start, so that it saves and opens as
// any drawing does), saved, opened, and inserted into another drawing under a transform.
class EntityInsert : public EntityTransform {
protected:
    void SetUp() override {
        // Replaces the base set-up instead of extending it: the drawing comes from the new-drawing
        // start, so the fixture's members for database, layer and linetype are filled here by
        // hand.
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        // The hooks and map makers are installed before NewDrawing, because building the drawing
        // and later saving and cloning it run through them.
        FileLayoutHooksInstall();
        NewDrawingHooksInstall();
        IdMapMakersInstall();
        database_ = NewDrawing();
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        CurrentDatabaseWrapperSet(database_);
        // The layer and linetype already exist in a new drawing, so they are looked up by name
        // rather than added as the base set-up does.
        layer_ = RecordNamed(kRecordKindLayer, kLayerBaseName);
        continuous_ = RecordNamed(kRecordKindLinetype, kLinetypeContinuousName);
        ASSERT_NE(kNullObjectId, layer_);
        ASSERT_NE(kNullObjectId, continuous_);
        SettingLookupSet(&MirrorTextOn);
    }
    void TearDown() override {
        // The current database is cleared first so that it does not point to a deleted one. The
        // other databases go next, while the object model still runs, and the base tear-down
        // closes the fixture's own drawing last.
        CurrentDatabaseWrapperSet(nullptr);
        for (ApiDatabase* d : others_) delete d;
        NewDrawingHooksRemove();
        TransformWorld::TearDown();
    }
    // The argument 1 gives a drawing that already has its base records; SaveAndOpen passes 0
    // instead and lets the file fill the database.
    static ApiDatabase* NewDrawing() { return new ApiDatabase(1); }
    ObjectId RecordNamed(int kind, const char* name) {
        ApiSymbolTable* table = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseOpenTableFromHeader(db_, &table, kind, kOpenForRead));
        ObjectId id = kNullObjectId;
        if (!table) return id;
        // Returns the null id both when the table does not open and when the name is not found;
        // the set-up asserts against it.
        if (ApiSymbolTableGetRecordId(table, name, &id, 0) != kStatusOk) id = kNullObjectId;
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return id;
    }
    // The drawing saved to memory and opened into a new database (which keeps its filer).
    ApiDatabase* SaveAndOpen() {
        PagedFile* out = StreamOpen(nullptr, "t");
        DrawingFileFiler writer;
        writer.Attach(out);
        EXPECT_EQ(kStatusOk, DrawingFileWrite(db_, &writer, 0));
        // Seeking to the end (2, as in fseek) and asking for the position gives the size. The
        // second seek goes back to the start so that the read takes the whole file.
        StreamSeek(out, 0, 2);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(StreamTell(out)));
        StreamSeek(out, 0, 0);
        EXPECT_EQ(bytes.size(), StreamRead(bytes.data(), 1, bytes.size(), out));
        StreamClose(out);

        auto* opened = new ApiDatabase(0);
        // Registered as soon as it exists, so the tear-down deletes it even if a later step fails.
        others_.push_back(opened);
        // The handle table must be there before the file is read, as this database was not started
        // as a new drawing.
        EXPECT_EQ(kStatusOk, DatabaseImplOf(opened)->EnsureHandleTable());
        PagedFile* in = StreamOpen(nullptr, "t");
        auto* reader = new DrawingFileFiler();
        reader->Attach(in);
        // The bytes go into a second stream of their own, which is then rewound so that reading
        // begins at the file's first byte.
        EXPECT_EQ(bytes.size(), StreamWrite(bytes.data(), 1, bytes.size(), in));
        StreamSeek(in, 0, 0);
        FilerSetFormatVersion(reader, 0);
        const int status = DatabaseReadFromFiler(DatabaseImplOf(opened), reader);
        EXPECT_EQ(kStatusOk, status);
        // After a successful read the database keeps the reader, so it must not be deleted here.
        // After a failed one it is still ours, and the reader goes before the stream it is
        // attached to.
        if (status != kStatusOk) {
            delete reader;
            StreamClose(in);
        }
        return opened;
    }
    // The sub-entities of a complex entity in list order (none for a simple one).
    std::vector<ObjectId> SubEntities(ObjectId id) {
        std::vector<ObjectId> subs;
        ApiObject* owner = Open(id, kOpenForRead);
        if (ApiDbObjectHolder* holder = SubEntityIteratorCreate(owner)) {
            ObjectId sub = kNullObjectId;
            // The id is taken with CurrentId at the top of each pass; what NextId writes into sub
            // is overwritten there, or dropped when the list ends.
            for (; !ApiDbObjectHolderDone(holder); ApiDbObjectHolderNextId(holder, &sub, 0, 0)) {
                ApiDbObjectHolderCurrentId(holder, &sub);
                subs.push_back(sub);
            }
            // The iterator is released while its owner is still open.
            delete holder;
        }
        EXPECT_EQ(kStatusOk, ObjectClose(owner));
        return subs;
    }

    // Databases made besides the fixture's own; they are owned here and deleted in TearDown.
    std::vector<ApiDatabase*> others_;
};

TEST_F(EntityInsert, InsertingASavedDrawingUnderATransformMovesAnEntityOfEveryClass) {
    // The translation acts first, then the scale about (1, 1, 1): the origin goes to (10, 0, -4)
    // and on to (23.5, -1.5, -11.5). The matrix holds no rotation or shear, so all rows of the
    // table accept it.
    const Matrix44 m = Product(UniformScale(), Translation(10, 0, -4));
    const std::vector<ClassCase> classes = Classes();
    std::vector<std::vector<Point3>> wanted;
    // The copies are known just by their place in the space, so the class of each original is kept
    // to check that the i-th copy is of the same kind before its probe casts it.
    std::vector<const ClassDescriptor*> kinds;
    for (const ClassCase& c : classes) {
        const ObjectId id = c.make(this);
        ASSERT_NE(kNullObjectId, id) << c.name;
        ApiObject* object = Open(id, kOpenForRead);
        kinds.push_back(object->ClassDesc());
        wanted.push_back(c.probe(object, subs_[id]));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        for (Point3& p : wanted.back()) p = Mapped(m, p);
    }
    ApiDatabase* saved = SaveAndOpen();
    // A third database receives the copies, so neither the source drawing nor the one read from
    // the file is the target.
    ApiDatabase* destination = NewDrawing();
    others_.push_back(destination);
    ASSERT_EQ(kStatusOk, DatabaseDeepClone(saved, 0, nullptr, &m, destination));

    const std::vector<ObjectId> copies = entity_drawing_fixture::BlockRecordEntityIds(
        DatabaseImplOf(destination)->SpaceBlockRecordId(kSpaceBlockRecordFirst));
    // Fatal, because the loop below indexes the copies by class number. It also shows that
    // sub-entities are not listed as entities of the space.
    ASSERT_EQ(classes.size(), copies.size());
    for (std::size_t i = 0; i < classes.size(); ++i) {
        ApiObject* object = Open(copies[i], kOpenForRead);
        EXPECT_EQ(kinds[i], object->ClassDesc()) << classes[i].name;
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        // The ids in subs_ belong to the source drawing, so the copy's sub-entities are listed
        // afresh. SubEntities opens the owner itself, which is why the copy is closed before the
        // call and opened again after it.
        const std::vector<ObjectId> subs = SubEntities(copies[i]);
        object = Open(copies[i], kOpenForRead);
        ExpectSamePoints(wanted[i], classes[i].probe(object, subs), classes[i].name);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
}

// Without the mirror-text setting mirrored text stays readable: turned a half turn, never flagged.
TEST_F(EntityTransform, MirroredTextStaysReadableUnlessTheSettingSaysOtherwise) {
    auto* text = new ApiText();
    auto* impl = ImplOf<EntityTextImpl>(text);
    impl->TextSetPosition(Point3(3, 1, 0));
    impl->TextSetRotation(0.0);
    impl->TextSetHeight(1);
    const ObjectId id = AddEntity(text);
    // One run of the test: whether the setting is on, and the mirrored-x flag expected after one
    // mirror.
    struct Row {
        bool setting;
        int mirroredX;
    };
    for (const Row& row : {Row{false, 0}, Row{true, 1}}) {
        // Null takes away the lookup that the set-up installed, so the first row runs without the
        // setting.
        SettingLookupSet(row.setting ? &MirrorTextOn : nullptr);
        ApiObject* object = Open(id, kOpenForWrite);
        ASSERT_EQ(kStatusOk, ApiEntityTransformBy(static_cast<ApiEntity*>(object), Mirror()));
        EXPECT_EQ(row.mirroredX, ImplOf<EntityTextImpl>(object)->TextIsMirroredX() != 0);
        EXPECT_EQ(0, ImplOf<EntityTextImpl>(object)->TextIsMirroredY());
        // The mirror of the text direction (1, 0) is (-1, 0): readable text turns a half turn back to
        // (1, 0); mirrored text runs backwards along it.
        EXPECT_NEAR(0.0, ImplOf<EntityTextImpl>(object)->TextGetRotation(), 1e-12);
        Point3 p;
        ImplOf<EntityTextImpl>(object)->TextGetPosition(&p);
        // The position follows the matrix in both rows, x 3 going to 2 - 3 = -1; the setting
        // affects just the way the text runs.
        EXPECT_NEAR(-1.0, p.x, 1e-12);
        // Mirrored back for the next row.
        ASSERT_EQ(kStatusOk, ApiEntityTransformBy(static_cast<ApiEntity*>(object), Mirror()));
        // A second mirror has to clear the flag again instead of setting it once more, in the row
        // with the setting as in the one without.
        EXPECT_EQ(0, ImplOf<EntityTextImpl>(object)->TextIsMirroredX());
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
}

// A copy under a matrix a class cannot take: the circle's copy needs the modelling classes and answers 3
// without them; a similarity gives a moved copy and leaves the original.
TEST_F(EntityTransform, TransformedCopiesOfCirclesAndArcs) {
    auto* circle = new ApiCircle();
    ImplOf<EntityCircleImpl>(circle)->CircleSetRadius(2);
    const ObjectId id = AddEntity(circle);
    ApiObject* object = Open(id, kOpenForRead);
    // Removes the maker of ellipses, so the result of the sheared copy does not depend on whether
    // another part of the program has registered one.
    ObjectFactoryMakerInstall(ApiClass::kEllipse, nullptr);
    ApiEntity* copy = nullptr;
    EXPECT_EQ(kStatusBadArgument, ApiEntityTransformedCopy(static_cast<ApiEntity*>(object), Shear(), &copy));
    // A refused copy must leave the caller's pointer at null, so there is nothing to delete.
    EXPECT_EQ(nullptr, copy);
    ASSERT_EQ(kStatusOk, ApiEntityTransformedCopy(static_cast<ApiEntity*>(object), UniformScale(), &copy));
    ASSERT_NE(nullptr, copy);
    // The copy's radius is 2 * 2.5 = 5 while the original, open for read, keeps its 2.
    EXPECT_DOUBLE_EQ(5.0, ImplOf<EntityCircleImpl>(copy)->CircleGetRadius());
    EXPECT_DOUBLE_EQ(2.0, ImplOf<EntityCircleImpl>(object)->CircleGetRadius());
    // The copy was not added to a drawing, so it belongs to the caller, who deletes it.
    delete copy;
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

}  // namespace entity_transform_test
}  // namespace drafter

// Tests of the point, the three-dimensional face, the polygon and polyface meshes and the face record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "entities/face.h"
#include "entities/geometry_helpers.h"
#include "entities/point.h"
#include "entities/polyface_mesh.h"
#include "entities/polyface_record.h"
#include "entities/polygon_mesh.h"
#include "entities/polyline.h"
#include "entities/vertex.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/entities/expect_point.h"
#include "tests/entities/kind_filer.h"

namespace drafter {
namespace mesh_point_face_test {

using group_filers_test::GroupItem;
using group_filers_test::GroupRecorder;
using group_filers_test::GroupWrite;
using testing::ExitedWithCode;

using entity_test_points::ExpectPoint;

// (code, value) pairs of the items; points give their three coordinates.
struct Pair {
    // Group code of the item; the three pairs of one point share it, so their order alone tells x,
    // y and z apart.
    int code;
    double value;
    // Compares exactly, with no tolerance. The expected numbers are small integers and halves,
    // which doubles hold exactly, and -0.0 equals 0.0 here, so a written negative zero would match
    // an expected 0.
    bool operator==(const Pair& other) const { return code == other.code && value == other.value; }
};
// The value of a non-point item as a number: integers and ids converted, 0 for texts and handles.
double ValueOf(const GroupItem& item) {
    // Integers sit in their own member and ids in another, so the kind of write decides which
    // member is read. Reals take the default branch.
    switch (item.write) {
        case GroupWrite::kInt16:
        case GroupWrite::kInt32:
            return item.value;
        case GroupWrite::kId:
            return static_cast<double>(item.id);
        default:
            return item.real;
    }
}
// Flattens the recorded items so that a whole sequence can be compared with one literal list. An
// item 10 at (1, 2, 3) becomes {10, 1}, {10, 2}, {10, 3}, while any item that is not a point gives
// one pair. The order of writing is kept, so a test also fails when groups come out in the wrong
// order.
std::vector<Pair> Pairs(const std::vector<GroupItem>& items) {
    std::vector<Pair> pairs;
    for (const GroupItem& item : items) {
        // Codes 10 to 38 are taken as points. Code 39 falls in the same range but carries the
        // thickness, a single number, so it must go to the last branch; 210, the normal, is a
        // point outside the range.
        if (item.code >= 10 && item.code < 40 && item.code != 39) {
            pairs.push_back({item.code, item.point.x});
            pairs.push_back({item.code, item.point.y});
            pairs.push_back({item.code, item.point.z});
        } else if (item.code == 210) {
            pairs.push_back({item.code, item.point.x});
            pairs.push_back({item.code, item.point.y});
            pairs.push_back({item.code, item.point.z});
        } else {
            pairs.push_back({item.code, ValueOf(item)});
        }
    }
    return pairs;
}
// Serves the failure messages. std::to_string prints six decimals, so two values that differ by
// less can look alike here and still be unequal as pairs.
std::string Show(const std::vector<Pair>& pairs) {
    std::string text;
    for (const Pair& p : pairs) text += std::to_string(p.code) + "=" + std::to_string(p.value) + " ";
    return text;
}

using entity_test_filers::KindFiler;

// This and the four helpers after it go from the public object to its implementation of one class.
// The tests use the result without a null check, so pass only an object of the matching class.
EntityPolyMeshImpl* Mesh(ApiObject* object) {
    return EntityPolyMeshOf(ObjectImpl(object));
}
EntityPolyFaceMeshImpl* PolyFace(ApiObject* object) {
    return EntityPolyFaceMeshOf(ObjectImpl(object));
}
EntityPolyFaceRecordImpl* Record(ApiObject* object) {
    return EntityPolyFaceRecordOf(ObjectImpl(object));
}
EntityPointImpl* PointOf(ApiObject* object) {
    return EntityPointOf(ObjectImpl(object));
}
EntityFaceImpl* FaceOf(ApiObject* object) {
    return EntityFaceOf(ObjectImpl(object));
}

// The current drawing: layer 0, linetype CONTINUOUS, the two space block records; the entity makers
// installed.
class MeshWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    // An ASSERT inside a helper returns from that helper only. The wrapper makes SetUp stop as
    // well, so no step runs on a drawing that an earlier step failed to build. The object model
    // must be up before a drawing is opened, and the drawing before anything is added to it.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ASSERT_NO_FATAL_FAILURE(AddSpaces());
    }
    // Undoes SetUp in reverse: the drawing goes while the object model is still running.
    // GoogleTest calls this even when SetUp stopped half way.
    void TearDown() override {
        CloseDrawing();
        StopObjectModel();
    }

    // A new face record with the four indices.
    ApiPolyFaceRecord* NewRecord(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d) {
        // The record belongs to no mesh yet. The caller either appends it and then closes it, or
        // deletes it; doing neither leaks it.
        auto* record = new ApiPolyFaceRecord();
        Prepare(record);
        const std::int16_t indices[4] = {a, b, c, d};
        // EXPECT is used because an ASSERT returns without a value and so compiles only in a void
        // function. The indices go in unchecked against any mesh; that check comes when a record
        // is appended.
        for (std::uint16_t i = 0; i < 4; ++i)
            EXPECT_EQ(kStatusOk, Record(record)->FaceRecordSetVertexIndex(i, indices[i]));
        return record;
    }
    // Appends vertices at the points to the open polyface mesh; their ids.
    std::vector<ObjectId> AppendFaceVertices(ApiObject* mesh, const std::vector<Point3>& points) {
        // The ids come back in the order of the points, so ids[0] is the vertex that a face record
        // calls 1. Each vertex is closed once the mesh has taken it.
        std::vector<ObjectId> ids;
        for (const Point3& p : points) {
            auto* vertex = new ApiPolyFaceMeshVertex();
            Prepare(vertex);
            EntityVertexOf(ObjectImpl(vertex))->VertexSetPosition(p);
            // Starts null, so an append that failed without touching it would leave a null id in
            // the result.
            ObjectId id = kNullObjectId;
            EXPECT_EQ(kStatusOk, PolyFace(mesh)->PolyFaceAppendVertex(&id, vertex));
            EXPECT_EQ(kStatusOk, ObjectClose(vertex));
            ids.push_back(id);
        }
        return ids;
    }
    // A polyface mesh in model space with vertices at the points; left open for write.
    ApiObject* NewPolyFace(const std::vector<Point3>& points, ObjectId* outId = nullptr) {
        // The mesh is added first and then reopened by its id, since vertices can be appended only
        // to an open mesh. The caller must close the mesh; outId may be null when the id is not
        // wanted.
        const ObjectId id = AddEntity(new ApiPolyFaceMesh());
        if (outId) *outId = id;
        ApiObject* mesh = Open(id);
        AppendFaceVertices(mesh, points);
        return mesh;
    }
};

using MeshPointEntity = MeshWorld;
using MeshFaceEntity = MeshWorld;
using MeshFaceRecord = MeshWorld;
using MeshPolyFace = MeshWorld;
using MeshPolygon = MeshWorld;
using MeshFaceRecordDeathTest = MeshWorld;

// Four corners that do not lie in one plane, with a negative x and z. Their box runs from (-1, 0,
// -2) to (2, 3, 1), the numbers that the extents tests expect. Corner 3 supplies the low x and z
// and corner 1 the high z, so leaving out either one changes the box.
const std::vector<Point3> kSquare = {{0, 0, 0}, {2, 0, 1}, {2, 3, 0}, {-1, 3, -2}};

// ---- Point ------------------------------------------------------------------------------------------

TEST_F(MeshPointEntity, TaggedOutputOnBothFilers) {
    // One point serves all the cases. Every case sets thickness, normal and angle again, so
    // nothing carries over from the case before.
    ApiObject* point = Open(AddEntity(new ApiPoint()));
    PointOf(point)->PointSetPosition(Point3(1, 2, 3));
    struct Case {
        const char* name;
        double thickness;
        Vector3 normal;
        double angle;
        // Passed to the recorder: 0 is the exchange form, which leaves out values at their
        // defaults, and 1 the form that writes most of them out.
        int variant;
        std::vector<Pair> want;
    };
    const Vector3 z(0, 0, 1);
    // With all defaults the exchange form gives the position alone. The variant adds normal and
    // angle but still no thickness, so the two forms do not differ by one blanket rule. Negative
    // zeros must count as defaults too, which holds for a comparison by value and would not for
    // one by bits.
    const std::vector<Case> cases = {
        {"plain exchange", 0.0, z, 0.0, 0, {{10, 1}, {10, 2}, {10, 3}}},
        {"plain variant", 0.0, z, 0.0, 1, {{10, 1}, {10, 2}, {10, 3}, {210, 0}, {210, 0}, {210, 1}, {50, 0}}},
        {"negative zeros exchange", -0.0, z, -0.0, 0, {{10, 1}, {10, 2}, {10, 3}}},
        {"all set exchange",
         2.5,
         Vector3(1, 0, 0),
         0.5,
         0,
         {{10, 1}, {10, 2}, {10, 3}, {39, 2.5}, {210, 1}, {210, 0}, {210, 0}, {50, 0.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointOf(point)->PointSetThickness(c.thickness);
        PointOf(point)->PointSetNormal(c.normal);
        PointOf(point)->PointSetXAxisAngle(c.angle);
        GroupRecorder filer(c.variant);
        ASSERT_EQ(kStatusOk, ObjectImpl(point)->WriteGroupCodes(&filer));
        // Looks only at what follows the point's own subclass marker, so the expected lists need
        // not name what is written ahead of it.
        const std::vector<Pair> have = Pairs(filer.After(kPointSubclassMarker));
        EXPECT_EQ(c.want, have) << Show(have);
    }
    ASSERT_EQ(kStatusOk, ObjectClose(point));
}

// The stored position is in the system that the normal defines, so the expected point is first
// taken to world coordinates. The thickness is then applied in world space along the normal: with
// normal (1, 0, 0) and thickness -2 only x moves, from want.x to want.x - 2.
TEST_F(MeshPointEntity, ExtentsInWorldGrownAlongTheNormal) {
    ApiObject* point = Open(AddEntity(new ApiPoint()));
    EntityPointImpl* impl = PointOf(point);
    impl->PointSetPosition(Point3(1, 2, 3));
    impl->PointSetNormal(Vector3(1, 0, 0));
    Point3 want = Point3(1, 2, 3);
    EntityObjectToWorld(Vector3(1, 0, 0), &want);
    // Read in the normal's system: not the stored coordinates.
    EXPECT_FALSE(want.x == 1 && want.y == 2 && want.z == 3);
    Point3 box[2];
    // Starts from an empty box, so that leftover coordinates cannot widen the result.
    EntityBoxSetEmpty(box);
    ASSERT_EQ(kStatusOk, impl->GetExtents(box));
    // Without thickness the box shrinks to the point itself, and both corners are the same.
    ExpectPoint(want, box[0]);
    ExpectPoint(want, box[1]);
    // A negative thickness grows the box backwards along the normal.
    impl->PointSetThickness(-2);
    // The box still holds the point from the first call. That point is also a corner of the grown
    // box, so the expected result is the same whether the call replaces the box or extends it.
    ASSERT_EQ(kStatusOk, impl->GetExtents(box));
    ExpectPoint(Point3(want.x - 2, want.y, want.z), box[0]);
    ExpectPoint(want, box[1]);
    ASSERT_EQ(kStatusOk, ObjectClose(point));
}

// ---- Face ------------------------------------------------------------------------------------------------

TEST_F(MeshFaceEntity, CornerAndEdgeOperationsAgainstTheIndex) {
    ApiObject* face = Open(AddEntity(new ApiFace()));
    EntityFaceImpl* impl = FaceOf(face);
    // The corner and edge operations answer 1 for done and 0 for refused, the reverse of the
    // status codes, where 0 is success. Testing their result against kStatusOk would turn the
    // meaning round.
    for (std::uint16_t i = 0; i < 4; ++i) EXPECT_EQ(1, impl->FaceSetCorner(i, kSquare[i]));
    // Above 3 (and -1 through the public setter): refused, nothing changes.
    EXPECT_EQ(0, impl->FaceSetCorner(4, Point3(9, 9, 9)));
    // 0xFFFF is what -1 becomes as an unsigned 16-bit corner number, so the single upper bound
    // check must catch it as well.
    EXPECT_EQ(0, impl->FaceSetCorner(0xFFFF, Point3(9, 9, 9)));
    EXPECT_EQ(kStatusBadArgument, ApiFaceSetVertexAt(static_cast<ApiFace*>(face), -1, Point3(9, 9, 9)));
    // Corner 3 is the last valid one. It gets the value it already has, so the comparison with
    // kSquare further down still holds.
    EXPECT_EQ(kStatusOk, ApiFaceSetVertexAt(static_cast<ApiFace*>(face), 3, Point3(-1, 3, -2)));
    // Values that no corner has, so a refused read that wrote to its output would show.
    Point3 p(7, 7, 7);
    EXPECT_EQ(0, impl->FaceGetCorner(4, &p));
    ExpectPoint(Point3(7, 7, 7), p);
    for (std::uint16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(1, impl->FaceGetCorner(i, &p));
        ExpectPoint(kSquare[i], p);
    }
    // Edge bits.
    EXPECT_EQ(1, impl->FaceSetEdgeInvisible(1, 1));
    // Any non-zero argument means invisible: the 7 must set bit 3 alone and not spill into other
    // bits.
    EXPECT_EQ(1, impl->FaceSetEdgeInvisible(3, 7));
    EXPECT_EQ(0, impl->FaceSetEdgeInvisible(4, 1));
    // One bit per edge, counted from edge 0: edges 1 and 3 give 0x02 + 0x08 = 0x0A.
    EXPECT_EQ(0x0A, impl->InvisibleEdgesField());
    // Clearing edge 3 takes 0x08 out of 0x0A and must leave the bit of edge 1 alone.
    EXPECT_EQ(kStatusOk, ApiFaceSetEdgeFlag(static_cast<ApiFace*>(face), 3, 0));
    EXPECT_EQ(0x02, impl->InvisibleEdgesField());
    // Starts as neither 0 nor 1, so the first read has to write it.
    int flag = 5;
    EXPECT_EQ(1, impl->FaceIsEdgeInvisible(1, &flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(1, impl->FaceIsEdgeInvisible(0, &flag));
    EXPECT_EQ(0, flag);
    // The return value tells of the refusal; the flag is no guide here, as it may hold the answer
    // to an earlier question.
    EXPECT_EQ(0, impl->FaceIsEdgeInvisible(4, &flag));
    // Extents: the corners as they stand.
    Point3 box[2];
    ASSERT_EQ(kStatusOk, impl->GetExtents(box));
    ExpectPoint(Point3(-1, 0, -2), box[0]);
    ExpectPoint(Point3(2, 3, 1), box[1]);
    ASSERT_EQ(kStatusOk, ObjectClose(face));
}

// The edge word, group 70, follows the four corners, groups 10 to 13. While it is 0 the exchange
// form omits it and the variant writes it, hence four items against five.
TEST_F(MeshFaceEntity, TaggedEdgeWordOnBothFilers) {
    ApiObject* face = Open(AddEntity(new ApiFace()));
    EntityFaceImpl* impl = FaceOf(face);
    for (std::uint16_t i = 0; i < 4; ++i) impl->FaceSetCorner(i, kSquare[i]);
    for (int variant : {0, 1}) {
        // A fresh recorder for each pass, so items from one output cannot be counted in the next.
        GroupRecorder filer(variant);
        ASSERT_EQ(kStatusOk, impl->WriteGroupCodes(&filer));
        const std::vector<GroupItem> items = filer.After(kFaceSubclassMarker);
        ASSERT_EQ(variant ? 5u : 4u, items.size());
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(10 + i, items[i].code);
            ExpectPoint(kSquare[i], items[i].point);
        }
        // Item 4 exists only in the variant's output; reading it in the other case would run past
        // the end of the vector.
        if (variant) {
            EXPECT_EQ((Pair{70, 0}), Pairs({items[4]})[0]);
        }
    }
    // Bits 0, 2 and 15. Bit 15 belongs to none of the four edges, so this shows that the word is
    // written whole. As a signed 16-bit value it is -32763, which is why the expected value needs
    // the cast.
    impl->SetInvisibleEdgesField(0x8005);
    GroupRecorder filer(0);
    ASSERT_EQ(kStatusOk, impl->WriteGroupCodes(&filer));
    ASSERT_EQ(5u, filer.After(kFaceSubclassMarker).size());
    EXPECT_EQ(static_cast<std::int16_t>(0x8005), filer.After(kFaceSubclassMarker)[4].value);
    ASSERT_EQ(kStatusOk, ObjectClose(face));
}

// ---- Binary round trips of the point and the face ---------------------------------------------------------

TEST_F(MeshFaceEntity, PointAndFaceRoundTripThroughBinaryFiling) {
    ApiObject* point = Open(AddEntity(new ApiPoint()));
    PointOf(point)->PointSetPosition(Point3(1, -2, 3));
    PointOf(point)->PointSetThickness(0.5);
    PointOf(point)->PointSetNormal(Vector3(0, 1, 0));
    PointOf(point)->PointSetXAxisAngle(-0.25);
    ApiObject* face = Open(AddEntity(new ApiFace()));
    for (std::uint16_t i = 0; i < 4; ++i) FaceOf(face)->FaceSetCorner(i, kSquare[i]);
    // Bits 4 to 15 are filed as they stand.
    FaceOf(face)->SetInvisibleEdgesField(0xF0A5);
    // Runs the same round trip with a file filer and a memory filer, so a writer and reader that
    // disagree for only one kind are found.
    for (FilerKind kind : {kFilerKindFile, kFilerKindMemory}) {
        SCOPED_TRACE(static_cast<int>(kind));
        KindFiler pointFiler(kind);
        // The same filer is written and then read. If the read position ends at the size, the
        // reader took exactly as many bytes as the writer gave; a skipped or extra field would
        // leave a difference.
        ASSERT_EQ(kStatusOk, ObjectImpl(point)->WriteBinary(&pointFiler));
        auto* pointCopy = new ApiPoint();
        ObjectId copyId = kNullObjectId;
        // Adding the copy gives it to the database, so it is closed later and not deleted.
        ASSERT_EQ(kStatusOk, db_->AddObject(&copyId, pointCopy));
        ASSERT_EQ(kStatusOk, ObjectImpl(pointCopy)->ReadBinary(&pointFiler));
        EXPECT_EQ(pointFiler.bytes.size(), pointFiler.position);
        ExpectPoint(Point3(1, -2, 3), PointOf(pointCopy)->PointGetPosition());
        EXPECT_EQ(0.5, PointOf(pointCopy)->PointGetThickness());
        EXPECT_EQ(1.0, PointOf(pointCopy)->PointGetNormal().y);
        EXPECT_EQ(-0.25, PointOf(pointCopy)->PointGetXAxisAngle());
        ASSERT_EQ(kStatusOk, ObjectClose(pointCopy));

        KindFiler faceFiler(kind);
        ASSERT_EQ(kStatusOk, ObjectImpl(face)->WriteBinary(&faceFiler));
        auto* faceCopy = new ApiFace();
        // copyId is reused and loses the id of the point copy, which is not needed again.
        ASSERT_EQ(kStatusOk, db_->AddObject(&copyId, faceCopy));
        ASSERT_EQ(kStatusOk, ObjectImpl(faceCopy)->ReadBinary(&faceFiler));
        EXPECT_EQ(faceFiler.bytes.size(), faceFiler.position);
        for (std::uint16_t i = 0; i < 4; ++i) {
            Point3 p;
            EXPECT_EQ(1, FaceOf(faceCopy)->FaceGetCorner(i, &p));
            ExpectPoint(kSquare[i], p);
        }
        EXPECT_EQ(0xF0A5, FaceOf(faceCopy)->InvisibleEdgesField());
        // Cut short: the failure is answered and the fields stay.
        KindFiler cut(kind);
        ASSERT_EQ(kStatusOk, ObjectImpl(face)->WriteBinary(&cut));
        // One missing byte is enough: the reader must notice the end of the data instead of making
        // up the last value.
        cut.bytes.resize(cut.bytes.size() - 1);
        // The copy holds 0xF0A5 from the good read, the very value in the cut data. Clearing it
        // first makes the check meaningful: if the failed read stored the word, the field would no
        // longer be 0.
        FaceOf(faceCopy)->SetInvisibleEdgesField(0);
        EXPECT_NE(kStatusOk, ObjectImpl(faceCopy)->ReadBinary(&cut));
        EXPECT_EQ(0, FaceOf(faceCopy)->InvisibleEdgesField());
        ASSERT_EQ(kStatusOk, ObjectClose(faceCopy));
    }
    ASSERT_EQ(kStatusOk, ObjectClose(point));
    ASSERT_EQ(kStatusOk, ObjectClose(face));
}

// ---- Face record
// -------------------------------------------------------------------------------------------

TEST_F(MeshFaceRecord, OperationsByCornerAndIndex) {
    enum Op { kGet, kSet, kIsVisible, kShow, kHide };
    struct Case {
        const char* name;
        Op op;
        // Unsigned, so corner -1 is given as 0xFFFF.
        std::uint16_t corner;
        std::int16_t start;  // the index stored at the corner (2) beforehand
        std::int16_t value;  // the index to set
        int wantStatus;
        std::int16_t wantIndex;  // at corner 2 afterwards
        int wantOut;             // index or flag read (get and is-visible)
    };
    // The sign of an index carries the visibility of its edge: -3 means vertex 3 with a hidden
    // edge. Hiding and showing set the sign instead of flipping it, so hiding -3 leaves -3. Zero
    // has no sign to carry: it reads as not visible, and both hiding and showing leave it at 0. A
    // 99 in the last column means that nothing was read out.
    const std::vector<Case> cases = {
        {"get", kGet, 2, -3, 0, 0, -3, -3},
        {"get corner 4", kGet, 4, 3, 0, 55, 3, 99},
        {"get corner -1", kGet, 0xFFFF, 3, 0, 55, 3, 99},
        {"set keeps the sign", kSet, 2, 3, -7, 0, -7, 99},
        {"set corner 4", kSet, 4, 3, 9, 55, 3, 99},
        {"visible positive", kIsVisible, 2, 3, 0, 0, 3, 1},
        {"visible negative", kIsVisible, 2, -3, 0, 0, -3, 0},
        {"visible zero", kIsVisible, 2, 0, 0, 0, 0, 0},
        {"hide positive", kHide, 2, 3, 0, 0, -3, 99},
        {"hide negative", kHide, 2, -3, 0, 0, -3, 99},
        {"show negative", kShow, 2, -3, 0, 0, 3, 99},
        {"show positive", kShow, 2, 3, 0, 0, 3, 99},
        {"show zero", kShow, 2, 0, 0, 0, 0, 99},
        {"hide zero", kHide, 2, 0, 0, 0, 0, 99},
        {"hide corner -1", kHide, 0xFFFF, 3, 0, 55, 3, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index under test goes to corner 2 and the others get 1, so a write to the wrong
        // corner shows in the checks below.
        ApiPolyFaceRecord* object = NewRecord(1, 1, c.start, 1);
        EntityPolyFaceRecordImpl* record = Record(object);
        std::int16_t index = 99;
        int flag = 99;
        int status = -1;
        // Stays 99 for the three operations that only write, matching their expected value in the
        // table.
        int out = 99;
        switch (c.op) {
            case kGet:
                // On a bad corner index must keep its 99, so out shows both the value read and an
                // output left alone.
                status = record->FaceRecordGetVertexIndex(c.corner, &index);
                out = index;
                break;
            case kSet:
                status = record->FaceRecordSetVertexIndex(c.corner, c.value);
                break;
            case kIsVisible:
                status = record->FaceRecordIsEdgeVisible(c.corner, &flag);
                out = flag;
                break;
            case kShow:
                status = record->FaceRecordSetEdgeVisible(c.corner, 1);
                break;
            case kHide:
                status = record->FaceRecordSetEdgeVisible(c.corner, 0);
                break;
        }
        EXPECT_EQ(c.wantStatus, status);
        // Corner 2 is checked after the refused calls too, to show that a corner of 4 or 0xFFFF
        // does not wrap round to a valid one.
        EXPECT_EQ(c.wantIndex, record->IndexField(2));
        EXPECT_EQ(c.wantOut, out);
        // The other corners never move.
        EXPECT_EQ(1, record->IndexField(0));
        EXPECT_EQ(1, record->IndexField(3));
        // The record was never appended to a mesh, so it still belongs to the test and is deleted
        // directly.
        delete object;
    }
}

// A face record can be passed where the public interface takes a vertex, but its implementation is
// not a vertex. Code that casts through EntityVertexOf gets null for it and must allow for that.
TEST_F(MeshFaceRecord, IsASubEntityThatVertexCodeRefuses) {
    ApiPolyFaceRecord* object = NewRecord(1, 2, 3, 0);
    EXPECT_NE(0u, ObjectImpl(object)->Flags() & kDbFlagSubEntity);
    EXPECT_EQ(nullptr, EntityVertexOf(ObjectImpl(object)));
    // The public vertex's getters do not reach vertex code: the position comes back untouched.
    Point3 p(4, 5, 6);
    ApiVertexGetPosition(object, &p);
    ExpectPoint(Point3(4, 5, 6), p);
    // The public corner getter reads the record; a corner above 3 is 55.
    std::int16_t index = 0;
    EXPECT_EQ(kStatusOk, ApiPolyFaceRecordGetVertexIndex(object, 1, &index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(kFaceRecordBadCorner, ApiPolyFaceRecordGetVertexIndex(object, -1, &index));
    // A 3-D polyline that was handed a face record skips it in its walk.
    const ObjectId polylineId = AddEntity(new ApiPolyline3d());
    ApiObject* polyline = Open(polylineId);
    auto* vertex = new ApiVertex3d();
    Prepare(vertex);
    EntityVertexOf(ObjectImpl(vertex))->VertexSetPosition(Point3(1, 1, 1));
    // The real vertex goes in first, so the polyline has one point to take its extents from.
    ASSERT_EQ(kStatusOk, EntityPolyline3dOf(ObjectImpl(polyline))->PolylineAppendVertex(vertex));
    ASSERT_EQ(kStatusOk, ObjectClose(vertex));
    // The polyline accepts the record into its list. The refusal happens later, when the walk
    // finds that this entry is no vertex.
    ASSERT_EQ(kStatusOk, EntityPolyline3dOf(ObjectImpl(polyline))->PolylineAppendVertex(object));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    Point3 box[2];
    ASSERT_EQ(kStatusOk, EntityImplOf(ObjectImpl(polyline))->GetExtents(box));
    // Both corners are the one real vertex. Had the record counted as a point at the origin, the
    // low corner would have dropped to (0, 0, 0).
    ExpectPoint(Point3(1, 1, 1), box[0]);
    ExpectPoint(Point3(1, 1, 1), box[1]);
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
}

// Hears the owner's sub-object notices.
class RecordingReactor : public ObjectReactor {
public:
    // Keeps the bare pointer and does not own the object. The test compares it by address only.
    void SubObjectModified(ApiObject* object) override { heard.push_back(object); }
    // In order of arrival with repeats kept, so its size is the number of notices.
    std::vector<ApiObject*> heard;
};

// A record closed after a write makes its owning mesh tell the mesh's reactors; a record that was
// only read does not. The mesh itself is closed while this happens.
TEST_F(MeshFaceRecord, OwnedByItsMeshWhichHearsItsWriteCloses) {
    ObjectId meshId = kNullObjectId;
    ApiObject* mesh = NewPolyFace(kSquare, &meshId);
    ObjectId recordId = kNullObjectId;
    ApiPolyFaceRecord* record = NewRecord(1, 2, 3, 0);
    ASSERT_EQ(kStatusOk, PolyFace(mesh)->PolyFaceAppendFace(&recordId, record));
    ASSERT_EQ(kStatusOk, ObjectClose(record));
    RecordingReactor reactor;
    // Attached after the append and the record's first close, so notices from building the mesh
    // are not among those counted.
    ASSERT_EQ(kStatusOk, ObjectImpl(mesh)->AddReactor(&reactor));
    ASSERT_EQ(kStatusOk, ObjectClose(mesh));

    ApiObject* opened = Open(recordId, kOpenForRead);
    EXPECT_EQ(meshId, DbObjectGetOwnerId(ObjectImpl(opened)));
    ObjectId block = kNullObjectId;
    // The record's owner is the mesh, yet its block is the model space block: the question is
    // passed up through the mesh. GetBlockId answers a pointer, hence the dereference.
    EXPECT_EQ(model_, *EntityImplOf(ObjectImpl(opened))->GetBlockId(&block));
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
    // Checked between the two closes; afterwards a notice from the read could not be told from one
    // from the write.
    EXPECT_TRUE(reactor.heard.empty());
    opened = Open(recordId);
    // A real change: hiding the edge at corner 1 turns index 2 into -2, which is read back through
    // the mesh below.
    ASSERT_EQ(kStatusOk, Record(opened)->FaceRecordSetEdgeVisible(1, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
    ASSERT_EQ(1u, reactor.heard.size());
    // The record is closed by now, and only its address is compared.
    EXPECT_EQ(opened, reactor.heard[0]);
    // The mesh opens its face records through its own open.
    mesh = Open(meshId);
    ASSERT_EQ(kStatusOk, PolyFace(mesh)->PolyFaceOpenFace(&opened, recordId, kOpenForRead, 0));
    EXPECT_EQ(-2, Record(opened)->IndexField(1));
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
    // The reactor is a local object. It must be detached before the test returns, or the mesh
    // would keep a pointer to a dead object.
    ASSERT_EQ(kStatusOk, ObjectImpl(mesh)->RemoveReactor(&reactor));
    ASSERT_EQ(kStatusOk, ObjectClose(mesh));
}

// GoogleTest runs suites whose names end in DeathTest before the others, which is why this test
// has its own fixture name.
TEST_F(MeshFaceRecordDeathTest, AGetterOnAClosedRecordEndsTheProgram) {
    ObjectId meshId = kNullObjectId;
    ApiObject* mesh = NewPolyFace(kSquare, &meshId);
    ApiPolyFaceRecord* object = NewRecord(1, 2, 3, 4);
    ObjectId recordId = kNullObjectId;
    ASSERT_EQ(kStatusOk, PolyFace(mesh)->PolyFaceAppendFace(&recordId, object));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ASSERT_EQ(kStatusOk, ObjectClose(mesh));
    // Taking the implementation of a closed object is allowed; reading through it is what ends the
    // program.
    EntityPolyFaceRecordImpl* record = Record(object);
    std::int16_t index = 0;
    // The call runs in a child process, so the exit with code 1 does not end the test run itself.
    EXPECT_EXIT(record->FaceRecordGetVertexIndex(0, &index), ExitedWithCode(1), "");
}

// ---- Polyface mesh
// ------------------------------------------------------------------------------------------

TEST_F(MeshPolyFace, AppendsAgainstStatusAndCounts) {
    struct Case {
        const char* name;
        // The four indices for NewRecord. A list that is not empty must have all four, since they
        // are read by position.
        std::vector<std::int16_t> face;  // empty: append a vertex
        int wantStatus;
        int wantVertices;
        int wantFaces;
    };
    // Each case runs after the ones before it on the same mesh of 4 vertices.
    const std::vector<Case> cases = {
        {"beyond the vertices", {1, 2, 5, 0}, kPolyFaceIndexBeyondVertices, 4, 0},
        {"negative beyond", {1, -5, 2, 0}, kPolyFaceIndexBeyondVertices, 4, 0},
        {"a vertex before any face", {}, kStatusOk, 5, 0},
        {"signed within", {1, -2, 3, 0}, kStatusOk, 5, 1},
        {"stops at the first zero", {0, 9, 9, 9}, kStatusOk, 5, 2},
        {"all four", {1, 2, 3, -5}, kStatusOk, 5, 3},
        {"a vertex after faces", {}, kPolyFaceVertexAfterFaces, 5, 3},
        {"beyond after faces", {6, 1, 2, 3}, kPolyFaceIndexBeyondVertices, 5, 3},
    };
    ApiObject* mesh = NewPolyFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EntityPolyFaceMeshImpl* impl = PolyFace(mesh);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null value, so the null id expected after a refusal must have been
        // written by the call.
        ObjectId id = 7;
        ApiObject* object = nullptr;
        int status = 0;
        if (c.face.empty()) {
            object = new ApiPolyFaceMeshVertex();
            Prepare(object);
            status = impl->PolyFaceAppendVertex(&id, object);
        } else {
            object = NewRecord(c.face[0], c.face[1], c.face[2], c.face[3]);
            status = impl->PolyFaceAppendFace(&id, object);
        }
        EXPECT_EQ(c.wantStatus, status);
        EXPECT_EQ(c.wantVertices, impl->PolyFaceGetVertexCount());
        EXPECT_EQ(c.wantFaces, impl->PolyFaceGetFaceCount());
        if (status == kStatusOk) {
            EXPECT_NE(kNullObjectId, id);
            // A new sub-entity goes to the end of the list, whether it is a vertex or a face.
            EXPECT_EQ(id, impl->EntityList()->LastId());
            ASSERT_EQ(kStatusOk, ObjectClose(object));
        } else {
            EXPECT_EQ(kNullObjectId, id);
            // A refused object has no handle node, so the database has not taken it. It stays with
            // the caller, who deletes it; an accepted one is closed instead.
            EXPECT_EQ(nullptr, ObjectImpl(object)->Node());
            delete object;
        }
    }
    // Anything but a face record is refused as a face.
    auto* vertex = new ApiPolyFaceMeshVertex();
    EXPECT_EQ(kStatusEntityRefused, impl->PolyFaceAppendFace(vertex));
    // The refusal comes before the count is raised, so the three faces from the table remain.
    EXPECT_EQ(3, impl->PolyFaceGetFaceCount());
    delete vertex;
    ASSERT_EQ(kStatusOk, ObjectClose(mesh));
}

// The list holds four vertices and a face record. The record adds no point of its own, so the box
// is that of kSquare alone.
TEST_F(MeshPolyFace, ExtentsAreTheBoxOfTheVertices) {
    ApiObject* mesh = NewPolyFace(kSquare);
    ApiPolyFaceRecord* record = NewRecord(1, 2, 3, 4);
    ASSERT_EQ(kStatusOk, PolyFace(mesh)->PolyFaceAppendFace(record));
    ASSERT_EQ(kStatusOk, ObjectClose(record));
    Point3 box[2];
    EntityBoxSetEmpty(box);
    ASSERT_EQ(kStatusOk, PolyFace(mesh)->GetExtents(box));
    ExpectPoint(Point3(-1, 0, -2), box[0]);
    ExpectPoint(Point3(2, 3, 1), box[1]);
    ASSERT_EQ(kStatusOk, ObjectClose(mesh));
}

// A mesh files the ids of its sub-entities and not the sub-entities themselves. The copy therefore
// ends up naming the same vertices, records and marker as the original, and the records are filed
// separately at the end.
TEST_F(MeshPolyFace, RoundTripThroughBinaryFilingWithRecordsAndMarker) {
    ObjectId meshId = kNullObjectId;
    ApiObject* mesh = NewPolyFace(kSquare, &meshId);
    std::vector<ObjectId> recordIds;
    // The negative indices put hidden edges into the data, at corner 1 of the first face and
    // corner 3 of the second.
    for (const auto& face : std::vector<std::vector<std::int16_t>>{{1, -2, 3, 0}, {2, 3, 4, -1}}) {
        ApiPolyFaceRecord* record = NewRecord(face[0], face[1], face[2], face[3]);
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, PolyFace(mesh)->PolyFaceAppendFace(&id, record));
        ASSERT_EQ(kStatusOk, ObjectClose(record));
        recordIds.push_back(id);
    }
    ASSERT_EQ(kStatusOk, ObjectClose(mesh));
    mesh = Open(meshId);
    EntityPolyFaceMeshImpl* impl = PolyFace(mesh);
    // Read from a mesh that has been closed once and opened again; it must have its sequence end
    // marker by then.
    const ObjectId marker = impl->SequenceEndId();
    ASSERT_NE(kNullObjectId, marker);
    const ObjectId first = impl->EntityList()->FirstId();
    // The last entry is the last face record and not the marker, which is kept apart from the
    // list.
    EXPECT_EQ(recordIds.back(), impl->EntityList()->LastId());
    for (FilerKind kind : {kFilerKindFile, kFilerKindMemory}) {
        SCOPED_TRACE(static_cast<int>(kind));
        KindFiler filer(kind);
        ASSERT_EQ(kStatusOk, impl->WriteBinary(&filer));
        auto* copyObject = new ApiPolyFaceMesh();
        ObjectId copyId = kNullObjectId;
        // The copy joins the database before it is read, and is closed at the end of each pass.
        ASSERT_EQ(kStatusOk, db_->AddObject(&copyId, copyObject));
        EntityPolyFaceMeshImpl* copy = PolyFace(copyObject);
        ASSERT_EQ(kStatusOk, copy->ReadBinary(&filer));
        EXPECT_EQ(filer.bytes.size(), filer.position);
        EXPECT_EQ(4, copy->PolyFaceGetVertexCount());
        EXPECT_EQ(2, copy->PolyFaceGetFaceCount());
        EXPECT_EQ(first, copy->EntityList()->FirstId());
        EXPECT_EQ(recordIds.back(), copy->EntityList()->LastId());
        EXPECT_EQ(marker, copy->SequenceEndId());
        // The copy writes the same bytes again.
        KindFiler again(kind);
        ASSERT_EQ(kStatusOk, copy->WriteBinary(&again));
        // Holds only the part that the common entity code writes. Its length tells where the
        // mesh's own data begins, since the comparison leaves the common part out: original and
        // copy are different entities. The total sizes must still agree.
        KindFiler header(kind);
        ASSERT_EQ(kStatusOk, EntityImplWriteBinary(impl, &header));
        ASSERT_EQ(filer.bytes.size(), again.bytes.size());
        EXPECT_TRUE(std::equal(filer.bytes.begin() + static_cast<long>(header.bytes.size()),
                               filer.bytes.end(),
                               again.bytes.begin() + static_cast<long>(header.bytes.size())));
        ASSERT_EQ(kStatusOk, ObjectClose(copyObject));
    }
    // The face records file their four indices, corner 0 first.
    ApiObject* record = Open(recordIds[1], kOpenForRead);
    KindFiler recordFiler(kFilerKindMemory);
    ASSERT_EQ(kStatusOk, ObjectImpl(record)->WriteBinary(&recordFiler));
    auto* recordCopy = new ApiPolyFaceRecord();
    ObjectId copyId = kNullObjectId;
    ASSERT_EQ(kStatusOk, db_->AddObject(&copyId, recordCopy));
    ASSERT_EQ(kStatusOk, ObjectImpl(recordCopy)->ReadBinary(&recordFiler));
    // The second face, with its sign kept: -1 at corner 3.
    const std::int16_t want[4] = {2, 3, 4, -1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(want[i], Record(recordCopy)->IndexField(i));
    ASSERT_EQ(kStatusOk, ObjectClose(recordCopy));
    ASSERT_EQ(kStatusOk, ObjectClose(record));
    ASSERT_EQ(kStatusOk, ObjectClose(mesh));
}

// ---- Golden tagged output --------------------------------------------------------------------------------

TEST_F(MeshPolygon, GoldenTaggedOutputOfMeshesAndFaceRecords) {
    // The meshes and the record stay open until the end of the test, because the table below holds
    // pointers to their implementations.
    ApiObject* fresh = Open(AddEntity(new ApiPolygonMesh()));
    ApiObject* closedN = Open(AddEntity(new ApiPolygonMesh()));
    Mesh(closedN)->MeshSetClosedN(1);
    // A new mesh has flag 16, as its output shows, and closing it in N adds 32: 16 + 32 = 48.
    EXPECT_EQ(48, Mesh(closedN)->FlagsField());
    EXPECT_EQ(1, Mesh(closedN)->MeshIsClosedN());
    EXPECT_EQ(0, Mesh(closedN)->MeshIsClosedM());
    ApiObject* polyface = NewPolyFace(kSquare);
    // Two of the four indices are zero, so the record shows which groups each form leaves out.
    ApiPolyFaceRecord* record = NewRecord(1, -2, 0, 0);
    ASSERT_EQ(kStatusOk, PolyFace(polyface)->PolyFaceAppendFace(record));
    // Every mesh output starts with group 66 and a point of zeros, here as three pairs.
    const std::vector<Pair> head = {{66, 1}, {10, 0}, {10, 0}, {10, 0}};
    // Takes the tail by value and puts the shared start in front of it. It refers to head, so head
    // must outlive it.
    auto with = [&](std::vector<Pair> tail) {
        std::vector<Pair> all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const std::vector<Pair> variantMiddle = {{40, 0}, {41, 0}, {210, 0}, {210, 0}, {210, 1}};
    // The variant puts two widths and the normal between the flags and the counts, so the order is
    // 70, 40, 41, 210 and then 71 to 75.
    auto variantWith = [&](int flags, std::vector<Pair> counts) {
        std::vector<Pair> tail = {{70, static_cast<double>(flags)}};
        tail.insert(tail.end(), variantMiddle.begin(), variantMiddle.end());
        tail.insert(tail.end(), counts.begin(), counts.end());
        return with(tail);
    };
    struct Case {
        const char* name;
        DbObjectImpl* impl;
        const char* marker;
        int variant;
        std::vector<Pair> want;
    };
    // The exchange form leaves out zero counts and zero indices: the record {1, -2, 0, 0} ends
    // after group 72. The variant writes all of them, zeros included. For a polyface mesh groups
    // 71 and 72 are the numbers of vertices and faces, 4 and 1; for a face record they are its
    // first two indices, signs and all.
    const std::vector<Case> cases = {
        {"new mesh exchange", ObjectImpl(fresh), kPolygonMeshSubclassMarker, 0, with({{70, 16}})},
        {"new mesh variant", ObjectImpl(fresh), kPolygonMeshSubclassMarker, 1,
         variantWith(16, {{71, 0}, {72, 0}, {73, 0}, {74, 0}, {75, 0}})},
        {"closed in N exchange", ObjectImpl(closedN), kPolygonMeshSubclassMarker, 0, with({{70, 48}})},
        {"polyface exchange", ObjectImpl(polyface), kPolyFaceMeshSubclassMarker, 0,
         with({{70, 64}, {71, 4}, {72, 1}})},
        {"polyface variant", ObjectImpl(polyface), kPolyFaceMeshSubclassMarker, 1,
         variantWith(64, {{71, 4}, {72, 1}, {73, 0}, {74, 0}, {75, 0}})},
        {"record exchange",
         ObjectImpl(record),
         kFaceRecordSubclassMarker,
         0,
         {{10, 0}, {10, 0}, {10, 0}, {70, 128}, {71, 1}, {72, -2}}},
        {"record variant",
         ObjectImpl(record),
         kFaceRecordSubclassMarker,
         1,
         {{10, 0},
          {10, 0},
          {10, 0},
          {40, 0},
          {41, 0},
          {42, 0},
          {70, 128},
          {50, 0},
          {71, 1},
          {72, -2},
          {73, 0},
          {74, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupRecorder filer(c.variant);
        ASSERT_EQ(kStatusOk, c.impl->WriteGroupCodes(&filer));
        const std::vector<Pair> have = Pairs(filer.After(c.marker));
        EXPECT_EQ(c.want, have) << Show(have);
    }
    // Counts, densities and surface type are written once set.
    Mesh(fresh)->MeshSetMCount(3);
    Mesh(fresh)->MeshSetNCount(2);
    ASSERT_EQ(kStatusOk, ApiPolygonMeshSetRowDensity(static_cast<ApiPolygonMesh*>(fresh), 6));
    Mesh(fresh)->MeshSetSurfaceType(8);
    GroupRecorder filer(0);
    ASSERT_EQ(kStatusOk, ObjectImpl(fresh)->WriteGroupCodes(&filer));
    // The N density was never set, so group 74 is missing between 73 and 75; each count is left
    // out on its own account.
    EXPECT_EQ(with({{70, 16}, {71, 3}, {72, 2}, {73, 6}, {75, 8}}),
              Pairs(filer.After(kPolygonMeshSubclassMarker)));
    // The record is closed before the mesh that owns it.
    ASSERT_EQ(kStatusOk, ObjectClose(record));
    ASSERT_EQ(kStatusOk, ObjectClose(polyface));
    ASSERT_EQ(kStatusOk, ObjectClose(closedN));
    ASSERT_EQ(kStatusOk, ObjectClose(fresh));
}

TEST_F(MeshPolygon, VerticesExtentsAndBinaryRoundTrip) {
    const ObjectId id = AddEntity(new ApiPolygonMesh());
    ApiObject* mesh = Open(id);
    EntityPolyMeshImpl* impl = Mesh(mesh);
    // Two by two matches the four vertices appended below.
    impl->MeshSetMCount(2);
    impl->MeshSetNCount(2);
    impl->MeshSetClosedM(1);
    impl->MeshSetSurfaceType(6);
    // A negative density is accepted, stored and filed with its sign, as the copy shows further
    // down.
    ASSERT_EQ(kStatusOk, impl->PolygonMeshSetColumnDensity(-4));
    for (const Point3& p : kSquare) {
        auto* vertex = new ApiPolygonMeshVertex();
        Prepare(vertex);
        EntityVertexOf(ObjectImpl(vertex))->VertexSetPosition(p);
        ObjectId vertexId = kNullObjectId;
        ASSERT_EQ(kStatusOk, impl->MeshAppendVertex(&vertexId, vertex));
        EXPECT_NE(kNullObjectId, vertexId);
        ASSERT_EQ(kStatusOk, ObjectClose(vertex));
    }
    // A line is no vertex.
    auto* line = new ApiLine();
    EXPECT_EQ(kStatusEntityRefused, impl->MeshAppendVertex(line));
    // The refused line still belongs to the test.
    delete line;
    ApiObject* opened = nullptr;
    // A null id has a status of its own, separate from the refusal of an object of the wrong
    // class.
    EXPECT_EQ(kStatusNullId, impl->MeshOpenVertex(&opened, kNullObjectId, kOpenForRead, 0));
    Point3 box[2];
    EntityBoxSetEmpty(box);
    ASSERT_EQ(kStatusOk, impl->GetExtents(box));
    ExpectPoint(Point3(-1, 0, -2), box[0]);
    ExpectPoint(Point3(2, 3, 1), box[1]);
    ASSERT_EQ(kStatusOk, ObjectClose(mesh));
    // The implementation pointer is fetched again after the reopen, and the filing below runs on a
    // mesh that has been through a close.
    mesh = Open(id);
    impl = Mesh(mesh);
    for (FilerKind kind : {kFilerKindFile, kFilerKindMemory}) {
        SCOPED_TRACE(static_cast<int>(kind));
        KindFiler filer(kind);
        ASSERT_EQ(kStatusOk, impl->WriteBinary(&filer));
        auto* copyObject = new ApiPolygonMesh();
        ObjectId copyId = kNullObjectId;
        ASSERT_EQ(kStatusOk, db_->AddObject(&copyId, copyObject));
        EntityPolyMeshImpl* copy = Mesh(copyObject);
        ASSERT_EQ(kStatusOk, copy->ReadBinary(&filer));
        EXPECT_EQ(filer.bytes.size(), filer.position);
        EXPECT_EQ(impl->FlagsField(), copy->FlagsField());
        // The literal backs up the comparison before it, which would also pass if both were wrong:
        // 16 for a polygon mesh plus 1 for closed in M.
        EXPECT_EQ(17, copy->FlagsField());
        EXPECT_EQ(6, copy->MeshGetSurfaceType());
        EXPECT_EQ(2, copy->MeshGetMCount());
        EXPECT_EQ(2, copy->MeshGetNCount());
        EXPECT_EQ(-4, copy->NDensityField());
        // The copy holds the original's ids and has no vertices of its own, so the two meshes name
        // the same sub-entities.
        EXPECT_EQ(impl->EntityList()->FirstId(), copy->EntityList()->FirstId());
        EXPECT_EQ(impl->EntityList()->LastId(), copy->EntityList()->LastId());
        EXPECT_EQ(impl->SequenceEndId(), copy->SequenceEndId());
        ASSERT_EQ(kStatusOk, ObjectClose(copyObject));
    }
    ASSERT_EQ(kStatusOk, ObjectClose(mesh));
}

}  // namespace mesh_point_face_test
}  // namespace drafter

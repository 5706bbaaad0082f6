// Tests of the sequence-end marker, the vertex classes and the 2-D and 3-D polylines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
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
#include "database/filing/memory_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "entities/geometry_helpers.h"
#include "entities/polyline.h"
#include "entities/seq_end.h"
#include "entities/vertex.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "geometry/tolerance.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/entities/expect_point.h"
#include "tests/entities/kind_filer.h"

namespace drafter {
namespace polyline_test {

using group_filers_test::Codes;
using group_filers_test::GroupItem;
using group_filers_test::GroupRecorder;
using testing::ExitedWithCode;

using entity_test_points::ExpectPoint;

using entity_test_filers::KindFiler;

// Hears the owner's sub-object notices.
class RecordingReactor : public ObjectReactor {
public:
    // The reactor stores the pointer without taking ownership and without filtering repeats, so a
    // second notice for the same object would show up as a second entry.
    void SubObjectModified(ApiObject* object) override { heard.push_back(object); }
    // Notices in order of arrival. The tests compare these pointers by address and count them;
    // nothing is read through them.
    std::vector<ApiObject*> heard;
};

// Goes from the public object to its implementation and then to the 2-D polyline class. The tests
// use this because the setters, field accessors and append calls they check sit on the
// implementation object.
EntityPolyline2dImpl* Poly2d(ApiObject* object) {
    return EntityPolyline2dOf(ObjectImpl(object));
}
EntityPolyline3dImpl* Poly3d(ApiObject* object) {
    return EntityPolyline3dOf(ObjectImpl(object));
}
// The static_cast does no run-time check, so the caller must pass an ApiVertex2d. For the 3-D and
// mesh vertices the tests stay with the base pointer from EntityVertexOf or cast to
// EntityVertexPointImpl.
EntityVertex2dImpl* Vertex2d(ApiObject* object) {
    return static_cast<EntityVertex2dImpl*>(EntityVertexOf(ObjectImpl(object)));
}

// The current drawing: layer 0, linetype CONTINUOUS, the two space block records; the entity makers
// installed.
class PolylineWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    // A fatal assertion inside a helper function only leaves that helper. The
    // ASSERT_NO_FATAL_FAILURE wrappers also stop SetUp, so the drawing is not opened on an object
    // model that failed to start, and the layers and spaces are not added to a drawing that failed
    // to open.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ASSERT_NO_FATAL_FAILURE(AddSpaces());
    }
    // Takes things down in the reverse order of SetUp: the drawing goes first, while the object
    // model it was opened on is still running.
    void TearDown() override {
        CloseDrawing();
        StopObjectModel();
    }
    // Properties of a new entity of the drawing.
    // A 2-D polyline in model space with 2-D vertices at the points (bulges given per vertex), closed.
    ObjectId AddPolyline2d(const std::vector<Point3>& points, const std::vector<double>& bulges = {},
                           std::vector<ObjectId>* vertexIds = nullptr) {
        // Builds the polyline the way a drawing gets one: it is added to the space first, reopened
        // by its id, and then given its vertices one at a time. The expectations here are
        // non-fatal because the function returns a value, so a failure is recorded and the id is
        // still returned.
        auto* polyline = new ApiPolyline2d();
        Prepare(polyline);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, EntityAddToSpace(polyline, &id));
        ApiObject* open = Open(id);
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto* vertex = new ApiVertex2d();
            Prepare(vertex);
            Vertex2d(vertex)->VertexSetPosition(points[i]);
            // The bulge list may be shorter than the point list; vertices beyond its end keep no
            // bulge. Bulge i bends the segment that starts at point i, so a bulge on the last
            // point belongs to the closing segment. With points (0, 0), (2, 0) and bulges {0.0,
            // 1.0} the first segment is straight and the way back is an arc.
            if (i < bulges.size()) Vertex2d(vertex)->VertexSetBulge(bulges[i]);
            ObjectId vertexId = kNullObjectId;
            EXPECT_EQ(kStatusOk, Poly2d(open)->PolylineAppendVertex(&vertexId, vertex));
            EXPECT_NE(kNullObjectId, vertexId);
            if (vertexIds) vertexIds->push_back(vertexId);
            // The append leaves the vertex open, so it has to be closed here, before the next one
            // is made. Tests can then open any vertex by its id in the mode they need.
            EXPECT_EQ(kStatusOk, ObjectClose(vertex));
        }
        // The close is part of the setup, not just tidying up: it is the point at which the
        // polyline gets its sequence-end marker, and several tests read SequenceEndId straight
        // after this helper.
        EXPECT_EQ(kStatusOk, ObjectClose(open));
        return id;
    }
};

using PolylineSeqEnd = PolylineWorld;
using PolylineVertex = PolylineWorld;
using PolylineOwner = PolylineWorld;
using PolylineFiling = PolylineWorld;
using PolylineGeometry = PolylineWorld;
using PolylineDeathTest = PolylineWorld;

// ---- Sequence end -----------------------------------------------------------------------------------------

TEST_F(PolylineSeqEnd, MadeOnceWithTheOwnersPropertiesAndOwnedByIt) {
    // Two vertices are enough here. The helper has already closed the polyline once, so the marker
    // exists before this open.
    const ObjectId id = AddPolyline2d({{0, 0, 0}, {1, 0, 0}});
    ApiObject* polyline = Open(id);
    EntityComplexImpl* complex = EntityComplexOf(ObjectImpl(polyline));
    // The first close made the marker.
    const ObjectId marker = complex->SequenceEndId();
    ASSERT_NE(kNullObjectId, marker);
    ASSERT_EQ(kStatusOk, EntitySetColor(Poly2d(polyline), 3));
    ApiObject* opened = nullptr;
    ASSERT_EQ(kStatusOk, complex->OpenSequenceEnd(&opened, kOpenForRead));
    // The id is the one noted before the colour change, so changing and using the polyline did not
    // make a second marker.
    EXPECT_EQ(marker, ObjectIdFromNode(ObjectImpl(opened)->Node()));
    EXPECT_EQ(EntitySeqEndImplClassDesc(), ObjectImpl(opened)->ClassDesc());
    // Two different links are checked: the owner is the polyline, while the block id further down
    // is the model space record. GetBlockId is handed a buffer and its answer is read through the
    // pointer it returns.
    EXPECT_EQ(id, DbObjectGetOwnerId(ObjectImpl(opened)));
    EXPECT_EQ(layer_, EntityGetLayerId(EntityImplOf(ObjectImpl(opened))));
    ObjectId block = kNullObjectId;
    EXPECT_EQ(model_, *EntityImplOf(ObjectImpl(opened))->GetBlockId(&block));
    // The marker reports the sub-entity class flags, yet its object flags do not carry
    // kDbFlagSubEntity. Vertices differ: they have both, as the vertex flag test checks.
    EXPECT_EQ(0u, ObjectImpl(opened)->Flags() & kDbFlagSubEntity);
    EXPECT_EQ(kSubEntityClassFlags, static_cast<EntitySeqEndImpl*>(ObjectImpl(opened))->ClassFlags());
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
}

// Each row sets up one owner state, asks for the marker and compares the status. Opening the
// marker depends on the owner: it must be in a database, be open, and be open for write if the
// marker is wanted for write.
TEST_F(PolylineSeqEnd, OpeningAgainstTheOwnersOpenModeAndTheIdState) {
    struct Case {
        const char* name;
        // The value -2 stands for an owner in the drawing that was opened and closed again. Values
        // from zero up are passed on as the mode to open the owner in.
        int ownerMode;  // -1: a polyline in no database
        // When set, the row calls SetNoSequenceEnd first, which leaves a null marker id. The open
        // then fails on that id although the owner itself is open for write.
        bool noMarker;
        int mode;
        int status;
    };
    const Case cases[] = {
        {"no node", -1, false, kOpenForRead, kStatusNoHandle},
        {"closed owner", -2, false, kOpenForRead, kStatusOwnerNotOpen},
        {"read open of a read-open owner", kOpenForRead, false, kOpenForRead, kStatusOk},
        {"write open of a read-open owner", kOpenForRead, false, kOpenForWrite, kStatusOwnerNotOpenForWrite},
        {"write open of a write-open owner", kOpenForWrite, false, kOpenForWrite, kStatusOk},
        {"no marker wanted", kOpenForWrite, true, kOpenForRead, kStatusNullArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiObject* owner = nullptr;
        if (c.ownerMode == -1) {
            owner = new ApiPolyline2d();
        } else if (c.ownerMode == -2) {
            owner = Open(AddPolyline2d({{0, 0, 0}}), kOpenForRead);
            // The pointer is kept after the close and used below to reach the complex entity, so
            // the request comes from an owner that is in the database but not open.
            ASSERT_EQ(kStatusOk, ObjectClose(owner));
        } else {
            owner = Open(AddPolyline2d({{0, 0, 0}}), c.ownerMode);
        }
        EntityComplexImpl* complex = EntityComplexOf(ObjectImpl(owner));
        if (c.noMarker) {
            ASSERT_EQ(kStatusOk, complex->SetNoSequenceEnd());
            EXPECT_EQ(kNullObjectId, complex->SequenceEndId());
        }
        ApiObject* marker = nullptr;
        EXPECT_EQ(c.status, complex->OpenSequenceEnd(&marker, c.mode));
        // The opening flag marks an open in progress. It has to be clear again after each outcome,
        // the refusals included, or the owner would look as if it were still opening its marker.
        EXPECT_EQ(0, complex->ComplexFlags() & kComplexOpeningSeqEnd);
        // The marker is set just in the rows that succeed. It is closed before its owner, the
        // reverse of the order in which they were opened.
        if (marker) {
            ASSERT_EQ(kStatusOk, ObjectClose(marker));
        }
        // An owner in no database belongs to the test and is deleted. One opened from the drawing
        // is only closed, and the row with the closed owner needs neither.
        if (c.ownerMode == -1) {
            delete owner;
        } else if (c.ownerMode >= 0) {
            ASSERT_EQ(kStatusOk, ObjectClose(owner));
        }
    }
}

// The marker's erased state follows the polyline and cannot be set directly. A direct erase is
// refused and leaves the state at 0, while erasing and unerasing the owner carries the marker
// along both times.
TEST_F(PolylineSeqEnd, TheMarkerRefusesItsOwnEraseAndFollowsItsOwners) {
    std::vector<ObjectId> vertices;
    const ObjectId id = AddPolyline2d({{0, 0, 0}, {1, 0, 0}}, {}, &vertices);
    ApiObject* polyline = Open(id, kOpenForRead);
    const ObjectId markerId = EntityComplexOf(ObjectImpl(polyline))->SequenceEndId();
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    ApiObject* marker = Open(markerId);
    EXPECT_EQ(kSeqEndEraseRefused, DbObjectErase(marker, 1));
    EXPECT_EQ(0, ObjectImpl(marker)->IsErased());
    ASSERT_EQ(kStatusOk, ObjectClose(marker));
    ApiObject* vertex = Open(vertices[0]);
    // A vertex, unlike the marker, accepts its own erase and unerase, here with the polyline
    // closed.
    EXPECT_EQ(kStatusOk, DbObjectErase(vertex, 1));
    EXPECT_EQ(kStatusOk, DbObjectErase(vertex, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(vertex));
    // Erasing the polyline takes the marker along; unerasing brings it back.
    polyline = Open(id);
    ASSERT_EQ(kStatusOk, DbObjectErase(polyline, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    ApiObject* erased = nullptr;
    // The last argument 1 allows an erased object to be opened. It is needed here for the marker
    // and again below for the polyline, which must be opened before it can be unerased.
    ASSERT_EQ(kStatusOk, ObjectOpen(&erased, markerId, kOpenForRead, 1));
    EXPECT_EQ(1, ObjectImpl(erased)->IsErased());
    ASSERT_EQ(kStatusOk, ObjectClose(erased));
    ASSERT_EQ(kStatusOk, ObjectOpen(&polyline, id, kOpenForWrite, 1));
    ASSERT_EQ(kStatusOk, DbObjectErase(polyline, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    marker = Open(markerId, kOpenForRead);
    EXPECT_EQ(0, ObjectImpl(marker)->IsErased());
    ASSERT_EQ(kStatusOk, ObjectClose(marker));
}

// The recorder's argument selects the kind of filer: 0 is the exchange form and 1 the variant
// form. The same marker is written to both, and just the variant output ends with the owner's id.
TEST_F(PolylineSeqEnd, TaggedOutputIsTheHeaderAndOnTheVariantFilerTheOwner) {
    const ObjectId id = AddPolyline2d({{0, 0, 0}});
    ApiObject* polyline = Open(id, kOpenForRead);
    const ObjectId markerId = EntityComplexOf(ObjectImpl(polyline))->SequenceEndId();
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    ApiObject* marker = Open(markerId, kOpenForRead);
    GroupRecorder exchange(0);
    ASSERT_EQ(kStatusOk, ObjectImpl(marker)->WriteGroupCodes(&exchange));
    // After returns what was written behind the given subclass marker, so the loop looks at the
    // output that follows the entity part.
    for (const GroupItem& item : exchange.After(kEntitySubclassMarker))
        EXPECT_NE(kGroupCodeSeqEndOwner, item.code);
    GroupRecorder variant(1);
    ASSERT_EQ(kStatusOk, ObjectImpl(marker)->WriteGroupCodes(&variant));
    ASSERT_FALSE(variant.items.empty());
    EXPECT_EQ(kGroupCodeSeqEndOwner, variant.items.back().code);
    EXPECT_EQ(id, variant.items.back().id);
    ASSERT_EQ(kStatusOk, ObjectClose(marker));
}

// ---- Vertices -----------------------------------------------------------------------------------------

TEST_F(PolylineVertex, StoredBitsAgainstFlagsAndTagged70) {
    // For each vertex class a row gives the bits handed in and the flags that come back. The
    // setter keeps the bits within kVertexStoredFlagsMask and the getter adds bits fixed by the
    // class: a mesh vertex with 8 stored reports 8 + 0x40 = 0x48, and a face mesh vertex with 16
    // reports 16 + 0xC0 = 0xD0.
    struct Case {
        const char* name;
        ApiObject* vertex;
        std::uint8_t stored;
        std::uint8_t flags;
        int tagged70;  // -1: not written on the exchange filer
    };
    // All the vertices are created together with the table, and each is deleted at the end of its
    // own pass through the loop. None of them is added to the drawing.
    const Case cases[] = {
        {"2-D, nothing", new ApiVertex2d(), 0, 0, -1},
        {"2-D, all four", new ApiVertex2d(), 0xFF, 0x1B, 0x1B},
        {"3-D, nothing", new ApiVertex3d(), 0, 0x20, 0x20},
        {"3-D, tangent", new ApiVertex3d(), 2, 0x22, 0x22},
        {"mesh, spline-fit", new ApiPolygonMeshVertex(), 8, 0x48, 0x48},
        {"face mesh, nothing", new ApiPolyFaceMeshVertex(), 0, 0xC0, 0xC0},
        {"face mesh, frame", new ApiPolyFaceMeshVertex(), 16, 0xD0, 0xD0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityVertexBaseImpl* vertex = EntityVertexOf(ObjectImpl(c.vertex));
        ASSERT_NE(nullptr, vertex);
        // Construction alone sets the sub-entity flag; the vertex has not been appended to an
        // owner at this point.
        EXPECT_NE(0u, vertex->Flags() & kDbFlagSubEntity);
        EXPECT_EQ(kSubEntityClassFlags, vertex->ClassFlags());
        Prepare(c.vertex);
        vertex->VertexSetFlags(c.stored);
        EXPECT_EQ(c.flags, vertex->VertexGetFlags());
        // Read without the class bits, so a 3-D vertex given 2 still stores 2 although its flags
        // read 0x22. For the input 0xFF just the masked bits remain, 0x1B.
        EXPECT_EQ(c.stored & kVertexStoredFlagsMask, vertex->StoredFlags());
        EXPECT_EQ(static_cast<std::uint32_t>(256), vertex->EntityFlags() & kEntityColorMask);
        GroupRecorder filer(0);
        ASSERT_EQ(kStatusOk, vertex->WriteGroupCodes(&filer));
        // The start value -1 stays in place when no flags group is written, which matches the
        // table's mark for a plain 2-D vertex. The other rows have non-zero flags and do write the
        // group.
        int seen = -1;
        for (const GroupItem& item : filer.After(kVertexSubclassMarker))
            if (item.code == kGroupCodeVertexFlags) seen = item.value;
        EXPECT_EQ(c.tagged70, seen);
        delete c.vertex;
    }
}

// Types 1 and 2 set the bits 16 and 8, type 3 leaves the flags alone, and type 0 sets no type bit.
// In 2-D the bit 2 survives: 3 with type 2 gives 8 + 2 = 10, and 27 with type 0 gives 2. In 3-D
// the old bits go: 10 with type 1 gives 16. The unknown type 7 acts like type 0 in 2-D.
TEST_F(PolylineVertex, SetTypeKeepsTheTangentBitIn2dAndReplacesIn3d) {
    struct Case {
        bool twoD;
        std::uint8_t before;
        int type;
        std::uint8_t after;
    };
    const Case cases[] = {
        {true, 3, 2, 10},   {true, 3, 1, 18},  {true, 3, 3, 3},   {true, 27, 0, 2},   {true, 8, 7, 0},
        {false, 10, 1, 16}, {false, 16, 2, 8}, {false, 27, 0, 0}, {false, 10, 3, 10},
    };
    for (const Case& c : cases) {
        // The flags are cast to int because a std::uint8_t would be printed as a character. The
        // first arm of the conditional below is cast so that both arms have a common pointer type.
        SCOPED_TRACE(testing::Message() << (c.twoD ? "2-D " : "3-D ") << int(c.before) << " type " << c.type);
        ApiObject* object = c.twoD ? static_cast<ApiObject*>(new ApiVertex2d()) : new ApiVertex3d();
        EntityVertexBaseImpl* vertex = EntityVertexOf(ObjectImpl(object));
        vertex->VertexSetFlags(c.before);
        if (c.twoD) {
            static_cast<EntityVertex2dImpl*>(vertex)->VertexSetType(c.type);
        } else {
            static_cast<EntityVertexPointImpl*>(vertex)->VertexSetType(c.type);
        }
        EXPECT_EQ(c.after, vertex->StoredFlags());
        delete object;
    }
}

// Measures storage through SlotCount: a new vertex has the base count, and each optional element
// takes one more slot while it is not zero. Reading an element that is absent gives 0.0, so
// callers cannot tell absent from zero by its value.
TEST_F(PolylineVertex, OptionalElementsTakeSlotsOnlyWhileNotZero) {
    auto* object = new ApiVertex2d();
    EntityVertex2dImpl* vertex = Vertex2d(object);
    // Taken before any element is set; the counts below are relative to it, so they do not depend
    // on how many slots a bare vertex uses.
    const int base = vertex->SlotCount();
    vertex->VertexSetBulge(0.5);
    EXPECT_EQ(base + 1, vertex->SlotCount());
    // A start width goes in front of the bulge; both read back.
    vertex->VertexSetStartWidth(2.0);
    EXPECT_EQ(base + 2, vertex->SlotCount());
    EXPECT_EQ(2.0, vertex->VertexGetStartWidth());
    // The bulge was stored first and is moved when the width is put in front of it. Reading both
    // shows that the insertion kept each value with its own element.
    EXPECT_EQ(0.5, vertex->VertexGetBulge());
    EXPECT_EQ(0.0, vertex->VertexGetEndWidth());
    // A negative start width cannot be filed: nothing changes.
    vertex->VertexSetStartWidth(-1.0);
    EXPECT_EQ(2.0, vertex->VertexGetStartWidth());
    // Zero and NaN remove an element.
    vertex->VertexSetBulge(0.0);
    EXPECT_EQ(base + 1, vertex->SlotCount());
    EXPECT_EQ(0.0, vertex->VertexGetBulge());
    vertex->VertexSetStartWidth(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(base, vertex->SlotCount());
    EXPECT_EQ(0.0, vertex->VertexGetStartWidth());
    // The z of the position is an element too; the tangent and the end width stand apart.
    vertex->VertexSetPosition(Point3(1, 2, 5));
    vertex->VertexSetTangent(0.25);
    vertex->VertexSetEndWidth(3.0);
    // The three extra slots are z, tangent and end width. The x and y of the position add none.
    EXPECT_EQ(base + 3, vertex->SlotCount());
    Point3 p;
    ExpectPoint(Point3(1, 2, 5), *vertex->VertexGetPosition(&p), 0);
    EXPECT_EQ(0.25, vertex->VertexGetTangent());
    EXPECT_EQ(3.0, vertex->VertexGetEndWidth());
    vertex->VertexSetPosition(Point3(1, 2, 0));
    // Setting z to zero gives up its slot alone; the tangent and the end width keep theirs.
    EXPECT_EQ(base + 2, vertex->SlotCount());
    delete object;
}

// Two equal non-zero widths are filed as one real with its sign turned, so 0.5 and 0.5 become the
// single real -0.5. Differing widths are filed as two reals. Two zero widths also take two reals,
// because a turned sign could not mark a zero by value.
TEST_F(PolylineVertex, WidthsAgainstTheirBinaryForm) {
    struct Case {
        double start;
        double end;
        std::vector<double> reals;  // the width reals as filed
    };
    const Case cases[] = {
        {0.5, 0.5, {-0.5}},
        {0.5, 0.25, {0.5, 0.25}},
        {0.0, 0.0, {0.0, 0.0}},
        {0.0, 0.75, {0.0, 0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end);
        auto* object = new ApiVertex2d();
        EntityVertex2dImpl* vertex = Vertex2d(object);
        vertex->VertexSetPosition(Point3(1, 2, 3));
        vertex->VertexSetStartWidth(c.start);
        vertex->VertexSetEndWidth(c.end);
        // The bulge is negative on purpose for the check: the sign has a special meaning for the
        // first width real only, and the bulge must come back as -0.5.
        vertex->VertexSetBulge(-0.5);
        // The flag is set without a tangent value. The tangent then counts as used while its value
        // is zero, and no element is stored for it, neither here nor in the copy.
        vertex->VertexSetFlags(kVertexFlagTangentUsed);
        KindFiler plain(kFilerKindMemory);
        // Writes just the entity part, to learn how many bytes stand in front of the vertex's own
        // data. The layout below is then independent of the header's length.
        ASSERT_EQ(kStatusOk, EntityImplWriteBinary(vertex, &plain));
        KindFiler filer(kFilerKindMemory);
        ASSERT_EQ(kStatusOk, vertex->WriteBinary(&filer));
        // Header, flag byte, point, then the widths, bulge and tangent.
        const std::size_t widthsAt = plain.bytes.size() + 1 + 24;
        // The 24 bytes are the three reals of the point. With one width real the vertex's part is
        // 1 + 24 + 8 * 3 = 49 bytes, with two it is 1 + 24 + 8 * 4 = 57.
        ASSERT_EQ(widthsAt + 8 * (c.reals.size() + 2), filer.bytes.size());
        for (std::size_t i = 0; i < c.reals.size(); ++i) {
            double value = 0;
            // The value is copied out byte by byte because its place in the buffer need not be
            // aligned for a double.
            std::memcpy(&value, filer.bytes.data() + widthsAt + 8 * i, 8);
            EXPECT_EQ(c.reals[i], value);
        }
        auto* copyObject = new ApiVertex2d();
        EntityVertex2dImpl* copy = Vertex2d(copyObject);
        ASSERT_EQ(kStatusOk, copy->ReadBinary(&filer));
        // The reader must use up exactly what was written. If it took two widths where one was
        // filed, the bulge and tangent behind them would shift too.
        EXPECT_EQ(filer.bytes.size(), filer.position);
        EXPECT_EQ(c.start, copy->VertexGetStartWidth());
        EXPECT_EQ(c.end, copy->VertexGetEndWidth());
        EXPECT_EQ(-0.5, copy->VertexGetBulge());
        EXPECT_EQ(0.0, copy->VertexGetTangent());
        EXPECT_EQ(1, copy->VertexGetTangentUsed());
        EXPECT_EQ(0, copy->ElementPresent(kVertex2dTangent));
        Point3 p;
        ExpectPoint(Point3(1, 2, 3), *copy->VertexGetPosition(&p), 0);
        delete object;
        delete copyObject;
    }
}

// On the exchange filer a vertex writes its widths only where they differ from the polyline's own.
// The owner gets widths 1.0 and elevation 2.0, the first vertex gets equal widths, and the second
// keeps zero widths, so the second has to write 40 and 41 to override the owner.
TEST_F(PolylineVertex, TaggedOutputAgainstTheOwnersDefaults) {
    std::vector<ObjectId> vertices;
    const ObjectId id = AddPolyline2d({{1, 2, 5}, {3, 4, 0}}, {}, &vertices);
    ApiObject* polyline = Open(id);
    Poly2d(polyline)->PolylineSetStartWidth(1.0);
    Poly2d(polyline)->PolylineSetEndWidth(1.0);
    Poly2d(polyline)->PolylineSetElevation(2.0);
    // The owner is closed before any vertex is written. The vertex therefore has to fetch the
    // defaults from a polyline that is not open.
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    ApiObject* first = Open(vertices[0]);
    Vertex2d(first)->VertexSetStartWidth(1.0);
    Vertex2d(first)->VertexSetEndWidth(1.0);
    ASSERT_EQ(kStatusOk, ObjectClose(first));
    struct Case {
        const char* name;
        ObjectId vertex;
        int variant;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"widths as the owner's", vertices[0], 0, {10}},
        {"zero widths unlike the owner's", vertices[1], 0, {10, 40, 41}},
        {"variant", vertices[0], 1, {10, 40, 41, 42, 70, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiObject* vertex = Open(c.vertex, kOpenForRead);
        // The variant filer gets the full set of codes, whether or not a value equals the owner's
        // or is zero: the first vertex has no bulge or tangent and still writes 42 and 50.
        GroupRecorder filer(c.variant);
        ASSERT_EQ(kStatusOk, ObjectImpl(vertex)->WriteGroupCodes(&filer));
        const std::vector<GroupItem> own = filer.After(kVertex2dSubclassMarker);
        EXPECT_EQ(c.codes, Codes(own));
        // The point is at the owner's elevation, not the vertex's own z.
        ASSERT_FALSE(own.empty());
        EXPECT_EQ(2.0, own[0].point.z);
        ASSERT_EQ(kStatusOk, ObjectClose(vertex));
    }
}

// ---- Owner links and notices -----------------------------------------------------------------------------

TEST_F(PolylineOwner, VertexOwnerIdIsTheBlockRecordAndWriteClosesReachTheOwner) {
    // The owner id leads to the polyline and the block id to the model space record. The second
    // half then follows a change in a vertex up to a reactor attached to the polyline.
    std::vector<ObjectId> vertices;
    const ObjectId id = AddPolyline2d({{0, 0, 0}, {1, 0, 0}}, {}, &vertices);
    ApiObject* vertex = Open(vertices[1], kOpenForRead);
    EXPECT_EQ(id, DbObjectGetOwnerId(ObjectImpl(vertex)));
    ObjectId block = kNullObjectId;
    EXPECT_EQ(model_, *EntityImplOf(ObjectImpl(vertex))->GetBlockId(&block));
    ASSERT_EQ(kStatusOk, ObjectClose(vertex));

    // The reactor lives on the stack while the polyline holds a pointer to it, so it must be
    // removed before this function returns.
    RecordingReactor reactor;
    ApiObject* polyline = Open(id);
    ASSERT_EQ(kStatusOk, ObjectImpl(polyline)->AddReactor(&reactor));
    // Closing the polyline itself causes no sub-object notice; the list is still checked to be
    // empty after the read open that follows.
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    // A read open tells nothing; a write close tells the owner which vertex changed.
    vertex = Open(vertices[0], kOpenForRead);
    ASSERT_EQ(kStatusOk, ObjectClose(vertex));
    EXPECT_TRUE(reactor.heard.empty());
    vertex = Open(vertices[0]);
    Vertex2d(vertex)->VertexSetBulge(0.25);
    ASSERT_EQ(kStatusOk, ObjectClose(vertex));
    // One write close gives one notice, and it names the vertex rather than the polyline the
    // reactor is attached to.
    ASSERT_EQ(1u, reactor.heard.size());
    EXPECT_EQ(vertex, reactor.heard[0]);
    polyline = Open(id);
    ASSERT_EQ(kStatusOk, ObjectImpl(polyline)->RemoveReactor(&reactor));
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
}

// Follows who owns a vertex or entity after each append, accepted or refused, since that decides
// what the test must delete itself.
TEST_F(PolylineOwner, AppendRefusalsAndThe3dPolylineOutsideADatabase) {
    // A 2-D polyline in no database.
    auto* loose2d = new ApiPolyline2d();
    auto* vertex = new ApiVertex2d();
    // Starts at 7 so that the reset can be seen: the append sets the id to null both when it
    // refuses and when it succeeds without a database.
    ObjectId outId = 7;
    EXPECT_EQ(kStatusNoHandle, Poly2d(loose2d)->PolylineAppendVertex(&outId, vertex));
    EXPECT_EQ(kNullObjectId, outId);
    delete loose2d;
    // A 3-D polyline in no database keeps the vertex in its list.
    auto* loose3d = new ApiPolyline3d();
    auto* vertex3d = new ApiVertex3d();
    outId = 7;
    EXPECT_EQ(kStatusOk, Poly3d(loose3d)->PolylineAppendVertex(&outId, vertex3d));
    EXPECT_EQ(kNullObjectId, outId);
    EXPECT_EQ(vertex3d, EntityComplexOf(ObjectImpl(loose3d))->EntityList()->PendingHead());
    // The pending list refers to the vertex without owning it. Deleting the polyline leaves the
    // vertex alive, and it is deleted separately, after the list that points to it is gone.
    delete loose3d;
    delete vertex3d;
    // A line is not a vertex: 21, and the database takes it back.
    const ObjectId id = AddPolyline2d({{0, 0, 0}});
    ApiObject* polyline = Open(id);
    auto* line = new ApiLine();
    EXPECT_EQ(kStatusEntityRefused, Poly2d(polyline)->PolylineAppendVertex(line));
    // The refused line has no node any more, so it is no longer a database object and can be
    // deleted by the test at the end.
    EXPECT_EQ(nullptr, ObjectImpl(line)->Node());
    // Opening: a null id is 16.
    ApiObject* opened = nullptr;
    EXPECT_EQ(kStatusNullId, Poly2d(polyline)->PolylineOpenVertex(&opened, kNullObjectId, kOpenForRead, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    delete line;
    delete vertex;
}

// ---- Polyline fields and filing -----------------------------------------------------------------------

TEST_F(PolylineFiling, FitTypes) {
    // Setting a fit type replaces the fit bits and the curve type together. Type 2 or 3 adds the
    // bit 4 with curve type 5 or 6, so 0x81 becomes 0x85. Type 1 sets the bit 2 and drops 4, so
    // 0x07 becomes 0x03. Type 0 reduces 0xFF to 0x81, and the unknown type 7 reads back as 0.
    struct Case {
        std::uint16_t flags;
        int fitType;
        std::uint16_t wantFlags;
        std::uint16_t wantCurve;
        int readBack;
    };
    const Case cases[] = {
        {0x81, 2, 0x85, 5, 2}, {0x81, 3, 0x85, 6, 3}, {0x81, 7, 0x81, 0, 0},
        {0x07, 1, 0x03, 0, 1}, {0xFF, 0, 0x81, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " fit " << c.fitType);
        auto* object = new ApiPolyline2d();
        EntityPolyline2dImpl* polyline = Poly2d(object);
        polyline->SetFlagsField(c.flags);
        // Starts from a curve type that no row expects, so the rows wanting 0 show that the field
        // really is reset and not just left alone.
        polyline->SetCurveTypeField(9);
        polyline->PolylineSetFitType(c.fitType);
        EXPECT_EQ(c.wantFlags, polyline->FlagsField());
        EXPECT_EQ(c.wantCurve, polyline->CurveTypeField());
        EXPECT_EQ(c.readBack, polyline->PolylineGetFitType());
        delete object;
    }
    // Curve-fit wins over spline-fit when both bits are set.
    auto* object = new ApiPolyline2d();
    Poly2d(object)->SetFlagsField(kPolylineCurveFit | kPolylineSplineFit);
    Poly2d(object)->SetCurveTypeField(kPolylineCurveCubic);
    EXPECT_EQ(1, Poly2d(object)->PolylineGetFitType());
    delete object;
}

// The exchange filer leaves out values equal to their defaults, while the variant filer writes a
// fixed list whatever the values. Codes 66 and 10 come first on both.
TEST_F(PolylineFiling, TaggedOutputOnBothFilers) {
    struct Case {
        const char* name;
        bool threeD;
        int variant;
        std::uint16_t flags;
        // The columns from flags to normal apply to the 2-D rows; the fit type and the closed mark
        // apply to the 3-D rows. The other kind ignores them.
        double thickness;
        double startWidth;
        Vector3 normal;
        int fitType;
        int closed;
        std::vector<int> codes;
    };
    const Vector3 up(0, 0, 1);
    // The edge rows show that each value has its own test for being written. A thickness of -0.0
    // brings out code 39, but a width of -0.0 brings no 40. A NaN thickness is not written even on
    // the variant filer, and a normal off by half the tolerance counts as the default.
    const Case cases[] = {
        {"new 2-D", false, 0, 0, 0.0, 0.0, up, 0, 0, {66, 10}},
        {"new 2-D, variant", false, 1, 0, 0.0, 0.0, up, 0, 0, {66, 10, 70, 40, 41, 210, 71, 72, 73, 74, 75}},
        {"-0 thickness and -0 width", false, 0, 0, -0.0, -0.0, up, 0, 0, {66, 10, 39}},
        {"NaN thickness",
         false,
         1,
         0,
         std::nan(""),
         0.0,
         up,
         0,
         0,
         {66, 10, 70, 40, 41, 210, 71, 72, 73, 74, 75}},
        {"normal within tolerance", false, 0, 0, 0.0, 0.0, Vector3(0, GeomTolerance / 2, 1), 0, 0, {66, 10}},
        {"closed, width, tilted", false, 0, 1, 0.0, 0.5, Vector3(0, 1, 0), 0, 0, {66, 10, 70, 40, 210}},
        {"3-D fitted and closed", true, 0, 0, 0.0, 0.0, up, 1, 1, {66, 10, 70, 75}},
        {"3-D fit 3", true, 0, 0, 0.0, 0.0, up, 3, 0, {66, 10, 70}},
        {"3-D variant", true, 1, 0, 0.0, 0.0, up, 2, 0, {66, 10, 70, 40, 41, 210, 71, 72, 73, 74, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiObject* object = c.threeD ? static_cast<ApiObject*>(new ApiPolyline3d()) : new ApiPolyline2d();
        Prepare(object);
        ObjectId objectId = kNullObjectId;
        // The polyline is added to the database before it is written, and it stays open
        // afterwards, so each pass ends with a close instead of a delete.
        ASSERT_EQ(kStatusOk, db_->AddObject(&objectId, object));
        const char* marker = c.threeD ? kPolyline3dSubclassMarker : kPolyline2dSubclassMarker;
        if (c.threeD) {
            Poly3d(object)->PolylineSetFitType(c.fitType);
            Poly3d(object)->PolylineSetClosed(c.closed);
        } else {
            EntityPolyline2dImpl* p = Poly2d(object);
            p->SetFlagsField(c.flags);
            p->PolylineSetThickness(c.thickness);
            p->PolylineSetStartWidth(c.startWidth);
            p->PolylineSetNormal(c.normal);
            p->PolylineSetElevation(1.5);
        }
        GroupRecorder filer(c.variant);
        ASSERT_EQ(kStatusOk, ObjectImpl(object)->WriteGroupCodes(&filer));
        const std::vector<GroupItem> own = filer.After(marker);
        EXPECT_EQ(c.codes, Codes(own));
        ASSERT_GE(own.size(), 2u);
        EXPECT_EQ(1, own[0].value);
        // A 2-D polyline uses the point's z to carry its elevation, 1.5 here. A 3-D polyline has z
        // 0 there.
        EXPECT_EQ(c.threeD ? 0.0 : 1.5, own[1].point.z);
        if (c.threeD && own.size() >= 3) {
            // The 3-D flags are 8, plus 4 for fit type 1 or 2, plus 1 when closed. Fitted with
            // type 1 and closed gives 8 + 4 + 1 = 13; fit type 3 gives just 8.
            EXPECT_EQ(8 + (c.fitType == 1 || c.fitType == 2 ? 4 : 0) + (c.closed ? 1 : 0), own[2].value);
            if (c.fitType == 1) {
                EXPECT_EQ(5, own.back().value);
            }
        }
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
}

// Writes one polyline through two kinds of filer and reads it into a new polyline each time. Every
// field set below differs from its default, so a field that was skipped would show up as a
// difference in the copy.
TEST_F(PolylineFiling, ThroughTheDrawingFileKindAndAMemoryCopy) {
    std::vector<ObjectId> vertices;
    const ObjectId id = AddPolyline2d({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {0.5}, &vertices);
    ApiObject* polyline = Open(id);
    EntityPolyline2dImpl* impl = Poly2d(polyline);
    impl->PolylineSetFitType(3);
    impl->PolylineSetClosed(1);
    impl->PolylineSetStartWidth(0.25);
    impl->PolylineSetEndWidth(0.5);
    impl->PolylineSetThickness(-1);
    impl->PolylineSetElevation(4);
    impl->PolylineSetNormal(Vector3(0, 0, -1));
    // The marker id and the vertex ids are filed as references. The copy ends up pointing at the
    // same vertices and marker as the original; no new ones are made.
    const ObjectId marker = impl->SequenceEndId();
    ASSERT_NE(kNullObjectId, marker);
    for (FilerKind kind : {kFilerKindFile, kFilerKindMemory}) {
        SCOPED_TRACE(static_cast<int>(kind));
        KindFiler filer(kind);
        ASSERT_EQ(kStatusOk, impl->WriteBinary(&filer));
        auto* copyObject = new ApiPolyline2d();
        EntityPolyline2dImpl* copy = Poly2d(copyObject);
        ObjectId copyId = kNullObjectId;
        ASSERT_EQ(kStatusOk, db_->AddObject(&copyId, copyObject));
        ASSERT_EQ(kStatusOk, copy->ReadBinary(&filer));
        EXPECT_EQ(filer.bytes.size(), filer.position);
        EXPECT_EQ(impl->FlagsField(), copy->FlagsField());
        // Fit type 3 is stored as curve type 6, as in the fit type table.
        EXPECT_EQ(6, copy->CurveTypeField());
        EXPECT_EQ(0.25, copy->PolylineGetStartWidth());
        EXPECT_EQ(0.5, copy->PolylineGetEndWidth());
        EXPECT_EQ(-1.0, copy->PolylineGetThickness());
        EXPECT_EQ(4.0, copy->PolylineGetElevation());
        Vector3 n;
        copy->PolylineGetNormal(&n);
        EXPECT_EQ(-1.0, n.z);
        EXPECT_EQ(vertices.front(), copy->EntityList()->FirstId());
        EXPECT_EQ(vertices.back(), copy->EntityList()->LastId());
        EXPECT_EQ(marker, copy->SequenceEndId());
        // Cut short: the failure is answered.
        KindFiler cut(kind);
        ASSERT_EQ(kStatusOk, impl->WriteBinary(&cut));
        // Removing two bytes cuts into the last item, so the read has to notice the shortage and
        // return a failure. The copy can still be closed normally after it.
        cut.bytes.resize(cut.bytes.size() - 2);
        EXPECT_NE(kStatusOk, copy->ReadBinary(&cut));
        ASSERT_EQ(kStatusOk, ObjectClose(copyObject));
    }
    // The 3-D polyline files its fit type as one byte.
    auto* object3d = new ApiPolyline3d();
    ObjectId id3d = kNullObjectId;
    ASSERT_EQ(kStatusOk, db_->AddObject(&id3d, object3d));
    // 300 does not fit in a byte, so only its low eight bits are filed: 300 - 256 = 44. The closed
    // mark follows in the next byte.
    Poly3d(object3d)->PolylineSetFitType(300);
    Poly3d(object3d)->PolylineSetClosed(1);
    KindFiler filer(kFilerKindMemory);
    ASSERT_EQ(kStatusOk, Poly3d(object3d)->WriteBinary(&filer));
    KindFiler header(kFilerKindMemory);
    // The entity part is written on its own to find where the polyline's own bytes begin in the
    // full output.
    ASSERT_EQ(kStatusOk, EntityImplWriteBinary(Poly3d(object3d), &header));
    EXPECT_EQ(44, filer.bytes[header.bytes.size()]);
    EXPECT_EQ(1, filer.bytes[header.bytes.size() + 1]);
    ASSERT_EQ(kStatusOk, ObjectClose(object3d));
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
}

// ---- Geometry ------------------------------------------------------------------------------------------

TEST_F(PolylineGeometry, ExtentsHoldTheHalfCircleArcs) {
    // Walks along each arc and checks that the points lie inside the box. This shows that the box
    // is large enough; the next test checks that it is no larger than needed.
    struct Case {
        const char* name;
        Point3 a;
        Point3 b;
        double bulge;
    };
    const Case cases[] = {
        {"along +x, ccw", {0, 0, 0}, {2, 0, 0}, 1.0},          {"along +x, cw", {0, 0, 0}, {2, 0, 0}, -1.0},
        {"along -y, ccw", {0, 0, 0}, {0, -2, 0}, 1.0},         {"along -x, cw", {3, 1, 0}, {1, 1, 0}, -1.0},
        {"diagonal, ccw, shallow", {0, 0, 0}, {2, 2, 0}, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectId id = AddPolyline2d({c.a, c.b}, {c.bulge});
        ApiObject* polyline = Open(id, kOpenForRead);
        Point3 box[2];
        ASSERT_EQ(kStatusOk, EntityImplOf(ObjectImpl(polyline))->GetExtents(box)) << "extents";
        // Points of the arc from a to b with the bulge.
        const double dx = c.b.x - c.a.x;
        const double dy = c.b.y - c.a.y;
        // Distance of the centre from the chord's middle, as a fraction of the chord length. A
        // bulge of 1 gives 0, so the centre is the midpoint. For (0, 0) to (2, 2) with 0.4 it is
        // 0.84 / 1.6 = 0.525, which puts the centre at (-0.05, 2.05).
        const double offset = (1 - c.bulge * c.bulge) / (4 * c.bulge);
        const double cx = (c.a.x + c.b.x) / 2 - offset * dy;
        const double cy = (c.a.y + c.b.y) / 2 + offset * dx;
        const double r = std::hypot(c.a.x - cx, c.a.y - cy);
        const double a0 = std::atan2(c.a.y - cy, c.a.x - cx);
        // The bulge is the tangent of a quarter of the swept angle, so 1 sweeps half a circle. Its
        // sign sets the direction, and a negative sweep makes the loop run clockwise.
        const double sweep = 4 * std::atan(c.bulge);
        for (int i = 0; i <= 32; ++i) {
            const double angle = a0 + sweep * i / 32;
            const double x = cx + r * std::cos(angle);
            const double y = cy + r * std::sin(angle);
            // The small slack allows for rounding where an arc point lies exactly on the side of
            // the box, as the ends of a half circle do.
            EXPECT_LE(box[0].x - 1e-9, x);
            EXPECT_GE(box[1].x + 1e-9, x);
            EXPECT_LE(box[0].y - 1e-9, y);
            EXPECT_GE(box[1].y + 1e-9, y);
        }
        ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    }
}

// Compares the box with corners worked out by hand. A bulge of 2 on a chord of 4 has its centre at
// (2, -1.5) and radius 2.5, so x runs from -0.5 to 4.5 and y goes down to -4. The circle's top at
// y = 1 is not on the arc, so the box ends at y = 0.
TEST_F(PolylineGeometry, ExtentsAreTheExactBoxOfEverySegmentTheClosingOneIncluded) {
    // The closing arc of the closed case: centre (2.45, 1.55) through (0, 0) and (4, 4).
    const double closingRadius = std::hypot(2.45, 1.55);
    struct Case {
        const char* name;
        std::vector<Point3> points;
        std::vector<double> bulges;
        bool closed;
        Point3 low;
        Point3 high;
    };
    const Case cases[] = {
        {"arc beyond a half circle", {{0, 0, 0}, {4, 0, 0}}, {2.0}, false, {-0.5, -4, 0}, {4.5, 0, 0}},
        {"the same arc clockwise", {{0, 0, 0}, {4, 0, 0}}, {-2.0}, false, {-0.5, 0, 0}, {4.5, 4, 0}},
        {"half circle", {{0, 0, 0}, {2, 0, 0}}, {1.0}, false, {0, -1, 0}, {2, 0, 0}},
        {"closed, arcs on the first and closing segments",
         {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}},
         {0.3, 0.0, 0.8},
         true,
         {2.45 - closingRadius, -0.6, 0},
         {4, 1.55 + closingRadius, 0}},
        {"closing bulge of an open polyline is not drawn", {{0, 0, 0}, {2, 0, 0}}, {0.0, 1.0}, false,
         {0, 0, 0}, {2, 0, 0}},
        {"closing bulge of a closed polyline", {{0, 0, 0}, {2, 0, 0}}, {0.0, 1.0}, true, {0, 0, 0}, {2, 1, 0}},
        {"closed straight triangle", {{0, 0, 0}, {3, 1, 0}, {1, 2, 0}}, {}, true, {0, 0, 0}, {3, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectId id = AddPolyline2d(c.points, c.bulges);
        ApiObject* polyline = Open(id);
        // The closed state decides whether the last vertex's bulge counts. The same points and
        // bulges give a flat box when open and reach y = 1 when closed.
        Poly2d(polyline)->PolylineSetClosed(c.closed ? 1 : 0);
        Point3 box[2];
        ASSERT_EQ(kStatusOk, EntityImplOf(ObjectImpl(polyline))->GetExtents(box));
        ExpectPoint(c.low, box[0]);
        ExpectPoint(c.high, box[1]);
        ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    }
}

TEST_F(PolylineGeometry, ExtentsOfStraightPolylinesWithThicknessAnd3d) {
    const ObjectId id = AddPolyline2d({{0, 0, 0}, {2, 1, 0}, {1, 3, 0}});
    ApiObject* polyline = Open(id);
    Poly2d(polyline)->PolylineSetThickness(2);
    Poly2d(polyline)->PolylineSetElevation(1);
    Point3 box[2];
    ASSERT_EQ(kStatusOk, EntityImplOf(ObjectImpl(polyline))->GetExtents(box));
    // The thickness extends the box upwards from the elevation, so z runs from 1 to 1 + 2 = 3.
    ExpectPoint(Point3(0, 0, 1), box[0]);
    ExpectPoint(Point3(2, 3, 3), box[1]);
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    // A tangent direction on the second vertex grows the box by the chord turned by the tangent step.
    std::vector<ObjectId> vertices;
    const ObjectId tangent = AddPolyline2d({{0, 0, 0}, {2, 0, 0}}, {}, &vertices);
    ApiObject* second = Open(vertices[1]);
    Vertex2d(second)->VertexSetTangent(1.0);
    ASSERT_EQ(kStatusOk, ObjectClose(second));
    polyline = Open(tangent, kOpenForRead);
    ASSERT_EQ(kStatusOk, EntityImplOf(ObjectImpl(polyline))->GetExtents(box));
    // The factor 2 is the length of the chord from (0, 0) to (2, 0). Just the low corner moves, by
    // h in both x and y; the high corner stays at the chord's end.
    const double h = kPolylineOffsetFactor * 2 * std::sin(kPolylineTangentStepAngle);
    ExpectPoint(Point3(-h, -h, 0), box[0]);
    ExpectPoint(Point3(2, 0, 0), box[1]);
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    // 3-D: the box of the world points; without vertices the box is left as passed.
    auto* object = new ApiPolyline3d();
    // An inverted box, low above high, so a write to its low corner would be noticed.
    Point3 untouched[2] = {Point3(9, 9, 9), Point3(-9, -9, -9)};
    ASSERT_EQ(kStatusOk, Poly3d(object)->GetExtents(untouched));
    ExpectPoint(Point3(9, 9, 9), untouched[0], 0);
    // The polyline is in no database and does not own its pending vertices. They are collected
    // here so that they can be deleted after the polyline that lists them.
    std::vector<ApiObject*> pending;
    for (const Point3& p : {Point3(1, -2, 3), Point3(-1, 4, 0)}) {
        auto* vertex = new ApiVertex3d();
        pending.push_back(vertex);
        EntityVertexOf(ObjectImpl(vertex))->VertexSetPosition(p);
        ASSERT_EQ(kStatusOk, Poly3d(object)->PolylineAppendVertex(vertex));
    }
    // The box still holds the tangent case's corners, up to x = 2. The result ends at x = 1, so
    // old contents are replaced, not merged, once there are vertices.
    ASSERT_EQ(kStatusOk, Poly3d(object)->GetExtents(box));
    ExpectPoint(Point3(-1, -2, 0), box[0]);
    ExpectPoint(Point3(1, 4, 3), box[1]);
    delete object;
    for (ApiObject* vertex : pending) delete vertex;
}

// From (-1, 1) the closing side would be nearest, at (0, 1). With that side left out, the corners
// (0, 0) and (0, 2) are equally far away, and the expected answer is the one on the earlier
// segment.
TEST_F(PolylineGeometry, ClosestPointSkipsTheClosingSegment) {
    // A closed square: the closing segment (0, 2) -> (0, 0) takes no part.
    const ObjectId id = AddPolyline2d({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    ApiObject* polyline = Open(id);
    Poly2d(polyline)->PolylineSetClosed(1);
    EXPECT_EQ(1, ApiCurveIsClosed(static_cast<ApiCurve*>(polyline)));
    Point3 q;
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(static_cast<ApiCurve*>(polyline), Point3(-1, 1, 0), &q, 0));
    ExpectPoint(Point3(0, 0, 0), q);
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(static_cast<ApiCurve*>(polyline), Point3(3, 1, 0), &q, 0));
    ExpectPoint(Point3(2, 1, 0), q);
    EXPECT_EQ(1, ApiCurveExtendToParam(static_cast<ApiCurve*>(polyline), 1.0));
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    // One vertex: the default point.
    const ObjectId single = AddPolyline2d({{5, 5, 0}});
    polyline = Open(single, kOpenForRead);
    // Filled with sevens so that the default point can be seen to overwrite it. The call still
    // returns kStatusOk although a single vertex has no segment to measure.
    q = Point3(7, 7, 7);
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(static_cast<ApiCurve*>(polyline), Point3(9, 9, 0), &q, 0));
    ExpectPoint(Point3{}, q, 0);
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    // A half circle below the chord from (0, 0) to (2, 0): its lowest point is (1, -1).
    const ObjectId arc = AddPolyline2d({{0, 0, 0}, {2, 0, 0}}, {1.0});
    polyline = Open(arc, kOpenForRead);
    ASSERT_EQ(kStatusOk, ApiCurveClosestPoint(static_cast<ApiCurve*>(polyline), Point3(1, -3, 0), &q, 0));
    ExpectPoint(Point3(1, -1, 0), q);
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    // Spline-fit polylines ask the public polyline's spline curve, which is not available yet.
    polyline = Open(arc);
    // Uses the same arc polyline that was just measured with success, so the changed answer comes
    // from the fit type alone.
    Poly2d(polyline)->PolylineSetFitType(2);
    EXPECT_EQ(1, ApiCurveClosestPoint(static_cast<ApiCurve*>(polyline), Point3(1, -3, 0), &q, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    // The 3-D polyline answers 1.
    auto* object3d = new ApiPolyline3d();
    EXPECT_EQ(1, ApiCurveClosestPoint(static_cast<ApiCurve*>(object3d), Point3(1, 1, 1), &q, 0));
    delete object3d;
}

// Closing a vertex ends the right to read it, even through a pointer obtained while it was open.
// EXPECT_EXIT runs the getter in a child process, so the test run itself goes on, and it requires
// a regular exit with code 1, not a crash by signal.
TEST_F(PolylineDeathTest, AGetterOnAClosedVertexEndsTheProgram) {
    std::vector<ObjectId> vertices;
    AddPolyline2d({{0, 0, 0}}, {}, &vertices);
    ApiObject* vertex = Open(vertices[0], kOpenForRead);
    ASSERT_EQ(kStatusOk, ObjectClose(vertex));
    EXPECT_EXIT(Vertex2d(vertex)->VertexGetBulge(), ExitedWithCode(1), "");
}

}  // namespace polyline_test
}  // namespace drafter

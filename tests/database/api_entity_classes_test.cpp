// Tests of the public text, block-reference, vertex, mesh, dimension and body classes and of the public
// dictionary's operations.
#include "database/api/api_entity_classes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/dictionary_impl.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "foundation/memory.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/database/counting_factory.h"

namespace drafter {
namespace api_entity_classes_test {

using testing::ExitedWithCode;

// These objects serve as tokens: Arg knows them by address, so a wrapper that forwarded a copy
// instead of the caller's own object would log "?" and fail its case. Their coordinates are not
// compared.
const Point3 kPoint{1.0, 2.0, 3.0};
const Vector3 kVector{4.0, 5.0, 6.0};
Point3 g_outPoint;
Vector3 g_outVector;
ObjectId g_outId = 0;
std::int16_t g_outIndex = 0;
PtrArray g_list;
int g_record[2] = {};

// Turns a pointer into a short name by identity, without reading what it points to. Null and
// unknown addresses get names of their own, so either shows up plainly in a failed log comparison.
std::string Arg(const void* p) {
    if (p == &kPoint) return "pt";
    if (p == &kVector) return "vec";
    if (p == &g_outPoint) return "outPt";
    if (p == &g_outVector) return "outVec";
    if (p == &g_outId) return "outId";
    if (p == &g_outIndex) return "outIdx";
    if (p == &g_list) return "list";
    if (p == g_record) return "rec";
    return p ? "?" : "null";
}
// Strings are logged by content in single quotes, unlike other pointers. The text must not be
// null, because it is joined to a std::string.
std::string Arg(const char* text) {
    return std::string("'") + text + "'";
}
// The %g format drops trailing zeros, so 2.0 is logged as 2 and 0.25 as 0.25. The expected texts
// in the forwarding table depend on this form.
std::string Arg(double d) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", d);
    return text;
}
std::string Arg(int i) {
    return std::to_string(i);
}
// The prefix keeps a word apart from an int: the word 9 is logged as w9, the int 9 as 9. A value
// sent through a parameter of the other type therefore fails the comparison.
std::string Arg(std::uintptr_t w) {
    return "w" + std::to_string(w);
}

// Holds the text of the latest recorded call, not a history, because Rec assigns it anew each
// time.
std::string g_log;
// Both counters are totals since SetUp and are raised by Counted, so comparing them shows whether
// an implementation leaked or was deleted twice.
int g_destroyed = 0;
int g_created = 0;

// Replaces the log with the text of this call and hands back the given result, so an override can
// record and answer in one expression. For example, SetHeight with 3.5 leaves "SetHeight(3.5)" and
// returns 305.
int Rec(int result, const char* op, std::initializer_list<std::string> args = {}) {
    g_log = CallText(op, args);
    return result;
}

// Adds construction and destruction counting to whichever implementation interface is given as
// Base. The recorders derive from it and inherit its constructor, so they are counted without code
// of their own.
template <typename Base>
class Counted : public Base {
public:
    explicit Counted(ApiObject* object) : Base(object) { ++g_created; }
    ~Counted() override { ++g_destroyed; }
};

// Records the text operations. Each method that returns a status has its own number, from 301 to
// 312, so a public function wired to the wrong method is caught by its result as well as by its
// log.
class RecText : public Counted<TextImplInterface> {
public:
    using Counted::Counted;
    // The comma operator records the call first and then yields the pointer that came in. The
    // point is not written, since the test checks only that the same pointer travels there and
    // back.
    Point3* TextGetPosition(Point3* p) override { return Rec(0, "GetPosition", {Arg(p)}), p; }
    int TextSetPosition(const Point3& p) override { return Rec(301, "SetPosition", {Arg(&p)}); }
    int TextSetNormal(const Vector3& v) override { return Rec(302, "SetNormal", {Arg(&v)}); }
    int TextSetOblique(double a) override { return Rec(303, "SetOblique", {Arg(a)}); }
    int TextSetRotation(double a) override { return Rec(304, "SetRotation", {Arg(a)}); }
    double TextGetHeight() override { return Rec(0, "GetHeight"), 2.5; }
    int TextSetHeight(double h) override { return Rec(305, "SetHeight", {Arg(h)}); }
    int TextSetWidthFactor(double f) override { return Rec(306, "SetWidthFactor", {Arg(f)}); }
    const char* TextGetString() override { return Rec(0, "GetString"), text.c_str(); }
    int TextSetString(const char* t) override {
        // The text is copied, so the pointer TextGetString returns refers to this object's own
        // string and lasts until the next set or until the implementation is deleted.
        text = t;
        return Rec(307, "SetString", {Arg(t)});
    }
    Point3* TextGetSecondPoint(Point3* p) override { return Rec(0, "GetSecondPoint", {Arg(p)}), p; }
    // The cast selects the int form of Arg, so style 42 is logged as plain digits in
    // "SetStyle(42)".
    int TextSetStyle(ObjectId id) override { return Rec(308, "SetStyle", {Arg(static_cast<int>(id))}); }
    int TextSetHorizontalMode(int m) override { return Rec(309, "SetHorizontalMode", {Arg(m)}); }
    int TextSetVerticalMode(int m) override { return Rec(310, "SetVerticalMode", {Arg(m)}); }
    int TextCheckSpelling() override { return Rec(311, "CheckSpelling"); }
    int AttributeDefQuery() override { return Rec(312, "AttributeDefQuery"); }
    std::string text;
};

// Records the block-reference operations, with the setters answering 321 to 323. The factory gives
// the same recorder to the plain reference and to the array class.
class RecBlockRef : public Counted<BlockRefImplInterface> {
public:
    using Counted::Counted;
    ObjectId* BlockRefGetBlockId(ObjectId* id) override { return Rec(0, "GetBlockId", {Arg(id)}), id; }
    Point3* BlockRefGetPosition(Point3* p) override { return Rec(0, "GetPosition", {Arg(p)}), p; }
    int BlockRefSetPosition(const Point3& p) override { return Rec(321, "SetPosition", {Arg(&p)}); }
    double BlockRefGetRotation() override { return Rec(0, "GetRotation"), 0.5; }
    int BlockRefSetRotation(double a) override { return Rec(322, "SetRotation", {Arg(a)}); }
    Vector3* BlockRefGetNormal(Vector3* v) override { return Rec(0, "GetNormal", {Arg(v)}), v; }
    int BlockRefSetNormal(const Vector3& v) override { return Rec(323, "SetNormal", {Arg(&v)}); }
};

// One recorder serves the whole vertex family, because a single interface carries the position,
// bulge, tangent and face-record methods. Bulge answers 0.25 and tangent 0.75, so swapping the two
// would show.
class RecVertex : public Counted<VertexImplInterface> {
public:
    using Counted::Counted;
    Point3* VertexGetPosition(Point3* p) override { return Rec(0, "GetPosition", {Arg(p)}), p; }
    int VertexSetPosition(const Point3& p) override { return Rec(331, "SetPosition", {Arg(&p)}); }
    double Vertex2dGetBulge() override { return Rec(0, "GetBulge"), 0.25; }
    double Vertex2dGetTangent() override { return Rec(0, "GetTangent"), 0.75; }
    // The out address is logged but nothing is stored through it, so g_outIndex keeps its value
    // and only the forwarding is tested.
    int FaceRecordGetVertexIndex(int corner, std::int16_t* out) override {
        return Rec(332, "GetVertexIndex", {Arg(corner), Arg(out)});
    }
};

// Row and column, count and density are four easily confused int setters, so each has its own
// result, 341 to 344, and its own logged name.
class RecMesh : public Counted<PolygonMeshImplInterface> {
public:
    using Counted::Counted;
    int PolygonMeshSetRowCount(int n) override { return Rec(341, "SetRowCount", {Arg(n)}); }
    int PolygonMeshSetColumnCount(int n) override { return Rec(342, "SetColumnCount", {Arg(n)}); }
    int PolygonMeshSetRowDensity(int n) override { return Rec(343, "SetRowDensity", {Arg(n)}); }
    int PolygonMeshSetColumnDensity(int n) override { return Rec(344, "SetColumnDensity", {Arg(n)}); }
};

// Both methods take a corner or edge number followed by a value, and logging the two in order
// exposes swapped arguments: edge 3 with flag 1 must read "SetEdgeFlag(3,1)".
class RecFace : public Counted<FaceImplInterface> {
public:
    using Counted::Counted;
    int FaceSetVertexAt(int c, const Point3& p) override {
        return Rec(351, "SetVertexAt", {Arg(c), Arg(&p)});
    }
    int FaceSetEdgeFlag(int e, int f) override { return Rec(352, "SetEdgeFlag", {Arg(e), Arg(f)}); }
};

// Logs the corner number before the point, so corner 1 with kPoint reads "SetPointAt(1,pt)". The
// results are 361 and 362.
class RecQuad : public Counted<QuadrangleImplInterface> {
public:
    using Counted::Counted;
    int QuadrangleSetPointAt(int c, const Point3& p) override {
        return Rec(361, "SetPointAt", {Arg(c), Arg(&p)});
    }
    int QuadrangleSetNormal(const Vector3& v) override { return Rec(362, "SetNormal", {Arg(&v)}); }
};

// The status that both file methods of RecBody answer with. A test sets it before the call, and
// SetUp puts it back to 0.
int g_bodyFileStatus = 0;
// Records the body operations. Unlike the fixed numbers of the queries, the file results come from
// g_bodyFileStatus, because the tests need both a success and a failure to pass through.
class RecBody : public Counted<BodyImplInterface> {
public:
    using Counted::Counted;
    int BodyQuery1() override { return Rec(371, "Query1"); }
    int BodyQuery2() override { return Rec(372, "Query2"); }
    int BodySetWord(std::uintptr_t w) override { return Rec(373, "SetWord", {Arg(w)}); }
    // Mixes both kinds of logged argument: the record by identity and the word with its prefix, so
    // g_record and 4 give "GetRecord(rec,w4)".
    void* BodyGetRecord(void* r, std::uintptr_t w) override {
        return Rec(0, "GetRecord", {Arg(r), Arg(w)}), r;
    }
    int BodyQueryWord(std::uintptr_t w) override { return Rec(374, "QueryWord", {Arg(w)}); }
    int BodyWriteFile(const char* f, int flag, PtrArray* l) override {
        return Rec(g_bodyFileStatus, "WriteFile", {Arg(f), Arg(flag), Arg(l)});
    }
    int BodyReadFile(const char* f, int flag, PtrArray* l) override {
        return Rec(g_bodyFileStatus, "ReadFile", {Arg(f), Arg(flag), Arg(l)});
    }
};

// Chooses the recorder for the class being constructed, while the CountingFactory base supplies
// the created list and the read and write counters the tests inspect. Classes that share an
// implementation interface share a recorder.
class EntityFactory : public CountingFactory {
public:
    DbObjectImpl* Make(ApiClass cls, ApiObject* object) override {
        switch (cls) {
            case ApiClass::kText:
            case ApiClass::kAttribute:
            case ApiClass::kAttributeDef:
                return new RecText(object);
            case ApiClass::kBlockReference:
            case ApiClass::kBlockRefArray:
                return new RecBlockRef(object);
            case ApiClass::kVertex:
            case ApiClass::kVertex2d:
            case ApiClass::kVertex3d:
            case ApiClass::kPolygonMeshVertex:
            case ApiClass::kPolyFaceMeshVertex:
            case ApiClass::kPolyFaceRecord:
                return new RecVertex(object);
            case ApiClass::kPolygonMesh:
                return new RecMesh(object);
            case ApiClass::kFace:
                return new RecFace(object);
            case ApiClass::kQuadrangle:
                return new RecQuad(object);
            case ApiClass::kBody:
                return new RecBody(object);
            // Classes without a forwarding case here, such as the dimensions, point, shape and
            // viewport, still need an implementation for the construction test, so they get one
            // that counts and records nothing.
            default:
                return new Counted<EntityImplInterface>(object);
        }
    }
};

// Registers the classes and puts EntityFactory in place of the installed factory, so every entity
// a test constructs gets a recorder. Entities must be made after SetUp and deleted before TearDown
// takes the class table away.
class ApiEntityClassesFixture : public testing::Test {
protected:
    void SetUp() override {
        // In this style gtest runs each death test by starting the test program again, and the
        // child repeats the test from its SetUp up to the death statement.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        // The earlier factory is kept so that TearDown can put it back. Without that, the
        // installed pointer would outlive factory_, which dies with the fixture.
        previous_ = ObjectFactoryInstall(&factory_);
        // The recorders write to globals that survive from one test to the next, so log, counters
        // and file status start afresh here.
        g_log.clear();
        g_destroyed = 0;
        g_created = 0;
        g_bodyFileStatus = 0;
    }
    void TearDown() override {
        ObjectFactoryInstall(previous_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    EntityFactory factory_;
    ApiFactoryInterface* previous_ = nullptr;
};

using ApiEntityClassesTest = ApiEntityClassesFixture;

// ---- Construction: class, descriptor slot, one implementation made and deleted -------------------------

TEST_F(ApiEntityClassesTest, EveryClassCreatesItsOwnKindAndDeletesItsImplementationOnce) {
    // Each row pairs a maker with the class it must ask the factory for and the function giving
    // its expected descriptor. The descriptor is held as a function and called inside the loop,
    // when the classes are registered.
    const struct {
        std::function<ApiEntity*()> make;
        ApiClass cls;
        ClassDescriptor* (*desc)();
    } cases[] = {
        {[] { return new ApiText(); }, ApiClass::kText, EntityTextImplClassDesc},
        {[] { return new ApiAttribute(); }, ApiClass::kAttribute, EntityAttributeImplClassDesc},
        {[] { return new ApiAttributeDef(); }, ApiClass::kAttributeDef, EntityAttributeDefImplClassDesc},
        {[] { return new ApiBlockReference(); }, ApiClass::kBlockReference, EntityBlockRefImplClassDesc},
        {[] { return new ApiBlockRefArray(); }, ApiClass::kBlockRefArray, EntityBlockRefArrayImplClassDesc},
        {[] { return new ApiVertex(); }, ApiClass::kVertex, EntityVertexBaseImplClassDesc},
        {[] { return new ApiVertex2d(); }, ApiClass::kVertex2d, EntityVertex2dImplClassDesc},
        {[] { return new ApiVertex3d(); }, ApiClass::kVertex3d, EntityVertex3dImplClassDesc},
        {[] { return new ApiPolygonMeshVertex(); }, ApiClass::kPolygonMeshVertex,
         EntityMeshVertexImplClassDesc},
        {[] { return new ApiPolyFaceMeshVertex(); }, ApiClass::kPolyFaceMeshVertex,
         EntityFaceMeshVertexImplClassDesc},
        {[] { return new ApiPolyFaceRecord(); }, ApiClass::kPolyFaceRecord,
         EntityPolyFaceRecordImplClassDesc},
        {[] { return new ApiPolyFaceMesh(); }, ApiClass::kPolyFaceMesh, EntityPolyFaceMeshImplClassDesc},
        {[] { return new ApiPolygonMesh(); }, ApiClass::kPolygonMesh, EntityPolyMeshImplClassDesc},
        {[] { return new ApiFace(); }, ApiClass::kFace, EntityFaceImplClassDesc},
        {[] { return new ApiQuadrangle(); }, ApiClass::kQuadrangle, EntityQuadImplClassDesc},
        {[] { return new ApiDimension(); }, ApiClass::kDimension, EntityDimensionImplClassDesc},
        {[] { return new ApiDimRotated(); }, ApiClass::kDimRotated, EntityDimRotatedImplClassDesc},
        {[] { return new ApiDimAligned(); }, ApiClass::kDimAligned, EntityDimAlignedImplClassDesc},
        {[] { return new ApiDimAngularLines(); }, ApiClass::kDimAngularLines,
         EntityDimAngularLinesImplClassDesc},
        {[] { return new ApiDimDiameter(); }, ApiClass::kDimDiameter, EntityDimDiameterImplClassDesc},
        {[] { return new ApiDimRadius(); }, ApiClass::kDimRadius, EntityDimRadiusImplClassDesc},
        {[] { return new ApiDimAngularPoints(); }, ApiClass::kDimAngularPoints,
         EntityDimAngularPointsImplClassDesc},
        {[] { return new ApiDimOrdinate(); }, ApiClass::kDimOrdinate, EntityDimOrdinateImplClassDesc},
        {[] { return new ApiPoint(); }, ApiClass::kPoint, EntityPointImplClassDesc},
        {[] { return new ApiShape(); }, ApiClass::kShape, EntityShapeImplClassDesc},
        {[] { return new ApiViewport(); }, ApiClass::kViewport, EntityViewportImplClassDesc},
        {[] { return new ApiQuadrangleVariant(); }, ApiClass::kQuadrangleVariant,
         EntityQuadVariantImplClassDesc},
        {[] { return new ApiSequenceEnd(); }, ApiClass::kSequenceEnd, EntitySeqEndImplClassDesc},
        {[] { return ApiBodyEntityCreate(); }, ApiClass::kBody, BodyClass39Desc},
    };
    // Counts finished rows. It labels the row in failure messages and is also the expected total
    // of destroyed implementations.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // The list is emptied before each construction, so it must then hold exactly one entry. A
        // base constructor that also asked for an implementation would leave two.
        factory_.created.clear();
        ApiEntity* entity = c.make();
        // Derived classes construct through their base's plain constructor: one create, of their own kind.
        ASSERT_EQ(std::vector<ApiClass>{c.cls}, factory_.created);
        ASSERT_NE(nullptr, entity->Impl());
        EXPECT_EQ(c.desc(), entity->ClassDesc());
        delete entity;
        // The total rises by one for each deleted entity: 1 after the first row, 2 after the
        // second. A leaked implementation leaves it short, and a second deletion takes it too far.
        EXPECT_EQ(++n, g_destroyed);
    }
    // With the destroyed total already equal to n, this shows that no further implementation was
    // made along the way.
    EXPECT_EQ(n, g_created);
}

// ---- Forwarding: role, accessor, arguments and result -------------------------------------------------

enum class Access { kRead, kWrite };

// One row of the forwarding table: how to make the entity, which public function to call, and the
// log, kind of access and result that must follow.
struct ForwardCase {
    std::function<ApiEntity*()> make;
    // Returns long long so that statuses and the true or false of a comparison fit one column.
    std::function<long long(ApiEntity*)> call;
    const char* expectLog;
    Access access;
    // The recorder's own number for functions that return a status, or 1 where the call lambda
    // compares a returned value or pointer and finds it equal.
    long long expectResult;
};

// An unchecked downcast: T must be the class the row's maker constructs or one of its bases, as
// nothing verifies it at run time.
template <typename T>
T* As(ApiEntity* e) {
    return static_cast<T*>(e);
}

// Follows each public function to its implementation. ApiTextSetOblique with 0.25, for instance,
// must return 303, leave "SetOblique(0.25)" in the log, raise the write count by one and leave the
// read count alone.
TEST_F(ApiEntityClassesTest, OperationsForwardThroughTheirAccessorWithArgumentsUnchanged) {
    using E = ApiEntity*;
    const Access R = Access::kRead;
    const Access W = Access::kWrite;
    auto text = [] { return static_cast<ApiEntity*>(new ApiText()); };
    auto attdef = [] { return static_cast<ApiEntity*>(new ApiAttributeDef()); };
    // The array class is used for the ApiBlockReference functions, so these rows also show that
    // the functions work on a derived object. The ApiVertex functions are run on an ApiVertex2d in
    // the same way.
    auto ref = [] { return static_cast<ApiEntity*>(new ApiBlockRefArray()); };
    auto vertex = [] { return static_cast<ApiEntity*>(new ApiVertex2d()); };
    auto record = [] { return static_cast<ApiEntity*>(new ApiPolyFaceRecord()); };
    auto mesh = [] { return static_cast<ApiEntity*>(new ApiPolygonMesh()); };
    auto face = [] { return static_cast<ApiEntity*>(new ApiFace()); };
    auto quad = [] { return static_cast<ApiEntity*>(new ApiQuadrangle()); };
    auto body = [] { return static_cast<ApiEntity*>(new ApiBody()); };
    // A new public function needs a row here and an override in its recorder with a result number
    // not yet used there.
    const ForwardCase cases[] = {
        {text, [](E e) { return ApiTextGetPosition(As<ApiText>(e), &g_outPoint) == &g_outPoint; },
         "GetPosition(outPt)", R, 1},
        {text, [](E e) { return ApiTextSetPosition(As<ApiText>(e), kPoint); }, "SetPosition(pt)", W, 301},
        {text, [](E e) { return ApiTextSetNormal(As<ApiText>(e), kVector); }, "SetNormal(vec)", W, 302},
        {text, [](E e) { return ApiTextSetOblique(As<ApiText>(e), 0.25); }, "SetOblique(0.25)", W, 303},
        {text, [](E e) { return ApiTextSetRotation(As<ApiText>(e), 1.5); }, "SetRotation(1.5)", W, 304},
        {text, [](E e) { return ApiTextGetHeight(As<ApiText>(e)) == 2.5; }, "GetHeight()", R, 1},
        {text, [](E e) { return ApiTextSetHeight(As<ApiText>(e), 3.5); }, "SetHeight(3.5)", W, 305},
        {text, [](E e) { return ApiTextSetWidthFactor(As<ApiText>(e), 0.8); }, "SetWidthFactor(0.8)", W, 306},
        {text, [](E e) { return ApiTextGetSecondPoint(As<ApiText>(e), &g_outPoint) == &g_outPoint; },
         "GetSecondPoint(outPt)", R, 1},
        {text, [](E e) { return ApiTextSetStyle(As<ApiText>(e), 42); }, "SetStyle(42)", W, 308},
        {text, [](E e) { return ApiTextSetHorizontalMode(As<ApiText>(e), 2); }, "SetHorizontalMode(2)", W,
         309},
        {text, [](E e) { return ApiTextSetVerticalMode(As<ApiText>(e), 3); }, "SetVerticalMode(3)", W, 310},
        {text, [](E e) { return ApiTextCheckSpelling(As<ApiText>(e)); }, "CheckSpelling()", W, 311},
        {attdef, [](E e) { return ApiAttributeDefQuery(As<ApiAttributeDef>(e)); }, "AttributeDefQuery()", R,
         312},
        {ref, [](E e) { return ApiBlockReferenceGetBlockId(As<ApiBlockReference>(e), &g_outId) == &g_outId; },
         "GetBlockId(outId)", R, 1},
        {ref,
         [](E e) {
             // Compares addresses, not coordinates: the function must give back the very pointer
             // it was handed.
             return ApiBlockReferenceGetPosition(As<ApiBlockReference>(e), &g_outPoint) == &g_outPoint;
         },
         "GetPosition(outPt)", R, 1},
        {ref, [](E e) { return ApiBlockReferenceSetPosition(As<ApiBlockReference>(e), kPoint); },
         "SetPosition(pt)", W, 321},
        {ref, [](E e) { return ApiBlockReferenceGetRotation(As<ApiBlockReference>(e)) == 0.5; },
         "GetRotation()", R, 1},
        {ref, [](E e) { return ApiBlockReferenceSetRotation(As<ApiBlockReference>(e), 2.0); },
         "SetRotation(2)", W, 322},
        {ref,
         [](E e) {
             return ApiBlockReferenceGetNormal(As<ApiBlockReference>(e), &g_outVector) == &g_outVector;
         },
         "GetNormal(outVec)", R, 1},
        {ref, [](E e) { return ApiBlockReferenceSetNormal(As<ApiBlockReference>(e), kVector); },
         "SetNormal(vec)", W, 323},
        {vertex, [](E e) { return ApiVertexGetPosition(As<ApiVertex>(e), &g_outPoint) == &g_outPoint; },
         "GetPosition(outPt)", R, 1},
        {vertex, [](E e) { return ApiVertexSetPosition(As<ApiVertex>(e), kPoint); }, "SetPosition(pt)", W,
         331},
        {vertex, [](E e) { return ApiVertex2dGetBulge(As<ApiVertex2d>(e)) == 0.25; }, "GetBulge()", R, 1},
        {vertex, [](E e) { return ApiVertex2dGetTangent(As<ApiVertex2d>(e)) == 0.75; }, "GetTangent()", R, 1},
        {record,
         [](E e) { return ApiPolyFaceRecordGetVertexIndex(As<ApiPolyFaceRecord>(e), 3, &g_outIndex); },
         "GetVertexIndex(3,outIdx)", R, 332},
        {mesh, [](E e) { return ApiPolygonMeshSetRowCount(As<ApiPolygonMesh>(e), 4); }, "SetRowCount(4)", W,
         341},
        {mesh, [](E e) { return ApiPolygonMeshSetColumnCount(As<ApiPolygonMesh>(e), 5); },
         "SetColumnCount(5)", W, 342},
        {mesh, [](E e) { return ApiPolygonMeshSetRowDensity(As<ApiPolygonMesh>(e), 6); }, "SetRowDensity(6)",
         W, 343},
        {mesh, [](E e) { return ApiPolygonMeshSetColumnDensity(As<ApiPolygonMesh>(e), 7); },
         "SetColumnDensity(7)", W, 344},
        {face, [](E e) { return ApiFaceSetVertexAt(As<ApiFace>(e), 2, kPoint); }, "SetVertexAt(2,pt)", W,
         351},
        {face, [](E e) { return ApiFaceSetEdgeFlag(As<ApiFace>(e), 3, 1); }, "SetEdgeFlag(3,1)", W, 352},
        {quad, [](E e) { return ApiQuadrangleSetPointAt(As<ApiQuadrangle>(e), 1, kPoint); },
         "SetPointAt(1,pt)", W, 361},
        {quad, [](E e) { return ApiQuadrangleSetNormal(As<ApiQuadrangle>(e), kVector); }, "SetNormal(vec)", W,
         362},
        {body, [](E e) { return ApiBodyQuery1(As<ApiBody>(e)); }, "Query1()", R, 371},
        {body, [](E e) { return ApiBodyQuery2(As<ApiBody>(e)); }, "Query2()", R, 372},
        {body, [](E e) { return ApiBodySetWord(As<ApiBody>(e), 9); }, "SetWord(w9)", W, 373},
        {body, [](E e) { return ApiBodyGetRecord(As<ApiBody>(e), g_record, 4) == g_record; },
         "GetRecord(rec,w4)", R, 1},
        {body, [](E e) { return ApiBodyQueryWord(As<ApiBody>(e), 5); }, "QueryWord(w5)", R, 374},
    };
    for (const ForwardCase& c : cases) {
        SCOPED_TRACE(c.expectLog);
        ApiEntity* entity = c.make();
        // Cleared after construction, so a call that never reaches a recorder leaves an empty log
        // instead of the previous row's text.
        g_log.clear();
        // The counters run on through all rows, so their values are taken after the entity is made
        // and only the difference made by the call is judged.
        const int reads = factory_.reads;
        const int writes = factory_.writes;
        EXPECT_EQ(c.expectResult, c.call(entity));
        EXPECT_EQ(c.expectLog, g_log);
        // Both counters are checked in every row, so a setter that went through the read accessor,
        // or through both accessors, fails.
        EXPECT_EQ(c.access == Access::kRead ? 1 : 0, factory_.reads - reads);
        EXPECT_EQ(c.access == Access::kWrite ? 1 : 0, factory_.writes - writes);
        delete entity;
    }
}

// The table above checks single calls. This pair needs state between two calls, since the getter
// must return the text the setter left in the recorder.
TEST_F(ApiEntityClassesTest, TextStringSetAndReadBackAgree) {
    auto* text = new ApiText();
    EXPECT_EQ(307, ApiTextSetString(text, "Drafter"));
    EXPECT_STREQ("Drafter", ApiTextGetString(text));
    delete text;
}

// ---- The static body file operations -----------------------------------------------------------------

TEST_F(ApiEntityClassesTest, BodyFileOperationsUseOneTemporaryBodyAndPassItsStatus) {
    // Two pairs of functions take the same arguments and must behave alike. One pair is run with
    // success and the other with an I/O error, so both kinds of status are seen to come back
    // unchanged.
    const struct {
        int (*op)(const char*, PtrArray*);
        // The 1 in the middle is a flag the caller does not pass: the functions take just a name
        // and a list and add it themselves.
        const char* expectLog;
        int status;
    } cases[] = {
        {ApiBodyWriteFile, "WriteFile('out.tmp',1,list)", kStatusOk},
        {ApiBodyReadFile, "ReadFile('out.tmp',1,list)", kStatusOk},
        {BodyFileWrite, "WriteFile('out.tmp',1,list)", kStatusIoError},
        {BodyFileRead, "ReadFile('out.tmp',1,list)", kStatusIoError},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectLog);
        g_bodyFileStatus = c.status;
        factory_.created.clear();
        const int writes = factory_.writes;
        EXPECT_EQ(c.status, c.op("out.tmp", &g_list));
        EXPECT_EQ(c.expectLog, g_log);
        EXPECT_EQ(std::vector<ApiClass>{ApiClass::kBody}, factory_.created);
        // Reading and writing a file both go through the write accessor, once per call.
        EXPECT_EQ(1, factory_.writes - writes);
        // The temporary body and its implementation are gone.
        ++n;
        // Equal totals after each call show that one body was made and deleted within it, in the
        // failing rows as well.
        EXPECT_EQ(n, g_created);
        EXPECT_EQ(n, g_destroyed);
    }
}

// ---- A class whose maker is not installed ----------------------------------------------------------

TEST_F(ApiEntityClassesTest, WithoutAMakerTheObjectFactoryLeavesNoImplementation) {
    // A plain factory with no makers set by this test, so construction succeeds but leaves the
    // entity without an implementation.
    ObjectFactory real;
    ObjectFactoryInstall(&real);
    auto* text = new ApiText();
    EXPECT_EQ(nullptr, text->Impl());
    // The call runs in a child process, which must exit with code 1 and print a matching message
    // on standard error. The parent's text object is untouched and can be deleted below.
    EXPECT_EXIT(ApiTextSetHeight(text, 1.0), ExitedWithCode(1), "No object");
    // The static function constructs its own temporary body, which gets no implementation either
    // and so ends the process in the same way.
    EXPECT_EXIT(ApiBodyWriteFile("x", &g_list), ExitedWithCode(1), "No object");
    delete text;
    // The local factory is about to go out of scope, so the fixture's factory is put back before
    // the installed pointer would dangle.
    ObjectFactoryInstall(&factory_);
}

}  // namespace api_entity_classes_test
}  // namespace drafter

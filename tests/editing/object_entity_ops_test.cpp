// Tests of the operations on the current object entity: kind tests, the break table, snap candidates by
// mode bit, the extend options of picked and snapped intersections, transform and keep flag, explode of an
// object that cannot explode, and the nesting of reference drags.
#include "editing/object_entity_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/segment_services.h"
#include "database/api_curve.h"
#include "database/db_object_impl.h"
#include "database/handle_node.h"
#include "database/object_factory.h"
#include "database/open_helpers.h"
#include "editing/current_entity.h"
#include "entities/ray.h"
#include "foundation/memory.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace object_entity_ops_test {

ObjectId g_layer = kNullObjectId;
ObjectId g_linetype = kNullObjectId;

void PrepareEntity(ApiObject* object) {
    EntityImpl* impl = EntityImplOf(ObjectImpl(object));
    impl->SetLayerField(g_layer);
    EntityStoreLinetype(impl, g_linetype);
    EntityStoreColor(impl, 256);
}

// A piece of a broken curve: a line from x = a to x = b that knows whether it still lives.
class Piece : public ApiLine {
public:
    Piece(double a, double b) : a(a), b(b) {
        PrepareEntity(this);
        ApiLineSetStart(this, Point3{a, 0, 0});
        ApiLineSetEnd(this, Point3{b, 0, 0});
        all.push_back(this);
    }
    ~Piece() override {
        auto it = std::find(all.begin(), all.end(), this);
        if (it != all.end()) all.erase(it);
    }
    double a, b;
    static inline std::vector<Piece*> all;
};

// The curve from (0, 0, 0) to (10, 0, 0) whose parameter is x; closed and periodic when asked. A split
// gives a piece between every two neighbouring points (the closed curve: around the loop), or the forced
// number of pieces.
class BreakCurve : public ApiLine {
public:
    int IsClosed() const override { return closed; }
    int IsPeriodic() const override { return closed; }
    int GetStartParam(double* out) const override {
        *out = 0.0;
        return kStatusOk;
    }
    int GetEndParam(double* out) const override {
        *out = 10.0;
        return kStatusOk;
    }
    int StartPoint(Point3* out) const override {
        *out = Point3{0, 0, 0};
        return kStatusOk;
    }
    int EndPoint(Point3* out) const override {
        *out = closed ? Point3{0, 0, 0} : Point3{10, 0, 0};
        return kStatusOk;
    }
    int ParamAtPoint(const Point3& p, double* out) const override {
        if (p.y != 0.0) return kStatusFailed;
        *out = p.x;
        return kStatusOk;
    }
    int SplitAtPoints(const Point3Array& points, PtrArray* out) const override {
        std::vector<double> xs;
        for (std::int32_t i = 0; i < points.Count(); ++i) xs.push_back(points.Get(i).x);
        std::vector<std::pair<double, double>> spans;
        if (closed) {
            for (size_t i = 0; i < xs.size(); ++i) spans.push_back({xs[i], xs[(i + 1) % xs.size()]});
        } else {
            double from = 0.0;
            for (double x : xs) {
                spans.push_back({from, x});
                from = x;
            }
            spans.push_back({from, 10.0});
            // A split at an end makes no empty piece.
            spans.erase(
                std::remove_if(spans.begin(), spans.end(),
                               [](const std::pair<double, double>& p) { return p.first == p.second; }),
                spans.end());
        }
        if (forcedCount >= 0) spans.resize(static_cast<size_t>(forcedCount), {0.0, 0.0});
        for (const auto& s : spans) PtrArrayPush(out, new Piece(s.first, s.second));
        return kStatusOk;
    }
    int closed = 0;
    int forcedCount = -1;
};

// A line whose class has no descriptor.
class NoClassLine : public ApiLine {
public:
    ClassDescriptor* ClassDesc() const override { return nullptr; }
};

std::vector<std::pair<std::uint32_t, Point3>> g_offers;
std::vector<ObjectId> g_offerIds;
void RecordOffer(std::uint32_t mode, ObjectId id, int, int, int, const Point3* p) {
    g_offers.push_back({mode, *p});
    g_offerIds.push_back(id);
}
int g_unhighlights = 0;
void CountUnhighlight(ViewportSetNode*) {
    ++g_unhighlights;
}

class ObjectOpsWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        RayMakersInstall();
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ASSERT_NO_FATAL_FAILURE(AddSpaces());
        g_layer = layer_;
        g_linetype = continuous_;
        CurrentEntityHooksInstall();
        SegmentServicesInstall();
        EntityRecord() = LegacyEntityRecord{};
        EntityState() = CurrentEntityState{};
        g_offers.clear();
        g_offerIds.clear();
        g_unhighlights = 0;
        ObjectEntityOpsHooks hooks;
        hooks.snapCandidateOffer = &RecordOffer;
        hooks.currentEntityUnhighlight = &CountUnhighlight;
        previous_ = ObjectEntityOpsHooksInstall(hooks);
    }
    void TearDown() override {
        ObjectEntityOpsHooksInstall(previous_);
        IgnoreResult(CurrentObjectRelease());
        CloseDrawing();
        EntitySegmentServicesSet(nullptr, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kRay, nullptr);
        ObjectFactoryMakerInstall(ApiClass::kConstructionLine, nullptr);
        CurrentEntityHooksRemove();
        EntityRecord() = LegacyEntityRecord{};
        EntityState() = CurrentEntityState{};
        StopObjectModel();
    }
    // The entity of the drawing opened for read as the current object entity.
    ApiObject* MakeCurrent(ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 1));
        EntityRecord().CurrentObject = object;
        EntityRecord().TypeCode = kTypeCodeObjectEntity;
        EntityState().CurrentEntityId = id;
        EntityState().CurrentEntityIdCopy = id;
        return object;
    }
    ObjectId AddLine(const Point3& a, const Point3& b) {
        auto* line = new ApiLine();
        ApiLineSetStart(line, a);
        ApiLineSetEnd(line, b);
        return AddEntity(line);
    }
    ObjectEntityOpsHooks previous_;
};

using ObjectEntityOpsTest = ObjectOpsWorld;

// ---- Kind tests -------------------------------------------------------------------------------------------

TEST_F(ObjectEntityOpsTest, KindTestsFollowTheClassAndPassAnObjectWithoutDescriptor) {
    EXPECT_EQ(0, CurrentObjectIsCurve());  // no current object
    MakeCurrent(AddLine({0, 0, 0}, {1, 0, 0}));
    EXPECT_EQ(1, CurrentObjectIsCurve());
    EXPECT_EQ(0, CurrentObjectIsConstructionLine());
    EXPECT_EQ(0, CurrentObjectIsRay());
    EXPECT_EQ(0, CurrentObjectIsMText());
    EXPECT_EQ(0, CurrentObjectIsLeader());
    EXPECT_EQ(0, CurrentObjectIsMultiline());
    EXPECT_EQ(0, CurrentObjectIsBody38());
    IgnoreResult(CurrentObjectRelease());

    auto* bare = new NoClassLine();
    PrepareEntity(bare);
    EntityRecord().CurrentObject = bare;
    for (int (*test)() :
         {&CurrentObjectIsCurve, &CurrentObjectIsConstructionLine, &CurrentObjectIsRay, &CurrentObjectIsMText,
          &CurrentObjectIsLeader, &CurrentObjectIsMultiline, &CurrentObjectIsBody38})
        EXPECT_EQ(1, test());
    EntityRecord().CurrentObject = nullptr;
    delete bare;
}

TEST_F(ObjectEntityOpsTest, MeasuresOfNoObjectAreNotApplicable) {
    EXPECT_EQ(kObjectAreaNotApplicable, CurrentObjectArea());
    EXPECT_EQ(kObjectLengthNotApplicable, CurrentObjectLength());
    Point3 lo, hi;
    EXPECT_EQ(0, CurrentObjectExtents(&lo, &hi));
    // A line offers neither area nor offsets: not applicable, nothing added, no fault.
    MakeCurrent(AddLine({0, 0, 0}, {1, 0, 0}));
    EXPECT_EQ(kObjectAreaNotApplicable, CurrentObjectArea());
    EXPECT_EQ(0, CurrentCurveOffset(1.0));
    ASSERT_EQ(1, CurrentObjectExtents(&lo, &hi));
    EXPECT_EQ(1.0, hi.x);
}

// ---- Break ------------------------------------------------------------------------------------------------

TEST_F(ObjectEntityOpsTest, BreakReplacesAddsErasesOrRefusesAsTheTableSays) {
    struct Case {
        const char* name;
        int closed;
        double x1, y1, x2;
        int forcedCount;
        const char* expected;  // "replaced a-b", "erased", "unchanged", then " added a-b", " msg n"
    };
    const Case cases[] = {
        {"one point at the start", 0, 0, 0, 0, -1, "unchanged"},
        {"one point at the end", 0, 10, 0, 10, -1, "unchanged"},
        {"one inner point", 0, 4, 0, 4, -1, "replaced 0-4 added 4-10"},
        {"start to inner", 0, 0, 0, 6, -1, "erased added 6-10"},
        {"inner to end", 0, 6, 0, 10, -1, "replaced 0-6"},
        {"inner to inner, given backwards", 0, 7, 0, 3, -1, "replaced 0-3 added 7-10"},
        {"start to end", 0, 0, 0, 10, -1, "erased"},
        {"closed at one point", 1, 4, 0, 4, -1, "unchanged msg 1"},
        {"closed, p1 first", 1, 3, 0, 7, -1, "replaced 7-3"},
        {"closed, p2 first", 1, 7, 0, 3, -1, "replaced 3-7"},
        {"a point off the curve", 0, 3, 1, 7, -1, "unchanged msg 8"},
        {"a wrong piece count", 0, 3, 0, 7, 2, "unchanged msg 8"},
        {"one point, one piece", 0, 4, 0, 4, 1, "unchanged msg 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* curve = new BreakCurve();
        curve->closed = c.closed;
        curve->forcedCount = c.forcedCount;
        const ObjectId id = AddEntity(curve);
        ApiObject* original = MakeCurrent(id);

        ConsoleCapture console;
        CurrentCurveBreak(Point3{c.x1, c.y1, 0}, Point3{c.x2, 0, 0});

        std::string got;
        char buffer[64];
        ApiObject* now = EntityRecord().CurrentObject;
        if (now != original) {
            auto* piece = dynamic_cast<Piece*>(now);
            ASSERT_NE(nullptr, piece);
            std::snprintf(buffer, sizeof buffer, "replaced %g-%g", piece->a, piece->b);
            got = buffer;
            ObjectId nowId = kNullObjectId;
            DbObjectGetId(now, &nowId);
            EXPECT_EQ(id, nowId);  // the piece took the curve's identity
        } else {
            got = DbObjectIsErased(original) ? "erased" : "unchanged";
        }
        for (Piece* piece : Piece::all) {
            if (piece == now) continue;
            ObjectId pieceId = kNullObjectId;
            DbObjectGetId(piece, &pieceId);
            EXPECT_NE(kNullObjectId, pieceId) << "a piece neither added nor deleted";
            std::snprintf(buffer, sizeof buffer, " added %g-%g", piece->a, piece->b);
            got += buffer;
        }
        const std::string& text = console.Text();
        if (text.find("single point") != std::string::npos) got += " msg 1";
        if (text.find("cannot be broken at these") != std::string::npos) got += " msg 8";
        EXPECT_EQ(c.expected, got);

        IgnoreResult(CurrentObjectRelease());
        Piece::all.clear();  // the pieces in the drawing belong to it
    }
}

// ---- Snap candidates --------------------------------------------------------------------------------------

TEST_F(ObjectEntityOpsTest, SnapCandidatesFollowTheModeBitsInTableOrder) {
    MakeCurrent(AddLine({0, 0, 0}, {10, 0, 0}));
    const Point3 pick{4, 1, 0};
    const Point3 last{4, 5, 0};
    struct Case {
        std::uint32_t modes;
        std::vector<std::uint32_t> bits;
    };
    const Case cases[] = {
        {1, {1}},  // the nearer end
        {2, {2}},
        {1 | 2, {1, 2}},
        {2 | 1 | 32 | 2048, {1, 2}},  // order of the table, not of the request
        {512 | 2, {2, 512}},
        {512, {512}},
        {32 | 2048, {}},
        {4 | 16, {}},  // a line has no centre and no quadrant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modes);
        int count = -1;
        IntArray* modes = nullptr;
        Point3Array* points = nullptr;
        IntArray* ids = nullptr;
        const int found =
            SnapCandidatesCollect(c.modes, &pick, &last, 0, nullptr, &count, &modes, &points, &ids);
        EXPECT_EQ(c.bits.empty() ? 0 : 1, found);
        EXPECT_EQ(static_cast<int>(c.bits.size()), count);
        for (int i = 0; i < count; ++i) {
            std::uint32_t mode = 0;
            Point3 p;
            std::int32_t gid = -1;
            ASSERT_EQ(1, SnapCandidateAt(modes, points, ids, i, &mode, &p, &gid));
            EXPECT_EQ(c.bits[static_cast<size_t>(i)], mode);
            EXPECT_EQ(0, gid);  // the line gives no geometry ids
            if (mode == 2) {
                EXPECT_DOUBLE_EQ(5.0, p.x);
            }
        }
        if (found) {
            std::uint32_t mode = 0;
            Point3 p;
            std::int32_t gid = 0;
            EXPECT_EQ(0, SnapCandidateAt(modes, points, ids, count, &mode, &p, &gid));
        } else {
            EXPECT_EQ(nullptr, modes);
            EXPECT_EQ(nullptr, points);
        }
        SnapCandidatesFree(nullptr, modes, points, ids);
    }
}

TEST_F(ObjectEntityOpsTest, SnapCandidateAtGivesZeroForShortModeAndIdArrays) {
    IntArray modes;
    modes.Append(1);
    IntArray ids;
    Point3Array points;
    points.Append(Point3{1, 2, 3});
    points.Append(Point3{4, 5, 6});
    std::uint32_t mode = 9;
    Point3 p;
    std::int32_t id = 9;
    EXPECT_EQ(1, SnapCandidateAt(&modes, &points, &ids, 1, &mode, &p, &id));
    EXPECT_EQ(0u, mode);
    EXPECT_EQ(0, id);
    EXPECT_EQ(4.0, p.x);
    EXPECT_EQ(0, SnapCandidateAt(nullptr, &points, &ids, 0, &mode, &p, &id));
    EXPECT_EQ(0, SnapCandidateAt(&modes, &points, &ids, -1, &mode, &p, &id));
}

// ---- Intersections ----------------------------------------------------------------------------------------

TEST_F(ObjectEntityOpsTest, ExtendOptionTable) {
    struct Case {
        int e1, e2, r, option;
    };
    const Case cases[] = {{1, 1, 0, 3}, {1, 1, 1, 3}, {1, 0, 1, 1}, {1, 0, 0, 2},
                          {0, 1, 1, 2}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.option, IntersectExtendOption(c.e1, c.e2, c.r)) << c.e1 << c.e2 << c.r;
}

// Two lines that meet only when the first is extended: y = 0 from x 0 to 1, and x = 2 from y -1 to 1.
CurveRecord LineRecord(const Point3& a, const Point3& b) {
    CurveRecord r{};
    r.kind = kCurveRecordLine;
    r.pointA = a;
    r.pointB = b;
    r.normal = Vector3{0, 0, 1};
    return r;
}

TEST_F(ObjectEntityOpsTest, PickedIntersectionsExtendWhatTheFlagsSay) {
    const CurveRecord first = LineRecord({0, 0, 0}, {1, 0, 0});
    const CurveRecord second = LineRecord({2, -1, 0}, {2, 1, 0});
    struct Case {
        int e1, e2, count;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e1 * 10 + c.e2);
        Point3* points = nullptr;
        EXPECT_EQ(c.count, PickedIntersections(&first, &second, c.e1, c.e2, nullptr, &points));
        if (c.count) {
            ASSERT_NE(nullptr, points);
            EXPECT_NEAR(2.0, points[0].x, 1e-9);
            EXPECT_NEAR(0.0, points[0].y, 1e-9);
        }
        MemFree(points);
    }
    // One object entity with itself.
    const ObjectId id = AddLine({0, 0, 0}, {1, 0, 0});
    CurveRecord a{}, b{};
    CurveRecordSetObject(&a, id, 3);
    CurveRecordSetObject(&b, id, 5);
    EXPECT_EQ(id, CurveRecordObjectId(a));
    EXPECT_EQ(3, CurveRecordMarker(a));
    Point3* points = nullptr;
    EXPECT_EQ(0, PickedIntersections(&a, &b, 1, 1, nullptr, &points));
    // An object entity with a line record goes through its clone.
    const CurveRecord other = LineRecord({2, -1, 0}, {2, 1, 0});
    EXPECT_EQ(1, PickedIntersections(&a, &other, 1, 0, nullptr, &points));
    MemFree(points);
}

TEST_F(ObjectEntityOpsTest, SnapIntersectionReportOffersIntersectionsByTheExtendTable) {
    const ObjectId id = AddLine({0, 0, 0}, {1, 0, 0});
    PickCurveRecord pick{};
    CurveRecordSetObject(&pick.record, id, 0);
    Matrix44Identity(&pick.transform);
    SnapPickInfo info{};
    info.word0 = 77;
    info.other = LineRecord({2, -1, 0}, {2, 1, 0});
    struct Case {
        int e1, e2, r;
        size_t offers;
    };
    // The pick's line must be extended to reach x = 2: option 1 with R set, 2 with R clear.
    const Case cases[] = {{1, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e1 * 100 + c.e2 * 10 + c.r);
        g_offers.clear();
        g_offerIds.clear();
        SnapIntersectionReport(&pick, &info, c.e1, c.e2, nullptr, c.r);
        ASSERT_EQ(c.offers, g_offers.size());
        if (c.offers) {
            EXPECT_EQ(kSnapBitIntersection, g_offers[0].first);
            EXPECT_NEAR(2.0, g_offers[0].second.x, 1e-9);
            EXPECT_EQ(id, g_offerIds[0]);
        }
    }
    // The pick's transform moves its clone first: shifted up by 0.5 the line meets x = 2 at y = 0.5.
    Vector3 up{0, 0.5, 0};
    Matrix44Translation(&up, &pick.transform);
    g_offers.clear();
    SnapIntersectionReport(&pick, &info, 1, 0, nullptr, 1);
    ASSERT_EQ(1u, g_offers.size());
    EXPECT_NEAR(0.5, g_offers[0].second.y, 1e-9);
}

// ---- Edits ------------------------------------------------------------------------------------------------

TEST_F(ObjectEntityOpsTest, TransformMovesTheObjectAndRefusesAFlatMatrix) {
    const ObjectId id = AddLine({0, 0, 0}, {1, 0, 0});
    ApiObject* object = MakeCurrent(id);
    Matrix44 move;
    Vector3 by{3, 4, 0};
    Matrix44Translation(&by, &move);
    EXPECT_EQ(0, CurrentObjectTransform(move));
    Point3 start;
    ApiLineGetStart(static_cast<ApiLine*>(object), &start);
    EXPECT_EQ(3.0, start.x);
    EXPECT_EQ(4.0, start.y);
    Matrix44 flat;
    flat.At(2, 2) = 0.0;
    EXPECT_EQ(1, CurrentObjectTransform(flat));
    ApiLineGetStart(static_cast<ApiLine*>(object), &start);
    EXPECT_EQ(3.0, start.x);
}

// A ray's elevation is its base point's z when it runs level with the UCS; a rising ray has none.
TEST_F(ObjectEntityOpsTest, ElevationOfALevelRayIsSetAndARisingRayHasNone) {
    auto addRay = [this](const Point3& base, const Vector3& direction) {
        auto* ray = new ApiRay();
        ApiRaySetBasePoint(ray, base);
        ApiRaySetDirection(ray, direction);
        return AddEntity(ray);
    };
    ApiObject* level = MakeCurrent(addRay({1, 2, 5}, {1, 0, 0}));
    double z = 0.0;
    ASSERT_EQ(1, CurrentObjectElevation(&z));
    EXPECT_NEAR(5.0, z, 1e-12);
    EXPECT_EQ(1, CurrentObjectSetElevation(2.0));
    Point3 base;
    ApiRayGetBasePoint(static_cast<ApiRay*>(level), &base);
    EXPECT_NEAR(2.0, base.z, 1e-12);
    EXPECT_NEAR(1.0, base.x, 1e-12);
    IgnoreResult(CurrentObjectRelease());

    ApiObject* rising = MakeCurrent(addRay({0, 0, 3}, {1, 0, 1}));
    EXPECT_EQ(0, CurrentObjectElevation(&z));
    EXPECT_EQ(0, CurrentObjectSetElevation(2.0));
    ApiRayGetBasePoint(static_cast<ApiRay*>(rising), &base);
    EXPECT_EQ(3.0, base.z);
    // A line offers no plane: no elevation.
    IgnoreResult(CurrentObjectRelease());
    MakeCurrent(AddLine({0, 0, 5}, {10, 0, 5}));
    EXPECT_EQ(0, CurrentObjectElevation(&z));
}

TEST_F(ObjectEntityOpsTest, KeepFlagClearsTheNodeBitsOnlyWhenItChanges) {
    ApiObject* object = MakeCurrent(AddLine({0, 0, 0}, {1, 0, 0}));
    DbObjectImpl* impl = ObjectImpl(object);
    ASSERT_NE(nullptr, impl->Node());
    impl->SetFlags(impl->Flags() & ~kDbFlagNoUndo);
    const std::uint16_t saved = impl->Node()->flags;
    impl->Node()->flags |= 0x3;
    CurrentObjectSetKeepFlag(1);
    EXPECT_NE(0u, impl->Flags() & kDbFlagNoUndo);
    EXPECT_EQ(0, impl->Node()->flags & 0x3);
    impl->Node()->flags |= 0x3;
    CurrentObjectSetKeepFlag(1);  // no change: the node keeps its bits
    EXPECT_EQ(0x3, impl->Node()->flags & 0x3);
    CurrentObjectSetKeepFlag(0);
    EXPECT_EQ(0u, impl->Flags() & kDbFlagNoUndo);
    EXPECT_EQ(0, impl->Node()->flags & 0x3);
    impl->Node()->flags = saved;
}

TEST_F(ObjectEntityOpsTest, ExplodeOfAnUnexplodableObjectPrintsItsClassAndUnhighlights) {
    const ObjectId id = AddLine({0, 0, 0}, {1, 0, 0});
    ApiObject* object = MakeCurrent(id);
    char name[64];
    CurrentObjectClassName(name, sizeof name);
    ConsoleCapture console;
    int fakeNode = 0;
    CurrentObjectExplode(reinterpret_cast<ViewportSetNode*>(&fakeNode));
    EXPECT_NE(std::string::npos, console.Text().find(std::string(name) + " objects cannot be exploded"));
    EXPECT_EQ(1, g_unhighlights);
    EXPECT_EQ(0, DbObjectIsErased(object));
    CurrentObjectExplode(nullptr);
    EXPECT_EQ(1, g_unhighlights);
}

TEST_F(ObjectEntityOpsTest, UneraseRestoresAnErasedObjectAndIgnoresALiveOne) {
    const ObjectId id = AddLine({0, 0, 0}, {1, 0, 0});
    ApiObject* object = MakeCurrent(id);
    EXPECT_EQ(0, CurrentObjectUnerase());
    CurrentObjectOpenWrite();
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    CurrentObjectCloseWrite();
    ASSERT_EQ(1, DbObjectIsErased(object));
    EXPECT_EQ(0, CurrentObjectUnerase());
    EXPECT_EQ(0, DbObjectIsErased(object));
}

TEST_F(ObjectEntityOpsTest, CurveEditEntriesRefuseWhatTheyCannotEdit) {
    auto* closed = new BreakCurve();
    closed->closed = 1;
    MakeCurrent(AddEntity(closed));
    {
        ConsoleCapture console;
        CurveEditEntryTwo(0, Point3{1, 0, 0}, 0);
        EXPECT_NE(std::string::npos, console.Text().find("Only open curves"));
    }
    {
        // The first entry takes a closed curve: it reaches the curve's extend, which a line refuses.
        ConsoleCapture console;
        EXPECT_NE(kStatusOk, CurveEditEntryOne(0, Point3{1, 0, 0}, 0));
        EXPECT_EQ(std::string::npos, console.Text().find("Leaders"));
    }
    IgnoreResult(CurrentObjectRelease());

    auto* bare = new NoClassLine();
    PrepareEntity(bare);
    EntityRecord().CurrentObject = bare;
    ConsoleCapture console;
    CurveEditEntryOne(0, Point3{1, 0, 0}, 0);
    CurveEditEntryTwo(0, Point3{1, 0, 0}, 0);
    EXPECT_NE(std::string::npos, console.Text().find("Leaders cannot"));
    EXPECT_NE(std::string::npos, console.Text().find("Only open curves"));
    EntityRecord().CurrentObject = nullptr;
    delete bare;
}

// ---- Reference drag ---------------------------------------------------------------------------------------

class Reference : public ReferenceObject {
public:
    explicit Reference(ApiEntity* entity, int stands) : entity_(entity), stands_(stands) {}
    ApiEntity* Entity() override { return entity_; }
    int ZeroResultStands() override { return stands_; }

private:
    ApiEntity* entity_;
    int stands_;
};

std::vector<Reference*> g_nested;
std::vector<int> g_nestedResults;
int g_dragAnswer = 0;
int g_dragFlags = -1;
int NestingDrag(int flags, int (*)(DragPointBlock*), void*, void (*)(const DragPointBlock*), int) {
    g_dragFlags = flags;
    if (!g_nested.empty()) {
        Reference* inner = g_nested.back();
        g_nested.pop_back();
        g_nestedResults.push_back(ReferenceDrag(inner));
    }
    return g_dragAnswer;
}

TEST_F(ObjectEntityOpsTest, ReferenceDragNestsThreeDeepAndRefusesAZeroItsObjectRejects) {
    ObjectEntityOpsHooks hooks;
    hooks.dragInput = &NestingDrag;
    const ObjectEntityOpsHooks before = ObjectEntityOpsHooksInstall(hooks);
    std::vector<ApiLine*> lines;
    std::vector<Reference> refs;
    refs.reserve(4);
    for (int i = 0; i < 4; ++i) {
        auto* line = new ApiLine();
        PrepareEntity(line);
        lines.push_back(line);
        refs.emplace_back(line, 1);
    }
    g_nested = {&refs[3], &refs[2], &refs[1]};
    g_nestedResults.clear();
    g_dragAnswer = 0;
    EXPECT_EQ(0, refs[0].Drag());
    EXPECT_EQ(kReferenceDragFlags, g_dragFlags);
    // The second and third found a slot; the fourth was refused without a drag.
    ASSERT_EQ(3u, g_nestedResults.size());
    EXPECT_EQ(kReferenceDragNoSlot, g_nestedResults[0]);
    EXPECT_EQ(0, g_nestedResults[1]);
    EXPECT_EQ(0, g_nestedResults[2]);
    for (int slot = 0; slot < kReferenceDragSlots; ++slot) EXPECT_EQ(nullptr, ReferenceDragSlotObject(slot));
    EXPECT_EQ(nullptr, EntityRecord().CurrentObject);

    Reference refuses(lines[0], 0);
    EXPECT_EQ(kReferenceDragRefused, ReferenceDrag(&refuses));
    g_dragAnswer = 5;
    EXPECT_EQ(5, ReferenceDrag(&refuses));  // only a zero is refused

    ObjectEntityOpsHooksInstall(before);
    for (ApiLine* line : lines) delete line;
}

}  // namespace object_entity_ops_test
}  // namespace drafter

// Tests of the operations on the current object entity: kind tests, the break table, snap candidates by
// mode bit, the extend options of picked and snapped intersections, transform and keep flag, explode of an
// object that cannot explode, and the nesting of reference drags.
#include "editing/object_entity_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/display/segment_services.h"
#include "database/api/api_curve.h"
#include "database/api/api_impl_interfaces.h"
#include "database/api/api_model_entities.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/tables/mline_style_impl.h"
#include "database/entity/model_measures.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/open_helpers.h"
#include "database/tables/symbol_table.h"
#include "editing/current_entity.h"
#include "entities/multiline.h"
#include "entities/multiline_geometry.h"
#include "entities/ray.h"
#include "foundation/memory.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/model_classes.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace object_entity_ops_test {

// Layer and linetype of the running test's drawing, set in SetUp. They stand at file scope because
// the constructor of Piece calls PrepareEntity and has no fixture to ask.
ObjectId g_layer = kNullObjectId;
ObjectId g_linetype = kNullObjectId;

// Gives layer, linetype and colour to an entity that is used without going through AddEntity. It
// writes straight to the implementation, so it must run after SetUp has filled the two ids.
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
        // Registering here and leaving in the destructor makes the list a record of which pieces
        // live. The break and explode tests read it to find pieces that were kept or freed.
        all.push_back(this);
    }
    ~Piece() override {
        // The entry may be missing: the break test clears the list while pieces owned by the
        // drawing still live, and those are destroyed later.
        auto it = std::find(all.begin(), all.end(), this);
        if (it != all.end()) all.erase(it);
    }
    double a, b;
    // Kept in order of creation, which is also the order in which the break test writes its
    // "added" parts.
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
    // A closed curve ends where it starts, at the origin, although its parameter still runs from 0
    // to 10.
    int EndPoint(Point3* out) const override {
        *out = closed ? Point3{0, 0, 0} : Point3{10, 0, 0};
        return kStatusOk;
    }
    int ParamAtPoint(const Point3& p, double* out) const override {
        // Only points with y = 0 lie on the curve. The break case with y = 1 relies on this
        // failure; x itself is not checked against the range 0 to 10.
        if (p.y != 0.0) return kStatusFailed;
        *out = p.x;
        return kStatusOk;
    }
    // Cuts at the points in the order given and doesn't sort them. Open with 3 and 7 it gives 0-3,
    // 3-7 and 7-10; closed it gives 3-7 and 7-3. With 7 before 3 the open curve would give 0-7,
    // 7-3 and 3-10, so the caller has to pass the points in rising order.
    int SplitAtPoints(const Point3Array& points, PtrArray* out) const override {
        std::vector<double> xs;
        for (std::int32_t i = 0; i < points.Count(); ++i) xs.push_back(points.Get(i).x);
        std::vector<std::pair<double, double>> spans;
        if (closed) {
            // The modulo joins the last point to the first, so the last span runs through the
            // seam. A single point at 4 gives the one span 4-4.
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
        // A negative count leaves the spans alone. Otherwise the list is cut or filled with 0-0
        // spans: points 3 and 7 with a forced count of 2 give just 0-3 and 3-7.
        if (forcedCount >= 0) spans.resize(static_cast<size_t>(forcedCount), {0.0, 0.0});
        // Ownership passes to the caller through the array: each piece must end up in the drawing
        // or be deleted, and the break test checks that none is left between the two.
        for (const auto& s : spans) PtrArrayPush(out, new Piece(s.first, s.second));
        return kStatusOk;
    }
    int closed = 0;
    int forcedCount = -1;
};

// A line whose class has no descriptor.
class NoClassLine : public ApiLine {
public:
    // The kind tests answer 1 for such an object, so it also passes as a leader or a multiline.
    // The curve edit test uses this to reach the refusals.
    ClassDescriptor* ClassDesc() const override { return nullptr; }
};

// Filled in step with g_offerIds: entry i of both lists comes from the same call of RecordOffer.
std::vector<std::pair<std::uint32_t, Point3>> g_offers;
std::vector<ObjectId> g_offerIds;
void RecordOffer(std::uint32_t mode, ObjectId id, int, int, int, const Point3* p) {
    // The point is copied, so a test can read it after the call that offered it has returned.
    g_offers.push_back({mode, *p});
    g_offerIds.push_back(id);
}
int g_unhighlights = 0;
// The node is ignored, which lets the explode tests pass the address of a plain int.
void CountUnhighlight(ViewportSetNode*) {
    ++g_unhighlights;
}

// Fixture with an object model, an open drawing and recording hooks. SetUp builds from the model
// up to the hooks; TearDown removes the hooks first and stops the model last, so the current
// object is released while its drawing is still open.
class ObjectOpsWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    void SetUp() override {
        // A failed ASSERT inside a helper leaves only that helper. The wrapper makes SetUp stop as
        // well, so that no later step runs on a half-built world.
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        RayMakersInstall();
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ASSERT_NO_FATAL_FAILURE(AddSpaces());
        // Read only after AddLayerAndLinetype has run; the entities made by PrepareEntity take
        // these ids.
        g_layer = layer_;
        g_linetype = continuous_;
        CurrentEntityHooksInstall();
        SegmentServicesInstall();
        // Both records start empty, so a test that sets no object really begins without a current
        // one.
        EntityRecord() = LegacyEntityRecord{};
        EntityState() = CurrentEntityState{};
        g_offers.clear();
        g_offerIds.clear();
        g_unhighlights = 0;
        // The hooks not set here keep the defaults of the structure. The set that was installed
        // before is kept for TearDown.
        ObjectEntityOpsHooks hooks;
        hooks.snapCandidateOffer = &RecordOffer;
        hooks.currentEntityUnhighlight = &CountUnhighlight;
        previous_ = ObjectEntityOpsHooksInstall(hooks);
    }
    void TearDown() override {
        ObjectEntityOpsHooksInstall(previous_);
        // The result is ignored because many tests end with no current object or have already
        // released it.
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
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 1));
        // The record and the state are filled together, so that the pointer, the type code and
        // both id copies name the same entity. It stays open for read until CurrentObjectRelease,
        // which a test calls before it makes another drawing entity current.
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
    // No object at all answers 0, unlike an object without a descriptor, which answers 1 further
    // down.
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
    // The bare line is never added to the drawing, so it is put into the record by hand. It must
    // be taken out again before it is deleted, or TearDown would release a dead object.
    EntityRecord().CurrentObject = bare;
    // With no descriptor there is no class to rule out, and all seven tests answer 1, even those
    // that contradict each other.
    for (int (*test)() :
         {&CurrentObjectIsCurve, &CurrentObjectIsConstructionLine, &CurrentObjectIsRay, &CurrentObjectIsMText,
          &CurrentObjectIsLeader, &CurrentObjectIsMultiline, &CurrentObjectIsBody38})
        EXPECT_EQ(1, test());
    EntityRecord().CurrentObject = nullptr;
    delete bare;
}

TEST_F(ObjectEntityOpsTest, MeasuresOfNoObjectAreNotApplicable) {
    // Area and length answer with marker values when there is no object, while the extents answer
    // 0 and give no box.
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
    // One break and its outcome as text. On an open curve the piece at the start takes over the
    // curve's identity: cut at 4, the curve becomes 0-4 and 4-10 is added. If the break removes
    // that first piece, as from 0 to 6, the curve is erased and 6-10 is added. The second point
    // has no y because it always lies on the curve.
    struct Case {
        const char* name;
        int closed;
        double x1, y1, x2;
        int forcedCount;
        const char* expected;  // "replaced a-b", "erased", "unchanged", then " added a-b", " msg n"
    };
    // On a closed curve the order of the points matters: the part from the first to the second
    // goes. With 3 then 7 the piece 7-3 stays, with 7 then 3 the piece 3-7. The forced counts give
    // too few pieces: two inner points should make three and one inner point two, so the break
    // refuses and leaves the curve alone.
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

        // Made anew for each case, so the text searched below holds only what this break printed.
        ConsoleCapture console;
        CurrentCurveBreak(Point3{c.x1, c.y1, 0}, Point3{c.x2, 0, 0});

        std::string got;
        char buffer[64];
        ApiObject* now = EntityRecord().CurrentObject;
        // A changed pointer in the record means that a piece replaced the curve. With the same
        // pointer the curve is either erased or untouched, and the erased flag tells which.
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
        // The pieces that the break deleted have left the list through their destructor. What
        // remains is the replacement, skipped here, and the pieces added to the drawing, which
        // must have an id.
        for (Piece* piece : Piece::all) {
            if (piece == now) continue;
            ObjectId pieceId = kNullObjectId;
            DbObjectGetId(piece, &pieceId);
            EXPECT_NE(kNullObjectId, pieceId) << "a piece neither added nor deleted";
            std::snprintf(buffer, sizeof buffer, " added %g-%g", piece->a, piece->b);
            got += buffer;
        }
        const std::string& text = console.Text();
        // The messages are known by a part of their text and noted as short marks, so that a row
        // can hold its whole outcome in one string.
        if (text.find("single point") != std::string::npos) got += " msg 1";
        if (text.find("cannot be broken at these") != std::string::npos) got += " msg 8";
        EXPECT_EQ(c.expected, got);

        IgnoreResult(CurrentObjectRelease());
        // Without this the next case would report these pieces as its own.
        Piece::all.clear();  // the pieces in the drawing belong to it
    }
}

// ---- Snap candidates --------------------------------------------------------------------------------------

TEST_F(ObjectEntityOpsTest, SnapCandidatesFollowTheModeBitsInTableOrder) {
    MakeCurrent(AddLine({0, 0, 0}, {10, 0, 0}));
    const Point3 pick{4, 1, 0};
    const Point3 last{4, 5, 0};
    // The bits are listed in the order in which the candidates must come back, not just as a set.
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
        // The arrays start null and the count at -1, so the checks below show that the call writes
        // the count even when it finds nothing.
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
            // The middle of the line from 0 to 10 is at x = 5, wherever the pick and the last
            // point lie.
            if (mode == 2) {
                EXPECT_DOUBLE_EQ(5.0, p.x);
            }
        }
        if (found) {
            std::uint32_t mode = 0;
            Point3 p;
            std::int32_t gid = 0;
            // An index equal to the count is just past the end and must be refused.
            EXPECT_EQ(0, SnapCandidateAt(modes, points, ids, count, &mode, &p, &gid));
        } else {
            EXPECT_EQ(nullptr, modes);
            EXPECT_EQ(nullptr, points);
        }
        // Runs for the empty result too, with arrays that are still null, so the release has to
        // accept them.
        SnapCandidatesFree(nullptr, modes, points, ids);
    }
}

// The candidates of one request as (bit, point) pairs, in the order SnapCandidateAt gives them.
std::vector<std::pair<std::uint32_t, Point3>> Candidates(std::uint32_t requested, const Point3& pick,
                                                         const Point3& last) {
    std::vector<std::pair<std::uint32_t, Point3>> out;
    int count = -1;
    IntArray* modes = nullptr;
    Point3Array* points = nullptr;
    IntArray* ids = nullptr;
    const int found =
        SnapCandidatesCollect(requested, &pick, &last, 0, nullptr, &count, &modes, &points, &ids);
    // The return value and the count must agree: 1 exactly when there is at least one candidate.
    EXPECT_EQ(count > 0 ? 1 : 0, found);
    for (int i = 0; i < count; ++i) {
        std::uint32_t mode = 0;
        Point3 p;
        std::int32_t gid = -1;
        EXPECT_EQ(1, SnapCandidateAt(modes, points, ids, i, &mode, &p, &gid));
        out.push_back({mode, p});
    }
    SnapCandidatesFree(nullptr, modes, points, ids);
    return out;
}

// One snap request and the points it must give, in order. A bit stands once for each point, so an
// arc's two ends appear as two entries with bit 1.
struct SnapRow {
    const char* what;
    std::uint32_t modes;
    Point3 pick;
    std::vector<std::pair<std::uint32_t, Point3>> expected;
};

void ExpectCandidates(const SnapRow& row, const Point3& last) {
    SCOPED_TRACE(row.what);
    const auto got = Candidates(row.modes, row.pick, last);
    // The sizes must match before the loop indexes both lists. A failure leaves only this helper,
    // so the caller still goes on to its next row.
    ASSERT_EQ(row.expected.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(row.expected[i].first, got[i].first) << i;
        EXPECT_NEAR(row.expected[i].second.x, got[i].second.x, 1e-9) << i;
        EXPECT_NEAR(row.expected[i].second.y, got[i].second.y, 1e-9) << i;
        EXPECT_NEAR(row.expected[i].second.z, got[i].second.z, 1e-9) << i;
    }
}

// A multiline answers through the element line nearest the pick: its end, middle, perpendicular foot and
// nearest point, one bit for each point, in the table's order.
TEST_F(ObjectEntityOpsTest, SnapCandidatesOfAMultilineComeFromItsNearestElement) {
    auto* style = new ApiMlineStyle();
    ObjectId styleId = kNullObjectId;
    // The multiline refers to its style by id, so the style is added first, then filled while it
    // is still open, and closed before use.
    ASSERT_EQ(kStatusOk, db_->AddObject(&styleId, style));
    auto* styleImpl = static_cast<MlineStyleImpl*>(FactoryImplOf(style));
    styleImpl->Reset();
    styleImpl->SetName("TWO");
    // With scale 1, zero justification and the normal along z these offsets become the distances
    // of the element lines from the axis.
    for (double offset : {0.5, -0.5}) styleImpl->AddElement(nullptr, offset, 1, 0);
    ASSERT_EQ(kStatusOk, ObjectClose(style));

    auto* mline = new ApiMultiline();
    auto* impl = static_cast<EntityMultilineImpl*>(ObjectImpl(mline));
    PrepareEntity(mline);
    ASSERT_EQ(kStatusOk, impl->MlineSetStyle(styleId));
    impl->MlineSetJustification(static_cast<std::int8_t>(kMlineJustifyZero));
    impl->MlineSetScale(1.0);
    impl->MlineSetNormal(Vector3(0, 0, 1));
    // One segment from (0, 0) to (10, 0): element lines at y = 0.5 and y = -0.5.
    const Point3 ends[2] = {{0, 0, 0}, {10, 0, 0}};
    auto& vertices = impl->Vertices();
    for (const Point3& p : ends) {
        // The first direction is provisional. It gives MlineMiterAngle something to work on before
        // MlineSetUpVertex fills in the final values.
        MultilineVertex vertex;
        vertex.position = p;
        vertex.direction = Vector3(1, 0, 0);
        vertices.push_back(vertex);
    }
    impl->SetBasePointField(ends[0]);
    const Plane plane = impl->PlaneOf();
    // Both angles are computed before the loop below resets the directions. Taken inside it, the
    // second angle would come from a multiline whose first vertex had already changed.
    const double angles[2] = {MlineMiterAngle(*impl, 0), MlineMiterAngle(*impl, 1)};
    for (int i = 0; i < 2; ++i) {
        MultilineVertex& v = vertices[static_cast<std::size_t>(i)];
        v.direction = Vector3();
        MlineSetUpVertex(&v, impl->View(), plane, v.position, Vector3(1, 0, 0), angles[i], i);
    }
    // The multiline is not part of the drawing, so it is set as current directly and this test has
    // to delete it.
    EntityRecord().CurrentObject = mline;

    const Point3 last{4, 5, 0};
    // The pick (3, 0.6) lies 0.1 from the upper element and 1.1 from the lower one, so the upper
    // one answers. Its nearer end is at x = 0, at distance 3 against 7. The pick (8, -0.7) chooses
    // the lower element and its end at x = 10. The perpendicular foot takes its x from the last
    // point (4, 5), the nearest point from the pick.
    const SnapRow rows[] = {
        {"end", 1, {3, 0.6, 0}, {{1, {0, 0.5, 0}}}},
        {"end of the lower element", 1, {8, -0.7, 0}, {{1, {10, -0.5, 0}}}},
        {"middle", 2, {3, 0.6, 0}, {{2, {5, 0.5, 0}}}},
        {"perpendicular from the last point", 128, {3, 0.6, 0}, {{128, {4, 0.5, 0}}}},
        {"nearest", 512, {3, 0.6, 0}, {{512, {3, 0.5, 0}}}},
        {"all four in table order",
         512 | 128 | 2 | 1,
         {3, 0.6, 0},
         {{1, {0, 0.5, 0}}, {2, {5, 0.5, 0}}, {128, {4, 0.5, 0}}, {512, {3, 0.5, 0}}}},
        {"insertion: an element line answers its nearer end", 64, {3, 0.6, 0}, {{64, {0, 0.5, 0}}}},
        {"modes a straight element has no points for", 4 | 8 | 16 | 32 | 256 | 2048, {3, 0.6, 0}, {}},
    };
    for (const SnapRow& row : rows) ExpectCandidates(row, last);

    // Cleared before the delete, so that the release in TearDown doesn't touch the deleted
    // multiline.
    EntityRecord().CurrentObject = nullptr;
    MlineHeldPieceRelease();
    MlineStyleCacheRelease();
    delete mline;
}

TEST_F(ObjectEntityOpsTest, SnapCandidateAtGivesZeroForShortModeAndIdArrays) {
    // Two points, one mode and no ids: the points array alone sets the valid range. The outputs
    // start at 9 to show that index 1 really writes 0 for the missing mode and id.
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
    // A short array is accepted, but a missing one is refused even though index 0 would have a
    // point.
    EXPECT_EQ(0, SnapCandidateAt(nullptr, &points, &ids, 0, &mode, &p, &id));
    EXPECT_EQ(0, SnapCandidateAt(&modes, &points, &ids, -1, &mode, &p, &id));
}

// ---- Intersections ----------------------------------------------------------------------------------------

TEST_F(ObjectEntityOpsTest, ExtendOptionTable) {
    struct Case {
        int e1, e2, r, option;
    };
    // Options 1 and 2 extend one curve each, 3 both and 0 none. With r set e1 gives 1 and e2 gives
    // 2; with r clear the two change places, so (1, 0, 0) gives 2. When both flags are equal r
    // makes no difference.
    const Case cases[] = {{1, 1, 0, 3}, {1, 1, 1, 3}, {1, 0, 1, 1}, {1, 0, 0, 2},
                          {0, 1, 1, 2}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.option, IntersectExtendOption(c.e1, c.e2, c.r)) << c.e1 << c.e2 << c.r;
}

// Two lines that meet only when the first is extended: y = 0 from x 0 to 1, and x = 2 from y -1 to 1.
CurveRecord LineRecord(const Point3& a, const Point3& b) {
    // The record is zeroed first, so the fields that a line does not set hold no leftover values.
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
    // The second line already crosses y = 0 at its own middle and needs no extension. The first
    // ends at x = 1 and must reach x = 2, so the count follows e1 and e2 changes nothing.
    const Case cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        // The flags are packed as digits, so a failure that prints 10 means e1 = 1 and e2 = 0.
        SCOPED_TRACE(c.e1 * 10 + c.e2);
        Point3* points = nullptr;
        EXPECT_EQ(c.count, PickedIntersections(&first, &second, c.e1, c.e2, nullptr, &points));
        if (c.count) {
            ASSERT_NE(nullptr, points);
            EXPECT_NEAR(2.0, points[0].x, 1e-9);
            EXPECT_NEAR(0.0, points[0].y, 1e-9);
        }
        // The call hands the array over to the caller, who frees it with MemFree.
        MemFree(points);
    }
    // One object entity with itself.
    const ObjectId id = AddLine({0, 0, 0}, {1, 0, 0});
    CurveRecord a{}, b{};
    // The two records carry the same object id but different markers. The id alone makes them the
    // same object, so even with both extensions on there is no intersection.
    CurveRecordSetObject(&a, id, 3);
    CurveRecordSetObject(&b, id, 5);
    EXPECT_EQ(id, CurveRecordObjectId(a));
    EXPECT_EQ(3, CurveRecordMarker(a));
    Point3* points = nullptr;
    EXPECT_EQ(0, PickedIntersections(&a, &b, 1, 1, nullptr, &points));
    // An object entity with a line record goes through its clone.
    const CurveRecord other = LineRecord({2, -1, 0}, {2, 1, 0});
    // The stored line also ends at x = 1, so e1 is needed here as well to reach x = 2.
    EXPECT_EQ(1, PickedIntersections(&a, &other, 1, 0, nullptr, &points));
    MemFree(points);
}

TEST_F(ObjectEntityOpsTest, SnapIntersectionReportOffersIntersectionsByTheExtendTable) {
    const ObjectId id = AddLine({0, 0, 0}, {1, 0, 0});
    PickCurveRecord pick{};
    CurveRecordSetObject(&pick.record, id, 0);
    // With the identity the clone lies where the line lies; the last step of the test replaces it
    // by a shift.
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
    // The number of offers equals e1 in each row. The value of r changes the option but not the
    // result, because it only says in which order the two curves are taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e1 * 100 + c.e2 * 10 + c.r);
        // RecordOffer only appends, so the lists are emptied to count the offers of this case
        // alone.
        g_offers.clear();
        g_offerIds.clear();
        SnapIntersectionReport(&pick, &info, c.e1, c.e2, nullptr, c.r);
        ASSERT_EQ(c.offers, g_offers.size());
        if (c.offers) {
            EXPECT_EQ(kSnapBitIntersection, g_offers[0].first);
            EXPECT_NEAR(2.0, g_offers[0].second.x, 1e-9);
            // The offer names the picked object, not the line record it was intersected with.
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
    // Here 0 means that the transform was done and 1 that it was refused, the reverse of calls
    // such as CurrentObjectExtents, where 1 is success.
    EXPECT_EQ(0, CurrentObjectTransform(move));
    Point3 start;
    ApiLineGetStart(static_cast<ApiLine*>(object), &start);
    EXPECT_EQ(3.0, start.x);
    EXPECT_EQ(4.0, start.y);
    Matrix44 flat;
    // With this term at 0 the matrix presses all z values into one plane and cannot be undone.
    flat.At(2, 2) = 0.0;
    EXPECT_EQ(1, CurrentObjectTransform(flat));
    ApiLineGetStart(static_cast<ApiLine*>(object), &start);
    // Still 3 from the first move: the refusal comes before anything is changed.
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
    // The direction has no z part, so the base point's z of 5 holds for the whole ray.
    ApiObject* level = MakeCurrent(addRay({1, 2, 5}, {1, 0, 0}));
    double z = 0.0;
    ASSERT_EQ(1, CurrentObjectElevation(&z));
    EXPECT_NEAR(5.0, z, 1e-12);
    EXPECT_EQ(1, CurrentObjectSetElevation(2.0));
    Point3 base;
    ApiRayGetBasePoint(static_cast<ApiRay*>(level), &base);
    EXPECT_NEAR(2.0, base.z, 1e-12);
    // Setting the elevation moves the base point in z only: from (1, 2, 5) it goes to z = 2 and
    // keeps x = 1.
    EXPECT_NEAR(1.0, base.x, 1e-12);
    IgnoreResult(CurrentObjectRelease());

    // This ray climbs by 1 for each unit of x, so it has no single height. The setter refuses it
    // too, and the base point keeps z = 3.
    ApiObject* rising = MakeCurrent(addRay({0, 0, 3}, {1, 0, 1}));
    EXPECT_EQ(0, CurrentObjectElevation(&z));
    EXPECT_EQ(0, CurrentObjectSetElevation(2.0));
    ApiRayGetBasePoint(static_cast<ApiRay*>(rising), &base);
    EXPECT_EQ(3.0, base.z);
    // A line offers no plane: no elevation.
    IgnoreResult(CurrentObjectRelease());
    // This line has the same height at both ends and still gives no elevation: the answer depends
    // on the plane a class offers, not on its points.
    MakeCurrent(AddLine({0, 0, 5}, {10, 0, 5}));
    EXPECT_EQ(0, CurrentObjectElevation(&z));
}

TEST_F(ObjectEntityOpsTest, KeepFlagClearsTheNodeBitsOnlyWhenItChanges) {
    ApiObject* object = MakeCurrent(AddLine({0, 0, 0}, {1, 0, 0}));
    DbObjectImpl* impl = ObjectImpl(object);
    ASSERT_NE(nullptr, impl->Node());
    // The flag starts clear, so that the first call with 1 is a real change.
    impl->SetFlags(impl->Flags() & ~kDbFlagNoUndo);
    const std::uint16_t saved = impl->Node()->flags;
    // Both bits are set by hand before each call, so the test can see whether that call cleared
    // them.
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
    // The node belongs to the drawing and had its bits changed by hand, so its old flags are put
    // back before TearDown closes the drawing.
    impl->Node()->flags = saved;
}

TEST_F(ObjectEntityOpsTest, ExplodeOfAnUnexplodableObjectPrintsItsClassAndUnhighlights) {
    const ObjectId id = AddLine({0, 0, 0}, {1, 0, 0});
    ApiObject* object = MakeCurrent(id);
    char name[64];
    // The class name is read first, because the message checked below begins with it.
    CurrentObjectClassName(name, sizeof name);
    ConsoleCapture console;
    // Any non-null address will do: the hook from SetUp ignores its argument. The call with null
    // below shows that no unhighlight happens without a node.
    int fakeNode = 0;
    CurrentObjectExplode(reinterpret_cast<ViewportSetNode*>(&fakeNode));
    EXPECT_NE(std::string::npos, console.Text().find(std::string(name) + " objects cannot be exploded"));
    EXPECT_EQ(1, g_unhighlights);
    EXPECT_EQ(0, DbObjectIsErased(object));
    CurrentObjectExplode(nullptr);
    EXPECT_EQ(1, g_unhighlights);
}

// An entity whose explode answers a scripted status after making one piece (as a model entity whose
// kernel decomposition fails part-way answers 150).
int g_explodeStatus = kStatusOk;
class ScriptedExplodeImpl : public EntityImpl {
public:
    using EntityImpl::EntityImpl;
    int Explode(LinkedList* out) override {
        // The piece is handed over before the status is returned, so on a failing status the
        // caller holds a piece that it has to free.
        out->Append(new Piece(0, 1));
        return g_explodeStatus;
    }
};
ApiEntity* NewScriptedExplodeEntity() {
    auto* entity = new ApiEntity();
    // The entity's first implementation is fetched before SetImpl replaces it. Afterwards the
    // entity no longer leads to it, and it could not be deleted.
    DbObjectImpl* plain = ObjectImpl(entity);
    entity->SetImpl(ImplNewTracked<ScriptedExplodeImpl>(entity));
    ObjectDelete(plain, kDeleteFreeStorage);
    return entity;
}

TEST_F(ObjectEntityOpsTest, ExplodeThatCannotOrFailsToDecomposeKeepsTheObjectAndSaysWhy) {
    const struct {
        int status;
        const char* said;
    } cases[] = {
        {kStatusCannotExplode, " objects cannot be exploded"},
        {kStatusExplodeFailed, " object could not be broken into simpler objects; it is kept as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        g_explodeStatus = c.status;
        g_unhighlights = 0;
        const ObjectId id = AddEntity(NewScriptedExplodeEntity());
        // Counted after the entity was added, so the number already includes it and any piece that
        // joined the drawing would raise it.
        const std::size_t entitiesBefore = entity_drawing_fixture::BlockRecordEntityIds(model_).size();
        ApiObject* object = MakeCurrent(id);
        char name[64];
        CurrentObjectClassName(name, sizeof name);
        ConsoleCapture console;
        int fakeNode = 0;
        CurrentObjectExplode(reinterpret_cast<ViewportSetNode*>(&fakeNode));
        EXPECT_NE(std::string::npos, console.Text().find(std::string(name) + c.said)) << console.Text();
        EXPECT_EQ(1, g_unhighlights);
        // The object stays, nothing joins the drawing, and the piece made before the failure is freed.
        EXPECT_EQ(0, DbObjectIsErased(object));
        EXPECT_EQ(entitiesBefore, entity_drawing_fixture::BlockRecordEntityIds(model_).size());
        // The list empties only through the destructor of Piece, so an empty list proves that the
        // piece was freed.
        EXPECT_TRUE(Piece::all.empty());
        IgnoreResult(CurrentObjectRelease());
    }
    // Set back for later tests, because SetUp does not reset it.
    g_explodeStatus = kStatusOk;
}

TEST_F(ObjectEntityOpsTest, UneraseRestoresAnErasedObjectAndIgnoresALiveOne) {
    const ObjectId id = AddLine({0, 0, 0}, {1, 0, 0});
    ApiObject* object = MakeCurrent(id);
    EXPECT_EQ(0, CurrentObjectUnerase());
    // MakeCurrent opened the object for read; erasing it needs write access, which is given back
    // straight after.
    CurrentObjectOpenWrite();
    ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
    CurrentObjectCloseWrite();
    ASSERT_EQ(1, DbObjectIsErased(object));
    // The answer is 0 both for a live object and for one that was restored, so only the erased
    // flag shows that something happened.
    EXPECT_EQ(0, CurrentObjectUnerase());
    EXPECT_EQ(0, DbObjectIsErased(object));
}

TEST_F(ObjectEntityOpsTest, CurveEditEntriesRefuseWhatTheyCannotEdit) {
    // BreakCurve reports itself closed here, which the second entry refuses with a message.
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
    // Without a descriptor the line passes the leader test, so the first entry refuses it as a
    // leader. The second entry refuses it with the message for curves that aren't open. One
    // capture collects both texts.
    EntityRecord().CurrentObject = bare;
    ConsoleCapture console;
    CurveEditEntryOne(0, Point3{1, 0, 0}, 0);
    CurveEditEntryTwo(0, Point3{1, 0, 0}, 0);
    EXPECT_NE(std::string::npos, console.Text().find("Leaders cannot"));
    EXPECT_NE(std::string::npos, console.Text().find("Only open curves"));
    EntityRecord().CurrentObject = nullptr;
    delete bare;
}

// ---- Database helpers -------------------------------------------------------------------------------------

TEST_F(ObjectEntityOpsTest, AppIdRecordsAreMarkedByPosition) {
    EXPECT_EQ(0, AppIdMarkRecord(0, 1, 9));  // no application-id table yet
    ApiObject* table = nullptr;
    SymbolTableImpl* appIds = NewTable<ApiAppIdTable>(kRecordKindAppId, &table);
    const ObjectId first = AddRecord(appIds, new ApiAppIdRecord(), "FIRST");
    const ObjectId second = AddRecord(appIds, new ApiAppIdRecord(), "SECOND");
    // The table is closed again before AppIdMarkRecord looks up its records.
    ASSERT_EQ(kStatusOk, ObjectClose(table));
    // The record's stored word and its state.
    auto stateOf = [](ObjectId id, std::int32_t* word) {
        // The record is opened afresh for each reading and closed again, so the values are the
        // stored ones and the next mark finds the record closed.
        ApiObject* record = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&record, id, kOpenForRead, 0));
        auto* impl = static_cast<AppIdRecordImpl*>(TableRecordImplOf(record));
        *word = impl->word;
        const std::int32_t state = impl->value;
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return state;
    };
    std::int32_t word = -1;
    // Position 1 is the second record. The second argument says whether the third is stored, so
    // its word becomes 9 while the first record stays unmarked.
    EXPECT_EQ(1, AppIdMarkRecord(1, 1, 9));
    EXPECT_EQ(kAppIdRecordMarked, stateOf(second, &word));
    EXPECT_EQ(9, word);
    EXPECT_EQ(0, stateOf(first, &word));

    // With 0 as the second argument the 7 is dropped: the state changes but the word keeps its 0.
    EXPECT_EQ(1, AppIdMarkRecord(0, 0, 7));  // marked, the value left alone
    EXPECT_EQ(kAppIdRecordMarked, stateOf(first, &word));
    EXPECT_EQ(0, word);

    // Two records make 0 and 1 the valid positions; 2 is one past the end.
    EXPECT_EQ(0, AppIdMarkRecord(2, 1, 7));
    EXPECT_EQ(0, AppIdMarkRecord(-1, 1, 7));
    // The wrapper is kept and set again below, since TearDown still needs the current drawing.
    ApiDatabase* database = CurrentDatabaseWrapper();
    CurrentDatabaseWrapperSet(nullptr);
    EXPECT_EQ(0, AppIdMarkRecord(0, 1, 7));
    // Without a drawing nothing is transformed; the drawing's own refusal is no success either.
    EXPECT_EQ(0, DatabaseTransform(Matrix44()));
    CurrentDatabaseWrapperSet(database);
    EXPECT_EQ(0, DatabaseTransform(Matrix44()));
}

TEST_F(ObjectEntityOpsTest, ForwardPassesTheWordToTheCurrentEntity) {
    EXPECT_EQ(0, CurrentObjectForward(5));
    auto* ray = new ApiRay();
    ApiRaySetDirection(ray, Vector3(1, 0, 0));
    MakeCurrent(AddEntity(ray));
    // Without an object the answer was 0. This different status shows that the call reached the
    // ray.
    EXPECT_EQ(kStatusNotAvailable, CurrentObjectForward(5));  // the ray's own answer
}

// ---- Model entities ---------------------------------------------------------------------------------------

// With the modelling bridge: the model-entity classes exist, the arc's snaps come from its ellipse.
class ModelledOpsTest : public ObjectOpsWorld {
protected:
    void SetUp() override {
        // The modelling hooks go in before the base class starts the object model, so that the
        // start already finds them. The entity makers follow once the model is running.
        ModellingHooksInstall();
        ObjectOpsWorld::SetUp();
        ModelEntityMakersInstall();
    }
    void TearDown() override {
        // The base class closes the drawing and stops the model while the modelling hooks are
        // still in place; only then are they cleared.
        ObjectOpsWorld::TearDown();
        BodyClassesRegisterHookSet(nullptr);
        ObjectModelKernelHooksSet(nullptr, nullptr);
        ModelEntityMeasureHooksInstall(ModelEntityMeasureHooks{});
    }
};

// What the fake measures answer.
int g_measureStatus = 0;
double g_measureValue = 0.0;
Plane g_regionPlane;
// Writes the value whatever the status says, so a caller that ignores the status still gets a
// usable number. The region rows below depend on that.
int FakeMeasure(const ApiObject*, double* out) {
    *out = g_measureValue;
    return g_measureStatus;
}
int FakePlane(const ApiObject*, Plane* out) {
    *out = g_regionPlane;
    return g_measureStatus;
}

TEST_F(ModelledOpsTest, RegionAndSolidMeasuresComeThroughTheBridge) {
    ModelEntityMeasureHooks fake;
    // Area and length share one fake, so both give 7.5 for the region. The solid has no length
    // hook at all, and its length is not applicable in each row.
    fake.regionArea = &FakeMeasure;
    fake.regionLength = &FakeMeasure;
    fake.solidArea = &FakeMeasure;
    fake.regionPlane = &FakePlane;
    ModelEntityMeasureHooksInstall(fake);
    auto* region = new ApiRegion();
    auto* solid = new ApiSolid();
    struct Row {
        const char* what;
        ApiObject* object;
        int status;
        double area, length;
    };
    const Row rows[] = {
        {"region", region, kStatusOk, 7.5, 7.5},
        // The length's status is not looked at: the value it yields stands.
        {"region without area", region, kStatusMeasureNotApplicable, kObjectAreaNotApplicable, 7.5},
        {"solid", solid, kStatusOk, 7.5, kObjectLengthNotApplicable},
        {"solid without area", solid, kStatusMeasureNotApplicable, kObjectAreaNotApplicable,
         kObjectLengthNotApplicable},
    };
    g_measureValue = 7.5;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_measureStatus = row.status;
        EntityRecord().CurrentObject = row.object;
        EXPECT_EQ(row.area, CurrentObjectArea());
        EXPECT_EQ(row.length, CurrentObjectLength());
    }
    // A shape the kernel fails to measure has no area (the session goes on); memory running out is fatal.
    EntityRecord().CurrentObject = region;
    g_measureStatus = kStatusFailed;
    EXPECT_EQ(kObjectAreaNotApplicable, CurrentObjectArea());
    g_measureStatus = kStatusOutOfMemory;
    // The call ends the process with code 1. EXPECT_EXIT runs it in a child process, so this test
    // goes on afterwards.
    EXPECT_EXIT(CurrentObjectArea(), testing::ExitedWithCode(1), "");

    // Without the bridge's measures: not applicable, the region's length 0.
    ModelEntityMeasureHooksInstall(ModelEntityMeasureHooks{});
    EXPECT_EQ(kObjectAreaNotApplicable, CurrentObjectArea());
    EXPECT_EQ(0.0, CurrentObjectLength());
    EntityRecord().CurrentObject = solid;
    EXPECT_EQ(kObjectAreaNotApplicable, CurrentObjectArea());
    // The record lets go of the solid before both objects are deleted; neither belongs to the
    // drawing.
    EntityRecord().CurrentObject = nullptr;
    delete region;
    delete solid;
}

// A region's elevation is its plane's height when the plane lies level with the UCS.
TEST_F(ModelledOpsTest, RegionElevationComesFromThePlaneTheBridgeGives) {
    ModelEntityMeasureHooks fake;
    fake.regionPlane = &FakePlane;
    ModelEntityMeasureHooksInstall(fake);
    auto* region = new ApiRegion();
    EntityRecord().CurrentObject = region;
    // Makes (0, h, h) a unit vector tilted by 45 degrees, used for the plane that isn't level.
    const double h = std::sqrt(0.5);
    struct Row {
        const char* what;
        Plane plane;
        int status;
        int has;
        double z;
    };
    // A plane facing down is still level, and its height keeps its sign: the point at z = -3 gives
    // -3, not 3. In the last row the plane itself is level, so only the status can be the reason
    // for having no elevation.
    const Row rows[] = {
        {"level at 2", PlaneFromPointNormal({0, 0, 2}, {0, 0, 1}), kStatusOk, 1, 2.0},
        {"level, facing down", PlaneFromPointNormal({4, 4, -3}, {0, 0, -1}), kStatusOk, 1, -3.0},
        {"tilted", PlaneFromPointNormal({0, 0, 2}, {0, h, h}), kStatusOk, 0, 0.0},
        {"no plane", PlaneFromPointNormal({0, 0, 2}, {0, 0, 1}), kStatusMeasureNotApplicable, 0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_regionPlane = row.plane;
        g_measureStatus = row.status;
        double z = 99.0;
        EXPECT_EQ(row.has, CurrentObjectElevation(&z));
        // The height is compared only when there is one; for the other rows the test makes no
        // claim about z.
        if (row.has) {
            EXPECT_NEAR(row.z, z, 1e-12);
        }
    }
    ModelEntityMeasureHooksInstall(ModelEntityMeasureHooks{});
    double z = 0.0;
    EXPECT_EQ(0, CurrentObjectElevation(&z));
    EntityRecord().CurrentObject = nullptr;
    delete region;
}

// A region of the drawing, by id: the normal of the plane the bridge gives.
class PlainRegion : public RegionImplInterface {
public:
    using RegionImplInterface::RegionImplInterface;
};
DbObjectImpl* MakePlainRegion(ApiObject* object) {
    return new PlainRegion(object);
}

TEST_F(ModelledOpsTest, RegionNormalByIdComesFromTheBridge) {
    // Installed before the region is made, so that it gets a PlainRegion as its implementation and
    // can be added to the drawing and found by id.
    ObjectFactoryMakerInstall(ApiClass::kRegion, &MakePlainRegion);
    const ObjectId id = AddEntity(new ApiRegion());
    ModelEntityMeasureHooks fake;
    fake.regionPlane = &FakePlane;
    ModelEntityMeasureHooksInstall(fake);
    // A normal along y differs from the usual z direction, so a default value could not pass for
    // the bridge's answer.
    g_regionPlane = PlaneFromPointNormal({0, 0, 1}, {0, 1, 0});
    g_measureStatus = kStatusOk;
    Vector3 normal{9, 9, 9};
    ASSERT_EQ(1, CurvePlaneNormalById(id, &normal));
    EXPECT_NEAR(1.0, normal.y, 1e-12);
    EXPECT_NEAR(0.0, normal.z, 1e-12);
    g_measureStatus = kStatusMeasureNotApplicable;
    // Filled with 9 again, so that the check below shows a refusal leaves the caller's vector
    // alone.
    normal = Vector3{9, 9, 9};
    EXPECT_EQ(0, CurvePlaneNormalById(id, &normal));
    EXPECT_EQ(9.0, normal.x);
    ModelEntityMeasureHooksInstall(ModelEntityMeasureHooks{});
    EXPECT_EQ(0, CurvePlaneNormalById(id, &normal));
    // The base TearDown clears only the makers of the ray and the construction line, so this one
    // is removed here.
    ObjectFactoryMakerInstall(ApiClass::kRegion, nullptr);
}

// An arc answers through its ellipse: both ends, its middle, centre, quadrants and perpendicular foot, one
// bit for each point.
TEST_F(ModelledOpsTest, SnapCandidatesOfAnArcFollowTheModeBits) {
    // The arc is the upper half of a circle of radius 5: it runs from (5, 0) over (0, 5) to (-5,
    // 0).
    auto* arc = new ApiArc();
    ApiArcSetCenter(arc, Point3{0, 0, 0});
    ApiArcSetRadius(arc, 5.0);
    ApiArcSetStartAngle(arc, 0.0);
    ApiArcSetEndAngle(arc, 3.14159265358979323846);
    MakeCurrent(AddEntity(arc));
    // The perpendicular from (10, 10) to the arc points at the centre and meets it at 45 degrees,
    // at 5h, about 3.54, in both x and y.
    const double h = std::sqrt(0.5);
    // Tangent and nearest points of an ellipse wait for the kernel's tangent solver and projection.
    const Point3 last{10, 10, 0};
    const Point3 pick{-2, 4.5, 0};
    // Both ends come back whatever the pick, where a line gives only the nearer one. The fourth
    // quadrant (0, -5) is not on this half circle, so three remain.
    const SnapRow rows[] = {
        {"both ends", 1, pick, {{1, {5, 0, 0}}, {1, {-5, 0, 0}}}},
        {"middle", 2, pick, {{2, {0, 5, 0}}}},
        {"centre", 4, pick, {{4, {0, 0, 0}}}},
        {"the quadrants on the arc", 16, pick, {{16, {5, 0, 0}}, {16, {0, 5, 0}}, {16, {-5, 0, 0}}}},
        {"perpendicular from the last point", 128, pick, {{128, {5 * h, 5 * h, 0}}}},
        {"ends, centre and middle in table order",
         4 | 2 | 1,
         pick,
         {{1, {5, 0, 0}}, {1, {-5, 0, 0}}, {2, {0, 5, 0}}, {4, {0, 0, 0}}}},
        {"no node, insertion or intersections", 8 | 32 | 64 | 2048, pick, {}},
    };
    for (const SnapRow& row : rows) ExpectCandidates(row, last);
}

// ---- Reference drag ---------------------------------------------------------------------------------------

class Reference : public ReferenceObject {
public:
    // The entity is only borrowed. The second argument is the answer to whether a drag result of 0
    // may stand.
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
// Stands in for the drag input and starts the next drag from inside the current one. The results
// are pushed as the calls return, so the innermost drag comes first in g_nestedResults.
int NestingDrag(int flags, int (*)(DragPointBlock*), void*, void (*)(const DragPointBlock*), int) {
    g_dragFlags = flags;
    if (!g_nested.empty()) {
        Reference* inner = g_nested.back();
        // Taken off the list before the nested call, because that call comes back here. Otherwise
        // it would start the same reference again.
        g_nested.pop_back();
        g_nestedResults.push_back(ReferenceDrag(inner));
    }
    return g_dragAnswer;
}

TEST_F(ObjectEntityOpsTest, ReferenceDragNestsThreeDeepAndRefusesAZeroItsObjectRejects) {
    // A fresh set with only the drag hook replaces the one from SetUp, which is put back at the
    // end.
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
    // Entries are taken from the back, so refs[1] starts inside refs[0], then refs[2], then
    // refs[3].
    g_nested = {&refs[3], &refs[2], &refs[1]};
    g_nestedResults.clear();
    g_dragAnswer = 0;
    // The first three references take the slots and the fourth finds none. It returns first with
    // kReferenceDragNoSlot, then refs[2] and refs[1] return 0 each, and the outer call ends with 0
    // as well.
    EXPECT_EQ(0, refs[0].Drag());
    EXPECT_EQ(kReferenceDragFlags, g_dragFlags);
    // The second and third found a slot; the fourth was refused without a drag.
    ASSERT_EQ(3u, g_nestedResults.size());
    EXPECT_EQ(kReferenceDragNoSlot, g_nestedResults[0]);
    EXPECT_EQ(0, g_nestedResults[1]);
    EXPECT_EQ(0, g_nestedResults[2]);
    // When the outermost drag has returned, each slot is free again and no object is left as the
    // current one.
    for (int slot = 0; slot < kReferenceDragSlots; ++slot) EXPECT_EQ(nullptr, ReferenceDragSlotObject(slot));
    EXPECT_EQ(nullptr, EntityRecord().CurrentObject);

    // This reference does not let a zero stand, so the same drag answer of 0 that passed above now
    // comes back as kReferenceDragRefused.
    Reference refuses(lines[0], 0);
    EXPECT_EQ(kReferenceDragRefused, ReferenceDrag(&refuses));
    g_dragAnswer = 5;
    EXPECT_EQ(5, ReferenceDrag(&refuses));  // only a zero is refused

    ObjectEntityOpsHooksInstall(before);
    // The lines were never added to the drawing and the references only point at them, so the test
    // deletes them itself.
    for (ApiLine* line : lines) delete line;
}

}  // namespace object_entity_ops_test
}  // namespace drafter

// The copy context's transforms as a table, its refusals and the fatal nested begin; the selection
// walker over a polyline (operations, editor events and redraws with and without the event bit, and in
// object-model mode); marker points by entity type (a circle in a rotated UCS, a closed polyline whose
// closing segment is an arc); the prompt pick handler's add pick, first pick and mode cycle. The drawing
// parts run inside a probe command of the real command loop, on entities the script drew.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/modify/copy_context.h"
#include "commands/common/entity_prep.h"
#include "commands/modify/marker_points.h"
#include "commands/modify/prompt_pick_edit.h"
#include "input/object_select.h"
#include "display/display_services.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "editing/settings_copy.h"
#include "input/request_channel.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace copy_walker_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

const double kPi = std::acos(-1.0);

Point3 Through(const Transform34& t, const Point3& p) {
    Point3 out;
    TransformPointSparse(&out, &p, &t, 1);
    return out;
}

void ExpectPoint(const Point3& got, const Point3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

// ---- The copy context ------------------------------------------------------------------------------------

TEST(CopyContext, TransformMapsPointsByBaseOriginScaleAndAxes) {
    const Vector3 quarter[2] = {{0, 1, 0}, {-1, 0, 0}};  // a quarter turn
    const Point3 b11{1, 1, 0}, o55{5, 5, 0}, o30{3, 0, 0};
    const double two = 2.0;
    struct Case {
        const char* name;
        const Point3* base;
        const Point3* origin;
        const double* scale;
        const Vector3* axes;
        Point3 in, out;
    };
    const Case cases[] = {
        {"identity", nullptr, nullptr, nullptr, nullptr, {2, 3, 4}, {2, 3, 4}},
        {"origin moves", nullptr, &o30, nullptr, nullptr, {2, 3, 4}, {5, 3, 4}},
        {"base onto origin", &b11, &o55, nullptr, nullptr, {2, 1, 0}, {6, 5, 0}},
        {"quarter turn about the base", &b11, &b11, nullptr, quarter, {2, 1, 0}, {1, 2, 0}},
        {"double about the base", &b11, &b11, &two, nullptr, {2, 1, 0}, {3, 1, 0}},
        // No base point: the scale is about the transformed default point (the origin moved by 3).
        {"double after a move", nullptr, &o30, &two, nullptr, {1, 0, 0}, {5, 0, 0}},
        {"turn and double onto the origin", &b11, &o55, &two, quarter, {2, 1, 0}, {5, 7, 0}},
    };
    for (const Case& c : cases) {
        CopyContextBegin(c.base, c.origin, c.scale, c.axes);
        ExpectPoint(Through(CopyContextTransform(), c.in), c.out, c.name);
        EXPECT_DOUBLE_EQ(CopyContextScale(), c.scale ? *c.scale : 1.0) << c.name;
        CopyContextEnd();
    }
    EXPECT_EQ(CopyContextCurrent(), nullptr);
    EXPECT_DOUBLE_EQ(CopyContextScale(), kCopyDefaultScale);
}

TEST(CopyContext, InvertUndoesTheTransform) {
    const Point3 origin{4, -2, 1};
    const Vector3 axes[2] = {{0, 1, 0}, {-1, 0, 0}};
    CopyContextBegin(nullptr, &origin, nullptr, axes);
    const Point3 p{1, 2, 3};
    const Point3 moved = Through(CopyContextTransform(), p);
    CopyContextInvert();
    ExpectPoint(Through(CopyContextTransform(), moved), p, "inverted");
    CopyContextEnd();
}

Transform34 Rows(double a, double b, double c, double d, double e, double f, double g, double h, double i,
                 Point3 origin) {
    Transform34 t;
    const double m[3][3] = {{a, b, c}, {d, e, f}, {g, h, i}};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) t.m[r][k] = m[r][k];
    }
    t.m[0][3] = origin.x, t.m[1][3] = origin.y, t.m[2][3] = origin.z;
    t.mask = 0;
    UpdateTransformMask(&t);
    return t;
}

TEST(CopyContext, FromTransformTakesSimilaritiesAndRefusesMirrors) {
    const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    struct Case {
        const char* name;
        Transform34 matrix;
        int opened;
        double scale;
    };
    const Case cases[] = {
        {"turn, double and move", Rows(2 * c, -2 * s, 0, 2 * s, 2 * c, 0, 0, 0, 2, {1, 2, 3}), 1, 2.0},
        {"a move", Rows(1, 0, 0, 0, 1, 0, 0, 0, 1, {5, 0, 0}), 1, 1.0},
        {"mirror in y", Rows(-1, 0, 0, 0, 1, 0, 0, 0, 1, {0, 0, 0}), 0, 0},
        {"negative determinant", Rows(1, 0, 0, 0, 1, 0, 0, 0, -1, {0, 0, 0}), 0, 0},
        {"stretched", Rows(2, 0, 0, 0, 1, 0, 0, 0, 1, {0, 0, 0}), 0, 0},
        {"zero determinant", Rows(0, 0, 0, 0, 0, 0, 0, 0, 0, {1, 1, 1}), 1, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(CopyContextFromTransform(k.matrix), k.opened);
        if (!k.opened) {
            EXPECT_EQ(CopyContextCurrent(), nullptr);
            continue;
        }
        EXPECT_NEAR(CopyContextScale(), k.scale, 1e-12);
        if (k.scale > 0) {
            const Point3 p{1, -1, 2};
            ExpectPoint(Through(CopyContextTransform(), p), Through(k.matrix, p), "mapped like the matrix");
        }
        CopyContextEnd();
    }
}

TEST(CopyContextDeathTest, ANestedBeginEndsTheProgram) {
    EXPECT_EXIT(
        {
            CopyContextBegin(nullptr, nullptr, nullptr, nullptr);
            CopyContextBegin(nullptr, nullptr, nullptr, nullptr);
        },
        testing::ExitedWithCode(1), "");
}

// ---- The walker, the markers and the pick handler on a drawing --------------------------------------------

std::function<void()> g_body;
int Body(const char*) {
    g_body();
    return kCommandDone;
}

// The entities of the drawing in order (top level only).
std::vector<ObjectId> TopEntities() {
    std::vector<ObjectId> ids;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const EntityTypeCode t = EntityRecord().TypeCode;
        if (t != kTypeCodeVertex && t != kTypeCodeSeqEnd && t != kTypeCodeAttribute)
            ids.push_back(CurrentEntityId());
    }
    IgnoreResult(CurrentObjectRelease());
    return ids;
}

int g_operations = 0;
int g_draws = 0;
int g_redraws = 0;
std::vector<int> g_eventKinds;
int CountOperation() {
    ++g_operations;
    return 0;
}
void CountDraw(ObjectId) {
    ++g_draws;
}
void CountRedraw() {
    ++g_redraws;
}
// The probe's own deliveries (the program's associative hatches subscribe to the same event).
void CountEvent(EditorEventReceiver* receiver, int event, const void* value) {
    if (event == kEditorEventEntityChanged && std::strcmp(receiver->name, "probe") == 0)
        g_eventKinds.push_back(static_cast<const EntityEditEvent*>(value)->kind);
}

// The world system in both spaces: the settings the drawing about to be made takes over (another test may
// have left a UCS behind).
inline void WorldUcsBothSpaces() {
    for (int w = 0; w < 2; ++w) {
        LegacySpaceSettings* l = LegacySpaceSettingsOf(w);
        l->origin = Point3(0, 0, 0);
        l->axes[0] = Vector3(1, 0, 0);
        l->axes[1] = Vector3(0, 1, 0);
        l->ucsIndex = -1;
    }
    DisplayUcsMatricesUpdate();
}

class DrawingProbeTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        Probe(kCmdStatus, &Body);
    }
    // Draws with the script, then runs the body inside the command loop.
    // answers: the lines the body reads.
    void RunWith(const std::string& script, std::function<void()> body, const std::string& answers = "") {
        g_body = std::move(body);
        WorldUcsBothSpaces();
        const std::string plan = MakeDrawing("probe");
        ASSERT_EQ(0, Run(plan, Script(script + "STATUS\n" + answers + "QUIT\n"))) << Output();
    }
};

TEST_F(DrawingProbeTest, TheWalkerVisitsAPolylineToItsSequenceEnd) {
    struct Case {
        int flags;
        int operations, perEntityEvents, draws, redraws;
    };
    // A polyline of three vertices: the header, three vertices and the sequence end get the operation; in
    // place each gets an event unless bit 4, and the polyline is drawn once. Bit 0 (a copying mode) with an
    // operation other than the copy step copies the polyline first and runs the operation on the copy in
    // place: the same count, events and draw, the source untouched.
    const Case cases[] = {{0, 5, 5, 1, 0},
                          {kWalkNoEvent, 5, 0, 1, 0},
                          {kWalkObjectModel, 5, 5, 1, 0},
                          {kWalkObjectModel | kWalkNoRedraw, 5, 5, 1, 0}};
    RunWith("POLYLINE\n0,0\n2,0\n2,2\n\n", [&] {
        const std::vector<ObjectId> ids = TopEntities();
        ASSERT_EQ(ids.size(), 1u);
        SelectionSet set{};
        ASSERT_NE(SelSetCreate(&set), nullptr);
        SelSetAddUnique(&set, ids[0], nullptr, 0);
        const SelectionWalkerHooks saved =
            SelectionWalkerHooksSet(SelectionWalkerHooks{&CountDraw, &CountRedraw, nullptr});
        EditorEventTableSetUp(&CountEvent);
        ASSERT_EQ(1, EditorEventDispatch("probe", kEditorEventEntityChanged));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "flags " << c.flags);
            g_operations = g_draws = g_redraws = 0;
            g_eventKinds.clear();
            SelectionApply(&set, &CountOperation, c.flags);
            EXPECT_EQ(g_operations, c.operations);
            EXPECT_EQ(g_draws, c.draws);
            EXPECT_EQ(g_redraws, c.redraws);
            // Kind 4 per entity, then the end of the edit (2) and its follower (8).
            ASSERT_EQ(g_eventKinds.size(), static_cast<size_t>(c.perEntityEvents + 2));
            for (int i = 0; i < c.perEntityEvents; ++i) EXPECT_EQ(g_eventKinds[i], kEntityEventEdited);
            EXPECT_EQ(g_eventKinds[c.perEntityEvents], kEntityEventEditEnd);
            EXPECT_EQ(g_eventKinds[c.perEntityEvents + 1], kEntityEventEditEndAfter);
        }
        EditorEventTableTearDown();
        EditorEventTableSetUp(nullptr);
        SelectionWalkerHooksSet(saved);
        SelSetFree(&set);
        EXPECT_EQ(3u, TopEntities().size()) << "one copy for each copying run";
    });
}

TEST_F(DrawingProbeTest, ACopyTheClassCannotTransformIsNotLeftBehind) {
    // A circle moved copies; sheared it cannot be (its class refuses a transform that is no similarity),
    // and the appended copy is erased again and counted as a failure.
    const Vector3 sheared[2] = {{1, 0, 0}, {1, 1, 0}};
    const Point3 move{5, 0, 0};
    struct Case {
        const char* name;
        const Point3* origin;
        const Vector3* axes;
        int copies, failures;
        size_t circles;
    };
    const Case cases[] = {{"moved", &move, nullptr, 1, 0, 2}, {"sheared", nullptr, sheared, 0, 1, 2}};
    RunWith("CIRCLE\n0,0\n1\n", [&] {
        const ObjectId circle = TopEntities().at(0);
        SelectionSet set{};
        ASSERT_NE(SelSetCreate(&set), nullptr);
        SelSetAddUnique(&set, circle, nullptr, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            CopyContextBegin(nullptr, c.origin, nullptr, c.axes);
            SelectionApply(&set, &CopyContextStep, kWalkObjectModel);
            EXPECT_EQ(CopyContextCurrent()->copies, c.copies);
            EXPECT_EQ(CopyContextCurrent()->failures, c.failures);
            CopyContextEnd();
            EXPECT_EQ(TopEntities().size(), c.circles);  // the moved copy stays; the sheared one is gone
        }
        SelSetFree(&set);
    });
}

// The bits of the markers at a point (0 when there is none).
std::uint32_t BitsAt(const Point3& p, int* owners = nullptr) {
    for (int i = 0; i < MarkerTableCount(); ++i) {
        const MarkerPoint* m = MarkerTableAt(i);
        if (std::fabs(m->point.x - p.x) > 1e-9 || std::fabs(m->point.y - p.y) > 1e-9) continue;
        std::uint32_t bits = 0;
        int n = 0;
        for (const MarkerOwner* o = m->owners; o; o = o->next, ++n) bits |= o->bit;
        if (owners) *owners = n;
        return bits;
    }
    return 0;
}

TEST_F(DrawingProbeTest, MarkersOfACircleFollowTheUcsAndOfAClosedPolylineItsClosingArc) {
    // The circle is drawn about the origin in a UCS turned 30 degrees; the polyline closes with an arc
    // from (2, 2) tangent upwards back to (0, 0): centre (0, 2), radius 2, 270 degrees round, its middle
    // at 135 degrees.
    RunWith("POLYLINE\n0,0\n2,0\n2,2\nA\nCL\nUCS\nZ\n30\nCIRCLE\n0,0\n1\n", [&] {
        const std::vector<ObjectId> ids = TopEntities();
        ASSERT_EQ(ids.size(), 2u);
        MarkerTableClear();
        ASSERT_EQ(1, MarkerPointsInSpace(ids[1]));
        const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
        struct Want {
            Point3 p;
            std::uint32_t bits;
        };
        const Want circle[] = {{{0, 0, 0}, kMarkerBitCentre},
                               {{c, s, 0}, kMarkerBitQuadrantX},
                               {{-s, c, 0}, kMarkerBitQuadrantY},
                               {{-c, -s, 0}, kMarkerBitQuadrantMinusX},
                               {{s, -c, 0}, kMarkerBitQuadrantMinusY}};
        EXPECT_EQ(MarkerTableCount(), 5);
        for (const Want& w : circle) EXPECT_EQ(BitsAt(w.p), w.bits) << w.p.x << ", " << w.p.y;

        MarkerTableClear();
        ASSERT_EQ(1, MarkerPointsInSpace(ids[0]));
        int owners = 0;
        EXPECT_EQ(BitsAt({0, 0, 0}, &owners), kMarkerBitStart | kMarkerBitEnd);
        EXPECT_EQ(owners, 2);  // the first vertex and the end of the closing arc share one marker
        EXPECT_EQ(BitsAt({2, 0, 0}), kMarkerBitStart);
        EXPECT_EQ(BitsAt({2, 2, 0}), kMarkerBitStart);
        EXPECT_EQ(BitsAt({-std::sqrt(2.0), 2 + std::sqrt(2.0), 0}), kMarkerBitMiddle);
        EXPECT_EQ(MarkerTableCount(), 4);
        MarkerTableClear();
    });
}

// The marker within a small distance of the point, or null.
MarkerPoint* Near(const Point3& p) {
    for (int i = 0; i < MarkerTableCount(); ++i) {
        MarkerPoint* m = MarkerTableAt(i);
        if (std::fabs(m->point.x - p.x) < 1e-9 && std::fabs(m->point.y - p.y) < 1e-9) return m;
    }
    return nullptr;
}

TEST_F(DrawingProbeTest, MarkersOfLinesPointsAndArcsByBitId) {
    // Entities appended through the record; each listed alone. An arc whose end angle is below its start
    // angle has its middle half a turn on (270 to 90 degrees: the middle at 0 degrees, not 180).
    struct Want {
        Point3 p;
        std::uint32_t bits;
    };
    struct Case {
        const char* name;
        std::function<void(LegacyEntityRecord&)> fill;
        EntityTypeCode type;
        std::vector<Want> want;
    };
    const double h = kPi / 2;
    const Case cases[] = {
        {"line",
         [](LegacyEntityRecord& r) { r.P1 = Point3(0, 0, 0), r.P2 = Point3(4, 2, 0); },
         kTypeCodeLine,
         {{{0, 0, 0}, kMarkerBitStart}, {{4, 2, 0}, kMarkerBitEnd}, {{2, 1, 0}, kMarkerBitMiddle}}},
        {"point",
         [](LegacyEntityRecord& r) { r.P1 = Point3(3, 3, 0); },
         kTypeCodePoint,
         {{{3, 3, 0}, kMarkerBitPoint}}},
        {"arc",
         [&](LegacyEntityRecord& r) {
             r.Center = Point3(1, 1, 0), r.Radius = 2, r.StartAngle = 0, r.EndAngle = h;
         },
         kTypeCodeArc,
         {{{3, 1, 0}, kMarkerBitStart},
          {{1 + std::sqrt(2.0), 1 + std::sqrt(2.0), 0}, kMarkerBitMiddle},
          {{1, 3, 0}, kMarkerBitEnd}}},
        {"arc across zero",
         [&](LegacyEntityRecord& r) {
             r.Center = Point3(0, 0, 0), r.Radius = 1, r.StartAngle = 3 * h, r.EndAngle = h;
         },
         kTypeCodeArc,
         {{{0, -1, 0}, kMarkerBitStart}, {{1, 0, 0}, kMarkerBitMiddle}, {{0, 1, 0}, kMarkerBitEnd}}},
    };
    RunWith("", [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EntityNewOfType(c.type);
            c.fill(EntityRecord());
            ASSERT_EQ(0, EntityAppendToSpace());
            const ObjectId id = EntityReaderPosition().id;
            IgnoreResult(CurrentObjectRelease());
            MarkerTableClear();
            ASSERT_EQ(1, MarkerPointsInSpace(id));
            EXPECT_EQ(MarkerTableCount(), static_cast<int>(c.want.size()));
            for (const Want& w : c.want) EXPECT_EQ(BitsAt(w.p), w.bits) << w.p.x << ", " << w.p.y;
        }
        MarkerTableClear();
    });
}

std::vector<int> g_modesRun;
std::vector<int> g_answers;
bool g_hotAtFirstMode = false;
MarkerPoint* g_picked = nullptr;
int ScriptedMode(int mode, SelectionSet*, const Point3&) {
    if (g_modesRun.empty()) g_hotAtFirstMode = MarkerIsHot(g_picked) != 0;
    g_modesRun.push_back(mode);
    const size_t i = g_modesRun.size() - 1;
    return i < g_answers.size() ? g_answers[i] : 0;
}

TEST_F(DrawingProbeTest, ThePickHandlerAddsOnAnAddPickAndCyclesItsModes) {
    RunWith("CIRCLE\n0,0\n1\nCIRCLE\n5,0\n1\n", [&] {
        const std::vector<ObjectId> ids = TopEntities();
        ASSERT_EQ(ids.size(), 2u);
        MarkerTableClear();
        ASSERT_EQ(1, MarkerPointsInSpace(ids[0]));
        ASSERT_EQ(1, MarkerPointsInSpace(ids[1]));
        MarkerPoint* first = Near({0, 0, 0});
        MarkerPoint* second = Near({5, 0, 0});
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        const MarkerEditModeFn saved = MarkerEditModeRunSet(&ScriptedMode);

        // An add pick: the owner joins the selection, the marker toggles, no mode runs.
        SelectionSet selection{};
        ASSERT_NE(SelSetCreate(&selection), nullptr);
        const PickEvent add{kPickEventAddFlag};
        g_modesRun.clear();
        EXPECT_EQ(0, PromptPickHandler(second, &selection, &add));
        EXPECT_EQ(SelSetCount(&selection), 1);
        EXPECT_TRUE(MarkerIsHot(second));
        EXPECT_TRUE(g_modesRun.empty());
        // Again: the marker is hot, so nothing is added; it toggles back.
        EXPECT_EQ(0, PromptPickHandler(second, &selection, &add));
        EXPECT_EQ(SelSetCount(&selection), 1);
        EXPECT_FALSE(MarkerIsHot(second));
        SelSetFree(&selection);

        // A plain pick on an empty selection: the owner goes in and the marker is hot before mode 1.
        struct Case {
            std::vector<int> answers;
            std::vector<int> modes;
        };
        const Case cases[] = {
            {{-1, -1, -1, -1, -1, 0}, {1, 2, 3, 4, 5, 1}},  // after 5 comes 1
            {{4, 2, 7}, {1, 4, 2}},                         // a requested mode runs next
            {{0}, {1}},
        };
        for (const Case& c : cases) {
            SelectionSet set{};
            ASSERT_NE(SelSetCreate(&set), nullptr);
            g_modesRun.clear();
            g_answers = c.answers;
            g_picked = first;
            g_hotAtFirstMode = false;
            EXPECT_EQ(1, PromptPickHandler(first, &set, nullptr));
            EXPECT_EQ(g_modesRun, c.modes);
            EXPECT_TRUE(g_hotAtFirstMode);
            EXPECT_EQ(SelSetCount(&set), 1);
            EXPECT_FALSE(MarkerIsHot(first));  // every marker cold at the end
            EXPECT_EQ(PickEditMode(), kEditModeIdle);
            EXPECT_EQ(PickEditFlag(), 0);
            SelSetFree(&set);
        }
        MarkerEditModeRunSet(saved);
        MarkerTableClear();
    });
}

// A mode that notes its base point and the size of its selection and ends the editing.
Point3 g_baseSeen;
int g_membersSeen = 0;
int BaseSeeingMode(int mode, SelectionSet* selection, const Point3& base) {
    g_modesRun.push_back(mode);
    g_baseSeen = base;
    g_membersSeen = SelSetCount(selection);
    return 0;
}

// Picks at the command prompt: empty space shows nothing; a pick on the line (what the pick box finds there)
// lists its three markers once;
// a pick within a few pixels of a marker hits it (farther misses it) and runs the modes from it, stretch
// first, with the marker's point as the base; then the markers go.
TEST_F(DrawingProbeTest, APickAtThePromptShowsTheMarkersAndAPickOnOneRunsTheModes) {
    RunWith("LINE\n1,1\n5,3\n\n", [&] {
        ASSERT_NE(nullptr, CurrentViewport);
        MarkerTableClear();
        EXPECT_EQ(kPromptPickNothing, PromptPickAt({1, 5, 0}));
        EXPECT_EQ(0, MarkerTableCount());
        EXPECT_EQ(kPromptPickShown, PromptPickAt({3, 2, 0}));
        EXPECT_EQ(3, MarkerTableCount());
        // Elsewhere on the line (not on its middle marker): no second listing.
        EXPECT_EQ(kPromptPickShown, PromptPickAt({2, 1.5, 0}));
        EXPECT_EQ(3, MarkerTableCount()) << "listed once";
        EXPECT_EQ(1u, PickEntitiesAtPoint({2, 1.5, 0}).size());
        EXPECT_EQ(0u, PickEntitiesAtPoint({2, 2, 0}).size());

        const double pixel = CurrentViewport->unitsPerPixelX;
        const struct {
            double pixels;  // right of the end marker
            bool hit;
        } offsets[] = {{0, true}, {kMarkerPickHalf - 0.5, true}, {kMarkerPickHalf + 1.5, false}, {-20, false}};
        for (const auto& o : offsets) {
            const MarkerPoint* m = MarkerUnderPick({5 + o.pixels * pixel, 3, 0});
            EXPECT_EQ(o.hit, m != nullptr) << o.pixels;
            if (m) {
                EXPECT_TRUE(m->point.x == 5 && m->point.y == 3) << o.pixels;
            }
        }

        const MarkerEditModeFn saved = MarkerEditModeRunSet(&BaseSeeingMode);
        g_modesRun.clear();
        EXPECT_EQ(kPromptPickEdited, PromptPickAt({5 + pixel, 3, 0}));
        MarkerEditModeRunSet(saved);
        EXPECT_EQ(std::vector<int>{kEditModeStretch}, g_modesRun);
        EXPECT_TRUE(g_baseSeen.x == 5 && g_baseSeen.y == 3) << g_baseSeen.x << ", " << g_baseSeen.y;
        EXPECT_EQ(1, g_membersSeen);
        EXPECT_EQ(0, MarkerTableCount());
        // Shown again, they go with the next command.
        EXPECT_EQ(kPromptPickShown, PromptPickAt({3, 2, 0}));
        PromptPickMarkersClear();
        EXPECT_EQ(0, MarkerTableCount());
    });
}

// The circles of the drawing: centre and radius.
struct SeenCircle {
    Point3 centre;
    double radius;
};
std::vector<SeenCircle> Circles() {
    std::vector<SeenCircle> out;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode != kTypeCodeCircle) continue;
        // The centre is in the circle's own system (a mirrored copy has its normal turned over).
        const Vector3 normal{r.Normal[0], r.Normal[1], r.Normal[2]};
        Transform34 own;
        TransformFromNormal(&own, &normal);
        out.push_back({Through(own, Point3{r.Center.x, r.Center.y, r.Elevation}), r.Radius});
    }
    IgnoreResult(CurrentObjectRelease());
    return out;
}

TEST_F(DrawingProbeTest, TheEditingModesMoveTurnScaleAndMirrorFromTheBasePoint) {
    // A circle about the origin, radius 1; the base point is (2, 0).
    struct Case {
        const char* name;
        int mode;
        const char* answers;
        std::vector<SeenCircle> want;  // in drawing order
    };
    const Case cases[] = {
        {"move", kEditModeMove, "5,1\n", {{{3, 1, 0}, 1}}},
        {"rotate a quarter", kEditModeRotate, "90\n", {{{2, -2, 0}, 1}}},
        {"scale 2", kEditModeScale, "2\n", {{{-2, 0, 0}, 2}}},
        {"mirror in x = 2", kEditModeMirror, "2,5\n", {{{4, 0, 0}, 1}}},
        {"copies moved", kEditModeMove, "C\n5,0\n2,3\nX\n", {{{0, 0, 0}, 1}, {{3, 0, 0}, 1}, {{0, 3, 0}, 1}}},
        {"copy mirrored", kEditModeMirror, "C\n2,5\nX\n", {{{0, 0, 0}, 1}, {{4, 0, 0}, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionLoopReset();
        RunWith(
            "CIRCLE\n0,0\n1\n",
            [&] {
                SelectionSet set{};
                ASSERT_NE(SelSetCreate(&set), nullptr);
                SelSetAddUnique(&set, TopEntities().at(0), nullptr, 0);
                EXPECT_EQ(0, MarkerEditModeRun(c.mode, &set, Point3{2, 0, 0}));
                SelSetFree(&set);
                const std::vector<SeenCircle> seen = Circles();
                ASSERT_EQ(seen.size(), c.want.size());
                for (size_t i = 0; i < seen.size(); ++i) {
                    ExpectPoint(seen[i].centre, c.want[i].centre, "centre");
                    EXPECT_NEAR(seen[i].radius, c.want[i].radius, 1e-9);
                }
            },
            c.answers);
    }
}

TEST_F(DrawingProbeTest, StretchMovesOnlyTheHotMarkersPoints) {
    // A polyline (0,0) (2,0) (2,2) with the marker of its middle vertex hot: stretched to (3, 1), that
    // vertex moves and the others stay.
    RunWith(
        "POLYLINE\n0,0\n2,0\n2,2\n\n",
        [&] {
            const ObjectId polyline = TopEntities().at(0);
            MarkerTableClear();
            ASSERT_EQ(1, MarkerPointsInSpace(polyline));
            MarkerPoint* middle = Near({2, 0, 0});
            ASSERT_NE(middle, nullptr);
            MarkerMakeHot(middle);
            SelectionSet set{};
            ASSERT_NE(SelSetCreate(&set), nullptr);
            SelSetAddUnique(&set, polyline, nullptr, 0);
            EXPECT_EQ(0, MarkerEditModeRun(kEditModeStretch, &set, middle->point));
            SelSetFree(&set);
            MarkerTableClear();
            std::vector<Point3> vertices;
            EntityReaderRewind();
            while (EntityReadNext() == 0)
                if (EntityRecord().TypeCode == kTypeCodeVertex) vertices.push_back(EntityRecord().P2);
            IgnoreResult(CurrentObjectRelease());
            ASSERT_EQ(vertices.size(), 3u);
            ExpectPoint(vertices[0], {0, 0, 0}, "first");
            ExpectPoint(vertices[1], {3, 1, 0}, "stretched");
            ExpectPoint(vertices[2], {2, 2, 0}, "last");
        },
        "3,1\n");
}

}  // namespace copy_walker_test
}  // namespace drafter

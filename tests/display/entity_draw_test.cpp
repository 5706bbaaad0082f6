// Entity drawing: effective layer, colour and linetype at the top level and nested, drawing kinds, the skip
// adjustment of an emptied chain, the per-type table, and segments clipped to the viewport's window.
#include "display/entity_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/display/segment_output.h"
#include "database/entity/entity_complex.h"
#include "database/tables/legacy_table.h"
#include "display/display_list.h"
#include "display/later_parts.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/layer_colours.h"
#include "entities/shape.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "tests/support/recording_driver.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace entity_draw_test {

// Rows have two lengths: four numbers from FakeAttr, two from FakeEnd. Tests clear the log before
// a draw and compare it whole, so a missing, extra or misplaced callback fails as surely as a
// wrong value.
std::vector<std::vector<int>> g_calls;  // {'a', kind, layer, colour} and {'e', kind}
int g_segments = 0;

void FakeAttr(int kind, int layer, int colour, ObjectId) {
    g_calls.push_back({'a', kind, layer, colour});
}
// The return value carries the kind, so a test can tell both that DrawCurrentEntity hands back the
// end callback's result and which kind the callback was given: kind 13 comes back as 53.
int FakeEnd(int kind) {
    g_calls.push_back({'e', kind});
    return 40 + kind;
}
// Counts calls and ignores the end points; tests that care about coordinates install another
// drawer or call the clipping directly.
void FakeSegment(const Point3*, const Point3*) {
    ++g_segments;
}

// Each test starts with two chained viewports, the three fakes in place of real output, and a
// plain line in the shared entity record. The record, the drawing state and the callbacks are
// globals, so whatever a test changes beyond what TearDown resets it must put back itself.
class EntityDrawTest : public testing::Test {
protected:
    void SetUp() override {
        v1_ = TestViewportList::Add(1, 0);
        v2_ = TestViewportList::Add(2, 0);
        ASSERT_TRUE(v1_ && v2_);
        CurrentViewport = v1_;
        ViewportsChainAll();
        g_calls.clear();
        g_segments = 0;
        // The setter returns the drawer it replaces, which TearDown needs to put back.
        savedSegment_ = EntitySegmentDrawSet(&FakeSegment);
        OutputVector = nullptr;
        OutputAttr = &FakeAttr;
        OutputEnd = &FakeEnd;
        // Copied by value before the assignments below. EntityRecord() gives a reference to the
        // one shared record, so a later copy would save the test's values instead of the earlier
        // ones.
        record_ = EntityRecord();
        EntityRecord().TypeCode = kTypeCodeLine;
        EntityRecord().LayerIndex = 0;
        EntityRecord().Color = 0;
        EntityRecord().LinetypeIndex = 0;
        EntityRecord().EntitiesFollow = 0;
    }
    void TearDown() override {
        EntitySegmentDrawSet(savedSegment_);
        OutputVector = nullptr;
        OutputAttr = nullptr;
        OutputEnd = nullptr;
        // The values go in by position, and the tenth is the inherited linetype, the only one that
        // is not null or zero. A member added to or moved in the record needs this list changed
        // with it.
        EntityDrawState = EntityDrawStateRecord{nullptr, 0, 0, 0, 0, 0, 0, 0, 0, kInheritedLinetypeTop,
                                                0, 0, 0, 0, 0};
        // With -1 no layer in these tests matches the reserved one, so the reserved-layer rule
        // stays out of play.
        ReservedLayerIndex = -1;
        ReservedLayerFlag = 0;
        ChainHold = 0;
        // Only the five fields that SetUp writes are restored. Normal, thickness, elevation, text
        // and array fields keep what a test leaves in them, so a test that depends on them sets
        // them first.
        EntityRecord().TypeCode = record_.TypeCode;
        EntityRecord().LayerIndex = record_.LayerIndex;
        EntityRecord().Color = record_.Color;
        EntityRecord().LinetypeIndex = record_.LinetypeIndex;
        EntityRecord().EntitiesFollow = record_.EntitiesFollow;
    }
    // Puts the state one level deep, as if inside a block with these values. The depth is always
    // 1; a caller that wants only the inherited values must reset it afterwards.
    static void Nest(int layer, int colour, int linetype) {
        EntityDrawState.nestingDepth = 1;
        EntityDrawState.inheritedLayer = static_cast<std::int16_t>(layer);
        EntityDrawState.inheritedColour = static_cast<std::int16_t>(colour);
        EntityDrawState.inheritedLinetype = static_cast<std::int16_t>(linetype);
    }
    TestViewportList list_;
    Viewport* v1_ = nullptr;
    Viewport* v2_ = nullptr;
    SegmentDrawFn savedSegment_ = nullptr;
    LegacyEntityRecord record_{};
};

// Runs one line through each combination of record, inherited and reserved values, and checks the
// effective values three ways: in the callback log, in EntityDrawState and in the returned kind.
TEST_F(EntityDrawTest, EffectiveValuesAtTheTopLevelAndNested) {
    struct Case {
        const char* name;
        int depth, inheritedLayer, inheritedColour, inheritedLinetype;
        int layer, colour, linetype, reserved, reservedFlag;
        int wantLayer, wantColour, wantLinetype, wantKind;
    };
    // Traced for the off layer: the record has layer 0, colour 0 and linetype 32767, the block has
    // layer 8 and colour -4. Layer 0 becomes 8, colour 0 becomes -4 and is passed on as 4 with
    // signFlip set, and linetype 32767 becomes -8 - 1 = -9, the layer encoded as a negative
    // number. Layer 5 gives -6 in the same way.
    const Case cases[] = {
        {"top level: layer 0, by block", 0, 0, 0, 32766, 0, 0, 32766, -1, 0, 0, 0, 32766, 1},
        {"top level: own values", 0, 0, 0, 32766, 4, 3, 2, -1, 0, 4, 3, 2, 1},
        {"by layer linetype on layer 5", 0, 0, 0, 32766, 5, 256, 32767, -1, 0, 5, 256, -6, 1},
        {"nested: layer 0 takes the block's", 1, 8, 2, 3, 0, 0, 32766, -1, 0, 8, 2, 3, 13},
        {"nested: own values stay", 1, 8, 2, 3, 6, 5, 1, -1, 0, 6, 5, 1, 13},
        {"nested: an off layer's colour sign-flipped", 1, 8, -4, 3, 0, 0, 32767, -1, 0, 8, 4, -9, 13},
        {"reserved layer takes the inherited one", 1, 8, 2, 3, 9, 1, 1, 9, 0, 8, 1, 1, 13},
        {"reserved layer kept while its flag is set", 1, 8, 2, 3, 9, 1, 1, 9, 1, 9, 1, 1, 13},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        // Cleared before each case, so a 1 found afterwards was set by this draw and not left from
        // an earlier one.
        EntityDrawState.signFlip = 0;
        // Nest sets the depth to 1, which is what the nested cases want. The top-level branch uses
        // it for the inherited values only and then sets the depth back to 0; the comma keeps both
        // steps under the else.
        if (c.depth)
            Nest(c.inheritedLayer, c.inheritedColour, c.inheritedLinetype);
        else
            Nest(0, 0, 32766), EntityDrawState.nestingDepth = 0;
        ReservedLayerIndex = static_cast<std::int16_t>(c.reserved);
        ReservedLayerFlag = static_cast<std::int16_t>(c.reservedFlag);
        EntityRecord().LayerIndex = static_cast<std::int16_t>(c.layer);
        EntityRecord().Color = static_cast<std::int16_t>(c.colour);
        EntityRecord().LinetypeIndex = static_cast<std::int16_t>(c.linetype);
        EXPECT_EQ(40 + c.wantKind, DrawCurrentEntity()) << c.name;
        EXPECT_EQ(c.wantLinetype, EntityDrawState.effectiveLinetype) << c.name;
        // Exactly one attribute call followed by one end call, both with the same kind: 1 for a
        // line at the top level, 13 for a nested one.
        const std::vector<std::vector<int>> want{{'a', c.wantKind, c.wantLayer, c.wantColour}, {'e', c.wantKind}};
        EXPECT_EQ(want, g_calls) << c.name;
        EXPECT_EQ(c.inheritedColour < 0 ? 1 : 0, EntityDrawState.signFlip) << c.name;
    }
    // The counter is not cleared inside the loop, so the total equals the number of cases only if
    // none of them drew twice or not at all.
    EXPECT_EQ(static_cast<int>(std::size(cases)), g_segments) << "each line drawn once";
}

// Draws each entity twice, first with the viewports chained and then with an empty chain, to show
// which kinds change when no viewport is left to draw in.
TEST_F(EntityDrawTest, KindsAndTheSkipAdjustment) {
    struct Case {
        int type, follows, depth, kind, emptiedKind;
    };
    // Only three rows change: a top-level block reference goes from 5 to 29, or from 18 to 2 when
    // entities follow, and a dimension from 27 to 29. A nested block reference with entities
    // following keeps 19.
    const Case cases[] = {
        {kTypeCodeLine, 0, 0, 1, 1},        {kTypeCodeLine, 0, 1, 13, 13},
        {kTypeCodePolyline, 0, 0, 2, 2},    {kTypeCodeVertex, 0, 1, 15, 15},
        {kTypeCodeSeqEnd, 0, 0, 4, 4},      {kTypeCodeBlockRef, 0, 0, 5, 29},
        {kTypeCodeBlockRef, 1, 0, 18, 2},   {kTypeCodeBlockRef, 1, 1, 19, 19},
        {kTypeCodeAttribute, 0, 0, 25, 25}, {kTypeCodeDimension, 0, 0, 27, 29},
        {kTypeCodeBlockEnd, 0, 1, 20, 20},  {kTypeCodeBlockEnd, 0, 2, 21, 21},
    };
    for (const Case& c : cases) {
        EntityRecord().TypeCode = static_cast<std::int16_t>(c.type);
        EntityRecord().EntitiesFollow = static_cast<std::int16_t>(c.follows);
        // Only the depth is set. The inherited layer and colour stay 0, which is why the wanted
        // attribute row below ends in 0, 0 for nested cases too.
        EntityDrawState.nestingDepth = static_cast<std::int16_t>(c.depth);
        EXPECT_EQ(40 + c.kind, DrawCurrentEntity()) << c.type;
        // Moving only the head leaves the links between the viewports intact, so putting it back
        // restores the whole chain for the next case.
        Viewport* const head = ActiveChainHead;
        ActiveChainHead = nullptr;  // no viewport left: the kind is adjusted, nothing drawn
        g_calls.clear();
        EXPECT_EQ(40 + c.emptiedKind, DrawCurrentEntity()) << c.type;
        // The adjustment falls between the two callbacks: the attribute call still gets the
        // original kind and only the end call gets the changed one. For the plain block reference
        // the log is kind 5, then kind 29, and the result 69.
        EXPECT_EQ((std::vector<std::vector<int>>{{'a', c.kind, 0, 0}, {'e', c.emptiedKind}}), g_calls) << c.type;
        ActiveChainHead = head;
    }
    // Two rows are lines, and each counts once from its first draw; the draws with an empty chain
    // add nothing.
    EXPECT_EQ(2, g_segments) << "only the lines with a viewport drew";
}

TEST_F(EntityDrawTest, ThePerTypeTableAndErasedEntities) {
    // Types without a primitive draw nothing; an erased entity calls no callback.
    for (int type : {3, 7, 8, 26, 40, -1}) {
        EntityRecord().TypeCode = static_cast<std::int16_t>(type);
        g_calls.clear();
        DrawCurrentEntity();
        // Two calls are the attribute and end pair, which is made even for a type that has nothing
        // to draw. Type -1 stands for an erased entity and leaves the log empty.
        EXPECT_EQ(type < 0 ? 0u : 2u, g_calls.size()) << type;
    }
    EXPECT_EQ(0, g_segments);
    // Static, so the lambda can reach it without a capture; the same is done for the other hooks
    // in these tests.
    static int circles = 0;
    // The loop above showed that type 3 draws nothing by default, so the count of 1 comes from
    // this entry alone. The old entry goes back at once because the table outlives the test.
    const EntityPrimitiveFn old = EntityPrimitiveSet(3, [] { return ++circles; });
    EntityRecord().TypeCode = 3;
    DrawCurrentEntity();
    EXPECT_EQ(1, circles);
    EntityPrimitiveSet(3, old);
    EntityRecord().TypeCode = kTypeCodePoint;
    DrawCurrentEntityPlain();
    // The loop left the count at 0, so the point accounts for exactly one segment, drawn through
    // the segment drawer even in the plain variant.
    EXPECT_EQ(1, g_segments);
    EXPECT_EQ(&FakeAttr, OutputAttr) << "the callbacks come back";
}

TEST_F(EntityDrawTest, SegmentsAreClippedToTheWindow) {
    double* w = CurrentViewport->limitWindow;
    // Low and high bounds in pairs: both axes run from 0 to 10.
    w[0] = 0, w[1] = 10, w[2] = 0, w[3] = 10;
    struct Case {
        double x0, y0, x1, y1;
        int inside;
        double cx0, cy0, cx1, cy1;
    };
    // The second row is cut at both ends, from x -5..15 to 0..10. The fourth spans the window's
    // whole height but lies left of it, so it must be rejected on x alone. The last runs corner to
    // corner and keeps its ends, as the edge counts as inside. The zeros after a rejected segment
    // are fillers.
    const Case cases[] = {
        {1, 1, 9, 9, 1, 1, 1, 9, 9},     {-5, 5, 15, 5, 1, 0, 5, 10, 5},
        {5, -5, 5, 5, 1, 5, 0, 5, 5},    {-5, -5, -1, 20, 0, 0, 0, 0, 0},
        {11, 11, 20, 20, 0, 0, 0, 0, 0}, {0, 0, 10, 10, 1, 0, 0, 10, 10},
    };
    for (const Case& c : cases) {
        double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        ClippedFlag = 0;
        ASSERT_EQ(c.inside, ClipSegmentToView(&x0, &y0, &x1, &y1));
        // The flag reports a segment thrown away, not one shortened: the row cut at both ends
        // still leaves it 0.
        EXPECT_EQ(!c.inside, ClippedFlag);
        if (!c.inside) continue;
        EXPECT_DOUBLE_EQ(c.cx0, x0);
        EXPECT_DOUBLE_EQ(c.cy0, y0);
        EXPECT_DOUBLE_EQ(c.cx1, x1);
        EXPECT_DOUBLE_EQ(c.cy1, y1);
    }
}

// The saved drawing state starts a clean one and comes back whole; the override makes a block reference's
// values the inherited ones and computes an array's steps; the mode flags follow.
TEST_F(EntityDrawTest, StateSaveRestoreAndTheOverride) {
    Nest(4, 5, 6);
    EntityDrawState.specialModeA = 1;
    EntityDrawState.specialModeC = 1;
    const Vector3 shift(1, 2, 3);
    EntityMatrixTranslate(&shift);
    Transform34 pushed;
    TransformSetIdentity(&pushed);
    EntityMatrixSet(&pushed);
    const int depth = EntityMatrixDepth();
    // A copy, not a pointer, because the save below replaces the current matrix with the identity.
    const Transform34 matrix = *EntityMatrix();
    EXPECT_EQ(1, DrawModeFlags());
    DrawAttrState* saved = DrawAttrStateSave();
    EXPECT_EQ(1, DrawAttrNesting);
    EXPECT_EQ(0, EntityMatrixDepth()) << "an empty save stack";
    EXPECT_EQ(0, EntityMatrix()->mask) << "the identity";
    // The special modes set above gave 1, so the save has to clear them as well as the matrix
    // stack, while the inherited layer, colour and linetype carry on into the clean state.
    EXPECT_EQ(0, DrawModeFlags());
    EXPECT_EQ(4, EntityDrawState.inheritedLayer) << "the inherited values stay";

    LegacyEntityRecord& r = EntityRecord();
    r.LayerIndex = 7, r.Color = 3, r.LinetypeIndex = 2;
    // A quarter turn makes the steps easy to trace: the column step (10, 0) turns to (0, 10) and
    // the row step (0, 20) to (-20, 0). The checks use a tolerance because the cosine of this
    // angle is not exactly zero in floating point.
    r.Columns = 2, r.Rows = 3, r.SpanWidth = 10, r.SpanHeight = 20, r.InsertRotation = std::acos(-1.0) / 2;
    r.Normal[0] = 0, r.Normal[1] = 0, r.Normal[2] = 1;
    DrawAttrOverrideBegin(kNullObjectId);
    EXPECT_EQ(2, DrawModeFlags());
    EXPECT_EQ(7, EntityDrawState.inheritedLayer);
    EXPECT_EQ(3, EntityDrawState.inheritedColour);
    EXPECT_EQ(2, EntityDrawState.inheritedLinetype);
    EXPECT_NEAR(0.0, DrawOverride.columnStep.x, 1e-12);
    EXPECT_NEAR(10.0, DrawOverride.columnStep.y, 1e-12);
    EXPECT_NEAR(-20.0, DrawOverride.rowStep.x, 1e-12);
    EXPECT_NEAR(0.0, DrawOverride.rowStep.y, 1e-12);
    EXPECT_EQ(2, DrawOverride.columns);
    EXPECT_EQ(3, DrawOverride.rows);
    DrawAttrOverrideEnd();
    EXPECT_EQ(0, DrawModeFlags());
    EXPECT_EQ(4, EntityDrawState.inheritedLayer);
    // The first end has already brought back 4, 5, 6; the second must not restore anything over
    // them.
    DrawAttrOverrideEnd();  // a second end changes nothing
    EXPECT_EQ(5, EntityDrawState.inheritedColour);
    // A global of its own, outside EntityDrawState, giving the same flag value 2 as an active
    // override. TearDown does not reset it, so it is cleared here.
    SpecialModeB = 1;
    EXPECT_EQ(2, DrawModeFlags());
    SpecialModeB = 0;

    DrawAttrStateRestore(saved);
    EXPECT_EQ(0, DrawAttrNesting);
    EXPECT_EQ(depth, EntityMatrixDepth());
    // Compared bit for bit: the restored matrix has to be the saved one itself, not one worked out
    // again with rounding.
    EXPECT_EQ(0, std::memcmp(matrix.m, EntityMatrix()->m, sizeof matrix.m));
    EXPECT_EQ(1, EntityDrawState.specialModeC);
    EXPECT_EQ(1, DrawModeFlags());
    r.Columns = r.Rows = 0;
    // TearDown leaves the matrix stack alone. Popping until nothing is left and then setting the
    // identity keeps this test's translation out of later ones.
    while (EntityMatrixPop()) {
    }
    TransformSetIdentity(EntityMatrix());
}

// The coordinate-system transform is pushed only for a normal other than world z; the thickness vector
// follows it, and each viewport learns whether the thickness is under a pixel there.
TEST_F(EntityDrawTest, CoordinateSystemAndThickness) {
    TransformSetIdentity(EntityMatrix());
    LegacyEntityRecord& r = EntityRecord();
    r.Normal[0] = 0, r.Normal[1] = 0, r.Normal[2] = 1;
    r.Thickness = 0;
    EXPECT_EQ(0, EntityCoordSysMatrix());
    EXPECT_EQ(0, EntityCoordSysBegin());
    EXPECT_EQ(0, EntityDrawState.thicknessFlag);
    // With identity views a drawing unit is a view unit, so the pixel sizes below decide the
    // result: a thickness of 0.5 is half a pixel in v1_ at 1.0 units a pixel and five pixels in
    // v2_ at 0.1.
    for (Viewport* v : {v1_, v2_}) TransformSetIdentity(&v->viewMatrix());
    v1_->unitsPerVirtualPixelX = v1_->unitsPerVirtualPixelY = 1.0;
    v2_->unitsPerVirtualPixelX = v2_->unitsPerVirtualPixelY = 0.1;
    r.Normal[0] = 1, r.Normal[2] = 0;
    r.Thickness = 0.5;
    const int depth = EntityMatrixDepth();
    EXPECT_EQ(1, EntityCoordSysBegin());
    EXPECT_EQ(depth + 1, EntityMatrixDepth());
    Transform34 plane;
    const Vector3 normal(1, 0, 0);
    TransformFromNormal(&plane, &normal);
    // The matrix was the identity when the test began, so the pushed one must equal the plane's
    // own transform exactly.
    EXPECT_EQ(0, std::memcmp(plane.m, EntityMatrix()->m, sizeof plane.m));
    EXPECT_EQ(1, EntityDrawState.thicknessFlag);
    EXPECT_NEAR(0.5, ThicknessVector.x, 1e-12) << "along the normal";
    EXPECT_EQ(1, v1_->thinThickness);
    EXPECT_EQ(0, v2_->thinThickness);
    // Changes the mode only, so the same half-pixel thickness that was thin a moment ago now has
    // to give 0.
    v1_->viewMode = kViewModePerspective;
    ThicknessPixelTest();
    EXPECT_EQ(0, v1_->thinThickness) << "never thin in perspective";
    v1_->viewMode = 0;
    // EntityCoordSysBegin returned 1, meaning it pushed a matrix, and the matching pop is left to
    // the caller.
    EntityMatrixPop();
    r.Normal[0] = 0, r.Normal[2] = 1;
    r.Thickness = 0;
    EntityDrawState.thicknessFlag = 0;

    // The linetype to draw with.
    LegacyTableEntry layer{};
    layer.colorIndex = 1;
    layer.linetypeIndex = 3;
    LayerColourEntryUpdate(5, &layer);
    // -6 stands for by layer on layer 5, since 6 - 1 = 5, and finds that layer's linetype 3 in the
    // colour table. The by-block value 32766 comes out as 0, and an ordinary index such as 4 as
    // itself.
    const std::vector<std::pair<int, int>> linetypes{{-6, 3}, {32766, 0}, {4, 4}};
    for (const auto& [effective, want] : linetypes) {
        EntityDrawState.effectiveLinetype = static_cast<std::int16_t>(effective);
        EXPECT_EQ(want, EffectiveLinetypeIndex()) << effective;
    }
    LayerColourTableClear();
}

TEST_F(EntityDrawTest, BoxesOutsideTheViewportAndWithinTheLimits) {
    TransformSetIdentity(&v1_->viewMatrix());
    double* w = v1_->limitWindow;
    w[0] = 0, w[1] = 10, w[2] = 0, w[3] = 10;
    CurrentViewport = v1_;
    struct Case {
        double x0, y0, x1, y1;
        int thickness;
        int outside;
    };
    // The last row repeats the first with a thickness. Its base covers x -5..-1, outside the
    // window, but the upper corners 8 further on cover 3..7, inside it, so the box counts as
    // visible.
    const Case cases[] = {
        {-5, 1, -1, 3, 0, 1}, {11, 1, 15, 3, 0, 1},   {1, -5, 3, -1, 0, 1}, {1, 12, 3, 15, 0, 1},
        {-5, 1, 5, 3, 0, 0},  {-5, -5, -1, 20, 0, 1}, {-5, 0, 0, 3, 0, 0},  // on the edge: inside
        {-5, 1, -1, 3, 1, 0},                                               // the thickness reaches in
    };
    for (const Case& c : cases) {
        EntityDrawState.thicknessFlag = static_cast<std::int16_t>(c.thickness);
        Point3 corners[8] = {Point3(c.x0, c.y0, 0), Point3(c.x1, c.y0, 0), Point3(c.x1, c.y1, 0),
                             Point3(c.x0, c.y1, 0)};
        // The upper corners are moved along x rather than z because the view is the identity: a
        // shift in z would not move them within the window, and the last case would prove nothing.
        // Without the thickness flag these four corners must be ignored.
        for (int i = 0; i < 4; ++i) corners[4 + i] = Point3(corners[i].x + 8, corners[i].y, 0);
        EXPECT_EQ(c.outside, BoxOutsideViewport(corners)) << c.x0 << " " << c.y0 << " " << c.thickness;
    }
    EntityDrawState.thicknessFlag = 0;

    ViewGeometryServices services;
    services.spaceBounds = [](int, SpaceBounds* out) {
        *out = SpaceBounds{};
        out->limitsMin = Point2(0, 0);
        out->limitsMax = Point2(100, 100);
    };
    const ViewGeometryServices saved = ViewGeometryServicesSet(services);
    // A minimum above the maximum marks an empty box. The first points must replace it rather than
    // join it, or the minimum would come out as 0 instead of 1.
    const double empty[6] = {0, 0, 0, -1, -1, -1};
    std::memcpy(DrawExtentsBox, empty, sizeof empty);
    const Point3 inside[4] = {Point3(1, 1, 0), Point3(5, 1, 0), Point3(5, 5, 2), Point3(1, 5, 0)};
    EXPECT_EQ(0, ExtentsWithinLimits(inside));
    EXPECT_EQ((std::vector<double>{1, 1, 0, 5, 5, 2}),
              std::vector<double>(DrawExtentsBox, DrawExtentsBox + 6));
    const Point3 beyond[4] = {Point3(1, 1, 0), Point3(150, 1, 0), Point3(150, 5, 0), Point3(1, 5, 0)};
    // x 150 is beyond the limit of 100, so the result is 1, and the box must still hold the values
    // from the call before.
    EXPECT_EQ(1, ExtentsWithinLimits(beyond));
    EXPECT_EQ((std::vector<double>{1, 1, 0, 5, 5, 2}),
              std::vector<double>(DrawExtentsBox, DrawExtentsBox + 6))
        << "the box is put back";
    ViewGeometryServicesSet(saved);
}

// Moving the record: a line in world coordinates, a circle in its plane with the z into the elevation, an
// object entity through its hook; nothing without the flag.
TEST_F(EntityDrawTest, TheRecordMovesByTheDisplacement) {
    LegacyEntityRecord& r = EntityRecord();
    EntityDisplacement = Vector3(1, 2, 3);
    DisplacementFlag = 0;
    r.TypeCode = kTypeCodeLine;
    r.P1 = Point3(0, 0, 0);
    r.P2 = Point3(5, 5, 0);
    // Without the flag the call reports 0 and leaves the points where they were, although a
    // displacement is set.
    EXPECT_EQ(0, EntityRecordTranslate());
    EXPECT_EQ(0.0, r.P1.x);
    DisplacementFlag = 1;
    r.Elevation = 0;
    EXPECT_EQ(1, EntityRecordTranslate());
    EXPECT_EQ((std::vector<double>{1, 2, 0, 6, 7, 0}),
              (std::vector<double>{r.P1.x, r.P1.y, r.P1.z, r.P2.x, r.P2.y, r.P2.z}));
    EXPECT_EQ(0.0, r.Elevation) << "a line moves in world coordinates";
    r.TypeCode = kTypeCodeCircle;
    r.Center = Point3(0, 0, 0);
    // In this plane the x axis points along world -x and the normal along world -z, while y is
    // unchanged. The displacement (1, 2, 3) therefore becomes -1 and 2 in the centre and -3 in the
    // elevation.
    r.Normal[0] = 0, r.Normal[1] = 0, r.Normal[2] = -1;  // the plane seen from below: x turns round
    EXPECT_EQ(1, EntityRecordTranslate());
    EXPECT_NEAR(-1.0, r.Center.x, 1e-12);
    EXPECT_NEAR(2.0, r.Center.y, 1e-12);
    EXPECT_NEAR(-3.0, r.Elevation, 1e-12);
    static Vector3 handed;
    r.TypeCode = kTypeCodeObjectEntity;
    const ObjectEntityTranslateFn old = ObjectEntityTranslateSet([](const Vector3* d) { handed = *d; });
    EXPECT_EQ(1, EntityRecordTranslate());
    EXPECT_EQ(3.0, handed.z);
    ObjectEntityTranslateSet(old);
    // EntityDisplacement can keep its value, since nothing moves while the flag is 0; the normal
    // and elevation are put back because TearDown does not restore them.
    DisplacementFlag = 0;
    r.Normal[2] = 1;
    r.Elevation = 0;
}

// Texts: nothing until the style's fonts load; then culled by their box, one segment where they are too
// small to read, the outline with quick text, else the text drawing itself. Object entities draw through
// their hook.
int g_textDraws = 0;
TEST_F(EntityDrawTest, TextsAndObjectEntities) {
    LegacyEntityRecord& r = EntityRecord();
    r.TypeCode = kTypeCodeText;
    r.TextPoint = Point3(2, 2, 0);
    r.Elevation = 0;
    r.Thickness = 0;
    r.Normal[0] = r.Normal[1] = 0, r.Normal[2] = 1;
    r.TextHeight = 1;
    TransformSetIdentity(EntityMatrix());
    for (Viewport* v : {v1_, v2_}) {
        TransformSetIdentity(&v->viewMatrix());
        v->limitWindow[0] = 0, v->limitWindow[1] = 10, v->limitWindow[2] = 0, v->limitWindow[3] = 10;
        v->unitsPerVirtualPixelX = v->unitsPerVirtualPixelY = 0.01;
        v->viewMode = 0;
    }
    DrawCurrentEntity();
    EXPECT_EQ(0, g_segments) << "no font loaded";

    ShapeFontServices fonts;
    fonts.fontsLoad = [](int) { return 1; };
    const ShapeFontServices savedFonts = ShapeFontServicesSet(fonts);
    TextDrawSeams seams;
    // Adds the draw argument instead of counting calls, so a call that passes 0 does not count as
    // a drawn text.
    seams.drawString = [](const char*, int, int, int draw) {
        g_textDraws += draw;
        return 1;
    };
    seams.boxCorners = [](Point3 c[4]) {
        c[0] = Point3(0, 0, 0), c[1] = Point3(4, 0, 0), c[2] = Point3(4, 1, 0), c[3] = Point3(0, 1, 0);
    };
    // Scales by the text height and moves to the insertion point, leaving the other arguments
    // unused. With height 1 at (2, 2) the 4 by 1 box from boxCorners lands on x 2..6, y 2..3,
    // inside the window.
    seams.withFont = [](Transform34* out, double, double height, const Point3* at, double, double, int) {
        TransformSetIdentity(out);
        out->m[0][0] = out->m[1][1] = out->m[2][2] = height;
        SetTransformTranslation(out, at);
    };
    const TextDrawSeams savedSeams = TextDrawSeamsSet(seams);
    struct Case {
        const char* name;
        double x, pixel;
        int quick;
        int wantSegments, wantDraws, wantClipped;
    };
    // The pixel size decides legibility: a height of 1 is 100 pixels at 0.01 units a pixel and a
    // fifth of a pixel at 5.0. Quick text draws the box's four sides instead. At x 50 the box lies
    // beyond the window's 10 in both viewports, so nothing is drawn and ClippedFlag is set. A
    // legible text is drawn once for the whole chain, not once per viewport.
    const Case cases[] = {
        {"legible in both", 2, 0.01, 0, 0, 1, 0},
        {"quick text: the outline", 2, 0.01, 1, 4, 0, 0},
        {"too small: one segment", 2, 5.0, 0, 1, 0, 0},
        {"outside both", 50, 0.01, 0, 0, 0, 1},
    };
    ExtentsTracking = 1;
    const double empty[6] = {0, 0, 0, -1, -1, -1};
    std::memcpy(DrawExtentsBox, empty, sizeof empty);
    for (const Case& c : cases) {
        g_segments = 0;
        g_textDraws = 0;
        ClippedFlag = 0;
        r.TextPoint = Point3(c.x, 2, 0);
        QuickTextSetting = static_cast<std::int16_t>(c.quick);
        for (Viewport* v : {v1_, v2_}) v->unitsPerVirtualPixelX = v->unitsPerVirtualPixelY = c.pixel;
        const int depth = EntityMatrixDepth();
        DrawCurrentEntity();
        EXPECT_EQ(c.wantSegments, g_segments) << c.name;
        EXPECT_EQ(c.wantDraws, g_textDraws) << c.name;
        EXPECT_EQ(c.wantClipped, ClippedFlag) << c.name;
        // Whatever matrices a text pushes must be popped again on every path, the culled and the
        // simplified ones included.
        EXPECT_EQ(depth, EntityMatrixDepth()) << c.name;
        EXPECT_EQ(v1_, ActiveChainHead) << c.name << ": the chain comes back";
        EXPECT_EQ(v2_, ActiveChainHead->chainNext) << c.name;
    }
    // The minimum x is 50, not 2: the three texts at x 2 added no box of their own here, and only
    // the culled one did.
    EXPECT_EQ((std::vector<double>{50, 2, 0, 54, 3, 0}),
              std::vector<double>(DrawExtentsBox, DrawExtentsBox + 6))
        << "the culled text's box still grows the extents";
    ExtentsTracking = 0;
    QuickTextSetting = 0;
    TextDrawSeamsSet(savedSeams);
    ShapeFontServicesSet(savedFonts);

    static int objects = 0;
    r.TypeCode = kTypeCodeObjectEntity;
    // Drawn before a hook is installed, to show that an object entity without one is passed over;
    // the second draw supplies the count of 1.
    DrawCurrentEntity();
    const ObjectEntityDrawFn old = ObjectEntityDrawSet([] { return ++objects; });
    DrawCurrentEntity();
    EXPECT_EQ(1, objects);
    ObjectEntityDrawSet(old);
}

// Lines and a point regenerated into two tiled viewports of different scales: the redraw from the lists
// gives the driver the calls the regeneration gave; a layer switched off and on changes the redraw only.
TEST_F(EntityDrawTest, RegeneratedListsRedrawTheSameAndFollowTheLayers) {
    RecordingDriver driver;
    TransformSetIdentity(EntityMatrix());
    TestViewportList::ScaledViews({v1_, v2_});
    for (Viewport* v : {v1_, v2_}) {
        CurrentViewport = v;
        DisplayListStart();
    }
    driver.Clear();  // the lists' start cleared each viewport's area
    CurrentViewport = v1_;
    // Swaps the counting fake for the real drawer, so segments pass through the viewports and the
    // writer callbacks to both the driver and the lists.
    EntitySegmentDrawSet(&SegmentDraw3d);
    OutputCallbacksWriterInstall();
    LayerColourSet(2, 6);
    LayerColourSet(3, 5);

    struct Entity {
        int type, layer, colour;
        Point3 from, to;
    };
    // The first line has colour 256 and takes layer 2's colour 6. The second has its own colour 4
    // and lies on layer 3, which lets the later layer switch show that the layer, not the entity's
    // colour, decides visibility.
    const Entity entities[] = {
        {kTypeCodeLine, 2, 256, Point3(1, 2, 0), Point3(30, 40, 0)},
        {kTypeCodeOldLine, 3, 4, Point3(-50, 10, 0), Point3(50, 10, 0)},  // clipped at the left edge
        {kTypeCodePoint, 0, 1, Point3(7, 8, 0), Point3(0, 0, 0)},
        {kTypeCodeLine, 3, 0, Point3(200, 200, 0), Point3(300, 300, 0)},  // outside: nothing drawn
    };
    std::vector<std::vector<std::uint32_t>> chunks;  // per entity, each viewport's chunk start
    for (const Entity& e : entities) {
        EntityRecord().TypeCode = static_cast<std::int16_t>(e.type);
        EntityRecord().LayerIndex = static_cast<std::int16_t>(e.layer);
        EntityRecord().Color = static_cast<std::int16_t>(e.colour);
        EntityRecord().P1 = e.from;
        EntityRecord().P2 = e.to;
        EXPECT_EQ(0, DrawCurrentEntity());
        // Read after the draw, when the entity's chunk is closed, so these are the offsets from
        // which redraw can play back exactly this entity in each viewport.
        chunks.push_back({v1_->displayList.chunkStart, v2_->displayList.chunkStart});
    }
    const std::vector<std::string> regenerated = driver.Calls();
    ASSERT_EQ(6u, regenerated.size()) << "three items in each viewport";
    // The views scale by 2 and 4: (1, 2)-(30, 40) becomes 2 4 60 80 in the first and 4 8 120 160
    // in the second. The third call is the line from x -50, cut at 0 and then doubled to 0 20 100
    // 20.
    EXPECT_EQ("vector 2 4 60 80 6 0 0 0", regenerated[0]);
    EXPECT_EQ("vector 4 8 120 160 6 0 0 0", regenerated[1]);
    EXPECT_EQ("vector 0 20 100 20 4 0 0 0", regenerated[2]);

    // Copies each viewport's list from its start to listEnd. The reader works on the current
    // viewport, which is therefore switched for each copy.
    const auto listBytes = [] {
        std::vector<std::vector<std::uint8_t>> all;
        for (Viewport* v : {ViewportListHead, ViewportListHead->next}) {
            std::vector<std::uint8_t> bytes(v->displayList.listEnd);
            CurrentViewport = v;
            EXPECT_EQ(0, DisplayListReadAt(0, 0, bytes.data(), bytes.size()));
            all.push_back(bytes);
        }
        return all;
    };
    // Plays the chunks back entity by entity and, within each, first v1_ and then v2_. This is the
    // order in which the regeneration reached the driver, so the two call lists can be compared
    // directly. Only the calls added since the start of the replay are returned.
    const auto redraw = [&] {
        const std::size_t before = driver.Calls().size();
        for (const auto& starts : chunks) {
            for (int i = 0; i < 2; ++i) {
                CurrentViewport = i == 0 ? v1_ : v2_;
                DisplayListPositionAt(starts[static_cast<std::size_t>(i)], 0, 0);
                while (DisplayListRead() == 0) DisplayListApplyAttrs();
            }
        }
        return std::vector<std::string>(driver.Calls().begin() + static_cast<long>(before), driver.Calls().end());
    };
    const auto lists = listBytes();
    EXPECT_EQ(regenerated, redraw());
    // A negative colour switches the layer off. Of the six calls, the two for the old line on
    // layer 3 drop out; the other line on that layer was outside both views and had none to lose.
    LayerColourSet(3, -5);
    const auto off = redraw();
    EXPECT_EQ(4u, off.size()) << "the items of layer 3 are left out";
    EXPECT_EQ(std::string::npos, off[0].find(" 4 0 0 0"));
    LayerColourSet(3, 5);
    EXPECT_EQ(regenerated, redraw());
    // The same bytes after three replays show that visibility is looked up in the layer table at
    // redraw time and is not stored in the lists.
    EXPECT_EQ(lists, listBytes()) << "the lists never change";
    OutputVector = nullptr;
    // TearDown touches neither the current viewport nor the layer colours, so this test resets
    // both.
    CurrentViewport = &OverallPaperView;
    LayerColourTableClear();
}

}  // namespace entity_draw_test
}  // namespace drafter

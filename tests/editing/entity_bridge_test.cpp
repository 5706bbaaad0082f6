// Tests of the bridge between entities and the current-entity record: every class filled into the record
// and written back into a fresh object of its class gives the same record again; the mapping quirks
// (3-D polyline curve kinds, vertex flag masks, dimension flags, kept elevation and thickness, colours that
// never cross, block begin); the layer and linetype caches; and the fatal reports.
#include "editing/entity_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/tables/block_markers.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_open.h"
#include "editing/current_entity.h"
#include "entities/arc.h"
#include "entities/attribute.h"
#include "entities/block_reference.h"
#include "entities/circle.h"
#include "entities/dimension.h"
#include "entities/dimension_kinds.h"
#include "entities/face.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/line.h"
#include "entities/point.h"
#include "entities/polyface_record.h"
#include "entities/polygon_mesh.h"
#include "entities/polyline.h"
#include "entities/quad.h"
#include "entities/seq_end.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "entities/vertex.h"
#include "entities/viewport_entity.h"
#include "foundation/memory.h"
#include "tests/editing/legacy_table_world.h"

namespace drafter {
namespace entity_bridge_test {

using testing::ExitedWithCode;
using testing::HasSubstr;

// A block marker's public object (the markers have no public class of their own).
class MarkerObject : public ApiEntity {
public:
    // The flag picks which marker implementation is attached. The block-begin test casts the
    // result to EntityBlockBeginImpl, which holds only for true; the BlockEnd case passes false.
    explicit MarkerObject(bool begin) : ApiEntity(PlainTag{}) {
        SetImpl(begin ? EntityBlockBeginImplCreate(this) : EntityBlockEndImplCreate(this));
    }
};

// The record emptied: owned texts freed, the extended-data list released, every field cleared.
void RecordClear() {
    // The record is one shared object reached through EntityRecord(), so whatever a test leaves in
    // it is still there for the next fill. Tests call this between two fills whenever a leftover
    // value could pass for a fresh one.
    LegacyEntityRecord& r = EntityRecord();
    for (char** text : {&r.TextString, &r.PromptString, &r.TagString, &r.DimensionText, &r.BlockExtraText,
                        &r.BlockName})
        StrDupInto(nullptr, text);
    LegacyExtDataHolderRelease(&r.ExtData);
    // This has to come after the releases above. The assignment overwrites the text pointers and
    // the extended-data holder, so anything they still owned would be lost without being freed.
    r = LegacyEntityRecord{};
}

// Every field that carries an entity's properties, as text (type code, handle, list and owner left out:
// the tests check them where they matter).
std::vector<std::string> Describe(const LegacyEntityRecord& r) {
    // Each entry is "name=value", pushed in a fixed order, so two descriptions can be compared
    // position by position, as Changed does. Points print with six decimals and other reals with
    // six significant digits, so a smaller difference between two records does not show.
    std::vector<std::string> out;
    auto put = [&out](const char* name, const auto& value) {
        std::ostringstream s;
        s << name << "=" << value;
        out.push_back(s.str());
    };
    auto point = [&put](const char* name, const Point3& p) {
        put(name, std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z));
    };
    // A null text gets a word of its own because streaming a null char pointer is not allowed, and
    // because null and the empty string must stay distinguishable in the comparison.
    auto text = [&put](const char* name, const char* t) { put(name, t ? t : "(null)"); };
// The macros turn the member's own name into the text before the equals sign. The touched lists in
// Cases() are matched against these names, so renaming a record field means changing those lists
// too.
#define DRAFTER_FIELD(f) put(#f, r.f)
#define DRAFTER_POINT(f) point(#f, r.f)
    DRAFTER_FIELD(LayerIndex);
    DRAFTER_FIELD(Color);
    DRAFTER_FIELD(LinetypeIndex);
    DRAFTER_FIELD(EntitiesFollow);
    DRAFTER_FIELD(PaperSpace);
    DRAFTER_FIELD(Invisible);
    DRAFTER_FIELD(Elevation);
    DRAFTER_FIELD(Thickness);
    DRAFTER_FIELD(LinetypeScale);
    DRAFTER_POINT(P1);
    DRAFTER_POINT(P2);
    DRAFTER_POINT(P3);
    DRAFTER_POINT(P4);
    DRAFTER_POINT(P5);
    DRAFTER_POINT(P6);
    DRAFTER_POINT(P7);
    DRAFTER_POINT(P8);
    DRAFTER_POINT(Center);
    DRAFTER_POINT(TextPoint);
    DRAFTER_POINT(AlignPoint);
    DRAFTER_POINT(BlockBase);
    DRAFTER_POINT(ArcPoint);
    DRAFTER_POINT(TextMidpoint);
    DRAFTER_FIELD(Radius);
    DRAFTER_FIELD(SpanWidth);
    DRAFTER_FIELD(SpanHeight);
    DRAFTER_FIELD(TextHeight);
    DRAFTER_FIELD(LeaderLength);
    DRAFTER_FIELD(DefaultStartWidth);
    DRAFTER_FIELD(DefaultEndWidth);
    DRAFTER_FIELD(Rotation);
    DRAFTER_FIELD(StartAngle);
    DRAFTER_FIELD(EndAngle);
    DRAFTER_FIELD(InsertRotation);
    DRAFTER_FIELD(TangentDirection);
    DRAFTER_FIELD(DimRotation);
    DRAFTER_FIELD(Columns);
    DRAFTER_FIELD(Rows);
    DRAFTER_FIELD(BlockIndex);
    DRAFTER_FIELD(MeshCountM);
    DRAFTER_FIELD(MeshCountN);
    DRAFTER_FIELD(SmoothCountM);
    DRAFTER_FIELD(SmoothCountN);
    DRAFTER_FIELD(CurveKind);
    // All entries of the array share one name. The comparison still works by position, but Changed
    // can return "FaceVertex" several times; the superset check accepts such repeats. Scale and
    // Normal below behave the same way.
    for (const std::int16_t number : r.FaceVertex) put("FaceVertex", number);
    DRAFTER_FIELD(ViewportIndex);
    text("TextString", r.TextString);
    text("PromptString", r.PromptString);
    text("TagString", r.TagString);
    text("DimensionText", r.DimensionText);
    text("BlockExtraText", r.BlockExtraText);
    text("BlockName", r.BlockName);
    for (const double s : r.Scale) put("Scale", s);
    DRAFTER_FIELD(TextGenFlags);
    DRAFTER_FIELD(AttributeFlags);
    DRAFTER_FIELD(PolylineFlags);
    DRAFTER_FIELD(VertexFlags);
    DRAFTER_FIELD(ShapeNumber);
    DRAFTER_FIELD(ShapeStyleIndex);
    DRAFTER_FIELD(HorizontalAlign);
    DRAFTER_FIELD(VerticalAlign);
    DRAFTER_FIELD(TextStyleIndex);
    DRAFTER_FIELD(FieldLength);
    DRAFTER_FIELD(DimensionFlags);
    DRAFTER_FIELD(WidthFactor);
    DRAFTER_FIELD(ObliqueAngle);
    DRAFTER_FIELD(DimObliqueAngle);
    DRAFTER_FIELD(DimTextRotation);
    DRAFTER_FIELD(VertexStartWidth);
    DRAFTER_FIELD(VertexEndWidth);
    DRAFTER_FIELD(Bulge);
    for (const double n : r.Normal) put("Normal", n);
    DRAFTER_FIELD(DimHorizontalDir);
    DRAFTER_FIELD(PointXAxisAngle);
    DRAFTER_FIELD(DimStyleIndex);
#undef DRAFTER_FIELD
#undef DRAFTER_POINT
    return out;
}

// Written as a function template so that Make<ApiLine> fits the plain function pointer in
// ClassCase. The caller owns the new object until it is added to a drawing; objects that are not
// added have to be deleted by the test.
template <typename T>
ApiObject* Make() {
    return new T();
}

// The cast is not checked at run time: T must be the object's implementation class or one of its
// bases. The table uses bases on purpose, for example EntityVertexBaseImpl for several vertex
// kinds and EntityDimensionImpl for the properties all dimensions share.
template <typename T>
T* ImplAs(ApiObject* object) {
    return static_cast<T*>(ObjectImpl(object));
}

// A unit vector, since 0.36 + 0.64 = 1, that is not parallel to any axis. A normal lost on the way
// would therefore show up in the record.
const Vector3 kTilted{0.6, 0.0, 0.8};

// A drawing (the first one of the world) with a layer, a linetype, a text style, a dimension style and a
// block of its own, the record bound to the object layer and the bridge's caches empty.
class EntityBridgeWorld : public legacy_table_world::LegacyTableWorld {
protected:
    // The world comes first because the records added at the end need its drawing. Record, editing
    // state and caches are global and outlive a test, so they are emptied before use; ids cached
    // from an earlier test's drawing could otherwise answer a look-up here.
    void SetUp() override {
        // A fatal failure in the base only leaves the base's own function. The wrapper makes this
        // function stop as well, instead of adding records to a drawing that was not set up.
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        CurrentEntityHooksInstall();
        RecordClear();
        EntityState() = CurrentEntityState{};
        EntityBridgeCachesReset();
        walls_ = Add<ApiLayerRecord>(kRecordKindLayer, "WALLS");
        dashed_ = Add<ApiLinetypeRecord>(kRecordKindLinetype, "DASHED");
        notes_ = Add<ApiTextStyleRecord>(kRecordKindTextStyle, "NOTES");
        arch_ = Add<ApiDimStyleRecord>(kRecordKindDimStyle, "ARCH");
        door_ = Add<ApiBlockRecord>(kRecordKindBlock, "DOOR");
    }
    // Undoes SetUp in reverse: the record and the state are emptied while the hooks and the
    // drawing still exist, and the world goes last.
    void TearDown() override {
        RecordClear();
        EntityState() = CurrentEntityState{};
        CurrentEntityHooksRemove();
        LegacyTableWorld::TearDown();
    }

    // The header every test entity carries: its own layer, colour 5, the dashed linetype, scale 2,
    // invisible.
    void GiveHeader(ApiObject* object) {
        // The three cases with an empty fill (BlockEnd, SequenceEnd, PolyfaceMesh) list only
        // LayerIndex and Color as touched. Those differences come from here, so this layer and
        // colour must stay different from those of a new object.
        EntityImpl* e = EntityImplOf(ObjectImpl(object));
        e->SetLayerField(walls_);
        EntityStoreColor(e, 5);
        EXPECT_EQ(kStatusOk, EntityStoreLinetype(e, dashed_));
        EXPECT_EQ(kStatusOk, EntityStoreLinetypeScale(e, 2.0));
        EntityStoreVisibility(e, 1);
    }
    // The object added to the current drawing and closed → its id.
    ObjectId AddToDrawing(ApiObject* object) {
        // The function returns a value, so it can only use EXPECT checks; googletest's ASSERT
        // macros need a void function. From here on the drawing owns the object, and callers must
        // not delete it; they open it again through the id.
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, DatabaseImplOf(first_)->AddObject(&id, object));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return id;
    }
    // The record filled from the object of the id, opened for read for the call.
    void Fill(ObjectId id) {
        // The round trip also calls this for erased entities, so the open has to accept them. The
        // ASSERT leaves only this helper, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE before looking at the record.
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 1));
        EntityToRecord(ObjectImpl(object));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }

    ObjectId walls_ = kNullObjectId, dashed_ = kNullObjectId, notes_ = kNullObjectId, arch_ = kNullObjectId,
             door_ = kNullObjectId;
};

using EntityBridgeTest = EntityBridgeWorld;
using EntityBridgeDeathTest = EntityBridgeWorld;

// ---- Every class, object -> record -> object ------------------------------------------------------------

struct ClassCase {
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits or underscores only.
    const char* name;
    // Called several times per case: for the entity put into the drawing, for the fresh object the
    // record is written into, and for the untouched one in Changed. Each call must return a new
    // object.
    ApiObject* (*make)();
    // The code of a live entity. For an erased one the record is expected to hold the negated
    // value.
    EntityTypeCode code;
    // When false, the erased pass of the round trip is skipped for the class.
    bool erasable;
    // Fields the fill must make differ from the record of a new object of the class.
    const char* touched;
    // Receives the fixture as its base class because the derived one is declared only further
    // down. Fills that need a table record cast it back to EntityBridgeRoundTrip.
    std::function<void(ApiObject*, EntityBridgeWorld*)> fill;
};

// Values that differ from every default, so that a field left out on either way changes the record.
void FillDimension(EntityDimensionImpl* d, ObjectId style, ObjectId block) {
    // Sets what all dimension kinds share; the kind's own points are added afterwards by the table
    // entry. Both points here have height 3, as the record has a single Elevation for them.
    d->DimSetNormal(kTilted);
    d->DimSetBlockInsertPoint(Point3(1, 2, 3));
    d->DimSetTextPosition(Point3(4, 5, 3));
    d->DimSetText("<> mm");
    d->DimSetObliqueAngle(0.2);
    d->DimSetTextRotation(0.3);
    d->DimSetStyleId(style);
    d->DimSetHorizontalDirection(0.4);
    d->SetBlockIdField(block);
    d->SetBlockScaleField(Scale3{1.5, 2.5, 1.0});
    d->SetBlockRotationField(0.5);
    // Writes the whole flag byte. Only its two low bits cross into the record: in a radius
    // dimension, kind 4, the value 0x02 reads as 0xA4, where 0x00 would read as 0x84.
    d->SetDimFlagsField(0x02);
}

// The ids are protected in the world and the fills are free lambdas, so this class hands them out
// through public accessors. The downcast in the fills is valid because the test passes itself as
// the fixture.
class EntityBridgeRoundTrip : public EntityBridgeWorld, public testing::WithParamInterface<ClassCase> {
public:
    ObjectId notes() const { return notes_; }
    ObjectId arch() const { return arch_; }
    ObjectId door() const { return door_; }
};

// The table is built while googletest registers the tests, before any SetUp has run. No id can be
// stored in it; a fill must ask the fixture for ids when it is called.
std::vector<ClassCase> Cases() {
    using W = EntityBridgeWorld;
    // Shared by the seven dimension cases. They capture it by value, as they do the text helper
    // below, because Cases() has returned long before a fill runs and a captured reference would
    // dangle.
    auto dim = [](ApiObject* o, W* w) {
        auto* t = static_cast<EntityBridgeRoundTrip*>(w);
        FillDimension(ImplAs<EntityDimensionImpl>(o), t->arch(), t->door());
    };
    // Takes the text base class, so attributes and attribute definitions, which derive from it, go
    // through the same setters before adding their own. Position and alignment point share height
    // 3, because a text has one elevation for both.
    auto text = [](EntityTextImpl* t, ObjectId style) {
        t->TextSetNormal(kTilted);
        t->TextSetPosition(Point3(1, 2, 3));
        t->TextSetAlignmentPoint(Point3(4, 5, 3));
        t->TextSetThickness(0.5);
        t->TextSetWidthFactor(0.8);
        t->TextSetRotation(0.3);
        t->TextSetHeight(2.5);
        t->TextSetOblique(0.1);
        t->TextSetString("hello");
        t->TextSetStyleId(style);
        t->TextSetMirroredX(1);
        t->TextSetHorizontalMode(2);
        t->TextSetVerticalMode(1);
    };
    return {
        {"Line", Make<ApiLine>, kTypeCodeLine, true, "P1 P2 Thickness Normal",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityLineImpl>(o);
             // The two ends have different heights, 3 and 6. A write-back that put both into one
             // plane would change P1 or P2 and fail the comparison.
             e->LineSetStart(Point3(1, 2, 3));
             e->LineSetEnd(Point3(4, 5, 6));
             e->LineSetThickness(0.5);
             e->LineSetNormal(kTilted);
         }},
        {"Point", Make<ApiPoint>, kTypeCodePoint, true, "P1 Thickness Normal PointXAxisAngle",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityPointImpl>(o);
             e->PointSetPosition(Point3(1, 2, 3));
             e->PointSetThickness(0.5);
             e->PointSetNormal(kTilted);
             e->PointSetXAxisAngle(0.3);
         }},
        {"Circle", Make<ApiCircle>, kTypeCodeCircle, true, "Center Elevation Normal Radius Thickness",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityCircleImpl>(o);
             e->CircleSetNormal(kTilted);
             e->CircleSetCenter(Point3(1, 2, 3));
             e->CircleSetRadius(4);
             e->CircleSetThickness(0.5);
         }},
        {"Arc", Make<ApiArc>, kTypeCodeArc, true, "Center Elevation Normal Radius Thickness StartAngle EndAngle",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityArcImpl>(o);
             e->ArcSetNormal(kTilted);
             e->ArcSetCenter(Point3(1, 2, 3));
             e->ArcSetRadius(4);
             e->ArcSetThickness(0.5);
             // Start and end differ from each other as well as from zero, so exchanging them on
             // only one of the two ways would be noticed. The same reasoning applies to the
             // distinct numbers in the other cases.
             e->ArcSetStartAngle(0.5);
             e->ArcSetEndAngle(2.0);
         }},
        {"Shape", Make<ApiShape>, kTypeCodeShape, true, "TextPoint Elevation Thickness TextHeight Rotation WidthFactor ObliqueAngle ShapeNumber ShapeStyleIndex Normal",
         [](ApiObject* o, W* w) {
             auto* e = ImplAs<EntityShapeImpl>(o);
             e->ShapeSetNormal(kTilted);
             e->ShapeSetPosition(Point3(1, 2, 3));
             e->ShapeSetSize(2.5);
             e->ShapeSetRotation(0.3);
             e->ShapeSetWidthFactor(0.8);
             e->ShapeSetOblique(0.1);
             e->ShapeSetThickness(0.5);
             e->SetShapeNumberField(7);
             // The shape's style field takes the id of a text style record, and the record then
             // gives it back as ShapeStyleIndex.
             e->SetStyleIdField(static_cast<EntityBridgeRoundTrip*>(w)->notes());
         }},
        {"Text", Make<ApiText>, kTypeCodeText, true, "TextPoint AlignPoint Elevation Normal Thickness WidthFactor Rotation TextHeight ObliqueAngle TextString TextStyleIndex TextGenFlags HorizontalAlign VerticalAlign",
         [text](ApiObject* o, W* w) {
             text(ImplAs<EntityTextImpl>(o), static_cast<EntityBridgeRoundTrip*>(w)->notes());
         }},
        {"Attribute", Make<ApiAttribute>, kTypeCodeAttribute, false, "TextPoint TextString TagString FieldLength AttributeFlags",
         [text](ApiObject* o, W* w) {
             auto* e = ImplAs<EntityAttributeImpl>(o);
             text(e, static_cast<EntityBridgeRoundTrip*>(w)->notes());
             e->AttributeSetTag("TAG");
             e->AttributeSetFieldLength(12);
             // Invisible and preset are set here, constant and verifiable in the definition's
             // case, so the two cases together send four different flags through AttributeFlags.
             e->AttributeSetInvisible(1);
             e->AttributeSetPreset(1);
         }},
        {"AttributeDefinition", Make<ApiAttributeDef>, kTypeCodeAttributeDef, true, "TextPoint TextString TagString AttributeFlags PromptString",
         [text](ApiObject* o, W* w) {
             auto* e = ImplAs<EntityAttributeDefImpl>(o);
             text(e, static_cast<EntityBridgeRoundTrip*>(w)->notes());
             e->AttributeSetTag("TAG");
             e->AttributeSetConstant(1);
             e->AttributeSetVerifiable(1);
             e->AttributeDefSetPrompt("Value?");
         }},
        {"Trace", Make<ApiQuadrangle>, kTypeCodeTrace, true, "P1 P2 P3 P4 Elevation Thickness Normal",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityQuadImpl>(o);
             e->QuadSetNormal(kTilted);
             // The corners are (0,1), (1,3), (2,5) and (3,7), all at height 3 because a quad has
             // one elevation. The +1 keeps the first corner off the origin, where a lost P1 could
             // look like a default.
             for (std::uint16_t i = 0; i < 4; ++i) e->QuadSetCorner(i, Point3(i, 2.0 * i + 1, 3));
             e->QuadSetThickness(0.5);
         }},
        {"Solid", Make<ApiQuadrangleVariant>, kTypeCodeSolid, true, "P1 P2 P3 P4 Elevation Thickness",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityQuadImpl>(o);
             // Uses the same implementation class as the trace, but the public class makes the
             // type code kTypeCodeSolid. The corners are (1,0), (3,1), (5,2) and (7,3), and the
             // height of -1 tests a negative elevation.
             for (std::uint16_t i = 0; i < 4; ++i) e->QuadSetCorner(i, Point3(2.0 * i + 1, i, -1));
             e->QuadSetThickness(0.25);
         }},
        {"Face", Make<ApiFace>, kTypeCodeFace, true, "P1 P2 P3 P4 CurveKind",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityFaceImpl>(o);
             // The corners lie at heights 2, 3, 4 and 5: unlike the quads above, a face keeps a
             // full 3-D point for each corner and the case lists no Elevation.
             for (std::uint16_t i = 0; i < 4; ++i) e->FaceSetCorner(i, Point3(i, i + 1, i + 2));
             // A face has no curve; its edge visibility travels in the record's CurveKind, which
             // is why that field appears in the touched list.
             e->FaceSetEdgeInvisible(1, 1);
             e->FaceSetEdgeInvisible(3, 1);
         }},
        {"BlockEnd", [] { return static_cast<ApiObject*>(new MarkerObject(false)); }, kTypeCodeBlockEnd, false, "LayerIndex Color",
         [](ApiObject*, W*) {}},
        {"BlockReference", Make<ApiBlockReference>, kTypeCodeBlockRef, true, "P1 Elevation Scale InsertRotation BlockIndex Normal",
         [](ApiObject* o, W* w) {
             auto* e = ImplAs<EntityBlockRefImpl>(o);
             e->BlockRefSetNormal(kTilted);
             e->BlockRefSetPosition(Point3(1, 2, 3));
             e->BlockRefSetScale(Scale3{2, 3, 4});
             e->BlockRefSetRotation(0.3);
             e->BlockRefSetBlockRecordId(static_cast<EntityBridgeRoundTrip*>(w)->door());
         }},
        {"BlockReferenceArray", Make<ApiBlockRefArray>, kTypeCodeBlockRef, true, "P1 BlockIndex Columns Rows SpanWidth SpanHeight",
         [](ApiObject* o, W* w) {
             // The array has the same type code as a plain block reference, so the code alone does
             // not tell which class a record came from. The fresh object is therefore made by the
             // case's own function.
             auto* e = ImplAs<EntityBlockRefArrayImpl>(o);
             e->BlockRefSetPosition(Point3(1, 2, 3));
             e->BlockRefSetBlockRecordId(static_cast<EntityBridgeRoundTrip*>(w)->door());
             // Columns, rows and their spacings are 3, 2, 5 and 6, which reach the record as
             // Columns, Rows, SpanWidth and SpanHeight.
             e->BlockArraySetColumnCount(3);
             e->BlockArraySetRowCount(2);
             e->BlockArraySetColumnSpacing(5);
             e->BlockArraySetRowSpacing(6);
         }},
        {"SequenceEnd", Make<ApiSequenceEnd>, kTypeCodeSeqEnd, false, "LayerIndex Color", [](ApiObject*, W*) {}},
        {"Polyline2d", Make<ApiPolyline2d>, kTypeCodePolyline, true, "PolylineFlags CurveKind DefaultStartWidth DefaultEndWidth Thickness Elevation Normal",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityPolyline2dImpl>(o);
             e->PolylineSetClosed(1);
             e->PolylineSetFitType(3);
             e->PolylineSetStartWidth(0.5);
             e->PolylineSetEndWidth(0.7);
             e->PolylineSetThickness(0.25);
             e->PolylineSetElevation(3);
             e->PolylineSetNormal(kTilted);
         }},
        {"Polyline3d", Make<ApiPolyline3d>, kTypeCodePolyline, true, "PolylineFlags CurveKind",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityPolyline3dImpl>(o);
             // Fit type 2 on a closed polyline gives curve kind 6 and flags 0x0D in the record;
             // the curve kind test below lists the whole mapping.
             e->PolylineSetFitType(2);
             e->PolylineSetClosed(1);
         }},
        {"PolygonMesh", Make<ApiPolygonMesh>, kTypeCodePolyline, true, "PolylineFlags CurveKind MeshCountM MeshCountN SmoothCountM SmoothCountN",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityPolyMeshImpl>(o);
             // Surface type 6, counts 3 and 4 and densities 5 and 6 go to separate record fields,
             // and only the M direction is closed, so the two directions cannot be exchanged
             // unnoticed.
             e->MeshSetSurfaceType(6);
             e->MeshSetMCount(3);
             e->MeshSetNCount(4);
             e->PolygonMeshSetRowDensity(5);
             e->PolygonMeshSetColumnDensity(6);
             e->MeshSetClosedM(1);
         }},
        {"PolyfaceMesh", Make<ApiPolyFaceMesh>, kTypeCodePolyline, true, "LayerIndex Color", [](ApiObject*, W*) {}},
        {"Vertex2d", Make<ApiVertex2d>, kTypeCodeVertex, false, "P2 VertexStartWidth VertexEndWidth Bulge TangentDirection VertexFlags",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityVertex2dImpl>(o);
             e->VertexSetPosition(Point3(1, 2, 0));
             e->VertexSetStartWidth(0.5);
             e->VertexSetEndWidth(0.7);
             e->VertexSetBulge(0.4);
             e->VertexSetTangent(0.3);
             // 0x0A lies inside 0x1B, the bits a 2-D vertex keeps when the record is written back.
             // A bit outside that mask would be dropped and the two records would differ.
             e->VertexSetFlags(0x0A);
         }},
        {"Vertex3d", Make<ApiVertex3d>, kTypeCodeVertex, false, "P2 VertexFlags",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityVertexBaseImpl>(o);
             e->VertexSetPosition(Point3(1, 2, 3));
             // 0x08 is within the 0x18 that a 3-D vertex stores. On reading, the class adds 0x20
             // of its own.
             e->VertexSetFlags(0x08);
         }},
        {"MeshVertex", Make<ApiPolygonMeshVertex>, kTypeCodeVertex, false, "P2 VertexFlags",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityVertexBaseImpl>(o);
             e->VertexSetPosition(Point3(1, 2, 3));
             e->VertexSetFlags(0x18);
         }},
        {"PolyfaceVertex", Make<ApiPolyFaceMeshVertex>, kTypeCodeVertex, false, "P2",
         [](ApiObject* o, W*) { ImplAs<EntityVertexBaseImpl>(o)->VertexSetPosition(Point3(1, 2, 3)); }},
        {"FaceRecord", Make<ApiPolyFaceRecord>, kTypeCodeVertex, false, "FaceVertex",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityPolyFaceRecordImpl>(o);
             // One number is negative so that the sign, too, has to survive both ways.
             const std::int16_t numbers[] = {1, -2, 3, 4};
             for (std::uint16_t i = 0; i < 4; ++i) e->FaceRecordSetVertexIndex(i, numbers[i]);
         }},
        {"DimRotated", Make<ApiDimRotated>, kTypeCodeDimension, true, "P1 TextMidpoint Elevation Normal DimensionText DimObliqueAngle DimTextRotation DimStyleIndex DimHorizontalDir BlockIndex Scale InsertRotation DimensionFlags P5 P6 P8 DimRotation",
         [dim](ApiObject* o, W* w) {
             dim(o, w);
             auto* e = ImplAs<EntityDimRotatedImpl>(o);
             e->DimAlignedSetExtLine1Point(Point3(1, 1, 1));
             e->DimAlignedSetExtLine2Point(Point3(2, 2, 2));
             e->DimAlignedSetDefPoint(Point3(3, 3, 3));
             e->DimRotatedSetRotation(0.7);
         }},
        {"DimAligned", Make<ApiDimAligned>, kTypeCodeDimension, true, "P5 P6 P8 DimObliqueAngle DimensionFlags",
         [dim](ApiObject* o, W* w) {
             dim(o, w);
             auto* e = ImplAs<EntityDimAlignedImpl>(o);
             e->DimAlignedSetExtLine1Point(Point3(1, 1, 1));
             e->DimAlignedSetExtLine2Point(Point3(2, 2, 2));
             e->DimAlignedSetDefPoint(Point3(3, 3, 3));
             e->DimAlignedSetOblique(0.6);
         }},
        {"DimAngularLines", Make<ApiDimAngularLines>, kTypeCodeDimension, true, "ArcPoint P5 P6 P7 P8 DimensionFlags",
         [dim](ApiObject* o, W* w) {
             dim(o, w);
             auto* e = ImplAs<EntityDimAngularLinesImpl>(o);
             e->DimAngularLinesSetArcPoint(Point3(9, 8, 3));
             e->DimAngularLinesSetLine1Start(Point3(1, 1, 1));
             e->DimAngularLinesSetLine1End(Point3(2, 2, 2));
             e->DimAngularLinesSetLine2Start(Point3(3, 3, 3));
             e->DimAngularLinesSetDefPoint(Point3(4, 4, 4));
         }},
        {"DimDiameter", Make<ApiDimDiameter>, kTypeCodeDimension, true, "P7 P8 LeaderLength DimensionFlags",
         [dim](ApiObject* o, W* w) {
             dim(o, w);
             auto* e = ImplAs<EntityDimDiameterImpl>(o);
             e->DimDiameterSetFarChordPoint(Point3(1, 1, 1));
             e->DimDiameterSetDefPoint(Point3(2, 2, 2));
             e->DimDiameterSetLeaderLength(1.5);
         }},
        {"DimRadius", Make<ApiDimRadius>, kTypeCodeDimension, true, "P7 P8 LeaderLength DimensionFlags",
         [dim](ApiObject* o, W* w) {
             dim(o, w);
             auto* e = ImplAs<EntityDimRadiusImpl>(o);
             // The definition point goes to P8 and the chord point to P7, which is not the order
             // of the calls; the test of the definition points checks this.
             e->DimRadiusSetDefPoint(Point3(1, 1, 1));
             e->DimRadiusSetChordPoint(Point3(2, 2, 2));
             e->DimRadiusSetLeaderLength(1.5);
         }},
        {"DimAngularPoints", Make<ApiDimAngularPoints>, kTypeCodeDimension, true, "P5 P6 P7 P8 DimensionFlags",
         [dim](ApiObject* o, W* w) {
             dim(o, w);
             auto* e = ImplAs<EntityDimAngularPointsImpl>(o);
             e->DimAngularPointsSetArcPoint(Point3(1, 1, 1));
             e->DimAngularPointsSetExtLine1Point(Point3(2, 2, 2));
             e->DimAngularPointsSetExtLine2Point(Point3(3, 3, 3));
             e->DimAngularPointsSetAngleVertex(Point3(4, 4, 4));
         }},
        {"DimOrdinate", Make<ApiDimOrdinate>, kTypeCodeDimension, true, "P5 P6 P8 DimensionFlags",
         [dim](ApiObject* o, W* w) {
             dim(o, w);
             auto* e = ImplAs<EntityDimOrdinateImpl>(o);
             e->DimOrdinateSetDefPoint(Point3(1, 1, 1));
             e->DimOrdinateSetFeaturePoint(Point3(2, 2, 2));
             e->DimOrdinateSetLeaderEndPoint(Point3(3, 3, 3));
             // With the x axis off, no 0x40 is added to DimensionFlags. The flags test below
             // covers the case with it on.
             e->DimOrdinateSetUseXAxis(0);
         }},
        {"Viewport", Make<ApiViewport>, kTypeCodeViewport, true, "Center SpanWidth SpanHeight",
         [](ApiObject* o, W*) {
             auto* e = ImplAs<EntityViewportImpl>(o);
             e->ViewportSetCentre(Point3(1, 2, 3));
             e->ViewportSetWidth(4);
             e->ViewportSetHeight(5);
         }},
    };
}

// Splits at any white space, so the touched lists may be separated by one blank or more without
// producing empty names.
std::vector<std::string> Words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The names of the fields in which a filled record differs from the record of a new object of the class.
std::vector<std::string> Changed(const std::vector<std::string>& filled, ApiObject* (*make)()) {
    // Fills the shared record from the untouched object, so the contents the caller had there are
    // lost. The caller must already have taken its description, as the round trip does.
    ApiObject* plain = make();
    RecordClear();
    EntityToRecord(ObjectImpl(plain));
    const std::vector<std::string> base = Describe(EntityRecord());
    delete plain;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < filled.size() && i < base.size(); ++i) {
        // Cuts at the first equals sign, so one inside a text value does no harm: "TagString=TAG"
        // yields "TagString".
        if (filled[i] != base[i]) names.push_back(filled[i].substr(0, filled[i].find('=')));
    }
    return names;
}

// The record of the entity in the drawing (erased when asked) equals the record of a fresh object of its
// class that the first record was written into.
TEST_P(EntityBridgeRoundTrip, ObjectRecordObjectKeepsEveryField) {
    const ClassCase& c = GetParam();
    // Each pass makes its own original, because the drawing takes the object over and the second
    // pass erases its entity.
    for (const bool erased : {false, true}) {
        if (erased && !c.erasable) continue;
        SCOPED_TRACE(erased ? "erased" : "live");
        ApiObject* original = c.make();
        ASSERT_NE(nullptr, ObjectImpl(original));
        GiveHeader(original);
        c.fill(original, this);
        const ObjectId id = AddToDrawing(original);
        if (erased) {
            ApiObject* object = nullptr;
            ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
            ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
            ASSERT_EQ(kStatusOk, ObjectClose(object));
        }
        // Some classes leave part of the record as it was: a sequence end and a 2-D vertex keep
        // elevation and thickness. Starting both fills from an empty record makes the two
        // descriptions comparable.
        RecordClear();
        ASSERT_NO_FATAL_FAILURE(Fill(id));
        EXPECT_EQ(erased ? -c.code : c.code, EntityRecord().TypeCode);
        const std::vector<std::string> filled = Describe(EntityRecord());

        ApiObject* fresh = c.make();
        // The record still carries the original's handle. The fresh object belongs to no drawing,
        // so the write goes through; an object in the drawing with another handle would end the
        // program, as the fatal reports show.
        EntityFromRecord(ObjectImpl(fresh));
        RecordClear();
        EntityToRecord(ObjectImpl(fresh));
        // The code is positive even in the erased pass: writing a record with a negated code does
        // not erase the object it is written into.
        EXPECT_EQ(c.code, EntityRecord().TypeCode);
        EXPECT_EQ(filled, Describe(EntityRecord()));
        delete fresh;
        // A field the fill left out would pass the comparison above: the case's fields are filled.
        if (!erased) {
            // Has to stay after the comparison above, because Changed refills the shared record.
            // One pass is enough, as both passes use the same fill.
            EXPECT_THAT(Changed(filled, c.make), testing::IsSupersetOf(Words(c.touched)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryClass, EntityBridgeRoundTrip, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ClassCase>& info) { return info.param.name; });

// What the header carries, seen on one entity: indexes of its own layer and linetype, colour, scale,
// visibility; the polyline reports its sub-entities.
TEST_F(EntityBridgeTest, HeaderCarriesTableIndexesAndFlags) {
    ApiObject* line = new ApiLine();
    GiveHeader(line);
    const ObjectId id = AddToDrawing(line);
    ASSERT_NO_FATAL_FAILURE(Fill(id));
    const LegacyEntityRecord& r = EntityRecord();
    EXPECT_EQ(IndexFromObjectId(walls_, kLegacyKindLayer), r.LayerIndex);
    // Index 0 is also what a forgotten field could hold, so the equality above proves something
    // only if the layer's index is greater.
    EXPECT_GT(r.LayerIndex, 0);
    EXPECT_EQ(IndexFromObjectId(dashed_, kLegacyKindLinetype), r.LinetypeIndex);
    EXPECT_EQ(5, r.Color);
    EXPECT_EQ(2.0, r.LinetypeScale);
    EXPECT_EQ(1, r.Invisible);
    // A line has nothing following it; the polylines in the next test report 1.
    EXPECT_EQ(0, r.EntitiesFollow);
}

// ---- Mapping quirks ------------------------------------------------------------------------------------

TEST_F(EntityBridgeTest, ThreeDimensionalPolylineCurveKindsCrossAsSplineKindsAndFlags) {
    struct Case {
        int fit;
        int closed;
        std::int16_t flags;
        std::int16_t curveKind;
    };
    // The flags are built from 0x08 for the 3-D polyline, 0x01 for closed and 0x04 for a fitted
    // curve: fit type 2 and closed give 0x08 + 0x01 + 0x04 = 0x0D. Fit type 1 crosses as curve
    // kind 5 and type 2 as kind 6.
    for (const Case c : {Case{0, 0, 0x08, 0}, Case{0, 1, 0x09, 0}, Case{1, 0, 0x0C, 5}, Case{2, 1, 0x0D, 6}}) {
        SCOPED_TRACE(c.fit * 10 + c.closed);
        ApiObject* polyline = new ApiPolyline3d();
        auto* e = ImplAs<EntityPolyline3dImpl>(polyline);
        e->PolylineSetFitType(c.fit);
        e->PolylineSetClosed(c.closed);
        EntityToRecord(e);
        EXPECT_EQ(c.flags, EntityRecord().PolylineFlags);
        EXPECT_EQ(c.curveKind, EntityRecord().CurveKind);
        EXPECT_EQ(1, EntityRecord().EntitiesFollow);
        delete polyline;
    }
    // Back: without the spline flag no fitting; with it an odd kind is quadratic, an even one cubic.
    struct Back {
        std::int16_t flags;
        std::int16_t curveKind;
        int fit;
        int closed;
    };
    // In the first case curve kind 6 is ignored, since flags 0x08 lack 0x04. With 0x04 present,
    // kinds 5 and 3 are odd and give fit type 1, while 6 and 0 are even and give 2.
    for (const Back b : {Back{0x08, 6, 0, 0}, Back{0x0C, 5, 1, 0}, Back{0x0D, 6, 2, 1}, Back{0x0C, 3, 1, 0},
                         Back{0x0C, 0, 2, 0}}) {
        SCOPED_TRACE(b.flags * 100 + b.curveKind);
        ApiObject* polyline = new ApiPolyline3d();
        auto* e = ImplAs<EntityPolyline3dImpl>(polyline);
        // Fills the record from this very object first, so that all fields other than the two
        // changed below fit it when the record is written back.
        EntityToRecord(e);
        EntityRecord().PolylineFlags = b.flags;
        EntityRecord().CurveKind = b.curveKind;
        EntityFromRecord(e);
        EXPECT_EQ(b.fit, e->PolylineGetFitType());
        EXPECT_EQ(b.closed, e->ClosedField());
        delete polyline;
    }
}

// Written vertex flags keep only what the vertex's kind stores; the class bits come back from the class.
TEST_F(EntityBridgeTest, VertexFlagsAreMaskedByKindOnTheWayIn) {
    struct Case {
        const char* name;
        ApiObject* (*make)();
        std::int16_t written;
        std::uint8_t stored;
        std::int16_t readBack;
    };
    // A 2-D vertex keeps 0xFF & 0x1B = 0x1B, and nothing of 0x60. The 3-D and mesh kinds store
    // 0x18 and add 0x20 or 0x40 when read, giving 0x38 and 0x58. A polyface vertex stores none of
    // the written bits and reads as 0xC0.
    for (const Case c : {Case{"2d", Make<ApiVertex2d>, 0xFF, 0x1B, 0x1B},
                         Case{"2d class bits", Make<ApiVertex2d>, 0x60, 0x00, 0x00},
                         Case{"3d", Make<ApiVertex3d>, 0xFF, 0x18, 0x38},
                         Case{"mesh", Make<ApiPolygonMeshVertex>, 0xFF, 0x18, 0x58},
                         Case{"polyface", Make<ApiPolyFaceMeshVertex>, 0x1B, 0x00, 0xC0}}) {
        SCOPED_TRACE(c.name);
        ApiObject* vertex = c.make();
        auto* e = ImplAs<EntityVertexBaseImpl>(vertex);
        EntityToRecord(e);
        EntityRecord().VertexFlags = c.written;
        EntityFromRecord(e);
        // Clears the three top bits, which tell the vertex kind, so that only the stored part is
        // compared.
        EXPECT_EQ(c.stored, e->VertexGetFlags() & ~0xE0);
        EntityToRecord(e);
        EXPECT_EQ(c.readBack, EntityRecord().VertexFlags);
        delete vertex;
    }
}

TEST_F(EntityBridgeTest, DimensionFlagsCarryKindAndTheTwoLowFlagBits) {
    struct Case {
        std::uint8_t byte;
        std::int16_t flags;  // of a radius dimension (kind 4)
    };
    // Bit 0x01 of the byte works inverted: when it is clear, the record gets 0x80. Bit 0x02 adds
    // 0x20. With kind 4 this makes 0x84 for 0x00, 0x04 for 0x01, 0x80 + 0x20 + 4 = 0xA4 for 0x02
    // and 0x24 for 0x03.
    for (const Case c : {Case{0x00, 0x84}, Case{0x01, 0x04}, Case{0x02, 0xA4}, Case{0x03, 0x24}}) {
        SCOPED_TRACE(c.byte);
        ApiObject* dimension = new ApiDimRadius();
        auto* e = ImplAs<EntityDimRadiusImpl>(dimension);
        // 0x40 stands for the bits outside the low two. It must not appear in the record, and must
        // still be in the byte after the write-back.
        e->SetDimFlagsField(static_cast<std::uint8_t>(0x40 | c.byte));
        EntityToRecord(e);
        EXPECT_EQ(c.flags, EntityRecord().DimensionFlags);
        // Back into a dimension with the opposite low bits: the record's win, the rest stays.
        e->SetDimFlagsField(static_cast<std::uint8_t>(0x40 | (~c.byte & 0x03)));
        // For the byte 0x02 the dimension holds 0x41 at this point, and the write must turn it
        // into 0x42.
        EntityFromRecord(e);
        EXPECT_EQ(0x40 | c.byte, e->DimFlagsField());
        delete dimension;
    }
    // The ordinate kind along x adds 0x40.
    ApiObject* ordinate = new ApiDimOrdinate();
    auto* o = ImplAs<EntityDimOrdinateImpl>(ordinate);
    o->SetDimFlagsField(0x01);
    o->DimOrdinateSetUseXAxis(1);
    EntityToRecord(o);
    // 0x40 for the x axis plus kind 6; the byte 0x01 adds nothing because its set bit suppresses
    // 0x80.
    EXPECT_EQ(0x46, EntityRecord().DimensionFlags);
    EntityRecord().DimensionFlags = 0x06;
    EntityFromRecord(o);
    EXPECT_EQ(0, o->DimOrdinateGetUseXAxis());
    delete ordinate;
}

// Each kind puts its definition points where the command layer expects them.
TEST_F(EntityBridgeTest, DimensionPointsGoInEachKindsOrder) {
    ApiObject* radius = new ApiDimRadius();
    ImplAs<EntityDimRadiusImpl>(radius)->DimRadiusSetDefPoint(Point3(1, 1, 1));
    ImplAs<EntityDimRadiusImpl>(radius)->DimRadiusSetChordPoint(Point3(2, 2, 2));
    EntityToRecord(ObjectImpl(radius));
    EXPECT_EQ(1.0, EntityRecord().P8.x);
    EXPECT_EQ(2.0, EntityRecord().P7.x);
    // A radius dimension has no point for P5, so the field shows the default every fill of this
    // kind starts from.
    EXPECT_EQ(kDefaultReal, EntityRecord().P5.y);
    delete radius;
    ApiObject* angular = new ApiDimAngularPoints();
    auto* a = ImplAs<EntityDimAngularPointsImpl>(angular);
    a->DimAngularPointsSetArcPoint(Point3(1, 0, 0));
    a->DimAngularPointsSetExtLine1Point(Point3(2, 0, 0));
    a->DimAngularPointsSetExtLine2Point(Point3(3, 0, 0));
    a->DimAngularPointsSetAngleVertex(Point3(4, 0, 0));
    EntityToRecord(a);
    const LegacyEntityRecord& r = EntityRecord();
    // The points were numbered 1 to 4 in the order of the setters above, so the list shows that
    // the arc point is in P8, the extension line points in P5 and P6 and the angle's vertex in P7.
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), (std::vector<double>{r.P8.x, r.P5.x, r.P6.x, r.P7.x}));
    // The low four bits of the flags hold the dimension's kind, here 5.
    EXPECT_EQ(5, r.DimensionFlags & 0x0F);
    delete angular;
}

// A sequence end and a 2-D vertex read after their polyline keep its elevation and thickness.
TEST_F(EntityBridgeTest, SequenceEndAndPlanarVertexKeepElevationAndThickness) {
    for (ApiObject* object : {Make<ApiSequenceEnd>(), Make<ApiVertex2d>()}) {
        EntityRecord().Elevation = 7.0;
        EntityRecord().Thickness = 3.0;
        EntityToRecord(ObjectImpl(object));
        EXPECT_EQ(7.0, EntityRecord().Elevation);
        EXPECT_EQ(3.0, EntityRecord().Thickness);
        delete object;
    }
    // Any other class starts from the defaults.
    ApiObject* vertex = new ApiVertex3d();
    // The record still holds 7 and 3 from the loop, so the defaults checked below can only come
    // from this fill.
    EntityToRecord(ObjectImpl(vertex));
    EXPECT_EQ(kDefaultReal, EntityRecord().Elevation);
    EXPECT_EQ(kDefaultReal, EntityRecord().Thickness);
    delete vertex;
}

// A planar entity's points come into the record whole: their height is the elevation, whatever the record
// held before, so a caller taking a centre, text point or corner as a 3-D point gets the entity's plane.
TEST_F(EntityBridgeTest, PlanarPointsCarryTheElevationAsTheirHeight) {
    ApiObject* circle = Make<ApiCircle>();
    ImplAs<EntityCircleImpl>(circle)->CircleSetCenter(Point3(1, 2, 5));
    ApiObject* arc = Make<ApiArc>();
    ImplAs<EntityArcImpl>(arc)->ArcSetCenter(Point3(1, 2, 5));
    ApiObject* shape = Make<ApiShape>();
    ImplAs<EntityShapeImpl>(shape)->ShapeSetPosition(Point3(1, 2, 5));
    ApiObject* text = Make<ApiText>();
    ImplAs<EntityTextImpl>(text)->TextSetPosition(Point3(1, 2, 5));
    ImplAs<EntityTextImpl>(text)->TextSetAlignmentPoint(Point3(3, 4, 5));
    ApiObject* solid = Make<ApiQuadrangleVariant>();
    for (std::uint16_t i = 0; i < 4; ++i) ImplAs<EntityQuadImpl>(solid)->QuadSetCorner(i, Point3(i, i, 5));
    // Pointers to members let one loop reach a different set of record points for each class.
    struct Case {
        ApiObject* object;
        std::vector<Point3 LegacyEntityRecord::*> points;
    };
    const Case cases[] = {
        {circle, {&LegacyEntityRecord::Center}},
        {arc, {&LegacyEntityRecord::Center}},
        {shape, {&LegacyEntityRecord::TextPoint}},
        {text, {&LegacyEntityRecord::TextPoint, &LegacyEntityRecord::AlignPoint}},
        {solid, {&LegacyEntityRecord::P1, &LegacyEntityRecord::P2, &LegacyEntityRecord::P3, &LegacyEntityRecord::P4}},
    };
    for (const Case& c : cases) {
        for (Point3 LegacyEntityRecord::*point : c.points) (EntityRecord().*point).z = -9.0;  // stale heights
        // A conversion that set only x and y would leave the -9 in place, and the height check
        // below would catch it.
        EntityToRecord(ObjectImpl(c.object));
        EXPECT_EQ(5.0, EntityRecord().Elevation);
        for (Point3 LegacyEntityRecord::*point : c.points) EXPECT_EQ(5.0, (EntityRecord().*point).z);
        delete c.object;
    }
}

TEST_F(EntityBridgeTest, SequenceEndReportsItsOwner) {
    ApiObject* polyline = new ApiPolyline3d();
    GiveHeader(polyline);
    const ObjectId polylineId = AddToDrawing(polyline);
    ApiObject* seqEnd = new ApiSequenceEnd();
    GiveHeader(seqEnd);
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, DatabaseImplOf(first_)->AddObject(&id, seqEnd));
    // The owner is set while the object is still open from the add, so this test cannot use
    // AddToDrawing, which closes it. The polyline is added first because its id is needed here.
    EntitySetOwnerId(EntityImplOf(ObjectImpl(seqEnd)), polylineId);
    ASSERT_EQ(kStatusOk, ObjectClose(seqEnd));
    ASSERT_NO_FATAL_FAILURE(Fill(id));
    EXPECT_EQ(kTypeCodeSeqEnd, EntityRecord().TypeCode);
    EXPECT_EQ(polylineId, EntityRecord().OwnerId);
}

// The entity base's unset colour (257) never reaches the record, and a record colour outside 0..256 is
// never stored.
TEST_F(EntityBridgeTest, AnUnsetColourNeverCrosses) {
    ApiObject* line = new ApiLine();
    EntityImpl* e = EntityImplOf(ObjectImpl(line));
    ASSERT_EQ(257, EntityGetColorIndex(e));
    EntityToRecord(e);
    // The entity's 257 is replaced by 256, the highest colour the record may hold.
    EXPECT_EQ(256, EntityRecord().Color);
    for (const std::int16_t color : {257, 300, -1}) {
        // Stores a known colour before each attempt, so that reading 5 afterwards means the
        // record's value was refused.
        EntityStoreColor(e, 5);
        EntityRecord().Color = color;
        EntityFromRecord(e);
        EXPECT_EQ(5, EntityGetColorIndex(e)) << color;
    }
    // 0 is the lower end of the accepted range and must be stored, not taken for an absent colour.
    EntityRecord().Color = 0;
    EntityFromRecord(e);
    EXPECT_EQ(0, EntityGetColorIndex(e));
    delete line;
}

TEST_F(EntityBridgeTest, ATextWithoutAStyleReportsIndexZero) {
    ApiObject* text = new ApiText();
    ASSERT_EQ(kNullObjectId, ImplAs<EntityTextImpl>(text)->TextGetStyleId());
    // A stale index: the fill has to overwrite it with 0 even though the text has no style to
    // convert.
    EntityRecord().TextStyleIndex = 9;
    EntityToRecord(ObjectImpl(text));
    EXPECT_EQ(0, EntityRecord().TextStyleIndex);
    delete text;
}

// The block begin reads base point, name and text from its block record and writes back all but the name.
TEST_F(EntityBridgeTest, BlockBeginCrossesItsBlockRecordButNotItsName) {
    auto* marker = new MarkerObject(true);
    ObjectId markerId = kNullObjectId;
    ASSERT_EQ(kStatusOk, DatabaseImplOf(first_)->AddObject(&markerId, marker));
    // The marker itself holds neither base point nor name; it reaches them through its owning
    // block record, so the owner must be set before the fill below.
    BlockBeginSetOwner(ImplAs<EntityBlockBeginImpl>(marker), door_);
    ASSERT_EQ(kStatusOk, ObjectClose(marker));
    ApiObject* record = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&record, door_, kOpenForWrite, 0));
    ApiBlockRecordSetOrigin(static_cast<ApiBlockRecord*>(record), Point3(1, 2, 3));
    ApiBlockRecordSetText(static_cast<ApiBlockRecord*>(record), "door.dfd");
    ASSERT_EQ(kStatusOk, ObjectClose(record));

    ASSERT_NO_FATAL_FAILURE(Fill(markerId));
    LegacyEntityRecord& r = EntityRecord();
    EXPECT_EQ(kTypeCodeBlockBegin, r.TypeCode);
    EXPECT_EQ(2.0, r.BlockBase.y);
    EXPECT_EQ(3.0, r.Elevation);
    EXPECT_STREQ("DOOR", r.BlockName);
    EXPECT_STREQ("door.dfd", r.BlockExtraText);

    // The height is given twice, as 99 in the base point and 7 in Elevation. The read-back expects
    // 7: on the way into the block record Elevation replaces the point's z.
    r.BlockBase = Point3(5, 6, 99);
    r.Elevation = 7;
    StrDupInto("WINDOW", &r.BlockName);
    StrDupInto("window.dfd", &r.BlockExtraText);
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, markerId, kOpenForWrite, 0));
    EntityFromRecord(ObjectImpl(object));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // Empties the record so that the values checked below come from the block record and are not
    // the ones just typed in. The name must be DOOR again, although the record said WINDOW.
    RecordClear();
    ASSERT_NO_FATAL_FAILURE(Fill(markerId));
    EXPECT_EQ(5.0, EntityRecord().BlockBase.x);
    EXPECT_EQ(7.0, EntityRecord().BlockBase.z);
    EXPECT_STREQ("DOOR", EntityRecord().BlockName);
    EXPECT_STREQ("window.dfd", EntityRecord().BlockExtraText);
}

// Formatted text is read through its own properties and written at the header level; other object
// entities cross at the object level only.
TEST_F(EntityBridgeTest, ObjectEntitiesCrossAtTheirOwnLevels) {
    ApiObject* mtext = new ApiMText();
    auto* m = ImplAs<EntityFormattedTextImpl>(mtext);
    ASSERT_NE(nullptr, m);
    m->SetLocation(Point3(4, 5, 6));
    m->SetTextStyle(notes_);
    GiveHeader(mtext);
    EntityToRecord(m);
    EXPECT_EQ(kTypeCodeObjectEntity, EntityRecord().TypeCode);
    EXPECT_EQ(4.0, EntityRecord().TextPoint.x);
    EXPECT_EQ(IndexFromObjectId(notes_, kLegacyKindTextStyle), EntityRecord().TextStyleIndex);
    EXPECT_EQ(5, EntityRecord().Color);
    EntityRecord().Color = 6;
    // Changed together with the colour to show the limit of the write: colour 6 is stored, while
    // the text's location stays at 4.
    EntityRecord().TextPoint.x = 40;
    EntityFromRecord(m);
    EXPECT_EQ(6, EntityGetColorIndex(m));
    EXPECT_EQ(4.0, m->Location().x);
    delete mtext;

    ApiObject* frame = new ApiToleranceFrame();
    ASSERT_NE(nullptr, ObjectImpl(frame));
    GiveHeader(frame);
    // Marker values for a class that crosses only at the object level. The fill must leave 77
    // alone, and writing back must not store colour 9, so the frame keeps its 5.
    EntityRecord().LayerIndex = 77;
    EntityRecord().Color = 9;
    EntityToRecord(ObjectImpl(frame));
    EXPECT_EQ(kTypeCodeObjectEntity, EntityRecord().TypeCode);
    EXPECT_EQ(77, EntityRecord().LayerIndex);
    EntityFromRecord(ObjectImpl(frame));
    EXPECT_EQ(5, EntityGetColorIndex(EntityImplOf(ObjectImpl(frame))));
    delete frame;
}

// ---- Caches ---------------------------------------------------------------------------------------------

TEST_F(EntityBridgeTest, IndexToIdCacheKeepsTheLastTwoConversionsNewerFirst) {
    BridgeIndexIdCache& cache = EntityBridgeCachesGet().LayerIds;
    const int walls = IndexFromObjectId(walls_, kLegacyKindLayer);
    // An empty slot holds index -1, which a look-up cannot match, as negative indexes are answered
    // without using the cache.
    EXPECT_EQ(-1, cache.Index[0]);
    EXPECT_EQ(walls_, BridgeIdFromIndex(&cache, walls, kLegacyKindLayer, first_));
    const ObjectId zero = BridgeIdFromIndex(&cache, 0, kLegacyKindLayer, first_);
    EXPECT_NE(kNullObjectId, zero);
    EXPECT_EQ(0, cache.Index[0]);
    EXPECT_EQ(walls, cache.Index[1]);
    // The older entry answers and moves to the front.
    EXPECT_EQ(walls_, BridgeIdFromIndex(&cache, walls, kLegacyKindLayer, first_));
    // A hit in the second slot swaps the two: the slots now hold WALLS and then index 0, with
    // nothing dropped.
    EXPECT_EQ(walls, cache.Index[0]);
    EXPECT_EQ(zero, cache.Id[1]);
    // The same index of another drawing is another key.
    const ObjectId otherZero = BridgeIdFromIndex(&cache, 0, kLegacyKindLayer, second_);
    EXPECT_NE(zero, otherZero);
    // The key includes the drawing, so the look-up was a miss and its result went in front.
    EXPECT_EQ(second_, cache.Database[0]);
    // A negative index needs no look-up and leaves the cache as it is.
    EXPECT_EQ(kNullObjectId, BridgeIdFromIndex(&cache, -1, kLegacyKindLayer, first_));
    EXPECT_EQ(second_, cache.Database[0]);
}

TEST_F(EntityBridgeTest, IdToIndexCacheKeepsTheLastTwoConversionsNewerFirst) {
    BridgeIdIndexCache& cache = EntityBridgeCachesGet().LinetypeIndexes;
    const int dashed = IndexFromObjectId(dashed_, kLegacyKindLinetype);
    // Empty slots use -1 and not the null id, because null is a value callers do pass in.
    EXPECT_EQ(static_cast<ObjectId>(-1), cache.Id[0]);
    EXPECT_EQ(dashed, BridgeIndexFromId(&cache, dashed_, kLegacyKindLinetype));
    EXPECT_EQ(dashed_, cache.Id[0]);
    // A null id yields -1 at once and leaves the slots untouched, as the next check shows.
    EXPECT_EQ(-1, BridgeIndexFromId(&cache, kNullObjectId, kLegacyKindLinetype));
    EXPECT_EQ(dashed_, cache.Id[0]);
    const ObjectId byLayer = IdAt(kRecordKindLinetype, kLinetypePositionByLayer);
    // ByLayer has a reserved index that is not simply its position in the table, and the cache
    // must return that index.
    EXPECT_EQ(kLinetypeIndexByLayer, BridgeIndexFromId(&cache, byLayer, kLegacyKindLinetype));
    EXPECT_EQ(dashed, BridgeIndexFromId(&cache, dashed_, kLegacyKindLinetype));
    EXPECT_EQ(dashed_, cache.Id[0]);
    EXPECT_EQ(byLayer, cache.Id[1]);
}

// A record placed at a cached position, and a change of drawing, drop what the caches hold.
TEST_F(EntityBridgeTest, CachesDropTheirEntriesWhenATableChanges) {
    BridgeIndexIdCache& cache = EntityBridgeCachesGet().LayerIds;
    const int walls = IndexFromObjectId(walls_, kLegacyKindLayer);
    ASSERT_EQ(walls_, BridgeIdFromIndex(&cache, walls, kLegacyKindLayer, first_));
    ApiSymbolTable* table = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kRecordKindLayer), kOpenForWrite, 0));
    auto* floors = new ApiLayerRecord();
    ASSERT_EQ(kStatusOk, TableRecordImplOf(floors)->SetName("FLOORS"));
    ObjectId floorsId = kNullObjectId;
    // Puts FLOORS at the very position the cache remembers for WALLS. If the cache kept its entry,
    // the look-up below would still return the id of WALLS.
    ASSERT_EQ(kStatusOk, SymbolTableImplOf(table)->SymbolTableSetAt(walls, &floorsId, floors));
    ASSERT_EQ(kStatusOk, ObjectClose(floors));
    ASSERT_EQ(kStatusOk, ObjectClose(table));
    EXPECT_EQ(floorsId, BridgeIdFromIndex(&cache, walls, kLegacyKindLayer, first_));

    // The record's reverse conversion and the entity header follow as well.
    BridgeIdIndexCache& reverse = EntityBridgeCachesGet().LayerIndexes;
    ASSERT_EQ(walls, BridgeIndexFromId(&reverse, floorsId, kLegacyKindLayer));
    const std::uint32_t before = LegacyTableChangeCount();
    // The reset changes the table change count. A cache notes in Owner the count its entries were
    // made under, and a mismatch at the next look-up empties both slots before converting.
    LegacyIdCachesReset();
    EXPECT_NE(before, LegacyTableChangeCount());
    EXPECT_EQ(walls, BridgeIndexFromId(&reverse, floorsId, kLegacyKindLayer));
    // One conversion has been made since the reset, so the second slot must be empty; an old entry
    // moved there would mean the cache was not cleared.
    EXPECT_EQ(-1, reverse.Index[1]);
    EXPECT_EQ(LegacyTableChangeCount(), reverse.Owner);
}

// ---- Fatal reports --------------------------------------------------------------------------------------

TEST_F(EntityBridgeDeathTest, FillingFromAClosedEntityIsFatal) {
    ApiObject* line = new ApiLine();
    GiveHeader(line);
    const ObjectId id = AddToDrawing(line);
    HandleNode* node = ObjectIdToNode(id);
    ASSERT_NE(nullptr, node);
    // The line was closed by AddToDrawing, and the fill refuses an object that is not open. The
    // exit happens in a child process, so the test itself goes on; the empty pattern accepts any
    // message.
    EXPECT_EXIT(EntityToRecord(ObjectImpl(line)), ExitedWithCode(1), "");
}

TEST_F(EntityBridgeDeathTest, WritingTheRecordOfAnotherObjectIsFatal) {
    ApiObject* line = new ApiLine();
    GiveHeader(line);
    const ObjectId id = AddToDrawing(line);
    ASSERT_NO_FATAL_FAILURE(Fill(id));
    // Handles are stored with the most significant byte first, so this alters the lowest byte.
    // Flipping bits with a non-zero mask always gives a different handle.
    EntityRecord().Handle[7] ^= 0x5A;
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    EXPECT_EXIT(EntityFromRecord(ObjectImpl(object)), ExitedWithCode(1), HasSubstr("another object"));
    // The program ended only in the child process; here the object is still open and has to be
    // closed.
    EXPECT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(EntityBridgeDeathTest, ALayerIndexWithoutARecordIsFatal) {
    ApiObject* line = new ApiLine();
    EntityToRecord(ObjectImpl(line));
    // No layer is placed at index 900. The rest of the record comes from the line itself, so the
    // layer is the only thing that can stop the write.
    EntityRecord().LayerIndex = 900;
    EXPECT_EXIT(EntityFromRecord(ObjectImpl(line)), ExitedWithCode(1), "");
    delete line;
}

}  // namespace entity_bridge_test
}  // namespace drafter

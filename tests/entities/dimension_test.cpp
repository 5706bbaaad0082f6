// Tests of the dimension base and the seven dimension kinds: the tagged records of every kind on both
// filers, the base's code 70 and optional codes, binary round trips, the point sources of the linear
// kinds, extents from the picture block, the close step's picture rebuild and undo of the setters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "database/core/undo_replay.h"
#include "entities/dimension.h"
#include "entities/dimension_kinds.h"
#include "entities/geometry_helpers.h"
#include "entities/line.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/small_services.h"
#include "foundation/status.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/entities/expect_point.h"
#include "tests/entities/kind_filer.h"
#include "tests/entities/undo_capture.h"

namespace drafter {
namespace dimension_test {

using group_filers_test::Codes;
using group_filers_test::GroupItem;
using group_filers_test::GroupRecorder;
using testing::ExitedWithCode;

using entity_test_points::ExpectPoint;

// The first item of the code after the subclass marker of that text; null when absent.
const GroupItem* FindAfter(const GroupRecorder& filer, const char* marker, int code) {
    // The marker item itself is never returned, because the flag is tested before it is updated.
    // The flag stays set once raised, so the search runs to the end of the record and not just to
    // the next marker. The result points into the recorder's own items and is valid only while
    // that recorder lives.
    bool after = false;
    for (const GroupItem& item : filer.items) {
        if (after && item.code == code) return &item;
        after = after || (item.code == kGroupCodeSubclass && item.text == marker);
    }
    return nullptr;
}

using entity_test_filers::KindFiler;

// A point source that counts its deletions.
int g_sourcesDeleted = 0;
class FixedSource : public DimPointSource {
public:
    // The point is a public member, so a test can move the source after handing it over and then
    // see whether the dimension asks for the new place.
    explicit FixedSource(Point3 p) : point(p) {}
    // The count lets a test see who owns a source: the dimension deletes the ones it was given,
    // and a source deleted twice or not at all changes the total.
    ~FixedSource() override { ++g_sourcesDeleted; }
    int SourcePoint(Point3* out) override {
        *out = point;
        return 0;
    }
    Point3 point;
};

// The fake command layer: counts the close step's calls in order.
std::vector<std::string> g_calls;
// Only the address of this variable matters. It stands as the saved state, so the release call can
// be checked to receive exactly the pointer that the create call handed out.
int g_snapshotToken = 0;
void* FakeStateCreate() {
    g_calls.push_back("save");
    return &g_snapshotToken;
}
// A wrong or null pointer logs "restore?" instead of "restore", which makes the comparison with
// the expected call list fail without a separate check here.
void FakeStateRelease(void* snapshot) {
    g_calls.push_back(snapshot == &g_snapshotToken ? "restore" : "restore?");
}
void FakeBegin(ApiObject*) {
    g_calls.push_back("begin");
}
void FakeEnd(ApiObject*) {
    g_calls.push_back("end");
}
int FakeRebuild(ApiObject*) {
    g_calls.push_back("rebuild");
    return 0;
}
// Replaces characters one for one, so the text keeps its length and can be converted in its own
// buffer. "1~2" becomes "1-2", which shows both that the conversion ran and on which copy of the
// text.
void FakeConvert(char* text) {
    for (char* p = text; *p; ++p)
        if (*p == '~') *p = '-';
}

// Undo snapshots appended at close, newest last.
std::vector<std::pair<ObjectId, std::vector<std::uint8_t>>> g_snapshots;
// Installed as the append hook while undo is being tested. An object that is not a snapshot filer
// is ignored with an ok status. The trailer has to be written before the bytes are copied, or the
// stored record would lack it when it is replayed. The copy keeps the bytes independent of the
// filer's own buffer.
int CaptureSnapshot(DbObjectImpl* impl, ObjectBase* snapshot) {
    UndoSnapshotFiler* filer = AsSnapshotFiler(snapshot);
    if (!filer) return kStatusOk;
    SnapshotWriteTrailer(filer);
    g_snapshots.emplace_back(ObjectIdFromNode(impl->Node()),
                             std::vector<std::uint8_t>(filer->Data(), filer->Data() + filer->Size()));
    return kStatusOk;
}

// The current drawing: layer 0, linetype CONTINUOUS, the two spaces, a picture block PIC holding one line
// and a dimension style STANDARD; the entity makers.
class DimensionWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    // The steps build on each other: object model, drawing, layer and linetype, then the tables
    // and the picture. The helpers are wrapped because a fatal failure inside a called function
    // only leaves that function, and the set-up would otherwise carry on with a half-made drawing.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ApiObject* table = nullptr;
        SymbolTableImpl* blocks = AddSpaceRecords(&table);
        // The block table is still open from adding the two spaces, so PIC is added to it before
        // the close that follows. The same table pointer is reused afterwards for the dimension
        // style table.
        picture_ = AddRecord(blocks, new ApiBlockRecord(), "PIC");
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        db_->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, model_);
        db_->SetSpaceBlockRecordId(kSpaceBlockRecordSecond, paper_);
        style_ = AddRecord(NewTable<ApiDimStyleTable>(kRecordKindDimStyle, &table), new ApiDimStyleRecord(),
                           "STANDARD");
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        // The picture: one line from (0, 0, 0) to (1, 2, 0).
        ApiObject* record = nullptr;
        // The block record is opened for write because a line is appended to it. Line and record
        // are both closed again, so the tests start with a finished picture that dimensions can
        // open.
        ASSERT_EQ(kStatusOk, ObjectOpen(&record, picture_, kOpenForWrite, 0));
        auto* line = new ApiLine();
        auto* l = static_cast<EntityLineImpl*>(ObjectImpl(line));
        // The layer and linetype are set before the line is appended, in the same order that
        // InDrawing uses for dimensions.
        l->SetLayerField(layer_);
        EntityStoreLinetype(l, continuous_);
        l->LineSetEnd(Point3(1, 2, 0));
        ObjectId lineId = kNullObjectId;
        ASSERT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(record), &lineId, line));
        ASSERT_EQ(kStatusOk, ObjectClose(line));
        ASSERT_EQ(kStatusOk, ObjectClose(record));
        // Both logs are global and outlive a single test, so they are reset last, after the set-up
        // has done its own closes.
        g_calls.clear();
        g_sourcesDeleted = 0;
    }
    void TearDown() override {
        // The services are global too. They are emptied before the drawing is closed, so no fake
        // of the finished test is called while its objects go away.
        DimensionServicesSet(DimensionServices{});
        CloseDrawing();
        // The makers of the line, circle, arc and the seven dimension classes are set to null one
        // by one before the object model stops, so none of them stays installed for the next test.
        for (ApiClass cls : {ApiClass::kLine, ApiClass::kCircle, ApiClass::kArc, ApiClass::kDimRotated,
                             ApiClass::kDimAligned, ApiClass::kDimAngularLines, ApiClass::kDimDiameter,
                             ApiClass::kDimRadius, ApiClass::kDimAngularPoints, ApiClass::kDimOrdinate}) {
            ObjectFactoryMakerInstall(cls, nullptr);
        }
        StopObjectModel();
    }

    // The services of the close step's picture rebuild, each logging its call.
    static DimensionServices PictureServices() {
        // The text conversion service is left unset here, since only the tests of the close step
        // use this set. Each fake adds one word to the log, so a complete rebuild reads save,
        // begin, rebuild, end, restore.
        DimensionServices services;
        services.editStateCreate = &FakeStateCreate;
        services.editStateRelease = &FakeStateRelease;
        services.legacyBegin = &FakeBegin;
        services.legacyEnd = &FakeEnd;
        services.pictureRebuild = &FakeRebuild;
        return services;
    }
    // A new dimension of the public class in the drawing (open for write) on layer 0, drawn by PIC.
    template <typename Public, typename Impl>
    Impl* InDrawing(Public** outObject) {
        // The layer, linetype and picture are set before the object joins the drawing. The add is
        // checked with EXPECT because the fatal form cannot be used in a function that returns a
        // value. The dimension comes back open for write and the caller has to close it.
        auto* object = new Public();
        auto* impl = static_cast<Impl*>(ObjectImpl(object));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        impl->SetBlockIdField(picture_);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        *outObject = object;
        return impl;
    }
    // Gives the null id if the call leaves the variable untouched. The tests also use it on an
    // object that has already been closed.
    static ObjectId IdOf(const ApiObject* object) {
        ObjectId id = kNullObjectId;
        DbObjectGetId(object, &id);
        return id;
    }

    // The id of block PIC. InDrawing gives it to each new dimension, and tests replace it with the
    // null id to see how a missing picture is handled.
    ObjectId picture_ = kNullObjectId;
    // The id of style STANDARD. A new dimension does not get it by itself; SetBase or the test
    // sets it, which is why records written without that step have no code 3.
    ObjectId style_ = kNullObjectId;
};

using DimensionTagged = DimensionWorld;
using DimensionBinary = DimensionWorld;
using DimensionLinear = DimensionWorld;
using DimensionGeometry = DimensionWorld;
using DimensionCloseStep = DimensionWorld;
using DimensionDeathTest = DimensionWorld;

// The kinds by their code: names for traces and their own subclass markers.
const char* const kKindNames[7] = {"rotated", "aligned",        "angular lines", "diameter",
                                   "radius",  "angular points", "ordinate"};
// Indexed by the same 0 to 6 as the names above and the cases of Make, so the three have to keep
// one order.
const char* const kKindMarkers[7] = {kDimRotatedSubclassMarker,      kDimAlignedSubclassMarker,
                                     kDimAngularLinesSubclassMarker, kDimDiameterSubclassMarker,
                                     kDimRadiusSubclassMarker,       kDimAngularPointsSubclassMarker,
                                     kDimOrdinateSubclassMarker};

// Makes a dimension of kind 0..6 with every point set from a seed.
class Makers : public DimensionWorld {
protected:
    // The point helper gives (seed + i, 2 * seed + i, 3 * seed - i). With seed 1, p(1) is (2, 3,
    // 2), p(2) is (3, 4, 1), p(3) is (4, 5, 0) and p(4) is (5, 6, -1). The points of one dimension
    // all differ, so two swapped setters or codes show up, and other tests spell out these results
    // as literals.
    EntityDimensionImpl* Make(ApiObject** out, int kind, double seed) {
        auto p = [seed](int i) { return Point3(seed + i, seed * 2 + i, seed * 3 - i); };
        switch (kind) {
            case 0: {
                ApiDimRotated* o = nullptr;
                auto* d = InDrawing<ApiDimRotated, EntityDimRotatedImpl>(&o);
                d->DimAlignedSetExtLine1Point(p(1));
                d->DimAlignedSetExtLine2Point(p(2));
                d->DimAlignedSetDefPoint(p(3));
                d->DimAlignedSetOblique(seed / 10);
                // Divisors 10 and 7 keep the oblique angle and the rotation apart: seed 1 gives
                // 0.1 and 1/7, so one cannot be mistaken for the other in a record.
                d->DimRotatedSetRotation(seed / 7);
                *out = o;
                return d;
            }
            case 1: {
                ApiDimAligned* o = nullptr;
                auto* d = InDrawing<ApiDimAligned, EntityDimAlignedImpl>(&o);
                d->DimAlignedSetExtLine1Point(p(1));
                d->DimAlignedSetExtLine2Point(p(2));
                d->DimAlignedSetDefPoint(p(3));
                d->DimAlignedSetOblique(seed / 10);
                *out = o;
                return d;
            }
            case 2: {
                ApiDimAngularLines* o = nullptr;
                auto* d = InDrawing<ApiDimAngularLines, EntityDimAngularLinesImpl>(&o);
                // This setter also moves the base's elevation to the z of the point, so a later
                // change of the text position, as in SetBase, overrides that z.
                d->DimAngularLinesSetArcPoint(p(0));
                d->DimAngularLinesSetLine1Start(p(1));
                d->DimAngularLinesSetLine1End(p(2));
                d->DimAngularLinesSetLine2Start(p(3));
                d->DimAngularLinesSetDefPoint(p(4));
                *out = o;
                return d;
            }
            case 3: {
                ApiDimDiameter* o = nullptr;
                auto* d = InDrawing<ApiDimDiameter, EntityDimDiameterImpl>(&o);
                // Seed 0 gives a leader length of 0, which a later test uses to see that the
                // length is still written.
                d->DimDiameterSetLeaderLength(seed / 3);
                d->DimDiameterSetFarChordPoint(p(1));
                d->DimDiameterSetDefPoint(p(2));
                *out = o;
                return d;
            }
            case 4: {
                ApiDimRadius* o = nullptr;
                auto* d = InDrawing<ApiDimRadius, EntityDimRadiusImpl>(&o);
                d->DimRadiusSetLeaderLength(seed / 3);
                d->DimRadiusSetDefPoint(p(1));
                d->DimRadiusSetChordPoint(p(2));
                *out = o;
                return d;
            }
            case 5: {
                ApiDimAngularPoints* o = nullptr;
                auto* d = InDrawing<ApiDimAngularPoints, EntityDimAngularPointsImpl>(&o);
                d->DimAngularPointsSetArcPoint(p(0));
                d->DimAngularPointsSetExtLine1Point(p(1));
                d->DimAngularPointsSetExtLine2Point(p(2));
                d->DimAngularPointsSetAngleVertex(p(3));
                *out = o;
                return d;
            }
            // Kind 6, and any other number too, since the switch has to return a dimension on
            // every path.
            default: {
                ApiDimOrdinate* o = nullptr;
                auto* d = InDrawing<ApiDimOrdinate, EntityDimOrdinateImpl>(&o);
                // A new ordinate dimension measures along x. Switching that off keeps its code 70
                // at the bare 6; along x it would be 70.
                d->DimOrdinateSetUseXAxis(0);
                d->DimOrdinateSetDefPoint(p(1));
                d->DimOrdinateSetFeaturePoint(p(2));
                d->DimOrdinateSetLeaderEndPoint(p(3));
                *out = o;
                return d;
            }
        }
    }
    // Base fields common to every made dimension.
    void SetBase(EntityDimensionImpl* d, double seed) {
        // For seed 3 the text goes to (3, -3, 0.5). The fixed angles 0.25 and 0.125 and the z of
        // 0.5 are exact in binary, which suits the comparisons without tolerance in the round trip
        // test.
        d->DimSetTextPosition(Point3(seed, -seed, 0.5));
        d->DimSetText("<> mm");
        d->DimSetTextRotation(0.25);
        d->DimSetHorizontalDirection(0.125);
        d->DimSetStyleId(style_);
    }
};

using DimensionKinds = Makers;

// ---- Tagged records -------------------------------------------------------------------------------------

TEST_F(DimensionKinds, EachKindWritesItsCodesOnBothFilers) {
    struct Case {
        int kind;
        std::vector<int> exchange;  // codes after the kind's own marker (rotated: after the aligned marker)
        std::vector<int> variant;
        int code70;
    };
    // The exchange filer gets just the codes the kind uses, while the variant gets the same full
    // set 13 to 16, 40 and 50 for each kind. The rotated kind ends with an extra 100, its own
    // marker. Its code 70 is 0, which is why the exchange record leaves that code out.
    const Case cases[] = {
        {0, {13, 14, 50, 100}, {13, 14, 15, 16, 40, 50, 100}, 0},
        {1, {13, 14}, {13, 14, 15, 16, 40, 50}, 1},
        {2, {13, 14, 15, 16}, {13, 14, 15, 16, 40, 50}, 2},
        {3, {15, 40}, {13, 14, 15, 16, 40, 50}, 3},
        {4, {15, 40}, {13, 14, 15, 16, 40, 50}, 4},
        {5, {13, 14, 15}, {13, 14, 15, 16, 40, 50}, 5},
        {6, {13, 14}, {13, 14, 15, 16, 40, 50}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kKindNames[c.kind]);
        ApiObject* object = nullptr;
        EntityDimensionImpl* d = Make(&object, c.kind, 2.0);
        // A rotated dimension writes the aligned section first and its own marker at the very end.
        // Looking after its own marker would find nothing, so the aligned marker is used as the
        // start.
        const char* own = c.kind == 0 ? kDimAlignedSubclassMarker : kKindMarkers[c.kind];
        for (int variant : {0, 1}) {
            SCOPED_TRACE(variant);
            GroupRecorder filer(variant);
            ASSERT_EQ(kStatusOk, d->WriteGroupCodes(&filer));
            EXPECT_EQ(variant ? c.variant : c.exchange, Codes(filer.After(own)));
            // The base's sections: marker, block name, 10, 11; 12 only on the variant; 70 when not 0 or
            // on the variant; the style section writes 51/52/53/210 only on the variant here.
            std::vector<int> base = Codes(filer.After(kDimensionSubclassMarker));
            // Everything after the base marker includes the kind's section, so that section and
            // its marker are cut off the end. For a diameter on the exchange filer there are 7
            // codes: 2, 10, 11, 70, 100, 15, 40. Taking away 2 and 1 leaves the 4 base codes.
            base.resize(base.size() - filer.After(own).size() - 1);
            // Code 3 is not expected on either filer, since Make sets no style. The order of the
            // pushes below is the order of the record, and the comparison is on the whole
            // sequence.
            std::vector<int> want = {2, 10, 11};
            if (variant) want.push_back(12);
            if (variant || c.code70 != 0) want.push_back(70);
            if (variant) want.push_back(1);
            if (c.kind <= 1) {
                // The linear kinds set an oblique angle: 52 on both filers.
                want.push_back(52);
                if (variant) want.insert(want.end(), {53, 51, 210});
            } else if (variant) {
                want.insert(want.end(), {52, 53, 51, 210});
            }
            EXPECT_EQ(want, base);
            // The search gives null for the rotated kind on the exchange filer, where the 0 is
            // left out. The check above already covers whether the code has to be there, so only
            // its value is tested here.
            const GroupItem* kind = FindAfter(filer, kDimensionSubclassMarker, kDimCodeKind);
            if (kind) {
                EXPECT_EQ(c.code70, kind->value);
            }
            EXPECT_EQ("PIC", FindAfter(filer, kDimensionSubclassMarker, kDimCodeBlockName)->text);
        }
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
}

TEST_F(DimensionKinds, PointsGoUnderTheirCodes) {
    // A rotated dimension: 10 the definition point on the dimension line, 13/14 the origins, 50 the
    // rotation; the rotated marker comes last.
    ApiObject* object = nullptr;
    auto* r = static_cast<EntityDimRotatedImpl*>(Make(&object, 0, 1.0));
    GroupRecorder filer(0);
    ASSERT_EQ(kStatusOk, r->WriteGroupCodes(&filer));
    ExpectPoint(Point3(4, 5, 0), FindAfter(filer, kDimensionSubclassMarker, 10)->point);
    ExpectPoint(Point3(2, 3, 2), FindAfter(filer, kDimAlignedSubclassMarker, 13)->point);
    ExpectPoint(Point3(3, 4, 1), FindAfter(filer, kDimAlignedSubclassMarker, 14)->point);
    // The rotation comes from Make as seed / 7, and the seed is 1 here.
    EXPECT_DOUBLE_EQ(1.0 / 7, FindAfter(filer, kDimAlignedSubclassMarker, 50)->real);
    EXPECT_EQ(kDimRotatedSubclassMarker, filer.items.back().text);
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    // Angular points: 10 is the arc point at the base's elevation; the arc point's own z is not used.
    auto* a = static_cast<EntityDimAngularPointsImpl*>(Make(&object, 5, 1.0));
    // Make gave the arc point p(0) = (1, 2, 3). Setting the text to z 7 changes the base's
    // elevation alone, so code 10 has to come out as (1, 2, 7) and not with z 3.
    a->DimSetTextPosition(Point3(0, 0, 7));
    GroupRecorder angular(0);
    ASSERT_EQ(kStatusOk, a->WriteGroupCodes(&angular));
    ExpectPoint(Point3(1, 2, 7), FindAfter(angular, kDimensionSubclassMarker, 10)->point);
    // The angle vertex p(3) keeps its own z of 0 under code 15, although the elevation is 7. Only
    // the point under code 10 is put at the elevation.
    ExpectPoint(Point3(4, 5, 0), FindAfter(angular, kDimAngularPointsSubclassMarker, 15)->point);
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    // Angular lines: 16 is the arc point at the elevation that its setter set.
    auto* l = static_cast<EntityDimAngularLinesImpl*>(Make(&object, 2, 1.0));
    l->DimAngularLinesSetArcPoint(Point3(8, 9, 4));
    Point3 text;
    l->DimGetTextPosition(&text);
    EXPECT_EQ(4.0, text.z);
    GroupRecorder lines(0);
    ASSERT_EQ(kStatusOk, l->WriteGroupCodes(&lines));
    ExpectPoint(Point3(8, 9, 4), FindAfter(lines, kDimAngularLinesSubclassMarker, 16)->point);
    // The definition point p(4) keeps z -1 even though the elevation is now 4, so it is not
    // flattened the way the arc point is.
    ExpectPoint(Point3(5, 6, -1), FindAfter(lines, kDimensionSubclassMarker, 10)->point);
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    // Ordinate along x: 70 = 70; radius with leader length 0 still writes 40.
    auto* o = static_cast<EntityDimOrdinateImpl*>(Make(&object, 6, 1.0));
    // The axis adds 64 to the kind: 6 + 64 = 70. The value happens to equal the group code it is
    // written under.
    o->DimOrdinateSetUseXAxis(1);
    GroupRecorder ordinate(0);
    ASSERT_EQ(kStatusOk, o->WriteGroupCodes(&ordinate));
    EXPECT_EQ(70, FindAfter(ordinate, kDimensionSubclassMarker, 70)->value);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    auto* rad = static_cast<EntityDimRadiusImpl*>(Make(&object, 4, 0.0));
    GroupRecorder radius(0);
    ASSERT_EQ(kStatusOk, rad->WriteGroupCodes(&radius));
    // Fatal on purpose, because the next line reads through the pointer. Unlike code 70, a zero
    // leader length is not left out.
    ASSERT_NE(nullptr, FindAfter(radius, kDimRadiusSubclassMarker, 40));
    EXPECT_EQ(0.0, FindAfter(radius, kDimRadiusSubclassMarker, 40)->real);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(DimensionTagged, BaseSectionsFollowFlagsTextScaleAndStyle) {
    ApiDimAligned* object = nullptr;
    auto* d = InDrawing<ApiDimAligned, EntityDimAlignedImpl>(&object);
    // Each call records the dimension's present state into a fresh recorder, so the test can
    // change one thing at a time and compare. A result used without a name lives only to the end
    // of its statement, so anything found in it has to be read there.
    auto write = [&](int variant) {
        auto filer = std::make_unique<GroupRecorder>(variant);
        EXPECT_EQ(kStatusOk, d->WriteGroupCodes(filer.get()));
        return filer;
    };
    // New: flags 1, code 70 is the kind alone; no text, no style, no 12, 43 or 54.
    EXPECT_EQ(kDimFlagTextAtDefault, d->DimFlagsField());
    auto plain = write(0);
    // 1 is the aligned kind. The flag for text at its default place is also set on the new
    // dimension, but it adds nothing to the code; only clearing it does.
    EXPECT_EQ(1, FindAfter(*plain, kDimensionSubclassMarker, 70)->value);
    for (int code : {1, 3, 12, 43, 54, 52, 53, 51, 210})
        EXPECT_EQ(nullptr, FindAfter(*plain, kDimensionSubclassMarker, code)) << code;
    // Text moved adds 0x80; own block adds 0x20.
    d->DimSetTextAtDefault(0);
    d->SetDimFlagsField(static_cast<std::uint8_t>(d->DimFlagsField() | kDimFlagOwnBlock));
    // 1 for the kind, 128 for the moved text and 32 for the own block make 161. Putting the text
    // back to its default takes off the 128 and leaves 33.
    EXPECT_EQ(1 + 0x80 + 0x20, FindAfter(*write(0), kDimensionSubclassMarker, 70)->value);
    d->DimSetTextAtDefault(1);
    EXPECT_EQ(1 + 0x20, FindAfter(*write(0), kDimensionSubclassMarker, 70)->value);
    // An empty override: nothing on the exchange filer, the empty text on the variant.
    d->DimSetText("");
    EXPECT_EQ(nullptr, FindAfter(*write(0), kDimensionSubclassMarker, 1));
    EXPECT_EQ("", FindAfter(*write(1), kDimensionSubclassMarker, 1)->text);
    d->DimSetText("A~B");
    EXPECT_EQ("A~B", FindAfter(*write(0), kDimensionSubclassMarker, 1)->text);
    // z scale 2 and a block rotation: 43 and 54 on the exchange filer only; x and y never.
    d->SetBlockScaleField(Scale3{3, 4, 2});
    d->SetBlockRotationField(-0.5);
    auto scaled = write(0);
    EXPECT_EQ(2.0, FindAfter(*scaled, kDimensionSubclassMarker, 43)->real);
    EXPECT_EQ(-0.5, FindAfter(*scaled, kDimensionSubclassMarker, 54)->real);
    // The variant has no place for the scale and the rotation of the block, so a round trip
    // compared on that filer alone would not notice if they were lost.
    auto scaledVariant = write(1);
    EXPECT_EQ(nullptr, FindAfter(*scaledVariant, kDimensionSubclassMarker, 43));
    EXPECT_EQ(nullptr, FindAfter(*scaledVariant, kDimensionSubclassMarker, 54));
    // -0 counts as 0; a normal off +z and a block insertion point off the default are written.
    d->DimSetTextRotation(-0.0);
    d->DimSetNormal(Vector3(0, 1, 0));
    d->DimSetBlockInsertPoint(Point3(0, 0.5, 3));
    auto placed = write(0);
    // The text rotation was set to negative zero just above. It compares equal to 0, so code 53 is
    // left out as for an ordinary zero.
    EXPECT_EQ(nullptr, FindAfter(*placed, kDimensionSubclassMarker, 53));
    ExpectPoint(Point3(0, 1, 0), FindAfter(*placed, kDimensionSubclassMarker, 210)->point);
    ExpectPoint(Point3(0, 0.5, 3), FindAfter(*placed, kDimensionSubclassMarker, 12)->point);
    // A style: 3 with its name, last of the style section.
    d->DimSetStyleId(style_);
    auto styled = write(0);
    EXPECT_EQ("STANDARD", FindAfter(*styled, kDimensionSubclassMarker, 3)->text);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(DimensionTagged, MissingBlockOrStyleEndsTheRecord) {
    ApiDimRadius* object = nullptr;
    auto* d = InDrawing<ApiDimRadius, EntityDimRadiusImpl>(&object);
    // No picture block: the open failure is the answer, nothing of the kind's own section is written.
    d->SetBlockIdField(kNullObjectId);
    GroupRecorder noBlock(1);
    // The block name is resolved before the points are written, so the missing picture stops the
    // record ahead of code 10 as well as of the radius section.
    EXPECT_NE(kStatusOk, d->WriteGroupCodes(&noBlock));
    EXPECT_TRUE(noBlock.After(kDimRadiusSubclassMarker).empty());
    EXPECT_EQ(nullptr, FindAfter(noBlock, kDimensionSubclassMarker, 10));
    // A style id that names an entity, not a record: the style section ends there.
    ApiDimRadius* other = nullptr;
    InDrawing<ApiDimRadius, EntityDimRadiusImpl>(&other);
    const ObjectId otherId = IdOf(other);
    ASSERT_EQ(kStatusOk, ObjectClose(other));
    // The picture is put back so that the write gets past the block name and the failure can only
    // come from the style.
    d->SetBlockIdField(picture_);
    d->DimSetStyleId(otherId);
    GroupRecorder badStyle(0);
    EXPECT_NE(kStatusOk, d->WriteGroupCodes(&badStyle));
    EXPECT_TRUE(badStyle.After(kDimRadiusSubclassMarker).empty());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// The dimension keeps its own copy of the override and converts that copy, and the getter hands
// out a further copy. The steps check that none of the three texts shares a buffer with another.
TEST_F(DimensionTagged, TextOverrideIsCopiedAndConverted) {
    DimensionServices services;
    services.convertTextInPlace = &FakeConvert;
    DimensionServicesSet(services);
    ApiDimDiameter* object = nullptr;
    auto* d = InDrawing<ApiDimDiameter, EntityDimDiameterImpl>(&object);
    EXPECT_EQ(nullptr, d->DimGetText());
    // A writable array and not a literal, so a conversion done on the caller's text would show as
    // a changed character.
    char given[] = "1~2";
    d->DimSetText(given);
    EXPECT_STREQ("1~2", given);  // the caller's text is left alone
    char* copy = d->DimGetText();
    EXPECT_STREQ("1-2", copy);
    EXPECT_NE(copy, d->TextField());
    // The text from the getter belongs to the caller and is freed with MemFree. TextField gives
    // the dimension's own buffer, which must not be freed here.
    MemFree(copy);
    // Setting the override from its own text, then removing it.
    d->DimSetText(d->TextField());
    // The setter was given the very buffer it is about to replace, so the new copy has to be made
    // before the old one is freed. "1-2" holds no tilde any more, so converting it again changes
    // nothing.
    EXPECT_STREQ("1-2", d->TextField());
    d->DimSetText(nullptr);
    EXPECT_EQ(nullptr, d->TextField());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// ---- Binary filing --------------------------------------------------------------------------------------

using DimensionKindsBinary = Makers;

// Each kind is written, read into a second dimension and written again on four binary filers. The
// two dimensions are then also compared by their tagged records, which adds a check by field to
// the check by bytes.
TEST_F(DimensionKindsBinary, EveryKindRoundTripsOnEveryFiler) {
    for (FilerKind filerKind :
         {kFilerKindMemory, kFilerKindFile, kFilerKindUndoSnapshot, kFilerKindNoOwner}) {
        for (int kind = 0; kind < 7; ++kind) {
            SCOPED_TRACE(std::string(kKindNames[kind]) + " on filer " +
                         std::to_string(static_cast<int>(filerKind)));
            ApiObject* source = nullptr;
            EntityDimensionImpl* s = Make(&source, kind, 3.0);
            SetBase(s, 3.0);
            // The z matches the elevation of 0.5 that SetBase gave the text position, so the two
            // points agree on the height.
            s->DimSetBlockInsertPoint(Point3(6, 7, 0.5));
            s->SetBlockScaleField(Scale3{1, 2, 3});
            s->SetBlockRotationField(0.75);
            s->DimSetNormal(Vector3(0, 0, -1));
            KindFiler filer(filerKind);
            ASSERT_EQ(kStatusOk, s->WriteBinary(&filer));
            ApiObject* target = nullptr;
            // Seed 0 and no SetBase give the target values other than the source's, so matching
            // bytes afterwards can only come from the read.
            EntityDimensionImpl* t = Make(&target, kind, 0.0);
            ASSERT_EQ(kStatusOk, t->ReadBinary(&filer));
            // The read has to take the whole record. Bytes left over would mean that the write and
            // the read disagree on the layout.
            EXPECT_EQ(filer.bytes.size(), filer.position);
            // Written again, the copy gives the same bytes.
            KindFiler again(filerKind);
            ASSERT_EQ(kStatusOk, t->WriteBinary(&again));
            EXPECT_EQ(filer.bytes, again.bytes);
            // And the same tagged record on the variant filer.
            GroupRecorder a(1);
            GroupRecorder b(1);
            ASSERT_EQ(kStatusOk, s->WriteGroupCodes(&a));
            ASSERT_EQ(kStatusOk, t->WriteGroupCodes(&b));
            ASSERT_EQ(a.items.size(), b.items.size());
            for (std::size_t i = 0; i < a.items.size(); ++i) {
                EXPECT_EQ(a.items[i].code, b.items[i].code);
                EXPECT_EQ(a.items[i].text, b.items[i].text);
                EXPECT_EQ(a.items[i].value, b.items[i].value);
                EXPECT_EQ(a.items[i].real, b.items[i].real);
                ExpectPoint(a.items[i].point, b.items[i].point, 0);
            }
            Point3 p;
            t->DimGetBlockInsertPoint(&p);
            ExpectPoint(Point3(6, 7, 0.5), p, 0);
            // Checked directly because the variant recorder above does not write code 43, so the
            // tagged comparison says nothing about the z scale.
            EXPECT_EQ(3.0, t->BlockScaleField().sz);
            // A cut record fails.
            KindFiler cut(filerKind);
            ASSERT_EQ(kStatusOk, s->WriteBinary(&cut));
            // One missing byte at the end is the hardest cut to notice, as all fields but the last
            // can still be read. The read has to report the failure and not answer ok with a
            // partly filled dimension.
            cut.bytes.pop_back();
            EXPECT_NE(kStatusOk, t->ReadBinary(&cut));
            ASSERT_EQ(kStatusOk, ObjectClose(source));
            ASSERT_EQ(kStatusOk, ObjectClose(target));
        }
    }
}

TEST_F(DimensionBinary, CopiesDropTheOwnBlockAndObliqueFollowsTheExtensionLines) {
    ApiDimAligned* source = nullptr;
    auto* s = InDrawing<ApiDimAligned, EntityDimAlignedImpl>(&source);
    s->SetDimFlagsField(kDimFlagTextAtDefault | kDimFlagOwnBlock);
    s->DimAlignedSetOblique(0.3);
    // The base's oblique angle and that of the extension lines are kept in step both ways: 0.3 set
    // on the extension lines is read from the base, and 0.4 set on the base is read from the
    // extension lines.
    EXPECT_EQ(0.3, s->DimGetObliqueAngle());
    s->DimSetObliqueAngle(0.4);
    EXPECT_EQ(0.4, s->DimAlignedGetOblique());
    struct Case {
        FilerKind kind;
        std::uint8_t flags;
    };
    // A copy through the memory filer must not claim the source's picture block as its own, so it
    // loses the flag. The drawing file holds the same dimension and keeps it.
    for (const Case& c : {Case{kFilerKindMemory, kDimFlagTextAtDefault},
                          Case{kFilerKindFile, kDimFlagTextAtDefault | kDimFlagOwnBlock}}) {
        KindFiler filer(c.kind);
        ASSERT_EQ(kStatusOk, s->WriteBinary(&filer));
        ApiDimAligned* copy = nullptr;
        auto* t = InDrawing<ApiDimAligned, EntityDimAlignedImpl>(&copy);
        ASSERT_EQ(kStatusOk, t->ReadBinary(&filer));
        EXPECT_EQ(c.flags, t->DimFlagsField());
        // The base's oblique angle is not filed: it comes from the extension lines'.
        EXPECT_EQ(0.4, t->DimGetObliqueAngle());
        GroupRecorder tagged(0);
        ASSERT_EQ(kStatusOk, t->WriteGroupCodes(&tagged));
        // The tagged code follows the flags: 1 for the copy, and 1 + 32 = 33 for the dimension
        // read from the file.
        EXPECT_EQ(c.kind == kFilerKindMemory ? 1 : 1 + 0x20,
                  FindAfter(tagged, kDimensionSubclassMarker, 70)->value);
        ASSERT_EQ(kStatusOk, ObjectClose(copy));
    }
    ASSERT_EQ(kStatusOk, ObjectClose(source));
}

// No text override stays none through every binary filer (drawing file, copy, undo, paging, the id
// translation), and an empty override stays an empty one.
TEST_F(DimensionBinary, NoTextOverrideStaysNoneAndAnEmptyOneStaysEmpty) {
    const FilerKind kinds[] = {kFilerKindFile, kFilerKindMemory, kFilerKindUndoSnapshot, kFilerKindFullState,
                               kFilerKindNoOwner};
    // Null and the empty text are separate cases: null means that there is no override, while an
    // empty one is an override with no characters. A filer that stored only the characters could
    // not tell them apart.
    const char* texts[] = {nullptr, "", "<> mm"};
    for (const FilerKind kind : kinds) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::to_string(kind) + (text ? std::string(" \"") + text + "\"" : " none"));
            ApiDimAligned* source = nullptr;
            auto* s = InDrawing<ApiDimAligned, EntityDimAlignedImpl>(&source);
            ASSERT_EQ(kStatusOk, s->DimSetText(text));
            KindFiler filer(kind);
            ASSERT_EQ(kStatusOk, s->WriteBinary(&filer));
            ApiDimAligned* copy = nullptr;
            auto* t = InDrawing<ApiDimAligned, EntityDimAlignedImpl>(&copy);
            // The target starts with an override of its own, so a read that leaves the old text
            // alone when the record has none would be caught.
            ASSERT_EQ(kStatusOk, t->DimSetText("stale"));
            ASSERT_EQ(kStatusOk, t->ReadBinary(&filer));
            char* got = t->DimGetText();
            if (!text) {
                EXPECT_EQ(nullptr, got);
            } else {
                // Fatal, because the comparison on the next line needs a text. For the empty
                // override this is the line that tells an empty text from none.
                ASSERT_NE(nullptr, got);
                EXPECT_STREQ(text, got);
            }
            MemFree(got);
            // The filing marker is no flag of the dimension.
            EXPECT_EQ(s->DimFlagsField() & kDimFlagTextAtDefault, t->DimFlagsField() & kDimFlagTextAtDefault);
            EXPECT_EQ(0, t->DimFlagsField() & kDimFiledEmptyOverride);
            ASSERT_EQ(kStatusOk, ObjectClose(copy));
            ASSERT_EQ(kStatusOk, ObjectClose(source));
        }
    }
}

int g_graphicsNotices = 0;
void CountGraphicsNotice(ApiObject*) {
    ++g_graphicsNotices;
}

TEST_F(DimensionBinary, ReferencesOnlyReadsRaiseTheGraphicsNotice) {
    ApiDimDiameter* source = nullptr;
    auto* s = InDrawing<ApiDimDiameter, EntityDimDiameterImpl>(&source);
    // The hook is global. The call gives back the receiver that was installed before, and the end
    // of the test puts it back.
    const EntityChangedReceiver old = EntityChangedHookSet(&CountGraphicsNotice);
    for (FilerKind kind : {kFilerKindFile, kFilerKindMemory, kFilerKindNoOwner}) {
        KindFiler filer(kind);
        ASSERT_EQ(kStatusOk, s->WriteBinary(&filer));
        // Reset after the write and before the read, so only notices raised by the read are
        // counted. The no-owner filer has to give exactly one; the file and memory filers none.
        g_graphicsNotices = 0;
        ASSERT_EQ(kStatusOk, s->ReadBinary(&filer));
        EXPECT_EQ(kind == kFilerKindNoOwner ? 1 : 0, g_graphicsNotices) << static_cast<int>(kind);
    }
    EntityChangedHookSet(old);
    ASSERT_EQ(kStatusOk, ObjectClose(source));
}

TEST_F(DimensionBinary, OrdinateFilesItsAxisAsOneByte) {
    ApiDimOrdinate* source = nullptr;
    auto* s = InDrawing<ApiDimOrdinate, EntityDimOrdinateImpl>(&source);
    // Along x is the default of a new ordinate dimension, which also makes the first record the
    // one that ends in 1.
    EXPECT_EQ(1, s->DimOrdinateGetUseXAxis());
    KindFiler one(kFilerKindFile);
    ASSERT_EQ(kStatusOk, s->WriteBinary(&one));
    s->DimOrdinateSetUseXAxis(0);
    KindFiler zero(kFilerKindFile);
    ASSERT_EQ(kStatusOk, s->WriteBinary(&zero));
    // With equal sizes the axis is a field of fixed length, and as the last field of the record it
    // can be read from the last byte.
    ASSERT_EQ(one.bytes.size(), zero.bytes.size());
    EXPECT_EQ(1, one.bytes.back());
    EXPECT_EQ(0, zero.bytes.back());
    // A large value still files as "along x".
    s->DimOrdinateSetUseXAxis(256);
    KindFiler large(kFilerKindFile);
    ASSERT_EQ(kStatusOk, s->WriteBinary(&large));
    // The low byte of 256 is 0, so simply cutting the number down to a byte would file the wrong
    // axis. The value has to be turned into 0 or 1 first.
    EXPECT_EQ(1, large.bytes.back());
    ASSERT_EQ(kStatusOk, s->ReadBinary(&zero));
    // The dimension held 256, that is along x, before this read, so the 0 comes from the record.
    EXPECT_EQ(0, s->DimOrdinateGetUseXAxis());
    ASSERT_EQ(kStatusOk, ObjectClose(source));
}

// ---- Point sources ------------------------------------------------------------------------------------

TEST_F(DimensionLinear, PointSourcesSetTheirOwnOriginAndAreDeleted) {
    ApiDimRotated* object = nullptr;
    auto* d = InDrawing<ApiDimRotated, EntityDimRotatedImpl>(&object);
    d->DimAlignedSetExtLine1Point(Point3(1, 1, 1));
    d->DimAlignedSetExtLine2Point(Point3(2, 2, 2));
    // The sources are made with new because the dimension takes them over and deletes them. The
    // test goes on using the two pointers only until they are released.
    auto* first = new FixedSource(Point3(5, 5, 5));
    auto* second = new FixedSource(Point3(9, 8, 7));
    EXPECT_EQ(0, d->DimLinearHasPointSources());
    // One source alone does not count as having sources. The same first source is passed again in
    // the next call, so setting the pair must not delete a source that stays in use.
    d->DimLinearSetPointSources(first, nullptr);
    EXPECT_EQ(0, d->DimLinearHasPointSources());
    d->DimLinearSetPointSources(first, second);
    EXPECT_EQ(1, d->DimLinearHasPointSources());
    // The dimension recognises the source by its pointer and fetches the point from it. The second
    // source therefore changes the second origin to (9, 8, 7) and leaves the first at (1, 1, 1).
    ASSERT_EQ(kStatusOk, d->DimLinearPointSourceMoved(second));
    Point3 p;
    d->DimAlignedGetExtLine1Point(&p);
    ExpectPoint(Point3(1, 1, 1), p, 0);
    d->DimAlignedGetExtLine2Point(&p);
    ExpectPoint(Point3(9, 8, 7), p, 0);
    // Changing the source does nothing by itself; the dimension takes the new point when it is
    // told that this source moved.
    first->point = Point3(-1, -2, -3);
    ASSERT_EQ(kStatusOk, d->DimLinearPointSourceMoved(first));
    d->DimAlignedGetExtLine1Point(&p);
    ExpectPoint(Point3(-1, -2, -3), p, 0);
    d->DimLinearReleasePointSources();
    EXPECT_EQ(2, g_sourcesDeleted);
    EXPECT_EQ(0, d->DimLinearHasPointSources());
    // Sources still held when the dimension goes are deleted with it; never filed.
    d->DimLinearSetPointSources(new FixedSource(Point3()), new FixedSource(Point3()));
    KindFiler filer(kFilerKindMemory);
    ASSERT_EQ(kStatusOk, d->WriteBinary(&filer));
    ApiDimRotated* copy = nullptr;
    auto* c = InDrawing<ApiDimRotated, EntityDimRotatedImpl>(&copy);
    ASSERT_EQ(kStatusOk, c->ReadBinary(&filer));
    EXPECT_EQ(0, c->DimLinearHasPointSources());
    ASSERT_EQ(kStatusOk, ObjectClose(copy));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // The drawing is deleted inside the test so that the count can be checked while the test still
    // runs. It stops being the current one first, and the member is cleared so that the fixture
    // does not hold on to a deleted drawing.
    CurrentDatabaseWrapperSet(nullptr);
    delete database_;
    database_ = nullptr;
    // Two from the release above and two that went with the dimension. The copy adds none, since
    // it never had any.
    EXPECT_EQ(4, g_sourcesDeleted);
}

// ---- Extents ----------------------------------------------------------------------------------------

// The linear kinds are laid out in their frame by the layout step and turned back: the aligned kind along
// the line of its origins (here 3-4-5, the dimension line 2 to its left), the rotated kind along its
// rotation. Text height 1, scale 1, arrows 0.25: gap 0.5, lines 1 past the dimension line and 0.35 off
// their origins. A text moved from its default keeps its place; the commands' records are left alone.
TEST_F(DimensionLinear, LayoutOfTheLinearKinds) {
    ApiDimAligned* aligned = nullptr;
    auto* a = InDrawing<ApiDimAligned, EntityDimAlignedImpl>(&aligned);
    ApiDimRotated* rotated = nullptr;
    auto* r = InDrawing<ApiDimRotated, EntityDimRotatedImpl>(&rotated);
    ApiDimRotated* upright = nullptr;
    auto* u = InDrawing<ApiDimRotated, EntityDimRotatedImpl>(&upright);
    // The three dimensions share their points, so the results differ only by the direction each is
    // laid out along. The casts give the list one element type.
    for (EntityDimAlignedImpl* d :
         {static_cast<EntityDimAlignedImpl*>(a), static_cast<EntityDimAlignedImpl*>(r),
          static_cast<EntityDimAlignedImpl*>(u)}) {
        d->DimAlignedSetExtLine1Point(Point3(0, 0, 0));
        d->DimAlignedSetExtLine2Point(Point3(3, 4, 0));
        // The line from (0, 0) to (3, 4) has direction (0.6, 0.8) and left normal (-0.8, 0.6). Two
        // units to the left of (3, 4) is (1.4, 5.2), which puts the aligned dimension line at
        // distance 2.
        d->DimAlignedSetDefPoint(Point3(1.4, 5.2, 0));
    }
    // The arc cosine of 0 is a quarter turn.
    u->DimRotatedSetRotation(std::acos(0.0));
    DimLinearLayoutSettings settings;
    settings.textHeight = 1.0;
    settings.arrowSize = 0.25;
    // A mark in the commands' global record. It is read again after the three layouts, which would
    // have overwritten it had they worked through that record.
    g_linearDim.def1 = {9, 9, 9};

    struct Case {
        const char* name;
        EntityDimAlignedImpl* dimension;
        const char* text;
        Point3 ext1[2], ext2[2], end1, end2, textPoint;
    };
    // For the aligned case the first extension line starts at 0.35 * (-0.8, 0.6) = (-0.28, 0.21)
    // and ends at 3 * (-0.8, 0.6) = (-2.4, 1.8), one past the dimension line at 2. The middle of
    // the dimension line is (-0.1, 3.2), and one unit further left gives the text at (-0.9, 3.8).
    // At rotation 0 only the x distance is measured, hence "3".
    const Case cases[] = {
        {"aligned",
         a,
         "5",
         {{-0.28, 0.21, 0}, {-2.4, 1.8, 0}},
         {{2.72, 4.21, 0}, {0.6, 5.8, 0}},
         {-1.6, 1.2, 0},
         {1.4, 5.2, 0},
         {-0.9, 3.8, 0}},
        {"rotated 0",
         r,
         "3",
         {{0, 0.35, 0}, {0, 6.2, 0}},
         {{3, 4.35, 0}, {3, 6.2, 0}},
         {0, 5.2, 0},
         {3, 5.2, 0},
         {1.5, 6.2, 0}},
        // Turned a quarter: the frame's y is the world's -x; the dimension line at x = 1.4 lies between
        // the origins' x (0 and 3), so the two extension lines run towards it from either side.
        {"rotated a quarter",
         u,
         "4",
         {{0.35, 0, 0}, {2.4, 0, 0}},
         {{2.65, 4, 0}, {0.4, 4, 0}},
         {1.4, 0, 0},
         {1.4, 4, 0},
         {2.4, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DimLinearLayoutResult out;
        ASSERT_EQ(kStatusOk, c.dimension->DimLinearLayout(settings, &out));
        EXPECT_STREQ(c.text, out.text);
        EXPECT_EQ(1, out.side);
        ASSERT_EQ(1, out.hasExt1);
        ASSERT_EQ(1, out.hasExt2);
        for (int i = 0; i < 2; ++i) {
            // The tolerance is needed because the results are turned back from the dimension's
            // frame, which rounds in the last digits.
            ExpectPoint(c.ext1[i], out.ext1[i], 1e-12);
            ExpectPoint(c.ext2[i], out.ext2[i], 1e-12);
        }
        ExpectPoint(c.end1, out.end1, 1e-12);
        ExpectPoint(c.end2, out.end2, 1e-12);
        ExpectPoint(c.textPoint, out.textPoint, 1e-12);
    }
    EXPECT_EQ(9.0, g_linearDim.def1.x);

    // A moved text stays; a suppressed line is not laid out.
    a->DimSetTextAtDefault(0);
    a->DimSetTextPosition(Point3(7, 8, 0));
    settings.flags = kLinearDimSuppressExt2;
    DimLinearLayoutResult out;
    ASSERT_EQ(kStatusOk, a->DimLinearLayout(settings, &out));
    ExpectPoint(Point3(7, 8, 0), out.textPoint, 1e-12);
    // The layout hands back the given flags and adds the one for a text placed by the user, as the
    // text is no longer at its default.
    EXPECT_EQ(kLinearDimSuppressExt2 | kLinearDimTextUserPlaced, out.flags);
    EXPECT_EQ(1, out.hasExt1);
    EXPECT_EQ(0, out.hasExt2);
    // The records are global, so the mark from above is cleared for whatever runs next.
    g_linearDim = LinearDimRecords{};
    for (ApiObject* object : std::vector<ApiObject*>{aligned, rotated, upright})
        ASSERT_EQ(kStatusOk, ObjectClose(object));
}

TEST_F(DimensionGeometry, ExtentsAreThePicturePlaced) {
    struct Case {
        const char* name;
        Point2 insert;
        double rotation;
        Scale3 scale;
        Vector3 normal;
        Point3 low;
        Point3 high;
    };
    const double quarter = 1.5707963267948966;
    // The picture's box runs from (0, 0) to (1, 2). Scaled by (2, 3) and moved to (1, 1), its far
    // corner is (1 + 2, 1 + 6) = (3, 7). A quarter turn takes (1, 2) to (-2, 1), so the box then
    // spans x from -2 to 0 and y from 0 to 1.
    const Case cases[] = {
        {"as drawn", {0, 0}, 0, {1, 1, 1}, {0, 0, 1}, {0, 0, 0}, {1, 2, 0}},
        {"moved", {10, 20}, 0, {1, 1, 1}, {0, 0, 1}, {10, 20, 0}, {11, 22, 0}},
        {"turned a quarter", {0, 0}, quarter, {1, 1, 1}, {0, 0, 1}, {-2, 0, 0}, {0, 1, 0}},
        {"scaled", {1, 1}, 0, {2, 3, 1}, {0, 0, 1}, {1, 1, 0}, {3, 7, 0}},
        // Under -z the plane's x axis is world -x.
        {"under -z", {0, 0}, 0, {1, 1, 1}, {0, 0, -1}, {-1, 0, 0}, {0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiDimAligned* object = nullptr;
        auto* d = InDrawing<ApiDimAligned, EntityDimAlignedImpl>(&object);
        d->DimSetBlockInsertPoint(Point3(c.insert.x, c.insert.y, 0));
        d->SetBlockRotationField(c.rotation);
        d->SetBlockScaleField(c.scale);
        d->DimSetNormal(c.normal);
        Point3 box[2];
        // The box starts empty so that what comes back is the extent of the picture alone.
        EntityBoxSetEmpty(box);
        ASSERT_EQ(kStatusOk, d->GetExtents(box));
        ExpectPoint(c.low, box[0]);
        ExpectPoint(c.high, box[1]);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    ApiDimAligned* object = nullptr;
    auto* d = InDrawing<ApiDimAligned, EntityDimAlignedImpl>(&object);
    d->SetBlockIdField(kNullObjectId);
    Point3 box[2];
    // Without a picture block there is nothing to measure and the call has to fail. The box is not
    // initialised here because only the status is checked.
    EXPECT_NE(kStatusOk, d->GetExtents(box));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// ---- The close step ---------------------------------------------------------------------------------

TEST_F(DimensionCloseStep, ChangedDimensionsAskForTheirPicture) {
    DimensionServices services = PictureServices();
    DimensionServicesSet(services);
    struct Case {
        const char* name;
        bool accessData;
        bool graphicsChanged;
        bool erase;
        std::vector<std::string> calls;
    };
    // The calls nest: the edit state is saved first and restored last, and the rebuild runs
    // between begin and end. A changed order would rebuild outside the saved state or outside the
    // bracket.
    const std::vector<std::string> rebuilt = {"save", "begin", "rebuild", "end", "restore"};
    // The first case meets all the conditions and each of the others breaks exactly one of them,
    // so each condition is shown to stop the rebuild on its own.
    const Case cases[] = {
        {"changed, with access data", true, true, false, rebuilt},
        {"without access data", false, true, false, {}},
        {"graphics unchanged", true, false, false, {}},
        {"erased", true, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiDimRadius* object = nullptr;
        auto* d = InDrawing<ApiDimRadius, EntityDimRadiusImpl>(&object);
        if (c.accessData) {
            ASSERT_NE(nullptr, EntityResetAccessData(d));
        }
        // A dimension just added to the drawing already has this flag set, so the case without a
        // change has to clear it by hand.
        if (!c.graphicsChanged) d->SetFlags(d->Flags() & ~kDbFlagGraphicsChanged);
        if (c.erase) {
            ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
        }
        // Cleared right before the close, so the log holds only what the close step does.
        g_calls.clear();
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        EXPECT_EQ(c.calls, g_calls);
    }
    // Without the rebuild service nothing of the bridge runs.
    services.pictureRebuild = nullptr;
    // The other four services stay installed. The check that follows shows that the missing
    // rebuild alone keeps save, begin, end and restore from running.
    DimensionServicesSet(services);
    ApiDimRadius* object = nullptr;
    auto* d = InDrawing<ApiDimRadius, EntityDimRadiusImpl>(&object);
    ASSERT_NE(nullptr, EntityResetAccessData(d));
    g_calls.clear();
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_TRUE(g_calls.empty());
}

// A dimension already in the drawing asks for its picture again when a later open changes its geometry,
// with undo on or off; an open that changes nothing does not.
TEST_F(DimensionCloseStep, AGeometryChangeInALaterOpenAsksForThePictureAgain) {
    DimensionServices services = PictureServices();
    DimensionServicesSet(services);
    ApiDimRadius* object = nullptr;
    auto* d = InDrawing<ApiDimRadius, EntityDimRadiusImpl>(&object);
    // The access data is set once. The later opens rely on it still being there, since without it
    // no rebuild would be asked for.
    ASSERT_NE(nullptr, EntityResetAccessData(d));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    const ObjectId id = IdOf(object);
    const std::vector<std::string> rebuilt = {"save", "begin", "rebuild", "end", "restore"};
    // A plain object is enough as a recorder here, as the test only needs the drawing to have one.
    // It is a local, so the drawing has to let go of it before the test ends.
    ObjectBase recorder;
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "undo on" : "undo off");
        db_->SetUndoRecorder(undo ? &recorder : nullptr);
        ApiObject* open = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&open, id, kOpenForWrite, 0));
        // The log is cleared after the open and before the close, which leaves the close of an
        // untouched dimension as the only thing that could write to it.
        g_calls.clear();
        ASSERT_EQ(kStatusOk, ObjectClose(open));
        EXPECT_TRUE(g_calls.empty()) << "nothing changed";
        ASSERT_EQ(kStatusOk, ObjectOpen(&open, id, kOpenForWrite, 0));
        // The x differs between the two passes, 3 and then 4, so the second pass is a real change
        // too and does not set the point it already has.
        ASSERT_EQ(kStatusOk, static_cast<EntityDimRadiusImpl*>(ObjectImpl(open))
                                 ->DimRadiusSetChordPoint(Point3(undo ? 4 : 3, 1, 0)));
        g_calls.clear();
        ASSERT_EQ(kStatusOk, ObjectClose(open));
        EXPECT_EQ(rebuilt, g_calls);
    }
    db_->SetUndoRecorder(nullptr);
    services.pictureRebuild = nullptr;
    DimensionServicesSet(services);
}

// ---- Undo -----------------------------------------------------------------------------------------------

TEST_F(DimensionKinds, SettersRecordTheWholeObjectForUndo) {
    ApiObject* object = nullptr;
    auto* d = static_cast<EntityDimDiameterImpl*>(Make(&object, 3, 1.0));
    SetBase(d, 1.0);
    const ObjectId id = IdOf(object);
    // Closed before the recorder is installed, so the values from Make and SetBase are the state
    // that undo goes back to and are not recorded themselves.
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    g_snapshots.clear();
    // The previous hook is kept and put back at the end, because the hook is global.
    const DbObjectAppendUndoHook oldAppend = DbObjectSetAppendUndoHook(&CaptureSnapshot);
    ObjectBase recorder;
    db_->SetUndoRecorder(&recorder);
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    d = static_cast<EntityDimDiameterImpl*>(ObjectImpl(object));
    // Three setters of two classes, the kind and the base, run within one open. Only the state
    // before the first of them is recorded, so the close gives one snapshot and not three.
    d->DimDiameterSetFarChordPoint(Point3(40, 40, 40));
    d->DimSetTextPosition(Point3(50, 50, 5));
    d->DimSetText("changed");
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ASSERT_EQ(1u, g_snapshots.size());
    // Recording stops before the replay, so putting the old state back is not recorded in turn.
    db_->SetUndoRecorder(nullptr);

    ASSERT_NO_FATAL_FAILURE(entity_test_undo::ReplaySnapshot(id, g_snapshots[0].second));
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
    d = static_cast<EntityDimDiameterImpl*>(ObjectImpl(object));
    Point3 p;
    d->DimDiameterGetFarChordPoint(&p);
    // The point is p(1) for seed 1, and the text position is the one from SetBase with the same
    // seed. The snapshot therefore holds the whole object as it was, not just the field that was
    // set first.
    ExpectPoint(Point3(2, 3, 2), p, 0);
    d->DimGetTextPosition(&p);
    ExpectPoint(Point3(1, -1, 0.5), p, 0);
    EXPECT_STREQ("<> mm", d->TextField());
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    DbObjectSetAppendUndoHook(oldAppend);
    SnapshotFilerCacheShutdown();
}

// Each checked call runs in a child process that has to exit with code 1, so the object in the
// test itself is untouched and the next call can be tried. A closed dimension refuses even its
// getters, and one open for read refuses its setters.
TEST_F(DimensionDeathTest, ClosedOrReadOpenDimensionsEndTheProgram) {
    ApiDimAngularLines* object = nullptr;
    auto* d = InDrawing<ApiDimAngularLines, EntityDimAngularLinesImpl>(&object);
    const ObjectId id = IdOf(object);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    Point3 p;
    EXPECT_EXIT(d->DimAngularLinesGetLine1End(&p), ExitedWithCode(1), "");
    EXPECT_EXIT(d->DimGetTextRotation(), ExitedWithCode(1), "");
    ApiObject* read = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&read, id, kOpenForRead, 0));
    // One setter of the base and one of the kind are tried, since each makes the check for write
    // access on its own path.
    EXPECT_EXIT(d->DimSetStyleId(style_), ExitedWithCode(1), "");
    EXPECT_EXIT(d->DimAngularLinesSetArcPoint(Point3()), ExitedWithCode(1), "");
    ASSERT_EQ(kStatusOk, ObjectClose(read));
}

}  // namespace dimension_test
}  // namespace drafter

// Tests of the text entity and of attributes and attribute definitions: the alignment table under a
// fixed-pitch fake font, measuring and extents, tagged output on both filers, binary round trips, the
// attribute close step and the spelling hook.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "entities/attribute.h"
#include "entities/block_reference.h"
#include "entities/geometry_helpers.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "entities/vertex.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "geometry/tolerance.h"
#include "tests/database/bytes_filer.h"
#include "tests/entities/entity_drawing_fixture.h"

namespace drafter {
namespace text_attribute_test {

// The default tolerance of 1e-9 absorbs the rounding of sines and cosines. A tolerance of 0
// demands equal coordinates, which the binary round trip uses because stored doubles must come
// back unchanged.
void ExpectPoint2(double x, double y, const Point2& have, double tol = 1e-9) {
    EXPECT_NEAR(x, have.x, tol);
    EXPECT_NEAR(y, have.y, tol);
}

// One written group. Just the field that fits the kind of write is filled, so a text item has
// value 0 and a number item has an empty text. Ids and handles leave nothing but their code.
struct Item {
    int code;
    std::string text;
    double value;
    Point3 point;
};

// Records the items written; variant or exchange output.
class RecordingFiler : public FilerStub {
public:
    // The variant steers what the entity under test writes: the tests pass 0 for exchange output,
    // where defaults are left out, and 1 for the other output, where they are written too.
    explicit RecordingFiler(int variant) : variant_(variant) {}
    int Variant() override { return variant_; }
    // A null text is recorded as an empty one, so a test that sees "" cannot tell the two apart.
    int WriteGroupText(std::int16_t code, const char* text) override {
        items.push_back({code, text ? text : "", 0, {}});
        return Status();
    }
    // Integers are widened to double so that one field serves both integer writes and the real
    // write. A double holds 16-bit and 32-bit integers exactly, so tests may compare the value
    // with EXPECT_EQ.
    int WriteGroupInt16(std::int16_t code, std::int16_t value) override {
        items.push_back({code, "", static_cast<double>(value), {}});
        return Status();
    }
    int WriteGroupInt32(std::int16_t code, std::int32_t value) override {
        items.push_back({code, "", static_cast<double>(value), {}});
        return Status();
    }
    int WriteGroupReal(std::int16_t code, double value, int) override {
        items.push_back({code, "", value, {}});
        return Status();
    }
    // Three coordinates are read from the pointer, so a caller must pass at least three doubles.
    int WriteGroupPoint(std::int16_t code, const double* xyz, int) override {
        items.push_back({code, "", 0, Point3{xyz[0], xyz[1], xyz[2]}});
        return Status();
    }
    // The id itself is dropped. A test can prove that an id was written at this place, but not
    // which one.
    int WriteGroupId(std::int16_t code, const ObjectId*) override {
        items.push_back({code, "", 0, {}});
        return Status();
    }
    int WriteGroupHandle(std::int16_t code, const Handle64*) override {
        items.push_back({code, "", 0, {}});
        return Status();
    }
    // The items from the first text marker on (the entity header left out).
    std::vector<Item> FromMarker(const char* marker) const {
        // The match needs both the subclass code and the marker text, since one entity writes
        // several markers under the same code. Without a match the result is empty, so a caller
        // that indexes it must be sure that the marker was written.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].code == kGroupCodeSubclass && items[i].text == marker) {
                return std::vector<Item>(items.begin() + static_cast<long>(i), items.end());
            }
        }
        return {};
    }
    // The search starts at the very first item, entity header included, and gives the first match.
    // The pointer leads into the items vector, so another write to this filer may leave it
    // dangling.
    const Item* Find(int code) const {
        for (const Item& item : items)
            if (item.code == code) return &item;
        return nullptr;
    }
    std::vector<Item> items;

private:
    int variant_;
};

// The order of writing and any repeated codes are kept, so comparing this list with a literal
// checks presence, absence and order of the groups in one step.
std::vector<int> Codes(const std::vector<Item>& items) {
    std::vector<int> codes;
    for (const Item& item : items) codes.push_back(item.code);
    return codes;
}

// The fixed-pitch fake font: every character is one height wide (times the width factor), the text runs
// leftwards when mirrored in X and hangs below the baseline when mirrored in Y; descent 0.2.
struct FakeFont {
    int loads = 0;
    int vertical = 0;
    // A value other than 0 makes FakeLoad answer 0, which the measuring test uses to play a
    // drawing without usable fonts.
    int failing = 0;
};
// This state is shared by the fake services, which are plain functions without a context argument.
// SetUp resets it, so a value set in one test does not reach the next.
FakeFont g_font;
int FakeLoad(int) {
    ++g_font.loads;
    return g_font.failing ? 0 : 1;
}
// Widens the global text box by the four corners of the text and never resets it, so the caller
// has to start from a fresh box. For "ABCD" at height 2 and width factor 1 the width is 4 * 2 = 8,
// giving the corners (0, 0) and (8, 2) at origin 0 without rotation. An empty text leaves the box
// as it was.
void FakeMeasure(const TextDrawSetup& setup, const char* text) {
    const double n = static_cast<double>(std::strlen(text));
    if (n == 0) return;
    double width = n * setup.height * setup.widthFactor;
    // The sign is flipped, not forced to minus: with a width factor of -1 the width is already -8,
    // and mirroring turns it back to 8. The alignment table has a case for this pair.
    if (setup.generationFlags & kTextMirroredX) width = -width;
    double top = setup.height;
    if (setup.generationFlags & kTextMirroredY) top = -top;
    const double c = std::cos(setup.rotation);
    const double s = std::sin(setup.rotation);
    TextBox* box = TextBoxGlobal();
    // All four corners are turned about the origin and fed through min and max. Two opposite
    // corners would not do, because a rotation can move any corner to an extreme, and a negative
    // width or top swaps low and high.
    for (double x : {0.0, width}) {
        for (double y : {0.0, top}) {
            const double px = setup.origin.x + x * c - y * s;
            const double py = setup.origin.y + x * s + y * c;
            box->lowX = std::min(box->lowX, px);
            box->highX = std::max(box->highX, px);
            box->lowY = std::min(box->lowY, py);
            box->highY = std::max(box->highY, py);
        }
    }
}
int FakeVertical() {
    return g_font.vertical;
}
// The value is for height 1; the alignment code scales it, so a text of height 2 has a descent of
// 0.4.
double FakeDescent() {
    return 0.2;
}

// The speller fake: uppercases the buffer, or cancels.
int g_spellResult = 1;
// The count lets a test prove that the speller was not called at all, which the returned status
// alone would not show.
int g_spellCalls = 0;
// The buffer is changed whatever result is returned. A test can thus see whether the caller took
// the edited buffer over or dropped it. The loop stops at the terminator or one short of the
// capacity, so the last byte is left alone.
int FakeSpell(void*, char* buffer, std::size_t capacity) {
    ++g_spellCalls;
    for (std::size_t i = 0; i + 1 < capacity && buffer[i]; ++i)
        buffer[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[i])));
    return g_spellResult;
}
// Its address alone matters: it gives SpellerSet a non-null object, and FakeSpell ignores the
// argument.
int g_spellerObject = 0;

// The current drawing: layer 0, linetype CONTINUOUS, the two space block records, a block record WIDGET
// and two text styles (STANDARD first, NOTES second); the entity makers and the fake font.
class TextWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    // Each helper call is wrapped because a failed ASSERT inside a helper returns from that helper
    // alone. Without the wrapper SetUp would go on with a half-built drawing.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ApiObject* table = nullptr;
        SymbolTableImpl* blocks = AddSpaceRecords(&table);
        widget_ = AddRecord(blocks, new ApiBlockRecord(), "WIDGET");
        // The block table is closed before the same variable takes the text style table, since
        // afterwards nothing here points to it any more.
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        // The drawing must know its two space records: the attribute definition test relies on the
        // difference between an owner that is a space and one that is an ordinary block.
        db_->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, model_);
        db_->SetSpaceBlockRecordId(kSpaceBlockRecordSecond, paper_);
        SymbolTableImpl* styles = NewTable<ApiTextStyleTable>(kRecordKindTextStyle, &table);
        standard_ = AddRecord(styles, new ApiTextStyleRecord(), "STANDARD");
        notes_ = AddRecord(styles, new ApiTextStyleRecord(), "NOTES");
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        g_font = FakeFont{};
        // The services are global to the program. The former sets are kept in the fixture so that
        // TearDown can put them back.
        oldFonts_ = ShapeFontServicesSet({&FakeLoad, nullptr, nullptr});
        oldText_ = TextFontServicesSet({&FakeMeasure, &FakeVertical, &FakeDescent, nullptr});
        g_spellResult = 1;
        g_spellCalls = 0;
    }
    // Undoes SetUp in reverse: the services first, then the drawing, then the object makers, and
    // the object model last. The speller is cleared here for every test, including those that
    // never set one.
    void TearDown() override {
        ShapeFontServicesSet(oldFonts_);
        TextFontServicesSet(oldText_);
        SpellerSet(nullptr, nullptr);
        CloseDrawing();
        for (ApiClass cls : {ApiClass::kText, ApiClass::kAttribute, ApiClass::kAttributeDef,
                             ApiClass::kBlockReference, ApiClass::kBlockRefArray}) {
            ObjectFactoryMakerInstall(cls, nullptr);
        }
        StopObjectModel();
    }

    // A new entity of the public class in the drawing (open for write) on layer 0, continuous linetype,
    // with the STANDARD style.
    template <typename Public, typename Impl>
    Impl* InDrawing(Public** outObject) {
        // Builds the object, fills layer, linetype and style, and then adds it to the drawing. The
        // cast is unchecked, so Impl must be the implementation class of Public, and it must have
        // a text style. The object stays open for write until the test calls ObjectClose.
        auto* object = new Public();
        auto* impl = static_cast<Impl*>(ObjectImpl(object));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        impl->TextSetStyleId(standard_);
        ObjectId id = kNullObjectId;
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a pointer. After a failure the helper still hands out the object.
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        *outObject = object;
        return impl;
    }
    EntityTextImpl* NewText(ApiText** out) { return InDrawing<ApiText, EntityTextImpl>(out); }
    // A new block reference (or array) of WIDGET in the drawing, open for write.
    template <typename Public, typename Impl>
    Impl* NewReference(Public** outObject) {
        // Block references have no text style, hence this second helper beside InDrawing. The
        // object is again left open for write, and the test has to close it.
        auto* object = new Public();
        auto* impl = static_cast<Impl*>(ObjectImpl(object));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        // The block record is set after the add. The setter also checks which drawing the record
        // belongs to, as BlockRecordChecks shows, so its status is worth testing here too.
        EXPECT_EQ(kStatusOk, impl->BlockRefSetBlockRecordId(widget_));
        *outObject = object;
        return impl;
    }

    ObjectId widget_ = kNullObjectId;
    ObjectId standard_ = kNullObjectId;
    ObjectId notes_ = kNullObjectId;
    ShapeFontServices oldFonts_;
    TextFontServices oldText_;
};

using TextAlignment = TextWorld;
using TextMeasuring = TextWorld;
using TextFiling = TextWorld;
using TextSpelling = TextWorld;
using AttributeEntity = TextWorld;
using TextEntityDeathTest = TextWorld;
using BlockReferenceEntity = TextWorld;

// "ABCD" at height 2 (8 wide, descent 0.4), second point (10, 5).
struct AlignCase {
    const char* name;
    // The cases use 0 for left, 1 for centre, 2 for right and 4 for middle. The two-point modes 3
    // (aligned) and 5 (fit) have a test of their own.
    int h;
    // The cases use 0 for the baseline, 1 for bottom, 2 for middle and 3 for top.
    int v;
    int flags;  // generation flags
    double widthFactor;
    double rotation;
    // The insertion point expected after alignment, which is the second point less the offset of
    // the chosen anchor in the measured box.
    double wantX;
    double wantY;
};

// The text is measured unrotated, the anchor is taken from the box, and the anchor's offset is
// turned by the rotation and subtracted from the second point. Right top gives (10 - 8, 5 - 2) =
// (2, 3), and right bottom gives (2, 5 + 0.4), because the anchor lies one descent below the
// baseline.
TEST_F(TextAlignment, ModesAndMirroringPlaceTheInsertionPoint) {
    const double q = QuarterTurn;
    // Mirroring changes the sign of the box. Right mirrored in X has its anchor at -8, so x is 10
    // + 8 = 18, and top mirrored in Y has it at -2, so y is 5 + 2 = 7. For centre top at a quarter
    // turn the offset (-4, -2) becomes (2, -4), which gives (12, 1).
    const AlignCase cases[] = {
        {"centre baseline", 1, 0, 0, 1, 0, 6, 5},
        {"right baseline", 2, 0, 0, 1, 0, 2, 5},
        {"right bottom", 2, 1, 0, 1, 0, 2, 5.4},
        {"right middle", 2, 2, 0, 1, 0, 2, 4},
        {"right top", 2, 3, 0, 1, 0, 2, 3},
        {"left bottom", 0, 1, 0, 1, 0, 10, 5.4},
        {"left middle", 0, 2, 0, 1, 0, 10, 4},
        {"left top", 0, 3, 0, 1, 0, 10, 3},
        {"middle", 4, 0, 0, 1, 0, 6, 4},
        {"middle ignores the vertical mode", 4, 3, 0, 1, 0, 6, 4},
        {"right mirrored in X", 2, 0, kTextMirroredX, 1, 0, 18, 5},
        {"right mirrored in X, negative width", 2, 0, kTextMirroredX, -1, 0, 2, 5},
        {"right, negative width alone", 2, 0, 0, -1, 0, 18, 5},
        {"right top mirrored in Y", 2, 3, kTextMirroredY, 1, 0, 2, 7},
        {"middle mirrored in Y", 4, 0, kTextMirroredY, 1, 0, 6, 6},
        {"centre top rotated a quarter turn", 1, 3, 0, 1, q, 12, 1},
        {"vertical mode out of range takes factor 0", 2, 9, 0, 1, 0, 2, 5},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh entity is made for every row, so no mode, flag or point carries over from the
        // row before.
        ApiText* text = nullptr;
        EntityTextImpl* t = NewText(&text);
        t->TextSetString("ABCD");
        t->TextSetHeight(2);
        t->TextSetWidthFactor(c.widthFactor);
        t->TextSetRotation(c.rotation);
        // The flag bit itself is passed as a truth value. The setter takes any of these bits as
        // "on", just as it takes 1 elsewhere.
        t->TextSetMirroredX(c.flags & kTextMirroredX);
        t->TextSetMirroredY(c.flags & kTextMirroredY);
        t->TextSetHorizontalMode(c.h);
        t->TextSetVerticalMode(c.v);
        // A position far from every expected result, so a row can pass only if the alignment
        // really replaced the insertion point.
        t->TextSetPosition(Point3(-50, -50, 3));
        t->TextSetAlignmentPoint(Point3(10, 5, 3));
        t->TextSetOblique(0.3);
        ASSERT_EQ(kStatusOk, t->TextAdjustAlignment(t->StringField()));
        ExpectPoint2(c.wantX, c.wantY, t->AlignPointField());
        // The second point is the input of the alignment and must survive it. If it moved, a
        // repeated alignment would drift.
        ExpectPoint2(10, 5, t->SecondAlignPointField());
        // Height, width factor and rotation are compared exactly: in these modes the alignment may
        // move the insertion point, but must not touch the size or the direction.
        EXPECT_EQ(2.0, t->TextGetHeight());
        EXPECT_EQ(c.widthFactor, t->TextGetWidthFactor());
        EXPECT_EQ(c.rotation, t->TextGetRotation());
        EXPECT_EQ(0.3, t->TextGetOblique());  // restored after measuring
        ASSERT_EQ(kStatusOk, ObjectClose(text));
    }
}

// With two points the first stays fixed and the direction to the second gives the rotation. Fit
// keeps the height and scales the width factor: 16 / 8 = 2. Aligned keeps the width factor and
// derives the height: 12 units over a width of 4 at height 1 give 3.
TEST_F(TextAlignment, TwoPointModesDeriveRotationHeightAndWidth) {
    struct Case {
        const char* name;
        int h;
        int flags;
        const char* string;
        Point2 second;
        double rotation, height, widthFactor;
    };
    const Case cases[] = {
        // Fit: 8 wide at width factor 1 over 16 units doubles the width factor.
        {"fit", 5, 0, "ABCD", {16, 0}, 0, 2, 2},
        // Aligned: measured at height 1 (4 wide) over 12 units upwards gives height 3.
        {"aligned", 3, 0, "ABCD", {0, 12}, QuarterTurn, 3, 1},
        // Mirrored in X: the box is swapped and the rotation turns half a turn.
        {"fit mirrored", 5, kTextMirroredX, "ABCD", {16, 0}, HalfTurn, 2, 2},
        // Nothing measured: everything but the rotation stays.
        {"fit of an empty text", 5, 0, "", {16, 0}, 0, 2, 1},
        {"aligned of an empty text", 3, 0, "", {0, 12}, QuarterTurn, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApiText* text = nullptr;
        EntityTextImpl* t = NewText(&text);
        t->TextSetString(c.string);
        // Every row starts from height 2 and the default width factor. The aligned result of 3
        // therefore does not depend on this height, while the fit result does, through the
        // measured width of 8.
        t->TextSetHeight(2);
        t->TextSetHorizontalMode(c.h);
        t->TextSetMirroredX(c.flags & kTextMirroredX);
        t->TextSetPosition(Point3(0, 0, 0));
        t->TextSetAlignmentPoint(Point3(c.second.x, c.second.y, 0));
        t->TextAdjustAlignment(t->StringField());
        EXPECT_NEAR(c.rotation, t->TextGetRotation(), 1e-12);
        // For the aligned empty text the expected height is 1, the height used for measuring, and
        // not the 2 set above: without a width there is nothing to scale it by.
        EXPECT_NEAR(c.height, t->TextGetHeight(), 1e-12);
        EXPECT_NEAR(c.widthFactor, t->TextGetWidthFactor(), 1e-12);
        ExpectPoint2(0, 0, t->AlignPointField());
        ASSERT_EQ(kStatusOk, ObjectClose(text));
    }
}

TEST_F(TextAlignment, DefaultModesResetTheSecondPointAndAVerticalStyleSkipsTheOffset) {
    ApiText* text = nullptr;
    EntityTextImpl* t = NewText(&text);
    t->TextSetString("ABCD");
    t->TextSetHeight(2);
    t->TextSetPosition(Point3(1, 2, 0));
    t->TextSetAlignmentPoint(Point3(10, 5, 0));
    // Left and baseline, the modes of a new text, count as default. The position then rules and
    // the second point has no meaning, which is why the next call resets it to (0, 0).
    EXPECT_EQ(1, t->TextAlignmentIsDefault());
    t->TextAdjustAlignment(t->StringField());
    ExpectPoint2(0, 0, t->SecondAlignPointField());
    ExpectPoint2(1, 2, t->AlignPointField());
    // Left top in a vertical style: the point moves to the second point and no further.
    g_font.vertical = 1;
    // In a horizontal style left top would lower the point by the height, to (10, 3). The vertical
    // style leaves out that offset, so (10, 5) is expected.
    t->TextSetVerticalMode(3);
    EXPECT_EQ(0, t->TextAlignmentIsDefault());
    t->TextSetAlignmentPoint(Point3(10, 5, 0));
    t->TextAdjustAlignment(t->StringField());
    ExpectPoint2(10, 5, t->AlignPointField());
    // A null text changes nothing.
    t->TextSetAlignmentPoint(Point3(20, 20, 0));
    // The second point was just moved to (20, 20), so an insertion point still at (10, 5) shows
    // that the call returned before using it.
    t->TextAdjustAlignment(nullptr);
    ExpectPoint2(10, 5, t->AlignPointField());
    t->TextSetHorizontalMode(4);
    // The vertical mode is still 3 and the style still vertical here. The answer 1 is therefore
    // not limited to left and baseline, and callers must not read it as both modes being 0.
    EXPECT_EQ(1, t->TextAlignmentIsDefault());
    ASSERT_EQ(kStatusOk, ObjectClose(text));
}

TEST_F(TextMeasuring, MeasureAndExtents) {
    ApiText* text = nullptr;
    EntityTextImpl* t = NewText(&text);
    t->TextSetString("ABC");
    t->TextSetHeight(2);
    t->TextSetRotation(1.0);  // measuring ignores the rotation
    // Three characters at height 2 are 6 wide. If the rotation of 1 radian were applied, the low x
    // would be -2 * sin(1), about -1.68, and not 0.
    EXPECT_EQ(kStatusOk, t->TextMeasureString("ABC"));
    EXPECT_EQ(0.0, TextBoxGlobal()->lowX);
    EXPECT_EQ(6.0, TextBoxGlobal()->highX);
    EXPECT_EQ(2.0, TextBoxGlobal()->highY);
    // An empty text adds nothing to the box. Both corners must then be 0, so that no reset value
    // or earlier measurement is left in the global box.
    EXPECT_EQ(kStatusNoExtents, t->TextMeasureString(""));
    EXPECT_EQ(0.0, TextBoxGlobal()->lowX);
    EXPECT_EQ(0.0, TextBoxGlobal()->highX);
    // Extents: placed at the position, with the thickness along the normal.
    t->TextSetRotation(0);
    t->TextSetPosition(Point3(1, 1, 4));
    t->TextSetThickness(3);
    Point3 box[2] = {Point3(0, 0, 4), Point3(0, 0, 4)};
    // The measured box 6 by 2 is moved to the position (1, 1), giving (1, 1) to (7, 3). The z
    // range starts at the elevation 4 and ends at 4 + 3 = 7.
    ASSERT_EQ(kStatusOk, t->GetExtents(box));
    EXPECT_EQ(1.0, box[0].x);
    EXPECT_EQ(1.0, box[0].y);
    EXPECT_EQ(4.0, box[0].z);
    EXPECT_EQ(7.0, box[1].x);
    EXPECT_EQ(3.0, box[1].y);
    EXPECT_EQ(7.0, box[1].z);
    // No fonts: 30 and both corners at the origin.
    g_font.failing = 1;
    EXPECT_EQ(kStatusNoExtents, t->TextMeasureString("ABC"));
    // The box still holds the extents from above. The zeros checked next show that a failure
    // overwrites the caller's corners instead of leaving old ones.
    ASSERT_EQ(kStatusNoExtents, t->GetExtents(box));
    EXPECT_EQ(0.0, box[0].x);
    EXPECT_EQ(0.0, box[1].z);
    ASSERT_EQ(kStatusOk, ObjectClose(text));
}

// The defaults fill in just what is unset: a null style takes the drawing's current one, and an
// unset height takes the header's text height. A second call after both are set must change
// neither.
TEST_F(TextMeasuring, SubDefaultsTakeTheCurrentStyleAndSize) {
    db_->SetCurrentTextStyle(notes_);
    auto* text = new ApiText();
    auto* t = static_cast<EntityTextImpl*>(ObjectImpl(text));
    ASSERT_EQ(kStatusOk, t->SetSubDefaults(database_));
    EXPECT_EQ(notes_, t->StyleField());
    EXPECT_EQ(database_->HeaderTextHeight(), t->TextGetHeight());
    // A set style and height stay.
    t->TextSetStyleId(standard_);
    t->TextSetHeight(7);
    ASSERT_EQ(kStatusOk, t->SetSubDefaults(database_));
    EXPECT_EQ(standard_, t->StyleField());
    EXPECT_EQ(7.0, t->TextGetHeight());
    // This text was never added to the drawing, so the test still owns it and deletes it, where
    // the other tests close theirs.
    delete text;
}

TEST_F(TextFiling, GoldenTaggedRecordsOnBothFilers) {
    ApiText* text = nullptr;
    EntityTextImpl* t = NewText(&text);
    t->TextSetString("hello");
    t->TextSetHeight(2.5);
    t->TextSetPosition(Point3(1, 2, 3));
    {
        RecordingFiler exchange(0);
        ASSERT_EQ(kStatusOk, t->WriteGroupCodes(&exchange));
        // Exchange output leaves out what equals its default. What remains is the marker,
        // position, height, string and the second marker; not even the STANDARD style is named.
        EXPECT_EQ((std::vector<int>{100, 10, 40, 1, 100}), Codes(exchange.FromMarker(kTextSubclassMarker)));
        RecordingFiler variant(1);
        ASSERT_EQ(kStatusOk, t->WriteGroupCodes(&variant));
        // The other output writes the defaults too, among them the style under 7 and, after the
        // second marker, the vertical mode under 73. There is still no 11, because with default
        // modes the second point means nothing.
        EXPECT_EQ((std::vector<int>{100, 10, 40, 1, 50, 41, 51, 7, 71, 72, 210, 100, 73}),
                  Codes(variant.FromMarker(kTextSubclassMarker)));
        EXPECT_EQ("STANDARD", variant.Find(7)->text);
    }
    // Second style, thickness, mode 0/1, -0 rotation and a width factor within the tolerance.
    t->TextSetStyleId(notes_);
    t->TextSetThickness(0.5);
    t->TextSetVerticalMode(1);
    // Negative zero compares equal to zero, so no rotation is written under 50. In the same way a
    // width factor off by half the tolerance counts as 1 and no 41 appears.
    t->TextSetRotation(-0.0);
    t->TextSetWidthFactor(1 + kTextWidthFactorTolerance / 2);
    t->TextSetAlignmentPoint(Point3(4, 5, 3));
    {
        RecordingFiler exchange(0);
        ASSERT_EQ(kStatusOk, t->WriteGroupCodes(&exchange));
        // Compared with the first record, 39 is added for the thickness, 7 because the style is no
        // longer STANDARD, and 11 and 73 because the vertical mode is set. The horizontal mode is
        // still 0, so 72 stays out.
        EXPECT_EQ((std::vector<int>{100, 39, 10, 40, 1, 7, 11, 100, 73}),
                  Codes(exchange.FromMarker(kTextSubclassMarker)));
        EXPECT_EQ("NOTES", exchange.Find(7)->text);
        EXPECT_EQ(4.0, exchange.Find(11)->point.x);
        // The second point is kept in two dimensions, and its z comes from the elevation it shares
        // with the position.
        EXPECT_EQ(3.0, exchange.Find(11)->point.z);
    }
    // No style: the open fails with 16 and nothing from code 7 on is written.
    t->TextSetStyleId(kNullObjectId);
    RecordingFiler broken(0);
    EXPECT_EQ(kStatusNullId, t->WriteGroupCodes(&broken));
    // Code 11 follows code 7 in the record, so its absence shows that writing stopped at the style
    // and did not skip over it.
    EXPECT_EQ(nullptr, broken.Find(11));
    ASSERT_EQ(kStatusOk, ObjectClose(text));
}

// Nearly every field gets a value other than its default, so a field that is skipped or read in
// the wrong order shows up in the comparison. Both points have z 3, since a text stores a single
// elevation.
TEST_F(TextFiling, BinaryRoundTrip) {
    ApiText* text = nullptr;
    EntityTextImpl* t = NewText(&text);
    t->TextSetString("round trip");
    t->TextSetHeight(1.5);
    t->TextSetPosition(Point3(1, 2, 3));
    t->TextSetAlignmentPoint(Point3(4, 5, 3));
    t->TextSetNormal(Vector3(0, 1, 0));
    t->TextSetThickness(0.25);
    t->TextSetOblique(0.1);
    t->TextSetRotation(0.2);
    t->TextSetWidthFactor(0.8);
    t->TextSetStyleId(notes_);
    t->TextSetMirroredY(1);
    t->TextSetHorizontalMode(2);
    t->TextSetVerticalMode(3);
    BytesFiler filer;
    ASSERT_EQ(kStatusOk, t->WriteBinary(&filer));
    ApiText* back = nullptr;
    EntityTextImpl* b = NewText(&back);
    // The target starts with another string, which proves that reading replaces existing content
    // and does not rely on a blank object.
    b->TextSetString("old");
    ASSERT_EQ(kStatusOk, b->ReadBinary(&filer));
    // Reading must use up exactly what writing produced. A difference would shift every record
    // that follows in a real stream.
    EXPECT_EQ(filer.bytes.size(), filer.position);
    EXPECT_STREQ("round trip", b->StringField());
    ExpectPoint2(1, 2, b->AlignPointField(), 0);
    ExpectPoint2(4, 5, b->SecondAlignPointField(), 0);
    EXPECT_EQ(3.0, b->ElevationField());
    EXPECT_EQ(1.0, b->TextGetNormal().y);
    EXPECT_EQ(0.25, b->TextGetThickness());
    EXPECT_EQ(0.1, b->TextGetOblique());
    EXPECT_EQ(0.2, b->TextGetRotation());
    EXPECT_EQ(1.5, b->TextGetHeight());
    EXPECT_EQ(0.8, b->TextGetWidthFactor());
    EXPECT_EQ(notes_, b->StyleField());
    EXPECT_EQ(0, b->TextIsMirroredX());
    // The getter answers the flag bit and not 1, although the setter was given 1. Callers may test
    // it for zero, but should not compare it with 1.
    EXPECT_EQ(kTextMirroredY, b->TextIsMirroredY());
    EXPECT_EQ(2, b->TextGetHorizontalMode());
    EXPECT_EQ(3, b->TextGetVerticalMode());
    // A text without string comes back empty; a cut record fails.
    t->TextSetString(nullptr);
    BytesFiler empty;
    ASSERT_EQ(kStatusOk, t->WriteBinary(&empty));
    ASSERT_EQ(kStatusOk, b->ReadBinary(&empty));
    EXPECT_STREQ("", b->StringField());
    BytesFiler cut;
    ASSERT_EQ(kStatusOk, t->WriteBinary(&cut));
    // Two bytes short is enough to break the end of the record. The test asks for a failing status
    // and says nothing about the fields of the target afterwards.
    cut.bytes.resize(cut.bytes.size() - 2);
    EXPECT_NE(kStatusOk, b->ReadBinary(&cut));
    ASSERT_EQ(kStatusOk, ObjectClose(text));
    ASSERT_EQ(kStatusOk, ObjectClose(back));
}

// The check answers 1 when it did not take place or was cancelled, and 0 when the speller ran to
// its end. Whether the string changes depends on the speller: -1 and 0 keep it, and 1 takes the
// edited buffer over.
TEST_F(TextSpelling, SpellerResults) {
    ApiText* text = nullptr;
    EntityTextImpl* t = NewText(&text);
    t->TextSetString("teh word");
    EXPECT_EQ(1, t->TextSpellCheck());  // no speller
    SpellerSet(&g_spellerObject, &FakeSpell);
    g_spellResult = -1;
    EXPECT_EQ(1, t->TextSpellCheck());
    // FakeSpell has already uppercased the work buffer at this point, so an unchanged string
    // proves that the speller works on a copy.
    EXPECT_STREQ("teh word", t->StringField());
    g_spellResult = 0;
    EXPECT_EQ(0, t->TextSpellCheck());
    EXPECT_STREQ("teh word", t->StringField());
    g_spellResult = 1;
    EXPECT_EQ(0, t->TextSpellCheck());
    EXPECT_STREQ("TEH WORD", t->StringField());
    // A text that does not fit the work buffer is not checked.
    const std::string longText(kTextSpellBufferSize, 'a');
    // The string has exactly as many characters as the buffer has bytes, so the terminator no
    // longer fits. This is the shortest text that must be turned down.
    t->TextSetString(longText.c_str());
    const int calls = g_spellCalls;
    EXPECT_EQ(1, t->TextSpellCheck());
    EXPECT_EQ(calls, g_spellCalls);
    EXPECT_EQ(longText, t->StringField());
    ASSERT_EQ(kStatusOk, ObjectClose(text));
}

TEST_F(TextEntityDeathTest, GettersOfAClosedTextEndTheProgram) {
    ApiText* text = nullptr;
    EntityTextImpl* t = NewText(&text);
    ASSERT_EQ(kStatusOk, ObjectClose(text));
    // The exit is awaited in a child process, so the test program itself goes on. The guard
    // belongs to getters such as this one; field accessors such as AlignPointField are read on
    // closed objects in later tests.
    EXPECT_EXIT(t->TextGetHeight(), testing::ExitedWithCode(1), "");
}

// ---- Attributes -------------------------------------------------------------------------------------

TEST_F(AttributeEntity, FlagsTagsAndTheSubEntityFlag) {
    ApiAttribute* attribute = nullptr;
    auto* a = InDrawing<ApiAttribute, EntityAttributeImpl>(&attribute);
    EXPECT_NE(0u, a->Flags() & kDbFlagSubEntity);
    EXPECT_EQ(0xE442u, a->ClassFlags());
    // A table of member pointers, so that the four flags share one check. Each bit is a power of
    // two, and their sum is what the tagged record writes under 70.
    const struct {
        int (EntityAttributeImpl::*set)(int);
        int (EntityAttributeImpl::*is)();
        std::uint8_t bit;
    } bits[] = {
        {&EntityAttributeImpl::AttributeSetInvisible, &EntityAttributeImpl::AttributeIsInvisible, 1},
        {&EntityAttributeImpl::AttributeSetConstant, &EntityAttributeImpl::AttributeIsConstant, 2},
        {&EntityAttributeImpl::AttributeSetVerifiable, &EntityAttributeImpl::AttributeIsVerifiable, 4},
        {&EntityAttributeImpl::AttributeSetPreset, &EntityAttributeImpl::AttributeIsPreset, 8},
    };
    for (const auto& b : bits) {
        (a->*b.set)(7);
        // The setter was given 7, yet the getter answers 1: any value other than 0 means "on". The
        // whole flag field must equal the single bit, so a setter that stored the 7 as it stands
        // would fail.
        EXPECT_EQ(1, (a->*b.is)());
        EXPECT_EQ(b.bit, a->FlagsField());
        (a->*b.set)(0);
        EXPECT_EQ(0, (a->*b.is)());
    }
    // The getter answers null while no tag is set. Otherwise it hands out a copy that the caller
    // owns and must release with MemFree, and the prompt getter works the same way.
    char* tag = a->AttributeGetTag();
    EXPECT_EQ(nullptr, tag);
    a->AttributeSetTag("PART_NO");
    tag = a->AttributeGetTag();
    EXPECT_STREQ("PART_NO", tag);
    MemFree(tag);
    ASSERT_EQ(kStatusOk, ObjectClose(attribute));

    ApiAttributeDef* definition = nullptr;
    auto* d = InDrawing<ApiAttributeDef, EntityAttributeDefImpl>(&definition);
    // Unlike an attribute, which belongs to a block reference, a definition is an entity in its
    // own right and does not carry the sub-entity flag.
    EXPECT_EQ(0u, d->Flags() & kDbFlagSubEntity);
    d->AttributeDefSetPrompt("Part number?");
    char* prompt = d->AttributeDefGetPrompt();
    EXPECT_STREQ("Part number?", prompt);
    MemFree(prompt);
    ASSERT_EQ(kStatusOk, ObjectClose(definition));
}

TEST_F(AttributeEntity, GoldenTaggedRecordsOfAnAttributeAndADefinition) {
    ApiAttribute* attribute = nullptr;
    auto* a = InDrawing<ApiAttribute, EntityAttributeImpl>(&attribute);
    a->TextSetString("42");
    a->TextSetHeight(1);
    a->AttributeSetTag("QTY");
    a->AttributeSetInvisible(1);
    a->AttributeSetVerifiable(1);
    a->AttributeSetFieldLength(6);
    RecordingFiler exchange(0);
    ASSERT_EQ(kStatusOk, a->WriteGroupCodes(&exchange));
    // In an attribute the tag and flags follow the attribute marker directly, without the second
    // text marker that a plain text writes.
    EXPECT_EQ((std::vector<int>{100, 10, 40, 1, 100, 2, 70}),
              Codes(exchange.FromMarker(kTextSubclassMarker)));
    EXPECT_EQ(kAttributeSubclassMarker, exchange.FromMarker(kAttributeSubclassMarker)[0].text);
    // Invisible is 1 and verifiable is 4, which makes 5.
    EXPECT_EQ(5.0, exchange.Find(70)->value);
    RecordingFiler variant(1);
    ASSERT_EQ(kStatusOk, a->WriteGroupCodes(&variant));
    EXPECT_EQ((std::vector<int>{100, 10, 40, 1, 50, 41, 51, 7, 71, 72, 210, 100, 2, 70, 73, 74}),
              Codes(variant.FromMarker(kTextSubclassMarker)));
    // Code 73 means the field length here, while a plain text uses it for the vertical mode. An
    // attribute writes that mode under 74 instead.
    EXPECT_EQ(6.0, variant.Find(73)->value);
    EXPECT_EQ(0.0, variant.Find(74)->value);
    ASSERT_EQ(kStatusOk, ObjectClose(attribute));

    ApiAttributeDef* definition = nullptr;
    auto* d = InDrawing<ApiAttributeDef, EntityAttributeDefImpl>(&definition);
    d->TextSetString("1");
    d->TextSetHeight(1);
    d->AttributeSetTag("QTY");
    d->TextSetVerticalMode(2);
    d->TextSetAlignmentPoint(Point3(3, 3, 0));
    RecordingFiler defExchange(0);
    ASSERT_EQ(kStatusOk, d->WriteGroupCodes(&defExchange));
    // The vertical mode 2 is not a default, so 11 appears in the text part and 74 at the end. The
    // prompt under 3 comes before the tag under 2 and is written even though none was set.
    EXPECT_EQ((std::vector<int>{100, 10, 40, 1, 11, 100, 3, 2, 70, 74}),
              Codes(defExchange.FromMarker(kTextSubclassMarker)));
    EXPECT_EQ("", defExchange.Find(3)->text);
    EXPECT_EQ(2.0, defExchange.Find(74)->value);
    ASSERT_EQ(kStatusOk, ObjectClose(definition));
}

TEST_F(AttributeEntity, BinaryRoundTrips) {
    ApiAttributeDef* definition = nullptr;
    auto* d = InDrawing<ApiAttributeDef, EntityAttributeDefImpl>(&definition);
    d->TextSetString("default");
    d->AttributeSetTag("TAG");
    d->AttributeDefSetPrompt("Value?");
    d->AttributeSetFieldLength(12);
    d->AttributeSetPreset(1);
    d->AttributeSetConstant(1);
    BytesFiler filer;
    ASSERT_EQ(kStatusOk, d->WriteBinary(&filer));
    ApiAttributeDef* back = nullptr;
    auto* b = InDrawing<ApiAttributeDef, EntityAttributeDefImpl>(&back);
    ASSERT_EQ(kStatusOk, b->ReadBinary(&filer));
    EXPECT_EQ(filer.bytes.size(), filer.position);
    EXPECT_STREQ("default", b->StringField());
    EXPECT_STREQ("TAG", b->TagField());
    EXPECT_STREQ("Value?", b->PromptField());
    EXPECT_EQ(12, b->AttributeGetFieldLength());
    // Preset is 8 and constant is 2, which makes 10.
    EXPECT_EQ(10, b->FlagsField());
    ASSERT_EQ(kStatusOk, ObjectClose(definition));
    ASSERT_EQ(kStatusOk, ObjectClose(back));

    // An attribute without tag comes back with an empty one.
    ApiAttribute* attribute = nullptr;
    auto* a = InDrawing<ApiAttribute, EntityAttributeImpl>(&attribute);
    a->TextSetString("v");
    BytesFiler plain;
    ASSERT_EQ(kStatusOk, a->WriteBinary(&plain));
    ApiAttribute* other = nullptr;
    auto* o = InDrawing<ApiAttribute, EntityAttributeImpl>(&other);
    // An old tag is set first, so the empty result below shows that reading clears it.
    o->AttributeSetTag("OLD");
    ASSERT_EQ(kStatusOk, o->ReadBinary(&plain));
    EXPECT_STREQ("", o->TagField());
    EXPECT_STREQ("v", o->StringField());
    ASSERT_EQ(kStatusOk, ObjectClose(attribute));
    ASSERT_EQ(kStatusOk, ObjectClose(other));
}

TEST_F(AttributeEntity, CloseRealignsOnlyAChangedWriteOpen) {
    ApiAttribute* attribute = nullptr;
    auto* a = InDrawing<ApiAttribute, EntityAttributeImpl>(&attribute);
    a->TextSetString("ABCD");
    a->TextSetHeight(2);
    a->TextSetHorizontalMode(2);
    a->TextSetAlignmentPoint(Point3(10, 5, 0));
    ObjectId id = kNullObjectId;
    // The id is taken while the attribute is still open, because the test reopens it through the
    // drawing afterwards.
    DbObjectGetId(attribute, &id);
    ASSERT_EQ(kStatusOk, ObjectClose(attribute));
    // Closing ran the alignment without an explicit call: "ABCD" is 8 wide, and 10 - 8 = 2. The
    // object lives on in the drawing after its close, so the pointer can still be used for field
    // accessors.
    ExpectPoint2(2, 5, a->AlignPointField());
    // Opened for write but unchanged: no re-alignment.
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    a->SetLayerField(layer_);  // a direct store: no change recorded
    // Writing through the const reference goes round the setters, so the close step sees no
    // change. The odd point (-1, -1) survives just when no alignment runs.
    const_cast<Point2&>(a->AlignPointField()) = Point2(-1, -1);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ExpectPoint2(-1, -1, a->AlignPointField());
    // Changed in a later open (undo is off in this drawing): re-aligned on the new string.
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    // Two characters at height 2 are 4 wide, so right alignment moves x to 10 - 4 = 6.
    a->TextSetString("AB");
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ExpectPoint2(6, 5, a->AlignPointField());
}

// In a space a definition shows its tag, so the tag is what gets measured: "ABCDEF" at height 1 is
// 6 wide and x is 10 - 6 = 4. In a block the value "AB" counts: 10 - 2 = 8.
TEST_F(AttributeEntity, ADefinitionAlignsOnItsTagInASpaceAndOnItsValueInABlock) {
    for (const bool inModel : {true, false}) {
        SCOPED_TRACE(inModel ? "model space" : "block");
        ApiAttributeDef* definition = nullptr;
        auto* d = InDrawing<ApiAttributeDef, EntityAttributeDefImpl>(&definition);
        // The owner decides which string is measured, so it has to be set before the close, where
        // the alignment runs.
        d->SetOwnerId(inModel ? model_ : widget_);
        d->TextSetString("AB");
        d->AttributeSetTag("ABCDEF");
        d->TextSetHeight(1);
        d->TextSetHorizontalMode(2);
        d->TextSetAlignmentPoint(Point3(10, 0, 0));
        ASSERT_EQ(kStatusOk, ObjectClose(definition));
        ExpectPoint2(inModel ? 4 : 8, 0, d->AlignPointField());
    }
}

// ---- Block references -------------------------------------------------------------------------------

TEST_F(BlockReferenceEntity, GoldenTaggedRecordsOfAReferenceAndAnArray) {
    ApiBlockReference* reference = nullptr;
    auto* r = NewReference<ApiBlockReference, EntityBlockRefImpl>(&reference);
    r->BlockRefSetPosition(Point3(1, 2, 3));
    RecordingFiler exchange(0);
    ASSERT_EQ(kStatusOk, r->WriteGroupCodes(&exchange));
    // A plain reference needs just the block name and the position. Scale, rotation and normal are
    // at their defaults and are left out.
    EXPECT_EQ((std::vector<int>{100, 2, 10}), Codes(exchange.FromMarker(kBlockRefSubclassMarker)));
    EXPECT_EQ("WIDGET", exchange.Find(2)->text);
    RecordingFiler variant(1);
    ASSERT_EQ(kStatusOk, r->WriteGroupCodes(&variant));
    EXPECT_EQ((std::vector<int>{100, 2, 10, 41, 42, 43, 50, 70, 71, 44, 45, 210}),
              Codes(variant.FromMarker(kBlockRefSubclassMarker)));
    EXPECT_EQ(0.0, variant.Find(70)->value);
    // The scale comparison is exact; -0 rotation writes nothing.
    r->BlockRefSetScale(Scale3{1 + 1e-15, 1, 1});
    r->BlockRefSetRotation(-0.0);
    RecordingFiler tiny(0);
    ASSERT_EQ(kStatusOk, r->WriteGroupCodes(&tiny));
    EXPECT_EQ((std::vector<int>{100, 2, 10, 41}), Codes(tiny.FromMarker(kBlockRefSubclassMarker)));
    ASSERT_EQ(kStatusOk, ObjectClose(reference));

    ApiBlockRefArray* array = nullptr;
    auto* a = NewReference<ApiBlockRefArray, EntityBlockRefArrayImpl>(&array);
    a->BlockArraySetColumnCount(3);
    a->BlockArraySetRowCount(2);
    a->BlockArraySetRowSpacing(1.5);
    RecordingFiler arrayOut(0);
    ASSERT_EQ(kStatusOk, a->WriteGroupCodes(&arrayOut));
    // An array writes its own marker in place of the reference's, not after it. A reader has to
    // accept either one before the shared groups.
    EXPECT_TRUE(arrayOut.FromMarker(kBlockRefSubclassMarker).empty());
    // Columns go under 70 and rows under 71. The row spacing appears under 45, while 44 is missing
    // because the column spacing was left at its default.
    EXPECT_EQ((std::vector<int>{100, 2, 10, 70, 71, 45}),
              Codes(arrayOut.FromMarker(kBlockRefArraySubclassMarker)));
    EXPECT_EQ(3.0, arrayOut.Find(70)->value);
    EXPECT_EQ(2.0, arrayOut.Find(71)->value);
    ASSERT_EQ(kStatusOk, ObjectClose(array));
}

TEST_F(BlockReferenceEntity, BlockRecordChecks) {
    ApiBlockReference* reference = nullptr;
    auto* r = NewReference<ApiBlockReference, EntityBlockRefImpl>(&reference);
    // A layer is a valid object of the same drawing but not a block record, so its kind is what
    // gets refused. After each refusal the earlier record must still be in place.
    EXPECT_EQ(kStatusEntityNotAllowed, r->BlockRefSetBlockRecordId(layer_));
    EXPECT_EQ(kStatusNullId, r->BlockRefSetBlockRecordId(kNullObjectId));
    EXPECT_EQ(widget_, r->BlockRefGetBlockRecordId());
    // A block record of another drawing.
    auto* other = new ApiDatabase(0);
    DatabaseImpl* otherDb = DatabaseImplOf(other);
    // The second drawing is built by hand, without the fixture, so its handle table has to exist
    // before the first object is added.
    ASSERT_EQ(kStatusOk, otherDb->EnsureHandleTable());
    auto* table = new ApiBlockTable();
    ObjectId tableId = kNullObjectId;
    ASSERT_EQ(kStatusOk, otherDb->AddObject(&tableId, table));
    otherDb->SetTableId(kRecordKindBlock, tableId);
    ObjectId foreign = AddRecord(SymbolTableImplOf(table), new ApiBlockRecord(), "FOREIGN");
    ASSERT_EQ(kStatusOk, ObjectClose(table));
    EXPECT_EQ(kStatusOtherDatabase, r->BlockRefSetBlockRecordId(foreign));
    EXPECT_EQ(widget_, r->BlockRefGetBlockRecordId());
    ASSERT_EQ(kStatusOk, ObjectClose(reference));
    // The reference did not take the foreign id, so the second drawing can go without leaving a
    // dangling reference.
    delete other;
}

TEST_F(BlockReferenceEntity, AttributesMakeTheMarkerAndRoundTrip) {
    ApiBlockReference* reference = nullptr;
    auto* r = NewReference<ApiBlockReference, EntityBlockRefImpl>(&reference);
    EXPECT_EQ(nullptr, r->EntityList());
    // A line is refused with 21 (after the marker was made).
    auto* line = new ApiLine();
    EXPECT_EQ(kStatusEntityRefused, r->BlockRefAppendAttribute(line));
    // A refused entity still belongs to the caller, which therefore deletes it.
    delete line;
    // The end marker and the flag outlast the refusal. A reference can thus say that it has
    // attributes while its list holds none.
    EXPECT_EQ(1, r->HasAttributesField());
    const ObjectId marker = r->SequenceEndId();
    EXPECT_NE(kNullObjectId, marker);
    ObjectId ids[2] = {kNullObjectId, kNullObjectId};
    for (int i = 0; i < 2; ++i) {
        auto* attribute = new ApiAttribute();
        // The attributes are not made with InDrawing, which would add them to the drawing. The
        // append does that itself and hands back the new id.
        auto* a = static_cast<EntityAttributeImpl*>(ObjectImpl(attribute));
        a->SetLayerField(layer_);
        EntityStoreLinetype(a, continuous_);
        a->TextSetStyleId(standard_);
        a->AttributeSetTag(i == 0 ? "A" : "B");
        ASSERT_EQ(kStatusOk, r->BlockRefAppendAttribute(attribute, &ids[i]));
        ASSERT_NE(kNullObjectId, ids[i]);
        // The append leaves the attribute open, so each one needs its own close.
        ASSERT_EQ(kStatusOk, ObjectClose(attribute));
    }
    EXPECT_EQ(marker, r->SequenceEndId());  // the second append makes no new marker
    ApiDbObjectHolder* holder = r->BlockRefAttributeIterator();
    ASSERT_NE(nullptr, holder);
    ObjectId current = kNullObjectId;
    EXPECT_EQ(ids[0], *holder->Owned()->CurrentId(&current));
    EXPECT_EQ(ids[1], *holder->Owned()->NextId(&current, 0, 0));
    // The iterator's holder belongs to the caller and has to be deleted.
    delete holder;
    // Open an attribute through the reference: flag 0x100 stays set.
    ApiObject* opened = nullptr;
    EXPECT_EQ(kStatusNullId, r->BlockRefOpenAttribute(&opened, kNullObjectId, kOpenForRead, 0));
    ASSERT_EQ(kStatusOk, r->BlockRefOpenAttribute(&opened, ids[1], kOpenForRead, 0));
    EXPECT_NE(0, r->ComplexFlags() & kComplexOpeningSeqEnd);
    EXPECT_STREQ("B", static_cast<EntityAttributeImpl*>(ObjectImpl(opened))->TagField());
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
    // 66 = 1 on both filers.
    for (int v : {0, 1}) {
        RecordingFiler out(v);
        ASSERT_EQ(kStatusOk, r->WriteGroupCodes(&out));
        // The pointer is asserted first, since the next line reads through it.
        ASSERT_NE(nullptr, out.Find(66));
        EXPECT_EQ(1.0, out.Find(66)->value);
    }
    // Binary: the list and the marker id follow; a copy without attributes reads none.
    r->BlockRefSetPosition(Point3(4, 5, 6));
    r->BlockRefSetScale(Scale3{2, 3, 4});
    r->BlockRefSetRotation(0.5);
    r->BlockRefSetNormal(Vector3(0, 1, 0));
    BytesFiler filer;
    ASSERT_EQ(kStatusOk, r->WriteBinary(&filer));
    ApiBlockReference* back = nullptr;
    auto* b = NewReference<ApiBlockReference, EntityBlockRefImpl>(&back);
    ASSERT_EQ(kStatusOk, b->ReadBinary(&filer));
    EXPECT_EQ(filer.bytes.size(), filer.position);
    EXPECT_EQ(1, b->HasAttributesField());
    // Binary data holds ids and not copies, so the second reference now names the same marker and
    // attributes as the first. It serves here just to check what was read.
    EXPECT_EQ(marker, b->SeqEndField());
    Point3 p;
    b->BlockRefGetPosition(&p);
    EXPECT_EQ(6.0, p.z);
    EXPECT_EQ(3.0, b->BlockRefGetScale().sy);
    EXPECT_EQ(0.5, b->BlockRefGetRotation());
    Vector3 n;
    EXPECT_EQ(1.0, b->BlockRefGetNormal(&n)->y);
    EXPECT_EQ(widget_, b->BlockRefGetBlockRecordId());
    EntityReader reader;
    EntityReaderStart(&reader, b->EntityList());
    EXPECT_EQ(ids[0], EntityReaderStep(&reader, b->EntityList(), 0, 0));
    EXPECT_EQ(ids[1], EntityReaderStep(&reader, b->EntityList(), 0, 0));
    // A null id ends the walk, so the list holds exactly the two ids in the order of appending.
    EXPECT_EQ(kNullObjectId, EntityReaderStep(&reader, b->EntityList(), 0, 0));
    ApiBlockReference* plain = nullptr;
    auto* q = NewReference<ApiBlockReference, EntityBlockRefImpl>(&plain);
    BytesFiler plainFiler;
    ASSERT_EQ(kStatusOk, q->WriteBinary(&plainFiler));
    // The target still carries the list and marker of the previous read. A record without
    // attributes must clear both, or the old ids would stay behind.
    ASSERT_EQ(kStatusOk, b->ReadBinary(&plainFiler));
    EXPECT_EQ(plainFiler.bytes.size(), plainFiler.position);
    EXPECT_EQ(0, b->HasAttributesField());
    EXPECT_EQ(kNullObjectId, b->SeqEndField());
    ASSERT_EQ(kStatusOk, ObjectClose(plain));
    ASSERT_EQ(kStatusOk, ObjectClose(back));
    ASSERT_EQ(kStatusOk, ObjectClose(reference));
}

TEST_F(BlockReferenceEntity, AppendWithoutNodeAndArrayRoundTrip) {
    auto* loose = new ApiBlockReference();
    auto* l = static_cast<EntityBlockRefImpl*>(ObjectImpl(loose));
    auto* attribute = new ApiAttribute();
    // A reference outside any drawing has no handle under which an attribute could be filed.
    // Unlike the refused line, this failure comes before the marker step, so the flag stays 0 and
    // both objects remain the test's own.
    EXPECT_EQ(kStatusNoHandle, l->BlockRefAppendAttribute(attribute));
    EXPECT_EQ(0, l->HasAttributesField());
    delete attribute;
    delete loose;

    ApiBlockRefArray* array = nullptr;
    auto* a = NewReference<ApiBlockRefArray, EntityBlockRefArrayImpl>(&array);
    a->BlockArraySetColumnCount(4);
    a->BlockArraySetRowCount(5);
    a->BlockArraySetColumnSpacing(1.25);
    a->BlockArraySetRowSpacing(-2.5);
    BytesFiler filer;
    ASSERT_EQ(kStatusOk, a->WriteBinary(&filer));
    ApiBlockRefArray* back = nullptr;
    auto* b = NewReference<ApiBlockRefArray, EntityBlockRefArrayImpl>(&back);
    ASSERT_EQ(kStatusOk, b->ReadBinary(&filer));
    EXPECT_EQ(filer.bytes.size(), filer.position);
    EXPECT_EQ(4, b->BlockArrayGetColumnCount());
    EXPECT_EQ(5, b->BlockArrayGetRowCount());
    EXPECT_EQ(1.25, b->BlockArrayGetColumnSpacing());
    // A negative spacing is kept as it is, sign included.
    EXPECT_EQ(-2.5, b->BlockArrayGetRowSpacing());
    ASSERT_EQ(kStatusOk, ObjectClose(array));
    ASSERT_EQ(kStatusOk, ObjectClose(back));
}

TEST_F(BlockReferenceEntity, ExtentsPlaceTheBlockBox) {
    // WIDGET holds one line from (1, 0, 0) to (3, 2, 0).
    ApiObject* record = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&record, widget_, kOpenForWrite, 0));
    auto* line = new ApiLine();
    auto* lineImpl = static_cast<EntityImpl*>(ObjectImpl(line));
    lineImpl->SetLayerField(layer_);
    EntityStoreLinetype(lineImpl, continuous_);
    ApiLineSetStart(line, Point3(1, 0, 0));
    ApiLineSetEnd(line, Point3(3, 2, 0));
    ObjectId lineId = kNullObjectId;
    // The record must be open for write to take the line. After the append the line belongs to the
    // drawing and is closed, not deleted.
    ASSERT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(record), &lineId, line));
    ASSERT_EQ(kStatusOk, ObjectClose(line));
    ASSERT_EQ(kStatusOk, ObjectClose(record));

    ApiBlockReference* reference = nullptr;
    auto* r = NewReference<ApiBlockReference, EntityBlockRefImpl>(&reference);
    r->BlockRefSetPosition(Point3(10, 20, 0));
    r->BlockRefSetScale(Scale3{2, 1, 1});
    r->BlockRefSetRotation(QuarterTurn);
    Point3 box[2];
    // The block's own box is carried through scale, rotation and position in that order. The
    // quarter turn swaps the axes, so the x range 8 to 10 comes from the block's y range, and the
    // y range 22 to 26 from its scaled x range.
    ASSERT_EQ(kStatusOk, r->GetExtents(box));
    // Scaled x by 2: (2..6, 0..2); turned a quarter: x' = -y, y' = x; moved by (10, 20).
    EXPECT_NEAR(8, box[0].x, 1e-9);
    EXPECT_NEAR(22, box[0].y, 1e-9);
    EXPECT_NEAR(10, box[1].x, 1e-9);
    EXPECT_NEAR(26, box[1].y, 1e-9);
    // A reference of an empty block: the insertion point.
    ASSERT_EQ(kStatusOk, r->BlockRefSetBlockRecordId(paper_));
    ASSERT_EQ(kStatusOk, r->GetExtents(box));
    // No entity adds to the box, yet the status is OK. Both corners lie at the insertion point, so
    // callers get a box without size and not an error.
    EXPECT_EQ(10.0, box[0].x);
    EXPECT_EQ(20.0, box[1].y);
    ASSERT_EQ(kStatusOk, ObjectClose(reference));
}

// The replacement keeps the length, as a conversion within the same buffer must. It reads through
// the pointer at once, so a null text would crash it.
void UpperInPlace(char* text) {
    for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

TEST_F(AttributeEntity, TextsTagsAndPromptsGoThroughTheCodePageConversion) {
    // The hook is global, so the former one is kept and put back before the test ends.
    const ConvertTextInPlaceHook old = ConvertTextInPlaceHookSet(&UpperInPlace);
    ApiAttributeDef* definition = nullptr;
    auto* d = InDrawing<ApiAttributeDef, EntityAttributeDefImpl>(&definition);
    d->TextSetString("value");
    d->AttributeSetTag("tag");
    d->AttributeDefSetPrompt("prompt");
    EXPECT_STREQ("VALUE", d->StringField());
    EXPECT_STREQ("TAG", d->TagField());
    EXPECT_STREQ("PROMPT", d->PromptField());
    d->TextSetString(nullptr);
    // A null string is stored as null and never reaches the hook, which could not cope with it.
    EXPECT_EQ(nullptr, d->StringField());
    char* copy = d->TextCopyString();
    EXPECT_EQ(nullptr, copy);
    ConvertTextInPlaceHookSet(old);
    ASSERT_EQ(kStatusOk, ObjectClose(definition));
}

// Reports undo as enabled for every object, whatever its drawing says.
int UndoOn(const DbObjectImpl*) {
    return 1;
}
// Answers a failure status for each snapshot, so the change is marked without any undo data being
// made.
int NoSnapshot(DbObjectImpl*, int, int) {
    return kStatusNotAvailable;
}

// Counts the sub-object notices an owner hears.
class SubObjectProbe : public ObjectReactor {
public:
    // Keeps a count and the last sender, so a test can tell one notice from several and check who
    // caused it.
    void SubObjectModified(ApiObject* object) override {
        ++notices;
        last = object;
    }
    int notices = 0;
    ApiObject* last = nullptr;
};

TEST_F(BlockReferenceEntity, AChangedAttributeRealignsAndTellsItsReference) {
    ApiBlockReference* reference = nullptr;
    auto* r = NewReference<ApiBlockReference, EntityBlockRefImpl>(&reference);
    auto* attribute = new ApiAttribute();
    auto* a = static_cast<EntityAttributeImpl*>(ObjectImpl(attribute));
    a->SetLayerField(layer_);
    EntityStoreLinetype(a, continuous_);
    a->TextSetStyleId(standard_);
    ObjectId attributeId = kNullObjectId;
    ASSERT_EQ(kStatusOk, r->BlockRefAppendAttribute(attribute, &attributeId));
    ASSERT_EQ(kStatusOk, ObjectClose(attribute));
    SubObjectProbe probe;
    // The probe lives on the stack, so it has to be removed again before the test returns; this
    // happens below, while the reference is still open.
    ASSERT_EQ(kStatusOk, r->AddReactor(&probe));
    // Undo on (without snapshots), so that a setter marks the open as a change.
    const DbObjectUndoEnabledHook oldEnabled = DbObjectSetUndoEnabledHook(&UndoOn);
    const DbObjectTakeSnapshotHook oldSnapshot = DbObjectSetTakeSnapshotHook(&NoSnapshot);
    ApiObject* opened = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&opened, attributeId, kOpenForWrite, 0));
    a->TextSetString("ABCD");
    a->TextSetHeight(2);
    a->TextSetHorizontalMode(2);
    a->TextSetAlignmentPoint(Point3(10, 5, 0));
    // Four setters ran, but the owner hears one notice, because it is sent at the close. The same
    // close runs the alignment: 10 - 8 = 2.
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
    ExpectPoint2(2, 5, a->AlignPointField());
    EXPECT_EQ(1, probe.notices);
    EXPECT_EQ(attribute, probe.last);
    // A read open tells nobody.
    ASSERT_EQ(kStatusOk, ObjectOpen(&opened, attributeId, kOpenForRead, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
    EXPECT_EQ(1, probe.notices);
    // Opened for write but unchanged: no re-alignment (a direct store stays).
    ASSERT_EQ(kStatusOk, ObjectOpen(&opened, attributeId, kOpenForWrite, 0));
    // The hooks are still in place, so what keeps the close from aligning is that no setter was
    // called in this open.
    const_cast<Point2&>(a->AlignPointField()) = Point2(-1, -1);
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
    ExpectPoint2(-1, -1, a->AlignPointField());
    // Both hooks are global and must be put back, or later tests would run with undo enabled and
    // without snapshots.
    DbObjectSetUndoEnabledHook(oldEnabled);
    DbObjectSetTakeSnapshotHook(oldSnapshot);
    EXPECT_EQ(kStatusOk, r->RemoveReactor(&probe));
    ASSERT_EQ(kStatusOk, ObjectClose(reference));
}

TEST_F(BlockReferenceEntity, AnAttributeAnswersTheBlockRecordOfItsReference) {
    ApiObject* space = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&space, model_, kOpenForWrite, 0));
    auto* reference = new ApiBlockReference();
    auto* r = static_cast<EntityBlockRefImpl*>(ObjectImpl(reference));
    r->SetLayerField(layer_);
    EntityStoreLinetype(r, continuous_);
    ObjectId referenceId = kNullObjectId;
    ASSERT_EQ(kStatusOk,
              ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(space), &referenceId, reference));
    ASSERT_EQ(kStatusOk, ObjectClose(space));
    ASSERT_EQ(kStatusOk, r->BlockRefSetBlockRecordId(widget_));
    auto* attribute = new ApiAttribute();
    auto* a = static_cast<EntityAttributeImpl*>(ObjectImpl(attribute));
    a->SetLayerField(layer_);
    EntityStoreLinetype(a, continuous_);
    ObjectId attributeId = kNullObjectId;
    ASSERT_EQ(kStatusOk, r->BlockRefAppendAttribute(attribute, &attributeId));
    ObjectId block = kNullObjectId;
    // The answer is the space that holds the reference, not the reference itself and not WIDGET,
    // the block it shows. The direct owner, checked next, is the reference, so code that needs the
    // containing block cannot use the owner id of an attribute.
    EXPECT_EQ(model_, *a->GetBlockId(&block));
    ObjectId owner = kNullObjectId;
    a->OwnerId(&owner);
    EXPECT_EQ(referenceId, owner);
    ASSERT_EQ(kStatusOk, ObjectClose(attribute));
    ASSERT_EQ(kStatusOk, ObjectClose(reference));
}

}  // namespace text_attribute_test
}  // namespace drafter

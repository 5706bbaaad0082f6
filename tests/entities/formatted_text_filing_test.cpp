// Tests of the formatted text's filing, audit, listing, snaps and grips, grip moves, transformation with its
// undo replay and extents, under the fixed-pitch run metrics (a character is as wide as the height).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/core/object_services.h"
#include "database/tables/symbol_table.h"
#include "database/core/undo_replay.h"
#include "entities/ext_data_audit.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/formatted_text/formatted_text_layout.h"
#include "entities/shape.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/small_array.h"
#include "geometry/matrix.h"
#include "geometry/point_arrays.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/entities/undo_capture.h"

namespace drafter {
namespace formatted_text_filing_test {

using namespace group_filers_test;

// Absolute slack for coordinates and for sizes that went through arithmetic. Where filing should
// hand a number back unchanged, the tests use EXPECT_EQ instead, as ExpectSameFields does for
// widths and heights.
constexpr double kTol = 1e-9;

// Styles whose fonts load: every index but kNoFontIndex.
constexpr int kNoFontIndex = 1;
// Only index 1 answers 0, so the order of the AddRecord calls in SetUp decides which style has no
// fonts. Adding a style ahead of NOFONT means changing kNoFontIndex as well.
int FontsLoad(int index) {
    return index == kNoFontIndex ? 0 : 1;
}

// Settings of the test: the mirror-text setting when set.
const char* g_mirrorText = nullptr;
// While g_mirrorText is null, the mirror setting gives the same answer as a name this lookup does
// not know.
const char* Settings(const char* name) {
    if (std::strcmp(name, kMTextMirrorTextSetting) == 0) return g_mirrorText;
    return nullptr;
}

using entity_test_undo::CaptureSnapshot;
using entity_test_undo::g_snapshots;

// A formatted text world with the text styles STANDARD (index 0), NOFONT (1, fonts do not load) and NOTES
// (2).
class FilingWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    // The helpers run under ASSERT_NO_FATAL_FAILURE because an ASSERT inside a helper leaves only
    // that helper. Without the wrapper SetUp would carry on with a drawing that was never opened.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ApiObject* table = nullptr;
        SymbolTableImpl* styles = NewTable<ApiTextStyleTable>(kRecordKindTextStyle, &table);
        standard_ = AddRecord(styles, new ApiTextStyleRecord(), "STANDARD");
        noFont_ = AddRecord(styles, new ApiTextStyleRecord(), "NOFONT");
        notes_ = AddRecord(styles, new ApiTextStyleRecord(), "NOTES");
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        db_->SetCurrentTextStyle(standard_);
        oldFonts_ = ShapeFontServicesSet({&FontsLoad, nullptr, nullptr});
        // The setting is a global that the transform cases change, so it is cleared here to keep
        // one test's value out of the next.
        g_mirrorText = nullptr;
        SettingLookupSet(&Settings);
    }
    // The font services go back to what SetUp found, while the setting lookup is simply cleared.
    // The drawing is closed before the object model it was opened under is stopped.
    void TearDown() override {
        ShapeFontServicesSet(oldFonts_);
        SettingLookupSet(nullptr);
        CloseDrawing();
        StopObjectModel();
    }
    // A new text in the drawing, open for write, with the style STANDARD.
    EntityFormattedTextImpl* NewText(ApiMText** out, double height = 1.0, const char* contents = nullptr,
                                     const Point3& location = Point3()) {
        auto* object = new ApiMText();
        auto* impl = static_cast<EntityFormattedTextImpl*>(ObjectImpl(object));
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        // The new id goes into lastId_, which the next NewText overwrites. A test that wants to
        // reopen a text has to copy the id before it makes another one.
        EXPECT_EQ(kStatusOk, db_->AddObject(&lastId_, object));
        impl->SetTextStyle(standard_);
        impl->SetHeight(height);
        impl->SetLocation(location);
        // Null skips SetContents altogether and leaves the contents as constructed. The empty
        // binary record and the zero-length tagged case start from such a text.
        if (contents) impl->SetContents(contents);
        *out = object;
        return impl;
    }
    // This overload drops the ApiMText pointer, so it suits texts the test does not close itself.
    // The undo tests need ObjectClose on the object and use the overload above.
    EntityFormattedTextImpl* NewText(double height = 1.0, const char* contents = nullptr,
                                     const Point3& location = Point3()) {
        ApiMText* object = nullptr;
        return NewText(&object, height, contents, location);
    }
    // Contents hands out a copy that the caller frees with MemFree, so the string is built first.
    // It gives the text without the automatic breaks, whereas ContentsField is the laid-out buffer
    // with the breaks still in it.
    static std::string ContentsOf(EntityFormattedTextImpl* t) {
        char* copy = t->Contents();
        std::string s(copy);
        MemFree(copy);
        return s;
    }
    static ObjectId StyleOf(EntityFormattedTextImpl* t) {
        ObjectId id = kNullObjectId;
        // The id is copied out within the return statement, so the result holds even if TextStyle
        // answers with the address of the local passed to it.
        return *t->TextStyle(&id);
    }
    // The tagged record of the text on the filer's kind, as a reader gets it (the entity marker first).
    static std::vector<GroupItem> Record(EntityFormattedTextImpl* t, int variant = 0) {
        GroupRecorder out(variant);
        EXPECT_EQ(kStatusOk, t->WriteGroupCodes(&out));
        // Items recorded ahead of the text's own marker are dropped, and a bare entity marker then
        // takes their place, so the reader sees both markers and after them only what the text
        // itself wrote.
        std::vector<GroupItem> own = out.From(kMTextSubclassMarker);
        own.insert(own.begin(), T(kGroupCodeSubclass, kEntitySubclassMarker));
        return own;
    }
    // Both inserts go to the front, so the one made last comes out first: entity marker, text
    // marker, then the given items. The vector is taken by value so that a case table stays
    // unchanged.
    static std::vector<GroupItem> Items(std::vector<GroupItem> own) {
        own.insert(own.begin(), T(kGroupCodeSubclass, kMTextSubclassMarker));
        own.insert(own.begin(), T(kGroupCodeSubclass, kEntitySubclassMarker));
        return own;
    }

    ObjectId standard_ = kNullObjectId;
    ObjectId noFont_ = kNullObjectId;
    ObjectId notes_ = kNullObjectId;
    ObjectId lastId_ = kNullObjectId;
    ShapeFontServices oldFonts_;
};

using FormattedTextBinaryFiling = FilingWorld;
using FormattedTextTaggedFiling = FilingWorld;
using FormattedTextAuditList = FilingWorld;
using FormattedTextGrips = FilingWorld;
using FormattedTextTransform = FilingWorld;

// A NaN coordinate fails here too, because no difference with NaN lies within the tolerance.
void ExpectPoint(const Point3& want, const Point3& got, const std::string& what) {
    EXPECT_NEAR(want.x, got.x, kTol) << what;
    EXPECT_NEAR(want.y, got.y, kTol) << what;
    EXPECT_NEAR(want.z, got.z, kTol) << what;
}
void ExpectVector(const Vector3& want, const Vector3& got, const std::string& what) {
    ExpectPoint(Point3(want.x, want.y, want.z), Point3(got.x, got.y, got.z), what);
}

// Every filed field of two texts agrees.
void ExpectSameFields(EntityFormattedTextImpl* a, EntityFormattedTextImpl* b) {
    // The contents are not compared here; callers check them through ContentsOf. Points and
    // vectors get the tolerance, while sizes, codes and the style id have to match exactly.
    ExpectPoint(a->LocationField(), b->LocationField(), "location");
    ExpectVector(a->NormalField(), b->NormalField(), "normal");
    ExpectVector(a->DirectionField(), b->DirectionField(), "direction");
    EXPECT_EQ(a->WidthField(), b->WidthField());
    EXPECT_EQ(a->HeightField(), b->HeightField());
    EXPECT_EQ(a->AttachmentField(), b->AttachmentField());
    EXPECT_EQ(a->FlowCode(), b->FlowCode());
    EXPECT_EQ(a->ActualWidthField(), b->ActualWidthField());
    EXPECT_EQ(a->ActualHeightField(), b->ActualHeightField());
    ObjectId sa = kNullObjectId;
    ObjectId sb = kNullObjectId;
    EXPECT_EQ(*a->TextStyle(&sa), *b->TextStyle(&sb));
}

// ---- Binary record
// -----------------------------------------------------------------------------------------

TEST_F(FormattedTextBinaryFiling, WrappedContentsComeBackAsGivenAndLayOutTheSame) {
    // Wrapped at width 7, with a line break that came with the contents: only the automatic breaks go.
    EntityFormattedTextImpl* t = NewText(1.0, "alpha beta gamma\ngiven\\Plast one");
    // At height 1 each character is 1 wide, so "alpha beta" measures 10 and "last one" 8. Both
    // exceed 7 and force automatic breaks on either side of the given ones.
    t->SetWidth(7.0);
    t->SetAttachment(kMTextAttachMiddleCentre);
    t->SetFlowCode(3);
    t->SetLocation(Point3(1, 2, 3));
    // Without at least one inserted break the contents check below would pass even if the writer
    // removed nothing.
    ASSERT_GT(t->ParseState()->insertedBreakCount, 0);
    const std::string laidOut = t->ContentsField();

    auto check = [&](EntityFormattedTextImpl* back) {
        ExpectSameFields(t, back);
        EXPECT_EQ("alpha beta gamma\ngiven\\Plast one", ContentsOf(back));
        // Room for the breaks of layout, which then come out as before.
        EXPECT_GE(back->ParseState()->contentsSize, std::strlen(back->ContentsField()) + kMTextContentsExtra);
        // Layout is run explicitly so that the breaks left out of the record go in again; the
        // result must equal the buffer and the line starts of the original.
        FormattedTextLayout(back);
        EXPECT_EQ(laidOut, back->ContentsField());
        // This has to be an ASSERT, since the loop uses the index of t on both line arrays. The
        // field holds the index of the last line rather than a count, hence the <= in the loop.
        ASSERT_EQ(t->LineIndexField(), back->LineIndexField());
        for (int i = 0; i <= t->LineIndexField(); ++i) {
            ExpectVector(t->LineStarts()[i], back->LineStarts()[i], "line " + std::to_string(i));
        }
    };
    {
        SCOPED_TRACE("memory filer");
        MemoryFiler memory;
        ASSERT_EQ(kStatusOk, t->WriteBinary(&memory));
        ASSERT_EQ(kStatusOk, memory.Rewind());
        // The target starts with another height and other contents, so agreement with t can only
        // come from the record.
        EntityFormattedTextImpl* back = NewText(3.0, "old contents");  // freed by the reader
        ASSERT_EQ(kStatusOk, back->ReadBinary(&memory));
        check(back);
        // The writer leaves the laid-out buffer as it was.
        EXPECT_EQ(laidOut, t->ContentsField());
    }
    {
        SCOPED_TRACE("object reader");
        ObjectReader reader(database_, nullptr);
        ASSERT_EQ(kStatusOk, t->WriteBinary(&reader));
        ASSERT_EQ(kStatusOk, reader.Rewind());
        EntityFormattedTextImpl* back = NewText(3.0, "old contents");
        ASSERT_EQ(kStatusOk, back->ReadBinary(&reader));
        check(back);
        EXPECT_EQ(reader.LengthBits(), reader.Position());  // the whole record was read, to the bit
    }
    {
        SCOPED_TRACE("no contents");
        EntityFormattedTextImpl* empty = NewText(2.0);
        BytesFiler bytes;
        ASSERT_EQ(kStatusOk, empty->WriteBinary(&bytes));
        // Starting from "something" shows that an empty record clears old contents instead of
        // leaving them in place.
        EntityFormattedTextImpl* back = NewText(1.0, "something");
        ASSERT_EQ(kStatusOk, back->ReadBinary(&bytes));
        EXPECT_EQ("", ContentsOf(back));
        EXPECT_EQ(2.0, back->HeightField());
    }
    // A record cut short fails and says so.
    BytesFiler cut;
    ASSERT_EQ(kStatusOk, t->WriteBinary(&cut));
    // Four bytes are taken off the end, so the reader runs out of data within the record and must
    // pass that failure on.
    cut.bytes.resize(cut.bytes.size() - 4);
    EXPECT_NE(kStatusOk, NewText()->ReadBinary(&cut));
}

// The text is built and closed before the recorder is set, so only the second open is recorded.
// Its snapshot is replayed, and the binary record written afterwards must equal, byte for byte,
// the one taken before the change.
TEST_F(FormattedTextBinaryFiling, UndoOfASetterGivesTheWholeTextBack) {
    ApiMText* object = nullptr;
    EntityFormattedTextImpl* t = NewText(&object, 1.0, "first words here");
    t->SetWidth(6.0);
    const ObjectId id = lastId_;
    BytesFiler original;
    ASSERT_EQ(kStatusOk, t->WriteBinary(&original));
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    g_snapshots.clear();
    const DbObjectAppendUndoHook oldAppend = DbObjectSetAppendUndoHook(&CaptureSnapshot);
    ObjectBase recorder;
    db_->SetUndoRecorder(&recorder);
    ApiObject* open = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&open, id, kOpenForWrite, 0));
    t = static_cast<EntityFormattedTextImpl*>(ObjectImpl(open));
    t->SetContents("other");
    t->SetWidth(0.0);
    t->SetAttachment(kMTextAttachBottomRight);
    ASSERT_EQ(kStatusOk, ObjectClose(open));
    // The recorder is a local object, so the database must let go of it before it goes out of
    // scope. Doing it here also keeps the replay from being recorded.
    db_->SetUndoRecorder(nullptr);
    // Three setters within one open leave a single snapshot, so that one has to restore contents,
    // width and attachment together.
    ASSERT_EQ(1u, g_snapshots.size());

    ApiObject* undo = nullptr;
    ASSERT_NO_FATAL_FAILURE(entity_test_undo::ReplaySnapshot(id, g_snapshots[0]));
    ASSERT_EQ(kStatusOk, ObjectOpen(&undo, id, kOpenForRead, 0));
    t = static_cast<EntityFormattedTextImpl*>(ObjectImpl(undo));
    EXPECT_EQ("first words here", ContentsOf(t));
    BytesFiler undone;
    ASSERT_EQ(kStatusOk, t->WriteBinary(&undone));
    EXPECT_EQ(original.bytes, undone.bytes);
    ASSERT_EQ(kStatusOk, ObjectClose(undo));
    DbObjectSetAppendUndoHook(oldAppend);
}

// ---- Tagged record
// -----------------------------------------------------------------------------------------

TEST_F(FormattedTextTaggedFiling, ContentsAreCutIntoPiecesOf250) {
    struct Case {
        std::size_t length;
        std::vector<int> codes;  // of the contents
        std::size_t last;        // characters of the closing 1
    };
    // Full pieces go out under 3 and the rest under 1: 251 characters give 250 and 1, and 600 give
    // 250, 250 and 100. Exactly 250 stays a single 1 with no empty piece after it, and an empty
    // text still writes its 1.
    const Case cases[] = {{0, {1}, 0}, {250, {1}, 250}, {251, {3, 1}, 1}, {600, {3, 3, 1}, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text;
        // The letters run through the alphabet, and 250 is no multiple of 26, so the second piece
        // starts with 'q' rather than 'a'. Swapped or repeated pieces would therefore show in the
        // joined text.
        for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        EntityFormattedTextImpl* t = NewText(1.0, text.empty() ? nullptr : text.c_str());
        GroupRecorder out;
        ASSERT_EQ(kStatusOk, t->WriteGroupCodes(&out));
        std::vector<int> want = {100, 10, 40, 41, 71, 72};
        want.insert(want.end(), c.codes.begin(), c.codes.end());
        const std::vector<GroupItem> own = out.From(kMTextSubclassMarker);
        EXPECT_EQ(want, Codes(own));
        std::string joined;
        for (const GroupItem& item : own) {
            if (item.code == 1 || item.code == 3) joined += item.text;
        }
        EXPECT_EQ(text, joined);
        // The closing 1 is the last item only because style, normal and direction are still at
        // values this record leaves out. With another style a 7 would follow and back() would be
        // the wrong item.
        EXPECT_EQ(c.last, own.back().text.size());
    }
}

TEST_F(FormattedTextTaggedFiling, OptionalCodesFollowTheStyleTheNormalAndTheDirection) {
    EntityFormattedTextImpl* t = NewText(2.5, "aaa bbb ccc");
    t->SetWidth(5.0);  // wrapped: the record carries the text without the automatic breaks
    {
        GroupRecorder exchange;
        ASSERT_EQ(kStatusOk, t->WriteGroupCodes(&exchange));
        EXPECT_EQ((std::vector<int>{100, 10, 40, 41, 71, 72, 1}), Codes(exchange.From(kMTextSubclassMarker)));
        EXPECT_EQ("aaa bbb ccc", exchange.Find(1)->text);
        // Variant 1 writes 7, 210 and 11 even at their defaults, while the plain recorder above
        // gets them only when they differ.
        GroupRecorder variant(1);
        ASSERT_EQ(kStatusOk, t->WriteGroupCodes(&variant));
        EXPECT_EQ((std::vector<int>{100, 10, 40, 41, 71, 72, 1, 7, 210, 11}),
                  Codes(variant.From(kMTextSubclassMarker)));
        EXPECT_EQ("STANDARD", variant.Find(7)->text);
    }
    t->SetTextStyle(notes_);
    t->SetNormal(Vector3(0, 0, -1));  // the direction goes back to rotation 0: (1, 0, 0)
    {
        GroupRecorder exchange;
        ASSERT_EQ(kStatusOk, t->WriteGroupCodes(&exchange));
        EXPECT_EQ((std::vector<int>{100, 10, 40, 41, 71, 72, 1, 7, 210}),
                  Codes(exchange.From(kMTextSubclassMarker)));
        EXPECT_EQ("NOTES", exchange.Find(7)->text);
        EXPECT_EQ(-1.0, exchange.Find(210)->point.z);
    }
    // This leaves rotation 0 for the current normal, so 11 now appears as well. In the block above
    // it was absent although the normal had changed, because SetNormal had put the direction back
    // to rotation 0.
    t->SetDirection(Vector3(0, 1, 0));
    GroupRecorder exchange;
    ASSERT_EQ(kStatusOk, t->WriteGroupCodes(&exchange));
    EXPECT_EQ((std::vector<int>{100, 10, 40, 41, 71, 72, 1, 7, 210, 11}),
              Codes(exchange.From(kMTextSubclassMarker)));
    // No style: the open's failure ends the writer before 7.
    t->SetTextStyle(kNullObjectId);
    GroupRecorder broken;
    EXPECT_EQ(kStatusNullId, t->WriteGroupCodes(&broken));
    EXPECT_EQ(nullptr, broken.Find(210));
}

TEST_F(FormattedTextTaggedFiling, WriteThenReadGivesTheSameText) {
    // The text has 256 characters, so the cut at 250 falls inside the run of x: 250 go out under
    // 3, and the last x with the given break and "end" under 1.
    std::string text(251, 'x');
    text += "\\Pend";
    EntityFormattedTextImpl* t = NewText(1.5, text.c_str());
    t->SetTextStyle(notes_);
    t->SetNormal(Vector3(0, 1, 0));
    // The direction has to follow the normal, because SetNormal puts the direction back to
    // rotation 0 and would discard one set earlier.
    t->SetDirection(Vector3(1, 0, 0));
    t->SetWidth(40.0);
    t->SetAttachment(kMTextAttachBottomCentre);
    t->SetFlowCode(2);
    t->SetLocation(Point3(4, 5, 6));
    for (int variant : {0, 1}) {
        SCOPED_TRACE(variant);
        GroupServer in(Record(t, variant));
        EntityFormattedTextImpl* back = NewText(3.0, "old");
        ASSERT_EQ(kStatusOk, back->ReadGroupCodes(&in));
        EXPECT_EQ(text, ContentsOf(back));
        // The tagged record has no code for the actual width and height. Their agreement here
        // means they came from a layout of the contents that were read, not from the old text of
        // height 3.
        ExpectSameFields(t, back);
    }
}

TEST_F(FormattedTextTaggedFiling, ReaderRulesForRotationNormalWidthPiecesAndStyles) {
    const double quarter = std::numbers::pi / 2;
    struct Case {
        const char* name;
        std::vector<GroupItem> items;
        int answer;
        Vector3 direction;
    };
    // Codes act in the order they arrive. 210 sets the direction back to rotation 0, so a 50 or 11
    // counts only when it comes later. The angle is in radians: pi / 2 about (0, 0, 1) turns (1,
    // 0, 0) into (0, 1, 0).
    const Case cases[] = {
        {"50 before 210 is undone by it", {R(50, quarter), P(210, 0, 0, 1)}, kStatusOk, {1, 0, 0}},
        {"50 after 210 counts", {P(210, 0, 0, 1), R(50, quarter)}, kStatusOk, {0, 1, 0}},
        {"11 after 210 counts", {P(210, 0, 0, 1), P(11, 0, -1, 0)}, kStatusOk, {0, -1, 0}},
        {"an unknown code is 50 and reading goes on",
         {R(45, 2.0), R(50, quarter)},
         kStatusUnexpectedGroupCode,
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupServer in(Items(c.items));
        EntityFormattedTextImpl* back = NewText();
        EXPECT_EQ(c.answer, back->ReadGroupCodes(&in));
        // The direction is checked even when the answer is an error, since the codes after an
        // unknown one must still have taken effect.
        ExpectVector(c.direction, back->DirectionField(), c.name);
    }
    {
        SCOPED_TRACE("negative width, and pieces up to 4999 characters");
        const std::string a(2500, 'a');
        const std::string b(2499, 'b');
        // The pieces add up to 2500 + 2499 = 4999 characters, and one more is refused. Codes 71
        // and 72 come after the refused piece to show that it is skipped without ending the read.
        GroupServer in(Items({R(41, -2.0), T(3, a), T(3, b), T(1, "c"), I(71, 9), I(72, 4)}));
        EntityFormattedTextImpl* back = NewText();
        EXPECT_EQ(kStatusOk, back->ReadGroupCodes(&in));
        EXPECT_EQ(0.0, back->WidthField());
        EXPECT_EQ(a + b, ContentsOf(back));  // the 1 would have reached 5000
        EXPECT_EQ(9, back->AttachmentField());
        EXPECT_EQ(4, back->FlowCode());
    }
    struct StyleCase {
        const char* name;
        ObjectId want;
    };
    // Names match without regard to case. A name with no record and a record whose fonts do not
    // load both end at standard_, which SetUp also made the current style.
    for (const StyleCase& c :
         {StyleCase{"NOTES", notes_}, StyleCase{"notes", notes_}, StyleCase{"NOFONT", standard_},
          StyleCase{"ABSENT", standard_}, StyleCase{"A|NOTES", standard_}}) {
        SCOPED_TRACE(c.name);
        GroupServer in(Items({T(7, c.name), T(1, "x")}));
        EntityFormattedTextImpl* back = NewText();
        // NewText has already set STANDARD, which would hide a reader that sets nothing. Starting
        // from null makes each expected id the reader's own doing.
        back->SetTextStyle(kNullObjectId);
        ASSERT_EQ(kStatusOk, back->ReadGroupCodes(&in));
        EXPECT_EQ(c.want, StyleOf(back));
    }
}

// ---- Audit and listing
// -------------------------------------------------------------------------------------

TEST_F(FormattedTextAuditList, AuditFindsEachFaultAndRepairsItWhenAsked) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Spoil = void (*)(EntityFormattedTextImpl*);
    using Check = bool (*)(EntityFormattedTextImpl*);
    struct Case {
        const char* name;
        Spoil spoil;
        Check repaired;
    };
    // A lambda converts to the plain pointer type Spoil only if it captures nothing, so the NaN
    // has to sit in a static that the lambda can name directly.
    static double s_nan;
    s_nan = nan;
    const Case cases[] = {
        {"location", [](EntityFormattedTextImpl* t) { t->SetLocation(Point3(1, s_nan, 0)); },
         [](EntityFormattedTextImpl* t) { return t->LocationField().y == 0.0; }},
        {"normal", [](EntityFormattedTextImpl* t) { t->SetNormal(Vector3(0, 0, 0)); },
         [](EntityFormattedTextImpl* t) { return t->NormalField().z == 1.0; }},
        {"direction", [](EntityFormattedTextImpl* t) { t->SetDirection(Vector3(0, 0, 0)); },
         [](EntityFormattedTextImpl* t) { return t->DirectionField().x == 1.0; }},
        {"style", [](EntityFormattedTextImpl* t) { t->SetTextStyle(kNullObjectId); },
         [](EntityFormattedTextImpl*) { return true; }},
        {"attachment", [](EntityFormattedTextImpl* t) { t->SetAttachment(10); },
         [](EntityFormattedTextImpl* t) { return t->AttachmentField() == 1; }},
        {"flow code", [](EntityFormattedTextImpl* t) { t->SetFlowCode(0); },
         [](EntityFormattedTextImpl* t) { return t->FlowCode() == 1; }},
    };
    AuditState state;
    AuditInfoInstall();
    ApiAuditInfo* audit = new ApiAuditInfo();
    AuditInfoMakerInstall(nullptr);
    ApiAuditInfoAttach(audit, &state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityFormattedTextImpl* t = NewText(1.0, "abc");
        state.flags = 0;
        // The undamaged text has to pass first, so that the faults reported next come from the
        // spoiling alone.
        EXPECT_EQ(kStatusOk, t->Audit(audit));
        c.spoil(t);
        EXPECT_EQ(kStatusAuditNotFixed, t->Audit(audit));
        // Without the fix flag the audit may only report, so the damage must still be there. The
        // style row is exempt because its repaired check always answers true and would fail here.
        EXPECT_FALSE(c.repaired(t) && std::strcmp(c.name, "style") != 0);
        state.flags = kAuditFlagFix;
        EXPECT_EQ(kStatusAuditFixed, t->Audit(audit));
        EXPECT_TRUE(c.repaired(t));
    }
    {
        SCOPED_TRACE("height read as -1");
        // The reader stores a height of -1 as it stands and still answers kStatusOk; it is the
        // audit that reports it.
        GroupServer in(Items({R(40, -1.0), T(1, "abc")}));
        EntityFormattedTextImpl* t = NewText();
        ASSERT_EQ(kStatusOk, t->ReadGroupCodes(&in));
        EXPECT_EQ(-1.0, t->HeightField());
        state.flags = 0;
        EXPECT_EQ(kStatusAuditNotFixed, t->Audit(audit));
    }
    {
        SCOPED_TRACE("actual sizes read back damaged: laid out anew");
        EntityFormattedTextImpl* t = NewText(1.25, "abcdefg");
        BytesFiler bytes;
        ASSERT_EQ(kStatusOk, t->WriteBinary(&bytes));
        // The actual width (7 x 1.25) is the only 8.75 of the record.
        const double width = 8.75;
        std::uint8_t pattern[sizeof width];
        std::memcpy(pattern, &width, sizeof width);
        // The search works on raw bytes, so it needs a width that is exact in binary: 7 x 1.25 =
        // 8.75 has no rounding, and the stored pattern equals that of the literal.
        auto at = std::search(bytes.bytes.begin(), bytes.bytes.end(), pattern, pattern + sizeof pattern);
        ASSERT_NE(bytes.bytes.end(), at);
        std::memcpy(&*at, &nan, sizeof nan);
        EntityFormattedTextImpl* back = NewText();
        ASSERT_EQ(kStatusOk, back->ReadBinary(&bytes));
        EXPECT_TRUE(std::isnan(back->ActualWidthField()));
        state.flags = 0;
        EXPECT_EQ(kStatusAuditNotFixed, back->Audit(audit));
        state.flags = kAuditFlagFix;
        // The NaN can only be replaced by measuring the contents again, which gives 8.75 once
        // more, exact enough for EXPECT_EQ.
        EXPECT_EQ(kStatusAuditFixed, back->Audit(audit));
        EXPECT_EQ(8.75, back->ActualWidthField());
    }
    // The implementation is released through the audit object, so this has to come before the
    // delete.
    AuditInfoImplRelease(audit->Impl());
    delete audit;
}

TEST_F(FormattedTextAuditList, ListingShowsPropertiesAndTheContentsAsGiven) {
    EntityFormattedTextImpl* t = NewText(2.0, "aaa bbb ccc");
    // At height 2 a word is 6 wide and two words with their space 14, so the text wraps at 8.
    // Finding "aaa bbb ccc" unbroken in the listing shows that the automatic breaks were taken
    // out.
    t->SetWidth(8.0);
    t->SetAttachment(kMTextAttachMiddleCentre);
    t->SetTextStyle(notes_);
    t->SetLocation(Point3(1.5, 2, 0));
    testing::internal::CaptureStdout();
    ASSERT_EQ(kStatusOk, t->List());
    const std::string text = testing::internal::GetCapturedStdout();
    for (const char* want : {"Location:", "1.5000", "Width:", "8.0000", "Rotation:", "NOTES", "Middle centre",
                             "Left to right", "aaa bbb ccc"}) {
        EXPECT_NE(std::string::npos, text.find(want)) << want << "\n" << text;
    }
    // A normal off the user z axis has no rotation line.
    t->SetNormal(Vector3(1, 0, 0));
    testing::internal::CaptureStdout();
    t->List();
    EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("Rotation:"));
}

// ---- Snaps, grips and grip moves
// ---------------------------------------------------------------------------

TEST_F(FormattedTextGrips, SnapAndGripPointsFollowWrappingAndAttachment) {
    EntityFormattedTextImpl* t = NewText(1.0, "abcd");
    t->SetLocation(Point3(3, 4, 0));
    Point3Array snaps;
    ASSERT_EQ(kStatusOk, t->GetSnapPoints(kMTextSnapInsertion, 0, nullptr, nullptr, nullptr, 0, &snaps));
    ExpectPoint(Point3(3, 4, 0), Point3ArrayGet(&snaps, 0), "insertion snap");
    EXPECT_EQ(kStatusBadArgument, t->GetSnapPoints(1, 0, nullptr, nullptr, nullptr, 0, &snaps));
    for (int attachment = 1; attachment <= 9; ++attachment) {
        t->SetAttachment(attachment);
        for (double width : {0.0, 10.0}) {
            t->SetWidth(width);
            Point3Array grips;
            ASSERT_EQ(kStatusOk, t->GetEditPoints(&grips, nullptr, nullptr));
            // These are the attachments that do not lie on a corner. A wrapped text has four
            // corner grips, and these add the location as a fifth; an unwrapped text has the
            // location alone.
            const bool middle =
                attachment == 2 || attachment == 4 || attachment == 5 || attachment == 6 || attachment == 8;
            const int want = width == 0.0 ? 1 : (middle ? 5 : 4);
            EXPECT_EQ(want, Point3ArrayCount(&grips)) << attachment << " " << width;
            // The location is the last grip, or for a corner attachment that corner.
            const int corner = attachment == 1 ? 0 : attachment == 3 ? 1 : attachment == 7 ? 2 : 3;
            ExpectPoint(Point3(3, 4, 0), Point3ArrayGet(&grips, want == 4 ? corner : want - 1),
                        "grip " + std::to_string(attachment));
        }
    }
}

TEST_F(FormattedTextGrips, GripMovesMoveTheTextOrResizeItsWidth) {
    struct Case {
        int attachment;
        std::vector<int> indices;
        Vector3 offset;
        Point3 location;  // from (10, 10, 0)
        double width;     // from 10
    };
    const Vector3 o(2, 3, 0);
    // Only the part of the offset along the direction (1, 0, 0) alters the width, so (2, 3, 0)
    // counts as 2: the left edge gives 10 - 2 = 8, the right edge 10 + 2 = 12. If the location
    // lies on the moved edge it shifts by 2 in x and keeps its y. The refused moves would leave
    // widths of 10 - 12 = -2 and 10 - 10 = 0.
    const Case cases[] = {
        {1, {0}, o, {12, 13, 0}, 10},           // the grip on the location moves the text
        {7, {0}, o, {12, 10, 0}, 8},            // the left edge moves along the direction
        {4, {0}, o, {10, 10, 0}, 8},            // the left edge, the location stays
        {4, {2}, o, {10, 10, 0}, 8},            // bottom left likewise
        {3, {1}, o, {12, 13, 0}, 10},           // the grip on the location
        {9, {1}, o, {12, 10, 0}, 12},           // the right edge moves the location with it
        {5, {3}, o, {10, 10, 0}, 12},           // bottom right of a centred text
        {5, {4}, o, {12, 13, 0}, 10},           // the location grip moves the text
        {1, {0, 3}, o, {10, 10, 0}, 10},        // opposite corners: nothing
        {1, {0, 1}, o, {12, 13, 0}, 10},        // a whole edge moves the text
        {1, {2}, {12, 0, 0}, {10, 10, 0}, 10},  // the width would not stay above 0: nothing
        {6, {1}, {-10, 0, 0}, {10, 10, 0}, 10},
        {1, {}, o, {10, 10, 0}, 10},  // no indices
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "attachment " << c.attachment << ", " << c.indices.size() << " indices");
        EntityFormattedTextImpl* t = NewText(1.0, "abcd");
        t->SetLocation(Point3(10, 10, 0));
        t->SetAttachment(c.attachment);
        t->SetWidth(10.0);
        IntArray indices;
        for (int index : c.indices) IntArrayAppend(&indices, index);
        // A move that changes nothing, for want of indices or because the width would vanish,
        // still answers kStatusOk.
        ASSERT_EQ(kStatusOk, t->MoveEditPoints(&indices, c.offset));
        ExpectPoint(c.location, t->LocationField(), "location");
        EXPECT_NEAR(c.width, t->WidthField(), kTol);
    }
    // Wrapping off: any grip moves the text.
    EntityFormattedTextImpl* t = NewText(1.0, "abcd");
    IntArray one;
    IntArrayAppend(&one, 0);
    ASSERT_EQ(kStatusOk, t->MoveEditPoints(&one, o));
    ExpectPoint(Point3(2, 3, 0), t->LocationField(), "unwrapped");
}

// ---- Transformation, its undo replay and extents
// -----------------------------------------------------------

Matrix44 Scaling(double sx, double sy, double sz) {
    // A negative factor mirrors about the origin: Scaling(-1, 1, 1) takes (3, 4, 0) to (-3, 4, 0).
    Scale3 s;
    Scale3Init(&s, sx, sy, sz);
    Matrix44 m;
    Scale3ToMatrix(&s, &m);
    return m;
}

TEST_F(FormattedTextTransform, TransformsKeepMirroredTextReadableAndUndoGivesItBack) {
    struct Case {
        const char* name;
        Matrix44 matrix;
        const char* mirrorText;
        int attachment;
        int attachmentAfter;
        Point3 locationAfter;  // from (3, 4, 0)
        Vector3 direction;
        Vector3 normal;
        double scale;
    };
    // Readable text keeps its direction and swaps its attachment to the other side: a mirror in x
    // turns 4 into 6 and 9 into 7, a mirror in y turns 2 into 8 and 3 into 9. With the setting at
    // "1" the attachment stays and the direction flips instead; the normal flips too, as (-1, 0,
    // 0) x (0, 1, 0) = (0, 0, -1).
    const Case cases[] = {
        {"mirror in x", Scaling(-1, 1, 1), nullptr, 4, 6, {-3, 4, 0}, {1, 0, 0}, {0, 0, 1}, 1},
        {"mirror in y", Scaling(1, -1, 1), nullptr, 2, 8, {3, -4, 0}, {1, 0, 0}, {0, 0, 1}, 1},
        {"mirror in x, corner", Scaling(-1, 1, 1), nullptr, 9, 7, {-3, 4, 0}, {1, 0, 0}, {0, 0, 1}, 1},
        {"mirror in y, corner", Scaling(1, -1, 1), nullptr, 3, 9, {3, -4, 0}, {1, 0, 0}, {0, 0, 1}, 1},
        {"mirrored text", Scaling(-1, 1, 1), "1", 4, 4, {-3, 4, 0}, {-1, 0, 0}, {0, 0, -1}, 1},
        {"scale 2", Scaling(2, 2, 2), nullptr, 1, 1, {6, 8, 0}, {1, 0, 0}, {0, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_mirrorText = c.mirrorText;
        ApiMText* object = nullptr;
        EntityFormattedTextImpl* t = NewText(&object, 1.0, "aaa bbb ccc", Point3(3, 4, 0));
        t->SetAttachment(c.attachment);
        // "aaa bbb" is 7 wide at height 1, so width 5 forces breaks and laidOut holds something
        // the transformation could disturb.
        t->SetWidth(5.0);
        const std::string laidOut = t->ContentsField();
        const double width = t->WidthField();
        const double actualWidth = t->ActualWidthField();
        const double actualHeight = t->ActualHeightField();
        const ObjectId id = lastId_;
        BytesFiler original;
        ASSERT_EQ(kStatusOk, t->WriteBinary(&original));
        ASSERT_EQ(kStatusOk, ObjectClose(object));

        // Snapshots pile up in a global, so each row clears them first; index 0 is then the
        // snapshot of this row.
        g_snapshots.clear();
        const DbObjectAppendUndoHook oldAppend = DbObjectSetAppendUndoHook(&CaptureSnapshot);
        ObjectBase recorder;
        db_->SetUndoRecorder(&recorder);
        ApiObject* open = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&open, id, kOpenForWrite, 0));
        t = static_cast<EntityFormattedTextImpl*>(ObjectImpl(open));
        ASSERT_EQ(kStatusOk, t->TransformBy(c.matrix));
        EXPECT_EQ(c.attachmentAfter, t->AttachmentField());
        ExpectPoint(c.locationAfter, t->LocationField(), "location");
        ExpectVector(c.direction, t->DirectionField(), "direction");
        ExpectVector(c.normal, t->NormalField(), "normal");
        EXPECT_NEAR(width * c.scale, t->WidthField(), kTol);
        // The height starts at 1, so the scale itself is the expected value.
        EXPECT_NEAR(c.scale, t->HeightField(), kTol);
        EXPECT_NEAR(actualWidth * c.scale, t->ActualWidthField(), kTol);
        EXPECT_NEAR(actualHeight * c.scale, t->ActualHeightField(), kTol);
        // Nothing is laid out anew.
        EXPECT_EQ(laidOut, t->ContentsField());
        ASSERT_EQ(kStatusOk, ObjectClose(open));
        db_->SetUndoRecorder(nullptr);
        DbObjectSetAppendUndoHook(oldAppend);
        ASSERT_EQ(1u, g_snapshots.size());

        ASSERT_NO_FATAL_FAILURE(entity_test_undo::ReplaySnapshot(id, g_snapshots[0]));
        ASSERT_EQ(kStatusOk, ObjectOpen(&open, id, kOpenForRead, 0));
        t = static_cast<EntityFormattedTextImpl*>(ObjectImpl(open));
        // Each row must come back to the same start, whether it was mirrored or scaled, so apart
        // from the attachment the expected values do not depend on the row.
        EXPECT_EQ(c.attachment, t->AttachmentField());
        ExpectPoint(Point3(3, 4, 0), t->LocationField(), "undone location");
        ExpectVector(Vector3(1, 0, 0), t->DirectionField(), "undone direction");
        ExpectVector(Vector3(0, 0, 1), t->NormalField(), "undone normal");
        EXPECT_NEAR(width, t->WidthField(), kTol);
        EXPECT_NEAR(1.0, t->HeightField(), kTol);
        EXPECT_NEAR(actualWidth, t->ActualWidthField(), kTol);
        ASSERT_EQ(kStatusOk, ObjectClose(open));
    }
}

TEST_F(FormattedTextTransform, ExtentsAreTheBoxOfTheCorners) {
    EntityFormattedTextImpl* t = NewText(1.0, "abc\\Pdefgh", Point3(1, 1, 0));
    t->SetRotation(std::numbers::pi / 2);
    t->SetAttachment(kMTextAttachMiddleCentre);
    Point3 corners[4];
    t->BoxCorners(corners);
    // The box starts inside out, lower corner at 7 and upper at -7, so a call that wrote nothing
    // would fail the checks below.
    Point3 box[2] = {Point3(7, 7, 7), Point3(-7, -7, -7)};
    ASSERT_EQ(kStatusOk, t->GetExtents(box));
    // Holding the corners would also be true of a box that is too large; the spans checked after
    // the loop pin its size.
    for (const Point3& corner : corners) {
        EXPECT_LE(box[0].x - kTol, corner.x);
        EXPECT_GE(box[1].x + kTol, corner.x);
        EXPECT_LE(box[0].y - kTol, corner.y);
        EXPECT_GE(box[1].y + kTol, corner.y);
    }
    // Turned a quarter: 5 wide along y, the block's height along x.
    EXPECT_NEAR(5.0, box[1].y - box[0].y, kTol);
    EXPECT_NEAR(t->ActualHeightField(), box[1].x - box[0].x, kTol);
    EXPECT_NEAR(0.0, box[0].z, kTol);
}

}  // namespace formatted_text_filing_test
}  // namespace drafter

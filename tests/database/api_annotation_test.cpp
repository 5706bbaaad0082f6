// Tests of the public multiline-style operations over the real style implementation.
#include "database/api/api_annotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/api/api_impl_interfaces.h"
#include "database/core/api_object.h"
#include "database/tables/mline_style_impl.h"
#include "database/core/object_model.h"
#include "database/core/object_services.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/database/counting_factory.h"
#include "tests/support/object_model_stop.h"

namespace drafter {
namespace api_annotation_test {

// Exercises the drawing API's annotation functions in two ways. The first tests start the full
// object model and run multiline-style calls against the real MlineStyleImpl, reading results back
// through the API getters. The later tests install AnnotationFactory, whose fake implementations
// log operation names in g_calls and, for multilines, argument words in g_words. Each wrapper call
// is then judged by its result, by the logged operation, or by how the factory's reads and writes
// counters move. The logs are shared globals, so a test has to clear them before the call it wants
// to see alone.
struct Element {
    double offset;
    int colour;
    int linetype;
    // Offsets are compared exactly. The tests use 0.5 and -0.5, which binary doubles hold without
    // rounding, so no tolerance is needed.
    bool operator==(const Element& other) const = default;
};

// Walks the elements by index, so comparing the result with an expected vector checks count, order
// and content together. A failed read is reported without stopping the walk, and that slot keeps
// whatever the zeroed element holds.
std::vector<Element> Elements(const ApiMlineStyle* style) {
    std::vector<Element> elements;
    for (int i = 0; i < ApiMlineStyleElementCount(style); ++i) {
        Element e{};
        EXPECT_EQ(kStatusOk, ApiMlineStyleGetElement(style, i, &e.offset, &e.colour, &e.linetype));
        elements.push_back(e);
    }
    return elements;
}

class ApiMlineStyleFixture : public testing::Test {
protected:
    // If the registry cannot be initialised, the ASSERT leaves SetUp early. GoogleTest then skips
    // the test body but still runs TearDown.
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        ObjectPoolCreate();
    }
    void TearDown() override {
        ObjectModelTestStop();
    }
};

using ApiMlineStyleOpsTest = ApiMlineStyleFixture;

TEST_F(ApiMlineStyleOpsTest, TheRegisteredConstructorMakesARealStyle) {
    auto* style = new ApiMlineStyle();
    // The dynamic_cast gives null for an implementation of any other type, so this proves that the
    // registered services supplied the real class and not just some object.
    ASSERT_NE(nullptr, dynamic_cast<MlineStyleImpl*>(ApiImplOfForRead(style)));
    ApiMlineStyleReset(style);
    EXPECT_EQ(kStatusOk, ApiMlineStyleSetName(style, "STANDARD"));
    // Starts at -1, which is no valid index, so the later check for 1 can only pass if the add
    // call wrote the position.
    int position = -1;
    EXPECT_EQ(kStatusOk, ApiMlineStyleAddElement(style, &position, 0.5, 256, 0x7FFF));
    EXPECT_EQ(kStatusOk, ApiMlineStyleAddElement(style, &position, -0.5, 256, 0x7FFF));
    // The second element, at -0.5, lands behind the one at 0.5 and so gets index 1. Larger offsets
    // come first, as the copy test also expects.
    EXPECT_EQ(1, position);
    EXPECT_STREQ("STANDARD", ApiMlineStyleGetName(style));
    // Two elements occupy indexes 0 and 1, so 2 is the first position past the end and must be
    // refused.
    EXPECT_EQ(kMlineStyleBadPosition, ApiMlineStyleRemoveElement(style, 2));
    delete style;
}

// The angle setters answer the style's refusal of an angle outside 10 to 170 degrees (NaN too) and keep
// the angle they had.
TEST_F(ApiMlineStyleOpsTest, AngleSettersAnswerTheRefusalOfAnAngleOutOfRange) {
    auto* style = new ApiMlineStyle();
    ApiMlineStyleReset(style);
    struct Row {
        double angle;
        int status;
    };
    // Angles are in radians: 1.0 is about 57 degrees and accepted, 0.1 is about 5.7 and too small,
    // 3.0 is about 172 and too large. NaN makes every ordered comparison false, so a range check
    // has to be written so that NaN ends up refused.
    for (const Row& row : {Row{1.0, kStatusOk}, Row{0.1, kMlineStyleBadPosition}, Row{3.0, kMlineStyleBadPosition},
                           Row{std::nan(""), kMlineStyleBadPosition}}) {
        // Both angles go back to 2.0, about 115 degrees, before each row. Without this the 1.0
        // accepted in the first row would still be there when the refused rows check which value
        // was kept.
        ASSERT_EQ(kStatusOk, ApiMlineStyleSetStartAngle(style, 2.0));
        ASSERT_EQ(kStatusOk, ApiMlineStyleSetEndAngle(style, 2.0));
        EXPECT_EQ(row.status, ApiMlineStyleSetStartAngle(style, row.angle)) << row.angle;
        EXPECT_EQ(row.status, ApiMlineStyleSetEndAngle(style, row.angle)) << row.angle;
        // A refused row expects the earlier 2.0. This also means that the NaN row never compares
        // against NaN, which would fail even if the setter behaved correctly.
        const double kept = row.status == kStatusOk ? row.angle : 2.0;
        EXPECT_EQ(kept, ApiMlineStyleGetStartAngle(style));
        EXPECT_EQ(kept, ApiMlineStyleGetEndAngle(style));
    }
    delete style;
}

// Gives the two styles different elements and flags, copies one onto the other and reads the
// destination back. Elements are merged while the other properties are replaced, so the two kinds
// need separate expectations.
TEST_F(ApiMlineStyleOpsTest, CopyAddsToTheDestinationsElementsAndTakesEveryProperty) {
    auto* source = new ApiMlineStyle();
    auto* destination = new ApiMlineStyle();
    ApiMlineStyleReset(source);
    ApiMlineStyleReset(destination);
    // The position pointer may be null when the caller does not need the index of the new element.
    ApiMlineStyleAddElement(source, nullptr, 0.5, 1, 2);
    ApiMlineStyleAddElement(source, nullptr, -0.5, 3, 4);
    ApiMlineStyleSetDescription(source, "two lines");
    ApiMlineStyleSetName(source, "COPY");
    // One arc flag is set at the start and the line cap at the end, while their counterparts stay
    // off. A copy that mixed up start with end, or caps with arcs, would fail the checks below.
    ApiMlineStyleSetStartOuterArcs(source, 1);
    ApiMlineStyleSetEndLineCap(source, 1);
    ApiMlineStyleSetFillOn(source, 1);
    ApiMlineStyleSetFillColor(source, -2);
    ApiMlineStyleSetStartAngle(source, 0.5);
    ApiMlineStyleSetEndAngle(source, 2.5);
    // The destination's own element of equal offset stays and follows the copied one.
    ApiMlineStyleAddElement(destination, nullptr, 0.5, 9, 9);
    // Set on the destination alone. The source leaves this flag at 0, so the later check for 0
    // shows that copying also turns flags off and does not merely add those that are on.
    ApiMlineStyleSetShowMiters(destination, 1);

    ApiMlineStyleCopy(destination, source);
    // One element was in the destination and two come from the source, giving three: 1/2 and 9/9
    // at 0.5, then 3/4 at -0.5. The extra parentheses keep the macro from splitting the braced
    // list at its commas.
    EXPECT_EQ((std::vector<Element>{{0.5, 1, 2}, {0.5, 9, 9}, {-0.5, 3, 4}}), Elements(destination));
    EXPECT_STREQ("two lines", ApiMlineStyleGetDescription(destination));
    EXPECT_STREQ("COPY", ApiMlineStyleGetName(destination));
    EXPECT_EQ(0, ApiMlineStyleGetShowMiters(destination));
    EXPECT_EQ(0, ApiMlineStyleGetStartLineCap(destination));
    EXPECT_EQ(1, ApiMlineStyleGetStartOuterArcs(destination));
    EXPECT_EQ(0, ApiMlineStyleGetStartInnerArcs(destination));
    EXPECT_EQ(1, ApiMlineStyleGetEndLineCap(destination));
    EXPECT_EQ(0, ApiMlineStyleGetEndOuterArcs(destination));
    EXPECT_EQ(0, ApiMlineStyleGetEndInnerArcs(destination));
    EXPECT_EQ(-2, ApiMlineStyleGetFillColor(destination));
    EXPECT_EQ(1, ApiMlineStyleGetFillOn(destination));
    EXPECT_EQ(0.5, ApiMlineStyleGetStartAngle(destination));
    EXPECT_EQ(2.5, ApiMlineStyleGetEndAngle(destination));
    delete source;
    delete destination;
}

TEST_F(ApiMlineStyleOpsTest, CacheReleaseClearsTheHeldStyle) {
    auto* style = new ApiMlineStyle();
    MlineStyleCacheHold(style);
    EXPECT_EQ(style, MlineStyleCacheHeld());
    // Releasing only makes the cache forget the pointer. The test still owns the style and deletes
    // it itself, after the cache has let go of it.
    MlineStyleCacheRelease();
    EXPECT_EQ(nullptr, MlineStyleCacheHeld());
    MlineStyleCacheRelease();  // nothing held: nothing to do
    delete style;
}

}  // namespace api_annotation_test
}  // namespace drafter

namespace drafter {
namespace api_annotation_test {

// ---- Tolerance frame and group over recording fakes -------------------------------------------------------

std::vector<std::string> g_calls;
// Argument words of the latest RecMultiline call. They are replaced on each call, not appended, so
// unlike g_calls this says nothing about earlier calls.
std::vector<std::uintptr_t> g_words;

// Stands in for the frame implementation. Its operations return different codes, 801 to 804, so a
// wrapper that reached the wrong one or dropped the result would show up in the comparison.
class RecFrame : public ToleranceFrameImplInterface {
public:
    using ToleranceFrameImplInterface::ToleranceFrameImplInterface;
    void ToleranceFrameReset() override { g_calls.push_back("reset"); }
    int ToleranceFrameSetText(const char* text) override {
        // The text must not be null, since a std::string cannot be built from a null pointer. The
        // constructor test with null contents expects that this operation is not reached.
        g_calls.push_back(std::string("text ") + text);
        return 801;
    }
    int ToleranceFrameSetLocation(const Point3& p) override {
        // The cast to int keeps the log entry short: x = 7 is logged as "location 7", where
        // std::to_string on the double would give "7.000000".
        g_calls.push_back("location " + std::to_string(static_cast<int>(p.x)));
        return 802;
    }
    // Fills the caller's point and returns that same pointer, so a test can read the answer
    // through the return value. The distinct coordinates tell the axes apart: y must come back as
    // 5.
    Point3* ToleranceFrameGetLocation(Point3* out) override {
        *out = Point3{4, 5, 6};
        return out;
    }
    int ToleranceFrameSetOrientation(const Vector3& n, const Vector3& d) override {
        // Logs one component of each vector. With normal (0,0,1) and direction (1,0,0) the entry
        // is "orientation 1 1"; if the wrapper swapped the two, both picked components would be 0.
        g_calls.push_back("orientation " + std::to_string(static_cast<int>(n.z)) + " " +
                          std::to_string(static_cast<int>(d.x)));
        return 803;
    }
    // Supplies fixed corners from which the width and height wrappers work out their results: x
    // runs from 1 to 4 and y from 1 to 5. The sides differ and the rectangle starts away from the
    // origin, so measuring the wrong pair, or returning a bare coordinate, gives another number.
    int ToleranceFrameGetBoundary(Point3Array* out) override {
        // Width 3 (points 0-1), height 4 (points 0-3).
        out->Append(Point3{1, 1, 0});
        out->Append(Point3{4, 1, 0});
        out->Append(Point3{4, 5, 0});
        out->Append(Point3{1, 5, 0});
        return kStatusOk;
    }
    int ToleranceFrameAction() override { return 804; }
};

// Logs each operation by name and answers with a fixed value or with its argument. The pointer
// getters hand back the caller's pointer without filling it, so tests compare addresses and not
// contents.
class RecMText : public MTextImplInterface {
public:
    using MTextImplInterface::MTextImplInterface;
    Point3* MTextGetLocation(Point3* out) override { return Note("location", out); }
    int MTextSetLocation(const Point3&) override { return Note("set location", 1); }
    Vector3* MTextGetNormal(Vector3* out) override { return Note("normal", out); }
    int MTextSetNormal(const Vector3&) override { return Note("set normal", 2); }
    Vector3* MTextGetDirection(Vector3* out) override { return Note("direction", out); }
    int MTextSetDirection(const Vector3&) override { return Note("set direction", 3); }
    double MTextGetRotation() override { return Note("rotation", 4.5); }
    int MTextSetRotation(double) override { return Note("set rotation", 5); }
    double MTextGetWidth() override { return Note("width", 6.5); }
    int MTextSetWidth(double) override { return Note("set width", 7); }
    ObjectId* MTextGetStyle(ObjectId* out) override { return Note("style", out); }
    // Returning the id as the status lets the test see that the argument arrived: 23 goes in and
    // 23 must come out. The attachment and drawing direction setters work the same way.
    int MTextSetStyle(ObjectId id) override { return Note("set style", static_cast<int>(id)); }
    double MTextGetHeight() override { return Note("height", 8.5); }
    int MTextSetHeight(double) override { return Note("set height", 9); }
    int MTextGetAttachment() override { return Note("attachment", 10); }
    int MTextSetAttachment(int value) override { return Note("set attachment", value); }
    int MTextGetDrawingDirection() override { return Note("drawing direction", 11); }
    int MTextSetDrawingDirection(int value) override { return Note("set drawing direction", value); }
    const char* MTextGetContents() override { return Note("contents", "abc"); }
    int MTextSetContents(const char*) override { return Note("set contents", 12); }
    double MTextRealProperty() override { return Note("real", 13.5); }
    double MTextGetActualWidth() override { return Note("actual width", 14.5); }
    int MTextEditContents() override { return Note("edit", 15); }
    int MTextAction2() override { return Note("action2", 16); }
    int MTextGetExtents(Point3Array*) override { return Note("extents", 17); }
    int MTextQuery2(std::uintptr_t a, std::uintptr_t b) override {
        // Folds both words into the single result, so the call with 30 and 4 must answer 34.
        return Note("query2", static_cast<int>(a + b));
    }

private:
    // T is deduced from the result, which lets one helper serve pointers, doubles, ints and
    // strings. The name is logged before the value is handed back unchanged.
    template <typename T>
    static T Note(const char* op, T result) {
        g_calls.emplace_back(op);
        return result;
    }
};

// Every operation here answers 900, so the result only shows that the call got through. The
// operation name and the words in g_words are what tell one call from another. Scale, normal and
// vertex record no words, so for them only the arrival is visible.
class RecMultiline : public MultilineImplInterface {
public:
    using MultilineImplInterface::MultilineImplInterface;
    // Stores the id that the pointer refers to, not its address, so the test can expect the plain
    // value 42. The pointer must therefore be valid.
    int MultilineSetStyle(const ObjectId* id) override { return Note("style", {*id}); }
    int MultilineSetJustification(std::int16_t j) override { return Note("justification", {Word(j)}); }
    int MultilineSetScale(double) override { return Note("scale", {}); }
    int MultilineSetNormal(const Vector3&) override { return Note("normal", {}); }
    int MultilineAppendVertex(const Point3&) override { return Note("vertex", {}); }
    int MultilineChange5(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d,
                         std::uintptr_t e) override {
        return Note("change5", {a, b, c, d, e});
    }
    int MultilineChange2(std::uintptr_t a, std::uintptr_t b) override { return Note("change2", {a, b}); }
    // The related object is recorded as the address of its implementation. That lets the test
    // check that the wrapper replaced the API object with the implementation behind it.
    int MultilineRelate1(std::uintptr_t a, DbObjectImpl* o, std::uintptr_t c, std::uintptr_t d) override {
        return Note("relate1", {a, Word(o), c, d});
    }
    int MultilineRelate3(std::uintptr_t a, std::uintptr_t b, DbObjectImpl* o, std::uintptr_t d,
                         std::uintptr_t e) override {
        return Note("relate3", {a, b, Word(o), d, e});
    }
    int MultilineRelate2(std::uintptr_t a, std::uintptr_t b, DbObjectImpl* o, std::uintptr_t d,
                         std::uintptr_t e) override {
        return Note("relate2", {a, b, Word(o), d, e});
    }
    int MultilineQueryA(std::uintptr_t a) override { return Note("queryA", {a}); }
    int MultilineQueryB(std::uintptr_t a) override { return Note("queryB", {a}); }
    int MultilineChangeA(std::uintptr_t a) override { return Note("changeA", {a}); }
    int MultilineChangeB(std::uintptr_t a) override { return Note("changeB", {a}); }
    int MultilineQueryC() override { return Note("queryC", {}); }
    int MultilineQueryD(std::uintptr_t a) override { return Note("queryD", {a}); }
    int MultilineQueryE(std::uintptr_t a) override { return Note("queryE", {a}); }
    int MultilineChangeC(std::uintptr_t a) override { return Note("changeC", {a}); }
    int MultilineChangeD(std::uintptr_t a, std::uintptr_t b) override { return Note("changeD", {a, b}); }
    int MultilineGetValueA() override { return Note("getA", {}); }
    int MultilineSetValueA(std::uintptr_t a) override { return Note("setA", {a}); }
    int MultilineGetValueB() override { return Note("getB", {}); }
    int MultilineSetValueB(std::uintptr_t a) override { return Note("setB", {a}); }
    int MultilineGetValueC() override { return Note("getC", {}); }
    int MultilineSetValueC(std::uintptr_t a) override { return Note("setC", {a}); }
    int MultilineQueryF(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d) override {
        return Note("queryF", {a, b, c, d});
    }
    int MultilineQueryG(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d,
                        std::uintptr_t e) override {
        return Note("queryG", {a, b, c, d, e});
    }
    // The entity operations the multiline re-declares.
    int CheckOpen() override { return Note("checkOpen", {}); }
    int QueryWord(std::uintptr_t a) override { return Note("queryWord", {a}); }
    int SubentityAtMarker(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d,
                          std::uintptr_t e, std::uintptr_t f) override {
        return Note("subentity", {a, b, c, d, e, f});
    }
    static std::uintptr_t Word(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
    // The explicit cast is needed because a braced list refuses a narrowing conversion from a
    // signed type. A value of 2 stays 2, while a negative one would wrap to a very large word.
    static std::uintptr_t Word(std::int16_t v) { return static_cast<std::uintptr_t>(v); }

private:
    // Takes the words by value and moves them into the global, so an operation without arguments
    // leaves g_words empty and wipes what an earlier call stored.
    static int Note(const char* op, std::vector<std::uintptr_t> words) {
        g_calls.emplace_back(op);
        g_words = std::move(words);
        return 900;
    }
};

class RecGroup : public GroupImplInterface {
public:
    using GroupImplInterface::GroupImplInterface;
    int GroupObjectOp(std::uintptr_t a, std::uintptr_t b) override {
        g_calls.push_back("group " + std::to_string(a) + " " + std::to_string(b));
        return 805;
    }
};

class AnnotationFactory : public CountingFactory {
public:
    // Picks the fake by API class. Classes outside these four get a null implementation, so a test
    // that needs another kind of object has to add a case here.
    DbObjectImpl* Make(ApiClass cls, ApiObject* object) override {
        switch (cls) {
            case ApiClass::kToleranceFrame:
                return new RecFrame(object);
            case ApiClass::kGroup:
                return new RecGroup(object);
            case ApiClass::kMText:
                return new RecMText(object);
            case ApiClass::kMultiline:
                return new RecMultiline(object);
            default:
                return nullptr;
        }
    }
};

class ApiAnnotationWrapperFixture : public testing::Test {
protected:
    // Builds the class table by hand in place of the full object model startup. The classes are
    // registered before the factory is installed, and the log is emptied last so that each test
    // starts without earlier entries.
    void SetUp() override {
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        EntityToleranceFrameImplClassRegister();
        GroupObjectImplClassRegister();
        EntityFormattedTextImplClassRegister();
        EntityMultilineImplClassRegister();
        previous_ = ObjectFactoryInstall(&factory_);
        g_calls.clear();
    }
    void TearDown() override {
        // The earlier factory must go back before the fixture is destroyed, because factory_ is a
        // member and the installed pointer would otherwise outlive it.
        ObjectFactoryInstall(previous_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    AnnotationFactory factory_;
    // Whatever factory was installed before SetUp. It stays null if SetUp stops at one of its
    // ASSERTs, and TearDown then installs null.
    ApiFactoryInterface* previous_ = nullptr;
};

using ApiAnnotationWrapperTest = ApiAnnotationWrapperFixture;

TEST_F(ApiAnnotationWrapperTest, FrameWithContentsMakesOnlyItsOwnImplementation) {
    auto* frame = new ApiToleranceFrame("%%v", Point3{7, 0, 0}, Vector3{0, 0, 1}, Vector3{1, 0, 0});
    // Exactly one entry is expected, so the base class constructors must not have asked the
    // factory for implementations of their own.
    EXPECT_EQ(std::vector<ApiClass>{ApiClass::kToleranceFrame}, factory_.created);
    EXPECT_NE(nullptr, dynamic_cast<RecFrame*>(ApiImplOfForRead(frame)));
    // The order matters as well as the content: the reset has to come first, or it could undo the
    // text, location and orientation set by the constructor.
    EXPECT_EQ((std::vector<std::string>{"reset", "text %%v", "location 7", "orientation 1 1"}), g_calls);
    EXPECT_EQ(ApiToleranceFrameClassDesc(), frame->ClassDesc());
    delete frame;

    // Both logs are emptied so that the second constructor is judged on its own.
    g_calls.clear();
    factory_.created.clear();
    // Null contents still create the implementation, but none of the logged operations may run,
    // not even the reset.
    auto* empty = new ApiToleranceFrame(nullptr, Point3{}, Vector3{}, Vector3{});
    EXPECT_EQ(std::vector<ApiClass>{ApiClass::kToleranceFrame}, factory_.created);
    EXPECT_TRUE(g_calls.empty());
    delete empty;
}

TEST_F(ApiAnnotationWrapperTest, FrameAndGroupForwardThroughTheWriteAccessor) {
    auto* frame = new ApiToleranceFrame();
    auto* group = new ApiGroup();
    // Zeroed after construction, because the check after the loop expects no reads at all and must
    // not count accesses made while the objects were built.
    factory_.reads = factory_.writes = 0;
    struct Case {
        const char* what;
        // Returning double lets int codes and real measurements share one table. Small integers
        // such as 805 convert exactly, so comparing with equality is sound.
        std::function<double()> call;
        double result;
    };
    const Case cases[] = {
        {"text", [&] { return ApiToleranceFrameSetText(frame, "T"); }, 801},
        {"location",
         [&] {
             return ApiToleranceFrameSetLocation(frame, Point3{1, 2, 3});
         },
         802},
        {"orientation", [&] { return ApiToleranceFrameSetOrientation(frame, Vector3{}, Vector3{}); }, 803},
        {"get location",
         [&] {
             Point3 p;
             return ApiToleranceFrameGetLocation(frame, &p)->y;
         },
         5},
        {"width", [&] { return ApiToleranceFrameWidth(frame); }, 3},
        {"height", [&] { return ApiToleranceFrameHeight(frame); }, 4},
        {"action", [&] { return ApiToleranceFrameAction(frame); }, 804},
        {"group", [&] { return ApiGroupObjectOp(group, 11, 12); }, 805},
    };
    for (const Case& c : cases) {
        const int writes = factory_.writes;
        EXPECT_EQ(c.result, c.call()) << c.what;
        // Each call has to use the write accessor exactly once. This includes the location getter
        // and the width and height calculations, which only deliver values.
        EXPECT_EQ(writes + 1, factory_.writes) << c.what;
    }
    EXPECT_EQ(0, factory_.reads);
    // Relies on the group case being the last row of the table, since only the newest log entry is
    // examined.
    EXPECT_EQ("group 11 12", g_calls.back());

    // The dimension-style id is kept by the interface itself.
    ObjectId id = kNullObjectId;
    // RecFrame does not override anything for this id, so the 77 read back must come from storage
    // in the interface class.
    EXPECT_EQ(kStatusOk, ApiToleranceFrameSetDimStyle(frame, static_cast<ObjectId>(77)));
    EXPECT_EQ(static_cast<ObjectId>(77), *ApiToleranceFrameGetDimStyle(frame, &id));
    // Once the implementation is force-closed, the getter is expected to end the process with exit
    // code 1. EXPECT_EXIT runs the call in a child process, so this test carries on and can still
    // delete its objects.
    ApiImplOfForRead(frame)->ForceClose();
    EXPECT_EXIT(ApiToleranceFrameGetDimStyle(frame, &id), testing::ExitedWithCode(1), "");
    delete frame;
    delete group;
}

TEST_F(ApiAnnotationWrapperTest, MTextForwardsGettersForReadingAndTheRestForWriting) {
    auto* text = new ApiMText();
    EXPECT_EQ(ApiMTextClassDesc(), text->ClassDesc());
    Point3 p;
    Vector3 v;
    ObjectId id = kNullObjectId;
    Point3Array points;
    struct Case {
        const char* op;
        // True when the call must go through the write accessor, false when it must go through the
        // read accessor.
        bool write;
        std::function<double()> call;
        double result;
    };
    // Pointer and string getters are turned into 1.0 or 0.0 so that they fit the double result.
    // The operation names are those logged by RecMText and can differ from the wrapper's name:
    // ApiMTextSetFlowDirection must arrive as "set drawing direction".
    const Case cases[] = {
        {"location", false, [&] { return ApiMTextGetLocation(text, &p) == &p ? 1.0 : 0.0; }, 1},
        {"set location", true, [&] { return ApiMTextSetLocation(text, p); }, 1},
        {"normal", false, [&] { return ApiMTextGetNormal(text, &v) == &v ? 1.0 : 0.0; }, 1},
        {"set normal", true, [&] { return ApiMTextSetNormal(text, v); }, 2},
        {"direction", false, [&] { return ApiMTextGetDirection(text, &v) == &v ? 1.0 : 0.0; }, 1},
        {"set direction", true, [&] { return ApiMTextSetDirection(text, v); }, 3},
        {"rotation", false, [&] { return ApiMTextGetRotation(text); }, 4.5},
        {"set rotation", true, [&] { return ApiMTextSetRotation(text, 1.0); }, 5},
        {"width", false, [&] { return ApiMTextGetWidth(text); }, 6.5},
        {"set width", true, [&] { return ApiMTextSetWidth(text, 1.0); }, 7},
        {"attachment", false, [&] { return ApiMTextGetAttachment(text); }, 10},
        {"set attachment", true, [&] { return ApiMTextSetAttachment(text, 21); }, 21},
        {"drawing direction", false, [&] { return ApiMTextGetDrawingDirection(text); }, 11},
        {"set drawing direction", true, [&] { return ApiMTextSetFlowDirection(text, 22); }, 22},
        {"style", false, [&] { return ApiMTextGetStyle(text, &id) == &id ? 1.0 : 0.0; }, 1},
        {"set style", true, [&] { return ApiMTextSetStyle(text, 23); }, 23},
        {"height", false, [&] { return ApiMTextGetHeight(text); }, 8.5},
        {"set height", true, [&] { return ApiMTextSetHeight(text, 1.0); }, 9},
        {"contents", false, [&] { return std::string(ApiMTextGetContents(text)) == "abc" ? 1.0 : 0.0; }, 1},
        {"set contents", true, [&] { return ApiMTextSetContents(text, "x"); }, 12},
        {"edit", true, [&] { return ApiMTextEditContents(text); }, 15},
        {"action2", true, [&] { return ApiMTextAction2(text); }, 16},
        {"extents", false, [&] { return ApiMTextGetExtents(text, &points); }, 17},
        {"query2", false, [&] { return ApiMTextQuery2(text, 30, 4); }, 34},
        {"real", false, [&] { return ApiMTextRealProperty(text); }, 13.5},
        {"actual width", false, [&] { return ApiMTextGetActualWidth(text); }, 14.5},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        const int reads = factory_.reads;
        const int writes = factory_.writes;
        EXPECT_EQ(c.result, c.call()) << c.op;
        // As the log was emptied for this case, comparing the whole vector also rules out extra
        // operations made along the way.
        EXPECT_EQ(std::vector<std::string>{c.op}, g_calls) << c.op;
        // The two counters are checked together: the expected accessor moves by one and the other
        // must not move, so taking both accessors for one call fails.
        EXPECT_EQ(c.write ? writes + 1 : writes, factory_.writes) << c.op;
        EXPECT_EQ(c.write ? reads : reads + 1, factory_.reads) << c.op;
    }
    delete text;
}

TEST_F(ApiAnnotationWrapperTest, MultilinePassesWordsAndTheOtherEntitysImplementation) {
    auto* m = new ApiMultiline();
    // The style setter is called through this base pointer, while the call must still arrive at
    // the multiline's own implementation.
    ApiMlineStyleBase* base = m;
    auto* other = new ApiMultiline();
    // Fetched once before the loop, so the relate rows can name the address that they expect in
    // place of the API object.
    const std::uintptr_t otherImpl = RecMultiline::Word(ApiImplOfForRead(other));
    // The lambda holds this by reference and passes its address, so it has to live until the loop
    // has run.
    const ObjectId style = 42;
    using Words = std::vector<std::uintptr_t>;
    struct Case {
        const char* op;
        std::function<int()> call;
        Words words;
    };
    // ApiMultilineChange3 takes three words but lands in the five-word operation, with zeros
    // filling the rest: 1, 2, 3 arrives as 1, 2, 3, 0, 0. In the relate rows the other multiline
    // must arrive as otherImpl, in the same position among the words.
    const Case cases[] = {
        {"style", [&] { return ApiMultilineSetStyle(base, &style); }, {42}},
        {"justification", [&] { return ApiMultilineSetJustification(m, 2); }, {2}},
        {"scale", [&] { return ApiMultilineSetScale(m, 1.5); }, {}},
        {"normal",
         [&] {
             return ApiMultilineSetNormal(m, Vector3{0, 0, 1});
         },
         {}},
        {"vertex", [&] { return ApiMultilineAppendVertex(m, Point3{}); }, {}},
        {"change5", [&] { return ApiMultilineChange3(m, 1, 2, 3); }, {1, 2, 3, 0, 0}},
        {"change2", [&] { return m->Change2(4, 5); }, {4, 5}},
        {"relate1", [&] { return ApiMultilineRelate1(m, 1, other, 3, 4); }, {1, otherImpl, 3, 4}},
        {"relate2", [&] { return ApiMultilineRelate2(m, 1, 2, other, 4, 5); }, {1, 2, otherImpl, 4, 5}},
        {"relate3", [&] { return ApiMultilineRelate3(m, 1, 2, other, 4, 5); }, {1, 2, otherImpl, 4, 5}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        const int writes = factory_.writes;
        EXPECT_EQ(900, c.call()) << c.op;
        EXPECT_EQ(std::vector<std::string>{c.op}, g_calls) << c.op;
        EXPECT_EQ(c.words, g_words) << c.op;
        // One write per call holds for the relate rows too, so the other multiline's
        // implementation must not be obtained through the write accessor.
        EXPECT_EQ(writes + 1, factory_.writes) << c.op;
    }
    delete m;
    delete other;
}

TEST_F(ApiAnnotationWrapperTest, MultilineShapeOnlyOperationsPassWordsThroughTheirAccessor) {
    auto* m = new ApiMultiline();
    using Words = std::vector<std::uintptr_t>;
    struct Case {
        const char* op;
        char access;  // 'R' through the read accessor, 'W' through the write accessor
        std::function<int()> call;
        Words words;
    };
    // The arguments differ within each row, so words that were swapped or dropped on the way
    // change the recorded vector.
    const Case cases[] = {
        {"checkOpen", 'R', [&] { return m->CheckOpen(); }, {}},
        {"queryA", 'R', [&] { return m->QueryA(1); }, {1}},
        {"queryB", 'R', [&] { return m->QueryB(2); }, {2}},
        {"changeA", 'W', [&] { return m->ChangeA(3); }, {3}},
        {"changeB", 'W', [&] { return m->ChangeB(4); }, {4}},
        {"queryC", 'R', [&] { return m->QueryC(); }, {}},
        {"queryD", 'R', [&] { return m->QueryD(5); }, {5}},
        {"queryE", 'R', [&] { return m->QueryE(6); }, {6}},
        {"changeC", 'W', [&] { return m->ChangeC(7); }, {7}},
        {"changeD", 'W', [&] { return m->ChangeD(8, 9); }, {8, 9}},
        {"getA", 'R', [&] { return m->GetValueA(); }, {}},
        {"setA", 'W', [&] { return m->SetValueA(10); }, {10}},
        {"getB", 'R', [&] { return m->GetValueB(); }, {}},
        {"setB", 'W', [&] { return m->SetValueB(11); }, {11}},
        {"getC", 'R', [&] { return m->GetValueC(); }, {}},
        {"setC", 'W', [&] { return m->SetValueC(12); }, {12}},
        {"queryF", 'R', [&] { return m->QueryF(1, 2, 3, 4); }, {1, 2, 3, 4}},
        {"queryG", 'R', [&] { return m->QueryG(1, 2, 3, 4, 5); }, {1, 2, 3, 4, 5}},
        {"queryWord", 'R', [&] { return m->QueryWord(13); }, {13}},
        {"subentity", 'R', [&] { return m->SubentityAtMarker(1, 2, 3, 4, 5, 6); }, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        // Emptied so that words left by the previous row cannot be taken for this one if the call
        // never reaches the fake.
        g_words.clear();
        const int reads = factory_.reads;
        const int writes = factory_.writes;
        EXPECT_EQ(900, c.call()) << c.op;
        EXPECT_EQ(std::vector<std::string>{c.op}, g_calls) << c.op;
        EXPECT_EQ(c.words, g_words) << c.op;
        // An 'R' row must raise reads by one and leave writes alone, and a 'W' row the reverse.
        // Both sums are checked for each row, so an additional access of the other kind is
        // noticed.
        EXPECT_EQ(reads + (c.access == 'R' ? 1 : 0), factory_.reads) << c.op;
        EXPECT_EQ(writes + (c.access == 'W' ? 1 : 0), factory_.writes) << c.op;
    }
    delete m;
}

}  // namespace api_annotation_test
}  // namespace drafter

// Tests of the public region, solid and embedded-frame classes and of the word pair.
#include "database/api/api_model_entities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/core/object_model.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/database/counting_factory.h"

namespace drafter {
namespace api_model_entities_test {

using Words = std::vector<std::uintptr_t>;
// Globals hold the last call that reached a recorder, because the entity owns its implementation
// out of the test's sight. Rec overwrites the name and the words together, so when the name
// matches the expected one, the words belong to the same call.
std::string g_op;
Words g_words;
// Counts recorder destructions across all three recorder classes. It is a global that outlives a
// single test, so SetUp sets it back to zero.
int g_destroyed = 0;

// Returns the result it is handed, so an override can record and answer in one expression. Each
// override uses its own number, which lets a test prove that the return value travels back
// unchanged through the public function.
int Rec(int result, const char* op, Words words) {
    g_op = op;
    g_words = std::move(words);
    return result;
}

class RecRegion : public RegionImplInterface {
public:
    using RegionImplInterface::RegionImplInterface;
    ~RecRegion() override { ++g_destroyed; }
    // Records three of the output pointers: the first two and the last. The pointers are stored as
    // numbers and never dereferenced, so a test may pass made-up addresses such as 0x10. The
    // points, vectors and remaining outputs are not recorded, so no test result depends on them.
    int RegionAreaProperties(const Point3&, const Vector3&, const Vector3&, double* perimeter, double* area,
                             double*, double*, double*, double*, Vector2*, double*, double*, double*,
                             double* accuracy) override {
        return Rec(701, "RegionAreaProperties",
                   {reinterpret_cast<std::uintptr_t>(perimeter), reinterpret_cast<std::uintptr_t>(area),
                    reinterpret_cast<std::uintptr_t>(accuracy)});
    }
    int RegionStatus() override { return Rec(702, "RegionStatus", {}); }
    int RegionBoolean(int type, ApiRegion* other) override {
        return Rec(703, "RegionBoolean", {static_cast<std::uintptr_t>(type), reinterpret_cast<std::uintptr_t>(other)});
    }
    int RegionAttachBody(KernelBody* body) override {
        return Rec(704, "RegionAttachBody", {reinterpret_cast<std::uintptr_t>(body)});
    }
};

// Inherits the base constructors so that the factory can build it straight from the ApiObject it
// is given.
class RecSolid : public SolidImplInterface {
public:
    using SolidImplInterface::SolidImplInterface;
    ~RecSolid() override { ++g_destroyed; }
    // The typed operations record their arguments as words (whole-number sizes, flags and addresses).
    int SolidMakeBox(double a, double b, double c) override {
        return Rec(711, "SolidMakeBox", {W(a), W(b), W(c)});
    }
    int SolidMakeSphere(double radius) override { return Rec(713, "SolidMakeSphere", {W(radius)}); }
    int SolidStatus() override { return Rec(714, "SolidStatus", {}); }
    // Of the plane only the distance d is kept; its direction does not reach the recorded words.
    // The out pointer is recorded as an address and nothing is written through it.
    int SolidSlice(const Plane& plane, int keepBoth, ApiSolid** out) override {
        return Rec(715, "SolidSlice", {W(plane.d), W(keepBoth), A(out)});
    }
    // The nine addresses are recorded in parameter order, so two outputs swapped on the way here
    // would show up as a mismatch in the word list.
    int SolidMassProperties(double* volume, double centroid[3], double moments[3], double products[3],
                            double principal[3], Vector3 axes[3], double radii[3], double box[6],
                            double* accuracy) override {
        return Rec(716, "SolidMassProperties",
                   {A(volume), A(centroid), A(moments), A(products), A(principal), A(axes), A(radii), A(box),
                    A(accuracy)});
    }
    int SolidBoolean(int type, ApiSolid* other) override { return Rec(717, "SolidBoolean", {W(type), A(other)}); }

private:
    // Converts toward zero, so 4.0 becomes 4 but 4.5 would also become 4. Tests must therefore
    // pass whole, non-negative numbers; a negative double has no defined conversion to an unsigned
    // type. Int arguments such as flags widen to double first, which is exact.
    static std::uintptr_t W(double v) { return static_cast<std::uintptr_t>(v); }
    // Taking const void* lets one helper accept double arrays, Vector3 arrays, ApiSolid pointers
    // and pointers to them without separate casts.
    static std::uintptr_t A(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
};

// The operations share one signature, so a call sent to the wrong neighbour would still compile.
// The distinct name and result number of each override are what make such a mix-up visible.
class RecOleFrame : public OleFrameImplInterface {
public:
    using OleFrameImplInterface::OleFrameImplInterface;
    ~RecOleFrame() override { ++g_destroyed; }
    int OleFrameObjectOp1(std::uintptr_t w) override { return Rec(721, "ObjectOp1", {w}); }
    int OleFrameObjectOp2(std::uintptr_t w) override { return Rec(722, "ObjectOp2", {w}); }
    int OleFrameObjectOp3(std::uintptr_t w) override { return Rec(723, "ObjectOp3", {w}); }
    int OleFrameObjectOp4(std::uintptr_t w) override { return Rec(724, "ObjectOp4", {w}); }
    int OleFrameObjectOp5(std::uintptr_t w) override { return Rec(725, "ObjectOp5", {w}); }
    int OleFrameObjectOp6(std::uintptr_t w) override { return Rec(726, "ObjectOp6", {w}); }
    int OleFrameEntityOp1(std::uintptr_t w) override { return Rec(727, "EntityOp1", {w}); }
    int OleFrameEntityOp2(std::uintptr_t w) override { return Rec(728, "EntityOp2", {w}); }
    int OleFrameEntityOp3(std::uintptr_t w) override { return Rec(729, "EntityOp3", {w}); }
    int OleFrameQuery(std::uintptr_t a, std::uintptr_t b) override { return Rec(730, "Query", {a, b}); }
    int OleFrameChange(std::uintptr_t w) override { return Rec(731, "Change", {w}); }
};

class ModelFactory : public CountingFactory {
public:
    // Picks the recorder for the requested class and ties it to the object being built. Classes
    // without a recorder get null, so a test that creates another kind of entity needs a new case
    // here.
    DbObjectImpl* Make(ApiClass cls, ApiObject* object) override {
        switch (cls) {
            case ApiClass::kRegion:
                return new RecRegion(object);
            case ApiClass::kSolid:
                return new RecSolid(object);
            case ApiClass::kOleFrame:
                return new RecOleFrame(object);
            default:
                return nullptr;
        }
    }
};

class ApiModelEntitiesFixture : public testing::Test {
protected:
    // A failed ASSERT here is fatal, and the framework then skips the test body, so no test runs
    // on a half-built class table.
    void SetUp() override {
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        EntityOleFrameImplClassRegister();
        // Installing returns the factory that was active before, which TearDown needs to put back.
        previous_ = ObjectFactoryInstall(&factory_);
        g_destroyed = 0;
    }
    void TearDown() override {
        // The installed factory is a member of this fixture and dies with it, so the earlier one
        // is restored before the fixture goes away.
        ObjectFactoryInstall(previous_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    ModelFactory factory_;
    ApiFactoryInterface* previous_ = nullptr;
};

using ApiModelEntitiesTest = ApiModelEntitiesFixture;

TEST_F(ApiModelEntitiesTest, ClassesCreateTheirKindAnswerTheirSlotAndDeleteOnce) {
    const struct {
        std::function<ApiEntity*()> make;
        ApiClass cls;
        // The descriptors are fetched while the local table is being built, that is, after SetUp
        // has registered the classes.
        ClassDescriptor* desc;
    } cases[] = {{[] { return new ApiRegion(); }, ApiClass::kRegion, BodyClass37Desc()},
                 {[] { return ApiSolidCreate(); }, ApiClass::kSolid, BodyClass38Desc()},
                 {[] { return ApiBodyCreate(); }, ApiClass::kSolid, BodyClass38Desc()},
                 {[] { return new ApiOleFrame(); }, ApiClass::kOleFrame, EntityOleFrameImplClassDesc()}};
    int n = 0;
    for (const auto& c : cases) {
        // Emptied for each row so that the comparison below demands exactly one factory request of
        // the right class; a second request would fail it as well.
        factory_.created.clear();
        ApiEntity* entity = c.make();
        EXPECT_EQ(std::vector<ApiClass>{c.cls}, factory_.created);
        EXPECT_NE(nullptr, entity->Impl());
        EXPECT_EQ(c.desc, entity->ClassDesc());
        delete entity;
        // The expected total grows by one per row: 1 after the region, 2 after the first solid, 4
        // at the end. A recorder that is leaked leaves the count short, and one destroyed twice
        // pushes it over.
        EXPECT_EQ(++n, g_destroyed);
    }
}

// Names which factory counter, reads or writes, a call is expected to raise.
enum class Access { kRead, kWrite };

// Each row builds a fresh entity, calls one public function on it and states the operation, words,
// result and access kind that must come out at the recorder.
TEST_F(ApiModelEntitiesTest, OperationsPassTheirWordsThroughTheirAccessor) {
    using E = ApiEntity*;
    auto region = [] { return static_cast<ApiEntity*>(new ApiRegion()); };
    auto solid = [] { return static_cast<ApiEntity*>(new ApiSolid()); };
    auto frame = [] { return static_cast<ApiEntity*>(new ApiOleFrame()); };
    // These downcasts are unchecked, so the maker in a row must build the same class that its call
    // casts to.
    auto R = [](E e) { return static_cast<ApiRegion*>(e); };
    auto S = [](E e) { return static_cast<ApiSolid*>(e); };
    auto F = [](E e) { return static_cast<ApiOleFrame*>(e); };
    const struct {
        std::function<ApiEntity*()> make;
        std::function<int(E)> call;
        const char* op;
        Words words;
        Access access;
        int result;
    } cases[] = {
        // The region's positional names reach its typed operations.
        {region,
         [=](E e) {
             auto d = [](std::uintptr_t v) { return reinterpret_cast<double*>(v); };
             return ApiRegionWideQuery(R(e), Point3(), Vector3(1, 0, 0), Vector3(0, 1, 0), d(0x10), d(0x20), nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, d(0x30));
         },
         "RegionAreaProperties",
         {0x10, 0x20, 0x30},
         Access::kRead,
         701},
        {region, [=](E e) { return ApiRegionStatus(R(e)); }, "RegionStatus", {}, Access::kRead, 702},
        {region,
         [=](E e) { return ApiRegionChange(R(e), 4, reinterpret_cast<ApiRegion*>(std::uintptr_t{0x50})); },
         "RegionBoolean",
         {4, 0x50},
         Access::kWrite,
         703},
        // Attaching a body changes the region: it goes through the implementation for writing.
        {region,
         [=](E e) { return ApiRegionQuery9(R(e), reinterpret_cast<KernelBody*>(std::uintptr_t{0x60})); },
         "RegionAttachBody",
         {0x60},
         Access::kWrite,
         704},
        // The solid's positional names reach the same typed operations.
        {solid, [=](E e) { return ApiSolidBuild1(S(e), 1, 2, 3); }, "SolidMakeBox", {1, 2, 3}, Access::kWrite, 711},
        {solid, [=](E e) { return ApiSolidMakeBox(S(e), 4, 5, 6); }, "SolidMakeBox", {4, 5, 6}, Access::kWrite, 711},
        {solid, [=](E e) { return ApiSolidBuild3(S(e), 7); }, "SolidMakeSphere", {7}, Access::kWrite, 713},
        {solid, [=](E e) { return ApiSolidStatus(S(e)); }, "SolidStatus", {}, Access::kRead, 714},
        {solid,
         [=](E e) {
             // Only d is set because it is the only part of the plane that the recorder keeps; it
             // appears as the leading 9 in the expected words.
             Plane plane;
             plane.d = 9;
             return ApiSolidChange3(S(e), plane, 1, reinterpret_cast<ApiSolid**>(std::uintptr_t{0x30}));
         },
         "SolidSlice",
         {9, 1, 0x30},
         Access::kWrite,
         715},
        {solid,
         [=](E e) {
             // Nine different made-up addresses, so each position in the expected list identifies
             // one argument.
             auto d = [](std::uintptr_t v) { return reinterpret_cast<double*>(v); };
             return ApiSolidQuery4(S(e), d(0x10), d(0x20), d(0x30), d(0x40), d(0x50),
                                   reinterpret_cast<Vector3*>(std::uintptr_t{0x60}), d(0x70), d(0x80), d(0x90));
         },
         "SolidMassProperties",
         {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90},
         Access::kRead,
         716},
        {solid,
         [=](E e) { return ApiSolidChange1(S(e), 2, reinterpret_cast<ApiSolid*>(std::uintptr_t{0x40})); },
         "SolidBoolean",
         {2, 0x40},
         Access::kWrite,
         717},
        // The embedded frame: object-level W, R, W, R, W, R; entity-level W, W, R.
        {frame, [=](E e) { return ApiOleFrameObjectOp1(F(e), 11); }, "ObjectOp1", {11}, Access::kWrite, 721},
        {frame, [=](E e) { return ApiOleFrameObjectOp2(F(e), 12); }, "ObjectOp2", {12}, Access::kRead, 722},
        {frame, [=](E e) { return ApiOleFrameObjectOp3(F(e), 13); }, "ObjectOp3", {13}, Access::kWrite, 723},
        {frame, [=](E e) { return ApiOleFrameObjectOp4(F(e), 14); }, "ObjectOp4", {14}, Access::kRead, 724},
        {frame, [=](E e) { return ApiOleFrameObjectOp5(F(e), 15); }, "ObjectOp5", {15}, Access::kWrite, 725},
        {frame, [=](E e) { return ApiOleFrameObjectOp6(F(e), 16); }, "ObjectOp6", {16}, Access::kRead, 726},
        {frame, [=](E e) { return ApiOleFrameEntityOp1(F(e), 17); }, "EntityOp1", {17}, Access::kWrite, 727},
        {frame, [=](E e) { return ApiOleFrameEntityOp2(F(e), 18); }, "EntityOp2", {18}, Access::kWrite, 728},
        {frame, [=](E e) { return ApiOleFrameEntityOp3(F(e), 19); }, "EntityOp3", {19}, Access::kRead, 729},
        {frame, [=](E e) { return ApiOleFrameQuery(F(e), 20, 21); }, "Query", {20, 21}, Access::kRead, 730},
        {frame, [=](E e) { return ApiOleFrameChange(F(e), 22); }, "Change", {22}, Access::kWrite, 731},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        ApiEntity* entity = c.make();
        // Clearing the name means a call that never reaches a recorder leaves it empty and fails,
        // rather than passing on the previous row's value.
        g_op.clear();
        // The counters run on across rows, so the test compares differences. The snapshot is taken
        // after construction, which keeps any access made while building the entity out of the
        // result.
        const int reads = factory_.reads;
        const int writes = factory_.writes;
        EXPECT_EQ(c.result, c.call(entity));
        EXPECT_EQ(c.op, g_op);
        EXPECT_EQ(c.words, g_words);
        // Both counters are checked for every row. A read such as ApiSolidStatus must give 1 read
        // and 0 writes, so using the wrong accessor, or both, fails.
        EXPECT_EQ(c.access == Access::kRead ? 1 : 0, factory_.reads - reads);
        EXPECT_EQ(c.access == Access::kWrite ? 1 : 0, factory_.writes - writes);
        // The checks above are non-fatal, so the entity is still deleted when a row mismatches and
        // the remaining rows still run.
        delete entity;
    }
}

// Uses plain TEST because word pairs need neither the class table nor a factory.
TEST(WordPairTest, EqualityNeedsBothWords) {
    // Two different values, so accessors that returned each other's word would be caught.
    const WordPair pair = WordPairInit(7, 9);
    EXPECT_EQ(7u, WordPairFirst(pair));
    EXPECT_EQ(9u, WordPairSecond(pair));
    // The rows cover the same pair, a different first word, a different second word, and the same
    // words swapped: (9, 7) must not equal (7, 9), so order counts.
    const struct {
        WordPair other;
        int equal;
    } cases[] = {
        {WordPairInit(7, 9), 1}, {WordPairInit(8, 9), 0}, {WordPairInit(7, 8), 0}, {WordPairInit(9, 7), 0}};
    for (const auto& c : cases) EXPECT_EQ(c.equal, WordPairEquals(pair, c.other));
}

}  // namespace api_model_entities_test
}  // namespace drafter

// Tests of the id map of object copies behind ApiIdMapping and ApiIdIterator.
#include "drawingfile/id_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "database/core/api_id_mapping.h"
#include "database/core/api_object.h"
#include "database/core/object_model.h"
#include "foundation/class_families.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace {

// The public layer needs a factory; the id-mapping operations of the interface reach the makers.
class MappingOnlyFactory : public ApiFactoryInterface {
public:
    // Both creation calls answer null because the fixture's tests make only mappings and
    // iterators, which do not come from these two methods.
    DbObjectImpl* Create(ApiClass, ApiObject*) override { return nullptr; }
    DatabaseImplInterface* CreateDatabase(ApiDatabase*) override { return nullptr; }
};

// Each test runs with this factory and the id map makers installed, and TearDown undoes both steps
// in reverse order. The mapping and iterator constructors depend on that setup for their
// implementations, so no mapping may be built before SetUp has run.
class IdMappingTest : public testing::Test {
protected:
    void SetUp() override {
        // The install call hands back the factory that was in place. It is kept so that TearDown
        // can restore it, since factory_ dies with the fixture and must not stay installed.
        previous_ = ObjectFactoryInstall(&factory_);
        IdMapMakersInstall();
    }
    void TearDown() override {
        IdMappingMakersSet(nullptr, nullptr);
        ObjectFactoryInstall(previous_);
    }

    // The pairs a full walk delivers, in walk order.
    static std::vector<IdPair> Walk(ApiIdMapping* mapping) {
        std::vector<IdPair> seen;
        ApiIdIterator iterator(mapping);
        IdPair pair;
        pair.Clear();
        // Start has to come before the first Done or GetId, because it puts the iterator on the
        // first pair. Done returns an int that is non-zero at the end.
        for (ApiIdIteratorStart(&iterator); !ApiIdIteratorDone(&iterator); ApiIdIteratorStep(&iterator)) {
            // A refused read ends the walk, so the caller sees too few pairs rather than the
            // previous pair repeated.
            if (!ApiIdIteratorGetId(&iterator, &pair)) break;
            seen.push_back(pair);
        }
        return seen;
    }

    MappingOnlyFactory factory_;
    ApiFactoryInterface* previous_ = nullptr;
};

TEST_F(IdMappingTest, WalkOverAnEmptyMappingIsDoneAtOnce) {
    ApiIdMapping mapping(kIdMappingKindCopy);
    ASSERT_NE(nullptr, mapping.Impl());
    ApiIdIterator iterator(&mapping);
    ASSERT_NE(nullptr, iterator.Impl());
    ApiIdIteratorStart(&iterator);
    EXPECT_NE(0, ApiIdIteratorDone(&iterator));
    // The pair is given values beforehand, so a write by the refused GetId below would show as a
    // changed key.
    IdPair pair(3, 4, 1, 1);
    EXPECT_EQ(0, ApiIdIteratorGetId(&iterator, &pair));
    EXPECT_EQ(ObjectId{3}, pair.key);  // nothing delivered, nothing written
    EXPECT_EQ(0, ApiIdIteratorSpare(&iterator, 7));
}

TEST_F(IdMappingTest, AssignComputeAndDelete) {
    ApiIdMapping mapping(kIdMappingKindCopy);
    // The arguments are key, value, first flag and second flag, so this pair maps 10 to 110 with
    // only the first flag set.
    const IdPair first(10, 110, 1, 0);
    const IdPair second(20, 120, 0, 1);
    EXPECT_EQ(kStatusOk, ApiIdMappingAssign(&mapping, &first));
    EXPECT_EQ(kStatusOk, ApiIdMappingAssign(&mapping, &second));

    IdPair query;
    query.key = 20;
    // Compute searches by the key already in the pair, then fills in the value and flags of the
    // match.
    EXPECT_NE(0, ApiIdMappingCompute(&mapping, &query));
    EXPECT_EQ(ObjectId{120}, query.value);
    EXPECT_EQ(kIdPairSecondFlag, query.flags);

    // A key already mapped takes the new copy id and flags: one pair per source id.
    const IdPair again(10, 210, 1, 1);
    EXPECT_EQ(kStatusOk, ApiIdMappingAssign(&mapping, &again));
    query.Clear();
    query.key = 10;
    EXPECT_NE(0, ApiIdMappingCompute(&mapping, &query));
    EXPECT_EQ(ObjectId{210}, query.value);
    EXPECT_EQ(kIdPairFirstFlag | kIdPairSecondFlag, query.flags);
    // Three assignments leave two pairs, for keys 10 and 20, because the third replaced the pair
    // of key 10.
    EXPECT_EQ(2u, Walk(&mapping).size());

    // A missing key leaves the pair as it was.
    IdPair missing(15, 77, 1, 0);
    EXPECT_EQ(0, ApiIdMappingCompute(&mapping, &missing));
    EXPECT_EQ(ObjectId{77}, missing.value);
    EXPECT_EQ(kIdPairFirstFlag, missing.flags);

    // Delete answers 1 when it removed a pair and 0 when the key was not there, as the repeated
    // call shows.
    EXPECT_EQ(1, ApiIdMappingDelete(&mapping, 10));
    EXPECT_EQ(0, ApiIdMappingDelete(&mapping, 10));
    query.Clear();
    query.key = 10;
    EXPECT_EQ(0, ApiIdMappingCompute(&mapping, &query));
    EXPECT_EQ(1u, Walk(&mapping).size());
}

TEST_F(IdMappingTest, WalkDeliversEveryPairOnceInKeyOrder) {
    ApiIdMapping mapping(kIdMappingKindCopy);
    // Enough pairs to grow the storage several times, entered out of order.
    std::vector<ObjectId> keys;
    // 1009 is prime and does not divide 7919, so the 1000 keys are all different and lie between 2
    // and 1009. For example, k = 1 gives 857 and k = 2 gives 704.
    for (ObjectId k = 1; k <= 1000; ++k) keys.push_back((k * 7919u) % 1009u + 1u);
    for (ObjectId key : keys) {
        const IdPair pair(key, key + 50000, static_cast<int>(key & 1), 0);
        ASSERT_EQ(kStatusOk, ApiIdMappingAssign(&mapping, &pair));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    const std::vector<IdPair> seen = Walk(&mapping);
    ASSERT_EQ(keys.size(), seen.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(keys[i], seen[i].key);
        EXPECT_EQ(keys[i] + 50000, seen[i].value);
        // An odd key gives 1 on the left, so this comparison needs kIdPairFirstFlag to have the
        // value 1.
        EXPECT_EQ(keys[i] & 1, seen[i].flags & kIdPairFirstFlag);
    }
}

TEST_F(IdMappingTest, TranslationFollowsTheMappingsQuery) {
    struct Case {
        int kind;
        ObjectId id;
        ObjectId expected;
    };
    const Case cases[] = {
        {kIdMappingKindCopy, 5, 105},            // mapped: the copy's id
        {kIdMappingKindCopy, 6, kNullObjectId},  // unmapped, query yes: null
        {0, 5, 105},
        {0, 6, 6},  // unmapped, query no: the id itself
    };
    // The same pair, 5 to 105, goes into a mapping of each kind, so only the answer for the
    // unmapped id 6 can depend on the kind.
    for (const Case& c : cases) {
        ApiIdMapping mapping(c.kind);
        const IdPair pair(5, 105, 0, 0);
        ASSERT_EQ(kStatusOk, ApiIdMappingAssign(&mapping, &pair));
        EXPECT_EQ(c.kind != 0 ? 1 : 0, ApiIdMappingQuery(&mapping));
        EXPECT_EQ(c.expected, IdMappingTranslate(&mapping, c.id)) << c.kind << " " << c.id;
    }
}

TEST_F(IdMappingTest, DestroyingAMappingReleasesItsPairs) {
    // The pool is initialised before the count is read, so setting it up cannot change the
    // baseline.
    const std::ptrdiff_t before = PoolCount(DefaultPoolInit());
    {
        ApiIdMapping mapping(kIdMappingKindCopy);
        for (ObjectId k = 1; k <= 100; ++k) {
            const IdPair pair(k, k + 1, 0, 0);
            ASSERT_EQ(kStatusOk, ApiIdMappingAssign(&mapping, &pair));
        }
        // Declared after the mapping, the iterator is destroyed first. It has been started, so the
        // count below also covers an iterator that stands on a pair.
        ApiIdIterator iterator(&mapping);
        ApiIdIteratorStart(&iterator);
    }
    EXPECT_EQ(before, PoolCount(DefaultPool()));
}

TEST_F(IdMappingTest, IteratorOverAMappingWithoutImplementationIsEmpty) {
    // Only the mapping maker is removed. The iterator maker stays, so the missing iterator below
    // comes from the mapping having no implementation.
    IdMappingMakersSet(nullptr, &IdMapIteratorMake);
    ApiIdMapping mapping(kIdMappingKindCopy);
    ASSERT_EQ(nullptr, mapping.Impl());
    ApiIdIterator iterator(&mapping);
    EXPECT_EQ(nullptr, iterator.Impl());
    EXPECT_NE(0, ApiIdIteratorDone(&iterator));
}

// This test stands outside the fixture, so the factory comes from the normal startup: registry,
// services, object model, then the makers. The shutdown calls at the end run in the opposite
// order.
TEST(IdMappingFactoryTest, TheObjectFactoryMakesTheMapping) {
    ASSERT_EQ(0, RegistryInit());
    ServicesRegister();
    ObjectModelStartup();
    IdMapMakersInstall();
    {
        // The inner scope destroys the mapping while the makers, object model and services are
        // still up.
        ApiIdMapping mapping(kIdMappingKindCopy);
        EXPECT_NE(nullptr, mapping.Impl());
        const IdPair pair(1, 2, 0, 0);
        EXPECT_EQ(kStatusOk, ApiIdMappingAssign(&mapping, &pair));
        EXPECT_EQ(ObjectId{2}, IdMappingTranslate(&mapping, 1));
    }
    IdMappingMakersSet(nullptr, nullptr);
    ObjectModelShutdown();
    ServicesShutdown();
    RegistryShutdown();
}

}  // namespace
}  // namespace drafter

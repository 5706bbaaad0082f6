// Tests of the public dictionary's operations over the real dictionary implementation.
#include <gtest/gtest.h>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/dictionary_impl.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "foundation/class_families.h"
#include "foundation/dictionary.h"
#include "foundation/memory.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/text_string.h"
#include "tests/support/object_model_stop.h"

namespace drafter {
namespace api_dictionary_test {

// Each test gets a fresh registry, services, object model and database, so ids and names from one
// test cannot reach the next.
class ApiDictionaryFixture : public testing::Test {
protected:
    // A failed assertion ends SetUp early, but gtest still runs TearDown, where deleting a null
    // database_ is harmless.
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        database_ = new ApiDatabase(0);
        ASSERT_NE(nullptr, database_);
        DatabaseImplOf(database_)->InitialContents(0);
    }
    void TearDown() override {
        // The database goes first, while the object model that SetUp started before it is still
        // up.
        delete database_;
        ObjectModelTestStop();
    }
    ApiDatabase* database_ = nullptr;
};

using ApiDictionaryOpsTest = ApiDictionaryFixture;

TEST_F(ApiDictionaryOpsTest, RoundTripThroughThePublicOperations) {
    auto* dictionary = new ApiDictionary();
    ObjectId dictId = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database_, &dictId, dictionary));

    // Store a new object under a name: it gets an id and is found by name and id.
    auto* entry = new ApiDictionary();
    ObjectId entryId = kNullObjectId;
    // The entry is still open after it has been stored, which is why it is closed separately
    // below.
    ASSERT_EQ(kStatusOk, ApiDictionarySetAt(dictionary, "Alpha", entry, &entryId));
    EXPECT_NE(kNullObjectId, entryId);
    EXPECT_EQ(kStatusOk, ObjectClose(entry));
    EXPECT_EQ(1u, ApiDictionaryCount(dictionary));
    ObjectId found = kNullObjectId;
    EXPECT_EQ(kStatusOk, ApiDictionaryGetIdAt(dictionary, "Alpha", &found));
    EXPECT_EQ(entryId, found);
    char* name = nullptr;
    ASSERT_EQ(kStatusOk, ApiDictionaryNameOf(dictionary, entryId, &name));
    EXPECT_STREQ("Alpha", name);
    // The name comes back as a block the caller owns and releases with MemFree.
    MemFree(name);
    ApiObject* opened = nullptr;
    ASSERT_EQ(kStatusOk, ApiDictionaryGetAt(dictionary, "Alpha", kOpenForRead, &opened));
    ASSERT_NE(nullptr, opened);
    DbObjectGetId(opened, &found);
    EXPECT_EQ(entryId, found);
    EXPECT_EQ(kStatusOk, ObjectClose(opened));

    // A missing name gives the implementation's status and no object.
    ApiObject* missing = reinterpret_cast<ApiObject*>(&found);
    EXPECT_EQ(kStatusNameNotFound, ApiDictionaryGetAt(dictionary, "Beta", kOpenForRead, &missing));
    EXPECT_EQ(nullptr, missing);

    // Rename, iterate and remove.
    EXPECT_EQ(kStatusOk, ApiDictionaryRename(dictionary, "Alpha", "Gamma"));
    EXPECT_EQ(kStatusOk, ApiDictionaryGetIdAt(dictionary, "Gamma", &found));
    EXPECT_EQ(entryId, found);
    DictionaryIterator* iterator = ApiDictionaryNewIterator(dictionary, 0);
    ASSERT_NE(nullptr, iterator);
    // The iterator belongs to the caller; the test checks that one is made, not what it yields.
    delete iterator;
    // The id still finds the entry after the rename, and the count drops from 1 to 0.
    EXPECT_EQ(kStatusOk, ApiDictionaryRemoveId(dictionary, entryId));
    EXPECT_EQ(0u, ApiDictionaryCount(dictionary));
    EXPECT_EQ(kStatusOk, ObjectClose(dictionary));
}

}  // namespace api_dictionary_test
}  // namespace drafter

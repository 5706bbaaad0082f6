// Tests of the open helpers: typed opens, the write open by upgrade, the retry open, entity names, the
// exact class tests, the checked entity open and the legacy type-code mapping.
#include "database/core/open_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "database/core/api_object.h"
#include "database/entity/entity_complex.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "foundation/class_families.h"
#include "foundation/object_base.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace open_helpers_test {

// A public object that answers a chosen class descriptor (for the exact class tests).
class ClassedObject : public ApiObject {
public:
    // The descriptor is only stored, not owned, and may be null: the last row of
    // ClassTestsAreExact passes nullptr.
    explicit ClassedObject(ClassDescriptor* desc) : ApiObject(PlainTag{}), desc_(desc) {}
    ClassDescriptor* ClassDesc() const override { return desc_; }

private:
    ClassDescriptor* desc_;
};

// The hook is a plain function without a context argument, so the codes it receives are collected
// in a global. SetUp empties it, which lets each test compare the whole vector.
std::vector<int> g_inputStatus;
void RecordInputStatus(int code) {
    g_inputStatus.push_back(code);
}

// The object model started, a handle table, and objects attached to its nodes and closed.
class OpenHelpersFixture : public testing::Test {
protected:
    // The order matters: the class table has to exist before classes are registered in it, and the
    // pool and factory have to be there before a test creates objects. TearDown undoes the steps
    // in reverse.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        ObjectPoolCreate();
        // The install answers the factory that was active before, which TearDown puts back.
        previousFactory_ = ObjectFactoryInstall(&factory_);
        HandleTableInit(&table_, nullptr);
        g_inputStatus.clear();
        oldInput_ = InputStatusSetHookSet(&RecordInputStatus);
    }
    void TearDown() override {
        InputStatusSetHookSet(oldInput_);
        // The objects go before the handle table, because they still point at its nodes.
        // ForceClose copes with an object that a failed assertion left open, and the node pointer
        // is cleared before the delete.
        for (ApiObject* object : objects_) {
            ObjectImpl(object)->ForceClose();
            ObjectImpl(object)->SetNode(nullptr);
            delete object;
        }
        HandleTableDestroy(&table_);
        ObjectFactoryInstall(previousFactory_);
        ObjectPoolDestroy();
        ClassTableDestroy();
        ServiceRegistryDelete();
    }
    // Attaches a new object to a fresh node, closes it once and answers its id.
    ObjectId AddClosed(ApiObject* object) {
        HandleNode* node = nullptr;
        // nextHandle_ counts up from 0x40, so each call asks for a handle the table has not seen
        // and gets a node of its own.
        EXPECT_EQ(kStatusOk, HandleTableFindOrCreate(&table_, Handle64{nextHandle_++, 0}, &node));
        DbObjectAttach(ObjectImpl(object), node);
        // From here the fixture owns the object and deletes it in TearDown; a test must not delete
        // what it passes in.
        objects_.push_back(object);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return ObjectIdFromNode(node);
    }
    // The raw open mode byte, which the tests expect to be 0 for a closed object.
    static std::uint8_t Mode(ApiObject* object) { return ObjectImpl(object)->OpenMode(); }

    HandleTable table_{};
    std::vector<ApiObject*> objects_;
    std::uint32_t nextHandle_ = 0x40;

private:
    InputStatusSetHook oldInput_ = nullptr;
    ObjectFactory factory_;
    ApiFactoryInterface* previousFactory_ = nullptr;
};

using OpenHelpersTest = OpenHelpersFixture;

// The object model started: every descriptor of the model registered and resolved.
class ModelClassesFixture : public testing::Test {
protected:
    // The registry comes first, then the services, then the object model built on them; TearDown
    // shuts them down in the opposite order. The descriptor functions used by the tests rely on
    // this start.
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
    }
    void TearDown() override {
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
    }
};
using ModelClassTest = ModelClassesFixture;

// ---- Typed opens -----------------------------------------------------------------------------------

TEST_F(OpenHelpersTest, TypedOpensKeepEntitiesAndCloseOthers) {
    ApiObject* entity = new ApiEntity();
    ApiObject* plain = new ApiObject();
    const ObjectId entityId = AddClosed(entity);
    const ObjectId plainId = AddClosed(plain);
    ASSERT_NE(0u, ObjectImpl(entity)->Flags() & kDbFlagEntity);

    using Open = int (*)(ApiObject**, ObjectId, int, int);
    // Both helpers share one signature and one contract, so a single table drives them; they
    // differ just in the status given for an object that is no entity.
    struct Case {
        const char* name;
        Open open;
        int nonEntityStatus;
    };
    const Case cases[] = {
        {"of kind", &OpenObjectOfKind, kStatusNotAnEntity},
        {"of class", &OpenObjectOfClass, kStatusWrongClass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the wrong object, so the comparison with entity proves that the open wrote the
        // pointer.
        ApiObject* out = plain;
        EXPECT_EQ(kStatusOk, c.open(&out, entityId, kOpenForRead, 0));
        EXPECT_EQ(entity, out);
        EXPECT_EQ(kStatusOk, ObjectClose(entity));

        // Starts non-null, so a null afterwards shows that the refusal cleared it instead of
        // leaving it alone.
        out = entity;
        EXPECT_EQ(c.nonEntityStatus, c.open(&out, plainId, kOpenForRead, 0));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(0, Mode(plain)) << "the refused object is closed again";

        out = entity;
        EXPECT_EQ(kStatusNullId, c.open(&out, kNullObjectId, kOpenForRead, 0));
        EXPECT_EQ(nullptr, out);
    }

    ApiObject* out = nullptr;
    // The checked entity open refuses in the same way even for a write open: the same status as
    // the open by kind, a null pointer and a closed object.
    EXPECT_EQ(kStatusNotAnEntity, ObjectOpenEntity(plainId, &out, kOpenForWrite, 0, 0));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, Mode(plain));
}

TEST_F(OpenHelpersTest, OpenForWriteUpgradesAReadOpen) {
    ApiObject* object = new ApiObject();
    const ObjectId id = AddClosed(object);

    ApiObject* out = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenForWrite(&out, id, kOpenForWrite, 0));
    EXPECT_EQ(object, out);
    EXPECT_TRUE(ObjectImpl(object)->IsWriteOpen());
    // The upgrading flag marks the step from read to write and has to be gone once the open has
    // succeeded.
    EXPECT_EQ(0u, ObjectImpl(object)->Flags() & kDbFlagUpgrading);
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    // Mode 0 is a plain read open.
    ApiObject* plainOut = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenForWrite(&out, id, kOpenForRead, 0));
    EXPECT_FALSE(ObjectImpl(object)->IsWriteOpen());
    // The mode is saved before the close resets it, then compared with the mode a direct
    // ObjectOpen for read gives.
    const std::uint8_t viaHelper = Mode(object);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ASSERT_EQ(kStatusOk, ObjectOpen(&plainOut, id, kOpenForRead, 0));
    EXPECT_EQ(viaHelper, Mode(object));
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    // The read open fails: its status, out null.
    ObjectImpl(object)->SetOpenMode(0x80);  // held for write elsewhere
    out = object;
    EXPECT_EQ(kStatusOpenForWrite, ObjectOpenForWrite(&out, id, kOpenForWrite, 0));
    EXPECT_EQ(nullptr, out);
    // The mode byte was set by hand with no real opener behind it, so it is reset by hand as well;
    // TearDown then meets a closed object.
    ObjectImpl(object)->SetOpenMode(0);
}

TEST_F(OpenHelpersTest, RetryBusyForcesAnotherOpenClosed) {
    ApiObject* object = new ApiObject();
    const ObjectId id = AddClosed(object);

    const int holders[] = {kOpenForWrite, kOpenForRead};
    for (int holder : holders) {
        SCOPED_TRACE(holder);
        ApiObject* first = nullptr;
        // The holder is left open on purpose. The retry has to force it closed before its own
        // write open, so the one ObjectClose at the end of the round is enough for the next round
        // to start from a closed object.
        ASSERT_EQ(kStatusOk, ObjectOpen(&first, id, holder, 0));
        ApiObject* out = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpenRetryBusy(&out, id, kOpenForWrite, 0));
        EXPECT_EQ(object, out);
        EXPECT_TRUE(ObjectImpl(object)->IsWriteOpen());
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }

    // A failure other than busy is answered at once with out null.
    ApiObject* out = object;
    EXPECT_EQ(kStatusNullId, ObjectOpenRetryBusy(&out, kNullObjectId, kOpenForRead, 0));
    EXPECT_EQ(nullptr, out);
}

// ---- Entity names ----------------------------------------------------------------------------------

TEST_F(OpenHelpersTest, EntityNamesRoundTripAndCatchAlteredChecks) {
    EntityName name{};
    EXPECT_EQ(kStatusNullId, EntityNameFromId(&name, kNullObjectId));
    ASSERT_EQ(kStatusOk, EntityNameFromId(&name, 0x1234));
    EXPECT_EQ(0x1234u, name.id);

    // 7 is a marker value: a good name must replace it with 0x1234, while a refused name below
    // must leave it as it is.
    ObjectId out = 7;
    EXPECT_EQ(kStatusOk, EntityNameToId(&out, &name));
    EXPECT_EQ(0x1234u, out);
    EXPECT_TRUE(g_inputStatus.empty());

    // The first name has one bit of its check flipped, the second pairs id 0x1235 with the check
    // made for 0x1234. Refusing both shows that the check depends on the id.
    const EntityName altered[] = {{name.id, name.check ^ 1u}, {name.id + 1, name.check}};
    for (const EntityName& bad : altered) {
        out = 7;
        EXPECT_EQ(kStatusEntityNameInvalid, EntityNameToId(&out, &bad));
        EXPECT_EQ(7u, out) << "the out id is left unchanged";
    }
    // One code is expected for each refused name. The outer parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ((std::vector<int>{kInputStatusBadEntityName, kInputStatusBadEntityName}), g_inputStatus);
}

// ---- Exact class tests -----------------------------------------------------------------------------

TEST_F(ModelClassTest, ClassTestsAreExact) {
    struct Case {
        ClassDescriptor* desc;
        int marker, polyline, subEntity;
    };
    // The tests match the exact class: an attribute is a sub-entity but an attribute definition is
    // not, and the entity base class answers 0 to all three. The table is built inside the test
    // body, so the descriptors are fetched after SetUp has started the model.
    const Case cases[] = {
        {EntityBlockBeginImplClassDesc(), 1, 0, 0},
        {EntityBlockEndImplClassDesc(), 1, 0, 0},
        {EntitySeqEndImplClassDesc(), 1, 0, 0},
        {EntityPolyline2dImplClassDesc(), 0, 1, 0},
        {EntityPolyline3dImplClassDesc(), 0, 1, 0},
        {EntityPolyFaceMeshImplClassDesc(), 0, 1, 0},
        {EntityPolyMeshImplClassDesc(), 0, 1, 0},
        {EntityVertex2dImplClassDesc(), 0, 0, 1},
        {EntityFaceMeshVertexImplClassDesc(), 0, 0, 1},
        {EntityVertexBaseImplClassDesc(), 0, 0, 1},
        {EntityPolyFaceRecordImplClassDesc(), 0, 0, 1},
        {EntityAttributeImplClassDesc(), 0, 0, 1},
        {EntityAttributeDefImplClassDesc(), 0, 0, 0},
        {EntityLineImplClassDesc(), 0, 0, 0},
        {EntityBlockRefImplClassDesc(), 0, 0, 0},
        {ApiEntityClassDesc(), 0, 0, 0},
        {nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Only the last row means to have a null descriptor. In another row a null would mean an
        // unregistered class, and the three rows that expect zeros could then pass without testing
        // anything.
        if (&c != &cases[std::size(cases) - 1]) {
            ASSERT_NE(nullptr, c.desc) << "the class is registered";
        }
        ClassedObject object(c.desc);
        EXPECT_EQ(c.marker, ObjectIsMarker(&object));
        EXPECT_EQ(c.polyline, ObjectIsPolyline(&object));
        EXPECT_EQ(c.subEntity, ObjectIsSubEntity(&object));
    }
}

// ---- Legacy type codes -------------------------------------------------------------------------------

TEST_F(ModelClassTest, TypeCodesMapToClasses) {
    struct Case {
        LegacyTypeFields fields;  // code, polyline flags, vertex flags, dimension kind, columns, rows
        ClassDescriptor* expected;
    };
    // Flag bits are tried in a fixed order. For code 19, 0x40 wins over 0x10 and 0x10 over 0x08,
    // so 0x58 gives the face mesh and 0x18 the mesh. For code 14 a positive column or row count
    // selects the array class, and -1 does not. For code 23 the bits 0x80 and 0x20 are ignored, so
    // 0x0083 acts as 3 and 0x0026 as 6, but 0x0101 keeps its high bit and maps to nothing.
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 0}, EntityLineImplClassDesc()},
        {{8, 0, 0, 0, 0, 0}, EntityArcImplClassDesc()},
        {{12, 0, 0, 0, 0, 0}, EntityBlockBeginImplClassDesc()},
        {{14, 0, 0, 0, 0, 0}, EntityBlockRefImplClassDesc()},
        {{14, 0, 0, 0, 1, 0}, EntityBlockRefArrayImplClassDesc()},
        {{14, 0, 0, 0, 0, 3}, EntityBlockRefArrayImplClassDesc()},
        {{14, 0, 0, 0, -1, 0}, EntityBlockRefImplClassDesc()},
        {{17, 0, 0, 0, 0, 0}, EntitySeqEndImplClassDesc()},
        {{19, 0x58, 0, 0, 0, 0}, EntityPolyFaceMeshImplClassDesc()},
        {{19, 0x18, 0, 0, 0, 0}, EntityPolyMeshImplClassDesc()},
        {{19, 0x09, 0, 0, 0, 0}, EntityPolyline3dImplClassDesc()},
        {{19, 0x01, 0, 0, 0, 0}, EntityPolyline2dImplClassDesc()},
        {{20, 0, 0xC0, 0, 0, 0}, EntityFaceMeshVertexImplClassDesc()},
        {{20, 0, 0xA0, 0, 0, 0}, EntityPolyFaceRecordImplClassDesc()},
        {{20, 0, 0x60, 0, 0, 0}, EntityMeshVertexImplClassDesc()},
        {{20, 0, 0x20, 0, 0, 0}, EntityVertex3dImplClassDesc()},
        {{20, 0, 0x01, 0, 0, 0}, EntityVertex2dImplClassDesc()},
        {{23, 0, 0, 0, 0, 0}, EntityDimRotatedImplClassDesc()},
        {{23, 0, 0, 0x0083, 0, 0}, EntityDimDiameterImplClassDesc()},
        {{23, 0, 0, 0x0026, 0, 0}, EntityDimOrdinateImplClassDesc()},
        {{23, 0, 0, 7, 0, 0}, nullptr},
        {{23, 0, 0, 0x0101, 0, 0}, nullptr},
        {{24, 0, 0, 0, 0, 0}, EntityViewportImplClassDesc()},
        {{5, 0, 0, 0, 0, 0}, nullptr},
        {{18, 0, 0, 0, 0, 0}, nullptr},
        {{21, 0, 0, 0, 0, 0}, nullptr},
        {{99, 0, 0, 0, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "code " << c.fields.typeCode << " polyline " << c.fields.polylineFlags << " vertex "
                     << c.fields.vertexFlags << " kind " << c.fields.dimensionKind);
        const bool mapsToNone = c.fields.typeCode == 5 || c.fields.typeCode == 18 ||
                                c.fields.typeCode == 21 || c.fields.typeCode == 99 ||
                                (c.fields.typeCode == 23 && c.fields.dimensionKind > 6);
        if (!mapsToNone) {
            ASSERT_NE(nullptr, c.expected) << "the class is registered";
        }
        EXPECT_EQ(c.expected, ClassDescForTypeCodeOf(c.fields));
    }
}

const LegacyTypeFields* CurrentRecord() {
    // Static, because the hook hands out a pointer that is read after this function has returned.
    // The polyline flag 0x08 selects the 3D polyline.
    static const LegacyTypeFields fields{19, 0x08, 0, 0, 0, 0};
    return &fields;
}

TEST_F(ModelClassTest, TypeCodeOfTheCurrentRecord) {
    // With no hook there is no current record and the answer is null. The previous hook is kept
    // and put back at the end, since it is shared by the whole process.
    LegacyTypeFieldsHook old = LegacyTypeFieldsHookSet(nullptr);
    EXPECT_EQ(nullptr, ClassDescForTypeCode());
    LegacyTypeFieldsHookSet(&CurrentRecord);
    EXPECT_EQ(EntityPolyline3dImplClassDesc(), ClassDescForTypeCode());
    LegacyTypeFieldsHookSet(old);
}

}  // namespace open_helpers_test
}  // namespace drafter

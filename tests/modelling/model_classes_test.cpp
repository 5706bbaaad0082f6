// Tests of the modelling bridge's place in the object-model start-up.
#include "modelling/model_classes.h"

#include <gtest/gtest.h>

#include "database/core/api_object.h"
#include "database/core/object_model.h"
#include "foundation/class_families.h"
#include "foundation/dictionary.h"
#include "foundation/service_registry.h"

namespace drafter {
namespace {

// Checks that an object-model start-up with the modelling hooks installed yields the body class
// descriptors, with the right ancestry and no duplicates. SetUp installs the hooks before the
// registry, services and object model come up; TearDown takes these down in reverse order and then
// clears the hooks, which are global and would otherwise reach later tests.
class ObjectModelWithBridgeTest : public testing::Test {
protected:
    void SetUp() override {
        ModellingHooksInstall();
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
    }
    void TearDown() override {
        // A test may have shut the model down itself, as the first one does, so this runs only
        // while the factory exists.
        if (ObjectFactoryInstance()) ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        BodyClassesRegisterHookSet(nullptr);
        ObjectModelKernelHooksSet(nullptr, nullptr);
    }
};

TEST_F(ObjectModelWithBridgeTest, EveryDescriptorExistsAfterStartup) {
    for (std::size_t i = 0; i < kObjectModelClassCount; ++i) EXPECT_NE(nullptr, ObjectModelClassDesc(i)) << i;
    // Pins both ends of the body block: five slots in a row, class 35 first and class 39 last.
    EXPECT_EQ(BodyClass35Desc(), ObjectModelClassDesc(kObjectModelBodyClassFirst));
    EXPECT_EQ(BodyClass39Desc(), ObjectModelClassDesc(kObjectModelBodyClassFirst + 4));
    ObjectModelShutdown();
    EXPECT_EQ(nullptr, ObjectFactoryInstance());
}

TEST_F(ObjectModelWithBridgeTest, ModelEntitiesAreEntitiesTheEllipseAndSplineCurves) {
    ClassDescriptor* const curves[] = {BodyClass35Desc(), BodyClass36Desc()};
    ClassDescriptor* const others[] = {BodyClass37Desc(), BodyClass38Desc(), BodyClass39Desc()};
    for (ClassDescriptor* d : curves) {
        EXPECT_EQ(1, IsKindOf(d, EntityClassDesc()));
        EXPECT_EQ(1, IsKindOf(d, CurveClassDesc()));
    }
    for (ClassDescriptor* d : others) {
        EXPECT_EQ(1, IsKindOf(d, EntityClassDesc()));
        EXPECT_EQ(0, IsKindOf(d, CurveClassDesc()));
    }
}

TEST_F(ObjectModelWithBridgeTest, RegisteringTheBodiesAgainMakesNoSecondDescriptor) {
    const auto before = ClassTableGet()->Count();
    ClassDescriptor* ellipse = BodyClass35Desc();
    // Repeats the registration as a set, then for one class; the same pointer and an unchanged
    // count show that existing descriptors are reused.
    ModelEntityClassesRegister();
    EXPECT_EQ(ellipse, BodyClass35Register());
    EXPECT_EQ(before, ClassTableGet()->Count());
}

}  // namespace
}  // namespace drafter

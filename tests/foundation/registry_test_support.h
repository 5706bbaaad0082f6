// Start-up and shut-down of the registry with every family, for the registry tests.
#pragma once

#include <gtest/gtest.h>

#include "foundation/class_families.h"
#include "foundation/service_registry.h"

namespace drafter::registry_test {

// Every test starts from the program's start-up order and ends with its shut-down order.
class StartedRegistry : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_EQ(nullptr, ServiceRegistryGet()) << "a registry was left by an earlier test";
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelFamilyRun();
        SupportClassesRegister();
        LateClassRegister();
    }
    void TearDown() override {
        LateServiceDelete();
        ServicesShutdown();
        RegistryShutdown();
        EXPECT_EQ(nullptr, ServiceRegistryGet());
        EXPECT_EQ(nullptr, ClassTableGet());
    }
};

}  // namespace drafter::registry_test

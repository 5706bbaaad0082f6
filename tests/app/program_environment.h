// The program's services started once for the whole test executable, as main starts them.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include "app/program_startup.h"

namespace drafter {
namespace program_environment {

class ProgramEnvironment : public testing::Environment {
public:
    void SetUp() override {
        setenv("DRAFTER_CONSOLE", "1", 0);
        ProgramStart();
    }
    void TearDown() override { ProgramStop(); }
};

}  // namespace program_environment
}  // namespace drafter

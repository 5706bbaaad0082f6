// The program's services started once for the whole test executable, as main starts them.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/program_startup.h"

namespace drafter {
namespace program_environment {

// Each test process gets a fresh profile directory of its own ($XDG_CONFIG_HOME/drafter), removed when the
// process ends: the tests never read or write the user's settings, and test processes running side by side
// never see each other's configuration file or fatal-error report.
class ProgramEnvironment : public testing::Environment {
public:
    void SetUp() override {
        setenv("DRAFTER_CONSOLE", "1", 0);
        // A death test's child process that runs the executable again keeps the directory its parent made, and
        // an executable that registers the environment from several files makes one.
        char base[] = "/tmp/drafter_test_profile_XXXXXX";
        if (Profile().empty() && GTEST_FLAG_GET(internal_run_death_test).empty() && mkdtemp(base)) {
            Profile() = base;
            Owner() = getpid();
            setenv("XDG_CONFIG_HOME", base, 1);
            // A process that ends by exit() without tearing the environment down removes it too; a forked
            // child (a death test) leaves its parent's directory alone.
            std::atexit(&RemoveProfile);
        }
        ProgramStart();
    }
    void TearDown() override {
        ProgramStop();
        RemoveProfile();
    }

private:
    static std::string& Profile() {
        static std::string profile;
        return profile;
    }
    static pid_t& Owner() {
        static pid_t owner = 0;
        return owner;
    }
    static void RemoveProfile() {
        if (Profile().empty() || Owner() != getpid()) return;
        std::error_code ignored;
        std::filesystem::remove_all(Profile(), ignored);
        Profile().clear();
    }
};

}  // namespace program_environment
}  // namespace drafter

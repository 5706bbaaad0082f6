// Command definitions through the real command loop: an alias runs its command (typed and in a script),
// one alias level only, an external command runs its program, an autoload entry loads its program.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "app/support/support_files.h"
#include "editing/entity_reader.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace command_definitions_session_test {

// Registering at namespace scope happens before main runs the tests, which googletest needs. It
// also takes ownership of the environment, so nothing here deletes it.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

std::vector<double> g_radii;
// Stands in for STATUS through Probe, so it reads the entities while the session still has the
// drawing open. The radii come out in the reader's order, which the expected lists must match.
int Look(const char*) {
    g_radii.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0)
        if (EntityRecord().TypeCode == kTypeCodeCircle) g_radii.push_back(EntityRecord().Radius);
    return kCommandDone;
}

// The hooks below are lambdas without captures, so what they see has to go into namespace-scope
// vectors, emptied in SetUp.
std::vector<std::vector<std::string>> g_runs;
std::vector<std::string> g_loads;

class CommandDefinitionsSession : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        CommandDefinitionsFree();
        CommandDefinitionLine("C,*CIRCLE", 1);
        CommandDefinitionLine("CC,*C", 2);
        CommandDefinitionLine("LST,ls -l,0", 3);
        g_runs.clear();
        g_loads.clear();
        // Copies the words up to the null that ends argv and answers 0 without starting a program.
        savedRunner = ExternalProgramRunnerUse([](const char* const* argv) {
            std::vector<std::string> words;
            for (; *argv; ++argv) words.emplace_back(*argv);
            g_runs.push_back(words);
            return 0;
        });
        SupportLoaderHooks loaders{};
        loaders.sourceLoad = [](const char* path, const char*, int) {
            g_loads.emplace_back(path);
            return 0;
        };
        savedLoaders = SupportLoaderHooksSet(loaders);
    }
    // Puts the hooks back and empties both tables before the base class tears down, so the MYTOOL
    // entry cannot reach a later test.
    void TearDown() override {
        SupportLoaderHooksSet(savedLoaders);
        ExternalProgramRunnerUse(savedRunner);
        CommandDefinitionsFree();
        AutoloadTableFree();
        HeadlessSession::TearDown();
    }
    // Can be called several times in one test: the loop is reset and the counter gives each call
    // its own drawing. STATUS goes last in the keys, so Look sees what the script and the earlier
    // keys drew.
    int Session(const std::string& script, const std::string& keys) {
        SessionLoopReset();
        g_radii.clear();
        Probe(kCmdStatus, &Look);
        const std::string plan = MakeDrawing("plan" + std::to_string(++runs));
        return Run(plan, script.empty() ? "" : Script(script), keys + "STATUS\n");
    }
    int runs = 0;
    ExternalProgramRunner savedRunner = nullptr;
    SupportLoaderHooks savedLoaders{};
};

TEST_F(CommandDefinitionsSession, AnAliasRunsItsCommandTypedOrFromAScript) {
    struct Case {
        const char* script;
        const char* keys;
        std::vector<double> radii;
    };
    const Case cases[] = {
        {"", "C\n5,5\n2\n", {2}},
        {"", "c\n5,5\n3\n", {3}},
        {"C\n1,1\n4\nc\n2,2\n5\n", "", {4, 5}},
        {"", "CC\n5,5\n2\n", {}},  // one level: CC names the alias C, not a command
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + "|" + c.keys);
        Session(c.script, c.keys);
        EXPECT_EQ(c.radii, g_radii) << Output();
    }
}

TEST_F(CommandDefinitionsSession, ExternalCommandsRunAndAutoloadedProgramsLoad) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // session looks for it.
    std::ofstream("mytool.dfp") << "(defun go () 1)\n";  // the session's folder is the current one
    AutoloadRegister("MYTOOL", "mytool", "go", 1);
    Session("", "LST\nmytool\n");
    // The size must be asserted first, since indexing an empty vector is undefined.
    ASSERT_EQ(1u, g_runs.size()) << Output();
    // "ls -l" arrives split into two words, and the definition's last field, 0, is not among them.
    EXPECT_EQ((std::vector<std::string>{"ls", "-l"}), g_runs[0]);
    ASSERT_EQ(1u, g_loads.size()) << Output();
    EXPECT_NE(std::string::npos, g_loads[0].find("mytool.dfp"));
}

}  // namespace command_definitions_session_test
}  // namespace drafter

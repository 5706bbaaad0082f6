// Fuzz target: the command definition file. The bytes are the file; it is read into the definition list,
// every name is looked up as an alias, and the list is freed.
#include <cstdint>
#include <initializer_list>

#include "app/support/support_files.h"
#include "database/core/fixed_names.h"
#include "fuzz/fuzz_world.h"

namespace {

// The reports go nowhere: the reader's handling of the line is what is checked.
void Quiet(int, int, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    const char* path = FuzzFileOf(data, size, kCommandDefinitionsFileName);
    if (!path) return 0;
    const DefinitionErrorReport saved = DefinitionErrorReportUse(&Quiet);
    CommandDefinitionsFree();
    CommandDefinitionsLoadFrom(path);
    for (const CommandDefinition* node = CommandDefinitionsFirst(); node; node = node->next) {
        CommandAliasTarget(CommandDefinitionName(node));
        CommandDefinitionPrompt(node);
        CommandDefinitionFlags(node);
    }
    for (const char* word : {"C", "", "circle", "x"}) CommandAliasTarget(word);
    CommandDefinitionsFree();
    DefinitionErrorReportUse(saved);
    return 0;
}

// The start-up module list: the bytes are the list file, read by LoadList of the program's module table.
// Loading, initialising and unloading a module go through stand-ins (no library is opened): a module
// loads unless it is loaded, and initialises when its name has an even length; the reader's handling of
// lines, names and the loaded-module list is what runs.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "foundation/lists.h"
#include "foundation/module_table.h"
#include "foundation/registry_names.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "fuzz/fuzz_world.h"

namespace {

std::set<std::string> g_loaded;

int StandInLoad(drafter::ModuleTable*, const char* name, int) {
    return g_loaded.insert(name).second ? 1 : 0;
}
int StandInInitialise(const char* name, int, int) {
    return std::strlen(name) % 2 == 0;
}
void StandInUnload(const char* name) {
    g_loaded.erase(name);
}
void StandInNotify(const char*, int) {}

// Empties the program's list of loaded modules, so that one input leaves nothing for the next.
void LoadedModulesClear() {
    using namespace drafter;
    ServiceEntry* entry = ServiceEntryFind(kModuleServicesDirectoryName, kLoadedModulesEntryName);
    auto* names = entry ? KindCast<ListCollection>(entry->SharedObject()) : nullptr;
    if (!names) return;
    names->RemoveAll();  // deletes the names it holds
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    ModuleTable* table = ModuleTableGet();
    if (!table) return 0;
    const char* path = FuzzFileOf(data, size, kStartupModuleListName);
    if (!path) return 0;
    ModuleTableHooks hooks;
    hooks.load = &StandInLoad;
    hooks.initialise = &StandInInitialise;
    hooks.unload = &StandInUnload;
    hooks.notify = &StandInNotify;
    const ModuleTableHooks previous = ModuleTableHooksSet(hooks);
    table->LoadList(path);
    table->UnloadAll();
    LoadedModulesClear();
    g_loaded.clear();
    ModuleTableHooksSet(previous);
    return 0;
}

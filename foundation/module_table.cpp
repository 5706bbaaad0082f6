// The module table, module records and module items.
#include "foundation/module_table.h"

#include <cstdio>
#include <cstring>

#include "foundation/dictionary.h"
#include "foundation/fatal.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/registry_names.h"
#include "foundation/service_registry.h"
#include "foundation/text_string.h"
#include "foundation/typed_collections.h"
#include "platform/process.h"

namespace drafter {

// Loads the modules named in a list file, tells listeners about them, and passes module operations
// on to installed callbacks. The callbacks in g_hooks are shared by the whole process; an
// operation whose callback is null does nothing and answers 0 or null where it has a result.
// LoadList takes each name through load and initialise, gathers the successful ones in a shared
// collection and serves the listeners from it at the end. The front functions look the table up in
// the service registry on each call, so it must be registered there first. A registered item owns
// a ModuleRecord carrying its module handle.
DRAFTER_DEFINE_ABSTRACT_CLASS(ModuleInterface, kModuleInterfaceClassName, kRootClassNameText)
DRAFTER_DEFINE_ABSTRACT_CLASS(ModuleListener, kModuleListenerClassName, kModuleInterfaceClassName)
DRAFTER_DEFINE_ABSTRACT_CLASS(ModuleManager, kModuleManagerClassName, kModuleInterfaceClassName)
DRAFTER_DEFINE_CLASS(ModuleTable, kModuleTableClassName, kModuleManagerClassName)
DRAFTER_DEFINE_ABSTRACT_CLASS(RegistryEntry, kRegistryEntryClassName, kRootClassNameText)
DRAFTER_DEFINE_ABSTRACT_CLASS(PluginItem, kPluginItemClassName, kRegistryEntryClassName)

namespace {

const char* const kNoOwnHandleFormat = "The program's own module handle is not available.";
const char* const kListenersLeftFormat =
    "Warning: the module table is deleted with %u listeners registered.\n";

ModuleTableHooks g_hooks;

// Never null, since ModuleSelfHandleSourceSet puts the default in place of null; the constructor
// calls it unchecked.
ModuleSelfHandleSource g_selfHandle = &ModuleHandleSelf;

// Answers "" for a key that is not a TextString or has no text, so callbacks and listeners never
// receive a null name.
const char* TextOf(const ObjectBase* key) {
    const TextString* s = KindCast<TextString>(key);
    const char* text = s ? s->Text() : nullptr;
    return text ? text : "";
}

// Reads one line ending in LF, CR LF or CR (without its end; a longer line is cut); false at the end.
bool ReadLine(std::FILE* file, char* line, std::size_t size) {
    std::size_t n = 0;
    int c = std::fgetc(file);
    // Only an end of file before the first character ends the reading; a last line without a line
    // end is still returned.
    if (c == EOF) return false;
    for (; c != EOF && c != '\n' && c != '\r'; c = std::fgetc(file)) {
        // Characters that do not fit are read and dropped, so the rest of a long line is not taken
        // for the next one. With size 4, "abcdef" gives "abc".
        if (n + 1 < size) line[n++] = static_cast<char>(c);
    }
    if (c == '\r') {
        const int next = std::fgetc(file);
        // A lone CR ends the line by itself, so the character after it belongs to the next line
        // and is put back.
        if (next != '\n' && next != EOF) std::ungetc(next, file);
    }
    line[n] = '\0';
    return true;
}

// Drops the line end (LF, CR LF or CR) and blanks at both ends.
char* TrimLine(char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    // The result points into the caller's buffer, past the leading blanks. "  ab \t" has length 4
    // here and is cut to "ab"; a line of blanks becomes "".
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ' || line[n - 1] == '\t'))
        line[--n] = '\0';
    return line;
}

// The collection of loaded module names (the loaded-modules entry's shared object), or null.
ListCollection* LoadedModules() {
    ServiceEntry* entry = ServiceEntryFind(kModuleServicesDirectoryName, kLoadedModulesEntryName);
    return entry ? KindCast<ListCollection>(entry->SharedObject()) : nullptr;
}

}  // namespace

ModuleTableHooks ModuleTableHooksSet(const ModuleTableHooks& hooks) {
    ModuleTableHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

int PluginLoad(ModuleTable* table, const char* name, int report) {
    return g_hooks.load ? g_hooks.load(table, name, report) : 0;
}

ModuleSelfHandleSource ModuleSelfHandleSourceSet(ModuleSelfHandleSource source) {
    ModuleSelfHandleSource previous = g_selfHandle;
    // Null brings back the default source.
    g_selfHandle = source ? source : &ModuleHandleSelf;
    return previous;
}

// ---- ModuleTable ----------------------------------------------------------------------------------

ModuleTable::ModuleTable() : modules_(DictionaryNew(0, 1, 1)), listeners_(ListCollectionNew()) {
    ownHandle_ = g_selfHandle();
    if (!ownHandle_) FatalReport(kNoOwnHandleFormat);
}

ModuleTable::~ModuleTable() {
    delete modules_;
    if (listeners_ && listeners_->Count() != 0) ErrorLogf(kListenersLeftFormat, listeners_->Count());
    delete listeners_;
    // Only a handle from the default source is released. The test looks at the source now in
    // force, so the source must stay the same from construction to destruction.
    if (ownHandle_ && g_selfHandle == &ModuleHandleSelf) ModuleHandleRelease(ownHandle_);
}

int ModuleTable::Initialise(const char* name, int a, int b) {
    return g_hooks.initialise ? g_hooks.initialise(name, a, b) : 0;
}

void ModuleTable::Unload(const char* name) {
    if (g_hooks.unload) g_hooks.unload(name);
}

void ModuleTable::Notify(const char* name, int argument) {
    if (g_hooks.notify) g_hooks.notify(name, argument);
}

void* ModuleTable::Entry(const char* name) {
    return g_hooks.entry ? g_hooks.entry(name) : nullptr;
}

ObjectBase* ModuleTable::AddText(const char* name, ObjectBase* object) {
    return modules_ ? modules_->AddText(name, object, nullptr) : nullptr;
}

int ModuleTable::ProgramCallA(void* pointer, int value) {
    return g_hooks.programCallA ? g_hooks.programCallA(pointer, value) : 0;
}

int ModuleTable::ProgramCallB(void* pointer) {
    return g_hooks.programCallB ? g_hooks.programCallB(pointer) : 0;
}

void ModuleTable::AddListener(ModuleListener* listener) {
    if (listeners_ && listener) listeners_->Add(listener);
}

void ModuleTable::RemoveListener(ModuleListener* listener) {
    if (listeners_ && listener) listeners_->Remove(listener);
}

// Answers 1 once the list file has been opened, even if no module in it could be loaded.
int ModuleTable::LoadList(const char* listName) {
    char path[kPathMax];
    if (!listName || !SupportPathFileExists(listName, 0, path)) return 0;
    std::FILE* file = std::fopen(path, "r");
    if (!file) return 0;
    ListCollection* loaded = LoadedModules();
    char line[kPathMax];
    char found[kPathMax];
    while (ReadLine(file, line, sizeof line)) {
        char* name = TrimLine(line);
        // The path in found serves only as proof that the file exists; the later steps get the
        // name as listed.
        if (*name == '\0' || !SupportPathFileExists(name, 0, found)) continue;
        // A module that was already loaded answers 0 and is skipped, so it is neither initialised
        // a second time nor unloaded when that fails.
        if (PluginLoad(this, name, 0) != 1) continue;
        if (Initialise(name, 1, 0)) {
            if (loaded) {
                TextString* entry = new TextString(name);
                // The collection takes the entry over only when Add succeeds; otherwise it must be
                // deleted here.
                if (entry && !loaded->Add(entry)) delete entry;
            }
        } else {
            Unload(name);
        }
    }
    std::fclose(file);
    // Loaded modules register classes.
    ClassResolveAll();
    // The walk covers the whole collection, including names that stood in it before this call, so
    // a listener can hear the same name again after a second list. Without the collection, modules
    // are still loaded but no listener is told.
    if (loaded && listeners_) {
        for (ListCollectionIter l(listeners_); l.Valid(); l.Next()) {
            auto* listener = KindCast<ModuleListener>(l.Current());
            if (!listener) continue;
            for (ListCollectionIter n(loaded); n.Valid(); n.Next())
                listener->ModuleLoaded(TextOf(n.Current()));
        }
    }
    return 1;
}

void ModuleTable::ForEach(int argument) {
    if (!modules_) return;
    DictionaryIter* it = modules_->MakeIterator(kDictIterKeyOrder);
    if (!it) return;
    for (; it->Valid(); it->Next()) Notify(TextOf(it->Key()), argument);
    delete it;
}

// Only calls the unload operation for each name; the dictionary entries are not removed here.
void ModuleTable::UnloadAll() {
    if (!modules_) return;
    DictionaryIter* it = modules_->MakeIterator(kDictIterSlotOrder);
    if (!it) return;
    for (; it->Valid(); it->Next()) Unload(TextOf(it->Key()));
    delete it;
}

// A registered manager that is not a ModuleTable also gives null.
ModuleTable* ModuleTableGet() {
    Dictionary* registry = ServiceRegistryGet();
    if (!registry) return nullptr;
    ObjectBase* found = registry->FindText(kModuleTableServiceName);
    if (!KindCast<ModuleManager>(found)) return nullptr;
    return KindCast<ModuleTable>(found);
}

// The 0 says nothing about success: it is the same without a table or a list file.
int ModuleTableLoadAtStartup() {
    if (ModuleTable* table = ModuleTableGet()) table->LoadList(kStartupModuleListName);
    return 0;
}

int ModuleManagerCall(ModuleCall call, void* pointer, int value) {
    ModuleTable* table = ModuleTableGet();
    if (!table) return 0;
    switch (call) {
        case ModuleCall::kForEach:
            table->ForEach(kModuleForEachArgument);
            return 0;
        case ModuleCall::kUnloadAll:
            table->UnloadAll();
            return 0;
        case ModuleCall::kProgramA:
            return table->ProgramCallA(pointer, value);
        case ModuleCall::kProgramB:
            return table->ProgramCallB(pointer);
    }
    return 0;
}

// ---- ModuleRecord ---------------------------------------------------------------------------------

ModuleRecord::~ModuleRecord() {
    delete further;
    delete name;
    // The copy comes from CopyText and is freed with MemFree, unlike the two objects above, which
    // are deleted.
    if (nameCopy) MemFree(nameCopy);
}

const char* ModuleRecord::NameCopy() {
    // Made once and kept, so a name assigned later does not change the copy. The record owns it.
    if (!nameCopy && name) nameCopy = name->CopyText();
    return nameCopy;
}

int ModuleRecord::Ask(int a, int b) {
    ModuleTable* table = ModuleTableGet();
    const char* copy = NameCopy();
    if (!table || !copy) return 0;
    return table->Initialise(copy, a, b);
}

void ModuleRecord::Print() const {
    // Printed as two 32-bit halves: 0x7f123456789a gives 00007f12 and 3456789a, joined as
    // 00007f123456789a.
    const auto value = reinterpret_cast<std::uintptr_t>(moduleHandle);
    ErrorLogf("Module handle %08x%08x\n", static_cast<unsigned>(value >> 32),
              static_cast<unsigned>(value & 0xFFFFFFFFu));
}

// ---- PluginItem -----------------------------------------------------------------------------------

PluginItem::~PluginItem() {
    delete record_;
}

void PluginItem::SetRecord(ModuleRecord* record) {
    // Setting the record already held must not delete it, or record_ would point to freed memory.
    // Null drops the present record.
    if (record_ != record) delete record_;
    record_ = record;
}

int ModuleItemRegister(const char* name, PluginItem* holder) {
    TypedDictionary* table = TypedServiceTableGet();
    if (!table || !holder || !name) return 0;
    // Checked before the record is made, so the holder's own record is still untouched when a
    // duplicate is reported.
    if (KindCast<PluginItem>(table->FindText(name)))
        FatalReport(ServiceMessageText(kModuleItemGroup, kModuleItemDuplicateItem), name);
    ModuleRecord* record = new ModuleRecord();
    if (!record) return 0;
    // Only the handle is filled in. Until a name is assigned to the record, NameCopy gives null
    // and Ask answers 0.
    record->moduleHandle = holder->ModuleHandle();
    // From here the holder owns the record and deletes it in its destructor.
    holder->SetRecord(record);
    table->AddText(name, holder, nullptr);
    return 1;
}

}  // namespace drafter

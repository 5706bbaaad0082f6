// The module table: the loaded program modules, the items they register and the listeners told of
// loaded modules.
//
// Loading, initialising, unloading and notifying modules is the work of the programming interfaces;
// they install their operations here (ModuleTableHooksSet). Without them, nothing is loaded.
#pragma once

#include <cstdint>

#include "foundation/object_base.h"

namespace drafter {

class Dictionary;
class ListCollection;
class ModuleRecord;
class ModuleTable;

// ---- Interfaces -----------------------------------------------------------------------------------

// The common base of the module interfaces.
class ModuleInterface : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(ModuleInterface)

// Told the name of every module loaded from a module list.
class ModuleListener : public ModuleInterface {
public:
    ClassDescriptor* ClassDesc() const override;
    virtual void ModuleLoaded(const char* name) = 0;
};
DRAFTER_DECLARE_CLASS(ModuleListener)

// The module manager's operations.
class ModuleManager : public ModuleInterface {
public:
    ClassDescriptor* ClassDesc() const override;

    // Initialises the named module (name, 1, 0 after loading): non-zero on success.
    virtual int Initialise(const char* name, int a, int b) = 0;
    virtual void Unload(const char* name) = 0;
    virtual void Notify(const char* name, int argument) = 0;
    // The named module's entry, or null.
    virtual void* Entry(const char* name) = 0;
    // Adds an object to the module dictionary under name (the dictionary owns it).
    virtual ObjectBase* AddText(const char* name, ObjectBase* object) = 0;
    // 1 when the list file was read, 0 when nothing was done.
    virtual int LoadList(const char* listName) = 0;
    virtual void ForEach(int argument) = 0;
    virtual void UnloadAll() = 0;
    virtual void AddListener(ModuleListener* listener) = 0;
    virtual void RemoveListener(ModuleListener* listener) = 0;
    // The two operations of the programming interfaces.
    virtual int ProgramCallA(void* pointer, int value) = 0;
    virtual int ProgramCallB(void* pointer) = 0;
};
DRAFTER_DECLARE_CLASS(ModuleManager)

// ---- The programming interfaces' operations -------------------------------------------------------

struct ModuleTableHooks {
    // Loads a module by name unless it is loaded: 1 when newly loaded, 0 otherwise.
    int (*load)(ModuleTable* table, const char* name, int report) = nullptr;
    int (*initialise)(const char* name, int a, int b) = nullptr;  // non-zero on success
    void (*unload)(const char* name) = nullptr;
    void (*notify)(const char* name, int argument) = nullptr;
    void* (*entry)(const char* name) = nullptr;
    int (*programCallA)(void* pointer, int value) = nullptr;
    int (*programCallB)(void* pointer) = nullptr;
};
// Installs the operations (copied); answers the previous set.
ModuleTableHooks ModuleTableHooksSet(const ModuleTableHooks& hooks);
// PluginLoad through the hook: 0 without one.
int PluginLoad(ModuleTable* table, const char* name, int report);

// The platform's handle of the program's own module (installed for tests; the default asks the
// dynamic loader for the main program).
using ModuleSelfHandleSource = void* (*)();
ModuleSelfHandleSource ModuleSelfHandleSourceSet(ModuleSelfHandleSource source);

// ---- ModuleTable ----------------------------------------------------------------------------------

class ModuleTable : public ModuleManager {
public:
    // The module dictionary (capacity 0, owning, indexed), an empty listener collection and the own
    // module handle; a missing own handle is a fatal report.
    ModuleTable();
    // Deletes the module dictionary; warns when listeners are still registered; deletes the collection.
    ~ModuleTable() override;
    ModuleTable(const ModuleTable&) = delete;
    ModuleTable& operator=(const ModuleTable&) = delete;

    ClassDescriptor* ClassDesc() const override;

    int Initialise(const char* name, int a, int b) override;
    void Unload(const char* name) override;
    void Notify(const char* name, int argument) override;
    void* Entry(const char* name) override;
    ObjectBase* AddText(const char* name, ObjectBase* object) override;
    // Reads the list file found along the support path: each line naming a module file found there is
    // loaded (without messages) and initialised (name, 1, 0); a module that initialises is entered in
    // the loaded-modules collection, one that does not is unloaded. Then ClassResolveAll and every
    // listener is told every loaded module's name.
    int LoadList(const char* listName) override;
    // Walks the module dictionary in key order: Notify with each module's name and the argument.
    void ForEach(int argument) override;
    // Walks the module dictionary in slot order: Unload with each module's name.
    void UnloadAll() override;
    void AddListener(ModuleListener* listener) override;
    void RemoveListener(ModuleListener* listener) override;
    int ProgramCallA(void* pointer, int value) override;
    int ProgramCallB(void* pointer) override;

    void* OwnHandle() const { return ownHandle_; }
    Dictionary* Modules() const { return modules_; }
    ListCollection* Listeners() const { return listeners_; }

private:
    void* ownHandle_ = nullptr;
    Dictionary* modules_ = nullptr;
    ListCollection* listeners_ = nullptr;
};
DRAFTER_DECLARE_CLASS(ModuleTable)

inline void ModuleTableAddListener(ModuleTable* t, ModuleListener* l) {
    t->AddListener(l);
}
inline void ModuleTableRemoveListener(ModuleTable* t, ModuleListener* l) {
    t->RemoveListener(l);
}
inline int ModuleTableLoadList(ModuleTable* t, const char* listName) {
    return t->LoadList(listName);
}
inline void ModuleTableForEach(ModuleTable* t, int argument) {
    t->ForEach(argument);
}
inline void ModuleTableUnloadAll(ModuleTable* t) {
    t->UnloadAll();
}

// The module table in the ServiceRegistry (checked as module manager, then as ModuleTable), or null.
ModuleTable* ModuleTableGet();
// Last step of start-up: loads the start-up module list. Returns 0.
int ModuleTableLoadAtStartup();

// The front function of the module table; without a table nothing is called and 0 is answered.
enum class ModuleCall {
    kForEach,    // start of the command loop: ForEach(3)
    kUnloadAll,  // application end
    kProgramA,   // programming interface (pointer, integer)
    kProgramB,   // programming interface (pointer)
};
constexpr int kModuleForEachArgument = 3;
int ModuleManagerCall(ModuleCall call, void* pointer = nullptr, int value = 0);

// ---- Module records and items ---------------------------------------------------------------------

class ModuleRecord : public ObjectBase {
public:
    ModuleRecord() = default;
    // Deletes the further object and the name, frees the name copy.
    ~ModuleRecord() override;
    ModuleRecord(const ModuleRecord&) = delete;
    ModuleRecord& operator=(const ModuleRecord&) = delete;

    void Print() const override;  // ModuleRecordDump: the handle

    // The cached copy of the name (made on first use); null without name.
    const char* NameCopy();
    // Passes (name copy, a, b) to the module table's initialise operation; 0 without table or name.
    int Ask(int a, int b);

    void* moduleHandle = nullptr;
    ObjectBase* further = nullptr;
    TextString* name = nullptr;
    char* nameCopy = nullptr;
    std::intptr_t wordA = 0;
    std::intptr_t wordB = 0;
};

inline const char* ModuleRecordNameCopy(ModuleRecord* r) {
    return r->NameCopy();
}
inline int ModuleRecordAsk(ModuleRecord* r, int a, int b) {
    return r->Ask(a, b);
}
inline void ModuleRecordDump(const ModuleRecord* r) {
    r->Print();
}

// The class of entries that the registry listing prints.
class RegistryEntry : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(RegistryEntry)

// An item registered by a module: it knows its module's handle and keeps the record made for it.
class PluginItem : public RegistryEntry {
public:
    explicit PluginItem(void* moduleHandle = nullptr) : moduleHandle_(moduleHandle) {}
    // Deletes its record.
    ~PluginItem() override;
    PluginItem(const PluginItem&) = delete;
    PluginItem& operator=(const PluginItem&) = delete;

    ClassDescriptor* ClassDesc() const override;

    virtual void* ModuleHandle() const { return moduleHandle_; }
    // Takes over the record (a previous one is deleted).
    virtual void SetRecord(ModuleRecord* record);
    ModuleRecord* Record() const { return record_; }

private:
    void* moduleHandle_ = nullptr;
    ModuleRecord* record_ = nullptr;
};
DRAFTER_DECLARE_CLASS(PluginItem)

// Makes a ModuleRecord with the holder's module handle, hands it to the holder and enters the holder
// in the typed service table under name. An item of that name already registered is a fatal report
// (482, 6). 1 when entered, 0 without table, holder or memory.
int ModuleItemRegister(const char* name, PluginItem* holder);

}  // namespace drafter

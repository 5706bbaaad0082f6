// The ServiceRegistry's life cycle, the registry listing and the service messages.
#include "foundation/service_registry.h"

#include "foundation/class_families.h"
#include "foundation/component_lookup.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/module_table.h"
#include "foundation/registry_names.h"
#include "foundation/typed_collections.h"

namespace drafter {

namespace {

// Keeps the one service registry of the program: start-up, typed lookups, shut-down and a printed
// listing of the registered items. Start-up makes the registry, then the class table, then the
// tables entered in the registry; shut-down goes the other way round. The registry does not own
// its values, so the two tables are removed and deleted by hand. Console paging and entry printing
// go through hooks installed from outside, and the listing still runs when none are set.
Dictionary* g_serviceRegistry = nullptr;
ConsolePagingResetHook g_pagingReset = nullptr;
ConsolePagingOffHook g_pagingOff = nullptr;
RegistryPrintEntriesHook g_printEntries = nullptr;

const char* const kListingFailedFormat = "The registered module items cannot be listed.";

// Built-in wording for the messages used here. The duplicate-item text is a format with one %s, so
// whoever prints it must supply the item's name. An unlisted pair still gets a string, not null.
const char* BuiltinMessage(int group, int item) {
    if (group == kServiceListGroup && item == kServiceListHeadItem) return "Registered module items:\n";
    if (group == kServiceListGroup && item == kServiceListTailItem)
        return "End of the registered module items.\n";
    if (group == kModuleItemGroup && item == kModuleItemDuplicateItem)
        return "The module item %s is already registered.";
    return "";
}

}  // namespace

Dictionary* ServiceRegistryNew() {
    // The second argument makes the dictionary non-owning, so deleting the registry leaves the
    // entered objects alone. A later call answers the existing registry, or tries again if the
    // first attempt failed.
    if (!g_serviceRegistry) g_serviceRegistry = DictionaryNew(0, 0, 0);
    return g_serviceRegistry;
}

Dictionary* ServiceRegistryGet() {
    return g_serviceRegistry;
}

void ServiceRegistryDelete() {
    Dictionary* registry = g_serviceRegistry;
    // Cleared before the delete, so code that runs during the destruction finds no registry rather
    // than a half-destroyed one.
    g_serviceRegistry = nullptr;
    delete registry;
}

ServiceDirectory* ServiceDirectoryFind(const char* name) {
    Dictionary* registry = ServiceRegistryGet();
    // The registry holds objects of many classes, so the value found is cast by its class before
    // it is used as a directory.
    return registry && name ? KindCast<ServiceDirectory>(registry->FindText(name)) : nullptr;
}

// Two lookups in a row: the directory by name in the registry, then the entry by name in that
// directory. A missing directory or a null name at either step gives null.
ServiceEntry* ServiceEntryFind(const char* directoryName, const char* entryName) {
    ServiceDirectory* directory = ServiceDirectoryFind(directoryName);
    return directory && entryName ? KindCast<ServiceEntry>(directory->FindText(entryName)) : nullptr;
}

TypedDictionary* TypedServiceTableGet() {
    Dictionary* registry = ServiceRegistryGet();
    return registry ? KindCast<TypedDictionary>(registry->FindText(kTypedServiceTableName)) : nullptr;
}

// ---- Start-up and shut-down -----------------------------------------------------------------------

void TypedServiceTableClear(TypedDictionary* table) {
    if (!table) return;
    DictionaryIter* it = table->MakeIterator(kDictIterSlotOrder);
    if (!it) return;
    // Removing the entry under the iterator moves the iterator on by itself: no Next here.
    while (it->Valid()) table->RemoveAt(it->Index());
    delete it;
}

// The steps depend on each other: the tables need a registry to be entered in, and the typed table
// needs the plugin item's class descriptor when it is constructed. Each table is made only if its
// name is not yet taken, so a repeated call keeps the tables already there.
int RegistryInit() {
    Dictionary* registry = ServiceRegistryNew();  // 1
    if (!registry) return 0;
    if (!ClassTableCreate()) return 0;                   // 2
    FoundationClassesRegister();                         // 3
    if (!registry->FindText(kModuleTableServiceName)) {  // 4
        if (ModuleTable* table = new ModuleTable())
            registry->AddText(kModuleTableServiceName, table, nullptr);
    }
    if (!registry->FindText(kTypedServiceTableName)) {  // 5
        if (TypedDictionary* items = new TypedDictionary(PluginItemClassDesc()))
            registry->AddText(kTypedServiceTableName, items, nullptr);
    }
    // Asked for afresh, since the table may come from an earlier call and not from step 4.
    ModuleTable* table = ModuleTableGet();  // 6
    if (table && table->Modules() && !table->Modules()->FindText(kFoundationBufferedObjectName)) {
        if (BufferedServiceObject* object = new BufferedServiceObject())
            table->AddText(kFoundationBufferedObjectName, object);
    }
    return 0;
}

void RegistryShutdown() {
    Dictionary* registry = ServiceRegistryGet();
    if (registry) {
        // The typed table is emptied, taken out of the registry and only then deleted, so the
        // registry never points at a deleted table. This comes before ClassTableDestroy because
        // the lookup casts by class.
        if (TypedDictionary* items = TypedServiceTableGet()) {
            TypedServiceTableClear(items);
            registry->RemoveText(kTypedServiceTableName);
            delete items;
        }
        if (ModuleTable* table = ModuleTableGet()) {
            registry->RemoveText(kModuleTableServiceName);
            delete table;
        }
    }
    // Cached components would outlive the registry they were found in.
    ComponentLookupReset();
    ClassTableDestroy();
    ServiceRegistryDelete();
}

// ---- Paged console output and the listing ---------------------------------------------------------

void ConsolePagingHooksSet(ConsolePagingResetHook reset, ConsolePagingOffHook off) {
    g_pagingReset = reset;
    g_pagingOff = off;
}

void ConsolePagingReset(int pageLength) {
    if (g_pagingReset) g_pagingReset(pageLength);
}

void ConsolePagingOff() {
    if (g_pagingOff) g_pagingOff();
}

RegistryPrintEntriesHook RegistryPrintEntriesHookSet(RegistryPrintEntriesHook hook) {
    RegistryPrintEntriesHook previous = g_printEntries;
    g_printEntries = hook;
    return previous;
}

int RegistryPrintEntries(DictionaryIter* iterator) {
    // Without the programming interfaces there is nothing to print, which is no failure.
    return g_printEntries ? g_printEntries(iterator) : 1;
}

const char* ServiceMessageText(int group, int item) {
    // The built-in text goes along as the alternative, so a message is available without an entry
    // for it in the message file.
    return MsgTextOr(group, item, BuiltinMessage(group, item));
}

void ServiceListPrint() {
    ConsolePagingReset(kServiceListPageLength);
    // Printed through %s, so a percent sign in the message text is not read as a format.
    ConsolePrint("%s", ServiceMessageText(kServiceListGroup, kServiceListHeadItem));
    if (TypedDictionary* items = TypedServiceTableGet()) {
        DictionaryIter* it = items->MakeIterator(kDictIterKeyOrder);
        // An iterator that could not be made counts as a failed listing, whereas a missing table
        // just leaves the head and tail lines with nothing between them.
        const int printed = it ? RegistryPrintEntries(it) : 0;
        // Deleted before the result is tested, because FatalReport does not come back.
        delete it;
        if (!printed) FatalReport(kListingFailedFormat);
    }
    ConsolePrint("%s", ServiceMessageText(kServiceListGroup, kServiceListTailItem));
    ConsolePagingOff();
}

}  // namespace drafter

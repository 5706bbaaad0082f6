// The ServiceRegistry: the process-wide Dictionary from service names to objects (the ClassTable, the
// module table, the typed service table, the event hub, the relation registry and the service
// directories). It has no key index (a name is found by scanning the slots case-blind), starts with no
// slots and does not own the objects entered in it.
#pragma once

#include "foundation/dictionary.h"

namespace drafter {

class TypedDictionary;
class ModuleTable;

// Makes the ServiceRegistry when there is none; returns it (null only when allocation fails).
Dictionary* ServiceRegistryNew();
// The ServiceRegistry, or null before ServiceRegistryNew.
Dictionary* ServiceRegistryGet();
// Deletes the ServiceRegistry (not the objects in it) and clears it; for program end and tests.
void ServiceRegistryDelete();

// Application start-up: the ServiceRegistry, the ClassTable, the foundation family, the module table,
// the typed service table and the foundation's buffered object (in the module table). Returns 0.
int RegistryInit();
// Application end: removes every entry of the typed service table, deletes it and the module table,
// destroys the ClassTable and deletes the ServiceRegistry.
void RegistryShutdown();

// The typed service table (element class PluginItem), or null.
TypedDictionary* TypedServiceTableGet();
// Removes every entry of the table in slot order, each at the index of a live iterator that the
// removal moves on (the items are not deleted: modules own them).
void TypedServiceTableClear(TypedDictionary* table);

// A directory entered in the ServiceRegistry under name, checked as ServiceDirectory; null otherwise.
ServiceDirectory* ServiceDirectoryFind(const char* name);
// The entry under entryName in the directory under directoryName, checked as ServiceEntry; or null.
ServiceEntry* ServiceEntryFind(const char* directoryName, const char* entryName);

// ---- Paged console output and the registry listing -------------------------------------------------

// Starts paged console output with the page length / ends it (installed by the application core).
using ConsolePagingResetHook = void (*)(int pageLength);
using ConsolePagingOffHook = void (*)();
void ConsolePagingHooksSet(ConsolePagingResetHook reset, ConsolePagingOffHook off);
void ConsolePagingReset(int pageLength);
void ConsolePagingOff();

// Prints the name of every entry of the registry-entry class that the iterator walks; 0 on failure
// (installed by the programming interfaces).
using RegistryPrintEntriesHook = int (*)(DictionaryIter* iterator);
RegistryPrintEntriesHook RegistryPrintEntriesHookSet(RegistryPrintEntriesHook hook);
int RegistryPrintEntries(DictionaryIter* iterator);

// Lists the registered module items: message (481, 11), the entries of the typed service table (paged
// by 20 lines), message (481, 12). A failing listing is a fatal report.
void ServiceListPrint();
// The page length of the listing.
constexpr int kServiceListPageLength = 20;

}  // namespace drafter

namespace drafter {

// The texts of the service messages: (481, 11) and (481, 12) frame the registry listing, (482, 6) is
// the format of the duplicate module item report (%s: the item name). From the message file when it is
// open, else the built-in text.
const char* ServiceMessageText(int group, int item);
constexpr int kServiceListGroup = 481;
constexpr int kServiceListHeadItem = 11;
constexpr int kServiceListTailItem = 12;
constexpr int kModuleItemGroup = 482;
constexpr int kModuleItemDuplicateItem = 6;

}  // namespace drafter

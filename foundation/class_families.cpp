// The class registration families.
#include "foundation/class_families.h"

#include "foundation/component_lookup.h"
#include "foundation/dictionary.h"
#include "foundation/list_map.h"
#include "foundation/lists.h"
#include "foundation/module_table.h"
#include "foundation/named_item.h"
#include "foundation/registry_names.h"
#include "foundation/relation_registry.h"
#include "foundation/service_hub.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/text_string.h"
#include "foundation/typed_collections.h"

namespace drafter {

// Descriptor globals of the classes that have no C++ class of their own (nothing is made of them).
namespace {

// Registers fixed groups of classes from tables of functions or names, then creates the
// directories, entries and service objects that belong to them. Classes without a factory go
// through RegisterAbstract, and each family registered here ends its registrations with
// ClassResolveAll. ServicesRegister fills the service registry from two tables; the support and
// late families then each add one buffered object to a directory made there, so they have to run
// after it. Creating steps look for the name first, so a second run adds no duplicates.
// ServicesShutdown finds the objects again by the same names and deletes them.
ClassDescriptor* g_abstractCollection = nullptr;
ClassDescriptor* g_abstractValue = nullptr;
// Position 0 repeats the buffered class's descriptor and positions 1 to 10 belong to the abstract
// classes, so the class at position i has its name at kSupportClassNames[i - 1].
ClassDescriptor* g_supportClasses[kSupportClassCount] = {};
ClassDescriptor* g_windowClasses[kWindowClassCount] = {};
ObjectModelFamily g_objectModelFamily = nullptr;

// Passes on the address of the descriptor global so that the registration can fill it in; the
// position getters read the same global later. The base is given by name, so the caller needs no
// descriptor of it.
ClassDescriptor* RegisterAbstract(ClassDescriptor** global, const char* name, const char* baseName) {
    return ClassRegisterInto(global, name, baseName, 0, nullptr, nullptr, nullptr);
}

// The foundation classes that are registered without factory although their C++ classes have one.
ClassDescriptor* TextStringNoFactory() {
    return RegisterAbstract(&g_TextStringClassDesc, kTextStringClassName, kRootClassNameText);
}
ClassDescriptor* DictionaryIterNoFactory() {
    return RegisterAbstract(&g_DictionaryIterClassDesc, kDictionaryIterClassName, kRootClassNameText);
}
ClassDescriptor* ListMapIterNoFactory() {
    // The base is the map iterator class, which stands earlier in kFoundationFamily (13th, against
    // 24th for this one).
    return RegisterAbstract(&g_ListMapIterClassDesc, kListMapIterClassName, kMapIterClassName);
}
ClassDescriptor* PairNoFactory() {
    return RegisterAbstract(&g_PairClassDesc, kPairClassName, kRootClassNameText);
}
ClassDescriptor* RootOnce() {
    // The root class may have its descriptor already; the test keeps a repeated family run from
    // registering it again and answers the existing one.
    return RootClassDesc() ? RootClassDesc() : RootClassRegister();
}
ClassDescriptor* AbstractCollectionRegister() {
    return RegisterAbstract(&g_abstractCollection, kAbstractCollectionClassName, kRootClassNameText);
}
ClassDescriptor* AbstractValueRegister() {
    return RegisterAbstract(&g_abstractValue, kAbstractValueClassName, kRootClassNameText);
}

using Registration = ClassDescriptor* (*)();

// The 32 foundation classes in registration order.
constexpr Registration kFoundationFamily[kFoundationClassCount] = {
    &RootOnce,                           // 1
    &AbstractReportClassRegister,        // 2
    &ServiceDirectoryClassRegister,      // 3
    &ModuleInterfaceClassRegister,       // 4
    &ModuleListenerClassRegister,        // 5
    &ModuleManagerClassRegister,         // 6
    &ServiceProviderClassRegister,       // 7
    &ServiceEntryClassRegister,          // 8
    &PluginItemClassRegister,            // 9
    &RegistryEntryClassRegister,         // 10
    &AbstractCollectionRegister,         // 11
    &AbstractValueRegister,              // 12
    &MapIterClassRegister,               // 13
    &TextStringNoFactory,                // 14
    &ClassDescriptorClassRegister,       // 15
    &FoundationDictionaryClassRegister,  // 16
    &DictionaryIterNoFactory,            // 17
    &ModuleTableClassRegister,           // 18
    &BufferedServiceClassRegister,       // 19
    &ListCollectionClassRegister,        // 20
    &IteratorClassRegister,              // 21
    &StackClassRegister,                 // 22
    &ListMapClassRegister,               // 23
    &ListMapIterNoFactory,               // 24
    &ListNodeClassRegister,              // 25
    &LinkedListClassRegister,            // 26
    &ListIterClassRegister,              // 27
    &PairNoFactory,                      // 28
    &TypedDictionaryClassRegister,       // 29
    &TypedListClassRegister,             // 30
    &TypedMapClassRegister,              // 31
    &IntValueClassRegister,              // 32
};

// The getters in the same order.
ClassDescriptor* AbstractCollectionDesc() {
    return g_abstractCollection;
}
ClassDescriptor* AbstractValueDesc() {
    return g_abstractValue;
}
// FoundationClassDesc uses its index directly in this table, so a class inserted into
// kFoundationFamily needs its getter at the same position here. Otherwise the later positions
// answer the wrong descriptors.
constexpr Registration kFoundationGetters[kFoundationClassCount] = {
    &RootClassDesc,
    &AbstractReportClassDesc,
    &ServiceDirectoryClassDesc,
    &ModuleInterfaceClassDesc,
    &ModuleListenerClassDesc,
    &ModuleManagerClassDesc,
    &ServiceProviderClassDesc,
    &ServiceEntryClassDesc,
    &PluginItemClassDesc,
    &RegistryEntryClassDesc,
    &AbstractCollectionDesc,
    &AbstractValueDesc,
    &MapIterClassDesc,
    &TextStringClassDesc,
    &ClassDescriptorClassDesc,
    &FoundationDictionaryClassDesc,
    &DictionaryIterClassDesc,
    &ModuleTableClassDesc,
    &BufferedServiceClassDesc,
    &ListCollectionClassDesc,
    &IteratorClassDesc,
    &StackClassDesc,
    &ListMapClassDesc,
    &ListMapIterClassDesc,
    &ListNodeClassDesc,
    &LinkedListClassDesc,
    &ListIterClassDesc,
    &PairClassDesc,
    &TypedDictionaryClassDesc,
    &TypedListClassDesc,
    &TypedMapClassDesc,
    &IntValueClassDesc,
};

// The 11 service classes in registration order.
constexpr Registration kServicesFamily[kServicesClassCount] = {
    &RelationValueClassRegister,    &NamedItemInterfaceClassRegister, &ServiceListenerClassRegister,
    &ToolServiceClassRegister,      &ComponentFactoryClassRegister,   &ServiceEntryObjectClassRegister,
    &ComponentProxyClassRegister,   &NamedItemClassRegister,          &ServicesBufferedObjectClassRegister,
    &RelationRegistryClassRegister, &ServiceBaseClassRegister,
};

// ---- Directories and entries made by the services family ------------------------------------------

ObjectBase* NewListenerCollection() {
    return ListCollectionNew();
}
ObjectBase* NewModuleNameList() {
    // The descriptor is asked for when an entry calls this maker, not when kEntries is built, so
    // the text class only has to be registered by the time of that call.
    return new TypedList(1, TextStringClassDesc());
}
ObjectBase* NewModelServiceValue() {
    return ListCollectionNew();
}
ObjectBase* NewEmptyLinkedList() {
    return LinkedListNew();
}

struct DirectorySpec {
    const char* name;
    int owning;  // the directory owns its entries
};
// The service-objects, object-factory and component directories do not own what they hold.
// Deleting them leaves their contents alive, which is why ServicesShutdown deletes the buffered
// objects by name beforehand.
constexpr DirectorySpec kDirectories[] = {
    {kServiceObjectsDirectoryName, 0}, {kEventHubDirectoryName, 1},     {kRelationDirectoryName, 1},
    {kModuleServicesDirectoryName, 1}, {kModelServiceDirectoryName, 1}, {kObjectFactoryDirectoryName, 0},
    {kComponentDirectoryName, 0},      {kDatabaseDirectoryName, 1},     {kCollectionDirectoryName, 1},
};

// One row describes an entry to be made: where it goes, its name, and what its ServiceEntryObject
// is built with. The maker may be null, as in the two relation rows.
struct EntrySpec {
    const char* directory;
    const char* name;
    ServiceEntryObject::ObjectMaker maker;
    ServiceEntryObject::Sharing sharing;
};
// A row whose directory cannot be found is skipped without a message. The directories named here
// all stand in kDirectories, which is worked through first; a row for a new directory needs a row
// there too.
const EntrySpec kEntries[] = {
    {kEventHubDirectoryName, kEventHubListenersEntryName, &NewListenerCollection,
     ServiceEntryObject::Sharing::kHandedOverOnce},
    {kRelationDirectoryName, kRelationFirstEntryName, nullptr, ServiceEntryObject::Sharing::kOwnedByEntry},
    {kRelationDirectoryName, kRelationSecondEntryName, nullptr, ServiceEntryObject::Sharing::kOwnedByEntry},
    {kModuleServicesDirectoryName, kLoadedModulesEntryName, &NewModuleNameList,
     ServiceEntryObject::Sharing::kOwnedByEntry},
    {kModelServiceDirectoryName, kModelServiceEntryName, &NewModelServiceValue,
     ServiceEntryObject::Sharing::kNewForEachAsk},
    {kModelServiceDirectoryName, kDictionaryServiceEntryName, &NewModelServiceValue,
     ServiceEntryObject::Sharing::kNewForEachAsk},
    // Each database takes a service object of its own from this entry and deletes it with itself.
    {kDatabaseDirectoryName, kDatabaseObjectEntryName, &NewModelServiceValue,
     ServiceEntryObject::Sharing::kNewForEachAsk},
    // A new empty list for every ask; the asker deletes it.
    {kCollectionDirectoryName, kLinkedListEntryName, &NewEmptyLinkedList,
     ServiceEntryObject::Sharing::kNewForEachAsk},
};

// Enters object in the ServiceRegistry under name unless something is there; deletes it otherwise.
void AddServiceOnce(Dictionary* registry, const char* name, ObjectBase* object) {
    // Takes over the object whatever happens: it ends up in the registry or is deleted. The caller
    // must not use its pointer afterwards but look the name up again. A null object, as from a
    // failed creation, is ignored.
    if (!object) return;
    if (registry->FindText(name)) {
        delete object;
        return;
    }
    registry->AddText(name, object, nullptr);
}

void MakeDirectoriesAndEntries(Dictionary* registry) {
    // The directories come before the entries because the second loop finds each target directory
    // by name.
    for (const DirectorySpec& spec : kDirectories) {
        // Tested before DictionaryNew so that a repeated run does not build a directory just to
        // have AddServiceOnce delete it.
        if (registry->FindText(spec.name)) continue;
        AddServiceOnce(registry, spec.name, DictionaryNew(0, spec.owning, 0));
    }
    for (const EntrySpec& spec : kEntries) {
        ServiceDirectory* directory = ServiceDirectoryFind(spec.directory);
        // An entry that is already there stays as it is, together with any object it may hold by
        // now.
        if (!directory || directory->FindText(spec.name)) continue;
        if (ServiceEntryObject* entry = new ServiceEntryObject(spec.maker, spec.sharing))
            directory->AddText(spec.name, entry, nullptr);
    }
}

// Adds a family's buffered object to the service-objects directory unless one is there.
template <typename T>
void AddBufferedObjectOnce(const char* name) {
    // Without the service-objects directory nothing is added and nothing is reported, so the
    // directories must have been made before a family calls this.
    ServiceDirectory* directory = ServiceDirectoryFind(kServiceObjectsDirectoryName);
    if (!directory || directory->FindText(name)) return;
    if (T* object = new T()) directory->AddText(name, object, nullptr);
}

// Takes the object out of the directory (or the registry) and deletes it.
void DeleteFromDirectory(ServiceDirectory* directory, const char* name) {
    if (!directory) return;
    ObjectBase* object = directory->FindText(name);
    if (!object) return;
    // The name goes first and the object second, so the directory does not hold a pointer to a
    // deleted object, not even while the destructor runs.
    directory->RemoveText(name);
    delete object;
}

}  // namespace

// ---- Families -------------------------------------------------------------------------------------

void FoundationClassesRegister() {
    // The table order is the registration order; the resolving step waits until the whole group is
    // in.
    for (Registration reg : kFoundationFamily) reg();
    ClassResolveAll();
}

ClassDescriptor* FoundationClassDesc(std::size_t index) {
    // The index counts from 0 while the numbers beside kFoundationFamily count from 1: index 13
    // answers the text string class, numbered 14.
    return index < kFoundationClassCount ? kFoundationGetters[index]() : nullptr;
}

void ServicesRegister() {
    for (Registration reg : kServicesFamily) reg();
    ClassResolveAll();
    Dictionary* registry = ServiceRegistryGet();
    // Without a registry the classes are still registered, but no directory, entry or service
    // object is made.
    if (!registry) return;
    MakeDirectoriesAndEntries(registry);
    // AddServiceOnce would test the name as well, but only after the argument was constructed.
    // Testing here avoids building a second relation registry and deleting it at once.
    if (!registry->FindText(kRelationRegistryServiceName))
        AddServiceOnce(registry, kRelationRegistryServiceName, new RelationRegistry());
    // Relies on MakeDirectoriesAndEntries having made the service-objects directory just before.
    AddBufferedObjectOnce<ServicesBufferedObject>(kServicesBufferedObjectName);
    if (!registry->FindText(kServiceBaseServiceName))
        AddServiceOnce(registry, kServiceBaseServiceName, new ServiceBase());
    // The database service: every live database keeps an entry in it.
    if (!registry->FindText(kDatabaseServiceName)) AddServiceOnce(registry, kDatabaseServiceName, ListCollectionNew());
}

void SupportClassesRegister() {
    // The family's buffered class first, then its ten abstract classes: the reactors derive from the
    // first reactor class, the extensions from the first extension class.
    SupportBufferedObjectClassRegister();
    // Traced by i: 1 takes name 0 with the root as base; 2 to 6 derive from name 0; 7 takes name 6
    // with the root as base; 8 to 10 derive from name 6.
    for (std::size_t i = 1; i < kSupportClassCount; ++i) {
        const char* name = kSupportClassNames[i - 1];
        const char* base =
            i == 1 ? kRootClassNameText : (i < 7 ? kSupportClassNames[0] : kSupportClassNames[6]);
        // The choice above gives i == 7 the base kSupportClassNames[6], which is its own name.
        // This line puts the root class there instead.
        if (i == 7) base = kRootClassNameText;
        RegisterAbstract(&g_supportClasses[i], name, base);
    }
    g_supportClasses[0] = SupportBufferedObjectClassDesc();
    ClassResolveAll();
    AddBufferedObjectOnce<SupportBufferedObject>(kSupportBufferedObjectName);
}

void LateClassRegister() {
    LateBufferedObjectClassRegister();
    ClassResolveAll();
    AddBufferedObjectOnce<LateBufferedObject>(kLateBufferedObjectName);
}

void WindowClassesRegister() {
    // The first window class derives from the root and the other seven derive from that first one.
    for (std::size_t i = 0; i < kWindowClassCount; ++i)
        RegisterAbstract(&g_windowClasses[i], kWindowClassNames[i],
                         i == 0 ? kRootClassNameText : kWindowClassNames[0]);
    ClassResolveAll();
}

ClassDescriptor* SupportClassDesc(std::size_t index) {
    // Position 0 is asked of the class itself, so the answer does not depend on
    // SupportClassesRegister having copied the descriptor into the table.
    if (index == 0) return SupportBufferedObjectClassDesc();
    return index < kSupportClassCount ? g_supportClasses[index] : nullptr;
}

ClassDescriptor* WindowClassDesc(std::size_t index) {
    return index < kWindowClassCount ? g_windowClasses[index] : nullptr;
}

ObjectModelFamily ObjectModelFamilySet(ObjectModelFamily family) {
    ObjectModelFamily previous = g_objectModelFamily;
    // Just one family can be installed at a time. A caller that wants to keep the earlier one has
    // to hold on to the answer and call it or put it back.
    g_objectModelFamily = family;
    return previous;
}

void ObjectModelFamilyRun() {
    if (g_objectModelFamily) g_objectModelFamily();
}

// ---- Shut-down of the service objects --------------------------------------------------------------

void LateServiceDelete() {
    DeleteFromDirectory(ServiceDirectoryFind(kServiceObjectsDirectoryName), kLateBufferedObjectName);
}

// Works from the single objects to the directories, since the buffered objects can be found only
// while their directory exists. Names that are already gone are passed over, so LateServiceDelete
// may have run before or not.
void ServicesShutdown() {
    Dictionary* registry = ServiceRegistryGet();
    if (!registry) return;
    // The hub first: it tells its listener entry that the collection is gone.
    DeleteFromDirectory(registry, kServiceBaseServiceName);
    DeleteFromDirectory(registry, kRelationRegistryServiceName);
    DeleteFromDirectory(registry, kDatabaseServiceName);
    // This directory does not own its contents, so the three buffered objects are deleted here
    // before the loop at the end removes the directory itself.
    ServiceDirectory* objects = ServiceDirectoryFind(kServiceObjectsDirectoryName);
    DeleteFromDirectory(objects, kServicesBufferedObjectName);
    DeleteFromDirectory(objects, kSupportBufferedObjectName);
    DeleteFromDirectory(objects, kLateBufferedObjectName);
    ComponentLookupReset();
    // The directories: the owning ones delete their entries with them.
    for (const DirectorySpec& spec : kDirectories) DeleteFromDirectory(registry, spec.name);
}

}  // namespace drafter

// The fixed names of the ServiceRegistry: registered class names, service names, service directories,
// their entries and the component names. Every name lives here once, so that the parts of the program
// that meet through the registry agree on it. Names are compared case-blind.
#pragma once

namespace drafter {

// ---- Class names of the foundation family (in registration order) ---------------------------------

inline constexpr const char* kRootClassNameText = "ObjectBase";
inline constexpr const char* kAbstractReportClassName = "AbstractReport";
inline constexpr const char* kServiceDirectoryClassName = "ServiceDirectory";
inline constexpr const char* kModuleInterfaceClassName = "ModuleInterface";
inline constexpr const char* kModuleListenerClassName = "ModuleListener";
inline constexpr const char* kModuleManagerClassName = "ModuleManager";
inline constexpr const char* kServiceProviderClassName = "ServiceProvider";
inline constexpr const char* kServiceEntryClassName = "ServiceEntry";
inline constexpr const char* kPluginItemClassName = "PluginItem";
inline constexpr const char* kRegistryEntryClassName = "RegistryEntry";
inline constexpr const char* kAbstractCollectionClassName = "AbstractCollection";
inline constexpr const char* kAbstractValueClassName = "AbstractValue";
inline constexpr const char* kMapIterClassName = "MapIter";
inline constexpr const char* kTextStringClassName = "TextString";
inline constexpr const char* kClassDescriptorClassNameText = "ClassDescriptor";
inline constexpr const char* kFoundationDictionaryClassName = "FoundationDictionary";
inline constexpr const char* kDictionaryIterClassName = "DictionaryIter";
inline constexpr const char* kModuleTableClassName = "ModuleTable";
inline constexpr const char* kBufferedServiceClassName = "BufferedService";
inline constexpr const char* kListCollectionClassName = "ListCollection";
inline constexpr const char* kIteratorClassName = "Iterator";
inline constexpr const char* kStackClassName = "Stack";
inline constexpr const char* kListMapClassName = "ListMap";
inline constexpr const char* kListMapIterClassName = "ListMapIter";
inline constexpr const char* kListNodeClassName = "ListNode";
inline constexpr const char* kLinkedListClassName = "LinkedList";
inline constexpr const char* kListIterClassName = "ListIter";
inline constexpr const char* kPairClassName = "Pair";
inline constexpr const char* kTypedDictionaryClassName = "TypedDictionary";
inline constexpr const char* kTypedListClassName = "TypedList";
inline constexpr const char* kTypedMapClassName = "TypedMap";
inline constexpr const char* kIntValueClassName = "IntValue";

// ---- Class names of the services family -----------------------------------------------------------

inline constexpr const char* kRelationValueClassName = "RelationValue";
inline constexpr const char* kNamedItemInterfaceClassName = "NamedItemInterface";
inline constexpr const char* kServiceListenerClassName = "ServiceListener";
inline constexpr const char* kToolServiceClassName = "ToolService";
inline constexpr const char* kComponentFactoryClassName = "ComponentFactory";
inline constexpr const char* kServiceEntryObjectClassName = "ServiceEntryObject";
inline constexpr const char* kComponentProxyClassName = "ComponentProxy";
inline constexpr const char* kNamedItemClassName = "NamedItem";
inline constexpr const char* kServicesBufferedClassName = "ServicesBufferedService";
inline constexpr const char* kRelationRegistryClassName = "RelationRegistry";
inline constexpr const char* kServiceBaseClassName = "ServiceBase";

// ---- Class names of the support, late and window families ----------------------------------------

inline constexpr const char* kSupportBufferedClassName = "SupportBufferedService";
inline constexpr const char* kLateBufferedClassName = "LateBufferedService";

// ---- Services in the ServiceRegistry --------------------------------------------------------------

inline constexpr const char* kClassTableName = "ClassTable";  // kClassTableServiceName
inline constexpr const char* kModuleTableServiceName = "ModuleTable";
inline constexpr const char* kTypedServiceTableName = "ModuleItems";
inline constexpr const char* kRelationRegistryServiceName = "RelationRegistry";
inline constexpr const char* kServiceBaseServiceName = "EventHub";
inline constexpr const char* kToolServiceName = "ToolService";
// The deferred-update service (deferred_update.h) and its class.
inline constexpr const char* kDeferredUpdateServiceName = "DeferredUpdateService";
inline constexpr const char* kDeferredUpdateServiceClassName = "DeferredUpdateService";
// The two one-field service objects added at main-window creation.
inline constexpr const char* kWindowFirstServiceName = "MainWindowService";
inline constexpr const char* kWindowSecondServiceName = "MainFrameService";

// ---- Service directories (Dictionaries in the ServiceRegistry) and their entries ------------------

// The directory into which the services, support and late families add their buffered objects, and
// the names under which they add them.
inline constexpr const char* kServiceObjectsDirectoryName = "ServiceObjects";
inline constexpr const char* kServicesBufferedObjectName = "ServicesBufferedObject";
inline constexpr const char* kSupportBufferedObjectName = "SupportBufferedObject";
inline constexpr const char* kLateBufferedObjectName = "LateBufferedObject";
// The name under which the foundation's buffered object sits in the module table.
inline constexpr const char* kFoundationBufferedObjectName = "FoundationBufferedObject";

// The event hub's directory and the entry whose shared object is the hub's listener collection.
inline constexpr const char* kEventHubDirectoryName = "EventHubServices";
inline constexpr const char* kEventHubListenersEntryName = "EventHubListeners";

// The relation registry's directory and the entries whose create operations make its dictionaries
// (create (3, 1, 1): keyed by first name, owning; create (3, 0, 1): keyed by second name).
inline constexpr const char* kRelationDirectoryName = "RelationServices";
inline constexpr const char* kRelationFirstEntryName = "RelationsByFirstName";
inline constexpr const char* kRelationSecondEntryName = "RelationsBySecondName";

// The module services directory and the entry whose shared object collects the loaded module names.
inline constexpr const char* kModuleServicesDirectoryName = "ModuleServices";
inline constexpr const char* kLoadedModulesEntryName = "LoadedModules";
// The module list file read at the end of start-up.
inline constexpr const char* kStartupModuleListName = "drafter.modules";

// The object model: the model's service directory with the model service entry (whose shared object
// the object-model start-up keeps), and the directory in which the object factory is published.
inline constexpr const char* kModelServiceDirectoryName = "ModelServices";
inline constexpr const char* kModelServiceEntryName = "ModelService";
inline constexpr const char* kObjectFactoryDirectoryName = "ObjectServices";
// The entry of the model's service directory that makes each database dictionary's entries (its create
// operation: a Dictionary) and its list of live iterators (its shared object: a new list for every ask).
inline constexpr const char* kDictionaryServiceEntryName = "DictionaryService";
inline constexpr const char* kObjectFactoryServiceName = "ObjectFactory";
// The entry of the model's service directory whose shared object is a new reactor list for every ask
// (entered by the object layer on its first use).
inline constexpr const char* kReactorListServiceEntryName = "ReactorListService";

// The collection factory of the public layer: the entry's shared object is a new empty LinkedList for
// every ask, which the asker owns (the entity collector explodes entities into such lists).
inline constexpr const char* kCollectionDirectoryName = "CollectionServices";
inline constexpr const char* kLinkedListEntryName = "LinkedListFactory";

// The database layer: the service in which every live database has an entry, and the directory whose
// entry makes each database's service object.
inline constexpr const char* kDatabaseServiceName = "DatabaseService";
inline constexpr const char* kDatabaseDirectoryName = "DatabaseServices";
inline constexpr const char* kDatabaseObjectEntryName = "DatabaseObject";

// ---- Components -----------------------------------------------------------------------------------

// The directory of the component factory (the component proxies' factory) and its entry.
inline constexpr const char* kComponentDirectoryName = "Components";
inline constexpr const char* kComponentFactoryEntryName = "ComponentFactory";

// The ten component look-ups: (directory, component) each.
inline constexpr const char* kComponentLookupNames[10][2] = {
    {"Components", "ComponentA"}, {"Components", "ComponentB"}, {"Components", "ComponentC"},
    {"Components", "ComponentD"}, {"Components", "ComponentE"}, {"Components", "ComponentF"},
    {"Components", "ComponentG"}, {"Components", "ComponentH"}, {"Components", "ComponentI"},
    {"Components", "ComponentJ"}};

// The abstract classes of the support family after its buffered class, and of the window family.
inline constexpr const char* kSupportClassNames[10] = {
    "SupportReactor",       "SupportEditorReactor",    "SupportCommandReactor",    "SupportDocumentReactor",
    "SupportInputReactor",  "SupportLayoutReactor",    "SupportProtocolExtension", "SupportFilerExtension",
    "SupportGripExtension", "SupportPropertyExtension"};
inline constexpr const char* kWindowClassNames[8] = {
    "WindowInterface",     "FrameInterface",  "ViewInterface", "DocumentInterface",
    "ControlBarInterface", "DialogInterface", "MenuInterface", "StatusBarInterface"};

// The default name text of a NamedItem.
inline constexpr const char* kNamedItemDefaultName = "Unnamed";

}  // namespace drafter

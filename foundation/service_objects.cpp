// The service interfaces, the foundation's service entries and the small service objects.
#include "foundation/service_objects.h"

#include <new>

#include "foundation/dictionary.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/registry_names.h"
#include "foundation/service_registry.h"

namespace drafter {

// Supplies the objects that program parts enter in the service registry, together with their class
// registrations. An entry object hands out what its maker function makes, and its sharing mode
// decides who deletes the result. A buffered object holds one heap block with an object and a use
// counter, and frees both at its end. The two window services are kept in the registry and in a
// file-local array as well; lookups compare the two, so a different object under the same name is
// not taken for ours.
const char* const kAbstractOperationFormat = "Class %s does not supply this operation.";

// The last argument is the registered name of the parent class, so these lines spell out the class
// tree: ServiceEntryObject under ServiceEntry, and that under ServiceProvider. The three buffered
// subclasses name the parent that BufferedServiceClassRegister registers.
DRAFTER_DEFINE_ABSTRACT_CLASS(AbstractReport, kAbstractReportClassName, kRootClassNameText)
DRAFTER_DEFINE_ABSTRACT_CLASS(ServiceDirectory, kServiceDirectoryClassName, kRootClassNameText)
DRAFTER_DEFINE_ABSTRACT_CLASS(ServiceProvider, kServiceProviderClassName, kRootClassNameText)
DRAFTER_DEFINE_ABSTRACT_CLASS(ServiceEntry, kServiceEntryClassName, kServiceProviderClassName)
DRAFTER_DEFINE_ABSTRACT_CLASS(ServiceEntryObject, kServiceEntryObjectClassName, kServiceEntryClassName)
DRAFTER_DEFINE_CLASS(ServicesBufferedObject, kServicesBufferedClassName, kBufferedServiceClassName)
DRAFTER_DEFINE_ABSTRACT_CLASS(SupportBufferedObject, kSupportBufferedClassName, kBufferedServiceClassName)
DRAFTER_DEFINE_ABSTRACT_CLASS(LateBufferedObject, kLateBufferedClassName, kBufferedServiceClassName)

// The macro pair names its globals after the C++ class; the foundation's buffered class is registered
// as BufferedService, so its getter, global and factory carry that name.
ClassDescriptor* g_BufferedServiceClassDesc = nullptr;
ObjectBase* BufferedServiceFactory() {
    return new BufferedServiceObject();
}
// Registration fills the global through its address. Until then ClassDesc answers null for these
// objects, and ClassNameOf falls back to the root name.
ClassDescriptor* BufferedServiceClassRegister() {
    return ClassRegisterInto(&g_BufferedServiceClassDesc, kBufferedServiceClassName, kRootClassNameText, 0,
                             &BufferedServiceFactory, nullptr, nullptr);
}
ClassDescriptor* BufferedServiceClassDesc() {
    return g_BufferedServiceClassDesc;
}
ClassDescriptor* BufferedServiceObject::ClassDesc() const {
    return g_BufferedServiceClassDesc;
}

namespace {

// A null object and an object whose class has no descriptor yet both get the root class name, so
// the reports can always fill their %s.
const char* ClassNameOf(const ObjectBase* object) {
    const ClassDescriptor* d = object ? object->ClassDesc() : nullptr;
    return d ? d->NameText() : kRootClassNameText;
}

ServiceExceptionRoutine g_exceptionRoutine = nullptr;

// The routine may return, so callers must be able to carry on: OneFieldServiceNew then answers
// null, and the destructor simply finishes.
void RaiseServiceException() {
    if (g_exceptionRoutine) g_exceptionRoutine();
}

}  // namespace

// ---- AbstractReport -------------------------------------------------------------------------------

void AbstractOperationFatal(const ObjectBase* object) {
    FatalReport(kAbstractOperationFormat, ClassNameOf(object));
}

int AbstractOperationLog(const ObjectBase* object) {
    return ErrorLogf(kAbstractOperationFormat, ClassNameOf(object));
}

int AbstractOperationTwo() {
    return 2;
}

// ---- ServiceEntryObject ---------------------------------------------------------------------------

ServiceEntryObject::~ServiceEntryObject() {
    // In the other two modes the asker owns what it was given, so deleting it here would free it
    // twice.
    if (sharing_ == Sharing::kOwnedByEntry) delete shared_;
}

ObjectBase* ServiceEntryObject::SharedObject() {
    if (!maker_) return nullptr;
    // The new object is not stored in shared_, so Kept stays null in this mode and Forget has
    // nothing to match.
    if (sharing_ == Sharing::kNewForEachAsk) return maker_();
    // A maker that answers null leaves shared_ empty, so the next ask tries again.
    if (!shared_) shared_ = maker_();
    return shared_;
}

ObjectBase* ServiceEntryObject::Create(int a, int b, int c) {
    // The capacity is passed on unsigned: without this test, -1 would become 4294967295.
    if (a < 0) return nullptr;
    return DictionaryNew(static_cast<std::uint32_t>(a), b, c);
}

// After this the next SharedObject call makes a fresh object instead of answering a deleted one.
// Any other pointer is ignored, so a late call for an older object does not drop the current one.
void ServiceEntryObject::Forget(const ObjectBase* object) {
    if (object && object == shared_) shared_ = nullptr;
}

// ---- BufferedServiceObject ------------------------------------------------------------------------

ObjectBase* OwnedBlockObject(const OwnedBlock* block) {
    return block ? block->object : nullptr;
}

std::int32_t OwnedBlockCountUp(OwnedBlock* block) {
    if (!block) return 0;
    return ++block->count;
}

std::int32_t OwnedBlockCountDown(OwnedBlock* block) {
    if (!block) return 0;
    // Stopping at 0 keeps surplus calls harmless: from 1, two calls answer 0 and 0, and the next
    // count up answers 1.
    if (block->count > 0) --block->count;
    return block->count;
}

int OwnedBlockIsZero(const OwnedBlock* block) {
    // The conditional binds last, so a null block counts as zero and answers 1.
    return !block || block->count == 0 ? 1 : 0;
}

BufferedServiceObject::BufferedServiceObject() {
    void* storage = MemAlloc(sizeof(OwnedBlock));
    // MemAlloc gives raw storage, so the block is constructed in place. If it fails, block_ stays
    // null and the accessors answer null, 0 or 1 through the null-safe functions.
    if (storage) block_ = new (storage) OwnedBlock();
}

BufferedServiceObject::~BufferedServiceObject() {
    if (!block_) return;
    // The use counter is not consulted: the object goes with its holder, whatever the count.
    delete block_->object;
    // This mirrors the constructor: storage from MemAlloc needs an explicit destructor call and
    // MemFree, not delete.
    block_->~OwnedBlock();
    MemFree(block_);
    block_ = nullptr;
}

// ---- OneFieldService ------------------------------------------------------------------------------

OneFieldService::~OneFieldService() {
    if (field) RaiseServiceException();
}

// Answers the routine that was set before, so a caller can put it back later.
ServiceExceptionRoutine ServiceExceptionRoutineSet(ServiceExceptionRoutine routine) {
    ServiceExceptionRoutine previous = g_exceptionRoutine;
    g_exceptionRoutine = routine;
    return previous;
}

OneFieldService* OneFieldServiceNew() {
    OneFieldService* service = new OneFieldService();
    if (!service) RaiseServiceException();
    return service;
}

namespace {
OneFieldService* g_windowServices[2] = {nullptr, nullptr};
const char* WindowServiceName(int which) {
    return which == 0 ? kWindowFirstServiceName : kWindowSecondServiceName;
}
}  // namespace

OneFieldService* WindowServiceRegister(int which) {
    Dictionary* registry = ServiceRegistryGet();
    if (!registry || which < 0 || which > 1) return nullptr;
    const char* name = WindowServiceName(which);
    ObjectBase* present = registry->FindText(name);
    // The name is looked up before adding, because AddText would replace an entry already there. A
    // repeated call gets our own object back; a foreign object keeps the name and the caller gets
    // null.
    if (present) return present == g_windowServices[which] ? g_windowServices[which] : nullptr;
    OneFieldService* service = OneFieldServiceNew();
    if (!service) return nullptr;
    registry->AddText(name, service, nullptr);
    g_windowServices[which] = service;
    return service;
}

// Both records must agree: the array slot is set and the registry still holds that same object
// under the name.
OneFieldService* WindowService(int which) {
    Dictionary* registry = ServiceRegistryGet();
    if (!registry || which < 0 || which > 1 || !g_windowServices[which]) return nullptr;
    return registry->FindText(WindowServiceName(which)) == g_windowServices[which] ? g_windowServices[which]
                                                                                   : nullptr;
}

void WindowServicesDelete() {
    Dictionary* registry = ServiceRegistryGet();
    for (int which = 0; which < 2; ++which) {
        OneFieldService* service = g_windowServices[which];
        // The slot is cleared before the delete, so WindowService cannot answer a dying object if
        // the destructor's exception routine asks for it.
        g_windowServices[which] = nullptr;
        if (!service) continue;
        // The entry is taken out only when it is ours, and before the delete, so the registry
        // keeps no dangling pointer. Without a registry the service is still deleted.
        if (registry && registry->FindText(WindowServiceName(which)) == service)
            registry->RemoveText(WindowServiceName(which));
        delete service;
    }
}

}  // namespace drafter

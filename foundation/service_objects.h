// The interfaces through which the program's parts meet in the ServiceRegistry, and the small service
// objects of the registration families.
//
// - ServiceDirectory: the abstract keyed collection from which Dictionary derives. Directories are
//   Dictionaries entered in the ServiceRegistry; callers use only find, add and remove by text and
//   make-iterator through this interface.
// - ServiceEntry: a value found in some directories: it hands out a shared object, or makes new
//   objects from three integers.
// - ServiceEntryObject: the foundation's own entries (made when the services family runs).
// - BufferedServiceObject (also OwnedBufferObject): a service object with one owned block {object,
//   use counter}; each family makes one instance of its own subclass, and the object model's factory
//   derives from it.
// - AbstractReport and its default operations, the module and provider interfaces' common bases.
#pragma once

#include <cstdint>

#include "foundation/object_base.h"

namespace drafter {

class DictionaryIter;

// ---- AbstractReport -------------------------------------------------------------------------------

// Abstract classes whose operations a subclass must supply use these defaults.
class AbstractReport : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(AbstractReport)

// A fatal report naming the object's class (the name taken from its descriptor).
[[noreturn]] void AbstractOperationFatal(const ObjectBase* object);
// The same report through ErrorLogf; returns ErrorLogf's result.
int AbstractOperationLog(const ObjectBase* object);
// Answers 2.
int AbstractOperationTwo();
// The formats of the two reports (%s: the class name).
extern const char* const kAbstractOperationFormat;

// ---- ServiceDirectory -----------------------------------------------------------------------------

class ServiceDirectory : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;

    // The value entered under the name (case-blind), or null.
    virtual ObjectBase* FindText(const char* text) const = 0;
    // Enters value under the name; answers the value it replaced (null when owning or when none).
    virtual ObjectBase* AddText(const char* text, ObjectBase* value, std::uint32_t* outIndex) = 0;
    // Takes the entry out; answers its value (null when owning or when none).
    virtual ObjectBase* RemoveText(const char* text) = 0;
    // A live iterator in the given mode (0 key order, 1 slot order); the caller deletes it.
    virtual DictionaryIter* MakeIterator(int mode) = 0;
};
DRAFTER_DECLARE_CLASS(ServiceDirectory)

// ---- ServiceProvider and ServiceEntry -------------------------------------------------------------

// The common base of the objects that hand out services.
class ServiceProvider : public ObjectBase {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(ServiceProvider)

class ServiceEntry : public ServiceProvider {
public:
    ClassDescriptor* ClassDesc() const override;

    // The entry's object (see the entry class for who owns it), or null.
    virtual ObjectBase* SharedObject() = 0;
    // A new object made from three integers (the caller owns it), or null.
    virtual ObjectBase* Create(int a, int b, int c) = 0;
};
DRAFTER_DECLARE_CLASS(ServiceEntry)

// ---- ServiceEntryObject ---------------------------------------------------------------------------

// The entries the foundation enters in its directories.
class ServiceEntryObject : public ServiceEntry {
public:
    // How the entry's shared object is kept.
    enum class Sharing {
        // Made on the first ask and answered until Forget; the asker that takes it over deletes it
        // and calls Forget (the event hub's listener collection).
        kHandedOverOnce,
        // A new object for every ask; the asker owns it (the object model's service value).
        kNewForEachAsk,
        // Made on the first ask, answered every time and deleted with the entry (the collection of
        // loaded module names).
        kOwnedByEntry,
    };
    using ObjectMaker = ObjectBase* (*)();
    // Without maker: an entry that only creates (its shared object is null).
    ServiceEntryObject() = default;
    ServiceEntryObject(ObjectMaker maker, Sharing sharing) : maker_(maker), sharing_(sharing) {}
    // Deletes the shared object when the entry owns it.
    ~ServiceEntryObject() override;
    ServiceEntryObject(const ServiceEntryObject&) = delete;
    ServiceEntryObject& operator=(const ServiceEntryObject&) = delete;

    ClassDescriptor* ClassDesc() const override;
    ObjectBase* SharedObject() override;
    // A new Dictionary (capacity a, owning b, indexed c); null when allocation fails.
    ObjectBase* Create(int a, int b, int c) override;

    // Forgets object when it is the kept shared object (its taker deleted it).
    void Forget(const ObjectBase* object);
    ObjectBase* Kept() const { return shared_; }

private:
    ObjectMaker maker_ = nullptr;
    Sharing sharing_ = Sharing::kOwnedByEntry;
    ObjectBase* shared_ = nullptr;
};
DRAFTER_DECLARE_CLASS(ServiceEntryObject)

// ---- BufferedServiceObject ------------------------------------------------------------------------

// The owned block: an object (deleted with the block) and a use counter.
struct OwnedBlock {
    ObjectBase* object = nullptr;
    std::int32_t count = 0;
};

// The block's operations (null-safe).
ObjectBase* OwnedBlockObject(const OwnedBlock* block);
// Count up / count down; answer the new count. Counting down never goes below 0.
std::int32_t OwnedBlockCountUp(OwnedBlock* block);
std::int32_t OwnedBlockCountDown(OwnedBlock* block);
// 1 when the counter is 0.
int OwnedBlockIsZero(const OwnedBlock* block);

class BufferedServiceObject : public ObjectBase {
public:
    // Makes the block (object null, counter 0); null when allocation fails.
    BufferedServiceObject();
    // Deletes the block's object and frees the block.
    ~BufferedServiceObject() override;
    BufferedServiceObject(const BufferedServiceObject&) = delete;
    BufferedServiceObject& operator=(const BufferedServiceObject&) = delete;

    ClassDescriptor* ClassDesc() const override;

    OwnedBlock* Block() const { return block_; }
    ObjectBase* Object() const { return OwnedBlockObject(block_); }
    std::int32_t CountUp() { return OwnedBlockCountUp(block_); }
    std::int32_t CountDown() { return OwnedBlockCountDown(block_); }
    int IsZero() const { return OwnedBlockIsZero(block_); }

private:
    OwnedBlock* block_ = nullptr;
};
// Registered as BufferedService: the foundation family's buffered object.
extern ClassDescriptor* g_BufferedServiceClassDesc;
ClassDescriptor* BufferedServiceClassRegister();
ClassDescriptor* BufferedServiceClassDesc();
ObjectBase* BufferedServiceFactory();
template <>
struct ClassTraits<BufferedServiceObject> {
    static ClassDescriptor* Desc() { return g_BufferedServiceClassDesc; }
};

// The name other subsystems use for the class with one owned block.
using OwnedBufferObject = BufferedServiceObject;

// The buffered objects of the services, support and late families (they add only their class).
class ServicesBufferedObject : public BufferedServiceObject {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(ServicesBufferedObject)

class SupportBufferedObject : public BufferedServiceObject {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(SupportBufferedObject)

class LateBufferedObject : public BufferedServiceObject {
public:
    ClassDescriptor* ClassDesc() const override;
};
DRAFTER_DECLARE_CLASS(LateBufferedObject)

// ---- OneFieldService ------------------------------------------------------------------------------

// The two service objects the window side makes at main-window creation: one pointer field.
class OneFieldService : public ObjectBase {
public:
    OneFieldService() = default;
    // Calls the exception routine when the field is still set.
    ~OneFieldService() override;
    OneFieldService(const OneFieldService&) = delete;
    OneFieldService& operator=(const OneFieldService&) = delete;

    void* field = nullptr;
};
// The class library's exception routine (installed by the window side); null calls nothing.
using ServiceExceptionRoutine = void (*)();
ServiceExceptionRoutine ServiceExceptionRoutineSet(ServiceExceptionRoutine routine);
// Makes a OneFieldService; calls the exception routine and answers null when allocation fails.
OneFieldService* OneFieldServiceNew();
// The two window services (which 0: kWindowFirstServiceName, the frame-event service; 1:
// kWindowSecondServiceName): made and registered under their names → the object; the one made before when
// it is still registered; null when it cannot be made or another object holds the name.
OneFieldService* WindowServiceRegister(int which);
// The registered window service, or null.
OneFieldService* WindowService(int which);
// Removes both from the service registry and deletes them (shut-down, before the registry goes).
void WindowServicesDelete();

}  // namespace drafter

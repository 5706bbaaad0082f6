// The object factory: makes the implementation of each public class and binds public objects to them.
//
// The one ObjectFactory is made by the object-model start-up, installed as ObjectFactoryInstance and
// published in the object-services directory so that plug-in code finds it by name. It is a buffered
// service object (the service class with one owned block) that implements the public layer's factory
// interface: the implementation-of accessors, bind and destroy of that interface, and one create
// operation per public class.
//
// Implementations are allocated with MemAllocTracked (from the ObjectPool, made when paging starts up)
// and constructed with the public object; the database implementation comes from MemAllocObject. An
// allocation that fails gives null and runs no constructor. Public classes whose implementation class
// is not built yet get null as well.
#pragma once

#include <new>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "foundation/memory.h"
#include "foundation/service_objects.h"

namespace drafter {

class ObjectFactory : public BufferedServiceObject, public ApiFactoryInterface {
public:
    ObjectFactory() = default;
    ~ObjectFactory() override;
    ObjectFactory(const ObjectFactory&) = delete;
    ObjectFactory& operator=(const ObjectFactory&) = delete;

    // The create operation of the public class cls for the public object being constructed.
    DbObjectImpl* Create(ApiClass cls, ApiObject* object) override;
    // The database implementation (MemAllocObject); null when memory runs out.
    DatabaseImplInterface* CreateDatabase(ApiDatabase* database) override;

    // Create operations of the public classes built so far.
    // ApiObject: a bare DbObjectImpl.
    DbObjectImpl* CreateObjectImpl(ApiObject* object);
};

// Constructs an implementation of class T for the public object in MemAllocTracked storage; null,
// without running the constructor, when the allocation fails.
template <typename T>
T* ImplNewTracked(ApiObject* object) {
    void* storage = MemAllocTracked(sizeof(T));
    if (!storage) return nullptr;
    return ::new (storage) T(object);
}

// The factory operations by their own names, on the installed factory (ObjectFactoryInstance, which
// must exist).
// A public object's implementation (the read accessor; the write accessor answers the same).
DbObjectImpl* FactoryImplOf(const ApiObject* object);
// The create operation of a public class.
DbObjectImpl* ObjectFactoryCreate(ApiClass cls, ApiObject* object);
// Deletes an implementation through its deleting destructor; null does nothing.
void FactoryDestroyImpl(DbObjectImpl* impl);

// The maker of the implementation of a public class whose implementation lives in a higher folder
// (entities/, modelling/): constructs it for the public object; null when memory runs out.
using ApiImplMaker = DbObjectImpl* (*)(ApiObject* object);
// Installs the maker of a class (null removes it) and returns the previous one. Until a maker is
// installed the factory's create operation of that class gives null.
ApiImplMaker ObjectFactoryMakerInstall(ApiClass cls, ApiImplMaker maker);
// The installed maker of a class; null when none is.
ApiImplMaker ObjectFactoryMaker(ApiClass cls);

}  // namespace drafter

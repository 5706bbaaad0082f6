// The object factory.
#include "database/object_factory.h"

#include "database/database_impl.h"
#include "database/dictionary_impl.h"
#include "database/entity_impl.h"
#include "foundation/fatal.h"

namespace drafter {

namespace {
ApiFactoryInterface* RequireFactory() {
    ApiFactoryInterface* factory = ObjectFactoryInstance();
    if (!factory) FatalReport("%s(%d): %s", __FILE__, __LINE__, "no object factory");
    return factory;
}
}  // namespace

ObjectFactory::~ObjectFactory() = default;

DbObjectImpl* ObjectFactory::Create(ApiClass cls, ApiObject* object) {
    switch (cls) {
        case ApiClass::kObject:
            return CreateObjectImpl(object);
        case ApiClass::kEntity:
            return EntityImplCreate(object);
        case ApiClass::kDictionary:
            return DictionaryImplCreate(object);
        default:
            // The implementation classes of the other public classes are added with their classes.
            return nullptr;
    }
}

DatabaseImplInterface* ObjectFactory::CreateDatabase(ApiDatabase* database) {
    // MemAllocObject storage (the class-level new); null when it cannot be had.
    return new DatabaseImpl(database);
}

DbObjectImpl* ObjectFactory::CreateObjectImpl(ApiObject* object) {
    return ImplNewTracked<DbObjectImpl>(object);
}

DbObjectImpl* FactoryImplOf(const ApiObject* object) {
    return RequireFactory()->ImplOfForRead(object);
}

DbObjectImpl* ObjectFactoryCreate(ApiClass cls, ApiObject* object) {
    return RequireFactory()->Create(cls, object);
}

void FactoryDestroyImpl(DbObjectImpl* impl) {
    if (!impl) return;
    RequireFactory()->DestroyImpl(impl);
}

}  // namespace drafter

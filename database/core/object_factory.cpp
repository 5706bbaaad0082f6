// The object factory.
#include "database/core/object_factory.h"

#include "database/core/database_impl.h"
#include "database/core/dictionary_impl.h"
#include "database/entity/entity_impl.h"
#include "database/tables/mline_style_impl.h"
#include "database/tables/symbol_table.h"
#include "foundation/fatal.h"

namespace drafter {

namespace {
// The free functions that act on the installed factory get it here, and they use the result
// without a null test of their own. Calling one before ObjectModelStartup has installed a factory,
// or after the shut-down has uninstalled it, therefore ends in the fatal report.
ApiFactoryInterface* RequireFactory() {
    ApiFactoryInterface* factory = ObjectFactoryInstance();
    if (!factory) FatalReport("%s(%d): %s", __FILE__, __LINE__, "no object factory");
    return factory;
}
}  // namespace

ObjectFactory::~ObjectFactory() = default;

// The switch fixes which classes are built here. A maker installed for a class that has its own
// case is never consulted, because only the default branch looks at the maker table. The result
// can be null, either from a failed allocation or from a class that has no maker, so callers must
// test it.
DbObjectImpl* ObjectFactory::Create(ApiClass cls, ApiObject* object) {
    switch (cls) {
        case ApiClass::kObject:
            return CreateObjectImpl(object);
        case ApiClass::kEntity:
            return EntityImplCreate(object);
        case ApiClass::kBlockBegin:
            return EntityBlockBeginImplCreate(object);
        case ApiClass::kBlockEnd:
            return EntityBlockEndImplCreate(object);
        case ApiClass::kDictionary:
            return DictionaryImplCreate(object);
        case ApiClass::kMlineStyle:
            return ImplNewTracked<MlineStyleImpl>(object);
        // Symbol tables and their records, by record kind.
        case ApiClass::kBlockTable:
            // All the symbol tables share one create function, and the record kind alone tells
            // them apart. A table and its records must pass the same kind: kBlockTable here and
            // kBlockRecord further down both use kRecordKindBlock.
            return SymbolTableImplCreate(object, kRecordKindBlock);
        case ApiClass::kLayerTable:
            return SymbolTableImplCreate(object, kRecordKindLayer);
        case ApiClass::kTextStyleTable:
            return SymbolTableImplCreate(object, kRecordKindTextStyle);
        case ApiClass::kFourthTable:
            return SymbolTableImplCreate(object, kRecordKindFourth);
        case ApiClass::kLinetypeTable:
            return SymbolTableImplCreate(object, kRecordKindLinetype);
        case ApiClass::kViewTable:
            return SymbolTableImplCreate(object, kRecordKindView);
        case ApiClass::kUcsTable:
            return SymbolTableImplCreate(object, kRecordKindUcs);
        case ApiClass::kViewportTable:
            return SymbolTableImplCreate(object, kRecordKindViewport);
        case ApiClass::kAppIdTable:
            return SymbolTableImplCreate(object, kRecordKindAppId);
        case ApiClass::kDimStyleTable:
            return SymbolTableImplCreate(object, kRecordKindDimStyle);
        case ApiClass::kViewportNumberTable:
            return SymbolTableImplCreate(object, kRecordKindViewportNumber);
        case ApiClass::kBlockRecord:
            return TableRecordImplCreate(object, kRecordKindBlock);
        case ApiClass::kLayerRecord:
            return TableRecordImplCreate(object, kRecordKindLayer);
        case ApiClass::kTextStyleRecord:
            return TableRecordImplCreate(object, kRecordKindTextStyle);
        case ApiClass::kFourthRecord:
            return TableRecordImplCreate(object, kRecordKindFourth);
        case ApiClass::kLinetypeRecord:
            return TableRecordImplCreate(object, kRecordKindLinetype);
        case ApiClass::kViewRecord:
            return TableRecordImplCreate(object, kRecordKindView);
        case ApiClass::kUcsRecord:
            return TableRecordImplCreate(object, kRecordKindUcs);
        case ApiClass::kViewportRecord:
            return TableRecordImplCreate(object, kRecordKindViewport);
        case ApiClass::kAppIdRecord:
            return TableRecordImplCreate(object, kRecordKindAppId);
        case ApiClass::kDimStyleRecord:
            return TableRecordImplCreate(object, kRecordKindDimStyle);
        case ApiClass::kViewportNumberRecord:
            return TableRecordImplCreate(object, kRecordKindViewportNumber);
        default: {
            // Classes implemented in higher folders: through their installed maker, else none.
            const ApiImplMaker maker = ObjectFactoryMaker(cls);
            // The lookup checks the range of cls itself, so a value outside the enumeration also
            // ends in null here instead of reading past the table.
            return maker ? maker(object) : nullptr;
        }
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

// The call is virtual on whichever factory is installed, so a replacement factory receives it in
// place of ObjectFactory.
DbObjectImpl* ObjectFactoryCreate(ApiClass cls, ApiObject* object) {
    return RequireFactory()->Create(cls, object);
}

namespace object_factory_detail {
// One slot per class value, all null at first. The table belongs to the program and not to a
// factory object, so deleting the factory leaves the installed makers in place.
ApiImplMaker g_implMakers[static_cast<int>(ApiClass::kCount)] = {};
bool ValidClass(ApiClass cls) {
    return static_cast<int>(cls) >= 0 && cls < ApiClass::kCount;
}
}  // namespace object_factory_detail

// The returned maker lets a caller put the earlier one back. Installing A in an empty slot gives
// null, installing B then gives A, and installing null gives B and empties the slot. Null also
// answers a class out of range, where nothing is stored.
ApiImplMaker ObjectFactoryMakerInstall(ApiClass cls, ApiImplMaker maker) {
    if (!object_factory_detail::ValidClass(cls)) return nullptr;
    ApiImplMaker& slot = object_factory_detail::g_implMakers[static_cast<int>(cls)];
    const ApiImplMaker previous = slot;
    slot = maker;
    return previous;
}

// Needs no installed factory, unlike the create and destroy functions.
ApiImplMaker ObjectFactoryMaker(ApiClass cls) {
    if (!object_factory_detail::ValidClass(cls)) return nullptr;
    return object_factory_detail::g_implMakers[static_cast<int>(cls)];
}

void FactoryDestroyImpl(DbObjectImpl* impl) {
    // Tested before the factory is required, so a null implementation is accepted even when no
    // factory is installed. A real one must be destroyed while a factory is still in place.
    if (!impl) return;
    RequireFactory()->DestroyImpl(impl);
}

}  // namespace drafter

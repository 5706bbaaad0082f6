// Object-model start-up and shut-down, the descriptors of the persistent classes, the model pools.
#include "database/core/object_model.h"

#include <cstring>
#include <iterator>

#include "database/core/db_object_root.h"
#include "database/filing/filer.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_services.h"
#include "database/filing/stream_filer.h"
#include "foundation/class_families.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/registry_names.h"
#include "foundation/service_hub.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"

namespace drafter {

// ---- Descriptor slots -----------------------------------------------------------------------------

namespace {
// The application name that every concrete model class carries.
constexpr const char* kModelApplicationName = "Drafter";
}  // namespace

// A slot, its idempotent registration (name, base name, value 0, create function, record name,
// application name) and its getter.
#define DRAFTER_MODEL_SLOT_DEFINE(Name, registered, base, create, record, application)                    \
    DescriptorSlot g_##Name##ClassDesc = nullptr;                                                         \
    ClassDescriptor* Name##ClassRegister() {                                                              \
        return ClassRegisterInto(&g_##Name##ClassDesc, registered, base, 0, create, record, application); \
    }                                                                                                     \
    ClassDescriptor* Name##ClassDesc() {                                                                  \
        return g_##Name##ClassDesc;                                                                       \
    }

// An abstract class or interface: no create function, no record or application name.
#define DRAFTER_MODEL_INTERFACE(Name, registered, base) \
    DRAFTER_MODEL_SLOT_DEFINE(Name, registered, base, nullptr, nullptr, nullptr)

// A concrete persistent class: record and application name; its create function makes the public object
// of the class (ModelClassInstanceMake), null while that class or its implementation maker is missing.
namespace object_model_detail {
template <DescriptorSlot* Slot>
ObjectBase* ModelClassInstance() {
    return ModelClassInstanceMake(*Slot);
}
}  // namespace object_model_detail
#define DRAFTER_MODEL_CLASS(Name, registered, base, record)                                        \
    DRAFTER_MODEL_SLOT_DEFINE(Name, registered, base,                                               \
                              &object_model_detail::ModelClassInstance<&g_##Name##ClassDesc>, record, \
                              kModelApplicationName)

// Interfaces.
DRAFTER_MODEL_INTERFACE(EntityComplexImpl, "ApiComplexEntity", "ApiEntity")
DRAFTER_MODEL_INTERFACE(ObjectIterator, "ObjectIterator", "ObjectBase")
DRAFTER_MODEL_INTERFACE(Curve, "ApiCurve", "ApiEntity")

// Entity classes.
DRAFTER_MODEL_CLASS(EntityMultilineImpl, "ApiMultiline", "ApiEntity", "Multiline")
DRAFTER_MODEL_CLASS(EntityFormattedTextImpl, "ApiMText", "ApiEntity", "FormattedText")
DRAFTER_MODEL_CLASS(EntityTextImpl, "ApiText", "ApiEntity", "Text")
DRAFTER_MODEL_CLASS(EntityAttributeImpl, "ApiAttribute", "ApiText", "Attribute")
DRAFTER_MODEL_CLASS(EntityAttributeDefImpl, "ApiAttributeDef", "ApiText", "AttributeDefinition")
DRAFTER_MODEL_CLASS(EntityBlockBeginImpl, "ApiBlockBegin", "ApiEntity", "BlockBegin")
DRAFTER_MODEL_CLASS(EntityBlockEndImpl, "ApiBlockEnd", "ApiEntity", "BlockEnd")
DRAFTER_MODEL_CLASS(EntitySeqEndImpl, "ApiSequenceEnd", "ApiEntity", "SequenceEnd")
DRAFTER_MODEL_CLASS(EntityBlockRefImpl, "ApiBlockReference", "ApiEntity", "BlockReference")
DRAFTER_MODEL_CLASS(EntityBlockRefArrayImpl, "ApiBlockRefArray", "ApiBlockReference", "BlockReferenceArray")
DRAFTER_MODEL_CLASS(EntityVertexBaseImpl, "ApiVertex", "ApiEntity", "Vertex")
DRAFTER_MODEL_CLASS(EntityVertex2dImpl, "ApiVertex2d", "ApiVertex", "Vertex2d")
DRAFTER_MODEL_CLASS(EntityVertex3dImpl, "ApiVertex3d", "ApiVertex", "Vertex3d")
DRAFTER_MODEL_CLASS(EntityMeshVertexImpl, "ApiPolygonMeshVertex", "ApiVertex", "PolygonMeshVertex")
DRAFTER_MODEL_CLASS(EntityFaceMeshVertexImpl, "ApiPolyFaceMeshVertex", "ApiVertex", "PolyFaceMeshVertex")
DRAFTER_MODEL_CLASS(EntityPolyFaceRecordImpl, "ApiPolyFaceRecord", "ApiVertex", "PolyFaceRecord")
DRAFTER_MODEL_CLASS(EntityPolyline2dImpl, "ApiPolyline2d", "ApiCurve", "Polyline2d")
DRAFTER_MODEL_CLASS(EntityPolyline3dImpl, "ApiPolyline3d", "ApiCurve", "Polyline3d")
DRAFTER_MODEL_CLASS(EntityArcImpl, "ApiArc", "ApiCurve", "Arc")
DRAFTER_MODEL_CLASS(EntityCircleImpl, "ApiCircle", "ApiCurve", "Circle")
DRAFTER_MODEL_CLASS(EntityLineImpl, "ApiLine", "ApiCurve", "Line")
DRAFTER_MODEL_CLASS(EntityDimensionImpl, "ApiDimension", "ApiEntity", "Dimension")
DRAFTER_MODEL_CLASS(EntityDimOrdinateImpl, "ApiDimOrdinate", "ApiDimension", "OrdinateDimension")
DRAFTER_MODEL_CLASS(EntityDimRotatedImpl, "ApiDimRotated", "ApiDimension", "RotatedDimension")
DRAFTER_MODEL_CLASS(EntityDimAlignedImpl, "ApiDimAligned", "ApiDimension", "AlignedDimension")
DRAFTER_MODEL_CLASS(EntityDimAngularPointsImpl, "ApiDimAngularPoints", "ApiDimension",
                    "AngularPointsDimension")
DRAFTER_MODEL_CLASS(EntityDimAngularLinesImpl, "ApiDimAngularLines", "ApiDimension", "AngularLinesDimension")
DRAFTER_MODEL_CLASS(EntityDimRadiusImpl, "ApiDimRadius", "ApiDimension", "RadiusDimension")
DRAFTER_MODEL_CLASS(EntityDimDiameterImpl, "ApiDimDiameter", "ApiDimension", "DiameterDimension")
DRAFTER_MODEL_CLASS(EntityPointImpl, "ApiPoint", "ApiEntity", "Point")
DRAFTER_MODEL_CLASS(EntityFaceImpl, "ApiFace", "ApiEntity", "Face")
DRAFTER_MODEL_CLASS(EntityPolyFaceMeshImpl, "ApiPolyFaceMesh", "ApiEntity", "PolyFaceMesh")
DRAFTER_MODEL_CLASS(EntityPolyMeshImpl, "ApiPolygonMesh", "ApiEntity", "PolygonMesh")
DRAFTER_MODEL_CLASS(EntityQuadVariantImpl, "ApiQuadrangleVariant", "ApiEntity", "QuadrangleVariant")
DRAFTER_MODEL_CLASS(EntityQuadImpl, "ApiQuadrangle", "ApiEntity", "Quadrangle")
DRAFTER_MODEL_CLASS(EntityShapeImpl, "ApiShape", "ApiEntity", "Shape")
DRAFTER_MODEL_CLASS(EntityViewportImpl, "ApiViewport", "ApiEntity", "Viewport")
DRAFTER_MODEL_CLASS(EntityToleranceFrameImpl, "ApiToleranceFrame", "ApiEntity", "ToleranceFrame")
DRAFTER_MODEL_CLASS(EntityLeaderImpl, "ApiLeader", "ApiCurve", "Leader")

// Further classes.
DRAFTER_MODEL_CLASS(GroupObjectImpl, "ApiGroup", "ApiObject", "Group")
DRAFTER_MODEL_INTERFACE(EntityIterator, "EntityIterator", "ObjectIterator")
DRAFTER_MODEL_INTERFACE(MemoryFiler, "MemoryFiler", "FilerBase")
DRAFTER_MODEL_INTERFACE(UndoSnapshotFiler, "UndoSnapshotFiler", "MemoryFiler")
DRAFTER_MODEL_INTERFACE(FilerStub, "FilerStub", "FilerBase")
DRAFTER_MODEL_INTERFACE(GroupCodeFiler, "GroupCodeFiler", "FilerStub")
DRAFTER_MODEL_INTERFACE(DictionaryIterator, "DictionaryIterator", "ObjectIterator")
DRAFTER_MODEL_CLASS(EntityOleFrameImpl, "ApiOleFrame", "ApiEntity", "EmbeddedFrame")
DRAFTER_MODEL_INTERFACE(ObjectReader, "ObjectReader", "FilerBase")
DRAFTER_MODEL_CLASS(ExtDataStore, "ExtDataStore", "ObjectBase", "ExtendedData")
DRAFTER_MODEL_CLASS(ServiceLinkedObjectImpl, "ApiServiceLinkedObject", "ApiObject", "ServiceLinkedObject")
// The proxies are made through the makers the drawing-file layer installs (ProxyMakersSet).
namespace object_model_detail {
ProxyMaker g_proxyEntityMaker = nullptr;
ProxyMaker g_proxyObjectMaker = nullptr;
ObjectBase* ProxyEntityMake() {
    return g_proxyEntityMaker != nullptr ? g_proxyEntityMaker() : nullptr;
}
ObjectBase* ProxyObjectMake() {
    return g_proxyObjectMaker != nullptr ? g_proxyObjectMaker() : nullptr;
}
}  // namespace object_model_detail
void ProxyMakersSet(ProxyMaker entityMaker, ProxyMaker objectMaker) {
    object_model_detail::g_proxyEntityMaker = entityMaker;
    object_model_detail::g_proxyObjectMaker = objectMaker;
}
DRAFTER_MODEL_SLOT_DEFINE(ProxyEntity, "ProxyEntity", "ApiEntity", &object_model_detail::ProxyEntityMake,
                          "ProxyEntity", kModelApplicationName)
DRAFTER_MODEL_SLOT_DEFINE(ProxyObject, "ProxyObject", "ApiObject", &object_model_detail::ProxyObjectMake,
                          "ProxyObject", kModelApplicationName)

// Tables and records without a public class yet.
DRAFTER_MODEL_CLASS(FourthTableImpl, "ApiFourthTable", "ApiSymbolTable", "FourthTable")
DRAFTER_MODEL_CLASS(ViewportNumberTableImpl, "ApiViewportNumberTable", "ApiSymbolTable",
                    "ViewportNumberTable")
DRAFTER_MODEL_CLASS(FourthRecordImpl, "ApiFourthRecord", "ApiTableRecord", "FourthRecord")
DRAFTER_MODEL_CLASS(ViewRecordImpl, "ApiViewRecord", "ApiViewRecordBase", "ViewRecord")
DRAFTER_MODEL_CLASS(UcsRecordImpl, "ApiUcsRecord", "ApiTableRecord", "UcsRecord")
DRAFTER_MODEL_CLASS(ViewportNumberRecordImpl, "ApiViewportNumberRecord", "ApiTableRecord",
                    "ViewportNumberRecord")

// The last four.
DRAFTER_MODEL_CLASS(EntityConstructionLineImpl, "ApiConstructionLine", "ApiCurve", "ConstructionLine")
DRAFTER_MODEL_CLASS(EntityRayImpl, "ApiRay", "ApiCurve", "Ray")
DRAFTER_MODEL_INTERFACE(SubEntityIterator, "SubEntityIterator", "EntityIterator")
DRAFTER_MODEL_INTERFACE(DatabaseReactor, "DatabaseReactor", "ObjectReactor")

#undef DRAFTER_MODEL_CLASS
#undef DRAFTER_MODEL_INTERFACE
#undef DRAFTER_MODEL_SLOT_DEFINE

// The five model-entity slots (filled by the modelling bridge's register routines).
DescriptorSlot g_BodyClass35Desc = nullptr;
DescriptorSlot g_BodyClass36Desc = nullptr;
DescriptorSlot g_BodyClass37Desc = nullptr;
DescriptorSlot g_BodyClass38Desc = nullptr;
DescriptorSlot g_BodyClass39Desc = nullptr;

ClassDescriptor* BodyClass35Desc() {
    return g_BodyClass35Desc;
}
ClassDescriptor* BodyClass36Desc() {
    return g_BodyClass36Desc;
}
ClassDescriptor* BodyClass37Desc() {
    return g_BodyClass37Desc;
}
ClassDescriptor* BodyClass38Desc() {
    return g_BodyClass38Desc;
}
ClassDescriptor* BodyClass39Desc() {
    return g_BodyClass39Desc;
}

// ---- The registration order -------------------------------------------------------------------------

namespace {

using RegisterRoutine = ClassDescriptor* (*)();

// One step of the order: the slot, and the routine that fills it (null for the model-entity classes,
// which the modelling bridge's hook registers together).
struct ModelClassStep {
    DescriptorSlot* slot;
    RegisterRoutine registerRoutine;
};

#define STEP(Name) \
    { &g_##Name##ClassDesc, &Name##ClassRegister }

constexpr ModelClassStep kModelClassOrder[] = {
    // Twelve interfaces.
    STEP(FilerBase),
    STEP(DbObjectImpl),
    STEP(ApiEntity),  // the entity interface (EntityClassDesc)
    STEP(ApiDatabase),
    STEP(EntityComplexImpl),
    STEP(ApiObject),  // the root of every database object
    STEP(ObjectReactorList),
    STEP(ObjectReactor),
    STEP(PersistentReactorEntry),
    STEP(ObjectReactorIter),
    STEP(ObjectIterator),
    STEP(Curve),
    // Entity classes and the multiline style.
    STEP(EntityMultilineImpl),
    STEP(EntityFormattedTextImpl),
    STEP(EntityTextImpl),
    STEP(EntityAttributeImpl),
    STEP(EntityAttributeDefImpl),
    STEP(EntityBlockBeginImpl),
    STEP(EntityBlockEndImpl),
    STEP(EntitySeqEndImpl),
    STEP(EntityBlockRefImpl),
    STEP(EntityBlockRefArrayImpl),
    STEP(EntityVertexBaseImpl),
    STEP(EntityVertex2dImpl),
    STEP(EntityVertex3dImpl),
    STEP(EntityMeshVertexImpl),
    STEP(EntityFaceMeshVertexImpl),
    STEP(EntityPolyFaceRecordImpl),
    STEP(EntityPolyline2dImpl),
    STEP(EntityPolyline3dImpl),
    STEP(EntityArcImpl),
    STEP(EntityCircleImpl),
    STEP(EntityLineImpl),
    STEP(EntityDimensionImpl),
    STEP(EntityDimOrdinateImpl),
    STEP(EntityDimRotatedImpl),
    STEP(EntityDimAlignedImpl),
    STEP(EntityDimAngularPointsImpl),
    STEP(EntityDimAngularLinesImpl),
    STEP(EntityDimRadiusImpl),
    STEP(EntityDimDiameterImpl),
    STEP(EntityPointImpl),
    STEP(EntityFaceImpl),
    STEP(EntityPolyFaceMeshImpl),
    STEP(EntityPolyMeshImpl),
    STEP(EntityQuadVariantImpl),
    STEP(EntityQuadImpl),
    STEP(EntityShapeImpl),
    STEP(EntityViewportImpl),
    STEP(EntityToleranceFrameImpl),
    STEP(EntityLeaderImpl),
    STEP(ApiMlineStyle),  // MlineStyleImpl
    // The five model-entity classes of the modelling bridge.
    {&g_BodyClass35Desc, nullptr},
    {&g_BodyClass36Desc, nullptr},
    {&g_BodyClass37Desc, nullptr},
    {&g_BodyClass38Desc, nullptr},
    {&g_BodyClass39Desc, nullptr},
    // Fifteen further classes.
    STEP(GroupObjectImpl),
    STEP(EntityIterator),
    STEP(MemoryFiler),
    STEP(UndoSnapshotFiler),
    STEP(StreamFiler),
    STEP(FilerStub),
    STEP(GroupCodeFiler),
    STEP(ApiDictionary),  // DictionaryImpl
    STEP(DictionaryIterator),
    STEP(EntityOleFrameImpl),
    STEP(ObjectReader),
    STEP(ExtDataStore),
    STEP(ServiceLinkedObjectImpl),
    STEP(ProxyEntity),
    STEP(ProxyObject),
    // Symbol tables: the table base and twelve tables.
    STEP(ApiSymbolTable),  // SymbolTableImpl
    STEP(ApiBlockTable),
    STEP(ApiLayerTable),
    STEP(ApiTextStyleTable),
    STEP(FourthTableImpl),
    STEP(ApiLinetypeTable),
    STEP(ApiViewTableBase),  // ViewTableBaseImpl
    STEP(ApiViewTable),
    STEP(ApiUcsTable),
    STEP(ApiViewportTable),
    STEP(ApiAppIdTable),
    STEP(ApiDimStyleTable),
    STEP(ViewportNumberTableImpl),
    // Records: the record base, the block record and eleven further records.
    STEP(ApiTableRecord),  // TableRecordImpl
    STEP(ApiBlockRecord),
    STEP(ApiLayerRecord),
    STEP(ApiTextStyleRecord),
    STEP(FourthRecordImpl),
    STEP(ApiLinetypeRecord),
    STEP(ApiViewRecordBase),  // ViewTableRecordImpl
    STEP(ViewRecordImpl),
    STEP(UcsRecordImpl),
    STEP(ApiViewportRecord),
    STEP(ApiAppIdRecord),
    STEP(ApiDimStyleRecord),
    STEP(ViewportNumberRecordImpl),
    // The last four.
    STEP(EntityConstructionLineImpl),
    STEP(EntityRayImpl),
    STEP(SubEntityIterator),
    STEP(DatabaseReactor),
};

#undef STEP

static_assert(std::size(kModelClassOrder) == kObjectModelClassCount);
// The modelling bridge's five stand together, without routines of their own.
static_assert(kModelClassOrder[kObjectModelBodyClassFirst].slot == &g_BodyClass35Desc &&
              kModelClassOrder[kObjectModelBodyClassFirst + 4].slot == &g_BodyClass39Desc);

// ---- Hooks and model-wide state ---------------------------------------------------------------------

BodyClassesRegisterHook g_bodyClassesRegister = nullptr;
KernelHook g_kernelStartup = nullptr;
KernelHook g_kernelShutdown = nullptr;
DrawingDatabaseDestroyHook g_drawingDatabaseDestroy = nullptr;

// Between a start-up and its shut-down (a second start-up, as a family run again, does nothing).
bool g_modelStarted = false;
ObjectFactory* g_factory = nullptr;
MemoryFiler* g_modelCopyFiler = nullptr;
ObjectBase* g_modelServiceValue = nullptr;

// The two model-wide words kept beside the factory: the paging layer's shortage callback and the
// model counter. Both belong to one run of the object model and are cleared by its shut-down.
MemoryShortageHandler g_shortageHandler = nullptr;
std::uint32_t g_modelCounter = 0;

Pool* g_itemPool = nullptr;

void KernelStartupCall() {
    if (g_kernelStartup) g_kernelStartup();
}

void KernelShutdownCall() {
    if (g_kernelShutdown) g_kernelShutdown();
}

}  // namespace

ClassDescriptor* ObjectModelClassDesc(std::size_t index) {
    if (index >= kObjectModelClassCount) return nullptr;
    return *kModelClassOrder[index].slot;
}

BodyClassesRegisterHook BodyClassesRegisterHookSet(BodyClassesRegisterHook hook) {
    BodyClassesRegisterHook previous = g_bodyClassesRegister;
    g_bodyClassesRegister = hook;
    return previous;
}

void BodyClassesRegister() {
    if (g_bodyClassesRegister) g_bodyClassesRegister();
}

void ObjectModelKernelHooksSet(KernelHook startup, KernelHook shutdown) {
    g_kernelStartup = startup;
    g_kernelShutdown = shutdown;
}

DrawingDatabaseDestroyHook DrawingDatabaseDestroyHookSet(DrawingDatabaseDestroyHook hook) {
    DrawingDatabaseDestroyHook previous = g_drawingDatabaseDestroy;
    g_drawingDatabaseDestroy = hook;
    return previous;
}

void DrawingDatabaseDestroy() {
    if (g_drawingDatabaseDestroy) g_drawingDatabaseDestroy();
}

MemoryFiler* ModelCopyFiler() {
    return g_modelCopyFiler;
}

ObjectBase* ModelServiceValue() {
    return g_modelServiceValue;
}

// ---- Start-up and shut-down ---------------------------------------------------------------------------

void ObjectModelStartup() {
    if (g_modelStarted) return;
    // 1. The model's service value, from its entry in the model's service directory. Both are made by
    // the registry's start-up; without them the program cannot go on.
    ServiceEntry* entry = ServiceEntryFind(kModelServiceDirectoryName, kModelServiceEntryName);
    if (!entry) {
        FatalReport("%s(%d): no model service entry %s in %s", __FILE__, __LINE__, kModelServiceEntryName,
                    kModelServiceDirectoryName);
    }
    g_modelServiceValue = entry->SharedObject();

    // 2. The solid-modelling kernel.
    KernelStartupCall();

    // 3. The descriptors, in their fixed order; the modelling bridge registers its five together.
    for (std::size_t i = 0; i < kObjectModelClassCount; ++i) {
        const ModelClassStep& step = kModelClassOrder[i];
        if (step.registerRoutine) {
            step.registerRoutine();
        } else if (i == kObjectModelBodyClassFirst) {
            BodyClassesRegister();
        }
    }

    // 4. Bases by name.
    ClassResolveAll();

    // 5. The copy filer (null when it cannot be allocated).
    g_modelCopyFiler = new MemoryFiler();

    // 6. The factory (null when it cannot be allocated).
    g_factory = new ObjectFactory();
    ObjectFactoryInstall(g_factory);

    // 7. Published under its service name.
    if (g_factory) {
        if (ServiceDirectory* directory = ServiceDirectoryFind(kObjectFactoryDirectoryName)) {
            directory->AddText(kObjectFactoryServiceName, g_factory, nullptr);
        }
    }
    // Records read from a drawing file end in the object's own binary read.
    DbObjectRootInstallReaderHook();
    g_modelStarted = true;
}

void ObjectModelShutdown() {
    if (!g_modelStarted) return;
    g_modelStarted = false;
    // 1. The event hub's database operation with the current database.
    ServiceCallWithDatabase();
    // 2. The current drawing's database.
    DrawingDatabaseDestroy();
    // 3. The two model-wide words.
    g_shortageHandler = nullptr;
    g_modelCounter = 0;
    // 4. The factory leaves the directory.
    if (ServiceDirectory* directory = ServiceDirectoryFind(kObjectFactoryDirectoryName)) {
        directory->RemoveText(kObjectFactoryServiceName);
    }
    // 5. Factory, copy filer and service value.
    if (g_factory) {
        // Uninstalled only when it is still the installed one (a test may have put its own in place).
        if (ObjectFactoryInstance() == g_factory) ObjectFactoryInstall(nullptr);
        delete g_factory;
        g_factory = nullptr;
    }
    if (g_modelCopyFiler) {
        delete g_modelCopyFiler;
        g_modelCopyFiler = nullptr;
    }
    if (g_modelServiceValue) {
        delete g_modelServiceValue;
        g_modelServiceValue = nullptr;
    }
    // The cached undo-snapshot filers go with the model.
    SnapshotFilerCacheShutdown();
    // 6. The kernel.
    KernelShutdownCall();
}

void ObjectModelFamilyInstall() {
    ObjectModelFamilySet(&ObjectModelStartup);
}

// ---- Object-model memory ------------------------------------------------------------------------------

void ObjectPoolCreate() {
    if (ObjectPool()) return;
    Pool* pool = PoolCreateDefault(kModelPoolFlags);
    if (!pool) return;
    PoolSetFixedSize(pool, kObjectPoolFixedSize);
    ObjectPoolSet(pool);
}

void ObjectPoolDestroy() {
    Pool* pool = ObjectPool();
    if (!pool) return;
    if (PoolCount(pool) != 0) return;  // live blocks: kept
    PoolDestroy(pool);
    ObjectPoolSet(nullptr);
}

void ItemPoolCreate() {
    if (g_itemPool) return;
    g_itemPool = PoolCreateFixed(kItemBlockSize, kItemPoolInitialCount, kModelPoolFlags);
}

int ItemPoolDestroy() {
    if (!g_itemPool) return 0;
    const std::ptrdiff_t live = PoolCount(g_itemPool);
    if (live != 0) return static_cast<int>(live);
    PoolDestroy(g_itemPool);
    g_itemPool = nullptr;
    return 0;
}

Pool* ItemPool() {
    return g_itemPool;
}

void ItemFree(void* item) {
    if (!item) return;
    std::uint32_t first = 0;
    std::memcpy(&first, item, sizeof first);
    if (first & kItemFromPoolBit) {
        PoolFreeFixed(item);
    } else {
        MemFreeObject(item);
    }
}

MemoryShortageHandler MemoryShortageHandlerSet(MemoryShortageHandler handler) {
    g_shortageHandler = handler;
    return handler;
}

MemoryShortageHandler MemoryShortageHandlerGet() {
    return g_shortageHandler;
}

void PoolBlockRelease(void* block) {
    if (block) PoolFreeBlock(block);
}

void ModelCounterReset() {
    g_modelCounter = 0;
}

std::uint32_t ModelCounterNext() {
    return g_modelCounter++;
}

}  // namespace drafter

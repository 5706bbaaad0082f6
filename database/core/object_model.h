// Object-model start-up: the descriptors of the persistent classes, the object factory's publication,
// the model-wide pools and small model-wide state.
//
// One descriptor per persistent class. A public class and its implementation answer the same
// descriptor (the implementation's name is the one the getters carry here; the registered name is the
// public class's): kind tests on public objects and on implementations therefore agree, and the class
// map numbers one class once. The descriptors of classes the object layer already had (ApiObject,
// ApiEntity, the tables and records, DbObjectImpl, the reactors, FilerBase, StreamFiler) are used as
// they are; the getters below under implementation names read the same slots.
//
// A class built later declares itself with DRAFTER_DECLARE_CLASS (or the getter below) but does not
// define its descriptor again: it answers the getter here from its ClassDesc() and gives its create
// function to the registration table in object_model.cpp.
//
// ObjectModelStartup registers 102 descriptors in a fixed order (the five model-entity classes through
// the hook that the modelling bridge installs), resolves their bases, makes the object factory and
// publishes it in the object-services directory; ObjectModelShutdown undoes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "foundation/object_base.h"

namespace drafter {

class FilerBase;
class MemoryFiler;
struct Pool;

// A model-wide pointer to one class's descriptor, null until registered.
using DescriptorSlot = ClassDescriptor*;

// ---- Descriptor slots of classes that have no code of their own yet --------------------------------
//
// Each gives g_<Name>ClassDesc (the slot), <Name>ClassRegister() (idempotent) and <Name>ClassDesc()
// (the slot's value; null before registration) in the same shape as DRAFTER_DECLARE_CLASS.

#define DRAFTER_MODEL_SLOT(Name)               \
    extern DescriptorSlot g_##Name##ClassDesc; \
    ClassDescriptor* Name##ClassRegister();    \
    ClassDescriptor* Name##ClassDesc();

// Interfaces.
DRAFTER_MODEL_SLOT(EntityComplexImpl)  // implementation base of entities owning sub-entities
DRAFTER_MODEL_SLOT(ObjectIterator)     // abstract object iterator
DRAFTER_MODEL_SLOT(Curve)              // the curve interface
// Entity classes.
DRAFTER_MODEL_SLOT(EntityMultilineImpl)
DRAFTER_MODEL_SLOT(EntityFormattedTextImpl)
DRAFTER_MODEL_SLOT(EntityTextImpl)
DRAFTER_MODEL_SLOT(EntityAttributeImpl)
DRAFTER_MODEL_SLOT(EntityAttributeDefImpl)
DRAFTER_MODEL_SLOT(EntityBlockBeginImpl)
DRAFTER_MODEL_SLOT(EntityBlockEndImpl)
DRAFTER_MODEL_SLOT(EntitySeqEndImpl)
DRAFTER_MODEL_SLOT(EntityBlockRefImpl)
DRAFTER_MODEL_SLOT(EntityBlockRefArrayImpl)
DRAFTER_MODEL_SLOT(EntityVertexBaseImpl)
DRAFTER_MODEL_SLOT(EntityVertex2dImpl)
DRAFTER_MODEL_SLOT(EntityVertex3dImpl)
DRAFTER_MODEL_SLOT(EntityMeshVertexImpl)
DRAFTER_MODEL_SLOT(EntityFaceMeshVertexImpl)
DRAFTER_MODEL_SLOT(EntityPolyFaceRecordImpl)
DRAFTER_MODEL_SLOT(EntityPolyline2dImpl)
DRAFTER_MODEL_SLOT(EntityPolyline3dImpl)
DRAFTER_MODEL_SLOT(EntityArcImpl)
DRAFTER_MODEL_SLOT(EntityCircleImpl)
DRAFTER_MODEL_SLOT(EntityLineImpl)
DRAFTER_MODEL_SLOT(EntityDimensionImpl)
DRAFTER_MODEL_SLOT(EntityDimOrdinateImpl)
DRAFTER_MODEL_SLOT(EntityDimRotatedImpl)
DRAFTER_MODEL_SLOT(EntityDimAlignedImpl)
DRAFTER_MODEL_SLOT(EntityDimAngularPointsImpl)
DRAFTER_MODEL_SLOT(EntityDimAngularLinesImpl)
DRAFTER_MODEL_SLOT(EntityDimRadiusImpl)
DRAFTER_MODEL_SLOT(EntityDimDiameterImpl)
DRAFTER_MODEL_SLOT(EntityPointImpl)
DRAFTER_MODEL_SLOT(EntityFaceImpl)
DRAFTER_MODEL_SLOT(EntityPolyFaceMeshImpl)
DRAFTER_MODEL_SLOT(EntityPolyMeshImpl)
DRAFTER_MODEL_SLOT(EntityQuadVariantImpl)
DRAFTER_MODEL_SLOT(EntityQuadImpl)
DRAFTER_MODEL_SLOT(EntityShapeImpl)
DRAFTER_MODEL_SLOT(EntityViewportImpl)
DRAFTER_MODEL_SLOT(EntityToleranceFrameImpl)
DRAFTER_MODEL_SLOT(EntityLeaderImpl)
// Further classes.
DRAFTER_MODEL_SLOT(GroupObjectImpl)
DRAFTER_MODEL_SLOT(EntityIterator)
DRAFTER_MODEL_SLOT(MemoryFiler)
DRAFTER_MODEL_SLOT(UndoSnapshotFiler)
DRAFTER_MODEL_SLOT(FilerStub)
DRAFTER_MODEL_SLOT(GroupCodeFiler)
DRAFTER_MODEL_SLOT(DictionaryIterator)
DRAFTER_MODEL_SLOT(EntityOleFrameImpl)
DRAFTER_MODEL_SLOT(ObjectReader)
DRAFTER_MODEL_SLOT(ExtDataStore)
DRAFTER_MODEL_SLOT(ServiceLinkedObjectImpl)
DRAFTER_MODEL_SLOT(ProxyEntity)
DRAFTER_MODEL_SLOT(ProxyObject)
// The create functions of the two proxy descriptors call these makers (null until installed: no
// instance). The drawing-file layer installs them.
using ProxyMaker = ObjectBase* (*)();
void ProxyMakersSet(ProxyMaker entityMaker, ProxyMaker objectMaker);

// The instance of a concrete model class: its public object, whose constructor asks the object factory for
// the implementation (model_instances.cpp). Null for a class without a public class or whose implementation
// maker is not installed. The create function of every concrete slot class, so that reading a record of
// the class makes its object.
ObjectBase* ModelClassInstanceMake(const ClassDescriptor* desc);

// Tables and records without a public class yet.
DRAFTER_MODEL_SLOT(FourthTableImpl)
DRAFTER_MODEL_SLOT(ViewportNumberTableImpl)
DRAFTER_MODEL_SLOT(FourthRecordImpl)
DRAFTER_MODEL_SLOT(ViewRecordImpl)
DRAFTER_MODEL_SLOT(UcsRecordImpl)
DRAFTER_MODEL_SLOT(ViewportNumberRecordImpl)
// The last four.
DRAFTER_MODEL_SLOT(EntityConstructionLineImpl)
DRAFTER_MODEL_SLOT(EntityRayImpl)
DRAFTER_MODEL_SLOT(SubEntityIterator)
DRAFTER_MODEL_SLOT(DatabaseReactor)

#undef DRAFTER_MODEL_SLOT

// The five model-entity classes of the solid-modelling bridge (class numbers 35 to 39: ellipse,
// spline, region, solid, body). Their register routines belong to the modelling bridge, which
// installs BodyClassesRegister; the slots live here so that the object layer can read them.
extern DescriptorSlot g_BodyClass35Desc;
extern DescriptorSlot g_BodyClass36Desc;
extern DescriptorSlot g_BodyClass37Desc;
extern DescriptorSlot g_BodyClass38Desc;
extern DescriptorSlot g_BodyClass39Desc;
ClassDescriptor* BodyClass35Desc();
ClassDescriptor* BodyClass36Desc();
ClassDescriptor* BodyClass37Desc();
ClassDescriptor* BodyClass38Desc();
ClassDescriptor* BodyClass39Desc();

// ---- Getters under implementation names that read existing slots -----------------------------------

// The entity interface: the descriptor of ApiEntity, which the entity implementation base shares.
inline ClassDescriptor* EntityClassDesc() {
    return ApiEntityClassDesc();
}
inline ClassDescriptor* EntityImplClassDesc() {
    return ApiEntityClassDesc();
}
inline ClassDescriptor* MlineStyleImplClassDesc() {
    return ApiMlineStyleClassDesc();
}
inline ClassDescriptor* DictionaryImplClassDesc() {
    return ApiDictionaryClassDesc();
}
// Symbol tables.
inline ClassDescriptor* SymbolTableImplClassDesc() {
    return ApiSymbolTableClassDesc();
}
inline ClassDescriptor* BlockTableImplClassDesc() {
    return ApiBlockTableClassDesc();
}
inline ClassDescriptor* LayerTableImplClassDesc() {
    return ApiLayerTableClassDesc();
}
inline ClassDescriptor* TextStyleTableImplClassDesc() {
    return ApiTextStyleTableClassDesc();
}
inline ClassDescriptor* LinetypeTableImplClassDesc() {
    return ApiLinetypeTableClassDesc();
}
inline ClassDescriptor* ViewTableBaseImplClassDesc() {
    return ApiViewTableBaseClassDesc();
}
inline ClassDescriptor* ViewTableImplClassDesc() {
    return ApiViewTableClassDesc();
}
inline ClassDescriptor* UcsTableImplClassDesc() {
    return ApiUcsTableClassDesc();
}
inline ClassDescriptor* ViewportTableImplClassDesc() {
    return ApiViewportTableClassDesc();
}
inline ClassDescriptor* AppIdTableImplClassDesc() {
    return ApiAppIdTableClassDesc();
}
inline ClassDescriptor* DimStyleTableImplClassDesc() {
    return ApiDimStyleTableClassDesc();
}
// Table records.
inline ClassDescriptor* TableRecordImplClassDesc() {
    return ApiTableRecordClassDesc();
}
inline ClassDescriptor* BlockRecordImplClassDesc() {
    return ApiBlockRecordClassDesc();
}
inline ClassDescriptor* LayerRecordImplClassDesc() {
    return ApiLayerRecordClassDesc();
}
inline ClassDescriptor* TextStyleRecordImplClassDesc() {
    return ApiTextStyleRecordClassDesc();
}
inline ClassDescriptor* LinetypeRecordImplClassDesc() {
    return ApiLinetypeRecordClassDesc();
}
inline ClassDescriptor* ViewTableRecordImplClassDesc() {
    return ApiViewRecordBaseClassDesc();
}
inline ClassDescriptor* ViewportRecordImplClassDesc() {
    return ApiViewportRecordClassDesc();
}
inline ClassDescriptor* AppIdRecordImplClassDesc() {
    return ApiAppIdRecordClassDesc();
}
inline ClassDescriptor* DimStyleRecordImplClassDesc() {
    return ApiDimStyleRecordClassDesc();
}

// ---- The registration order -------------------------------------------------------------------------

// Number of descriptors the start-up registers.
constexpr std::size_t kObjectModelClassCount = 102;
// Position of the five model-entity classes in the order (0-based, five in a row).
constexpr std::size_t kObjectModelBodyClassFirst = 52;

// The descriptor at a position of the registration order (0-based; null before registration or out
// of range).
ClassDescriptor* ObjectModelClassDesc(std::size_t index);

// ---- Hooks of higher subsystems ---------------------------------------------------------------------

// Registers the five model-entity descriptors (installed by the modelling bridge).
using BodyClassesRegisterHook = void (*)();
BodyClassesRegisterHook BodyClassesRegisterHookSet(BodyClassesRegisterHook hook);
// Runs the installed hook; nothing without one.
void BodyClassesRegister();

// Starting and stopping the solid-modelling kernel (installed by the modelling bridge).
using KernelHook = void (*)();
void ObjectModelKernelHooksSet(KernelHook startup, KernelHook shutdown);

// Closes and deletes the current drawing's database (installed by the application core).
using DrawingDatabaseDestroyHook = void (*)();
DrawingDatabaseDestroyHook DrawingDatabaseDestroyHookSet(DrawingDatabaseDestroyHook hook);
// Runs the installed hook; nothing without one.
void DrawingDatabaseDestroy();

// ---- Start-up and shut-down ---------------------------------------------------------------------------

// Once, after the ServiceRegistry and the ClassTable exist and before any database or public object:
// takes the model's service value, starts the kernel, registers the 102 descriptors, resolves bases,
// makes the copy filer and the factory and publishes the factory. A missing model service directory
// or entry is a fatal report (the registry's start-up provides them). Until the shut-down, running it
// again does nothing.
void ObjectModelStartup();
// Once at exit: the event-hub call with the current database, the current database destroyed, the two
// model-wide words cleared, the factory withdrawn and deleted with the copy filer and the service
// value, the kernel stopped. The descriptors stay in the ClassTable. Nothing without a start-up.
void ObjectModelShutdown();
// Installs ObjectModelStartup as the object-model family of the class registration.
void ObjectModelFamilyInstall();

// The scratch filer that copies one object's contents into another (made by the start-up at its initial
// capacity; null when it could not be allocated, and outside the start-up/shut-down bracket).
MemoryFiler* ModelCopyFiler();
// The object taken from the model's service entry at start-up (null outside the bracket).
ObjectBase* ModelServiceValue();

// ---- Object-model memory ------------------------------------------------------------------------------

// Flags of the two model pools (kept with the pool and passed on to region creation).
constexpr unsigned kModelPoolFlags = 0x8000;
// The ObjectPool's fixed block size, and the item pool's block size and initial count.
constexpr unsigned kObjectPoolFixedSize = 8;
constexpr unsigned kItemBlockSize = 40;
constexpr unsigned kItemPoolInitialCount = 1;
// Bit 31 of an item's first 32-bit word: the item came from the item pool.
constexpr std::uint32_t kItemFromPoolBit = 0x80000000u;

// Makes the ObjectPool (default kind, flags 0x8000, fixed size 8) when there is none.
void ObjectPoolCreate();
// Destroys the ObjectPool when it holds no live blocks and clears it; a pool in use is kept.
void ObjectPoolDestroy();
// Makes the item pool (40-byte blocks) when there is none.
void ItemPoolCreate();
// 0 without a pool or when it was destroyed; a pool that still holds blocks is kept and answers its
// count of live blocks.
int ItemPoolDestroy();
// The item pool, or null.
Pool* ItemPool();
// An item whose first 32-bit word has bit 31 set goes back to the item pool; any other with
// MemFreeObject; null does nothing.
void ItemFree(void* item);

// The callback the paging layer asks when memory or disk runs short.
using MemoryShortageHandler = int (*)(int kind);
// Stores the callback and returns it.
MemoryShortageHandler MemoryShortageHandlerSet(MemoryShortageHandler handler);
MemoryShortageHandler MemoryShortageHandlerGet();

// Gives a block back to its pool (public objects are freed through it).
void PoolBlockRelease(void* block);

// The model counter: consecutive numbers from 0 after a reset.
void ModelCounterReset();
// The counter's value before it is increased.
std::uint32_t ModelCounterNext();

}  // namespace drafter

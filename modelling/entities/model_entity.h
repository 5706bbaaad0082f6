// The implementation base of the drawing entities whose geometry is a kernel body: ellipses, splines,
// regions, solids and bodies (public classes 35 to 39).
//
// ModelEntity is data-free: it declares the operations every model entity has (the body, its change
// notice, measures, sub-entities, the topology mirror) and implements them, once, in model_entity.cpp,
// over the state the template gives it (Entity(), State()). ModelEntityBase<Interface, Abstract> is the
// template each class instantiates with its implementation interface (api_impl_interfaces.h, always an
// EntityImpl) and ModelEntity or one of its extensions (ModelCurve): it holds the state and replaces the
// object and entity operations by the ModelEntity algorithms.
//
// Every operation first checks that the entity is open (a closed one is fatal report 44); edits assert
// write with undo recording and run BodyChanged, which moves the change stamp by one.
//
// Kind tests look at the bound public object's descriptor: ModelEntityKind gives 35 to 39 (equality, in
// that order) or 0; ModelEntityIsCurve the curve class test.
//
// ModelEntityOf(public object) finds the ModelEntity behind a public object through the caster its class
// installed with its maker (ModelEntityCasterInstall); null for any other object.
#pragma once

#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/entity/entity_impl.h"
#include "foundation/lists.h"
#include "geometry/matrix.h"
#include "modelling/entities/model_services.h"
#include "modelling/entities/model_stand_ins.h"
#include "modelling/kernel/kernel.h"
#include "modelling/topology/mirror.h"

namespace drafter {

class UndoSnapshotFiler;

// ---- Constants ----------------------------------------------------------------------------------------

// Area and Length without a body or a measure.
constexpr double kModelDefaultMeasure = 0.0;
// The midpoint of a straight edge: the two ends combined with this factor.
constexpr double kModelHalf = 0.5;
// Edges shorter than this snap at their start (nearest mode).
constexpr double kModelSnapTolerance = 1e-9;
// The class numbers of the five model-entity classes (filed in drawings: never change).
constexpr int kModelClassEllipse = 35;
constexpr int kModelClassSpline = 36;
constexpr int kModelClassRegion = 37;
constexpr int kModelClassSolid = 38;
constexpr int kModelClassBody = 39;
// The property number of the transform's partial undo record.
constexpr std::int16_t kModelUndoTransform = 1;
// Unerasing an entity without a body.
constexpr int kModelUnerasedWithoutBody = 105;
// Explode found nothing to make.
constexpr int kModelNothingToExplode = 2;
// The snap modes a model entity answers.
constexpr int kSnapEnd = 1;
constexpr int kSnapMid = 2;
constexpr int kSnapCentre = 3;
constexpr int kSnapQuadrant = 5;
constexpr int kSnapPerpendicular = 8;
constexpr int kSnapTangent = 9;
constexpr int kSnapNearest = 10;

// ---- Kinds and casts ----------------------------------------------------------------------------------

class ModelEntity;
class ModelCurve;

// 35 to 39 for the five classes (by the bound public object's descriptor), 0 otherwise.
int ModelEntityKind(const DbObjectImpl* impl);
int ModelEntityKindOfDesc(const ClassDescriptor* descriptor);
// 1 when the bound public object is of the public curve class.
int ModelEntityIsCurve(const DbObjectImpl* impl);

using ModelEntityCaster = ModelEntity* (*)(DbObjectImpl* impl);
// Installs the caster of the implementations behind public objects of the descriptor (null removes it).
void ModelEntityCasterInstall(const ClassDescriptor* descriptor, ModelEntityCaster caster);
ModelEntity* ModelEntityOf(const ApiObject* object);
// The same for implementations.
ModelEntity* ModelEntityOfImpl(DbObjectImpl* impl);

// The process-wide copying flag (1 while CopyFrom runs the generic copy).
int ModelCopyingFlag();

// ---- The state and the operations ---------------------------------------------------------------------

struct ModelEntityState {
    KernelBody* kernelBody = nullptr;
    BodyCache bodyCache;
    EntityListCache entityLists;
    TopologyMirror* topologyMirror = nullptr;
    std::uint32_t changeStamp = 0;
};

class ModelEntity {
public:
    // What the operations work on.
    virtual EntityImpl* Entity() = 0;
    virtual ModelEntityState* State() = 0;

    // ---- The operations of every model entity ----
    virtual int Area(double* out);
    virtual double Length();
    // The graphics notice; with flag the display cache is dropped; the lists are dropped; stamp + 1.
    virtual void BodyChanged(int flag);
    virtual int HasNoBody();
    // A copy of the body (the caller owns it); null without one or when the copy fails.
    virtual KernelBody* BodyCopy();
    virtual KernelBody* Body();
    // Replaces (and deletes) the body; answers the new one.
    virtual KernelBody* SetBody(KernelBody* body);
    virtual SubentityId* SubentityOf(SubentityId* out, KernelEntity* entity);
    virtual KernelEntity* KernelEntityOf(const SubentityId& id);
    virtual ApiEntity* SubentityToEntity(const SubentityId& id);
    virtual int SubentityCursorReset(int kind);
    virtual int SubentityNext(SubentityId* out, int kind);
    virtual int SubentitySetColor(const SubentityId& id, int colour);
    virtual int SubentityColor(const SubentityId& id);
    virtual std::uint32_t ChangeStamp();
    virtual TopologyMirror* MirrorPeek();
    virtual TopologyMirror* MirrorGet();
    virtual void* MirrorDiscard();

    // ---- The object and entity operations the base replaces (the template's overrides) ----
    // Takes over the source's state and a copy of its body.
    int ModelCopyFrom(ApiObject* source);
    int ModelWriteBinary(FilerBase* filer);
    int ModelReadBinary(FilerBase* filer);
    int ModelPartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor);
    int ModelErase(int flag);
    ColorValue* ModelGetColor(ColorValue* out);
    int ModelGetColorIndex();
    int ModelSetColor(const ColorValue& color);
    int ModelSetColorIndex(int index);
    int ModelGetExtents(Point3* outPair);
    // viewDirection may be null (then (0, 0, 1)).
    int ModelSnapPoints(int mode, int marker, const Point3& pick, const Point3& last,
                        const Vector3* viewDirection, Point3Array* out);
    int ModelEditPoints(Point3Array* points, IntArray* modes, IntArray* ids);
    // The paths of kind at the marker: a new array (SubentityPathsFree) of count ids.
    int ModelSubentityPaths(int kind, int marker, int* outCount, SubentityId** outPaths);
    int ModelTransform(const Matrix44& matrix);
    int ModelExplode(LinkedList* out);
    int ModelDraw(void* context);
    int ModelDrawViewDependent(void* context);
    // The destruction steps: the body, the kernel state during a drag, the mirror, the caches.
    void ModelDestroy();

protected:
    ~ModelEntity() = default;
    void ModelCheckOpen();
    // The EntityImpl steps the operations run after their own.
    virtual int EntityPartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) = 0;
    virtual int EntityErase(int flag) = 0;
    virtual int EntitySetColor(const ColorValue& color) = 0;
    virtual int EntitySetColorIndex(int index) = 0;
    virtual int EntityTransform(const Matrix44& matrix) = 0;
    // The entity's own transform (the derived classes' override included).
    virtual int OwnTransform(const Matrix44& matrix) = 0;
};

void SubentityPathsFree(SubentityId* paths);

// ---- The template -------------------------------------------------------------------------------------

template <class Interface, class Abstract>
class ModelEntityBase : public Interface, public Abstract {
public:
    explicit ModelEntityBase(ApiObject* publicObject) : Interface(publicObject) { KernelEnsureStartedHook(); }
    ~ModelEntityBase() override { this->ModelDestroy(); }

    EntityImpl* Entity() override { return this; }
    ModelEntityState* State() override { return &state_; }

    // The copy from another public object of the class: ModelCopyFrom (a status; this object answered).
    ObjectBase* CopyFrom(const ObjectBase* other) override {
        if (other && IsKindOf(other->ClassDesc(), ApiObjectClassDesc()))
            this->ModelCopyFrom(static_cast<ApiObject*>(const_cast<ObjectBase*>(other)));
        return this;
    }
    int ReadBinary(FilerBase* filer) override { return this->ModelReadBinary(filer); }
    int WriteBinary(FilerBase* filer) override { return this->ModelWriteBinary(filer); }
    int PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) override {
        return this->ModelPartialUndo(filer, descriptor);
    }
    int Erase(int flag) override { return this->ModelErase(flag); }
    ColorValue* GetColor(ColorValue* out) override { return this->ModelGetColor(out); }
    int SetColor(const ColorValue& color) override { return this->ModelSetColor(color); }
    int GetColorIndex() override { return this->ModelGetColorIndex(); }
    int SetColorIndex(int index) override { return this->ModelSetColorIndex(index); }
    int GetExtents(Point3* outPair) override { return this->ModelGetExtents(outPair); }
    // pickData is the graphics marker; pickPoint and lastPoint are Point3, viewData the view direction.
    int GetSnapPoints(int mode, std::uintptr_t pickData, const void* pickPoint, const void* lastPoint,
                      const void* viewData, std::uintptr_t, Point3Array* out) override {
        const Point3 origin;
        return this->ModelSnapPoints(mode, static_cast<int>(static_cast<std::intptr_t>(pickData)),
                                     pickPoint ? *static_cast<const Point3*>(pickPoint) : origin,
                                     lastPoint ? *static_cast<const Point3*>(lastPoint) : origin,
                                     static_cast<const Vector3*>(viewData), out);
    }
    int GetEditPoints(Point3Array* points, IntArray* modes, IntArray* ids) override {
        return this->ModelEditPoints(points, modes, ids);
    }
    int GetStretchPoints(Point3Array*) override {
        this->ModelCheckOpen();
        return 0;
    }
    int MoveEditPoints(const IntArray*, const Vector3&) override { return 1; }
    int MoveStretchPoints(const IntArray*, const Vector3&) override { return 1; }
    // spare is the kind, outCount an int*, outPath a SubentityId**.
    int SubentityAtMarker(std::uintptr_t spare, std::uintptr_t marker, std::uintptr_t, std::uintptr_t,
                          std::uintptr_t outCount, std::uintptr_t outPath) override {
        return this->ModelSubentityPaths(
            static_cast<int>(spare), static_cast<int>(static_cast<std::intptr_t>(marker)),
            reinterpret_cast<int*>(outCount), reinterpret_cast<SubentityId**>(outPath));
    }
    int TransformBy(const Matrix44& matrix) override { return this->ModelTransform(matrix); }
    int Explode(LinkedList* out) override { return this->ModelExplode(out); }
    int DrawInto(void* context) override { return this->ModelDraw(context); }
    // The view-dependent draw.
    virtual int DrawViewDependent(void* context) { return this->ModelDrawViewDependent(context); }
    // The per-viewport pass of the drawing road is the view-dependent draw.
    int DrawIntoViewport(void* context) override { return this->DrawViewDependent(context); }

protected:
    int EntityPartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) override {
        return EntityImpl::PartialUndo(filer, descriptor);
    }
    int EntityErase(int flag) override { return EntityImpl::Erase(flag); }
    int EntitySetColor(const ColorValue& color) override { return EntityImpl::SetColor(color); }
    int EntitySetColorIndex(int index) override { return EntityImpl::SetColorIndex(index); }
    int EntityTransform(const Matrix44& matrix) override { return EntityImpl::TransformBy(matrix); }
    int OwnTransform(const Matrix44& matrix) override { return this->TransformBy(matrix); }

private:
    static void KernelEnsureStartedHook();
    ModelEntityState state_;
};

// Every constructor makes sure the kernel runs.
void ModelEntityEnsureKernel();
template <class Interface, class Abstract>
void ModelEntityBase<Interface, Abstract>::KernelEnsureStartedHook() {
    ModelEntityEnsureKernel();
}

}  // namespace drafter

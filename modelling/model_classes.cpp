// The model-entity descriptors and the object model's hooks into this layer.
#include "modelling/model_classes.h"

#include "database/entity/model_measures.h"
#include "database/core/object_model.h"
#include "foundation/status.h"
#include "geometry/line_plane.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/kernel.h"
#include "modelling/topology/topo_service.h"

namespace drafter {

namespace {
constexpr const char* kModelApplication = "Drafter";
// The create function of each class: its public object (null while its implementation maker is missing).
template <DescriptorSlot* Slot>
ObjectBase* ModelEntityInstance() {
    return ModelClassInstanceMake(*Slot);
}

// The measures the editing layer asks of regions and solids: the model entity's own area and length.
constexpr int kMeasureNotApplicable = 2;
int ModelArea(const ApiObject* object, double* out) {
    ModelEntity* model = ModelEntityOf(object);
    return model ? model->Area(out) : kMeasureNotApplicable;
}
int ModelLength(const ApiObject* object, double* out) {
    ModelEntity* model = ModelEntityOf(object);
    if (!model) return kMeasureNotApplicable;
    *out = model->Length();
    return kStatusOk;
}
// The plane of a region: the one plane its body lies in, the normal on the side its face looks to.
int ModelRegionPlane(const ApiObject* object, Plane* out) {
    ModelEntity* model = ModelEntityOf(object);
    KernelBody* body = model ? model->Body() : nullptr;
    Point3 point;
    Vector3 normal;
    if (!body || KernelBodyPlane(body, &point, &normal) != kModelOk) return kMeasureNotApplicable;
    *out = PlaneFromPointNormal(point, normal);
    return kStatusOk;
}
}  // namespace

ClassDescriptor* BodyClass35Register() {
    return ClassRegisterInto(&g_BodyClass35Desc, "ApiEllipse", "ApiCurve", 0,
                             &ModelEntityInstance<&g_BodyClass35Desc>, "Ellipse", kModelApplication);
}

ClassDescriptor* BodyClass36Register() {
    return ClassRegisterInto(&g_BodyClass36Desc, "ApiSpline", "ApiCurve", 0,
                             &ModelEntityInstance<&g_BodyClass36Desc>, "Spline", kModelApplication);
}

ClassDescriptor* BodyClass37Register() {
    return ClassRegisterInto(&g_BodyClass37Desc, "ApiRegion", "ApiEntity", 0,
                             &ModelEntityInstance<&g_BodyClass37Desc>, "Region", kModelApplication);
}

ClassDescriptor* BodyClass38Register() {
    return ClassRegisterInto(&g_BodyClass38Desc, "ApiSolid", "ApiEntity", 0,
                             &ModelEntityInstance<&g_BodyClass38Desc>, "Solid", kModelApplication);
}

ClassDescriptor* BodyClass39Register() {
    return ClassRegisterInto(&g_BodyClass39Desc, "ApiBody", "ApiEntity", 0,
                             &ModelEntityInstance<&g_BodyClass39Desc>, "Body", kModelApplication);
}

void ModelEntityClassesRegister() {
    BodyClass35Register();
    BodyClass36Register();
    BodyClass37Register();
    BodyClass38Register();
    BodyClass39Register();
}

void ModellingHooksInstall() {
    BodyClassesRegisterHookSet(&ModelEntityClassesRegister);
    ObjectModelKernelHooksSet(&KernelStartup, &KernelShutdown);
    ModelEntityMeasureHooks measures;
    measures.regionPlane = &ModelRegionPlane;
    measures.regionLength = &ModelLength;
    measures.regionArea = &ModelArea;
    measures.solidArea = &ModelArea;
    ModelEntityMeasureHooksInstall(measures);
    // The topology iterator interface's service object (removed again by the program's shut-down).
    TopoServiceRegister();
}

}  // namespace drafter

// The measures of the model-entity classes (region 37, solid 38) that the editing layer asks for: the
// modelling bridge installs them at start-up. Without it every measure answers 2 (not applicable).
#pragma once

namespace drafter {

class ApiObject;
struct Plane;

// Each → status (0 done, 2 not applicable) with its out value.
struct ModelEntityMeasureHooks {
    int (*regionPlane)(const ApiObject* object, Plane* outPlane) = nullptr;
    int (*regionLength)(const ApiObject* object, double* outLength) = nullptr;
    int (*regionArea)(const ApiObject* object, double* outArea) = nullptr;
    int (*solidArea)(const ApiObject* object, double* outArea) = nullptr;
};
// Installs the record whole; returns the previous one.
ModelEntityMeasureHooks ModelEntityMeasureHooksInstall(const ModelEntityMeasureHooks& hooks);
const ModelEntityMeasureHooks& ModelEntityMeasureHooksGet();

}  // namespace drafter

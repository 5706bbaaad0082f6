// Seams of the model entities towards higher layers: whether a drag is running (commands/ fills it) and
// the two header settings of the current drawing that the display cache and the view-dependent draw read
// (display/ fills them), and the current coordinate system the lists print in. Unset members answer 0
// (the coordinate maps: the world unchanged).
#pragma once

#include "geometry/point_vector.h"

namespace drafter {

struct ModelEntityServices {
    // 1 while an interactive drag runs (its copies carry no body).
    int (*dragActive)() = nullptr;
    // The header setting that has the display cache filed with the body.
    int (*cacheSetting)() = nullptr;
    // The header setting that switches the view-dependent draw (silhouettes) on; it also files the cache.
    int (*silhouetteSetting)() = nullptr;
    // World to the current user coordinate system, a point and a vector.
    Point3 (*pointWorldToUcs)(const Point3& p) = nullptr;
    Vector3 (*vectorWorldToUcs)(const Vector3& v) = nullptr;
    // The isoline density of the display cache (no header variable holds one); unset answers
    // kModelDefaultIsolineDensity.
    int (*isolineDensity)() = nullptr;
};

constexpr int kModelDefaultIsolineDensity = 4;

// Installs the services; answers the previous ones.
ModelEntityServices ModelEntityServicesSet(const ModelEntityServices& services);

int DragActive();
int ModelCacheSetting();
int ModelSilhouetteSetting();
Point3 ModelPointWorldToUcs(const Point3& p);
Vector3 ModelVectorWorldToUcs(const Vector3& v);
int ModelIsolineDensity();

}  // namespace drafter

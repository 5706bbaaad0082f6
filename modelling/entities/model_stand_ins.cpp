// The stand-ins of model_stand_ins.h.
#include "modelling/entities/model_stand_ins.h"

#include "modelling/entities/model_services.h"

namespace drafter {

namespace {
// Forwards the model entities' questions about the program to callbacks held in one shared table.
// A callback that is not set gives a neutral answer: 0, the point or vector unchanged, or
// kModelDefaultIsolineDensity.
ModelEntityServices g_services;
int Ask(int (*f)()) {
    return f ? f() : 0;
}
}  // namespace

ModelEntityServices ModelEntityServicesSet(const ModelEntityServices& services) {
    // The previous table is copied out first, so a caller can install its own and later put the
    // old one back.
    const ModelEntityServices old = g_services;
    g_services = services;
    return old;
}
int DragActive() {
    return Ask(g_services.dragActive);
}
int ModelCacheSetting() {
    return Ask(g_services.cacheSetting);
}
int ModelSilhouetteSetting() {
    return Ask(g_services.silhouetteSetting);
}
Point3 ModelPointWorldToUcs(const Point3& p) {
    return g_services.pointWorldToUcs ? g_services.pointWorldToUcs(p) : p;
}
Vector3 ModelVectorWorldToUcs(const Vector3& v) {
    return g_services.vectorWorldToUcs ? g_services.vectorWorldToUcs(v) : v;
}
int ModelIsolineDensity() {
    return g_services.isolineDensity ? g_services.isolineDensity() : kModelDefaultIsolineDensity;
}

}  // namespace drafter

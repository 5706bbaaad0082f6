// Services of the higher layers behind installable hooks; identity and no break until installed.
#include "geometry/view_services.h"

namespace drafter {

namespace view_services_detail {

// The default map also works when both pointers name the same point, because copying a point onto
// itself leaves it unchanged.
void IdentityPointMap(const Point3* p, Point3* out) {
    *out = *p;
}

int NoBreak() {
    return 0;
}

// A null slot stands for the default, so the choice is made at every call and the installers can
// report null when nothing was installed.
PointMapHook g_pointToEye = nullptr;
PointMapHook g_pointFromEye = nullptr;
PointMapHook g_ucsPlaneToWorld = nullptr;
PointMapHook g_worldToUcsPlane = nullptr;
BreakPollHook g_checkUserBreak = nullptr;

// Handing the returned hook back to the same installer restores the earlier state, including the
// default when it is null.
PointMapHook Swap(PointMapHook& slot, PointMapHook hook) {
    const PointMapHook old = slot;
    slot = hook;
    return old;
}

// Runs while static objects are initialised, so another file's static initialiser can't count on
// finding the identities already in place.
UcsTransformSet MakeIdentitySet() {
    UcsTransformSet set;
    for (Transform34& t : set.userToWorld) TransformSetIdentity(&t);
    for (Transform34& t : set.worldToUser) TransformSetIdentity(&t);
    return set;
}

UcsTransformSet g_ucsTransforms = MakeIdentitySet();

}  // namespace view_services_detail

namespace vsd = view_services_detail;

void PointToEye(const Point3* p, Point3* out) {
    (vsd::g_pointToEye ? vsd::g_pointToEye : vsd::IdentityPointMap)(p, out);
}

void PointFromEye(const Point3* p, Point3* out) {
    (vsd::g_pointFromEye ? vsd::g_pointFromEye : vsd::IdentityPointMap)(p, out);
}

void PointUcsPlaneToWorld(const Point3* p, Point3* out) {
    (vsd::g_ucsPlaneToWorld ? vsd::g_ucsPlaneToWorld : vsd::IdentityPointMap)(p, out);
}

void PointWorldToUcsPlane(const Point3* p, Point3* out) {
    (vsd::g_worldToUcsPlane ? vsd::g_worldToUcsPlane : vsd::IdentityPointMap)(p, out);
}

int CheckUserBreak() {
    return (vsd::g_checkUserBreak ? vsd::g_checkUserBreak : vsd::NoBreak)();
}

PointMapHook SetPointToEyeHook(PointMapHook hook) {
    return vsd::Swap(vsd::g_pointToEye, hook);
}

PointMapHook SetPointFromEyeHook(PointMapHook hook) {
    return vsd::Swap(vsd::g_pointFromEye, hook);
}

PointMapHook SetPointUcsPlaneToWorldHook(PointMapHook hook) {
    return vsd::Swap(vsd::g_ucsPlaneToWorld, hook);
}

PointMapHook SetPointWorldToUcsPlaneHook(PointMapHook hook) {
    return vsd::Swap(vsd::g_worldToUcsPlane, hook);
}

BreakPollHook SetCheckUserBreakHook(BreakPollHook hook) {
    const BreakPollHook old = vsd::g_checkUserBreak;
    vsd::g_checkUserBreak = hook;
    return old;
}

// Hands out the address of the one shared record, not a copy: what the session writes through it
// is what the next reader sees.
UcsTransformSet* UcsTransforms() {
    return &vsd::g_ucsTransforms;
}

}  // namespace drafter

/*
 * Converts points between world coordinates and those given by a normal, builds a matrix from the
 * current UCS settings, and trims linked lists. The geometry calls reach the host through two
 * replaceable global hooks, one for translating points and one for reading settings. Until a hook
 * is installed, a stand-by function answers with kApiRtError, so callers get an ordinary failure.
 * A conversion packs its two coordinate systems into typed nodes and passes them to the hook; the
 * matrix is built from three settings read in turn. The list helper shares nothing with the rest.
 */
#include "database/api_geometry.h"

#include <cstring>

#include "foundation/fatal.h"
#include "foundation/lists.h"

namespace drafter {

namespace api_geometry_detail {

int NoTranslatePoint(const double*, const TypedValueNode*, const TypedValueNode*, int, double*) {
    return kApiRtError;
}
int NoGetVariable(const char*, TypedValueNode*) {
    return kApiRtError;
}

// Neither pointer is ever null: they start at the stand-by functions, and the setters put those
// back when given null. The callers can therefore call through them without a test.
ApiTranslatePointHook g_translatePoint = &NoTranslatePoint;
ApiGetVariableHook g_getVariable = &NoGetVariable;

TypedValueNode WorldDesignator() {
    TypedValueNode node{};
    node.item.code = kApiTypeShort;
    node.item.value.int16 = 0;
    return node;
}

TypedValueNode NormalDesignator(const Vector3& normal) {
    TypedValueNode node{};
    node.item.code = kApiTypePoint;
    node.item.value.point[0] = normal.x;
    node.item.value.point[1] = normal.y;
    node.item.value.point[2] = normal.z;
    return node;
}

// Turns the kApiRt result into 1 or 0 and writes *out on success alone. Since the input is copied
// first, in and out may be the same point.
int Translate(const Point3* in, Point3* out, const TypedValueNode& from, const TypedValueNode& to,
              int displacement) {
    const double point[3] = {in->x, in->y, in->z};
    double result[3] = {0.0, 0.0, 0.0};
    if (ApiTranslatePoint(point, &from, &to, displacement, result) != kApiRtNormal) return 0;
    *out = Point3{result[0], result[1], result[2]};
    return 1;
}

// Reads a point-valued setting into out: 1, or 0 when the look-up fails.
int ReadPointSetting(const char* name, double out[3]) {
    TypedValueNode value{};
    if (ApiGetVariable(name, &value) != kApiRtNormal) return 0;
    if (value.item.code != kApiTypePoint) {
        ErrorLogf("CurrentUcsMatrix: the setting %s is not a point\n", name);
    }
    std::memcpy(out, value.item.value.point, sizeof(double) * 3);
    return 1;
}

}  // namespace api_geometry_detail

// Returns the hook that was in place, so a caller can put it back later. Null restores the
// stand-by function.
ApiTranslatePointHook ApiSetTranslatePointHook(ApiTranslatePointHook hook) {
    const ApiTranslatePointHook previous = api_geometry_detail::g_translatePoint;
    api_geometry_detail::g_translatePoint = hook ? hook : &api_geometry_detail::NoTranslatePoint;
    return previous;
}

ApiGetVariableHook ApiSetGetVariableHook(ApiGetVariableHook hook) {
    const ApiGetVariableHook previous = api_geometry_detail::g_getVariable;
    api_geometry_detail::g_getVariable = hook ? hook : &api_geometry_detail::NoGetVariable;
    return previous;
}

int ApiTranslatePoint(const double* point, const TypedValueNode* from, const TypedValueNode* to,
                      int displacement, double* outPoint) {
    if (!point || !from || !to) return kApiRtError;
    return api_geometry_detail::g_translatePoint(point, from, to, displacement, outPoint);
}

int ApiGetVariable(const char* name, TypedValueNode* out) {
    if (!name) return kApiRtError;
    return api_geometry_detail::g_getVariable(name, out);
}

// The inverse of PointFromNormalCoords: the same two designators in the opposite order. The normal
// is read without a test and must not be null.
int PointToNormalCoords(const Point3* in, Point3* out, const Vector3* normal, int displacement) {
    using namespace api_geometry_detail;
    return Translate(in, out, WorldDesignator(), NormalDesignator(*normal), displacement);
}

int PointFromNormalCoords(const Point3* in, Point3* out, const Vector3* normal, int displacement) {
    using namespace api_geometry_detail;
    return Translate(in, out, NormalDesignator(*normal), WorldDesignator(), displacement);
}

int CurrentUcsMatrix(Matrix44* out) {
    using api_geometry_detail::ReadPointSetting;
    // Set before the first look-up, so a failed read returns 0 with the identity in *out, not a
    // half-built matrix.
    Matrix44SetIdentity(out);
    double origin[3];
    double x[3];
    double y[3];
    if (!ReadPointSetting(kUcsOriginSetting, origin)) return 0;
    if (!ReadPointSetting(kUcsXAxisSetting, x)) return 0;
    if (!ReadPointSetting(kUcsYAxisSetting, y)) return 0;
    const Point3 o{origin[0], origin[1], origin[2]};
    const Vector3 xAxis{x[0], x[1], x[2]};
    const Vector3 yAxis{y[0], y[1], y[2]};
    // The third axis is derived, not read: x (1,0,0) and y (0,1,0) give z (0,0,1).
    const Vector3 zAxis = Vector3Cross(xAxis, yAxis);
    Matrix44FromAxes(out, &o, &xAxis, &yAxis, &zAxis);
    return 1;
}

// Keeps the first n items and unlinks the rest: with five items and n = 2, two are stepped over
// and three removed. An n of 0 empties the list.
void ListKeepFirst(LinkedList* list, std::uint32_t n, int deleteItems) {
    if (!list || list->Count() <= n) return;
    ListIter it(list, 1);
    for (std::uint32_t i = 0; i < n && it.Valid(); ++i) it.Next();
    while (it.Valid()) {
        // Fetched before the removal, because afterwards the iterator no longer stands on this
        // item.
        ObjectBase* value = it.Value();
        // The loop has no Next of its own; it counts on RemoveAt to move the iterator on.
        list->RemoveAt(&it);
        if (deleteItems) delete value;
    }
}

}  // namespace drafter

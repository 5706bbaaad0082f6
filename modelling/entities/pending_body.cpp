// The pending body, face-mesh arrays and plane comparison.
#include "modelling/entities/pending_body.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "foundation/message_file.h"
#include "geometry/solid_definition.h"
#include "modelling/display/body_queries.h"

namespace drafter {
namespace {

// Builds a solid from half-space pieces combined one at a time into a body held in file-wide
// state, turns a facet mesh into plain arrays, and compares two planes. Pieces reach g_pending
// through PendingBodyAdd, which leaves each boolean to PendingCombine, until TakePendingBody hands
// the result over. g_subtract belongs with g_pending and changes along with it. The extent has to
// be set before the pieces that should use it are added.
KernelBody* g_pending = nullptr;
int g_subtract = 0;
// The extent before any is set: the builders still make bounded pieces.
double g_extent = 1000.0 * kPendingBodyExtentFactor;

void Delete(KernelBody** body) {
    KernelDeleteEntity(KernelBodyEntity(*body));
    *body = nullptr;
}

}  // namespace

// --- Pending body --------------------------------------------------------------------------------------

void PendingBodySetExtent(double x) {
    // Read when a piece is built, so pieces already combined keep their size. A size of 250 gives
    // an extent of 1000.
    g_extent = x * kPendingBodyExtentFactor;
}

double PendingBodyExtent() {
    return g_extent;
}

int PendingBodySubtractive() {
    return g_subtract;
}

void TakePendingBody(KernelBody** out) {
    *out = g_pending;
    // Clearing the pointer passes ownership to the caller; the next PendingBodyAdd starts a new
    // body.
    g_pending = nullptr;
    g_subtract = 0;
}

int PendingCombine(int kind, KernelBody** p, KernelBody** q, int regions) {
    KernelSetSwitch(0);
    KernelBody* copyP = nullptr;
    KernelBody* copyQ = nullptr;
    // The copies are made before the boolean, because it may consume or change its operands and
    // there is nothing else to go back to.
    int status = KernelCopyBody(*p, &copyP);
    if (status == kModelOk) {
        status = KernelCopyBody(*q, &copyQ);
        if (status != kModelOk) Delete(&copyP);
    }
    if (status != kModelOk) {
        KernelSetSwitch(1);
        return status;
    }
    KernelBody* const originalP = *p;
    KernelBody* const originalQ = *q;
    status = regions ? KernelRegionBoolean(kind, p, q) : KernelBoolean(kind, p, q);
    // A null *q is an empty result and counts as success, so the test runs only on a body that
    // exists.
    if (status == kModelOk && (!*q || (regions ? BodyIsPlanarRegion(*q) : BodyIsClosedSolid(*q, 0)))) {
        Delete(&copyP);
        Delete(&copyQ);
        KernelSetSwitch(1);
        return kModelOk;
    }
    if (status != kModelOk && *p == originalP && *q == originalQ) {
        // A failed boolean left both operands as they were: the copies are not needed.
        Delete(&copyP);
        Delete(&copyQ);
    } else {
        // The result failed its test (or the boolean left its operands changed): the copies go back.
        if (*p != originalP) Delete(p);
        if (*q != originalQ || status == kModelOk) Delete(q);
        *p = copyP;
        *q = copyQ;
        if (status == kModelOk) status = kModelFailed;
    }
    KernelSetSwitch(1);
    return status;
}

int PendingBodyAdd(const Vector3& p, const Vector3& q, const Point3& r, double a, double b, double, double,
                   int subtract, int kind) {
    KernelBody* piece = nullptr;
    // A plane is always additive: subtracting turns its material side round.
    const int pieceSubtract = kind == 0 ? 0 : (subtract ? 1 : 0);
    if (KernelHalfSpaceBody(kind, p, q, r, a, b, kind == 0 && subtract, g_extent, &piece) != kModelOk)
        return kModelFailed;
    if (!g_pending) {
        g_pending = piece;
        g_subtract = pieceSubtract;
        return kModelOk;
    }
    const bool lastRow = g_subtract && !pieceSubtract;
    int status;
    // Kind 2 takes the first operand from the second. An additive pending body loses a subtractive
    // piece, while a subtractive pending body is itself taken from the additive piece, which is
    // why the operands swap in the last case.
    if (!g_subtract && !pieceSubtract)
        status = PendingCombine(1, &piece, &g_pending, 0);
    else if (!g_subtract)
        status = PendingCombine(2, &piece, &g_pending, 0);
    else if (pieceSubtract)
        status = PendingCombine(0, &piece, &g_pending, 0);
    else
        status = PendingCombine(2, &g_pending, &piece, 0);
    // An interrupt drops the whole build: both bodies are deleted and the flag is cleared, so the
    // next piece starts afresh.
    if (status == kModelInterrupted) {
        Delete(&piece);
        Delete(&g_pending);
        g_subtract = 0;
        return status;
    }
    if (lastRow) {
        // The piece (minus the pending body) becomes the pending body, additive.
        if (status != kModelOk && g_pending) CollectedItemAdd(g_pending);
        g_pending = piece;
        g_subtract = 0;
        return status;
    }
    // After a failure PendingCombine leaves the piece in place, so it is handed on here instead of
    // being lost with the local pointer.
    if (status != kModelOk && piece) CollectedItemAdd(piece);
    return status;
}

// --- Face-mesh arrays ----------------------------------------------------------------------------------

int FaceMeshArrays(const KernelFacetMesh* mesh, int withNormals, int* vertexCount, Point3** points,
                   Vector3** normals, int* polygonCount, FaceMeshPolygon** polygons) {
    *vertexCount = 0;
    *points = nullptr;
    *normals = nullptr;
    *polygonCount = 0;
    *polygons = nullptr;
    if (!mesh || mesh->polygonSizes.empty()) {
        std::printf("face mesh: no polygons\n");
        return kModelFailed;
    }
    for (int size : mesh->polygonSizes)
        if (size != 3 && size != 4) return kModelFailed;
    // Number the vertices in first-seen order.
    std::vector<int> number(mesh->nodes.size(), 0);
    // 0 in number means not seen yet, so stored numbers start at 1 and lose 1 on the way out.
    // Triangles over nodes 7, 2, 5 and 5, 2, 9 give the records 0, 1, 2 and 2, 1, 3, and next ends
    // at 4.
    int next = 0;
    for (int node : mesh->polygonNodes) {
        if (node < 0 || static_cast<std::size_t>(node) >= number.size()) return kModelFailed;
        if (number[static_cast<std::size_t>(node)] == 0) number[static_cast<std::size_t>(node)] = ++next;
    }
    const int count = static_cast<int>(mesh->polygonSizes.size());
    FaceMeshPolygon* records = new (std::nothrow) FaceMeshPolygon[static_cast<std::size_t>(count)];
    if (!records) return kModelFailed;
    std::size_t k = 0;
    for (int i = 0; i < count; ++i) {
        FaceMeshPolygon& record = records[i];
        record = FaceMeshPolygon{mesh->polygonSizes[static_cast<std::size_t>(i)], {0, 0, 0, 0}, 0};
        for (int j = 0; j < record.count; ++j)
            record.vertices[j] = number[static_cast<std::size_t>(mesh->polygonNodes[k++])] - 1;
    }
    Point3* pointArray = new (std::nothrow) Point3[static_cast<std::size_t>(next)];
    Vector3* normalArray = withNormals ? new (std::nothrow) Vector3[static_cast<std::size_t>(next)] : nullptr;
    // The outputs still hold null and 0 here, so a failed allocation leaves the caller nothing to
    // free.
    if (!pointArray || (withNormals && !normalArray)) {
        delete[] pointArray;
        delete[] normalArray;
        delete[] records;
        return kModelFailed;
    }
    // Nodes that no polygon uses get no slot. A node past the end of the mesh's normals gets a
    // default vector.
    for (std::size_t node = 0; node < number.size(); ++node) {
        if (number[node] == 0) continue;
        pointArray[number[node] - 1] = mesh->nodes[node];
        if (normalArray)
            normalArray[number[node] - 1] = node < mesh->normals.size() ? mesh->normals[node] : Vector3();
    }
    *vertexCount = next;
    *points = pointArray;
    *normals = normalArray;
    *polygonCount = count;
    *polygons = records;
    return kModelOk;
}

// --- Plane comparison ----------------------------------------------------------------------------------

int PlaneCompare(const PlanePair& planes) {
    const Vector3& n0 = planes.normal[0];
    const Vector3& n1 = planes.normal[1];
    const double dot = Vector3Dot(n0, n1);
    auto distance = [](const Point3& p, const Point3& o, const Vector3& n) {
        return std::fabs((p.x - o.x) * n.x + (p.y - o.y) * n.y + (p.z - o.z) * n.z);
    };
    // Each point is measured against the other plane, so swapping the planes gives the same
    // answer. With normals (0,0,1) and (0,0,-1) and both points at z = 0 the dot product is -1 and
    // so is the result; raising one point to z = 1 gives 0.
    if (std::fabs(dot) > kPlaneNormalThreshold &&
        distance(planes.point[0], planes.point[1], n1) <= kPlaneTolerance &&
        distance(planes.point[1], planes.point[0], n0) <= kPlaneTolerance)
        return dot > kPlaneOrientationThreshold ? 1 : -1;
    return 0;
}

}  // namespace drafter

// Kernel entity conversion, body decomposition, cutting by planes and facet export (conversion.h).
#include "modelling/entities/conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "entities/geometry_helpers.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/scalar_math.h"
#include "modelling/display/body_queries.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/body_cutting.h"
#include "modelling/kernel/spline_ops.h"

namespace drafter {

namespace {

void DeleteBody(KernelBody* body) {
    if (body) KernelDeleteEntity(KernelBodyEntity(body));
}

// A new public object of the class whose implementation is installed, else null (and nothing left over).
template <class T>
T* NewPublic() {
    T* object = new T();
    if (!ObjectImpl(object)) {
        delete object;
        return nullptr;
    }
    return object;
}

// A new public model entity of the class holding the body; null (the body not taken) when the class's
// implementation is missing.
template <class T>
ApiEntity* ModelTaking(KernelBody* body) {
    T* object = NewPublic<T>();
    ModelEntity* model = object ? ModelEntityOf(object) : nullptr;
    if (!model) {
        delete object;
        return nullptr;
    }
    model->SetBody(body);
    return object;
}

// Whether the reference normal points against the curve's normal.
bool Against(const Vector3* reference, const Vector3& normal) {
    return reference && Vector3Dot(*reference, normal) < kConversionZero;
}

ApiEntity* LineOf(KernelEntity* entity, const Vector3* reference) {
    Point3 start, end;
    if (LineEdgeEnds(entity, &start, &end) != kModelOk) return nullptr;
    ApiLine* line = NewPublic<ApiLine>();
    if (!line) return nullptr;
    ApiLineSetNormal(line, reference ? *reference : kConversionDefaultNormal);
    ApiLineSetStart(line, start);
    ApiLineSetEnd(line, end);
    ApiLineSetThickness(line, kConversionZero);
    return line;
}

ApiEntity* CircleOf(KernelEntity* entity, const Vector3* reference) {
    Point3 centre;
    Vector3 normal;
    double radius = 0.0;
    if (FullCircleData(entity, &centre, &normal, &radius) != kModelOk) return nullptr;
    if (Against(reference, normal)) normal = -normal;
    ApiCircle* circle = NewPublic<ApiCircle>();
    if (!circle) return nullptr;
    ApiCircleSetNormal(circle, normal);
    ApiCircleSetCenter(circle, ConversionCentreForNormal(normal, centre));
    ApiCircleSetRadius(circle, radius);
    ApiCircleSetThickness(circle, kConversionZero);
    return circle;
}

ApiEntity* ArcOf(KernelEntity* entity, const Vector3* reference) {
    Point3 centre;
    Vector3 normal;
    double radius = 0.0, start = 0.0, end = 0.0;
    if (CircleEdgeData(entity, &centre, &normal, &radius, &start, &end) != kModelOk) return nullptr;
    if (Against(reference, normal)) {
        // Seen from the other side the arc runs the other way round: the sweep is kept, the start mirrored.
        normal = -normal;
        const double sweep = end - start;
        start = NormalizeAngle(kConversionFullTurn - end);
        end = start + sweep;
    }
    ApiArc* arc = NewPublic<ApiArc>();
    if (!arc) return nullptr;
    ApiArcSetNormal(arc, normal);
    ApiArcSetCenter(arc, ConversionCentreForNormal(normal, centre));
    ApiArcSetRadius(arc, radius);
    ApiArcSetStartAngle(arc, start);
    ApiArcSetEndAngle(arc, end);
    ApiArcSetThickness(arc, kConversionZero);
    return arc;
}

ApiEntity* EllipseOf(KernelEntity* entity, const Vector3* reference) {
    Point3 centre;
    Vector3 normal, major;
    double ratio = 0.0, start = 0.0, end = 0.0;
    if (EllipseEdgeData(entity, &centre, &normal, &major, &ratio, &start, &end) != kModelOk) return nullptr;
    if (Against(reference, normal)) {
        normal = -normal;
        const double oldStart = start;
        start = kConversionFullTurn - end;
        end = kConversionFullTurn - oldStart;
    }
    return ApiEllipseCreate(centre, normal, major, ratio, start, end);
}

ApiEntity* SplineOf(KernelEntity* entity, int deleteAfter) {
    // A spline edge of a body is first copied into a wire body of its own.
    KernelEntity* source = entity;
    KernelBody* copy = nullptr;
    if (!KernelIsBody(entity)) {
        copy = KernelCopyCurveAsWire(entity);
        if (!copy) return nullptr;
        source = KernelBodyEntity(copy);
    }
    ApiSpline* spline = NewPublic<ApiSpline>();
    KernelBody* body = KernelSplineCopy(source, copy ? 1 : deleteAfter);
    // A failed copy leaves its source: the source is consumed all the same.
    if (!body && copy)
        DeleteBody(copy);
    else if (!body && deleteAfter)
        KernelDeleteEntity(entity);
    ModelEntity* model = spline ? ModelEntityOf(spline) : nullptr;
    if (model && body) {
        model->SetBody(body);
        return spline;
    }
    delete spline;
    DeleteBody(body);
    return nullptr;
}

}  // namespace

Point3 ConversionCentreForNormal(const Vector3& normal, const Point3& centre) {
    Point3 inObject = centre;
    EntityWorldToObject(normal, &inObject);
    return inObject;
}

ApiEntity* KernelEntityToApi(KernelEntity* entity, int deleteAfter, int allowBody,
                             const Vector3* referenceNormal) {
    if (!entity) return nullptr;
    // Curves: the kernel entity's geometry is copied into the new drafting or curve entity.
    ApiEntity* (*copyCurve)(KernelEntity*, const Vector3*) = nullptr;
    if (CurveIsStraight(entity))
        copyCurve = &LineOf;
    else if (CurveIsFullCircle(entity))
        copyCurve = &CircleOf;
    else if (CurveIsCircle(entity))
        copyCurve = &ArcOf;
    else if (CurveIsEllipse(entity))
        copyCurve = &EllipseOf;
    if (copyCurve) {
        ApiEntity* made = copyCurve(entity, referenceNormal);
        if (deleteAfter) KernelDeleteEntity(entity);
        return made;
    }
    if (CurveIsSpline(entity)) return SplineOf(entity, deleteAfter);
    if (!KernelIsBody(entity)) return nullptr;
    // Bodies: handed over to the new model entity.
    KernelBody* body = KernelEntityBody(entity);
    ApiEntity* made = nullptr;
    if (BodyIsPlanarRegion(body))
        made = ModelTaking<ApiRegion>(body);
    else if (allowBody && BodyIsClosedSolid(body, 1))
        made = ModelTaking<ApiSolid>(body);
    else
        made = ModelTaking<ApiBody>(body);
    // A body no entity could take is deleted when the caller gave it up.
    if (!made && deleteAfter) DeleteBody(body);
    return made;
}

// ---- Decomposition ----------------------------------------------------------------------------------------

namespace {

void DeletePieces(PtrArray* pieces) {
    for (int i = 0; i < PtrArrayCount(pieces); ++i)
        KernelDeleteEntity(static_cast<KernelEntity*>(pieces->items[i]));
    pieces->count = 0;
}

}  // namespace

int BodyDecompose(KernelBody* body, PtrArray* pieces) {
    pieces->count = 0;
    if (!body) return kModelFailed;
    KernelBody* part = nullptr;
    KernelBody* boundary = nullptr;
    auto fail = [&] {
        DeletePieces(pieces);
        DeleteBody(part);
        DeleteBody(boundary);
        return kModelFailed;
    };
    const int singleFace = BodyHasSingleFace(body);
    if (singleFace) {
        // One face alone: its boundary edges are the pieces.
        if (!KernelStatusOk(KernelBodyFirstPartBody(body, &part), nullptr)) return fail();
        if (!KernelStatusOk(KernelBoundaryWireBody(part, &boundary), nullptr)) return fail();
    } else {
        BodyFaceIterator faces;
        BodyFaceIteratorInit(&faces, body);
        while (KernelEntity* face = BodyFaceIteratorNext(&faces)) {
            KernelBody* one = nullptr;
            if (!KernelStatusOk(KernelFaceBody(face, &one), nullptr)) return fail();
            PtrArrayPush(pieces, KernelBodyEntity(one));
        }
    }
    PtrArray edges;
    BodyWireEdges(body, &edges, 0);
    if (boundary) BodyWireEdges(boundary, &edges, 1);
    for (int i = 0; i < PtrArrayCount(&edges); ++i) {
        auto* edge = static_cast<KernelEntity*>(edges.items[i]);
        if (EdgeHasNoCurve(edge)) continue;
        KernelEntity* copy = nullptr;
        if (!KernelStatusOk(KernelEdgeCopy(edge, &copy), nullptr)) return fail();
        KernelBody* wire = nullptr;
        const KernelStatus made = KernelWireBodyFromEdge(copy, &wire);
        KernelDeleteEntity(copy);
        if (!KernelStatusOk(made, nullptr)) return fail();
        PtrArrayPush(pieces, KernelBodyEntity(wire));
    }
    DeleteBody(boundary);
    DeleteBody(part);
    return kModelOk;
}

// ---- Cutting ----------------------------------------------------------------------------------------------

namespace {

// The plane test: 1 when the plane passes within the size of the box centre, with the reference point (the
// centre's foot on the plane) and the size; 0 when it misses. A box that cannot be made: 150 into status.
int PlaneMeetsBox(KernelBody* body, const Point3& point, const Vector3& normal, Point3* reference,
                  double* size, int* status) {
    double box[6] = {};
    *status = KernelBodyBoxInFrame(body, nullptr, nullptr, nullptr, box);
    if (*status != kModelOk) return 0;
    const Point3 low(box[0], box[1], box[2]), high(box[3], box[4], box[5]);
    const Point3 centre = low + (high - low) * kCutBoxWeight;
    *size = Vector3Length(high - low) * kCutSizeFactor;
    const double distance = Vector3Dot(point - centre, normal);
    if (std::fabs(distance) > *size) return 0;
    *reference = centre + normal * distance;
    return 1;
}

Vector3 UnitOr(const Vector3& v) {
    const double length = Vector3Length(v);
    return length > 0.0 ? v * (1.0 / length) : v;
}

// The block on the normal's side, reaching kCutBlockDepthFactor times the size along the normal.
int Block(const Point3& reference, const Vector3& normal, double size, KernelBody** out) {
    return KernelHalfSpaceBlock(reference, normal, size * kCutBlockDepthFactor, out);
}

}  // namespace

int BodySlice(const Point3& point, const Vector3& rawNormal, int keepBoth, int* cut, KernelBody** holder,
              KernelBody** second) {
    *cut = 0;
    if (second) *second = nullptr;
    if (!holder || !*holder) return kModelFailed;
    const Vector3 normal = UnitOr(rawNormal);
    Point3 reference;
    double size = 0.0;
    int status = kModelOk;
    if (!PlaneMeetsBox(*holder, point, normal, &reference, &size, &status)) return status;
    KernelBody* uncut = *holder;
    KernelBody* copy = nullptr;
    if ((status = KernelCopyBody(uncut, &copy)) != kModelOk) return status;
    KernelBody* block = nullptr;
    KernelBody* otherBlock = nullptr;
    if ((status = Block(reference, normal, size, &block)) != kModelOk) {
        DeleteBody(copy);
        return status;
    }
    if (keepBoth && (status = Block(reference, -normal, size, &otherBlock)) != kModelOk) {
        DeleteBody(copy);
        DeleteBody(block);
        return status;
    }
    if ((status = KernelBoolean(kCsgOpIntersect, &block, &copy)) != kModelOk) {
        DeleteBody(block);
        DeleteBody(copy);
        DeleteBody(otherBlock);
        return status;
    }
    if (!copy) {
        // Nothing of the body lies on the normal's side.
        DeleteBody(otherBlock);
        return kModelOk;
    }
    if (!keepBoth) {
        DeleteBody(uncut);
        *holder = copy;
        *cut = 1;
        return kModelOk;
    }
    *holder = copy;
    KernelBody* rest = nullptr;
    if ((status = KernelCopyBody(uncut, &rest)) == kModelOk)
        status = KernelBoolean(kCsgOpIntersect, &otherBlock, &rest);
    if (status != kModelOk) {
        DeleteBody(copy);
        DeleteBody(rest);
        DeleteBody(otherBlock);
        *holder = uncut;
        return status;
    }
    DeleteBody(uncut);
    if (!rest) return kModelOk;  // everything lay on the normal's side: the first half is the whole body
    *second = rest;
    *cut = 1;
    return kModelOk;
}

int BodySection(const Point3& point, const Vector3& rawNormal, int* cut, KernelBody* body,
                KernelBody** section) {
    *cut = 0;
    *section = nullptr;
    if (!body) return kModelFailed;
    const Vector3 normal = UnitOr(rawNormal);
    Point3 reference;
    double size = 0.0;
    int status = kModelOk;
    if (!PlaneMeetsBox(body, point, normal, &reference, &size, &status)) return status;
    const Point3 square[5] = {Point3(-size, -size, kConversionZero), Point3(size, -size, kConversionZero),
                              Point3(size, size, kConversionZero), Point3(-size, size, kConversionZero),
                              Point3(-size, -size, kConversionZero)};
    KernelBody* wire = nullptr;
    if ((status = KernelPolylineWire(5, square, &wire)) != kModelOk) return status;
    KernelBody* sheet = nullptr;
    status = KernelSheetInPlane(wire, reference, normal, &sheet);
    DeleteBody(wire);
    if (status != kModelOk) return status;
    KernelBody* result = nullptr;
    if ((status = KernelCopyBody(body, &result)) == kModelOk)
        status = KernelBoolean(kCsgOpIntersect, &sheet, &result);
    if (status != kModelOk) {
        DeleteBody(sheet);
        DeleteBody(result);
        return status;
    }
    if (result) {
        *cut = 1;
        SubentityTagsRemove(KernelBodyEntity(result));
    }
    *section = result;
    return kModelOk;
}

// ---- Facet export -----------------------------------------------------------------------------------------

namespace {

void PrintFacetMessage(int item, const char* fallback) {
    MessagePrint(MsgTextOr(kFacetMessageGroup, item, fallback));
}

void PutFloat(std::string* out, double value) {
    const float f = static_cast<float>(value);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void PutWord(std::string* out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The whole file in memory, in the chosen form.
std::string FacetFileBytes(const std::vector<KernelFacet>& facets, int textMode) {
    std::string out;
    if (textMode) {
        char line[192];
        std::snprintf(line, sizeof line, "solid %s\n", kFacetTextSolidName);
        out += line;
        for (const KernelFacet& f : facets) {
            std::snprintf(line, sizeof line, "  facet normal %.9g %.9g %.9g\n    outer loop\n", f.normal.x,
                          f.normal.y, f.normal.z);
            out += line;
            for (const Point3& p : f.corner) {
                std::snprintf(line, sizeof line, "      vertex %.9g %.9g %.9g\n", p.x, p.y, p.z);
                out += line;
            }
            out += "    endloop\n  endfacet\n";
        }
        std::snprintf(line, sizeof line, "endsolid %s\n", kFacetTextSolidName);
        out += line;
        return out;
    }
    out.assign(kFacetBinaryHeaderSize, '\0');
    std::memcpy(&out[0], kFacetBinaryHeaderText, std::strlen(kFacetBinaryHeaderText));
    PutWord(&out, static_cast<std::uint32_t>(facets.size()), kFacetBinaryCountSize);
    out.reserve(out.size() + facets.size() * kFacetBinaryRecordSize);
    for (const KernelFacet& f : facets) {
        PutFloat(&out, f.normal.x);
        PutFloat(&out, f.normal.y);
        PutFloat(&out, f.normal.z);
        for (const Point3& p : f.corner) {
            PutFloat(&out, p.x);
            PutFloat(&out, p.y);
            PutFloat(&out, p.z);
        }
        PutWord(&out, 0, 2);
    }
    return out;
}

// A new temporary file beside the target (same directory, so that the rename stays on one file system):
// its descriptor and name, or -1.
int TemporaryBeside(const char* target, std::string* name) {
    std::string path(target);
    const std::size_t slash = path.find_last_of('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    *name = dir + "/.facets-XXXXXX";
    std::vector<char> buffer(name->begin(), name->end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) return fd;
    *name = buffer.data();
    // mkstemp makes the file private; the finished file gets the mode a new file of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return fd;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int FacetExportCheck(KernelBody* body) {
    // Facets need faces; whether each face meshes is known only from the mesh, which the writer checks
    // before any file is touched.
    KernelBodyTopology topology;
    return body && KernelBodyTopologyOf(body, &topology) == kModelOk && topology.faces > 0;
}

int BodyExportFacets(const char* fileName, int textMode, KernelBody* body) {
    // The body is checked and meshed before any file is touched.
    if (body && !FacetExportCheck(body)) {
        PrintFacetMessage(kFacetMsgRefused, "The body cannot be written as facets.\n");
        return kModelFailed;
    }
    std::vector<KernelFacet> facets;
    const int meshed = body ? KernelBodyFacets(body, &facets) : kModelOk;
    std::string temporary;
    const int fd = fileName && *fileName ? TemporaryBeside(fileName, &temporary) : -1;
    if (fd < 0) {
        PrintFacetMessage(kFacetMsgCannotOpen, "The facet file cannot be opened.\n");
        return kFacetCannotOpen;
    }
    bool written = meshed == kModelOk;
    if (written && body) written = WriteAll(fd, FacetFileBytes(facets, textMode));
    written = (::close(fd) == 0) && written;
    // The finished file takes the target's place in one step; anything less leaves the target as it was.
    if (written && std::rename(temporary.c_str(), fileName) != 0) {
        ::unlink(temporary.c_str());
        PrintFacetMessage(kFacetMsgCannotOpen, "The facet file cannot be opened.\n");
        return kFacetCannotOpen;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        PrintFacetMessage(kFacetMsgWriteFailed, "The facets could not be written.\n");
        return kFacetWriteFailed;
    }
    return kModelOk;
}

}  // namespace drafter

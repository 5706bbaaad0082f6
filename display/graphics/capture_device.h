// The capture device: a geometry sink that draws nothing and turns every geometry call into new drawing
// entities (lines, circles, arcs, 3-D polylines, solids, 3-D faces, polygon meshes, texts), each given the
// colour, layer and linetype of its CaptureAttributes (graphics_context.h), a linetype scale of 1, and
// handed whole to a target. Drawing an object into a context whose sinks are the device and its attributes
// therefore rebuilds the object's graphics as ordinary entities:
//
//     CaptureAttributes attributes;                 // colour, layer index, linetype index, fill type
//     attributes.SetLayerId(layerId);               // the layer the new entities go on
//     BlockRecordCaptureTarget target(record);      // a block record open for write
//     GraphicsCaptureObject(&Draw, object, &attributes, &target);
//
// Entities made here: a polyline becomes a 3-D polyline with its vertices (linetype index 0) or separate
// lines; a polygon a solid (three points), solids of its triangles, or its outline (fill type 2); a mesh a
// polygon mesh with its vertices, 3-D faces (face data) and lines (edge data); a shell solids of its
// faces (a loop with the hole loops after it is one face) and lines of its edges; unbounded lines the
// segment of them within the drawing extents (LineClipToBox, RayClipToBox). Points of circles, arcs,
// texts and solids are taken into the object coordinate system of their normal. Degenerate input makes
// nothing; every geometry call answers 0.
#pragma once

#include <cstdint>

#include "display/graphics/graphics_context.h"
#include "display/graphics/graphics_record.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiEntity;
class ApiBlockRecord;

// Module constants (choices of this program): directions closer than this to a box axis or plane count as
// along or parallel to it; intersection points this far outside the box (relative to its largest
// extent, at least 1) still lie within it.
constexpr double kCaptureParallelTolerance = 1e-10;
constexpr double kCaptureBoxTolerance = 1e-9;

// What receives the captured entities.
class CaptureTarget {
public:
    virtual ~CaptureTarget() = default;
    // Takes over a new entity (open for write, not in a database; a polyline or mesh holds its vertices)
    // → 0, or the status of a refusal (the entity is then disposed of by the target).
    virtual int Append(ApiEntity* entity) = 0;
};

// The target of a block record opened for write: each entity is appended (ApiBlockRecordAppendEntity)
// and closed; one the record refuses is deleted. Counts what it appended and keeps the last failure.
class BlockRecordCaptureTarget : public CaptureTarget {
public:
    explicit BlockRecordCaptureTarget(ApiBlockRecord* blockRecord) : record(blockRecord) {}
    int Append(ApiEntity* entity) override;

    ApiBlockRecord* record;
    int appended = 0;
    int lastFailure = 0;
};

class CaptureDevice : public GraphicsGeometry {
public:
    CaptureDevice(GraphicsContext* ownerContext = nullptr, CaptureAttributes* captureAttributes = nullptr,
                  CaptureTarget* captureTarget = nullptr)
        : GraphicsGeometry(ownerContext), target(captureTarget), attributes(captureAttributes) {}
    ~CaptureDevice() override;
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;
    ClassDescriptor* ClassDesc() const override;

    void ModelTransform(Matrix44* out) override;
    void ModelTransformInverse(Matrix44* out) override;
    int ExtentsBox(const Point3& low, const Point3& high) override;
    int CircleThrough3(const Point3& p1, const Point3& p2, const Point3& p3) override;
    int Circle(const Point3& centre, double radius, const Vector3& normal) override;
    int ArcThrough3(const Point3& p1, const Point3& p2, const Point3& p3, int arcType) override;
    int Arc(const Point3& centre, double radius, const Vector3& normal, const Vector3& start, double sweep,
            int arcType) override;
    int Polyline(int count, const Point3* points) override;
    int Polygon(int count, const Point3* points) override;
    int Mesh(int rows, int columns, const Point3* points, EdgeAttributesHandle* edges, FaceAttributesHandle* faces,
             VertexAttributesHandle* vertices) override;
    int Shell(int count, const Point3* points, int faceListSize, const std::int32_t* faceList,
              EdgeAttributesHandle* edges, FaceAttributesHandle* faces, VertexAttributesHandle* vertices) override;
    int Text(const Point3& position, const Vector3& normal, const Vector3& direction, double height,
             double widthFactor, double obliqueAngle, const char* text) override;
    int StyledText(const Point3& position, const Vector3& normal, const Vector3& direction, const char* text,
                   int length, int raw, TextStyleParamsHandle* style) override;
    int ConstructionLine(const Point3& p1, const Point3& p2) override;
    int Ray(const Point3& base, const Point3& through) override;

    // Makes the device and its attributes the sinks of the context (null: the owner), keeping the sinks
    // they replace; Uninstall puts those back. Installing again first uninstalls.
    void Install(GraphicsContext* context = nullptr);
    void Uninstall();

    CaptureTarget* target;
    CaptureAttributes* attributes;

private:
    GraphicsContext* installedIn_ = nullptr;
    GraphicsGeometry* savedGeometry_ = nullptr;
    GraphicsAttributes* savedAttributes_ = nullptr;
};
DRAFTER_DECLARE_CLASS(CaptureDevice)

// Draws the object into TheGraphicsContext with a capture device of the attributes and target installed
// (the context's sinks are restored afterwards) → the draw function's answer (0 without a context).
int GraphicsCaptureObject(GraphicsRecordDrawFn draw, void* object, CaptureAttributes* attributes,
                          CaptureTarget* target);

// The line through p and q clipped to the box low..high: 1 with p and q replaced by the two points where
// the line meets the box, 0 when the box is empty (its maximum below its minimum on an axis), -1 when the
// line misses it (p and q unchanged).
int LineClipToBoxOf(const Point3& low, const Point3& high, Point3* p, Point3* q);
// The same for the drawing extents of the space in effect.
int LineClipToBox(Point3* p, Point3* q);
// The ray from base through `through` clipped to the box: 1 with the two points of the segment to draw
// (the ray's own two points when its line misses the box or the box is empty), -1 when the ray runs away
// from the box.
int RayClipToBoxOf(const Point3& low, const Point3& high, Point3* base, Point3* through);
int RayClipToBox(Point3* base, Point3* through);

}  // namespace drafter

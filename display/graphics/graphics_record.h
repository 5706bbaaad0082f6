// Recorded graphics: the recorders that turn drawing calls into graphics records of a display-list
// segment (database/filing/display_list_segment.h), the play handlers that repeat them, and the compile hook of
// the object filer.
//
//     DisplayListSegment segment;
//     GeometryRecorder geometry(TheGraphicsContext);   geometry.SetSegment(&segment);
//     AttributeRecorder attributes;                     attributes.SetSegment(&segment);
//     // install both in the context, let the object draw, restore the old sinks
//     std::uint8_t* block = segment.SegmentCompile();
//
// Record payloads (after size and opcode; points and vectors three doubles; texts with their NUL, padded
// with zeros to a multiple of 4):
//   1 extents box, 12 construction line, 13 ray: two points (56)      2 circle: centre, radius, normal (64)
//   3 circle through three points (80)   4 arc: centre, radius, normal, start vector, sweep, arc type (100)
//   5 arc through three points, arc type (84)      6 polyline, 7 polygon: n, n points (12 + 24n)
//   8 mesh: rows, columns, rows x columns points, edge, face and vertex data blocks
//   9 shell: n, n points, m, m face-list words, edge, face and vertex data blocks
//   10 text: position, normal, direction, height, width factor, oblique angle, text from offset 104
//   11 styled text: position, normal, direction, text, length, raw flag, the style's four reals and five
//      integers, font name, big-font name (or one 0 word), 8 reserved bytes
//   14 colour, 16 layer index, 18 linetype index (low 16 bits), 19 marker, 20 fill type: one word (12)
//   15 layer name, 17 linetype name: the name (padded(len + 9))
// The data blocks are described with their bits in database/filing/display_list_segment.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filing/display_list_segment.h"
#include "display/graphics/graphics_context.h"

namespace drafter {

class ApiObject;

class GeometryRecorder : public GraphicsGeometry {
public:
    explicit GeometryRecorder(GraphicsContext* ownerContext = nullptr) : GraphicsGeometry(ownerContext) {}
    ClassDescriptor* ClassDesc() const override;

    void ModelTransform(Matrix44* out) override;
    void ModelTransformInverse(Matrix44* out) override;
    int ExtentsBox(const Point3& low, const Point3& high) override;
    int Circle(const Point3& centre, double radius, const Vector3& normal) override;
    int CircleThrough3(const Point3& p1, const Point3& p2, const Point3& p3) override;
    int Arc(const Point3& centre, double radius, const Vector3& normal, const Vector3& start, double sweep,
            int arcType) override;
    int ArcThrough3(const Point3& p1, const Point3& p2, const Point3& p3, int arcType) override;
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
    void SetSegment(DisplayListSegment* s) { segment = s; }

    DisplayListSegment* segment = nullptr;
};
DRAFTER_DECLARE_CLASS(GeometryRecorder)

class AttributeRecorder : public GraphicsAttributes {
public:
    ClassDescriptor* ClassDesc() const override;

    void SetColour(std::int16_t colour) override;
    void SetLayerName(const char* name) override;
    void SetLayerIndex(std::int16_t index) override;
    int SetLinetypeName(const char* name) override;
    void SetLinetypeIndex(std::int16_t index) override;
    int SetMarker(std::int32_t marker) override;
    void SetFillType(std::int32_t fillType) override;
    void SetSegment(DisplayListSegment* s) { segment = s; }
    DisplayListSegment* Segment() const { return segment; }

    DisplayListSegment* segment = nullptr;
};
DRAFTER_DECLARE_CLASS(AttributeRecorder)

// The play handlers: entry k repeats a record of opcode k on the context's geometry and attribute sinks
// (nothing where the context has no sink).
extern const SegmentPlayHandler GraphicsPlayHandlers[kGraphicsOpcodeCount];

// Records what the draw function draws into TheGraphicsContext (the context's sinks are restored) and
// answers the compiled block as a MemAlloc'd copy of *outCount bytes (null when nothing could be made).
using GraphicsRecordDrawFn = int (*)(void* object, GraphicsContext* context);
std::uint8_t* GraphicsRecordObject(GraphicsRecordDrawFn draw, void* object, std::size_t* outCount);

// The object filer's compile hook: a proxy entity gives a copy of the graphics it was read with; any other
// entity is recorded through its DrawInto. → 0, or 6 when memory ran out.
int GraphicsSegmentCompile(ApiObject* entity, std::uint8_t** outBytes, std::size_t* outCount);

// Registers the recorder classes, installs the play handlers and the compile hook (idempotent).
void GraphicsRecordInstall();
// Takes the play handlers and (when it is this module's) the compile hook out again.
void GraphicsRecordUninstall();

}  // namespace drafter

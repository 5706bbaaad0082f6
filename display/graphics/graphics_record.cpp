// Recorded graphics: the recorders, the play handlers and the compile hook.
#include "display/graphics/graphics_record.h"

#include <cstring>
#include <new>
#include <vector>

#include "database/api/api_impl_interfaces.h"
#include "database/entity/entity_impl.h"
#include "database/core/object_record.h"
#include "display/graphics/graphics_data.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

// Turns drawing calls into byte records and plays such records back as the same calls. While an
// entity draws, two recorder sinks replace the context's geometry and attributes; each of their
// drawing and attribute calls measures its record, fills it through a RecordWriter and hands it to
// one shared DisplayListSegment, which is then compiled into a block. On play, a handler per
// opcode reads the payload in the order it was written and repeats the call on the target's own
// sinks. Writer and reader share no layout description, so the size sum, the write order and the
// read order of a record must change together.
DRAFTER_DEFINE_CLASS(GeometryRecorder, "GeometryRecorder", "GraphicsGeometry")
DRAFTER_DEFINE_CLASS(AttributeRecorder, "AttributeRecorder", "GraphicsAttributes")

namespace {

// One record being written: zero-filled, so padding and reserved bytes are 0.
class RecordWriter {
public:
    // The size covers the whole record including the 8-byte header of size and opcode, so a record
    // with one word is 12 bytes. Writing starts at offset 8.
    RecordWriter(std::int64_t size, std::int32_t opcode)
        : bytes_(static_cast<std::uint8_t*>(MemAllocObject(static_cast<std::size_t>(size)))) {
        // After a failed allocation the header is not written and ok() answers false. Callers must
        // then return, because the write methods use bytes_ unchecked.
        if (!bytes_) return;
        std::memset(bytes_, 0, static_cast<std::size_t>(size));
        GraphicsWriteInt(bytes_, static_cast<std::int32_t>(size));
        GraphicsWriteInt(bytes_ + 4, opcode);
        pos_ = 8;
    }
    void Int(std::int32_t v) {
        GraphicsWriteInt(bytes_ + pos_, v);
        pos_ += 4;
    }
    void Double(double v) {
        GraphicsWriteDouble(bytes_ + pos_, v);
        pos_ += 8;
    }
    void Point(const Point3& p) {
        Double(p.x);
        Double(p.y);
        Double(p.z);
    }
    void Vector(const Vector3& v) {
        Double(v.x);
        Double(v.y);
        Double(v.z);
    }
    // A null text is stored as an empty one, so one terminator byte is copied and the position
    // moves by the padded length of 1. TextBytes measures by the same rule, and the two must
    // agree.
    void Text(const char* text) {
        const std::size_t n = std::strlen(text ? text : "") + 1;
        std::memcpy(bytes_ + pos_, text ? text : "", n);
        pos_ += static_cast<std::size_t>(GraphicsPadded(static_cast<std::int64_t>(n)));
    }
    void Shorts(const std::int16_t* a, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) {
            // Stored low byte first whatever the machine's byte order: -2 becomes 0xFFFE and is
            // written as FE, FF. The cast to unsigned keeps the shift free of sign bits.
            const auto v = static_cast<std::uint16_t>(a[i]);
            bytes_[pos_ + 2 * i] = static_cast<std::uint8_t>(v);
            bytes_[pos_ + 2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        // The position moves past the padding too. Those bytes are not written here; they are 0
        // from the memset in the constructor.
        pos_ += static_cast<std::size_t>(GraphicsPadded(2 * n));
    }
    void Ints(const std::int32_t* a, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) Int(a[i]);
    }
    bool ok() const { return bytes_ != nullptr; }
    // Ends the writer's hold on the record: it goes to the segment, or is freed when there is
    // none. The pointer is cleared either way, so a second call does nothing, and nothing may be
    // written afterwards.
    void AddTo(DisplayListSegment* segment) {
        if (!bytes_) return;
        if (segment) {
            segment->SegmentAddRecord(bytes_);
        } else {
            MemFree(bytes_);
        }
        bytes_ = nullptr;
    }

private:
    // Start of the record; null when the allocation failed or the record has been handed on.
    std::uint8_t* bytes_;
    // Offset of the next write, counted from the record start and so including the header.
    std::size_t pos_ = 0;
};

// Bytes that RecordWriter::Text will take for this text, terminator and padding included. Null
// counts as an empty text.
std::int64_t TextBytes(const char* text) {
    return GraphicsPadded(static_cast<std::int64_t>(std::strlen(text ? text : "")) + 1);
}

// Each name is padded on its own, not the list as a whole, since the names are written one by one.
// A null entry takes the room of an empty text.
std::int64_t NamesBytes(const char* const* names, std::int64_t n) {
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < n; ++i) total += TextBytes(names[i]);
    return total;
}

// The measure step of the data blocks (descriptor word included).
std::int64_t EdgeBlockBytes(const EdgeAttributesHandle* edges, std::int64_t n) {
    // A missing handle still takes one word, the 0 descriptor that the write step puts there.
    if (!edges) return 4;
    std::int64_t total = 4;
    // Each array present adds its share for n edges: index arrays are padded as a whole,
    // visibility takes 4 bytes an edge. The tests here must match those of WriteEdgeBlock one for
    // one. EdgeArray6 is neither measured nor written, so it does not come back on play.
    if (edges->Colours()) total += GraphicsPadded(2 * n);
    if (edges->LayerIndices()) total += GraphicsPadded(2 * n);
    if (edges->LinetypeIndices()) total += GraphicsPadded(2 * n);
    if (const char** names = edges->LayerNames()) total += NamesBytes(names, n);
    if (const char** names = edges->LinetypeNames()) total += NamesBytes(names, n);
    if (edges->Visibility()) total += 4 * n;
    return total;
}

// The face counterpart of EdgeBlockBytes, paired with WriteFaceBlock in the same way. FaceArray4
// and FaceArray5 have no place in the record.
std::int64_t FaceBlockBytes(const FaceAttributesHandle* faces, std::int64_t n) {
    if (!faces) return 4;
    std::int64_t total = 4;
    if (faces->Colours()) total += GraphicsPadded(2 * n);
    if (faces->LayerIndices()) total += GraphicsPadded(2 * n);
    if (const char** names = faces->LayerNames()) total += NamesBytes(names, n);
    if (faces->Visibility()) total += 4 * n;
    return total;
}

// The write step.
void WriteEdgeBlock(RecordWriter& w, const EdgeAttributesHandle* edges, std::int64_t n) {
    if (!edges) {
        w.Int(0);
        return;
    }
    // The descriptor goes first because the reader has no other way to tell which arrays follow.
    // Array lengths are not stored; the reader derives n again from the mesh size or the face
    // list.
    std::int32_t descriptor = 0;
    if (edges->Colours()) descriptor |= kEdgeDataColours;
    if (edges->LayerIndices()) descriptor |= kEdgeDataLayerIndices;
    if (edges->LinetypeIndices()) descriptor |= kEdgeDataLinetypeIndices;
    if (edges->LayerNames()) descriptor |= kEdgeDataLayerNames;
    if (edges->LinetypeNames()) descriptor |= kEdgeDataLinetypeNames;
    if (edges->Visibility()) descriptor |= kEdgeDataVisibility;
    w.Int(descriptor);
    // This order is the record format: colours, layer indices, linetype indices, layer names,
    // linetype names, visibility. ReadEdgeBlock reads in the same order, so moving one line here
    // shifts everything after it on play.
    if (const std::int16_t* a = edges->Colours()) w.Shorts(a, n);
    if (const std::int16_t* a = edges->LayerIndices()) w.Shorts(a, n);
    if (const std::int16_t* a = edges->LinetypeIndices()) w.Shorts(a, n);
    if (const char** names = edges->LayerNames()) {
        for (std::int64_t i = 0; i < n; ++i) w.Text(names[i]);
    }
    if (const char** names = edges->LinetypeNames()) {
        for (std::int64_t i = 0; i < n; ++i) w.Text(names[i]);
    }
    if (const std::int32_t* a = edges->Visibility()) w.Ints(a, n);
}

void WriteFaceBlock(RecordWriter& w, const FaceAttributesHandle* faces, std::int64_t n) {
    if (!faces) {
        w.Int(0);
        return;
    }
    std::int32_t descriptor = 0;
    if (faces->Colours()) descriptor |= kFaceDataColours;
    if (faces->LayerIndices()) descriptor |= kFaceDataLayerIndices;
    if (faces->LayerNames()) descriptor |= kFaceDataLayerNames;
    if (faces->Visibility()) descriptor |= kFaceDataVisibility;
    w.Int(descriptor);
    // The arrays follow in the order ReadFaceBlock expects: colours, layer indices, layer names,
    // visibility.
    if (const std::int16_t* a = faces->Colours()) w.Shorts(a, n);
    if (const std::int16_t* a = faces->LayerIndices()) w.Shorts(a, n);
    if (const char** names = faces->LayerNames()) {
        for (std::int64_t i = 0; i < n; ++i) w.Text(names[i]);
    }
    if (const std::int32_t* a = faces->Visibility()) w.Ints(a, n);
}

// The size is 8 header bytes and one word. When the allocation fails the record is dropped without
// a report, as in the other helpers and recorder methods.
void AddWord(DisplayListSegment* segment, std::int32_t opcode, std::int32_t value) {
    RecordWriter w(12, opcode);
    if (!w.ok()) return;
    w.Int(value);
    w.AddTo(segment);
}

void AddName(DisplayListSegment* segment, std::int32_t opcode, const char* name) {
    RecordWriter w(8 + TextBytes(name), opcode);
    if (!w.ok()) return;
    w.Text(name);
    w.AddTo(segment);
}

void AddTwoPoints(DisplayListSegment* segment, std::int32_t opcode, const Point3& a, const Point3& b) {
    // 8 header bytes and two points of three doubles: 8 + 2 x 24 = 56.
    RecordWriter w(56, opcode);
    if (!w.ok()) return;
    w.Point(a);
    w.Point(b);
    w.AddTo(segment);
}

void AddPoints(DisplayListSegment* segment, std::int32_t opcode, int n, const Point3* points) {
    // 8 header bytes, the count word and 24 bytes a point, so 3 points give 12 + 72 = 84. A
    // negative count is recorded as 0 points, and the loop below then does not run.
    RecordWriter w(12 + 24 * static_cast<std::int64_t>(n < 0 ? 0 : n), opcode);
    if (!w.ok()) return;
    w.Int(n < 0 ? 0 : n);
    for (int i = 0; i < n; ++i) w.Point(points[i]);
    w.AddTo(segment);
}

}  // namespace

// ---- GeometryRecorder ------------------------------------------------------------------------------------

void GeometryRecorder::ModelTransform(Matrix44* out) {
    *out = Matrix44();
}

// Gives a default-constructed matrix, the same value that ModelTransform gives, without asking the
// context that the recorder was made for.
void GeometryRecorder::ModelTransformInverse(Matrix44* out) {
    *out = Matrix44();
}

// Like the other recording methods this returns 0 in every case, so the drawing code cannot tell
// from the result that a record was dropped.
int GeometryRecorder::ExtentsBox(const Point3& low, const Point3& high) {
    AddTwoPoints(segment, kGrExtentsBox, low, high);
    return 0;
}

int GeometryRecorder::Circle(const Point3& centre, double radius, const Vector3& normal) {
    // 8 + 24 for the centre + 8 for the radius + 24 for the normal = 64.
    RecordWriter w(64, kGrCircle);
    if (!w.ok()) return 0;
    w.Point(centre);
    w.Double(radius);
    w.Vector(normal);
    w.AddTo(segment);
    return 0;
}

int GeometryRecorder::CircleThrough3(const Point3& p1, const Point3& p2, const Point3& p3) {
    RecordWriter w(80, kGrCircleThrough3);
    if (!w.ok()) return 0;
    w.Point(p1);
    w.Point(p2);
    w.Point(p3);
    w.AddTo(segment);
    return 0;
}

int GeometryRecorder::Arc(const Point3& centre, double radius, const Vector3& normal, const Vector3& start,
                          double sweep, int arcType) {
    // 8 + 24 centre + 8 radius + 24 normal + 24 start + 8 sweep + 4 arc type = 100. The sum must
    // follow the writes below.
    RecordWriter w(100, kGrArc);
    if (!w.ok()) return 0;
    w.Point(centre);
    w.Double(radius);
    w.Vector(normal);
    w.Vector(start);
    w.Double(sweep);
    w.Int(arcType);
    w.AddTo(segment);
    return 0;
}

int GeometryRecorder::ArcThrough3(const Point3& p1, const Point3& p2, const Point3& p3, int arcType) {
    RecordWriter w(84, kGrArcThrough3);
    if (!w.ok()) return 0;
    w.Point(p1);
    w.Point(p2);
    w.Point(p3);
    w.Int(arcType);
    w.AddTo(segment);
    return 0;
}

int GeometryRecorder::Polyline(int count, const Point3* points) {
    AddPoints(segment, kGrPolyline, count, points);
    return 0;
}

int GeometryRecorder::Polygon(int count, const Point3* points) {
    AddPoints(segment, kGrPolygon, count, points);
    return 0;
}

int GeometryRecorder::Mesh(int rows, int columns, const Point3* points, EdgeAttributesHandle* edges,
                           FaceAttributesHandle* faces, VertexAttributesHandle* /*vertices*/) {
    // The product is formed in 64 bits, so large row and column counts do not overflow an int. A
    // grid with a side of 0 or less has no points, yet its rows and columns are still recorded as
    // given. PlayMesh uses the same expression and must keep doing so.
    const std::int64_t vertices = rows > 0 && columns > 0 ? static_cast<std::int64_t>(rows) * columns : 0;
    std::int64_t edgeCount = 0;
    std::int64_t faceCount = 0;
    // The number of edges and faces is not stored. PlayMesh calls MeshCounts again with the
    // recorded rows and columns, so both sides reach the same array lengths.
    MeshCounts(rows, columns, &edgeCount, &faceCount);
    // 16 covers the header, rows and columns; the last 4 is the vertex data word. A 2 x 2 mesh
    // without edge or face data takes 16 + 96 + 4 + 4 + 4 = 124 bytes.
    const std::int64_t size = 16 + 24 * vertices + EdgeBlockBytes(edges, edgeCount) +
                              FaceBlockBytes(faces, faceCount) + 4;
    RecordWriter w(size, kGrMesh);
    if (!w.ok()) return 0;
    w.Int(rows);
    w.Int(columns);
    for (std::int64_t i = 0; i < vertices; ++i) w.Point(points[i]);
    WriteEdgeBlock(w, edges, edgeCount);
    WriteFaceBlock(w, faces, faceCount);
    w.Int(0);  // vertex data is not recorded
    w.AddTo(segment);
    return 0;
}

int GeometryRecorder::Shell(int count, const Point3* points, int faceListSize, const std::int32_t* faceList,
                            EdgeAttributesHandle* edges, FaceAttributesHandle* faces,
                            VertexAttributesHandle* /*vertices*/) {
    // Negative counts become 0 before anything is measured, and the clamped values are what is
    // recorded, so the player does not meet a negative count from here.
    const std::int64_t n = count < 0 ? 0 : count;
    const std::int64_t m = faceListSize < 0 ? 0 : faceListSize;
    std::int32_t faceCount = 0;
    std::int32_t edgeCount = 0;
    // The face list gives the edge and face counts, which in turn size the data blocks. The list
    // is recorded ahead of the blocks so that the player can derive the same counts before it
    // reads them.
    ShellFaceListCounts(static_cast<std::int32_t>(m), faceList, &faceCount, &edgeCount);
    // 16 covers the header, the point count and the list size; the last 4 is the vertex data word,
    // written as 0 as for a mesh.
    const std::int64_t size =
        16 + 24 * n + 4 * m + EdgeBlockBytes(edges, edgeCount) + FaceBlockBytes(faces, faceCount) + 4;
    RecordWriter w(size, kGrShell);
    if (!w.ok()) return 0;
    w.Int(static_cast<std::int32_t>(n));
    for (std::int64_t i = 0; i < n; ++i) w.Point(points[i]);
    w.Int(static_cast<std::int32_t>(m));
    w.Ints(faceList, m);
    WriteEdgeBlock(w, edges, edgeCount);
    WriteFaceBlock(w, faces, faceCount);
    w.Int(0);
    w.AddTo(segment);
    return 0;
}

int GeometryRecorder::Text(const Point3& position, const Vector3& normal, const Vector3& direction,
                           double height, double widthFactor, double obliqueAngle, const char* text) {
    // 8 + three triples of 24 + three doubles of 8 = 104, followed by the padded text.
    RecordWriter w(104 + TextBytes(text), kGrText);
    if (!w.ok()) return 0;
    w.Point(position);
    w.Vector(normal);
    w.Vector(direction);
    w.Double(height);
    w.Double(widthFactor);
    w.Double(obliqueAngle);
    w.Text(text);
    w.AddTo(segment);
    return 0;
}

int GeometryRecorder::StyledText(const Point3& position, const Vector3& normal, const Vector3& direction,
                                 const char* text, int length, int raw, TextStyleParamsHandle* style) {
    // The style is taken apart into its values at recording time, so later changes to it do not
    // reach the record. Without a style the numbers are stored as 0 and the font name as an empty
    // text.
    const char* font = style ? style->FontName() : nullptr;
    const char* bigFont = style ? style->BigFontName() : nullptr;
    const bool hasBig = bigFont && *bigFont;
    // The fixed 148 is 8 header + 72 for the three triples + 8 for length and raw + 32 for four
    // doubles + 20 for five flags + 8 reserved. A missing or empty big font takes a single 0 word
    // instead of a text.
    const std::int64_t size = 148 + TextBytes(text) + TextBytes(font) + (hasBig ? TextBytes(bigFont) : 4);
    RecordWriter w(size, kGrStyledText);
    if (!w.ok()) return 0;
    w.Point(position);
    w.Vector(normal);
    w.Vector(direction);
    // The text is stored up to its terminator whatever length says; length is recorded beside it
    // and handed on at play. The text must therefore be null-terminated even when a length is
    // given.
    w.Text(text);
    w.Int(length);
    w.Int(raw);
    w.Double(style ? style->Height() : 0.0);
    w.Double(style ? style->WidthFactor() : 0.0);
    w.Double(style ? style->ObliqueAngle() : 0.0);
    w.Double(style ? style->SpacingFactor() : 0.0);
    w.Int(style ? style->Backward() : 0);
    w.Int(style ? style->UpsideDown() : 0);
    w.Int(style ? style->Vertical() : 0);
    w.Int(style ? style->ExtendBelow() : 0);
    w.Int(style ? style->ExtendAbove() : 0);
    w.Text(font);
    // The zero word marks the absent big font. A name written here is never empty, so its first
    // byte is not 0 and the player can tell the two apart by that byte.
    if (hasBig) {
        w.Text(bigFont);
    } else {
        w.Int(0);
    }
    w.AddTo(segment);  // the 8 reserved bytes stay 0
    return 0;
}

int GeometryRecorder::ConstructionLine(const Point3& p1, const Point3& p2) {
    AddTwoPoints(segment, kGrConstructionLine, p1, p2);
    return 0;
}

int GeometryRecorder::Ray(const Point3& base, const Point3& through) {
    AddTwoPoints(segment, kGrRay, base, through);
    return 0;
}

// ---- AttributeRecorder -----------------------------------------------------------------------------------

void AttributeRecorder::SetColour(std::int16_t value) {
    // Going through unsigned keeps the upper half of the word 0: -1 is stored as 65535, not as a
    // word of all ones. The player narrows it to 16 bits again and gets -1 back. The layer and
    // linetype indices are stored the same way.
    AddWord(segment, kGrColour, static_cast<std::uint16_t>(value));
}

void AttributeRecorder::SetLayerName(const char* name) {
    // A null name is recorded as an empty one, so the player passes on an empty string rather than
    // null.
    AddName(segment, kGrLayerName, name);
}

void AttributeRecorder::SetLayerIndex(std::int16_t index) {
    AddWord(segment, kGrLayerIndex, static_cast<std::uint16_t>(index));
}

int AttributeRecorder::SetLinetypeName(const char* name) {
    AddName(segment, kGrLinetypeName, name);
    return 0;
}

void AttributeRecorder::SetLinetypeIndex(std::int16_t index) {
    AddWord(segment, kGrLinetypeIndex, static_cast<std::uint16_t>(index));
}

int AttributeRecorder::SetMarker(std::int32_t marker) {
    AddWord(segment, kGrMarker, marker);
    return 0;
}

void AttributeRecorder::SetFillType(std::int32_t value) {
    AddWord(segment, kGrFillType, value);
}

// ---- Playing -----------------------------------------------------------------------------------------------

namespace {

// Reads a payload in order (the record was checked or compiled here).
class PayloadReader {
public:
    // A handler gets the payload, which begins after the 8 header bytes. Stepping back to the
    // record start lets pos_ count in the same offsets as the writer's.
    explicit PayloadReader(const std::uint8_t* payload) : record_(payload - 8), pos_(8) {}
    std::int32_t Int() {
        const std::int32_t v = GraphicsReadInt(record_ + pos_);
        pos_ += 4;
        return v;
    }
    double Double() {
        const double v = GraphicsReadDouble(record_ + pos_);
        pos_ += 8;
        return v;
    }
    Point3 Point() {
        Point3 p;
        // Separate statements fix the order x, y, z. As arguments of one call the three reads
        // could run in any order.
        p.x = Double();
        p.y = Double();
        p.z = Double();
        return p;
    }
    Vector3 Vector() {
        Vector3 v;
        v.x = Double();
        v.y = Double();
        v.z = Double();
        return v;
    }
    // Returns a pointer into the record, not a copy, so the text lives only as long as the record.
    // The position moves by the padded length, matching RecordWriter::Text.
    const char* Text() {
        const char* text = reinterpret_cast<const char*>(record_ + pos_);
        pos_ += static_cast<std::size_t>(GraphicsPadded(static_cast<std::int64_t>(std::strlen(text)) + 1));
        return text;
    }
    // Looks at the first byte only. That is enough where it is used, since the alternative there
    // is a non-empty text.
    bool AtZeroWord() const { return record_[pos_] == 0; }
    void Skip(std::size_t n) { pos_ += n; }
    std::vector<std::int16_t> Shorts(std::int64_t n) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) {
            // Puts the low byte first, the reverse of RecordWriter::Shorts: FE, FF gives 0xFFFE
            // and so -2.
            out[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
                record_[pos_ + 2 * i] | (record_[pos_ + 2 * i + 1] << 8));
        }
        pos_ += static_cast<std::size_t>(GraphicsPadded(2 * n));
        return out;
    }
    std::vector<std::int32_t> Ints(std::int64_t n) {
        std::vector<std::int32_t> out(static_cast<std::size_t>(n));
        for (auto& v : out) v = Int();
        return out;
    }
    // Only the vector of pointers is new; the names themselves stay in the record.
    std::vector<const char*> Names(std::int64_t n) {
        std::vector<const char*> out(static_cast<std::size_t>(n));
        for (auto& v : out) v = Text();
        return out;
    }
    // The next n points into out (room for n, constructed here).
    void Points(std::int64_t n, Point3* out) {
        // The target may be raw storage, so each point is constructed in place instead of
        // assigned. Over an already filled heap buffer this simply replaces the value.
        for (std::int64_t i = 0; i < n; ++i) ::new (static_cast<void*>(out + i)) Point3(Point());
    }

private:
    const std::uint8_t* record_;
    std::size_t pos_;
};

// The points of one played record, aligned for the sinks: on the stack for the usual few, on the heap
// beyond (a heap block per played polyline would cost more than playing it).
class PointBuffer {
public:
    // Up to 64 points use the inline storage; from 65 on the vector is sized to n.
    explicit PointBuffer(std::int64_t n) {
        if (n > kInline) heap_.resize(static_cast<std::size_t>(n));
    }
    // The heap is in use exactly when it is not empty. The inline points exist only after
    // PayloadReader::Points has constructed them, and the pointer must not outlive this object.
    Point3* data() { return heap_.empty() ? reinterpret_cast<Point3*>(inline_) : heap_.data(); }

private:
    static constexpr std::int64_t kInline = 64;
    alignas(Point3) unsigned char inline_[kInline * sizeof(Point3)];  // not zeroed: every point is written
    std::vector<Point3> heap_;
};

// A decoded data block: the arrays the handles point at while the call runs.
struct EdgeBlock {
    bool present = false;
    std::vector<std::int16_t> colours, layerIndices, linetypeIndices;
    std::vector<const char*> layerNames, linetypeNames;
    std::vector<std::int32_t> visibility;
    std::int32_t descriptor = 0;
};

struct FaceBlock {
    bool present = false;
    std::vector<std::int16_t> colours, layerIndices;
    std::vector<const char*> layerNames;
    std::vector<std::int32_t> visibility;
    std::int32_t descriptor = 0;
};

// Records store a present block with a descriptor; an absent one is the single word 0. A block present
// without arrays (descriptor 0) plays as absent.
EdgeBlock ReadEdgeBlock(PayloadReader& r, std::int64_t n) {
    EdgeBlock b;
    b.descriptor = r.Int();
    b.present = b.descriptor != 0;
    if (b.descriptor & kEdgeDataColours) b.colours = r.Shorts(n);
    if (b.descriptor & kEdgeDataLayerIndices) b.layerIndices = r.Shorts(n);
    if (b.descriptor & kEdgeDataLinetypeIndices) b.linetypeIndices = r.Shorts(n);
    if (b.descriptor & kEdgeDataLayerNames) b.layerNames = r.Names(n);
    if (b.descriptor & kEdgeDataLinetypeNames) b.linetypeNames = r.Names(n);
    if (b.descriptor & kEdgeDataVisibility) b.visibility = r.Ints(n);
    return b;
}

FaceBlock ReadFaceBlock(PayloadReader& r, std::int64_t n) {
    FaceBlock b;
    b.descriptor = r.Int();
    b.present = b.descriptor != 0;
    if (b.descriptor & kFaceDataColours) b.colours = r.Shorts(n);
    if (b.descriptor & kFaceDataLayerIndices) b.layerIndices = r.Shorts(n);
    if (b.descriptor & kFaceDataLayerNames) b.layerNames = r.Names(n);
    if (b.descriptor & kFaceDataVisibility) b.visibility = r.Ints(n);
    return b;
}

// A non-null pointer for a present array, even of 0 elements.
template <typename T>
T* ArrayOf(std::vector<T>& v, bool present) {
    static T none{};
    if (!present) return nullptr;
    return v.empty() ? &none : v.data();
}

// Sets each recorded array, with null for those whose bit is clear. The handle only points at the
// vectors of b, so b must not change or go away while the handle is in use.
void FillEdges(EdgeAttributesHandle& h, EdgeBlock& b) {
    h.SetColours(ArrayOf(b.colours, b.descriptor & kEdgeDataColours));
    h.SetLayerIndices(ArrayOf(b.layerIndices, b.descriptor & kEdgeDataLayerIndices));
    h.SetLinetypeIndices(ArrayOf(b.linetypeIndices, b.descriptor & kEdgeDataLinetypeIndices));
    h.SetLayerNames(ArrayOf(b.layerNames, b.descriptor & kEdgeDataLayerNames));
    h.SetLinetypeNames(ArrayOf(b.linetypeNames, b.descriptor & kEdgeDataLinetypeNames));
    h.SetVisibility(ArrayOf(b.visibility, b.descriptor & kEdgeDataVisibility));
}

void FillFaces(FaceAttributesHandle& h, FaceBlock& b) {
    h.SetColours(ArrayOf(b.colours, b.descriptor & kFaceDataColours));
    h.SetLayerIndices(ArrayOf(b.layerIndices, b.descriptor & kFaceDataLayerIndices));
    h.SetLayerNames(ArrayOf(b.layerNames, b.descriptor & kFaceDataLayerNames));
    h.SetVisibility(ArrayOf(b.visibility, b.descriptor & kFaceDataVisibility));
}

// Null for a missing target as well as for a target without geometry; the handlers then skip their
// record.
GraphicsGeometry* GeometryOf(GraphicsContext* target) {
    return target ? target->Geometry() : nullptr;
}

GraphicsAttributes* AttributesOf(GraphicsContext* target) {
    return target ? target->Attributes() : nullptr;
}

void PlayExtentsBox(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsGeometry* g = GeometryOf(t)) {
        PayloadReader r(p);
        // The values are read into locals first because the reader moves on with each call and C++
        // does not fix the order in which arguments are evaluated. The other handlers do the same.
        const Point3 a = r.Point();
        const Point3 b = r.Point();
        g->ExtentsBox(a, b);
    }
}

void PlayCircle(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsGeometry* g = GeometryOf(t)) {
        PayloadReader r(p);
        const Point3 c = r.Point();
        const double radius = r.Double();
        const Vector3 n = r.Vector();
        g->Circle(c, radius, n);
    }
}

void PlayCircleThrough3(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsGeometry* g = GeometryOf(t)) {
        PayloadReader r(p);
        const Point3 a = r.Point();
        const Point3 b = r.Point();
        const Point3 c = r.Point();
        g->CircleThrough3(a, b, c);
    }
}

void PlayArc(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsGeometry* g = GeometryOf(t)) {
        PayloadReader r(p);
        const Point3 c = r.Point();
        const double radius = r.Double();
        const Vector3 n = r.Vector();
        const Vector3 s = r.Vector();
        const double sweep = r.Double();
        const std::int32_t type = r.Int();
        g->Arc(c, radius, n, s, sweep, type);
    }
}

void PlayArcThrough3(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsGeometry* g = GeometryOf(t)) {
        PayloadReader r(p);
        const Point3 a = r.Point();
        const Point3 b = r.Point();
        const Point3 c = r.Point();
        const std::int32_t type = r.Int();
        g->ArcThrough3(a, b, c, type);
    }
}

// A point record of many points: its points in a heap buffer (apart, so that the usual few points play
// with no buffer to set up or release).
[[gnu::noinline]] void PlayManyPoints(const std::uint8_t* p, std::int32_t n, GraphicsGeometry* g, bool polygon) {
    PayloadReader r(p);
    // Steps over the count word, which the caller has already read to choose this path.
    r.Skip(4);
    PointBuffer points(n);
    r.Points(n, points.data());
    if (polygon) {
        g->Polygon(n, points.data());
    } else {
        g->Polyline(n, points.data());
    }
}

// A polyline or polygon record: the common few points copied to the stack and handed on.
template <bool kPolygon>
[[gnu::always_inline]] inline void PlayPoints(const std::uint8_t* p, GraphicsContext* t) {
    GraphicsGeometry* g = GeometryOf(t);
    if (!g) return;
    // Same limit as PointBuffer's inline room: 64 points stay on the stack here, 65 go to
    // PlayManyPoints, where the buffer takes the heap. If this limit alone were lowered, the
    // counts in between would land in the inline storage there.
    constexpr std::int32_t kFew = 64;
    const std::int32_t n = GraphicsReadInt(p);
    if (n > kFew) {
        PlayManyPoints(p, n, g, kPolygon);
        return;
    }
    alignas(Point3) unsigned char bytes[kFew * sizeof(Point3)];  // not zeroed: every point is written
    auto* points = reinterpret_cast<Point3*>(bytes);
    PayloadReader r(p);
    r.Skip(4);
    r.Points(n, points);
    if constexpr (kPolygon) {
        g->Polygon(n, points);
    } else {
        g->Polyline(n, points);
    }
}

void PlayPolyline(const std::uint8_t* p, GraphicsContext* t) {
    PlayPoints<false>(p, t);
}

void PlayPolygon(const std::uint8_t* p, GraphicsContext* t) {
    PlayPoints<true>(p, t);
}

void PlayMesh(const std::uint8_t* p, GraphicsContext* t) {
    GraphicsGeometry* g = GeometryOf(t);
    if (!g) return;
    PayloadReader r(p);
    const std::int32_t rows = r.Int();
    const std::int32_t columns = r.Int();
    std::int64_t edgeCount = 0;
    std::int64_t faceCount = 0;
    // Must run before the blocks are read, since their array lengths come only from these counts.
    MeshCounts(rows, columns, &edgeCount, &faceCount);
    const std::int64_t vertexCount = rows > 0 && columns > 0 ? static_cast<std::int64_t>(rows) * columns : 0;
    PointBuffer points(vertexCount);
    r.Points(vertexCount, points.data());
    EdgeBlock edges = ReadEdgeBlock(r, edgeCount);
    FaceBlock faces = ReadFaceBlock(r, faceCount);
    // The handles are declared after the blocks and so are destroyed before them, and the arrays
    // they point at stay valid throughout. The sink gets pointers that end with this handler.
    EdgeAttributesHandle edgeHandle;
    FaceAttributesHandle faceHandle;
    FillEdges(edgeHandle, edges);
    FillFaces(faceHandle, faces);
    // A block with descriptor 0 is passed as null. The zero word for vertex data at the end of the
    // record is not read, and the sink gets null for it.
    g->Mesh(rows, columns, points.data(), edges.present ? &edgeHandle : nullptr,
            faces.present ? &faceHandle : nullptr, nullptr);
}

void PlayShell(const std::uint8_t* p, GraphicsContext* t) {
    GraphicsGeometry* g = GeometryOf(t);
    if (!g) return;
    PayloadReader r(p);
    const std::int32_t n = r.Int();
    PointBuffer points(n);
    r.Points(n, points.data());
    // The list size and the list come after the points and must be read before the counts can be
    // derived and the blocks decoded.
    const std::int32_t m = r.Int();
    std::vector<std::int32_t> faceList = r.Ints(m);
    std::int32_t faceCount = 0;
    std::int32_t edgeCount = 0;
    ShellFaceListCounts(m, faceList.data(), &faceCount, &edgeCount);
    EdgeBlock edges = ReadEdgeBlock(r, edgeCount);
    FaceBlock faces = ReadFaceBlock(r, faceCount);
    EdgeAttributesHandle edgeHandle;
    FaceAttributesHandle faceHandle;
    FillEdges(edgeHandle, edges);
    FillFaces(faceHandle, faces);
    g->Shell(n, points.data(), m, faceList.data(), edges.present ? &edgeHandle : nullptr,
             faces.present ? &faceHandle : nullptr, nullptr);
}

void PlayText(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsGeometry* g = GeometryOf(t)) {
        PayloadReader r(p);
        const Point3 position = r.Point();
        const Vector3 normal = r.Vector();
        const Vector3 direction = r.Vector();
        const double height = r.Double();
        const double widthFactor = r.Double();
        const double oblique = r.Double();
        // Reading the text inside the call is fine because it is the only read among the
        // arguments.
        g->Text(position, normal, direction, height, widthFactor, oblique, r.Text());
    }
}

void PlayStyledText(const std::uint8_t* p, GraphicsContext* t) {
    GraphicsGeometry* g = GeometryOf(t);
    if (!g) return;
    PayloadReader r(p);
    const Point3 position = r.Point();
    const Vector3 normal = r.Vector();
    const Vector3 direction = r.Vector();
    const char* text = r.Text();
    const std::int32_t length = r.Int();
    const std::int32_t raw = r.Int();
    // A fresh style object from the factory, filled from the record and gone when the handler
    // returns. A text recorded without a style also plays with one, holding zeros and an empty
    // font name.
    TextStyleParamsHandle style;
    // The stored values go in as they were recorded (no second validation).
    style.data->height = r.Double();
    style.data->widthFactor = r.Double();
    style.data->obliqueAngle = r.Double();
    style.data->spacingFactor = r.Double();
    style.data->backward = r.Int();
    style.data->upsideDown = r.Int();
    style.data->vertical = r.Int();
    style.data->extendBelow = r.Int();
    style.data->extendAbove = r.Int();
    style.SetFontName(r.Text());
    // With a zero word the big font is left as the new style has it. The word and the reserved
    // bytes behind it need no skipping, as nothing more is read.
    if (!r.AtZeroWord()) style.SetBigFontName(r.Text());
    g->StyledText(position, normal, direction, text, length, raw, &style);
}

void PlayConstructionLine(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsGeometry* g = GeometryOf(t)) {
        PayloadReader r(p);
        const Point3 a = r.Point();
        const Point3 b = r.Point();
        g->ConstructionLine(a, b);
    }
}

void PlayRay(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsGeometry* g = GeometryOf(t)) {
        PayloadReader r(p);
        const Point3 a = r.Point();
        const Point3 b = r.Point();
        g->Ray(a, b);
    }
}

void PlayColour(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsAttributes* a = AttributesOf(t)) a->SetColour(static_cast<std::int16_t>(GraphicsReadInt(p)));
}

void PlayLayerName(const std::uint8_t* p, GraphicsContext* t) {
    // The payload is the text itself, so the sink gets a pointer straight into the record, valid
    // only while the record is.
    if (GraphicsAttributes* a = AttributesOf(t)) a->SetLayerName(reinterpret_cast<const char*>(p));
}

void PlayLayerIndex(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsAttributes* a = AttributesOf(t)) a->SetLayerIndex(static_cast<std::int16_t>(GraphicsReadInt(p)));
}

void PlayLinetypeName(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsAttributes* a = AttributesOf(t)) a->SetLinetypeName(reinterpret_cast<const char*>(p));
}

void PlayLinetypeIndex(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsAttributes* a = AttributesOf(t)) {
        a->SetLinetypeIndex(static_cast<std::int16_t>(GraphicsReadInt(p)));
    }
}

void PlayMarker(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsAttributes* a = AttributesOf(t)) a->SetMarker(GraphicsReadInt(p));
}

void PlayFillType(const std::uint8_t* p, GraphicsContext* t) {
    if (GraphicsAttributes* a = AttributesOf(t)) a->SetFillType(GraphicsReadInt(p));
}

int DrawEntityInto(void* object, GraphicsContext* context) {
    // The void pointer must have been made from an EntityImpl pointer, as GraphicsSegmentCompile
    // does. One made from another base of the same object could carry a different address, and
    // this cast would not correct it.
    return static_cast<EntityImpl*>(object)->DrawInto(context);
}

}  // namespace

// The position in the table is the opcode, so the order must follow the opcode constants. Entry 0
// has no handler; a new opcode needs its handler at its own position.
const SegmentPlayHandler GraphicsPlayHandlers[kGraphicsOpcodeCount] = {
    nullptr,           PlayExtentsBox, PlayCircle,      PlayCircleThrough3,   PlayArc,
    PlayArcThrough3,   PlayPolyline,   PlayPolygon,     PlayMesh,             PlayShell,
    PlayText,          PlayStyledText, PlayConstructionLine, PlayRay,         PlayColour,
    PlayLayerName,     PlayLayerIndex, PlayLinetypeName, PlayLinetypeIndex,   PlayMarker,
    PlayFillType,
};

// Runs draw with the recorders in place and returns the compiled block as a new allocation that
// the caller frees with MemFree. Null with a count of 0 means no context, no draw function, or a
// failed compile or allocation.
std::uint8_t* GraphicsRecordObject(GraphicsRecordDrawFn draw, void* object, std::size_t* outCount) {
    *outCount = 0;
    GraphicsContext* context = TheGraphicsContext;
    if (!context || !draw) return nullptr;
    DisplayListSegment segment;
    GeometryRecorder geometry(context);
    AttributeRecorder attributes;
    // Both recorders write to the same segment, which keeps attribute changes and geometry in the
    // order they were drawn.
    geometry.SetSegment(&segment);
    attributes.SetSegment(&segment);
    // The previous sinks are kept and put back after the draw. The recorders and the segment are
    // locals, so the context must not hold them once this function returns.
    GraphicsAttributes* oldAttributes = context->Attributes();
    GraphicsGeometry* oldGeometry = context->Geometry();
    context->SetAttributes(&attributes);
    context->SetGeometry(&geometry);
    draw(object, context);
    context->SetAttributes(oldAttributes);
    context->SetGeometry(oldGeometry);
    const std::uint8_t* block = segment.SegmentCompile();
    if (!block) return nullptr;
    const auto size = static_cast<std::size_t>(segment.SegmentTotalSize());
    // The segment ends with this call, so the block is copied for the caller. The size is read
    // while the segment still exists.
    auto* copy = static_cast<std::uint8_t*>(MemAlloc(size));
    if (!copy) return nullptr;
    std::memcpy(copy, block, size);
    *outCount = size;
    return copy;
}

// Gives the graphics bytes to store for an entity, from stored graphics when there are some and
// otherwise by drawing it into recorders. A status of OK with null bytes means there is nothing to
// store; non-null bytes are the caller's to free.
int GraphicsSegmentCompile(ApiObject* entity, std::uint8_t** outBytes, std::size_t* outCount) {
    *outBytes = nullptr;
    *outCount = 0;
    if (!entity) return kStatusOk;
    const std::uint8_t* stored = nullptr;
    std::size_t storedCount = 0;
    // A non-zero answer settles the matter even when it brings no bytes: the entity is then not
    // drawn. The bytes found are copied, so both ways give the caller a block of its own.
    if (SegmentStoredGraphicsFn fn = SegmentStoredGraphics(); fn && fn(entity, &stored, &storedCount)) {
        if (!stored || storedCount == 0) return kStatusOk;
        *outBytes = static_cast<std::uint8_t*>(MemAlloc(storedCount));
        if (!*outBytes) return kStatusOutOfMemory;
        std::memcpy(*outBytes, stored, storedCount);
        *outCount = storedCount;
        return kStatusOk;
    }
    auto* impl = dynamic_cast<EntityImpl*>(ApiImplOfForRead(entity));
    // An object that is not an entity, or a program without a graphics context, counts as having
    // no graphics and not as an error. Checking the context here also means that a null result
    // below does not come from a missing one.
    if (!impl || !TheGraphicsContext) return kStatusOk;
    *outBytes = GraphicsRecordObject(&DrawEntityInto, impl, outCount);
    if (!*outBytes) return kStatusOutOfMemory;
    // An entity that drew nothing has no graphics to store.
    if (*outCount <= static_cast<std::size_t>(kSegmentBlockHeader)) {
        // A block no longer than its header holds no records, so it is dropped and the outputs
        // return to their empty state.
        MemFree(*outBytes);
        *outBytes = nullptr;
        *outCount = 0;
    }
    return kStatusOk;
}

void GraphicsRecordInstall() {
    // The recorder classes are entered only when a class table exists. The play handlers and the
    // compile hook do not depend on it and are set in either case.
    if (ClassTableGet()) {
        GeometryRecorderClassRegister();
        AttributeRecorderClassRegister();
    }
    SegmentPlayHandlersInstall(GraphicsPlayHandlers);
    SegmentCompileHookSet(&GraphicsSegmentCompile);
}

void GraphicsRecordUninstall() {
    SegmentPlayHandlersClear();
    // Setting null returns the hook that was in place. If another module has put its own there
    // since, that one is set again, so only this module's hook is removed.
    if (SegmentCompileHook old = SegmentCompileHookSet(nullptr); old != &GraphicsSegmentCompile) {
        SegmentCompileHookSet(old);
    }
}

}  // namespace drafter

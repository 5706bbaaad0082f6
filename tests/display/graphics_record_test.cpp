// Recorded graphics and the display-list segment: record sizes and encodings, the segment's compile and
// load life cycle, a round trip of all twenty calls with data objects (identical bytes, the same calls
// played), the checked load of damaged blocks, and proxy entities playing only checked graphics.
#include "display/graphics/graphics_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/filing/display_list_segment.h"
#include "database/entity/entity_impl.h"
#include "display/graphics/graphics_context.h"
#include "display/graphics/graphics_data.h"
#include "database/core/object_model.h"
#include "drawingfile/proxy.h"
#include "foundation/class_families.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {
namespace graphics_record_test {

// ---- A recording fake: every call as one line of text ---------------------------------------------------

std::string Fmt(double v) {
    // 17 significant digits are enough for any double to be read back unchanged, so two log lines
    // with equal text mean equal values, not merely close ones. The longest result, such as
    // -1.2345678901234567e-308, needs 24 characters and a NUL, which fits the 40.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}
std::string Fmt(const Point3& p) {
    return "(" + Fmt(p.x) + "," + Fmt(p.y) + "," + Fmt(p.z) + ")";
}
std::string Fmt(const Vector3& v) {
    return "<" + Fmt(v.x) + "," + Fmt(v.y) + "," + Fmt(v.z) + ">";
}
// A null array prints as "-" and a present but empty one as "[]", so the log tells a list that was
// not passed from one that was passed with no entries.
template <typename T>
std::string Arr(const T* a, std::int64_t n) {
    if (!a) return "-";
    std::string s = "[";
    for (std::int64_t i = 0; i < n; ++i) s += std::to_string(a[i]) + " ";
    return s + "]";
}
// A null entry prints like an empty name, because std::string must not be built from a null
// pointer. The log therefore cannot tell a null name from "".
std::string Names(const char** a, std::int64_t n) {
    if (!a) return "-";
    std::string s = "[";
    for (std::int64_t i = 0; i < n; ++i) s += std::string(a[i] ? a[i] : "") + " ";
    return s + "]";
}
// The arrays are joined in a fixed order without labels. Each one still leaves a mark, "-" or a
// bracketed list, so an array that comes back in another's place changes the text. The count n
// must come from the caller, as the handle is not asked for it.
std::string Edges(EdgeAttributesHandle* e, std::int64_t n) {
    if (!e) return "noedges";
    return "edges" + Arr(e->Colours(), n) + Arr(e->LayerIndices(), n) + Arr(e->LinetypeIndices(), n) +
           Names(e->LayerNames(), n) + Names(e->LinetypeNames(), n) + Arr(e->Visibility(), n);
}
// Follows the same scheme as Edges. The distinct word for a null handle keeps "no face data" apart
// from a handle whose arrays are all unset.
std::string Faces(FaceAttributesHandle* f, std::int64_t n) {
    if (!f) return "nofaces";
    return "faces" + Arr(f->Colours(), n) + Arr(f->LayerIndices(), n) + Names(f->LayerNames(), n) +
           Arr(f->Visibility(), n);
}

// The log is the whole result of a playback: two runs are the same when their vectors compare
// equal, in content and in order. Array arguments are formatted during the call and not kept as
// pointers, because the caller's arrays may be gone by the time the log is compared.
class FakeGeometry : public GraphicsGeometry {
public:
    std::vector<std::string> log;
    int ExtentsBox(const Point3& a, const Point3& b) override {
        log.push_back("box" + Fmt(a) + Fmt(b));
        return 0;
    }
    int Circle(const Point3& c, double r, const Vector3& n) override {
        log.push_back("circle" + Fmt(c) + Fmt(r) + Fmt(n));
        return 0;
    }
    int CircleThrough3(const Point3& a, const Point3& b, const Point3& c) override {
        log.push_back("circle3" + Fmt(a) + Fmt(b) + Fmt(c));
        return 0;
    }
    int Arc(const Point3& c, double r, const Vector3& n, const Vector3& s, double sweep, int type) override {
        log.push_back("arc" + Fmt(c) + Fmt(r) + Fmt(n) + Fmt(s) + Fmt(sweep) + std::to_string(type));
        return 0;
    }
    int ArcThrough3(const Point3& a, const Point3& b, const Point3& c, int type) override {
        log.push_back("arc3" + Fmt(a) + Fmt(b) + Fmt(c) + std::to_string(type));
        return 0;
    }
    int Polyline(int n, const Point3* p) override {
        std::string s = "polyline" + std::to_string(n);
        for (int i = 0; i < n; ++i) s += Fmt(p[i]);
        log.push_back(s);
        return 0;
    }
    int Polygon(int n, const Point3* p) override {
        std::string s = "polygon" + std::to_string(n);
        for (int i = 0; i < n; ++i) s += Fmt(p[i]);
        log.push_back(s);
        return 0;
    }
    // The vertex handle is left unnamed and never logged, so a difference in vertex data would not
    // show up in a comparison of logs.
    int Mesh(int rows, int columns, const Point3* p, EdgeAttributesHandle* e, FaceAttributesHandle* f,
             VertexAttributesHandle*) override {
        std::string s = "mesh" + std::to_string(rows) + "x" + std::to_string(columns);
        for (int i = 0; i < rows * columns; ++i) s += Fmt(p[i]);
        // A grid has rows * (columns - 1) edges along its rows and columns * (rows - 1) across
        // them, which adds up to this. For 2 x 3 that is 12 - 2 - 3 = 7, and the faces are 1 * 2 =
        // 2. An edge array shorter than this would be read past its end.
        const std::int64_t edges = 2 * rows * columns - rows - columns;
        log.push_back(s + Edges(e, edges) + Faces(f, (rows - 1) * (columns - 1)));
        return 0;
    }
    int Shell(int n, const Point3* p, int m, const std::int32_t* list, EdgeAttributesHandle* e,
              FaceAttributesHandle* f, VertexAttributesHandle*) override {
        std::string s = "shell" + std::to_string(n);
        for (int i = 0; i < n; ++i) s += Fmt(p[i]);
        std::int32_t faces = 0;
        std::int32_t edges = 0;
        // The edge and face arrays carry no length of their own, so both counts are worked out
        // from the face list. The 13-entry list in DrawAll gives 2 faces and 4 + 3 + 3 = 10 edges.
        ShellFaceListCounts(m, list, &faces, &edges);
        log.push_back(s + Arr(list, m) + Edges(e, edges) + Faces(f, faces));
        return 0;
    }
    int Text(const Point3& p, const Vector3& n, const Vector3& d, double h, double w, double o,
             const char* text) override {
        log.push_back("text" + Fmt(p) + Fmt(n) + Fmt(d) + Fmt(h) + Fmt(w) + Fmt(o) + text);
        return 0;
    }
    // The text is logged up to its NUL and the length separately, so a playback that cut the
    // string to the given length would be noticed. A null and an empty big font name both print as
    // "-", which lets a style without one match either form.
    int StyledText(const Point3& p, const Vector3& n, const Vector3& d, const char* text, int length, int raw,
                   TextStyleParamsHandle* st) override {
        log.push_back("styled" + Fmt(p) + Fmt(n) + Fmt(d) + text + std::to_string(length) + std::to_string(raw) +
                      Fmt(st->Height()) + Fmt(st->WidthFactor()) + Fmt(st->ObliqueAngle()) +
                      Fmt(st->SpacingFactor()) + std::to_string(st->Backward()) + std::to_string(st->UpsideDown()) +
                      std::to_string(st->Vertical()) + std::to_string(st->ExtendBelow()) +
                      std::to_string(st->ExtendAbove()) + (st->FontName() ? st->FontName() : "-") + "/" +
                      (st->BigFontName() && *st->BigFontName() ? st->BigFontName() : "-"));
        return 0;
    }
    int ConstructionLine(const Point3& a, const Point3& b) override {
        log.push_back("xline" + Fmt(a) + Fmt(b));
        return 0;
    }
    int Ray(const Point3& a, const Point3& b) override {
        log.push_back("ray" + Fmt(a) + Fmt(b));
        return 0;
    }
};

// Writes into a log owned by someone else, normally the one of a FakeGeometry, so that attribute
// and geometry calls land in one list and their relative order is compared too. The pointer must
// be set before the first call, since no setter checks it.
class FakeAttributes : public GraphicsAttributes {
public:
    std::vector<std::string>* log = nullptr;
    void SetColour(std::int16_t v) override { log->push_back("colour" + std::to_string(v)); }
    // The colon keeps names apart from indices: a layer called "7" logs as "layer:7", the index 7
    // as "layer7".
    void SetLayerName(const char* n) override { log->push_back(std::string("layer:") + n); }
    void SetLayerIndex(std::int16_t v) override { log->push_back("layer" + std::to_string(v)); }
    int SetLinetypeName(const char* n) override {
        log->push_back(std::string("linetype:") + n);
        return 0;
    }
    void SetLinetypeIndex(std::int16_t v) override { log->push_back("linetype" + std::to_string(v)); }
    int SetMarker(std::int32_t v) override {
        log->push_back("marker" + std::to_string(v));
        return 0;
    }
    void SetFillType(std::int32_t v) override { log->push_back("fill" + std::to_string(v)); }
};

// ---- An object making all twenty calls ----------------------------------------------------------------

int DrawAll(void*, GraphicsContext* context) {
    // The order of the calls below matters beyond this function. The damaged-block test finds its
    // records by position: the layer name is record 1, the polyline 12, the mesh 14, the shell 15,
    // the text 16, the styled text 17 and the ray 19. Adding or moving a call shifts those
    // numbers.
    GraphicsGeometry* g = context->Geometry();
    GraphicsAttributes* a = context->Attributes();
    const Point3 p0{1, 2, 3}, p1{4.5, -6, 0.25}, p2{-7, 8, 9};
    const Vector3 z{0, 0, 1}, x{1, 0, 0};
    a->SetColour(-3);
    a->SetLayerName("walls");
    a->SetLayerIndex(7);
    a->SetLinetypeName("dashed");
    a->SetLinetypeIndex(2);
    a->SetMarker(-123456789);
    a->SetFillType(2);
    g->ExtentsBox(p0, p1);
    g->Circle(p0, 2.5, z);
    g->CircleThrough3(p0, p1, p2);
    g->Arc(p1, 1.25, z, x, 4.71238898038469, kArcTypeSector);
    g->ArcThrough3(p0, p1, p2, kArcTypeChord);
    const Point3 line[3] = {p0, p1, p2};
    g->Polyline(3, line);
    g->Polygon(3, line);
    // A 2 x 3 mesh: 7 edges, 2 faces.
    const Point3 grid[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 1}, {2, 1, 0}};
    std::int16_t edgeColours[7] = {1, 2, 3, 4, 5, 6, 7};
    // The arrays hold awkward values on purpose of coverage: a -1 among the indices, which must
    // keep its sign through the record, and below an empty name between longer ones, which must
    // not shift the names after it.
    std::int16_t edgeLinetypes[7] = {0, 1, 0, 1, 0, 1, -1};
    const char* edgeLayers[7] = {"a", "bb", "ccc", "dddd", "", "e", "f"};
    std::int32_t edgeVisible[7] = {1, 0, 1, 1, 0, 1, 1};
    // Layer indices and linetype names stay unset here, while the shell below sets just colours
    // and linetype names. The two calls together cover records in which some of the arrays are
    // absent.
    EdgeAttributesHandle edges;
    edges.SetColours(edgeColours);
    edges.SetLinetypeIndices(edgeLinetypes);
    edges.SetLayerNames(edgeLayers);
    edges.SetVisibility(edgeVisible);
    std::int16_t faceColours[2] = {10, 20};
    std::int16_t faceLayers[2] = {3, 4};
    const char* faceLayerNames[2] = {"roof", "floor"};
    std::int32_t faceVisible[2] = {1, 0};
    FaceAttributesHandle faces;
    faces.SetColours(faceColours);
    faces.SetLayerIndices(faceLayers);
    faces.SetLayerNames(faceLayerNames);
    faces.SetVisibility(faceVisible);
    g->Mesh(2, 3, grid, &edges, &faces, nullptr);
    // A shell: a square with a triangular hole, then a triangle: 2 faces, 10 edges.
    const std::int32_t list[] = {4, 0, 1, 2, 3, -3, 4, 5, 6, 3, 0, 1, 4};
    // One entry per edge of every loop, holes included: 4 for the square, 3 for the hole and 3 for
    // the triangle. The -3 in the face list marks a loop of three points that cuts the face before
    // it, so it adds edges but no face.
    std::int16_t shellEdgeColours[10] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    const char* shellLinetypes[10] = {"x", "y", "z", "x", "y", "z", "x", "y", "z", "w"};
    EdgeAttributesHandle shellEdges;
    shellEdges.SetColours(shellEdgeColours);
    shellEdges.SetLinetypeNames(shellLinetypes);
    FaceAttributesHandle shellFaces;
    shellFaces.SetVisibility(faceVisible);
    const Point3 shellPoints[7] = {{0, 0, 0},   {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                   {2, 2, 0},   {5, 2, 0},  {3, 5, 0}};
    g->Shell(7, shellPoints, 13, list, &shellEdges, &shellFaces, nullptr);
    g->Text(p2, z, x, 2.5, 0.75, 0.1, "Hello");
    TextStyleParamsHandle style;
    style.data->height = 3.5;
    style.data->widthFactor = 0.9;
    style.data->obliqueAngle = 0.2;
    style.data->spacingFactor = 1.5;
    style.data->backward = 1;
    style.data->upsideDown = 0;
    style.data->vertical = 1;
    style.data->extendBelow = 1;
    style.data->extendAbove = 0;
    style.SetFontName("plain.dff");
    style.SetBigFontName("big.dff");
    // The length 3 is shorter than the six letters of the text. The round trip expects both the
    // whole string and the 3 to come back, so the record has to store them independently.
    g->StyledText(p1, z, x, "Styled", 3, 1, &style);
    g->ConstructionLine(p0, p2);
    g->Ray(p1, p2);
    return 0;
}

// Records a draw function through the recorders into a segment of the caller's.
void Record(DisplayListSegment* segment, int (*draw)(void*, GraphicsContext*)) {
    // The context is declared first and so destroyed last. Both of its sinks are set back to null
    // at the end, so that it never holds pointers to recorders that are already gone.
    GraphicsContext context;
    GeometryRecorder geometry(&context);
    AttributeRecorder attributes;
    // Both recorders write to the same segment, which is what keeps attribute and geometry records
    // in the order in which the draw function made its calls.
    geometry.SetSegment(segment);
    attributes.SetSegment(segment);
    context.SetGeometry(&geometry);
    context.SetAttributes(&attributes);
    draw(nullptr, &context);
    context.SetGeometry(nullptr);
    context.SetAttributes(nullptr);
}

std::vector<std::uint8_t> CompileAll(int (*draw)(void*, GraphicsContext*)) {
    DisplayListSegment segment;
    Record(&segment, draw);
    const std::uint8_t* block = segment.SegmentCompile();
    // The bytes are copied out because the segment goes out of scope on return. The total size is
    // asked for after compiling and covers the 8-byte header as well as the records.
    return std::vector<std::uint8_t>(block, block + segment.SegmentTotalSize());
}

// A MemAlloc'd copy of bytes (the form a stored block arrives in).
std::uint8_t* Copy(const std::vector<std::uint8_t>& bytes) {
    // At least one byte is requested, so empty input still gives an allocation of its own. Whoever
    // receives the copy must know who frees it: a load that succeeds takes it over, while after a
    // refused load the caller still has to call MemFree.
    auto* out = static_cast<std::uint8_t*>(MemAlloc(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

// A derived segment: sees every record its load adds.
class WatchedSegment : public DisplayListSegment {
public:
    // Counts the call and then passes the record on, so the base class still stores it and the
    // segment behaves like a plain one.
    std::int32_t SegmentAddRecord(void* record) override {
        ++adds;
        return DisplayListSegment::SegmentAddRecord(record);
    }
    int adds = 0;
};

class GraphicsRecordTest : public ::testing::Test {
protected:
    // The play handlers are shared state outside the segment. They are installed before each test
    // and cleared after it, so a test does not depend on which one ran earlier.
    void SetUp() override { SegmentPlayHandlersInstall(GraphicsPlayHandlers); }
    void TearDown() override { SegmentPlayHandlersClear(); }
};

// ---- Record sizes ------------------------------------------------------------------------------------------

// One call into a fresh segment → the record's bytes.
template <typename F>
std::vector<std::uint8_t> OneRecord(F call) {
    DisplayListSegment segment;
    GraphicsContext context;
    GeometryRecorder geometry(&context);
    AttributeRecorder attributes;
    geometry.SetSegment(&segment);
    attributes.SetSegment(&segment);
    call(geometry, attributes);
    // The stripping below relies on there being exactly one record: the 8 bytes skipped are the
    // block header, total size and record count, and what remains is taken to be a single record.
    EXPECT_EQ(segment.count, 1);
    const std::uint8_t* block = segment.SegmentCompile();
    return std::vector<std::uint8_t>(block + 8, block + segment.SegmentTotalSize());
}

TEST_F(GraphicsRecordTest, RecordSizesAndLowBitsFollowTheStoredFormat) {
    using G = GeometryRecorder;
    using A = AttributeRecorder;
    // A stored string takes its characters and a NUL, rounded up to a multiple of 4. So "ab" needs
    // 3 bytes and takes 4, "abcd" needs 5 and takes 8, and "big.dff" needs exactly 8. The layer
    // name cases show the same step: "" and "abc" both give 8 + 4 = 12.
    TextStyleParamsHandle noBig;
    noBig.SetFontName("ab");  // padded 4
    TextStyleParamsHandle withBig;
    withBig.SetFontName("abcd");  // padded 8
    withBig.SetBigFontName("big.dff");  // padded 8
    // The expected size counts the whole record, including the size and opcode words at its front.
    // For a text that is 8, then 72 for the point and two vectors, 24 for three doubles and the
    // padded string: 104 + 4 = 108 for "abc" and 112 for "abcd".
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t size;
        std::int32_t opcode;
    };
    const Point3 p{1, 2, 3};
    const Vector3 n{0, 0, 1};
    // Checks after the loop pick cases by index: 8 is the styled text without a big font, 10 and
    // 11 the mesh and shell, 12 and 13 the colour and marker. New cases belong at the end, or
    // those indices must move with them.
    const std::vector<Case> cases = {
        {"layer name 0", OneRecord([](G&, A& a) { a.SetLayerName(""); }), 12, 15},
        {"layer name 3", OneRecord([](G&, A& a) { a.SetLayerName("abc"); }), 12, 15},
        {"linetype name 4", OneRecord([](G&, A& a) { a.SetLinetypeName("abcd"); }), 16, 17},
        {"text 0", OneRecord([&](G& g, A&) { g.Text(p, n, n, 1, 1, 0, ""); }), 108, 10},
        {"text 3", OneRecord([&](G& g, A&) { g.Text(p, n, n, 1, 1, 0, "abc"); }), 108, 10},
        {"text 4", OneRecord([&](G& g, A&) { g.Text(p, n, n, 1, 1, 0, "abcd"); }), 112, 10},
        {"polyline 0", OneRecord([](G& g, A&) { g.Polyline(0, nullptr); }), 12, 6},
        {"polygon 2", OneRecord([&](G& g, A&) {
             // Two header words, the point count and two points of 24 bytes: 8 + 4 + 48 = 60.
             const Point3 two[2] = {p, p};
             g.Polygon(2, two);
         }), 60, 7},
        {"styled, no big font", OneRecord([&](G& g, A&) { g.StyledText(p, n, n, "abc", -1, 0, &noBig); }),
         148 + 4 + 4 + 4, 11},
        {"styled, big font", OneRecord([&](G& g, A&) { g.StyledText(p, n, n, "abcd", -1, 0, &withBig); }),
         148 + 8 + 8 + 8, 11},
        {"mesh 2x2 no data", OneRecord([&](G& g, A&) {
             // The 28 is two header words, rows, columns and three closing words, one for each
             // kind of data that is absent. The 96 is four points of 24 bytes.
             const Point3 four[4] = {p, p, p, p};
             g.Mesh(2, 2, four, nullptr, nullptr, nullptr);
         }), 28 + 96, 8},
        {"shell no data", OneRecord([&](G& g, A&) {
             const Point3 three[3] = {p, p, p};
             const std::int32_t list[4] = {3, 0, 1, 2};
             g.Shell(3, three, 4, list, nullptr, nullptr, nullptr);
         }), 28 + 72 + 16, 9},
        {"colour", OneRecord([](G&, A& a) { a.SetColour(-1); }), 12, 14},
        {"marker", OneRecord([](G&, A& a) { a.SetMarker(-1); }), 12, 19},
        {"extents", OneRecord([&](G& g, A&) { g.ExtentsBox(p, p); }), 56, 1},
        {"arc", OneRecord([&](G& g, A&) { g.Arc(p, 1, n, n, 1, 0); }), 100, 4},
        {"arc3", OneRecord([&](G& g, A&) { g.ArcThrough3(p, p, p, 0); }), 84, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size and opcode are read straight from the bytes below, so a shorter record has to
        // stop the test here.
        ASSERT_GE(c.bytes.size(), 8u);
        EXPECT_EQ(GraphicsReadInt(c.bytes.data()), c.size);
        EXPECT_EQ(static_cast<std::int32_t>(c.bytes.size()), c.size);
        EXPECT_EQ(c.size % 4, 0);
        EXPECT_EQ(GraphicsReadInt(c.bytes.data() + 4), c.opcode);
        EXPECT_EQ(GraphicsRecordCheck(c.bytes.data(), c.bytes.size()), kStatusOk);
    }
    // Mesh and shell without data end in three 0 words.
    for (int i : {10, 11}) {
        const auto& b = cases[i].bytes;
        for (int w = 1; w <= 3; ++w) EXPECT_EQ(GraphicsReadInt(b.data() + b.size() - 4 * w), 0) << i;
    }
    // A styled text without a big font: the 0 word, then 8 reserved zero bytes; the text at 80.
    const auto& styled = cases[8].bytes;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(styled.data() + 80)), "abc");
    // The missing big font name is stored as one zero word, the same 4 bytes an empty padded
    // string would take. This is why the size in the table adds 4 for it.
    EXPECT_EQ(GraphicsReadInt(styled.data() + styled.size() - 12), 0);
    EXPECT_EQ(GraphicsReadInt(styled.data() + styled.size() - 8), 0);
    EXPECT_EQ(GraphicsReadInt(styled.data() + styled.size() - 4), 0);
    // The text record: the doubles at 80, 88, 96, the text at 104.
    const auto text = OneRecord([&](G& g, A&) { g.Text(p, n, n, 2.5, 0.75, 0.125, "xy"); });
    EXPECT_EQ(GraphicsReadDouble(text.data() + 80), 2.5);
    EXPECT_EQ(GraphicsReadDouble(text.data() + 88), 0.75);
    EXPECT_EQ(GraphicsReadDouble(text.data() + 96), 0.125);
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data() + 104), "xy");
    // Colour keeps the low 16 bits zero-extended; the marker all 32.
    EXPECT_EQ(GraphicsReadInt(cases[12].bytes.data() + 8), 0xFFFF);
    EXPECT_EQ(GraphicsReadInt(cases[13].bytes.data() + 8), -1);
    // The attribute recorder's own fields do not change.
    AttributeRecorder attributes;
    DisplayListSegment segment;
    attributes.SetSegment(&segment);
    attributes.SetColour(5);
    attributes.SetLayerIndex(3);
    attributes.SetLinetypeIndex(4);
    attributes.SetFillType(1);
    // The values set above, 5, 3, 4 and 1, all differ from the ones expected here, so a setter
    // that also stored its argument in the recorder would be caught.
    EXPECT_EQ(attributes.Colour(), 256);
    EXPECT_EQ(attributes.Layer(), 0);
    EXPECT_EQ(attributes.Linetype(), 0);
    EXPECT_EQ(attributes.FillType(), 0);
    EXPECT_EQ(segment.count, 4);
    // The 8-byte header and four attribute records of 12 bytes each.
    EXPECT_EQ(segment.SegmentTotalSize(), 8 + 48);
}

// ---- The segment's life cycle ------------------------------------------------------------------------------

TEST_F(GraphicsRecordTest, SegmentCompilesOnceLoadsItsOwnBlockAndTakesNoLaterRecords) {
    DisplayListSegment empty;
    EXPECT_EQ(empty.SegmentTotalSize(), 8);
    std::uint8_t* block = empty.SegmentCompile();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GraphicsReadInt(block), 8);
    EXPECT_EQ(GraphicsReadInt(block + 4), 0);
    // Compiling twice must give the same pointer, not just equal bytes: the caller may hold on to
    // the block from the first call.
    EXPECT_EQ(empty.SegmentCompile(), block);
    FakeGeometry fake;
    GraphicsContext context;
    context.SetGeometry(&fake);
    // Playing a segment without records still answers 1, so the return value does not tell whether
    // anything was drawn.
    EXPECT_EQ(empty.SegmentPlay(&context), 1);
    EXPECT_TRUE(fake.log.empty());

    DisplayListSegment segment;
    Record(&segment, &DrawAll);
    EXPECT_EQ(segment.count, 20);
    std::uint8_t* compiled = segment.SegmentCompile();
    EXPECT_EQ(GraphicsReadInt(compiled), segment.SegmentTotalSize());
    EXPECT_EQ(segment.SegmentCompile(), compiled);
    // A record added after compiling is refused (and freed: the leak check sees it).
    auto* late = static_cast<std::uint8_t*>(MemAllocObject(12));
    // A colour record by hand: size 12, opcode, value. The compiled block already states its total
    // size and count, so a record accepted now would make them disagree with what the segment
    // holds. The answer 0 means refused, and the caller must not free the record after that.
    GraphicsWriteInt(late, 12);
    GraphicsWriteInt(late + 4, kGrColour);
    GraphicsWriteInt(late + 8, 1);
    EXPECT_EQ(segment.SegmentAddRecord(late), 0);
    EXPECT_EQ(segment.count, 20);
    EXPECT_EQ(GraphicsReadInt(compiled), segment.SegmentTotalSize());

    // A loaded block is the block compiling answers; a count of 0 leaves an empty segment.
    DisplayListSegment loaded;
    std::uint8_t* copy = Copy(std::vector<std::uint8_t>(compiled, compiled + segment.SegmentTotalSize()));
    // On success the segment takes the buffer over, which the next check shows by getting the same
    // pointer back from SegmentCompile. It must not be freed here, whereas a refused buffer must
    // be.
    ASSERT_EQ(loaded.SegmentLoad(copy, static_cast<std::size_t>(segment.SegmentTotalSize())), kStatusOk);
    EXPECT_EQ(loaded.SegmentCompile(), copy);
    EXPECT_EQ(loaded.count, 20);
    // A derived segment's load adds every record through its own SegmentAddRecord.
    WatchedSegment watched;
    std::uint8_t* watchedCopy = Copy(std::vector<std::uint8_t>(compiled, compiled + segment.SegmentTotalSize()));
    ASSERT_EQ(watched.SegmentLoad(watchedCopy, static_cast<std::size_t>(segment.SegmentTotalSize())), kStatusOk);
    // The count of adds matters to derived classes: one that keeps its own books in
    // SegmentAddRecord sees loaded records just as it sees recorded ones.
    EXPECT_EQ(watched.adds, 20);
    EXPECT_EQ(watched.count, 20);
    EXPECT_EQ(watched.SegmentTotalSize(), segment.SegmentTotalSize());
    EXPECT_EQ(watched.SegmentCompile(), watchedCopy);
    EXPECT_EQ(loaded.SegmentTotalSize(), segment.SegmentTotalSize());
    EXPECT_EQ(loaded.records.count, 20);
    DisplayListSegment none;
    // A header and nothing else: a total size of 8 with its low byte first, and a count of 0.
    std::uint8_t* zero = Copy({8, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(none.SegmentLoad(zero, 8), kStatusOk);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.SegmentCompile(), zero);
}

// ---- Round trip ----------------------------------------------------------------------------------------------

TEST_F(GraphicsRecordTest, AllTwentyCallsRoundTripToIdenticalBytesAndTheSameCalls) {
    // The steps are: record and compile, load a copy, play it into recorders, and compare the
    // bytes. The same loaded segment is then played a second time into fakes, so playing must not
    // use up or alter the records.
    const std::vector<std::uint8_t> first = CompileAll(&DrawAll);
    ASSERT_EQ(SegmentBlockCheck(first.data(), first.size()), kStatusOk);

    DisplayListSegment loaded;
    ASSERT_EQ(loaded.SegmentLoad(Copy(first), first.size()), kStatusOk);
    // Played into the recorders: the same bytes again.
    DisplayListSegment again;
    {
        GraphicsContext context;
        GeometryRecorder geometry(&context);
        AttributeRecorder attributes;
        geometry.SetSegment(&again);
        attributes.SetSegment(&again);
        context.SetGeometry(&geometry);
        context.SetAttributes(&attributes);
        loaded.SegmentPlay(&context);
        context.SetGeometry(nullptr);
        context.SetAttributes(nullptr);
    }
    const std::uint8_t* second = again.SegmentCompile();
    // This has to stop the test on a difference, because the memcmp after it reads first.size()
    // bytes from both blocks.
    ASSERT_EQ(static_cast<std::size_t>(again.SegmentTotalSize()), first.size());
    EXPECT_EQ(std::memcmp(second, first.data(), first.size()), 0);

    // Played into a recording fake: the calls the object made (as far as recorded: no vertex data; the
    // colour as its low 16 bits, which the 16-bit setter gives back).
    FakeGeometry direct;
    FakeAttributes directAttributes;
    // Points at the geometry fake's own log, so calls from both sinks interleave in one list. The
    // played pair is wired up the same way, otherwise the two logs could not be compared.
    directAttributes.log = &direct.log;
    GraphicsContext directContext;
    directContext.SetGeometry(&direct);
    directContext.SetAttributes(&directAttributes);
    DrawAll(nullptr, &directContext);
    FakeGeometry played;
    FakeAttributes playedAttributes;
    playedAttributes.log = &played.log;
    GraphicsContext playedContext;
    playedContext.SetGeometry(&played);
    playedContext.SetAttributes(&playedAttributes);
    loaded.SegmentPlay(&playedContext);
    EXPECT_EQ(played.log, direct.log);
    // Equal logs alone would also hold if both were empty. The fixed count shows that every call
    // in DrawAll arrived.
    ASSERT_EQ(played.log.size(), 20u);
    directContext.SetGeometry(nullptr);
    directContext.SetAttributes(nullptr);
    playedContext.SetGeometry(nullptr);
    playedContext.SetAttributes(nullptr);
}

// Point counts on both sides of the few points a played record keeps on the stack (0, 1, 64, 65, 300),
// for every point-carrying call: played from a loaded block they reach the sink in full and in order.
int DrawManyPoints(void*, GraphicsContext* context) {
    GraphicsGeometry* g = context->Geometry();
    for (const int n : {0, 1, 64, 65, 300}) {
        std::vector<Point3> points;
        // Each point depends on its index, and the z value on the total as well, so a swapped,
        // missing or repeated point changes the log. The steps of 1/4, 1/2 and 1/8 are exact in
        // binary and bring in no rounding.
        for (int i = 0; i < n; ++i) points.emplace_back(i + 0.25, -i * 0.5, n + i / 8.0);
        g->Polyline(n, points.data());
        g->Polygon(n, points.data());
        // One loop over all the points: its count n, then the indices 0 to n - 1, which makes n +
        // 1 entries. For n = 0 the list is a single 0, a loop without points.
        std::vector<std::int32_t> list{n};
        for (int i = 0; i < n; ++i) list.push_back(i);
        g->Shell(n, points.data(), n + 1, list.data(), nullptr, nullptr, nullptr);
        // A mesh needs rows * columns to equal the number of points, so it is drawn just for
        // multiples of 5: 65 gives 5 x 13 and 300 gives 5 x 60. Zero is shut out separately, as 0
        // % 5 is also 0.
        if (n % 5 == 0 && n > 0) g->Mesh(5, n / 5, points.data(), nullptr, nullptr, nullptr);
    }
    return 0;
}

TEST_F(GraphicsRecordTest, PlayedPointsReachTheSinkWholeWhateverTheirCount) {
    const std::vector<std::uint8_t> bytes = CompileAll(&DrawManyPoints);
    FakeGeometry direct;
    GraphicsContext directContext;
    directContext.SetGeometry(&direct);
    DrawManyPoints(nullptr, &directContext);
    directContext.SetGeometry(nullptr);

    // Loaded into a segment that already held records of its own and then a first block: each load
    // gives up what the segment held before (the leak check sees anything kept).
    DisplayListSegment loaded;
    // These twenty records are there to be replaced. If a load added to them instead, the played
    // log below would hold their calls too and differ from the direct one.
    Record(&loaded, &DrawAll);
    ASSERT_EQ(loaded.SegmentLoad(Copy(bytes), bytes.size()), kStatusOk);
    ASSERT_EQ(loaded.SegmentLoad(Copy(bytes), bytes.size()), kStatusOk);
    EXPECT_EQ(loaded.count, loaded.records.count);
    FakeGeometry played;
    GraphicsContext playedContext;
    playedContext.SetGeometry(&played);
    loaded.SegmentPlay(&playedContext);
    playedContext.SetGeometry(nullptr);
    EXPECT_EQ(played.log, direct.log);
    // Three calls for each of the five counts make 15, and the meshes for 65 and 300 bring it to
    // 17.
    EXPECT_EQ(played.log.size(), 17u);
}

// ---- The checked load -------------------------------------------------------------------------------------

TEST_F(GraphicsRecordTest, DamagedBlocksAreRefusedWholeAndPlayNothing) {
    // Each case starts from a fresh copy of this block and damages a single place in it, so the
    // rest of the block stays well formed.
    const std::vector<std::uint8_t> good = CompileAll(&DrawAll);
    // Offsets of the records in the good block, by index.
    std::vector<std::size_t> at;
    // Records lie end to end after the 8-byte header, and each begins with its own size, so adding
    // the size leads to the next one. This walk trusts the sizes, which is fine for a block just
    // compiled but is what the checked load must not do.
    for (std::size_t pos = 8; pos < good.size(); pos += static_cast<std::size_t>(GraphicsReadInt(&good[pos]))) {
        at.push_back(pos);
    }
    ASSERT_EQ(at.size(), 20u);
    const std::size_t mesh = at[14];      // opcode 8
    const std::size_t shell = at[15];     // opcode 9
    const std::size_t text = at[16];      // opcode 10
    const std::size_t styled = at[17];    // opcode 11
    const std::size_t polyline = at[12];  // opcode 6
    const std::size_t name = at[1];       // opcode 15
    ASSERT_EQ(GraphicsReadInt(&good[mesh + 4]), kGrMesh);
    ASSERT_EQ(GraphicsReadInt(&good[shell + 4]), kGrShell);
    ASSERT_EQ(GraphicsReadInt(&good[styled + 4]), kGrStyledText);
    ASSERT_EQ(GraphicsReadInt(&good[text + 4]), kGrText);
    ASSERT_EQ(GraphicsReadInt(&good[polyline + 4]), kGrPolyline);
    ASSERT_EQ(GraphicsReadInt(&good[name + 4]), kGrLayerName);
    // One 32-bit word is overwritten at the offset, and the block can also be cut short. For a
    // case that damages the length alone, the value written is the one already there.
    struct Case {
        const char* what;
        std::size_t offset;
        std::int32_t value;
        std::size_t length;  // 0: the whole block
    };
    // In the offsets below, 8 and 12 are the size and opcode of the first record. In the mesh, six
    // points of 24 bytes start at 16, so the edge data begins at 16 + 144. In the shell, seven
    // points start at 12, so 12 + 168 is the face-list size, the next word the first loop count
    // and the one after it the first index.
    const std::size_t n = good.size();
    // The cases without a NUL overwrite the last word of a string, padding included. "walls"
    // starts at 8, so its "s" and NULs lie at 12; "Hello" starts at 104, so its tail lies at 108.
    // The shell index 7 is the first one out of range for seven points, and the smallest 32-bit
    // loop count is tried because it has no positive counterpart.
    const std::vector<Case> cases = {
        {"total differs from the length", 0, static_cast<std::int32_t>(n - 4), 0},
        {"block shorter than its total", 0, static_cast<std::int32_t>(n), n - 4},
        {"count beyond (length - 8) / 8", 4, static_cast<std::int32_t>((n - 8) / 8 + 1), 0},
        {"negative count", 4, -1, 0},
        {"count short of the records", 4, 19, 0},
        {"size below 8", 8, 4, 0},
        {"size not a multiple of 4", 8, 14, 0},
        {"size past the end", at[19], 1 << 20, 0},
        {"opcode 0", 12, 0, 0},
        {"opcode 21", 12, 21, 0},
        {"fixed size wrong", at[19], 60, 0},
        {"polyline count against size", polyline + 8, 4, 0},
        {"polyline count overflowing", polyline + 8, 0x7FFFFFFF, 0},
        {"name without its NUL", name + 12, 0x41414141, 0},
        {"text without its NUL", text + 108, 0x41414141, 0},
        {"styled font name without its NUL", styled + 156, 0x41414141, 0},
        {"mesh rows against size", mesh + 8, 1000000, 0},
        {"mesh rows negative", mesh + 8, -2, 0},
        {"mesh columns overflowing", mesh + 12, 0x7FFFFFFF, 0},
        {"mesh edge descriptor unknown bit", mesh + 16 + 144, 1 << 5, 0},
        {"shell point count against size", shell + 8, 1000, 0},
        {"shell face-list size against size", shell + 12 + 168, 0x10000000, 0},
        {"shell loop count past the list", shell + 12 + 168 + 4, 40, 0},
        {"shell loop count minimum", shell + 12 + 168 + 4, static_cast<std::int32_t>(0x80000000u), 0},
        {"shell index outside n", shell + 12 + 168 + 8, 7, 0},
        {"shell index negative", shell + 12 + 168 + 8, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bad = good;
        GraphicsWriteInt(&bad[c.offset], c.value);
        const std::size_t length = c.length ? c.length : n;
        // The buffer is exactly as long as the length passed to the load, so a read beyond that
        // length also leaves the allocation.
        std::uint8_t* bytes = Copy(std::vector<std::uint8_t>(bad.begin(), bad.begin() + length));
        // A plain segment and a derived one (whose SegmentAddRecord must see no record of a refused block).
        DisplayListSegment plain;
        WatchedSegment watched;
        // The cast gives both list entries the same type, without which the loop would not
        // compile. Both segments are offered the same buffer, which works because a refusal
        // neither takes nor frees it.
        for (DisplayListSegment* segment : {&plain, static_cast<DisplayListSegment*>(&watched)}) {
            EXPECT_EQ(segment->SegmentLoad(bytes, length), kStatusSizeMismatch);
            EXPECT_EQ(segment->count, 0);
            EXPECT_EQ(segment->records.count, 0);
            // A refused load leaves the segment as an empty one: size 8 for the bare header, no
            // block and nothing to play.
            EXPECT_EQ(segment->SegmentTotalSize(), 8);
            EXPECT_EQ(segment->block, nullptr);
            FakeGeometry fake;
            FakeAttributes attributes;
            attributes.log = &fake.log;
            GraphicsContext context;
            context.SetGeometry(&fake);
            context.SetAttributes(&attributes);
            EXPECT_EQ(segment->SegmentPlay(&context), 1);
            EXPECT_TRUE(fake.log.empty());
            context.SetGeometry(nullptr);
            context.SetAttributes(nullptr);
        }
        // Zero adds, even for damage in the last record, means that the whole block is checked
        // before the first record is added. Adding while checking would show a derived class
        // records that are then withdrawn.
        EXPECT_EQ(watched.adds, 0);
        MemFree(bytes);  // a refused block stays the caller's
    }
    // A block shorter than its header, and none at all.
    DisplayListSegment segment;
    // The stated total of 4 agrees with the length, so the block has to be refused for being
    // shorter than the 8-byte header.
    std::uint8_t* tiny = Copy({4, 0, 0, 0});
    EXPECT_EQ(segment.SegmentLoad(tiny, 4), kStatusSizeMismatch);
    MemFree(tiny);
    EXPECT_EQ(segment.SegmentLoad(nullptr, 0), kStatusSizeMismatch);
}

// ---- Proxy entities -----------------------------------------------------------------------------------------

TEST_F(GraphicsRecordTest, ProxyEntitiesPlayCheckedGraphicsAndKeepDamagedBytesUnplayed) {
    const std::vector<std::uint8_t> good = CompileAll(&DrawAll);
    FakeGeometry fake;
    FakeAttributes attributes;
    attributes.log = &fake.log;
    GraphicsContext context;
    context.SetGeometry(&fake);
    context.SetAttributes(&attributes);
    // The order matters: the services and the object model have to be up before the pool, and all
    // of it before a proxy is created further down. The matching teardown at the end runs after
    // both proxies are deleted.
    ASSERT_EQ(0, RegistryInit());
    ServicesRegister();
    ObjectModelStartup();
    ObjectPoolCreate();  // proxies get their entity implementation
    ProxyHooksInstall();
    {
        ProxyEntity& proxy = *static_cast<ProxyEntity*>(ProxyEntityClassDesc()->CreateInstance());
        std::uint8_t* bytes = Copy(good);
        // Take hands the buffer to the proxy, which keeps this very pointer. It is not freed here,
        // and a later Take or deleting the proxy releases it.
        proxy.graphics.Take(bytes, good.size());
        EXPECT_TRUE(proxy.graphics.playable);
        EXPECT_EQ(proxy.graphics.bytes, bytes);
        EXPECT_EQ(proxy.Draw(&context), 1);
        EXPECT_EQ(fake.log.size(), 20u);
        // The entity drawing reaches the same graphics through the proxy's implementation.
        const std::vector<std::string> drawn = fake.log;
        fake.log.clear();
        EXPECT_EQ(EntityImplOf(ObjectImpl(&proxy))->DrawInto(&context), 1);
        EXPECT_EQ(fake.log, drawn);
        // The compile hook gives a copy of the stored bytes.
        SegmentStoredGraphicsFn old = SegmentStoredGraphicsSet(nullptr);
        ProxyHooksInstall();
        old = nullptr;
        std::uint8_t* out = nullptr;
        std::size_t count = 0;
        EXPECT_EQ(GraphicsSegmentCompile(&proxy, &out, &count), kStatusOk);
        EXPECT_EQ(count, good.size());
        // The pointer must differ from the proxy's own, since the caller frees this result below
        // while the proxy still holds its bytes.
        EXPECT_NE(out, bytes);
        // A failed EXPECT lets the test run on, so the comparison is guarded against reading past
        // a shorter result.
        if (count == good.size()) {
            EXPECT_EQ(std::memcmp(out, good.data(), count), 0);
        }
        MemFree(out);
        SegmentStoredGraphicsSet(old);
        delete &proxy;
    }
    fake.log.clear();
    {
        ProxyEntity& proxy = *static_cast<ProxyEntity*>(ProxyEntityClassDesc()->CreateInstance());
        std::vector<std::uint8_t> bad = good;
        // Offset 12 is the opcode of the first record, and 99 lies outside the known range of 1 to
        // 20.
        GraphicsWriteInt(&bad[12], 99);
        std::uint8_t* bytes = Copy(bad);
        proxy.graphics.Take(bytes, bad.size());
        EXPECT_FALSE(proxy.graphics.playable);
        // Unlike a segment, which leaves a refused block with its caller, the proxy takes damaged
        // bytes over and keeps them with their full count. It just marks them as not playable.
        EXPECT_EQ(proxy.graphics.bytes, bytes);
        EXPECT_EQ(proxy.graphics.count, bad.size());
        // Drawing answers 1 here as it does for good graphics, so the empty log is the real
        // evidence that nothing was played.
        EXPECT_EQ(proxy.Draw(&context), 1);
        EXPECT_EQ(EntityImplOf(ObjectImpl(&proxy))->DrawInto(&context), 1);
        EXPECT_TRUE(fake.log.empty());
        // Replacing damaged bytes by good ones, and good by none, leaks nothing.
        proxy.graphics.Take(Copy(good), good.size());
        EXPECT_TRUE(proxy.graphics.playable);
        // Null with a count of 0 is the way to clear the graphics: the good bytes are given up and
        // playable falls back to false.
        proxy.graphics.Take(nullptr, 0);
        EXPECT_FALSE(proxy.graphics.playable);
        EXPECT_EQ(proxy.graphics.count, 0u);
        delete &proxy;
    }
    ProxyMakersSet(nullptr, nullptr);
    // The pool goes last, when both proxies, deleted at the end of their blocks, no longer need
    // it.
    ObjectPoolDestroy();
    context.SetGeometry(nullptr);
    context.SetAttributes(nullptr);
}

}  // namespace graphics_record_test
}  // namespace drafter

// Text drawing with shape fonts and glyph fonts: one table of shape programs run by both interpreters (the
// stream interpreter over a font file, the glyph interpreter over a glyph table) must give the same segments,
// each path with its own answers; the "%%" codes and escapes on both paths; self-calling shapes and glyphs;
// measuring; damaged records; the entity drawing's seams.
#include "display/fonts/text_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/annotation_primitives.h"
#include "display/entity_draw.h"
#include "display/fonts/font_context.h"
#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_font_file.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "foundation/stream.h"

namespace drafter {
namespace text_draw_test {

using Bytes = std::vector<std::uint8_t>;

// One stroke as the vector output receives it. The end points are copied, so a test can compare
// them after the interpreter has moved on.
struct Segment {
    Point3 a, b;
};
// Global because the output hook is a plain function pointer with no user data. SetUp empties it,
// and tests that draw several times clear it again before each run they compare.
std::vector<Segment> g_segments;
void RecordSegment(const Point3* a, const Point3* b) {
    g_segments.push_back({*a, *b});
}

// A shape font in a temporary stream: records (name, NUL, codes) by code, located as the loader would.
struct FakeFont {
    // Opened in SetUp and closed in TearDown; the loader hooks lend it out and never own it.
    PagedFile* stream = nullptr;
    // Offset of the first byte of the record, which is the name or its NUL, not the first shape
    // code.
    std::map<int, long> at;
    ShapeFontHeader header;
    int flags = 0;
    FontContext* context = nullptr;
    std::vector<BigFontRange> ranges;
    // Codes as they were requested, logged before any fallback to '?', so a test sees what the
    // string scanner asked for even when the font lacks it.
    std::vector<int> located;
};
// The loader hooks take no user pointer, so they reach the fixture's font through this. It is set
// from SetUp to TearDown and null otherwise.
FakeFont* g_font = nullptr;

// Looks the code up, falls back to '?' unless the no-substitute flag is set, and returns the
// stream positioned at the record's name. A null return means that neither the code nor a
// substitute exists, or that the seek failed.
PagedFile* FakeLocate(int code) {
    g_font->located.push_back(code);
    auto it = g_font->at.find(code);
    if (it == g_font->at.end() && !(g_font->flags & kFontFlagNoSubstitute)) it = g_font->at.find('?');
    if (it == g_font->at.end()) return nullptr;
    if (StreamSeek(g_font->stream, it->second, SEEK_SET) != 0) return nullptr;
    return g_font->stream;
}
// Answers for the exact code, without the '?' fallback that FakeLocate applies.
int FakeHas(int code) {
    return g_font->at.count(code) ? 1 : 0;
}
// The context bit follows the context pointer, so a test switches to a glyph font by setting that
// one field.
int FakeFlags() {
    return g_font->flags | (g_font->context ? kFontFlagContext : 0);
}
const ShapeFontHeader* FakeHeader() {
    return &g_font->header;
}
FontContext* FakeContext() {
    return g_font->context;
}
// An empty list comes back as null with a count of 0, which stands for a font without double-byte
// ranges.
const BigFontRange* FakeRanges(int* count) {
    *count = static_cast<int>(g_font->ranges.size());
    return g_font->ranges.empty() ? nullptr : g_font->ranges.data();
}
// Reports success for any style, so measuring runs against the fake font and not against the
// style's real files.
int FakeStyleLoad(int) {
    return 1;
}

// A glyph table filled directly (the loader reads the same records from a file).
void GlyphPut(GlyphTable* table, int code, const Bytes& record) {
    // The high byte picks the page and the low byte the slot: 0x8141 goes to slot 0x41 of page
    // 0x81. A page is allocated at its first glyph, and its existence matters to the lead byte
    // test further down.
    auto& page = table->pages[code >> 8];
    if (!page) page = std::make_unique<GlyphRecord[]>(256);
    page[code & 0xFF].bytes = record;
    ++table->count;
}

// Builds the layout both kinds of font share: name, NUL, codes. With no name the record starts
// directly with the 0, so {0x40, 0} becomes 0, 0x40, 0.
Bytes Record(const Bytes& codes, const std::string& name = "") {
    Bytes r(name.begin(), name.end());
    r.push_back(0);
    r.insert(r.end(), codes.begin(), codes.end());
    return r;
}

// Codes recorded by a context that draws nothing.
struct RecordingContext : FontContext {
    std::vector<unsigned> codes;
    // Answers 1, the value GlyphDraw gives for a drawn glyph, so that the text loop counts the
    // code as a character.
    int DrawCode(unsigned code) override {
        codes.push_back(code);
        return 1;
    }
};

// Swaps the process-wide font hooks for the fakes above and puts the previous ones back
// afterwards. The text state, entity matrix stack and abort flag are global too, so whatever a
// test changes beyond what TearDown restores it has to reset itself.
class TextDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_segments.clear();
        font_.stream = StreamOpen(nullptr, "w+bt");
        ASSERT_NE(font_.stream, nullptr);
        // With 4 units above the baseline, a text of height 1 draws one unit as 0.25, and 0x40
        // (length 4, direction 0) advances by exactly one text height. The 1 unit below gives a
        // descent of 0.25.
        font_.header.aboveBaseline = 4.0;
        font_.header.belowBaseline = 1.0;
        g_font = &font_;
        FontLoaderServices s;
        s.glyphLocate = &FakeLocate;
        s.hasCode = &FakeHas;
        s.flagWord = &FakeFlags;
        s.currentHeader = &FakeHeader;
        s.currentContext = &FakeContext;
        s.bigFontRanges = &FakeRanges;
        oldLoader_ = FontLoaderServicesSet(s);
        oldVector_ = FontVectorOutputSet(&RecordSegment);
        oldArc_ = FontCurrentEntityDrawSet(nullptr);
        // The setter returns the table it replaces, so installing an empty one is how the current
        // table is read. A copy goes back with just the style loader changed; the untouched table
        // is kept for TearDown.
        ShapeFontServices shapes = ShapeFontServicesSet(ShapeFontServices{});
        oldShapes_ = shapes;
        shapes.fontsLoad = &FakeStyleLoad;
        ShapeFontServicesSet(shapes);
        // Taken before the test pushes anything. TearDown pops back to this depth, which also
        // covers a failed ASSERT that leaves between TextBegin and its pop.
        depth_ = EntityMatrixDepth();
        TextMeasureModeSet(0);
        TextVerticalSet(0);
        // The box font: 'A' is a unit square outline open at the right, ending one unit on.
        Add('A', {1, 0x44, 0x40, 2, 0x4C, 0});
        // '?' and the blank advance one cell with the pen up, so a substituted character moves the
        // pen but leaves no segment to confuse the counts.
        Add('?', {2, 0x40, 0});
        Add(' ', {2, 0x40, 0});
    }
    void TearDown() override {
        while (EntityMatrixDepth() > depth_) EntityMatrixPop();
        FontLoaderServicesSet(oldLoader_);
        FontVectorOutputSet(oldVector_);
        FontCurrentEntityDrawSet(oldArc_);
        ShapeFontServicesSet(oldShapes_);
        StreamClose(font_.stream);
        // Cleared after the fake hooks have been taken out, since each of them but the style
        // loader dereferences it.
        g_font = nullptr;
        // The flag is global: left set by a test that failed midway, it would stop the strings of
        // the tests that follow.
        DrawingAbortFlag = 0;
    }
    // Appends a record and points the code at it. Adding a code again, or clearing the map, leaves
    // the old bytes in the stream but makes them unreachable, which is how tests replace programs
    // without rebuilding the font.
    void Add(int code, const Bytes& codes) {
        // Drawing leaves the stream position inside some record, so the write has to go to the end
        // first or it would overwrite another shape.
        StreamSeek(font_.stream, 0, SEEK_END);
        font_.at[code] = StreamTell(font_.stream);
        const Bytes r = Record(codes);
        StreamWrite(r.data(), 1, r.size(), font_.stream);
    }
    // Stores the address of the insertion point, so the caller's point has to stay alive while the
    // parameters are in use.
    static TextDrawParams Params(const Point3* at, double height = 1.0) {
        TextDrawParams p;
        p.at = at;
        p.height = height;
        return p;
    }

    FakeFont font_;
    FontLoaderServices oldLoader_;
    FontVectorFn oldVector_ = nullptr;
    FontCurrentEntityDrawFn oldArc_ = nullptr;
    ShapeFontServices oldShapes_;
    int depth_ = 0;
};

// Compares with a tolerance because the points come out of scaling, matrix and arc arithmetic,
// where exact equality would depend on rounding.
bool Near(const Point3& a, const Point3& b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.z - b.z) < 1e-9;
}

// ---- One table of programs through both interpreters --------------------------------------------------------

struct ProgramCase {
    const char* what;
    Bytes codes;
    // 0 when the program ran to its end code, -1 when it failed.
    int shapeResult;  // ShapeCharDraw
    // The opposite convention: 1 when the glyph was drawn, 0 when it failed.
    int glyphResult;  // GlyphDraw
    // False for the two stack faults, where the shape path gives up and the glyph path goes on
    // drawing. Failing programs marked true must still leave the same strokes on both sides.
    bool sameSegments;
};

TEST_F(TextDrawTest, OneTableOfProgramsGivesTheSameSegmentsOnBothPaths) {
    // The skip cases end in 0x20 so that a wrong skip shows. In {14, 9, 1, 1, 2, 2, 0, 0, 0x20, 0}
    // the 14 passes over the 9 and its pairs up to the 0, 0 pair, leaving one vector of 2 east.
    // Skipping just the 9 would run the pairs as codes.
    const std::vector<ProgramCase> cases = {
        {"vectors in all sixteen directions",
         {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0}, 0, 1, true},
        {"displacement, diagonal and general", {8, 3, 0, 8, 0, 0xFD, 8, 2, 2, 8, 0xFE, 3, 0}, 0, 1, true},
        {"displacement list", {9, 1, 2, 0xFF, 0xFF, 3, 0, 0, 0, 0x10, 0}, 0, 1, true},
        {"octant arcs both ways", {10, 4, 0x12, 10, 3, 0xA3, 0}, 0, 1, true},
        {"full circle keeps the pen", {10, 2, 0x30, 0x10, 0}, 0, 1, true},
        {"fractional arc", {11, 20, 100, 0, 5, 0x13, 11, 0, 0, 0, 3, 0x90, 0}, 0, 1, true},
        {"bulge arcs, and bulge 0 straight", {12, 4, 0, 127, 12, 0, 4, 0x81, 12, 3, 3, 0, 0}, 0, 1, true},
        {"bulge list", {13, 2, 2, 60, 0xFE, 1, 0xC4, 0, 0, 0x10, 0}, 0, 1, true},
        {"14 before 3 n skips both bytes", {14, 3, 2, 0x20, 0}, 0, 1, true},
        {"14 before 9 skips the whole list", {14, 9, 1, 1, 2, 2, 0, 0, 0x20, 0}, 0, 1, true},
        {"14 before 13 skips the whole list", {14, 13, 1, 1, 10, 0, 0, 0x20, 0}, 0, 1, true},
        {"scale divide and multiply", {3, 2, 0x20, 4, 6, 0x24, 0}, 0, 1, true},
        {"pen up moves draw nothing", {2, 0x30, 1, 0x34, 0}, 0, 1, true},
        {"four pushes and pops", {5, 0x10, 5, 0x10, 5, 0x10, 5, 0x14, 6, 6, 6, 6, 0x18, 0}, 0, 1, true},
        {"a fifth push", {5, 5, 5, 5, 5, 0x10, 0}, -1, 1, false},
        {"a pop on an empty stack", {6, 0x10, 0}, -1, 1, false},
        {"code 15", {0x10, 15, 0x10, 0}, -1, 0, true},
        {"a record without its end", {0x10, 0x10}, -1, 0, true},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Shape path.
        font_.at.clear();
        Add('Z', c.codes);
        // An origin away from zero and a scale of one half (height 2 over 4 units) make a path
        // that ignores either one give different points.
        const Point3 origin(2.0, 1.0, 0.0);
        g_segments.clear();
        TextBegin(Params(&origin, 2.0));
        const int shapeResult = ShapeCharDraw('Z', 0);
        Point3 shapePen;
        TextPenGet(&shapePen);
        // TextBegin leaves a matrix on the entity stack and the caller has to pop it;
        // FontContextBegin below needs the same pairing.
        EntityMatrixPop();
        // Copied now because the glyph run records into the same global list.
        const std::vector<Segment> shapeSegments = g_segments;
        // Glyph path.
        GlyphTable table;
        table.header.aboveBaseline = 4.0;
        GlyphPut(&table, 'Z', Record(c.codes));
        FontContext* ctx = FontContextConstruct(&table);
        ASSERT_NE(ctx, nullptr);
        g_segments.clear();
        FontContextBegin(ctx, Params(&origin, 2.0));
        const int glyphResult = GlyphDraw(static_cast<GlyphFontContext*>(ctx), 'Z');
        EntityMatrixPop();
        const std::vector<Segment> glyphSegments = g_segments;
        EXPECT_EQ(shapeResult, c.shapeResult);
        EXPECT_EQ(glyphResult, c.glyphResult);
        if (c.sameSegments) {
            ASSERT_EQ(shapeSegments.size(), glyphSegments.size());
            for (std::size_t i = 0; i < shapeSegments.size(); ++i) {
                EXPECT_TRUE(Near(shapeSegments[i].a, glyphSegments[i].a)) << i;
                EXPECT_TRUE(Near(shapeSegments[i].b, glyphSegments[i].b)) << i;
            }
            // After a failure the pen rests wherever the interpreter stopped, so the final
            // positions are compared for complete programs alone.
            if (c.shapeResult == 0) {
                EXPECT_TRUE(Near(shapePen, ctx->pen.pen));
            }
        }
        FontContextRelease(ctx);
    }
}

TEST_F(TextDrawTest, ProgramsDrawWhereTheGeometrySays) {
    // Height 2 over an above-baseline size of 4: one unit is half a drawing unit.
    const Point3 origin(0, 0, 0);
    struct Case {
        const char* what;
        Bytes codes;
        // Pen position in drawing units. For {10, 2, 0x02} the arc has radius 2, starts at octant
        // 0 and spans two octants: its centre lies 2 units west of the pen, so it ends at (-2, 2)
        // units, which is (-1, 1) here.
        Point3 pen;
        // 0 means the count is not checked. It is used for arcs, where the number of chords is a
        // matter of smoothness and not of geometry.
        std::size_t segments;
    } cases[] = {
        {"a vector of 4 east", {0x40, 0}, {2, 0, 0}, 1},
        {"direction 1 is half a step north", {0x21, 0}, {1, 0.5, 0}, 1},
        {"diagonal displacement", {8, 0xFE, 2, 0}, {-1, 1, 0}, 1},
        {"14 before 3 2: the scale stays", {14, 3, 2, 0x20, 0}, {1, 0, 0}, 1},
        {"3 2 halves the scale", {3, 2, 0x20, 0}, {0.5, 0, 0}, 1},
        {"octant arc of two octants from 0", {10, 2, 0x02, 0}, {-1, 1, 0}, 0},
        {"half circle clockwise from octant 4", {10, 2, 0xC4, 0}, {2, 0, 0}, 0},
        {"full circle: the pen stays", {10, 2, 0x00, 0}, {0, 0, 0}, 0},
        {"bulge 127 is a half circle to (4, 0)", {12, 4, 0, 127, 0}, {2, 0, 0}, 0},
        {"bulge 0 is a straight move", {12, 0, 4, 0, 0}, {0, 2, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        font_.at.clear();
        Add('Z', c.codes);
        g_segments.clear();
        TextBegin(Params(&origin, 2.0));
        EXPECT_EQ(ShapeCharDraw('Z', 0), 0);
        Point3 pen;
        TextPenGet(&pen);
        EntityMatrixPop();
        EXPECT_TRUE(Near(pen, c.pen)) << pen.x << "," << pen.y;
        if (c.segments) {
            EXPECT_EQ(g_segments.size(), c.segments);
        }
    }
}

TEST_F(TextDrawTest, FractionalArcWithoutOffsetsEndsWhereTheOctantArcEnds) {
    const Point3 origin(0, 0, 0);
    // The top bit makes the arc clockwise, the next three give the start octant and the low digit
    // the span. 0x47 starts at octant 4 and runs seven octants; 0xF5 starts at octant 7 and runs
    // five clockwise.
    for (const int octants : {0x11, 0x23, 0x47, 0x92, 0xF5}) {
        SCOPED_TRACE(octants);
        Point3 ends[2];
        // Both programs describe radius 3: code 10 takes it as one byte, code 11 as a high and a
        // low byte after two end offsets, here 0. Height 4 over 4 units makes a unit one drawing
        // unit.
        const Bytes programs[2] = {{10, 3, static_cast<std::uint8_t>(octants), 0},
                                   {11, 0, 0, 0, 3, static_cast<std::uint8_t>(octants), 0}};
        for (int k = 0; k < 2; ++k) {
            font_.at.clear();
            Add('Z', programs[k]);
            TextBegin(Params(&origin, 4.0));
            EXPECT_EQ(ShapeCharDraw('Z', 0), 0);
            TextPenGet(&ends[k]);
            EntityMatrixPop();
        }
        EXPECT_TRUE(Near(ends[0], ends[1]));
    }
    // Span 0 is eight octants: with no offsets the arc closes on its start.
    font_.at.clear();
    Add('Z', {11, 0, 0, 0, 3, 0x20, 0});
    Point3 end;
    TextBegin(Params(&origin, 4.0));
    EXPECT_EQ(ShapeCharDraw('Z', 0), 0);
    TextPenGet(&end);
    EntityMatrixPop();
    EXPECT_TRUE(Near(end, origin));
}

// Arcs and circles drawn as the current entity: what the record held at each call, and the world centre.
struct ArcSeen {
    EntityTypeCode type;
    // Centre as stored in the record, in the coordinates that the entity matrix maps to the
    // drawing.
    Point3 centre;
    double radius, start, end, elevation;
    Point3 worldCentre;
};
std::vector<ArcSeen> g_arcs;
// Reads the shared entity record during the call, since the interpreter puts the old contents back
// afterwards. The world centre is also worked out here, while the text's matrix is still on the
// stack.
void RecordArc(int useLinetype, int) {
    const LegacyEntityRecord& r = EntityRecord();
    Point3 world;
    TransformPoint(&world, &r.Center, EntityMatrix(), 1);
    g_arcs.push_back({r.TypeCode, r.Center, r.Radius, r.StartAngle, r.EndAngle, r.Elevation, world});
    EXPECT_EQ(useLinetype, 0);
}

TEST_F(TextDrawTest, ArcsAreDrawnAsTheCurrentEntityAndTheRecordIsPutBack) {
    LegacyEntityRecord& r = EntityRecord();
    const LegacyEntityRecord saved = r;
    // Values an arc of this program would not produce, so the checks at the end can tell a
    // restored record from one that was left overwritten.
    r.TypeCode = kTypeCodeText;
    r.Elevation = 5.0;
    r.Center = Point3(9, 9, 9);
    r.Radius = 7.0;
    FontCurrentEntityDrawSet(&RecordArc);
    g_arcs.clear();
    // Radius 2 units at height 2 over 4 units: half a text unit, one drawing unit.
    Add('Z', {10, 2, 0x02, 10, 2, 0x00, 0});
    const Point3 origin(0, 0, 0);
    TextBegin(Params(&origin, 2.0));
    EXPECT_EQ(ShapeCharDraw('Z', 0), 0);
    EntityMatrixPop();
    ASSERT_EQ(g_arcs.size(), 2u);
    EXPECT_EQ(g_arcs[0].type, kTypeCodeArc);
    EXPECT_TRUE(Near(g_arcs[0].centre, Point3(-0.5, 0, 0)));
    EXPECT_DOUBLE_EQ(g_arcs[0].radius, 0.5);
    EXPECT_NEAR(g_arcs[0].start, 0.0, 1e-12);
    // Two octants from octant 0 cover 0 to a quarter turn, in radians.
    EXPECT_NEAR(g_arcs[0].end, 1.5707963267948966, 1e-12);
    // The record held 5 before the call; it must read 0 while the arc is drawn, and 5 again
    // afterwards.
    EXPECT_EQ(g_arcs[0].elevation, 0.0);
    EXPECT_TRUE(Near(g_arcs[0].worldCentre, Point3(-1, 0, 0)));
    EXPECT_EQ(g_arcs[1].type, kTypeCodeCircle);
    // The first arc leaves the pen at (-2, 2) units. The circle starts there at octant 0, so its
    // centre is 2 units further west at (-4, 2) units, or (-2, 1) at half a drawing unit each.
    EXPECT_TRUE(Near(g_arcs[1].worldCentre, Point3(-2, 1, 0)));
    EXPECT_EQ(r.TypeCode, kTypeCodeText);
    EXPECT_EQ(r.Elevation, 5.0);
    EXPECT_TRUE(Near(r.Center, Point3(9, 9, 9)));
    EXPECT_EQ(r.Radius, 7.0);
    // Measuring draws nothing.
    g_arcs.clear();
    // Measuring runs the same program, arcs included, so an empty list shows that the arc hook is
    // bypassed and not merely that nothing was interpreted.
    EXPECT_EQ(TextExtents("Z", 2.0, 0, -1, 0), 0);
    EXPECT_TRUE(g_arcs.empty());
    r = saved;
}

// ---- Sub-shapes --------------------------------------------------------------------------------------------

TEST_F(TextDrawTest, SelfCallingShapesAndGlyphsFail) {
    const Point3 origin(0, 0, 0);
    // 'S' calls itself directly, while 'T' and 'U' call each other, so a check that compares a
    // shape just with its immediate caller would miss the second loop.
    Add('S', {0x10, 7, 'S', 0});
    Add('T', {7, 'U', 0});
    Add('U', {7, 'T', 0});
    for (const unsigned code : {'S', 'T'}) {
        TextBegin(Params(&origin));
        EXPECT_EQ(ShapeCharDraw(code, 0), -1);
        EntityMatrixPop();
    }
    GlyphTable table;
    // Glyph records give the sub-shape number in two bytes, high byte first, where the shape
    // records above use one.
    GlyphPut(&table, 'S', Record({0x10, 7, 0, 'S', 0}));
    GlyphPut(&table, 'T', Record({7, 0, 'U', 0}));
    GlyphPut(&table, 'U', Record({7, 0, 'T', 0}));
    auto* ctx = static_cast<GlyphFontContext*>(FontContextConstruct(&table));
    FontContextBegin(ctx, Params(&origin));
    EXPECT_EQ(GlyphDraw(ctx, 'S'), 0);
    EXPECT_EQ(GlyphDraw(ctx, 'T'), 0);
    // The failed calls must unwind the depth count completely; a remainder would make later glyphs
    // in this context fail too early.
    EXPECT_EQ(ctx->nesting, 0);
    EntityMatrixPop();
    FontContextRelease(ctx);
}

TEST_F(TextDrawTest, SubShapesDrawAndFailuresFailTheCaller) {
    const Point3 origin(0, 0, 0);
    Add('B', {0x40, 0});              // 4 east
    Add('C', {7, 'B', 0x44, 0});      // B, then 4 north from where it ended
    // 'E' is added after its caller, which works because sub-shapes are located when the program
    // runs.
    Add('F', {7, 'E', 0x40, 0});      // E fails
    Add('E', {15, 0});
    TextBegin(Params(&origin, 4.0));
    EXPECT_EQ(ShapeCharDraw('C', 0), 0);
    Point3 pen;
    TextPenGet(&pen);
    EXPECT_TRUE(Near(pen, Point3(4, 4, 0)));
    g_segments.clear();
    EXPECT_EQ(ShapeCharDraw('F', 0), -1);
    // The failure comes before the 0x40 of 'F', so an interpreter that carried on after the
    // sub-shape would leave a segment here.
    EXPECT_TRUE(g_segments.empty());
    EntityMatrixPop();
    // The extended form: code 'B' in a cell of height 8 at (0, 0): twice the size.
    font_.at.clear();
    Add('B', {0x40, 0});
    Add('X', {7, 0, 0, 'B', 0, 0, 8, 8, 0x40, 0});
    TextBegin(Params(&origin, 4.0));
    EXPECT_EQ(ShapeCharDraw('X', 0), 0);
    TextPenGet(&pen);
    // 'B' at double size covers 8 units and the following 0x40 another 4, so 12 also shows that
    // the caller's scale is back in force after the sub-shape.
    EXPECT_TRUE(Near(pen, Point3(12, 0, 0))) << pen.x;
    EntityMatrixPop();
}

// ---- Strings: "%%" codes and escapes on both paths -----------------------------------------------------------

struct StringCase {
    const char* text;
    // Nonzero turns the "%%" codes off, so the percent signs are drawn as ordinary characters.
    int raw;
    // The codes the loader hook must be asked for, in order. Codes missing from the fake font
    // still appear, since the log is written before substitution.
    std::vector<unsigned> shapeCodes;
    int shapeCount;
    std::vector<unsigned> glyphCodes;
    int glyphCount;
};

TEST_F(TextDrawTest, ControlCodesOnBothPaths) {
    // The paths differ in two ways. The degree, plus-minus and diameter signs are 256 to 258 in
    // shape fonts but character numbers 176, 177 and 8709 in glyph fonts, and an unknown letter
    // after "%%" is swallowed by the first and drawn by the second. A number takes at most three
    // digits, so "%%1234" is character 123 followed by '4'.
    const std::vector<StringCase> cases = {
        {"%%d", 0, {256}, 1, {176}, 1},
        {"%%D", 0, {256}, 1, {176}, 1},
        {"%%p", 0, {257}, 1, {177}, 1},
        {"%%c", 0, {258}, 1, {8709}, 1},
        {"%%%A", 0, {'%', 'A'}, 2, {'%', 'A'}, 2},
        {"%%1234", 0, {123, '4'}, 2, {123, '4'}, 2},
        {"%%65", 0, {65}, 1, {65}, 1},
        {"AB%%", 0, {'A', 'B'}, 2, {'A', 'B'}, 2},
        {"%%xA", 0, {'A'}, 1, {'x', 'A'}, 2},
        {"5%A", 0, {'5', '%', 'A'}, 3, {'5', '%', 'A'}, 3},
        {"A%", 0, {'A', '%'}, 2, {'A', '%'}, 2},
        {"%%oA%%O", 0, {'A'}, 1, {'A'}, 1},
        {"%%d", 1, {'%', '%', 'd'}, 3, {'%', '%', 'd'}, 3},
    };
    GlyphTable table;
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.text);
        font_.located.clear();
        const Point3 origin(0, 0, 0);
        TextBegin(Params(&origin));
        TextStringArgs args;
        args.text = c.text;
        args.raw = c.raw;
        EXPECT_EQ(TextDrawString(args), c.shapeCount);
        EntityMatrixPop();
        EXPECT_EQ(font_.located, std::vector<int>(c.shapeCodes.begin(), c.shapeCodes.end()));
        // Only counting locates nothing.
        font_.located.clear();
        args.draw = 0;
        EXPECT_EQ(TextDrawString(args), c.shapeCount);
        EXPECT_TRUE(font_.located.empty());

        // A new context for each case, so its code list starts empty.
        RecordingContext ctx;
        ctx.table = &table;
        EXPECT_EQ(FontContextDrawText(&ctx, c.text, 1, -1, c.raw), c.glyphCount);
        EXPECT_EQ(ctx.codes, c.glyphCodes);
    }
}

TEST_F(TextDrawTest, DoubleByteCodesAndEscapes) {
    const Point3 origin(0, 0, 0);
    // A big font with lead bytes 0x81..0x9F: a lead byte pairs with the '%' after it.
    font_.ranges = {{0x81, 0x9F}};
    TextBegin(Params(&origin));
    TextStringArgs args;
    args.text = "\x81%%dA\\M+18141";
    font_.located.clear();
    EXPECT_EQ(TextDrawString(args), 5);
    // The lead byte takes the first '%' (0x25) and forms 0x8125. That leaves a single '%' in front
    // of the 'd', so no degree sign appears. The escape then supplies 0x8141 as the fifth
    // character.
    EXPECT_EQ(font_.located, (std::vector<int>{0x8125, '%', 'd', 'A', 0x8141}));
    // Without a big font "\M+" is eight characters; "\U+0041" is one only in escape mode.
    font_.ranges.clear();
    font_.located.clear();
    args.text = "\\U+0041";
    EXPECT_EQ(TextDrawString(args), 7);
    font_.flags = kFontFlagEscapes;
    font_.located.clear();
    EXPECT_EQ(TextDrawString(args), 1);
    EXPECT_EQ(font_.located, (std::vector<int>{'A'}));
    EntityMatrixPop();

    // Glyph fonts: "\M+" is one character only in a kind-1 context, whose lead bytes have a page.
    GlyphTable table;
    // Storing this glyph creates page 0x81, and the existence of that page is what makes 0x81 a
    // lead byte for the context below.
    GlyphPut(&table, 0x8141, Record({0}));
    RecordingContext one;
    one.table = &table;
    one.kind = kFontContextKindDoubleByte;
    // The 'B' is a separate literal because a hex escape takes every hex digit that follows:
    // "\x41B" would be read as one oversized value.
    EXPECT_EQ(FontContextDrawText(&one, "\\M+18141\x81\x41" "B", 1, -1, 0), 3);
    EXPECT_EQ(one.codes, (std::vector<unsigned>{0x8141, 0x8141, 'B'}));
    EXPECT_TRUE(FontContextIsLeadByte(&one, 0x81));
    EXPECT_FALSE(FontContextIsLeadByte(&one, 0x41));
    RecordingContext zero;
    zero.table = &table;
    zero.kind = kFontContextKindNoSubstitute;
    EXPECT_EQ(FontContextDrawText(&zero, "\\M+18141", 1, -1, 0), 8);
}

TEST_F(TextDrawTest, GlyphFontsDrawThroughTheTextEntryPoints) {
    GlyphTable table;
    table.header.aboveBaseline = 4.0;
    GlyphPut(&table, 'A', Record({1, 0x44, 0x40, 2, 0x4C, 0}));
    GlyphPut(&table, '?', Record({2, 0x40, 0}));
    FontContext* ctx = FontContextConstruct(&table);
    // From here the flag hook reports a glyph font and the ordinary text calls are routed to this
    // context.
    font_.context = ctx;
    font_.at.clear();  // a glyph font is the only font
    const Point3 origin(0, 0, 0);
    TextBegin(Params(&origin));
    TextStringArgs args;
    args.text = "AA";
    EXPECT_EQ(TextDrawString(args), 2);
    Point3 pen;
    TextPenGet(&pen);
    EXPECT_TRUE(Near(pen, Point3(2, 0, 0)));
    EXPECT_EQ(g_segments.size(), 4u);
    // A missing code draws '?'; with no substitute it fails with (570,2).
    EXPECT_EQ(ShapeCharDraw('Q', 0), 0);
    // The kind is changed in both places because the context was constructed before the table's
    // type changed.
    table.type = kFontContextKindNoSubstitute;
    ctx->kind = kFontContextKindNoSubstitute;
    EXPECT_EQ(ShapeCharDraw('Q', 0), -1);
    EntityMatrixPop();
    // Detached before the release, so the context hook cannot hand out a pointer to a freed
    // context.
    font_.context = nullptr;
    FontContextRelease(ctx);
}

TEST_F(TextDrawTest, GlyphStackFaultsAreReportedAndTheGlyphGoesOn) {
    GlyphTable table;
    table.header.aboveBaseline = 4.0;
    // The stack holds four positions, so the fifth push reports it full. After the vector, four of
    // the six pops return to the origin and the last two report it empty.
    GlyphPut(&table, 'P', Record({5, 5, 5, 5, 5, 0x40, 6, 6, 6, 6, 6, 6, 0x40, 0}));
    auto* ctx = static_cast<GlyphFontContext*>(FontContextConstruct(&table));
    const Point3 origin(0, 0, 0);
    FontContextBegin(ctx, Params(&origin, 4.0));
    testing::internal::CaptureStdout();
    EXPECT_EQ(GlyphDraw(ctx, 'P'), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("full"), std::string::npos);
    EXPECT_NE(out.find("empty"), std::string::npos);
    // Popped back to the origin after the first vector, then 4 east.
    EXPECT_TRUE(Near(ctx->pen.pen, Point3(4, 0, 0)));
    EntityMatrixPop();
    FontContextRelease(ctx);
}

// ---- Measuring ---------------------------------------------------------------------------------------------

TEST_F(TextDrawTest, MeasuringGivesTheBoxOfTheStrokesAndMoves) {
    // The style is global and TearDown does not restore it, so the test sets the factor it relies
    // on and resets factor and flags before it ends.
    TextStyleCurrent()->widthFactor = 1.0;
    // Strokes only: "AA" is two unit squares.
    EXPECT_EQ(TextExtents("AA", 1.0, 0, -1, 0), 0);
    const TextBox* b = TextBoxGlobal();
    EXPECT_DOUBLE_EQ(b->lowX, 0.0);
    EXPECT_DOUBLE_EQ(b->highX, 2.0);
    EXPECT_DOUBLE_EQ(b->lowY, 0.0);
    EXPECT_DOUBLE_EQ(b->highY, 1.0);
    // A trailing blank moves with the pen up: only measured with moves.
    EXPECT_EQ(TextExtents("A ", 2.0, 0, -1, 0), 0);
    EXPECT_DOUBLE_EQ(TextBoxGlobal()->highX, 2.0);
    EXPECT_EQ(TextExtents("A ", 2.0, 1, -1, 0), 0);
    // At height 2 the 'A' and the blank each advance 2. The blank's move is pen-up, so it widens
    // the box from 2 to 4 when the third argument asks for moves.
    EXPECT_DOUBLE_EQ(TextBoxGlobal()->highX, 4.0);
    // Width factor 2 doubles x.
    TextStyleCurrent()->widthFactor = 2.0;
    EXPECT_EQ(TextExtents("A", 1.0, 0, -1, 0), 0);
    EXPECT_DOUBLE_EQ(TextBoxGlobal()->highX, 2.0);
    // The corners ignore width factor and mirroring.
    TextStyleCurrent()->flags = kTextFlagBackward;
    Point3 c[4];
    EXPECT_EQ(TextBoxCorners("AA", c, -1, 0), 0);
    // Corners run from lower left counter-clockwise: 0 is lower left, 2 upper right and 3 upper
    // left. They are taken at height 1, while the style still has factor 2 and the backward flag.
    EXPECT_TRUE(Near(c[0], Point3(0, 0, 0)));
    EXPECT_TRUE(Near(c[2], Point3(2, 1, 0)));
    EXPECT_TRUE(Near(c[3], Point3(0, 1, 0)));
    TextStyleCurrent()->widthFactor = 1.0;
    TextStyleCurrent()->flags = 0;
    // An empty text measures nothing: -1 and a zero box.
    EXPECT_EQ(TextExtents("", 1.0, 1, -1, 0), -1);
    EXPECT_EQ(TextBoxGlobal()->lowX, 0.0);
    EXPECT_EQ(TextBoxGlobal()->highX, 0.0);
    // Measuring leaves the entity matrix as it was, and nothing is drawn.
    EXPECT_EQ(EntityMatrixDepth(), depth_);
    EXPECT_TRUE(g_segments.empty());
    // One shape.
    EXPECT_EQ(ShapeExtents('A', 3.0), 0);
    EXPECT_DOUBLE_EQ(TextBoxGlobal()->highY, 3.0);
}

TEST_F(TextDrawTest, MeasuringArcsWidensByTheirPoints) {
    Add('O', {10, 2, 0x00, 0});  // circle of radius 2 units about (-2, 0) units
    EXPECT_EQ(TextExtents("O", 4.0, 0, -1, 0), 0);
    const TextBox* b = TextBoxGlobal();
    // The circle starts and ends at the origin, so a box built from the pen positions alone would
    // be empty. At height 4 a unit is 1, giving -4 to 0 across and -2 to 2 up.
    EXPECT_NEAR(b->lowX, -4.0, 1e-9);
    EXPECT_NEAR(b->highX, 0.0, 1e-9);
    EXPECT_NEAR(b->lowY, -2.0, 1e-9);
    EXPECT_NEAR(b->highY, 2.0, 1e-9);
}

TEST_F(TextDrawTest, SpacingRecordStretchesCharacterPositions) {
    double values[8] = {};
    CharSpacingRecord record;
    record.factor = 2.0;
    record.capacity = 8;
    record.values = values;
    // The global record points at this function's locals, so the previous one has to be put back
    // before they go out of scope.
    CharSpacingRecord* const old = CharSpacingRecordSet(&record);
    // Measuring: each character's end moves out by the factor from where the previous one ended.
    EXPECT_EQ(TextExtents("AA", 1.0, 0, -1, 0), 0);
    EXPECT_DOUBLE_EQ(values[0], 2.0);
    EXPECT_DOUBLE_EQ(values[2], 2.0);
    // Each 'A' is 1 wide. The first ends at 0 + 1 * 2 = 2, and the second, starting from there, at
    // 2 + 1 * 2 = 4.
    EXPECT_DOUBLE_EQ(values[3], 4.0);
    // Drawing: the pen goes to the adjusted positions.
    const Point3 origin(0, 0, 0);
    TextBegin(Params(&origin));
    TextStringArgs args;
    args.text = "AA";
    EXPECT_EQ(TextDrawString(args), 2);
    EntityMatrixPop();
    ASSERT_EQ(g_segments.size(), 4u);
    // The second 'A' starts at 2 and not at its natural position 1: drawing uses the positions
    // that the measuring call above left in the record.
    EXPECT_TRUE(Near(g_segments[2].a, Point3(2, 0, 0)));
    Point3 pen;
    TextPenGet(&pen);
    EXPECT_TRUE(Near(pen, Point3(4, 0, 0)));
    CharSpacingRecordSet(old);
}

// ---- Damaged fonts and the abort flag ------------------------------------------------------------------------

TEST_F(TextDrawTest, DamagedRecordsAndAbortFailTheCharacterOnly) {
    const Point3 origin(0, 0, 0);
    // A record whose operands run off the end of the font.
    StreamSeek(font_.stream, 0, SEEK_END);
    font_.at['D'] = StreamTell(font_.stream);
    // An empty name, one vector, then code 11 with two of its five operands.
    const Bytes cut = {0, 0x10, 11, 1, 2};
    StreamWrite(cut.data(), 1, cut.size(), font_.stream);
    TextBegin(Params(&origin));
    // Has to run before the next record is appended, since those bytes would then be read as the
    // missing operands.
    EXPECT_EQ(ShapeCharDraw('D', 0), -1);
    // A name that never ends.
    font_.at['N'] = StreamTell(font_.stream);
    const Bytes name(100, 'n');
    StreamWrite(name.data(), 1, name.size(), font_.stream);
    EXPECT_EQ(ShapeCharDraw('N', 0), -1);
    char buffer[16];
    EXPECT_EQ(ShapeNameFind('N', buffer, sizeof buffer), -1);
    // A failed lookup still leaves a terminated, empty string in the caller's buffer.
    EXPECT_STREQ(buffer, "");
    // Code 0 is never a character.
    EXPECT_EQ(ShapeCharDraw(0, 0), -1);
    // The abort flag stops a string.
    DrawingAbortFlag = 1;
    TextStringArgs args;
    args.text = "AAAA";
    EXPECT_EQ(TextDrawString(args), 0);
    DrawingAbortFlag = 0;
    EntityMatrixPop();
}

TEST_F(TextDrawTest, NamesOfShapes) {
    StreamSeek(font_.stream, 0, SEEK_END);
    font_.at[5] = StreamTell(font_.stream);
    // Written by hand because Add gives its records an empty name.
    const Bytes r = Record({0x10, 0}, "ARROW");
    StreamWrite(r.data(), 1, r.size(), font_.stream);
    char buffer[32];
    EXPECT_EQ(ShapeNameFind(5, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "ARROW");
    // A name that does not fit is cut and still counts as found: three bytes hold two letters and
    // the terminator.
    EXPECT_EQ(ShapeNameFind(5, buffer, 3), 0);
    EXPECT_STREQ(buffer, "AR");
}

// ---- The entity drawing's seams ------------------------------------------------------------------------------

TEST_F(TextDrawTest, EntitySeamsMeasureAndSetUpTheText) {
    const ShapeDrawFn oldShape = ShapeDrawSeamSet(nullptr);
    const GlyphContextMaker oldMaker = GlyphContextMakerGet();
    TextDrawInstall();
    // Set again after the install, so the strokes reach the test's list whatever output the
    // install chose.
    FontVectorOutputSet(&RecordSegment);
    // The last argument is 0, so the string is measured without drawing; the corners read next
    // come from this call.
    EXPECT_EQ(TextDrawString("AA", -1, 0, 0), 2);
    Point3 c[4];
    TextBoxCorners(c);
    EXPECT_TRUE(Near(c[1], Point3(2, 0, 0)));
    EXPECT_TRUE(Near(c[2], Point3(2, 1, 0)));
    // The set-up gives the local transform and leaves the entity matrix as it was.
    Transform34 t;
    const Point3 at(5, 6, 0);
    TextDrawWithFont(&t, 0.0, 2.0, &at, 1.0, 0.0, 0);
    EXPECT_EQ(EntityMatrixDepth(), depth_);
    Point3 corner;
    TransformPoint(&corner, &c[2], &t, 1);
    // The box corner (2, 1) is scaled by the height 2 and moved to the insertion point: (2 * 2 +
    // 5, 1 * 2 + 6) = (9, 8).
    EXPECT_TRUE(Near(corner, Point3(9, 8, 0)));
    // Drawn after the caller installed it: the segments land at the insertion point.
    EntityMatrixSet(&t);
    g_segments.clear();
    EXPECT_EQ(TextDrawString("A", -1, 0, 1), 1);
    EntityMatrixPop();
    ASSERT_EQ(g_segments.size(), 2u);
    EXPECT_TRUE(Near(g_segments[0].a, Point3(5, 6, 0)));
    EXPECT_TRUE(Near(g_segments[1].b, Point3(7, 8, 0)));
    // The entity layer measures through the services.
    TextBoxSetEmpty();
    TextDrawSetup setup;
    setup.height = 3.0;
    // The table is read by swapping in an empty one and putting it straight back, as there is no
    // getter in use here.
    TextFontServices services = TextFontServicesSet(TextFontServices{});
    TextFontServicesSet(services);
    ASSERT_NE(services.measureString, nullptr);
    services.measureString(setup, "A");
    EXPECT_DOUBLE_EQ(TextBoxGlobal()->highY, 3.0);
    // 1 unit below the baseline over 4 above it, a fraction of the text height.
    EXPECT_DOUBLE_EQ(services.descent(), 0.25);
    // Shapes draw through the shape seam at the entity matrix's placement.
    EntityMatrixSet(&t);
    g_segments.clear();
    const ShapeDrawFn seam = ShapeDrawSeamSet(nullptr);
    ShapeDrawSeamSet(seam);
    ASSERT_NE(seam, nullptr);
    // The shape seam answers 1 for a drawn shape, unlike ShapeCharDraw, which gives 0.
    EXPECT_EQ(seam('A'), 1);
    EntityMatrixPop();
    EXPECT_EQ(g_segments.size(), 2u);
    EXPECT_EQ(EntityMatrixDepth(), depth_);
    // TearDown does not know about the seams that the install filled in, so they are emptied here,
    // and the shape seam and context maker go back to what they were.
    TextDrawSeamsSet(TextDrawSeams{});
    TextFontServicesSet(TextFontServices{});
    ShapeDrawSeamSet(oldShape);
    GlyphContextMakerSet(oldMaker);
}

}  // namespace text_draw_test
}  // namespace drafter

// Tests of the tolerance frame: frame texts against rows, parts, composite flag and cells drawn into a
// recording context under fixed-pitch metrics, the exact geometry of a small frame, binary and tagged
// filing, transformation with its dimension overrides, sizes from the style, intersections and the dialog
// seams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands/display/segment_services.h"
#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/tables/dim_vars.h"
#include "database/entity/entity_complex.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer_stub.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "entities/dimension.h"
#include "entities/geometry_helpers.h"
#include "entities/tolerance_frame.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "geometry/matrix.h"
#include "tests/database/bytes_filer.h"
#include "tests/database/group_filers.h"
#include "tests/entities/entity_drawing_fixture.h"
#include "tests/entities/expect_point.h"
#include "tests/entities/kind_filer.h"

namespace drafter {
namespace tolerance_frame_test {

using entity_test_points::ExpectPoint;
using group_filers_test::Codes;
using group_filers_test::GroupItem;
using group_filers_test::GroupRecorder;
using group_filers_test::GroupServer;

// Turns a vector into a point with the same coordinates, so that ExpectPoint can compare normals
// and directions as well as locations.
Point3 P(const Vector3& v) {
    return Point3(v.x, v.y, v.z);
}

using entity_test_filers::KindFiler;

// ---- A recording draw context ----------------------------------------------------------------------------

struct Op {
    std::string kind;  // "colour", "line", "outline", "text"
    std::vector<Point3> points;
    std::string text;
    int colour = 0;
};
// Everything drawn into one context, in drawing order. The order matters because CellsPerRow
// assigns each separator to the next outline that follows it, so a row's separators must be drawn
// before its outline.
struct Recording {
    std::vector<Op> ops;
    // Per row (ended by its outline): the texts drawn and the separators.
    std::vector<int> CellsPerRow() const {
        // Counts the lines since the last outline and adds one, as n separators divide a row into
        // n + 1 cells. The operations line, outline, line, line, outline give {2, 3}. Lines after
        // the last outline belong to no row and are not counted.
        std::vector<int> cells;
        int lines = 0;
        for (const Op& op : ops) {
            if (op.kind == "line") ++lines;
            if (op.kind == "outline") {
                cells.push_back(lines + 1);
                lines = 0;
            }
        }
        return cells;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Op& op : ops)
            if (op.kind == "text") texts.push_back(op.text);
        return texts;
    }
    // The pointers lead into ops itself, so they hold only as long as the recording lives and
    // nothing more is drawn into it. The tests finish drawing before they ask.
    std::vector<const Op*> Of(const char* kind) const {
        std::vector<const Op*> found;
        for (const Op& op : ops)
            if (op.kind == kind) found.push_back(&op);
        return found;
    }
};
// The draw services pass the context on as an untyped pointer. The cast is right only if the test
// handed FrameDraw or DrawInto the address of a Recording.
Recording* AsRecording(void* context) {
    return static_cast<Recording*>(context);
}
void RecordColour(void* context, int colour) {
    Op op;
    op.kind = "colour";
    op.colour = colour;
    AsRecording(context)->ops.push_back(op);
}
// Copies the points, so the recording does not depend on the caller's array after the call. The
// points are stored as given: a polyline that is to be closed must repeat its first point, which
// the geometry tests check.
void RecordPolyline(void* context, int count, const Point3* points) {
    Op op;
    op.kind = "outline";
    op.points.assign(points, points + count);
    AsRecording(context)->ops.push_back(op);
}
void RecordLine(void* context, const Point3& from, const Point3& to) {
    Op op;
    op.kind = "line";
    op.points = {from, to};
    AsRecording(context)->ops.push_back(op);
}

// ---- A formatted text with fixed-pitch metrics ---------------------------------------------------------

// advance = characters x height, ascent = height, descent 0; drawing records its contents, location and
// colour.
class FixedPitchText : public MTextImplInterface {
public:
    using MTextImplInterface::MTextImplInterface;
    // Answers with the formatted text's own class descriptor, so code that asks this object for
    // its class sees an ordinary formatted text and not a test type.
    ClassDescriptor* ClassDesc() const override { return EntityFormattedTextImplClassDesc(); }
    Point3* MTextGetLocation(Point3* out) override {
        *out = location;
        return out;
    }
    int MTextSetLocation(const Point3& p) override {
        location = p;
        return kStatusOk;
    }
    int MTextSetNormal(const Vector3& n) override {
        normal = n;
        return kStatusOk;
    }
    int MTextSetDirection(const Vector3& d) override {
        direction = d;
        return kStatusOk;
    }
    int MTextSetHeight(double h) override {
        height = h;
        return kStatusOk;
    }
    double MTextGetHeight() override { return height; }
    const char* MTextGetContents() override { return contents.c_str(); }
    // A null text is stored as an empty string, because a std::string cannot be assigned from a
    // null pointer. The width is then 0.
    int MTextSetContents(const char* text) override {
        contents = text ? text : "";
        return kStatusOk;
    }
    // Each byte counts as one character, format codes included. "{\Ftol;a}" has 9 bytes and is 9
    // wide at height 1, and "AB" at height 5 is 10 wide. The expected coordinates in the tests
    // rest on this rule.
    double MTextGetActualWidth() override { return static_cast<double>(contents.size()) * height; }
    double MTextRealProperty() override { return height; }
    // Reads the colour from the entity at the moment of drawing, so the recorded value is what the
    // frame had set on the text by then, not what the text was created with.
    int DrawInto(void* context) override {
        Op op;
        op.kind = "text";
        op.text = contents;
        op.points = {location};
        op.colour = EntityGetColorIndex(this);
        AsRecording(context)->ops.push_back(op);
        return 1;
    }

    Point3 location;
    Vector3 normal{0, 0, 1};
    Vector3 direction{1, 0, 0};
    double height = 0.0;
    std::string contents;
};
// Has the form ObjectFactoryMakerInstall takes. SetUp installs it for kMText, so a formatted text
// made through the factory gets the fixed-pitch metrics and draws into the Recording.
DbObjectImpl* FixedPitchTextCreate(ApiObject* object) {
    return ImplNewTracked<FixedPitchText>(object);
}

// ---- A fake command layer: styles, current variables and stored overrides -----------------------------

struct Overrides {
    // The override list that travels through the style services as an untyped pointer. Its keys
    // are group codes, while DimVars::reals is addressed by field index, so each crossing between
    // the two goes through RealIndex.
    std::map<int, double> reals;  // group code -> value
};
// The state behind the fake style services. The maps are read with the index operator, so asking
// for an unknown style or entity adds an empty entry instead of failing.
struct StyleWorld {
    std::map<int, DimVars> styles;                 // style index -> its variables
    std::map<const ApiEntity*, Overrides> stored;  // entity -> its stored overrides
    DimVars current{};
    int currentIndex = 0;
    // Goes up with each successful FakeLoad, as restores does with each FakeRestore. Equal counts
    // after an operation show that the style it made current was given back.
    int loads = 0;
    int restores = 0;
    double viewScale = 1.0;
    std::map<int, ObjectId> ids;  // style index -> record id
};
StyleWorld* g_world = nullptr;

// Uses the field description without a check, so the code must be one that DimVarsFieldOfCode
// knows.
int RealIndex(int code) {
    return DimVarsFieldOfCode(code)->index;
}
// Copies the style first and lays the entity's stored overrides over it; the other order would
// wipe the overrides out. Looking up the entity also adds an empty entry to stored, so a test that
// finds stored empty afterwards knows that no load and no store took place.
int FakeLoad(int styleIndex, ApiEntity* entity) {
    ++g_world->loads;
    g_world->current = g_world->styles[styleIndex];
    g_world->currentIndex = styleIndex;
    for (const auto& [code, value] : g_world->stored[entity].reals)
        g_world->current.reals[RealIndex(code)] = value;
    return kStatusOk;
}
// Fails without counting a load or touching the current variables, as a style that cannot be made
// current would.
int FakeLoadFails(int, ApiEntity*) {
    return kStatusFailed;
}
// Makes the list of differences between the current variables and a style, for codes 140 and 147
// alone. With style 0 (1.0 and 0.5) and current values 1.0 and 0.75 the list is {147: 0.75}. The
// caller owns the list and gives it back through FakeFree.
int FakeWrite(int styleIndex, void** outList) {
    auto* list = new Overrides();
    const DimVars& style = g_world->styles[styleIndex];
    for (int code : {140, 147}) {
        const int i = RealIndex(code);
        if (g_world->current.reals[i] != style.reals[i]) list->reals[code] = g_world->current.reals[i];
    }
    // No difference is reported as a null list with an OK status, so a caller has to tell "nothing
    // to store" from a list before it goes on to FakeStore.
    if (list->reals.empty()) {
        delete list;
        list = nullptr;
    }
    *outList = list;
    return kStatusOk;
}
// Replaces the entity's earlier overrides as a whole and does not merge with them. The list is
// copied, so the caller still has to free it, and it must not be null.
int FakeStore(void* list, ApiEntity* entity) {
    g_world->stored[entity] = *static_cast<Overrides*>(list);
    return kStatusOk;
}
// The cast back to Overrides is needed for the map's destructor to run. A null list is allowed,
// since deleting a null pointer does nothing.
void FakeFree(void* list) {
    delete static_cast<Overrides*>(list);
}
const DimVars* FakeCurrent() {
    return &g_world->current;
}
// Hands out the same object as FakeCurrent, so a change made through this pointer is what
// FakeWrite compares with the style next.
DimVars* FakeCurrentForChange() {
    return &g_world->current;
}
struct SavedState {
    DimVars vars;
    int index;
};
// Each call makes its own copy of the variables and the style index, so saves can be nested. The
// copy is released by FakeRestore, which makes a saved state good for one restore.
void* FakeSave() {
    return new SavedState{g_world->current, g_world->currentIndex};
}
void FakeRestore(void* state) {
    auto* saved = static_cast<SavedState*>(state);
    g_world->current = saved->vars;
    g_world->currentIndex = saved->index;
    ++g_world->restores;
    delete saved;
}
double FakeViewScale() {
    return g_world->viewScale;
}
int FakeCurrentIndex() {
    return g_world->currentIndex;
}
// Answers style 1 whatever the subtype. With style 0 current, a frame that ends up on FRAMES must
// therefore have asked for the child style.
int FakeChild(int) {
    return 1;
}
ObjectId FakeIdOfIndex(int index) {
    return g_world->ids[index];
}

// ---- Dialog fakes ---------------------------------------------------------------------------------------

struct DialogWorld {
    // These two values steer the fakes: without the font the editing stops before anything is
    // stored, and runResult 1 stands for an accepted dialog, 0 for a refused one.
    bool fontFound = true;
    int runResult = 1;
    std::string composed;
    std::vector<std::string> started;
    // The last text set for each tile key. FakeTileSet never removes a key, so a test that opens a
    // second dialog has to clear the map first.
    std::map<std::string, std::string> tiles;
};
DialogWorld* g_dialogs = nullptr;
// Its address serves as the handle of a started dialog. All that counts is that it is not null;
// the other fakes ignore the handle they are given.
int token = 0;
int FakeFontFind(const char* name, int, int) {
    return g_dialogs->fontFound && std::strcmp(name, kFrameSymbolFontName) == 0;
}
void* FakeDialogStart(const char* name, const void*, void*, int) {
    g_dialogs->started.emplace_back(name);
    return &token;
}
int FakeDialogRun(void*) {
    return g_dialogs->runResult;
}
int FakeTileSet(void*, const char* key, const char* text) {
    g_dialogs->tiles[key] = text;
    return 0;
}
// Answers with a fresh MemAlloc copy and not with the string's own buffer, so the receiver can
// keep or release it without touching the fake. The extra byte carries the terminating zero.
char* FakeDialogText(void*) {
    char* copy = static_cast<char*>(MemAlloc(g_dialogs->composed.size() + 1));
    std::memcpy(copy, g_dialogs->composed.c_str(), g_dialogs->composed.size() + 1);
    return copy;
}
// The two UCS axes are perpendicular and differ from a new frame's default normal (0, 0, 1) and
// direction (1, 0, 0). A created frame that shows them must have taken them from the UCS.
Vector3 FakeUcsZ() {
    return Vector3(0, -1, 0);
}
Vector3 FakeUcsX() {
    return Vector3(0, 0, 1);
}
int g_mirrorText = 0;
int FakeMirrorText() {
    return g_mirrorText;
}

// ---- The fixture ------------------------------------------------------------------------------------------

// The current drawing with layer 0, linetype CONTINUOUS and dimension styles STANDARD and FRAMES; the
// entity makers with the fixed-pitch formatted text; the recording draw services.
class FrameWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    // A fatal assertion inside a helper leaves only that helper, so each step is wrapped to stop
    // SetUp as well. The formatted text maker goes in before any frame exists, so no frame is
    // measured with other metrics.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ObjectFactoryMakerInstall(ApiClass::kMText, &FixedPitchTextCreate);
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        ApiObject* table = nullptr;
        SymbolTableImpl* styles = NewTable<ApiDimStyleTable>(kRecordKindDimStyle, &table);
        // The record ids are kept because the tests compare a frame's style by id, and
        // InstallStyles maps style index 0 to STANDARD and 1 to FRAMES.
        standard_ = AddRecord(styles, new ApiDimStyleRecord(), "STANDARD");
        frames_ = AddRecord(styles, new ApiDimStyleRecord(), "FRAMES");
        ASSERT_EQ(kStatusOk, ObjectClose(table));
        ToleranceFrameServicesSet(RecordingServices());
        g_world = &world_;
        g_dialogs = &dialogs_;
        g_mirrorText = 0;
    }
    void TearDown() override {
        // The services are emptied before the drawing is closed and before g_world and g_dialogs
        // become null, since the fakes use both pointers unchecked. Nothing called during the
        // closing, or in a later test, can then reach a fake without its world.
        DimensionServicesSet(DimensionServices{});
        ToleranceFrameServicesSet(ToleranceFrameServices{});
        EntitySegmentServicesSet(nullptr, nullptr);
        CloseDrawing();
        // Some of these makers were never replaced in a given test, and one test removes the line
        // maker itself. Clearing all three each time leaves the same factory state after any test.
        for (ApiClass cls : {ApiClass::kLine, ApiClass::kMText, ApiClass::kToleranceFrame}) {
            ObjectFactoryMakerInstall(cls, nullptr);
        }
        StopObjectModel();
        g_world = nullptr;
        g_dialogs = nullptr;
    }

    // A new frame in the drawing (open for write) on layer 0 with the text, gap 0.5 and text height 1 at
    // the origin, rows along x.
    EntityToleranceFrameImpl* Make(const char* text, ApiToleranceFrame** outFrame = nullptr) {
        // The frame is given its layer, linetype and colour before it is added to the drawing.
        // Once added it belongs to the drawing, so tests do not delete a frame made here, unlike
        // one from ToleranceFrameCreateAt.
        auto* frame = new ApiToleranceFrame();
        auto* impl = EntityToleranceFrameImplOf(ObjectImpl(frame));
        EXPECT_NE(nullptr, impl);
        impl->SetLayerField(layer_);
        EntityStoreLinetype(impl, continuous_);
        EntityStoreColor(impl, 5);
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, frame));
        // The setters need a frame that is open for write, as the death test shows, and the frame
        // is still open after AddObject. The text may be null, which the filing test uses for a
        // frame without text.
        impl->SetFrameText(text);
        impl->SetGap(0.5);
        impl->SetTextHeight(1.0);
        if (outFrame) *outFrame = frame;
        frames_made_.push_back(frame);
        return impl;
    }
    // The fake style services with two styles: 0 (text height 1, gap 0.5) and 1 (2.5 and 0.25, colours 3
    // and 4).
    void InstallStyles() {
        // The two styles differ in both sizes, so a result shows which one was used. Codes 140 and
        // 147 hold the text height and the gap, 178 and 176 the colours of the text and of the
        // lines.
        DimVars plain{};
        plain.reals[RealIndex(140)] = 1.0;
        plain.reals[RealIndex(147)] = 0.5;
        DimVars framed{};
        framed.reals[RealIndex(140)] = 2.5;
        framed.reals[RealIndex(147)] = 0.25;
        ColorValueSet(&framed.colors[DimVarsFieldOfCode(178)->index], 3);
        ColorValueSet(&framed.colors[DimVarsFieldOfCode(176)->index], 4);
        // Only the styles are filled. The current variables stay all zero with index 0 until a
        // test sets them, and the scaling test uses that zero to see that they were given back.
        world_.styles[0] = plain;
        world_.styles[1] = framed;
        world_.ids[0] = standard_;
        world_.ids[1] = frames_;
        DimensionServices services;
        services.overridesLoad = &FakeLoad;
        services.overridesWrite = &FakeWrite;
        services.overridesStore = &FakeStore;
        services.overridesFree = &FakeFree;
        services.currentDimVars = &FakeCurrent;
        services.currentDimVarsForChange = &FakeCurrentForChange;
        services.stateSave = &FakeSave;
        services.stateRestore = &FakeRestore;
        services.viewPixelSize = &FakeViewScale;
        services.currentStyleIndex = &FakeCurrentIndex;
        services.styleForSubtype = &FakeChild;
        services.styleIdOfIndex = &FakeIdOfIndex;
        DimensionServicesSet(services);
    }
    // The draw services that record into a Recording.
    static ToleranceFrameServices RecordingServices() {
        ToleranceFrameServices services;
        services.colour = &RecordColour;
        services.polyline = &RecordPolyline;
        services.line = &RecordLine;
        return services;
    }
    void InstallDialogs() {
        // Starts from the recording services because setting services replaces the whole set;
        // beginning with an empty one would take the draw functions away from tests that also
        // draw.
        ToleranceFrameServices services = RecordingServices();
        services.fontFileFind = &FakeFontFind;
        services.dialogStart = &FakeDialogStart;
        services.dialogRun = &FakeDialogRun;
        services.tileSetValue = &FakeTileSet;
        services.dialogText = &FakeDialogText;
        services.ucsZAxis = &FakeUcsZ;
        services.ucsXAxis = &FakeUcsX;
        services.mirrorText = &FakeMirrorText;
        ToleranceFrameServicesSet(services);
    }

    ObjectId standard_ = kNullObjectId;
    ObjectId frames_ = kNullObjectId;
    StyleWorld world_;
    DialogWorld dialogs_;
    std::vector<ApiToleranceFrame*> frames_made_;
};

using ToleranceFrameDraw = FrameWorld;
using ToleranceFrameGeometry = FrameWorld;
using ToleranceFrameFiling = FrameWorld;
using ToleranceFrameStyle = FrameWorld;
using ToleranceFrameDialogs = FrameWorld;
using ToleranceFrameDeathTest = FrameWorld;
using ToleranceFrameCurrentObject = FrameWorld;

// ---- The frame text -------------------------------------------------------------------------------------

TEST(ToleranceFramePartNext, SplitsAtTheSeparatorOnly) {
    struct Case {
        const char* row;
        std::size_t size;
        std::vector<std::string> parts;
    };
    // The separator is the three characters %%v. Other codes such as %%c and a single % stay in
    // the part, and "%%%v" stays whole although its last three characters look like a separator. A
    // separator at the end is followed by one more, empty part.
    const Case cases[] = {
        {"AB%%vC", 64, {"AB", "C"}},
        {"A%%v%%vB", 64, {"A", "", "B"}},
        {"A%%v", 64, {"A", ""}},
        {"%%c10%%v5%", 64, {"%%c10", "5%"}},
        {"%%%v", 64, {"%%%v"}},
        {"", 64, {""}},
        // A part longer than the buffer is cut; the cursor still moves past all of it.
        {"ABCDEF%%vG", 4, {"ABC", "G"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::vector<std::string> parts;
        // The size includes the terminating zero, so a buffer of 4 holds "ABC" out of "ABCDEF".
        std::vector<char> buffer(c.size);
        const char* cursor = c.row;
        int more = 1;
        while (more) {
            // The result says whether another part follows, so the part of the last call, which
            // answers 0, must be collected too. "A%%v" takes two calls: "A" with more to come,
            // then "" as the end.
            more = FramePartNext(buffer.data(), buffer.size(), &cursor);
            parts.emplace_back(buffer.data());
        }
        EXPECT_EQ(c.parts, parts);
        EXPECT_EQ('\0', *cursor);
    }
}

// Runs each text through the whole drawing path and looks at the result in the recording. Empty
// parts make no cell: "A%%v%%vB" gives two cells and not three.
TEST_F(ToleranceFrameDraw, FrameTextsGiveTheirRowsPartsAndCells) {
    struct Case {
        const char* text;
        // Expected to be 1 when the first two rows begin with the same symbol. The second row's
        // symbol is then not drawn again, but its cell still counts, so "a, 0.1, A" over "a, 0.2"
        // has cells {3, 2} and four texts.
        int composite;
        std::vector<int> cells;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"AB%%vC", 0, {2}, {"AB", "C"}},
        {"A%%v%%vB", 0, {2}, {"A", "B"}},
        {"A%%v", 0, {1}, {"A"}},
        {"X%%vY\nP%%vQ%%vR", 0, {2, 3}, {"X", "Y", "P", "Q", "R"}},
        {"{\\Ftol;a}%%v0.1%%vA\n{\\Ftol;a}%%v0.2", 1, {3, 2}, {"{\\Ftol;a}", "0.1", "A", "0.2"}},
        {"{\\Ftol;a}%%v0.1\n{\\Ftol;b}%%v0.2", 0, {2, 2}, {"{\\Ftol;a}", "0.1", "{\\Ftol;b}", "0.2"}},
        {"{\\Ftol;a}%%v0.1\n{\\Ftol;a}%%v0.2\n5%%vB", 1, {2, 2, 2}, {"{\\Ftol;a}", "0.1", "0.2", "5", "B"}},
        // Rows shorter than a symbol cell share none.
        {"AB\nAB", 0, {1, 1}, {"AB", "AB"}},
        {"%%c10%%v5%", 0, {2}, {"%%c10", "5%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EntityToleranceFrameImpl* frame = Make(c.text);
        EXPECT_EQ(c.composite, frame->FrameIsComposite());
        Recording recording;
        frame->FrameDraw(&recording);
        EXPECT_EQ(c.cells, recording.CellsPerRow());
        EXPECT_EQ(c.texts, recording.Texts());
        int rows = 0;
        // FrameRowText hands out a copy that the caller frees and answers null past the last row,
        // which ends the count. A text of two rows answers for 0 and 1 and gives null for 2, so
        // rows becomes 2.
        for (char* row = nullptr; (row = frame->FrameRowText(rows)) != nullptr; ++rows) MemFreeAndNull(&row);
        EXPECT_EQ(c.cells.size(), static_cast<std::size_t>(rows));
        // Every row's cells come back in its width: the parts' widths and 2 G each.
        for (int k = 0; k < rows; ++k) {
            const std::vector<const Op*> outlines = recording.Of("outline");
            // The outlines do not all start at the same corner. Row 0 has its top side between
            // points 1 and 2, a later row between points 4 and 1. In the composite test below that
            // is (14, -1) minus (0, -1) for row 1, a width of 14.
            const double drawn = Vector3Length(
                Point3Sub(outlines[k]->points[k == 0 ? 2 : 1], outlines[k]->points[k == 0 ? 1 : 4]));
            // The first two rows of a composite share the symbol cell, so the comparison takes
            // only rows from index 2 on there. In other frames it covers every row.
            if (!c.composite || k >= 2) {
                EXPECT_DOUBLE_EQ(drawn, frame->FrameRowWidth(k));
            }
        }
    }
}

TEST_F(ToleranceFrameDraw, CompositeFrameSharesTheSymbolCell) {
    // G 0.5, h 1: the symbol is 9 wide and "0.1" 3; each row is 2 high and 9 + 3 + 2 cells x G x M = 14
    // wide; row 0 starts at (0.5, 0.5).
    EntityToleranceFrameImpl* frame = Make("{\\Ftol;a}%%v0.1\n{\\Ftol;a}%%v0.2");
    Recording recording;
    frame->FrameDraw(&recording);
    const std::vector<const Op*> outlines = recording.Of("outline");
    // Both outlines stay open. Neither draws the edge from (0, -1) to (10, -1), which would run
    // through the symbol; the five points of each row leave exactly this piece out.
    ASSERT_EQ(2u, outlines.size());
    // g = direction x (9 + G x M) = 10: row 0's bottom stops there, row 1's top starts there.
    ExpectPoint(Point3(0, -1, 0), outlines[0]->points[0]);
    ExpectPoint(Point3(0, 1, 0), outlines[0]->points[1]);
    ExpectPoint(Point3(14, 1, 0), outlines[0]->points[2]);
    ExpectPoint(Point3(14, -1, 0), outlines[0]->points[3]);
    ExpectPoint(Point3(10, -1, 0), outlines[0]->points[4]);
    ExpectPoint(Point3(10, -1, 0), outlines[1]->points[0]);
    ExpectPoint(Point3(14, -1, 0), outlines[1]->points[1]);
    ExpectPoint(Point3(14, -3, 0), outlines[1]->points[2]);
    ExpectPoint(Point3(0, -3, 0), outlines[1]->points[3]);
    ExpectPoint(Point3(0, -1, 0), outlines[1]->points[4]);
    // The symbol is drawn once, at row 0's symbol location (text start - U x text height).
    const std::vector<const Op*> texts = recording.Of("text");
    ASSERT_EQ(3u, texts.size());
    // Row 0's text starts at y 0.5 and the symbol one text height lower, at -0.5. The symbol is 1
    // high and so reaches from -0.5 to -1.5, centred on the border between the rows at y -1.
    ExpectPoint(Point3(0.5, -0.5, 0), texts[0]->points[0]);
    ExpectPoint(frame->FrameSymbolLocation(0), texts[0]->points[0]);
}

// ---- Geometry -----------------------------------------------------------------------------------------

TEST_F(ToleranceFrameGeometry, OneRowFrameUnderFixedPitch) {
    // "AB" (2 wide) and "C" (1 wide), G 0.5, h 1, U = (0, 1, 0): the row is 5 x 2 with its top-left corner
    // at (0, 1); the separator stands at x 3.
    ApiToleranceFrame* object = nullptr;
    EntityToleranceFrameImpl* frame = Make("AB%%vC", &object);
    // Replaces the colour 5 that Make gave the entity. Entity colour 6 and text colour 2 differ,
    // so the recording shows which of them each part of the drawing used.
    frame->SetColorIndex(6);
    frame->SetTextColour(2);
    Recording recording;
    frame->FrameDraw(&recording);
    const std::vector<const Op*> lines = recording.Of("line");
    ASSERT_EQ(1u, lines.size());
    // The separator stands after the first cell: gap 0.5, text 2, gap 0.5 make x 3. The second
    // cell adds 0.5 + 1 + 0.5, which puts the right side at x 5.
    ExpectPoint(Point3(3, 1, 0), lines[0]->points[0]);
    ExpectPoint(Point3(3, -1, 0), lines[0]->points[1]);
    const std::vector<const Op*> outlines = recording.Of("outline");
    ASSERT_EQ(1u, outlines.size());
    const Point3 want[5] = {Point3(0, -1, 0), Point3(0, 1, 0), Point3(5, 1, 0), Point3(5, -1, 0),
                            Point3(0, -1, 0)};
    for (int i = 0; i < 5; ++i) ExpectPoint(want[i], outlines[0]->points[i]);
    const std::vector<const Op*> texts = recording.Of("text");
    ASSERT_EQ(2u, texts.size());
    ExpectPoint(Point3(0.5, 0.5, 0), texts[0]->points[0]);
    ExpectPoint(Point3(3.5, 0.5, 0), texts[1]->points[0]);
    // Text in the text colour, lines in the entity's colour (the line colour is 0).
    EXPECT_EQ(2, texts[0]->colour);
    for (const Op* op : recording.Of("colour")) EXPECT_EQ(6, op->colour);

    // The height is the text height plus a gap above and below: 1 + 2 x 0.5 = 2. A row index past
    // the last row gives width 0 and is no error.
    EXPECT_DOUBLE_EQ(2.0, frame->FrameRowHeight(0));
    EXPECT_DOUBLE_EQ(5.0, frame->FrameRowWidth(0));
    EXPECT_DOUBLE_EQ(0.0, frame->FrameRowWidth(1));
    ExpectPoint(Point3(0.5, 0.5, 0), frame->FrameRowStart(0));
    Point3 corners[4];
    frame->FrameBoxCorners(corners);
    // The box corners run clockwise from the top left, while the outline above starts at the
    // bottom left and repeats that point at its end.
    ExpectPoint(Point3(0, 1, 0), corners[0]);
    ExpectPoint(Point3(5, 1, 0), corners[1]);
    ExpectPoint(Point3(5, -1, 0), corners[2]);
    ExpectPoint(Point3(0, -1, 0), corners[3]);
    EXPECT_DOUBLE_EQ(5.0, ApiToleranceFrameWidth(object));
    EXPECT_DOUBLE_EQ(2.0, ApiToleranceFrameHeight(object));

    Point3 box[2];
    ASSERT_EQ(kStatusOk, frame->GetExtents(box));
    ExpectPoint(Point3(0, -1, 0), box[0]);
    ExpectPoint(Point3(5, 1, 0), box[1]);

    Point3Array edit;
    ASSERT_EQ(kStatusOk, frame->GetEditPoints(&edit, nullptr, nullptr));
    ASSERT_EQ(5, Point3ArrayCount(&edit));
    // The first edit point is the frame's location, followed by the four box corners in the order
    // of FrameBoxCorners.
    ExpectPoint(Point3(0, 0, 0), Point3ArrayGet(&edit, 0));
    ExpectPoint(Point3(0, 1, 0), Point3ArrayGet(&edit, 1));
    ExpectPoint(Point3(5, 1, 0), Point3ArrayGet(&edit, 2));
    ExpectPoint(Point3(5, -1, 0), Point3ArrayGet(&edit, 3));
    ExpectPoint(Point3(0, -1, 0), Point3ArrayGet(&edit, 4));

    Point3Array snaps;
    EXPECT_EQ(kStatusOk, frame->GetSnapPoints(kFrameSnapInsertion, 0, nullptr, nullptr, nullptr, 0, &snaps));
    EXPECT_EQ(1, Point3ArrayCount(&snaps));
    // A snap mode other than insertion adds no point. The same array is used again, so its count
    // stays at the one point of the call before.
    EXPECT_EQ(3, frame->GetSnapPoints(1, 0, nullptr, nullptr, nullptr, 0, &snaps));
    EXPECT_EQ(1, Point3ArrayCount(&snaps));
    EXPECT_EQ(2, frame->Explode(nullptr));

    // A null index list moves the frame as a whole: the location goes from the origin to (1, 2,
    // 3).
    ASSERT_EQ(kStatusOk, frame->MoveEditPoints(nullptr, Vector3(1, 2, 3)));
    ExpectPoint(Point3(1, 2, 3), frame->Location());
}

TEST_F(ToleranceFrameGeometry, SidesOfTheBoxMeetOtherEntities) {
    SegmentServicesInstall();
    EntityToleranceFrameImpl* frame = Make("AB%%vC");
    // A vertical line through x 2 crosses the top and the bottom side.
    auto* line = new ApiLine();
    ApiLineSetStart(line, Point3(2, -5, 0));
    ApiLineSetEnd(line, Point3(2, 5, 0));
    Point3Array points;
    ASSERT_EQ(kStatusOk, frame->IntersectWith(line, 0, &points, 0, 0));
    ASSERT_EQ(2, Point3ArrayCount(&points));
    // The points come in the order of the sides, beginning with the top one: y 1 before y -1. The
    // vertical sides at x 0 and x 5 do not meet a line at x 2.
    ExpectPoint(Point3(2, 1, 0), Point3ArrayGet(&points, 0));
    ExpectPoint(Point3(2, -1, 0), Point3ArrayGet(&points, 1));
    delete line;
    // Without the line class no side can answer.
    ObjectFactoryMakerInstall(ApiClass::kLine, nullptr);
    Point3Array none;
    EXPECT_EQ(kStatusValueOutOfRange, frame->IntersectWith(nullptr, 0, &none, 0, 0));
}

// ---- Filing -------------------------------------------------------------------------------------------

TEST_F(ToleranceFrameFiling, BinaryRoundTripKeepsEveryFiledField) {
    // The same fields must survive with each kind of filer, so a field written for one kind and
    // skipped for another would show here.
    for (FilerKind kind : {kFilerKindMemory, kFilerKindFile, kFilerKindUndoSnapshot}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EntityToleranceFrameImpl* source = Make("{\\Ftol;a}%%v0.1\nA");
        source->SetTextStyleIndex(3);
        source->SetDimensionStyle(frames_);
        // These values differ from those Make gives the target (height 1, gap 0.5, at the origin),
        // so a field the reader leaves out cannot pass by chance.
        source->SetTextHeight(0.18);
        source->SetGap(0.09);
        source->SetLocation(Point3(1, 2, 3));
        source->SetOrientation(Vector3(0, 0, -1), Vector3(0, 1, 0));
        source->SetTextColour(3);
        source->SetLineColour(4);
        KindFiler filer(kind);
        ASSERT_EQ(kStatusOk, source->WriteBinary(&filer));
        EntityToleranceFrameImpl* target = Make("old text");
        ASSERT_EQ(kStatusOk, target->ReadBinary(&filer));
        // The reader must consume exactly what the writer produced. A field added on one side
        // alone leaves bytes over or shifts the fields after it.
        EXPECT_EQ(filer.bytes.size(), filer.position);
        EXPECT_EQ(3, target->TextStyleIndex());
        EXPECT_EQ(frames_, target->DimensionStyle());
        // Compared exactly, and the points below with tolerance 0, since binary filing must bring
        // a double back without any rounding.
        EXPECT_EQ(0.18, target->TextHeight());
        EXPECT_EQ(0.09, target->Gap());
        ExpectPoint(Point3(1, 2, 3), target->Location(), 0);
        ExpectPoint(Point3(0, 0, -1), P(target->Normal()), 0);
        ExpectPoint(Point3(0, 1, 0), P(target->Direction()), 0);
        EXPECT_STREQ("{\\Ftol;a}%%v0.1\nA", target->FrameTextField());
        // The colours are not filed.
        EXPECT_EQ(0, target->TextColourField());
        EXPECT_EQ(0, target->LineColourField());
    }
    // A frame without text files an empty one.
    EntityToleranceFrameImpl* empty = Make(nullptr);
    BytesFiler filer;
    ASSERT_EQ(kStatusOk, empty->WriteBinary(&filer));
    // The target starts with a text, so an empty result shows that reading replaced it and did not
    // just leave it alone.
    EntityToleranceFrameImpl* target = Make("x");
    ASSERT_EQ(kStatusOk, target->ReadBinary(&filer));
    EXPECT_STREQ("", target->FrameTextField());
}

TEST_F(ToleranceFrameFiling, TaggedRecordOnBothFilersAndBack) {
    struct Case {
        const char* name;
        Vector3 normal;
        Vector3 direction;
        // With variant 0 the normal and direction (codes 210 and 11) are left out when they hold
        // their defaults. With variant 1 they are written in any case.
        int variant;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"defaults, exchange", Vector3(0, 0, 1), Vector3(1, 0, 0), 0, {3, 10, 1}},
        {"defaults, variant", Vector3(0, 0, 1), Vector3(1, 0, 0), 1, {3, 10, 1, 210, 11}},
        {"turned, exchange", Vector3(0, 0, -1), Vector3(0, 1, 0), 0, {3, 10, 1, 210, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityToleranceFrameImpl* frame = Make("A%%vB");
        frame->SetDimensionStyle(frames_);
        frame->SetLocation(Point3(4, 5, 6));
        frame->SetOrientation(c.normal, c.direction);
        GroupRecorder out(c.variant);
        ASSERT_EQ(kStatusOk, frame->WriteGroupCodes(&out));
        const std::vector<GroupItem> own = out.After(kFrameSubclassMarker);
        EXPECT_EQ(c.codes, Codes(own));
        EXPECT_EQ("FRAMES", own[0].text);
        EXPECT_EQ("A%%vB", own[2].text);

        // Read back into a frame of other values: the style by name, the text, the points.
        std::vector<GroupItem> items = out.From(kFrameSubclassMarker);
        GroupItem entity;
        entity.code = kGroupCodeSubclass;
        entity.text = kEntitySubclassMarker;
        // The entity's subclass marker has to stand before the frame's, so it is put in front of
        // the recorded items by hand.
        items.insert(items.begin(), entity);
        EntityToleranceFrameImpl* back = Make("old");
        GroupServer in(items);
        ASSERT_EQ(kStatusOk, back->ReadGroupCodes(&in));
        EXPECT_EQ(frames_, back->DimensionStyle());
        EXPECT_STREQ("A%%vB", back->FrameTextField());
        ExpectPoint(Point3(4, 5, 6), back->Location(), 0);
        // In the first case codes 210 and 11 are not among the items. The values then come from
        // the new target frame, whose own defaults are the ones expected.
        ExpectPoint(P(c.normal), P(back->Normal()), 0);
        ExpectPoint(P(c.direction), P(back->Direction()), 0);
    }
}

TEST_F(ToleranceFrameFiling, TaggedEdges) {
    // Without a style the record ends after its marker with the open's failure.
    EntityToleranceFrameImpl* frame = Make("A");
    GroupRecorder out(1);
    EXPECT_EQ(kStatusNullId, frame->WriteGroupCodes(&out));
    EXPECT_TRUE(out.After(kFrameSubclassMarker).empty());
    EXPECT_FALSE(out.From(kFrameSubclassMarker).empty());

    // An unknown style name takes the current one; a code the reader does not take answers 50 at the end
    // and the codes after it are still read.
    database_->SetHeaderDimStyleId(standard_);
    std::vector<GroupItem> items = {group_filers_test::T(kGroupCodeSubclass, kEntitySubclassMarker),
                                    group_filers_test::T(kGroupCodeSubclass, kFrameSubclassMarker),
                                    group_filers_test::T(3, "NO SUCH STYLE"),
                                    group_filers_test::R(40, 2.0),
                                    group_filers_test::T(1, "after"),
                                    group_filers_test::P(10, 7, 8, 9)};
    EntityToleranceFrameImpl* back = Make("old");
    GroupServer in(items);
    EXPECT_EQ(kStatusUnexpectedGroupCode, back->ReadGroupCodes(&in));
    EXPECT_EQ(standard_, back->DimensionStyle());
    EXPECT_STREQ("after", back->FrameTextField());
    ExpectPoint(Point3(7, 8, 9), back->Location(), 0);
}

// ---- Style, transformation ----------------------------------------------------------------------------

TEST_F(ToleranceFrameStyle, ScalingByTwoStoresDoubledOverrides) {
    InstallStyles();
    ApiToleranceFrame* object = nullptr;
    EntityToleranceFrameImpl* frame = Make("A%%vB", &object);
    frame->SetDimensionStyle(standard_);
    frame->SetTextHeight(1.0);
    frame->SetGap(0.5);
    frame->SetLocation(Point3(1, 1, 0));
    Matrix44 scale;
    Matrix44SetIdentity(&scale);
    // The matrix is addressed by rows: 0, 5 and 10 are the diagonal, and 3, used for the move
    // further down, is the shift in x.
    scale.m[0] = scale.m[5] = scale.m[10] = 2.0;
    ASSERT_EQ(kStatusOk, frame->TransformBy(scale));
    // The frame's own sizes stay as they were. The factor goes into the stored overrides: 1.0 x 2
    // = 2.0 for the text height (140) and 0.5 x 2 = 1.0 for the gap (147).
    EXPECT_EQ(1.0, frame->TextHeight());
    EXPECT_EQ(0.5, frame->Gap());
    ExpectPoint(Point3(2, 2, 0), frame->Location());
    const Overrides& stored = world_.stored[object];
    EXPECT_EQ((std::map<int, double>{{140, 2.0}, {147, 1.0}}), stored.reals);
    // The current style and variables are given back.
    EXPECT_EQ(world_.loads, world_.restores);
    // The current variables were all zero before the call. A height of 1.0 or 2.0 here would mean
    // that the style loaded for the scaling had been left current.
    EXPECT_EQ(0.0, world_.current.reals[RealIndex(140)]);

    // A move stores nothing.
    world_.stored.clear();
    Matrix44 move;
    Matrix44SetIdentity(&move);
    move.m[3] = 5.0;
    ASSERT_EQ(kStatusOk, frame->TransformBy(move));
    // Stronger than it looks: FakeLoad adds an entry for the entity it loads, so an empty map
    // shows that a move does not even load the style.
    EXPECT_TRUE(world_.stored.empty());
    ExpectPoint(Point3(7, 2, 0), frame->Location());

    // Without the services the record and nothing else changes.
    DimensionServicesSet(DimensionServices{});
    ASSERT_EQ(kStatusOk, frame->TransformBy(scale));
    EXPECT_EQ(1.0, frame->TextHeight());
    EXPECT_TRUE(world_.stored.empty());
}

TEST_F(ToleranceFrameStyle, MirroringTurnsTheNormalWhenMirroredTextIsOn) {
    InstallDialogs();
    Matrix44 mirror;
    Matrix44SetIdentity(&mirror);
    // Mirrors x, so the direction becomes (-1, 0, 0) with either setting. With up taken as normal
    // x direction, the unchanged normal turns up to (0, -1, 0) and keeps the text readable, while
    // the flipped normal keeps up at (0, 1, 0) and the text is really mirrored.
    mirror.m[0] = -1.0;
    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        g_mirrorText = setting;
        EntityToleranceFrameImpl* frame = Make("A");
        ASSERT_EQ(kStatusOk, frame->TransformBy(mirror));
        ExpectPoint(Point3(-1, 0, 0), P(frame->Direction()));
        ExpectPoint(Point3(0, 0, setting ? -1 : 1), P(frame->Normal()));
    }
}

TEST_F(ToleranceFrameStyle, DrawingTakesSizesAndColoursFromTheStyle) {
    InstallStyles();
    // Negative on purpose: the sizes must come out positive. 2.5 x 2 gives the text height 5 and
    // 0.25 x 2 the gap 0.5.
    world_.viewScale = -2.0;
    EntityToleranceFrameImpl* frame = Make("AB");
    frame->SetDimensionStyle(frames_);
    Recording recording;
    EXPECT_EQ(1, frame->DrawInto(&recording));
    // |scale x variable|: text height 5, gap 0.5; colours 3 (text) and 4 (lines).
    EXPECT_EQ(5.0, frame->TextHeight());
    EXPECT_EQ(0.5, frame->Gap());
    const std::vector<const Op*> texts = recording.Of("text");
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(3, texts[0]->colour);
    for (const Op* op : recording.Of("colour")) EXPECT_EQ(4, op->colour);
    const std::vector<const Op*> outlines = recording.Of("outline");
    ASSERT_EQ(1u, outlines.size());
    // Checks x alone, as the expected y is taken from the recorded point itself. The right side is
    // at gap + text + gap = 0.5 + 2 x 5 + 0.5 = 11.
    ExpectPoint(Point3(11, 0, 0) + Vector3(0, outlines[0]->points[2].y, 0), outlines[0]->points[2]);
    EXPECT_EQ(world_.loads, world_.restores);

    // A style that cannot be made current leaves them as they are, and the current state is restored.
    DimensionServices failing = DimensionServicesGet();
    failing.overridesLoad = &FakeLoadFails;
    DimensionServicesSet(failing);
    // Set back from 5 to 1, so a style applied in spite of the failed load would show as a changed
    // height. The gap still has the 0.5 of the first drawing.
    frame->SetTextHeight(1.0);
    const int restores = world_.restores;
    Recording refused;
    frame->DrawInto(&refused);
    EXPECT_EQ(1.0, frame->TextHeight());
    EXPECT_EQ(0.5, frame->Gap());
    // Compared with the count from before the drawing, because FakeLoadFails does not count its
    // call and loads and restores no longer match. The saved state must be restored on the failing
    // path too.
    EXPECT_EQ(restores + 1, world_.restores);

    // Without the services the stored sizes stay.
    DimensionServicesSet(DimensionServices{});
    frame->SetTextHeight(1.0);
    Recording plain;
    frame->DrawInto(&plain);
    EXPECT_EQ(1.0, frame->TextHeight());
}

TEST_F(ToleranceFrameStyle, StyleFromCurrentTakesTheChildStyleAndOverrides) {
    InstallStyles();
    world_.current = world_.styles[0];
    // The current variables are style 0 with a gap of its own, as if the user had overridden it.
    world_.current.reals[RealIndex(147)] = 0.75;
    ApiToleranceFrame* object = nullptr;
    EntityToleranceFrameImpl* frame = Make("A", &object);
    ASSERT_EQ(kStatusOk, frame->FrameSetStyleFromCurrent());
    EXPECT_EQ(frames_, frame->DimensionStyle());
    // A single entry shows that the differences were taken against the current style 0. Measured
    // against the child style FRAMES, the list would also hold 140, as 1.0 differs from its 2.5.
    EXPECT_EQ((std::map<int, double>{{147, 0.75}}), world_.stored[object].reals);
    EXPECT_EQ(0.75, frame->Gap());
    EXPECT_EQ(1.0, frame->TextHeight());
}

std::string g_console;
// The console writer hands over one character per call, so the listing is put together here and
// searched as one string afterwards.
void CatchConsole(void*, int character) {
    g_console.push_back(static_cast<char>(character));
}
// 0 means the listing was never called, 1 that it ran with the frame's style current, and -1 that
// another style was current.
int g_listed = 0;
void FakeList() {
    // The frame's style is current while the variables are listed.
    g_listed = g_world->currentIndex == 1 ? 1 : -1;
}
// The shift in x makes the conversion visible: the frame at x 11 must be listed with x 1.
Point3 FakeToUcs(const Point3& p) {
    return Point3(p.x - 10, p.y, p.z);
}

TEST_F(ToleranceFrameStyle, ListingShowsLocationTextAndTheFrameVariables) {
    InstallStyles();
    DimensionServices services = DimensionServicesGet();
    services.variablesList = &FakeList;
    DimensionServicesSet(services);
    ToleranceFrameServices frameServices;
    frameServices.pointWorldToUcs = &FakeToUcs;
    ToleranceFrameServicesSet(frameServices);
    EntityToleranceFrameImpl* frame = Make("A%%vB");
    frame->SetDimensionStyle(frames_);
    frame->SetLocation(Point3(11, 2, 3));
    g_listed = 0;
    g_console.clear();
    ConsoleWriterSet(&CatchConsole, nullptr);
    EXPECT_EQ(kStatusOk, frame->List());
    // The writer is taken out before the checks, so nothing printed later is added to the caught
    // text.
    ConsoleWriterSet(nullptr, nullptr);
    EXPECT_NE(std::string::npos, g_console.find("X=1.0000  Y=2.0000  Z=3.0000")) << g_console;
    EXPECT_NE(std::string::npos, g_console.find("A%%vB")) << g_console;
    EXPECT_EQ(1, g_listed);
    EXPECT_EQ(0, world_.currentIndex);
    EXPECT_EQ(world_.loads, world_.restores);
}

// ---- Dialogs -----------------------------------------------------------------------------------------

TEST_F(ToleranceFrameDialogs, EditingFillsTheDialogByRowRoles) {
    InstallDialogs();
    // One row for each role: first tolerance, second tolerance, height and datum. The empty part
    // in the first row still counts, which keeps A, B and C in the datum parts after it.
    const char* text =
        "{\\Ftol;a}%%v{\\Ftol;o}0.1{\\Ftol;q}%%v%%vA{\\Ftol;s}%%vB%%vC\n"
        "{\\Ftol;b}%%v0.2\n"
        "12{\\Ftol;p}\n"
        "D";
    EntityToleranceFrameImpl* frame = Make(text);
    dialogs_.composed = "{\\Ftol;c}%%v0.3";
    ASSERT_EQ(1, frame->FrameEdit());
    EXPECT_STREQ("{\\Ftol;c}%%v0.3", frame->FrameTextField());
    // A symbol's tile value is "tfi" followed by its letter in the symbol font, so {\Ftol;a}
    // becomes "tfia". The empty second tolerance is set as an empty tile, while tiles of parts the
    // text does not have are not set at all.
    const std::map<std::string, std::string> want = {
        {"sym1", "tfia"}, {"dia11", "1"},    {"tol11", "0.1"}, {"mc11", "tfiq"}, {"tol12", ""},
        {"dat11", "A"},   {"dmc11", "tfis"}, {"dat12", "B"},   {"dat13", "C"},   {"sym2", "tfib"},
        {"tol21", "0.2"}, {"height", "12"},  {"datum", "D"},
    };
    EXPECT_EQ(want, dialogs_.tiles);

    // A row that is no tolerance row goes on to the next roles.
    dialogs_.tiles.clear();
    EntityToleranceFrameImpl* datum = Make("E");
    dialogs_.runResult = 0;
    EXPECT_EQ(0, datum->FrameEdit());
    // The tiles are filled before the dialog runs, so they are there even though the dialog was
    // refused and the text stayed.
    EXPECT_EQ((std::map<std::string, std::string>{{"datum", "E"}}), dialogs_.tiles);
    EXPECT_STREQ("E", datum->FrameTextField());

    // An unchanged dialog and a missing symbol font store nothing.
    dialogs_.runResult = 1;
    dialogs_.composed = kFrameUnchangedDialogText;
    EXPECT_EQ(0, datum->FrameEdit());
    EXPECT_STREQ("E", datum->FrameTextField());
    dialogs_.fontFound = false;
    dialogs_.composed = "F";
    EXPECT_EQ(0, datum->FrameEdit());
    EXPECT_STREQ("E", datum->FrameTextField());
}

TEST_F(ToleranceFrameDialogs, CreationAtALocation) {
    // Without the seams: nothing.
    EXPECT_EQ(nullptr, ToleranceFrameCreateAt(Point3(1, 2, 3)));
    InstallDialogs();
    dialogs_.composed = "{\\Ftol;a}%%v0.1";
    ApiToleranceFrame* frame = ToleranceFrameCreateAt(Point3(1, 2, 3));
    ASSERT_NE(nullptr, frame);
    // The symbol is asked for first and the tolerance dialog follows; creation runs both in this
    // order.
    EXPECT_EQ((std::vector<std::string>{kFrameSymbolDialog, kFrameToleranceDialog}), dialogs_.started);
    Point3 location;
    ApiToleranceFrameGetLocation(frame, &location);
    ExpectPoint(Point3(1, 2, 3), location);
    Vector3 normal;
    Vector3 direction;
    ApiToleranceFrameGetNormal(frame, &normal);
    ApiToleranceFrameGetDirection(frame, &direction);
    ExpectPoint(Point3(0, -1, 0), P(normal));
    ExpectPoint(Point3(0, 0, 1), P(direction));
    EXPECT_STREQ("{\\Ftol;a}%%v0.1", EntityToleranceFrameImplOf(ObjectImpl(frame))->FrameTextField());
    // A created frame is not in a drawing yet and belongs to the caller, so the test deletes it.
    delete frame;
    // An empty text or a refused dialog makes none.
    dialogs_.composed = "";
    EXPECT_EQ(nullptr, ToleranceFrameCreateAt(Point3()));
    dialogs_.composed = "A";
    dialogs_.runResult = 0;
    EXPECT_EQ(nullptr, ToleranceFrameCreateAt(Point3()));
}

// The dialogs' actions read back what the row roles filled: a text filled into the tolerance dialog's
// values composes the same text again.
TEST_F(ToleranceFrameDialogs, ComposingTheFilledValuesGivesTheTextBack) {
    // The parts of a tolerance row are symbol, two tolerances and three datums. In the third text
    // Z is the sixth part, the third datum, so the empty parts before it must be composed again to
    // keep its place, while empty parts at the end are left out.
    const char* texts[] = {
        "{\\Ftol;a}%%v{\\Ftol;o}0.1{\\Ftol;q}%%v%%vA{\\Ftol;s}%%vB%%vC\n{\\Ftol;b}%%v0.2\n12{\\Ftol;p}\nD",
        "E",
        "{\\Ftol;n}%%v0.5%%v%%v%%v%%vZ{\\Ftol;r}",
        "{\\Ftol;d}%%v{\\Ftol;o}\n{\\Ftol;d}%%v0.01",
        "3.5{\\Ftol;p}",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        FrameDialogValues values;
        Make(text)->FrameDialogFill(&values);
        // The composed text is the caller's and is released with MemFree, here and for the two
        // calls below.
        char* composed = FrameDialogCompose(values);
        EXPECT_STREQ(text, composed);
        MemFree(composed);
    }
    // Values without a symbol make no tolerance row; nothing at all is the unchanged dialog's text.
    char* composed = FrameDialogCompose({{"tol11", "0.1"}, {"datum", "A"}});
    // The tolerance 0.1 is dropped because its row has no symbol, and the datum row is composed
    // without it.
    EXPECT_STREQ("A", composed);
    MemFree(composed);
    composed = FrameDialogCompose({});
    EXPECT_STREQ(kFrameUnchangedDialogText, composed);
    MemFree(composed);
    // The definitions hand every key the fill and the compose use to the dialogs.
    const FrameDialogDefinition& tolerance = FrameToleranceDialogDefinition();
    EXPECT_STREQ(kFrameToleranceDialog, tolerance.name);
    EXPECT_EQ(28, tolerance.count);
    const FrameDialogDefinition& symbols = FrameSymbolDialogDefinition();
    EXPECT_STREQ(kFrameSymbolDialog, symbols.name);
    // Stops the test on a wrong count, since the last tile is addressed below. The one tile beyond
    // the symbols is the button for no symbol.
    ASSERT_EQ(kFrameSymbolCount + 1, symbols.count);
    EXPECT_STREQ("tfia", symbols.tiles[0].key);
    EXPECT_STREQ(kFrameTileNoSymbol, symbols.tiles[kFrameSymbolCount].key);
}

TEST_F(ToleranceFrameDialogs, TileActionsFlipStepAndPick) {
    // Shared by all the cases on purpose: each action starts from the value the one before left.
    // The order of the table therefore matters, as with the four steps of mc21 from empty through
    // q, r and s back to empty.
    FrameDialogValues values;
    struct Case {
        const char* key;
        const char* tile;  // the tile whose value is looked at
        const char* want;
    };
    const Case cases[] = {
        {"dia12", "dia12", "1"},
        {"dia12", "dia12", ""},
        {"mc21", "mc21", "tfiq"},
        {"mc21", "mc21", "tfir"},
        {"mc21", "mc21", "tfis"},
        {"mc21", "mc21", ""},
        {"tfik", kFrameSymbolDialog, "tfik"},
        {kFrameTileNoSymbol, kFrameSymbolDialog, ""},
        {"tol11", "tol11", ""},  // a text tile has no action
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        FrameDialogActionRoutines().tileAction(&values, c.key);
        // Looking up a tile without a value gives an empty string, so "" is met both by a cleared
        // tile and by one that was never set.
        EXPECT_EQ(c.want, values[c.tile]);
    }
    struct Accept {
        int kind;
        const char* value;
        bool want;
    };
    const Accept accepts[] = {
        {kFrameTileSymbolImage, "tfia", true},   {kFrameTileSymbolImage, "tfio", false},
        {kFrameTileMaterialImage, "tfis", true}, {kFrameTileMaterialImage, "tfia", false},
        {kFrameTileToggle, "0", true},           {kFrameTileToggle, "yes", false},
        {kFrameTileEdit, "0.1", true},           {kFrameTileEdit, "A%%vB", false},
        {kFrameTileEdit, "A\nB", false},         {kFrameTileButton, kFrameTileNoSymbol, true},
    };
    // An edit field refuses the part separator and the line break. Either would split the composed
    // text into another part or row, and the values after it would land in the wrong tiles.
    for (const Accept& a : accepts) EXPECT_EQ(a.want, FrameTileAccepts(a.kind, a.value)) << a.value;
}

// The console form: the answers the fake reader gives, and the prompts it was asked with.
struct ConsoleScript {
    std::vector<std::string> answers;  // answered in turn; after the last, input ends
    std::vector<std::string> prompts;
};
ConsoleScript* g_script = nullptr;
// The prompt is stored before the answer is looked up, so the number of prompts less one is the
// answer's index. With three answers the fourth question gets 0, the end of the input.
int FakeReadLine(const char* prompt, char* buffer, int size) {
    g_script->prompts.emplace_back(prompt);
    if (g_script->prompts.size() > g_script->answers.size()) return 0;
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s",
                  g_script->answers[g_script->prompts.size() - 1].c_str());
    return 1;
}

TEST_F(ToleranceFrameDialogs, ConsoleFormAsksForTheSameValues) {
    ToleranceFrameServices services;
    services.fontFileFind = &FakeFontFind;
    services.readLine = &FakeReadLine;
    ToleranceFrameServicesSet(services);
    ConsoleScript script;
    g_script = &script;
    // Every tile in the definition's order, one line each: a symbol that is none is refused and the
    // question repeated, an empty line keeps the value; then a tick, a new first tolerance and a datum
    // identifier.
    EntityToleranceFrameImpl* frame = Make("{\\Ftol;a}%%v0.1%%v%%vA");
    const FrameDialogDefinition& tolerance = FrameToleranceDialogDefinition();
    // One answer more than there are tiles, because the refused first answer makes sym1 come up
    // twice. This shifts the later ones by one: dia11 is answer 2 and tol11 answer 3.
    script.answers.assign(static_cast<std::size_t>(tolerance.count) + 1, "");
    script.answers[0] = "tfiz";   // refused: sym1 is asked again and kept
    script.answers[2] = "1";      // dia11
    script.answers[3] = "0.25";   // tol11
    script.answers.back() = "Q";  // datum
    ASSERT_EQ(1, frame->FrameEdit());
    // The datum A keeps its place after the empty second tolerance. The second tolerance row and
    // the height have no values and add no empty rows, so Q follows directly as the second row.
    EXPECT_STREQ("{\\Ftol;a}%%v{\\Ftol;o}0.25%%v%%vA\nQ", frame->FrameTextField());
    ASSERT_EQ(script.answers.size(), script.prompts.size());
    EXPECT_NE(std::string::npos, script.prompts[0].find("sym1 <tfia>"));
    EXPECT_EQ(script.prompts[0], script.prompts[1]);
    EXPECT_NE(std::string::npos, script.prompts[4].find("mc11 <>"));

    // Input ending half-way stores nothing.
    script = ConsoleScript{};
    // The answers reach as far as tol11. The next question ends the input, and the 0.5 already
    // given must not get into the frame's text.
    script.answers = {"", "", "0.5"};
    EXPECT_EQ(0, frame->FrameEdit());
    EXPECT_STREQ("{\\Ftol;a}%%v{\\Ftol;o}0.25%%v%%vA\nQ", frame->FrameTextField());

    // Creation asks for the symbol (one question for the symbol dialog's buttons), then the tolerance
    // dialog's fields with that symbol.
    script = ConsoleScript{};
    // Here the extra answer is the symbol question. Answer 1 then belongs to sym1, which already
    // shows the chosen symbol, and tol11 is again answer 3.
    script.answers.assign(static_cast<std::size_t>(tolerance.count) + 1, "");
    script.answers[0] = "tfic";
    script.answers[3] = "0.3";  // tol11
    ApiToleranceFrame* made = ToleranceFrameCreateAt(Point3(1, 2, 3));
    ASSERT_NE(nullptr, made);
    EXPECT_NE(std::string::npos, script.prompts[1].find("sym1 <tfic>"));
    EXPECT_STREQ("{\\Ftol;c}%%v0.3", EntityToleranceFrameImplOf(ObjectImpl(made))->FrameTextField());
    delete made;
    g_script = nullptr;
}

// The window form without a composed-text service composes the text from the tiles' values.
std::map<std::string, std::string> g_tileValues;
// An unset tile answers 0 and leaves the buffer untouched, so the caller must look at the result
// before it reads the buffer.
int FakeTileGet(void*, const char* key, char* buffer, int size) {
    const auto found = g_tileValues.find(key);
    if (found == g_tileValues.end()) return 0;
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", found->second.c_str());
    return 1;
}

TEST_F(ToleranceFrameDialogs, AcceptedTilesAreComposedWithoutATextService) {
    InstallDialogs();
    // Setting the services returns the set that was in place. An empty set goes in for a moment to
    // get the installed one, which is then changed and put back.
    ToleranceFrameServices services = ToleranceFrameServicesSet(ToleranceFrameServices{});
    services.dialogText = nullptr;
    services.tileGetValue = &FakeTileGet;
    ToleranceFrameServicesSet(services);
    g_tileValues = {{"sym1", "tfie"}, {"tol11", "0.05"}, {"mc11", "tfir"}, {"height", "8"}};
    EntityToleranceFrameImpl* frame = Make("A");
    ASSERT_EQ(1, frame->FrameEdit());
    // The height row gets its symbol p from the composing and not from a tile. The second
    // tolerance row has no values, so the height comes directly after the first row.
    EXPECT_STREQ("{\\Ftol;e}%%v0.05{\\Ftol;r}\n8{\\Ftol;p}", frame->FrameTextField());
    g_tileValues.clear();
}

// ---- Commands on the current object ------------------------------------------------------------------

ApiObject* g_currentObject = nullptr;
ApiObject* CurrentObjectGet() {
    return g_currentObject;
}
void CurrentObjectSet(ApiObject* object) {
    g_currentObject = object;
}
int g_redraws = 0;
void CountRedraw(ApiEntity*) {
    ++g_redraws;
}
// Writes over the current variables and leaves those without an entry in the list alone, so
// overrides loaded before stay in force.
void ApplyOverrides(void* list) {
    for (const auto& [code, value] : static_cast<Overrides*>(list)->reals)
        g_world->current.reals[RealIndex(code)] = value;
}

TEST_F(ToleranceFrameCurrentObject, StyleOverridesAndEditReachTheCurrentFrame) {
    // The hooks are global and the fixture does not reset them, so the old ones are kept here and
    // put back at the end of the test.
    const LegacyCurrentObjectHooks oldHooks =
        LegacyCurrentObjectHooksSet({&CurrentObjectGet, &CurrentObjectSet});
    InstallStyles();
    InstallDialogs();
    ToleranceFrameServices services = ToleranceFrameServicesSet(ToleranceFrameServices{});
    services.overridesApply = &ApplyOverrides;
    services.redraw = &CountRedraw;
    ToleranceFrameServicesSet(services);
    g_redraws = 0;

    // Without a current frame nothing is done.
    g_currentObject = nullptr;
    EXPECT_EQ(0, ToleranceFrameApplyStyle());
    EXPECT_EQ(0, ToleranceFrameEdit());
    auto* line = new ApiLine();
    // A line as the current object must be refused as well as no object at all, and without a
    // redraw.
    g_currentObject = line;
    Overrides list;
    EXPECT_EQ(0, ToleranceFrameOverrides(&list, 1));
    delete line;
    EXPECT_EQ(0, g_redraws);

    // The current style (FRAMES, index 1) with a text height of 3 against its 2.5, on a frame open for
    // read: it is written and read-open again afterwards.
    ApiToleranceFrame* object = nullptr;
    Make("A", &object);
    ObjectId id = kNullObjectId;
    DbObjectGetId(object, &id);
    // Closed and opened again for read, so the commands have to get write access themselves. The
    // checks of DbObjectIsWriteOpen below show that they also give it back.
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    ApiObject* read = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&read, id, kOpenForRead, 0));
    auto* frame = EntityToleranceFrameImplOf(ObjectImpl(read));
    g_currentObject = read;
    world_.current = world_.styles[1];
    world_.currentIndex = 1;
    world_.current.reals[RealIndex(140)] = 3.0;
    EXPECT_EQ(1, ToleranceFrameApplyStyle());
    EXPECT_EQ(0, DbObjectIsWriteOpen(read));
    EXPECT_EQ(frames_, frame->DimStyleIdField());
    auto* entity = static_cast<ApiEntity*>(read);
    // The text height 3.0 differs from the 2.5 of FRAMES and is stored; the gap equals the style's
    // and is not.
    EXPECT_EQ((std::map<int, double>{{140, 3.0}}), world_.stored[entity].reals);

    // Overrides: kept, the result of the list over the frame's own against its style; not kept, the list.
    struct Case {
        int keep;
        std::map<int, double> want;
    };
    // The frame's style has 2.5 and 0.25. With keep, its own 140 = 3.0 stays under the list's 147
    // = 0.75 and both differ from the style. Without keep, the list alone replaces what was
    // stored.
    const Case cases[] = {{1, {{140, 3.0}, {147, 0.75}}}, {0, {{147, 0.75}}}};
    list.reals = {{147, 0.75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        // Both cases start from the same stored override, as the call before has changed it. The
        // current style is set to 0 and not to the frame's 1, so a state that was not restored
        // would be noticed.
        world_.stored[entity].reals = {{140, 3.0}};
        world_.currentIndex = 0;
        world_.current = world_.styles[0];
        const int restores = world_.restores;
        EXPECT_EQ(1, ToleranceFrameOverrides(&list, c.keep));
        EXPECT_EQ(c.want, world_.stored[entity].reals);
        // The commands' current style and variables come back.
        EXPECT_EQ(restores + 1, world_.restores);
        EXPECT_EQ(0, world_.currentIndex);
        EXPECT_EQ(1.0, world_.current.reals[RealIndex(140)]);
    }
    // One redraw for each of the two override calls; applying the style before them asked for none
    // through this service.
    EXPECT_EQ(2, g_redraws);

    // Editing runs the frame's own editing operation.
    dialogs_.composed = "{\\Ftol;b}%%v0.4";
    EXPECT_EQ(1, ToleranceFrameEdit());
    EXPECT_STREQ("{\\Ftol;b}%%v0.4", frame->FrameTextField());
    EXPECT_EQ(0, DbObjectIsWriteOpen(read));
    ASSERT_EQ(kStatusOk, ObjectClose(read));
    g_currentObject = nullptr;
    LegacyCurrentObjectHooksSet(oldHooks);
}

// ---- Open checks -----------------------------------------------------------------------------------------

TEST_F(ToleranceFrameDeathTest, ClosedOrReadOpenFramesEndTheProgram) {
    ApiToleranceFrame* object = nullptr;
    EntityToleranceFrameImpl* frame = Make("A", &object);
    ObjectId id = kNullObjectId;
    DbObjectGetId(object, &id);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    // EXPECT_EXIT runs its statement in a child process, so the ending program is not the test
    // itself. The empty pattern accepts any message. On a closed frame even reading a size ends
    // the program.
    EXPECT_EXIT(frame->TextHeight(), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(frame->FrameRowText(0), testing::ExitedWithCode(1), "");
    ApiObject* read = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&read, id, kOpenForRead, 0));
    // Opened for read, the frame can be read but not changed, so here the setters are the calls
    // that must end the program.
    EXPECT_EXIT(frame->SetGap(1.0), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(frame->SetFrameText("B"), testing::ExitedWithCode(1), "");
    ASSERT_EQ(kStatusOk, ObjectClose(read));
}

}  // namespace tolerance_frame_test
}  // namespace drafter

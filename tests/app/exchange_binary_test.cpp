// The binary exchange import on a real drawing: each record code against the entities and fields it makes
// (scale, UCS elevation, UCS rotation, colours, continuation records), damaged files that each report their
// message and the failing byte position and leave the saved drawing byte for byte as it was, block mode, and
// the command through the real command loop, saved and reopened.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "app/ucs_transforms.h"
#include "commands/common/entity_prep.h"
#include "commands/exchange/exchange_binary.h"
#include "database/tables/header_vars.h"
#include "display/display_services.h"
#include "display/viewport.h"
#include "drawingfile/drawing_save_file.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace exchange_binary_test {

// Registered while statics are initialised, so it is in place before the tests start; googletest
// owns the object from then on and deletes it, so nothing here may.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

constexpr double kPi = 3.14159265358979323846;

// A copy of the record fields that the checks need, so they can be compared after the session that
// made the entities has ended.
struct Seen {
    int type;
    int color;
    int layer;
    Point3 p[4];
    Point3 centre;
    double elevation, radius, start, end;
    int flags;
};
std::vector<Seen> g_seen;

// Refills g_seen from the entity reader, in the reader's order, until a read returns non-zero. The
// checks index into that order, so s[1] is the second entity read.
void ReadAll() {
    g_seen.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        // The initialiser is positional and must follow the field order of Seen. P1 to P4 become
        // p[0] to p[3], so a check of p[2] looks at P3.
        g_seen.push_back({r.TypeCode,
                          r.Color,
                          r.LayerIndex,
                          {r.P1, r.P2, r.P3, r.P4},
                          r.Center,
                          r.Elevation,
                          r.Radius,
                          r.StartAngle,
                          r.EndAngle,
                          r.PolylineFlags});
    }
}

// The probe's set-up: the UCS elevation, the current colour and a UCS turn about z (radians).
struct Setting {
    // The cases fill a Setting by position as elevation, colour, turn: {0.0, 5, 0.0} changes the
    // colour alone. A new field belongs at the end, or those lists change their meaning.
    double elevation = 0.0;
    int color = 256;
    double turn = 0.0;
};
// The probes are plain functions and capture nothing, so these globals carry the setting and file
// name in and the failure flag and layer values out.
Setting g_setting;
std::string g_file;
int g_flag = 0;
std::int32_t g_layerAfter = -1;
std::int32_t g_layerBefore = -1;

// Writes the setting straight into the session's state. The matrices are refreshed last because
// they must match the new axes. With a turn of pi/2 the x axis becomes (0, 1, 0) and the y axis
// (-1, 0, 0), so the UCS point (1, 0) lies at (0, 1) in world.
void Apply(const Setting& s) {
    InputSpaceSettings()->elevation = s.elevation;
    HeaderLegacyHooksGet().copy->values[kHeaderPosColor] = s.color;
    UcsRecord* ucs = DisplayUcsRecord();
    ucs->xAxis = Vector3(std::cos(s.turn), std::sin(s.turn), 0.0);
    ucs->yAxis = Vector3(-std::sin(s.turn), std::cos(s.turn), 0.0);
    UcsMatricesUpdate();
}

// Runs inside the session in place of the STATUS command, where a drawing is open. It imports
// under g_setting, keeps the results in the globals and puts the default setting back before it
// reads the entities.
int ImportProbe(const char*) {
    Apply(g_setting);
    // Cleared first, so that the value copied into g_flag comes from this import and not from
    // something earlier in the session.
    CommandErrorFlag() = 0;
    g_layerBefore = HeaderLegacyHooksGet().copy->values[kHeaderPosCurrentIds];
    ExchangeBinaryImportFile(g_file.c_str(), 0, 0);
    g_flag = CommandErrorFlag();
    g_layerAfter = HeaderLegacyHooksGet().copy->values[kHeaderPosCurrentIds];
    // Cleared again once copied, so that a failed import does not leave the flag set for the
    // command loop that called the probe.
    CommandErrorFlag() = 0;
    Apply(Setting{});
    ReadAll();
    return kCommandDone;
}

// The tolerance is absolute, 1e-9 for each coordinate. The checks do not stop at the first
// mismatch, so one failure shows which of the three coordinates are wrong.
void Near(const Point3& got, double x, double y, double z, const char* what) {
    EXPECT_NEAR(got.x, x, 1e-9) << what;
    EXPECT_NEAR(got.y, y, 1e-9) << what;
    EXPECT_NEAR(got.z, z, 1e-9) << what;
}

class ExchangeBinaryTest : public HeadlessSession {
protected:
    // Imports the writer's file into a new drawing with the setting → the entities of the drawing.
    const std::vector<Seen>& Import(const ExchangeBinaryWriter& w, const Setting& s = Setting{}) {
        // The number rises with each import, so a test that imports several times gets a new
        // exchange file and a new drawing each time.
        g_file = Path("in" + std::to_string(++runs_) + ".dfe");
        EXPECT_TRUE(w.Save(g_file));
        g_setting = s;
        // Emptied before the run, so that entities of an earlier import cannot pass for this one's
        // if the probe is not reached.
        g_seen.clear();
        SessionLoopReset();
        Probe(kCmdStatus, &ImportProbe);
        Run(MakeDrawing("plan" + std::to_string(runs_)), "", "STATUS\n");
        // The reference is to the global list: the next import overwrites what the caller sees
        // through it.
        return g_seen;
    }
    int runs_ = 0;
};

// One row of the table: write adds the records, check looks at the entities. The loop appends the
// end code itself, so write must leave it out.
struct CodeCase {
    const char* name;
    Setting setting;
    std::function<void(ExchangeBinaryWriter&)> write;
    std::function<void(const std::vector<Seen>&)> check;
};

TEST_F(ExchangeBinaryTest, EachRecordCodeMakesItsEntity) {
    // A quarter turn in radians, used both as a setting and as the expected shift of the arc
    // angles.
    const double half = kPi / 2;
    const CodeCase cases[] = {
        {"line: coordinates scaled, z from the UCS elevation",
         {2.0, 256, 0.0},
         [](ExchangeBinaryWriter& w) {
             // The scale applies to the coordinates of the file, not to the elevation of the
             // session: (1, 2) becomes (2, 4), while z stays 2 and does not become 4.
             w.Scale(2.0);
             w.Line(1, 2, 3, 4);
         },
         [](const std::vector<Seen>& s) {
             // A failed ASSERT returns from this lambda alone. It protects the indexing below, and
             // the loop still goes on to the next case.
             ASSERT_EQ(s.size(), 1u);
             EXPECT_EQ(s[0].type, kTypeCodeLine);
             Near(s[0].p[0], 2, 4, 2, "start");
             Near(s[0].p[1], 6, 8, 2, "end");
         }},
        {"point at the UCS elevation",
         {3.0, 256, 0.0},
         [](ExchangeBinaryWriter& w) { w.Point(5, 6); },
         [](const std::vector<Seen>& s) {
             ASSERT_EQ(s.size(), 1u);
             EXPECT_EQ(s[0].type, kTypeCodePoint);
             Near(s[0].p[0], 5, 6, 3, "point");
         }},
        {"circle: centre and radius scaled",
         {1.5, 256, 0.0},
         [](ExchangeBinaryWriter& w) {
             // Centre (1, 1) and radius 3 become (2, 2) and 6; the elevation of 1.5 is again left
             // unscaled.
             w.Scale(2.0);
             w.Circle(1, 1, 3);
         },
         [](const std::vector<Seen>& s) {
             ASSERT_EQ(s.size(), 1u);
             EXPECT_EQ(s[0].type, kTypeCodeCircle);
             Near(s[0].centre, 2, 2, 1.5, "centre");  // at the elevation
             EXPECT_NEAR(s[0].elevation, 1.5, 1e-9);
             EXPECT_NEAR(s[0].radius, 6, 1e-9);
         }},
        {"arc: angles never scaled",
         {0.0, 256, 0.0},
         [](ExchangeBinaryWriter& w) {
             // A scale of 10 turns the radius 1 into 10, while the angles must come back as 0.5
             // and 1.5, not as 5 and 15.
             w.Scale(10.0);
             w.Arc(0, 0, 1, 0.5, 1.5);
         },
         [](const std::vector<Seen>& s) {
             ASSERT_EQ(s.size(), 1u);
             EXPECT_EQ(s[0].type, kTypeCodeArc);
             EXPECT_NEAR(s[0].radius, 10, 1e-9);
             EXPECT_NEAR(s[0].start, 0.5, 1e-9);
             EXPECT_NEAR(s[0].end, 1.5, 1e-9);
         }},
        {"arc in a turned UCS: the turn added to both angles",
         {0.0, 256, half},
         [](ExchangeBinaryWriter& w) { w.Arc(0, 0, 1, 0.25, 1.0); },
         [half](const std::vector<Seen>& s) {
             ASSERT_EQ(s.size(), 1u);
             EXPECT_NEAR(s[0].start, 0.25 + half, 1e-9);
             EXPECT_NEAR(s[0].end, 1.0 + half, 1e-9);
         }},
        {"line in a turned UCS is stored in world",
         {0.0, 256, half},
         [](ExchangeBinaryWriter& w) { w.Line(1, 0, 2, 0); },
         [](const std::vector<Seen>& s) {
             ASSERT_EQ(s.size(), 1u);
             // The quarter turn takes (1, 0) to (0, 1) and (2, 0) to (0, 2).
             Near(s[0].p[0], 0, 1, 0, "start");
             Near(s[0].p[1], 0, 2, 0, "end");
         }},
        {"trace and solid corners at the elevation; 131 after 11 makes a trace from the far corners",
         {4.0, 256, 0.0},
         [](ExchangeBinaryWriter& w) {
             // The third and fourth corners, (0, 1) and (1, 1), are the far edge that the next
             // record continues from.
             const double c[8] = {0, 0, 1, 0, 0, 1, 1, 1};
             w.Quad(kExbSolid, c);
             // This record holds two new corners only. The first trace runs from (0, 1) and (1, 1)
             // to (0, 2) and (1, 2); the second starts at those last two and ends at (0, 3) and
             // (1, 3).
             w.TraceOn(0, 2, 1, 2);
             w.TraceOn(0, 3, 1, 3);
         },
         [](const std::vector<Seen>& s) {
             ASSERT_EQ(s.size(), 3u);
             EXPECT_EQ(s[0].type, kTypeCodeSolid);
             EXPECT_EQ(s[1].type, kTypeCodeTrace);
             EXPECT_EQ(s[2].type, kTypeCodeTrace);
             EXPECT_NEAR(s[0].elevation, 4, 1e-9);
             Near(s[1].p[0], 0, 1, 4, "131 corner 1");
             Near(s[1].p[1], 1, 1, 4, "131 corner 2");
             Near(s[1].p[2], 0, 2, 4, "131 corner 3");
             Near(s[2].p[0], 0, 2, 4, "second 131 corner 1");
             Near(s[2].p[3], 1, 3, 4, "second 131 corner 4");
         }},
        {"three-dimensional line (21 makes a line), face, and continuations 130 and 137",
         {5.0, 256, 0.0},
         [](ExchangeBinaryWriter& w) {
             const double l[6] = {1, 2, 3, 4, 5, 6};
             // The elevation is set to 5, but a record with its own z keeps it: the start stays at
             // z 3 and the end at z 6.
             w.Line3d(l);
             w.Line3dTo(7, 8, 9);
             // The record has no z. The new end therefore gets the elevation 5, while the start
             // keeps the z 9 of the three-dimensional end before it.
             w.LineTo(10, 11);
             const double f[12] = {0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1};
             w.Face(f);
         },
         [](const std::vector<Seen>& s) {
             ASSERT_EQ(s.size(), 4u);
             EXPECT_EQ(s[0].type, kTypeCodeLine);
             Near(s[0].p[0], 1, 2, 3, "3-D start");
             Near(s[0].p[1], 4, 5, 6, "3-D end");
             Near(s[1].p[0], 4, 5, 6, "137 from the last end");
             Near(s[1].p[1], 7, 8, 9, "137 end");
             Near(s[2].p[0], 7, 8, 9, "130 from the last end");
             Near(s[2].p[1], 10, 11, 5, "130 end at the elevation");
             EXPECT_EQ(s[3].type, kTypeCodeFace);
             Near(s[3].p[2], 1, 1, 1, "face corner 3");
         }},
        {"130 before any line starts at the origin",
         {0.0, 256, 0.0},
         [](ExchangeBinaryWriter& w) { w.LineTo(3, 4); },
         [](const std::vector<Seen>& s) {
             // The case before drew its last line to (10, 11, 5) in the same process, so a start
             // at the origin also shows that a new import does not continue from the end of an
             // older one.
             ASSERT_EQ(s.size(), 1u);
             Near(s[0].p[0], 0, 0, 0, "origin");
         }},
        {"colours: 257 and -1 take the current colour, 0 and 256 kept",
         {0.0, 5, 0.0},
         [](ExchangeBinaryWriter& w) {
             // Written before any colour record, so this point takes the session's current colour,
             // 5.
             w.Point(0, 0);
             for (int c : {257, -1, 0, 256, 3}) {
                 w.Color(c);
                 // The colour number doubles as x, which keeps the points apart.
                 w.Point(c, 0);
             }
         },
         [](const std::vector<Seen>& s) {
             ASSERT_EQ(s.size(), 6u);
             // In order: no record gives 5, 257 gives 5, -1 gives 5, and then 0, 256 and 3 are
             // kept as written.
             const int want[] = {5, 5, 5, 0, 256, 3};
             for (int i = 0; i < 6; ++i) EXPECT_EQ(s[i].color, want[i]) << i;
         }},
        {"number mode 1 reads floats",
         {0.0, 256, 0.0},
         [](ExchangeBinaryWriter& w) {
             w.NumberMode(1);
             // These values are exact in a float. A value such as 0.1 would come back about 1.5e-9
             // off and miss the 1e-9 tolerance of Near.
             w.Line(0.5, 1.5, 2.5, 3.5);
             w.Scale(2.0);
             w.Point(1, 1);
         },
         [](const std::vector<Seen>& s) {
             ASSERT_EQ(s.size(), 2u);
             Near(s[0].p[1], 2.5, 3.5, 0, "float end");
             Near(s[1].p[0], 2, 2, 0, "float scale");
         }},
        {"polyline: header, vertices and end",
         {1.0, 256, 0.0},
         [](ExchangeBinaryWriter& w) {
             // Three numbers for each of the three vertices, matching the count passed below.
             const double v[9] = {0, 0, 0, 4, 0, 1, 4, 4, 0};
             w.Polyline(1, 3, v);
         },
         [](const std::vector<Seen>& s) {
             // The row checks the header alone, so the number of entities read after it is left
             // open. The mask picks out the lowest flag bit, and other bits may be set.
             ASSERT_GE(s.size(), 1u);
             EXPECT_EQ(s[0].type, kTypeCodePolyline);
             EXPECT_EQ(s[0].flags & 1, 1);
         }},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new writer for each case, since its data already begins with the file header and the
        // records of the last case must not follow along.
        ExchangeBinaryWriter w;
        c.write(w);
        w.End();
        const std::vector<Seen>& seen = Import(w, c.setting);
        EXPECT_EQ(g_flag, 0) << Output();
        c.check(seen);
    }
}

// A layer record makes its layer current for the entities after it; the current layer is back afterwards;
// the longest names are taken: 31 letters, and 31 characters written as escapes (217 of the field's 248
// bytes). A name of 32 letters breaks the rule of table names: the layer cannot be made.
TEST_F(ExchangeBinaryTest, LayerRecordsAndTheLongestName) {
    ExchangeBinaryWriter w;
    w.Point(0, 0);
    w.Layer("walls");
    w.Point(1, 0);
    w.Layer(std::string(31, 'x'));
    w.Point(2, 0);
    std::string escapes;
    for (int i = 0; i < 31; ++i) escapes += "\\U+00C9";
    w.Layer(escapes);
    w.Point(3, 0);
    w.End();
    const std::vector<Seen>& s = Import(w);
    EXPECT_EQ(g_flag, 0) << Output();
    ASSERT_EQ(s.size(), 4u);
    // Each layer is compared with the one before it, so a layer record that had no effect would
    // show up as two equal neighbours.
    EXPECT_NE(s[1].layer, s[0].layer);
    EXPECT_NE(s[2].layer, s[1].layer);
    EXPECT_NE(s[3].layer, s[2].layer);
    EXPECT_EQ(g_layerAfter, g_layerBefore);

    ExchangeBinaryWriter tooLong;
    tooLong.Layer(std::string(32, 'x'));
    tooLong.Point(0, 0);
    tooLong.End();
    // The point after the refused layer must not appear either: the import stops there and does
    // not carry on with the old layer. This call also refills the list that s refers to, so s is
    // not used after it.
    EXPECT_TRUE(Import(tooLong).empty());
    EXPECT_EQ(g_flag, 1) << Output();
    EXPECT_TRUE(Has(Output(), "cannot be made")) << Output();
}

// Only the header and the end code: nothing added, no failure.
TEST_F(ExchangeBinaryTest, AnEmptyFileAddsNothing) {
    ExchangeBinaryWriter w;
    w.End();
    EXPECT_TRUE(Import(w).empty());
    EXPECT_EQ(g_flag, 0) << Output();
    EXPECT_FALSE(
        Has(Output(), Message(kExchangeBinaryGroup, kExchangeBinaryMsgFailedAt, nullptr).substr(0, 20)));
}

// ---- Damaged files -------------------------------------------------------------------------------------

std::string g_before;
std::string g_after;
// The directory for the two saves, handed over here because the probe has no access to the
// fixture's Path.
std::string g_dir;

// Saves the drawing, imports the damaged file and saves again, all within one session, so that a
// difference between the two saves comes from the import.
int DamagedProbe(const char*) {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    const std::string before = g_dir + "/before.dfd", after = g_dir + "/after.dfd";
    // Every save writes the view's configuration afresh (new records, new handles): the probe's two saves
    // leave the view out, so that their bytes compare the drawing alone.
    Viewport* const views = ViewportListHead;
    // The list is unhooked only around each save and put back straight after it, so the import and
    // the rest of the session still find their views.
    ViewportListHead = nullptr;
    EXPECT_EQ(0, DrawingFileSaveAs(db, before.c_str()));
    ViewportListHead = views;
    CommandErrorFlag() = 0;
    g_layerBefore = HeaderLegacyHooksGet().copy->values[kHeaderPosCurrentIds];
    ExchangeBinaryImportFile(g_file.c_str(), 0, 0);
    g_flag = CommandErrorFlag();
    g_layerAfter = HeaderLegacyHooksGet().copy->values[kHeaderPosCurrentIds];
    CommandErrorFlag() = 0;
    ReadAll();
    ViewportListHead = nullptr;
    EXPECT_EQ(0, DrawingFileSaveAs(db, after.c_str()));
    ViewportListHead = views;
    return kCommandDone;
}

struct DamageCase {
    const char* name;
    int message;
    std::function<std::string()> bytes;  // the whole file
    long position;                       // -1: the file's length
};

// A sound layer, line and circle without an end code. The damaged records come after it, so the
// failed import has a new layer and two entities to take back.
std::string GoodStart() {
    ExchangeBinaryWriter w;
    w.Layer("imported");
    w.Line(0, 0, 1, 1);
    w.Circle(0, 0, 2);
    return w.Data();
}

TEST_F(ExchangeBinaryTest, DamagedFilesReportAndLeaveTheDrawingAsItWas) {
    // The offset of the first byte after the good records. The expected positions below are this
    // offset plus the bytes read up to the failure.
    const long start = static_cast<long>(GoodStart().size());
    const DamageCase cases[] = {
        {"short header", kExchangeBinaryMsgHeader, [] { return std::string("Drafter exch"); }, 19},
        {"wrong signature", kExchangeBinaryMsgHeader,
         [] {
             ExchangeBinaryWriter w("Drafter exchange 2");
             w.Line(0, 0, 1, 1);
             w.End();
             return w.Data();
         },
         19},
        {"249-byte layer name", kExchangeBinaryMsgLayerLong,
         [] {
             ExchangeBinaryWriter w;
             // The new writer has already written a header, so the one in front of the good
             // records is cut off.
             w.Bytes(GoodStart().substr(kExchangeBinaryHeaderSize));
             // One byte over the limit of 248. The failure comes once the code byte and 249 name
             // bytes are read, at start + 250.
             w.Layer(std::string(kExchangeBinaryLayerMax + 1, 'y'));
             w.End();
             return w.Data();
         },
         start + 1 + kExchangeBinaryLayerMax + 1},
        {"code 4 is prepared, then refused", kExchangeBinaryMsgUnknown,
         [] {
             ExchangeBinaryWriter w;
             w.Bytes(GoodStart().substr(kExchangeBinaryHeaderSize));
             // The position is one past the code byte, so nothing after the code has been read
             // when it is refused.
             w.Code(4);
             w.End();
             return w.Data();
         },
         start + 1},
        {"an unknown number mode fails like an unknown code", kExchangeBinaryMsgUnknown,
         [] {
             ExchangeBinaryWriter w;
             w.Bytes(GoodStart().substr(kExchangeBinaryHeaderSize));
             w.Code(kExbNumberMode);
             // The mode record takes three bytes, a code and a two-byte number. The failure shows
             // up only when the next code byte is read, hence start + 3 + 1.
             w.Int(2);
             w.Point(0, 0);
             w.End();
             return w.Data();
         },
         start + 3 + 1},
        {"cut in the middle of a record", kExchangeBinaryMsgCut,
         [] {
             ExchangeBinaryWriter w;
             w.Bytes(GoodStart().substr(kExchangeBinaryHeaderSize));
             w.Code(kExbLine);
             w.Real(1);
             w.Real(2);
             // Three bytes where the third coordinate needs eight. The reported position is the
             // end of the file, not the start of the broken number.
             w.Bytes("abc");
             return w.Data();
         },
         -1},
        {"no end code", kExchangeBinaryMsgCut, [] { return GoodStart(); }, -1},
        {"a NaN coordinate", kExchangeBinaryMsgNotFinite,
         [] {
             ExchangeBinaryWriter w;
             w.Bytes(GoodStart().substr(kExchangeBinaryHeaderSize));
             // The second number is the bad one, so the position is the code byte plus two
             // eight-byte numbers. The check comes as each number is read, before the rest of the
             // record.
             w.Line(0, std::numeric_limits<double>::quiet_NaN(), 1, 1);
             w.End();
             return w.Data();
         },
         start + 1 + 16},
        {"an infinite scale times a coordinate", kExchangeBinaryMsgNotFinite,
         [] {
             ExchangeBinaryWriter w;
             w.Bytes(GoodStart().substr(kExchangeBinaryHeaderSize));
             // The scale is finite and accepted by itself; 1e300 times 1e300 overflows to
             // infinity. The position counts nine bytes for the scale record, one for the point's
             // code and eight for its first coordinate: start + 18.
             w.Scale(1e300);
             w.Point(1e300, 0);
             w.End();
             return w.Data();
         },
         start + 9 + 1 + 8},
        {"a polyline of one vertex", kExchangeBinaryMsgVertexCount,
         [] {
             ExchangeBinaryWriter w;
             w.Bytes(GoodStart().substr(kExchangeBinaryHeaderSize));
             const double v[3] = {0, 0, 0};
             // The failure comes after the code and the four bytes that precede the vertices, so
             // the count is refused before any vertex is read.
             w.Polyline(0, 1, v);
             w.End();
             return w.Data();
         },
         start + 1 + 4},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = c.bytes();
        g_file = Path("bad" + std::to_string(++runs_) + ".dfe");
        {
            // The inner block closes the stream, so that the bytes are on disk before the import
            // opens the file.
            std::ofstream out(g_file, std::ios::binary);
            out << data;
        }
        // Must name the same directory as the Path calls further down, which read back the two
        // drawings. Each case overwrites them.
        g_dir = Path("");
        SessionLoopReset();
        Probe(kCmdStatus, &DamagedProbe);
        Run(MakeDrawing("damaged" + std::to_string(runs_)), "", "STATUS\n");
        EXPECT_EQ(g_flag, 1);
        EXPECT_TRUE(g_seen.empty()) << g_seen.size() << " entities left";
        EXPECT_EQ(g_layerAfter, g_layerBefore);
        const std::string out = Output();
        const std::string message = Message(kExchangeBinaryGroup, c.message);
        // Only the text before the first placeholder is compared, because the rest depends on the
        // arguments. Without a placeholder, find returns npos and the whole text is compared.
        EXPECT_TRUE(Has(out, message.substr(0, message.find('%')))) << out;
        const long position = c.position < 0 ? static_cast<long>(data.size()) : c.position;
        char failed[200];
        // Builds the expected line from the same message text with the expected position, so the
        // exact byte number is tested and not just the wording.
        std::snprintf(failed, sizeof failed,
                      MsgTextOr(kExchangeBinaryGroup, kExchangeBinaryMsgFailedAt, "failed at byte %ld"),
                      position);
        EXPECT_TRUE(Has(out, failed)) << failed << "\n" << out;
        const std::string before = Bytes(Path("before.dfd")), after = Bytes(Path("after.dfd"));
        // Finds the first differing byte for the failure report; the verdict itself is the
        // comparison of the whole contents.
        std::size_t at = 0;
        while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
        EXPECT_TRUE(before == after) << "sizes " << before.size() << " and " << after.size()
                                     << ", first difference at " << at;
    }
}

// A file that cannot be found: the search reports it, the import fails and adds nothing.
TEST_F(ExchangeBinaryTest, AMissingFileFails) {
    g_file = Path("nowhere.dfe");
    // The global still holds the setting of whichever test ran before, so it is put back to the
    // defaults.
    g_setting = Setting{};
    SessionLoopReset();
    Probe(kCmdStatus, &ImportProbe);
    Run(MakeDrawing("missing"), "", "STATUS\n");
    EXPECT_EQ(g_flag, 1);
    EXPECT_TRUE(g_seen.empty());
}

// ---- Block mode ------------------------------------------------------------------------------------------

int g_blockIndex = -1;
// Not a count: 1 when the block was closed after the import, 0 when it was still open.
int g_blockEnds = 0;
int g_blockEntities = 0;
double g_baseX = -1, g_baseY = -1;

// Begins a block named name, imports the file into it, and counts what the block holds.
void ImportIntoBlock(const char* name) {
    LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
    ASSERT_NE(nullptr, blocks);
    // The count serves as the index of the new entry, which places it behind the existing blocks.
    const int index = LegacyTableCount(blocks);
    LegacyTableEntry* entry = LegacyBlockEntry();
    *entry = LegacyTableEntry{};
    std::snprintf(entry->name, sizeof entry->name, "%s", name);
    entry->dependencyIndex = -1;
    entry->entityListA = -1;
    entry->entityListB = -1;
    ASSERT_EQ(0, BlockEntryStore(index));
    EntityNewOfType(kTypeCodeBlockBegin);
    EntityRecord().BlockBase = Point3();
    ASSERT_EQ(0, EntityAppendToBlock());
    // Has to be read before the import: closing the block clears the owner of the target, and the
    // count below needs it to find the block's contents.
    const ObjectId owner = BlockTarget().OwnerId;
    CommandErrorFlag() = 0;
    // The second argument is 1 here and 0 in the other probes; it selects block mode.
    ExchangeBinaryImportFile(g_file.c_str(), 1, 0);
    g_flag = CommandErrorFlag();
    CommandErrorFlag() = 0;
    ExchangeBinaryBasePoint(&g_baseX, &g_baseY);
    // The block is closed: its end was appended, so the target has no owner any more.
    g_blockEnds = BlockTarget().OwnerId == kNullObjectId ? 1 : 0;
    g_blockEntities = 0;
    // Points the reader at the block instead of model space. The count leaves out the begin and
    // end of the block: a line and a circle are expected to give 2.
    IdResolveAndForward(&GlobalEntityReader(), owner, 0);
    while (EntityReadNext() == 0) ++g_blockEntities;
    IgnoreResult(CurrentObjectRelease());
    g_blockIndex = index;
}

// The work sits in a separate void function because ASSERT can only be used where nothing is
// returned. After a failed ASSERT there, the probe still goes on to read model space.
int BlockProbe(const char*) {
    ImportIntoBlock("PARTS");
    ReadAll();
    return kCommandDone;
}

// Block mode: the entities go into the block under definition, which a block end closes; the base point
// record is taken before the first entity and refused after one; a file that is missing still ends the
// block.
TEST_F(ExchangeBinaryTest, BlockModeFillsAndEndsTheBlock) {
    struct BlockCase {
        const char* name;
        std::function<void(ExchangeBinaryWriter&)> write;
        int failed, entities;
        double baseX, baseY;
        bool missing;
    };
    const BlockCase cases[] = {
        {"entities after the base point",
         [](ExchangeBinaryWriter& w) {
             w.Base(2, 3);
             w.Line(0, 0, 1, 1);
             w.Circle(0, 0, 1);
         },
         0, 2, 2, 3, false},
        {"a base point after an entity",
         [](ExchangeBinaryWriter& w) {
             // The line is already imported when the base point is refused. The expected count of
             // 0 means that it is taken out again, although the block is still closed.
             w.Line(0, 0, 1, 1);
             w.Base(2, 3);
         },
         1, 0, 0, 0, false},
        {"a file that is not there", [](ExchangeBinaryWriter&) {}, 1, 0, 0, 0, true},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeBinaryWriter w;
        c.write(w);
        w.End();
        g_file = Path("block" + std::to_string(++runs_) + ".dfe");
        // For the missing case the path is named but nothing is written to it.
        if (!c.missing) {
            ASSERT_TRUE(w.Save(g_file));
        }
        SessionLoopReset();
        Probe(kCmdStatus, &BlockProbe);
        Run(MakeDrawing("blocks" + std::to_string(runs_)), "", "STATUS\n");
        EXPECT_EQ(g_flag, c.failed) << Output();
        // Checked for the failed imports too: a block left open would take in whatever is drawn
        // next.
        EXPECT_EQ(g_blockEnds, 1) << Output();
        EXPECT_EQ(g_blockEntities, c.entities) << Output();
        EXPECT_TRUE(g_seen.empty()) << "nothing goes into model space";
        // The base point is compared only after a successful import. The missing file is kept out
        // of the message check because its failure has another cause.
        if (!c.failed) {
            EXPECT_DOUBLE_EQ(g_baseX, c.baseX);
            EXPECT_DOUBLE_EQ(g_baseY, c.baseY);
        } else if (!c.missing) {
            EXPECT_TRUE(Has(Output(), Message(kExchangeBinaryGroup, kExchangeBinaryMsgBaseAfter)))
                << Output();
        }
    }
}

// ---- Through the command loop ---------------------------------------------------------------------------

int LookOnly(const char*) {
    // Imports nothing; it shows what the drawing holds at that moment.
    ReadAll();
    return kCommandDone;
}

// IMPORTBINARY asks for the file, imports it, END saves; the reopened drawing holds the entities. UNDO takes
// the whole import back in one step.
TEST_F(ExchangeBinaryTest, TheCommandImportsSavesAndUndoesInOneStep) {
    ExchangeBinaryWriter w;
    w.Line(0, 0, 10, 0);
    // Holds the end only; the line starts at (10, 0), where the one before it stopped.
    w.LineTo(10, 10);
    w.Circle(5, 5, 1);
    w.Color(1);
    w.Arc(0, 0, 3, 0, 1);
    w.End();
    ASSERT_TRUE(w.Save(Path("parts.dfe")));
    const std::string plan = MakeDrawing("plan");
    SessionLoopReset();
    // The file name is given once without and once with its extension. The two imports make eight
    // entities and UNDO 1 takes back the second import, so END saves four. An undo of a single
    // entity would leave seven.
    EXPECT_EQ(0, Run(plan, Script("IMPORTBINARY\nparts\nIMPORTBINARY\nparts.dfe\nUNDO\n1\nEND\n")))
        << Output();
    // A second session on the same drawing, so the entities are read from the saved file and not
    // from memory.
    SessionLoopReset();
    Probe(kCmdStatus, &LookOnly);
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    ASSERT_EQ(g_seen.size(), 4u) << Output();
    EXPECT_EQ(g_seen[0].type, kTypeCodeLine);
    EXPECT_EQ(g_seen[1].type, kTypeCodeLine);
    Near(g_seen[1].p[1], 10, 10, 0, "continued line");
    EXPECT_EQ(g_seen[2].type, kTypeCodeCircle);
    EXPECT_EQ(g_seen[3].type, kTypeCodeArc);
    // The colour record stands directly before the arc, so colour 1 is expected there.
    EXPECT_EQ(g_seen[3].color, 1);
}

// A cancelled or empty reply reads nothing.
TEST_F(ExchangeBinaryTest, AnEmptyReplyReadsNothing) {
    SessionLoopReset();
    Probe(kCmdStatus, &LookOnly);
    // The blank line is the empty reply to the file prompt. STATUS then runs the probe, which
    // shows that the loop is taking commands again.
    Run(MakeDrawing("plan"), "", "IMPORTBINARY\n\nSTATUS\n");
    EXPECT_TRUE(g_seen.empty());
    EXPECT_FALSE(Has(Output(), "failed at byte")) << Output();
}

}  // namespace exchange_binary_test
}  // namespace drafter

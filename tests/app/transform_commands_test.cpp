// MIRROR, MOVE, COPY, ROTATE and SCALE. The mirror transform's build results and the mirror of the
// current-entity record by type (both mirror-text settings) as tables without a session; then the commands
// through the real command loop on drawings our writer saved, read back from the reopened drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "app/settings.h"
#include "commands/modify/transform_commands.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "entities/text.h"
#include "foundation/path.h"
#include "input/request_channel.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace transform_commands_test {

// Checks the transform commands at two levels. The table tests call MirrorTransformBuild and
// MirrorEntity directly: a build leaves a transform that stays until the next build, and
// MirrorEntity applies it in place to the one shared entity record, so the order of calls matters.
// The session tests run a script that ends in END, reopen the saved drawing and type TIME, whose
// handler is replaced by Look. Look copies model space into g_items, and the checks read that list
// through OfType and HasLine. Editor events land in g_events, which SetUp clears for each test.
const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

constexpr double kPi = 3.141592653589793;
constexpr double kTol = 1e-9;

// The z argument defaults to 0, so a call that gives only x and y also demands z = 0. Callers that
// don't care about z pass the point's own z, which makes that difference zero.
bool Near(const Point3& p, double x, double y, double z = 0.0, double tol = 1e-6) {
    return std::fabs(p.x - x) < tol && std::fabs(p.y - y) < tol && std::fabs(p.z - z) < tol;
}
// Angles compared on the circle.
double AngleGap(double a, double b) {
    // std::remainder brings the difference into -pi to pi, so a whole turn counts as no gap: 0
    // against 2 pi gives 0, and -0.25 against 2 pi - 0.25 gives 0 too. The result lies between 0
    // and pi.
    return std::fabs(std::remainder(a - b, 2 * kPi));
}

// ---- The mirror transform
// ----------------------------------------------------------------------------------

TEST(MirrorTransformBuild, BuildsResetsAndKeepsAnUnchangedLine) {
    struct Case {
        const char* name;
        Point3 a, b;
        int result;
        double xx, xy, yy, tx, ty;  // the transform after the call
        double angle;               // the angle it holds
    };
    // A coinciding pair leaves this marker as the held angle. No real line matches it, so the next
    // real line is built and not taken for the previous one.
    const double unset = kMirrorAngleUnset;
    // The rows run in order against one kept transform, so a row's result depends on the rows
    // before it: the y axis answers kMirrorUnchanged the second time only because the row above
    // built it. Moving or dropping a row changes what later rows must expect. The translation is
    // twice the line's distance from the origin along its normal: y = 1 gives ty = 2, and x = 2
    // gives tx = 4.
    const Case cases[] = {
        {"coinciding points reset", {1, 1, 0}, {1, 1, 0}, kMirrorCoincide, 1, 0, 1, 0, 0, unset},
        {"the y axis", {0, 0, 0}, {0, 1, 0}, kMirrorBuilt, -1, 0, 1, 0, 0, kPi},
        {"the same line again", {0, 0, 0}, {0, 5, 0}, kMirrorUnchanged, -1, 0, 1, 0, 0, kPi},
        {"the diagonal", {1, 1, 0}, {2, 2, 0}, kMirrorBuilt, 0, 1, 0, 0, 0, kPi / 2},
        // The same line walked the other way doubles to the same angle: nothing is built again.
        {"the diagonal reversed", {0, 0, 0}, {-1, -1, 0}, kMirrorUnchanged, 0, 1, 0, 0, 0, kPi / 2},
        // A parallel line doubles to the same angle too: the transform of the first line stands.
        {"a parallel line", {5, 0, 0}, {6, 1, 0}, kMirrorUnchanged, 0, 1, 0, 0, 0, kPi / 2},
        {"the line y = 1", {0, 1, 0}, {3, 1, 0}, kMirrorBuilt, 1, 0, -1, 0, 2, 0},
        {"the line x = 2 by its z", {2, 0, 7}, {2, 3, -4}, kMirrorBuilt, -1, 0, 1, 4, 0, kPi},
        {"a length exactly 0 after a line", {3, 3, 0}, {3, 3, 1}, kMirrorCoincide, 1, 0, 1, 0, 0, unset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, MirrorTransformBuild(c.a, c.b));
        const MirrorTransformRecord& r = MirrorTransformGet();
        EXPECT_NEAR(c.xx, r.transform.m[0][0], kTol);
        // A reflection in the plane has a symmetric matrix, so the same xy is expected in both
        // off-diagonal places.
        EXPECT_NEAR(c.xy, r.transform.m[0][1], kTol);
        EXPECT_NEAR(c.xy, r.transform.m[1][0], kTol);
        EXPECT_NEAR(c.yy, r.transform.m[1][1], kTol);
        EXPECT_NEAR(c.tx, r.transform.m[0][3], kTol);
        EXPECT_NEAR(c.ty, r.transform.m[1][3], kTol);
        EXPECT_NEAR(1.0, r.transform.m[2][2], kTol);
        EXPECT_NEAR(0.0, r.transform.m[2][3], kTol) << "z stays";
        EXPECT_NEAR(c.angle, r.angle, kTol);
    }
    // xx = 1 - 2dy²/L, xy = 2dxdy/L, yy = 1 - 2dx²/L for a general line, and its points stay.
    ASSERT_EQ(kMirrorCoincide, MirrorTransformBuild({0, 0, 0}, {0, 0, 0}));
    // Here dx = 3, dy = 4 and L = 25, so xx = 1 - 32/25 = -0.28, xy = 24/25 = 0.96 and yy = 1 -
    // 18/25 = 0.28. The coinciding call before it clears the held angle, which makes kMirrorBuilt
    // certain whatever ran earlier.
    ASSERT_EQ(kMirrorBuilt, MirrorTransformBuild({1, 2, 0}, {4, 6, 0}));
    const Transform34& t = MirrorTransformGet().transform;
    EXPECT_NEAR(1 - 2 * 16.0 / 25, t.m[0][0], kTol);
    EXPECT_NEAR(2 * 12.0 / 25, t.m[0][1], kTol);
    EXPECT_NEAR(1 - 2 * 9.0 / 25, t.m[1][1], kTol);
    // Points on the mirror line must map to themselves. The third, (1,2) + 2·(3,4) = (7,10), lies
    // beyond the two points given, so the whole line is fixed and not just the segment between
    // them.
    for (const Point3& on : {Point3(1, 2, 0), Point3(4, 6, 0), Point3(7, 10, 0)}) {
        Point3 image;
        TransformPointSparse(&image, &on, &t, 1);
        EXPECT_TRUE(Near(image, on.x, on.y)) << on.x;
    }
}

// ---- The mirror of the record by type
// ------------------------------------------------------------------------

const char* MirrorTextSetting(const char* name) {
    // Answers for the one setting the text cases need and gives null for other names. It stands in
    // for the session's lookup while a case with mirrorText set runs.
    return std::strcmp(name, "MirrorText") == 0 ? "1" : nullptr;
}

struct RecordCase {
    const char* name;
    bool mirrorText;
    Point3 a, b;  // the mirror line
    // Fills the shared record just before the mirror call. The vertex cases also mirror a polyline
    // header in here, since a vertex is mirrored with what its header left behind.
    void (*fill)(LegacyEntityRecord& r);
    void (*check)(const LegacyEntityRecord& r);
};

// Clears what the previous type left in the shared record, then sets the values a plain entity
// has: normal along +z, scales and width factor 1. The unit values let a sign change show, as in
// the block reference case that expects x scale -1 without having set a scale.
void Fresh(LegacyEntityRecord& r, EntityTypeCode type) {
    r = LegacyEntityRecord{};
    r.TypeCode = type;
    r.Normal[2] = 1.0;
    r.Scale[0] = r.Scale[1] = r.Scale[2] = 1.0;
    r.WidthFactor = 1.0;
}

TEST(MirrorEntity, EachTypeMirrorsItsOwnFields) {
    // Mirror lines: the y axis (x → -x) and the x axis (y → -y).
    const Point3 o(0, 0, 0), yAxis(0, 1, 0), xAxis(1, 0, 0);
    const RecordCase cases[] = {
        {"line", false, o, yAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeLine);
             r.P1 = Point3(1, 2, 3);
             r.P2 = Point3(4, 5, 6);
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_TRUE(Near(r.P1, -1, 2, 3));
             EXPECT_TRUE(Near(r.P2, -4, 5, 6));
         }},
        {"face", false, o, xAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeFace);
             r.P1 = Point3(1, 1, 0), r.P2 = Point3(2, 1, 0), r.P3 = Point3(2, 2, 1), r.P4 = Point3(1, 2, 1);
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_TRUE(Near(r.P1, 1, -1, 0));
             EXPECT_TRUE(Near(r.P3, 2, -2, 1));
             EXPECT_TRUE(Near(r.P4, 1, -2, 1));
         }},
        {"circle keeps its radius", false, o, yAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeCircle);
             r.Center = Point3(2, 1, 0);
             r.Radius = 1.5;
             r.Elevation = 2;
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_NEAR(-2, r.Center.x, kTol);
             EXPECT_NEAR(1, r.Center.y, kTol);
             EXPECT_NEAR(2, r.Elevation, kTol);
             EXPECT_NEAR(1.5, r.Radius, kTol);
             // The normal stays at +z: a circle in the plane is mirrored by moving its centre, not
             // by turning its plane over.
             EXPECT_NEAR(1, r.Normal[2], kTol);
         }},
        {"arc swaps its angles", false, o, yAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeArc);
             r.Center = Point3(2, 0, 0);
             r.Radius = 1;
             r.StartAngle = 0;
             r.EndAngle = kPi / 2;
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_NEAR(-2, r.Center.x, kTol);
             // The arc runs from (3,0) to (2,1) about (2,0). Mirrored, these ends are (-3,0) and
             // (-2,1) about (-2,0), at angles pi and pi/2. Arcs run counterclockwise from start to
             // end, so the ends must change places; without the swap the other three quarters of
             // the circle would be drawn.
             EXPECT_LT(AngleGap(kPi / 2, r.StartAngle), kTol) << "the old end, mirrored";
             EXPECT_LT(AngleGap(kPi, r.EndAngle), kTol) << "the old start, mirrored";
         }},
        {"solid in its plane", false, o, xAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeSolid);
             r.P1 = Point3(0, 1, 0), r.P2 = Point3(1, 1, 0), r.P3 = Point3(0, 2, 0), r.P4 = Point3(1, 2, 0);
             r.Elevation = 3;
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_NEAR(-1, r.P1.y, kTol);
             EXPECT_NEAR(-2, r.P4.y, kTol);
             EXPECT_NEAR(1, r.P4.x, kTol);
             EXPECT_NEAR(3, r.Elevation, kTol);
         }},
        {"shape: width factor negated", false, o, yAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeShape);
             r.TextPoint = Point3(2, 1, 0);
             r.Rotation = 0.25;
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_TRUE(Near(r.TextPoint, -2, 1));
             EXPECT_NEAR(-1, r.WidthFactor, kTol);
             // The mirrored x axis points at pi - 0.25; drawn with a negative width the rotation is its
             // opposite.
             EXPECT_LT(AngleGap(-0.25, r.Rotation), kTol);
         }},
        {"block reference: x scale and column spacing negated", false, o, yAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeBlockRef);
             r.P1 = Point3(2, 1, 0);
             r.Scale[0] = 2, r.Scale[1] = 3;
             r.SpanWidth = 4, r.SpanHeight = 5;
             r.InsertRotation = 0;
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_TRUE(Near(r.P1, -2, 1));
             EXPECT_NEAR(-2, r.Scale[0], kTol);
             EXPECT_NEAR(3, r.Scale[1], kTol);
             // The column spacing turns negative with the x scale, so the columns of an array of
             // inserts run to the left as the mirrored picture needs. Row spacing and y scale keep
             // their signs.
             EXPECT_NEAR(-4, r.SpanWidth, kTol);
             EXPECT_NEAR(5, r.SpanHeight, kTol);
             EXPECT_LT(AngleGap(0, r.InsertRotation), kTol);
         }},
        {"block reference mirrored in the x axis", false, o, xAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeBlockRef);
             r.P1 = Point3(2, 1, 0);
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_TRUE(Near(r.P1, 2, -1));
             EXPECT_NEAR(-1, r.Scale[0], kTol);
             // x negated and a half turn: the same picture as y negated.
             EXPECT_LT(AngleGap(kPi, r.InsertRotation), kTol);
         }},
        {"text, mirror text on: backward", true, o, xAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeText);
             r.TextPoint = Point3(1, 2, 0);
             r.TextHeight = 0.5;
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_TRUE(Near(r.TextPoint, 1, -2));
             // Backward letters on a baseline turned by pi run left to right again but with their
             // tops pointing down, which is the picture that y → -y makes of upright text.
             EXPECT_EQ(kTextMirroredX, r.TextGenFlags & kTextMirroredX);
             EXPECT_LT(AngleGap(kPi, r.Rotation), kTol);
         }},
        {"backward text, mirror text on: forward again", true, o, yAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeAttribute);
             r.TextPoint = Point3(1, 2, 0);
             r.TextGenFlags = kTextMirroredX;
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_TRUE(Near(r.TextPoint, -1, 2));
             // Mirroring toggles the flag and doesn't simply set it: text that is already backward
             // comes out forward, with its rotation still 0.
             EXPECT_EQ(0, r.TextGenFlags & kTextMirroredX);
             EXPECT_LT(AngleGap(0, r.Rotation), kTol);
         }},
        {"text, readable, in the x axis: one height lower", false, o, xAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeText);
             r.TextPoint = Point3(1, 2, 0);
             r.AlignPoint = Point3(4, 2, 0);  // right-justified: the baseline's end
             r.HorizontalAlign = 2;
             r.TextHeight = 0.5;
         },
         [](const LegacyEntityRecord& r) {
             // The text fills y = 2 to 2.5, which mirrors to -2.5 to -2. To stay readable it
             // stands upright in that band, so its baseline is the lower edge at -2.5 and not the
             // mirrored baseline at -2. The alignment point must drop by the same half unit, or
             // the justification would no longer fit the baseline.
             EXPECT_TRUE(Near(r.TextPoint, 1, -2.5));
             EXPECT_TRUE(Near(r.AlignPoint, 4, -2.5)) << "the same place on the new baseline";
             EXPECT_EQ(0, r.TextGenFlags & kTextMirroredX);
             EXPECT_LT(AngleGap(0, r.Rotation), kTol);
         }},
        {"text, readable, in the y axis: from the box's far end", false, o, yAxis,
         [](LegacyEntityRecord& r) {
             // Static because the record holds a pointer to the characters, and both MirrorEntity
             // and the check read the record after this function has returned.
             static char text[] = "Hi";
             Fresh(r, kTypeCodeAttributeDef);
             r.TextString = text;
             r.TextPoint = Point3(1, 2, 0);
             r.AlignPoint = Point3(1, 2, 0);
             r.TextHeight = 0.5;
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_NEAR(2, r.TextPoint.y, kTol);
             // The text runs from x = 1 to 1 + w, which mirrors to -1 - w to -1. Readable text
             // starts at the left end of that span. The width w depends on the font, so the check
             // only asks for a start left of -1.
             EXPECT_LT(r.TextPoint.x, -1) << "starts a box width left of the mirrored start";
             EXPECT_EQ(0, r.TextGenFlags & kTextMirroredX);
             EXPECT_LT(AngleGap(0, r.Rotation), kTol);
         }},
        {"2-D polyline vertex: bulge negated, tangent mirrored", false, o, yAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodePolyline);
             ASSERT_EQ(kMirrorEntityGoOn, MirrorEntity());  // the header first: its systems
             Fresh(r, kTypeCodeVertex);
             r.P2 = Point3(2, 1, 0);
             r.Bulge = 0.5;
             r.TangentDirection = kPi / 4;
             // Bit 0x02 makes the tangent count. With it pi/4 mirrors to pi - pi/4 = 3 pi/4; the
             // next case leaves the bit out and gets exactly 0 whatever the field held.
             r.VertexFlags = 0x02;
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_TRUE(Near(r.P2, -2, 1));
             EXPECT_NEAR(-0.5, r.Bulge, kTol);
             EXPECT_LT(AngleGap(3 * kPi / 4, r.TangentDirection), kTol);
         }},
        {"vertex without a defined tangent: tangent 0", false, o, yAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodePolyline);
             ASSERT_EQ(kMirrorEntityGoOn, MirrorEntity());
             Fresh(r, kTypeCodeVertex);
             r.P2 = Point3(2, 1, 0);
             r.TangentDirection = 1.0;
         },
         [](const LegacyEntityRecord& r) { EXPECT_EQ(0.0, r.TangentDirection); }},
        {"3-D polyline vertex: the point alone", false, o, yAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodePolyline);
             // Header bit 0x08 and vertex bit 0x20 select the 3-D path, where only the point is
             // mirrored. The bulge is filled in to show that this path leaves it alone.
             r.PolylineFlags = 0x08;
             ASSERT_EQ(kMirrorEntityGoOn, MirrorEntity());
             Fresh(r, kTypeCodeVertex);
             r.VertexFlags = 0x20;
             r.P2 = Point3(1, 2, 3);
             r.Bulge = 0.25;
         },
         [](const LegacyEntityRecord& r) {
             EXPECT_TRUE(Near(r.P2, -1, 2, 3));
             EXPECT_NEAR(0.25, r.Bulge, kTol);
         }},
        {"viewport centre", false, o, yAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeViewport);
             r.Center = Point3(3, 4, 0);
         },
         [](const LegacyEntityRecord& r) { EXPECT_TRUE(Near(r.Center, -3, 4)); }},
        {"sequence end: nothing", false, o, yAxis,
         [](LegacyEntityRecord& r) {
             Fresh(r, kTypeCodeSeqEnd);
             r.P1 = Point3(3, 4, 0);
         },
         [](const LegacyEntityRecord& r) { EXPECT_TRUE(Near(r.P1, 3, 4)); }},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        SettingLookupSet(c.mirrorText ? &MirrorTextSetting : &SessionSettingLookup);
        // Many cases use the same mirror line, and a line with the angle already held answers
        // kMirrorUnchanged. Building from a coinciding pair first clears that angle, so the next
        // call really builds with this case's base point.
        ASSERT_EQ(kMirrorCoincide, MirrorTransformBuild(c.a, c.a));
        ASSERT_EQ(kMirrorBuilt, MirrorTransformBuild(c.a, c.b));
        LegacyEntityRecord& r = EntityRecord();
        c.fill(r);
        EXPECT_EQ(kMirrorEntityGoOn, MirrorEntity());
        c.check(r);
        // Empties the shared record, so nothing of this case, including its text pointer, is left
        // for the next one.
        r = LegacyEntityRecord{};
    }
    // The lookup is global, so the session's own has to be put back for the tests that follow.
    SettingLookupSet(&SessionSettingLookup);
}

// An unsupported type is not an error for the caller: MirrorEntity prints a message, leaves the
// record as it was and still answers kMirrorEntityGoOn, so a loop over a selection can carry on.
TEST(MirrorEntity, ATypeThatCannotBeMirroredIsReportedAndLeft) {
    ASSERT_EQ(kMirrorCoincide, MirrorTransformBuild({0, 0, 0}, {0, 0, 0}));
    ASSERT_EQ(kMirrorBuilt, MirrorTransformBuild({0, 0, 0}, {0, 1, 0}));
    LegacyEntityRecord& r = EntityRecord();
    Fresh(r, kTypeCodeBlockBegin);
    r.BlockBase = Point3(1, 1, 0);
    std::string printed;
    {
        ConsoleCapture capture;
        EXPECT_EQ(kMirrorEntityGoOn, MirrorEntity());
        printed = capture.Text();
    }
    EXPECT_NE(std::string::npos, printed.find("cannot be mirrored")) << printed;
    EXPECT_TRUE(Near(r.BlockBase, 1, 1));
    r = LegacyEntityRecord{};
}

// ---- Through the command loop
// ----------------------------------------------------------------------------------

// What model space holds, entity by entity (a polyline with its vertices).
struct Item {
    EntityTypeCode type = 0;
    Point3 p1, p2, center;
    double radius = 0, start = 0, end = 0, rotation = 0, scaleX = 0, scaleY = 0;
    std::string block, text;
    std::int16_t genFlags = 0;
    // Runs parallel to bulges: entry i of both comes from the same vertex record. Both stay empty
    // for anything but a polyline.
    std::vector<Point3> vertices;
    std::vector<double> bulges;
};
std::vector<Item> g_items;
std::vector<int> g_events;  // editor events 8, 9 and 10 seen

// Gives an empty string when the table entry can't be fetched, so a bad index shows up as a failed
// name check.
std::string BlockNameOf(int index) {
    LegacyTableEntry entry{};
    if (LegacyTableFetch(LegacyTableHandleOf(kLegacyTableBlock), index, &entry) != 0) return "";
    return entry.name;
}

// Runs when a session types TIME. It relies on the reader giving a polyline's header before its
// vertices, because a vertex is added to the last item in the list. Sequence ends and attributes
// make no items, which keeps the counts per type to whole entities.
int Look(const char*) {
    g_items.clear();
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeVertex) {
            if (!g_items.empty()) {
                g_items.back().vertices.push_back(r.P2);
                g_items.back().bulges.push_back(r.Bulge);
            }
            continue;
        }
        if (r.TypeCode == kTypeCodeSeqEnd || r.TypeCode == kTypeCodeAttribute) continue;
        Item item;
        item.type = r.TypeCode;
        item.p1 = r.P1;
        item.p2 = r.P2;
        item.center = r.Center;
        item.radius = r.Radius;
        item.start = r.StartAngle;
        item.end = r.EndAngle;
        // Block references and the other types keep their rotation in different fields; Item folds
        // them into one. The text point goes into p1 in the same way.
        item.rotation = r.TypeCode == kTypeCodeBlockRef ? r.InsertRotation : r.Rotation;
        item.scaleX = r.Scale[0];
        item.scaleY = r.Scale[1];
        if (r.TypeCode == kTypeCodeText) item.p1 = r.TextPoint;
        if (r.TypeCode == kTypeCodeBlockRef) item.block = BlockNameOf(r.BlockIndex);
        item.text = r.TextString ? r.TextString : "";
        item.genFlags = r.TextGenFlags;
        g_items.push_back(item);
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

std::vector<Item> OfType(EntityTypeCode type) {
    std::vector<Item> out;
    for (const Item& i : g_items)
        if (i.type == type) out.push_back(i);
    return out;
}

// Accepts the ends in either order, since which end comes first is not part of what these tests
// check. Both ends must lie at z = 0, Near's default.
bool HasLine(double x1, double y1, double x2, double y2) {
    for (const Item& l : OfType(kTypeCodeLine))
        if ((Near(l.p1, x1, y1) && Near(l.p2, x2, y2)) || (Near(l.p1, x2, y2) && Near(l.p2, x1, y1)))
            return true;
    return false;
}

// Stands in for the notifier of the three watched events. It notes the number and hands the data
// back as it came.
const void* CountEvent(int event, const void* data) {
    g_events.push_back(event);
    return data;
}

class TransformCommandsTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        Probe(kCmdTime, &Look);
        g_events.clear();
        for (int event : {kEditorEventScale, kEditorEventRotate, kEditorEventMirror}) {
            EditorEventSlot* slot = EditorEventSlotOf(event);
            ASSERT_NE(nullptr, slot);
            // Kept by event number so that TearDown can put back exactly the notifier that was
            // there.
            saved_[event] = slot->notifier;
            slot->notifier = &CountEvent;
            ASSERT_EQ(1, EditorEventDispatch("transform_probe", event));  // a receiver makes it notify
        }
    }
    void TearDown() override {
        for (int event : {kEditorEventScale, kEditorEventRotate, kEditorEventMirror}) {
            EditorEventSlotOf(event)->notifier = saved_[event];
            // The negated number pairs with the registration made in SetUp and takes the probe's
            // receiver off again.
            IgnoreResult(EditorEventDispatch("transform_probe", -event));
        }
        HeadlessSession::TearDown();
    }
    // A drawing made by a script through the command loop, saved by its END.
    std::string Drawing(const std::string& name, const std::string& script) {
        const std::string path = MakeDrawing(name);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and can't be used in a
        // function that returns a string.
        EXPECT_EQ(0, Run(path, Script(script, name + "_make"))) << Output();
        SessionLoopReset();
        return path;
    }
    void Reopen(const std::string& plan) {
        SessionLoopReset();
        // The second run replaces Output(). The first run's text is set aside here and stored in
        // output_, so Said() still shows what the commands under test printed.
        const std::string before = Output();
        ASSERT_EQ(0, Run(plan, Script("TIME\nQUIT\n", "look"))) << Output();
        output_ = before;
    }
    const std::string& Said() const { return output_; }
    std::string output_;
    // Indexed by the event number itself, hence one slot more than the count.
    EditorEventNotifier saved_[kEditorEventCount + 1] = {};
};

// The whole story: lines, an arc, a text, a polyline and a block reference drawn; MIRROR keeping and
// deleting its sources, COPY multiple, ROTATE and SCALE by reference, MOVE, a partial EXPLODE, three
// dimensions, a MOVE of everything taken back by one UNDO; saved, reopened and read back.
TEST_F(TransformCommandsTest, AScriptOfEveryCommandLeavesTheExpectedDrawing) {
    // The block that INSERT names further down, so it must exist before the main script runs. It
    // holds one circle and one line because the partial EXPLODE needs a part that can come out
    // under unequal scales and one that can't.
    Drawing("round", "CIRCLE\n0,0\n1\nLINE\n0,0\n1,0\n\nEND\n");
    const std::string plan = MakeDrawing("plan");
    // The steps lean on each other through their selections: L takes the newest entity and P the
    // selection of the command before, so adding or moving a step changes what later ones act on.
    // An empty line ends a selection. MOVE ALL shifts the whole drawing by (100,100), and only if
    // UNDO 1 takes all of it back do the coordinates checked below still hold.
    const std::string script =
        "LINE\n0,0\n4,0\n\n"
        "SCALE\nL\n\n0,0\nR\n4\n8\n"    // (0,0)-(8,0)
        "MIRROR\nP\n\n10,0\n10,1\nN\n"  // a copy (12,0)-(20,0); the source stays
        "MOVE\nL\n\n0,0\n0,20\n"        // the copy to y = 20
        "ARC\n0,2\n1,3\n2,2\n"          // centre (1,2), the upper half
        "MIRROR\nL\n\n0,1\n4,1\nY\n"    // replaced: centre (1,0), the lower half
        "TEXT\n0,5\n0.5\n0\nHi\n"
        "ROTATE\nL\n\n0,5\nR\n90\n180\n"  // turned by 180 - 90
        "POLYLINE\n0,-2\n2,-2\n2,-3\n\n"
        "COPY\nL\n\nM\n0,0\n0,-5\n0,-10\n\n"  // two copies
        "INSERT\nround\n30,0\n2\n1\n0\n"
        "EXPLODE\nL\n\n"  // the line comes out, the circle stays
        "DIMLINEAR\n0,0\n8,0\n4,-1\n\nDIMLINEAR\n0,-2\n2,-2\n1,-4\n\nDIMLINEAR\n30,0\n32,0\n31,3\n\n"
        "MOVE\nALL\n\n0,0\n100,100\n"
        "UNDO\n1\n"
        "END\n";
    ASSERT_EQ(0, Run(plan, Script(script))) << Output();
    output_ = Output();
    EXPECT_TRUE(Has(Said(), "Delete source objects? <N> N")) << Said();
    EXPECT_TRUE(Has(Said(), Message(164, 16))) << Said();
    // One event for each run of SCALE, MIRROR and ROTATE, in script order. MOVE, COPY and the
    // other commands add nothing to the list.
    EXPECT_EQ(
        (std::vector<int>{kEditorEventScale, kEditorEventMirror, kEditorEventMirror, kEditorEventRotate}),
        g_events);
    Reopen(plan);
    EXPECT_EQ(3u, OfType(kTypeCodeLine).size());
    EXPECT_TRUE(HasLine(0, 0, 8, 0)) << "scaled by 8 / 4 about the origin";
    EXPECT_TRUE(HasLine(12, 20, 20, 20)) << "mirrored in x = 10, then moved";
    EXPECT_TRUE(HasLine(30, 0, 32, 0)) << "exploded under the reference's scales";
    const std::vector<Item> arcs = OfType(kTypeCodeArc);
    ASSERT_EQ(1u, arcs.size()) << "the mirror replaced its source";
    EXPECT_TRUE(Near(arcs[0].center, 1, 0, arcs[0].center.z));
    // The arc drawn was the upper half about (1,2), from 0 to pi. Mirrored in y = 1 it becomes the
    // lower half about (1,0), which runs counterclockwise from pi to a full turn, equal to 0 for
    // AngleGap.
    EXPECT_LT(AngleGap(kPi, arcs[0].start), 1e-9);
    EXPECT_LT(AngleGap(0, arcs[0].end), 1e-9);
    const std::vector<Item> texts = OfType(kTypeCodeText);
    ASSERT_EQ(1u, texts.size());
    EXPECT_TRUE(Near(texts[0].p1, 0, 5, texts[0].p1.z));
    EXPECT_LT(AngleGap(kPi / 2, texts[0].rotation), 1e-9) << "the new angle less the reference";
    const std::vector<Item> polylines = OfType(kTypeCodePolyline);
    ASSERT_EQ(3u, polylines.size());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(3u, polylines[i].vertices.size());
        // The source starts at y = -2 and the two copies at -7 and -12, so the reader must give
        // them in the order they were made.
        EXPECT_TRUE(Near(polylines[i].vertices[0], 0, -2 - 5 * i, polylines[i].vertices[0].z)) << i;
    }
    const std::vector<Item> references = OfType(kTypeCodeBlockRef);
    ASSERT_EQ(1u, references.size());
    // rfind with position 0 tests the start of the name. EXPLODE left the reference pointing at a
    // block whose name starts with *U and no longer at "round"; it holds the part that could not
    // come out, and the reference keeps its scale of 2.
    EXPECT_EQ(0u, references[0].block.rfind("*U", 0)) << references[0].block << ": the parts left behind";
    EXPECT_NEAR(2, references[0].scaleX, kTol);
    EXPECT_EQ(0u, OfType(kTypeCodeCircle).size()) << "the circle stays in the block";
    EXPECT_EQ(3u, OfType(kTypeCodeDimension).size());
}

// Each command's edge: coinciding mirror points still ask the question; an empty second point of COPY
// takes the base point as the displacement; a cancel leaves everything as it was; MOVE is one UNDO step.
TEST_F(TransformCommandsTest, EdgesOfTheCommands) {
    struct Case {
        const char* name;
        const char* script;  // after "LINE 0,0 4,0"
        const char* said;    // a text the run shows
        double lines[3][4];  // the lines afterwards (x1 y1 x2 y2), in any order
        // How many rows of lines are in use; the rest are zeros and are not looked at. It is also
        // the exact number of lines the drawing must hold.
        int count;
    };
    // The two reference cases show that the reference is remembered from one run to the next.
    // ROTATE turns by 75 - 30 = 45, then an empty reply takes 30 again for another 45, so the line
    // ends at (0,4). SCALE gives 3/2 = 1.5, then 4/2 = 2 with the remembered 2, and 4 · 1.5 · 2 =
    // 12. An empty second point in COPY uses the base (3,4) as the displacement, so the copy
    // starts at (3,4).
    const Case cases[] = {

        {"mirror replacing",
         "MIRROR\nL\n\n0,0\n0,1\nY\n",
         "Delete source objects? <N> Y",
         {{0, 0, -4, 0}},
         1},
        {"copy with an empty second point",
         "COPY\nL\n\n3,4\n\n",
         "Second point of displacement",
         {{0, 0, 4, 0}, {3, 4, 7, 4}},
         2},
        {"copy multiple ends at an empty reply",
         "COPY\nL\n\nM\n0,0\n0,1\n0,2\n\n",
         "Base point:",
         {{0, 0, 4, 0}, {0, 1, 4, 1}, {0, 2, 4, 2}},
         3},
        {"move then undo",
         "MOVE\nL\n\n0,0\n5,5\nUNDO\n1\n",
         "Second point of displacement",
         {{0, 0, 4, 0}},
         1},
        {"rotate by a typed angle",
         "ROTATE\nL\n\n0,0\n90\n",
         "Rotation angle or [Reference]",
         {{0, 0, 0, 4}},
         1},
        {"scale by a factor", "SCALE\nL\n\n4,0\n0.5\n", "Scale factor or [Reference]", {{2, 0, 4, 0}}, 1},
        {"rotate reference, then by the remembered one",
         "ROTATE\nL\n\n0,0\nR\n30\n75\nROTATE\nL\n\n0,0\nR\n\n75\n",
         "Reference angle <30>: \n",
         {{0, 0, 0, 4}},
         1},
        {"scale reference, then by the remembered one",
         "SCALE\nL\n\n0,0\nR\n2\n3\nSCALE\nL\n\n0,0\nR\n\n4\n",
         "Reference length <2>: \n",
         {{0, 0, 12, 0}},
         1},
        {"nothing selected", "MOVE\n\n", "Select objects", {{0, 0, 4, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plan = MakeDrawing("plan");
        ASSERT_EQ(0, Run(plan, Script(std::string("LINE\n0,0\n4,0\n\n") + c.script + "END\n"))) << Output();
        output_ = Output();
        EXPECT_TRUE(Has(Said(), c.said)) << Said();
        Reopen(plan);
        // The count rules out extra lines and the loop below proves that the expected ones are
        // there; neither is enough alone.
        EXPECT_EQ(static_cast<std::size_t>(c.count), OfType(kTypeCodeLine).size());
        for (int i = 0; i < c.count; ++i)
            EXPECT_TRUE(HasLine(c.lines[i][0], c.lines[i][1], c.lines[i][2], c.lines[i][3])) << i;
        SessionLoopReset();
    }
}

// Coinciding mirror points are reported as an input error (a script stops there; typed, the command goes
// on) and the question is still asked: the copy lands on its source.
TEST_F(TransformCommandsTest, CoincidingMirrorPointsAreReportedAndTheQuestionStillAsked) {
    const std::string plan = MakeDrawing("plan");
    // The text is passed as typed keys and not through Script, because an input error would stop a
    // script before the question is reached.
    ASSERT_EQ(0, Run(plan, "", "LINE\n0,0\n4,0\n\nMIRROR\nL\n\n1,1\n1,1\nN\nEND\n")) << Output();
    EXPECT_TRUE(Has(Output(), Message(kMirrorGroup, kMirrorMsgCoincide))) << Output();
    EXPECT_TRUE(Has(Output(), "Delete source objects? <N> N")) << Output();
    EXPECT_EQ(1, Beeps());
    Reopen(plan);
    ASSERT_EQ(2u, OfType(kTypeCodeLine).size());
    // The copy has the same ends in the same order as its source, since coinciding points leave
    // the identity as the transform.
    for (const Item& line : OfType(kTypeCodeLine)) EXPECT_TRUE(Near(line.p1, 0, 0) && Near(line.p2, 4, 0));
}

// A polyline with an arc segment mirrored keeping its source: the copy's vertices are mirrored and its
// bulges negated (the arc turns the other way), the source is as it was.
TEST_F(TransformCommandsTest, AMirroredPolylineCopyTurnsItsArcsTheOtherWay) {
    const std::string plan = MakeDrawing("plan");
    ASSERT_EQ(0, Run(plan, Script("POLYLINE\n0,0\n2,0\nA\n2,2\n\nMIRROR\nL\n\n0,0\n0,1\nN\nEND\n")))
        << Output();
    Reopen(plan);
    const std::vector<Item> polylines = OfType(kTypeCodePolyline);
    ASSERT_EQ(2u, polylines.size());
    // Row 0 is the source and row 1 the copy, in the order the reader gives them. The mirror line
    // is the y axis, so only the sign of x changes.
    const double xs[2][3] = {{0, 2, 2}, {0, -2, -2}};
    // A bulge is the tangent of a quarter of the arc's angle and is stored on the vertex where the
    // segment starts. The arc leaves (2,0) along +x and ends at (2,2), a half circle, so the
    // middle vertex holds tan(pi/4) = 1, and -1 in the mirrored copy.
    const double bulges[2][3] = {{0, 1, 0}, {0, -1, 0}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "the source" : "the copy");
        ASSERT_EQ(3u, polylines[k].vertices.size());
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(xs[k][i], polylines[k].vertices[i].x, 1e-9) << i;
            EXPECT_NEAR(bulges[k][i], polylines[k].bulges[i], 1e-9) << i;
        }
    }
}

TEST_F(TransformCommandsTest, ACancelEndsTheCommandAndChangesNothing) {
    const std::string plan = MakeDrawing("plan");
    ASSERT_EQ(0, Run(plan, Script("LINE\n0,0\n4,0\n\nEND\n"))) << Output();
    SessionLoopReset();
    // The character \x03 is the cancel key. Each string stops its command at a different kind of
    // prompt: a second point, a second mirror point, a reference angle, a base point and the
    // second point of a multiple copy.
    for (const char* keys : {"MOVE\nL\n\n0,0\n\x03", "MIRROR\nL\n\n0,0\n\x03", "ROTATE\nL\n\n0,0\nR\n\x03",
                             "SCALE\nL\n\n\x03", "COPY\nL\n\nM\n0,0\n\x03"}) {
        SCOPED_TRACE(keys);
        SessionLoopReset();
        // END comes after the cancel so that whatever the command left behind is saved and Reopen
        // can see it. The rounds share one drawing, so a change made by one would also show in the
        // next.
        EXPECT_EQ(0, Run(plan, "", std::string(keys) + "END\n"));
        Reopen(plan);
        ASSERT_EQ(1u, OfType(kTypeCodeLine).size());
        EXPECT_TRUE(HasLine(0, 0, 4, 0));
    }
}

}  // namespace transform_commands_test
}  // namespace drafter

// The solid commands: the primitives' sizes and refusals, extrusion paths, the interference walk's progress
// and counting, the principal moments of an area, and MASSPROP's report by hand; then the commands through
// the real command loop on real drawings, saved and reopened, with the drawing's source-entity setting 1
// (sources erased) and 0 (sources kept).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/header_vars.h"
#include "entities/geometry_helpers.h"
#include "entities/polyline.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/point_arrays.h"
#include "modelling/commands/mass_props.h"
#include "modelling/commands/solid_create.h"
#include "modelling/commands/solid_sets.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/kernel.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/primitives.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace solid_commands_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

constexpr double kPi = 3.14159265358979323846;

// ---- Sizes and refusals of the primitives -----------------------------------------------------------------

TEST(SolidPrimitiveInput, BoxSizesAreAbsoluteAndWedgeSizesSigned) {
    struct Case {
        Point3 first, second;
        double height;
        int wedge;
        double length, width, h;
        Point3 centre;
    };
    const Case cases[] = {
        {Point3(0, 0, 0), Point3(2, 3, 0), 4, 0, 2, 3, 4, Point3(1, 1.5, 2)},
        // From the upper corner to the lower: the same box, the midpoint still the centre.
        {Point3(2, 3, 0), Point3(0, 0, 0), 4, 0, 2, 3, 4, Point3(1, 1.5, 2)},
        {Point3(2, 3, 1), Point3(0, 0, 1), -4, 0, 2, 3, 4, Point3(1, 1.5, -1)},
        // A wedge keeps the signs: drawn backwards its length and width are negative.
        {Point3(0, 0, 0), Point3(2, 3, 0), 4, 1, 2, 3, 4, Point3(1, 1.5, 2)},
        {Point3(2, 3, 0), Point3(0, 0, 0), 4, 1, -2, -3, 4, Point3(1, 1.5, 2)},
        {Point3(0, 0, 0), Point3(2, 3, 0), -4, 1, 2, 3, -4, Point3(1, 1.5, -2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wedge " << c.wedge << " height " << c.height << " from " << c.first.x);
        const BoxSizes s = BoxSizesFromCorners(c.first, c.second, c.height, c.wedge);
        EXPECT_DOUBLE_EQ(c.length, s.length);
        EXPECT_DOUBLE_EQ(c.width, s.width);
        EXPECT_DOUBLE_EQ(c.h, s.height);
        EXPECT_DOUBLE_EQ(c.centre.x, s.centre.x);
        EXPECT_DOUBLE_EQ(c.centre.y, s.centre.y);
        EXPECT_DOUBLE_EQ(c.centre.z, s.centre.z);
    }
}

TEST(SolidPrimitiveInput, RefusedTorusTaperAndRevolveAngles) {
    // A negative torus radius is refused unless its size lies below the tube radius.
    const struct {
        double torus, tube;
        int refused;
    } tori[] = {{5, 1, 0}, {0.5, 1, 0}, {-3, 1, 1}, {-1, 1, 1}, {-2, 1, 1}, {-1, 2, 0}, {-0.5, 1, 0}};
    for (const auto& t : tori) EXPECT_EQ(t.refused, TorusRadiiRefused(t.torus, t.tube)) << t.torus << " " << t.tube;

    const double right = kPi / 2;
    const struct {
        double angle;
        int refused;
    } tapers[] = {{0, 0}, {0.3, 0}, {-0.3, 0}, {right, 1}, {-right, 1}, {right - 1e-3, 0}, {2.0, 1}};
    for (const auto& t : tapers) EXPECT_EQ(t.refused, TaperRefused(t.angle)) << t.angle;

    // Below the resolution refused; beyond a turn either way one full turn.
    const struct {
        double angle;
        int used;
        double as;
    } turns[] = {{0, 0, 0},
                 {1e-12, 0, 1e-12},
                 {kPi, 1, kPi},
                 {-kPi, 1, -kPi},
                 {400 * kPi / 180, 1, 2 * kPi},
                 {-400 * kPi / 180, 1, 2 * kPi}};
    for (const auto& t : turns) {
        double angle = t.angle;
        EXPECT_EQ(t.used, RevolveAngleUse(&angle)) << t.angle;
        EXPECT_DOUBLE_EQ(t.as, angle) << t.angle;
    }
}

// ---- The interference walk --------------------------------------------------------------------------------

// A clash table: clashes[i][k] says solids i and k (of one set, or of the first and second) share volume.
struct Clashes {
    std::vector<std::vector<int>> table;
    std::vector<std::pair<int, int>> visited;
    std::vector<std::pair<int, int>> highlighted;
    int failAt = -1;
};

int TableTest(void* context, int first, int second, int* clash, ApiSolid** made) {
    auto* c = static_cast<Clashes*>(context);
    if (static_cast<int>(c->visited.size()) == c->failAt) return kModelFailed;
    c->visited.push_back({first, second});
    *clash = c->table[first][second];
    *made = nullptr;
    return 0;
}

void TableHighlight(void* context, int set, int index) {
    static_cast<Clashes*>(context)->highlighted.push_back({set, index});
}

TEST(InterferenceWalk, PercentagesArePrintedWhenTheyGrowAndOnlyForMoreThanOnePair) {
    const struct {
        int n, m;
        std::vector<int> percentages;
        int pairs;
    } cases[] = {
        {2, 0, {}, 1},                          // one pair: no percentage
        {4, 0, {0, 16, 33, 50, 66, 83}, 6},     // six pairs of one set
        {1, 3, {0, 33, 66}, 3},                 // one solid against three
        {1, 1, {}, 1},
        {3, 2, {0, 16, 33, 50, 66, 83}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " x " << c.m);
        Clashes clashes;
        clashes.table.assign(std::max(c.n, c.m), std::vector<int>(std::max(c.n, c.m), 0));
        const InterferenceResult r = InterferenceWalk(c.n, c.m, &TableTest, &clashes, &TableHighlight);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(c.percentages, r.percentages);
        EXPECT_EQ(c.pairs, static_cast<int>(clashes.visited.size()));
        EXPECT_EQ(0, r.firstCount + r.secondCount);
    }
    // The pairs of one set in order: (i, k) for k after i.
    Clashes clashes;
    clashes.table.assign(4, std::vector<int>(4, 0));
    IgnoreResult(InterferenceWalk(4, 0, &TableTest, &clashes, nullptr).status);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}), clashes.visited);
}

TEST(InterferenceWalk, ASolidClashingTwiceIsCountedAndHighlightedOnce) {
    // One set: solid 0 clashes with 1 and with 2; 1 and 2 are apart.
    Clashes one;
    one.table = {{0, 1, 1}, {1, 0, 0}, {1, 0, 0}};
    const InterferenceResult r = InterferenceWalk(3, 0, &TableTest, &one, &TableHighlight);
    EXPECT_EQ(3, r.firstCount);
    EXPECT_EQ((std::vector<int>{0, 0}), r.pairFirst);
    EXPECT_EQ((std::vector<int>{1, 2}), r.pairSecond);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}}), one.highlighted);
    EXPECT_EQ((std::vector<int>{kClashMarkFound, kClashMarkFound, kClashMarkFound}), r.firstMarks);

    // Two sets, counted apart: first-set solid 0 clashes with both of the second set, first-set solid 1
    // with the second of them.
    Clashes two;
    two.table = {{1, 1}, {0, 1}};
    const InterferenceResult s = InterferenceWalk(2, 2, &TableTest, &two, &TableHighlight);
    EXPECT_EQ(2, s.firstCount);
    EXPECT_EQ(2, s.secondCount);
    EXPECT_EQ(3u, s.pairFirst.size());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}), two.highlighted);

    // A failing test ends the walk with its status.
    Clashes failing;
    failing.table.assign(4, std::vector<int>(4, 1));
    failing.failAt = 2;
    const InterferenceResult f = InterferenceWalk(4, 0, &TableTest, &failing, nullptr);
    EXPECT_EQ(kModelFailed, f.status);
    EXPECT_EQ(2u, failing.visited.size());
}

// ---- Principal moments of an area and the solid totals ----------------------------------------------------

TEST(MassPropsHand, PrincipalMomentsOfAnAreaByHand) {
    struct Case {
        const char* name;
        double area, cx, cy, m1, m2, product;
        double first, second;
        double angle;  // of the first axis
    };
    const double root2 = std::sqrt(2.0);
    const Case cases[] = {
        // A 2 x 3 rectangle with a corner at the origin: about the centroid x 4.5, y 2, product 0 (f = 0):
        // e then c on the x and y axes.
        {"rectangle", 6, 1, 1.5, 18, 8, 9, 4.5, 2, 0},
        // Equal moments about the centroid (d = 0) with a product: still e then c on x and y.
        {"d zero", 1, 0, 0, 2, 2, 1, 2, 2, 0},
        // A 2 x 2 square away from the origin: d and f both zero.
        {"square", 4, 3, 4, 4 * 16 + 4.0 / 3, 4 * 9 + 4.0 / 3, 4 * 12, 4.0 / 3, 4.0 / 3, 0},
        // c 3, e 1, f 1: t = atan2(2, 2) / 2, moments 2 -+ sqrt 2.
        {"turned", 1, 0, 0, 1, 3, 1, 2 - root2, 2 + root2, kPi / 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionTotals t;
        t.area = c.area;
        t.centroid[0] = c.cx;
        t.centroid[1] = c.cy;
        t.moments[0] = c.m1;
        t.moments[1] = c.m2;
        t.product = c.product;
        PrincipalMoments2d(&t);
        EXPECT_NEAR(c.first, t.principal[0], 1e-9);
        EXPECT_NEAR(c.second, t.principal[1], 1e-9);
        EXPECT_NEAR(std::cos(c.angle), t.axes[0].x, 1e-9);
        EXPECT_NEAR(std::sin(c.angle), t.axes[0].y, 1e-9);
        EXPECT_NEAR(-std::sin(c.angle), t.axes[1].x, 1e-9);
        EXPECT_NEAR(std::cos(c.angle), t.axes[1].y, 1e-9);
    }
}

TEST(MassPropsHand, SolidTotalsAddByMassAndAZeroVolumeAddsNothing) {
    SolidTotals t;
    const double none[3] = {0, 0, 0};
    const double big[3] = {5, 5, 5};
    MassPropsSolidAdd(&t, 2.0, 0.0, big, big, big, big, big, 1.0);
    EXPECT_EQ(0.0, t.volume);
    EXPECT_EQ(kMassPropsLargest, t.low[0]);
    EXPECT_EQ(0.0, t.accuracy);
    // Two unit cubes at x 0..1 and 2..3: the centroid halfway, the box over both, moments and products add.
    const double c1[3] = {0.5, 0.5, 0.5}, l1[3] = {0, 0, 0}, h1[3] = {1, 1, 1};
    const double c2[3] = {2.5, 0.5, 0.5}, l2[3] = {2, 0, 0}, h2[3] = {3, 1, 1};
    const double m[3] = {1, 2, 3}, p[3] = {0.25, 0.5, 0.75};
    MassPropsSolidAdd(&t, kMassPropsDensity, 1.0, c1, l1, h1, m, p, 0.0);
    MassPropsSolidAdd(&t, kMassPropsDensity, 1.0, c2, l2, h2, m, p, 0.5);
    EXPECT_DOUBLE_EQ(2.0, t.volume);
    EXPECT_DOUBLE_EQ(1.5, t.centroid[0]);
    EXPECT_DOUBLE_EQ(0.5, t.centroid[1]);
    EXPECT_DOUBLE_EQ(0.0, t.low[0]);
    EXPECT_DOUBLE_EQ(3.0, t.high[0]);
    EXPECT_DOUBLE_EQ(6.0, t.moments[2]);
    EXPECT_DOUBLE_EQ(1.5, t.products[2]);
    EXPECT_DOUBLE_EQ(0.5, t.accuracy);
    (void)none;
}

// ---- Through the command loop -------------------------------------------------------------------------------

// What the probe saw of the current drawing's model space, in drawing order.
struct Seen {
    int kind;        // model class number, or 0 for another entity
    double measure;  // a solid's volume, a region's area
    Point3 centroid;
    const ClassDescriptor* desc;  // the entity's public class
};
std::vector<Seen> g_seen;
std::vector<ObjectId> g_ids;

int Look(const char*) {
    g_seen.clear();
    g_ids.clear();
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    ApiObject* model = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForRead, 0));
    ApiBlockRecordIterator* it = nullptr;
    EXPECT_EQ(kStatusOk, ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(model), &it, 1, 1));
    for (; it && !ApiBlockRecordIteratorDone(it); ApiBlockRecordIteratorStep(it, 1, 1)) {
        ObjectId id = kNullObjectId;
        ApiBlockRecordIteratorEntityId(it, &id);
        ApiObject* entity = nullptr;
        if (ObjectOpen(&entity, id, kOpenForRead, 0) != kStatusOk) continue;
        Seen seen{0, 0, Point3(), entity->ClassDesc()};
        if (ModelEntity* m = ModelEntityOf(entity)) {
            seen.kind = ModelEntityKind(m->Entity());
            double length = 0, area = 0, volume = 0, tensor[3][3] = {}, principal[3] = {}, accuracy = 0;
            Point3 low, high;
            Vector3 axes[3];
            if (m->Body() && KernelMassProperties(m->Body(), &length, &area, &volume, &seen.centroid, tensor,
                                                  principal, axes, &low, &high, &accuracy) == kModelOk)
                seen.measure = seen.kind == kModelClassSolid ? volume : area;
        }
        g_seen.push_back(seen);
        g_ids.push_back(id);
        ObjectClose(entity);
    }
    delete it;
    ObjectClose(model);
    return kCommandDone;
}

int KindCount(int kind) {
    return static_cast<int>(std::count_if(g_seen.begin(), g_seen.end(), [&](const Seen& s) { return s.kind == kind; }));
}
int ClassCount(const ClassDescriptor* desc) {
    return static_cast<int>(std::count_if(g_seen.begin(), g_seen.end(), [&](const Seen& s) { return s.desc == desc; }));
}
std::vector<double> Volumes() {
    std::vector<double> v;
    for (const Seen& s : g_seen)
        if (s.kind == kModelClassSolid) v.push_back(s.measure);
    std::sort(v.begin(), v.end());
    return v;
}

void Add(ApiEntity* entity) {
    ASSERT_NE(nullptr, entity);
    ApiEntitySetDatabaseDefaults(entity, CurrentDatabaseWrapper());
    ASSERT_EQ(0, EntityAddToSpaceSimple(entity));
}

void SourceSetting(int value) {
    HeaderVars* header = DatabaseImplOf(CurrentDatabaseWrapper())->HeaderVariables();
    ASSERT_EQ(0, HeaderVarsSetInt(header, kHeaderPosSourceEntity, value));
}

void Polyline3d(const std::vector<Point3>& points) {
    auto* polyline = new ApiPolyline3d();
    EntityPolyline3dImpl* impl = EntityPolyline3dOf(ObjectImpl(polyline));
    ASSERT_NE(nullptr, impl);
    for (const Point3& p : points) {
        auto* vertex = new ApiVertex3d();
        ApiVertexSetPosition(vertex, p);
        ASSERT_EQ(kStatusOk, impl->PolylineAppendVertex(vertex));
    }
    Add(polyline);
}

void Rectangle(double x0, double y0, double x1, double y1) {
    const Point3 corners[5] = {Point3(x0, y0, 0), Point3(x1, y0, 0), Point3(x1, y1, 0), Point3(x0, y1, 0),
                               Point3(x0, y0, 0)};
    KernelBody* wire = nullptr;
    ASSERT_EQ(kModelOk, KernelPolylineWire(5, corners, &wire));
    ASSERT_EQ(kModelOk, KernelCoverWires(wire, 0));
    ApiRegion* region = ApiRegionCreate();
    ASSERT_EQ(kModelOk, ApiRegionAttachBody(region, wire));
    Add(region);
}

class SolidCommandsTest : public HeadlessSession {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessSession::SetUp());
        g_seen.clear();
    }
    int Session(const std::string& drawing, const std::string& text) {
        SessionLoopReset();
        return Run(drawing, Script(text, "job" + std::to_string(++scripts_)));
    }
    // The drawing's model space as it is when opened.
    void Contents(const std::string& drawing) {
        Probe(kCmdStatus, &Look);
        Session(drawing, "STATUS\nQUIT\n");
    }
    static std::string File(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The next line of the report from *at on that starts with the (group, item) label (the text before its
    // first conversion); *at moves past it. Empty when there is none.
    static std::string NextLine(const std::string& report, std::size_t* at, int group, int item) {
        std::string label = MsgTextOr(group, item, "");
        const std::size_t cut = label.find('%');
        if (cut != std::string::npos) label.resize(cut);
        while (!label.empty() && *at < report.size()) {
            std::size_t end = report.find('\n', *at);
            if (end == std::string::npos) end = report.size();
            const std::string line = report.substr(*at, end - *at);
            *at = end + 1;
            if (line.rfind(label, 0) == 0) return line;
        }
        return "";
    }
    int scripts_ = 0;
};

// The primitives placed in the UCS from typed input: the box from its upper corner, a wedge, a cylinder
// drawn downwards, a cone by diameter, a sphere at the default centre; a torus whose negative radius is too
// small is asked again.
TEST_F(SolidCommandsTest, PrimitivesFromTypedInput) {
    const std::string plan = MakeDrawing("plan");
    Session(plan,
            "BOX\n2,3,0\n0,0\n4\n"
            "WEDGE\n10,0,0\n12,3\n4\n"
            "CYLINDER\n20,0,0\n1\n-5\n"
            "CONE\n30,0,0\nD\n4\n3\n"
            "SPHERE\n\n2\n"
            "TORUS\n50,0,0\n-1\n1\n2\n"
            "END\n");
    EXPECT_EQ(1, Count(Output(), SolidSetsFormat(kSolidCreateMessageGroup, 12, "", {"-1", "1", "1"})))
        << Output();
    Contents(plan);
    ASSERT_EQ(6, KindCount(kModelClassSolid)) << Output();
    const struct {
        double volume;
        Point3 centroid;
    } expected[] = {
        {24, Point3(1, 1.5, 2)},                  // the box, from its upper corner
        {12, Point3(NAN, 1.5, 4.0 / 3)},          // the wedge: a triangle along x
        {5 * kPi, Point3(20, 0, -2.5)},           // the cylinder drawn downwards
        {kPi * 4 * 3 / 3, Point3(30, 0, 0.75)},   // the cone of diameter 4
        {4 * kPi * 8 / 3, Point3(0, 0, 0)},       // the sphere at the UCS origin
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(expected[i].volume, g_seen[i].measure, 1e-6);
        if (!std::isnan(expected[i].centroid.x)) {
            EXPECT_NEAR(expected[i].centroid.x, g_seen[i].centroid.x, 1e-6);
        }
        EXPECT_NEAR(expected[i].centroid.y, g_seen[i].centroid.y, 1e-6);
        EXPECT_NEAR(expected[i].centroid.z, g_seen[i].centroid.z, 1e-6);
    }
    // The torus of radius -1 and tube 2: a spindle torus around its centre.
    EXPECT_GT(g_seen[5].measure, 0.0);
    EXPECT_NEAR(50, g_seen[5].centroid.x, 1e-6);
}

// A taper of a right angle and a revolve angle of 0 are refused and asked again; a revolve of 400 degrees
// is one full turn.
TEST_F(SolidCommandsTest, TaperAndRevolveAnglesAreAskedAgain) {
    const std::string plan = MakeDrawing("plan");
    Session(plan,
            "CIRCLE\n0,0\n1\nPOLYLINE\n3,0\n4,0\n4,1\n3,1\nC\nZOOM\nW\n-2,-2\n6,6\n"
            "EXTRUDE\n1,0\n\n2\n90\n0\nREVOLVE\n4,0.5\n\nY\n0\n400\nEND\n");
    EXPECT_EQ(1, Count(Output(), Message(kSolidCreateMessageGroup, 22))) << Output();
    EXPECT_EQ(1, Count(Output(), Message(kSolidCreateMessageGroup, 28))) << Output();
    Contents(plan);
    const std::vector<double> volumes = Volumes();
    ASSERT_EQ(2u, volumes.size()) << Output();
    EXPECT_NEAR(2 * kPi, volumes[0], 1e-6);            // the cylinder of height 2
    EXPECT_NEAR(kPi * (16 - 9) * 1, volumes[1], 1e-6);  // the ring of the square 3..4 about y
}

// EXTRUDE along a picked path: a circle swept along a slanted line makes a solid of the circle's area times
// the line's rise; a path in the circle's own plane fails and is reported.
TEST_F(SolidCommandsTest, ExtrudeAlongAPickedPath) {
    const std::string plan = MakeDrawing("swept");
    Session(plan,
            "CIRCLE\n0,0\n1\nLINE\n0,0\n3,0,5\n\nCIRCLE\n10,0\n1\nLINE\n10,0\n15,0\n\nZOOM\nW\n-2,-3\n20,10\n"
            "EXTRUDE\n0,1\n\nP\n1.5,0\nEXTRUDE\n10,1\n\nP\n12,0\nEND\n");
    EXPECT_EQ(1, Count(Output(), Message(kSolidCreateMessageGroup, 23))) << Output();
    Contents(plan);
    const std::vector<double> volumes = Volumes();
    ASSERT_EQ(1u, volumes.size()) << Output();
    EXPECT_NEAR(5 * kPi, volumes[0], 1e-3);  // the kernel approximates the swept surface
}

// REGION makes a region of a closed polyline and one of an outline of three lines; with the source-entity
// setting 1 the polyline it was made from is erased.
TEST_F(SolidCommandsTest, RegionsFromAClosedPolylineAndAnOutlineOfLines) {
    const std::string plan = MakeDrawing("regions");
    Session(plan,
            "POLYLINE\n20,0\n22,0\n22,2\n20,2\nC\nLINE\n30,0\n32,0\n\nLINE\n32,0\n31,2\n\nLINE\n31,2\n30,0\n\n"
            "ZOOM\nW\n15,-3\n35,10\nREGION\nC\n19,-1\n33,3\n\nEND\n");
    Contents(plan);
    std::vector<double> areas;
    for (const Seen& seen : g_seen)
        if (seen.kind == kModelClassRegion) areas.push_back(seen.measure);
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(2u, areas.size()) << Output();
    EXPECT_NEAR(2.0, areas[0], 1e-9);
    EXPECT_NEAR(4.0, areas[1], 1e-9);
    EXPECT_EQ(0, ClassCount(ApiPolyline2dClassDesc()));
}

// REVOLVE about a picked line: a unit square 1..2 beside the line x 0 makes a ring of 3 pi.
TEST_F(SolidCommandsTest, RevolveAboutAPickedLine) {
    const std::string plan = MakeDrawing("turned");
    Session(plan,
            "POLYLINE\n1,0\n2,0\n2,1\n1,1\nC\nLINE\n0,-1\n0,3\n\nZOOM\nW\n-3,-3\n5,5\n"
            "REVOLVE\n2,0.5\n\nO\n0,2\n\nEND\n");
    Contents(plan);
    const std::vector<double> volumes = Volumes();
    ASSERT_EQ(1u, volumes.size()) << Output();
    EXPECT_NEAR(3 * kPi, volumes[0], 1e-6);
}

// The cache-filing setting: a drawing saved with it set files each solid's display cache beside its body,
// so that it is larger than the same drawing saved without; both open to the same solid.
TEST_F(SolidCommandsTest, TheDisplayCacheIsFiledWhenTheSettingAsks) {
    std::uintmax_t sizes[2] = {0, 0};
    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        const std::string plan = MakeDrawing("cache" + std::to_string(setting), [setting] {
            HeaderVars* header = DatabaseImplOf(CurrentDatabaseWrapper())->HeaderVariables();
            ASSERT_EQ(0, HeaderVarsSetInt(header, kHeaderPosCacheFiling, setting));
            ApiSolid* s = ApiSolidCreate();
            ASSERT_EQ(kModelOk, ApiSolidMakeSphere(s, 2));
            Add(s);
        });
        // Opened, drawn and saved again by the program.
        Session(plan, "ZOOM\nW\n-3,-3\n3,3\nEND\n");
        sizes[setting] = std::filesystem::file_size(plan);
        Contents(plan);
        const std::vector<double> volumes = Volumes();
        ASSERT_EQ(1u, volumes.size()) << Output();
        EXPECT_NEAR(4 * kPi * 8 / 3, volumes[0], 1e-6);
    }
    EXPECT_GT(sizes[1], sizes[0]);
}

// The silhouette setting: a sphere seen from above shows its outline only with silhouettes drawn, so that a
// point on the outline picks it then and not otherwise.
TEST_F(SolidCommandsTest, SilhouettesAreDrawnWhenTheSettingAsks) {
    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        const std::string plan = MakeDrawing("outline" + std::to_string(setting), [setting] {
            HeaderVars* header = DatabaseImplOf(CurrentDatabaseWrapper())->HeaderVariables();
            ASSERT_EQ(0, HeaderVarsSetInt(header, kHeaderPosSilhouettes, setting));
        });
        Session(plan, "SPHERE\n0,0\n2\nZOOM\nW\n-3,-3\n3,3\nMOVE\n0,2\n\n0,0\n5,0\nQUIT\n");
        EXPECT_EQ(setting, Count(Output(), "1 found")) << Output();
    }
}

// Extrusion paths: a path is refused when it cannot serve ((595, 67) a closed path off one plane, (595, 68)
// a collinear closed path or a spline crossing itself) and accepted otherwise.
TEST_F(SolidCommandsTest, ExtrusionPathsAreCheckedAsTheyAreDrawn) {
    struct Case {
        const char* name;
        int accepted;
        int message;  // 0: none
    };
    const Case cases[] = {
        {"closed planar 3-D polyline", 1, 0},
        {"closed 3-D polyline off one plane", 0, 67},
        {"closed collinear 3-D polyline", 0, 68},
        {"open 3-D polyline off one plane", 1, 0},
        {"line", 1, 0},
        {"spline crossing itself", 0, 68},
        {"spline", 1, 0},
    };
    const std::string plan = MakeDrawing("paths", [] {
        Polyline3d({Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 2, 1), Point3(0, 2, 1), Point3(0, 0, 0)});
        Polyline3d({Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 2, 0), Point3(0, 2, 3), Point3(0, 0, 0)});
        Polyline3d({Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(0, 0, 0)});
        Polyline3d({Point3(0, 0, 0), Point3(2, 0, 0), Point3(2, 2, 0), Point3(0, 2, 3)});
        auto* line = new ApiLine();
        ApiLineSetStart(line, Point3(0, 0, 0));
        ApiLineSetEnd(line, Point3(0, 0, 5));
        Add(line);
        Point3Array crossing, plain;
        for (const Point3& p : {Point3(0, 0, 0), Point3(4, 4, 0), Point3(4, 0, 0), Point3(0, 4, 0)})
            crossing.Append(p);
        for (const Point3& p : {Point3(0, 0, 0), Point3(1, 2, 0), Point3(3, 1, 0), Point3(5, 3, 0)}) plain.Append(p);
        Add(ApiSplineFromFitDataTangents(crossing, Vector3(1, 1, 0), Vector3(-1, 1, 0), 4, 0.0));
        Add(ApiSplineFromFitDataTangents(plain, Vector3(1, 0, 0), Vector3(0, 1, 0), 4, 0.0));
    });
    static std::vector<int> accepted;
    accepted.clear();
    Probe(kCmdStatus, [](const char*) {
        Look(nullptr);
        for (std::size_t i = 0; i < g_ids.size(); ++i) {
            MessagePrint(("<path " + std::to_string(i) + ">\n").c_str());
            KernelBody* body = nullptr;
            int own = 0;
            const int ok = ExtrusionPathCheck(g_ids[i], &body, &own);
            accepted.push_back(ok);
            if (ok && body && !own) KernelDeleteEntity(KernelBodyEntity(body));
            if (ok) {
                EXPECT_NE(nullptr, body);
            }
        }
        MessagePrint("<end>\n");
        return kCommandDone;
    });
    Session(plan, "STATUS\nQUIT\n");
    ASSERT_EQ(std::size(cases), accepted.size()) << Output();
    const std::string out = Output();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.accepted, accepted[i]);
        const std::size_t from = out.find("<path " + std::to_string(i) + ">");
        const std::size_t to = out.find(i + 1 < std::size(cases) ? "<path " + std::to_string(i + 1) + ">" : "<end>");
        ASSERT_NE(std::string::npos, from);
        const std::string said = out.substr(from, to - from);
        for (int item : {66, 67, 68})
            EXPECT_EQ(item == c.message ? 1 : 0, Count(said, Message(kSolidCreateMessageGroup, item))) << said;
    }
}

// INTERFERE on three spheres in a row, the middle one touching both: three solids, two pairs; the shared
// volumes are added on request. Two sets of one and three: the header's singular and plural words, the
// solids of each set counted apart.
TEST_F(SolidCommandsTest, InterferenceCountsEachSolidOnceAndAddsTheSharedVolumes) {
    const std::string plan = MakeDrawing("spheres", [] {
        for (double x : {0.0, 1.5, 3.0}) {
            ApiSolid* s = ApiSolidCreate();
            ASSERT_EQ(kModelOk, ApiSolidMakeSphere(s, 1));
            Matrix44 move;
            move.At(0, 3) = x;
            ASSERT_EQ(kStatusOk, ApiEntityTransformBy(s, move));
            Add(s);
        }
    });
    Session(plan, "INTERFERE\nALL\n\n\nY\nN\nEND\n");
    EXPECT_TRUE(Has(Output(), SolidSetsFormat(kSolidSetsMessageGroup, kSolidSetsMsgCheckingOne, "", {"3"})))
        << Output();
    EXPECT_TRUE(Has(Output(), SolidSetsFormat(kSolidSetsMessageGroup, kSolidSetsMsgClashSolids, "", {"3"})));
    EXPECT_TRUE(Has(Output(), SolidSetsFormat(kSolidSetsMessageGroup, kSolidSetsMsgClashPairs, "", {"2"})));
    for (const char* p : {"0", "33", "66"})
        EXPECT_EQ(1, Count(Output(), SolidSetsFormat(kSolidSetsMessageGroup, kSolidSetsMsgPercentOne, "", {p})));
    Contents(plan);
    const std::vector<double> volumes = Volumes();
    ASSERT_EQ(5u, volumes.size()) << Output();
    // Two lenses of spheres of radius 1 whose centres lie 1.5 apart: pi (4 + d)(2 - d)^2 / 12 each.
    const double lens = kPi * (4 + 1.5) * 0.25 / 12;
    EXPECT_NEAR(lens, volumes[0], 1e-6);
    EXPECT_NEAR(lens, volumes[1], 1e-6);

    // Made in the session, so that windows find them: one sphere against three, of which one clashes.
    const std::string sets = MakeDrawing("sets");
    Session(sets,
            "SPHERE\n0,0\n1\nSPHERE\n1.5,0\n1\nSPHERE\n3,0\n1\nSPHERE\n-1.5,0\n1\nZOOM\nW\n-4,-4\n6,4\n"
            "INTERFERE\nW\n-2.6,-1.2\n-0.4,1.2\n\nW\n-1.1,-1.2\n4.1,1.2\n\nN\nQUIT\n");
    const std::string one = MsgTextOr(kSolidSetsMessageGroup, kSolidSetsMsgSolidWord, "");
    const std::string many = MsgTextOr(kSolidSetsMessageGroup, kSolidSetsMsgSolidsWord, "");
    EXPECT_TRUE(Has(Output(), SolidSetsFormat(kSolidSetsMessageGroup, kSolidSetsMsgCheckingTwo, "",
                                              {"1", one, "3", many})))
        << Output();
    for (const char* p : {"0", "33", "66"})
        EXPECT_EQ(1, Count(Output(), SolidSetsFormat(kSolidSetsMessageGroup, kSolidSetsMsgPercentTwo, "", {p})));
    EXPECT_TRUE(Has(Output(), SolidSetsFormat(kSolidSetsMessageGroup, kSolidSetsMsgClashFirst, "", {"1"})));
    EXPECT_TRUE(Has(Output(), SolidSetsFormat(kSolidSetsMessageGroup, kSolidSetsMsgClashSecond, "", {"1"})));
    EXPECT_TRUE(Has(Output(), SolidSetsFormat(kSolidSetsMessageGroup, kSolidSetsMsgClashPairsTwo, "", {"1"})));
}

// MASSPROP of a 2 x 3 x 4 box and a 2 x 3 rectangle by hand, written to a file under the drawing's name;
// a side point on the plane is refused by SLICE and asked again.
TEST_F(SolidCommandsTest, MassPropertiesOfABoxAndARectangleByHand) {
    const std::string plan = MakeDrawing("block", [] {
        ApiSolid* box = ApiSolidCreate();
        ASSERT_EQ(kModelOk, ApiSolidMakeBox(box, 2, 3, 4));
        Matrix44 move;
        move.At(0, 3) = 1;
        move.At(1, 3) = 1.5;
        move.At(2, 3) = 2;
        ASSERT_EQ(kStatusOk, ApiEntityTransformBy(box, move));
        Add(box);
        Rectangle(0, 0, 2, 3);
    });
    Session(plan, "MASSPROP\nALL\n\nY\n\nQUIT\n");
    EXPECT_FALSE(Has(Output(), "Invalid input")) << Output();
    const std::string report = File(Path("block.txt"));
    ASSERT_FALSE(report.empty()) << Output();
    // The report's lines in order: the regions', then the solids'.
    const struct {
        int group, item;
        std::vector<const char*> values;
    } lines[] = {
        {587, 10, {"6.0000"}},                           // area, perimeter
        {587, 11, {"10.0000"}},
        {587, 20, {"1.0000"}},                           // centroid
        {587, 21, {"1.5000"}},
        {587, 22, {"18.0000"}},                          // moments of area about x and y, product
        {587, 23, {"8.0000"}},
        {587, 24, {"9.0000"}},
        {587, 29, {"4.5000", "1.0000 0.0000"}},          // principal: f = 0, e then c on x and y
        {587, 30, {"2.0000", "0.0000 1.0000"}},
        {575, 3, {}},                                    // the solids' heading
        {575, 5, {"24.0000"}},                           // volume
        {575, 9, {"1.0000"}},                            // centroid x, y, z
        {575, 10, {"1.5000"}},
        {575, 11, {"2.0000"}},
        {575, 12, {"200.0000"}},                         // moments of inertia about x, y, z
        {575, 13, {"160.0000"}},
        {575, 14, {"104.0000"}},
        {575, 15, {"36.0000"}},                          // products xy, yz, zx
        {575, 16, {"72.0000"}},
        {575, 17, {"48.0000"}},
        {575, 23, {"26.0000", "0.0000 0.0000 1.0000"}},  // principal moments about the centroid
        {575, 24, {"40.0000", "0.0000 1.0000 0.0000"}},
        {575, 1, {"50.0000"}},
    };
    std::size_t at = 0;
    for (const auto& l : lines) {
        SCOPED_TRACE(testing::Message() << "(" << l.group << ", " << l.item << ")");
        const std::string line = NextLine(report, &at, l.group, l.item);
        ASSERT_FALSE(line.empty()) << report;
        for (const char* v : l.values) EXPECT_TRUE(Has(line, v)) << line;
    }
    // The console shows the same report.
    std::size_t from = 0;
    EXPECT_TRUE(Has(Output(), NextLine(report, &from, 575, 12))) << Output();

    Session(plan, "SLICE\nALL\n\n0,0,1\n1,0,1\n0,1,1\n1,1,1\n1,1,3\nEND\n");
    EXPECT_EQ(1, Count(Output(), Message(kSolidSetsMessageGroup, kSolidSetsMsgOnPlane))) << Output();
    Contents(plan);
    const std::vector<double> volumes = Volumes();
    ASSERT_EQ(1u, volumes.size()) << Output();
    EXPECT_NEAR(18.0, volumes[0], 1e-9);
}

// Two boxes of 8 sharing 4: UNION leaves one solid of 12, INTERSECT one of 4, SUBTRACT (the second picked
// while the first is held) one of 4; a box in both of SUBTRACT's selections is the first's alone.
TEST_F(SolidCommandsTest, CombiningTwoOverlappingBoxes) {
    const struct {
        const char* name;
        const char* command;
        std::vector<double> volumes;
    } cases[] = {
        {"union", "UNION\nC\n0.5,0.5\n2.5,1.5\n\n", {12}},
        {"intersect", "INTERSECT\nC\n0.5,0.5\n2.5,1.5\n\n", {4}},
        {"subtract", "SUBTRACT\n0,1\n\n3,1\n\n", {4}},
        {"subtract from both", "SUBTRACT\nC\n0.5,0.5\n2.5,1.5\n\n3,1\n\n", {8, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plan = MakeDrawing(std::string("boxes_") + std::to_string(scripts_));
        Session(plan, std::string("BOX\n0,0,0\n2,2\n2\nBOX\n1,0,0\n3,2\n2\nZOOM\nW\n-1,-1\n4,4\n") + c.command +
                          "END\n");
        Contents(plan);
        const std::vector<double> volumes = Volumes();
        ASSERT_EQ(c.volumes.size(), volumes.size()) << Output();
        for (std::size_t i = 0; i < volumes.size(); ++i) EXPECT_NEAR(c.volumes[i], volumes[i], 1e-9);
    }
}

// A slice keeps the solid's volume: cut into halves whose volumes add up to it, or, where the cut fails (a
// ring cut across beside its axis), reported and left as it was.
TEST_F(SolidCommandsTest, ASliceKeepsTheVolumeWhetherItCutsOrFails) {
    const std::string plan = MakeDrawing("ring");
    Session(plan,
            "POLYLINE\n30,0\n32,0\n32,2\n30,2\nC\nBOX\n40,0,0\n42,3\n4\nZOOM\nW\n20,-5\n45,10\n"
            "REVOLVE\n32,1\n\n29,0\n29,5\n\nZOOM\nW\n20,-5\n45,10\n"
            "SLICE\nALL\n\n0,0,1\n1,0,1\n0,1,1\nB\nEND\n");
    Contents(plan);
    const std::vector<double> volumes = Volumes();
    ASSERT_GE(volumes.size(), 3u) << Output();
    double total = 0;
    for (double v : volumes) total += v;
    EXPECT_NEAR(2 * kPi * 2 * 4 + 24, total, 1e-6) << Output();
    // The box is cut at z 1 into 6 and 18 either way.
    EXPECT_NEAR(6.0, volumes[0], 1e-6);
}

// The road of a session: solids made, combined and sliced, measured into a file, saved; reopened, the same
// report. With the source-entity setting 1 the extruded circle and the revolved polyline are gone; with 0
// they stay.
TEST_F(SolidCommandsTest, ASessionOfSolidsIsSavedReopenedAndMeasuredAlike) {
    for (int setting : {1, 0}) {
        SCOPED_TRACE(setting);
        const std::string name = "road" + std::to_string(setting);
        const std::string plan = MakeDrawing(name, [setting] { SourceSetting(setting); });
        Session(plan,
                "BOX\n0,0,0\n2,3\n4\n"
                "CYLINDER\n10,0,0\n1\n5\n"
                "CIRCLE\n20,0\n2\n"
                "POLYLINE\n30,0\n32,0\n32,2\n30,2\nC\n"
                "ZOOM\nW\n-10,-10\n40,30\n"
                "EXTRUDE\n22,0\n\n3\n10\n"
                "REVOLVE\n32,1\n\n29,0\n29,5\n\n"
                "ZOOM\nW\n-10,-10\n40,30\n"
                "UNION\n0,1.5\n11,0\n\n"
                "SLICE\n21.47,0\n\n0,0,1\n1,0,1\n0,1,1\n21,0,2\n"
                "MASSPROP\nALL\n\nY\nfirst" + std::to_string(setting) + "\n"
                "END\n");
        const std::string first = File(Path("first" + std::to_string(setting) + ".txt"));
        ASSERT_FALSE(first.empty()) << Output();
        Contents(plan);
        EXPECT_EQ(3, KindCount(kModelClassSolid)) << Output();
        EXPECT_EQ(setting ? 0 : 1, ClassCount(ApiCircleClassDesc()));
        EXPECT_EQ(setting ? 0 : 1, ClassCount(ApiPolyline2dClassDesc()));
        // The cone frustum above z 1: radii 2 - tan 10 deg and 2 - 3 tan 10 deg, height 2.
        const double t = std::tan(10 * kPi / 180), r0 = 2 - t, r1 = 2 - 3 * t;
        const double frustum = kPi * 2 / 3 * (r0 * r0 + r0 * r1 + r1 * r1);
        const double union_ = 24 + 5 * kPi;
        const double ring = 2 * kPi * 2 * 4;
        const std::vector<double> volumes = Volumes();
        ASSERT_EQ(3u, volumes.size());
        EXPECT_NEAR(frustum, volumes[0], 1e-6);
        EXPECT_NEAR(union_, volumes[1], 1e-6);
        EXPECT_NEAR(ring, volumes[2], 1e-6);

        Session(plan, "MASSPROP\nALL\n\nY\nsecond" + std::to_string(setting) + "\nQUIT\n");
        EXPECT_EQ(first, File(Path("second" + std::to_string(setting) + ".txt"))) << Output();
    }
}

}  // namespace solid_commands_test
}  // namespace drafter

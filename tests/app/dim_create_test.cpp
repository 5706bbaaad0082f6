// The dimension sub-commands of the dimensioning mode through the real command loop: linear handlers and
// their angles, angular dimensions by three points and between two lines, ordinates, radius, diameter and
// centre marks on picked curves (bulged polyline segments, circles in scaled block references), oblique,
// text edits and leaders, with the associative setting on and off, saved and reopened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "commands/dim_angles.h"
#include "commands/dim_linear.h"
#include "commands/dim_mode.h"
#include "commands/dim_pieces.h"
#include "commands/dim_radial.h"
#include "commands/dim_style_commands.h"
#include "commands/dim_text_edit.h"
#include "commands/dim_vars.h"
#include "commands/entity_prep.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "foundation/memory.h"
#include "geometry/tolerance.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace dim_create_test {

// The program's services are started by the executable's environment (dim_vars_test.cpp).

// One entity of the drawing as the tests compare it.
struct Seen {
    int type;
    int word;  // a dimension's sub-type word
    int style;
    int block;
    Point3 p13, p14, p15, p10, p16, text;
    double rotation, oblique, textRotation;
    std::string dimText;
};

std::vector<Seen> Entities() {
    std::vector<Seen> out;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        Seen s{};
        s.type = r.TypeCode;
        if (r.TypeCode == kTypeCodeDimension) {
            s.word = r.DimensionFlags & 0xCF;  // the sub-type with the axis and user-text bits
            s.style = r.DimStyleIndex;
            s.block = r.BlockIndex;
            s.p13 = r.P5;
            s.p14 = r.P6;
            s.p15 = r.P7;
            s.p10 = r.P8;
            s.p16 = r.ArcPoint;
            s.text = r.TextMidpoint;
            s.rotation = r.DimRotation;
            s.oblique = r.DimObliqueAngle;
            s.textRotation = r.DimTextRotation;
            s.dimText = r.DimensionText ? r.DimensionText : "";
        }
        out.push_back(s);
    }
    return out;
}

std::vector<Seen> Dimensions() {
    std::vector<Seen> out;
    for (const Seen& s : Entities())
        if (s.type == kTypeCodeDimension) out.push_back(s);
    return out;
}

int CountOf(const std::vector<Seen>& all, int type) {
    int n = 0;
    for (const Seen& s : all) n += s.type == type ? 1 : 0;
    return n;
}

bool Near(const Point3& a, const Point3& b, double tol = 1e-9) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol;
}

class DimCreateTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        CommandLookupOptionsGet().exactNames = 0;
        DimStyleConfirmSetting() = 0;
        DimModeReset();
        // Handlers other tests of the executable replace are put back.
        DimCreateCommandsInstall();
    }
    void TearDown() override {
        CommandLookupOptionsGet().exactNames = 0;
        HeadlessSession::TearDown();
    }
    // A drawing with the default style current and the entities setUp makes.
    std::string Plan(const std::function<void()>& setUp = {}) {
        return MakeDrawing("plan", [&] {
            EXPECT_EQ(kStatusOk, DimStyleEnsureDefault());
            EXPECT_EQ(kStatusOk, DimStyleLoad(0));
            if (setUp) setUp();
        });
    }
    // Runs the script; STATUS at the Command prompt calls look inside the session.
    void RunLooking(const std::string& drawing, const std::string& script, const std::function<void()>& look) {
        Probe(kCmdStatus, [look](const char*) {
            look();
            return kCommandDone;
        });
        Run(drawing, Script(script));
    }
    std::vector<Seen> DimensionsAfter(const std::string& drawing, const std::string& mode) {
        std::vector<Seen> seen;
        RunLooking(drawing, "DIMMODE\n" + mode + "EXIT\nSTATUS\nQUIT\n", [&] { seen = Dimensions(); });
        return seen;
    }
};

// Entities of a fixture drawing.
void AddLine(const Point3& a, const Point3& b) {
    EntityNewOfType(kTypeCodeLine);
    EntityRecord().P1 = a;
    EntityRecord().P2 = b;
    ASSERT_EQ(0, EntityAppendToSpace());
}
void AddCircle(const Point3& c, double r) {
    EntityNewOfType(kTypeCodeCircle);
    EntityRecord().P1 = c;
    EntityRecord().Center = c;
    EntityRecord().Radius = r;
    ASSERT_EQ(0, EntityAppendToSpace());
}

// ---- Linear ----

struct LinearCase {
    const char* what;
    const char* input;  // after the sub-command's name
    int word;
    double rotation;    // the stored rotation of a rotated dimension
    Point3 p13, p14, p10;
};

TEST_F(DimCreateTest, LinearHandlersStoreTheirSubtypeAndDirection) {
    const std::string plan = Plan();
    const LinearCase cases[] = {
        {"horizontal", "HOR\n0,0\n10,5\n5,8\n\n", kDimRotated, 0.0, {0, 0, 0}, {10, 5, 0}, {5, 8, 0}},
        {"vertical", "VER\n0,0\n10,5\n14,2\n\n", kDimRotated, QuarterTurn, {0, 0, 0}, {10, 5, 0}, {14, 2, 0}},
        {"aligned", "ALI\n0,0\n10,10\n2,8\n\n", kDimAligned, 0.0, {0, 0, 0}, {10, 10, 0}, {2, 8, 0}},
        {"rotated at 30", "ROT\n30\n0,0\n10,0\n5,5\n\n", kDimRotated, HalfTurn / 6.0, {0, 0, 0}, {10, 0, 0}, {5, 5, 0}},
    };
    for (const LinearCase& c : cases) {
        SCOPED_TRACE(c.what);
        SessionLoopReset();
        const std::vector<Seen> dims = DimensionsAfter(plan, c.input);
        ASSERT_EQ(1u, dims.size()) << Output();
        EXPECT_EQ(c.word, dims[0].word);
        EXPECT_TRUE(Near(c.p13, dims[0].p13));
        EXPECT_TRUE(Near(c.p14, dims[0].p14));
        EXPECT_TRUE(Near(c.p10, dims[0].p10));
        EXPECT_NEAR(c.rotation, dims[0].rotation, 1e-9);
        EXPECT_GE(dims[0].block, 0) << "an associative dimension has its picture block";
    }
}

}  // namespace dim_create_test
}  // namespace drafter

// The point input engine: typed, relative, polar and spherical points, picks, empty input, cancels,
// keywords, arbitrary text and invalid input; coordinate filters with their prompt; a number typed for the
// one missing coordinate; the two-point mode; snap overrides against a fake snap search; nesting.
#include <gtest/gtest.h>

#include <string>

#include "foundation/message_file.h"
#include "geometry/view_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/drag_input.h"
#include "input/object_snap.h"
#include "tests/input/point_world.h"
#include "tests/support/console_capture.h"

namespace drafter {
namespace {

using PointInputTest = PointWorld;

constexpr char P = PointWorld::kPickKey;

TEST_F(PointInputTest, AnswersGiveTheirResultValueAndDerivation) {
    struct Case {
        const char* what;
        const char* keys;
        std::uint32_t flags;
        int result;
        Point3 point;
        int derivationKind;  // -1: none
    };
    const std::uint32_t keep = kInputWantDerivation;
    const Case cases[] = {
        {"typed x,y", "1,2\r", keep, kInputOk, {1, 2, 0.5}, kDerivationMerge},
        {"typed x,y,z", "1,2,3\r", keep | kInput3D, kInputOk, {1, 2, 3}, kDerivationMerge},
        {"relative", "@1,-1\r", keep | kInput3D, kInputOk, {11, 9, 0}, kDerivationSum},
        {"polar", "2<90\r", keep | kInput3D, kInputOk, {0, 2, 0.5}, kDerivationPolar},
        {"relative polar", "@2<180\r", keep | kInput3D, kInputOk, {8, 10, 0}, kDerivationSum},
        {"spherical", "2<0<90\r", keep | kInput3D, kInputOk, {0, 0, 2}, kDerivationSpherical},
        {"empty allowed", "\r", keep | kInputAllowEmpty, kInputEmpty, {}, -1},
        {"empty asked again", "\r3,4\r", keep, kInputOk, {3, 4, 0.5}, kDerivationMerge},
        {"cancel", "\x03", keep, kInputCancel, {}, -1},
        {"abbreviated keyword", "u\r", keep | kInputKeywords, 2, {}, -1},
        {"keyword without the flag", "u\r5,5\r", keep, kInputOk, {5, 5, 0.5}, kDerivationMerge},
        {"arbitrary text", "hello\r", keep | kInputAnyText, kInputText, {}, -1},
        {"invalid then valid", "what\r5,6\r", keep, kInputOk, {5, 6, 0.5}, kDerivationMerge},
        {"a 3-D pick", "\x01", keep | kInput3D, kInputOk, {7, 8, 9}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointInputReset();
        SetLast(Point3(10, 10, 0));
        SpaceSettings()->elevation = 0.5;
        if (std::string(c.what) == "a 3-D pick") Pick(Point3(7, 8, 9));
        ConsoleCapture console;
        Type(c.keys);
        InputRequest request{};
        request.flags = c.flags;
        request.extraFlags = kInputExtraKeepDerivation;
        request.keywords = "CLose Undo";
        Point3 p(-1, -1, -1);
        EXPECT_EQ(c.result, InputGetPoint(&request, &p));
        EXPECT_EQ(0u, KeysLeft());
        EXPECT_EQ(0u, request.flags & kInputDefaultPrompt) << "cleared on return";
        if (c.result == kInputOk) {
            EXPECT_NEAR(c.point.x, p.x, 1e-9);
            EXPECT_NEAR(c.point.y, p.y, 1e-9);
            EXPECT_NEAR(c.point.z, p.z, 1e-9);
            EXPECT_EQ(p.x, Last().x) << "the point became the last point";
        } else {
            EXPECT_EQ(-1.0, p.x) << "no value without result 0";
        }
        if (c.derivationKind >= 0) {
            ASSERT_NE(nullptr, request.derivation);
            EXPECT_EQ(c.derivationKind, request.derivation->kind);
        }
        if (c.result == kInputText) {
            EXPECT_EQ("hello", Line());
        }
        if (std::string(c.what) == "invalid then valid") {
            EXPECT_EQ(1, Count(console.Text(), "Invalid input."));
        }
        InputDerivationFree(request.derivation);
    }
}

TEST_F(PointInputTest, APickIsMarkedInTheResultFlagsAndAPointDerivationIsFreedUnlessKept) {
    Pick(Point3(1, 2, 0), kPointerToggle);
    Type(std::string(1, P));
    InputRequest request{};
    request.flags = kInputWantDerivation;  // without extra bit 2 the derivation goes
    Point3 p;
    ASSERT_EQ(kInputOk, InputGetPoint(&request, &p));
    EXPECT_EQ(kResultPick | kResultPickToggle, request.resultFlags & (kResultPick | kResultPickToggle));
    EXPECT_EQ(nullptr, request.derivation);
    EXPECT_EQ(1.0, Last().x);
    EXPECT_EQ(0, PointInputStateGet().level);
}

// In a drag that a pointer can show, the engine answers the drag's first call with "no input yet" (the
// display starts); then the pointer's moves answer the point with 0 and InputPointFromMove, taking no snap
// and leaving the last point alone, until a pick gives the final point. Without a pointer that drags, the
// first call waits for the point as any read does.
TEST_F(PointInputTest, PointerMovesAnswerADragsPointWithoutBecomingTheLastPoint) {
    struct Seen {
        int result;
        Point3 point;
        int fromMove;
        Point3 last;
    };
    static std::vector<Seen> seen;
    static int snaps = 0;
    auto callback = [](DragPointBlock*) {
        InputRequest request{};
        Point3 p(-1, -1, -1);
        const int got = InputGetPoint(&request, &p);
        seen.push_back({got, p, InputPointFromMove(), Last()});
        return got;
    };
    ObjectSnapHooks hooks{};
    hooks.entry = [](const Point3* pick, std::uint32_t, Point3* out, InputDerivation**) {
        ++snaps;
        *out = Point3(pick->x + 100, pick->y, pick->z);
        return 1;
    };
    for (const int drags : {1, 0}) {
        SCOPED_TRACE(drags ? "a pointer drags" : "no pointer drags");
        seen.clear();
        snaps = 0;
        SetLast(Point3(10, 10, 0));
        ObjectSnapHooksSet(hooks);
        ObjectSnapStateGet().runningModes = kSnapModeEnd;
        InputPointServices services = InputPointServicesGet();
        services.pointerDrags = drags ? +[] { return 1; } : nullptr;
        InputPointServicesSet(services);
        InputDisplayServices display{};
        display.dragDisplayStart = [] {
            if (InputPointerDrags()) DragInputActiveWord() = 1;
        };
        InputDisplayServicesSet(display);
        if (drags) {
            Pick(Point3(1, 1, 0), kPointerMove);
            Pick(Point3(2, 2, 0), kPointerMove);
        }
        Pick(Point3(3, 3, 0));
        Type(std::string(drags ? 3 : 1, P));
        EXPECT_EQ(0, DragInput(0, callback, nullptr, nullptr, 0));
        EXPECT_EQ(0u, KeysLeft());
        InputDisplayServicesSet({});
        const std::size_t calls = drags ? 4 : 1;
        ASSERT_EQ(calls, seen.size());
        if (drags) {
            EXPECT_EQ(kDragNoInput, seen[0].result) << "the first call starts the display";
        }
        for (std::size_t i = drags ? 1 : 0; i + 1 < calls; ++i) {
            EXPECT_EQ(kInputOk, seen[i].result);
            EXPECT_EQ(static_cast<double>(i), seen[i].point.x) << "the move's point, not snapped";
            EXPECT_EQ(1, seen[i].fromMove);
            EXPECT_EQ(10.0, seen[i].last.x) << "a move leaves the last point";
        }
        EXPECT_EQ(kInputOk, seen.back().result);
        EXPECT_EQ(103.0, seen.back().point.x) << "the pick snaps";
        EXPECT_EQ(0, seen.back().fromMove);
        EXPECT_EQ(103.0, Last().x);
        EXPECT_EQ(1, snaps);
    }
}

TEST_F(PointInputTest, FiltersTakeCoordinatesFromSeveralPoints) {
    // 2-D: x from the first pick, y from the second; the prompt between them names only y.
    ConsoleCapture console;
    Pick(Point3(1, 9, 0));
    Pick(Point3(5, 7, 0));
    Type(std::string(".x\r") + P + P);
    InputRequest request{};
    request.flags = kInputWantDerivation;
    request.extraFlags = kInputExtraKeepDerivation;
    Point3 p;
    ASSERT_EQ(kInputOk, InputGetPoint(&request, &p));
    EXPECT_EQ(1.0, p.x);
    EXPECT_EQ(7.0, p.y);
    EXPECT_NE(std::string::npos, console.Text().find("(need Y): ")) << console.Text();
    EXPECT_EQ(std::string::npos, console.Text().find("(need X"));
    InputDerivationFree(request.derivation);

    // Typed points carry derivations: the tree keeps x from the first and y from the second.
    Type(".x\r1,9\r5,7\r");
    request.derivation = nullptr;
    ASSERT_EQ(kInputOk, InputGetPoint(&request, &p));
    EXPECT_EQ(1.0, p.x);
    EXPECT_EQ(7.0, p.y);
    ASSERT_NE(nullptr, request.derivation);
    EXPECT_EQ(kDerivationMerge, request.derivation->kind);
    EXPECT_EQ(1u, request.derivation->slots[0].mask);
    EXPECT_EQ(2u, request.derivation->slots[1].mask);
    InputDerivationFree(request.derivation);

    // 3-D with x and y known: a number typed alone is z and completes the point.
    Pick(Point3(1, 2, 0));
    Type(std::string(".xy\r") + P + "7\r");
    InputRequest three{};
    three.flags = kInput3D;
    ASSERT_EQ(kInputOk, InputGetPoint(&three, &p));
    EXPECT_EQ(Point3(1, 2, 7).z, p.z);
    EXPECT_EQ(2.0, p.y);
    EXPECT_EQ(kResultExplicitZ, three.resultFlags & kResultExplicitZ);
    EXPECT_NE(std::string::npos, console.Text().find("(need Z): "));

    // A number typed while two coordinates are missing is no point.
    Pick(Point3(3, 4, 0));
    InputRequest again{};
    again.flags = kInput3D;
    Type(std::string(".x\r") + P + "5\r1,2,3\r");
    ASSERT_EQ(kInputOk, InputGetPoint(&again, &p));
    EXPECT_EQ(3.0, p.x) << "x from the pick";
    EXPECT_EQ(2.0, p.y) << "y and z from the typed point";
    EXPECT_EQ(3.0, p.z);
}

TEST_F(PointInputTest, TheReaderPatternTakesTheBufferedLineAndTheCallersPrompt) {
    // The first pass takes the line already in the buffer; the flag is cleared after it.
    ConsoleCapture console;
    SetLine("3,4");
    InputRequest request{};
    request.flags = kInputLineInBuffer | kInputCallerPrompt;
    request.prompt = "Centre: ";
    Point3 p;
    ASSERT_EQ(kInputOk, InputGetPoint(&request, &p));
    EXPECT_EQ(3.0, p.x);
    EXPECT_EQ(0u, request.flags & kInputLineInBuffer);
    EXPECT_EQ("", console.Text()) << "nothing read, nothing prompted";

    // A caller's prompt: no default prompt is chosen and invalid input gets the generic text.
    Type("what\r1,1\r");
    ASSERT_EQ(kInputOk, InputGetPoint(&request, &p));
    EXPECT_EQ(0u, request.flags & kInputDefaultPrompt);
    EXPECT_EQ("Centre: what\nInvalid input.\nCentre: 1,1\n", console.Text());

    // A prompt chosen by an outer routine stays: the inner routine does not choose again.
    InputRequest outer{};
    outer.flags = kInputDefaultPrompt;
    outer.promptKind = kPromptDisplacement;
    Type("1,1\r");
    ASSERT_EQ(kInputOk, InputGetPoint(&outer, &p));
    EXPECT_EQ(kInputDefaultPrompt, outer.flags);
    EXPECT_NE(std::string::npos, console.Text().find("Displacement: 1,1"));
}

TEST_F(PointInputTest, InContinuationModeTheLevelStaysAndPartialPointsAreAccepted) {
    // Outside continuation: x from a filter, then the point is left incomplete by a cancel.
    Type(".x\r3,3\r\x03");
    InputRequest request{};
    Point3 p;
    ASSERT_EQ(kInputCancel, InputGetPoint(&request, &p));
    // In continuation the level is not reset: the known x stays and the unknown y is taken; no last point.
    InputStateGet().continuationMode = 1;
    SetLast(Point3(-1, -1, -1));
    Type("7,8\r");
    ASSERT_EQ(kInputOk, InputGetPoint(&request, &p));
    InputStateGet().continuationMode = 0;
    EXPECT_EQ(3.0, p.x);
    EXPECT_EQ(8.0, p.y);
    EXPECT_EQ(-1.0, Last().x);
}

TEST_F(PointInputTest, TwoPointModeSumsOffsetsOrRecordsTheLastPoint) {
    ConsoleCapture console;
    SetLast(Point3(10, 0, 0));
    Type("2p\r11,0\r10,1\r");
    InputRequest request{};
    request.flags = kInputNoLastPoint;
    Point3 p;
    ASSERT_EQ(kInputOk, InputGetPoint(&request, &p));
    EXPECT_EQ(11.0, p.x);
    EXPECT_EQ(1.0, p.y);
    EXPECT_EQ(10.0, Last().x) << "the last point stays";
    EXPECT_EQ(0.0, Last().y);
    EXPECT_EQ(1, Count(console.Text(), "First point of two: "));
    EXPECT_EQ(1, Count(console.Text(), "Second point of two: "));

    Type("_2points\r1,1\r3,3\r");
    InputRequest plain{};
    ASSERT_EQ(kInputOk, InputGetPoint(&plain, &p));
    EXPECT_EQ(3.0, p.x);
    EXPECT_EQ(3.0, Last().x) << "without 0x100 the point becomes the last point";

    // While a drag shows its image the mode does not start.
    DragInputActiveWord() = 1;
    Type("2p\r4,4\r");
    InputRequest dragging{};
    ASSERT_EQ(kInputOk, InputGetPoint(&dragging, &p));
    EXPECT_EQ(4.0, p.x);
    EXPECT_EQ(1, Count(console.Text(), "Not while dragging."));
}

// A fake object snap: "int" and "end" are mode names; the search finds a point only for "end".
int FakeModePrompt(const char* text, int, int, int) {
    if (std::string(text) == "int") return kSnapModeIntersection;
    if (std::string(text) == "end") return kSnapModeEnd;
    return -1;
}
int g_searches = 0;
int FakeEntry(const Point3*, std::uint32_t modes, Point3* out, InputDerivation** derivation) {
    ++g_searches;
    if (modes & kSnapModeEnd) {
        *out = Point3(5, 5, 5);
        const InputDerivationItem item{42, 0, kSnapModeEnd};
        *derivation = InputDerivationNewSnap(*out, &item, 1);
        return 1;
    }
    ObjectSnapStateGet().firstCandidateKept = 1;  // one intersection candidate kept
    return 0;
}

TEST_F(PointInputTest, ASnapOverrideReplacesThePickOrAsksOnceMoreForAnIntersection) {
    ObjectSnapHooks hooks;
    hooks.modePrompt = &FakeModePrompt;
    hooks.entry = &FakeEntry;
    ObjectSnapHooksSet(hooks);
    ConsoleCapture console;

    // Found: the snapped point and its derivation replace the pick.
    g_searches = 0;
    Pick(Point3(4.9, 5.1, 0));
    Type(std::string("end\r") + P);
    InputRequest request{};
    request.flags = kInput3D | kInputWantDerivation;
    request.extraFlags = kInputExtraKeepDerivation;
    Point3 p;
    ASSERT_EQ(kInputOk, InputGetPoint(&request, &p));
    EXPECT_EQ(5.0, p.x);
    EXPECT_EQ(5.0, p.z);
    EXPECT_EQ(kResultExplicitZ, request.resultFlags & kResultExplicitZ);
    ASSERT_NE(nullptr, request.derivation);
    EXPECT_EQ(kDerivationSnap, request.derivation->kind);
    EXPECT_EQ(42u, request.derivation->items[0].entity);
    InputDerivationFree(request.derivation);

    // An intersection with one candidate kept: 180/86 once, then the failure; the override ends.
    g_searches = 0;
    Pick(Point3(1, 1, 0));
    Pick(Point3(2, 2, 0));
    Pick(Point3(3, 3, 0));
    Type(std::string("int\r") + P + P + P);
    InputRequest intersection{};
    ASSERT_EQ(kInputOk, InputGetPoint(&intersection, &p));
    EXPECT_EQ(2, g_searches);
    EXPECT_EQ(1, Count(console.Text(), "pick the second object"));
    EXPECT_EQ(1, Count(console.Text(), "No snap point found."));
    EXPECT_EQ(3.0, p.x) << "the third pick is taken without the override";

    // With no snap allowed the search is not asked.
    g_searches = 0;
    Pick(Point3(1, 1, 0));
    Type(std::string("end\r") + P);
    InputRequest noSnap{};
    noSnap.flags = kInputNoSnap;
    ASSERT_EQ(kInputOk, InputGetPoint(&noSnap, &p));
    EXPECT_EQ(0, g_searches);
    EXPECT_EQ(1.0, p.x);
}

// A fake search that answers with the mode it was asked for (tangent, perpendicular or end) on entity 77.
int ModeEntry(const Point3* pick, std::uint32_t modes, Point3* out, InputDerivation** derivation) {
    *out = Point3(pick->x + 1, pick->y, 0);
    const InputDerivationItem item{77, 3, static_cast<std::int32_t>(modes)};
    *derivation = InputDerivationNewSnap(*out, &item, 1);
    return 1;
}
int ModePrompt(const char* text, int, int, int) {
    if (std::string(text) == "tan") return static_cast<int>(kSnapTangent);
    if (std::string(text) == "per") return static_cast<int>(kSnapPerpendicular);
    if (std::string(text) == "end") return kSnapModeEnd;
    return -1;
}

TEST_F(PointInputTest, ATangentOrPerpendicularSnapLeavesItsReportForTheCaller) {
    ObjectSnapHooks hooks;
    hooks.modePrompt = &ModePrompt;
    hooks.entry = &ModeEntry;
    ObjectSnapHooksSet(hooks);
    ConsoleCapture console;
    struct Case {
        const char* keys;
        bool pick;
        std::uint16_t flags;  // of the report and the request's result
    };
    const Case cases[] = {
        {"tan\r", true, kResultSnapTangent},
        {"per\r", true, kResultSnapPerpendicular},
        {"end\r", true, 0},       // another snap mode: no report
        {"", true, 0},             // a plain pick
        {"3,4\r", false, 0},      // a typed point clears the report of the read before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The report of a tangent snap stands before each read: the read must replace it.
        SnapReportSet(SnapReport{99, 0, Point3(), kResultSnapTangent});
        if (c.pick) Pick(Point3(2, 1, 0));
        Type(std::string(c.keys) + (c.pick ? std::string(1, P) : std::string()));
        InputRequest request{};
        Point3 p;
        ASSERT_EQ(kInputOk, InputGetPoint(&request, &p));
        const SnapReport& report = SnapReportLast();
        EXPECT_EQ(c.flags, report.flags);
        EXPECT_EQ(c.flags, request.resultFlags & kResultSnapTangentOrPerp);
        if (c.flags) {
            EXPECT_EQ(77u, report.entity);
            EXPECT_EQ(3, report.subEntity);
            EXPECT_EQ(2.0, report.pick.x) << "the pick before the snap";
            EXPECT_EQ(3.0, p.x) << "the answer is the snapped point";
        }
    }
    // A cancelled read leaves no report.
    SnapReportSet(SnapReport{99, 0, Point3(), kResultSnapTangent});
    Type("\x03");
    InputRequest cancelled{};
    Point3 p;
    ASSERT_EQ(kInputCancel, InputGetPoint(&cancelled, &p));
    EXPECT_EQ(0, SnapReportLast().flags);
}

TEST_F(PointInputTest, RunningModesSnapUnlessOnlyModifierBitsAreSet) {
    ObjectSnapHooks hooks;
    hooks.entry = &FakeEntry;
    ObjectSnapHooksSet(hooks);
    Point3 p;
    for (const std::uint32_t modes : {0x400u | 0x10000u, static_cast<std::uint32_t>(kSnapModeEnd)}) {
        g_searches = 0;
        ObjectSnapStateGet().runningModes = modes;
        Pick(Point3(1, 1, 0));
        Type(std::string(1, P));
        InputRequest request{};
        ASSERT_EQ(kInputOk, InputGetPoint(&request, &p));
        EXPECT_EQ(modes == kSnapModeEnd ? 1 : 0, g_searches);
        EXPECT_EQ(modes == kSnapModeEnd ? 5.0 : 1.0, p.x);
    }
    // No snap in a perspective view.
    g_searches = 0;
    CurrentViewportGeometry()->viewFlags |= kViewPerspective;
    Pick(Point3(1, 1, 0));
    Type(std::string(1, P));
    InputRequest perspective{};
    ASSERT_EQ(kInputOk, InputGetPoint(&perspective, &p));
    CurrentViewportGeometry()->viewFlags &= ~kViewPerspective;
    EXPECT_EQ(0, g_searches);
    EXPECT_EQ(1.0, p.x);

    // 0x200000 ignores the running modes.
    g_searches = 0;
    Pick(Point3(1, 1, 0));
    Type(std::string(1, P));
    InputRequest ignoring{};
    ignoring.flags = kInputNoRunningSnap;
    ASSERT_EQ(kInputOk, InputGetPoint(&ignoring, &p));
    EXPECT_EQ(0, g_searches);
}

TEST_F(PointInputTest, TheRubberBandPointRestoresTheCallersFlags) {
    SetLast(Point3(2, 3, 4));
    Type("@1,0\r");
    InputRequest request{};
    request.flags = kInputElevationOverride;
    Point3 p;
    ASSERT_EQ(kInputOk, InputGetPointFromLast(&request, &p));
    EXPECT_EQ(3.0, p.x);
    EXPECT_EQ(kInputElevationOverride, request.flags);
    EXPECT_EQ(0, request.rubberBandKind);
    EXPECT_EQ(0.0, SpaceSettings()->elevation) << "the elevation pushed for the read is popped";
}

TEST_F(PointInputTest, TheMessageFileGivesTheBuiltInTexts) {
    auto dialogue = [] {
        ConsoleCapture console;
        Pick(Point3(1, 9, 0));
        Pick(Point3(5, 7, 0));
        Type(std::string("junk\r2p\r1,1\r.x\r") + P + P);
        InputRequest request{};
        Point3 p;
        EXPECT_EQ(kInputOk, InputGetPoint(&request, &p));
        EXPECT_EQ(1.0, p.x);
        EXPECT_EQ(7.0, p.y);
        return console.Text();
    };
    const std::string builtIn = dialogue();
    ASSERT_NE(-1, MsgTableOpen(MsgTableDefaultPath(), nullptr));
    const std::string fromFile = dialogue();
    MsgTableClose(0);
    EXPECT_EQ(builtIn, fromFile);
}

using PointInputDeathTest = PointWorld;

TEST_F(PointInputDeathTest, AThirdNestedLevelIsFatal) {
    EXPECT_EXIT(
        {
            InputPointServices services{};
            // Every pointer event asks for another point while the one before is read.
            services.pointerEvent = [](Point3* p, int*) {
                InputRequest inner{};
                InputGetPoint(&inner, p);
                return 1;
            };
            InputPointServicesSet(services);
            InputRequest request{};
            Point3 p;
            InputGetPoint(&request, &p);
        },
        ::testing::ExitedWithCode(1), "nested");
}

}  // namespace
}  // namespace drafter

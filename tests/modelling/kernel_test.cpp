// The kernel session over Open CASCADE: start and end, status reports, the busy poll, the trap block, and
// the body operations (booleans, transforms, copies, joins, wires from points).
#include "modelling/kernel/kernel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/registry_names.h"
#include "foundation/service_hub.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"
#include "modelling/display/body_queries.h"
#include "modelling/entities/model_startup.h"
#include "tests/foundation/registry_test_support.h"
#include "tests/modelling/kernel_probe.h"
#include "tests/support/console_capture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Set in address sanitizer builds, where the leak checker's interface is available; the leak test
// at the end is compiled under it.
#define KERNEL_TEST_LSAN 1
#endif

namespace drafter {
namespace kernel_test {

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa". Tests compare with 1 to show that a message was printed and not repeated.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// As the break hook this reports a user break at every check, until the hook is set back to null.
int BreakAlways() {
    return 1;
}

Matrix44 Translation(double x, double y, double z) {
    // A default matrix leaves points where they are, and the three entries below add the move:
    // Translation(10, 0, 0) takes x = 2 to x = 12.
    Matrix44 m;
    m.At(0, 3) = x;
    m.At(1, 3) = y;
    m.At(2, 3) = z;
    return m;
}

// Runs each test in a kernel session of its own. Bodies passed to Keep are deleted at the end; one
// that an operation consumes must not stay in the list, or it would be deleted twice.
class KernelSession : public testing::Test {
protected:
    void SetUp() override {
        // Settings, seam, forced failure and break hook are process-wide, so whatever an earlier
        // test left is cleared before the start.
        KernelSessionEnd();
        CsgKernelInstall(nullptr);
        KernelStartupFailStepSet(0);
        SetCheckUserBreakHook(nullptr);
        KernelStartup();
        // A fatal failure here makes the test framework skip the test body, so no test runs on a
        // kernel that did not start.
        ASSERT_EQ(1, KernelStarted());
    }
    void TearDown() override {
        // Bodies are deleted while the session is still running, before KernelSessionEnd below.
        for (KernelBody* body : owned_) KernelDeleteEntity(KernelBodyEntity(body));
        // A test that stopped at a failed assertion may have left its hook installed.
        SetCheckUserBreakHook(nullptr);
        KernelSessionEnd();
    }
    // The box (-2, -2, 0) to (2, 2, 2).
    KernelBody* Box() {
        KernelBody* box = nullptr;
        // The box is made about the origin, so z runs from -1 to 1; the move by 1 brings it to 0
        // to 2.
        EXPECT_EQ(kModelOk, KernelMakeBox(4, 4, 2, &box));
        EXPECT_EQ(kModelOk, KernelTransformBody(box, Translation(0, 0, 1)));
        return box;
    }
    // The sphere is centred on the origin, so its upper half lies inside Box() and its lower half
    // outside. The caller must keep the result or pass it to an operation that consumes it.
    KernelBody* Sphere(double r = 1.0) {
        KernelBody* sphere = nullptr;
        EXPECT_EQ(kModelOk, KernelMakeSphere(r, &sphere));
        return sphere;
    }
    KernelBody* Wire(std::vector<Point3> points) {
        KernelBody* wire = nullptr;
        // Null bulges make every segment straight. The result is not kept automatically, because
        // some tests hand it to a join that consumes it.
        EXPECT_EQ(kModelOk,
                  KernelWireFromPoints(static_cast<int>(points.size()), points.data(), nullptr, &wire));
        return wire;
    }
    // Deleted by TearDown.
    KernelBody* Keep(KernelBody* body) {
        // Null is skipped, so a result that may be empty can be passed without a check. The order
        // of calls matters to tests that read owned_ by index.
        if (body) owned_.push_back(body);
        return body;
    }
    std::vector<KernelBody*> owned_;
};

// --- Session --------------------------------------------------------------------------------------------

TEST_F(KernelSession, AFailedStartStepIsReportedOnceAndTheNextCallStartsAgain) {
    struct Row {
        int step;
        const char* message;
    };
    // One row for each start step that can be made to fail, with a part of the message that step
    // prints.
    const Row rows[] = {
        {1, "could not be started"}, {2, "output could not be set up"}, {3, "start-up check"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        // SetUp has already started the kernel and a repeated start does nothing, so the session
        // must end before a failing start can be tried.
        KernelSessionEnd();
        KernelStartupFailStepSet(row.step);
        {
            // This capture ends with its block, so the text of the failed start does not mix with
            // that of the retry below.
            ConsoleCapture console;
            KernelStartup();
            EXPECT_EQ(0, KernelStarted());
            EXPECT_EQ(1u, Count(console.Text(), row.message));
            EXPECT_EQ(1u, Count(console.Text(), "Error 1006: start step refused"));
        }
        // A failed start must not leave the seam installed, or the geometry library would call a
        // kernel that is not running.
        EXPECT_EQ(nullptr, CsgKernelCurrent());
        KernelStartupFailStepSet(0);
        ConsoleCapture console;
        KernelStartup();
        EXPECT_EQ(1, KernelStarted());
        EXPECT_NE(nullptr, CsgKernelCurrent());
        // A start that succeeds prints nothing, even straight after a failed one.
        EXPECT_EQ("", console.Text());
    }
}

// The transfer file's name is copied at the start, because the file must still be looked up after
// the session that named it has ended.
TEST_F(KernelSession, StartsOnceAndTheEndRemovesTheTransferFileAndTheSeam) {
    const std::string path = KernelTransferFilePath();
    ASSERT_FALSE(path.empty());
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    // The mask strips the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    // The setting serves as a marker: a second start that set the session up again would put it
    // back to 0, the value a new session has.
    KernelSettingSet("logging", 1);
    KernelStartup();  // a repeat changes nothing
    EXPECT_EQ(path, KernelTransferFilePath());
    EXPECT_EQ(1, KernelSettingGet("logging"));
    EXPECT_EQ(kModelFailed, KernelSettingSet("no such setting", 1));
    KernelSettingSet("logging", 0);

    KernelEnsureStarted();
    ObjectBase* component = ModelComponentObject();
    ASSERT_NE(nullptr, component);
    // A second call must find the component of the first and not make another, so the pointers are
    // compared.
    KernelEnsureStarted();
    EXPECT_EQ(component, ModelComponentObject());

    KernelSessionEnd();
    EXPECT_EQ(0, KernelStarted());
    // stat has to fail now, which shows that the file is gone.
    EXPECT_NE(0, stat(path.c_str(), &info));
    EXPECT_EQ(nullptr, CsgKernelCurrent());
    EXPECT_EQ(nullptr, ModelComponentObject());
    // A new session starts afresh.
    KernelStartup();
    EXPECT_EQ(1, KernelStarted());
    EXPECT_EQ(0, KernelSettingGet("logging"));
}

// A tool service that records the components it is given.
class RecordingTool : public ToolService {
public:
    int Run(void*) override { return 0; }
    ObjectBase* Query(int, int) override { return nullptr; }
    ToolQueryWords Words(const ObjectBase*) const override { return ToolQueryWords{}; }
    // Components are recorded in the order of the calls, so the added and removed lists can be
    // compared as a whole, with repeats showing up as extra entries.
    int Add(ObjectBase* component) override {
        added.push_back(component);
        return 1;
    }
    int Remove(ObjectBase* component) override {
        removed.push_back(component);
        return 1;
    }
    std::vector<ObjectBase*> added, removed;
};

// Has its own fixture because the test needs a started service registry. It does not go through
// the set-up of KernelSession, so the test ends any earlier session itself.
class KernelWithRegistry : public registry_test::StartedRegistry {};

TEST_F(KernelWithRegistry, TheComponentGoesToTheToolServiceOnceAndLeavesAtTheEnd) {
    KernelSessionEnd();
    RecordingTool tool;
    // The registry is given the address of a local object, so the entry has to be removed before
    // the test returns.
    ServiceRegistryGet()->AddText(kToolServiceName, &tool, nullptr);
    KernelEnsureStarted();
    KernelEnsureStarted();
    ASSERT_EQ(1u, tool.added.size());
    EXPECT_EQ(ModelComponentObject(), tool.added[0]);
    EXPECT_EQ(1, KernelStarted());
    // The session ends while the tool is still registered, since the component is taken out
    // through that service.
    KernelSessionEnd();
    EXPECT_EQ(tool.added, tool.removed);
    EXPECT_EQ(nullptr, ModelComponentObject());
    ServiceRegistryGet()->RemoveText(kToolServiceName);
}

TEST_F(KernelSession, StatusOkReportsFailuresWithTheirRecord) {
    // The record is set once and printed by two of the rows below, so reporting a status must
    // leave it in place.
    KernelErrorRecordSet(kKernelRaised, "bad curve");
    struct Row {
        std::int32_t code;
        const char* text;
        int result;
        const char* printed;
    };
    // Success gives 1 and prints nothing, and an interruption gives 0 but stays silent. A null
    // text still produces its empty line, and a code without a record is reported by number.
    const Row rows[] = {
        {0, "ignored", 1, ""},
        {kKernelInterrupted, "ignored", 0, ""},
        {kKernelRaised, "Cannot do it.", 0, "Cannot do it.\nModeller: Error 1001: bad curve\n"},
        {kKernelRaised, nullptr, 0, "\nModeller: Error 1001: bad curve\n"},
        {4242, nullptr, 0, "\nModeller error 4242.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        ConsoleCapture console;
        EXPECT_EQ(row.result, KernelStatusOk(KernelStatus{row.code, 0}, row.text));
        EXPECT_EQ(row.printed, console.Text());
    }
}

// Covers three states in order: not busy, where the hook is not consulted; busy with the spinner,
// ended by a break; and busy without it, ended by a request.
TEST_F(KernelSession, ThePollSpinsWhileBusyAndABreakOrARequestInterruptsOnce) {
    ConsoleCapture console;
    EXPECT_EQ(0, KernelInterruptPoll());  // not busy
    SetCheckUserBreakHook(&BreakAlways);
    EXPECT_EQ(0, KernelInterruptPoll());  // still not busy: no break asked
    SetCheckUserBreakHook(nullptr);
    EXPECT_EQ("", console.Text());

    KernelBusyBegin(1);
    // Eight polls draw two spinner frames, so not every poll prints. Each frame is followed by a
    // backspace, which lets the next one overwrite it.
    for (int tick = 1; tick <= 8; ++tick) EXPECT_EQ(0, KernelInterruptPoll());
    EXPECT_EQ("Working... /\b-\b", console.Text());
    SetCheckUserBreakHook(&BreakAlways);
    EXPECT_EQ(1, KernelInterruptPoll());
    KernelBusyEnd();
    EXPECT_EQ("Working... /\b-\b*Interrupted*\n", console.Text());  // printing ends with the break

    SetCheckUserBreakHook(nullptr);
    KernelBusyBegin(0);
    // A request is used up by the poll that reports it: the first poll returns 1 and clears it,
    // and the next returns 0 although the kernel is still busy.
    KernelInterruptRequestSet(1);
    EXPECT_EQ(1, KernelInterruptPoll());
    EXPECT_EQ(0, KernelInterruptRequested());
    EXPECT_EQ(0, KernelInterruptPoll());
    KernelBusyEnd();

    // A request still pending at a reset is dropped, so it cannot interrupt later work.
    KernelInterruptRequestSet(1);
    KernelResetCallback(nullptr);
    EXPECT_EQ(0, KernelInterruptRequested());
}

TEST_F(KernelSession, TheTrapBlockTurnsWhatTheKernelRaisesIntoStatuses) {
    // The record joins the name given to the trap, the exception's type and its message, which is
    // how a report tells the operation that failed.
    KernelStatus status =
        KernelTrap("raise", [](KernelStatus*) { kernel_probe::RaiseKernelFailure("no way"); });
    EXPECT_EQ(kKernelRaised, status.code);
    EXPECT_STREQ("raise: Standard_ConstructionError: no way", KernelErrorRecordText(kKernelRaised));
    status = KernelTrap("memory", [](KernelStatus*) { throw std::bad_alloc(); });
    EXPECT_EQ(kKernelNoMemory, status.code);
    // An int is no exception class, so it can be caught only by a handler for everything else.
    status = KernelTrap("other", [](KernelStatus*) { throw 7; });
    EXPECT_EQ(kKernelUnknownFault, status.code);
    int ran = 0;
    status = KernelTrap("fine", [&](KernelStatus*) { ++ran; });
    EXPECT_EQ(kKernelOk, status.code);
    EXPECT_EQ(1, ran);

    // A real builder raising: a frame whose axes are parallel.
    KernelBody* box = Keep(Box());
    const Point3 origin;
    const Vector3 x(1, 0, 0);
    double out[6];
    // With x given for both axes no third direction can be derived, and the kernel raises while
    // the frame is built. The test checks the start of the record and leaves the exact failure
    // type open.
    EXPECT_EQ(kModelFailed, KernelBodyBoxInFrame(box, &origin, &x, &x, out));
    EXPECT_NE(nullptr, std::strstr(KernelErrorRecordText(kKernelRaised), "box in frame: Standard_"));
    const Vector3 y(0, 1, 0);
    // The third axis is y cross x, which is -z. The box runs from 0 to 2 along z, hence from -2 to
    // 0 along that axis, so its upper end out[5] is 0.
    EXPECT_EQ(kModelOk, KernelBodyBoxInFrame(box, &origin, &y, &x, out));  // y, x, -z frame
    EXPECT_NEAR(-2.0, out[0], 1e-6);
    EXPECT_NEAR(-2.0, out[2], 1e-6);
    EXPECT_NEAR(0.0, out[5], 1e-6);
}

// --- Booleans -------------------------------------------------------------------------------------------

TEST_F(KernelSession, BooleansOfABoxAndASphereHaveTheExpectedVolumes) {
    // A unit sphere has volume 4/3 pi, so half is about 2.094. The box is 4 x 4 x 2 = 32, which
    // makes the union about 34.094 and the box less the sphere about 29.906.
    const double half = 2.0 * HalfTurn / 3.0;  // half the unit sphere
    struct Row {
        int type;
        bool sphereIsBlank;
        double volume;
    };
    const Row rows[] = {{kCsgOpUnion, false, 32.0 + half},
                        {kCsgOpIntersect, false, half},
                        {kCsgOpSubtract, true, half},
                        {kCsgOpSubtract, false, 32.0 - half}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type * 10 + row.sphereIsBlank);
        KernelBody* box = Box();
        KernelBody* sphere = Sphere();
        // Subtraction takes the tool from the blank, so the roles matter: with the sphere as blank
        // the box removes its upper half and the lower half is left.
        KernelBody* blank = row.sphereIsBlank ? sphere : box;
        KernelBody* tool = row.sphereIsBlank ? box : sphere;
        ConsoleCapture console;
        ASSERT_EQ(kModelOk, KernelBoolean(row.type, &tool, &blank));
        // A boolean that succeeds consumes the tool and nulls the caller's pointer; the result
        // comes back through blank. That is why the result is kept here and the operands were not.
        EXPECT_EQ(nullptr, tool);
        ASSERT_NE(nullptr, blank);
        Keep(blank);
        EXPECT_NEAR(row.volume, kernel_probe::Volume(blank), 1e-6);
        EXPECT_EQ(kModelOk, KernelBodyCheck(blank));
        EXPECT_EQ(0u, Count(console.Text(), "failed"));
    }
}

TEST_F(KernelSession, ADisjointIntersectionLeavesNothing) {
    KernelBody* blank = Box();
    KernelBody* tool = Sphere();
    // The sphere now spans x = 9 to 11 while the box ends at x = 2. An empty result counts as
    // success, with both pointers null and nothing left to delete.
    ASSERT_EQ(kModelOk, KernelTransformBody(tool, Translation(10, 0, 0)));
    ConsoleCapture console;
    EXPECT_EQ(kModelOk, KernelBoolean(kCsgOpIntersect, &tool, &blank));
    EXPECT_EQ(nullptr, blank);
    EXPECT_EQ(nullptr, tool);
}

TEST_F(KernelSession, NullOperandsFollowTheRulesOfEachBoolean) {
    enum Ends { kNull, kTheTool, kTheBlank };
    struct Row {
        int type;
        bool tool;
        bool blank;
        Ends result;
    };
    // A missing operand acts as an empty body: a union returns the one that is there, an
    // intersection is empty, and a subtraction returns the blank unless that is missing.
    const Row rows[] = {
        {kCsgOpUnion, false, true, kTheBlank}, {kCsgOpUnion, true, false, kTheTool},
        {kCsgOpUnion, false, false, kNull},    {kCsgOpIntersect, true, false, kNull},
        {kCsgOpIntersect, false, true, kNull}, {kCsgOpSubtract, false, true, kTheBlank},
        {kCsgOpSubtract, true, false, kNull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.type << row.tool << row.blank);
        KernelBody* tool = row.tool ? Sphere() : nullptr;
        KernelBody* blank = row.blank ? Sphere(2.0) : nullptr;
        // The pointers are noted because the call changes both variables. They are compared and
        // not followed, since the body behind one may have been deleted.
        KernelBody* const toolWas = tool;
        KernelBody* const blankWas = blank;
        EXPECT_EQ(kModelOk, KernelBoolean(row.type, &tool, &blank));
        EXPECT_EQ(nullptr, tool);
        // The surviving operand must come back as the same body, not as a copy.
        EXPECT_EQ(row.result == kNull ? nullptr : row.result == kTheTool ? toolWas : blankWas, blank);
        Keep(blank);  // what was dropped has been deleted (the leak check sees it otherwise)
    }
}

TEST_F(KernelSession, ARefusedBooleanIsReportedOnceAndKeepsBothOperands) {
    // Both operands are kept up front, because a refused boolean leaves them with the caller.
    KernelBody* blank = Keep(Box());
    // An open wire has no volume to unite with a solid, so the operation is refused.
    KernelBody* tool = Keep(Wire({{0, 0, 0}, {5, 5, 5}, {5, 0, 0}}));
    ConsoleCapture console;
    EXPECT_EQ(kModelFailed, KernelBoolean(kCsgOpUnion, &tool, &blank));
    EXPECT_EQ(1u, Count(console.Text(), "The boolean operation failed."));
    EXPECT_EQ(1u, Count(console.Text(), "Error 1005: "));
    EXPECT_EQ(owned_[0], blank);
    EXPECT_EQ(owned_[1], tool);
    EXPECT_NEAR(32.0, kernel_probe::Volume(blank), 1e-6);
}

TEST_F(KernelSession, ABreakStopsABooleanSilentlyAndKeepsBothOperands) {
    KernelBody* blank = Keep(Box());
    KernelBody* tool = Keep(Sphere());
    // The hook is installed after the operands are built, so the break falls into the boolean.
    SetCheckUserBreakHook(&BreakAlways);
    ConsoleCapture console;
    // Through the geometry library's seam, as the solid builds call it.
    EXPECT_EQ(kModelInterrupted, CsgBoolean(kCsgOpSubtract, &tool, &blank, 2));
    EXPECT_EQ(1u, Count(console.Text(), "*Interrupted*"));
    // An interruption is announced by its own line and must not be reported as a failure as well.
    EXPECT_EQ(0u, Count(console.Text(), "failed"));
    EXPECT_EQ(0u, Count(console.Text(), "Error"));
    EXPECT_EQ(owned_[0], blank);
    EXPECT_EQ(owned_[1], tool);
    SetCheckUserBreakHook(nullptr);
    // Repeating the call with the same operands shows that the interrupted attempt left them
    // usable.
    EXPECT_EQ(kModelOk, CsgBoolean(kCsgOpSubtract, &tool, &blank, 2));
    // The tool was kept last, so it is the entry removed; left in, it would be deleted a second
    // time. The blank's entry stays, which relies on the result being held by the same body.
    owned_.pop_back();  // the tool was consumed
    EXPECT_NEAR(32.0 - 2.0 * HalfTurn / 3.0, kernel_probe::Volume(blank), 1e-6);
}

// --- Transforms, boxes, copies, joins -------------------------------------------------------------------

TEST_F(KernelSession, TransformsMapTheBodyAsTheMatrixMapsPoints) {
    struct Row {
        const char* name;
        Matrix44 m;
        int result;
    };
    Matrix44 rigid;  // a quarter turn about z, then moved
    // Maps (x, y, z) to (5 - y, x, z - 1), so the box (-2, -2, 0) to (2, 2, 2) becomes (3, -2, -1)
    // to (7, 2, 1).
    rigid.At(0, 0) = 0, rigid.At(0, 1) = -1, rigid.At(1, 0) = 1, rigid.At(1, 1) = 0;
    rigid.At(0, 3) = 5, rigid.At(2, 3) = -1;
    Matrix44 scaled;
    scaled.At(0, 0) = scaled.At(1, 1) = scaled.At(2, 2) = 2;
    Matrix44 mirrored;
    mirrored.At(0, 0) = -1;
    mirrored.At(1, 3) = 3;
    // Stretching one axis alone would turn circles into ellipses, so it is not a similarity and is
    // refused, as is the flattened matrix below.
    Matrix44 uneven;
    uneven.At(1, 1) = 2;
    Matrix44 flat;
    flat.At(2, 2) = 0;
    const Row rows[] = {{"rigid", rigid, kModelOk},
                        {"scale 2", scaled, kModelOk},
                        {"mirrored", mirrored, kModelOk},
                        {"1-2-1", uneven, kModelFailed},
                        {"zero axis", flat, kModelFailed}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KernelBody* box = Keep(Box());  // (-2, -2, 0) to (2, 2, 2)
        ConsoleCapture console;
        EXPECT_EQ(row.result, KernelTransformBody(box, row.m));
        Point3 low, high;
        ASSERT_EQ(kModelOk, KernelBodyBox(box, &low, &high));
        // These stay as they are for a refused matrix, so such rows check that the body was not
        // moved.
        Point3 expectLow(-2, -2, 0), expectHigh(2, 2, 2);
        double scale = 1.0;
        if (row.result == kModelOk) {
            Point3 a, b;
            Matrix44MapPoint(&a, &row.m, &expectLow);
            Matrix44MapPoint(&b, &row.m, &expectHigh);
            // A turn or a mirror can swap the ends of an axis: the rigid matrix takes the low
            // corner to x = 7 and the high one to x = 3. Two opposite corners are enough because
            // these matrices map axes onto axes.
            expectLow = Point3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
            expectHigh = Point3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
            // The determinant is the cube of the uniform scale: 8 gives 2, and the volume becomes
            // 32 x 8 = 256. The absolute value covers the mirror, whose determinant is -1.
            scale = std::cbrt(std::fabs(Matrix44Determinant3(&row.m)));
        }
        EXPECT_NEAR(expectLow.x, low.x, 1e-6);
        EXPECT_NEAR(expectLow.y, low.y, 1e-6);
        EXPECT_NEAR(expectLow.z, low.z, 1e-6);
        EXPECT_NEAR(expectHigh.x, high.x, 1e-6);
        EXPECT_NEAR(expectHigh.y, high.y, 1e-6);
        EXPECT_NEAR(expectHigh.z, high.z, 1e-6);
        EXPECT_NEAR(32.0 * scale * scale * scale, kernel_probe::Volume(box),
                    1e-6);  // never turned inside out
        EXPECT_EQ(kModelOk, KernelBodyCheck(box));
        EXPECT_EQ("", console.Text());
    }
    Matrix44 any;
    EXPECT_EQ(kModelOk, KernelTransformCache(nullptr, any, 0));
    // The matrix is judged even when there is nothing to transform.
    EXPECT_EQ(kModelFailed, KernelTransformCache(nullptr, uneven, 0));
}

TEST_F(KernelSession, CopiesAreIndependentAndNullBodiesGiveNothing) {
    // Starts as a pointer that is not null and is not followed, so the null found afterwards must
    // have been written by the call.
    KernelBody* copy = reinterpret_cast<KernelBody*>(this);
    EXPECT_EQ(kModelOk, KernelCopyBody(nullptr, &copy));
    EXPECT_EQ(nullptr, copy);
    // The corners start at 1 so that the zeros below show they were written.
    Point3 low(1, 1, 1), high(1, 1, 1);
    EXPECT_EQ(kModelOk, KernelBodyBox(nullptr, &low, &high));
    EXPECT_EQ(0.0, low.x + low.y + low.z + high.x + high.y + high.z);
    EXPECT_EQ(kModelOk, KernelDeleteEntity(static_cast<KernelEntity*>(nullptr)));

    KernelBody* box = Keep(Box());
    ASSERT_EQ(kModelOk, KernelCopyBody(box, &copy));
    Keep(copy);
    // Moving the copy must leave the original alone: its high x stays 2 while the copy's becomes
    // 12.
    ASSERT_EQ(kModelOk, KernelTransformBody(copy, Translation(10, 0, 0)));
    KernelBodyBox(box, &low, &high);
    EXPECT_NEAR(2.0, high.x, 1e-6);
    KernelBodyBox(copy, &low, &high);
    EXPECT_NEAR(12.0, high.x, 1e-6);
    EXPECT_NEAR(32.0, kernel_probe::Volume(copy), 1e-6);
    // A handle is its body's: deleting it alone is refused.
    KernelBody* wire = Keep(Wire({{0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(kModelFailed, KernelDeleteEntity(KernelBodyFirstWireEdge(wire)));
    KernelResetState();
}

TEST_F(KernelSession, JoinedWiresThatMeetBecomeOneWire) {
    struct Row {
        const char* name;
        std::vector<Point3> second;
        int wires;
    };
    // The second wire either starts at the shared point (1, 0, 0), ends there, or does not touch
    // the first. Direction must not matter to the join.
    const Row rows[] = {{"meeting", {{1, 0, 0}, {1, 1, 0}}, 1},
                        {"meeting reversed", {{1, 1, 0}, {1, 0, 0}}, 1},
                        {"apart", {{5, 0, 0}, {5, 1, 0}}, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KernelBody* b = Keep(Wire({{0, 0, 0}, {1, 0, 0}}));
        // This wire is not kept, because the join takes it over into the other body.
        KernelBody* a = Wire(row.second);
        ASSERT_EQ(kModelOk, KernelJoinBodies(a, b));
        KernelBodyTopology topology;
        KernelBodyTopologyOf(b, &topology);
        EXPECT_EQ(row.wires, topology.wires);
        // Wires that meet give one wire of two edges; those apart stay two wires, the first with
        // its single edge.
        EXPECT_EQ(row.wires == 1 ? 2 : 1, topology.firstWireEdges);
    }
    KernelBody* box = Keep(Box());
    KernelBody* sphere = Sphere();
    ASSERT_EQ(kModelOk, KernelJoinBodies(sphere, box));
    KernelBodyTopology topology;
    KernelBodyTopologyOf(box, &topology);
    // The sphere and the box overlap, yet two lumps remain: a join gathers shapes and does not
    // unite them.
    EXPECT_EQ(2, topology.lumps);
    // A body cannot be joined to itself, since the one consumed would also be the one that holds
    // the result.
    EXPECT_EQ(kModelFailed, KernelJoinBodies(box, box));
}

// --- Planes of bodies -----------------------------------------------------------------------------------

int KernelBodyTopologyFaces(KernelBody* body) {
    KernelBodyTopology topology;
    KernelBodyTopologyOf(body, &topology);
    return topology.faces;
}

TEST_F(KernelSession, ABodyHasAPlaneOnlyWhenAllOfItLiesInOne) {
    using kernel_probe::FacesBody;
    // The unit form of (0, 1, 1) is (0, h, h), with h about 0.7071.
    const double h = std::sqrt(0.5);
    struct Row {
        const char* name;
        KernelBody* body;
        int status;
        Vector3 normal;  // up to sign for wires
        double offset;   // the plane's distance from the origin along the normal
    };
    // Turning a face over flips its normal and with it the offset: the plane z = 1 seen along -z
    // lies at -1. One straight edge fails because many planes contain it.
    const Row rows[] = {
        {"a face", FacesBody({{{0, 0, 1}, {0, 0, 1}}}), kModelOk, {0, 0, 1}, 1.0},
        {"a face turned over", FacesBody({{{0, 0, 1}, {0, 0, 1}, true}}), kModelOk, {0, 0, -1}, -1.0},
        {"a tilted face", FacesBody({{{0, 0, 0}, {0, 1, 1}}}), kModelOk, {0, h, h}, 0.0},
        {"two faces side by side",
         FacesBody({{{0, 0, 3}, {0, 0, 1}}, {{5, 0, 3}, {0, 0, 1}}}),
         kModelOk,
         {0, 0, 1},
         3.0},
        {"two faces one above the other",
         FacesBody({{{0, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, 1}}}),
         kModelFailed,
         {},
         0},
        {"two faces across",
         FacesBody({{{0, 0, 0}, {0, 0, 1}}, {{0, 0, 0}, {1, 0, 0}}}),
         kModelFailed,
         {},
         0},
        {"a box", Box(), kModelFailed, {}, 0},
        {"a closed wire", Wire({{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {0, 0, 2}}), kModelOk, {0, 0, 1}, 2.0},
        {"one straight edge", Wire({{0, 0, 0}, {1, 1, 1}}), kModelFailed, {}, 0},
        {"no body", nullptr, kModelFailed, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Keep(row.body);
        // The nines are a marker that no expected answer contains, so a refused call can be shown
        // to leave the output alone.
        Point3 point{9, 9, 9};
        Vector3 normal{9, 9, 9};
        ASSERT_EQ(row.status, KernelBodyPlane(row.body, &point, &normal));
        if (row.status != kModelOk) {
            EXPECT_EQ(9.0, point.x);  // untouched
            continue;
        }
        // A wire has no side: its normal is compared up to its sign.
        const bool flipped = row.body && KernelBodyTopologyFaces(row.body) == 0 &&
                             normal.x * row.normal.x + normal.y * row.normal.y + normal.z * row.normal.z < 0;
        const double sign = flipped ? -1.0 : 1.0;
        EXPECT_NEAR(row.normal.x, sign * normal.x, 1e-12);
        EXPECT_NEAR(row.normal.y, sign * normal.y, 1e-12);
        EXPECT_NEAR(row.normal.z, sign * normal.z, 1e-12);
        // The offset is measured along the normal, so it takes the same sign. If the wire at z = 2
        // reports (0, 0, -1), the product is -2 and the sign turns it into 2.
        EXPECT_NEAR(row.offset, sign * (point.x * normal.x + point.y * normal.y + point.z * normal.z), 1e-12);
    }
}

// --- Wires from points ----------------------------------------------------------------------------------

TEST_F(KernelSession, WiresFromPointsChooseTheirBuilderAndWorkArray) {
    const Point3 space[3] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 1}};
    const double straight[3] = {0, 0, 0};
    // The first entry shapes the segment leaving the first point. There is one entry per point, so
    // the last has no segment in an open wire of three points and two edges.
    const double bulged[3] = {0.5, 0, 0};
    struct Row {
        const char* name;
        int n;
        const Point3* points;
        const double* bulges;
        int result;
        int edges;
        int firstCurve;
    };
    const Point3 flat[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    // Two equal neighbours would make an edge of no length, which is refused.
    const Point3 repeated[3] = {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}};
    const Row rows[] = {
        {"one point", 1, flat, nullptr, kModelFailed, 0, 0},
        {"flat, straight", 3, flat, straight, kModelOk, 2, kKernelCurveStraight},
        {"flat, no bulges", 3, flat, nullptr, kModelOk, 2, kKernelCurveStraight},
        {"space, straight: polyline", 3, space, straight, kModelOk, 2, kKernelCurveStraight},
        {"space, bulged: planar builder", 3, space, bulged, kModelOk, 2, kKernelCurveEllipse},
        {"repeated point", 3, repeated, straight, kModelFailed, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KernelBody* wire = nullptr;
        ConsoleCapture console;
        EXPECT_EQ(row.result, KernelWireFromPoints(row.n, row.points, row.bulges, &wire));
        if (row.result != kModelOk) {
            EXPECT_EQ(nullptr, wire);
            // A single point is too few to make an edge, and for that row the test asks only for
            // the failed result, not for a message.
            if (row.n >= 2) {
                EXPECT_NE("", console.Text());  // the kernel's failure is reported
            }
            continue;
        }
        Keep(wire);
        KernelBodyTopology topology;
        KernelBodyTopologyOf(wire, &topology);
        EXPECT_EQ(1, topology.wires);
        EXPECT_EQ(row.edges, topology.firstWireEdges);
        KernelEdgeCurve curve;
        ASSERT_EQ(kModelOk, KernelEdgeCurveOf(KernelBodyFirstWireEdge(wire), &curve));
        // An arc is reported as an ellipse, the circle being the case of equal axes.
        EXPECT_EQ(row.firstCurve, curve.kind);
    }
    // 64 positions fit the local array; 65 allocate one.
    for (int n : {64, 65}) {
        std::vector<Point3> zigzag;
        // x grows by one at each point, so no two coincide, and z leaves the plane now and then:
        // the points begin (0, 0, 1), (1, 1, 0), (2, 0, 0), (3, 1, 1).
        for (int i = 0; i < n; ++i) zigzag.push_back(Point3(i, i % 2, i % 3 == 0 ? 1 : 0));
        // The counter runs on through the process, so the difference across one call is what
        // counts.
        const int before = KernelWireWorkArraysAllocated();
        KernelBody* wire = nullptr;
        ASSERT_EQ(kModelOk, KernelWireFromPoints(n, zigzag.data(), nullptr, &wire));
        Keep(wire);
        EXPECT_EQ(n == 65 ? 1 : 0, KernelWireWorkArraysAllocated() - before);
        KernelBodyTopology topology;
        KernelBodyTopologyOf(wire, &topology);
        // An open wire has one edge fewer than points: 63 for 64 points and 64 for 65.
        EXPECT_EQ(n - 1, topology.firstWireEdges);
    }
}

TEST_F(KernelSession, ABulgeOfOneIsAHalfCircleCounterClockwise) {
    const Point3 points[2] = {{1, 0, 0}, {-1, 0, 0}};
    // A bulge is the tangent of a quarter of the arc's angle: tan(45 degrees) = 1 stands for 180
    // degrees, and a positive value runs counter-clockwise.
    const double bulges[2] = {1.0, 0.0};
    KernelBody* wire = nullptr;
    ASSERT_EQ(kModelOk, KernelWireFromPoints(2, points, bulges, &wire));
    Keep(wire);
    KernelEntity* edge = CurveBodyEdge(KernelBodyEntity(wire));
    KernelEdgeCurve curve;
    ASSERT_EQ(kModelOk, KernelEdgeCurveOf(edge, &curve));
    ASSERT_EQ(kKernelCurveEllipse, curve.kind);
    EXPECT_NEAR(0.0, curve.centre.x, 1e-9);
    EXPECT_NEAR(0.0, curve.centre.y, 1e-9);
    // The ends are 2 apart and the arc is a half circle, so the centre is the origin and the
    // radius 1.
    EXPECT_NEAR(1.0, std::hypot(curve.majorAxis.x, curve.majorAxis.y), 1e-9);
    Point3 mid;
    // The middle of the parameter range tells the direction: counter-clockwise passes through (0,
    // 1), clockwise would pass through (0, -1).
    ASSERT_EQ(kModelOk, KernelEdgeEval(edge, 0.5 * (curve.start + curve.end), &mid));
    EXPECT_NEAR(0.0, mid.x, 1e-9);
    EXPECT_NEAR(1.0, mid.y, 1e-9);
}

// --- Leak checking --------------------------------------------------------------------------------------

#ifdef KERNEL_TEST_LSAN
// A body that nobody deletes must show up in the leak check: bodies come from the kernel's allocator on
// malloc, not from a pool the checker treats as live.
TEST(KernelLeakCheck, ALostBodyIsReported) {
    // The check can see a lost body only if its memory came from malloc, so with another allocator
    // the test is skipped rather than failed.
    if (!kernel_probe::AllocatorIsMalloc()) GTEST_SKIP() << "the kernel's allocator is not malloc (MMGT_OPT)";
    // The statement runs in a child process, so the lost bodies stay out of this one's own leak
    // check. Exit code 3 stands for a leak found and 0 for none; _exit skips the exit handlers, so
    // nothing later can change the code.
    EXPECT_EXIT(
        {
            KernelStartup();
            kernel_probe::LoseABody();
            _exit(__lsan_do_recoverable_leak_check() ? 3 : 0);
        },
        testing::ExitedWithCode(3), "");
}
#endif

}  // namespace kernel_test
}  // namespace drafter

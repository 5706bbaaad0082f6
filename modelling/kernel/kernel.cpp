// The kernel session: start and end, statuses and their reports, the trap block, the busy bracket with
// the interrupt poll, the kernel's console output and the kernel behind the CSG seam.
#include "modelling/kernel/kernel.h"

#include <unistd.h>
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <Message_PrinterOStream.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <Standard_Version.hxx>
#include <TCollection_AsciiString.hxx>
#include <gp_Ax2.hxx>
#include <gp_GTrsf.hxx>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/view_services.h"
#include "modelling/display/body_queries.h"
#include "modelling/entities/pending_body.h"
#include "modelling/kernel/kernel_internal.h"
#include "modelling/kernel/primitives.h"
#include "platform/temp_dir.h"

namespace drafter {
namespace kernel_detail {

// The fixed texts of the session's reports.
constexpr const char* kStatusSeparator = "\n";
constexpr const char* kStatusLeadIn = "Modeller: ";
constexpr const char* kBusyLeadText = "Working... ";
constexpr const char* kBusyClosingText = "done.\n";
// KernelInterruptPoll picks the character with (g_tick / 4) % 4, so the array length and that
// modulus must change together.
constexpr char kSpinner[4] = {'|', '/', '-', '\\'};
// The name of the transfer file inside the program's private temporary directory.
constexpr const char* kTransferFileName = "kernel-transfer.txt";

// The two settings the start-up clears: "logging" brackets every trap block with a console line,
// "parallel" lets the booleans run on several threads.
struct KernelSetting {
    // Looked up by strcmp in KernelSettingGet and KernelSettingSet, so callers must spell it
    // exactly as in the table.
    const char* name;
    int value;
};
// "keep mesh normals": the face mesh arrays keep the normals of faces that are not planar (the display's
// FaceMeshData reads it).
KernelSetting g_settings[] = {{"logging", 0}, {"parallel", 0}, {"keep mesh normals", 0}};

// Set only once every start step has passed; until then a further KernelStartup call runs the
// steps again.
int g_started = 0;
KernelSessionEndHook g_sessionEndHook = nullptr;
int g_failStep = 0;
// An empty string means that no transfer file is reserved; KernelSessionEnd removes a file only
// when the first character is set.
char g_transferPath[4096] = "";

// A flag and not a depth count: brackets do not nest, since an inner KernelBusyEnd would also
// switch off polling for the outer operation.
int g_busy = 0;
int g_print = 0;
int g_tick = 0;
int g_request = 0;

// The error records: the last text recorded under each code (a few codes only).
struct ErrorRecord {
    // Code 0 marks a free slot, which is why KernelErrorRecordText never matches it.
    std::int32_t code;
    TCollection_AsciiString text;
};
constexpr int kErrorRecordSlots = 8;
// Allocated by the first KernelErrorRecordSet and freed by KernelSessionEnd; null simply means
// nothing has been recorded.
ErrorRecord* g_records = nullptr;  // kErrorRecordSlots entries, kernel allocator

const char* MessageText(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

// Kernel messages of warning level and above go to the console.
class ConsoleMessagePrinter : public Message_Printer {
public:
    ConsoleMessagePrinter() { SetTraceLevel(Message_Warning); }

protected:
    void send(const TCollection_AsciiString& text, const Message_Gravity gravity) const override {
        if (gravity >= myTraceLevel) ConsolePrint("%s\n", text.ToCString());
    }
};

// A pointer to a handle, so that null can mean "not installed" and the handle is released at
// session end instead of during static destruction.
Handle(Message_Printer) * g_printer = nullptr;

// Removes the messenger's stream printers before adding its own, otherwise kernel messages would
// also go to the standard streams. A second call does nothing, so the printer is never added
// twice.
void PrinterInstall() {
    if (g_printer) return;
    const Handle(Message_Messenger)& messenger = Message::DefaultMessenger();
    messenger->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    g_printer = new Handle(Message_Printer)(new ConsoleMessagePrinter());
    messenger->AddPrinter(*g_printer);
}

void PrinterRemove() {
    if (!g_printer) return;
    Message::DefaultMessenger()->RemovePrinter(*g_printer);
    delete g_printer;
    g_printer = nullptr;
}

// Records the text before handing back the status, so that KernelStatusOk finds a record under
// kKernelNotDone when it reports.
KernelStatus NotDone(const char* text) {
    KernelErrorRecordSet(kKernelNotDone, text);
    return KernelStatus{kKernelNotDone, 0};
}

// Reserves the transfer file: created empty in the private temporary directory, path kept.
void TransferFileReserve() {
    g_transferPath[0] = '\0';
    const char* dir = TempDirPrivate(nullptr);
    if (!dir) return;
    // Only the file's existence and its path matter here: the descriptor is closed at once and the
    // empty file stays until KernelSessionEnd removes it.
    const int fd = TempFileCreate(dir, kTransferFileName, g_transferPath, sizeof g_transferPath);
    if (fd < 0) {
        g_transferPath[0] = '\0';
        return;
    }
    close(fd);
}

// Gives success unless the test seam names this step; a refused step carries its number in the
// status detail.
KernelStatus StartStep(int step) {
    if (g_failStep == step) {
        KernelErrorRecordSet(kKernelStartFailed, "start step refused");
        return KernelStatus{kKernelStartFailed, step};
    }
    return KernelStatus{};
}

// The kernel behind the geometry library's CSG seam: half-spaces build into the pending body, booleans
// combine on copies (modelling/entities/pending_body.h).
class OcctCsgKernel final : public CsgKernel {
public:
    double Resolution() noexcept override { return Precision::Confusion(); }
    void SetDefinitionScale(double size) noexcept override { PendingBodySetExtent(size); }
    int FaceBody(const Vector3& a, const Vector3& b, const Point3& origin, double s1, double s2, int flag,
                 int kind) noexcept override {
        return PendingBodyAdd(a, b, origin, s1, s2, 0.0, 0.0, flag, kind);
    }
    KernelBody* TakePendingBody() noexcept override {
        KernelBody* body = nullptr;
        drafter::TakePendingBody(&body);
        return body;
    }
    // "bodies given" is not used: the region flag is set only when both bodies are planar regions.
    int Boolean(int op, KernelBody** right, KernelBody** left, int) noexcept override {
        // Both pointers are tested before BodyIsPlanarRegion is asked, so a missing operand gives
        // 0 and the null case is left to PendingCombine.
        const int regions =
            *right && *left && BodyIsPlanarRegion(*right) && BodyIsPlanarRegion(*left) ? 1 : 0;
        return PendingCombine(op, right, left, regions);
    }
    int DeleteBody(KernelBody* body) noexcept override { return KernelDeleteEntity(KernelBodyEntity(body)); }
    int TransformBody(KernelBody* body, const Matrix44& m) noexcept override {
        // Transforming a missing body counts as success, since there is nothing to move.
        return body ? KernelApplyMatrix(body, m) : kModelOk;
    }
    int WireFromPoints(int n, const Point3* points, const Matrix44& m, KernelBody** out) noexcept override {
        *out = nullptr;
        // The wire is built and transformed in a local pointer; the caller receives it only when
        // both steps succeed, and on failure it is deleted here while *out stays null.
        KernelBody* wire = nullptr;
        int result = KernelWireFromPoints(n, points, nullptr, &wire);
        if (result == kModelOk) result = KernelApplyMatrix(wire, m);
        if (result != kModelOk) {
            KernelDeleteEntity(KernelBodyEntity(wire));
            return result;
        }
        *out = wire;
        return kModelOk;
    }
    int ArcBody(const Point3& centre, const Vector3& normal, double radius, double start, double end,
                KernelBody** out) noexcept override {
        return KernelCircleWire(normal, centre, radius, start, end, out);
    }
    int CheckBody(KernelBody* body) noexcept override { return KernelBodyCheck(body); }
    void RegisterBody(KernelBody*) noexcept override {}
};

gp_Dir DirOf(const Vector3& v) {
    return gp_Dir(v.x, v.y, v.z);
}

// The solid of a half-space (geometry/solid_definition.h) bounded by the extent; an elliptic section is a
// round one stretched along b.
TopoDS_Shape HalfSpaceShape(int kind, const Vector3& a, const Vector3& b, const Point3& origin, double s1,
                            double s2, int turned, double extent) {
    // Builds a right-handed frame x, y, n, where b only has to lie off a's line, not at right
    // angles to it. With a = (1,0,0) and b = (0,1,0), n is (0,0,1) and y is (0,1,0); turned gives
    // n = (0,0,-1) and y = (0,-1,0). A zero or parallel vector makes gp_Dir raise, so this must
    // run inside a trap block.
    gp_Dir x = DirOf(a);
    gp_Dir n = x.Crossed(DirOf(b));
    if (turned) n.Reverse();
    const gp_Dir y = n.Crossed(x);
    const gp_Pnt o = Pnt(origin);
    const double e = extent;
    TopoDS_Shape shape;
    double stretch = 1.0;
    switch (kind) {
        case 0: {  // the side n points to
            // The box grows from its corner, so the corner is moved back by e along x and y to
            // centre the base on the origin. With e = 10 it covers -10 to 10 in x and y, and 0 to
            // 10 along n.
            const gp_Pnt corner = o.Translated(gp_Vec(x) * -e + gp_Vec(y) * -e);
            shape = BRepPrimAPI_MakeBox(gp_Ax2(corner, n, x), 2 * e, 2 * e, e).Shape();
            break;
        }
        case 1:  // one nappe from the apex along n
            // Here s1 is the radius gained per unit of height: s1 = 0.5 and e = 100 give a base
            // radius of 50. s2 is already the ratio of the section along y, unlike the cylinder,
            // where it is a radius.
            shape = BRepPrimAPI_MakeCone(gp_Ax2(o, n, x), 0.0, s1 * e, e).Shape();
            stretch = s2;
            break;
        case 2:
            // Starts e behind the origin and runs 2e, so the origin sits halfway along the axis.
            shape = BRepPrimAPI_MakeCylinder(gp_Ax2(o.Translated(gp_Vec(n) * -e), n, x), s1, 2 * e).Shape();
            // s2 is the radius along y, so s1 = 2 and s2 = 3 give a stretch of 1.5; the test on s1
            // avoids a division by zero.
            stretch = s1 > 0.0 ? s2 / s1 : 1.0;
            break;
        case 3:
            // Sphere and torus are finite already, so the extent plays no part in them.
            shape = BRepPrimAPI_MakeSphere(o, s1).Shape();
            break;
        case 4:
            shape = BRepPrimAPI_MakeTorus(gp_Ax2(o, n, x), s1, s2).Shape();
            break;
        default:
            // The null shape tells KernelHalfSpaceBody that no body can be made.
            return shape;
    }
    // Round sections skip this step and keep their exact cones and cylinders; the general
    // transform turns the geometry into splines.
    if (stretch != 1.0) {
        gp_GTrsf affinity;
        // The main direction of this axis system is y, so only distances from the plane through
        // the origin across y are scaled: at a stretch of 1.5, a point 2 along y moves to 3, while
        // x and n coordinates stay.
        affinity.SetAffinity(gp_Ax2(o, y, x), stretch);
        shape = BRepBuilderAPI_GTransform(shape, affinity, Standard_True).Shape();
    }
    return shape;
}

// The static object gives the same address on each call, which KernelSessionEnd relies on to tell
// whether the installed kernel is this one.
CsgKernel* CsgAdapter() {
    static OcctCsgKernel adapter;
    return &adapter;
}

}  // namespace kernel_detail

namespace kd = kernel_detail;

int KernelHalfSpaceBody(int kind, const Vector3& a, const Vector3& b, const Point3& origin, double s1,
                        double s2, int turned, double extent, KernelBody** out) {
    *out = nullptr;
    // Kinds outside 0 to 4 and an extent of zero or less are refused before the kernel is called;
    // *out is already null by then.
    if (kind < 0 || kind > 4 || extent <= 0.0) return kModelFailed;
    KernelBody* body = nullptr;
    const KernelStatus status = KernelTrap("half-space body", [&](KernelStatus*) {
        const TopoDS_Shape shape = kd::HalfSpaceShape(kind, a, b, origin, s1, s2, turned, extent);
        if (!shape.IsNull()) body = kd::BodyNew(shape);
    });
    if (status.code != kKernelOk || !body) {
        delete body;
        return kModelFailed;
    }
    *out = body;
    return kModelOk;
}

// --- Error records -------------------------------------------------------------------------------------

const char* KernelErrorRecordText(std::int32_t code) {
    // The pointer leads into the record itself, so use it before the next KernelErrorRecordSet or
    // KernelSessionEnd, either of which may invalidate it.
    if (!kd::g_records) return nullptr;
    for (int i = 0; i < kd::kErrorRecordSlots; ++i)
        if (kd::g_records[i].code == code && code != 0) return kd::g_records[i].text.ToCString();
    return nullptr;
}

void KernelErrorRecordSet(std::int32_t code, const char* text) {
    // The trailing parentheses value-initialise the array, so each code starts at 0 and counts as
    // free.
    if (!kd::g_records) kd::g_records = new kd::ErrorRecord[kd::kErrorRecordSlots]();
    int slot = -1;
    // Takes the first slot that holds this code or is free. Slots fill from the front, so a known
    // code is met before a free slot and its text is replaced rather than duplicated.
    for (int i = 0; i < kd::kErrorRecordSlots && slot < 0; ++i)
        if (kd::g_records[i].code == code || kd::g_records[i].code == 0) slot = i;
    // With all eight slots taken by other codes, a new code overwrites the last one, and the text
    // held there is lost.
    if (slot < 0) slot = kd::kErrorRecordSlots - 1;
    kd::g_records[slot].code = code;
    kd::g_records[slot].text = text ? text : "";
}

// --- The session ---------------------------------------------------------------------------------------

void KernelStartupFailStepSet(int step) {
    // The setting stays in force across start attempts and sessions until it is set to another
    // value.
    kd::g_failStep = step;
}

// The three checks come first and install nothing, so a failure at any of them leaves nothing to
// undo. Only then are the printer, the CSG kernel, the flag and the transfer file set up.
void KernelStartup() {
    if (kd::g_started) return;
    // 1: the kernel's memory and message services answer; the session's tables are fresh.
    if (!KernelStatusOk(kd::StartStep(1), kd::MessageText(kKernelSessionMessageGroup, 1,
                                                          "The solid modeller could not be started.")))
        return;
    // 2: the kernel's output goes to the console.
    if (!KernelStatusOk(kd::StartStep(2),
                        kd::MessageText(kKernelSessionMessageGroup, 2,
                                        "The solid modeller's output could not be set up.")))
        return;
    // 3: the kernel is a version this layer was built for.
    KernelStatus third = kd::StartStep(3);
    // The hex form packs one byte each for major, minor and maintenance: 7.5.3 is 0x070503 and
    // falls below 0x070600. A step already refused keeps its own status.
    if (third.code == 0 && OCC_VERSION_HEX < 0x070600) third = kd::NotDone("kernel version below 7.6");
    if (!KernelStatusOk(third, kd::MessageText(kKernelSessionMessageGroup, 11,
                                               "The solid modeller failed its start-up check.")))
        return;
    kd::PrinterInstall();
    // A CSG kernel that is already installed is left in place, and KernelSessionEnd will not
    // remove it either.
    if (!CsgKernelCurrent()) CsgKernelInstall(kd::CsgAdapter());
    kd::g_started = 1;
    kd::TransferFileReserve();
    // Settings made before the session starts are therefore lost; later KernelStartup calls return
    // early and leave them alone.
    for (const kd::KernelSetting& setting : kd::g_settings) KernelSettingSet(setting.name, 0);
}

KernelSessionEndHook KernelSessionEndHookSet(KernelSessionEndHook hook) {
    const KernelSessionEndHook previous = kd::g_sessionEndHook;
    kd::g_sessionEndHook = hook;
    return previous;
}

// The order matters: the hook runs while the printer and the CSG kernel are still installed, so
// what it releases can still use them. The hook itself stays registered for the next session.
void KernelSessionEnd() {
    if (kd::g_transferPath[0]) std::remove(kd::g_transferPath);
    kd::g_transferPath[0] = '\0';
    if (kd::g_sessionEndHook) kd::g_sessionEndHook();
    kd::PrinterRemove();
    if (CsgKernelCurrent() == kd::CsgAdapter()) CsgKernelInstall(nullptr);
    delete[] kd::g_records;
    kd::g_records = nullptr;
    kd::g_busy = kd::g_print = kd::g_tick = kd::g_request = 0;
    kd::g_started = 0;
}

int KernelStarted() {
    return kd::g_started;
}

const char* KernelTransferFilePath() {
    return kd::g_transferPath;
}

int KernelSettingGet(const char* name) {
    // A null name matches nothing and reads as 0, the same answer as an unknown name.
    for (const kd::KernelSetting& setting : kd::g_settings)
        if (name && std::strcmp(setting.name, name) == 0) return setting.value;
    return 0;
}

int KernelSettingSet(const char* name, int value) {
    for (kd::KernelSetting& setting : kd::g_settings) {
        if (name && std::strcmp(setting.name, name) == 0) {
            setting.value = value;
            return kModelOk;
        }
    }
    return kModelFailed;
}

int KernelStatusOk(KernelStatus status, const char* text) {
    if (status.code == kKernelOk) return 1;
    // A break has already been announced by KernelInterruptPoll, so printing here would report it
    // twice.
    if (status.code == kKernelInterrupted) return 0;
    if (text) ConsolePrint("%s", text);
    const char* record = KernelErrorRecordText(status.code);
    ConsolePrint("%s", kd::kStatusSeparator);
    if (record) {
        ConsolePrint("%s", kd::kStatusLeadIn);
        // The message text serves as the format string, so a replacement in the message file must
        // keep its single %d.
        ConsolePrint(kd::MessageText(kKernelStatusMessageGroup, 1, "Error %d: "), status.code);
        ConsolePrint("%s\n", record);
    } else {
        ConsolePrint(kd::MessageText(kKernelStatusMessageGroup, 2, "Modeller error %d.\n"), status.code);
    }
    return 0;
}

double KernelAngleTolerance() {
    return Precision::Angular();
}

// --- Busy bracket and interrupt poll -------------------------------------------------------------------

void KernelBusyBegin(int print) {
    // A pending g_request is not cleared here, so a request made before the operation stops it at
    // the first poll.
    kd::g_busy = 1;
    kd::g_print = print;
    kd::g_tick = 0;
    if (print) ConsolePrint("%s", kd::kBusyLeadText);
}

void KernelBusyEnd() {
    kd::g_busy = 0;
    // A break sets g_print to 0, so "done." does not follow the interruption message.
    if (kd::g_print) ConsolePrint("%s", kd::kBusyClosingText);
}

int KernelInterruptPoll() {
    if (!kd::g_busy) return 0;
    ++kd::g_tick;
    // Tick 4 shows '/', tick 8 '-', tick 12 the backslash and tick 16 '|'. The backspace returns
    // the cursor so that the next character overwrites this one.
    if (kd::g_tick % 4 == 0 && kd::g_print) ConsolePrint("%c\b", kd::kSpinner[(kd::g_tick / 4) % 4]);
    // Either source is enough; with a request pending, CheckUserBreak is not called.
    if (!kd::g_request && !CheckUserBreak()) return 0;
    ConsolePrint("%s", kd::MessageText(kKernelStatusMessageGroup, 4, "*Interrupted*\n"));
    kd::g_print = 0;
    // Clearing the request makes it count once; otherwise the next busy operation would be broken
    // off as well.
    kd::g_request = 0;
    return 1;
}

void KernelInterruptRequestSet(int on) {
    kd::g_request = on ? 1 : 0;
}

int KernelInterruptRequested() {
    return kd::g_request;
}

// --- The trap block ------------------------------------------------------------------------------------

namespace {
// The operation KernelFaultInject makes fail, and how many more times.
std::string g_faultOperation;
int g_faultCount = 0;
}  // namespace

void KernelFaultInject(const char* operation, int count) {
    g_faultOperation = operation ? operation : "";
    // A negative count is treated as 0, which switches the injection off.
    g_faultCount = count > 0 ? count : 0;
}

// The work may also report a failure without raising, by writing to the status it is given; that
// status is returned unchanged. If something is raised, the status is replaced entirely, whatever
// the work had written.
KernelStatus KernelTrapBlock(const char* operation, KernelWork work, void* context) {
    KernelStatus status;
    const int logging = KernelSettingGet("logging");
    if (logging) ConsolePrint("kernel: %s\n", operation);
    if (g_faultCount > 0 && operation && g_faultOperation == operation) {
        // Each injected failure uses up one count and returns before the work runs, so the real
        // operation succeeds again once the count reaches 0.
        --g_faultCount;
        KernelErrorRecordSet(kKernelRaised, operation);
        return KernelStatus{kKernelRaised, 0};
    }
    try {
        // Handlers are tried in order, and Standard_OutOfMemory derives from Standard_Failure, so
        // it must be caught first or it would be recorded as kKernelRaised.
        work(context, &status);
    } catch (const Standard_OutOfMemory&) {
        KernelErrorRecordSet(kKernelNoMemory, "out of memory");
        status = KernelStatus{kKernelNoMemory, 0};
    } catch (const Standard_Failure& failure) {
        // Builds "operation: exception type: message", for example "half-space body:
        // Standard_ConstructionError", with the last part added only when the message is not
        // empty.
        TCollection_AsciiString text(operation ? operation : "");
        text += ": ";
        text += failure.DynamicType()->Name();
        if (failure.GetMessageString() && *failure.GetMessageString()) {
            text += ": ";
            text += failure.GetMessageString();
        }
        KernelErrorRecordSet(kKernelRaised, text.ToCString());
        status = KernelStatus{kKernelRaised, 0};
    } catch (const std::bad_alloc&) {
        KernelErrorRecordSet(kKernelNoMemory, "out of memory");
        status = KernelStatus{kKernelNoMemory, 0};
    } catch (...) {
        KernelErrorRecordSet(kKernelUnknownFault, operation ? operation : "");
        status = KernelStatus{kKernelUnknownFault, 0};
    }
    if (logging) ConsolePrint("kernel: %s %s\n", operation, status.code == 0 ? "done" : "failed");
    return status;
}

}  // namespace drafter

// The drawing status report and the viewport display settings (status_report.h).
#include "commands/view/status_report.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "commands/common/entity_prep.h"
#include "commands/view/view_regen.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/entity/entity_impl.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "display/display_services.h"
#include "display/grid.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/settings_copy.h"
#include "editing/undo_log.h"
#include "entities/geometry_helpers.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Callers install these hooks through StatusReportServicesSet. Each pointer is tested before it is
// called, so the report and the commands also run with none set, on fallbacks such as 0 for a mode
// or an empty path.
StatusReportServices g_services;

// DeviceModeCommand and DeviceModeRun steer by kDeviceModeSetUpBit in this word. While the bit is
// clear, the command switches the device off before it prompts.
std::uint16_t g_deviceModeWord = 0;
std::int16_t g_deviceModeValue = 0;
// Non-zero once the device is configured. DeviceStateRun refuses modes 1 to 5 while it is 0, and a
// reset puts it back to 0.
int g_deviceTables = 0;

// The isometric constant: the snap spacing of an isometric grid is the spacing times sqrt(3)/2 across.
const double kIsometricFactor = std::sqrt(3.0) / 2.0;

// Many of these texts serve as printf formats, so a text in the message file must keep the
// conversions of its fallback, in the same number, type and order.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kStatusReportGroup, item, fallback);
}

// Builds a zeroed request with the caller-prompt flag set; the keyword flag is added when a list
// is given. The request holds the keywords pointer itself, so the list must outlive the read.
InputRequest Request(std::uint32_t flags, const char* keywords, const char* prompt,
                     const char* def = nullptr) {
    InputRequest r{};
    r.flags = flags | kInputCallerPrompt | (keywords ? kInputKeywords : 0u);
    r.keywords = keywords;
    r.prompt = PromptTextFormat(prompt, def);
    return r;
}

// StatusReport tests bit 2 of this word: when it is set, console paging is left alone. Without a
// hook the result is 0 and paging is used.
int ScriptFlags() {
    return g_services.scriptFlags ? g_services.scriptFlags() : 0;
}
// Without a hook the answer is 1, so messages are shown by default.
int PromptsEchoed() {
    return g_services.promptsEchoed ? g_services.promptsEchoed() : 1;
}
int ModeOf(int (*hook)()) {
    return hook ? hook() : 0;
}

// The on-off line writer: one setting per line, its name formatted with ON or OFF.
void OnOffLine(PagedFile* s, int item, const char* fallback, int on) {
    StreamPrint(s, "  ");
    StreamPrint(s, Text(item, fallback), on ? Text(50, "ON") : Text(51, "OFF"));
    StreamPrint(s, "\n");
}

// The snap-mode writer: the names of the set bits of the object-snap word, or "None".
std::string SnapModeNames(int mode) {
    // The order is the bit order of the object-snap word: bit i selects entry i. With these names
    // a mode of 5 (bits 0 and 2) gives "Endpoint,Center".
    static const char* const kDefault[] = {"Endpoint", "Midpoint",     "Center",    "Node",
                                           "Quadrant", "Intersection", "Insertion", "Perpendicular",
                                           "Tangent",  "Nearest",      "Quick",     "Apparent"};
    // One message holds all twelve names, separated by single spaces. A missing word falls back to
    // its own default, so a short list still gives a name for every bit.
    const std::string list = Text(53, "");
    std::string names[12];
    std::size_t from = 0;
    for (int i = 0; i < 12; ++i) {
        const std::size_t to = list.find(' ', from);
        names[i] = list.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (names[i].empty()) names[i] = kDefault[i];
        // After the last word, from stays at the list's size, where substr gives an empty string;
        // a position beyond the size would make substr throw.
        from = to == std::string::npos ? list.size() : to + 1;
    }
    std::string out;
    for (int i = 0; i < 12; ++i) {
        if (!(mode & (1 << i))) continue;
        if (!out.empty()) out += ",";
        out += names[i];
    }
    return out.empty() ? Text(52, "None") : out;
}

// The layer entry at the header's current index (false when none is bound).
bool CurrentLayerEntry(LegacyTableEntry* entry, int* index) {
    // Without a header copy the index falls to 0 and that entry is still looked up. The index is
    // written even when the function returns false.
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    *index = copy ? copy->values[kHeaderPosCurrentIds] : 0;
    const LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    return layers && LegacyTableFetch(layers, *index, entry) == 0;
}

// Colour 0 is by block and 256 by layer; the latter calls itself once more for the layer's colour.
// A layer that is off has a negative colour, hence the abs: colour 256 on a layer of colour -3
// gives "BYLAYER -- 3 (green)" with the fallback texts.
std::string ColourText(int colour, int layerColour) {
    char buffer[96];
    if (colour == 0) return Text(40, "BYBLOCK");
    if (colour == 256) {
        const std::string inner = ColourText(std::abs(layerColour), 0);
        std::snprintf(buffer, sizeof buffer, Text(49, "%s -- %s"), Text(41, "BYLAYER"), inner.c_str());
        return buffer;
    }
    if (colour >= 1 && colour <= 7) {
        static const char* const kNames[] = {"%d (red)",  "%d (yellow)",  "%d (green)", "%d (cyan)",
                                             "%d (blue)", "%d (magenta)", "%d (white)"};
        // Items 42 to 48 name colours 1 to 7, directly after item 41, the by-layer word. Any other
        // number is printed bare.
        std::snprintf(buffer, sizeof buffer, Text(41 + colour, kNames[colour - 1]), colour);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%d", colour);
    return buffer;
}

std::string LinetypeText(int index, int layerLinetype) {
    if (index == kLinetypeIndexByBlock) return Text(40, "BYBLOCK");
    const LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
    // The string return type copies the name before the local entry goes out of scope. An index
    // that cannot be fetched is shown as its number, so the report line is still complete.
    auto name = [linetypes](int i) -> std::string {
        LegacyTableEntry entry{};
        if (linetypes && LegacyTableFetch(linetypes, i, &entry) == 0) return entry.name;
        return std::to_string(i);
    };
    if (index == kLinetypeIndexByLayer) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, Text(49, "%s -- %s"), Text(41, "BYLAYER"),
                      name(layerLinetype).c_str());
        return buffer;
    }
    return name(index);
}

// Both bounds count as inside, so a corner lying exactly on a limit is not marked as over.
bool Outside(double v, double lo, double hi) {
    return v < lo || v > hi;
}

// The memory lines: the process's resident high-water mark.
void MemoryLines(PagedFile* s) {
    // The record starts zeroed, so a failed call prints 0 rather than stray memory. Linux gives
    // ru_maxrss in kilobytes, which is the unit the text names.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    StreamPrint(s, Text(57, "Process memory in use: %ld KB\n"), static_cast<long>(usage.ru_maxrss));
}

// The display window through the current viewport (drawing-window coordinates).
void WindowCorners(double* x0, double* y0, double* x1, double* y1) {
    if (!CurrentViewport) {
        *x0 = *y0 = *x1 = *y1 = 0.0;
        return;
    }
    *x0 = CurrentViewport->windowXMin();
    *y0 = CurrentViewport->windowYMin();
    *x1 = CurrentViewport->windowXMax();
    *y1 = CurrentViewport->windowYMax();
}

// The entities of both spaces (the count the report gives while no service counts the database's objects).
long EntityCount() {
    // Walks model space, then paper space, with the shared entity reader, so a caller in the
    // middle of its own walk would lose its place. A read result other than 0 ends a space.
    long n = 0;
    for (int space = 0; space < 2; ++space) {
        if (space == 0)
            EntityReaderRewind();
        else
            EntityReaderToPaper();
        while (EntityReadNext() == 0) ++n;
    }
    IgnoreResult(CurrentObjectRelease());
    return n;
}

}  // namespace

// Gives the box around a space's entities. It returns false, with lo and hi untouched, when the
// block cannot be opened, the scan fails or the box is still inverted in x or y, as it is for a
// space without extents.
bool SpaceEntityExtents(int paper, Point3* lo, Point3* hi) {
    ApiObject* record = nullptr;
    const ObjectId block = paper ? PaperSpaceId() : ModelSpaceId();
    if (!block || ObjectOpen(&record, block, kOpenForRead, 0) != kStatusOk || !record) return false;
    Point3 box[2] = {Point3(kEntityBoxEmptyLow, kEntityBoxEmptyLow, kEntityBoxEmptyLow),
                     Point3(kEntityBoxEmptyHigh, kEntityBoxEmptyHigh, kEntityBoxEmptyHigh)};
    const int status = BlockEntitiesExtents(static_cast<ApiBlockRecord*>(record), box);
    // Closed before the status is tested, so the failing returns below do not leave the record
    // open.
    IgnoreResult(ObjectClose(record));
    if (status != 0 || box[0].x > box[1].x || box[0].y > box[1].y) return false;
    *lo = box[0];
    *hi = box[1];
    return true;
}

// Replaces the whole set, so a hook left null in the new one is switched off, not inherited. The
// old set is returned for the caller to put back later.
StatusReportServices StatusReportServicesSet(const StatusReportServices& services) {
    const StatusReportServices old = g_services;
    g_services = services;
    return old;
}

std::uint16_t& DeviceModeWord() {
    return g_deviceModeWord;
}
std::int16_t& DeviceModeValue() {
    return g_deviceModeValue;
}
int& DeviceTablesPresent() {
    return g_deviceTables;
}

// ---- The report
// ---------------------------------------------------------------------------------------------

void StatusReportWrite(PagedFile* s, int toFile, const char* fileName) {
    const char* path = g_services.sessionPath ? g_services.sessionPath() : "";
    if (!path) path = "";
    if (toFile) {
        // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as
        // 2024-01. The clock gives whole seconds, which is why the milliseconds field is a plain
        // 0.
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        StreamPrint(s, Text(7, "%s  report file %s  %04d-%02d-%02d %02d:%02d:%02d.%03d  %-50s\n"), "Drafter",
                    fileName ? fileName : "", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                    t.tm_sec, 0, path);
    }
    const long count = g_services.objectCount ? g_services.objectCount() : EntityCount();
    StreamPrint(s, Text(10, "%ld objects in %s\n"), count, path);
    if (toFile) StreamPrint(s, "  Script flags: %d\n  Prompts echoed: %d\n", ScriptFlags(), PromptsEchoed());

    const int paper = PaperSpaceActive() ? 1 : 0;
    SpaceBounds b{};
    SpaceBoundsGet(paper, &b);
    // A maximum below the minimum marks extents that hold nothing. The entities are then scanned
    // for a box, and if that fails too, the same test further down reports an empty drawing.
    if (b.extentsMax.x < b.extentsMin.x) {
        Point3 lo, hi;
        if (SpaceEntityExtents(paper, &lo, &hi)) {
            b.extentsMin = lo;
            b.extentsMax = hi;
        }
    }
    StreamPrint(s, Text(11, "%s X: %12.4f  Y: %12.4f  %s\n                      X: %12.4f  Y: %12.4f\n"),
                paper ? Text(9, "Paper space limits are") : Text(8, "Model space limits are"), b.limitsMin.x,
                b.limitsMin.y, b.limitsCheck ? Text(12, "(limits check on)") : Text(54, "Off"), b.limitsMax.x,
                b.limitsMax.y);
    const char* spaceText = paper ? Text(56, "Paper space") : Text(55, "Model space");
    StreamPrint(s, Text(14, "%s\n"), spaceText);

    if (b.extentsMax.x < b.extentsMin.x) {
        StreamPrint(s, "%s", Text(15, "Extents: the drawing is empty\n"));
    } else {
        // The eight corners of the extents box in the current coordinate system.
        Point3 lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
        // The bits of i choose minimum or maximum per axis: i = 5 takes the maximum x, minimum y
        // and maximum z. All eight corners are needed because in a rotated coordinate system any
        // of them can become the new lowest or highest point.
        for (int i = 0; i < 8; ++i) {
            const Point3 c((i & 1) ? b.extentsMax.x : b.extentsMin.x,
                           (i & 2) ? b.extentsMax.y : b.extentsMin.y,
                           (i & 4) ? b.extentsMax.z : b.extentsMin.z);
            Point3 u;
            PointWorldToUcs(&c, &u);
            lo = Point3(std::fmin(lo.x, u.x), std::fmin(lo.y, u.y), std::fmin(lo.z, u.z));
            hi = Point3(std::fmax(hi.x, u.x), std::fmax(hi.y, u.y), std::fmax(hi.z, u.z));
        }
        const char* over = Text(18, "**Over");
        // One coordinate outside is enough to mark the corner: a high x of 12.5 against a limit of
        // 12 is marked even when y fits. The mark does not depend on whether limits checking is
        // on.
        const bool loOver =
            Outside(lo.x, b.limitsMin.x, b.limitsMax.x) || Outside(lo.y, b.limitsMin.y, b.limitsMax.y);
        const bool hiOver =
            Outside(hi.x, b.limitsMin.x, b.limitsMax.x) || Outside(hi.y, b.limitsMin.y, b.limitsMax.y);
        StreamPrint(s, Text(16, "Model space uses  X: %12.4f  Y: %12.4f %s\n"), lo.x, lo.y,
                    loOver ? over : "");
        StreamPrint(s, Text(17, "%s X: %12.4f  Y: %12.4f %s\n"), "                 ", hi.x, hi.y,
                    hiOver ? over : "");
    }
    double x0, y0, x1, y1;
    WindowCorners(&x0, &y0, &x1, &y1);
    StreamPrint(s, Text(19, "Display shows     X: %12.4f  Y: %12.4f\n"), x0, y0);
    StreamPrint(s, Text(20, "%s X: %12.4f  Y: %12.4f\n"), "                 ", x1, y1);

    const Point3 baseWorld = g_services.insertionBase ? g_services.insertionBase() : Point3();
    Point3 base;
    PointWorldToUcs(&baseWorld, &base);
    StreamPrint(s, Text(21, "Insertion base is X: %12.4f  Y: %12.4f  Z: %12.4f\n"), base.x, base.y, base.z);
    const Viewport* v = CurrentViewport;
    double snapX = v ? v->snapSpacingX : 0.0, snapY = v ? v->snapSpacingY : 0.0;
    // In isometric style the stored x spacing is ignored and x is derived from y, as y times
    // sqrt(3). A y spacing of 0.5 is reported as X 0.8660, Y 0.5000.
    if (v && v->snapStyle) {
        snapX = v->snapSpacingY * kIsometricFactor * 2.0;
        snapY = v->snapSpacingY;
    }
    StreamPrint(s, Text(22, "Snap resolution is X: %12.4f  Y: %12.4f  base X: %12.4f  Y: %12.4f\n"), snapX,
                snapY, v ? v->snapBaseX : 0.0, v ? v->snapBaseY : 0.0);
    StreamPrint(s, Text(23, "Grid spacing is  X: %12.4f  Y: %12.4f\n"), v ? v->gridSpacingX : 0.0,
                v ? v->gridSpacingY : 0.0);
    StreamPrint(s, Text(24, "%s\n"), spaceText);

    LegacyTableEntry layer{};
    int layerIndex = 0;
    // When the fetch fails the report goes on with layer "0", colour 7 and linetype index 0. A
    // negative layer colour means the layer is off.
    const bool haveLayer = CurrentLayerEntry(&layer, &layerIndex);
    StreamPrint(s, Text(25, "Current layer:     %s%s\n"), haveLayer ? layer.name : "0",
                haveLayer && layer.colorIndex < 0 ? Text(26, " (off)") : "");
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    // With no header copy the colour counts as by layer, so with no layer either the line reads
    // "BYLAYER -- 7 (white)" in the fallback texts.
    const int colour = copy ? copy->values[kHeaderPosSecondColor] : 256;
    StreamPrint(s, Text(27, "Current colour:    %s\n"),
                ColourText(colour, haveLayer ? layer.colorIndex : 7).c_str());
    const int linetype = copy ? copy->values[kHeaderPosCurrentIds + 2] : kLinetypeIndexByLayer;
    StreamPrint(s, Text(28, "Current linetype:  %s\n"),
                LinetypeText(linetype, haveLayer ? layer.linetypeIndex : 0).c_str());
    const SpaceSettingsRecord* space = InputSpaceSettings();
    const double elevation = space ? space->elevation : 0.0;
    StreamPrint(s, Text(29, "Current elevation: %12.4f  thickness: %12.4f\n"), elevation,
                g_services.thickness ? g_services.thickness() : 0.0);
    OnOffLine(s, 30, "Fill %s", ModeOf(g_services.fillMode));
    OnOffLine(s, 31, "Grid %s", v ? v->gridOn : 0);
    OnOffLine(s, 32, "Ortho %s", ModeOf(g_services.orthoMode));
    OnOffLine(s, 33, "Quick text %s", ModeOf(g_services.quickTextMode));
    OnOffLine(s, 34, "Snap %s", v ? v->snapOn : 0);
    // The state comes from the mode value alone; a configured device whose mode is 0 shows as OFF.
    OnOffLine(s, 35, "Device %s", g_deviceModeValue != 0);
    StreamPrint(s, Text(36, "Object snap modes: %s\n"),
                SnapModeNames(ModeOf(g_services.objectSnapMode)).c_str());
    if (toFile)
        StreamPrint(s, "  Device mode word: %u\n  Curve resolution: %d\n", g_deviceModeWord,
                    v ? v->curveResolution : 0);
    if (g_services.reportCallback) g_services.reportCallback(s);
    MemoryLines(s);
    if (toFile) {
        StreamPrint(s, "%s", Text(59, "End of report\n"));
        StreamPrint(s, "%s", Text(58, "Open streams:\n"));
        ReportOpenStreams(s);
    }
}

// Writes the report to the file named by the reportFileName hook, or to the console. Returns 0, or
// -1 when there is no name, the file cannot be opened or its stream does not close properly; the
// console branch returns 0.
int StatusReport(int toFile) {
    if (toFile) {
        const char* name = g_services.reportFileName ? g_services.reportFileName() : nullptr;
        if (!name || !*name) return -1;
        // Copied so that the name no longer depends on the hook's own buffer while the path is
        // resolved.
        const std::string nameCopy = name;
        PagedFile* stream = nullptr;
        char full[kPathMax] = {};
        // This call both resolves the name and opens the stream for writing. The resolved path in
        // full goes into the report's heading and is the one removed if the close fails.
        if (PathResolve(kStatusReportPathFlags, nullptr, nameCopy.c_str(), nullptr, "w", &stream, full) !=
                kPathDone ||
            !stream)
            return -1;
        StatusReportWrite(stream, 1, full);
        // A close failure means the report is incomplete: it is removed rather than left half written.
        if (StreamClose(stream) != 0) {
            std::remove(full);
            return -1;
        }
        return 0;
    }
    // Read once and kept, so paging is switched off at the end exactly when it was reset at the
    // start, even if the flags change while the report is written.
    const int flags = ScriptFlags();
    TextScreenClear();
    if (!(flags & 2)) ConsolePagingReset(kStatusPageLines);
    StatusReportWrite(ConsoleStream(), 0, nullptr);
    if (!(flags & 2)) ConsolePagingOff();
    return 0;
}

// ---- Display settings of the current viewport
// ---------------------------------------------------------------

namespace {

// A display setting lives in the current viewport (when the display has one) and in the drawing's view
// settings, which a save writes into the active viewport record; both are changed and recorded together.
struct DisplaySetting {
    std::int16_t* viewport;  // null without a current viewport
    void* legacy;
    // Must match the real type behind legacy: 4 is read and written as a signed 32-bit word, 2 as
    // an unsigned 16-bit one. A wrong size would touch neighbouring fields or drop half the value.
    int legacySize;  // 4 (a 32-bit word) or 2
};

// The pointers are taken from the viewport current at the time of the call, so build a setting
// afresh for each use rather than keeping one across a viewport change.
DisplaySetting IsoPlaneSetting() {
    return {CurrentViewport ? &CurrentViewport->isoPlane : nullptr, &LegacyViewSettingsGet()->isometricPair,
            4};
}
DisplaySetting FastZoomSetting() {
    return {CurrentViewport ? &CurrentViewport->fastZoom : nullptr, &LegacyViewSettingsGet()->fastZoom, 4};
}
// The drawing's copy of the curve resolution is the 16-bit zoomPercent field, hence the size of 2.
DisplaySetting ResolutionSetting() {
    return {CurrentViewport ? &CurrentViewport->curveResolution : nullptr,
            &LegacyViewSettingsGet()->zoomPercent, 2};
}

int SettingGet(const DisplaySetting& s) {
    // The viewport's value wins when there is one; the drawing's copy is read only without a
    // current viewport.
    if (s.viewport) return *s.viewport;
    if (s.legacySize == 4) return *static_cast<std::int32_t*>(s.legacy);
    return *static_cast<std::uint16_t*>(s.legacy);
}

void SettingStore(const DisplaySetting& s, int value) {
    // The viewport's field is a signed 16-bit one, so a value has to stay within 32767 for both
    // copies to agree.
    if (s.viewport) *s.viewport = static_cast<std::int16_t>(value);
    if (s.legacySize == 4)
        *static_cast<std::int32_t*>(s.legacy) = value;
    else
        *static_cast<std::uint16_t*>(s.legacy) = static_cast<std::uint16_t>(value);
}

// Records the old value for undo (kind 0, the modified flag), then stores the new one.
void SettingRecordAndSet(const DisplaySetting& s, int value) {
    // The undo log is given an address and a size, so both records must be made before
    // SettingStore overwrites the old values.
    if (s.viewport) DisplayUndoRecordChange(0, s.viewport, 2, 1);
    DisplayUndoRecordChange(0, s.legacy, s.legacySize, 1);
    SettingStore(s, value);
}

}  // namespace

void DisplaySettingsToViewport() {
    if (!CurrentViewport) return;
    // Copies from the drawing's settings to the viewport, the opposite direction to SettingGet's
    // preference, and records no undo. The early return above guarantees that the viewport
    // pointers are set.
    for (const DisplaySetting& s : {IsoPlaneSetting(), FastZoomSetting(), ResolutionSetting()}) {
        *s.viewport = static_cast<std::int16_t>(s.legacySize == 4 ? *static_cast<std::int32_t*>(s.legacy)
                                                                  : *static_cast<std::uint16_t*>(s.legacy));
    }
}

int ViewportModeCycle() {
    const DisplaySetting iso = IsoPlaneSetting();
    InputRequest r = Request(kInputAllowEmpty, Text(2, "Left Top Right"), Text(1, "Left/Top/Right/<Toggle>"));
    const int option = InputGetOption(&r);
    int mode;
    if (option >= 1 && option <= 3) {
        // Options count from 1 in keyword order while planes count from 0, so Left, Top and Right
        // become 0, 1 and 2. A translated keyword list must keep this order.
        mode = option - 1;
    } else if (option == kInputEmpty) {
        const int current = SettingGet(iso);
        // An empty reply steps 0 to 1, 1 to 2 and 2 back to 0. A stored value outside that range
        // also restarts at 0, which keeps the name tables below within bounds.
        mode = current >= 2 || current < 0 ? 0 : current + 1;
    } else {
        return option;
    }
    SettingRecordAndSet(iso, mode);
    if (PromptsEchoed()) {
        // The message items are not in plane order: Left is item 6, Top 4 and Right 5, so the
        // table maps plane to item.
        static const int kNames[] = {6, 4, 5};
        static const char* const kFallback[] = {"Left", "Top", "Right"};
        ConsolePrint(Text(3, "Current isometric plane is %s\n"), Text(kNames[mode], kFallback[mode]));
    }
    if (CurrentViewport) ViewportAxesUpdate();
    return 0;
}

int ViewportResolutionSet() {
    const DisplaySetting fast = FastZoomSetting();
    const DisplaySetting resolution = ResolutionSetting();
    // Both old values are read before anything is stored: a cancel needs the first, and the test
    // for a real change at the end needs both.
    const int oldFast = SettingGet(fast);
    const int oldResolution = SettingGet(resolution);
    const int answer = AskYesNo(Text(61, "Fast zoom"), oldFast ? 1 : 0);
    SettingRecordAndSet(fast, answer ? 1 : 0);
    // A stored resolution outside the allowed range is not offered; the paper-view default is
    // shown in its place.
    const int shown = oldResolution >= kCurveResolutionMin && oldResolution <= kCurveResolutionMax
                          ? oldResolution
                          : kPaperViewCurveResolution;
    const std::string def = std::to_string(shown);
    InputRequest r = Request(kInputAllowEmpty, nullptr, Text(62, "Curve resolution (1-20000)"), def.c_str());
    int value = shown;
    const int result = InputGetIntegerInRange(&r, &value, kCurveResolutionMin, kCurveResolutionMax);
    if (result == kInputCancel) {
        // A cancel puts the yes-no value back as it was.
        SettingStore(fast, oldFast);
        return kInputCancel;
    }
    // An empty reply does not store the offered default, so a stored value that was out of range
    // stays as it is.
    if (result == kInputOk && value != oldResolution) SettingRecordAndSet(resolution, value);
    // The settings are read again and compared, so giving the same answers leaves no undo mark and
    // causes no refresh.
    if (SettingGet(fast) != oldFast || SettingGet(resolution) != oldResolution) {
        UndoRecordMark(kDisplaySettingUndoMarker);
        if (CurrentViewport) ViewRefreshCurrentPaper();
    }
    return 0;
}

// ---- Device mode
// ------------------------------------------------------------------------------------------------

// The device-state routine: mode 0 switches the device off; a mode of 1 to 5 needs both calibration tables
// and asks for the set-up without them.
int DeviceStateRun(int mode) {
    // A mode outside 0 to 5 is ignored: the result is 0 and the current mode stays.
    if (mode < 0 || mode > 5) return 0;
    if (mode == 0) {
        g_deviceModeValue = 0;
        return 0;
    }
    // The stored mode is left unchanged on this refusal. Mode 0 is handled earlier, so switching
    // off works without tables.
    if (!g_deviceTables) return kDeviceResultSetUp;
    g_deviceModeValue = static_cast<std::int16_t>(mode);
    return 0;
}

namespace {

// The device steps of the option loop. Step 2 configures the device (its tables are made), step 1 follows a
// configuration, step 3 calibrates a configured device, step 0 resets it (tables dropped, device off).
int DeviceOffStep() {
    // Clears the mode but keeps the tables, so the device can be given a mode again without
    // another configuration.
    g_deviceModeValue = 0;
    return 0;
}
int DeviceStep(int step) {
    switch (step) {
        case 3:
            return 0;
        case 2:
            g_deviceTables = 1;
            return 0;
        case 1:
            g_deviceModeWord = static_cast<std::uint16_t>(g_deviceModeWord & ~kDeviceModeSetUpBit);
            return 0;
        // Step 0 arrives here, and so would any number other than 1 to 3.
        default:
            g_deviceTables = 0;
            g_deviceModeValue = 0;
            return 0;
    }
}
int DeviceSetUpStep(int on) {
    if (on) g_deviceModeWord = static_cast<std::uint16_t>(g_deviceModeWord | kDeviceModeSetUpBit);
    return 0;
}

}  // namespace

// The outer loop runs the start step and the inner one the prompts. With the set-up bit clear the
// start step sets the mode to 0, so an empty first reply then runs mode 0; with the bit set the
// stored mode survives and the empty reply runs that.
int DeviceModeCommand() {
    for (;;) {
        if (!(g_deviceModeWord & kDeviceModeSetUpBit)) {
            const int result = DeviceStateRun(0);
            if (result & kDeviceResultDone) return result;
            if (result & kDeviceResultSetUp) {
                g_deviceModeWord = static_cast<std::uint16_t>(g_deviceModeWord | kDeviceModeSetUpBit);
                if (!g_deviceTables && PromptsEchoed()) {
                    TextScreenClear();
                    ConsolePrint("%s", Text(63, "The device is not configured: configure it before use.\n"));
                }
            } else {
                DeviceOffStep();
            }
        }
        bool restart = false;
        for (int pass = 0; !restart; ++pass) {
            // The keyword order fixes the case numbers below: OFf 1, CAL 2, CFg 3, Reset 4, ON 5,
            // Quit 6. A translated list must keep it.
            InputRequest r = Request(kInputAllowEmpty, Text(65, "OFf CAL CFg Reset ON Quit"),
                                     Text(64, "OFf/CAL/CFg/Reset/ON/Quit or mode (1-5)"));
            int value = 0;
            // A mode number is read on the first pass; later passes read keywords alone.
            const int option = pass == 0 ? InputGetIntegerInRange(&r, &value, 1, 5) : InputGetOption(&r);
            int result = 0;
            switch (option) {
                case kInputOk:
                    result = DeviceStateRun(value);
                    break;
                case 1:
                    result = DeviceOffStep();
                    break;
                case 2:
                    if (g_deviceTables)
                        result = DeviceStep(3);
                    else
                        ConsolePrint("%s", Text(66, "The device is not configured.\n"));
                    break;
                case 3:
                    result = DeviceStep(2);
                    if (!(result & kDeviceResultDone)) result = DeviceStep(1);
                    break;
                case 4:
                    result = DeviceStep(0);
                    break;
                case 5:
                    // Clearing the bit makes the outer loop run its start step again. The pass
                    // count also starts over, so a mode number is accepted once more.
                    g_deviceModeWord = static_cast<std::uint16_t>(g_deviceModeWord & ~kDeviceModeSetUpBit);
                    restart = true;
                    break;
                case kInputEmpty:
                    // The first empty reply runs the header's mode; a later one (or Quit) ends the loop.
                    if (pass == 0) {
                        result = DeviceStateRun(g_deviceModeValue);
                        break;
                    }
                    [[fallthrough]];
                case 6:
                    // This hook runs when the loop ends by Quit or a later empty reply, not when a
                    // cancel or a done result ends the command.
                    if (g_services.statusUpdate) g_services.statusUpdate();
                    return 0;
                default:  // a cancel or another result ends the command with it
                    return option;
            }
            if (result & kDeviceResultDone) return result;
        }
    }
}

// Sets a mode without prompting. The set-up bit goes on first, so a later DeviceModeCommand skips
// its switch-off step and finds this mode still stored. Without tables the result is
// kDeviceResultSetUp for modes 1 to 5.
int DeviceModeRun(int mode) {
    DeviceSetUpStep(1);
    return DeviceStateRun(mode);
}

}  // namespace drafter

// The application core's side of the session commands (session_command_services.h).
#include "app/session_command_services.h"

#include "app/change_marks.h"
#include "app/command_dispatch.h"
#include "app/drawing_operations.h"
#include "app/engine_startup.h"
#include "app/plot_device_services.h"
#include "app/console_output.h"
#include "app/display_binding.h"
#include "app/settings.h"
#include "app/ucs_transforms.h"
#include "commands/session/sysvar_command.h"
#include "app/services/system_helpers.h"
#include "app/support/config_blocks.h"
#include "commands/plot/device_config.h"
#include "commands/plot/plot_dialog.h"
#include "commands/plot/plot_loop.h"
#include "commands/plot/session_commands.h"
#include "commands/view/viewport_settings.h"
#include "devices/device_list.h"
#include "devices/plot_image.h"
#include "platform/temp_dir.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include "display/display_services.h"
#include "display/viewport.h"
#include "foundation/service_registry.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "geometry/view_services.h"
#include "input/input_services.h"

namespace drafter {

namespace {

// The preview's picture in the program's private temporary folder.
constexpr const char* kPlotPreviewPicture = "plot_preview.png";

int StartupMode() {
    return ProgramStartupState().alternateMode ? 1 : 0;
}
void SettingsSave() {
    IgnoreResult(ConfigBlockSaveSettings(1));
}
void PagingReset(int lines) {
    ConsolePagingReset(lines);
}
void DisplaySize(int* width, int* height, double* aspect) {
    const Viewport* v = CurrentViewport ? CurrentViewport : ViewportListHead;
    *width = v ? static_cast<int>(v->screenWidth) : 0;
    *height = v ? static_cast<int>(v->screenHeight) : 0;
    *aspect = DisplayPixelAspect();
}
void BannerShow(int mode) {
    IgnoreResult(StartupBannerShow(mode));
}
// The configuration dialogue: the device menu of the current plotter. Nothing configured ends the
// reconfiguration (the result bit kReconfigureAbandoned).
int DeviceConfigDialogue(int) {
    ConfigEnsureRead();
    DeviceConfigMode() = 0;
    DeviceConfigMask() = 0;
    const int configured = DeviceConfigure(CurrentPlotterSlot(), 0, 1);
    DeviceConfigRun(configured && DeviceConfigChangeBits() != 0 ? 1 : 0);
    return configured ? 0 : kReconfigureAbandoned;
}
void DisplayStart(int) {
    SessionDisplayStart();
}
const char* SessionPath() {
    return DrawingOperation().path;
}
int ScriptRunning() {
    return InputScriptIsRunning();
}
// The model layout: the drawing's tiled viewports (the layout word), not the paper layout.
int ModelLayout() {
    return LayoutModeWord() != 0 ? 1 : 0;
}
int OverallCurrent() {
    return OverallPaperViewCurrent();
}
// The paper layout shows only its overall viewport (no model viewport to plot a model view in).
int OnlyOverall() {
    return LayoutModeWord() == 0 && ViewportListHead == &OverallPaperView && !OverallPaperView.next ? 1 : 0;
}
void OverallMakeCurrent() {
    IgnoreResult(PaperSpaceActivate());
}
int ConfigFlushStep() {
    return ConfigFlush();
}
// The drawing's change word: non-zero when it has unsaved changes; the area's write-back puts it back.
int ChangeWordRead() {
    return ChangeWord();
}
void ChangeWordPutBack(int word) {
    ChangeWordRestore(word);
}
// Every viewport's settings into its viewport entity: the entity of the viewport's record, loaded, its
// settings section rebuilt and written back.
void ViewportsToEntities() {
    Viewport* const saved = CurrentViewport;
    ViewportEntitiesForget();
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        ViewportRecord record{};
        if (ViewportRecordFetch(v->number, &record) != 0 || record.entity == kNullObjectId) continue;
        if (EntityLoadById(record.entity) != 0) continue;
        CurrentViewport = v;
        ViewportSettingsToXdata();
        IgnoreResult(CurrentObjectCommit());
    }
    CurrentViewport = saved;
}

// The plot dialog's devices: the plotters of the configuration (device n is plotter n, slot n + 2).
int DeviceCount() {
    ConfigEnsureRead();
    return PlotterCount() + 1;
}
int DeviceCurrent() {
    ConfigEnsureRead();
    return CurrentPlotter();
}
int DeviceStart(int device) {
    const OutputDevice& d = DeviceSlots()[kPlotterFirstSlot + device];
    return d.configured && std::strcmp(d.name, kDeviceNameImageFile) == 0 ? 1 : 0;
}
void SettingsLoad(int device, PlotterSettings* out) {
    *out = PlotterSettingsOf(device);
}
void PlotSettingsSave(int device, const PlotterSettings& record) {
    PlotterSettingsOf(device) = record;
    IgnoreResult(ConfigSaveAll());
}
int WindowPick(Point3* a, Point3* b) {
    InputRequest request{};
    return InputGetWindow(&request, a, b);
}
const char* PlotDrawingName() {
    return DrawingOperation().path;
}
// The plot preview: the record's area drawn by the image plotter into a picture in the program's private
// temporary folder, handed to the window side, then removed → 0 shown.
int PlotPreview(const PlotterSettings& record) {
    const PlotPreviewShow show = PlotPreviewShowGet();
    const char* folder = TempDirPrivate(nullptr);
    if (!show || !folder) return -1;
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += kPlotPreviewPicture;
    PlotSetup setup{};
    PlotSetupFromSettings(record, &setup);
    PlotSetupUse(setup);
    PlotImage image(setup);
    image.Use();
    if (PlotOutputBeginFor(&PlotImageOutput, 0, nullptr, 0) != 1) return -1;
    PlotOutputRun(record.areaLetter ? record.areaLetter : 'D', record.viewName, 0);
    const bool stopped = PlotLoopStateGet().stopped != 0;
    PlotOutputClose();
    if (stopped || image.Write(path.c_str()) != 0) return -1;
    const int shown = show(path.c_str());
    std::remove(path.c_str());
    return shown;
}

}  // namespace

namespace {

// The variable's value as the command reads it (SysVarGet with flag 1).
void SysVarGetForCommand(const char* name, int* row, SysVarValue* out) {
    SysVarResult result;
    IgnoreResult(SysVarGet(name, row, &result, 1));
    *out = SysVarValue{};
    out->type = result.type;
    std::memcpy(&out->value, &result.value, sizeof out->value < sizeof result.value ? sizeof out->value
                                                                                     : sizeof result.value);
}

int SysVarDescribe(int row, SysVarInfo* out) {
    const SysVarDescriptor* d = SysVarDescriptorAt(row);
    if (!d) return 0;
    out->name = d->name;
    out->kind = d->type;
    out->flags = d->flags;
    out->limits = d->limits;
    out->range = d->range;
    out->textFlags = d->textFlags ? *d->textFlags : 0;
    return 1;
}

int SysVarEngineCall(int request, TypedValueNode* values) {
    return GuardedLostCall(request, values);
}

int SysVarEngineStatus() {
    return EngineCallStatus();
}

void SysVarPointToUcs(const double* in, double* out) {
    const Point3 p{in[0], in[1], in[2]};
    Point3 ucs;
    PointUcsPlaneToUcs(&p, &ucs);
    out[0] = ucs.x;
    out[1] = ucs.y;
    out[2] = ucs.z;
}

}  // namespace

void SessionCommandServicesInstall() {
    SessionCommandServices s{};
    // The session loop settles the drawing before the teardown (END saves it, QUIT discards it, OPEN and
    // NEW ask first): the teardown has no save question left to ask (saveQuestion stays null). The change
    // word is read so that the plot area's write-back into the viewport entities leaves it as it was.
    s.drawingModified = &ChangeWordRead;
    s.modifiedRestore = &ChangeWordPutBack;
    s.viewportsToEntities = &ViewportsToEntities;
    s.startupMode = &StartupMode;
    s.profileIntRead = &ProfileIntRead;
    s.profileIntWrite = &ProfileIntWrite;
    s.settingsSave = &SettingsSave;
    s.release = &SessionReleaseStep;
    s.displaySize = &DisplaySize;
    s.pagingReset = &PagingReset;
    s.bannerShow = &BannerShow;
    s.deviceConfig = &DeviceConfigDialogue;
    s.displayStart = &DisplayStart;
    s.sessionPath = &SessionPath;
    s.scriptRunning = &ScriptRunning;
    s.modelLayout = &ModelLayout;
    s.overallViewportCurrent = &OverallCurrent;
    // The plot area's view branch: a paper view plots from the overall viewport, a model view from the
    // next viewport of the paper layout.
    s.onlyOverallViewport = &OnlyOverall;
    s.overallViewportMakeCurrent = &OverallMakeCurrent;
    s.nextViewportMakeCurrent = &ModelViewportActivate;
    s.configFlush = &ConfigFlushStep;
    SessionCommandServicesSet(s);
    PlotDialogServices plot{};
    plot.deviceCount = &DeviceCount;
    plot.deviceCurrent = &DeviceCurrent;
    plot.deviceStart = &DeviceStart;
    plot.settingsLoad = &SettingsLoad;
    plot.settingsSave = &PlotSettingsSave;
    plot.windowPick = &WindowPick;
    plot.drawingName = &PlotDrawingName;
    plot.preview = &PlotPreview;
    PlotDialogServicesSet(plot);
    // The system variable command reads the session's variable table and sets through the engine.
    SysVarCommandServices sysvars{};
    sysvars.get = &SysVarGetForCommand;
    sysvars.describe = &SysVarDescribe;
    sysvars.engineCall = &SysVarEngineCall;
    sysvars.engineStatus = &SysVarEngineStatus;
    sysvars.statusRefresh = &StatusItemsRefresh;
    sysvars.pointToUcs = &SysVarPointToUcs;
    SysVarCommandServicesSet(sysvars);
}

int PlotDialogCommandHandler(const char*) {
    if (PlotDialogRun(0) == 0) CommandErrorFlag() = 1;
    return kCommandDone;
}

int ReconfigureCommandHandler(const char*) {
    ReconfigureCommand();
    return kCommandDone;
}

}  // namespace drafter

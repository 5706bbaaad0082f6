// The application's side of output-device configuration and plotting (plot_device_services.h).
#include "app/plot_device_services.h"

#include <cstring>
#include <vector>

#include "app/command_dispatch.h"
#include "app/drawing_operations.h"
#include "app/engine_startup.h"
#include "app/support/config_blocks.h"
#include "commands/plot/device_config.h"
#include "commands/plot/plot_loop.h"
#include "commands/plot/plot_dialog.h"
#include "commands/plot/session_commands.h"
#include "devices/device_list.h"
#include "devices/driver_modules.h"
#include "devices/plot_image.h"
#include "editing/editing_hooks.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// Loaded through a copy: the device table is the resident copy of its own block.
int BlockLoad(int id, void* buffer, int length) {
    // A negative length makes an empty copy, and the copying back below is then skipped.
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(length > 0 ? length : 0));
    const int code = ConfigBlockLoad(id, copy.data(), length);
    if (length > 0) std::memmove(buffer, copy.data(), copy.size());
    return code;
}
int BlockSave(int id, const void* buffer, int length) {
    return ConfigBlockSave(id, buffer, length);
}
const char* VersionText() {
    return ProgramStartupState().versionText;
}
// Hands out the address of the live flag word, so a change made through it is seen by the whole
// start-up state.
std::uint16_t* StartupFlags() {
    return &ProgramStartupState().flags;
}
// The path of the current drawing operation comes first, then the session's base name. Without
// either the answer is an empty text, never null.
const char* DrawingName() {
    if (DrawingOperation().path[0]) return DrawingOperation().path;
    const char* name = DrawingBaseName();
    return name ? name : "";
}

// The current plotter's set-up for the image plotter.
int PlotSettings(PlotSetup* setup, char* area, char* viewName, int viewNameSize) {
    ConfigEnsureRead();
    const int slot = CurrentPlotterSlot();
    // Only a configured image-file plotter is served. For another device the answer is 0 and none
    // of the outputs is written.
    if (std::strcmp(DeviceSlots()[slot].name, kDeviceNameImageFile) != 0 || !DeviceSlots()[slot].configured)
        return 0;
    const PlotterSettings& s = PlotterSettingsCurrent();
    PlotSetupFromSettings(s, setup);
    *area = s.areaLetter ? s.areaLetter : 'D';  // a letter 0 counts as D
    if (viewName && viewNameSize > 0) {
        // strncpy adds no terminator when the name fills the space, so the last byte is set by
        // hand.
        std::strncpy(viewName, s.viewName, static_cast<std::size_t>(viewNameSize - 1));
        viewName[viewNameSize - 1] = '\0';
    }
    return 1;
}

// Counterpart of PlotSettings: writes the area, window and view name of a plot back into the
// current plotter's settings in memory. A null viewName keeps the stored name, and a name too long
// for the field is cut.
void PlotSettingsKeep(char area, const double window[4], const char* viewName) {
    PlotterSettings& s = PlotterSettingsCurrent();
    s.areaLetter = area;
    if (viewName) {
        std::strncpy(s.viewName, viewName, sizeof s.viewName - 1);
        s.viewName[sizeof s.viewName - 1] = '\0';
    }
    for (int i = 0; i < 4; ++i) s.window[i] = window[i];
}

int PlotStopped() {
    return PlotLoopStateGet().stopped;
}

}  // namespace

// Translates stored plotter settings into the set-up the image plotter works with, filling gaps
// with defaults.
void PlotSetupFromSettings(const PlotterSettings& s, PlotSetup* setup) {
    // Each side falls back on its own: a stored size of 0 by 11 gives 10.5 by 11.
    setup->paperWidth = s.size[0] > 0 ? s.size[0] : 10.5;
    setup->paperHeight = s.size[1] > 0 ? s.size[1] : 8.0;
    const std::uint32_t rotation = s.flags & kPlotFlagRotation;
    // The rotation bits are compared as one value, not bit by bit. Zero means no rotation, and a
    // non-zero value that is neither the 90 nor the 180 pattern counts as 270.
    setup->rotation = rotation == kPlotFlagRotate90    ? 90
                      : rotation == kPlotFlagRotate180 ? 180
                      : rotation                       ? 270
                                                       : 0;
    setup->scaled = (s.flags & kPlotFlagScale) ? 1 : 0;
    // Both halves of the scale are copied even when scaled is 0, so a reader has to look at scaled
    // first.
    setup->plotted = s.scale[0];
    setup->drawing = s.scale[1];
    for (int i = 0; i < 4; ++i) setup->window[i] = s.window[i];
}

// Connects the configuration and plot commands to the session by filling tables of function
// pointers. Each table is value-initialised first, so a member not set here stays null.
void PlotDeviceServicesInstall() {
    DeviceConfigServices config{};
    config.blockLoad = &BlockLoad;
    config.blockSave = &BlockSave;
    config.flush = &ConfigFlush;
    config.generalRecord = &ConfigDeviceRecord;
    config.deviceTable = &DeviceTable;
    config.versionText = &VersionText;
    config.startupFlags = &StartupFlags;
    config.drawingName = &DrawingName;
    DeviceConfigServicesInstall(config);
    // Driver modules: listed by their descriptions, loaded along the support directories, closed with
    // their last reference.
    DeviceListSearch search{};
    search.firstList = "";
    search.secondList = "";
    search.startupFirst = ProgramStartupState().supportDirectory;
    search.startupSecond = ProgramStartupState().configDirectory;
    DeviceListSearchSet(search);
    DriverModulesInstall();
    PlotCommandServices plot{};
    plot.settings = &PlotSettings;
    plot.settingsKeep = &PlotSettingsKeep;
    plot.begin = &PlotOutputBeginFor;
    plot.run = &PlotOutputRun;
    plot.close = &PlotOutputClose;
    plot.stopped = &PlotStopped;
    plot.drawingName = &DrawingName;
    plot.areaChoose = &PlotAreaChoose;
    plot.driverMessage = &DriverMessageSink;
    PlotCommandServicesInstall(plot);
}

// Puts empty tables in place of the installed ones, the plot services first and the configuration
// services they were installed after last.
void PlotDeviceServicesRemove() {
    PlotCommandServicesInstall(PlotCommandServices{});
    DeviceListSearchSet(DeviceListSearch{});
    DeviceConfigServicesInstall(DeviceConfigServices{});
}

int ConfigCommandHandler(const char*) {
    ConfigEnsureRead();
    // Mode and mask are cleared before DeviceConfigure, so values left by an earlier configuration
    // do not carry over into this one.
    DeviceConfigMode() = 0;
    DeviceConfigMask() = 0;
    const int configured = DeviceConfigure(CurrentPlotterSlot(), 0, 1);
    // The argument is 1 only when the configuring succeeded and also changed something; a run
    // without changes passes 0.
    DeviceConfigRun(configured && DeviceConfigChangeBits() != 0 ? 1 : 0);
    return kCommandDone;
}

int PlotCommandHandler(const char*) {
    // A failed plot is reported through the error flag alone, as the handler answers kCommandDone
    // either way. Success leaves the flag as it was.
    if (PlotCommand() != 0) CommandErrorFlag() = 1;
    return kCommandDone;
}

}  // namespace drafter

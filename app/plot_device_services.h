// The application's side of output-device configuration and plotting: the configuration file, the
// start-up state and the plot loop handed to the device modules, and the CONFIG and PLOT commands.
//
//     PlotDeviceServicesInstall();   // ProgramStart: DeviceConfigServicesInstall, DeviceListSearchSet and
//                                    // PlotCommandServicesInstall with the program's providers
#pragma once

namespace drafter {

struct PlotSetup;
struct PlotterSettings;

void PlotDeviceServicesInstall();
void PlotDeviceServicesRemove();

// The image plotter's set-up from a plotter settings record: the paper size (10.5 x 8 inches when none is
// set), the rotation, the scale or fit, the window.
void PlotSetupFromSettings(const PlotterSettings& settings, PlotSetup* setup);

// The command handlers: CONFIG runs the device menu for the current plotter, PLOT the plot command.
int ConfigCommandHandler(const char* argument);
int PlotCommandHandler(const char* argument);

}  // namespace drafter

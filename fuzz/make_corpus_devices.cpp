// The seeds of the device configuration target: the default configuration and one with three plotters,
// saved by ConfigSaveAll into the target's layout.
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/plot/device_config.h"
#include "devices/device_list.h"
#include "fuzz/device_config_layout.h"

namespace make_corpus {

namespace {

std::vector<std::uint8_t> g_store;
std::uint8_t g_general[drafter::kLayoutGeneralSize];
std::uint8_t g_table[drafter::kLayoutTableSize];
std::uint16_t g_flags = 0;

int Load(int id, void* buffer, int length) {
    return drafter::DeviceConfigLayoutLoad(g_store, id, buffer, length);
}
int Save(int id, const void* buffer, int length) {
    return drafter::DeviceConfigLayoutSave(&g_store, id, buffer, length);
}

void WriteSeed(const std::string& root, const char* name) {
    const std::string folder = root + "/device_config";
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(g_store.data(), 1, g_store.size(), file) != g_store.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(file);
}

}  // namespace

void DeviceConfigSeeds(const std::string& root) {
    using namespace drafter;
    DeviceConfigServices services{};
    services.blockLoad = &Load;
    services.blockSave = &Save;
    services.generalRecord = [] { return g_general; };
    services.deviceTable = [] { return g_table; };
    services.startupFlags = [] { return &g_flags; };
    const DeviceConfigServices saved = DeviceConfigServicesInstall(services);
    g_store.clear();
    DeviceConfigStartup(kConfigModeMissing);
    WriteSeed(root, "seed-default");
    // Three image plotters, the second with a fixed scale and a port.
    for (int n = 3; n <= 4; ++n) {
        DeviceSlots()[n] = DeviceSlots()[2];
        DeviceSlots()[n].slot = static_cast<std::int16_t>(n);
    }
    std::strcpy(DeviceSlots()[3].port, "plots/out");
    // The third a driver module's plotter run in the driver host, with its model text.
    DeviceSlots()[4].driverFlag = 1;
    std::strcpy(DeviceSlots()[4].driver, "testplotter.so");
    DeviceSlots()[4].hostKind = 3;
    std::strcpy(DeviceSlots()[4].modelText, "TP-100");
    g_general[kGeneralPlotterCount] = 2;
    PlotterSettingsOf(1).flags |= kPlotFlagScale;
    PlotterSettingsOf(1).scale[1] = 48;
    ConfigSaveAll();
    WriteSeed(root, "seed-three-plotters");
    DeviceConfigServicesInstall(saved);
}

}  // namespace make_corpus

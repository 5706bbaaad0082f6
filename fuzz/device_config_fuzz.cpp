// The readers of the output-device configuration's blocks: the input is the blocks laid end to end in a
// fixed order (see device_config_layout.h), each cut or padded with zeros. The configuration is read from
// them, saved and read back; every device record and plotter settings record of the input is also read on
// its own. A damaged block is reported and the default configuration used; nothing may crash.
#include <cstdint>
#include <cstring>
#include <vector>

#include "commands/plot/device_config.h"
#include "devices/device_list.h"
#include "devices/driver_modules.h"
#include "fuzz/device_config_layout.h"
#include "fuzz/fuzz_world.h"

namespace {

std::vector<std::uint8_t> g_store;

int Load(int id, void* buffer, int length) {
    return drafter::DeviceConfigLayoutLoad(g_store, id, buffer, length);
}
int Save(int id, const void* buffer, int length) {
    return drafter::DeviceConfigLayoutSave(&g_store, id, buffer, length);
}
std::uint8_t* General() {
    static std::uint8_t record[drafter::kLayoutGeneralSize];
    return record;
}
std::uint8_t* Table() {
    static std::uint8_t record[drafter::kLayoutTableSize];
    return record;
}
std::uint16_t* Flags() {
    static std::uint16_t flags = 0;
    return &flags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    g_store.assign(data, data + size);
    DeviceConfigServices services{};
    services.blockLoad = &Load;
    services.blockSave = &Save;
    services.generalRecord = &General;
    services.deviceTable = &Table;
    services.startupFlags = &Flags;
    const DeviceConfigServices saved = DeviceConfigServicesInstall(services);
    const DeviceListSearch search = DeviceListSearchSet(DeviceListSearch{});
    if (ConfigReadAll() == 0) {
        ConfigSaveAll();
        ConfigReadAll();
    }
    for (std::size_t at = 0; at + kOutputDeviceSize <= size; at += kOutputDeviceSize) {
        OutputDevice device{};
        static_cast<void>(OutputDeviceRead(data + at, &device));
    }
    for (std::size_t at = 0; at + kPlotterSettingsSize <= size; at += kPlotterSettingsSize) {
        PlotterSettings settings{};
        static_cast<void>(PlotterSettingsRead(data + at, &settings));
    }
    DeviceDriversUnload();
    DeviceListSearchSet(search);
    DeviceConfigServicesInstall(saved);
    return 0;
}

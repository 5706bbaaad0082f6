// Driver modules of the output devices (driver_modules.h).
#include "devices/driver_modules.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "devices/driver_bind.h"
#include "foundation/char_class.h"
#include "foundation/message_file.h"
#include "input/line_input.h"

namespace drafter {

namespace {

DriverModuleSlot g_moduleSlots[kDriverModuleSlots];
bool g_slotsCleared = false;

std::vector<std::string> g_supportDirs;
std::string g_programDir;
std::string g_supportDefault;

// Per device: flags, the module recorded at install, the entry tables and, for module drivers, the
// driver's own routines that the forwarders call.
std::uint16_t g_deviceFlags[kOutputDeviceSlots] = {};
// A non-null element stands for one reference, given back by DeviceDriverUnload. A built-in driver
// leaves it null.
void* g_deviceModules[kOutputDeviceSlots] = {};
DeviceEntry g_firstEntries[kOutputDeviceSlots] = {};
DeviceEntry g_secondEntries[kOutputDeviceSlots] = {};
// Filled for module drivers; the entry tables above then hold the forwarders, which read these at
// each call.
DeviceEntry g_ownFirst[kOutputDeviceSlots] = {};
DeviceEntry g_ownSecond[kOutputDeviceSlots] = {};
OutputDevice g_active[kOutputDeviceSlots] = {};
// Set by DeviceDriversUnload and cleared again by the next successful install.
int g_driversUnloaded = 0;

// The forwarders of a module's device: each device number has its own pair, which calls the driver's own
// routine kept for that device.
template <int N>
int ForwardFirst(int operation, void* argument) {
    // The routine is looked up at call time. A caller that kept the forwarder's address past an
    // unload gets 0 instead of a jump into a closed module.
    return g_ownFirst[N] ? g_ownFirst[N](operation, argument) : 0;
}
template <int N>
int ForwardSecond(int operation, void* argument) {
    return g_ownSecond[N] ? g_ownSecond[N](operation, argument) : 0;
}
template <std::size_t... N>
constexpr auto MakeForwarders(std::index_sequence<N...>) {
    struct Pairs {
        DeviceEntry first[sizeof...(N)];
        DeviceEntry second[sizeof...(N)];
    };
    // Element n of both arrays is the instance compiled for device n, so the index alone picks the
    // right kept routine.
    return Pairs{{&ForwardFirst<static_cast<int>(N)>...}, {&ForwardSecond<static_cast<int>(N)>...}};
}
constexpr auto kForwarders = MakeForwarders(std::make_index_sequence<kOutputDeviceSlots>{});

void ClearSlotsOnce() {
    // A second clearing would lose the handles and counts of modules still in use.
    if (g_slotsCleared) return;
    for (DriverModuleSlot& slot : g_moduleSlots) slot = DriverModuleSlot{};
    g_slotsCleared = true;
}

bool RegularFileExists(const char* path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while a directory of that
    // name does not.
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Directory joined with name into path when it fits (never cut) → true when the file exists there.
bool TryDirectory(const std::string& directory, const char* name, char* path) {
    // An empty text has no last character for back() to read.
    if (directory.empty()) return false;
    std::string joined = directory;
    if (joined.back() != '/') joined += '/';
    joined += name;
    // The size leaves out the terminator: PATH_MAX - 1 characters plus the null byte just fill the
    // caller's buffer.
    if (joined.size() >= PATH_MAX) return false;
    if (!RegularFileExists(joined.c_str())) return false;
    std::memcpy(path, joined.c_str(), joined.size() + 1);
    return true;
}

// A directory without its trailing slashes ("/" stays).
std::string WithoutTrailingSlash(std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return directory;
}

// 1 when directory is one of the support directories or the program's directory.
bool IsModuleDirectory(const char* directory) {
    // The comparison is textual. "/opt/drv/" matches "/opt/drv", but links and ".." are not
    // resolved, so another spelling of the same directory is refused.
    const std::string wanted = WithoutTrailingSlash(directory);
    if (wanted.empty()) return false;
    for (const std::string& d : g_supportDirs)
        if (!d.empty() && WithoutTrailingSlash(d) == wanted) return true;
    return !g_programDir.empty() && WithoutTrailingSlash(g_programDir) == wanted;
}

// The description lies in the module's memory; whoever keeps the pointer must also hold a
// reference to the module.
const DriverDescription* DescriptionOf(void* module) {
    return module ? static_cast<const DriverDescription*>(dlsym(module, kDriverDescribeEntry)) : nullptr;
}

// The part of a model text after its first '-'; the whole text when it has none.
const char* DashTail(const char* text) {
    // With "AB-12-C" the answer is "12-C": later dashes stay in the tail.
    const char* dash = std::strchr(text, '-');
    return dash ? dash + 1 : text;
}

// The driver loader for device n: the installed one (DeviceListSearch.load), which sets the description.
void* DeviceDriverLoad(int n, OutputDevice* record) {
    // Cleared first so that a failed load cannot leave a pointer from an earlier module in the
    // record.
    record->description = nullptr;
    const DeviceListSearch& search = DeviceListSearchGet();
    return search.load ? search.load(n, record->driver, record) : nullptr;
}

bool ValidDevice(int n) {
    return n >= 0 && n < kOutputDeviceSlots;
}

}  // namespace

// ---- Modules ----------------------------------------------------------------------------------------------

const DriverModuleSlot* DriverModuleSlots() {
    ClearSlotsOnce();
    return g_moduleSlots;
}

void* DriverModuleLoad(const char* name, int report) {
    char path[PATH_MAX];
    void* module = nullptr;
    if (name && *name && SupportFileFind(name, path)) {
        ClearSlotsOnce();
        // Slots are matched by the full path found, not by the name asked for, so the same name
        // may open another file after the support directories change.
        for (DriverModuleSlot& slot : g_moduleSlots)
            if (slot.handle && std::strcmp(slot.path, path) == 0) {
                ++slot.count;
                return slot.handle;
            }
        // RTLD_NOW makes a module with unresolved symbols fail here rather than in a later call.
        // RTLD_LOCAL keeps its symbols out of the resolution of modules opened later, which
        // matters because drivers export the same entry names.
        module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (module) {
            // When all slots are taken the loop records nothing. A further load of that path calls
            // dlopen again, and each release goes straight to the close routine, so the loader's
            // own count keeps the balance.
            for (DriverModuleSlot& slot : g_moduleSlots) {
                if (slot.handle) continue;
                slot.handle = module;
                StrCopyBounded(slot.path, path, sizeof slot.path - 1);
                slot.count = 1;
                slot.spare = 0;
                break;
            }
            return module;
        }
    }
    if (report) {
        ConsolePrint(MsgTextOr(kDriverModuleGroup, kDriverModuleMissingItem,
                               "The driver module %s was not found or could not be loaded.\n"),
                     name ? name : "");
        PromptMarkShown();
    }
    return nullptr;
}

void DriverModuleRelease(void* module) {
    if (!module) return;
    ClearSlotsOnce();
    for (DriverModuleSlot& slot : g_moduleSlots) {
        if (slot.handle != module) continue;
        // With two devices on one module the count goes from 2 to 1 and the module stays open; the
        // next release brings it to 0 and goes on to the close.
        if (--slot.count > 0) return;
        // The slot is emptied before the close, so a later load of this path opens the file anew
        // instead of answering a dead handle.
        slot = DriverModuleSlot{};
        break;
    }
    // Reached for the last reference and for untracked modules alike. Without an installed release
    // routine the module stays open.
    const DeviceListSearch& search = DeviceListSearchGet();
    if (search.release) search.release(module);
}

// ---- Support directories ------------------------------------------------------------------------------------

void SupportDirectoriesSet(const char* const* directories, const char* programDirectory) {
    g_supportDirs.clear();
    for (const char* const* d = directories; d && *d; ++d) g_supportDirs.emplace_back(*d);
    // A null program directory becomes empty, which TryDirectory and IsModuleDirectory pass over.
    g_programDir = programDirectory ? programDirectory : "";
}

void SupportDirInit(const char* programDirectory) {
    g_supportDefault = programDirectory ? programDirectory : "";
    // Leaves room for the added '/' and the terminator. A null, empty or overlong directory ends
    // up as "/".
    if (g_supportDefault.size() >= PATH_MAX - 1) g_supportDefault.clear();
    if (g_supportDefault.empty() || g_supportDefault.back() != '/') g_supportDefault += '/';
}

const char* SupportDirectoryList() {
    static std::string list;
    list.clear();
    for (const std::string& d : g_supportDirs) {
        // Empty entries leave no doubled separator: "/a", "", "/b" gives "/a;/b".
        if (d.empty()) continue;
        if (!list.empty()) list += ';';
        list += d;
    }
    return list.c_str();
}

const char* SupportDirDefault() {
    return g_supportDefault.c_str();
}

// The first directory holding the file wins, so a support directory hides a file of the same name
// in the program's directory. The path buffer is written only on success.
int SupportFileFind(const char* name, char* path) {
    if (!name || !*name || !path) return 0;
    for (const std::string& directory : g_supportDirs)
        if (TryDirectory(directory, name, path)) return 1;
    return TryDirectory(g_programDir, name, path) ? 1 : 0;
}

// ---- Devices ----------------------------------------------------------------------------------------------

std::uint16_t& DeviceFlags(int n) {
    static std::uint16_t none = 0;
    // An invalid device gets a shared scratch word, zeroed at each such call, so callers can read
    // or write through the reference without touching a real device.
    if (!ValidDevice(n)) return none = 0;
    return g_deviceFlags[n];
}

OutputDevice* ActiveDeviceTable() {
    return g_active;
}

void* DeviceModule(int n) {
    return ValidDevice(n) ? g_deviceModules[n] : nullptr;
}

DeviceEntry DeviceFirstEntry(int n) {
    return ValidDevice(n) ? g_firstEntries[n] : nullptr;
}

DeviceEntry DeviceSecondEntry(int n) {
    return ValidDevice(n) ? g_secondEntries[n] : nullptr;
}

// The tables are emptied before the module goes, so nothing here still leads to its routines once
// it is closed. Calling this for a device without a driver does no harm.
void DeviceDriverUnload(int n) {
    if (!ValidDevice(n)) return;
    void* module = g_deviceModules[n];
    g_deviceModules[n] = nullptr;
    g_firstEntries[n] = g_secondEntries[n] = nullptr;
    g_ownFirst[n] = g_ownSecond[n] = nullptr;
    if (!module) return;
    // The detach runs the module's stop entry and therefore has to come before the release, which
    // may close the module.
    if (n == 0) (void)DisplayDriverDetach(module);
    DriverModuleRelease(module);
}

int DeviceEntryTablesSet(OutputDevice* table, int n) {
    if (!table || !ValidDevice(n)) return 0;
    OutputDevice& r = table[n];
    r.slot = static_cast<std::int16_t>(n);
    const DriverDescription* d = r.description;
    // A built-in driver's routines go into the tables directly. The kept routines are left alone,
    // since no forwarder is entered for this device.
    if (r.driverFlag == 0) {
        g_firstEntries[n] = d ? d->firstEntry : nullptr;
        g_secondEntries[n] = d ? d->secondEntry : nullptr;
        return 0;
    }
    g_firstEntries[n] = kForwarders.first[n];
    g_secondEntries[n] = kForwarders.second[n];
    g_ownFirst[n] = d ? d->firstEntry : nullptr;
    g_ownSecond[n] = d ? d->secondEntry : nullptr;
    return 0;
}

// The old driver is dropped before the new one is looked at, so a rejected device is left without
// a driver. On acceptance the order is: module recorded, entry tables filled, then the display's
// window side attached.
int OutputDeviceLoad(OutputDevice* table, int n) {
    if (!table || !ValidDevice(n)) return 0;
    OutputDevice& r = table[n];
    r.slot = static_cast<std::int16_t>(n);
    DeviceDriverUnload(n);
    // This value survives when all five names are filled and none matches. With two names and then
    // an empty one, an unmatched device gets 0 instead.
    int result = 2;
    void* module = nullptr;
    if (r.driverFlag == 0) {
        result = BuiltinDeviceSetup(n, &r);
    } else {
        module = DeviceDriverLoad(n, &r);
        const DriverDescription* d = r.description;
        if (!module || !d) {
            result = 0;
        } else {
            for (int i = 0; i < kDriverModelNames; ++i) {
                char name[kDriverModelNameSize];
                // The module's text is copied with a bound before it is compared.
                StrCopyBounded(name, d->modelNames[i], sizeof name - 1);
                if (!name[0]) {
                    result = 0;
                    break;
                }
                if (std::strcmp(name, r.name) != 0) continue;
                char model[kDriverModelTextSize];
                StrCopyBounded(model, d->modelText, sizeof model - 1);
                if (n <= 1) {
                    // Devices 0 and 1 need the whole model text to match, whatever the driver's
                    // flags say.
                    result = std::strcmp(r.modelText, model) == 0 ? 1 : 0;
                } else if (d->flags == kDriverFlagDashRule) {
                    // Under the dash rule "A-100" and "B-100" agree, since both tails are "100";
                    // "A-100" and "B-200" do not, and the device is rejected with its mismatch
                    // flag set. Nothing in this function clears that flag again.
                    result = std::strcmp(DashTail(r.modelText), DashTail(model)) == 0 ? 1 : 0;
                    if (result == 0) g_deviceFlags[n] |= kDeviceFlagModelMismatch;
                } else {
                    result = 1;
                }
                break;
            }
        }
        // The device keeps the reference only when it is accepted; a rejected device, and one whose driver
        // lists five other models, gives it back (its install takes its own).
        if (result == 1)
            g_deviceModules[n] = module;
        else if (module)
            DriverModuleRelease(module);
    }
    if (result == 1) {
        (void)DeviceEntryTablesSet(table, n);
        r.configured = 1;
        if (n == 0 && r.driverFlag != 0) (void)DisplayDriverAttach(module, r.description, &r);
    }
    return result;
}

// Names and model texts are not compared here; that check belongs to OutputDeviceLoad. If the
// module cannot be loaded, the device keeps the module and entries it had.
int OutputDeviceInstall(OutputDevice* record) {
    if (!record || !ValidDevice(record->slot)) return 0;
    const int n = record->slot;
    if (record->driverFlag == 0) {
        if (BuiltinDeviceSetup(n, record) != 1) return 0;
    } else {
        void* module = DeviceDriverLoad(n, record);
        if (!module) return 0;
        // After an accepted load this is the module already recorded, so the reference just taken
        // is surplus. After the answer 2 nothing was recorded, and the module is entered and, for
        // device 0, attached here.
        if (module != g_deviceModules[n]) {
            // This also empties the entry tables, which are filled again from the active table
            // below.
            DeviceDriverUnload(n);
            g_deviceModules[n] = module;
            if (n == 0) (void)DisplayDriverAttach(module, record->description, record);
        } else {
            // The device holds its module once: the second reference goes.
            DriverModuleRelease(module);
        }
    }
    // The copy comes first because DeviceEntryTablesSet reads the driver flag and description from
    // the active table.
    g_active[n] = *record;
    (void)DeviceEntryTablesSet(g_active, n);
    g_driversUnloaded = 0;
    return 1;
}

void DeviceDriversUnload() {
    for (int n = 0; n < kOutputDeviceSlots; ++n) DeviceDriverUnload(n);
    g_driversUnloaded = 1;
}

int DeviceDriversUnloaded() {
    return g_driversUnloaded;
}

int DeviceActivate(int) {
    return 0;
}

// ---- The program's driver side ------------------------------------------------------------------------------

void DriverModulesInstall() {
    // Works on a copy so that the members not named here keep their values. Until this has run,
    // loads through DeviceListSearch use whatever was installed before, and fail if that was
    // nothing.
    DeviceListSearch search = DeviceListSearchGet();
    search.scan = &DriverModulesScan;
    search.load = &DriverModuleLoadForDevice;
    search.release = &DriverModuleClose;
    search.entry = &DriverModuleEntry;
    (void)DeviceListSearchSet(search);
}

// Answers the number of entries written, at most room. A driver fills one entry for each of its
// model names.
int DriverModulesScan(int kind, const char* directory, DeviceListEntry* next, int room) {
    if (!directory || !next || room <= 0) return 0;
    // Scanning opens every module it lists, which runs its code: only the places modules are loaded from
    // (the support directories and the program's own) are scanned, never the current directory or another.
    if (!IsModuleDirectory(directory)) return 0;
    DIR* dir = ::opendir(directory);
    if (!dir) return 0;
    // Kinds of 0 or less list display drivers, 1 pointing drivers, and 2 or more share the further
    // class.
    const std::uint8_t wanted = kind <= 0 ? kDriverClassDisplay : kind == 1 ? kDriverClassPointing : kDriverClassFurther;
    std::vector<std::string> files;
    while (const dirent* e = ::readdir(dir)) {
        const std::string file = e->d_name;
        // The name must end in ".so" with something before it: "a.so" passes, ".so" and "a.so.1"
        // do not.
        if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) files.push_back(file);
    }
    ::closedir(dir);
    // readdir promises no order; sorting keeps the list the same from one scan to the next.
    std::sort(files.begin(), files.end());
    int added = 0;
    std::string base = directory;
    if (base.empty() || base.back() != '/') base += '/';
    for (const std::string& file : files) {
        const std::string path = base + file;
        if (path.size() >= PATH_MAX) continue;
        // Opened outside the slot table. If a device already uses this module, the loader's count
        // keeps it open through the dlclose below.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) continue;
        if (const DriverDescription* d = DescriptionOf(module); d && d->deviceClass == wanted) {
            for (int i = 0; i < kDriverModelNames && added < room; ++i) {
                char name[kDriverModelNameSize];
                StrCopyBounded(name, d->modelNames[i], sizeof name - 1);
                if (!name[0]) break;
                DeviceListEntry& entry = next[added++];
                entry = DeviceListEntry{};
                // The position within the driver's name list, 0 to 4, not within the output array.
                entry.index = static_cast<std::int8_t>(i);
                StrCopyBounded(entry.name, name, sizeof entry.name - 1);
                StrCopyBounded(entry.description, file.c_str(), sizeof entry.description - 1);
                entry.driverFlag = 1;
                entry.hostKind = static_cast<std::int16_t>(d->hostKind);
                StrCopyBounded(entry.modelText, d->modelText, sizeof entry.modelText - 1);
            }
        }
        // The description becomes invalid here, which is why the texts were copied into the
        // entries rather than pointed to.
        dlclose(module);
    }
    return added;
}

void* DriverModuleLoadForDevice(int, const char* driverFile, OutputDevice* record) {
    void* module = DriverModuleLoad(driverFile, 1);
    if (!module) return nullptr;
    const DriverDescription* d = DescriptionOf(module);
    // A library without a description is not a driver: the reference just taken is given back, and
    // the caller sees a failed load.
    if (!d) {
        DriverModuleRelease(module);
        return nullptr;
    }
    if (record) record->description = d;
    return module;
}

// Drops a loader reference without touching the slots. Holders of a module call
// DriverModuleRelease instead, or its slot would keep a closed handle.
void DriverModuleClose(void* module) {
    if (module) dlclose(module);
}

void* DriverModuleEntry(void* module, const char* name) {
    // The null check matters: with glibc a null handle is RTLD_DEFAULT, and dlsym would search the
    // whole program.
    return module && name ? dlsym(module, name) : nullptr;
}

}  // namespace drafter

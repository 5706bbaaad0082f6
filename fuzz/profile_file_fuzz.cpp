// Fuzz target: the profile (settings) file. The bytes are the program's settings file; the profile's own
// reads and the INI reader's look-ups run on it, and one write rewrites it (the writer keeps the lines it
// does not touch, so it parses every one).
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/profile.h"
#include "fuzz/fuzz_world.h"
#include "platform/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    // The settings file is found in the configuration directory, which is the world's directory here.
    static const bool configured = [] {
        const char* directory = FuzzWorldDirectory();
        if (!directory) return false;
        setenv("XDG_CONFIG_HOME", directory, 1);
        return true;
    }();
    if (!configured) return 0;
    // $XDG_CONFIG_HOME/drafter/drafter.ini
    const std::string folder = std::string(FuzzWorldDirectory()) + "/drafter";
    static const bool made = [&] { return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST; }();
    if (!made) return 0;
    const std::string path = folder + "/" + kProfileProgramName + kProfileDefaultExtension;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !ok) return 0;

    char buffer[512];
    ProfileReadValue(buffer, sizeof buffer);
    char found[kPathMax];
    ProfileFilePath(nullptr, false, found);
    IniReadString(path.c_str(), kProfileGeneralSection, kProfileCurrentKey, "", buffer, sizeof buffer);
    IniReadInt(path.c_str(), kProfileGeneralSection, kProfileModeKey, 0);
    IniHasKey(path.c_str(), kProfileListSection, kProfileStandardKey);
    char section[4096];
    IniReadSection(path.c_str(), kProfileListSection, section, sizeof section);
    char tiny[3];
    IniReadSection(path.c_str(), kProfileListSection, tiny, sizeof tiny);
    IniWriteString(path.c_str(), kProfileGeneralSection, kProfileValueKey, "1");
    IniReadString(path.c_str(), kProfileGeneralSection, kProfileValueKey, "", buffer, sizeof buffer);
    return 0;
}

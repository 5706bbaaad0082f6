// Replays a fuzz target's corpus in the ordinary test build:
//
//   fuzz_replay TARGET CORPUS-DIR-OR-FILE...
//
// every file named, and every file of every directory named, is handed to the target once, in name order.
// A crash or a sanitizer report fails the run as it would fail the fuzzer; the run answers 0 when every input
// was handed over.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/replay_targets.h"

namespace fuzz_replay {

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes->clear();
    std::uint8_t buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

void Collect(const std::string& path, std::vector<std::string>* files) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        files->push_back(path);
        return;
    }
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) Collect(path + "/" + name, files);
}

}  // namespace fuzz_replay

int main(int argc, char** argv) {
    const fuzz_replay::Target* target = nullptr;
    for (std::size_t i = 0; argc > 1 && i < fuzz_replay::kTargetCount; ++i)
        if (std::strcmp(fuzz_replay::kTargets[i].name, argv[1]) == 0) target = &fuzz_replay::kTargets[i];
    if (!target) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS-DIR-OR-FILE...; the targets:\n", argv[0]);
        for (std::size_t i = 0; i < fuzz_replay::kTargetCount; ++i)
            std::fprintf(stderr, "  %s\n", fuzz_replay::kTargets[i].name);
        return 2;
    }
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) fuzz_replay::Collect(argv[i], &files);
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS-DIR-OR-FILE...: no input found\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    for (const std::string& path : files) {
        if (!fuzz_replay::ReadWhole(path, &bytes)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        target->entry(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs of %s replayed\n", files.size(), target->name);
    return 0;
}

// The seam census against the program: every seam it says is installed holds a hook once the program has
// started as main starts it, every seam waiting for a later subsystem holds none, and every ...Set or
// ...Install function a header declares has a row (or is listed as no seam).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/seam_census.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace seam_census_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// The folders of the product whose headers declare seams.
const char* const kProductFolders[] = {"foundation", "geometry",  "database", "entities", "drawingfile",
                                       "editing",    "input",     "display",  "app",      "commands",
                                       "devices",    "modelling", "platform", "ui",       "programming"};

bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool EndsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

// Every identifier of the code (comments left out) followed by '(', with the header it appears in first.
std::map<std::string, std::string> CalledNames(const std::filesystem::path& header) {
    std::map<std::string, std::string> names;
    std::ifstream in(header);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string code;
    code.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
            continue;
        }
        if (i < text.size()) code += text[i];
    }
    for (std::size_t i = 0; i < code.size();) {
        if (!IsIdentifierChar(code[i]) || (i > 0 && IsIdentifierChar(code[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < code.size() && IsIdentifierChar(code[end])) ++end;
        std::size_t next = end;
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next]))) ++next;
        if (next < code.size() && code[next] == '(' && std::isupper(static_cast<unsigned char>(code[i])))
            names.emplace(code.substr(i, end - i), header.string());
        i = end;
    }
    return names;
}

// The ...Set and ...Install names of every header of the product, with a header that declares each.
std::map<std::string, std::string> HeaderNames(std::set<std::string>* everyCalled) {
    std::map<std::string, std::string> seams;
    const std::filesystem::path root(DRAFTER_SOURCE_DIR);
    for (const char* folder : kProductFolders) {
        const std::filesystem::path dir = root / folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
            for (const auto& [name, header] : CalledNames(entry.path())) {
                everyCalled->insert(name);
                if (EndsWith(name, "Set") || EndsWith(name, "Install")) seams.emplace(name, header);
            }
        }
    }
    return seams;
}

std::string SetterOf(const char* rowName) {
    const char* dot = std::strchr(rowName, '.');
    return dot ? std::string(rowName, dot) : std::string(rowName);
}

TEST(SeamCensus, EveryInstalledSeamHoldsAHookAndEveryWaitingSeamNone) {
    std::size_t count = 0;
    const SeamRow* rows = SeamCensus(&count);
    ASSERT_GT(count, 0u);
    int probed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const SeamRow& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_NE(nullptr, row.note);
        EXPECT_NE('\0', row.note ? row.note[0] : '\0');
        if (!row.held) continue;
        ++probed;
        switch (row.state) {
            case SeamState::kInstalled:
                EXPECT_EQ(1, row.held()) << "installed by " << row.note << ", but empty after ProgramStart";
                break;
            case SeamState::kWaiting:
                EXPECT_EQ(0, row.held()) << "waiting for " << row.note << ", but something installed it";
                break;
            case SeamState::kValue:
                break;
        }
    }
    EXPECT_GT(probed, 0);
    // Reading the seams back changed none of them.
    for (std::size_t i = 0; i < count; ++i) {
        if (rows[i].held && rows[i].state == SeamState::kInstalled) {
            EXPECT_EQ(1, rows[i].held()) << rows[i].name;
        }
    }
}

TEST(SeamCensus, EverySetOrInstallFunctionOfAHeaderHasARowAndEveryRowAFunction) {
    std::set<std::string> everyCalled;
    const std::map<std::string, std::string> declared = HeaderNames(&everyCalled);
    ASSERT_FALSE(declared.empty()) << "no header found under " << DRAFTER_SOURCE_DIR;
    std::size_t rowCount = 0, plainCount = 0;
    const SeamRow* rows = SeamCensus(&rowCount);
    const char* const* plain = SeamCensusNotSeams(&plainCount);
    std::set<std::string> known;
    std::set<std::string> setters;  // the rows of setters (a member's row names its record or setter)
    for (std::size_t i = 0; i < rowCount; ++i) {
        known.insert(SetterOf(rows[i].name));
        if (!std::strchr(rows[i].name, '.')) setters.insert(rows[i].name);
    }
    std::set<std::string> notSeams(plain, plain + plainCount);
    for (const auto& [name, header] : declared) {
        EXPECT_TRUE(known.count(name) || notSeams.count(name))
            << name << " (" << header << ") has no row in the seam census (app/seam_census.cpp): add it as "
            << "installed, a value or test seam, or waiting, or list it among the functions that are no "
               "seams";
        EXPECT_FALSE(known.count(name) && notSeams.count(name)) << name << " is both a seam and no seam";
    }
    // A row or a listed name whose function no header declares any more is stale.
    for (const std::string& name : setters)
        EXPECT_TRUE(everyCalled.count(name)) << name << ": no such function";
    for (const std::string& name : notSeams)
        EXPECT_TRUE(everyCalled.count(name)) << name << ": no such function";
    // One row per name.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < rowCount; ++i) EXPECT_TRUE(seen.insert(rows[i].name).second) << rows[i].name;
}

TEST(SeamCensus, TheRowsOfTheProgramsWiringAreThere) {
    // The seams the program installs at start-up, a record member, and a seam waiting for its subsystem.
    const struct {
        const char* name;
        SeamState state;
    } cases[] = {
        {"MarkerIndexInstall", SeamState::kInstalled},
        {"SnapObjectEntityHookSet", SeamState::kInstalled},
        {"LinetypeElementSeamSet", SeamState::kInstalled},
        {"HeaderLegacyHooks.textStyleEntry", SeamState::kInstalled},
        {"KernelSessionEndHookSet", SeamState::kInstalled},
        {"DimensionServices.pictureRebuild", SeamState::kInstalled},
        {"DimPictureHooks.linesConvert", SeamState::kWaiting},
        {"FatalReporterSet", SeamState::kInstalled},
    };
    for (const auto& c : cases) {
        const SeamRow* row = SeamCensusFind(c.name);
        ASSERT_NE(nullptr, row) << c.name;
        EXPECT_EQ(c.state, row->state) << c.name;
    }
    EXPECT_EQ(nullptr, SeamCensusFind("NoSuchHookSet"));
    EXPECT_EQ(nullptr, SeamCensusFind(nullptr));
}

}  // namespace seam_census_test
}  // namespace drafter

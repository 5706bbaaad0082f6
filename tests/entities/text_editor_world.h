// The world of the tests that run the external text editor: a drawing with a layer and a linetype, the
// fake editor of tests/fixtures named by the editor setting (run with sh, never through a shell line), the
// swap directories cleared (the exchange file goes to the default private directory) and a scratch folder
// for the files the fake editor reads and writes. Everything is put back by StopEditorWorld.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entities/formatted_text/formatted_text_editor.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "tests/entities/entity_drawing_fixture.h"

namespace drafter {
namespace text_editor_world {

inline const std::string kScript = std::string(DRAFTER_TEST_FIXTURE_DIR) + "/fake_text_editor.sh";

// The editor setting's value while a test runs.
inline std::string g_editor;
inline const char* Settings(const char* name) {
    return std::strcmp(name, kMTextEditorSetting) == 0 ? g_editor.c_str() : nullptr;
}

class TextEditorWorld : public entity_drawing_fixture::EntityDrawing {
protected:
    void StartEditorWorld() {
        ASSERT_NO_FATAL_FAILURE(StartObjectModel());
        ASSERT_NO_FATAL_FAILURE(OpenDrawing());
        ASSERT_NO_FATAL_FAILURE(AddLayerAndLinetype());
        saved_ = g_streamSettings;
        g_streamSettings.swapDirectory = nullptr;
        g_streamSettings.secondSwapDirectory = nullptr;
        SettingLookupSet(&Settings);
        g_editor.clear();
        char dir[] = "/tmp/drafter-editor-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        scratch_ = dir;
    }
    void StopEditorWorld() {
        for (const std::string& file : scratchFiles_) unlink(file.c_str());
        rmdir(scratch_.c_str());
        SettingLookupSet(nullptr);
        g_streamSettings = saved_;
        CloseDrawing();
        StopObjectModel();
    }
    // The path of a file in the scratch folder, removed at the end.
    std::string ScratchPath(const char* name) {
        const std::string path = scratch_ + "/" + name;
        scratchFiles_.push_back(path);
        return path;
    }
    // A file in the scratch folder with the bytes; its path.
    std::string Scratch(const char* name, const std::string& bytes) {
        const std::string path = ScratchPath(name);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(nullptr, file);
        if (file) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return path;
    }
    // The editor setting that runs the fake editor with the words.
    static std::string Editor(const std::string& words) { return "sh " + kScript + " " + words; }

    StreamSettings saved_;
    std::string scratch_;
    std::vector<std::string> scratchFiles_;
};

}  // namespace text_editor_world
}  // namespace drafter

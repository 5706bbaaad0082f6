// Tests of the formatted text's exchange with an external editor: the export and import rules, and the
// round trip through the fake editor script of tests/fixtures (run with sh, never through a shell line).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/formatted_text/formatted_text_editor.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "platform/temp_dir.h"
#include "tests/entities/text_editor_world.h"

namespace drafter {
namespace formatted_text_editor_test {

using text_editor_world::g_editor;

// The exchange files left in the program's private temporary directory.
int ExchangeFilesLeft() {
    const char* dir = TempDirPrivate(nullptr);
    if (!dir) return -1;
    DIR* listing = opendir(dir);
    if (!listing) return -1;
    int n = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const std::string suffix = kMTextEditorFileSuffix;
        if (name.rfind("mt", 0) == 0 && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            ++n;
        }
    }
    closedir(listing);
    return n;
}

int g_dialogCalls = 0;
int g_filesDuringDialog = 0;
int Dialog(ApiObject*) {
    ++g_dialogCalls;
    g_filesDuringDialog = ExchangeFilesLeft();
    return 1;
}

// The export of a text into a temporary file, read back as bytes.
std::string Exported(const char* contents, int* answer) {
    char path[] = "/tmp/drafter-export-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    *answer = FormattedTextExport(contents, fd);
    close(fd);
    std::string bytes;
    if (std::FILE* file = std::fopen(path, "rb")) {
        char buffer[256];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
        std::fclose(file);
    }
    unlink(path);
    return bytes;
}

std::string Imported(const std::string& bytes, bool wrapping) {
    char* text = FormattedTextImport(bytes.data(), bytes.size(), wrapping);
    std::string s = text ? text : "(null)";
    MemFree(text);
    return s;
}

TEST(FormattedTextExchangeRules, ExportWritesOneLineEndPerParagraph) {
    struct Case {
        const char* contents;
        std::string bytes;
    };
    const Case cases[] = {
        {"one\\Ptwo", "one\ntwo"},
        {"a\\\\Pb", "a\\\\Pb"},  // an escaped backslash protects the P
        {"soft \nbreak\\P\\P", "soft \nbreak\n\n"},
        {"tail\\", "tail\\"},
        {"", ""},
    };
    for (const Case& c : cases) {
        int answer = 0;
        EXPECT_EQ(c.bytes, Exported(c.contents, &answer)) << c.contents;
        EXPECT_EQ(1, answer) << c.contents;
    }
    // A descriptor that takes nothing: the export failed.
    EXPECT_EQ(0, FormattedTextExport("lost\\Ptext", -1));
}

TEST(FormattedTextExchangeRules, ImportTurnsLinesIntoParagraphs) {
    struct Case {
        std::string bytes;
        bool wrapping;
        const char* contents;
    };
    const Case cases[] = {
        {"one\r\ntwo\r\n\r\n\n", false, "one\\Ptwo"},  // CRs and trailing line ends go
        {"one \ntwo", true, "one two"},                // a soft break of wrapping
        {"one \ntwo", false, "one \\Ptwo"},            // without wrapping a blank is a blank
        {"joined\\\nline", false, "joinedline"},       // a backslash continues the line
        {"kept\\Pcode\n\nnext", false, "kept\\Pcode\\P\\Pnext"},
        {std::string("stop\x1a here"), false, "stop"},  // character 26 ends the text
        {"", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.contents, Imported(c.bytes, c.wrapping)) << c.bytes;
}

// ---- The round trip
// ----------------------------------------------------------------------------------------

class FormattedTextEditExternally : public text_editor_world::TextEditorWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartEditorWorld());
        g_dialogCalls = 0;
        g_filesDuringDialog = -1;
    }
    void TearDown() override {
        FormattedTextDialogHookSet(nullptr);
        StopEditorWorld();
    }
    EntityFormattedTextImpl* NewText(const char* contents, double width = 0.0) {
        auto* object = new ApiMText();
        auto* impl = static_cast<EntityFormattedTextImpl*>(ObjectImpl(object));
        impl->SetLayerField(layer_);
        EXPECT_EQ(kStatusOk, db_->AddObject(&lastId_, object));
        lastObject_ = object;
        impl->SetHeight(1.0);
        impl->SetContents(contents);
        impl->SetWidth(width);
        return impl;
    }
    static std::string ContentsOf(EntityFormattedTextImpl* t) {
        char* copy = t->Contents();
        std::string s(copy);
        MemFree(copy);
        return s;
    }

    ObjectId lastId_ = kNullObjectId;
    ApiMText* lastObject_ = nullptr;
};

TEST_F(FormattedTextEditExternally, AnUntouchedFileGivesTheContentsBack) {
    struct Case {
        const char* name;
        const char* contents;
        double width;
        const char* after;
    };
    const Case cases[] = {
        {"not wrapped", "first\\Psecond \\\\P end", 0.0, "first\\Psecond \\\\P end"},
        {"wrapped: soft breaks come back as blanks", "aaa bbb ccc\\Pddd", 5.0, "aaa bbb ccc\\Pddd"},
    };
    g_editor = Editor("keep");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityFormattedTextImpl* t = NewText(c.contents, c.width);
        if (c.width > 0.0) {
            ASSERT_GT(t->ParseState()->insertedBreakCount, 0);
        }
        EXPECT_EQ(1, t->EditExternally());
        EXPECT_EQ(c.after, ContentsOf(t));
        EXPECT_EQ(0, ExchangeFilesLeft());
    }
}

TEST_F(FormattedTextEditExternally, WhatTheEditorLeftIsTakenWhateverItsExitCode) {
    const std::string source = Scratch("source.txt", "new\r\ntext \\\nhere\n\n");
    struct Case {
        std::string words;
        const char* after;
    };
    const Case cases[] = {
        {"write " + source, "new\\Ptext here"},
        {"swap " + source, "new\\Ptext here"},  // saved as a new file renamed over the old one
        {"fail", "old"},                        // exit code 3: the file as it stands is taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        g_editor = Editor(c.words);
        EntityFormattedTextImpl* t = NewText("old");
        EXPECT_EQ(1, t->EditExternally());
        EXPECT_EQ(c.after, ContentsOf(t));
        EXPECT_EQ(0, ExchangeFilesLeft());
    }
    // A text open for read is upgraded for the new contents and downgraded again.
    NewText("read only");
    ASSERT_EQ(kStatusOk, ObjectClose(lastObject_));
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, lastId_, kOpenForRead, 0));
    auto* t = static_cast<EntityFormattedTextImpl*>(ObjectImpl(object));
    g_editor = Editor("write " + source);
    EXPECT_EQ(1, t->EditExternally());
    EXPECT_EQ(0, t->IsWriteOpen());
    EXPECT_EQ("new\\Ptext here", ContentsOf(t));
    ASSERT_EQ(kStatusOk, ObjectClose(object));

    // The file was private: read and write for the owner only.
    const std::string record = scratch_ + "/mode";
    scratchFiles_.push_back(record);
    g_editor = Editor("mode " + record);
    EXPECT_EQ(1, NewText("x")->EditExternally());
    std::FILE* file = std::fopen(record.c_str(), "r");
    ASSERT_NE(nullptr, file);
    char mode[8] = {};
    ASSERT_NE(nullptr, std::fgets(mode, sizeof mode, file));
    std::fclose(file);
    EXPECT_EQ(std::string("600\n"), mode);
}

TEST_F(FormattedTextEditExternally, AnEditorThatDoesNotRunChangesNothingAndLeavesNoFile) {
    for (const std::string& editor :
         {std::string("/nonexistent/editor-of-text"), Editor("kill"), std::string("   ")}) {
        SCOPED_TRACE(editor);
        g_editor = editor;
        EntityFormattedTextImpl* t = NewText("kept\\Pas it was");
        // A blank setting falls back to $VISUAL, $EDITOR or the default: none of them here.
        const char* visual = std::getenv("VISUAL");
        const std::string savedVisual = visual ? visual : "";
        setenv("VISUAL", "/nonexistent/visual-editor", 1);
        EXPECT_EQ(0, t->EditExternally());
        if (visual) {
            setenv("VISUAL", savedVisual.c_str(), 1);
        } else {
            unsetenv("VISUAL");
        }
        EXPECT_EQ("kept\\Pas it was", ContentsOf(t));
        EXPECT_EQ(0, ExchangeFilesLeft());
    }
}

TEST_F(FormattedTextEditExternally, TheInternalSettingOpensTheDialogAndWritesNoFile) {
    EntityFormattedTextImpl* t = NewText("dialog");
    g_editor = "INTERNAL";
    EXPECT_EQ(0, t->EditExternally());  // no dialog installed
    FormattedTextDialogHookSet(&Dialog);
    EXPECT_EQ(1, t->EditExternally());
    EXPECT_EQ(1, g_dialogCalls);
    EXPECT_EQ(0, g_filesDuringDialog);
    EXPECT_EQ("dialog", ContentsOf(t));
    // Through the public text.
    g_editor = "internal";
    EXPECT_EQ(1, t->MTextEditContents());
    EXPECT_EQ(2, g_dialogCalls);
}

}  // namespace formatted_text_editor_test
}  // namespace drafter

// Tests of the text edit hooks: a dimension's text and an object entity edited through a formatted text, in
// the fake editor of tests/fixtures named by the editor setting.
#include "editing/text_edit_hooks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "editing/current_entity.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/formatted_text/formatted_text_editor.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "tests/entities/text_editor_world.h"

namespace drafter {
namespace text_edit_hooks_test {

using text_editor_world::g_editor;

class TextEditHooks : public text_editor_world::TextEditorWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartEditorWorld());
        record_ = ScratchPath("got");
    }
    void TearDown() override {
        LegacyEntityRecord& record = EntityRecord();
        record.CurrentObject = nullptr;
        StrDupInto(nullptr, &record.DimensionText);
        StopEditorWorld();
    }
    // The editor that records what it got and leaves the file.
    void EditorRecords() { g_editor = Editor("copy " + record_); }
    // The editor that replaces the file's text.
    void EditorWrites(const std::string& text) { g_editor = Editor("write " + Scratch("source", text)); }
    // What the recording editor got; "(none)" when it did not run.
    std::string EditorGot() const {
        std::FILE* file = std::fopen(record_.c_str(), "rb");
        if (!file) return "(none)";
        char buffer[256] = {};
        const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        return std::string(buffer, n);
    }
    static std::string DimensionText() {
        const char* text = EntityRecord().DimensionText;
        return text ? text : "";
    }

    std::string record_;
};

TEST_F(TextEditHooks, AnEmptyDimensionTextStartsTheEditorWithTheDefault) {
    LegacyEntityRecord& record = EntityRecord();
    StrDupInto("", &record.DimensionText);
    record.DimensionFlags = 0x00A1;
    EditorRecords();
    EXPECT_EQ(1, DimensionTextEdit());
    EXPECT_EQ(kDimensionTextDefault, EditorGot());
    EXPECT_EQ(kDimensionTextReset, DimensionText()) << "the default came back: no text of its own";

    // A text of its own is what the editor starts with.
    unlink(record_.c_str());
    StrDupInto("12 mm", &record.DimensionText);
    EXPECT_EQ(1, DimensionTextEdit());
    EXPECT_EQ("12 mm", EditorGot());
    EXPECT_EQ("12 mm", DimensionText());
}

TEST_F(TextEditHooks, TheEditedTextReplacesTheDimensionTextUnlessItMeansTheMeasurement) {
    struct Case {
        std::string edited;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"new text", "new text"},    {"two\nlines", "two\\Plines"}, {"%m", kDimensionTextReset},
        {"%M", kDimensionTextReset}, {"", kDimensionTextReset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edited);
        StrDupInto("old", &EntityRecord().DimensionText);
        ASSERT_NO_FATAL_FAILURE(EditorWrites(c.edited));
        EXPECT_EQ(1, DimensionTextEdit());
        EXPECT_EQ(c.after, DimensionText());
    }
    // An editor that cannot run gives 0 and leaves the text.
    StrDupInto("old", &EntityRecord().DimensionText);
    g_editor = Editor("kill");
    EXPECT_EQ(0, DimensionTextEdit());
    EXPECT_EQ("old", DimensionText());
}

TEST_F(TextEditHooks, TheTextObjectTakesTheKindWithoutItsHighFlagBits) {
    struct Case {
        int kind;
        int attachment;
    };
    const Case cases[] = {
        {0, kMTextAttachMiddleCentre},
        {kDimensionKindOrdinate, kMTextAttachMiddleLeft},
        {0x00F6 & kDimensionTextKindMask, kMTextAttachMiddleLeft},
        {0x0001, kMTextAttachMiddleCentre},
    };
    for (const Case& c : cases) {
        ApiMText* text = DimensionTextObjectMake("t", c.kind);
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(c.attachment, ApiMTextGetAttachment(text)) << c.kind;
        EXPECT_STREQ("t", ApiMTextGetContents(text));
        delete text;
    }
}

TEST_F(TextEditHooks, OnlyAFormattedTextObjectIsEditedByTheObjectHook) {
    EditorRecords();
    // No current object, and an object of another class: 0 and no editor.
    EXPECT_EQ(0, ObjectTextEdit());
    auto* line = new ApiLine();
    EntityRecord().CurrentObject = line;
    EXPECT_EQ(0, ObjectTextEdit());
    EXPECT_EQ("(none)", EditorGot());
    EntityRecord().CurrentObject = nullptr;
    delete line;

    // A formatted text is edited in place.
    auto* text = new ApiMText();
    ASSERT_EQ(kStatusOk, ApiMTextSetContents(text, "before"));
    EntityRecord().CurrentObject = text;
    ASSERT_NO_FATAL_FAILURE(EditorWrites("after"));
    EXPECT_EQ(1, ObjectTextEdit());
    EXPECT_STREQ("after", ApiMTextGetContents(text));
    EntityRecord().CurrentObject = nullptr;
    delete text;

    // A formatted text of the drawing opened for read, as the command finds it, is edited as well.
    auto* stored = new ApiMText();
    static_cast<EntityFormattedTextImpl*>(ObjectImpl(stored))->SetLayerField(layer_);
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, db_->AddObject(&id, stored));
    ASSERT_EQ(kStatusOk, ApiMTextSetContents(stored, "stored"));
    ASSERT_EQ(kStatusOk, ObjectClose(stored));
    ApiObject* opened = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&opened, id, kOpenForRead, 0));
    EntityRecord().CurrentObject = opened;
    ASSERT_NO_FATAL_FAILURE(EditorWrites("edited"));
    EXPECT_EQ(1, ObjectTextEdit());
    EXPECT_STREQ("edited", ApiMTextGetContents(static_cast<ApiMText*>(opened)));
    EntityRecord().CurrentObject = nullptr;
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
}

}  // namespace text_edit_hooks_test
}  // namespace drafter

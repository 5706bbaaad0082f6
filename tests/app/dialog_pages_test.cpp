// Dialog pages from templates: the header fields in both forms (ordinal and string menu and class, with and
// without a font) lead to the same first item, controls are created hidden after the placeholder in tab
// order, showing and hiding manage the texts of buttons and plain statics only, destroying works without
// controls, and templates cut at every length are refused without a read past their end.
#include "app/dialog_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drafter {
namespace dialog_pages_test {

DialogPage MakePage(const DialogTemplateModule* module, const char* name) {
    DialogPage page;
    page.module = module;
    page.templateName = name;
    return page;
}

DialogTemplateField Ordinal(std::uint16_t n) {
    DialogTemplateField f;
    f.ordinal = true;
    f.number = n;
    return f;
}
DialogTemplateField Text(const char* text) {
    DialogTemplateField f;
    f.text = text;
    return f;
}

// Three controls: a button, an edit field, a plain static and a static with the no-prefix bit.
DialogTemplateSpec PageSpec(bool ordinalMenu, bool font) {
    DialogTemplateSpec s;
    s.style = font ? kTemplateStyleSetFont : 0;
    s.menu = ordinalMenu ? Ordinal(7) : Text("pagemenu");
    s.className = ordinalMenu ? Ordinal(0x8002) : Text("pageclass");
    s.title = "Page";
    s.pointSize = 8;
    s.fontName = "Sans";
    auto item = [&s](std::uint16_t cls, const char* text, std::uint16_t id, std::uint32_t extra) {
        DialogTemplateItemSpec it;
        it.style = kControlStyleVisible | extra;
        it.className = Ordinal(cls);
        it.text = Text(text);
        it.id = id;
        it.x = 4;
        it.y = 8 * static_cast<std::int16_t>(id - 10);
        it.cx = 40;
        it.cy = 12;
        s.items.push_back(it);
    };
    item(kTemplateClassButton, "Apply", 10, 0);
    item(kTemplateClassEdit, "typed", 11, 0);
    item(kTemplateClassStatic, "Label", 12, 0);
    item(kTemplateClassStatic, "Kept", 13, kStaticStyleNoPrefix);
    return s;
}

TEST(DialogPagesTest, HeaderFormsReachTheSameItems) {
    struct Case {
        bool ordinal;
        bool font;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "ordinal " << c.ordinal << " font " << c.font);
        DialogTemplateModule module;
        DialogTemplateAdd(&module, "p", DialogTemplateWrite(PageSpec(c.ordinal, c.font)));
        DialogPage page;
        page.module = &module;
        page.templateName = "p";
        ASSERT_EQ(1, DialogPageLoad(&page));
        EXPECT_EQ(4, page.itemCount);
        EXPECT_EQ(0u, page.firstItem % 4);
        DialogItemRecord item;
        const std::size_t next =
            DialogItemRead(page.loaded->data(), page.loaded->size(), page.firstItem, &item);
        ASSERT_NE(0u, next);
        EXPECT_EQ(0u, next % 4);
        EXPECT_STREQ("button", item.className);
        EXPECT_STREQ("Apply", item.text);
        EXPECT_EQ(10, item.id);
    }
}

TEST(DialogPagesTest, ClassAndTextBuffersAreBounded) {
    DialogTemplateSpec s;
    DialogTemplateItemSpec it;
    it.className = Text(std::string(200, 'c').c_str());
    it.text = Text(std::string(400, 't').c_str());
    s.items.push_back(it);
    const auto bytes = DialogTemplateWrite(s);
    DialogTemplateModule module;
    DialogTemplateAdd(&module, "p", bytes);
    DialogPage page = MakePage(&module, "p");
    ASSERT_EQ(1, DialogPageLoad(&page));
    DialogItemRecord item;
    EXPECT_EQ(DialogTemplateAlign(bytes.size()),
              DialogItemRead(bytes.data(), bytes.size(), page.firstItem, &item));
    EXPECT_EQ(std::string(kDialogItemClassSize - 1, 'c'), item.className);
    EXPECT_EQ(std::string(kDialogItemTextSize - 1, 't'), item.text);
}

class DialogPageHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogTemplateAdd(&module_, "p", DialogTemplateWrite(PageSpec(true, true)));
        DialogHostAddControl(&host_, 1, "button", 0, 0, 10, 10);
        DialogHostAddControl(&host_, 100, "static", 30, 50, 100, 100);  // the placeholder
        DialogHostAddControl(&host_, 2, "button", 0, 200, 10, 10);
        host_.font = 77;
        page_.module = &module_;
        page_.templateName = "p";
        ASSERT_EQ(1, DialogPageLoad(&page_));
    }
    PageControl* ById(int id) { return DialogHostControlById(&host_, id); }
    DialogTemplateModule module_;
    DialogPageHost host_;
    DialogPage page_;
};

TEST_F(DialogPageHostTest, ControlsAreCreatedHiddenAfterThePlaceholder) {
    ASSERT_EQ(1, DialogPageCreate(&page_, &host_, 100));
    ASSERT_EQ(7u, host_.controls.size());
    const std::vector<int> order = {1, 100, 10, 11, 12, 13, 2};
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], host_.controls[i].id) << i;
    for (int id : {10, 11, 12, 13}) {
        ASSERT_NE(nullptr, ById(id));
        EXPECT_FALSE(ById(id)->visible);
        EXPECT_EQ(0u, ById(id)->style & kControlStyleVisible);
        EXPECT_EQ(77, ById(id)->font);
    }
    // Origin at the placeholder; dialog units at base units 4 and 8 are the host's units.
    EXPECT_EQ(34, ById(11)->x);
    EXPECT_EQ(58, ById(11)->y);
    EXPECT_EQ(40, ById(11)->width);
    ASSERT_EQ(1, DialogPageShow(&page_, 1));
    for (int id : {10, 11, 12, 13}) EXPECT_TRUE(ById(id)->visible);
}

TEST_F(DialogPageHostTest, HidingEmptiesManagedTextsOnly) {
    ASSERT_EQ(1, DialogPageCreate(&page_, &host_, 100));
    ASSERT_EQ(1, DialogPageShow(&page_, 1));
    ById(11)->text = "user typed";
    ASSERT_EQ(1, DialogPageShow(&page_, 0));
    EXPECT_EQ("", ById(10)->text);            // button: managed
    EXPECT_EQ("user typed", ById(11)->text);  // edit: takes characters, kept
    EXPECT_EQ("", ById(12)->text);            // plain static: managed
    EXPECT_EQ("Kept", ById(13)->text);        // static with the no-prefix bit: kept
    ASSERT_EQ(1, DialogPageShow(&page_, 1));
    EXPECT_EQ("Apply", ById(10)->text);
    EXPECT_EQ("Label", ById(12)->text);
    EXPECT_EQ("user typed", ById(11)->text);
}

TEST_F(DialogPageHostTest, DestroyAndFailures) {
    EXPECT_EQ(1, DialogPageDestroy(&page_));  // no controls yet
    EXPECT_EQ(0, DialogPageDestroy(nullptr));
    EXPECT_EQ(0, DialogPageShow(nullptr, 1));
    EXPECT_EQ(0, DialogPageLoad(nullptr));
    EXPECT_EQ(0, DialogPageCreate(&page_, &host_, 999));  // no placeholder
    DialogPage missing = MakePage(&module_, "nothing");
    EXPECT_EQ(0, DialogPageLoad(&missing));
    host_.failCreateAt = 2;  // the third control fails: the two made go again
    EXPECT_EQ(0, DialogPageCreate(&page_, &host_, 100));
    EXPECT_EQ(3u, host_.controls.size());
    host_.failCreateAt = -1;
    ASSERT_EQ(1, DialogPageCreate(&page_, &host_, 100));
    EXPECT_EQ(7u, host_.controls.size());
    EXPECT_EQ(1, DialogPageDestroy(&page_));
    EXPECT_EQ(3u, host_.controls.size());
    EXPECT_TRUE(page_.controls.empty());
}

// Every cut of a good template is refused at load or at creation, never read past its end (the test runs
// under the address checker on a copy of exactly the cut length).
TEST(DialogPagesTest, CutTemplatesAreRefused) {
    const auto whole = DialogTemplateWrite(PageSpec(false, true));
    for (std::size_t n = 0; n < whole.size(); ++n) {
        DialogTemplateModule module;
        DialogTemplateAdd(&module, "p",
                          std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
        DialogPage page = MakePage(&module, "p");
        DialogPageHost host;
        DialogHostAddControl(&host, 100, "static", 0, 0, 10, 10);
        const int made = DialogPageLoad(&page) && DialogPageCreate(&page, &host, 100);
        EXPECT_EQ(0, made) << "cut at " << n;
        EXPECT_EQ(1u, host.controls.size()) << "cut at " << n;
    }
}

TEST(DialogPagesTest, WideTextLength) {
    const std::uint16_t text[] = {'a', 'b', 0x4E2D, 0};
    EXPECT_EQ(3, WideTextLength(text));
    EXPECT_EQ(0, WideTextLength(nullptr));
    EXPECT_EQ(2, WideTextLength(text, 2));
}

}  // namespace dialog_pages_test
}  // namespace drafter
